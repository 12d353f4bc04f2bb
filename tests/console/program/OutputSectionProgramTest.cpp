// An output bank on an input bay in the normal run: the console starts from
// a session whose left bay's first bank holds two auxes and a matrix. The
// bay's next-channel key on the board makes a strip the assigned strip,
// and the board's selected-channel section then works that strip's
// channel at the engine: its compressor's gain and threshold encoders and
// its gate key; the encoder follows when the next strip is selected. The
// bay's LCD menu gives the output strips' LCD keys each function's colour
// and pictures, and SOLO gives the solo keys back as they were. The first
// aux strip's talk row switch tapped latches talk to the aux, held it
// talks only while held: the talkback input's send to the aux opens and
// closes at the engine. A stereo aux on the bank's fourth strip: a touch
// on its compressor opens the dynamics screen, whose link key links the
// aux's two legs at the engine. The display's pointer touches the bay's
// screen as a finger.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "BayScreens.h"
#include "ProgramWindows.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/engine/EngineHeader.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/processing/dynamics/DynamicsExpanded.h"
#include "screens/strips/StripPanels.h"
#include "support/ConsoleFixture.h"

// A namespace of its own: the program tests of this binary are built as one.
namespace outputsectiontest {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kBay = 1;
// The bay's next-channel key, and the section's compressor gain encoder
// and gate key.
constexpr int kSelectNext = 67;
constexpr int kSectionCompGain = 60, kSectionCompThreshold = 61, kSectionGateOn = 54;

// The fourth strip's compressor section (its threshold knob), the
// dynamics screen at the bay's bottom right and its link key.
constexpr int kAuxStrip = 4, kCompTop = 240;
constexpr int kAuxCompX = programtest::BayStripLeft(kAuxStrip) + 45 + 10, kAuxCompY = kCompTop + 17 + 10;
constexpr int kScreenLeft = kScreenWidth - TDynamicsForm::kWidth, kScreenTop = kScreenHeight - TDynamicsForm::kHeight;
constexpr int kLinkX = kScreenLeft + TDynamicsForm::kLinkLeft + 16, kLinkY = kScreenTop + TDynamicsForm::kLinkTop + 7;
// The engine's dynamics module and its detector link: each leg names the
// engine channel it is linked to.
constexpr uint16_t kLinkID = 3 << 8 | 20;

using tAddress = programtest::tEngineAddress;
using programtest::Describe;

// The session the console starts from: the left bay's first bank holds
// the first two auxes and the first matrix. Where the first aux's talk
// goes to the engine: talk to an aux opens the talkback input's send to
// that aux, so its send on-control's address, as this console puts it.
void WriteStartupSession(const std::string& Home, tAddress& TalkToAux1) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  InstallGroupToGroupSources();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  const tGroup* auxes = tConsole::FindGroup(cgAuxOutputs);
  const tGroup* matrices = tConsole::FindGroup(cgMatrixOutputs);
  ASSERT_TRUE(auxes && auxes->Count() >= 2 && matrices && matrices->Count() >= 1) << "no auxes or matrix to show";
  tChannelBankRec* bank = ChannelBanks->Bank(ConsoleLayout.Section(kBay).BankSlots[0][0]);
  ASSERT_NE(bank, nullptr);
  bank->ChannelIDs.fill(0);
  bank->ChannelIDs[0] = auxes->Channel(0)->ID();
  bank->ChannelIDs[1] = auxes->Channel(1)->ID();
  bank->ChannelIDs[2] = matrices->Channel(0)->ID();
  const tChannel* stereoAux = nullptr;
  for (int32_t i = 2; i < auxes->Count() && !stereoAux; ++i)
    if (auxes->Channel(i)->StereoMode() == 2) stereoAux = auxes->Channel(i);
  ASSERT_NE(stereoAux, nullptr) << "no stereo aux beyond the first two";
  bank->ChannelIDs[kAuxStrip - 1] = stereoAux->ID();
  ASSERT_NE(TalkbackInputChannel, nullptr);
  const uint8_t aux1 = uint8_t(auxes->Channel(0)->ID());
  tModule* send = TalkbackInputChannel->FindModule(mtAuxSend, aux1);
  ASSERT_NE(send, nullptr) << "the talkback input has no send to the first aux";
  tController* on = send->FindController(aux1, ci::auxsend::SendOn);
  ASSERT_NE(on, nullptr);
  tEngineHeader h;
  send->GetEngineHeader(on->ID, 0, h);
  ASSERT_FALSE(h.IsZero()) << "the talkback input's send reaches no engine channel";
  TalkToAux1 = {h.IDlo(), h.Band, h.Channel};
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

// The bay's LCD function key; the menu's items stand on the strip keys.
constexpr int kLCDFunctionKey = 38, kSoloItem = 0;
// The output strips' LCD keys (strips 1 to 3) and their solo colours:
// the aux and the matrix output channel types' colours.
constexpr int kOutputKeys = 3;
constexpr int kSoloColours[kOutputKeys] = {19, 19, 7};

// What the board's LCD keys show: "k=colour" from "show", "k=digest"
// from "show PORT pictures".
std::map<int, std::string> KeyItems(const std::string& Shown, const std::string& Line) {
  std::map<int, std::string> out;
  const size_t at = Shown.find(Line);
  if (at == std::string::npos) return out;
  const size_t from = at + Line.size();
  std::istringstream in(Shown.substr(from, Shown.find('\n', from) - from));
  std::string item;
  while (in >> item)
    if (const size_t eq = item.find('='); eq != std::string::npos) out[std::stoi(item.substr(0, eq))] = item.substr(eq + 1);
  return out;
}

std::string Key(int Switch) { return "key " + std::to_string(kBay) + " " + std::to_string(Switch); }
std::string Turn(int Rotary, int Round) {
  return "encoder " + std::to_string(kBay) + " " + std::to_string(Rotary) + " " + (Round % 2 == 0 ? "6" : "-6");
}

TEST(OutputSectionProgram, TheSelectedOutputStripWorksItsChannelFromTheBoardsSection) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n"
                                               << "SurfacesUsingLeftButtonTouch=" << (1 << kBay) << "\n";
  tAddress talkToAux1;
  ASSERT_NO_FATAL_FAILURE(WriteStartupSession(run.Home(), talkToAux1));
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  std::string why;

  // The next key moves the assigned strip on from the one the bank names:
  // the section's gain encoder moves the gains of that strip's compressor.
  // (The key is given once: a strip chosen from the board becomes the
  // assigned strip a moment later, within the first round of turns.)
  auto press = [&](int Switch) {
    const std::string c = Key(Switch);
    if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
  };
  auto turns = [](int Round) { return std::vector<std::string>{Turn(kSectionCompGain, Round)}; };
  press(kSelectNext);
  tAddress gain1;
  ASSERT_TRUE(programtest::DrivenAddress(run, turns, -1, gain1, why))
      << "the section's gain encoder reached the engine nowhere\n" << why << run.SurfaceShow(kBay);

  // The section's threshold encoder moves the same compressor's threshold.
  tAddress threshold;
  ASSERT_TRUE(programtest::DrivenAddress(
      run, [](int Round) { return std::vector<std::string>{Turn(kSectionCompThreshold, Round)}; }, -1, threshold, why))
      << "the section's threshold encoder reached the engine nowhere\n" << why << run.SurfaceShow(kBay);
  EXPECT_EQ(std::get<2>(threshold), std::get<2>(gain1)) << Describe(threshold) << " and " << Describe(gain1);
  EXPECT_NE(threshold, gain1) << Describe(threshold);

  // The section's gate key switches the same strip's gate.
  tAddress gate;
  ASSERT_TRUE(programtest::DrivenAddress(run, [](int) { return std::vector<std::string>{Key(kSectionGateOn)}; }, -1, gate, why))
      << "the section's gate key reached the engine nowhere\n" << why;
  // The same engine channel, another control.
  EXPECT_EQ(std::get<2>(gate), std::get<2>(gain1)) << Describe(gate) << " and " << Describe(gain1);
  EXPECT_NE(std::get<0>(gate), std::get<0>(gain1)) << Describe(gate);

  // The next strip selected: the encoder moves the next strip's gains, no
  // longer the first one's.
  press(kSelectNext);
  tAddress gain2;
  ASSERT_TRUE(programtest::DrivenAddress(run, turns, -1, gain2, why))
      << "the section's gain encoder reached the engine nowhere for the next strip\n" << why;
  EXPECT_EQ(std::get<0>(gain2), std::get<0>(gain1)) << Describe(gain1) << " then " << Describe(gain2);
  EXPECT_NE(std::get<2>(gain2), std::get<2>(gain1)) << "the encoder stayed on " << Describe(gain1);

  // The LCD keys of the output strips as the board shows them: colours
  // and picture digests, read together.
  struct tKeys {
    std::map<int, std::string> Colours, Pictures;
  };
  auto look = [&] {
    tKeys k;
    k.Colours = KeyItems(run.SurfaceShow(kBay), "lcd keys:");
    k.Pictures = KeyItems(run.SurfacePictures(kBay), "lcd pictures:");
    return k;
  };
  auto describe = [](const tKeys& k) {
    std::string t = "colours";
    for (int i = 0; i < kOutputKeys; ++i) t += " " + std::to_string(i) + "=" + (k.Colours.count(i) ? k.Colours.at(i) : "-");
    t += ", pictures";
    for (int i = 0; i < kOutputKeys; ++i) t += " " + std::to_string(i) + "=" + (k.Pictures.count(i) ? k.Pictures.at(i) : "-");
    return t;
  };
  auto coloured = [](const tKeys& k, int i) {
    return k.Colours.count(i) ? k.Colours.at(i) : std::string();
  };
  tKeys solo;
  EXPECT_TRUE(WaitUntil(
      [&] {
        solo = look();
        for (int i = 0; i < kOutputKeys; ++i)
          if (coloured(solo, i) != std::to_string(kSoloColours[i]) + "*" || !solo.Pictures.count(i)) return false;
        return true;
      },
      10s * programtest::kSlow))
      << "the solo keys: " << describe(solo);

  // Each function from the menu: every output key in the function's
  // colour with a picture of its own; SOLO again gives the solo keys back
  // whole.
  struct tFunction {
    const char* Name;
    int Item, Colour;
  } functions[] = {{"SOLO_CHOICE", 1, 6}, {"GANG", 2, 25}, {"SWAP_FADERS", 6, 23}, {"MOVE_FADERS", 7, 23}};
  std::map<std::string, tKeys> shown;
  for (const tFunction& f : functions) {
    press(kLCDFunctionKey);
    press(f.Item);
    tKeys k;
    EXPECT_TRUE(WaitUntil(
        [&] {
          k = look();
          for (int i = 0; i < kOutputKeys; ++i)
            if (coloured(k, i) != std::to_string(f.Colour) + "*" || !k.Pictures.count(i) ||
                k.Pictures.at(i) == solo.Pictures.at(i))
              return false;
          return true;
        },
        10s * programtest::kSlow))
        << f.Name << ": " << describe(k) << "\nsolo: " << describe(solo) << "\n" << why;
    shown[f.Name] = k;
    press(kLCDFunctionKey);
    press(kSoloItem);
    tKeys back;
    EXPECT_TRUE(WaitUntil(
        [&] {
          back = look();
          return back.Colours == solo.Colours && back.Pictures == solo.Pictures;
        },
        10s * programtest::kSlow))
        << "after " << f.Name << ": " << describe(back) << "\nsolo: " << describe(solo) << "\n" << why;
  }
  // The functions of one colour tell themselves apart by their texts.
  for (int i = 0; i < kOutputKeys; ++i)
    EXPECT_NE(shown["SWAP_FADERS"].Pictures[i], shown["MOVE_FADERS"].Pictures[i]) << "key " << i;

  // The first aux strip's row 1 is its talk row: its switch works the
  // aux's talk, which the engine hears as the talkback input's send to
  // the aux opening and closing. The send as the console told the engine
  // at the start is closed (talk off).
  const auto [talkID, talkBand, talkChannel] = talkToAux1;
  auto talkWord = [&]() -> std::optional<uint32_t> {
    std::vector<uint32_t> words;
    if (!run.engine.LastValue(talkID, talkBand, talkChannel, words) || words.empty()) return std::nullopt;
    return words.front();
  };
  const std::optional<uint32_t> talkOff = talkWord();
  ASSERT_TRUE(talkOff) << "the console never told the engine the talkback send at " << Describe(talkToAux1);
  auto talkIs = [&](bool On) {
    return WaitUntil(
        [&] {
          const std::optional<uint32_t> w = talkWord();
          return w && (*w != *talkOff) == On;
        },
        10s * programtest::kSlow);
  };
  auto talkText = [&] {
    const std::optional<uint32_t> w = talkWord();
    return w ? std::to_string(*w) + " (off is " + std::to_string(*talkOff) + ")" : std::string("nothing");
  };
  constexpr int kAux1TalkSwitch = 69;
  // A press counts as held once the console has had it for more than half
  // a second; holding the key is the operator's own doing, so the test
  // holds it (or waits after a tap) that long past the moment the engine
  // heard the press, there being nothing else to await.
  constexpr auto kLongerThanAHold = 800ms;
  // Tapped: talk latches on and stays on past a hold's length; tapped
  // again: off.
  press(kAux1TalkSwitch);
  ASSERT_TRUE(talkIs(true)) << "a tap on the talk row switch did not open the talk send: " << talkText() << "\n" << why;
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + kLongerThanAHold);
  EXPECT_TRUE(talkWord() != talkOff) << "the tapped talk did not stay on: " << talkText();
  press(kAux1TalkSwitch);
  EXPECT_TRUE(talkIs(false)) << "a second tap did not end the talk: " << talkText() << "\n" << why;
  // Held: on while held; let go after more than half a second from the
  // moment the console took the press (the engine heard it), off again.
  const std::string held = "switch " + std::to_string(kBay) + " " + std::to_string(kAux1TalkSwitch);
  ASSERT_EQ(run.SurfaceCommand(held + " 1"), "ok");
  ASSERT_TRUE(talkIs(true)) << "the held talk row switch did not open the talk send: " << talkText();
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + kLongerThanAHold);
  ASSERT_EQ(run.SurfaceCommand(held + " 0"), "ok");
  EXPECT_TRUE(talkIs(false)) << "talk stayed on after the held switch was let go: " << talkText();

  // The stereo aux's compressor touched until the dynamics screen stands
  // at the bottom right: the first touch makes the strip the assigned one,
  // the next opens the screen.
  const auto screen = [&] { return programtest::FormArea(bay, kScreenLeft, kScreenTop, TDynamicsForm::kWidth, 31); };
  std::vector<uint32_t> before;
  ASSERT_TRUE(programtest::AreaSettles(screen, before)) << "the bay's screen never settled";
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kAuxCompX, kAuxCompY, screen, before, 4))
      << "touching the stereo aux's compressor opened no dynamics screen";

  // Its link key links the two legs at the engine: each leg's detector
  // names the other leg's engine channel, where unlinked it names its own.
  // (A key already lit unlinks them first; the next touch links again.)
  run.engine.SetKeepReceived(true);
  bool linked = false;
  std::string links;
  EXPECT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        programtest::ClickAt(bay, kLinkX, kLinkY);
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              std::map<uint32_t, uint32_t> to;
              links.clear();
              for (const auto& m : r)
                if (m.ID() == kLinkID && (m.Band() & 0xFFF) == 0) {
                  links += " " + std::to_string(m.Channel()) + "->" + std::to_string(m.Data(0));
                  to[m.Channel()] = m.Data(0);
                }
              for (const auto& [leg, other] : to)
                if (other != leg && to.count(other) && to[other] == leg) linked = true;
              return linked;
            },
            uint32_t(2000 * programtest::kSlow));
      },
      30s * programtest::kSlow))
      << "the dynamics screen's link key never linked the stereo aux's legs at the engine; links sent:" << links;
}

}  // namespace outputsectiontest
