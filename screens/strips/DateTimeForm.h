// The "Set Date & Time" panel and its two commands: 121/0 opens and closes
// the panel, 121/1 sets the console computer's local date and time. The
// clock is set only through the setting command named in the environment
// (TARSINE_SETTIME_CMD: a program and its arguments, run without a shell,
// with "YYYY-MM-DD HH:MM:00" appended); without one the request is logged
// and refused. A 121/1 that does not come from this console's own panel
// (a peer, a remote screen, a macro) must pass the operator lock and be
// confirmed on this console. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/Messages.h"
#include "ui/kit/TouchForms.h"

class tIndicator32;
class tKXButton32;
class tKXLabel32;

// A local date and time, field by field (each 16 bits).
struct tSystemTime {
  uint16_t Year = 2000, Month = 1, DayOfWeek = 0, Day = 1, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

class TDateTimeForm : public TTouchForm {
public:
  // The repeat timer's tick, and the steps of a held arrow: the count runs
  // down from 30 once per tick and a step is made at these counts.
  static constexpr uint32_t kRepeatInterval = 50;
  static constexpr int kRepeatStart = 30;

  explicit TDateTimeForm(ui::TComponent* Owner);

  void FormCreate() override;
  // The labels show EditedTime (the year as two places).
  void GetValues() override;
  // OK is enabled exactly for a valid date.
  void CheckDate();
  // An arrow touched: one step now, then the repeat timer.
  void ArrowTouch(ui::TObject* Sender);
  void RepeatTimerEvent();
  // One step of the first arrow held (day up, day down, month up ... minute
  // down); none held stops the repeat timer.
  void Step();
  // A label's value changed: taken into EditedTime within its range.
  void FieldValueChange(ui::TObject* Sender);
  // A field's area touched: the touch-turn encoder takes its label, or a
  // label that already has it becomes editable from the keyboard.
  void FieldTouch(ui::TObject* Sender);
  void OKButtonChange(ui::TObject* Sender);
  void CancelButtonChange(ui::TObject* Sender);

  tSystemTime EditedTime;
  tKXLabel32* CurrentLabel = nullptr;
  int32_t RepeatCount = 0;
  tKXLabel32 *DayLabel, *MonthLabel, *YearLabel, *HoursLabel, *MinutesLabel;
  tIndicator32 *DayIndicator, *MonthIndicator, *YearIndicator, *HoursIndicator, *MinutesIndicator;
  tKXButton32 *DayUpButton, *DayDownButton, *MonthUpButton, *MonthDownButton, *YearUpButton, *YearDownButton,
      *HourUpButton, *HourDownButton, *MinuteUpButton, *MinuteDownButton;
  tKXButton32* OKButton = nullptr;
  tKXButton32* CancelButton = nullptr;
  sys::TTimer RepeatTimer;
};

// The panel while it is open; null otherwise.
extern TDateTimeForm* DateTimeForm;

// A date the panel accepts: months 1 to 12, days within the month
// (February 29 in years divisible by 4), years 2000 to 2099.
bool ValidDate(int Year, int Month, int Day);
// 121/1's packing: the index carries year x 65536 + month x 256 + day,
// the value hour x 65536 + minute.
int32_t PackDateIndex(const tSystemTime& t);
int32_t PackTimeValue(const tSystemTime& t);
tSystemTime UnpackDateTime(int32_t Index, int32_t Value);
// Sets the clock through the setting command; 0 when it did, else the
// error code (EINVAL for fields out of range, ENOSYS without a command,
// the system's code when it would not start, the command's exit code).
int SetLocalDateTime(const tSystemTime& t);
// Registers 121/0 "Set Date & Time panel" and 121/1 "Set Date & Time".
void RegisterDateTimeCommands();
