// The "Auto Safe" command as the console registers it: a control's safe
// state set through the command registry reaches its track and its
// section's heading, a recording control is refused, and the track list
// goes with the console it points into.
#include <gtest/gtest.h>

#include "automation/AutomationHooks.h"
#include "automation/AutomationRecorder.h"
#include "automation/AutomationTracks.h"
#include "console/AutomationCommands.h"
#include "console/commands/CommandManager.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "support/ConsoleFixture.h"

namespace {

// Drives the safe command against a small console with two inputs and compares the control's own
// flag with the SafeValue of its track and of its group's heading. SetUp fills a fresh command
// list, then builds the console and lastly its tracks, since the tracks point into the console.
// Mode changes sent towards the network are caught in mirrored.
class AutoSafeCommand : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    FreeCommandList();
    EnsureCommandList();
    RegisterAutomationCommands();
    InstallAutomationRecorder();
    ModelNetworkHooks.MirrorModeInput = [this](tController* c, uint8_t m) { mirrored.push_back({c, m}); };
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    ConsoleRec = rec;
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->ForEachChannel([](tChannel* c) { c->DataRec.AutomationView = 0x82; });
    RebuildAutomationTracks();
  }
  // The base class takes the console down first, because the check that follows asks whether the
  // track list went with it.
  void TearDown() override {
    ConsoleWorld::TearDown();
    EXPECT_EQ(AutoChannels, nullptr) << "the list outlived its console";
    FreeCommandList();
    AutomationConsoleHooks = tAutomationConsoleHooks();
  }
  // Each lookup is dereferenced unchecked, so the channel must exist and have a fader module.
  static tController* Level(uint16_t Channel) {
    return TheConsole->FindChannelID(Channel)->FindFirstModule(mtFader)->FindController(0, 33);
  }
  std::vector<std::pair<tController*, uint8_t>> mirrored;
};

// The steps build on each other. After the third both controls are safe; releasing a clears its
// track to 0, but the heading stays 1 until b is released too.
TEST_F(AutoSafeCommand, SetsTheSafeOfAControlInIsolateOrPlayAndShowsItOnItsSection) {
  tController* a = Level(0x100);
  tController* b = Level(0x101);
  ASSERT_NE(AutoChannels, nullptr);
  // Both records are fetched once and read after each step, which relies on the command updating
  // the list in place.
  const tAutoChannelRec* heading = AutoChannels->AutoChannel(tConsole::FindGroup(1)->AutoChannel);
  const tAutoChannelRec* track = AutoChannels->AutoChannel(a->AutoChannel);
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(track, nullptr);
  struct tStep {
    tController* Control;
    uint8_t Mode;
    bool On, ToNetwork;
    tCommandSource Source;
    bool Safe;
    uint8_t Track, Heading;
  } const steps[] = {
      {a, amOff, true, true, tCommandSource::Console, true, 1, 1},  // the level only: partly safe
      {b, amRecord, true, false, tCommandSource::Console, false, 1, 1},  // recording: refused
      {b, amPlay, true, false, tCommandSource::Console, true, 1, 1},
      {a, amOff, false, false, tCommandSource::Console, false, 0, 1},
      {b, amOff, false, false, tCommandSource::Console, false, 0, 0},
      // A peer's state is its own to check: taken as it comes.
      {a, amRecord, true, false, tCommandSource::Network, true, 1, 1},
  };
  for (const tStep& s : steps) {
    // The mode is set directly, before the command, because the refusal depends on it.
    s.Control->AutoMode = s.Mode;
    ExecuteAutoSafe(*s.Control, s.On, s.ToNetwork, s.Source);
    EXPECT_EQ(s.Control->AutoSafe(), s.Safe);
    EXPECT_EQ(track->SafeValue, s.Track);
    EXPECT_EQ(heading->SafeValue, s.Heading);
  }
  EXPECT_EQ(mirrored, (std::vector<std::pair<tController*, uint8_t>>{{a, amOff}})) << "only what was asked to go";
}

TEST_F(AutoSafeCommand, TheTrackListGoesBeforeItsConsole) {
  ASSERT_NE(AutoChannels, nullptr);
  Build(tConsoleRec());
  EXPECT_EQ(AutoChannels, nullptr) << "a new console took the old one's place";
  // Building a console leaves the list null, so it needs an explicit rebuild before the delete can
  // be tested.
  RebuildAutomationTracks();
  ASSERT_NE(AutoChannels, nullptr);
  delete TheConsole;
  EXPECT_EQ(AutoChannels, nullptr);
}

}  // namespace
