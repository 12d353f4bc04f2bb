// A window on the test thread that stands as the main window and records
// the overload notices posted to it (code, parameter). Every code is
// re-armed when it opens and when it closes, so each test sees its own
// first notice. Messages arrive when the test runs the message loop.
#pragma once

#include <utility>
#include <vector>

#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "platform/sys/Messages.h"

namespace testsupport {

class tOverloadWindow {
public:
  tOverloadWindow() {
    ReArm();
    Window = sys::AllocateHWnd([this](sys::TMessage& m) {
      if (m.Msg == sys::UM_OVERLOAD) Notices.emplace_back(int(m.WParam), int(m.LParam));
    });
    MainWindowHandle.store(Window);
  }
  ~tOverloadWindow() {
    MainWindowHandle.store(0);
    sys::DeallocateHWnd(Window);
    ReArm();
  }
  tOverloadWindow(const tOverloadWindow&) = delete;
  tOverloadWindow& operator=(const tOverloadWindow&) = delete;

  int Count(int Code) const {
    int n = 0;
    for (const auto& p : Notices) n += p.first == Code;
    return n;
  }

  std::vector<std::pair<int, int>> Notices;

private:
  static void ReArm() {
    for (int c = 0; c < 256; ++c) ClearOverload(uint8_t(c));
  }
  sys::HWND Window = 0;
};

}  // namespace testsupport
