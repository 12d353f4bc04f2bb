/*
 * Runs one thread that sends keep-alive frames on a connection and one that watches for silence
 * from the other end. While the connection works, each sleeps on its own event with a time limit:
 * for the sender a timeout means a frame is due, for the watcher it means the peer was silent too
 * long. Close and Terminate write their flag first and then set the event, so the woken loop finds
 * the reason in the flags. The two meet in the connection's ReceiveKeepAliveFailure: the watcher
 * sets it, and the sender then skips its frames.
 */
#include "pluginbridge/WavesKeepAlive.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include "platform/sys/Sys.h"
#include "pluginbridge/WavesBridge.h"
#include "pluginbridge/WavesLog.h"
#include "pluginbridge/WavesServer.h"

namespace wavesbridge {

namespace {

std::string AliveNum(int64_t v) { return std::to_string(v); }

// A requested interval of 0 would send without pause: a keep-alive waits
// at least this long.
constexpr int32_t kShortestKeepAliveWait = 10;

// The error the bridge reports for a keep-alive that could not be sent.
constexpr int32_t kKeepAliveSendError = 10053;

}  // namespace

void tWavesKeepAliveEvent::Set() {
  std::lock_guard<std::mutex> g(lock_);
  signalled_ = true;
  changed_.notify_all();
}

void tWavesKeepAliveEvent::Reset() {
  std::lock_guard<std::mutex> g(lock_);
  signalled_ = false;
}

// The predicate absorbs spurious wakes, so the result is false only when the time ran out with the
// flag still clear. Waiting does not clear the flag: until Reset, each further Wait returns true
// at once.
bool tWavesKeepAliveEvent::Wait(int32_t ms) {
  std::unique_lock<std::mutex> g(lock_);
  if (ms < 0) {
    changed_.wait(g, [&] { return signalled_; });
    return true;
  }
  return changed_.wait_for(g, std::chrono::milliseconds(ms), [&] { return signalled_; });
}

// ---- send ----

tWavesSendKeepAliveThread::tWavesSendKeepAliveThread(TWavesConnection& connection)
    : WavesServerConnection(&connection),
      keepAliveInterval(connection.SendKeepAliveInterval),
      Name(connection.Name) {
  WavesLogging(255, "SendKeepAliveThread.Create for " + Name + ", interval = " + AliveNum(keepAliveInterval) + " ms");
  // Started in the body, once the members are built, because Execute uses the event and the flags
  // immediately. The interval was copied above, so a later change of the connection's value does
  // not reach this thread.
  thread_ = std::thread([this] { Execute(); });
}

// Terminate must come before the join, or the loop would run on and block it. Execute uses the
// connection up to its last lines, so the connection has to outlive this destructor.
tWavesSendKeepAliveThread::~tWavesSendKeepAliveThread() {
  Terminate();
  WaitFor();
}

void tWavesSendKeepAliveThread::Close(int32_t from) {
  WavesLogging(255, "Keepalivethread close requested from  " + AliveNum(from));
  Connected = false;
  keepAliveEvent.Set();
}

// Polls until Execute is outside its timed wait. Call Close or Terminate first, otherwise the wait
// runs its full interval.
void tWavesSendKeepAliveThread::WaitForOpenEvents() {
  while (eventOpen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void tWavesSendKeepAliveThread::Terminate() {
  terminated_ = true;
  keepAliveEvent.Set();
}

void tWavesSendKeepAliveThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

// A caught exception also returns 0, so Execute carries on and tries again after the next
// interval; only a failed send ends its loop.
int32_t tWavesSendKeepAliveThread::SendKeepAlive() {
  try {
    static const uint8_t frame[16] = {0, 0, 0, 1, 'W', 'a', 'v', 'e', 0, 0, 0, 4, 0, 0, 0, 0};
    TWavesConnection* c = WavesServerConnection;
    if (!c || !c->Socket || !Connected || WavesLostConnection || !ServerThread()) return 0;
    WavesLogging(255, "Send keepalive 1");
    if (c->ReceiveKeepAliveFailure) {
      WavesLogging(255, "Because of ReceiveKeepAliveFailure, not sending ReceiveKeepAlive");
      return 0;
    }
    return ServerThread()->SendFrameIfConnected(c->Socket, frame, 16) ? 0 : kKeepAliveSendError;
  } catch (const std::exception& e) {
    WavesLogging(1, std::string("!!!SOCKET ERROR for SendKeepAlive. Exception Class : ") + typeid(e).name() +
                        ". Exception : " + e.what());
    return 0;
  }
}

void tWavesSendKeepAliveThread::Execute() {
  sys::SetThreadName("WavesSendAlive");
  // The first frame goes out at once. The event is made signalled, so the first Wait below returns
  // immediately and leads only to a Reset; with an interval of 2000 the second frame follows about
  // 2000 ms after the first.
  int32_t error = Connected ? SendKeepAlive() : 0;
  // The lower bound also catches a negative interval, which Wait would take as waiting for ever:
  // -1 becomes 10.
  const int32_t wait = std::max(keepAliveInterval, kShortestKeepAliveWait);
  while (error == 0 && !terminated_ && Connected && !WavesLostConnection) {
    try {
      eventOpen = true;
      const bool signalled = keepAliveEvent.Wait(wait);
      eventOpen = false;
      // The flags are tested again after a timeout, since Close or Terminate may have come just
      // after the wait ended.
      if (!signalled && Connected && !WavesLostConnection && !terminated_) {
        keepAliveEvent.Reset();
        error = SendKeepAlive();
      }
      if (!Connected) break;
      keepAliveEvent.Reset();
    } catch (const std::exception& e) {
      // Cleared here too, or WaitForOpenEvents could go on polling after an exception.
      eventOpen = false;
      WavesLogging(255, std::string("Waves Keep Alive thread: ") + typeid(e).name() +
                            " error raised, with message : " + e.what());
    }
  }
  WavesLogging(255, "SendKeepAlive. Out of execute loop. Terminated = " + AliveNum(terminated_ ? 1 : 0) +
                        ", Connected = " + AliveNum(Connected ? 1 : 0) + ", WavesLostConnection = " +
                        AliveNum(WavesLostConnection ? 1 : 0));
  WavesLogging(255, "SendKeepAlive is terminated");
  // The failed send shut the socket down; the server thread removes the
  // connection when it sees it go.
  if (error > 0 && !BridgeClosing)
    WavesLogging(1, "ServerSocketClientError: Waves client " + WavesServerConnection->RemoteAddress +
                        " socket error " + AliveNum(error) + " : FROM = 2");
}

// ---- receive ----

tWavesReceiveKeepAliveThread::tWavesReceiveKeepAliveThread(TWavesConnection& connection, int32_t interval,
                                                           const std::string& name)
    : keepAliveInterval(interval), Name(name), ServerConnection(&connection) {
  WavesLogging(255, "ReceiveAliveThread.Open for " + Name + ", interval = " + AliveNum(keepAliveInterval) + " ms");
  thread_ = std::thread([this] { Execute(); });
}

tWavesReceiveKeepAliveThread::~tWavesReceiveKeepAliveThread() {
  Terminate();
  WaitFor();
}

void tWavesReceiveKeepAliveThread::Close(int32_t) {
  Connected = false;
  keepAliveEvent.Set();
}

void tWavesReceiveKeepAliveThread::WaitForOpenEvents() {
  while (eventOpen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void tWavesReceiveKeepAliveThread::Terminate() {
  terminated_ = true;
  keepAliveEvent.Set();
}

void tWavesReceiveKeepAliveThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void tWavesReceiveKeepAliveThread::Execute() {
  sys::SetThreadName("WavesRecvAlive");
  while (!terminated_ && Connected && !WavesLostConnection) {
    try {
      if (ServerConnection->ReceiveKeepAliveFailure) {
        // Failed: nothing more to watch until the connection is dropped.
        keepAliveEvent.Reset();
        // Tested after the Reset: a stop that came before it shows in the flags, and a later one
        // sets the event again, so the endless wait cannot miss it. SetLastRead wakes it as well,
        // and the loop then comes back here.
        if (!terminated_ && Connected) keepAliveEvent.Wait(-1);
        continue;
      }
      keepAliveEvent.Reset();
      eventOpen = true;
      WavesLogging(255, "Receive Keep Alive. Resetting keepalive for interval of " + AliveNum(keepAliveInterval) +
                            " ms");
      // An interval of 5000 allows 6000 ms of silence. A negative one counts as 0 and allows 1000,
      // so this wait is never endless.
      const bool signalled = keepAliveEvent.Wait(std::max(keepAliveInterval, 0) + 1000);
      eventOpen = false;
      // SetLastRead, Close and Terminate all set the same event. Going back to the loop test tells
      // them apart, and after a mere read a full new period starts.
      if (signalled || !Connected || terminated_) continue;
      WavesLogging(255, WavesLogTime() + ">>>>>>>>>>>>*******Not received any keepalive or message from Waves in " +
                            AliveNum(keepAliveInterval) + " ms. Disconnecting " + ServerConnection->RemoteAddress);
      ServerConnection->ReceiveKeepAliveFailure = true;
    } catch (const std::exception& e) {
      eventOpen = false;
      WavesLogging(255, std::string("Waves Receive Keep Alive thread: ") + typeid(e).name() +
                            " error raised, with message : " + e.what());
    }
  }
  WavesLogging(255, "ReceiveKeepAliveThread terminated");
}

}  // namespace wavesbridge
