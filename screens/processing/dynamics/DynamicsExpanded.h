// The expanded dynamics screen of one channel, opened by touching a strip's
// dynamics section: the compressor (or de-esser) section above the gate
// (or side-chain compressor) section, selectors for the compressor type and
// the gate mode, and safe, undo and close keys. It sits at the bottom right
// of its screen and, while open, holds rows 1 and 2 of surface strips 4 to
// 12 of its workstation: the selectors on strip 4 and its section frames
// from strip 6. A type or mode change rebuilds the sections; leaving a
// channel switches its listens off. Every control is bound to a controller
// of the channel, and a user change goes through the strip screen's
// controller change. GUI thread only.
#pragma once

#include <array>
#include <vector>

#include "screens/strips/ChannelForm.h"
#include "screens/strips/Readouts.h"

class tEQGraph;
class tMeterScale;
class tVMeter32;
class tVSlider32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class TExpCompressorBandFrame;
class TExpCompressorFrame;
class TExpDesserFrame;
class TExpDynamicsFrame;
class TExpGateFrame;
class TExpSCCompressorFrame;
class TDynamicsGraphForm;

class TDynamicsForm : public TChannelForm {
public:
  static constexpr int kWidth = 765, kHeight = 160;
  static constexpr int kFirstStrip = 4, kStrips = 9;
  // Where the section frames stand: the compressor's above the gate's.
  static constexpr int kSectionLeft = 150, kCompTop = 34, kGateTop = 96;
  // The compressor type key, and the link key under the gate selector.
  static constexpr int kTypeKeyLeft = 8, kTypeKeyTop = 53, kLinkLeft = 101, kLinkTop = 129;
  explicit TDynamicsForm(ui::TComponent* Owner);
  ~TDynamicsForm() override;

  // Rebuilds the sections for the channel's compressor type and gate mode
  // and takes the surface rows again (see the .cpp for the order).
  void SetChannel(tConsoleList* aChannel) override;
  // Stores the surface and strip; takes nothing.
  void AssignChannelStrip(int aWS, int aStrip) override;
  // Rows 1 and 2 of strips StartStrip to StartStrip + 8; nothing while
  // the screen works by touch-turn.
  void AssignModuleControllers(int aWS) override;
  // Lets the rows go: the strip screens shown there take theirs back
  // (ReassignToChannels), else the rows are cleared. Screens that bind
  // more of the surface let that go too.
  virtual void UnassignModuleControllers(int aWS);
  // A second touch of the strip's dynamics section runs the strip
  // assignment of the screen again.
  void DisplayDynamicsForm(int BandID) override;
  // A dynamics control moved while the screen counts down to closing by
  // itself (it opened by auto-expand): the countdown starts again.
  void CheckAutoExpandFunctions(int ModuleID, int BandID) override;
  // A touch on the screen stops its countdown: it stays until closed.
  void WndProc(sys::TMessage& msg) override;
  tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) override;
  // A packed gain-reduction header (parameter 12, band in bits 8 to 15,
  // at most 3, the leg's channel ID above) names that leg's meter of the
  // band; any other header is looked up as on every strip screen.
  tController* GetMessageHeaderController(uint32_t aMessageHeader) const override;
  // The meters for a channel width: one input meter (mono), two (stereo),
  // or one input and one gain-reduction meter per leg and section; unused
  // meters are hidden with header 0.
  void PositionMeters(int StereoMode);
  void SetGRMeterLabels(int Value);
  // The scale and the input meters take the standard's marks and colours;
  // the threshold pointers stand beside the input meters only on the
  // standards whose scale they match (0 and 1), one for the compressor
  // section's type and one for the gate section's mode.
  void SetMeterStandard(int aStandard) override;
  static uint32_t PackedGRHeader(uint16_t LegChannelID, uint8_t Band) {
    return 12u | uint32_t(Band) << 8 | uint32_t(LegChannelID) << 16;
  }
  // Closes the screen: rows back, out of its slot at once, freed after
  // the handling of the key that closed it.
  void FormClose();

  // ---- Handlers ----
  void CompTypeButtonChange(ui::TObject* Sender);
  void CompTypeReadoutValueChange(ui::TObject* Sender);
  void GateModeButtonChange(ui::TObject* Sender);
  void GateModeReadoutValueChange(ui::TObject* Sender);
  void DynUndoButtonChange(ui::TObject* Sender);
  // Opens the channel's dynamics presets above the screen (a second press
  // closes them).
  void PresetsButtonChange(ui::TObject* Sender);
  // Closes the open copy panel; down, opens the copy-to panel for the
  // channel with the dynamics scope lit.
  void CopyToButtonChange(ui::TObject* Sender);
  // Closes the open graph window; down, opens it above the screen for the
  // channel. Either way the screen's wish goes through 2950/0 to the
  // peers.
  void ViewGraphButtonChange(ui::TObject* Sender);
  void SetCompTypeReadouts();
  // The key source: a touch on the gate section's route label opens the
  // routing window on the key route (a second touch closes it); the key
  // button switches the key on only while a source is set, else it opens
  // the window and stays off until a source is picked.
  void RoutingButtonChange(ui::TObject* Sender);
  void KeyButtonChange(ui::TObject* Sender);
  void RouteLabelValueChange(ui::TObject* Sender);
  // The link button: on a stereo channel (or a leg of one) it links the
  // compressors of the two legs, writing the channel's BussID as the
  // link source; a stereo input is always linked and takes nothing. On
  // any other channel it opens the link routing window above the screen
  // (a second press closes it).
  void LinkButtonChange(ui::TObject* Sender);
  // A route picked in the open routing window: the channel's gang and
  // multi companions take it too, and the channel's undo is armed.
  void RouteChange(ui::TObject* Sender);
  // The link route label follows its controller; the link button and its
  // surface switch light while a link source is set.
  void LinkRouteLabelValueChange(ui::TObject* Sender);
  void CheckLinkButton();
  // The link controls are shown unless a stereo channel's legs are linked
  // by the engine anyway (a stereo input) or the channel is a Pivex one.
  void ShowLinkControls(tConsoleList* aChannel, int EffectiveStereoMode);

  // The channel whose compressor type and gate mode lay the screen out:
  // with CopyToFolded a multi's member on top.
  tConsoleList* TypeSource(tConsoleList* aChannel) const;
  // The type and mode as the screen lays them out: a missing controller
  // reads as 0 (comp, gate).
  static int CompressorType(tConsoleList* aChannel);
  static int GateMode(tConsoleList* aChannel);

  // ---- Fields ----
  int RowAssigned = 0;
  int StartStrip = kFirstStrip;
  TExpCompressorFrame* CompFrame = nullptr;
  TExpSCCompressorFrame* CompSCFrame = nullptr;
  TExpGateFrame* GateFrame = nullptr;
  TExpDesserFrame* DesserFrame = nullptr;
  // The three-band screen's bands by compressor band (0 lo, 1 hi, 2 mid);
  // nil on the single-band screen.
  std::array<TExpCompressorBandFrame*, 3> BandFrames{};
  // Where the gate section stands: lower on the three-band screen.
  int GateTop = kGateTop;
  tEQGraph *GateEQGraph = nullptr, *DesserEQGraph = nullptr;
  // The graph window while open (it clears this when it closes).
  TDynamicsGraphForm* DynamicsGraphForm = nullptr;
  bool IsMultiBand = false;
  bool AssignedToRotaries = false;
  bool ReassignToChannels = true;

  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32 *Label1, *MVLabel, *EQChannelLabel, *InputLabel;
  tKXButton32 *CloseButton, *SafeExpButton, *DynUndoButton, *ViewGraphButton, *PresetsButton, *ExpCopyToButton;
  tKXButton32 *CompTypeButton, *CompTypeTallyButton, *GateModeButton, *GateModeTallyButton;
  tKXLabel32 *CompTypeReadout, *MultiTypeReadout, *DesserTypeReadout;
  tKXLabel32 *GateModeReadout, *DuckModeReadout, *CompModeReadout, *ExpModeReadout;
  tKXBevel32 *CompTypeIndicator, *GateModeIndicator;
  tKXLabel32 *LinkRouteLabel, *CompLinkButtonLabel;
  tKXButton32* CompLinkButton;
  tVMeter32 *MonoInputMeter = nullptr, *LeftInputMeter = nullptr, *RightInputMeter = nullptr;
  std::array<tVMeter32*, 6> SurroundInputMeters{};
  // Row = dynamics band (3: the side-chain compressor), column = leg.
  std::array<std::array<tVMeter32*, 6>, 4> SurroundGRMeters{};
  std::array<tVMeter32*, 4> MonoGRMeters{};
  std::array<uint32_t, 4> MonoGRHeaders{};
  tMeterScale* MeterScale = nullptr;
  // Threshold pointers of the compressor (band 0), de-esser (band 2), gate
  // and side-chain compressor (band 3), and every pointer that stands
  // beside the input meters (the three-band screen adds its bands').
  tVSlider32 *CompExpIndicator, *DesserExpIndicator, *GateExpIndicator, *CompSCExpIndicator;
  std::vector<tVSlider32*> ThresholdPointers;
  // Carries the key route's header to the strip screens' routing window.
  tKXButton32* KeyRoutingButton = nullptr;
  tKXButton32* KeyButtonPressed = nullptr;

protected:
  // A pointer at the threshold of a band beside the input meters: a slider
  // without track or marks that only follows its controller.
  tVSlider32* NewThresholdPointer(const char* aName, uint8_t Band, gfx::TColor Colour);
  void PlaceFrame(TExpDynamicsFrame* Frame, int Top);
  // The gate section's row: mode key, link key, then the gate's or the
  // side-chain compressor's frame.
  void AssignGateRow(int aWS, int aRow);

private:
  // Frees a section frame when it exists; its enlarged readouts leave
  // the list of enlarged readouts first, so that none is left dangling.
  template <class F>
  void DropDynamicsFrame(F*& Frame) {
    if (!Frame) return;
    DropEnlargedReadouts(Frame);
    delete Frame;
    Frame = nullptr;
  }
  void FreeFilterGraphs();
  // The frames' knobs turn over their controllers' ranges by the
  // controllers' display curves, whatever band the knob serves.
  void FollowControllerCurves();
  void CloseGraphWindow();
  void CloseRoutingWindow();
  void OpenLinkWindow(tController* Link);
  // An open routing window edits the same route of the channel shown.
  void FollowRoutingWindow();
  bool ForceMonoRoute(const tController* Route) const;
  void ClosePresetsList();
  // The copy panel this screen's key opened no longer lets the key go.
  void ReleaseCopyPanel();
  void WireKey(tKXButton32* Key, tKXLabel32* Route);
  // Which pointers show for a type, a gate mode and a meter standard.
  void ShowThresholdPointers(int Standard, int Type, int Mode);
  void PlaceThresholdPointers(int Legs);
  tKXLabel32* KeyRouteLabelShown() const;
  // The frames' meters in the rows and columns of the meter tables.
  void TakeFrameMeters();
  tVMeter32* LegCopy(tVMeter32* Previous, const char* Name, int Leg);
  // Places the legs of a three-, four- or six-leg channel in speaker order;
  // where the gain-reduction labels then go.
  int PlaceLegs(int Legs);
  static constexpr int kLegPitch = 4;
  void ListensOff(tConsoleList* aChannel);
  tConsoleList* ShownBefore = nullptr;
  bool Closed = false;
};

// Fills the strip screens' dynamics opener and registers the graph
// window's command.
void InstallDynamicsForms();
