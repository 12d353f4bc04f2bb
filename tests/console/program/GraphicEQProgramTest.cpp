// The graphic EQ panel in the normal run: the main menu's "Graphic EQs" key
// opens the graphic EQs panel on the master screen (whose pointer touches,
// as the console's ini file says); a band fader dragged there reaches the
// engine and puts its window of twelve bands on the centre bay (the master
// section board's LCD keys 0 to 11 in the graphic EQ colour); a board fader
// then moves its band at the engine, and after the master section's scroll
// switch the same band of the next graphic EQ; the panel's CLOSE gives the
// bay its bank back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NormalRun.h"

// A named namespace: the program tests share unity units.
namespace graphiceqprogram {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::WaitUntil;

// The main menu's "Graphic EQs" key on the master screen's top row.
constexpr int kMenuKeyX = 598 + 42, kMenuKeyY = 16;
// The graphic EQs panel opens collapsed at the screen's bottom: its title
// bar, then the graphic EQ panel with the band faders from x 100 at a
// 28-pixel pitch and its CLOSE key at the top right.
constexpr int kPanelTop = 768 - 184 - 24, kFormTop = kPanelTop + 24;
constexpr int kFaderTop = kFormTop + 28, kFaderHeight = 110;
int FaderX(int Band) { return 100 + Band * 28 + 11; }
constexpr int kCloseX = 944 + 25, kCloseY = kFormTop + 2 + 10;
// The master section's board (port 0) carries the centre bay's faders and
// LCD keys; the graphic EQ colour of its keys.
constexpr int kBoard = 0, kBandColour = 11;
// The graphic EQ's band gain at the engine: module 6, parameter 7.
constexpr uint16_t kBandGainID = 6 << 8 | 7;

// The colour an LCD key of the board shows, -1 when none.
int KeyColour(const std::string& Show, int Key) {
  const size_t line = Show.find("lcd keys:");
  if (line == std::string::npos) return -1;
  std::istringstream in(Show.substr(line + 9, Show.find('\n', line) - line - 9));
  std::string item;
  while (in >> item) {
    const size_t eq = item.find('=');
    if (eq != std::string::npos && std::stoi(item.substr(0, eq)) == Key) return std::stoi(item.substr(eq + 1));
  }
  return -1;
}
// The position of a motor fader of the board, -1 when not shown.
int FaderPosition(const std::string& Show, int Fader) {
  const size_t line = Show.find("faders:");
  if (line == std::string::npos) return -1;
  const std::string key = " " + std::to_string(Fader) + "=";
  const size_t at = Show.find(key, line);
  if (at == std::string::npos || at > Show.find('\n', line)) return -1;
  return std::atoi(Show.c_str() + at + key.size());
}
bool WindowOnBay(const std::string& Show) {
  for (int k = 0; k < 12; ++k)
    if (KeyColour(Show, k) != kBandColour) return false;
  return true;
}
// The engine channel of a band gain above Above dB for the band (one other
// than Not), -1 when none came.
int BandRaisedOn(const std::vector<enginesim::SimMessage>& Received, int Band, float Above, int Not = -1) {
  for (const auto& m : Received)
    if (m.ID() == kBandGainID && (m.Band() & 0xFFF) == Band && enginesim::BitsFloat(m.Data(0)) > Above &&
        m.Channel() != Not)
      return m.Channel();
  return -1;
}
// The band gains the engine got, for a failure's message.
std::string BandGains(const std::vector<enginesim::SimMessage>& Received) {
  std::string text;
  for (const auto& m : Received)
    if (m.ID() == kBandGainID)
      text += "channel " + std::to_string(m.Channel()) + " band " + std::to_string(m.Band() & 0xFFF) + ": " +
              std::to_string(enginesim::BitsFloat(m.Data(0))) + " dB\n";
  return text;
}
bool BandRaised(const std::vector<enginesim::SimMessage>& Received, int Band, float Above) {
  return BandRaisedOn(Received, Band, Above) >= 0;
}

TEST(GraphicEQProgram, ATouchedBandPutsItsWindowOnTheCentreBayWhoseFaderMovesItAtTheEngine) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::ofstream(run.Home() + "/Tarsine5.ini", std::ios::app) << "SurfacesUsingLeftButtonTouch=1\n";
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; },
                        20s * kSlow))
      << run.Log();
  std::string board;
  ASSERT_TRUE(WaitUntil([&] { return !(board = run.SurfaceShow(kBoard)).empty(); }, 20s * kSlow));
  ASSERT_FALSE(WindowOnBay(board)) << board;
  run.engine.SetKeepReceived(true);

  // The panel opened from the menu: its area changes.
  const auto area = [&] {
    return ui::WindowSystemScreenPixels(
        gfx::Bounds(run.master.X(0), run.master.Y(kFormTop), run.master.X(1000) - run.master.X(0),
                    run.master.Y(kFormTop + 150) - run.master.Y(kFormTop)));
  };
  const std::vector<uint32_t> before = area();
  ASSERT_TRUE(WaitUntil(
      [&] {
        programtest::ClickAt(run.master, kMenuKeyX, kMenuKeyY);
        return WaitUntil([&] { return area() != before; }, 5s * kSlow);
      },
      20s * kSlow))
      << "the Graphic EQs key opened no panel";

  // Band 3 dragged up: its gain at the engine, and bands 0 to 11 on the
  // centre bay.
  run.engine.ClearReceived();
  ASSERT_TRUE(WaitUntil(
      [&] {
        programtest::DragAt(run.master, FaderX(3), kFaderTop + kFaderHeight / 2, 0, -kFaderHeight / 3);
        return run.engine.WaitFor([&](const auto& r) { return BandRaised(r, 3, 1.0f); },
                                  uint32_t(5000 * kSlow));
      },
      30s * kSlow))
      << "the dragged band reached no engine";
  ASSERT_TRUE(WaitUntil([&] { return WindowOnBay(board = run.SurfaceShow(kBoard)); }, 20s * kSlow))
      << "the centre bay shows no graphic EQ bands:\n" << board;

  // The bay's fader 7 carries band 7.
  run.engine.ClearReceived();
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string c : {"touch 0 7 1", "fader 0 7 240", "touch 0 7 0"})
          if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
        return run.engine.WaitFor([&](const auto& r) { return BandRaised(r, 7, 6.0f); }, uint32_t(2000 * kSlow));
      },
      30s * kSlow))
      << "the board fader moved no band at the engine\n" << why;

  // The master section's scroll switch 110 steps the panel on to the next
  // graphic EQ, whose band 7 the same board fader now moves.
  // The motor fader goes to the flat band of the next graphic EQ.
  const int firstEQ = BandRaisedOn(run.engine.Received(), 7, 6.0f);
  for (const std::string c : {"switch 0 110 1", "switch 0 110 0"})
    ASSERT_EQ(run.SurfaceCommand(c), "ok") << c;
  ASSERT_TRUE(WaitUntil([&] { return FaderPosition(board = run.SurfaceShow(kBoard), 7) < 200; }, 20s * kSlow))
      << "switch 110 moved no motor fader to another graphic EQ's band:\n" << board;
  run.engine.ClearReceived();
  int value = 180;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& c :
             std::vector<std::string>{"touch 0 7 1", "fader 0 7 " + std::to_string(value), "touch 0 7 0"})
          if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
        value = value == 180 ? 200 : 180;
        return run.engine.WaitFor([&](const auto& r) { return BandRaisedOn(r, 7, 1.0f, firstEQ) >= 0; },
                                  uint32_t(2000 * kSlow));
      },
      30s * kSlow))
      << "the board fader moved band 7 of no other graphic EQ than engine channel " << firstEQ << "\n"
      << why << BandGains(run.engine.Received());

  // CLOSE, pressed again only while the panel is still shown (most of its
  // area as it was): the bay shows its bank again.
  const std::vector<uint32_t> shown = area();
  const auto panelGone = [&] {
    const std::vector<uint32_t> now = area();
    size_t differing = 0;
    for (size_t i = 0; i < now.size() && i < shown.size(); ++i) differing += now[i] != shown[i];
    return differing > shown.size() / 3;
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!panelGone()) programtest::ClickAt(run.master, kCloseX, kCloseY);
        return WaitUntil(panelGone, 5s * kSlow);
      },
      20s * kSlow))
      << "CLOSE left the panel open";
  EXPECT_TRUE(WaitUntil([&] { return !WindowOnBay(board = run.SurfaceShow(kBoard)); }, 20s * kSlow))
      << "closing left the bands on the centre bay:\n" << board;
}

}  // namespace graphiceqprogram
