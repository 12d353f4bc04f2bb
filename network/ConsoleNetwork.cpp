/*
 * Runs the console network from start to stop and fills the hook tables through which other parts
 * of the program use it. A background thread broadcasts this console's announce and queues those
 * of its peers; the GUI thread empties that queue, connects to each sender and hands the announce
 * to NetReceive, followed by the messages that came in over TCP. Outgoing messages are built by
 * the Send functions and pass through QueueNetMessage, which gives them to one connection or
 * copies them to the peers that qualify. NetConnections has to exist before the server socket
 * opens and outlive it, because the socket callbacks dereference it.
 */
#include "network/ConsoleNetwork.h"
#include "network/FileTransfer.h"
#include "network/NetworkPanel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/engine/EngineHooks.h"
#include "links/metering/LinkHooks.h"
#include "core/model/MeterLists.h"
#include "core/lib/Overload.h"
#include "core/lib/ScktComp.h"
#include "core/model/ControlID.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"

bool NetworkRunning = false;
// The announce thread reads this without a lock, so it is written only before that thread is
// started.
uint32_t LocalIPAddress32 = 0;
// Owned here: created by StartConsoleNetwork, deleted by StopConsoleNetwork, null outside that
// span.
tNetConnections* NetConnections = nullptr;
std::vector<uint32_t> NetworkAllow;

namespace {

constexpr size_t kAnnounceQueueEntries = 255;
// The receiver skips a datagram of any other length, so this must stay equal to the size of the
// message SendBroadcast builds.
constexpr int kAnnounceSize = 22;
constexpr auto kAnnounceInterval = std::chrono::milliseconds(2000);

// Sends this console's announce every two seconds and collects the
// announces of the others for the GUI thread. It never touches the table.
class tBroadcastThread {
public:
  // The sending socket is bound to the local address so that announces leave with the source
  // address they name, which receivers compare. Port 0 lets the system choose the port. The thread
  // starts last because it uses both sockets at once.
  explicit tBroadcastThread(const tNetworkPlace& place) : place_(place) {
    tx_ = net::CreateUdp();
    net::SetBroadcast(tx_, true);
    net::Bind(tx_, place.LocalAddress, 0);
    // Announces arrive on the any address; several consoles on one machine
    // share the port.
    rx_ = net::CreateUdp();
    // Address reuse only takes effect when it is set before the bind.
    net::SetReuseAddress(rx_, true);
    net::Bind(rx_, net::AnyAddress, place.AnnouncePort());
    thread_ = std::thread([this] { Execute(); });
  }
  // The thread can be asleep in two places: the notify ends the pause between rounds, the waker
  // ends the wait on the socket. The flag is set under waitLock_ so that a thread about to sleep
  // cannot miss it. The sockets are closed only after the join, since the thread uses them until
  // then.
  ~tBroadcastThread() {
    {
      std::lock_guard<std::mutex> g(waitLock_);
      terminated_ = true;
    }
    wake_.notify_all();
    waker_.Signal();
    thread_.join();
    net::Close(tx_);
    net::Close(rx_);
  }
  tBroadcastThread(const tBroadcastThread&) = delete;
  tBroadcastThread& operator=(const tBroadcastThread&) = delete;

  // Takes the oldest announce; null means the queue is empty, which ends the pump's loop.
  tNetMessagePtr RetrieveMessage() {
    std::lock_guard<std::mutex> g(Lock);
    Locked = true;
    tNetMessagePtr m;
    if (!ReceiveQueue.empty()) {
      m = std::move(ReceiveQueue.front());
      ReceiveQueue.pop_front();
    }
    Locked = false;
    return m;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(Lock);
    ReceiveQueue.clear();
  }

  std::mutex Lock;
  std::deque<tNetMessagePtr> ReceiveQueue;
  bool Locked = false;

private:
  // One round sends, drains what has arrived, then pauses for the interval. Announces that come in
  // during the pause wait in the socket's buffer for the next round. The wait tests terminated_
  // itself, so a stop requested just before it, or a spurious wakeup, is handled correctly.
  void Execute() {
    sys::SetThreadName("NetBroadcast");
    for (;;) {
      SendBroadcast();
      if (Terminated()) return;
      ReceiveBroadcast();
      std::unique_lock<std::mutex> g(waitLock_);
      if (wake_.wait_for(g, kAnnounceInterval, [this] { return terminated_; })) return;
    }
  }
  bool Terminated() {
    std::lock_guard<std::mutex> g(waitLock_);
    return terminated_;
  }
  void SendBroadcast() {
    tNetMessagePtr m = NewNetMessage(0, 4);
    m->SetIntValue(int32_t(LocalIPAddress32));
    SetNetChecksum(*m);
    net::SendTo(tx_, m->Bytes(), size_t(m->Size()), place_.BroadcastAddress, place_.AnnouncePort());
  }
  void ReceiveBroadcast() {
    // Larger than an announce, so that an oversized datagram shows a different length instead of
    // being cut to a matching one.
    uint8_t buffer[256];
    while (net::WaitReadableOrWoken(rx_, waker_, 20) & net::WaitReadableBit) {
      uint32_t from = 0;
      uint16_t port = 0;
      const long n = net::RecvFrom(rx_, buffer, sizeof buffer, from, port);
      // An error ends only this round; the next one tries the socket again.
      if (n < 0) {
        ReportNetworkError("Broadcast receive error");
        return;
      }
      // Foreign traffic on the port is skipped without a report; only a datagram of the right
      // length with a bad size field or checksum is reported.
      if (n != kAnnounceSize) continue;
      auto m = std::make_unique<tNetMessage>(kAnnounceSize);
      std::memcpy(m->Bytes(), buffer, kAnnounceSize);
      if (m->Size() != m->I32(nhSize) || !NetChecksumValid(*m)) {
        ReportNetworkError("Checksum error on received broadcast");
        continue;
      }
      const uint32_t claimed = uint32_t(m->IntValue());
      // Its own announce comes back too; an announce naming another address
      // than it came from is not believed.
      if (claimed == LocalIPAddress32 || claimed != StoredIPFromHost(from)) continue;
      if (m->Category() != 0 || m->Parameter() != 0) continue;
      std::lock_guard<std::mutex> g(Lock);
      // When the GUI thread falls behind, new announces are dropped. Little is lost, as a peer
      // repeats its announce about every two seconds.
      if (Locked || ReceiveQueue.size() >= kAnnounceQueueEntries) continue;
      ReceiveQueue.push_back(std::move(m));
    }
  }

  tNetworkPlace place_;
  net::SocketHandle tx_ = net::InvalidSocket, rx_ = net::InvalidSocket;
  std::thread thread_;
  std::mutex waitLock_;
  std::condition_variable wake_;
  bool terminated_ = false;
  // A condition variable cannot interrupt a wait on a socket, so the destructor needs this second
  // way to wake the thread.
  net::TWaker waker_;
};

// Null before the start, after a leave and after a stop; its users test it first.
std::unique_ptr<tBroadcastThread> BroadcastThread;
std::unique_ptr<TServerSocket> NetServerSocket;
// Filled and emptied on the GUI thread only, hence without a lock.
std::deque<tNetMessagePtr> ReceivedMessages;

void StopBroadcastThread() { BroadcastThread.reset(); }

}  // namespace

// A variable that is unset or empty leaves the default of tNetworkPlace; one that does not parse
// is logged and leaves it too.
tNetworkPlace NetworkPlaceFromEnvironment(const std::string& localAddressText) {
  tNetworkPlace p;
  net::ParseIPv4(localAddressText.substr(0, 31), p.LocalAddress);
  if (const char* b = std::getenv("TARSINE_NET_BROADCAST"); b && *b) {
    uint32_t a = 0;
    if (net::ParseIPv4(b, a))
      p.BroadcastAddress = a;
    else
      LogLine(std::string("TARSINE_NET_BROADCAST ignored: not an IPv4 address: ") + b);
  }
  if (const char* o = std::getenv("TARSINE_NET_PORT_OFFSET"); o && *o) {
    char* end = nullptr;
    const long v = std::strtol(o, &end, 10);
    // The whole text must be a number: "10x" is refused because parsing stops at the x. The bounds
    // allow offsets from -2027 to 63505; an offset of 10 gives TCP port 2038 and announce port
    // 2039.
    if (*end == '\0' && 2028 + v >= 1 && 2030 + v <= 65535)
      p.PortOffset = int(v);
    else
      LogLine(std::string("TARSINE_NET_PORT_OFFSET ignored: ") + o);
  }
  return p;
}

// A full queue drops the new message and keeps the older ones; the overload report names the
// connection it came from.
void StoreReceivedNetMessage(tNetMessagePtr m) {
  if (ReceivedMessages.size() >= kNetQueueEntries) {
    PostOverload(134, m->ConnectionIndex());
    return;
  }
  ReceivedMessages.push_back(std::move(m));
}

// Fill level scaled to a byte: empty gives 0, and a full queue of N entries gives N x 256 / (N +
// 1), which stays below 256 and so fits.
uint8_t ReceivedNetQueueUsed() {
  return uint8_t(std::min<size_t>(ReceivedMessages.size() * 256 / (kNetQueueEntries + 1), 255));
}

void DiscardQueuedAnnounces() {
  if (BroadcastThread) BroadcastThread->Clear();
}

// A second call while the network runs does nothing. The local address is set before the announce
// thread starts, and NetConnections is created before the callbacks that use it can fire.
void StartConsoleNetwork(const tNetworkPlace& place) {
  if (NetworkRunning) return;
  LocalIPAddress32 = StoredIPFromHost(place.LocalAddress);
  NetConnections = new tNetConnections(place.TcpPort());
  NetServerSocket = std::make_unique<TServerSocket>();
  NetServerSocket->Port = place.TcpPort();
  NetServerSocket->BindAddress = net::FormatIPv4(place.LocalAddress);
  NetServerSocket->OnClientConnect = [](TCustomWinSocket& s) { NetConnections->ServerClientConnect(s); };
  NetServerSocket->OnClientDisconnect = [](TCustomWinSocket& s) { NetConnections->ServerClientDisconnect(s); };
  NetServerSocket->OnClientRead = [](TCustomWinSocket& s) {
    // A socket that belongs to no connection gives a negative index and is not serviced.
    const int i = NetConnections->IndexOfSocket(&s);
    if (Logging.Network && MessageProc) MessageProc("ServerClientRead index " + std::to_string(i));
    if (i >= 0) NetConnections->ServiceReceiveQueue(i);
  };
  NetServerSocket->OnClientWrite = [](TCustomWinSocket& s) {
    const int i = NetConnections->IndexOfSocket(&s);
    if (Logging.Network && MessageProc) MessageProc("ServerClientWrite index " + std::to_string(i));
    if (i >= 0) NetConnections->ServiceTransmitQueue(i);
  };
  NetServerSocket->OnClientError = [](TCustomWinSocket& s, TErrorEvent, int& code) {
    NetConnections->ServerClientError(s, code);
  };
  try {
    // A port that cannot be opened is reported but does not stop the start: this console still
    // announces itself and can still connect to peers whose announces it hears.
    NetServerSocket->Open();
  } catch (const ESocketError& e) {
    ReportNetworkError(e.what());
  }
  BroadcastThread = std::make_unique<tBroadcastThread>(place);
  ReceivedMessages.clear();
  NetworkRunning = true;
}

// The network keeps running after this: connections stay open and messages are still handled.
// Announcing resumes only through StopConsoleNetwork followed by StartConsoleNetwork, because a
// start does nothing while NetworkRunning is set.
void LeaveConsoleNetwork() {
  StopBroadcastThread();
  NetXmtConnect(kBroadcastIndex, 0);
}

// The order matters: the announce thread is joined first, the connections are closed while their
// table still exists, and the table is deleted only after the server socket whose callbacks use
// it.
void StopConsoleNetwork() {
  StopBroadcastThread();
  if (NetConnections)
    for (int i = 0; i < NetConnections->Count(); ++i) NetConnections->Disconnect(i);
  NetMirrored = false;
  RemoteConnected = false;
  NetConnected = false;
  NetMismatchShown = false;
  // A pump further up the call stack checks this after each message and returns when the handler
  // has stopped the network.
  NetworkRunning = false;
  NetworkError = false;
  if (NetServerSocket) {
    // Closing the socket could otherwise report disconnects and errors for connections that were
    // already ended above.
    NetServerSocket->OnClientDisconnect = nullptr;
    NetServerSocket->OnClientError = nullptr;
    NetServerSocket->Close();
  }
  NetServerSocket.reset();
  delete NetConnections;
  NetConnections = nullptr;
  ReceivedMessages.clear();
}

void PumpConsoleNetwork() {
  if (!NetworkRunning) return;
  // The thread is tested on each pass because handling an announce may leave or stop the network,
  // which destroys it.
  while (BroadcastThread) {
    tNetMessagePtr m = BroadcastThread->RetrieveMessage();
    if (!m) break;
    const uint32_t from = uint32_t(m->IntValue());
    if (!NetworkAllow.empty()) {
      bool allowed = false;
      for (uint32_t a : NetworkAllow) allowed = allowed || StoredIPFromHost(a) == from;
      if (!allowed) continue;
    }
    m->SetConnectionIndex(uint16_t(NetConnections->Connect(from)));
    NetReceive(*m);
  }
  while (!ReceivedMessages.empty()) {
    // Taken off the queue before it is handled, since the handler may add messages or clear the
    // queue.
    tNetMessagePtr m = std::move(ReceivedMessages.front());
    ReceivedMessages.pop_front();
    NetReceive(*m);
    if (!NetworkRunning) return;
  }
}

// Polling comes first so that messages read from the sockets in this call are also handled in it.
void ServiceConsoleNetwork() {
  if (!NetworkRunning) return;
  NetConnections->Poll(NetServerSocket.get());
  PumpConsoleNetwork();
}

void LogNetMessage(const tNetMessage* m, const std::string& Caption) {
  SendLogText(NetMessageLogLine(m, Caption));
}

// ---- Queueing ----

void QueueNetMessage(tNetMessagePtr m, int s) {
  if (!NetConnections) return;
  std::lock_guard<std::recursive_mutex> g(NetConnections->Lock);
  if (m->ConnectionIndex() < kBroadcastIndex) {
    NetConnections->SendNetMessageTo(std::move(m));
    return;
  }
  for (int i = 0; i < NetConnections->Count(); ++i) {
    const tNetConnection* r = NetConnections->Connection(i);
    if (!r->Connected) continue;
    bool qualifies = m->Category() == 0;
    // Sets 0 and 1 need only their own bit; 2 to 7 also need the peer to be mirrored. With s = 5,
    // a peer must have bit 5 (value 32) and bsMirrored.
    if (!qualifies && s >= 0 && s <= 7)
      qualifies = (r->BroadcastSet >> s & 1) && (s < 2 || (r->BroadcastSet & bsMirrored));
    if (!qualifies) continue;
    // Each connection takes ownership of what it sends and the message carries its index, so every
    // peer gets its own copy.
    auto copy = std::make_unique<tNetMessage>(*m);
    copy->SetConnectionIndex(uint16_t(i));
    NetConnections->SendNetMessageTo(std::move(copy));
  }
}

void QueueNetMessageIfRunning(tNetMessagePtr m, int s) {
  if (NetworkRunning) QueueNetMessage(std::move(m), s);
}

void SendNetValue(int ci, uint8_t Category, int s, uint16_t IDhi, uint16_t IDlo, int32_t ListIndex, int32_t IntValue) {
  if (!NetworkRunning) return;
  tNetMessagePtr m = NewNetMessage(Category, 4);
  m->SetConnectionIndex(uint16_t(ci));
  m->SetIDhi(IDhi);
  m->SetIDlo(IDlo);
  m->SetListIndex(ListIndex);
  m->SetIntValue(IntValue);
  QueueNetMessage(std::move(m), s);
}

// The payload is a 4-byte length followed by the data, so 10 bytes of data make a payload of 14.
// Data may be null when Length is 0; a negative Length sends nothing.
void SendNetData(int ci, uint8_t Category, int s, uint16_t IDhi, uint16_t IDlo, int32_t ListIndex, const void* Data,
                 int32_t Length) {
  if (!NetworkRunning || Length < 0) return;
  tNetMessagePtr m = NewNetMessage(Category, Length + 4);
  m->SetConnectionIndex(uint16_t(ci));
  m->SetIDhi(IDhi);
  m->SetIDlo(IDlo);
  m->SetListIndex(ListIndex);
  m->SetIntValue(Length);
  if (Length > 0) std::memcpy(m->Bytes() + nhData, Data, size_t(Length));
  QueueNetMessage(std::move(m), s);
}

// The text travels without a terminator, its length being sent ahead of it. An empty text is still
// sent, with length 0.
void SendNetString(int ci, uint8_t Category, int s, uint16_t IDhi, uint16_t IDlo, int32_t ListIndex,
                   const std::string& Text) {
  SendNetData(ci, Category, s, IDhi, IDlo, ListIndex, Text.data(), int32_t(Text.size()));
}

void SendNetControllerValue(int ci, uint8_t Category, int s, const tControlID& ID, int32_t ListIndex, float Value) {
  if (!NetworkRunning) return;
  tNetMessagePtr m = NewNetMessage(Category, 4);
  m->SetConnectionIndex(uint16_t(ci));
  m->SetControlID(ID);
  m->SetListIndex(ListIndex);
  m->SetFloatValue(Value);
  QueueNetMessage(std::move(m), s);
}

// ---- Where the network starts: the hook tables it owns ----

void InstallConsoleNetwork() {
  auto& n = NetworkLayerHooks;
  // Settings are read again at each start, and before StartConsoleNetwork, so that they are in
  // place when the first announce is handled.
  n.StartNetwork = [] {
    NetworkAllow.clear();
    for (const std::string& a : IniSettings.NetworkAllow) {
      uint32_t v = 0;
      if (net::ParseIPv4(a, v)) NetworkAllow.push_back(v);
    }
    MirroringMode = IniSettings.MirroringMode;
    DontMirrorAltInput = IniSettings.DontMirrorAltInput;
    NetworkID = NoEngine ? 255 : uint8_t(IniSettings.NetworkID);
    // Even IDs start as audio master: 0 does, 1 does not, and neither does 255, which is odd.
    IsAudioMaster = (NetworkID & 1) == 0;
    NetworkWindowed = NoSurface != 0;
    StartConsoleNetwork(NetworkPlaceFromEnvironment(LocalIPAddress));
  };
  n.StopNetwork = [] {
    if (NetworkRunning) StopConsoleNetwork();
  };
  n.MonitorNetwork = [] {
    if (NetworkRunning && NetConnections) NetConnections->MonitorAYT();
  };
  n.OutputQueued = [] { return NetConnections ? NetConnections->OutputQueued() : 0; };
  // The result tells only whether controllers were sent; meters do not count. NetMirrored is read
  // after the service call because a message handled there can change it.
  n.ServiceNetwork = [] {
    if (!NetworkRunning) return false;
    ServiceConsoleNetwork();
    bool sent = false;
    if (NetMirrored) sent = NetXmtControllers();
    if (DMAList.MetersNetworked()) DMAList.ServiceNetworkMeters();
    return sent;
  };
  n.ControllerChanged = [](tRTControl* c) { NetServiceChangedController(c); };
  n.SendPanelCommand = [](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool setting) {
    NetSendPanelCommand(id, sub, index, value, setting);
  };
  n.SendCommand = [](uint16_t id, uint16_t sub, int32_t index, int32_t value) { NetSendCommand(id, sub, index, value); };
  n.SendCommandString = [](uint16_t id, uint16_t sub, int32_t index, const std::string& text) {
    NetSendCommandString(id, sub, index, text);
  };
  // True only when a leave was really started. The announce thread is gone afterwards, so a
  // repeated call returns false.
  n.LeaveConsoleNetwork = [] {
    if (!NetworkRunning || !NetConnected || !BroadcastThread) return false;
    LeaveConsoleNetwork();
    return true;
  };
  n.TransmitFileStatus = [] { NetXmtFileStatus(); };
  n.TransmitSessionVerify = [](int anIndex, int Variant) { NetXmtSessionVerify(anIndex, Variant); };
  n.FileTransferRunning = [] { return FileTransferInProgress(); };
  n.UpdateNetworkFlags = [] { UpdateNetworkFlags(); };
  n.CancelMirroring = [] { CancelMirroring(); };
  n.PeerConnected = [] { return NetConnected; };
  n.PeerStatusLevels = [] {
    std::vector<std::pair<std::string, std::array<uint8_t, 25>>> out;
    if (NetConnections)
      for (int i = 0; i < NetConnections->Count(); ++i) {
        const tNetConnection* r = NetConnections->Connection(i);
        if (r->Connected) out.emplace_back(r->DeviceName, r->StatusValues);
      }
    return out;
  };

  auto& l = LinkNetworkHooks;
  l.IsMirroredCommand = [](int id, int sub) { return IsMirroredCommand(id, sub); };
  // False when no connection has this engine ID as well as when the peer is not mirrored.
  l.MirroredOnEngine = [](int id) {
    const int c = NetConnections ? NetConnections->FindEngineID(uint8_t(id)) : -1;
    const tNetConnection* r = c >= 0 ? NetConnections->Connection(c) : nullptr;
    return r && (r->BroadcastSet & bsMirrored) != 0;
  };
  l.AudioMaster = [] { return IsAudioMaster; };
  // The low bit of the ID: 0 for A, 1 for B; a remote console's 255 also gives 1.
  l.ABSide = [] { return int(NetworkID & 1); };
  l.ConsoleConnected = [] { return NetConnected; };
  l.NetXmtStatusIndicators = [] { NetXmtStatusIndicators(); };
  l.SwitchAudioMaster = [](bool master, const std::string& note) { SwitchAudioMaster(master, true, true, true, note); };
  l.RefreshNetworkPanel = [] { RefreshNetworkPanel(); };
  // A partner that runs windowed has no surface and engine of its own to
  // hand the pair to: the ring does not switch against it.
  l.PartnerRefusesSwitching = [] {
    const int p = FindPartnerConsole();
    const tNetConnection* r = NetConnections ? NetConnections->Connection(p) : nullptr;
    return r && r->Connected && (r->BroadcastSet & bsWindowed);
  };
  RegisterConsoleNetworkCommands();

  auto& m = ModelNetworkHooks;
  m.MirroringPeer = [] { return NetMirrored; };
  m.MeterRequestPending = [] { return NetworkMetersPending; };
  // Only sets the mark that MeterRequestPending reports; nothing is sent from here.
  m.RequestMeters = [] { NetworkMetersPending = true; };
  m.QueueNetMeter = [](tController* c) { return QueueNetMeter(c); };
  m.NetXmtMeters = [] { NetXmtMeters(); };
  m.MirrorModeInput = [](tController* c, uint8_t mode) {
    if (NetMirrored) NetXmtControllerAutoMode(c, mode);
  };
  // The mark is set by a change made without a mirroring peer and cleared only while mirrored. A
  // change while mirrored, or a clear while not mirrored, leaves it as it was.
  m.SnapshotsChanged = [](bool changed) {
    // Cleared while mirrored, the mark stays while controller changes of
    // the session are still unsaved.
    if (changed && !NetMirrored)
      UnmirroredChanges = true;
    else if (!changed && NetMirrored && !SessionChanged)
      UnmirroredChanges = false;
  };
  m.MirrorNullPoint = [](tController* c) {
    if (NetMirrored) NetXmtNullPoint(c);
  };
}
