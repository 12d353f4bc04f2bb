/*
 * Runs the serial link to the boards of the work surface. Sent payloads are framed by SurfaceFrame
 * and queued on a port by QueueFrame; received bytes pass through tSurfaceFrameDecoder, and
 * ReceiveSurfaceMessage hands out one message per call after HandleLinkMessage has updated the
 * per-port state. A periodic timer runs SurfaceTimerProc, which polls the enabled ports about once
 * a second and lets their alive counts run down. InitialiseSurfaceLinkUnit must come first, then
 * StartSurfaceLink and InitialiseSurfacePorts; StopSurfaceLink ends the timer before it deletes
 * the ports.
 */
#include "core/lib/ISAserial.h"

#include <cctype>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>

#include "core/lib/BoardLibraries.h"
#include "core/lib/ComPorts.h"
#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/lib/Overload.h"
#include "core/lib/SurfaceBoardTypes.h"
#include "core/lib/Utils.h"
#include "platform/ini/IniFile.h"
#include "platform/mmtimer/MMTimer.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"

std::string SerialIniFile;
// Bit n enables port n; the initial 255 enables ports 0 to 7.
std::atomic<uint16_t> SurfaceEnabledMask{255};
int32_t SurfaceBaudRate[kMaxSurfacePorts];
int16_t SurfaceComPort[kMaxSurfacePorts];

uint8_t NumSurfacePorts = kMaxSurfacePorts;
// Owned here: OpenSurfacePorts creates the objects and FreePorts deletes them. An entry is null
// while its port is not open.
tComPort* SurfacePorts[kMaxSurfacePorts];
std::atomic<bool> SurfacePortsOpen{false};
bool SurfaceRawReceive = false;
std::atomic<uint16_t> SurfaceDeviceType[kMaxSurfacePorts];
uint8_t SurfaceDeviceStatus[kMaxSurfacePorts];
uint16_t SurfaceCodeVersion[kMaxSurfacePorts];
// Checks left before a silent port counts as offline. Replies to the 0x04 poll raise it to at
// least 10, and PerSecondCheck takes 1 off each time.
std::atomic<uint16_t> SurfaceAliveCount[kMaxSurfacePorts];
// Checks in a row that a boot port has left unanswered; an acknowledge byte or a reply to the 0x04
// poll sets it back to 0.
std::atomic<uint8_t> SurfaceMissCount[kMaxSurfacePorts];
uint16_t SurfaceTemperature[kMaxSurfacePorts];
std::atomic<uint16_t> SurfaceBootPorts{0};
std::atomic<uint16_t> SurfaceAutoBaudPorts{0};
std::atomic<uint16_t> SurfaceBootAnswerPorts{0};
std::atomic<bool> SurfacePollingSuspended{false};
uint16_t SurfaceChecksumErrorPorts = 0;
std::atomic<uint8_t> TimecodePort{0};
std::atomic<uint8_t> SwitcherPort{0};
std::atomic<uint8_t> LocalIOPort{0};
uint8_t SmartKeysPort = 5;
bool SwitcherSide = false;
// A 0 marks a free entry, here and in RelayBoardPorts.
uint8_t MIDIPorts[3];
uint8_t MIDIPortCount = 0;
uint8_t RelayBoardPorts[4];
int32_t RelayCount = 16;
uint8_t SwitcherStatus = 9;
// Entries 0 to 5 come from the '\\' message, 6 to 13 from the 'S' message.
uint8_t PSUReadings[14];
std::atomic<bool> TimerMessagesSuspended{false};
std::atomic<sys::HWND> SurfaceMainWindow{0};

// Called on each timer tick and also by InitialiseSurfacePorts on its caller's thread, so the
// target has to cope with both.
std::function<void()> SurfaceServiceProc;

namespace {

constexpr uint8_t kAck = 0xAA;
constexpr uint8_t kNak = 0xCC;

// A lone 0xCC is also what a TI boot loader answers; 0xAA from the same
// port means its program runs again.
void NoteBootLoaderAnswer(int port, bool bootAnswer) {
  const uint16_t bit = static_cast<uint16_t>(1u << port);
  if (bootAnswer)
    SurfaceBootAnswerPorts.fetch_or(bit);
  else
    SurfaceBootAnswerPorts.fetch_and(static_cast<uint16_t>(~bit));
}

// The longest length byte a board may send (a payload of 127 bytes).
constexpr uint8_t kMaxReceivedLength = 128;
constexpr int kDefaultBaudRate = 102400;
constexpr const char* kSection = "SerialPorts";
// 65535: no board of any kind was ever seen there.
constexpr uint16_t kInitialDeviceTypes[kMaxSurfacePorts] = {
    sbMV5Master, sbMV5Surface, sbMV5Surface, sbMV5LocalIO, sbMV5PowerCon, sbMV5Macros, 65535, 65535};
constexpr uint16_t kNoDevice = sbNoBoard;
constexpr uint32_t kLinkPeriodMs = 10;
constexpr uint32_t kStartWaitMs = 55;
constexpr int kFlushBytes = 128;
// First parameter of the link's log messages (2279). Readers that take a
// port number from it (the service programs) add 255's lines as they are;
// the port is in the text.
constexpr uintptr_t kLinkLogParam = 255;

// The overload alerts of the link.
constexpr uint8_t kOverloadSend = 133;
constexpr uint8_t kOverloadSendNoWait = 137;
constexpr uint8_t kOverloadBoardRefused = 138;
constexpr uint8_t kOverloadBoardReset = 139;

// Texts the timer thread has for MessageProc wait here until the GUI thread
// takes them; the timer posts a message to the link's own window for it.
constexpr sys::UINT kLinkTextMessage = sys::WM_USER + 2;
std::mutex gTextLock;
std::deque<std::string> gTexts;
// Created before the timer starts and released after it is stopped, since PostLinkText reads it on
// the timer thread.
sys::HWND gLinkWindow = 0;

mmtimer::TPeriodicTimer gTimer;
std::atomic<uint32_t> gPeriodMs{kLinkPeriodMs};
// Ticks until the next per-second check; the timer thread's own.
std::atomic<uint32_t> gCheckCountdown{0};

// The last received value of each supply reading: a reading changes only
// when two messages in a row agree.
uint8_t gPSULastReceived[14];


bool ValidPort(int port) { return port >= 0 && port < NumSurfacePorts && port < kMaxSurfacePorts; }

// The range test comes before the shift, so a port outside 0 to 15 is simply not in the set.
bool InSet(uint16_t set, int port) { return port >= 0 && port < 16 && (set & (1u << port)) != 0; }

bool SerialOn() { return Logging.Serial.load(); }
bool SerialOrErrorsOn() { return Logging.Serial.load() || Logging.SurfaceErrors.load(); }

void Overload(uint8_t code, int32_t param) { PostOverload(code, param); }

std::string Byte(const std::string& s, size_t i) { return std::to_string(static_cast<uint8_t>(s[i])); }

// An empty payload reads as code 0, which HandleLinkMessage ignores.
uint8_t Code(const std::string& payload) { return payload.empty() ? 0 : static_cast<uint8_t>(payload[0]); }

// Hands a text to MessageProc on the GUI thread without waiting.
void PostLinkText(const std::string& text) {
  {
    std::lock_guard<std::mutex> g(gTextLock);
    gTexts.push_back(text);
  }
  if (gLinkWindow) sys::PostMessage(gLinkWindow, kLinkTextMessage, 0, 0);
}

// Takes one text at a time under the lock and calls MessageProc outside it, so the handler can run
// for long without holding up the timer thread. It goes on until the queue is empty; a later
// window message may then find nothing to do.
void DeliverLinkTexts() {
  for (;;) {
    std::string text;
    {
      std::lock_guard<std::mutex> g(gTextLock);
      if (gTexts.empty()) return;
      text = std::move(gTexts.front());
      gTexts.pop_front();
    }
    if (MessageProc) MessageProc(text);
  }
}

std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// The log gets every port error, while MessageProc gets it only if serial or error logging is on.
void SurfacePortError(const std::string& text) {
  LogLine("Surface " + text);
  if (SerialOrErrorsOn() && MessageProc) MessageProc(NowText() + " Surface " + text);
}

// A blank and the number in decimal.
void AppendNumber(std::string& line, size_t value) {
  line += ' ';
  line += std::to_string(value);
}

// The log line of a sent frame: prefix, then the length byte and up to 15
// payload bytes, then the checksum in parentheses.
std::string OutLogLine(const std::string& prefix, const std::string& frame) {
  std::string line = prefix + " out:";
  const size_t len = static_cast<uint8_t>(frame[0]);
  AppendNumber(line, len);
  if (len == 0) return line;
  // The length byte counts itself and the payload, so the checksum sits at index len. Payload 0x0A
  // on port 0 is logged as "port 0 out: 2 10 (12)".
  for (size_t i = 1; i < len && i <= 15; ++i) AppendNumber(line, static_cast<uint8_t>(frame[i]));
  line += " (";
  line += Byte(frame, len);
  line += ')';
  return line;
}

// Keeps the codes that PerSecondCheck repeats, and 0x07, out of the log when they are sent by the
// waiting path.
bool LoggedOut(uint8_t code) {
  return code != 0x04 && code != 0x07 && code != 0x44 && code != 0x58 && code != 0x5C;
}

bool LoggedIn(uint8_t code) {
  return code != 0x04 && code != 0x07 && code != 0x0F && code != '=' && code != 'R' && code != 'S' &&
         code != '[' && code != '\\';
}

// Sending. The timer thread takes the non-waiting path: it never logs
// (its messages are the polls, which are never logged) and never waits for
// room.
enum class SendMode { Wait, Timer };

// The common path of framed messages. It gives false for a bad port, a payload over 254 bytes, a
// closed link, a disabled port or a frame that was not queued in full; only the last of these
// raises the overload alert.
bool QueueFrame(int port, const std::string& payload, SendMode mode, const char* logPrefix, uint8_t overload) {
  if (!ValidPort(port)) return false;
  const std::string frame = SurfaceFrame(payload);
  if (frame.empty()) return false;
  // Logging comes before the test for an open link, so messages sent while the link is closed
  // still show in the log.
  if (mode == SendMode::Wait && SerialOn() && !payload.empty() && LoggedOut(Code(payload)))
    SendLogText(OutLogLine(logPrefix + std::to_string(port), frame), kLinkLogParam);
  if (!SurfacePortsOpen.load() || !SurfacePortEnabled(port)) return false;
  tComPort* p = SurfacePorts[port];
  if (!p) return true;  // an enabled port that could not be opened counts as sent
  const int32_t n = static_cast<int32_t>(frame.size());
  const int32_t queued = mode == SendMode::Wait ? p->Send(frame.data(), n) : p->TrySend(frame.data(), n);
  if (queued != n) {
    Overload(overload, port);
    return false;
  }
  return true;
}

bool TimerSend(int port, const std::string& payload) {
  return QueueFrame(port, payload, SendMode::Timer, "port ", kOverloadSend);
}

// Unframed bytes ("UU", the flush).
void SendRawBytes(int port, const std::string& bytes, SendMode mode) {
  // Nothing is reported back: bytes for a closed, disabled or missing port are dropped.
  if (!ValidPort(port) || !SurfacePortsOpen.load() || !SurfacePortEnabled(port)) return;
  tComPort* p = SurfacePorts[port];
  if (!p) return;
  const int32_t n = static_cast<int32_t>(bytes.size());
  if (mode == SendMode::Wait)
    p->Send(bytes.data(), n);
  else
    p->TrySend(bytes.data(), n);
}

std::string PortTag(int port) {
  return std::to_string(port) + ": COM" + std::to_string(SurfaceComPort[port]);
}

// Refuses what was received: reason 1 for a bad length, 0 for a bad checksum. The input queue is
// cleared because the start of the next frame can no longer be told from the rest of the bad one.
// The port object must exist. Display boards are sent "D9" as well.
void Nak(int port, uint8_t reason) {
  SurfacePorts[port]->ClearInputQueue();
  if (!SendSurfaceMessage(port, std::string{'\x01', static_cast<char>(reason)}) && SerialOrErrorsOn() &&
      MessageProc)
    MessageProc(PortTag(port) + " Nack Transmit Failed");
  if (IsDisplayBoardType(SurfaceDeviceType[port].load())) SendSurfaceMessage(port, "D9");
}

// Reads one message of a port; link control bytes before it are consumed.
bool ReceiveSurfaceRaw(int port, std::string& payload) {
  tComPort* p = SurfacePorts[port];
  if (!p) return false;
  // Raw mode skips the decoder and drops the last byte it reads: five bytes give a payload of
  // four.
  if (SurfaceRawReceive) {
    const int32_t n = p->ReceivingCount();
    if (n <= 1) return false;
    std::string bytes(static_cast<size_t>(n), '\0');
    const int32_t got = p->Receive(bytes.data(), n);
    if (got <= 1) return false;
    payload = bytes.substr(0, static_cast<size_t>(got) - 1);
    return true;
  }
  // A frame is taken only once it is whole: until then its bytes wait in
  // the port's queue, where a clear of the queue drops them. The decoder is
  // therefore between frames whenever this returns.
  tSurfaceFrameDecoder decoder;
  uint8_t b;
  while (p->PeekNextByte(b)) {
    // Peeking leaves the bytes queued until the whole item is there: a lead byte of 5 needs 6
    // bytes waiting. Once a frame has begun the test is passed over and the rest is read.
    if (decoder.Idle() && p->ReceivingCount() < tSurfaceFrameDecoder::ItemBytes(b)) return false;
    p->Receive(&b, 1);
    tSurfaceRxItem item = decoder.Feed(b);
    switch (item.Kind) {
      case tSurfaceRxKind::None:
        continue;
      case tSurfaceRxKind::Ack:
      case tSurfaceRxKind::Nak:
        // Only an acknowledge clears the miss count; the other control byte marks the port as
        // answering from its boot loader.
        if (item.Kind == tSurfaceRxKind::Ack) SurfaceMissCount[port] = 0;
        NoteBootLoaderAnswer(port, item.Kind == tSurfaceRxKind::Nak);
        if (SerialOn() && MessageProc)
          MessageProc("WS " + std::to_string(port) + " in: " + std::to_string(item.Value));
        continue;
      case tSurfaceRxKind::BadLength:
        if (SerialOrErrorsOn() && MessageProc)
          MessageProc(PortTag(port) + " Invalid Length received: " + std::to_string(item.Value));
        Nak(port, 1);
        return false;
      case tSurfaceRxKind::BadChecksum:
        // The first checksum error of a port is not shown.
        if (InSet(SurfaceChecksumErrorPorts, port) && SerialOrErrorsOn() && MessageProc) {
          std::string text = PortTag(port) + " Invalid CheckSum received: ";
          for (size_t i = 0; i < item.Bytes.size(); ++i) text += Byte(item.Bytes, i) + " ";
          text += " correct checksum: " + std::to_string(item.Value);
          MessageProc(text);
        }
        // Set after the test above, so the second error is the first one shown. The bit stays
        // until InitialiseSurfaceLinkUnit.
        SurfaceChecksumErrorPorts = static_cast<uint16_t>(SurfaceChecksumErrorPorts | (1u << port));
        Nak(port, 0);
        return false;
      case tSurfaceRxKind::Frame:
        payload = std::move(item.Bytes);
        return true;
    }
  }
  return false;
}

// Entry 0 is kept for a board of the reserved kind; others go to entries 1 and 2, and a port
// already listed is not added again. The count is the highest entry used plus one, so an ordinary
// board found first lands in entry 1 and makes the count 2 while entry 0 is still free.
void AddMIDIPort(int port, int type) {
  const uint8_t n = static_cast<uint8_t>(port);
  int slot = -1;
  if (SurfaceBoardIn(type, sbsMIDIReserved) && MIDIPorts[0] == 0)
    slot = 0;
  else if (MIDIPorts[1] == 0 && MIDIPorts[0] != n)
    slot = 1;
  else if (MIDIPorts[2] == 0 && MIDIPorts[0] != n && MIDIPorts[1] != n)
    slot = 2;
  if (slot < 0) return;
  MIDIPorts[slot] = n;
  if (MIDIPortCount < slot + 1) MIDIPortCount = static_cast<uint8_t>(slot + 1);
}

// Boards are listed in the order they answer, and a repeated reply from a listed port changes
// nothing. The second board makes RelayCount 32; with all four entries taken a further board is
// ignored.
void AddRelayBoard(int port) {
  const uint8_t n = static_cast<uint8_t>(port);
  int free = -1;
  for (int i = 0; i < 4; ++i)
    if (RelayBoardPorts[i] == 0) {
      free = i;
      break;
    }
  if (free < 0) return;
  for (int i = 0; i < free; ++i)
    if (RelayBoardPorts[i] == n) return;
  RelayBoardPorts[free] = n;
  RelayCount = 16 * (free + 1);
}

// Takes in the reply to the 0x04 poll: status, board type and two version bytes follow the code.
// Replies shorter than three bytes are ignored and a missing version byte reads as 0. The type
// decides which roles the port is given.
void HandleAYTReply(int port, const std::string& m) {
  if (m.size() < 3) return;
  auto at = [&](size_t i) -> uint8_t { return i < m.size() ? static_cast<uint8_t>(m[i]) : 0; };
  const uint8_t status = at(1), type = at(2), v1 = at(3), v2 = at(4);
  SurfaceDeviceStatus[port] = status;
  SurfaceDeviceType[port] = type;
  const uint8_t n = static_cast<uint8_t>(port);
  const tSurfaceBoardInfo* board = FindSurfaceBoard(type);
  const uint16_t sets = board ? board->Sets : 0;
  if (sets & sbsFamilyLocalIO) {
    // A family's local IO unit plays its roles only as the first local IO.
    if (LocalIOPort.load() == 0) {
      LocalIOPort = n;
      TimecodePort = n;
      AddMIDIPort(port, type);
      if (sets & sbsRelays) AddRelayBoard(port);
      if (sets & sbsLocalIOStart) SendSurfaceMessage(port, std::string{'\x0E', '\x00'});
    }
  } else {
    if (sets & sbsTimecode) TimecodePort = n;
    if (sets & sbsMIDI) AddMIDIPort(port, type);
    if (sets & sbsSmartKeys) SmartKeysPort = n;
    if ((sets & sbsSmartKeysWhenNone) && SmartKeysPort == 0) SmartKeysPort = n;
    if (sets & sbsRelays) AddRelayBoard(port);
    if (sets & sbsLocalIO) LocalIOPort = n;
    if (sets & sbsSwitcher) {
      SwitcherPort = n;
      // For a switcher board the top bit of the last byte carries the side, which SendSurfaceMode
      // uses later.
      SwitcherSide = (v2 & 0x80) != 0;
    }
  }
  // Version bytes 2 and 5 are stored as 2 * 256 + 5 = 517, which SurfacePortVersionStr shows as
  // "2.5".
  SurfaceCodeVersion[port] = (sets & sbsTwoByteVersion) ? static_cast<uint16_t>(v1 * 256 + v2) : v1;
  // Raises the count but does not lower it, so the 20 given at the start is kept.
  if (SurfaceAliveCount[port].load() < 10) SurfaceAliveCount[port] = 10;
  SurfaceMissCount[port] = 0;
}

// Values start at m[1], after the code. If 40, 41 and 41 arrive in turn, the reading becomes 41
// with the third message. A short message updates just the values it has.
void Debounce(const std::string& m, int first, int count) {
  for (int i = 0; i < count && static_cast<size_t>(i) + 1 < m.size(); ++i) {
    const uint8_t v = static_cast<uint8_t>(m[static_cast<size_t>(i) + 1]);
    const int k = first + i;
    if (v == gPSULastReceived[k]) PSUReadings[k] = v;
    gPSULastReceived[k] = v;
  }
}

void HandleLinkMessage(int port, const std::string& m) {
  switch (Code(m)) {
    case 0x01: {
      const uint8_t reason = m.size() > 1 ? static_cast<uint8_t>(m[1]) : 0;
      // The zeros go out without a frame; a single zero byte is also what SurfaceFrame makes of an
      // empty payload.
      SendRawBytes(port, std::string(kFlushBytes, '\0'), SendMode::Wait);
      // The reason goes in the upper half: reason 1 on port 3 gives 65539.
      Overload(kOverloadBoardRefused, reason * 65536 + port);
      break;
    }
    case 0x02:
      Overload(kOverloadBoardReset, port);
      break;
    case 0x04:
      HandleAYTReply(port, m);
      break;
    case '=':
      if (m.size() > 1) SurfaceTemperature[port] = static_cast<uint8_t>(m[1]);
      break;
    case 'R':
      if (m.size() > 1) SwitcherStatus = static_cast<uint8_t>(m[1]);
      break;
    case 'S':
      Debounce(m, 6, 8);
      break;
    case '\\':
      Debounce(m, 0, 6);
      break;
    default:
      break;
  }
}

// Once a second on the timer thread.
void PerSecondCheck() {
  // While polling is suspended the alive counts stand still too, so no port goes offline for lack
  // of polls.
  if (SurfacePollingSuspended.load()) return;
  for (int n = 0; n < NumSurfacePorts && n < kMaxSurfacePorts; ++n) {
    if (!SurfacePortEnabled(n)) continue;
    // A boot port whose alive count has run out is still polled for three more checks. From the
    // fourth miss its queues are emptied and the polls stop, with "UU" sent instead where the port
    // is in SurfaceAutoBaudPorts.
    if (SurfaceAliveCount[n].load() == 0 && InSet(SurfaceBootPorts.load(), n)) {
      const uint8_t misses = static_cast<uint8_t>(SurfaceMissCount[n].load() + 1);
      SurfaceMissCount[n] = misses;
      if (misses > 3) {
        // This is the timer thread, so the text is queued for the GUI thread instead of calling
        // MessageProc directly.
        if (SerialOn() && SurfaceComPort[n] >= 0)
          PostLinkText("Serial Port " + std::to_string(n) + " response timeout");
        if (tComPort* p = SurfacePorts[n]) {
          p->ClearInputQueue();
          p->ClearOutputQueue();
        }
        if (InSet(SurfaceAutoBaudPorts.load(), n)) SendRawBytes(n, "UU", SendMode::Timer);
        continue;
      }
    }
    TimerSend(n, "\x04");
    if (IsDisplayBoardType(SurfaceDeviceType[n].load())) TimerSend(n, "D=");
    if (n == SwitcherPort.load()) TimerSend(n, "\\");
    if (n == LocalIOPort.load()) TimerSend(n, "X");
    // A reply may raise the count on another thread at the same moment. The exchange then fails,
    // reloads the count and tries again; the test for 0 keeps it from wrapping.
    uint16_t alive = SurfaceAliveCount[n].load();
    while (alive > 0 && !SurfaceAliveCount[n].compare_exchange_weak(alive, static_cast<uint16_t>(alive - 1))) {
    }
  }
}

void FreePorts() {
  for (int n = 0; n < kMaxSurfacePorts; ++n) {
    delete SurfacePorts[n];
    SurfacePorts[n] = nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void InitialiseSurfaceLinkUnit() {
  NumSurfacePorts = kMaxSurfacePorts;
  SurfacePortsOpen = false;
  SurfaceRawReceive = false;
  for (int n = 0; n < kMaxSurfacePorts; ++n) {
    // The pointers are cleared without deleting anything, so open ports must have been closed by
    // StopSurfaceLink before.
    SurfacePorts[n] = nullptr;
    SurfaceBaudRate[n] = kDefaultBaudRate;
    SurfaceComPort[n] = -1;
    SurfaceDeviceType[n] = kInitialDeviceTypes[n];
    SurfaceDeviceStatus[n] = 0;
    SurfaceCodeVersion[n] = 0;
    SurfaceAliveCount[n] = 0;
    SurfaceMissCount[n] = 0;
    SurfaceTemperature[n] = 0;
  }
  SurfaceEnabledMask = 255;
  SurfaceBootPorts = 0;
  SurfaceAutoBaudPorts = 0;
  SurfaceBootAnswerPorts = 0;
  SurfacePollingSuspended = false;
  SurfaceChecksumErrorPorts = 0;
  TimecodePort = 0;
  SwitcherPort = 0;
  LocalIOPort = 0;
  SmartKeysPort = 5;
  SwitcherSide = false;
  for (uint8_t& p : MIDIPorts) p = 0;
  MIDIPortCount = 0;
  for (uint8_t& p : RelayBoardPorts) p = 0;
  RelayCount = 16;
  SwitcherStatus = 9;
  for (int i = 0; i < 14; ++i) PSUReadings[i] = gPSULastReceived[i] = 0;
  TimerMessagesSuspended = false;
  SurfaceMainWindow = 0;
  gCheckCountdown = 0;

  // The path has to be set before ReadSerialIni, which opens this file.
  SerialIniFile = sys::IncludeTrailingPathDelimiter(sys::ProgramFolder()) + "Serial.ini";
  ReadSerialIni();
  InitialiseEApiLibrary();
}

void FinaliseSurfaceLinkUnit() {
  if (SurfacePortsOpen.load() || gTimer.Running()) StopSurfaceLink();
  // Also frees ports that OpenSurfacePorts opened without the link being started; after
  // StopSurfaceLink the entries are null and this does nothing.
  FreePorts();
  SerialIniFile.clear();
}

void ReadSerialIni() {
  ini::TIniFile f(SerialIniFile);
  SurfaceEnabledMask = static_cast<uint16_t>(f.ReadInteger(kSection, "EnabledMask", 255));
  for (int n = 0; n < kMaxSurfacePorts; ++n) {
    const std::string text = f.ReadString(kSection, "BaudRate" + std::to_string(n), "102400");
    int32_t baud = kDefaultBaudRate;
    // The whole text must be a positive decimal number: "9600x" stops at the x and leaves the
    // default. An empty or oversized text makes stol throw, with the same result.
    try {
      size_t used = 0;
      const long v = std::stol(text, &used, 10);
      if (used == text.size() && v > 0 && v <= INT32_MAX) baud = static_cast<int32_t>(v);
    } catch (...) {
    }
    SurfaceBaudRate[n] = baud;
    SurfaceComPort[n] = static_cast<int16_t>(f.ReadInteger(kSection, "ComPort" + std::to_string(n), -1));
  }
  // Where each COM number's device is (pseudo-terminals in tests and demo runs).
  serial::LoadComDevices(SerialIniFile);
}

void WriteSerialIni() {
  ini::TIniFile f(SerialIniFile);
  f.WriteInteger(kSection, "EnabledMask", SurfaceEnabledMask.load());
  for (int n = 0; n < kMaxSurfacePorts; ++n) {
    f.WriteString(kSection, "BaudRate" + std::to_string(n), std::to_string(SurfaceBaudRate[n]));
    f.WriteInteger(kSection, "ComPort" + std::to_string(n), SurfaceComPort[n]);
  }
}

// True if at least one port is open, counting those from an earlier call. A port that fails is
// reported and stays null, and the others are still tried.
bool OpenSurfacePorts(bool flowControl) {
  bool any = false;
  for (int n = 0; n < NumSurfacePorts && n < kMaxSurfacePorts; ++n) {
    if (SurfacePorts[n]) {
      any = true;  // already open
      continue;
    }
    if (!SurfacePortEnabled(n) || SurfaceComPort[n] < 0) continue;
    try {
      SurfacePorts[n] = new tComPort(SurfaceComPort[n], SurfaceBaudRate[n], flowControl);
    } catch (const std::exception&) {
      if (MessageProc) MessageProc("Cannot open ComPort " + std::to_string(SurfaceComPort[n]));
      continue;
    }
    SurfacePorts[n]->SetErrorMessage(SurfacePortError);
    any = true;
  }
  return any;
}

// Blocks for the start wait at its end. The window and the ports must exist before the timer
// starts, because the timer's procedure uses both.
void StartSurfaceLink(sys::HWND mainWindow, bool rawReceive, bool flowControl) {
  if (SurfaceMainWindow.load() == 0) SurfaceMainWindow = mainWindow;
  if (!gLinkWindow)
    gLinkWindow = sys::AllocateHWnd([](sys::TMessage& m) {
      if (m.Msg == kLinkTextMessage) DeliverLinkTexts();
    });
  SurfaceRawReceive = rawReceive;
  SurfacePortsOpen = OpenSurfacePorts(flowControl);
  // Ordinary ports get 20 checks in which to answer. Boot ports keep their count, normally 0, so
  // that PerSecondCheck counts their misses.
  for (int n = 0; n < NumSurfacePorts && n < kMaxSurfacePorts; ++n)
    if (SurfacePortEnabled(n) && !InSet(SurfaceBootPorts.load(), n)) SurfaceAliveCount[n] = 20;
  StartMMTimer(kLinkPeriodMs, SurfaceTimerProc);
  DelayMS(kStartWaitMs);
}

void InitialiseSurfacePorts() {
  // Ordinary ports get the 0x0A message and auto-baud boot ports the unframed "UU"; other boot
  // ports are sent nothing.
  for (int n = 0; n < NumSurfacePorts && n < kMaxSurfacePorts; ++n) {
    if (!SurfacePortEnabled(n)) continue;
    const bool boot = InSet(SurfaceBootPorts.load(), n);
    if (!boot)
      SendSurfaceMessage(n, "\x0A");
    else if (InSet(SurfaceAutoBaudPorts.load(), n))
      SendRawBytes(n, "UU", SendMode::Wait);
  }
  if (SurfaceServiceProc) SurfaceServiceProc();
  DelayMS(kStartWaitMs);
}

// The timer goes first, since its procedure uses the ports that FreePorts deletes. Texts still
// queued are delivered before the window goes.
void StopSurfaceLink() {
  StopMMTimer();
  SurfacePortsOpen = false;
  FreePorts();
  if (gLinkWindow) {
    DeliverLinkTexts();
    sys::DeallocateHWnd(gLinkWindow);
    gLinkWindow = 0;
  }
}

bool SendSurfaceMessage(int port, const std::string& payload) {
  return QueueFrame(port, payload, SendMode::Wait, "port ", kOverloadSend);
}

// Sends only into an empty output queue and gives false otherwise. An enabled port that is not
// open counts as idle and its message as sent.
bool SendSurfaceMessageNoWait(int port, const std::string& payload) {
  if (!ValidPort(port) || !SurfacePortsOpen.load() || !SurfacePortEnabled(port) || !SurfacePortIdle(port))
    return false;
  return QueueFrame(port, payload, SendMode::Wait, "WS ", kOverloadSendNoWait);
}

// Ports are tried from 0 upwards and the first message found ends the search, so callers repeat
// the call until it gives false. Without a message destination is empty and port is unchanged.
bool ReceiveSurfaceMessage(int& port, std::string& destination, int maxLength) {
  destination.clear();
  std::string m;
  int n = 0;
  bool found = false;
  for (; n < NumSurfacePorts && n < kMaxSurfacePorts; ++n) {
    if (ReceiveSurfaceRaw(n, m)) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  // Only the caller's copy is cut to maxLength; the log and HandleLinkMessage below use the whole
  // message.
  destination = m.substr(0, maxLength < 0 ? 0 : static_cast<size_t>(maxLength));
  if (SerialOn() && !m.empty() && LoggedIn(Code(m))) {
    std::string line = "WS " + std::to_string(n) + " in:";
    AppendNumber(line, m.size());
    for (size_t i = 0; i < m.size() && i < 15; ++i) AppendNumber(line, static_cast<uint8_t>(m[i]));
    SendLogText(line, kLinkLogParam);
  }
  HandleLinkMessage(n, m);
  port = n;
  return true;
}

// Output still waiting is thrown away so that the poll does not queue behind it. The result tells
// whether anything was discarded, not whether the poll was sent.
bool SendAYT(int port) {
  if (!ValidPort(port) || !SurfacePortEnabled(port)) return false;
  bool discarded = false;
  if (tComPort* p = SurfacePorts[port]) {
    if (p->SendingCount() > 0) {
      p->ClearOutputQueue();
      discarded = true;
    }
  }
  SendSurfaceMessage(port, "\x04");
  return discarded;
}

// The byte sent is 1 when mode equals SwitcherSide and 0 when they differ. The switcher gets it
// under code 0x06 first, then each enabled port under 0x05.
void SendSurfaceMode(bool mode, bool toSwitcher) {
  const bool v = mode ? SwitcherSide : !SwitcherSide;
  const char c = v ? '\x01' : '\x00';
  if (toSwitcher && SwitcherPort.load() != 0) SendSurfaceMessage(SwitcherPort.load(), std::string{'\x06', c});
  for (int n = 0; n < NumSurfacePorts && n < kMaxSurfacePorts; ++n)
    if (SurfacePortEnabled(n)) SendSurfaceMessage(n, std::string{'\x05', c});
}

// Blocks the caller for four seconds between the reset and the first messages, and then for the
// wait in InitialiseSurfacePorts.
void RestartSurface() {
  ResetSurfaceHardware();
  sys::Sleep(4000);
  InitialiseSurfacePorts();
}

void ResetSurfaceHardware() {
  StrobeSurfaceResetLine();
}

bool SurfacePortOnline(int port) {
  return ValidPort(port) && SurfacePortEnabled(port) && SurfaceDeviceType[port].load() != kNoDevice &&
         SurfaceAliveCount[port].load() > 0;
}

// Gives every enabled port ten more checks, boot ports included, which brings back the polls that
// PerSecondCheck had stopped.
void ResetSurfaceRetries() {
  for (int n = 0; n < kMaxSurfacePorts; ++n)
    if (SurfacePortEnabled(n)) SurfaceAliveCount[n] = 10;
}

bool SurfacePortEnabled(int port) { return InSet(SurfaceEnabledMask.load(), port); }

void SetSurfacePortEnabled(int port, bool flag) {
  if (port < 0 || port > 15) return;
  const uint16_t bit = static_cast<uint16_t>(1u << port);
  if (flag)
    SurfaceEnabledMask.fetch_or(bit);
  else
    SurfaceEnabledMask.fetch_and(static_cast<uint16_t>(~bit));
}

bool SurfacePortIdle(int port) {
  if (!ValidPort(port) || !SurfacePorts[port]) return true;
  return SurfacePorts[port]->SendingCount() == 0;
}

uint8_t SurfaceRxQueueUsed(int port) {
  return ValidPort(port) && SurfacePorts[port] ? SurfacePorts[port]->ReceiveSpaceUsed() : 0;
}

uint8_t SurfaceTxQueueUsed(int port) {
  return ValidPort(port) && SurfacePorts[port] ? SurfacePorts[port]->SendSpaceUsed() : 0;
}

// Version 0 means none is known yet and gives an empty text.
std::string SurfacePortVersionStr(int port) {
  if (port < 0 || port >= kMaxSurfacePorts) return std::string();
  const uint16_t v = SurfaceCodeVersion[port];
  if (v == 0) return std::string();
  if (SurfaceBoardIn(SurfaceDeviceType[port].load(), sbsTwoByteVersion))
    return std::to_string(v >> 8) + "." + std::to_string(v & 0xFF);
  return std::to_string(v);
}

std::string SurfaceSectionName(int deviceType) {
  if (const tSurfaceBoardInfo* board = FindSurfaceBoard(deviceType)) return std::string(board->Name);
  return std::to_string(deviceType);
}

bool IsDisplayBoardType(int t) { return SurfaceBoardIn(t, sbsDisplayBoard); }

// The length byte counts itself and the payload, and the checksum is the sum of both modulo 256:
// "D9" becomes 3, 68, 57, 128. The limit of 254 keeps the length within a byte; a longer payload
// gives an empty string, which QueueFrame takes as a failure.
std::string SurfaceFrame(const std::string& payload) {
  if (payload.empty()) return std::string(1, '\0');
  if (payload.size() > 254) return std::string();
  std::string f;
  f.reserve(payload.size() + 2);
  const uint8_t len = static_cast<uint8_t>(payload.size() + 1);
  f.push_back(static_cast<char>(len));
  uint8_t sum = len;
  for (char c : payload) {
    f.push_back(c);
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  }
  f.push_back(static_cast<char>(sum));
  return f;
}

// Takes one byte and gives an item of kind None until something is complete. The control bytes
// 0xAA and 0xCC count as such only between frames; both exceed the longest length allowed, so they
// cannot be mistaken for a lead byte. Inside a frame they are plain data.
tSurfaceRxItem tSurfaceFrameDecoder::Feed(uint8_t byte) {
  tSurfaceRxItem item;
  if (frame_.empty()) {
    if (byte == kAck || byte == kNak) {
      item.Kind = byte == kAck ? tSurfaceRxKind::Ack : tSurfaceRxKind::Nak;
      item.Value = byte;
    } else if (byte > kMaxReceivedLength) {
      item.Kind = tSurfaceRxKind::BadLength;
      item.Value = byte;
    } else if (byte > 1) {
      frame_.push_back(static_cast<char>(byte));  // a length: a frame begins
    }
    // 0 and 1 are fillers (a length of 1 would hold no message).
    return item;
  }
  frame_.push_back(static_cast<char>(byte));
  const size_t len = static_cast<uint8_t>(frame_[0]);
  // A frame is whole at length + 1 bytes: 2, 4, 6 is length 2, payload 4 and checksum 2 + 4.
  if (frame_.size() <= len) return item;
  uint8_t sum = 0;
  for (size_t i = 0; i < len; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(frame_[i]));
  if (sum == byte) {
    item.Kind = tSurfaceRxKind::Frame;
    item.Bytes = frame_.substr(1, len - 1);
  } else {
    item.Kind = tSurfaceRxKind::BadChecksum;
    // A bad frame is handed over with its length and checksum bytes, and Value is the sum that
    // would have matched.
    item.Bytes = std::move(frame_);
    item.Value = sum;
  }
  // Also needed after the move above, which leaves the string's content unspecified; Feed and Idle
  // rely on an empty frame_ between frames.
  frame_.clear();
  return item;
}

void tSurfaceFrameDecoder::Reset() { frame_.clear(); }

// Bytes to wait for, given a lead byte between frames: the length plus its checksum, or 1 for
// control bytes, fillers and bad lengths.
int tSurfaceFrameDecoder::ItemBytes(uint8_t lead) {
  return lead > 1 && lead <= kMaxReceivedLength ? lead + 1 : 1;
}

// If the timer already runs this gives true and ignores the new period and procedure. The zero
// countdown makes the first tick run the per-second check.
bool StartMMTimer(uint32_t periodMs, std::function<void()> procedure) {
  if (gTimer.Running()) return true;
  gPeriodMs = periodMs;
  gCheckCountdown = 0;
  return gTimer.Start(periodMs, std::move(procedure));
}

void StopMMTimer() { gTimer.Stop(); }

// Runs on the timer thread at every tick, so its sends use the path that does not wait.
void SurfaceTimerProc() {
  TickCount.fetch_add(1);
  if (SurfaceServiceProc) SurfaceServiceProc();
  if (!TimerMessagesSuspended.load()) {
    const sys::HWND wnd = SurfaceMainWindow.load();
    if (wnd) sys::PostMessage(wnd, sys::UM_TICK, 0, 0);
  }
  const uint32_t countdown = gCheckCountdown.load();
  if (countdown == 0) {
    PerSecondCheck();
    const uint32_t period = gPeriodMs.load();
    // With a period of 10 ms the countdown restarts at 100, and the next check comes 101 ticks
    // later. A period over 1000 gives 0, a check on every tick.
    gCheckCountdown = period ? 1000 / period : 100;
  } else {
    gCheckCountdown = countdown - 1;
  }
}
