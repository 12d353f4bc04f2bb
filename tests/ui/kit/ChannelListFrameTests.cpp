// The channel list frame: channels listed in channel-ID order whatever the
// order they came in, numbered by their group's short name, buss legs
// listed without a row unless legs are allowed, and scrolling kept within
// the list.
#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/ChannelListFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

namespace {

class ChannelListFrameTest : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 6;
    rec.nAuxes[1] = 1;  // a stereo aux: its legs are channels of group 7
    Build(rec);
    TheConsole->CreateModules();
    frame = new TChannelListFrame(nullptr);
    frame->SetBounds(0, 0, 200, 5 * TChannelListFrame::kRowHeight);
    frame->Resized();
  }
  void TearDown() override {
    delete frame;
    ConsoleWorld::TearDown();
  }
  static tChannel* Input(int n) { return tConsole::FindGroup(1)->Channel(n); }
  TChannelListFrame* frame = nullptr;
};

TEST_F(ChannelListFrameTest, ListsInChannelIDOrderOnceEachWithTheirNumbers) {
  ASSERT_EQ(frame->nVisible, 5);
  for (int n : {3, 0, 5, 3, 1}) frame->AddChannel(Input(n), false);
  frame->BuildVisibleList();
  ASSERT_EQ(frame->ListedChannels.size(), 4u);
  EXPECT_EQ(frame->GetChannel(0), Input(0));
  EXPECT_EQ(frame->GetChannel(1), Input(1));
  EXPECT_EQ(frame->GetChannel(3), Input(5));
  EXPECT_EQ(frame->GetChannel(4), nullptr);
  EXPECT_EQ(frame->GetChannelIDIndex(Input(3)->ChannelID()), 2);
  EXPECT_EQ(frame->ListedChannels[2].NumberLabel->Caption(), "Ch " + std::to_string(Input(3)->DataRec.nLogicalChannel));
  Input(3)->DataRec.Title = "Snare";
  frame->BuildVisibleList();
  EXPECT_EQ(frame->ListedChannels[2].TitleLabel->Caption(), "Snare");
  frame->RemoveChannel(Input(1));
  EXPECT_EQ(frame->GetChannelIndex(Input(1)), -1);
  EXPECT_EQ(frame->GetChannel(1), Input(3));
  frame->Clear();
  EXPECT_TRUE(frame->ListedChannels.empty());
}

TEST_F(ChannelListFrameTest, BussLegsAreListedButShownOnlyWhenLegsAreAllowed) {
  const tGroup* legs = tConsole::FindGroup(7);
  ASSERT_NE(legs, nullptr);
  // The aux itself is its left leg; the right leg is the busses' channel.
  ASSERT_GE(legs->Count(), 1);
  tChannel* right = legs->Channel(0);
  frame->AddChannel(Input(0), false);
  frame->AddChannel(right, true);
  const int position = frame->GetChannelIndex(right);
  ASSERT_EQ(position, 1);
  EXPECT_EQ(frame->ListedChannels[1].TitleLabel, nullptr) << "no row for a leg";
  frame->AllowNonLeftLegs = true;
  frame->BuildVisibleList();
  ASSERT_NE(frame->ListedChannels[1].TitleLabel, nullptr);
  EXPECT_TRUE(frame->ListedChannels[1].TitleLabel->Visible());
  // A leg is numbered by the buss it belongs to.
  EXPECT_EQ(frame->ListedChannels[1].NumberLabel->Caption(), "Aux 1");
  frame->AllowNonLeftLegs = false;
  frame->BuildVisibleList();
  EXPECT_FALSE(frame->Titles[1]->Visible());
}

TEST_F(ChannelListFrameTest, ScrollingStaysWithinTheListAndFollowsNewChannels) {
  for (int n = 0; n < 6; ++n) frame->AddChannel(Input(n), false);
  frame->AddChannel(tConsole::FindGroup(5)->Channel(0), false);
  frame->BuildVisibleList();
  ASSERT_EQ(frame->ListedChannels.size(), 7u);
  frame->Scroll(10, true);
  EXPECT_EQ(frame->ScrollIndex, 2) << "the last rows fill the view";
  EXPECT_EQ(frame->Scroller->Value(), 2);
  EXPECT_EQ(frame->Titles[2]->Top(), 0);
  frame->ScrollToChannel(Input(0));
  EXPECT_EQ(frame->ScrollIndex, 0);
  frame->ScrollToChannel(Input(5));
  EXPECT_EQ(frame->ScrollIndex, 1) << "the channel becomes the last visible row";
  frame->Scroll(-10, true);
  EXPECT_EQ(frame->ScrollIndex, 0);
  // The scroller moves the list too.
  frame->Scroller->SetValue(2);
  EXPECT_EQ(frame->ScrollIndex, 2);
  // Fewer channels than rows: nothing scrolls.
  frame->Clear();
  frame->AddChannel(Input(0), true);
  frame->Scroll(3, true);
  EXPECT_EQ(frame->ScrollIndex, 0);
}

}  // namespace
