#include "network/NetConnections.h"
#include "network/FileTransfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/lib/Log.h"
#include "core/lib/Overload.h"
#include "core/lib/ScktComp.h"
#include "network/ConsoleNetwork.h"
#include "platform/net/Net.h"

std::atomic<bool> NetworkError{false};

namespace {

void TransportLine(const std::string& text) {
  if (Logging.Network && MessageProc) MessageProc(text);
}

void SetLinkOptions(int handle) {
  if (handle < 0) return;
  net::SetNoDelay(handle, true);
  net::SetReuseAddress(handle, true);
  net::SetLingerOff(handle);
}

std::string DottedStored(uint32_t stored) { return net::FormatIPv4(HostIPFromStored(stored)); }

// The peer's stream runs on the link this console opened (or on none yet),
// not on one it accepted from the peer meanwhile.
bool OnOwnLink(const tNetConnection& r) {
  return !r.WinSocket || (r.Transmitter && r.WinSocket == &r.Transmitter->Socket());
}

}  // namespace

void ReportNetworkError(const std::string& text) {
  NetworkError = true;
  LogLine("*** Network Error: " + text);
}

tNetConnections::tNetConnections(uint16_t tcpPort) : tcpPort_(tcpPort) { records_.reserve(8); }

tNetConnections::~tNetConnections() {
  for (auto& r : records_)
    if (r->Transmitter) {
      r->Transmitter->OnDisconnect = nullptr;
      r->Transmitter->OnError = nullptr;
      r->Transmitter->Close();
    }
}

tNetConnection* tNetConnections::Connection(int anIndex) const {
  return anIndex >= 0 && anIndex < Count() ? records_[size_t(anIndex)].get() : nullptr;
}

int tNetConnections::FindAddr(uint32_t IP) const {
  for (int i = 0; i < Count(); ++i)
    if (records_[size_t(i)]->IPaddress == IP) return i;
  return -1;
}

int tNetConnections::FindEngineID(uint8_t ID) const {
  for (int i = 0; i < Count(); ++i)
    if (records_[size_t(i)]->EngineNetworkID == ID) return i;
  return -1;
}

int tNetConnections::FindWavesAddr(const std::string& a) const {
  for (int i = 0; i < Count(); ++i)
    if (records_[size_t(i)]->WavesRemoteAddress == a) return i;
  return -1;
}

int tNetConnections::Find(const std::string& aHost) const {
  for (int i = 0; i < Count(); ++i)
    if (records_[size_t(i)]->HostName == aHost) return i;
  return -1;
}

int tNetConnections::IndexOfSocket(const TCustomWinSocket* s) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (s && records_[size_t(i)]->WinSocket == s) return i;
  return -1;
}

int tNetConnections::Connect(uint32_t ip) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  int i = FindAddr(ip);
  if (i < 0) {
    records_.push_back(std::make_unique<tNetConnection>());
    records_.back()->IPaddress = ip;
    i = Count() - 1;
  }
  tNetConnection& r = *records_[size_t(i)];
  const bool opener = LocalIPAddress32 < ip;
  if (!r.TransmitQueue) {
    r.IPaddress = ip;
    r.TransmitQueue = std::make_unique<std::deque<tNetMessagePtr>>();
    r.MirroredList = std::make_unique<std::vector<uint32_t>>();
    if (opener && !r.Transmitter) {
      r.Transmitter = std::make_unique<TClientSocket>();
      TClientSocket& t = *r.Transmitter;
      t.ClientType = TClientType::ctNonBlocking;
      t.Address = DottedStored(ip);
      t.Port = tcpPort_;
      t.OnConnect = [this, i](TCustomWinSocket&) { ClientConnect(i); };
      t.OnDisconnect = [this, i](TCustomWinSocket&) { ClientDisconnect(i); };
      t.OnError = [this, i](TCustomWinSocket&, TErrorEvent, int& code) { ClientError(i, code); };
      t.OnRead = [this, i](TCustomWinSocket&) {
        TransportLine("ClientRead");
        ServiceReceiveQueue(i);
      };
      t.OnWrite = [this, i](TCustomWinSocket&) {
        TransportLine("ClientWrite");
        ServiceTransmitQueue(i);
      };
    }
    r.WavesRemoteAddress = DottedStored(ip);
    r.AYTThreshold = 7;
    ++ConnectedCount;
  }
  // A connect that failed (the peer's server not listening yet) is tried
  // again on the peer's next announce rather than never.
  if (opener && r.Transmitter && !r.Transmitter->Active() && !r.Transmitter->Connecting()) {
    r.Transmitter->Open();
    r.WinSocket = &r.Transmitter->Socket();
  }
  r.AYTcount = 0;
  return i;
}

void tNetConnections::StartStream(tNetConnection& r) {
  r.ReceiveMessage.reset();
  r.ReceiveHeadCount = 0;
  r.ReceiveIndex = 0;
  // A message half written goes again whole on the next link.
  r.TransmitProgress = 0;
}

void tNetConnections::ClientConnect(int anIndex) {
  tNetConnection* r = Connection(anIndex);
  if (!r || !r->Transmitter) return;
  SetLinkOptions(r->Transmitter->Socket().SocketHandle());
  r->WinSocket = &r->Transmitter->Socket();
  StartStream(*r);
}

void tNetConnections::ClientDisconnect(int anIndex) {
  tNetConnection* r = Connection(anIndex);
  TransportLine("ClientDisconnect " + std::to_string(anIndex) + " = " + (r ? DottedStored(r->IPaddress) : ""));
  // A peer that leaves says so first, and is disconnected by its leave. One
  // whose link closes while it is still joined has gone without a word (its
  // program ended or its machine went): it stays joined, its messages wait,
  // and its silence decides, so that the operator is told it is lost.
  if (r && OnOwnLink(*r)) StartStream(*r);
}

void tNetConnections::ClientError(int anIndex, int& code) {
  const int c = code;
  code = 0;
  if (!NetworkRunning) return;
  ReportNetworkError("Client error " + std::to_string(c) + " index " + std::to_string(anIndex));
  // As when the link closes: the link goes, the peer stays joined; its next
  // announce opens the link again, and its silence reports it lost.
  tNetConnection* r = Connection(anIndex);
  const bool own = r && OnOwnLink(*r);
  if (r && r->Connected && r->Transmitter) r->Transmitter->Close();
  if (own) StartStream(*r);
  UpdateNetworkFlags();
}

void tNetConnections::ServerClientConnect(TCustomWinSocket& s) {
  uint32_t addr = 0;
  uint16_t port = 0;
  net::PeerAddress(s.SocketHandle(), addr, port);
  if (!NetworkAllow.empty()) {
    bool allowed = false;
    for (uint32_t a : NetworkAllow) allowed = allowed || a == addr;
    if (!allowed) {
      LogLine("Console network: connection from " + net::FormatIPv4(addr) + " refused (not in NetworkAllow)");
      s.Close();
      return;
    }
  }
  const int i = Connect(StoredIPFromHost(addr));
  tNetConnection& r = *records_[size_t(i)];
  if (r.WinSocket && r.WinSocket != &s && !(r.Transmitter && r.WinSocket == &r.Transmitter->Socket()))
    r.WinSocket->Close();
  r.WinSocket = &s;
  StartStream(r);
  r.WavesRemoteAddress = DottedStored(r.IPaddress);
  SetLinkOptions(s.SocketHandle());
  TransportLine("ServerClientConnect index " + std::to_string(i));
}

void tNetConnections::ServerClientDisconnect(TCustomWinSocket& s) {
  const int i = IndexOfSocket(&s);
  tNetConnection* r = Connection(i);
  // Messages that arrived before the close are handled first.
  PumpConsoleNetwork();
  TransportLine("ServerClientDisconnect " + std::to_string(i) + " = " + (r ? DottedStored(r->IPaddress) : ""));
  if (r) {
    r->WinSocket = nullptr;
    StartStream(*r);
  }
  if (r && r->Connected && NetworkRunning) LoseConnection(i);
}

void tNetConnections::ServerClientError(TCustomWinSocket& s, int& code) {
  const int c = code;
  code = 0;
  if (!NetworkRunning) return;
  const int i = IndexOfSocket(&s);
  ReportNetworkError("Server Client error " + std::to_string(c) + " index " + std::to_string(i));
  // What came whole on the link before its error is handled first, as when
  // it closes, so that nothing of the dropped link is dispatched after the
  // drop: a peer's answer to a join, read in the same poll as the reset,
  // would join the peer again, without a link, and tell the operator once
  // more that it has connected. The link is closed first: what is sent
  // meanwhile waits in the queue that the drop clears.
  s.Close();
  PumpConsoleNetwork();
  tNetConnection* r = Connection(i);
  if (r && r->Connected) Disconnect(i);
  UpdateNetworkFlags();
}

void tNetConnections::Disconnect(int anIndex) {
  tNetConnection* r = Connection(anIndex);
  if (!r || !r->Connected) return;
  // A transfer with a peer that goes cannot finish.
  if (r->FileTransferring) FileTransferFailure(anIndex);
  std::lock_guard<std::recursive_mutex> g(Lock);
  r->Connected = false;
  TransportLine("Disconnect index " + std::to_string(anIndex));
  TCustomWinSocket* s = r->WinSocket;
  r->WinSocket = nullptr;
  if (r->Transmitter && (r->Transmitter->Active() || r->Transmitter->Connecting())) {
    r->Transmitter->Close();
  } else if (s) {
    // An accepted link goes too, so that the peer sees the close.
    s->Close();
  }
  r->MirroredGroup = 0;
  r->MirroredList.reset();
  r->TransmitQueue.reset();
  r->TransmitMessage.reset();
  r->ReceiveMessage.reset();
  r->ReceiveHeadCount = 0;
  r->IsMaster = false;
  r->BroadcastSet = 0;
  r->StatusValues.fill(0);
  --ConnectedCount;
  DiscardQueuedAnnounces();
}

void tNetConnections::MonitorAYT() {
  for (int i = 0; i < Count(); ++i) {
    tNetConnection& r = *records_[size_t(i)];
    if (!r.Connected) continue;
    ++r.AYTcount;
    if (r.AYTcount > r.AYTThreshold)
      LoseConnection(i);
    else
      MonitorFileTransfer(i);
  }
}

int tNetConnections::OutputQueued() const {
  int n = 0;
  for (const auto& r : records_) {
    // A peer without a link takes nothing: a console closing waits only for
    // what can still be written.
    if (!r->WinSocket || !r->WinSocket->Connected()) continue;
    if (r->TransmitMessage) ++n;
    if (r->TransmitQueue) n += int(r->TransmitQueue->size());
  }
  return n;
}

int tNetConnections::MaxTransmitQueueUse() const {
  size_t most = 0;
  for (const auto& r : records_)
    if (r->TransmitQueue) most = std::max(most, r->TransmitQueue->size());
  return int(most * 256 / (kNetQueueEntries + 1));
}

void tNetConnections::SendNetMessageTo(tNetMessagePtr m) {
  SetNetChecksum(*m);
  const int i = m->ConnectionIndex();
  tNetConnection* r = Connection(i);
  if (!r || !r->TransmitQueue) return;
  long written = 0;
  if (!r->TransmitMessage && r->TransmitQueue->empty() && r->WinSocket && r->WinSocket->Connected()) {
    try {
      written = r->WinSocket->SendBuf(m->Bytes(), m->Size());
    } catch (const ESocketError&) {
      ReportNetworkError("NetSendMessage.Send write exception");
      Disconnect(i);
      return;
    }
    if (written < 0) written = 0;
    // A failed write may have taken the peer's queues with it.
    if (!r->TransmitQueue) return;
    if (written == m->Size()) {
      TransportLine("NetSendMessage " + std::to_string(written) + " of " + std::to_string(m->Size()));
      return;
    }
  }
  if (written > 0) {
    r->TransmitMessage = std::move(m);
    r->TransmitProgress = int32_t(written);
    return;
  }
  if (r->TransmitQueue->size() >= kNetQueueEntries) {
    PostOverload(135, i);
    return;
  }
  r->TransmitQueue->push_back(std::move(m));
}

void tNetConnections::WriteOut(tNetConnection& r, int anIndex) {
  (void)anIndex;
  TCustomWinSocket* s = r.WinSocket;
  if (!s || !s->Connected()) return;
  if (r.TransmitMessage) {
    const long rest = std::min<long>(r.TransmitMessage->Size() - r.TransmitProgress, kNetWriteChunk);
    long n = 0;
    try {
      n = s->SendBuf(r.TransmitMessage->Bytes() + r.TransmitProgress, rest);
    } catch (const ESocketError&) {
      Disconnect(anIndex);
      return;
    }
    if (!r.TransmitQueue) return;
    if (n > 0) r.TransmitProgress += int32_t(n);
    TransportLine("0. ServiceTransmitQueue " + std::to_string(n));
    if (r.TransmitProgress < r.TransmitMessage->Size()) return;
    r.TransmitMessage.reset();
  }
  while (!r.TransmitMessage && r.TransmitQueue && !r.TransmitQueue->empty()) {
    s = r.WinSocket;
    if (!s || !s->Connected()) return;
    tNetMessagePtr m = std::move(r.TransmitQueue->front());
    r.TransmitQueue->pop_front();
    r.TransmitProgress = 0;
    long n = 0;
    try {
      n = s->SendBuf(m->Bytes(), m->Size());
    } catch (const ESocketError&) {
      Disconnect(anIndex);
      return;
    }
    TransportLine("1. ServiceTransmitQueue " + std::to_string(n));
    if (!r.TransmitQueue) return;
    if (n < 0 && !s->WriteBlocked) ReportNetworkError("Write error " + std::to_string(net::LastError()));
    if (n == m->Size()) continue;
    r.TransmitMessage = std::move(m);
    r.TransmitProgress = n > 0 ? int32_t(n) : 0;
    return;
  }
}

void tNetConnections::ServiceTransmitQueue(int anIndex) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  if (tNetConnection* r = Connection(anIndex)) WriteOut(*r, anIndex);
}

void tNetConnections::ServiceReceiveQueue(int anIndex) {
  tNetConnection* r = Connection(anIndex);
  if (!r) return;
  for (;;) {
    TCustomWinSocket* s = r->WinSocket;
    if (!s || !s->Connected()) return;
    long got = 0;
    if (!r->ReceiveMessage) {
      try {
        got = s->ReceiveBuf(r->ReceiveHead.data() + r->ReceiveHeadCount, kNetHeaderSize - r->ReceiveHeadCount);
      } catch (const ESocketError&) {
        return;
      }
      if (got <= 0) return;
      TransportLine("0. ServiceReceiveQueue " + std::to_string(got));
      r->ReceiveHeadCount += int(got);
      if (r->ReceiveHeadCount < kNetHeaderSize) continue;
      r->ReceiveHeadCount = 0;
      const uint8_t* h = r->ReceiveHead.data();
      const int32_t size = int32_t(uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24);
      if (size < kNetHeaderSize || size > kMaxNetMessageSize) {
        // The stream can no longer be followed: nothing is allocated from
        // the size, and the link goes.
        ReportNetworkError("Bad message size " + std::to_string(size) + " from " + DottedStored(r->IPaddress));
        // What came whole before it is handled first, as when a link closes,
        // so that nothing of the dropped link is dispatched afterwards.
        PumpConsoleNetwork();
        if (r->Connected) {
          Disconnect(anIndex);
          UpdateNetworkFlags();
        } else {
          s->Close();
          r->WinSocket = nullptr;
        }
        return;
      }
      r->ReceiveMessage = std::make_unique<tNetMessage>(size);
      std::memcpy(r->ReceiveMessage->Bytes(), h, kNetHeaderSize);
      r->ReceiveIndex = kNetHeaderSize;
    } else {
      tNetMessage& m = *r->ReceiveMessage;
      const int32_t before = r->ReceiveIndex;
      try {
        got = s->ReceiveBuf(m.Bytes() + before, m.Size() - before);
      } catch (const ESocketError&) {
        return;
      }
      if (got <= 0) return;
      if (Logging.Network && MessageProc) {
        char line[160];
        std::snprintf(line, sizeof line, "1. ServiceReceiveQueue %ld: %x %x %x size: %d of %d", got, m.Category(),
                      m.ID32(), uint32_t(m.IntValue()), before, m.Size());
        MessageProc(line);
      }
      r->ReceiveIndex += int32_t(got);
    }
    if (r->ReceiveIndex < r->ReceiveMessage->Size()) continue;
    tNetMessagePtr m = std::move(r->ReceiveMessage);
    if (NetChecksumValid(*m)) {
      m->SetConnectionIndex(uint16_t(anIndex));
      StoreReceivedNetMessage(std::move(m));
      NetworkError = false;
    } else {
      ReportNetworkError("Console Network Error\r\nChecksum error received from " + s->RemoteAddress() +
                         "\r\nLength=" + std::to_string(got));
    }
  }
}

void tNetConnections::Poll(TServerSocket* server) {
  for (int i = 0; i < Count(); ++i) {
    tNetConnection& r = *records_[size_t(i)];
    if (!r.Transmitter) continue;
    try {
      r.Transmitter->Poll();
    } catch (const ESocketError&) {
    }
  }
  if (server) server->Poll();
}
