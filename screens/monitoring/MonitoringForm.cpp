/*
 * Builds the monitoring panel and keeps its controls in step with the control room's controllers.
 * A touch on a bound key or rotary goes through ApplyMonitoringControlChange, which applies the
 * security, speaker and single-source rules before it writes the controller; the floating controls
 * share that path. Calibration, toggle edits and the opening of other panels run as commands
 * instead, and the Display methods then read the resulting state back. Controls are created first,
 * then bound, then assigned to the surface; ClosePanel undoes this in reverse before the form
 * closes.
 */
#include "screens/monitoring/MonitoringForm.h"

#include <functional>
#include <string>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorSources.h"
#include "screens/monitoring/ControlRoomControls.h"
#include "screens/monitoring/MonitoringLabels.h"
#include "screens/monitoring/SpeakerCheck.h"
#include "screens/monitoring/Sources.h"
#include "screens/monitoring/Speakers.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr gfx::TColor kMonitoringWhite = 0xFFFFFF;
// A lit key; mute and dim stand out in red.
constexpr gfx::TColor kMonitoringKeyColour = 0x606060, kMonitoringLit = 0x9A5A20, kMonitoringLitRed = 0x2030C0;
// The commands the panel's keys run.
constexpr uint16_t kSourcesGroup = 1601, kSpeakersGroup = 1602, kSpeakerCheckGroup = 1605,
                   kFloatingControlsGroup = 1609;
constexpr uint16_t kCalibrationOnSub = 12;
// A floating meter view of 64 or more stands on a screen: the meter shows.
constexpr uint8_t kFloatingMeterShown = kMeterOnMain;
// The texts the panel writes are the short strings of a stored record.
constexpr size_t kMonitoringTextLength = 31;

const char* const kMonitoringToggleNames[5] = {"one", "two", "three", "four", "five"};
const char* const kMonitoringActionCaptions[5] = {"none  ", "on    ", "off   ", "tog on  ", "tog off "};
// What an entry of the toggle editor shows of its action.
const char* const kMonitoringActionShown[5] = {"", "on", "off", "t-on", "t-off"};
const char* const kMonitoringEntryNames[14] = {"ins", "1", "2", "3", "4",  "5",  "6",
                                               "7",   "8", "9", "10", "11", "12", "dly"};

// Layout.
constexpr int kSourceLeft = 10, kSourceTop = 56, kSourcePitch = 32, kSourceColumn = 204;
constexpr int kKeyWidth = 40, kKeyHeight = 26, kReadoutWidth = 150;
constexpr int kToggleTop = 250, kTogglePitch = 62, kToggleWidth = 56;
constexpr int kEditorTop = 290, kEntryLeft = 10, kEntryPitch = 34, kEntryWidth = 32;
constexpr int kSpeakerLeft = 420;
constexpr int kRightLeft = 610;

// Makes an on/off key with a curve maximum of 1. A key that does not latch gets its resting colour
// as its active colour, so it does not light while it is held.
tKXButton32* MonitoringKey(TMonitoringForm* Form, const std::string& Name, const std::string& Text, int Left, int Top,
                           int Width, int Height, bool Latching) {
  auto* b = NewControl<tKXButton32>(Form, Form, Name, Left, Top, Width, Height);
  b->SetLatching(Latching);
  b->SetCurveMax(1);
  b->SetCaption(Text);
  b->Font.Color = kMonitoringWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  b->SetColor(kMonitoringKeyColour);
  b->SetActiveColour(Latching ? kMonitoringLit : kMonitoringKeyColour);
  return b;
}

// The caption is written by the panel's display methods, which is why the value is kept from
// altering the text.
tKXLabel32* MonitoringReadout(TMonitoringForm* Form, const std::string& Name, int Left, int Top, int Width) {
  auto* l = NewControl<tKXLabel32>(Form, Form, Name, Left, Top, Width, kKeyHeight);
  l->Font.Color = kMonitoringWhite;
  l->ValueAltersText = false;
  l->SetColor(0x202020);
  return l;
}

tKXLabel32* MonitoringCaption(TMonitoringForm* Form, const std::string& Name, const std::string& Text, int Left,
                              int Top, int Width) {
  return NewPanelCaption(Form, Name, Text, Left, Top, Width, kMonitoringWhite);
}

// A speaker key tells the panel whenever its controller changed, even to
// the state the touch had already shown: the current set may be another.
class tMonitoringSpeakerKey : public tKXButton32 {
public:
  using tKXButton32::tKXButton32;
  void TallyChanged() override {
    // The base class handles the tally first, so OnTally runs after the key has taken in the
    // change.
    tKXButton32::TallyChanged();
    if (OnTally) OnTally();
  }
  std::function<void()> OnTally;
};

std::string WidthInBrackets(uint8_t StereoMode) { return "(" + StereoModeName(StereoMode) + ")"; }

// The position of a speaker set in its list, the index its commands take.
int SpeakerSetIndex(const tSpeakers* Set) {
  for (int i = 0; i < SpeakersList().Count(); ++i)
    if (SpeakersList().Speakers(i) == Set) return i;
  // CalButtonChange takes -1 as "no set to calibrate" and sends no command.
  return -1;
}

void RunMonitoringCommand(uint16_t Group, uint16_t Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(Group, Sub, Index, Value, true);
}

}  // namespace

// Several sources may share a button, so their names are joined with ", " in list order, and a
// nameless source is shown by its width in brackets. The cut to 31 comes last: two names of 20
// characters make 42, and the second keeps its first 9. A button without a source gives an empty
// text. nSource counts from 1.
std::string SourceButtonText(int nSource) {
  std::string text;
  const tSourcesList& sources = SourcesList();
  for (int i = 0; i < sources.Count(); ++i) {
    const tAudioSource* s = sources.AudioSource(i);
    if (!s || s->AssignedButton != nSource) continue;
    if (!text.empty()) text += ", ";
    text += s->Name.empty() ? WidthInBrackets(s->StereoMode) : s->Name;
  }
  if (text.size() > kMonitoringTextLength) text.resize(kMonitoringTextLength);
  return text;
}

// Takes the one set FindAssignedSpeakers returns for the key, counted from 1; a key without a set
// gives an empty text.
std::string SpeakerButtonText(int nSpeaker) {
  const tSpeakers* set = SpeakersList().FindAssignedSpeakers(nSpeaker);
  if (!set) return {};
  return set->Name.empty() ? WidthInBrackets(set->StereoMode) : set->Name;
}

// Carries a control's new state to its controller. An unbound control is ignored, and Panel may be
// null when the change comes from the floating controls; then only the toggle editor's follow-up
// at the end is left out.
void ApplyMonitoringControlChange(tIndicator32* Control, TMonitoringForm* Panel) {
  tController* c = BoundControlRoomController(Control);
  if (!c) return;
  if (c->Changes & chBindingEcho) {
    // A display update, not a move of the operator.
    c->Changes &= uint16_t(~chBindingEcho);
    return;
  }
  const int p = c->ID.Parameter;
  const bool speakerKey = p >= TMonitoringForm::kSpeakerA && p < TMonitoringForm::kSpeakerA + TMonitoringForm::kSpeakers;
  const bool sourceKey = p >= TMonitoringForm::kFirstSource && p < TMonitoringForm::kFirstSource + TMonitoringForm::kSources;
  // A refused change has already altered the control on the screen, so the controller's value is
  // shown again to bring the two back together.
  if (!c->SecurityCheck(0)) {
    ShowControllerValue(Control, c, true);
    return;
  }
  if (speakerKey) {
    // A key without a set never lights; a lit one stays lit until another
    // is chosen.
    const bool assigned = SpeakersList().FindAssignedSpeakers(p - TMonitoringForm::kSpeakerA + 1) != nullptr;
    // The key's state must equal whether it has a set. Touching a lit key off while it has a set
    // puts it back to 1, and touching a key on without a set puts it back to 0; both end here with
    // the controller untouched. Switching on a key that has a set goes through to the write below.
    if ((Control->Value() != 0) != assigned) {
      Control->SetValue(assigned ? 1 : 0);
      return;
    }
  }
  if (sourceKey && Control->Value() != 0) {
    // In single mode the other lit sources are switched off before the new one is written: with 2
    // and 5 on, touching 3 sends 0 to 2 and 5, then turns 3 on. With single off the loop is
    // skipped and the sources stay on together. Switching a source off never touches the others.
    const tController* single = ControlRoomController(TMonitoringForm::kSourceSingle);
    if (single && single->NextValue != 0)
      for (int n = 0; n < TMonitoringForm::kSources; ++n) {
        tController* other = ControlRoomController(uint8_t(TMonitoringForm::kFirstSource + n));
        if (other && other != c && other->NextValue != 0) other->SetFromSurface(false, 0);
      }
  }
  c->SetFromSurface(false, Control->CurveValue());
  // The set is looked up again after the write, so the key goes dark if nothing is assigned to it
  // by then.
  if (speakerKey && !SpeakersList().FindAssignedSpeakers(p - TMonitoringForm::kSpeakerA + 1)) Control->SetValue(0);
  // Touching a toggle also selects it in the toggle editor, whether it is switched on or off, so
  // the entries shown belong to the toggle last used.
  if (Panel && p >= TMonitoringForm::kFirstToggle && p < TMonitoringForm::kFirstToggle + TMonitoringForm::kToggles) {
    Panel->CurrentToggleButton = p - TMonitoringForm::kFirstToggle;
    Panel->DisplayToggles();
  }
}

// ---- Creation ----

TMonitoringForm::TMonitoringForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "MonitoringForm", 1014 - kWidth, 768 - kHeight, kWidth, kHeight) {
  SetTitle("Monitoring");
  // The panel lives as long as its console; closing only hides it.
  KeepOnCloseAll = true;
  // Closing runs the panel command with 0 rather than hiding the form directly, so it takes the
  // same route as any other request to hide the panel, including the menu refresh.
  CloseButton->OnChange = [](ui::TObject*) { RunMonitoringCommand(kCommand, kPanelSub, 0, 0); };
  // Only sets up the way from the control to the controller. The link to the controller itself is
  // made later by BindControls, once every control exists.
  const auto bound = [this](tIndicator32* Control) {
    Control->OnChange = [this, Control](ui::TObject*) { AudioControllerChange(Control); };
  };

  MonitoringCaption(this, "SourceSelectLabel", "source select", kSourceLeft, 36, 160);
  for (int n = 0; n < kSources; ++n) {
    // The first ten sources fill two columns of five, and the last two go in a sixth row, one
    // under each column. Index 7, source 8, gets column 1 and row 2, so left is 10 + 204 = 214 and
    // top is 56 + 2 * 32 = 120.
    const int column = n < 10 ? n / 5 : n - 10, row = n < 10 ? n % 5 : 5;
    const int left = kSourceLeft + column * kSourceColumn, top = kSourceTop + row * kSourcePitch;
    tKXButton32* b = MonitoringKey(this, "Source" + std::to_string(n + 1) + "Button", std::to_string(n + 1), left, top,
                                   kKeyWidth, kKeyHeight, true);
    bound(b);
    tKXLabel32* r = MonitoringReadout(this, "Source" + std::to_string(n + 1) + "Readout", left + kKeyWidth + 4, top,
                                      kReadoutWidth);
    r->OnTouch = [this, n](ui::TObject*) { SourceReadoutTouch(n + 1); };
    // Sources 11 and 12 have no key of their own on this panel.
    if (n >= 10) {
      // They are still created, stored and bound, so the loops over all sources find no empty
      // place in the arrays, and their state follows the controllers like the others'.
      for (tIndicator32* c : {static_cast<tIndicator32*>(b), static_cast<tIndicator32*>(r)}) {
        c->SetVisible(false);
        c->SetEnabled(false);
      }
    }
    SourceButtons[size_t(n)] = b;
    SourceReadouts[size_t(n)] = r;
  }

  MonitoringCaption(this, "ToggleLabel", "toggle", kSourceLeft, kToggleTop - 20, 100);
  MonitoringCaption(this, "ManualLabel", "manual", kSourceLeft + 4 * kTogglePitch + 6, kToggleTop - 20, 80);
  for (int t = 0; t < kToggles; ++t) {
    tKXButton32* b = MonitoringKey(this, "Toggle" + std::to_string(t + 1) + "Button", kMonitoringToggleNames[t],
                                   kSourceLeft + t * kTogglePitch, kToggleTop, kToggleWidth, kKeyHeight, true);
    bound(b);
    ToggleButtons[size_t(t)] = b;
  }
  // Toggle five has no key here; "single" stands in its place.
  ToggleButtons[4]->SetVisible(false);
  // The hidden key stays in the array and is bound with the rest; AssignSurface gives a switch to
  // the first four only.
  ToggleButtons[4]->SetEnabled(false);
  SourceSingleButton = MonitoringKey(this, "SourceSingleButton", "single", kSourceLeft + 4 * kTogglePitch + 6,
                                     kToggleTop, kToggleWidth + 10, kKeyHeight, true);
  bound(SourceSingleButton);

  // The toggle editor.
  MonitoringCaption(this, "SelectToggleCommandLabel", "select toggle command", kEntryLeft, kEditorTop, 180);
  for (int t = 0; t < kToggles; ++t) {
    auto* b = NewControl<tKXLabel32>(this, this, "Toggle" + std::to_string(t + 1) + "SelectBevel",
                                     kEntryLeft + 170 + t * 50, kEditorTop - 2, 46, 20);
    b->SetCaption(kMonitoringToggleNames[t]);
    b->Font.Color = kMonitoringWhite;
    b->ValueAltersText = false;
    b->SetAlignment(ui::TAlignment::taCenter);
    b->SetTextLeft(0);
    b->OnTouch = [this, t](ui::TObject*) { ToggleSelectTouch(t); };
    ToggleSelectBevels[size_t(t)] = b;
  }
  // Hidden to match the missing fifth key. The bevel still exists because DisplayToggles writes to
  // all of them.
  ToggleSelectBevels[4]->SetVisible(false);
  // An entry's place here is its index in the toggle table: 0 is the insert, the last one the
  // delay, and those between are the sources under their own numbers.
  for (int e = 0; e < kToggleEntries; ++e) {
    const int left = kEntryLeft + e * kEntryPitch;
    auto* caption = MonitoringCaption(this, std::string("EntryLabel") + std::to_string(e), kMonitoringEntryNames[e],
                                      left, kEditorTop + 22, kEntryWidth);
    caption->SetAlignment(ui::TAlignment::taCenter);
    caption->SetTextLeft(0);
    const std::string name = e == 0 ? "InsertToggleBevel"
                             : e == kToggleEntries - 1 ? "DelayToggleBevel"
                                                       : "Source" + std::to_string(e) + "ToggleBevel";
    auto* b = NewControl<tKXLabel32>(this, this, name, left, kEditorTop + 40, kEntryWidth, 24);
    b->HelpContext = e;
    b->Font.Color = kMonitoringWhite;
    b->Font.Size = 7;
    b->ValueAltersText = false;
    b->SetAlignment(ui::TAlignment::taCenter);
    b->SetTextLeft(0);
    b->OnTouch = [this, e](ui::TObject*) { EntryTouch(e); };
    EntryBevels[size_t(e)] = b;
  }
  // The key's index is the action stored in the table, so the captions, the shown texts and the
  // command's value names must all keep the order none, on, off, tog on, tog off.
  for (int a = 0; a < 5; ++a) {
    static const char* const names[5] = {"ToggleSelectNoneButton", "ToggleSelectOnButton", "ToggleSelectOffButton",
                                         "ToggleSelectOnOffButton", "ToggleSelectOffOnButton"};
    tKXButton32* b = MonitoringKey(this, names[a], kMonitoringActionCaptions[a], kEntryLeft + a * 80, kEditorTop + 74,
                                   74, kKeyHeight, false);
    b->HelpContext = a;
    b->OnTouch = [this, a](ui::TObject*) { ActionButtonTouch(a); };
    // These keys only trigger an action, so the value goes back to 0 on release and the next touch
    // starts from an unpressed key.
    b->OnRelease = [b](ui::TObject*) { b->SetValue(0); };
    ActionButtons[size_t(a)] = b;
  }

  // Speakers.
  MonitoringCaption(this, "SpeakerSelectLabel", "speaker select", kSpeakerLeft, 36, 160);
  for (int s = 0; s < kSpeakers; ++s) {
    const std::string letter(1, char('A' + s));
    const int top = kSourceTop + s * kSourcePitch;
    // Made here rather than by MonitoringKey, which creates a plain tKXButton32 without OnTally.
    // The settings below repeat that helper's for a latching key, so a change to one belongs in
    // the other as well.
    auto* b = NewControl<tMonitoringSpeakerKey>(this, this, "Speaker" + letter + "Button", kSpeakerLeft, top,
                                                kKeyWidth, kKeyHeight);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->SetCaption(std::string(1, char('a' + s)));
    b->Font.Color = kMonitoringWhite;
    b->SetAlignment(ui::TAlignment::taCenter);
    b->SetTextLeft(0);
    b->SetColor(kMonitoringKeyColour);
    b->SetActiveColour(kMonitoringLit);
    bound(b);
    // Two routes lead to the same refresh: this one for a change of the key's value, and OnTally
    // for a controller change that leaves the value as it was.
    b->OnValueChange = [this](ui::TObject*) { DisplayCalibrationButtons(); };
    b->OnTally = [this] { DisplayCalibrationButtons(); };
    tKXLabel32* l = MonitoringReadout(this, "Speaker" + letter + "Label", kSpeakerLeft + kKeyWidth + 4, top, 130);
    l->OnTouch = [this, s](ui::TObject*) { SpeakerLabelTouch(s + 1); };
    SpeakerButtons[size_t(s)] = b;
    SpeakerLabels[size_t(s)] = l;
  }
  const int calTop = kSourceTop + 3 * kSourcePitch + 8;
  MonitoringCaption(this, "Cal1Label", "CAL1", kSpeakerLeft, calTop + 5, 36);
  MonitoringCaption(this, "Cal2Label", "CAL2", kSpeakerLeft, calTop + kSourcePitch + 5, 36);
  Cal1Button = MonitoringKey(this, "Cal1Button", "", kSpeakerLeft + kKeyWidth + 4, calTop, 130, kKeyHeight, true);
  Cal2Button = MonitoringKey(this, "Cal2Button", "", kSpeakerLeft + kKeyWidth + 4, calTop + kSourcePitch, 130,
                             kKeyHeight, true);
  // HelpContext holds the number CalButtonChange sends as the command's value when the key goes
  // on.
  Cal1Button->HelpContext = 1;
  Cal2Button->HelpContext = 2;
  // The calibration keys are not bound to a controller; they show flags of the current speaker
  // set, so they get their own handler in place of the shared one.
  for (tKXButton32* b : {Cal1Button, Cal2Button}) b->OnChange = [this, b](ui::TObject*) { CalButtonChange(b); };
  SpeakerInsertButton = MonitoringKey(this, "SpeakerInsertButton", "insert", kSpeakerLeft, calTop + 2 * kSourcePitch + 8,
                                      84, kKeyHeight, true);
  SpeakerDelayButton = MonitoringKey(this, "SpeakerDelayButton", "delay", kSpeakerLeft + 90,
                                     calTop + 2 * kSourcePitch + 8, 84, kKeyHeight, true);
  bound(SpeakerInsertButton);
  bound(SpeakerDelayButton);

  // Volume, mute, dim and mono.
  MonitoringCaption(this, "VolumeLabel", "volume", kRightLeft, 36, 60);
  SpeakerVolume = NewControl<tRotary32>(this, this, "SpeakerVolume", kRightLeft, 54, 48, 48);
  bound(SpeakerVolume);
  SpeakerVolumeReadout = MonitoringReadout(this, "SpeakerVolumeReadout", kRightLeft, 106, 96);
  SpeakerVolumeReadout->SetHeight(20);
  MonitoringCaption(this, "MuteLabel", "mute", kRightLeft + 56, 36, 40);
  SpeakerMuteButton = MonitoringKey(this, "SpeakerMuteButton", "mute", kRightLeft + 56, 60, 44, kKeyHeight, true);
  SpeakerMuteButton->SetActiveColour(kMonitoringLitRed);
  bound(SpeakerMuteButton);
  MonitoringCaption(this, "DimLabel", "dim", kRightLeft, 134, 40);
  MonitoringCaption(this, "DimLevelLabel", "dim level", kRightLeft + 44, 134, 60);
  SpeakerDimButton = MonitoringKey(this, "SpeakerDimButton", "dim", kRightLeft, 156, 40, kKeyHeight, true);
  SpeakerDimButton->SetActiveColour(kMonitoringLitRed);
  bound(SpeakerDimButton);
  SpeakerDimGain = NewControl<tRotary32>(this, this, "SpeakerDimGain", kRightLeft + 52, 152, 36, 36);
  bound(SpeakerDimGain);
  // Touching the rotary or moving on it makes it the touch-turn target, in addition to the change
  // handler it got from bound.
  SpeakerDimGain->OnTouch = [this](ui::TObject*) { DimLevelTouch(); };
  SpeakerDimGain->OnMouseMove = [this](ui::TObject*, ui::TShiftState, int, int) { DimLevelTouch(); };
  SpeakerDimLevelReadout = MonitoringReadout(this, "SpeakerDimLevelReadout", kRightLeft, 192, 96);
  SpeakerDimLevelReadout->SetHeight(20);
  CRMonoButton = MonitoringKey(this, "CRMonoButton", "mono", kRightLeft, 222, 96, kKeyHeight, true);
  bound(CRMonoButton);
  // The value's text comes from the controller, so each readout is written anew when its value
  // changes.
  SpeakerVolumeReadout->OnValueChange = [this](ui::TObject*) { ReadoutValueChange(SpeakerVolumeReadout); };
  SpeakerDimLevelReadout->OnValueChange = [this](ui::TObject*) {
    ReadoutValueChange(SpeakerDimLevelReadout);
  };

  // The panels and meter the panel opens.
  SpeakerCheckButton = MonitoringKey(this, "SpeakerCheckButton", "speaker check", kRightLeft - 10, 290, 106,
                                     kKeyHeight, true);
  FloatingMonitoringLabelsButton = MonitoringKey(this, "FloatingMonitoringLabelsButton", "floating controls",
                                                 kRightLeft - 10, 322, 106, kKeyHeight, true);
  FloatingMonitoringMetersButton = MonitoringKey(this, "FloatingMonitoringMetersButton", "floating meters",
                                                 kRightLeft - 10, 354, 106, kKeyHeight, true);
  SpeakerCheckButton->OnChange = [this](ui::TObject*) { SpeakerCheckButtonChange(); };
  FloatingMonitoringLabelsButton->OnChange = [this](ui::TObject*) { FloatingControlsButtonChange(); };
  FloatingMonitoringMetersButton->OnChange = [this](ui::TObject*) { FloatingMetersButtonChange(); };

  // From here on the order counts: binding and surface assignment pass on every control pointer,
  // so all controls must exist by now, and the displays fill in the texts that no controller
  // supplies.
  FormCreate();
  BindControls();
  AssignSurface();
  DisplaySourceReadouts();
  DisplayToggles();
  DisplaySpeakerLabels();
  entry_.Open();
}

TMonitoringForm::~TMonitoringForm() {
  // Covers a form destroyed without ClosePanel. After ClosePanel both steps are already done and
  // are not repeated.
  if (!closed_) {
    ReleaseSurface();
    UnbindControls();
  }
  // Runs in either case, so the touch-turn control cannot go on pointing at a rotary that is about
  // to be destroyed.
  ForgetTouchTurnControl(SpeakerDimGain);
}

// ---- Binding ----

namespace {

// Each bound control with the control room parameter it shows.
template <class F>
void ForEachMonitoringBinding(TMonitoringForm& f, F&& Proc) {
  // The one list of pairs for both BindControls and UnbindControls, so whatever is bound is also
  // released. The speaker level and the dim level appear twice because a rotary and a readout show
  // the same controller. A new bound control belongs here, after its creation in the constructor.
  for (int n = 0; n < TMonitoringForm::kSources; ++n)
    Proc(f.SourceButtons[size_t(n)], uint8_t(TMonitoringForm::kFirstSource + n));
  for (int t = 0; t < TMonitoringForm::kToggles; ++t)
    Proc(f.ToggleButtons[size_t(t)], uint8_t(TMonitoringForm::kFirstToggle + t));
  for (int s = 0; s < TMonitoringForm::kSpeakers; ++s)
    Proc(f.SpeakerButtons[size_t(s)], uint8_t(TMonitoringForm::kSpeakerA + s));
  Proc(f.SpeakerVolume, TMonitoringForm::kSpeakerLevel);
  Proc(f.SpeakerVolumeReadout, TMonitoringForm::kSpeakerLevel);
  Proc(f.SpeakerMuteButton, TMonitoringForm::kSpeakerMute);
  Proc(f.CRMonoButton, TMonitoringForm::kMono);
  Proc(f.SpeakerDimButton, TMonitoringForm::kDimOn);
  Proc(f.SpeakerDimGain, TMonitoringForm::kDimLevel);
  Proc(f.SpeakerDimLevelReadout, TMonitoringForm::kDimLevel);
  Proc(f.SpeakerInsertButton, TMonitoringForm::kSpeakerInsert);
  Proc(f.SpeakerDelayButton, TMonitoringForm::kSpeakerDelay);
  Proc(f.SourceSingleButton, TMonitoringForm::kSourceSingle);
}

}  // namespace

void TMonitoringForm::BindControls() {
  // A second call does nothing until UnbindControls has cleared the flag, so no control is bound
  // twice.
  if (bound_) return;
  bound_ = true;
  ForEachMonitoringBinding(*this, BindControlRoomControl);
  // Writes both texts at once, so they do not have to wait for the first change of value.
  ReadoutValueChange(SpeakerVolumeReadout);
  ReadoutValueChange(SpeakerDimLevelReadout);
}

// Does not test bound_, so its callers see to it that it runs once: ClosePanel and the destructor
// both go by closed_.
void TMonitoringForm::UnbindControls() {
  ForEachMonitoringBinding(*this, [](tIndicator32* Control, uint8_t) { UnbindControlRoomControl(Control); });
  bound_ = false;
}

void TMonitoringForm::AssignSurface() {
  // Ten sources and four toggles, the ones with a visible key on the panel. The limits are
  // repeated in ReleaseSurface and, for the sources, in RefreshLEDs, and have to change together.
  for (int n = 0; n < 10; ++n) AssignSurfaceSwitch(0, kSourceSwitches[n], SourceButtons[size_t(n)]);
  for (int t = 0; t < 4; ++t) AssignSurfaceSwitch(0, kToggleSwitches[t], ToggleButtons[size_t(t)]);
  for (int s = 0; s < kSpeakers; ++s) AssignSurfaceSwitch(0, kSpeakerSwitches[s], SpeakerButtons[size_t(s)]);
  AssignSurfaceSwitch(0, kMuteSwitch, SpeakerMuteButton);
  AssignSurfaceSwitch(0, kDimSwitch, SpeakerDimButton);
  AssignSurfaceFader(0, kVolumeFader, 0, SpeakerVolume);
}

void TMonitoringForm::ReleaseSurface() {
  tSurfaceAssignRec* r = SurfaceRecord(0);
  if (!r) return;
  // Only what still answers to this panel: a slot taken since stays.
  const auto release = [r](int Switch, tIndicator32* Control) {
    // The switch is freed only if it still holds this panel's control; otherwise another user's
    // assignment would be wiped out.
    if (r->Switches[size_t(Switch)] == Control) UnassignSurfaceSwitch(0, Switch);
  };
  for (int n = 0; n < 10; ++n) release(kSourceSwitches[n], SourceButtons[size_t(n)]);
  for (int t = 0; t < 4; ++t) release(kToggleSwitches[t], ToggleButtons[size_t(t)]);
  for (int s = 0; s < kSpeakers; ++s) release(kSpeakerSwitches[s], SpeakerButtons[size_t(s)]);
  release(kMuteSwitch, SpeakerMuteButton);
  release(kDimSwitch, SpeakerDimButton);
  // The fader follows the same rule, and is freed by assigning it no control.
  if (r->Faders[size_t(kVolumeFader)] == SpeakerVolume) AssignSurfaceFader(0, kVolumeFader, 0, nullptr);
}

// Repeats the assignments of the source, dim, speaker and mute switches. The toggles and the
// volume fader are left as they are. Unlike ReleaseSurface it does not look at who holds a switch
// now.
void TMonitoringForm::RefreshLEDs() {
  for (int n = 0; n < 10; ++n) AssignSurfaceSwitch(0, kSourceSwitches[n], SourceButtons[size_t(n)]);
  AssignSurfaceSwitch(0, kDimSwitch, SpeakerDimButton);
  for (int s = 0; s < kSpeakers; ++s) AssignSurfaceSwitch(0, kSpeakerSwitches[s], SpeakerButtons[size_t(s)]);
  AssignSurfaceSwitch(0, kMuteSwitch, SpeakerMuteButton);
}

void TMonitoringForm::ClosePanel() {
  if (closed_) return;
  // Set before anything is closed, so a call that comes back here while the other panels close
  // returns at once, and the destructor knows the release is done.
  closed_ = true;
  CloseSpeakerCheckPanel();
  CloseSourcesPanel();
  CloseSpeakersPanel();
  CloseFloatingMonitoring();
  // The surface lets go of the controls while they are still bound and alive; unbinding follows,
  // and the form closes last.
  ReleaseSurface();
  if (TouchTurnTarget() == SpeakerDimGain) SetTouchTurnControl(nullptr, nullptr, nullptr);
  UnbindControls();
  entry_.Close();
  FormClose();
}

// Gives back only the touch-turn control, which makes no sense for a rotary out of sight. Bindings
// and surface assignments stay, so the surface keys and the volume fader go on working while the
// panel is hidden.
void TMonitoringForm::HidePanel() {
  if (TouchTurnTarget() == SpeakerDimGain) SetTouchTurnControl(nullptr, nullptr, nullptr);
  SetVisible(false);
}

// ---- Displays ----

void TMonitoringForm::DisplayToggles() {
  // Shows the table's row for CurrentToggleButton, which must be a valid index; the places that
  // set it check the range first.
  const auto& toggle = MonitoringToggles[size_t(CurrentToggleButton)];
  for (int t = 0; t < kToggles; ++t) {
    tKXBevel32* b = ToggleSelectBevels[size_t(t)];
    b->SetValue(t == CurrentToggleButton ? 1 : 0);
    b->SetColor(t == CurrentToggleButton ? gfx::TColor(kCurrentEntryColour) : gfx::TColor(kEntryColour));
  }
  for (int e = 0; e < kToggleEntries; ++e) {
    tKXBevel32* b = EntryBevels[size_t(e)];
    const uint8_t action = toggle[size_t(e)];
    // The value combines action and selection: a stored action gives 2 to 5, so "off" (2) becomes
    // 3. Without an action the selected entry gets 1 and the others 0. The selection of an entry
    // with an action is therefore seen only by its colour, set on the next line.
    b->SetValue(action != 0 ? action + 1 : e == CurrentSourceToggle ? 1 : 0);
    b->SetColor(e == CurrentSourceToggle ? gfx::TColor(kCurrentEntryColour) : gfx::TColor(kEntryColour));
    // An action beyond the five known ones shows an empty caption instead of reading past the
    // table of texts.
    if (auto* l = dynamic_cast<tKXLabel32*>(b)) l->SetCaption(action < 5 ? kMonitoringActionShown[action] : "");
  }
}

void TMonitoringForm::DisplaySourceReadouts() {
  // Buttons count from 1 and the array from 0. The text is built once and given to the floating
  // controls too, so both places show the same.
  for (int n = 1; n <= kSources; ++n) {
    const std::string text = SourceButtonText(n);
    SourceReadouts[size_t(n - 1)]->SetCaption(text);
    SetFloatingSourceReadout(n, text);
  }
}

void TMonitoringForm::DisplaySpeakerLabels() {
  for (int s = 1; s <= kSpeakers; ++s) {
    const std::string text = SpeakerButtonText(s);
    SpeakerLabels[size_t(s - 1)]->SetCaption(text);
    SetFloatingSpeakerLabel(s, text);
  }
  // A changed set may be the current one, whose calibration labels and flags are shown on the
  // panel as well.
  DisplayCalibrationButtons();
}

// Reads everything anew from the current speaker set, so it can be called after any change.
// Without a control room or a current set the captions are empty and both keys are off. It also
// passes the set's stereo mode to the speaker check and refreshes the keys for the floating meters
// and controls.
void TMonitoringForm::DisplayCalibrationButtons() {
  const tSpeakers* set = ControlRoomModule ? ControlRoomModule->CurrentSpeakers() : nullptr;
  const uint8_t flags = set ? set->OnFlags : 0;
  Cal1Button->SetCaption(set ? set->CalibratedLabel[0] : std::string());
  Cal2Button->SetCaption(set ? set->CalibratedLabel[1] : std::string());
  // Bit 0 belongs to CAL1 and bit 1 to CAL2, so flags of 0x02 light only the second key. The bits
  // are tested apart; both keys light if both are set.
  Cal1Button->SetValue((flags & 0x01) ? 1 : 0);
  Cal2Button->SetValue((flags & 0x02) ? 1 : 0);
  SpeakerCheckSetStereoMode(set ? set->StereoMode : 0);
  tChannel* room = TheConsole ? TheConsole->FindChannelID(kCRChannelID) : nullptr;
  // Without a console or its control room channel the meter key is shown as off.
  const bool meters = room && room->DataRec.FloatingMeterView >= kFloatingMeterShown;
  FloatingMonitoringMetersButton->SetValue(meters ? 1 : 0);
  FloatingMonitoringLabelsButton->SetValue(FloatingMonitoringOpen() ? 1 : 0);
  if (meters)
    if (TMeterForm* meter = FindFloatingMeter(room)) meter->Invalidate();
}

// Only shows the state and runs no command itself; SpeakerCheckButtonChange is the way that asks
// for the speaker check.
void TMonitoringForm::ShowSpeakerCheck(bool On) { SpeakerCheckButton->SetValue(On ? 1 : 0); }

// ---- Changes ----

void TMonitoringForm::AudioControllerChange(tIndicator32* Control) { ApplyMonitoringControlChange(Control, this); }

void TMonitoringForm::CalButtonChange(tKXButton32* Sender) {
  const tSpeakers* set = ControlRoomModule ? ControlRoomModule->CurrentSpeakers() : nullptr;
  const int index = SpeakerSetIndex(set);
  // With no current set, or one that is not in the list, there is no index to send, so the key is
  // put back to off.
  if (!set || index < 0) {
    Sender->SetValue(0);
    return;
  }
  // The value is the calibration's number, or 0 for none: switching CAL2 on for the set at index 3
  // sends index 3 and value 2, and switching it off sends 3 and 0. The keys are then redrawn from
  // the set's flags, so they show what the set holds and not merely what was touched.
  RunMonitoringCommand(kSpeakersGroup, kCalibrationOnSub, index, Sender->Value() != 0 ? Sender->HelpContext : 0);
  DisplayCalibrationButtons();
}

void TMonitoringForm::ReadoutValueChange(tKXLabel32* Readout) {
  const tController* c = BoundControlRoomController(Readout);
  if (!c) return;
  std::string text;
  // Asks the controller for its value as text, so the readout uses the controller's own format.
  // The caption is written only when the text differs.
  c->GetStringValue(false, text, c->Value);
  // A text with "|" is the operator's edit in progress: it stays.
  if (text != Readout->Caption() && Readout->Caption().find('|') == std::string::npos) Readout->SetCaption(text);
}

void TMonitoringForm::SourceReadoutTouch(int nSource) {
  // The Sources command runs first and the touched button's number is handed over after it, so the
  // number reaches a panel that has already been asked for. SpeakerLabelTouch keeps the same
  // order.
  RunMonitoringCommand(kSourcesGroup, 0, 0, 1);
  SourcesSetSourceButton(nSource);
}

void TMonitoringForm::SpeakerLabelTouch(int nSpeaker) {
  RunMonitoringCommand(kSpeakersGroup, 0, 0, 1);
  SpeakersSetSpeakerButton(nSpeaker);
}

void TMonitoringForm::ToggleSelectTouch(int nToggle) {
  // DisplayToggles uses the number as an index into the toggle table and does not check it, so a
  // bad one is turned away here.
  if (nToggle < 0 || nToggle >= kToggles) return;
  CurrentToggleButton = nToggle;
  DisplayToggles();
}

void TMonitoringForm::EntryTouch(int nEntry) {
  if (nEntry < 0 || nEntry >= kToggleEntries) return;
  // Selecting an entry changes nothing in the table; it only marks the entry the next action key
  // will write to.
  CurrentSourceToggle = nEntry;
  DisplayToggles();
}

void TMonitoringForm::ActionButtonTouch(int Action) {
  // Packs the toggle and the entry into one index, as MonitoringToggleCommand takes it apart:
  // toggle 1 and entry 13 give 65536 + 13 = 65549. The table is written and the editor redrawn by
  // the command, not here.
  RunMonitoringCommand(kCommand, kToggleEntrySub, CurrentToggleButton * 65536 + CurrentSourceToggle, Action);
}

void TMonitoringForm::SpeakerCheckButtonChange() {
  // The key has already changed when this runs, so its value is the state being asked for.
  RunMonitoringCommand(kSpeakerCheckGroup, 0, 0, SpeakerCheckButton->Value());
}

void TMonitoringForm::FloatingControlsButtonChange() {
  RunMonitoringCommand(kFloatingControlsGroup, 0, 0, FloatingMonitoringLabelsButton->Value());
  // Sets the key again from whether the floating controls are really open, so it does not stay lit
  // if the command did not open them.
  DisplayCalibrationButtons();
}

void TMonitoringForm::FloatingMetersButtonChange() {
  const bool on = FloatingMonitoringMetersButton->Value() != 0;
  if (CommandList)
    CommandList->Execute(kFloatingMeterCommand, on ? fmAdd : fmDelete, kCRChannelID, 0, true);
  DisplayCalibrationButtons();
}

void TMonitoringForm::DimLevelTouch() {
  // A rotary already on an encoder of its own keeps it.
  if (SpeakerDimGain->GlyphIndex() != 0) return;
  // Makes the dim level rotary the touch-turn control, together with the dim key. It runs again on
  // every move over the rotary. HidePanel and ClosePanel drop the target if it is still this
  // rotary.
  SetTouchTurnControl(SpeakerDimGain, SpeakerDimButton, SpeakerDimGain);
}
