// Fields inside fixed-layout stored and wire records, written and read
// byte by byte so that the layout never depends on the compiler or the
// host: little-endian, but for the few wire records that are big-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Appended to a record that grows.
inline void AppendU16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void AppendU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
inline void AppendFloat(std::vector<uint8_t>& v, float x) { AppendU32(v, std::bit_cast<uint32_t>(x)); }
inline float GetFloat(const uint8_t* p) { return std::bit_cast<float>(GetU32(p)); }

// Big-endian 16-bit fields (Optocore ring messages).
inline void PutU16BE(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline uint16_t GetU16BE(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
