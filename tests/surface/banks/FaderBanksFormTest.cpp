// The Fader Banks panel: opened and closed by its command, its keys show
// the bays' banks, a locked bank refuses to be cleared or overwritten, and
// a swap takes the second key pressed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "platform/ui/Forms.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "surface/banks/FaderBankCommands.h"
#include "surface/banks/FaderBanksForm.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

// Drives the panel through command 1700 and touches on its keys, then checks the bank records that
// the console layout points to. SetUp builds a console of 48 inputs and 8 auxes and leaves the
// panel open, so a test begins with the global FaderBanksForm already set. SelectBank comes before
// the lock, clear and swap keys because they act on the bank it picked.
class FaderBanksPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InitIndicators32();
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    rec.nInputs[0] = 48;
    rec.nAuxes[0] = 8;
    Build(rec);
    TheConsole->CreateModules();
    main.SetBounds(0, 0, 1024, 768);
    ScreenForms[0] = &main;
    CommandList->Execute(1700, 0, 0, 1, true);
    ASSERT_NE(FaderBanksForm, nullptr);
  }
  void TearDown() override {
    // The panel goes before main, a fixture member that is destroyed only after TearDown.
    delete FaderBanksForm;
    ScreenForms[0] = nullptr;
    // Puts the global settings back to their defaults, so a change made during one test does not
    // reach the next.
    IniSettings = tConsoleIniSettings();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  tChannelBankRec* BankAt(int Surface, int Layer, int Row) {
    // Layer counts from 0 but Row from 1, so row 2 reads index 1. The slot holds a bank number,
    // which ChannelBanks turns into the record.
    return ChannelBanks->Bank(ConsoleLayout.Section(Surface).BankSlots[size_t(Layer)][size_t(Row - 1)]);
  }
  std::vector<std::string> Warnings() {
    std::vector<std::string> texts;
    for (int i = 0; i < main.ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TWarningForm*>(main.Components(i))) {
        texts.push_back(w->Title());
        for (const std::string& l : w->Lines()) texts.push_back(l);
      }
    return texts;
  }
  ui::TForm main{nullptr};
};

TEST_F(FaderBanksPanel, TheKeysShowTheBaysBanks) {
  const tChannelBankRec* b = BankAt(1, 0, 1);
  ASSERT_NE(b, nullptr);
  tKXButton32* key = FaderBanksForm->BankKey(1, 0, 1);
  EXPECT_EQ(key->Caption(), b->Name + key->CRchar + b->SubName);
  EXPECT_EQ(FaderBanksForm->BankKey(3, 0, 5), nullptr) << "the centre bay has four rows";
  // The value -1 toggles: this call closes the panel SetUp opened, and the same call below opens
  // it again.
  CommandList->Execute(1700, 0, 0, -1, true);
  EXPECT_EQ(FaderBanksForm, nullptr) << "the toggle closes it";
  sys::ProcessMessages();
  CommandList->Execute(1700, 0, 0, -1, true);
  ASSERT_NE(FaderBanksForm, nullptr);
}

TEST_F(FaderBanksPanel, ALockedBankRefusesToBeCleared) {
  FaderBanksForm->SelectBank(1, 0, 2);
  FaderBanksForm->LockKey->Touch(0, 0);
  FaderBanksForm->LockKey->Release();
  tChannelBankRec* b = BankAt(1, 0, 2);
  ASSERT_EQ(b->BankLocked, 1);
  // A copy, not a reference, so the comparison after the clear key would notice a change in the
  // record.
  const auto before = b->ChannelIDs;
  FaderBanksForm->ClearKey->Touch(0, 0);
  FaderBanksForm->ClearKey->Release();
  EXPECT_EQ(b->ChannelIDs, before);
  const std::vector<std::string> warnings = Warnings();
  // Comparing the whole list also checks that a single warning came up, with one line under its
  // title.
  EXPECT_EQ(warnings, (std::vector<std::string>{"Bank Locked", "This bank cannot be overwritten without unlocking it"}));
  // Unlocked, the same key clears it.
  FaderBanksForm->LockKey->Touch(0, 0);
  FaderBanksForm->LockKey->Release();
  FaderBanksForm->ClearKey->Touch(0, 0);
  FaderBanksForm->ClearKey->Release();
  EXPECT_TRUE(ChannelBanks->BankEmpty(ConsoleLayout.Section(1).BankSlots[0][1]));
}

TEST_F(FaderBanksPanel, ASwapTakesTheSecondKeyPressed) {
  // Both records are fetched before the swap, which exchanges what the slots point to: afterwards
  // row 1 finds the third bank's record and row 3 the first's.
  tChannelBankRec* first = BankAt(1, 0, 1);
  tChannelBankRec* third = BankAt(1, 0, 3);
  FaderBanksForm->SelectBank(1, 0, 1);
  FaderBanksForm->SwapKey->Touch(0, 0);
  FaderBanksForm->SwapKey->Release();
  EXPECT_TRUE(FaderBanksForm->MessageLine->Visible());
  EXPECT_EQ(FaderBanksForm->MessageLine->Caption(), "Please select bank to Swap with");
  FaderBanksForm->SelectBank(1, 0, 3);
  EXPECT_EQ(BankAt(1, 0, 1), third);
  EXPECT_EQ(BankAt(1, 0, 3), first);
  EXPECT_EQ(FaderBanksForm->PendingCommand(), 0);
  EXPECT_FALSE(FaderBanksForm->MessageLine->Visible());
}

TEST_F(FaderBanksPanel, ThePanelAsTheOperatorSeesIt) {
  // The index packs two numbers, 1 in the upper 16 bits and 0 in the lower, which makes 65536.
  CommandList->Execute(1700, 18, 1 << 16 | 0, tCommandValue::OfText("Band"), true);
  FaderBanksForm->SelectBank(2, 0, 2);
  main.PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(FaderBanksForm->Width(), FaderBanksForm->Height());
  // The panel is painted as part of main, so its bounds cut its picture out of main's surface.
  shot.CopyPixels(0, 0, FaderBanksForm->BoundsRect(), main.Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/banks/reference", "fader_banks_panel"));
}

}  // namespace
