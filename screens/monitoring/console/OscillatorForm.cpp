/*
 * Builds the Oscillator panel and keeps its controls in step with the session header. The handlers
 * for frequency, level and ident kinds do not write ConsoleRec themselves: they send commands of
 * group 1550, and GetValues reads back what ConsoleRec then holds. GettingValues is up during that
 * reading, so a control being set to a stored value does not send a command again. The buss idents
 * go another way: their handlers set the ident switch controller of a buss directly, and the group
 * list holds a copy of those switches that has to be refilled when they change.
 */
#include "screens/monitoring/console/OscillatorForm.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/model/response/ResponseCurves.h"
#include "screens/monitoring/console/Oscillator.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/Readouts.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"

// The destructor sets this back to null when it points at the form being destroyed, so code that
// reaches the panel from outside must test it first.
TOscillatorForm* OscillatorForm = nullptr;

namespace {

constexpr gfx::TColor kCaptionColour = gfx::clBlack;
// A leg picture while its pair of kinds runs, and while it rests
// (0x00BBGGRR).
constexpr gfx::TColor kLegLitColour = 0x40E040, kLegRestColour = 0xA0A0A0;
// A latching key while it is on.
constexpr gfx::TColor kKeyLitColour = 0x40C0F0;

// The ends of the knob's travel use the same constants as the command's range, so a change of
// limits in Oscillator.h moves the knob along with it.
constexpr tResponsePoint kFrequencyPoints[] = {{0, kOscMinFrequency}, {255, kOscMaxFrequency}};
constexpr tResponseSeed kFrequencySeed{cv_Log2, "Hz", 2, kFrequencyPoints};
constexpr tResponsePoint kLevelPoints[] = {{0, kOscMinLevel}, {255, kOscMaxLevel}};
constexpr tResponseSeed kLevelSeed{cv_Lin, "dB", 2, kLevelPoints};

// Caption i labels the key whose handler sends entry i of kPresetFrequencies, so both tables must
// keep the same order; the level captions are tied to kPresetLevels in the same way. The
// constructor also picks entry 2 here and entry 3 of the levels as the knobs' default keys.
const char* const kFrequencyCaptions[4] = {"100 Hz", "440 Hz", "1 kHz", "10 kHz"};
const char* const kLevelCaptions[4] = {"-3 dB", "-6 dB", "-12 dB", "-18 dB"};
// Indexed by the ident kind. The asterisk points to the "* 1kHz only" note on the panel and marks
// the two kinds whose keys GetValues disables at other frequencies.
const char* const kIdentCaptions[4] = {"Stereo ID *", "GLITS", "BLITS", "EBU *"};
const char* const kStereoLegs[2] = {"L", "R"};
const char* const kSurroundLegs[6] = {"L", "R", "C", "LFE", "SL", "SR"};

// Layout: frequency and level side by side on the left, the ident kinds on
// the right, the buss idents along the bottom left.
constexpr int kFrequencyLeft = 8, kLevelLeft = 172, kIdentLeft = 340;
constexpr int kKnobTop = 46, kKnobSize = 44;
// The pitches leave a gap of 6 between neighbouring preset keys, both across (80 - 74) and down
// (32 - 26).
constexpr int kPresetTop = 100, kPresetWidth = 74, kPresetHeight = 26, kPresetPitchX = 80, kPresetPitchY = 32;
constexpr int kBussTop = 170;
// The group list beside the buss ident keys: three rows and its scroller.
constexpr int kListLeft = 132, kListWidth = 198, kListRows = 3;
constexpr int kIdentWidth = 88, kIdentHeight = 26;

// One decimal is kept, so -18 gives "-18.0". The minimum width of 2 never pads, as the shortest
// result, such as "0.0", already has three characters.
std::string Fmt1(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-2.1f", double(v));
  return buf;
}

tKXLabel32* Text(TOscillatorForm* Form, const std::string& Name, const std::string& Caption, int Left, int Top,
                 int Width, int Height = 18) {
  auto* l = NewControl<tKXLabel32>(Form, Name, Left, Top, Width, Height);
  l->SetCaption(Caption);
  l->SetColor(gfx::clNone);
  l->SetBorderSize(0);
  l->Font.Color = kCaptionColour;
  return l;
}

tKXButton32* Key(TOscillatorForm* Form, const std::string& Name, const std::string& Caption, int Left, int Top,
                 int Width, int Height, bool Latching) {
  tKXButton32* b = NewKey(Form, Name, Caption, Left, Top, Width, Height, Latching);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

// A key drawn on the panel's colour, filled with the lit colour while on.
void LitWhenOn(tKXButton32* Key, gfx::TColor PanelColour) {
  Key->SetColor(PanelColour);
  Key->SetActiveColour(kKeyLitColour);
}

tRotary32* Knob(TOscillatorForm* Form, const std::string& Name, int Left, int Top, int Size,
                const tResponseSeed& Seed) {
  auto* k = NewControl<tRotary32>(Form, Name, Left, Top, Size, Size);
  k->SetResponseCurve(Seed);
  return k;
}

tKXLabel32* LegPicture(TOscillatorForm* Form, const std::string& Name, const std::string& Caption, int Left, int Top,
                       int Width) {
  auto* l = NewControl<tKXLabel32>(Form, Name, Left, Top, Width, 18);
  l->SetCaption(Caption);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetTextLeft(0);
  l->SetBorderSize(1);
  l->SetColor(kLegRestColour);
  l->Font.Color = kCaptionColour;
  l->Font.SetHeight(-10);
  return l;
}

// The touch area is worked out from the bounds at the moment of the call, so a control must have
// its final place and size first; moving it later needs another call.
void Enlarge(tIndicator32* c) {
  const int m = TOscillatorForm::kTouchMargin;
  c->TouchRect = gfx::TRect(c->Left() - m, c->Top() - m, c->Left() + c->Width() + m, c->Top() + c->Height() + m);
}

// Without a command list the request is dropped, and the handlers that call GetValues afterwards
// then show the unchanged settings.
void Execute(uint16_t Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kOscillatorCommand, Sub, Index, Value, true);
}

// The kind's number is its bit position: BLITS, kind 2, tests 0x04, and EBU, kind 3, tests 0x08.
bool KindOn(int Kind) { return (ConsoleRec.OscStereoID & (1u << Kind)) != 0; }

// Null when the buss has no trim module or the module lacks the switch, so callers test the result
// before using it.
tController* IdentSwitchOf(const tChannel& Buss) {
  const tModule* trim = Buss.FindFirstModule(mtBussTrim);
  return trim ? trim->FindController(0, ci::input::SurroundIdent) : nullptr;
}

}  // namespace

// ---- Creation ----

TOscillatorForm::TOscillatorForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "OscillatorForm", (1024 - kWidth) / 2, (768 - kHeight) / 2, kWidth, kHeight) {
  SetTitle("Oscillator");

  // Frequency.
  Text(this, "FrequencyCaption", "frequency", kFrequencyLeft, 28, 150);
  FrequencyKnob = Knob(this, "FrequencyKnob", kFrequencyLeft + 6, kKnobTop, kKnobSize, kFrequencySeed);
  FrequencyReadout = Text(this, "FrequencyReadout", "", kFrequencyLeft + 56, kKnobTop + 4, 54);
  FrequencyReadout->SetAlignment(ui::TAlignment::taRightJustify);
  FrequencyUnits = Text(this, "FrequencyUnits", "Hz", kFrequencyLeft + 114, kKnobTop + 4, 40);
  // Two by two: i % 2 gives the column and i / 2 the row. Key 3 lands at left 8 + 80 = 88 and top
  // 100 + 32 = 132.
  for (int i = 0; i < 4; ++i) {
    tKXButton32* b = Key(this, "FrequencyButton" + std::to_string(i + 1), kFrequencyCaptions[i],
                         kFrequencyLeft + (i % 2) * kPresetPitchX, kPresetTop + (i / 2) * kPresetPitchY, kPresetWidth,
                         kPresetHeight, true);
    b->HelpContext = i;
    b->OnChange = [this, i](ui::TObject*) { FrequencyButtonChange(i); };
    FrequencyButtons[size_t(i)] = b;
  }

  // Level.
  Text(this, "LevelCaption", "level", kLevelLeft, 28, 150);
  LevelKnob = Knob(this, "LevelKnob", kLevelLeft + 6, kKnobTop, kKnobSize, kLevelSeed);
  LevelReadout = Text(this, "LevelReadout", "", kLevelLeft + 56, kKnobTop + 4, 54);
  LevelReadout->SetAlignment(ui::TAlignment::taRightJustify);
  Text(this, "LevelUnits", "dB", kLevelLeft + 114, kKnobTop + 4, 40);
  for (int i = 0; i < 4; ++i) {
    tKXButton32* b = Key(this, "LevelButton" + std::to_string(i + 1), kLevelCaptions[i],
                         kLevelLeft + (i % 2) * kPresetPitchX, kPresetTop + (i / 2) * kPresetPitchY, kPresetWidth,
                         kPresetHeight, true);
    b->HelpContext = i;
    b->OnChange = [this, i](ui::TObject*) { LevelButtonChange(i); };
    LevelButtons[size_t(i)] = b;
  }

  // Identification: the stereo pair, then the surround pair.
  Text(this, "IdentifyCaption", "identify", kIdentLeft, 28, 146);
  Text(this, "StereoCaption", "stereo", kIdentLeft, 46, 60);
  // The stereo kinds stand one above the other, at tops 64 and 94. The surround kinds share the
  // row at 152, 72 apart and 66 wide, so BLITS starts at 340 and EBU at 412.
  for (int k = kIdentStereoID; k <= kIdentEBU; ++k) {
    const bool stereo = k <= kIdentGLITS;
    const int left = stereo ? kIdentLeft : kIdentLeft + (k - kIdentBLITS) * (kIdentWidth / 2 + 28);
    const int top = stereo ? 64 + k * 30 : 152;
    const int width = stereo ? kIdentWidth : kIdentWidth / 2 + 22;
    tKXButton32* b = Key(this, "IdentButton" + std::to_string(k + 1), kIdentCaptions[k], left, top, width,
                         kIdentHeight, true);
    b->HelpContext = k;
    LitWhenOn(b, Color());
    b->OnChange = [this, k](ui::TObject*) { IdentButtonChange(k); };
    IdentButtons[size_t(k)] = b;
  }
  // One pair of pictures serves both stereo kinds, so it sits beside the two keys at about half
  // their joint height.
  for (int l = 0; l < 2; ++l)
    StereoLegPictures[size_t(l)] =
        LegPicture(this, std::string("StereoLeg") + kStereoLegs[l], kStereoLegs[l], kIdentLeft + 100 + l * 24, 82, 20);
  Text(this, "OneKilohertzNote", "* 1kHz only", kIdentLeft + 70, 48, 76, 14)->Font.SetHeight(-10);
  Text(this, "SurroundCaption", "surround", kIdentLeft, 132, 80);
  for (int l = 0; l < 6; ++l)
    SurroundLegPictures[size_t(l)] = LegPicture(this, std::string("SurroundLeg") + kSurroundLegs[l], kSurroundLegs[l],
                                                kIdentLeft + l * 25, 184, 23);
  SurroundLevelKnob = Knob(this, "SurroundLevelKnob", kIdentLeft + 2, 208, 40, kLevelSeed);
  SurroundLevelLabel = Text(this, "SurroundLevelLabel", "level", kIdentLeft + 46, 208, 60);
  SurroundLevelReadout = Text(this, "SurroundLevelReadout", "", kIdentLeft + 46, 226, 60);
  SurroundDefaultButton = Key(this, "SurroundDefaultButton", "default", kIdentLeft + 96, 214, 54, 26, false);

  // Buss idents.
  Text(this, "BussIdentsCaption", "bus idents", kFrequencyLeft, kBussTop, 150);
  SelectGroupsButton = Key(this, "SelectGroupsButton", "select groups", kFrequencyLeft, kBussTop + 20, 112, 26, true);
  LitWhenOn(SelectGroupsButton, Color());
  // Latching, so it stays on until ClearAllButtonChange has gone through the busses and sets it
  // back to 0.
  ClearAllButton = Key(this, "ClearAllButton", "clear all", kFrequencyLeft, kBussTop + 52, 112, 26, true);
  GroupsList = new TButtonListFrame(this);
  GroupsList->Name = "GroupsList";
  GroupsList->MultiSelect = true;
  GroupsList->SetParent(this);
  GroupsList->SetBounds(kListLeft, kBussTop + 4, kListWidth, kListRows * TButtonListFrame::kButtonPitch + 4);
  // Hidden until "select groups" is switched on; while it is hidden, GetValues does not fill it.
  GroupsList->SetVisible(false);

  for (tKXButton32* b : FrequencyButtons) Enlarge(b);
  for (tKXButton32* b : LevelButtons) Enlarge(b);
  for (tKXButton32* b : IdentButtons) Enlarge(b);
  tIndicator32* const others[] = {FrequencyKnob,         LevelKnob,          SurroundLevelKnob,
                                  SurroundDefaultButton, SelectGroupsButton, ClearAllButton};
  for (tIndicator32* c : others) Enlarge(c);

  FrequencyKnob->OnChange = [this](ui::TObject*) { FrequencyKnobChange(); };
  LevelKnob->OnChange = [this](ui::TObject*) { LevelKnobChange(); };
  SurroundLevelKnob->OnChange = [this](ui::TObject*) { SurroundLevelKnobChange(); };
  // Touching a knob also names the key that goes with it as its default: 1 kHz for the frequency,
  // -18 dB for the level and the "default" key for the surround level.
  FrequencyKnob->OnTouch = [this](ui::TObject*) { KnobTouch(FrequencyKnob, FrequencyButtons[2]); };
  LevelKnob->OnTouch = [this](ui::TObject*) { KnobTouch(LevelKnob, LevelButtons[3]); };
  SurroundLevelKnob->OnTouch = [this](ui::TObject*) { KnobTouch(SurroundLevelKnob, SurroundDefaultButton); };
  SurroundDefaultButton->OnChange = [this](ui::TObject*) { SurroundDefaultButtonChange(); };
  SelectGroupsButton->OnChange = [this](ui::TObject*) { SelectGroupsButtonChange(); };
  ClearAllButton->OnChange = [this](ui::TObject*) { ClearAllButtonChange(); };
}

// The touch-turn control may still point at one of this form's knobs, so it is released here;
// otherwise it would keep a pointer to a destroyed control. A target that belongs to another form
// is left as it is.
TOscillatorForm::~TOscillatorForm() {
  if (OscillatorForm == this) OscillatorForm = nullptr;
  if (ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.SetTouchTurnControl) {
    tIndicator32* target = ChannelFormHooks.TouchTurnTarget(0);
    if (target == FrequencyKnob || target == LevelKnob || target == SurroundLevelKnob)
      ChannelFormHooks.SetTouchTurnControl(0, nullptr, nullptr);
  }
}

// ---- Showing ----

void TOscillatorForm::GetValues() {
  // Must be lowered again on every way out, as the handlers that test it would otherwise ignore
  // the operator. The global ConsoleRec is the source of every value shown, except the buss ident
  // switches.
  GettingValues = true;
  std::string text;
  FormatFrequency(FrequencyUnits, text, ConsoleRec.OscFrequency);
  FrequencyReadout->SetCaption(text);
  FrequencyKnob->SetCurveValue(ConsoleRec.OscFrequency);
  LevelReadout->SetCaption(Fmt1(ConsoleRec.OscLevel));
  LevelKnob->SetCurveValue(ConsoleRec.OscLevel);
  // The preset keys latch, but are put out at each refresh, even when the value equals a preset.
  // The next press therefore switches the key on again and is acted on.
  for (tKXButton32* b : FrequencyButtons) b->SetValue(0);
  for (tKXButton32* b : LevelButtons) b->SetValue(0);

  // An exact comparison works here because 1000 has an exact float value and the frequency command
  // carries whole hertz: 999 or 1001 disables both keys.
  const bool at1k = ConsoleRec.OscFrequency == kIdentOnlyFrequency;
  for (int k = kIdentStereoID; k <= kIdentEBU; ++k) {
    tKXButton32* b = IdentButtons[size_t(k)];
    const bool enabled = (k == kIdentStereoID || k == kIdentEBU) ? at1k : true;
    b->SetEnabled(enabled);
    // A disabled key shows off even if its bit is still set in OscStereoID.
    b->SetValue(enabled && KindOn(k) ? 1 : 0);
  }
  // Read from the keys, not from the stored bits, so the pictures also rest for a kind that is
  // disabled. This has to come after the loop that sets the keys.
  const bool stereoLit = IdentButtons[kIdentStereoID]->Value() || IdentButtons[kIdentGLITS]->Value();
  const bool surroundLit = IdentButtons[kIdentBLITS]->Value() || IdentButtons[kIdentEBU]->Value();
  for (tKXLabel32* p : StereoLegPictures) p->SetColor(stereoLit ? kLegLitColour : kLegRestColour);
  for (tKXLabel32* p : SurroundLegPictures) p->SetColor(surroundLit ? kLegLitColour : kLegRestColour);

  SurroundLevelKnob->SetCurveValue(ConsoleRec.OscSurroundIDLevel);
  SurroundLevelReadout->SetCaption(Fmt1(ConsoleRec.OscSurroundIDLevel) + " dB");
  SurroundLevelLabel->SetCaption(IdentButtons[kIdentEBU]->Value() ? "LFE level" : "level");
  if (GroupsList->Visible()) FillGroupsList();
  GettingValues = false;
}

// Lists the group busses wider than mono, with the selection taken from their ident switches. Each
// entry carries the channel ID, by which GroupsListChange finds the buss again. Without a group of
// this type the list is simply empty.
void TOscillatorForm::FillGroupsList() {
  GroupsList->ClearList();
  tGroup* g = tConsole::FindGroup(cgGroupOutputs);
  for (int32_t i = 0; g && i < g->Count(); ++i) {
    tChannel* c = g->Channel(i);
    if (!c || c->StereoMode() <= smMono) continue;
    // Taken before the entry is added, so it is the new entry's index. It differs from i once a
    // channel is skipped: with channel 0 mono and channel 1 stereo, channel 1 gets row 0.
    const size_t row = GroupsList->SelectList.size();
    GroupsList->AddToList(std::to_string(c->DataRec.nLogicalChannel) + "." + c->Title(), c->ID());
    const tController* ident = IdentSwitchOf(*c);
    GroupsList->MultiSelectSet.set(row, ident && ident->OutputValue != 0);
  }
  GroupsList->OptimiseHeight(kListRows, kListRows);
  GroupsList->SelectChangeEvent = [this](ui::TObject* s) { GroupsListChange(s); };
  GroupsList->RefreshList();
}

// ---- Events ----

void TOscillatorForm::FrequencyKnobChange() {
  if (!GettingValues) Execute(kOscFrequencySub, 0, int32_t(std::lround(FrequencyKnob->CurveValue())));
}

void TOscillatorForm::LevelKnobChange() {
  if (!GettingValues) Execute(kOscLevelSub, 0, int32_t(std::lround(LevelKnob->CurveValue())));
}

void TOscillatorForm::SurroundLevelKnobChange() {
  if (!GettingValues) Execute(kOscLevelSub, 1, int32_t(std::lround(SurroundLevelKnob->CurveValue())));
}

// Acts on the key going on and ignores it going off. The closing GetValues puts the key out again
// and shows the frequency the command came to.
void TOscillatorForm::FrequencyButtonChange(int Index) {
  if (GettingValues || FrequencyButtons[size_t(Index)]->Value() == 0) return;
  Execute(kOscFrequencySub, 0, kPresetFrequencies[size_t(Index)]);
  GetValues();
}

void TOscillatorForm::LevelButtonChange(int Index) {
  if (GettingValues || LevelButtons[size_t(Index)]->Value() == 0) return;
  Execute(kOscLevelSub, 0, kPresetLevels[size_t(Index)]);
  GetValues();
}

// Both directions count here, unlike the presets. The refresh afterwards matters because one kind
// can switch off another: turning GLITS on while Stereo ID runs must also put out the Stereo ID
// key.
void TOscillatorForm::IdentButtonChange(int Kind) {
  if (GettingValues) return;
  Execute(kOscStereoIdentSub, Kind, IdentButtons[size_t(Kind)]->Value() != 0 ? 1 : 0);
  GetValues();
}

void TOscillatorForm::SurroundDefaultButtonChange() {
  // The cast cuts off decimals where the knobs round, so the default level has to stay a whole
  // number of decibels.
  if (!GettingValues) Execute(kOscLevelSub, 1, int32_t(kOscDefaultSurroundLevel));
}

void TOscillatorForm::SelectGroupsButtonChange() {
  const bool show = SelectGroupsButton->Value() != 0;
  // Filled before it is shown, since the ident switches may have changed while the list was
  // hidden.
  if (show) FillGroupsList();
  GroupsList->SetVisible(show);
  if (show) BringChildToFront(GroupsList);
}

void TOscillatorForm::GroupsListChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b || !TheConsole) return;
  // The button's header counts from the first row in view, so the scroll position is added: header
  // 1 in a list scrolled by 2 means entry 3.
  const int index = GroupsList->ScrollPosition() + int(b->MessageHeader());
  if (index < 0 || index >= int(GroupsList->SelectList.size())) return;
  tChannel* c = TheConsole->FindChannelID(uint16_t(GroupsList->SelectList[size_t(index)].ID));
  // The row's bit is sent as it stands, which relies on the list having updated it before raising
  // this event. The buss may no longer exist, so both the channel and its switch are tested.
  if (tController* ident = c ? IdentSwitchOf(*c) : nullptr)
    ident->NonSurfaceInputToAll(CurrentAutomationTime(), GroupsList->MultiSelectSet.test(size_t(index)) ? 1.0f : 0.0f);
}

// Reaches further than the list: aux and matrix busses and mono channels are switched off too,
// where the list offers just the wider group busses.
void TOscillatorForm::ClearAllButtonChange() {
  if (ClearAllButton->Value() == 0) return;
  for (const uint8_t type : {cgGroupOutputs, cgAuxOutputs, cgMatrixOutputs}) {
    tGroup* g = tConsole::FindGroup(type);
    for (int32_t i = 0; g && i < g->Count(); ++i)
      if (tController* ident = g->Channel(i) ? IdentSwitchOf(*g->Channel(i)) : nullptr)
        ident->NonSurfaceInputToAll(CurrentAutomationTime(), 0);
  }
  // Putting the key out may call this handler again; the test at the top then returns at once.
  ClearAllButton->SetValue(0);
  // The rows hold their own copy of the switches, so a visible list must be refilled to show them
  // off.
  if (GroupsList->Visible()) FillGroupsList();
}

// Uses control 0, the same one the destructor checks and releases; a knob handed over under
// another number would not be released there.
void TOscillatorForm::KnobTouch(tRotary32* Knob, tKXButton32* Default) {
  if (ChannelFormHooks.SetTouchTurnControl) ChannelFormHooks.SetTouchTurnControl(0, Knob, Default);
}
