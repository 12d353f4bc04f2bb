// Serial ports: the list of ports the system knows, tComPort (one open
// port) and tComThread (the service thread each open port owns). The
// caller never waits on the port itself: it queues bytes into the port's
// output queue and takes bytes from its input queue; the thread moves them
// between the queues and the device.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/Messages.h"

class tFiFo;
namespace serial {
class TSerialDevice;
struct TPortListEntry;
}  // namespace serial

// Receives the error texts of a port's thread, on the thread that opened the
// port. Empty: the global MessageProc.
using tComErrorMessage = std::function<void(const std::string&)>;

// Appends one "<number> <device name>" entry per serial port the system
// knows ("5 USBSER000" for COM5 on \Device\USBSER000).
void EnumerateComPorts(std::vector<std::string>& list);
// The same from given list entries (value name, data).
void EnumerateComPortsFrom(const std::vector<serial::TPortListEntry>& entries,
                           std::vector<std::string>& list);

// Text of a serial error code; other codes give "(<code>)".
std::string ComErrorText(int code);

class tComThread {
public:
  ~tComThread();
  tComThread(const tComThread&) = delete;
  tComThread& operator=(const tComThread&) = delete;

  static constexpr int32_t kQueueBytes = 4096;

  std::string MessageText;  // the thread's copy of the text being reported
  const int32_t nCom;
  std::unique_ptr<tFiFo> InQueue;
  std::unique_ptr<tFiFo> OutQueue;
  // Requests from the owner and the thread's acknowledgement; single flags
  // written by one side and read by the other.
  std::atomic<bool> ClearIO{false};
  std::atomic<bool> SuspendTransmit{false};
  std::atomic<bool> TransmitSuspended{false};
  // Bytes taken from the output queue that the device has not taken yet.
  std::atomic<int32_t> WritePending{0};

  // Wakes the thread for a transmit turn.
  void SetTransmitReady();

private:
  friend class tComPort;
  tComThread(int32_t aCom, std::unique_ptr<serial::TSerialDevice> device);
  void Start();
  void Execute();
  // Both give the bytes read from the device (0 none, below 0 a read error).
  int ServicePass(unsigned events);
  int Receive();
  void Transmit();
  void CancelPendingIO();
  void Report(const std::string& text);
  void Close();

  std::unique_ptr<serial::TSerialDevice> ComHandle;
  std::atomic<bool> CloseEvent{false};
  std::vector<uint8_t> writing_;  // the write in progress
  size_t written_ = 0;
  // A clear drops the write in progress only when its bytes were taken
  // from the queue before the clear: bytes queued after a clear may already
  // be in the next write by the time the thread sees the clear. The count
  // of clears and the taking of a write's bytes go under one lock.
  std::mutex clearLock_;
  uint64_t clears_ = 0;        // under clearLock_
  uint64_t writingClears_ = 0;  // clears_ when writing_ was taken
  // Error texts are handed to the opening thread through a window of its
  // own; the port thread waits until that thread has handled the text, or
  // until the port closes. The state outlives the port for a message still
  // queued.
  struct tReport;
  std::shared_ptr<tReport> report_;
  sys::HWND wnd_ = 0;
  std::thread thread_;
};

class tComPort {
public:
  // Opens the port with 8 data bits, no parity, one stop bit at BaudRate,
  // with CTS/RTS handshaking when FlowControl, and starts its thread.
  // Raises Exception "Cannot open ComPort <n>" on failure.
  tComPort(int32_t aCom, int32_t BaudRate, bool FlowControl);
  // Stops the thread (bytes not yet sent are dropped) and closes the port.
  ~tComPort();
  tComPort(const tComPort&) = delete;
  tComPort& operator=(const tComPort&) = delete;

  const int32_t nCom;

  // Queues all Count bytes or none, waiting up to about 100 ms for room.
  // Gives Count, or 0 when Count <= 0 or there was no room.
  int32_t Send(const void* buffer, int32_t Count);
  // The same without waiting: for callers that must never block.
  int32_t TrySend(const void* buffer, int32_t Count);
  int32_t SendString(const std::string& s);
  // Takes up to Count received bytes; no waiting.
  int32_t Receive(void* buffer, int32_t Count);
  int32_t SendingCount() const;
  // Every queued byte has gone to the device.
  bool AllSent() const;
  int32_t ReceivingCount() const;
  uint8_t SendSpaceUsed() const;
  uint8_t ReceiveSpaceUsed() const;
  bool PeekNextByte(uint8_t& Data);
  void ClearInputQueue();
  // Empties the output queue and has the thread cancel the write in
  // progress at its next turn.
  void ClearOutputQueue();
  // Takes back up to Count bytes not yet sent.
  int32_t RetrieveOutputQueue(void* buffer, int32_t Count);
  void ToggleDTR();
  // Sets the thread's error procedure; call it on the thread that opened
  // the port, which is where the procedure runs.
  void SetErrorMessage(tComErrorMessage proc);

  tComThread& ComThread() { return *thread_; }

private:
  int32_t Queue(const void* buffer, int32_t Count, int attempts);
  std::unique_ptr<tComThread> thread_;
  // Both the GUI thread and the timer thread send: the room check and the
  // store are one step, so that a message is queued whole or not at all.
  std::mutex sendLock_;
};
