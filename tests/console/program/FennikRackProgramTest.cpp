// The rack panel in the normal run: "Fennik Rack" on the master screen's
// Processors menu opens it at the screen's lower left, its "Destructive"
// listen key asks first and, answered yes, makes every rack listen
// destructively at the engine, a drag on the first rack's mid crossover
// knob moves that crossover at the engine, a touched threshold readout puts
// its row on faders 3 to 10 of the centre bay (named and coloured keys, the
// rack's name beside them) where a board fader moves a threshold at the
// engine, in touch-turn mode the readout gives the touch-turn knob its
// band's threshold instead, and CLOSE takes the panel off and gives the bay
// its bank back.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "BoardShown.h"
#include "BayScreens.h"
#include "NormalRun.h"
#include "ProgramWindows.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::NormalRun;
using programtest::WaitUntil;

// The Processors menu key, and its panel's "Fennik Rack" key (row 33 of
// the panel under the key row at y 33).
constexpr int kProcessorsKeyX = 470, kProcessorsKeyY = 16;
constexpr int kRackKeyX = 470, kRackKeyY = 33 + 33 + 16;
// The rack panel at its designed place (left edge, bottom at line 768),
// and its CLOSE key.
constexpr int kPanelLeft = 0, kPanelTop = 768 - 620, kPanelWidth = 1024, kPanelHeight = 620;
constexpr int kCloseX = kPanelLeft + kPanelWidth - 50 + 24, kCloseY = kPanelTop + 2 + 10;
// The "Destructive" listen key.
constexpr int kDestructiveX = kPanelLeft + 4 + 38, kDestructiveY = kPanelTop + 232 + 13;
// The mid crossover knob of the "Torvel 6" channel panel the first rack
// shows: the panel stands right of the list, the knob in the frequency row
// of the third band column.
constexpr int kChannelPanelLeft = kPanelLeft + 4 + 190 + 2, kChannelPanelTop = kPanelTop + 30;
constexpr int kMidCrossoverX = kChannelPanelLeft + 4 + 2 * 85 + 4 + 15;
constexpr int kMidCrossoverY = kChannelPanelTop + 180 + 156 + 34 + 15;
// A crossover is the frequency (parameter 5) of bands 1 to 3; mid is band 2.
constexpr int kFrequencyParameter = 5, kMidCrossoverBand = 2;
// The racks' listen destination at the engine (parameter 25): 1 while
// the listen is destructive.
constexpr int kListenDestParameter = 25;
// The threshold readout of band 2, in the fourth band frame of the
// "Torvel 6" panel (bands 4, 0, 1, 2, 3, 5 from the left, 85 wide).
constexpr int kBandFramesTop = kChannelPanelTop + 180;
constexpr int kThresholdReadoutX = kChannelPanelLeft + 4 + 3 * 85 + 2 + 22, kThresholdReadoutY = kBandFramesTop + 30 + 6;
// The touch assignment keys under the list.
constexpr int kFadersKeyX = kPanelLeft + 4 + 38, kTouchTurnKeyX = kPanelLeft + 4 + 80 + 45;
constexpr int kTouchAssignKeyY = kPanelTop + 290 + 13;
// A threshold at the engine (parameter 14); the bay's fader 5 carries
// band 0's (the second band strip).
constexpr int kThresholdParameter = 14, kBayFader = 5, kBayFaderBand = 0, kTouchedBand = 2;
// The master section's board carries the centre bay's faders and LCD
// keys: with the threshold row on the bay, key 2 names the rack and keys 3
// to 10 carry the row's colours.
constexpr int kBoard = 0;
constexpr std::array<int, 9> kThresholdRowColours = {2, 25, 17, 1, 21, 5, 12, 16, 25};

bool ThresholdRowOnBay(const std::string& Show) {
  for (size_t k = 0; k < kThresholdRowColours.size(); ++k)
    if (programtest::KeyColour(Show, int(k) + 2) != kThresholdRowColours[k]) return false;
  return true;
}

// Whether the engine was sent a threshold of that band.
bool ThresholdSent(const std::vector<enginesim::SimMessage>& Received, int Band) {
  for (const auto& m : Received)
    if ((m.ID() & 0xFF) == kThresholdParameter && (m.Band() & 0x0FFF) == Band) return true;
  return false;
}

// The rack channels the engine was told to listen destructively on.
std::set<int> DestructiveRacks(const std::vector<enginesim::SimMessage>& Received) {
  std::set<int> racks;
  for (const auto& m : Received)
    if ((m.ID() & 0xFF) == kListenDestParameter && m.Data(0) == 1) racks.insert(m.Channel());
  return racks;
}

// What the screen shows where the rack panel lies, every fourth pixel.
std::vector<uint32_t> RackPanelArea(const programtest::ShownForm& Screen) {
  const std::vector<uint32_t> all = programtest::Pixels(Screen);
  const int width = Screen.Place.Width();
  std::vector<uint32_t> area;
  for (int y = kPanelTop; y < kPanelTop + kPanelHeight; y += 4)
    for (int x = kPanelLeft; x < kPanelLeft + kPanelWidth; x += 4) {
      const size_t i = size_t(Screen.Y(y) - Screen.Place.Top) * size_t(width) + size_t(Screen.X(x) - Screen.Place.Left);
      area.push_back(i < all.size() ? all[i] : 0);
    }
  return area;
}

// How many samples of the area differ. The screen under the panel may
// change a little on its own (a status line): the panel covers nearly all
// of the area, so more than half differing is the panel shown, less than a
// tenth is the panel gone.
int RackDiffering(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  int n = 0;
  for (size_t i = 0; i < A.size() && i < B.size(); ++i) n += A[i] != B[i];
  return n;
}

// Waits until the area shows the same twice in a row.
bool WaitRackAreaSettled(const programtest::ShownForm& Screen, std::vector<uint32_t>& Shown) {
  Shown = RackPanelArea(Screen);
  return WaitUntil(
      [&] {
        std::vector<uint32_t> now = RackPanelArea(Screen);
        const bool same = now == Shown;
        Shown = std::move(now);
        return same;
      },
      10s * programtest::kSlow);
}

// The console started with its engine linked, and the rack panel opened
// from the master screen's processors menu; Without: the rack area before.
void StartAndOpenRackPanel(NormalRun& run, std::vector<uint32_t>& without) {
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why;
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; },
                        20s * programtest::kSlow))
      << run.Log();
  run.engine.SetKeepReceived(true);
  ASSERT_TRUE(WaitRackAreaSettled(run.master, without));
  const std::vector<uint32_t> before = programtest::Pixels(run.master);
  ASSERT_TRUE(ClickAt(run.master, kProcessorsKeyX, kProcessorsKeyY));
  ASSERT_TRUE(programtest::WaitChanged(run.master, before, 10s * programtest::kSlow)) << programtest::ShownWindowsText();
  std::vector<uint32_t> shown;
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));
  ASSERT_TRUE(ClickAt(run.master, kRackKeyX, kRackKeyY));
  ASSERT_TRUE(WaitUntil([&] { return RackDiffering(RackPanelArea(run.master), without) > int(without.size()) / 2; },
                        10s * programtest::kSlow))
      << run.Log();
}

}  // namespace

TEST(FennikRackProgram, TheProcessorsMenuOpensTheRackPanelAndItsCloseTakesItOff) {
  NormalRun run;
  run.SurfaceCommands = true;
  // The master screen's pointer touches, as a finger on its touch screen.
  std::ofstream(run.Home() + "/Tarsine5.ini", std::ios::app) << "SurfacesUsingLeftButtonTouch=1\n";
  std::vector<uint32_t> without;
  ASSERT_NO_FATAL_FAILURE(StartAndOpenRackPanel(run, without));
  std::string why;
  std::vector<uint32_t> shown;
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));

  // "Destructive" asks; yes makes every rack listen destructively. (A
  // press the busy console did not take, no question shown, is made again.)
  run.engine.ClearReceived();
  bool asked = false;
  for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
    const std::vector<ui::TShownWindow> beforeQuestion = ui::WindowSystemShownWindows();
    ASSERT_TRUE(ClickAt(run.master, kDestructiveX, kDestructiveY));
    asked = programtest::AnswerYes(run.master, beforeQuestion);
  }
  ASSERT_TRUE(asked) << "the destructive listen asked nothing" << programtest::ShownWindowsText();
  EXPECT_TRUE(run.engine.WaitFor([&](const auto& r) { return DestructiveRacks(r).size() >= 2; },
                                 uint32_t(10000 * programtest::kSlow)))
      << "no rack listens destructively at the engine";
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));

  // A drag up the mid crossover knob moves the crossover at the engine.
  run.engine.ClearReceived();
  auto midCrossoverSent = [](const std::vector<enginesim::SimMessage>& r) {
    for (const auto& m : r)
      if ((m.ID() & 0xFF) == kFrequencyParameter && (m.Band() & 0x0FFF) == kMidCrossoverBand) return true;
    return false;
  };
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    ASSERT_TRUE(programtest::DragAt(run.master, kMidCrossoverX, kMidCrossoverY, 0, -40));
    moved = run.engine.WaitFor(midCrossoverSent, uint32_t(5000 * programtest::kSlow));
  }
  EXPECT_TRUE(moved) << "the mid crossover never reached the engine";
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));

  // Band 2's threshold readout touched: the threshold row on the centre
  // bay, each key with its own name.
  std::string board;
  ASSERT_TRUE(WaitUntil(
      [&] {
        ClickAt(run.master, kThresholdReadoutX, kThresholdReadoutY);
        return WaitUntil([&] { return ThresholdRowOnBay(board = run.SurfaceShow(kBoard)); }, 5s * programtest::kSlow);
      },
      20s * programtest::kSlow))
      << "the threshold row is not on the centre bay:\n" << board;
  for (int k : {0, 1, 11}) EXPECT_EQ(programtest::KeyColour(board, k), 0) << k << "\n" << board;
  for (int f = 3; f <= 10; ++f) EXPECT_GE(programtest::FaderShown(board, f), 0) << f << "\n" << board;
  // The keys' pictures follow their colours over the board's link: awaited,
  // not read once.
  std::string pictures;
  std::set<std::string> digests;
  const auto ownNames = [&] {
    pictures = run.SurfacePictures(kBoard);
    digests.clear();
    for (int k = 2; k <= 10; ++k) {
      const std::string key = " " + std::to_string(k) + "=";
      const size_t at = pictures.find(key);
      if (at == std::string::npos) return false;
      digests.insert(pictures.substr(at + key.size(), 8));
    }
    return digests.size() == 9u;
  };
  EXPECT_TRUE(WaitUntil(ownNames, 10s * programtest::kSlow))
      << "keys 2 to 10 do not each show their own name:\n" << pictures;

  // A board fader moves band 0's threshold at the engine.
  run.engine.ClearReceived();
  int position = 60;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string f = std::to_string(kBayFader);
        for (const std::string& c : std::vector<std::string>{"touch 0 " + f + " 1",
                                                             "fader 0 " + f + " " + std::to_string(position),
                                                             "touch 0 " + f + " 0"})
          if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
        position = position == 60 ? 80 : 60;
        return run.engine.WaitFor([&](const auto& r) { return ThresholdSent(r, kBayFaderBand); },
                                  uint32_t(2000 * programtest::kSlow));
      },
      30s * programtest::kSlow))
      << "the board fader moved no threshold at the engine\n" << why;

  // Touch-turn mode gives the bay back; the readout then gives the
  // touch-turn knob its threshold.
  ASSERT_TRUE(WaitUntil(
      [&] {
        ClickAt(run.master, kTouchTurnKeyX, kTouchAssignKeyY);
        return WaitUntil([&] { return !ThresholdRowOnBay(board = run.SurfaceShow(kBoard)); }, 5s * programtest::kSlow);
      },
      20s * programtest::kSlow))
      << "touch-turn mode left the row on the centre bay:\n" << board;
  run.engine.ClearReceived();
  ASSERT_TRUE(WaitUntil(
      [&] {
        ClickAt(run.master, kThresholdReadoutX, kThresholdReadoutY);
        if (const std::string a = run.SurfaceCommand("encoder 0 0 -10"); a != "ok") why += "encoder: " + a + "\n";
        return run.engine.WaitFor([&](const auto& r) { return ThresholdSent(r, kTouchedBand); },
                                  uint32_t(2000 * programtest::kSlow));
      },
      30s * programtest::kSlow))
      << "the touch-turn knob moved no threshold at the engine\n" << why;
  EXPECT_FALSE(ThresholdRowOnBay(board = run.SurfaceShow(kBoard))) << board;

  // Back to the faders: the row on the bay again, for CLOSE to take off.
  ASSERT_TRUE(WaitUntil(
      [&] {
        ClickAt(run.master, kFadersKeyX, kTouchAssignKeyY);
        ClickAt(run.master, kThresholdReadoutX, kThresholdReadoutY);
        return WaitUntil([&] { return ThresholdRowOnBay(board = run.SurfaceShow(kBoard)); }, 5s * programtest::kSlow);
      },
      20s * programtest::kSlow))
      << "the threshold row did not come back to the centre bay:\n" << board;
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));

  // CLOSE, touched again only while the panel still stands: a touch the
  // busy console did not take (a second touch on a closed panel would land
  // on what lies below).
  ASSERT_GT(RackDiffering(shown, without), int(without.size()) / 2);
  bool closed = false;
  for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
    ASSERT_TRUE(ClickAt(run.master, kCloseX, kCloseY));
    closed = WaitUntil([&] { return RackDiffering(RackPanelArea(run.master), without) < int(without.size()) / 10; },
                       5s * programtest::kSlow);
  }
  EXPECT_TRUE(closed) << RackDiffering(RackPanelArea(run.master), without) << " of " << without.size()
                      << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil([&] { return !ThresholdRowOnBay(board = run.SurfaceShow(kBoard)); }, 20s * programtest::kSlow))
      << "closing left the row on the centre bay:\n" << board;
}

namespace {

// The rack list's entries (24 apart from the list's top), the "type" and
// "stereo" keys, and the types list that opens at the panel's right edge
// with "Quilla 6" on its second row.
constexpr int kListEntryX = kPanelLeft + 4 + 60;
constexpr int ListEntryY(int Index) { return kPanelTop + 30 + 24 * Index + 12; }
constexpr int kTypeKeyX = kPanelLeft + 4 + 38, kTypeKeyY = kPanelTop + 370 + 13;
constexpr int kStereoKeyX = kPanelLeft + 4 + 80 + 38, kStereoKeyY = kPanelTop + 330 + 13;
constexpr int kTypesLeft = kPanelLeft + kPanelWidth - 380 - 2, kTypesTop = kPanelTop + 30;
constexpr int kQuillaRowX = kTypesLeft + 6 + 75, kQuillaRowY = kTypesTop + 30 + 16 + 22 + 11;
// The response graph of the channel panel, and the engine channel of the
// second rack once it runs as a "Quilla 6" (the type's block of 16).
constexpr int kGraphLeft = kChannelPanelLeft + 4, kGraphTop = kChannelPanelTop + 22, kGraphWidth = 510,
              kGraphHeight = 150;
constexpr int kSecondRackAsQuilla = 16 + 1;
// The lowest band (band 0) of a "Torvel 6": its point on the graph has the
// band's colour (red); dragged, its gain reaches the engine as parameter 7
// of band 0, its frequency as the low crossover (parameter 5 of band 1).
constexpr uint32_t kLowBandPointRgb = 0xFF0101;
constexpr int kLowBand = 0, kLowCrossoverBand = 1, kGainParameter = 7;
// A band's control voltage as the meter reads it: 219 no gain change, each
// step down half a dB less.
constexpr int kNoChangeVoltage = 219, kTenDBDownVoltage = 199;
// A rack's link to its partner at the engine.
constexpr int kStereoLinkParameter = 63;

// The screen's pixels of a part of the master screen given in its own
// coordinates, row by row.
std::vector<uint32_t> ScreenPart(const programtest::ShownForm& Screen, int Left, int Top, int Width, int Height) {
  const std::vector<uint32_t> all = programtest::Pixels(Screen);
  const int stride = Screen.Place.Width();
  std::vector<uint32_t> part;
  part.reserve(size_t(Width) * size_t(Height));
  for (int y = Top; y < Top + Height; ++y)
    for (int x = Left; x < Left + Width; ++x) {
      const size_t i = size_t(Screen.Y(y) - Screen.Place.Top) * size_t(stride) + size_t(Screen.X(x) - Screen.Place.Left);
      part.push_back(i < all.size() ? all[i] : 0);
    }
  return part;
}

std::vector<uint32_t> Graph(const programtest::ShownForm& Screen) {
  return ScreenPart(Screen, kGraphLeft, kGraphTop, kGraphWidth, kGraphHeight);
}

bool GraphSettled(const programtest::ShownForm& Screen, std::vector<uint32_t>& Shown) {
  Shown = Graph(Screen);
  return WaitUntil(
      [&] {
        std::vector<uint32_t> now = Graph(Screen);
        const bool same = now == Shown;
        Shown = std::move(now);
        return same;
      },
      10s * programtest::kSlow);
}

// Where on the graph a band's point stands: the centre of the 9 by 9
// square holding most pixels near the band's colour (the point is a disc
// of that colour a little darkened by the graph's ground). False when no
// square holds enough of them.
bool FindPoint(const std::vector<uint32_t>& GraphPixels, uint32_t Rgb, int& X, int& Y) {
  auto near = [Rgb](uint32_t p) {
    for (int shift : {16, 8, 0}) {
      const int want = int(Rgb >> shift & 0xFF), got = int(p >> shift & 0xFF);
      if (std::abs(want * 4 / 5 - got) > 50) return false;
    }
    return true;
  };
  int best = 0;
  for (int y = 4; y < kGraphHeight - 4; ++y)
    for (int x = 4; x < kGraphWidth - 4; ++x) {
      int n = 0;
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) n += near(GraphPixels[size_t((y + dy) * kGraphWidth + x + dx)]);
      if (n > best) best = n, X = kGraphLeft + x, Y = kGraphTop + y;
    }
  return best >= 20;
}

bool SentToBand(const std::vector<enginesim::SimMessage>& Received, int Parameter, int Band) {
  for (const auto& m : Received)
    if ((m.ID() & 0xFF) == Parameter && (m.Band() & 0x0FFF) == Band) return true;
  return false;
}

}  // namespace

// The rack's own panel worked through: the first rack (a "Torvel 6") moves
// its curves with its crossover knob, and its lowest band's point dragged
// on the graph sends that band's gain and frequency to the engine; the bands' control
// voltages held at the simulator move the total curve; the second rack,
// chosen in the list, becomes a "Quilla 6" from the types list and is sent
// whole to its new engine channel; then stereo between the two types is
// refused with its reason.
TEST(FennikRackProgram, TheRackIsWorkedFromItsListGraphAndTypes) {
  NormalRun run;
  std::vector<uint32_t> without;
  ASSERT_NO_FATAL_FAILURE(StartAndOpenRackPanel(run, without));
  std::vector<uint32_t> shown;

  // The crossover knob moves the curves as well as the engine.
  std::vector<uint32_t> graph;
  ASSERT_TRUE(GraphSettled(run.master, graph));
  run.engine.ClearReceived();
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    ASSERT_TRUE(programtest::DragAt(run.master, kMidCrossoverX, kMidCrossoverY, 0, -40));
    moved = run.engine.WaitFor([](const auto& r) { return SentToBand(r, kFrequencyParameter, kMidCrossoverBand); },
                               uint32_t(5000 * programtest::kSlow));
  }
  ASSERT_TRUE(moved) << "the mid crossover never reached the engine";
  EXPECT_TRUE(WaitUntil([&] { return Graph(run.master) != graph; }, 5s * programtest::kSlow))
      << "the crossover moved no curve";

  // The lowest band's point dragged up and right: its gain and frequency.
  ASSERT_TRUE(GraphSettled(run.master, graph));
  int pointX = 0, pointY = 0;
  ASSERT_TRUE(FindPoint(graph, kLowBandPointRgb, pointX, pointY)) << "no point of the lowest band on the graph";
  run.engine.ClearReceived();
  auto bandMoved = [](const std::vector<enginesim::SimMessage>& r) {
    return SentToBand(r, kFrequencyParameter, kLowCrossoverBand) && SentToBand(r, kGainParameter, kLowBand);
  };
  moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    ASSERT_TRUE(programtest::DragAt(run.master, pointX, pointY, 30, -20));
    moved = run.engine.WaitFor(bandMoved, uint32_t(5000 * programtest::kSlow));
  }
  EXPECT_TRUE(moved) << "the dragged point moved neither gain nor frequency at the engine";

  // Control voltages held at the engine: the total curve follows them.
  ASSERT_TRUE(GraphSettled(run.master, graph));
  ASSERT_GT(run.engine.MeterCount(), 0u);
  // Every meter the console has programmed by then, held at a voltage of
  // no gain change (219) and of 10 dB less (199) in turn: whichever the
  // bands stood at, one of them moves the curve within the graph's view.
  int level = kNoChangeVoltage;
  EXPECT_TRUE(WaitUntil(
      [&] {
        level = level == kNoChangeVoltage ? kTenDBDownVoltage : kNoChangeVoltage;
        for (uint32_t m = 0; m < run.engine.MeterCount(); ++m) run.engine.SetMeterValue(m, level << 8 | level);
        return WaitUntil([&] { return Graph(run.master) != graph; }, 1s * programtest::kSlow);
      },
      10s * programtest::kSlow))
      << "the control voltages moved no curve";
  for (uint32_t m = 0; m < run.engine.MeterCount(); ++m) run.engine.SetMeterValue(m, -1);

  // The second rack from the list, then "Quilla 6" from the types list:
  // the rack is sent whole to the type's engine channel.
  ASSERT_TRUE(GraphSettled(run.master, graph));
  ASSERT_TRUE(programtest::TouchUntilChanged(run.master, kListEntryX, ListEntryY(1), [&] { return Graph(run.master); },
                                             graph, 1000))
      << "the second rack was not shown";
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));
  const auto typesList = [&] { return ScreenPart(run.master, kTypesLeft, kTypesTop, 380, 150); };
  const std::vector<uint32_t> noList = typesList();
  ASSERT_TRUE(programtest::TouchUntilChanged(run.master, kTypeKeyX, kTypeKeyY, typesList, noList, 2))
      << "no types list";
  run.engine.ClearReceived();
  auto onQuilla = [](const std::vector<enginesim::SimMessage>& r) {
    int n = 0;
    for (const auto& m : r) n += m.Channel() == kSecondRackAsQuilla;
    return n >= 20;
  };
  ASSERT_TRUE(ClickAt(run.master, kQuillaRowX, kQuillaRowY));
  EXPECT_TRUE(run.engine.WaitFor(onQuilla, uint32_t(10000 * programtest::kSlow)))
      << "the second rack never reached its engine channel as a Quilla 6";
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(typesList(), noList) < noList.size() / 10; },
                        5s * programtest::kSlow))
      << "the types list stayed open";

  // The first rack is still a "Torvel 6": stereo with the second is refused.
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));
  ASSERT_TRUE(GraphSettled(run.master, graph));
  ASSERT_TRUE(programtest::TouchUntilChanged(run.master, kListEntryX, ListEntryY(0), [&] { return Graph(run.master); },
                                             graph, 1000));
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));
  // The refusal's box stands over the panel's middle, and the engine is
  // told of no link.
  const auto boxArea = [&] { return ScreenPart(run.master, 420, 244, 180, 40); };
  const std::vector<uint32_t> noBox = boxArea();
  run.engine.ClearReceived();
  ASSERT_TRUE(programtest::TouchUntilChanged(run.master, kStereoKeyX, kStereoKeyY, boxArea, noBox, 2))
      << "no box told the refusal";
  EXPECT_FALSE(run.engine.WaitFor(
      [](const auto& r) {
        for (const auto& m : r)
          if ((m.ID() & 0xFF) == kStereoLinkParameter && m.Data(0) != 0) return true;
        return false;
      },
      uint32_t(1000 * programtest::kSlow)))
      << "the two types were linked at the engine";
}
