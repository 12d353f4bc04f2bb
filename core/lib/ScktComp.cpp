/*
 * Wraps the platform's socket calls in stream, listening and datagram components that report
 * through handlers. The base socket owns the handle and serialises transfers with its lock; a
 * failed transfer goes to the error handler, closes the socket and throws if the handler left the
 * code standing. Client and server components do their event work in Poll, which the owner must
 * call repeatedly: it finishes pending connects, accepts peers, and raises read, write and
 * disconnect events. The blocking stream and the datagram component instead wait or transfer when
 * called.
 */
#include "core/lib/ScktComp.h"

#include <cstdio>
#include <mutex>

#include "platform/net/Net.h"

std::string SocketErrorText(int code, const std::string& api) {
  std::string text = net::ErrorText(code);
  // The first pass only measures. The buffer gets one place more for snprintf's closing zero,
  // which the last resize drops again.
  int n = std::snprintf(nullptr, 0, "Windows socket error: %s (%d), on API '%s'", text.c_str(), code, api.c_str());
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), "Windows socket error: %s (%d), on API '%s'", text.c_str(), code,
                api.c_str());
  out.resize(static_cast<size_t>(n));
  return out;
}

// ---- TCustomWinSocket ----

TCustomWinSocket::TCustomWinSocket(int socketHandle) : handle_(socketHandle) {}

TCustomWinSocket::~TCustomWinSocket() {
  // Taking the handle by exchange keeps it from being closed twice after a Disconnect. No
  // disconnect event is raised from here.
  int h = handle_.exchange(-1);
  net::Close(h);
}

void TCustomWinSocket::Open(const std::string&, const std::string&, const std::string&, uint16_t, bool) {
  // TCP sockets are opened by their components; only a second opening is
  // an error here.
  if (Connected()) throw ESocketError("Socket already open");
}

void TCustomWinSocket::Disconnect() {
  std::lock_guard<sys::TCriticalSection> g(Lock);
  // The exchange lets one caller win the handle, so a repeated Disconnect does nothing and the
  // event comes once per opened handle. The handler runs with Lock held.
  int h = handle_.exchange(-1);
  if (h >= 0) {
    net::Shutdown(h);
    net::Close(h);
    Event(TSocketEvent::seDisconnect);
  }
}

// The handler gets the code by reference and settles the error by setting it to 0; the result then
// tells the caller not to throw. With no handler the code stays as it was, so a failure is thrown.
bool TCustomWinSocket::Error(TErrorEvent event, int& code) {
  if (OnErrorEvent) OnErrorEvent(*this, event, code);
  return code != 0;
}

void TCustomWinSocket::Event(TSocketEvent event) {
  if (OnSocketEvent) OnSocketEvent(*this, event);
}

void TCustomWinSocket::TransferFailed(TErrorEvent event, int code, const char* call) {
  // The handler is asked while the socket still has its handle. The disconnect follows whatever it
  // decides, and the throw comes last so that it cannot skip the closing.
  bool raise = Error(event, code);
  Disconnect();
  if (raise) throw ESocketError(SocketErrorText(code, call));
}

// A failed transfer is reported after the socket's lock is let go: the
// error handler takes its owner's locks (a connection list dropping the
// link), which the owner holds while it sends, and the two locks must not
// be taken in both orders.
long TCustomWinSocket::SendBuf(const void* buffer, long count) {
  long n;
  int code;
  {
    std::lock_guard<sys::TCriticalSection> g(Lock);
    int h = SocketHandle();
    if (h < 0) return 0;
    n = net::Send(h, buffer, static_cast<size_t>(count));
    if (n >= 0) {
      // A short send, say 600 of 1000 bytes, means the system's buffer is full. The caller must
      // send the other 400 itself; the flag makes Poll watch for room and raise the write event.
      if (n < count) WriteBlocked = true;
      return n;
    }
    code = net::LastError();
    if (code == net::WSAEWOULDBLOCK) {
      WriteBlocked = true;
      return -1;
    }
  }
  TransferFailed(TErrorEvent::eeSend, code, "send");
  // Reached when the handler cleared the code. The result is negative as for a full buffer, but
  // the socket is now closed, so Connected() tells the two apart.
  return n;
}

// Returns an error code, not a byte count: 0 stands for sent, partly sent, buffer full or socket
// closed. A real error is handed back without events, and the socket stays open.
int32_t TCustomWinSocket::SendBufAlt(const void* buffer, long count) {
  std::lock_guard<sys::TCriticalSection> g(Lock);
  int h = SocketHandle();
  if (h < 0) return 0;
  long n = net::Send(h, buffer, static_cast<size_t>(count));
  if (n >= 0) return 0;
  int code = net::LastError();
  return code == net::WSAEWOULDBLOCK ? 0 : code;
}

// A count of -1 asks how many bytes wait and reads nothing. Otherwise -1 means nothing has arrived
// yet, and 0 comes back for a closed socket as well as for a stream the peer has ended.
long TCustomWinSocket::ReceiveBuf(void* buffer, long count) {
  long n;
  int code;
  {
    std::lock_guard<sys::TCriticalSection> g(Lock);
    int h = SocketHandle();
    if (h < 0) return 0;
    if (count == -1) return net::Pending(h);
    n = net::Recv(h, buffer, static_cast<size_t>(count));
    if (n >= 0) return n;
    code = net::LastError();
    if (code == net::WSAEWOULDBLOCK) return -1;
  }
  TransferFailed(TErrorEvent::eeReceive, code, "recv");
  return n;
}

std::string TCustomWinSocket::RemoteAddress() const {
  uint32_t a = 0;
  uint16_t p = 0;
  return net::PeerAddress(SocketHandle(), a, p) ? net::FormatIPv4(a) : std::string();
}

uint16_t TCustomWinSocket::RemotePort() const {
  uint32_t a = 0;
  uint16_t p = 0;
  return net::PeerAddress(SocketHandle(), a, p) ? p : 0;
}

std::string TCustomWinSocket::LocalAddress() const {
  uint32_t a = 0;
  uint16_t p = 0;
  return net::LocalAddress(SocketHandle(), a, p) ? net::FormatIPv4(a) : std::string();
}

uint16_t TCustomWinSocket::LocalPort() const {
  uint32_t a = 0;
  uint16_t p = 0;
  return net::LocalAddress(SocketHandle(), a, p) ? p : 0;
}

// ---- TClientSocket ----

TClientSocket::TClientSocket() {
  // The handlers are looked up when an event occurs, so the owner may set them after construction.
  // The captured this requires the component to stay at its address.
  socket_.OnSocketEvent = [this](TCustomWinSocket& s, TSocketEvent e) {
    if (e == TSocketEvent::seConnect && OnConnect) OnConnect(s);
    if (e == TSocketEvent::seDisconnect && OnDisconnect) OnDisconnect(s);
  };
  socket_.OnErrorEvent = [this](TCustomWinSocket& s, TErrorEvent e, int& code) {
    if (OnError) OnError(s, e, code);
  };
}

TClientSocket::~TClientSocket() {
  // No events from a component being destroyed.
  socket_.OnSocketEvent = nullptr;
  socket_.OnErrorEvent = nullptr;
}

void TClientSocket::Open() {
  TCustomWinSocket& s = socket_;
  if (s.Connected()) return;
  uint32_t addr = 0;
  int code = 0;
  // A failed look-up is offered to the error handler first, like a failed connect; if the handler
  // clears the code, Open returns quietly with the socket unconnected.
  if (!net::Resolve(Address, addr)) {
    code = net::WSAEHOSTUNREACH;
    if (s.Error(TErrorEvent::eeLookup, code)) throw ESocketError(SocketErrorText(code, "connect"));
    return;
  }
  if (ClientType == TClientType::ctNonBlocking) {
    OpenNonBlocking(addr);
    return;
  }
  int h = net::CreateTcp();
  if (h < 0) throw ESocketError("Can't create new socket");
  code = net::Connect(h, addr, Port, ConnectTimeoutMs, AbortFlag);
  if (code != 0) {
    net::Close(h);
    if (s.Error(TErrorEvent::eeConnect, code)) throw ESocketError(SocketErrorText(code, "connect"));
    return;
  }
  // The handle is stored only after the connect succeeded, so Connected() does not turn true
  // during the attempt.
  s.SetHandle(h);
  s.Event(TSocketEvent::seConnect);
}

void TClientSocket::Close() {
  // A pending attempt is not yet known to socket_, so it is closed here, and no disconnect event
  // is raised for it.
  if (connecting_ >= 0) {
    net::Close(connecting_);
    connecting_ = -1;
  }
  socket_.Disconnect();
}

void TClientSocket::OpenNonBlocking(uint32_t addr) {
  // A second Open during a pending attempt is ignored; starting another would lose the first
  // handle.
  if (connecting_ >= 0) return;
  int h = net::CreateTcp();
  if (h < 0) throw ESocketError("Can't create new socket");
  net::SetNonBlocking(h, true);
  int code = net::ConnectStart(h, addr, Port);
  if (code == net::WSAEWOULDBLOCK || code == 0) {
    // Even an at-once connect is reported from Poll, as the platform's
    // window message would report it.
    connecting_ = h;
    return;
  }
  net::Close(h);
  if (socket_.Error(TErrorEvent::eeConnect, code)) throw ESocketError(SocketErrorText(code, "connect"));
}

void TClientSocket::Poll() {
  if (connecting_ >= 0) {
    int code = net::ConnectResult(connecting_);
    if (code == net::WSAEWOULDBLOCK) return;
    int h = connecting_;
    // Cleared before any handler runs, so that an error or connect handler may call Open or Close
    // without meeting the finished attempt.
    connecting_ = -1;
    if (code != 0) {
      net::Close(h);
      if (socket_.Error(TErrorEvent::eeConnect, code)) throw ESocketError(SocketErrorText(code, "connect"));
      return;
    }
    socket_.SetHandle(h);
    socket_.Event(TSocketEvent::seConnect);
    // A new connection can take data at once, so the write event follows the connect event, unless
    // the connect handler closed the socket. Reading starts with the next Poll.
    if (socket_.Connected() && OnWrite) OnWrite(socket_);
    return;
  }
  int h = socket_.SocketHandle();
  if (h < 0) return;
  // Room to write is watched for only after a send was blocked.
  unsigned bits = net::PollNow(h, socket_.WriteBlocked);
  if (bits & net::PollReadable) {
    // Readable with nothing waiting: the peer has closed.
    if (net::Pending(h) <= 0) {
      socket_.Disconnect();
      return;
    }
    // Readable is tested before hangup, so data that arrived ahead of the peer's close is still
    // delivered; the disconnect comes in a later Poll, once nothing is pending.
    if (OnRead) OnRead(socket_);
  } else if (bits & (net::PollHangup | net::PollError)) {
    socket_.Disconnect();
    return;
  }
  if (socket_.Connected() && socket_.WriteBlocked && (bits & net::PollWritable)) {
    // Cleared before the handler, whose own send may fill the buffer and set it again.
    socket_.WriteBlocked = false;
    if (OnWrite) OnWrite(socket_);
  }
}

// ---- TServerSocket ----

TServerSocket::TServerSocket() = default;

TServerSocket::~TServerSocket() {
  // Cleared first so that the owner, perhaps half destroyed itself, is not called while Close
  // drops the clients.
  OnClientDisconnect = nullptr;
  Close();
}

void TServerSocket::Open() {
  if (listener_ >= 0) return;
  uint32_t addr = net::AnyAddress;
  // BindAddress counts only in IPv4 mode; the IPv6 listener binds to any address.
  if (!IPv6 && !BindAddress.empty() && !net::ParseIPv4(BindAddress, addr))
    throw ESocketError(SocketErrorText(net::WSAEHOSTUNREACH, "bind"));
  int h = IPv6 ? net::CreateTcp6() : net::CreateTcp();
  if (h < 0) throw ESocketError("Can't create new socket");
  net::SetReuseAddress(h, true);
  net::TAddress6 any6;
  any6.Port = Port;
  int code = IPv6 ? net::Bind6(h, any6) : net::Bind(h, addr, Port);
  if (code == 0) code = net::Listen(h, Backlog);
  if (code != 0) {
    net::Close(h);
    throw ESocketError(SocketErrorText(code, code == net::WSAEADDRINUSE ? "bind" : "listen"));
  }
  net::SetNonBlocking(h, true);
  // Stored last, so a failed Open leaves the component closed and it can be tried again.
  listener_ = h;
}

void TServerSocket::Close() {
  while (!clients_.empty()) Drop(clients_.size() - 1);
  if (listener_ >= 0) {
    net::Close(listener_);
    listener_ = -1;
  }
}

uint16_t TServerSocket::ListeningPort() const {
  net::TAddress6 a;
  // Asks the system rather than returning Port, so it also gives the real number when Port is 0
  // and the system chose one.
  return listener_ >= 0 && net::LocalAddressAny(listener_, a) ? a.Port : 0;
}

void TServerSocket::Drop(size_t index) {
  // Out of the list before the handler runs, so the handler sees the list without this client and
  // may change it. The socket's own event is silenced, leaving OnClientDisconnect as the one
  // report. The object is freed on return, so the handler must not keep the reference.
  std::unique_ptr<TCustomWinSocket> s = std::move(clients_[index]);
  clients_.erase(clients_.begin() + static_cast<long>(index));
  s->OnSocketEvent = nullptr;
  s->Disconnect();
  if (OnClientDisconnect) OnClientDisconnect(*s);
}

void TServerSocket::DropEnded(size_t index) {
  TCustomWinSocket* s = clients_[index].get();
  // A reset is an error of that client, raised before it goes; the handler
  // decides, nothing is thrown from the poll.
  int code = net::PendingError(s->SocketHandle());
  // An orderly close by the peer leaves the code 0 and goes straight to the drop.
  if (code != 0) s->Error(TErrorEvent::eeDisconnect, code);
  // The handler may have closed it: found again, it goes as a closed one.
  for (size_t i = 0; i < clients_.size(); ++i)
    if (clients_[i].get() == s) {
      Drop(i);
      return;
    }
}

void TServerSocket::Poll() {
  if (listener_ < 0) return;
  // Takes all waiting connections in one call; a refused one is closed and the loop goes on to the
  // next.
  for (;;) {
    net::TAddress6 peer;
    int h = net::AcceptAny(listener_, &peer);
    if (h < 0) break;
    // IPv4 peers arrive as mapped addresses; a true IPv6 peer has none.
    uint32_t from = net::NoAddress;
    net::MappedIPv4(peer.Bytes, from);
    uint32_t allowed = 0;
    std::string reason;
    // An AllowedHost that is not a valid IPv4 address refuses every peer, and with a valid one set
    // a true IPv6 peer does not match. A MaxConnections of 0 sets no limit.
    if (!AllowedHost.empty() && (!net::ParseIPv4(AllowedHost, allowed) || allowed != from))
      reason = "not the expected host";
    else if (MaxConnections > 0 && static_cast<int>(clients_.size()) >= MaxConnections)
      reason = "already connected";
    if (!reason.empty()) {
      net::Close(h);
      if (OnRefused) OnRefused(net::FormatIPv4(from), reason);
      continue;
    }
    net::SetNonBlocking(h, true);
    clients_.push_back(std::make_unique<TCustomWinSocket>(h));
    TCustomWinSocket& s = *clients_.back();
    s.OnErrorEvent = [this](TCustomWinSocket& c, TErrorEvent e, int& code) {
      if (OnClientError) OnClientError(c, e, code);
    };
    // The client is already in the list and has its error handler, so the connect handler may send
    // at once.
    if (OnClientConnect) OnClientConnect(s);
    if (OnClientWrite && s.Connected()) OnClientWrite(s);
  }
  // The index advances only if the slot still holds the same client. With A, B, C and B dropped at
  // index 1, C moves into slot 1 and is looked at next instead of being skipped.
  for (size_t i = 0; i < clients_.size();) {
    TCustomWinSocket& s = *clients_[i];
    int h = s.SocketHandle();
    if (h < 0) {
      Drop(i);
      continue;
    }
    unsigned bits = net::PollNow(h, s.WriteBlocked);
    if (bits & net::PollReadable) {
      if (net::Pending(h) <= 0) {
        DropEnded(i);
        continue;
      }
      if (OnClientRead) OnClientRead(s);
    } else if (bits & (net::PollHangup | net::PollError)) {
      DropEnded(i);
      continue;
    }
    // The read handler may have dropped this client, which frees it. The slot is compared by
    // address before s is touched, so the order of these tests matters.
    if (i < clients_.size() && clients_[i].get() == &s && s.Connected() && s.WriteBlocked &&
        (bits & net::PollWritable)) {
      s.WriteBlocked = false;
      if (OnClientWrite) OnClientWrite(s);
    }
    if (i < clients_.size() && clients_[i].get() == &s) ++i;
  }
}

// ---- TWinSocketStream ----

bool TWinSocketStream::WaitForData(uint32_t timeoutMs) {
  int h = socket_.SocketHandle();
  if (h < 0) return false;
  // The wait does not hold the socket's lock, so another thread can send meanwhile.
  return net::WaitReadable(h, timeoutMs);
}

long TWinSocketStream::Read(void* buffer, long count) {
  int h = socket_.SocketHandle();
  if (h < 0) return 0;
  if (!net::WaitReadable(h, timeout_)) throw ESocketError(SocketErrorText(net::WSAETIMEDOUT, "recv"));
  return socket_.ReceiveBuf(buffer, count);
}

// Returns only when the whole buffer is sent: of 1000 bytes with 600 taken, the next round sends
// 400 from offset 600. The timeout applies to each wait, not to the whole call. A result of -1
// with the socket open means the buffer was full, and the loop waits again.
long TWinSocketStream::Write(const void* buffer, long count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  long done = 0;
  while (done < count) {
    int h = socket_.SocketHandle();
    if (h < 0) throw ESocketError(SocketErrorText(net::WSAENOTCONN, "send"));
    if (!net::WaitWritable(h, timeout_)) throw ESocketError(SocketErrorText(net::WSAETIMEDOUT, "send"));
    long n = socket_.SendBuf(p + done, count - done);
    if (n == 0 && !socket_.Connected()) throw ESocketError(SocketErrorText(net::WSAENOTCONN, "send"));
    if (n > 0) done += n;
  }
  return done;
}

// ---- tUDPWinSocket ----

tUDPWinSocket::tUDPWinSocket(int socketHandle) : TCustomWinSocket(socketHandle) {
  ASyncStyles = asRead | asWrite | asClose;
}

void tUDPWinSocket::Open(const std::string& name, const std::string& address, const std::string& service,
                         uint16_t port, bool block) {
  (void)block;
  if (Connected()) throw ESocketError("Socket already open");
  int h = net::CreateUdp();
  if (h < 0) throw ESocketError("Can't create new socket");
  try {
    Event(TSocketEvent::seLookup);
    UDPPort = port;
    uint16_t destPort = port;
    // A numeric service changes only the destination port: port 5000 with service "6000" binds to
    // 5000 and sends to 6000. Text that is not a number leaves the destination at port.
    if (!service.empty()) {
      try {
        destPort = static_cast<uint16_t>(std::stoi(service));
      } catch (...) {
      }
    }
    const std::string& target = !address.empty() ? address : name;
    if (!target.empty()) {
      uint32_t a = 0;
      if (!net::Resolve(target, a)) {
        int code = net::WSAEHOSTUNREACH;
        throw ESocketError(SocketErrorText(code, "lookup"));
      }
      DestAddr = a;
      DestPort = destPort;
    }
    uint32_t local = net::AnyAddress;
    if (!FWhichInterface.empty() && !net::ParseIPv4(FWhichInterface, local))
      throw ESocketError(SocketErrorText(net::WSAEHOSTUNREACH, "bind"));
    // A send-only socket is not bound here; the system gives it a local port when it first sends.
    if (FSendOnlySocket) {
      ASyncStyles = asWrite | asClose;
    } else {
      int code = net::Bind(h, local, port);
      if (code != 0) throw ESocketError(SocketErrorText(code, "bind"));
    }
    SetHandle(h);
    net::SetBroadcast(h, true);
  } catch (...) {
    // After SetHandle the object owns the handle and Disconnect closes it; before that it is still
    // local. Testing which holds closes it exactly once.
    if (Connected()) {
      Disconnect();
    } else {
      net::Close(h);
    }
    throw;
  }
}

// As on a stream socket, a failure is reported outside the socket's lock.
long tUDPWinSocket::SendBuf(const void* buffer, long count) {
  long n;
  int code;
  {
    std::lock_guard<sys::TCriticalSection> g(Lock);
    int h = SocketHandle();
    if (h < 0) return 0;
    n = net::SendTo(h, buffer, static_cast<size_t>(count), DestAddr, DestPort);
    if (n >= 0) return n;
    code = net::LastError();
    // These codes leave the socket open for later datagrams; others go on to TransferFailed, which
    // closes it.
    switch (code) {
      case net::WSAEWOULDBLOCK:
      case net::WSAENETDOWN:
      case net::WSAENETUNREACH:
      case net::WSAEHOSTDOWN:
      case net::WSAEHOSTUNREACH:
        // A datagram to an absent network is simply lost.
        return -1;
      default:
        break;
    }
  }
  TransferFailed(TErrorEvent::eeSend, code, "send");
  return n;
}

long tUDPWinSocket::ReceiveBuf(void* buffer, long count) {
  long n;
  int code;
  {
    std::lock_guard<sys::TCriticalSection> g(Lock);
    int h = SocketHandle();
    if (h < 0) return 0;
    if (count == -1) return net::Pending(h);
    n = net::RecvFrom(h, buffer, static_cast<size_t>(count), SourceAddr, SourcePort);
    if (n >= 0) return n;
    code = net::LastError();
    if (code == net::WSAEWOULDBLOCK) return -1;
  }
  TransferFailed(TErrorEvent::eeReceive, code, "recv");
  return n;
}

long tUDPWinSocket::ReceiveFrom(void* buffer, long count, std::string& fromAddress) {
  long n = ReceiveBuf(buffer, count);
  fromAddress = n < 0 ? std::string() : net::FormatIPv4(SourceAddr);
  return n;
}

long tUDPWinSocket::SendTo(const void* buffer, long count, const std::string& toAddress) {
  if (!toAddress.empty()) {
    uint32_t a = 0;
    if (net::Resolve(toAddress, a)) {
      // The resolved address stays the destination for later sends without one, and its port is
      // UDPPort, not a port that the service gave.
      DestAddr = a;
      DestPort = UDPPort;
    }
  }
  return SendBuf(buffer, count);
}

// ---- TDatagramSocket ----

TDatagramSocket::TDatagramSocket() {
  socket_.OnErrorEvent = [this](TCustomWinSocket& s, TErrorEvent e, int& code) {
    if (OnError) OnError(s, e, code);
  };
  socket_.OnSocketEvent = [this](TCustomWinSocket& s, TSocketEvent e) {
    if (OnSocketEvent) OnSocketEvent(s, e);
  };
}

TDatagramSocket::~TDatagramSocket() {
  // Both handlers go before the disconnect, so the owner gets no event from a component being
  // destroyed.
  socket_.OnErrorEvent = nullptr;
  socket_.OnSocketEvent = nullptr;
  socket_.Disconnect();
}

void TDatagramSocket::SetActive(bool value) {
  if (value == active_) return;
  if (!value) {
    socket_.Disconnect();
  } else {
    // The settings are read on activation only; changing them on an active socket takes effect the
    // next time it is opened.
    socket_.FSendOnlySocket = SendOnlySocket;
    socket_.Open(Host, address_, Service, Port, true);
  }
  // Not reached if Open throws, so a failed activation stays inactive and can be repeated.
  active_ = value;
}

long TDatagramSocket::Send(const void* buffer, long count, const std::string& toAddress) {
  // Gives -1 on a closed socket, where the socket's own calls give 0, so it cannot be taken for an
  // empty datagram.
  if (!socket_.Connected()) return -1;
  return socket_.SendTo(buffer, count, toAddress);
}

long TDatagramSocket::Receive(void* buffer, long count, std::string& fromAddress) {
  if (!socket_.Connected()) return -1;
  return socket_.ReceiveFrom(buffer, count, fromAddress);
}

bool TDatagramSocket::WaitForData(uint32_t timeoutMs) {
  int h = socket_.SocketHandle();
  if (h < 0) return false;
  return net::WaitReadable(h, timeoutMs);
}
