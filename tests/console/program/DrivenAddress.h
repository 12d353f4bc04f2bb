// Which engine address a control of the work surface drives, found from
// the engine simulator's side: the whole-system tests work the board and
// watch what the engine hears.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "NormalRun.h"
#include "core/engine/EngineIDs.h"

namespace programtest {

using tEngineAddress = std::tuple<uint16_t, uint16_t, uint16_t>;  // ID, band, engine channel

// The last data word each address received.
inline std::map<tEngineAddress, uint32_t> LastWords(const std::vector<enginesim::SimMessage>& received) {
  std::map<tEngineAddress, uint32_t> out;
  for (const auto& m : received)
    if (m.Words.size() > 4) out[{m.ID(), m.Band(), m.Channel()}] = m.Data(0);
  return out;
}

inline std::string Describe(const tEngineAddress& a) {
  std::ostringstream s;
  s << "ID 0x" << std::hex << std::get<0>(a) << std::dec << " band " << std::get<1>(a) << " channel " << std::get<2>(a);
  return s.str();
}

// Messages the console sends of its own accord, whose values can go back
// and forth while the board is worked: the meter update rate follows the
// meter overruns of a loaded machine, and Optocore device messages poll
// the ring. They never count as the address a control drives.
inline bool SentOfItsOwnAccord(const tEngineAddress& a) {
  return std::get<0>(a) == engineid::MeterUpdateRate ||
         (std::get<0>(a) == engineid::OptocoreMessage && std::get<1>(a) == engineid::OptocoreBand);
}

// The engine's answer to commands just given, from the engine's list
// cleared before them: the last word of each address `Counts` lets
// through. The answer is in once one such address took a value other than
// the one `Previous` holds for it (any value, for an address not in it)
// and nothing more came for such addresses for a short quiet time behind
// it, in which the rest of the same answer arrives. A console that dropped
// the commands gives no answer, and the wait ends at the bound a console
// answers within. Once the words heard make `Settled` true the wait ends
// at once: the caller knows the rest of the answer cannot change what it
// decides.
inline std::map<tEngineAddress, uint32_t> HeardAnswer(
    enginesim::TEngineSim& Engine, const std::function<bool(const tEngineAddress&)>& Counts,
    const std::map<tEngineAddress, float>& Previous,
    const std::function<bool(const std::map<tEngineAddress, uint32_t>&)>& Settled = {}) {
  using namespace std::chrono;
  constexpr milliseconds kQuiet = 250ms * kSlow, kBound = 1000ms * kSlow;
  const auto deadline = steady_clock::now() + kBound;
  std::map<tEngineAddress, uint32_t> heard;
  size_t looked = 0;
  bool answered = false;
  for (;;) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (!answered && left.count() <= 0) return heard;
    bool more = false;
    const bool came = Engine.WaitFor(
        [&](const std::vector<enginesim::SimMessage>& Received) {
          for (; looked < Received.size(); ++looked) {
            const enginesim::SimMessage& m = Received[looked];
            if (m.Words.size() <= 4) continue;
            const tEngineAddress a{m.ID(), m.Band(), m.Channel()};
            if (!Counts(a)) continue;
            heard[a] = m.Data(0);
            more = true;
            const auto p = Previous.find(a);
            answered = answered || p == Previous.end() || p->second != enginesim::BitsFloat(m.Data(0));
          }
          return more;
        },
        uint32_t((answered ? kQuiet : left).count()));
    if (answered && Settled && Settled(heard)) return heard;
    if (!came && answered) return heard;
  }
}

// The engine address the board's commands drive: the commands are given
// again and again (an encoder turned up and down in turn, a key pressed)
// until one address of the engine channel asked for (any, for -1) took a
// new value that went back and forth with three rounds running. A busy
// console may drop a step; the commands are made again until then. Only
// an address that moved in the round before can end the search, so a round
// in which each of those has been heard again, one of them turned back,
// has decided it: the quiet time behind it would gather nothing that
// counts.
inline bool DrivenAddress(NormalRun& run, const std::function<std::vector<std::string>(int turn)>& commands,
                          int engineChannel, tEngineAddress& found, std::string& why) {
  using namespace std::chrono_literals;
  std::map<tEngineAddress, float> previous;
  std::map<tEngineAddress, int> lastSign, followed;
  bool done = false;
  int turn = 0;
  const auto counts = [&](const tEngineAddress& a) {
    return (engineChannel < 0 || std::get<2>(a) == engineChannel) && !SentOfItsOwnAccord(a);
  };
  WaitUntil(
      [&] {
        run.engine.ClearReceived();
        for (const std::string& c : commands(turn))
          if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
        ++turn;
        const auto decided = [&](const std::map<tEngineAddress, uint32_t>& heard) {
          bool turnedBack = false;
          for (const auto& [a, times] : followed) {
            const auto h = heard.find(a);
            if (h == heard.end()) return false;
            const float v = enginesim::BitsFloat(h->second), p = previous.at(a);
            turnedBack = turnedBack || (v != p && lastSign[a] == (v > p ? -1 : 1));
          }
          return turnedBack;
        };
        const std::map<tEngineAddress, uint32_t> now = HeardAnswer(run.engine, counts, previous, decided);
        std::map<tEngineAddress, int> next;
        for (const auto& [a, w] : now) {
          const float v = enginesim::BitsFloat(w);
          if (auto p = previous.find(a); p != previous.end() && v != p->second) {
            const int sign = v > p->second ? 1 : -1;
            next[a] = lastSign[a] == -sign ? followed[a] + 1 : 1;
            lastSign[a] = sign;
            if (next[a] >= 2) {
              found = a;
              done = true;
            }
          }
          previous[a] = v;
        }
        followed = next;
        return done;
      },
      40s * kSlow);
  return done;
}

}  // namespace programtest
