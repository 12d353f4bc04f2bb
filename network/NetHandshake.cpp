// Category-0 messages: the handshake that turns a discovered peer into a
// joined one, file status, audio master, mirroring switches and lists,
// status indicators, and the texts the operator sees when peers come and go.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/SystemStatus.h"
#include "core/model/MeterLists.h"
#include "network/ConsoleNetwork.h"
#include "platform/sys/Sys.h"

// NetConnected, NetMirrored and RemoteConnected are recomputed from the peer table by
// UpdateNetworkFlags. IsAudioMaster starts true on each console, so two partners that meet must
// settle it in NetRcvConnect.
bool NetConnected = false, NetMirrored = false, RemoteConnected = false, IsAudioMaster = true, SessionVerified = false,
     UnmirroredChanges = false, NetMismatchShown = false;
uint8_t NetworkID = 0;
bool NetworkWindowed = false;
tNetworkPluginHooks NetworkPluginHooks;

std::vector<tHookOwner> NetworkHookOwners() {
  return {tHookOwner{"NetworkPluginHooks.RemoveWavesMirror", "network/PluginLink",
                     bool(NetworkPluginHooks.RemoveWavesMirror)}};
}

namespace {

bool OptocoreInUse() { return OptocoreEnabled && IniSettings.OptocoreID != 0; }
// Partners differ only in the lowest bit of this number, so side 4 pairs with side 5;
// IsPartnerConsole tests exactly that.
uint8_t OwnSide() { return OptocoreInUse() ? OwnOptocoreID[0] : NetworkID; }

void ShowInfo(const std::string& text) {
  if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(text, 0, nullptr);
}

void ShowWarn(const std::string& text) {
  if (ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning(text, 0, nullptr);
}

void LogIf(const tNetMessage* m, const std::string& caption) {
  if (Logging.Network) LogNetMessage(m, caption);
}

// The plain console name must come first: a peer accepts a join only when the received name starts
// with its own ConsoleName. The letter follows the lowest bit of NetworkID, even for A and odd for
// B.
std::string OwnConsoleName() {
  std::string name = ConsoleName.substr(0, 30);
  if (NoEngine)
    name += " remote";
  else
    name += (NetworkID & 1) == 0 ? " A" : " B";
  return name.substr(0, 30);
}

// The payload starts at byte 16 and two more bytes follow it, which is why the receivers stop
// reading at Size() - 2.
tNetMessagePtr ZeroMessage(uint8_t parameter, int payload) {
  tNetMessagePtr m = NewNetMessage(0, payload);
  m->Bytes()[nhParameter] = parameter;
  return m;
}

// Modes 1 and 2 exclude each other, so setting one bit clears the other. A value above 3 leaves
// both bits as they were.
void SetModeBits(tNetConnection& r, int mode) {
  if (mode == 0 || mode == 3) {
    r.BroadcastSet &= uint8_t(~(bsMode2 | bsMode1));
  } else if (mode == 1) {
    r.BroadcastSet = uint8_t((r.BroadcastSet & ~bsMode2) | bsMode1);
  } else if (mode == 2) {
    r.BroadcastSet = uint8_t((r.BroadcastSet & ~bsMode1) | bsMode2);
  }
}

void ClearConnectionMirrored(tNetConnection& r) { r.BroadcastSet &= uint8_t(~bsMirrored); }

// Gives the session file's time in days, with 25569 at the system clock's epoch: 43200 seconds
// after it gives 25569.5. A file whose time cannot be read gives 0.
double SessionFileDateDays() {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(SessionFileName, ec);
  if (ec) return 0;
  // The file clock and the system clock differ by a fixed offset.
  const auto sysTime = std::chrono::system_clock::now() + (t - std::filesystem::file_time_type::clock::now());
  const double secs = std::chrono::duration<double>(sysTime.time_since_epoch()).count();
  return secs / 86400.0 + 25569.0;
}

}  // namespace

// ---- Senders ----

void NetXmtConnect(int Target, uint8_t State) {
  // State 1 asks to join and is answered with 2, which is not answered again, so the exchange ends
  // there. State 0 announces a leave.
  const std::string name = OwnConsoleName();
  // Five fixed bytes, 16 to 20, come before the name, so a name of 9 characters makes a payload of
  // 14.
  tNetMessagePtr m = ZeroMessage(1, int32_t(5 + name.size()));
  m->SetConnectionIndex(uint16_t(Target));
  m->SetIDhi(sys::BuildNumber());
  m->SetIDlo(1);
  uint8_t* b = m->Bytes();
  b[16] = State;
  b[17] = uint8_t((IsAudioMaster ? 1 : 0) | (NoEngine ? 2 : 0) | (NetworkWindowed ? 4 : 0) | (MirroringMode << 4));
  // The mirroring mode sits in the upper four bits: an audio master with an engine, not windowed,
  // in mode 2 sends 1 + 32 = 33, and the receiver gets the mode back with a shift by 4.
  b[18] = NoEngine ? 255 : OwnSide();
  b[19] = 0;  // the plug-in server link is not run by this program yet
  b[20] = uint8_t(name.size());
  std::memcpy(b + 21, name.data(), name.size());
  QueueNetMessageIfRunning(std::move(m), 0);
  // Leaving ends mirroring here at once, without waiting for the peers to react.
  if (State == 0) EndMirroringState();
}

void NetXmtFileStatus() {
  // The strings are built first because their length decides the size of the message.
  std::vector<uint8_t> strings;
  const std::string name = std::filesystem::path(SessionFileName).stem().string();
  PutShortString(strings, SessionFileName, 80);
  PutShortString(strings, name, 80);
  tNetMessagePtr m = ZeroMessage(2, int32_t(8 + strings.size()));
  m->SetIDhi(sys::BuildNumber());
  const double date = SessionFileDateDays();
  uint64_t bits;
  std::memcpy(&bits, &date, 8);
  // The date's bits go out lowest byte first, whatever the machine's own byte order;
  // NetRcvFileStatus puts them together the same way.
  for (int i = 0; i < 8; ++i) m->Bytes()[16 + i] = uint8_t(bits >> (8 * i));
  std::memcpy(m->Bytes() + 24, strings.data(), strings.size());
  LogIf(m.get(), "NetXmt FileStatus");
  QueueNetMessageIfRunning(std::move(m), 0);
}

void NetXmtAudioMaster(int32_t Value) {
  tNetMessagePtr m = ZeroMessage(3, 4);
  m->SetIntValue(Value);
  QueueNetMessageIfRunning(std::move(m), 0);
}

void NetXmtSuspendMeterRestart(int32_t Value) {
  tNetMessagePtr m = ZeroMessage(12, 4);
  m->SetIntValue(Value);
  QueueNetMessageIfRunning(std::move(m), 1);
}

void NetXmtEnableTallies(int anIndex, int32_t Value) {
  if (Logging.Network) LogNetMessage(nullptr, "send EnableTallies = " + std::to_string(Value));
  tNetMessagePtr m = ZeroMessage(4, 4);
  m->SetConnectionIndex(uint16_t(anIndex));
  m->SetIntValue(Value);
  QueueNetMessageIfRunning(std::move(m), 0);
  // The message is queued first, then the same change is made to this console's own records, so
  // both ends agree without a reply.
  if (!NetConnections) return;
  if (Value == 1) {
    if (tNetConnection* r = NetConnections->Connection(anIndex)) {
      r->BroadcastSet |= bsMirrored;
      if (!NoEngine && (r->BroadcastSet & bsRemote)) {
        r->BroadcastSet |= bsMeters;
        DMAList.RequestAllNetworkMeters();
      }
    }
    UpdateNetworkFlags();
  } else {
    // The broadcast index clears the mark on each record, any other index only on its own.
    for (int i = 0; i < NetConnections->Count(); ++i)
      if (anIndex == kBroadcastIndex || i == anIndex) ClearConnectionMirrored(*NetConnections->Connection(i));
    UpdateNetworkFlags();
    // The list is built from the mirrored bits, so it must be sent after they are cleared or it
    // would still name the dropped peers.
    NetXmtMirroredStatus();
  }
}

void NetXmtMirroredStatus() {
  std::vector<uint32_t> list;
  if (NetConnections)
    for (int i = 0; i < NetConnections->Count(); ++i) {
      const tNetConnection* r = NetConnections->Connection(i);
      if (r->Connected && (r->BroadcastSet & bsMirrored)) list.push_back(r->IPaddress);
    }
  // The count takes bytes 16 to 19 and the addresses start at 20, four bytes each: three mirrored
  // peers make a payload of 16. The mode travels as the list index.
  tNetMessagePtr m = ZeroMessage(5, int32_t(4 + 4 * list.size()));
  m->SetListIndex(MirroringMode);
  m->SetIntValue(int32_t(list.size()));
  for (size_t k = 0; k < list.size(); ++k) m->SetI32(int(20 + 4 * k), int32_t(list[k]));
  LogIf(m.get(), "NetXmt MirroredStatus");
  QueueNetMessageIfRunning(std::move(m), 0);
}

void NetXmtStatusIndicators() {
  uint8_t block[statusitem::Count];
  StatusIndicatorBlock(block);
  tNetMessagePtr m = ZeroMessage(7, statusitem::Count);
  std::memcpy(m->Bytes() + 16, block, statusitem::Count);
  LogIf(m.get(), "NetXmt StatusIndicators");
  QueueNetMessageIfRunning(std::move(m), 0);
}

void NetXmtRequestRefresh(int anIndex) {
  // The payload is left unset: the arrival of the message is the request, and the receiver marks
  // the sender for meters.
  tNetMessagePtr m = ZeroMessage(9, 4);
  m->SetConnectionIndex(uint16_t(anIndex));
  QueueNetMessageIfRunning(std::move(m), 0);
}

// ---- Flags and queries ----

void UpdateNetworkFlags() {
  // The flags are worked out afresh from the whole table, so this must run after a change to a
  // record's Connected or BroadcastSet.
  bool connected = false, mirrored = false, remote = false;
  if (NetConnections)
    for (int i = 0; i < NetConnections->Count(); ++i) {
      const tNetConnection* r = NetConnections->Connection(i);
      if (!r->Connected) continue;
      connected = true;
      mirrored = mirrored || (r->BroadcastSet & bsMirrored);
      // A remote peer counts only for a console with an engine; two remotes do not make each other
      // RemoteConnected.
      remote = remote || ((r->BroadcastSet & bsRemote) && !NoEngine);
    }
  NetConnected = connected;
  NetMirrored = mirrored;
  // The console's own view of it: its status, its saves and its
  // restructures follow mirroring too.
  MirrorConnected = mirrored;
  RemoteConnected = remote;
  // This also runs when nothing was mirrored before, so the steps in EndMirroringState must bear
  // repeating.
  if (!mirrored) EndMirroringState();
}

void EndMirroringState() {
  NetMirrored = false;
  MirrorConnected = false;
  SessionVerified = false;
  if (NoEngine) DMAList.ClearMeters();
  // The defaults panel's undo (150/1 with 0) goes unless the panel is open.
  if (CommandList && !OpenPanels().Find<IDefaultsPanel>()) CommandList->Execute(150, 1, 0, 0, false);
}

// Connected is not checked, and Disconnect keeps EngineNetworkID, so a peer just lost is still
// recognised as the partner. ReportConnectionLost depends on this.
bool IsPartnerConsole(int anIndex) {
  const tNetConnection* r = NetConnections ? NetConnections->Connection(anIndex) : nullptr;
  return r && r->EngineNetworkID == (OwnSide() ^ 1);
}

int FindPartnerConsole() {
  if (!NetConnections) return -1;
  for (int i = 0; i < NetConnections->Count(); ++i)
    if (IsPartnerConsole(i)) return i;
  return -1;
}

// The peer's list exists only between Connect and Disconnect, and holds what its last accepted
// mirrored status named.
bool MirrorsThisConsole(int anIndex) {
  const tNetConnection* r = NetConnections ? NetConnections->Connection(anIndex) : nullptr;
  if (!r || !r->MirroredList) return false;
  return std::find(r->MirroredList->begin(), r->MirroredList->end(), LocalIPAddress32) != r->MirroredList->end();
}

void EnableTalliesWithMirrorGroup(int anIndex) {
  const tNetConnection* r = NetConnections ? NetConnections->Connection(anIndex) : nullptr;
  if (!r || NetConnections->Count() < 2 || !r->MirroredList || r->MirroredList->empty()) return;
  // A copy is walked, so that a change to the peer's list during the sends cannot upset the loop.
  const std::vector<uint32_t> list = *r->MirroredList;
  for (uint32_t a : list) {
    // This console and the peer itself are passed over; only the other members of the peer's group
    // are switched on.
    if (a == LocalIPAddress32 || a == r->IPaddress) continue;
    const int k = NetConnections->FindAddr(a);
    if (k >= 0) NetXmtEnableTallies(k, 1);
  }
}

void ReportConnectionLost(int anIndex) {
  // Must be read before the update: the peer's mirrored bit is already cleared by the disconnect,
  // and NetMirrored alone still tells how things stood.
  const bool wasMirrored = NetMirrored;
  UpdateNetworkFlags();
  const tNetConnection* r = NetConnections ? NetConnections->Connection(anIndex) : nullptr;
  std::string text = r && !r->DeviceName.empty() ? r->DeviceName : "Console";
  text += " connection lost\r\n";
  // The audio master text is for one case: this console has an engine, is not master, was
  // mirrored, and the lost peer is its partner.
  if (NoEngine || IsAudioMaster || !wasMirrored || !IsPartnerConsole(anIndex))
    text += "Mirroring is no longer possible\r\n";
  else
    text += "Audio Master is no longer connected\r\n";
  ShowWarn(text);
}

void LoseConnection(int anIndex) {
  tNetConnection* r = NetConnections ? NetConnections->Connection(anIndex) : nullptr;
  if (!r) return;
  // The disconnect clears the state bits: what the plug-in link needs is
  // taken first.
  const bool ranPluginLink = r->BroadcastSet & bsWaves;
  const std::string address = r->WavesRemoteAddress;
  NetConnections->Disconnect(anIndex);
  // Comes after the disconnect so that the flags are counted without this peer. The record itself
  // stays in the table, with the device name the text needs.
  ReportConnectionLost(anIndex);
  if (ranPluginLink && NetworkPluginHooks.RemoveWavesMirror) NetworkPluginHooks.RemoveWavesMirror(address);
}

// ---- Receivers ----

void NetRcvAnnounce(const tNetMessage& m) {
  const int i = m.ConnectionIndex();
  const tNetConnection* r = NetConnections ? NetConnections->Connection(i) : nullptr;
  // Only a peer not yet joined is asked, so the repeated announces of a joined one cause no
  // traffic.
  if (r && !r->Connected) NetXmtConnect(i, 1);
}

void NetRcvConnect(const tNetMessage& m) {
  const int i = m.ConnectionIndex();
  tNetConnection* r = NetConnections ? NetConnections->Connection(i) : nullptr;
  const uint8_t* b = m.Bytes();
  // A message of exactly 22 bytes carries the state alone; flags, side and plug-in byte then count
  // as 0 and the name stays "Console".
  if (m.Size() < 22) return;
  const uint16_t version = m.IDhi();
  const uint8_t state = b[16];
  const uint8_t flags = m.Size() > 22 ? b[17] : 0;
  const uint8_t netID = m.Size() > 22 ? b[18] : 0;
  const uint8_t waves = m.Size() > 22 ? b[19] : 0;
  std::string name = "Console";
  if (m.Size() > 23) {
    int pos = 20;
    std::string s;
    if (GetShortString(m, pos, m.Size() - 2, s)) name = s;
  }
  // Taken before the record is changed below, since it tells a new join or a real leave from a
  // repeated message.
  const bool now = i == kBroadcastIndex ? NetConnected : (r && r->Connected);
  std::string text;
  bool newlyJoined = false;
  if (state != 0 && !now) {
    // The builds must be equal and the name must begin with this console's: "FOH" accepts "FOH A"
    // and "FOH remote".
    if (version == sys::BuildNumber() && name.rfind(ConsoleName, 0) == 0) {
      text = name + " has connected";
      newlyJoined = !NoEngine;
    } else {
      if (!NetMismatchShown)
        ShowInfo(name + " not connected\r\n" +
                 (version != sys::BuildNumber() ? "Software versions do not match" : "Consoles do not match"));
      NetMismatchShown = true;
      if (r && r->TransmitQueue) {
        // Disconnect does nothing for a record that is not Connected, so it is marked joined just
        // to have its link and queues dropped. The queue test above keeps ConnectedCount right, as
        // Connect counts a record when it makes the queue.
        r->Connected = true;
        NetConnections->Disconnect(i);
      }
      return;
    }
  }
  if (state == 0 && now) text = name + " has disconnected";
  if (state == 1) NetXmtConnect(i, 2);
  if (r) {
    if (state != 0) {
      r->IsMaster = flags & 1;
      r->DeviceName = name.substr(0, 30);
      r->EngineNetworkID = netID;
      r->Connected = true;
      r->BroadcastSet |= bsJoined;
      // Each join message sets or clears these bits anew, so nothing from the peer's earlier state
      // survives.
      if (flags & 2)
        r->BroadcastSet |= bsRemote | bsMeters;
      else
        r->BroadcastSet &= uint8_t(~(bsRemote | bsMeters));
      if (flags & 4)
        r->BroadcastSet |= bsWindowed;
      else
        r->BroadcastSet &= uint8_t(~bsWindowed);
      SetModeBits(*r, flags >> 4);
      if (waves)
        r->BroadcastSet |= bsWaves;
      else
        r->BroadcastSet &= uint8_t(~bsWaves);
    } else {
      // A leave announced by the peer does not pass through LoseConnection, so the plug-in link is
      // removed here and no lost-connection warning appears.
      const bool ranPluginLink = r->BroadcastSet & bsWaves;
      const std::string address = r->WavesRemoteAddress;
      if (ranPluginLink && NetworkPluginHooks.RemoveWavesMirror) NetworkPluginHooks.RemoveWavesMirror(address);
      NetConnections->Disconnect(i);
    }
  }
  // Needs the EngineNetworkID stored above. The mask leaves out remote and windowed peers, so only
  // two full consoles settle the audio master.
  if (newlyJoined && (flags & 0x0E) == 0 && IsPartnerConsole(i)) {
    // When both claim to be master, A gives way and B keeps the role and says so again. With
    // NetworkID 0 and 1, console 0 clears its flag and console 1 sends the value 1.
    const bool consoleA = (NetworkID & 1) == 0;
    if (consoleA && (flags & 1)) {
      IsAudioMaster = false;
    } else if (!consoleA && (flags & 1) && IsAudioMaster) {
      NetXmtAudioMaster(1);
    }
  }
  // Must come before the test of NetConnected, which decides whether peers remain to be told this
  // console's status.
  UpdateNetworkFlags();
  if (NetConnected) {
    NetXmtFileStatus();
    NetXmtMirroredStatus();
    NetXmtStatusIndicators();
  } else if (NoEngine) {
    DMAList.ClearMeters();
  }
  if (!text.empty()) ShowInfo((state != 0 ? "Console Connection\r\n" : "Console Disconnection\r\n") + text);
}

void NetRcvFileStatus(const tNetMessage& m) {
  tNetConnection* r = NetConnections ? NetConnections->Connection(m.ConnectionIndex()) : nullptr;
  // The least size is 16 bytes of head, 8 of date and 2 at the end; the strings may be missing,
  // and a string that cannot be read leaves the old value.
  if (!r || m.Size() < 26) return;
  uint64_t bits = 0;
  for (int k = 0; k < 8; ++k) bits |= uint64_t(m.Bytes()[16 + k]) << (8 * k);
  std::memcpy(&r->FileDate, &bits, 8);
  int pos = 24;
  std::string file, session;
  if (GetShortString(m, pos, m.Size() - 2, file)) r->Filename = file.substr(0, 80);
  if (GetShortString(m, pos, m.Size() - 2, session)) r->Session = session.substr(0, 80);
}

void NetRcvAudioMaster(const tNetMessage& m) {
  tNetConnection* r = NetConnections ? NetConnections->Connection(m.ConnectionIndex()) : nullptr;
  // Only the peer's claim is noted; this console's own IsAudioMaster stays as it is.
  if (r) r->IsMaster = m.IntValue() != 0;
}

void NetRcvEnableTallies(const tNetMessage& m) {
  const int32_t value = m.IntValue();
  if (Logging.Network) LogNetMessage(nullptr, "receive EnableTallies = " + std::to_string(value));
  tNetConnection* r = NetConnections ? NetConnections->Connection(m.ConnectionIndex()) : nullptr;
  if (value != 0) {
    // Set before the flags are updated: if no peer is marked as mirrored by then,
    // EndMirroringState clears it again.
    SessionVerified = true;
    if (r) {
      r->BroadcastSet |= bsMirrored;
      if (!NoEngine && (r->BroadcastSet & bsRemote)) {
        r->BroadcastSet |= bsMeters;
        DMAList.RequestAllNetworkMeters();
      }
    }
    UpdateNetworkFlags();
  } else {
    if (r) ClearConnectionMirrored(*r);
    UpdateNetworkFlags();
    if (NoEngine) DMAList.ClearMeters();
  }
  // Sent after the bits have changed, so the list shows the new state. Receiving it triggers no
  // reply, so the consoles do not answer each other endlessly.
  NetXmtMirroredStatus();
}

void NetRcvMirroredStatus(const tNetMessage& m) {
  LogIf(&m, "NetRcv MirroredStatus");
  const int i = m.ConnectionIndex();
  tNetConnection* r = NetConnections ? NetConnections->Connection(i) : nullptr;
  // The list is gone once the peer is disconnected, so a late status is ignored.
  if (!r || !r->MirroredList) return;
  const int32_t n = m.IntValue();
  // The 22 is the 20 bytes before the addresses and 2 after them: a message of 34 bytes may name
  // at most 3. A bad count is refused before the old list is cleared.
  if (n < 0 || n > (m.Size() - 22) / 4) return;
  r->MirroredList->clear();
  r->MirroredGroup = 0;
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t a = uint32_t(m.I32(20 + 4 * k));
    if (a == LocalIPAddress32) {
      r->MirroredGroup = 1;
    } else {
      for (int j = 0; j < NetConnections->Count(); ++j) {
        tNetConnection* o = NetConnections->Connection(j);
        // Peers found in one another's lists are both marked as in the group, but only while the
        // named one is joined.
        if (o->Connected && o->IPaddress == a) {
          o->MirroredGroup = 1;
          r->MirroredGroup = 1;
        }
      }
    }
    // Addresses without a record are kept too, as MirrorsThisConsole and
    // EnableTalliesWithMirrorGroup search the full list.
    r->MirroredList->push_back(a);
  }
  SetModeBits(*r, m.ListIndex());
}

void NetRcvStatusIndicators(const tNetMessage& m) {
  tNetConnection* r = NetConnections ? NetConnections->Connection(m.ConnectionIndex()) : nullptr;
  // A short block is dropped whole, so the last good values stay.
  if (!r || m.Size() < 16 + statusitem::Count + 2) return;
  std::memcpy(r->StatusValues.data(), m.Bytes() + 16, statusitem::Count);
}

void NetRcvRequestRefresh(const tNetMessage& m) {
  // Set even when the sender has no record; the meters bit needs one.
  NetworkMetersPending = true;
  if (tNetConnection* r = NetConnections ? NetConnections->Connection(m.ConnectionIndex()) : nullptr)
    r->BroadcastSet |= bsMeters;
}

void NetRcvSuspendMeterRestart(const tNetMessage& m) { DMAList.SuspendRestart = m.Bytes()[16] != 0; }
