/*
 * Derives a safe button's colours from its value at paint time. SetSafe stores the value and asks
 * for a repaint, Paint works out the colours, and Touch raises the change event for the owner.
 */
#include "automation/editor/SafeButton.h"

#include "automation/AutomationTracks.h"

tSafeButton::tSafeButton(ui::TComponent* owner) : tKXButton32(owner) {}

void tSafeButton::SetSafe(uint8_t Flags) {
  SetValue(SafeValueOfFlags(Flags));
  Repaint();
}

void tSafeButton::Paint() {
  const int32_t v = Value() < 0 ? 0 : Value();
  // Value 4 gives k 1: borders kColours[3] and kColours[1], face kColours[2].
  const int k = v % 3;
  // Set in place: the setters would ask for another paint.
  fBorderColour1 = kColours[k + 2];
  fBorderColour2 = kColours[k];
  OnColour = kColours[k + 1];
  if (v != 0) fActiveColour = OnColour;
  switch (v) {
    case 0:
    case 1: OnTextColour = gfx::clWhite; break;
    case 2: OnTextColour = gfx::clBlack; break;
    case 3:
    case 4: OnTextColour = kAqua; break;
    default: OnTextColour = gfx::clBlue; break;
  }
  Font.Color = OnTextColour;
  tKXButton32::Paint();
}

void tSafeButton::Touch(int x, int y) {
  tIndicator32::Touch(x, y);
  if (TouchCount == 1) Repaint();
  Change();
}
