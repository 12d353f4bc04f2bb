// Short byte messages to the racks that take them outside the engine
// controls: interface boxes (rack types 8 and 9, on an ordinary engine
// port) and racks on a card slot (engine ports 32 and 33).
//
// A message is composed as its code and data (at most 255 bytes). To a box
// it goes, cut to 224 bytes and closed by a checksum, as the data of engine
// message 0x0B8B to the rack's port, through the rack's acknowledged send
// queue: one message in flight, resent on the 2nd, 4th and 6th 100 ms tick
// without an acknowledge, the whole queue dropped (and logged) at the 8th.
// To a rack on a card slot it goes to the slot, which frames it itself; the
// card parameter messages (mic gain and phantom, AES input converter, AMM
// weight, group and floor) exist only on that path. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/lib/FiFo.h"

class tChannel;
struct tIODeviceData;

namespace boxcode {
constexpr uint8_t Name = 0x80;
constexpr uint8_t NamesRequest = 0x81;
constexpr uint8_t Acknowledge = 0x82;
constexpr uint8_t Status = 0x83;
constexpr uint8_t NetworkID = 0x84;
}  // namespace boxcode

// Card message codes of the racks on a card slot.
namespace cardcode {
constexpr uint8_t CardStatus = 38;
constexpr uint8_t InputSRC = 45;
constexpr uint8_t NetworkID = 56;
constexpr uint8_t MicGain = 60;
constexpr uint8_t MicPhantom = 61;
constexpr uint8_t AMMWeight = 70;
constexpr uint8_t AMMGroup = 71;
constexpr uint8_t AMMFloor = 75;
}  // namespace cardcode

// The most message bytes (code and data) a box takes in one message.
constexpr int kBoxMessageMax = 224;

// A composed message (code, data) in a box's wire form: the length byte
// (message bytes + 1), the message cut to 224 bytes, and the checksum: the
// 8-bit sum of everything before it.
std::string BoxWireMessage(const std::string& Message);
// A received box message in wire form checks when it holds all the bytes
// its length byte promises (at least a code and the checksum) and its last
// byte is the 8-bit sum of the bytes before.
bool BoxChecksumValid(const std::string& Wire);

// The acknowledged send queue of one interface box rack. The ring holds
// waiting messages in wire form, one after the other; a message goes in
// only whole.
class tKCIBoxSendFiFo : public tFiFo {
public:
  static constexpr int kRingBytes = 8192;
  static constexpr int kMaxRetries = 4;

  explicit tKCIBoxSendFiFo(int anRack);

  int32_t nRack;
  int32_t Retries = 0;
  bool ClearToSend = true;
  bool AckTimeOut = false;
  // The message in flight, in wire form.
  std::string CurrentMessage;
  // The queue was dropped for want of an acknowledge since the rack last
  // came on line.
  bool Abandoned = false;

  // Empties the ring; clear to send again. The message in flight stays as
  // it is (it is never resent: nothing waits for its acknowledge).
  void Clear() override;
  // A message in wire form: sent at once when clear to send, else kept
  // behind the others; one that does not fit whole is dropped and logged.
  void QueueMessage(const std::string& Wire);
  // The oldest waiting message, removed; empty when none waits.
  std::string GetQueuedMessage();
  void SendCurrentMessage();
  void ReceiveAcknowledge();
  // Every 100 ms tick.
  void AcknowledgeTimer();
  // Waiting messages (not the one in flight).
  int WaitingCount() const { return waiting_; }

private:
  int waiting_ = 0;
};

// The rack's send queue (made on first need) for an interface box rack of
// 1 to 49; none for any other rack.
tKCIBoxSendFiFo* BoxSendQueue(int nRack);
// The existing queue of the rack, or none; never makes one.
tKCIBoxSendFiFo* ExistingBoxSendQueue(int nRack);
// The bank of 56 box channels the rack serves.
int BoxChannelBank(int nRack);

// ---- Composing and sending ----
void SendBoxMessage(int nRack, const std::string& Message);
void SendChannelNameToCard(tChannel& Socket);
void SendChannelNamesToCards(int nRack);
void RequestBoxChannelNames(int nRack);
void RequestBoxStatus(int nRack);
void SendBoxNetworkID(int nRack, uint8_t NetworkID);
void SendAESCardControl(int nRack, int Socket, int Value);
void SendMicCardGain(int nRack, int Socket, float GainDB);
void SendMicCardSwitch(int nRack, int Socket, int Value);
void SendAMMWeight(int nRack, int Channel, float WeightDB);
void SendAMMGroup(int nRack, int Channel, int Group);
void SendAMMFloor(int nRack, int Master, float FloorDB);
// The value bytes of the card parameter messages: nearest, halves to even,
// clamped.
uint8_t MicGainByte(float GainDB);
uint8_t AMMWeightByte(float WeightDB);
uint8_t AMMFloorByte(float FloorDB);

// ---- Receiving and servicing ----
// One message from a box in wire form (length byte, code, data, checksum)
// as the receive dispatcher takes it out of engine message 0x0B8B from the
// rack's port. One cut short or whose checksum fails is dropped
// unacknowledged and logged.
void ReceiveBoxMessage(int nRack, const std::string& Wire);
// The rack came on line: its queue starts empty; a queue dropped for want
// of an acknowledge sends the rack's names again.
void ClearBoxSendQueue(int nRack);
// Every 100 ms tick of the main form.
void ServiceBoxSendQueues();
// Forgets every queue (tests).
void FreeBoxSendQueues();

// The one receiver of the two card slots' events: a card's network ID,
// its card coming on line, engine messages a card relays from the rack
// behind it, its rack's device data, AMM share meters and Nerida socket
// reports.
class tKCISlotMessageHandler {
public:
  // Hooks the events of both slots.
  tKCISlotMessageHandler();
  void ReceiveKCINetworkID(int nRack, uint8_t NetworkID);
  void ReceiveKCIcardOnLine(int nRack);
  void ReceiveKCIMADIMessage(int nRack, int nKCISlot, const std::string& MADIMessage);
  void ReceiveKCIRackDeviceData(int nRack, const tIODeviceData& DeviceData);
  void ReceiveKCIAMMShareMeter(int nRack, int nSocket, int ShareValue);
};
// Made once at start: the two card slots, then their message handler.
void CreateKCISlotMessageHandler();
extern tKCISlotMessageHandler* KCISlotMessageHandler;

// Connects the card-box senders the console model calls where the program
// starts.
void InstallCardBoxMessages();
