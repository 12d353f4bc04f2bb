// The rack and card commands of group 2000 through the command registry,
// over a built console with the Audio I-O panel open: a rack added takes
// its type's port, sockets and cards and shows on the panel; a card set or
// removed renames the slot's sockets as it should; sharing, the connect
// state and the MADI transmit mode set the rack; a rack removed leaves
// nothing behind. A change made here is passed on to the peers once, with
// what the command received; one from a peer is not passed on.
#include <gtest/gtest.h>

#include "links/io/Optocore.h"

#include <string>
#include <tuple>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "core/model/RTControl.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SoloModule.h"
#include "core/model/ConsoleRec.h"
#include "core/engine/EngineHooks.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/AudioIOPanel.h"
#include "support/ConsoleFixture.h"

namespace {

// Each test gets a console of two inputs with PhotonsEnabled at 0 and the Audio I-O panel open.
// Commands go in through the registry, and what the code under test passes on to peers lands in
// sent (numbers) or texts (strings) instead of on a network, so a test can check both the effect
// and the forwarding.
class RackCommands : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    savedPhotons = PhotonsEnabled;
    PhotonsEnabled = 0;
    // The socket groups are built before the console, and the console has its modules before
    // SetAllSocketGroups runs. The panel comes last, once racks, sockets and commands are all in
    // place.
    tConsole::BuildSocketGroups(true);
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
    FreeCommandList();
    InstallAudioIOCommands();
    // Both hooks hold this fixture's pointer, so they must be cleared in TearDown before the
    // fixture object goes away.
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      sent.emplace_back(id, sub, index, value);
    };
    NetworkLayerHooks.SendCommandString = [this](uint16_t, uint16_t sub, int32_t index, const std::string& text) {
      texts.push_back(std::to_string(sub) + " " + std::to_string(index) + " " + text);
    };
    AudioIOForm = new TAudioIOForm(nullptr);
    AudioIOForm->FormCreate();
  }
  void TearDown() override {
    // The panel is deleted while the console it was opened over still stands, and the global
    // pointer is cleared so that the next test does not meet a deleted form.
    delete AudioIOForm;
    AudioIOForm = nullptr;
    NetworkLayerHooks.SendCommand = nullptr;
    NetworkLayerHooks.SendCommandString = nullptr;
    FreeCommandList();
    PhotonsEnabled = savedPhotons;
    // Racks moved on the loops mark a remap; the next test starts without.
    OptocoreRemapPending[0] = OptocoreRemapPending[1] = 0;
    ConsoleWorld::TearDown();
  }
  // With local true the command counts as made on this console and may reach sent; with false it
  // plays one that came from a peer. Text commands don't fit this signature and call Execute
  // directly.
  static void Run(uint16_t sub, int32_t index, int32_t value, bool local = true) {
    CommandList->Execute(2000, sub, index, value, local);
  }
  // Gives -1 where the group does not exist, so that a removed rack can be told from one whose
  // group is there but holds 0 sockets.
  static int Sockets(int group) {
    const tGroup* g = tConsole::FindGroup(uint8_t(group));
    return g ? g->Count() : -1;
  }
  // A socket's ID has its group in the high byte and its place in the low one. Rack n has its
  // inputs in group 28 + n and its outputs in 78 + n, so input 3 of rack 2 is 30 << 8 | 3 = 7683.
  static tChannel* Socket(int id) { return TheConsole->FindChannelID(uint16_t(id)); }
  // Command, subcommand, index and value in the order they were passed on. Because nothing clears
  // it between the steps of a test, its size also shows when a command was kept back.
  std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t>> sent;
  std::vector<std::string> texts;
  int savedPhotons = 0;
};

TEST_F(RackCommands, AnAddedRackTakesAFreePortItsSocketsAndShowsOnThePanel) {
  // Index and value are both 0, so no rack type or port is asked for; the checks below show what
  // the command fills in by itself.
  Run(9, 0, 0);
  // Racks 1 to 4 are the new console's; rack 5 is the first free record.
  const tRackRec& r = RackTable[5];
  EXPECT_EQ(r.RackType, 1) << "48 kHz without Optocore: a stage rack";
  EXPECT_EQ(r.EnginePort, 2) << "the first free MADI port";
  EXPECT_EQ(r.ConnectState, RackConnect::FullControl);
  // Rack 5 has its inputs in group 33 and its outputs in group 83, and both must come into being
  // with the rack.
  EXPECT_EQ(Sockets(28 + 5), 56);
  EXPECT_EQ(Sockets(78 + 5), 56);
  EXPECT_EQ(AudioIOForm->nRack, 5) << "the panel shows the new rack";
  const auto& listed = AudioIOForm->ListedRacks();
  EXPECT_NE(std::find(listed.begin(), listed.end(), 5), listed.end());
  EXPECT_FALSE(AudioIOForm->BoundStrips().empty());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(uint16_t(2000), uint16_t(9), 0, 0)) << "passed on as received";
  // The same command from a peer adds the next rack and is not passed on.
  Run(9, 0, 0, false);
  // The peer's command still takes effect here, on the next free record, while the count of sent
  // commands stays at 1: passing it on as well would echo it between consoles.
  EXPECT_EQ(RackTable[6].RackType, 1);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(RackCommands, EachAddedTypeComesWithItsCards) {
  struct tCase {
    int Type;
    // Inputs fill slots 1 to 8 and outputs slots 9 to 16. Type 4, for example, has card 22 in
    // slots 1 to 4 and a single card 1 in slot 9. The list starts at 0, hence the s - 1 in the
    // check.
    std::vector<int> Cards;  // slots 1 to 16
  } cases[] = {
      {25, {25, 25, 25, 25, 25, 25, 25, 0, 25, 25, 25, 25, 25, 25, 25, 0}},
      {33, std::vector<int>(16, 33)},
      {4, {22, 22, 22, 22, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {7, {22, 22, 22, 22, 22, 22, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Type);
    const int rack = AddAudioPortCommand(c.Type, 0, true);
    ASSERT_GT(rack, 0);
    for (int s = 1; s <= 16; ++s) EXPECT_EQ(RackTable[rack].Slots[s][0], c.Cards[size_t(s - 1)]) << "slot " << s;
    // Removing the rack frees its record, so every case starts from the same table and a card left
    // over from the type before would show up.
    RemoveAudioPortCommand(rack, true);
  }
}

TEST_F(RackCommands, ARemovedCardTakesEveryNameOfItsSlotAndANewCardKeepsCustomNames) {
  const int rack = AddAudioPortCommand(1, 0, true);
  const int in = (28 + rack) << 8;
  // The card command is addressed by a socket, not by a slot number: a slot spans eight sockets,
  // so offset 8 lies in slot 8 / 8 + 1 = 2.
  Run(1, in + 8, 22);  // mic inputs in slot 2
  EXPECT_EQ(RackTable[rack].Slots[2][0], 22);
  const std::string micName = SocketName(in + 9);
  EXPECT_EQ(Socket(in + 9)->DataRec.Title, micName) << "default names follow the card";
  // A title that differs from SocketName counts as custom. Socket 10 gets one while socket 9 keeps
  // its default, so the next card change shows both outcomes within one slot.
  Socket(in + 10)->DataRec.Title = "Kick";
  Run(1, in + 8, 21);  // another card: the custom name stays
  EXPECT_EQ(Socket(in + 10)->DataRec.Title, "Kick");
  EXPECT_EQ(Socket(in + 9)->DataRec.Title, SocketName(in + 9));
  // Card 0 is the exception to the rule for custom names: with the card gone, "Kick" is dropped
  // too.
  Run(1, in + 8, 0);  // no card: every socket of the slot takes its default name
  EXPECT_EQ(RackTable[rack].Slots[2][0], 0);
  EXPECT_EQ(Socket(in + 10)->DataRec.Title, SocketName(in + 10));
  EXPECT_EQ(std::get<1>(sent.back()), 1);
  EXPECT_EQ(std::get<2>(sent.back()), in + 8);
}

TEST_F(RackCommands, SharingAndTheConnectStateSetTheRack) {
  // Sharing is switched off first so that the toggle below starts from a known state.
  Run(7, 2, 0);
  ASSERT_FALSE(RackShared(2));
  // The value -1 toggles. Peers get the resulting 1 instead, because a toggle applied to a console
  // in another state would leave the two opposite to each other.
  Run(7, 2, -1);
  EXPECT_TRUE(RackShared(2));
  EXPECT_EQ(RackTable[2].ConnectState, RackConnect::Isolate);
  EXPECT_EQ(sent.back(), std::make_tuple(uint16_t(2000), uint16_t(7), 2, 1)) << "the toggle is passed on resolved";
  // The main console keeps a shared stage rack under its control.
  Run(8, 2, RackConnect::ReceiveOnly);
  // ReceiveOnly is turned into FullControl for this rack, yet the next check finds the requested
  // value in sent: what goes out is the command as received, not the state it led to.
  EXPECT_EQ(RackTable[2].ConnectState, RackConnect::FullControl);
  EXPECT_EQ(sent.back(), std::make_tuple(uint16_t(2000), uint16_t(8), 2, int32_t(RackConnect::ReceiveOnly)));
  Run(8, 2, RackConnect::Isolate);
  EXPECT_EQ(RackTable[2].ConnectState, RackConnect::Isolate);
  // Ending the sharing also lifts the isolation, so a rack that is no longer shared comes back
  // under full control.
  Run(7, 2, 0);
  EXPECT_FALSE(RackShared(2));
  EXPECT_EQ(RackTable[2].ConnectState, RackConnect::FullControl);
  Run(7, 50, 1);  // beyond the racks: nothing
  // The last command sent is still the one for rack 2, which shows that an index out of range is
  // not passed on either.
  EXPECT_EQ(std::get<2>(sent.back()), 2);
}

TEST_F(RackCommands, TheMADITransmitModeKeepsTheHandlersNumbering) {
  const int rack = AddAudioPortCommand(25, 0, true);
  ASSERT_GT(rack, 0);
  struct tCase {
    int Value;
    // The order of the cases matters: 3 follows 2, so setting 0x10 must also clear the 0x80 left
    // before it, and 1 must then clear 0x10. The mask 0x90 covers just these two bits and leaves
    // the other flags out of the check.
    uint8_t Flags;  // smux 0x80, hispeed 0x10
  } cases[] = {{2, 0x80}, {3, 0x10}, {1, 0}, {0, 0}};
  for (const tCase& c : cases) {
    Run(28, rack, c.Value);
    EXPECT_EQ(RackTable[rack].Flags & 0x90, c.Flags) << c.Value;
  }
  const tCommandRec* rec = CommandList->Find(2000, 28);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->MaxValue, 3);
  // Values 0 and 1 carry the same name because both leave the two bits clear; the list is indexed
  // by the value, so the doubled entry keeps smux at 2 and hispeed at 3.
  EXPECT_EQ(rec->ValueNames, (std::vector<std::string>{"48kHz", "48kHz", "smux", "hispeed"}));
  // Not a MADI card rack: nothing.
  RackTable[rack].RackType = 1;
  // The loop ended with both bits clear, so a 0x80 here could only come from this command.
  Run(28, rack, 2);
  EXPECT_EQ(RackTable[rack].Flags & 0x90, 0);
}

TEST_F(RackCommands, ARemovedRackLeavesNothingAndThePanelMovesDown) {
  const int rack = AddAudioPortCommand(25, 0, true);
  ASSERT_EQ(AudioIOForm->nRack, rack);
  Run(10, rack, 0);
  EXPECT_EQ(RackTable[rack].RackType, 0);
  EXPECT_EQ(RackTable[rack].EnginePort, 0);
  EXPECT_EQ(RackTable[rack].ChannelMode, 0);
  for (int s = 1; s <= 16; ++s) EXPECT_EQ(RackTable[rack].Slots[s][0], 0);
  // Here -1 means that the groups themselves are gone, not merely emptied.
  EXPECT_EQ(Sockets(28 + rack), -1);
  EXPECT_EQ(Sockets(78 + rack), -1);
  // The new rack was the highest one on the panel, so with it gone the panel has to fall back to a
  // lower rack.
  EXPECT_LT(AudioIOForm->nRack, rack);
  const auto& listed = AudioIOForm->ListedRacks();
  EXPECT_EQ(std::find(listed.begin(), listed.end(), rack), listed.end());
  EXPECT_EQ(sent.back(), std::make_tuple(uint16_t(2000), uint16_t(10), rack, 0));
  // The record is free again.
  EXPECT_EQ(AddAudioPortCommand(0, 0, false), rack);
}

TEST_F(RackCommands, ARenamedPortNamesBothGroupsAndGoesAsText) {
  // The index is the rack's number. One command renames groups 30 and 80 together, and it reaches
  // the peers through the string hook, so it appears in texts and not in sent.
  CommandList->Execute(2000, 4, 2, tCommandValue::OfText("Stage Left"), true);
  EXPECT_EQ(tConsole::FindGroup(28 + 2)->Name, "Stage Left");
  EXPECT_EQ(tConsole::FindGroup(78 + 2)->Name, "Stage Left");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "4 2 Stage Left");
}

}  // namespace

namespace {

TEST_F(RackCommands, ASocketGroupTakesItsNewNameAndASocketItsNewType) {
  // The block of rack 2's inputs 8 to 15.
  const int block = (28 + 2) << 8 | 8;
  // Any socket of the block can stand for its group: the fourth one is used here. The peers get
  // that same index, not the block's first socket.
  CommandList->Execute(2000, 5, block + 3, tCommandValue::OfText("Drums"), true);
  // The name is not kept in the socket. The socket holds an index into InputSocketGroups, and the
  // name is the first part of that line, so the index is checked for range before it is used.
  const int at = Socket(block + 3)->DataRec.SocketGroupIndex;
  ASSERT_GE(at, 0);
  ASSERT_LT(at, InputSocketGroups.Count());
  EXPECT_EQ(InputSocketGroups.Lines[size_t(at)].first, "Drums");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "5 " + std::to_string(block + 3) + " Drums");
  // A Vessik rack's socket types live in its configured device.
  const int rack = AddAudioPortCommand(kVessikDevice, 0, false);
  ASSERT_GT(rack, 0);
  const int in = (28 + rack) << 8;
  EXPECT_EQ(SocketType(in + 4), 0);
  // Given before the type changes, so that socket 5 has a custom title while socket 4 still has
  // its default.
  Socket(in + 5)->DataRec.Title = "Spare";
  Run(33, in + 4, 22);
  Run(34, in + 5, 22);
  EXPECT_EQ(SocketType(in + 4), 22);
  EXPECT_EQ(SocketType(in + 5), 22);
  EXPECT_EQ(Socket(in + 4)->DataRec.Title, SocketName(in + 4)) << "a default name follows the type";
  EXPECT_EQ(Socket(in + 5)->DataRec.Title, "Spare") << "a custom one stays";
  EXPECT_EQ(sent.back(), std::make_tuple(uint16_t(2000), uint16_t(34), in + 5, 22));
}

}  // namespace

namespace {

TEST_F(RackCommands, ARackMovesToAnotherPortWithItsDeviceAndItsPortName) {
  const int rack = AddAudioPortCommand(kVessikDevice, 0, false);
  ASSERT_GT(rack, 0);
  // Port and name are read before the move: the command overwrites the port in the record, and the
  // default group name changes along with it.
  const int oldPort = RackTable[rack].EnginePort;
  const std::string oldName = tConsole::FindGroup(uint8_t(28 + rack))->Name;
  ASSERT_NE(SessionDeviceList().IODeviceOnPort(oldPort), nullptr);
  // One value carries two things: the port in the low bits and a flag in bit 16. 130 | 0x10000 is
  // 65666, and only 130 may end up in EnginePort.
  Run(3, rack, 130 | 0x10000);
  EXPECT_EQ(RackTable[rack].EnginePort, 130);
  EXPECT_EQ(RackTable[rack].PortType, EnginePortType(130));
  EXPECT_TRUE(RackTable[rack].Flags & RackFlag::NextMADIPort) << "the first port flag from bit 16";
  // Answers does not move along with the rack; it is clear after the change of port.
  EXPECT_FALSE(RackTable[rack].Flags & RackFlag::Answers);
  EXPECT_EQ(SessionDeviceList().IODeviceOnPort(oldPort), nullptr);
  EXPECT_NE(SessionDeviceList().IODeviceOnPort(130), nullptr) << "the device moved with it";
  EXPECT_EQ(tConsole::FindGroup(uint8_t(28 + rack))->Name, RackName(rack));
  EXPECT_NE(RackName(rack), oldName);
  EXPECT_EQ(sent.back(), std::make_tuple(uint16_t(2000), uint16_t(3), rack, 130 | 0x10000));
}

}  // namespace

namespace {

TEST_F(RackCommands, TheGroupsCommandsAreRegisteredWithTheirNamesAndLimits) {
  struct tCase {
    uint16_t Sub;
    const char* Description;
    // Limits of 0 and 0 do not hold the value to 0: the card command is listed with them and still
    // takes card 22 in the tests above. The text commands have -1 and -1.
    int32_t Min, Max;
  } cases[] = {
      {1, "Audio Rack Card", 0, 0},          {2, "Audio Rack Type", 0, 0},
      {3, "Change Rack Connection", 0, 0},
      {4, "Rename Audio Port", -1, -1},      {5, "Rename Socket Group", -1, -1},
      {6, "Rack Card Parameters", 0, 0},     {7, "Share Rack", 0, 0},
      {8, "Shared Rack Connect State", 0, 2}, {9, "Add Audio Port", 0, 0},
      {10, "Remove Audio Port", 0, 0},       {11, "Copy Audio to Port", 0, 0},
      {12, "Listen to Copied Audio", 0, 1},
      {14, "MADI Main Gain Tracking", 0, 1}, {15, "MADI Aux Gain Tracking", 0, 1},
      {16, "MADI Main Gain Track Reset", 0, 0}, {17, "MADI Aux Gain Track Reset", 0, 0},
      {18, "Rack Card Split", 0, 1},         {19, "Rack Card Split Gain Tracking", 0, 1},
      {21, "Rack Card Output Engine ID", 0, 9}, {22, "Rack Cards Output Engine ID", 0, 9},
      {23, "Set All Output Engine IDs", 0, 255}, {25, "Lock Optocore engine", 0, 1},
      {28, "MADI transmit mode", 0, 3},      {29, "Select Listen socket", 0, 1},
      {30, "Line Check mode", 0, 1},
      {32, "KCI SRC", 0, 1},
      {33, "Change Socket Type", 0, 0},      {34, "Change Socket Types", 0, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Sub);
    const tCommandRec* rec = CommandList->Find(2000, c.Sub);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Description, c.Description);
    EXPECT_EQ(rec->MinValue, c.Min);
    EXPECT_EQ(rec->MaxValue, c.Max);
  }
  // One name for each value from 0 to 2, in the order of the values, so the list has to stay in
  // step with the limits of 8 in the table.
  EXPECT_EQ(CommandList->Find(2000, 8)->ValueNames,
            (std::vector<std::string>{"isolate", "receive only", "full control"}));
  for (uint16_t unregistered : {13, 20, 31}) EXPECT_EQ(CommandList->Find(2000, unregistered), nullptr) << unregistered;
}

}  // namespace

namespace {

// Line check listens to an input socket on the solo buss the console's
// listen choice names; 0 stops it. Only an input socket is taken: an
// output socket or a channel that is no socket changes nothing and goes
// to no peer. A peer's command is not passed on again.
TEST_F(RackCommands, TheListenSocketGoesToTheChosenSoloBuss) {
  ASSERT_NE(SoloModules[0], nullptr);
  ASSERT_NE(SoloModules[1], nullptr);
  const uint8_t savedChoice = ConsoleRec.SocketListenSoloChoice;
  // Socket 3 of rack 0 is 28 << 8 | 3 = 7171 and socket 0 of rack 1 is 29 << 8 = 7424. They differ
  // so that each buss can be seen to hold its own.
  const int first = (28 + 0) << 8 | 3, second = (28 + 1) << 8 | 0;
  ASSERT_NE(Socket(first), nullptr);
  ASSERT_NE(Socket(second), nullptr);
  ConsoleRec.SocketListenSoloChoice = 0;
  Run(29, first, 0);
  EXPECT_EQ(SoloModules[0]->ListenSocket, Socket(first));
  EXPECT_EQ(SoloModules[1]->ListenSocket, nullptr);
  // The choice is read when the command runs. Changing it moves nothing that is already listened
  // to, so buss 0 keeps its first socket while buss 1 takes the second.
  ConsoleRec.SocketListenSoloChoice = 1;
  Run(29, second, 0, false);
  EXPECT_EQ(SoloModules[1]->ListenSocket, Socket(second));
  EXPECT_EQ(SoloModules[0]->ListenSocket, Socket(first));
  // In turn: an output socket (78 << 8 = 19968), an input channel of the console (1 << 8 = 256),
  // and place 200 in rack 0's input group, which lies beyond its sockets.
  for (int wrong : {(78 + 0) << 8 | 0, 1 << 8 | 0, (28 + 0) << 8 | 200}) {
    Run(29, wrong, 0);
    EXPECT_EQ(SoloModules[1]->ListenSocket, Socket(second)) << wrong;
  }
  // Index 0 stops only the buss that is chosen at that moment, so each buss needs a stop of its
  // own.
  Run(29, 0, 0);
  EXPECT_EQ(SoloModules[1]->ListenSocket, nullptr);
  EXPECT_EQ(SoloModules[0]->ListenSocket, Socket(first));
  ConsoleRec.SocketListenSoloChoice = 0;
  Run(29, 0, 0);
  EXPECT_EQ(SoloModules[0]->ListenSocket, nullptr);
  using tSent = std::tuple<uint16_t, uint16_t, int32_t, int32_t>;
  // Three entries remain from seven other calls than these: the peer's command and the three wrong
  // sockets are missing, and both stops are there.
  EXPECT_EQ(sent, (std::vector<tSent>{{2000, 29, first, 0}, {2000, 29, 0, 0}, {2000, 29, 0, 0}}));
  ConsoleRec.SocketListenSoloChoice = savedChoice;
}

TEST_F(RackCommands, ARetypedRackTakesTheSocketsAndCardsOfItsNewType) {
  const int rack = AddAudioPortCommand(2, 0, false);
  ASSERT_GT(rack, 0);
  struct tCase {
    int Type;
    // The counts match the cards where there are any: type 33 has eight cards a side, 8 * 8 = 64
    // sockets, and type 25 has seven, 7 * 8 = 56. The last case goes back to type 2 and must empty
    // every slot that type 25 had filled.
    int Sockets;
    std::vector<int> Cards;  // slots 1 to 16
  } cases[] = {
      {33, 64, std::vector<int>(16, 33)},
      {25, 56, {25, 25, 25, 25, 25, 25, 25, 0, 25, 25, 25, 25, 25, 25, 25, 0}},
      {2, 56, std::vector<int>(16, 0)},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Type);
    // Cleared for each case, so that the size of 1 below counts this retype alone.
    sent.clear();
    Run(2, rack, c.Type);
    EXPECT_EQ(RackTable[rack].RackType, c.Type);
    EXPECT_EQ(Sockets(28 + rack), c.Sockets);
    EXPECT_EQ(Sockets(78 + rack), c.Sockets);
    for (int s = 1; s <= 16; ++s) EXPECT_EQ(RackTable[rack].Slots[s][0], c.Cards[size_t(s - 1)]) << "slot " << s;
    ASSERT_EQ(sent.size(), 1u) << "passed on once, by the outermost command";
    EXPECT_EQ(sent[0], std::make_tuple(uint16_t(2000), uint16_t(2), rack, c.Type));
  }
  EXPECT_EQ(AudioIOForm->nRack, rack);
}

}  // namespace

namespace {

TEST_F(RackCommands, ARacksInputsCopyToAnotherRacksFreeOutputs) {
  // Reads where an input's copy goes. -1 means that the socket or its copy control is missing, so
  // a 0 in the checks proves that the control exists and is not routed.
  const auto copyRoute = [](int socket) {
    tInputSocketModule* in = InputSocketOf(Socket(socket));
    return in && in->CopyToRouteControl ? modsupport::RouteOf(in->CopyToRouteControl->OutputValue) : -1;
  };
  // Output 2 of rack 3 has a source of its own: it is left alone.
  tOutputSocketModule* busy = OutputSocketOf(Socket((78 + 3) << 8 | 2));
  ASSERT_NE(busy, nullptr);
  ASSERT_NE(busy->SourceRouteControl, nullptr);
  // A route travels as the bits of a float, with the channel ID in the upper half. 0x0100 << 16 is
  // channel type 1, place 0.
  busy->SourceRouteControl->DirectInput(CurrentAutomationTime(), modsupport::RouteValue(int32_t(0x0100u << 16)));
  ASSERT_NE(modsupport::RouteOf(busy->SourceRouteControl->OutputValue), 0) << "the first input feeds it";
  Run(11, 2, 3);
  EXPECT_EQ(RackTable[2].CopyToRack, 3);
  const int in = (28 + 2) << 8;
  // Copies go place to place: input 0 of rack 2 to output 0 of rack 3. Group 81 is 0x51, so the
  // route is 0x51000000, and for the last socket, 55, it is 0x51370000.
  EXPECT_EQ(copyRoute(in + 0), int32_t(uint32_t((78 + 3) << 8 | 0) << 16));
  EXPECT_EQ(copyRoute(in + 55), int32_t(uint32_t((78 + 3) << 8 | 55) << 16));
  EXPECT_EQ(copyRoute(in + 2), 0) << "a destination with its own source";
  EXPECT_EQ(sent.back(), std::make_tuple(uint16_t(2000), uint16_t(11), 2, 3));
  // Stopping the copy clears every copy route.
  Run(11, 2, 0);
  EXPECT_EQ(RackTable[2].CopyToRack, 0);
  EXPECT_EQ(copyRoute(in + 0), 0);
  EXPECT_EQ(copyRoute(in + 55), 0);
  // No such destination rack: nothing.
  Run(11, 2, 40);
  EXPECT_EQ(RackTable[2].CopyToRack, 0);
}

}  // namespace
