// The surface mode badge: a small picture that stays on top of a surface
// screen while a latched surface mode is on (the bay's second-function
// mode, or the console's option/auto-update mode). No title, no close key,
// no border; only one of its pictures shows. The work surface creates it
// when the mode goes on and closes it when the mode goes off; the holding
// variable is cleared as it closes. Touches and mouse presses pass
// through it to whatever lies beneath. GUI thread only.
#pragma once

#include "ui/kit/TouchForms.h"

namespace ui {
class TImage32;
}

class TAutoUpdateOptionDisplayForm : public TTouchForm {
public:
  static constexpr int kImageWidth = 82, kImageHeight = 39;
  // Owner: the surface's screen form (or the master screen).
  explicit TAutoUpdateOptionDisplayForm(ui::TComponent* Owner);

  // The pictures, one above the other at (0, 0): second function (shown
  // as made), auto-update (shown by the creator for the option mode) and
  // a third that is never shown.
  ui::TImage32* SecondFunctionImage = nullptr;
  ui::TImage32* AutoUpdateImage = nullptr;
  ui::TImage32* PlayerUpdateImage = nullptr;
  // The badge's place among the badges of its screen.
  int Position = 0;

  // Set-up: no background, no border, as wide as a picture, at the
  // bottom-left corner of the owner's screen area (bottom edge at 769).
  void FormCreate() override;
};
