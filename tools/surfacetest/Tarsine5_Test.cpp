// Tarsine5_Test: the work-surface test program, run with the console
// stopped. It shares the console's single-instance lock: a second start
// raises a running test window and ends; a start while the console or the
// upgrade program runs ends silently. Shown as a window when a display can
// be opened (headless otherwise, or when TARSINE_HEADLESS is set). A
// termination signal closes the window.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/lib/BoardLibraries.h"
#include "core/lib/ISAserial.h"
#include "platform/sys/Instance.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"

namespace {
constexpr sys::UINT kCloseTestWindow = sys::WM_USER + 1;
constexpr sys::UINT kRaiseTestWindow = sys::WM_USER + 2;
std::atomic<sys::HWND> TestWindow{0};
int InstanceLock = -1;

bool DisplayWanted() {
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::strcmp(headless, "0") != 0) return false;
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// The running copy is a test program (its main window is TZ6TestForm), not
// the console or the upgrade program.
bool IsTestProgram(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name == "Tarsine5_Test";
}

// Takes the console's lock; when it is held, raises a running test window.
bool AlreadyRunning() {
  const std::string lockFile = sys::IncludeTrailingPathDelimiter(sys::ProgramFolder()) + ".KelvraConsole.lock";
  int runningPid = 0;
  if (sys::AcquireInstanceLock(lockFile, InstanceLock, runningPid)) return false;
  if (runningPid > 0 && IsTestProgram(runningPid)) sys::RaiseInstance(runningPid);
  return true;
}
}  // namespace

int main() {
  if (AlreadyRunning()) return 0;
  sys::OnCloseRequest([] {
    const sys::HWND w = TestWindow.load();
    if (!w || !sys::PostMessage(w, kCloseTestWindow, 0, 0)) std::_Exit(0);
  });
  // The request comes on the signal thread: showing the window paints it,
  // which only the GUI thread may do, so the window is raised from there.
  sys::OnRaiseRequest([] {
    if (const sys::HWND w = TestWindow.load()) sys::PostMessage(w, kRaiseTestWindow, 0, 0);
  });
  const bool windows = DisplayWanted() && ui::OpenDisplay(true);
  InitialiseSurfaceLinkUnit();
  LoadEApiLibrary();
  InitIndicators32();
  InitLCDGlyphs();
  ui::Application().Install();
  auto* form = new TZ6TestForm();
  form->OnHide = [](ui::TObject*) { ui::Application().Terminate(); };
  TestWindow = sys::AllocateHWnd([form](sys::TMessage& m) {
    if (m.Msg == kCloseTestWindow) form->Hide();
    if (m.Msg == kRaiseTestWindow) {
      form->Show();
      ui::WindowSystemRaise(form);
    }
  });
  form->Show();
  form->Start_ISAS(true);
  ui::Application().Run();
  form->FormClose();
  sys::DeallocateHWnd(TestWindow.exchange(0));
  delete form;
  FinaliseSurfaceLinkUnit();
  FreeBoardLibraries();
  if (windows) ui::CloseDisplay();
  sys::ReleaseInstanceLock(InstanceLock);
  return 0;
}
