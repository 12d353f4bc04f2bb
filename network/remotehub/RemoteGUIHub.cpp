/*
 * Serves remote GUI clients over TCP, taking control changes and subscriptions from them and
 * sending them the controls they subscribed to. The accept thread only queues new sockets, and a
 * thread per client only moves bytes between its socket and two locked buffers. Parsing,
 * subscriptions and control changes all happen in Service, which must be called regularly.
 * Outgoing values are either sent as single messages or gathered in a client's bulk queue, which
 * goes when full or at the next Service. A client whose buffers pass their cap is marked
 * Overflowed and removed at the end of Service.
 */
#include "network/remotehub/RemoteGUIHub.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/MeterLists.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/engine/EngineHooks.h"
#include "network/ConsoleNetwork.h"
#include "platform/net/Net.h"

// Null while no hub runs; the hooks at the end of the file test it before use.
TRemoteGUIHubForm* RemoteGUIHub = nullptr;

namespace {

constexpr size_t kThreadBuffer = 65536;
// Limits one read or write pass, so that a busy direction cannot keep the client's thread from the
// other.
constexpr int kBurstMs = 20;
// One bulk entry: identity in bytes 0 to 4, kind in 5, change flags in 6 and 7, value in 8 to 11.
constexpr int kEntry = 12;

using Clock = std::chrono::steady_clock;

bool WithinBurst(Clock::time_point start) {
  return Clock::now() - start <= std::chrono::milliseconds(kBurstMs);
}

tControlID IdentityAt(const uint8_t* p) { return tControlID(p[0], p[1], p[2], p[3], p[4]); }

// Channel in the low byte, type in the high byte: channel 5 of type 2 gives 0x0205.
uint16_t ChannelIdentity(const tControlID& ID) { return uint16_t(ID.Channel | ID.ChannelType << 8); }

void PutIdentity(uint8_t* e, const tControlID& ID) {
  e[0] = ID.Parameter;
  e[1] = ID.Module;
  e[2] = ID.Band;
  e[3] = ID.Channel;
  e[4] = ID.ChannelType;
}

std::string LogColumns(int connection, const tNetMessage& m) {
  char s[128];
  std::snprintf(s, sizeof s, "%.2x  %.6d  %.2x  %.2x %.2x %.2x %.2x %.2x  %.8x (%8f)", connection, int(m.Size()),
                m.Category(), m.Bytes()[nhChannelType], m.Bytes()[nhChannel], m.Bytes()[nhBand], m.Module(),
                m.Parameter(), uint32_t(m.IntValue()), double(m.FloatValue()));
  return s;
}

}  // namespace

// ---- tServerThread ----

tServerThread::tServerThread(int socket) : socket_(socket) {
  uint16_t port = 0;
  net::PeerAddress(socket_, RemoteAddress, port);
  net::SetNoDelay(socket_, true);
  net::SetReuseAddress(socket_, true);
  net::SetLingerOff(socket_);
  // Never blocking: a client that stops reading must not hold the GUI
  // thread, which appends under the same lock the writes hold.
  net::SetNonBlocking(socket_, true);
  in_.reserve(kThreadBuffer);
  out_.reserve(kThreadBuffer);
  // Started last, because the thread uses the socket and both buffers at once.
  thread_ = std::thread([this] { ClientExecute(); });
}

tServerThread::~tServerThread() { Stop(); }

void tServerThread::Stop() {
  stop_ = true;
  // The join comes before the close, so the thread cannot touch a closed descriptor. A second call
  // finds nothing left to do, which lets the destructor call Stop again.
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) {
    net::Close(socket_);
    socket_ = -1;
  }
}

bool tServerThread::Send(const uint8_t* Buffer, size_t Count) {
  std::lock_guard<std::mutex> g(outLock_);
  // A message is queued whole or refused whole, so the stream never carries part of one.
  if (out_.size() + Count > kHubClientBufferCap) return false;
  out_.insert(out_.end(), Buffer, Buffer + Count);
  return true;
}

size_t tServerThread::Receive(uint8_t* Buffer, size_t Count) {
  std::lock_guard<std::mutex> g(inLock_);
  const size_t n = std::min(Count, in_.size());
  if (n == 0) return 0;
  std::memcpy(Buffer, in_.data(), n);
  in_.erase(in_.begin(), in_.begin() + long(n));
  return n;
}

size_t tServerThread::InQueueCount() const {
  std::lock_guard<std::mutex> g(inLock_);
  return in_.size();
}

size_t tServerThread::OutQueueCount() const {
  std::lock_guard<std::mutex> g(outLock_);
  return out_.size();
}

void tServerThread::WriteSocket() {
  std::lock_guard<std::mutex> g(outLock_);
  const auto start = Clock::now();
  while (!out_.empty() && WithinBurst(start)) {
    const long n = net::Send(socket_, out_.data(), std::min<size_t>(out_.size(), kHubMaxMessage));
    // A full socket also gives a negative result, but is no failure: the bytes stay queued and the
    // next check ends the pass.
    if (n < 0 && net::LastError() != net::WSAEWOULDBLOCK) {
      stop_ = true;
      return;
    }
    if (n <= 0) return;  // the client is not taking more now: the next pass
    // A send may take fewer bytes than offered; only those taken leave the queue.
    out_.erase(out_.begin(), out_.begin() + n);
    TxCount += uint32_t(n);
  }
}

void tServerThread::ReadSocket() {
  const auto start = Clock::now();
  bool first = true;
  for (;;) {
    long n = 0;
    {
      std::lock_guard<std::mutex> g(inLock_);
      // A full buffer reads nothing: TCP holds the client back until the
      // GUI thread has taken bytes out.
      const size_t room = kThreadBuffer > in_.size() ? kThreadBuffer - in_.size() : 0;
      if (room == 0) return;
      // Keeps 64 KiB off the stack, with one buffer per client thread.
      static thread_local uint8_t chunk[kThreadBuffer];
      n = net::Recv(socket_, chunk, room);
      if (n < 0 && net::LastError() == net::WSAEWOULDBLOCK) return;
      if (n > 0) {
        in_.insert(in_.end(), chunk, chunk + n);
        RxCount += uint32_t(n);
      }
    }
    // The socket was reported readable before this pass, so an empty first read means the client
    // has closed. An empty read after data only ends the pass; the next pass meets it as its first
    // read and stops then.
    if (n == 0 && first) {
      stop_ = true;  // the client has closed
      return;
    }
    if (n < 0) {
      stop_ = true;
      return;
    }
    first = false;
    if (n == 0 || stop_ || !WithinBurst(start) || !net::WaitReadable(socket_, 1)) return;
  }
}

void tServerThread::ClientExecute() {
  while (!stop_) {
    if (OutQueueCount() > 0) WriteSocket();
    if (stop_) break;
    if (net::WaitReadable(socket_, 10)) ReadSocket();
  }
  // Pending output goes once more before the socket closes.
  if (OutQueueCount() > 0) WriteSocket();
  net::Shutdown(socket_);
  // Set last: from here DropFinishedClients may destroy the messenger, whose thread object then
  // joins this thread and closes the socket.
  finished_ = true;
}

// ---- tGUIMessenger ----

tGUIMessenger::tGUIMessenger(std::unique_ptr<tServerThread> Thread) : ServerClientThread(std::move(Thread)) {
  ReceiveBuffer.reserve(16384);
  SubscribedChannels.reserve(12);
}

tGUIMessenger::~tGUIMessenger() = default;

std::string tGUIMessenger::IPAddress() const {
  return ServerClientThread ? net::FormatIPv4(ServerClientThread->RemoteAddress) : std::string();
}

bool tGUIMessenger::SendNetMessage(const tNetMessage& m) {
  if (!ServerClientThread || Overflowed) return false;
  // Overflowed is never taken back here. After one refused message the client would have a gap in
  // its stream, so nothing more is sent and the next Service drops it.
  if (!ServerClientThread->Send(m.Bytes(), size_t(m.Size()))) Overflowed = true;
  return !Overflowed;
}

bool tGUIMessenger::ReceiveFromClient() {
  if (!ServerClientThread) return true;
  const size_t held = ServerClientThread->InQueueCount();
  if (held == 0) return true;
  // False is returned only here; an empty queue counts as success, since ReceiveBuffer may still
  // hold whole messages from before.
  if (ReceiveBuffer.size() + held > kHubClientBufferCap) {
    Overflowed = true;
    return false;
  }
  const size_t at = ReceiveBuffer.size();
  ReceiveBuffer.resize(at + held);
  // The second resize trims the buffer to what Receive really copied.
  ReceiveBuffer.resize(at + ServerClientThread->Receive(ReceiveBuffer.data() + at, held));
  return true;
}

// Looks for the first offset at which a plausible size and a matching checksum agree, so the
// stream finds its step again after stray bytes. With 3 stray bytes before a good message, i is 3
// and both are removed together. When nothing matches, the bytes stay for a later call, as the
// message may still be arriving.
bool tGUIMessenger::ReceiveNetMessage(std::vector<uint8_t>& Out,
                                      const std::function<void(const std::string&)>& Log) {
  const size_t held = ReceiveBuffer.size();
  const uint8_t* b = ReceiveBuffer.data();
  for (size_t i = 0; i + kNetHeaderSize <= held; ++i) {
    const uint32_t size = uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
                          uint32_t(b[i + 3]) << 24;
    // The size is unsigned, so a negative length reads as a huge one and fails here too. The upper
    // limit also keeps the checksum from running past the bytes held.
    if (size < uint32_t(kNetHeaderSize) || size > held - i) continue;
    if (NetChecksum(b + i, int32_t(size)) != uint16_t(b[i + size - 2] | b[i + size - 1] << 8)) continue;
    if (i > 0)
      Log("GUIMessenger " + IPAddress() + " Rx data error: discarded first " + std::to_string(i) + " bytes of " +
          std::to_string(held));
    if (size > uint32_t(kHubMaxMessage))
      Log("GUIMessenger " + IPAddress() + " Rx data error: message length of " + std::to_string(size) +
          " exceeds maximum of " + std::to_string(kHubMaxMessage));
    // An overlong message is handed on cut to the limit but removed at its full size, so the next
    // one still starts at the right byte.
    const size_t n = std::min<size_t>(size, kHubMaxMessage);
    Out.assign(b + i, b + i + n);
    ReceiveBuffer.erase(ReceiveBuffer.begin(), ReceiveBuffer.begin() + long(i + size));
    return true;
  }
  return false;
}

// Channel identity in the high half, module in the low half: channel 5 of type 2, module 3, gives
// 0x02050003. ControllerSubscribed takes a low half of 0 as every module of that channel.
uint32_t tGUIMessenger::SubscriptionID(const tControlID& ID) {
  return uint32_t(ChannelIdentity(ID)) << 16 | ID.Module;
}

void tGUIMessenger::SubscribeChannel(uint32_t Key) {
  // A key is held once, so a single unsubscribe ends it however often the client subscribed.
  if (std::find(SubscribedChannels.begin(), SubscribedChannels.end(), Key) == SubscribedChannels.end())
    SubscribedChannels.push_back(Key);
  SubscriptionActive = true;
}

void tGUIMessenger::UnsubscribeChannel(uint32_t Key) {
  SubscribedChannels.erase(std::remove(SubscribedChannels.begin(), SubscribedChannels.end(), Key),
                           SubscribedChannels.end());
}

bool tGUIMessenger::ControllerSubscribed(const tControlID& ID) const {
  if (!SubscriptionActive) return false;
  const uint32_t channel = ChannelIdentity(ID);
  for (uint32_t k : SubscribedChannels)
    if ((k >> 16) == channel && ((k & 0xFFFF) == 0 || (k & 0xFFFF) == ID.Module)) return true;
  return false;
}

void tGUIMessenger::QueueController(tController* c) {
  if (!c || !c->Lib || !ControllerSubscribed(c->ID)) return;
  uint8_t* e = BulkQueue + BulkQueueIndex * kEntry;
  std::memset(e, 0, kEntry);
  PutIdentity(e, c->ID);
  // Type 3 carries two 16-bit figures, low byte first, in place of a float. With RestoreValue 300
  // and OutputValue 200, kind 9 sends 200 then 300 and the default sends 300 then 200; kind 11
  // sends 0 and then 255 or 0.
  if (c->Lib->DataType == 3) {
    const int kind = int(std::lround(c->Lib->DefaultValue));
    const int peak = int(std::lround(c->RestoreValue)), level = int(std::lround(c->OutputValue));
    int first, second;
    if (kind == 9) {
      first = level;
      second = peak;
    } else if (kind == 11) {
      first = 0;
      second = c->OutputValue != 0 ? 255 : 0;
    } else {
      first = peak;
      second = level;
    }
    e[5] = 3;
    e[8] = uint8_t(first);
    e[9] = uint8_t(first >> 8);
    e[10] = uint8_t(second);
    e[11] = uint8_t(second >> 8);
  } else {
    e[5] = 1;
    e[6] = uint8_t(c->Changes);
    e[7] = uint8_t(c->Changes >> 8);
    std::memcpy(e + 8, &c->Value, 4);
  }
  // Sending as soon as the queue is full leaves room for the next entry whenever this method is
  // entered.
  if (++BulkQueueIndex >= kHubBulkEntries) SendBulkQueue();
}

void tGUIMessenger::SendBulkQueue() {
  if (BulkQueueIndex == 0) return;
  tNetMessagePtr m = NewNetMessage(9, BulkQueueIndex * kEntry);
  m->SetConnectionIndex(0);
  std::memcpy(m->Bytes() + 16, BulkQueue, size_t(BulkQueueIndex * kEntry));
  // The checksum comes after all the contents, since later changes would no longer match it.
  SetNetChecksum(*m);
  // Cleared whether or not the send succeeds; a refused bulk message is not tried again.
  BulkQueueIndex = 0;
  SendNetMessage(*m);
}

// ---- TRemoteGUIHubForm ----

TRemoteGUIHubForm::TRemoteGUIHubForm(uint32_t Address, uint16_t Port) {
  listen_ = net::CreateTcp();
  if (listen_ >= 0) {
    net::SetReuseAddress(listen_, true);
    uint32_t a = 0;
    if (net::Bind(listen_, Address, Port) != 0 || net::Listen(listen_, 8) != 0 ||
        !net::LocalAddress(listen_, a, port_)) {
      LogMessage("Remote GUI: cannot listen on port " + std::to_string(Port));
      net::Close(listen_);
      // After a failed bind or listen the hub still exists but starts no accept thread, so it has
      // no clients.
      listen_ = -1;
    }
  }
  if (listen_ >= 0) acceptThread_ = std::thread([this] { AcceptClients(); });
}

TRemoteGUIHubForm::~TRemoteGUIHubForm() {
  stop_ = true;
  // The accept thread ends first, so nothing is added to pending_ while the rest is taken down.
  // Sockets still waiting there have no messenger to close them, hence the loop below.
  if (acceptThread_.joinable()) acceptThread_.join();
  if (listen_ >= 0) net::Close(listen_);
  Messengers.clear();  // each stops and joins its thread
  std::lock_guard<std::mutex> g(pendingLock_);
  for (int s : pending_) net::Close(s);
  pending_.clear();
  if (RemoteGUIHub == this) RemoteGUIHub = nullptr;
}

void TRemoteGUIHubForm::AcceptClients() {
  while (!stop_) {
    // The wait has a limit so that stop_ is seen even when nobody connects.
    if (!net::WaitReadable(listen_, 50)) continue;
    uint32_t address = 0;
    uint16_t port = 0;
    const int s = net::Accept(listen_, &address, &port);
    if (s < 0) continue;
    // An empty list admits any address.
    if (!NetworkAllow.empty() && std::find(NetworkAllow.begin(), NetworkAllow.end(), address) == NetworkAllow.end()) {
      // LogLine and not LogMessage: MessageMemo has no lock, and this runs on the accept thread.
      LogLine("GUI client " + net::FormatIPv4(address) + " refused (not in NetworkAllow)");
      net::Close(s);
      continue;
    }
    std::lock_guard<std::mutex> g(pendingLock_);
    pending_.push_back(s);
  }
}

void TRemoteGUIHubForm::AdoptClients() {
  std::deque<int> taken;
  {
    std::lock_guard<std::mutex> g(pendingLock_);
    // Swapped out under the lock, so creating the messengers and their threads does not hold up
    // the accept thread.
    taken.swap(pending_);
  }
  for (int s : taken) {
    auto g = std::make_unique<tGUIMessenger>(std::make_unique<tServerThread>(s));
    LogMessage("GUI client " + g->IPAddress() + " accepted");
    Messengers.push_back(std::move(g));
  }
}

void TRemoteGUIHubForm::DropFinishedClients() {
  for (size_t i = 0; i < Messengers.size();) {
    tGUIMessenger& g = *Messengers[i];
    if (g.Overflowed) LogMessage("GUI client " + g.IPAddress() + " closed: more than 1 MiB held");
    if (g.Overflowed || g.ServerClientThread->Finished()) {
      LogMessage("GUI client " + g.IPAddress() + " disconnected");
      Messengers.erase(Messengers.begin() + long(i));
      // The index stays, because the erase has moved the next client into this place.
      continue;
    }
    ++i;
  }
}

void TRemoteGUIHubForm::LogMessage(const std::string& Text) {
  MessageMemo.push_back(Text);
  // The line that makes 2001 drops the oldest 1000 and leaves 1001, so the costly erase is rare.
  if (MessageMemo.size() > 2000) MessageMemo.erase(MessageMemo.begin(), MessageMemo.begin() + 1000);
  LogLine(Text);
}

void TRemoteGUIHubForm::SetControllerFromClient(tGUIMessenger& g, const tControlID& ID, uint16_t Flags, float Value) {
  tController* c = TheConsole ? TheConsole->FindControllerID(ID) : nullptr;
  if (!c) return;
  // A client changes what a surface may: controls the network mirrors, and
  // only while the operator lock allows it.
  if (!IsMirroredController(c) || !c->SecurityCheck(0)) {
    // Only a client's first refusal is logged; one that keeps trying would fill the memo.
    if (!g.RefusalLogged)
      LogMessage("GUI client " + g.IPAddress() + ": change of a control it may not set refused");
    g.RefusalLogged = true;
    return;
  }
  // A value already on its way to the control is dropped, so repeats cause no further change.
  if (!(Value != c->NextValue || std::isnan(Value))) return;
  // A client can add only the flag bits in 0xE0C0 and can clear none: 0xE001 adds 0xE000.
  c->Changes = uint16_t(c->Changes | (Flags & 0xE0C0));
  c->SetFromSurface(false, Value);
}

void TRemoteGUIHubForm::SetControllersFromBulk(tGUIMessenger& g, const std::vector<uint8_t>& m) {
  const int32_t size = int32_t(m.size());
  // Entries start at byte 16, where SendBulkQueue puts them. A message of 42 bytes gives entries
  // at 16 and 28; an incomplete one at the end is ignored.
  for (int32_t off = 0; off < size - 19 && 16 + off + kEntry <= size; off += kEntry) {
    const uint8_t* e = m.data() + 16 + off;
    float v;
    std::memcpy(&v, e + 8, 4);
    SetControllerFromClient(g, IdentityAt(e), uint16_t(e[6] | e[7] << 8), v);
  }
}

void TRemoteGUIHubForm::SendChannelControllers(tGUIMessenger& g, const tControlID& ID) {
  tChannel* ch = TheConsole ? TheConsole->FindChannelID(ChannelIdentity(ID)) : nullptr;
  if (!ch) return;
  for (int32_t i = 0; i < ch->Count(); ++i) {
    tModule* mod = ch->Module(i);
    if (!mod || (ID.Module != 0 && mod->ID.Module != ID.Module)) continue;
    for (int32_t k = 0; k < mod->Count(); ++k) {
      tController* c = mod->Controller(k);
      if (!c || !IsMirroredController(c)) continue;
      // Text leaves at once and reaches every client subscribed to the control, while the other
      // values wait in this client's bulk queue, so text can arrive before them.
      if (c->ID.Parameter == 255)
        SendControllerText(c);
      else
        g.QueueController(c);
    }
  }
}

void TRemoteGUIHubForm::SubscribeClient(tGUIMessenger& g, const tControlID& ID, bool Subscribe) {
  const uint32_t key = tGUIMessenger::SubscriptionID(ID);
  if (Subscribe) {
    // The key has to be in place before the values are sent, because both the bulk queue and
    // SendGUIMessage pass over controls the client is not subscribed to.
    g.SubscribeChannel(key);
    NetworkMetersPending = true;
    SendChannelControllers(g, ID);
  } else {
    g.UnsubscribeChannel(key);
  }
}

bool TRemoteGUIHubForm::ProcessClientMessage(tGUIMessenger& g) {
  std::vector<uint8_t> bytes;
  if (!g.ReceiveNetMessage(bytes, [this](const std::string& t) { LogMessage(t); })) return false;
  tNetMessage m(int32_t(bytes.size()));
  std::memcpy(m.Bytes(), bytes.data(), bytes.size());
  const tControlID id = m.ControlID();
  switch (m.Category()) {
    case 0:
      if (m.IDlo() == 9) NetworkMetersPending = true;
      break;
    case 8:
      // The size is tested first, as a shorter message does not hold the value word.
      if (m.Size() >= 20) SetControllerFromClient(g, id, uint16_t(m.ListIndex()), m.FloatValue());
      break;
    case 9:
      SetControllersFromBulk(g, bytes);
      break;
    case 14:
      if (m.Size() >= 20) SubscribeClient(g, id, m.IntValue() != 0);
      break;
    default:
      // Other categories are taken out of the buffer and ignored; they still count towards the
      // limit per Service.
      break;
  }
  if (LogAll) MessageMemo.push_back("Recv: " + LogColumns(m.ConnectionIndex(), m));
  return true;
}

void TRemoteGUIHubForm::Service() {
  AdoptClients();
  // One counter per client, matched by index. This holds because clients are adopted before it and
  // dropped only after the loop.
  std::vector<int> handled(Messengers.size(), 0);
  // Each round takes at most one message from each client, so a busy one cannot keep the others
  // waiting. The loop ends after a round that handled nothing.
  for (bool any = true; any;) {
    any = false;
    for (size_t i = 0; i < Messengers.size(); ++i) {
      tGUIMessenger& g = *Messengers[i];
      if (LogAll && g.BulkQueueIndex > 0)
        MessageMemo.push_back("Send: " + std::to_string(g.BulkQueueIndex) + " controllers");
      // Stands before the limit check, so entries queued by a client's last permitted message
      // still leave in this call, in the round that message brings about.
      g.SendBulkQueue();
      if (handled[i] >= kHubMessagesPerService || g.Overflowed) continue;
      if (!g.ReceiveFromClient()) continue;
      if (ProcessClientMessage(g)) {
        ++handled[i];
        any = true;
      }
    }
  }
  DropFinishedClients();
}

void TRemoteGUIHubForm::SendGUIMessage(const tNetMessage& m) {
  for (size_t i = 0; i < Messengers.size(); ++i) {
    tGUIMessenger& g = *Messengers[i];
    // Only category 8 is filtered by subscription; other messages go to all clients.
    if (m.Category() == 8 && !g.ControllerSubscribed(m.ControlID())) continue;
    g.SendNetMessage(m);
    if (LogAll) MessageMemo.push_back("Send: " + LogColumns(int(i), m));
  }
}

void TRemoteGUIHubForm::SendControllerText(tController* c) {
  std::string text;
  c->GetStringValue(false, text, c->Value);
  // Longer text is cut to 255 bytes. The data part is a four-byte length and then the text, so
  // five characters need 9 bytes.
  if (text.size() > 255) text.resize(255);
  tNetMessagePtr m = NewNetMessage(8, int32_t(text.size()) + 4);
  m->SetConnectionIndex(0);
  m->SetControlID(c->ID);
  m->SetListIndex(c->Changes);
  m->SetIntValue(int32_t(text.size()));
  std::memcpy(m->Bytes() + nhData, text.data(), text.size());
  SetNetChecksum(*m);
  SendGUIMessage(*m);
}

void TRemoteGUIHubForm::SendController(tController* c) {
  if (!c || !c->Lib) return;
  // Type 4 goes as text and type 3 through the bulk queue of each subscribed client. The rest are
  // built once as a single message and shared by all subscribers, with the change flags in the
  // list index, where ProcessClientMessage also looks for them.
  switch (c->Lib->DataType) {
    case 4:
      SendControllerText(c);
      return;
    case 3:
      for (auto& g : Messengers)
        if (g->ControllerSubscribed(c->ID)) g->QueueController(c);
      return;
    default: {
      tNetMessagePtr m = NewNetMessage(8, 4);
      m->SetConnectionIndex(0);
      m->SetControlID(c->ID);
      m->SetListIndex(c->Changes);
      m->SetFloatValue(c->Value);
      SetNetChecksum(*m);
      SendGUIMessage(*m);
      return;
    }
  }
}

// ---- Where the program starts ----

void InstallRemoteGUIHub() {
  auto& n = NetworkLayerHooks;
  n.StartRemoteHub = [] {
    // A second start keeps the running hub and its clients.
    if (RemoteGUIHub) return;
    const tNetworkPlace place = NetworkPlaceFromEnvironment(LocalIPAddress);
    RemoteGUIHub = new TRemoteGUIHubForm(place.LocalAddress, uint16_t(2030 + place.PortOffset));
  };
  n.StopRemoteHub = [] {
    // The delete waits for the accept thread and each client's thread to end.
    delete RemoteGUIHub;
    RemoteGUIHub = nullptr;
  };
  n.ServiceRemoteHub = [] {
    if (!RemoteGUIHub) return;
    // Without the network the meters reach the hub from here.
    if (!NetworkRunning && DMAList.MetersNetworked()) DMAList.ServiceNetworkMeters();
    RemoteGUIHub->Service();
  };
  n.RemoteHubControllerChanged = [](tRTControl* rc) {
    // What the network would mirror, and neither driven by another control
    // nor kept local.
    if (!RemoteGUIHub || !rc || (rc->Changes & (chDriven | chLocalOnly))) return;
    auto* c = dynamic_cast<tController*>(rc);
    if (c && IsMirroredController(c)) RemoteGUIHub->SendController(c);
  };
  auto& m = ModelNetworkHooks;
  m.RemoteHubExists = [] { return RemoteGUIHub != nullptr; };
  // Sends without the tests for mirrored, driven or local-only controls that
  // RemoteHubControllerChanged makes.
  m.SendToRemoteScreens = [](tController* c) {
    if (RemoteGUIHub) RemoteGUIHub->SendController(c);
  };
}

