// The talkback panel of a console started as the program starts it: made
// hidden with the console (the console's missing talkback channels made and
// stored with the session), shown and hidden by 2400/0 and passed to a
// mirroring peer, its controls bound to the talkback channels, the talkback
// input and the control room; the talk switches latching on a tap and
// momentary on a hold, on the panel and on the master section's switches,
// with the engine told; the gain on the mic gain or the trim by the input's
// socket kind and on the alternate input when that is in use; and the
// pop-ups it opens where the screen leaves room. A picture of the panel is
// kept beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "console/ConsoleBuilder.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/RackTable.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/OutputModule.h"
#include "network/NetConsoleWorld.h"
#include "platform/gfx/Bitmap32.h"
#include "screens/monitoring/TalkToAuxSetup.h"
#include "screens/monitoring/Talkback.h"
#include "screens/monitoring/TalkbackForm.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/TalkbackInputChannel.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

// A named namespace: the test files of this program share unity units.
namespace talkbackpaneltest {

constexpr uint16_t kUnreportedSection = 255;
constexpr uint8_t kTalkbackTrim = 33;

std::string SwitchMessage(int Switch, bool Pressed) {
  return std::string{char(smSwitch), char(Switch), char(Pressed ? 1 : 0)};
}

tController* TalkOn(int k) {
  tTalkbackTrimModule* m = TalkbackTrimModules[size_t(k)];
  return m ? m->TalkOnControl : nullptr;
}

tController* InputController(uint8_t Parameter, uint8_t Band) {
  tChannel* in = TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0));
  tModule* m = in ? in->FindModule(1, 0) : nullptr;
  return m ? m->FindController(Band, Parameter) : nullptr;
}

class TalkbackPanelWorld : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    SurfaceDeviceType[0] = kUnreportedSection;
    InstallTalkbackPanel();
    InstallSurfaceAssign();
    TickCount = 1000;
  }
  void TearDown() override {
    panel = nullptr;
    FreeScreenPanels();
    if (engine)
      EndFormAndEngine(engine);
    else
      EndForm();
    EndWorld();
    for (tRackRec& r : RackTable) r = tRackRec();
    SurfaceDeviceType[0] = 0;
    AutoTalkRemoved = false;
    TickCount = 0;
    ChannelFormHooks.SetTouchTurnControl = nullptr;
    ChannelFormHooks.TouchTurnTarget = nullptr;
    touchTurnTarget = nullptr;
    ResetModelHooks();
    ForgetTalkbackHooks();
  }
  // The install's console-build hooks: left set, a later test's console
  // would make a talkback panel it never asked for.
  static void ForgetTalkbackHooks() {
    ScreenLayerHooks.CreateTalkbackPanel = nullptr;
    ScreenLayerHooks.FreeTalkbackPanel = nullptr;
  }
  void Start(bool WithEngine = false) {
    if (WithEngine) {
      ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine));
    } else {
      ASSERT_NO_FATAL_FAILURE(StartWindowed());
    }
    Settle();
    panel = TalkbackPanel();
    ASSERT_NE(panel, nullptr);
  }
  void Settle() {
    ProcessQueuedInputs();
    while (form->ServiceChangedControllers()) {
    }
  }
  // A finger on the panel at a control's middle: pressed, and let go when
  // Release says so.
  void TouchAt(const tIndicator32* c, int State) {
    int x = c->Left() + c->Width() / 2, y = c->Top() + c->Height() / 2;
    for (const ui::TControl* p = c->Parent(); p && p != panel; p = p->Parent()) {
      x += p->Left();
      y += p->Top();
    }
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(State), ui::TouchPoint(x, y), 0};
    panel->WndProc(m);
  }
  void Tap(const tIndicator32* c) {
    TouchAt(c, ui::tsTouch);
    TouchAt(c, ui::tsRelease);
    Settle();
  }
  // A talk switch held for Ticks (10 ms each), on the panel or on the
  // master section's switch.
  void Hold(int k, uint32_t Ticks, bool Surface) {
    if (Surface)
      ProcessSurfaceMessage(0, SwitchMessage(TTalkbackForm::kTalkSwitches[k], true));
    else
      TouchAt(panel->TalkButtons[size_t(k)], ui::tsTouch);
    Settle();
    TickCount += Ticks;
    if (Surface)
      ProcessSurfaceMessage(0, SwitchMessage(TTalkbackForm::kTalkSwitches[k], false));
    else
      TouchAt(panel->TalkButtons[size_t(k)], ui::tsRelease);
    Settle();
    TickCount += 100;
  }
  // The LED of a master-section switch as the surface was last told.
  static bool LEDLit(int Switch) {
    const tLEDMapEntry e = SwitchLEDEntry(PortSectionType(0), Switch);
    EXPECT_EQ(e.Kind, tLEDMapEntry::LED) << "switch " << Switch;
    return e.Kind == tLEDMapEntry::LED && ((SurfaceRecord(0)->LEDStates[size_t(e.Hi)] >> e.Lo) & 1) != 0;
  }
  static int Command(int32_t Value, bool ToNetwork = true) {
    CommandList->Execute(kTalkbackCommand, 0, 0, Value, ToNetwork);
    return 0;
  }
  static int Load(const std::string& file) {
    CommandList->Execute(411, 0, 0, tCommandValue::OfText(file), true);
    ProcessQueuedInputs();
    return LastLoadResult;
  }
  static std::vector<uint16_t> TalkbackChannelIDs() {
    std::vector<uint16_t> ids;
    if (tGroup* g = TheConsole->FindGroup(cgTalkbackOutputs))
      for (int32_t i = 0; i < g->Count(); ++i) ids.push_back(g->Channel(i)->ID());
    return ids;
  }
  // The talkback input routed from rack 1's first input, its card of Kind.
  void RouteInputFromKind(int Kind, uint8_t Band = 0) {
    RackTable[1].RackType = 1;
    RackTable[1].Slots[1][0] = uint8_t(Kind);
    constexpr uint16_t kRackSocket = uint16_t(29 << 8);
    tController* route = InputController(0, Band);
    ASSERT_NE(route, nullptr);
    // Unrouted first: the socket kind is read as the route shows, and a new
    // card under the same route shows nothing new.
    route->SetOutputValue(true, false, 0);
    Settle();
    route->SetOutputValue(true, false, BitsFloat(int32_t(uint32_t(kRackSocket) << 16)));
    Settle();
  }

  TTalkbackForm* panel = nullptr;
  std::unique_ptr<enginetest::tSimulatedEngine> engine;
  tIndicator32* touchTurnTarget = nullptr;
};

TEST_F(TalkbackPanelWorld, IsMadeHiddenWithTheConsoleWithItsThreeChannelsAndItsControlsBound) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_FALSE(panel->Visible());
  EXPECT_EQ(panel->Left(), 1006 - panel->Width());
  EXPECT_EQ(panel->Top(), 52);
  EXPECT_EQ(panel->Parent(), form.get());
  EXPECT_EQ(TalkbackChannelIDs(), (std::vector<uint16_t>{0x0900, 0x0901, 0x0902}));
  EXPECT_EQ(panel->TitleLabel1->Caption(), "Talkback");
  EXPECT_EQ(panel->CloseButton->Caption(), "CLOSE");
  EXPECT_EQ(panel->SpeakerDimLabel->Caption(), "talk dims speakers");
  EXPECT_EQ(panel->InputCaption->Caption(), "input");
  EXPECT_EQ(panel->MicLabel->Caption(), "trim");
  EXPECT_EQ(panel->GainLabel->Caption(), "gain");
  for (tKXButton32* b : panel->AutoTalkButtons) {
    EXPECT_EQ(b->Caption(), "auto");
    EXPECT_TRUE(b->Visible());
  }
  struct Case {
    const char* Control;
    const tIndicator32* Shown;
    uint16_t Channel;
    uint8_t Module, Parameter, Band;
  };
  std::vector<Case> cases;
  static const char* const kNames[3][4] = {{"talk a", "auto a", "name a", "to a"},
                                           {"talk b", "auto b", "name b", "to b"},
                                           {"talk c", "auto c", "name c", "to c"}};
  for (int k = 0; k < 3; ++k) {
    const uint16_t ch = ChannelIDOf(cgTalkbackOutputs, uint8_t(k));
    cases.push_back({kNames[k][0], panel->TalkButtons[size_t(k)], ch, kTalkbackTrim, 61, 0});
    cases.push_back({kNames[k][1], panel->AutoTalkButtons[size_t(k)], ch, kTalkbackTrim, 227, 0});
    cases.push_back({kNames[k][2], panel->TalkLabels[size_t(k)], ch, kTalkbackTrim, 255, 0});
    cases.push_back({kNames[k][3], panel->TalkToAuxLabels[size_t(k)], ch, kTalkbackTrim, 10, 0});
  }
  cases.push_back({"input route", panel->TalkInputLabel, 0x0C00, 1, 0, 0});
  cases.push_back({"gain", panel->TalkGain, 0x0C00, 1, 1, 0});
  cases.push_back({"gain readout", panel->TalkGainReadout, 0x0C00, 1, 1, 0});
  cases.push_back({"meter", panel->TalkMeter51, 0x0C00, 1, 32, 0});
  cases.push_back({"alternate input", panel->TBAltTallyButton, 0x0C00, 1, 14, 0});
  cases.push_back({"talk dim", panel->SpeakerDimGain, 0x0800, 24, 32, 0});
  cases.push_back({"talk dim readout", panel->SpeakerDimReadout, 0x0800, 24, 32, 0});
  for (const Case& c : cases) {
    const tController* bound = TChannelForm::BoundController(c.Shown);
    ASSERT_NE(bound, nullptr) << c.Control;
    EXPECT_EQ(bound->ID.IDhi(), c.Channel) << c.Control;
    EXPECT_EQ(bound->ID.Module, c.Module) << c.Control;
    EXPECT_EQ(bound->ID.Parameter, c.Parameter) << c.Control;
    EXPECT_EQ(bound->ID.Band, c.Band) << c.Control;
  }
  // The talk switches on the master section's switches, the gain on its
  // encoder 1.
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(SurfaceRecord(0)->Switches[size_t(TTalkbackForm::kTalkSwitches[k])], panel->TalkButtons[size_t(k)]);
  EXPECT_EQ(SurfaceRecord(0)->Rotaries[size_t(TTalkbackForm::kTalkGainEncoder)], panel->TalkGain);
  // The dim level is touched on its readout; the knob takes no touch.
  EXPECT_TRUE(panel->SpeakerDimGain->TouchRect.IsEmpty());
  EXPECT_TRUE(panel->SpeakerDimReadout->TouchRect.Contains(panel->SpeakerDimReadout->Left() - 9,
                                                           panel->SpeakerDimReadout->Top() - 9));
  // The talk labels are touched 8 pixels beyond their edges.
  const gfx::TRect r = panel->TalkToAuxLabels[1]->BoundsRect();
  EXPECT_TRUE(panel->TalkToAuxLabels[1]->TouchRect.Contains(r.Left - 8, r.Bottom + 7));
}

TEST_F(TalkbackPanelWorld, AConsoleWithoutAutoTalkShowsNoAutoKeys) {
  AutoTalkRemoved = true;
  ASSERT_NO_FATAL_FAILURE(Start());
  for (tKXButton32* b : panel->AutoTalkButtons) EXPECT_FALSE(b->Visible());
}

TEST_F(TalkbackPanelWorld, ASessionWithOneTalkbackChannelGetsTheOtherTwoAndStoresThem) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A session of a console that has only talkback channel "a".
  panel->SetChannel(nullptr);
  tGroup* g = TheConsole->FindGroup(cgTalkbackOutputs);
  while (g->Count() > 1) {
    auto* ch = g->Channel(g->Count() - 1);
    g->Delete(g->Count() - 1);
    delete ch;
  }
  const std::string one = dir.path() + "/one.SES", three = dir.path() + "/three.SES";
  ASSERT_EQ(SaveSessionFile(one, fkind::Session), 0);
  // Loaded, its console gets "b" and "c" as the panel is made ...
  ASSERT_EQ(Load(one), 0);
  Settle();
  EXPECT_EQ(TalkbackChannelIDs(), (std::vector<uint16_t>{0x0900, 0x0901, 0x0902}));
  ASSERT_NE(TalkbackPanel(), nullptr);
  EXPECT_NE(TChannelForm::BoundController(TalkbackPanel()->TalkButtons[2]), nullptr);
  // ... and a save keeps them: a console that makes no panel reads all three.
  ASSERT_EQ(SaveSessionFile(three, fkind::Session), 0);
  ScreenLayerHooks.CreateTalkbackPanel = nullptr;
  ASSERT_EQ(Load(three), 0);
  EXPECT_EQ(TalkbackPanel(), nullptr);
  EXPECT_EQ(TalkbackChannelIDs(), (std::vector<uint16_t>{0x0900, 0x0901, 0x0902}));
  ASSERT_EQ(Load(one), 0);
  EXPECT_EQ(TalkbackChannelIDs(), (std::vector<uint16_t>{0x0900}));
}

TEST_F(TalkbackPanelWorld, ATapLatchesTalkTheNextTapEndsItAndAHoldTalksOnlyWhileHeld) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Step {
    uint32_t HeldTicks;
    bool OnWhileHeld, OnAfter;
  };
  struct Case {
    const char* Name;
    int Channel;
    bool Surface;
    std::vector<Step> Steps;
  } cases[] = {
      {"panel a: tap, tap", 0, false, {{30, true, true}, {30, true, false}}},
      {"panel b: hold 0.8 s", 1, false, {{80, true, false}}},
      {"panel c: tap, hold", 2, false, {{30, true, true}, {80, true, false}}},
      {"surface a: tap, tap", 0, true, {{30, true, true}, {30, true, false}}},
      {"surface b: hold 0.8 s, tap, tap", 1, true, {{80, true, false}, {30, true, true}, {20, true, false}}},
      {"surface c: exactly 0.5 s latches", 2, true, {{50, true, true}, {51, true, false}}},
  };
  for (const Case& c : cases) {
    tController* on = TalkOn(c.Channel);
    ASSERT_NE(on, nullptr) << c.Name;
    ASSERT_EQ(on->Value, 0) << c.Name;
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      const Step& s = c.Steps[i];
      const int sw = TTalkbackForm::kTalkSwitches[c.Channel];
      if (c.Surface)
        ProcessSurfaceMessage(0, SwitchMessage(sw, true));
      else
        TouchAt(panel->TalkButtons[size_t(c.Channel)], ui::tsTouch);
      Settle();
      EXPECT_EQ(on->Value != 0, s.OnWhileHeld) << c.Name << " step " << i;
      TickCount += s.HeldTicks;
      if (c.Surface)
        ProcessSurfaceMessage(0, SwitchMessage(sw, false));
      else
        TouchAt(panel->TalkButtons[size_t(c.Channel)], ui::tsRelease);
      Settle();
      EXPECT_EQ(on->Value != 0, s.OnAfter) << c.Name << " step " << i;
      EXPECT_EQ(panel->TalkButtons[size_t(c.Channel)]->Value() != 0, s.OnAfter) << c.Name << " step " << i;
      // The switch's lamp shows it.
      EXPECT_EQ(LEDLit(sw), s.OnAfter) << c.Name << " step " << i;
      // The control room knows who talks: it dims the speakers.
      EXPECT_EQ((ControlRoomModule->TalkActive >> c.Channel) & 1, s.OnAfter ? 1 : 0) << c.Name << " step " << i;
      TickCount += 100;
    }
  }
}

TEST_F(TalkbackPanelWorld, TheEngineHearsTalkGoOnAndOffOnTheChosenBuss) {
  // A console with two mono auxes.
  ConsoleRec = tConsoleRec();
  ConsoleRec.nInputs[0] = 4;
  ConsoleRec.nAuxes[0] = 2;
  ASSERT_NO_FATAL_FAILURE(Start(true));
  // Talk "a" talks to the first aux.
  tChannel* aux = TheConsole->FindGroup(cgAuxOutputs)->Channel(0);
  tController* toAux = TalkbackTrimModules[0]->FindController(uint8_t(aux->ID() & 0xFF), ci::talkbacktrim::TalkToAux);
  ASSERT_NE(toAux, nullptr);
  toAux->SetFromSurfaceNow(false, 1);
  Settle();
  tController* auxTalk = aux->FindModule(mtFader, 0)->FindController(0, ci::fader::TalkOn);
  ASSERT_NE(auxTalk, nullptr);
  // The engine hears it as the talkback input's send to the aux going on:
  // its feed switch, 0 feeding and 1 not.
  const uint8_t auxNumber = uint8_t(aux->ID() & 0xFF);
  tModule* send = TalkbackInputChannel->FindModule(mtAuxSend, auxNumber);
  ASSERT_NE(send, nullptr);
  tController* sendOn = send->FindController(auxNumber, ci::auxsend::SendOn);
  ASSERT_NE(sendOn, nullptr);
  tEngineHeader h;
  send->GetEngineHeader(sendOn->ID, 0, h);
  ASSERT_FALSE(h.IsZero());
  auto talkWords = [&] {
    std::vector<uint32_t> values;
    for (const auto& m : engine->arrived)
      if (m.ID() == h.IDlo() && m.Channel() == h.Channel && m.Band() == h.Band) values.push_back(m.Data(0));
    return values;
  };
  ASSERT_TRUE(engine->Settle());
  // A tap of 0.3 s on the master section's switch: talk on, and it stays.
  Hold(0, 30, true);
  ASSERT_TRUE(engine->Settle());
  EXPECT_EQ(talkWords(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(auxTalk->Value, 1);
  // A press of 0.8 s on the panel leaves it on while held and ends it at the
  // release.
  TouchAt(panel->TalkButtons[0], ui::tsTouch);
  Settle();
  ASSERT_TRUE(engine->Settle());
  EXPECT_EQ(talkWords(), std::vector<uint32_t>{});
  TickCount += 80;
  TouchAt(panel->TalkButtons[0], ui::tsRelease);
  Settle();
  ASSERT_TRUE(engine->Settle());
  EXPECT_EQ(talkWords(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(auxTalk->Value, 0);
}

TEST_F(TalkbackPanelWorld, TheGainIsTheMicGainFromAMicSocketAndElseTheTrim) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    int Kind;
    uint8_t Parameter;
    const char* Label;
  } cases[] = {
      {21, 134, "mic"}, {3, 1, "trim"},  {1, 134, "mic"},  {2, 134, "mic"},  {10, 134, "mic"}, {22, 134, "mic"},
      {24, 134, "mic"}, {35, 134, "mic"}, {80, 134, "mic"}, {81, 134, "mic"}, {84, 134, "mic"}, {85, 134, "mic"},
      {4, 1, "trim"},   {23, 1, "trim"}, {82, 1, "trim"},  {86, 1, "trim"},  {87, 1, "trim"},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(RouteInputFromKind(c.Kind));
    EXPECT_EQ(panel->MicLabel->Caption(), c.Label) << "kind " << c.Kind;
    for (const tIndicator32* gain : {static_cast<const tIndicator32*>(panel->TalkGain),
                                     static_cast<const tIndicator32*>(panel->TalkGainReadout)}) {
      const tController* bound = TChannelForm::BoundController(gain);
      ASSERT_NE(bound, nullptr) << "kind " << c.Kind;
      EXPECT_EQ(bound->ID.Parameter, c.Parameter) << "kind " << c.Kind;
      EXPECT_EQ(bound->ID.Band, 0) << "kind " << c.Kind;
    }
  }
  // The master section's encoder turns the gain bound now.
  ASSERT_NO_FATAL_FAILURE(RouteInputFromKind(21));
  tController* mic = InputController(134, 0);
  const float before = mic->Value;
  ProcessSurfaceMessage(0, std::string{char(smRotary), char(TTalkbackForm::kTalkGainEncoder), char(8)});
  Settle();
  EXPECT_NE(mic->Value, before);
}

TEST_F(TalkbackPanelWorld, TheAlternateInputInUseTakesTheSourceAndTheGain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(RouteInputFromKind(21, 1));
  struct Case {
    float Alternate;
    uint8_t Band;
    uint8_t GainParameter;
    const char* Label;
  } cases[] = {{1, 1, 134, "mic"}, {0, 0, 1, "trim"}, {1, 1, 134, "mic"}};
  tController* alt = InputController(14, 0);
  ASSERT_NE(alt, nullptr);
  for (const Case& c : cases) {
    alt->SetOutputValue(true, false, c.Alternate);
    Settle();
    const tController* route = TChannelForm::BoundController(panel->TalkInputLabel);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->ID.Band, c.Band) << c.Alternate;
    EXPECT_EQ(route->ID.Parameter, 0) << c.Alternate;
    const tController* gain = TChannelForm::BoundController(panel->TalkGain);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->ID.Band, c.Band) << c.Alternate;
    EXPECT_EQ(gain->ID.Parameter, c.GainParameter) << c.Alternate;
    EXPECT_EQ(panel->MicLabel->Caption(), c.Label) << c.Alternate;
  }
}

TEST_F(TalkbackPanelWorld, ThePopUpsOpenBesideTheirColumnAndStayOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Command(1);
  ASSERT_TRUE(panel->Visible());
  const int imageFoot = panel->TalkPanelImage->Top() + panel->TalkPanelImage->Height() - 4;
  // The input's set-up strip: right edges aligned, under the talk section,
  // else above it, else at the foot of the screen.
  for (int top : {52, 400, 768 - panel->Height()}) {
    panel->SetBounds(panel->Left(), top, panel->Width(), panel->Height());
    Tap(panel->TalkInputLabel);
    TTalkbackInputChannelForm* setup = panel->SetupForm;
    ASSERT_NE(setup, nullptr) << top;
    EXPECT_EQ(setup->Channel, TheConsole->FindChannelID(0x0C00));
    EXPECT_EQ(setup->Left() + setup->Width(), panel->Left() + panel->Width()) << top;
    int want = top + imageFoot;
    if (want + setup->Height() > 768) {
      want -= setup->Height() + 18;
      if (want < 32) want = 768 - setup->Height();
    }
    EXPECT_EQ(setup->Top(), want) << top;
    EXPECT_TRUE(setup->Visible());
    // Touched again, it closes.
    Tap(panel->TalkInputLabel);
    EXPECT_EQ(panel->SetupForm, nullptr) << top;
  }
  // A channel's outputs panel over its column; a touch on the same name
  // closes it, on another one opens that one's.
  panel->SetBounds(200, 52, panel->Width(), panel->Height());
  for (int k : {0, 2, 1}) {
    Tap(panel->TalkLabels[size_t(k)]);
    ASSERT_NE(panel->FeedsForm, nullptr) << k;
    EXPECT_EQ(panel->RoutingChannelID, ChannelIDOf(cgTalkbackOutputs, uint8_t(k)));
    EXPECT_EQ(panel->FeedsForm->Channel, TheConsole->FindChannelID(ChannelIDOf(cgTalkbackOutputs, uint8_t(k))));
    EXPECT_EQ(panel->FeedsForm->Left(), 200 + 84 * k);
  }
  Tap(panel->TalkLabels[1]);
  EXPECT_EQ(panel->FeedsForm, nullptr);
  EXPECT_EQ(panel->RoutingChannelID, 0);
  // "a" named, then its name cleared: no channel's pop-up counts as open.
  tChannel* a = TheConsole->FindChannelID(0x0900);
  a->SetChannelName("Stage", false, true, false);
  Settle();
  Tap(panel->TalkLabels[0]);
  ASSERT_EQ(panel->RoutingChannelID, 0x0900);
  a->SetChannelName("Stage", false, true, false);
  Settle();
  EXPECT_EQ(panel->RoutingChannelID, 0x0900);
  a->SetChannelName("", false, true, false);
  Settle();
  EXPECT_EQ(panel->TalkLabels[0]->Caption(), "");
  EXPECT_EQ(panel->RoutingChannelID, 0);
  panel->ClosePopups();
  // Hiding the panel closes what it opened.
  Tap(panel->TalkLabels[0]);
  ASSERT_NE(panel->FeedsForm, nullptr);
  Command(0);
  EXPECT_EQ(panel->FeedsForm, nullptr);
  EXPECT_EQ(panel->RoutingChannelID, 0);
}

TEST_F(TalkbackPanelWorld, TouchingBsDestinationsTwiceOpensAndClosesItsTalkToBussSetUpRightOfAs) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Command(1);
  panel->SetBounds(100, 52, panel->Width(), panel->Height());
  Tap(panel->TalkToAuxLabels[0]);
  ASSERT_NE(panel->TalkToAuxForm, nullptr);
  const int aLeft = panel->TalkToAuxForm->Left();
  EXPECT_EQ(aLeft, 100);
  EXPECT_EQ(panel->RoutingChannelID, 0x0900);
  const tKXLabel32* b = panel->TalkToAuxLabels[1];
  Tap(b);
  TTalkToAuxSetupForm* setup = panel->TalkToAuxForm;
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->Left(), aLeft + 84);
  EXPECT_EQ(setup->Top(), panel->Top() + panel->TalkPanelImage->Top() + b->Top() + b->Height());
  EXPECT_EQ(setup->Channel, TheConsole->FindChannelID(0x0901));
  EXPECT_EQ(panel->RoutingChannelID, 0x0901);
  EXPECT_TRUE(setup->Visible());
  Tap(b);
  EXPECT_EQ(panel->TalkToAuxForm, nullptr);
  EXPECT_EQ(panel->RoutingChannelID, 0);
  // Its own close clears the channel too.
  Tap(b);
  ASSERT_NE(panel->TalkToAuxForm, nullptr);
  delete panel->TalkToAuxForm;
  EXPECT_EQ(panel->TalkToAuxForm, nullptr);
  EXPECT_EQ(panel->RoutingChannelID, 0);
}

TEST_F(TalkbackPanelWorld, TheTalkToBussSetUpOpensBelowItsLabelElseAboveElseAtTheFoot) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Command(1);
  const tKXLabel32* c = panel->TalkToAuxLabels[2];
  const int labelTop = panel->TalkPanelImage->Top() + c->Top(), labelFoot = labelTop + c->Height();
  Tap(c);
  ASSERT_NE(panel->TalkToAuxForm, nullptr);
  const int h = panel->TalkToAuxForm->Height();
  Tap(c);
  ASSERT_EQ(panel->TalkToAuxForm, nullptr);
  enum Where { Below, Above, Foot };
  struct Case {
    const char* Name;
    int PanelTop;
    Where Expected;
  } cases[] = {
      {"room below", 32, Below},
      {"room above only", 768 - panel->Height(), Above},
      // Too tall for either side: the foot of the screen.
      {"neither", 768 - h - labelFoot + 1, Foot},
  };
  for (const Case& k : cases) {
    const bool fitsBelow = k.PanelTop + labelFoot + h <= 768, fitsAbove = k.PanelTop + labelTop - h >= 32;
    const Where where = fitsBelow ? Below : fitsAbove ? Above : Foot;
    if (k.PanelTop < 32 || k.PanelTop > 768 - panel->Height() || where != k.Expected) {
      // The set-up's height leaves this case no place the panel can stand.
      ADD_FAILURE() << k.Name << ": no panel top gives it (set-up height " << h << ")";
      continue;
    }
    panel->SetBounds(0, k.PanelTop, panel->Width(), panel->Height());
    Tap(c);
    ASSERT_NE(panel->TalkToAuxForm, nullptr) << k.Name;
    const int want = where == Below ? k.PanelTop + labelFoot : where == Above ? k.PanelTop + labelTop - h : 768 - h;
    EXPECT_EQ(panel->TalkToAuxForm->Top(), want) << k.Name;
    EXPECT_EQ(panel->TalkToAuxForm->Left(), 2 * 84) << k.Name;
    Tap(c);
  }
}

TEST_F(TalkbackPanelWorld, TheTitleDragsThePanelWithinTheScreen) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Command(1);
  Tap(panel->TalkLabels[0]);
  ASSERT_NE(panel->FeedsForm, nullptr);
  auto touch = [&](int State, int x, int y) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(State), ui::TouchPoint(x, y), 0};
    panel->WndProc(m);
  };
  struct Case {
    int DX, DY, Left, Top;
  } cases[] = {
      {-100, 50, 1006 - TTalkbackForm::kWidth - 100, 102},
      {-2000, -2000, 0, 32},
      {3000, 3000, 1024 - TTalkbackForm::kWidth, 768 - TTalkbackForm::kHeight},
  };
  for (const Case& c : cases) {
    panel->SetBounds(1006 - TTalkbackForm::kWidth, 52, panel->Width(), panel->Height());
    const int x = panel->TitleLabel1->Left() + 10, y = panel->TitleLabel1->Top() + 5;
    touch(ui::tsTouch, x, y);
    // The press closes the pop-ups.
    EXPECT_EQ(panel->FeedsForm, nullptr);
    touch(ui::tsMove, x + c.DX, y + c.DY);
    touch(ui::tsRelease, x + c.DX, y + c.DY);
    EXPECT_EQ(panel->Left(), c.Left) << c.DX;
    EXPECT_EQ(panel->Top(), c.Top) << c.DY;
    EXPECT_FALSE(panel->TouchMoving);
  }
}

TEST_F(TalkbackPanelWorld, TheDimReadoutPutsTheDimKnobOnTheTouchTurnEncoderUntilThePanelHides) {
  ASSERT_NO_FATAL_FAILURE(Start());
  tIndicator32*& target = touchTurnTarget;
  ChannelFormHooks.SetTouchTurnControl = [this](int, tIndicator32* Control, tIndicator32*) {
    touchTurnTarget = Control;
  };
  ChannelFormHooks.TouchTurnTarget = [this](int) { return touchTurnTarget; };
  Command(1);
  // Beside the readout, within the dim section's touch area.
  const tKXLabel32* r = panel->SpeakerDimReadout;
  sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(r->Left() - 6, r->Top() - 6), 0};
  panel->WndProc(m);
  sys::TMessage up{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsRelease), ui::TouchPoint(r->Left() - 6, r->Top() - 6), 0};
  panel->WndProc(up);
  EXPECT_EQ(target, panel->SpeakerDimGain);
  // The encoder turns the talk dim.
  tController* dim = ControlRoomModule->TalkDimControl;
  ASSERT_NE(dim, nullptr);
  const float before = dim->Value;
  panel->SpeakerDimGain->SetValue(panel->SpeakerDimGain->Value() + 20);
  panel->SpeakerDimGain->Change();
  Settle();
  EXPECT_NE(dim->Value, before);
  Command(0);
  EXPECT_EQ(target, nullptr);
}

TEST_F(TalkbackPanelWorld, ThePanelCommandShowsAndHidesAndTheMenuRowFollows) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const tCommandRec* rec = CommandList->Find(kTalkbackCommand, 0);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Description, "Talkback panel");
  EXPECT_EQ(rec->MacroGroup, mgViewing);
  EXPECT_EQ(rec->MinValue, 0);
  EXPECT_EQ(rec->MaxValue, 1);
  struct Case {
    bool Before;
    int32_t Value;
    bool After;
  } cases[] = {
      {false, 1, true}, {true, 1, true},  {true, 0, false}, {false, 0, false}, {false, -1, true},
      {true, -1, false}, {true, 2, false}, {false, 2, false},
  };
  // The menu's "Talkback" row runs 2400/0 and is lit while the panel shows.
  Initialising = false;
  tKXButton32* row = nullptr;
  for (int i = 0; i < form->ComponentCount() && !row; ++i)
    if (auto* b = dynamic_cast<tKXButton32*>(form->Components(i)); b && b->MessageHeader() >> 16 == kTalkbackCommand)
      row = b;
  ASSERT_NE(row, nullptr);
  for (const Case& c : cases) {
    Command(c.Before ? 1 : 0);
    ASSERT_EQ(panel->Visible(), c.Before);
    Command(c.Value);
    EXPECT_EQ(panel->Visible(), c.After) << c.Before << " " << c.Value;
    form->RefreshMenuButtons();
    EXPECT_EQ(row->Value() != 0, c.After) << c.Before << " " << c.Value;
  }
  // "CLOSE" runs the command.
  Command(1);
  Tap(panel->CloseButton);
  EXPECT_FALSE(panel->Visible());
}

TEST_F(TalkbackPanelWorld, LooksAsDrawn) {
  ConsoleRec = tConsoleRec();
  ConsoleRec.nInputs[0] = 4;
  ConsoleRec.nAuxes[0] = 2;
  ConsoleRec.nGroups[1] = 2;
  ASSERT_NO_FATAL_FAILURE(Start());
  Command(1);
  // The talkback input on the console's own first mic input; "b" named,
  // talking to an aux and a group.
  tController* route = InputController(0, 0);
  route->SetOutputValue(true, false, BitsFloat(int32_t(uint32_t(28 << 8) << 16)));
  TheConsole->FindChannelID(0x0901)->SetChannelName("Stage", false, true, false);
  tChannel* aux = TheConsole->FindGroup(cgAuxOutputs)->Channel(0);
  tChannel* group = TheConsole->FindGroup(cgGroupOutputs)->Channel(1);
  tTalkbackTrimModule* b = TalkbackTrimModules[1];
  b->FindController(uint8_t(aux->ID() & 0xFF), ci::talkbacktrim::TalkToAux)->SetFromSurfaceNow(false, 1);
  b->FindController(uint8_t(group->ID() & 0xFF), ci::talkbacktrim::TalkToGroup)->SetFromSurfaceNow(false, 1);
  Settle();
  Hold(1, 30, false);
  EXPECT_EQ(TalkOn(1)->Value, 1);
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(panel->Width(), panel->Height());
  shot.CopyPixels(0, 0, panel->BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "talkback_panel"));
}

// ---- Mirrored consoles ----

class TalkbackPanelMirroring : public nettest::NetConsoleWorld {
protected:
  void SetUp() override {
    NetConsoleWorld::SetUp();
    InstallTalkbackPanel();
  }
  void TearDown() override {
    NetConsoleWorld::TearDown();
    ScreenLayerHooks.CreateTalkbackPanel = nullptr;
    ScreenLayerHooks.FreeTalkbackPanel = nullptr;
  }
  std::vector<std::tuple<int, int, int, int>> Sent() const {
    std::vector<std::tuple<int, int, int, int>> out;
    for (auto& m : PeerSim->Received())
      if (m.IDhi() == kTalkbackCommand) out.emplace_back(m.Category(), m.IDlo(), m.ListIndex(), m.IntValue());
    return out;
  }
};

TEST_F(TalkbackPanelMirroring, ALocalChangeGoesToThePeerAndThePeersActsHereWithoutComingBack) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  MirroringMode = 2;
  netsim::tNetPeerSim& peer = MirroringPeer();
  peer.ClearReceived();
  TTalkbackForm* panel = TalkbackPanel();
  ASSERT_NE(panel, nullptr);
  // The peer shows it here.
  peer.Send(netsim::CommandMessage(11, kTalkbackCommand, 0, 0, 1));
  ASSERT_TRUE(TickUntil([&] { return panel->Visible(); }));
  // Local ones go out as the state reached; from elsewhere, or with no
  // change, nothing goes.
  CommandList->Execute(kTalkbackCommand, 0, 0, -1, true);
  CommandList->Execute(kTalkbackCommand, 0, 0, 0, true);
  CommandList->Execute(kTalkbackCommand, 0, 0, 1, false);
  CommandList->Execute(kTalkbackCommand, 0, 0, 2, true);
  const std::vector<std::tuple<int, int, int, int>> want = {{11, 0, 0, 0}, {11, 0, 0, 0}};
  EXPECT_TRUE(TickUntil([&] { return Sent().size() >= want.size(); }));
  EXPECT_EQ(Sent(), want);
  EXPECT_FALSE(panel->Visible());
}

}  // namespace talkbackpaneltest
