/*
 * Drives the two card slots of the engine: it translates engine messages to card codes and back,
 * keeps what each card reports, and loads new FPGA images and code into a card. Outgoing payloads
 * are framed by tKCISlot::Send and queued in the slot's messenger. Service, called once per tick,
 * releases that queue, collects input and passes it through Parse to Receive, which updates the
 * fields and raises the events. A card's type and presence go through ProcessCardStatus, which
 * also sets the flags of the rack on the slot's port. While a code update runs, Service leaves the
 * link to the updater.
 */
#include "links/devices/KCICore.h"

#include <algorithm>
#include <cmath>

#include "core/lib/FiFo.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ModelHooks.h"
#include "links/devices/DeviceIDs.h"
#include "links/devices/KCIMessenger.h"
#include "links/devices/RackVoltages.h"
#include "links/devices/TivaMessenger.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "core/model/RackTable.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"

// Owned by CreateKCISlots and FreeKCISlots; a null entry means that the slot is not running, and
// the routines here test for it.
tKCISlot* KCISlots[2] = {nullptr, nullptr};

bool KCILogging() { return Logging.CardSlots.load(); }

namespace {
// Port type of the card slots' engine ports in the rack voltages.
constexpr uint8_t kCardSlotPortType = 5;
// The flush a card gets after it reported a message error.
constexpr int kFlushZeros = 250;
// Ticks until the input converter setting is sent again after an error.
constexpr int kSRCRetryTicks = 200;
// Keeps a translated message within the one-byte length: 240 data bytes make 120 words, three more
// words carry code, count and checksum, and two bytes go in front. That is a payload of 248 and a
// length byte of 249.
constexpr size_t kMaxNetworkData = 240;
constexpr uint16_t kNetworkMessageCode = KCIMsg::KelvraControl;
const char kDanteTag[] = "DNTE";

// Keeps the low byte of each value, so callers can pass any int. Zero bytes are kept, because the
// string carries its own length.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Bytes past the end read as 0, so the decoders below can take short messages without testing the
// size first.
uint8_t At(const std::string& s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }

// Pairs an engine ID with a card code. With ByChannel, Code belongs to channel 0 and the channel
// number is added to it.
struct tCodeEntry {
  uint16_t ID;
  uint16_t Code;
  bool ByChannel;
};
// Engine IDs of module 11 that a card takes as its own network messages.
const tCodeEntry kCodeTable[] = {
    {0x0B15, 0x2003, false}, {0x0B1B, 0x21C0, false}, {0x0B1E, 0x202E, false}, {0x0B25, 0x2D5A, false},
    {0x0B28, 0x2101, true},  {0x0B2F, 0x200F, false}, {0x0B3B, 0x201B, false}, {0x0B3C, 0x201C, false},
    {0x0B3D, 0x201A, false}, {0x0B3E, 0x2018, false}, {0x0B3F, 0x2019, false}, {0x0B81, 0x4201, true},
    {0x0B82, 0x4301, true},  {0x0B83, 0x4401, true},  {0x0B84, 0x4701, true},  {0x0B86, 0x4801, true},
    {0x0B8A, 0x4C01, true},  {0x0B8B, 0x4D00, false}, {0x0B90, 0x4601, true},  {0x0B93, 0x6201, true},
    {0x0B94, 0x6301, true},  {0x0B95, 0x6401, true},  {0x0B9C, 0x6A01, true},
};
// The per-channel code ranges come back for channels 0 to 0x37.
constexpr uint16_t kChannelCodeSpan = 0x38;

// DanteTypeIn undoes these three substitutions; other types pass unchanged in both directions, so
// a new pair has to be added to both.
uint8_t DanteTypeOut(int type) {
  switch (type) {
    case 22: return 2;
    case 51: return 47;
    case 85: return 80;
    default: return static_cast<uint8_t>(type);
  }
}

int DanteTypeIn(uint8_t type) {
  switch (type) {
    case 2: return 22;
    case 47: return 51;
    case 80: return 85;
    default: return type;
  }
}

// Writes 14 bytes: port, three addresses with the high byte first, DHCP use. 0xC0A80001 goes out
// as 192, 168, 0, 1.
std::string KlangIPBytes(const tKlangIPRec& r) {
  std::string s;
  s += static_cast<char>(r.NetworkPort);
  for (uint32_t v : {r.IPAddress, r.SubnetMask, r.GateWay})
    for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
  s += static_cast<char>(r.DHCPUsage);
  return s;
}

// Reads the layout that KlangIPBytes writes, starting at position at. A short or missing record is
// filled up with zeros first.
tKlangIPRec KlangIPFrom(const std::string& s, size_t at) {
  std::string b = s.size() > at ? s.substr(at, kKlangIPRecBytes) : std::string();
  b.resize(kKlangIPRecBytes, '\0');
  tKlangIPRec r;
  auto be32 = [&b](size_t i) {
    return static_cast<uint32_t>(At(b, i)) << 24 | static_cast<uint32_t>(At(b, i + 1)) << 16 |
           static_cast<uint32_t>(At(b, i + 2)) << 8 | At(b, i + 3);
  };
  r.NetworkPort = At(b, 0);
  r.IPAddress = be32(1);
  r.SubnetMask = be32(5);
  r.GateWay = be32(9);
  r.DHCPUsage = At(b, 13);
  return r;
}
}  // namespace

// ---- Unit routines ----

std::string KCIMessageName(uint8_t code) {
  switch (code) {
    case 2: return "Message Error";
    case 6: return "Reset Defaults";
    case 30: return "KCI Status";
    case 31: return "Kelvra Control";
    case 33: return "Sync Source";
    case 35: return "MADI Mode";
    case 36: return "MADI Connection";
    case 37: return "Input SR";
    case 38: return "Card Status";
    case 39: return "Update FPGA";
    case 40: return "Rack Type";
    case 41: return "Rack Slot";
    case 42: return "Rack Code";
    case 43: return "Rack Voltage";
    case 44: return "Control via Audio";
    case 45: return "Input SRC";
    case 50: return "ClearToSend";
    case 51: return "Clock Locked";
    case 52: return "BackPlane SR";
    case 53: return "MADI Port Mode";
    case 55: return "MADI SMUX";
    case 56: return "Network ID";
    case 58: return "Optocore Channel Count";
    case 60: return "Mic Gain";
    case 61: return "Mic Phantom";
    case 62: return "DX Write Message";
    case 63: return "DX Read Message";
    case 65: return "Dante Message";
    case 70: return "AMM Weight";
    case 71: return "AMM Group";
    case 72: return "AMM Meter";
    case 73: return "AMM Mute";
    case 74: return "AMM Bypass";
    case 75: return "AMM Floor";
    case 76: return "AMM Mix Enable";
    case 77: return "AMM Mix Level";
    case 78: return "AMM Monitor Filters";
    case 81: return "AVB Sample Rate";
    case 82: return "AVB Network Mode";
    case 96: return "Klang IP Address";
    case 97: return "Klang Serial Number";
    case 98: return "Klang Device Name";
    case 99: return "Klang Version";
    case 100: return "Klang Write Log";
    case 101: return "Klang External Control Port";
    default: return std::to_string(code) + "?";
  }
}

// Returns 0 when the card has no code for the ID. 0x0BC3 lies in the direct range and becomes
// 0x2023; 0x0B81 on channel 5 becomes 0x4201 + 5 = 0x4206.
uint16_t EngineIDToKCICode(uint16_t engineID, uint16_t channel) {
  if (engineID >= 0x0BC0 && engineID <= 0x0BCA) return static_cast<uint16_t>(0x2020 + (engineID - 0x0BC0));
  for (const tCodeEntry& e : kCodeTable)
    if (e.ID == engineID) return e.ByChannel ? static_cast<uint16_t>(e.Code + channel) : e.Code;
  return 0;
}

// The reverse of EngineIDToKCICode. The header is reset first, so after a false result it holds
// defaults and not what the caller had in it.
bool KCICodeToEngineID(uint16_t code, tEngineHeader& header) {
  header = tEngineHeader();
  auto set = [&header](uint16_t id, uint16_t channel) {
    header.SetIDlo(id);
    header.Channel = channel;
    return true;
  };
  if (code >= 0x2020 && code <= 0x202A) return set(static_cast<uint16_t>(0x0BC0 + (code - 0x2020)), 0);
  if (code >= 0x2100 && code <= 0x213F) return set(0x0B28, static_cast<uint16_t>((code - 1) & 0xFF));
  for (const tCodeEntry& e : kCodeTable) {
    if (e.ByChannel) {
      if (e.Code == 0x2101) continue;  // the 0x21xx range above
      // The per-channel codes start at a low byte of 01, so subtracting 1 leaves the channel in
      // the low byte: 0x4206 gives 5.
      if (code >= e.Code && code < e.Code + kChannelCodeSpan)
        return set(e.ID, static_cast<uint16_t>((code - 1) & 0xFF));
    } else if (e.Code == code) {
      return set(e.ID, 0);
    }
  }
  return false;
}

// The sum wraps at 65536; it covers code, count and data words.
uint16_t KCIWordChecksum(const uint16_t* words, int count) {
  uint16_t sum = 0;
  for (int i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + words[i]);
  return sum;
}

// The header's Band picks the slot. The transmit mode is carried out here by the slot object,
// while other IDs are translated to a card code. A message without a code, without a running slot
// or with more than kMaxNetworkData bytes is dropped without a report.
void SendEngineMessageToKCISlot(const tEngineHeader& header, const uint32_t* data, int bytes) {
  int slot = header.Band - engineid::CardSlot0Band;
  if (slot < 0 || slot > 1 || !KCISlots[slot]) return;
  tKCISlot& s = *KCISlots[slot];
  if (header.IDlo() == engineid::MADITransmitMode) {
    s.SetMADITransmitMode(static_cast<tMADITransmitMode>(bytes > 0 ? data[0] & 0xFF : 0));
    return;
  }
  uint16_t code = EngineIDToKCICode(header.IDlo(), header.Channel);
  if (code == 0 || bytes < 0 || static_cast<size_t>(bytes) > kMaxNetworkData) return;
  std::vector<uint16_t> words;
  words.push_back(code);
  // The count takes in the code and itself but not the checksum: 4 data bytes give 4, in a message
  // of 5 words.
  words.push_back(static_cast<uint16_t>(bytes / 2 + 2));
  for (int i = 0; i + 1 < bytes; i += 2) {
    uint32_t w = data[i / 4];
    // Each 32-bit word goes out low half first: 0x11223344 becomes 0x3344, 0x1122. An odd last
    // byte is left out by the loop test.
    words.push_back(static_cast<uint16_t>(i % 4 == 0 ? w & 0xFFFF : w >> 16));
  }
  words.push_back(KCIWordChecksum(words.data(), static_cast<int>(words.size())));
  std::string payload = Bytes({kNetworkMessageCode, 0});
  for (uint16_t w : words) {
    payload += static_cast<char>(w & 0xFF);
    payload += static_cast<char>(w >> 8);
  }
  s.Send(payload);
}

// Rebuilds an engine message from a card's network message, low byte first in each word. An
// unknown code leaves the message in its default state, which is the sole sign of failure.
void UnpackKCIEngineMessage(const std::string& networkMessage, tEngineMessage& message) {
  message = tEngineMessage();
  auto word = [&networkMessage](size_t i) {
    return static_cast<uint16_t>(At(networkMessage, 2 * i) | At(networkMessage, 2 * i + 1) << 8);
  };
  tEngineHeader h;
  if (!KCICodeToEngineID(word(0), h)) return;
  uint16_t count = word(1);
  message.SetHeader(h);
  message.Words[0] = static_cast<uint32_t>(count + 3) & 0xFF;
  // Every whole data word the message carries, not only the first: a rack
  // behind the card answers its transfer check and its version items in
  // the second.
  for (size_t k = 0; 3 + 2 * k < count && 3 + k < size_t(EngineReceiveBufferWords); ++k)
    message.Words[3 + k] = static_cast<uint32_t>(word(2 + 2 * k)) | static_cast<uint32_t>(word(3 + 2 * k)) << 16;
}

// Both slots are told, so the slot that was the source before is switched off by the same call.
void SetKCISlotsSyncSource(int enginePort) {
  for (int s = 0; s < 2; ++s)
    if (KCISlots[s]) KCISlots[s]->SetSyncSource(enginePort == engineid::CardSlot0Band + s);
}

int KCISlotCardType(int slot) { return slot >= 0 && slot < 2 && KCISlots[slot] ? KCISlots[slot]->CardType : 0; }

int KCICardTypeToIODeviceType(int t) {
  switch (t) {
    case 20: case 24: case 28: return 33;
    case 21: return 21;
    case 22: return 1;
    case 23: return 7;
    case 25: return 28;
    case 26: return 8;
    case 27: return 12;
    case 29: return 34;
    case 30: return 22;
    case 31: return 51;
    default: return t >= 32 && t <= 37 ? t + 20 : 0;
  }
}

// Not an exact reverse of the table above: card types 20, 24 and 28 become device type 33 there,
// and 33 comes back as 20. Types 51 and 79 both lead to card 31.
int IODeviceTypeToKCICardType(int t) {
  switch (t) {
    case 1: return 22;
    case 7: return 23;
    case 8: return 26;
    case 12: return 27;
    case 21: return 21;
    case 22: return 30;
    case 25: case 33: return 20;
    case 28: return 25;
    case 34: return 29;
    case 79: return 31;
    default: return t >= 51 && t <= 57 ? t - 20 : 0;
  }
}

bool KCISlotHoldsDeviceType(int slot, int deviceType) {
  return slot >= 0 && slot <= 1 && KCISlots[slot] && KCISlots[slot]->HoldsDeviceType(deviceType);
}

// Slots count from 1 to 16. A type has to pass both tests: the short list for slots 8 and 16, then
// its own range. Type 36 is on the short list, but its range lets it into slot 16 and not into
// slot 8.
bool KCICardAllowedInSlotType(int slot, int t) {
  auto in = [slot](int a, int b) { return slot >= a && slot <= b; };
  if (slot == 8 || slot == 16) {
    switch (t) {
      case 20: case 24: case 25: case 27: case 28: case 31: case 33: case 36: case 37: break;
      default: return false;
    }
  }
  switch (t) {
    case 21: return in(1, 2);
    case 22: case 26: return in(9, 10);
    case 23: return in(1, 2) || in(9, 10);
    case 25: return true;
    // Below 96000 Hz this type may use any slot that passed the first test; from 96000 on it is
    // held to the first four of each half.
    case 27: return in(1, 4) || in(9, 12) || ConsoleSampleFrequency < 96000;
    case 30: return slot == 1;
    case 32: return in(1, 4) || in(9, 12);
    case 34: return in(9, 13);
    case 36: return in(1, 5) || in(9, 16);
    default: return true;
  }
}

// Tests the slot rules first and then, for engine ports 128 to 241, whether the rack's reported
// size reaches as far as the slot.
bool RackSlotAcceptsCard(int rack, int slot, int cardType) {
  if (rack < 0 || rack >= kRackCount) return false;
  const tRackRec& r = RackTable[rack];
  // A rack of type 51 is exempt from the slot rules.
  if (!KCICardAllowedInSlotType(slot, cardType) && r.RackType != 51) return false;
  if (r.EnginePort < 128 || r.EnginePort > 241) return true;
  const tIODeviceData& d = r.DeviceData;
  int value = slot <= 8 ? d.SlotData[2] : d.SlotData[3];
  // The high byte of SlotData[1] is a card type, stored there by the RackSlot message; types 20
  // and 24 move the sizes to entries 4 and 5.
  if (r.RackType == 9 && ((d.SlotData[1] >> 8) == 20 || (d.SlotData[1] >> 8) == 24))
    value = slot <= 8 ? d.SlotData[4] : d.SlotData[5];
  if (r.RackType == 9 && value > 64) value -= 64;
  int s = slot > 8 ? slot - 8 : slot;
  // Each half has its own size, eight units to a slot. A value of 32 covers four slots, so slot 12
  // (fourth of the upper half) is accepted and slot 13 is not.
  return s <= value / 8;
}

void CreateKCISlots() {
  for (int s = 0; s < 2; ++s)
    if (!KCISlots[s]) KCISlots[s] = new tKCISlot(s);
}

void FreeKCISlots() {
  // Taken by reference, so that the array entry itself becomes null and later lookups skip it.
  for (tKCISlot*& s : KCISlots) {
    delete s;
    s = nullptr;
  }
}

void ServiceKCISlots() {
  for (tKCISlot* s : KCISlots)
    if (s) s->Service();
}

// ---- tKCISlot ----

void InstallCardSlotLink() {
  // The hooks look up KCISlots at call time instead of holding a slot, so they still work after
  // slots are freed or created again. Every tKCISlot constructor installs them, and a repeat sets
  // the same functions.
  EngineCardSlotHooks.SendToSlot = [](const tEngineHeader& header, const uint32_t* data, int bytes) {
    SendEngineMessageToKCISlot(header, data, bytes);
  };
  EngineCardSlotHooks.SetSyncSource = [](int enginePort) { SetKCISlotsSyncSource(enginePort); };
  EngineCardSlotHooks.CardType = [](int slot) { return KCISlotCardType(slot); };
  // The model's racks on the card-slot ports reach their cards here.
  auto card = [](int slot) { return slot >= 0 && slot < 2 ? KCISlots[slot] : nullptr; };
  ModelLinkHooks.CardSlotOpen = [card](int slot) { return card(slot) != nullptr; };
  ModelLinkHooks.RefreshCardSlotRack = [card](int slot, int rack) {
    if (tKCISlot* s = card(slot)) s->RefreshIODeviceData(rack);
  };
  ModelLinkHooks.CardSlotSRCValid = [card](int slot) {
    tKCISlot* s = card(slot);
    return s && s->MADISRCValid();
  };
  ModelLinkHooks.SetCardSlotMADIMode = [card](int slot, tMADITransmitMode mode) {
    if (tKCISlot* s = card(slot)) s->SetMADITransmitMode(mode);
  };
  ModelLinkHooks.RequestCardSlotStatus = [card](int slot) {
    if (tKCISlot* s = card(slot)) s->RequestCardStatus();
  };
  ModelLinkHooks.RequestNeridaData = [card](int slot) {
    if (tKCISlot* s = card(slot)) s->RequestNeridaData();
  };
}

tKCISlot::tKCISlot(int slotNumber) : SlotNumber(static_cast<uint8_t>(slotNumber)) {
  InstallCardSlotLink();
  // Without an engine or its address the slot object exists but has no messenger; sends then go
  // nowhere and Service returns at once.
  if (!NoEngine && !EngineIPAddress.empty()) Open();
}

tKCISlot::~tKCISlot() { Close(); }

void tKCISlot::Open() {
  if (Messenger_) return;
  Messenger_ = std::make_unique<TKCIMessengerForm>(EngineIPAddress, SlotNumber);
  Messenger_->FormCreate();
  ClearToSend = true;
  // Starts at the limit, so a card that stays silent is given the timeout treatment, auto-baud
  // bytes included, after the first second.
  AYTFailCount = AYTFailMax;
}

void tKCISlot::Close() {
  // Users go before what they use: the code updater works through UpdateMessenger, which in turn
  // was built on Messenger_.
  CodeUpdater.reset();
  UpdateMessenger.reset();
  FPGAUpdater.reset();
  if (Messenger_) Messenger_->FormClose();
  Messenger_.reset();
}

uint8_t tKCISlot::GetChecksum(const std::string& s) {
  uint8_t sum = 0;
  for (char c : s) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  return sum;
}

std::string tKCISlot::Log(const std::string& dir, const std::string& payload) const {
  std::string text = dir + " KCI " + std::to_string(SlotNumber + 1) + ": " + KCIMessageName(At(payload, 0));
  for (size_t i = 1; i < payload.size(); ++i) text += " " + std::to_string(At(payload, i));
  return text;
}

// Frames a payload (code byte first) with a length that counts itself and a checksum over both.
// The payload 30, 0 becomes 3, 30, 0, 33. The frame waits in the messenger's queue until
// SendBufferedOutput is called.
void tKCISlot::Send(const std::string& payload) {
  std::string frame(1, static_cast<char>(payload.size() + 1));
  frame += payload;
  frame += static_cast<char>(GetChecksum(frame));
  if (Messenger_) Messenger_->SendEthernet(frame);
  if (KCILogging() && MessageProc) MessageProc(Log("  to", payload));
}

void tKCISlot::SendAutoBaud() {
  // Two bare 0x55 bytes, the boot loader's auto-baud pattern, sent without length or checksum.
  if (Messenger_) Messenger_->SendEthernet("UU");
}

// Drops half-received input and unsent output together, and allows sending again, since a
// ClearToSend still awaited may never come.
void tKCISlot::ResetLink() {
  ClearToSend = true;
  ReceiveBuffer.clear();
  if (Messenger_) Messenger_->ClearQueues();
}

// Takes complete messages from ReceiveBuffer until it is empty or more bytes are needed. The link
// bytes count only at the front of the buffer; inside a message the same values are plain data.
void tKCISlot::Parse() {
  for (;;) {
    if (ReceiveBuffer.empty()) return;
    uint8_t first = At(ReceiveBuffer, 0);
    // Lengths of 2 or less start no message here, so such bytes are skipped one at a time.
    if (first <= 2) {
      ReceiveBuffer.erase(0, 1);
      continue;
    }
    if (first == KCILink::InApplication) {
      ReceiveBuffer.erase(0, 1);
      InBootLoader = false;
      // The link byte counts as a sign of life, just as a full message does.
      AYTFailCount = 0;
      continue;
    }
    if (first == KCILink::InBootLoader) {
      ReceiveBuffer.erase(0, 1);
      InBootLoader = true;
      continue;
    }
    // Other bytes stay unparsed while the card is in its boot loader, until ResetLink empties the
    // buffer.
    if (InBootLoader) return;
    bool found = false;
    // Tries each position as a length byte, so that reading finds its place again after lost or
    // damaged bytes.
    for (size_t i = 0; i < ReceiveBuffer.size(); ++i) {
      uint8_t L = At(ReceiveBuffer, i);
      if (L <= 2) continue;
      // The candidate needs L bytes and the checksum. 3, 30, 0 alone waits; with 33 added it is
      // complete, as 3 + 30 + 0 = 33.
      if (ReceiveBuffer.size() - i < static_cast<size_t>(L) + 1) return;  // wait for more
      uint8_t sum = 0;
      for (size_t k = 0; k < L; ++k) sum = static_cast<uint8_t>(sum + At(ReceiveBuffer, i + k));
      if (sum != At(ReceiveBuffer, i + L)) continue;
      std::string payload = ReceiveBuffer.substr(i + 1, static_cast<size_t>(L) - 1);
      // Removes the message and any bytes skipped before it. This comes before Receive, which can
      // empty the buffer itself through ResetLink.
      ReceiveBuffer.erase(0, i + L + 1);
      Receive(payload);
      found = true;
      break;
    }
    if (!found) return;
  }
}

// p is the payload: code byte, then data, of which d(0) is the first. Any message that passed its
// checksum proves the card alive and resets the silence count, whatever its code.
void tKCISlot::Receive(const std::string& p) {
  if (KCILogging() && MessageProc) MessageProc(Log("from", p));
  AYTFailCount = 0;
  auto d = [&p](size_t i) { return At(p, i + 1); };  // data byte i
  uint8_t code = At(p, 0);
  switch (code) {
    case KCIMsg::MessageError:
      // The queues are emptied first; the other way round, the zeros would be thrown away with
      // them.
      ResetLink();
      if (Messenger_) {
        Messenger_->SendEthernet(std::string(kFlushZeros, '\0'));
        Messenger_->LogMessage(Messenger_->KCIname + " reports message error");
      }
      break;
    case KCIMsg::KCIStatus: {
      // The ten version characters arrive in reversed groups: data bytes 12 and 13 come first,
      // then 8 to 11, then 4 to 7. The rate follows low byte first.
      std::string fpga(10, ' ');
      fpga[0] = static_cast<char>(d(12));
      fpga[1] = static_cast<char>(d(13));
      for (size_t i = 0; i < 4; ++i) fpga[2 + i] = static_cast<char>(d(8 + i));
      for (size_t i = 0; i < 4; ++i) fpga[6 + i] = static_cast<char>(d(4 + i));
      uint32_t rate = d(14) | static_cast<uint32_t>(d(15)) << 8 | static_cast<uint32_t>(d(16)) << 16 |
                      static_cast<uint32_t>(d(17)) << 24;
      ProcessCardStatus(d(1), d(2), rate, fpga, d(3));
      break;
    }
    case KCIMsg::KelvraControl:
      // Drops the code and the byte after it, the two that SendEngineMessageToKCISlot puts in
      // front, and passes on the words behind them.
      if (nRack > 0 && fOnMADIMessageReceived) fOnMADIMessageReceived(nRack, SlotNumber, p.size() > 2 ? p.substr(2) : "");
      break;
    case KCIMsg::SyncSource:
      SyncSource = d(1);
      if (KCICard::IsMADI(CardType)) UpdatePortSampleRate();
      break;
    case KCIMsg::InputSR:
      // The index is checked before the write; an entry of 8 or more leaves the rates as they are.
      if (d(0) < 8)
        InputSampleRates[d(0)] = d(1) | static_cast<uint32_t>(d(2)) << 8 | static_cast<uint32_t>(d(3)) << 16 |
                                 static_cast<uint32_t>(d(4)) << 24;
      if (KCICard::IsMADI(CardType)) UpdatePortSampleRate();
      break;
    case KCIMsg::MADIConnection: {
      uint8_t index = d(0);
      if (index > 1) break;
      if (MADIConnection[index] != d(1)) {
        MADIConnection[index] = d(1);
        // Once neither connection reports 1, the rack data gathered so far no longer describes
        // anything connected.
        if (MADIConnection[0] != 1 && MADIConnection[1] != 1) ClearIODeviceData();
      }
      // Switches this slot on as sync source and, unless it is meant to be the source, off again
      // straight after.
      if (index == 0 && ToggleKCISyncSource) {
        Send(Bytes({KCIMsg::SyncSource, 1, 0}));
        if (!SyncSourceActive) Send(Bytes({KCIMsg::SyncSource, 0, 255}));
      }
      break;
    }
    case KCIMsg::CardStatus:
      if (nRack < 1) break;
      if (KCICard::IsMADI(d(0))) {
        // The low seven bits are the channel count and the top bit is the true-96 flag: 0xB8 means
        // 56 channels with the flag set.
        MADIChannelCount[0] = d(1) & 0x7F;
        MADITrue96[0] = (d(1) & 0x80) != 0;
        if (SlotNumber < 2) MeasuredSampleRates.CardHighRates[SlotNumber] = MADITrue96[0];
        MADIChannelCount[1] = d(2) & 0x7F;
        MADITrue96[1] = (d(2) & 0x80) != 0;
      } else if (d(0) == 29) {
        if (fOnNetworkIDReceived) fOnNetworkIDReceived(nRack, d(1));
      }
      break;
    case KCIMsg::UpdateFPGA:
      if (FPGAUpdater) FPGAUpdater->ReceiveMessage(p);
      break;
    case KCIMsg::RackType:
    case KCIMsg::RackSlot:
    case KCIMsg::RackCode:
    case KCIMsg::RackVoltage:
      // Set by any of the four messages; Service hands the record on once per tick, however many
      // parts came in.
      IODeviceDataChanged = true;
      if (code == KCIMsg::RackType) {
        IODeviceData.RackType = d(1);
      } else if (code == KCIMsg::RackSlot) {
        // The card type goes into the high byte, where RackSlotAcceptsCard looks for it: 20 is
        // stored as 0x1400. Entries above 13 are ignored.
        if (d(1) <= 13) IODeviceData.SlotData[d(1)] = static_cast<uint16_t>(d(2) * 256);
      } else if (code == KCIMsg::RackCode) {
        IODeviceData.AssemblyDate.Day = d(1);
        IODeviceData.AssemblyDate.Month = d(2);
        // High byte first: 7 and 233 make 7 * 256 + 233 = 2025.
        IODeviceData.AssemblyDate.Year = static_cast<uint16_t>(d(3) * 256 + d(4));
      } else {
        RackVoltages.UpdateVoltage(kCardSlotPortType, SlotNumber, d(1), static_cast<int8_t>(d(2)), d(3));
      }
      break;
    case KCIMsg::InputSRC:
      if (CardType == KCICard::Nerida || MADISRCValid()) {
        // Bit 0 is active, bit 1 is error and the upper four bits are the state: 0x23 means
        // active, in error, state 2.
        SRCActive = (d(0) & 1) != 0;
        SRCError = (d(0) & 2) != 0;
        SRCState = static_cast<tKCISRCState>(d(0) >> 4);
        // Starts the countdown in Service. A further error report starts it afresh, so the setting
        // goes out once the reports have paused.
        if (MADISRCValid() && SRCError) SRCTimerCount = kSRCRetryTicks;
      }
      break;
    case KCIMsg::ClearToSend:
      ClearToSend = true;
      break;
    case KCIMsg::DanteMessage:
      ReceiveDante(p);
      break;
    case KCIMsg::AMMMeter:
      if (nRack > 0 && fOnAMMShareMeterReceived) fOnAMMShareMeterReceived(nRack, d(0), d(1));
      break;
    case KCIMsg::AVBSampleRate:
      AVBSampleRate = static_cast<tAVBSampleRate>(d(0));
      break;
    case KCIMsg::AVBNetworkMode:
      AVBNetworkMode = d(0);
      break;
    case KCIMsg::KlangIPAddress:
    case KCIMsg::KlangSerialNumber:
    case KCIMsg::KlangDeviceName:
    case KCIMsg::KlangVersion:
    case KCIMsg::KlangWriteLog:
    case KCIMsg::KlangExternalControlPort:
      ReceiveKlang(code, p);
      break;
    default:
      break;
  }
}

// Takes over a card's reported state; type 0 means an empty slot, and Clear uses it to report one.
// The flags from before are kept to find out what changed, and the old type to tell whether a MADI
// card has left.
void tKCISlot::ProcessCardStatus(uint8_t t, uint8_t version, uint32_t rate, const std::string& fpga,
                                 uint8_t temperature) {
  if (KCICard::CountsAsEmpty(t)) t = 0;
  tRackRec* rack = nRack > 0 && nRack < kRackCount ? &RackTable[nRack] : nullptr;
  uint8_t oldFlags = rack ? rack->Flags : 0;
  uint8_t leaving = CardType;
  // Another type means another card, so whatever was learned from the last one is cleared and the
  // status requested anew.
  if (t != CardType) {
    CardType = t;
    RequestCardStatus();
    ClearIODeviceData();
    ClearKlangData();
    ClearDanteData();
    if (t == kKlangCardType && ModelExtControlHooks.KlangCardOnLine) ModelExtControlHooks.KlangCardOnLine(SlotNumber);
  }
  CardVersion = version;
  Temperature = temperature;
  FPGAVersion = fpga.substr(0, 10);
  CardSampleRate = rate;
  if (t != 0 && rack) {
    uint8_t rt = rack->RackType;
    bool rateNeeded = rt == 25 || rt == 33 || rt == 47 || rt == 49 || rt == 51;
    // Racks of these types count as present only when their engine port has a sample rate. The
    // port is tested first because it indexes EngineSampleRates.
    if (!rateNeeded || (rack->EnginePort < 34 && EngineSampleRates[rack->EnginePort] != 0))
      rack->Flags |= RackFlag::Present;
    bool answers = (rt >= 41 && rt <= 43) || (rt >= 45 && rt <= 47) || rt == 50 || rt == 51 || rt == 53 ||
                   rt == 54 || rt == 56 || rt == 57 || ((rt == 25 || rt == 33) && KCICard::IsMADI(t));
    if (answers) rack->Flags |= RackFlag::Answers;
  }
  if (t == 0) {
    // Only Answers is taken away; Present is left as it was.
    if (rack) rack->Flags &= static_cast<uint8_t>(~RackFlag::Answers);
    InputSampleRates.fill(0);
    // CardType is already 0 here, so the old type decides. The input rates were just zeroed, and
    // this carries the zero over to the engine port.
    if (KCICard::IsMADI(leaving)) UpdatePortSampleRate();
  }
  if (!rack) return;
  uint8_t changed = static_cast<uint8_t>(oldFlags ^ rack->Flags);
  if ((rack->RackType == 51 || rack->RackType == 79) && (changed & (RackFlag::Present | RackFlag::Answers))) {
    int partner = FindRackByTypeAndPort(rack->RackType, rack->EnginePort);
    // For types 51 and 79, the rack found for the same type and port is given the same flags, so
    // the two do not disagree.
    if (partner >= 0) RackTable[partner].Flags = rack->Flags;
  }
  // Raised on either change of the flag, so the handler hears of a card that leaves as well as one
  // that arrives.
  if ((changed & RackFlag::Answers) && fOnKCIcardOnLine) fOnKCIcardOnLine(nRack);
}

void tKCISlot::UpdatePortSampleRate() {
  if (ToggleKCISyncSource) return;
  // A sync source below 8 names the input directly. Otherwise input 0 is used, or input 1 when a
  // MADI card shows less than 30000 Hz on input 0.
  size_t index = SyncSource < 8 ? SyncSource : (KCICard::IsMADI(CardType) && InputSampleRates[0] < 30000 ? 1 : 0);
  EngineSampleRates[engineid::CardSlot0Band + SlotNumber] = static_cast<float>(InputSampleRates[index]);
}

void tKCISlot::ClearIODeviceData() {
  // An emptied record counts as a change too, so Service passes it to the rack and old values
  // disappear there.
  IODeviceDataChanged = true;
  IODeviceData = tIODeviceData();
  RackVoltages.ClearVoltages(kCardSlotPortType, SlotNumber);
}

void tKCISlot::ClearKlangData() {
  if (KlangData) *KlangData = tKlangDataRec();
  if (fOnKlangMessageReceived) fOnKlangMessageReceived(nRack, 0, 0);
}

void tKCISlot::ClearDanteData() {
  if (NeridaData) *NeridaData = tNeridaDataRec();
  if (KCILogging() && MessageProc) MessageProc("Clearing Nerida96 Data");
}

// Plays an empty slot through ProcessCardStatus, which raises the rack's events. The three clears
// are repeated because ProcessCardStatus skips them when the type was already 0.
void tKCISlot::Clear() {
  ProcessCardStatus(0, 0, 0, std::string(10, ' '), 0);
  ClearIODeviceData();
  ClearKlangData();
  ClearDanteData();
  ResetLink();
}

// The slot's tick, and the order matters: free ended updaters, move socket data, parse input,
// watch for silence, release output, then pass on rack data and retries.
void tKCISlot::Service() {
  if (!Messenger_) return;
  // Nothing from an ended updater is running at this point, so it can be freed; the code updater
  // goes before the messenger it points to.
  endedCode_.reset();
  endedMessenger_.reset();
  endedFPGA_.reset();
  Messenger_->ServiceSocket();
  // The updater has the link to itself: a status request or a parse in between would mix with the
  // loader's bytes.
  if (CodeUpdater) {
    CodeUpdater->PollTimerEvent();
    return;
  }
  // Looked up on every tick, so a rack assigned to another port is followed without a notice.
  nRack = RackOnEnginePort(engineid::CardSlot0Band + SlotNumber);
  std::string in = Messenger_->ReceiveBufferedInput();
  if (!in.empty()) {
    // Input beyond the cap is cut off. The error is logged once and can be logged again after a
    // read that fitted.
    size_t room = kReceiveBufferCap > ReceiveBuffer.size() ? kReceiveBufferCap - ReceiveBuffer.size() : 0;
    if (in.size() > room) {
      // A card in its boot loader is not parsed: its bytes would pile up.
      if (!overflowLogged_) Messenger_->LogError("Rx buffer full, bytes dropped");
      overflowLogged_ = true;
      in.resize(room);
    } else {
      overflowLogged_ = false;
    }
    ReceiveBuffer += in;
    Parse();
  }
  if (++AYTQFCount >= kTicksPerSecond) {
    AYTQFCount = 0;
    ++AYTFailCount;
    // Runs again every second while the card stays silent, because the count keeps rising; each
    // time the state is cleared and the auto-baud bytes go out.
    if (AYTFailCount > AYTFailMax) {
      Clear();
      SendAutoBaud();
      if (KCILogging() && MessageProc)
        MessageProc(Messenger_->KCIname + " response timeout, cts " + std::to_string(ClearToSend ? 1 : 0) +
                    ", bl " + std::to_string(InBootLoader ? 1 : 0));
    } else if (!InBootLoader) {
      Send(Bytes({KCIMsg::KCIStatus, 0}));
    }
  }
  // Output waits for the card's ClearToSend. When that does not come within kClearToSendMaxTicks,
  // the queue is sent regardless, so a lost message cannot block the slot for good.
  if (ClearToSend || ClearToSendFailCount > kClearToSendMaxTicks) {
    // Measured before the queue goes out: a large batch makes the next one wait for the card,
    // while a small one does not.
    if (Messenger_->OutputQueued() >= kOutputHoldBytes) ClearToSend = false;
    Messenger_->SendBufferedOutput();
    if (KCILogging() && ClearToSendFailCount > kClearToSendMaxTicks && MessageProc)
      MessageProc(Messenger_->KCIname + " ClearToSend timeout " + std::to_string(ClearToSendFailCount));
    ClearToSendFailCount = 0;
  } else {
    ++ClearToSendFailCount;
  }
  // Without a rack on the port the flag stays set, so the data is passed on as soon as one
  // appears.
  if ((CardType == 0 || KCICard::IsMADI(CardType)) && IODeviceDataChanged && nRack > 0) {
    RefreshIODeviceData(nRack);
    IODeviceDataChanged = false;
  }
  // Repeats the converter setting that SetMADITransmitMode sends: 0 for KelvControl, 1 for the
  // other modes.
  if (MADISRCValid() && SRCTimerCount > 0 && --SRCTimerCount == 0)
    Send(Bytes({KCIMsg::InputSRC, 0, MADITransmitMode == KelvControl ? 0 : 1}));
}

void tKCISlot::SetSyncSource(bool Active) {
  SyncSourceActive = Active;
  Send(Active ? Bytes({KCIMsg::SyncSource, 1, 0}) : Bytes({KCIMsg::SyncSource, 0, 255}));
}

// Sends three settings that belong together: channel mode, input converter and SMUX, with the
// first and last going to both ports. The mode is stored first because the retry in Service reads
// it.
void tKCISlot::SetMADITransmitMode(tMADITransmitMode mode) {
  MADITransmitMode = mode;
  if (nRack >= 0 && nRack < kRackCount) {
    int v = RackTable[nRack].ChannelMode;
    // Halves the channels and sets the top bit, the form in which the card status reports them: 56
    // becomes 28 + 128 = 156.
    if (mode == madi96kHispeed) v = v / 2 + 128;
    for (int port = 0; port < 2; ++port) Send(Bytes({KCIMsg::MADIMode, port, 0, v}));
  }
  Send(Bytes({KCIMsg::InputSRC, 0, mode != KelvControl ? 1 : 0}));
  // For KelvControl the console's rate decides, with SMUX on from 80000 Hz; otherwise it is on for
  // madi96kSmux alone.
  int smux = mode == KelvControl ? (ConsoleSampleFrequency >= 80000 ? 1 : 0) : (mode == madi96kSmux ? 1 : 0);
  for (int port = 0; port < 2; ++port) Send(Bytes({KCIMsg::MADISMUX, port, smux}));
}

void tKCISlot::SendMADIPortMode(uint8_t mode) { Send(Bytes({KCIMsg::MADIPortMode, 0, mode})); }

void tKCISlot::ResetCardDefaults() {
  // Refreshed here because this can be called between two ticks.
  nRack = RackOnEnginePort(engineid::CardSlot0Band + SlotNumber);
  Send(Bytes({KCIMsg::ResetDefaults, 0}));
}

void tKCISlot::RequestCardStatus() { Send(Bytes({KCIMsg::CardStatus, 0})); }

// Works out which rack type the slot stands for. On a MADI card the connection decides: 1 uses the
// type the rack reported, 2 gives 26, and 3 gives 25 for 56 or 57 channels or for 28 with the
// true-96 flag, else 33. A MADI card with nothing recognised also counts as 33.
int tKCISlot::GetIODeviceType() {
  if (KCICard::IsMADI(CardType)) {
    int connection = MADIConnection[0] != 0 ? MADIConnection[0] : MADIConnection[1];
    int t = 0;
    if (connection == 1)
      t = DeviceTypeToRackType(static_cast<uint8_t>(IODeviceData.RackType & 0xFF));
    else if (connection == 2)
      t = 26;
    else if (connection == 3)
      t = MADIChannelCount[0] == 56 || MADIChannelCount[0] == 57 || (MADIChannelCount[0] == 28 && MADITrue96[0]) ? 25
                                                                                                                  : 33;
    return t == 0 ? 33 : t;
  }
  // The type the user's rack already has is kept if the card can serve it; otherwise the type is
  // the card's number plus 20.
  if (nRack > 0 && nRack < kRackCount && HoldsDeviceType(RackTable[nRack].RackType)) return RackTable[nRack].RackType;
  return CardType == 0 ? 0 : CardType + 20;
}

// One card can serve several device types: a MADI card covers a whole list, and a Nerida card both
// 51 and 79.
bool tKCISlot::HoldsDeviceType(int deviceType) const {
  if (deviceType == CardType + 20) return true;
  if (KCICard::IsMADI(CardType)) {
    switch (deviceType) {
      case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
      case 11: case 20: case 25: case 26: case 33:
        return true;
      default:
        break;
    }
  }
  return CardType == KCICard::Nerida && (deviceType == 51 || deviceType == 79);
}

void tKCISlot::RefreshIODeviceData(int rack) {
  if (fOnRackDeviceDataReceived) fOnRackDeviceDataReceived(rack, IODeviceData);
}

bool tKCISlot::MADISRCValid() const {
  // Without an engine no card can report a version, so the setting counts as available.
  if (NoEngine) return true;
  return KCICard::IsMADI(CardType) && CardVersion > 150;
}

// Asks for each item separately; the replies come back one by one through ReceiveKlang.
void tKCISlot::RequestKlangData() {
  Send(Bytes({KCIMsg::KlangIPAddress, 0, 0}));
  Send(Bytes({KCIMsg::KlangSerialNumber, 0}));
  Send(Bytes({KCIMsg::KlangDeviceName, 0}));
  Send(Bytes({KCIMsg::KlangVersion, 0}));
  Send(Bytes({KCIMsg::KlangExternalControlPort, 0}));
}

void tKCISlot::SendKlangIPAddress(uint8_t CmdType, const tKlangIPRec& rec) {
  Send(Bytes({KCIMsg::KlangIPAddress, 0, CmdType}) + KlangIPBytes(rec));
}

void tKCISlot::SendKlangDeviceName(const std::string& name) {
  Send(Bytes({KCIMsg::KlangDeviceName, 2}) + name.substr(0, 64));
}

void tKCISlot::SendKlangExternalControlPorts(uint16_t sendPort, uint16_t receivePort) {
  // Both ports go high byte first, as ReceiveKlang reads them: 8000 is sent as 31, 64.
  Send(Bytes({KCIMsg::KlangExternalControlPort, 2, 1, sendPort >> 8, sendPort & 0xFF, receivePort >> 8,
              receivePort & 0xFF}));
}

// Answers a card that asks for this console's address. If LocalIPAddress cannot be parsed, the
// record goes out with its default address.
void tKCISlot::ReplyKlangIPAddressRequest() {
  tKlangIPRec r;
  uint32_t own = 0;
  if (net::ParseIPv4(LocalIPAddress, own)) r.IPAddress = own;
  SendKlangIPAddress(2, r);
}

// Stores a Klang item and then raises the event with its code. The record is created on the first
// message, so until then KlangData is null.
void tKCISlot::ReceiveKlang(uint8_t code, const std::string& p) {
  if (!KlangData) KlangData = std::make_unique<tKlangDataRec>();
  auto d = [&p](size_t i) { return At(p, i + 1); };
  auto from = [&p](size_t i, size_t n) { return p.size() > i + 1 ? p.substr(i + 1, n) : std::string(); };
  switch (code) {
    case KCIMsg::KlangIPAddress:
      if (d(1) == 0) {
        ReplyKlangIPAddressRequest();
      } else if (d(1) == 2 && d(2) <= 1) {
        // The record starts at p[3], which is also d(2): its first byte, the network port, doubles
        // as the index and so must be 0 or 1.
        KlangData->IPData[d(2)] = KlangIPFrom(p, 3);
      }
      break;
    case KCIMsg::KlangSerialNumber:
      KlangData->SerialNumber = from(1, 24);
      break;
    case KCIMsg::KlangDeviceName:
      KlangData->DeviceName = from(1, 64);
      break;
    case KCIMsg::KlangVersion:
      KlangData->Version = {d(1), d(2), d(3)};
      break;
    case KCIMsg::KlangExternalControlPort:
      KlangData->ExternalDeviceCode = d(1);
      KlangData->ExternalControlPorts = {static_cast<uint16_t>(d(2) << 8 | d(3)),
                                         static_cast<uint16_t>(d(4) << 8 | d(5))};
      break;
    default:
      break;
  }
  // The extra value is set for the log message only; the other codes pass 0, and their data is
  // read from KlangData.
  if (fOnKlangMessageReceived) fOnKlangMessageReceived(nRack, code, code == KCIMsg::KlangWriteLog ? d(1) : 0);
}

void tKCISlot::SendAVBSampleRate(tAVBSampleRate v) {
  AVBSampleRate = v;
  Send(Bytes({KCIMsg::AVBSampleRate, v}));
  RequestCardStatus();
}

void tKCISlot::SendAVBNetworkMode(uint8_t v) {
  AVBNetworkMode = v;
  Send(Bytes({KCIMsg::AVBNetworkMode, v}));
  RequestCardStatus();
}

// Creates the record when needed and returns null for a socket outside 0 to 63, so callers must
// test the result.
tNeridaSocketDataRec* tKCISlot::GetNeridaSocketData(int socket) {
  if (!NeridaData) NeridaData = std::make_unique<tNeridaDataRec>();
  if (socket < 0 || socket >= 64) return nullptr;
  return &NeridaData->SocketData[static_cast<size_t>(socket)];
}

std::string tKCISlot::GetNeridaSpidVersion() { return NeridaData ? NeridaData->SpidVersion : std::string(); }

void tKCISlot::SetDanteIoGain(int socket, float value) {
  // The socket is marked dirty only when the value differs; SendDanteMicPreMessage removes the
  // mark.
  if (tNeridaSocketDataRec* r = GetNeridaSocketData(socket); r && r->Gain != value) {
    r->Gain = value;
    r->DataDirty = true;
  }
}

void tKCISlot::SetDanteIoPhantom(int socket, bool value) {
  if (tNeridaSocketDataRec* r = GetNeridaSocketData(socket); r && r->Phantom != value) {
    r->Phantom = value;
    r->DataDirty = true;
  }
}

void tKCISlot::SetDanteIoPad(int socket, bool value) {
  if (tNeridaSocketDataRec* r = GetNeridaSocketData(socket); r && r->Pad != value) {
    r->Pad = value;
    r->DataDirty = true;
  }
}

// The two length bytes, high byte first, count the body alone: the fixed 2, command, socket, type
// and data. Four data bytes give a length of 8.
void tKCISlot::SendDanteCommand(uint8_t command, uint8_t socket, uint8_t socketType, const std::string& data) {
  std::string body = Bytes({2, command, socket, socketType}) + data;
  size_t n = body.size();
  Send(Bytes({KCIMsg::DanteMessage, 0}) + kDanteTag + Bytes({static_cast<int>(n >> 8), static_cast<int>(n & 0xFF), 1}) +
       body);
}

void tKCISlot::SendDanteMicPreMessage(int socket) {
  tNeridaSocketDataRec* r = GetNeridaSocketData(socket);
  if (!r) return;
  // Gain travels in steps of 1/256 around a midpoint of 32768: a gain of 10 becomes 2560 + 32768 =
  // 0x8A00, sent low byte first. Pad is bit 0 of the next byte and phantom is bit 1.
  auto gain = static_cast<uint16_t>(std::trunc(r->Gain * 256.0f + 32768.0f));
  SendDanteCommand(0x20, static_cast<uint8_t>(socket), DanteTypeOut(r->SocketType),
                   Bytes({gain & 0xFF, gain >> 8, (r->Pad ? 1 : 0) + 2 * (r->Phantom ? 1 : 0), 0}));
  r->DataDirty = false;
}

void tKCISlot::RequestNeridaData() {
  if (DanteTalliesExpected) Send(Bytes({KCIMsg::DanteTallies, 1}));
  SendDanteCommand(0x27, 0, 0, "");
}

// Incoming messages carry one byte more before the command than SendDanteCommand writes, so the
// command is at 11 and not at 10.
void tKCISlot::ReceiveDante(const std::string& p) {
  size_t n = static_cast<size_t>(At(p, 6)) << 8 | At(p, 7);
  // The size must agree exactly with the length field. The minimum of 18 leaves four data bytes
  // after the 14 bytes in front.
  if (p.size() != n + 10 || p.size() < 18) return;
  uint8_t command = At(p, 11);
  uint8_t socket = At(p, 12);
  uint8_t type = At(p, 13);
  std::string data = p.substr(14);
  if (command == '!') {
    if (nRack >= kRackCount || data.size() != 4) return;
    tNeridaSocketDataRec r;
    int raw = At(data, 0) | At(data, 1) << 8;
    // A raw 0 is taken as gain 0; the formula would turn it into -128.
    r.Gain = raw == 0 ? 0.0f : static_cast<float>(raw - 32768) / 256.0f;
    r.Phantom = (At(data, 2) & 2) != 0;
    r.Pad = (At(data, 2) & 1) != 0;
    // The top bit is a separate flag, passed to the event on its own, and is removed before the
    // type is looked up.
    r.SocketType = DanteTypeIn(type & 0x7F);
    bool fullControl = nRack >= 0 && RackTable[nRack].ConnectState == RackConnect::FullControl;
    if (fOnKciNeridaSocketDataReceived)
      fOnKciNeridaSocketDataReceived(SlotNumber, socket, r, (type & 0x80) != 0, fullControl);
  } else if (command == '%') {
    if (data.size() != 4) return;
    std::string text = std::to_string(At(data, 0)) + "." + std::to_string(At(data, 1));
    if (!NeridaData) NeridaData = std::make_unique<tNeridaDataRec>();
    if (NeridaData->SpidVersion != text) NeridaData->SpidVersion = text;
  }
}

// A missing file only returns false, while a refused image or a second update also calls finish
// with tu_SizeError. On success the replies reach the updater through Receive.
bool tKCISlot::UpdateFPGA(const std::string& fileName, tTivaUpdateEvent finish, tTivaUpdateEvent progress) {
  std::string path = sys::IncludeTrailingPathDelimiter(sys::ProgramFolder()) + fileName;
  std::vector<uint8_t> image;
  if (!sys::FileExists(path) || !ReadImageFile(path, image)) {
    if (MessageProc) MessageProc("Cannot Update FPGA: file " + path + " not found");
    return false;
  }
  std::string refused = CheckUpdateImage(image);
  if (refused.empty() && FPGAUpdater) refused = "an update is already running";
  if (!refused.empty()) {
    if (MessageProc) MessageProc("Cannot Update FPGA: " + refused + " (" + path + ")");
    if (finish) finish(0.0f, tu_SizeError);
    return false;
  }
  FPGAUpdateFinishedEvent = std::move(finish);
  FPGAUpdater = std::make_unique<tTivaFileUpdater>(KCIMsg::UpdateFPGA, std::move(image),
                                                   [this](const std::string& m) { Send(m); });
  FPGAUpdater->fOnUpdatePacket = progress;
  FPGAUpdater->fOnUpdateFinished = [this](float p, tTivaUpdateError e) { FPGAUpdaterFinished(p, e); };
  if (progress) progress(0.0f, tu_Ack);
  return true;
}

void tKCISlot::FPGAUpdaterFinished(float progress, tTivaUpdateError code) {
  // The updater is still running the call that led here, so it is set aside and freed at the next
  // Service.
  endedFPGA_ = std::move(FPGAUpdater);
  if (FPGAUpdateFinishedEvent) FPGAUpdateFinishedEvent(progress, code);
}

std::string tKCISlot::CodeUpdateStatus() const { return CodeUpdater ? CodeUpdater->StatusDescription() : std::string(); }

// Brings the card into its boot loader and hands the link to an updater. The call blocks for
// kBootLoaderEntryMs when the card is still in its application; the rest of the update proceeds
// from Service.
bool tKCISlot::UpdateCode(const std::string& fileName, tTivaUpdateEvent finish, tTivaUpdateEvent progress) {
  std::string path = sys::IncludeTrailingPathDelimiter(sys::ProgramFolder()) + fileName;
  std::vector<uint8_t> image;
  if (!sys::FileExists(path) || !ReadImageFile(path, image)) {
    if (MessageProc) MessageProc("Cannot Update Code: file " + path + " not found");
    return false;
  }
  // Refused without a message and without calling finish, so the caller has only the result to go
  // by.
  if (CodeUpdater || !Messenger_) return false;
  std::string refused = CheckLoaderImage(image);
  if (!refused.empty()) {
    // Nothing goes to the card: it keeps running its present code.
    if (MessageProc) MessageProc("Cannot Update Code: " + refused + " (" + path + ")");
    if (finish) finish(0.0f, tu_SizeError);
    return false;
  }
  UpdateMessenger = std::make_unique<tTivaEthernetMessenger>(Messenger_.get());
  if (!InBootLoader) {
    Send(Bytes({KCIMsg::EnterBootLoader, 0}));
    // Sent at once, past the ClearToSend wait, because the sleep below keeps Service from running.
    Messenger_->SendBufferedOutput();
    sys::Sleep(kBootLoaderEntryMs);
  }
  // What the application sent before it left is not the loader's reply.
  int before;
  // Reads the socket until a pass brings nothing new, and then throws away everything collected.
  do {
    before = Messenger_->InQueue ? Messenger_->InQueue->Count() : 0;
    Messenger_->ServiceSocket();
  } while (Messenger_->InQueue && Messenger_->InQueue->Count() > before);
  Messenger_->ClearQueues();
  ReceiveBuffer.clear();
  CodeUpdateFinishedEvent = std::move(finish);
  CodeUpdater = std::make_unique<tTivaUpdater>(UpdateMessenger.get(), true, std::move(image));
  CodeUpdater->fOnFinished = [this](float p, tTivaUpdateError e) { CodeUpdateEnded(p, e); };
  // Both this handler and fOnFinished can end the update; CodeUpdateEnded ignores the second of
  // two calls.
  CodeUpdater->fOnProgress = [this, progress](float p, tTivaUpdateError e) {
    if (progress) progress(p, e);
    // An aborted update ends here: the loader waits, the operator is told.
    if (e != tu_Ack) CodeUpdateEnded(p, e);
  };
  return true;
}

void tKCISlot::CodeUpdateEnded(float progress, tTivaUpdateError code) {
  if (!CodeUpdater) return;
  // The description comes from the updater, so it has to be read before the pointer is moved away.
  if (code != tu_Ack && MessageProc && Messenger_)
    MessageProc(Messenger_->KCIname + " code update aborted: " + CodeUpdater->StatusDescription());
  endedCode_ = std::move(CodeUpdater);
  // The ended updater still holds the transport until it is freed.
  endedMessenger_ = std::move(UpdateMessenger);
  InBootLoader = false;
  // After success the slot is emptied, so the next status counts as a new card and its data is
  // requested afresh. After an abort the known card data stays.
  if (code == tu_Ack) Clear();
  if (CodeUpdateFinishedEvent) CodeUpdateFinishedEvent(progress, code);
}

void tKCISlot::ViewLog(bool show) {
  if (Messenger_) Messenger_->Visible = show;
}
