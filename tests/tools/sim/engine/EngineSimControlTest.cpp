// The engine simulator's measured rates by sync source: answered to the
// console's polls, failed and restored by method and by control line, and
// the program taking control lines on its standard input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "support/OwnDisplay.h"
#include "support/TreePaths.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimControl.h"

using namespace enginesim;

namespace {

// Checks the rates an engine simulator reports for its sync sources, first on an object in the
// test process and then on the program over pipes. In process, a poll or a control line makes the
// simulator queue bytes; this function takes them, joins them into words with the low byte first
// and cuts the words into messages, from which the rate of one port is read. The output has to be
// taken after each step, or its reports would be counted with those of the next.
std::vector<SimMessage> ControlOutput(TEngineSim& sim) {
  std::vector<uint8_t> out;
  sim.TakeOutput(out);
  std::vector<uint32_t> w;
  for (size_t i = 0; i + 4 <= out.size(); i += 4)
    w.push_back(out[i] | out[i + 1] << 8 | out[i + 2] << 16 | static_cast<uint32_t>(out[i + 3]) << 24);
  std::vector<SimMessage> msgs;
  for (size_t i = 0; i < w.size();) {
    // The low byte of a message's first word is the number of words after it, so a value of 3
    // means a message of four words.
    const uint32_t n = w[i] & 0xFF;
    SimMessage m;
    m.Words.assign(w.begin() + static_cast<long>(i), w.begin() + static_cast<long>(i + n + 1));
    msgs.push_back(m);
    i += n + 1;
  }
  return msgs;
}

// The console's status poll of a port's rate.
void ControlPoll(TEngineSim& sim, uint16_t port) {
  std::vector<uint8_t> b;
  // Splits each word low byte first, the order in which ControlOutput puts them together again.
  for (uint32_t word : BuildMessage(3, 0, 0x0009, port, 0, {0}))
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(word >> (8 * k)));
  sim.Feed(b.data(), b.size());
}

// The one rate report of a port in what the simulator sent.
float ControlRate(const std::vector<SimMessage>& sent, uint16_t port) {
  // Returned when the port has no report, a value that none of the expected rates has.
  float rate = -1;
  int n = 0;
  for (const auto& m : sent)
    if (m.ID() == 0x0009 && m.Band() == port) {
      rate = BitsFloat(m.Data(0));
      ++n;
    }
  // Exactly one report is wanted, so a missing and a doubled one both fail. A fatal assertion
  // cannot be used in a function that returns a value.
  EXPECT_EQ(n, 1) << port;
  return rate;
}

}  // namespace

TEST(EngineSimControl, EverySyncSourceMeasuresItsRateAndAnswersThePoll) {
  TEngineSim sim;
  sim.SetSyncSourceRates(48000.0f);
  // 13 is left out because it answers with a rate of 0; it is checked on its own below.
  for (uint16_t port : {0, 1, 8, 10, 12, 14, 15, 20, 32, 33}) {
    ControlPoll(sim, port);
    const auto sent = ControlOutput(sim);
    EXPECT_EQ(ControlRate(sent, port), 48000.0f);
    EXPECT_EQ(sent[0].Data(1), 1u) << "valid";
  }
  ControlPoll(sim, 13);
  EXPECT_EQ(ControlRate(ControlOutput(sim), 13), 0.0f) << "the video standard is no rate";
  ControlPoll(sim, 40);
  EXPECT_TRUE(ControlOutput(sim).empty()) << "no such port";
}

TEST(EngineSimControl, ControlLinesFailAndRestoreSources) {
  TEngineSim sim;
  sim.SetSyncSourceRates(48000.0f);
  // Source 10 gets a rate of its own, so the restore at the end shows that each source returns to
  // its former rate and not to a common one.
  sim.SetSampleRate(10, 44100.0f, true);
  // The steps build on each other: 12 is failed, restored and failed again, and stays failed with
  // 10 and 3. 768 is 3 times 256 and reports as port 3, while 300 is refused. An empty line is
  // taken but does nothing.
  const struct {
    const char* line;
    bool taken;
    int port;     // the port reported at once, -1 none
    float rate;   // what it reports (NaN: not a number)
  } steps[] = {{"fail sync source 12", true, 12, 0},
               {"fail sync source 10 nan", true, 10, NAN},
               {"fail sync source 768", true, 3, 0},
               {"restore sync source 12", true, 12, 48000},
               {"fail sync source 12", true, 12, 0},
               {"fail sync source 300", false, -1, 0},
               {"fail sync source x", false, -1, 0},
               {"fail sync source 12 loud", false, -1, 0},
               {"fail clock 12", false, -1, 0},
               {"", true, -1, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.line);
    std::string reason;
    EXPECT_EQ(ApplyControlLine(sim, s.line, reason), s.taken);
    // A reason is given exactly when the line is refused.
    EXPECT_EQ(reason.empty(), s.taken);
    const auto sent = ControlOutput(sim);
    if (s.port < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    const float r = ControlRate(sent, uint16_t(s.port));
    // NaN is not equal even to itself, so it needs its own check.
    if (std::isnan(s.rate))
      EXPECT_TRUE(std::isnan(r));
    else
      EXPECT_EQ(r, s.rate);
    // Asks again after the report sent at once, to show that the new state lasts.
    ControlPoll(sim, uint16_t(s.port));
    const float polled = ControlRate(ControlOutput(sim), uint16_t(s.port));
    EXPECT_TRUE(polled == r || (std::isnan(polled) && std::isnan(r))) << "the poll reads the same";
  }
  // "restore" brings back every failed source as it was.
  std::string reason;
  ASSERT_TRUE(ApplyControlLine(sim, "restore", reason));
  const auto sent = ControlOutput(sim);
  // One report for each source still failed: 12, 10 and 3.
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_EQ(ControlRate(sent, 12), 48000.0f);
  EXPECT_EQ(ControlRate(sent, 10), 44100.0f);
  EXPECT_EQ(ControlRate(sent, 3), 48000.0f);
}

// The program takes control lines on its standard input and says so on its
// standard output; a line it does not take leaves it running.
TEST(EngineSimControl, TheProgramTakesControlLinesOnItsInput) {
  // The program gets in[0] and out[1]. The test closes its own copies of these after the start and
  // keeps in[1] for writing and out[0] for reading.
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  testsupport::ChildProcess sim(testsupport::BinaryDir() + "/tools/sim/engine/enginesim",
                                {"--port", "0", "--sync-rates", "48000"}, out[1], in[0]);
  ::close(in[0]);
  ::close(out[1]);
  ASSERT_TRUE(sim.Started());
  // Keeps everything read so far, so text that arrived during an earlier wait is still found.
  std::string got;
  auto await = [&](const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      // Waits at most 100 ms at a time, so the ten-second limit is checked even when the program
      // is silent.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got.find(text) != std::string::npos;
  };
  EXPECT_TRUE(await("enginesim: listening on 127.0.0.1:"));
  // The refused line goes first, so the answers to the two after it show that the program carried
  // on.
  const std::string lines = "fail sync source 99999\nfail sync source 0\nrestore\n";
  ASSERT_EQ(::write(in[1], lines.data(), lines.size()), ssize_t(lines.size()));
  EXPECT_TRUE(await("enginesim: fail sync source 0\n"));
  EXPECT_TRUE(await("enginesim: restore\n"));
  EXPECT_EQ(got.find("99999"), std::string::npos) << "refused lines go to standard error";
  ::close(in[1]);
  // The program is stopped while its output pipe still has a reader.
  sim.Stop();
  ::close(out[0]);
}
