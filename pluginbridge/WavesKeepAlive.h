// The two watchers of an acknowledged plug-in server connection: one sends
// "I AM ALIVE" at the interval the server asked for, the other notices when
// the server has said nothing for our own interval plus a second and marks
// the connection failed, for the server thread to drop it.
//
// Both are made, stopped and freed on the server thread; their events are
// in-process (a manual-reset flag with a condition variable).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace wavesbridge {

struct TWavesConnection;

// A manual-reset event, signalled when made.
class tWavesKeepAliveEvent {
public:
  void Set();
  void Reset();
  // True when signalled within the time; a negative time waits for ever.
  bool Wait(int32_t ms);

private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool signalled_ = true;
};

class tWavesSendKeepAliveThread {
public:
  explicit tWavesSendKeepAliveThread(TWavesConnection& connection);
  ~tWavesSendKeepAliveThread();
  tWavesSendKeepAliveThread(const tWavesSendKeepAliveThread&) = delete;
  tWavesSendKeepAliveThread& operator=(const tWavesSendKeepAliveThread&) = delete;

  void Close(int32_t from);
  void WaitForOpenEvents();
  void Terminate();
  void WaitFor();
  bool Terminated() const { return terminated_.load(); }
  // 0 when sent or skipped, else the socket error.
  int32_t SendKeepAlive();

private:
  void Execute();
  TWavesConnection* WavesServerConnection;
  tWavesKeepAliveEvent keepAliveEvent;
  int32_t keepAliveInterval;
  std::atomic<bool> eventOpen{false};
  std::string Name;
  std::atomic<bool> Connected{true};
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

class tWavesReceiveKeepAliveThread {
public:
  tWavesReceiveKeepAliveThread(TWavesConnection& connection, int32_t interval, const std::string& name);
  ~tWavesReceiveKeepAliveThread();
  tWavesReceiveKeepAliveThread(const tWavesReceiveKeepAliveThread&) = delete;
  tWavesReceiveKeepAliveThread& operator=(const tWavesReceiveKeepAliveThread&) = delete;

  // A frame header arrived: the silence watch starts again.
  void SetLastRead() { keepAliveEvent.Set(); }
  void Close(int32_t from);
  void WaitForOpenEvents();
  void Terminate();
  void WaitFor();

private:
  void Execute();
  tWavesKeepAliveEvent keepAliveEvent;
  int32_t keepAliveInterval;
  std::string Name;
  TWavesConnection* ServerConnection;
  std::atomic<bool> Connected{true};
  std::atomic<bool> eventOpen{false};
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

}  // namespace wavesbridge
