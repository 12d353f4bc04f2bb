// A built console at the engine simulator whose FennikRack channels get
// their engine channels from the real allocator, with the rack commands and
// the preset library registered as the program starts them.
#pragma once

#include "core/modules/ModuleEngineFixture.h"

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/modules/FennikRackModule.h"
#include "core/modules/ModuleSupport.h"
#include "screens/processing/FennikRackAllocators.h"
#include "screens/processing/FennikRackCommands.h"
#include "screens/processing/FennikRackPresetLibrary.h"
#include "screens/processing/model/Presets.h"

namespace moduletest {

class FennikRackEngine : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    PresetsList.reset();
    FreeCommandList();
    for (int n = 0; n < tFennikRackAllocator::kEngineChannels; ++n)
      ASSERT_FALSE(FennikRackAllocator().InUse(n)) << "left by an earlier test: " << n;
    InstallFennikRackAllocator();
    RegisterFennikRackCommands();
    InstallFennikRackPresetLibrary();
    BuildConsole();
    group = tConsole::FindGroup(cgFennikRack);
    ASSERT_NE(group, nullptr);
    Arrived();
  }
  void TearDown() override {
    NetworkLayerHooks.SendPanelCommand = nullptr;
    NetworkLayerHooks.SendCommand = nullptr;
    ExternalLayerHooks.WriteRelayCommand = nullptr;
    ModelConsoleHooks.ShowInformation = nullptr;
    FreeCommandList();
    PresetsList.reset();
    SetSessionChanged(false);
    // The console goes with the allocator still connected: every rack gives
    // its engine channel back.
    ModuleEngine::TearDown();
  }

  tChannel* Rack(int Index) const { return group->Channel(Index); }
  static tFennikRackModule* RackModule(tChannel* c) {
    return c ? dynamic_cast<tFennikRackModule*>(c->FindModule(mtFennikRack, 0)) : nullptr;
  }
  // Racks beyond the console's own, at the end of the rack group.
  tChannel* AddRack(int Index) {
    auto* c = tChannel::Create(group, uint16_t((cgFennikRack << 8) + Index), 0, smMono);
    group->Add(c);
    return c;
  }
  static std::vector<tMsg> OnChannel(const std::vector<tMsg>& v, int Channel) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Channel == Channel) r.push_back(m);
    return r;
  }

  tGroup* group = nullptr;
};

}  // namespace moduletest
