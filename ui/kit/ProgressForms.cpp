/*
 * Shows a message box with a bar whose maximum is Range. The constructor creates the controls,
 * then calls FormCreate, which fits the box to the message and shows it; UpdatePosition moves the
 * bar and closes the box at the end. ShowProgressForm swaps the box held in a variable for a new
 * one.
 */
#include "ui/kit/ProgressForms.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"

namespace {
constexpr int kDesignWidth = 304, kDesignHeight = 84;
constexpr int kScreenWidth = 1024;
constexpr int kTop = 630;
constexpr gfx::TColor kBoxColour = 10594988;
constexpr int kLabelLeft = 12, kLabelTop = 28, kLabelWidth = 280, kLabelHeight = 18;
constexpr int kMeterLeft = 12, kMeterTop = 56, kMeterWidth = 280, kMeterHeight = 13;
}  // namespace

TProgressForm::TProgressForm(const std::string& Message, int Range)
    : TTouchForm(ScreenForms[0], "ProgressForm", (kScreenWidth - kDesignWidth) / 2, kTop, kDesignWidth, kDesignHeight),
      message_(Message) {
  SetColor(kBoxColour);
  StayOnTop = true;
  CloseButton->SetVisible(false);
  CloseButton->SetEnabled(false);
  MessageLabel = new tKXLabel32(this);
  MessageLabel->Name = "MessageLabel";
  MessageLabel->SetBounds(kLabelLeft, kLabelTop, kLabelWidth, kLabelHeight);
  MessageLabel->SetAlignment(ui::TAlignment::taCenter);
  MessageLabel->SetColor(gfx::clNone);
  MessageLabel->SetCaption(Message);
  MessageLabel->SetParent(this);
  ProgressBevel = new tKXBevel32(this);
  ProgressBevel->Name = "ProgressBevel";
  ProgressBevel->SetBounds(kMeterLeft - 1, kMeterTop - 1, kMeterWidth + 2, kMeterHeight + 2);
  ProgressBevel->SetBorderSize(1);
  ProgressBevel->SetParent(this);
  ProgressMeter = new tHMeter32(this);
  ProgressMeter->Name = "ProgressMeter";
  ProgressMeter->SetBounds(kMeterLeft, kMeterTop, kMeterWidth, kMeterHeight);
  ProgressMeter->SetCurveType(cv_Int);
  ProgressMeter->SetCurveMin(0);
  ProgressMeter->SetCurveMax(float(Range));
  ProgressMeter->SetValue(0);
  ProgressMeter->SetParent(this);
  SetTitle("Please Wait");
  // This must come last: FormCreate measures the label and moves the meter and bevel, so they have
  // to exist. Inside a constructor the call runs this class's version, not that of a derived
  // class.
  FormCreate();
}

void TProgressForm::FormCreate() {
  TTouchForm::FormCreate();
  const int need = gfx::TextWidth(Font, message_) - MessageLabel->Width();
  if (need > 0) {
    const int w = std::min(kScreenWidth, Width() + need);
    // Taken before SetBounds changes Width(). A 400-pixel text needs 120 more than the 280 of the
    // label: the box grows from 304 to 424, the meter moves to 72 and the box's left edge ends at
    // 300.
    const int grow = w - Width();
    SetBounds(Left(), Top(), w, Height());
    MessageLabel->SetWidth(MessageLabel->Width() + grow);
    ProgressMeter->SetLeft((w - ProgressMeter->Width()) / 2);
    ProgressBevel->SetLeft(ProgressMeter->Left() - 1);
  }
  SetBounds((kScreenWidth - Width()) / 2, kTop, Width(), Height());
  Show();
  if (auto* f = ParentForm()) f->Update();
}

// The test reads the value back from the meter and needs an exact match. FormClose comes last, so
// no member is used after it.
void TProgressForm::UpdatePosition(int Position) {
  ProgressMeter->SetCurveValue(float(Position));
  if (ProgressMeter->CurveValue() == ProgressMeter->CurveMax()) FormClose();
}

// The box keeps its width: the text is measured in FormCreate, which does not run again here.
void TProgressForm::UpdateMessage(const std::string& Message) {
  message_ = Message;
  MessageLabel->SetCaption(Message);
}

int TProgressForm::GetPosition() const { return int(std::nearbyint(ProgressMeter->CurveValue())); }

// The form is given the address of Var, so the variable must outlive the box.
void ShowProgressForm(TProgressForm*& Var, const std::string& Message, int Range) {
  if (Var) Var->FormClose();
  Var = new TProgressForm(Message, Range);
  Var->SetVarPointer(&Var);
}
