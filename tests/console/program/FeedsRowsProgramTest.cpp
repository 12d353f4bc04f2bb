// The feeds panel on the work surface in the normal run: opened from the
// last strip of an input bay (its insert A key, the insert without a
// return), the panel takes surface row 1 of strips 11 and 12, since no
// strip 13 stands right of strip 12: their row encoders no longer move
// those strips' sends at the engine simulator, while strip 10's still
// moves its own. The key is pressed with the display's pointer, the
// encoders are surfacesim's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "BayScreens.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/OutputsPanel.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"

namespace {

using namespace std::chrono_literals;
using programtest::Describe;
using programtest::kSlow;
using programtest::LastWords;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::tEngineAddress;
using programtest::WaitUntil;

constexpr int kFeedsBay = 1;
// Strip s's left edge on the bay's screen (a gap after every fourth) and
// its insert A key (the section's title row, the key at its right).
constexpr int FeedsStripLeft(int S) { return programtest::BayStripLeft(S); }
constexpr int kFeedsStrip = 12;
constexpr int kFeedsInsertATop = 137, kFeedsInsertKeyLeft = 50, kFeedsInsertKeyWidth = 33, kFeedsInsertKeyHeight = 13;
constexpr int kFeedsInsertKeyX = FeedsStripLeft(kFeedsStrip) + kFeedsInsertKeyLeft + kFeedsInsertKeyWidth / 2;
constexpr int kFeedsInsertKeyY = kFeedsInsertATop + kFeedsInsertKeyHeight / 2;
// The row the panel takes on the surface.
constexpr int kFeedsRow = 1;

// What the panel covers wherever it stands beside the bay's last two
// strips: their width, from its top to its bottom.
std::vector<uint32_t> FeedsRowsPanelArea(const ShownForm& Bay) {
  constexpr int left = FeedsStripLeft(kFeedsStrip - 1) + 4, right = FeedsStripLeft(kFeedsStrip) + tSurfaceForm::kStripWidth - 4;
  constexpr int top = TChannelOutputsForm::kBottom - (44 + TOutputFrame::kHeight);
  const int l = Bay.X(left), t = Bay.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, Bay.X(right) - l, Bay.Y(TChannelOutputsForm::kBottom - 1) - t));
}

size_t FeedsDiffering(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  size_t n = 0;
  for (size_t i = 0; i < A.size() && i < B.size(); ++i) n += A[i] != B[i];
  return n;
}

std::string FeedsTurn(int Encoder, int Turn) {
  return "encoder " + std::to_string(kFeedsBay) + " " + std::to_string(Encoder) + " " + (Turn % 2 == 0 ? "6" : "-6");
}

// The engine address an encoder of the bay drives: it is turned up and
// down in turn until one address went back and forth with it three turns
// running, each step the way of its turn. A busy console may drop a turn;
// the turns go on until then. Addresses already found for other encoders
// are passed over: a slow console's late words for them alternate too, and
// so are the words the console sends of its own accord. A turn in which
// every address that followed the turn before has been heard again, one
// of them the way of this turn, has decided the search and is not waited
// out.
bool FeedsDrivenAddress(NormalRun& Run, int Encoder, tEngineAddress& Found, std::string& Why,
                        const std::vector<tEngineAddress>& Others = {}) {
  std::map<tEngineAddress, float> previous;
  std::map<tEngineAddress, int> lastSign, followed;
  bool found = false;
  int turn = 0;
  WaitUntil(
      [&] {
        Run.engine.ClearReceived();
        const int up = turn % 2 == 0 ? 1 : -1;
        const std::string c = FeedsTurn(Encoder, turn++);
        if (const std::string a = Run.SurfaceCommand(c); a != "ok") Why += c + ": " + a + "\n";
        const std::map<tEngineAddress, uint32_t> now = programtest::HeardAnswer(
            Run.engine,
            [&](const tEngineAddress& a) {
              return std::find(Others.begin(), Others.end(), a) == Others.end() && !programtest::SentOfItsOwnAccord(a);
            },
            previous,
            [&](const std::map<tEngineAddress, uint32_t>& Heard) {
              bool turnedBack = false;
              for (const auto& [a, times] : followed) {
                const auto h = Heard.find(a);
                if (h == Heard.end()) return false;
                const float v = enginesim::BitsFloat(h->second), p = previous.at(a);
                turnedBack = turnedBack || (v != p && (v > p ? 1 : -1) == up && lastSign[a] == -up);
              }
              return turnedBack;
            });
        std::map<tEngineAddress, int> next;
        for (const auto& [a, w] : now) {
          const float v = enginesim::BitsFloat(w);
          if (auto p = previous.find(a); p != previous.end() && v != p->second) {
            const int sign = v > p->second ? 1 : -1;
            if (sign != up) {
              previous[a] = v;
              continue;
            }
            next[a] = lastSign[a] == -sign ? followed[a] + 1 : 1;
            lastSign[a] = sign;
            if (next[a] >= 2) {
              Found = a;
              found = true;
            }
          }
          previous[a] = v;
        }
        followed = next;
        return found;
      },
      40s * kSlow);
  return found;
}

}  // namespace

TEST(FeedsRowsProgram, TheFeedsPanelOpenedFromTheLastStripTakesTheRowsOfStripsElevenAndTwelve) {
  NormalRun run;
  run.SurfaceCommands = true;
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kFeedsBay, bay));
  std::string why;

  // Before: the row encoders of strips 10, 11 and 12 move their strips'
  // sends, each on its own engine channel.
  const int encoder10 = RowRotary(kFeedsRow, 10), encoder11 = RowRotary(kFeedsRow, 11),
            encoder12 = RowRotary(kFeedsRow, 12);
  tEngineAddress send10, send11, send12;
  ASSERT_TRUE(FeedsDrivenAddress(run, encoder10, send10, why)) << "row 1 of strip 10 reached the engine nowhere\n" << why;
  ASSERT_TRUE(FeedsDrivenAddress(run, encoder11, send11, why, {send10}))
      << "row 1 of strip 11 reached the engine nowhere\n" << why;
  ASSERT_TRUE(FeedsDrivenAddress(run, encoder12, send12, why, {send10, send11}))
      << "row 1 of strip 12 reached the engine nowhere\n" << why;
  ASSERT_NE(std::get<2>(send11), std::get<2>(send10)) << Describe(send11);
  ASSERT_NE(std::get<2>(send12), std::get<2>(send11)) << Describe(send12);

  // The strips under the panel's place drawn and still for a while (the
  // meters move only in few pixels).
  std::vector<uint32_t> closed = FeedsRowsPanelArea(bay);
  int stillPolls = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<uint32_t> now = FeedsRowsPanelArea(bay);
        const bool drawn = !now.empty() && std::count(now.begin(), now.end(), now.front()) < std::ptrdiff_t(now.size() / 2);
        stillPolls = drawn && FeedsDiffering(now, closed) < now.size() / 50 ? stillPolls + 1 : 0;
        closed = std::move(now);
        return stillPolls >= 10;
      },
      20s * kSlow))
      << "the bay's strips were never drawn";

  // Strip 12's insert A key: the feeds panel covers the last two strips (a
  // press the busy console did not take is made again; the panel shows
  // well before the next one).
  std::vector<uint32_t> open;
  ASSERT_TRUE(WaitUntil(
      [&] {
        programtest::ClickAt(bay, kFeedsInsertKeyX, kFeedsInsertKeyY);
        return WaitUntil(
            [&] {
              open = FeedsRowsPanelArea(bay);
              return FeedsDiffering(open, closed) > closed.size() / 2;
            },
            5s * kSlow);
      },
      30s * kSlow))
      << "strip 12's insert A key opened no feeds panel over the last strips (" << FeedsDiffering(open, closed) << " of "
      << closed.size() << " pixels changed)";

  // The rows of strips 11 and 12 are the panel's: its insert A gains,
  // hidden while the insert has no send and no return, leave both
  // encoders without a control. Strip 10's encoder, turned after them,
  // still moves its send: once that has reached the engine, the turns
  // before it have been taken too.
  for (int round = 0; round < 2; ++round) {
    run.engine.ClearReceived();
    for (int encoder : {encoder11, encoder12, encoder10})
      ASSERT_EQ(run.SurfaceCommand(FeedsTurn(encoder, round)), "ok");
    std::map<tEngineAddress, uint32_t> last;
    ASSERT_TRUE(run.engine.WaitFor(
        [&](const std::vector<enginesim::SimMessage>& Received) {
          last = LastWords(Received);
          return last.count(send10) > 0;
        },
        uint32_t(10000 * kSlow)))
        << "strip 10's row encoder no longer reaches its send (" << Describe(send10) << ")";
    // Whatever the earlier turns sent is out by now; a little more time
    // for anything sent in the same round.
    run.engine.WaitFor([](const std::vector<enginesim::SimMessage>&) { return false; }, uint32_t(300 * kSlow));
    last = LastWords(run.engine.Received());
    EXPECT_EQ(last.count(send11), 0u) << "strip 11's row encoder still moves strip 11's send (" << Describe(send11)
                                      << ") with the panel of strip 12 open";
    EXPECT_EQ(last.count(send12), 0u) << "strip 12's row encoder still moves strip 12's send (" << Describe(send12)
                                      << ") with the panel of strip 12 open";
  }
}
