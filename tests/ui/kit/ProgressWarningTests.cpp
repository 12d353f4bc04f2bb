// The progress box and the picture of the warning box with its fade.
#include "ui/kit/ProgressForms.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "core/model/ConsoleTypes.h"
#include "platform/sys/Messages.h"
#include "support/ReferenceImage.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/WarningForms.h"

namespace {

class BoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    ConsoleIniFile = dir.file("Tarsine5.ini");
    UseSavedFormPositions = false;
    MessageDisplayTime = 3;
    ApplicationActiveProc = nullptr;
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    screen->SetColor(0x404040);
    screen->Show();
    ScreenForms = {};
    ScreenForms[0] = screen.get();
  }
  void TearDown() override {
    sys::ProcessMessages();
    screen.reset();
    ScreenForms = {};
    ConsoleIniFile.clear();
  }
  // The box's area of the main screen, as painted.
  gfx::TBitmap32 Shot(ui::TControl* box) {
    screen->PaintAll();
    gfx::TBitmap32 b;
    b.SetSize(box->Width(), box->Height());
    b.CopyPixels(0, 0, box->BoundsRect(), screen->Surface());
    return b;
  }
  testsupport::TempDir dir;
  std::unique_ptr<ui::TForm> screen;
};

}  // namespace

TEST_F(BoxTest, ProgressBoxClosesAtTheEndOfItsRange) {
  TProgressForm* p = nullptr;
  ShowProgressForm(p, "Loading Session ", 40);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Left(), (1024 - 304) / 2);
  EXPECT_EQ(p->Top(), 630);
  EXPECT_EQ(p->Title(), "Please Wait");
  EXPECT_FALSE(p->CloseButton->Visible());
  p->UpdatePosition(10);
  EXPECT_EQ(p->GetPosition(), 10);
  EXPECT_TRUE(p->Visible());
  p->UpdatePosition(40);
  EXPECT_EQ(p, nullptr);  // the holder's variable is cleared as it closes
}

TEST_F(BoxTest, ShowingAgainLeavesOneBox) {
  TProgressForm* p = nullptr;
  ShowProgressForm(p, "Saving", 10);
  TProgressForm* first = p;
  ShowProgressForm(p, "Saving again", 10);
  EXPECT_NE(p, first);
  EXPECT_FALSE(first->Visible());
  sys::ProcessMessages();
  int open = 0;
  for (int i = 0; i < screen->ComponentCount(); ++i)
    if (dynamic_cast<TProgressForm*>(screen->Components(i))) ++open;
  EXPECT_EQ(open, 1);
  p->FormClose();
}

TEST_F(BoxTest, ALongMessageWidensTheBoxAboutTheScreenCentre) {
  TProgressForm* p = nullptr;
  const std::string message(120, 'M');
  ShowProgressForm(p, message, 10);
  EXPECT_GT(p->Width(), 304);
  EXPECT_LE(p->Width(), 1024);
  EXPECT_EQ(p->Left(), (1024 - p->Width()) / 2);
  EXPECT_EQ(p->ProgressMeter->Left(), (p->Width() - p->ProgressMeter->Width()) / 2);
  EXPECT_EQ(p->ProgressBevel->Left(), p->ProgressMeter->Left() - 1);
  p->FormClose();
}

// Under the title a box shows its sign left of the text: the sign and the
// text together stand in the middle of the box, with equal room on both
// sides, for warnings and information alike.
TEST_F(BoxTest, SignAndTextStandInTheMiddleOfTheBox) {
  for (bool warning : {true, false}) {
    const std::string text = "Session Recovery\r\nThe last session could not be recovered";
    TWarningForm* box = warning ? ShowWarning(text, 0) : ShowInformation(text, 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->WarningImage->Visible(), warning);
    EXPECT_EQ(box->InfoImage->Visible(), !warning);
    box->PaintAll();
    const gfx::TBitmap32& s = box->Surface();
    const gfx::TColor32 ground = s.Pixel(box->Width() / 2, box->Height() - 4);
    int left = box->Width(), right = -1;
    for (int y = 26; y < box->Height() - 6; ++y)
      for (int x = 2; x < box->Width() - 2; ++x)
        if (s.Pixel(x, y) != ground) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_GE(right, left);
    EXPECT_LE(std::abs(left - (box->Width() - 1 - right)), 2) << (warning ? "warning" : "information") << ": from "
                                                                 << left << " to " << right << " of " << box->Width();
    // The sign is drawn where it stands.
    EXPECT_LT(left, 56);
    box->FormClose();
  }
}

TEST_F(BoxTest, WarningBoxAndItsFade) {
  TWarningForm* box = ShowWarning("Session Recovery\r\nThe last session could not be recovered", 0);
  ASSERT_NE(box, nullptr);
  box->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(box->Surface(), "tests/ui/kit/reference", "kit_warning_box"));
  EXPECT_EQ(box->Surface().Pixel(5, 5) >> 24, 255u);
  // Fading, the box's pixels carry its opacity.
  box->Fade();
  while (box->Opacity > 128) box->FadeTimerTimer();
  EXPECT_EQ(box->AlphaBlendValue, box->Opacity);
  box->PaintAll();
  EXPECT_EQ(box->Surface().Pixel(5, 5) >> 24, uint32_t(box->Opacity));
  EXPECT_EQ(box->Surface().Pixel(box->Width() - 3, box->Height() - 3) >> 24, uint32_t(box->Opacity));
  // A touch stops the fade: opaque again.
  box->CancelFade();
  box->PaintAll();
  EXPECT_EQ(box->Surface().Pixel(5, 5) >> 24, 255u);
  box->FormClose();
}

TEST_F(BoxTest, ABoxOverABayStandsOnTheBaysOwnScreen) {
  // The bay's screen stands a screen's width left of the master's among
  // the displays; a box over it is placed in its own pixels, centred.
  ui::TForm bay(nullptr);
  bay.SetBounds(-1024, 0, 1024, 768);
  bay.Show();
  ScreenForms[1] = &bay;
  TWarningForm* box = ShowInformation("Maximum Pivex Processors in use\r\nremove processing from another node", 1);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Owner(), &bay);
  EXPECT_EQ(box->Left(), (1024 - box->Width()) / 2);
  box->FormClose();
  sys::ProcessMessages();
  ScreenForms[1] = nullptr;
}
