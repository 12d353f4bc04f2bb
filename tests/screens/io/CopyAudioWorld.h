// A built console with copy audio installed, for the copy-audio tests: two
// inputs, every rack's socket groups, the commands a change passes on kept
// in `sent`, and who copies to whom read from the sockets' controls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "screens/io/CopyAudio.h"
#include "screens/io/model/IOStore.h"
#include "support/ConsoleFixture.h"

class CopyAudioWorld : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsole::BuildSocketGroups(true);
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
    FreeCommandList();
    IOStore.CopyAudioPresets.Clear();
    InstallCopyAudio();
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      sent.emplace_back(id, sub, index, value);
    };
  }
  void TearDown() override {
    NetworkLayerHooks.SendCommand = nullptr;
    ModelScreenHooks.ClearCopyAudioPresets = nullptr;
    ModelScreenHooks.AddCopyAudioSockets = nullptr;
    ModelScreenHooks.RemoveCopyAudioSockets = nullptr;
    IOStore.CopyAudioPresets.Clear();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  static tChannel* Socket(int id) { return TheConsole->FindChannelID(uint16_t(id)); }
  // The output an input's primary copy goes to; the input an output carries.
  static int CopyTo(int input) {
    tInputSocketModule* in = InputSocketOf(Socket(input));
    return in && in->CopyToRouteControl
               ? modsupport::RouteChannelID(modsupport::RouteOf(in->CopyToRouteControl->OutputValue))
               : -1;
  }
  static int CopiedToBy(int output) {
    tOutputSocketModule* out = OutputSocketOf(Socket(output));
    return out && out->CopiedToByControl
               ? modsupport::RouteChannelID(modsupport::RouteOf(out->CopiedToByControl->OutputValue))
               : -1;
  }
  std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t>> sent;
};
