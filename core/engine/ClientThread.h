// The engine link's client thread: owns a blocking client socket and two
// byte buffers, one per direction, each under its own lock. It connects,
// writes what the GUI thread queued and reads what arrives.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/lib/ScktComp.h"

namespace net {
class TWaker;
}

class tClientThread {
public:
  // Overload codes raised once when a buffer reaches its limit (the
  // overload notice, with the bytes dropped as its parameter).
  static constexpr uint8_t InBufferOverloadCode = 144;
  static constexpr uint8_t OutBufferOverloadCode = 145;

  tClientThread(const std::string& address, uint16_t port);
  ~tClientThread();
  tClientThread(const tClientThread&) = delete;
  tClientThread& operator=(const tClientThread&) = delete;

  // Starts the thread; it waits delayMs (or until asked to stop) before it
  // connects.
  void Start(uint32_t delayMs = 0);
  // Asks the thread to stop: it flushes what is queued and closes.
  void Terminate();
  void WaitFor();
  // True once the thread has ended, or when it was never started.
  bool Finished() const { return finished_.load() || !started_.load(); }

  // GUI side. Send queues one unit (a whole message) of bytes; at the limit
  // the oldest whole units that have not started going out are dropped.
  void Send(const void* buffer, size_t count);
  // Takes up to count bytes from the front of the received bytes; 0 at once
  // when there are none or the lock is busy.
  size_t Receive(void* buffer, size_t count);
  size_t InQueueSize();
  size_t OutQueueSize();
  size_t InQueueCount();
  size_t OutQueueCount();
  bool SocketOpen() const { return ClientSocket.Active(); }

  // Whole units still queued and not yet started, for a thread that takes
  // over (called after the thread has ended).
  std::vector<std::vector<uint8_t>> TakeUnsent();
  // Queues units before the thread starts.
  void Preload(std::vector<std::vector<uint8_t>> units);

  TClientSocket ClientSocket;
  std::atomic<uint32_t> RxCount{0}, TxCount{0};
  size_t InBufferLimit = 16u << 20;
  size_t OutBufferLimit = 16u << 20;
  int LastErrorCode = 0;
  TErrorEvent LastErrorEvent = TErrorEvent::eeGeneral;
  std::string LastException;
  // The thread ended by an exception other than a socket error.
  bool UnexpectedException = false;

  // Called on the client thread.
  std::function<void()> fOnConnected;
  std::function<void()> fOnDisconnected;
  std::function<void(TErrorEvent event, int code)> fOnSocketError;
  // Runs last on the client thread, after everything else.
  std::function<void()> OnTerminate;

private:
  void Execute();
  void Read(TWinSocketStream& stream);
  void Flush(TWinSocketStream& stream);
  void TrimIn(size_t need);
  bool TrimOut(size_t need);

  std::string address_;
  uint16_t port_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> started_{false};
  uint32_t startDelay_ = 0;
  std::mutex delayMutex_;
  std::condition_variable delayCv_;
  std::unique_ptr<net::TWaker> waker_;

  std::mutex InBufferLock;
  std::vector<uint32_t> InBuffer;  // byte storage, word aligned
  size_t InBufferIndex = 0;        // bytes
  bool inOverloaded_ = false;
  std::atomic<size_t> inCount_{0};
  std::atomic<size_t> inRoom_{65536};

  std::mutex OutBufferLock;
  std::vector<uint8_t> OutBuffer;
  size_t outHead_ = 0, outTail_ = 0;
  std::deque<uint32_t> outUnits_;  // byte length of each queued unit
  size_t outFrontSent_ = 0;        // bytes of the front unit already taken
  bool outOverloaded_ = false;
};
