/*
 * Runs the console's end of a socket link to plug-in servers. One server thread accepts sockets,
 * keeps up to two connection records, rebuilds frames that arrive in pieces and answers the
 * handshake. OSC messages go from it through a FIFO to a reader thread, which parses and
 * dispatches them; outgoing ones go through a second FIFO to a writer thread, which stamps the
 * header and sends. The threads share the connection table and the active connection under Lock,
 * while ConnectionLock covers handshakes, removals and status notices. A FIFO owns a packet from a
 * successful Store until the packet is retrieved.
 */
#include "pluginbridge/WavesServer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include "core/lib/FiFo.h"
#include "core/lib/Overload.h"
#include "platform/sys/Sys.h"
#include "pluginbridge/WavesBridge.h"
#include "pluginbridge/WavesCommands.h"
#include "pluginbridge/WavesLog.h"
#include "pluginbridge/WavesOSC.h"
#include "pluginbridge/sockets/ScktComp2.h"

namespace wavesbridge {

namespace {

// The widening to uint32_t comes before the shift: a byte promotes to signed int, where 0x80 or
// more shifted by 24 would run into the sign bit. Bytes 00 00 01 02 give 258.
uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The 64-bit parameter lets unsigned 32-bit frame fields print unchanged, where a 32-bit int would
// turn the large ones negative.
std::string Num(int64_t v) { return std::to_string(v); }

// The hint of every socket a plug-in server connects on.
constexpr const char* kWavesConnectionHint = "Waves ";

// The text of typeid().name() is up to the compiler and may be mangled, so socket errors get a
// fixed, readable name in the log.
std::string ExceptionClass(const std::exception& e) {
  if (dynamic_cast<const ESocketError*>(&e)) return "ESocketError";
  return typeid(e).name();
}

std::string Remote(TCustomWinSocket& s) { return SocketAddressText(s.SocketHandle(), true); }
std::string Local(TCustomWinSocket& s) { return SocketAddressText(s.SocketHandle(), false); }
int LocalPortOf(TCustomWinSocket& s) { return SocketPort(s.SocketHandle(), false); }

std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct, so threads do not share the static buffer that
  // localtime uses.
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// The servers that KELVRAWAVES_ALLOW names (addresses, separated by commas
// or blanks); unset or empty admits any server, as the link always did.
// Read once by Open, before any thread of the library runs: the threads
// that answer never read the environment while the program may change it.
std::string AllowedPeersText;

// Matches by numeric address, not by text, so different spellings of one IPv6 address compare
// equal. An entry that parses as neither IPv4 nor IPv6 is skipped, and a non-empty list without a
// match refuses the peer.
bool AllowedByEnvironment(const net::TAddress6& peer) {
  if (AllowedPeersText.empty()) return true;
  std::string list(AllowedPeersText);
  // All separators become blanks first, so one search splits the list. "a, b" turns into "a", two
  // blanks and "b"; the empty item between the blanks is skipped below.
  for (char& ch : list)
    if (ch == ',' || ch == ';' || ch == '\t') ch = ' ';
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = list.find(' ', at);
    const std::string item = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? list.size() : end + 1;
    if (item.empty()) continue;
    uint32_t v4 = 0;
    uint32_t peer4 = 0;
    uint8_t v6[16];
    if (net::ParseIPv4(item, v4)) {
      // An IPv4 entry can only match a peer whose 16-byte address yields an IPv4 address; the
      // numbers are compared, not the 16 bytes.
      if (net::MappedIPv4(peer.Bytes, peer4) && peer4 == v4) return true;
    } else if (net::ParseIPv6(item, v6)) {
      if (std::memcmp(v6, peer.Bytes, 16) == 0) return true;
    }
  }
  return false;
}

}  // namespace

bool AllowedPeer(const net::TAddress6& peer) { return AllowedByEnvironment(peer); }

void LoadAllowedPeers() {
  const char* env = std::getenv("KELVRAWAVES_ALLOW");
  // An unset variable comes back as null, which std::string must not be given, so it is stored as
  // an empty list.
  AllowedPeersText = env ? env : "";
}

// Bytes 12 to 15 give the size of the data after the 16-byte header, not of the whole frame: a
// length of 20 belongs to a frame of 36 bytes.
uint32_t WavesPacket::Length() const { return GetBE32(Frame + 12); }

// Deletes the packets as well as unlinking them, since the FIFO owns what it holds. Another thread
// may take the last packet between Empty and Retrieve; the failed Retrieve is then ignored and
// Empty is asked again.
void EmptyPacketFiFo(tPointerFiFo* fifo) {
  if (!fifo) return;
  WavesPacket* p = nullptr;
  while (!fifo->Empty()) {
    if (fifo->Retrieve(p)) delete p;
  }
}

// ---- tWavesServerThread ----

tWavesServerThread::tWavesServerThread() = default;

// Joins before the members go, because Execute uses them until it returns. Both calls do no harm
// if Open never ran or the thread was joined earlier.
tWavesServerThread::~tWavesServerThread() {
  Terminate();
  WaitFor();
}

// Handlers, flags and the table are set before the listener opens, and the thread starts last, so
// Execute never runs on half-prepared state.
void tWavesServerThread::Open(uint16_t port) {
  WavesServerSocket.Port = port;
  WavesServerSocket.IPv6 = SocketIsIPv6();
  WavesServerSocket.Backlog = 2147483647;  // the system's maximum
  WavesServerSocket.OnClientConnect = [this](TCustomWinSocket& s) { ServerSocketAccept(s); };
  WavesServerSocket.OnClientRead = [this](TCustomWinSocket& s) { ServerSocketClientRead(s); };
  WavesServerSocket.OnClientDisconnect = [this](TCustomWinSocket& s) { ServerSocketClientDisconnect(s); };
  WavesServerSocket.OnClientError = [this](TCustomWinSocket& s, TErrorEvent, int& code) {
    ServerSocketClientError(s, code);
  };
  RemovingConnection = false;
  ProcessingConnection = false;
  WavesDisconnecting = false;
  HAndlingSocketError = false;
  ServerKeepAliveInterval = BridgeSettings.WavesKeepAliveInterval;
  WavesConnections[0] = WavesConnections[1] = nullptr;
  ConnectionCount = 0;
  ActivePort = 0;
  ActiveConnection_ = nullptr;
  // Turning processing off also empties the read FIFO, so messages left from an earlier run are
  // not dispatched.
  if (ReadQueue()) ReadQueue()->AllowProcessing(false);
  WavesServerSocket.Open();
  terminated_ = false;
  thread_ = std::thread([this] { Execute(); });
}

void tWavesServerThread::Terminate() {
  // The flag is set before the signal: Execute, once woken, must already find it true or it would
  // go back to waiting.
  terminated_ = true;
  waker_.Signal();
}

void tWavesServerThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void tWavesServerThread::Execute() {
  sys::SetThreadName("WavesServer");
  while (!terminated_.load()) {
    // After a stalled read no handles are passed, so the wait ends only by timeout or by the
    // waker. The handle list is rebuilt each round because accepts and removals change it.
    std::vector<int> handles;
    if (!stalled_) {
      handles.push_back(WavesServerSocket.ListenerHandle());
      for (int i = 0; i < WavesServerSocket.ActiveConnections(); ++i)
        handles.push_back(WavesServerSocket.Connection(i)->SocketHandle());
    }
    stalled_ = false;
    // A body still short of bytes leaves its socket readable: that round
    // waits the poll interval instead of spinning on it.
    net::WaitAnyReadableOrWoken(handles.data(), handles.size(), waker_, 20);
    // Cleared before terminated_ is tested. Terminate sets the flag first, so a signal wiped out
    // here has its flag seen on the next line and no stop request is lost.
    waker_.Clear();
    if (terminated_.load()) break;
    try {
      WavesServerSocket.Poll();
    } catch (const std::exception& e) {
      // A socket error escaped a client event (the error event has already
      // removed its connection): logged in the words an operator reads,
      // with the hint every plug-in server socket carries.
      WavesLogging(1, HintedSocketErrorText(kWavesConnectionHint, e.what()));
    }
    // Both steps run after every poll, even one that threw, so a dead link is still noticed and
    // bytes already waiting are still read.
    CheckReceiveKeepAlive();
    PollConnections();
  }
  // Clean-up happens on this thread, so after WaitFor returns the connections are gone and the
  // queues have been emptied.
  Close();
  WavesLogging(255, " server thread terminated");
}

// Connections go first, while their sockets are still open, so that each peer can be sent a
// disconnect frame. Closing the listener comes last.
void tWavesServerThread::Close() {
  RemoveConnections();
  WavesLogging(255, "tWavesServerThread.Close. Closing Queues");
  EmptyPacketFiFo(ReadFiFo.get());
  EmptyPacketFiFo(WriteFiFo.get());
  WavesLogging(255, "tWavesServerThread.Close. Closing Server Socket");
  // The records are deleted by now; without these handlers, closing the sockets below cannot start
  // a second removal.
  WavesServerSocket.OnClientDisconnect = nullptr;
  WavesServerSocket.OnClientError = nullptr;
  WavesServerSocket.Close();
}

TCustomWinSocket* tWavesServerThread::ActiveSocket() {
  std::lock_guard<std::recursive_mutex> g(Lock);
  return ActiveConnection_ ? ActiveConnection_->Socket : nullptr;
}

// Sends all of count or reports failure. SendLock is held for the whole frame, so frames from the
// keep-alive, writer and server threads cannot interleave on the wire.
bool tWavesServerThread::SendWhole(TCustomWinSocket& socket, const uint8_t* data, int32_t count) {
  std::lock_guard<std::mutex> g(SendLock);
  int32_t sent = 0;
  // One deadline covers the whole frame, but it is tested only when a send makes no progress; a
  // slow peer that keeps taking bytes is not cut off at two seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (sent < count) {
    int h;
    long n;
    int code = 0;
    {
      // The socket's own lock keeps its handle from being closed (and the
      // number reused) while a send is under way.
      std::lock_guard<sys::TCriticalSection> s(socket.SocketLock());
      h = socket.SocketHandle();
      if (h < 0) return false;
      n = net::Send(h, data + sent, static_cast<size_t>(count - sent));
      if (n < 0) code = net::LastError();
      // A frame may be half sent at this point, and the peer could no longer find the start of the
      // next one, so the socket is shut down instead of being used again.
      if ((n < 0 && code != net::WSAEWOULDBLOCK) || (n <= 0 && std::chrono::steady_clock::now() >= deadline)) {
        // The server thread sees the shut socket and removes the connection.
        net::Shutdown(h);
        return false;
      }
    }
    if (n > 0) {
      sent += static_cast<int32_t>(n);
      continue;
    }
    // The wait happens outside the socket's lock so that another thread can close the socket
    // meanwhile; the next pass fetches the handle again and returns false if it is gone.
    net::WaitWritable(h, 50);
  }
  return true;
}

bool tWavesServerThread::ActiveMirrorUUID(std::string& text) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  if (!ActiveConnection_) return false;
  text = MirrorIdBytesToText(ActiveConnection_->MirrorUUID);
  return true;
}

bool tWavesServerThread::SetActiveMirrorUUID(const std::string& text) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  if (!ActiveConnection_) return false;
  // The field is 64 characters without a terminator, filled with the digit '0' and not with zero
  // bytes. "AB" becomes "AB" followed by 62 zeros; text beyond 64 characters is cut.
  std::memset(ActiveConnection_->MirrorUUID, '0', 64);
  std::memcpy(ActiveConnection_->MirrorUUID, text.data(), std::min<size_t>(text.size(), 64));
  return true;
}

bool tWavesServerThread::ActivePeerAddress(net::TAddress6& peer) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  if (!ActiveConnection_ || !ActiveConnection_->Socket) return false;
  return net::PeerAddressAny(ActiveConnection_->Socket->SocketHandle(), peer);
}

// Acts on the failure flag of a connection here, on the server thread, because removing a
// connection joins its keep-alive threads, and a thread cannot join itself.
void tWavesServerThread::CheckReceiveKeepAlive() {
  TCustomWinSocket* PendingCloseConnections[2] = {nullptr, nullptr};
  int pending = 0;
  {
    std::lock_guard<std::recursive_mutex> g(Lock);
    for (TWavesConnection* c : WavesConnections) {
      if (!c || !c->ReceiveKeepAliveFailure || pending == 2) continue;
      // Connection notices run on this thread too, so none is under way here.
      WavesLogging(255, "Detected receive keepalive failure for connection. Disconnecting");
      // Only noted under Lock and dropped after it is released: the removal asks for
      // ConnectionLock, which must not be requested while Lock is held.
      PendingCloseConnections[pending++] = c->Socket;
      WavesLostConnection = true;
    }
  }
  for (int i = 0; i < pending; ++i) DropSocket(*PendingCloseConnections[i]);
}

// Must be called without Lock, because a keep-alive thread may need it to finish its send before
// it can be joined. A second call for the same connection finds both pointers empty and does
// nothing, as happens when a disconnect request is followed by the socket closing.
void tWavesServerThread::StopKeepAliveThreads(TWavesConnection& c, int32_t from, bool logSteps) {
  // Moving the threads out empties the record's pointers at once, so nothing else reaches a thread
  // that is being stopped.
  std::unique_ptr<tWavesSendKeepAliveThread> sender = std::move(c.SendKeepAliveThread);
  std::unique_ptr<tWavesReceiveKeepAliveThread> receiver = std::move(c.ReceiveKeepAliveThread);
  if (sender) {
    sender->Close(from);
    // Each thread is closed, allowed to finish its open events, told to terminate and joined, in
    // that order, before its object is freed.
    sender->WaitForOpenEvents();
    sender->Terminate();
    if (logSteps) WavesLogging(255, "SendKeepAlive waitfor, term = " + Num(sender->Terminated() ? 1 : 0));
    sender->WaitFor();
    if (logSteps) WavesLogging(255, "SendKeepAlive free");
    sender.reset();
  }
  if (receiver) {
    receiver->Close(from);
    receiver->WaitForOpenEvents();
    if (logSteps) WavesLogging(255, "ReceiveKeepAliveThread Terminate");
    receiver->Terminate();
    if (logSteps) WavesLogging(255, "ReceiveKeepAliveThread WaitFor");
    receiver->WaitFor();
    if (logSteps) WavesLogging(255, "ReceiveKeepAliveThread Free");
    receiver.reset();
  }
}

// A queued packet can outlive its connection, so the pointer is only compared with the table and
// is not followed until a live record matches. Lock stays held during the send, which keeps
// RemoveConnection from deleting that record meanwhile.
bool tWavesServerThread::SendFrameIfConnected(TCustomWinSocket* socket, const uint8_t* data, int32_t count) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  for (TWavesConnection* c : WavesConnections)
    if (c && c->Socket == socket && socket->Connected()) return SendWhole(*socket, data, count);
  return false;
}

void tWavesServerThread::ServerSocketAccept(TCustomWinSocket& socket) {
  try {
    WavesLogging(1, "Receive connection request");
    if (!Allowed(socket)) return;
    // Frames are small and each is awaited: none waits for the next.
    net::SetNoDelay(socket.SocketHandle(), true);
    if (AddConnection(socket)) {
      WavesLogging(1, "Waves Server " + Remote(socket) + " accepted");
    } else {
      WavesLogging(1, "Waves client " + Remote(socket) +
                          " attempted connection, but a Waves connection already exists. Denying new connection.");
      // Marked before closing, so a disconnect event caused by this close is recognised as already
      // dealt with.
      handledSockets_.insert(&socket);
      socket.Close();
    }
  } catch (const std::exception& e) {
    WavesLogging(1, "!!!Waves ServerSocketAccept error. Exception Class : " + ExceptionClass(e) +
                        ". Exception : " + e.what());
  }
}

bool tWavesServerThread::Allowed(TCustomWinSocket& socket) {
  net::TAddress6 peer;
  if (!net::PeerAddressAny(socket.SocketHandle(), peer) || AllowedByEnvironment(peer)) return true;
  WavesLogging(1, "Waves client " + Remote(socket) + " is not in KELVRAWAVES_ALLOW. Denying connection.");
  handledSockets_.insert(&socket);
  socket.Close();
  return false;
}

// Takes the first free slot and returns false when both are in use. The second slot lets a new
// server complete its handshake while the older one is still connected; HandleAcknowledgement then
// drops the older.
bool tWavesServerThread::AddConnection(TCustomWinSocket& socket) {
  WavesLogging(1, "Asked to add connection for handle " + Num(socket.SocketHandle()) + ". From address " +
                      Remote(socket) + ":" + Num(SocketPort(socket.SocketHandle(), true)) + ". To local address " +
                      Local(socket) + ":" + Num(LocalPortOf(socket)));
  std::lock_guard<std::recursive_mutex> g(Lock);
  int slot = WavesConnections[0] == nullptr ? 0 : WavesConnections[1] == nullptr ? 1 : -1;
  if (slot < 0) return false;
  auto* c = new TWavesConnection;
  c->Name = NowText();
  c->Socket = &socket;
  // Kept as text because the removal paths log it after the socket may have closed, when its
  // handle can no longer be asked.
  c->RemoteAddress = Remote(socket);
  // -1 means no sender thread. The real interval arrives with the connection request.
  c->SendKeepAliveInterval = -1;
  c->ReceiveKeepAliveInterval = ServerKeepAliveInterval;
  c->LastReadTick = sys::GetTickCount64();
  WavesConnections[slot] = c;
  ConnectionCount += 1;
  if (ReadQueue()) ReadQueue()->AllowProcessing(true);
  WavesLogging(255, "Adding connection to slot " + Num(slot + 1) + ". Num connections : " + Num(ConnectionCount));
  // A lone connection becomes active at once; a second one has to wait for its acknowledgement.
  if (ConnectionCount == 1) {
    ActiveConnection_ = c;
    ActivePort = LocalPortOf(socket);
  }
  return true;
}

TWavesConnection* tWavesServerThread::FindWavesConnection(int from, TCustomWinSocket& socket) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  for (TWavesConnection* c : WavesConnections)
    if (c && c->Socket == &socket) return c;
  WavesLogging(255, "Unable to find current connection for " + Num(socket.SocketHandle()) + " from " + Num(from));
  return nullptr;
}

// Counts what can be read without blocking. A closed handle, a stopping thread and a failed query
// all count as 0, so callers see them as no data yet.
long tWavesServerThread::BytesWaiting(TWavesConnection& c) {
  const int h = c.Socket->SocketHandle();
  if (h < 0 || terminated_.load()) return 0;
  if (!net::WaitReadable(h, 0)) return 0;
  const long n = c.Socket->ReceiveLength();
  return n < 0 ? 0 : n;
}

// Takes count bytes only when all of them are there; otherwise it returns -1 and leaves them in
// the socket, so a later call can retry from the same place. Callers keep the frame's stage on a
// negative result and abandon the frame on 0.
long tWavesServerThread::ReadWhenAvailable(TWavesConnection& c, uint8_t* buffer, long count, bool wait) {
  long waiting = BytesWaiting(c);
  for (int tries = 0; waiting < count; ++tries) {
    if (!wait) return -1;
    // Tries 0, 1 and 2 each sleep 50 ms, so the fourth look that still falls short gives up after
    // 150 ms.
    if (tries == 3) {
      WavesLogging(255, "Data still not available after 150ms");
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waiting = BytesWaiting(c);
  }
  return c.Socket->ReceiveBuf(buffer, count);
}

// Picks up data still waiting after the socket poll, such as a second frame that arrived together
// with the first. At most one connection is read per round, slot 0 before slot 1.
void tWavesServerThread::PollConnections() {
  if (RemovingConnection.load()) return;
  for (int i = 0; i < 2; ++i) {
    TCustomWinSocket* s = nullptr;
    {
      std::lock_guard<std::recursive_mutex> g(Lock);
      TWavesConnection* c = WavesConnections[i];
      if (c && c->Socket->Connected() && BytesWaiting(*c) > 0) s = c->Socket;
    }
    // Lock is released before reading, because handling a frame may take ConnectionLock or drop
    // the socket.
    if (s) {
      ServerSocketClientRead(*s);
      return;
    }
  }
}

void tWavesServerThread::ServerSocketClientRead(TCustomWinSocket& socket) {
  std::lock_guard<std::recursive_mutex> g(ReadLock);
  // A socket that was closed or dropped here may still raise read events; its record is gone or
  // going, so they are ignored.
  if (RemovingConnection.load() || handledSockets_.count(&socket)) return;
  TWavesConnection* c = FindWavesConnection(1, socket);
  if (!c || !socket.Connected()) return;
  try {
    ReadFrame(*c, socket);
  } catch (...) {
    // A frame that fails ends without a log line; its socket's error event
    // has reported what went wrong.
  }
}

// Resumable reader, driven by Stage: 0 means no header yet, 1 means the 12 header bytes are
// stored, 2 means the body's length is known too. A handler that runs short of bytes leaves Stage
// alone, and the next call continues from the stored header. The header is version, magic and
// command, four bytes each; what follows depends on the command.
void tWavesServerThread::ReadFrame(TWavesConnection& c, TCustomWinSocket& socket) {
  if (c.Stage == 0) {
    // No waiting here: with fewer than 12 bytes there is nothing to remember, so the thread can
    // serve the other connection.
    const long n = ReadWhenAvailable(c, c.Header, 12, false);
    if (n != 12) return;
    c.LastReadTick = sys::GetTickCount64();
    // Any frame counts as a sign of life, not only the keep-alive message.
    if (c.ReceiveKeepAliveThread) c.ReceiveKeepAliveThread->SetLastRead();
    // Version and magic are remembered so that SendDisconnect can answer in the peer's own terms.
    ProtocolVersion = GetBE32(c.Header);
    std::memcpy(MagicNumber, c.Header + 4, 4);
    c.Stage = 1;
  }
  const uint32_t command = GetBE32(c.Header + 8);
  switch (command) {
    case 5: HandleOSCFrame(c, socket); break;
    case 2: HandleAcknowledgement(c, socket); break;
    case 3: HandleDisconnection(c, socket); break;
    case 1: HandleConnectionRequest(c, socket); break;
    case 4: {
      uint8_t body[4];
      const long n = ReadWhenAvailable(c, body, 4, true);
      if (n < 0) {
        // Tells Execute to leave the sockets out of its next wait, since the unread bytes would
        // wake it at once.
        stalled_ = true;
        return;
      }
      c.Stage = 0;
      WavesLogging(1, "Received I AM ALIVE message from Waves");
      break;
    }
    default:
      c.Stage = 0;
      WavesLogging(1, "Unrecognised Waves command: " + Num(command));
      break;
  }
}

void tWavesServerThread::HandleOSCFrame(TWavesConnection& c, TCustomWinSocket& socket) {
  // The body waits for its bytes at its first attempt only; a body still
  // short after that is completed by later reads without holding the thread.
  if (c.Stage == 1) {
    const long n = ReadWhenAvailable(c, c.Body, 4, true);
    if (n == 0) {
      c.Stage = 0;
      return;
    }
    if (n < 0) {
      stalled_ = true;
      return;
    }
    c.SecondLength = GetBE32(c.Body);
    // Checked before the payload is read, because a packet has room for only kWavesPacketData
    // bytes after its header.
    if (c.SecondLength > static_cast<uint32_t>(kWavesPacketData)) {
      WavesLogging(1, "Waves OSC message length " + Num(c.SecondLength) + " is above " + Num(kWavesPacketData) +
                          ". Dropping connection to " + Remote(socket));
      // Stage is written before DropSocket because the drop deletes the record behind c; nothing
      // may touch c afterwards.
      c.Stage = 0;
      DropSocket(socket);
      return;
    }
    c.Stage = 2;
    // An empty message is complete with its length field, so there is nothing to read or queue.
    if (c.SecondLength == 0) {
      c.Stage = 0;
      return;
    }
  }
  // A new packet is made on each attempt and freed if the payload is incomplete. Nothing is lost,
  // as the bytes are still in the socket.
  auto* packet = new WavesPacket;
  const long n = ReadWhenAvailable(c, packet->Frame + 16, static_cast<long>(c.SecondLength), true);
  if (n <= 0) {
    delete packet;
    if (n == 0) c.Stage = 0;
    else stalled_ = true;
    return;
  }
  c.Stage = 0;
  packet->Socket = &socket;
  // The header was read in two parts, 12 bytes and 4, and is joined here so that the packet holds
  // one continuous frame. A payload of 20 bytes gives a FrameLength of 36.
  std::memcpy(packet->Frame, c.Header, 12);
  std::memcpy(packet->Frame + 12, c.Body, 4);
  const int32_t length = static_cast<int32_t>(c.SecondLength);
  packet->FrameLength = length + 16;
  const std::string address = OSCAddressOf(packet->Data(), length);
  WavesLogging(255, "OSC name = " + address + ". Packet len = " + Num(length) + "<<<");
  std::string notifyProgress = kWavesAddressRoot;
  notifyProgress += "NotifyProgress";
  // Progress messages skip the read queue and are reported straight from this thread, and only
  // when the value differs from the last one. Values 5, 5, 6 cause two calls.
  if (address == notifyProgress) {
    if (BridgeCallbacks.NotifyProgressProc) {
      tParsedOSC parsed;
      ParseOSCMessage(packet->Data(), length, parsed, length, length, 255);
      const int32_t value = parsed.Int(0);
      if (value != lastProgressValue) BridgeCallbacks.NotifyProgressProc(value);
      lastProgressValue = value;
    }
    delete packet;
    return;
  }
  // A successful AddToQueue hands the packet over, and the reader may free it at any moment; only
  // a refused packet is still ours to delete.
  if (!ReadQueue() || !ReadQueue()->AddToQueue(packet)) {
    PostOverload(134, 0);
    delete packet;
  }
}

// Completes the handshake: the newly acknowledged connection replaces the older one, gets its
// keep-alive threads and is announced to the console.
void tWavesServerThread::HandleAcknowledgement(TWavesConnection& c, TCustomWinSocket& socket) {
  uint8_t body[4];
  const long n = ReadWhenAvailable(c, body, 4, true);
  if (n < 0) {
    stalled_ = true;
    return;
  }
  c.Stage = 0;
  if (n == 0) return;
  std::lock_guard<std::recursive_mutex> g(ConnectionLock);
  WavesLogging(2, "Received Handshare Ack. Now connected");
  TWavesConnection* older = nullptr;
  {
    std::lock_guard<std::recursive_mutex> l(Lock);
    // The pointer is picked under Lock, but the drop comes after its release, as removal needs
    // ConnectionLock first and joins threads that may want Lock.
    if (ConnectionCount > 1 && ActiveConnection_ && ActiveConnection_ != &c) older = ActiveConnection_;
  }
  // The older server goes at once: the console hears of its going before
  // it hears of the new one.
  if (older) DropSocket(*older->Socket);
  // Existing threads are kept, so a repeated acknowledgement does not start a second pair. An
  // interval of -1 on either side leaves that direction without a thread.
  if (!c.SendKeepAliveThread && c.SendKeepAliveInterval != -1)
    c.SendKeepAliveThread = std::make_unique<tWavesSendKeepAliveThread>(c);
  if (!c.ReceiveKeepAliveThread && c.ReceiveKeepAliveInterval != -1)
    c.ReceiveKeepAliveThread = std::make_unique<tWavesReceiveKeepAliveThread>(c, c.ReceiveKeepAliveInterval,
                                                                             Num(socket.SocketHandle()));
  ActivePort = socket.Connected() ? LocalPortOf(socket) : 0;
  // The status is worked out before the call starts, which matters because NotifyConnectionStatus
  // clears the NetworkFailure flag that ConnectionStatus reads.
  NotifyConnectionStatus(&c, ConnectionStatus());
  std::lock_guard<std::recursive_mutex> l(Lock);
  ActiveConnection_ = ConnectionCount > 0 ? &c : nullptr;
}

void tWavesServerThread::HandleDisconnection(TWavesConnection& c, TCustomWinSocket& socket) {
  // Raised before ConnectionLock is requested; after it, the flag would come only once the lock's
  // holder had finished.
  AbortWaits = true;
  std::lock_guard<std::recursive_mutex> g(ConnectionLock);
  uint8_t body[4];
  const long n = ReadWhenAvailable(c, body, 4, true);
  if (n < 0) {
    stalled_ = true;
    return;
  }
  c.Stage = 0;
  if (n == 0) return;
  const uint32_t status = GetBE32(body);
  // Only the low 16 bits are kept. AllowConnection later looks for 1006 here when the same server
  // asks to return.
  LastDisconnectionStatus = static_cast<uint16_t>(status & 0xFFFF);
  WavesLogging(1, "Disconnection Status : " + Num(status));
  WavesLogging(1, "Received Waves Disconnection request from " + Remote(socket));
  // Marks the coming close as intended, so DropKnownConnection does not count it as a lost link.
  // The record itself stays until the socket's disconnect event.
  WavesDisconnecting = true;
  StopKeepAliveThreads(c, 9, false);
}

// Reads the request in two steps, 32 fixed bytes and then a description of the given length, and
// answers with either a refusal or a handshake. The connection is announced only when the peer
// acknowledges.
void tWavesServerThread::HandleConnectionRequest(TWavesConnection& c, TCustomWinSocket& socket) {
  std::lock_guard<std::recursive_mutex> g(ConnectionLock);
  WavesDisconnecting = false;
  if (c.Stage == 1) {
    const long n = ReadWhenAvailable(c, c.Body, 32, true);
    if (n < 0) {
      stalled_ = true;
      return;
    }
    if (n != 32) {
      c.Stage = 0;
      return;
    }
    // Within these 32 bytes the keep-alive interval is at 0, the data format at 4, the two version
    // numbers at 8 and 10, the server id at 12 and the description length at 28.
    c.SecondLength = GetBE32(c.Body + 28);
    // The limit protects the fixed description buffer below. As in the OSC case, c must not be
    // used after DropSocket.
    if (c.SecondLength > static_cast<uint32_t>(kWavesDescriptionMax)) {
      WavesLogging(1, "Waves connection request description size " + Num(c.SecondLength) + " is above " +
                          Num(kWavesDescriptionMax) + ". Dropping connection to " + Remote(socket));
      c.Stage = 0;
      DropSocket(socket);
      return;
    }
    c.Stage = 2;
  }
  uint8_t description[kWavesDescriptionMax] = {};
  if (c.SecondLength > 0) {
    const long n = ReadWhenAvailable(c, description, static_cast<long>(c.SecondLength), true);
    if (n < 0) {
      stalled_ = true;
      return;
    }
    if (n != static_cast<long>(c.SecondLength)) {
      c.Stage = 0;
      return;
    }
  }
  c.Stage = 0;
  const uint8_t* request = c.Body;  // the 32 bytes from offset 12 of the frame
  // Has to come before LastServerId is overwritten, since the decision compares the new id with
  // the previous one.
  if (!AllowConnection(request + 12)) {
    WavesDisconnecting = true;
    uint8_t refusal[16];
    // The refusal repeats the peer's version and magic, then carries command 3 and status 1005.
    // The socket is not closed here.
    std::memcpy(refusal, c.Header, 8);
    PutBE32(refusal + 8, 3);
    PutBE32(refusal + 12, 1005);
    SendWhole(socket, refusal, 16);
    WavesLogging(1, "Received connection request from " + Remote(socket) +
                        ". Not allowing connection because Console is in locked mode");
  } else {
    WavesLostConnection = false;
    LastDisconnectionStatus = 0;
    // The peer's interval sets how often we send; our own setting, placed in the record by
    // AddConnection, sets what we expect to receive. FFFFFFFF reads as -1 and means no sending.
    c.SendKeepAliveInterval = static_cast<int32_t>(GetBE32(request));
    c.ReceiveKeepAliveFailure = false;
    {
      std::lock_guard<std::recursive_mutex> l(Lock);
      std::memcpy(LastServerId, request + 12, 16);
    }
    // The four magic bytes have no terminator, so the length is given explicitly.
    const std::string magic(reinterpret_cast<const char*>(c.Header + 4), 4);
    WavesLogging(1, "Received connection request from " + Remote(socket) + ". Protocol Version : " +
                        Num(GetBE32(c.Header)) + ". MagicNumber : " + magic + ". KeepAlive : " +
                        Num(static_cast<int32_t>(GetBE32(request))) + ". DataFormat : " + Num(GetBE32(request + 4)) +
                        ". MajorVerson : " + Num(GetBE16(request + 8)) + ". MinorVersion : " +
                        Num(GetBE16(request + 10)) + ". DescriptionSize : " + Num(c.SecondLength) +
                        ". Description : " +
                        std::string(reinterpret_cast<const char*>(description), c.SecondLength));
    WavesLogging(1, "Sending handshake back to Waves client.....");
    std::string own = ShortStringText(BridgeSettings.ConsoleDescription);
    if (own.empty()) own = "Kelvra";
    // Room for 44 fixed bytes and the 255 characters a short string can hold.
    uint8_t reply[44 + 255];
    std::memcpy(reply, c.Header, 12);
    // Copies the whole fixed part, so data format and version numbers are echoed; the interval and
    // the id are then overwritten with our own. A six-letter name gives a length field of 6 and a
    // reply of 50 bytes.
    std::memcpy(reply + 12, request, 28);
    PutBE32(reply + 12, static_cast<uint32_t>(BridgeSettings.WavesKeepAliveInterval));
    std::memcpy(reply + 24, ConsoleIdBytes, 16);
    PutBE32(reply + 40, static_cast<uint32_t>(own.size()));
    std::memcpy(reply + 44, own.data(), own.size());
    const int32_t size = 44 + static_cast<int32_t>(own.size());
    const bool sent = SendWhole(socket, reply, size);
    WavesLogging(255, "Sent handshake back to Waves client, result = " + Num(sent ? size : -1));
  }
  // Progress starts again at 0 for the new session, so a first report of 0 is not passed on.
  lastProgressValue = 0;
}

// With OperationMode at 0 or below any server may connect. Above that, only the server whose id
// was admitted last may, and only if WavesLostConnection is set or its last status was 1006: the
// same id after status 1000, with no loss recorded, is refused.
bool tWavesServerThread::AllowConnection(const uint8_t serverId[16]) {
  Reconnection = false;
  WavesLogging(255, "AllowConnection test, where operationmode is " + Num(OperationMode));
  {
    std::lock_guard<std::recursive_mutex> l(Lock);
    // Set even when the mode allows everyone, because ConnectionStatus uses it later to tell a
    // return from a first visit.
    Reconnection = std::memcmp(serverId, LastServerId, 16) == 0;
  }
  bool allow;
  if (OperationMode <= 0) {
    allow = true;
  } else if (Reconnection) {
    WavesLogging(255, "This is a connection request from the same SuperRack that was previously connected to the console");
    WavesLogging(255, WavesLostConnection ? "    We previously lost our connection"
                                          : "      Previous connection was manually closed");
    allow = WavesLostConnection || LastDisconnectionStatus == 1006;
  } else {
    WavesLogging(255, "This is a connection request from a different SuperRack");
    allow = false;
  }
  WavesLogging(255, allow ? "Allowing connection" : "NOT allowing connection");
  return allow;
}

// Gives 3 when the last admitted server returns after a network failure, otherwise 1. Reading it
// uses it up: Reconnection is cleared, so a second call gives 1.
int32_t tWavesServerThread::ConnectionStatus() {
  const int32_t result = NetworkFailure && Reconnection ? 3 : 1;
  WavesLogging(255, "Set Connectionstatus to " + Num(result) + ". NetworkFailure = " + Num(NetworkFailure ? 1 : 0) +
                        " and Reconnection = " + Num(Reconnection ? 1 : 0));
  Reconnection = false;
  return result;
}

// Tells the console that a connection came (status 1 or 3) or went (0). On removal it must run
// before the record is deleted, because it reads the socket and mirror id from it.
void tWavesServerThread::NotifyConnectionStatus(TWavesConnection* c, int32_t status) {
  ProcessingConnection = true;
  std::lock_guard<std::recursive_mutex> g(ConnectionLock);
  if (status == 0) {
    RackNameReady = 2;
    SnapshotListReady = 2;
    MirrorIdReady = 2;
  } else {
    NetworkFailure = false;
    std::lock_guard<std::recursive_mutex> l(Lock);
    // The previous mirror id is replaced by 64 '0' characters, so the console is not shown an old
    // id for a new session.
    if (c) std::memset(c->MirrorUUID, '0', 64);
  }
  // Evaluated twice on purpose: the callbacks below take time, and the link may have ended by the
  // time the mirror id is requested.
  auto linkHolds = [&] {
    return c && c->Socket && c->Socket->Connected() && !WavesDisconnecting && ConnectionCount > 0 &&
           !WavesLostConnection;
  };
  WavesConnectionStatusRec rec;
  // If the link no longer holds, the record goes out all zero, which means status 0 whatever was
  // passed in.
  std::memset(&rec, 0, sizeof rec);
  if (linkHolds()) {
    net::TAddress6 peer;
    std::string host;
    if (net::PeerAddressAny(c->Socket->SocketHandle(), peer)) host = net::HostNameOf(peer);
    if (host.size() > 127) host.resize(127);
    std::memcpy(rec.MachineName, host.data(), host.size());
    std::lock_guard<std::recursive_mutex> l(Lock);
    std::memcpy(rec.MirrorUUID, c->MirrorUUID, 64);
    rec.Status = status;
    rec.Port = LocalPortOf(*c->Socket);
  }
  const WavesCallbackRecord& cb = BridgeCallbacks;
  // In simulation the audio and box states follow the link, while sync is reported as 1 even on a
  // disconnect. Without it, status 1 only turns audio on, 0 turns the other two off, and 3
  // triggers none of these calls.
  if (BridgeSettings.SimulateAudioNotification) {
    const uint8_t on = status != 0 ? 1 : 0;
    if (cb.NotifySGSStatusProc) cb.NotifySGSStatusProc(on);
    if (cb.NotifyAudioStatusProc) cb.NotifyAudioStatusProc(on);
    if (cb.NotifyIOBoxStatusProc) cb.NotifyIOBoxStatusProc(on);
    if (cb.NotifySyncStatusProc) cb.NotifySyncStatusProc(1);
  } else if (status == 1) {
    if (cb.NotifyAudioStatusProc) cb.NotifyAudioStatusProc(1);
  } else if (status == 0) {
    if (cb.NotifySGSStatusProc) cb.NotifySGSStatusProc(0);
    if (cb.NotifyIOBoxStatusProc) cb.NotifyIOBoxStatusProc(0);
  }
  // The record lives on this stack, so a receiver that needs it later has to copy it.
  if (cb.NotifyConnectionStatusProc) cb.NotifyConnectionStatusProc(&rec);
  if (status != 0 && linkHolds()) {
    const int32_t res = GetMirrorUUID();
    if (res != 0)
      WavesLogging(255, "Unable to get Mirror UUID for SuperRack, res = " + Num(res) + ", disconnecting ? " +
                            Num(WavesDisconnecting ? 1 : 0) + ", num connections = " + Num(ConnectionCount));
  }
  ProcessingConnection = false;
}

// Sends a 16-byte frame with command 3 and status 1000. A socket that has already closed gets
// nothing, so this has to run before the close to reach the peer.
void tWavesServerThread::SendDisconnect(TWavesConnection& c) {
  if (!c.Socket || !c.Socket->Connected() || !SendDisconnectOnClose) return;
  WavesLogging(1, "Sending Disconnect to Waves client");
  uint8_t frame[16];
  PutBE32(frame, ProtocolVersion);
  std::memcpy(frame + 4, MagicNumber, 4);
  PutBE32(frame + 8, 3);
  PutBE32(frame + 12, 1000);
  SendWhole(*c.Socket, frame, 16);
}

// Closes a socket from our side and runs its removal directly instead of waiting for an event.
// Callers must treat the connection record as deleted when this returns.
void tWavesServerThread::DropSocket(TCustomWinSocket& socket) {
  handledSockets_.insert(&socket);
  socket.Close();
  ServerSocketClientDisconnect(socket);
}

void tWavesServerThread::ServerSocketClientDisconnect(TCustomWinSocket& socket) {
  // A socket we closed ourselves was handled when we closed it.
  if (handledSockets_.count(&socket)) {
    bool stillListed = false;
    for (int i = 0; i < WavesServerSocket.ActiveConnections(); ++i)
      stillListed = stillListed || WavesServerSocket.Connection(i) == &socket;
    if (!stillListed) {
      handledSockets_.erase(&socket);
      return;
    }
  }
  try {
    WavesLogging(1, "Received socket disconnect notification");
    // Waiting messages belong to a link that is ending, so neither the dispatcher nor the writer
    // should see them.
    EmptyPacketFiFo(ReadFiFo.get());
    EmptyPacketFiFo(WriteFiFo.get());
    AbortWaits = true;
    TWavesConnection* c = FindWavesConnection(2, socket);
    const std::string address = c ? c->RemoteAddress : Remote(socket);
    if (!c) {
      WavesLogging(1, "Asked to disconnect Waves client " + address + ", but connection not found!!");
    } else {
      DropKnownConnection(3, socket, address, "Socket disconnect is not related current active wave connection");
    }
  } catch (const std::exception& e) {
    WavesLogging(1, "!!!Waves ServerSocketClientDisconnect error. Exception Class : " + ExceptionClass(e) +
                        ". Exception : " + e.what());
  }
  // Reset only after DropKnownConnection has used it to tell an intended close from a lost link.
  WavesDisconnecting = false;
}

void tWavesServerThread::ServerSocketClientError(TCustomWinSocket& socket, int& errorCode) {
  if (ConnectionCount > 0 && ActiveSocket()) {
    EmptyPacketFiFo(ReadFiFo.get());
    EmptyPacketFiFo(WriteFiFo.get());
    HandleServerSocketClientError(4, socket, errorCode);
  }
}

void tWavesServerThread::HandleServerSocketClientError(int from, TCustomWinSocket& socket, int errorCode) {
  // An error raised while another is being handled returns at once, so removal cannot start inside
  // itself.
  if (HAndlingSocketError.exchange(true)) return;
  try {
    TWavesConnection* known = FindWavesConnection(3, socket);
    const std::string address = known ? known->RemoteAddress : Remote(socket);
    WavesLogging(1, "ServerSocketClientError: Waves client " + address + " socket error " + Num(errorCode) +
                        " : FROM = " + Num(from));
    // The codes use Winsock numbering and only choose the wording of the log; the removal below is
    // the same for each of them.
    if (errorCode == 10040 || errorCode == 10054 || errorCode == 10060)
      WavesLogging(1, "Waves client connection to " + address + " timed out");
    else if (errorCode == 10053)
      WavesLogging(1, "Waves connection issue. Issue sending data to " + address);
    else if (errorCode == 10061)
      WavesLogging(1, "Waves client cannot connect to " + address);
    if (known) {
      // Marks the socket so that its later events do not start a second removal.
      handledSockets_.insert(&socket);
      DropKnownConnection(2, socket, address, "Socket disconnect is not related to the current active wave connection");
    }
  } catch (const std::exception& e) {
    WavesLogging(1, "!!!Waves ServerSocketClientError error. Exception Class : " + ExceptionClass(e) +
                        ". Exception : " + e.what());
  }
  HAndlingSocketError = false;
}

// Shared by the disconnect and error paths. It settles whether this was the active link and
// whether the end was unexpected, both before RemoveConnection clears that state.
void tWavesServerThread::DropKnownConnection(int from, TCustomWinSocket& socket, const std::string& address,
                                             const char* notActiveText) {
  bool active;
  {
    std::lock_guard<std::recursive_mutex> l(Lock);
    active = ActiveConnection_ && ActiveConnection_->Socket == &socket;
  }
  if (active) {
    // Only the loss of the active connection counts, and only if no disconnect was requested or
    // refused beforehand.
    if (!WavesDisconnecting) WavesLostConnection = true;
    WavesLogging(1, "Socket disconnect for current active wave connection");
  } else {
    WavesLogging(1, notActiveText);
  }
  const bool removed = RemoveConnection(from, socket, active);
  WavesLogging(1, removed ? "Waves client " + address + " disconnected"
                          : "Error removing connection for Waves client " + address);
}

bool tWavesServerThread::RemoveConnection(int from, TCustomWinSocket& socket, bool) {
  // Keeps PollConnections and the read handler away from the table until the removal is finished.
  RemovingConnection = true;
  WavesLogging(1, "From : " + Num(from) + ". Asked to remove connection for " + Num(socket.SocketHandle()) +
                      ". From address " + Local(socket) + ". Port " + Num(LocalPortOf(socket)));
  ClearPendingCommands();
  // The keep-alive threads stop before the table is locked: a keep-alive
  // being sent holds Lock. Only this thread removes connections, so the
  // record stays while they stop.
  TWavesConnection* leaving = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(Lock);
    for (TWavesConnection* c : WavesConnections)
      if (c && c->Socket == &socket) leaving = c;
  }
  if (leaving) StopKeepAliveThreads(*leaving, 5, true);
  bool removed = false;
  {
    // One order for the two locks everywhere: ConnectionLock, then Lock.
    std::lock_guard<std::recursive_mutex> cg(ConnectionLock);
    std::lock_guard<std::recursive_mutex> g(Lock);
    for (int slot = 0; slot < 2; ++slot) {
      TWavesConnection* c = WavesConnections[slot];
      if (!c || c->Socket != &socket) continue;
      // If anything here throws before the delete, the record and the count stay as they were and
      // the method returns false.
      try {
        SendDisconnect(*c);
        // Cleared before the console is told, so callbacks that ask for the active connection no
        // longer find this one.
        if (ActiveConnection_ == c) {
          ActivePort = 0;
          ActiveConnection_ = nullptr;
          AbortWaits = true;
        }
        WavesLogging(255, "Sending disconnect signal to console");
        NotifyConnectionStatus(c, 0);
        WavesLogging(255, " Back from console");
        delete c;
        WavesConnections[slot] = nullptr;
        ConnectionCount -= 1;
        WavesLogging(1, "RemoveConnection: Connection removed. Num connections : " + Num(ConnectionCount));
        removed = true;
      } catch (const std::exception& e) {
        WavesLogging(1, "!!!Error RemoveConnection. Exception Class : " + ExceptionClass(e) +
                            ". Exception : " + e.what());
      }
      break;
    }
    // The connection left in the other slot takes over. It is announced only if its socket gives a
    // port; otherwise it stays in the table without a notice.
    if (ConnectionCount > 0) {
      WavesLogging(255, "Replacing connection. Num connections is " + Num(ConnectionCount));
      ActivePort = 0;
      ActiveConnection_ = WavesConnections[0] ? WavesConnections[0] : WavesConnections[1];
      if (ActiveConnection_ && ActiveConnection_->Socket && ActiveConnection_->Socket->Connected()) {
        WavesLogging(255, "  Handle for replacement connection is " + Num(ActiveConnection_->Socket->SocketHandle()));
        ActivePort = LocalPortOf(*ActiveConnection_->Socket);
      } else {
        WavesLogging(255, "  Connection " + Num(WavesConnections[0] ? 1 : 2) +
                              " is not nil, but socket for connection is nil. Unable to use this connection.");
      }
      if (ActivePort != 0) {
        WavesLogging(255, "Informing Console of replaced connection");
        NotifyConnectionStatus(ActiveConnection_, ConnectionStatus());
      }
    } else {
      ActivePort = 0;
      ActiveConnection_ = nullptr;
      // With nobody connected, the reader goes idle and its leftover messages are deleted.
      if (ReadQueue()) ReadQueue()->AllowProcessing(false);
      AbortWaits = true;
    }
  }
  // The loss is copied before it is cleared, and only after the notices above, since a notice with
  // non-zero status resets NetworkFailure. The next handshake can then report status 3.
  NetworkFailure = WavesLostConnection.load();
  RemovingConnection = false;
  WavesLostConnection = false;
  return removed;
}

// Shutdown version for both slots. Threads are joined first and without Lock; then each peer is
// sent a disconnect, the console is told, and the record is deleted, in that order, because the
// first two still need the record.
void tWavesServerThread::RemoveConnections() {
  for (int slot = 0; slot < 2; ++slot) {
    TWavesConnection* c;
    {
      std::lock_guard<std::recursive_mutex> g(Lock);
      c = WavesConnections[slot];
    }
    if (c) StopKeepAliveThreads(*c, 5, false);
  }
  ClearPendingCommands();
  std::lock_guard<std::recursive_mutex> cg(ConnectionLock);
  std::lock_guard<std::recursive_mutex> g(Lock);
  for (int slot = 0; slot < 2; ++slot) {
    TWavesConnection* c = WavesConnections[slot];
    if (!c) continue;
    try {
      SendDisconnect(*c);
      NotifyConnectionStatus(c, 0);
      handledSockets_.insert(c->Socket);
      delete c;
      WavesConnections[slot] = nullptr;
      ConnectionCount -= 1;
      WavesLogging(1, "Connection removed. Num connections : " + Num(ConnectionCount));
    } catch (const std::exception& e) {
      WavesLogging(1, "!!!Error RemoveConnections. Exception Class : " + ExceptionClass(e) +
                          ". Exception : " + e.what());
      break;
    }
  }
  ActiveConnection_ = nullptr;
  if (ReadQueue()) ReadQueue()->AllowProcessing(false);
  ActivePort = 0;
}

// ---- tServiceWavesReadQueue ----

tServiceWavesReadQueue::~tServiceWavesReadQueue() {
  Terminate();
  WaitFor();
}

// Starts idle. AddConnection switches processing on, so nothing is dispatched before a server is
// connected.
void tServiceWavesReadQueue::Open() {
  AllowQueueProcessing = false;
  terminated_ = false;
  thread_ = std::thread([this] { Execute(); });
}

// False means the packet was not taken and the caller must still free it; this covers a missing
// FIFO and a failed Store.
bool tServiceWavesReadQueue::AddToQueue(WavesPacket* packet) { return ReadFiFo && ReadFiFo->Store(packet); }

void tServiceWavesReadQueue::AllowProcessing(bool allow) {
  // The flag drops before the FIFO is emptied, so the reader starts no new round after the one it
  // may be in.
  AllowQueueProcessing = allow;
  if (!allow && ReadFiFo && ReadFiFo->Count() > 0) EmptyPacketFiFo(ReadFiFo.get());
}

// Handles at most one packet per call. A failure in parsing or dispatching is logged and costs
// that message only.
void tServiceWavesReadQueue::ProcessQueue() {
  try {
    WavesPacket* packet = nullptr;
    if (!ReadFiFo || !ReadFiFo->Retrieve(packet)) {
      if (ReadFiFo && ReadFiFo->Count() > 0) WavesLogging(255, "Unable to retrieve from read queue");
      return;
    }
    // Owns the packet from here on, so it is freed even if the dispatch throws.
    std::unique_ptr<WavesPacket> owned(packet);
    if (GetBE32(packet->Frame + 8) == 5) {
      const int32_t length = static_cast<int32_t>(packet->Length());
      tWavesBuf buffer{};
      // Works on a copy of the payload. Its length was limited to kWavesPacketData by
      // HandleOSCFrame before the packet was queued.
      std::memcpy(buffer.data(), packet->Data(), static_cast<size_t>(length));
      tParsedOSC parsed;
      ParseOSCMessage(buffer.data(), length, parsed, length, length, 255);
      WavesLogging(255, "\t\tParsed OSC message. Name = " + parsed.Address);
      Dispatch.load()(parsed);
    }
  } catch (...) {
    WavesLogging(255, "!!!!!!!!READ QUEUE EXCEPTION");
  }
}

void tServiceWavesReadQueue::Execute() {
  sys::SetThreadName("WavesReadQueue");
  while (!terminated_.load()) {
    if (AllowQueueProcessing.load()) {
      // One message follows each 5 ms pause, so at most about 200 a second are dispatched; the
      // rest wait in the FIFO.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ProcessQueue();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
}

// Nothing wakes the thread: it notices the flag after its current sleep, 25 ms at most, and any
// dispatch in progress.
void tServiceWavesReadQueue::Terminate() { terminated_ = true; }

void tServiceWavesReadQueue::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

// ---- tServiceWavesWriteQueue ----

tServiceWavesWriteQueue::~tServiceWavesWriteQueue() {
  Terminate();
  WaitFor();
}

void tServiceWavesWriteQueue::Open() {
  terminated_ = false;
  thread_ = std::thread([this] { Execute(); });
}

// Once stored, the packet may already have been sent and freed by the writer thread, so the log
// line uses the queue's count and not the packet.
bool tServiceWavesWriteQueue::AddToQueue(WavesPacket* packet) {
  const bool stored = WriteFiFo && WriteFiFo->Store(packet);
  WavesLogging(255, "Added to Waves Write queue, size is " + Num(WriteFiFo ? WriteFiFo->Count() : 0));
  return stored;
}

// Empties the whole FIFO in one call, unlike the reader, so a burst of commands leaves without a
// pause between frames.
void tServiceWavesWriteQueue::ProcessQueue() {
  WavesPacket* packet = nullptr;
  while (WriteFiFo && !WriteFiFo->Empty()) {
    if (!WriteFiFo->Retrieve(packet)) continue;
    std::unique_ptr<WavesPacket> owned(packet);
    try {
      // The header is stamped here for all outgoing packets: version 1, the four letters without a
      // terminator, and command 5. The length at offset 12 was filled in by QueueOSCCommand.
      PutBE32(packet->Frame, 1);
      std::memcpy(packet->Frame + 4, "Wave", 4);
      PutBE32(packet->Frame + 8, 5);
      if (ServerThread())
        ServerThread()->SendFrameIfConnected(packet->Socket, packet->Frame,
                                             16 + static_cast<int32_t>(packet->Length()));
      WavesLogging(255, "Removed from Waves Write queue, size is " + Num(WriteFiFo->Count()));
    } catch (...) {
      // One packet's failure does not stop the queue.
    }
  }
}

void tServiceWavesWriteQueue::Execute() {
  sys::SetThreadName("WavesWriteQueue");
  while (!terminated_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ProcessQueue();
  }
}

void tServiceWavesWriteQueue::Terminate() { terminated_ = true; }

void tServiceWavesWriteQueue::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void QueueOSCCommand(TCustomWinSocket* socket, int32_t commandId, const uint8_t* message, int32_t length) {
  // Empty messages and those too large for a packet are ignored before anything is recorded or
  // allocated.
  if (length <= 0 || length > kWavesPacketData) return;
  // Recorded before the packet is queued, so an answer cannot arrive ahead of its record. It is
  // recorded even when there is no socket or queue to send it on.
  StorePendingSentMessage(commandId, message, length);
  if (!socket || !WriteQueue()) return;
  auto* packet = new WavesPacket;
  packet->Socket = socket;
  PutBE32(packet->Frame + 12, static_cast<uint32_t>(length));
  std::memcpy(packet->Frame + 16, message, static_cast<size_t>(length));
  // The stored length covers the message alone, while FrameLength adds the header: a message of 24
  // bytes makes a frame of 40.
  packet->FrameLength = length + 16;
  // A refused packet still belongs to this function, so it reports the overload and frees it.
  if (!WriteQueue()->AddToQueue(packet)) {
    PostOverload(134, 0);
    delete packet;
  }
}

}  // namespace wavesbridge
