// Starts the console side as the program does and then checks every hook
// table: each hook whose owning unit is built (its source file is in the
// tree) must be set by then. A routine that is built but that nothing in the
// program connects fails here, not in the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/MasterForm.h"
#include "core/lib/HookOwners.h"
#include "core/lib/Log.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/ExternalModule.h"
#include "links/io/IODeviceManager.h"
#include "links/metering/LinkHooks.h"
#include "screens/monitoring/AudioSync.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/processing/FennikRackAllocators.h"
#include "screens/processing/FennikRackPresetLibrary.h"
#include "screens/strips/StripScreens.h"
#include "surface/banks/SurfaceUnit.h"
#include "support/TempDir.h"

namespace {

bool UnitBuilt(const std::string& Owner) {
  return std::filesystem::exists(std::string(TARSINE_SOURCE_DIR) + "/" + Owner + ".cpp");
}

std::vector<tHookOwner> EveryHookTable() {
  std::vector<tHookOwner> all;
  for (auto list : {ModelHookOwners, LinkHookOwners, MainFormHookOwners, SessionHookOwners, StripHookOwners}) {
    auto part = list();
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST(HookCheck, EveryHookOfABuiltUnitIsSetOnceTheConsoleHasStarted) {
  testsupport::TempDir dir;
  SetLogConsoleFolder([&] { return dir.path(); });
  {
    // The program's start (StartConsoleProgram): the screens connect
    // themselves, then the main form is made and connects the layers below
    // it; point this at a later start-up routine when the connecting moves
    // there.
    InstallStripScreens();
    InstallSurfaceForms();
    InstallIODeviceManager();
    InstallAudioSyncCommands();
    InstallExternalModules();
    InstallFennikRackAllocator();
    InstallFennikRackPresetLibrary();
    InstallGroupToGroupSources();
    TMasterForm form(std::vector<std::string>{"Tarsine5"});
    std::vector<std::string> unset;
    for (const tHookOwner& h : EveryHookTable())
      if (UnitBuilt(h.Owner) && !h.Set) unset.push_back(h.Hook + " (" + h.Owner + ")");
    EXPECT_TRUE(unset.empty()) << [&] {
      std::string text = "built but never connected:";
      for (auto& u : unset) text += "\n  " + u;
      return text;
    }();
  }
  SetLogConsoleFolder(nullptr);
}

TEST(HookCheck, AnEntryOfABuiltUnitLeftUnsetIsFound) {
  // The main form is built: without its connection a command from another
  // console would be dropped, and the check names the entry.
  LinkConsoleHooks.ExecuteCommand = nullptr;
  bool found = false;
  for (const tHookOwner& h : EveryHookTable())
    if (h.Hook == "LinkConsoleHooks.ExecuteCommand") found = UnitBuilt(h.Owner) && !h.Set;
  EXPECT_TRUE(found);
}

TEST(HookCheck, TheOwnerListsNameEveryEntryOnceWithAUnit) {
  std::vector<std::string> seen;
  for (const tHookOwner& h : EveryHookTable()) {
    EXPECT_FALSE(h.Owner.empty()) << h.Hook;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), h.Hook), 0) << h.Hook;
    seen.push_back(h.Hook);
  }
  // The main form is built and fills the links' console entries.
  EXPECT_TRUE(UnitBuilt("console/MasterForm"));
}

}  // namespace
