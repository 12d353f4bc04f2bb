/*
 * Keeps what is known about the devices on the engine's ports, converts port IDs to type and
 * number and back, and queues control values for the slow devices. A device is read from a stream
 * as a 12-byte head followed by one type byte per input and per output, and its counts must match
 * its type arrays. The lists find devices by a two-byte port key inside each device, so a device
 * must leave its list before its port changes. The control queue holds one record per socket and
 * parameter, marks it pending when a value arrives and clears the mark when the record is handed
 * out.
 */
#include "core/model/IODevices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/lib/Exceptions.h"
#include "core/lib/ByteOrder.h"
#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleRoutines.h"
#include "core/engine/EngineHooks.h"
#include "core/model/ConsoleTypes.h"

// Null until SessionDeviceList creates it or LoadIODeviceList fills it. A load replaces the whole
// list, so references and device pointers taken earlier must not be kept across it.
std::unique_ptr<tIODeviceList> SessionIODevices;
std::unique_ptr<tIODeviceList> DiscoveredIODevices;

namespace {

// Codes without a name hold empty strings rather than null, because the lookups build a
// std::string straight from these pointers.
struct TypeName {
  const char* Name;
  const char* Short;
};

// Codes 0 to 85; the models of the maker and of others carry our own names.
const TypeName kTypeNames[SocketTypeCode::LastNamed + 1] = {
    {"Misc", ""},         {"Line out", "dac"},  {"Mic/Lin", "adc"},   {"AES out", "aeso"},
    {"AES in", "aesi"},   {"Tdif", "tdif"},     {"Adat", "adat"},     {"AES i/o", "aesio"},
    {"Aviom", "aviom"},   {"Ether", "ether"},   {"AES42", "aes42"},   {"HDSDI", "hdsdi"},
    {"Dante", "dante"},   {"Stage", "stage"},   {"Transform", "trans"}, {"", ""},
    {"", ""},             {"", ""},             {"", ""},             {"", ""},
    {"KLANG", "klang"},   {"Line in", "lin"},   {"Mic", "mic"},       {"Opto rk", "optork"},
    {"Opto io", "optoio"}, {"MADI", "madi"},    {"Con", "con"},       {"Video", "video"},
    {"Waves", "wav"},     {"Con Send", "con"},  {"Con Rcv", "con"},   {"Dual A", "duala"},
    {"Dual B", "dualb"},  {"MADI", "madi64"},   {"Opto mic", "optomic"}, {"Opto 64", "opto64"},
    {"Opto mic", "optomic"}, {"Dual A", "duala"}, {"Dual B", "dualb"}, {"USB", "usb"},
    {"MADI", "madi"},     {"Line in", "adc"},   {"Line out", "dac"},  {"AES", "aes"},
    {"MADIcat5", "madi"}, {"Waves", "wav"},     {"Aviom", "aviom"},   {"Dante", "dante"},
    {"Optocore", "opto"}, {"Net io", "netio"},  {"Mic", "mic"},       {"Nerida", "nerida"},
    {"Net mic", "netmic"}, {"AMM", "amm"},      {"ME", "me"},         {"", ""},
    {"KLANG", "klang"},   {"AVB", "avb"},       {"", ""},             {"", ""},
    {"", ""},             {"", ""},             {"", ""},             {"", ""},
    {"", ""},             {"", ""},             {"", ""},             {"", ""},
    {"", ""},             {"", ""},             {"", ""},             {"", ""},
    {"", ""},             {"", ""},             {"", ""},             {"", ""},
    {"", ""},             {"", ""},             {"", ""},             {"Nerida", "nerida"},
    {"Mic pre", "micpre"}, {"Line pre", "linpre"}, {"Mic 10", "mic10"}, {"Line 10", "lin10"},
    {"Mic 10", "mic10"},  {"Nerida m", "neridam"},
};


// Value and pending mark stay out of the comparison, so both can be rewritten in place without
// moving a record. Socket 3, parameter 5 compares as 0x00030500.
int CompareControlKeys(const void* a, const void* b) {
  const auto* x = static_cast<const tIODeviceControlRec*>(a);
  const auto* y = static_cast<const tIODeviceControlRec*>(b);
  // The first word without its message byte: socket, then parameter.
  const uint32_t kx = uint32_t(x->SocketNumber) << 16 | uint32_t(x->ParameterID) << 8;
  const uint32_t ky = uint32_t(y->SocketNumber) << 16 | uint32_t(y->ParameterID) << 8;
  return kx < ky ? -1 : kx > ky ? 1 : 0;
}

// A key is the port number byte followed by the port type byte.
uint16_t PortKeyAt(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  // Built from single bytes, so it needs no alignment and works for a device's own fields as well
  // as for the two-byte array that IODeviceOnPort makes. Type 2, number 3 gives 0x0203.
  return uint16_t(b[1] << 8 | b[0]);
}

// The type is the high byte, so devices are ordered by port type first and by number within a
// type.
int ComparePortKeys(const void* a, const void* b) {
  const uint16_t x = PortKeyAt(a), y = PortKeyAt(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Both ends are inclusive and are clipped to the sockets that exist, so a range wholly outside
// them counts as all zero.
bool AllZero(const std::vector<uint8_t>& v, int from, int to) {
  for (int i = std::max(from, 0); i <= to && i < int(v.size()); ++i)
    if (v[size_t(i)] != 0) return false;
  return true;
}

// Gives -1 when there are no sockets. With sockets, 0 can mean that only the first is used or that
// none is: {0, 0, 5, 0} gives 2, {0, 0} gives 0.
int MaxUsed(const std::vector<uint8_t>& v) {
  if (v.empty()) return -1;
  int i = int(v.size()) - 1;
  while (i > 0 && v[size_t(i)] == 0) --i;
  return i;
}

// A report of 2 leaves the direction open, so the held type decides: held 21 stays 21, held 0
// becomes 22. Any other reported type is taken as it is.
uint8_t MicOrLine(uint8_t held, uint8_t aType) {
  if (aType != SocketTypeCode::MicLine) return aType;
  return held == SocketTypeCode::LineIn ? SocketTypeCode::LineIn : SocketTypeCode::Mic;
}

// The stored head is little-endian; the port key overlays number and type.
void PackRec(const tIODeviceDataRec& r, uint8_t* b) {
  // Byte 9, the filler, is never written below, so this clearing makes equal records give equal
  // bytes.
  std::memset(b, 0, kIODeviceDataRecBytes);
  for (int k = 0; k < 4; ++k) {
    // Shifted as unsigned, lowest byte first: 300 is stored as 2C 01 00 00.
    b[k] = uint8_t(uint32_t(r.InputCount) >> (8 * k));
    b[4 + k] = uint8_t(uint32_t(r.OutputCount) >> (8 * k));
  }
  b[8] = r.DeviceType;
  b[10] = r.PortNumber;
  b[11] = r.PortType;
}

tIODeviceDataRec UnpackRec(const uint8_t* b) {
  tIODeviceDataRec r;
  uint32_t in = 0, out = 0;
  for (int k = 0; k < 4; ++k) {
    in |= uint32_t(b[k]) << (8 * k);
    out |= uint32_t(b[4 + k]) << (8 * k);
  }
  // The bytes are gathered unsigned, and a set top bit turns the count negative here. The stream
  // constructor of tIODevice rejects such a count.
  r.InputCount = int32_t(in);
  r.OutputCount = int32_t(out);
  r.DeviceType = b[8];
  r.PortNumber = b[10];
  r.PortType = b[11];
  return r;
}

// The socket types, each in a column of eight characters, eight to a line.
void TypesAsStrings(const std::vector<uint8_t>& Types, std::vector<std::string>& List) {
  constexpr size_t kPerLine = 8;
  std::string line;
  for (size_t i = 0; i < Types.size(); ++i) {
    // A code without a name gives an empty text, which becomes a blank column, so the following
    // sockets keep their places.
    std::string name = SocketTypeShortName(Types[i]);
    // Only widens, never cuts. The longest short name in the table has seven characters, which
    // leaves at least one space between columns.
    name.resize(std::max<size_t>(name.size(), 8), ' ');
    line += name;
    if ((i + 1) % kPerLine == 0) {
      List.push_back(line);
      line.clear();
    }
  }
  // Ten sockets give one full line and one of two columns; sixteen give two lines and no empty
  // third. Without sockets nothing is added.
  if (Types.size() % kPerLine != 0) List.push_back(line);
}

std::string Padded(std::string Text, size_t Width) {
  if (Text.size() < Width) Text.resize(Width, ' ');
  return Text;
}

// Returns null instead of throwing when memory is short, which QueueControlMessage tests for.
tIODeviceControlRec* AllocateRecord() { return new (std::nothrow) tIODeviceControlRec; }

}  // namespace

// Port 15 has two possible types, chosen by FourierInterface at the time of the call, so the
// result for that ID can change while the program runs. An ID outside the ranges gives None.
uint8_t EnginePortType(int id) {
  if (id == PortID::LocalIO) return PortType::LocalIO;
  if (id >= PortID::FirstMADI && id <= PortID::LastMADI) return PortType::MADI;
  if (id == PortID::PlugInServer) return FourierInterface == 1 ? PortType::FourierInterface : PortType::PlugInServer;
  if (id == PortID::USB) return PortType::USB;
  if (id >= PortID::FirstCardSlot && id <= PortID::LastCardSlot) return PortType::CardSlot;
  if (id >= PortID::FirstOptoLoop1 && id <= PortID::LastOptoLoop1) return PortType::OptocoreLoop1;
  if (id >= PortID::FirstOptoLoop2 && id <= PortID::LastOptoLoop2) return PortType::OptocoreLoop2;
  return PortType::None;
}

// Counts from 0 within the port's group: ID 130 is number 2 on the first Optocore loop. Ports that
// exist once and unknown IDs both give 0.
uint8_t EnginePortNumber(int id) {
  switch (EnginePortType(id)) {
    case PortType::MADI: return uint8_t(id - PortID::FirstMADI);
    case PortType::CardSlot: return uint8_t(id - PortID::FirstCardSlot);
    case PortType::OptocoreLoop1: return uint8_t(id - PortID::FirstOptoLoop1);
    case PortType::OptocoreLoop2: return uint8_t(id - PortID::FirstOptoLoop2);
    default: return 0;
  }
}

// The reverse of EnginePortType and EnginePortNumber, with 0 for a number outside its group: MADI
// 7 gives ID 8, MADI 8 gives 0. Both plug-in server and Fourier interface give 15, so the type
// does not survive the round trip if FourierInterface differs.
uint8_t MakeEnginePortID(int t, int n) {
  switch (t) {
    case PortType::LocalIO: return PortID::LocalIO;
    case PortType::MADI: return n >= 0 && n <= 7 ? uint8_t(n + PortID::FirstMADI) : 0;
    case PortType::PlugInServer:
    case PortType::FourierInterface: return PortID::PlugInServer;
    case PortType::USB: return PortID::USB;
    case PortType::CardSlot: return n >= 0 && n <= 1 ? uint8_t(n + PortID::FirstCardSlot) : 0;
    case PortType::OptocoreLoop1: return n >= 0 && n <= 23 ? uint8_t(n + PortID::FirstOptoLoop1) : 0;
    case PortType::OptocoreLoop2: return n >= 0 && n <= 23 ? uint8_t(n + PortID::FirstOptoLoop2) : 0;
    default: return 0;
  }
}

std::string SocketTypeName(int Code) {
  return Code >= 0 && Code <= SocketTypeCode::LastNamed ? kTypeNames[Code].Name : "";
}
std::string SocketTypeShortName(int Code) {
  return Code >= 0 && Code <= SocketTypeCode::LastNamed ? kTypeNames[Code].Short : "";
}

// The caller must supply all 40 bytes, as no length is checked. The 14 slot words start at byte 6
// and end just before byte 34, where the opto fields begin.
tIODeviceData DecodeIODeviceData(const uint8_t* b) {
  tIODeviceData d;
  d.AssemblyDate.Day = b[0];
  d.AssemblyDate.Month = b[1];
  d.AssemblyDate.Year = GetU16(b + 2);
  d.RackType = GetU16(b + 4);
  for (size_t e = 0; e < d.SlotData.size(); ++e) d.SlotData[e] = GetU16(b + 6 + 2 * e);
  d.OptoSlot8in = b[34];
  d.OptoSlot8out = b[35];
  for (size_t k = 0; k < d.ValidSync.size(); ++k) d.ValidSync[k] = b[36 + k];
  return d;
}

// Uses the same offsets as DecodeIODeviceData; a change of layout must be made in both.
void EncodeIODeviceData(const tIODeviceData& d, uint8_t* b) {
  b[0] = d.AssemblyDate.Day;
  b[1] = d.AssemblyDate.Month;
  PutU16(b + 2, d.AssemblyDate.Year);
  PutU16(b + 4, d.RackType);
  for (size_t e = 0; e < d.SlotData.size(); ++e) PutU16(b + 6 + 2 * e, d.SlotData[e]);
  b[34] = d.OptoSlot8in;
  b[35] = d.OptoSlot8out;
  for (size_t k = 0; k < d.ValidSync.size(); ++k) b[36 + k] = d.ValidSync[k];
}

void tIODeviceControlRec::Bytes(uint8_t* Out) const {
  Out[0] = MessageType;
  Out[1] = ParameterID;
  PutU16(Out + 2, SocketNumber);
  // Sends the raw bits, so a single-precision value passes unchanged and -2 goes out as FE FF FF
  // FF.
  for (int k = 0; k < 4; ++k) Out[4 + k] = uint8_t(uint32_t(IntValue) >> (8 * k));
}

// --- tIODeviceControlQueue -------------------------------------------------

tIODeviceControlRec* (*tIODeviceControlQueue::Allocate)() = AllocateRecord;

tIODeviceControlQueue::tIODeviceControlQueue() : tSortedList(48, CompareControlKeys, "IODeviceQueue") {
  // The list stores untyped pointers, so the deleter has to name the type to be freed.
  Deleter = [](void* p) { delete static_cast<tIODeviceControlRec*>(p); };
}

tIODeviceControlQueue::~tIODeviceControlQueue() { Clear(); }

// Several changes of one parameter before the device is served end up in one record, and only the
// last value is sent.
void tIODeviceControlQueue::QueueControlMessage(const tIODeviceControlRec& m) {
  int32_t i;
  // When nothing is found, i is the place where the record belongs, and Insert uses it below.
  if (Search(&m, i)) {
    Item(i)->IntValue = m.IntValue;
    Item(i)->MessageType = kControlPending;
    return;
  }
  tIODeviceControlRec* rec = Allocate();
  if (!rec) {
    // The device would never hear of this value: tell the operator.
    LogLine("IO device queue full: socket " + std::to_string(m.SocketNumber) + " parameter " +
            std::to_string(m.ParameterID) + " not sent");
    // Packs both numbers into one: socket 3, parameter 5 is reported as 773.
    PostOverload(kOverloadIODeviceQueue, int(m.SocketNumber) << 8 | m.ParameterID);
    return;
  }
  *rec = m;
  // Set after the copy, because the caller's message may carry any message type.
  rec->MessageType = kControlPending;
  Insert(i, rec);
}

// Goes on from where the previous call stopped, so a busy low socket cannot starve the others. A
// null ends a sweep but does not prove the queue idle: a record behind ServiceIndex may have
// become pending meanwhile. If the last record is handed out, the next call wraps round without a
// null. The record still belongs to the queue.
tIODeviceControlRec* tIODeviceControlQueue::GetNextQueuedMessage() {
  if (ServiceIndex >= Count()) ServiceIndex = 0;
  while (ServiceIndex < Count()) {
    tIODeviceControlRec* rec = Item(ServiceIndex++);
    if (rec->MessageType == kControlPending) {
      // Cleared on handing out, so a value queued later marks the record again and is sent in its
      // turn.
      rec->MessageType = 0;
      return rec;
    }
  }
  return nullptr;
}

// --- tIODevice ---------------------------------------------------------------

tIODevice::tIODevice(uint8_t aDeviceType) {
  fData.DeviceType = aDeviceType;
  CreateQueue();
}

// Needs DeviceType to be set first. Other device types keep a null OutputQueue, which callers must
// test for, and changing the type later does not create a queue.
void tIODevice::CreateQueue() {
  if (fData.DeviceType == kVessikDevice || fData.DeviceType == kNeridaDevice)
    OutputQueue = std::make_unique<tIODeviceControlQueue>();
}

tIODevice::tIODevice(tKXStream& S) {
  uint8_t b[kIODeviceDataRecBytes];
  S.ReadLen(b, kIODeviceDataRecBytes);
  fData = UnpackRec(b);
  // A count that the stream cannot hold is a damaged list, not a request
  // for gigabytes.
  const int64_t left = S.Size() - S.Position();
  // Each socket takes one byte, so the counts compare directly with the bytes left: 40 inputs and
  // 24 outputs need 64. The sum is made in 64 bits so that two large counts cannot overflow.
  if (fData.InputCount < 0 || fData.OutputCount < 0 || int64_t(fData.InputCount) + fData.OutputCount > left)
    throw EInOutError("Invalid IODevice object: socket counts " + std::to_string(fData.InputCount) + ", " +
                      std::to_string(fData.OutputCount));
  fInputSocketTypes.resize(size_t(fData.InputCount));
  fOutputSocketTypes.resize(size_t(fData.OutputCount));
  if (!fInputSocketTypes.empty()) S.ReadBuffer(fInputSocketTypes.data(), fData.InputCount);
  if (!fOutputSocketTypes.empty()) S.ReadBuffer(fOutputSocketTypes.data(), fData.OutputCount);
  CreateQueue();
}

// The head carries the counts but the arrays are written by their own sizes. They must agree, or a
// later load reads the next item from the wrong place. Version, online state and queue contents
// are not stored.
void tIODevice::Store(tKXStream& S) const {
  uint8_t b[kIODeviceDataRecBytes];
  PackRec(fData, b);
  S.WriteLen(b, kIODeviceDataRecBytes);
  if (!fInputSocketTypes.empty()) S.WriteBuffer(fInputSocketTypes.data(), int64_t(fInputSocketTypes.size()));
  if (!fOutputSocketTypes.empty()) S.WriteBuffer(fOutputSocketTypes.data(), int64_t(fOutputSocketTypes.size()));
}

// The way to change the count, as it keeps the type array in step. A negative count becomes 0, new
// sockets start with type 0, and shrinking drops the highest ones.
void tIODevice::SetInputCount(int32_t n) {
  fData.InputCount = std::max(n, 0);
  fInputSocketTypes.resize(size_t(fData.InputCount));
}

void tIODevice::SetOutputCount(int32_t n) {
  fData.OutputCount = std::max(n, 0);
  fOutputSocketTypes.resize(size_t(fData.OutputCount));
}

// Compares port, device type and sockets only; two devices that differ in version or online state
// are still the same.
bool tIODevice::SameAs(const tIODevice& o) const {
  return fData.DeviceType == o.fData.DeviceType && fData.PortNumber == o.fData.PortNumber &&
         fData.PortType == o.fData.PortType && fData.InputCount == o.fData.InputCount &&
         fData.OutputCount == o.fData.OutputCount && fInputSocketTypes == o.fInputSocketTypes &&
         fOutputSocketTypes == o.fOutputSocketTypes;
}

bool tIODevice::InputsEmpty(int f, int t) const { return AllZero(fInputSocketTypes, f, t); }
bool tIODevice::OutputsEmpty(int f, int t) const { return AllZero(fOutputSocketTypes, f, t); }
int tIODevice::MaxInputSocketUsed() const { return MaxUsed(fInputSocketTypes); }
int tIODevice::MaxOutputSocketUsed() const { return MaxUsed(fOutputSocketTypes); }

// A socket number out of range reads as type 0, just like a socket that was never set.
uint8_t tIODevice::GetInputSocketType(int n) const {
  return n >= 0 && n < int(fInputSocketTypes.size()) ? fInputSocketTypes[size_t(n)] : 0;
}
uint8_t tIODevice::GetOutputSocketType(int n) const {
  return n >= 0 && n < int(fOutputSocketTypes.size()) ? fOutputSocketTypes[size_t(n)] : 0;
}

void tIODevice::SetInputSocketType(int n, uint8_t aType) {
  if (n < 0 || n >= int(fInputSocketTypes.size())) return;
  fInputSocketTypes[size_t(n)] = MicOrLine(fInputSocketTypes[size_t(n)], aType);
}

void tIODevice::SetOutputSocketType(int n, uint8_t aType) {
  if (n < 0 || n >= int(fOutputSocketTypes.size())) return;
  fOutputSocketTypes[size_t(n)] = aType;
}

// The end is clipped to the sockets present: first 6, count 4 on eight inputs sets 6 and 7.
// SetInputSocketType ignores negative numbers.
void tIODevice::SetInputSocketTypes(int first, int count, uint8_t aType) {
  const int last = std::min(first + count, InputCount());
  for (int n = first; n < last; ++n) SetInputSocketType(n, aType);
}

void tIODevice::SetOutputSocketTypes(int first, int count, uint8_t aType) {
  const int last = std::min(first + count, OutputCount());
  for (int n = first; n < last; ++n) SetOutputSocketType(n, aType);
}

// Fills the arrays directly, so the mic-or-line rule does not apply and type 2 is stored as 2.
// Earlier types are overwritten, including those that the resizing kept.
void tIODevice::CreateAllSockets(int count, uint8_t aType) {
  SetInputCount(count);
  SetOutputCount(count);
  std::fill(fInputSocketTypes.begin(), fInputSocketTypes.end(), aType);
  std::fill(fOutputSocketTypes.begin(), fOutputSocketTypes.end(), aType);
}

// After a good answer five misses run the counter down and the sixth takes the device off line; a
// new device starts at 10 and has ten to spare. A good answer refills the counter but does not set
// fOnLine.
void tIODevice::ServiceAYT(bool IsOK) {
  if (IsOK)
    AYTCounter = 5;
  else if (AYTCounter > 0)
    --AYTCounter;
  else
    fOnLine = false;
}

// --- tIODeviceList ------------------------------------------------------------

tIODeviceList::tIODeviceList() : tSortedList(48, ComparePortKeys, "IODeviceList") {
  Deleter = [](void* p) { delete static_cast<tIODevice*>(p); };
}

tIODeviceList::~tIODeviceList() { Clear(); }

void* tIODeviceList::LoadItem(tKXStream& S) {
  S.CheckObjectID(oid::IODevice, "IODevice");
  return new tIODevice(S);
}

void tIODeviceList::StoreItem(tKXStream& S, void* item) {
  S.WriteObjectID(oid::IODevice);
  static_cast<tIODevice*>(item)->Store(S);
}

// Points at PortNumber, and the comparison also reads the byte after it. PortType must therefore
// stay directly behind it in tIODeviceDataRec.
const void* tIODeviceList::KeyOf(const void* item) const {
  return &static_cast<const tIODevice*>(item)->fData.PortNumber;
}

tIODevice* tIODeviceList::IODevice(int32_t i) const {
  return i >= 0 && i < Count() ? static_cast<tIODevice*>(Items(i)) : nullptr;
}

tIODevice* tIODeviceList::IODeviceOnPort(int t, int n) const {
  // The same byte order as in the device record: number, then type.
  const uint8_t key[2] = {uint8_t(n), uint8_t(t)};
  int32_t i;
  return Search(key, i) ? IODevice(i) : nullptr;
}

tIODevice* tIODeviceList::IODeviceOnPort(int id) const { return IODeviceOnPort(EnginePortType(id), EnginePortNumber(id)); }

void tIODeviceList::ChangeEnginePort(int from, int to) {
  tIODevice* d = IODeviceOnPort(from);
  if (!d) return;
  // Taken out while it still has its old port, since the list finds its place by that key; Add
  // then files it under the new one.
  Delete(IndexOf(d));
  d->fData.PortType = EnginePortType(to);
  d->fData.PortNumber = EnginePortNumber(to);
  Add(d);
}

tIODeviceList& SessionDeviceList() {
  if (!SessionIODevices) SessionIODevices = std::make_unique<tIODeviceList>();
  return *SessionIODevices;
}

tIODeviceList& DiscoveredDeviceList() {
  if (!DiscoveredIODevices) DiscoveredIODevices = std::make_unique<tIODeviceList>();
  return *DiscoveredIODevices;
}

void StoreIODeviceList(tKXStream& S) {
  S.WriteObjectID(oid::IODeviceList);
  // Going through SessionDeviceList creates an empty list when there is none, so the section is
  // complete even without devices.
  SessionDeviceList().Store(S);
}

void LoadIODeviceList(tKXStream& S) {
  S.CheckObjectID(oid::IODeviceList, "IODeviceList");
  auto loaded = std::make_unique<tIODeviceList>();
  loaded->Load(S);
  // The former list and its devices are destroyed here, after Load has finished without an
  // exception.
  SessionIODevices = std::move(loaded);
}

// --- Texts -----------------------------------------------------------------

std::string tIODevice::DeviceVersionString() const {
  if (fData.DeviceType == kVessikDevice) return std::to_string(fDeviceVersion);
  const uint32_t v = uint32_t(fDeviceVersion);
  // Passes the version's bytes lowest first: 0x20190412 goes in as hex 12, 04, 19, 20.
  const std::string date = BCDDateToStr({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  return date.empty() ? std::to_string(fDeviceVersion) : date;
}

std::string tIODevice::AsString() const {
  // Two ten-digit counts with their words take 37 characters and the terminator, so 48 is enough.
  char counts[48];
  std::snprintf(counts, sizeof counts, "%3u inputs, %3u outputs", unsigned(fData.InputCount),
                unsigned(fData.OutputCount));
  std::string text = Padded(PortTypeName(fData.PortType, fData.PortNumber, false), 12) + " " +
                     Padded(RackTypeName(fData.DeviceType), 12) + " " + counts;
  if (fDeviceVersion != 0) text += ". version " + DeviceVersionString();
  return text;
}

void tIODevice::GetInputTypesAsStrings(std::vector<std::string>& List) const {
  TypesAsStrings(fInputSocketTypes, List);
}

void tIODevice::GetOutputTypesAsStrings(std::vector<std::string>& List) const {
  TypesAsStrings(fOutputSocketTypes, List);
}
