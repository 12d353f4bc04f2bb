// One external device connection as the console and the command relay both
// read it: a packed 70-byte record, written and read field by field, held
// in the relay's connection list. The list and its records belong to the
// relay (AddConnection, DeleteConnection); the console edits the records in
// place and keeps the list's summary fields. GUI thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

constexpr int kConnectionRecSize = 70;

// Protocol types and the bits of Flags.
enum : uint8_t { ptOSC = 0, ptMIDI = 1, ptRoss = 2, ptHUI = 3 };
enum : uint8_t { cfEnabled = 0x01, cfOtherOSC = 0x02, cfKindA = 0x08, cfKlang = 0x10, cfBundles = 0x80 };

extern "C" {
struct tRelayConnectionList {
  int32_t Count;
  uint8_t** Items;  // Count records, owned by the relay
  // Kept by the console for the relay.
  uint8_t TabletOSCEnabled;   // 1 while an OSC connection without cfOtherOSC is enabled
  uint16_t ProtocolEnables;   // bit n while a connection of protocol type n is enabled
  uint8_t RossFlags;          // the Ross connection's Flags
  char RossName[32];
  char RossAddress[16];
  int32_t RossSendPort;
  int32_t OwnPorts[2];        // take part in the duplicate-port test
};
}

struct tConnectionRec {
  std::string Name;       // at most 31 characters
  std::string IPAddress;  // at most 15 characters, dotted IPv4
  int32_t SendPort = 0;     // the device listens here (0 = not set)
  int32_t ReceivePort = 0;  // the console listens here (0 = not set)
  uint8_t Flags = 0;
  uint8_t ProtocolType = ptOSC;

  bool Enabled() const { return Flags & cfEnabled; }

  // The three pointer slots (offsets 58, 62, 66) belong to the relay and
  // are neither read nor written here.
  static tConnectionRec Read(const uint8_t* p) {
    tConnectionRec r;
    r.Name = ShortString(p, 31);
    r.IPAddress = ShortString(p + 32, 15);
    r.SendPort = Int32(p + 48);
    r.ReceivePort = Int32(p + 52);
    r.Flags = p[56];
    r.ProtocolType = p[57];
    return r;
  }
  void Write(uint8_t* p) const {
    PutShortString(p, 32, Name);
    PutShortString(p + 32, 16, IPAddress);
    PutInt32(p + 48, SendPort);
    PutInt32(p + 52, ReceivePort);
    p[56] = Flags;
    p[57] = ProtocolType;
  }

private:
  static std::string ShortString(const uint8_t* p, size_t max) {
    const size_t n = p[0] < max ? p[0] : max;
    return std::string(reinterpret_cast<const char*>(p + 1), n);
  }
  static void PutShortString(uint8_t* p, size_t width, const std::string& s) {
    const size_t n = s.size() < width - 1 ? s.size() : width - 1;
    std::memset(p, 0, width);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, s.data(), n);
  }
  static int32_t Int32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  }
  static void PutInt32(uint8_t* p, int32_t v) {
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
  }
};
