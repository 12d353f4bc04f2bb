// The one dispatcher of received console-network messages, the senders that
// pass this console's commands on, and the mirroring of controllers and
// meters: which ones travel, in which mirroring mode, and how they apply.
#include <cmath>
#include <cstring>

#include "console/AutomationCommands.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/engine/EngineHooks.h"
#include "core/model/MeterLists.h"
#include "network/ConsoleNetwork.h"
#include "network/FileTransfer.h"
#include "network/NetworkPanel.h"
#include "snapshots/SnapshotList.h"

// Mode 3 stops the controller senders and everything that asks Sending. Modes 1 and 2 admit the
// special IDs and categories 10, 12 and 13, while category 11 needs mode 2.
int32_t MirroringMode = 0;
bool DontMirrorAltInput = false;
bool NetworkMetersPending = false;

// Handshake receivers (NetHandshake.cpp).
void NetRcvAnnounce(const tNetMessage& m);
void NetRcvConnect(const tNetMessage& m);
void NetRcvFileStatus(const tNetMessage& m);
void NetRcvAudioMaster(const tNetMessage& m);
void NetRcvEnableTallies(const tNetMessage& m);
void NetRcvMirroredStatus(const tNetMessage& m);
void NetRcvStatusIndicators(const tNetMessage& m);
void NetRcvRequestRefresh(const tNetMessage& m);
void NetRcvSuspendMeterRestart(const tNetMessage& m);

namespace {

constexpr int kBulkEntries = 1024;
// The flush comes once the count passes 1020, that is at entry 1021. This keeps the block below
// its 1024 places, which PutEntry does not check.
constexpr int kBulkFlushAbove = 1020;
constexpr int kMeterEntries = 512;
constexpr int kEntrySize = 12;

struct tEntryBlock {
  uint8_t Bytes[kMeterEntries > kBulkEntries ? kMeterEntries * kEntrySize : kBulkEntries * kEntrySize];
  int Count = 0;
};
tEntryBlock BulkBlock;
tEntryBlock MeterBlock;

// The surface's presence byte has engine A in bit 3 and engine B in bit 4;
// until the surface link keeps it, the default (local IO 1 and engine A).
constexpr uint8_t kPresenceDefault = 9;
// Both bits must be set. The default 9 has bit 3 but not bit 4, so 9 & 0x18 gives 8 and the answer
// is false.
bool BothEnginesPresent() { return (kPresenceDefault & 0x18) == 0x18; }

// Appends one 12-byte entry: five ID bytes, a zero, word67 with its low byte first, then the four
// tail bytes. The caller must make sure a place is free. ReceiveBulk reads the same layout, so the
// two have to change together.
void PutEntry(tEntryBlock& b, const tRTControl* c, uint16_t word67, const uint8_t (&tail)[4]) {
  uint8_t* e = b.Bytes + b.Count * kEntrySize;
  e[0] = c->ID.Parameter;
  e[1] = c->ID.Module;
  e[2] = c->ID.Band;
  e[3] = c->ID.Channel;
  e[4] = c->ID.ChannelType;
  e[5] = 0;
  e[6] = uint8_t(word67);
  e[7] = uint8_t(word67 >> 8);
  std::memcpy(e + 8, tail, 4);
  ++b.Count;
}

// Comparing bits tells 0.0 from -0.0 and finds a NaN equal to itself, which a float comparison
// does not.
uint32_t BitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

tController* FindController(const tControlID& id) {
  return TheConsole ? TheConsole->FindControllerID(id) : nullptr;
}

void LogRefused(const tNetMessage& m) {
  LogLine("Console network: command " + std::to_string(m.IDhi()) + "/" + std::to_string(m.IDlo()) +
          " from a peer refused");
}

// Runs a peer's command locally if the filter lets it through. The false stands in the to-network
// place, so a handler that forwards on that flag does not send the command back out.
void ExecutePeerCommand(const tNetMessage& m, const tCommandValue& v) {
  if (!IsMirroredCommand(m.IDhi(), m.IDlo())) {
    LogRefused(m);
    return;
  }
  if (CommandList) CommandList->Execute(m.IDhi(), m.IDlo(), m.ListIndex(), v, false, tCommandSource::Network);
}

// A data or text block: its length must lie inside the message.
bool BlockOf(const tNetMessage& m, std::string& out) {
  const int32_t n = m.IntValue();
  // The data starts at byte 20 and two sum bytes end the message, hence 22. A 30-byte message can
  // hold at most 8 data bytes, and a negative length is refused before it could turn into a huge
  // size.
  if (n < 0 || n > m.Size() - 22) return false;
  out.assign(reinterpret_cast<const char*>(m.Bytes()) + nhData, size_t(n));
  return true;
}

// Reached from ReceiveController for data type 4. A name equal to the present title is dropped, so
// a repeated message does not set the name again.
void ReceiveControllerText(const tNetMessage& m) {
  // A text travels with IDlo = Parameter and Module, IDhi = Channel and
  // ChannelType; only the channel name is taken.
  if (m.Parameter() != 255 || !TheConsole) return;
  std::string text;
  if (!BlockOf(m, text)) return;
  tChannel* ch = TheConsole->FindChannelID(m.IDhi());
  if (!ch || ch->Title() == text) return;
  ch->SetChannelName(text, false, false, (m.ListIndex() & (1 << 14)) != 0);
}

// Applies one controller message. The low 16 bits of ListIndex select the meaning: 4 is the
// automation mode, 8 the null point, and other values are the sender's change flags for a new
// value.
void ReceiveController(const tNetMessage& m) {
  const tControlID id = m.ControlID();
  if (!IsMirroredID(id)) return;
  tController* c = FindController(id);
  if (!c || !c->Lib) return;
  const int k = m.ListIndex() & 0xFFFF;
  const float f = m.FloatValue();
  if (k == 4) {
    // The magnitude is the mode and the sign is auto-safe, so -2.0 means mode 2 with auto-safe on.
    // The sign is read with signbit because -0.0, which is mode 0 with auto-safe, is not less than
    // zero.
    const float mode = std::fabs(f);
    if (mode != float(c->AutoMode)) c->ChangeMode(uint8_t(std::nearbyint(mode)));
    const bool safe = std::signbit(f);
    if (c->AutoSafe() != safe) ExecuteAutoSafe(*c, safe, false, tCommandSource::Network);
    return;
  }
  if (k == 8) {
    c->NullPoint = f;
    return;
  }
  switch (c->Lib->DataType) {
    case 0:
    case 1:
      if (f == c->OutputValue) return;
      // The chPeer mark has to be set before the value is applied. NetServiceChangedController
      // sees it, clears it and sends nothing, so the change does not bounce between consoles.
      c->Changes |= chPeer;
      c->SetFromSurfaceNow(k & (1 << 14), f);
      return;
    case 2:
      // This type is compared bit by bit, so values that are equal as floats but differ in their
      // bits still get through.
      if (BitsOf(f) == BitsOf(c->OutputValue)) return;
      c->Changes |= chPeer;
      if (k & (1 << 13)) c->Changes |= chMultiCopy;
      c->SetFromSurfaceNow(k & (1 << 14), f);
      return;
    case 4:
      if (id.Parameter == 255) ReceiveControllerText(m);
      return;
    default:
      return;
  }
}

void ReceiveBulk(const tNetMessage& m) {
  if (!NetMirrored && !SessionVerified) return;
  if (Logging.Network) LogNetMessage(&m, "NetRcv Controllers " + std::to_string(m.Size()));
  const tNetConnection* peer = NetConnections ? NetConnections->Connection(m.ConnectionIndex()) : nullptr;
  const bool peerIsRemoteOrWindowed = peer && (peer->BroadcastSet & (bsRemote | bsWindowed));
  const bool peerIsMaster = peer && peer->IsMaster;
  bool meterBlock = false;
  // Entries run from byte 16 up to the sum. A 42-byte message holds two, at 16 and 28, and the
  // second ends at 40, where the sum begins. A remainder shorter than 12 bytes is ignored.
  for (int at = 16; at + kEntrySize <= m.Size() - 2; at += kEntrySize) {
    const uint8_t* e = m.Bytes() + at;
    const tControlID id(e[0], e[1], e[2], e[3], e[4]);
    if (!IsMirroredID(id)) continue;
    tController* c = FindController(id);
    if (!c || !c->Lib) continue;
    // A controller with States bit 7 set takes values just from a remote or windowed peer, unless
    // this console runs without an engine.
    if (!peerIsRemoteOrWindowed && !NoEngine && (c->States & (1u << 7))) continue;
    // Type 3 entries carry meter words instead of a float, except for module 17 parameter 172,
    // which goes on to the value path below.
    if (c->Lib->DataType == 3 && !(id.Module == 17 && id.Parameter == 172)) {
      // Meters count only when they come from the audio master, so two consoles cannot both drive
      // the same display.
      if (!peerIsMaster) continue;
      if ((id.Module >= 26 && id.Module <= 30) || DMAList.FindMeter(c) >= 0) {
        // The tail holds two 16-bit words, low byte first, peak before level, as QueueNetMeter
        // packs them.
        const int peak = e[8] | e[9] << 8;
        const int level = e[10] | e[11] << 8;
        DMAList.UpdatedMeter(c, level, true, peak);
      }
      meterBlock = true;
      continue;
    }
    float v;
    std::memcpy(&v, e + 8, 4);
    if (v == c->NextValue) continue;
    // The mask takes bits 6, 7, 13, 14 and 15 of the sender's change word; its other flags concern
    // the sender alone and are dropped. chPeer again stops the echo.
    c->Changes = uint16_t(c->Changes | chPeer | ((e[6] | e[7] << 8) & 0xE0C0));
    c->SetFromSurface(false, v);
  }
  // One request answers the whole message, however many meters it held.
  if (meterBlock) NetXmtRequestRefresh(m.ConnectionIndex());
}

bool Sending() { return NetworkRunning && NetMirrored && MirroringMode != 3; }

}  // namespace

// ---- Dispatch ----

void NetReceive(tNetMessage& m) {
  if (Logging.Network) LogNetMessage(&m, "netReceive");
  // Category 0 passes without a connection because it carries the handshake itself. The other
  // categories need a live network and a joined sender.
  if (m.Category() != 0) {
    if (!NetConnected) return;
    // Only a joined peer is listened to beyond the handshake.
    const tNetConnection* r = NetConnections ? NetConnections->Connection(m.ConnectionIndex()) : nullptr;
    if (!r || !r->Connected) return;
  }
  std::string block;
  switch (m.Category()) {
    case 0:
      switch (m.Parameter()) {
        case 0: NetRcvAnnounce(m); break;
        case 1: NetRcvConnect(m); break;
        case 2: NetRcvFileStatus(m); break;
        case 3: NetRcvAudioMaster(m); break;
        case 4: NetRcvEnableTallies(m); break;
        case 5: NetRcvMirroredStatus(m); break;
        case 7: NetRcvStatusIndicators(m); break;
        case 9: NetRcvRequestRefresh(m); break;
        case 12: NetRcvSuspendMeterRestart(m); break;
        default: break;  // theatre option, Optocore lock and plug-in address: their panels come later
      }
      // The open panel shows who joined or left, their files and states as
      // they arrive, not only when it is opened again.
      RefreshNetworkPanel();
      break;
    case 1:
    case 10:
    case 11:
      // NetSendPanelCommand sends settings as category 10 and other panel actions as 11. The mode
      // is tested again here because the receiver's own mode decides what it follows.
      if (m.Category() == 10 && MirroringMode != 1 && MirroringMode != 2) break;
      if (m.Category() == 11 && MirroringMode != 2) break;
      ExecutePeerCommand(m, tCommandValue(m.IntValue()));
      break;
    case 2:
    case 12:
    case 3:
    case 13:
      // Categories 2 and 3 share the text path with 12 and 13, but the last two are dropped
      // outside modes 1 and 2. A block whose length does not fit is dropped before any command
      // runs.
      if ((m.Category() == 12 || m.Category() == 13) && MirroringMode != 1 && MirroringMode != 2) break;
      if (!BlockOf(m, block)) break;
      ExecutePeerCommand(m, tCommandValue::OfText(block));
      break;
    case 8:
      ReceiveController(m);
      break;
    case 9:
      ReceiveBulk(m);
      break;
    case 4:
      NetReceiveFileMessage(m);
      break;
    default:
      break;
  }
}

// ---- Filters ----

bool IsMirroredCommand(int CommandID, int SubID) {
  // Logging switches and the surface's own service commands stay on the
  // console where they were given.
  if (CommandID == 700 && SubID >= 1 && SubID <= 13) return false;
  if (CommandID == 913) return false;
  return true;
}

// Three IDs, module 12 parameters 13 and 16 and module 11 parameter 221, travel just in modes 1
// and 2. Senders and receivers both ask this, so a peer in another mode ignores them too.
bool IsMirroredID(const tControlID& ID) {
  const bool special = (ID.Module == 12 && (ID.Parameter == 13 || ID.Parameter == 16)) ||
                       (ID.Module == 11 && ID.Parameter == 221);
  return !special || MirroringMode == 1 || MirroringMode == 2;
}

// The sending filter, applied on top of IsMirroredID; a null controller is not mirrored. In module
// 10, for example, parameter 3 passes and the others stay local, and module 253 needs bit 6 of
// TransportSend.
bool IsMirroredController(const tController* c) {
  if (!c) return false;
  const tControlID& id = c->ID;
  if (!IsMirroredID(id)) return false;
  const int p = id.Parameter, mod = id.Module;
  if ((mod == 1 || mod == 8 || mod == 33) && ((p >= 129 && p <= 132) || p == 134 || p == 137)) return false;
  if ((mod == 8 || mod == 14) && (p == 138 || p == 144 || p == 147)) return false;
  if (mod == 24 && (p == 21 || p == 22)) return false;
  if (mod == 24 && (p == 68 || p == 72) && !BothEnginesPresent()) return false;
  if (mod == 10 && p != 3) return false;
  if (mod == 253 && !(ConsoleRec.TransportSend & (1u << 6))) return false;
  if (mod == 5 && (p == 56 || p == 57)) return false;
  if (mod == 1 && p == 14 && DontMirrorAltInput) return false;
  return true;
}

// ---- Command senders ----

void NetSendCommand(uint16_t anID, uint16_t aSubID, int32_t anIndex, int32_t aValue) {
  if (Sending()) SendNetValue(kBroadcastIndex, 1, 1, anID, aSubID, anIndex, aValue);
}

void NetSendCommandToAll(uint16_t anID, uint16_t aSubID, int32_t anIndex, int32_t aValue) {
  if (Sending()) SendNetValue(kBroadcastIndex, 1, 2, anID, aSubID, anIndex, aValue);
}

void NetSendCommandData(uint16_t anID, uint16_t aSubID, int32_t anIndex, const void* Data, int32_t Length) {
  if (Sending()) SendNetData(kBroadcastIndex, 2, 1, anID, aSubID, anIndex, Data, Length);
}

void NetSendCommandString(uint16_t anID, uint16_t aSubID, int32_t anIndex, const std::string& Text) {
  if (Sending()) SendNetString(kBroadcastIndex, 3, 1, anID, aSubID, anIndex, Text);
}

void NetSendPanelCommand(uint16_t anID, uint16_t aSubID, int32_t anIndex, int32_t aValue, bool Setting) {
  if (!NetworkRunning) return;
  // Mode 2 passes on both kinds, mode 1 just settings.
  if ((NetMirrored && MirroringMode == 2) || (MirroringMode == 1 && Setting))
    SendNetValue(kBroadcastIndex, Setting ? 10 : 11, 1, anID, aSubID, anIndex, aValue);
}

void NetSendPanelString(uint16_t anID, uint16_t aSubID, int32_t anIndex, const std::string& Text) {
  if (NetworkRunning && NetMirrored && (MirroringMode == 1 || MirroringMode == 2))
    SendNetString(kBroadcastIndex, 13, 1, anID, aSubID, anIndex, Text);
}

// ---- Controllers ----

void NetXmtController(tController* c, bool Bulk) {
  if (MirroringMode == 3 || !c || !c->Lib) return;
  // A text goes out at once, even with Bulk set, since the 12-byte entries have no room for it.
  // The ID is packed into two words, low byte first: parameter 255 of module 3 becomes 1023.
  if (c->Lib->DataType == 4) {
    std::string text;
    c->GetStringValue(false, text, c->Value);
    SendNetString(kBroadcastIndex, 8, 1, uint16_t(c->ID.Channel | c->ID.ChannelType << 8),
                  uint16_t(c->ID.Parameter | c->ID.Module << 8), c->Changes, text);
    return;
  }
  if (Bulk) {
    uint8_t tail[4];
    std::memcpy(tail, &c->Value, 4);
    PutEntry(BulkBlock, c, c->Changes, tail);
    // NetXmtController has already returned in mode 3, so this flush does empty the block.
    if (BulkBlock.Count > kBulkFlushAbove) NetXmtControllers();
    return;
  }
  SendNetControllerValue(kBroadcastIndex, 8, 1, c->ID, c->Changes, c->Value);
}

void NetXmtControllerAutoMode(tController* c, uint8_t Mode) {
  if (MirroringMode == 3 || !c) return;
  // Auto-safe travels as the sign, so mode 0 goes as -0.0.
  const float v = c->AutoSafe() ? -float(Mode) : float(Mode);
  // The index 4 tells ReceiveController that the value is a mode with its sign, not a controller
  // value.
  SendNetControllerValue(kBroadcastIndex, 8, 1, c->ID, 4, v);
}

void NetXmtNullPoint(tController* c) {
  if (MirroringMode == 3 || !c) return;
  SendNetControllerValue(kBroadcastIndex, 8, 1, c->ID, 8, c->NullPoint);
}

// Sends the collected entries as one message; two entries give 24 payload bytes and a size of 42.
// With nothing collected, or in mode 3, it returns false and leaves the block as it is.
bool NetXmtControllers() {
  if (BulkBlock.Count == 0 || MirroringMode == 3) return false;
  // The entries start at byte 16, right after the list index.
  tNetMessagePtr m = NewNetMessage(9, BulkBlock.Count * kEntrySize);
  std::memcpy(m->Bytes() + 16, BulkBlock.Bytes, size_t(BulkBlock.Count * kEntrySize));
  BulkBlock.Count = 0;
  // Logging has to come before the move, which leaves m empty.
  if (Logging.Network) LogNetMessage(m.get(), "NetXmt Controllers");
  QueueNetMessageIfRunning(std::move(m), 1);
  return true;
}

int PendingControllerCount() { return BulkBlock.Count; }

// Decides whether a changed controller is passed on. A change that came from a peer uses up its
// chPeer mark and stops here, so the next local change is sent normally. Driven, recalled and
// local-only changes are not sent either.
void NetServiceChangedController(tRTControl* rc) {
  if (!rc) return;
  if (rc->Changes & chPeer) {
    rc->Changes &= uint16_t(~chPeer);
    return;
  }
  if (!NetMirrored || (rc->Changes & (chDriven | chRecall | chLocalOnly))) return;
  auto* c = dynamic_cast<tController*>(rc);
  if (c && IsMirroredController(c)) NetXmtController(c, true);
}

void SendFullStateToPeer(int anIndex) {
  (void)anIndex;  // the peer is mirrored now: the mirrored set reaches it
  // The current snapshot index goes first and directly. The controllers go into the bulk block,
  // and those left after the last automatic flush wait there for a call of NetXmtControllers.
  SendNetValue(kBroadcastIndex, 1, 1, 1800, 187, SnapshotList().CurrentSnapshotIndex, 1);
  if (!TheConsole) return;
  TheConsole->ForEachModule([](tModule* mod) {
    for (int32_t k = 0; k < mod->Count(); ++k) {
      tController* c = mod->Controller(k);
      if (!c || !c->Lib || !IsMirroredController(c)) continue;
      const tControlID& id = c->ID;
      const bool stored = c->Lib->SnapshotType == 1 || c->Lib->SnapshotType == 2 ||
                          (id.Module == 17 && id.Parameter == 172 && !NoEngine) ||
                          (id.Module == 24 && (id.Parameter == 68 || id.Parameter == 72));
      if (stored) NetXmtController(c, true);
    }
  });
}

// ---- Meters ----

int QueueNetMeter(tController* c) {
  // A full block drops the meter and still returns 512, so the caller can see that it is time to
  // send.
  if (!c || !c->Lib || MeterBlock.Count >= kMeterEntries) return MeterBlock.Count;
  // For meter types the library's DefaultValue holds the kind. Kind 9 keeps peak and level the
  // other way round, and kind 11 is on or off, sent as 255 or 0.
  const int kind = int(std::nearbyint(c->Lib->DefaultValue));
  int peak, level;
  if (kind == 9) {
    peak = int(std::nearbyint(c->OutputValue));
    level = int(std::nearbyint(c->RestoreValue));
  } else if (kind == 11) {
    peak = 0;
    level = c->OutputValue != 0 ? 255 : 0;
  } else {
    peak = int(std::nearbyint(c->RestoreValue));
    level = int(std::nearbyint(c->OutputValue));
  }
  // A level of 300 is 0x012C and goes as 0x2C, 0x01.
  const uint8_t tail[4] = {uint8_t(peak), uint8_t(peak >> 8), uint8_t(level), uint8_t(level >> 8)};
  PutEntry(MeterBlock, c, 0, tail);
  return MeterBlock.Count;
}

bool PartnerMetersEnabled() {
  const int p = FindPartnerConsole();
  const tNetConnection* r = NetConnections ? NetConnections->Connection(p) : nullptr;
  return r && (r->BroadcastSet & bsMirrored);
}

// A console that is not audio master throws its meters away while its partner is mirrored, because
// ReceiveBulk takes meters from the master alone. The count is still cleared, or the block would
// stay full and refuse new meters.
void NetXmtMeters() {
  if (!IsAudioMaster && PartnerMetersEnabled()) {
    MeterBlock.Count = 0;
    return;
  }
  if (MeterBlock.Count == 0) return;
  tNetMessagePtr m = NewNetMessage(9, MeterBlock.Count * kEntrySize);
  // This writes bytes 7 to 10, giving Parameter 1 and zeros after it. ReceiveBulk does not read
  // the mark; it knows meters by their data type.
  m->SetI32(nhParameter, 1);
  std::memcpy(m->Bytes() + 16, MeterBlock.Bytes, size_t(MeterBlock.Count * kEntrySize));
  MeterBlock.Count = 0;
  if (Logging.Network) LogNetMessage(m.get(), "NetXmt Meters");
  QueueNetMessageIfRunning(std::move(m), 6);
  NetworkMetersPending = false;
  // The meter requests of the connections are used up by this message, so each peer has to ask
  // again, as ReceiveBulk does after a meter block.
  if (NetConnections)
    for (int i = 0; i < NetConnections->Count(); ++i) NetConnections->Connection(i)->BroadcastSet &= uint8_t(~bsMeters);
}
