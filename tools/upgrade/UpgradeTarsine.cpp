// UpgradeTarsine: the service engineer's program that updates every
// updatable part of the console. It runs from the console's program folder
// and ends at once, silently, while the console program (or another service
// tool) holds the console's lock.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lib/BoardLibraries.h"
#include "links/devices/KCIMessenger.h"
#include "core/engine/EngineEthernet.h"
#include "platform/sys/Instance.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "platform/usb/DFU.h"
#include "tools/upgrade/DFUunit.h"
#include "tools/upgrade/MainUnit.h"

namespace {

bool DisplayWanted() {
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::strcmp(headless, "0") != 0) return false;
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

constexpr sys::UINT kCloseRequest = sys::WM_USER + 1;

// The engine host's ports (engine link 52000, card slots 52001 and 52002),
// moved by TARSINE_ENGINE_PORT_OFFSET as the console's are (tests, the demo
// run).
void ApplyEnginePortOffset() {
  const char* text = std::getenv("TARSINE_ENGINE_PORT_OFFSET");
  if (!text || !*text) return;
  char* end = nullptr;
  errno = 0;
  const long offset = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || offset < 1 - 52000L || offset > 65535 - 52002L) {
    std::fprintf(stderr, "UpgradeTarsine: TARSINE_ENGINE_PORT_OFFSET \"%s\" ignored\n", text);
    return;
  }
  EnginePort = static_cast<uint16_t>(52000 + offset);
  KCIBasePort = static_cast<uint16_t>(52001 + offset);
}

}  // namespace

int main(int argc, char**) {
  if (const std::string why = sys::ProgramHomeProblem(); !why.empty()) {
    std::fprintf(stderr, "UpgradeTarsine: %s\n", why.c_str());
    return 1;
  }
  int lock = -1, runningPid = 0;
  if (!sys::AcquireInstanceLock(sys::ProgramFolder() + "/.KelvraConsole.lock", lock, runningPid)) return 0;
  static sys::HWND closeWindow = 0;
  sys::OnCloseRequest([] {
    if (!closeWindow || !sys::PostMessage(closeWindow, kCloseRequest, 0, 0)) std::_Exit(0);
  });
  ApplyEnginePortOffset();
  LoadEApiLibrary();
  const bool windows = DisplayWanted() && ui::OpenDisplay(true);
  std::unique_ptr<usb::tDFULibrary> dfu = usb::LibUsbDFU();
  DFULibrary = dfu.get();
  {
    TMainForm form(nullptr);
    form.ShowCommandWindow = argc > 1;
    // The hidden USB window initialises the DFU library once.
    TDFUForm usbForm(nullptr, "");
    usbForm.Timer.SetEnabled(false);
    form.FormCreate();
    form.Show();
    std::printf("UpgradeTarsine: started on %s\n", form.Caption().c_str());
    std::fflush(stdout);
    closeWindow = sys::AllocateHWnd([&form](sys::TMessage& m) {
      if (m.Msg != kCloseRequest) return;
      // A stop signal ends the program, waiting for no update.
      form.UpdatingRow = 0;
      form.FormClose();
      form.Hide();
    });
    while (form.Visible() && !sys::MessageLoopTerminated()) sys::HandleMessage(100);
    sys::DeallocateHWnd(closeWindow);
    closeWindow = 0;
  }
  DFULibrary = nullptr;
  FreeBoardLibraries();
  if (windows) ui::CloseDisplay();
  sys::ReleaseInstanceLock(lock);
  return 0;
}
