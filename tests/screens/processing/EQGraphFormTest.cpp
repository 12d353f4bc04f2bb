// The EQ graph window of a screen's EQ panel: opened from the panel's
// graph beside the panel with the channel's curve, following the panel to
// the next strip, and closed by a second touch or its own key.
#include <gtest/gtest.h>

#include <memory>

#include "core/model/Channel.h"
#include "platform/ui/Forms.h"
#include "screens/processing/EQGraphForm.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "support/ChannelWorld.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/Indicators32.h"

namespace {

class EQGraphWindow : public channeltest::tChannelWorld {
protected:
  void SetUp() override {
    channeltest::tChannelWorld::SetUp();
    InstallEQGraphForm();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
  }
  void TearDown() override {
    FreeScreenPanels();
    bay.reset();
    StripPanelFactories = tStripPanelFactories();
    channeltest::tChannelWorld::TearDown();
  }
  TChannelForm* StripAt(tChannel* Channel, int Strip) {
    auto* f = new TInputChannelForm(bay.get(), 1);
    f->nStrip = uint8_t(Strip);
    f->SetChannel(Channel);
    f->SetBounds(62 + (Strip - 1) * 85, 0, 85, 768);
    f->SetParent(bay.get());
    return f;
  }
  std::unique_ptr<ui::TForm> bay;
};

TEST_F(EQGraphWindow, OpensBesideThePanelFollowsItAndClosesOnASecondTouch) {
  tChannel* a = Add(1, 0);
  tChannel* b = Add(1, 1);
  TChannelForm* first = StripAt(a, 2);
  TChannelForm* second = StripAt(b, 9);
  first->DisplayEQForm();
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  ASSERT_NE(eq, nullptr);
  eq->EQGraphTouch(nullptr);
  auto* window = dynamic_cast<TEQGraphForm*>(eq->EQGraphForm);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(window->Panel(), eq);
  ASSERT_NE(window->EQGraph, nullptr);
  EXPECT_EQ(window->EQGraph->EQModule, eq->EQGraph->EQModule);
  EXPECT_EQ(window->Left(), eq->Left() + eq->Width() + 4);
  // The next strip takes the panel: the window shows that channel's
  // curve, on the side of the panel with room.
  second->DisplayEQForm();
  EXPECT_EQ(eq->EQGraphForm, window);
  ASSERT_NE(window->EQGraph, nullptr);
  EXPECT_EQ(window->EQGraph->EQModule, eq->EQGraph->EQModule);
  EXPECT_LE(window->Left() + window->Width(), kScreenWidth);
  // A second touch closes it; the window's own key does as well.
  eq->EQGraphTouch(nullptr);
  EXPECT_EQ(eq->EQGraphForm, nullptr);
  EXPECT_FALSE(window->Visible());
  eq->EQGraphTouch(nullptr);
  auto* again = dynamic_cast<TEQGraphForm*>(eq->EQGraphForm);
  ASSERT_NE(again, nullptr);
  again->CloseButton->OnChange(again->CloseButton);
  EXPECT_EQ(eq->EQGraphForm, nullptr);
  EXPECT_FALSE(again->Visible());
}

TEST_F(EQGraphWindow, DocksOnTheSideOfThePanelWithRoom) {
  tChannel* a = Add(1, 0);
  TChannelForm* strip = StripAt(a, 2);
  strip->DisplayEQForm();
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  ASSERT_NE(eq, nullptr);
  eq->EQGraphTouch(nullptr);
  auto* window = dynamic_cast<TEQGraphForm*>(eq->EQGraphForm);
  ASSERT_NE(window, nullptr);
  // Up to x 425 the window goes to the panel's right, 4 pixels off; from
  // 426 on to its left, 5 pixels off.
  const std::pair<int, int> cases[] = {{0, 171}, {425, 596}, {426, -39}, {800, 335}};
  for (const auto& [panelLeft, windowLeft] : cases) {
    eq->SetLeft(panelLeft);
    window->SetEQForm(*eq);
    EXPECT_EQ(window->Left(), windowLeft) << panelLeft;
    EXPECT_EQ(window->Top(), 81);
    EXPECT_EQ(window->Width(), 460);
    EXPECT_EQ(window->Height(), 276);
  }
}

}  // namespace
