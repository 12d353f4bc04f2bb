// The surface test program's requests to a board. Every board answers the
// echo test (code 0x07 with a text, sent back unchanged) and acknowledges
// each line of a code update (0x09 and error number 0). A general surface
// board answers each calibration request with its result. The local IO,
// timecode/GPIO, switcher and macro boards report their whole state when
// the test program first asks (after identification) and report each
// setting back as they took it, as the panels show the board's state, not
// their own buttons.
#include <mutex>

#include "tools/sim/surface/SurfaceSim.h"

namespace surfacesim {

namespace {
constexpr uint8_t kEcho = 0x07;
constexpr uint8_t kCodeLine = 0x09;

// Local IO board.
constexpr uint8_t kIOGain = 'F', kIOPhantom = 'G', kIOAESOff = 'L', kIOAESSRC = 'M', kIOShutDown = 'Q';
constexpr uint8_t kIOSupplies = 'S', kIOFPGADate = 'T', kIOFPGAState = 'U', kIOStart = 'W', kIOLoopback = 'Y';
constexpr uint8_t kIOInputs = 8;
constexpr uint8_t kFirstAESChannel = 8, kAESChannels = 16;
// Timecode, transport and GPIO functions.
constexpr uint8_t kTimecode = 0x0F, kLocate = 0x10, kSource = 0x12, kRate = 0x13, kTrackArms = 0x19;
constexpr uint8_t kGPO = 0x1A, kGPI = 0x1B;
// Switcher board.
constexpr uint8_t kSwitcherLevels = '[', kSwitcherStart = 'Z';
// Macro board.
constexpr uint8_t kMacroStart = 0x27;

bool IsLocalIOBoard(uint8_t t) { return t >= sbLocalIO && t <= sbTr2LocalIO; }
bool IsGPIOBoard(uint8_t t) { return t == sbTimecode || t == sbGPIOMIDI || t == sbVO12GPIO || t == sbMV10RE; }
bool IsMacroBoard(uint8_t t) { return t == sbMV10Macros || t == sbMV5Macros; }
bool IsSwitcherBoard(uint8_t t) { return t == sbSwitcher || t == sbMV5PowerCon; }
bool HasTimecode(uint8_t t) { return IsLocalIOBoard(t) || IsGPIOBoard(t); }
bool HasGPIO(uint8_t t) { return HasTimecode(t) || IsMacroBoard(t); }

using TReplies = std::vector<std::vector<uint8_t>>;

std::vector<uint8_t> MapMessage(uint8_t code, uint16_t map) {
  return {code, uint8_t(map & 0xFF), uint8_t(map >> 8)};
}

std::vector<uint8_t> LevelsMessage(const TTestBoardState& s) {
  std::vector<uint8_t> m;
  m.reserve(1 + s.Levels.size());
  m.push_back(kSwitcherLevels);
  m.insert(m.end(), s.Levels.begin(), s.Levels.end());
  return m;
}

// Everything the local IO board shows, as it reports it after 'W'.
void LocalIOState(const TTestBoardState& s, const TBoardConfig& c, TReplies& out) {
  for (uint8_t n = 0; n < kIOInputs; ++n) out.push_back({kIOGain, n, s.Gains[n]});
  for (uint8_t n = 0; n < kIOInputs; ++n) out.push_back({kIOPhantom, n, s.Phantom[n]});
  for (uint8_t n = kFirstAESChannel; n < kAESChannels; n += 2) {
    out.push_back({kIOAESOff, n, s.AESOff[n]});
    out.push_back({kIOAESSRC, n, s.AESSRC[n]});
  }
  out.push_back({kIOLoopback, s.Loopback});
  out.push_back({kIOShutDown, s.ShutDown});
  std::vector<uint8_t> supplies{kIOSupplies};
  supplies.insert(supplies.end(), c.LocalIOReadings.begin(), c.LocalIOReadings.end());
  out.push_back(supplies);
  std::vector<uint8_t> date{kIOFPGADate};
  date.insert(date.end(), c.FPGADate.begin(), c.FPGADate.end());
  out.push_back(date);
  out.push_back({kIOFPGAState, c.FPGAState});
}

// A local IO setting taken and reported back; false when p is none.
bool LocalIOSetting(const std::vector<uint8_t>& p, TTestBoardState& s, TReplies& out) {
  const uint8_t code = p[0];
  if ((code == kIOLoopback || code == kIOShutDown) && p.size() == 2) {
    (code == kIOLoopback ? s.Loopback : s.ShutDown) = p[1] != 0;
    out.push_back({code, uint8_t(p[1] != 0)});
    return true;
  }
  if (p.size() != 3) return false;
  const uint8_t n = p[1], v = p[2];
  if ((code == kIOGain || code == kIOPhantom) && n < kIOInputs) {
    if (code == kIOGain) s.Gains[n] = v;
    else s.Phantom[n] = v != 0;
    out.push_back({code, n, code == kIOGain ? v : uint8_t(v != 0)});
    return true;
  }
  if ((code == kIOAESOff || code == kIOAESSRC) && n >= kFirstAESChannel && n < kAESChannels) {
    auto& states = code == kIOAESOff ? s.AESOff : s.AESSRC;
    // A setting addresses the pair; both channels of it follow.
    states[n & ~1u] = states[n | 1u] = v != 0;
    out.push_back({code, n, uint8_t(v != 0)});
    return true;
  }
  return false;
}

// Timecode and transport settings of the local IO and GPIO boards.
bool TimecodeSetting(const std::vector<uint8_t>& p, TTestBoardState& s, TReplies& out) {
  switch (p[0]) {
    case kLocate:  // the board goes there and reports where it is
      if (p.size() != 5) return false;
      out.push_back({kTimecode, p[1], p[2], p[3], p[4]});
      return true;
    case kSource:
    case kRate:
      if (p.size() != 2) return false;
      (p[0] == kSource ? s.Source : s.FrameRate) = p[1];
      out.push_back(p);
      return true;
    case kTrackArms:
      for (size_t i = 0; i < s.TrackArms.size(); ++i) s.TrackArms[i] = i + 1 < p.size() ? p[i + 1] : 0;
      out.push_back({kTrackArms});
      out.back().insert(out.back().end(), s.TrackArms.begin(), s.TrackArms.end());
      return true;
    default:
      return false;
  }
}
}  // namespace

bool HasGPIOBoard(uint8_t type) { return HasGPIO(type); }

void TSurfaceBoard::AnswerTestRequest(const std::vector<uint8_t>& p) {
  if (p.empty()) return;
  if (p[0] == kEcho) SendMessage(p);
  if (p[0] == kCodeLine) SendMessage({kCodeLine, 0});
  const TBoardConfig c = Config();
  const uint8_t t = c.Type;
  TReplies replies;
  {
    std::lock_guard<std::mutex> g(lock_);
    TTestBoardState& s = test_;
    if (IsLocalIOBoard(t) && p.size() == 1 && p[0] == kIOStart) {
      LocalIOState(s, c, replies);
    } else if (IsLocalIOBoard(t) && LocalIOSetting(p, s, replies)) {
    } else if (HasTimecode(t) && TimecodeSetting(p, s, replies)) {
    } else if (HasGPIO(t) && p[0] == kGPO && p.size() == 3) {
      s.GPO = uint16_t(p[1] | p[2] << 8);
      replies.push_back(MapMessage(kGPO, s.GPO));
    } else if (IsMacroBoard(t) && p.size() == 2 && p[0] == kMacroStart) {
      replies.push_back(MapMessage(kGPO, s.GPO));
      replies.push_back(MapMessage(kGPI, s.GPI));
    } else if (IsSwitcherBoard(t) && p.size() == 1 && p[0] == kSwitcherStart) {
      replies.push_back(LevelsMessage(s));
    } else if (IsSwitcherBoard(t) && p.size() == 3 && p[0] == kSwitcherLevels && p[1] < s.Levels.size()) {
      s.Levels[p[1]] = p[2];
      replies.push_back(LevelsMessage(s));
    } else if (!HasGPIO(t) && !IsSwitcherBoard(t) && p.size() == 1 &&
               (p[0] == 'A' || p[0] == 'B' || p[0] == '@' || p[0] == '?')) {
      // Fader, joystick and touch-screen calibration: the answer carries
      // the request's code.
      replies.push_back({p[0], c.CalibrationResult});
    }
  }
  for (const auto& r : replies) SendMessage(r);
}

bool TSurfaceBoard::SendGPIMap(uint16_t map) {
  {
    std::lock_guard<std::mutex> g(lock_);
    test_.GPI = map;
  }
  return SendMessage(MapMessage(kGPI, map));
}

TTestBoardState TSurfaceBoard::TestState() const {
  std::lock_guard<std::mutex> g(lock_);
  return test_;
}

}  // namespace surfacesim
