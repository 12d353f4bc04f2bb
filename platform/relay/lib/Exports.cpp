// The exported C functions of libControlRelay.so over one relay, kept in
// the folder the library file lies in. No exception leaves a function.
#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/relay/ControlRelay.h"
#include "platform/relay/lib/MIDIText.h"
#include "platform/relay/lib/OSCCodec.h"
#include "platform/relay/lib/Relay.h"

#ifndef CONTROL_RELAY_BUILD
#error "CONTROL_RELAY_BUILD gives the library's build number"
#endif

namespace {
// dladdr finds the loaded object that holds this function's own address, so the folder is the
// library's and not the host program's. The part before the last slash is kept: "/opt/relay/x.so"
// gives "/opt/relay", a bare file name gives ".", and a failed lookup gives empty text.
std::string OwnFolder() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return "";
  const std::string file = info.dli_fname;
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}
// The relay is built on the first call and then shared by the functions that need it. Should its
// constructor throw, the next call tries again.
relay::tControlRelay& Relay() {
  static relay::tControlRelay r(OwnFolder());
  return r;
}
// Reads five bytes at p; null gives an ID of five zeros.
relay::tID ID(const uint8_t* p) {
  relay::tID id{};
  if (p) std::memcpy(id.data(), p, 5);
  return id;
}
// Null becomes empty text. Longer text is cut at 255 bytes, which with a closing zero fills the
// 256-byte buffers used below.
std::string Text(const char* s) { return s ? std::string(s).substr(0, 255) : std::string(); }
// Writes at most size bytes, the closing zero included: "abcdef" into a size of 4 gives "abc". A
// null or zero-sized target is left alone.
void Copy(const std::string& s, char* out, size_t size) {
  if (!out || !size) return;
  const size_t n = s.size() < size - 1 ? s.size() : size - 1;
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}
// The record ReadCommandToConsole hands out, valid until its next call.
std::array<uint8_t, 10> gHeader{};
}  // namespace

extern "C" {

void ControlRelayVersion(uint16_t* Major, uint16_t* Minor, uint16_t* Release, uint16_t* Build) {
  if (Major) *Major = 1;
  if (Minor) *Minor = 0;
  if (Release) *Release = 0;
  if (Build) *Build = CONTROL_RELAY_BUILD;
}

// Returns the number of commands, not of their forms, or -1 without a list. A negative HeadSize is
// passed on as 0, since converted to size_t it would become a huge length.
int32_t ControlRelayList(char* Head, int32_t HeadSize) {
  try {
    if (!Relay().HasList()) return -1;
    Copy(Relay().Head(), Head, HeadSize > 0 ? size_t(HeadSize) : 0);
    return int32_t(Relay().Table().Count());
  } catch (...) {
    return -1;
  }
}

void CreateBridgeCommand(const uint8_t* ID_, uint16_t Group, uint8_t DataType, float Min, float Max, const char* Name,
                         uint8_t Special, const float* Seed, int32_t SeedCount) {
  try {
    std::vector<float> seed;
    // The floats are copied, so the caller's array need only last for this call.
    if (Seed && SeedCount > 0) seed.assign(Seed, Seed + SeedCount);
    Relay().Table().Create(ID(ID_), Group, DataType, Min, Max, Text(Name), Special, std::move(seed));
  } catch (...) {
  }
}

void StoreBridgeCommand(const uint8_t* ID_, uint16_t Group, uint16_t FirstChannel, uint16_t ChannelCount,
                        uint8_t DataType, float Min, float Max, uint16_t Flags, uint8_t ProtocolType,
                        const char* SendTemplate, const char* ReceiveTemplate) {
  try {
    relay::tOutsideForm f;
    f.FirstChannel = FirstChannel;
    f.ChannelCount = ChannelCount;
    f.DataType = DataType;
    f.Min = Min;
    f.Max = Max;
    f.Flags = Flags;
    f.ProtocolType = ProtocolType;
    f.Send = Text(SendTemplate);
    // A null or empty receive template leaves Receive empty, and ReceiveTemplate() then answers
    // with Send.
    f.Receive = Text(ReceiveTemplate);
    Relay().Table().Store(ID(ID_), Group, f);
  } catch (...) {
  }
}

void EnableBridgeCommand(const uint8_t* ID_, uint16_t Group, int32_t On) {
  Relay().Table().Enable(ID(ID_), Group, On != 0);
}

int32_t BridgeCommandEnabled(const uint8_t* ID_, uint16_t Group) {
  return Relay().Table().Enabled(ID(ID_), Group) ? 1 : 0;
}

void DisableAllBridgeCommands() { Relay().Table().DisableAll(); }

// 0 means saved and 1 failed, the reverse of ImportBridgeCommands, where 1 is success.
int32_t SaveBridgeCommands(uint16_t Build) {
  try {
    return Relay().Save(Build) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

int32_t ImportBridgeCommands(const char* Path) {
  try {
    return Path && Relay().Import(Path) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void WriteCommandFromConsole(const uint8_t* ID_, uint16_t Group, int32_t Index, uint8_t Flag, const char* Text_,
                             float Value) {
  try {
    Relay().WriteCommand(ID(ID_), Group, Index, Flag, Text(Text_), Value);
  } catch (...) {
  }
}

void WriteOSCCommandFromConsole(const uint8_t* ID_, uint16_t Group, int32_t X, const char* Tags, int32_t TagsLength,
                                const uint8_t* Data, int32_t DataLength) {
  try {
    // Tags is taken by its length, so it needs no closing zero; a negative length counts as none,
    // here and for the data.
    const std::string tags = Tags && TagsLength > 0 ? std::string(Tags, size_t(TagsLength)) : std::string();
    Relay().WriteOSC(ID(ID_), Group, X, tags, Data, DataLength > 0 ? size_t(DataLength) : 0);
  } catch (...) {
  }
}

// The return value alone tells whether a command was read, because the outputs are filled from r
// either way. Text_ needs room for 256 bytes. After an exception ID_ is zeroed, while the other
// outputs may still hold their old values.
const uint8_t* ReadCommandToConsole(uint8_t* ID_, uint16_t* Group, int32_t* Index, uint32_t* Value, char* Text_) {
  try {
    relay::tReceived r;
    const bool got = Relay().ReadCommand(r);
    if (ID_) std::memcpy(ID_, r.ID.data(), 5);
    if (Group) *Group = r.Group;
    if (Index) *Index = r.Index;
    if (Value) *Value = r.Value;
    Copy(r.Text, Text_, 256);
    if (!got) return nullptr;
    // r ends with this call, so its header is copied to gHeader, whose address stays good after
    // the return.
    gHeader = r.Header;
    return gHeader.data();
  } catch (...) {
    if (ID_) std::memset(ID_, 0, 5);
    return nullptr;
  }
}

tRelayConnectionList* OSCConnectionsList() { return Relay().Connections(); }

uint8_t* AddConnection(tRelayConnectionList* List) {
  // Only the pointer that OSCConnectionsList returns is accepted; for another one nothing is
  // added.
  if (List != Relay().Connections()) return nullptr;
  try {
    return Relay().AddConnection();
  } catch (...) {
    return nullptr;
  }
}

void DeleteConnection(tRelayConnectionList* List, int32_t N) {
  if (List == Relay().Connections()) Relay().DeleteConnection(N);
}

void OpenConnections(const uint8_t* Settings) {
  try {
    Relay().Open(Settings);
  } catch (...) {
  }
}

void CloseConnections(const uint8_t*) { Relay().Close(); }

void ServiceOSCBundles(const uint8_t* Settings) {
  try {
    Relay().ServiceBundles(Settings);
  } catch (...) {
  }
}

int32_t ReadControlRelayMIDIout(int32_t* Port, uint8_t* Bytes, int32_t Max) {
  int32_t port = 0;
  std::vector<uint8_t> bytes;
  if (!Relay().ReadMIDIOut(port, bytes)) {
    if (Port) *Port = 0;
    return 0;
  }
  // The comparison is signed, so a negative Max ends as 0. Three bytes with a Max of 2 give 2, and
  // the return value does not show that the message was longer.
  const int32_t n = Max < int32_t(bytes.size()) ? (Max > 0 ? Max : 0) : int32_t(bytes.size());
  if (Bytes && n) std::memcpy(Bytes, bytes.data(), size_t(n));
  if (Port) *Port = port;
  return n;
}

void WriteControlRelayMIDIin(int32_t Port, const uint8_t* Bytes, int32_t Count) {
  try {
    if (Bytes && Count > 0) Relay().WriteMIDIIn(Port, std::vector<uint8_t>(Bytes, Bytes + Count));
  } catch (...) {
  }
}

// Works for disabled commands too, as Enabled is not looked at. Without a command, a form or a
// covered number, Address becomes empty text and the result is 0.
int32_t ConvertCommandToOSC(const uint8_t* ID_, uint16_t Group, int32_t N, char* Address, int32_t AddressSize) {
  try {
    const auto [key, n] = relay::tBridgeTable::Key(ID(ID_), Group, N);
    const relay::tBridgeCommand* c = Relay().Table().Lookup(key, Group);
    const relay::tOutsideForm* f = c ? c->Form(ptOSC) : nullptr;
    const std::string a = f ? relay::tBridgeTable::AddressFor(*f, n, key[2]) : std::string();
    Copy(a, Address, AddressSize > 0 ? size_t(AddressSize) : 0);
    return a.empty() ? 0 : 1;
  } catch (...) {
    return 0;
  }
}

// Match finds enabled commands only, so an address made by ConvertCommandToOSC does not lead back
// while its command is disabled. Without a match the outputs stay untouched.
int32_t ConvertOSCtoCommand(const char* Address, uint8_t* ID_, uint16_t* Group, int32_t* N) {
  try {
    const auto hit = Address ? Relay().Table().Match(Address, ptOSC) : std::nullopt;
    if (!hit) return 0;
    const auto id = relay::tBridgeTable::IDFor(*hit->Command, hit->N, hit->Band);
    if (ID_) std::memcpy(ID_, id.data(), 5);
    if (Group) *Group = hit->Command->Group;
    if (N) *N = hit->N;
    return 1;
  } catch (...) {
    return 0;
  }
}

// Address and Tags need 256 bytes each. Arguments comes without a size: its bytes are the tail of
// the packet, so room for Length bytes is enough. With Arguments null, ArgumentsLength still
// receives the count.
int32_t ParseOSC(const uint8_t* Packet, int32_t Length, char* Address, char* Tags, uint8_t* Arguments,
                 int32_t* ArgumentsLength) {
  try {
    relay::tOSCMessage m;
    // Length is tested before the cast, which would turn a negative one into a huge size.
    if (Length <= 0 || !relay::ParseOSCMessage(Packet, size_t(Length), m)) return 0;
    Copy(m.Address, Address, 256);
    Copy(m.Tags, Tags, 256);
    if (Arguments && !m.Arguments.empty()) std::memcpy(Arguments, m.Arguments.data(), m.Arguments.size());
    if (ArgumentsLength) *ArgumentsLength = int32_t(m.Arguments.size());
    return 1;
  } catch (...) {
    return 0;
  }
}

void SetNotifyOSCCommand(tNotifyOSCCommand Notify) { Relay().SetNotify(Notify); }
void SetRelayLog(tRelayLog Log) { Relay().SetLog(Log); }

int32_t HexToMIDI(const char* Text_, int32_t Channel, int32_t Value, uint8_t* Bytes, int32_t Max) {
  try {
    const auto b = relay::HexToMIDIBytes(Text(Text_), Channel, Value);
    // The count is cut to Max, and it is returned even when Bytes is null and nothing is written.
    const int32_t n = Max < int32_t(b.size()) ? (Max > 0 ? Max : 0) : int32_t(b.size());
    if (Bytes && n) std::memcpy(Bytes, b.data(), size_t(n));
    return n;
  } catch (...) {
    return 0;
  }
}
}
