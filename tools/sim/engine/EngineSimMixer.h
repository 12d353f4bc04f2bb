// The engine's mixing state as the console has set it: the last data of
// every address the console sent (levels, mutes, trims, delays, feed
// switches, route sources, mix-minus node pairs), the 0x0019 brackets that
// hold routing changes together, and the delay memory that the engine
// reports in use (0x0043). Fed each whole message the simulator receives;
// it never sends, owns no socket and no thread. Not thread-safe on its
// own: the simulator calls it under its lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace enginesim {

struct SimMessage;

class TEngineMixer {
public:
  // Takes one message from the console (system messages other than the
  // bracket are not part of the mix).
  void Take(const SimMessage& m);
  void Clear();

  // The data words last received for an address; false when none came.
  bool LastValue(uint16_t id, uint16_t band, uint16_t channel, std::vector<uint32_t>& words) const;
  // Brackets opened (0x0019 with 0) and not yet closed (0x0019 with 1).
  int BracketDepth() const { return brackets_; }
  // Messages of the mix that arrived while a bracket was open.
  uint64_t BracketedMessages() const { return bracketed_; }
  // Engine channels of a section (band bits 12-15) whose delay is not 0.
  int DelayedChannels(int section) const;
  // Delay memory in use, in percent: inputs (section 0), the other channel
  // sections, matrix sends.
  std::array<float, 3> DelayUsage() const;

private:
  std::map<uint64_t, std::vector<uint32_t>> values_;
  int brackets_ = 0;
  uint64_t bracketed_ = 0;
};

}  // namespace enginesim
