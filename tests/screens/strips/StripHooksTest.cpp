// What the console model asks of the strip screens once they are
// connected where the program starts: a channel joining or leaving a multi
// makes its strips show the membership again, and a new cue-list section
// redraws them.
#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/modules/ControlGroup.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/ChannelWorld.h"

using channeltest::tChannelWorld;

namespace {

// A strip that counts how often it was asked to show the multi again.
class TCountingStrip : public TChannelForm {
public:
  using TChannelForm::TChannelForm;
  void SwitchMulti() override {
    ++Switched;
    TChannelForm::SwitchMulti();
  }
  int Switched = 0;
};

class StripHooksTest : public tChannelWorld {
protected:
  void SetUp() override {
    tChannelWorld::SetUp();
    InstallStripScreens();
  }
  void TearDown() override {
    delete strip;
    tChannelWorld::TearDown();
  }
  TCountingStrip* strip = new TCountingStrip(nullptr, nullptr, 1);
};

TEST_F(StripHooksTest, JoiningAndLeavingAMultiRedrawTheMembersStrips) {
  tChannel* in = Add(1, 0);
  tChannel* multi = Add(18, 0);
  ASSERT_NE(dynamic_cast<tControlGroup*>(multi->FindFirstModule(16)), nullptr);
  strip->SetChannel(in);
  in->JoinMultiChannel(multi->ID(), 0);
  EXPECT_EQ(in->DataRec.MultiChannelID, multi->ID());
  EXPECT_EQ(strip->Switched, 1);
  in->JoinMultiChannel(0, -1);
  EXPECT_EQ(in->DataRec.MultiChannelID, 0);
  EXPECT_EQ(strip->Switched, 2);
  // A strip of another channel is not asked.
  Add(1, 1)->JoinMultiChannel(multi->ID(), 1);
  EXPECT_EQ(strip->Switched, 2);
}

}  // namespace
