/*
 * Sets the system's date and time, from a touch panel or by a command from elsewhere. Both ways
 * run as command 121: sub 0 opens and closes the panel, sub 1 sets the clock, so
 * RegisterDateTimeCommands has to run before either works. The panel edits EditedTime through its
 * labels, and OK packs it into the command's two integers. SetDateTimeCommand unpacks them and,
 * unless FromOwnPanel is set, asks the operator first. SetLocalDateTime then checks the values and
 * leaves the actual setting to an external program.
 */
#include "screens/strips/DateTimeForm.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/SessionLoad.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "platform/sys/Sys.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"

TDateTimeForm* DateTimeForm = nullptr;

namespace {

constexpr uint16_t kDateTimeCommand = 121;
constexpr uint16_t kPanelSub = 0, kSetSub = 1;
constexpr uint16_t kDateTimeMacroGroup = 203;
// Setting the clock is a system operation the operator lock guards.
constexpr int kDateTimeSecurityClass = 10;
// How long the setting command may take before it counts as failed.
constexpr uint32_t kSetTimeWaitMs = 3000, kSetTimePollMs = 5;
constexpr const char* kErrorText = "Set Date/Time error ";
// Set while the panel's own OK runs 121/1.
bool FromOwnPanel = false;

// The value ranges of the fields.
struct tRange {
  int Min, Max;
};
constexpr tRange kDayRange{1, 31}, kMonthRange{1, 12}, kYearRange{0, 99}, kHourRange{0, 23}, kMinuteRange{0, 59};

tSystemTime DateTimeNow() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  tSystemTime s;
  s.Year = uint16_t(local.tm_year + 1900);
  s.Month = uint16_t(local.tm_mon + 1);
  s.DayOfWeek = uint16_t(local.tm_wday);
  s.Day = uint16_t(local.tm_mday);
  s.Hour = uint16_t(local.tm_hour);
  s.Minute = uint16_t(local.tm_min);
  return s;
}

std::string DateTimeTwoPlaces(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%.2d", v);
  return b;
}

std::vector<std::string> SplitSetTimeCommand(const char* Text) {
  std::vector<std::string> words;
  std::istringstream s(Text ? Text : "");
  for (std::string w; s >> w;) words.push_back(w);
  return words;
}

void ApplyDateTime(const tSystemTime& t, bool Panel) {
  const int error = SetLocalDateTime(t);
  if (error != 0) {
    if (MessageProc) MessageProc(kErrorText + std::to_string(error));
    return;
  }
  // The panel shows a time set from elsewhere.
  if (DateTimeForm && !Panel) {
    DateTimeForm->EditedTime = t;
    DateTimeForm->GetValues();
    DateTimeForm->CheckDate();
  }
}

void SetDateTimeCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  const tSystemTime t = UnpackDateTime(Index, Value.Int);
  const bool panel = FromOwnPanel;
  if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kDateTimeCommand, kSetSub, Index, Value.Int, false);
  if (panel) {
    ApplyDateTime(t, true);
    return;
  }
  // From anywhere else the operator lock decides, and this console's
  // operator confirms.
  if (!CheckLiveSecurity(nullptr, kDateTimeSecurityClass, 0)) return;
  ui::TControl* owner = ScreenForms[0];
  char text[96];
  std::snprintf(text, sizeof text, "Set the date and time to %.2d/%.2d/%.4d %.2d:%.2d?", t.Day, t.Month, t.Year, t.Hour,
                t.Minute);
  // The answer may come after this function has returned, so t is captured by value. The date has
  // not been checked yet; a bad one comes back from SetLocalDateTime as EINVAL.
  ConfirmBox(owner, owner ? ScreenArea(owner) : gfx::TRect{}, text,
             [t](tConfirmForm*, bool Confirmed) {
               if (Confirmed) ApplyDateTime(t, false);
             },
             0);
}

// Value 0 closes, 1 opens, 2 raises the panel or closes it when it is already on top, and a
// negative value toggles. Opening does nothing while a panel exists or when there is no first
// screen to own it.
void ShowDateTimePanel(int Value) {
  if (Value < 0) Value = DateTimeForm ? 0 : 1;
  if (Value == 0) {
    if (TDateTimeForm* p = DateTimeForm) {
      // Cleared before FormClose, so that code run by the closing already finds no panel.
      DateTimeForm = nullptr;
      p->FormClose();
    }
  } else if (Value == 1) {
    if (DateTimeForm || !ScreenForms[0]) return;
    DateTimeForm = new TDateTimeForm(ScreenForms[0]);
    DateTimeForm->SetVarPointer(&DateTimeForm);
    DateTimeForm->FormCreate();
    DateTimeForm->Show();
  } else if (Value == 2 && DateTimeForm) {
    if (DateTimeForm->IsOnTop())
      ShowDateTimePanel(0);
    else
      DateTimeForm->BringToFront();
  }
  RefreshMenuRequired = true;
}

}  // namespace

// --- the date rules and 121/1's packing ------------------------------------------------

bool ValidDate(int Year, int Month, int Day) {
  // Between 2000 and 2099 a plain division by four is the whole leap year rule: 2000 is a leap
  // year and 2100 lies outside. So 29 February passes for 2024 and fails for 2023.
  if (Year < 2000 || Year > 2099 || Month < 1 || Month > 12 || Day < 1 || Day > 31) return false;
  if (Month == 2) return Day <= (Year % 4 == 0 ? 29 : 28);
  if (Month == 4 || Month == 6 || Month == 9 || Month == 11) return Day <= 30;
  return true;
}

// 14 March 2025 packs to 0x07E9030E and 13:45 to 0x000D002D. Month and day have one byte each and
// are not masked, so a larger value would spill into its neighbour.
int32_t PackDateIndex(const tSystemTime& t) { return int32_t(t.Year) << 16 | int32_t(t.Month) << 8 | t.Day; }
int32_t PackTimeValue(const tSystemTime& t) { return int32_t(t.Hour) << 16 | t.Minute; }

tSystemTime UnpackDateTime(int32_t Index, int32_t Value) {
  tSystemTime t;
  t.Year = uint16_t(uint32_t(Index) >> 16);
  t.Month = uint16_t((Index >> 8) & 0xFF);
  t.Day = uint16_t(Index & 0xFF);
  t.Hour = uint16_t(uint32_t(Value) >> 16);
  t.Minute = uint16_t(Value & 0xFFFF);
  return t;
}

// Returns 0 on success, else an errno value or the program's exit code. The range check here also
// covers values that arrive by command and never passed the panel's fields or its OK button. The
// caller is blocked until the program ends or the wait runs out.
int SetLocalDateTime(const tSystemTime& t) {
  if (!ValidDate(t.Year, t.Month, t.Day) || t.Hour > kHourRange.Max || t.Minute > kMinuteRange.Max) return EINVAL;
  char stamp[48];  // room for any 16-bit field, though each is checked above
  std::snprintf(stamp, sizeof stamp, "%.4d-%.2d-%.2d %.2d:%.2d:00", t.Year, t.Month, t.Day, t.Hour, t.Minute);
  std::vector<std::string> words = SplitSetTimeCommand(std::getenv("TARSINE_SETTIME_CMD"));
  if (words.empty()) {
    LogLine(std::string("set date and time to ") + stamp + ": no setting command (TARSINE_SETTIME_CMD)");
    return ENOSYS;
  }
  const std::string program = words.front();
  std::vector<std::string> args(words.begin() + 1, words.end());
  // Added after the splitting, so the stamp, such as 2025-03-14 13:45:00, stays one argument in
  // spite of its space.
  args.push_back(stamp);
  int error = 0;
  const int pid = sys::StartProcessIn(program, args, "", error);
  // ENOENT fills in when no cause was given, as 0 would read as success.
  if (pid < 0) return error ? error : ENOENT;
  // The command is short; its answer decides what the operator is told.
  int exitCode = 0;
  // The wait is counted in sleeps, not measured: 3000 / 5 makes 600 of them before ETIMEDOUT. The
  // end is tested first, so a program that finishes during the last sleep still counts.
  for (uint32_t waited = 0; !sys::ProcessEnded(pid, exitCode); waited += kSetTimePollMs) {
    if (waited >= kSetTimeWaitMs) return ETIMEDOUT;
    sys::Sleep(kSetTimePollMs);
  }
  LogLine(std::string("set date and time to ") + stamp + (exitCode ? " failed" : ""));
  return exitCode;
}

void RegisterDateTimeCommands() {
  EnsureCommandList();
  CommandList->CreateItem(kDateTimeCommand, kPanelSub, "Set Date & Time panel", kDateTimeMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ShowDateTimePanel(v.Int);
                            if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(kDateTimeCommand, kPanelSub, Index, v.Int, false);
                          },
                          0, 1);
  CommandList->CreateItem(kDateTimeCommand, kSetSub, "Set Date & Time", 0, SetDateTimeCommand, 0, 0);
}

// --- the panel ---------------------------------------------------------------------------

TDateTimeForm::TDateTimeForm(ui::TComponent* Owner) : TTouchForm(Owner, "DateTimeForm", 300, 200, 330, 230) {
  SetTitle("Set Date & Time");
  auto make = [this](auto* c, const std::string& Name, int L, int T, int W, int H) {
    c->Name = Name;
    c->SetBounds(L, T, W, H);
    c->SetParent(this);
    return c;
  };
  struct tField {
    const char* Name;
    const char* Caption;
    tKXLabel32** Label;
    tIndicator32** Area;
    tKXButton32** Up;
    tKXButton32** Down;
    tRange Range;
  } fields[] = {
      {"Day", "day", &DayLabel, &DayIndicator, &DayUpButton, &DayDownButton, kDayRange},
      {"Month", "month", &MonthLabel, &MonthIndicator, &MonthUpButton, &MonthDownButton, kMonthRange},
      {"Year", "year", &YearLabel, &YearIndicator, &YearUpButton, &YearDownButton, kYearRange},
      {"Hours", "hours", &HoursLabel, &HoursIndicator, &HourUpButton, &HourDownButton, kHourRange},
      {"Minutes", "minutes", &MinutesLabel, &MinutesIndicator, &MinuteUpButton, &MinuteDownButton, kMinuteRange},
  };
  int left = 12;
  for (const tField& f : fields) {
    const std::string n = f.Name;
    *f.Area = make(new tIndicator32(this), n + "Indicator", left - 2, 40, 60, 140);
    auto* caption = make(new tKXLabel32(this), n + "Caption", left, 44, 52, 14);
    caption->SetCaption(f.Caption);
    caption->SetAlignment(ui::TAlignment::taCenter);
    caption->SetBorderSize(0);
    const std::string upName = n == "Hours" ? "HourUpButton" : n == "Minutes" ? "MinuteUpButton" : n + "UpButton";
    const std::string downName =
        n == "Hours" ? "HourDownButton" : n == "Minutes" ? "MinuteDownButton" : n + "DownButton";
    *f.Up = make(new tKXButton32(this), upName, left, 60, 52, 26);
    (*f.Up)->SetCaption("+");
    *f.Label = make(new tKXLabel32(this), n + "Label", left, 90, 52, 30);
    (*f.Label)->SetAlignment(ui::TAlignment::taCenter);
    (*f.Label)->SetCurveMin(float(f.Range.Min));
    (*f.Label)->SetCurveMax(float(f.Range.Max));
    (*f.Label)->Font.Size = 14;
    *f.Down = make(new tKXButton32(this), downName, left, 124, 52, 26);
    (*f.Down)->SetCaption("-");
    (*f.Down)->Tag = -1;
    // Both arrows share one handler; Step tells them apart by the Tag of -1 and reads the limits
    // from the label's curve range.
    for (tKXButton32* b : {*f.Up, *f.Down}) {
      b->SetAlignment(ui::TAlignment::taCenter);
      b->OnTouch = [this](ui::TObject* s) { ArrowTouch(s); };
    }
    (*f.Label)->OnValueChange = [this](ui::TObject* s) { FieldValueChange(s); };
    (*f.Label)->OnRelease = [this](ui::TObject* s) { FieldTouch(s); };
    (*f.Area)->OnTouch = [this](ui::TObject* s) { FieldTouch(s); };
    left += 62;
  }
  OKButton = make(new tKXButton32(this), "OKButton", 70, 170, 80, 30);
  OKButton->SetCaption("OK");
  CancelButton = make(new tKXButton32(this), "CancelButton", 180, 170, 80, 30);
  CancelButton->SetCaption("Cancel");
  for (tKXButton32* b : {OKButton, CancelButton}) {
    b->SetAlignment(ui::TAlignment::taCenter);
    b->InvertOuterBorder = true;
    b->DownNotify = false;
  }
  OKButton->OnChange = [this](ui::TObject* s) { OKButtonChange(s); };
  CancelButton->OnChange = [this](ui::TObject* s) { CancelButtonChange(s); };
  CloseButton->OnChange = [this](ui::TObject* s) { CancelButtonChange(s); };
  // Set up but not started here; ArrowTouch enables the timer and Step turns it off.
  RepeatTimer.SetInterval(kRepeatInterval);
  RepeatTimer.SetOnTimer([this] { RepeatTimerEvent(); });
  FitCaptions(this);
}

void TDateTimeForm::FormCreate() {
  EditedTime = DateTimeNow();
  TTouchForm::FormCreate();
  CheckDate();
}

// Shows EditedTime in the labels. Each handler is taken off while its label is updated, since
// FieldValueChange calls back here and could otherwise be entered again by the values written. The
// year shows as two digits, 2025 as 25.
void TDateTimeForm::GetValues() {
  const std::pair<tKXLabel32*, int> shown[] = {
      {DayLabel, EditedTime.Day},         {MonthLabel, EditedTime.Month}, {YearLabel, EditedTime.Year % 100},
      {HoursLabel, EditedTime.Hour},      {MinutesLabel, EditedTime.Minute},
  };
  for (const auto& [label, v] : shown) {
    auto handler = std::move(label->OnValueChange);
    label->OnValueChange = nullptr;
    label->SetValue(v);
    label->SetCaption(DateTimeTwoPlaces(v));
    label->OnValueChange = std::move(handler);
  }
}

// The fields are limited one by one, so a date such as 31 April can be dialled in; it is kept, and
// OK stays disabled until day and month agree.
void TDateTimeForm::CheckDate() { OKButton->SetEnabled(ValidDate(EditedTime.Year, EditedTime.Month, EditedTime.Day)); }

void TDateTimeForm::ArrowTouch(ui::TObject*) {
  Step();
  RepeatCount = kRepeatStart;
  RepeatTimer.SetEnabled(true);
}

// Speeds up while an arrow is held: the counts that step lie 6, then 4, then 2 ticks apart, and
// once at 0 the counter stays there and every tick steps.
void TDateTimeForm::RepeatTimerEvent() {
  if (RepeatCount > 0) --RepeatCount;
  switch (RepeatCount) {
    case 24: case 18: case 14: case 10: case 6: case 4: case 2: case 0: Step(); break;
    default: break;
  }
}

// Moves the field of the first touched arrow in the table and stops at the limits without
// wrapping: day 31 plus one stays 31. With no arrow touched it turns the timer off, which is how a
// release ends the repeat.
void TDateTimeForm::Step() {
  const std::pair<tKXButton32*, tKXLabel32*> order[] = {
      {DayUpButton, DayLabel},       {DayDownButton, DayLabel},         {MonthUpButton, MonthLabel},
      {MonthDownButton, MonthLabel}, {YearUpButton, YearLabel},         {YearDownButton, YearLabel},
      {HourUpButton, HoursLabel},    {HourDownButton, HoursLabel},      {MinuteUpButton, MinutesLabel},
      {MinuteDownButton, MinutesLabel},
  };
  for (const auto& [button, label] : order) {
    if (button->TouchCount == 0) continue;
    const int dir = button->Tag == -1 ? -1 : 1;
    const int lo = int(label->CurveMin()), hi = int(label->CurveMax());
    const int v = std::min(hi, std::max(lo, label->Value() + dir));
    if (v != label->Value()) label->SetValue(v);
    return;
  }
  RepeatTimer.SetEnabled(false);
}

// Takes over the field that changed. A value outside its range is ignored, and GetValues then puts
// the old one back: 75 minutes leaves EditedTime.Minute as it was. A year of 25 is stored as 2025.
void TDateTimeForm::FieldValueChange(ui::TObject* Sender) {
  auto* label = dynamic_cast<tKXLabel32*>(Sender);
  if (!label) return;
  const int v = label->Value();
  auto within = [v](tRange r) { return v >= r.Min && v <= r.Max; };
  if (label == DayLabel && within(kDayRange)) EditedTime.Day = uint16_t(v);
  if (label == MonthLabel && within(kMonthRange)) EditedTime.Month = uint16_t(v);
  if (label == HoursLabel && within(kHourRange)) EditedTime.Hour = uint16_t(v);
  if (label == MinutesLabel && within(kMinuteRange)) EditedTime.Minute = uint16_t(v);
  if (label == YearLabel && within(kYearRange)) EditedTime.Year = uint16_t(2000 + v);
  GetValues();
  CheckDate();
}

// Touching a field or the area around it first assigns the touch-turn control to its label;
// touching it again while it is assigned opens the label for editing.
void TDateTimeForm::FieldTouch(ui::TObject* Sender) {
  const std::pair<tIndicator32*, tKXLabel32*> areas[] = {
      {DayIndicator, DayLabel},     {MonthIndicator, MonthLabel},     {YearIndicator, YearLabel},
      {HoursIndicator, HoursLabel}, {MinutesIndicator, MinutesLabel},
  };
  tKXLabel32* label = dynamic_cast<tKXLabel32*>(Sender);
  for (const auto& [area, l] : areas)
    if (Sender == area) label = l;
  if (!label) return;
  const auto& h = ChannelFormHooks;
  if (h.TouchTurnTarget && h.TouchTurnTarget(0) == label) {
    label->SetEditable(true);
    label->Edit();
  } else if (h.SetTouchTurnControl) {
    h.SetTouchTurnControl(0, label, nullptr);
  }
  CurrentLabel = label;
}

void TDateTimeForm::OKButtonChange(ui::TObject*) {
  if (!CommandList) return;
  // The flag may hold for this one call only: it skips the operator lock and the question, and
  // left set it would do so for commands from elsewhere too.
  FromOwnPanel = true;
  CommandList->Execute(kDateTimeCommand, kSetSub, PackDateIndex(EditedTime), PackTimeValue(EditedTime), true);
  FromOwnPanel = false;
  // Closes the panel even if the setting failed. It comes last because the form may be gone
  // afterwards.
  CommandList->Execute(kDateTimeCommand, kPanelSub, 0, 0, true);
}

// Also serves the form's close button. Closing goes through the command with the network flag set,
// so it is passed on just as an opening is; the edited values are not applied.
void TDateTimeForm::CancelButtonChange(ui::TObject*) {
  BringToFront();
  if (CommandList) CommandList->Execute(kDateTimeCommand, kPanelSub, 0, 0, true);
}
