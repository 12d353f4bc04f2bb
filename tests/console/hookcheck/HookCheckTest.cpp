// Starts the console side as the program does and then checks every hook
// table: each hook whose owning unit is built (its source file is in the
// tree) must be set by then. A routine that is built but that nothing in the
// program connects fails here, not in the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "console/MasterForm.h"
#include "core/lib/HookOwners.h"
#include "extcontrol/macros/MacroCommands.h"
#include "core/lib/Log.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/ExternalControl.h"
#include "extcontrol/ExternalModule.h"
#include "extcontrol/bridge/DeviceConnections.h"
#include "links/io/CardBoxMessages.h"
#include "links/io/IODeviceManager.h"
#include "links/metering/LinkHooks.h"
#include "network/ConsoleNetwork.h"
#include "network/PluginLink.h"
#include "network/diagnostics/DiagnosticsPanel.h"
#include "network/diagnostics/MessageLogging.h"
#include "network/remotehub/RemoteGUIHub.h"
#include "screens/monitoring/console/AudioSync.h"
#include "screens/monitoring/console/ConsoleSecurity.h"
#include "screens/monitoring/console/HelpForm.h"
#include "screens/monitoring/console/LiveSecurity.h"
#include "screens/monitoring/console/Oscillator.h"
#include "screens/monitoring/console/SessionNotesForm.h"
#include "screens/monitoring/console/SignalsOverForm.h"
#include "screens/monitoring/AuxNodes.h"
#include "screens/monitoring/AuxNodeExpanded.h"
#include "screens/monitoring/AuxSendsPanels.h"
#include "screens/monitoring/AuxToFaders.h"
#include "screens/monitoring/Headphones.h"
#include "snapshots/PivexProcessors.h"
#include "snapshots/panels/SnapshotCommands.h"
#include "snapshots/panels/SnapshotGroupPanels.h"
#include "automation/panels/AutoOptionsPanel.h"
#include "automation/panels/LocatePointsPanel.h"
#include "automation/panels/MixPassesPanel.h"
#include "automation/panels/TransportPanel.h"
#include "screens/monitoring/ChannelFeeds.h"
#include "screens/monitoring/Monitoring.h"
#include "screens/monitoring/OmniSolo.h"
#include "screens/monitoring/SoloScreens.h"
#include "screens/monitoring/Talkback.h"
#include "screens/monitoring/MonitoringLabels.h"
#include "screens/monitoring/MonitorSourcesRoutes.h"
#include "screens/monitoring/Sources.h"
#include "screens/monitoring/SpeakerCheck.h"
#include "screens/monitoring/Speakers.h"
#include "screens/monitoring/UpMixPresets.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/SoloMatrix.h"
#include "screens/processing/DynamicEQForm.h"
#include "screens/processing/EQGraphForm.h"
#include "screens/processing/FennikRackAllocators.h"
#include "screens/processing/FennikRackCommands.h"
#include "screens/processing/FennikRackPresetLibrary.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/processing/FXModules.h"
#include "screens/processing/EffectsRack.h"
#include "screens/processing/FXPresets.h"
#include "screens/processing/FXResources.h"
#include "screens/processing/pellark/VorneChannels.h"
#include "screens/processing/pellark/VornePanels.h"
#include "screens/processing/dynamics/DynamicsExpanded.h"
#include "screens/io/model/Players.h"
#include "screens/io/routing/Routing.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/io/AMMPanel.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/ChatPanel.h"
#include "screens/io/OptocoreMessages.h"
#include "screens/io/OptocoreRemap.h"
#include "screens/io/ChannelNamesForm.h"
#include "screens/io/HDSDIPanel.h"
#include "screens/io/CopyAudio.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "screens/strips/overview/FormSelect.h"
#include "screens/strips/overview/OverviewBank.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/groups/MatrixInputs.h"
#include "surface/groups/UnfoldChannel.h"
#include "support/TempDir.h"
#include "support/TreePaths.h"
#include "console/hookcheck/SourceTree.h"

namespace {

// An owner is a path below the source folder without its extension: "console/MasterForm" is looked
// up as console/MasterForm.cpp. Only the presence of that file counts, so a unit that has just a
// header is taken as not built.
bool UnitBuilt(const std::string& Owner) {
  return std::filesystem::exists(testsupport::SourceDir() + "/" + Owner + ".cpp");
}

// Joins the owner lists of the layers into one. The result is a copy, so it has to be fetched
// after the hooks under test have been set or emptied.
std::vector<tHookOwner> EveryHookTable() {
  std::vector<tHookOwner> all;
  // The tests below see the tables named here and no others: a new owner list has to be added to
  // this line, or its entries go unchecked.
  for (auto list : {ModelHookOwners, LinkHookOwners, MainFormHookOwners, SessionHookOwners, StripHookOwners, KitHookOwners,
                    NetworkHookOwners, AutomationHookOwners}) {
    auto part = list();
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Fails when a hook is empty although its owner's source file exists. Hooks of units that are not
// built yet may be empty; they are counted but not reported.
TEST(HookCheck, EveryHookOfABuiltUnitIsSetOnceTheConsoleHasStarted) {
  testsupport::TempDir dir;
  // The function refers to the local folder object, so it is taken back at the end of the test,
  // before that object goes. The inner block ends first, which means the main form is destroyed
  // while the log folder is still set.
  SetLogConsoleFolder([&] { return dir.path(); });
  {
    // The program's start (StartConsoleProgram): the screens connect
    // themselves, then the main form is made and connects the layers below
    // it; point this at a later start-up routine when the connecting moves
    // there.
    InstallStripScreens();
    // These calls have to be kept in step with the program's start. If an install routine is
    // missing here, the hooks that it alone sets are reported as never connected, even though the
    // program itself may call it.
    InstallMeterBridges();
    InstallFloatingMeters();
    InstallFormSelect();
    InstallOverviewBanks();
    InstallChannelFeeds();
    InstallMonitorSourcesRoutes();
    InstallSourcesPanel();
    InstallSpeakersPanel();
    InstallMonitoringPanel();
    InstallSpeakerCheckPanel();
    InstallFloatingMonitoring();
    InstallUpMixPresets();
    InstallOmniSoloPanel();
    InstallSoloScreens();
    InstallTalkbackPanel();
    InstallHeadphonesPanel();
    InstallAuxToFadersPanel();
    InstallAuxSendsPanels();
    InstallAuxNodeExpanded();
    InstallPivexProcessors();
    InstallSnapshotGroupPanels();
    RegisterSnapshotsCommands();
    InstallTransportPanel();
    InstallLocatePointsPanel();
    InstallMixPassesPanel();
    InstallAutoOptionsPanel();
    RegisterAuxNodesCommands();
    InstallEQGraphForm();
    InstallDynamicEQForm();
    InstallRouting();
    InstallChannelSetupForms();
    RegisterAudioIOPanelCommand();
    RegisterAMMCommands();
    InstallHDSDICardLink();
    InstallCopyAudio();
    InstallPlayers();
    InstallChannelNamesPanel();
    InstallSurfaceForms();
    RegisterMatrixInputsCommands();
    InstallUnfoldStrips();
    InstallIODeviceManager();
    InstallOptocoreMessages();
    InstallOptocoreRemap();
    InstallChatPanel();
    InstallCardBoxMessages();
    InstallAudioSyncCommands();
    InstallConsoleSecurity();
    InstallLiveSecurity();
    InstallOscillator();
    InstallSignalsOverPanel();
    InstallSessionNotesPanel();
    InstallKeyboardHelp();
    InstallExternalModules();
    InstallDeviceConnections();
    InstallExternalControl();
    InstallFennikRackAllocator();
    RegisterFennikRackCommands();
    InstallFennikRackPresetLibrary();
    InstallPresetsPanel();
    InstallVorneProcessing();
    InstallVornePanels();
    InstallDynamicsForms();
    InstallSharcFXResources();
    InstallFXModules();
    InstallFXPresets();
    RegisterEffectsCommands();
    InstallGroupToGroupSources();
    InstallSoloMixMatrix();
    InstallConsoleNetwork();
    InstallPluginLink();
    InstallRemoteGUIHub();
    InstallMessageLogging();
    InstallDiagnosticsPanel();
    RegisterMacroCommands();
    // The hooks are read inside this block, while the main form still lives, because part of them
    // are connected by making it.
    TMasterForm form(std::vector<std::string>{"Tarsine5"});
    std::vector<std::string> unset;
    size_t set = 0, entries = 0;
    for (const tHookOwner& h : EveryHookTable()) {
      ++entries;
      if (h.Set) ++set;
      // Both conditions are needed: an empty hook of an unbuilt unit is expected, and a set hook
      // is in order whoever owns it.
      if (UnitBuilt(h.Owner) && !h.Set) unset.push_back(h.Hook + " (" + h.Owner + ")");
    }
    // The totals are printed for information and decide nothing; the set count may be lower than
    // the number of entries as long as units are still to come.
    std::cout << "hook entries set by the program's start: " << set << " of " << entries << "\n";
    // The text is put together only when the check fails, with one line for each hook and its
    // owner.
    EXPECT_TRUE(unset.empty()) << [&] {
      std::string text = "built but never connected:";
      for (auto& u : unset) text += "\n  " + u;
      return text;
    }();
  }
  SetLogConsoleFolder(nullptr);
}

// Proves that the check above can fail. It empties one entry of a unit known to be built and
// applies the same condition to the list fetched afterwards.
TEST(HookCheck, AnEntryOfABuiltUnitLeftUnsetIsFound) {
  // The main form is built: without its connection a command from another
  // console would be dropped, and the check names the entry.
  LinkConsoleHooks.ExecuteCommand = nullptr;
  // Stays false if no entry has the name searched for, so renaming the hook in the owner list
  // fails this test as well.
  bool found = false;
  for (const tHookOwner& h : EveryHookTable())
    if (h.Hook == "LinkConsoleHooks.ExecuteCommand") found = UnitBuilt(h.Owner) && !h.Set;
  EXPECT_TRUE(found);
}

// An entry with an empty owner would be looked up as a file called ".cpp", count as unbuilt and
// never be reported. The final check on the main form guards the folder itself: with a wrong
// source path every unit would look unbuilt and the first test would pass without checking
// anything.
TEST(HookCheck, TheOwnerListsNameEveryEntryOnceWithAUnit) {
  std::vector<std::string> seen;
  for (const tHookOwner& h : EveryHookTable()) {
    EXPECT_FALSE(h.Owner.empty()) << h.Hook;
    // The name is counted before it is added to the list, so its first appearance gives 0 and a
    // second one gives 1 and fails.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), h.Hook), 0) << h.Hook;
    seen.push_back(h.Hook);
  }
  // The main form is built and fills the links' console entries.
  EXPECT_TRUE(UnitBuilt("console/MasterForm"));
}

// Where each hook-table entry is filled: "Table.Entry = target" in a unit
// of the product, emptying ("= nullptr", "= {}") not counted.
std::map<std::string, std::set<std::string>> HookFillers(const std::set<std::string>& Tables) {
  // Keys have the form "Table.Entry", as in the owner lists. The search works on plain text: an
  // entry filled through a reference or a pointer to its table is not found and has no key here.
  std::map<std::string, std::set<std::string>> fillers;
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const sourcetree::tSourceFile& f : sourcetree::ProductSources()) {
    const std::string& t = f.Text;
    for (const std::string& table : Tables)
      for (size_t at = t.find(table + "."); at != std::string::npos; at = t.find(table + ".", at + 1)) {
        // Skips a match that is the tail of a longer name or a member of something else: searching
        // for "ConsoleHooks." also hits the end of "LinkConsoleHooks.ExecuteCommand", where the
        // character before the match is a "k".
        if (at > 0 && (ident(t[at - 1]) || t[at - 1] == '.')) continue;
        // Both positions start just after the dot; n then runs to the end of the name. In
        // "LinkConsoleHooks.ExecuteCommand = f" the part between e and n is "ExecuteCommand".
        size_t e = at + table.size() + 1, n = e;
        while (n < t.size() && ident(t[n])) ++n;
        const std::string entry = t.substr(e, n - e);
        while (n < t.size() && std::isspace(static_cast<unsigned char>(t[n]))) ++n;
        // Accepts a single "=" only. A call, a read or a comparison with "==" does not fill the
        // entry, and the length test keeps t[n + 1] inside the text.
        if (n + 1 >= t.size() || t[n] != '=' || t[n + 1] == '=') continue;
        size_t v = n + 1;
        while (v < t.size() && std::isspace(static_cast<unsigned char>(t[v]))) ++v;
        // The position v can reach the end of the text but not pass it, and compare accepts that
        // position, so no further length test is needed.
        if (t.compare(v, 7, "nullptr") == 0 || t.compare(v, 2, "{}") == 0) continue;
        // A set keeps a unit once even if it fills the entry in several places, and lets several
        // units stand for the same entry.
        fillers[table + "." + entry].insert(sourcetree::UnitOf(f.Path));
      }
  }
  return fillers;
}

// Keeps UnbuiltOwners.txt and the owner lists in agreement from both sides. A misspelt owner would
// otherwise look like a unit not built yet, and its hooks would be left out of the start check
// without notice.
TEST(HookCheck, EveryOwnerIsAUnitOfTheTreeOrOnTheListOfUnitsToCome) {
  const std::vector<std::string> toCome = sourcetree::ListFile("UnbuiltOwners.txt");
  // With an empty list the two checks on its lines would pass without having looked at anything,
  // so the test stops here.
  ASSERT_FALSE(toCome.empty());
  std::vector<std::string> unknown, builtNow, unused;
  std::set<std::string> named;
  for (const tHookOwner& h : EveryHookTable()) {
    // Collects the owners in use for the reverse check below, which looks for listed units that no
    // entry names.
    named.insert(h.Owner);
    if (!UnitBuilt(h.Owner) && std::find(toCome.begin(), toCome.end(), h.Owner) == toCome.end())
      unknown.push_back(h.Hook + " (" + h.Owner + ")");
  }
  for (const std::string& o : toCome) {
    // The two conditions are independent: a listed unit that has been built and is named by no
    // entry appears in both reports.
    if (UnitBuilt(o)) builtNow.push_back(o);
    if (!named.count(o)) unused.push_back(o);
  }
  EXPECT_TRUE(unknown.empty()) << "owners that are no unit of the tree and not listed as to come:"
                               << sourcetree::Lines(unknown);
  EXPECT_TRUE(builtNow.empty()) << "built now, to be taken off UnbuiltOwners.txt:" << sourcetree::Lines(builtNow);
  EXPECT_TRUE(unused.empty()) << "listed as to come but named by no entry:" << sourcetree::Lines(unused);
}

TEST(HookCheck, EachEntryNamesTheUnitThatFillsIt) {
  // The table is the part before the first dot, "LinkConsoleHooks" for
  // "LinkConsoleHooks.ExecuteCommand". Hooks without a dot add no table, since the scan looks for
  // a table name followed by a dot.
  std::set<std::string> tables;
  for (const tHookOwner& h : EveryHookTable())
    if (h.Hook.find('.') != std::string::npos) tables.insert(h.Hook.substr(0, h.Hook.find('.')));
  const auto fillers = HookFillers(tables);
  // The scan itself: the main form fills the links' command entry.
  ASSERT_TRUE(fillers.count("LinkConsoleHooks.ExecuteCommand"));
  // The assertion before it has to stay first, because at() throws when the key is missing.
  EXPECT_TRUE(fillers.at("LinkConsoleHooks.ExecuteCommand").count("console/MasterForm"));
  std::vector<std::string> wrong;
  for (const tHookOwner& h : EveryHookTable()) {
    auto f = fillers.find(h.Hook);
    // An entry for which the scan found no filler is passed over, not reported. With several
    // fillers it is enough that the owner is one of them, so an entry is wrong only if others fill
    // it and its owner does not.
    if (f == fillers.end() || f->second.count(h.Owner)) continue;
    std::string by;
    for (const std::string& u : f->second) by += " " + u;
    wrong.push_back(h.Hook + " names " + h.Owner + ", filled by" + by);
  }
  EXPECT_TRUE(wrong.empty()) << "entries naming a unit that does not fill them:" << sourcetree::Lines(wrong);
}

}  // namespace
