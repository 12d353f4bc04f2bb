#include "core/engine/EngineMessenger.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "core/lib/Log.h"
#include "core/lib/Overload.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/ClientThread.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineWords.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "platform/sys/Timing.h"

namespace {
constexpr size_t WordBufferStep = 1048576;
// Window messages of the link window (its own, never posted elsewhere).
constexpr sys::UINT umClientConnect = sys::WM_USER + 0x301;
constexpr sys::UINT umClientDisconnect = sys::WM_USER + 0x302;
constexpr sys::UINT umClientError = sys::WM_USER + 0x303;
constexpr sys::UINT umClientTerminate = sys::WM_USER + 0x304;
// Retries: quick at first, then slower, never more than 2 s apart.
constexpr int QuickRetries = 10;
constexpr uint32_t QuickRetryMs = 100;
constexpr uint32_t MaxRetryMs = 2000;
}  // namespace

TEngineMessengerForm::TEngineMessengerForm(const std::string& address, uint16_t port)
    : IPAddress(address), Port(port) {
  window_ = sys::AllocateHWnd([this](sys::TMessage& msg) {
    switch (msg.Msg) {
      case umClientConnect: ClientThreadConnect(); break;
      case umClientDisconnect: ClientThreadDisconnect(); break;
      case umClientError: ClientThreadError(static_cast<int>(msg.LParam)); break;
      case umClientTerminate: ClientThreadTerminate(); break;
      default: break;
    }
  });
  InBuffer.resize(WordBufferStep);
  RemoteIPAddressLabel = address;
  CreateClientThread(0);
}

TEngineMessengerForm::~TEngineMessengerForm() { FormClose(); }

void TEngineMessengerForm::FormCreate() {
  LocalIPAddressLabel = LocalIPAddress;
  if (ClientThread) ClientThread->Start(0);
}

void TEngineMessengerForm::CreateClientThread(uint32_t) {
  ClientThread = std::make_unique<tClientThread>(IPAddress, Port);
  ClientThread->InBufferLimit = EngineInBufferLimit;
  ClientThread->OutBufferLimit = EngineOutBufferLimit;
  sys::HWND wnd = static_cast<sys::HWND>(window_);
  // Socket events reach the GUI thread synchronously; the end of the thread
  // is posted, as the handler waits for the thread to finish.
  ClientThread->fOnConnected = [wnd] { sys::SendMessage(wnd, umClientConnect, 0, 0); };
  ClientThread->fOnDisconnected = [wnd] { sys::SendMessage(wnd, umClientDisconnect, 0, 0); };
  ClientThread->fOnSocketError = [wnd](TErrorEvent, int code) {
    if (code != 0) sys::SendMessage(wnd, umClientError, 0, code);
  };
  ClientThread->OnTerminate = [wnd] { sys::PostMessage(wnd, umClientTerminate, 0, 0); };
}

void TEngineMessengerForm::FormClose() {
  if (NormalClose) return;
  NormalClose = true;
  if (ClientThread) {
    ClientThread->Terminate();
    // The thread may be waiting for this thread to take one of its events.
    tClientThread* t = ClientThread.get();
    sys::WaitServicingSends([t] { return t->Finished(); }, 30000);
    ClientThread->WaitFor();
    ClientThread.reset();
  }
  sys::DeallocateHWnd(static_cast<sys::HWND>(window_));
  if (EngineMessengerForm == this) EngineMessengerForm = nullptr;
}

uint32_t TEngineMessengerForm::NextRetryDelayMs() const {
  if (RetryCount <= QuickRetries) return QuickRetryMs;
  uint32_t d = QuickRetryMs;
  for (int i = QuickRetries; i < RetryCount && d < MaxRetryMs; ++i) d *= 2;
  return std::min(d, MaxRetryMs);
}

void TEngineMessengerForm::SendEthernetLong(uint32_t value) {
  if (!ClientThread) return;
  uint8_t b[4];
  enginewords::StoreLE(b, value);
  ClientThread->Send(b, 4);
}

void TEngineMessengerForm::SendEthernetWords(const uint32_t* words, int count) {
  if (!ClientThread || count <= 0) return;
  // The message's ID and its band and channel: a benchmark times the words
  // it caused up to here.
  if (count > 2) sys::MarkTiming("engine-out", uint64_t(words[1] >> 16) << 32 | words[2]);
  uint8_t buf[1024];
  if (count <= 256) {
    for (int i = 0; i < count; ++i) enginewords::StoreLE(buf + 4 * i, words[i]);
    ClientThread->Send(buf, static_cast<size_t>(count) * 4);
  } else {
    std::vector<uint8_t> v(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) enginewords::StoreLE(v.data() + 4 * i, words[i]);
    ClientThread->Send(v.data(), v.size());
  }
}

void TEngineMessengerForm::Compact() {
  if (inHead_ == 0) return;
  std::memmove(InBuffer.data(), InBuffer.data() + inHead_, static_cast<size_t>(InBufferIndex) * 4);
  inHead_ = 0;
}

void TEngineMessengerForm::ReceiveData() {
  if (!ClientThread) return;
  size_t held = ClientThread->InQueueCount() + carryBytes_;
  if (held < 4) return;
  size_t room = (InBuffer.size() - inHead_ - static_cast<size_t>(InBufferIndex)) * 4;
  if (held > room) {
    Compact();
    room = (InBuffer.size() - static_cast<size_t>(InBufferIndex)) * 4;
    size_t limitWords = EngineInBufferLimit / 4;
    size_t wanted = static_cast<size_t>(InBufferIndex) + held / 4;
    if (wanted > limitWords) {
      // At the limit the oldest whole messages go, never half of one.
      size_t drop = enginewords::TrimFront(InBuffer.data(), static_cast<size_t>(InBufferIndex), wanted - limitWords);
      if (drop > 0) {
        std::memmove(InBuffer.data(), InBuffer.data() + drop, (static_cast<size_t>(InBufferIndex) - drop) * 4);
        InBufferIndex -= static_cast<int>(drop);
        PostOverload(tClientThread::InBufferOverloadCode, static_cast<int>(drop * 4));
      }
    }
    while ((InBuffer.size() - static_cast<size_t>(InBufferIndex)) * 4 < held &&
           InBuffer.size() < std::max<size_t>(limitWords, WordBufferStep))
      InBuffer.resize(InBuffer.size() + WordBufferStep);
    room = (InBuffer.size() - static_cast<size_t>(InBufferIndex)) * 4;
  }
  size_t want = std::min(room, held & ~static_cast<size_t>(3));
  if (want == 0) return;
  uint32_t* dest = InBuffer.data() + inHead_ + InBufferIndex;
  // The bytes of a partial word kept from a realignment go first.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(dest);
  std::memcpy(bytes, carry_, carryBytes_);
  size_t got = carryBytes_ + ClientThread->Receive(bytes + carryBytes_, want - carryBytes_);
  // Whole words only; the thread keeps a partial word until it completes.
  int n = static_cast<int>(got / 4);
  carryBytes_ = got % 4;
  std::memcpy(carry_, bytes + got - carryBytes_, carryBytes_);
  if constexpr (std::endian::native != std::endian::little) {
    for (int i = 0; i < n; ++i) dest[i] = enginewords::LoadLE(reinterpret_cast<uint8_t*>(dest + i));
  }
  if (LoggingCheckBox && n > 0) {
    std::string line = " in: " + std::to_string(n) + " received, stored at index " + std::to_string(InBufferIndex) + "\r\n";
    char hex[12];
    for (int i = 0; i < n; ++i) {
      std::snprintf(hex, sizeof hex, " %.8X", dest[i]);
      line += hex;
    }
    MemoMessage(line);
    if (MessageMemo.size() >= MemoLines) LoggingCheckBox = false;
  }
  InBufferIndex += n;
}

void TEngineMessengerForm::GetEngineMessage(uint32_t* buffer, int position, int count) {
  if (position > 0) {
    std::string text = "Rx data error: discarded first " + std::to_string(position) + " words of " +
                       std::to_string(InBufferIndex) + ": ";
    char hex[12];
    const uint32_t* w = InBufferWords();
    // A flood of garbage must not flood the log: the first words show what
    // came, the count says how much.
    int shown = std::min(position, 64);
    for (int i = 0; i < shown; ++i) {
      std::snprintf(hex, sizeof hex, " %.8X", w[i]);
      text += hex;
    }
    if (shown < position) text += " ...";
    LogError(text);
  }
  std::memcpy(buffer, InBufferWords() + position, static_cast<size_t>(count) * 4);
  int removed = position + std::max(count, static_cast<int>(enginewords::Count(InBufferWords()[position])) + 1);
  removed = std::min(removed, InBufferIndex);
  inHead_ += static_cast<size_t>(removed);
  InBufferIndex -= removed;
  if (InBufferIndex == 0) inHead_ = 0;
}

void TEngineMessengerForm::SkipBytes(size_t bytes) {
  // The rest of the stream as bytes, in the order they came.
  std::vector<uint8_t> rest;
  rest.reserve(static_cast<size_t>(InBufferIndex) * 4 + carryBytes_);
  const uint32_t* w = InBufferWords();
  for (int i = 0; i < InBufferIndex; ++i) {
    uint8_t b[4];
    enginewords::StoreLE(b, w[i]);
    rest.insert(rest.end(), b, b + 4);
  }
  rest.insert(rest.end(), carry_, carry_ + carryBytes_);
  bytes = std::min(bytes, rest.size());
  const size_t left = rest.size() - bytes;
  uint32_t* out = InBuffer.data() + inHead_;
  const size_t words = left / 4;
  for (size_t k = 0; k < words; ++k) out[k] = enginewords::LoadLE(rest.data() + bytes + 4 * k);
  carryBytes_ = left % 4;
  std::memcpy(carry_, rest.data() + bytes + 4 * words, carryBytes_);
  InBufferIndex = static_cast<int>(words);
  if (InBufferIndex == 0) inHead_ = 0;
}

bool TEngineMessengerForm::IsConnected() const { return ClientThread && ClientThread->SocketOpen(); }

int TEngineMessengerForm::InputQueued() const {
  return (ClientThread ? static_cast<int>(ClientThread->InQueueCount() / 4) : 0) + InBufferIndex;
}

int TEngineMessengerForm::OutputQueued() const {
  return ClientThread ? static_cast<int>(ClientThread->OutQueueCount() / 4) : 0;
}

uint8_t TEngineMessengerForm::OutputQueueUsed() const {
  if (!ClientThread) return 0;
  size_t size = (ClientThread->OutQueueSize() + ClientThread->OutQueueCount()) / 4;
  if (size == 0) return 0;
  return static_cast<uint8_t>(std::min<size_t>(255, static_cast<size_t>(OutputQueued()) * 255 / size));
}

void TEngineMessengerForm::MemoMessage(const std::string& text) {
  MessageMemo.push_back(text);
  while (MessageMemo.size() > MemoLines) MessageMemo.pop_front();
}

void TEngineMessengerForm::LogMessage(const std::string& text) {
  MemoMessage(text);
  LogLine("Engine " + text);
}

void TEngineMessengerForm::LogError(const std::string& text) { LogMessage("** EngineMessenger " + text); }

void TEngineMessengerForm::ClientThreadConnect() {
  LogMessage("Client connected to engine");
  if (NormalClose) return;
  if (everConnected_) Engine_LinkReturned();
  everConnected_ = true;
  linkDown_ = false;
  downLogged_ = false;
  errorLogged_ = false;
  RetryCount = 0;
  suppressedErrors_ = 0;
  if (fOnConnected) fOnConnected();
}

void TEngineMessengerForm::ClientThreadDisconnect() { LogMessage("Client disconnected from engine"); }

void TEngineMessengerForm::ClientThreadError(int code) {
  // While the link stays down, every attempt fails the same way: the first
  // failure is logged, the rest only counted.
  if (errorLogged_) {
    ++suppressedErrors_;
    return;
  }
  errorLogged_ = true;
  const std::string& remote = IPAddress;
  LogError("Client socket error " + std::to_string(code));
  if (code == 10040 || code == 10054 || code == 10060)
    LogError("Connection to Engine at " + remote + " timed out.");
  if (code == 10061) LogError("Cannot connect to Engine at " + remote);
}

void TEngineMessengerForm::ClientThreadTerminate() {
  if (!ClientThread) return;
  ClientThread->WaitFor();
  // No exception display here: the log shows what ended the thread.
  if (ClientThread->UnexpectedException) LogError("Client thread exception: " + ClientThread->LastException);
  // Keep what the old thread received in whole words, and the whole
  // messages it had not started sending.
  ReceiveData();
  // The next connection starts in its word step: a partial word is lost
  // with the old one.
  carryBytes_ = 0;
  auto unsent = ClientThread->TakeUnsent();
  ClientThread.reset();
  if (NormalClose) return;
  uint32_t now = sys::GetTickCount();
  if (!linkDown_) {
    linkDown_ = true;
    downSince_ = now;
    lastReminder_ = now;
    RetryCount = 0;
  }
  ++RetryCount;
  // The host board may have fallen back to UDP: the new link is TCP.
  if (EngineHostHooks.UseTCP) EngineHostHooks.UseTCP();
  CreateClientThread(0);
  ClientThread->Preload(std::move(unsent));
  ClientThread->Start(NextRetryDelayMs());
  if (!downLogged_) {
    LogError("Client thread unexpectedly terminated - restarting");
    downLogged_ = true;
  } else if (now - lastReminder_ >= ReminderIntervalMs) {
    lastReminder_ = now;
    LogError("Engine link still down after " + std::to_string((now - downSince_) / 1000) + " s, " +
             std::to_string(RetryCount) + " connection attempts");
  }
}
