// HostBench: the engine host board's bench window, shown as a window when
// a display can be opened (headless otherwise, or when TARSINE_HEADLESS is
// set). No single-instance check: the bench may run beside the console. A
// termination signal closes the window.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/sys/Instance.h"
#include "platform/ui/Forms.h"
#include "tools/hostbench/HostBenchUnit.h"

namespace {
std::atomic<sys::HWND> BenchWindow{0};

bool DisplayWanted() {
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::strcmp(headless, "0") != 0) return false;
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}
}  // namespace

int main() {
  sys::OnCloseRequest([] {
    const sys::HWND w = BenchWindow.load();
    if (!w || !sys::PostMessage(w, UM_CLOSE_BENCH, 0, 0)) std::_Exit(0);
  });
  const bool windows = DisplayWanted() && ui::OpenDisplay(true);
  ui::Application().Install();
  auto* form = new THostBenchForm();
  form->OnHide = [](ui::TObject*) { ui::Application().Terminate(); };
  BenchWindow = form->Handle();
  form->Show();
  ui::Application().Run();
  BenchWindow = 0;
  form->FormClose();
  delete form;
  if (windows) ui::CloseDisplay();
  return 0;
}
