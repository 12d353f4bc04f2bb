// A board keeps what the console last set on it and prints it on "show";
// it sends touch points, brightness reports and error texts on demand.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial/Serial.h"
#include "tools/sim/surface/SurfaceCommands.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace {

using StateBytes = std::vector<uint8_t>;

// The console's side of one board's pseudo-terminal.
class ConsoleSide {
public:
  explicit ConsoleSide(const std::string& path) {
    int err = 0;
    dev_ = serial::TSerialDevice::Open(path, 102400, false, &err);
  }
  bool Open() const { return dev_ != nullptr; }
  void Send(const StateBytes& payload) {
    const StateBytes f = surfacesim::Frame(payload);
    dev_->Write(f.data(), int(f.size()));
  }
  // The bytes that arrive within the wait, the board's acknowledgements
  // left out.
  StateBytes Read(size_t count, int timeoutMs = 3000) {
    StateBytes got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      dev_->Wait(false, 20);
      uint8_t buf[256];
      const int n = dev_->Read(buf, int(sizeof buf));
      for (int i = 0; i < n; ++i)
        if (buf[i] != 0xAA) got.push_back(buf[i]);
    }
    return got;
  }

private:
  std::unique_ptr<serial::TSerialDevice> dev_;
};

class BoardState : public ::testing::Test {
protected:
  void SetUp() override {
    board = &sim.AddBoard();
    sim.Start();
    side = std::make_unique<ConsoleSide>(board->DevicePath());
    ASSERT_TRUE(side->Open());
  }
  void TearDown() override {
    side.reset();
    sim.Stop();
  }
  surfacesim::TSurfaceSim sim;
  surfacesim::TSurfaceBoard* board = nullptr;
  std::unique_ptr<ConsoleSide> side;
};

TEST_F(BoardState, TheBoardShowsWhatTheConsoleLastSet) {
  const std::vector<StateBytes> sent = {
      {'2', 3, 90},  {'2', 3, 100},         {'>', 3, 194}, {'=', 3, 6}, {'4', 8, 14, 15, 15},
      {'4', 8, 14, 0}, {'5', 13, 21},       {'6', 13, 0, 1, 2},          {'5', 14, 9}, {'6', 14},
      {'D', '9'},    {'8', 1},              {'8', 0}};
  for (const StateBytes& m : sent) side->Send(m);
  ASSERT_TRUE(board->WaitFor([&](const std::vector<surfacesim::TFrame>& f) { return f.size() == sent.size(); }, 3000));
  const surfacesim::TBoardState s = board->State();
  EXPECT_EQ(s.FaderPositions[3], 100);
  EXPECT_EQ(s.LEDs[8][14], 0);
  EXPECT_EQ(s.LEDs[8][15], 15) << "the second state sets the next LED";
  EXPECT_EQ(s.LEDsTurnedOn[8][14], 1) << "an LED put out again was still turned on";
  EXPECT_TRUE(s.LCDPictures[13]);
  EXPECT_FALSE(s.LCDPictures[14]) << "a key alone blanks the picture";
  EXPECT_EQ(s.SectionCommands, std::vector<std::string>{"9"});
  EXPECT_EQ(s.FaderTouchGate, 0) << "the last fader touch control holds";
  EXPECT_EQ(surfacesim::RunCommand(sim, "show 0"),
            "port 0\nfaders: 3=100 detent 194 start 6;\nleds lit: 8.15=15\nleds turned on: 8.14=1 8.15=1\n"
            "lcd keys: 13=21* 14=9\nfader touch: 0");
  EXPECT_EQ(surfacesim::RunCommand(sim, "show 1").rfind("error:", 0), 0u);
}

TEST_F(BoardState, TouchPointsBrightnessAndErrorTextsGoToTheConsole) {
  struct Case {
    const char* Line;
    StateBytes Payload;
  } cases[] = {
      {"touchpoint 0 300 700 1", {';', 0x2C, 0x01, 0xBC, 0x02, 1}},
      {"brightness 0 10 3 15", {'[', 10, 3, 15}},
      {"error 0 fader 3 jammed", {0x02, 'f', 'a', 'd', 'e', 'r', ' ', '3', ' ', 'j', 'a', 'm', 'm', 'e', 'd'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(surfacesim::RunCommand(sim, c.Line), "ok") << c.Line;
    const StateBytes expected = surfacesim::Frame(c.Payload);
    EXPECT_EQ(side->Read(expected.size()), expected) << c.Line;
  }
  EXPECT_EQ(surfacesim::RunCommand(sim, "touchpoint 0 1 2"), "error: usage: touchpoint PORT X Y STATE");
  EXPECT_EQ(surfacesim::RunCommand(sim, "error 0"), "error: usage: error PORT TEXT...");
}

}  // namespace

namespace {
TEST_F(BoardState, LCDMetersAreListedPerKeyAsLastSent) {
  const std::vector<StateBytes> sent = {{0x8C, 4, 10, 20}, {0x8D, 4, 30, 40}, {0x8C, 4, 0, 255}, {0x8C, 7, 128}};
  for (const StateBytes& m : sent) side->Send(m);
  ASSERT_TRUE(board->WaitFor([&](const std::vector<surfacesim::TFrame>& f) { return f.size() == sent.size(); }, 3000));
  const surfacesim::TBoardState s = board->State();
  EXPECT_EQ(s.LCDMeters[4], (std::vector<uint8_t>{0, 255})) << "the last values replace the earlier ones";
  EXPECT_EQ(s.LCDPeaks[4], (std::vector<uint8_t>{30, 40}));
  EXPECT_EQ(surfacesim::RunCommand(sim, "show 0"), "port 0\nfaders:\nleds lit:\nlcd keys:\nlcd meters: 4=0,255/30,40 7=128/");
}

// A board whose LEDs were never turned on lists no counts of them.
TEST_F(BoardState, ABoardWithoutLitLEDsListsNoTurnOnCounts) {
  const std::vector<StateBytes> sent = {{'2', 3, 90}, {'4', 8, 14, 0}};
  for (const StateBytes& m : sent) side->Send(m);
  ASSERT_TRUE(board->WaitFor([&](const std::vector<surfacesim::TFrame>& f) { return f.size() == sent.size(); }, 3000));
  EXPECT_EQ(surfacesim::RunCommand(sim, "show 0"), "port 0\nfaders: 3=90;\nleds lit:\nlcd keys:");
}

// The brightness settings are listed in the order the console sent them;
// a '[' of another length is none.
TEST_F(BoardState, BrightnessSettingsAreListedAsSent) {
  const std::vector<StateBytes> sent = {{'[', 0, 15}, {'[', 2, 3}, {'[', 1}, {'[', 0, 4}};
  for (const StateBytes& m : sent) side->Send(m);
  ASSERT_TRUE(board->WaitFor([&](const std::vector<surfacesim::TFrame>& f) { return f.size() == sent.size(); }, 3000));
  EXPECT_EQ(surfacesim::RunCommand(sim, "show 0"), "port 0\nfaders:\nleds lit:\nlcd keys:\nbrightness: 0=15 2=3 0=4");
}
}  // namespace

namespace {
// "show PORT pictures" gives a digest of each picture as the key holds it:
// bands sent apart build one picture, a filler before the first row is
// no part of it, and a blanked key lists none.
TEST_F(BoardState, PicturesAreListedAsDigestsOfWhatEachKeyHolds) {
  const std::vector<StateBytes> sent = {
      {'6', 3, 0, 1, 2, 3, 4},  // one band
      {'6', 4, 0, 1, 2},        // the same picture in two bands
      {'6', 4, 2, 3, 4},
      {'6', 5, 0xFF, 0xFF, 1, 2, 3, 4},  // a filler byte ahead of the first row
      {'6', 6, 0, 1, 2, 3, 5},  // one pixel apart
      {'6', 7, 0, 1, 2, 3, 4},  // shown, then blanked
      {'6', 7}};
  for (const StateBytes& m : sent) side->Send(m);
  ASSERT_TRUE(board->WaitFor([&](const std::vector<surfacesim::TFrame>& f) { return f.size() == sent.size(); }, 3000));
  const std::string shown = surfacesim::RunCommand(sim, "show 0 pictures");
  ASSERT_EQ(shown.rfind("port 0\nlcd pictures: 3=", 0), 0u) << shown;
  auto digest = [&](int Key) {
    const std::string k = " " + std::to_string(Key) + "=";
    const size_t at = shown.find(k);
    return at == std::string::npos ? std::string() : shown.substr(at + k.size(), 8);
  };
  EXPECT_EQ(digest(3).size(), 8u) << shown;
  EXPECT_EQ(digest(4), digest(3)) << shown;
  EXPECT_EQ(digest(5), digest(3)) << shown;
  EXPECT_NE(digest(6), digest(3)) << shown;
  EXPECT_EQ(digest(7), "") << "a blanked key shows no picture\n" << shown;
  EXPECT_EQ(shown.find('\n', 7), std::string::npos) << "one line of pictures only\n" << shown;
  EXPECT_EQ(surfacesim::RunCommand(sim, "show 0 pictures more"), "error: usage: show PORT [pictures]");
  EXPECT_EQ(surfacesim::RunCommand(sim, "show 0 faders"), "error: usage: show PORT [pictures]");
  EXPECT_EQ(surfacesim::RunCommand(sim, "show 0").rfind("port 0\nfaders:", 0), 0u) << "plain show unchanged";
}
}  // namespace
