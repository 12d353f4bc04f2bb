// An outside video switcher as the console sees it through the engine's IO:
// every command of the video link band that reaches the engine is
// acknowledged with the command's own address and data. The switcher can be
// told to lose acknowledgements or hold them back, so that the console's
// repeat-until-acknowledged rule meets a peer that misbehaves. It rides on
// an engine simulator; Pump reads what the engine received and sends the
// acknowledgements that are due. Time is the caller's, so that a test
// decides when a held acknowledgement goes. Thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "tools/sim/engine/EngineSim.h"

namespace videosim {

struct VideoCommand {
  uint8_t Command = 0;  // the engine parameter
  uint16_t Channel = 0;
  uint32_t Data = 0;
  bool operator==(const VideoCommand& o) const { return Command == o.Command && Channel == o.Channel && Data == o.Data; }
};

class TVideoSwitcherSim {
public:
  // The engine module and band that carry the switcher's commands.
  static constexpr uint8_t kModule = 11;
  static constexpr uint16_t kBand = 13;

  explicit TVideoSwitcherSim(enginesim::TEngineSim& engine);

  // Reads the commands the engine received since the last pump and sends
  // every acknowledgement due at nowMs; gives the number sent.
  int Pump(uint64_t nowMs);

  // The acknowledgements of the next n commands are lost.
  void DropNext(int n);
  // Acknowledgements of the next n commands go delayMs after the pump that
  // saw the command.
  void DelayNext(int n, uint64_t delayMs);

  // Every command received, repeats included, in order of arrival.
  std::vector<VideoCommand> Commands();
  int AcksSent();

private:
  struct Pending {
    uint64_t due;
    VideoCommand cmd;
  };
  enginesim::TEngineSim& engine_;
  std::mutex m_;
  size_t seen_ = 0;
  int drop_ = 0;
  int delayCount_ = 0;
  uint64_t delayMs_ = 0;
  std::deque<Pending> pending_;
  std::vector<VideoCommand> commands_;
  int acks_ = 0;
};

}  // namespace videosim
