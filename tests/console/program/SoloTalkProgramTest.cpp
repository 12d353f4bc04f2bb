// The solo and talk side of the console in the normal run, as an operator
// works it: the Solos menu key shows the two solo strips; solo 1 is made
// 5.1 on its strip and AFL by its key on the master section, its
// solo-in-place key held (a short press only shows how), its delay typed
// on the keypad, and OmniSolo puts it through aux 1's processing from its
// strip's "omni solo" button; the headphones take solo 2 from the Setup
// menu's Headphones panel. A mirroring second console hears the strip's and
// the headphones' changes; the engine simulator hears each as the words
// the solo and control-room modules send.
//
// Talk switch a of the master section tapped latches talk to aux 1 (the
// session's talk-to choice) and held talks only while held; aux 1 put on
// the faders from the Layout menu's Aux to Faders panel moves the bay's
// motor faders to its send levels, and off again.
//
// The simulator holds the keys itself (surfacesim's "hold"), so the console
// times a real press and release. The holds are far from the console's
// thresholds (half a second for talk, two ticks of half a second for solo
// in place): 100 ms for a tap, 1500 ms for a hold, so that neither can
// land on the other side of a threshold on a loaded machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "console/sessions/SessionFile.h"
#include "core/engine/EngineHeader.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/EQModules.h"
#include "core/modules/FaderModule.h"
#include "core/model/ControllerIDs.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SoloModule.h"
#include "screens/monitoring/GroupToGroup.h"
#include "support/ConsoleFixture.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace solotalkprogram {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;
using tAddress = programtest::tEngineAddress;

// The console commands of the panels, as the peer hears them passed on.
constexpr uint16_t kViewSolos = 3200, kOmniSoloPanel = 3201, kHeadphonesPanel = 1620, kAuxToFadersPanel = 2100;

// The master section (port 0) and its solo and talk keys: solo 1's AFL
// key, its solo-in-place key and talk switch a.
constexpr int kMasterBoard = 0, kBayBoard = 1;
constexpr int kSolo1AFLKey = 43, kSIPKey = 46, kTalkAKey = 55;
// A tap and a hold (see the head of the file).
constexpr int kTapMs = 100, kHoldMs = 1500;
// A talk switch already on ends talk only at a release more than half a
// second after the press that switched it on: between two taps the
// simulator holds another key this long (its own timing, no sleep here).
constexpr int kBetweenTapsMs = 700;

// The solo strips' controllers on the solo channel (type 11): module 23's
// width (2), solo in place (6) and OmniSolo route and on (19, 20); the
// control room's (type 8) headphone source, parameter 111 of module 24.
constexpr uint8_t kSoloType = 11, kSoloModule = 23, kWidth = 2, kInPlace = 6, kOmniRoute = 19, kOmniOn = 20;
constexpr uint8_t kMonitoringType = 8, kControlRoomModule = 24, kHeadphonesSource = 111;
// Talkback channel a (type 9, channel 0): its talk switch (61) and its talk
// to aux 1 (234, on the aux's number as band, aux 1 being 0) of module 33.
constexpr uint8_t kTalkbackType = 9, kTalkbackTrimModule = 33, kTalkSwitch = 61, kTalkToAux = 234;

// The engine's solo feeds: the tap of a channel's feed to each solo leg
// (module 4, parameter 38), on the solo leg as band; the tap that takes
// the signal before the fader (PFL). The solo delay: module 19, parameter
// 8, section 1, on each solo leg.
constexpr uint16_t kSoloFeedTapID = 0x0426, kSoloDelayID = 0x1308, kSoloDelaySection = 0x1000;
constexpr uint32_t kPFLTap = 0x1600;
// The delay typed: the readout shows microseconds at 0, so 12 ms is typed
// as 12000.
constexpr float kTypedDelay = 0.012f;
constexpr const char* kTypedDelayText = "12000";

// The master screen's keys: Solos in the top row, Layout and Setup with
// their menu panels under the key row and the rows 33 apart.
constexpr int kKeyY = 16, kMenuTop = 33, kRowHalf = 16;
constexpr int kSolosKeyX = 770 + 43, kLayoutKeyX = 171 + 43, kSetupKeyX = 982;
constexpr int kLayoutPanelLeft = 170, kSetupPanelLeft = 939;
constexpr int kAuxToFadersRowX = kLayoutPanelLeft + 43, kAuxToFadersRowY = kMenuTop + 67 + kRowHalf;
constexpr int kHeadphonesRowX = kSetupPanelLeft + 43, kHeadphonesRowY = kMenuTop + 265 + kRowHalf;

// Solo 1's strip at its default place (left 183, top 52, 285 wide), solo 2's
// right of it. Its controls: "surround" opening the list of widths with
// "5.1" third in it, the delay readout with its keypad key above it, and
// "omni solo".
constexpr int kSolo1Left = 183, kSoloTop = 52, kSoloWidth = 285;
constexpr int kSurroundX = kSolo1Left + 112 + 30, kSurroundY = kSoloTop + 38 + 10;
constexpr int kWidthListLeft = kSolo1Left + 112, kWidthListTop = kSoloTop + 60, kWidthListWidth = 60,
              kWidthListHeight = 92;
constexpr int k51X = kWidthListLeft + 2 + 28, k51Y = kWidthListTop + 46 + 10;
constexpr int kKeypadX = kSolo1Left + 176 + 24, kKeypadY = kSoloTop + 140 + 9;
constexpr int kDelayReadoutLeft = kSolo1Left + 176, kDelayReadoutTop = kSoloTop + 160;
constexpr int kOmniSoloX = kSolo1Left + 212 + 34, kOmniSoloY = kSoloTop + 96 + 10;
// The OmniSolo panel centred at top 500 (877 wide), its grid of twelve
// 70-wide cells of 36 from (4, 56) without a header: aux 1 in its first
// cell.
constexpr int kOmniSoloPanelWidth = 4 + 12 * 70 + 2 + 27 + 4, kOmniSoloPanelTop = 500;
constexpr int kOmniAux1X = (1024 - kOmniSoloPanelWidth) / 2 + 4 + 35, kOmniAux1Y = kOmniSoloPanelTop + 56 + 18;
// The Headphones panel at its default place (246 wide, right edge 1006,
// top 36): "Solo 2" second of its source keys (80 by 30 at 8, 66).
constexpr int kHeadphonesPanelLeft = 1006 - 246, kHeadphonesPanelTop = 36;
constexpr int kHeadphonesSolo2X = kHeadphonesPanelLeft + 8 + 40, kHeadphonesSolo2Y = kHeadphonesPanelTop + 66 + 15;
// The Aux to Faders panel centred on the screen (879 wide), its grid of
// twelve 70-wide cells of 55 from (4, 26) without a header: aux 1 in its
// first cell. Two rows of auxes make it 204 high, each row more 55 more.
constexpr int kAuxToFadersPanelWidth = 4 + 12 * 70 + 2 + 27 + 6;
constexpr int kAuxToFadersAux1X = (1024 - kAuxToFadersPanelWidth) / 2 + 4 + 35;
constexpr int AuxToFadersAux1Y(int Auxes) {
  const int rows = (Auxes + 11) / 12, shown = rows < 1 ? 1 : rows > 11 ? 11 : rows;
  return (768 - (204 + 55 * (shown - 2))) / 2 + 26 + 27;
}

// The session's inputs on the first bay and their send levels to aux 1,
// each its own so that the faders stand apart when they show the sends.
constexpr int kInputs = 8;
constexpr float kSendLevels[4] = {-20, -10, -5, 0};

// What the tests need of the session the console starts from: the
// addresses at the engine of what they look for.
struct tSession {
  uint16_t Input1Signal = 0;   // input 1's engine channel
  uint16_t Solo1Signal = 0;    // solo 1's first leg
  tAddress Input1Mute{};       // input 1's mute (solo in place cuts it)
  tAddress Solo1EQIn{};        // solo 1's EQ in (aux 1's processing takes it)
  tAddress Headphones{};       // the left headphone socket's route
  tAddress TalkToAux1{};       // the talkback input's send to aux 1
  int Auxes = 0;
};

tAddress AddressOf(const tModule* Module, const tController* Control) {
  tEngineHeader h;
  Module->GetEngineHeader(Control->ID, 0, h);
  return {h.IDlo(), h.Band, h.Channel};
}

// Eight mono inputs on the first bay sending to aux 1, a 5.1 group, aux 1's
// EQ in (solo 1's out) and solo 1 in PFL with its delay switched on.
void WriteSoloTalkSession(const std::string& Home, tSession& Out) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  InstallGroupToGroupSources();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.nInputs.fill(0);
  ConsoleRec.nInputs[0] = kInputs;
  // A 5.1 group makes 5.1 the widest the console mixes, so the solo busses
  // may be that wide.
  ConsoleRec.nGroups[5] = 1;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  const tGroup* inputs = tConsole::FindGroup(cgInputs1);
  const tGroup* auxes = tConsole::FindGroup(cgAuxOutputs);
  const tGroup* solos = tConsole::FindGroup(cgSolo);
  ASSERT_TRUE(inputs && inputs->Count() == kInputs && auxes && auxes->Count() > 0 && solos && solos->Count() == 2);
  tChannel* aux1 = auxes->Channel(0);
  Out.Auxes = auxes->Count();
  tChannel* solo1 = solos->Channel(0);
  ASSERT_GE(inputs->Channel(0)->nAudioChannel, 0);
  ASSERT_GE(solo1->nAudioChannel, 0);
  Out.Input1Signal = uint16_t(inputs->Channel(0)->nAudioChannel);
  Out.Solo1Signal = uint16_t(solo1->nAudioChannel);

  const uint8_t aux1Number = uint8_t(aux1->ID());
  for (int i = 0; i < 4; ++i) {
    tModule* send = inputs->Channel(i)->FindModule(mtAuxSend, aux1Number);
    ASSERT_NE(send, nullptr) << "input " << i + 1 << " has no send to aux 1";
    tController* on = send->FindController(aux1Number, ci::auxsend::SendOn);
    tController* level = send->FindController(aux1Number, ci::auxsend::SendLevel);
    ASSERT_TRUE(on && level);
    on->SetOutputValue(true, true, 1.0f);
    level->SetOutputValue(true, true, kSendLevels[i]);
  }
  auto* fader = dynamic_cast<tFaderModule*>(inputs->Channel(0)->FaderModule);
  ASSERT_TRUE(fader && fader->ChannelMuteControl);
  Out.Input1Mute = AddressOf(fader, fader->ChannelMuteControl);

  tModule* auxEQ = aux1->FindModule(mtEQ, 0);
  tModule* soloEQ = solo1->FindModule(mtEQ, 0);
  ASSERT_TRUE(auxEQ && soloEQ) << "aux 1 or solo 1 has no EQ";
  tController* auxIn = auxEQ->FindController(0, ci::eq::In);
  tController* soloIn = soloEQ->FindController(0, ci::eq::In);
  ASSERT_TRUE(auxIn && soloIn);
  auxIn->SetOutputValue(true, true, 1.0f);
  soloIn->SetOutputValue(true, true, 0.0f);
  Out.Solo1EQIn = AddressOf(soloEQ, soloIn);

  tSoloModule* solo = SoloModules[0];
  ASSERT_TRUE(solo && solo->SoloAFLControl && solo->DelaySwitchControl);
  solo->SoloAFLControl->SetOutputValue(true, true, 0.0f);
  solo->DelaySwitchControl->SetOutputValue(true, true, 1.0f);

  ASSERT_NE(ControlRoomModule, nullptr);
  tChannel* socket = TheConsole->FindChannelID(ControlRoomModule->HeadphoneSocket[0]);
  ASSERT_TRUE(socket && socket->Count() > 0);
  tController* route = socket->Module(0)->FindController(0, 0);
  ASSERT_NE(route, nullptr);
  Out.Headphones = AddressOf(socket->Module(0), route);

  // Talk to aux 1 opens the talkback input's send to it.
  ASSERT_NE(TalkbackInputChannel, nullptr);
  tModule* talkSend = TalkbackInputChannel->FindModule(mtAuxSend, aux1Number);
  ASSERT_NE(talkSend, nullptr) << "the talkback input has no send to aux 1";
  tController* talkOn = talkSend->FindController(aux1Number, ci::auxsend::SendOn);
  ASSERT_NE(talkOn, nullptr);
  Out.TalkToAux1 = AddressOf(talkSend, talkOn);

  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

// The console in windows on a loopback network of its own, loading the
// solo and talk session, its engine link up, a second console mirroring it
// and its panels, and the master section answering.
void StartSoloTalk(NormalRun& Run, tSession& Session, std::optional<netsim::tNetPeerSim>& Peer) {
  Run.SurfaceCommands = true;
  programtest::LoadsStartupMirroringPanels(Run);
  ASSERT_NO_FATAL_FAILURE(WriteSoloTalkSession(Run.Home(), Session));
  ASSERT_TRUE(programtest::StartMirroredBySecondConsole(Run, Peer));
  ASSERT_TRUE(WaitUntil([&] { return !Run.SurfaceShow(kMasterBoard).empty(); }, 20s * kSlow))
      << "the master section never answered";
}

// Whether the peer heard a panel shown or hidden (categories 10 and 11).
bool HeardPanel(const std::vector<netsim::tWireMessage>& Received, uint16_t Group, int32_t Value) {
  for (const auto& m : Received)
    if (m.Size() >= 20 && (m.Category() == 10 || m.Category() == 11) && m.IDhi() == Group && m.IDlo() == 0 &&
        m.IntValue() == Value)
      return true;
  return false;
}

// The last value the peer heard of a controller (channel 0 of its type),
// alone (category 8) or in a bulk block (category 9: entries of 12 bytes
// from byte 16, the value in their last four).
std::optional<float> HeardController(const std::vector<netsim::tWireMessage>& Received, uint8_t Type, uint8_t Module,
                                     uint8_t Parameter) {
  std::optional<float> value;
  auto floatAt = [](const netsim::tWireMessage& m, size_t at) {
    float f;
    std::memcpy(&f, &m.Bytes[at], 4);
    return f;
  };
  for (const auto& m : Received) {
    if (m.Size() >= 20 && m.Category() == 8 && m.Bytes[7] == Parameter && m.Bytes[8] == Module && m.Bytes[10] == 0 &&
        m.Bytes[11] == Type)
      value = floatAt(m, 16);
    if (m.Category() != 9) continue;
    for (size_t at = 16; at + 12 <= m.Bytes.size(); at += 12)
      if (m.Bytes[at] == Parameter && m.Bytes[at + 1] == Module && m.Bytes[at + 3] == 0 && m.Bytes[at + 4] == Type)
        value = floatAt(m, at + 8);
  }
  return value;
}

uint32_t Pattern(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The taps of input 1's feeds to solo 1's legs, by leg, as the engine last
// heard them.
std::map<int, uint32_t> Solo1Taps(const std::vector<enginesim::SimMessage>& Received, const tSession& S) {
  std::map<int, uint32_t> taps;
  for (const auto& m : Received) {
    if (m.N() < 1 || m.ID() != kSoloFeedTapID || m.Channel() != S.Input1Signal) continue;
    const int leg = int(m.Band() & 0x0FFF) - int(S.Solo1Signal);
    if (leg >= 0 && leg < 8) taps[leg] = m.Data(0);
  }
  return taps;
}

bool Heard(const std::vector<enginesim::SimMessage>& Received, const tAddress& A) {
  const auto [id, band, channel] = A;
  for (const auto& m : Received)
    if (m.N() >= 1 && m.ID() == id && m.Band() == band && m.Channel() == channel) return true;
  return false;
}

// Presses a key of the master screen and then a row of the menu panel it
// opened, until the peer hears the row's panel shown.
::testing::AssertionResult MenuRow(NormalRun& Run, netsim::tNetPeerSim& Peer, int KeyX, int RowX, int RowY,
                                   uint16_t Panel) {
  const auto menu = [&] { return programtest::FormArea(Run.master, RowX - 40, kMenuTop, 80, 60); };
  const std::vector<uint32_t> closed = menu();
  if (!programtest::ClickUntil(Run.master, KeyX, kKeyY, [&] { return menu() != closed; }))
    return ::testing::AssertionFailure() << "the key at x " << KeyX << " opens no menu";
  Peer.ClearReceived();
  if (!programtest::ClickUntil(Run.master, RowX, RowY, [&] { return HeardPanel(Peer.Received(), Panel, 1); }))
    return ::testing::AssertionFailure() << "the menu row at y " << RowY << " never showed panel " << Panel
                                         << " to the mirroring peer\n"
                                         << Run.Log();
  return ::testing::AssertionSuccess();
}

TEST(SoloTalkProgram, TheOperatorSetsSoloOneUpOnItsStripAndPutsSoloTwoOnTheHeadphones) {
  NormalRun run;
  tSession session;
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_NO_FATAL_FAILURE(StartSoloTalk(run, session, peer));
  const ShownForm& master = run.master;

  // "View Solos" from the Solos key: the peer hears the strips shown, and
  // they stand where they are made.
  const auto strips = [&] { return programtest::FormArea(master, kSolo1Left, kSoloTop, 2 * kSoloWidth, 200); };
  std::vector<uint32_t> bare;
  ASSERT_TRUE(programtest::AreaSettles(strips, bare));
  peer->ClearReceived();
  ASSERT_TRUE(programtest::ClickUntil(master, kSolosKeyX, kKeyY, [&] { return HeardPanel(peer->Received(), kViewSolos, 1); }))
      << "the Solos key never showed the solo strips to the mirroring peer\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(strips(), bare) > bare.size() / 4; }, 10s * kSlow))
      << "no solo strips at the top left";

  // 5.1 from "surround": the engine hears input 1's feeds to six solo
  // legs, and the peer the width.
  run.engine.ClearReceived();
  peer->ClearReceived();
  const auto widths = [&] {
    return programtest::FormArea(master, kWidthListLeft, kWidthListTop, kWidthListWidth, kWidthListHeight);
  };
  std::vector<uint32_t> listClosed;
  ASSERT_TRUE(programtest::AreaSettles(widths, listClosed));
  ASSERT_TRUE(programtest::ClickUntil(master, kSurroundX, kSurroundY, [&] { return widths() != listClosed; }))
      << "\"surround\" opened no list of widths";
  ASSERT_TRUE(programtest::ClickUntil(master, k51X, k51Y, [&] {
    return HeardController(peer->Received(), kSoloType, kSoloModule, kWidth) == 6.0f;
  })) << "\"5.1\" never made solo 1 six wide for the mirroring peer\n" << run.Log();
  std::map<int, uint32_t> taps;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Received) {
        taps = Solo1Taps(Received, session);
        return taps.size() == 6;
      },
      10000 * kSlow))
      << "input 1 feeds " << taps.size() << " solo legs\n" << run.Log();

  // AFL from solo 1's key: the feeds tap after the fader.
  run.engine.ClearReceived();
  ASSERT_EQ(run.SurfaceCommand("key 0 " + std::to_string(kSolo1AFLKey)), "ok");
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Received) {
        taps = Solo1Taps(Received, session);
        if (taps.size() < 6) return false;
        for (const auto& [leg, tap] : taps)
          if (tap == kPFLTap) return false;
        return true;
      },
      10000 * kSlow))
      << "solo 1's AFL key left input 1's solo feeds before the fader\n" << run.Log();

  // Solo in place: a short press shows how to switch it on, in a box of
  // its own, and changes nothing; the box touched fades away. Held for a
  // second and a half, it cuts the inputs: the engine hears input 1's mute
  // and the peer solo in place on.
  std::vector<ui::TShownWindow> before = ui::WindowSystemShownWindows();
  run.engine.ClearReceived();
  peer->ClearReceived();
  ASSERT_EQ(run.SurfaceCommand("hold 0 " + std::to_string(kSIPKey) + " " + std::to_string(kTapMs)), "ok");
  ui::TShownWindow hint;
  ASSERT_TRUE(WaitUntil([&] { return programtest::NewWindow(before, hint); }, 10s * kSlow))
      << "a short press of the solo-in-place key showed no hint\n" << programtest::ShownWindowsText();
  EXPECT_FALSE(Heard(run.engine.Received(), session.Input1Mute)) << "a short press switched solo in place on";
  EXPECT_FALSE(HeardController(peer->Received(), kSoloType, kSoloModule, kInPlace).has_value())
      << "a short press changed solo in place";
  ShownForm box;
  box.Place = hint.Place;
  box.Scale = master.Scale;
  // Touched in its text, under the title by which it is dragged.
  ASSERT_TRUE(programtest::ClickAt(box, int(hint.Place.Width() / box.Scale / 2), 50));
  EXPECT_TRUE(WaitUntil([&] { return !programtest::NewWindow(before, hint); }, 20s * kSlow))
      << "the hint stays\n" << programtest::ShownWindowsText();
  ASSERT_EQ(run.SurfaceCommand("hold 0 " + std::to_string(kSIPKey) + " " + std::to_string(kHoldMs), 5s + 1500ms), "ok");
  EXPECT_TRUE(peer->WaitFor(
      [&](const auto& Received) { return HeardController(Received, kSoloType, kSoloModule, kInPlace) == 1.0f; },
      10000 * kSlow))
      << "the held solo-in-place key never switched solo in place on for the peer";
  EXPECT_TRUE(run.engine.WaitFor([&](const auto& Received) { return Heard(Received, session.Input1Mute); }, 10000 * kSlow))
      << "solo in place cut no input at " << programtest::Describe(session.Input1Mute);

  // The delay typed on the keypad: each of solo 1's legs
  // at the engine takes it (its switch is on in the session).
  run.engine.ClearReceived();
  const auto readout = [&] { return programtest::FormArea(master, kDelayReadoutLeft, kDelayReadoutTop, 40, 20); };
  std::vector<uint32_t> small;
  ASSERT_TRUE(programtest::AreaSettles(readout, small));
  ASSERT_TRUE(programtest::ClickUntil(master, kKeypadX, kKeypadY, [&] { return readout() != small; }))
      << "the keypad key opened no delay entry";
  // What the entry held goes first, as a hand at the keyboard clears it.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(ui::WindowSystemKey("BackSpace"));
  ASSERT_TRUE(ui::WindowSystemType(kTypedDelayText) && ui::WindowSystemKey("Return"));
  std::map<uint16_t, float> delays;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Received) {
        for (const auto& m : Received)
          if (m.N() >= 1 && m.ID() == kSoloDelayID && m.Band() == kSoloDelaySection && m.Channel() >= session.Solo1Signal &&
              m.Channel() < session.Solo1Signal + 6)
            delays[m.Channel()] = enginesim::BitsFloat(m.Data(0));
        return delays.size() == 6 && delays.begin()->second != 0;
      },
      10000 * kSlow))
      << "solo 1's legs heard " << delays.size() << " delays\n" << run.Log();
  for (const auto& [leg, seconds] : delays) EXPECT_FLOAT_EQ(seconds, kTypedDelay) << "engine channel " << leg;

  // "omni solo" with no buss chosen opens the OmniSolo panel (the peer
  // hears it) and stays off; aux 1 touched there puts solo 1 through aux
  // 1's processing: the peer hears the route and OmniSolo on, the engine
  // solo 1's EQ switched in as aux 1's is.
  peer->ClearReceived();
  ASSERT_TRUE(programtest::ClickUntil(master, kOmniSoloX, kOmniSoloY,
                                      [&] { return HeardPanel(peer->Received(), kOmniSoloPanel, 1); }))
      << "\"omni solo\" opened no OmniSolo panel for the peer\n" << run.Log();
  EXPECT_NE(HeardController(peer->Received(), kSoloType, kSoloModule, kOmniOn), std::optional<float>(1.0f))
      << "OmniSolo went on without a buss";
  run.engine.ClearReceived();
  ASSERT_TRUE(programtest::ClickUntil(master, kOmniAux1X, kOmniAux1Y, [&] {
    return HeardController(peer->Received(), kSoloType, kSoloModule, kOmniOn) == 1.0f;
  })) << "touching aux 1 switched OmniSolo on for no peer\n" << run.Log();
  const std::optional<float> route = HeardController(peer->Received(), kSoloType, kSoloModule, kOmniRoute);
  ASSERT_TRUE(route.has_value());
  EXPECT_EQ(Pattern(*route) >> 16, uint32_t(ChannelIDOf(cgAuxOutputs, 0))) << "OmniSolo's route is not aux 1";
  EXPECT_TRUE(run.engine.WaitFor([&](const auto& Received) { return Heard(Received, session.Solo1EQIn); }, 10000 * kSlow))
      << "solo 1 took no EQ of aux 1's at " << programtest::Describe(session.Solo1EQIn);

  // The headphones on solo 2 from the Setup menu's Headphones panel: the
  // peer hears the source, the engine the headphone socket's route.
  ASSERT_TRUE(MenuRow(run, *peer, kSetupKeyX, kHeadphonesRowX, kHeadphonesRowY, kHeadphonesPanel));
  run.engine.ClearReceived();
  ASSERT_TRUE(programtest::ClickUntil(master, kHeadphonesSolo2X, kHeadphonesSolo2Y, [&] {
    const std::optional<float> v = HeardController(peer->Received(), kMonitoringType, kControlRoomModule, kHeadphonesSource);
    return v && Pattern(*v) >> 16 == uint32_t(ChannelIDOf(cgSolo, 1));
  })) << "\"Solo 2\" never put solo 2 on the headphones for the peer\n" << run.Log();
  EXPECT_TRUE(run.engine.WaitFor([&](const auto& Received) { return Heard(Received, session.Headphones); }, 10000 * kSlow))
      << "the headphone socket heard no route at " << programtest::Describe(session.Headphones);
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

// The faders of a board as "show" gives them ("faders: 0=120; 1=...;").
std::string FadersShown(const std::string& Show) {
  const size_t at = Show.find("faders:");
  return at == std::string::npos ? std::string() : Show.substr(at, Show.find('\n', at) - at);
}

TEST(SoloTalkProgram, TalkLatchesOnATapTalksWhileHeldAndAuxOneGoesOntoTheFaders) {
  NormalRun run;
  tSession session;
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_NO_FATAL_FAILURE(StartSoloTalk(run, session, peer));

  // The talkback input's send to aux 1 as the console told the engine at
  // the start: closed, talk being off.
  const auto [talkID, talkBand, talkChannel] = session.TalkToAux1;
  auto talkWord = [&]() -> std::optional<uint32_t> {
    std::vector<uint32_t> words;
    if (!run.engine.LastValue(talkID, talkBand, talkChannel, words) || words.empty()) return std::nullopt;
    return words.front();
  };
  std::optional<uint32_t> talkOff;
  ASSERT_TRUE(WaitUntil([&] { return (talkOff = talkWord()).has_value(); }, 20s * kSlow))
      << "the console never told the engine the talkback send at " << programtest::Describe(session.TalkToAux1);
  auto talkIs = [&](bool On) {
    return WaitUntil(
        [&] {
          const std::optional<uint32_t> w = talkWord();
          return w && (*w != *talkOff) == On;
        },
        10s * kSlow);
  };
  // The mirroring console chooses aux 1 for talkback channel a.
  netsim::tEntry toAux1{};
  const uint8_t toAux1ID[5] = {kTalkToAux, kTalkbackTrimModule, 0, 0, kTalkbackType};
  std::memcpy(toAux1.ID, toAux1ID, 5);
  const float on = 1.0f;
  std::memcpy(toAux1.Tail, &on, 4);
  ASSERT_TRUE(peer->Send(netsim::BulkMessage(0, {toAux1})));
  const std::string tap = "hold 0 " + std::to_string(kTalkAKey) + " " + std::to_string(kTapMs);
  const std::string hold = "hold 0 " + std::to_string(kTalkAKey) + " " + std::to_string(kHoldMs);

  // Tapped: talk latches on. The release is taken in order with the
  // section's later messages, so once the AFL key pressed after it has
  // reached the engine the tap's release has been taken too, and talk is
  // still on. The AFL key is held long enough that the next tap comes more
  // than half a second after this one's press.
  ASSERT_EQ(run.SurfaceCommand(tap), "ok");
  ASSERT_TRUE(talkIs(true)) << "a tap on talk switch a did not open the talk send to aux 1 (the peer heard talk a "
                            << HeardController(peer->Received(), kTalkbackType, kTalkbackTrimModule, kTalkSwitch)
                                   .value_or(-1)
                            << ")\n"
                            << run.Log();
  run.engine.ClearReceived();
  ASSERT_EQ(run.SurfaceCommand("hold 0 " + std::to_string(kSolo1AFLKey) + " " + std::to_string(kBetweenTapsMs), 5s + 700ms),
            "ok");
  ASSERT_TRUE(run.engine.WaitFor([&](const auto& Received) { return !Solo1Taps(Received, session).empty(); }, 10000 * kSlow))
      << "the AFL key after the tap never reached the engine";
  EXPECT_NE(talkWord(), talkOff) << "the tapped talk did not stay on after its release";
  // Tapped again: off at its release.
  peer->ClearReceived();
  ASSERT_EQ(run.SurfaceCommand(tap), "ok");
  EXPECT_TRUE(talkIs(false)) << "a second tap did not end the talk (the peer last heard talk a "
                             << HeardController(peer->Received(), kTalkbackType, kTalkbackTrimModule, kTalkSwitch)
                                    .value_or(-1)
                             << ")";

  // Held for a second and a half: on while held, off at the release.
  ASSERT_EQ(run.SurfaceCommand(hold, 5s + 1500ms), "ok");
  EXPECT_TRUE(talkIs(false)) << "talk stayed on after the held switch was let go";
  bool heardOn = false;
  for (const auto& m : run.engine.Received())
    heardOn = heardOn || (m.N() >= 1 && m.ID() == talkID && m.Band() == talkBand && m.Channel() == talkChannel &&
                          m.Data(0) != *talkOff);
  EXPECT_TRUE(heardOn) << "the held talk switch never opened the talk send";

  // Aux 1 on the faders from the Layout menu's panel: the bay's motor
  // faders stand at its send levels, each its own; touched again, they go
  // back.
  ASSERT_TRUE(WaitUntil([&] { return !FadersShown(run.SurfaceShow(kBayBoard)).empty(); }, 20s * kSlow))
      << "the bay shows no faders";
  std::string levels = FadersShown(run.SurfaceShow(kBayBoard));
  ASSERT_TRUE(MenuRow(run, *peer, kLayoutKeyX, kAuxToFadersRowX, kAuxToFadersRowY, kAuxToFadersPanel));
  ASSERT_TRUE(programtest::ClickUntil(run.master, kAuxToFadersAux1X, AuxToFadersAux1Y(session.Auxes),
                                      [&] { return FadersShown(run.SurfaceShow(kBayBoard)) != levels; }))
      << "aux 1 on the faders moved no fader of the bay: " << levels;
  const std::string sends = FadersShown(run.SurfaceShow(kBayBoard));
  std::set<std::string> positions;
  for (int f = 0; f < 4; ++f) {
    const std::string key = " " + std::to_string(f) + "=";
    const size_t at = sends.find(key);
    ASSERT_NE(at, std::string::npos) << sends;
    positions.insert(sends.substr(at + key.size(), sends.find(';', at) - at - key.size()));
  }
  EXPECT_EQ(positions.size(), 4u) << "the first four faders do not show four send levels: " << sends;
  ASSERT_TRUE(programtest::ClickUntil(run.master, kAuxToFadersAux1X, AuxToFadersAux1Y(session.Auxes),
                                      [&] { return FadersShown(run.SurfaceShow(kBayBoard)) == levels; }))
      << "aux 1 touched again left the faders at its sends: " << FadersShown(run.SurfaceShow(kBayBoard));
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

}  // namespace solotalkprogram
