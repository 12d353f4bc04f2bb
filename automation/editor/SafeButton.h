// The safe button of an automation track, a section heading or the whole
// console: its value tells how much of what it stands for is safe (0 not
// safe, 1 partly, 2 safe; 3 more when a control outside the safe scope is
// safe), drawn in a scale of blues from dark (not safe) to light (safe).
// A touch never changes the value: the owner decides what a press means and
// sets the value again. GUI thread only.
#pragma once

#include <cstdint>

#include "ui/kit/Indicators32.h"

class tSafeButton : public tKXButton32 {
public:
  // The scale, darkest first: value mod 3 picks the inner border, the face
  // (one lighter) and the outer border (two lighter).
  static constexpr TColor kColours[5] = {0x301B00, 0x4B2B01, 0xDE7F04, 0xFFC74D, 0xFFEFCB};
  static constexpr TColor kAqua = 0xFFFF00;

  explicit tSafeButton(ui::TComponent* owner);

  // Shows the safe flags of the track (see SafeValueOfFlags).
  void SetSafe(uint8_t Flags);
  void Paint() override;
  void Touch(int x, int y) override;

  // The face and caption colours of the value last painted.
  TColor OnColour = kColours[1];
  TColor OnTextColour = gfx::clWhite;
};
