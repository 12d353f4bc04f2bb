// The aux sends panel in the normal run: the console starts from a session
// of eighteen auxes (twelve mono, six stereo), so that the panel's grid
// has two node rows. On the first input bay, touching the first strip's
// first send (once to make the strip the assigned one, once more to open)
// opens the panel at aux 1: the board's rows 1 and 2 carry its two node
// rows, and the row keys show the rows' auxes; row 1's encoder of strip 3 moves the
// strip's send to aux 3 at the engine, row 2's of strip 2 its send to aux
// 14, and raising a send from off switches it on at the engine. The
// display's pointer touches the bay's screen as a finger; the encoders
// are surfacesim's.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AuxSendsSession.h"
#include "BayScreens.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "screens/monitoring/AuxSendsPanels.h"
#include "screens/strips/StripRows.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"

// A named namespace: the program tests share unity units.
namespace auxsendsprogram {

using namespace std::chrono_literals;
using programtest::Describe;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::tEngineAddress;
using programtest::WaitUntil;

constexpr int kBay = 1;
// The first strip's first send: its level rotary at the top left of the
// aux sends section.
constexpr int kSendsTop = 385;
constexpr int kFirstSendX = programtest::BayStripLeft(1) + 2 + 13, kFirstSendY = kSendsTop + 2 + 13;
// An LCD key's entry of a "lcd keys:" or "lcd pictures:" line, "" when
// the key has none.
std::string KeyEntry(const std::string& Shown, const std::string& Title, int Key) {
  const size_t line = Shown.find(Title);
  if (line == std::string::npos) return "";
  const std::string l = Shown.substr(line, Shown.find('\n', line) - line) + " ";
  const std::string key = " " + std::to_string(Key) + "=";
  const size_t at = l.find(key);
  return at == std::string::npos ? "" : l.substr(at + key.size(), l.find(' ', at + 1) - at - key.size());
}

std::string Turn(int Encoder, int Steps) {
  return "encoder " + std::to_string(kBay) + " " + std::to_string(Encoder) + " " + std::to_string(Steps);
}

// The panel's top keys across the bay's screen.
std::vector<uint32_t> PanelTop(const ShownForm& Bay) {
  return programtest::FormArea(Bay, 0, TAuxSendsForm::kTop, TAuxSendsForm::kWidth, TAuxSendsForm::kGridTop);
}

TEST(AuxSendsProgram, TouchingASendOpensThePanelWithItsTwoNodeRowsOnTheBoardAndTheEncodersMoveTheSendsAtTheEngine) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::ofstream(run.Home() + "/Tarsine5.ini")
      << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\nSurfacesUsingLeftButtonTouch=" << (1 << kBay) << "\n";
  ASSERT_NO_FATAL_FAILURE(WriteStartupSession(run.Home()));
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  run.engine.SetKeepReceived(true);
  std::string why;
  ASSERT_TRUE(WaitUntil([&] { return !run.SurfaceShow(kBay).empty(); }, 20s * kSlow)) << "the bay's board never answered";

  // Before the panel: row 1's encoder of strip 1 moves the first strip's
  // send to aux 1 (its own engine channel and the send's band).
  tEngineAddress aux1{};
  ASSERT_TRUE(programtest::DrivenAddress(
      run, [](int T) { return std::vector<std::string>{Turn(RowRotary(1, 1), T % 2 == 0 ? 6 : -6)}; }, -1, aux1, why))
      << "row 1 of strip 1 reached the engine nowhere\n" << why;
  const uint16_t levelID = std::get<0>(aux1), channel = std::get<2>(aux1);
  ASSERT_EQ(levelID & 0xFF, kFeedGain) << Describe(aux1);
  const uint16_t onID = uint16_t((levelID & 0xFF00) | kFeedSwitch);
  const std::string picturesBefore = run.SurfacePictures(kBay);

  // Touches on the first send until the panel stands: the first makes the
  // strip the assigned one, the next opens the panel. Each waits long
  // enough for the busy console that a touch taken is seen before the next.
  std::vector<uint32_t> shut;
  const auto top = [&] { return PanelTop(bay); };
  ASSERT_TRUE(programtest::AreaSettles(top, shut)) << "the bay's screen never settled";
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kFirstSendX, kFirstSendY, top, shut, 4))
      << "touching the first send opened no aux sends panel\n" << run.Log();

  // The two row keys show the node rows' auxes ("Aux 1 - 12" and "Aux 13 -
  // 18") in the sends' colour: each key a picture of its own, other than
  // the strip's own send rows showed before.
  {
    std::string shown, pictures;
    const auto rowKeysShown = [&] {
      shown = run.SurfaceShow(kBay);
      pictures = run.SurfacePictures(kBay);
      const std::string row1 = KeyEntry(pictures, "lcd pictures:", RowLCDKey(1)),
                        row2 = KeyEntry(pictures, "lcd pictures:", RowLCDKey(2));
      return !row1.empty() && !row2.empty() && row1 != row2 &&
             row1 != KeyEntry(picturesBefore, "lcd pictures:", RowLCDKey(1)) &&
             row2 != KeyEntry(picturesBefore, "lcd pictures:", RowLCDKey(2));
    };
    EXPECT_TRUE(WaitUntil(rowKeysShown, 20s * kSlow)) << pictures << "before: " << picturesBefore;
    EXPECT_EQ(KeyEntry(shown, "lcd keys:", RowLCDKey(1)), "19*") << shown;
    EXPECT_EQ(KeyEntry(shown, "lcd keys:", RowLCDKey(2)), "19*") << shown;
  }

  // Row 1's encoder of strip 3 now moves the first strip's send to aux 3,
  // and row 2's of strip 2 its send to aux 14: the first strip's channel,
  // other bands than aux 1's and than each other.
  tEngineAddress aux3{}, aux14{};
  ASSERT_TRUE(programtest::DrivenAddress(
      run, [](int T) { return std::vector<std::string>{Turn(RowRotary(1, 3), T % 2 == 0 ? 6 : -6)}; }, channel, aux3,
      why))
      << "row 1 of strip 3 moved no send of the first strip's channel " << channel << "\n" << why;
  EXPECT_EQ(std::get<0>(aux3), levelID) << Describe(aux3);
  EXPECT_NE(std::get<1>(aux3), std::get<1>(aux1)) << Describe(aux3);
  ASSERT_TRUE(programtest::DrivenAddress(
      run, [](int T) { return std::vector<std::string>{Turn(RowRotary(2, 2), T % 2 == 0 ? 6 : -6)}; }, channel, aux14,
      why))
      << "row 2 of strip 2 moved no send of the first strip's channel " << channel << "\n" << why;
  EXPECT_EQ(std::get<0>(aux14), levelID) << Describe(aux14);
  EXPECT_NE(std::get<1>(aux14), std::get<1>(aux1)) << Describe(aux14);
  EXPECT_NE(std::get<1>(aux14), std::get<1>(aux3)) << Describe(aux14);

  // Aux 5's send stands off (its level at the bottom, switched off):
  // raised by row 1's encoder of strip 5, it is switched on at the engine,
  // on the band its level moved on.
  std::map<uint16_t, bool> levelBands;
  uint16_t onBand = 0xFFFF;
  EXPECT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        if (const std::string a = run.SurfaceCommand(Turn(RowRotary(1, 5), 6)); a != "ok") why += a + "\n";
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              for (const auto& m : r) {
                if (m.Channel() != channel || m.Words.size() <= 4) continue;
                if (m.ID() == levelID) levelBands[m.Band()] = true;
                if (m.ID() == onID && m.Data(0) == kFeedThrough) onBand = m.Band();
              }
              return onBand != 0xFFFF && levelBands.count(onBand) > 0;
            },
            uint32_t(1000 * kSlow));
      },
      40s * kSlow))
      << "raising aux 5's send switched no send of channel " << channel << " on at the engine\n" << why;
  EXPECT_NE(onBand, std::get<1>(aux1));
  EXPECT_NE(onBand, std::get<1>(aux3));
  EXPECT_NE(onBand, std::get<1>(aux14));

}

}  // namespace auxsendsprogram
