// IO devices: what sits on an engine port (its socket counts and types),
// the stored list of them, the report that a rack or a card sends about
// itself, and the per-device queue of control values for slow devices.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/KXList.h"

class tKXStream;

// Engine port types, and the ports that the tables name.
namespace PortType {
constexpr uint8_t None = 0;
constexpr uint8_t LocalIO = 1;
constexpr uint8_t MADI = 2;
constexpr uint8_t PlugInServer = 3;
constexpr uint8_t USB = 4;
constexpr uint8_t CardSlot = 5;
constexpr uint8_t OptocoreLoop1 = 6;
constexpr uint8_t OptocoreLoop2 = 7;
constexpr uint8_t FourierInterface = 8;
}  // namespace PortType

namespace PortID {
constexpr uint8_t LocalIO = 11;
constexpr uint8_t FirstMADI = 1, LastMADI = 8;
constexpr uint8_t PlugInServer = 15;
constexpr uint8_t USB = 20;
constexpr uint8_t FirstCardSlot = 32, LastCardSlot = 33;
constexpr uint8_t FirstOptoLoop1 = 128, LastOptoLoop1 = 151;
constexpr uint8_t FirstOptoLoop2 = 192, LastOptoLoop2 = 215;
}  // namespace PortID


uint8_t EnginePortType(int PortID);
uint8_t EnginePortNumber(int PortID);
uint8_t MakeEnginePortID(int aPortType, int PortNumber);

// Socket type codes the devices and racks report.
namespace SocketTypeCode {
constexpr uint8_t None = 0;
constexpr uint8_t LineOut = 1;
constexpr uint8_t MicLine = 2;
constexpr uint8_t LineIn = 21;
constexpr uint8_t Mic = 22;
constexpr uint8_t Video = 27;
constexpr uint8_t LastNamed = 85;
}  // namespace SocketTypeCode

// Device types with a queue of control values.
constexpr uint8_t kVessikDevice = 10;
constexpr uint8_t kNeridaDevice = 51;

// Names of the socket type codes 0 to 85; empty above.
std::string SocketTypeName(int Code);
std::string SocketTypeShortName(int Code);

struct tBCDdate {
  uint8_t Day = 0;
  uint8_t Month = 0;
  uint16_t Year = 0;
};

// The 40-byte report of a device about itself.
struct tIODeviceData {
  tBCDdate AssemblyDate;
  uint16_t RackType = 0;
  // One word per card slot: elements 0 to 6 slots 1 to 7, 7 to 13 slots 9 to 15.
  std::array<uint16_t, 14> SlotData{};
  uint8_t OptoSlot8in = 0;
  uint8_t OptoSlot8out = 0;
  std::array<uint8_t, 4> ValidSync{};
};
constexpr int kIODeviceDataBytes = 40;
// The report as it travels and is stored (little-endian), and back.
tIODeviceData DecodeIODeviceData(const uint8_t* Bytes);
void EncodeIODeviceData(const tIODeviceData& Data, uint8_t* Bytes);

// The stored head of a device (12 bytes).
struct tIODeviceDataRec {
  int32_t InputCount = 0;
  int32_t OutputCount = 0;
  uint8_t DeviceType = 0;
  uint8_t Filler = 0;
  // The list's key: these two bytes, number first.
  uint8_t PortNumber = 0;
  uint8_t PortType = 0;
  uint16_t PortKey() const { return uint16_t(PortType << 8 | PortNumber); }
};
constexpr int kIODeviceDataRecBytes = 12;

// One control value for a device (8 bytes, sent as it stands).
struct tIODeviceControlRec {
  uint8_t MessageType = 0;
  uint8_t ParameterID = 0;
  uint16_t SocketNumber = 0;
  int32_t IntValue = 0;  // or the single-precision value in the same bits
  void Bytes(uint8_t* Out) const;
};
constexpr uint8_t kControlPending = 0x80;

// The latest value per (socket, parameter), served round robin. Entries
// stay after sending with their pending mark cleared.
class tIODeviceControlQueue : public tSortedList {
public:
  tIODeviceControlQueue();
  ~tIODeviceControlQueue() override;
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
  // A value that cannot be queued raises the overload notice and is logged.
  void QueueControlMessage(const tIODeviceControlRec& aControlMessage);
  // The next pending record (its mark cleared), or none at the end of a sweep.
  tIODeviceControlRec* GetNextQueuedMessage();
  tIODeviceControlRec* Item(int32_t i) const { return static_cast<tIODeviceControlRec*>(Items(i)); }

  int32_t ServiceIndex = 0;
  // Where the records come from; none when memory is short.
  static tIODeviceControlRec* (*Allocate)();
};
// Overload code raised when a device control value cannot be queued.
constexpr uint8_t kOverloadIODeviceQueue = 146;

class tIODevice {
public:
  explicit tIODevice(uint8_t aDeviceType = 0);
  // Reads the stored form; raises EInOutError on a short stream.
  explicit tIODevice(tKXStream& S);
  void Store(tKXStream& S) const;

  tIODeviceDataRec fData;
  int32_t fDeviceVersion = 0;
  bool fOnLine = false;
  int32_t AYTCounter = 10;
  std::unique_ptr<tIODeviceControlQueue> OutputQueue;

  int32_t InputCount() const { return fData.InputCount; }
  int32_t OutputCount() const { return fData.OutputCount; }
  void SetInputCount(int32_t n);
  void SetOutputCount(int32_t n);
  uint8_t EnginePortID() const { return MakeEnginePortID(fData.PortType, fData.PortNumber); }
  bool SameAs(const tIODevice& Other) const;
  bool InputsEmpty(int FromSocket, int ToSocket) const;
  bool OutputsEmpty(int FromSocket, int ToSocket) const;
  int MaxInputSocketUsed() const;
  int MaxOutputSocketUsed() const;
  uint8_t GetInputSocketType(int n) const;
  uint8_t GetOutputSocketType(int n) const;
  // Type 2 (mic or line) keeps a line-in socket line-in, else makes it mic.
  void SetInputSocketType(int n, uint8_t aType);
  void SetOutputSocketType(int n, uint8_t aType);
  void SetInputSocketTypes(int SocketNumber, int SocketCount, uint8_t aType);
  void SetOutputSocketTypes(int SocketNumber, int SocketCount, uint8_t aType);
  void CreateAllSockets(int SocketCount, uint8_t aType);
  void ServiceAYT(bool IsOK);

  // ---- Texts for the IO screens ----
  // One line: port, device type, socket counts, and the version when known.
  std::string AsString() const;
  // A Vessik device's version is a plain number; other devices report the
  // date they were built, shown as a date (the number when it is no date).
  std::string DeviceVersionString() const;
  // The short type names of the sockets, eight to a line, appended.
  void GetInputTypesAsStrings(std::vector<std::string>& List) const;
  void GetOutputTypesAsStrings(std::vector<std::string>& List) const;

  std::vector<uint8_t> fInputSocketTypes, fOutputSocketTypes;

private:
  void CreateQueue();
};

// The devices sorted by port; at most one per engine port.
class tIODeviceList : public tSortedList {
public:
  tIODeviceList();
  ~tIODeviceList() override;
  void* LoadItem(tKXStream& S) override;
  void StoreItem(tKXStream& S, void* item) override;
  const void* KeyOf(const void* item) const override;

  tIODevice* IODevice(int32_t Index) const;
  tIODevice* IODeviceOnPort(int aPortType, int PortNumber) const;
  tIODevice* IODeviceOnPort(int EnginePortID) const;
  void ChangeEnginePort(int FromEnginePortID, int ToEnginePortID);
};

// The session's device list (section 252 of the session file).
extern std::unique_ptr<tIODeviceList> SessionIODevices;
// The list, created empty when there is none yet.
tIODeviceList& SessionDeviceList();

// The devices that reported themselves on an engine port, one per port:
// the IO device manager's live list, never stored. Emptied whenever the
// console is freed.
extern std::unique_ptr<tIODeviceList> DiscoveredIODevices;
// The list, created empty when there is none yet.
tIODeviceList& DiscoveredDeviceList();

// The session file section: object ID, then the list; the loaded list
// replaces the session's only when it was read whole (else EInOutError
// and the session's list stays as it was).
void StoreIODeviceList(tKXStream& S);
void LoadIODeviceList(tKXStream& S);
