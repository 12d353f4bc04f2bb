/*
 * Shows a small Yes/No window and runs the message loop until a label is clicked, the window
 * closes or the program ends; anything but Yes gives false.
 */
#include "tools/upgrade/UpgradeControls.h"

#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"

bool AskYesNoQuestion(ui::TWinControl* owner, const std::string& title, const std::string& text) {
  ui::TForm form(owner);
  form.SetText(title);
  form.SetBounds(200, 200, 420, 140);
  if (owner) form.SetParent(owner);
  auto* question = new TUpgradeLabel(&form);
  question->SetParent(&form);
  question->SetBounds(10, 10, 400, 60);
  question->SetText(text);
  // Stays -1 until a click stores the caption's index: 0 for Yes, 1 for No.
  int answer = -1;
  const char* captions[2] = {"Yes", "No"};
  for (int i = 0; i < 2; ++i) {
    auto* b = new TUpgradeLabel(&form);
    b->SetParent(&form);
    b->SetBounds(100 + 140 * i, 100, 80, 25);
    b->SetText(captions[i]);
    b->OnClick = [&answer, i] { answer = i; };
    b->OnMouseUp = [b](ui::TObject*, ui::TMouseButton, ui::TShiftState, int, int) { b->Click(); };
  }
  form.Show();
  while (answer < 0 && form.Visible() && !sys::MessageLoopTerminated()) sys::HandleMessage(100);
  form.Hide();
  return answer == 0;
}
