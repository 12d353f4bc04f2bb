/*
 * Turns requests into checksummed device messages for the engine and takes the replies back in,
 * with one record kept per device and loop. The senders build a buffer whose byte 0 is the length
 * L and hand it to Optocore_SendMessage, which adds the checksum and passes the bytes on. Replies
 * enter through Optocore_ReceiveMessage, which tests them against the type table and calls a
 * handler by message type. The queries after that send nothing: they answer from OptocoreDevices,
 * OwnOptocoreID and the loop setups, and much of the pairing logic rests on an engine's partner
 * being its ID xor 1.
 */
#include "links/io/Optocore.h"

#include <cstdio>
#include <cstring>

#include "core/lib/Log.h"
#include "core/model/ModelHooks.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "core/model/RackTable.h"

tOptocoreDeviceRec OptocoreDevices[kOptocoreLoops][kOptocoreDevices];
uint8_t OwnOptocoreID[kOptocoreLoops] = {0, 0};
uint8_t OptocoreLoopInfo[kOptocoreLoops][16] = {};
uint8_t OptocoreLoopSetup[kOptocoreLoops][16] = {};
uint32_t OptocoreRemapPending[kOptocoreLoops] = {};
bool OptocoreInputRemapPending = false;
bool OptocorePolling = false;
bool OptocoreMessageLogging = false;
int OptocoreMessagesReceived = 0;

namespace {

// Runs ClearOptocoreTables during static initialisation. It stands below the tables because
// objects of one source file are initialised in the order of their definitions, so the records
// exist before their defaults are written.
struct InitTables {
  InitTables() { ClearOptocoreTables(); }
} initTables;

// Out is the length L of a message of this type when the console sends it, In the length L that a
// reply must have. Neither counts the checksum byte.
struct tTypeInfo {
  uint8_t Type;
  int8_t Out;
  int8_t In;
  const char* Name;
};

constexpr tTypeInfo kTypes[] = {
    {0, 8, 4, "Dev ID "},    {1, 5, 4, "Clk Src"},    {2, 5, 4, "DevMode"},    {3, 5, 4, "Act/SBy"},
    {16, 7, 7, "Ana Set"},   {17, 7, 7, "AnaGain"},   {18, 7, 7, "AnaPhan"},   {32, 8, 7, "AOutMap"},
    {33, 8, 7, "AOutMap"},   {36, 6, 4, "AInDist"},   {96, 20, 4, "Sys Set"},  {100, 28, 4, "AInpMap"},
    {128, 4, 5, "Dev ID "},  {129, 4, 5, "Clk Src"},  {130, 4, 5, "DevMode"},  {133, 4, 20, "PortSet"},
    {144, 7, 7, "Ana Set"},  {160, 7, 8, "AOutMap"},  {161, 7, 8, "AOutMap"},  {164, 4, 6, "AInDist"},
    {224, 4, 20, "Sys Set"}, {228, 4, 28, "AInpMap"}, {240, 4, 13, "Dev Sig"}, {241, 4, 10, "Status "},
    {242, 4, 8, "Status "},
};

// Returns null for a type that is not listed, such as ReadOutputMapBack (192), which the receiver
// accepts only through AnyLength.
const tTypeInfo* TypeInfo(int Type) {
  for (const auto& t : kTypes)
    if (t.Type == Type) return &t;
  return nullptr;
}

// Adds the l bytes from the length byte on and keeps the low 8 bits. The request 4, 241, 1, 12
// sums to 258, so its checksum is 2.
uint8_t Checksum(const uint8_t* m, int l) {
  uint8_t sum = 0;
  for (int i = 0; i < l; ++i) sum = static_cast<uint8_t>(sum + m[i]);
  return sum;
}

bool EventLogging() { return Logging.Optocore.load(); }
bool MessageLines() { return EventLogging() && OptocoreMessageLogging; }

// Replies of these types carry their own lengths.
bool AnyLength(int Type) {
  return Type == optotype::AnalogSettings || Type == optotype::RequestAnalogSettings ||
         Type == optotype::RequestOutputMap || Type == optotype::ReadOutputMapBack;
}

}  // namespace

void InstallOptocoreLink() {
  EngineLinkHooks.SendToOptocoreLoops = [](int loop, int device, int value) { Optocore_SendToLoops(loop, device, value); };
  ModelLinkHooks.OwnOptocoreID = [](int loop) { return loop == 0 || loop == 1 ? int(OwnOptocoreID[loop]) : 255; };
}

void ClearOptocoreTables() {
  for (int l = 0; l < kOptocoreLoops; ++l) {
    for (int d = 0; d < kOptocoreDevices; ++d) {
      tOptocoreDeviceRec& r = OptocoreDevices[l][d];
      r = tOptocoreDeviceRec();
      r.Loop = static_cast<uint8_t>(l);
      r.DeviceID = static_cast<uint8_t>(d);
      // 0xFFFF carries card code 255, which OptocoreSlotCardKind turns into 0, so a rack that has
      // not reported yet reads as empty.
      for (auto& s : r.SlotDescriptors) s = 0xFFFF;
    }
    std::memset(OptocoreLoopSetup[l], 0, sizeof OptocoreLoopSetup[l]);
    std::memset(OptocoreLoopInfo[l], 0, sizeof OptocoreLoopInfo[l]);
    OptocoreLoopSetup[l][3] = 0x1F;  // engine pairs 0/1 to 8/9 redundant
    // Matches what Optocore_SendSystemSet works out for speed 0: 63 * (0 + 1).
    OptocoreLoopSetup[l][8] = 63;
    OptocoreRemapPending[l] = 0;
  }
  OptocoreInputRemapPending = false;
}

int OptocoreMessageLength(int Type) {
  const tTypeInfo* t = TypeInfo(Type);
  return t ? t->Out : -1;
}

int OptocoreReplyLength(int Type) {
  const tTypeInfo* t = TypeInfo(Type);
  return t ? t->In : -1;
}

std::string OptocoreMessageName(int Type) {
  const tTypeInfo* t = TypeInfo(Type);
  return t ? t->Name : "";
}

// Changes the buffer in place: the loop byte may be rewritten and the checksum goes to m[L]. The
// buffer needs L + 1 writable bytes, which is why the callers declare one byte more than the
// length they put in byte 0.
void Optocore_SendMessage(uint8_t* m) {
  const int l = m[0];
  if (PhotonsEnabled == 2 && l >= 3 && m[2] == 1) m[2] = 0;  // the engine knows loop 2 as its first
  if (l > kOptocoreMaxLength) {
    // The devices would take the tail for the next message: never sent.
    LogLine("*** Length Error: Optocore_SendMessage " + std::to_string(l));
    return;
  }
  // The sum is taken after the loop byte was changed; taken before, it would not match the bytes
  // that go out.
  m[l] = Checksum(m, l);
  tEngineHeader h;
  Engine_SetHeader(engineid::OptocoreMessage, engineid::OptocoreBand, 0, 0, h);
  Engine_SendData(h, m, l + 1, false);
  if (MessageLines()) LogOptocoreMessage("out", m);
}

void OptocoreSetChecksum(uint8_t* m) { m[m[0]] = Checksum(m, m[0]); }

void Optocore_SendShort(int Type, int Loop, int Device) {
  uint8_t m[5] = {4, static_cast<uint8_t>(Type), static_cast<uint8_t>(Loop), static_cast<uint8_t>(Device), 0};
  Optocore_SendMessage(m);
}

void Optocore_SendToLoops(int Loop, int Device, int Value) {
  uint8_t m[6] = {5, optotype::DeviceMode, static_cast<uint8_t>(Loop), static_cast<uint8_t>(Device),
                  static_cast<uint8_t>(Value), 0};
  Optocore_SendMessage(m);
}

void Optocore_BroadcastIdentity(int Value) {
  for (int loop = 0; loop < kOptocoreLoops; ++loop) {
    const auto v = static_cast<uint8_t>(Value);
    uint8_t m[9] = {8, optotype::DeviceID, static_cast<uint8_t>(loop), 255, v, static_cast<uint8_t>(~v), 0x55, 0xAA, 0};
    Optocore_SendMessage(m);
  }
}

std::string OptocoreMessageLine(const std::string& Direction, const uint8_t* m) {
  std::string s = "Opt " + Direction + " ";
  const int l = m[0];
  if (l == 0) return s + "NAK";
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.2x  %.2x=%s  ID=%.2x/%.2x  %.2x", l, m[1], OptocoreMessageName(m[1]).c_str(), m[2],
                m[3], m[4]);
  s += buf;
  for (int i = 5; i <= l; ++i) {
    std::snprintf(buf, sizeof buf, " %.2x", m[i]);
    s += buf;
  }
  return s;
}

void LogOptocoreMessage(const std::string& Direction, const uint8_t* m) {
  SendLogText(OptocoreMessageLine(Direction, m));
}

// Tests in this order: a NAK (length byte 0), completeness, checksum, then the length for the
// type. A message that fails one of them is dropped before it is counted or reaches a handler. The
// rest works on a copy, since the loop byte may be rewritten and Message is const.
void Optocore_ReceiveMessage(int PortID, const uint8_t* Message, int Length, bool ViaChat) {
  if (!Message || Length < 1) return;
  const int l = Message[0];
  const std::string via = ViaChat ? "1" : "0";
  if (l == 0) {
    SendLogText("Optocore NAK received (" + via + ")");
    return;
  }
  // A message shorter than it says, or without its header, is damaged.
  const bool whole = l >= 4 && l + 1 <= Length;
  if (whole && MessageLines()) LogOptocoreMessage("in ", Message);
  if (whole && Checksum(Message, l) != Message[l]) {
    if (EventLogging() || Logging.EngineErrors) SendLogText("Optocore checksum error received (" + via + ")");
    return;
  }
  // A damaged message gets type -1, which no table entry has, so it ends up in the invalid-message
  // log below.
  const int type = whole ? Message[1] : -1;
  const int in = OptocoreReplyLength(type);
  // Signature replies may have L 13 or 15; the other types with a fixed length must match the
  // table.
  const bool lengthOK =
      whole && (AnyLength(type) || (in >= 0 && l == in) || (type == optotype::RequestSignature && l == in + 2));
  if (!lengthOK) {
    if (EventLogging() || Logging.EngineErrors) {
      std::string s = "Optocore invalid message received";
      if (ViaChat) s += " via Chat";
      char buf[8];
      for (int i = 0; i <= l && i < Length; ++i) {
        std::snprintf(buf, sizeof buf, " %.2X", Message[i]);
        s += buf;
      }
      SendLogText(s);
    }
    return;
  }
  uint8_t m[256] = {};
  std::memcpy(m, Message, static_cast<size_t>(l + 1));
  // A message passed on by another console counts for the loop of the port it arrived on, not for
  // the loop its sender wrote.
  if (ViaChat) m[2] = IsOptocoreLoop2(PortID) ? 1 : 0;
  // Undoes the loop change of Optocore_SendMessage: when only loop 2 is in use, its messages come
  // in marked as the first loop. The checksum byte grows by one along with the loop byte.
  if (PhotonsEnabled == 2 && m[2] == 0) {
    m[2] = 1;
    m[l] = static_cast<uint8_t>(m[l] + 1);
  }
  ++OptocoreMessagesReceived;
  const int loop = m[2] > 1 && m[2] != 255 ? 0 : m[2];
  const int device = m[3];
  switch (type) {
    case optotype::AnalogSettings:
      if (!ViaChat) break;
      Optocore_ReceiveControl(m);
      // The console that polls tells the rack itself.
      if (OptocorePollState == pollstate::Polling && device < kOptocoreDevices &&
          (OptocoreDevices[loop][device].Flags & ofPresent))
        Optocore_SendMessage(m);
      break;
    case optotype::RequestDeviceMode: Optocore_SwitchedByOther(loop, device, m[4]); break;
    case optotype::RequestPortSettings: Optocore_ReceiveMap(m); break;
    case optotype::RequestAnalogSettings: Optocore_ReceiveControl(m); break;
    case optotype::RequestOutputMap:
    case optotype::RequestOutputMap2: Optocore_CheckFibreChannels(m); break;
    case optotype::RequestSystemSet: Optocore_CheckSystemSetup(m); break;
    case optotype::RequestInputMap: Optocore_CheckAudioInputMap(m); break;
    case optotype::RequestSignature:
      Optocore_ReceiveDeviceInfo(m);
      // Other consoles hear of a single device's signature too.
      if (!ViaChat && device != 255) Optocore_SendToConsoles(m);
      break;
    case optotype::RequestStatus: Optocore_ReceiveStatus(m); break;
    case optotype::RequestOldStatus: Optocore_StatusChanged(m); break;
    default: break;  // accepted and ignored
  }
}

tOptocoreDeviceRec* OptocoreDevice(int Loop, int ID) {
  if (Loop == 255) {
    Loop = 0;
    ID = OwnOptocoreID[0];
  } else if (Loop > 1 || Loop < 0) {
    Loop = 0;
  }
  // This test must come before the one for IDs above 23, or these racks would be taken for the own
  // device. ID 49 becomes record 5.
  if (ID >= 48 && ID <= 51) {
    ID -= 44;
  } else if (ID > 23 || ID < 0) {
    ID = OwnOptocoreID[Loop];
  }
  if (ID == 255 || ID < 0 || ID >= kOptocoreDevices) return nullptr;
  return &OptocoreDevices[Loop][ID];
}

tOptocoreDeviceRec* RackOptocoreDevice(int Rack) {
  if (Rack < 0 || Rack >= kRackCount) return nullptr;
  const int port = RackTable[Rack].EnginePort;
  const bool loop1 = port >= 128 && port <= 151;
  const bool loop2 = port >= 192 && port <= 215;
  if (!loop1 && !loop2) return nullptr;
  return &OptocoreDevices[loop2 ? 1 : 0][OptocoreDeviceID(port)];
}

// For the current version this is the inverse of OptocoreDeviceID: loop index 1, device 10 gives
// port 202. The older version spaces its loops 128 apart and puts records 4 to 7 at 16 to 19
// within a loop, so loop index 0, record 4 is port 144; IDs above 7 give 0 there.
int OptocoreDeviceIndex(int Loop, int ID) {
  if (OptocoreVersion > kOptocoreOldVersion) return 128 + 64 * Loop + ID;
  if (ID >= 0 && ID <= 3) return 128 * (Loop + 1) + ID;
  if (ID >= 4 && ID <= 7) return 128 * (Loop + 1) + ID + 12;
  return 0;
}

int RackOnOptocoreDevice(int Loop, int ID) { return RackOnEnginePort(OptocoreDeviceIndex(Loop, ID)); }

void MarkOptocoreRackUsed(int Rack) {
  if (OptocoreVersion <= kOptocoreOldVersion || Rack < 0 || Rack >= kRackCount) return;
  const int port = RackTable[Rack].EnginePort;
  if (!IsOptocorePort(port)) return;
  const int id = OptocoreDeviceID(port);
  if (id >= 0 && id < 32) OptocoreRemapPending[IsOptocoreLoop2(port) ? 1 : 0] |= 1u << id;
}

bool OptocoreKnownConsole(int PortID) {
  if (PortID < 128 || PortID > 255) return false;
  const int id = OptocoreDeviceID(PortID);
  if (id < 0 || id >= kOptocoreDevices) return false;
  const tOptocoreDeviceRec& r = OptocoreDevices[IsOptocoreLoop2(PortID) ? 1 : 0][id];
  return r.DeviceType == kOptocoreConsoleEngine && (r.Flags & ofPresent);
}

bool OptocoreLoopAllOK(int Loop) {
  bool any = false;
  for (const auto& r : OptocoreDevices[Loop]) {
    if (!(r.Flags & ofPresent)) continue;
    any = true;
    if (!(r.Flags & ofStatusOK)) return false;
  }
  return any;
}

uint32_t OptocoreLoopMask(int Loop) {
  uint32_t mask = 0;
  for (int d = 0; d < kOptocoreDevices; ++d) {
    const uint8_t f = OptocoreDevices[Loop][d].Flags;
    if ((f & ofPresent) && !(f & ofStatusOK)) mask |= 1u << d;
  }
  return mask;
}

// One bit serves an even ID and the odd one after it. The default 0x1F in byte 3 selects IDs 0 to
// 9: ID 9 tests bit 4, which is set, and ID 10 bit 5, which is clear. IDs 16 to 31 test byte 2.
bool OptocoreDeviceSelected(int Loop, int ID) {
  if (Loop < 0 || Loop > 1) Loop = 0;
  if (ID >= 0 && ID <= 15) return OptocoreLoopSetup[Loop][3] >> (ID / 2) & 1;
  if (ID >= 16 && ID <= 31) return OptocoreLoopSetup[Loop][2] >> (ID / 2 - 8) & 1;
  return false;
}

bool OptocoreIsPartner(int Loop, int ID) {
  return OptocoreDeviceSelected(Loop, ID) && ID == (OwnOptocoreID[0] ^ 1);
}

// Signature begins at record offset 3, so index 4 is offset 7. Only these four bytes are compared;
// the presence flags are not looked at.
bool OptocoreMirrorMatches(int ID) {
  if (!OptocoreDualLoop() || ID < 0 || ID >= kOptocoreDevices) return false;
  // Record offsets 7 to 10 identify the unit.
  return std::memcmp(OptocoreDevices[0][ID].Signature + 4, OptocoreDevices[1][ID].Signature + 4, 4) == 0;
}

// A selected pair goes by its even ID, so own ID 5 gives 4; unselected, it stays 5. An unknown ID
// comes back as 255, so test the range before using the result as an index.
int OwnOptocoreDevice(int Loop) {
  const int own = OwnOptocoreID[0];
  return OptocoreDeviceSelected(Loop, own) ? own & ~1 : own;
}

bool OptocoreMirrorPresent(int Loop) {
  Loop &= 1;
  const int own = OwnOptocoreID[0];
  if (own >= kOptocoreDevices || !OptocoreDeviceSelected(Loop, own)) return false;
  const tOptocoreDeviceRec& partner = OptocoreDevices[Loop][own ^ 1];
  return partner.DeviceType == kOptocoreConsoleEngine && OptocoreDeviceOnline(partner.Flags);
}

// With both halves on line and neither marked active, the even ID gets true and the odd one false,
// so just one of them is chosen.
bool OptocorePairDecision(const tOptocoreDeviceRec& Rec) {
  if (!OptocoreDeviceOnline(Rec.Flags)) return false;
  const int id = Rec.DeviceID;
  if (id >= kOptocoreDevices) return true;
  const tOptocoreDeviceRec& partner = OptocoreDevices[Rec.Loop & 1][id ^ 1];
  if (!OptocoreDeviceOnline(partner.Flags)) return true;
  if (id % 2 == 0) return !(partner.Flags & ofActiveHalf);
  return (Rec.Flags & ofActiveHalf) && !(partner.Flags & ofActiveHalf);
}

bool OptocoreNoTimeslice() {
  const int own = OwnOptocoreID[0];
  for (int l = 0; l < kOptocoreLoops; ++l)
    for (int d = 0; d < own && d < kOptocoreDevices; ++d)
      if ((OptocoreDevices[l][d].Flags & (ofPresent | ofRunning)) == (ofPresent | ofRunning)) return false;
  return true;
}

// Racks do not count, since only engine IDs 0 to 9 are searched. With own ID 5, records 4 and 5
// are passed over as this console's pair.
bool OptocoreLoopSingleConsole(int Loop) {
  const int pair = OwnOptocoreID[0] & ~1;
  for (int d = 0; d < kOptocoreEngines; ++d)
    if ((d & ~1) != pair && (OptocoreDevices[Loop][d].Flags & ofPresent)) return false;
  return true;
}

// The low byte of the descriptor is a card code, bits 8 to 11 are the flag of the lower half and
// bits 12 to 15 that of the upper. Word 0x5000 has code 0, lower flag 0 and upper flag 5: the
// lower half becomes 4, the upper 3, and the result 0x0304. An unlisted code, or a rack without a
// record, gives 0.
uint16_t OptocoreSlotCardKind(int Rack, int SlotIndex) {
  const tOptocoreDeviceRec* r = RackOptocoreDevice(Rack);
  if (!r || SlotIndex < 0 || SlotIndex > 7) return 0;
  const uint16_t w = r->SlotDescriptors[SlotIndex];
  const int k = w & 0xFF;
  const int f1 = w >> 8 & 0xF;
  const int f2 = w >> 12 & 0xF;
  // A half with flag 0 takes the first code, with flag 5 the second.
  auto half = [](int f, int x, int y) { return f == 0 ? x : f == 5 ? y : 0; };
  const int t = r->DeviceType;
  // For code 1 these device types give 35 where the others give 24.
  const int boxIn = t == 33 || t == 35 || t == 37 || t == 146 || t == 149 ? 35 : 24;
  int hi = 0, lo = 0;
  switch (k) {
    case 0:
    case 3: hi = half(f2, 4, 3), lo = half(f1, 4, 3); break;
    case 1: hi = half(f2, boxIn, 1), lo = half(f1, boxIn, 1); break;
    case 2: hi = half(f2, 22, 1), lo = half(f1, 22, 1); break;
    case 4: hi = 22, lo = half(f1, 4, 3); break;
    case 5: hi = 21, lo = half(f1, 4, 3); break;
    case 6: hi = 1, lo = half(f1, 4, 3); break;
    case 7:
    case 8: hi = 22, lo = 22; break;
    case 9: hi = 21, lo = 22; break;
    case 10: hi = 1, lo = 22; break;
    case 11: hi = 21, lo = 21; break;
    case 12: hi = 1, lo = 21; break;
    case 13: hi = 1, lo = 1; break;
    case 15: lo = 22; break;
    case 16: lo = 21; break;
    case 17: lo = 1; break;
    default: break;
  }
  return static_cast<uint16_t>(hi << 8 | lo);
}

// These are record offsets 5 and 6, high byte first: bytes 1 and 4 give 0x0104, that is 260.
int OptocoreDeviceVersion(const tOptocoreDeviceRec& Rec) { return Rec.Signature[2] << 8 | Rec.Signature[3]; }

std::string OptocoreLoopSpeedName(int Loop) {
  switch (OptocoreLoopInfo[Loop & 1][0]) {
    case 0: return "1Gb";
    case 1: return "2Gb";
    default: return "err";
  }
}

std::string OptocoreSampleRateName(int Loop) {
  switch (OptocoreLoopInfo[Loop & 1][1]) {
    case 0: return "48kHz";
    case 1: return "96kHz";
    case 2: return "192kHz";
    case 4: return "44.1kHz";
    case 5: return "88.2k";
    case 6: return "176.4k";
    default: return "err";
  }
}

std::string OptocoreDeviceTypeName(int Type) {
  switch (Type) {
    case 0: return "";
    case 32: return "Stage 32";
    case 33: return "Stage 33";
    case 34: return "Dual 34";
    case 35: return "Dual 35";
    case 36: return "Dual 36";
    case 37: return "Dual 37";
    case 48: return "Rack";
    case 49: return "Rack 49";
    case 50: return "Rack 50";
    case 51: return "Rack 51";
    case 64: return "DSP 64";
    case 65: return "Console";
    case 66: return "DSP 66";
    case 67: return "DSP 67";
    case 68: return "DSP 68";
    case 80: return "Router 80";
    case 81: return "Router 81";
    case 82: return "Router 82";
    case 84: return "Router 84";
    case 86: return "Router 86";
    case 96: return "MADI 96";
    case 97: return "MADI 97";
    case 98: return "MADI 98";
    case 112: return "Bridge 112";
    case 113: return "Bridge 113";
    case 144: return "Box 144";
    case 145: return "Box 145";
    case 146: return "Box 146";
    case 148: return "Box 148";
    case 149: return "Box 149";
    default: return std::to_string(Type) + "?";
  }
}

// PhotonsEnabled is read as a bit mask, so 2 gives false for loop index 0 and true for index 1.
bool OptocoreLoopUsed(int Loop) { return (PhotonsEnabled >> (Loop & 1)) & 1; }

bool OptocoreDualLoop() { return PhotonsEnabled == 3; }
