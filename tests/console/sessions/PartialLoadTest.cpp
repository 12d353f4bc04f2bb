// A partial load of the audio IO: the rack table, the socket group lists
// and the socket groups' names come from the file into the running
// console; the reader walks the console section past every group and
// channel, a group output's feed matrix included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/KXStream.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/modules/FeedMatrix.h"
#include "support/ConsoleFixture.h"
#include "SessionStores.h"

using consoletest::ReadFileBytes;
using consoletest::WriteFileBytes;

namespace {

// A rack the operator added: its socket groups stand behind every other
// group of the console.
constexpr int kAddedRack = 5;
constexpr uint8_t kAddedInputs = uint8_t(cgRackInputs + kAddedRack);
constexpr uint8_t kAddedOutputs = uint8_t(cgRackOutputs + kAddedRack);

class PartialLoad : public sessiontest::SessionWorld {
protected:
  void SetUp() override {
    SessionWorld::SetUp();
    // Group outputs carry their feed matrix in the session, and the
    // session's header says so: the reader takes the flags of the file it
    // reads, as the main form connects them.
    ModelScreenHooks.CreateAudioSource = [](uint8_t mode) { return new tAudioSource(mode); };
    ModelScreenHooks.StoreAudioSource = [](tAudioSource* a, tKXStream& s) { a->Store(s); };
    ModelScreenHooks.LoadAudioSource = [this](tKXStream& s) {
      auto* a = new tAudioSource(1);
      a->Load(s);
      ++matricesRead;
      return a;
    };
    ModelScreenHooks.FreeAudioSource = [this](tAudioSource* a) {
      ++matricesFreed;
      delete a;
    };
    ModelConsoleHooks.SessionHeaderFlags = [] { return SessionState.HeaderFlags; };
  }
  void TearDown() override {
    SaveLoadFilter = tSaveLoadFilter();
    PartialLoadPending = false;
    SessionWorld::TearDown();
  }

  // A console with group outputs of several widths and an added rack whose
  // socket groups were appended after them.
  void BuildConsole() {
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    rec.nGroups[0] = 2;
    rec.nGroups[1] = 2;
    rec.nGroups[5] = 1;
    rec.SampleFrequency = 48000;
    ConsoleRec = rec;
    Build(rec);
    RackTable[kAddedRack].RackType = 1;
    RackTable[kAddedRack].EnginePort = 9;
    RackTable[kAddedRack].ChannelMode = 16;
    TheConsole->AddSocketPort(kAddedRack);
    TheConsole->Add(tGroup::Create(TheConsole, kAddedInputs, 16, "", ""));
    TheConsole->Add(tGroup::Create(TheConsole, kAddedOutputs, 16, "", ""));
    TheConsole->CreateModules();
  }

  static std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (int32_t g = 0; g < TheConsole->Count(); ++g)
      v.push_back(std::to_string(TheConsole->Group(g)->ID) + " " + TheConsole->Group(g)->Name);
    return v;
  }

  int matricesRead = 0, matricesFreed = 0;
};

TEST_F(PartialLoad, AudioIOTakesSocketGroupsAndNamesFromBehindTheGroupOutputs) {
  BuildConsole();
  tConsole::FindGroup(29)->Name = "Stage left";
  tConsole::FindGroup(kAddedInputs)->Name = "Drum riser";
  tConsole::FindGroup(kAddedOutputs)->Name = "Wedges";
  InputSocketGroups.Lines.back().first = "Riser 1-8";
  const auto inputs = InputSocketGroups.Lines;
  const auto outputs = OutputSocketGroups.Lines;
  const std::vector<std::string> names = Names();
  const std::string path = dir.file("io.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);

  // The running console's names and lists are others.
  for (int32_t g = 0; g < TheConsole->Count(); ++g)
    if (TheConsole->Group(g)->ID > cgInternalSources) TheConsole->Group(g)->Name = "other";
  InputSocketGroups.Lines.pop_back();
  OutputSocketGroups.Lines.front().first = "other";
  SaveLoadFilter.Add(loadel::AudioIO);
  matricesRead = matricesFreed = 0;
  std::string error;
  ASSERT_EQ(PartialLoadChannels(path, &error), 0) << error;

  EXPECT_EQ(Names(), names);
  EXPECT_EQ(InputSocketGroups.Lines, inputs);
  EXPECT_EQ(OutputSocketGroups.Lines, outputs);
  // Every group output's matrix was read past, and none was kept.
  EXPECT_EQ(matricesRead, tConsole::FindGroup(cgGroupOutputs)->Count());
  EXPECT_EQ(matricesFreed, matricesRead);
}

TEST_F(PartialLoad, ADamagedConsoleSectionLeavesTheRacksAndSocketGroupsAsTheyWere) {
  BuildConsole();
  tConsole::FindGroup(kAddedInputs)->Name = "Drum riser";
  const std::string path = dir.file("io.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  tFileHeaderRec h;
  {
    tKXStream s(path, kxRead);
    uint8_t kind = fkind::Detect, type = 0;
    ASSERT_EQ(ReadFileHeader(s, kind, type, h), 0);
  }
  // The file ends in the middle of its console section, behind the lists.
  const size_t start = size_t(h.Offsets[size_t(SectionIndex(stag::Console, h))]);
  const size_t size = size_t(SectionSize(stag::Console, h));
  bytes.resize(start + size / 2);
  WriteFileBytes(path, bytes);

  tConsole::FindGroup(kAddedInputs)->Name = "kept";
  InputSocketGroups.Lines.pop_back();
  const auto inputs = InputSocketGroups.Lines;
  // The file's rack table, read before its console section, is another.
  RackTable[kAddedRack].ChannelMode = 32;
  RackTable[kAddedRack + 1].RackType = 2;
  std::vector<uint8_t> racks(kRackTableBytes);
  for (int r = 0; r < kRackCount; ++r) PackRackRec(RackTable[r], racks.data() + r * kRackRecBytes);
  SaveLoadFilter.Add(loadel::AudioIO);
  EXPECT_NE(PartialLoadChannels(path), 0);
  EXPECT_EQ(InputSocketGroups.Lines, inputs);
  EXPECT_EQ(tConsole::FindGroup(kAddedInputs)->Name, "kept");
  std::vector<uint8_t> after(kRackTableBytes);
  for (int r = 0; r < kRackCount; ++r) PackRackRec(RackTable[r], after.data() + r * kRackRecBytes);
  EXPECT_EQ(after, racks);
}

}  // namespace
