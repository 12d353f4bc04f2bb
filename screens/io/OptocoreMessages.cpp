/*
 * Lets consoles on the Optocore loops learn each other's card lists and rack output engine IDs
 * through engine chat. Each exchange is a request, an answer read from the answering console's
 * rack table, and a receiver that checks the answer before acting on it. A card list is taken only
 * while its bit is set in the per-loop request mask, whereas engine IDs need no earlier request.
 * Accepted values are compared with the local rack table, and just the differences are run as
 * commands.
 */
#include "screens/io/OptocoreMessages.h"

#include <algorithm>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/IODevices.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "links/io/Optocore.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"

uint32_t OptocoreCardListsRequested[2] = {};

namespace {

constexpr int kOpticalSendRack = 29;
constexpr int kOpticalReceiveRack = 30;
constexpr int kAddAudioPort = 9;
constexpr int kAudioRackType = 2;
constexpr int kAudioRackCard = 1;
constexpr int kOutputEngineID = 21;
constexpr int kOutputEngineIDQuiet = 22;
// Keeps an engine ID command from being passed to the shared engines again.
constexpr int32_t kNotForwarded = 0x10000;
constexpr uint8_t kUnfed = 255;
constexpr int kListBytes = 7;

bool ValidLoop(int L) { return L == 0 || L == 1; }
bool ValidDevice(int ID) { return ID >= 0 && ID < kOptocoreDevices; }
// Zero passes as an empty slot; other codes must lie within the named range and have a socket type
// name.
bool ValidCardCode(int c) { return c == 0 || (c <= SocketTypeCode::LastNamed && !SocketTypeName(c).empty()); }
bool ValidEngineID(int v) { return ValidDevice(v) || v == kUnfed; }

// A device of the loops that runs a console application.
bool RunningConsole(int L, int ID) {
  if (!ValidLoop(L) || !ValidDevice(ID)) return false;
  const uint8_t f = OptocoreDevices[L][ID].Flags;
  // Both bits must be set, so a device that is present but not running its application fails.
  return (f & (ofPresent | ofRunning)) == (ofPresent | ofRunning);
}

void Refuse(int Kind, int L, int ID, const std::string& Why) {
  LogLine("Optocore console message kind " + std::to_string(Kind) + " from loop " + std::to_string(L + 1) +
          " device " + std::to_string(ID) + " refused: " + Why);
}

// The string is built with an explicit length because payload bytes may be zero, as the loop
// number is for the first loop.
void SendChat(int L, int ID, int Kind, const std::vector<uint8_t>& Payload) {
  Engine_SendChat(OptocoreDeviceIndex(L, ID), Kind,
                  std::string(reinterpret_cast<const char*>(Payload.data()), Payload.size()));
}

void Run(int Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(uint16_t(kAudioIOCommand), uint16_t(Sub), Index, tCommandValue(Value), true);
}

int RackType(int r) { return r >= 0 && r < kRackCount ? RackTable[r].RackType : 0; }
// Dual-port devices take two racks with paired types: 8 with 9, 31 with 32, 37 with 38. The first
// number of each pair is the first half, whose IDs come first in a message.
bool DualPortType(int t) { return t == 8 || t == 9 || t == 31 || t == 32 || t == 37 || t == 38; }
bool FirstHalfType(int t) { return t == 8 || t == 31 || t == 37; }
bool SecondHalfType(int t) { return t == 9 || t == 32 || t == 38; }

}  // namespace

// ---- Card lists ----

void RequestOptocoreCardList(int L, int DeviceID) {
  if (!ValidLoop(L) || !ValidDevice(DeviceID)) return;
  // Set before sending so that the answer finds its bit. Asking twice before an answer still
  // leaves one bit, so one answer is accepted.
  OptocoreCardListsRequested[L] |= 1u << DeviceID;
  SendChat(L, DeviceID, chatkind::CardListRequest, {uint8_t(L), OwnOptocoreID[L]});
}

void ReplyOptocoreCardList(int L, int RequesterID) {
  if (!RunningConsole(L, RequesterID)) {
    Refuse(chatkind::CardListRequest, L, RequesterID, "not a console running on the loops");
    return;
  }
  std::vector<uint8_t> payload = {uint8_t(L), OwnOptocoreID[L]};
  // Stays all zero when this loop has no optical send rack; the requester then still gets an
  // answer, which empties the slots of a receive rack it already has.
  uint8_t list[kListBytes] = {};
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    if (rec.RackType != kOpticalSendRack || !IsOptocorePort(rec.EnginePort)) continue;
    if ((IsOptocoreLoop2(rec.EnginePort) ? 1 : 0) != L) continue;
    for (int s = 9; s <= 15; ++s) list[s - 9] = rec.Slots[s][0];
    break;
  }
  payload.insert(payload.end(), list, list + kListBytes);
  SendChat(L, RequesterID, chatkind::CardList, payload);
}

void ReceiveOptocoreCardList(int L, int SenderID, const std::string& CardList) {
  if (!RunningConsole(L, SenderID)) {
    Refuse(chatkind::CardList, L, SenderID, "not a console running on the loops");
    return;
  }
  // Only the answer to a request of ours changes the racks.
  if (!(OptocoreCardListsRequested[L] & (1u << SenderID))) {
    Refuse(chatkind::CardList, L, SenderID, "no card list was asked for");
    return;
  }
  // The request is used up before the cards are checked, so a list refused for an unknown code has
  // to be asked for again.
  OptocoreCardListsRequested[L] &= ~(1u << SenderID);
  const size_t n = std::min<size_t>(CardList.size(), kListBytes);
  for (size_t i = 0; i < n; ++i)
    if (!ValidCardCode(uint8_t(CardList[i]))) {
      Refuse(chatkind::CardList, L, SenderID, "unknown card code " + std::to_string(uint8_t(CardList[i])));
      return;
    }
  // Bytes missing from a short list read as 0, so a list of 4 cards empties slots 5 and 6.
  auto byte = [&](size_t i) { return i < n ? uint8_t(CardList[i]) : uint8_t(0); };
  const bool anyCard = std::any_of(CardList.begin(), CardList.begin() + long(n), [](char c) { return c != 0; });
  const int port = OptocoreDeviceIndex(L, SenderID);
  int r = RackOnOptocoreDevice(L, SenderID);
  if (r < 1 && anyCard) {
    // The rack is added by command, so its number has to be looked up afterwards. A list without
    // cards never adds a rack.
    Run(kAddAudioPort, kOpticalReceiveRack, port);
    r = RackOnOptocoreDevice(L, SenderID);
    if (r < 1) {
      if (ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning("Maximum number of racks exceeded", 0, nullptr);
      return;
    }
  }
  if (r < 1) return;
  if (RackTable[r].RackType != kOpticalReceiveRack) Run(kAudioRackType, r, kOpticalReceiveRack);
  // The command index holds the rack's input group (28 + rack) in the high byte and the slot's
  // first socket, eight per slot, in the low one. Rack 3, slot 2 gives 31 << 8 | 8 = 7944. Slots
  // that already match run no command.
  for (int s = 1; s <= 6; ++s)
    if (RackTable[r].Slots[s][0] != byte(size_t(s - 1))) Run(kAudioRackCard, (28 + r) << 8 | (s - 1) * 8, byte(size_t(s - 1)));
}

// ---- Output engine IDs ----

void RequestRackOutputEngineIDs(int L, int Rack) {
  if (!ValidLoop(L)) return;
  const int own = OwnOptocoreID[L];
  int target = -1;
  // Takes the lowest running ID other than our own and its pair partner, found by flipping the
  // lowest bit: console 4 or 5 skips both 4 and 5. With no such console nothing is sent.
  for (int id = 0; id < kOptocoreEngines && target < 0; ++id)
    if (id != own && id != (own ^ 1) && RunningConsole(L, id)) target = id;
  if (target < 0) return;
  std::vector<uint8_t> payload = {uint8_t(own)};
  if (Rack == 255) {
    payload.push_back(255);
    payload.push_back(255);
  } else {
    if (Rack < 1 || Rack >= kRackCount || !IsOptocorePort(RackTable[Rack].EnginePort)) return;
    const int port = RackTable[Rack].EnginePort;
    payload.push_back(IsOptocoreLoop2(port) ? 1 : 0);
    payload.push_back(uint8_t(OptocoreDeviceID(port)));
  }
  SendChat(L, target, chatkind::OutputEngineIDRequest, payload);
}

void SendRackOutputEngineIDs(int RequesterID, int L, int DeviceID) {
  // Loop 255 is accepted only together with device 255, so the single-device branch below has a
  // real loop to look up.
  if (!ValidLoop(L) && !(L == 255 && DeviceID == 255)) {
    Refuse(chatkind::OutputEngineIDRequest, L, RequesterID, "no such loop");
    return;
  }
  if (DeviceID != 255) {
    if (!ValidDevice(DeviceID)) {
      Refuse(chatkind::OutputEngineIDRequest, L, RequesterID, "no such device " + std::to_string(DeviceID));
      return;
    }
    const int r = RackOnOptocoreDevice(L, DeviceID);
    if (r >= 1) SendRackOutputEngineIDsOfRack(r, RequesterID);
    return;
  }
  // Second halves are skipped because the answer for a first half also carries the IDs of the
  // other half found for it.
  for (int r = 1; r < kRackCount; ++r)
    if (!SecondHalfType(RackType(r))) SendRackOutputEngineIDsOfRack(r, RequesterID);
}

void SendRackOutputEngineIDsOfRack(int Rack, int RequesterID) {
  if (Rack < 1 || Rack >= kRackCount) return;
  const tRackRec& rec = RackTable[Rack];
  const int port = rec.EnginePort;
  if (!IsOptocorePort(port) || rec.RackType == kOpticalSendRack || rec.RackType == kOpticalReceiveRack) return;
  const int L = IsOptocoreLoop2(port) ? 1 : 0;
  // The requester must run a console on the rack's loop to be answered.
  if (!RunningConsole(L, RequesterID)) return;
  std::vector<uint8_t> payload = {OwnOptocoreID[L], uint8_t(L), uint8_t(OptocoreDeviceID(port))};
  // The halves are put in order whichever one was asked for. If Rack is 6 with type 9 and its
  // other half is rack 5 with type 8, the swap makes 5 first and 6 second. The receiver relies on
  // this order, as it reads the second half from offset 8.
  int first = Rack, second = -1;
  if (DualPortType(rec.RackType)) {
    const int other = FindRackByTypeAndPort(rec.RackType, port);
    if (other >= 1) {
      second = other;
      if (FirstHalfType(RackType(other))) std::swap(first, second);
    }
  }
  for (int s = 9; s <= 16; ++s) payload.push_back(RackTable[first].Slots[s][5]);
  if (second >= 1)
    for (int s = 9; s <= 16; ++s) payload.push_back(RackTable[second].Slots[s][5]);
  SendChat(L, RequesterID, chatkind::OutputEngineIDs, payload);
}

void ReceiveRackOutputEngineIDs(int SenderID, int L, int DeviceID, const std::string& IDs) {
  if (!RunningConsole(L, SenderID)) {
    Refuse(chatkind::OutputEngineIDs, L, SenderID, "not a console running on the loops");
    return;
  }
  if (!ValidDevice(DeviceID)) {
    Refuse(chatkind::OutputEngineIDs, L, SenderID, "no such device " + std::to_string(DeviceID));
    return;
  }
  // Whole answers only: 8 IDs, or 16 for a dual-port device.
  const size_t n = IDs.size() >= 16 ? 16 : IDs.size() >= 8 ? 8 : 0;
  // Lengths between the whole sizes are cut down: 12 bytes count as 8 and 20 as 16, while 7 are
  // refused.
  if (n == 0) {
    Refuse(chatkind::OutputEngineIDs, L, SenderID, std::to_string(IDs.size()) + " engine IDs");
    return;
  }
  // All IDs are checked before the first is applied, so a bad one leaves the rack table untouched.
  for (size_t i = 0; i < n; ++i)
    if (!ValidEngineID(uint8_t(IDs[i]))) {
      Refuse(chatkind::OutputEngineIDs, L, SenderID, "engine ID " + std::to_string(uint8_t(IDs[i])));
      return;
    }
  int r = RackOnOptocoreDevice(L, DeviceID);
  if (r < 1) return;
  // An 8-ID answer for a dual-port device skips this branch and goes just to the rack found on the
  // device.
  if (DualPortType(RackType(r)) && n > 15) {
    int o = FindRackByTypeAndPort(RackType(r), RackTable[r].EnginePort);
    if (o >= 1) {
      // After the swap r is the first half and takes IDs 0 to 7, while o takes 8 to 15.
      if (FirstHalfType(RackType(o))) std::swap(r, o);
      ApplyRackOutputEngineIDs(o, 8, IDs);
    }
  }
  ApplyRackOutputEngineIDs(r, 0, IDs);
}

void ApplyRackOutputEngineIDs(int Rack, int Offset, const std::string& IDs) {
  if (Rack < 1 || Rack >= kRackCount || Offset < 0 || size_t(Offset) + 8 > IDs.size()) return;
  // The first pass finds the last differing slot so that the refreshing command comes at the end.
  // If slots 10 and 13 differ, slot 10 gets sub-ID 22 and slot 13 gets 21. With no difference it
  // stays -1 and no command runs.
  int last = -1;
  for (int i = 1; i <= 8; ++i)
    if (RackTable[Rack].Slots[8 + i][5] != uint8_t(IDs[size_t(Offset + i - 1)])) last = i;
  for (int i = 1; i <= 8; ++i) {
    const uint8_t id = uint8_t(IDs[size_t(Offset + i - 1)]);
    if (RackTable[Rack].Slots[8 + i][5] == id) continue;
    // The index is built from the rack's output group (78 + rack) and the slot's first socket:
    // rack 3, slot 10 gives 81 << 8 | 8 = 20744. The added flag lies above the ID's byte, so ID 5
    // is sent as 65541 and the ID remains readable in the low byte.
    Run(i == last ? kOutputEngineID : kOutputEngineIDQuiet, (78 + Rack) << 8 | (i - 1) * 8, int32_t(id) + kNotForwarded);
  }
}

void InstallOptocoreMessages() {
  LinkScreenHooks.ReplyOptocoreCardList = [](int L, int ID) { ReplyOptocoreCardList(L, ID); };
  LinkScreenHooks.ReceiveOptocoreCardList = [](int L, int ID, const std::string& Cards) {
    ReceiveOptocoreCardList(L, ID, Cards);
  };
  // The engine ID hooks pass the sender's ID before the loop, unlike the card list hooks, which
  // pass the loop first. Both are plain ints, so the compiler would not notice a swap.
  LinkScreenHooks.SendRackOutputEngineIDs = [](int ID, int L, int Device) { SendRackOutputEngineIDs(ID, L, Device); };
  LinkScreenHooks.ReceiveRackOutputEngineIDs = [](int ID, int L, int Device, const std::string& IDs) {
    ReceiveRackOutputEngineIDs(ID, L, Device, IDs);
  };
}
