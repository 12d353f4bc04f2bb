// The surface test program's main window and port dialog against the
// surface simulator's boards on pseudo-terminals, named in Serial.ini as
// the program reads it at start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/Overload.h"
#include "core/model/ConsoleRoutines.h"
#include "platform/ini/IniFile.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Instance.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"
#include "tools/sim/surface/SurfaceSim.h"
#include "tools/surfacetest/BoardPanels.h"
#include "tools/surfacetest/TCTestUnit.h"
#include "tools/surfacetest/LocalIOUnit.h"
#include "tools/surfacetest/ConfigPorts.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "support/TreePaths.h"

using surfacesim::TBoardConfig;
using surfacesim::TFrame;
using surfacesim::TSurfaceSim;

namespace {
constexpr int kFirstCom = 20;

class SurfaceTestWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    InitIndicators32();
    InitLCDGlyphs();
  }
  void SetUp() override {
    sys::SetProgramFolder(dir.path());
    cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    if (form) form->FormClose();
    form.reset();
    FinaliseSurfaceLinkUnit();
    sim->Stop();
    serial::ClearComDevices();
    Logging.Serial = false;
    SurfaceLogAll = false;
    std::filesystem::current_path(cwd);
  }
  // Boards on ports 0, 1, ... by device type; mask: the enabled ports.
  // tweak: changes each board's configuration (by port) before it starts.
  void Start(const std::vector<uint8_t>& types, uint16_t mask, const std::string& extraIni = "",
             const std::function<void(size_t, TBoardConfig&)>& tweak = {}) {
    std::ofstream ini(dir.file("Serial.ini"));
    ini << "[SerialPorts]\nEnabledMask=" << mask << "\n";
    for (size_t i = 0; i < types.size(); ++i) ini << "ComPort" << i << "=" << kFirstCom + int(i) << "\n";
    ini << extraIni << "[ComDevices]\n";
    for (size_t i = 0; i < types.size(); ++i) {
      TBoardConfig c;
      c.Type = types[i];
      c.Version1 = static_cast<uint8_t>(30 + i);
      if (tweak) tweak(i, c);
      auto& b = sim->AddBoard(c);
      ini << "COM" << kFirstCom + int(i) << "=" << b.DevicePath() << "\n";
    }
    ini.close();
    sim->Start();
    InitialiseSurfaceLinkUnit();
    form = std::make_unique<TZ6TestForm>();
    form->Start_ISAS(true);
  }
  bool Logged(const std::string& line) const {
    const auto& l = form->Messages->Lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  std::string LogText() const {
    std::string text;
    for (const std::string& l : form->Messages->Lines()) text += l + "\n";
    return text;
  }
  size_t LogCount(const std::string& line) const {
    const auto& l = form->Messages->Lines();
    return size_t(std::count(l.begin(), l.end(), line));
  }
  bool Await(const std::function<bool()>& cond, uint32_t ms = 3000) { return sys::RunUntil(cond, ms); }
  // The frames of a board whose first byte is one of codes, in order.
  static std::vector<std::vector<uint8_t>> Sent(const surfacesim::TSurfaceBoard& b, std::vector<uint8_t> codes) {
    std::vector<std::vector<uint8_t>> out;
    for (const TFrame& f : b.Frames())
      if (!f.Payload.empty() && std::find(codes.begin(), codes.end(), f.Payload[0]) != codes.end())
        out.push_back(f.Payload);
    return out;
  }
  // As the operator's finger does it.
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  static std::string Counted(std::vector<uint8_t> payload) {
    std::string m(1, static_cast<char>(payload.size()));
    for (uint8_t b : payload) m += static_cast<char>(b);
    return m;
  }

  testsupport::TempDir dir;
  std::filesystem::path cwd;
  std::unique_ptr<TSurfaceSim> sim = std::make_unique<TSurfaceSim>();
  std::unique_ptr<TZ6TestForm> form;
};
}  // namespace

TEST_F(SurfaceTestWindow, TabsNameThePortsAndAnsweringBoardsGetTheirSectionNames) {
  Start({sbMV5Master, sbMV5Surface}, 0x0B);
  ASSERT_EQ(form->TabControl->Tabs.size(), 8u);
  EXPECT_EQ(form->TabControl->Tabs[2], "2: n/c");
  EXPECT_EQ(form->TabControl->Tabs[3], "3:");
  EXPECT_EQ(form->TabControl->TabWidth, (1024 - 3) / 8);
  ASSERT_TRUE(Await([&] { return form->TabControl->Tabs[1] == "1: MV5 Surface"; }));
  EXPECT_EQ(form->TabControl->Tabs[0], "0: MV5 Master");
  EXPECT_EQ(form->TabControl->Tabs[3], "3:");  // enabled, no board
  EXPECT_TRUE(form->Caption().rfind("Tarsine5_Test  ", 0) == 0);
}

TEST_F(SurfaceTestWindow, AnEnabledPortAboveSevenWidensTheTabRow) {
  Start({sbMV5Master}, 0x1001);
  EXPECT_EQ(form->TabControl->Tabs.size(), 13u);
  EXPECT_EQ(form->TabControl->Tabs[12], "12:");
  EXPECT_EQ(form->TabControl->Tabs[11], "11: n/c");
}

TEST_F(SurfaceTestWindow, IdentificationChoosesThePanelAndSendsItsStartRequests) {
  struct Case {
    uint8_t type;
    std::vector<std::vector<uint8_t>> requests;  // after the identification
    const char* panel;                          // null: the main window's own read-outs
  };
  const Case cases[] = {
      {sbMV5Master, {{'D', 0}, {'D', '='}, {'D', '2'}, {'D', '3'}, {'D', '5'}, {'D', '9'}}, nullptr},
      {133, {{0x27, 0x00}}, "MV5MacrosForm"},
      {149, {{'W'}}, "LocalIOForm"},
      {161, {{'Z'}}, "SwitcherForm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    sim = std::make_unique<TSurfaceSim>();
    Start({c.type}, 0x01);
    TSurfaceTestPanel* panel = c.panel ? form->PanelOf(BoardKindOf(c.type)) : nullptr;
    tKXLabel32* id = panel ? panel->HardwareIDLabel : form->HardwareIDLabel;
    ASSERT_TRUE(Await([&] { return id->Caption() == std::to_string(c.type); }));
    tKXLabel32* version = panel ? panel->CodeVersionLabel : form->CodeVersionLabel;
    EXPECT_EQ(version->Caption(), "30");
    if (panel) {
      EXPECT_TRUE(panel->Visible());
      EXPECT_EQ(panel->nPort, 0);
    }
    std::vector<uint8_t> codes;
    for (const auto& r : c.requests) codes.push_back(r[0]);
    auto& board = sim->Board(0);
    // The link's own once-a-second polls ("D=" to display boards) may come
    // between: the requests follow one another in this order. A poll is
    // no request, so the wait is for the whole series, not for as many
    // frames as it has.
    size_t matched = 0;
    const auto allInOrder = [&] {
      const auto sent = Sent(board, codes);
      auto at = std::find(sent.begin(), sent.end(), c.requests[0]);
      matched = 0;
      for (; at != sent.end() && matched < c.requests.size(); ++at)
        if (*at == c.requests[matched]) ++matched;
      return matched == c.requests.size();
    };
    EXPECT_TRUE(Await(allInOrder)) << matched << " of " << c.requests.size() << " requests in order";
    // Later replies change nothing: the requests are not repeated.
    const size_t ayts = board.CountFrames({0x04});
    ASSERT_TRUE(board.WaitFor([&](const std::vector<TFrame>& f) {
      return size_t(std::count_if(f.begin(), f.end(), [](const TFrame& x) { return x.Payload == std::vector<uint8_t>{4}; })) > ayts;
    }, 2500));
    sys::RunUntil([] { return false; }, 200);
    EXPECT_EQ(board.CountFrames(c.requests.back()), c.type == sbMV5Master ? board.CountFrames({'D', '9'}) : 1u);
    form->FormClose();
    form.reset();
    FinaliseSurfaceLinkUnit();
  }
}

TEST_F(SurfaceTestWindow, EchoSingleRepeatAndAllPorts) {
  Start({sbMV5Master, sbMV5Surface}, 0x03);
  Press(form->SingleEchoButton);
  ASSERT_TRUE(Await([&] { return Logged("0: Echo received OK: Test"); }));
  EXPECT_EQ(form->SingleEchoButton->Value(), 0);
  EXPECT_EQ(sim->Board(0).CountFrames({7, 'T', 'e', 's', 't'}), 1u);
  EXPECT_EQ(sim->Board(1).CountFrames({7, 'T', 'e', 's', 't'}), 0u);
  // A reply that differs.
  sim->Board(0).SendMessage({7, 'T', 'e', 's'});
  ASSERT_TRUE(Await([&] { return Logged("0: Echo failed. Received: Tes"); }));
  // All ports, repeating: each port's echo circulates until Repeat goes off.
  form->Messages->Clear();
  Press(form->AllPortsButton);
  Press(form->RepeatEchoButton);
  ASSERT_TRUE(Await([&] {
    return sim->Board(0).CountFrames({7, 'T', 'e', 's', 't'}) > 10 && sim->Board(1).CountFrames({7, 'T', 'e', 's', 't'}) > 10;
  }));
  EXPECT_TRUE(form->Messages->Lines().empty());
  Press(form->RepeatEchoButton);
  ASSERT_TRUE(Await([&] { return Logged("1: Echo received OK: Test") && Logged("0: Echo received OK: Test"); }));
}

TEST_F(SurfaceTestWindow, APortThatFallsSilentLosesItsNameAndIsAskedAgain) {
  Start({sbMV5Master}, 0x01);
  ASSERT_TRUE(Await([&] { return form->TabControl->Tabs[0] == "0: MV5 Master"; }));
  form->AYTTimerTimer();  // live now
  TBoardConfig c = sim->Board(0).Config();
  c.Silent = true;
  sim->Board(0).SetConfig(c);
  // The link's live count has run down.
  SurfaceAliveCount[0] = 0;
  const size_t ayts = sim->Board(0).CountFrames({0x04});
  form->AYTTimerTimer();
  EXPECT_EQ(form->TabControl->Tabs[0], "0:");
  EXPECT_TRUE(form->HardwareIDLabel->Caption().empty());
  ASSERT_TRUE(sim->Board(0).WaitFor([&](const std::vector<TFrame>& f) {
    return size_t(std::count_if(f.begin(), f.end(), [](const TFrame& x) { return x.Payload == std::vector<uint8_t>{4}; })) > ayts;
  }, 2000));
  // Answering again names the tab again.
  c.Silent = false;
  sim->Board(0).SetConfig(c);
  ASSERT_TRUE(Await([&] { return form->TabControl->Tabs[0] == "0: MV5 Master"; }, 3000));
}

TEST_F(SurfaceTestWindow, DispatchOfReceivedCodes) {
  Start({sbMV5Master}, 0x3F);
  struct Case {
    std::vector<uint8_t> payload;
    bool unknown;
  };
  const Case cases[] = {{{0x2A}, true},        {{0x01, 3}, false},    {{0x04, 0, 40, 1, 0}, false},
                        {{0x29}, true},        {{0x5A}, true},        {{0x45}, true},
                        {{0x46, 1}, false},    {{0x59}, false},       {{0x5B, 1, 2, 3, 4, 5}, false},
                        {{0x3D, 30}, false},   {{0x0F, 1}, false},    {{0x28}, false},
                        {{0x09, 0}, false},    {{0x60}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.payload[0]));
    form->Messages->Clear();
    form->Process_Message(3, Counted(c.payload));
    std::string line = "3: unknown rcv ";
    line += std::to_string(c.payload.size()) + " ";
    for (uint8_t b : c.payload) line += std::to_string(b) + " ";
    EXPECT_EQ(Logged(line), c.unknown);
    EXPECT_EQ(form->Messages->Lines().size(), c.unknown ? 1u : 0u);
  }
  // Display all: every message gets a "rcv " line, the AYT reply and the
  // timecode report none.
  Press(form->DisplayAllButton);
  form->Messages->Clear();
  form->Process_Message(3, Counted({0x2A}));
  form->Process_Message(3, Counted({0x04, 0, 40, 1, 0}));
  form->Process_Message(3, Counted({0x0F, 1}));
  EXPECT_EQ(form->Messages->Lines(), std::vector<std::string>({"3: rcv 1 42 "}));
}

TEST_F(SurfaceTestWindow, ButtonsGoToTheMacroPanelFromItsPortWhateverTabIsSelected) {
  Start({sbMV5Master}, 0x3F);
  form->MV5MacrosForm->nPort = 4;
  form->Process_Message(4, Counted({0x35, 7, 1}));
  EXPECT_EQ(form->MV5MacrosForm->InButton->Caption(), "7");
  EXPECT_EQ(form->MV5MacrosForm->InButton->Value(), 1);
  EXPECT_EQ(form->InButton->Caption(), "");
  // From the selected port: the main window's read-out.
  form->Process_Message(0, Counted({0x35, 9, 1}));
  EXPECT_EQ(form->InButton->Caption(), "9");
  // From another port: nothing.
  form->Process_Message(2, Counted({0x35, 11, 1}));
  EXPECT_EQ(form->InButton->Caption(), "9");
}

TEST_F(SurfaceTestWindow, SelectingADisabledTabFallsBackAndPresetTypesShowTheirPanels) {
  Start({sbMV5Master}, 0x39);  // 0, 3, 4, 5 enabled
  form->TabControl->ClickTab(3);
  EXPECT_EQ(form->SelectedPort(), 3);
  EXPECT_TRUE(form->LocalIOForm->Visible());
  EXPECT_TRUE(form->LocalIOForm->HardwareIDLabel->Caption().empty());
  form->TabControl->ClickTab(4);
  EXPECT_TRUE(form->SwitcherForm->Visible());
  EXPECT_FALSE(form->LocalIOForm->Visible());
  form->TabControl->ClickTab(5);
  EXPECT_TRUE(form->MV5MacrosForm->Visible());
  form->TabControl->ClickTab(1);  // disabled
  EXPECT_EQ(form->SelectedPort(), 5);
  EXPECT_TRUE(form->MV5MacrosForm->Visible());
}

TEST_F(SurfaceTestWindow, SwitcherReportsAndLevels) {
  Start({161}, 0x01);
  TSwitcherForm* s = form->SwitcherForm;
  s->nPort = 0;
  form->Process_Message(0, Counted({'[', 3, 7, 9, 0, 0}));
  EXPECT_EQ(s->LEDLevel, 3);
  EXPECT_EQ(s->ScreenLevel, 7);
  EXPECT_EQ(s->BridgeLevel, 9);
  EXPECT_EQ(s->LevelLabels[1]->Caption(), "7");
  form->Process_Message(0, Counted({'\\', 50, 120, 121, 49, 118, 119}));
  EXPECT_EQ(s->PSUa5Vlabel->Caption(), "5.0");
  EXPECT_EQ(s->PSUa12VLabel->Caption(), "12.0");
  EXPECT_EQ(s->PSUa_12VLabel->Caption(), "12.1");
  EXPECT_EQ(s->PSUb5VLabel->Caption(), "4.9");
  EXPECT_EQ(s->PSUb12Vlabel->Caption(), "11.8");
  EXPECT_EQ(s->PSUb_12Vlabel->Caption(), "11.9");
  s->SetScreenLevel(15);
  Press(s->UpButtons[1]);
  EXPECT_EQ(s->ScreenLevel, 15);
  EXPECT_EQ(s->UpButtons[1]->Value(), 0);
  s->SetLEDlevel(-4);
  ASSERT_TRUE(sim->Board(0).WaitFor([](const std::vector<TFrame>& f) {
    return std::count_if(f.begin(), f.end(), [](const TFrame& x) { return x.Payload == std::vector<uint8_t>{'[', 1, 15}; }) == 2 &&
           std::any_of(f.begin(), f.end(), [](const TFrame& x) { return x.Payload == std::vector<uint8_t>{'[', 0, 0}; });
  }, 2000));
}

TEST_F(SurfaceTestWindow, OverloadsAndLinkLinesReachTheLog) {
  Start({sbMV5Master}, 0x01);
  PostOverload(133, 2);
  ASSERT_TRUE(Await([&] { return Logged("Overload 133 2"); }));
  PostOverload(133, 3);  // re-armed: shown again
  ASSERT_TRUE(Await([&] { return Logged("Overload 133 3"); }));
  Press(form->DisplayAllButton);
  SendSurfaceMessage(0, std::string("[\x00\x05", 3));
  ASSERT_TRUE(Await([&] { return Logged("port 0 out: 4 91 0 5 (100)"); }));
  EXPECT_TRUE(Logged("*** WARNING: Surface Reset not available"));
}

TEST_F(SurfaceTestWindow, PortDialogRestartsTheLinkAndWritesSerialIni) {
  Start({sbMV5Master, sbMV5Surface}, 0x10FF, "ComPort2=77\n");
  Press(form->ConfigurePortsButton);
  TConfigPortsForm* d = form->ConfigPortsForm;
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->EnabledAllBox->Checked());
  EXPECT_EQ(d->tmpEnabMask, 0x00FF);
  EXPECT_EQ(d->ComBoxes[0]->Text().substr(0, 3), std::to_string(kFirstCom) + " ");
  EXPECT_EQ(d->ComBoxes[2]->Text(), "<none>");  // COM 77 is not on this machine
  EXPECT_EQ(d->BaudBoxes[0]->Text(), "102400");
  // Port 3 off; "All" follows only on a refresh.
  d->EnabledBoxes[3]->SetChecked(false);
  EXPECT_TRUE(d->EnabledAllBox->Checked());
  d->BaudAllBox->SetText("x");
  d->BaudAllBox->OnChange(d->BaudAllBox);
  EXPECT_FALSE(d->EnabledAllBox->Checked());
  EXPECT_EQ(d->BaudAllBox->Text(), "102400");
  d->BaudBoxes[1]->SetText("115200");
  d->BaudBoxes[1]->OnChange(d->BaudBoxes[1]);
  d->ComBoxes[4]->Choose(0);  // "<none>"
  sim->Board(0).ClearReceived();
  d->OKButton->Click();
  EXPECT_FALSE(form->ConfigPortsForm);
  EXPECT_EQ(form->ConfigurePortsButton->Value(), 0);
  // The link runs again: start message and AYT to the enabled ports.
  ASSERT_TRUE(sim->Board(0).WaitForFrame({0x0A}, 2000));
  ASSERT_TRUE(sim->Board(0).WaitForFrame({0x04}, 2000));
  ini::TIniFile f(dir.file("Serial.ini"));
  EXPECT_EQ(f.ReadInteger("SerialPorts", "EnabledMask", 0), 0x10F7);  // ports 8-15 kept
  EXPECT_EQ(f.ReadString("SerialPorts", "BaudRate1", ""), "115200");
  EXPECT_EQ(f.ReadInteger("SerialPorts", "ComPort2", 0), 77);
  EXPECT_EQ(f.ReadInteger("SerialPorts", "ComPort4", 0), -1);
  EXPECT_EQ(f.ReadInteger("SerialPorts", "ComPort0", 0), kFirstCom);
  // Cancel discards.
  Press(form->ConfigurePortsButton);
  form->ConfigPortsForm->EnabledBoxes[0]->SetChecked(false);
  form->ConfigPortsForm->CancelButton->Click();
  EXPECT_FALSE(form->ConfigPortsForm);
  EXPECT_EQ(SurfaceEnabledMask.load(), 0x10F7);
}

namespace {
// The fader messages a board received, as (fader, position) pairs.
std::vector<std::pair<int, int>> FaderMoves(const surfacesim::TSurfaceBoard& b) {
  std::vector<std::pair<int, int>> out;
  for (const TFrame& f : b.Frames())
    if (f.Payload.size() == 3 && f.Payload[0] == '2') out.emplace_back(f.Payload[1], f.Payload[2]);
  return out;
}
std::vector<std::pair<int, int>> AllThirteen(int position) {
  std::vector<std::pair<int, int>> out;
  for (int n = 0; n < 13; ++n) out.emplace_back(n, position);
  return out;
}
}  // namespace

TEST_F(SurfaceTestWindow, MinMidMaxSendThirteenFaderMessages) {
  Start({sbMV5Master}, 0x01);
  for (auto [button, position] : {std::pair{form->MinButton, 0}, {form->MidButton, 0x80}, {form->MaxButton, 0xFF}}) {
    SCOPED_TRACE(position);
    sim->Board(0).ClearReceived();
    Press(button);
    ASSERT_TRUE(Await([&] { return FaderMoves(sim->Board(0)).size() == 13; }));
    EXPECT_EQ(FaderMoves(sim->Board(0)), AllThirteen(position));
    EXPECT_EQ(form->Faders[0]->Value(), 0);  // the on-screen faders stay
  }
}

TEST_F(SurfaceTestWindow, GlideSweepsOneStepPerTickAndJumpAlternates) {
  Start({sbMV5Master}, 0x01);
  form->GlideSpeedSlider->SetCurveValue(10);
  form->GlideSpeedSlider->OnChange(form->GlideSpeedSlider);
  EXPECT_EQ(form->GlideSpeedLabel->Caption(), "10");
  EXPECT_EQ(form->GlideTimer.Interval(), 10u);
  sim->Board(0).ClearReceived();
  Press(form->GlideButton);
  ASSERT_TRUE(Await([&] { return FaderMoves(sim->Board(0)).size() >= 39; }));
  Press(form->GlideButton);  // off: the timer stops
  EXPECT_FALSE(form->GlideTimer.Enabled());
  auto moves = FaderMoves(sim->Board(0));
  std::vector<std::pair<int, int>> expected;
  for (int p : {11, 12, 13})
    for (auto m : AllThirteen(p)) expected.push_back(m);
  moves.resize(39);
  EXPECT_EQ(moves, expected);
  // The turn at the top.
  form->FaderTestPos = 244;
  form->FaderDir = 1;
  std::vector<int> positions;
  for (int i = 0; i < 3; ++i) {
    form->GlideFaders();
    positions.push_back(form->FaderTestPos);
  }
  EXPECT_EQ(positions, std::vector<int>({245, 244, 243}));
  // Jump: 245 and 10 in turn; switching it on switches Glide off.
  Press(form->GlideButton);
  Press(form->JumpButton);
  EXPECT_EQ(form->GlideButton->Value(), 0);
  sim->Board(0).ClearReceived();
  // Glide messages still on their way may come first; the last two ticks
  // are whole jumps.
  ASSERT_TRUE(Await([&] {
    auto m = FaderMoves(sim->Board(0));
    return m.size() >= 26 && std::all_of(m.end() - 26, m.end(), [](auto x) { return x.second == 10 || x.second == 245; });
  }));
  Press(form->JumpButton);
  sys::RunUntil([] { return false; }, 100);
  moves = FaderMoves(sim->Board(0));
  std::vector<std::pair<int, int>> tail(moves.end() - 26, moves.end());
  const int last = tail[0].second;
  ASSERT_TRUE(last == 10 || last == 245) << testing::PrintToString(tail);
  expected = AllThirteen(last);
  for (auto m : AllThirteen(last == 10 ? 245 : 10)) expected.push_back(m);
  EXPECT_EQ(tail, expected);
}

namespace {
std::vector<int> Positions(int from, int to) {
  std::vector<int> out;
  for (int p = from; p <= to; ++p) out.push_back(p);
  return out;
}
}  // namespace

// The timer's wake-ups come at times a clock of the test's own gives; the
// steps sent follow the deadlines, one interval apart from the switching
// on, whenever the wake-ups come.
TEST_F(SurfaceTestWindow, GlideStepsFollowTheirDeadlinesAndCatchUpBounded) {
  using namespace std::chrono_literals;
  Start({sbMV5Master}, 0x01);
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  auto now = t0;
  form->GlideClock = [&now] { return now; };
  form->GlideSpeedSlider->SetCurveValue(10);
  form->GlideSpeedSlider->OnChange(form->GlideSpeedSlider);
  struct Case {
    const char* what;
    bool jump;
    std::vector<int> wakeMs;     // after the switching on
    std::vector<int> positions;  // FaderTestPos after each wake-up
    std::vector<int> sent;       // the positions the board receives, in order
  };
  const std::vector<Case> cases = {
      {"on time", false, {10, 20, 30}, {11, 12, 13}, Positions(11, 13)},
      {"before its deadline", false, {9, 10}, {10, 11}, Positions(11, 11)},
      {"a late wake-up leaves the next deadline", false, {19, 20, 29, 30}, {11, 12, 12, 13}, Positions(11, 13)},
      {"behind by more than an interval", false, {35, 40}, {13, 14}, Positions(11, 14)},
      {"a long stall makes up ten steps only", false, {1000, 1005, 1010}, {20, 20, 21}, Positions(11, 21)},
      {"jumps are not made up", true, {35, 40}, {245, 10}, {245, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->FaderTestPos = 10;
    form->FaderDir = 0;
    now = t0;
    sim->Board(0).ClearReceived();
    tKXButton32* button = c.jump ? form->JumpButton : form->GlideButton;
    Press(button);
    std::vector<int> positions;
    for (int ms : c.wakeMs) {
      now = t0 + std::chrono::milliseconds(ms);
      form->GlideTimerTimer();
      positions.push_back(form->FaderTestPos);
    }
    Press(button);
    EXPECT_EQ(positions, c.positions);
    std::vector<std::pair<int, int>> expected;
    for (int p : c.sent)
      for (auto m : AllThirteen(p)) expected.push_back(m);
    ASSERT_TRUE(Await([&] { return FaderMoves(sim->Board(0)).size() >= expected.size(); }));
    EXPECT_EQ(FaderMoves(sim->Board(0)), expected);
  }
  const auto& lines = form->Messages->Lines();
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("Overload 133", 0) == 0; }))
      << LogText();
}

TEST_F(SurfaceTestWindow, FaderReportsShowGangAndTouch) {
  Start({sbMV5Master}, 0x01);
  form->Process_Message(0, Counted({'2', 3, 100}));
  EXPECT_EQ(form->Faders[3]->Value(), 100);
  EXPECT_EQ(form->FaderLabels[3]->Caption(), "100");
  form->Process_Message(0, Counted({'2', 13, 50}));  // no control
  form->Process_Message(0, Counted({'2', 15, 60}));  // the joystick's second axis
  EXPECT_EQ(form->Faders[15]->Value(), 60);
  EXPECT_EQ(form->FaderLabels[15]->Caption(), "60");
  form->Process_Message(0, Counted({'3', 2, 1}));
  EXPECT_EQ(form->Faders[2]->TouchCount, 1);
  form->Process_Message(0, Counted({'3', 2, 0}));
  EXPECT_EQ(form->Faders[2]->TouchCount, 0);
  sys::RunUntil([] { return false; }, 100);
  EXPECT_TRUE(FaderMoves(sim->Board(0)).empty());
  // An on-screen fader moved: its own message.
  form->Faders[4]->SetValue(77);
  form->Faders[4]->OnChange(form->Faders[4]);
  ASSERT_TRUE(Await([&] { return FaderMoves(sim->Board(0)).size() == 1; }));
  EXPECT_EQ(FaderMoves(sim->Board(0))[0], std::make_pair(4, 77));
  // Ganged: a fader moved by hand on the board moves them all.
  Press(form->GangAllButton);
  sim->Board(0).ClearReceived();
  form->Process_Message(0, Counted({'2', 5, 200}));
  EXPECT_EQ(form->Faders[0]->Value(), 200);
  EXPECT_EQ(form->FaderLabels[12]->Caption(), "200");
  ASSERT_TRUE(Await([&] { return FaderMoves(sim->Board(0)).size() == 13; }));
  EXPECT_EQ(FaderMoves(sim->Board(0)), AllThirteen(200));
}

namespace {
// The frames a board received whose code is one of codes, in order.
std::vector<std::vector<uint8_t>> FramesOf(const surfacesim::TSurfaceBoard& b, uint8_t code) {
  std::vector<std::vector<uint8_t>> out;
  for (const TFrame& f : b.Frames())
    if (!f.Payload.empty() && f.Payload[0] == code) out.push_back(f.Payload);
  return out;
}
}  // namespace

TEST_F(SurfaceTestWindow, LEDsAllAndTheWalkingLEDWrapsAroundTheBanks) {
  Start({sbMV5Master}, 0x01);
  auto& board = sim->Board(0);
  Press(form->LEDLevelUpButton);
  Press(form->LEDLevelUpButton);
  EXPECT_EQ(form->LEDLevelLabel->Caption(), "2");
  // Each level goes to the single LED until "On" addresses them all.
  ASSERT_TRUE(Await([&] { return FramesOf(board, '4').size() == 2; }));
  EXPECT_EQ(FramesOf(board, '4'), std::vector<std::vector<uint8_t>>({{'4', 0, 0, 1}, {'4', 0, 0, 2}}));
  board.ClearReceived();
  Press(form->LEDsOnButton);
  ASSERT_TRUE(Await([&] { return FramesOf(board, '4').size() == 32; }));
  auto frames = FramesOf(board, '4');
  for (int bank = 0; bank < 32; ++bank) {
    std::vector<uint8_t> expected{'4', uint8_t(bank), 0};
    expected.insert(expected.end(), 16, 2);
    EXPECT_EQ(frames[size_t(bank)], expected);
  }
  // The walking LED: the first use lights 00:00 only.
  board.ClearReceived();
  Press(form->SingleLEDUpButton);
  EXPECT_EQ(form->SingleLEDLabel->Caption(), "00:00");
  EXPECT_FALSE(form->LevelChangeAllLEDs);
  // Down from 00:00: off there, then 31:15 lit.
  Press(form->SingleLEDDownButton);
  EXPECT_EQ(form->SingleLEDLabel->Caption(), "31:15");
  // Up from 31:15 lands on 00:00.
  Press(form->SingleLEDUpButton);
  EXPECT_EQ(form->SingleLEDLabel->Caption(), "00:00");
  // A press on the read-out moves a whole bank.
  form->SingleLEDLabel->OnMouseDown(form->SingleLEDLabel, ui::TMouseButton::mbLeft, 0, 0, 0);
  EXPECT_EQ(form->SingleLEDLabel->Caption(), "01:00");
  ASSERT_TRUE(Await([&] { return FramesOf(board, '4').size() == 7; }));
  EXPECT_EQ(FramesOf(board, '4'), std::vector<std::vector<uint8_t>>({{'4', 0, 0, 2},
                                                                    {'4', 0, 0, 0},
                                                                    {'4', 31, 15, 2},
                                                                    {'4', 31, 15, 0},
                                                                    {'4', 0, 0, 2},
                                                                    {'4', 0, 0, 0},
                                                                    {'4', 1, 0, 2}}));
}

TEST_F(SurfaceTestWindow, CalibrationsSendTheirRequestsAndLogTheAnswers) {
  Start({sbMV5Master}, 0x01, "", [](size_t, TBoardConfig& b) { b.CalibrationResult = 3; });
  auto& board = sim->Board(0);
  // Faders: confirmed first; the board refuses.
  Press(form->CalibrateFadersButton);
  ASSERT_TRUE(form->FaderCalibrationBox);
  form->FaderCalibrationAnswer(true);
  EXPECT_TRUE(Logged("Faders Calibrating - please wait"));
  ASSERT_TRUE(Await([&] { return Logged("Fader Calibration failed.  Please try again"); }));
  EXPECT_EQ(form->CalibrateFadersButton->Value(), 0);
  EXPECT_EQ(board.CountFrames({'A'}), 1u);
  // An answer with the button off is ignored: the echo behind it shows it
  // was read.
  ASSERT_TRUE(board.SendMessage({'A', 0}));
  Press(form->SingleEchoButton);
  ASSERT_TRUE(Await([&] { return Logged("0: Echo received OK: Test"); }));
  EXPECT_FALSE(Logged("Fader Calibration completed succesfully"));
  // Cancelled at the box: nothing is sent.
  Press(form->CalibrateFadersButton);
  form->FaderCalibrationAnswer(false);
  EXPECT_TRUE(Logged("Fader Calibration cancelled"));
  EXPECT_EQ(form->CalibrateFadersButton->Value(), 0);
  // Joystick, with the board's answer made good.
  TBoardConfig good = board.Config();
  good.CalibrationResult = 0;
  board.SetConfig(good);
  Press(form->CalibrateJoystickButton);
  EXPECT_TRUE(Logged("Joystick Calibrating - please move the joystick to all four corners of movement"));
  ASSERT_TRUE(Await([&] { return Logged("Joystick Calibration completed succesfully"); }));
  // Touch screen: two corners; each good first answer asks for the second,
  // so a repeated first-corner answer asks twice.
  Press(form->CalibrateTouchButton);
  EXPECT_TRUE(Logged("Touchscreen Calibrating - please touch the TOP LEFT of the screen"));
  ASSERT_TRUE(board.SendMessage({'@', 0}));
  ASSERT_TRUE(Await([&] { return Logged("Touchscreen Calibration completed succesfully"); }));
  EXPECT_EQ(LogCount("Touchscreen Calibrating - please touch the BOTTOM RIGHT of the screen"), 2u);
  EXPECT_TRUE(Await([&] { return board.CountFrames({'?'}) == 2; }));
  EXPECT_EQ(form->CalibrateTouchButton->Value(), 0);
  // The board's answer to the second request, ignored with the button off,
  // is read before the next calibration starts (the echo behind it shows
  // it): read during that calibration, it would finish it as a success.
  const size_t echoes = LogCount("0: Echo received OK: Test");
  Press(form->SingleEchoButton);
  ASSERT_TRUE(Await([&] { return LogCount("0: Echo received OK: Test") == echoes + 1; }));
  good.CalibrationResult = 1;
  board.SetConfig(good);
  Press(form->CalibrateTouchButton);
  ASSERT_TRUE(Await([&] { return Logged("Touchscreen Calibration failed.  Please try again"); }));
}

TEST_F(SurfaceTestWindow, DetentBackstopAndAccelerationMessages) {
  Start({sbMV5Master}, 0x01);
  auto& board = sim->Board(0);
  Press(form->CentreDetentButton);
  Press(form->BackstopButton);
  Press(form->RotaryAccelerationButton);
  Press(form->BackstopButton);
  ASSERT_TRUE(Await([&] { return FramesOf(board, '=').size() == 26 && FramesOf(board, '9').size() == 1; }));
  std::vector<std::vector<uint8_t>> detent, backstop;
  for (uint8_t n = 0; n < 13; ++n) detent.push_back({'>', n, 127});
  for (uint8_t v : {8, 0})
    for (uint8_t n = 0; n < 13; ++n) backstop.push_back({'=', n, v});
  EXPECT_EQ(FramesOf(board, '>'), detent);
  EXPECT_EQ(FramesOf(board, '='), backstop);
  EXPECT_EQ(FramesOf(board, '9'), std::vector<std::vector<uint8_t>>({{'9', 1}}));
  // The encoder read-out moves within 0 to 255 only.
  form->Process_Message(0, Counted({'7', 4, 0xFE}));  // -2 at 0: stays
  EXPECT_EQ(form->InRotaryValueLabel->Caption(), "0");
  EXPECT_EQ(form->InRotaryIDLabel->Caption(), "4");
  form->Process_Message(0, Counted({'7', 4, 5}));
  EXPECT_EQ(form->InRotaryValueLabel->Caption(), "5");
}

TEST_F(SurfaceTestWindow, TouchScreenPointsMoveThePointerWithTheEdgesAtTheEnds) {
  Start({sbMV5Master}, 0x01);
  int w = 0, h = 0;
  ui::ScreenSize(w, h);
  EXPECT_EQ(TZ6TestForm::AbsolutePointer(0, w), 0);
  EXPECT_EQ(TZ6TestForm::AbsolutePointer(w - 1, w), 65535);
  EXPECT_EQ(TZ6TestForm::AbsolutePointer(h - 1, h), 65535);
  EXPECT_EQ(TZ6TestForm::AbsolutePointer(512, 1024), 32800);  // 32800.06
  EXPECT_EQ(TZ6TestForm::AbsolutePointer(1, 3), 32768);       // 32767.5 rounds up
  form->Process_Message(0, Counted({';', 0, 2, 0x80, 1, 1}));    // 512, 384, press
  form->Process_Message(0, Counted({';', 0xFF, 3, 0xFF, 2, 2}));  // 1023, 767, drag
  form->Process_Message(0, Counted({';', 0xFF, 3, 0xFF, 2, 0}));  // release
  EXPECT_TRUE(Logged("Touched 512,384  1"));
  EXPECT_TRUE(Logged("Touched 1023,767  0"));
  ASSERT_EQ(form->PointerEvents.size(), 4u);
  EXPECT_EQ(form->PointerEvents[0].Action, ui::TPointerAction::Move);
  EXPECT_EQ(form->PointerEvents[1].Action, ui::TPointerAction::Press);
  EXPECT_EQ(form->PointerEvents[1].X, TZ6TestForm::AbsolutePointer(512, w));
  EXPECT_EQ(form->PointerEvents[1].Y, TZ6TestForm::AbsolutePointer(384, h));
  EXPECT_EQ(form->PointerEvents[2].Action, ui::TPointerAction::Move);
  EXPECT_EQ(form->PointerEvents[3].Action, ui::TPointerAction::Release);
  // From another port: nothing.
  form->Process_Message(1, Counted({';', 0, 0, 0, 0, 1}));
  EXPECT_EQ(form->PointerEvents.size(), 4u);
}

namespace {
// One Intel hex record: length, address, type, the bytes and the checksum
// that makes them all sum to 0.
std::string HexRecord(uint16_t address, uint8_t type, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> all{uint8_t(bytes.size()), uint8_t(address >> 8), uint8_t(address), type};
  all.insert(all.end(), bytes.begin(), bytes.end());
  unsigned sum = 0;
  for (uint8_t b : all) sum += b;
  all.push_back(uint8_t(0x100 - (sum & 0xFF)));
  std::string line = ":";
  char digits[3];
  for (uint8_t b : all) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    line += digits;
  }
  return line;
}
std::string DataRecord(uint16_t address, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(address + i);
  return HexRecord(address, 0, bytes);
}
const std::string kEndRecord = ":00000001FF";
// The code-line message a board gets for a line.
std::vector<uint8_t> CodeLineFrame(const std::string& line) {
  std::vector<uint8_t> f;
  f.reserve(1 + line.size());
  f.push_back(0x09);
  f.insert(f.end(), line.begin(), line.end());
  return f;
}
std::vector<std::vector<uint8_t>> CodeLineFrames(const std::vector<std::string>& lines) {
  std::vector<std::vector<uint8_t>> out;
  for (const std::string& l : lines) out.push_back(CodeLineFrame(l));
  return out;
}
}  // namespace

TEST_F(SurfaceTestWindow, CodeUpdateSendsEachLineAfterTheLastAnswerAndReturnsToNormalMode) {
  Start({sbMV5Master}, 0x01);
  auto& board = sim->Board(0);
  // No file: nothing changes.
  Press(form->UpdateCodeButton);
  EXPECT_TRUE(Logged("Cannot find file MV5WorkSurface.hex"));
  EXPECT_EQ(form->UpdateCodeButton->Value(), 0);
  EXPECT_FALSE(form->Updating());
  const std::vector<std::string> file{":02000000AABB99", ":02001000CCDD45", kEndRecord};
  std::ofstream(dir.file("MV5WorkSurface.hex")) << file[0] << "\r\n" << file[1] << "\r\n" << file[2] << "\r\n";
  board.ClearReceived();
  Press(form->UpdateCodeButton);
  EXPECT_TRUE(Logged("Please wait - updating code"));
  ASSERT_TRUE(Await([&] { return Logged("Update Code successful"); }));
  EXPECT_TRUE(Logged(":02001000CCDD45"));
  EXPECT_EQ(FramesOf(board, 0x09), CodeLineFrames(file));
  EXPECT_EQ(board.HexLines(), file);
  // Back in normal mode: start message and AYT again, the poll running.
  EXPECT_EQ(form->UpdateCodeButton->Value(), 0);
  EXPECT_FALSE(SurfacePollingSuspended.load());
  EXPECT_TRUE(form->AYTTimer.Enabled());
  ASSERT_TRUE(board.WaitFor([](const std::vector<TFrame>& f) {
    auto last9 = std::find_if(f.rbegin(), f.rend(), [](const TFrame& x) { return !x.Payload.empty() && x.Payload[0] == 9; });
    return std::find_if(f.rbegin(), last9, [](const TFrame& x) { return x.Payload == std::vector<uint8_t>{0x0A}; }) != last9;
  }, 2000));
}

// The stored files came from a file system where case does not matter: the
// upgrade program's spelling of the main board's file is found too, and
// the button's own name stays the one it asks for.
TEST_F(SurfaceTestWindow, CodeUpdateFindsItsFileWithoutRegardToCase) {
  Start({sbMV5Master}, 0x01);
  auto& board = sim->Board(0);
  const std::vector<std::string> file{DataRecord(0, 16), kEndRecord};
  std::ofstream(dir.file("MV5worksurface.hex")) << file[0] << "\n" << file[1] << "\n";
  board.ClearReceived();
  Press(form->UpdateCodeButton);
  EXPECT_FALSE(Logged("Cannot find file MV5WorkSurface.hex"));
  ASSERT_TRUE(Await([&] { return Logged("Update Code successful"); }));
  EXPECT_EQ(FramesOf(board, 0x09), CodeLineFrames(file));
}

TEST_F(SurfaceTestWindow, CodeUpdateRefusalTimeOutAndOverlongLine) {
  Start({sbMV5Master}, 0x01);
  auto& board = sim->Board(0);
  TBoardConfig c = board.Config();
  c.Silent = true;
  board.SetConfig(c);
  const std::string first = DataRecord(0, 16), second = DataRecord(16, 16);
  std::ofstream(dir.file("MV5WorkSurface.hex")) << first << "\n" << second << "\n" << kEndRecord << "\n";
  // The board refuses the first line.
  Press(form->UpdateCodeButton);
  ASSERT_TRUE(board.WaitForFrame(CodeLineFrame(first), 2000));
  EXPECT_TRUE(SurfacePollingSuspended.load());
  board.SendMessage({0x09, 5});
  ASSERT_TRUE(Await([&] { return Logged("0: Error 5 received"); }));
  EXPECT_FALSE(form->Updating());
  EXPECT_EQ(form->UpdateCodeButton->Value(), 0);
  EXPECT_EQ(board.CountFrames(CodeLineFrame(second)), 0u);
  // No answer at all: the line goes five times, then the update ends.
  const uint32_t answerTime = form->CodeLineTimeoutMs;
  form->CodeLineTimeoutMs = 40;
  board.ClearReceived();
  form->Messages->Clear();
  Press(form->UpdateCodeButton);
  ASSERT_TRUE(Await([&] { return Logged("0: Error 255 received"); }));
  EXPECT_EQ(FramesOf(board, 0x09).size(), 5u);
  EXPECT_TRUE(Logged("0: no answer, line sent again (5 of 5)"));
  EXPECT_FALSE(form->Updating());
  // A busy machine answers later than that: every line from here on goes
  // once.
  form->CodeLineTimeoutMs = answerTime;
  // A line too long for one message (a whole record of 122 bytes, 255
  // characters) is refused, not cut, and nothing of the file goes, not even
  // the good line before it.
  const std::string overlong = DataRecord(0x20, 122);
  ASSERT_EQ(overlong.size(), 255u);
  std::ofstream(dir.file("MV5WorkSurface.hex")) << first << "\n" << overlong << "\n" << kEndRecord << "\n";
  board.ClearReceived();
  Press(form->UpdateCodeButton);
  EXPECT_TRUE(Logged("Error in MV5WorkSurface.hex line 2: longer than 254 characters, nothing sent"));
  EXPECT_FALSE(form->Updating());
  EXPECT_EQ(form->UpdateCodeButton->Value(), 0);
  // The longest record that fits (121 bytes, 253 characters) goes whole;
  // that it is the first code line the board sees shows the refused file
  // left nothing behind.
  const std::string longest = DataRecord(0x20, 121);
  ASSERT_EQ(longest.size(), 253u);
  std::ofstream(dir.file("MV5WorkSurface.hex")) << longest << "\n" << kEndRecord << "\n";
  c.Silent = false;
  board.SetConfig(c);
  Press(form->UpdateCodeButton);
  ASSERT_TRUE(Await([&] { return Logged("Update Code successful"); })) << LogText();
  EXPECT_EQ(FramesOf(board, 0x09), CodeLineFrames({longest, kEndRecord}));
  // Cancelled by the button.
  c.Silent = true;
  board.SetConfig(c);
  Press(form->UpdateCodeButton);
  EXPECT_TRUE(form->Updating());
  Press(form->UpdateCodeButton);
  EXPECT_TRUE(Logged("Update Code cancelled"));
  EXPECT_FALSE(form->Updating());
}

// A damaged file is refused whole before the board is touched: no line of
// it is sent, the link stays in normal mode and the log names the file and
// its first bad line.
TEST_F(SurfaceTestWindow, CodeUpdateRefusesADamagedFileAndSendsNothing) {
  std::vector<std::string> forty;
  for (uint16_t i = 0; i < 40; ++i) forty.push_back(DataRecord(uint16_t(i * 16), 16));
  std::string fortyLines;
  for (const std::string& l : forty) fortyLines += l + "\r\n";
  std::string badChecksum = DataRecord(0x20, 16);
  badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"cut short in its 41st line", fortyLines + DataRecord(0x280, 16).substr(0, 20),
       "Error in MV5WorkSurface.hex line 41: length does not match the record, nothing sent"},
      {"cut short after its 40th line", fortyLines, "Error in MV5WorkSurface.hex line 41: no end record, nothing sent"},
      {"a record's checksum wrong", forty[0] + "\n" + forty[1] + "\n" + badChecksum + "\n" + kEndRecord + "\n",
       "Error in MV5WorkSurface.hex line 3: checksum wrong, nothing sent"},
      {"no hex at all", "This is not a hex file\nbut it has lines\n",
       "Error in MV5WorkSurface.hex line 1: no start code, nothing sent"},
      {"a digit that is not hexadecimal", forty[0] + "\n:0200000GAABB99\n" + kEndRecord + "\n",
       "Error in MV5WorkSurface.hex line 2: not hexadecimal, nothing sent"},
      {"a line after the end record", forty[0] + "\n" + kEndRecord + "\n" + forty[1] + "\n",
       "Error in MV5WorkSurface.hex line 3: line after the end record, nothing sent"},
      {"no code, only the end record", kEndRecord + "\n", "Error in MV5WorkSurface.hex: no code in file, nothing sent"},
      {"empty", "", "Error in MV5WorkSurface.hex line 1: no end record, nothing sent"},
  };
  Start({sbMV5Master}, 0x01);
  auto& board = sim->Board(0);
  const std::vector<std::string> good{DataRecord(0, 16), kEndRecord};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    form->Messages->Clear();
    std::ofstream(dir.file("MV5WorkSurface.hex"), std::ios::binary | std::ios::trunc) << k.text;
    board.ClearReceived();
    Press(form->UpdateCodeButton);
    EXPECT_TRUE(Logged(k.message)) << (form->Messages->Lines().empty() ? "" : form->Messages->Lines().back());
    EXPECT_FALSE(Logged("Please wait - updating code"));
    EXPECT_FALSE(form->Updating());
    EXPECT_EQ(form->UpdateCodeButton->Value(), 0);
    EXPECT_FALSE(SurfacePollingSuspended.load());
    EXPECT_TRUE(form->AYTTimer.Enabled());
    // A good file sent next reaches the board as its only code lines: the
    // refused one queued nothing ahead of it.
    std::ofstream(dir.file("MV5WorkSurface.hex"), std::ios::binary | std::ios::trunc) << good[0] << "\n" << good[1] << "\n";
    Press(form->UpdateCodeButton);
    ASSERT_TRUE(Await([&] { return Logged("Update Code successful"); }));
    EXPECT_EQ(FramesOf(board, 0x09), CodeLineFrames(good));
  }
}

TEST_F(SurfaceTestWindow, LocalIOPanelSendsItsSwitchesAndGainsByteExact) {
  Start({149}, 0x01);
  TLocalIOForm* io = form->LocalIOForm;
  ASSERT_TRUE(Await([&] { return io->HardwareIDLabel->Caption() == "149"; }));
  EXPECT_EQ(io->nPort, 0);
  auto& board = sim->Board(0);
  ASSERT_TRUE(board.WaitForFrame({'W'}, 2000));
  io->GainRotaries[2]->SetCurveValue(41);
  io->GainRotaries[2]->OnChange(io->GainRotaries[2]);
  EXPECT_EQ(io->GainReadouts[2]->Caption(), "0.5");
  io->GainRotaries[5]->SetCurveValue(180);
  Press(io->GainUpButtons[5]);  // at the top: stays, sent again
  Press(io->PhantomButtons[7]);
  Press(io->AESOutOffButtons[1]);
  Press(io->AESSRCButtons[3]);
  Press(io->LoopbackButton);
  Press(io->ShutDownButton);
  Press(io->PhantomButtons[7]);
  const std::vector<std::vector<uint8_t>> expected = {{'F', 2, 41}, {'F', 5, 180}, {'G', 7, 1}, {'L', 10, 1},
                                                      {'M', 14, 1}, {'Y', 1},      {'Q', 1},    {'G', 7, 0}};
  std::vector<uint8_t> codes{'F', 'G', 'L', 'M', 'Y', 'Q'};
  ASSERT_TRUE(Await([&] { return Sent(board, codes).size() >= expected.size(); }));
  EXPECT_EQ(Sent(board, codes), expected);
}

TEST_F(SurfaceTestWindow, LocalIOPanelShowsTheBoardsReportsFromAnyPort) {
  Start({sbMV5Master}, 0x01);
  TLocalIOForm* io = form->LocalIOForm;
  form->Process_Message(3, Counted({'S', 50, 121, 119, 48, 0}));
  EXPECT_EQ(io->PSUOKLabel->Caption(), "OK");
  EXPECT_EQ(io->PSU5VLabel->Caption(), "5.0");
  EXPECT_EQ(io->PSU12vLabel->Caption(), "12.1");
  EXPECT_EQ(io->PSU_12vLabel->Caption(), "11.9");
  EXPECT_EQ(io->PSU48vLabel->Caption(), "48.0");
  form->Process_Message(3, Counted({'S', 50, 121, 119, 48, 1}));
  EXPECT_EQ(io->PSUOKLabel->Caption(), "ERR");
  form->Process_Message(3, Counted({'L', 9, 1}));
  EXPECT_EQ(io->AESOutOffButtons[0]->Value(), 1);
  form->Process_Message(3, Counted({'M', 15, 1}));
  EXPECT_EQ(io->AESSRCButtons[3]->Value(), 1);
  form->Process_Message(3, Counted({'L', 16, 1}));  // outside: nothing
  form->Process_Message(3, Counted({'F', 1, 100}));
  EXPECT_EQ(io->GainReadouts[1]->Caption(), "30.0");
  form->Process_Message(3, Counted({'F', 8, 100}));  // no such input
  form->Process_Message(3, Counted({'G', 4, 1}));
  EXPECT_EQ(io->PhantomButtons[4]->Value(), 1);
  const gfx::TColor off = io->ClipLabels[0]->Color();
  form->Process_Message(3, Counted({'I', 0, 1}));
  EXPECT_NE(io->ClipLabels[0]->Color(), off);
  form->Process_Message(3, Counted({'I', 0, 0}));
  EXPECT_EQ(io->ClipLabels[0]->Color(), off);
  form->Process_Message(3, Counted({'T', '1', '2', '0', '3', '2', '0', '2', '4'}));
  EXPECT_EQ(io->FPGAdateLabel->Caption(), "12032024");
  form->Process_Message(3, Counted({'U', 2}));
  EXPECT_EQ(io->FPGAstateLabel->Caption(), "ERR");
  form->Process_Message(3, Counted({'U', 1}));
  EXPECT_EQ(io->FPGAstateLabel->Caption(), "OK");
  form->Process_Message(3, Counted({'Y', 1}));
  EXPECT_EQ(io->LoopbackButton->Value(), 1);
  // "TC & Transport": the timecode panel instead; a second press does nothing.
  io->Show();
  Press(io->TCButton);
  EXPECT_TRUE(form->TCTestForm->Visible());
  EXPECT_FALSE(io->Visible());
  form->TCTestForm->Hide();
  Press(io->TCButton);
  EXPECT_FALSE(form->TCTestForm->Visible());
}

TEST_F(SurfaceTestWindow, TimecodePanelMessagesAndReports) {
  Start({149}, 0x01);
  TTCTestForm* tc = form->TCTestForm;
  tc->SetPort(0);
  auto& board = sim->Board(0);
  FrameRate = 25;
  // Reports.
  form->Process_Message(0, Counted({0x13, 39}));
  EXPECT_EQ(tc->DropButton->Value(), 1);
  EXPECT_EQ(tc->RateButtons[2]->Value(), 1);
  EXPECT_EQ(tc->RateButtons[1]->Value(), 0);
  EXPECT_EQ(FrameRate, 30);
  EXPECT_EQ(tc->FrameCountLabel->Caption(), "29");
  form->Process_Message(0, Counted({0x13, 25}));
  EXPECT_EQ(tc->DropButton->Value(), 0);
  EXPECT_EQ(tc->CardFrameRate, 25);
  form->Process_Message(0, Counted({0x1D, 0x21, 0x10}));
  for (int b = 0; b < 16; ++b) {
    if (tc->StateLabels[size_t(b)]) {
      EXPECT_EQ(tc->StateLabels[size_t(b)]->Value(), (b == 0 || b == 5 || b == 12) ? 1 : 0) << b;
    }
  }
  EXPECT_EQ(tc->StateLabels[0]->Caption(), "play");
  EXPECT_EQ(tc->PlayButton->Value(), 1);
  EXPECT_EQ(tc->StopButton->Value(), 1);
  EXPECT_EQ(tc->JogModeButton->Value(), 1);
  EXPECT_EQ(tc->ShuttleModeButton->Value(), 0);
  form->Process_Message(0, Counted({0x0F, 1, 2, 3, 4}));
  EXPECT_EQ(tc->SecondsLabel->Caption(), "03");
  form->Process_Message(0, Counted({0x19, 0x00, 0x01}));  // short: track 9 only
  EXPECT_EQ(tc->TrackArmButtons[8]->Value(), 1);
  EXPECT_EQ(tc->TrackArmButtons[0]->Value(), 0);
  form->Process_Message(0, Counted({0x1B, 0x01, 0x80}));
  EXPECT_EQ(tc->GPILabels[0]->Value(), 1);
  EXPECT_EQ(tc->GPILabels[15]->Value(), 1);
  EXPECT_EQ(tc->GPILabels[1]->Value(), 0);
  // Messages, byte-exact.
  board.ClearReceived();
  tc->CardFrameRate = 25;
  Press(tc->DropButton);                   // 0x13, 35
  Press(tc->DropButton);                   // 0x13, 25
  tc->LocateTimeLabel->SetCaption("01:02:03:04");
  Press(tc->LocateButton);                 // 0x10, 1, 2, 3, 4
  form->Process_Message(0, Counted({0x19, 0, 0, 0, 0, 0, 0}));
  Press(tc->TrackArmButtons[8]);           // 0x19, 0, 1, 0, 0, 0, 0
  Press(tc->JogBackButton);                // 0x1F, 0xFC
  Press(tc->ShuttleModeButton);            // 0x20, 1
  Press(tc->GPOButtons[0]);
  Press(tc->GPOButtons[15]);               // 0x1A, 1, 0 then 0x1A, 1, 0x80
  Press(tc->PlayButton);                   // 0x1D, 2
  Press(tc->SourceButtons[2]);             // 0x12, 4
  const std::vector<std::vector<uint8_t>> expected = {
      {0x13, 35}, {0x13, 25}, {0x10, 1, 2, 3, 4}, {0x19, 0, 1, 0, 0, 0, 0}, {0x1F, 0xFC}, {0x20, 1},
      {0x1A, 1, 0}, {0x1A, 1, 0x80}, {0x1D, 2}, {0x12, 4}};
  const std::vector<uint8_t> codes{0x10, 0x12, 0x13, 0x19, 0x1A, 0x1D, 0x1F, 0x20};
  ASSERT_TRUE(Await([&] { return Sent(board, codes).size() >= expected.size(); })) << testing::PrintToString(Sent(board, codes));
  EXPECT_EQ(Sent(board, codes), expected);
  EXPECT_EQ(tc->PlayButton->Value(), 0);
  // Frames up at 24 with 25 frames a second stays at 24.
  tc->LocateTimeLabel->SetCaption("00:00:00:24");
  Press(tc->IncButtons[3]);
  EXPECT_EQ(tc->LocateTimeLabel->Caption(), "00:00:00:24");
  Press(tc->DecButtons[0]);
  EXPECT_EQ(tc->LocateTimeLabel->Caption(), "00:00:00:24");
  Press(tc->IncButtons[1]);
  EXPECT_EQ(tc->LocateTimeLabel->Caption(), "00:01:00:24");
}

TEST_F(SurfaceTestWindow, MacroPanelMessagesAndReports) {
  Start({133}, 0x01);
  TMV5MacrosForm* mp = form->MV5MacrosForm;
  ASSERT_TRUE(Await([&] { return mp->HardwareIDLabel->Caption() == "133"; }));
  EXPECT_EQ(mp->nPort, 0);
  auto& board = sim->Board(0);
  ASSERT_TRUE(board.WaitForFrame({0x27, 0x00}, 2000));
  Press(mp->LCDColourUp);      // '5', 13, 1: the target key until it is moved
  Press(mp->SingleLCDDown);    // to 14 at least: '5', 14, 1
  Press(mp->LEDLevelUp);       // '4', 0, 0, 1
  Press(mp->SingleLEDDown);    // first use: '4', 0, 0, 1
  Press(mp->SingleLEDDown);    // at LED 0: off and on again for LED 0
  Press(mp->LEDsOnButton);     // all 16 at level 1
  Press(mp->GPOButtons[0]);
  Press(mp->GPOButtons[15]);
  std::vector<uint8_t> all{'4', 0, 0};
  all.insert(all.end(), 16, 1);
  const std::vector<std::vector<uint8_t>> expected = {
      {'5', 13, 1}, {'5', 14, 1}, {'4', 0, 0, 1}, {'4', 0, 0, 1}, {'4', 0, 0, 0}, {'4', 0, 0, 1}, all,
      {0x1A, 0x01, 0x00}, {0x1A, 0x01, 0x80}};
  const std::vector<uint8_t> codes{'5', '4', 0x1A};
  ASSERT_TRUE(Await([&] { return Sent(board, codes).size() >= expected.size(); }));
  EXPECT_EQ(Sent(board, codes), expected);
  EXPECT_EQ(mp->SingleLEDLabel->Caption(), "00:00");
  // Reports from the macro board's port (the timecode panel, whose port is
  // still 0, takes port 0's).
  mp->nPort = 4;
  form->Process_Message(4, Counted({0x1B, 0x04, 0x00}));
  EXPECT_EQ(mp->GPILabels[2]->Value(), 1);
  EXPECT_EQ(mp->GPILabels[2]->Caption(), "3");
  form->Process_Message(4, Counted({0x1A, 0x00, 0x01}));
  EXPECT_EQ(mp->GPOButtons[8]->Value(), 1);
  EXPECT_EQ(mp->GPOButtons[0]->Value(), 0);
}

namespace {
// Starts the test program with its folder; its process id, 0 on failure.
pid_t StartTestProgram(const std::string& home) {
  const std::string program = testsupport::BinaryDir() + "/tools/surfacetest/Tarsine5_Test";
  const std::string homeVar = "TARSINE_HOME=" + home;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  // This process's environment (the sanitizers' settings among it) with the
  // program's folder and no display.
  std::vector<char*> envp{const_cast<char*>(homeVar.c_str()), const_cast<char*>("TARSINE_HEADLESS=1")};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TARSINE_HOME=", 13) != 0 && std::strncmp(*e, "TARSINE_HEADLESS=", 17) != 0) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
}
// Waits for the process to end; its exit status, -1 when it did not end.
int AwaitExit(pid_t pid, uint32_t ms) {
  int status = 0;
  for (uint32_t waited = 0; waited < ms; waited += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    sys::Sleep(10);
  }
  return -1;
}
}  // namespace

TEST(SurfaceTestProgram, EndsAtOnceWhileTheConsolesLockIsHeldAndRunsBesideNothingElse) {
  testsupport::TempDir home;
  std::ofstream(home.file("Serial.ini")) << "[SerialPorts]\nEnabledMask=0\n";
  // Another program of the family holds the lock: the test program ends
  // without a window.
  int lock = -1, running = 0;
  ASSERT_TRUE(sys::AcquireInstanceLock(home.file(".KelvraConsole.lock"), lock, running));
  pid_t second = StartTestProgram(home.path());
  ASSERT_NE(second, 0);
  EXPECT_EQ(AwaitExit(second, 10000), 0);
  sys::ReleaseInstanceLock(lock);
  // A running test program: a second start ends at once, the first runs on.
  pid_t first = StartTestProgram(home.path());
  ASSERT_NE(first, 0);
  // The holder writes its process id into the lock file once it holds it
  // (probing by taking the lock would race the program's own start).
  ASSERT_TRUE(sys::RunUntil([&] {
    std::ifstream f(home.file(".KelvraConsole.lock"));
    int pid = 0;
    return (f >> pid) && pid == first;
  }, 10000));
  second = StartTestProgram(home.path());
  ASSERT_NE(second, 0);
  EXPECT_EQ(AwaitExit(second, 10000), 0);
  EXPECT_EQ(AwaitExit(first, 100), -1);  // still running
  kill(first, SIGTERM);
  // Its exit status also tells whether the sanitizers found a fault in it
  // (the raise the second start asked for among them).
  const int status = AwaitExit(first, 10000);
  if (status == -1) {
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
  }
  EXPECT_EQ(status, 0);
}

TEST_F(SurfaceTestWindow, LCDColourGoesToAllKeysAndThePictureToOneOrAll) {
  Start({sbMV5Master}, 0x01);
  auto& board = sim->Board(0);
  Press(form->LCDColourUp);
  std::vector<std::vector<uint8_t>> colours;
  for (uint8_t n = 0; n < 24; ++n) colours.push_back({'5', n, 1});
  ASSERT_TRUE(Await([&] { return FramesOf(board, '5').size() == 24; }));
  EXPECT_EQ(FramesOf(board, '5'), colours);
  EXPECT_EQ(form->LCDColourLabel->Caption(), "1");
  // The start drawing has its frame; "Fill" blackens it all.
  EXPECT_EQ(form->LCDimage->Bitmap.Pixel(4, 4), 0xFF000000u);
  EXPECT_EQ(form->LCDimage->Bitmap.Pixel(10, 12), 0xFFFFFFFFu);
  Press(form->LCDFillButton);
  Press(form->SingleLCDUp);  // key 1
  EXPECT_EQ(form->SingleLCDLabel->Caption(), "1");
  ASSERT_TRUE(Await([&] { return FramesOf(board, smLCDGlyph).size() == 1; }));
  auto glyph = FramesOf(board, smLCDGlyph)[0];
  ASSERT_EQ(glyph.size(), 3u + 108u);
  EXPECT_EQ(glyph[1], 1);
  EXPECT_TRUE(std::all_of(glyph.begin() + 3, glyph.end(), [](uint8_t b) { return b == 0; }));
  Press(form->LCDTextButton);
  EXPECT_EQ(form->LCDimage->Bitmap.Pixel(0, 23), 0xFFFFFFFFu);
  Press(form->LCDSendAllButton);
  ASSERT_TRUE(Await([&] { return FramesOf(board, smLCDGlyph).size() == 25; }));
  EXPECT_EQ(FramesOf(board, smLCDGlyph)[24][1], 23);
}

TEST_F(SurfaceTestWindow, AHeldStepButtonRepeatsAfterAboutHalfASecond) {
  Start({sbMV5Master}, 0x01);
  form->LEDLevelUpButton->Touch(1, 1);  // held
  EXPECT_EQ(form->LEDlevel, 1);
  sys::RunUntil([] { return false; }, 350);
  EXPECT_EQ(form->LEDlevel, 1);  // still within the first half second
  ASSERT_TRUE(Await([&] { return form->LEDlevel >= 4; }, 2000));
  form->LEDLevelUpButton->Release();
  const int level = form->LEDlevel;
  sys::RunUntil([] { return false; }, 300);
  EXPECT_EQ(form->LEDlevel, level);
  EXPECT_FALSE(form->StepRepeat.NumTimer.Enabled());
}

// The boards themselves over the pseudo-terminal: what each panel shows
// comes from the board's reports, and each setting reaches the board.
TEST_F(SurfaceTestWindow, CalibrationAnswersComeFromTheBoard) {
  struct Case {
    uint8_t result;
    const char* ending;
  };
  const Case cases[] = {{0, " Calibration completed succesfully"}, {3, " Calibration failed.  Please try again"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.result));
    sim = std::make_unique<TSurfaceSim>();
    Start({sbMV5Master}, 0x01, "", [&](size_t, TBoardConfig& b) { b.CalibrationResult = c.result; });
    auto& board = sim->Board(0);
    Press(form->CalibrateFadersButton);
    form->FaderCalibrationAnswer(true);
    ASSERT_TRUE(Await([&] { return Logged(std::string("Fader") + c.ending); }));
    EXPECT_EQ(form->CalibrateFadersButton->Value(), 0);
    Press(form->CalibrateJoystickButton);
    ASSERT_TRUE(Await([&] { return Logged(std::string("Joystick") + c.ending); }));
    // A good first corner asks for the second; a bad one ends it there.
    Press(form->CalibrateTouchButton);
    ASSERT_TRUE(Await([&] { return Logged(std::string("Touchscreen") + c.ending); }));
    EXPECT_EQ(board.CountFrames({'@'}), 1u);
    EXPECT_EQ(board.CountFrames({'?'}), c.result == 0 ? 1u : 0u);
    EXPECT_EQ(form->CalibrateTouchButton->Value(), 0);
    form->FormClose();
    form.reset();
    FinaliseSurfaceLinkUnit();
  }
}

TEST_F(SurfaceTestWindow, LocalIOBoardReportsItsStateAndTakesEachSetting) {
  Start({149}, 0x01, "", [](size_t, TBoardConfig& b) {
    b.LocalIOReadings = {50, 121, 119, 48, 0};
    b.FPGADate = "07112025";
  });
  TLocalIOForm* lio = form->LocalIOForm;
  auto& board = sim->Board(0);
  // After identification the board answers 'W' with its whole state.
  ASSERT_TRUE(Await([&] { return lio->FPGAdateLabel->Caption() == "07112025"; }));
  EXPECT_EQ(lio->FPGAstateLabel->Caption(), "OK");
  EXPECT_EQ(lio->PSUOKLabel->Caption(), "OK");
  EXPECT_EQ(lio->PSU12vLabel->Caption(), "12.1");
  EXPECT_EQ(lio->PSU48vLabel->Caption(), "48.0");
  EXPECT_EQ(lio->GainReadouts[2]->Caption(), "-20.0");
  Press(lio->GainUpButtons[2]);
  Press(lio->PhantomButtons[1]);
  Press(lio->AESOutOffButtons[1]);
  Press(lio->AESSRCButtons[3]);
  Press(lio->LoopbackButton);
  ASSERT_TRUE(Await([&] {
    const auto s = board.TestState();
    return s.Gains[2] == 1 && s.Phantom[1] == 1 && s.AESOff[10] == 1 && s.AESOff[11] == 1 && s.AESSRC[14] == 1 &&
           s.Loopback == 1;
  }));
  EXPECT_EQ(board.TestState().Phantom[0], 0);
  // The board's confirmation of the gain reaches the read-out.
  ASSERT_TRUE(Await([&] { return lio->GainReadouts[2]->Caption() == "-19.5"; }));
  EXPECT_EQ(lio->GainRotaries[2]->CurveValue(), 1.0f);
  // The board switches shut-down itself: the panel follows its report.
  ASSERT_TRUE(board.SendMessage({'Q', 1}));
  ASSERT_TRUE(Await([&] { return lio->ShutDownButton->Value() == 1; }));
}

TEST_F(SurfaceTestWindow, TimecodeAndGPIOOfTheLocalIOBoardOverTheWire) {
  Start({149}, 0x01);
  TLocalIOForm* lio = form->LocalIOForm;
  TTCTestForm* tc = form->TCTestForm;
  auto& board = sim->Board(0);
  ASSERT_TRUE(Await([&] { return lio->HardwareIDLabel->Caption() == "149"; }));
  tc->SetPort(0);
  // The board goes to the locate time and reports where it is.
  tc->LocateTimeLabel->SetCaption("01:02:03:04");
  Press(tc->LocateButton);
  ASSERT_TRUE(Await([&] { return tc->FramesLabel->Caption() == "04"; }));
  EXPECT_EQ(tc->HoursLabel->Caption(), "01");
  EXPECT_EQ(tc->SecondsLabel->Caption(), "03");
  // Drop frame at 29.97: the board reports it back as the panel's shared rate.
  FrameRate = 25;
  tc->CardFrameRate = 29;
  Press(tc->DropButton);
  ASSERT_TRUE(Await([&] { return tc->FrameCountLabel->Caption() == "29"; }));
  EXPECT_EQ(board.TestState().FrameRate, 39);
  EXPECT_EQ(FrameRate, 30);
  Press(tc->TrackArmButtons[8]);
  Press(tc->GPOButtons[15]);
  ASSERT_TRUE(Await([&] { return board.TestState().TrackArms[1] == 1 && board.TestState().GPO == 0x8000; }));
  ASSERT_TRUE(board.SendGPIMap(0x0005));
  ASSERT_TRUE(Await([&] { return tc->GPILabels[2]->Value() == 1; }));
  EXPECT_EQ(tc->GPILabels[0]->Value(), 1);
  EXPECT_EQ(tc->GPILabels[1]->Value(), 0);
}

TEST_F(SurfaceTestWindow, SwitcherAndMacroBoardsOverTheWire) {
  Start({161, 133}, 0x03);
  TSwitcherForm* s = form->SwitcherForm;
  TMV5MacrosForm* mp = form->MV5MacrosForm;
  auto& switcher = sim->Board(0);
  auto& macro = sim->Board(1);
  // The switcher answers 'Z' with its levels and '\' with its supplies.
  ASSERT_TRUE(Await([&] { return s->LevelLabels[1]->Caption() == "8" && s->PSUa5Vlabel->Caption() == "1.0"; }));
  EXPECT_EQ(s->ScreenLevel, 8);
  Press(s->UpButtons[1]);
  ASSERT_TRUE(Await([&] { return switcher.TestState().Levels[1] == 9; }));
  ASSERT_TRUE(switcher.SendMessage({'[', 2, 9, 4, 8, 8}));
  ASSERT_TRUE(Await([&] { return s->BridgeLevel == 4; }));
  EXPECT_EQ(s->LEDLevel, 2);
  // The macro board on the second tab: GPO set on the panel reach the
  // board, and its GPI and button reports reach the panel whatever tab is
  // selected once it is identified.
  form->TabControl->ClickTab(1);
  ASSERT_TRUE(Await([&] { return mp->HardwareIDLabel->Caption() == "133"; }));
  EXPECT_EQ(mp->nPort, 1);
  Press(mp->GPOButtons[0]);
  Press(mp->GPOButtons[15]);
  ASSERT_TRUE(Await([&] { return macro.TestState().GPO == 0x8001; }));
  form->TabControl->ClickTab(0);
  ASSERT_TRUE(macro.SendGPIMap(0x0004));
  ASSERT_TRUE(macro.SendKey(7, true));
  ASSERT_TRUE(Await([&] { return mp->GPILabels[2]->Value() == 1 && mp->InButton->Caption() == "7"; }));
  EXPECT_EQ(mp->InButton->Value(), 1);
}

namespace {
// A mouse press and release of one button at a control of a form, in the
// form's coordinates, as the window system hands them over.
// A control of a docked panel is reached through the main window the panel
// lies in.
void Click(ui::TCustomForm* form, ui::TControl* c, ui::TMouseButton button) {
  const uint8_t shift = button == ui::TMouseButton::mbLeft ? ui::ssLeft : ui::ssRight;
  int x = c->Left() + 2, y = c->Top() + 2;
  if (c->Parent() != form) {
    x += c->Parent()->Left();
    y += c->Parent()->Top();
  }
  form->MouseInput(ui::TCustomForm::TMouseAction::Down, button, shift, x, y);
  form->MouseInput(ui::TCustomForm::TMouseAction::Up, button, 0, x, y);
}
// The picture payloads ('6', key, rows) a board received for a key.
std::vector<std::vector<uint8_t>> PicturesFor(const surfacesim::TSurfaceBoard& b, uint8_t key) {
  std::vector<std::vector<uint8_t>> out;
  for (const TFrame& f : b.Frames())
    if (f.Payload.size() > 2 && f.Payload[0] == '6' && f.Payload[1] == key) out.push_back(f.Payload);
  return out;
}
}  // namespace

TEST_F(SurfaceTestWindow, MouseDrawingInTheLCDPictureReachesTheKey) {
  Start({sbMV5Master}, 0x01);
  auto& board = sim->Board(0);
  gfx::TBitmap32& pic = form->LCDimage->Bitmap;
  const int ix = form->LCDimage->Left(), iy = form->LCDimage->Top();
  using A = ui::TCustomForm::TMouseAction;
  ASSERT_EQ(pic.Pixel(1, 12), 0xFFFFFFFFu);
  Press(form->SingleLCDUp);  // the start drawing to key 1
  ASSERT_TRUE(Await([&] { return PicturesFor(board, 1).size() == 1; }));
  // A left-button stroke draws black from the press to each move, until
  // the release.
  form->MouseInput(A::Down, ui::TMouseButton::mbLeft, ui::ssLeft, ix + 1, iy + 12);
  EXPECT_TRUE(form->LCDdrawing);
  form->MouseInput(A::Move, ui::TMouseButton::mbLeft, ui::ssLeft, ix + 1, iy + 22);
  form->MouseInput(A::Up, ui::TMouseButton::mbLeft, 0, ix + 1, iy + 22);
  EXPECT_FALSE(form->LCDdrawing);
  form->MouseInput(A::Move, ui::TMouseButton::mbLeft, 0, ix + 30, iy + 22);  // not drawing
  for (int y = 12; y <= 22; ++y) EXPECT_EQ(pic.Pixel(1, y), 0xFF000000u) << y;
  EXPECT_EQ(pic.Pixel(1, 11), 0xFFFFFFFFu);
  EXPECT_EQ(pic.Pixel(20, 22), 0xFFFFFFFFu);
  // The right button draws white: it wipes a point of the frame.
  EXPECT_EQ(pic.Pixel(10, 4), 0xFF000000u);
  form->MouseInput(A::Down, ui::TMouseButton::mbRight, ui::ssRight, ix + 10, iy + 4);
  form->MouseInput(A::Up, ui::TMouseButton::mbRight, 0, ix + 10, iy + 4);
  EXPECT_EQ(pic.Pixel(10, 4), 0xFFFFFFFFu);
  // Sent again, the key gets the drawing, not the start picture.
  Press(form->SingleLCDUp);
  Press(form->SingleLCDDown);
  ASSERT_TRUE(Await([&] { return PicturesFor(board, 1).size() == 2; }));
  const auto sent = PicturesFor(board, 1);
  EXPECT_NE(sent[0], sent[1]);
}

TEST_F(SurfaceTestWindow, MacroPanelSendsItsPictureToOneKeyOrAll) {
  Start({133}, 0x01);
  TMV5MacrosForm* mp = form->MV5MacrosForm;
  auto& board = sim->Board(0);
  ASSERT_TRUE(Await([&] { return mp->nPort == 0 && mp->HardwareIDLabel->Caption() == "133"; }));
  Press(mp->LCDimageDown);  // from 13: limited to 14
  EXPECT_EQ(mp->LCDimageTo, 14);
  EXPECT_EQ(mp->LCDimageLabel->Caption(), "14");
  ASSERT_TRUE(Await([&] { return PicturesFor(board, 14).size() == 1; }));
  mp->SetLCDimage(30);
  EXPECT_EQ(mp->LCDimageTo, 23);
  // "Fill" then "Send All": every key 0 to 23 gets the same lit picture.
  Press(mp->LCDFillButton);
  EXPECT_EQ(mp->LCDimage->Bitmap.Pixel(0, 0), 0xFF000000u);
  Press(mp->LCDSendAllButton);
  ASSERT_TRUE(Await([&] { return PicturesFor(board, 0).size() == 1 && PicturesFor(board, 23).size() == 2; }));
  const auto all = PicturesFor(board, 0)[0];
  for (uint8_t k = 1; k < 24; ++k) {
    auto p = PicturesFor(board, k).back();
    p[1] = 0;
    EXPECT_EQ(p, all) << int(k);
  }
  EXPECT_EQ(PicturesFor(board, 24).size(), 0u);
  // "Text" draws our pattern; "Clear" leaves it white.
  Press(mp->LCDTextButton);
  EXPECT_EQ(mp->LCDimage->Bitmap.Pixel(0, 0), 0xFFFFFFFFu);
  Press(mp->LCDClearButton);
  bool white = true;
  for (int y = 0; y < kLCDHeight; ++y)
    for (int x = 0; x < kLCDWidth; ++x) white = white && mp->LCDimage->Bitmap.Pixel(x, y) == 0xFFFFFFFFu;
  EXPECT_TRUE(white);
  // Drawing works as on the main window, whose window the panel lies in.
  using A = ui::TCustomForm::TMouseAction;
  const int ix = mp->Left() + mp->LCDimage->Left(), iy = mp->Top() + mp->LCDimage->Top();
  form->MouseInput(A::Down, ui::TMouseButton::mbLeft, ui::ssLeft, ix + 5, iy + 5);
  form->MouseInput(A::Up, ui::TMouseButton::mbLeft, 0, ix + 5, iy + 5);
  EXPECT_EQ(mp->LCDimage->Bitmap.Pixel(5, 5), 0xFF000000u);
}

TEST_F(SurfaceTestWindow, HeldStepButtonsOfTheSwitcherAndMacroPanelsRepeat) {
  Start({161, 133}, 0x03);
  TSwitcherForm* s = form->SwitcherForm;
  TMV5MacrosForm* mp = form->MV5MacrosForm;
  s->nPort = 0;
  mp->nPort = 1;
  EXPECT_EQ(s->StepRepeat.NumTimer.Interval(), 250u);
  EXPECT_EQ(mp->StepRepeat.NumTimer.Interval(), 100u);
  // The switcher: the first repeat after about 0.75 s.
  s->SetBridgeLevel(0);
  s->UpButtons[2]->Touch(1, 1);
  EXPECT_EQ(s->BridgeLevel, 1);
  sys::RunUntil([] { return false; }, 550);
  EXPECT_EQ(s->BridgeLevel, 1);
  ASSERT_TRUE(Await([&] { return s->BridgeLevel >= 3; }, 3000));
  s->UpButtons[2]->Release();
  EXPECT_FALSE(s->StepRepeat.NumTimer.Enabled());
  const int bridge = s->BridgeLevel;
  // The macro board: LED level repeats after about half a second.
  mp->SetLEDlevel(0);
  mp->LEDLevelUp->Touch(1, 1);
  sys::RunUntil([] { return false; }, 300);
  EXPECT_EQ(mp->LEDlevel, 1);
  ASSERT_TRUE(Await([&] { return mp->LEDlevel >= 4; }, 2000));
  mp->LEDLevelUp->Release();
  EXPECT_FALSE(mp->StepRepeat.NumTimer.Enabled());
  // The colour's target key starts the timer but does not repeat.
  mp->SingleLCDUp->Touch(1, 1);
  EXPECT_EQ(mp->SingleLCDColourTo, 14);
  EXPECT_TRUE(mp->StepRepeat.NumTimer.Enabled());
  sys::RunUntil([] { return false; }, 900);
  EXPECT_EQ(mp->SingleLCDColourTo, 14);
  mp->SingleLCDUp->Release();
  EXPECT_EQ(s->BridgeLevel, bridge);  // nothing else moved meanwhile
  // Each repeat went out as its own message.
  auto& sw = sim->Board(0);
  ASSERT_TRUE(sw.WaitFor([&](const std::vector<TFrame>& f) {
    return std::any_of(f.begin(), f.end(), [&](const TFrame& x) { return x.Payload == std::vector<uint8_t>{'[', 2, uint8_t(bridge)}; });
  }, 2000));
}

TEST_F(SurfaceTestWindow, RightButtonPressesStepDownAndSwitchTheLEDsOff) {
  Start({sbMV5Master, 161, 133}, 0x07);
  TSwitcherForm* s = form->SwitcherForm;
  TMV5MacrosForm* mp = form->MV5MacrosForm;
  auto& main = sim->Board(0);
  auto& sw = sim->Board(1);
  auto& macro = sim->Board(2);
  // The main window: right on LED level up at 0 stays at 0 and sends 0 again.
  form->SetLEDlevel(0);
  Click(form.get(), form->LEDLevelUpButton, ui::TMouseButton::mbRight);
  EXPECT_EQ(form->LEDlevel, 0);
  Click(form.get(), form->LCDColourUp, ui::TMouseButton::mbLeft);
  Click(form.get(), form->LCDColourUp, ui::TMouseButton::mbLeft);
  Click(form.get(), form->LCDColourUp, ui::TMouseButton::mbRight);
  EXPECT_EQ(form->LCDcolour, 1);
  EXPECT_EQ(form->LCDColourUp->Value(), 0);
  form->SetLEDlevel(5);
  Click(form.get(), form->LEDsOnButton, ui::TMouseButton::mbRight);  // all off
  std::vector<uint8_t> bankOff{'4', 31, 0};  // the last bank of all
  bankOff.insert(bankOff.end(), 16, 0);
  ASSERT_TRUE(main.WaitForFrame(bankOff, 2000));
  // The switcher: right on an up button steps down.
  form->TabControl->ClickTab(1);
  ASSERT_TRUE(Await([&] { return s->Visible() && s->nPort == 1; }));
  s->SetScreenLevel(7);
  Click(form.get(), s->UpButtons[1], ui::TMouseButton::mbRight);
  EXPECT_EQ(s->ScreenLevel, 6);
  Click(form.get(), s->UpButtons[1], ui::TMouseButton::mbLeft);
  EXPECT_EQ(s->ScreenLevel, 7);
  EXPECT_EQ(s->UpButtons[1]->Value(), 0);
  ASSERT_TRUE(sw.WaitFor([](const std::vector<TFrame>& f) {
    return std::any_of(f.begin(), f.end(), [](const TFrame& x) { return x.Payload == std::vector<uint8_t>{'[', 1, 6}; });
  }, 2000));
  // The macro board: right on "On" sends level 0 to all 16 LEDs; right on
  // the LED level up steps down.
  form->TabControl->ClickTab(2);
  ASSERT_TRUE(Await([&] { return mp->Visible() && mp->nPort == 2; }));
  mp->SetLEDlevel(9);
  Click(form.get(), mp->LEDLevelUp, ui::TMouseButton::mbRight);
  EXPECT_EQ(mp->LEDlevel, 8);
  Click(form.get(), mp->LEDsOnButton, ui::TMouseButton::mbRight);
  std::vector<uint8_t> macroOff{'4', 0, 0};
  macroOff.insert(macroOff.end(), 16, 0);
  ASSERT_TRUE(macro.WaitForFrame(macroOff, 2000));
  EXPECT_EQ(macro.CountFrames([] {
    std::vector<uint8_t> on{'4', 0, 0};
    on.insert(on.end(), 16, 8);
    return on;
  }()), 0u);
}
