// Group outputs' feed matrices through the program: started as Tarsine5
// starts (the monitoring screens connect the group-to-group sources, then
// the main form builds the console), every group output has its matrix; an
// operator's changes to its nodes are written with the session, read back
// by a load, passed over by a partial load, and the loaded gains are what
// the engine gets for a group routed into a group of another width.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/SessionCommands.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "platform/sys/Sys.h"
#include "screens/monitoring/GroupToGroup.h"
#include "core/modules/FeedMatrix.h"
#include "support/SimulatedEngine.h"
#include "support/MasterFormWorld.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"

namespace {

// The engine parameter of a group output's leg gain into a target leg.
constexpr uint8_t kLegGainParameter = 36;
// The group sends' route to a group.
constexpr uint8_t kRouteToGroup = 9;

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The bytes of a session file's console section.
std::vector<char> ConsoleSection(const std::string& path) {
  const std::vector<char> bytes = FileBytes(path);
  if (bytes.size() < tFileHeaderRec::kStoredSize) return {};
  std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
  std::copy(bytes.begin(), bytes.begin() + tFileHeaderRec::kStoredSize, head.begin());
  const tFileHeaderRec h = tFileHeaderRec::FromBytes(head);
  const int i = SectionIndex(stag::Console, h);
  if (i == 0) return {};
  const auto from = bytes.begin() + h.Offsets[size_t(i)];
  return {from, from + SectionSize(stag::Console, h)};
}

// Every group output's matrix nodes, by channel ID.
std::map<uint16_t, std::vector<tMatrixNodes>> GroupMatrices() {
  std::map<uint16_t, std::vector<tMatrixNodes>> m;
  tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
  for (int32_t i = 0; groups && i < groups->Count(); ++i) {
    tChannel* ch = groups->Channel(i);
    auto& legs = m[ch->ID()];
    for (int k = 0; ch->BussToBussMatrix && k < ch->BussToBussMatrix->Count(); ++k)
      legs.push_back(ch->BussToBussMatrix->GetFeedMatrix(k)->Nodes);
  }
  return m;
}

tChannel* GroupOfWidth(int Width, int Nth = 0) {
  tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
  for (int32_t i = 0; groups && i < groups->Count(); ++i)
    if (groups->Channel(i)->StereoMode() == Width && Nth-- == 0) return groups->Channel(i);
  return nullptr;
}

class GroupToGroupSession : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    // As Tarsine5 starts: the screens connect themselves before the main
    // form exists.
    InstallGroupToGroupSources();
    // Two stereo groups and a 5.1 group beside a few inputs.
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 4;
    ConsoleRec.nGroups[1] = 2;
    ConsoleRec.nGroups[5] = 1;
  }
  void TearDown() override {
    EndForm();
    if (engine) engine->Stop();
    engine.reset();
    for (tRackRec& r : RackTable) r = tRackRec();
    EndWorld();
    ResetModelHooks();
  }
  void Reset() override {
    ResetRunState();
    NoEngine = true;
    SaveLoadFilter = tSaveLoadFilter();
    PartialLoadPending = false;
  }
  // The program's form in a windowed run with the console built.
  void Start(bool withEngine) {
    if (withEngine) {
      engine = std::make_unique<enginetest::tSimulatedEngine>();
      ASSERT_TRUE(engine->Start());
    }
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = !withEngine;
    form->RecoveryControl();
    ASSERT_NE(TheConsole, nullptr);
    ProcessQueuedInputs();
    if (engine) {
      ASSERT_TRUE(engine->Settle());
    }
  }
  // The operator's load of a session file.
  static int Load(const std::string& file) {
    CommandList->Execute(411, 0, 0, tCommandValue::OfText(file), true);
    ProcessQueuedInputs();
    return LastLoadResult;
  }
  // Node changes of the operator's: a different gain on each group, leg and
  // destination width.
  static void ChangeNodes() {
    tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
    for (int32_t i = 0; i < groups->Count(); ++i) {
      tAudioSource* m = groups->Channel(i)->BussToBussMatrix;
      for (int k = 0; k < m->Count(); ++k) {
        tFeedMatrix* leg = m->GetFeedMatrix(k);
        leg->SetNodeGain(1, 0, 0.01f * float(i + 1) + 0.001f * float(k));
        leg->SetNodeGain(6, k % 6, 0.5f + 0.01f * float(i) + 0.001f * float(k));
        leg->SwitchNode(8, 7, false);
      }
    }
  }

  std::unique_ptr<enginetest::tSimulatedEngine> engine;
};

}  // namespace

TEST_F(GroupToGroupSession, EveryGroupOutputIsBuiltWithAMatrixOfItsWidthAtItsDefaults) {
  Start(false);
  tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
  ASSERT_NE(groups, nullptr);
  ASSERT_EQ(groups->Count(), 3);
  for (int32_t i = 0; i < groups->Count(); ++i) {
    tChannel* ch = groups->Channel(i);
    ASSERT_NE(ch->BussToBussMatrix, nullptr) << ch->ID();
    ASSERT_EQ(ch->BussToBussMatrix->Count(), ch->StereoMode()) << ch->ID();
    const tAudioSource fresh(ch->StereoMode());
    for (int k = 0; k < fresh.Count(); ++k)
      EXPECT_EQ(ch->BussToBussMatrix->GetFeedMatrix(k)->Nodes, fresh.GetFeedMatrix(k)->Nodes) << ch->ID() << " " << k;
  }
}

TEST_F(GroupToGroupSession, ChangedNodesComeBackWithTheSessionAndAreStoredAgainUnchanged) {
  Start(false);
  ChangeNodes();
  const auto changed = GroupMatrices();
  const std::string first = dir.file("show.ses");
  ASSERT_EQ(SaveSessionFile(first, fkind::Session), 0);

  // The running console goes back to its defaults before the load.
  tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
  for (int32_t i = 0; i < groups->Count(); ++i)
    for (int k = 0; k < groups->Channel(i)->BussToBussMatrix->Count(); ++k)
      groups->Channel(i)->BussToBussMatrix->GetFeedMatrix(k)->SetDefaults(false);
  ASSERT_NE(GroupMatrices(), changed);

  ASSERT_EQ(Load(first), 0);
  EXPECT_EQ(GroupMatrices(), changed);
  EXPECT_EQ(SessionState.HeaderFlags & 8, 8) << "the file says it holds the matrices";

  const std::string second = dir.file("again.ses");
  ASSERT_EQ(SaveSessionFile(second, fkind::Session), 0);
  // The console section, where the matrices stand behind their group
  // outputs, is written again byte for byte.
  EXPECT_EQ(ConsoleSection(second), ConsoleSection(first));
}

TEST_F(GroupToGroupSession, APartialLoadReadsPastTheMatricesAndKeepsTheRunningOnes) {
  Start(false);
  tConsole::FindGroup(cgRackInputs)->Name = "Stage left";
  ChangeNodes();
  const auto saved = GroupMatrices();
  const std::string file = dir.file("io.ses");
  ASSERT_EQ(SaveSessionFile(file, fkind::Session), 0);

  tConsole::FindGroup(cgRackInputs)->Name = "other";
  tChannel* stereo = GroupOfWidth(smStereo);
  stereo->BussToBussMatrix->GetFeedMatrix(0)->SetNodeGain(2, 1, 0.75f);
  const auto running = GroupMatrices();
  // A session of a build that did not claim the matrices was read last.
  SessionState.HeaderFlags = 0;
  SaveLoadFilter.Add(loadel::AudioIO);
  std::string error;
  ASSERT_EQ(PartialLoadChannels(file, &error), 0) << error;
  EXPECT_EQ(tConsole::FindGroup(cgRackInputs)->Name, "Stage left") << "the reader got behind every group output";
  EXPECT_EQ(GroupMatrices(), running);
  EXPECT_NE(GroupMatrices(), saved);
}

TEST_F(GroupToGroupSession, TheLoadedGainsReachTheEngineForAGroupRoutedIntoAWiderGroup) {
  Start(true);
  tChannel* stereo = GroupOfWidth(smStereo);
  tChannel* surround = GroupOfWidth(sm51);
  ASSERT_NE(stereo, nullptr);
  ASSERT_NE(surround, nullptr);
  tModule* sends = stereo->FindModule(mtGroupSend, 0);
  ASSERT_NE(sends, nullptr);
  tController* route = sends->FindController(uint8_t(surround->ID() & 0xFF), kRouteToGroup);
  ASSERT_NE(route, nullptr);
  route->SetOutputValue(true, true, 1.0f);
  ProcessQueuedInputs();
  // The left leg feeds the centre at -12 dB instead of its default, the
  // right leg leaves the LFE off.
  stereo->BussToBussMatrix->GetFeedMatrix(0)->SetNodeGain(sm51, 1, 0.25f);
  stereo->BussToBussMatrix->GetFeedMatrix(1)->SetNodeGain(sm51, 5, 0.0f);
  const std::string file = dir.file("mix.ses");
  ASSERT_EQ(SaveSessionFile(file, fkind::Session), 0);
  stereo->BussToBussMatrix->GetFeedMatrix(0)->SetDefaults(false);
  ASSERT_TRUE(engine->Settle());

  ASSERT_EQ(Load(file), 0);
  ASSERT_TRUE(engine->Settle());
  stereo = GroupOfWidth(smStereo);
  surround = GroupOfWidth(sm51);
  const tAudioSource defaults(smStereo);
  std::map<std::pair<int, int>, float> gains;
  for (const auto& m : engine->arrived) {
    if ((m.ID() & 0xFF) != kLegGainParameter) continue;
    const int s = int(m.Channel()) - stereo->nAudioChannel;
    const int k = int(m.Band() & 0x0FFF) - surround->nAudioChannel;
    if (s < 0 || s >= 2 || k < 0 || k >= 6) continue;
    float g;
    const uint32_t w = m.Data(0);
    std::memcpy(&g, &w, 4);
    gains[{s, k}] = g;
  }
  ASSERT_EQ(gains.size(), 12u) << "each leg into each target leg";
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 6; ++k) {
      float want = defaults.GetFeedMatrix(s)->GetNodeGain(sm51, k);
      if (s == 0 && k == 1) want = 0.25f;
      if (s == 1 && k == 5) want = 0.0f;
      EXPECT_EQ(gains[std::make_pair(s, k)], want) << "leg " << s << " into " << k;
    }
}
