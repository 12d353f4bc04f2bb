// Preset and channel snapshot records laid out byte by byte from the
// format, so that a test compares the reader and writer with the layout
// itself rather than with each other.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "snapshots/ConsoleSnapshot.h"

namespace testbytes {

static_assert(std::endian::native == std::endian::little, "the records are little-endian");

struct Bytes {
  std::vector<uint8_t> b;

  template <class T>
  Bytes& put(T v) {
    uint8_t x[sizeof(T)];
    std::memcpy(x, &v, sizeof v);
    b.insert(b.end(), x, x + sizeof v);
    return *this;
  }
  Bytes& u8(uint8_t v) { return put(v); }
  Bytes& u16(uint16_t v) { return put(v); }
  Bytes& i32(int32_t v) { return put(v); }
  Bytes& f32(float v) { return put(v); }
  Bytes& f64(double v) { return put(v); }
  // A 32-byte name field: the length byte, the characters, zeros.
  Bytes& name(const std::string& s) {
    u8(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    b.insert(b.end(), 31 - s.size(), 0);
    return *this;
  }
  // A short string: u16 length, the characters.
  Bytes& str(const std::string& s) {
    u16(uint16_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // A block: u16 length, the bytes.
  Bytes& block(const std::vector<uint8_t>& v) {
    u16(uint16_t(v.size()));
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
};

// A channel snapshot record with its own module snapshots; each module
// snapshot is named after the channel, stored at TimeStored, with no scope
// flags, no origin cue and no player.
inline void ChannelSnapshotRecord(Bytes& out, const tChannelSnapshot& c, double TimeStored = 45000.25) {
  out.block({1});
  out.i32(int32_t(c.ModuleSnapshots.size()));
  for (const tModuleSnapshot& m : c.ModuleSnapshots) {
    out.u16(218);
    Bytes head;
    head.i32(m.TypeID).name(c.ChannelTitle).f64(TimeStored).i32(int32_t(m.Data.size()));
    head.u8(0).i32(0).u8(0).i32(0);
    out.block(head.b);
    for (const tControllerSnapshot& r : m.Data) out.u8(r.ParameterID).u8(r.ModuleID).u8(r.BandID).u8(r.Flags).f32(r.Value);
    out.i32(-1).i32(-1).i32(0);
  }
  Bytes head;
  head.u16(c.ChannelID).name(c.ChannelTitle).i32(c.StoredPreset).u8(c.StereoMode);
  out.block(head.b);
}

}  // namespace testbytes
