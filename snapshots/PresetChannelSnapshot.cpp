/*
 * Packs a channel's controller values into one byte block and moves it to or from the stream in a
 * single call. The reader takes the fields in exactly the order the writer puts them, and it
 * proves the stored count against the stream before it allocates for it. Values inside the block
 * are little-endian on every host, because the two helpers reverse the bytes on a big-endian one.
 */
#include "snapshots/PresetChannelSnapshot.h"

#include <bit>
#include <cstring>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"

namespace {
// A damaged count must fail the read, not allocate the world.
constexpr int32_t kMaxStoredItems = 1 << 24;
// Five ID bytes and a four-byte float; the writer fills, and the reader steps by, exactly this
// much per value.
constexpr size_t kValueSize = 9;

template <class T>
T GetValue(const uint8_t* p) {
  T value;
  if constexpr (std::endian::native == std::endian::little) {
    // Copied rather than cast, since a float at offset 5 of a record need not be aligned.
    std::memcpy(&value, p, sizeof(T));
  } else {
    auto* b = reinterpret_cast<uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = p[sizeof(T) - 1 - i];
  }
  return value;
}

template <class T>
uint8_t* PutValue(uint8_t* p, T value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &value, sizeof(T));
  } else {
    const auto* b = reinterpret_cast<const uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = b[sizeof(T) - 1 - i];
  }
  return p + sizeof(T);
}
}  // namespace

void StoreChannelSnapshot(tKXStream& S, const tPresetChannelSnapshot& c) {
  S.WriteValue<uint16_t>(c.ChannelID);
  S.WriteValue<uint8_t>(c.StereoMode);
  S.WriteValue<int32_t>(int32_t(c.Values.size()));
  std::vector<uint8_t> block(c.Values.size() * kValueSize);
  uint8_t* p = block.data();
  // The reader hands these five bytes to tControlID::FromBytes, so their order is part of the
  // stored form.
  for (const tControllerValue& v : c.Values) {
    *p++ = v.ID.Parameter;
    *p++ = v.ID.Module;
    *p++ = v.ID.Band;
    *p++ = v.ID.Channel;
    *p++ = v.ID.ChannelType;
    p = PutValue<float>(p, v.Value);
  }
  S.WriteBuffer(block.data(), int64_t(block.size()));
}

tPresetChannelSnapshot LoadChannelSnapshot(tKXStream& S) {
  tPresetChannelSnapshot c;
  c.ChannelID = S.ReadValue<uint16_t>();
  c.StereoMode = S.ReadValue<uint8_t>();
  const int32_t m = S.ReadValue<int32_t>();
  if (m < 0 || m > kMaxStoredItems) throw sys::EInOutError("Invalid SessionSnapshot count " + std::to_string(m));
  // A count of 10 needs 90 bytes left in the stream.
  if (int64_t(m) * int64_t(kValueSize) > S.Size() - S.Position())
    throw sys::EInOutError("Channel snapshot runs past the end of the file");
  std::vector<uint8_t> block(size_t(m) * kValueSize);
  S.ReadBuffer(block.data(), int64_t(block.size()));
  c.Values.reserve(size_t(m));
  for (const uint8_t* p = block.data(); p != block.data() + block.size(); p += kValueSize)
    c.Values.push_back({tControlID::FromBytes(p), GetValue<float>(p + 5)});
  return c;
}
