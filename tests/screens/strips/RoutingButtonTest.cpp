// A strip's routing button: pressed, the screen's one routing panel opens
// on the route controller the button names, for the strip's channel, beside
// the strip; pressed again on another button it follows; released, it
// closes and the strip forgets it.
#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "InputStripWorld.h"
#include "screens/io/routing/Routing.h"
#include "ui/kit/Indicators32.h"

namespace {

class StripRoutingButton : public tInputStripWorld {
protected:
  // The strips reach the routing panel through the open-panel registry.
  void SetUp() override {
    tInputStripWorld::SetUp();
    InstallRouting();
  }

  tKXButton32* RoutingButton(uint32_t Header) {
    auto* b = new tKXButton32(form);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->HelpContext = int(Header);
    b->SetParent(form);
    return b;
  }
};

TEST_F(StripRoutingButton, OpensFollowsAndClosesTheScreensRoutingPanel) {
  tChannel* input = TheConsole->FindChannelID(0x100);
  form = new TInputChannelForm(nullptr, 1);
  form->SetChannel(input);
  form->SetBounds(600, 0, 90, 768);
  tKXButton32* main = RoutingButton(StripHeader(0, mtInput, 0));
  tKXButton32* direct = RoutingButton(StripHeader(254, mtOutputRouting, 0));
  main->SetValue(1);
  form->RoutingButtonChange(main);
  TRoutingForm* panel = form->RoutingForm;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->RouteController, FindChannelControl(input, tControlID(0, mtInput, 0, 0, 0)));
  EXPECT_EQ(panel->CallingButton, main);
  EXPECT_EQ(panel->nSurface, 1);
  EXPECT_EQ(panel->Title(), "Ch01 Main Input Route");
  EXPECT_EQ(panel->Left() + panel->Width(), form->Left()) << "left of the strip";
  // Another routing button re-points the same panel and releases the first.
  direct->SetValue(1);
  form->RoutingButtonChange(direct);
  EXPECT_EQ(form->RoutingForm, panel);
  EXPECT_EQ(main->Value(), 0);
  EXPECT_EQ(panel->Title(), "Ch01 Direct Output Routes");
  direct->SetValue(0);
  form->RoutingButtonChange(direct);
  EXPECT_EQ(form->RoutingForm, nullptr);
  EXPECT_EQ(std::count(OpenRoutingForms().begin(), OpenRoutingForms().end(), panel), 0) << "withdrawn when closed";
}

TEST_F(StripRoutingButton, AButtonNamingNoControllerStaysUp) {
  form = new TInputChannelForm(nullptr, 0);
  form->SetChannel(TheConsole->FindChannelID(0x100));
  tKXButton32* none = RoutingButton(StripHeader(77, 99, 0));
  none->SetValue(1);
  form->RoutingButtonChange(none);
  EXPECT_EQ(form->RoutingForm, nullptr);
  EXPECT_EQ(none->Value(), 0);
}

}  // namespace
