// The console program's main form run in-process and offline, with its
// console folder in a benchmark's own folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/RTControl.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Messages.h"
#include "ui/kit/Indicators32.h"

namespace benchsupport {

// The largest console type with its folder and log in Folder, the command
// list and the indicators ready: what the program sets before its form.
inline void PrepareConsoleProgram(const std::string& Folder) {
  SetConsoleType(kTarsine5ConsoleType, Folder);
  SetLogConsoleFolder([Folder] { return Folder; });
  EnsureCommandList();
  InitIndicators32();
}

// The main form, its console built by the recovery start with no engine.
inline std::unique_ptr<TMasterForm> StartOfflineMaster() {
  auto form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
  NoEngine = true;
  form->RecoveryControl();
  return form;
}

// The form closed and the console it built taken down, the messages it
// left handled.
inline void CloseOfflineMaster(std::unique_ptr<TMasterForm>& Form) {
  Form.reset();
  sys::ProcessMessages();
  delete TheConsole;
  TheConsole = nullptr;
  ClearRTControlQueues();
  SetLogConsoleFolder(nullptr);
}

}  // namespace benchsupport
