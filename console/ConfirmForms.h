// The confirmation box: "Please Confirm" with a message and Yes and No,
// always on top of its screen. The owner learns the answer through its
// confirm event; the box closes itself after either answer. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/kit/TouchForms.h"

class tKXButton32;
class tConfirmForm;

using tConfirmEvent = std::function<void(tConfirmForm* Sender, bool Confirmed)>;

class tConfirmForm : public TTouchForm {
public:
  explicit tConfirmForm(ui::TComponent* owner);
  ~tConfirmForm() override;

  tKXButton32* YesButton = nullptr;
  tKXButton32* NoButton = nullptr;
  tConfirmEvent ConfirmEvent;
  intptr_t UserData = 0;

  void SetMessage(const std::string& message);
  const std::vector<std::string>& MessageLines() const { return lines_; }
  // Yes or No pressed: the event with the answer, then the box closes.
  void ButtonChange(ui::TObject* sender);
  // Enter, "Y", "y": Yes; Escape, "N", "n": No.
  void FormKeyPress(char key);
  void KeyPress(char& key) override;

protected:
  void PaintBackground() override;

private:
  std::vector<std::string> lines_;
  bool answered_ = false;
};

// The confirmation box opened last, while it is open.
extern tConfirmForm* ActiveConfirmForm;

// Opens a box owned by the owner control, centred in the area (screen
// coordinates) when it fits there, else kept inside the owner's screen.
tConfirmForm* ConfirmBox(ui::TControl* owner, const gfx::TRect& area, const std::string& message,
                         tConfirmEvent onConfirm, intptr_t userData);

// The box run modally: the program's messages are handled while it is
// open, and the call returns once the operator has answered or the box has
// gone (closed unanswered, or the program's message loop ended). Gives 6
// (Yes) or 7 (No; also for a box gone unanswered).
enum : int { mrYes = 6, mrNo = 7 };
int ConfirmBox(ui::TControl* owner, const gfx::TRect& area, const std::string& message);
