// The outputs panel's variants the strips make through this folder's
// makers: an input's insert switched on without a return opens the feeds
// panel at that insert, its output view is the direct output, and the solo
// buss's insert B view is its no-solo set-up.
#include <gtest/gtest.h>

#include <memory>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/ChannelFeeds.h"
#include "screens/monitoring/NoSoloSetup.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/StripFrames.h"

#include "StripBayTestWorld.h"

namespace {

class ChannelFeeds : public feedstest::StripBayWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    InstallChannelFeeds();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    OpenBay();
  }
};

TEST_F(ChannelFeeds, AnInsertWithoutAReturnOpensTheFeedsPanelThere) {
  TInputChannelForm* f = Strip(TheConsole->FindChannelID(0x100));
  tKXButton32* insert = f->InsertAFrame->InsertButton;
  insert->SetValue(1);
  f->InsertButtonChange(insert, 0);
  auto* feeds = dynamic_cast<TChannelFeedsForm*>(ScreenPanel(1, tStripPanel::Feeds));
  ASSERT_NE(feeds, nullptr);
  EXPECT_EQ(feeds->RouteView, 1);
  EXPECT_EQ(feeds->OutputFrame->SelectInsertAButton->Value(), 1);
  EXPECT_TRUE(feeds->Visible());
  EXPECT_EQ(feeds->Channel, f->Channel);
  // Its output view is the direct output, with its pre/post key.
  feeds->OutputFrame->SelectDirectButton->SetValue(1);
  feeds->OutputFrame->SelectDirectButton->OnChange(feeds->OutputFrame->SelectDirectButton);
  EXPECT_EQ(feeds->OutputFrame->SendRoutingButton->Caption(), "direct outs");
  EXPECT_TRUE(feeds->OutputFrame->PrePostButton->Visible());
  // Its close key frees it once the key's handling is over.
  feeds->CloseButton->OnChange(feeds->CloseButton);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Feeds), nullptr);
  EXPECT_FALSE(feeds->Visible());
  f->DisplayFeedsForm(2);
  EXPECT_NE(ScreenPanel(1, tStripPanel::Feeds), nullptr);
}

TEST_F(ChannelFeeds, TheSoloBussInsertBIsItsNoSoloSetUp) {
  tGroup* g = TheConsole->FindGroup(cgSolo);
  if (!g || g->Count() == 0) GTEST_SKIP() << "no solo buss on this console";
  TInputChannelForm* f = Strip(g->Channel(0));
  f->DisplayFeedsForm(2);
  EXPECT_NE(dynamic_cast<TNoSoloSetupForm*>(ScreenPanel(1, tStripPanel::Feeds)), nullptr);
  CloseScreenPanel(1, tStripPanel::Feeds);
  f->DisplayFeedsForm(1);
  auto* outputs = dynamic_cast<TChannelOutputsForm*>(ScreenPanel(1, tStripPanel::Feeds));
  ASSERT_NE(outputs, nullptr);
  EXPECT_EQ(dynamic_cast<TChannelFeedsForm*>(outputs), nullptr);
}

}  // namespace
