// The console command record and carrying it out on a real console.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/engine/AudioEngine.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/Controller.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "platform/sys/Sys.h"
#include "snapshots/SnapshotList.h"
#include "support/ConsoleFixture.h"
#include "support/TempDir.h"

namespace {

// Each row is checked both ways: the built record against the bytes, and a record filled from the
// bytes against the built one. The layout is two bytes of total size, two of group, five of ID,
// four of index, one of data type, then the value. Numbers go low byte first: group 510 is FE 01,
// index 264 is 08 01 00 00 and 1.0f is 00 00 80 3F. Text has a length byte instead of a fixed
// value, so "ab" makes 14 + 1 + 2 = 17 bytes.
TEST(MacroCommandRecord, BytesBothWays) {
  struct tCase {
    tMacroCommandRec Rec;
    std::vector<uint8_t> Bytes;
  };
  const std::vector<tCase> cases = {
      {tMacroCommandRec::Registry(203, 1800, 232, -1, 7),
       {20, 0, 203, 0, 232, 0, 0, 0x08, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0, 7, 0, 0, 0, 0, 0}},
      {tMacroCommandRec::Controller(1, tControlID(3, 12, 0, 5, 2), 264, 1, 1.0f),
       {20, 0, 1, 0, 3, 12, 0, 5, 2, 0x08, 0x01, 0, 0, 1, 0, 0, 0x80, 0x3F, 0, 0}},
      {tMacroCommandRec::Text(510, tControlID(0, 0, 0, 0x9B, 0x01), 0, "ab"),
       {17, 0, 0xFE, 0x01, 0, 0, 0, 0x9B, 0x01, 0, 0, 0, 0, 4, 2, 'a', 'b'}},
  };
  for (const tCase& c : cases) {
    EXPECT_EQ(std::vector<uint8_t>(c.Rec.Bytes.begin(), c.Rec.Bytes.end()), c.Bytes);
    tMacroCommandRec back;
    back.Bytes.assign(c.Bytes.begin(), c.Bytes.end());
    EXPECT_EQ(back.Size(), c.Rec.Size());
    EXPECT_EQ(back.CommandGroup(), c.Rec.CommandGroup());
    EXPECT_EQ(back.ControlID().ID32(), c.Rec.ControlID().ID32());
    EXPECT_EQ(back.ControlID().ChannelType, c.Rec.ControlID().ChannelType);
    EXPECT_EQ(back.Index(), c.Rec.Index());
    EXPECT_EQ(back.DataType(), c.Rec.DataType());
    EXPECT_EQ(back.IntValue(), c.Rec.IntValue());
  }
  EXPECT_EQ(cases[2].Rec.StringValue(), "ab");
  EXPECT_EQ(cases[1].Rec.FloatValue(), 1.0f);
}

// Points the program folder at a temporary one for each test and clears it afterwards, because the
// folder is shared by the whole process.
class FileCommandPaths : public ::testing::Test {
protected:
  void SetUp() override { sys::SetProgramFolder(dir.path()); }
  void TearDown() override { sys::SetProgramFolder(""); }
  testsupport::TempDir dir;
};

TEST_F(FileCommandPaths, NamesResolveInsideProjectsOnly) {
  const std::string projects = dir.path() + "/projects/";
  std::filesystem::create_directories(projects);
  { std::ofstream(projects + "Show.SES") << "x"; }
  struct tCase {
    uint16_t ID;
    std::string Text;
    std::string Path;  // empty: refused
  };
  // A name that matches a file on disk except for case gives the file's own spelling, so "show"
  // becomes Show.SES. A name with no file gets the extension of its command, .ses for 411 and .pre
  // for 431. "x.SES.bak" is taken as it stands, with nothing added. A full path is accepted when
  // it leads into the projects folder. Separators, a drive prefix, ".." and empty text give an
  // empty path.
  const std::vector<tCase> cases = {
      {411, "show", projects + "Show.SES"},
      {411, "Other", projects + "Other.ses"},
      {431, "kit", projects + "kit.pre"},
      {411, "x.SES.bak", projects + "x.SES.bak"},
      {411, projects + "show.ses", projects + "Show.SES"},
      {411, "../etc/passwd", ""},
      {411, "a/b", ""},
      {411, "a\\b", ""},
      {411, "C:evil", ""},
      {411, "..", ""},
      {411, "", ""},
  };
  for (const tCase& c : cases) EXPECT_EQ(ResolveFileCommandPath(c.ID, c.Text), c.Path) << c.Text;
}

class ControllerCommands : public consoletest::ConsoleWorld {};

TEST_F(ControllerCommands, RangesAndToggles) {
  tConsoleRec rec;
  rec.nInputs[0] = 8;
  Build(rec);
  TheConsole->CreateModules();
  // Commands name a channel by type and number, but a controller is found under the console's own
  // channel ID. The upper part of the ID is therefore replaced before the lookup.
  auto fader = [](int n) {
    tChannel* c = TheConsole->FindChannel(1, uint16_t(n));
    tControlID id(3, 12, 0, 0, 0);
    id.SetIDhi(c->ChannelID());
    return c->FindController(id);
  };
  ASSERT_NE(fader(1), nullptr);
  struct tCase {
    uint8_t First;
    int32_t Index;
    std::vector<int> Moved;
  };
  // The index is the last channel of the range. First 2 with index 4 moves 2, 3 and 4; index 0, or
  // an index equal to the first channel, moves that channel alone; 7 to 20 stops at 8, the last
  // input there is.
  const std::vector<tCase> cases = {{2, 4, {2, 3, 4}}, {5, 0, {5}}, {6, 6, {6}}, {7, 20, {7, 8}}};
  float v = 0.25f;
  for (const tCase& c : cases) {
    // Every case sends a new value, from 0.30 up to 0.45, so a fader still holding the value of an
    // earlier case isn't taken for one that moved now.
    v += 0.05f;
    tMacroCommandRec r = tMacroCommandRec::Controller(1, tControlID(3, 12, 0, c.First, 1), c.Index, 1, v);
    ExecuteConsoleCommand(r, ccsMacro);
    for (int n = 1; n <= 8; ++n) {
      const bool moved = std::find(c.Moved.begin(), c.Moved.end(), n) != c.Moved.end();
      EXPECT_EQ(fader(n)->NextValue == v, moved) << int(c.First) << " channel " << n;
    }
  }
  // While a reply is awaited the command is dropped. 0.9 is a value no earlier case sent, so
  // finding it on the fader could only come from this command. The flag is program-wide and is put
  // back before the check.
  WaitingForReply = true;
  tMacroCommandRec r = tMacroCommandRec::Controller(1, tControlID(3, 12, 0, 1, 1), 1, 1, 0.9f);
  ExecuteConsoleCommand(r, ccsMacro);
  WaitingForReply = false;
  EXPECT_NE(fader(1)->NextValue, 0.9f);
}

// The first switch controller (library data type 0) of the channel's fader
// module.
tController* FirstSwitch(tChannel* Channel) {
  for (int32_t m = 0; m < Channel->Count(); ++m) {
    tModule* module = Channel->Module(m);
    if (module->ID.Module != 12) continue;
    for (int32_t c = 0; c < module->Count(); ++c)
      if (tController* k = module->Controller(c); k && k->Lib && k->Lib->DataType == 0) return k;
  }
  return nullptr;
}

// Keeps the control's parameter, module and band but overwrites the channel and type, because a
// command addresses an input as type 1 with its number. Index is the end of the range, or -1 to
// ask for a report.
tMacroCommandRec CommandFor(const tController* Control, uint8_t Channel, int32_t Index, float Value) {
  tControlID id = Control->ID;
  id.Channel = Channel;
  id.ChannelType = 1;
  return tMacroCommandRec::Controller(1, id, Index, 1, Value);
}

TEST_F(ControllerCommands, ASwitchTogglesAndAQueryOnlyReports) {
  tConsoleRec rec;
  rec.nInputs[0] = 4;
  Build(rec);
  TheConsole->CreateModules();
  tChannel* third = TheConsole->FindChannel(1, 3);
  tController* mute = FirstSwitch(third);
  ASSERT_NE(mute, nullptr);
  std::vector<tController*> reported;
  // The hook fills a local vector by reference, so it has to be removed before the test returns.
  ExternalLayerHooks.SendControllerToRelay = [&](void* c) { reported.push_back(static_cast<tController*>(c)); };
  const std::vector<float> afterEach = {1.0f, 0.0f, 1.0f};
  for (float expected : afterEach) {
    // The value -1 flips the switch instead of being stored: three equal commands give 1, 0 and 1.
    // The index equals the channel, so the range is channel 3 alone.
    tMacroCommandRec r = CommandFor(mute, 3, 3, -1.0f);
    ExecuteConsoleCommand(r, ccsMacro);
    EXPECT_EQ(mute->NextValue, expected);
  }
  tMacroCommandRec query = CommandFor(mute, 3, -1, 0.0f);
  ExecuteConsoleCommand(query, ccsBridge);
  EXPECT_EQ(mute->NextValue, 1.0f);
  // The vector wasn't cleared after the three toggles, so this also shows that they reported
  // nothing through the hook. The query reports once and leaves the switch at 1, although its
  // value field is 0.
  EXPECT_EQ(reported, std::vector<tController*>{mute});
  // A query of module and parameter 0 reports the whole channel.
  reported.clear();
  tMacroCommandRec all = tMacroCommandRec::Controller(1, tControlID(0, 0, 0, 3, 1), -1, 1, 0.0f);
  ExecuteConsoleCommand(all, ccsBridge);
  EXPECT_GT(reported.size(), 1u);
  // A controller's parent is its module and the module's parent is the channel, so this ties every
  // reported controller to channel 3.
  for (tController* c : reported) EXPECT_EQ(c->Parent->Parent, third);
  ExternalLayerHooks.SendControllerToRelay = nullptr;
}

TEST_F(ControllerCommands, ChannelZeroIsTheLastAssignedInputOnly) {
  tConsoleRec rec;
  rec.nInputs[0] = 4;
  Build(rec);
  TheConsole->CreateModules();
  tChannel* second = TheConsole->FindChannel(1, 2);
  TheConsole->SetLastAssignedChannel(second, 1);
  // Read as a range, channel 0 with index 4 would cover inputs 1 to 4. Channel 0 takes precedence
  // and only the last assigned input, number 2, moves.
  tMacroCommandRec r = tMacroCommandRec::Controller(1, tControlID(3, 12, 0, 0, 1), 4, 1, 0.6f);
  ExecuteConsoleCommand(r, ccsMacro);
  for (int n = 1; n <= 4; ++n) {
    tChannel* c = TheConsole->FindChannel(1, uint16_t(n));
    tControlID id(3, 12, 0, 0, 0);
    id.SetIDhi(c->ChannelID());
    EXPECT_EQ(c->FindController(id)->NextValue == 0.6f, n == 2) << n;
  }
}

TEST_F(ControllerCommands, BridgeSendsNameTheirBussByNumberAndBussLegsFollow) {
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  rec.nAuxes[0] = 3;
  rec.nAuxes[1] = 1;
  Build(rec);
  TheConsole->CreateModules();
  tChannel* input = TheConsole->FindChannel(1, 1);
  ASSERT_NE(input, nullptr);
  // Every aux send of the input, by its band.
  std::vector<tController*> sends;
  for (int32_t m = 0; m < input->Count(); ++m)
    if (input->Module(m)->ID.Module == 2)
      for (int32_t c = 0; c < input->Module(m)->Count(); ++c) sends.push_back(input->Module(m)->Controller(c));
  ASSERT_FALSE(sends.empty());
  // The bridge's number and the console's band differ, or nothing is shown.
  EXPECT_NE(uint8_t(TheConsole->FindChannel(5, 1)->ChannelID()), 1);
  for (int aux = 1; aux <= 3; ++aux) {
    tChannel* buss = TheConsole->FindChannel(5, uint16_t(aux));
    ASSERT_NE(buss, nullptr) << aux;
    // The low byte of the buss's channel ID is the band that the input's sends to this buss carry.
    const uint8_t band = uint8_t(buss->ChannelID());
    // Several sends can share the band, so the one with the lowest parameter is taken, whatever
    // order the modules list them in.
    tController* target = nullptr;
    for (tController* c : sends)
      if (c->ID.Band == band && (!target || c->ID.Parameter < target->ID.Parameter)) target = c;
    ASSERT_NE(target, nullptr) << aux;
    // Each aux gets a value of its own, 0.1, 0.2 and 0.3, so a command that lands on another aux's
    // send leaves the target with the wrong value.
    const float v = 0.1f * float(aux);
    // The band field carries the aux number as the remote knows it, not the console's band.
    // Execution has to translate it, or the target found above doesn't move.
    tMacroCommandRec r = tMacroCommandRec::Controller(
        1, tControlID(target->ID.Parameter, 2, uint8_t(aux), 1, 1), 1, target->Lib ? target->Lib->DataType : 1, v);
    ExecuteConsoleCommand(r, ccsBridge);
    EXPECT_EQ(target->NextValue, v) << "aux " << aux;
  }
  // A stereo aux: a macro step on it moves its second leg too.
  tChannel* stereo = nullptr;
  // Three auxes are configured in one group and one in the other, so numbers run to 4. Which of
  // them is stereo is asked of the channel and not assumed from the number.
  for (int aux = 1; aux <= 4; ++aux)
    if (tChannel* c = TheConsole->FindChannel(5, uint16_t(aux)); c && c->StereoMode() > 1) stereo = c;
  ASSERT_NE(stereo, nullptr);
  // The stereo buss's BussID leads to its second leg. The command below names only the buss
  // itself, and index 0 keeps it to that one channel, so the leg can move only by following.
  tChannel* leg = TheConsole->FindChannelID(stereo->BussID());
  ASSERT_NE(leg, nullptr);
  tControlID fader(3, 12, 0, 0, 0);
  fader.SetIDhi(leg->ChannelID());
  tController* legFader = leg->FindController(fader);
  ASSERT_NE(legFader, nullptr);
  tMacroCommandRec r = tMacroCommandRec::Controller(
      5, tControlID(3, 12, 0, uint8_t(stereo->DataRec.nLogicalChannel), 5), 0, 1, 0.45f);
  ExecuteConsoleCommand(r, ccsMacro);
  EXPECT_EQ(legFader->NextValue, 0.45f);
}

// ---- registry commands

constexpr uint16_t kProbeID = 9991;
struct tProbeCall {
  uint16_t SubID;
  tCommandSource Source;
  std::string Text;
};
// Points at the running test's list and is null outside the fixture's tests, when Probe records
// nothing.
std::vector<tProbeCall>* ProbeCalls = nullptr;
void Probe(tCommandList*, uint16_t SubID, int32_t, const tCommandValue& V, bool) {
  // The source isn't among the handler's arguments and has to be read while the handler runs.
  if (ProbeCalls) ProbeCalls->push_back({SubID, CurrentCommandSource(), V.Text});
}

// The command list is freed and built anew for each test, then freed again, so probe items can't
// meet those of another test. ProbeCalls points at a member of the fixture and is cleared before
// that member goes. The lock hook and the program folder are program-wide and are reset as well.
class RegistryCommands : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCommandList();
    EnsureCommandList();
    ProbeCalls = &calls;
    sys::SetProgramFolder(dir.path());
  }
  void TearDown() override {
    ProbeCalls = nullptr;
    ModelConsoleHooks.CheckLiveSecurity = nullptr;
    FreeCommandList();
    sys::SetProgramFolder("");
  }
  std::vector<tProbeCall> calls;
  testsupport::TempDir dir;
};

TEST_F(RegistryCommands, TheSourceReachesTheHandler) {
  CommandList->CreateItem(kProbeID, 1, "probe", 203, Probe, 0, 10);
  struct tCase {
    int Source;
    tCommandSource Seen;
  };
  // A macro step reaches the handler as coming from the console and a bridge command as coming
  // from the relay. The same item and record serve for both, so only the source passed to the call
  // differs.
  for (const tCase c : {tCase{ccsMacro, tCommandSource::Console}, tCase{ccsBridge, tCommandSource::Relay}}) {
    calls.clear();
    tMacroCommandRec r = tMacroCommandRec::Registry(203, kProbeID, 1, 0, 4);
    ExecuteConsoleCommand(r, c.Source);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Source, c.Seen);
  }
  calls.clear();
  // The wait for a reply holds back registry commands just as it does controller commands: the
  // handler isn't run at all.
  WaitingForReply = true;
  tMacroCommandRec r = tMacroCommandRec::Registry(203, kProbeID, 1, 0, 4);
  ExecuteConsoleCommand(r, ccsBridge);
  WaitingForReply = false;
  EXPECT_TRUE(calls.empty());
}

TEST_F(RegistryCommands, TheLockIsAskedOnceAndARefusalRunsNothing) {
  struct tCase {
    uint16_t SubID;
    bool Asked;
    uint16_t ID = 1800;
  };
  // The Pivex processor commands change what the cues allocate.
  const std::vector<tCase> cases = {{2, false}, {232, false}, {251, false}, {10, true},
                                    {186, true}, {1, true, 450},  {9, true, 450}};
  for (const tCase& c : cases) CommandList->CreateItem(c.ID, c.SubID, "cue", 203, Probe, -1000, 1000);
  int asked = 0;
  // This lock refuses everything, so a command that asks must not reach the handler and one that
  // doesn't ask must still run. Counting the calls also catches a command that asks twice.
  ModelConsoleHooks.CheckLiveSecurity = [&](int Class, int) {
    ++asked;
    EXPECT_EQ(Class, 5);
    return false;
  };
  for (const tCase& c : cases) {
    calls.clear();
    asked = 0;
    tMacroCommandRec r = tMacroCommandRec::Registry(203, c.ID, c.SubID, 0, 1);
    ExecuteConsoleCommand(r, ccsBridge);
    EXPECT_EQ(asked, c.Asked ? 1 : 0) << c.ID << "/" << c.SubID;
    EXPECT_EQ(calls.size(), c.Asked ? 0u : 1u) << c.ID << "/" << c.SubID;
  }
}

TEST_F(RegistryCommands, FileCommandsTakeACheckedPathInsideProjects) {
  const std::string projects = dir.path() + "/projects/";
  std::filesystem::create_directories(projects);
  { std::ofstream(projects + "Live Show.ses") << "x"; }
  for (uint16_t id : {411, 419, 421, 431, 436}) CommandList->CreateItem(id, 0, "file", 203, Probe, -1, -1);
  struct tCase {
    uint16_t ID;
    std::string Text;
    std::string Path;  // empty: the handler is not run
  };
  // 411 and 419 resolve to .ses files and 431 to .pre. 421 and 436 aren't run from the bridge even
  // with the plain name "any", so their rows don't depend on path checking.
  const std::vector<tCase> cases = {
      {411, "LIVE SHOW", projects + "Live Show.ses"},
      {431, "kit", projects + "kit.pre"},
      {419, "tmpl", projects + "tmpl.ses"},
      {421, "any", ""},
      {436, "any", ""},
      {411, "../../etc/passwd", ""},
      {411, "/etc/passwd", ""},
      {431, "c:\\x", ""},
  };
  for (const tCase& c : cases) {
    calls.clear();
    // A text record has no separate field for the item's ID, which sits in the last two ID bytes,
    // low byte first: 419 is 0x01A3 and goes in as A3 01.
    tMacroCommandRec r = tMacroCommandRec::Text(203, tControlID(0, 0, 0, uint8_t(c.ID), uint8_t(c.ID >> 8)), 0, c.Text);
    ExecuteConsoleCommand(r, ccsBridge);
    if (c.Path.empty()) {
      EXPECT_TRUE(calls.empty()) << c.Text;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.Text;
    EXPECT_EQ(calls[0].Text, c.Path);
    // Unlike a plain registry command from the bridge, a file command that passes the path check
    // runs with the console as its source.
    EXPECT_EQ(calls[0].Source, tCommandSource::Console);
  }
  // A template save the lock refuses goes no further.
  ModelConsoleHooks.CheckLiveSecurity = [](int Class, int) { return Class != 1; };
  calls.clear();
  tMacroCommandRec r = tMacroCommandRec::Text(203, tControlID(0, 0, 0, 419 & 0xFF, 419 >> 8), 0, "tmpl");
  ExecuteConsoleCommand(r, ccsBridge);
  EXPECT_TRUE(calls.empty());
}


// Previous and next step from the cue the console is on: cues fired (the
// recall stands in for the snapshots panel's, which makes the fired cue the
// current one) move the index the two commands are run with, whatever
// index the remote sent.
TEST_F(RegistryCommands, PreviousAndNextStepFromTheCurrentCue) {
  tSnapshotList& list = SnapshotList();
  // The snapshot list is shared by the program, so its current index is kept and put back at the
  // end.
  const int32_t kept = list.CurrentSnapshotIndex;
  std::vector<std::pair<uint16_t, int32_t>> run;
  // Records the index the command was run with, then moves the current cue as the recall would:
  // 200 to the index itself, 232 to one below it and 233 to one above.
  auto fire = [&](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue&, bool) {
    run.push_back({Sub, Index});
    if (Sub == 200) list.CurrentSnapshotIndex = Index;
    if (Sub == 232) list.CurrentSnapshotIndex = Index - 1;
    if (Sub == 233) list.CurrentSnapshotIndex = Index + 1;
  };
  for (uint16_t sub : {200, 232, 233}) CommandList->CreateItem(1800, sub, "cue", 203, fire, 0, 1000);
  struct tCase {
    uint16_t Sub;
    int32_t SentIndex;
    int32_t RunWith, CurrentAfter;
  } cases[] = {
      {200, 4, 4, 4},   // fire cue 4
      {233, 0, 4, 5},   // next: from 4, not from the 0 sent
      {233, 9, 5, 6},   // again
      {232, 2, 6, 5},   // previous: from 6
      {200, 1, 1, 1},   // fire cue 1
      {232, 7, 1, 0},
  };
  // The rows form one sequence, each starting from the cue the row before left current: 4, 5, 6,
  // 5, 1, 0. Reordering them changes the expected numbers.
  for (const tCase& c : cases) {
    run.clear();
    tMacroCommandRec r = tMacroCommandRec::Registry(203, 1800, c.Sub, c.SentIndex, 1);
    ExecuteConsoleCommand(r, ccsBridge);
    ASSERT_EQ(run.size(), 1u) << c.Sub;
    EXPECT_EQ(run[0].second, c.RunWith) << c.Sub << " sent " << c.SentIndex;
    EXPECT_EQ(list.CurrentSnapshotIndex, c.CurrentAfter) << c.Sub;
  }
  // A macro step takes the same way.
  run.clear();
  tMacroCommandRec next = tMacroCommandRec::Registry(203, 1800, 233, 0, 1);
  ExecuteConsoleCommand(next, ccsMacro);
  ASSERT_EQ(run.size(), 1u);
  // The last row left cue 0 current, so the macro step runs with 0.
  EXPECT_EQ(run[0].second, 0);
  list.CurrentSnapshotIndex = kept;
}

}  // namespace
