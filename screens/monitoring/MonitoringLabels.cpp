/*
 * Builds and runs the small control room strip that floats over the console's screens, one
 * instance at a time. The panel command opens or closes it and keeps the option flag, the menu and
 * the peers in step. Its keys and volume knob are bound to the control room's controllers, and an
 * operator's change goes from the control's OnChange to MonitoringAudioControllerChange, so no
 * rule is applied here. Source and speaker names are pushed in from outside, while the volume text
 * is pulled from its bound controller. A drag records a grab point, moves the form across screens
 * and ends in a drop that settles its screen, position and stacking.
 */
#include "screens/monitoring/MonitoringLabels.h"

#include <algorithm>
#include <string>

#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/ControlRoomControls.h"
#include "screens/monitoring/Monitoring.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"

namespace {

// Caption, set name and key colours; the mute key alone swaps the common lit colour for its own.
constexpr gfx::TColor kFloatingWhite = 0xFFFFFF, kFloatingNameColour = 0x5BCBDB, kFloatingKeyColour = 0x505050,
                       kFloatingKeyLit = 0x00C0FF, kFloatingMuteLit = 0x0000FF;
// Columns: the sources, then speakers a to c, then volume, mute and dim.
constexpr int kFloatingFirstSource = 84, kFloatingPitch = 54, kFloatingKeyWidth = 50;
// The columns chain from the left: speakers start at 84 + 10 * 54 + 8 = 632, volume at 632 + 3 *
// 54 + 6 = 800, mute at 902 and dim at 952. The dim key is 46 wide and so ends at 998, just inside
// the panel's 1002. Widening any column means raising kWidth too.
constexpr int kFloatingFirstSpeaker = kFloatingFirstSource + 10 * kFloatingPitch + 8;
constexpr int kFloatingVolumeLeft = kFloatingFirstSpeaker + 3 * kFloatingPitch + 6;
constexpr int kFloatingMuteLeft = kFloatingVolumeLeft + 102, kFloatingDimLeft = kFloatingMuteLeft + 50;
constexpr int kFloatingCaptionTop = 2, kFloatingKeyTop = 18, kFloatingKeyHeight = 32, kFloatingNameTop = 56;
// The source keys 11 and 12 are not offered on this panel.
constexpr int kFloatingShownSources = 10;
// These repeat the parameter numbers of TMonitoringForm and must stay equal to them. The two first
// ones are bases to which a key's index is added: source 12 is 81 + 11 = 92 and speaker c is 75 +
// 2 = 77.
constexpr uint8_t kFloatingFirstSourceParameter = 81, kFloatingFirstSpeakerParameter = 75,
                  kFloatingVolumeParameter = 72, kFloatingMuteParameter = 73, kFloatingDimParameter = 78;
// A pointer's screen y of 0xFFFF is one above the screen's top edge as
// 16-bit coordinates carry it; it is read as the one below it.
constexpr int kFloatingWrappedY = 0xFFFF;

// The one open panel, or null when closed. The command sets and clears it, and the destructor
// clears it when the form is deleted directly.
TMonitoringLabelsForm* FloatingForm = nullptr;

// Makes a key of the common row and look with no caption, since its number, letter or name stands
// in a label above it. The key comes back unbound; the constructor binds it later.
tKXButton32* FloatingKey(TMonitoringLabelsForm* Form, const std::string& Name, int Left, int Width) {
  tKXButton32* b = NewKey(Form, Name, "", Left, kFloatingKeyTop, Width, kFloatingKeyHeight, true);
  b->Font.Color = kFloatingWhite;
  b->SetColor(kFloatingKeyColour);
  b->SetActiveColour(kFloatingKeyLit);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

// Centres the text over its column, so a caption needs the same left and width as the key it
// names.
tKXLabel32* FloatingCaption(TMonitoringLabelsForm* Form, const std::string& Name, const std::string& Text, int Left,
                            int Top, int Width, gfx::TColor Colour = kFloatingWhite) {
  tKXLabel32* l = NewPanelCaption(Form, Name, Text, Left, Top, Width, Colour);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetTextLeft(0);
  return l;
}

}  // namespace

// Places the form at top 768 - 82 = 686 and creates every control before binding any. The captions
// of sources and speaker sets start empty and stay so until the setters fill them.
TMonitoringLabelsForm::TMonitoringLabelsForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "MonitoringLabelsForm", 0, 768 - kHeight, kWidth, kHeight) {
  // No title, close key or frame: the whole panel is the controls.
  SetTitle("");
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{TitleLabel1, TitleLabel2, CloseButton}) {
    c->SetVisible(false);
    c->SetEnabled(false);
  }
  MonitoringLabel = FloatingCaption(this, "MonitoringLabel", "monitoring", 2, kFloatingKeyTop + 8, 78);
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i + 1);
    // Keys 11 and 12 are still created, because the arrays, the bindings and the setters cover
    // twelve sources. The clamp puts both in the tenth column, 84 + 9 * 54 = 570, instead of over
    // the speaker keys, and they are hidden below.
    const int left = kFloatingFirstSource + std::min(i, kFloatingShownSources - 1) * kFloatingPitch;
    SourceNumbers[size_t(i)] = FloatingCaption(this, "SourceNumber" + n, n, left, kFloatingCaptionTop, kFloatingKeyWidth);
    SourceButtons[size_t(i)] = FloatingKey(this, "Source" + n + "Button", left, kFloatingKeyWidth);
    SourceReadouts[size_t(i)] = FloatingCaption(this, "Source" + n + "Readout", "", left - 2, kFloatingNameTop,
                                                kFloatingKeyWidth + 4, kFloatingNameColour);
    if (i >= kFloatingShownSources)
      for (tIndicator32* c : std::initializer_list<tIndicator32*>{SourceNumbers[size_t(i)], SourceButtons[size_t(i)],
                                                                  SourceReadouts[size_t(i)]}) {
        c->SetVisible(false);
        c->SetEnabled(false);
      }
  }
  static const char* const kLetters[] = {"a", "b", "c"};
  static const char* const kKeys[] = {"SpeakerAButton", "SpeakerBButton", "SpeakerCButton"};
  static const char* const kNames[] = {"SpeakerALabel", "SpeakerBLabel", "SpeakerCLabel"};
  for (size_t i = 0; i < 3; ++i) {
    const int left = kFloatingFirstSpeaker + int(i) * kFloatingPitch;
    SpeakerLetters[i] = FloatingCaption(this, std::string("SpeakerLetter") + kLetters[i], kLetters[i], left,
                                        kFloatingCaptionTop, kFloatingKeyWidth);
    SpeakerButtons[i] = FloatingKey(this, kKeys[i], left, kFloatingKeyWidth);
    SpeakerLabels[i] = FloatingCaption(this, kNames[i], "", left - 2, kFloatingNameTop, kFloatingKeyWidth + 4,
                                       kFloatingNameColour);
  }
  VolumeLabel = FloatingCaption(this, "VolumeLabel", "volume", kFloatingVolumeLeft, kFloatingCaptionTop, 96);
  SpeakerVolumeSmall = NewControl<tRotary32>(this, "SpeakerVolumeSmall", kFloatingVolumeLeft, kFloatingKeyTop, 40, 40);
  SpeakerVolumeSmall->MarkColour = kVolumeMarkColour;
  SpeakerVolumeReadout = FloatingCaption(this, "SpeakerVolumeReadout", "", kFloatingVolumeLeft + 40,
                                         kFloatingKeyTop + 4, 58);
  SpeakerVolumeUnits = FloatingCaption(this, "SpeakerVolumeUnits", "dB", kFloatingVolumeLeft + 40,
                                       kFloatingKeyTop + 20, 58);
  MuteLabel = FloatingCaption(this, "MuteLabel", "mute", kFloatingMuteLeft, kFloatingCaptionTop, 46);
  SpeakerMuteButton = FloatingKey(this, "SpeakerMuteButton", kFloatingMuteLeft, 46);
  SpeakerMuteButton->SetActiveColour(kFloatingMuteLit);
  DimLabel = FloatingCaption(this, "DimLabel", "dim", kFloatingDimLeft, kFloatingCaptionTop, 46);
  SpeakerDimButton = FloatingKey(this, "SpeakerDimButton", kFloatingDimLeft, 46);

  // Bound exactly as on the monitoring panel; its rules decide each change.
  const auto forward = [](tIndicator32* c) { c->OnChange = [c](ui::TObject*) { MonitoringAudioControllerChange(c); }; };
  // All twelve source keys are bound, the two hidden ones included, so the destructor can unbind
  // the whole array without exceptions.
  for (size_t i = 0; i < SourceButtons.size(); ++i) {
    BindControlRoomControl(SourceButtons[i], uint8_t(kFloatingFirstSourceParameter + i));
    forward(SourceButtons[i]);
  }
  for (size_t i = 0; i < SpeakerButtons.size(); ++i) {
    BindControlRoomControl(SpeakerButtons[i], uint8_t(kFloatingFirstSpeakerParameter + i));
    forward(SpeakerButtons[i]);
  }
  BindControlRoomControl(SpeakerVolumeSmall, kFloatingVolumeParameter);
  forward(SpeakerVolumeSmall);
  // The handler is set before the binding, so no value change after it is missed. The direct call
  // that follows fills in the first text without waiting for a change.
  SpeakerVolumeReadout->OnValueChange = [this](ui::TObject*) { SpeakerVolumeReadoutValueChange(); };
  BindControlRoomControl(SpeakerVolumeReadout, kFloatingVolumeParameter);
  SpeakerVolumeReadoutValueChange();
  BindControlRoomControl(SpeakerMuteButton, kFloatingMuteParameter);
  forward(SpeakerMuteButton);
  BindControlRoomControl(SpeakerDimButton, kFloatingDimParameter);
  forward(SpeakerDimButton);
}

TMonitoringLabelsForm::~TMonitoringLabelsForm() {
  // When the command closes the panel the pointer is already null, or may name a newer form, so it
  // is cleared only if it still names this one. The unbinding below mirrors the constructor's 12 +
  // 3 + 4 = 19 bindings; a control bound there must be added here as well.
  if (FloatingForm == this) FloatingForm = nullptr;
  for (tKXButton32* b : SourceButtons) UnbindControlRoomControl(b);
  for (tKXButton32* b : SpeakerButtons) UnbindControlRoomControl(b);
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{SpeakerVolumeSmall, SpeakerVolumeReadout,
                                                              SpeakerMuteButton, SpeakerDimButton})
    UnbindControlRoomControl(c);
}

// The master screen comes from ScreenForms, the others from a hook that may not be installed.
// Callers must expect null.
ui::TCustomForm* TMonitoringLabelsForm::ScreenOf(int32_t Screen) {
  if (Screen == floatingmonitoring::kMasterScreen) return ScreenForms[0];
  return ScreenLayerHooks.DockScreen ? ScreenLayerHooks.DockScreen(Screen) : nullptr;
}

int32_t TMonitoringLabelsForm::ScreenOfParent() const {
  // The null test keeps a form without a parent from matching a screen this console lacks.
  // Whatever is neither the overview nor the bridge counts as the master screen.
  for (int32_t s : {floatingmonitoring::kOverviewScreen, floatingmonitoring::kBridgeScreen})
    if (ui::TCustomForm* f = ScreenOf(s); f && Parent() == f) return s;
  return floatingmonitoring::kMasterScreen;
}

void TMonitoringLabelsForm::FormCreate() {
  TTouchForm::FormCreate();
  AutoBorderSize = 0;
  // A stored screen that does not exist here falls back to the master screen. IniParameter is
  // rewritten as well, because the stacking choice at the end of this method reads it again.
  ui::TCustomForm* screen = IniParameter != floatingmonitoring::kMasterScreen ? ScreenOf(IniParameter) : nullptr;
  if (!screen) {
    IniParameter = floatingmonitoring::kMasterScreen;
    screen = ScreenForms[0];
  }
  if (screen && Parent() != screen) SetParent(screen);
  // Left and top are set anew for the chosen screen; the parent's rectangle is then refreshed
  // before the position is clamped to it, the same order as in DropForm.
  SetBounds(0, 768 - Height(), Width(), Height());
  SetParentRect();
  RestrictPosition();
  OnMouseDown = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) { FormMouseDown(x, y); };
  OnMouseMove = [this](ui::TObject*, ui::TShiftState, int x, int y) { FormMouseMove(x, y); };
  OnMouseUp = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) { FormMouseUp(x, y); };
  // Labels cover much of the panel, so each one passes its mouse events on as a drag. Keys that
  // also pass as labels are left out, or pressing one would start moving the panel.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* l = dynamic_cast<tKXLabel32*>(Components(i)); l && !dynamic_cast<tKXButton32*>(l) &&
                                                             l != TitleLabel1 && l != TitleLabel2)
      WireDrag(l);
  SetVisible(true);
  if (IniParameter != floatingmonitoring::kMasterScreen)
    BringToFront();
  else if (auto* p = Parent())
    p->SendChildToBack(this);
}

void TMonitoringLabelsForm::WireDrag(tKXLabel32* Label) {
  // Events arrive in label pixels and the drag works in panel pixels, so the label's position is
  // added: x 10 on a label at left 84 becomes 94. Without this the panel would jump by the label's
  // offset.
  Label->OnMouseDown = [this, Label](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) {
    FormMouseDown(Label->Left() + x, Label->Top() + y);
  };
  Label->OnMouseMove = [this, Label](ui::TObject*, ui::TShiftState, int x, int y) {
    FormMouseMove(Label->Left() + x, Label->Top() + y);
  };
  Label->OnMouseUp = [this, Label](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) {
    FormMouseUp(Label->Left() + x, Label->Top() + y);
  };
}

void TMonitoringLabelsForm::SetSourceReadout(int nSource, const std::string& Text) {
  // Numbers count from 1 and those out of range are ignored. The caption is written only when it
  // differs, which spares needless updates.
  if (nSource < 1 || nSource > int(SourceReadouts.size())) return;
  tKXLabel32* l = SourceReadouts[size_t(nSource - 1)];
  if (l->Caption() != Text) l->SetCaption(Text);
}

void TMonitoringLabelsForm::SetSpeakerLabel(int nSpeaker, const std::string& Text) {
  if (nSpeaker < 1 || nSpeaker > int(SpeakerLabels.size())) return;
  tKXLabel32* l = SpeakerLabels[size_t(nSpeaker - 1)];
  if (l->Caption() != Text) l->SetCaption(Text);
}

void TMonitoringLabelsForm::SpeakerVolumeReadoutValueChange() {
  const tController* c = BoundControlRoomController(SpeakerVolumeReadout);
  // With no controller bound the last text stays on show.
  if (!c) return;
  std::string text;
  c->GetStringValue(true, text, c->Value);
  if (SpeakerVolumeReadout->Caption() != text) SpeakerVolumeReadout->SetCaption(text);
}

// ---- Dragging ----

void TMonitoringLabelsForm::FormMouseDown(int X, int Y) {
  // Keeps the grab point that later moves are measured from. The panel comes to the front for the
  // drag, since on the master screen it rests behind the other windows, and the repaint brings up
  // the drag frame.
  MouseMoving = true;
  MouseX = X;
  MouseY = Y;
  BringToFront();
  Invalidate();
}

void TMonitoringLabelsForm::FormMouseMove(int X, int Y) {
  // Moves without a press before them are ignored, as is a form with no parent to measure from.
  if (!MouseMoving || !Parent()) return;
  ui::TCustomForm* from = Parent()->ParentForm();
  // With the screen at top 0 and the panel at 686, a Y of 64849 sums to 65535; it becomes 64848
  // and the pointer is put at 65534. Y must change along with the pointer, as the drag below uses
  // it.
  if (from && from->Top() + Top() + Y == kFloatingWrappedY) {
    // The pointer goes to the line it is read as, so that the next move
    // does not come wrapped again.
    --Y;
    ui::WarpPointerGlobal(DesktopOrigin().X + X, kFloatingWrappedY - 1);
  }
  // Either screen in the list may be null on a console without it.
  DragFormAcrossScreens(this, X, Y, MouseX, MouseY,
                        {ScreenOf(floatingmonitoring::kOverviewScreen), ScreenOf(floatingmonitoring::kBridgeScreen)});
}

void TMonitoringLabelsForm::FormMouseUp(int X, int Y) {
  // The last move takes the panel to the point of release, so the drop settles the final position
  // rather than that of the previous event.
  if (MouseMoving) FormMouseMove(X, Y);
  MouseMoving = false;
  DropForm();
}

void TMonitoringLabelsForm::TouchForm(int touchState, int x, int y) {
  // The base class handles the touch first, so the drop on release settles the place it has left
  // the panel in.
  TTouchForm::TouchForm(touchState, x, y);
  if (touchState == ui::tsRelease) {
    DropForm();
  } else if (touchState == ui::tsTouch) {
    TouchMoving = true;
    Invalidate();
  }
}

void TMonitoringLabelsForm::DropForm() {
  // The order matters: the rectangle of the possibly new parent is taken before clamping, and
  // IniParameter is worked out before the stacking that depends on it.
  SetParentRect();
  RestrictPosition();
  MouseMoving = false;
  IniParameter = ScreenOfParent();
  SettleDroppedForm(this, IniParameter == floatingmonitoring::kMasterScreen);
}

void TMonitoringLabelsForm::PaintBackground() {
  ui::TForm::PaintBackground();
  // Drawn after the background, which would otherwise cover the frame.
  if (MouseMoving || TouchMoving) PaintDragFrame(this);
}

// ---- The panel command ----

TMonitoringLabelsForm* FloatingMonitoringPanel() { return FloatingForm; }
bool FloatingMonitoringOpen() { return FloatingForm != nullptr; }

// A negative Value toggles: -1 with the panel open gives wanted false and closes it. A request for
// the present state returns before the flag, the texts or the network are touched, so a repeated
// command has no effect.
void FloatingMonitoringCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  if (Value == 2) Value = 0;
  const bool open = FloatingForm != nullptr;
  const bool wanted = Value < 0 ? !open : Value != 0;
  if (wanted == open) return;
  if (wanted)
    ConsoleRec.ExtraOptions |= floatingmonitoring::kOpenFlag;
  else
    ConsoleRec.ExtraOptions &= uint8_t(~floatingmonitoring::kOpenFlag);
  if (wanted) {
    // The pointer is set before FormCreate, so code called from there already finds the panel
    // open.
    FloatingForm = new TMonitoringLabelsForm(ScreenForms[0]);
    FloatingForm->FormCreate();
  } else {
    // The pointer is cleared before the close, so anything FormClose calls sees the panel as
    // closed and the setters do nothing. The form is not touched after FormClose.
    TMonitoringLabelsForm* closing = FloatingForm;
    FloatingForm = nullptr;
    closing->FormClose();
  }
  // A new panel has empty names until these calls push the texts into it, so they must come after
  // it is made.
  DisplaySourceReadouts();
  DisplaySpeakerLabels();
  // Peers get the resulting state, 1 or 0, and not the toggle request, which would turn a peer in
  // the other state the wrong way.
  if (ToNetwork) NetSendPanelCommand(floatingmonitoring::kGroup, floatingmonitoring::kPanelSub, Index, wanted ? 1 : 0, false);
  RefreshMenuRequired = true;
}

void SetFloatingSourceReadout(int nSource, const std::string& Text) {
  if (FloatingForm) FloatingForm->SetSourceReadout(nSource, Text);
}

void SetFloatingSpeakerLabel(int nSpeaker, const std::string& Text) {
  if (FloatingForm) FloatingForm->SetSpeakerLabel(nSpeaker, Text);
}

// Deleting null does nothing, and the destructor clears the pointer, so a second call is harmless.
void CloseFloatingMonitoring() { delete FloatingForm; }

void InstallFloatingMonitoring() {
  // The list must exist before the command is added to it.
  EnsureCommandList();
  CommandList->CreateItem(floatingmonitoring::kGroup, floatingmonitoring::kPanelSub, "Floating Monitoring panel", 203,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            FloatingMonitoringCommand(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  // The state is read from the pointer at each call, so no copy of it has to be kept up to date.
  TMasterForm::RegisterPanelState(floatingmonitoring::kGroup, [] { return FloatingForm != nullptr; });
}
