// The engine simulator answers as the console relies on the engine to.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "platform/net/Net.h"
#include "platform/sys/Sys.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimPty.h"
#include "tools/sim/engine/EngineSimServer.h"
#include "platform/serial/Serial.h"
#include "support/TempDir.h"

using namespace enginesim;

namespace {

std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words)
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(w >> (8 * k)));
  return b;
}

// Decodes everything the simulator has for the console.
std::vector<SimMessage> Output(TEngineSim& sim) {
  std::vector<uint8_t> out;
  sim.TakeOutput(out);
  std::vector<uint32_t> w;
  for (size_t i = 0; i + 4 <= out.size(); i += 4)
    w.push_back(out[i] | out[i + 1] << 8 | out[i + 2] << 16 | static_cast<uint32_t>(out[i + 3]) << 24);
  std::vector<SimMessage> msgs;
  for (size_t i = 0; i < w.size();) {
    uint32_t n = w[i] & 0xFF;
    SimMessage m;
    m.Words.assign(w.begin() + static_cast<long>(i), w.begin() + static_cast<long>(i + n + 1));
    msgs.push_back(m);
    i += n + 1;
  }
  return msgs;
}

void Feed(TEngineSim& sim, uint8_t status, uint16_t seq, uint16_t id, uint16_t band, uint16_t channel,
          std::vector<uint32_t> data) {
  auto b = Bytes(BuildMessage(status, seq, id, band, channel, data));
  sim.Feed(b.data(), b.size());
}

uint32_t Sum(const std::vector<uint32_t>& w) {
  uint32_t s = 0;
  for (size_t i = 0; i + 1 < w.size(); ++i) s += w[i];
  return s;
}

}  // namespace

TEST(EngineSimTest, SequenceResetNumbersFrom1AndReportsGaps) {
  TEngineSim sim;
  sim.SetReportOnReset(false);
  Feed(sim, 0, 0, 0x0015, 0, 0, {1});
  Feed(sim, 0, 1, 0x1021, 0, 0, {1});
  Feed(sim, 0, 4, 0x1021, 0, 0, {2});  // 2 and 3 went missing
  Feed(sim, 3, 5, 0x0012, 0, 0, {0});
  auto out = Output(sim);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].ID(), 0x0015);
  EXPECT_EQ(out[0].Data(0), (2u << 16) | 4u);
  EXPECT_EQ(out[0].Sequence(), 1);
  EXPECT_EQ(out[1].ID(), 0x0012);
  EXPECT_EQ(out[1].Sequence(), 2);
  EXPECT_EQ(out[1].Data(0), 1u);
  EXPECT_EQ(out[1].Words.back(), Sum(out[1].Words));
  EXPECT_EQ(sim.SequenceGaps(), 1);
  EXPECT_EQ(sim.ReceivedCount(), 4u);
  // Wrap: 65535 is followed by 1.
  Feed(sim, 0, 65535, 0x1021, 0, 0, {3});
  Feed(sim, 0, 1, 0x1021, 0, 0, {4});
  EXPECT_EQ(sim.SequenceGaps(), 2);  // the jump to 65535 was one
  Feed(sim, 0, 2, 0x1021, 0, 0, {5});
  EXPECT_EQ(sim.SequenceGaps(), 2);
}

TEST(EngineSimTest, ResetAnswerComesAfterItsDelayWithTheSameHeader) {
  TEngineSim sim;
  sim.SetResetReplyDelay(50);
  sim.Tick(1000);
  Feed(sim, 0, 1, 0x0007, 1, 0, {2});
  sim.Tick(1049);
  EXPECT_TRUE(Output(sim).empty());
  sim.Tick(1050);
  auto out = Output(sim);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ID(), 0x0007);
  EXPECT_EQ(out[0].Band(), 1);
  EXPECT_EQ(out[0].Status(), 0);
}

TEST(EngineSimTest, MetersAreAcknowledgedAndStreamedAtTheInterval) {
  TEngineSim sim;
  sim.SetMeterBlockWords(100);
  sim.Tick(0);
  Feed(sim, 0, 1, 0x0C08, 0, 0, {0x10210000, 5});
  Feed(sim, 0, 2, 0x0C10, 0, 0, {FloatBits(0.08f)});
  Feed(sim, 0, 3, 0x0C09, 0, 0, {250});
  auto out = Output(sim);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ID(), 0x0C09);
  EXPECT_EQ(out[0].Data(0), 250u);
  sim.Tick(1);
  out = Output(sim);
  ASSERT_EQ(out.size(), 3u);  // 100 + 100 + 50 meters
  EXPECT_EQ(out[2].ID(), 0x0C18);
  EXPECT_EQ(out[2].N(), 53u);
  EXPECT_EQ(out[2].Data(0) >> 16, 200u);
  sim.Tick(79);
  EXPECT_TRUE(Output(sim).empty());
  sim.Tick(80);
  EXPECT_EQ(Output(sim).size(), 3u);
  Feed(sim, 0, 4, 0x0C09, 0, 0, {0});
  sim.Tick(500);
  out = Output(sim);
  ASSERT_EQ(out.size(), 1u);  // only the acknowledge
  EXPECT_EQ(out[0].Data(0), 0u);
}

TEST(EngineSimTest, FXResourcesStatusCounterAndOvers) {
  TEngineSim sim;
  // A SHARC 0 with DMA for one mono simple delay: the type given to a
  // second engine FX channel is refused; a type beyond 69 is not answered.
  sim.SetFXBudget(0, {0, 14000, 64, 28443396, 36719, 25508, 32766, 5, 0});
  Feed(sim, 3, 1, 0x1200, 0x5000, 0, {7});
  Feed(sim, 3, 2, 0x1200, 0x5000, 1, {7});
  Feed(sim, 3, 3, 0x1200, 0x5000, 2, {70});
  sim.FreezeStatusCounter(true);
  Feed(sim, 3, 4, 0x0012, 0, 0, {0});
  sim.SendOver(false, 3, 17, 1);
  auto out = Output(sim);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].Status(), 25);
  EXPECT_EQ(out[1].Status(), 23);
  EXPECT_EQ(out[1].Channel(), 0) << "answered to the SHARC";
  EXPECT_EQ(sim.FXChannelType(0), 7);
  EXPECT_EQ(sim.FXChannelType(1), 0);
  EXPECT_EQ(out[2].Data(0), 0u);  // frozen counter
  EXPECT_EQ(out[3].ID(), 0x0A39);
  EXPECT_EQ(out[3].Band(), 3);
  EXPECT_EQ(out[3].Channel(), 17);
}

TEST(EngineSimTest, ASharcThatLetsAnEffectGoSaysAgainWhatItCanTake) {
  TEngineSim sim;
  // DMA for one mono simple delay on SHARC 1 (channels 64 to 127).
  sim.SetFXBudget(1, {0, 14000, 64, 27262974, 36377, 25442, 32766, 5, 0});
  Feed(sim, 3, 1, 0x1200, 0x5000, 64, {7});
  Feed(sim, 3, 2, 0x1200, 0x5000, 65, {7});
  Feed(sim, 3, 3, 0x1200, 0x5000, 64, {0});
  auto out = Output(sim);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0].Status(), 25);
  EXPECT_EQ(out[1].Status(), 23);
  // Released: every kind that fits now is offered again (the DMA-free ones
  // and the simple delay; the stereo one needs 6).
  std::vector<uint32_t> offered;
  for (size_t i = 2; i < out.size(); ++i) {
    EXPECT_EQ(out[i].Status(), 25);
    EXPECT_EQ(out[i].Channel(), 64);
    offered.push_back(out[i].Data(0));
  }
  EXPECT_EQ(offered, (std::vector<uint32_t>{3, 7, 12, 13}));
  EXPECT_EQ(sim.FXChannelType(64), 0);
  // Clearing a channel that ran nothing offers nothing.
  Feed(sim, 3, 4, 0x1200, 0x5000, 66, {0});
  EXPECT_TRUE(Output(sim).empty());
}

TEST(EngineSimTest, DeviceTrafficChatAndResourceRecordsAsTheDevicesSendThem) {
  TEngineSim sim;
  sim.SetReportOnReset(false);
  Feed(sim, 0, 0, 0x0015, 0, 0, {1});
  sim.SendChat(194, 7, "abcde");
  sim.SendChat(131, 1, "", 0);
  sim.SendBoxText(140, 8, "OK", 9);
  sim.SendRackControl(11, 0x34, 3, 1);
  sim.SendCardSlotState(33, 9, 2);
  sim.SendOptocoreMessage({4, 128, 0, 3, 135});
  sim.SendFXResources(1, {7, 8});
  std::vector<uint8_t> report(48, 0);
  report[0] = 14;
  sim.SendRackDeviceData(140, report);
  auto out = Output(sim);
  ASSERT_EQ(out.size(), 8u);
  // Chat: kind and length in the first word, the text padded to words.
  EXPECT_EQ(out[0].ID(), 0x0B2F);
  EXPECT_EQ(out[0].Band(), 194);
  EXPECT_EQ(out[0].Data(0), 5u << 16 | 7u);
  EXPECT_EQ(out[0].Data(1), 0x64636261u);
  EXPECT_EQ(out[0].Data(2), 0x65u);
  EXPECT_EQ(out[0].N(), 6u);
  EXPECT_EQ(out[1].Data(0), 1u);  // a chat that says it has no text
  EXPECT_EQ(out[1].N(), 4u);
  // A box text keeps the length byte it was given.
  EXPECT_EQ(out[2].ID(), 0x0B8B);
  EXPECT_EQ(out[2].Channel(), 8);
  EXPECT_EQ(out[2].Data(0), 0x004B4F09u);
  EXPECT_EQ(out[3].ID(), 0x0B34);
  EXPECT_EQ(out[3].Channel(), 3);
  EXPECT_EQ(out[4].ID(), 0x0B28);
  EXPECT_EQ(out[4].Channel(), 9);
  EXPECT_EQ(out[4].Data(0), 2u);
  EXPECT_EQ(out[5].ID(), 0x0B00);
  EXPECT_EQ(out[5].Band(), 14);
  EXPECT_EQ(out[5].Data(1), 135u);
  EXPECT_EQ(out[6].ID(), 0x12FE);
  EXPECT_EQ(out[6].Channel(), 1);
  EXPECT_EQ(out[6].Data(1), 8u);
  EXPECT_EQ(out[7].ID(), 0x0B15);
  EXPECT_EQ(out[7].N(), 3u + 12u);
  // Numbered on from the reset like every message.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].Sequence(), i + 1);
  // A device answers a request for its data once it has some.
  Feed(sim, 0, 1, 0x0B25, 140, 0, {0});
  EXPECT_TRUE(Output(sim).empty());
  sim.SetRackDeviceData(140, report);
  Feed(sim, 0, 2, 0x0B25, 140, 0, {0});
  out = Output(sim);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ID(), 0x0B15);
  EXPECT_EQ(out[0].Data(0), 14u);
}

TEST(EngineSimTest, AMeterHeldStillKeepsItsValueWhileTheOthersMove) {
  TEngineSim sim;
  sim.SetReportOnReset(false);
  sim.SetMeterValue(1, 0x1234);
  Feed(sim, 0, 1, 0x0C09, 0, 0, {3});
  Output(sim);
  for (uint64_t t : {0u, 40u, 80u}) {
    sim.Tick(t);
    auto out = Output(sim);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Data(1), 1u << 16 | 0x1234u);
  }
  sim.SetMeterValue(1, -1);
  sim.Tick(120);
  EXPECT_NE(Output(sim)[0].Data(1), 1u << 16 | 0x1234u);
}

// Meters held: the blocks go out at the same interval and of the same
// sizes as moving ones, but each meter reads one value block after block
// (a fixed one its own, and the still value again once let go); set
// moving, they move again.
TEST(EngineSimTest, MetersHeldStillKeepTheirBlocksAndTheirValues) {
  TEngineSim sim;
  sim.SetReportOnReset(false);
  sim.SetMeterBlockWords(100);
  sim.SetMetersMoving(false);
  Feed(sim, 0, 1, 0x0C09, 0, 0, {250});
  Output(sim);
  const auto blocks = [&](uint64_t t) {
    sim.Tick(t);
    std::vector<std::vector<uint32_t>> words;
    for (const SimMessage& m : Output(sim)) {
      EXPECT_EQ(m.ID(), 0x0C18);
      words.emplace_back(m.Words.begin() + 3, m.Words.end() - 1);
    }
    return words;
  };
  const std::vector<std::vector<uint32_t>> still = blocks(0);
  ASSERT_EQ(still.size(), 3u);  // 100 + 100 + 50 meters, as moving
  EXPECT_EQ(still[0].size(), 100u);
  EXPECT_EQ(still[2].size(), 50u);
  for (uint32_t k = 0; k < 50; ++k) EXPECT_EQ(still[2][k] >> 16, 200 + k);
  // Lit, not all at one level: a still meter looks like a moving one.
  std::set<uint32_t> values;
  for (const auto& b : still)
    for (uint32_t w : b) values.insert(w & 0xFFFF);
  EXPECT_GT(values.size(), 100u);
  EXPECT_TRUE(blocks(39).empty());  // the interval as before (0.04 s)
  EXPECT_EQ(blocks(40), still);
  sim.SetMeterValue(1, 0x1234);
  std::vector<std::vector<uint32_t>> fixed = still;
  fixed[0][1] = 1u << 16 | 0x1234u;
  EXPECT_EQ(blocks(80), fixed);
  EXPECT_EQ(blocks(120), fixed);
  sim.SetMeterValue(1, -1);
  EXPECT_EQ(blocks(160), still);
  EXPECT_EQ(sim.MeterBlocksSent(), 15u);
  // Moving again: every meter changes with the next block.
  sim.SetMetersMoving(true);
  const std::vector<std::vector<uint32_t>> moved = blocks(200);
  ASSERT_EQ(moved.size(), 3u);
  for (size_t b = 0; b < moved.size(); ++b)
    for (size_t k = 0; k < moved[b].size(); ++k) EXPECT_NE(moved[b][k], still[b][k]) << "meter " << b * 100 + k;
  EXPECT_NE(blocks(240), moved);
}

TEST(EngineSimTest, InputGarbageAndBadChecksumsAreSkipped) {
  TEngineSim sim;
  auto good = BuildMessage(0, 1, 0x1021, 0, 0, {9});
  auto bad = good;
  bad.back() ^= 1;
  std::vector<uint32_t> stream = {1, 2};
  stream.insert(stream.end(), bad.begin(), bad.end());
  stream.insert(stream.end(), good.begin(), good.end());
  auto b = Bytes(stream);
  // In odd slices, as TCP may deliver them.
  for (size_t i = 0; i < b.size(); i += 3) sim.Feed(b.data() + i, std::min<size_t>(3, b.size() - i));
  ASSERT_EQ(sim.ReceivedCount(), 1u);
  EXPECT_EQ(sim.Received()[0].Data(0), 9u);
  EXPECT_EQ(sim.GarbageWords(), 7u);
}

TEST(EngineSimTest, FaultsOnDemand) {
  TEngineSim sim;
  sim.CorruptNextChecksum();
  sim.Send(0, 0x0012, 0, 0, {1});
  sim.SkipSequence(3);
  sim.Send(0, 0x0012, 0, 0, {2});
  sim.SetSilent(true);
  sim.Send(0, 0x0012, 0, 0, {3});
  sim.SetSilent(false);
  auto out = Output(sim);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(out[0].Words.back(), Sum(out[0].Words));
  EXPECT_EQ(out[1].Sequence(), 5);
  sim.InjectGarbage(4);
  std::vector<uint8_t> raw;
  sim.TakeOutput(raw);
  ASSERT_EQ(raw.size(), 16u);
  for (size_t i = 0; i < 16; i += 4) EXPECT_NE(raw[i + 2] | raw[i + 3] << 8, 0xFFA5);
}

TEST(EngineSimTest, ServerAnswersOverLoopbackAndSurvivesReconnects) {
  TEngineSim sim;
  sim.SetReportOnReset(false);
  TEngineSimServer server(sim);
  ASSERT_TRUE(server.Start(0));
  for (int round = 0; round < 2; ++round) {
    int c = net::CreateTcp();
    ASSERT_EQ(net::Connect(c, net::LoopbackAddress, server.Port(), 2000), 0);
    auto b = Bytes(BuildMessage(3, 0, 0x0012, 0, 0, {0}));
    ASSERT_EQ(net::Send(c, b.data(), b.size()), static_cast<long>(b.size()));
    std::vector<uint8_t> got;
    uint8_t buf[64];
    while (got.size() < 20 && net::WaitReadable(c, 5000)) {
      long n = net::Recv(c, buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got[6], 0x12);
    EXPECT_EQ(got[12], round + 1);  // the counter
    net::Close(c);
    for (int i = 0; i < 2000 && server.ClientConnected(); ++i) sys::Sleep(1);
  }
  EXPECT_EQ(server.Connections(), 2);
  // A requested disconnect drops the console.
  int c = net::CreateTcp();
  ASSERT_EQ(net::Connect(c, net::LoopbackAddress, server.Port(), 2000), 0);
  for (int i = 0; i < 2000 && !server.ClientConnected(); ++i) sys::Sleep(1);
  sim.RequestDisconnect();
  uint8_t buf[4];
  ASSERT_TRUE(net::WaitReadable(c, 5000));
  EXPECT_EQ(net::Recv(c, buf, sizeof buf), 0);
  net::Close(c);
  server.Stop();
}

TEST(EngineSimTest, PseudoTerminalCarriesTheEngineStream) {
  testsupport::TempDir dir;
  TEngineSim sim;
  sim.SetReportOnReset(false);
  TEngineSimPty pty(sim);
  std::string link = dir.file("dev/xengstream");
  ASSERT_TRUE(pty.Start(link));
  int err = 0;
  auto dev = serial::TSerialDevice::Open(link, 115200, false, &err);
  ASSERT_NE(dev, nullptr) << err;
  auto b = Bytes(BuildMessage(3, 0, 0x0012, 0, 0, {0}));
  ASSERT_EQ(dev->Write(b.data(), static_cast<int>(b.size())), static_cast<int>(b.size()));
  std::vector<uint8_t> got;
  uint8_t buf[64];
  for (int i = 0; i < 500 && got.size() < 20; ++i) {
    dev->Wait(false, 10);
    int n = dev->Read(buf, sizeof buf);
    if (n > 0) got.insert(got.end(), buf, buf + n);
  }
  ASSERT_EQ(got.size(), 20u);  // raw: no byte changed on the way
  EXPECT_EQ(got[0], 0x04);
  EXPECT_EQ(got[3], 0xFF);
  EXPECT_EQ(got[6], 0x12);
  EXPECT_EQ(got[12], 1);
  dev.reset();
  pty.Stop();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}
