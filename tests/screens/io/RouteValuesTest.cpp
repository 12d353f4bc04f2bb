// Routes as bit patterns: their parts, the socket sides, the route
// controllers' kinds and their companion controllers in a built console.
#include <gtest/gtest.h>

#include <cmath>

#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "screens/io/model/RouteValues.h"
#include "support/ConsoleFixture.h"

namespace {

TEST(RouteValue, PartsComeBackFromTheBits) {
  // One byte for each part, from the top: group 81 is 0x51, place 17 is 0x11, the leg is 2 and the
  // sub-signal 0x18. The insert band sits in the sub-signal from bit 4 up, next to the flag for
  // the insert send.
  const int32_t r = MakeRoute(78 + 3, 17, 2, route::FromInsertSend | 1 << 4);
  EXPECT_EQ(r, 0x51110218);
  EXPECT_EQ(RouteChannelType(r), 81);
  EXPECT_EQ(RouteIndex(r), 17);
  EXPECT_EQ(RouteLeg(r), 2);
  EXPECT_EQ(RouteSubSignal(r), 0x18);
  EXPECT_EQ(RouteInsertBand(r), 1);
  // The channel ID is the upper half of the route, so leg and sub-signal do not change which
  // channel it names.
  EXPECT_EQ(RouteChannelID(r), 0x5111);
  EXPECT_EQ(RouteRack(r), 3);
}

TEST(RouteValue, InputAndOutputSocketOfOnePlaceLieFiftyGroupsApart) {
  // The first two racks and the last one. Rack 48 is input group 76 and output group 126, the
  // upper end of both ranges.
  for (int rack : {0, 1, 48}) {
    const int32_t in = MakeRoute(route::FirstRackInputGroup + rack, 9);
    const int32_t out = OutputSideRoute(in);
    // Fifty groups in the top byte are 50 << 24 = 0x32000000, so the place, leg and sub-signal
    // stay as they are when the side changes.
    EXPECT_EQ(out - in, 0x32000000);
    EXPECT_EQ(RouteChannelType(out), 78 + rack);
    EXPECT_TRUE(IsRackInputRoute(in));
    EXPECT_TRUE(IsRackOutputRoute(out));
    EXPECT_EQ(InputSideRoute(out), in);
    EXPECT_EQ(RouteRack(in), rack);
    EXPECT_EQ(RouteRack(out), rack);
  }
  // The INTERNAL groups pair the same way; console channels have no side.
  EXPECT_EQ(OutputSideRoute(MakeRoute(27, 4)), MakeRoute(77, 4));
  // A route that is no socket comes back unchanged instead of being moved by fifty groups into
  // another range.
  EXPECT_EQ(OutputSideRoute(MakeRoute(5, 4)), MakeRoute(5, 4));
  EXPECT_EQ(InputSideRoute(MakeRoute(5, 4)), MakeRoute(5, 4));
}

TEST(RouteValue, GroupBoundariesAndNotRouted) {
  struct Case {
    int32_t Route;
    bool InternalIn, RackIn, InternalOut, RackOut, Socket;
  };
  // The lowest and highest pattern of each range, so that a limit off by one fails. The top bytes
  // 0x1B, 0x1C to 0x4C, 0x4D and 0x4E to 0x7E are groups 27, 28 to 76, 77 and 78 to 126; 0 is not
  // routed and belongs to none.
  const Case cases[] = {
      {0x1B000000, true, false, false, false, true},  {0x1BFFFFFF, true, false, false, false, true},
      {0x1C000000, false, true, false, false, true},  {0x4CFFFFFF, false, true, false, false, true},
      {0x4D000000, false, false, true, false, true},  {0x4DFFFFFF, false, false, true, false, true},
      {0x4E000000, false, false, false, true, true},  {0x7EFFFFFF, false, false, false, true, true},
      {0x05010000, false, false, false, false, false}, {0, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Route);
    EXPECT_EQ(IsInternalInputRoute(c.Route), c.InternalIn);
    EXPECT_EQ(IsRackInputRoute(c.Route), c.RackIn);
    EXPECT_EQ(IsInternalOutputRoute(c.Route), c.InternalOut);
    EXPECT_EQ(IsRackOutputRoute(c.Route), c.RackOut);
    EXPECT_EQ(IsSocketRoute(c.Route), c.Socket);
  }
  // A removal request is no socket of either side.
  EXPECT_TRUE(RouteRemoves(-0x1C000000));
  EXPECT_FALSE(IsRackInputRoute(-0x1C000000));
  EXPECT_EQ(RouteRack(-0x1C000000), -1);
}

TEST(RouteValue, NegativeAndDenormalPatternsSurviveTheValue) {
  // Negated routes are NaN patterns, small ones denormals: both must come
  // back bit for bit.
  for (int32_t r : {-MakeRoute(28, 7), -MakeRoute(126, 255, 255, 255), int32_t(0x00000001), int32_t(0x00000100),
                    int32_t(0x007FFFFF), MakeRoute(28, 7)}) {
    // The float only carries the bits; no arithmetic or numeric conversion may touch it.
    // 0x00000001 is the smallest denormal, which becomes 0 wherever denormals are flushed, and a
    // conversion by value would round large routes.
    const float v = RouteToValue(r);
    EXPECT_EQ(RouteFromValue(v), r);
    EXPECT_TRUE(SameRoute(v, RouteToValue(r)));
  }
  // NaN patterns are not equal to themselves as floats, but are as routes.
  const float nan = RouteToValue(int32_t(0x7FC00123));
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_TRUE(SameRoute(nan, nan));
  EXPECT_EQ(RouteFromValue(nan), 0x7FC00123);
  // The two differ only in the place, 7 against 8, which shows that SameRoute does not accept just
  // any two negated routes.
  EXPECT_FALSE(SameRoute(RouteToValue(-MakeRoute(28, 7)), RouteToValue(-MakeRoute(28, 8))));
}

TEST(RouteKind, TitlesAndShapesByControlID) {
  struct Case {
    uint8_t Module, Parameter, Band;
    int ChannelType;
    const char* Suffix;
    bool Single, Output, Multiple;
  };
  // Module and parameter alone don't settle the title: mtInput with parameter 0 is Main, Alt or
  // plain depending on band and channel type, and mtOutputRouting with 254 is a direct output on
  // type 3 but not on type 6.
  const Case cases[] = {
      {mtInput, 0, 0, 1, " Main Input Route", false, false, false},
      {mtInput, 0, 1, 4, " Alt Input Route", false, false, false},
      {mtInput, 0, 0, 9, " Input Route", false, false, false},
      {mtTalkbackTrim, 0, 0, 9, " Input Route", false, false, false},
      {mtDynamics, 20, 0, 1, " Dynamics Link", true, false, false},
      {mtDynamics, 22, 1, 1, " Gate Key Route", true, false, false},
      {mtVorneGate, 22, 0, 2, " Gate Key Route", true, false, false},
      {mtInsert, 0, 1, 5, " Insert Return Route", false, false, false},
      {mtInsert, 254, 0, 5, " Insert Send Route", false, true, false},
      {mtBussTrim, 0, 0, 6, " Merge Input Route", false, false, false},
      {mtOutputRouting, 254, 0, 6, " Output Routes", false, true, true},
      {mtOutputRouting, 254, 0, 3, " Direct Output Routes", false, true, true},
      {mtFennikRack, 22, 0, 24, " Side-Chain Route", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Suffix);
    tRouteKind kind;
    // The channel type is given twice, inside the ID and as an argument of its own, and the test
    // keeps both the same. The kind is read only after the call has returned true.
    ASSERT_TRUE(FindRouteKind(tControlID(c.Parameter, c.Module, c.Band, 0, uint8_t(c.ChannelType)), c.ChannelType,
                              kind));
    EXPECT_STREQ(kind.TitleSuffix, c.Suffix);
    EXPECT_EQ(kind.SingleSignal, c.Single);
    EXPECT_EQ(kind.IsOutput, c.Output);
    EXPECT_EQ(kind.AllowMultiple, c.Multiple);
  }
  tRouteKind kind;
  // Each of these is wrong in one respect: an input parameter other than 0, output routing with 0
  // instead of 254, and 254 on a module that has no routes.
  EXPECT_FALSE(FindRouteKind(tControlID(1, mtInput, 0, 0, 1), 1, kind));
  EXPECT_FALSE(FindRouteKind(tControlID(0, mtOutputRouting, 0, 0, 5), 5, kind));
  EXPECT_FALSE(FindRouteKind(tControlID(254, mtFader, 0, 0, 1), 1, kind));
  EXPECT_FALSE(IsRouteController(tControlID(22, mtEQ, 0, 0, 1)));
  EXPECT_TRUE(IsRouteController(tControlID(254, mtInsert, 1, 0, 1)));
}

class RouteCompanions : public consoletest::ConsoleWorld {};

TEST_F(RouteCompanions, StemOrderAndMonoToStereoComeFromTheRoutesModuleAndBand) {
  tChannel* mono = nullptr;
  tChannel* stereo = nullptr;
  BuildMonoAndStereo(mono, stereo);
  ASSERT_NE(stereo, nullptr);
  // Both bands are tried because the insert module has a return route in each; a companion looked
  // up without regard to the band would pass for 0 and fail for 1.
  for (uint8_t band : {uint8_t(0), uint8_t(1)}) {
    tController* ret = FindChannelControl(stereo, tControlID(route::InputRoute, mtInsert, band, 0, 0));
    ASSERT_NE(ret, nullptr);
    tController* stem = StemOrderControl(ret);
    tController* m2s = MonoToStereoControl(ret);
    ASSERT_NE(stem, nullptr);
    ASSERT_NE(m2s, nullptr);
    EXPECT_EQ(stem->ID.Parameter, route::StemOrderParameter);
    EXPECT_EQ(stem->ID.Band, band);
    EXPECT_EQ(m2s->ID.Parameter, route::MonoToStereoParameter);
    EXPECT_EQ(m2s->ID.Module, mtInsert);
    // The companion has to belong to the same channel as the route, since the same module and band
    // exist on other channels too.
    EXPECT_EQ(m2s->Channel(), ret->Channel());
  }
  // A key route's module carries neither.
  tController* key = FindChannelControl(mono, tControlID(route::KeyRoute, mtDynamics, 1, 0, 0));
  // The key route is looked up on the mono channel and may be absent there, in which case this
  // check is skipped rather than failed.
  if (key) {
    EXPECT_EQ(MonoToStereoControl(key), nullptr);
  }
  // A missing route controller is allowed as input and gives no companion, so callers can pass on
  // the result of a failed search.
  EXPECT_EQ(StemOrderControl(nullptr), nullptr);
}

}  // namespace
