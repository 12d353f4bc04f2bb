// Copy audio through its commands over a built console: the primary copy
// (the input's listen source) and secondary copies, an output with its own
// source refusing a copy, another input taking an output over; the
// copy-audio presets' snapshot, clear, recall, update, rename and delete,
// and their records following a rack's sockets that come and go. A change
// made here is passed on once; one from a peer is not.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "screens/io/CopyAudio.h"
#include "screens/io/model/IOStore.h"
#include "support/ConsoleFixture.h"
#include "CopyAudioWorld.h"

namespace {

// Input sockets of racks 1 and 2, output sockets of racks 2, 3 and 4.
constexpr int kIn1 = (28 + 1) << 8 | 0, kIn2 = (28 + 1) << 8 | 5, kIn3 = (28 + 2) << 8 | 1;
constexpr int kOut1 = (78 + 2) << 8 | 0, kOut2 = (78 + 3) << 8 | 0, kOut3 = (78 + 4) << 8 | 7;

class CopyAudioCommands : public CopyAudioWorld {
protected:
  void SetUp() override {
    CopyAudioWorld::SetUp();
    NetworkLayerHooks.SendCommandString = [this](uint16_t id, uint16_t sub, int32_t index, const std::string& text) {
      texts.push_back(std::to_string(id) + "/" + std::to_string(sub) + " " + std::to_string(index) + " " + text);
    };
  }
  void TearDown() override {
    NetworkLayerHooks.SendCommandString = nullptr;
    CopyAudioWorld::TearDown();
  }
  static void Copy(int sub, int output, int input, bool local = true) {
    CommandList->Execute(2010, uint16_t(sub), output, input, local);
  }
  static void Preset(int sub, int index, const tCommandValue& value = 0, bool local = true) {
    CommandList->Execute(2012, uint16_t(sub), index, value, local);
  }
  static int OutputSockets() {
    int n = 0;
    for (int g = 78; g <= 126; ++g)
      if (const tGroup* group = tConsole::FindGroup(uint8_t(g))) n += group->Count();
    return n;
  }
  static const tCopyAudioPresetRec* Record(const tCopyAudioPreset& p, int output) {
    for (const tCopyAudioPresetRec& r : p.SocketData)
      if (r.OutputSocketID == output) return &r;
    return nullptr;
  }
  std::vector<std::string> texts;
};

TEST_F(CopyAudioCommands, TheFirstCopyIsTheListenSourceAndFurtherCopiesAreSecondary) {
  Copy(1, kOut1, kIn1);
  EXPECT_EQ(CopyTo(kIn1), kOut1) << "an input's first copy is its primary copy";
  EXPECT_EQ(CopiedToBy(kOut1), kIn1);
  Copy(1, kOut2, kIn1);
  EXPECT_EQ(CopyTo(kIn1), kOut1) << "a second copy leaves the listen source";
  EXPECT_EQ(CopiedToBy(kOut2), kIn1) << "and is a secondary copy";
  // The second output becomes the listen source; the first keeps its copy.
  Copy(2, kOut2, kIn1);
  EXPECT_EQ(CopyTo(kIn1), kOut2);
  EXPECT_EQ(CopiedToBy(kOut2), kIn1);
  EXPECT_EQ(CopiedToBy(kOut1), kIn1) << "the old listen source keeps a secondary copy";
  // Ending the listen source's copy leaves the other output as the copy.
  Copy(1, kOut2, 0);
  EXPECT_EQ(CopiedToBy(kOut2), 0);
  EXPECT_EQ(CopyTo(kIn1), kOut1) << "the remaining copy becomes the listen source";
  EXPECT_EQ(CopiedToBy(kOut1), kIn1);
  const std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t>> passed = {
      {2010, 1, kOut1, kIn1}, {2010, 1, kOut2, kIn1}, {2010, 2, kOut2, kIn1}, {2010, 1, kOut2, 0}};
  EXPECT_EQ(sent, passed) << "each passed on once, as received";
  // A peer's copy is taken and not passed back.
  Copy(1, kOut3, kIn2, false);
  EXPECT_EQ(CopyTo(kIn2), kOut3);
  EXPECT_EQ(sent.size(), passed.size());
  // A socket that does not exist: nothing, and nothing passed on.
  Copy(1, (78 + 40) << 8, kIn1);
  Copy(1, kOut3, (28 + 40) << 8);
  EXPECT_EQ(sent.size(), passed.size() + 1) << "an unknown input clears the output's copy and is passed on";
  EXPECT_EQ(CopiedToBy(kOut3), 0);
}

TEST_F(CopyAudioCommands, AnOutputWithItsOwnSourceTakesNoCopyAndAnotherInputTakesAnOutputOver) {
  tOutputSocketModule* busy = OutputSocketOf(Socket(kOut3));
  ASSERT_NE(busy, nullptr);
  ASSERT_NE(busy->SourceRouteControl, nullptr);
  busy->SourceRouteControl->DirectInput(CurrentAutomationTime(), modsupport::RouteValue(int32_t(0x0100u << 16)));
  ASSERT_NE(modsupport::RouteOf(busy->SourceRouteControl->OutputValue), 0);
  Copy(1, kOut3, kIn1);
  EXPECT_EQ(CopyTo(kIn1), 0) << "an output with a source of its own";
  EXPECT_EQ(CopiedToBy(kOut3), 0);
  Copy(2, kOut3, kIn1);
  EXPECT_EQ(CopyTo(kIn1), 0) << "nor as a listen source";
  // A second input copied to an output takes it from the first.
  Copy(1, kOut1, kIn1);
  Copy(1, kOut1, kIn3);
  EXPECT_EQ(CopyTo(kIn1), 0) << "the first input lets go of its copy";
  EXPECT_EQ(CopyTo(kIn3), kOut1);
  EXPECT_EQ(CopiedToBy(kOut1), kIn3);
}

TEST_F(CopyAudioCommands, APresetKeepsTheCopyPatternAndRecallsItAfterEveryCopyWasCleared) {
  Copy(1, kOut1, kIn1);
  Copy(1, kOut2, kIn1);
  Copy(1, kOut3, kIn3);
  sent.clear();
  Preset(201, 0);
  tCopyAudioPresetsList& list = IOStore.CopyAudioPresets;
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.LastRecalledIndex, 0);
  const tCopyAudioPreset& p = *list.Preset(0);
  EXPECT_EQ(p.Name, "");
  EXPECT_EQ(int(p.SocketData.size()), OutputSockets()) << "one record for every output socket";
  EXPECT_EQ(p.SocketData.front().OutputSocketID, 78 << 8) << "in console order";
  struct {
    int Output, Input, ListenSource;
  } const records[] = {{kOut1, kIn1, 1}, {kOut2, kIn1, 0}, {kOut3, kIn3, 1}, {kOut1 + 1, 0, 0}};
  for (const auto& c : records) {
    const tCopyAudioPresetRec* r = Record(p, c.Output);
    ASSERT_NE(r, nullptr) << c.Output;
    EXPECT_EQ(r->InputSocketID, c.Input) << c.Output;
    EXPECT_EQ(r->ListenSource, c.ListenSource) << c.Output;
  }
  EXPECT_EQ(sent, (std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t>>{{2012, 201, 0, 0}}));
  // Clear all: every copy ends here and the command stays here.
  SetSessionChanged(false);
  Preset(208, 0);
  EXPECT_TRUE(SessionChanged);
  for (int s : {kOut1, kOut2, kOut3}) EXPECT_EQ(CopiedToBy(s), 0) << s;
  for (int s : {kIn1, kIn3}) EXPECT_EQ(CopyTo(s), 0) << s;
  EXPECT_EQ(sent.size(), 1u);
  // A peer's recall restores the pattern, listen sources and all.
  list.LastRecalledIndex = -1;
  Preset(200, 0, 0, false);
  EXPECT_EQ(CopyTo(kIn1), kOut1);
  EXPECT_EQ(CopiedToBy(kOut1), kIn1);
  EXPECT_EQ(CopiedToBy(kOut2), kIn1);
  EXPECT_EQ(CopyTo(kIn3), kOut3);
  EXPECT_EQ(list.LastRecalledIndex, 0);
  EXPECT_EQ(sent.size(), 1u) << "a peer's recall and its copies are not passed on";
  // An update takes the present pattern.
  Copy(1, kOut2, 0);
  Preset(201, 0);
  Preset(204, 0);
  EXPECT_EQ(Record(*list.Preset(0), kOut2)->InputSocketID, 0);
  EXPECT_EQ(list.LastRecalledIndex, 0);
  // Out of range: nothing, yet passed on.
  Preset(200, 7);
  EXPECT_EQ(list.LastRecalledIndex, 0);
  EXPECT_EQ(sent.back(), std::make_tuple(uint16_t(2012), uint16_t(200), 7, 0));
}

TEST_F(CopyAudioCommands, ARenameIsCutTo30CharactersAndGoesAsText) {
  Preset(201, 0);
  Preset(206, 0, tCommandValue::OfText("a name well beyond thirty characters long"));
  EXPECT_EQ(IOStore.CopyAudioPresets.Preset(0)->Name, "a name well beyond thirty char");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "2012/206 0 a name well beyond thirty characters long");
  Preset(206, 3, tCommandValue::OfText("none"), false);
  EXPECT_EQ(texts.size(), 1u);
}

TEST_F(CopyAudioCommands, DeletingAPresetMovesTheLastRecalledIndex) {
  struct {
    int Deleted, Count, LastRecalled;
  } const cases[] = {{0, 2, 0}, {1, 2, -1}, {2, 2, 1}, {5, 3, 1}};
  for (const auto& c : cases) {
    IOStore.CopyAudioPresets.Clear();
    for (int i = 0; i < 3; ++i) Preset(201, 0);
    Preset(206, 1, tCommandValue::OfText("middle"));
    IOStore.CopyAudioPresets.LastRecalledIndex = 1;
    Preset(209, c.Deleted);
    EXPECT_EQ(IOStore.CopyAudioPresets.Count(), c.Count) << c.Deleted;
    EXPECT_EQ(IOStore.CopyAudioPresets.LastRecalledIndex, c.LastRecalled) << c.Deleted;
    EXPECT_EQ(sent.back(), std::make_tuple(uint16_t(2012), uint16_t(209), c.Deleted, 0));
  }
}

TEST_F(CopyAudioCommands, ThePresetsFollowARacksSocketsThatGoAndCome) {
  Copy(1, kOut1, kIn3);  // rack 2's input to rack 2's output
  Copy(1, kOut2, kIn3);
  Preset(201, 0);
  const tCopyAudioPreset& p = *IOStore.CopyAudioPresets.Preset(0);
  const size_t all = p.SocketData.size();
  const int rack2 = tConsole::FindGroup(78 + 2)->Count();
  TheConsole->RemoveSocketPort(2);
  EXPECT_EQ(p.SocketData.size(), all - size_t(rack2)) << "the rack's outputs leave every preset";
  EXPECT_EQ(Record(p, kOut1), nullptr);
  ASSERT_NE(Record(p, kOut2), nullptr);
  EXPECT_EQ(Record(p, kOut2)->InputSocketID, 0) << "its inputs copy to nothing";
  EXPECT_EQ(Record(p, kOut2)->ListenSource, 0);
  EXPECT_EQ(Record(p, kOut2 + 1)->OutputSocketID, kOut2 + 1) << "the others keep their records";
  TheConsole->AddSocketPort(2);
  EXPECT_EQ(p.SocketData.size(), all) << "the rack's outputs come back";
  ASSERT_NE(Record(p, kOut1), nullptr);
  TheConsole->AddSocketPort(2);
  EXPECT_EQ(p.SocketData.size(), all) << "a socket held keeps one record";
  // The audio IO cleared with the console clears the presets.
  ModelScreenHooks.ClearCopyAudioPresets();
  EXPECT_EQ(IOStore.CopyAudioPresets.Count(), 0);
}

TEST_F(CopyAudioCommands, TheCommandsAreRegisteredWithTheirNamesGroupsAndLimits) {
  struct {
    uint16_t ID, Sub;
    const char* Description;
    uint16_t MacroGroup;
    int32_t Max;
    bool Text;
  } const cases[] = {
      {2010, 1, "Copy Audio signal", 0, 0, false},        {2010, 2, "Set Listen Source", 0, 0, false},
      {2012, 200, "Recall Copy Audio Preset", 208, 999, false}, {2012, 201, "New Copy Audio Preset", 208, 0, false},
      {2012, 204, "Update Copy Audio Preset", 208, 999, false}, {2012, 206, "Rename Copy Audio Preset", 208, 999, true},
      {2012, 208, "Clear All Copied Audio", 0, 0, false}, {2012, 209, "Delete Copy Audio Preset", 0, 999, false},
  };
  for (const auto& c : cases) {
    const tCommandRec* r = CommandList->Find(c.ID, c.Sub);
    ASSERT_NE(r, nullptr) << c.Sub;
    EXPECT_EQ(r->Description, c.Description);
    EXPECT_EQ(r->MacroGroup, c.MacroGroup) << c.Description;
    EXPECT_EQ(r->MinValue, 0) << c.Description;
    EXPECT_EQ(r->MaxValue, c.Max) << c.Description;
    EXPECT_EQ(r->DataType == cdtString, c.Text) << c.Description;
    EXPECT_EQ(r->MacroHidden, c.Text) << c.Description;
  }
}

}  // namespace
