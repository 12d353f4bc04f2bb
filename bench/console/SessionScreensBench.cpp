// The load screen opened on a folder of 1000 sessions, to its first paint:
// the command that opens it, the folder tree, the listing with every file's
// summary read from its header, the grid filled, and the main form painted
// with the screen on it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchFolder.h"
#include "bench/support/ConsoleProgram.h"
#include "console/ConsoleBuilder.h"
#include "console/MasterForm.h"
#include "console/SessionLoad.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/RTControl.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "ui/kit/Indicators32.h"

namespace {

void BM_LoadScreenOnAThousandSessions(benchmark::State& state) {
  const int files = int(state.range(0));
  benchsupport::tBenchFolder folder;
  benchsupport::PrepareConsoleProgram(folder.Path);
  sys::SetDrives({});
  auto form = benchsupport::StartOfflineMaster();
  const std::string show = ProjectsFolder() + "tour/";
  std::filesystem::create_directories(show);
  if (SaveSessionFile(show + "show0000.ses", fkind::Session) != 0) {
    state.SkipWithError("cannot write a session");
    return;
  }
  for (int i = 1; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "show%04d.ses", i);
    std::filesystem::copy_file(show + "show0000.ses", show + name);
  }
  for (int i = 0; i < 20; ++i) std::filesystem::create_directories(ProjectsFolder() + "other" + std::to_string(i));
  ::SessionFileName = show + "show0000.ses";
  int listed = 0;
  for (auto _ : state) {
    CommandList->Execute(410, 0, 0, 1, true);
    if (!LoadSessionForm) {
      state.SkipWithError("the screen did not open");
      break;
    }
    form->PaintAll();
    state.PauseTiming();
    listed = LoadSessionForm->DisplayList->Count();
    LoadSessionForm->CloseScreen();
    sys::ProcessMessages();
    state.ResumeTiming();
  }
  state.counters["files"] = double(listed);
  benchsupport::CloseOfflineMaster(form);
}
BENCHMARK(BM_LoadScreenOnAThousandSessions)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
