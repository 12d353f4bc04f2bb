// A console built whole for a benchmark, and taken down again with
// everything the build left in the model's globals, so that the next build
// in the process starts clean.
#pragma once

#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RTControl.h"

namespace benchsupport {

// TheConsole of Rec's sizes, every module made.
inline void BuildConsole(const tConsoleRec& Rec) {
  new tConsole(Rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
}

inline void FreeConsole() {
  delete TheConsole;
  TheConsole = nullptr;
  delete ChannelBanks;
  ChannelBanks = nullptr;
  InputSocketGroups.Clear();
  OutputSocketGroups.Clear();
  InitialiseEngineChannelPools();
  ClearRTControlQueues();
}

}  // namespace benchsupport
