// The meter forms: layout by display mode, meter and over binding, labels
// for legs and multis, titles, the over state and each variant's extras.
#include <gtest/gtest.h>

#include "core/model/ChannelTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "screens/strips/MeterLayout.h"
#include "screens/strips/meters/BridgeForms.h"
#include "screens/strips/meters/BridgeWorld.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"

namespace {

class BridgeChannelForms : public tBridgeWorld {
protected:
  void TearDown() override {
    delete form;
    tBridgeWorld::TearDown();
  }
  TBridgeChannelForm* form = nullptr;
};

TEST_F(BridgeChannelForms, WithoutAChannelOnlyNameAndNumberStay) {
  form = new TBridgeFull1Form(nullptr);
  form->SetChannel(Input(2));
  form->SetChannel(nullptr);
  EXPECT_EQ(form->DisplayMode, 0);
  for (tIndicator32* c : form->SlotControls()) {
    EXPECT_FALSE(c->Visible()) << c->Name;
    EXPECT_EQ(TChannelForm::BoundController(c), nullptr) << c->Name;
  }
  EXPECT_TRUE(form->ChannelLabel->Visible());
  EXPECT_TRUE(form->ChannelNumberLabel->Visible());
}

// A stereo input on a full form: L at 34, R at 46; both bound to the
// channel's first two bridge meters; the overs follow the input route's
// first and next socket when they are rack inputs.
TEST_F(BridgeChannelForms, StereoInputOnAFullForm) {
  tChannel* in = Input(2);
  ASSERT_NE(in, nullptr);
  struct {
    int32_t Route;
    bool Shown;
  } cases[] = {{int32_t(29u << 24 | 3u << 16), true}, {int32_t(27u << 24 | 1u << 16), false}, {0, false}};
  for (const auto& c : cases) {
    in->DataRec.InputRoute = c.Route;
    delete form;
    form = new TBridgeFull1Form(nullptr);
    form->SetChannel(in);
    EXPECT_EQ(form->DisplayMode, 2);
    ASSERT_NE(form->SlotMeter(1), nullptr);
    EXPECT_EQ(form->SlotMeter(1)->Left(), 34);
    EXPECT_EQ(form->SlotMeter(5)->Left(), 46);
    EXPECT_TRUE(form->SlotMeter(5)->Visible());
    EXPECT_FALSE(form->SlotMeter(3)->Visible());
    EXPECT_EQ(form->SlotMeter(1)->MessageHeader(), in->DataRec.BridgeMeterID);
    EXPECT_EQ(form->SlotMeter(5)->MessageHeader(), in->DataRec.BridgeMeterID + 4u);
    EXPECT_NE(TChannelForm::BoundController(form->SlotMeter(1)), nullptr);
    tIndicator32* left = form->SlotOver(1);
    tIndicator32* right = form->SlotOver(5);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->Visible(), c.Shown) << std::hex << c.Route;
    EXPECT_EQ(right->Visible(), c.Shown) << std::hex << c.Route;
    if (c.Shown) {
      EXPECT_EQ(left->MessageHeader(), uint32_t(c.Route) + 0x1148u);
      EXPECT_EQ(right->MessageHeader(), uint32_t(TheConsole->FindNextSocketRoute(c.Route)) + 0x1148u);
    } else {
      EXPECT_EQ(left->MessageHeader(), 0u);
    }
    // The route label follows the input's own route.
    EXPECT_EQ(form->ChannelRouteLabel->MessageHeader(), 0x0100u);
    EXPECT_EQ(form->ChannelNumberLabel->Caption(), "input " + std::to_string(in->DataRec.nLogicalChannel));
  }
}

// A six-leg input in surround order on the eleven-meter form: L 19, R 28,
// C 39, Sub 48, Sl 59, Sr 68; the label of slot 8 gives way to the LFE mark.
TEST_F(BridgeChannelForms, SixLegSurroundOrder) {
  tChannel* in = Input(6);
  ASSERT_NE(in, nullptr);
  form = new TBridgeFull5Form(nullptr);
  form->SetChannel(in);
  EXPECT_TRUE(form->SurroundOrder);
  const std::pair<int, int> meters[] = {{1, 19}, {5, 28}, {3, 39}, {8, 48}, {6, 59}, {7, 68}};
  for (auto [slot, x] : meters) {
    ASSERT_NE(form->SlotMeter(slot), nullptr) << slot;
    EXPECT_EQ(form->SlotMeter(slot)->Left(), x) << slot;
    EXPECT_TRUE(form->SlotMeter(slot)->Visible()) << slot;
    EXPECT_EQ(form->SlotMeter(slot)->MessageHeader(), in->DataRec.BridgeMeterID + uint32_t(slot) - 1) << slot;
  }
  for (int slot : {2, 4, 9, 10, 11}) EXPECT_FALSE(form->SlotMeter(slot)->Visible()) << slot;
  EXPECT_FALSE(form->SlotLabel(8)->Visible());
  EXPECT_TRUE(form->LFEMeterSymbol->Visible());
  EXPECT_EQ(form->LFEMeterSymbol->Left(), 48);
}

// A multi of three mono members: meters at the mode-3 places, labelled by
// member number, each bound to its member's first bridge meter.
TEST_F(BridgeChannelForms, MultiOfMonoMembers) {
  tChannel* members[] = {Input(1, 0), Input(1, 1), Input(1, 2)};
  JoinMulti({members[0], members[1], members[2]});
  form = new TBridgeFull1Form(nullptr);
  form->SetChannel(Multi());
  EXPECT_EQ(form->DisplayMode, 3);
  const int slots[] = {1, 3, 5};
  for (int k = 0; k < 3; ++k) {
    tVMeter32* m = form->SlotMeter(slots[k]);
    EXPECT_EQ(m->Left(), MeterPositionOf(kFullMeters, 3, slots[k]));
    EXPECT_EQ(m->MessageHeader(), uint32_t(members[k]->ID()) << 16 | members[k]->DataRec.BridgeMeterID);
    EXPECT_NE(TChannelForm::BoundController(m), nullptr);
    EXPECT_EQ(form->SlotLabel(slots[k])->Caption(), std::to_string(k + 1));
    // A member number's label stands one place right of the meter, and
    // one more for the form's label offset.
    EXPECT_EQ(form->SlotLabel(slots[k])->Left(), m->Left() + 2);
  }
  // The route label follows every member's input route.
  ASSERT_EQ(form->RouteTallies.size(), 3u);
}

// The meters of an aux output: its own first meter, then its buss leg's;
// the over of a leg whose first output is no rack socket stays dark.
TEST_F(BridgeChannelForms, StereoAuxBindsItsLegChannel) {
  tChannel* aux = TheConsole->FindChannelID(0x500);
  ASSERT_NE(aux, nullptr);
  ASSERT_EQ(aux->StereoMode(), 2);
  form = new TBridgeFull1Form(nullptr);
  form->SetChannel(aux);
  EXPECT_EQ(form->SlotMeter(1)->MessageHeader(), aux->DataRec.BridgeMeterID);
  EXPECT_EQ(form->SlotMeter(5)->MessageHeader(), uint32_t(aux->DataRec.BussID) << 16 | aux->DataRec.BridgeMeterID);
  EXPECT_NE(TChannelForm::BoundController(form->SlotMeter(5)), nullptr);
  EXPECT_FALSE(form->SlotOver(1)->Visible());
  EXPECT_EQ(form->ChannelNumberLabel->Caption(), "aux " + std::to_string(aux->DataRec.nLogicalChannel));
  // Unfolded, the leg reads as mono and its name is marked " L".
  delete form;
  form = new TBridgeFull1Form(nullptr);
  form->Unfolded = true;
  form->SetChannel(aux);
  EXPECT_EQ(form->DisplayMode, 1);
  const std::string name = form->ChannelLabel->Caption();
  ASSERT_GE(name.size(), 2u);
  EXPECT_EQ(name.substr(name.size() - 2), " L");
  form->ChannelLabelValueChange(form->ChannelLabel);
  EXPECT_EQ(form->ChannelLabel->Caption(), name);
}

TEST_F(BridgeChannelForms, ClearingTheLastOverKeepsAnotherLit) {
  tChannel* in = Input(2);
  in->DataRec.InputRoute = int32_t(29u << 24 | 3u << 16);
  form = new TBridgeFull1Form(nullptr);
  form->SetChannel(in);
  int changes = 0;
  form->OnOverChange = [&](TBridgeChannelForm&) { ++changes; };
  tIndicator32* left = form->SlotOver(1);
  tIndicator32* right = form->SlotOver(5);
  ASSERT_TRUE(left->Visible() && right->Visible());
  left->SetValue(1);
  EXPECT_TRUE(form->OverActive);
  right->SetValue(1);
  left->SetValue(0);
  EXPECT_TRUE(form->OverActive);
  right->SetValue(0);
  EXPECT_FALSE(form->OverActive);
  EXPECT_EQ(changes, 4);
}

TEST(BridgeChannelTitles, TitlesByChannelType) {
  consoletest::ResetConsoleWorld();
  tConsoleRec rec;
  rec.nInputs[0] = 12;
  rec.nAuxes[0] = 3;
  rec.nGroups[1] = 2;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  struct {
    uint16_t ID;
    std::string Title;
  } cases[] = {{0x10B, "input 12"}, {0x502, "aux 3"}, {0x601, "group 2"}};
  for (const auto& c : cases) {
    tChannel* ch = TheConsole->FindChannelID(c.ID);
    ASSERT_NE(ch, nullptr) << std::hex << c.ID;
    EXPECT_EQ(TBridgeChannelForm::ChannelTitle(ch), c.Title) << std::hex << c.ID;
  }
  consoletest::ResetConsoleWorld();
}

// The gate's yellow lamp: 7 at the top two values, then one glyph less per
// doubling of the gap below 255.
TEST(BridgeDynamicsLamps, YellowLampGlyphs) {
  const std::pair<int, int> cases[] = {{255, 7}, {254, 7}, {253, 6}, {252, 6}, {251, 5}, {248, 5},
                                       {247, 4}, {200, 2}, {127, 0}, {0, 0}};
  for (auto [a, glyph] : cases) EXPECT_EQ(TBridgeFullDynForm::YellowLampGlyph(a), glyph) << a;
}

// The dynamics form: a compressor of type 2 reads "desser" with only the
// second reduction meter at x 65; a gate of kind 3 reads "exp" and shows
// its reduction meter instead of the lamps.
TEST_F(BridgeChannelForms, DynamicsFormCompressorAndGateKinds) {
  auto* dyn = new TBridgeFullDynForm(nullptr);
  form = dyn;
  dyn->SetChannel(Input(2));
  dyn->CompGRLabel->SetValue(2);
  dyn->CompLabel->SetValue(1);
  EXPECT_EQ(dyn->CompLabel->Caption(), "desser");
  EXPECT_FALSE(dyn->BridgeGRMeter51->Visible());
  EXPECT_FALSE(dyn->BridgeGR1Meter51->Visible());
  EXPECT_TRUE(dyn->BridgeGR2Meter51->Visible());
  EXPECT_EQ(dyn->BridgeGR2Meter51->Left(), 65);
  EXPECT_TRUE(dyn->View->Visible());
  dyn->GateScaleLabels[0]->SetValue(3);
  dyn->GateLabel->SetValue(1);
  EXPECT_EQ(dyn->GateLabel->Caption(), "exp");
  EXPECT_TRUE(dyn->BridgeGR3Meter29->Visible());
  EXPECT_FALSE(dyn->GateRedInd->Visible());
  dyn->GateScaleLabels[0]->SetValue(0);
  EXPECT_EQ(dyn->GateLabel->Caption(), "gate");
  EXPECT_TRUE(dyn->GateRedInd->Visible());
  EXPECT_FALSE(dyn->BridgeGR3Meter29->Visible());
  // Mono: the right meter and both labels stay hidden.
  dyn->SetChannel(Input(1));
  EXPECT_TRUE(dyn->SlotMeter(1)->Visible());
  EXPECT_FALSE(dyn->SlotMeter(5)->Visible());
  EXPECT_FALSE(dyn->SlotLabel(1)->Visible());
  // The Pellark view rebinds the compressor and gate.
  dyn->SwitchProcessingView(true);
  EXPECT_EQ(dyn->CompLabel->MessageHeader(), 0x1D02u);
  EXPECT_EQ(dyn->GateRedInd->MessageHeader(), 0x1E0Du);
  EXPECT_EQ(dyn->CompGRLabel->MessageHeader(), 0u);
  dyn->SwitchProcessingView(false);
  EXPECT_EQ(dyn->CompLabel->MessageHeader(), 0x0502u);
  EXPECT_EQ(dyn->View->Caption(), "MV");
}

// Each small form keeps its meters to the right of its keys; a multi's
// keys switch nothing.
TEST_F(BridgeChannelForms, SmallFormOfAMultiUnbindsItsKeys) {
  JoinMulti({Input(1, 0), Input(1, 1)});
  auto* small = new TBridgeSmallForm(nullptr);
  form = small;
  small->SetChannel(Input(2));
  EXPECT_EQ(small->SlotMeter(1)->Left(), MeterPositionOf(kSmallMeters, 2, 1));
  EXPECT_NE(small->BridgeChanMuteButton->MessageHeader(), 0u);
  small->SetChannel(Multi());
  EXPECT_EQ(small->BridgeChanMuteButton->MessageHeader(), 0u);
  EXPECT_EQ(small->BridgeHardMuteButton->MessageHeader(), 0u);
  EXPECT_EQ(small->ChannelNumberLabel->MessageHeader(), 0x101Cu);
}

}  // namespace
