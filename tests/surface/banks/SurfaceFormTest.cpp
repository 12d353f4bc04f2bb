// A fader bay's screen form and its banks: a bank switch builds the strip
// screen of every strip by the channel's kind, keeps the screens it built
// before, rebuilds one whose channel closed it, and shows one bank at a
// time.
#include <gtest/gtest.h>

#include "console/OpenPanels.h"
#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/modules/AudioModules.h"
#include "screens/strips/BlankChannelForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/StripFrames.h"
#include "ui/kit/Sliders32.h"
#include "platform/sys/Messages.h"
#include "ui/kit/TouchForms.h"

namespace {

class SurfaceForm : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = 30;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    surface = new tSurfaceForm(&main, 1);
    ScreenForms[1] = surface;
  }
  void TearDown() override {
    delete surface;
    ScreenForms[0] = nullptr;
    ConsoleWorld::TearDown();
  }
  tChannelBankRec* ShownBank() { return ChannelBanks->CurrentBank(1); }

  ui::TForm main{nullptr};
  tSurfaceForm* surface = nullptr;
};

TEST_F(SurfaceForm, ABankSwitchBuildsAScreenPerStripByTheChannelsKind) {
  // Slot 2 of the left bay holds inputs 25-30: six inputs, six empty strips.
  ASSERT_EQ(ConsoleLayout.Section(1).BankSlots[0][1], 2);
  tChannelBankRec* bank = ChannelBanks->Bank(2);
  bank->ChannelIDs[7] = 0x1F0;  // a channel that is not there
  surface->SwitchBank(1, 2);
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentRows[0], 2);
  EXPECT_EQ(ShownBank(), bank);
  for (int s = 0; s < kBankStrips; ++s) {
    TChannelForm* f = bank->ChannelForms[size_t(s)];
    ASSERT_NE(f, nullptr) << "strip " << s + 1;
    EXPECT_EQ(f->nStrip, s + 1);
    EXPECT_EQ(f->Parent(), surface->ActiveBankForm);
    EXPECT_EQ(f->Left(), s * 85 + 1 + s / 4);
    if (s < 6) {
      EXPECT_NE(dynamic_cast<TInputChannelForm*>(f), nullptr);
      EXPECT_EQ(f->Channel, TheConsole->FindChannelID(uint16_t(0x118 + s)));
    } else {
      EXPECT_EQ(dynamic_cast<TInputChannelForm*>(f), nullptr);
      EXPECT_EQ(f->Channel, nullptr);
    }
  }
  EXPECT_EQ(bank->ChannelIDs[7], 0) << "the missing channel's place is cleared";
  EXPECT_EQ(surface->BankButtons[1]->Caption(), "Ch 25-30");
}

TEST_F(SurfaceForm, SwitchingBackKeepsTheScreensAndRebuildsOneItsChannelClosed) {
  surface->SwitchBank(1, 1);
  TSurfaceLayerForm* first = surface->ActiveBankForm;
  tChannelBankRec* bank = ShownBank();
  TChannelForm* kept = bank->ChannelForms[0];
  tChannel* closing = TheConsole->FindChannelID(0x101);
  surface->SwitchBank(1, 2);
  EXPECT_FALSE(first->Visible());
  EXPECT_TRUE(surface->ActiveBankForm->Visible());
  // The channel of strip 2 closes its screens; the bank forgets it.
  ModelScreenHooks.CloseChannelForm(closing, bank->ChannelForms[1]);
  EXPECT_EQ(bank->ChannelForms[1], nullptr);
  surface->SwitchBank(1, 1);
  EXPECT_EQ(surface->ActiveBankForm, first);
  EXPECT_TRUE(first->Visible());
  EXPECT_EQ(bank->ChannelForms[0], kept);
  ASSERT_NE(bank->ChannelForms[1], nullptr);
  EXPECT_EQ(bank->ChannelForms[1]->Channel, closing);
}

TEST_F(SurfaceForm, AnEmptySlotGetsANewBankOfBlankStrips) {
  ConsoleLayout.Section(1).BankSlots[0][3] = -1;
  const int before = ChannelBanks->Count();
  surface->SwitchBank(1, 4);
  EXPECT_EQ(ChannelBanks->Count(), before + 1);
  EXPECT_EQ(ConsoleLayout.Section(1).BankSlots[0][3], before);
  for (TChannelForm* f : ChannelBanks->Bank(before)->ChannelForms) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Channel, nullptr);
  }
}

TEST_F(SurfaceForm, NoRowChosenYetShowsTheFirstRow) {
  ConsoleLayout.Section(1).CurrentRows[0] = 0;
  surface->SwitchBank(1, 0);
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentRows[0], 1);
  EXPECT_EQ(ShownBank(), ChannelBanks->Bank(0));
}

TEST_F(SurfaceForm, ClosingTheConsoleLeavesNoScreenInItsBanks) {
  surface->SwitchBank(1, 1);
  tChannelBankRec* bank = ShownBank();
  delete TheConsole;
  TheConsole = nullptr;
  for (TChannelForm* f : bank->ChannelForms)
    EXPECT_TRUE(!f || !f->Channel) << "a strip left bound to a closed channel";
}

TEST_F(SurfaceForm, ATouchGoesToTheStripUnderItAndItsMovesFollow) {
  surface->SwitchBank(1, 1);
  tChannelBankRec* bank = ShownBank();
  auto* strip = dynamic_cast<TInputChannelForm*>(bank->ChannelForms[2]);
  ASSERT_NE(strip, nullptr);
  // The routing section's mute: on the touch screen (the faders stand
  // below it).
  tKXButton32* mute = strip->BussRoutingFrame->MuteButton;
  tController* muted = TChannelForm::BoundController(mute);
  ASSERT_NE(muted, nullptr);
  const ui::TPoint o = mute->Parent()->FormOrigin();
  const int x = o.X + mute->Left() + mute->Width() / 2, y = o.Y + mute->Top() + mute->Height() / 2;
  ASSERT_LT(y, tSurfaceForm::kScreenHeight);
  auto send = [&](int state) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y), 0};
    surface->WndProc(m);
  };
  send(ui::tsTouch);
  EXPECT_EQ(surface->LastTouched, strip);
  send(ui::tsRelease);
  EXPECT_EQ(surface->LastTouched, nullptr);
  EXPECT_EQ(muted->NextValue, 1);
  // The strip beside it kept its mute.
  auto* beside = dynamic_cast<TInputChannelForm*>(bank->ChannelForms[3]);
  EXPECT_EQ(TChannelForm::BoundController(beside->BussRoutingFrame->MuteButton)->NextValue, 0);
  // A touch below the touch screen is nobody's: the touch in progress
  // keeps its strip.
  send(ui::tsTouch);
  sys::TMessage below{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(x, tSurfaceForm::kScreenHeight + 20), 0};
  surface->WndProc(below);
  EXPECT_EQ(surface->LastTouched, strip);
  send(ui::tsRelease);
}

}  // namespace

namespace {

TEST_F(SurfaceForm, TheBayAndItsSideBarAsTheOperatorSeesThem) {
  // The bay's keys are bound to the surface as at the program's start.
  InstallSurfaceForms();
  surface->InitialAssignment();
  surface->SwitchBank(1, 2);
  surface->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(surface->Surface(), "tests/surface/banks/reference", "bay_with_side_bar"));
}

}  // namespace

namespace {

// An empty place of a bank: the blank strip shows an empty fader section
// and takes from the board's strip what the strip shown there before had
// bound.
TEST_F(SurfaceForm, AnEmptyPlaceShowsABlankStripThatReleasesTheBoardsStrip) {
  InstallSurfaceForms();
  tSurfaceAssignRec* r = SurfaceRecord(1);
  ASSERT_NE(r, nullptr);
  tKXButton32 before(nullptr);
  const int strip = 8;  // slot 2 holds inputs 25-30 on strips 1 to 6
  r->Switches[size_t(23 + strip - 1)] = &before;
  for (int row = 0; row <= 3; ++row) {
    r->Rotaries[size_t(RowRotary(row, strip))] = &before;
    r->Switches[size_t(RowSwitch(row, strip))] = &before;
  }
  surface->SwitchBank(1, 2);
  auto* blank = dynamic_cast<TBlankChannelForm*>(ChannelBanks->Bank(2)->ChannelForms[size_t(strip - 1)]);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->Channel, nullptr);
  EXPECT_EQ(blank->Width(), 85);
  EXPECT_EQ(blank->FaderMuteFrame->Top() + blank->FaderMuteFrame->Height(), blank->Height());
  EXPECT_EQ(r->StripForms[size_t(strip - 1)], blank);
  EXPECT_EQ(r->Switches[size_t(23 + strip - 1)], nullptr);
  for (int row = 0; row <= 3; ++row) {
    EXPECT_EQ(r->Rotaries[size_t(RowRotary(row, strip))], nullptr) << "row " << row;
    EXPECT_EQ(r->Switches[size_t(RowSwitch(row, strip))], nullptr) << "row " << row;
  }
  // A blank strip at strip 1 switches the bay's all-aux key off.
  surface->SetAllAuxSwitch(true);
  ConsoleLayout.Section(1).BankSlots[0][3] = -1;
  surface->SwitchBank(1, 4);
  EXPECT_EQ(surface->AllAuxButton->Value(), 0);
  // Binding a channel leaves it blank.
  blank->SetChannel(TheConsole->FindChannelID(0x101));
  EXPECT_EQ(blank->Channel, nullptr);
  // As the operator sees it.
  blank->SetParent(nullptr);
  blank->Show();
  blank->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(blank->Surface(), "tests/surface/banks/reference", "blank_strip"));
}

}  // namespace

namespace {

// Stands for a panel holding the centre bay's faders: the graphic EQ
// panel's bands or a rack channel's row.
template <class I>
class HeldCentreFaders : public I {
public:
  bool FadersAssigned() const override { return held; }
  void ReleaseFaders() override {
    held = false;
    ++releases;
  }
  bool held = true;
  int releases = 0;
};

// What a panel taking the centre bay's faders does to the bay's bank keys:
// drawn again, with no key marked as the current bank while the faders are
// the panel's; the left bay's keys stay marked.
template <class I>
void ExpectNoCurrentBankWhileHeld(ui::TForm& Main, tSurfaceForm& Left) {
  HeldCentreFaders<I> panel;
  TOpenPanelEntry<I> entry(&panel);
  tSurfaceForm centre(&Main, 3);
  centre.SwitchBank(3, 1);
  ASSERT_EQ(centre.LastBankButtonAssigned, 1);
  const gfx::TColor current = centre.BankButtons[0]->Color(), other = centre.BankButtons[1]->Color();
  ASSERT_NE(current, other);
  Left.SwitchBank(1, 1);
  entry.Open();
  centre.DisplayBankLCDs();
  Left.DisplayBankLCDs();
  EXPECT_EQ(centre.LastBankButtonAssigned, 0) << "no key of the centre bay marked";
  EXPECT_EQ(centre.BankButtons[0]->Color(), other);
  EXPECT_EQ(Left.LastBankButtonAssigned, 1) << "the left bay's faders are still its bank's";
  panel.held = false;
  centre.DisplayBankLCDs();
  EXPECT_EQ(centre.LastBankButtonAssigned, 1) << "the bank's faders again, its key marked";
  EXPECT_EQ(centre.BankButtons[0]->Color(), current);
  entry.Close();
}

TEST_F(SurfaceForm, WhileAGraphicEQOrARackHoldsTheCentreFadersNoCentreBankKeyIsMarked) {
  {
    SCOPED_TRACE("graphic EQ");
    ExpectNoCurrentBankWhileHeld<IGraphicEQFaders>(main, *surface);
  }
  {
    SCOPED_TRACE("rack");
    ExpectNoCurrentBankWhileHeld<IFennikRackFaders>(main, *surface);
  }
}

TEST_F(SurfaceForm, TheCentreBayTakesItsFadersBackFromTheGraphicEQAndRackPanelsBeforeABankOrAnLCDFunction) {
  HeldCentreFaders<IGraphicEQFaders> geq;
  HeldCentreFaders<IFennikRackFaders> rack;
  TOpenPanelEntry<IGraphicEQFaders> geqEntry(&geq);
  TOpenPanelEntry<IFennikRackFaders> rackEntry(&rack);
  geqEntry.Open();
  rackEntry.Open();
  // The left bay's banks leave the panels alone.
  surface->SwitchBank(1, 1);
  EXPECT_EQ(geq.releases + rack.releases, 0);
  EXPECT_TRUE(geq.held && rack.held);

  tSurfaceForm centre(&main, 3);
  centre.SwitchBank(3, 1);
  EXPECT_EQ(geq.releases, 1);
  EXPECT_EQ(rack.releases, 1);
  EXPECT_FALSE(geq.held || rack.held);
  // Once let go, another bank asks nothing of them.
  centre.SwitchBank(3, 2);
  EXPECT_EQ(geq.releases, 1);
  EXPECT_EQ(rack.releases, 1);
  // An LCD function change lets go of them too, on the centre bay only.
  geq.held = rack.held = true;
  surface->SwitchLCDFunction(2);
  EXPECT_EQ(geq.releases + rack.releases, 2);
  centre.SwitchLCDFunction(2);
  EXPECT_EQ(geq.releases, 2);
  EXPECT_EQ(rack.releases, 2);
  EXPECT_FALSE(geq.held || rack.held);
  centre.SwitchLCDFunction(1);
  EXPECT_EQ(geq.releases + rack.releases, 4);
  geqEntry.Close();
  rackEntry.Close();
}

}  // namespace
