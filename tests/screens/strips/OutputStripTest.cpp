// The output strips bound to auxes, groups, matrices and buss legs: what
// each control of a width shows, the legs' meters and overs, the section
// handlers and the talk key's latch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OutputStripWorld.h"
#include "console/MainFormHooks.h"
#include "core/lib/Globals.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "screens/strips/OutputFrames.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/SoloChanstrip.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/TalkbackInputChannel.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/StripFrames.h"

namespace {

// The tests build a strip over a model channel, then work its keys or change the model, and check
// the results on both sides: visibility, captions and message headers on the controls, pending
// values on the bound controllers. Much of it rests on how legs are addressed: the first leg of a
// buss is the channel itself, and leg n from the second on has the channel number BussID() + n -
// 2. Routes, modes and other channel data are set either before the strip is built or before a
// call that makes the open strip take them in. Hooks, the tick count and the rack table are shared
// by the whole program, so they outlast a single strip.
class OutputStrip : public tOutputStripWorld {};

// Packs a header with the channel in the upper 16 bits, the module in bits 8 to 15 and the
// parameter in the low byte. The arguments come in another order than the bytes: Wide(0x700, 64,
// m) gives 0x07000000 | m << 8 | 0x40.
constexpr uint32_t Wide(uint16_t Channel, uint8_t Parameter, uint8_t Module) {
  return uint32_t(Channel) << 16 | uint32_t(Module) << 8 | Parameter;
}
// Font colours hold red in the lowest byte and blue in the third, so this value is pure blue and
// not red.
constexpr uint32_t kBlue = 0xFF0000;

TEST_F(OutputStrip, TheBankStripKindFollowsTheBussAndItsTalk) {
  struct Case {
    uint8_t Group, Mode;
    bool Aux;
    int Display;
  } cases[] = {{cgAuxOutputs, 1, true, 1}, {cgAuxOutputs, 2, true, 2}, {cgGroupOutputs, 6, true, 6},
               {cgMatrixOutputs, 1, false, 1}};
  for (const Case& c : cases) {
    tChannel* ch = Of(c.Group, c.Mode);
    ASSERT_NE(ch, nullptr);
    auto* f = Strip<TOutputChannelForm>(ch);
    ASSERT_NE(f, nullptr);
    // Strip hands back the common base class, so the cast tells which kind was really built. The
    // 5.1 group counts as the aux kind here; the matrix does not.
    EXPECT_EQ(dynamic_cast<TAuxChannelVorneForm*>(f) != nullptr, c.Aux) << int(c.Group);
    EXPECT_EQ(f->DisplayStereoMode, c.Display);
  }
  // An input is not an output strip.
  EXPECT_EQ(CreateOutputStripForm(nullptr, 1, Of(cgInputs1, 1)), nullptr);
  // A leg unfolded is a mono matrix strip.
  auto* leg = Strip<TMatrixChannelVorneForm>(TheConsole->FindChannelID(0x700), true);
  ASSERT_NE(leg, nullptr);
  EXPECT_EQ(leg->DisplayStereoMode, 1);
}

TEST_F(OutputStrip, FaderAndCompressorMetersFollowTheLegs) {
  tChannel* stereo = Of(cgAuxOutputs, 2);
  auto* f = Strip<TOutputChannelForm>(stereo);
  ASSERT_NE(f->FaderMuteFrame->Meters[1], nullptr);
  // The right leg of a stereo aux is its second leg, so its meter carries BussID() itself, while
  // the left one belongs to the aux's own channel.
  EXPECT_EQ(f->FaderMuteFrame->Meters[1]->MessageHeader(), Wide(stereo->BussID(), 64, mtOutputRouting));
  EXPECT_EQ(f->FaderMuteFrame->Meters[2], nullptr);
  // A stereo strip has no surround compressor meters in use.
  EXPECT_EQ(f->CompressorFrame->SurroundLDynamicsInMeter->MessageHeader(), 0u);
  EXPECT_FALSE(f->CompressorFrame->SurroundLDynamicsInMeter->Visible());
  EXPECT_NE(TChannelForm::BoundController(f->CompressorFrame->LeftDynamicsInMeter), nullptr);

  tChannel* group = Of(cgGroupOutputs, 6);
  const uint16_t b = group->BussID();
  f = Strip<TOutputChannelForm>(group);
  // Fader meters by their header offset: 4 R, 2 C, 7 LFE, 5 Sl, 6 Sr.
  const uint16_t faderLegs[6] = {0, uint16_t(b + 1), b, uint16_t(b + 4), uint16_t(b + 2), uint16_t(b + 3)};
  for (int i = 1; i <= 5; ++i) {
    ASSERT_NE(f->FaderMuteFrame->Meters[size_t(i)], nullptr) << i;
    // The shift keeps just the channel part, so this line says nothing about the module or
    // parameter of the meter.
    EXPECT_EQ(f->FaderMuteFrame->Meters[size_t(i)]->MessageHeader() >> 16, faderLegs[i]) << i;
    EXPECT_NE(TChannelForm::BoundController(f->FaderMuteFrame->Meters[size_t(i)]), nullptr) << i;
  }
  TCompressorFrame* c = f->CompressorFrame;
  // The left meter pairs with the group's own ID and the other five run from b to b + 4 in leg
  // order, with centre ahead of right.
  const std::pair<tVMeter32*, uint16_t> in[] = {
      {c->SurroundLDynamicsInMeter, group->ID()},      {c->SurroundCDynamicsInMeter, b},
      {c->SurroundRDynamicsInMeter, uint16_t(b + 1)},  {c->SurroundSLDynamicsInMeter, uint16_t(b + 2)},
      {c->SurroundSRDynamicsInMeter, uint16_t(b + 3)}, {c->SurroundLFEDynamicsInMeter, uint16_t(b + 4)},
  };
  for (const auto& [m, id] : in) {
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->MessageHeader(), Wide(id, 48, mtDynamics)) << m->Name;
  }
  // Gain reduction is another parameter of the same module: 12, where the input meters use 48. The
  // leg addressing is the same.
  EXPECT_EQ(c->SurroundLFEGRMeter->MessageHeader(), Wide(uint16_t(b + 4), 12, mtDynamics));
  // The reverse of the stereo case: a surround strip leaves the plain meters with header 0, so no
  // two sets of meters show the same signal.
  EXPECT_EQ(c->DynamicsInMeter->MessageHeader(), 0u);
  EXPECT_EQ(c->DynamicsGR1Meter->MessageHeader(), 0u);
}

TEST_F(OutputStrip, BussLabelsShowTheBussNumberAndName) {
  struct Case {
    uint8_t Group, Mode;
    const char* Number;
  } cases[] = {{cgAuxOutputs, 1, "A1"}, {cgAuxOutputs, 2, "A2"}, {cgGroupOutputs, 6, "G1"}, {cgMatrixOutputs, 1, "M1"}};
  // Numbers count within a letter: the two auxes are A1 and A2, while the group and the matrix
  // each begin at 1 again.
  for (const Case& c : cases) {
    auto* f = Strip<TOutputChannelForm>(Of(c.Group, c.Mode));
    EXPECT_EQ(f->BussTrimFrame->BussNumberLabel->Caption(), c.Number);
  }
  // A leg shows its buss's number.
  tChannel* group = Of(cgGroupOutputs, 6);
  // BussID() + 1 is the third leg. It has a channel number of its own, yet the label must still
  // name the whole group.
  auto* leg = Strip<TOutputChannelForm>(TheConsole->FindChannelID(uint16_t(group->BussID() + 1)), true);
  EXPECT_EQ(leg->BussTrimFrame->BussNumberLabel->Caption(), "G1");
}

TEST_F(OutputStrip, OutputFrameMetersShowTheirLegs) {
  tChannel* stereo = Of(cgAuxOutputs, 2);
  auto* f = Strip<TAuxChannelVorneForm>(stereo);
  TOutputSectionFrame* o = f->AuxOutputFrame;
  EXPECT_EQ(o->Meters[TOutputSectionFrame::colCentre], nullptr);
  EXPECT_EQ(o->Meters[TOutputSectionFrame::colSurround], nullptr);
  EXPECT_EQ(o->Meters[TOutputSectionFrame::colRight]->MessageHeader(), Wide(stereo->BussID(), 64, mtOutputRouting));
  EXPECT_NE(TChannelForm::BoundController(o->Meters[TOutputSectionFrame::colLeft]), nullptr);

  // Every width binds each column to the leg its label names; 7.0 and 7.1
  // have more legs than columns, and no meter stands under another leg's
  // name.
  struct Case {
    // Signals are leg numbers counted from 1. In mode 8 the sub is signal 8 and so sits at
    // BussID() + 6, while signals 6 and 7 have no column. The left leg is absent from the table
    // because the BussID() formula does not hold for signal 1.
    uint8_t Mode;
    int Signals[5];  // centre, right, surround left, surround right, sub (0 none)
  } cases[] = {{6, {2, 3, 4, 5, 6}}, {8, {2, 3, 4, 5, 8}}};
  const TOutputSectionFrame::tColumn columns[5] = {TOutputSectionFrame::colCentre, TOutputSectionFrame::colRight,
                                                   TOutputSectionFrame::colSurround, TOutputSectionFrame::colSurroundR,
                                                   TOutputSectionFrame::colSub};
  for (const Case& c : cases) {
    tChannel* g = Of(cgGroupOutputs, c.Mode);
    ASSERT_NE(g, nullptr);
    auto* s = Strip<TBussOutputChannelForm>(g);
    for (int i = 0; i < 5; ++i) {
      tVMeter32* m = s->OutputFrame->Meters[columns[i]];
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->MessageHeader() >> 16, uint32_t(g->BussID() + c.Signals[i] - 2)) << int(c.Mode) << " col " << i;
      // A column may have a meter without a text label. StereoLegName counts legs from 0, hence
      // the minus 1.
      if (tKXLabel32* l = s->OutputFrame->MeterLabels[columns[i]]) {
        EXPECT_EQ(l->Caption(), StereoLegName(c.Mode, c.Signals[i] - 1)) << int(c.Mode);
      }
    }
  }
}

TEST_F(OutputStrip, OversLightOnlyForOutputSocketRoutes) {
  tChannel* stereo = Of(cgAuxOutputs, 2);
  tChannel* leg = TheConsole->FindChannelID(stereo->BussID());
  // Each leg keeps its own socket list: the left lamp follows the aux's channel, the right one the
  // channel at BussID(). Both routes are entered before the strip is built, so the first checks
  // see what building it made of them.
  stereo->DataRec.OutputSockets->AddInteger(0x4E050000);
  leg->DataRec.OutputSockets->AddInteger(0x4D070000);  // an internal output: no over
  auto* f = Strip<TBussOutputChannelForm>(stereo);
  tIndicator32* left = f->OutputFrame->Overs[TOutputSectionFrame::colLeft];
  tIndicator32* right = f->OutputFrame->Overs[TOutputSectionFrame::colRight];
  EXPECT_TRUE(left->Visible());
  // 4680 is 0x1248: parameter 72 in the low byte and 18 in the module byte. Added to the route it
  // gives 0x4E051248, which leaves the socket in the upper half untouched.
  EXPECT_EQ(left->MessageHeader(), 0x4E050000u + 4680u);
  // The lamp shows the socket's own over tally.
  tController* over = TChannelForm::BoundController(left);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->ID.Parameter, 72);
  EXPECT_FALSE(right->Visible());
  EXPECT_EQ(right->MessageHeader(), 0u);
  // A signal the strip does not carry hides the lamp whatever the route.
  leg->DataRec.OutputSockets->Clear();
  leg->DataRec.OutputSockets->AddInteger(0x4E060000);
  // The socket list was edited in place behind the open strip, so the lamps are programmed again
  // before they are checked.
  f->ProgramOvers();
  EXPECT_TRUE(right->Visible());
  EXPECT_EQ(right->MessageHeader(), 0x4E060000u + 4680u);
  f->ProgramOver(2, right);
  EXPECT_FALSE(right->Visible());
}

TEST_F(OutputStrip, EQBandPageKeysAreARadioPair) {
  auto* f = Strip<TOutputChannelForm>(Of(cgAuxOutputs, 1));
  tKXButton32* pre = f->FiltersPFrame->EQPreInsertButton;
  tKXButton32* post = f->FiltersPFrame->EQPostInsertButton;
  tController* page = TChannelForm::BoundController(pre);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->ID.Parameter, 123);
  // Sets up the state in which the first key's page is the current one, on the controller and on
  // the key alike, without a press.
  page->NextValue = 1;
  pre->SetValue(1);
  EXPECT_EQ(post->Value(), 0);
  // Pressing the lit key again leaves it lit and writes nothing.
  page->NextValue = 7;
  pre->Touch(2, 2);
  pre->Release();
  EXPECT_EQ(pre->Value(), 1);
  // The marker 7 is no page value. Had the controller still held 1, a repeated write of 1 could
  // not be told from no write at all.
  EXPECT_EQ(page->NextValue, 7);
  // The other key turns the page to bands 5-8.
  post->Touch(2, 2);
  post->Release();
  EXPECT_EQ(pre->Value(), 0);
  EXPECT_EQ(post->Value(), 1);
  EXPECT_EQ(page->NextValue, 0);
}

TEST_F(OutputStrip, AnInsertWithoutReturnStaysOffAndOpensItsFeeds) {
  std::vector<int> feeds;
  // A group's feeds panel comes from its owner's factory; the strip sets
  // the view of the insert touched.
  StripPanelFactories.CreateChannelFeedsForm = [](TChannelForm&) -> TChannelForm* {
    return new TChannelOutputsForm(nullptr);
  };
  auto* f = Strip<TOutputChannelForm>(Of(cgGroupOutputs, 6));
  // Notes the view of the feeds panel if one is open and closes it again, so the next press starts
  // without a panel. The list therefore grows by one entry for each press that opened feeds.
  auto opened = [&] {
    if (auto* panel = dynamic_cast<TChannelOutputsForm*>(ScreenPanel(f->Screen, tStripPanel::Feeds))) {
      feeds.push_back(panel->RouteView);
      CloseScreenPanel(f->Screen, tStripPanel::Feeds);
    }
  };
  tKXButton32* b = f->InsertAFrame->InsertButton;
  tController* on = TChannelForm::BoundController(b);
  ASSERT_NE(on, nullptr);
  b->Touch(2, 2);
  b->Release();
  opened();
  EXPECT_EQ(b->Value(), 0);
  EXPECT_EQ(on->NextValue, 0);
  // The entry 1 is the view for insert A, the insert whose key was touched.
  EXPECT_EQ(feeds, std::vector<int>{1});
  tController* ret = TChannelForm::BoundController(f->InsertAFrame->ReturnRouteLabel);
  ASSERT_NE(ret, nullptr);
  // A value other than 0 on the return route's controller stands for a return being connected; the
  // same press now switches the insert on.
  ret->OutputValue = 1;
  b->Touch(2, 2);
  b->Release();
  opened();
  EXPECT_EQ(on->NextValue, 1);
  // Still the single entry of the first press: with a return present the key opens no panel.
  EXPECT_EQ(feeds, std::vector<int>{1});
  // The factory is global, so it is emptied to keep later tests from getting this panel.
  StripPanelFactories.CreateChannelFeedsForm = nullptr;
}

TEST_F(OutputStrip, TheTalkKeyLatchesOnATapAndIsMomentaryOnAHold) {
  auto* f = Strip<TAuxChannelVorneForm>(Of(cgAuxOutputs, 1));
  tKXButton32* talk = f->AuxOutputFrame->TalkToAuxButton;
  tController* c = TChannelForm::BoundController(talk);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ID.Parameter, 31);
  // The length of a press is the difference between two values of the global tick count, set by
  // hand so that no real time passes. 20 ticks pass for a tap and 60 for a hold, so the limit lies
  // between them.
  auto press = [&](uint32_t Held) {
    TickCount = 1000;
    talk->Touch(2, 2);
    TickCount = 1000 + Held;
    talk->Release();
  };
  press(20);  // a tap: talk on, and it stays on
  EXPECT_EQ(talk->Value(), 1);
  EXPECT_EQ(c->NextValue, 1);
  press(20);  // a second tap: off
  EXPECT_EQ(talk->Value(), 0);
  EXPECT_EQ(c->NextValue, 0);
  // The key is off before this press, so ending at 0 is the opposite of what a tap would do from
  // the same state: a tap would have left it at 1.
  press(60);  // a hold: on while held, off at the release
  EXPECT_EQ(talk->Value(), 0);
  EXPECT_EQ(c->NextValue, 0);
  TickCount = 0;
}

TEST_F(OutputStrip, OnTopLegsAreMarkedBlue) {
  tChannel* stereo = Of(cgAuxOutputs, 2);
  // The stereo aux unfolded: its second leg shows "R", blue while on top.
  stereo->DataRec.OnTopIndex = 1;
  // A leg shown by itself uses the left column whichever leg it is, which is why the caption "R"
  // is looked for in LeftLabel().
  auto* leg = Strip<TBussOutputChannelForm>(TheConsole->FindChannelID(stereo->BussID()), true);
  ASSERT_NE(leg->OutputFrame->LeftLabel(), nullptr);
  EXPECT_EQ(leg->OutputFrame->LeftLabel()->Caption(), "R");
  EXPECT_EQ(leg->OutputFrame->LeftLabel()->Font.Color, kBlue);
  EXPECT_TRUE(leg->OutputFrame->MultiLinkButton->Visible());
  stereo->DataRec.OnTopIndex = 0;
  // Changing the index in the channel data does not recolour the open strip here; this call makes
  // the label follow it.
  leg->SetOnTopMeterLabel();
  EXPECT_NE(leg->OutputFrame->LeftLabel()->Font.Color, kBlue);

  tChannel* group = Of(cgGroupOutputs, 6);
  // The on-top index counts in another order than the legs do: 3 is the sub and 4 the left
  // surround, though the sub is the last of the six legs. The sub is marked by its symbol's value,
  // the other columns by their label's colour.
  group->DataRec.OnTopIndex = 3;
  auto* f = Strip<TBussOutputChannelForm>(group);
  EXPECT_EQ(f->OutputFrame->SubMeterSymbol->Value(), 1);
  group->DataRec.OnTopIndex = 4;
  f->SetOnTopMeterLabel();
  EXPECT_EQ(f->OutputFrame->SubMeterSymbol->Value(), 0);
  EXPECT_EQ(f->OutputFrame->MeterLabels[TOutputSectionFrame::colSurround]->Font.Color, kBlue);
  EXPECT_NE(f->OutputFrame->MeterLabels[TOutputSectionFrame::colLeft]->Font.Color, kBlue);
}

namespace {
// The drawn controls of a frame an operator sees, on the frame: shown, larger
// than a tally's single pixel; bevels are backgrounds.
void CollectShown(ui::TWinControl* w, gfx::TPoint o, std::vector<std::pair<tIndicator32*, gfx::TRect>>& out) {
  // The point o is where w lies on the outermost frame, so adding a child's Left and Top gives a
  // position on that frame: a control at 5 in a panel at 20 is recorded at 25. Without it,
  // controls from different panels could not be compared.
  for (int i = 0; i < w->ControlCount(); ++i) {
    ui::TControl* c = w->Controls(i);
    // Skipping a hidden container here also leaves out everything inside it, even children that
    // are themselves marked visible.
    if (!c->Visible()) continue;
    const gfx::TRect r = gfx::Bounds(o.X + c->Left(), o.Y + c->Top(), c->Width(), c->Height());
    // A container is walked through but not recorded; otherwise the panel behind a key would count
    // as covered by it.
    if (c->IsWinControl()) {
      CollectShown(static_cast<ui::TWinControl*>(c), {r.Left, r.Top}, out);
      continue;
    }
    auto* d = dynamic_cast<tIndicator32*>(c);
    if (!d || !d->IsVisible() || d->Width() <= 1 || d->Height() <= 1 || d->ControlType == ctBevel) continue;
    out.push_back({d, r});
  }
}
}  // namespace

TEST_F(OutputStrip, ALegsLinkKeyCoversNoOtherControl) {
  tChannel* stereo = Of(cgAuxOutputs, 2);
  tChannel* surround = Of(cgGroupOutputs, 6);
  ASSERT_NE(stereo, nullptr);
  ASSERT_NE(surround, nullptr);
  // The first leg is the channel itself and the fourth is BussID() + 2, so the table covers both
  // ways of addressing a leg, for a narrow and a wide buss.
  const struct Case {
    const char* What;
    tChannel* Leg;
  } cases[] = {
      {"the stereo aux as its own first leg", stereo},
      {"the stereo aux's second leg", TheConsole->FindChannelID(stereo->BussID())},
      {"the 5.1 group as its own first leg", surround},
      {"the 5.1 group's fourth leg", TheConsole->FindChannelID(uint16_t(surround->BussID() + 2))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_NE(c.Leg, nullptr);
    auto* leg = Strip<TBussOutputChannelForm>(c.Leg, true);
    ASSERT_NE(leg, nullptr);
    tKXButton32* link = leg->OutputFrame->MultiLinkButton;
    ASSERT_TRUE(link->IsVisible());
    std::vector<std::pair<tIndicator32*, gfx::TRect>> shown;
    CollectShown(leg->OutputFrame, {0, 0}, shown);
    // Left and Top are used as they are, which matches the collected positions only while the key
    // sits directly on the output frame. Inside a nested panel it would need that panel's offset
    // as well.
    const gfx::TRect key = gfx::Bounds(link->Left(), link->Top(), link->Width(), link->Height());
    // The intersection equals the key only if the key lies wholly within the background; a key
    // sticking out by 2 pixels would come back 2 pixels narrower.
    EXPECT_EQ(key.Intersect(gfx::Bounds(0, 0, TOutputSectionFrame::kBackgroundWidth, leg->OutputFrame->Height())), key)
        << "the link key runs off the strip";
    for (const auto& [control, rect] : shown) {
      // The key is in the collected list too and would otherwise be reported as covering itself.
      if (control == link) continue;
      EXPECT_FALSE(rect.Intersects(key)) << "the link key covers " << control->Name;
    }
  }
}

TEST_F(OutputStrip, TheMuteKeyAndTheHardMuteHighlight) {
  auto* f = Strip<TBussOutputChannelForm>(Of(cgAuxOutputs, 2));
  std::vector<std::pair<int, tIndicator32*>> switches;
  // Records each assignment in place of a real surface. The list is cleared before every case, so
  // its size shows how many switches one call assigned.
  ChannelFormHooks.AssignSurfaceSwitch = [&](int, int Switch, tIndicator32* c) { switches.push_back({Switch, c}); };
  bool shift = false;
  ChannelFormHooks.Function2Active = [&](int) { return shift; };
  struct Case {
    bool Shift, Disabled, Shown;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const Case& c : cases) {
    shift = c.Shift;
    // Bit 3, the value 8, turns the highlight off. It is shown only with shift held and this bit
    // clear, and the mute key's own assignment is the same in all three cases.
    ConsoleRec.DisableOptions = c.Disabled ? uint16_t(1u << 3) : 0;
    switches.clear();
    f->AssignChannelMute(1, 4);
    ASSERT_EQ(switches.size(), 1u);
    // Position 4 gives switch 26, and the solo strip's position 3 gives 25, which fits 22 plus the
    // position.
    EXPECT_EQ(switches[0], std::make_pair(26, static_cast<tIndicator32*>(f->FaderMuteFrame->MuteButton1)));
    EXPECT_EQ(f->OutputFrame->HardMuteBevel->Visible(), c.Shown) << c.Shift << c.Disabled;
  }
  // Both mutes write their own controllers.
  for (tKXButton32* b : {f->OutputFrame->MuteButton, f->OutputFrame->KillButton}) {
    tController* c = TChannelForm::BoundController(b);
    ASSERT_NE(c, nullptr) << b->Name;
    b->Touch(2, 2);
    b->Release();
    EXPECT_EQ(c->NextValue, 1) << b->Name;
  }
  // The lambdas refer to local variables of this test, so the hooks must be emptied before it
  // returns.
  ChannelFormHooks.AssignSurfaceSwitch = nullptr;
  ChannelFormHooks.Function2Active = nullptr;
}

TEST_F(OutputStrip, WholeMillisecondDelaysTakeTheSquareLaw) {
  auto* f = Strip<TOutputChannelForm>(Of(cgAuxOutputs, 1));
  tRotary32* delay = f->BussTrimFrame->InputDelay;
  ASSERT_NE(TChannelForm::BoundController(delay), nullptr);
  f->SwitchDelayWholeMilliseconds();
  EXPECT_EQ(delay->CurveType(), cv_Sqr);
  EXPECT_FLOAT_EQ(delay->CurveMax(), 1.3f);
  EXPECT_TRUE(f->ReadoutsActive);
  // Checks just that the total has some text; the wording and the number are left open.
  EXPECT_EQ(f->BussTrimFrame->DelayTotalReadoutLabel->Caption().empty(), false);
}

// The whole-milliseconds option reaches the open strips through the hook
// the strip screens fill where the program starts.
TEST_F(OutputStrip, TheWholeMillisecondsOptionSwitchesEveryOpenAuxStrip) {
  auto* f = Strip<TOutputChannelForm>(Of(cgAuxOutputs, 1));
  tRotary32* delay = f->BussTrimFrame->InputDelay;
  ASSERT_TRUE(ScreenLayerHooks.SwitchDelayWholeMilliseconds);
  // The hook is given no strip, so the changed curve shows that it found the open one by itself.
  ScreenLayerHooks.SwitchDelayWholeMilliseconds();
  EXPECT_EQ(delay->CurveType(), cv_Sqr);
  EXPECT_FLOAT_EQ(delay->CurveMax(), 1.3f);
}

TEST_F(OutputStrip, LegRoutesRefreshTheRouteLabel) {
  tChannel* stereo = Of(cgAuxOutputs, 2);
  Strip<TBussOutputChannelForm>(stereo);
  tControlID id(254, mtOutputRouting, 0, 0, 0);
  // The 16-bit channel number is split over two fields, the low byte into Channel and the high
  // byte into ChannelType: 0x0701 becomes 0x01 and 0x07.
  id.Channel = uint8_t(stereo->BussID());
  id.ChannelType = uint8_t(stereo->BussID() >> 8);
  tController* legRoute = TheConsole->FindControllerID(id);
  ASSERT_NE(legRoute, nullptr);
  // The open strip is among the listeners of the leg's route, so there is at least one. Others may
  // be listening too, which is why the check after closing expects one fewer and not zero.
  const int before = legRoute->Tallys.Count();
  EXPECT_GE(before, 1);
  // Closing the strip lets go of the leg's route.
  delete form;
  // Strip left the form in this fixture member, so it must not keep pointing at the deleted
  // object.
  form = nullptr;
  EXPECT_EQ(legRoute->Tallys.Count(), before - 1);
}

}  // namespace

namespace {

class SoloStrip : public tOutputStripWorld {};

TEST_F(SoloStrip, TheMetersFollowTheSoloBussWidth) {
  tChannel* solo = Of(cgSolo, 2);
  ASSERT_NE(solo, nullptr);
  auto* f = Strip<TSoloChanstripForm>(solo);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SoloDummyFrame->SoloNumberLabel->Caption(), std::to_string(solo->DataRec.nLogicalChannel));
  TOutputSectionFrame* o = f->SoloOutputFrame;
  using C = TOutputSectionFrame;
  // Lefts follow the column order. Mode 6 comes twice so that the last round starts from the mono
  // layout and proves that hidden meters come back and moved ones return to their places.
  struct Case {
    uint8_t Mode;
    int Lefts[6];  // -1 hidden
    const char* LeftCaption;
  } cases[] = {
      {6, {21, 42, 30, 62, 71, 50}, "L"},
      {2, {37, -1, 53, -1, -1, -1}, "L"},
      {1, {37, -1, -1, -1, -1, -1}, ""},
      {6, {21, 42, 30, 62, 71, 50}, "L"},
  };
  for (const Case& k : cases) {
    solo->DataRec.StereoMode = k.Mode;
    // The same open form is laid out again for each mode, unlike a strip built anew for every
    // width.
    f->SetStereoMode();
    for (int c = 0; c < C::kColumns; ++c) {
      // A column that is not in use still has its meter, merely hidden; the output frame of a
      // stereo aux has no meter there at all.
      ASSERT_NE(o->Meters[size_t(c)], nullptr) << "mode " << int(k.Mode) << " column " << c;
      EXPECT_EQ(o->Meters[size_t(c)]->Visible(), k.Lefts[c] >= 0) << "mode " << int(k.Mode) << " column " << c;
      if (k.Lefts[c] >= 0) {
        EXPECT_EQ(o->Meters[size_t(c)]->Left(), k.Lefts[c]) << "mode " << int(k.Mode) << " column " << c;
      }
    }
    EXPECT_EQ(o->LeftLabel()->Caption(), k.LeftCaption);
    // The wide layouts use narrow meters, the others the designed width.
    EXPECT_EQ(o->Meters[C::colLeft]->Width(), k.Mode > 4 ? 7 : 9);
  }
  // The last round left the strip in mode 6, so the surround column is in use when its header is
  // read.
  EXPECT_EQ(o->Meters[C::colSurround]->MessageHeader(), StripHeader(53, mtSolo));
  EXPECT_NE(TChannelForm::BoundController(o->Meters[C::colLeft]), nullptr);
}

TEST_F(SoloStrip, NoMuteAndAKeyThatStaysLit) {
  auto* f = Strip<TSoloChanstripForm>(Of(cgSolo, 2));
  tKXButton32* mute = f->FaderMuteFrame->MuteButton1;
  mute->Touch(2, 2);
  mute->Release();
  EXPECT_EQ(mute->Value(), 0);
  tKXButton32* key = f->FaderMuteFrame->LCDButton;
  key->Touch(2, 2);
  key->Release();
  EXPECT_EQ(key->Value(), 2);
  // The solo strip's mute key on the surface is free.
  std::vector<std::pair<int, tIndicator32*>> switches;
  ChannelFormHooks.AssignSurfaceSwitch = [&](int, int Switch, tIndicator32* c) { switches.push_back({Switch, c}); };
  f->AssignChannelMute(1, 3);
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0].first, 25);
  // The switch is still assigned once, but with no control, so a key assigned there earlier does
  // not stay in force.
  EXPECT_EQ(switches[0].second, nullptr);
  ChannelFormHooks.AssignSurfaceSwitch = nullptr;
}

}  // namespace

namespace {

class TalkbackStrip : public tOutputStripWorld {
protected:
  // Builds a strip on each call, so a caller should go on with the pointer it gets back and not
  // with an earlier one. It gives null when there is no talkback channel.
  TTalkbackInputChannelForm* Talkback() {
    tChannel* tb = Of(cgTalkbackInput, 1);
    return tb ? Strip<TTalkbackInputChannelForm>(tb) : nullptr;
  }
};

TEST_F(TalkbackStrip, TheSourceKeySwitchesTheInputSectionBetweenMainAndAlternate) {
  TTalkbackInputChannelForm* f = Talkback();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->DisplayStereoMode, 1);
  EXPECT_EQ(f->InputFrame->NumberLabel->Caption(), "TB");
  EXPECT_FALSE(f->FaderMuteFrame->Fader->Visible());
  EXPECT_EQ(f->FaderMuteFrame->MuteButton1->MessageHeader(), 0u);
  EXPECT_EQ(f->FaderMuteFrame->InputMeter->MessageHeader(), StripHeader(48, mtInput));
  tKXButton32* key = f->InputFrame->AltInputButton;
  tController* alt = TChannelForm::BoundController(key);
  ASSERT_NE(alt, nullptr);
  // Without a route the key cannot be used.
  EXPECT_FALSE(key->Enabled());
  // There is no route in this test, so the key is enabled by hand, here and after every press; the
  // next press could otherwise meet a disabled key.
  key->SetEnabled(true);
  // Two full rounds show that the key toggles and finds its way back to the main input. Bits 16 to
  // 23 of the four headers, the low byte of the channel part, must follow as 0 for main and 1 for
  // alternate.
  for (int expected : {1, 0, 1, 0}) {
    key->Touch(2, 2);
    key->Release();
    EXPECT_EQ(key->Value(), expected);
    EXPECT_EQ(alt->NextValue, float(expected));
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{f->InputFrame->InputRouteLabel, f->InputFrame->InputGain,
                                                               f->InputFrame->Phantom48Button, f->InputFrame->BigInputTrim})
      EXPECT_EQ((c->MessageHeader() >> 16) & 0xFF, uint32_t(expected)) << c->Name;
    key->SetEnabled(true);
  }
}

TEST_F(TalkbackStrip, GainAndTrimFollowTheSocketKind) {
  TTalkbackInputChannelForm* f = Talkback();
  ASSERT_NE(f, nullptr);
  // No route: only the big trim, named "trim".
  f->InputFrameInputRouteLabelValueChange(f->InputFrame->InputRouteLabel);
  EXPECT_TRUE(f->InputFrame->BigInputTrim->Visible());
  EXPECT_FALSE(f->InputFrame->InputGain->Visible());
  EXPECT_EQ(f->InputGainLabel->Caption(), "trim");
  // The cast keeps the low byte of the header, the parameter: 1 for the trim, against 134 when the
  // analog gain is shown.
  EXPECT_EQ(uint8_t(f->InputGainReadout->MessageHeader()), 1);
  EXPECT_FALSE(f->InputFrame->AltInputButton->Enabled());

  // Routed to a socket: the analog gain stage where the socket has one,
  // with the pad where the socket's gain has a range of its own.
  constexpr uint16_t kRackSocket = uint16_t(29 << 8);  // rack 1, first input
  struct Case {
    const char* Kind;
    int RackType, CardType;
    bool Analog, Pad;
    const char* Label;  // nil: hidden
  } cases[] = {
      {"rack mic", 1, 22, true, false, "analog"},
      {"rack mic with its own gain range", 4, 22, true, true, nullptr},
      {"rack AES in", 1, 4, false, false, "trim"},
  };
  tChannel* tb = Of(cgTalkbackInput, 1);
  for (const Case& c : cases) {
    // The rack table and the route are filled in before the strip is built again, as the choice of
    // controls depends on both.
    RackTable[1].RackType = uint8_t(c.RackType);
    RackTable[1].Slots[1][0] = uint8_t(c.CardType);
    // A controller's value is a float, but a route is a bit pattern. BitsFloat carries the 32 bits
    // 0x1D000000 over unchanged; an ordinary conversion would store the number and so give other
    // bits.
    tb->FindModule(mtInput, 0)->FindController(0, 0)->Value = BitsFloat(int32_t(uint32_t(kRackSocket) << 16));
    f = Talkback();
    EXPECT_EQ(f->InputFrame->InputGain->Visible(), c.Analog) << c.Kind;
    // The small trim accompanies the analog gain and the big one replaces both, so exactly one of
    // the two trims is shown in each case.
    EXPECT_EQ(f->InputFrame->SmallInputTrim->Visible(), c.Analog) << c.Kind;
    EXPECT_EQ(f->InputFrame->BigInputTrim->Visible(), !c.Analog) << c.Kind;
    EXPECT_EQ(f->InputFrame->InputPadChButton->Visible(), c.Pad) << c.Kind;
    EXPECT_EQ(f->InputGainLabel->Visible(), c.Label != nullptr) << c.Kind;
    if (c.Label) {
      EXPECT_EQ(f->InputGainLabel->Caption(), c.Label) << c.Kind;
    }
    EXPECT_EQ(uint8_t(f->InputGainReadout->MessageHeader()), c.Analog ? 134 : 1) << c.Kind;
    EXPECT_TRUE(f->InputFrame->AltInputButton->Enabled()) << c.Kind;
  }
}

}  // namespace
