// An input's main route in the normal run: the input setup panel opened
// from a strip's input section on its bay, the input made stereo, its
// main-input key opens the routing panel whole beside the setup panel on
// the bay; a rack picked there lists its socket groups, a group its
// sockets. Every press is the display's pointer.
//
// The ripple at the engine: three inputs made stereo on the bay, the first
// one's main input routed from a rack socket and rippled over the three;
// each input's engine channels take the next pair of sockets, and the
// socket's key pressed again takes every source away.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "screens/io/routing/Routing.h"
#include "screens/io/setup/InputSetup.h"
#include "surface/banks/SurfaceUnit.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kRouteBay = 1;
// The bay's fifth strip (a gap after every fourth) and a bare spot of its
// input section, right of the input meters.
constexpr int kRoutedStrip = 5;
constexpr int kRoutedStripLeft = programtest::BayStripLeft(kRoutedStrip);
constexpr int kSectionX = kRoutedStripLeft + 79, kSectionY = 45;
// The setup panel stands centred on the strip's right edge, at its top.
constexpr int kSetupLeft = kRoutedStripLeft + tSurfaceForm::kStripWidth - TInputSetupForm::kWidth / 2;
constexpr int kSetupTop = TInputSetupForm::kTop;
constexpr int kKeyMiddle = 9;
constexpr int kStereoX = kSetupLeft + TInputSetupForm::kStereoKeyLeft + TInputSetupForm::kModeKeyWidth / 2;
constexpr int kStereoY = kSetupTop + TInputSetupForm::kModeRowTop + kKeyMiddle;
constexpr int kMainInputX = kSetupLeft + TInputSetupForm::kMainRoutingLeft + TInputSetupForm::kMainRoutingWidth / 2;
constexpr int kMainInputY = kSetupTop + TInputSetupForm::kRoutingKeyTop + kKeyMiddle;
// The routing panel stands beside the setup panel, at its top: to its left
// when there is room, else to its right.
constexpr int kRoutingLeft = kSetupLeft >= TRoutingForm::kWidth ? kSetupLeft - TRoutingForm::kWidth
                                                                 : kSetupLeft + TInputSetupForm::kWidth;
constexpr int kRoutingTop = kSetupTop;
static_assert(kRoutingLeft + TRoutingForm::kWidth <= tSurfaceForm::kScreenWidth);

// The middle of a key in one of the routing panel's columns, on the bay.
constexpr int ColumnX(int ColumnLeft) { return kRoutingLeft + ColumnLeft + TRoutingForm::kButtonWidth / 2; }
constexpr int RowY(int Row) {
  return kRoutingTop + TRoutingForm::kColumnTop + Row * TRoutingForm::kRowPitch + TRoutingForm::kButtonHeight / 2;
}
std::vector<uint32_t> RouteBayArea(const ShownForm& Bay, int Left, int Top, int Width, int Height) {
  const int l = Bay.X(Left), t = Bay.Y(Top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, Bay.X(Left + Width) - l, Bay.Y(Top + Height) - t));
}

size_t PixelsDiffering(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  size_t n = 0;
  for (size_t i = 0; i < A.size() && i < B.size(); ++i) n += A[i] != B[i];
  return n;
}

// Presses a spot of the bay until a share of an area is seen to change (a
// press the busy console did not take is made again).
bool PressUntilSeen(const ShownForm& Bay, int X, int Y, int Left, int Top, int Width, int Height, size_t Share = 3) {
  const std::vector<uint32_t> before = RouteBayArea(Bay, Left, Top, Width, Height);
  return programtest::ClickUntil(
      Bay, X, Y,
      [&] { return PixelsDiffering(RouteBayArea(Bay, Left, Top, Width, Height), before) > before.size() / Share; },
      20s * kSlow);
}

// Any strip of the bay: its left edge, its input section's bare spot and
// where its setup panel stands.
constexpr int StripLeft(int Strip) { return programtest::BayStripLeft(Strip); }
constexpr int SectionX(int Strip) { return StripLeft(Strip) + 79; }
constexpr int SetupLeft(int Strip) {
  return StripLeft(Strip) + tSurfaceForm::kStripWidth - TInputSetupForm::kWidth / 2;
}
static_assert(SetupLeft(kRoutedStrip) == kSetupLeft);
// A ripple count key of the routing panel (0 "off", then "2", "3", ...).
constexpr int RippleX(int Key) {
  return kRoutingLeft + TRoutingForm::kRippleLeft + Key * TRoutingForm::kRipplePitch + TRoutingForm::kRippleWidth / 2;
}
constexpr int kRippleY = kRoutingTop + TRoutingForm::kRippleTop + TRoutingForm::kButtonHeight / 2;
constexpr int kRippleOverThree = 2;  // the "3" key: the channel and the next two
// A key of the routing panel lit shows only its pressed border: the area
// looked at reaches a little beyond the key's edges.
std::vector<uint32_t> RoutingKeyArea(const ShownForm& Bay, int MiddleX, int MiddleY, int KeyWidth) {
  return RouteBayArea(Bay, MiddleX - KeyWidth / 2 - 1, MiddleY - TRoutingForm::kButtonHeight / 2 - 1, KeyWidth + 2,
                      TRoutingForm::kButtonHeight + 2);
}
// The share of such an area that changes when the key lights.
constexpr size_t kLitBorderShare = 16;

// The input routes the engine took: the route address is parameter 0 of
// the input module, its band the leg's source (0 the pair's first socket,
// 1 its second); the data the source's address, two words.
constexpr uint16_t kInputRouteID = 0x0100;
struct tLegSources {
  std::vector<uint32_t> First, Second;  // the last source words of bands 0 and 1
};
std::map<uint16_t, tLegSources> InputRoutesReceived(const std::vector<enginesim::SimMessage>& Received) {
  std::map<uint16_t, tLegSources> legs;
  for (const auto& m : Received) {
    if (m.ID() != kInputRouteID || m.Words.size() < 6 || m.Band() > 1) continue;
    (m.Band() == 0 ? legs[m.Channel()].First : legs[m.Channel()].Second) = {m.Data(0), m.Data(1)};
  }
  return legs;
}
bool NoSource(const std::vector<uint32_t>& Words) {
  return std::all_of(Words.begin(), Words.end(), [](uint32_t w) { return w == 0; });
}

}  // namespace

TEST(InputRoutingProgram, TheMainInputKeyOpensTheRoutingPanelBesideTheSetupPanelWithTheRacksSockets) {
  NormalRun run;
  programtest::TouchBayWithPointer(run, kRouteBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kRouteBay, bay));

  // The strips under the setup panel's place, drawn and still.
  const auto setupArea = [&] {
    return RouteBayArea(bay, kSetupLeft + 4, kSetupTop + 4, TInputSetupForm::kWidth - 8, 400);
  };
  std::vector<uint32_t> closed = setupArea();
  ASSERT_FALSE(closed.empty());
  int stillPolls = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<uint32_t> now = setupArea();
        const bool drawn = std::count(now.begin(), now.end(), now.front()) < std::ptrdiff_t(now.size() / 2);
        stillPolls = drawn && PixelsDiffering(now, closed) < now.size() / 50 ? stillPolls + 1 : 0;
        closed = std::move(now);
        return stillPolls >= 10;
      },
      20s * kSlow))
      << "the bay's strips were never drawn";
  // The input section: the strip becomes the bay's assigned one, then its
  // setup panel opens beside it.
  ASSERT_TRUE(programtest::ClickUntil(bay, kSectionX, kSectionY,
                                      [&] { return PixelsDiffering(setupArea(), closed) > closed.size() / 2; }))
      << "the input section of strip " << kRoutedStrip << " opened no setup panel";

  // Stereo: the key lights.
  ASSERT_TRUE(PressUntilSeen(bay, kStereoX, kStereoY, kStereoX - 20, kStereoY - 6, 40, 12))
      << "the stereo key did not light";
  // The main-input key opens the routing panel beside the setup panel.
  ASSERT_TRUE(PressUntilSeen(bay, kMainInputX, kMainInputY, kRoutingLeft + 4, kRoutingTop + 4,
                             TRoutingForm::kWidth - 8, TRoutingForm::kHeight - 8))
      << "the main-input key opened no routing panel";
  // The first rack (the port after INTERNAL) lists its socket groups, its
  // first group its sockets.
  ASSERT_TRUE(PressUntilSeen(bay, ColumnX(TRoutingForm::kPortLeft), RowY(1), kRoutingLeft + TRoutingForm::kGroupLeft,
                             RowY(0) - 8, TRoutingForm::kButtonWidth, 16, 25))
      << "the rack lists no socket groups";
  ASSERT_TRUE(PressUntilSeen(bay, ColumnX(TRoutingForm::kGroupLeft), RowY(0), kRoutingLeft + TRoutingForm::kSignalLeft,
                             RowY(0) - 8, TRoutingForm::kButtonWidth, 16, 25))
      << "the socket group lists no sockets";
}

TEST(InputRoutingProgram, AStereoInputRippledOverThreeChannelsReachesTheEnginePairByPairAndUnroutingGivesItBack) {
  NormalRun run;
  programtest::TouchBayWithPointer(run, kRouteBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kRouteBay, bay));

  const auto setupArea = [&](int Strip) {
    return RouteBayArea(bay, SetupLeft(Strip) + 4, kSetupTop + 4, TInputSetupForm::kWidth - 8, 400);
  };
  std::vector<uint32_t> still = setupArea(kRoutedStrip);
  int stillPolls = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<uint32_t> now = setupArea(kRoutedStrip);
        const bool drawn = std::count(now.begin(), now.end(), now.front()) < std::ptrdiff_t(now.size() / 2);
        stillPolls = drawn && PixelsDiffering(now, still) < now.size() / 50 ? stillPolls + 1 : 0;
        still = std::move(now);
        return stillPolls >= 10;
      },
      20s * kSlow))
      << "the bay's strips were never drawn";

  // The routed strip and the two after it made stereo, each from its own
  // setup panel; the routed strip's last, so that its panel stays open.
  for (const int strip : {kRoutedStrip + 1, kRoutedStrip + 2, kRoutedStrip}) {
    const std::vector<uint32_t> before = setupArea(strip);
    ASSERT_TRUE(programtest::ClickUntil(bay, SectionX(strip), kSectionY,
                                        [&] { return PixelsDiffering(setupArea(strip), before) > before.size() / 2; }))
        << "the input section of strip " << strip << " opened no setup panel";
    const int stereoX = SetupLeft(strip) + TInputSetupForm::kStereoKeyLeft + TInputSetupForm::kModeKeyWidth / 2;
    ASSERT_TRUE(PressUntilSeen(bay, stereoX, kStereoY, stereoX - 20, kStereoY - 6, 40, 12))
        << "the stereo key of strip " << strip << " did not light";
  }

  ASSERT_TRUE(PressUntilSeen(bay, kMainInputX, kMainInputY, kRoutingLeft + 4, kRoutingTop + 4,
                             TRoutingForm::kWidth - 8, TRoutingForm::kHeight - 8))
      << "the main-input key opened no routing panel";
  // Ripple over three channels: the "3" key lights (a second press of a
  // lit count key leaves it lit).
  {
    const int rippleX = RippleX(kRippleOverThree);
    const auto rippleKey = [&] { return RoutingKeyArea(bay, rippleX, kRippleY, TRoutingForm::kRippleWidth); };
    const std::vector<uint32_t> unlit = rippleKey();
    ASSERT_TRUE(WaitUntil(
        [&] {
          programtest::ClickAt(bay, rippleX, kRippleY);
          return WaitUntil([&] { return PixelsDiffering(rippleKey(), unlit) > unlit.size() / kLitBorderShare; },
                           3s * kSlow);
        },
        20s * kSlow))
        << "the ripple key did not light";
  }
  ASSERT_TRUE(PressUntilSeen(bay, ColumnX(TRoutingForm::kPortLeft), RowY(1), kRoutingLeft + TRoutingForm::kGroupLeft,
                             RowY(0) - 8, TRoutingForm::kButtonWidth, 16, 25))
      << "the rack lists no socket groups";
  ASSERT_TRUE(PressUntilSeen(bay, ColumnX(TRoutingForm::kGroupLeft), RowY(0), kRoutingLeft + TRoutingForm::kSignalLeft,
                             RowY(0) - 8, TRoutingForm::kButtonWidth, 16, 25))
      << "the socket group lists no sockets";

  // The first socket: a second press would unroute, so the key is pressed
  // again only while neither the engine took a route nor the key lit.
  const int socketX = ColumnX(TRoutingForm::kSignalLeft);
  const auto socketKey = [&] { return RoutingKeyArea(bay, socketX, RowY(0), TRoutingForm::kButtonWidth); };
  const auto routedPairs = [&](const std::vector<enginesim::SimMessage>& Received) {
    size_t n = 0;
    for (const auto& [channel, legs] : InputRoutesReceived(Received))
      n += !legs.First.empty() && !legs.Second.empty() && !NoSource(legs.First) && !NoSource(legs.Second);
    return n;
  };
  run.engine.ClearReceived();
  const std::vector<uint32_t> unlit = socketKey();
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (routedPairs(run.engine.Received()) == 0 &&
            PixelsDiffering(socketKey(), unlit) <= unlit.size() / kLitBorderShare)
          programtest::ClickAt(bay, socketX, RowY(0));
        return run.engine.WaitFor([&](const auto& Received) { return routedPairs(Received) >= 6; }, 5000 * kSlow);
      },
      30s * kSlow))
      << "the three stereo inputs' six engine channels were not all routed: " << routedPairs(run.engine.Received());

  // Pair by pair: both engine channels of a stereo input take the same two
  // sockets, its first on band 0 and its second on band 1; the three
  // inputs take three pairs of sockets in turn (each socket's source the
  // one after the last).
  const std::map<uint16_t, tLegSources> routed = InputRoutesReceived(run.engine.Received());
  std::map<std::vector<uint32_t>, std::vector<uint16_t>> channelsOfPair;
  std::set<uint16_t> routedChannels;
  for (const auto& [channel, legs] : routed) {
    if (NoSource(legs.First) && NoSource(legs.Second)) continue;
    routedChannels.insert(channel);
    std::vector<uint32_t> pair = legs.First;
    pair.insert(pair.end(), legs.Second.begin(), legs.Second.end());
    channelsOfPair[pair].push_back(channel);
  }
  ASSERT_EQ(channelsOfPair.size(), 3u) << "three pairs of sockets for three stereo inputs";
  std::vector<std::vector<uint32_t>> pairs;
  for (const auto& [pair, channels] : channelsOfPair) {
    EXPECT_EQ(channels.size(), 2u) << "a stereo input's two engine channels take its pair";
    pairs.push_back(pair);
  }
  // A socket's source address: its engine channel in the high half of the
  // second word.
  const auto sourceChannel = [](const std::vector<uint32_t>& Pair, int Leg) { return Pair[size_t(Leg * 2 + 1)] >> 16; };
  std::sort(pairs.begin(), pairs.end(),
            [&](const auto& a, const auto& b) { return sourceChannel(a, 0) < sourceChannel(b, 0); });
  for (size_t k = 0; k < pairs.size(); ++k) {
    EXPECT_EQ(pairs[k][0], pairs[0][0]) << "pair " << k << " comes from the same rack";
    EXPECT_EQ(sourceChannel(pairs[k], 1), sourceChannel(pairs[k], 0) + 1) << "pair " << k << " is two sockets in turn";
    if (k > 0) {
      EXPECT_EQ(sourceChannel(pairs[k], 0), sourceChannel(pairs[k - 1], 1) + 1)
          << "pair " << k << " follows pair " << k - 1;
    }
  }

  // Unrouted: the lit socket key pressed again; every one of the six
  // engine channels loses both its sources.
  ASSERT_TRUE(
      WaitUntil([&] { return PixelsDiffering(socketKey(), unlit) > unlit.size() / kLitBorderShare; }, 10s * kSlow))
      << "the routed socket's key did not light";
  run.engine.ClearReceived();
  const std::vector<uint32_t> lit = socketKey();
  const auto unrouted = [&](const std::vector<enginesim::SimMessage>& Received) {
    const auto now = InputRoutesReceived(Received);
    size_t n = 0;
    for (const uint16_t channel : routedChannels)
      if (const auto it = now.find(channel); it != now.end() && !it->second.First.empty() &&
                                             !it->second.Second.empty() && NoSource(it->second.First) &&
                                             NoSource(it->second.Second))
        ++n;
    return n;
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (unrouted(run.engine.Received()) == 0 && PixelsDiffering(socketKey(), lit) <= lit.size() / kLitBorderShare)
          programtest::ClickAt(bay, socketX, RowY(0));
        return run.engine.WaitFor([&](const auto& Received) { return unrouted(Received) >= routedChannels.size(); },
                                  5000 * kSlow);
      },
      30s * kSlow))
      << "only " << unrouted(run.engine.Received()) << " of " << routedChannels.size()
      << " engine channels were unrouted";
  for (const uint16_t channel : routedChannels) {
    std::vector<uint32_t> words;
    for (uint16_t band = 0; band < 2; ++band) {
      ASSERT_TRUE(run.engine.LastValue(kInputRouteID, band, channel, words));
      EXPECT_TRUE(NoSource(words)) << "engine channel " << channel << " band " << band << " kept a source";
    }
  }
}
