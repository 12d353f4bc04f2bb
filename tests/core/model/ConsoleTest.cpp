// The console built for the console type from its record, its lookups and
// console-wide rules, and its stored section.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <array>
#include <string>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/Log.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/Controller.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/modules/ControlRoomModule.h"
#include "core/model/RackTable.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestSeams.h"

using consoletest::ConsoleWorld;

namespace {

// Most tests fill a tConsoleRec and call Build, then read the result through TheConsole and the
// other model globals. A test that builds twice calls ResetConsoleWorld in between.
class ConsoleBuild : public ConsoleWorld {};

// Channel numbers and stereo modes of a group, in channel order.
std::vector<int> Numbers(const tGroup* g) {
  std::vector<int> v;
  // A channel ID holds the type in its high byte and the number in its low byte, so the mask turns
  // 0x0109 into 9.
  for (int32_t i = 0; i < g->Count(); ++i) v.push_back(g->Channel(i)->ID() & 0xFF);
  return v;
}
std::vector<int> Modes(const tGroup* g) {
  std::vector<int> v;
  for (int32_t i = 0; i < g->Count(); ++i) v.push_back(g->Channel(i)->StereoMode());
  return v;
}

TEST_F(ConsoleBuild, DefaultRecordGivesTheGroupOrderAndCountsOfANewConsole) {
  tConsoleRec rec;
  Build(rec);
  ASSERT_NE(TheConsole, nullptr);
  const std::vector<int> order = {27, 77, 28, 78, 29, 79, 30, 80, 31, 81, 32, 82, 17, 14, 24,
                                  11, 8,  10, 16, 15, 7,  5,  6,  20, 1,  12, 9};
  // Types 27 to 32 are each followed by the type 50 higher, which holds the output side of the
  // same rack. An empty group such as 17 or 14 still takes its place in the order.
  EXPECT_EQ(GroupOrder(), order);
  struct Want {
    int type, count;
  };
  // Racks 1 to 4 start as stage racks of channel mode 57: 56 sockets.
  for (Want w : {Want{27, 8}, {77, 4}, {28, 16}, {78, 16}, {29, 56}, {82, 56}, {17, 0}, {14, 0},
                 {24, 12}, {11, 2}, {8, 1}, {10, 0}, {7, 0}, {5, 0}, {6, 0}, {20, 0}, {1, 0},
                 {12, 1}, {9, 2}})
    EXPECT_EQ(TheConsole->ChannelCount(uint8_t(w.type)), w.count) << "type " << w.type;
  // The order within the group counts too: the stereo channel comes first, then the mono one.
  EXPECT_EQ(Modes(tConsole::FindGroup(11)), (std::vector<int>{2, 1}));
  EXPECT_EQ(Modes(tConsole::FindGroup(8)), (std::vector<int>{2}));
  EXPECT_EQ(tConsole::FindGroup(1)->Name, "Input Channels");
  EXPECT_EQ(tConsole::FindGroup(28)->Name, "Local I/O");
  EXPECT_EQ(tConsole::FindGroup(77)->Name, "INTERNAL");
  // The global is an alias of group 7, not a copy. The group exists even when no wide aux or group
  // needs a leg, so code can use the pointer on a new console.
  EXPECT_EQ(BussesGroup, tConsole::FindGroup(7));
  EXPECT_EQ(TalkbackInputChannel, tConsole::FindGroup(12)->Channel(0));
  // No group output: no master chosen.
  EXPECT_EQ(ConsoleRec.MasterGroupID, 255);
  // A new console builds its banks.
  ASSERT_NE(ChannelBanks, nullptr);
}

TEST_F(ConsoleBuild, ChannelsOfEveryWidthTakeNumbersInOrderAndTheirModes) {
  tConsoleRec rec;
  // Slot k of these arrays counts the channels of width k + 1: slot 0 is mono, slot 1 stereo and
  // slot 7 eight signals wide.
  rec.nInputs[0] = 8;
  rec.nInputs[1] = 4;
  rec.nInputs[5] = 1;  // one 5.1 input
  rec.nAuxes[0] = 2;
  rec.nAuxes[1] = 2;
  rec.nGroups[0] = 1;
  rec.nGroups[1] = 2;
  rec.nGroups[7] = 1;  // one 7.1 group
  rec.nMatrixOutputs = 3;
  rec.nMatrixInputs = 2;
  rec.nControlGroups = 4;
  rec.nGraphicEQs = 5;
  rec.nMultiGroups = 2;
  rec.nSoftChannels = 6;
  Build(rec);

  const tGroup* inputs = tConsole::FindGroup(1);
  ASSERT_NE(inputs, nullptr);
  // The numbers run on across the widths: 8 mono, 4 stereo and one 5.1 input make 13 channels,
  // numbered 0 to 12, with the narrow ones first.
  EXPECT_EQ(Numbers(inputs), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(Modes(inputs), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 6}));
  EXPECT_EQ(inputs->Channel(9)->ID(), 0x0109);
  EXPECT_EQ(Modes(tConsole::FindGroup(5)), (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(Modes(tConsole::FindGroup(6)), (std::vector<int>{1, 2, 2, 8}));
  // Legs: two stereo auxes, two stereo groups and a 7.1 group.
  EXPECT_EQ(BussesGroup->Count(), 1 + 1 + 1 + 1 + 7);
  // A leg is mono whatever the width of its buss. A channel of width w adds w - 1 legs here, since
  // its first signal belongs to the channel itself, and a mono channel adds none.
  for (int32_t i = 0; i < BussesGroup->Count(); ++i) EXPECT_EQ(BussesGroup->Channel(i)->StereoMode(), 1);
  for (auto [type, count] : std::vector<std::pair<int, int>>{
           {16, 3}, {15, 2}, {10, 4}, {17, 5}, {18, 2}, {13, 6}})
    EXPECT_EQ(TheConsole->ChannelCount(uint8_t(type)), count) << "type " << type;
  // Multis and soft channels come last, after the talkback outputs.
  const auto order = GroupOrder();
  // The range below steps back three places from the end, which needs at least three groups.
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(std::vector<int>(order.end() - 3, order.end()), (std::vector<int>{9, 18, 13}));
  EXPECT_EQ(Modes(tConsole::FindGroup(18)), (std::vector<int>{1, 1}));
  // The widest group is the master; its legs carry its name.
  EXPECT_EQ(ConsoleRec.MasterGroupID, 3);
  // The group widths are 1, 2, 2 and 8, so the widest is at index 3. No numbers were given, so its
  // number is 3 as well.
  const tGroup* groups = tConsole::FindGroup(6);
  EXPECT_EQ(groups->Channel(3)->Title(), "Master");
  // BussID is the ID of the channel's first leg in the busses group. The further legs follow it
  // with consecutive IDs.
  tChannel* leg = TheConsole->FindChannelID(groups->Channel(3)->DataRec.BussID);
  ASSERT_NE(leg, nullptr);
  EXPECT_EQ(leg->Title(), "Master C");  // leg 1 of a 7.1 buss
  // The aux and group signals count before the solo busses.
  EXPECT_EQ(SoloEngineBuss, 1 * 2 + 2 * 2 + 1 * 1 + 2 * 2 + 8 * 1);
}

TEST_F(ConsoleBuild, InputsBeyond256RunOnIntoTheNextInputTypes) {
  tConsoleRec rec;
  rec.nInputs[0] = 300;
  Build(rec);
  const tGroup* inputs = tConsole::FindGroup(1);
  ASSERT_EQ(inputs->Count(), 300);
  // The low byte is full at number 255, so the next input moves to type 2 and starts at 0 again.
  // Index 299 gives 299 - 256 = 43, or 0x2B, under type 2.
  EXPECT_EQ(inputs->Channel(255)->ID(), 0x01FF);
  EXPECT_EQ(inputs->Channel(256)->ID(), 0x0200);
  EXPECT_EQ(inputs->Channel(299)->ID(), 0x022B);
  EXPECT_EQ(TheConsole->FindChannelID(0x0200), inputs->Channel(256));
  // The number passed to FindChannel counts from 1 across the whole group, not within type 2, so
  // 300 is the channel at index 299.
  EXPECT_EQ(TheConsole->FindChannel(2, 300), inputs->Channel(299));
  // Banks past channel index 88 drop the prefix to fit 15 characters.
  EXPECT_EQ(ChannelBanks->Bank(24)->Name, "289-300");
  // A bank takes 12 channels, so bank 24 starts at index 24 * 12 = 288 and its last slot, 11,
  // holds index 299.
  EXPECT_EQ(ChannelBanks->Bank(24)->ChannelIDs[11], 0x022B);
}

TEST_F(ConsoleBuild, HandMadeMultisOfEveryWidth) {
  tConsoleRec rec;
  rec.nMultiGroups = 3;
  // The strings are byte lists with one byte per channel. The first gives the input numbers, the
  // third the group numbers and the fourth the multi numbers; the seventh gives the group widths
  // and the eighth the multi widths. Braces are used so that the values become the characters
  // themselves.
  Build(rec, "", "", "", std::string{4, 2, 9}, "", "", "", std::string{1, 2, 8});
  const tGroup* multis = tConsole::FindGroup(18);
  ASSERT_NE(multis, nullptr);
  // The given order is kept and not sorted, so a channel's index and its number differ: index 0 is
  // number 4.
  EXPECT_EQ(Numbers(multis), (std::vector<int>{4, 2, 9}));
  EXPECT_EQ(Modes(multis), (std::vector<int>{1, 2, 8}));
  // Numbers 2, 4 and 9 are taken, so the lowest free one is 0. Type 18 is 0x12 in the high byte.
  EXPECT_EQ(TheConsole->GetNewMultiID(), 0x1200);
}

TEST_F(ConsoleBuild, MasterGroupIsTheFirstOfTheWidestRun) {
  struct Case {
    std::string Modes;
    int Master;
  };
  // The results are those of a walk from the last group towards the first. Widths 1, 1, 2, 2, 6, 6
  // pass both sixes and end at the narrower 2, which leaves index 4. Widths 6, 6, 2, 2 pass both
  // twos and meet a 6 at index 1, which is taken at once.
  const Case cases[] = {
      {std::string{1, 1, 2, 2, 6, 6}, 4},
      {std::string{2, 2}, 0},
      {std::string{1}, 0},
      {std::string{6, 6, 2, 2}, 1},  // the walk stops on a wider group: that one
      {std::string{2, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    // Each case needs its own empty world, because Build leaves its results in globals and a
    // master that is already chosen would be kept.
    consoletest::ResetConsoleWorld();
    tConsoleRec rec;
    Build(rec, "", "", "", "", "", "", c.Modes, "");
    EXPECT_EQ(ConsoleRec.MasterGroupID, c.Master) << "widths of " << c.Modes.size();
    // The groups' entries in this table start at 256, and the master's holds buss 0. The first
    // case, with master 4, reads entry 260.
    EXPECT_EQ(ChannelGlobals.BussNumbers[size_t(256 + c.Master)], 0);
  }
}

TEST_F(ConsoleBuild, MasterGroupTakesTheChannelNumberThatGroupIDsGive) {
  tConsoleRec rec;
  Build(rec, "", "", std::string{5, 9, 12}, "", "", "", std::string{1, 2, 2}, "");
  // The widths 1, 2, 2 select the group at index 1, and the record keeps that group's channel
  // number, 9, rather than the index.
  EXPECT_EQ(ConsoleRec.MasterGroupID, 9);
  EXPECT_EQ(Numbers(tConsole::FindGroup(6)), (std::vector<int>{5, 9, 12}));
  EXPECT_EQ(TheConsole->FindChannelID(0x0609)->Title(), "Master");
  // The default name counts positions, not numbers: the third group is "Grp 3" although its number
  // is 12.
  EXPECT_EQ(TheConsole->FindChannelID(0x060C)->Title(), "Grp 3");
}

TEST_F(ConsoleBuild, AChosenMasterIsKept) {
  tConsoleRec rec;
  rec.nGroups[0] = 4;
  // Four mono groups would give master 0 by the automatic choice, so a result of 1 shows that the
  // record's own value won. The value 255 is the one that means no master.
  rec.MasterGroupID = 1;
  Build(rec);
  EXPECT_EQ(ConsoleRec.MasterGroupID, 1);
  EXPECT_EQ(TheConsole->FindChannelID(0x0601)->Title(), "Master");
  EXPECT_EQ(TheConsole->FindChannelID(0x0603)->Title(), "Grp 4");
}

TEST_F(ConsoleBuild, HighSampleRateAddsASecondPairForRackThree) {
  tKeepTestRacks keepRacks;
  tConsoleRec rec;
  rec.SampleFrequency = 96000;
  Build(rec);
  const auto order = GroupOrder();
  // Type 31 is the third rack after the internal group 27 and the local group 28. Its output type
  // 81 must be doubled with it.
  EXPECT_EQ(std::count(order.begin(), order.end(), 31), 2);
  EXPECT_EQ(std::count(order.begin(), order.end(), 81), 2);
  // Rack 3 is a stage rack of mode 57 by then: 56 sockets.
  EXPECT_EQ(TheConsole->Group(12)->ID, 31);
  // The twelve usual rack groups fill indexes 0 to 11, so the added pair stands at 12 and 13,
  // behind rack 4, and not next to the first pair of rack 3.
  EXPECT_EQ(TheConsole->Group(12)->Count(), 56);
  EXPECT_EQ(TheConsole->Group(13)->ID, 81);
}

TEST_F(ConsoleBuild, RacksComeFromTheRackTable) {
  tKeepTestRacks keepRacks;
  // Table entry n belongs to group type 28 + n, here 30 with its output type 80. It has to be set
  // before Build, which sizes the socket groups from it.
  RackTable[2].RackType = 8;  // a 64-channel rack type
  Build(tConsoleRec());
  // Rack 1 was left alone, so Build gave it the starting type and mode, while the type set above
  // for rack 2 was respected.
  EXPECT_EQ(RackTable[1].RackType, 2);
  EXPECT_EQ(RackTable[1].ChannelMode, 57);
  EXPECT_EQ(TheConsole->ChannelCount(30), 64);
  EXPECT_EQ(TheConsole->ChannelCount(80), 64);
  EXPECT_EQ(TheConsole->ChannelCount(29), 56);
}

TEST_F(ConsoleBuild, LookupsByTypeNumberAndID) {
  tConsoleRec rec;
  rec.nInputs[0] = 3;
  rec.nAuxes[1] = 1;
  // Three bytes for the three inputs: the second gets number 20, or 0x14, so its ID is 0x0114.
  Build(rec, std::string{10, 20, 30});
  EXPECT_EQ(TheConsole->FindChannel(1, 2)->ID(), 0x0114);
  EXPECT_EQ(TheConsole->FindChannel(3, 2)->ID(), 0x0114);  // types 1 to 4 are one class
  EXPECT_EQ(TheConsole->FindChannel(1, 4), nullptr);
  // 0x1E is number 30, the third input. The logical number is the position counted from 1,
  // whatever the channel number is.
  EXPECT_EQ(TheConsole->FindChannelID(0x011E)->DataRec.nLogicalChannel, 3);
  // Number 21 lies between two used numbers, so a lookup must match exactly and give null rather
  // than a neighbour.
  EXPECT_EQ(TheConsole->FindChannelID(0x0115), nullptr);
  EXPECT_EQ(TheConsole->FindChannelID(0x1305), nullptr);  // no group of that type
  // The set holds channel numbers, not positions: with numbers 10, 20 and 30, bits 10, 20 and 30
  // are set.
  const tSet256 used = TheConsole->GetUsedIDs(1);
  EXPECT_EQ(used.count(), 3u);
  EXPECT_TRUE(used.test(20));
  // A type without a group counts as 0 channels, so callers need not check first that the group
  // exists.
  EXPECT_EQ(TheConsole->ChannelCount(13), 0);
  // A controller found through its channel.
  tChannel* in = TheConsole->FindChannelID(0x0114);
  // The next line takes the first module, so the test has to stop here if the channel has none.
  ASSERT_GT(in->Count(), 0);
  tController* c = in->Module(0)->Controller(0);
  EXPECT_EQ(TheConsole->FindControllerID(c->ID), c);
}

TEST_F(ConsoleBuild, TransportControllersAreFoundWithoutAnyGroup) {
  tConsoleRec rec;
  Build(rec);
  // The pointer is only compared and never followed, so an arbitrary address will do.
  tController* fake = reinterpret_cast<tController*>(0x1234);
  int calls = 0;
  ModelAutomationHooks.TransportController = [&](uint8_t band, uint8_t parameter) {
    ++calls;
    return band == 3 && parameter == 7 ? fake : nullptr;
  };
  // The first argument, 7, reaches the hook as the parameter and the third, 3, as the band. The
  // call count shows that the hook is asked exactly once.
  EXPECT_EQ(TheConsole->FindControllerID(tControlID(7, 0, 3, 0, 255)), fake);
  EXPECT_EQ(calls, 1);
}

TEST_F(ConsoleBuild, NewMultiIDTakesTheLowestFreeNumber) {
  tConsoleRec rec;
  // The comma expression builds first and asks afterwards. The extra parentheses keep the
  // preprocessor from splitting it into several macro arguments.
  EXPECT_EQ((Build(rec), TheConsole->GetNewMultiID()), 0x1200);  // no multis group
  consoletest::ResetConsoleWorld();
  rec.nMultiGroups = 3;
  Build(rec, "", "", "", std::string{0, 1, 3});
  // Numbers 0, 1 and 3 are taken, so the gap at 2 is filled before 4 is used.
  EXPECT_EQ(TheConsole->GetNewMultiID(), 0x1202);
}

TEST_F(ConsoleBuild, SnapshotSafesByChannelClass) {
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  rec.nAuxes[1] = 1;
  rec.nGroups[1] = 1;
  rec.nMatrixOutputs = 1;
  Build(rec);
  const tChannel* groupLeg = nullptr;
  const tChannel* auxLeg = nullptr;
  // All legs have type 7, so their IDs do not tell aux legs from group legs. A leg's BussID points
  // back to the channel it belongs to, and type 6 in its high byte marks a group.
  for (int32_t i = 0; i < BussesGroup->Count(); ++i) {
    const tChannel* leg = BussesGroup->Channel(i);
    ((leg->DataRec.BussID >> 8) == 6 ? groupLeg : auxLeg) = leg;
  }
  ASSERT_NE(groupLeg, nullptr);
  ASSERT_NE(auxLeg, nullptr);
  // The answer for a leg depends on its owner: safe 243 is valid for a leg of a group and not for
  // one of an aux, though both IDs have type 7.
  EXPECT_FALSE(TheConsole->ChannelSafeValid(groupLeg->ID(), 247));
  EXPECT_TRUE(TheConsole->ChannelSafeValid(groupLeg->ID(), 243));
  EXPECT_FALSE(TheConsole->ChannelSafeValid(auxLeg->ID(), 243));
  EXPECT_TRUE(TheConsole->ChannelSafeValid(0x0100, 250));
  EXPECT_FALSE(TheConsole->ChannelSafeValid(0x1000, 242));
  EXPECT_TRUE(TheConsole->ChannelSafeValid(0x1000, 241));
  // Type 20 has a group but no channels in this console, so the answer comes from the type in the
  // ID and needs no channel behind it.
  EXPECT_TRUE(TheConsole->ChannelSafeValid(0x1400, 244));
  EXPECT_FALSE(TheConsole->ChannelSafeValid(0x1400, 246));
  EXPECT_FALSE(TheConsole->ChannelSafeValid(0x0C00, 240));
}

TEST_F(ConsoleBuild, MaxSurroundModeAndDefaultNameReset) {
  tConsoleRec rec;
  rec.nInputs[0] = 3;
  // With mono inputs alone the result is still 2, so a caller never sees 1 for this console.
  EXPECT_EQ((Build(rec), TheConsole->MaxSurroundMode()), 2);
  tChannel* second = TheConsole->FindChannel(1, 2);
  // This title has the default form with the wrong number, so the reset renumbers it by position
  // to "Ch 2". "Vocal 9" also ends in a number but was typed by a user, and has to stay.
  second->DataRec.Title = "Ch 7";
  tChannel* third = TheConsole->FindChannel(1, 3);
  third->DataRec.Title = "Vocal 9";
  TheConsole->ResetDefaultNames(1);
  EXPECT_EQ(second->Title(), "Ch 2");
  EXPECT_EQ(third->Title(), "Vocal 9");
  consoletest::ResetConsoleWorld();
  // Slot 4 is width 5 and slot 2 width 3, so the largest width is 5.
  rec.nGroups[4] = 1;
  rec.nGroups[2] = 1;
  EXPECT_EQ((Build(rec), TheConsole->MaxSurroundMode()), 5);
}

TEST_F(ConsoleBuild, FreeingTheConsoleClearsItsGlobals) {
  Build(tConsoleRec());
  // Deleting the console must also clear the global pointer to it, since code tests that pointer
  // to learn whether a console exists. FindGroup is static, so it can still be called and gives
  // null.
  delete TheConsole;
  EXPECT_EQ(TheConsole, nullptr);
  EXPECT_EQ(BussesGroup, nullptr);
  EXPECT_EQ(tConsole::FindGroup(1), nullptr);
}

TEST_F(ConsoleBuild, LastAssignedChannelsPerClass) {
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  rec.nAuxes[1] = 1;
  rec.nGroups[1] = 1;
  rec.nMatrixOutputs = 1;
  Build(rec);
  std::vector<tChannel*> scoped;
  // The hook records each channel shown, so the count at the end covers the calls that assign
  // nothing as well.
  ModelScreenHooks.ShowChannelScope = [&](tChannel* c) { scoped.push_back(c); };
  tChannel* in = TheConsole->FindChannelID(0x0101);
  tChannel* grp = TheConsole->FindChannelID(0x0600);
  tChannel* aux = TheConsole->FindChannelID(0x0500);
  tChannel* auxLeg = TheConsole->FindChannelID(aux->DataRec.BussID);
  tChannel* grpLeg = TheConsole->FindChannelID(grp->DataRec.BussID);
  tChannel* mtx = TheConsole->FindChannelID(0x1000);
  ASSERT_TRUE(in && grp && aux && auxLeg && grpLeg && mtx);

  TheConsole->SetLastAssignedChannel(in, 2);
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(1), in);
  // Class 0 and class 1 both give the last input channel.
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(0), in);
  EXPECT_EQ(TheConsole->LastAuxSendChannelSurface, 2);
  TheConsole->SetLastAssignedChannel(grpLeg, 1);
  // The leg's own type is 7, yet it is kept under class 6, because its owner is a group. The aux
  // leg goes to class 5 in the same way.
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(6), grpLeg);
  TheConsole->SetLastAssignedChannel(auxLeg, 1);
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(5), auxLeg);
  TheConsole->SetLastAssignedChannel(mtx, 3);
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(16), mtx);
  // Surface 0 assigns nothing but is still the last selected.
  TheConsole->SetLastAssignedChannel(aux, 0);
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(5), auxLeg);
  EXPECT_EQ(TheConsole->LastChannelSelected, aux);
  // Four assignments and the call with surface 0 make five: the scope follows the selection, not
  // the assignment.
  EXPECT_EQ(scoped.size(), 5u);

  // Type 7 covers the legs of both kinds, so clearing it empties the aux and the group entry
  // together.
  TheConsole->ClearLastAssignedChannel(7);
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(5), nullptr);
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(6), nullptr);
  TheConsole->ClearLastAssignedChannel(1);
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(1), nullptr);
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(0), nullptr);
  // Clearing the inputs must leave the other classes alone. Class 9 below was never assigned and
  // gives null.
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(16), mtx);
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(9), nullptr);
}

TEST_F(ConsoleBuild, ControlGroupNamesInGroupOrder) {
  tConsoleRec rec;
  rec.nControlGroups = 4;
  Build(rec);
  tGroup* cgs = tConsole::FindGroup(10);
  cgs->Channel(2)->DataRec.Title = "Drums";
  std::string names;
  // Bit n of the mask stands for the control group at index n. Bit 9 has no channel among the four
  // and must be skipped without leaving a separator behind.
  TheConsole->GetControlGroupNames((1u << 0) | (1u << 2) | (1u << 9), names);
  EXPECT_EQ(names, cgs->Channel(0)->Title() + ", Drums");
}

TEST_F(ConsoleBuild, ReportListsGroupsChannelsControllersAndRacks) {
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  Build(rec);
  std::vector<std::string> lines;
  MessageProc = [&](const std::string& l) { lines.push_back(l); };
  TheConsole->ReportStructure();
  // The procedure captures the local vector by reference, so it has to be removed before the test
  // returns.
  MessageProc = nullptr;
  // The checks below index back from the end by 52. With fewer lines the unsigned subtraction
  // would wrap round.
  ASSERT_GT(lines.size(), 52u);
  EXPECT_EQ(lines[0], "27 INTERNAL [8]");
  EXPECT_EQ(lines[1], "GCRS full");
  EXPECT_EQ(lines[2], "GCUS full");
  EXPECT_EQ(lines[3], "   00 " + tConsole::FindGroup(27)->Channel(0)->Title());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "01 Input Channels [1]"), lines.end());
  // The last 52 lines are the controller total, the "RACKS" heading and 50 rack lines. The total
  // depends on the modules built, so only the text from the first space on is compared.
  EXPECT_EQ(lines[lines.size() - 52].substr(lines[lines.size() - 52].find(' ')), " CONTROLLERS");
  EXPECT_EQ(lines[lines.size() - 51], "RACKS");
  EXPECT_EQ(lines.back(), "49 0 0 0");
}

TEST_F(ConsoleBuild, AutomationModeOfTheConsoleDrivesTheControlRoomKeys) {
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  Build(rec);
  // The monitoring channel's control room module holds the keys.
  ASSERT_NE(ControlRoomModule, nullptr);
  tController* recKey = ControlRoomModule->AutoRecControl;
  tController* playKey = ControlRoomModule->AutoPlayControl;
  ASSERT_NE(recKey, nullptr);
  ASSERT_NE(playKey, nullptr);
  // The arguments are the mode being left and the mode being taken. One move from 1 to 3 is enough
  // to change the mode of the whole console.
  TheConsole->ChildModeChanged(1, 3);
  ASSERT_EQ(TheConsole->NominalAutoMode, 3);
  // Mode 3 lights the record key with the value 3 and the play key with 1, and only the record key
  // flashes.
  EXPECT_EQ(recKey->OutputValue, 3);
  EXPECT_EQ(playKey->OutputValue, 1);
  EXPECT_NE(recKey->FlashLevel, 0);
  EXPECT_EQ(playKey->FlashLevel, 0);
  // Back to off: both keys off, nothing flashes.
  TheConsole->ChildModeChanged(3, 1);
  ASSERT_EQ(TheConsole->NominalAutoMode, 1);
  EXPECT_EQ(recKey->OutputValue, 0);
  EXPECT_EQ(playKey->OutputValue, 0);
  EXPECT_EQ(recKey->FlashLevel, 0);
}

TEST_F(ConsoleBuild, ClosingChannelFormsEmptiesEveryList) {
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  Build(rec);
  tChannel* in = TheConsole->FindChannelID(0x0100);
  // The list holds untyped pointers, so the addresses of two locals serve as forms. Nothing reads
  // through them.
  int a = 1, b = 2;
  in->ChannelForms->Add(&a);
  in->ChannelForms->Add(&b);
  std::vector<void*> closed;
  // The hook removes the form from the list while the console is still closing that list. Both
  // forms must be reached all the same, in the order they were added.
  ModelScreenHooks.CloseChannelForm = [&](tChannel* c, void* f) {
    closed.push_back(f);
    c->ChannelForms->Remove(f);
  };
  // The bank keeps its own pointer to the form, which would be left dangling if only the channel's
  // list were emptied.
  ChannelBanks->Bank(0)->ChannelForms[0] = reinterpret_cast<TChannelForm*>(&a);
  TheConsole->CloseChannelForms();
  EXPECT_EQ(closed, (std::vector<void*>{&a, &b}));
  EXPECT_EQ(in->ChannelForms->Count(), 0);
  EXPECT_EQ(ChannelBanks->Bank(0)->ChannelForms[0], nullptr);
}

TEST_F(ConsoleBuild, CopyBussSettingsNamesTheLegsAndLinksTheSurrounds) {
  tConsoleRec rec;
  rec.nAuxes[4] = 1;  // one 5.0 aux
  Build(rec);
  tChannel* aux = TheConsole->FindChannelID(0x0500);
  ASSERT_EQ(aux->StereoMode(), 5);
  aux->DataRec.Title = "Surround";
  // The title was written straight into the record, so this call is what carries it to the legs.
  TheConsole->CopyBussSettings(aux->ID());
  std::vector<std::string> titles;
  std::vector<int> linked;
  // A channel of width 5 has four legs besides itself, with IDs from BussID to BussID + 3.
  for (int k = 0; k < 4; ++k) {
    tChannel* leg = TheConsole->FindChannelID(uint16_t(aux->DataRec.BussID + k));
    titles.push_back(leg->Title());
    linked.push_back(leg->DataRec.MultiLinked);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Surround C", "Surround R", "Surround Sl", "Surround Sr"}));
  // Sl and Sr share the value 2, which links them as a pair.
  EXPECT_EQ(linked, (std::vector<int>{0, 1, 2, 2}));  // "R" is left alone
}

// ---------------------------------------------------------------------------
// Stored section

class ConsoleStore : public ConsoleWorld {
protected:
  // The bytes of the two socket group lists at the head of the section.
  size_t SocketListsSize() {
    // The size is taken by storing the lists as they are now, so it fits a stored section only
    // while the lists have not changed since.
    return StoreBytes([](tKXStream& s) {
             InputSocketGroups.SaveToStream(s);
             OutputSocketGroups.SaveToStream(s);
           }).size();
  }
  // The stream is little-endian: the low byte comes first, and the shift binds tighter than the
  // or.
  static uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

  // Mixes mono, stereo and 5.1 channels with most of the optional groups, so that a stored section
  // has legs, multis and a master in it.
  static tConsoleRec MixedRecord() {
    tConsoleRec rec;
    rec.nInputs[0] = 6;
    rec.nInputs[1] = 2;
    rec.nAuxes[0] = 2;
    rec.nAuxes[1] = 1;
    rec.nGroups[0] = 2;
    rec.nGroups[5] = 1;
    rec.nMatrixOutputs = 2;
    rec.nControlGroups = 2;
    rec.nGraphicEQs = 2;
    rec.nMultiGroups = 1;
    return rec;
  }
};

TEST_F(ConsoleStore, StoreLoadStoreGivesTheSameBytes) {
  // The object value is the first socket's channel ID: 0x1C is type 28 and 0x4E is type 78, its
  // output side, while the low byte 8 is the ninth socket.
  InputSocketGroups.Add("Local 1-8", 0x1C00);
  InputSocketGroups.Add("Local 9-16", 0x1C08);
  OutputSocketGroups.Add("Local Out 1-8", 0x4E00);
  Build(MixedRecord());
  // These three values differ from what Build gives, so they can only come back through the stored
  // section.
  tConsole::FindGroup(1)->Channel(2)->DataRec.Title = "Kick";
  tConsole::FindGroup(5)->OverviewOptions = 5;
  tConsole::FindGroup(5)->GlobalControllerRecallScope.reset(17);
  const std::vector<int> order = GroupOrder();
  const auto first = StoreConsole();
  ASSERT_GT(first.size(), 100u);

  LoadConsole(first);
  ASSERT_NE(TheConsole, nullptr);
  EXPECT_EQ(GroupOrder(), order);
  EXPECT_EQ(TheConsole->FindChannel(1, 3)->Title(), "Kick");
  EXPECT_EQ(tConsole::FindGroup(5)->OverviewOptions, 5);
  EXPECT_FALSE(tConsole::FindGroup(5)->GlobalControllerRecallScope.test(17));
  // The socket channels entered their blocks in the lists as they were made.
  const auto inputs = InputSocketGroups.Lines;
  EXPECT_GT(inputs.size(), 2u);
  EXPECT_EQ(inputs[1].first, "Local 9-16");
  EXPECT_EQ(OutputSocketGroups.Lines[0].second, 0x4E00u);
  EXPECT_EQ(BussesGroup, tConsole::FindGroup(7));
  // Loading makes groups and channels but leaves the modules to this call, which comes before the
  // second store.
  TheConsole->CreateModules();
  EXPECT_EQ(StoreConsole(), first);
}

// A loaded console is a tree as a built one is: a channel reaches any
// other channel of the console through its parents (a socket finds its
// route's source channel this way).
TEST_F(ConsoleStore, ALoadedConsoleHangsEveryGroupUnderItself) {
  Build(MixedRecord());
  LoadConsole(StoreConsole());
  ASSERT_NE(TheConsole, nullptr);
  TheConsole->CreateModules();
  for (int32_t g = 0; g < TheConsole->Count(); ++g) EXPECT_EQ(TheConsole->Group(g)->Parent, TheConsole);
  tChannel* input = TheConsole->FindChannel(1, 1);
  ASSERT_NE(input, nullptr);
  ASSERT_GT(input->Count(), 0);
  // Type 8 number 0 lies in another group, so the search has to climb from the module to the
  // console. The check below is needed because two nulls would also be equal.
  EXPECT_EQ(input->Module(0)->ChannelOfID(0x0800), TheConsole->FindChannelID(0x0800));
  EXPECT_NE(input->Module(0)->ChannelOfID(0x0800), nullptr);
}

TEST_F(ConsoleStore, AFailedStoreLeavesThePreviousFileAsItWas) {
  Build(MixedRecord());
  const std::string path = dir.file("console.ses");
  auto store = [&] {
    // When Store throws, Close is never reached, so the stream's destructor has to drop what was
    // written. The old file may be replaced only by a store that ran to its end.
    tKXStream s(path, kxCreate);
    TheConsole->Store(s);
    s.Close();
  };
  store();
  const auto before = consoletest::ReadFileBytes(path);
  ASSERT_FALSE(before.empty());
  // With the changed title a completed store would give other bytes, so equal bytes prove that the
  // old file was kept.
  tConsole::FindGroup(1)->Channel(0)->DataRec.Title = "Changed";
  int calls = 0;
  ModelSnapshotHooks.PresetIndex = [&](const tPreset*) -> int32_t {
    // The error comes on the 40th call, when part of the section has already been written.
    if (++calls == 40) throw EInOutError("disk full");
    return -1;
  };
  EXPECT_THROW(store(), EInOutError);
  EXPECT_EQ(consoletest::ReadFileBytes(path), before);
  // Nothing is left beside it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(ConsoleStore, SectionStartsWithTheSocketListsThenTheGroups) {
  Build(tConsoleRec());
  // Assigning the lines directly throws out the blocks that Build entered, which keeps the head of
  // the section short enough to write out by hand.
  InputSocketGroups.Lines = {{"AB", 0x1C00}};
  OutputSocketGroups.Clear();
  const auto b = StoreConsole();
  // Input list: length 4, "AB\r\n", one object; output list: empty.
  const std::vector<uint8_t> head = {4, 0, 0, 0, 'A', 'B', '\r', '\n', 0x00, 0x1C, 0, 0, 0, 0, 0, 0};
  ASSERT_GE(b.size(), head.size() + 4 + 2 + 1);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 16), head);
  // The input list takes 4 + 4 + 4 bytes and the empty output list 4, so the group count starts at
  // byte 16.
  const int32_t groups = b[16] | b[17] << 8 | b[18] << 16 | b[19] << 24;
  EXPECT_EQ(groups, TheConsole->Count());
  // The first group: object 202, then its 108-byte block with its length.
  EXPECT_EQ(U16(b, 20), oid::ChannelGroup);
  EXPECT_EQ(U16(b, 22), tGroup::kStoredSize);
  // The block starts at 24, after the two-byte object ID and the two-byte length. Its first byte
  // is the group's type, followed by the name with its length in front.
  EXPECT_EQ(b[24], 27);
  EXPECT_EQ(b[25], 8);  // "INTERNAL"
}

TEST_F(ConsoleStore, PivexGroupIsStoredUnderItsOwnObjectID) {
  Build(tConsoleRec());
  std::vector<uint16_t> ids;
  int seen = 0;
  // The loader hands the stream over at this group, so the hook must read exactly the group's
  // bytes, or the groups after it would be read from the wrong place.
  ModelSnapshotHooks.LoadPivexProcessors = [&](tKXStream& s) {
    ++seen;
    return tGroup::LoadGroup(s);
  };
  LoadConsole(StoreConsole());
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(TheConsole->ChannelCount(20), 0);
  EXPECT_NE(tConsole::FindGroup(20), nullptr);
}

TEST_F(ConsoleStore, WrongObjectIDRaisesWithTheConsoleText) {
  Build(tConsoleRec());
  auto b = StoreConsole();
  // The first group's object ID follows the two socket lists and the count.
  const size_t at = SocketListsSize() + 4;
  // Checks the offset before the byte is changed, so a new layout fails here and not with a
  // misleading message later.
  ASSERT_EQ(U16(b, at), oid::ChannelGroup);
  // Both object IDs fit in one byte, so changing the low byte alone turns 202 into 205.
  b[at] = 205;
  try {
    LoadConsole(b);
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "Invalid Console object: 205 read instead of 202 or 209");
    EXPECT_EQ(e.HelpContext, 1202);
  }
}

TEST_F(ConsoleStore, WrongChannelObjectIDRaisesWithTheGroupText) {
  Build(tConsoleRec());
  auto b = StoreConsole();
  // First group: its ID, the block with its length, the channel count, then
  // the first channel's object ID.
  const size_t at = SocketListsSize() + 4 + 2 + 2 + tGroup::kStoredSize + 4;
  ASSERT_EQ(U16(b, at), oid::Channel);
  b[at] = 7;
  try {
    LoadConsole(b);
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    // A search for the text at position 0 only is a test for the start of the message, which
    // leaves the rest of it open.
    EXPECT_EQ(std::string(e.what()).rfind("Invalid Group object: 7 read instead of 203", 0), 0u) << e.what();
    EXPECT_EQ(e.HelpContext, 1203);
  }
}

TEST_F(ConsoleStore, MissingFXGroupIsPutBetweenGraphicEQAndSolo) {
  tConsoleRec rec;
  rec.nGraphicEQs = 2;
  Build(rec);
  // Taking the group out before storing gives a section like that of a session without it.
  TheConsole->FreeItem(tConsole::FindGroup(14));
  LoadConsole(StoreConsole());
  const auto order = GroupOrder();
  auto at = [&](int t) { return std::find(order.begin(), order.end(), t) - order.begin(); };
  // A missing type gives the size of the order as its place. Type 17 is not last, so an absent
  // group 14 fails this check.
  EXPECT_EQ(at(17) + 1, at(14));
  EXPECT_EQ(at(14) + 1, at(11));
}

TEST_F(ConsoleStore, MissingFennikAndPivexGroupsAreAdded) {
  Build(tConsoleRec());
  TheConsole->FreeItem(tConsole::FindGroup(24));
  TheConsole->FreeItem(tConsole::FindGroup(20));
  // The lists are copied before loading, so the expected result is the same lines plus the one new
  // entry.
  const auto inputs = InputSocketGroups.Lines;
  const auto outputs = OutputSocketGroups.Lines;
  ASSERT_GT(inputs.size(), 3u);
  LoadConsole(StoreConsole());
  const auto order = GroupOrder();
  auto at = [&](int t) { return std::find(order.begin(), order.end(), t) - order.begin(); };
  EXPECT_EQ(at(14) + 1, at(24));
  EXPECT_EQ(TheConsole->ChannelCount(24), 12);
  EXPECT_EQ(order.back(), 20);
  // "Fennik Rack" enters both socket lists at position 3.
  auto expected = inputs;
  // Inserting at 3 needs at least three lines, which the assertion above covers. Type 24 is 0x18
  // in the high byte.
  expected.insert(expected.begin() + 3, {"Fennik Rack", 0x1800});
  EXPECT_EQ(InputSocketGroups.Lines, expected);
  expected = outputs;
  expected.insert(expected.begin() + 3, {"Fennik Rack", 0x1800});
  EXPECT_EQ(OutputSocketGroups.Lines, expected);
  int renumbered = 0;
  SocketGroupsRenumberOverride = [&] { ++renumbered; };
  TheConsole->CreateModules();
  // Adding the entry makes a renumbering due, and the first CreateModules carries it out. The
  // second call must find nothing left to do.
  EXPECT_EQ(renumbered, 1);
  TheConsole->CreateModules();
  EXPECT_EQ(renumbered, 1);
  SocketGroupsRenumberOverride = nullptr;
}

TEST_F(ConsoleStore, OldSessionsConvertBrightnessAndDropOldGroups) {
  Build(tConsoleRec());
  // A new console has no group of type 13, so one is added to give the old session something to
  // drop.
  TheConsole->Add(tGroup::Create(TheConsole, 13, 2, "", ""));
  const auto b = StoreConsole();
  // The conversion works on the record in memory, so these values are set after storing and before
  // loading. Brightness is multiplied by 16: 3 becomes 48 and 15 becomes 240. The input assignment
  // loses bit 0x40.
  ConsoleRec.BridgeLightBrightness = 3;
  ConsoleRec.TouchScreenBrightness = 15;
  ConsoleRec.InputAssignment = 0xFF;
  SessionFileVersion = 700;
  LoadConsole(b);
  EXPECT_EQ(ConsoleRec.BridgeLightBrightness, 48);
  EXPECT_EQ(ConsoleRec.TouchScreenBrightness, 240);
  EXPECT_EQ(ConsoleRec.InputAssignment, 0xBF);
  EXPECT_EQ(tConsole::FindGroup(13), nullptr);
}

TEST_F(ConsoleStore, OldSessionsGiveThePluginRackItsCards) {
  Build(tConsoleRec());
  const auto b = StoreConsole();
  // The rack table outlives the console, so the entry is copied here and put back at the end.
  const tRackRec kept = RackTable[3];
  RackTable[3].RackType = 28;
  SessionFileVersion = 700;
  LoadConsole(b);
  // Slots count from 1, and the first byte of each one takes the rack's type, 28.
  for (int s = 1; s <= kRackSlots; ++s) EXPECT_EQ(RackTable[3].Slots[s][0], 28) << s;
  RackTable[3] = kept;
}

TEST_F(ConsoleStore, SessionsBeforeSocketListsBuildThem) {
  Build(tConsoleRec());
  // A section without the two socket lists: the groups only.
  const auto withLists = StoreConsole();
  // The size has to be taken while the lists still hold what was stored. After the two Clear calls
  // below it would be too small, and the cut would fall in the wrong place.
  std::vector<uint8_t> groupsOnly(withLists.begin() + long(SocketListsSize()), withLists.end());
  InputSocketGroups.Clear();
  OutputSocketGroups.Clear();
  // The version tells the loader that no lists come first. With a newer one it would read the
  // group count as a list length.
  SessionFileVersion = 41;
  LoadConsole(groupsOnly);
  // The lists are built again from the racks.
  EXPECT_GT(InputSocketGroups.Count(), 0);
  EXPECT_GT(OutputSocketGroups.Count(), 0);
  ASSERT_NE(TheConsole, nullptr);
  EXPECT_GT(TheConsole->Count(), 0);
}

TEST_F(ConsoleStore, SocketListsBefore900ConvertTheirGroupBits) {
  InputSocketGroups.Add("x", 0x0300);
  InputSocketGroups.Add("y", 0x0710);
  std::vector<uint8_t> b = StoreBytes([](tKXStream& s) { InputSocketGroups.SaveToStream(s); });
  // 899 is the last version that is converted.
  SessionFileVersion = 899;
  LoadBytes(b, [](tKXStream& s) { InputSocketGroups.LoadFromStream(s); });
  ASSERT_EQ(InputSocketGroups.Count(), 2);
  EXPECT_EQ(InputSocketGroups.Lines[0].second, uint32_t(ConvertOldChannelType(3)) << 8);
  // Only the type in the high byte is translated; the low byte, 0x10, stays as it was.
  EXPECT_EQ(InputSocketGroups.Lines[1].second, uint32_t(ConvertOldChannelType(7)) << 8 | 0x10);
}

}  // namespace
