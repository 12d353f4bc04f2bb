// The progress box: a message and a bar shown while a long operation runs
// (loading or saving a session, building the console). It stays on top of
// the main screen and closes itself when the bar reaches its end, or when
// its holder shows a new one. GUI thread only.
#pragma once

#include <string>

#include "ui/kit/TouchForms.h"

class tHMeter32;
class tKXBevel32;
class tKXLabel32;

class TProgressForm : public TTouchForm {
public:
  // Owned by the main screen (ScreenForms[0]); the bar runs from 0 to Range.
  // The box shows itself.
  TProgressForm(const std::string& Message, int Range);

  tKXLabel32* MessageLabel = nullptr;
  tHMeter32* ProgressMeter = nullptr;
  tKXBevel32* ProgressBevel = nullptr;

  // Widens the box for a long message (at most to the screen) and centres
  // it on the screen, then shows and paints it.
  void FormCreate() override;
  // The bar takes Position; the box closes when that is the end.
  void UpdatePosition(int Position);
  void UpdateMessage(const std::string& Message);
  int GetPosition() const;

private:
  std::string message_;
};

// Closes the box the variable holds, if any, and puts a new one there; the
// variable is cleared when that box goes.
void ShowProgressForm(TProgressForm*& Var, const std::string& Message, int Range);
