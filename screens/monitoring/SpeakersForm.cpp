/*
 * Shows the speaker sets as a list and, for the chosen set, up to six signal rows with their
 * routes, trim and delay. CurrentSpeakers and CurrentSignal hold the selection: ChangeSpeaker
 * refills the panel for a set and ends in ChangeSignal, which moves the marker, the rotaries, an
 * open routing panel and an open delay entry. Edits of a set go out through Run or RunText, and
 * the Refresh methods copy model values back to the controls. SuppressDelayRotary is up while code
 * moves a rotary, so that a refresh does not return as a command. CurrentSignal is a row position
 * while SpeakerData is indexed by leg; LegAt translates.
 */
#include "screens/monitoring/SpeakersForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "console/DelayUnitOptions.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/response/ResponseCurves.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/GangBuilding.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/MonitorSources.h"
#include "core/modules/StemOrder.h"
#include "screens/io/routing/Routing.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/monitoring/Sources.h"
#include "screens/monitoring/Speakers.h"
#include "screens/strips/Readouts.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Scrollers32.h"

namespace {

constexpr gfx::TColor kSpeakersWhite = 0xFFFFFF, kSpeakersLitColour = 0x30A0E0, kSpeakersReadoutColour = 0x101010, kSpeakersMarker = 0x00C0FF;
// The list form's action that selects the sets to delete, and the one that
// shows the assign frame.
constexpr uint16_t kSpeakersDeleteAction = 9, kSpeakersAssignAction = 3;
// The delay units of the control room's speakers are those of its channel
// group.
constexpr uint8_t kSpeakersChannelType = 11;
// A graphic EQ channel and its gang key.
constexpr int kSpeakersGraphicEQType = 17;
constexpr uint8_t kSpeakersGraphicEQModule = 15, kSpeakersGangParameter = 5;
// The output-side and input-side route controllers of the control room.
constexpr uint8_t kSpeakersOutputSideRoute = 254, kSpeakersInputSideRoute = 0;
// Key numbers as DelayUnitKeyNumber gives them: up to 5 chooses a unit, 10 and 11 step the beats
// per bar down and up.
constexpr int kSpeakersTypedDelayUnitKeys = 5, kSpeakersFewerBeatsKey = 10, kSpeakersMoreBeatsKey = 11;
constexpr int32_t kSpeakersFewestBeats = 2, kSpeakersMostBeats = 32;

// The ends of the trim rotary's travel: -12 dB at position 0 and +12 dB at 255. The form sets and
// reads the rotary by its curve value, not by the position.
constexpr tResponsePoint kSpeakersTrimPoints[] = {{0, -12.0f}, {255, 12.0f}};
constexpr tResponseSeed kSpeakersTrimSeed{cv_Lin, "dB", 2, kSpeakersTrimPoints};
// The upper end is the same kMaxDelay that DelayEntered hands to ParseUnitValue, so turned and
// typed delays share one range.
constexpr tResponsePoint kSpeakersDelayPoints[] = {{0, 0.0f}, {255, TSpeakersForm::kMaxDelay}};
constexpr tResponseSeed kSpeakersDelaySeed{cv_Sqr, "s", 2, kSpeakersDelayPoints};
constexpr tResponsePoint kSpeakersCalPoints[] = {{0, -40.0f}, {255, 0.0f}};
constexpr tResponseSeed kSpeakersCalSeed{cv_Lin, "dB", 2, kSpeakersCalPoints};

// Indexed by a set's StereoMode, which is also its number of signals: 6 stands for 5.1 and 8 for
// 7.1. Entry 0 covers a set without a width.
const char* const kSpeakersWidthNames[9] = {"", "Mono", "Stereo", "LCR", "LCRS", "5.0", "5.1", "6.1", "7.1"};
struct tSpeakersNewKey {
  const char* Name;
  const char* Caption;
  int Width;
};
// Width is the StereoMode sent as the value of kNew, hence 6 and not 5 for the 5.1 key.
constexpr tSpeakersNewKey kSpeakersNewKeys[5] = {{"NewMonoButton", "      Mono", 1},
                                                 {"NewStereoButton", "     Stereo", 2},
                                                 {"NewLCRButton", "       LCR", 3},
                                                 {"NewLCRSButton", "      LCRS", 4},
                                                 {"New51Button", "        5.1", 6}};
// The routing keys by kind, as the row readouts stand.
struct tSpeakersRouteKind {
  const char* Name;
  const char* Caption;
  const char* Title;
  // The command SpeakerRouteChange runs for this kind, kept in RoutingCommand while the routing
  // panel is open.
  uint16_t Command;
};
// The order must agree with the form's rk constants: the same number indexes this table,
// RoutingButtons and the readouts of a row, and is the Kind given to SpeakersRouteOf.
constexpr tSpeakersRouteKind kSpeakersRouteKinds[4] = {
    {"PreInsOutButton", "pre-ins out", "Speaker Pre-Ins Output Route", spkcmd::kPreOutputRoute},
    {"InsertSendButton", "insert send", "Speaker Insert Send Route", spkcmd::kInsertSendRoute},
    {"InsertReturnButton", "insert return", "Speaker Insert Return Route", spkcmd::kInsertReturnRoute},
    {"OutputButton", "output", "Speaker Output Route", spkcmd::kOutputRoute}};
// The ripple keys of the speakers' routing, and the further speakers each
// takes.
const char* const kSpeakersRippleCaptions[8] = {"off", "2", "3", "4", "6", "8", "10", "12"};

// Layout.
constexpr int kSpeakersGridTop = 34, kSpeakersGridHeight = 190;
constexpr int kSpeakersNewLeft = 280, kSpeakersKeyTop = 52, kSpeakersKeyPitch = 34;
// Row p starts at 292 + 32 * p, so the last row, p = 5, starts at 452. SetDelayReadoutLarge works
// out the same position again and must change with the constructor.
constexpr int kSpeakersRowsTop = 292, kSpeakersRowPitch = 32, kSpeakersRouteLeft = 76, kSpeakersRoutePitch = 104;
constexpr int kSpeakersTrimLeft = 496, kSpeakersDelayLeft = 562;
// The delay readout is 30 wide at rest and 39 while a delay is typed, to hold the larger bold
// text.
constexpr int kSpeakersSmallDelayWidth = 30, kSpeakersLargeDelayWidth = 39;
constexpr int kSpeakersRightLeft = 660;

// Copies the float's bit pattern so that it can travel in a command's integer value: 1.0f goes out
// as 0x3F800000, not as 1. The copy through memcpy avoids the undefined behaviour of a pointer
// cast.
int32_t SpeakersBits(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Rounds to one decimal, so 2.96 gives "3.0". The minimum width of 2 adds no padding, since one
// decimal already takes three characters.
std::string SpeakersFormat1(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-2.1f", double(v));
  return buf;
}

tKXLabel32* SpeakersText(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Left, int Top,
                         int Width, int Height = 16) {
  auto* l = NewControl<tKXLabel32>(Parent, Name, Left, Top, Width, Height);
  l->SetCaption(Text);
  l->Font.Color = kSpeakersWhite;
  l->SetBorderSize(0);
  l->SetColor(gfx::clNone);
  return l;
}

// Builds on SpeakersText and then overrides its colour, border and alignment. Callers that want
// left-aligned text, as the name fields do, must therefore set alignment and offset after this
// call.
tKXLabel32* SpeakersReadout(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Left,
                            int Top, int Width, int Height = 20) {
  tKXLabel32* l = SpeakersText(Parent, Name, Text, Left, Top, Width, Height);
  l->SetColor(kSpeakersReadoutColour);
  l->SetBorderSize(1);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetTextLeft(0);
  return l;
}

// With Centre false the key keeps the alignment NewKey gave it; the captions passed in that case
// bring their own leading spaces.
tKXButton32* SpeakersKey(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Left, int Top,
                         int Width, int Height, bool Latching, bool Centre = true) {
  tKXButton32* b = NewKey(Parent, Name, Text, Left, Top, Width, Height, Latching);
  b->Font.Color = kSpeakersWhite;
  b->SetActiveColour(kSpeakersLitColour);
  if (Centre) {
    b->SetAlignment(ui::TAlignment::taCenter);
    b->SetTextLeft(0);
  }
  return b;
}

tRotary32* SpeakersRotary(ui::TWinControl* Parent, const std::string& Name, const tResponseSeed& Seed, int Left,
                          int Top) {
  auto* r = NewControl<tRotary32>(Parent, Name, Left, Top, 48, 48);
  r->SetResponseCurve(Seed);
  return r;
}

// A null key counts as unlit. The change handlers read a latching key through this to learn the
// state it has just taken.
bool SpeakersLit(const tKXButton32* b) { return b && b->Value() != 0; }

// Returns 0, which the readouts show as "none", when there is no set or the leg is out of range.
// The pre-insert routes stand in a vector of their own, so its length is checked separately from
// SpeakerData.
int32_t SpeakersRouteOf(const tSpeakers* Set, int Leg, int Kind) {
  if (!Set || Leg < 0 || Leg >= int(Set->SpeakerData.size())) return 0;
  const tSpeakerRec& s = Set->SpeakerData[size_t(Leg)];
  switch (Kind) {
    case TSpeakersForm::rkPreOutput: return size_t(Leg) < Set->PreOutputRoutes.size() ? Set->PreOutputRoutes[size_t(Leg)] : 0;
    case TSpeakersForm::rkInsertSend: return s.SendRoute;
    case TSpeakersForm::rkInsertReturn: return s.ReturnRoute;
    default: return s.OutputRoute;
  }
}

// SpeakerDelays may be shorter than the set has legs; a missing entry reads as no delay.
float SpeakersDelayOf(const tSpeakers* Set, int Leg) {
  return Set && Leg >= 0 && size_t(Leg) < Set->SpeakerDelays.size() ? Set->SpeakerDelays[size_t(Leg)] : 0.0f;
}

}  // namespace

// ---- Creation ----

TSpeakersForm::TSpeakersForm(ui::TComponent* Owner) : TListForm(Owner, &SpeakersList(), "SpeakersForm") {
  SetTitle("Speakers");
  ResetWidthsButton->SetVisible(false);
  SelectActions.set(kSpeakersDeleteAction);
  Grid->SetColCount(2);
  // The heading takes row 0, so entry i of the speaker list stands in row i + 1. FillRow,
  // SetActiveRow and SpeakersChanged rely on that offset.
  Grid->FixedRows = 1;
  Grid->SetColWidths(0, 80);
  Grid->SetColWidths(1, 160);
  Grid->SetDefaultRowHeight(22);
  Grid->SetBounds(8, kSpeakersGridTop, 244, kSpeakersGridHeight);
  Grid->Cells(0, 0) = "Assigned";
  Grid->Cells(1, 0) = "Name";
  DefaultColWidths = {80, 160};
  Scroller->SetBounds(Grid->Left() + Grid->Width(), kSpeakersGridTop, Scroller->Width(), kSpeakersGridHeight);
  // Packs the group into the high half and the command into the low half: 1602 and 9 give
  // 0x06420009.
  SelectConfirmButton->SetMessageHeader(uint32_t(spkcmd::kGroup) << 16 | spkcmd::kDelete);
  SelectConfirmButton->SetCaption("      delete");

  SpeakersText(this, "NewLabel", "NEW", kSpeakersNewLeft, kSpeakersGridTop, 96)->SetAlignment(ui::TAlignment::taCenter);
  for (size_t i = 0; i < NewButtons.size(); ++i) {
    const tSpeakersNewKey& k = kSpeakersNewKeys[i];
    tKXButton32* b = SpeakersKey(this, k.Name, k.Caption, kSpeakersNewLeft, kSpeakersKeyTop + int(i) * kSpeakersKeyPitch,
                                 96, 30, false, false);
    // The width is copied into the handler, which outlives the loop's reference to the table
    // entry. The fifth key thus calls NewButtonChange(6).
    b->OnChange = [this, w = k.Width](ui::TObject*) { NewButtonChange(w); };
    NewButtons[i] = b;
  }
  DeleteButton = SpeakersKey(this, "DeleteButton", "      Delete", 390, kSpeakersKeyTop, 96, 30, true, false);
  DeleteButton->OnChange = [this](ui::TObject*) { DeleteButtonChange(); };
  AssignButton = SpeakersKey(this, "AssignButton", "     Assign", 390, kSpeakersKeyTop + kSpeakersKeyPitch, 96, 30, true,
                             false);
  AssignButton->OnChange = [this](ui::TObject*) { AssignButtonChange(); };
  AssignFrame = new TButtonListFrame(this);
  AssignFrame->Name = "AssignFrame";
  AssignFrame->SetParent(this);
  AssignFrame->SetBounds(494, kSpeakersKeyTop + kSpeakersKeyPitch, 60, 3 * TButtonListFrame::kButtonPitch + 8);
  AssignFrame->SetVisible(false);
  SpeakersText(this, "NameHeading", "name", 390, 154, 160);
  NameLabel = SpeakersReadout(this, "NameLabel", "", 390, 172, 164, 22);
  NameLabel->SetAlignment(ui::TAlignment::taLeftJustify);
  NameLabel->SetTextLeft(4);
  NameLabel->MaxLength = 15;
  NameLabel->SetEditable(true);
  NameLabel->OnTouch = [this](ui::TObject*) {
    // A touch while the editor is open is ignored, so it does not start the edit again over what
    // has been typed.
    if (CurrentSpeakers && NameLabel->Enabled() && !NameLabel->Editor) NameLabel->Edit();
  };
  NameLabel->OnChange = [this](ui::TObject*) { NameEntered(); };

  // The speakers: one row a signal.
  SpeakersText(this, "SignalHeading", "signal", 8, kSpeakersRowsTop - 36, 60)->SetAlignment(ui::TAlignment::taCenter);
  SpeakersText(this, "SelectHeading", "select", 8, kSpeakersRowsTop - 20, 60)->SetAlignment(ui::TAlignment::taCenter);
  for (size_t k = 0; k < RoutingButtons.size(); ++k) {
    tKXButton32* b = SpeakersKey(this, kSpeakersRouteKinds[k].Name, kSpeakersRouteKinds[k].Caption,
                                 kSpeakersRouteLeft + int(k) * kSpeakersRoutePitch, kSpeakersRowsTop - 36, 100, 30, true);
    // The loop's k is both the button's place and the route kind, captured by value for later
    // touches.
    b->OnChange = [this, k](ui::TObject*) { RoutingButtonChange(int(k)); };
    RoutingButtons[k] = b;
  }
  SpeakersText(this, "TrimHeading", "trim", kSpeakersTrimLeft, kSpeakersRowsTop - 20, 60);
  SpeakersText(this, "DelayHeading", "delay", kSpeakersDelayLeft, kSpeakersRowsTop - 20, 60);
  SignalIndicator = NewControl<tKXBevel32>(this, "SignalIndicator", 66, kSpeakersRowsTop, 6, 28);
  SignalIndicator->SetColor(kSpeakersMarker);
  SignalIndicator->SetVisible(false);
  for (size_t p = 0; p < 6; ++p) {
    const int top = kSpeakersRowsTop + int(p) * kSpeakersRowPitch;
    const std::string n = std::to_string(p + 1);
    tKXButton32* b = SpeakersKey(this, "SignalButton" + n, "", 8, top, 56, 28, true);
    b->HelpContext = int(p);
    b->OnChange = [this, p](ui::TObject*) { SignalButtonChange(int(p)); };
    SignalButtons[p] = b;
    const auto select = [this, p](ui::TObject*) {
      // Touching a readout selects its row. The current row is left out because ChangeSignal would
      // commit and reopen a delay entry that is being typed there.
      if (CurrentSpeakers && LegAt(int(p)) >= 0 && CurrentSignal != int(p)) ChangeSignal(int(p));
    };
    for (size_t k = 0; k < 4; ++k) {
      tKXLabel32* r = SpeakersReadout(this, "RouteReadout" + n + "_" + std::to_string(k), "none",
                                      kSpeakersRouteLeft + int(k) * kSpeakersRoutePitch, top + 4, 100);
      r->OnTouch = select;
      RouteReadouts[p][k] = r;
    }
    TrimReadouts[p] = SpeakersReadout(this, "TrimReadout" + n, "0.0", kSpeakersTrimLeft, top + 4, 36);
    TrimReadouts[p]->OnTouch = select;
    SpeakersText(this, "TrimUnit" + n, "dB", kSpeakersTrimLeft + 38, top + 6, 22);
    tKXLabel32* d = SpeakersReadout(this, "DelayReadout" + n, "0.0", kSpeakersDelayLeft, top + 5, kSpeakersSmallDelayWidth, 15);
    d->Font.Size = 8;
    d->SetNumeric(true);
    d->Decimal = true;
    d->MaxLength = 8;
    d->OnTouch = select;
    // No row is passed because a delay entry is opened just on the current signal's readout, by
    // NumKeyboardButtonChange; DelayEntered takes the row from CurrentSignal.
    d->OnChange = [this](ui::TObject*) { DelayEntered(); };
    DelayReadouts[p] = d;
    DelayUnitLabels[p] = SpeakersText(this, "DelayUnit" + n, "mS", kSpeakersDelayLeft + kSpeakersSmallDelayWidth + 3,
                                      top + 5, 40);
  }
  SignalNameLabel = SpeakersText(this, "SignalNameLabel", "", 8, kSpeakersRowsTop + 6 * kSpeakersRowPitch + 2, 160);
  SignalNameLabel->Font.Style = gfx::fsBold;

  // The selected speaker's trim and delay, the set's switches.
  SpeakerTrimLevel = SpeakersRotary(this, "SpeakerTrimLevel", kSpeakersTrimSeed, kSpeakersRightLeft, kSpeakersRowsTop);
  SpeakersText(this, "TrimRotaryLabel", "trim", kSpeakersRightLeft, kSpeakersRowsTop + 50, 48)
      ->SetAlignment(ui::TAlignment::taCenter);
  SpeakerTrimLevel->OnValueChange = [this](ui::TObject*) { TrimChange(); };
  SpeakerTrimLevel->OnTouch = [this](ui::TObject*) { SetTouchTurnControl(SpeakerTrimLevel, nullptr, SpeakerTrimLevel); };
  SpeakerDelay = SpeakersRotary(this, "SpeakerDelay", kSpeakersDelaySeed, kSpeakersRightLeft + 70, kSpeakersRowsTop);
  SpeakersText(this, "DelayRotaryLabel", "delay", kSpeakersRightLeft + 70, kSpeakersRowsTop + 50, 48)
      ->SetAlignment(ui::TAlignment::taCenter);
  SpeakerDelay->OnValueChange = [this](ui::TObject*) { DelayChange(); };
  SpeakerDelay->OnTouch = [this](ui::TObject*) { SetTouchTurnControl(SpeakerDelay, nullptr, SpeakerDelay); };
  NumKeyboardButton = SpeakersKey(this, "NumKeyboardButton", "keypad", kSpeakersRightLeft + 70, kSpeakersRowsTop + 72,
                                  56, 26, true);
  NumKeyboardButton->OnChange = [this](ui::TObject*) { NumKeyboardButtonChange(); };
  InsertOnButton = SpeakersKey(this, "InsertOnButton", "insert on", kSpeakersRightLeft, kSpeakersRowsTop + 116, 60, 30,
                               true);
  InsertOnButton->OnChange = [this](ui::TObject*) { InsertOnButtonChange(); };
  DelayOnButton = SpeakersKey(this, "DelayOnButton", "delay on", kSpeakersRightLeft + 70, kSpeakersRowsTop + 116, 60, 30,
                              true);
  DelayOnButton->OnChange = [this](ui::TObject*) { DelayOnButtonChange(); };

  // The calibration presets.
  SpeakersText(this, "CalibrationLabel", "CALIBRATION", 590, kSpeakersGridTop, 200)->Font.Style = gfx::fsBold;
  // The arrays count the presets from 0 but the handlers and commands count them from 1, because 0
  // is the value of kCalibrationOn that leaves no preset on.
  for (size_t n = 0; n < 2; ++n) {
    const int top = kSpeakersKeyTop + int(n) * 96;
    const std::string k = std::to_string(n + 1);
    tKXLabel32* name = SpeakersReadout(this, "CalName" + k, "", 590, top, 190, 22);
    name->SetAlignment(ui::TAlignment::taLeftJustify);
    name->SetTextLeft(4);
    name->MaxLength = 15;
    name->SetEditable(true);
    name->OnTouch = [this, name](ui::TObject*) {
      if (CurrentSpeakers && name->Enabled() && !name->Editor) name->Edit();
    };
    name->OnChange = [this, n](ui::TObject*) { CalNameEntered(int(n) + 1); };
    CalNameLabels[n] = name;
    tRotary32* level = SpeakersRotary(this, "CAL" + k + "Level", kSpeakersCalSeed, 590, top + 28);
    level->OnValueChange = [this, n](ui::TObject*) { CalLevelChange(int(n) + 1); };
    level->OnTouch = [level](ui::TObject*) { SetTouchTurnControl(level, nullptr, level); };
    CalLevels[n] = level;
    CalReadouts[n] = SpeakersReadout(this, "CAL" + k + "Readout", "-40.0", 642, top + 42, 40);
    SpeakersText(this, "CAL" + k + "Unit", "dB", 684, top + 44, 22);
    tKXButton32* b = SpeakersKey(this, "Cal" + k + "Button", "", 708, top + 36, 84, 30, true);
    b->OnChange = [this, n](ui::TObject*) { CalButtonChange(int(n) + 1); };
    CalButtons[n] = b;
  }

  // The qualified call runs TForm's own SetBounds and passes by any override in a nearer class.
  // The left edge centres the panel on a screen 1024 wide.
  ui::TForm::SetBounds((1024 - kWidth) / 2, 32, kWidth, kHeight);
  CloseButton->SetLeft(kWidth - CloseButton->Width() - 2);
  CloseButton->OnChange = [this](ui::TObject*) { ClosePanel(); };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  FormCreate();
  entry_.Open();
  // Must come after the controls are built, since it writes to nearly all of them. With no set it
  // hides the six rows and disables the fields that edit a set.
  ChangeSpeaker(nullptr);
}

TSpeakersForm::~TSpeakersForm() {
  entry_.Close();
  // The routing panel belongs to this form's owner and can outlive this form. Its handlers capture
  // this form and CallingButton points to one of its keys, so all three links are cut here.
  if (RoutingOpen()) {
    RoutingForm->fOnRouteChange = nullptr;
    RoutingForm->fOnRouteValidQuery = nullptr;
    RoutingForm->CallingButton = nullptr;
  }
}

// The routing panel closes itself (its own key, a chosen route): it is ours
// only while it is still open.
bool TSpeakersForm::RoutingOpen() {
  const auto& open = OpenRoutingForms();
  // Looks the pointer up in the list of open panels without reading through it, because the panel
  // may be gone already. The kind is cleared along with it, so RoutingKind does not name a panel
  // that has closed.
  if (RoutingForm && std::find(open.begin(), open.end(), RoutingForm) == open.end()) {
    RoutingForm = nullptr;
    RoutingKind = -1;
  }
  return RoutingForm != nullptr;
}

void TSpeakersForm::ClosePanel() {
  // Closing runs once; later calls return here and do not reach FormClose again.
  if (closed_) return;
  closed_ = true;
  // A delay being typed is dropped, not committed. This needs CurrentSignal, which
  // ChangeSpeaker(nullptr) below resets to -1.
  if (SpeakersLit(NumKeyboardButton)) {
    NumKeyboardButton->SetValue(0);
    SetDelayReadoutLarge(false);
  }
  ChangeSpeaker(nullptr);
  CloseRouting();
  // Releases the touch-turn control, which may still be one of this form's rotaries.
  SetTouchTurnControl(nullptr, nullptr, nullptr);
  entry_.Close();
  FormClose();
}

// ---- Commands ----

void TSpeakersForm::Run(uint16_t Sub, int32_t Index, int32_t Value) {
  if (!CommandList) return;
  // Executing is up just for the length of the command. Value is a whole number here; trims,
  // delays and calibration levels arrive as the bit patterns made by SpeakersBits.
  Executing = true;
  CommandList->Execute(spkcmd::kGroup, Sub, Index, Value, true);
  Executing = false;
}

// The same path as Run for the commands whose value is text: the name of a set and the name of a
// calibration preset.
void TSpeakersForm::RunText(uint16_t Sub, int32_t Index, const std::string& Text) {
  if (!CommandList) return;
  Executing = true;
  CommandList->Execute(spkcmd::kGroup, Sub, Index, tCommandValue::OfText(Text), true);
  Executing = false;
}

// Looked up afresh for each command, because a set's place in the list moves when an earlier one
// is deleted. Gives -1 without a set.
int TSpeakersForm::SetIndex() const { return CurrentSpeakers ? SpeakersList().IndexOf(CurrentSpeakers) : -1; }

// Turns a row of the panel into the index of its speaker in the set. A negative result means that
// the row has nothing to show, and callers must test for it before indexing SpeakerData.
int TSpeakersForm::LegAt(int Position) const {
  return CurrentSpeakers ? TGroupToGroupForm::LegAt(CurrentSpeakers->StereoMode, Position) : -1;
}

// ---- The list ----

void TSpeakersForm::FillRow(int Row) {
  const tSpeakers* s = SpeakersList().Speakers(Row - 1);
  if (!s) return;
  // Keeps the index inside the nine width names whatever StereoMode holds. A set called Main with
  // mode 6 is listed as "Main (5.1)".
  const int w = std::clamp<int>(s->StereoMode, 0, 8);
  Grid->Cells(1, Row) = s->Name + " (" + kSpeakersWidthNames[w] + ")";
  // Buttons 1 to 3 appear as A to C: for button 2, 'A' + 2 - 1 gives 'B'. The first operand must
  // be a std::string, as adding a character to a bare literal would move the pointer instead of
  // appending.
  Grid->Cells(0, Row) = s->AssignedButton >= 1 && s->AssignedButton <= 3
                            ? std::string("      ") + char('A' + s->AssignedButton - 1)
                            : std::string();
}

// Row 0 or less means no set. ChangeSpeaker runs just when the set differs, so choosing the shown
// row again keeps the selected signal and any open entry.
void TSpeakersForm::SetActiveRow(int Row) {
  TListForm::SetActiveRow(Row);
  tSpeakers* s = Row >= 1 ? SpeakersList().Speakers(Row - 1) : nullptr;
  if (s != CurrentSpeakers) ChangeSpeaker(s);
}

void TSpeakersForm::SelectRow(int Col, int Row) {
  TListForm::SelectRow(Col, Row);
  SetActiveRow(Row);
}

void TSpeakersForm::SpeakersChanged() {
  // The shown set is found again by its pointer, so the selection follows the set and not the row
  // number. If the first set is deleted while row 3 is shown, IndexOf gives 1 and ActiveRow
  // becomes 2.
  tSpeakers* keep = CurrentSpeakers;
  FillGrid();
  const int i = keep ? SpeakersList().IndexOf(keep) : -1;
  if (i < 0) {
    if (keep) ChangeSpeaker(nullptr);
    ActiveRow = 0;
  } else {
    // ActiveRow is written directly because the set on show has not changed; only its row and
    // perhaps its assigned button have.
    ActiveRow = i + 1;
    RefreshAssignFrame();
  }
  RepaintGrid();
}

// ---- Showing ----

void TSpeakersForm::ChangeSpeaker(tSpeakers* Speakers) {
  // Folds the delay entry away before the selection changes, because SetDelayReadoutLarge finds
  // the enlarged readout through CurrentSignal. Text not yet entered is dropped here, unlike in
  // ChangeSignal.
  if (SpeakersLit(NumKeyboardButton)) {
    NumKeyboardButton->SetValue(0);
    SetDelayReadoutLarge(false);
  }
  CurrentSpeakers = Speakers;
  const int w = Speakers ? Speakers->StereoMode : 0;
  for (int p = 0; p < 6; ++p) {
    const int leg = LegAt(p);
    tKXButton32* b = SignalButtons[size_t(p)];
    b->SetVisible(leg >= 0);
    b->SetCaption(leg >= 0 ? TGroupToGroupForm::ShortLegName(w, leg) : "");
    // All six keys go dark here; ChangeSignal at the end lights the one that is selected.
    b->SetValue(0);
    for (tKXLabel32* r : RouteReadouts[size_t(p)]) r->SetVisible(leg >= 0);
    TrimReadouts[size_t(p)]->SetVisible(leg >= 0);
    DelayReadouts[size_t(p)]->SetVisible(leg >= 0);
    DelayUnitLabels[size_t(p)]->SetVisible(leg >= 0);
    if (leg < 0) continue;
    RefreshRoutes(p);
    // The rotary stays put at this point: there is one for all rows, and ChangeSignal sets it for
    // the chosen signal.
    RefreshTrim(p, false);
  }
  AssignButton->SetEnabled(Speakers != nullptr);
  NameLabel->SetEnabled(Speakers != nullptr);
  for (tKXLabel32* l : CalNameLabels) l->SetEnabled(Speakers != nullptr);
  RefreshName();
  RefreshSwitches();
  RefreshSpeakerDelays();
  RefreshAssignFrame();
  RefreshCalibration(true);
  // Forgets the old set's row first, so that ChangeSignal does not treat it as a signal to leave.
  // A new set starts on its first row.
  CurrentSignal = -1;
  ChangeSignal(Speakers ? 0 : -1);
}

void TSpeakersForm::ChangeSignal(int Position) {
  // An open entry is taken as if Enter were pressed, then reopens on the
  // new signal.
  const bool typing = SpeakersLit(NumKeyboardButton);
  if (typing) {
    // The commit must come before CurrentSignal changes, since DelayEntered writes to the current
    // signal. The two lines after it fold the entry away even when the commit did not lead to
    // DelayEntered.
    CommitTypedDelay();
    NumKeyboardButton->SetValue(0);
    SetDelayReadoutLarge(false);
  }
  if (CurrentSignal >= 0 && CurrentSignal < 6) SignalButtons[size_t(CurrentSignal)]->SetValue(0);
  const int leg = LegAt(Position);
  // From here CurrentSignal is either -1 or a row that has a leg, whatever position was asked for.
  CurrentSignal = leg >= 0 ? Position : -1;
  const bool shown = CurrentSignal >= 0;
  SignalIndicator->SetVisible(shown);
  for (tKXButton32* b : RoutingButtons) b->SetEnabled(shown);
  if (!shown) {
    SignalNameLabel->SetCaption("");
    CloseRouting();
    if (typing) NumKeyboardButton->SetValue(0);
    return;
  }
  tKXButton32* b = SignalButtons[size_t(Position)];
  b->SetValue(1);
  SignalIndicator->SetTop(b->Top());
  SignalNameLabel->SetCaption(TGroupToGroupForm::LongLegName(CurrentSpeakers->StereoMode, leg));
  // SetCurveValue can set off TrimChange, which would send the value just read from the model back
  // as a command.
  SuppressDelayRotary = true;
  SpeakerTrimLevel->SetCurveValue(CurrentSpeakers->SpeakerData[size_t(leg)].TrimLevel);
  SuppressDelayRotary = false;
  RefreshSpeakerDelay(Position);
  if (RoutingOpen() && RoutingKind >= 0) {
    // An open routing panel follows the selection: it shows the new signal's route of the kind it
    // was opened for.
    RoutingForm->SetRoute(SpeakersRouteOf(CurrentSpeakers, leg, RoutingKind));
    const int w = CurrentSpeakers->StereoMode;
    for (int i = 0; i < 8; ++i) {
      static constexpr int kNeeds[8] = {2, 2, 3, 4, 5, 5, 7, 7};
      // Rippling starts from the first signal. With w = 6 at position 0, keys 0 to 5 are enabled
      // because they need at most 5 signals, and keys 6 and 7, which need 7, are not. From a later
      // position just the "off" key is left, and the last signal has not even that.
      const bool allowed = i == 0 ? (w > 1 && Position < w - 1) : (w >= kNeeds[i] && Position == 0);
      RoutingForm->RippleButtons[size_t(i)]->SetEnabled(allowed);
    }
    // The starting ripple covers the rest of the set: 5 further speakers for 5.1, none for mono.
    RoutingForm->SwitchRippling(Position == 0 ? std::min(w - 1, 7) : 0);
  }
  if (typing) {
    // The entry moves with the signal.
    NumKeyboardButton->SetValue(1);
    // The handler is called directly to open the entry on the row just selected; it reads both the
    // lit key and the new CurrentSignal.
    NumKeyboardButtonChange();
  }
}

void TSpeakersForm::RefreshRoutes(int Position) {
  const int leg = LegAt(Position);
  if (leg < 0) return;
  for (int k = 0; k < 4; ++k) {
    const int32_t r = SpeakersRouteOf(CurrentSpeakers, leg, k);
    // Zero and negative routes are not looked up. They show as "none", as does a route for which
    // no socket name is found.
    std::string name = r > 0 ? RouteSocketName(TheConsole, r) : "";
    RouteReadouts[size_t(Position)][size_t(k)]->SetCaption(name.empty() ? "none" : name);
  }
}

// Pass MoveRotary as true just for the current signal, because the one trim rotary belongs to the
// selected row.
void TSpeakersForm::RefreshTrim(int Position, bool MoveRotary) {
  const int leg = LegAt(Position);
  if (leg < 0) return;
  const float trim = CurrentSpeakers->SpeakerData[size_t(leg)].TrimLevel;
  TrimReadouts[size_t(Position)]->SetCaption(SpeakersFormat1(trim));
  if (MoveRotary) {
    SuppressDelayRotary = true;
    SpeakerTrimLevel->SetCurveValue(trim);
    SuppressDelayRotary = false;
  }
}

void TSpeakersForm::RefreshSpeakerDelay(int Position) {
  const int leg = LegAt(Position);
  if (leg < 0) return;
  const float delay = SpeakersDelayOf(CurrentSpeakers, leg);
  SuppressDelayRotary = true;
  // All rows share one delay rotary, so it moves just when the refreshed row is the selected one.
  if (Position == CurrentSignal) SpeakerDelay->SetCurveValue(delay);
  SuppressDelayRotary = false;
  std::string text;
  FormatDelay(DelayUnitLabels[size_t(Position)], kSpeakersChannelType, text, delay);
  tKXLabel32* r = DelayReadouts[size_t(Position)];
  // Text being typed is not overwritten, though the unit label beside it has been handed to
  // FormatDelay already.
  if (!r->Editor) r->SetCaption(text);
}

void TSpeakersForm::RefreshSpeakerDelays() {
  for (int p = 0; p < 6; ++p) RefreshSpeakerDelay(p);
}

void TSpeakersForm::RefreshSwitches() {
  InsertOnButton->SetValue(CurrentSpeakers && (CurrentSpeakers->OnFlags & tSpeakers::kInsertOn) ? 1 : 0);
  DelayOnButton->SetValue(CurrentSpeakers && (CurrentSpeakers->OnFlags & tSpeakers::kDelayOn) ? 1 : 0);
}

void TSpeakersForm::RefreshName() {
  // Name fields with an open editor are left alone, so a refresh set off by something else does
  // not wipe out the typing.
  if (!NameLabel->Editor) NameLabel->SetCaption(CurrentSpeakers ? CurrentSpeakers->Name : "");
  for (size_t n = 0; n < 2; ++n)
    if (!CalNameLabels[n]->Editor) CalNameLabels[n]->SetCaption(CurrentSpeakers ? CurrentSpeakers->CalibratedLabel[n] : "");
}

// MoveRotaries is true when another set is shown. The handlers for a preset's name and key pass
// false, since they leave the levels alone.
void TSpeakersForm::RefreshCalibration(bool MoveRotaries) {
  for (size_t n = 0; n < 2; ++n) {
    const float level = CurrentSpeakers ? CurrentSpeakers->CalibratedLevel[n] : kLowestCalibration;
    if (MoveRotaries) {
      SuppressDelayRotary = true;
      CalLevels[n]->SetCurveValue(level);
      SuppressDelayRotary = false;
    }
    CalReadouts[n]->SetCaption(CurrentSpeakers ? SpeakersFormat1(level) : "");
    // The masked bits hold the number of the active preset, 0 for none, so at most one of the two
    // keys is lit.
    CalButtons[n]->SetValue(CurrentSpeakers && (CurrentSpeakers->OnFlags & tSpeakers::kCalibrationMask) == n + 1);
    CalButtons[n]->SetCaption(CurrentSpeakers ? CurrentSpeakers->CalibratedLabel[n] : "");
    CalButtons[n]->SetEnabled(CurrentSpeakers != nullptr);
  }
}

void TSpeakersForm::RefreshAssignFrame() {
  AssignFrame->ClearList();
  // The list IDs are the button numbers, so "b" is 2. An unassigned set passes 0 to SetList, which
  // matches none of them.
  for (int b = 1; b <= 3; ++b) AssignFrame->AddToList(std::string(1, char('a' + b - 1)), b);
  AssignFrame->SetList(CurrentSpeakers ? CurrentSpeakers->AssignedButton : 0,
                       [this](ui::TObject*) { AssignFrameChange(); });
  AssignFrame->SetVisible(CurrentSpeakers && Action == kSpeakersAssignAction);
}

// ---- Events ----

void TSpeakersForm::NewButtonChange(int Width) {
  // The command may add nothing, so success is judged by the count. With three sets before, a new
  // one is taken to be the last, index 3, and stands in row 4.
  const int before = SpeakersList().Count();
  Run(spkcmd::kNew, before, Width);
  if (SpeakersList().Count() <= before) return;
  const int index = SpeakersList().Count() - 1;
  // The new set takes the speaker button the panel was opened for, but just when that button has
  // no set yet, so an existing assignment is not displaced.
  if (SpeakerButton >= 1 && SpeakerButton <= 3 && !SpeakersList().FindAssignedSpeakers(SpeakerButton))
    Run(spkcmd::kAssign, index, SpeakerButton);
  // The grid must be filled before the new row can be made active.
  FillGrid();
  SetActiveRow(index + 1);
  RepaintGrid();
}

void TSpeakersForm::DeleteButtonChange() {
  SetAction(kSpeakersDeleteAction);
  // The key follows the Action that SetAction left behind, not its own latch, so it goes dark if
  // the delete action is not on.
  if (Action != kSpeakersDeleteAction) DeleteButton->SetValue(0);
}

void TSpeakersForm::AssignButtonChange() {
  if (!CurrentSpeakers) {
    AssignButton->SetValue(0);
    return;
  }
  const bool showing = Action == kSpeakersAssignAction;
  // A second touch puts the action back to 0. The key and the frame are then both set from Action.
  SetAction(showing ? 0 : kSpeakersAssignAction);
  AssignButton->SetValue(Action == kSpeakersAssignAction);
  RefreshAssignFrame();
}

void TSpeakersForm::AssignFrameChange() {
  if (!CurrentSpeakers) return;
  // The set's own letter again gives the button back.
  const int chosen = AssignFrame->SelectedID();
  // For a set on button 2, touching "b" sends 0 and touching "c" sends 3.
  Run(spkcmd::kAssign, SetIndex(), chosen == CurrentSpeakers->AssignedButton ? 0 : chosen);
  RefreshAssignFrame();
}

void TSpeakersForm::NameEntered() {
  if (CurrentSpeakers) RunText(spkcmd::kRename, SetIndex(), NameLabel->Caption());
  // Runs whatever came of the command, so the field ends up showing the name the model holds and
  // not the text that was typed.
  RefreshName();
}

void TSpeakersForm::SignalButtonChange(int Position) {
  if (!CurrentSpeakers || Position == CurrentSignal) {
    // A latching key flips when touched, so touching the selected signal would put it out; it is
    // lit again here. Without a set the key goes dark.
    SignalButtons[size_t(Position)]->SetValue(Position == CurrentSignal ? 1 : 0);
    return;
  }
  ChangeSignal(Position);
}

void TSpeakersForm::TrimChange() {
  // Set while ChangeSignal or RefreshTrim positions the rotary. Without this test, showing a
  // signal would run a trim command.
  if (SuppressDelayRotary) return;
  const int leg = LegAt(CurrentSignal);
  if (leg < 0) return;
  // The index carries the set in its high half and the leg in its low half: set 1 and leg 2 give
  // 0x00010002.
  Run(spkcmd::kTrim, spkcmd::SpeakerIndex(SetIndex(), leg), SpeakersBits(SpeakerTrimLevel->CurveValue()));
}

void TSpeakersForm::DelayChange() {
  if (SuppressDelayRotary) return;
  const int leg = LegAt(CurrentSignal);
  if (leg < 0) return;
  // The value is the delay in seconds, whichever unit the readouts show.
  Run(spkcmd::kDelay, spkcmd::SpeakerIndex(SetIndex(), leg), SpeakersBits(SpeakerDelay->CurveValue()));
}

void TSpeakersForm::CalLevelChange(int Preset) {
  if (SuppressDelayRotary || !CurrentSpeakers) return;
  // The low half of the index holds the preset number, 1 or 2, in place of a leg.
  Run(spkcmd::kCalibrationLevel, spkcmd::SpeakerIndex(SetIndex(), Preset),
      SpeakersBits(CalLevels[size_t(Preset - 1)]->CurveValue()));
}

void TSpeakersForm::CalNameEntered(int Preset) {
  if (CurrentSpeakers)
    RunText(spkcmd::kCalibrationName, spkcmd::SpeakerIndex(SetIndex(), Preset), CalNameLabels[size_t(Preset - 1)]->Caption());
  RefreshName();
  // The preset's name is also the caption of its key, so both the field and the key are refreshed.
  RefreshCalibration(false);
}

void TSpeakersForm::CalButtonChange(int Preset) {
  if (!CurrentSpeakers) {
    CalButtons[size_t(Preset - 1)]->SetValue(0);
    return;
  }
  // A key that has just gone dark sends 0, which switches calibration off. The refresh afterwards
  // puts out the other preset's key when this one took over.
  Run(spkcmd::kCalibrationOn, SetIndex(), SpeakersLit(CalButtons[size_t(Preset - 1)]) ? Preset : 0);
  RefreshCalibration(false);
}

void TSpeakersForm::InsertOnButtonChange() {
  // An insert needs the first speaker's send and return.
  const bool valid = CurrentSpeakers && !CurrentSpeakers->SpeakerData.empty() &&
                     CurrentSpeakers->SpeakerData[0].SendRoute > 0 && CurrentSpeakers->SpeakerData[0].ReturnRoute > 0;
  if (!valid) {
    InsertOnButton->SetValue(0);
    return;
  }
  Run(spkcmd::kInsertOn, SetIndex(), SpeakersLit(InsertOnButton) ? 1 : 0);
}

void TSpeakersForm::DelayOnButtonChange() {
  if (!CurrentSpeakers) {
    DelayOnButton->SetValue(0);
    return;
  }
  Run(spkcmd::kDelaySwitch, SetIndex(), SpeakersLit(DelayOnButton) ? 1 : 0);
}

// ---- Typed delay ----

void TSpeakersForm::SetDelayReadoutLarge(bool Large) {
  // Works on the current signal's readout, so it must be called before CurrentSignal changes.
  if (CurrentSignal < 0) return;
  tKXLabel32* r = DelayReadouts[size_t(CurrentSignal)];
  tKXLabel32* u = DelayUnitLabels[size_t(CurrentSignal)];
  const int top = kSpeakersRowsTop + CurrentSignal * kSpeakersRowPitch + 5;
  if (Large) {
    r->SetBounds(kSpeakersDelayLeft, top - 1, kSpeakersLargeDelayWidth, 17);
    r->Font.Size = 9;
    r->Font.Style = gfx::fsBold;
  } else {
    if (r->Editor) {
      // Clearing Modified before the exit ends the edit without taking its text. CommitTypedDelay
      // leaves the mark as it is.
      r->Editor->Modified = false;
      r->EditorExit(r->Editor);
    }
    r->SetBounds(kSpeakersDelayLeft, top, kSpeakersSmallDelayWidth, 15);
    r->Font.Size = 8;
    r->Font.Style = 0;
  }
  // The unit label keeps 3 pixels from the readout: its left edge is 562 + 30 + 3 = 595 at rest
  // and 604 when enlarged.
  u->SetLeft(r->Left() + r->Width() + 3);
  r->Invalidate();
  // Comes after the editor has been left, because RefreshSpeakerDelay does not write the caption
  // of a readout that is being edited.
  if (!Large) RefreshSpeakerDelay(CurrentSignal);
}

void TSpeakersForm::NumKeyboardButtonChange() {
  if (!SpeakersLit(NumKeyboardButton)) {
    SetDelayReadoutLarge(false);
    return;
  }
  if (!CurrentSpeakers || CurrentSignal < 0) {
    NumKeyboardButton->SetValue(0);
    return;
  }
  // A name still being typed is ended first, with its Modified mark untouched, before the keypad
  // turns to the delay.
  for (tKXLabel32* l : {NameLabel, CalNameLabels[0], CalNameLabels[1]})
    if (l->Editor) l->EditorExit(l->Editor);
  SetDelayReadoutLarge(true);
  tKXLabel32* r = DelayReadouts[size_t(CurrentSignal)];
  // The keypad mode is changed just while this edit opens and is then put back, so later edits
  // find the mode they had.
  const uint8_t mode = KeyPadMode;
  KeyPadMode = 3;
  r->Edit();
  SetKeyPadCallingButton(NumKeyboardButton);
  KeyPadMode = mode;
  // Edit may leave no editor behind, so the rest of the set-up depends on there being one.
  if (r->Editor) {
    // Escape ends the entry as Enter does, the delay left as it was.
    auto own = r->Editor->OnKeyPress;
    r->Editor->OnKeyPress = [this, own](ui::TObject* s, char& k) {
      // Read before the editor's own handler runs: the key is passed by reference, and that
      // handler may change it.
      const bool escape = k == 27;
      if (own) own(s, k);
      if (escape) {
        NumKeyboardButton->SetValue(0);
        SetDelayReadoutLarge(false);
      }
    };
    // Without the channel group, the keypad starts on unit 0 with 4 beats per bar.
    const tGroup* g = tConsole::FindGroup(kSpeakersChannelType);
    ShowKeyPadDelayUnits(r->Editor, g ? g->DelayUnits : 0, g ? g->RepeatsPerBar : 4,
                         [this](ui::TObject* s) { DelayUnitsButtonChange(static_cast<tKXButton32*>(s)); });
    // The beats per bar that the bpm unit counts in, beside the units.
    for (TKeyPadForm* k : KeyPads)
      if (k->Editor == r->Editor) {
        for (tKXButton32* b : {k->DecBPBButton, k->IncBPBButton}) b->SetVisible(true);
        for (tKXLabel32* l : {k->BPBReadout, k->BPBLabel}) l->SetVisible(true);
      }
  }
}

// Leaves the editor in the ordinary way, so that text which was changed can reach DelayEntered
// through the readout's change handler.
void TSpeakersForm::CommitTypedDelay() {
  tKXLabel32* r = CurrentSignal >= 0 ? DelayReadouts[size_t(CurrentSignal)] : nullptr;
  if (r && r->Editor) r->EditorExit(r->Editor);
}

void TSpeakersForm::DelayEntered() {
  const int leg = LegAt(CurrentSignal);
  if (leg < 0) return;
  // The row is remembered before the command runs, so the refresh at the end reaches the readout
  // that was typed into.
  const int position = CurrentSignal;
  // The typed text, read in the units shown beside it.
  const std::optional<float> seconds =
      ParseUnitValue(DelayReadouts[size_t(position)]->Caption(), DelayUnitLabels[size_t(position)]->Caption(), 0.0f, kMaxDelay);
  // Text that cannot be read, or a delay equal to the present one, runs no command. The refresh
  // below then puts the model's value back into the readout.
  if (seconds && *seconds != SpeakersDelayOf(CurrentSpeakers, leg))
    Run(spkcmd::kDelay, spkcmd::SpeakerIndex(SetIndex(), leg), SpeakersBits(*seconds));
  if (SpeakersLit(NumKeyboardButton)) {
    NumKeyboardButton->SetValue(0);
    SetDelayReadoutLarge(false);
  }
  RefreshSpeakerDelay(position);
}

void TSpeakersForm::DelayUnitsButtonChange(tKXButton32* Button) {
  if (!Button || !CommandList) return;
  const int tag = DelayUnitKeyNumber(Button);
  const tGroup* g = tConsole::FindGroup(kSpeakersChannelType);
  const int beats = g ? g->RepeatsPerBar : 4;
  // A unit key's number goes out as the option's value. The other two keys step the beats by one
  // within 2 to 32: from 4, key 11 sends 5, and at 32 it sends nothing.
  if (tag <= kSpeakersTypedDelayUnitKeys)
    CommandList->Execute(kOptionsCommandGroup, optOutputDelayUnits, 0, tag, true);
  else if (tag == kSpeakersFewerBeatsKey && beats > kSpeakersFewestBeats)
    CommandList->Execute(kOptionsCommandGroup, optRepeatsPerBar, 0, beats - 1, true);
  else if (tag == kSpeakersMoreBeatsKey && beats < kSpeakersMostBeats)
    CommandList->Execute(kOptionsCommandGroup, optRepeatsPerBar, 0, beats + 1, true);
  // Digits being typed stay as they are while the unit label beside them is refreshed;
  // DelayEntered later reads them in the unit that label shows.
  RefreshSpeakerDelays();
  tKXLabel32* r = CurrentSignal >= 0 ? DelayReadouts[size_t(CurrentSignal)] : nullptr;
  if (r && r->Editor) {
    // Sets the keypad's unit keys again from the group's fields, which are read anew after the
    // command.
    ShowKeyPadDelayUnits(r->Editor, g ? g->DelayUnits : 0, g ? g->RepeatsPerBar : 4,
                         [this](ui::TObject* s) { DelayUnitsButtonChange(static_cast<tKXButton32*>(s)); });
  }
}

// ---- Routing ----

void TSpeakersForm::CloseRouting() {
  // The routing keys go dark even when the routing panel has already closed itself.
  for (tKXButton32* b : RoutingButtons)
    if (b->Value()) b->SetValue(0);
  if (!RoutingOpen()) {
    RoutingKind = -1;
    return;
  }
  RoutingKind = -1;
  TRoutingForm* f = RoutingForm;
  // The panel is forgotten and its handlers are cleared before Close, so nothing that happens
  // during closing can call back into this form.
  RoutingForm = nullptr;
  f->fOnRouteChange = nullptr;
  f->fOnRouteValidQuery = nullptr;
  f->CallingButton = nullptr;
  f->Close();
}

void TSpeakersForm::RoutingButtonChange(int Kind) {
  tKXButton32* b = RoutingButtons[size_t(Kind)];
  if (!SpeakersLit(b)) {
    // Touching the lit key of the open kind closes the routing panel.
    if (Kind == RoutingKind) CloseRouting();
    return;
  }
  const int leg = LegAt(CurrentSignal);
  tChannel* cr = ControlRoomModule ? modules::ChannelOf(ControlRoomModule) : nullptr;
  // An insert return is picked from the control room's input side, the other three kinds from its
  // output side.
  tController* control = ControlRoomModule ? ControlRoomModule->FindController(
                                                 0, Kind == rkInsertReturn ? kSpeakersInputSideRoute : kSpeakersOutputSideRoute)
                                           : nullptr;
  // Without a selected signal or the control room's controller there is nothing to route, so the
  // key does not stay lit.
  if (leg < 0 || !cr || !control) {
    b->SetValue(0);
    return;
  }
  for (tKXButton32* other : RoutingButtons)
    if (other != b && other->Value()) other->SetValue(0);
  CloseSourcesRouting();
  // An open routing panel is reused when another kind is chosen; it is only set up again below.
  if (!RoutingOpen()) {
    // The owner is this form's owner, so the routing panel stands beside this form and not inside
    // it.
    RoutingForm = new TRoutingForm(Owner());
    if (auto* parent = dynamic_cast<ui::TWinControl*>(Owner())) RoutingForm->SetParent(parent);
  }
  RoutingKind = Kind;
  RoutingController = control;
  RoutingCommand = kSpeakersRouteKinds[Kind].Command;
  // The old handlers are taken off first, so that setting the new controller cannot be mistaken
  // for a route chosen by the user. The new ones go on once the panel is set up.
  RoutingForm->fOnRouteChange = nullptr;
  RoutingForm->fOnRouteValidQuery = nullptr;
  RoutingForm->SetRouteController(control, false);
  RoutingForm->SetStemOrderButtons(CurrentSpeakers->StereoMode);
  RoutingForm->SetTitle(kSpeakersRouteKinds[Kind].Title);
  for (int i = 0; i < 8; ++i) RoutingForm->RippleButtons[size_t(i)]->SetCaption(kSpeakersRippleCaptions[i]);
  RoutingForm->CallingButton = b;
  RoutingForm->fOnRouteChange = [this] { SpeakerRouteChange(); };
  // The check asks whether an output is already in use, so it does not apply to an insert return,
  // which is an input.
  if (Kind != rkInsertReturn)
    RoutingForm->fOnRouteValidQuery = [this](int32_t Route, int Count, bool& IsValid) {
      SpeakerRouteValidQuery(Route, Count, IsValid);
    };
  // Below the key, or at the screen's bottom; right of it, or at the edge.
  const int left = Left() + b->Left() + b->Width();
  const int top = Top() + b->Top() + b->Height();
  RoutingForm->SetLeft(std::min(left, 1024 - RoutingForm->Width()));
  RoutingForm->SetTop(top + RoutingForm->Height() > 768 ? 768 - RoutingForm->Height() : top);
  RoutingForm->Show();
  RoutingForm->BringToFront();
  // Selecting the same signal again loads its route and the allowed ripple keys into the panel
  // just shown.
  ChangeSignal(CurrentSignal);
}

void TSpeakersForm::SpeakerRouteValidQuery(int32_t Route, int Count, bool& IsValid) {
  if (!CurrentSpeakers || Route <= 0) return;
  int32_t r = Route;
  // Checks each socket a ripple would take: a Count of 6 tests the chosen one and the next five,
  // and 0 or less still tests one. The walk ends early when there is no next socket. IsValid is
  // written just on a clash, so an earlier refusal stands.
  for (int i = 0; i < std::max(Count, 1) && r > 0; ++i) {
    if (CurrentSpeakers->UsingOutput(r)) {
      IsValid = false;
      if (ModelConsoleHooks.ShowInformation)
        ModelConsoleHooks.ShowInformation(
            "Output already in use\r\nAnother signal from this set of speakers is using this output", 0, nullptr);
      return;
    }
    r = TheConsole ? TheConsole->FindNextSocketRoute(r) : 0;
  }
}

void TSpeakersForm::SpeakerRouteChange() {
  if (!RoutingOpen() || !RoutingController || !CurrentSpeakers || CurrentSignal < 0) return;
  const int32_t route = modsupport::RouteOf(RoutingController->OutputValue);
  const int w = CurrentSpeakers->StereoMode;
  const int set = SetIndex();
  const int position = CurrentSignal;
  // The ripple applies just from the first signal; from any other row a single route is set.
  const int k = position == 0 ? std::clamp(RoutingForm->RippleCount, 0, 7) : 0;
  if (position > 0 || k == 0) {
    Run(RoutingCommand, spkcmd::SpeakerIndex(set, LegAt(position)), route);
    return;
  }
  // Adding 0.5 before the cut to int rounds to the nearest order number. Without a stem order
  // controller, order 0 is used.
  const int order = RoutingForm->StemOrderController ? int(RoutingForm->StemOrderController->OutputValue + 0.5f) : 0;
  const bool gangs = modsupport::TypeOfID(modsupport::RouteChannelID(std::abs(route))) == kSpeakersGraphicEQType;
  // The graphic EQs so routed gang together on their own: the surface's
  // gang being built stays out of it and comes back afterwards.
  const uint8_t building = GangBeingBuilt;
  if (gangs) GangBeingBuilt = 0;
  int32_t r = std::abs(route);
  // k counts the further speakers, so the loop covers k + 1 signals: with k = 5 in a 5.1 set all
  // six are routed. It ends sooner when the set or the sockets run out.
  for (int i = 0; i <= k && i < w && r > 0; ++i) {
    // Sockets are taken in sequence while the legs follow the chosen stem order, so the i-th
    // socket need not go to leg i.
    const int leg = StemOrderLeg(order, w, i);
    if (leg < 0 || leg >= w) break;
    // The walk needs a positive socket route, so r has no sign; the sign of the chosen route is
    // put back for each command.
    Run(RoutingCommand, spkcmd::SpeakerIndex(set, leg), route < 0 ? -r : r);
    if (gangs) {
      // Looked up for each socket, because the ripple may move on to another channel. A positive
      // route turns that channel's gang key on, any other turns it off.
      tChannel* geq = modules::FindChannel(modsupport::RouteChannelID(r));
      tModule* m = geq ? geq->FindModule(kSpeakersGraphicEQModule, 0) : nullptr;
      tController* gang = m ? m->FindController(0, kSpeakersGangParameter) : nullptr;
      const float wanted = route > 0 ? 1.0f : 0.0f;
      // The gang key is set just when its on or off state would change.
      if (gang && (gang->OutputValue != 0) != (wanted != 0)) gang->SetFromSurfaceNow(false, wanted);
    }
    r = TheConsole ? TheConsole->FindNextSocketRoute(r) : 0;
  }
  // The loop leaves by its condition or by break, so this line is reached each time. A return
  // added inside the loop would leave the surface's gang at 0.
  if (gangs) GangBeingBuilt = building;
}
