// The processing view of a bank strip: the strip's view switch runs the
// Fader Banks command that keeps the view in the bank and tells the peers;
// the view shown stays lit; a peer's change switches the strip without
// going back out; a strip built again shows the bank's view; and the
// dynamics rows that held the strip's controls are taken again.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ModuleTypes.h"
#include "platform/ui/Forms.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/VorneFrames.h"
#include "support/ConsoleFixture.h"
#include "surface/banks/FaderBankCommands.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/Indicators32.h"

namespace {

struct tSentView {
  uint16_t Sub;
  int32_t Index, Value;
  bool operator==(const tSentView&) const = default;
};

class ProcessingView : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    InstallSurfaceForms();
    RegisterFaderBankCommands();
    tConsoleRec rec;
    rec.nInputs[0] = 30;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    surface = new tSurfaceForm(&main, 1);
    ScreenForms[1] = surface;
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      if (id == 1700) sent.push_back({sub, index, value});
    };
    // The row encoders and switches of the bay, kept here.
    auto& h = ChannelFormHooks;
    h.RowControlNumbers = [](int Row, int Strip, int& Rotary, int& Switch) {
      Rotary = Row * 100 + Strip;
      Switch = 1000 + Row * 100 + Strip;
      return true;
    };
    h.AssignSurfaceRotary = [this](int, int Rotary, tIndicator32* c) {
      rotaries[Rotary] = c;
      rotaryLog[Rotary].push_back(c);
    };
    h.AssignSurfaceSwitch = [this](int, int Switch, tIndicator32* c) { switches[Switch] = c; };
    h.SurfaceRotary = [this](int, int Rotary) { return rotaries.count(Rotary) ? rotaries[Rotary] : nullptr; };
    h.SurfaceSwitchControl = [this](int, int Switch) { return switches.count(Switch) ? switches[Switch] : nullptr; };
    h.ClearSelectedChannelSection = [this](int) { ++sectionCleared; };
    // A control that goes leaves the bay's rows kept here too, as it
    // leaves the surface's own table.
    savedDestroyed = KitSurfaceHooks.ControlDestroyed;
    KitSurfaceHooks.ControlDestroyed = [this](tIndicator32* c) {
      if (savedDestroyed) savedDestroyed(c);
      for (auto* table : {&rotaries, &switches})
        for (auto& [n, bound] : *table)
          if (bound == c) bound = nullptr;
    };
    surface->SwitchBank(1, 1);
  }
  void TearDown() override {
    delete surface;
    KitSurfaceHooks.ControlDestroyed = savedDestroyed;
    ScreenForms[0] = ScreenForms[1] = nullptr;
    NetworkLayerHooks = {};
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  tChannelBankRec* Bank() { return ChannelBanks->CurrentBank(1); }
  TInputChannelForm* Strip(int n) { return dynamic_cast<TInputChannelForm*>(Bank()->ChannelForms[size_t(n - 1)]); }
  static void Press(tKXButton32* b) {
    b->SetValue(b->Value() ? 0 : 1);
    b->OnChange(b);
  }
  int32_t Slot() const { return BankSlotIndex(1, ConsoleLayout.Section(1).CurrentLayer, 1); }

  ui::TForm main{nullptr};
  tSurfaceForm* surface = nullptr;
  std::vector<tSentView> sent;
  std::map<int, tIndicator32*> rotaries, switches;
  std::map<int, std::vector<tIndicator32*>> rotaryLog;
  std::function<void(tIndicator32*)> savedDestroyed;
  int sectionCleared = 0;
};

TEST_F(ProcessingView, TheViewSwitchRunsTheBankCommandAndTheShownHalfStaysLit) {
  TInputChannelForm* f = Strip(3);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->VorneViewFrame, nullptr);
  EXPECT_EQ(Bank()->ChannelViewOptions[2] & 2, 0);
  Press(f->VorneViewFrame->VorneProcViewButton);
  EXPECT_TRUE(f->ViewingVorne);
  EXPECT_EQ(Bank()->ChannelViewOptions[2] & 2, 2);
  EXPECT_TRUE(f->VorneEQFrame->Visible());
  EXPECT_FALSE(f->EQFrame->Visible());
  EXPECT_EQ(f->VorneViewFrame->MVProcViewButton->Value(), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (tSentView{17, Slot(), 3 << 16 | 1}));
  // Switching the view makes the strip the assigned strip.
  EXPECT_EQ(Bank()->AssignedStrip, 3);
  // The lit half pressed again stays lit and asks for nothing.
  Press(f->VorneViewFrame->VorneProcViewButton);
  EXPECT_EQ(f->VorneViewFrame->VorneProcViewButton->Value(), 1);
  EXPECT_TRUE(f->ViewingVorne);
  EXPECT_EQ(sent.size(), 1u);
  Press(f->VorneViewFrame->MVProcViewButton);
  EXPECT_FALSE(f->ViewingVorne);
  EXPECT_TRUE(f->EQFrame->Visible());
  EXPECT_EQ(Bank()->ChannelViewOptions[2] & 2, 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], (tSentView{17, Slot(), 3 << 16}));
}

TEST_F(ProcessingView, APeersChangeSwitchesTheStripAndARebuiltStripShowsTheBanksView) {
  CommandList->Execute(1700, 17, Slot(), 5 << 16 | 1, false);
  EXPECT_TRUE(sent.empty());
  ASSERT_NE(Strip(5), nullptr);
  EXPECT_TRUE(Strip(5)->ViewingVorne);
  EXPECT_TRUE(Strip(5)->VorneGateFrame->Visible());
  EXPECT_EQ(Bank()->ChannelViewOptions[4] & 2, 2);
  EXPECT_FALSE(Strip(4)->ViewingVorne);
  // The strip's screen goes (its channel closed it) and is built again.
  ModelScreenHooks.CloseChannelForm(dynamic_cast<tChannel*>(Strip(5)->Channel), Strip(5));
  ASSERT_EQ(Bank()->ChannelForms[4], nullptr);
  surface->SwitchBank(1, 2);
  surface->SwitchBank(1, 1);
  ASSERT_NE(Strip(5), nullptr);
  EXPECT_TRUE(Strip(5)->ViewingVorne);
  EXPECT_TRUE(Strip(5)->VorneGateFrame->Visible());
  EXPECT_FALSE(Strip(5)->GateFrame->Visible());
  EXPECT_EQ(Strip(5)->VorneViewFrame->VorneProcViewButton->Value(), 1);
}

TEST_F(ProcessingView, TheAssignedStripsDynamicsRowsAreTakenAgain) {
  TInputChannelForm* f = Strip(2);
  ASSERT_NE(f, nullptr);
  f->AssignedRowIDs[2] = StripHeader(57, mtDynamics);  // compressor threshold
  f->AssignedRowLocked[2] = true;
  f->ManualAssignment();
  f->AssignRow(2);
  tIndicator32* before = rotaries[202];
  ASSERT_NE(before, nullptr) << "the row holds the compressor threshold";
  const int cleared = sectionCleared;
  rotaryLog.clear();
  Press(f->VorneViewFrame->VorneProcViewButton);
  EXPECT_GT(sectionCleared, cleared) << "the selected-channel section was let go first";
  // Let go while the sections changed, then taken again.
  ASSERT_GE(rotaryLog[202].size(), 2u);
  EXPECT_EQ(rotaryLog[202].front(), nullptr);
  tIndicator32* after = rotaries[202];
  ASSERT_NE(after, nullptr) << "the dynamics row was not taken again";
  EXPECT_TRUE(after->Owner() == f || after->Owner()->Owner() == f);
  Press(f->VorneViewFrame->MVProcViewButton);
  EXPECT_NE(rotaries[202], nullptr);
}

}  // namespace
