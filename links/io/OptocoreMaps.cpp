/*
 * Works out where each rack card's channels sit on an Optocore loop, sends these maps to the
 * devices and compares their reports with them. Optocore_BuildChannelMap turns the rack table into
 * block counts per device and card positions in the rack records. The senders read those results,
 * so a map must be built before it is sent, and loop 0's before loop 1's, whose offsets go on
 * where loop 0 ends. The check functions find the card behind a reply by the senders' own counting
 * and report a mismatch through Optocore_RemapRequired. CheckEngineIOLimits adds up channels
 * without using a map.
 */
#include "links/io/OptocoreMaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/lib/ByteOrder.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreRing.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"

// Blocks of 8 channels that each device puts on the loop: an input card counts for its rack, an
// output card for the engine that feeds it. A rack with three input cards has 3 at 48 kHz and 6 at
// 96 kHz.
uint8_t OptocoreInputMap[2][24] = {};
bool OptocoreSkipUnmapped = false;
// Keeps the input-slot notice from coming up for each mismatching card; Optocore_Remap and
// Optocore_SendRackMaps let it appear again.
bool OptocoreRemapNoticeShown = false;

namespace {

constexpr int kFirstOutputSlot = 9;
constexpr uint8_t kUnmapped = 255;  // the feed byte of a slot that cannot be mapped
constexpr uint16_t kNoChannel = 0xFFFF;
constexpr int kEngineLimit = 496;
constexpr int kEngineLimitHighRate = 252;
constexpr uint8_t kMicCard = 22;
// An interface box at high rates maps output slots 9 to 12 only; the read
// back of a paired device's second half starts at fibre position 64.
constexpr int kHighRateBoxLastSlot = 12;
constexpr int kSecondHalfPosition = 64;

void Log(const std::string& s) {
  if (Logging.Optocore) LogLine(s);
}

// Sample-rate factor: a slot occupies 64 / K fibre channels.
int RateFactor() {
  if (ConsoleSampleFrequency <= 80000) return 8;
  if (ConsoleSampleFrequency <= 160000) return 4;
  return 2;
}

bool HasCard(int Rack, int Slot) { return RackTable[Rack].Slots[Slot][0] != 0; }
uint8_t Feed(int Rack, int Slot) { return RackTable[Rack].Slots[Slot][5]; }

// The loop of a rack's Optocore port, -1 for other ports.
int RackLoop(int Rack) {
  const int port = RackTable[Rack].EnginePort;
  if (port >= 128 && port <= 151) return 0;
  if (port >= 192 && port <= 215) return 1;
  return -1;
}

int RackDevice(int Rack) { return OptocoreDeviceID(RackTable[Rack].EnginePort); }

// Racks on Optocore ports in list order; the first half of a pair before
// its second.
std::vector<int> OptocoreRacks(int Loop) {
  // An engine's blocks are sent, read back and checked by walking this list, so the start
  // positions agree. Another order in one of these places would compare a block with the wrong
  // card.
  std::vector<int> racks;
  for (int r = 1; r < kRackCount; ++r)
    if (RackTable[r].RackType != 0 && RackLoop(r) >= 0 && (Loop < 0 || RackLoop(r) == Loop)) racks.push_back(r);
  return racks;
}



// Where a slot's card sits among the loop's channels, kept in the rack's
// record so that a session carries the map it was built with: input slots
// 1 to 8, output slots 9 to 16.
uint16_t& InputPosition(int Rack, int Slot) { return RackTable[Rack].InputChannelPositions[Slot - 1]; }
uint16_t& OutputPosition(int Rack, int Slot) {
  return RackTable[Rack].OutputChannelPositions[Slot - kFirstOutputSlot];
}

int OwnDevice(int Loop, int Device) { return Device == 255 ? OwnOptocoreDevice(Loop) : Device; }

// The present rack devices 10 to 23 of a loop.
template <typename F>
void ForPresentRackDevices(int Loop, F f) {
  for (int id = kOptocoreEngines; id < kOptocoreDevices; ++id)
    if (OptocoreDevices[Loop][id].Flags & ofPresent) f(id);
}

std::string Plural(int n) { return n > 1 ? "s" : ""; }

// The rack as the IO screens name it; its number alone before a console
// exists.
std::string RackNumberName(int Rack) {
  return TheConsole ? TheConsole->GetRackNumberName(Rack) : std::to_string(Rack) + ":";
}

// A shared rack's analog settings: the audio master under full control
// sends its own (its mic input slots are flagged for the next tick), any
// other connected console asks the rack for them.
void RequestAnalogSettings(int Loop, int Device) {
  const int rack = RackOnOptocoreDevice(Loop, Device);
  if (rack < 1 || rack >= kRackCount) return;
  tRackRec& r = RackTable[rack];
  if (r.RackType != 24 && r.RackType != 35) return;
  if (r.ConnectState == RackConnect::FullControl && OptocoreAudioMaster()) {
    for (int s = 1; s < kFirstOutputSlot; ++s)
      if (r.Slots[s][0] == kMicCard) r.Slots[s][4] |= SlotOption::SettingsChanged;
    return;
  }
  if (r.ConnectState == RackConnect::Isolate) return;
  int first = 0, last = 0;
  for (int s = 1; s < kFirstOutputSlot; ++s)
    if (AnalogSettingsCard(r.Slots[s][0])) {
      if (first == 0) first = s;
      last = s;
    }
  if (first == 0) return;
  // Bytes 5 and 6 are the first channel and the number of channels, from the first to the last
  // card with such settings. Slots 2 and 5 give 8 and 32, the cards between them included.
  uint8_t m[8] = {7, optotype::RequestAnalogSettings, static_cast<uint8_t>(Loop), static_cast<uint8_t>(Device), 128,
                  static_cast<uint8_t>((first - 1) * 8), static_cast<uint8_t>(last * 8 - (first - 1) * 8)};
  Optocore_SendMessage(m);
}

}  // namespace

int OptocoreBlockChannels() { return 64 / RateFactor(); }

// Works in three steps: count the blocks per device, turn the counts into start channels, then
// hand out channels card by card. The last step goes by device ID and takes first halves before
// second ones, so positions follow the IDs and not the order of the racks in the table.
void Optocore_BuildChannelMap(int Loop) {
  Loop &= 1;
  const int k = RateFactor();
  const int blocks = 8 / k;
  const int channels = 64 / k;
  std::memset(OptocoreInputMap[Loop], 0, sizeof OptocoreInputMap[Loop]);
  const std::vector<int> racks = OptocoreRacks(Loop);
  for (int r : racks) {
    const int n = RackDevice(r);
    for (int s = 1; s < kFirstOutputSlot; ++s)
      if (HasCard(r, s) && !(OptocoreSkipUnmapped && Feed(r, s) == kUnmapped)) OptocoreInputMap[Loop][n] += blocks;
    // An output card adds to the engine named by its feed byte, since its channels lie in that
    // engine's range. A feed of 24 or more, 255 included, adds nothing.
    for (int s = kFirstOutputSlot; s <= kRackSlots; ++s)
      if (HasCard(r, s) && Feed(r, s) < kOptocoreDevices) OptocoreInputMap[Loop][Feed(r, s)] += blocks;
  }
  int position[kOptocoreDevices];
  int start = 0;
  for (int n = 0; n < kOptocoreDevices; ++n) {
    // The start is the running total of the blocks before device n, times 8. If device 0 has 3
    // blocks and device 10 has 2 with none between, device 10 starts at channel 24 and device 11
    // at 40.
    position[n] = 8 * start;
    start += OptocoreInputMap[Loop][n];
  }
  const int ownEngine = OwnOptocoreDevice(0);
  // The own engine's outputs are numbered through both loops: on loop index 1 they go on after its
  // loop 0 blocks, 3 of them giving 24. This reads loop 0's counts, which must be built by then.
  int ownOutput = Loop == 0 || ownEngine < 0 || ownEngine >= kOptocoreDevices ? 0 : 8 * OptocoreInputMap[0][ownEngine];
  for (int n = 0; n < kOptocoreDevices; ++n)
    for (int half = 0; half < 2; ++half)
      for (int r : racks) {
        if (RackDevice(r) != n || IsSecondHalfRackType(RackTable[r].RackType) != (half == 1)) continue;
        for (int s = 1; s < kFirstOutputSlot; ++s)
          if (HasCard(r, s)) {
            InputPosition(r, s) = static_cast<uint16_t>(position[n]);
            position[n] += channels;
          }
        for (int s = kFirstOutputSlot; s <= kRackSlots; ++s) {
          const int e = Feed(r, s);
          if (HasCard(r, s) && e < kOptocoreDevices) {
            OutputPosition(r, s) = static_cast<uint16_t>(position[e]);
            position[e] += channels;
            if (e == ownEngine) {
              RackTable[r].FibreChannelStarts[s - 1] = static_cast<uint16_t>(ownOutput);
              ownOutput += channels;
            } else {
              RackTable[r].FibreChannelStarts[s - 1] = kNoChannel;
            }
          } else {
            RackTable[r].FibreChannelStarts[s - 1] = kNoChannel;
          }
        }
      }
}

// The own device gets the map in each case, the present racks as well when Device is 255. One
// buffer serves them all, because Optocore_SendMessage works out the checksum anew after the
// device byte changes.
void Optocore_SendInputMap(int Loop, int Device) {
  uint8_t m[29] = {28, optotype::InputMap, static_cast<uint8_t>(Loop), 255};
  std::memcpy(m + 4, OptocoreInputMap[Loop & 1], 24);
  Optocore_SendMessage(m);
  if (Device == 255)
    ForPresentRackDevices(Loop & 1, [&](int id) {
      m[3] = static_cast<uint8_t>(id);
      Optocore_SendMessage(m);
    });
}

// Byte 4 tells where the loop's blocks begin: 0 for loop index 0, and for index 1 the number of
// blocks the device has on loop 0. The loop 0 map must be built first.
void Optocore_SendInputDistribution(int Loop, int Device) {
  int offset = 0;
  if ((Loop & 1) == 1) {
    int d = OwnDevice(Loop, Device);
    if (OptocoreDeviceSelected(0, d)) d &= ~1;  // the pair's first ID
    if (d >= 0 && d < kOptocoreDevices) offset = OptocoreInputMap[0][d];
  }
  uint8_t m[7] = {6, optotype::InputDistribution, static_cast<uint8_t>(Loop), static_cast<uint8_t>(Device),
                  static_cast<uint8_t>(offset), 0, 0};
  Optocore_SendMessage(m);
}

// Writes the values into OptocoreLoopSetup itself and not only into the message, because
// Optocore_CheckSystemSetup compares the device's answer with that table.
void Optocore_SendSystemSet(int Loop, int Device) {
  Loop &= 1;
  uint8_t* setup = OptocoreLoopSetup[Loop];
  setup[1] = static_cast<uint8_t>(ConsoleSampleFrequency >= 192000 ? 2 : ConsoleSampleFrequency >= 96000 ? 1 : 0);
  // Speed 0 gives 63 blocks and speed 1 gives 126, that is 504 and 1008 channels.
  setup[8] = static_cast<uint8_t>(63 * (setup[0] + 1));
  setup[15] = setup[0];
  uint8_t m[21] = {20, optotype::SystemSet, static_cast<uint8_t>(Loop), 255};
  std::memcpy(m + 4, setup, 16);
  Optocore_SendMessage(m);
  if (Device == 255)
    ForPresentRackDevices(Loop, [&](int id) {
      m[3] = static_cast<uint8_t>(id);
      Optocore_SendMessage(m);
    });
}

namespace {

// The last output slot of a rack device's map: an interface box carries
// fewer cards at high rates when it says so, and its second half (or a
// half without partner) only up to its last card.
int LastMappedOutputSlot(int Rack) {
  const tRackRec& r = RackTable[Rack];
  int last = kRackSlots;
  if (!IsInterfaceBoxType(r.RackType)) return last;
  if (ConsoleSampleFrequency > 80000 && r.DeviceData.SlotData[4] != 0) last = kHighRateBoxLastSlot;
  if (r.RackType == 9 || FindRackByTypeAndPort(r.RackType, r.EnginePort) < 0) {
    // Starts one below the first output slot, so a half without cards ends at 8 and the callers'
    // slot loops do not run.
    int card = kFirstOutputSlot - 1;
    for (int s = kFirstOutputSlot; s <= last; ++s)
      if (HasCard(Rack, s)) card = s;
    last = card;
  }
  return last;
}

// Each entry has the loop flag in its top 4 bits and the channel in the low 12: First 24 with flag
// 1 and 8 channels gives 0x1018 to 0x101F. A negative First fills the block with kNoChannel. The
// buffer fits the largest block, 32 entries, plus the checksum.
void SendBlock(int Loop, int Device, int Start, int c, int LoopFlag, int First) {
  uint8_t m[6 + 2 * 32 + 1] = {static_cast<uint8_t>(6 + 2 * c), optotype::OutputMap, static_cast<uint8_t>(Loop),
                               static_cast<uint8_t>(Device)};
  PutU16BE(m + 4, uint16_t(Start));
  for (int k = 0; k < c; ++k) PutU16BE(m + 6 + 2 * k, uint16_t(First < 0 ? kNoChannel : (LoopFlag << 12) | ((First + k) & 0xFFF)));
  Optocore_SendMessage(m);
}

// Tells the engine which loop channels feed its inputs, one block per mapped input card of both
// loops. Cards without a mapping take up no block, so the starts run on without gaps; each start
// is also kept in FibreChannelStarts.
void SendEngineBlocks(int Loop, int Device) {
  const int c = OptocoreBlockChannels();
  const int engine = OwnDevice(Loop, Device);
  int start = 0;
  for (int r : OptocoreRacks(-1)) {
    if (RackLoop(r) == Loop && RackDevice(r) == engine) continue;
    // The flag marks loop index 1, except when that is the only loop in use, since the engine then
    // knows it as its first.
    const int flag = RackLoop(r) == 1 && PhotonsEnabled != 2 ? 1 : 0;
    for (int s = 1; s < kFirstOutputSlot; ++s) {
      if (!HasCard(r, s) || Feed(r, s) == kUnmapped) continue;
      SendBlock(Loop, Device, start, c, flag, InputPosition(r, s));
      RackTable[r].FibreChannelStarts[s - 1] = static_cast<uint16_t>(start);
      start += c;
    }
  }
}

// Unlike the engine's list, this keeps a place for each output slot up to the last mapped one: a
// slot without a mapped card is sent as kNoChannel. Starts thus follow slot numbers, which
// Optocore_CheckFibreChannels relies on; at 48 kHz slot 11 starts at 16.
void SendRackBlocks(int Loop, int Device) {
  const int c = OptocoreBlockChannels();
  if (RackOnOptocoreDevice(Loop, Device) < 0) return;
  int start = 0;
  for (int r : OptocoreRacks(Loop)) {
    if (RackDevice(r) != Device) continue;
    const int last = LastMappedOutputSlot(r);
    for (int s = kFirstOutputSlot; s <= last; ++s) {
      const bool mapped = HasCard(r, s) && Feed(r, s) != kUnmapped;
      SendBlock(Loop, Device, start, c, 0, mapped ? OutputPosition(r, s) : -1);
      start += c;
    }
  }
}

}  // namespace

void Optocore_SendOutputMapBlocks(int Loop, int Device) {
  Loop &= 1;
  if (Device == 255 || Device < kOptocoreEngines) SendEngineBlocks(Loop, Device);
  if (Device == 255)
    ForPresentRackDevices(Loop, [&](int id) { SendRackBlocks(Loop, id); });
  else if (Device >= kOptocoreEngines)
    SendRackBlocks(Loop, Device);
}

// Asks for blocks with the starts and sizes the senders use, so that a reply covers one card and
// can be compared with it. For racks the start also moves on past slots that are not asked for.
void Optocore_RequestReadBack(int Loop, int Device) {
  Loop &= 1;
  const int c = OptocoreBlockChannels();
  const int d = OwnDevice(Loop, Device);
  auto request = [&](int start) {
    uint8_t m[8] = {7, optotype::RequestOutputMap, static_cast<uint8_t>(Loop), static_cast<uint8_t>(Device)};
    PutU16BE(m + 4, uint16_t(start));
    m[6] = static_cast<uint8_t>(c);
    Optocore_SendMessage(m);
  };
  int start = 0;
  if (d < kOptocoreEngines) {
    const bool own = d == OwnOptocoreDevice(Loop);
    for (int r : OptocoreRacks(-1)) {
      if (RackLoop(r) == Loop && RackDevice(r) == d) continue;
      for (int s = 1; s < kFirstOutputSlot; ++s) {
        if (!HasCard(r, s) || (own && Feed(r, s) == kUnmapped)) continue;
        request(start);
        start += c;
      }
    }
    return;
  }
  for (int r : OptocoreRacks(Loop)) {
    if (RackDevice(r) != d) continue;
    const int last = LastMappedOutputSlot(r);
    for (int s = kFirstOutputSlot; s <= last; ++s) {
      if (HasCard(r, s) && Feed(r, s) != kUnmapped) request(start);
      start += c;
    }
  }
}

// The build must come first, since the map messages carry its results. The pending state is
// cleared once the messages are out, without waiting for an answer; a mismatch reported later sets
// it again through Optocore_RemapRequired.
void Optocore_Remap(int Loop, int Device) {
  Loop &= 1;
  Optocore_BuildChannelMap(Loop);
  Optocore_SendInputMap(Loop, Device);
  Optocore_SendInputDistribution(Loop, Device);
  Optocore_SendOutputMapBlocks(Loop, Device);
  Optocore_SendSystemSet(Loop, Device);
  OptocoreRemapPending[Loop] = 0;
  OptocoreInputRemapPending = false;
  OptocoreRemapNoticeShown = false;
}

// Sends only map blocks, from positions already built, and leaves OptocoreRemapPending alone. With
// a known own ID below 10, no rack gets a message.
void Optocore_SendRackMaps() {
  for (int loop = 0; loop < kOptocoreLoops; ++loop)
    if (OptocoreLoopUsed(loop)) Optocore_SendOutputMapBlocks(loop, OwnOptocoreDevice(loop));
  OptocoreInputRemapPending = false;
  OptocoreRemapNoticeShown = false;
}

// ---- Requests ----

void Optocore_SetRequestMask(int Loop, int Device) {
  constexpr uint32_t all = (1u << kOptocoreDevices) - 1;
  for (int l = 0; l < kOptocoreLoops; ++l) {
    if (Loop != 255 && Loop != l) continue;
    if (Device == 255)
      OptocoreMapRequestMask[l] = all;
    else if (Device >= 0 && Device < kOptocoreDevices)
      OptocoreMapRequestMask[l] |= 1u << Device;
  }
}

// The maps are rebuilt first so that the replies are compared with the present rack table. A
// device is asked when its request bit is set, its requested bit is not, and it is present or the
// own one; an absent device keeps its request bit for a later call.
void Optocore_RequestAllMaps() {
  for (int loop = 0; loop < kOptocoreLoops; ++loop) {
    if (!OptocoreLoopUsed(loop)) continue;
    Optocore_BuildChannelMap(loop);
    for (int id = 0; id < kOptocoreDevices; ++id) {
      const uint32_t bit = 1u << id;
      if (!(OptocoreMapRequestMask[loop] & bit) || (OptocoreMapsRequested[loop] & bit)) continue;
      const bool own = id == OwnOptocoreID[loop];
      if (own || (OptocoreDevices[loop][id].Flags & ofPresent)) Optocore_RequestMaps(loop, own ? 255 : id);
    }
  }
}

void Optocore_RequestMaps(int Loop, int Device) {
  Loop &= 1;
  Log("Requesting Maps from " + std::to_string(Loop) + "." + std::to_string(Device) +
      " polling state = " + std::to_string(OptocorePollState));
  const int d = Device == 255 ? OwnOptocoreID[Loop] : Device;
  Optocore_SendShort(optotype::RequestSignature, Loop, Device);
  Optocore_SendShort(optotype::RequestInputMap, Loop, Device);
  if (d < kOptocoreEngines) Optocore_SendShort(optotype::RequestInputDistribution, Loop, Device);
  // Read-back goes to the own engine and the racks, not to other consoles' engines.
  if (Device == 255 || d == OwnOptocoreID[Loop] || d >= kOptocoreEngines) Optocore_RequestReadBack(Loop, Device);
  if (d >= kOptocoreEngines && d < kOptocoreDevices) {
    const int t = OptocoreDevices[Loop][d].DeviceType;
    if (t != 0 && !(t >= 48 && t <= 67) && t != 255) {
      Optocore_SendShort(optotype::RequestPortSettings, Loop, d);
      RequestAnalogSettings(Loop, d);
    }
  }
  Optocore_SendShort(optotype::RequestSystemSet, Loop, Device);
  if (d >= 0 && d < kOptocoreDevices) {
    OptocoreMapsRequested[Loop] |= 1u << d;
    OptocoreMapRequestMask[Loop] &= ~(1u << d);
  }
}

// ---- Checks ----

void Optocore_CheckSystemSetup(const uint8_t* m) {
  const int loop = m[2] & 1;
  const int device = m[3];
  const bool own = device == 255 || device == OwnOptocoreID[loop];
  if (own) {
    std::memcpy(OptocoreLoopInfo[loop], m + 4, 16);
    if (OptocoreRemapConfirmationPending) {
      OptocoreRemapConfirmationPending = false;
      OptocoreRemapPending[loop] = 0;
      if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
      if (LinkScreenHooks.CheckRemapOptocoreEnabled) LinkScreenHooks.CheckRemapOptocoreEnabled();
    }
  }
  // The device answered.
  const int answered = own ? OwnOptocoreID[loop] : device;
  if (answered < 32) OptocoreSwitchDevices[loop] &= ~(1u << answered);
  // Leaves out the last setup byte, which is just a copy of byte 0.
  if (std::memcmp(m + 4, OptocoreLoopSetup[loop], 15) != 0) {
    Optocore_RemapRequired(loop, device);
    Log("Check SystemSetup failed");
  }
}

void Optocore_CheckAudioInputMap(const uint8_t* m) {
  const int loop = m[2] & 1;
  if (std::memcmp(m + 4, OptocoreInputMap[loop], 24) != 0) {
    Optocore_RemapRequired(loop, m[3]);
    Log("Check AudioInputMap failed");
  }
}

// Tests first that the block is one unbroken run of channels on one loop, then compares its first
// entry with the position worked out for the card. Reply type 160 may have any length, so a
// message without an entry is dropped; L 22 holds (22 - 6) / 2 = 8 entries.
void Optocore_CheckFibreChannels(const uint8_t* m) {
  const int loop = m[2] & 1;
  const int device = m[3];
  const int l = m[0];
  const int entries = (l - 6) / 2;
  if (entries < 1) return;
  const int first = GetU16BE(m + 6);
  for (int k = 1; k < entries; ++k) {
    const int e = GetU16BE(m + 6 + 2 * k);
    // A block of 0xFFFF entries fails here too, because after channel 0xFFF the next one must be
    // 0x000.
    if ((e >> 12) != (first >> 12) || (e & 0xFFF) != (((first & 0xFFF) + k) & 0xFFF)) {
      Optocore_RemapRequired(loop, device);
      Log("CheckFibreChannels failed");
      return;
    }
  }
  const int position = GetU16BE(m + 4);
  const int c = OptocoreBlockChannels();
  const int d = OwnDevice(loop, device);
  auto fail = [&](const char* what, int r, int s, int expected) {
    Optocore_RemapRequired(loop, device, r, s);
    Log(std::string(what) + " failed: port " + std::to_string(r) + " slot " + std::to_string(s) + " type " +
        std::to_string(RackTable[r].RackType) + ", fibre channel: calculated = " + std::to_string(expected) +
        (d < kOptocoreEngines ? " read = " : ", read = ") + std::to_string(first >> 12) + "/" +
        std::to_string(first & 0xFFF));
  };
  if (d < kOptocoreEngines) {
    // Counts as SendEngineBlocks does until the block start is reached: at 48 kHz position 16 is
    // the third mapped input card. A position between two block starts matches no card and ends
    // without a comparison.
    int at = 0;
    for (int r : OptocoreRacks(-1)) {
      if (RackLoop(r) == loop && (RackDevice(r) == d || (OptocoreDeviceSelected(loop, d) && RackDevice(r) == (d ^ 1))))
        continue;
      for (int s = 1; s < kFirstOutputSlot; ++s) {
        if (!HasCard(r, s) || Feed(r, s) == kUnmapped) continue;
        if (at == position) {
          const int flag = RackLoop(r) == 1 && PhotonsEnabled != 2 ? 1 : 0;
          const int expected = InputPosition(r, s);
          if ((first >> 12) != flag || (first & 0xFFF) != expected) fail("TestEngineMap", r, s, expected);
          return;
        }
        at += c;
      }
    }
    return;
  }
  int r = RackOnOptocoreDevice(loop, d);
  if (r < 1) return;
  int at = position;
  const int type = RackTable[r].RackType;
  if (IsRingPairedRackType(type)) {
    // The first half holds positions below 64, the second the rest.
    const bool wantSecond = position >= kSecondHalfPosition;
    // The lookup by device may give either half of the pair, so the other one is fetched when the
    // position belongs to it; with no partner the check ends.
    if (wantSecond != IsSecondHalfRackType(type)) r = FindRackByTypeAndPort(type, RackTable[r].EnginePort);
    if (r < 1) return;
    if (wantSecond) at -= kSecondHalfPosition;
  }
  // At 48 kHz, with c = 8, position 80 in a second half has become 16, and 16 / 8 + 9 is slot 11.
  // At 96 kHz, with c = 16, an offset of 16 is slot 10.
  const int s = ((at % (8 * c)) / c) + kFirstOutputSlot;
  if (s > kRackSlots || Feed(r, s) == kUnmapped) return;
  const int expected = OutputPosition(r, s);
  if ((first >> 12) != 0 || (first & 0xFFF) != expected) fail("TestRackMap", r, s, expected);
}

std::string OptocoreRemapNoticeText(int Loop, int Device, int Rack, int Slot) {
  const bool own = Device == 255 || Device == OwnOptocoreID[Loop & 1];
  int named = own ? OwnOptocoreID[Loop & 1] : Device;
  int rack = -1;
  if (own && Rack > 0) {
    named = RackDevice(Rack);
    rack = Rack;
  } else if (!own) {
    rack = RackOnOptocoreDevice(Loop, Device);
  }
  std::string t = "Remap Optocore Required\r\nOptocore configuration ";
  if (named != OwnOptocoreID[Loop & 1]) {
    char id[16];
    // Both numbers count from 1 in the notice: loop index 1, device 11 reads 2.12.
    std::snprintf(id, sizeof id, "%d.%02d", (Loop & 1) + 1, named + 1);
    t += "for device ID " + std::string(id) + " ";
    if (rack >= 0) t += "(" + RackNumberName(rack) + ") ";
    if (Slot >= kFirstOutputSlot && Slot <= kRackSlots)
      t += "output card " + std::to_string(Slot - 8) + "\r\n";
    else if (Slot >= 1 && Slot < kFirstOutputSlot)
      t += "input card " + std::to_string(Slot) + "\r\n";
  }
  t += "does not match the Audio I/O for this session.\r\n";
  if (own && Slot != 0)
    t += "Please press Remap Inputs on the Audio I/O panel to reconfigure this console's optical inputs.";
  else
    t += "Please press Remap All Optocore on the Audio I/O panel to reconfigure all optically connected devices.";
  return t;
}

// Decides whether to warn before it sets the device's bit, so the first mismatch of a loop warns
// and later ones stay quiet until the mask is cleared. A mismatch of one card at the own engine
// sets no bit and goes by OptocoreRemapNoticeShown, as its notice asks for Remap Inputs alone.
void Optocore_RemapRequired(int Loop, int Device, int Rack, int Slot) {
  if (OptocoreVersion == kOptocoreOldVersion) return;
  Loop &= 1;
  const bool own = Device == 255 || Device == OwnOptocoreID[Loop];
  bool show;
  if (own && Slot != 0) {
    show = !OptocoreRemapNoticeShown && OptocoreRemapPending[Loop] == 0;
    OptocoreRemapNoticeShown = true;
  } else {
    show = OptocoreRemapPending[Loop] == 0;
    const int d = own ? OwnOptocoreID[Loop] : Device;
    if (d >= 0 && d < 32) OptocoreRemapPending[Loop] |= 1u << d;
  }
  if (OptocoreRacks(-1).empty()) show = false;
  if (show && ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning(OptocoreRemapNoticeText(Loop, Device, Rack, Slot), 0, nullptr);
}

// ---- Capacity ----

bool CheckEngineIOLimits(tEngineIOLimits& x) {
  x = tEngineIOLimits();
  int engineInputs = 0;
  int engineOutputs[kOptocoreDevices] = {};
  for (int r = 1; r < kRackCount; ++r) {
    const int loop = RackLoop(r);
    if (RackTable[r].ChannelMode == 0 || loop < 0) continue;
    for (int s = 1; s <= kRackSlots; ++s) {
      if (!HasCard(r, s)) continue;
      if (s < kFirstOutputSlot) {
        x.LoopInputs[loop] += 8;
        if (Feed(r, s) != kUnmapped) engineInputs += 8;
      } else if (Feed(r, s) < kOptocoreDevices) {
        x.LoopOutputs[loop] += 8;
        engineOutputs[Feed(r, s)] += 8;
      }
    }
  }
  const int limit = ConsoleSampleFrequency <= 160000 ? kEngineLimit : kEngineLimitHighRate;
  const int own = OwnOptocoreDevice(0);
  x.FreeEngineInputs = limit - engineInputs;
  x.FreeEngineOutputs = limit - (own >= 0 && own < kOptocoreDevices ? engineOutputs[own] : 0);
  // Rounds up to whole cards: at the limit of 252, 33 input cards need 264 channels, so the free
  // value is -12 and (12 + 7) / 8 = 2 cards must go.
  const int nIn = (-x.FreeEngineInputs + 7) / 8;
  const int nOut = (-x.FreeEngineOutputs + 7) / 8;
  if (x.FreeEngineInputs < 0 && x.FreeEngineOutputs < 0)
    x.Message = "Engine inputs and outputs exceeded. You need to remove " + std::to_string(nIn) + " input card" +
                Plural(nIn) + " and " + std::to_string(nOut) + " output card" + Plural(nOut);
  else if (x.FreeEngineInputs < 0)
    x.Message = "Engine inputs exceeded. You need to remove " + std::to_string(nIn) + " card" + Plural(nIn);
  else if (x.FreeEngineOutputs < 0)
    x.Message = "Engine outputs exceeded. You need to remove " + std::to_string(nOut) + " card" + Plural(nOut);
  const bool oneGb = OptocoreLoopSetup[0][0] == 0;
  int capacity = ConsoleSampleFrequency <= 80000 ? 512 : ConsoleSampleFrequency <= 160000 ? 256 : 128;
  if (!oneGb) capacity *= 2;
  // One block of 8 is held back and 504 is the most: 48 kHz gives 504 at either speed, 96 kHz 248
  // at 1 Gb and 504 at 2 Gb, 192 kHz 120 and 248.
  capacity = std::min(capacity - 8, 504);
  bool fits = x.FreeEngineInputs >= 0 && x.FreeEngineOutputs >= 0;
  for (int loop = 0; loop < kOptocoreLoops; ++loop) {
    x.FreeLoop[loop] = capacity - x.LoopInputs[loop] - x.LoopOutputs[loop];
    if (x.FreeLoop[loop] >= 0) continue;
    fits = false;
    if (!x.Message.empty()) continue;
    const int n = (-x.FreeLoop[loop] + 7) / 8;
    x.Message = "Maximum inputs and outputs exceeded on Loop " + std::to_string(loop + 1) + ". You need to remove " +
                std::to_string(n) + " card" + Plural(n);
    if (oneGb) x.Message += " or switch to 2Gb";
  }
  return fits;
}
