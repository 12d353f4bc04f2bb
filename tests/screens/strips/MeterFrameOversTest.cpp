// The strip meter section's over indicators follow the legs' sockets: a
// leg on a rack socket shows the socket's over, a leg on one of the
// console's own sources shows none.
#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/modules/AudioModules.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/InputStripWorld.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"

namespace {

class MeterFrameOvers : public tInputStripWorld {};

TEST_F(MeterFrameOvers, ALegOnARackSocketShowsItsOver) {
  struct {
    int32_t Route;
    bool Shown;
  } cases[] = {{int32_t(29u << 24 | 3u << 16), true}, {int32_t(27u << 24 | 1u << 16), false}, {0, false}};
  for (const auto& c : cases) {
    tChannel* in = TheConsole->FindChannelID(0x100);
    in->DataRec.InputRoute = c.Route;
    delete form;
    form = new TInputChannelForm(nullptr, 1);
    form->SetChannel(in);
    tKXButton32* over = form->ChannelMeterFrame->Overs[0];
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->Visible(), c.Shown) << std::hex << c.Route;
    if (c.Shown) {
      EXPECT_EQ(over->MessageHeader(), uint32_t(c.Route) + (17u << 8 | 72u));
      EXPECT_NE(TChannelForm::BoundController(over), nullptr);
    } else {
      EXPECT_EQ(TChannelForm::BoundController(over), nullptr);
    }
  }
}

TEST(MeterFrameRouteTallies, AMultisMeterSectionFollowsEveryMembersRoute) {
  consoletest::ResetConsoleWorld();
  InstallStripScreens();
  tConsoleRec rec;
  rec.nInputs[0] = 3;
  rec.nMultiGroups = 1;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  tChannel* multi = TheConsole->FindChannelID(0x1200);
  ASSERT_NE(multi, nullptr);
  for (int i = 0; i < 2; ++i) {
    tChannel* member = TheConsole->FindChannelID(uint16_t(0x100 + i));
    member->DataRec.MultiChannelID = multi->ID();
    member->DataRec.MultiChannelIndex = uint8_t(i);
  }
  auto* form = new TInputChannelForm(nullptr, 1);
  form->SetChannel(multi);
  TChannelMeterFrame* meters = form->ChannelMeterFrame;
  ASSERT_EQ(meters->RouteTallies.size(), 2u);
  EXPECT_EQ(meters->RouteTallies[1], TheConsole->FindChannelID(0x101)->FindModule(1, 0)->FindController(0, 0));
  const int listeners = meters->RouteTallies[1]->Tallys.Count();
  // A plain input follows no member.
  form->SetChannel(TheConsole->FindChannelID(0x102));
  EXPECT_TRUE(meters->RouteTallies.empty());
  EXPECT_EQ(TheConsole->FindChannelID(0x101)->FindModule(1, 0)->FindController(0, 0)->Tallys.Count(), listeners - 1);
  delete form;
  consoletest::ResetConsoleWorld();
}

// A multi of three mono members: the strip's meter section lays out three
// legs, each meter showing its member (console-wide) and labelled with the
// member's number.
TEST(MeterFrameMultiMono, EachMemberHasItsMeterLabelledByNumber) {
  consoletest::ResetConsoleWorld();
  InstallStripScreens();
  tConsoleRec rec;
  rec.nInputs[0] = 3;
  rec.nMultiGroups = 1;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  tChannel* multi = TheConsole->FindChannelID(0x1200);
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->ChannelStereoMode(), 1);
  for (int i = 0; i < 3; ++i) {
    tChannel* member = TheConsole->FindChannelID(uint16_t(0x100 + i));
    member->DataRec.MultiChannelID = multi->ID();
    member->DataRec.MultiChannelIndex = uint8_t(i);
  }
  auto* form = new TInputChannelForm(nullptr, 1);
  form->SetChannel(multi);
  TChannelMeterFrame* f = form->ChannelMeterFrame;
  EXPECT_EQ(f->DisplayMode, 3);
  const int slots[] = {1, 3, 5};
  for (int leg = 1; leg <= 3; ++leg) {
    const size_t i = size_t(slots[leg - 1] - 1);
    tChannel* member = TheConsole->FindChannelID(uint16_t(0x100 + leg - 1));
    ASSERT_NE(f->Meters[i], nullptr) << leg;
    EXPECT_TRUE(f->Meters[i]->Visible()) << leg;
    EXPECT_EQ(TChannelForm::BoundController(f->Meters[i]), member->FindModule(1, 0)->FindController(0, 48)) << leg;
    EXPECT_TRUE(f->Labels[i]->Visible()) << leg;
    EXPECT_EQ(f->Labels[i]->Caption(), std::to_string(leg));
    // One place right of a leg name's label: the label offset and the
    // member number's own step.
    EXPECT_EQ(f->Labels[i]->Left(), TChannelMeterFrame::SlotX(3, slots[leg - 1]) + 2) << leg;
  }
  EXPECT_FALSE(f->SubMeterSymbol->Visible());
  delete form;
  consoletest::ResetConsoleWorld();
}

}  // namespace
