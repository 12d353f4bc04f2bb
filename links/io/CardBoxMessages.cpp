/*
 * Exchanges short coded messages with the boxes and slot cards of the racks, and passes what comes
 * back to the rack table, channels and controllers. SendBoxMessage is the way out: a box rack's
 * message gets a length and checksum and joins that rack's queue, which holds later messages back
 * until the one in flight is acknowledged, while a card slot gets the bare message.
 * ReceiveBoxMessage takes framed messages in, and an acknowledge there releases the queue.
 * ServiceBoxSendQueues must be called regularly, because retries depend on it. The slots' own
 * events reach the model through the handler, which is created after the slots.
 */
#include "links/io/CardBoxMessages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/RackTable.h"
#include "core/model/RackTypes.h"
#include "core/modules/SocketModules.h"
#include "links/devices/KCICore.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"
#include "links/io/IODeviceManager.h"
#include "links/metering/Metering.h"
#include "core/model/IODevices.h"
#include "core/model/Group.h"
#include "links/metering/LinkHooks.h"

namespace {

// Engine ports 32 and 33 are card slots 0 and 1; CardSlotOf subtracts this and
// ReceiveKCIMADIMessage adds it back.
constexpr int kCardSlotPort = 32;
constexpr int kBoxBankSize = 56;
constexpr int kLastBoxRack = 49;
constexpr int kBoxFirstHalf = 8, kBoxSecondHalf = 9;
constexpr int kAESCardRack = 43, kMicCardRack = 50, kAMMCardRack = 53;
// The socket titles hold the card's own word where the console's short
// model name belongs.
constexpr const char* kCardWord = "zorvi";
constexpr size_t kBoxNameBytes = 31;
constexpr size_t kComposedMax = 255;

// Entry nRack - 1 belongs to rack nRack and stays null until that rack first needs a queue. The
// queues are held by pointer, so growing the vector does not move them.
std::vector<std::unique_ptr<tKCIBoxSendFiFo>>& Queues() {
  static std::vector<std::unique_ptr<tKCIBoxSendFiFo>> queues;
  return queues;
}

// The range test must come before the table is read. A rack's type can change, so callers ask
// again each time instead of keeping the answer.
bool BoxRack(int nRack) {
  if (nRack < 1 || nRack > kLastBoxRack) return false;
  const int t = RackTable[nRack].RackType;
  return t == kBoxFirstHalf || t == kBoxSecondHalf;
}

// The card slot (0 or 1) the rack sits in; -1 when it is on no card slot.
int CardSlotOf(int nRack) {
  if (nRack < 0 || nRack >= kRackCount) return -1;
  const int slot = RackTable[nRack].EnginePort - kCardSlotPort;
  return slot == 0 || slot == 1 ? slot : -1;
}

bool CardRackOfType(int nRack, int RackType) {
  return CardSlotOf(nRack) >= 0 && RackTable[nRack].RackType == RackType;
}

// The sum modulo 256, so 200 + 100 gives 44.
uint8_t Checksum(const std::string& Bytes) {
  unsigned sum = 0;
  for (char c : Bytes) sum += uint8_t(c);
  return uint8_t(sum);
}

// Each value keeps only its low eight bits: 300 would go out as 44. The code is always the first
// byte, which the senders and the receiver rely on.
std::string Composed(uint8_t Code, std::initializer_list<int> Data) {
  std::string m(1, char(Code));
  for (int b : Data) m += char(uint8_t(b));
  return m;
}

uint8_t ClampedByte(float v, float Max) {
  const float r = std::nearbyint(v);  // halves to even
  return uint8_t(std::clamp(r, 0.0f, Max));
}

// Does nothing when there is no console or no such channel. Longer names are cut to 31 bytes.
void SetSocketNameFromBox(uint16_t ChannelID, const std::string& Name) {
  if (!TheConsole) return;
  if (tChannel* ch = TheConsole->FindChannelID(ChannelID))
    ch->SetChannelName(Name.substr(0, kBoxNameBytes), false, false, false);
}

// Does not check nRack; both callers test it against kRackCount first.
void StoreBoxNetworkID(int nRack, uint8_t Value) {
  RackTable[nRack].NetworkID = Value;
  if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
}

std::string Decimal(const std::string& Bytes) {
  std::string s;
  for (char c : Bytes) s += std::to_string(uint8_t(c)) + " ";
  return s;
}

}  // namespace

// ---- Wire form ----

std::string BoxWireMessage(const std::string& Message) {
  const std::string m = Message.substr(0, kBoxMessageMax);
  std::string wire(1, char(uint8_t(m.size() + 1)));
  wire += m;
  wire += char(Checksum(wire));
  return wire;
}

bool BoxChecksumValid(const std::string& Wire) {
  // Three bytes are the least: length, code and checksum. ReceiveBoxMessage relies on this when it
  // reads the code without a further test.
  if (Wire.size() < 3 || size_t(uint8_t(Wire[0])) + 1 != Wire.size()) return false;
  return Checksum(Wire.substr(0, Wire.size() - 1)) == uint8_t(Wire.back());
}

// ---- The send queue ----

tKCIBoxSendFiFo::tKCIBoxSendFiFo(int anRack) : tFiFo(1, kRingBytes), nRack(anRack) {}

// Abandoned is left as it is, because AcknowledgeTimer sets it just before calling this and
// ClearBoxSendQueue needs it later. CurrentMessage also stays, but with ClearToSend true the timer
// no longer resends it.
void tKCIBoxSendFiFo::Clear() {
  tFiFo::Clear();
  waiting_ = 0;
  ClearToSend = true;
  Retries = 0;
  AckTimeOut = false;
}

// Takes a message already in wire form. It goes out at once when nothing is awaiting an
// acknowledge, otherwise it waits in the ring behind the earlier ones.
void tKCIBoxSendFiFo::QueueMessage(const std::string& Wire) {
  if (Wire.empty()) return;
  if (ClearToSend) {
    CurrentMessage = Wire;
    SendCurrentMessage();
    Retries = 0;
    return;
  }
  // Part of a message would make every later one unreadable.
  if (SpaceFree() < int32_t(Wire.size())) {
    LogLine(std::to_string(nRack) + ":KCI queue full, message " + std::to_string(uint8_t(Wire.size() > 1 ? Wire[1] : 0)) +
            " of " + std::to_string(Wire.size()) + " bytes dropped");
    return;
  }
  StoreBuffer(Wire.data(), int32_t(Wire.size()));
  // The ring counts bytes, this counts whole messages; the two must change together, or
  // GetQueuedMessage would stop too early or read past the last message.
  ++waiting_;
}

std::string tKCIBoxSendFiFo::GetQueuedMessage() {
  uint8_t length = 0;
  // Peek leaves the length byte in the ring, so the loop below takes it out as part of the
  // message. A length of 2 therefore means 3 bytes.
  if (waiting_ == 0 || !Peek(&length)) return {};
  std::string m(size_t(length) + 1, '\0');
  for (char& c : m) Retrieve(&c);
  --waiting_;
  return m;
}

// Also used for resending, which is why it leaves Retries alone: callers that send a new message
// reset the count themselves.
void tKCIBoxSendFiFo::SendCurrentMessage() {
  if (CurrentMessage.empty()) return;
  tEngineHeader h;
  Engine_SetHeader(engineid::HDSDIData, RackTable[nRack].EnginePort, 0, 0, h);
  Engine_SendData(h, CurrentMessage.data(), int(CurrentMessage.size()), true);
  // An acknowledge is not itself acknowledged, so after sending one the queue is free at once. Any
  // other message blocks it until ReceiveAcknowledge or Clear.
  ClearToSend = CurrentMessage.size() > 1 && uint8_t(CurrentMessage[1]) == boxcode::Acknowledge;
  AckTimeOut = false;
}

// Drops the acknowledged message and sends the next. The loop ends at the first message that needs
// an answer, or with an empty queue that is clear to send.
void tKCIBoxSendFiFo::ReceiveAcknowledge() {
  // Acknowledges waiting behind each other go out back to back.
  for (;;) {
    CurrentMessage = GetQueuedMessage();
    if (CurrentMessage.empty()) {
      ClearToSend = true;
      return;
    }
    SendCurrentMessage();
    Retries = 0;
    if (!ClearToSend) return;
  }
}

void tKCIBoxSendFiFo::AcknowledgeTimer() {
  // While the rack does not answer, the timer stands still: the message is kept and no retries are
  // used up.
  if (ClearToSend || !BoxRack(nRack) || !(RackTable[nRack].Flags & RackFlag::Answers)) return;
  // Each send sets AckTimeOut to false, so the first tick after it only turns the flag on and the
  // second one acts. A message thus gets more than one full tick to be answered, even when sent
  // just before a tick.
  AckTimeOut = !AckTimeOut;
  if (AckTimeOut) return;
  ++Retries;
  const uint8_t code = CurrentMessage.size() > 1 ? uint8_t(CurrentMessage[1]) : 0;
  // A message without data is three bytes long, and its third byte is the checksum, not data.
  const uint8_t first = CurrentMessage.size() > 3 ? uint8_t(CurrentMessage[2]) : 0;  // none: 0
  const std::string line = std::to_string(nRack) + ":KCI retries = " + std::to_string(Retries) + " on " +
                           std::to_string(code) + " " + std::to_string(first);
  // The last count drops the queue instead of resending. The number logged adds one for the
  // message in flight, which waiting_ does not include.
  if (Retries >= kMaxRetries) {
    // An abandoned queue is always told: the box has lost names.
    LogLine(line + ", " + std::to_string(waiting_ + 1) + " messages dropped");
    Abandoned = true;
    Clear();
    return;
  }
  if (Logging.CardSlots.load()) LogLine(line);
  SendCurrentMessage();
}

// Makes the queue on first use and returns null for a rack that is not a box. The pointer is good
// until FreeBoxSendQueues.
tKCIBoxSendFiFo* BoxSendQueue(int nRack) {
  if (!BoxRack(nRack)) return nullptr;
  auto& q = Queues();
  if (int(q.size()) < nRack) q.resize(size_t(nRack));
  auto& slot = q[size_t(nRack - 1)];
  if (!slot) slot = std::make_unique<tKCIBoxSendFiFo>(nRack);
  return slot.get();
}

// Never creates a queue and does not look at the rack type, so a queue is still found after its
// rack has changed type. Returns null where none was made.
tKCIBoxSendFiFo* ExistingBoxSendQueue(int nRack) {
  auto& q = Queues();
  return nRack >= 1 && nRack <= int(q.size()) ? q[size_t(nRack - 1)].get() : nullptr;
}

// Which block of 56 channel numbers the box uses on the wire. A second half is always bank 1, so
// its numbers start at 56; a first half uses the bank in its device data, and other racks get 0.
int BoxChannelBank(int nRack) {
  if (nRack < 0 || nRack > kLastBoxRack) return 0;
  switch (RackTable[nRack].RackType) {
    case kBoxFirstHalf: return RackTable[nRack].DeviceData.OptoSlot8out;
    case kBoxSecondHalf: return 1;
    default: return 0;
  }
}

// ---- Composing and sending ----

void SendBoxMessage(int nRack, const std::string& Message) {
  // The box test comes first, so a box rack always goes through its queue. A rack that is neither
  // a box nor on a present card slot drops the message silently.
  if (Message.empty()) return;
  if (BoxRack(nRack)) {
    BoxSendQueue(nRack)->QueueMessage(BoxWireMessage(Message));
    return;
  }
  const int slot = CardSlotOf(nRack);
  if (slot >= 0 && KCISlots[slot]) KCISlots[slot]->Send(Message);
}

// Sends the socket's title, followed by ": " and the source's name when a source is routed to it.
// The high byte of the ID is the socket group, which gives the rack, and the low byte is the
// socket.
void SendChannelNameToCard(tChannel& Socket) {
  const uint16_t id = Socket.ID();
  const int rack = SocketGroupRack(id >> 8);
  if (rack < 0) return;
  const int base = BoxChannelBank(rack) * kBoxBankSize;
  std::string name = Socket.DataRec.Title;
  std::string lower = name;
  // Only the search copy is lowered, byte for byte, so the position found also fits the original
  // title. kCardWord must itself be lower case to match.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (const size_t at = lower.find(kCardWord); at != std::string::npos)
    name.replace(at, std::string(kCardWord).size(), ConsoleShortName);
  if (tOutputSocketModule* m = OutputSocketOf(&Socket))
    if (tController* route = m->FindController(0, 0); route && !(route->OutputValue <= 0)) {
      std::string source;
      route->GetStringValue(false, source, route->OutputValue);
      name += ": " + source;
    }
  // The channel number includes the bank: socket 3 of a box in bank 1 is sent as 59.
  // ReceiveBoxMessage undoes this for names coming in.
  std::string message = Composed(boxcode::Name, {(id & 0xFF) + base});
  message += name;
  SendBoxMessage(rack, message.substr(0, kComposedMax));
}

void SendChannelNamesToCards(int nRack) {
  if (!TheConsole || nRack < 0 || nRack >= kRackCount) return;
  const tGroup* g = tConsole::FindGroup(uint8_t(RackOutputSocketGroup(nRack)));
  for (int32_t i = 0; g && i < g->Count(); ++i)
    if (tChannel* ch = g->Channel(i); ch && SocketType(ch->ID()) != 0) SendChannelNameToCard(*ch);
}

void RequestBoxChannelNames(int nRack) { SendBoxMessage(nRack, Composed(boxcode::NamesRequest, {})); }

void RequestBoxStatus(int nRack) {
  if (CardSlotOf(nRack) >= 0)
    SendBoxMessage(nRack, Composed(cardcode::CardStatus, {0}));
  else
    SendBoxMessage(nRack, Composed(boxcode::Status, {}));
}

void SendBoxNetworkID(int nRack, uint8_t NetworkID) {
  // Cards and boxes use different codes for the same request. The rack table is not changed here;
  // the status asked for next brings back the ID that a box really holds.
  SendBoxMessage(nRack, Composed(CardSlotOf(nRack) >= 0 ? cardcode::NetworkID : boxcode::NetworkID, {NetworkID}));
  RequestBoxStatus(nRack);
}

// Half-decibel steps from -20 dB: -20 gives 0, 0 gives 40 and 60 gives 160. Values outside are
// held at the ends, and 10.25 dB (60.5) rounds to the even 60.
uint8_t MicGainByte(float GainDB) { return ClampedByte(GainDB * 2 + 40, 160); }
// Whole decibels from -150: 0 dB gives 150, and the top is 170 for +20 dB. The floor below uses
// the same offset but ends at 160, or +10 dB.
uint8_t AMMWeightByte(float WeightDB) { return ClampedByte(WeightDB + 150, 170); }
uint8_t AMMFloorByte(float FloorDB) { return ClampedByte(FloorDB + 150, 160); }

void SendAESCardControl(int nRack, int Socket, int Value) {
  // Sockets go in pairs, so 4 and 5 both address number 2. Like the other card senders, this does
  // nothing unless the rack is of the right type and on a card slot.
  if (CardRackOfType(nRack, kAESCardRack)) SendBoxMessage(nRack, Composed(cardcode::InputSRC, {Socket / 2, Value}));
}
void SendMicCardGain(int nRack, int Socket, float GainDB) {
  if (CardRackOfType(nRack, kMicCardRack))
    SendBoxMessage(nRack, Composed(cardcode::MicGain, {Socket, MicGainByte(GainDB)}));
}
void SendMicCardSwitch(int nRack, int Socket, int Value) {
  if (CardRackOfType(nRack, kMicCardRack)) SendBoxMessage(nRack, Composed(cardcode::MicPhantom, {Socket, Value}));
}
void SendAMMWeight(int nRack, int Channel, float WeightDB) {
  if (CardRackOfType(nRack, kAMMCardRack))
    SendBoxMessage(nRack, Composed(cardcode::AMMWeight, {Channel, AMMWeightByte(WeightDB)}));
}
void SendAMMGroup(int nRack, int Channel, int Group) {
  if (CardRackOfType(nRack, kAMMCardRack)) SendBoxMessage(nRack, Composed(cardcode::AMMGroup, {Channel, Group}));
}
void SendAMMFloor(int nRack, int Master, float FloorDB) {
  if (CardRackOfType(nRack, kAMMCardRack))
    SendBoxMessage(nRack, Composed(cardcode::AMMFloor, {Master, AMMFloorByte(FloorDB)}));
}

// ---- Receiving and servicing ----

void ReceiveBoxMessage(int nRack, const std::string& Wire) {
  if (nRack < 0 || nRack >= kRackCount) return;
  // A damaged message is not acknowledged either, so it is only logged and dropped.
  if (!BoxChecksumValid(Wire)) {
    LogLine(std::to_string(nRack) + ":KCI box message refused (length or checksum): " + Decimal(Wire));
    return;
  }
  const std::string m = Wire.substr(1, Wire.size() - 2);  // code and data
  const uint8_t code = uint8_t(m[0]);
  // Acknowledged before it is handled, and for unknown codes as well. An acknowledge must not be
  // answered, or the two ends would go on answering each other. This one also passes through the
  // queue, so it waits if a message of ours is still in flight.
  if (BoxRack(nRack) && code != boxcode::Acknowledge) SendBoxMessage(nRack, Composed(boxcode::Acknowledge, {}));
  switch (code) {
    case boxcode::Name: {
      if (m.size() < 2) break;
      const int c = uint8_t(m[1]);
      const int base = BoxChannelBank(nRack) * kBoxBankSize;
      // Numbers of another bank are ignored. For bank 1 the range is 56 to 111, and 59 becomes
      // socket 3 in the line below.
      if (c < base || c > base + kBoxBankSize - 1) break;
      SetSocketNameFromBox(uint16_t(RackInputSocketGroup(nRack) << 8 | (c % kBoxBankSize)), m.substr(2));
      break;
    }
    case boxcode::NamesRequest: SendChannelNamesToCards(nRack); break;
    case boxcode::Acknowledge:
      if (tKCIBoxSendFiFo* q = BoxSendQueue(nRack)) q->ReceiveAcknowledge();
      break;
    case boxcode::Status:
      if (m.size() >= 2) StoreBoxNetworkID(nRack, uint8_t(m[1]));
      break;
    default: break;
  }
}

void ClearBoxSendQueue(int nRack) {
  tKCIBoxSendFiFo* q = ExistingBoxSendQueue(nRack);
  if (!q) return;
  // Read before the reset, and cleared before the names are queued, since a fresh failure while
  // sending them must be able to set it again. Names are sent again only after an abandoned queue;
  // a plain clear just discards what was waiting.
  const bool abandoned = q->Abandoned;
  q->Clear();
  q->Abandoned = false;
  if (abandoned) {
    LogLine(std::to_string(nRack) + ":KCI box back on line, names sent again");
    SendChannelNamesToCards(nRack);
  }
}

// The interval between calls sets the acknowledge timeout, as a queue acts on every second tick.
void ServiceBoxSendQueues() {
  for (auto& q : Queues())
    if (q) q->AcknowledgeTimer();
}

void FreeBoxSendQueues() { Queues().clear(); }

// ---- The card slots' events ----

tKCISlotMessageHandler* KCISlotMessageHandler = nullptr;

namespace {
constexpr int kVessikRack = 10, kNeridaRack = 51, kNeridaSecondRack = 79;
constexpr uint16_t kRackSlotStateID = 0x0B28, kEngineChatID = 0x0B2F;
constexpr uint16_t kFirstRackControlID = 0x0B30, kLastRackControlID = 0x0B8A, kLateRackControlID = 0x0B9C;
constexpr uint8_t kInputSocketModule = 17, kShareMeterParameter = 172;
constexpr int kLeastShownShare = 14;
}  // namespace

// Hooks into the slots that exist now; a slot made later has no events until a new handler is
// created. Most callbacks hold this handler's address, so it must outlive their use.
tKCISlotMessageHandler::tKCISlotMessageHandler() {
  for (tKCISlot* slot : KCISlots) {
    if (!slot) continue;
    slot->fOnNetworkIDReceived = [this](int nRack, uint8_t id) { ReceiveKCINetworkID(nRack, id); };
    slot->fOnKCIcardOnLine = [this](int nRack) { ReceiveKCIcardOnLine(nRack); };
    slot->fOnMADIMessageReceived = [this](int nRack, int nSlot, const std::string& m) {
      ReceiveKCIMADIMessage(nRack, nSlot, m);
    };
    slot->fOnRackDeviceDataReceived = [this](int nRack, const tIODeviceData& d) { ReceiveKCIRackDeviceData(nRack, d); };
    slot->fOnAMMShareMeterReceived = [this](int nRack, int nSocket, int v) { ReceiveKCIAMMShareMeter(nRack, nSocket, v); };
    slot->fOnKciNeridaSocketDataReceived = [](int nSlot, int socket, const tNeridaSocketDataRec& data, bool first,
                                              bool full) {
      IODeviceManager.ReceiveKciNeridaSocketData(nSlot, socket, data, first, full);
    };
  }
}

void tKCISlotMessageHandler::ReceiveKCINetworkID(int nRack, uint8_t NetworkID) {
  if (nRack >= 0 && nRack < kRackCount) StoreBoxNetworkID(nRack, NetworkID);
}

void tKCISlotMessageHandler::ReceiveKCIcardOnLine(int nRack) {
  if (nRack < 0 || nRack >= kRackCount) return;
  tRackRec& r = RackTable[nRack];
  // The set-up below is only for a rack marked as answering, but the AMM notice at the end goes
  // out either way.
  if (r.Flags & RackFlag::Answers) {
    if (TheConsole) TheConsole->InitialiseRack(nRack);
    if (r.RackType == kVessikRack || r.RackType == kNeridaRack || r.RackType == kNeridaSecondRack) {
      tIODevice* d = IODeviceManager.FindDeviceReceivedFrom(r.EnginePort, r.RackType);
      d->fOnLine = true;
    } else if ((r.RackType == kAESCardRack || r.RackType == kMicCardRack || r.RackType == kAMMCardRack) && TheConsole) {
      TheConsole->SendRackTallys(nRack);
    }
  }
  if (r.RackType == kAMMCardRack && TheConsole) TheConsole->NotifyKCIAMMOnline(nRack);
}

void tKCISlotMessageHandler::ReceiveKCIMADIMessage(int nRack, int nKCISlot, const std::string& MADIMessage) {
  tEngineMessage m;
  UnpackKCIEngineMessage(MADIMessage, m);
  const int n = int(m.Count());
  // Three words come before the data, so a shorter message is dropped. One with exactly three is
  // still passed on, with 0 as its first data word.
  if (n < 3) return;
  tEngineHeader h = m.Header();
  // The band is replaced by the port of the slot the message came in on, so the receivers below
  // can tell the slots apart. It must be written back before the whole message is handed on.
  h.Band = uint16_t(kCardSlotPort + nKCISlot);
  m.SetHeader(h);
  const uint16_t id = m.ID();
  const uint32_t first = n > 3 ? m.Words[3] : 0;
  if (id == kRackSlotStateID)
    ReceiveRackSlotState(nRack, h.Channel, first);
  else if (id == kEngineChatID)
    ReceiveEngineChat(h.Band, m.Words + 3, n - 3);
  else if ((id >= kFirstRackControlID && id <= kLastRackControlID) || id == kLateRackControlID)
    ReceiveRackControl(h, first);
  else if (id == engineid::HDSDIData)
    ReceiveHDSDIData(m);
}

void tKCISlotMessageHandler::ReceiveKCIRackDeviceData(int nRack, const tIODeviceData& DeviceData) {
  if (nRack < 0 || nRack >= kRackCount) return;
  tRackRec& r = RackTable[nRack];
  // A repeated report of the same device never takes its rack off line.
  const bool keep = (r.Flags & RackFlag::Answers) && r.DeviceData.AssemblyDate.Day == DeviceData.AssemblyDate.Day &&
                    r.DeviceData.AssemblyDate.Month == DeviceData.AssemblyDate.Month &&
                    r.DeviceData.AssemblyDate.Year == DeviceData.AssemblyDate.Year &&
                    r.DeviceData.RackType == DeviceData.RackType;
  // The comparison has to be finished before this call, because r refers to the live table entry
  // that the call may change.
  ReceiveRackDeviceData(nRack, DeviceData);
  if (keep) r.Flags |= RackFlag::Answers;
}

void tKCISlotMessageHandler::ReceiveKCIAMMShareMeter(int nRack, int nSocket, int ShareValue) {
  if (nRack < 0 || nRack >= kRackCount || RackTable[nRack].RackType != kAMMCardRack || !TheConsole) return;
  const tControlID id(kShareMeterParameter, kInputSocketModule, 0, uint8_t(nSocket), uint8_t(RackInputSocketGroup(nRack)));
  tController* c = TheConsole->FindControllerID(id);
  if (!c) return;
  // Small shares from 1 to 12 are shown as 14, so a reading of 5 becomes 14 while 0 stays 0.
  const int shown = ShareValue >= 1 && ShareValue <= 12 ? kLeastShownShare : ShareValue;
  c->SetOutputValueBase(true, true, float(shown));
}

// The slots must come first, as the handler's constructor attaches itself to them. Calling this
// again replaces the old handler and its callbacks.
void CreateKCISlotMessageHandler() {
  CreateKCISlots();
  delete KCISlotMessageHandler;
  KCISlotMessageHandler = new tKCISlotMessageHandler();
}

// Gives the model its way to these senders; until this has run, its hooks do not lead here.
void InstallCardBoxMessages() {
  ModelScreenHooks.SendMicCardSwitch = [](int Rack, int Socket, int Value) { SendMicCardSwitch(Rack, Socket, Value); };
  ModelScreenHooks.SendMicCardGain = [](int Rack, int Socket, float Gain) { SendMicCardGain(Rack, Socket, Gain); };
  ModelScreenHooks.SendAESCardControl = [](int Rack, int Socket, int Value) { SendAESCardControl(Rack, Socket, Value); };
  ModelScreenHooks.SendAMMWeight = [](int Rack, int Channel, float Weight) { SendAMMWeight(Rack, Channel, Weight); };
  ModelScreenHooks.SendAMMGroup = [](int Rack, int Channel, int Group) { SendAMMGroup(Rack, Channel, Group); };
  ModelScreenHooks.SendAMMFloor = [](int Rack, int Channel, float Floor) { SendAMMFloor(Rack, Channel, Floor); };
  ModelScreenHooks.SendChannelNamesToCards = [](int Rack) { SendChannelNamesToCards(Rack); };
  ModelScreenHooks.RequestBoxChannelNames = [](int Rack) { RequestBoxChannelNames(Rack); };
  ModelScreenHooks.RequestBoxStatus = [](int Rack) { RequestBoxStatus(Rack); };
}
