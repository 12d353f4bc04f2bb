// The Speakers panel on the master screen of a console started as the
// program starts, opened by its command: new sets and the speaker button
// they take, the insert key that needs a send and a return, the typed delay
// in the outputs' delay units and the keypad's unit keys, the routing panel
// with its refusal of outputs the set already uses and its ripple by stem
// order, the graphic EQ gangs a ripple makes, and closing. A picture of a
// 5.1 set's panel is kept beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/DelayUnitOptions.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/GangBuilding.h"
#include "core/modules/MonitorSources.h"
#include "platform/sys/Messages.h"
#include "screens/io/routing/Routing.h"
#include "screens/monitoring/Speakers.h"
#include "screens/monitoring/SpeakersForm.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/Rotary32.h"
#include "SpeakersTestWorld.h"

// A named namespace: the test files of this program share unity units.
namespace speakerspaneltest {

using speakerstest::GraphicEQRoute;
// Steps from one output route to the next in the console's own order. The tests use it to work out
// which outputs a ripple should reach, and take 0 as no route.
int32_t Next(int32_t r) { return TheConsole->FindNextSocketRoute(r); }

// Each test starts with the panel open on a started console. The tests press the panel's own
// buttons or run console commands, then compare the model's sets with what the panel shows.
class SpeakersPanel : public consoletest::MasterFormWorld {
protected:
  // The order matters: the speakers world is installed before the console starts, and the panel is
  // opened last, once the delay-unit command, the keypad and the message hook it may use are in
  // place.
  void SetUp() override {
    MasterFormWorld::SetUp();
    speakerstest::InstallSpeakersWorld(12);
    // A fatal assertion inside a called function returns only from that function. The wrapper
    // makes SetUp stop here too when the start fails.
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_NE(ControlRoomModule, nullptr);
    // Registered only when the command is not found, so a fixture that runs after another in the
    // same program does not add it twice.
    if (!CommandList->Find(kOptionsCommandGroup, optOutputDelayUnits)) RegisterDelayUnitsCommands();
    // The delay entry comes with the keypad's delay-unit column.
    InitKeyPad();
    // Messages are collected instead of shown, and the callback that comes with them is not
    // called. The lambda holds this fixture's address, so the hook must be reset before the
    // fixture goes, as TearDown does.
    ModelConsoleHooks.ShowInformation = [this](const std::string& Text, int, std::function<void()>) {
      told.push_back(Text);
    };
    CommandList->Execute(spkcmd::kGroup, spkcmd::kPanel, 0, 1, true);
    // The leading :: is needed: inside this fixture the plain name means the test class, not the
    // function that returns the open panel.
    ASSERT_NE(::SpeakersPanel(), nullptr);
  }
  // The panel closes and its pending messages run before the sets it shows are cleared.
  void TearDown() override {
    CloseSpeakersPanel();
    sys::ProcessMessages();
    speakerstest::ClearSpeakerSets();
    // A global that outlives the test. A number left here would make the next test's surface moves
    // join an old gang.
    GangBeingBuilt = 0;
    MasterFormWorld::TearDown();
    ResetModelHooks();
  }
  // Looks the panel up at each call, so it follows a panel that was closed and reopened. It does
  // not check for null, so it may be used only while the panel is open.
  TSpeakersForm& P() { return *::SpeakersPanel(); }
  // A touch just inside the corner and a release, so the button's own handlers run as they would
  // for an operator.
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // A new set of the width, the panel's active row.
  tSpeakers* NewSet(int Width) {
    // The position of the width in the list is the index of its button: 6 is found at 4 and
    // presses NewButtons[4]. A width outside the list, such as 5, presses nothing.
    for (size_t i = 0; i < 5; ++i)
      if (std::vector<int>{1, 2, 3, 4, 6}[i] == Width) Press(P().NewButtons[i]);
    // A new set goes to the end of the list and becomes the current one. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(P().CurrentSpeakers, SpeakersList().Speakers(SpeakersList().Count() - 1));
    return P().CurrentSpeakers;
  }
  // Types Text into the selected speaker's delay readout and ends with Key.
  void TypeDelay(const std::string& Text, char Key) {
    // Pressed only when it is not already down, so an entry that is open stays open.
    if (!P().NumKeyboardButton->Value()) Press(P().NumKeyboardButton);
    // Needs a selected speaker. With no set shown CurrentSignal is -1, which as a size_t would
    // index far outside the readouts.
    tKXLabel32* r = P().DelayReadouts[size_t(P().CurrentSignal)];
    ASSERT_NE(r->Editor, nullptr);
    r->Editor->SetText(Text);
    // The text was set by code and not by keystrokes, so the mark that typing would leave is set
    // by hand.
    r->Editor->Modified = true;
    // 13 is Enter and takes the text, 27 is Escape and drops it. 0 sends no key, for the test
    // where another action has to end the entry.
    if (Key == 0) return;  // left open
    char k = Key;
    r->Editor->OnKeyPress(r->Editor, k);
  }
  // As the tests below show, 0 is milliseconds, 1 feet and 2 metres. The setting belongs to the
  // console's outputs and not to a speaker set.
  static void SetOutputDelayUnits(int Units) {
    CommandList->Execute(kOptionsCommandGroup, optOutputDelayUnits, 0, Units, false);
  }
  std::vector<std::string> told;
};

// The first set takes button 2. The second finds it taken and gets 0, which stands for no button.
TEST_F(SpeakersPanel, ANewSetTakesThePanelsSpeakerButtonOnlyWhileNoSetHasIt) {
  SpeakersSetSpeakerButton(2);
  tSpeakers* first = NewSet(2);
  EXPECT_EQ(first->StereoMode, 2);
  EXPECT_EQ(first->AssignedButton, 2);
  tSpeakers* second = NewSet(6);
  EXPECT_EQ(second->AssignedButton, 0);
  // The sets' rows start at 1, so the first set is in row 1 and the second in row 2. The second
  // has no name yet, which leaves only the space and the width in its cell.
  EXPECT_EQ(P().Grid->Cells(0, 1), "      B");
  EXPECT_EQ(P().Grid->Cells(1, 2), " (5.1)");
  // The a/b/c frame moves the button.
  Press(P().AssignButton);
  ASSERT_TRUE(P().AssignFrame->Visible());
  // The frame's buttons count from 0 and the speaker buttons from 1, so index 1 gives button 2. A
  // button belongs to one set at a time, so the first set loses it.
  Press(P().AssignFrame->SelectButtons[1]);
  EXPECT_EQ(second->AssignedButton, 2);
  EXPECT_EQ(first->AssignedButton, 0);
  EXPECT_EQ(P().Grid->Cells(0, 1), "");
}

// Runs the four combinations of send and return. Only the one with both routes set may switch the
// insert on.
TEST_F(SpeakersPanel, InsertOnNeedsTheFirstSpeakersSendAndReturn) {
  tSpeakers* set = NewSet(2);
  struct Case {
    int32_t Send, Return;
    bool On;
  };
  const Case cases[] = {{0, 0, false}, {GraphicEQRoute(0), 0, false}, {0, GraphicEQRoute(0), false},
                        {GraphicEQRoute(0), GraphicEQRoute(1), true}};
  for (const Case& c : cases) {
    set->SpeakerData[0].SendRoute = c.Send;
    set->SpeakerData[0].ReturnRoute = c.Return;
    // The flag and the key are both put back to off, so each press is an attempt to switch on,
    // whatever the case before left.
    set->OnFlags = 0;
    P().InsertOnButton->SetValue(0);
    Press(P().InsertOnButton);
    // The key and the set's flag must agree: a refused press may not leave the key lit.
    EXPECT_EQ(P().InsertOnButton->Value() != 0, c.On) << c.Send << " " << c.Return;
    EXPECT_EQ((set->OnFlags & tSpeakers::kInsertOn) != 0, c.On) << c.Send << " " << c.Return;
  }
}

TEST_F(SpeakersPanel, ATypedDelayIsReadInTheOutputsUnitsAndKeptWithinRange) {
  tSpeakers* set = NewSet(2);
  // The second speaker is used so that the check on the first one's delay can show a value written
  // to the wrong speaker.
  Press(P().SignalButtons[1]);
  ASSERT_EQ(P().CurrentSignal, 1);
  struct Case {
    const char* What;
    int Units;
    const char* Text;
    char Key;
    float Before, After;
  };
  // Delays are stored in seconds. 10 ft is 10 / 1126 = 0.00888 s and 3.432 m is 3.432 / 343.2 =
  // 0.01 s. With unit 0 and a delay of 0 before, 750 is read as microseconds; from 0.5 s, 20 is
  // read as milliseconds. 5000 ms would be 5 s and is held to 2.7 s.
  const Case cases[] = {
      {"feet", 1, "10", 13, 0.0f, 10.0f / 1126.0f},
      {"metres", 2, "3.432", 13, 0.0f, 0.01f},
      {"milliseconds", 0, "20", 13, 0.5f, 0.02f},
      {"microseconds below a millisecond", 0, "750", 13, 0.0f, 0.00075f},
      {"beyond the rotary's range", 0, "5000", 13, 0.5f, 2.7f},
      {"no number", 1, "ten", 13, 0.5f, 0.5f},
      {"escape", 0, "20", 27, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SetOutputDelayUnits(c.Units);
    set->SpeakerDelays[1] = c.Before;
    // The delay was written straight into the set, so the panel has to be told to read it again
    // before the entry opens.
    P().RefreshSpeakerDelays();
    TypeDelay(c.Text, c.Key);
    EXPECT_FLOAT_EQ(set->SpeakerDelays[1], c.After) << c.What;
    EXPECT_EQ(set->SpeakerDelays[0], 0.0f) << c.What;
    EXPECT_EQ(P().DelayReadouts[1]->Editor, nullptr) << c.What << ": the editor closed";
    EXPECT_EQ(P().NumKeyboardButton->Value(), 0) << c.What;
    EXPECT_EQ(P().DelayReadouts[1]->Width(), 30) << c.What << ": the readout is small again";
  }
  // The units are console-wide, so they go back to milliseconds.
  SetOutputDelayUnits(0);
}

TEST_F(SpeakersPanel, TheKeypadsUnitKeysSetTheOutputsDelayUnitsAndBeatsWithinRange) {
  NewSet(2);
  Press(P().NumKeyboardButton);
  ASSERT_NE(P().DelayReadouts[0]->Editor, nullptr);
  EXPECT_EQ(P().DelayReadouts[0]->Width(), 39) << "the entry is larger";
  ASSERT_FALSE(KeyPads.empty());
  TKeyPadForm* pad = KeyPads.back();
  // Group 11 carries the outputs' delay units and repeats per bar, so the keys are checked in the
  // model as well as in the panel's label.
  tGroup* outputs = tConsole::FindGroup(11);
  ASSERT_NE(outputs, nullptr);
  Press(pad->FeetButton);
  EXPECT_EQ(outputs->DelayUnits, 1);
  EXPECT_EQ(P().DelayUnitLabels[0]->Caption(), "ft");
  Press(pad->SecondsButton);
  EXPECT_EQ(outputs->DelayUnits, 0);
  struct Case {
    int Before;
    bool More;
    int After;
  };
  // The repeats stay within 2 to 32: 3 goes down to 2 and 2 stays, 31 goes up to 32 and 32 stays.
  const Case cases[] = {{4, true, 5}, {4, false, 3}, {3, false, 2}, {2, false, 2}, {32, true, 32}, {31, true, 32}};
  for (const Case& c : cases) {
    CommandList->Execute(kOptionsCommandGroup, optRepeatsPerBar, 0, c.Before, false);
    // Makes sure the command took effect, since the expected value counts from it.
    ASSERT_EQ(outputs->RepeatsPerBar, c.Before);
    Press(c.More ? pad->IncBPBButton : pad->DecBPBButton);
    EXPECT_EQ(outputs->RepeatsPerBar, c.After) << c.Before << (c.More ? " +" : " -");
  }
}

TEST_F(SpeakersPanel, ARouteTheSetAlreadyUsesIsRefusedAlsoWhereARippleReachesIt) {
  tSpeakers* set = NewSet(6);
  const int32_t first = GraphicEQRoute(0);
  const int32_t third = Next(Next(first));
  ASSERT_NE(third, 0);
  // The occupied route is an insert send while the panel below routes outputs, so the check has to
  // look at the set's other kinds of route too.
  set->SpeakerData[4].SendRoute = third;
  Press(P().RoutingButtons[TSpeakersForm::rkOutput]);
  ASSERT_NE(P().RoutingForm, nullptr);
  ASSERT_TRUE(P().RoutingForm->fOnRouteValidQuery);
  struct Case {
    int32_t Route;
    int Count;
    bool Valid;
  };
  // The count is how many consecutive outputs the ripple would take. From the first, 2 stop just
  // short of the third, while 3 reach it and are refused. Starting after the third, 4 are free
  // again.
  const Case cases[] = {{first, 1, true}, {first, 2, true}, {first, 3, false}, {third, 1, false}, {Next(third), 4, true}};
  for (const Case& c : cases) {
    told.clear();
    // Starts as true, so a refusal shows only when the query clears it.
    bool valid = true;
    P().RoutingForm->fOnRouteValidQuery(c.Route, c.Count, valid);
    EXPECT_EQ(valid, c.Valid) << c.Route << " x" << c.Count;
    EXPECT_EQ(told, c.Valid ? std::vector<std::string>{}
                            : std::vector<std::string>{
                                  "Output already in use\r\nAnother signal from this set of speakers is using this output"});
  }
}

TEST_F(SpeakersPanel, RipplingEightFromTheFirstSpeakerRoutesTheSetInStemOrder) {
  tSpeakers* set = NewSet(6);
  ASSERT_EQ(P().CurrentSignal, 0);
  Press(P().RoutingButtons[TSpeakersForm::rkOutput]);
  TRoutingForm* routing = P().RoutingForm;
  ASSERT_NE(routing, nullptr);
  EXPECT_EQ(routing->Title(), "Speaker Output Route");
  EXPECT_EQ(routing->RippleCount, 5) << "preset to the set's further speakers";
  ASSERT_NE(routing->StemOrderController, nullptr);
  routing->SurroundOrderButtonChange(1);
  // Eight is more than the six speakers of the set, so the ripple has to end with the set's last
  // speaker.
  Press(routing->RippleButtons[5]);
  ASSERT_EQ(routing->RippleButtons[5]->Caption(), "8");
  routing->ChangeRoute(GraphicEQRoute(0), false);
  // L, R, C, LFE, Sl, Sr on six consecutive outputs.
  const int legs[6] = {0, 2, 1, 5, 3, 4};
  int32_t r = GraphicEQRoute(0);
  for (int leg : legs) {
    // The second output goes to leg 2 and not to leg 1, because stem order puts the right speaker
    // before the centre.
    EXPECT_EQ(set->SpeakerData[size_t(leg)].OutputRoute, r) << "leg " << leg;
    r = Next(r);
  }
  // The readouts name them.
  EXPECT_NE(P().RouteReadouts[0][TSpeakersForm::rkOutput]->Caption(), "none");
  // Below the first, one speaker at a time, and no ripple key but "off".
  Press(P().SignalButtons[2]);
  EXPECT_EQ(routing->RippleCount, 0);
  EXPECT_TRUE(routing->RippleButtons[0]->Enabled());
  EXPECT_FALSE(routing->RippleButtons[1]->Enabled());
  // The signal buttons follow the stem order too: the third button selects leg 1, so only that
  // leg's route changes.
  routing->ChangeRoute(GraphicEQRoute(11), false);
  EXPECT_EQ(set->SpeakerData[1].OutputRoute, GraphicEQRoute(11));
  // Leg 5 was fourth in the ripple, three steps after the first output. It is still there, so the
  // single change did not ripple.
  EXPECT_EQ(set->SpeakerData[5].OutputRoute, Next(Next(Next(GraphicEQRoute(0)))));
}

TEST_F(SpeakersPanel, RippledGraphicEQsGangAndTheGangBeingBuiltComesBack) {
  NewSet(4);
  Press(P().RoutingButtons[TSpeakersForm::rkInsertSend]);
  TRoutingForm* routing = P().RoutingForm;
  ASSERT_NE(routing, nullptr);
  auto gangOf = [](int n) {
    return TheConsole->FindChannelID(ChannelIDOf(17, uint8_t(n)))->FindModule(15, 0)->FindController(0, 5);
  };
  // The gang number stored with the channel; 0 means it is in no gang.
  auto memberOf = [](int n) { return TheConsole->FindChannelID(ChannelIDOf(17, uint8_t(n)))->DataRec.GangMember; };
  // A gang the surface is building.
  GangBeingBuilt = 0;
  // With no gang being built, this surface move starts one on channel 10, away from the channels
  // routed below.
  gangOf(10)->SetFromSurfaceNow(false, 1);
  const uint8_t building = GangBeingBuilt;
  ASSERT_NE(building, 0);
  std::vector<int> routed;
  // Collects the channels behind the four outputs, taken from bits 16 to 23 of the route.
  // Neighbouring outputs may share a channel, so a number equal to the last one is skipped: 0, 0,
  // 1, 1 would give 0, 1.
  for (int32_t r = GraphicEQRoute(0), i = 0; i < 4; ++i, r = Next(r)) {
    const int n = int((uint32_t(r) >> 16) & 0xFF);
    if (routed.empty() || routed.back() != n) routed.push_back(n);
  }
  routing->ChangeRoute(GraphicEQRoute(0), false);
  const uint8_t gang = memberOf(routed[0]);
  EXPECT_NE(gang, 0);
  EXPECT_NE(gang, building) << "a gang of its own";
  for (int n : routed) EXPECT_EQ(memberOf(n), gang) << n;
  // The channel after the last routed one stays out, so the gang ends where the ripple does.
  EXPECT_EQ(memberOf(routed.back() + 1), 0);
  // Making the ripple's gang may use this global only for a while. The operator's half-built gang
  // must be current again afterwards.
  EXPECT_EQ(GangBeingBuilt, building);
  // Unrouted: out of the gang, and the surface's gang again as it was.
  routing->ChangeRoute(-GraphicEQRoute(0), false);
  // The negative of a route takes the route away, with the same ripple as when it was set.
  for (int n : routed) EXPECT_EQ(memberOf(n), 0) << n;
  EXPECT_EQ(GangBeingBuilt, building);
  EXPECT_EQ(memberOf(10), building);
}

TEST_F(SpeakersPanel, ClosingSelectsNoSetAndClosesTheRoutingPanel) {
  NewSet(2);
  Press(P().RoutingButtons[TSpeakersForm::rkOutput]);
  ASSERT_NE(P().RoutingForm, nullptr);
  ASSERT_EQ(OpenRoutingForms().size(), 1u);
  // The panel's pointer and key are cleared at once, but the list of open forms is checked only
  // after the messages have run.
  CloseSpeakersRouting();
  EXPECT_EQ(P().RoutingForm, nullptr);
  EXPECT_EQ(P().RoutingButtons[TSpeakersForm::rkOutput]->Value(), 0);
  sys::ProcessMessages();
  EXPECT_TRUE(OpenRoutingForms().empty());
  // Opened again so that closing the Speakers panel by its command has a routing panel to take
  // with it.
  Press(P().RoutingButtons[TSpeakersForm::rkOutput]);
  CommandList->Execute(spkcmd::kGroup, spkcmd::kPanel, 0, 0, true);
  sys::ProcessMessages();
  EXPECT_EQ(::SpeakersPanel(), nullptr);
  EXPECT_TRUE(OpenRoutingForms().empty());
}

TEST_F(SpeakersPanel, ThePanelCommandOpensClosesAndToggles) {
  struct Case {
    int32_t Value;
    bool Open;
  };
  // The cases build on each other, starting from the panel SetUp opened. 0 closes and 1 opens, and
  // repeating either changes nothing; -1 and 2 toggle. The last case leaves the panel open for the
  // checks on its place.
  const Case cases[] = {{0, false}, {0, false}, {1, true}, {1, true}, {-1, false}, {-1, true}, {2, false}, {2, true}};
  for (const Case& c : cases) {
    CommandList->Execute(spkcmd::kGroup, spkcmd::kPanel, 0, c.Value, true);
    sys::ProcessMessages();
    EXPECT_EQ(::SpeakersPanel() != nullptr, c.Open) << c.Value;
  }
  ASSERT_NE(::SpeakersPanel(), nullptr);
  // Placed at the top, which the master screen's menu bar holds one pixel
  // lower.
  EXPECT_LE(P().Top(), 33);
  EXPECT_GE(P().Top(), 32);
  EXPECT_EQ(P().Left(), (1024 - TSpeakersForm::kWidth) / 2);
}

TEST_F(SpeakersPanel, RotariesRunTheirCommandsWithinTheirRanges) {
  tSpeakers* set = NewSet(2);
  Press(P().SignalButtons[1]);
  struct Case {
    const char* What;
    tRotary32* Rotary;
    int Position;
    float Want;
  };
  const Case cases[] = {
      {"trim bottom", P().SpeakerTrimLevel, 0, -12.0f}, {"trim top", P().SpeakerTrimLevel, 255, 12.0f},
      {"delay bottom", P().SpeakerDelay, 0, 0.0f},      {"delay top", P().SpeakerDelay, 255, 2.7f},
      {"cal 1 bottom", P().CalLevels[0], 0, -40.0f},    {"cal 2 top", P().CalLevels[1], 255, 0.0f},
  };
  for (const Case& c : cases) {
    // Moves the rotary somewhere else first, so that the position under test is a real change even
    // if the rotary already stood there.
    c.Rotary->SetValue(c.Position == 0 ? 1 : 0);
    c.Rotary->SetValue(c.Position);
    const float got = c.Rotary == P().SpeakerTrimLevel ? set->SpeakerData[1].TrimLevel
                      : c.Rotary == P().SpeakerDelay   ? set->SpeakerDelays[1]
                      : c.Rotary == P().CalLevels[0]   ? set->CalibratedLevel[0]
                                                       : set->CalibratedLevel[1];
    EXPECT_NEAR(got, c.Want, 1e-4) << c.What;
  }
  EXPECT_EQ(set->SpeakerData[0].TrimLevel, 0.0f) << "only the selected speaker";
  // The square law: half way is a quarter of the range.
  P().SpeakerDelay->SetCurveValue(2.7f / 4);
  // The position is the square root of the share: the root of 1/4 is 1/2, and half of 255 is about
  // 128.
  EXPECT_NEAR(P().SpeakerDelay->Value(), 128, 2);
  EXPECT_EQ(P().TrimReadouts[1]->Caption(), "12.0");
  P().SpeakerTrimLevel->OnTouch(P().SpeakerTrimLevel);
  EXPECT_EQ(TouchTurnTarget(), P().SpeakerTrimLevel);
}

TEST_F(SpeakersPanel, ChangesFromElsewhereShowOnThePanel) {
  tSpeakers* set = NewSet(6);
  Press(P().SignalButtons[3]);
  // The fourth button stands for leg 5. Commands name the leg, while the panel's readouts and
  // labels are indexed by the button.
  ASSERT_EQ(P().LegAt(3), 5);
  int32_t bits;
  const float trim = 4.0f;
  // A command carries a 32-bit integer, so the trim travels as the float's bit pattern. A plain
  // conversion would send the integer 4, whose bits are a different float.
  std::memcpy(&bits, &trim, 4);
  CommandList->Execute(spkcmd::kGroup, spkcmd::kTrim, spkcmd::SpeakerIndex(0, 5), bits, false);
  EXPECT_EQ(P().TrimReadouts[3]->Caption(), "4.0");
  EXPECT_NEAR(P().SpeakerTrimLevel->CurveValue(), 4.0f, 0.1f) << "the rotary follows the selected speaker";
  CommandList->Execute(spkcmd::kGroup, spkcmd::kRename, 0, tCommandValue::OfText("Near fields"), false);
  EXPECT_EQ(P().NameLabel->Caption(), "Near fields");
  EXPECT_EQ(P().Grid->Cells(1, 1), "Near fields (5.1)");
  CommandList->Execute(spkcmd::kGroup, spkcmd::kDelaySwitch, 0, 1, false);
  EXPECT_EQ(P().DelayOnButton->Value(), 1);
  // Calibrations count from 1 in the commands and from 0 on the panel, so calibration 2 shows at
  // index 1.
  CommandList->Execute(spkcmd::kGroup, spkcmd::kCalibrationName, spkcmd::SpeakerIndex(0, 2),
                       tCommandValue::OfText("Film"), false);
  EXPECT_EQ(P().CalNameLabels[1]->Caption(), "Film");
  EXPECT_EQ(P().CalButtons[1]->Caption(), "Film");
  CommandList->Execute(spkcmd::kGroup, spkcmd::kCalibrationOn, 0, 2, false);
  EXPECT_EQ(P().CalButtons[1]->Value(), 1);
  EXPECT_EQ(P().CalButtons[0]->Value(), 0);
  // The outputs' delay units change: the readouts follow.
  set->SpeakerDelays[5] = 0.5f;
  SetOutputDelayUnits(2);
  EXPECT_EQ(P().DelayUnitLabels[3]->Caption(), "M");
  // 0.5 s times 343.2 m/s is 171.6 m.
  EXPECT_EQ(P().DelayReadouts[3]->Caption(), "171.6");
  SetOutputDelayUnits(0);
  EXPECT_EQ(P().DelayUnitLabels[3]->Caption(), "mS");
  // Deleted elsewhere: no set shown.
  CommandList->Execute(spkcmd::kGroup, spkcmd::kDelete, 0, 0, false);
  // The panel has to let go of the deleted set and of the selected speaker, or later presses would
  // act on a set that is no longer listed.
  EXPECT_EQ(P().CurrentSpeakers, nullptr);
  EXPECT_EQ(P().CurrentSignal, -1);
  EXPECT_FALSE(P().AssignButton->Enabled());
  EXPECT_FALSE(P().SignalButtons[0]->Visible());
}

TEST_F(SpeakersPanel, TheAssignFrameTakesAButtonAndTheSameLetterGivesItBack) {
  tSpeakers* set = NewSet(2);
  Press(P().AssignButton);
  struct Case {
    int Row;
    int Button;
  };
  // The cases follow one another: row 2 takes button 3, the same row again gives it back, and row
  // 0 then takes button 1.
  for (const Case& c : {Case{2, 3}, Case{2, 0}, Case{0, 1}}) {
    Press(P().AssignFrame->SelectButtons[size_t(c.Row)]);
    EXPECT_EQ(set->AssignedButton, c.Button) << c.Row;
  }
}

TEST_F(SpeakersPanel, DeleteRemovesTheSelectedSetsAfterTheConfirmation) {
  NewSet(1);
  tSpeakers* keep = NewSet(2);
  NewSet(4);
  Press(P().DeleteButton);
  ASSERT_TRUE(P().SelectPanel->Visible());
  // These rows count from 0, unlike the grid's. The first and last sets are chosen so that
  // removing one shifts the other, and the middle set must still be the one kept.
  P().SetSelectList(0, 0, false, true);
  P().SetSelectList(2, 2, false, true);
  P().DeleteSelection();
  ASSERT_EQ(SpeakersList().Count(), 1);
  EXPECT_EQ(SpeakersList().Speakers(0), keep);
}

TEST_F(SpeakersPanel, ARoutingPanelThatClosedItselfIsOpenedAnew) {
  NewSet(2);
  Press(P().RoutingButtons[TSpeakersForm::rkInsertReturn]);
  TRoutingForm* first = P().RoutingForm;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Title(), "Speaker Insert Return Route");
  EXPECT_FALSE(first->fOnRouteValidQuery) << "returns are not outputs";
  first->Close();
  // The form may be gone after this, so the pointer in first is not used again.
  sys::ProcessMessages();
  Press(P().SignalButtons[1]);
  // Selecting a speaker must notice that the routing panel closed by itself and forget it.
  // Otherwise the next routing key would work with the old form.
  EXPECT_EQ(P().RoutingForm, nullptr);
  Press(P().RoutingButtons[TSpeakersForm::rkPreOutput]);
  ASSERT_NE(P().RoutingForm, nullptr);
  EXPECT_EQ(P().RoutingForm->Title(), "Speaker Pre-Ins Output Route");
  P().RoutingForm->ChangeRoute(GraphicEQRoute(3), false);
  // Pre-insert output routes are kept in an array of the set itself and not in SpeakerData. Index
  // 1 is the speaker selected before the panel was opened.
  EXPECT_EQ(SpeakersList().Speakers(0)->PreOutputRoutes[1], GraphicEQRoute(3));
}

TEST_F(SpeakersPanel, AnotherSignalTakesTheTypedDelayAndTheEntryMovesWithIt) {
  tSpeakers* set = NewSet(2);
  SetOutputDelayUnits(1);
  // Leaves the editor open, so the press on the other signal is what takes the text.
  TypeDelay("10", 0);
  Press(P().SignalButtons[1]);
  EXPECT_FLOAT_EQ(set->SpeakerDelays[0], 10.0f / 1126.0f);
  EXPECT_EQ(P().CurrentSignal, 1);
  EXPECT_EQ(P().NumKeyboardButton->Value(), 1);
  EXPECT_NE(P().DelayReadouts[1]->Editor, nullptr);
  EXPECT_EQ(P().DelayReadouts[1]->Width(), 39);
  EXPECT_EQ(P().DelayReadouts[0]->Width(), 30);
  EXPECT_EQ(P().DelayReadouts[0]->Editor, nullptr);
  char escape = 27;
  // Escape ends the moved entry, and the second speaker keeps its delay of 0.
  P().DelayReadouts[1]->Editor->OnKeyPress(P().DelayReadouts[1]->Editor, escape);
  EXPECT_EQ(set->SpeakerDelays[1], 0.0f);
  SetOutputDelayUnits(0);
}

TEST_F(SpeakersPanel, TheMonitoringsSpeakerButtonPicksItsSetOrNone) {
  NewSet(1);
  tSpeakers* b = NewSet(2);
  // Gives button 2 to the set at index 1, which is row 2 of the grid. Button 3 belongs to no set,
  // so choosing it selects row 0, meaning none.
  CommandList->Execute(spkcmd::kGroup, spkcmd::kAssign, 1, 2, true);
  SpeakersSetSpeakerButton(2);
  EXPECT_EQ(P().CurrentSpeakers, b);
  EXPECT_EQ(P().ActiveRow, 2);
  SpeakersSetSpeakerButton(3);
  EXPECT_EQ(P().CurrentSpeakers, nullptr);
  EXPECT_EQ(P().ActiveRow, 0);
  EXPECT_EQ(P().SpeakerButton, 3);
}

TEST_F(SpeakersPanel, AFiveOneSetAsTheOperatorSeesIt) {
  tSpeakers* set = NewSet(6);
  CommandList->Execute(spkcmd::kGroup, spkcmd::kRename, 0, tCommandValue::OfText("Main 5.1"), true);
  int32_t r = GraphicEQRoute(0);
  // The same stem order the ripple gives, routed here one leg at a time by command.
  for (int leg : {0, 2, 1, 5, 3, 4}) {
    CommandList->Execute(spkcmd::kGroup, spkcmd::kOutputRoute, spkcmd::SpeakerIndex(0, leg), r, true);
    r = Next(r);
  }
  CommandList->Execute(spkcmd::kGroup, spkcmd::kCalibrationName, spkcmd::SpeakerIndex(0, 1),
                       tCommandValue::OfText("Mix 79dB"), true);
  CommandList->Execute(spkcmd::kGroup, spkcmd::kCalibrationOn, 0, 1, true);
  int32_t trim;
  const float t = -1.5f;
  std::memcpy(&trim, &t, 4);
  CommandList->Execute(spkcmd::kGroup, spkcmd::kTrim, spkcmd::SpeakerIndex(0, 5), trim, true);
  // The commands above addressed the set by index and not by selection, so its row is made active
  // for the picture.
  P().SetActiveRow(1);
  ASSERT_EQ(P().CurrentSpeakers, set);
  // Opens the delay entry so that the picture includes it.
  Press(P().NumKeyboardButton);
  // Painting has to come before the copy, because the picture is cut from the master form's
  // surface at the panel's bounds.
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(P().Width(), P().Height());
  shot.CopyPixels(0, 0, P().BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "speakers_panel_51"));
}

}  // namespace speakerspaneltest
