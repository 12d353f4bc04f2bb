// The Fader Banks commands: channels put on and taken off a bank's strips,
// strips shifted, banks cleared, swapped and copied, layers excluded and
// named, what is passed to the peers, and the relay's edits the lock
// refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/ConsoleStart.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/overview/OverviewBank.h"
#include "support/ConsoleFixture.h"
#include "surface/banks/FaderBankCommands.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/model/SurfaceStore.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"

namespace {

// One numeric command as handed to the peers. The defaulted comparison lets a test check the whole
// list of sent commands at once, so a command too many or in the wrong order fails as well.
struct tSentCommand {
  uint16_t Sub;
  int32_t Index, Value;
  bool operator==(const tSentCommand&) const = default;
};

// Builds a console with 48 inputs and a main form, then runs command 1700 through the command list
// as the console, a peer or the relay would. The network hooks are replaced by recorders: numeric
// commands land in sent, text commands in texts. Tests compare the banks in the layout with these
// lists, so both the local effect and what is passed on are covered. The layout, settings and
// hooks are globals, which is why TearDown resets what the fixture changed.
class FaderBanks : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    rec.nInputs[0] = 48;
    Build(rec);
    TheConsole->CreateModules();
    // Information boxes and bank windows are put on this form, which is how Boxes() and the
    // overview test find them.
    ScreenForms[0] = &main;
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      // Only the Fader Banks command is recorded; traffic from other commands would otherwise
      // upset the exact comparisons.
      if (id == 1700) sent.push_back({sub, index, value});
    };
    NetworkLayerHooks.SendCommandString = [this](uint16_t id, uint16_t sub, int32_t index, const std::string& text) {
      if (id == 1700) texts.push_back(std::to_string(sub) + ":" + std::to_string(index) + ":" + text);
    };
  }
  void TearDown() override {
    ScreenForms[0] = nullptr;
    // The recorders capture this fixture, so they must be gone before it is destroyed.
    NetworkLayerHooks = {};
    // The excluded layers are kept in these settings, and without the reset one test's exclusions
    // would carry over into the next.
    IniSettings = tConsoleIniSettings();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // An empty slot on layer 2 of the left bay.
  int32_t EmptySlot() {
    // -1 marks a slot without a bank. Only the slot is changed; the bank that was there is not
    // deleted. Rows count from 1 in a slot index but from 0 in BankSlots.
    ConsoleLayout.Section(1).BankSlots[2][0] = -1;
    return BankSlotIndex(1, 2, 1);
  }
  // Takes a slot index apart into surface, layer and row and looks up the bank key stored there
  // now. Call it again after a command that moves banks, since a pointer taken earlier follows the
  // bank and not the slot.
  tChannelBankRec* BankAt(int32_t Slot) {
    return ChannelBanks->Bank(ConsoleLayout.Section(SlotSurface(Slot)).BankSlots[size_t(SlotLayer(Slot))][size_t(SlotRow(Slot) - 1)]);
  }
  // Channel ID of an input counted from 1: input 1 is 0x100 and input 46 is 0x12D.
  uint16_t Input(int n) { return uint16_t(0x100 + n - 1); }
  std::vector<uint16_t> Strips(const tChannelBankRec* b) { return std::vector<uint16_t>(b->ChannelIDs.begin(), b->ChannelIDs.end()); }
  // Runs the command as a local one, which is also passed to the peers. Tests that need it applied
  // without passing it on call Execute themselves with false.
  void Run(uint16_t Sub, int32_t Index, int32_t Value, tCommandSource Source = tCommandSource::Console) {
    CommandList->Execute(1700, Sub, Index, Value, true, Source);
  }
  // The information boxes open on the main screen, title first.
  std::vector<std::string> Boxes() {
    std::vector<std::string> lines;
    for (int i = 0; i < main.ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TWarningForm*>(main.Components(i))) {
        lines.push_back(w->Title());
        for (const std::string& l : w->Lines()) lines.push_back(l);
      }
    return lines;
  }
  ui::TForm main{nullptr};
  std::vector<tSentCommand> sent;
  std::vector<std::string> texts;
};

TEST_F(FaderBanks, AssigningTwelveInputsToAnEmptySlotNamesTheBankFromTheChannel) {
  const int32_t slot = EmptySlot();
  // The value holds the first channel's ID in the upper 16 bits and a strip mask in the lower 16.
  // Bit n stands for strip n, so 0x1FFE, bits 1 to 12, selects all twelve strips.
  Run(10, slot, Input(1) << 16 | 0x1FFE);
  tChannelBankRec* b = BankAt(slot);
  ASSERT_NE(b, nullptr);
  // Bank names are 15 characters wide: the seven of "Ch 1-12" are filled up with eight dots.
  EXPECT_EQ(b->Name, "Ch 1-12........");
  EXPECT_EQ(b->SubName, TheConsole->FindGroup(1)->Name.substr(0, 15));
  EXPECT_EQ(b->LCDColour, LCDColours[20]);
  std::vector<uint16_t> expected;
  for (int n = 1; n <= 12; ++n) expected.push_back(Input(n));
  EXPECT_EQ(Strips(b), expected);
  EXPECT_EQ(sent, (std::vector<tSentCommand>{{10, slot, int32_t(Input(1) << 16 | 0x1FFE)}}));
}

TEST_F(FaderBanks, BankOverviewSetsOneBanksTileOrEveryNonEmptyBanks) {
  const int32_t slot = EmptySlot();
  Run(10, slot, Input(1) << 16 | 0x1FFE);
  // Command 5 takes the bank's key and not a slot index, or -1 for all banks that are not empty.
  const int index = ConsoleLayout.Section(1).BankSlots[2][0];
  tChannelBankRec* empty = ChannelBanks->CreateBank(nullptr);
  Run(5, index, 4);
  EXPECT_EQ(BankAt(slot)->OverviewVisible, 4);
  // The bank's large window on the master screen, at once.
  auto* window = dynamic_cast<TOverviewBankForm*>(BankAt(slot)->BankOverviewForm);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->DoubleSize);
  EXPECT_EQ(window->Parent(), &main);
  EXPECT_TRUE(window->Visible());
  // Forgets what is already waiting, so that a bit found set afterwards must come from the command
  // for all banks.
  BankOverviewsPending.reset();
  Run(5, -1, 1);
  EXPECT_EQ(BankAt(slot)->OverviewVisible, 1);
  // Every bank's window is made again in idle time.
  EXPECT_EQ(BankAt(slot)->BankOverviewForm, nullptr);
  EXPECT_TRUE(BankOverviewsPending.test(size_t(index)));
  // The hook is installed only for this loop, which builds the waiting windows one per call until
  // none is left.
  ScreenLayerHooks.UpdateBankOverviewForm = [](int b) { UpdateBankOverviewForm(b); };
  while (BuildNextBankOverview()) {
  }
  ScreenLayerHooks.UpdateBankOverviewForm = nullptr;
  window = dynamic_cast<TOverviewBankForm*>(BankAt(slot)->BankOverviewForm);
  ASSERT_NE(window, nullptr);
  // Tile 4 gave the double-size window; tile 1 gives the normal one.
  EXPECT_FALSE(window->DoubleSize);
  EXPECT_EQ(empty->BankOverviewForm, nullptr);
  EXPECT_EQ(empty->OverviewVisible, 0) << "an empty bank gets no tile";
  Run(5, index, 5);
  EXPECT_EQ(BankAt(slot)->OverviewVisible, 1) << "no such tile";
  Run(5, -1, 0);
  EXPECT_EQ(BankAt(slot)->OverviewVisible, 0);
  // Leaves out the first entry, the assignment that filled the bank. The refused tile 5 is missing
  // from the list, so an invalid value is not passed on either.
  const std::vector<tSentCommand> overview(sent.begin() + 1, sent.end());
  EXPECT_EQ(overview, (std::vector<tSentCommand>{{5, index, 4}, {5, -1, 1}, {5, -1, 0}}));
  while (BuildNextBankOverview()) {
  }
  sys::ProcessMessages();
}

TEST_F(FaderBanks, TheLastChannelsOfAGroupFillTheFirstStripsAndFreeTheRest) {
  const int32_t slot = EmptySlot();
  // All twelve strips are asked for, but only inputs 46, 47 and 48 remain in the group of 48; the
  // other nine strips get 0.
  Run(10, slot, Input(46) << 16 | 0x1FFE);
  tChannelBankRec* b = BankAt(slot);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Strips(b), (std::vector<uint16_t>{Input(46), Input(47), Input(48), 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FaderBanks, MovingFadersOpensAndClosesGaps) {
  struct Case {
    std::vector<int> Before;  // input numbers on strips 1 to 12, 0 empty
    int Strip;
    std::vector<int> After;
    bool Local = true;
  } cases[] = {
      // Every strip from 5 on is full: here nothing moves, a peer's shift
      // loses strip 12's channel as the peer's did.
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 5, {1, 2, 3, 4, 0, 5, 6, 7, 8, 9, 10, 11}, false},
      // A gap after strip 5 takes the shift.
      {{1, 2, 3, 4, 5, 6, 0, 8, 9, 10, 11, 12}, 5, {1, 2, 3, 4, 0, 5, 6, 8, 9, 10, 11, 12}},
      // A gap at 3 before two channels: the first moves into it.
      {{1, 2, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0}, 3, {1, 2, 4, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
      // A gap of two closes by a block of two.
      {{1, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0, 0}, 2, {1, 4, 5, 0, 0, 6, 0, 0, 0, 0, 0, 0}},
  };
  // What happens depends on the strip named. If it holds a channel, the channels from there to the
  // next gap move up by one. If it is empty, the gap's length n is measured and the next n
  // channels move down by n. In the last case strips 2 and 3 are empty, so 4 and 5 move there from
  // strips 4 and 5, and 6 stays on strip 6.
  for (const Case& c : cases) {
    const int32_t slot = BankSlotIndex(1, 0, 1);
    tChannelBankRec* b = BankAt(slot);
    ASSERT_NE(b, nullptr);
    // The strips are written directly, so each case starts from its own layout and not from the
    // result of the one before.
    for (int s = 0; s < 12; ++s) b->ChannelIDs[size_t(s)] = c.Before[size_t(s)] ? Input(c.Before[size_t(s)]) : 0;
    // A peer's shift runs as not local, so that it is applied without being passed on again.
    CommandList->Execute(1700, 14, slot, c.Strip, c.Local, c.Local ? tCommandSource::Console : tCommandSource::Network);
    std::vector<uint16_t> expected;
    for (int n : c.After) expected.push_back(n ? Input(n) : 0);
    EXPECT_EQ(Strips(b), expected) << "strip " << c.Strip << (c.Local ? " here" : " from a peer");
  }
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Cannot move faders", "The channel on strip 12 would be pushed off the bank"}))
      << "the refused shift is told once";
}

TEST_F(FaderBanks, ClearingABankKeepsAnEmptyUnlockedBankAtTheSlot) {
  const int32_t slot = BankSlotIndex(1, 0, 2);
  tChannelBankRec* b = BankAt(slot);
  ASSERT_NE(b, nullptr);
  b->BankLocked = 1;
  // The console's own clear goes through although the bank is locked, and takes the lock off with
  // the contents.
  Run(9, slot, 0);
  // The same record stays in the slot, emptied; the slot does not fall back to -1.
  EXPECT_EQ(BankAt(slot), b);
  EXPECT_EQ(b->BankLocked, 0);
  EXPECT_TRUE(ChannelBanks->BankEmpty(ConsoleLayout.Section(1).BankSlots[0][1]));
  EXPECT_TRUE(b->Name.empty());
}

TEST_F(FaderBanks, UnassigningTheLastChannelClearsTheBankWithoutPassingTheClearOn) {
  const int32_t slot = EmptySlot();
  // Bit 3 alone is set, so input 5 goes on strip 3 and is the bank's only channel.
  Run(10, slot, Input(5) << 16 | 1 << 3);
  sent.clear();
  // Here the value is a plain strip number, not a mask as in command 10.
  Run(11, slot, 3);
  // Taking off the last channel leads to a clear inside the same command, and the peers are sent
  // just the unassignment.
  EXPECT_EQ(sent, (std::vector<tSentCommand>{{11, slot, 3}}));
  EXPECT_TRUE(ChannelBanks->BankEmpty(ConsoleLayout.Section(1).BankSlots[2][0]));
  EXPECT_TRUE(BankAt(slot)->Name.empty());
}

TEST_F(FaderBanks, SwappingAndCopyingBanksMoveTheirSlots) {
  const int32_t a = BankSlotIndex(1, 0, 1), b = BankSlotIndex(1, 0, 2);
  tChannelBankRec* first = BankAt(a);
  tChannelBankRec* second = BankAt(b);
  Run(6, a, b);
  // The swap exchanges which bank each slot refers to; the bank records themselves are not copied.
  EXPECT_EQ(BankAt(a), second);
  EXPECT_EQ(BankAt(b), first);
  const int32_t empty = EmptySlot();
  Run(8, a, empty);
  ASSERT_NE(BankAt(empty), nullptr);
  // A copy gets a record of its own, so later edits to one bank do not show up in the other.
  EXPECT_NE(BankAt(empty), BankAt(a));
  EXPECT_EQ(Strips(BankAt(empty)), Strips(BankAt(a)));
}

TEST_F(FaderBanks, MovingABankShiftsTheBanksFromTheDestinationIntoTheFirstEmptySlot) {
  tBankLayoutRec& l = ConsoleLayout.Section(1);
  // Layer 0 of the left bay: banks A B C, rows 4 and 5 empty; a bank D on
  // layer 1 row 1 moves in at row 2.
  l.BankSlots[0][3] = int16_t(ChannelBanks->CreateBank(nullptr)->Key);
  tChannelBankRec* a = BankAt(BankSlotIndex(1, 0, 1));
  tChannelBankRec* b = BankAt(BankSlotIndex(1, 0, 2));
  tChannelBankRec* c = BankAt(BankSlotIndex(1, 0, 3));
  // Copied from A so that D has content; CreateBank(nullptr) would give an empty bank.
  tChannelBankRec* d = ChannelBanks->CreateBank(a);
  l.BankSlots[1][0] = int16_t(d->Key);
  Run(7, BankSlotIndex(1, 1, 1), BankSlotIndex(1, 0, 2));
  EXPECT_EQ(BankAt(BankSlotIndex(1, 0, 1)), a);
  EXPECT_EQ(BankAt(BankSlotIndex(1, 0, 2)), d);
  // B and C each go down one row, C taking row 4, where the empty bank stood. Row 1 lies before
  // the destination and is untouched.
  EXPECT_EQ(BankAt(BankSlotIndex(1, 0, 3)), b);
  EXPECT_EQ(BankAt(BankSlotIndex(1, 0, 4)), c);
  EXPECT_TRUE(ChannelBanks->BankEmpty(l.BankSlots[1][0])) << "the empty bank went to the source";
  EXPECT_EQ(sent, (std::vector<tSentCommand>{{7, BankSlotIndex(1, 1, 1), BankSlotIndex(1, 0, 2)}}));
}

TEST_F(FaderBanks, MovingABankOntoAnEmptySlotSwapsThem) {
  const int32_t empty = EmptySlot(), source = BankSlotIndex(1, 0, 1);
  tChannelBankRec* a = BankAt(source);
  Run(7, source, empty);
  EXPECT_EQ(BankAt(empty), a);
  // With no bank at the destination nothing has to shift, and the source slot takes over its -1.
  EXPECT_EQ(ConsoleLayout.Section(1).BankSlots[0][0], -1);
}

TEST_F(FaderBanks, TheLastIncludedLayerStaysIncluded) {
  const int32_t layer = 1 << 16;
  // The layer number goes in from bit 8 up; a value of 1 excludes the layer and -1 includes it
  // again.
  for (int l : {0, 1, 2}) CommandList->Execute(1700, 16, layer | l << 8, 1, false);
  // One bit per layer: excluding 0 and 1 gives 0x03, and the request for layer 2 is ignored
  // because it would leave no layer to show.
  EXPECT_EQ(IniSettings.LayersOmitted[0], 0x03) << "layers 0 and 1 out, layer 2 stays";
  CommandList->Execute(1700, 16, layer | 1 << 8, -1, false);
  EXPECT_EQ(IniSettings.LayersOmitted[0], 0x01);
}

TEST_F(FaderBanks, LayerNamesAreStoredByteForByteInTheSessionsBlock) {
  // The index holds the surface in the upper 16 bits and the layer in the lower, here surface 2,
  // layer 1.
  CommandList->Execute(1700, 18, 2 << 16 | 1, tCommandValue::OfText("Drums and percussion"), true);
  // Each name takes 16 bytes, a length byte and 15 characters, with six names per surface. Surface
  // 2, layer 1 is therefore entry 13, at byte 208.
  const size_t at = (2 * 6 + 1) * 16;
  EXPECT_EQ(SurfaceStore.LayerNames.Bytes[at], 15);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&SurfaceStore.LayerNames.Bytes[at + 1]), 15), "Drums and percu");
  EXPECT_EQ(SurfaceLayerNames.Name(2, 1), "Drums and percu");
  // The peers get the shortened text, so they store the same 15 characters.
  EXPECT_EQ(texts, std::vector<std::string>{"18:" + std::to_string(2 << 16 | 1) + ":Drums and percu"});
  CommandList->Execute(1700, 18, 4 << 16, tCommandValue::OfText("x"), true);
  EXPECT_EQ(texts.size(), 1u) << "surface 4 has no layer names";
}

TEST_F(FaderBanks, TheRelaysEditsOfALockedBankAreRefused) {
  const int32_t slot = BankSlotIndex(1, 0, 1);
  tChannelBankRec* b = BankAt(slot);
  const std::vector<uint16_t> before = Strips(b);
  b->BankLocked = 1;
  // The lock applies by source: an edit from the relay is neither carried out nor passed on,
  // whereas the console may still clear a locked bank.
  Run(9, slot, 0, tCommandSource::Relay);
  Run(14, slot, 1, tCommandSource::Relay);
  EXPECT_EQ(Strips(b), before);
  EXPECT_TRUE(sent.empty());
  // A peer's edit is applied as received.
  CommandList->Execute(1700, 9, slot, 0, false, tCommandSource::Network);
  EXPECT_TRUE(ChannelBanks->BankEmpty(ConsoleLayout.Section(1).BankSlots[0][0]));
}

}  // namespace
