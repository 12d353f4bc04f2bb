// The aux node expanded panel: one aux send node of a channel shown large
// (level, on, pan for an aux wider than mono, pre/post, node solo and the
// Pivex bypass) with the node's Pivex EQ and dynamics views beside it,
// bound to the node's processor channel. Its controls go on strips 11 and
// 12 of its surface's rows 1 and 2. A screen holds one node panel at most,
// in its node slot; a strip opens it with DisplayAuxNodeExpanded (the maker
// is set where the program starts) and the panel clears the slot as it
// closes. GUI thread only.
#pragma once

#include "screens/strips/ChannelForm.h"

class tAuxSendModule;
class tHSlider32;
class TEQPivexExpandedForm;

class TAuxNodeExpandedForm : public TChannelForm {
public:
  TAuxNodeExpandedForm(ui::TComponent* Owner, int aScreen);
  ~TAuxNodeExpandedForm() override;

  // ---- The node and its processing views.
  // The node shown (nil before the first SetAuxNode). Held, never owned.
  tAuxSendModule* AuxSendModule = nullptr;
  // The node's EQ view: made on first use, kept until the panel closes;
  // owned by the panel's parent screen.
  TEQPivexExpandedForm* EQPivexForm = nullptr;
  // The node's dynamics view, or nil.
  TChannelForm* DynamicsPivexForm = nullptr;

  // ---- Controls.
  tKXLabel32* AuxSendChannelLabel = nullptr;
  tKXLabel32* AuxSendLabel = nullptr;
  tRotary32* AuxSendGain = nullptr;
  tKXLabel32* AuxSendReadout = nullptr;
  tKXButton32* AuxOnExpButton = nullptr;
  tKXButton32* AuxOnIndicator = nullptr;
  tHSlider32* AuxSendPan = nullptr;
  tKXLabel32* AuxPanReadout = nullptr;
  tKXButton32* AuxPrePostExpButton = nullptr;
  tKXLabel32* AuxPrePostReadout = nullptr;
  tKXButton32* AuxLinkPanTallyButton = nullptr;
  tKXButton32* AuxPivexProcessingIndicator = nullptr;
  tKXButton32* AuxPivexProcBypassButton = nullptr;
  tKXButton32* AuxNodeSoloButton = nullptr;
  tKXButton32* AuxSafeTallyButton = nullptr;
  tKXButton32* AuxMixSafeTallyButton = nullptr;
  tKXLabel32* PanLabel = nullptr;

  // Shows a node on surface screen aWS: a node of another channel ends the
  // old channel's node solos and bypasses; the panel moves to that screen's
  // form and slot, binds strips 11 and 12 there and shows the node's
  // processing views. The Aux Nodes panel is told. Nothing while closing.
  void SetAuxNode(tAuxSendModule* anAuxSendModule, int aWS);
  // Points the controls at the node's aux; a mono aux hides the pan.
  void SetAuxMessageHeaders();

  // ---- Overrides, in slot order.
  // Raising a send from off (-150 dB) while it is switched off switches
  // it on.
  void ControllerChange(ui::TObject* Sender) override;
  // Surface 3 always turns the panel's controls with the touch-turn
  // encoder, and keeps doing so.
  void AssignChannelStrip(int aWS, int aStrip) override;
  // Strips 11 and 12 of rows 1 and 2 (not with the touch-turn encoder,
  // only on a fader bay).
  void AssignModuleControllers(int aWS) override;
  // The base's shift look, then the EQ view's.
  void SwitchShiftIndicators(bool ShiftPressed) override;
  // The dynamics view of the node's processor (the band is not used).
  void DisplayDynamicsForm(int BandID) override;
  // The panel's surface binding again. Not the strips' own: a panel is
  // never its bank's assigned strip.
  void AssignModules() override;

  // Strips 11 and 12 let go of rows 1 to 3; with Restore the strip
  // screens standing there take their rows back.
  void UnassignModuleControllers(int aWS, bool Restore);
  // The processing views of the node's processor channel (nil: none).
  void DisplayPivexEQ(tConsoleList* PivexChannel);
  void DisplayPivexDynamics(tConsoleList* PivexChannel);

  // Ends the node solos and bypasses of the channel, closes the views,
  // gives the strips back, leaves the screen's slot and hides; the panel
  // is freed at the next panel opening or closing (ClosePanelLater), so it
  // may be called from the panel's own keys and tallies. Runs once;
  // freeing a panel not closed runs the same steps.
  void FormClose();
  // The views' close keys: the panel closes, and is freed once the key's
  // handling is over.
  void CloseButtonChange();

  // ---- Control handlers.
  void AuxSafeTallyButtonValueChange();
  void AuxLinkPanTallyButtonValueChange();
  void AuxPivexProcBypassButtonChange();
  void AuxPivexProcBypassButtonValueChange();
  void AuxPivexProcessingIndicatorValueChange();
  void AuxNodeSoloButtonChange();
  void AuxOnIndicatorValueChange();

  void WndProc(sys::TMessage& msg) override;

private:
  // FormClose's steps, without the freeing.
  void ReleaseNode();
  // The dynamics view closes (its rows back) and is forgotten.
  void CloseDynamicsView();
  bool OnFaderBay() const;
  tConsoleList* ProcessorChannel() const;
};

// The strips make the node panel through the makers set here; the node
// half of the strips' aux-send processing calls is answered from here.
void InstallAuxNodeExpanded();
