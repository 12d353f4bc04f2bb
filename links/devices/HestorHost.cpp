/*
 * Frames, sends and decodes the serial messages of the engine host board and ties that board to
 * the engine link. Apart from the keep-alive thread's fixed bytes, outgoing messages pass through
 * SendMessage, which adds length and checksum. Incoming bytes go from ServiceReceive through
 * ReceiveMessage to ProcessMessage, which updates the public fields and raises the events.
 * ServiceAYT measures silence with a counter that an AYT reply resets. One file update can run at
 * a time, fed by the replies that ProcessMessage passes on. StartEngineHost and StopEngineHost own
 * the global board that the installed hooks look up.
 */
#include "links/devices/HestorHost.h"

#include <cstdio>

#include "core/lib/ComPorts.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleTypes.h"
#include "links/devices/DeviceIDs.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"

namespace {
constexpr int32_t kHostBaudRate = 115200;
// GetRecoveryState: polls of the reply, 100 ms apart.
constexpr int kRecoveryPolls = 21;
constexpr uint32_t kRecoveryPollMs = 100;

std::string DateTimeText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}
}  // namespace

// Owned by StartEngineHost and StopEngineHost; the hooks test it for null before use.
tHestorHost* EngineHost = nullptr;

// ---- tHestorHostAYTThread ----

tHestorHostAYTThread::tHestorHostAYTThread(tComPort* port) : ComPort(port) {
  // Started in the body, when every member is initialised, because Execute uses the port, the lock
  // and the flag at once.
  thread_ = std::thread([this] { Execute(); });
}

tHestorHostAYTThread::~tHestorHostAYTThread() { Stop(); }

// Setting the flag under the lock means that Execute either sees it in a test or is already
// waiting when the notify comes, so a stop does not cost a whole interval. A second call, as when
// the destructor follows an explicit Stop, finds the thread no longer joinable.
void tHestorHostAYTThread::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    terminated_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void tHestorHostAYTThread::Execute() {
  sys::SetThreadName("HostAYT");
  // A ready-made frame: length 2 (itself and the header), header 0, checksum 2 + 0 = 2. The thread
  // therefore needs nothing from tHestorHost but the port.
  static const uint8_t kAYT[3] = {2, HostMsg::AYT, 2};
  std::unique_lock<std::mutex> g(lock_);
  while (!terminated_) {
    // The lock is released for the send so that Stop can set its flag meanwhile. The first message
    // goes out at once, before the first wait.
    g.unlock();
    ComPort->Send(kAYT, 3);
    g.lock();
    wake_.wait_for(g, std::chrono::milliseconds(kIntervalMs), [this] { return terminated_; });
  }
}

// ---- tHestorHost ----

tHestorHost::tHestorHost(uint32_t comPortID, const std::string& name, bool logErrors, bool keepAliveThread)
    : HostName(name.substr(0, 30)), ComPortID(comPortID), LogErrors(logErrors), KeepAliveThread(keepAliveThread) {
  OpenComPort();
}

tHestorHost::~tHestorHost() { CloseComPort(); }

void tHestorHost::OpenComPort() {
  if (ComPortID == 0 || ComPort) return;
  try {
    ComPort = std::make_unique<tComPort>(static_cast<int32_t>(ComPortID), kHostBaudRate, true);
  } catch (const std::exception&) {
    LogError("Cannot open Engine Host COM port " + std::to_string(ComPortID));
    return;
  }
  if (KeepAliveThread) AYTThread = std::make_unique<tHestorHostAYTThread>(ComPort.get());
  ComPort->SetErrorMessage([this](const std::string& text) { LogError(text); });
}

void tHestorHost::CloseComPort() {
  // The keep-alive thread writes to the port: it ends first.
  AYTThread.reset();
  ComPort.reset();
}

// Adds, modulo 256, the length byte and up to as many bytes after it as it names. SendMessage
// calls this before the checksum is appended, so the whole string is summed: 2, 60 gives 62.
uint8_t tHestorHost::GetChecksum(const std::string& message) {
  if (message.empty()) return 0;
  size_t n = std::min<size_t>(message.size(), static_cast<uint8_t>(message[0]) + 1u);
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(message[i]));
  return sum;
}

std::string tHestorHost::MessageName(uint8_t header) {
  switch (header) {
    case HostMsg::AYT: return "AYT";
    case HostMsg::Restart: return "Restart";
    case HostMsg::Error: return "Error";
    case HostMsg::Boot: return "Boot";
    case HostMsg::Echo: return "Echo";
    case HostMsg::UpdateHostFPGA: return "UpdateHostFPGA";
    case HostMsg::UpdateUSBAudio: return "UpdateUSBAudio";
    case HostMsg::UpdateXMOS: return "UpdateXMOS";
    case HostMsg::Status: return "Status";
    case HostMsg::SampleRate: return "SampleRate";
    case HostMsg::ResetEngine: return "ResetEngine";
    case HostMsg::UpdateEngineFPGA: return "UpdateEngineFPGA";
    case HostMsg::SyncSource: return "SyncSource";
    case HostMsg::Temperature: return "Temperature";
    case HostMsg::Voltages: return "Voltages";
    case HostMsg::IPAddress: return "IPAddress";
    case HostMsg::SubnetMask: return "SubnetMask";
    case HostMsg::UDPorTCP: return "UDP/TCP";
    case HostMsg::SetDateTime: return "SetDateTime";
    case HostMsg::RecoveryState: return "RecoveryState";
    default: return std::to_string(header) + "?";
  }
}

// Expects the length byte in front, which ProcessMessage puts back for this call. The frame 2, 60
// is shown as "Status 60": the header appears by name and again as a number.
void tHestorHost::LogMessage(const std::string& prefix, const std::string& message) {
  if (!MessageProc || message.empty()) return;
  // message: length byte, header, data; every byte after the length shown.
  std::string text = DateTimeText() + " " + prefix;
  if (message.size() > 1) text += MessageName(static_cast<uint8_t>(message[1]));
  for (size_t at = 1; at < message.size(); ++at) text += " " + std::to_string(static_cast<uint8_t>(message[at]));
  MessageProc(text);
}

void tHestorHost::LogError(const std::string& text) {
  std::string line = HostName + " Host " + text;
  LogLine(line);
  if ((Logging || LogErrors) && MessageProc) MessageProc(DateTimeText() + " " + line);
}

void tHestorHost::SendError(uint8_t error) { SendData(HostMsg::Error, &error, 1); }

// The header takes one byte of the payload, so 252 data bytes are the most that also pass the
// limit in SendMessage.
void tHestorHost::SendData(uint8_t header, const void* data, int length) {
  if (length < 0 || length >= kMaxData) {
    LogError("Tx error: max message length exceeded");
    return;
  }
  std::string m(1, static_cast<char>(header));
  m.append(static_cast<const char*>(data), static_cast<size_t>(length));
  SendMessage(m);
}

void tHestorHost::SendMessage(const std::string& message) {
  // The length byte counts itself: a payload of 254 bytes would carry the
  // length 255, which the receiving side refuses as invalid.
  if (message.size() > kMaxPayload) {
    LogError("Tx error: max message length exceeded");
    return;
  }
  // The length leaves out the checksum: the payload 60 goes out as 2, 60, 62.
  std::string m(1, static_cast<char>(message.size() + 1));
  m += message;
  // Logged before the port is tested, so the traffic can be followed even when no port is open.
  if (Logging) LogMessage("  to " + HostName + ": ", m);
  if (!ComPort) return;
  m += static_cast<char>(GetChecksum(m));
  // Send returns how many bytes it queued. A short count is logged, and the message is not
  // repeated.
  int32_t queued = ComPort->Send(m.data(), static_cast<int32_t>(m.size()));
  if (queued < static_cast<int32_t>(m.size()))
    LogError("Tx error: " + std::to_string(queued) + " sent instead of " + std::to_string(m.size()));
}

// Peeks at the length and takes nothing until L + 1 bytes (the message and its checksum) are
// there, so a partial message stays in the port for the next call. The frame 2, 0, 2 returns the
// single byte 0.
std::string tHestorHost::ReceiveMessage() {
  if (!ComPort) return {};
  uint8_t L;
  if (!ComPort->PeekNextByte(L)) return {};
  // A length of 0 or 1 leaves no room for a header. Without a valid length the next message start
  // cannot be found, so the waiting input is dropped and the board is told.
  if (L <= 1 || L == 255) {
    LogError("Rx error: Invalid Length received: " + std::to_string(L));
    ComPort->ClearInputQueue();
    SendError(tu_LengthError);
    return {};
  }
  if (ComPort->ReceivingCount() <= L) return {};  // incomplete: wait
  std::string m(static_cast<size_t>(L) + 1, '\0');
  ComPort->Receive(m.data(), L + 1);
  uint8_t sum = 0;
  for (int i = 0; i < L; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(m[static_cast<size_t>(i)]));
  uint8_t got = static_cast<uint8_t>(m[L]);
  // The rest of the input is dropped too, because a damaged length byte would have cut this
  // message at the wrong place.
  if (sum != got) {
    std::string text = "Rx error: Invalid CheckSum received: ";
    for (int i = 0; i < L; ++i) text += std::to_string(static_cast<uint8_t>(m[static_cast<size_t>(i)])) + " ";
    text += std::to_string(got) + ", correct checksum: " + std::to_string(sum);
    LogError(text);
    ComPort->ClearInputQueue();
    SendError(tu_ChecksumError);
    return {};
  }
  return m.substr(1, static_cast<size_t>(L) - 1);
}

// Handles every complete message in one call. A refused frame also returns an empty string, so the
// loop ends there and reading resumes at the next call.
void tHestorHost::ServiceReceive() {
  finishedUpdater_.reset();
  for (;;) {
    std::string m = ReceiveMessage();
    if (m.empty()) break;
    ProcessMessage(m);
  }
}

// Stores identity and versions from the twelve status bytes. The FPGA version arrives with its
// groups in reverse order: if d[2] to d[11] hold "ABCDEFGHIJ", the stored text is "IJEFGHABCD".
void tHestorHost::ApplyStatus(const uint8_t d[12]) {
  StatusRequested = false;
  DeviceID = d[0];
  // Logged only while the stored version is 0, so a board that comes back after Clear is announced
  // again.
  if (FirmwareVersion == 0) LogLine(HostName + " Host version " + std::to_string(d[1]));
  FirmwareVersion = d[1];
  FPGAVersion.assign(10, ' ');
  FPGAVersion[0] = static_cast<char>(d[10]);
  FPGAVersion[1] = static_cast<char>(d[11]);
  for (int i = 0; i < 4; ++i) FPGAVersion[static_cast<size_t>(2 + i)] = static_cast<char>(d[6 + i]);
  for (int i = 0; i < 4; ++i) FPGAVersion[static_cast<size_t>(6 + i)] = static_cast<char>(d[2 + i]);
}

// m is header and data without length or checksum, and must not be empty; ServiceReceive stops
// before passing an empty one. Data bytes that did not arrive read as 0 through byte(i), so a
// short message never reads past its end.
void tHestorHost::ProcessMessage(const std::string& m) {
  if (Logging) LogMessage("from " + HostName + ": ", std::string(1, static_cast<char>(m.size() + 1)) + m);
  uint8_t header = static_cast<uint8_t>(m[0]);
  auto byte = [&m](size_t i) -> uint8_t { return i + 1 < m.size() ? static_cast<uint8_t>(m[i + 1]) : 0; };
  size_t dataBytes = m.size() - 1;
  switch (header) {
    case HostMsg::AYT:
      AYTFailCount = 0;
      // An AYT reply from a board without a known identity triggers one Status request;
      // StatusRequested holds back repeats until the answer or Clear resets it.
      if (DeviceID == 0 && !StatusRequested) {
        SendHeader(HostMsg::Status);
        StatusRequested = true;
      }
      break;
    case HostMsg::Error:
      // Clear sets DeviceID to 0, so the next AYT reply asks for the status again.
      Clear();
      LogError("Checksum error on message received by Host");
      break;
    case HostMsg::UpdateHostFPGA:
    case HostMsg::UpdateUSBAudio:
      // Both update headers lead to the same updater; without a running update the reply is
      // ignored.
      if (FileUpdater) FileUpdater->ReceiveMessage(m);
      break;
    case HostMsg::UpdateXMOS:
      if (fOnXMOSUpdateComplete) fOnXMOSUpdateComplete(byte(0));
      break;
    case HostMsg::Status: {
      uint8_t d[12];
      for (size_t i = 0; i < 12; ++i) d[i] = byte(i);
      ApplyStatus(d);
      break;
    }
    case HostMsg::SampleRate: {
      uint8_t port = byte(0);
      // The port indexes SampleRates, which has four entries, so a value above 3 is dropped, as is
      // a message without all four rate bytes. The rate comes low byte first: 80 BB 00 00 in hex
      // is 48000.
      if (port > hh_USBAudio || dataBytes < 5) break;
      uint32_t rate = byte(1) | static_cast<uint32_t>(byte(2)) << 8 | static_cast<uint32_t>(byte(3)) << 16 |
                      static_cast<uint32_t>(byte(4)) << 24;
      SampleRates[port] = rate;
      if (fOnSampleRateChange) fOnSampleRateChange(static_cast<tHestorPort>(port), rate);
      break;
    }
    case HostMsg::ResetEngine:
      if (fOnEngineResetComplete) fOnEngineResetComplete(byte(0));
      break;
    case HostMsg::UpdateEngineFPGA:
      if (fOnEngineFPGAUpdateComplete) fOnEngineFPGAUpdateComplete(byte(0));
      break;
    case HostMsg::Temperature:
      Temperature = byte(0);
      break;
    case HostMsg::Voltages:
      // Sent in tenths: 33 becomes 3.3.
      for (size_t i = 0; i < Voltages.size(); ++i) Voltages[i] = static_cast<float>(byte(i)) / 10.0f;
      break;
    case HostMsg::IPAddress:
      // The first byte becomes the lowest: 192, 168, 0, 1 is stored as 0x0100A8C0.
      IPAddress = byte(0) | static_cast<uint32_t>(byte(1)) << 8 | static_cast<uint32_t>(byte(2)) << 16 |
                  static_cast<uint32_t>(byte(3)) << 24;
      break;
    case HostMsg::SubnetMask:
      SubnetMask = byte(0) | static_cast<uint32_t>(byte(1)) << 8 | static_cast<uint32_t>(byte(2)) << 16 |
                   static_cast<uint32_t>(byte(3)) << 24;
      break;
    case HostMsg::UDPorTCP:
      UDPorTCP = byte(0) != 0;
      break;
    case HostMsg::RecoveryState: {
      RecoveryState = static_cast<int16_t>(byte(0) | byte(1) << 8);
      // Ends the wait in GetRecoveryState.
      RecoveryStateRequested = false;
      // ::Logging is the global logging record, not this object's flag of the same name. The cast
      // to uint16_t below keeps a negative state to four hex digits, which fit the buffer.
      if (::Logging.Recovery.load() && MessageProc) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<uint16_t>(RecoveryState));
        MessageProc(std::string("RecoveryState = ") + hex);
      }
      break;
    }
    default:
      break;
  }
}

// Forgets the board by applying an all-zero status. AYTFailCount is left alone, since ServiceAYT
// relies on it rising past its limit.
void tHestorHost::Clear() {
  if (ComPort) {
    ComPort->ClearInputQueue();
    ComPort->ClearOutputQueue();
  }
  const uint8_t zero[12] = {};
  ApplyStatus(zero);
  SampleRates.fill(0);
  Voltages.fill(0.0f);
  StatusRequested = false;
}

void tHestorHost::ServiceAYT() {
  if (!ComPort || !AYTActive) return;
  if (++AYTQFCount >= kTicksPerSecond) {
    AYTQFCount = 0;
    ++AYTFailCount;
    // Equality and not >=, because the count keeps rising while the board is silent: a later
    // second must not clear the state again.
    if (AYTFailCount == kTimeoutSeconds) {
      Clear();
      if (Logging) LogError("Response Timeout");
    }
    if (!KeepAliveThread) SendHeader(HostMsg::AYT);
  }
}

// Blocks the caller and looks once a millisecond. MicroTicks counts microseconds, hence the factor
// 1000. Without a port nothing is queued, so the answer is true.
bool tHestorHost::WaitSent(uint32_t timeoutMs) {
  if (!ComPort) return true;
  const uint64_t end = sys::MicroTicks() + uint64_t{timeoutMs} * 1000;
  while (!ComPort->AllSent()) {
    if (sys::MicroTicks() >= end) return false;
    sys::Sleep(1);
  }
  return true;
}

std::string tHestorHost::GetFPGAFilename() const {
  return HostName == "Hestor" || HostName == "VO12" ? "hestor_interface_fpga.bit" : "DAC32FPGA.bit";
}

// Loads and checks the image before any member changes, so a refusal leaves a running update and
// its finish event as they are. FinishEvent is not called for a refusal; the caller learns of it
// from the false result.
bool tHestorHost::StartFileUpdate(int header, const std::string& fileName, const std::string& what,
                                  tTivaUpdateEvent ProgressEvent, tTivaUpdateEvent FinishEvent) {
  // Update files keep their own names: the program folder is case-sensitive
  // here.
  std::string path = sys::IncludeTrailingPathDelimiter(sys::ProgramFolder()) + fileName;
  std::vector<uint8_t> image;
  if (!sys::FileExists(path) || !ReadImageFile(path, image)) {
    if (MessageProc) MessageProc("Cannot Update " + what + ": file " + path + " not found");
    return false;
  }
  std::string refused = CheckUpdateImage(image);
  if (!refused.empty() || FileUpdater) {
    if (refused.empty()) refused = "an update is already running";
    if (MessageProc) MessageProc("Cannot Update " + what + ": " + refused);
    return false;
  }
  FileUpdateFinishedEvent = std::move(FinishEvent);
  // The updater sends through SendMessage and gets its replies from ProcessMessage. ProgressEvent
  // is copied below, not moved, because it is called once more before the return.
  FileUpdater = std::make_unique<tTivaFileUpdater>(header, std::move(image),
                                                   [this](const std::string& m) { SendMessage(m); });
  FileUpdater->fOnUpdatePacket = ProgressEvent;
  FileUpdater->fOnUpdateFinished = [this](float p, tTivaUpdateError e) { FileUpdaterFinished(p, e); };
  if (ProgressEvent) ProgressEvent(0.0f, tu_Ack);
  return true;
}

bool tHestorHost::UpdateHostFPGA(tTivaUpdateEvent ProgressEvent, tTivaUpdateEvent FinishEvent) {
  return StartFileUpdate(HostMsg::UpdateHostFPGA, GetFPGAFilename(), "FPGA", std::move(ProgressEvent),
                         std::move(FinishEvent));
}

bool tHestorHost::UpdateUSBAudio(tTivaUpdateEvent ProgressEvent, tTivaUpdateEvent FinishEvent) {
  return StartFileUpdate(HostMsg::UpdateUSBAudio, "xmos.bin", "USB Audio", std::move(ProgressEvent),
                         std::move(FinishEvent));
}

void tHestorHost::FileUpdaterFinished(float Progress, tTivaUpdateError AckCode) {
  // The updater is still on the stack: it is freed at the next service.
  finishedUpdater_ = std::move(FileUpdater);
  // Ownership has already moved, so Updating() returns false while this event runs.
  if (FileUpdateFinishedEvent) FileUpdateFinishedEvent(Progress, AckCode);
}

void tHestorHost::ResetEngine() { SendHeader(HostMsg::ResetEngine); }

void tHestorHost::SetSyncSource(tHestorPort aPort) {
  uint8_t b = aPort;
  SendData(HostMsg::SyncSource, &b, 1);
}

// The field takes the new value at once, without waiting for the board; a later UDPorTCP message
// from the board overwrites it.
void tHestorHost::SetUDPorTCP(bool UseTCP) {
  UDPorTCP = UseTCP;
  uint8_t b = UseTCP ? 1 : 0;
  SendData(HostMsg::UDPorTCP, &b, 1);
}

// The year travels as two bytes, 2025 as 20 and 25. tm_mon counts from 0, so 1 is added.
void tHestorHost::SendDateTime(const std::tm& t) {
  int year = t.tm_year + 1900;
  uint8_t d[7] = {static_cast<uint8_t>(year / 100), static_cast<uint8_t>(year % 100),
                  static_cast<uint8_t>(t.tm_mon + 1), static_cast<uint8_t>(t.tm_mday),
                  static_cast<uint8_t>(t.tm_hour),    static_cast<uint8_t>(t.tm_min),
                  static_cast<uint8_t>(t.tm_sec)};
  SendData(HostMsg::SetDateTime, d, 7);
}

void tHestorHost::SetDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  SendDateTime(t);
}

// Blocks the caller and sleeps before each poll. ServiceReceive handles whatever else arrives
// meanwhile, so other fields can change and events can fire during the wait.
int16_t tHestorHost::GetRecoveryState() {
  RecoveryStateRequested = true;
  SendHeader(HostMsg::RecoveryState);
  for (int i = 0; i < kRecoveryPolls && RecoveryStateRequested; ++i) {
    sys::Sleep(kRecoveryPollMs);
    ServiceReceive();
  }
  return RecoveryState;
}

// ---- The console's host board ----

bool StartEngineHost(int comPort) {
  if (comPort <= 0) return false;
  // The old board goes first, so that its thread has ended and its port is freed before a port is
  // opened again.
  StopEngineHost();
  // The port may be mapped to its device in Serial.ini, which the surface
  // link has not read yet at this point of start-up.
  if (!SerialIniFile.empty()) serial::LoadComDevices(SerialIniFile);
  std::string name = ConsoleType == 0 ? std::string("Hestor") : std::string(ConsoleTypeNames(ConsoleType).ModelName);
  auto* host = new tHestorHost(static_cast<uint32_t>(comPort), name, EngineErrorLogging.load());
  EngineHost = host;
  sys::Sleep(100);
  host->SetUDPorTCP(true);
  // Without a port nothing can answer: the wait would only delay start-up.
  if (host->HasPort()) host->GetRecoveryState();
  // The events are set after the wait above, so messages handled during it update the fields
  // without calling the engine link.
  host->fOnSampleRateChange = [](tHestorPort, uint32_t) { tHestorMessageHandler::SampleRateChange(); };
  host->fOnEngineResetComplete = [](uint8_t running) { tHestorMessageHandler::EngineResetComplete(running); };
  return true;
}

// The pointer is cleared before the delete, so the hooks find no board while it is being torn
// down.
void StopEngineHost() {
  tHestorHost* host = EngineHost;
  EngineHost = nullptr;
  delete host;
}

// The hooks look up EngineHost at each call, so they can be installed before a board exists and
// stay usable after it has stopped.
void InstallEngineHostLink() {
  EngineHostHooks.Start = [](int comPort) { StartEngineHost(comPort); };
  EngineHostHooks.Stop = [] { StopEngineHost(); };
  EngineHostHooks.ResetEngine = [] {
    if (EngineHost) EngineHost->ResetEngine();
  };
  EngineHostHooks.Service = [] {
    if (EngineHost) {
      EngineHost->ServiceAYT();
      EngineHost->ServiceReceive();
    }
  };
  EngineHostHooks.UseTCP = [] {
    if (EngineHost) EngineHost->SetUDPorTCP(true);
  };
}
