/*
 * Turns the engine's list of received messages into a command log and a queue of acknowledgements.
 * Pump does the work: it reads on from seen_, logs each matching command, loses or delays its
 * answer, and sends what has fallen due. DropNext and DelayNext only set counts that later pumps
 * use up.
 */
#include "tools/sim/video/VideoSwitcherSim.h"

namespace videosim {

TVideoSwitcherSim::TVideoSwitcherSim(enginesim::TEngineSim& engine) : engine_(engine) {}

int TVideoSwitcherSim::Pump(uint64_t nowMs) {
  std::vector<VideoCommand> due;
  {
    std::lock_guard<std::mutex> lock(m_);
    const std::vector<enginesim::SimMessage> received = engine_.Received();
    // seen_ also moves past messages that do not match, so none is examined twice.
    for (; seen_ < received.size(); ++seen_) {
      const enginesim::SimMessage& m = received[seen_];
      if ((m.ID() >> 8) != kModule || (m.Band() & 0x0FFF) != kBand || m.N() < 4) continue;
      const VideoCommand cmd{uint8_t(m.ID()), m.Channel(), m.Data(0)};
      commands_.push_back(cmd);
      // A lost command uses up no delay: with one of each set, the first answer is lost and the
      // second is late.
      if (drop_ > 0) {
        --drop_;
        continue;
      }
      uint64_t delay = 0;
      if (delayCount_ > 0) {
        --delayCount_;
        delay = delayMs_;
      }
      // Without a delay the answer is due at once and leaves in this same pump.
      pending_.push_back({nowMs + delay, cmd});
    }
    // Held acknowledgements go in the order their time comes, which need
    // not be the order of the commands.
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->due <= nowMs) {
        due.push_back(it->cmd);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    acks_ += int(due.size());
  }
  for (const VideoCommand& c : due)
    engine_.Send(0, uint16_t(kModule << 8 | c.Command), kBand, c.Channel, {c.Data});
  return int(due.size());
}

void TVideoSwitcherSim::DropNext(int n) {
  std::lock_guard<std::mutex> lock(m_);
  drop_ = n;
}

void TVideoSwitcherSim::DelayNext(int n, uint64_t delayMs) {
  std::lock_guard<std::mutex> lock(m_);
  delayCount_ = n;
  delayMs_ = delayMs;
}

std::vector<VideoCommand> TVideoSwitcherSim::Commands() {
  std::lock_guard<std::mutex> lock(m_);
  return commands_;
}

int TVideoSwitcherSim::AcksSent() {
  std::lock_guard<std::mutex> lock(m_);
  return acks_;
}

}  // namespace videosim
