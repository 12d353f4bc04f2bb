// The routing panel over a built console: ports, socket groups and signals
// listed from the socket-group lists, a route applied through the route
// controller, rippled over the following channels, removed again, and the
// refusals: own channel, outputs in use (confirmed or, for speakers, not),
// and the usage of an input named.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/ConfirmForms.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "core/model/Module.h"
#include "core/modules/MonitorSources.h"
#include "core/modules/SocketModules.h"
#include "screens/io/model/RouteValues.h"
#include "screens/io/routing/Routing.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestTree.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "network/ConsoleNetwork.h"
#include "platform/sys/Sys.h"

namespace {

// Fixture for the panel tests. It builds a small console, puts one routing form over it and
// collects the text of the messages the panel raises. Tests drive the form's own methods and then
// read the model's controllers, so a check covers the route made and not just the lit buttons.
class RoutingPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    // Information and warnings go into the same list in the order raised, so a test can count all
    // messages at once. The completion callback is dropped and not called.
    ModelConsoleHooks.ShowInformation = [this](const std::string& t, int, std::function<void()>) { infos.push_back(t); };
    ModelConsoleHooks.ShowWarning = [this](const std::string& t, int, std::function<void()>) { infos.push_back(t); };
    tConsole::BuildSocketGroups(true);
    // Rack 4 is a plug-in server: a send/return rack.
    RackTable[4].RackType = kWavesRackType;
    RackTable[4].ChannelMode = 64;
    SetRackCardTypes(4, kWavesRackType);
    tConsoleRec rec;
    rec.nInputs[0] = 2;  // mono
    // With the two mono inputs built first, group 1 runs Ch01 and Ch02 mono, then Ch03 to Ch06
    // stereo. This is why the first stereo input is titled Ch03 below.
    rec.nInputs[1] = 4;  // stereo
    rec.nAuxes[0] = 2;
    rec.nGroups[5] = 1;  // a 5.1 group
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
    form = new TRoutingForm(nullptr);
  }
  // The form goes first, while the console it points into still exists. The source and speaker
  // lists are reached through global accessors, so entries left there would reach the next test.
  // The hooks capture this fixture and must be cleared before it is destroyed.
  void TearDown() override {
    delete form;
    SourcesList().Clear();
    SpeakersList().Clear();
    ModelConsoleHooks.ShowInformation = nullptr;
    ModelConsoleHooks.ShowWarning = nullptr;
    ConsoleWorld::TearDown();
  }
  // Collects a group's channels of one width in group order: mode 1 is mono, 2 stereo and 6 a 5.1
  // channel. A missing group gives an empty vector, because the loop condition tests the pointer
  // first. Callers that take element 0 rely on the counts built in SetUp.
  static std::vector<tChannel*> Channels(int Group, int Mode) {
    std::vector<tChannel*> v;
    const tGroup* g = tConsole::FindGroup(uint8_t(Group));
    for (int32_t i = 0; g && i < g->Count(); ++i)
      if (g->Channel(i)->ChannelStereoMode() == Mode) v.push_back(g->Channel(i));
    return v;
  }
  // Takes the module before the parameter, while tControlID wants the parameter first; the swap
  // happens here. The result can be null when the channel has no such control, so tests that are
  // not sure of it check.
  static tController* Control(tChannel* c, uint8_t Module, uint8_t Parameter, uint8_t Band = 0) {
    return FindChannelControl(c, tControlID(Parameter, Module, Band, 0, 0));
  }
  // Reads the controller's present output value back as a socket address; 0 means that nothing is
  // routed.
  static int32_t Route(const tController* c) { return RouteFromValue(c->OutputValue); }
  // Finds a button by the route it carries in its message header. Hidden buttons are skipped, so
  // the signal's port and group have to be chosen first or the result is null.
  tKXButton32* SignalButton(int32_t Route) const {
    for (tKXButton32* b : form->SignalButtons)
      if (b->IsVisible() && int32_t(b->MessageHeader()) == Route) return b;
    return nullptr;
  }
  // Sets the new state before calling the form's handler, since the press and the release of a
  // signal differ just by that value. The handler is called directly, so this also gets through to
  // a disabled button. A failed assertion here leaves this helper, not the calling test.
  void Press(tKXButton32* b, bool On = true) {
    ASSERT_NE(b, nullptr);
    b->SetValue(On);
    form->SignalButtonChange(b);
  }
  // Owned by the fixture. A test that deletes it early sets it to null, so that TearDown's delete
  // does nothing.
  TRoutingForm* form = nullptr;
  std::vector<std::string> infos;
};

// Rack 1's first input card: its sockets 0x1D00nnnn.
constexpr int32_t kRack1Input = 0x1D000000;
// A route carries the port in its top byte and the socket index, from 0, in the next one.
// Socket(kRack1Input, 6) is 0x1D060000: port 0x1D, which is 29, and its seventh socket.
int32_t Socket(int32_t Base, int Index) { return Base + (Index << 16); }

TEST_F(RoutingPanel, ListsPortsGroupsAndSignalsAndTitlesTheRoute) {
  tChannel* st = Channels(1, 2)[0];
  // Band 0 of the input module is the main input; band 1, used further down, is the alternate one.
  form->SetRouteController(Control(st, mtInput, 0), false);
  EXPECT_EQ(form->Title(), "Ch03 Main Input Route");
  EXPECT_EQ(form->nSignals, 2);
  ASSERT_GE(form->Ports.size(), 3u);
  EXPECT_EQ(form->Ports[0], 27);
  EXPECT_EQ(form->Ports[1], 28);
  EXPECT_EQ(form->Ports[2], 29);
  EXPECT_EQ(form->PortButtons[0]->Caption(), "INTERNAL");
  form->ChangePort(29);
  ASSERT_GT(form->PortCount, 0);
  // Choosing a port fills the group list but selects nothing, so GroupCount stays 0 until
  // ChangeGroup is called.
  EXPECT_EQ(form->PortGroupIndex, -1) << "no group until one is chosen";
  EXPECT_EQ(form->GroupCount, 0);
  // PortGroups holds line indexes into InputSocketGroups, not group numbers, and ChangeGroup
  // expects such an index.
  form->ChangeGroup(form->PortGroups[0]);
  ASSERT_EQ(form->GroupCount, 8);
  EXPECT_EQ(form->GroupSignals[6], Socket(kRack1Input, 6));
  // A port outside the panel's side falls back to INTERNAL; its groups
  // are the console's own.
  form->ChangePort(90);
  // The route is an input, whose ports start at 27, while 90 lies among the output ports that
  // start at 77.
  EXPECT_EQ(form->PortID, 27);
  // Bits 8 to 15 of a line's second value are its group number. Rack inputs are numbered from 28
  // up, so anything below that belongs to the console itself.
  for (uint16_t i : form->PortGroups) EXPECT_LT(InputSocketGroups.Lines[i].second >> 8 & 0xFF, 28u);
  // The alternate input and a mono channel's direct outputs.
  form->SetRouteController(Control(st, mtInput, 0, 1), false);
  EXPECT_EQ(form->Title(), "Ch03 Alt Input Route");
  tChannel* mono = Channels(1, 1)[0];
  form->SetRouteController(Control(mono, mtOutputRouting, 254), false);
  EXPECT_EQ(form->Title(), "Ch01 Direct Output Routes");
  EXPECT_TRUE(form->IsOutput);
  EXPECT_TRUE(form->AllowMultiple);
  // The output side has its own list, with 77 in the place that 27 has for inputs.
  EXPECT_EQ(form->Ports[0], 77);
}

TEST_F(RoutingPanel, PortsGroupsAndSignalsAreFilteredByTheRoute) {
  tChannel* mono = Channels(1, 1)[0];
  // Translates the panel's line indexes into group numbers. It captures by reference and reads the
  // form anew at each call, so it has to be called again after every ChangePort.
  auto groupsOf = [&] {
    std::vector<int> groups;
    for (uint16_t i : form->PortGroups) groups.push_back(int(InputSocketGroups.Lines[i].second >> 8 & 0xFF));
    return groups;
  };
  // Insert A's return may come from channels; insert B's not.
  form->SetRouteController(Control(mono, mtInsert, 0, 0), false);
  form->ChangePort(27);
  const auto a = groupsOf();
  EXPECT_NE(std::count(a.begin(), a.end(), 1), 0);
  form->SetRouteController(Control(mono, mtInsert, 0, 1), false);
  form->ChangePort(27);
  // Groups 1 to 6, 11 and 16 must be absent for band 1, whereas band 0 above still offered group 1
  // on the same port.
  for (int g : groupsOf()) EXPECT_TRUE(!((g >= 1 && g <= 6) || g == 11 || g == 16)) << g;
  // The INTERNAL sources the panel never offers.
  form->SetRouteController(Control(mono, mtInput, 0), false);
  form->ChangePort(27);
  int misc = -1;
  for (uint16_t i : form->PortGroups)
    if ((InputSocketGroups.Lines[i].second >> 8) == 27) misc = i;
  ASSERT_GE(misc, 0);
  form->ChangeGroup(misc);
  for (int32_t r : form->GroupSignals) {
    const int n = RouteIndex(r);
    // Indexes 0, 1, 5, 6 and 7 of group 27 must not be listed; 2, 3, 4 and those from 8 on may be.
    EXPECT_FALSE(n <= 1 || (n >= 5 && n <= 7)) << n;
  }
  // A rack port lists only its own groups.
  form->ChangePort(30);
  // Port 30 is 28 plus rack number 2, and on a rack port the group number equals the port number.
  for (int g : groupsOf()) EXPECT_EQ(g, 30);
}

TEST_F(RoutingPanel, AStereoInputRippledOverThreeChannelsTakesThePairsInTurnAndUnroutingGivesThemBack) {
  auto st = Channels(1, 2);
  ASSERT_EQ(st.size(), 4u);
  form->SetRouteController(Control(st[0], mtInput, 0), false);
  // The argument counts the channels that follow the first, so 2 makes three channels in all.
  form->SetRippling(2);
  form->ChangePort(29);
  form->ChangeGroup(form->PortGroups[0]);
  Press(SignalButton(Socket(kRack1Input, 6)));
  // A stereo input uses two sockets, so the ripple steps by two: from socket 6 the three inputs
  // start at 6, 8 and 10. The fourth stereo input lies beyond the ripple and stays unrouted.
  EXPECT_EQ(Route(Control(st[0], mtInput, 0)), Socket(kRack1Input, 6));
  EXPECT_EQ(Route(Control(st[1], mtInput, 0)), Socket(kRack1Input, 8));
  EXPECT_EQ(Route(Control(st[2], mtInput, 0)), Socket(kRack1Input, 10));
  EXPECT_EQ(Route(Control(st[3], mtInput, 0)), 0);
  // Without mirroring, the whole ripple is carried out within the key press and leaves nothing for
  // a later tick.
  EXPECT_FALSE(form->RipplePending());
  // Both legs of the pair are lit.
  EXPECT_EQ(SignalButton(Socket(kRack1Input, 6))->Value(), 1);
  EXPECT_EQ(SignalButton(Socket(kRack1Input, 7))->Value(), 1);
  EXPECT_EQ(SignalButton(Socket(kRack1Input, 5))->Value(), 0);
  // Released: the route and its ripple go.
  Press(SignalButton(Socket(kRack1Input, 7)), false);
  // The key released was socket 7, the second leg of the pair. Either leg takes the whole route
  // away, and the channels rippled from it lose theirs as well.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Route(Control(st[size_t(i)], mtInput, 0)), 0) << i;
  EXPECT_TRUE(infos.empty()) << (infos.empty() ? "" : infos[0]);
}

TEST_F(RoutingPanel, MirroredRipplesGoOnFromTheTickAndNeverInOneGo) {
  auto st = Channels(1, 2);
  form->SetRouteController(Control(st[0], mtInput, 0), false);
  form->SetRippling(2);
  form->ChangePort(29);
  form->ChangeGroup(form->PortGroups[0]);
  // Both flags are globals outside the fixture, so their values are kept and put back at the end
  // of the test.
  const bool running = NetworkRunning, mirrored = NetMirrored;
  NetworkRunning = NetMirrored = true;
  Press(SignalButton(Socket(kRack1Input, 0)));
  // The first channel is routed within the press itself; the rest of the ripple is left to
  // ServiceRoutingRipples.
  EXPECT_EQ(Route(Control(st[0], mtInput, 0)), Socket(kRack1Input, 0));
  EXPECT_TRUE(form->RipplePending());
  EXPECT_EQ(Route(Control(st[2], mtInput, 0)), 0) << "the last step waits for the tick";
  const uint32_t start = sys::GetTickCount();
  int ticks = 0;
  // Keeps servicing the ripple until nothing is pending, with a limit of two seconds so that a
  // stalled ripple fails the test instead of hanging it.
  ASSERT_TRUE(sys::RunUntil(
      [&] {
        ServiceRoutingRipples();
        ++ticks;
        return !form->RipplePending();
      },
      2000));
  EXPECT_GE(sys::GetTickCount() - start, 50u) << "a pause after each mirrored pair";
  // Spreading the steps over time must not change the outcome: from socket 0 the stereo inputs
  // still land on 0, 2 and 4.
  EXPECT_EQ(Route(Control(st[1], mtInput, 0)), Socket(kRack1Input, 2));
  EXPECT_EQ(Route(Control(st[2], mtInput, 0)), Socket(kRack1Input, 4));
  NetworkRunning = running;
  NetMirrored = mirrored;
}

TEST_F(RoutingPanel, RoutingOntoItselfIsRefused) {
  tChannel* aux = Channels(5, 1)[0];
  // The merge input: the input-side route of the aux's input module.
  tController* merge = nullptr;
  // Takes the first of the two bands that has the control, as the test does not depend on which
  // one it is.
  for (int band = 0; band < 2 && !merge; ++band) merge = Control(aux, mtBussTrim, 0, uint8_t(band));
  ASSERT_NE(merge, nullptr);
  form->SetRouteController(merge, false);
  form->ChangePort(27);
  // Looks for the line of group 5, the group the aux itself belongs to, so that its own signal
  // appears among the buttons.
  int own = -1;
  for (size_t i = 0; i < form->PortGroups.size(); ++i)
    if ((InputSocketGroups.Lines[form->PortGroups[i]].second >> 8) == 5) own = form->PortGroups[i];
  ASSERT_GE(own, 0);
  form->ChangeGroup(own);
  // A channel's signal is its ID in the upper 16 bits. The shift is done unsigned because a large
  // ID would otherwise run into the sign bit.
  tKXButton32* self = SignalButton(int32_t(uint32_t(aux->ChannelID()) << 16));
  ASSERT_NE(self, nullptr);
  EXPECT_FALSE(self->Enabled());
  // The button is disabled, yet Press calls the handler directly. This shows that the handler
  // refuses by itself: no route is made, the button goes dark again and one message appears.
  Press(self);
  EXPECT_EQ(Route(merge), 0);
  EXPECT_EQ(self->Value(), 0);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0], "Routing would overlap this channel");
}

TEST_F(RoutingPanel, AnOutputInUseIsTakenOnlyAfterConfirmationAndOnlyItsNearestRouteGoes) {
  auto mono = Channels(1, 1);
  tController* first = Control(mono[0], mtOutputRouting, 254);
  tController* second = Control(mono[1], mtOutputRouting, 254);
  // Sockets 0 and 1 of port 0x4E, which is 78, the port chosen on the panel below.
  const int32_t out0 = 0x4E000000, out1 = 0x4E010000;
  // An output control keeps several routes: each call adds its socket, so after both calls the
  // channel holds two.
  first->SetFromSurfaceNow(false, RouteToValue(out0));
  first->SetFromSurfaceNow(false, RouteToValue(out1));
  ASSERT_EQ(mono[0]->DataRec.OutputSockets->Count(), 2);
  form->SetRouteController(second, false);
  form->ChangePort(78);
  form->ChangeGroup(form->PortGroups[0]);
  Press(SignalButton(out1));
  // OutputSockets may be null on a channel without outputs, which counts as none here.
  EXPECT_EQ(mono[1]->DataRec.OutputSockets ? mono[1]->DataRec.OutputSockets->Count() : 0, 0) << "asked first";
  ASSERT_NE(form->OverwriteConfirmForm, nullptr);
  const auto& lines = form->OverwriteConfirmForm->MessageLines();
  // The lines are joined with a bar between them, so a phrase that is searched for cannot match
  // across the end of a line.
  std::string text;
  for (const auto& l : lines) text += l + "|";
  EXPECT_NE(text.find("Some of the outputs to be routed are already in use by"), std::string::npos) << text;
  EXPECT_NE(text.find("Ch 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Unroute these and proceed?"), std::string::npos) << text;
  // Answers yes through the form's own handler. Just the contested socket 1 moves to the second
  // channel; socket 0 stays with the first, though both were set through the same controller.
  form->OverwriteConfirm(form->OverwriteConfirmForm, true);
  ASSERT_EQ(mono[0]->DataRec.OutputSockets->Count(), 1);
  EXPECT_EQ(mono[0]->DataRec.OutputSockets->Integers(0), out0);
  ASSERT_EQ(mono[1]->DataRec.OutputSockets->Count(), 1);
  EXPECT_EQ(mono[1]->DataRec.OutputSockets->Integers(0), out1);
}

TEST_F(RoutingPanel, AnInputOthersUseIsNamed) {
  auto mono = Channels(1, 1);
  // Set at the controller and not through the panel, so the first channel's own routing adds no
  // message to the list.
  Control(mono[0], mtInput, 0)->SetFromSurfaceNow(false, RouteToValue(kRack1Input));
  mono[0]->DataRec.Title = "Kick";
  form->SetRouteController(Control(mono[1], mtInput, 0), false);
  form->ChangePort(29);
  form->ChangeGroup(form->PortGroups[0]);
  Press(SignalButton(kRack1Input));
  EXPECT_EQ(Route(Control(mono[1], mtInput, 0)), kRack1Input) << "named, and routed all the same";
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0], "Input already in use\r\n" + TheConsole->FindSocketName(kRack1Input) +
                          " is also used as input by Ch 01 \"Kick\"");
}

// The control room's uses of an input come first: a monitoring source
// listening to it and a speaker set returning its insert from it, then the
// channels; on the control room's own panel the speakers' insert return is
// the speakers' route, not a clash.
TEST_F(RoutingPanel, AnInputTheMonitoringUsesIsNamedBeforeTheChannels) {
  auto mono = Channels(1, 1);
  // The same socket is put to three uses, by a channel, a source and a speaker set, so that one
  // message has to name them all and show their order.
  Control(mono[0], mtInput, 0)->SetFromSurfaceNow(false, RouteToValue(kRack1Input));
  mono[0]->DataRec.Title = "Kick";
  auto* source = new tAudioSource(2);
  source->Name = "Desk";
  // The second feed of a two-channel source is used, so a search that stopped at the first feed
  // would miss it. The speaker return below sits on the second speaker for the same reason.
  source->GetFeedMatrix(1)->SignalID = kRack1Input;
  SourcesList().Add(source);
  auto* speakers = new tSpeakers(2);
  speakers->Name = "Main";
  speakers->SpeakerData[1].ReturnRoute = kRack1Input;
  SpeakersList().Add(speakers);
  form->SetRouteController(Control(mono[1], mtInput, 0), false);
  EXPECT_FALSE(form->RoutingSpeakers(kRack1Input)) << "an input channel's panel";
  form->ChangePort(29);
  form->ChangeGroup(form->PortGroups[0]);
  Press(SignalButton(kRack1Input));
  ASSERT_EQ(infos.size(), 1u);
  // The uses are joined by commas in a fixed order: monitoring source, speaker return, then
  // channel. The channel comes last although it was routed first.
  EXPECT_EQ(infos[0], "Input already in use\r\n" + TheConsole->FindSocketName(kRack1Input) +
                          " is also used as source Desk by monitoring, speaker insert return by speakers Main, input "
                          "by Ch 01 \"Kick\"");

  tChannel* controlRoom = tConsole::FindGroup(cgMonitoring)->Channel(0);
  ASSERT_NE(controlRoom, nullptr);
  ASSERT_GT(controlRoom->Count(), 0);
  tModule* cr = controlRoom->Module(0);
  ASSERT_GT(cr->Count(), 0);
  // The first controller of the control room's first module is enough to turn the form into the
  // control room's own panel.
  form->SetRouteController(cr->Controller(0), false);
  EXPECT_TRUE(form->RoutingSpeakers(kRack1Input));
  // Adding 1 << 16 moves on by one socket, giving 0x1D010000.
  EXPECT_FALSE(form->RoutingSpeakers(kRack1Input + (1 << 16))) << "a socket no speaker set returns from";
}

TEST_F(RoutingPanel, EveryOpenPanelIsListedAndRefreshedAfterRackChanges) {
  // The form is already listed although no route has been set, so listing goes with its
  // construction. Its deletion below has to take it off again, or a refresh would reach a dead
  // form.
  ASSERT_EQ(OpenRoutingForms().size(), 1u);
  tChannel* st = Channels(1, 2)[0];
  form->SetRouteController(Control(st, mtInput, 0), false);
  const size_t before = form->Ports.size();
  RefreshRoutingForms();
  // The racks have not changed, so a refresh must rebuild the same number of ports and not add to
  // the existing ones.
  EXPECT_EQ(form->Ports.size(), before);
  delete form;
  form = nullptr;
  EXPECT_TRUE(OpenRoutingForms().empty());
}

TEST_F(RoutingPanel, AnOutputFedByTheSpeakersIsNeverTaken) {
  // ID 0x800 is channel 0 of group 8; as a route it becomes 0x08000000, the source given to the
  // output socket below.
  tChannel* cr = TheConsole->FindChannelID(0x800);
  ASSERT_NE(cr, nullptr);
  // The speakers feed local output 3 from the control room.
  const int32_t out = 0x4E020000;
  tOutputSocketModule* socket = OutputSocketOf(TheConsole->FindChannelID(RouteChannelID(out)));
  ASSERT_NE(socket, nullptr);
  // The feed is set on the output socket's own source control and not on a channel's output list,
  // so the panel has to look at the socket itself to find out that it is taken.
  socket->SourceRouteControl->SetFromSurfaceNow(false, RouteToValue(0x08000000));
  ASSERT_EQ(Route(socket->SourceRouteControl), 0x08000000);
  tChannel* mono = Channels(1, 1)[0];
  form->SetRouteController(Control(mono, mtOutputRouting, 254), false);
  form->ChangePort(78);
  form->ChangeGroup(form->PortGroups[0]);
  Press(SignalButton(out));
  EXPECT_EQ(mono->DataRec.OutputSockets ? mono->DataRec.OutputSockets->Count() : 0, 0);
  EXPECT_EQ(form->OverwriteConfirmForm, nullptr) << "no question asked";
  ASSERT_EQ(infos.size(), 1u);
  // Searching backwards from position 0 tests for a prefix: the result is 0 just when the message
  // begins with this text.
  EXPECT_EQ(infos[0].rfind("Outputs not available\r\nSome of the outputs to be routed are already in use by\r\n", 0), 0u)
      << infos[0];
  EXPECT_NE(infos[0].find("\r\nSpeaker outputs cannot be overridden"), std::string::npos);
}

TEST_F(RoutingPanel, SendAndReturnMoveTogetherOnlyWhenTheyWerePaired) {
  tChannel* mono = Channels(1, 1)[0];
  tController* send = Control(mono, mtInsert, 254);
  tController* ret = Control(mono, mtInsert, 0);
  ASSERT_NE(send, nullptr);
  ASSERT_NE(ret, nullptr);
  // Both are socket 5 of rack 4, which makes them a pair: 0x52 is 82, or 78 + 4, on the output
  // side, and 0x20 is 32, or 28 + 4, on the input side.
  const int32_t sendAt5 = 0x52050000, returnAt5 = 0x20050000;
  send->SetFromSurfaceNow(false, RouteToValue(sendAt5));
  ret->SetFromSurfaceNow(false, RouteToValue(returnAt5));
  ASSERT_EQ(Route(send), sendAt5);
  ASSERT_EQ(Route(ret), returnAt5);
  form->SetRouteController(send, false);
  EXPECT_TRUE(form->SendReturnButton->Visible());
  form->SendReturnButton->SetValue(1);
  // The handler is called by hand after the value is set, as Press does for the signal buttons.
  form->SendReturnButton->OnChange(form->SendReturnButton);
  form->ChangePort(82);
  ASSERT_GT(form->PortCount, 0);
  form->ChangeGroup(form->PortGroups[0]);
  Press(SignalButton(0x52070000));
  EXPECT_EQ(Route(send), 0x52070000);
  EXPECT_EQ(Route(ret), 0x20070000) << "the return follows to the same socket's input";
  // An unpaired return is left alone.
  ret->SetFromSurfaceNow(false, RouteToValue(0x20010000));
  Press(SignalButton(0x52030000));
  EXPECT_EQ(Route(send), 0x52030000);
  EXPECT_EQ(Route(ret), 0x20010000);
  EXPECT_TRUE(RouteSendAndReturnDefault) << "the choice is kept for every panel";
  // A global that the button has changed; it is put back so that later tests start with send and
  // return apart.
  RouteSendAndReturnDefault = false;
}

TEST_F(RoutingPanel, ChangingTheStemOrderMakesEveryOutputRouteAgain) {
  auto wide = Channels(6, 6);
  ASSERT_EQ(wide.size(), 1u);
  tController* outs = Control(wide[0], mtOutputRouting, 254);
  outs->SetFromSurfaceNow(false, RouteToValue(0x4E000000));
  // The second route starts eight sockets after the first, which leaves room for the six legs of
  // the 5.1 channel on each.
  outs->SetFromSurfaceNow(false, RouteToValue(0x4E080000));
  // A copy taken before the change. Comparing whole vectors below checks the order of the routes
  // as well as their sockets.
  const std::vector<int32_t> before = wide[0]->OutputRoutes();
  ASSERT_EQ(before.size(), 2u);
  form->SetRouteController(outs, false);
  ASSERT_NE(form->StemOrderController, nullptr);
  EXPECT_TRUE(form->SurroundOrderButtons[2]->Visible());
  EXPECT_EQ(form->SurroundOrderButtons[1]->Caption(), "L R C lfe Sl Sr");
  form->SurroundOrderButtonChange(1);
  EXPECT_EQ(int(form->StemOrderController->OutputValue), 1);
  EXPECT_EQ(wide[0]->OutputRoutes(), before) << "every route back";
  EXPECT_EQ(form->SurroundOrderButtons[1]->Value(), 1);
  EXPECT_EQ(form->SurroundOrderButtons[0]->Value(), 0);
}

TEST_F(RoutingPanel, RoutingOverACopiedOutputSaysTheCopyIsOverriddenAndUnroutingThatItIsBack) {
  RackTable[1].CopyToRack = 2;  // rack 1's inputs are copied to rack 2's outputs
  tChannel* mono = Channels(1, 1)[0];
  form->SetRouteController(Control(mono, mtOutputRouting, 254), false);
  // Port 80 is 78 + 2, the outputs of the rack that receives the copy.
  form->ChangePort(80);
  ASSERT_GT(form->PortCount, 0);
  form->ChangeGroup(form->PortGroups[0]);
  const int32_t out = 0x50000000;
  Press(SignalButton(out));
  ASSERT_EQ(mono->OutputRoutes(), std::vector<int32_t>{out});
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0], "Copy Audio To\r\nAn output was being copied to from another port\r\n"
                      "and the copy has now been overridden by this channel");
  // Removing the route hands the socket back to the copy, and the second message says so.
  Press(SignalButton(out), false);
  EXPECT_TRUE(mono->OutputRoutes().empty());
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[1], "Copy Audio To\r\nAn output is being copied to from another port\r\nand the copied audio is now restored");
  // Outputs of other racks say nothing.
  infos.clear();
  // Port 79 is rack 1's own output side. Rack 1 is the source of the copy and not its target, so
  // no message may follow.
  form->ChangePort(79);
  form->ChangeGroup(form->PortGroups[0]);
  Press(SignalButton(0x4F000000));
  EXPECT_TRUE(infos.empty());
}

TEST_F(RoutingPanel, MonoToStereoOnAPluginServerSocketRemakesTheRoute) {
  tChannel* mono = Channels(1, 1)[0];
  tController* send = Control(mono, mtInsert, 254);
  // 0x5202 is socket 2 of rack 4, set up in SetUp as a plug-in server, so the mono to stereo
  // choice is available.
  send->SetFromSurfaceNow(false, RouteToValue(0x52020000));
  form->SetRouteController(send, false);
  ASSERT_NE(form->MonoToStereoController, nullptr);
  EXPECT_TRUE(form->MonoToStereoButton->Enabled());
  // The press changes the stored choice and must leave the send on the same socket. The two keys
  // are exclusive, so lighting one puts the other out.
  form->MonoToStereoButtonChange(route::MonoToStereo);
  EXPECT_EQ(int(form->MonoToStereoController->OutputValue), route::MonoToStereo);
  EXPECT_EQ(Route(send), 0x52020000) << "the route is made again";
  EXPECT_EQ(form->MonoToStereoButton->Value(), 1);
  EXPECT_EQ(form->MonoToMonoButton->Value(), 0);
  form->MonoToStereoButtonChange(route::MonoToMono);
  EXPECT_EQ(int(form->MonoToStereoController->OutputValue), route::MonoToMono);
  EXPECT_EQ(Route(send), 0x52020000);
  // A stereo channel's source has two signals whatever is lit.
  tChannel* st = Channels(1, 2)[0];
  tController* stSend = Control(st, mtInsert, 254);
  form->SetRouteController(stSend, false);
  EXPECT_FALSE(form->MonoToStereoButton->Enabled());
}

TEST_F(RoutingPanel, ASoloSignalAsAnInputIsWarnedOf) {
  tChannel* mono = Channels(1, 1)[0];
  form->SetRouteController(Control(mono, mtInput, 0), false);
  form->ChangePort(27);
  int solo = -1;
  // Line entries of group 11 carry the solo signals. The loop keeps the last match, and any one of
  // them will do.
  for (uint16_t i : form->PortGroups)
    if ((InputSocketGroups.Lines[i].second >> 8) == 11) solo = i;
  ASSERT_GE(solo, 0);
  form->ChangeGroup(solo);
  ASSERT_GT(form->GroupCount, 0);
  Press(SignalButton(form->GroupSignals[0]));
  // The message is a warning and not a refusal: the route is in place all the same.
  EXPECT_EQ(Route(Control(mono, mtInput, 0)), form->GroupSignals[0]);
  ASSERT_FALSE(infos.empty());
  EXPECT_EQ(infos.back(), "Solo Signal used as Input\r\nDo NOT solo this channel or anything it is routed to!");
}

TEST_F(RoutingPanel, HighSocketsOfASingleMADIPortAt96kAreRoutedThenReported) {
  tChannel* mono = Channels(1, 1)[0];
  form->SetRouteController(Control(mono, mtInput, 0), false);
  form->ChangePort(29);
  int block = -1;
  // The low byte of a line's second value is its first socket index, so this finds the block that
  // starts at socket 24 and contains both 27 and 28.
  for (uint16_t i : form->PortGroups)
    if ((InputSocketGroups.Lines[i].second & 0xFF) == 24) block = i;
  ASSERT_GE(block, 0);
  form->ChangeGroup(block);
  ConsoleRec.SampleFrequency = 96000;
  // Clears the one flag that would give the rack a second MADI port and keeps the other bits as
  // they are.
  RackTable[1].Flags = uint8_t(RackTable[1].Flags & ~RackFlag::NextMADIPort);
  // The limit is 28 signals, indexes 0 to 27. Index 28 is the first one over it and brings the
  // message; index 27, the 28th signal, raises none below.
  Press(SignalButton(Socket(kRack1Input, 28)));
  EXPECT_EQ(Route(Control(mono, mtInput, 0)), Socket(kRack1Input, 28)) << "applied all the same";
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0], "Inputs not available\r\nSingle MADI ports are limited to 28 signals at 96KHz");
  infos.clear();
  Press(SignalButton(Socket(kRack1Input, 27)));
  EXPECT_TRUE(infos.empty());
  // The sample rate sits in the global console record, so it is set back for the tests that
  // follow.
  ConsoleRec.SampleFrequency = 48000;
}

// The panel as the operator sees it: a stereo input routed from a rack,
// its port, group and the pair of signals lit.
TEST_F(RoutingPanel, LooksAsDesigned) {
  tChannel* st = Channels(1, 2)[0];
  form->SetRouteController(Control(st, mtInput, 0), false);
  form->ChangePort(29);
  form->ChangeGroup(form->PortGroups[0]);
  Press(SignalButton(Socket(kRack1Input, 2)));
  form->SetRoute(Socket(kRack1Input, 2));
  form->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/screens/io/reference", "routing_panel"));
}

}  // namespace


// The engine side of an input route: each engine channel (leg) of an input
// takes its sources on the input module's route address, band 0 the first
// source and band 1 the second; the data is the source's address.
using tEngineSources = std::map<std::pair<uint16_t, uint16_t>, std::pair<uint32_t, uint32_t>>;
// Keeps the route messages, ID 0x0100 with at least five words, under engine channel and band. A
// later message for the same address replaces an earlier one, so the map shows the state the
// engine ends up in.
tEngineSources InputRouteWords(const std::vector<modeltest::tSentMessage>& Sent) {
  tEngineSources words;
  for (const auto& m : Sent)
    if (m.ID() == 0x0100 && m.Words.size() >= 5) words[{m.Channel(), m.Band()}] = {m.Words[3], m.Words[4]};
  return words;
}
// What an input channel's legs should have been sent for a route: the
// sockets from the route on, two a leg for a stereo input, one for a mono.
tEngineSources ExpectedInputRouteWords(tChannel* Input, int32_t Route) {
  tEngineSources words;
  tController* c = FindChannelControl(Input, tControlID(0, mtInput, 0, 0, 0));
  // Turns a socket route into the two address words the engine receives. A route of 0 skips the
  // lookup and leaves the header as constructed.
  auto source = [](int32_t r) {
    tEngineHeader h;
    if (r > 0) TheConsole->FindChannelID(RouteChannelID(r))->OutputSignalID(h);
    return std::pair{h.Word1(), h.Word2()};
  };
  const int legs = Input->ChannelStereoMode();
  for (int leg = 0; leg < legs; ++leg) {
    tEngineHeader d;
    // The engine channel is asked for leg by leg, since each leg of an input has an engine channel
    // of its own.
    c->Parent->GetEngineHeader(tControlID(0, mtInput, 0, c->ID.Channel, c->ID.ChannelType), leg, d);
    if (legs == 1) {
      // A mono input has one entry, on band 0. The comparison is exact, so a band 1 message sent
      // for a mono input would fail the test.
      words[{d.Channel, 0}] = source(Route);
      continue;
    }
    // Both legs of a stereo input receive the same two sockets. For route 0x1D000000 each leg has
    // socket 0 on band 0 and socket 1 on band 1.
    for (uint16_t band = 0; band < 2; ++band)
      words[{d.Channel, band}] = source(band ? TheConsole->FindNextSocketRoute(Route) : Route);
  }
  return words;
}

// The program's way: inputs made stereo where they stand, the count key
// "3" and a socket key touched. Each stereo input of the ripple takes the
// next pair of sockets at the engine; a mono input among them takes one
// socket, so that a stereo input followed by mono ones shows one pair only.
TEST_F(RoutingPanel, TheRippleKeysRippleAStereoInputToTheEnginePairByPairAndAMonoNeighbourTakesOneSocket) {
  modeltest::tEngineCapture engine;
  auto mono = Channels(1, 1);
  ASSERT_EQ(mono.size(), 2u);
  // Works a key as a finger does, by touch and release, so the button's own handling is tested
  // too; Press skips that and calls the form directly.
  const auto touch = [](tKXButton32* b) {
    ASSERT_NE(b, nullptr);
    b->Touch(1, 1);
    b->Release();
  };
  const auto routeFirstSocket = [&](tChannel* Input) {
    form->SetRouteController(Control(Input, mtInput, 0), false);
    touch(form->RippleButtons[2]);
    EXPECT_EQ(form->RippleButtons[2]->Caption(), "3");
    EXPECT_EQ(form->RippleCount, 2);
    touch(form->PortButtons[2]);
    ASSERT_EQ(form->PortID, 29);
    touch(form->GroupButtons[0]);
    // Throws away what was captured while the panel was being set up, leaving just the messages of
    // the socket key touched next.
    engine.Take();
    touch(SignalButton(kRack1Input));
  };
  struct tCase {
    const char* Name;
    std::vector<int> Widths;  // of the three rippled inputs; the third was built stereo
  };
  // Starting at socket 0, widths 2, 2, 2 put the inputs on sockets 0, 2 and 4, while 2, 1, 2 put
  // them on 0, 2 and 3.
  const tCase cases[] = {{"three stereo inputs", {2, 2, 2}}, {"a stereo input, then a mono one", {2, 1, 2}}};
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.Name);
    // Changes the two inputs that were built mono. The pointers were collected before the loop, so
    // they still serve in the second case, after the first has made both channels stereo.
    for (size_t i = 0; i < 2; ++i) mono[i]->SwitchStereoMode(uint8_t(k.Widths[i]));
    std::vector<tChannel*> rippled;
    for (int32_t i = 0; i < 3; ++i) rippled.push_back(tConsole::FindGroup(1)->Channel(i));
    for (size_t i = 0; i < 3; ++i) ASSERT_EQ(rippled[i]->ChannelStereoMode(), k.Widths[i]);
    routeFirstSocket(rippled[0]);
    tEngineSources expected;
    int32_t r = kRack1Input;
    for (tChannel* c : rippled) {
      EXPECT_EQ(Route(Control(c, mtInput, 0)), r);
      expected.merge(ExpectedInputRouteWords(c, r));
      // Moves on by one socket for each leg, so the next channel starts right after the last
      // socket this one used.
      for (int i = 0; i < c->ChannelStereoMode(); ++i) r = TheConsole->FindNextSocketRoute(r);
    }
    EXPECT_EQ(Route(Control(tConsole::FindGroup(1)->Channel(3), mtInput, 0)), 0) << "the fourth is left alone";
    // Whole maps are compared, so a route word sent to a further channel or band fails just as a
    // missing one does.
    EXPECT_EQ(InputRouteWords(engine.Take()), expected);
    // Released: every leg of the three loses its sources.
    touch(SignalButton(kRack1Input));
    for (tChannel* c : rippled) EXPECT_EQ(Route(Control(c, mtInput, 0)), 0);
    // Keeps the same addresses and clears their sources: each leg that was given a source must be
    // sent a zero for it, and no other address may be written.
    for (auto& [address, sources] : expected) sources = {0, 0};
    EXPECT_EQ(InputRouteWords(engine.Take()), expected);
  }
}
