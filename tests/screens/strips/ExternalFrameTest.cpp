// The input strip's object frame of an external spatial processor: the
// frame of the first partner the console has enabled, shown where the
// channel's spatial view is on, bound to the channel's external module;
// dragging its joystick writes both axes' controllers of the object (and
// the right leg of a stereo one), which then leave on the changed-
// controller queue towards the processor's link.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "extcontrol/frames/ExternalFrames.h"
#include "extcontrol/frames/ObjectJoysticks.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/strips/Backgrounds.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Sliders32.h"

namespace {

// Follows an object frame on the input strip from the option bits that select it to the controller
// values its joystick writes. Strip stores the console's and the channel's bits and then builds a
// strip, whose SetChannel picks the frame; Ext finds the controllers the frame should be bound to.
// Moves of the joystick land in NextValue, and ProcessQueuedInputs passes them on to OutputValue
// and the changed-controller queue. The tests compare these with the sliders' curves or with
// worked numbers. Console options, backgrounds and commands are shared between tests, so the order
// of set-up matters.
constexpr uint8_t kExternal = 19;

class ExternalFrameStrip : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    BuildMonoAndStereo(mono, stereo);
  }
  // The strip goes while the channels still exist, because its controls are registered with their
  // controllers. The options are reset since the AFM test changes the coordinate mode.
  void TearDown() override {
    delete form;
    ConsoleOptions = tConsoleOptionsRec();
    ConsoleWorld::TearDown();
  }
  // A fresh strip of the channel with the console's partners and the
  // channel's external bits.
  TInputChannelForm* Strip(tChannel* ch, uint16_t Options, uint8_t Channel) {
    // Both sets of bits must be in place before SetChannel, which chooses the frame from them. The
    // fixture keeps one strip at a time, so a pointer from an earlier call is dead after the next
    // one.
    ConsoleRec.ExternalOptions = Options;
    ch->DataRec.ExternalControllers = Channel;
    delete form;
    form = new TInputChannelForm(nullptr, 1);
    form->SetChannel(ch);
    return form;
  }
  // Gives nullptr when the channel has no external module, or when the module lacks the parameter.
  static tController* Ext(tChannel* ch, uint8_t Parameter) {
    tModule* m = ch->FindModule(kExternal, 0);
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  // Counts the frames among the strip's components instead of trusting its ExternalFrame pointer,
  // so a second frame or one left behind shows up.
  int FramesOf(TInputChannelForm* f) {
    int n = 0;
    for (int i = 0; i < f->ComponentCount(); ++i) n += dynamic_cast<TExternalFrame*>(f->Components(i)) != nullptr;
    return n;
  }
  tChannel* mono = nullptr;
  tChannel* stereo = nullptr;
  TInputChannelForm* form = nullptr;
};

// One bit per kind of partner; several are joined with | to enable more than one.
constexpr uint16_t Partner(tExternalType k) { return uint16_t(1u << k); }
// The shift binds tighter than the |, so this is the view flag plus the partner's bit. A channel
// needs both before its frame appears.
constexpr uint8_t View(tExternalType k) { return uint8_t(kExternalViewShown | 1u << k); }

TEST_F(ExternalFrameStrip, TheFrameOfTheFirstEnabledPartnerWhereTheViewIsOn) {
  struct Case {
    const char* What;
    uint16_t Options;
    uint8_t Channel;
    const char* Frame;  // nullptr: none
  } cases[] = {
      {"L-ISA", Partner(etLISA), View(etLISA), "LISAExternalFrame"},
      {"d&b", Partner(etDnB), View(etDnB), "DnBExternalFrame"},
      {"AFM", Partner(etAFM), View(etAFM), "AFMExternalFrame"},
      {"Meyer", Partner(etMeyer), View(etMeyer), "MeyerExternalFrame"},
      {"L-ISA comes first", Partner(etLISA) | Partner(etAFM), View(etLISA) | View(etAFM), "LISAExternalFrame"},
      {"view off", Partner(etLISA), uint8_t(1u << etLISA), nullptr},
      {"the channel on another partner", Partner(etLISA) | Partner(etAFM), View(etAFM), nullptr},
      {"partner not enabled", Partner(etDnB), View(etAFM), nullptr},
      {"generic OSC has no frame", Partner(etOSC), View(etOSC), nullptr},
  };
  // The first enabled partner decides alone. With L-ISA and AFM enabled and the channel on AFM,
  // the strip does not fall back to the AFM frame but shows none.
  for (const Case& c : cases) {
    TInputChannelForm* f = Strip(mono, c.Options, c.Channel);
    if (!c.Frame) {
      EXPECT_EQ(f->ExternalFrame, nullptr) << c.What;
      EXPECT_EQ(FramesOf(f), 0) << c.What;
      continue;
    }
    ASSERT_NE(f->ExternalFrame, nullptr) << c.What;
    TExternalFrame* x = f->ExternalFrame;
    EXPECT_EQ(x->Name, c.Frame) << c.What;
    EXPECT_EQ(x->Parent(), f) << c.What;
    EXPECT_EQ(x->Top(), f->SurroundPanFrame->Top()) << c.What;
    EXPECT_EQ(x->Width(), TInputChannelForm::kWidth) << c.What;
    EXPECT_EQ(x->HelpContext, 19) << c.What;
    // Bound to the channel's external module: the front-back carrier to
    // rotary B, the object's left-right to rotary A.
    EXPECT_EQ(TChannelForm::BoundController(x->GetFBControl()), Ext(mono, 12)) << c.What;
    // Some frames carry the left-right axis on a separate slider, others on the joystick itself.
    // The cast gives both branches of the choice a common type.
    tIndicator32* pan = x->ExtJoystickSlider ? static_cast<tIndicator32*>(x->ExtJoystickSlider) : x->Joystick;
    EXPECT_EQ(TChannelForm::BoundController(pan), Ext(mono, 10)) << c.What;
  }
}

TEST_F(ExternalFrameStrip, ShownOnceFreedWhenHiddenAndNotKeptForAnotherChannel) {
  TInputChannelForm* f = Strip(mono, Partner(etLISA), View(etLISA));
  ASSERT_NE(f->ExternalFrame, nullptr);
  tController* pan = Ext(mono, 10);
  // Counted while the frame is bound. Hiding it must bring the count down by exactly one; a
  // listener left behind would point at a freed control.
  const int listeners = pan->Tallys.Count();
  // Two further ways of asking for the frame, directly and through the panner check, must find the
  // existing one and not build a second.
  f->DisplayExternalFrame(true, false);
  f->CheckPannerType();
  EXPECT_EQ(FramesOf(f), 1);
  f->DisplayExternalFrame(false, false);
  EXPECT_EQ(f->ExternalFrame, nullptr);
  EXPECT_EQ(FramesOf(f), 0);
  EXPECT_EQ(pan->Tallys.Count(), listeners - 1) << "the freed frame's joystick left its controller";
  f->DisplayExternalFrame(true, false);
  ASSERT_NE(f->ExternalFrame, nullptr);
  // The strip shows a channel without the view: the frame goes.
  TheConsole->FindChannelID(0x101)->DataRec.ExternalControllers = 0;
  f->SetChannel(TheConsole->FindChannelID(0x101));
  EXPECT_EQ(f->ExternalFrame, nullptr);
  EXPECT_EQ(FramesOf(f), 0);
}

TEST_F(ExternalFrameStrip, DraggingTheObjectWritesBothAxesTowardsTheProcessor) {
  TInputChannelForm* f = Strip(mono, Partner(etLISA), View(etLISA));
  ASSERT_NE(f->ExternalFrame, nullptr);
  tObjectJoystick* stick = f->ExternalFrame->Joystick;
  tController* pan = Ext(mono, 10);
  tController* distance = Ext(mono, 12);
  const float pan0 = pan->NextValue, distance0 = distance->NextValue;
  // A finger on the knob, dragged right and up, through the strip's touch
  // messages.
  const ui::TPoint o = stick->Parent()->FormOrigin();
  auto send = [&](int state, int px, int py) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(px, py), 0};
    f->WndProc(m);
  };
  // The object in the middle of the picture to start with.
  stick->MoveStickTo(127, 127);
  // The middle of the knob, worked out after centring the stick, because the knob's rectangle
  // moves with the value. A touch beside it might not take hold of the object.
  const int x = o.X + stick->Left() + stick->rKnob.Left + stick->rKnob.Width() / 2;
  const int y = o.Y + stick->Top() + stick->rKnob.Top + stick->rKnob.Height() / 2;
  const int v0 = stick->Value(), fb0 = stick->ValueFB();
  // Throws away what the set-up queued, so that the queue read at the end holds the drag's
  // changes.
  ClearRTControlQueues();
  send(ui::tsTouch, x, y);
  // Four moves of 3 right and 4 up end at x + 12, y - 16, the very point of the release, so
  // letting go adds no movement.
  for (int step = 1; step <= 4; ++step) send(ui::tsMove, x + 3 * step, y - 4 * step);
  send(ui::tsRelease, x + 12, y - 16);
  EXPECT_GT(stick->Value(), v0);
  // Screen y grows downwards, so dragging up lowers the front-back value.
  EXPECT_LT(stick->ValueFB(), fb0);
  EXPECT_EQ(pan->NextValue, stick->CurveValue());
  EXPECT_GT(pan->NextValue, pan0);
  // Distance is the front-back axis upside down.
  EXPECT_EQ(distance->NextValue, f->ExternalFrame->GetFBControl()->FindCurveValue(255 - stick->ValueFB()));
  EXPECT_GT(distance->NextValue, distance0);
  EXPECT_EQ(f->ExternalFrame->GetFBControl()->Value(), 255 - stick->ValueFB());

  // On the next tick both leave the model towards the processor's link.
  ProcessQueuedInputs();
  EXPECT_EQ(pan->OutputValue, pan->NextValue);
  EXPECT_EQ(distance->OutputValue, distance->NextValue);
  // A set, because several moves may queue the same controller more than once. Retrieving empties
  // the queue, and controllers of other modules are passed over.
  std::set<uint8_t> changed;
  tRTControl* c = nullptr;
  while (ChangedQueue().Retrieve(c))
    if (auto* k = dynamic_cast<tController*>(c); k && k->ID.Module == kExternal) changed.insert(k->ID.Parameter);
  EXPECT_EQ(changed, (std::set<uint8_t>{10, 12}));
}

TEST_F(ExternalFrameStrip, AStereoLISASourceMovesItsRightObject) {
  ASSERT_NE(stereo, nullptr);
  TInputChannelForm* f = Strip(stereo, Partner(etLISA), View(etLISA));
  ASSERT_NE(f->ExternalFrame, nullptr);
  tObjectJoystick* stick = f->ExternalFrame->Joystick;
  ASSERT_TRUE(stick->IsStereo());
  // MoveRightKnob takes a distance, not a position. Subtracting where the knob stands lands it on
  // 200 and 40 wherever it started.
  stick->MoveRightKnob(200 - stick->fRightPan, 40 - stick->fRightDistance);
  // The knob was moved from code, so the strip's change handler is called here to write the
  // controllers. The front-back axis is turned over, 255 - 40 = 215.
  f->ExternalFrameJoystickChange(stick);
  EXPECT_EQ(Ext(stereo, 20)->NextValue, f->ExternalFrame->RightPanSlider->FindCurveValue(200));
  EXPECT_EQ(Ext(stereo, 22)->NextValue, f->ExternalFrame->RightDistanceSlider->FindCurveValue(255 - 40));
  EXPECT_EQ(f->ExternalFrame->RightDistanceSlider->Value(), 255 - 40);
}

TEST_F(ExternalFrameStrip, AnAFMObjectByTheConsolesCoordinates) {
  ASSERT_NE(stereo, nullptr);
  // In mode 1 the pan fields hold the distance from the middle and the distance fields the
  // azimuth, as the same controllers change their meaning with the mode. A -1 asks for the
  // slider's own curve instead.
  struct Case {
    uint8_t Mode;  // 0 X/Y, 1 distance and azimuth
    int X, FB, RightX, RightFB;
    float Pan, Distance, RightPan, RightDistance;  // controller values; < 0: the slider's curve at the raw value
  };
  // Offsets are counted from 127 with 0.01 added, so the middle gives 0.01 on both axes: a radius
  // of sqrt(0.0002), scaled by 2/255 to about 0.0001. Its angle is 45 degrees, and (45 + 90) / 360
  // = 0.375. At X 255 the offset is 128.01, which comes out just above 1.
  const float centre = float(2 * std::sqrt(0.0002) / 255);
  const Case cases[] = {
      {1, 127, 127, 255, 127, centre, 0.375f, float(std::sqrt(0.01 * 0.01 + 128.01 * 128.01) * 2 / 255),
       float((std::atan2(0.01, 128.01) * 180 / M_PI + 90) / 360)},
      {1, 127, 0, 127, 255, float(std::sqrt(127.01 * 127.01 + 0.0001) * 2 / 255),
       float((std::atan2(127.01, 0.01) * 180 / M_PI + 90) / 360), float(std::sqrt(127.99 * 127.99 + 0.0001) * 2 / 255),
       float((std::atan2(-127.99, 0.01) * 180 / M_PI + 90) / 360)},
      {0, 200, 30, 10, 240, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    // Set before the strip is built, so that the new frame starts in the case's mode.
    ConsoleOptions.AFMXYDAValue = c.Mode;
    TInputChannelForm* f = Strip(stereo, Partner(etAFM), View(etAFM));
    ASSERT_NE(f->ExternalFrame, nullptr);
    TExternalFrame* x = f->ExternalFrame;
    tObjectJoystick* stick = x->Joystick;
    stick->MoveStickTo(c.X, c.FB);
    stick->MoveRightKnob(c.RightX - stick->fRightPan, c.RightFB - stick->fRightDistance);
    f->ExternalFrameJoystickChange(stick);
    // For the X/Y case the raw values are 200 and 255 - 30 = 225 on the left, 10 and 255 - 240 =
    // 15 on the right.
    const float pan = c.Pan >= 0 ? c.Pan : x->ExtJoystickSlider->FindCurveValue(c.X);
    const float distance = c.Distance >= 0 ? c.Distance : x->ExtJoystickFBSlider->FindCurveValue(255 - c.FB);
    const float rightPan = c.RightPan >= 0 ? c.RightPan : x->RightPanSlider->FindCurveValue(c.RightX);
    const float rightDistance =
        c.RightDistance >= 0 ? c.RightDistance : x->RightDistanceSlider->FindCurveValue(255 - c.RightFB);
    // The mode is turned into an int because a uint8_t would be printed as a character.
    EXPECT_NEAR(Ext(stereo, 10)->NextValue, pan, 1e-5) << "mode " << int(c.Mode);
    EXPECT_NEAR(Ext(stereo, 12)->NextValue, distance, 1e-5) << "mode " << int(c.Mode);
    EXPECT_NEAR(Ext(stereo, 20)->NextValue, rightPan, 1e-5) << "mode " << int(c.Mode);
    EXPECT_NEAR(Ext(stereo, 22)->NextValue, rightDistance, 1e-5) << "mode " << int(c.Mode);
  }
}

TEST(AFMJoystickCircle, APointOutsideTheCircleGoesOntoIt) {
  struct {
    int A, B, WantA, WantB;
  } cases[] = {{255, 255, 217, 217}, {127, 127, 127, 127}, {200, 60, 200, 60}, {0, 127, 0, 127}, {0, 0, 37, 37}};
  // The corner 255, 255 is pulled in along its diagonal to 217, 217, about 90 from the middle on
  // each axis and so about 127 away in all. 200, 60 lies some 99 from the middle and stays as it
  // is.
  for (const auto& c : cases) {
    int a = c.A, b = c.B;
    tAFMJoystick::ConfineToCircle(a, b);
    EXPECT_EQ(a, c.WantA) << c.A << "," << c.B;
    EXPECT_EQ(b, c.WantB) << c.A << "," << c.B;
  }
}

}  // namespace

namespace {

// The strip's own background, as its image control holds it.
const gfx::TBitmap32* StripBackground(TInputChannelForm* f) {
  // The result points into the strip's image control and dies with the strip; without such a
  // control it is nullptr.
  for (int i = 0; i < f->ComponentCount(); ++i)
    if (auto* image = dynamic_cast<ui::TImage32*>(f->Components(i)); image && image->Name == "BackgroundImage")
      return &image->Bitmap;
  return nullptr;
}

TEST_F(ExternalFrameStrip, AFramesBackgroundIsItsOwnNotTheStripsOne) {
  // Backgrounds are built once per kind and shared: start without the
  // strip's.
  BackgroundsForm().Drop("InputChannelForm1");
  TInputChannelForm* f = Strip(mono, Partner(etLISA), 0);
  // Dropped again once the strip is built, so that a frame asking for the strip's background by
  // mistake would create it at the frame's height and pass it to the next strip.
  BackgroundsForm().Drop("InputChannelForm1");
  // The channel's bits are 0, so the strip came up without a frame and this call builds it,
  // between the drop and the next strip.
  f->DisplayExternalFrame(true, false);
  ASSERT_NE(f->ExternalFrame, nullptr);
  // The next strip of the kind gets a background of its own height.
  auto* next = new TInputChannelForm(nullptr, 1);
  next->SetChannel(TheConsole->FindChannelID(0x101));
  const gfx::TBitmap32* back = StripBackground(next);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Height(), TInputChannelForm::kHeight);
  // Unlike f, this strip is not held by the fixture, so the test frees it.
  delete next;
}

}  // namespace

namespace {

TEST_F(ExternalFrameStrip, AMeyerFrameAsksForTheProcessorsStateAndShowsItsSpaceMaps) {
  EnsureCommandList();
  // The registry outlives the test: its handler counts in a static.
  static int resends;
  // The static keeps its count if the test runs again in the same process, so it starts from 0
  // here.
  resends = 0;
  // An item registered by an earlier run is kept, which avoids creating the same command twice.
  // The handler captures nothing, so it can outlive this test.
  if (!CommandList->Find(extcmd::kMeyer, extcmd::kResendAll))
    CommandList->CreateItem(extcmd::kMeyer, extcmd::kResendAll, "Meyer resend all", 0,
                            [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) { ++resends; }, 0, 1);
  // The names are stored before the strip is built, since a new frame takes its captions from the
  // channel's record.
  mono->DataRec.MeyerExternalControlRec.SpaceMapAName = "Stage";
  mono->DataRec.MeyerExternalControlRec.SpaceMapBName = "Surround";
  TInputChannelForm* f = Strip(mono, Partner(etMeyer), View(etMeyer));
  ASSERT_NE(f->ExternalFrame, nullptr);
  auto* meyer = dynamic_cast<TMeyerExternalFrame*>(f->ExternalFrame);
  ASSERT_NE(meyer, nullptr);
  EXPECT_EQ(resends, 1);
  EXPECT_EQ(meyer->MeyerSpaceMapNameA->Caption(), "Stage");
  EXPECT_EQ(meyer->MeyerSpaceMapNameB->Caption(), "Surround");
  f->DisplayExternalFrame(true, false);
  EXPECT_EQ(resends, 1) << "a frame already shown asks nothing";
  // A later report of the processor.
  mono->DataRec.MeyerExternalControlRec.SpaceMapBName = "Balcony";
  // Writing the record alone does not touch the caption; this call brings the shown frame up to
  // date.
  f->UpdateMeyerControls(23);
  EXPECT_EQ(meyer->MeyerSpaceMapNameB->Caption(), "Balcony");
}

}  // namespace
