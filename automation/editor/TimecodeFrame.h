// The editor of one time value, HH:MM:SS:FF, the last field frames or, in
// decimal mode, hundredths of a second. Each field is edited with the
// keypad or turned with the surface's touch-and-turn encoder; the value is
// a quarter-frame count at FrameRate. Panels embed it wherever a time is
// entered; TTimecodeEditForm is the "Enter Time" window around one.
// GUI thread.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ui/Forms.h"
#include "ui/kit/TouchForms.h"

class tIndicator32;
class tKXLabel32;
class tKXButton32;

class TTimecodeFrame : public ui::TFrame {
public:
  static constexpr int kWidth = 240, kHeight = 40;
  explicit TTimecodeFrame(ui::TComponent* Owner);

  int32_t Value() const { return Timecode; }
  void SetValue(int32_t v);
  bool Decimal() const { return fDecimal; }
  void SetDecimal(bool On);
  // Closes an open keypad editor of the fields (owners call it before
  // closing).
  void FinishEditing();

  tIndicator32* HoursIndicator = nullptr;
  tIndicator32* MinutesIndicator = nullptr;
  tIndicator32* SecondsIndicator = nullptr;
  tIndicator32* FramesIndicator = nullptr;
  tKXLabel32* HoursLabel = nullptr;
  tKXLabel32* MinutesLabel = nullptr;
  tKXLabel32* SecondsLabel = nullptr;
  tKXLabel32* FramesLabel = nullptr;
  tKXLabel32* Label4 = nullptr;
  tKXLabel32* Label5 = nullptr;
  tKXLabel32* DecimalPointLabel = nullptr;
  // An owner's label naming the last field, or none.
  tKXLabel32* FramesHeaderLabel = nullptr;
  ui::TNotifyEvent fOnChange;

  uint8_t Hours = 0, Minutes = 0, Seconds = 0, Frames = 0;
  int32_t Timecode = 0;
  int32_t MinTimecode = 0, MaxTimecode = 0;

private:
  enum tField { fHours, fMinutes, fSeconds, fFrames };
  int FieldMaximum(int Field) const;
  uint8_t& Stored(int Field);
  tKXLabel32* Label(int Field) const;
  void FieldChange(int Field);
  void LabelValueChange(int Field);
  void FieldTouched(int Field);
  bool fDecimal = false;
};

// "Enter Time": the frame with the field names above it, "OK" (the close
// button) and "CANCEL"; its owner sets the value and takes both buttons'
// change events.
class TTimecodeEditForm : public TTouchForm {
public:
  static constexpr int kWidth = 290, kHeight = 150;
  explicit TTimecodeEditForm(ui::TComponent* Owner);
  TTimecodeFrame* TimecodeFrame = nullptr;
  tKXButton32* UndoButton = nullptr;
  std::array<tKXLabel32*, 4> FieldNames{};
};
