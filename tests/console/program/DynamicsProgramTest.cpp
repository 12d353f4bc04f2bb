// The expanded dynamics screen in the normal run: on the first input bay,
// touching the first strip's compressor section (once to make the strip
// the assigned one, once more to open) opens the dynamics screen at the
// screen's bottom right, whose input meter moves with the engine's meter
// blocks; the board's rings of rows 1 and 2 show the compressor's and the
// gate's knobs from strip 6 on; row 1's encoder of board strip 6 carries
// the compressor's threshold, and turning it moves the threshold at the
// engine; the board's next-strip key hands the screen to the next strip,
// whose channel's threshold the encoder then moves; a touch on the gate's
// key route label opens the routing window above the screen, and a rack
// socket picked there keys that channel's gate at the engine; the type
// key steps the compressor to multi, the three-band screen opens in the
// single one's place, and the rows' encoders of strip 6 move its mid and
// lo bands' thresholds; its "graph" key opens the graph window above it,
// where dragging the lo band's threshold point moves that threshold at the
// engine; the type key steps on to the de-esser, whose frame and row come
// in (row 1 of strip 11 moves its centre frequency); CLOSE gives the rows
// (and the board's rings) back to the strips. The display's pointer
// touches the bay's screen as a finger.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "screens/io/routing/Routing.h"
#include "screens/processing/dynamics/DynamicsExpanded.h"
#include "screens/processing/dynamics/DynamicsGraphicsPanels.h"
#include "screens/processing/dynamics/DynamicsGraphs.h"
#include "screens/processing/dynamics/DynamicsMultiband.h"
#include "screens/processing/dynamics/ExpDynamicsFrames.h"
#include "screens/strips/StripPanels.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"

// A named namespace: the program tests share unity units.
namespace dynamicsprogram {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kBay = 1;
// The first strip's compressor section (its threshold knob).
constexpr int kStripLeft = 1, kCompTop = 240;
constexpr int kCompThresholdX = kStripLeft + 45 + 10, kCompThresholdY = kCompTop + 17 + 10;
// Row 1's encoder of board strip 6 (four a group, right to left), and the
// bay's next-strip key.
constexpr int kRow1Strip6Encoder = 18, kSelectNext = 67;
// Row 2's encoder of the same strip: twelve encoders a row.
constexpr int kRow2Strip6Encoder = kRow1Strip6Encoder + 12;
// The engine's dynamics module and its threshold parameter; the
// compressor's threshold is band 0.
constexpr uint16_t kThresholdID = 3 << 8 | 14;
// The gate's key word (1: keyed from its route) of the same module.
constexpr uint16_t kKeyWordID = 3 << 8 | 22;
constexpr uint32_t kKeyRouted = 1;
// The three-band compressor's lo and mid bands.
constexpr uint16_t kLoBand = 0, kMidBand = 2;

// The screen at the bottom right, its gate section's key route label, and
// the routing window standing right above the screen (a key route has no
// stem-order row).
constexpr int kScreenLeft = kScreenWidth - TDynamicsForm::kWidth, kScreenTop = kScreenHeight - TDynamicsForm::kHeight;
constexpr int kKeyRouteX =
    kScreenLeft + TDynamicsForm::kSectionLeft + TExpGateFrame::kKeyRouteLeft + TExpGateFrame::kKeyRouteWidth / 2;
constexpr int kKeyRouteY = kScreenTop + TDynamicsForm::kGateTop + TExpGateFrame::kKeyRouteTop + 5;
// The type key, and the top of the taller three-band screen it opens.
constexpr int kTypeKeyX = kScreenLeft + TDynamicsForm::kTypeKeyLeft + 16,
              kTypeKeyY = kScreenTop + TDynamicsForm::kTypeKeyTop + 8;
constexpr int kMultiTop = kScreenHeight - TDynamicsMultibandForm::kMultiHeight;
// The screens' CLOSE at their top right.
constexpr int kCloseX = kScreenWidth - 36, kCloseY = kScreenTop + 15;
// The single screen's input meter of a mono channel.
constexpr int kInputMeterLeft = kScreenLeft + 107, kInputMeterTop = kScreenTop + 47;
// The three-band screen's "graph" key, and the graph window standing on it
// by three pixels: the three-band panel at its top, whose lo band's
// transfer graph is the first, a touch left of its plot's right edge
// taking the threshold point.
constexpr int kGraphKeyX = kScreenLeft + 612 + 24, kGraphKeyY = kMultiTop + 4 + 11;
constexpr int kWindowLeft = kScreenWidth - TDynamicsGraphForm::kWidth;
constexpr int kWindowTop = kMultiTop - (2 * TDynamicsGraphicsForm::kHeight + 16) + 3;
constexpr int kLoGraphX = kWindowLeft + 8 + 8 + 30, kLoGraphY = kWindowTop + 4 + 22 + 60;
// The three-band screen's type key (its selectors stand as on the single
// screen), and row 1's encoder of strip 11, the de-esser's centre
// frequency (nothing on the three-band screen's mid row), which moves the
// de-esser's two filters (bands 0 and 1) together at the engine.
constexpr int kMultiTypeKeyY = kMultiTop + TDynamicsForm::kTypeKeyTop + 8;
constexpr int kRow1Strip11Encoder = 12 + 8 + (3 - 2);
constexpr uint16_t kFrequencyID = 3 << 8 | 5;
constexpr int kRoutingHeight = TRoutingForm::kHeight - TRoutingForm::kStemOrderRow;
constexpr int kRoutingLeft = kScreenLeft, kRoutingTop = std::max(0, kScreenTop - kRoutingHeight);
constexpr int ColumnX(int ColumnLeft) { return kRoutingLeft + ColumnLeft + TRoutingForm::kButtonWidth / 2; }
constexpr int RowY(int Row) {
  return kRoutingTop + TRoutingForm::kColumnTop + Row * TRoutingForm::kRowPitch + TRoutingForm::kButtonHeight / 2;
}
// A key of a column, a little beyond its edges (a lit key shows only its
// pressed border).
std::vector<uint32_t> ColumnKeyArea(const ShownForm& Bay, int ColumnLeft, int Row) {
  return programtest::FormArea(Bay, kRoutingLeft + ColumnLeft - 1, RowY(Row) - TRoutingForm::kButtonHeight / 2 - 1,
                               TRoutingForm::kButtonWidth + 2, TRoutingForm::kButtonHeight + 2);
}

// The dynamics screen's header row at the screen's bottom right.
std::vector<uint32_t> ScreenArea(const ShownForm& Bay) {
  return programtest::FormArea(Bay, kScreenWidth - TDynamicsForm::kWidth, kScreenHeight - TDynamicsForm::kHeight,
                               TDynamicsForm::kWidth, 31);
}

std::vector<uint32_t> SectionArea(const ShownForm& Bay) { return programtest::FormArea(Bay, kStripLeft, kCompTop, 85, 71); }

// The frames take rows 1 and 2 from strip 6 on, a column a strip; the
// compressor's last two columns hold no knob.
constexpr int kFrameFirstStrip = 6, kFrameColumns = 7, kCompKnobs = 5;

// A row rotary's ring as surfacesim shows it: its three colour LEDs' states
// on the line of lit LEDs ("0,0,0" dark).
std::string Ring(const std::string& Shown, int Row, int Strip) {
  uint8_t hi = 0, lo = 0;
  if (!RotaryRingLED(kBay, RowRotary(Row, Strip), hi, lo)) return "none";
  const size_t at = Shown.find("leds lit:");
  const std::string lit = at == std::string::npos ? "" : Shown.substr(at, Shown.find('\n', at) - at) + " ";
  std::string ring;
  for (int i = 0; i < 3; ++i) {
    const std::string led = " " + std::to_string(hi) + "." + std::to_string(lo + i) + "=";
    const size_t p = lit.find(led);
    ring += (i ? "," : "") + (p == std::string::npos ? "0" : lit.substr(p + led.size(), lit.find(' ', p + 1) - p - led.size()));
  }
  return ring;
}
std::string Rings(const std::string& Shown, int Row) {
  std::string rings;
  for (int c = 0; c < kFrameColumns; ++c) rings += " " + Ring(Shown, Row, kFrameFirstStrip + c);
  return rings;
}

TEST(DynamicsProgram, TouchingTheCompressorOpensTheScreenAndABoardEncoderMovesTheThresholdAtTheEngine) {
  NormalRun run;
  run.SurfaceCommands = true;
  programtest::TouchBayWithPointer(run, kBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  std::string why;
  run.engine.SetKeepReceived(true);
  ASSERT_TRUE(WaitUntil([&] { return !run.SurfaceShow(kBay).empty(); }, 20s * programtest::kSlow))
      << "the bay's board never answered";

  // Touches on the compressor until the screen stands: the first makes the
  // strip the assigned one, the next opens the screen. Each waits long
  // enough for the busy console that a touch taken is seen before the next.
  // The bay drawn first: its first strip's compressor section, and the
  // screen's bottom right as it stands without the dynamics screen.
  ASSERT_TRUE(WaitUntil([&] { return programtest::AreaDrawn(SectionArea(bay)); }, 20s * programtest::kSlow))
      << "the bay's first strip was never drawn";
  const std::string sendsShown = run.SurfaceShow(kBay);
  std::vector<uint32_t> before;
  const auto screen = [&] { return ScreenArea(bay); };
  ASSERT_TRUE(programtest::AreaSettles(screen, before)) << "the bay's screen never settled";
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kCompThresholdX, kCompThresholdY, screen, before, 4))
      << "touching the compressor opened no dynamics screen";

  // The channel's input meter follows the engine's meter blocks, moving
  // for the while it is looked at.
  {
    run.engine.SetMetersMoving(true);
    const auto meter = [&] { return programtest::FormArea(bay, kInputMeterLeft, kInputMeterTop, 6, 53); };
    std::vector<uint32_t> last = meter();
    int changes = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          std::vector<uint32_t> now = meter();
          if (now != last) ++changes;
          last = std::move(now);
          return changes >= 3;
        },
        20s * programtest::kSlow))
        << "the screen's input meter stands still";
    run.engine.SetMetersMoving(false);
  }

  // The board shows the frames on rows 1 and 2: row 1's rings from strip 6
  // on carry the compressor's five knobs and its last two columns stand
  // dark, row 2's carry the gate's seven knobs (the board lists each
  // ring's three colour LEDs).
  {
    std::string shown;
    const auto framesShown = [&] {
      shown = run.SurfaceShow(kBay);
      for (int c = 0; c < kFrameColumns; ++c) {
        const int strip = kFrameFirstStrip + c;
        const bool compKnob = c < kCompKnobs;
        if ((Ring(shown, 1, strip) == "0,0,0") == compKnob || Ring(shown, 2, strip) == "0,0,0") return false;
      }
      return true;
    };
    EXPECT_TRUE(WaitUntil(framesShown, 10s * programtest::kSlow))
        << "row 1:" << Rings(shown, 1) << "\nrow 2:" << Rings(shown, 2) << "\nbefore, row 1:" << Rings(sendsShown, 1)
        << "\nrow 2:" << Rings(sendsShown, 2);
  }

  // Row 1 of strip 6 carries the threshold: turned down and up, the
  // compressor's threshold of an input channel moves at the engine.
  bool down = false, up = false;
  float last = 0;
  bool seen = false;
  uint16_t firstChannel = 0;
  int turn = 0;
  std::set<uint16_t> ids;
  EXPECT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        const std::string c = "encoder " + std::to_string(kBay) + " " + std::to_string(kRow1Strip6Encoder) + " " +
                              (turn++ % 2 == 0 ? "-6" : "6");
        if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
        run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              for (const auto& m : r) {
                ids.insert(m.ID());
                if (m.ID() != kThresholdID || (m.Band() & 0xFFF) != 0 || m.Words.size() <= 4) continue;
                const float v = enginesim::BitsFloat(m.Data(0));
                firstChannel = m.Channel();
                if (seen && v < last) down = true;
                if (seen && v > last) up = true;
                last = v;
                seen = true;
              }
              return down && up;
            },
            uint32_t(1000 * programtest::kSlow));
        return down && up;
      },
      40s * programtest::kSlow))
      << "row 1 of strip 6 moved no compressor threshold at the engine\n" << why << [&] {
           std::string s = "engine addresses received:";
           for (uint16_t id : ids) s += " " + std::to_string(id >> 8) + "/" + std::to_string(id & 0xFF);
           return s;
         }();
  ASSERT_TRUE(down && up);

  // The bay's next-strip key makes the second strip the assigned one: the
  // open screen goes on for its channel, so the same encoder now moves the
  // compressor threshold of another engine channel.
  const std::string next = "key " + std::to_string(kBay) + " " + std::to_string(kSelectNext);
  if (const std::string a = run.SurfaceCommand(next); a != "ok") why += next + ": " + a + "\n";
  uint16_t movedChannel = firstChannel;
  EXPECT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        const std::string c = "encoder " + std::to_string(kBay) + " " + std::to_string(kRow1Strip6Encoder) + " " +
                              (turn++ % 2 == 0 ? "-6" : "6");
        if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              for (const auto& m : r)
                if (m.ID() == kThresholdID && (m.Band() & 0xFFF) == 0 && m.Words.size() > 4 &&
                    m.Channel() != firstChannel)
                  movedChannel = m.Channel();
              return movedChannel != firstChannel;
            },
            uint32_t(1000 * programtest::kSlow));
      },
      40s * programtest::kSlow))
      << "after the next-strip key row 1 of strip 6 still moves only engine channel " << firstChannel << "\n" << why;
  ASSERT_NE(movedChannel, firstChannel);

  // The gate's key route label opens the routing window above the screen.
  const auto routing = [&] {
    return programtest::FormArea(bay, kRoutingLeft + 4, kRoutingTop + 4, TRoutingForm::kWidth - 8, kRoutingHeight - 8);
  };
  // One look (the strips there may still be drawing), and the window
  // covers more than half of it.
  const std::vector<uint32_t> shut = routing();
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kKeyRouteX, kKeyRouteY, routing, shut, 2))
      << "the key route label opened no routing window above the screen";
  // The first rack lists its socket groups, its first group its sockets.
  const auto groups = [&] { return ColumnKeyArea(bay, TRoutingForm::kGroupLeft, 0); };
  std::vector<uint32_t> none;
  ASSERT_TRUE(programtest::AreaSettles(groups, none));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, ColumnX(TRoutingForm::kPortLeft), RowY(1), groups, none, 25))
      << "the rack lists no socket groups";
  const auto sockets = [&] { return ColumnKeyArea(bay, TRoutingForm::kSignalLeft, 0); };
  ASSERT_TRUE(programtest::AreaSettles(sockets, none));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, ColumnX(TRoutingForm::kGroupLeft), RowY(0), sockets, none, 25))
      << "the socket group lists no sockets";
  // The first socket picked keys the gate of the screen's channel; its key
  // lights once taken (a second touch would take the key away again).
  run.engine.ClearReceived();
  std::vector<uint32_t> unlit;
  ASSERT_TRUE(programtest::AreaSettles(sockets, unlit));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, ColumnX(TRoutingForm::kSignalLeft), RowY(0), sockets, unlit, 16))
      << "the socket's key never lit";
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        return std::any_of(r.begin(), r.end(), [&](const enginesim::SimMessage& m) {
          return m.ID() == kKeyWordID && m.Channel() == movedChannel && m.Words.size() > 4 && m.Data(0) == kKeyRouted;
        });
      },
      uint32_t(20000 * programtest::kSlow)))
      << "the socket picked in the routing window never keyed the gate of engine channel " << movedChannel;

  // The type key steps comp to multi: the three-band screen opens in the
  // single one's place, taller, with its mid and lo bands on rows 1 and 2:
  // the same encoder of row 1 now moves the mid band's threshold, and row
  // 2's the lo band's, at the engine.
  const auto above = [&] {
    return programtest::FormArea(bay, kScreenLeft + 4, kMultiTop + 4, TDynamicsForm::kWidth - 8, 24);
  };
  std::vector<uint32_t> single;
  ASSERT_TRUE(programtest::AreaSettles(above, single));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kTypeKeyX, kTypeKeyY, above, single, 4))
      << "the type key opened no three-band screen";
  const auto moves = [&](int Encoder, uint16_t Band) {
    bool moved = false;
    WaitUntil(
        [&] {
          run.engine.ClearReceived();
          const std::string c = "encoder " + std::to_string(kBay) + " " + std::to_string(Encoder) + " " +
                                (turn++ % 2 == 0 ? "-6" : "6");
          if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
          return moved = run.engine.WaitFor(
                     [&](const std::vector<enginesim::SimMessage>& r) {
                       return std::any_of(r.begin(), r.end(), [&](const enginesim::SimMessage& m) {
                         return m.ID() == kThresholdID && (m.Band() & 0xFFF) == Band && m.Channel() == movedChannel &&
                                m.Words.size() > 4;
                       });
                     },
                     uint32_t(1000 * programtest::kSlow));
        },
        40s * programtest::kSlow);
    return moved;
  };
  EXPECT_TRUE(moves(kRow1Strip6Encoder, kMidBand)) << "row 1 of strip 6 moved no mid band threshold\n" << why;
  EXPECT_TRUE(moves(kRow2Strip6Encoder, kLoBand)) << "row 2 of strip 6 moved no lo band threshold\n" << why;

  // "graph" opens the window above the screen; the lo band's threshold
  // point dragged right raises the lo band's threshold at the engine.
  std::vector<uint32_t> noWindow;
  const auto window = [&] { return programtest::FormArea(bay, kWindowLeft + 8, kWindowTop + 8, 240, 140); };
  ASSERT_TRUE(programtest::AreaSettles(window, noWindow));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kGraphKeyX, kGraphKeyY, window, noWindow, 4))
      << "the graph key opened no graph window above the screen";
  bool dragged = false;
  WaitUntil(
      [&] {
        run.engine.ClearReceived();
        programtest::DragAt(bay, kLoGraphX, kLoGraphY, 40, 0);
        return dragged = run.engine.WaitFor(
                   [&](const std::vector<enginesim::SimMessage>& r) {
                     return std::any_of(r.begin(), r.end(), [&](const enginesim::SimMessage& m) {
                       return m.ID() == kThresholdID && (m.Band() & 0xFFF) == kLoBand && m.Channel() == movedChannel &&
                              m.Words.size() > 4;
                     });
                   },
                   uint32_t(2000 * programtest::kSlow));
      },
      40s * programtest::kSlow);
  EXPECT_TRUE(dragged) << "dragging the lo band's threshold point moved no threshold at the engine";
  // The key again closes the window.
  std::vector<uint32_t> shown;
  ASSERT_TRUE(programtest::AreaSettles(window, shown));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kGraphKeyX, kGraphKeyY, window, shown, 4))
      << "the graph key left the graph window standing";

  // The type key steps on to the de-esser: the single screen comes back
  // with the de-esser's frame, and its row carries the centre frequency
  // to strip 11.
  std::vector<uint32_t> multi;
  ASSERT_TRUE(programtest::AreaSettles(above, multi));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kTypeKeyX, kMultiTypeKeyY, above, multi, 4))
      << "the type key left the three-band screen standing";
  bool centre = false;
  WaitUntil(
      [&] {
        run.engine.ClearReceived();
        const std::string c = "encoder " + std::to_string(kBay) + " " + std::to_string(kRow1Strip11Encoder) + " " +
                              (turn++ % 2 == 0 ? "-6" : "6");
        if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
        return centre = run.engine.WaitFor(
                   [&](const std::vector<enginesim::SimMessage>& r) {
                     return std::any_of(r.begin(), r.end(), [&](const enginesim::SimMessage& m) {
                       return m.ID() == kFrequencyID && (m.Band() & 0xFFF) <= 1 && m.Channel() == movedChannel &&
                              m.Words.size() > 4;
                     });
                   },
                   uint32_t(1000 * programtest::kSlow));
      },
      40s * programtest::kSlow);
  EXPECT_TRUE(centre) << "row 1 of strip 11 moved no de-esser filter at the engine\n" << why;

  // CLOSE gives the rows back: row 1 of strip 6 drives the strip's own
  // control at the engine again, no dynamics.
  std::vector<uint32_t> single2;
  ASSERT_TRUE(programtest::AreaSettles(screen, single2));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kCloseX, kCloseY, screen, single2, 4))
      << "CLOSE left the de-esser's screen standing";
  programtest::tEngineAddress own{};
  ASSERT_TRUE(programtest::DrivenAddress(
      run, [](int Turn) { return std::vector<std::string>{"encoder " + std::to_string(kBay) + " " +
                                                          std::to_string(kRow1Strip6Encoder) + " " +
                                                          (Turn % 2 == 0 ? "6" : "-6")}; },
      -1, own, why))
      << "after CLOSE row 1 of strip 6 drives nothing at the engine\n" << why;
  EXPECT_NE(std::get<0>(own) >> 8, kThresholdID >> 8) << programtest::Describe(own);
  // And the board's rings of both rows are the strips' own again.
  std::string after;
  EXPECT_TRUE(WaitUntil(
      [&] {
        after = run.SurfaceShow(kBay);
        return Rings(after, 1) == Rings(sendsShown, 1) && Rings(after, 2) == Rings(sendsShown, 2);
      },
      10s * programtest::kSlow))
      << "after CLOSE, row 1:" << Rings(after, 1) << "\nrow 2:" << Rings(after, 2)
      << "\nbefore the screen, row 1:" << Rings(sendsShown, 1) << "\nrow 2:" << Rings(sendsShown, 2);
}

}  // namespace dynamicsprogram
