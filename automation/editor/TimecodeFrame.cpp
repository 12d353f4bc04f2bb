/*
 * Edits one time as four two-digit fields and keeps the quarter-frame count, the stored field
 * bytes and the labels in step. SetValue goes from the count to the fields. Typing and turning go
 * the other way: LabelValueChange puts the turned number into the caption, then FieldChange checks
 * the caption, rebuilds the count and raises fOnChange. The form at the end puts field names and
 * two buttons around one such frame.
 */
#include "automation/editor/TimecodeFrame.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/model/ConsoleRoutines.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"

namespace {
constexpr int kFieldWidth = 44, kSeparatorWidth = 14, kFieldGap = kFieldWidth + kSeparatorWidth;
constexpr int kButtonWidth = 84, kButtonHeight = 32;
constexpr gfx::TColor kFieldColour = 0x303030, kFieldText = 0x80FFFF, kSeparatorText = 0xE0E0E0;
// Quarter frames beyond 24 hours that a value may still hold.
constexpr int32_t kMaxBeyondDay = 3;
// The seconds of a day times four, 86400 * 4. Multiplied by FrameRate it gives the quarter frames
// of a day, 8640000 at 25 frames a second.
constexpr int32_t kDayQuarterFrames = 345600;

std::string TwoPlaces(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2d", v);
  return text;
}

tKXLabel32* Separator(TTimecodeFrame* Frame, const char* Name, int Left) {
  auto* l = new tKXLabel32(Frame);
  l->Name = Name;
  l->SetBounds(Left, 4, kSeparatorWidth, TTimecodeFrame::kHeight - 8);
  l->SetColor(gfx::clNone);
  l->SetBorderSize(0);
  l->Font.Size = 16;
  l->Font.Style = gfx::fsBold;
  l->Font.Color = kSeparatorText;
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetCaption(":");
  l->SetParent(Frame);
  return l;
}
}  // namespace

TTimecodeFrame::TTimecodeFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "TimecodeFrame";
  SetBounds(0, 0, kWidth, kHeight);
  const char* names[4] = {"Hours", "Minutes", "Seconds", "Frames"};
  const int maxima[4] = {23, 59, 59, 24};
  tIndicator32** indicators[4] = {&HoursIndicator, &MinutesIndicator, &SecondsIndicator, &FramesIndicator};
  tKXLabel32** labels[4] = {&HoursLabel, &MinutesLabel, &SecondsLabel, &FramesLabel};
  for (int f = 0; f < 4; ++f) {
    // The fields start at 4, 62, 120 and 178, so the last ends at 222, inside the frame's width of
    // 240.
    const int left = 4 + f * kFieldGap;
    auto* l = new tKXLabel32(this);
    l->Name = std::string(names[f]) + "Label";
    l->SetBounds(left, 4, kFieldWidth, kHeight - 8);
    l->SetColor(kFieldColour);
    l->SetBorderSize(1);
    l->Font.Size = 16;
    l->Font.Style = gfx::fsBold;
    l->Font.Color = kFieldText;
    l->SetAlignment(ui::TAlignment::taCenter);
    l->SetNumeric(true);
    l->MaxLength = 2;
    l->SetCurveMin(0);
    l->SetCurveMax(float(maxima[f]));
    l->SetCaption("00");
    l->SetParent(this);
    // f is captured by value because the handlers run after the loop variable is gone.
    l->OnChange = [this, f](ui::TObject*) { FieldChange(f); };
    l->OnValueChange = [this, f](ui::TObject*) { LabelValueChange(f); };
    *labels[f] = l;
    // The touch area over the field: it picks the field for the encoder,
    // and a second touch opens the keypad.
    auto* i = new tIndicator32(this);
    i->Name = std::string(names[f]) + "Indicator";
    i->SetBounds(left, 4, kFieldWidth, kHeight - 8);
    i->TouchRect = i->BoundsRect();
    i->OnTouch = [this, f](ui::TObject*) { FieldTouched(f); };
    i->SetParent(this);
    *indicators[f] = i;
  }
  Label4 = Separator(this, "Label4", 4 + kFieldWidth);
  Label5 = Separator(this, "Label5", 4 + kFieldGap + kFieldWidth);
  DecimalPointLabel = Separator(this, "DecimalPointLabel", 4 + 2 * kFieldGap + kFieldWidth);
  MaxTimecode = FrameRate * kDayQuarterFrames + kMaxBeyondDay;
}

tKXLabel32* TTimecodeFrame::Label(int Field) const {
  switch (Field) {
    case fHours: return HoursLabel;
    case fMinutes: return MinutesLabel;
    case fSeconds: return SecondsLabel;
    default: return FramesLabel;
  }
}

// Returns a reference, so SetValue and FieldChange write the field through it.
uint8_t& TTimecodeFrame::Stored(int Field) {
  switch (Field) {
    case fHours: return Hours;
    case fMinutes: return Minutes;
    case fSeconds: return Seconds;
    default: return Frames;
  }
}

int TTimecodeFrame::FieldMaximum(int Field) const {
  switch (Field) {
    case fHours: return 23;
    case fMinutes:
    case fSeconds: return 59;
    default: return fDecimal ? 99 : FrameRate - 1;
  }
}

void TTimecodeFrame::SetValue(int32_t v) {
  Timecode = std::max(MinTimecode, std::min(MaxTimecode, v));
  // q takes the odd quarter frames, which no field shows. Timecode keeps them until a field edit
  // rebuilds the count from the four fields.
  int h = 0, m = 0, s = 0, f = 0, q = 0;
  SplitTimecode(Timecode, h, m, s, f, fDecimal, q);
  const int fields[4] = {h, m, s, f};
  for (int i = 0; i < 4; ++i) {
    // The byte is stored before the label is written: if the curve write raises OnValueChange,
    // LabelValueChange finds the same number and returns, so loading a value does not raise
    // fOnChange.
    Stored(i) = uint8_t(fields[i]);
    tKXLabel32* l = Label(i);
    l->SetCaption(TwoPlaces(fields[i]));
    if (std::lround(l->CurveValue()) != fields[i]) l->SetCurveValue(float(fields[i]));
  }
}

// Switches the last field between frames and hundredths. The count is kept and split again, so
// fDecimal has to be set before SetValue runs.
void TTimecodeFrame::SetDecimal(bool On) {
  fDecimal = On;
  DecimalPointLabel->SetCaption(On ? "." : ":");
  // The range changes before SetValue writes the field, since a hundredths value such as 80 can
  // lie above the highest frame number.
  FramesLabel->SetCurveMax(float(On ? 99 : FrameRate - 1));
  if (FramesHeaderLabel) FramesHeaderLabel->SetCaption(On ? "1/100th" : "frames");
  SetValue(Timecode);
}

void TTimecodeFrame::FinishEditing() {
  for (int f = 0; f < 4; ++f)
    if (tKXLabel32* l = Label(f); l->Editor) l->EditorExit(l->Editor);
}

void TTimecodeFrame::FieldChange(int Field) {
  tKXLabel32* l = Label(Field);
  const std::string text = l->Caption();
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "12a" leaves end on the "a" and fails. Empty text leaves end
  // on the terminator too, so it is ruled out separately.
  const bool number = !text.empty() && end && *end == '\0';
  if (number && n >= 0 && n <= FieldMaximum(Field) && n != Stored(Field)) {
    Stored(Field) = uint8_t(n);
    Timecode = TimecodeToCount(Hours, Minutes, Seconds, fDecimal, Frames);
    if (fOnChange) fOnChange(this);
  }
  const int shown = Stored(Field);
  // Runs for refused text as well: "75" in the minutes goes back to the stored number, and an
  // accepted "7" is shown as "07".
  l->SetCaption(TwoPlaces(shown));
  if (std::lround(l->CurveValue()) != shown) l->SetCurveValue(float(shown));
}

void TTimecodeFrame::LabelValueChange(int Field) {
  tKXLabel32* l = Label(Field);
  const int turned = int(std::lround(l->CurveValue()));
  // Ends the round trip when the curve was only brought into line with the stored number, and
  // ignores turns too small to reach another whole number.
  if (turned == Stored(Field)) return;
  // FieldChange reads the caption, so a turned number passes the same checks as a typed one.
  l->SetCaption(TwoPlaces(turned));
  FieldChange(Field);
}

void TTimecodeFrame::FieldTouched(int Field) {
  tKXLabel32* l = Label(Field);
  tIndicator32* i = Field == fHours ? HoursIndicator
                    : Field == fMinutes ? MinutesIndicator
                    : Field == fSeconds ? SecondsIndicator
                                        : FramesIndicator;
  // The first touch makes the field the encoder's target; a touch while it is already the target
  // opens the keypad.
  if (TouchTurnTarget() == l)
    l->Edit();
  else
    SetTouchTurnControl(l, nullptr, i);
}

TTimecodeEditForm::TTimecodeEditForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "TimecodeEditForm", 300, 250, kWidth, kHeight) {
  // The title over the whole width: the buttons stand below the time.
  TitleLabel1->SetBounds(1, 1, kWidth - 2, 20);
  TitleLabel2->SetBounds(2, 2, kWidth - 2, 20);
  SetTitle("Enter Time");
  TimecodeFrame = new TTimecodeFrame(this);
  TimecodeFrame->SetBounds((kWidth - TTimecodeFrame::kWidth) / 2, 56, TTimecodeFrame::kWidth, TTimecodeFrame::kHeight);
  TimecodeFrame->SetParent(this);
  const char* captions[4] = {"hours", "mins", "secs", "frames"};
  // Each name is 12 pixels wider than its field and starts 6 to the left, so its centred text
  // stands over the field's middle.
  for (int f = 0; f < 4; ++f)
    FieldNames[size_t(f)] = NewPanelCaption(this, std::string("FieldName") + char('1' + f), captions[f],
                                            TimecodeFrame->Left() + 4 + f * kFieldGap - 6, 38, kFieldWidth + 12,
                                            kSeparatorText);
  for (tKXLabel32* n : FieldNames) n->SetAlignment(ui::TAlignment::taCenter);
  // Lets SetDecimal rename this heading along with the field's meaning.
  TimecodeFrame->FramesHeaderLabel = FieldNames[3];
  CloseButton->SetCaption("OK");
  CloseButton->SetBounds(kWidth - kButtonWidth - 2, kHeight - kButtonHeight - 8, kButtonWidth, kButtonHeight);
  UndoButton = new tKXButton32(this);
  UndoButton->Name = "UndoButton";
  UndoButton->SetBounds(kWidth - 2 * kButtonWidth - 12, CloseButton->Top(), kButtonWidth, kButtonHeight);
  UndoButton->SetColor(gfx::clSilver);
  UndoButton->Font = CloseButton->Font;
  UndoButton->SetCaption("CANCEL");
  UndoButton->SetParent(this);
  FormCreate();
}
