// The banks' overview windows: made, remade and freed by the bank's mode on
// the right screen and in the right size, their twelve tiles bound to the
// bank's strips, placed in the first free cell of the screen's grid (past
// other banks' windows and floating meters, or at the bottom-left when
// every cell is taken), the title's colour, the place kept while dragged,
// and a window whose bank is gone closing with its tiles.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "console/ConsoleStart.h"
#include "console/MainFormHooks.h"
#include "core/model/ModelHooks.h"
#include "platform/sys/Messages.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "screens/strips/overview/FormSelect.h"
#include "screens/strips/overview/OverviewBank.h"
#include "screens/strips/overview/OverviewChannel.h"
#include "screens/strips/overview/OverviewWorld.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"

namespace {

class OverviewBankWindows : public tOverviewWorld {
protected:
  void SetUp() override {
    tOverviewWorld::SetUp();
    InstallOverviewBanks();
    main = std::make_unique<ui::TForm>(nullptr);
    main->SetBounds(0, 0, 1024, 768);
    ScreenForms[0] = main.get();
    OverviewForm = new TOverviewForm(nullptr, 2);
    // The console's own banks are off the overview: the screens start empty.
    for (int i = 0; i < ChannelBanks->Count(); ++i) {
      ChannelBanks->Bank(i)->OverviewVisible = 0;
      ChannelBanks->Bank(i)->OverviewPosition = {-1, -1};
    }
  }
  void TearDown() override {
    for (int i = 0; ChannelBanks && i < ChannelBanks->Count(); ++i)
      if (ui::TForm* w = ChannelBanks->Bank(i)->BankOverviewForm) {
        ChannelBanks->Bank(i)->BankOverviewForm = nullptr;
        CloseBankOverviewForm(w);
      }
    sys::ProcessMessages();
    for (TMeterForm* m : std::vector<TMeterForm*>(MeterForms)) delete m;
    delete OverviewForm;
    OverviewForm = nullptr;
    ScreenForms[0] = nullptr;
    main.reset();
    ModelScreenHooks.CloseOverviewForm = nullptr;
    ModelScreenHooks.OverviewScreenHeight = nullptr;
    ModelScreenHooks.OverviewScreenWidth = nullptr;
    ScreenLayerHooks.UpdateBankOverviewForm = nullptr;
    BankOverviewsPending.reset();
    tOverviewWorld::TearDown();
  }
  // A bank of the first mono inputs in a mode, maybe already placed.
  tChannelBankRec* NewBank(int Mode, std::array<int32_t, 2> Place = {-1, -1}, int Strips = 12) {
    tChannelBankRec* b = ChannelBanks->CreateBank(nullptr);
    for (int i = 0; i < Strips; ++i) b->ChannelIDs[size_t(i)] = OfType(1, 1, i)->ID();
    b->Name = "Inputs";
    b->OverviewVisible = uint8_t(Mode);
    b->OverviewPosition = Place;
    return b;
  }
  static int IndexOf(const tChannelBankRec* b) {
    for (int i = 0; i < ChannelBanks->Count(); ++i)
      if (ChannelBanks->Bank(i) == b) return i;
    return -1;
  }
  static TOverviewBankForm* Window(const tChannelBankRec* b) {
    return dynamic_cast<TOverviewBankForm*>(b->BankOverviewForm);
  }
  std::unique_ptr<ui::TForm> main;
};

// Mode 1 puts a small window on the overview screen, its tiles bound to the
// bank's strips (an empty strip's tile unbound) side by side; the mode
// changes remake it large, on the master screen, or free it.
TEST_F(OverviewBankWindows, ModesMakeAndFreeTheWindow) {
  tChannelBankRec* b = NewBank(1, {-1, -1}, 11);
  UpdateBankOverviewForm(IndexOf(b));
  TOverviewBankForm* w = Window(b);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Parent(), OverviewForm);
  EXPECT_FALSE(w->DoubleSize);
  EXPECT_EQ(w->Width(), 170);
  EXPECT_EQ(w->Height(), 250);
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->Title(), "Inputs");
  for (int i = 0; i < 12; ++i) {
    TOverviewChannelForm* tile = w->ChannelForms[size_t(i)];
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Channel, i < 11 ? static_cast<tConsoleList*>(OfType(1, 1, i)) : nullptr) << i;
    EXPECT_EQ(tile->Left(), i * 14 + 1);
    EXPECT_EQ(tile->Top(), 19);
  }
  // The same mode again keeps the window.
  UpdateBankOverviewForm(IndexOf(b));
  EXPECT_EQ(Window(b), w);
  // Large: a double-size window of double tiles.
  b->OverviewVisible = 3;
  UpdateBankOverviewForm(IndexOf(b));
  ASSERT_NE(Window(b), nullptr);
  EXPECT_NE(Window(b), w);
  EXPECT_TRUE(Window(b)->DoubleSize);
  EXPECT_EQ(Window(b)->Width(), 338);
  EXPECT_NE(dynamic_cast<TOverviewX2ChannelForm*>(Window(b)->ChannelForms[0]), nullptr);
  // Small on the master screen: made there, in a free cell below its menu.
  b->OverviewVisible = 2;
  UpdateBankOverviewForm(IndexOf(b));
  ASSERT_NE(Window(b), nullptr);
  EXPECT_EQ(Window(b)->Parent(), main.get());
  EXPECT_EQ(b->OverviewPosition, (std::array<int32_t, 2>{0, Window(b)->Top()}));
  EXPECT_GE(Window(b)->Top(), 33);
  b->OverviewVisible = 0;
  UpdateBankOverviewForm(IndexOf(b));
  EXPECT_EQ(b->BankOverviewForm, nullptr);
  sys::ProcessMessages();
}

// A new window takes the first free cell: past a large window, past a
// floating meter of its screen, at the bottom-left when none is free; a
// placed bank keeps its place.
TEST_F(OverviewBankWindows, FirstFreeCell) {
  tChannelBankRec* first = NewBank(1);
  UpdateBankOverviewForm(IndexOf(first));
  EXPECT_EQ(first->OverviewPosition, (std::array<int32_t, 2>{0, 0}));
  ChannelBanks->ClearBankForm(IndexOf(first));
  // A large window at (0, 0) takes two cells across and two down.
  NewBank(3, {0, 0});
  tChannelBankRec* next = NewBank(1);
  UpdateBankOverviewForm(IndexOf(next));
  EXPECT_EQ(next->OverviewPosition, (std::array<int32_t, 2>{340, 0}));
  ASSERT_NE(Window(next), nullptr);
  EXPECT_EQ(Window(next)->Left(), 340);
  // A floating meter on the next cell sends the window one further.
  auto* meter = new TMeterForm(OverviewForm);
  meter->SetBounds(520, 10, 80, 160);
  tChannelBankRec* third = NewBank(1);
  UpdateBankOverviewForm(IndexOf(third));
  EXPECT_EQ(third->OverviewPosition, (std::array<int32_t, 2>{680, 0}));
  // A placed bank stays where it was.
  tChannelBankRec* placed = NewBank(1, {300, 260});
  UpdateBankOverviewForm(IndexOf(placed));
  EXPECT_EQ(placed->OverviewPosition, (std::array<int32_t, 2>{300, 260}));
  // Every cell taken: the bottom-left corner.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) NewBank(1, {c * 170, r * 250});
  tChannelBankRec* last = NewBank(1);
  UpdateBankOverviewForm(IndexOf(last));
  EXPECT_EQ(last->OverviewPosition, (std::array<int32_t, 2>{0, 768 - 250}));
}

// The title takes the bank's colour unless it is the default bank colour.
TEST_F(OverviewBankWindows, TitleColour) {
  tChannelBankRec* plain = NewBank(1);
  plain->LCDColour = uint32_t(LCDColours[20]);
  UpdateBankOverviewForm(IndexOf(plain));
  ASSERT_NE(Window(plain), nullptr);
  const gfx::TColor designed = TOverviewBankForm(OverviewForm, false).TitleLabel2->Font.Color;
  EXPECT_EQ(Window(plain)->TitleLabel2->Font.Color, designed);
  tChannelBankRec* red = NewBank(1);
  red->LCDColour = uint32_t(LCDColours[1]);
  UpdateBankOverviewForm(IndexOf(red));
  ASSERT_NE(Window(red), nullptr);
  EXPECT_EQ(Window(red)->TitleLabel2->Font.Color, gfx::WinColor(LCDColours[1]));
  EXPECT_NE(Window(red)->TitleLabel2->Font.Color, designed);
}

// Dragged by its title, the window's bank keeps every place it passes; a
// bank that is gone closes the window and unbinds its tiles.
TEST_F(OverviewBankWindows, DragKeepsThePlaceAndAGoneBankCloses) {
  tChannelBankRec* b = NewBank(1);
  UpdateBankOverviewForm(IndexOf(b));
  TOverviewBankForm* w = Window(b);
  ASSERT_NE(w, nullptr);
  // The finger's points in the window's coordinates as it moves along.
  auto touch = [w](int state, int x, int y) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y), 0};
    w->WndProc(m);
  };
  const int x = w->TitleLabel1->Left() + 20, y = w->TitleLabel1->Top() + 5;
  touch(ui::tsTouch, x, y);
  touch(ui::tsMove, x + 200, y + 100);
  EXPECT_EQ(w->Left(), 200);
  EXPECT_EQ(w->Top(), 100);
  EXPECT_EQ(b->OverviewPosition, (std::array<int32_t, 2>{200, 100}));
  touch(ui::tsMove, x + 30, y + 20);
  touch(ui::tsRelease, x + 30, y + 20);
  EXPECT_EQ(b->OverviewPosition, (std::array<int32_t, 2>{230, 120}));
  // After a display change the window comes back to the bank's place.
  w->SetBounds(0, 0, w->Width(), w->Height());
  OverviewForm->ResizeToMonitor();
  EXPECT_EQ(w->Left(), 230);
  b->BankOverviewForm = nullptr;
  w->SetBank(ChannelBanks->Count() + 5);
  EXPECT_FALSE(w->Visible());
  for (TOverviewChannelForm* tile : w->ChannelForms) EXPECT_EQ(tile->Channel, nullptr);
  sys::ProcessMessages();
}

}  // namespace
