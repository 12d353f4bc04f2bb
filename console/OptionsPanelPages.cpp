// The options panel's Disable, Brightness, Meters, Console and Status
// pages: keys, choices and knobs that run their options with the panel as
// sender and show the stored values again afterwards.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/OptionCommands.h"
#include "console/OptionsPanel.h"
#include "console/SessionLoad.h"
#include "console/SurfaceOptions.h"
#include "core/lib/NetAdapters.h"
#include "ui/kit/ButtonList.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/response/ResponseCurves.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KnobCaps.h"
#include "ui/kit/Rotary32.h"

namespace {

// The same start as kRowTop on the table-driven pages (24 + 24 + 10 = 58), but written out
// separately, so a change to the tab strip has to be made in both places.
constexpr int kPageTop = 58, kPageKeyHeight = 28;

// Each knob's law: its whole range over the knob's travel, one straight
// line (the table keeps the points it was made from).
struct tKnobLaw {
  // Seed points into Points of the same object, so a law must not be copied or moved once it is
  // filled.
  tResponsePoint Points[2];
  tResponseSeed Seed;
};

// Gives the straight-line law for a range, making it on first use and sharing it between knobs
// with equal limits, such as the two screen brightness knobs with 1 to 255. The laws are held by
// pointer and never removed, so a returned reference stays valid when the list grows.
const tResponseSeed& KnobSeed(int32_t Min, int32_t Max) {
  static std::vector<std::unique_ptr<tKnobLaw>> laws;
  for (const auto& l : laws)
    if (l->Points[0].Value == float(Min) && l->Points[1].Value == float(Max)) return l->Seed;
  auto law = std::make_unique<tKnobLaw>();
  law->Points[0] = {0, float(Min)};
  law->Points[1] = {255, float(Max)};
  law->Seed = {cv_Lin, nullptr, 2, law->Points};
  laws.push_back(std::move(law));
  return laws.back()->Seed;
}

// The pick-off the panel shows for a family: the first input channel's,
// or the first output channel's of the groups, auxes, matrix outputs.
constexpr std::initializer_list<uint8_t> kShownOutputTypes = {6, 16, 5}, kShownInputTypes = {1};

// Takes the first channel of the first group that has one, trying group types 6, 16 and 5 in that
// order for the outputs. Channels set differently from that one do not show here, and a console
// without such a channel gives 0.
int32_t ShownBridgeCode(bool Outputs) {
  for (uint8_t type : Outputs ? kShownOutputTypes : kShownInputTypes)
    if (tGroup* g = tConsole::FindGroup(type); g && g->Count() > 0)
      if (tChannel* ch = g->Channel(0)) return ch->DataRec.BridgeMeterID;
  return 0;
}

// Bit 0 of the group's OverviewOptions: 0 is the "small" key and 1 the "large" one. Groups without
// channels are passed over, as for the pick-off.
int32_t ShownOverviewSize(bool Outputs) {
  for (uint8_t type : Outputs ? kShownOutputTypes : kShownInputTypes)
    if (tGroup* g = tConsole::FindGroup(type); g && g->Count() > 0) return g->OverviewOptions & 1u;
  return 0;
}

// A set bit means that the surface control is disabled, so a lit key on the Disable page stands
// for a control that does not work.
bool DisableBit(int Bit) { return (ConsoleRec.DisableOptions >> Bit) & 1u; }

// Bit numbers in DisableOptions. They must agree with the Bit column of the rows in
// CreateDisablePage, where the same numbers also form the key names.
constexpr uint8_t kPanelHardMuteBit = 3, kPanelMonoStereoBit = 5, kPanelAllMutesBit = 6, kPanelMasterMuteBit = 9;

}  // namespace

// Enters the label in fPageControls, so that it comes and goes with its page. Callers keep the
// returned pointer only when a refresher has to change the label later.
tKXLabel32* TOptionsForm::AddCaption(int Page, const char* Name, const std::string& Text, int Left, int Top,
                                     int Width, bool Bold) {
  tKXLabel32* l = NewPanelCaption(this, Name, Text, Left, Top, Width, gfx::clWhite, Bold);
  fPageControls.push_back({Page, l});
  return l;
}

// Makes a latching 0/1 key and enters it twice: by page for ShowPage and by name for Button. It
// sets no handler and adds no refresher, so a caller that uses it directly supplies both.
tKXButton32* TOptionsForm::AddKey(int Page, const std::string& Name, const std::string& Caption, int Left, int Top,
                                  int Width, int Height) {
  auto* b = new tKXButton32(this);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, Height);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetCaption(Caption);
  b->InvertOuterBorder = true;
  b->DownNotify = false;
  b->SetParent(this);
  fPageControls.push_back({Page, b});
  fNamedButtons.push_back({Name, b});
  return b;
}

// Joins a key to an option through two functions: Run receives the state asked for as 0 or 1, On
// reports the stored state. If Run leaves the stored state unchanged, the GetValues after it turns
// the key back.
tKXButton32* TOptionsForm::AddSwitch(int Page, const std::string& Name, const std::string& Caption, int Left, int Top,
                                     int Width, std::function<bool()> On, std::function<void(int32_t)> Run) {
  tKXButton32* b = AddKey(Page, Name, Caption, Left, Top, Width, kPageKeyHeight);
  b->OnChange = [this, b, Run](ui::TObject*) {
    Run(b->Value() != 0 ? 1 : 0);
    GetValues();
  };
  fRefreshers.push_back([b, On] {
    const int32_t v = On() ? 1 : 0;
    if (b->Value() != v) b->SetValue(v);
  });
  return b;
}

// A choice cannot be switched off: the lit key lights again; an unlit one
// runs the option with its value and the row follows the stored choice.
void TOptionsForm::AddRadio(int Page, const std::string& Name, const std::vector<const char*>& Captions,
                            const std::vector<int32_t>& Values, int Left, int Top, int KeyWidth,
                            std::function<int32_t()> Stored, std::function<void(int32_t)> Run) {
  for (size_t i = 0; i < Captions.size(); ++i) {
    // The key is named after its value and not its position: in the PPM row the caption "EBU" has
    // value 4 and becomes "PPMButton4". Captions and Values therefore need the same length and
    // order.
    tKXButton32* b = AddKey(Page, Name + std::to_string(Values[i]), Captions[i], Left + int(i) * (KeyWidth + 2), Top,
                            KeyWidth, kPageKeyHeight);
    const int32_t value = Values[i];
    b->OnChange = [this, b, value, Run](ui::TObject*) {
      // The latching key reads 0 here only when it was lit before the press, that is, when it was
      // already the choice.
      if (b->Value() == 0) {
        b->SetValue(1);
        return;
      }
      Run(value);
      GetValues();
    };
    fRefreshers.push_back([b, value, Stored] {
      const int32_t v = Stored() == value ? 1 : 0;
      if (b->Value() != v) b->SetValue(v);
    });
  }
}

// Adds a knob with caption, readout and optional units. Stored supplies the value the knob
// follows, Run stores a new one, and Shown replaces Stored for the readout where the two differ.
void TOptionsForm::AddKnob(int Page, uint16_t SubID, const char* Caption, const char* Units, int Left, int Top,
                           int32_t Min, int32_t Max, std::function<int32_t()> Stored, std::function<void(int32_t)> Run,
                           std::function<int32_t()> Shown) {
  constexpr int kKnobSize = 32;
  AddCaption(Page, "KnobCaption", Caption, Left, Top, 120, false);
  auto* knob = new tRotary32(this);
  knob->Name = "OptionKnob" + std::to_string(SubID);
  knob->SetBounds(Left, Top + 18, kKnobSize, kKnobSize);
  // The knob travels over places 0 to 255, the ends of the law from KnobSeed. For 100 to 5000
  // neighbouring places lie about 19 apart, so many whole values have no place of their own.
  knob->SetCurveMax(255);
  knob->SetResponseCurve(KnobSeed(Min, Max));
  knob->SetParent(this);
  knob->SetEnabled(true);
  AssignRotaryKnobCapRing(knob);
  fPageControls.push_back({Page, knob});
  tKXLabel32* readout = NewPanelCaption(this, "KnobReadout", "", Left + kKnobSize + 6, Top + 26, 44, gfx::clWhite, true);
  readout->SetAlignment(ui::TAlignment::taRightJustify);
  fPageControls.push_back({Page, readout});
  if (Units && *Units) AddCaption(Page, "KnobUnits", Units, Left + kKnobSize + 54, Top + 26, 70, false);
  // The row is remembered by index because fKnobs grows with every further knob and its elements
  // may move.
  const size_t row = fKnobs.size();
  // Has to come before the next statement, which moves Stored away.
  if (!Shown) Shown = Stored;
  fKnobs.push_back({SubID, knob, readout, std::move(Stored), std::move(Run), std::move(Shown)});
  // Both events lead to the same method; a second call with the same whole value finds it already
  // stored and does not run the option again.
  knob->OnChange = [this, row](ui::TObject*) { KnobChange(row); };
  knob->OnValueChange = [this, row](ui::TObject*) { KnobChange(row); };
  fRefreshers.push_back([this, row] {
    const tKnobRow& k = fKnobs[row];
    const int32_t stored = k.Stored();
    // A knob being turned keeps its place while its whole value stands.
    if (std::lround(k.Knob->CurveValue()) != stored) k.Knob->SetCurveValue(float(stored));
    k.Readout->SetCaption(std::to_string(k.Shown()));
  });
}

// Turns a knob movement into a whole value and runs the option only when that differs from the
// stored one, so small movements within one value send nothing.
void TOptionsForm::KnobChange(size_t Row) {
  const tKnobRow& k = fKnobs[Row];
  k.Knob->Invalidate();
  // While GetValues writes the knob, its nearest place may round to another number than the stored
  // one; without this return the refresh would store that number as if the user had set it.
  if (fRefreshing) return;
  const int32_t whole = int32_t(std::lround(k.Knob->CurveValue()));
  if (whole != k.Stored()) k.Run(whole);
  // Read again after the run, so the readout shows what the handler stored, even if it did not
  // take the value as given.
  k.Readout->SetCaption(std::to_string(k.Shown()));
}

// Closes the box without an answer. The pointer and the event are cleared before FormClose, so
// closing runs neither the confirmed action nor the refresh, and a call with no box open does
// nothing.
void TOptionsForm::CloseConfirmForm() {
  if (!ConfirmForm) return;
  tConfirmForm* box = ConfirmForm;
  ConfirmForm = nullptr;
  box->ConfirmEvent = nullptr;
  box->FormClose();
}

void TOptionsForm::AskFirst(tKXButton32* Key, const std::string& Message, std::function<void()> Confirmed) {
  // The press has already turned the key over. It goes back to 0, and GetValues lights it again if
  // the stored state says so, so the panel shows the old state while the question stands.
  Key->SetValue(0);
  GetValues();
  // The panel has one box for all asking keys, so pressing a different one of them also just
  // closes the open box; its own question needs another press.
  if (ConfirmForm) {
    CloseConfirmForm();
    return;
  }
  ConfirmForm = ConfirmBox(this, ScreenArea(Key), Message,
                           [this, Confirmed](tConfirmForm*, bool Yes) {
                             // Cleared first, so that the confirmed action and the refresh find no
                             // box open. GetValues comes last to show what the action stored;
                             // after a No it finds the old values.
                             ConfirmForm = nullptr;
                             if (Yes) Confirmed();
                             GetValues();
                           },
                           Key->Tag);
  // ConfirmBox may give no box, in which case there is nothing to tie to the member.
  if (ConfirmForm) ConfirmForm->SetVarPointer(&ConfirmForm);
}

// Names are matched exactly and the first match wins. Null is a normal result: "DisableButton5",
// for one, is only made when the ini settings ask for the Mono/Stereo row.
tKXButton32* TOptionsForm::Button(const std::string& Name) const {
  for (const tNamedButton& n : fNamedButtons)
    if (n.Name == Name) return n.Button;
  return nullptr;
}

tRotary32* TOptionsForm::Knob(uint16_t SubID) const {
  for (const tKnobRow& k : fKnobs)
    if (k.SubID == SubID) return k.Knob;
  return nullptr;
}

tKXLabel32* TOptionsForm::Readout(uint16_t SubID) const {
  for (const tKnobRow& k : fKnobs)
    if (k.SubID == SubID) return k.Readout;
  return nullptr;
}

void TOptionsForm::CreateDisablePage(int Page) {
  AddCaption(Page, "OptionHeading", "Disable the following surface controls (screen controls are not affected)", 8,
             kPageTop, 600, true);
  struct tRow {
    int Bit;
    const char* Caption;
  };
  // Bit 5, Mono/Stereo, is left out because it has its own row below, which depends on an ini
  // setting.
  static const tRow rows[] = {{0, "Snapshot Prev & Next"}, {1, "Snapshot Auto Update"}, {2, "Joystick"},
                              {3, "Hard Mute"},            {4, "Alt Input"},            {6, "All Mutes"},
                              {9, "Master Mute"}};
  constexpr int kColumnWidth = 240;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const int bit = rows[i].Bit;
    // Three columns filled row by row: the seventh entry, Master Mute, comes to column 0 of the
    // third row, at 58 + 24 + 2 * 36 = 154.
    const int left = 8 + int(i % 3) * (kColumnWidth + 12), top = kPageTop + 24 + int(i / 3) * 36;
    // The Run function is empty because OnChange is replaced just below; AddSwitch is used for its
    // refresher, which keeps the key in line with its bit.
    tKXButton32* b = AddSwitch(
        Page, "DisableButton" + std::to_string(bit), rows[i].Caption, left, top, kColumnWidth,
        [bit] { return DisableBit(bit); }, [](int32_t) {});
    b->Tag = bit;
    b->OnChange = [this, b, bit](ui::TObject*) {
      const bool on = b->Value() != 0;
      // Only disabling all mutes asks first. A Yes sets bit 6 and also bit 3, hard mute, as the
      // message says; giving the mutes back goes on below without a question.
      if (bit == kPanelAllMutesBit && on) {
        AskFirst(b,
                 "Are you sure you want to disable all mute buttons on the console surface?\r\n(This will include hard "
                 "mutes)",
                 [] {
                   DisableControlsCommand(kPanelAllMutesBit, 1, true);
                   DisableControlsCommand(kPanelHardMuteBit, 1, true);
                 });
        return;
      }
      DisableControlsCommand(bit, on ? 1 : 0, true);
      // Reached only when All Mutes is switched off. Hard mute and master mute are given back with
      // it, whatever their own keys said before.
      if (bit == kPanelAllMutesBit) {
        DisableControlsCommand(kPanelHardMuteBit, 0, true);
        DisableControlsCommand(kPanelMasterMuteBit, 0, true);
      }
      GetValues();
    };
  }
  // Hard mutes cannot be given back while every mute is off the surface.
  fRefreshers.push_back([this] {
    // Enabled only while visible as well, since a hidden key has to stay disabled and this
    // refresher also runs while other pages are shown.
    if (tKXButton32* hard = Button("DisableButton3")) hard->SetEnabled(hard->Visible() && !DisableBit(kPanelAllMutesBit));
  });
  // Below three rows of keys: 58 + 24 + 3 * 36 + 6 = 196. The space is kept even without the
  // Mono/Stereo row, so the master fader row stands at 256 either way.
  const int monoTop = kPageTop + 24 + 3 * 36 + 6;
  if (IniSettings.DisableMonoStereo) {
    AddCaption(Page, "OptionHeading", "Disable the Mono/Stereo switches on input channels", 8, monoTop, 600, true);
    tKXButton32* b = AddSwitch(
        Page, "DisableButton5", "Mono/Stereo", 8, monoTop + 20, kColumnWidth,
        [] { return DisableBit(kPanelMonoStereoBit); }, [](int32_t v) { DisableControlsCommand(kPanelMonoStereoBit, v, true); });
    b->Tag = kPanelMonoStereoBit;
  }
  const int masterTop = monoTop + 60;
  // The key reads the other way round from a plain on/off: lit means that the master group is not
  // assigned to the master fader.
  AddSwitch(
      Page, "MasterFaderButton", "Master Fader", 8, masterTop, kColumnWidth,
      [] { return IniSettings.DontAssignMasterFader; }, [](int32_t v) { MasterFaderCommand(v); });
  AddCaption(Page, "OptionCaption", "Don't assign the master group to the master fader", 8 + kColumnWidth + 12,
             masterTop + 6, 290, false);
  AddCaption(Page, "IniMark", "*", 8 + kColumnWidth + 12 + 290, masterTop + 6, 12, true);
}

void TOptionsForm::CreateBrightnessPage(int Page) {
  // Makes the Run function for one sub-ID, so the four knobs differ only in number, range and
  // stored field.
  const auto run = [](uint16_t sub) {
    return [sub](int32_t v) { BrightnessCommand(tOptionSender::Panel, sub, 0, v, true); };
  };
  // Only the low four bits are read as the brightness, which fits the knob's upper end of 15;
  // higher bits in the field do not reach the panel.
  AddKnob(Page, 4, "surface leds", "", 8, kPageTop, 1, 15, [] { return int32_t(ConsoleRec.SurfaceLEDBrightness & 0x0F); },
          run(4));
  AddKnob(Page, 3, "touch screens", "", 8 + 190, kPageTop, 1, 255,
          [] { return int32_t(ConsoleRec.TouchScreenBrightness); }, run(3));
  AddKnob(Page, 2, "bridge screens", "", 8 + 380, kPageTop, 1, 255,
          [] { return int32_t(ConsoleRec.BridgeScreenBrightness); }, run(2));
  AddKnob(Page, 1, "bridge lights", "", 8 + 570, kPageTop, 0, 255,
          [] { return int32_t(ConsoleRec.BridgeLightBrightness); }, run(1));
  // The same option 5 as "Dim LCD Buttons" on the Surface page. Both keys read SwitchOptionOn(5),
  // so the refresh after a press on one sets the other too.
  AddSwitch(
      Page, "DimLCDsButton", "Dim LCD buttons", 8, kPageTop + 72, 240, [] { return SwitchOptionOn(5); },
      [](int32_t v) { ProcessOptionCommand(tOptionSender::Panel, 5, 0, v, true); });
}

void TOptionsForm::CreateMetersPage(int Page) {
  // Makes the Run function for one of the sub-IDs 30 to 33. As the panel is the sender, the
  // handler does not refresh it; KnobChange updates the readout itself.
  const auto ballistics = [](uint16_t sub) {
    return [sub](int32_t v) { MeterBallisticsCommand(tOptionSender::Panel, sub, v, true); };
  };
  AddKnob(Page, 30, "attack rate", "ms per 40dB", 8, kPageTop, 2, 100, [] { return int32_t(ConsoleRec.MeterAttack); },
          ballistics(30));
  AddKnob(Page, 31, "release rate", "ms per 40dB", 8 + 190, kPageTop, 100, 5000,
          [] { return int32_t(ConsoleRec.MeterRelease); }, ballistics(31));
  AddKnob(Page, 32, "peak hold", "ms", 8 + 380, kPageTop, 1, 9999, [] { return int32_t(ConsoleRec.MeterPeakHold); },
          ballistics(32));
  AddKnob(Page, 33, "overs hold", "sec", 8 + 570, kPageTop, 0, 60, [] { return int32_t(ConsoleRec.MeterOversHold); },
          ballistics(33));
  AddCaption(Page, "KnobNote", "0 = no auto clear", 8 + 570, kPageTop + 54, 150, false);

  // The meter bridge's pick-off per family.
  constexpr int kCaptionWidth = 150, kKeyWidth = 96;
  int top = kPageTop + 78;
  AddCaption(Page, "OptionHeading", "meter bridge", 8, top, kCaptionWidth, true);
  AddCaption(Page, "OptionCaption", "pre-processing", 8 + kCaptionWidth, top, 2 * kKeyWidth, false);
  AddCaption(Page, "OptionCaption", "post-processing", 8 + kCaptionWidth + 2 * (kKeyWidth + 2), top, 2 * kKeyWidth,
             false);
  for (const bool outputs : {false, true}) {
    // The first row moves down 18, next to the headings, and the second a full 32: 136 + 18 = 154,
    // then 186.
    top += 32 - (outputs ? 0 : 14);
    AddCaption(Page, "OptionCaption", outputs ? "output channels" : "input channels", 8, top + 6, kCaptionWidth, false);
    std::vector<int32_t> codes;
    // The keys carry the pick-off codes and not the choices 0 to 3, because the stored
    // BridgeMeterID is a code and AddRadio compares the two directly. The key names therefore end
    // in the code as well.
    for (int c = 0; c < 4; ++c) codes.push_back(BridgePickOffCode(outputs, c));
    AddRadio(
        Page, outputs ? "OutputsBridgeButton" : "InputsBridgeButton", {"pre-trim", "post-trim", "pre-fader", "post-fader"},
        codes, 8 + kCaptionWidth, top, kKeyWidth, [outputs] { return ShownBridgeCode(outputs); },
        [outputs](int32_t code) { MeterBridgeCommand(outputs ? 35 : 34, code, true); });
  }
  // The overview's meters.
  top += 38;
  AddCaption(Page, "OptionHeading", "overview (small only)", 8, top, 300, true);
  for (const bool outputs : {false, true}) {
    const int left = 8 + (outputs ? 380 : 0);
    AddCaption(Page, "OptionCaption", outputs ? "output channels meters" : "input channels meters", left, top + 22,
               kCaptionWidth, false);
    // Values 0 and 1 match what ShownOverviewSize returns from bit 0. The command goes out with
    // sub-ID 37 for outputs and 36 for inputs.
    AddRadio(
        Page, outputs ? "OutputsOverviewButton" : "InputsOverviewButton", {"small", "large"}, {0, 1},
        left + kCaptionWidth, top + 16, 100, [outputs] { return ShownOverviewSize(outputs); },
        [outputs](int32_t v) { OverviewMetersCommand(outputs ? 37 : 36, v, true); });
  }
  // The standard and the operating level its scales start from.
  top += 56;
  AddCaption(Page, "OptionHeading", "meter standard", 8, top + 6, kCaptionWidth, true);
  // This single key and the PPM row below are one choice made in two calls: both compare with the
  // same MeterStandard, so choosing in one puts out the key in the other. Value 6 has no key, so
  // with it stored none is lit.
  AddRadio(
      Page, "PPMButton", {"MV default"}, {0}, 8 + kCaptionWidth, top, 90,
      [] { return int32_t(ConsoleRec.MeterStandard); },
      [](int32_t v) { CommandList->Execute(kOptionsGroup, 38, 0, v, true); });
  AddCaption(Page, "OptionCaption", "or PPM:", 8 + kCaptionWidth + 96, top + 6, 52, false);
  AddRadio(
      Page, "PPMButton", {"Digital", "DIN", "Nordic", "EBU", "UK", "ABC", "CBC"}, {1, 2, 3, 4, 5, 7, 8},
      8 + kCaptionWidth + 150, top, 62, [] { return int32_t(ConsoleRec.MeterStandard); },
      [](int32_t v) { CommandList->Execute(kOptionsGroup, 38, 0, v, true); });
  top += 36;
  AddCaption(Page, "OptionHeading", "Operating Level (dBu)", 8, top + 6, kCaptionWidth, true);
  AddRadio(
      Page, "OpLevelButton", {"15", "18", "20", "22", "24"}, {15, 18, 20, 22, 24}, 8 + kCaptionWidth, top, 62,
      [] { return int32_t(IniSettings.OperatingLevel); },
      [](int32_t v) { CommandList->Execute(kOptionsGroup, 39, 0, v, true); });
  // Just past the five keys, each 62 wide with a gap of 2: 8 + 150 + 5 * 64 + 4 = 482.
  AddCaption(Page, "IniMark", "*", 8 + kCaptionWidth + 5 * 64 + 4, top + 6, 12, true);
}

void TOptionsForm::CreateConsolePage(int Page) {
  // Rows close enough that every row, the adapter rows included, stands
  // above the footer.
  constexpr int kCaptionWidth = 330, kRowStep = 29, kControls = 8 + kCaptionWidth + 24;
  // With both Fourier rows there are twelve rows: the last starts at 58 + 11 * 29 = 377 and its
  // keys end at 405, above the footer at 414. A further row would run into the footer.
  int top = kPageTop;
  // Takes the row's height from top by reference, so it must be called before top moves on to the
  // next row.
  const auto row = [&](const char* caption, bool ini) {
    AddCaption(Page, "OptionCaption", caption, 8, top + 6, kCaptionWidth, true);
    if (ini) AddCaption(Page, "IniMark", "*", 8 + kCaptionWidth + 4, top + 6, 12, true);
  };
  const auto option = [](uint16_t sub) {
    return [sub](int32_t v) { ProcessOptionCommand(tOptionSender::Panel, sub, 0, v, true); };
  };
  // Turns a settings member into a function that reads it at each refresh; the value is not fixed
  // when the page is built.
  const auto flag = [](bool tConsoleIniSettings::*f) { return [f] { return IniSettings.*f; }; };
  row("Load Startup Session when starting", true);
  AddSwitch(Page, "LoadStartupButton", "NO|YES", kControls, top, 80, flag(&tConsoleIniSettings::LoadStartup), option(40));
  top += kRowStep;
  row("Save Startup Session when quitting", true);
  AddSwitch(Page, "SaveOnExitButton", "NO|YES", kControls, top, 80, flag(&tConsoleIniSettings::SaveOnExit), option(41));
  top += kRowStep;
  row("Auto-Save Recovery Session", true);
  AddSwitch(Page, "AutoSaveButton", "NO|YES", kControls, top, 80, flag(&tConsoleIniSettings::AutoSave), option(47));
  // The knob reaches into the next row, whose only key stands left of it.
  AddKnob(Page, 48, "save every", "minutes", kControls + 100, top - 14, 1, 99, [] { return IniSettings.AutoSaveTime; },
          option(48));
  top += kRowStep;
  row("Default Positions at next startup", true);
  AddSwitch(Page, "DefaultPositionsButton", "NO|YES", kControls, top, 80,
            flag(&tConsoleIniSettings::DefaultPositions), option(43));
  top += kRowStep;
  // The card row and the Fourier row further down exist only with this setting, which is read once
  // while the page is built; without it the rows below move up.
  if (IniSettings.ShowFourierOptions) {
    row("Internal Card Type (requires restart)", true);
    AddRadio(
        Page, "InternalCardButton", {"NONE", "WAVES", "FOURIER"}, {0, 1, 2}, kControls, top, 80,
        [] { return IniSettings.SavedInternalCardType; },
        [](int32_t v) {
          // The Saved... settings are written here directly, without an option handler, so this
          // choice is not passed to the peers.
          IniSettings.SavedInternalCardType = v;
          // Without the plug-in card the plug-in server is off, loopback
          // allowed again.
          if (v != 1) {
            IniSettings.SavedWavesEnabled = false;
            IniSettings.WavesLoopbackDisabled = false;
          }
        });
    top += kRowStep;
  }
  row("Enable External Waves (requires restart)", true);
  tKXButton32* waves = AddSwitch(
      Page, "WavesButton", "NO|YES", kControls, top, 80, [] { return IniSettings.SavedWavesEnabled; },
      [this](int32_t v) {
        IniSettings.SavedWavesEnabled = v != 0;
        // Fills the adapter list at once, which also gives an empty network name the first
        // adapter, so the row that now appears has a name to show.
        if (v != 0) GetNetworkList();
      });
  AddRadio(
      Page, "WavesProtocolButton", {"Legacy", "Tessel"}, {0, 1}, kControls + 84, top, 70,
      [] { return IniSettings.SavedWavesProtocol; }, [](int32_t v) { IniSettings.SavedWavesProtocol = v; });
  AddSwitch(
      Page, "LoopbackButton", "Disable Loopback", kControls + 232, top, 130,
      [] { return IniSettings.WavesLoopbackDisabled; }, option(103));
  // Without the Fourier options the card type plays no part; with them external Waves needs card
  // type 1, "WAVES". The protocol keys also need Waves to be switched on. Each key is tested for
  // visibility because a hidden one must stay disabled.
  fRefreshers.push_back([this, waves] {
    const bool card = !IniSettings.ShowFourierOptions || IniSettings.SavedInternalCardType == 1;
    waves->SetEnabled(waves->Visible() && card);
    for (const char* n : {"WavesProtocolButton0", "WavesProtocolButton1"})
      if (tKXButton32* b = Button(n)) b->SetEnabled(b->Visible() && card && IniSettings.SavedWavesEnabled);
  });
  top += kRowStep;
  // The row takes its place in the layout even while Waves is off; its refresher only hides it, so
  // the rows below do not move.
  AddAdapterRow(Page, top, 8, kCaptionWidth, "Choose Waves network", "WavesNetworkButton",
                &tConsoleIniSettings::WavesNetworkName, [] { return IniSettings.SavedWavesEnabled; });
  top += kRowStep;
  if (IniSettings.ShowFourierOptions) {
    row("Enable Fourier (requires restart)", true);
    // One interface or none: a lit key pressed again leaves none.
    static const char* const interfaces[] = {"INTERNAL", "KCI1", "KCI2"};
    // Three switches share one stored number: KCI1 is lit for 2, and pressing INTERNAL stores 1,
    // after which the refresh puts KCI1 out.
    for (int32_t i = 1; i <= 3; ++i)
      AddSwitch(
          Page, "FourierButton" + std::to_string(i), interfaces[i - 1], kControls + (i - 1) * 82, top, 80,
          [i] { return IniSettings.SavedFourierInterface == i; },
          [i](int32_t v) { IniSettings.SavedFourierInterface = v != 0 ? i : 0; });
    top += kRowStep;
  }
  row("Enable Optocore (requires restart)", true);
  static const char* const loops[] = {"OFF", "Loop 1", "Loop 2", "Both"};
  // The loop index is the stored PhotonsEnabled value, 0 for OFF to 3 for Both. The keys are wired
  // by hand and not by AddRadio, because a change here has to ask first.
  for (int32_t loop = 0; loop < 4; ++loop) {
    tKXButton32* b =
        AddKey(Page, "OptocoreButton" + std::to_string(loop), loops[loop], kControls + loop * 82, top, 80, kPageKeyHeight);
    b->Tag = loop;
    b->OnChange = [this, b, loop](ui::TObject*) {
      // Pressing the loop setting already stored changes nothing, so the key lights again and no
      // question appears.
      if (b->Value() == 0 && IniSettings.PhotonsEnabled == loop) {
        b->SetValue(1);
        return;
      }
      // Until the answer is Yes the former key stays lit, since AskFirst restores the stored
      // state. The command runs with Forward false, so the peers keep their own number of loops.
      AskFirst(b,
               "Are you sure you want to change the number of Optocore loops?\r\nYou must restart the console for this "
               "change to take effect",
               [loop] { ProcessOptionCommand(tOptionSender::Panel, 68, 0, loop, false); });
    };
    fRefreshers.push_back([b, loop] {
      const int32_t v = IniSettings.PhotonsEnabled == loop ? 1 : 0;
      if (b->Value() != v) b->SetValue(v);
    });
  }
  top += kRowStep;
  row("Enable Console Network at next startup (requires restart)", true);
  AddSwitch(
      Page, "NetworkButton", "NO|YES", kControls, top, 80, [] { return IniSettings.Network; },
      [this](int32_t v) {
        IniSettings.Network = v != 0;
        if (v != 0) GetNetworkList();
      });
  // The adapter is chosen here only where no surface stands: a console's
  // own network is set up with it.
  AddAdapterRow(Page, top, kControls + 88, 56, "adapter", "NetworkAdapterButton",
                &tConsoleIniSettings::NetworkAdapterName, [] { return IniSettings.Network && NoSurface != 0; });
  top += kRowStep;
  row("Mirroring Mode", true);
  // Forward is false: each console keeps its own mirroring mode, in line with the rule of
  // ForwardOption.
  AddRadio(
      Page, "MirrorModeButton", {"Remote", "Expander", "Full Mirror", "One Way"}, {0, 1, 2, 3}, kControls, top, 80,
      [] { return IniSettings.MirroringMode; },
      [](int32_t v) { ProcessOptionCommand(tOptionSender::Panel, 44, 0, v, false); });
  top += kRowStep;
  tKXLabel32* wheelCaption =
      AddCaption(Page, "OptionCaption", "Use Mouse Wheel or USB Knob as Touch Turn", 8, top + 6, kCaptionWidth, true);
  tKXLabel32* wheelMark = AddCaption(Page, "IniMark", "*", 8 + kCaptionWidth + 4, top + 6, 12, true);
  tKXButton32* wheel = AddSwitch(
      Page, "MouseWheelButton", "NO|YES", kControls, top, 80, [] { return IniSettings.MouseWheelTouchTurn; },
      [](int32_t v) { ProcessOptionCommand(tOptionSender::Panel, 122, 0, v, false); });
  // Without a bay the wheel is the touch turn; on the surface the row is
  // not offered at all.
  fRefreshers.push_back([this, Page, wheel, wheelCaption, wheelMark] {
    // This refresher runs whichever page is shown, so it has to test the page itself; without that
    // test the row would appear on top of other pages.
    const bool shown = fActivePage == Page && NoSurface != 0;
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{wheel, wheelCaption, wheelMark})
      if (c->Visible() != shown) c->SetVisible(shown);
    wheel->SetEnabled(shown);
  });
}

// Builds a row that shows the adapter name kept in Setting and offers the shared list to change
// it. Called twice, once for the Waves network and once for the console network, each with its own
// condition for showing.
void TOptionsForm::AddAdapterRow(int Page, int Top, int Left, int CaptionWidth, const char* Caption,
                                 const std::string& Name, std::string tConsoleIniSettings::*Setting,
                                 std::function<bool()> Shown) {
  // The list key at the page's right edge, the chosen name up to it.
  constexpr int kListWidth = 70, kListLeft = 780 - 8 - 4 - kListWidth;
  std::vector<ui::TControl*> controls;
  controls.push_back(AddCaption(Page, "OptionCaption", Caption, Left, Top + 6, CaptionWidth, true));
  const int nameLeft = Left + CaptionWidth + 4;
  // The name gets the space left before the list key at 780 - 8 - 4 - 70 = 698: for the Waves row
  // it starts at 342 and is 350 wide, for the console network it starts at 510 and is 182 wide.
  tKXLabel32* chosen = AddCaption(Page, "AdapterName", "", nameLeft, Top + 6, kListLeft - 6 - nameLeft, false);
  controls.push_back(chosen);
  tKXButton32* list = AddKey(Page, Name, "list", kListLeft, Top, kListWidth, kPageKeyHeight);
  controls.push_back(list);
  list->OnChange = [this, list, Top, Setting](ui::TObject*) {
    // A second press on the lit key closes the list. The frame exists by then, because the press
    // that lit the key called GetNetworkList.
    if (list->Value() == 0) {
      NetworkListFrame->SetVisible(false);
      return;
    }
    // One list for both rows: the other row's key lets go of it.
    for (const char* n : {"WavesNetworkButton", "NetworkAdapterButton"})
      if (tKXButton32* other = Button(n); other && other != list && other->Value() != 0) other->SetValue(0);
    // Refilled at each opening, so the list shows the adapters of the moment. It must come before
    // the height is read, as filling the list sets its height.
    GetNetworkList();
    const int height = NetworkListFrame->Height(), below = Top + kPageKeyHeight + 2;
    // Below the row while it fits above the footer, else above the row.
    const int top = below + height <= Height() - 30 ? below : Top - height - 2;
    // The list is 300 wide and lines up with the right edge of the list key: 698 + 70 - 300 = 468.
    NetworkListFrame->SetBounds(list->Left() + list->Width() - 300, top, 300, height);
    NetworkListFrame->SetList(IniSettings.*Setting, [this, list, Setting](ui::TObject*) {
      const int index = NetworkListFrame->SelectIndex;
      // An index outside the list, as when nothing is selected, leaves the setting as it was.
      if (index >= 0 && index < int(NetworkListFrame->SelectList.size()))
        IniSettings.*Setting = NetworkListFrame->SelectList[size_t(index)].Caption;
      // Letting go of the key is what closes the list: the refresh that follows finds no list key
      // lit and hides the frame.
      list->SetValue(0);
      GetValues();
    });
    NetworkListFrame->SetVisible(true);
  };
  // Keeps the row and the shared list in step with the settings. The controls are captured as a
  // copy, since the local vector is gone when the refreshers run.
  fRefreshers.push_back([this, Page, controls, chosen, list, Setting, Shown] {
    const bool shown = fActivePage == Page && Shown();
    // A drawn control hidden is disabled with it, as ShowPage does.
    for (ui::TControl* c : controls)
      if (auto* drawn = dynamic_cast<tIndicator32*>(c)) {
        if (drawn->Visible() != shown) drawn->SetVisible(shown);
      } else if (c->Visible() != shown) {
        c->SetVisible(shown);
      }
    chosen->SetCaption(IniSettings.*Setting);
    // A row that disappears, by a change of page or of its option, lets go of its key, so the test
    // below can close a list that was open for it.
    if (!shown && list->Value() != 0) list->SetValue(0);
    // The list stays only while a list key is lit.
    bool open = false;
    for (const char* n : {"WavesNetworkButton", "NetworkAdapterButton"})
      if (tKXButton32* b = Button(n)) open = open || b->Value() != 0;
    // The frame may not exist yet, as it is made only by the first GetNetworkList.
    if (NetworkListFrame && !open && NetworkListFrame->Visible()) NetworkListFrame->SetVisible(false);
  });
}

// Makes the list frame on the first call and refills it on later ones. It runs when the panel
// opens with a network option on, when such an option is switched on, and when a list key is
// pressed.
void TOptionsForm::GetNetworkList() {
  if (!NetworkListFrame) {
    NetworkListFrame = new TButtonListFrame(this);
    NetworkListFrame->Name = "NetworkListFrame";
    NetworkListFrame->SetVisible(false);
    NetworkListFrame->SetParent(this);
  }
  NetworkListFrame->ClearList();
  const tNetAdaptersList adapters;
  constexpr size_t kShownLength = 132;
  // Descriptions are cut to 132 characters, and the caption is also what a choice from the list
  // stores.
  for (int32_t i = 0; i < adapters.Count(); ++i)
    NetworkListFrame->AddToList(adapters.Adapter(i).Description.substr(0, kShownLength), int(i) + 1);
  if (adapters.Count() > 0) {
    const std::string first = adapters.DefaultAdapter().Description;
    // Only an empty name is filled in; a name chosen earlier stays, even if that adapter is not in
    // the list now. Without adapters both names are left alone.
    if (IniSettings.WavesNetworkName.empty()) IniSettings.WavesNetworkName = first;
    if (IniSettings.NetworkAdapterName.empty()) IniSettings.NetworkAdapterName = first;
  }
  NetworkListFrame->OptimiseHeight(1, 20);
}

void TOptionsForm::CreateStatusPage(int Page) {
  constexpr int kCaptionWidth = 420, kControls = 8 + kCaptionWidth + 24, kRowStep = 40;
  int top = kPageTop;
  struct tRow {
    uint16_t SubID;
    const char* Caption;
    const char* Note;
    // A pointer to the settings member the row shows, so that one loop can build the three
    // switches.
    bool tConsoleIniSettings::*Flag;
  };
  static const tRow rows[] = {
      {50, "Display System Status Indicators", "Monitoring hardware enviroment and communications",
       &tConsoleIniSettings::StatusIndicators},
      {51, "Display System Alerts", "Warning about potential environment and comms problems",
       &tConsoleIniSettings::StatusAlerts},
      {49, "Display Overs Alerts", "Show the Signal Overs panel automatically when triggered",
       &tConsoleIniSettings::OversAlerts},
  };
  // Writes the two lines of a row and its star at the current top, taken by reference, so it is
  // called before top moves on.
  const auto captions = [&](const char* caption, const char* note) {
    AddCaption(Page, "OptionCaption", caption, 8, top, kCaptionWidth, true);
    AddCaption(Page, "OptionNote", note, 8, top + 16, kCaptionWidth, false);
    AddCaption(Page, "IniMark", "*", 8 + kCaptionWidth + 4, top + 6, 12, true);
  };
  for (const tRow& r : rows) {
    captions(r.Caption, r.Note);
    const uint16_t sub = r.SubID;
    const auto f = r.Flag;
    AddSwitch(
        Page, "StatusButton" + std::to_string(sub), "NO|YES", kControls, top + 2, 80, [f] { return IniSettings.*f; },
        [sub](int32_t v) {
          // 50 and 51 live with the status panel: through the registry.
          if (sub == 49)
            ProcessOptionCommand(tOptionSender::Panel, sub, 0, v, true);
          else
            CommandList->Execute(kOptionsGroup, sub, 0, v, true);
        });
    top += kRowStep;
  }
  captions("Display Messages until Acknowledged", "Message boxes are not automatically closed after a time");
  // The key is lit for a stored time of 0. Switching it on therefore stores 0, and switching it
  // off stores 2 seconds, which the knob below then shows.
  AddSwitch(
      Page, "MessageDisplayButton", "NO|YES", kControls, top + 2, 80, [] { return IniSettings.MessagePopupTime == 0; },
      [](int32_t v) { ProcessOptionCommand(tOptionSender::Panel, 52, 0, v != 0 ? 0 : 2, true); });
  top += kRowStep;
  // With messages kept until acknowledged the knob rests at 1 and runs
  // nothing.
  AddKnob(Page, 52, "message display time", "seconds", kControls, top, 1, 15,
          [] { return IniSettings.MessagePopupTime == 0 ? 1 : IniSettings.MessagePopupTime; },
          [](int32_t v) {
            // A time of 0 means that messages stay until acknowledged. Without this test a turn of
            // the knob would store a time and end that choice unasked. The readout shows the real
            // 0 meanwhile, through the separate Shown function below.
            if (IniSettings.MessagePopupTime != 0) ProcessOptionCommand(tOptionSender::Panel, 52, 0, v, true);
          },
          [] { return IniSettings.MessagePopupTime; });
}
