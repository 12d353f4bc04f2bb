/*
 * Edits the device records that sit in the relay's connection list: a change reads a record into a
 * tConnectionRec, alters that copy and writes it back, as a rule through PutConnection. Record
 * does the relay and bounds check for the others. Deletions and changes of the enable bit run
 * inside AroundOpenConnections and refresh the summary there, because the relay works from summary
 * fields kept beside the records. Port edits must pass ParsePort and DuplicatedPort before they
 * are stored. The last functions hand a connection's ports to the cards in the slots.
 */
#include "extcontrol/bridge/DeviceConnections.h"

#include <cctype>
#include <cstdio>

#include "console/ConsoleSettings.h"
#include "core/engine/EngineHooks.h"
#include "core/lib/Log.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "links/devices/KCICore.h"
#include "platform/relay/RelayBinding.h"
#include "platform/sys/Sys.h"

namespace {

// The flags that, besides the protocol, tell one kind of device from another. cfEnabled and
// cfBundles stay out, so records that differ just in those still count as the same kind.
constexpr uint8_t kKindBits = cfOtherOSC | cfKindA | cfKlang;
constexpr int32_t kKlangSendPort = 9111;
constexpr int32_t kKlangReceivePort = 8200;

// Points into the relay's own list, so a write through the pointer changes the live record. A
// missing relay, a negative n and an n at or past Count give null, and callers use that as their
// single check.
uint8_t* Record(int n) {
  tRelayConnectionList* list = ConnectionsList();
  if (!list || n < 0 || n >= list->Count) return nullptr;
  return list->Items[n];
}

void Show(const std::string& text) {
  if (MessageProc) MessageProc(text);
}

// Whether several devices of this protocol may be enabled together.
bool MultipleAllowed(uint8_t protocol) {
  return (protocol == ptOSC || protocol > ptRoss) && IniSettings.AllowMultipleOSC != 0;
}

bool SameKind(const tConnectionRec& a, const tConnectionRec& b) {
  return a.ProtocolType == b.ProtocolType && (a.Flags & kKindBits) == (b.Flags & kKindBits);
}

}  // namespace

// The summary fields the relay reads, from the records as they stand.
void RecomputeConnectionSummary() {
  tRelayConnectionList* list = ConnectionsList();
  if (!list) return;
  uint16_t enables = 0;
  uint8_t tablet = 0;
  for (int32_t i = 0; i < list->Count; ++i) {
    const auto c = tConnectionRec::Read(list->Items[i]);
    if (!c.Enabled()) continue;
    // The protocol number is the bit number: enabled devices of types 0 and 2 would give 5. The
    // guard keeps the shift inside the 16-bit word.
    if (c.ProtocolType < 16) enables = uint16_t(enables | (1u << c.ProtocolType));
    if (c.ProtocolType == ptOSC && !(c.Flags & cfOtherOSC)) tablet = 1;
    // A disabled record was skipped above and leaves the old RossFlags standing, which is why
    // EnableConnection writes them itself afterwards.
    if (c.ProtocolType == ptRoss) list->RossFlags = c.Flags;
  }
  list->ProtocolEnables = enables;
  list->TabletOSCEnabled = tablet;
}

namespace {

// The relay's sockets follow the records only when they are opened again.
template <typename F>
void AroundOpenConnections(F change) {
  // Read once, so that the close and the open stay paired whatever the change does to the setting.
  const bool reopen = IniSettings.ExternalControlEnabled;
  if (reopen) CloseRelayConnections();
  change();
  if (reopen) OpenRelayConnections();
}

// At most nine digits are taken, and 999999999 still fits int32_t, so the sum cannot overflow.
// Signs and blanks are refused, and port is written only on success.
bool ParsePort(const std::string& text, int32_t& port) {
  if (text.empty() || text.size() > 9) return false;
  int32_t v = 0;
  for (char ch : text) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    v = v * 10 + (ch - '0');
  }
  port = v;
  return true;
}

bool SetPort(int n, const std::string& text, bool send) {
  auto c = GetConnection(n);
  if (!c) return false;
  int32_t port = 0;
  if (!ParsePort(text, port) || port > 65535) {
    Show(send ? "Invalid OSC Send port" : "Invalid OSC Receive port");
    return false;
  }
  // Port 0 stands for "not set" and may occur in several records, so it skips the duplicate test;
  // ValidConnection then refuses an OSC or Ross device whose send port is 0.
  if (port != 0 && DuplicatedPort(port, n)) {
    Show(send ? "Duplicate Send port. Port numbers must be different for each connection"
              : "Duplicate Receive port. Port numbers must be different for each connection");
    return false;
  }
  (send ? c->SendPort : c->ReceivePort) = port;
  PutConnection(n, *c);
  if (c->ProtocolType == ptRoss && send) ConnectionsList()->RossSendPort = port;
  return true;
}

}  // namespace

std::string ProtocolName(uint8_t ProtocolType) {
  switch (ProtocolType) {
    case ptOSC: return "OSC";
    case ptMIDI: return "MIDI";
    case ptRoss: return "Ross";
    case ptHUI: return "HUI";
    default: return "";
  }
}

tRelayConnectionList* ConnectionsList() {
  return ControlRelayPresent ? relay::Relay.OSCConnectionsList() : nullptr;
}

int ConnectionCount() {
  tRelayConnectionList* list = ConnectionsList();
  return list ? list->Count : 0;
}

std::optional<tConnectionRec> GetConnection(int n) {
  const uint8_t* rec = Record(n);
  if (!rec) return std::nullopt;
  return tConnectionRec::Read(rec);
}

bool PutConnection(int n, const tConnectionRec& rec) {
  uint8_t* p = Record(n);
  if (!p) return false;
  rec.Write(p);
  // The relay keeps its devices with the table: shut-down saves both.
  BridgeTableChanged = true;
  if (rec.ProtocolType == ptRoss) {
    tRelayConnectionList* list = ConnectionsList();
    // Read back because Write cuts long texts to their fields; the list's own copies then match
    // what was really stored.
    const auto stored = tConnectionRec::Read(p);
    std::snprintf(list->RossName, sizeof list->RossName, "%s", stored.Name.c_str());
    std::snprintf(list->RossAddress, sizeof list->RossAddress, "%s", stored.IPAddress.c_str());
    list->RossSendPort = stored.SendPort;
  }
  return true;
}

int FindConnection(uint8_t ProtocolType, int Bit) {
  if (Bit < 0 || Bit > 7) return -1;
  // Walking down makes the last match win. GetConnection needs no check here, as i stays inside
  // the list.
  for (int i = ConnectionCount() - 1; i >= 0; --i) {
    const auto c = GetConnection(i);
    if (c->ProtocolType == ProtocolType && (c->Flags & (1u << Bit))) return i;
  }
  return -1;
}

void DeleteDevice(int n) {
  if (!Record(n)) return;
  AroundOpenConnections([n] {
    relay::Relay.DeleteConnection(ConnectionsList(), n);
    RecomputeConnectionSummary();
    BridgeTableChanged = true;
  });
}

bool EnableConnection(int n, bool On) {
  auto c = GetConnection(n);
  if (!c) return false;
  // Judged on the stored record before any socket is closed, so a refusal does not interrupt
  // running connections. Switching off needs no valid address.
  if (On && !ValidConnection(n)) {
    Show("Device Connection\r\nValid IP Address and port numbers are required\r\nto enable this device");
    return false;
  }
  AroundOpenConnections([&] {
    tRelayConnectionList* list = ConnectionsList();
    if (On) {
      c->Flags |= cfEnabled;
      PutConnection(n, *c);
      if (!MultipleAllowed(c->ProtocolType)) {
        for (int i = 0; i < list->Count; ++i) {
          if (i == n) continue;
          // The others are written straight to their records. PutConnection would, for a ptRoss
          // record, copy the name, address and port of the device being disabled over those just
          // set for n. The table is already marked changed by the write of n.
          auto other = tConnectionRec::Read(list->Items[i]);
          if (!other.Enabled() || !SameKind(other, *c)) continue;
          other.Flags = uint8_t(other.Flags & ~cfEnabled);
          other.Write(list->Items[i]);
        }
      }
    } else {
      c->Flags = uint8_t(c->Flags & ~cfEnabled);
      PutConnection(n, *c);
    }
    RecomputeConnectionSummary();
    // The recomputation passes over disabled records, so without this line RossFlags would keep
    // the enable bit after the device is switched off.
    if (c->ProtocolType == ptRoss) list->RossFlags = c->Flags;
  });
  return true;
}

std::string CommandSetFile(uint8_t ProtocolType, uint8_t Flags) {
  switch (ProtocolType) {
    case ptOSC: return (Flags & cfOtherOSC) ? "osc.dosc" : "iPad.dosc";
    case ptMIDI: return "midi.dosc";
    case ptHUI: return "hui.dosc";
    case ptRoss: return "ross.dosc";
    default: return "";
  }
}

std::string OwnAddressPrefix() {
  const std::string& own = LocalIPAddress;
  const size_t first = own.find('.');
  if (first == std::string::npos) return "";
  const size_t second = own.find('.', first + 1);
  if (second == std::string::npos) return "";
  return own.substr(0, second + 1);
}

int AddDevice(uint8_t ProtocolType, uint8_t Flags) {
  tRelayConnectionList* list = ConnectionsList();
  if (!list) return -1;
  bool first = true;
  // Compares the protocol and cfOtherOSC, the same two things CommandSetFile picks a file by, so a
  // set is not loaded again while a device using it is listed, enabled or not. This must run
  // before AddConnection, or the new record could be counted as an earlier one.
  for (int i = 0; i < list->Count; ++i) {
    const auto c = tConnectionRec::Read(list->Items[i]);
    if (c.ProtocolType == ProtocolType && (c.Flags & cfOtherOSC) == (Flags & cfOtherOSC)) first = false;
  }
  uint8_t* p = relay::Relay.AddConnection(list);
  if (!p) return -1;
  const int n = list->Count - 1;
  tConnectionRec c;
  c.ProtocolType = ProtocolType;
  // A new device starts disabled, whatever the kind's flags.
  c.Flags = uint8_t(Flags & ~cfEnabled);
  if (ProtocolType == ptOSC) {
    // For an own address a.b.c.d this gives "a.b.", an unfinished text that ValidIPText refuses,
    // so the device cannot be enabled until the address is completed.
    c.IPAddress = OwnAddressPrefix();
    if (Flags & cfKlang) {
      c.Name = "Klang";
      c.SendPort = kKlangSendPort;
      c.ReceivePort = kKlangReceivePort;
    }
  }
  PutConnection(n, c);
  // Comes after PutConnection because the ports are read from the stored record.
  if (ProtocolType == ptOSC && (Flags & cfKlang)) UpdateKCIKlangPorts(n);
  if (first) {
    const std::string file = sys::IncludeTrailingPathDelimiter(sys::ProgramFolder()) + CommandSetFile(ProtocolType, Flags);
    if (sys::FileExists(file) && !relay::Relay.ImportBridgeCommands(file.c_str()))
      LogLine("Control relay: the command set " + file + " was not loaded");
  }
  return n;
}

bool ValidConnection(int n) {
  const auto c = GetConnection(n);
  if (!c) return false;
  switch (c->ProtocolType) {
    case ptMIDI:
    case ptHUI: return true;
    case ptRoss: return ValidIPText(c->IPAddress) && c->SendPort != 0;
    case ptOSC: return ValidIPText(c->IPAddress) && c->SendPort != 0 && c->ReceivePort != 0;
    default: return false;
  }
}

// Disabled devices count too. The two ports of record n are not compared with each other, so one
// device may use the same number for both; an n of -1 leaves no record out.
bool DuplicatedPort(int32_t Port, int n) {
  tRelayConnectionList* list = ConnectionsList();
  if (!list) return false;
  if (Port == list->OwnPorts[0] || Port == list->OwnPorts[1]) return true;
  for (int i = 0; i < list->Count; ++i) {
    if (i == n) continue;
    const auto c = tConnectionRec::Read(list->Items[i]);
    if (Port == c.SendPort || Port == c.ReceivePort) return true;
  }
  return false;
}

bool ValidIPText(const std::string& Text) {
  int parts = 0;
  int value = 0;
  int digits = 0;
  // Runs one step past the text so that its end closes the last part as a dot would. An empty part
  // fails at once, which covers an empty text, a leading or trailing dot and two dots in a row.
  for (size_t i = 0; i <= Text.size(); ++i) {
    if (i == Text.size() || Text[i] == '.') {
      if (digits == 0 || value > 255) return false;
      ++parts;
      value = 0;
      digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(Text[i]))) {
      // Three digits are enough for any part; more would only overflow.
      if (++digits > 3) return false;
      value = value * 10 + (Text[i] - '0');
    } else {
      return false;
    }
  }
  return parts == 4;
}

bool SetConnectionSendPort(int n, const std::string& Text) { return SetPort(n, Text, true); }
bool SetConnectionReceivePort(int n, const std::string& Text) { return SetPort(n, Text, false); }

bool SetConnectionBundles(int n, bool On) {
  auto c = GetConnection(n);
  if (!c || c->ProtocolType != ptOSC || !(c->Flags & cfOtherOSC) || (c->Flags & (cfKlang | cfEnabled))) return false;
  c->Flags = uint8_t(On ? c->Flags | cfBundles : c->Flags & ~cfBundles);
  return PutConnection(n, *c);
}

void UpdateKCIKlangPorts(int n) {
  const auto c = GetConnection(n);
  if (!c) return;
  for (tKCISlot* slot : KCISlots) {
    if (!slot || slot->CardType != kKlangCardType) continue;
    slot->SendKlangExternalControlPorts(uint16_t(c->SendPort), uint16_t(c->ReceivePort));
    slot->RequestKlangData();
  }
}

void InstallDeviceConnections() { ModelExtControlHooks.KlangCardOnLine = [](int slot) { SendKlangPortsToSlot(slot); }; }

void SendKlangPortsToSlot(int slot) {
  if (!ControlRelayPresent || slot < 0 || slot > 1 || !KCISlots[slot]) return;
  if (KCISlots[slot]->CardType != kKlangCardType) return;
  // With no such connection the index is -1, GetConnection gives none and nothing is sent. Unlike
  // UpdateKCIKlangPorts, this does not ask the card for its data.
  const auto c = GetConnection(KlangConnection());
  if (c) KCISlots[slot]->SendKlangExternalControlPorts(uint16_t(c->SendPort), uint16_t(c->ReceivePort));
}
