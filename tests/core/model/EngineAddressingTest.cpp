/*
 * Checks how controls, modules and channels are turned into engine numbers, and how the limited
 * engine resources are shared out. Control IDs and lookup tables come first, then the channel
 * pools, the effects resources and the module gangs, and last the start-up messages, the solo
 * warning and the copy rules. Finding and taking are separate steps: a find call only reports
 * where a free run starts, and the allocate call marks it. Pools, resources and gangs are shared
 * state of the whole program, so their fixtures set them up afresh before each test.
 */
#include "core/model/EngineAddressing.h"

#include "core/model/ConsoleRec.h"
#include "core/model/ModelHooks.h"

#include <gtest/gtest.h>

namespace {

// Five bytes are seen through overlapping views. ID32 covers bytes 0 to 3 with the parameter
// lowest, so 11 22 33 44 reads 0x44332211. The signal views cover bytes 1 to 4, and Group and
// ChannelType are two names for byte 4.
TEST(ControlID, LayoutAndViews) {
  tControlID id(0x11, 0x22, 0x33, 0x44, 0x55);
  ASSERT_EQ(sizeof(tControlID), 5u);
  const auto* raw = reinterpret_cast<const uint8_t*>(&id);
  EXPECT_EQ(raw[0], 0x11);  // Parameter
  EXPECT_EQ(raw[1], 0x22);  // Module
  EXPECT_EQ(raw[2], 0x33);  // Band
  EXPECT_EQ(raw[3], 0x44);  // Channel
  EXPECT_EQ(raw[4], 0x55);  // ChannelType
  EXPECT_EQ(id.Group, 0x55);
  EXPECT_EQ(id.ID32(), 0x44332211u);
  EXPECT_EQ(id.IDlo(), 0x2211);
  EXPECT_EQ(id.IDBand(), 0x33);
  EXPECT_EQ(id.IDhi(), 0x5544);
  EXPECT_EQ(uint32_t(id.SignalLong()), 0x55443322u);

  tControlID v;
  v.SetID32(0xA1B2C3D4);
  EXPECT_EQ(v.Parameter, 0xD4);
  EXPECT_EQ(v.Channel, 0xA1);
  v.Group = 9;
  EXPECT_EQ(v.ChannelType, 9);
  // Writing the signal overwrites module, band, channel and channel type, including the 9 just
  // set. Only the parameter in byte 0 survives.
  v.SetSignalFloat(-2.5f);
  EXPECT_EQ(v.SignalFloat(), -2.5f);
  EXPECT_EQ(v.Parameter, 0xD4);  // byte 0 keeps its own meaning
  EXPECT_EQ(uint32_t(v.SignalLong()), uint32_t(FloatBits(-2.5f)));
}

// Several module types may share one engine module, such as 1, 7, 11 and 33 on module 1. Types
// without an entry of their own come back unchanged, like 10 or 253, so the result does not tell
// whether a type is known.
TEST(EngineAddressing, ModuleOfType) {
  const std::pair<int, int> cases[] = {
      {1, 1},   {7, 1},   {11, 1},  {33, 1},  {2, 4},   {3, 4},   {13, 4},  {4, 2},
      {5, 3},   {6, 7},   {8, 10},  {9, 19},  {12, 16}, {14, 16}, {15, 6},  {17, 9},
      {18, 9},  {21, 18}, {23, 8},  {24, 8},  {26, 22}, {27, 23}, {28, 24}, {29, 25},
      {30, 26}, {31, 28}, {10, 10}, {16, 16}, {19, 19}, {20, 20}, {25, 25}, {253, 253}};
  for (auto [t, m] : cases) EXPECT_EQ(EngineModuleOfType(uint8_t(t)), m) << t;
}

// Groups 9, 1 and 24 have no section of their own and give 0.
TEST(EngineAddressing, SectionOfGroup) {
  const std::pair<int, int> cases[] = {{5, 1},  {6, 1},  {7, 1},  {11, 1}, {12, 1}, {16, 2},
                                       {8, 3},  {20, 4}, {23, 4}, {9, 0},  {1, 0},  {24, 0}};
  for (auto [g, s] : cases) EXPECT_EQ(EngineSectionOfGroup(uint8_t(g)), s) << g;
}

// An unlisted console type gives 0 and no error. The three tables are separate: type 20 has a
// matrix size of 24 but no channel paths.
TEST(EngineAddressing, ConsoleTypeLimits) {
  EXPECT_EQ(MaxChannelPaths(15), 120);
  EXPECT_EQ(MaxChannelPaths(19), 253);
  EXPECT_EQ(MaxChannelPaths(24), 510);
  EXPECT_EQ(MaxChannelPaths(20), 0);
  EXPECT_EQ(MaxBusses(15), 52);
  EXPECT_EQ(MaxBusses(19), 128);
  EXPECT_EQ(MaxBusses(24), 256);
  EXPECT_EQ(MaxBusses(1), 0);
  EXPECT_EQ(MaxMatrixSize(15), 16);
  EXPECT_EQ(MaxMatrixSize(19), 24);
  EXPECT_EQ(MaxMatrixSize(20), 24);
  EXPECT_EQ(MaxMatrixSize(24), 36);
  EXPECT_EQ(MaxMatrixSize(0), 0);
}

class EnginePools : public ::testing::Test {
protected:
  // Tests leave channels marked, and the pools are global, so each test begins with all of them
  // free.
  void SetUp() override { InitialiseEngineChannelPools(); }
};

TEST_F(EnginePools, SizesAtStart) {
  // Pool 1 offers 255 because its channel 255 is kept back and not counted as free.
  const int sizes[] = {256, 255, 64, 16, 128};
  for (int p = 0; p < 5; ++p) {
    EXPECT_EQ(EngineChannelPoolSize(p), sizes[p]);
    EXPECT_EQ(EngineChannelsFree(p), sizes[p]);
  }
}

TEST_F(EnginePools, RunMustEndWithinThePool) {
  // The arguments are pool, length and first channel to try. Two channels from 255 would run past
  // the end of the pool.
  EXPECT_EQ(FindFreeEngineChannels(0, 2, 255), -1);
  AllocateEngineChannels(0, 251, 1);
  EXPECT_EQ(EngineChannelsFree(0), 255);
  // Channel 250 is free but 251 is taken, so the first run of two starts at 252.
  EXPECT_EQ(FindFreeEngineChannels(0, 2, 250), 252);
  EXPECT_EQ(FindFreeEngineChannels(0, 1, 251), 252);
  ReleaseEngineChannels(0, 251, 1);
  EXPECT_EQ(EngineChannelsFree(0), 256);
  EXPECT_EQ(FindFreeEngineChannels(0, 1, 251), 251);
}

// Channels 1, 5, 9 and 13 stay free. The free count of 4 would allow the request, so the search
// itself has to find that no run is long enough.
TEST_F(EnginePools, ScatteredFreeChannelsGiveNoRun) {
  // Pool 3 (16): leave exactly 4 free, none adjacent.
  for (int c = 0; c < 16; ++c)
    if (c % 4 != 1) AllocateEngineChannels(3, c, 1);
  ASSERT_EQ(EngineChannelsFree(3), 4);
  EXPECT_EQ(FindFreeEngineChannels(3, 4, 0), -1);
  EXPECT_EQ(FindFreeEngineChannels(3, 5, 0), -1);  // more than free
  EXPECT_EQ(FindFreeEngineChannels(3, 1, 0), 1);
  // Starting at 2 passes over the free channel 1 and lands on 5.
  EXPECT_EQ(FindFreeEngineChannels(3, 1, 2), 5);
}

// Channels 60 to 63 remain. Five are more than the free count, while four fit exactly up to the
// end of the pool.
TEST_F(EnginePools, FreeCountRejectsBeforeSearching) {
  AllocateEngineChannels(2, 0, 60);
  EXPECT_EQ(FindFreeEngineChannels(2, 5, 0), -1);
  EXPECT_EQ(FindFreeEngineChannels(2, 4, 0), 60);
}

TEST_F(EnginePools, PoolOneNeverHandsOutChannel255) {
  EXPECT_EQ(FindFreeEngineChannels(1, 1, 254), 254);
  AllocateEngineChannels(1, 254, 1);
  EXPECT_EQ(FindFreeEngineChannels(1, 1, 254), -1);
  // Channels 254 and 255 cannot make a run, since 255 is never given out.
  EXPECT_EQ(FindFreeEngineChannels(1, 2, 253), -1);
  EXPECT_EQ(FindFreeEngineChannels(1, 255, 0), -1);  // only 254 usable
}

TEST_F(EnginePools, TheFreeCountFollowsTheChannelsThatReallyChange) {
  // Busses up to the top, as a console whose auxes and groups squeeze the
  // solo busses builds them: the solo runs first, fixed, the second one
  // reaching over the kept-back channel 255; then every aux and group finds
  // its own channel below them.
  AllocateEngineChannels(1, 248, 6);
  // Covers 254 and 255, but only 254 was free to take. The count falls from 255 by 6 and then by
  // 1, to 248.
  AllocateEngineChannels(1, 254, 2);
  EXPECT_EQ(EngineChannelsFree(1), 248);
  for (int b = 0; b < 248; ++b) {
    const int c = FindFreeEngineChannels(1, 1, 0);
    // The search gives the lowest free channel, so the busses fill 0 to 247 in order.
    ASSERT_EQ(c, b);
    AllocateEngineChannels(1, c, 1);
  }
  EXPECT_EQ(EngineChannelsFree(1), 0);
  // Giving the run back frees what it took; 255 stays kept back.
  ReleaseEngineChannels(1, 254, 2);
  // Two channels are released but only 254 becomes free again. Counting the length of the run
  // would give 2 and let the count drift from the real state.
  EXPECT_EQ(EngineChannelsFree(1), 1);
  EXPECT_EQ(FindFreeEngineChannels(1, 1, 0), 254);
  EXPECT_EQ(FindFreeEngineChannels(1, 2, 0), -1);
  // A run marked twice is counted once, either way.
  AllocateEngineChannels(2, 0, 4);
  AllocateEngineChannels(2, 0, 4);
  // The second marking changes no channel, so 64 - 4 = 60 stands. The second release below is
  // ignored in the same way.
  EXPECT_EQ(EngineChannelsFree(2), 60);
  ReleaseEngineChannels(2, 0, 4);
  ReleaseEngineChannels(2, 0, 4);
  EXPECT_EQ(EngineChannelsFree(2), 64);
}

TEST_F(EnginePools, PoolFourKeepsTheUpperHalfOfItsFirstBlock) {
  EXPECT_EQ(FindFreeEngineChannels(4, 128, 0), 0);
  AllocateEngineChannels(4, 0, 127);
  EXPECT_EQ(FindFreeEngineChannels(4, 1, 0), 127);
  EXPECT_EQ(FindFreeEngineChannels(4, 2, 0), -1);
  AllocateEngineChannels(4, 127, 1);
  EXPECT_EQ(EngineChannelsFree(4), 0);
  EXPECT_EQ(FindFreeEngineChannels(4, 1, 0), -1);
  ReleaseEngineChannels(4, 64, 8);
  EXPECT_EQ(FindFreeEngineChannels(4, 8, 0), 64);
  // From 65 only seven of the released channels 64 to 71 are left, one too few.
  EXPECT_EQ(FindFreeEngineChannels(4, 8, 65), -1);
}

TEST_F(EnginePools, PoolZeroSecondBlockIsSeparate) {
  AllocateEngineChannels(0, 256, 10);  // block 1, bits 0..9
  // Channel 256 is bit 0 of the second block. Marking it must not touch bit 0 of the first, which
  // is channel 0.
  EXPECT_EQ(FindFreeEngineChannels(0, 1, 0), 0);
  AllocateEngineChannels(0, 0, 4);
  EXPECT_EQ(FindFreeEngineChannels(0, 1, 0), 4);
}

class FXResources : public ::testing::Test {
protected:
  void SetUp() override {
    ClearFXResources();
    ModelScreenHooks.FXResourceTypeOf = [](int type, int) { return uint16_t(type == 20229 ? 7 : 3); };
    ModelScreenHooks.IsFXTypeAvailable = [this](int dsp, uint16_t rt) {
      return rt == 7 ? dsp == 1 : dsp == 0 && dsp0;
    };
  }
  // The second hook holds a pointer to the fixture, so both are removed before the fixture is
  // destroyed.
  void TearDown() override { ModelScreenHooks.FXResourceTypeOf = nullptr, ModelScreenHooks.IsFXTypeAvailable = nullptr; }
  bool dsp0 = true;
};

// Units 0 to 63 belong to the first SHARC and 64 to 127 to the second. A run of four at 62 would
// span both, so the search goes on to 64.
TEST_F(FXResources, AnEffectsRunNeverCrossesFromOneSharcToTheOther) {
  ModelScreenHooks.IsFXTypeAvailable = [](int, uint16_t rt) { return rt == 3; };  // on both SHARCs
  AllocateFXResource(0, 62);  // SHARC 0 keeps 62 and 63 free
  EXPECT_EQ(FindFreeFXResource(4, 20246), 64);
  EXPECT_EQ(FindFreeFXResource(2, 20246), 62);
  // Now 62, 63, 126 and 127 are free. That makes four units, but never more than two on one SHARC.
  AllocateFXResource(64, 62);
  EXPECT_EQ(FindFreeFXResource(4, 20246), -1);
  EXPECT_EQ(FindFreeFXResource(2, 20246), 62);
}

// These effect types use units 128 to 159 whatever the free space below. With 30 of the 32 taken,
// two fit at 158 and four do not fit at all.
TEST_F(FXResources, KindOneSearchesItsOwn32) {
  EXPECT_EQ(FindFreeFXResource(4, 20151), 128);
  AllocateFXResource(128, 30);  // leaves 158, 159
  EXPECT_EQ(FindFreeFXResource(2, 20175), 158);
  EXPECT_EQ(FindFreeFXResource(4, 20160), -1);
  ReleaseFXResource(130, 2);
  // The released pair at 130 is found ahead of the one at 158, as the search runs upwards.
  EXPECT_EQ(FindFreeFXResource(2, 20160), 130);
}

TEST_F(FXResources, KindZeroStartsByTheDspThatOffersIt) {
  EXPECT_EQ(FindFreeFXResource(8, 20246), 0);
  EXPECT_EQ(FindFreeFXResource(8, 20229), 64);  // only on the second DSP
  AllocateFXResource(0, 10);
  EXPECT_EQ(FindFreeFXResource(8, 20246), 10);
  EXPECT_TRUE(FXResourceUsed(9));
  EXPECT_FALSE(FXResourceUsed(10));
  dsp0 = false;
  EXPECT_EQ(FindFreeFXResource(8, 20246), -1);  // offered nowhere
  ModelScreenHooks.FXResourceTypeOf = nullptr, ModelScreenHooks.IsFXTypeAvailable = nullptr;
  // Without the hooks no DSP is known to offer the type, so even a single unit is refused.
  EXPECT_EQ(FindFreeFXResource(1, 20246), -1);
}

class ModuleGangs : public ::testing::Test {
protected:
  // Starts each test with an empty gang table. TearDown frees it again.
  void SetUp() override { InitialiseModuleGangs(); }
  void TearDown() override { FreeModuleGangs(); }
};

// The argument 255 asks for a free ID, 0 means no gang, and other values ask for that very ID. The
// index is the place in order of creation, so gang 7 is at index 1, and the lowest free ID is then
// 2.
TEST_F(ModuleGangs, NewSessionGivesGangOneAndDefaultScope) {
  EXPECT_EQ(CreateModuleGang(255), 1);
  EXPECT_EQ(ModuleGangIndex(1), 0);
  EXPECT_EQ(CreateModuleGang(1), 1);  // in use: unchanged
  EXPECT_EQ(CreateModuleGang(0), 0);
  EXPECT_EQ(CreateModuleGang(7), 7);
  EXPECT_EQ(ModuleGangIndex(7), 1);
  EXPECT_EQ(GetFreeGangID(), 2);
  // Each gangable module type holds its own list with one entry per gang, here two for gangs 1 and
  // 7. Other types have no list at all.
  for (int t = 0; t < 40; ++t) {
    if (IsGangableModuleType(t)) {
      ASSERT_NE(ModuleGangsOfType(t), nullptr) << t;
      EXPECT_EQ(ModuleGangsOfType(t)->Gangs.size(), 2u);
      EXPECT_EQ(ModuleGangsOfType(t)->Description, "ModuleGangs " + std::to_string(t));
    } else {
      EXPECT_EQ(ModuleGangsOfType(t), nullptr) << t;
    }
  }
  EXPECT_EQ(ModuleGangsOfType(29)->Gangs[0]->Description, "ModuleGang29");
  for (int g = 1; g <= 24; ++g) {
    const bool on = g <= 6 || g == 16;
    EXPECT_EQ(ModuleGangScope(g), on ? 0x9FFF : 0) << g;
  }
}

// A gang goes only when no module type has a member in it. Removing it closes the gap, so gangs 2
// and 3 move to indexes 0 and 1. An index must not be kept across a release.
TEST_F(ModuleGangs, ReleaseWaitsForTheLastMemberAndShiftsIndexes) {
  CreateModuleGang(1);
  CreateModuleGang(2);
  CreateModuleGang(3);
  // Never dereferenced. It only has to be present in the member list to keep the gang alive.
  auto* member = reinterpret_cast<tModule*>(0x1000);
  ModuleGangsOfType(30)->Gangs[ModuleGangIndex(1)]->Modules.push_back(member);
  ReleaseModuleGang(1);
  EXPECT_EQ(ModuleGangIndex(1), 0);
  ModuleGangsOfType(30)->Gangs[0]->Modules.clear();
  ReleaseModuleGang(1);
  EXPECT_EQ(ModuleGangIndex(1), kGangNotInUse);
  EXPECT_EQ(ModuleGangIndex(2), 0);
  EXPECT_EQ(ModuleGangIndex(3), 1);
  EXPECT_EQ(ModuleGangsOfType(1)->Gangs.size(), 2u);
  EXPECT_EQ(GetFreeGangID(), 1);
  EXPECT_EQ(CreateModuleGang(255), 1);
  // ID 1 is used again, but the new gang is appended behind 2 and 3, so IDs and indexes do not run
  // in step.
  EXPECT_EQ(ModuleGangIndex(1), 2);
  ReleaseModuleGang(9);  // not in use: nothing
  EXPECT_EQ(ModuleGangsOfType(1)->Gangs.size(), 3u);
}

// The IDs end at 254, because 255 is the request for a free one. When they run out both calls
// answer 0, the value for no gang.
TEST_F(ModuleGangs, AllGangsInUse) {
  for (int g = 1; g <= 254; ++g) ASSERT_EQ(CreateModuleGang(255), g);
  EXPECT_EQ(GetFreeGangID(), 0);
  EXPECT_EQ(CreateModuleGang(255), 0);
  // Initialising again without freeing first must drop all 254 gangs.
  InitialiseModuleGangs();
  EXPECT_EQ(ModuleGangsOfType(1)->Gangs.size(), 0u);
  EXPECT_EQ(CreateModuleGang(255), 1);
}

TEST(GlobalEngineSettingsTest, MessagesInOrder) {
  const tConsoleRec saved = ConsoleRec;
  ConsoleRec.SampleFrequency = 96000;
  ConsoleRec.OscFrequency = 1000;
  ConsoleRec.OscLevel = 0;
  ConsoleRec.OscSurroundIDLevel = -20;
  auto m = GlobalEngineSettings();
  // Restored before the first check, so that a failing assertion cannot leave the altered settings
  // to later tests.
  ConsoleRec = saved;
  ASSERT_EQ(m.size(), 8u);
  struct W {
    // Levels are sent as linear factors: -20 becomes 10 to the power of -20/20, which is 0.1. The
    // factor 0.125893 corresponds to -18 dB.
    uint16_t id, band;
    float value;
  } want[] = {{9, 0, 96000},       {2358, 0x2009, 1000}, {2364, 0x0009, 0.125893f}, {2364, 0x1009, 0.125893f},
              {2364, 0x2009, 1},   {2364, 0x3009, 0.1f}, {3088, 0, 0.04f}};
  // Stops before the eighth message, whose value is the plain integer 64 and not the bits of a
  // float. The order of the messages is part of the check.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(m[i].Header.IDlo(), want[i].id) << i;
    EXPECT_EQ(m[i].Header.Band, want[i].band) << i;
    EXPECT_EQ(m[i].Header.Channel, 0) << i;
    EXPECT_NEAR(BitsFloat(int32_t(m[i].Value)), want[i].value, want[i].value * 1e-5) << i;
  }
  EXPECT_EQ(m[7].Header.IDlo(), 3089);
  EXPECT_EQ(m[7].Value, 64u);
}

// A second warning is dropped while the first is open, not queued, so only the text for screen 2
// is shown. The state is released by the close callback, which the test keeps and calls in place
// of the operator.
TEST(MaximumSolos, OneBoxAtATime) {
  std::vector<std::pair<std::string, int>> shown;
  std::function<void()> close;
  ModelConsoleHooks.ShowInformation = [&](const std::string& text, int screen, std::function<void()> onClose) {
    shown.push_back({text, screen});
    close = onClose;
  };
  ShowMaximumSolosWarning(2);
  ShowMaximumSolosWarning(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Maximum Solos in use\r\nUnsolo some other Aux or Matrix outputs to solo this channel");
  EXPECT_EQ(shown[0].second, 2);
  EXPECT_TRUE(MaximumSolosWarningShowing());
  close();
  EXPECT_FALSE(MaximumSolosWarningShowing());
  ShowMaximumSolosWarning(1);
  EXPECT_EQ(shown.size(), 2u);
  // Closes the second box as well, since the showing state is global and would block warnings
  // later on.
  close();
  ModelConsoleHooks.ShowInformation = nullptr;
}

// Parameter and module decide together: 88 is refused in module 1 but copied in 4, and 33 is
// refused in 16 but copied in 12.
TEST(ControllerCopy, Rules) {
  struct C {
    int p, m;
    bool ok;
  } cases[] = {{64, 4, false},  {255, 2, false}, {88, 1, false},  {92, 11, false}, {88, 4, true},
               {20, 5, false},  {21, 5, true},   {1, 3, false},   {7, 13, false},  {33, 16, false},
               {4, 12, false},  {32, 12, false}, {221, 12, false}, {253, 12, false}, {33, 12, true},
               {34, 12, true},  {1, 1, true},    {6, 12, true}};
  for (auto c : cases)
    EXPECT_EQ(ControllerCopyAllowed(tControlID(uint8_t(c.p), uint8_t(c.m), 0, 0, 1)), c.ok)
        << c.p << "/" << c.m;
}

// The bits must be copied, not the number converted. The pattern of -5 is a NaN when read as a
// float, and it still has to come back unchanged.
TEST(FloatBitsTest, CarriesRoutesInFloats) {
  EXPECT_EQ(FloatBits(1.0f), 0x3F800000);
  EXPECT_EQ(FloatBits(BitsFloat(0x08000000)), 0x08000000);
  EXPECT_EQ(FloatBits(BitsFloat(-5)), -5);
}

}  // namespace
