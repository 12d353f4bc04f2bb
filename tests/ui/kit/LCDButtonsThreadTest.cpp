// LCD key messages as the surface simulator receives them over
// pseudo-terminals: glyph rows, backlight colours, the queue that waits for
// a free port, and the shut-down screens.
#include "ui/kit/LCDbuttons.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lib/ISAserial.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

class LCDSurface : public ::testing::Test {
protected:
  void SetUp() override {
    sys::SetProgramFolder(dir.path());
    InitLCDGlyphs();
    for (auto& port : PendingLCDGlyphs)
      for (auto& g : port) g.clear();
    PendingLCDPorts = 0;
    DimLCDButtons = false;
    LCDInvert = false;
  }

  void TearDown() override {
    StopSurfaceLink();
    FinaliseSurfaceLinkUnit();
    sim.Stop();
    serial::ClearComDevices();
    sys::SetProgramFolder("");
  }

  // Boards on ports 0 .. count - 1, ports open without the link's timer.
  void Open(int count) {
    std::ofstream f(dir.file("Serial.ini"));
    f << "[SerialPorts]\nEnabledMask=255\n";
    std::string devices = "[ComDevices]\n";
    for (int n = 0; n < count; ++n) {
      auto& b = sim.AddBoard();
      boards.push_back(&b);
      f << "ComPort" << n << "=" << 70 + n << "\n";
      devices += "COM" + std::to_string(70 + n) + "=" + b.DevicePath() + "\n";
    }
    f << devices;
    f.close();
    sim.Start();
    InitialiseSurfaceLinkUnit();
    SurfacePortsOpen = OpenSurfacePorts(false);
    ASSERT_TRUE(SurfacePortsOpen.load());
  }

  // Runs the idle sending until nothing waits.
  bool Flush() {
    return sys::RunUntil(
        [] {
          SendPendingLCDGlyphs();
          return PendingLCDPorts == 0;
        },
        3000);
  }

  // The payloads a board received, once at least count have come.
  std::vector<Bytes> Received(int port, size_t count) {
    auto& b = *boards.at(size_t(port));
    EXPECT_TRUE(b.WaitFor([count](const std::vector<surfacesim::TFrame>& f) { return f.size() >= count; }, 10000))
        << "port " << port << " wanted " << count;
    std::vector<Bytes> out;
    for (const auto& f : b.Frames()) out.push_back(f.Payload);
    return out;
  }

  std::vector<Bytes> Glyphs(const std::vector<Bytes>& frames) {
    std::vector<Bytes> out;
    for (const auto& f : frames)
      if (!f.empty() && f[0] == smLCDGlyph) out.push_back(f);
    return out;
  }

  testsupport::TempDir dir;
  surfacesim::TSurfaceSim sim;
  std::vector<surfacesim::TSurfaceBoard*> boards;
};

}  // namespace

TEST_F(LCDSurface, TwoValuesBeforeThePortIsFreeSendOneGlyphTheSecond) {
  Open(1);
  ShowLCDValue(0, 3, "gain", "-12.5", "dB", false, 10, 0);
  ShowLCDValue(0, 3, "gain", "+3.0", "dB", false, 11, 0);
  const Bytes expected = B(LCDGlyphPayload(3, ReadLCDRows(*LCDBitmap), 0, 24, false));
  ASSERT_TRUE(Flush());
  const auto frames = Received(0, 3);
  // The colours went out at once, the glyph when the port was free.
  EXPECT_EQ(frames[0], (Bytes{smLCDColour, 3, 10}));
  EXPECT_EQ(frames[1], (Bytes{smLCDColour, 3, 11}));
  const auto glyphs = Glyphs(frames);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0], expected);
  EXPECT_EQ(glyphs[0].size(), 3u + 108u);
}

TEST_F(LCDSurface, PartialUpdatesReachTheKeyWithoutLosingABand) {
  Open(1);
  ShowLCDValue(0, 2, "eq", "1k2", "Hz", false, 12, 0);
  UpdateLCDPart(0, 2, 3, false, "kHz");
  UpdateLCDPart(0, 2, 1, false, "EQ");
  tLCDRows whole{};
  {
    // What the key must show: the value of the first drawing, the new name
    // and the new footer.
    LCDBitmap->Clear(0xFFFFFFFF);
    SetLCDFontSize(7);
    LCDTextOut(18 - LCDTextWidth("1k2") / 2, 6, "1k2");
    SetLCDFontSize(6);
    LCDTextOut(-1, -1, "EQ");
    LCDBitmap->HorzLine(0, 16, 35, 0xFF000000);
    LCDTextOut(-1, 17, "kHz");
    whole = ReadLCDRows(*LCDBitmap);
  }
  ASSERT_TRUE(Flush());
  const auto glyphs = Glyphs(Received(0, 2));
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0], B(LCDGlyphPayload(2, whole, 0, 24, false)));

  // Once the queue is empty a band travels alone.
  boards[0]->ClearReceived();
  UpdateLCDPart(0, 2, 2, false, "2k4");
  ASSERT_TRUE(Flush());
  const auto band = Glyphs(Received(0, 1));
  ASSERT_EQ(band.size(), 1u);
  EXPECT_EQ(band[0].size(), 3u + 46u);
  EXPECT_EQ(band[0][2], 26);
  EXPECT_EQ(band[0][3], 0xFF);
}

TEST_F(LCDSurface, PortsFourAndAboveSendAtOnce) {
  Open(5);
  ShowLCDScribble(4, 1, "Vox", true);
  EXPECT_EQ(PendingLCDPorts, 0);
  const auto frames = Received(4, 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], B(LCDGlyphPayload(1, ReadLCDRows(*LCDBitmap), 0, 24, false)));
  EXPECT_EQ(frames[1], (Bytes{smLCDColour, 1, lcScribble}));
}

TEST_F(LCDSurface, DimmedAndInvertedKeys) {
  Open(1);
  DimLCDButtons = true;
  LCDInvert = true;
  SetLCDKeyColour(0, 6, 21);
  SetLCDKeyColour(0, 6, 25);
  ShowLCDThreeLines(0, 6, "a", "b", "c");
  const tLCDRows rows = ReadLCDRows(*LCDBitmap);
  ASSERT_TRUE(Flush());
  const auto frames = Received(0, 4);
  EXPECT_EQ(frames[0], (Bytes{smLCDColour, 6, 21}));
  EXPECT_EQ(frames[1], (Bytes{smLCDColour, 6, 14}));
  EXPECT_EQ(frames[2], (Bytes{smLCDColour, 6, LCDDimTable[lcThreeLines]}));
  ASSERT_EQ(Glyphs(frames).size(), 1u);
  EXPECT_EQ(Glyphs(frames)[0], B(LCDGlyphPayload(6, rows, 0, 24, true)));
  // Blank: colour off, then the key alone.
  boards[0]->ClearReceived();
  BlankLCDKey(0, 6);
  const auto blank = Received(0, 2);
  EXPECT_EQ(blank[0], (Bytes{smLCDColour, 6, 0}));
  EXPECT_EQ(blank[1], (Bytes{smLCDGlyph, 6}));
}

TEST_F(LCDSurface, ShutDownScreens) {
  Open(1);
  ShowLCDValue(0, 5, "x", "y", "z", false, 3, 0);  // waits, and must not come after the shut-down
  ShowLCDPleaseWait(0, 12);
  const auto frames = Received(0, 13);
  ASSERT_GE(frames.size(), 13u);
  // The queued key's colour came first.
  EXPECT_EQ(frames[0], (Bytes{smLCDColour, 5, 3}));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(frames[size_t(1 + k)], (Bytes{smLCDColour, uint8_t(4 + k), 25}));
  EXPECT_EQ(frames[5], (Bytes{smLCDShutDownStart, 4}));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(frames[size_t(6 + k)][0], smLCDGlyph);
    EXPECT_EQ(frames[size_t(6 + k)][1], 5 + k);
    EXPECT_EQ(frames[size_t(6 + k)].size(), 3u + 108u);
  }
  EXPECT_EQ(frames[9], (Bytes{smLCDShutDownValue, 12}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(frames[size_t(10 + k)][1], 5 + k);
  // The last key shows "NOW" in the large size.
  LCDBitmap->Clear(0xFFFFFFFF);
  SetLCDFontSize(10);
  LCDTextOut(18 - LCDTextWidth("NOW") / 2, 6, "NOW");
  EXPECT_EQ(frames[12], B(LCDGlyphPayload(7, ReadLCDRows(*LCDBitmap), 0, 24, false)));
  // The waiting glyph of key 5 was replaced by the full shut-down screen.
  EXPECT_TRUE(PendingLCDGlyphs[0][5].empty());
}
