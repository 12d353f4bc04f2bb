// Tarsine5: the console program. Starts the console as the main form's
// start-up gives it, shows its screens as windows when a display can be
// opened (headless otherwise, or when TARSINE_HEADLESS is set), runs the
// message loop, and ends with the exit state's action. A termination
// signal closes the main form without asking anything.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/MasterForm.h"
#include "core/lib/Utils.h"
#include "extcontrol/ExternalModule.h"
#include "links/io/IODeviceManager.h"
#include "network/ConsoleNetwork.h"
#include "network/diagnostics/MessageLogging.h"
#include "platform/sys/Instance.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/monitoring/AudioSync.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/processing/FennikRackAllocators.h"
#include "screens/processing/FennikRackCommands.h"
#include "screens/processing/FennikRackPresetLibrary.h"
#include "screens/processing/pellark/VorneChannels.h"
#include "screens/strips/StripScreens.h"
#include "surface/banks/SurfaceUnit.h"

namespace {
bool DisplayWanted() {
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::strcmp(headless, "0") != 0) return false;
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Without its folder the console would run with no settings, no log and
  // nothing to recover from: it says so and does not start.
  if (const std::string why = sys::ProgramHomeProblem(); !why.empty()) {
    std::fprintf(stderr, "Tarsine5: %s\n", why.c_str());
    return 1;
  }
  // Signals are taken by a thread of their own from the start, before any
  // other thread exists: a request that comes before the main window does
  // ends the program at once; later ones go to the window.
  sys::OnCloseRequest([] {
    const sys::HWND w = MainWindowHandle.load();
    if (!w || !sys::PostMessage(w, UM_STOP_SIGNAL, 0, 0)) std::_Exit(0);
  });
  sys::OnRaiseRequest([] {
    if (const sys::HWND w = MainWindowHandle.load()) sys::PostMessage(w, UM_RAISE_WINDOW, 0, 0);
  });
  // The screens are ordinary windows of the forms' sizes on a desktop.
  const bool windows = DisplayWanted() && ui::OpenDisplay(true);
  InstallStripScreens();
  InstallSurfaceForms();
  InstallExternalModules();
  InstallAudioIOCommands();
  InstallIODeviceManager();
  InstallAudioSyncCommands();
  InstallGroupToGroupSources();
  InstallFennikRackAllocator();
  RegisterFennikRackCommands();
  InstallFennikRackPresetLibrary();
  InstallConsoleNetwork();
  InstallMessageLogging();
  InstallVorneProcessing();
  TMasterForm* form = StartConsoleProgram(args);
  if (!form) {
    if (windows) ui::CloseDisplay();
    return 0;
  }
  form->OnReport = [](const std::string& text) {
    std::printf("Tarsine5: %s\n", text.c_str());
    std::fflush(stdout);
  };
  for (const auto& r : form->Reports) std::printf("Tarsine5: %s\n", r.c_str());
  std::fflush(stdout);
  ui::Application().Run();
  EndConsoleProgram();
  if (windows) ui::CloseDisplay();
  return 0;
}
