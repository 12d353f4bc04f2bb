/*
 * Moves bytes between the GUI thread and one socket connection, with a worker thread doing the
 * blocking socket work. Outgoing messages are copied into a byte queue by Send, which wakes the
 * worker, and Flush writes them; incoming bytes are gathered by Read and picked up by Receive.
 * Each direction has its own lock, and queue lengths are kept beside the output bytes so that
 * trimming and handing over work on whole messages. A replacement thread inherits queued messages
 * in this order: Terminate, WaitFor, TakeUnsent, then Preload on the new object before its Start.
 */
#include "core/engine/ClientThread.h"

#include <algorithm>
#include <cstring>

#include "core/lib/Overload.h"
#include "core/engine/EngineWords.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"

namespace {
// Must stay a multiple of 4, because the input buffer grows by ReadChunk / 4 words.
constexpr size_t ReadChunk = 4096;
constexpr size_t WriteSlice = 1408;
constexpr size_t FlushChunk = 64 * 1024;
constexpr uint32_t StreamTimeoutMs = 10000;
}  // namespace

tClientThread::tClientThread(const std::string& address, uint16_t port)
    : address_(address), port_(port), waker_(std::make_unique<net::TWaker>()) {
  ClientSocket.Address = address;
  ClientSocket.Port = port;
  ClientSocket.AbortFlag = &terminated_;
  // Sized in 32-bit words: 65536 / 4 words hold 65536 bytes, which matches the starting value of
  // inRoom_.
  InBuffer.resize(65536 / 4);
  OutBuffer.resize(65536);
  ClientSocket.OnConnect = [this](TCustomWinSocket& s) {
    // Single small messages must go out at once.
    net::SetNoDelay(s.SocketHandle(), true);
    net::SetReuseAddress(s.SocketHandle(), true);
    net::SetLingerOff(s.SocketHandle());
    if (fOnConnected) fOnConnected();
  };
  ClientSocket.OnDisconnect = [this](TCustomWinSocket&) {
    if (fOnDisconnected) fOnDisconnected();
  };
  ClientSocket.OnError = [this](TCustomWinSocket&, TErrorEvent e, int& code) {
    LastErrorCode = code;
    LastErrorEvent = e;
    if (fOnSocketError) fOnSocketError(e, code);
    // By the ScktComp convention a code set to 0 marks the error as handled, so the socket raises
    // no exception for it. The code is therefore saved and reported first.
    code = 0;
  };
}

tClientThread::~tClientThread() {
  // The join comes before the handlers are cleared, so the worker cannot be calling one while it
  // is replaced. Clearing them matters because ClientSocket is declared before the fOn callbacks
  // and so is destroyed after them; a late event would otherwise call a dead function object.
  Terminate();
  WaitFor();
  ClientSocket.OnConnect = nullptr;
  ClientSocket.OnDisconnect = nullptr;
  ClientSocket.OnError = nullptr;
}

void tClientThread::Start(uint32_t delayMs) {
  startDelay_ = delayMs;
  started_.store(true);
  thread_ = std::thread([this] { Execute(); });
}

void tClientThread::Terminate() {
  terminated_.store(true);
  {
    // Taking and releasing the mutex closes a gap: without it the notify could fall between the
    // worker's test of terminated_ and its going to sleep, and the start delay would run to its
    // end.
    std::lock_guard<std::mutex> g(delayMutex_);
  }
  delayCv_.notify_all();
  waker_->Signal();
}

void tClientThread::WaitFor() {
  // A thread that was never started is not joinable, and a callback running on the worker must not
  // join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void tClientThread::Execute() {
  sys::SetThreadName("EngineClient");
  if (startDelay_ > 0) {
    std::unique_lock<std::mutex> lk(delayMutex_);
    delayCv_.wait_for(lk, std::chrono::milliseconds(startDelay_), [this] { return terminated_.load(); });
  }
  if (!terminated_.load()) {
    try {
      ClientSocket.Open();
      if (ClientSocket.Active()) {
        TWinSocketStream stream(ClientSocket.Socket(), StreamTimeoutMs);
        try {
          while (!terminated_.load() && ClientSocket.Active()) {
            bool pending;
            {
              std::lock_guard<std::mutex> g(OutBufferLock);
              pending = outTail_ > outHead_;
            }
            if (pending) Flush(stream);
            if (!ClientSocket.Active()) break;
            // The signal is cleared before the queue is looked at again. A Send after that look
            // finds the queue empty and signals anew, so the wait below ends at once; clearing
            // after the look could wipe out that signal.
            waker_->Clear();
            {
              std::lock_guard<std::mutex> g(OutBufferLock);
              pending = outTail_ > outHead_;
            }
            // With output left over the wait only polls, so the loop returns to Flush without
            // delay; otherwise it sleeps up to 10 ms.
            unsigned bits = net::WaitReadableOrWoken(ClientSocket.Socket().SocketHandle(), *waker_, pending ? 0 : 10);
            if (bits & net::WaitReadableBit) Read(stream);
          }
          // Leaving normally: what is queued still goes out.
          if (ClientSocket.Active()) Flush(stream);
        } catch (...) {
          // An exception still gets one attempt at sending the queue. A second failure is
          // swallowed so that the first one reaches the outer handlers.
          if (ClientSocket.Active()) {
            try {
              Flush(stream);
            } catch (...) {
            }
          }
          throw;
        }
        ClientSocket.Close();
      }
    } catch (const ESocketError& e) {
      LastException = e.what();
      std::string text = e.what();
      int code = 0;
      // The error number is taken from between the first brackets of the message: a text
      // containing "(10061)" gives 10061. Text without a readable number leaves the code at 0.
      if (text.rfind("Windows socket error", 0) == 0) {
        size_t open = text.find('(');
        size_t close = open == std::string::npos ? std::string::npos : text.find(')', open);
        if (close != std::string::npos) {
          try {
            code = std::stoi(text.substr(open + 1, close - open - 1));
          } catch (...) {
            code = 0;
          }
        }
      }
      LastErrorCode = code;
      ClientSocket.Close();
      if (fOnSocketError) fOnSocketError(TErrorEvent::eeGeneral, code);
    } catch (const std::exception& e) {
      LastException = e.what();
      UnexpectedException = true;
      ClientSocket.Close();
    } catch (...) {
      LastException = "unknown exception";
      UnexpectedException = true;
      ClientSocket.Close();
    }
  }
  // Set before OnTerminate runs, so that handler already sees Finished() return true.
  finished_.store(true);
  if (OnTerminate) OnTerminate();
}

void tClientThread::Read(TWinSocketStream& stream) {
  uint32_t start = sys::GetTickCount();
  bool first = true;
  for (;;) {
    long n;
    {
      std::lock_guard<std::mutex> g(InBufferLock);
      size_t capacity = InBuffer.size() * 4;
      if (capacity - InBufferIndex < ReadChunk) {
        // Asks only for the excess over the limit. With the 16777216 byte limit and 16775000 bytes
        // held, a 4096 byte read needs 1880 bytes dropped, which TrimIn rounds up to 470 words.
        if (InBufferIndex + ReadChunk > InBufferLimit) TrimIn(InBufferIndex + ReadChunk - InBufferLimit);
        capacity = InBuffer.size() * 4;
        if (capacity - InBufferIndex < ReadChunk) InBuffer.resize(InBuffer.size() + ReadChunk / 4);
      }
      n = stream.Read(reinterpret_cast<uint8_t*>(InBuffer.data()) + InBufferIndex, ReadChunk);
      if (n > 0) {
        InBufferIndex += static_cast<size_t>(n);
        RxCount += static_cast<uint32_t>(n);
      }
      // Lock-free copies for InQueueCount and InQueueSize; every change to InBufferIndex has to be
      // followed by both stores.
      inCount_.store(InBufferIndex);
      inRoom_.store(InBuffer.size() * 4 - InBufferIndex);
    }
    if (n <= 0) {
      // The peer has closed the connection.
      if (first && n == 0) ClientSocket.Close();
      return;
    }
    first = false;
    // Limits a burst to about 20 ms, so steady input cannot keep the loop from flushing output.
    if (sys::GetTickCount() - start > 20) return;
    // More may follow within 1 ms; words queued for sending end the burst
    // at once, so that a reply never waits behind the read.
    unsigned bits = net::WaitReadableOrWoken(ClientSocket.Socket().SocketHandle(), *waker_, 1);
    if (!(bits & net::WaitReadableBit) || (bits & net::WaitWokenBit)) return;
  }
}

void tClientThread::TrimIn(size_t need) {
  size_t words = InBufferIndex / 4;
  size_t needWords = (need + 3) / 4;
  // The drop is counted in words from the front, and 0 means nothing was removed; Read then
  // enlarges the buffer instead.
  size_t drop = enginewords::TrimFront(InBuffer.data(), words, needWords);
  if (drop == 0) return;
  size_t bytes = drop * 4;
  std::memmove(InBuffer.data(), InBuffer.data() + drop, InBufferIndex - bytes);
  InBufferIndex -= bytes;
  // Reported once in the life of the object, with the size of the first trim only.
  if (!inOverloaded_) {
    inOverloaded_ = true;
    PostOverload(InBufferOverloadCode, static_cast<int>(bytes));
  }
}

void tClientThread::Flush(TWinSocketStream& stream) {
  uint32_t start = sys::GetTickCount();
  std::vector<uint8_t> chunk;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(OutBufferLock);
      size_t avail = outTail_ - outHead_;
      if (avail == 0) return;
      size_t take = std::min(avail, FlushChunk);
      // The bytes are copied out under the lock and written after it is released, so Send does not
      // wait for the network.
      chunk.assign(OutBuffer.begin() + static_cast<long>(outHead_), OutBuffer.begin() + static_cast<long>(outHead_ + take));
      outHead_ += take;
      // Units taken whole leave the queue; the front one may be taken only so far.
      outFrontSent_ += take;
      // With units of 60000 and 10000 bytes queued, a take of 65536 removes the first unit and
      // leaves outFrontSent_ at 5536, meaning 4464 bytes of the second are still to go.
      while (!outUnits_.empty() && outFrontSent_ >= outUnits_.front()) {
        outFrontSent_ -= outUnits_.front();
        outUnits_.pop_front();
      }
      if (outHead_ == outTail_) outHead_ = outTail_ = 0;
    }
    for (size_t off = 0; off < chunk.size(); off += WriteSlice) {
      size_t slice = std::min(WriteSlice, chunk.size() - off);
      stream.Write(chunk.data() + off, static_cast<long>(slice));
      TxCount += static_cast<uint32_t>(slice);
    }
    if (sys::GetTickCount() - start > 20) return;
  }
}

bool tClientThread::TrimOut(size_t need) {
  // Units from here on have not started going out.
  size_t firstWhole = outFrontSent_ > 0 ? 1 : 0;
  // Skips the rest of a partly sent front unit, since cutting it would break the message stream
  // for the receiver. With outHead_ at 65536, a front unit of 10000 and 5536 sent, dropping starts
  // at byte 70000.
  size_t startByte = outHead_ + (firstWhole ? outUnits_.front() - outFrontSent_ : 0);
  size_t dropBytes = 0, dropUnits = 0;
  // Whole units go, so more than asked may be dropped: a need of 250 against units of 100 and 200
  // removes 300.
  for (size_t i = firstWhole; i < outUnits_.size() && dropBytes < need; ++i) {
    dropBytes += outUnits_[i];
    ++dropUnits;
  }
  if (dropUnits == 0) return false;
  std::memmove(OutBuffer.data() + startByte, OutBuffer.data() + startByte + dropBytes,
               outTail_ - startByte - dropBytes);
  outTail_ -= dropBytes;
  outUnits_.erase(outUnits_.begin() + static_cast<long>(firstWhole),
                  outUnits_.begin() + static_cast<long>(firstWhole + dropUnits));
  if (!outOverloaded_) {
    outOverloaded_ = true;
    PostOverload(OutBufferOverloadCode, static_cast<int>(dropBytes));
  }
  return dropBytes >= need;
}

void tClientThread::Send(const void* buffer, size_t count) {
  if (count == 0) return;
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> g(OutBufferLock);
    size_t used = outTail_ - outHead_;
    if (used + count > OutBufferLimit) {
      if (!TrimOut(used + count - OutBufferLimit)) {
        if (outTail_ - outHead_ + count > OutBufferLimit) {
          // Nothing older can go: the new unit itself is refused.
          if (!outOverloaded_) {
            outOverloaded_ = true;
            PostOverload(OutBufferOverloadCode, static_cast<int>(count));
          }
          return;
        }
      }
    }
    // Sliding the queue to the front is tried before growing. In a 65536 byte buffer with head
    // 60000 and tail 65000, a 1000 byte message does not fit behind the tail, but moving the 5000
    // queued bytes down makes room.
    if (OutBuffer.size() - outTail_ < count) {
      if (outHead_ > 0) {
        std::memmove(OutBuffer.data(), OutBuffer.data() + outHead_, outTail_ - outHead_);
        outTail_ -= outHead_;
        outHead_ = 0;
      }
      if (OutBuffer.size() - outTail_ < count) OutBuffer.resize(OutBuffer.size() + std::max<size_t>(count, 16384));
    }
    wasEmpty = outTail_ == outHead_;
    std::memcpy(OutBuffer.data() + outTail_, buffer, count);
    outTail_ += count;
    // Keeps the rule the trimming relies on: the unit lengths added up, less outFrontSent_, equal
    // outTail_ - outHead_.
    outUnits_.push_back(static_cast<uint32_t>(count));
  }
  // Only the step from empty to filled needs a signal, because the worker does not sleep while it
  // sees bytes queued.
  if (wasEmpty) waker_->Signal();
}

size_t tClientThread::Receive(void* buffer, size_t count) {
  std::unique_lock<std::mutex> lk(InBufferLock, std::try_to_lock);
  if (!lk.owns_lock() || InBufferIndex == 0) return 0;
  size_t n = std::min(count, InBufferIndex);
  auto* bytes = reinterpret_cast<uint8_t*>(InBuffer.data());
  std::memcpy(buffer, bytes, n);
  // The remainder moves down so the oldest unread byte is at offset 0, which lets InBufferIndex
  // serve as both fill level and write position.
  std::memmove(bytes, bytes + n, InBufferIndex - n);
  InBufferIndex -= n;
  inCount_.store(InBufferIndex);
  inRoom_.store(InBuffer.size() * 4 - InBufferIndex);
  return n;
}

// The client thread may hold the input lock while it reports an event to
// the GUI thread, so the GUI side reads the fill level without the lock.
size_t tClientThread::InQueueSize() { return inRoom_.load(); }

// Gives the free room in the buffer as now allocated, not the distance to OutBufferLimit: 5000
// bytes queued in 65536 give 60536.
size_t tClientThread::OutQueueSize() {
  std::lock_guard<std::mutex> g(OutBufferLock);
  return OutBuffer.size() - (outTail_ - outHead_);
}

size_t tClientThread::InQueueCount() { return inCount_.load(); }

size_t tClientThread::OutQueueCount() {
  std::lock_guard<std::mutex> g(OutBufferLock);
  return outTail_ - outHead_;
}

// Cuts the byte queue back into messages by walking the unit lengths from outHead_, oldest first,
// and leaves the queue empty.
std::vector<std::vector<uint8_t>> tClientThread::TakeUnsent() {
  std::lock_guard<std::mutex> g(OutBufferLock);
  std::vector<std::vector<uint8_t>> units;
  size_t pos = outHead_;
  for (size_t i = 0; i < outUnits_.size(); ++i) {
    size_t len = outUnits_[i];
    if (i == 0 && outFrontSent_ > 0) {
      // Some of it went out on the old connection: the rest would be garbage.
      pos += len - outFrontSent_;
      continue;
    }
    units.emplace_back(OutBuffer.begin() + static_cast<long>(pos), OutBuffer.begin() + static_cast<long>(pos + len));
    pos += len;
  }
  outUnits_.clear();
  outHead_ = outTail_ = 0;
  outFrontSent_ = 0;
  return units;
}

void tClientThread::Preload(std::vector<std::vector<uint8_t>> units) {
  // Goes through Send, so order is kept, empty units are skipped and the output limit applies here
  // too.
  for (auto& u : units) Send(u.data(), u.size());
}
