// The engine host board's own controller, reached over its USB serial port
// at 115200 baud: engine reset, sync source, UDP or TCP for the engine
// link, the board's clock, its recovery state, firmware updates of the host
// FPGA and the USB-audio processor, and what the board reports back
// (identity and versions, sample rates, temperature, voltages, addresses).
//
// tHestorHost is one board. It owns its tComPort and its keep-alive thread,
// tHestorHostAYTThread, which writes the are-you-there message 0x02 0x00
// 0x02 every 1000 ms whether or not the board answers. Everything else runs
// on the GUI thread: ServiceAYT and ServiceReceive from the quarter-frame
// tick, the rest from start-up and commands. The two threads meet only in
// the port's output queue, which keeps each message whole. Events are
// raised on the GUI thread while a message is processed.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "links/devices/TivaUpdateUnit.h"

class tComPort;

// The audio ports the board knows (one byte on the wire).
enum tHestorPort : uint8_t { hh_KCI0 = 0, hh_KCI1 = 1, hh_WordClock = 2, hh_USBAudio = 3 };

using tHestorSampleRateEvent = std::function<void(tHestorPort HestorPort, uint32_t SampleRate)>;
using tHestorEngineUpdateEvent = std::function<void(uint8_t Updated)>;

// The keep-alive thread of one board. Stop (or the destructor) ends it and
// waits for it, so the port it writes to outlives it.
class tHestorHostAYTThread {
public:
  explicit tHestorHostAYTThread(tComPort* port);
  ~tHestorHostAYTThread();
  tHestorHostAYTThread(const tHestorHostAYTThread&) = delete;
  tHestorHostAYTThread& operator=(const tHestorHostAYTThread&) = delete;
  void Stop();

  static constexpr uint32_t kIntervalMs = 1000;

private:
  void Execute();
  tComPort* ComPort;  // held, never owned
  std::mutex lock_;
  std::condition_variable wake_;
  bool terminated_ = false;
  std::thread thread_;
};

class tHestorHost {
public:
  // Stores the fields and opens the port (none when comPortID is 0 or the
  // port cannot be opened: every send and service is then skipped).
  // Without the keep-alive thread (the bench's copy) ServiceAYT sends the
  // are-you-there message itself.
  tHestorHost(uint32_t comPortID, const std::string& name, bool logErrors, bool keepAliveThread = true);
  ~tHestorHost();
  tHestorHost(const tHestorHost&) = delete;
  tHestorHost& operator=(const tHestorHost&) = delete;

  void OpenComPort();
  // Stops the keep-alive thread, then frees the port.
  void CloseComPort();

  // ---- Messages ----
  static uint8_t GetChecksum(const std::string& message);
  static std::string MessageName(uint8_t header);
  // "<date time> <prefix><name> <byte> <byte> ..." to MessageProc.
  void LogMessage(const std::string& prefix, const std::string& message);
  // Always to the log file; also shown with Logging or LogErrors.
  void LogError(const std::string& text);
  void SendHeader(uint8_t header) { SendMessage(std::string(1, static_cast<char>(header))); }
  void SendError(uint8_t error);
  // Refuses data of 254 bytes or more ("Tx error: max message length
  // exceeded"); nothing is sent then.
  void SendData(uint8_t header, const void* data, int length);
  // Message = header and data; the length and checksum are added here.
  // Payloads over kMaxPayload bytes are refused as SendData refuses.
  void SendMessage(const std::string& message);
  // The next whole message (header and data), empty when none is complete.
  std::string ReceiveMessage();
  void ServiceReceive();
  // Once per quarter-frame tick: counts the seconds without an AYT reply;
  // after ten the board's state is cleared, once. Without the keep-alive
  // thread it also sends the are-you-there message once a second.
  void ServiceAYT();
  // Waits up to timeoutMs until the port has taken every queued byte, so
  // that a message sent just before the port closes still goes out.
  bool WaitSent(uint32_t timeoutMs);
  void Clear();
  void ProcessMessage(const std::string& message);

  // ---- Operations ----
  std::string GetFPGAFilename() const;
  // The image beside the program; false (and the reason through
  // MessageProc) when it is missing or cannot be sent.
  bool UpdateHostFPGA(tTivaUpdateEvent ProgressEvent, tTivaUpdateEvent FinishEvent);
  bool UpdateUSBAudio(tTivaUpdateEvent ProgressEvent, tTivaUpdateEvent FinishEvent);
  void FileUpdaterFinished(float Progress, tTivaUpdateError AckCode);
  void ResetEngine();
  void SetSyncSource(tHestorPort aPort);
  void SetUDPorTCP(bool UseTCP);
  void SetDateTime();
  void SendDateTime(const std::tm& local);
  // Asks and waits up to about 2.1 s for the reply; without one the value
  // from before comes back and RecoveryStateRequested stays set.
  int16_t GetRecoveryState();

  // ---- State (GUI thread) ----
  std::string HostName;
  uint8_t DeviceID = 0;
  uint8_t FirmwareVersion = 0;
  uint8_t Temperature = 0;
  std::string FPGAVersion = std::string(10, ' ');
  uint32_t ComPortID = 0;
  uint32_t IPAddress = 0;
  uint32_t SubnetMask = 0;
  bool UDPorTCP = false;
  std::array<uint32_t, 4> SampleRates{};
  std::array<float, 7> Voltages{};
  int16_t RecoveryState = 0;
  bool Logging = false;
  bool LogErrors = false;
  bool AYTActive = true;
  bool RecoveryStateRequested = false;
  int32_t AYTQFCount = 0;
  int32_t AYTFailCount = 0;
  bool StatusRequested = false;
  const bool KeepAliveThread;
  bool HasPort() const { return ComPort != nullptr; }
  bool Updating() const { return FileUpdater != nullptr; }

  tHestorSampleRateEvent fOnSampleRateChange;
  tHestorEngineUpdateEvent fOnEngineResetComplete;
  tHestorEngineUpdateEvent fOnEngineFPGAUpdateComplete;
  tHestorEngineUpdateEvent fOnXMOSUpdateComplete;

  static constexpr int kMaxData = 254;
  static constexpr size_t kMaxPayload = 253;
  static constexpr int kTimeoutSeconds = 10;
  static constexpr int kTicksPerSecond = 100;

private:
  bool StartFileUpdate(int header, const std::string& fileName, const std::string& what,
                       tTivaUpdateEvent ProgressEvent, tTivaUpdateEvent FinishEvent);
  void ApplyStatus(const uint8_t data[12]);

  std::unique_ptr<tComPort> ComPort;
  std::unique_ptr<tHestorHostAYTThread> AYTThread;
  std::unique_ptr<tTivaFileUpdater> FileUpdater;
  // An updater that has finished, freed at the next service (its finish
  // event runs from inside it).
  std::unique_ptr<tTivaFileUpdater> finishedUpdater_;
  tTivaUpdateEvent FileUpdateFinishedEvent;
};

// The console's one host board control, or null. Created by the engine
// link's start-up when a host board port is known.
extern tHestorHost* EngineHost;
// Creates the console's host board on a COM port (HostName: the console
// model's name, "Hestor" without a console type) and hooks its engine
// events to the engine link's message handler; false without a port.
bool StartEngineHost(int comPort);
void StopEngineHost();
// Hands the engine link its way to the host board (EngineHostHooks).
void InstallEngineHostLink();
