// The timecode section (device type 130): a machine of its own. It runs its
// clock at the counting rate the console sent (0x14), answers each
// transport command (0x1D) with its state word and its time, goes to a
// located time (0x10) and reports the locate reached, and records what the
// console set: source, frame rate, outputs, shuttle, jog button and the
// record switches. A received frame rate (0x13) is reported when the test
// tells it to. The clock is stepped from the simulator's thread.
#include <chrono>
#include <mutex>
#include <sstream>

#include "tools/sim/surface/SurfaceSim.h"

namespace surfacesim {

namespace {
// Message codes: the first byte of a message to or from the section.
constexpr uint8_t kTcTime = 0x0F, kTcLocate = 0x10, kTcSource = 0x12, kTcRate = 0x13, kTcCountingRate = 0x14;
constexpr uint8_t kTcTimecodeOutput = 0x16, kTcMachineOutput = 0x17, kTcTransport = 0x1D;
constexpr uint8_t kTcShuttle = 0x1F, kTcJogButton = 0x20, kTcRecordSwitched = 0x27;
constexpr int kTcWindSpeed = 10;
// Quarter frames of 24 hours at one frame a second.
constexpr int64_t kTcDayFrames = 345600;

// Gives 0 for a command outside 1 to 5; AnswerTimecode takes that as a refusal before anything has
// changed.
uint16_t StateOfCommand(uint8_t c) {
  switch (c) {
    case 1: return TTimecodeSection::kStopped;
    case 2: return TTimecodeSection::kPlaying;
    case 3: return TTimecodeSection::kRecording;
    case 4: return TTimecodeSection::kForward;
    case 5: return TTimecodeSection::kRewinding;
    default: return 0;
  }
}

// The bits are tested in order: either of the low two gives normal speed, 0x0004 winds forward and
// 0x0008 backward. A state with none of them stands still.
int SpeedOfState(uint16_t s) {
  if (s & 0x0003) return 1;
  if (s & 0x0004) return kTcWindSpeed;
  if (s & 0x0008) return -kTcWindSpeed;
  return 0;
}
}  // namespace


// Position in quarter frames, worked out from the last anchor instead of being added up tick by
// tick, so rounding never builds up. At speed 1 and 25 frames a second, 500 ms add 500 * 4 * 25 /
// 1000 = 50 quarter frames; rewinding takes off 500.
int64_t TTimecodeSection::Now(std::chrono::steady_clock::time_point at) const {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - AnchorClock).count();
  return AnchorTime + int64_t(Speed) * ms * 4 * CountingRate / 1000;
}

// Starts a new reckoning from this moment. It has to run with Now(at) before Speed or CountingRate
// changes, or the time already elapsed would be counted again at the new value.
void TTimecodeSection::Anchor(std::chrono::steady_clock::time_point at, int64_t time) {
  AnchorClock = at;
  AnchorTime = time;
  Time = int32_t(time);
}

// Sends the stored Time, not the running clock, so the caller must have updated it through Anchor
// or the tick. At 25 frames a second, Time 360148 is frame 90037 and goes out as 1, 0, 1, 12.
std::vector<uint8_t> TTimecodeSection::TimeMessage() const {
  const int64_t frames = Time / 4;
  const int rate = CountingRate;
  return {kTcTime, uint8_t(frames / rate / 3600 % 24), uint8_t(frames / rate / 60 % 60), uint8_t(frames / rate % 60),
          uint8_t(frames % rate)};
}

// Low byte first. The extra bits go into this message only; State keeps its value.
std::vector<uint8_t> TTimecodeSection::StateMessage(uint16_t extra) const {
  const uint16_t w = uint16_t(State | extra);
  return {kTcTransport, uint8_t(w & 0xFF), uint8_t(w >> 8)};
}

std::string TTimecodeSection::Show() const {
  std::ostringstream out;
  auto list = [&](const char* name, const auto& v) {
    out << " " << name << "=";
    for (size_t i = 0; i < v.size(); ++i) out << (i ? "," : "") << int(v[i]);
  };
  out << "timecode state=" << State << " time=" << Time << " rate=" << int(CountingRate) << " source=" << int(Source);
  list("commands", Commands);
  list("locates", Locates);
  list("jog", JogButton);
  out << " records=" << RecordSwitches << "\n";
  return out.str();
}

// Gives false for a message it does not take; each case checks the message before it changes the
// section. Replies are gathered under the lock and sent after its release, in the order they were
// added.
bool TSurfaceBoard::AnswerTimecode(const std::vector<uint8_t>& p) {
  if (Config().Type != sbMV10RE || p.empty()) return false;
  const auto at = std::chrono::steady_clock::now();
  std::vector<std::vector<uint8_t>> replies;
  {
    std::lock_guard<std::mutex> g(lock_);
    TTimecodeSection& t = timecode_;
    switch (p[0]) {
      case kTcTransport: {
        const uint16_t s = p.size() == 2 ? StateOfCommand(p[1]) : 0;
        if (!s) return false;
        t.Commands.push_back(p[1]);
        // Ten seconds of play at 25 are 1000 quarter frames; with Speed set to wind before this
        // line they would count as 10000.
        t.Anchor(at, t.Now(at));
        t.State = s;
        t.Speed = SpeedOfState(s);
        replies.push_back(t.StateMessage(0));
        replies.push_back(t.TimeMessage());
        break;
      }
      case kTcLocate: {
        if (p.size() != 5) return false;
        // Hours, minutes, seconds, frames at the present counting rate: 1:00:00:10 at 25 gives
        // 90010 frames, stored as 360040 quarter frames. Speed is left alone, so a running machine
        // runs on from the new place.
        const int64_t frames = ((int64_t(p[1]) * 60 + p[2]) * 60 + p[3]) * t.CountingRate + p[4];
        t.Locates.push_back(int32_t(frames * 4));
        t.Anchor(at, frames * 4);
        replies.push_back(t.TimeMessage());
        replies.push_back(t.StateMessage(TTimecodeSection::kLocateReached));
        break;
      }
      case kTcSource:
      case kTcRate:
      case kTcCountingRate:
        if (p.size() != 2) return false;
        if (p[0] == kTcSource) t.Source = p[1];
        if (p[0] == kTcRate) t.FrameRate = p[1];
        // Other rates are accepted without effect, which also keeps a received zero from becoming
        // the divisor in TimeMessage. 29 counts as 30.
        if (p[0] == kTcCountingRate && (p[1] == 24 || p[1] == 25 || p[1] == 29 || p[1] == 30)) {
          t.Anchor(at, t.Now(at));
          t.CountingRate = p[1] == 29 ? 30 : p[1];
        }
        break;
      case kTcTimecodeOutput:
      case kTcMachineOutput:
        if (p.size() != 3) return false;
        // Kept whole with its code, since both kinds of output share the list.
        t.Outputs.push_back(p);
        break;
      case kTcShuttle:
      case kTcJogButton:
        if (p.size() != 2) return false;
        (p[0] == kTcShuttle ? t.Shuttle : t.JogButton).push_back(p[1]);
        break;
      case kTcRecordSwitched:
        if (p.size() != 2 || p[1] != 0x19) return false;
        ++t.RecordSwitches;
        break;
      default:
        return false;
    }
  }
  for (const auto& r : replies) SendMessage(r);
  return true;
}

// A silent board sends nothing here, but its clock loses no time, because Now reckons from the
// anchor.
void TSurfaceBoard::TimecodeTick() {
  const auto at = std::chrono::steady_clock::now();
  std::vector<std::vector<uint8_t>> out;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (config_.Type != sbMV10RE || config_.Silent || config_.BootLoader) return;
    TTimecodeSection& t = timecode_;
    if (t.Speed == 0) return;
    int64_t now = t.Now(at);
    const int64_t day = kTcDayFrames * t.CountingRate;
    if (now < 0) {
      // Rewound to the start: the machine stops there.
      t.Anchor(at, 0);
      t.State = TTimecodeSection::kStopped;
      t.Speed = 0;
      out.push_back(t.TimeMessage());
      out.push_back(t.StateMessage(0));
    } else {
      if (now >= day) {
        // At 25 frames a second a day is 8640000 quarter frames, so 8640004 becomes 4.
        now %= day;
        t.Anchor(at, now);
      }
      // One time message a frame.
      if (now / 4 != t.Time / 4) {
        // The anchor stays as it is. A tick that passes several frames, as when winding, reports
        // just the latest.
        t.Time = int32_t(now);
        out.push_back(t.TimeMessage());
      }
    }
  }
  for (const auto& m : out) SendMessage(m);
}

// Takes the console's own path, so a key press is logged and answered like a transport command.
bool TSurfaceBoard::PressMachineKey(uint8_t command) { return AnswerTimecode({kTcTransport, command}); }

// Only sends; the FrameRate the console set is not touched.
bool TSurfaceBoard::ReportReceivedFrameRate(uint8_t code) { return SendMessage({kTcRate, code}); }

// A copy made under the lock; its Time is the last one stored, not the running clock.
TTimecodeSection TSurfaceBoard::Timecode() const {
  std::lock_guard<std::mutex> g(lock_);
  return timecode_;
}

}  // namespace surfacesim
