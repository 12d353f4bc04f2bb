// The grid of send nodes inside the "Aux Nodes" panel: the aux sends panel
// grown for two display modes, the sends of one input or group channel to
// every aux, or the sends of every input (or group) to one aux, one node per
// source channel. It sits on the main screen only (screen 0): it binds no
// surface rows, has no "CLOSE", "copy to" or expand keys, greys out the
// sends that pass no signal, shows the panel's touch-turn selection and
// opens a node's own panel on the bays that show the node's channel. The
// Aux Nodes panel creates it, re-creates it on a change of mode or range,
// and frees it. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "screens/monitoring/AuxSendsPanels.h"

namespace gfx {
class TBitmap32;
}

enum class TSendDisplayMode { DisplayPerChannel, DisplayPerAuxBuss };
enum class TRangeDisplayMode { Display128, Display256, DisplayGroups };

class TAuxSendsMasterForm : public TAuxSendsForm {
public:
  static constexpr int kLeft = 0, kTopInPanel = 24;
  // The frame of the highlighted node while its own panel is open on a bay.
  static constexpr gfx::TColor kNodePanelHighlight = 0xFF00FF;
  explicit TAuxSendsMasterForm(ui::TComponent* Owner);
  ~TAuxSendsMasterForm() override;

  // Backgrounds of a node's level rotary for a send that passes signal and
  // one that does not.
  std::unique_ptr<gfx::TBitmap32> Image_AuxSendExpGain_On, Image_AuxSendExpGain_Off;
  TSendDisplayMode ActiveDisplayMode = TSendDisplayMode::DisplayPerChannel;
  // 128 with the "129-256" range, else 0.
  int ChannelOffset = 0;
  // Nodes the mode and range give (at most 128).
  int NodeCount = 0;

  // ---- Overrides of the aux sends panel.
  void ControllerChange(ui::TObject* Sender) override;
  void CreateSends() override;
  // Per-aux mode: a header naming a channel in its upper half is that
  // channel's controller, the aux send module's at the bound aux.
  tController* GetMessageHeaderController(uint32_t aMessageHeader) const override;
  void SetChannel(tConsoleList* aChannel) override;
  // The shown channel is being freed (a session loads, the console is built
  // again): the panel lets go of it and the grid stays with the panel,
  // unbound.
  void ChannelFreed() override;
  void SwitchShiftIndicators(bool ShiftPressed) override;
  // A touch on node SendIndex: the panel's selection takes or drops it,
  // never in a processing mode or with "solo node" down.
  void SetAssignedSend(int SendIndex) override;
  void AuxSafeTallyButtonValueChange(ui::TObject* Sender) override;
  void AuxOnButtonValueChange(ui::TObject* Sender) override;
  void SetRowsAndHeight() override;
  void DupComps(int SendIndex) override;
  void ConfigurePanel(tConsoleList* aChannel) override;
  void SetAuxMessageHeaders(int nScreenAux, int nConsoleAux) override;
  void SwitchKlangAssignment(int SendIndex, bool isAssigned) override;
  void HandleKlangTouched(tController* KlangModeControl) override;
  void ConfirmChangeProcessing(int SendIndex) override;
  void ChangeProcessingConfirmed(tConfirmForm* Sender, bool Confirmed) override;
  // The frame, then the panel's follow selection and "bring to surface".
  void HighlightNode(int SendIndex, bool WithNP) override;
  void AuxSendGainTouch(ui::TObject* Sender) override;

  // The send behind the highlighted node's level, or nil.
  tAuxSendModule* SelectedAuxModule() const;
  // The touch-turn selection on the level rotary, the pan and the pre/post
  // key of a node, or of every node.
  void SetSendHighlights(int SendIndex);
  void RefreshSendHighlights();
  // Grey or white look of the node of a control, with its safe red.
  void AuxUpdateNodeState(ui::TObject* Sender);
  // The strip of bay nSurface that shows the send's channel (it becomes the
  // bay's assigned strip), or nil.
  TChannelForm* DisplayProcessingChannelForm(tAuxSendModule* AuxSendModule, int nSurface);
  // The node's own panel on every bay that shows its channel.
  void DisplayPivexExpanded(tAuxSendModule* AuxSendModule);
  // ForceClose: every bay's node panel; else those showing the highlighted
  // node.
  void HidePivexExpanded(bool ForceClose);
  // A node panel opened or closed: the frame shows whether the highlighted
  // node's own panel is open.
  void AuxNodeFormChanged(ui::TObject* Sender);
  static std::string ControlIDToString(const tControlID& aCtrlID);

  void AllSafeValueChange(ui::TObject* Sender);
  void AuxSendGainValueChange(ui::TObject* Sender);
  void UpdateChannelOffset();
  // Per-aux mode: the pans of a stereo aux's nodes, "dB" for a mono one.
  void ShowAuxBussPans();
  // Per-aux mode: node SendIndex stands for aChannel (nil: no channel).
  void SetSourceMessageHeaders(int SendIndex, tChannel* aChannel);
  // The source channel of node SendIndex in the per-aux mode.
  tChannel* NodeSource(int SendIndex) const;

  void WndProc(sys::TMessage& msg) override;
  void Paint() override;

private:
  bool PerAux() const { return ActiveDisplayMode == TSendDisplayMode::DisplayPerAuxBuss; }
  tChannel* BoundAux() const;
};

// Per-aux source channel n (0-based) of the range: the inputs counted
// through the input groups in turn, or the group channels.
tChannel* AuxNodesSourceChannel(TRangeDisplayMode Range, int n);
int AuxNodesSourceCount(TRangeDisplayMode Range);
