/*
 * Carries the bytes of one card slot over a non-blocking TCP connection, as client of the engine
 * host or, without an engine address, as a server for one client. The constructor only wires both
 * sockets to shared handlers; FormCreate opens one of them, and ServiceSocket must then be called
 * regularly because it raises their events. Outgoing messages go from SendEthernet into OutQueue
 * and from SendBufferedOutput through unsent_ to the socket, while ReadEvent fills InQueue for
 * ReceiveBuffer. Connected sets Transmitter; Disconnected and FormClose clear it.
 */
#include "links/devices/KCIMessenger.h"

#include <algorithm>

#include "core/lib/FiFo.h"
#include "core/engine/EngineHooks.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"

std::string KCIServerInterface = "127.0.0.1";
std::string KCIServerAllowedHost = "127.0.0.1";
// Read when a messenger is constructed, so a change must come before that. Slot index 1 uses 52001
// + 1 = 52002.
uint16_t KCIBasePort = 52001;

namespace {
// Lines kept in the traffic log window.
constexpr size_t kMemoLines = 2000;

std::string Decimal(const uint8_t* bytes, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::to_string(bytes[i]) + " ";
  return s;
}
}  // namespace

TKCIMessengerForm::TKCIMessengerForm(const std::string& engineIPAddress, int SlotIndex)
    : engineAddress_(engineIPAddress) {
  ClientSocket.Address = engineIPAddress;
  ClientSocket.ClientType = TClientType::ctNonBlocking;
  ClientSocket.Port = static_cast<uint16_t>(KCIBasePort + SlotIndex);
  ServerSocket.Port = static_cast<uint16_t>(KCIBasePort + SlotIndex);
  ServerSocket.BindAddress = KCIServerInterface;
  ServerSocket.AllowedHost = KCIServerAllowedHost;
  ServerSocket.MaxConnections = 1;
  OutQueue = std::make_unique<tFiFo>(1, kQueueBytes);
  InQueue = std::make_unique<tFiFo>(1, kQueueBytes);
  KCIname = ("KCI " + std::to_string(SlotIndex + 1)).substr(0, 7);

  ClientSocket.OnConnect = [this](TCustomWinSocket& s) { Connected(s, false); };
  ClientSocket.OnDisconnect = [this](TCustomWinSocket&) { Disconnected(); };
  ClientSocket.OnError = [this](TCustomWinSocket&, TErrorEvent e, int& code) { SocketError(e, code); };
  ClientSocket.OnRead = [this](TCustomWinSocket& s) { ReadEvent(s); };
  ClientSocket.OnWrite = [this](TCustomWinSocket&) { SendBufferedOutput(); };
  ServerSocket.OnClientConnect = [this](TCustomWinSocket& s) { Connected(s, true); };
  ServerSocket.OnClientDisconnect = [this](TCustomWinSocket&) { Disconnected(); };
  ServerSocket.OnClientError = [this](TCustomWinSocket&, TErrorEvent e, int& code) { SocketError(e, code); };
  ServerSocket.OnClientRead = [this](TCustomWinSocket& s) { ReadEvent(s); };
  ServerSocket.OnClientWrite = [this](TCustomWinSocket&) { SendBufferedOutput(); };
  ServerSocket.OnRefused = [this](const std::string& address, const std::string& reason) {
    LogError("Connection from " + address + " refused: " + reason);
  };
}

TKCIMessengerForm::~TKCIMessengerForm() { FormClose(); }

void TKCIMessengerForm::FormCreate() {
  LocalIPAddressLabel = LocalIPAddress;
  // An empty engine address selects the server role here and in FormClose, ServiceSocket and
  // Disconnected, so the address must stay the same for the object's life.
  if (engineAddress_.empty()) {
    RemoteIPAddressLabel = "SERVER";
    try {
      ServerSocket.Open();
    } catch (const ESocketError& e) {
      LogError(e.what());
    }
  } else {
    RemoteIPAddressLabel = engineAddress_;
    try {
      ClientSocket.Open();
    } catch (const ESocketError& e) {
      LogError(e.what());
    }
  }
  Caption = "Ethernet " + KCIname + " communication";
}

void TKCIMessengerForm::FormClose() {
  if (closed_) return;
  // The destructor calls FormClose again; the flag makes that second call do nothing and also
  // stops ServiceSocket.
  closed_ = true;
  // No events from a closing link.
  ClientSocket.OnDisconnect = nullptr;
  ServerSocket.OnClientDisconnect = nullptr;
  Transmitter = nullptr;
  if (!engineAddress_.empty())
    ClientSocket.Close();
  else
    ServerSocket.Close();
  // With the queues gone, later calls to send or receive return false, 0 or an empty string
  // instead of failing.
  OutQueue.reset();
  InQueue.reset();
}

void TKCIMessengerForm::ServiceSocket() {
  if (closed_) return;
  try {
    if (engineAddress_.empty()) {
      ServerSocket.Poll();
    } else {
      // The signed difference stays right when the 32-bit tick counter wraps: 100 ms before the
      // due time it is -100, from the due time on it is 0 or more.
      if (retryPending_ && static_cast<int32_t>(sys::GetTickCount() - retryAt_) >= 0) {
        retryPending_ = false;
        ClientSocket.Open();
      }
      ClientSocket.Poll();
    }
  } catch (const ESocketError& e) {
    // Link errors are logged, never raised into the tick.
    LogError(e.what());
  }
}

void TKCIMessengerForm::Connected(TCustomWinSocket& socket, bool asServer) {
  Transmitter = &socket;
  // A connection that succeeds ends the series of growing pauses, so the first retry after a later
  // drop waits 500 ms again.
  retryDelayMs_ = 0;
  net::SetNoDelay(socket.SocketHandle(), true);
  net::SetReuseAddress(socket.SocketHandle(), true);
  net::SetLingerOff(socket.SocketHandle());
  if (asServer) {
    LogMessage(KCIname + " Client connected");
  } else {
    LogMessage(KCIname + " Connected to server");
    if (fOnConnected) fOnConnected();
  }
}

void TKCIMessengerForm::Disconnected() {
  Transmitter = nullptr;
  // The rest of a half-sent message would be misread at the start of the next connection. OutQueue
  // is kept, and its messages go out after a reconnect.
  unsent_.clear();
  LogMessage(KCIname + " Client disconnected");
  // The bridge drops its client when the engine host restarts its links:
  // connect again, as after a refusal.
  if (!engineAddress_.empty() && !closed_) ScheduleRetry();
}

void TKCIMessengerForm::ScheduleRetry() {
  // Successive pauses are 500, 1000, 2000, 4000 and 8000 ms, then stay at 8000; a delay of 0 marks
  // the start of a new series.
  retryDelayMs_ = retryDelayMs_ == 0 ? kFirstRetryMs : std::min(retryDelayMs_ * 2, kMaxRetryMs);
  retryAt_ = sys::GetTickCount() + retryDelayMs_;
  retryPending_ = true;
}

void TKCIMessengerForm::SocketError(TErrorEvent event, int& code) {
  lastErrorCode_ = code;
  LogError("Client socket error " + std::to_string(code));
  if (event == TErrorEvent::eeConnect || event == TErrorEvent::eeLookup) {
    if (code == net::WSAETIMEDOUT) {
      LogError("Connection to " + KCIname + " at " + engineAddress_ + " timed out. Retrying");
      // A timeout has already taken its own wait, so the next ServiceSocket call tries again
      // without a pause.
      retryDelayMs_ = 0;
      retryAt_ = sys::GetTickCount();
      retryPending_ = true;
    } else if (code == net::WSAECONNREFUSED) {
      // The bridge may not be listening yet (the engine host still
      // starting): try again, less often each time.
      LogError("Cannot connect to " + KCIname + " at " + engineAddress_);
      ScheduleRetry();
    }
  }
  // As in the VCL socket components, a zero code tells the socket that the error is dealt with and
  // need not be raised as ESocketError.
  code = 0;
}

bool TKCIMessengerForm::SendEthernet(const std::string& message) {
  if (!OutQueue) return false;
  int32_t n = static_cast<int32_t>(message.size());
  uint32_t start = sys::GetTickCount();
  // The queue must have more than n bytes free, not just n. While it has not, the caller is held
  // here: each round tries to transmit, and when the socket takes too little it sleeps 1 ms and
  // services the sockets so that connect and write events can make room. On giving up, nothing of
  // the message has been queued.
  while (OutQueue->SpaceFree() <= n) {
    bool sent = SendBufferedOutput();
    if (OutQueue->SpaceFree() > n) break;
    if ((sys::GetTickCount() - start) >= kQueueWaitMs) {
      LogError("Tx queue overflow");
      ++TXFailCount;
      return false;
    }
    if (!sent) {
      sys::Sleep(1);
      ServiceSocket();
    }
  }
  OutQueue->StoreBuffer(message.data(), n);
  ++TXcount;
  if (LoggingCheckBox) LogMessage("out " + Decimal(reinterpret_cast<const uint8_t*>(message.data()), n));
  return true;
}

bool TKCIMessengerForm::SendBufferedOutput() {
  // The flag turns away a nested call, which would otherwise take bytes from the queue in the
  // middle of a message.
  if (!Transmitter || SendingBufferedOutput || !OutQueue) return false;
  SendingBufferedOutput = true;
  bool whole = true;
  // A chunk the socket has not fully taken goes out before anything new is collected, which keeps
  // the bytes in order.
  if (unsent_.empty()) {
    std::vector<uint8_t> chunk;
    uint8_t b;
    // The chunk limit is tested only between messages, so none is split: with 250 bytes collected,
    // a message of 200 bytes is still added whole, making 450.
    while (static_cast<int>(chunk.size()) < kChunkBytes && OutQueue->Retrieve(&b)) {
      chunk.push_back(b);
      int need = 0;
      // The first byte says how many follow: 5 means five more, six in all. Values up to 2 stand
      // alone, and two 'U' bytes in a row are a pair, not a message of length 85.
      if (b <= 2) {
        need = 0;
      } else {
        uint8_t next;
        if (b == 'U' && OutQueue->Peek(&next) && next == 'U')
          need = 1;
        else
          need = b;
      }
      int got = 0;
      while (got < need && OutQueue->Retrieve(&b)) {
        chunk.push_back(b);
        ++got;
      }
      if (got < need) {
        LogError("Tx buffer error: length " + std::to_string(need + 1) + " not complete");
        break;
      }
    }
    unsent_ = std::move(chunk);
  }
  if (!unsent_.empty()) {
    long n = Transmitter->SendBuf(unsent_.data(), static_cast<long>(unsent_.size()));
    // A negative result on a live connection means the socket would block, and the next branch
    // keeps the whole chunk. Only a lost connection discards it.
    if (n < 0 && !Transmitter->Connected()) {
      LogError("Tx error " + std::to_string(lastErrorCode_));
      unsent_.clear();
      whole = false;
    } else if (n < static_cast<long>(unsent_.size())) {
      // Would block, or partly taken: the rest goes first on the write event.
      unsent_.erase(unsent_.begin(), unsent_.begin() + std::max<long>(n, 0));
      whole = false;
    } else {
      unsent_.clear();
    }
  }
  SendingBufferedOutput = false;
  return whole;
}

bool TKCIMessengerForm::ReceiveEthernet(const uint8_t* bytes, int count) {
  if (!InQueue) return false;
  // Bytes that did fit stay in the queue even when the call reports an overflow.
  int32_t stored = InQueue->StoreBuffer(bytes, count);
  if (stored < count) {
    LogError("Rx queue overflow");
    ++RXFailCount;
    return false;
  }
  ++RXcount;
  if (LoggingCheckBox) LogMessage(" in " + Decimal(bytes, count));
  return true;
}

void TKCIMessengerForm::ReadEvent(TCustomWinSocket& socket) {
  uint8_t buffer[kReadBytes];
  long n = socket.ReceiveBuf(buffer, kReadBytes);
  if (n < 0) {
    // A negative count on a live connection only means that nothing was ready, so it is not
    // logged.
    if (!socket.Connected()) LogError("Rx error " + std::to_string(lastErrorCode_));
    return;
  }
  if (n > 0) ReceiveEthernet(buffer, static_cast<int>(n));
}

std::string TKCIMessengerForm::ReceiveBufferedInput() {
  uint8_t buffer[255];
  int n = ReceiveBuffer(buffer, 255);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

int TKCIMessengerForm::ReceiveBuffer(void* buffer, int count) {
  if (!InQueue) return 0;
  auto* p = static_cast<uint8_t*>(buffer);
  int n = 0;
  while (n < count && InQueue->Retrieve(p + n)) ++n;
  return n;
}

int TKCIMessengerForm::SendBuffer(const void* buffer, int count) {
  if (!Transmitter) return 0;
  // Passes by OutQueue and unsent_. Bytes the socket does not take are not kept here; the caller
  // learns of them only from the returned count.
  long n = Transmitter->SendBuf(buffer, count);
  return n < 0 ? 0 : static_cast<int>(n);
}

int TKCIMessengerForm::OutputQueued() const {
  // A chunk under way has already left OutQueue, so it is added to the count.
  return (OutQueue ? OutQueue->Count() : 0) + static_cast<int>(unsent_.size());
}

void TKCIMessengerForm::ClearQueues() {
  if (OutQueue) OutQueue->Clear();
  if (InQueue) InQueue->Clear();
  unsent_.clear();
}

void TKCIMessengerForm::LogMessage(const std::string& text) {
  MessageMemo.push_back(text);
  if (MessageMemo.size() > kMemoLines) MessageMemo.erase(MessageMemo.begin());
  LogLine(text);
  if (DisplayMessage) DisplayMessage(text);
}

void TKCIMessengerForm::LogError(const std::string& text) { LogMessage("** " + KCIname + " " + text); }
