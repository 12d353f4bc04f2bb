// The form select bar and the overview screen: a key per screen window,
// once each, the bar kept on the desktop, the keys bringing their windows
// to the front; the overview's monitor from the monitor list, its banks'
// windows put back after a display change, and no close.
#include <gtest/gtest.h>

#include <memory>

#include "core/model/ChannelBanks.h"
#include "platform/sys/Messages.h"
#include "screens/strips/overview/FormSelect.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

class FormSelectBar : public ::testing::Test {
protected:
  void SetUp() override {
    master = std::make_unique<ui::TForm>(nullptr);
    left = std::make_unique<ui::TForm>(nullptr);
    right = std::make_unique<ui::TForm>(nullptr);
  }
  void TearDown() override { ui::SetVirtualMonitors({}); }
  std::unique_ptr<ui::TForm> master, left, right;
};

TEST_F(FormSelectBar, OneKeyPerWindowAndKeysRaiseTheirWindows) {
  TFormSelectForm bar(master.get(), 1);
  const int desktop = [] {
    int w = 0, h = 0;
    ui::ScreenSize(w, h);
    return w;
  }();
  EXPECT_EQ(bar.Width(), TFormSelectForm::kMinWidth);
  EXPECT_EQ(bar.Left() + bar.Width(), desktop);
  EXPECT_EQ(bar.Top(), 0);
  EXPECT_FALSE(bar.Visible());
  bar.AddForm(right.get(), "Right");
  bar.AddForm(left.get(), "Left");
  bar.AddForm(left.get(), "Left");
  ASSERT_NE(bar.FindFormButton(left.get()), nullptr);
  EXPECT_EQ(bar.Width(), TFormSelectForm::kMinWidth + 2 * (49 + 8));
  EXPECT_EQ(bar.Left() + bar.Width(), desktop);
  // "Left" stands left of "Right" once swopped.
  EXPECT_GT(bar.FindFormButton(left.get())->Left(), bar.FindFormButton(right.get())->Left());
  bar.SwopLeftRightButtons();
  EXPECT_LT(bar.FindFormButton(left.get())->Left(), bar.FindFormButton(right.get())->Left());
  // Each key brings its window to the front.
  struct {
    tKXButton32* Key;
    ui::TCustomForm* Form;
  } keys[] = {{bar.FindFormButton(left.get()), left.get()},
              {bar.MasterButton, master.get()},
              {bar.FindFormButton(right.get()), right.get()}};
  for (const auto& k : keys) {
    k.Key->Touch(0, 0);
    k.Key->Release();
    EXPECT_EQ(ui::LastRaisedForm(), k.Form) << k.Key->Caption();
  }
  const int width = bar.Width();
  bar.RemoveForm(left.get());
  EXPECT_EQ(bar.FindFormButton(left.get()), nullptr);
  EXPECT_EQ(bar.Width(), width);
}

// Without a surface at full screen the bar ends at x 940 at most.
TEST_F(FormSelectBar, NoSurfaceBarEndsAt940) {
  TFormSelectForm bar(master.get(), 2);
  EXPECT_EQ(bar.Top(), 32);
  bar.AddForm(left.get(), "Left");
  bar.AddForm(right.get(), "Right");
  EXPECT_EQ(bar.Left() + bar.Width(), TFormSelectForm::kNoSurfaceRight);
}

// The bar as the operator sees it: the master key and one key per screen
// window, every caption whole.
TEST_F(FormSelectBar, Picture) {
  ui::TForm overview(nullptr);
  TFormSelectForm bar(master.get(), 1);
  bar.AddForm(left.get(), "Left");
  bar.AddForm(right.get(), "Right");
  bar.AddForm(&overview, "Overview");
  bar.Show();
  bar.PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(bar.Surface(), "tests/screens/strips/overview/reference", "form_select_bar"));
}

TEST_F(FormSelectBar, OverviewMonitorChoice) {
  struct {
    std::vector<ui::TVirtualMonitor> Monitors;
    gfx::TRect Expected;
  } cases[] = {
      // The console's arrangement: the monitor named for it.
      {{}, gfx::Bounds(0, -768, 1024, 768)},
      // A monitor above the primary one.
      {{{"Master", gfx::Bounds(0, 0, 1024, 768)}, {"Top", gfx::Bounds(-100, -800, 1280, 800)}},
       gfx::Bounds(-100, -800, 1280, 800)},
      // A second one stacked above it.
      {{{"Master", gfx::Bounds(0, 0, 1024, 768)}, {"High", gfx::Bounds(0, -1536, 1024, 768)}},
       gfx::Bounds(0, -1536, 1024, 768)},
      // Nothing above the primary display.
      {{{"Master", gfx::Bounds(0, 0, 1024, 768)}}, gfx::TRect{0, -1536, 1024, -768}},
  };
  for (const auto& c : cases) {
    ui::SetVirtualMonitors(c.Monitors);
    const gfx::TRect r = TOverviewForm::GetMonitorRect();
    EXPECT_EQ(r.Left, c.Expected.Left);
    EXPECT_EQ(r.Top, c.Expected.Top);
    EXPECT_EQ(r.Right, c.Expected.Right);
    EXPECT_EQ(r.Bottom, c.Expected.Bottom);
  }
}

// The overview fills its monitor, keys itself on the bar, puts the banks'
// windows back after a display change (not one never placed), and stays
// open when closed.
TEST_F(FormSelectBar, OverviewScreen) {
  FormSelectForm = new TFormSelectForm(master.get(), 0);
  ChannelBanks = new tChannelBanks;
  tChannelBankRec* placed = ChannelBanks->CreateBank(nullptr);
  tChannelBankRec* unplaced = ChannelBanks->CreateBank(nullptr);
  ui::TForm placedWindow(nullptr), unplacedWindow(nullptr);
  placed->BankOverviewForm = &placedWindow;
  placed->OverviewPosition = {200, 300};
  unplaced->BankOverviewForm = &unplacedWindow;
  unplaced->OverviewPosition = {-1, -1};
  unplacedWindow.SetBounds(5, 6, 50, 60);
  {
    TOverviewForm overview(nullptr, 0);
    EXPECT_EQ(overview.Left(), 0);
    EXPECT_EQ(overview.Top(), -768);
    EXPECT_EQ(overview.Width(), 1024);
    EXPECT_EQ(overview.Caption(), "Overview");
    ASSERT_NE(FormSelectForm->FindFormButton(&overview), nullptr);
    EXPECT_EQ(FormSelectForm->FindFormButton(&overview)->Caption(), "Overview");
    EXPECT_EQ(overview.OverviewLabel->Left(), (1024 - 112) / 2);
    placedWindow.SetBounds(0, 0, 50, 60);
    ui::SetVirtualMonitors({{"Overview", gfx::Bounds(1024, -768, 1280, 1024)}});
    overview.ResizeToMonitor();
    EXPECT_EQ(overview.Left(), 1024);
    EXPECT_EQ(overview.Height(), 1024);
    EXPECT_EQ(placedWindow.Left(), 200);
    EXPECT_EQ(placedWindow.Top(), 300);
    EXPECT_EQ(unplacedWindow.Left(), 5);
    overview.FormClose();
    EXPECT_TRUE(overview.Visible());
  }
  placed->BankOverviewForm = nullptr;
  unplaced->BankOverviewForm = nullptr;
  delete ChannelBanks;
  ChannelBanks = nullptr;
  delete FormSelectForm;
  FormSelectForm = nullptr;
}

}  // namespace
