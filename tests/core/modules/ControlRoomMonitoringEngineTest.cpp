// The control room's monitoring against the engine simulator: source
// buttons connect their sources to the monitor matrix and send its nodes,
// speaker buttons route the speaker sets to their output sockets and send
// the speaker levels, dim and talkback dim those levels, toggles switch
// the source keys, and the headphones follow their source.
#include "ModuleEngineFixture.h"

#include <algorithm>

#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "core/modules/SoloModule.h"
#include "core/modules/MonitorMatrix.h"
#include "core/modules/MonitorSources.h"

using namespace moduletest;

namespace {

constexpr uint8_t kMatrixModule = 8, kOutputModule = 16, kDelayModule = 19;
constexpr uint8_t kInputRoute = 0, kNodeGain = 36, kNodeOff = 37, kOutputGain = 33, kOutputDelay = 8;
constexpr uint16_t kSection3 = 0x3000;
constexpr uint16_t kMonitoringID = 0x0800;

int32_t OutSocket(int n) { return kRack0Output + (n << 16); }

class Monitoring : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    ResetLists();
    BuildConsole();
    cr = ControlRoomModule;
    ASSERT_NE(cr, nullptr);
    ASSERT_NE(cr->MonitorMatrix, nullptr);
    mon = TheConsole->FindChannelID(kMonitoringID);
    ASSERT_NE(mon, nullptr);
    // With nothing soloed and no source selected the solo busses' no-solo
    // source holds the matrix; these tests start from an empty one.
    for (tSoloModule* s : SoloModules)
      if (s && s->NoSoloSourceControl) Change(s->NoSoloSourceControl, 0);
    ASSERT_EQ(cr->MonitorMatrix->SourceCount(), 0);
  }
  void TearDown() override {
    ModuleEngine::TearDown();
    ResetLists();
  }
  static void ResetLists() {
    SourcesList().Clear();
    SpeakersList().Clear();
    SpeakersList().LastAssignedID = 0;
    MonitoringToggles = {};
  }

  // A source of a channel's width, its routes from the channel, on a button.
  static tAudioSource* AddSource(tChannel* From, uint8_t Button) {
    auto* s = new tAudioSource(From->StereoMode());
    s->SetSourceRoutes(From);
    s->AssignedButton = Button;
    SourcesList().Add(s);
    return s;
  }
  // A speaker set feeding the local rack's output sockets from First on.
  static tSpeakers* AddSpeakers(uint8_t Width, uint8_t Button, int First, const std::string& Name = "") {
    auto* set = new tSpeakers(Width);
    set->AssignedButton = Button;
    set->Name = Name;
    for (int i = 0; i < Width; ++i) set->SpeakerData[size_t(i)].OutputRoute = OutSocket(First + i);
    SpeakersList().Add(set);
    return set;
  }
  static tController* SocketRoute(int32_t Route) {
    tChannel* ch = TheConsole->FindChannelID(uint16_t(uint32_t(Route) >> 16));
    return ch && ch->Count() > 0 ? ch->Module(0)->FindController(0, 0) : nullptr;
  }
  // The two messages of one node as the matrix sends them.
  static std::vector<tMsg> Node(int Output, int Input, float Gain) {
    return {{kMatrixModule, kNodeOff, uint16_t(Output), uint16_t(Input - 1), Gain == 0 ? 1u : 0u},
            {kMatrixModule, kNodeGain, uint16_t(Output), uint16_t(Input - 1), W(Gain)}};
  }
  static std::vector<tMsg> Gains(const std::vector<tMsg>& v) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Module == kOutputModule && m.Parameter == kOutputGain) r.push_back(m);
    return r;
  }
  static std::vector<tMsg> OutputGains(std::initializer_list<float> Gains) {
    std::vector<tMsg> r;
    uint16_t n = 0;
    for (float g : Gains) r.push_back({kOutputModule, kOutputGain, kSection3, n++, W(g)});
    return r;
  }
  // The routes of the matrix inputs and the header each one carries.
  static std::vector<tMsg> InputRoutes(const std::vector<tMsg>& v) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Module == kMatrixModule && m.Parameter == kInputRoute) r.push_back(m);
    return r;
  }
  static tMsg InputRoute(int Input, const tEngineHeader& Source) {
    return {kMatrixModule, kInputRoute, 0, uint16_t(Input - 1), Source.IsZero() ? 0u : Source.Word1() & 0xFFFF0000u,
            Source.Word2()};
  }
  static tEngineHeader SignalOf(tChannel* ch, int Leg = 0) {
    tEngineHeader h;
    ch->ResultSignalID(h);
    h.Channel = uint16_t(h.Channel + Leg);
    return h;
  }

  tCRModule* cr = nullptr;
  tChannel* mon = nullptr;
};

// A source button connects the sources on it: each leg takes the next free
// matrix input, which is routed to the leg's signal and sends its nodes to
// the monitoring width; releasing the button unroutes and silences them.
TEST_F(Monitoring, SourceButtonsConnectTheirSourcesToTheMonitorMatrix) {
  tChannel* aux = Output(cgAuxOutputs, smStereo);
  tChannel* wide = Input(sm51);
  ASSERT_NE(aux, nullptr);
  ASSERT_NE(wide, nullptr);
  AddSource(aux, 1);
  AddSource(wide, 2);
  ASSERT_EQ(modules::LegsOf(mon), 2);

  std::vector<tMsg> sent = Queue(cr->SourceControls[1], 1);
  EXPECT_EQ(cr->SourcesSelected, 1u << 1);
  EXPECT_EQ(InputRoutes(sent), (std::vector<tMsg>{InputRoute(1, SignalOf(aux, 0)), InputRoute(2, SignalOf(aux, 1))}));
  // A stereo leg feeds its own side of a stereo monitor at unity.
  std::vector<tMsg> nodes;
  for (const tMsg& m : sent)
    if (m.Module == kMatrixModule && m.Parameter != kInputRoute) nodes.push_back(m);
  std::vector<tMsg> want;
  for (auto part : {Node(0, 1, 1), Node(1, 1, 0), Node(0, 2, 0), Node(1, 2, 1)}) want.insert(want.end(), part.begin(), part.end());
  EXPECT_EQ(nodes, want);

  // The 5.1 source takes the six inputs after them; its centre leg feeds
  // both sides of the stereo monitor at -13 dB.
  sent = Queue(cr->SourceControls[2], 1);
  std::vector<tMsg> routes = InputRoutes(sent);
  ASSERT_EQ(routes.size(), 6u);
  for (int leg = 0; leg < 6; ++leg) EXPECT_EQ(routes[size_t(leg)], InputRoute(3 + leg, SignalOf(wide, leg))) << leg;
  EXPECT_EQ(cr->MonitorMatrix->UnusedInputs(), 56);
  const std::vector<tMsg> centre = Node(0, 4, 0.2239f);
  EXPECT_NE(std::search(sent.begin(), sent.end(), centre.begin(), centre.end()), sent.end());

  // Releasing the stereo source gives its inputs back: unrouted, every one
  // of the 16 nodes off.
  sent = Queue(cr->SourceControls[1], 0);
  EXPECT_EQ(InputRoutes(sent), (std::vector<tMsg>{InputRoute(1, tEngineHeader()), InputRoute(2, tEngineHeader())}));
  EXPECT_EQ(Only(sent, kNodeOff).size(), 32u);
  EXPECT_EQ(cr->MonitorMatrix->UnusedInputs(), 58);
  EXPECT_EQ(cr->MonitorMatrix->InputFeed(1), nullptr);
  EXPECT_EQ(cr->SourcesSelected, 1u << 2);
}

// A button whose sources need more inputs than the other buttons leave is
// refused and shows off; a button without sources too.
TEST_F(Monitoring, ASourceButtonThatDoesNotFitIsRefused) {
  tChannel* wide = Input(sm51);
  for (int i = 0; i < 10; ++i) AddSource(wide, 1);  // 60 legs
  AddSource(wide, 2);                               // 6 more
  Queue(cr->SourceControls[1], 1);
  EXPECT_EQ(cr->MonitorMatrix->UnusedInputs(), 4);
  const std::vector<tMsg> sent = Queue(cr->SourceControls[2], 1);
  EXPECT_EQ(cr->SourceControls[2]->OutputValue, 0);
  EXPECT_EQ(cr->SourcesSelected, 1u << 1);
  EXPECT_TRUE(InputRoutes(sent).empty());
  Queue(cr->SourceControls[3], 1);
  EXPECT_EQ(cr->SourceControls[3]->OutputValue, 0);
}

// A speaker button routes its set: each speaker's output socket takes the
// monitoring signal of its leg and the monitor outputs get the speaker
// level; the next button takes the old set's sockets off the air, narrows
// the monitoring channel and names it.
TEST_F(Monitoring, SpeakerButtonsSwitchBetweenSpeakerSets) {
  tSpeakers* a = AddSpeakers(smStereo, 1, 0, "Mains");
  AddSpeakers(smMono, 2, 2);
  Change(cr->SpeakerLevelControl, -10);

  std::vector<tMsg> sent = Queue(cr->SpeakerControls[0], 1);
  EXPECT_EQ(cr->CurrentSpeaker, 1);
  EXPECT_EQ(cr->CurrentSpeakers(), a);
  // The whole change is bracketed for the engine.
  ASSERT_FALSE(sent.empty());
  const auto brackets = Only(sent, 0x19);
  ASSERT_GE(brackets.size(), 2u);
  EXPECT_EQ(brackets.front().Data, 0u);
  EXPECT_EQ(brackets.back().Data, 1u);
  for (int leg = 0; leg < 2; ++leg) {
    tController* rc = SocketRoute(OutSocket(leg));
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(modsupport::RouteOf(rc->OutputValue), int32_t(uint32_t(kMonitoringID) << 16 | uint32_t(leg) << 8 | 24))
        << leg;
  }
  // The socket routes carry the monitoring legs' signals.
  tEngineHeader monitor;
  cr->GetResultSignalID(0, monitor);
  int routed = 0;
  for (const tMsg& m : sent)
    if (m.Parameter == 0 && m.Data == (monitor.Word1() & 0xFFFF0000u)) {
      EXPECT_EQ(m.Data1 >> 16, uint32_t(monitor.Channel + routed));
      ++routed;
    }
  EXPECT_EQ(routed, 2);
  EXPECT_EQ(Gains(sent), OutputGains({DBToGain(-10), DBToGain(-10)}));
  EXPECT_EQ(mon->Title(), "Mains");

  // B: A's button goes off, its sockets carry nothing, the monitoring
  // channel is mono and takes the default name.
  sent = Queue(cr->SpeakerControls[1], 1);
  EXPECT_EQ(cr->CurrentSpeaker, 2);
  EXPECT_EQ(cr->SpeakerControls[0]->OutputValue, 0);
  EXPECT_FALSE(dynamic_cast<tOutputSocketModule*>(TheConsole->FindChannelID(0x4E00)->Module(0))->Active);
  EXPECT_EQ(modules::LegsOf(mon), 1);
  EXPECT_EQ(mon->Title(), "Monitoring");
  EXPECT_EQ(Gains(sent), OutputGains({DBToGain(-10)}));
  EXPECT_EQ(modsupport::RouteOf(SocketRoute(OutSocket(2))->OutputValue), int32_t(uint32_t(kMonitoringID) << 16 | 24));

  // A button without a set switches nothing and goes back off.
  Queue(cr->SpeakerControls[2], 1);
  EXPECT_EQ(cr->SpeakerControls[2]->OutputValue, 0);
  EXPECT_EQ(cr->CurrentSpeakers(), nullptr);
}

// Dim and talkback lower the current set's level; the speaker trims and a
// calibrated level apply on top, a real mute silences.
TEST_F(Monitoring, DimAndTalkbackDimTheSpeakerLevels) {
  tSpeakers* set = AddSpeakers(smStereo, 1, 0);
  set->SpeakerData[1].TrimLevel = -2;
  Change(cr->SpeakerLevelControl, -10);
  Queue(cr->SpeakerControls[0], 1);
  const float dim = cr->DimLevelControl->OutputValue;

  EXPECT_EQ(Gains(Change(cr->DimSwitchControl, 1)), OutputGains({DBToGain(-10 + dim), DBToGain(-10 + dim) * DBToGain(-2)}));
  EXPECT_EQ(cr->SpeakerMuteControl->OutputValue, 2);
  EXPECT_EQ(Gains(Change(cr->DimSwitchControl, 0)), OutputGains({DBToGain(-10), DBToGain(-10) * DBToGain(-2)}));

  // Talk on: the talk dim applies while any talkback channel talks.
  tTalkbackTrimModule* tb = TalkbackTrimModules[0];
  ASSERT_NE(tb, nullptr);
  Change(cr->TalkDimControl, -12);
  const std::vector<tMsg> talk = Change(tb->TalkOnControl, 1);
  EXPECT_EQ(Gains(talk), OutputGains({DBToGain(-22), DBToGain(-22) * DBToGain(-2)}));
  EXPECT_EQ(Gains(Change(tb->TalkOnControl, 0)), OutputGains({DBToGain(-10), DBToGain(-10) * DBToGain(-2)}));

  // The set's calibrated level 2 stands in for the speaker level.
  set->OnFlags = 2;
  set->CalibratedLevel[1] = -20;
  EXPECT_EQ(Gains(Change(cr->SpeakerLevelControl, -5)), OutputGains({DBToGain(-20), DBToGain(-20) * DBToGain(-2)}));
  EXPECT_EQ(Gains(Change(cr->SpeakerMuteControl, 1)), OutputGains({0, 0}));
}

// The speaker delay switch keeps the set's delay flag and sends the
// speakers' delays only while it is on.
TEST_F(Monitoring, SpeakerDelaysGoOnlyWhileTheDelayIsOn) {
  tSpeakers* set = AddSpeakers(smStereo, 1, 0);
  set->SpeakerDelays = {0.002f, 0.004f};
  Queue(cr->SpeakerControls[0], 1);
  auto delays = [](const std::vector<tMsg>& v) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Module == kDelayModule && m.Parameter == kOutputDelay) r.push_back(m);
    return r;
  };
  EXPECT_EQ(delays(Change(cr->SourceControls[13], 1)),
            (std::vector<tMsg>{{kDelayModule, kOutputDelay, kSection3, 0, W(0.002f)},
                               {kDelayModule, kOutputDelay, kSection3, 1, W(0.004f)}}));
  EXPECT_EQ(set->OnFlags & tSpeakers::kDelayOn, tSpeakers::kDelayOn);
  EXPECT_EQ(delays(Change(cr->SourceControls[13], 0)),
            (std::vector<tMsg>{{kDelayModule, kOutputDelay, kSection3, 0, W(0)}, {kDelayModule, kOutputDelay, kSection3, 1, W(0)}}));
  // The insert cannot come on for a set without insert routes.
  Change(cr->SourceControls[0], 1);
  EXPECT_EQ(set->OnFlags & tSpeakers::kInsertOn, 0);
  EXPECT_EQ(cr->SourceControls[0]->OutputValue, 0);
}

// A toggle switches the source keys by its table; run again while its
// state holds, its tog-on entries go off.
TEST_F(Monitoring, TogglesSwitchTheSourceKeys) {
  tChannel* aux = Output(cgAuxOutputs, smStereo);
  AddSource(aux, 1);
  AddSource(Input(smMono), 2);
  MonitoringToggles[0][1] = taTogOn;
  MonitoringToggles[0][2] = taOff;
  Queue(cr->SourceControls[2], 1);
  tController* toggle = cr->FindController(0, 95);
  ASSERT_NE(toggle, nullptr);

  Queue(toggle, 1);
  ServiceRTControls();
  EXPECT_EQ(cr->SourceControls[1]->OutputValue, 1);
  EXPECT_EQ(cr->SourceControls[2]->OutputValue, 0);
  EXPECT_EQ(cr->SourcesSelected, 1u << 1);
  // Pressed again (the key's value stays, so the panel runs it itself).
  cr->ExecuteToggle(0);
  ServiceRTControls();
  ServiceRTControls();
  EXPECT_EQ(cr->SourceControls[1]->OutputValue, 0);
  EXPECT_EQ(cr->SourcesSelected, 0u);
}

// The headphone outputs take the headphones source; the right one the
// source's right leg.
TEST_F(Monitoring, HeadphonesTakeTheirSourcesRightLeg) {
  tChannel* aux = Output(cgAuxOutputs, smStereo);
  const int32_t route = int32_t(uint32_t(aux->ID()) << 16);
  Change(cr->HeadphonesSourceControl, BitsFloat(route));
  EXPECT_EQ(modsupport::RouteOf(SocketRoute(int32_t(19714u << 16))->OutputValue), route);
  EXPECT_EQ(modsupport::RouteOf(SocketRoute(int32_t(19715u << 16))->OutputValue), route | 1 << 8);
}

}  // namespace
