/*
 * Applies the IO rack rules straight to the shared RackTable and turns Audio I-O commands into
 * chat for other engines. The card-order check and the pair-mark update write flag bits in byte 4
 * of a slot, while the enable rule only reads byte 5 and returns the new value for the caller to
 * store. A command goes through index translation, then message packing, then one send per loop on
 * which the target engine runs.
 */
#include "links/io/RackRules.h"

#include "core/lib/ByteOrder.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"

namespace {

constexpr int kInputSlots = 8;
// Bits of slot byte 4; the other bits there must survive, so they are set with OR and cleared with
// a mask.
constexpr uint8_t kSlotRemapChanged = 0x80;
constexpr uint8_t kSlotPairMode = 0x20;
constexpr uint8_t kNotEnabled = 255;
// An optical send rack: every card takes this console's device.
constexpr int kOpticalSendRack = 29;
// Engine IDs that run consoles on the loops.
constexpr int kConsoleEngines = 10;
// The command sub-IDs whose index names a socket that the other console
// must find on its own rack table.
constexpr int kOutputEngineIDCommands[] = {21, 22};
constexpr int kRemoteCommandKind = 7;
// The length counts itself and the checksum: 4+2+1+2+1+2+4+4 is 20 bytes, plus 2 for the sum.
constexpr int kNetValueMessageBytes = 22;

bool OnLoops(int Rack) {
  return Rack >= 1 && Rack < kRackCount && IsOptocorePort(RackTable[Rack].EnginePort);
}
bool CardOrderRackType(int t) {
  return t == 2 || t == 4 || t == 5 || t == 6 || t == 7 || t == 11 || t == 23 || t == 24 || t == 31 || t == 32 ||
         (t >= 35 && t <= 38);
}
bool SlotHoldsCard(const tRackRec& r, int Slot) { return r.Slots[Slot][0] != 0; }
// Only 255 counts as disabled; any other value in byte 5 is an enabled feed.
bool SlotEnabled(const tRackRec& r, int Slot) { return r.Slots[Slot][5] != kNotEnabled; }

// The other console's way to find the slot: port type, port number, rack
// type and slot index 0 to 15; the index as it was when its group has no
// rack.
int32_t PortalSlotIndex(int32_t Index) {
  const int group = (Index >> 8) & 0xFF;
  const int rack = SocketGroupRack(group);
  // An index with any bit above the low 16 passes unchanged, so one already carrying a port type
  // or number is not translated twice.
  if (rack < 0 || rack >= kRackCount || (Index & ~0xFFFF) != 0) return Index;
  const tRackRec& r = RackTable[rack];
  // Eight sockets make a slot, and groups from 78 up lie in the upper eight slots: group 80,
  // socket 19 gives 19 / 8 + 8 = 10.
  const int slot = (Index & 0xFF) / 8 + (group >= 78 ? 8 : 0);
  return static_cast<int32_t>(uint32_t(r.PortType) << 24 | uint32_t(r.PortNumber) << 16 | uint32_t(r.RackType) << 8 |
                              uint32_t(slot));
}

}  // namespace

std::string OptocoreCardOrderWarning(int Rack) {
  return std::string("Incorrect order of Optocore rack cards\r\nPlease ensure the ") +
         (OptocoreSkipUnmapped ? "active " : "") + "input cards on Rack " + std::to_string(Rack) +
         " are all adjacent.\r\nThere should be no gaps to the left of any input cards.";
}

bool CheckOptocoreCardOrder(int Rack) {
  if (OptocoreVersion <= kOptocoreOldVersion || !OnLoops(Rack)) return true;
  tRackRec& r = RackTable[Rack];
  if (!CardOrderRackType(r.RackType)) return true;
  bool failed = false;
  // Each step compares a slot with its right neighbour, so only the gap directly before a card is
  // flagged: with cards in 1 and 4, slot 3 is marked and slot 2 is not.
  for (int j = 1; j <= 6; ++j) {
    // With OptocoreSkipUnmapped a disabled card counts as a gap here and is no card below.
    const bool gap = !SlotHoldsCard(r, j) || (OptocoreSkipUnmapped && !SlotEnabled(r, j));
    const bool card = SlotHoldsCard(r, j + 1) && (!OptocoreSkipUnmapped || SlotEnabled(r, j + 1));
    if (gap && card) {
      r.Slots[j][4] |= kSlotRemapChanged;
      failed = true;
    }
  }
  // Comes after the loop so that several gaps give one warning; the flags are set even when no
  // hook is installed.
  if (failed && ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning(OptocoreCardOrderWarning(Rack), 0, nullptr);
  return !failed;
}

void UpdateSlotPairMode(int Rack, int Slot) {
  if (Rack < 0 || Rack >= kRackCount || Slot < 1 || Slot > kRackSlots) return;
  const tOptocoreDeviceRec* d = RackOptocoreDevice(Rack);
  // Device types 0 and 255 leave the mark as it was, rather than clearing it.
  if (!d || d->DeviceType == 0 || d->DeviceType == 255) return;
  // A pair's descriptor: channels less one above its empty mark.
  const uint16_t w = d->SlotDescriptors[((Slot - 1) / 2) % 8];
  // Slots 1 and 2 share descriptor 0, 3 and 4 descriptor 1. A descriptor of 0x0703 gives 7 + 1 = 8
  // channels and sets the mark; a low byte of 0xFF gives 0 and clears it.
  const int channels = (w & 0xFF) == 0xFF ? 0 : (w >> 8) + 1;
  uint8_t& flags = RackTable[Rack].Slots[Slot][4];
  if (channels == 8)
    flags |= kSlotPairMode;
  else
    flags = static_cast<uint8_t>(flags & ~kSlotPairMode);
}

uint8_t OptocoreCardEngineID(int Rack, int Slot, uint8_t Current) {
  if (OptocoreVersion <= kOptocoreOldVersion || !OnLoops(Rack) || Slot < 1 || Slot > kRackSlots) return Current;
  const tRackRec& r = RackTable[Rack];
  if (Slot > kInputSlots || r.RackType == kOpticalSendRack)
    return static_cast<uint8_t>(OwnOptocoreDevice(IsOptocoreLoop2(r.EnginePort) ? 1 : 0));
  // Reads the stored feed bytes of the lower slots, so when several cards change, those must be
  // updated from the left first. Slot 1 has none below it and gets 0.
  for (int s = 1; s < Slot; ++s)
    if (!SlotHoldsCard(r, s) || !SlotEnabled(r, s)) return kNotEnabled;
  return 0;
}

std::vector<uint8_t> AudioIOCommandMessage(int SubID, int32_t Index, int32_t Value) {
  // Must run before packing, as the index bytes and the checksum are built from the translated
  // value.
  for (int sub : kOutputEngineIDCommands)
    if (SubID == sub) Index = PortalSlotIndex(Index);
  std::vector<uint8_t> m;
  AppendU32(m, kNetValueMessageBytes);
  AppendU16(m, 255);  // every connection
  m.push_back(1);     // a command
  AppendU16(m, static_cast<uint16_t>(SubID));
  m.push_back(0);
  AppendU16(m, static_cast<uint16_t>(kAudioIOCommand));
  AppendU32(m, static_cast<uint32_t>(Index));
  AppendU32(m, static_cast<uint32_t>(Value));
  uint32_t sum = 0;
  // Covers the 20 bytes so far, length included, but not the sum itself.
  for (uint8_t b : m) sum += b;
  AppendU16(m, static_cast<uint16_t>(sum));
  return m;
}

void ForwardAudioIOCommandToSharedEngines(int SubID, int32_t Index, int32_t Value) {
  const int own = OwnOptocoreID[0];
  std::vector<uint8_t> message;
  for (int id = 0; id < kConsoleEngines; ++id) {
    if (id == own) continue;
    bool running[kOptocoreLoops] = {};
    for (int loop = 0; loop < kOptocoreLoops; ++loop) {
      const tOptocoreDeviceRec* d = OptocoreDevice(loop, id);
      // The record must carry the ID it was looked up by as well as the running flag.
      running[loop] = d && d->DeviceID == id && (d->Flags & ofRunning) != 0;
    }
    if (!running[0] && !running[1]) continue;
    if (LinkNetworkHooks.MirroredOnEngine && LinkNetworkHooks.MirroredOnEngine(id)) continue;
    // Built for the first engine that needs it and reused for the rest; with no eligible engine
    // nothing is built.
    if (message.empty()) message = AudioIOCommandMessage(SubID, Index, Value);
    const std::string text(message.begin(), message.end());
    for (int loop = 0; loop < kOptocoreLoops; ++loop)
      if (running[loop]) Engine_SendChat(OptocoreDeviceIndex(loop, id), kRemoteCommandKind, text);
  }
}
