// The plain controls of the upgrade program's windows.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Controls.h"

// A line of text (labels, the message panel, the text buttons).
class TUpgradeLabel : public ui::TControl {
 public:
  explicit TUpgradeLabel(ui::TComponent* owner) : ui::TControl(owner) {}
  void Paint() override;
  // A press and release over the label, as a button takes them.
  void Click() {
    if (Enabled() && OnClick) OnClick();
  }
  std::function<void()> OnClick;
};

namespace ui {
class TWinControl;
}

// A Yes/No question in a small window over the owner; waits (running the
// message loop) until one is clicked, or until the window is closed (No).
bool AskYesNoQuestion(ui::TWinControl* owner, const std::string& title, const std::string& text);
