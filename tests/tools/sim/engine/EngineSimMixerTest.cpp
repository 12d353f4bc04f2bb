// The simulator's mix: what the console set, the routing brackets and the
// delay memory the engine reports, fed whole messages as the transport
// would hand them over.
#include "tools/sim/engine/EngineSimMixer.h"

#include <gtest/gtest.h>

#include "tools/sim/engine/EngineSim.h"

using namespace enginesim;

namespace {

// Builds a complete message, header and checksum words included. Each one carries status 0 and
// sequence number 1, so the tests that use it say nothing about numbering.
SimMessage Msg(uint16_t id, uint16_t band, uint16_t channel, std::vector<uint32_t> data) {
  SimMessage m;
  m.Words = BuildMessage(0, 1, id, band, channel, data);
  return m;
}

TEST(EngineMixer, KeepsTheLastDataOfEachAddress) {
  TEngineMixer mix;
  // The same id, band and channel come twice with different data, so the second message must
  // replace the first: 0.25 is kept, not 0.5.
  mix.Take(Msg(0x1021, 0, 5, {FloatBits(0.5f)}));
  mix.Take(Msg(0x1021, 0, 5, {FloatBits(0.25f)}));
  mix.Take(Msg(0x0A00, 1, 7, {0x09CE0000u, 0x0003000Bu}));
  std::vector<uint32_t> w;
  ASSERT_TRUE(mix.LastValue(0x1021, 0, 5, w));
  EXPECT_EQ(w, (std::vector<uint32_t>{FloatBits(0.25f)}));
  ASSERT_TRUE(mix.LastValue(0x0A00, 1, 7, w));
  EXPECT_EQ(w, (std::vector<uint32_t>{0x09CE0000u, 0x0003000Bu}));
  // Channel 6 was never set. An address without data is told by the return value, not by what is
  // left in w.
  EXPECT_FALSE(mix.LastValue(0x1021, 0, 6, w));
  // System messages are not part of the mix.
  mix.Take(Msg(0x0012, 0, 0, {1}));
  EXPECT_FALSE(mix.LastValue(0x0012, 0, 0, w));
}

TEST(EngineMixer, BracketsNestAndCountWhatTheyHold) {
  TEngineMixer mix;
  // Data 0 opens a bracket and data 1 closes one. Two opens and one close leave depth 1, and the
  // next close brings it to 0.
  mix.Take(Msg(0x0019, 0, 0, {0}));
  mix.Take(Msg(0x0019, 0, 0, {0}));
  mix.Take(Msg(0x1022, 0, 0, {1}));
  mix.Take(Msg(0x0019, 0, 0, {1}));
  EXPECT_EQ(mix.BracketDepth(), 1);
  mix.Take(Msg(0x0019, 0, 0, {1}));
  mix.Take(Msg(0x0019, 0, 0, {1}));  // a stray close does not go below 0
  EXPECT_EQ(mix.BracketDepth(), 0);
  // The outer bracket is closed by now, so this message is not counted. The earlier 0x1022 was
  // sent at depth 2 and still counts once, not once per level.
  mix.Take(Msg(0x1022, 0, 1, {1}));
  EXPECT_EQ(mix.BracketedMessages(), 1u);
}

TEST(EngineMixer, DelayMemoryCountsChannelsWhoseDelayIsNotZero) {
  TEngineMixer mix;
  // The shift binds tighter than the or, so the id is 0x1308.
  const uint16_t delay = 19 << 8 | 8;
  mix.Take(Msg(delay, 0x0000, 3, {FloatBits(0.01f)}));
  mix.Take(Msg(delay, 0x0000, 4, {FloatBits(0.01f)}));
  mix.Take(Msg(delay, 0x1000, 40, {FloatBits(0.2f)}));
  // Channels 3 and 4 were both delayed. A delay of zero takes channel 4 out of the count again,
  // which leaves one.
  mix.Take(Msg(delay, 0x0000, 4, {FloatBits(0.0f)}));  // switched off again
  EXPECT_EQ(mix.DelayedChannels(0), 1);
  EXPECT_EQ(mix.DelayedChannels(1), 1);
  const auto usage = mix.DelayUsage();
  // The usage is a percentage of a size that differs per entry: one channel of 128 gives 0.78125,
  // one of 256 gives 0.390625.
  EXPECT_FLOAT_EQ(usage[0], 100.0f / 128);
  EXPECT_FLOAT_EQ(usage[1], 100.0f / 256);
  EXPECT_FLOAT_EQ(usage[2], 0.0f);
  mix.Clear();
  EXPECT_EQ(mix.DelayedChannels(0), 0);
}

TEST(EngineMixer, TheEngineReportsItsDelayMemoryFromTheMix) {
  TEngineSim sim;
  sim.SetReportOnReset(false);
  // The words go in as a byte stream, lowest byte first.
  auto feed = [&](const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
      for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
    sim.Feed(bytes.data(), bytes.size());
  };
  feed(BuildMessage(0, 1, 19 << 8 | 8, 0, 2, {FloatBits(0.1f)}));
  EXPECT_EQ(sim.DelayedChannels(0), 1);
  std::vector<uint8_t> out;
  // Takes away what the engine has queued so far, so that the search below sees just the reports
  // requested next.
  sim.TakeOutput(out);
  out.clear();
  sim.SendSystemReports();
  sim.TakeOutput(out);
  // Find the 0x0043 report among the words.
  std::vector<uint32_t> words;
  // Puts four bytes back into a word, lowest first. The casts matter: a byte of 0x80 or more
  // shifted by 24 would not fit a signed int.
  for (size_t i = 0; i + 3 < out.size(); i += 4)
    words.push_back(uint32_t(out[i]) | uint32_t(out[i + 1]) << 8 | uint32_t(out[i + 2]) << 16 | uint32_t(out[i + 3]) << 24);
  bool found = false;
  // A message starts with 0xFFA5 in the upper half of its first word and has its id in the upper
  // half of the second. The first data word is the fourth, hence the bound of i + 3.
  for (size_t i = 0; i + 3 < words.size(); ++i)
    if ((words[i] & 0xFFFF0000u) == 0xFFA50000u && (words[i + 1] >> 16) == 0x0043) {
      EXPECT_FLOAT_EQ(BitsFloat(words[i + 3]), 100.0f / 128);
      found = true;
    }
  // Without this the test would pass when no report came, as the comparison in the loop would not
  // run.
  EXPECT_TRUE(found);
}

}  // namespace
