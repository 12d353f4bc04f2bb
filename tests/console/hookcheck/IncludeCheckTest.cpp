// Reads every #include of the product and holds it against the layer
// table of the design: a unit may include its own layer and the ones below
// it, never one above (the program's main, which starts every layer, is the
// one exception), and no two feature folders include each other. The
// includes that break the table today are listed in IncludeBaseline.txt:
// the check fails on any new one, and on a listed one that no longer
// occurs, so the list only shrinks. A pair of feature folders that include
// each other fails at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/hookcheck/SourceTree.h"

namespace {

constexpr int kNoLayer = 0;

// The layer of a source path by its folder; 0 for the folders outside the
// console program's table (the engine host programs, the plug-in bridge,
// the tools).
int LayerOf(const std::string& Path) {
  auto in = [&](const char* Folder) { return Path.rfind(Folder, 0) == 0; };
  if (in("platform/")) return 1;
  if (in("core/lib/")) return 2;
  if (in("core/engine/")) return 3;
  if (in("core/model/") || in("core/modules/")) return 4;
  if (in("links/")) return 5;
  if (in("ui/kit/")) return 6;
  // The screens of the feature models' folders are features.
  if (in("snapshots/panels/") || in("automation/editor/") || in("automation/panels/")) return 10;
  if (in("snapshots/") || in("automation/")) return 7;
  const bool feature = in("screens/") || in("surface/") || in("extcontrol/") || in("network/");
  // The stores of a feature folder are feature models.
  if (feature && Path.find("/model/") != std::string::npos) return 7;
  if (in("console/commands/") || in("console/sessions/")) return 8;
  if (in("console/")) return 9;
  if (feature) return 10;
  return kNoLayer;
}

// The feature folder a unit belongs to: its first two folders (screens/io
// with all of screens/io/routing/, surface/banks), or its top folder for a
// unit that lies in it directly (network).
std::string FeatureFolderOf(const std::string& Path) {
  const size_t first = Path.find('/');
  if (first == std::string::npos) return "";
  const size_t second = Path.find('/', first + 1);
  return second == std::string::npos ? Path.substr(0, first) : Path.substr(0, second);
}

// The quoted includes of a file that name a file of the tree.
std::vector<std::string> IncludesOf(const std::string& Text) {
  std::vector<std::string> found;
  size_t at = 0;
  while ((at = Text.find("#include \"", at)) != std::string::npos) {
    at += 10;
    const size_t end = Text.find('"', at);
    if (end == std::string::npos) break;
    found.push_back(Text.substr(at, end - at));
    at = end;
  }
  return found;
}

struct tIncludeFindings {
  std::set<std::string> Against;      // "file -> header" against the table
  std::set<std::string> FolderCycles;  // "folder -> folder", the pair sorted
};

tIncludeFindings ReadIncludes() {
  tIncludeFindings r;
  std::map<std::string, std::set<std::string>> folderUses;
  for (const sourcetree::tSourceFile& f : sourcetree::ProductSources()) {
    if (f.Path == "console/Tarsine5.cpp") continue;
    const int from = LayerOf(f.Path);
    if (from == kNoLayer) continue;
    for (const std::string& inc : IncludesOf(f.Text)) {
      const int to = LayerOf(inc);
      if (to == kNoLayer) continue;
      if (to > from) r.Against.insert(f.Path + " -> " + inc);
      if (from == 10 && to == 10 && FeatureFolderOf(inc) != FeatureFolderOf(f.Path))
        folderUses[FeatureFolderOf(f.Path)].insert(FeatureFolderOf(inc));
    }
  }
  for (const auto& [a, uses] : folderUses)
    for (const std::string& b : uses)
      if (a < b && folderUses.count(b) && folderUses.at(b).count(a)) r.FolderCycles.insert(a + " -> " + b);
  return r;
}

// What a list holds that the other does not.
std::vector<std::string> Missing(const std::set<std::string>& From, const std::set<std::string>& In) {
  std::vector<std::string> out;
  std::set_difference(From.begin(), From.end(), In.begin(), In.end(), std::back_inserter(out));
  return out;
}

void ExpectSameAsBaseline(const std::set<std::string>& Found, const std::string& File) {
  const std::vector<std::string> lines = sourcetree::ListFile(File);
  const std::set<std::string> baseline(lines.begin(), lines.end());
  EXPECT_TRUE(Missing(Found, baseline).empty())
      << "includes against the layer table, new since " << File << ":" << sourcetree::Lines(Missing(Found, baseline));
  EXPECT_TRUE(Missing(baseline, Found).empty())
      << "gone from the code: take them off " << File << ":" << sourcetree::Lines(Missing(baseline, Found));
}

TEST(IncludeCheck, FoldersMapToTheLayersOfTheTable) {
  struct Case {
    const char* path;
    int layer;
  };
  for (const Case& c : std::vector<Case>{{"platform/ui/Forms.h", 1},
                                         {"core/lib/ByteOrder.h", 2},
                                         {"core/engine/EngineWords.h", 3},
                                         {"core/model/Console.h", 4},
                                         {"core/modules/FaderModule.h", 4},
                                         {"core/model/RackTable.h", 4},
                                         {"links/io/Optocore.h", 5},
                                         {"links/metering/Metering.h", 5},
                                         {"ui/kit/TouchForms.h", 6},
                                         {"snapshots/SnapshotList.h", 7},
                                         {"screens/monitoring/model/MonitorLists.h", 7},
                                         {"console/sessions/SessionFile.h", 8},
                                         {"console/commands/CommandManager.h", 8},
                                         {"console/MasterForm.h", 9},
                                         {"screens/strips/StripScreens.h", 10},
                                         {"surface/banks/SurfaceUnit.h", 10},
                                         {"host/Tr7EHA/PipeManager.h", kNoLayer}})
    EXPECT_EQ(LayerOf(c.path), c.layer) << c.path;
  const std::vector<std::string> inc = IncludesOf("#include <vector>\n#include \"core/lib/Log.h\"\n");
  EXPECT_EQ(inc, std::vector<std::string>{"core/lib/Log.h"});
}

TEST(IncludeCheck, UnitsBelongToTheirFeatureFolder) {
  struct Case {
    const char* path;
    const char* folder;
  };
  for (const Case& c : std::vector<Case>{{"screens/io/routing/Routing.h", "screens/io"},
                                         {"screens/io/AMMPanel.h", "screens/io"},
                                         {"screens/strips/channellist/ChannelSelect.cpp", "screens/strips"},
                                         {"surface/banks/SurfaceUnit.h", "surface/banks"},
                                         {"network/ConsoleNetwork.h", "network"},
                                         {"extcontrol/frames/ExternalFrames.h", "extcontrol/frames"}})
    EXPECT_EQ(FeatureFolderOf(c.path), c.folder) << c.path;
}

TEST(IncludeCheck, NoIncludeRunsAgainstTheLayerTableBeyondTheListedOnes) {
  const tIncludeFindings found = ReadIncludes();
  ASSERT_GT(sourcetree::ProductSources().size(), 100u);
  ExpectSameAsBaseline(found.Against, "IncludeBaseline.txt");
  std::cout << "includes against the layer table: " << found.Against.size() << "\n";
}

TEST(IncludeCheck, NoTwoFeatureFoldersIncludeEachOther) {
  const std::set<std::string> cycles = ReadIncludes().FolderCycles;
  EXPECT_TRUE(cycles.empty()) << "feature folders that include each other (reach the other's panels through the "
                                 "open-panel registry, its services through its hooks):"
                              << sourcetree::Lines(std::vector<std::string>(cycles.begin(), cycles.end()));
}

}  // namespace
