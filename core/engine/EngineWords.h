// Word-level helpers of the engine message format, shared by the message
// layer, the link's buffers and the engine simulator: checksum, the receive
// scanner and the trimming of buffers at their size limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/lib/ByteOrder.h"

namespace enginewords {

constexpr uint32_t Marker = 0xFFA50000u;
constexpr uint32_t MarkerMask = 0xFFFF0000u;
// Receive side: at most this many words are handed on for one message.
constexpr int MaxReceivedWords = 256;

inline uint32_t Count(uint32_t word0) { return word0 & 0xFF; }
inline uint8_t Status(uint32_t word0) { return static_cast<uint8_t>((word0 >> 8) & 0xFF); }
inline uint32_t Word0(uint32_t n, uint8_t status) { return Marker | static_cast<uint32_t>(status) << 8 | (n & 0xFF); }

// Little-endian word at a byte position, whatever the host's order.
inline uint32_t LoadLE(const uint8_t* p) { return GetU32(p); }
inline void StoreLE(uint8_t* p, uint32_t v) { PutU32(p, v); }

inline uint32_t Checksum(const uint32_t* words, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += words[i];
  return sum;
}

// Index of the first complete, valid message in words[0..count), or -1.
// A start has a count byte N of at least 4, all N + 1 words present, the
// marker, and word N equal to the sum of the words before it.
inline long FindMessage(const uint32_t* words, size_t count) {
  if (count <= 4) return -1;
  for (size_t i = 0; i + 4 < count; ++i) {
    uint32_t w = words[i];
    if ((w & MarkerMask) != Marker) continue;
    uint32_t n = Count(w);
    if (n < 4 || n >= count - i) continue;
    if (Checksum(words + i, n) == words[i + n]) return static_cast<long>(i);
  }
  return -1;
}

// A stream that gained or lost a byte is out of its word step: every later
// message stands one to three bytes off a word boundary and the scan above
// never finds one again. Reads the buffer's bytes at the three offsets off
// the step and gives the byte position of the first complete, valid message
// there (never a multiple of 4), or -1.
inline long FindShiftedMessage(const uint32_t* words, size_t count) {
  if (count < 6) return -1;
  // Word k of the stream read s bytes later; words[k + 1] always exists.
  auto at = [words](size_t k, unsigned s) { return words[k] >> (8 * s) | words[k + 1] << (32 - 8 * s); };
  const size_t whole = count - 1;  // shifted words that are complete
  for (size_t i = 0; i + 4 < whole; ++i) {
    for (unsigned s = 1; s < 4; ++s) {
      uint32_t w = at(i, s);
      if ((w & MarkerMask) != Marker) continue;
      uint32_t n = Count(w);
      if (n < 4 || n >= whole - i) continue;
      uint32_t sum = 0;
      for (size_t k = 0; k < n; ++k) sum += at(i + k, s);
      if (sum == at(i + n, s)) return static_cast<long>(4 * i + s);
    }
  }
  return -1;
}

// How many words to drop from the front of words[0..count) so that at
// least `need` words are freed, cutting only after whole messages (and the
// garbage in front of them). When the buffer holds no further complete
// message, everything but a possible incomplete message at its end goes.
inline size_t TrimFront(const uint32_t* words, size_t count, size_t need) {
  size_t drop = 0;
  while (drop < need && drop < count) {
    long i = FindMessage(words + drop, count - drop);
    if (i < 0) {
      // Keep the tail that may still become a message.
      size_t keep = count - drop < 255 ? count - drop : 255;
      size_t rest = count - drop - keep;
      drop += rest > 0 ? rest : 0;
      if (drop < need) drop = count;  // nothing whole left to keep apart
      break;
    }
    drop += static_cast<size_t>(i) + Count(words[drop + static_cast<size_t>(i)]) + 1;
  }
  return drop > count ? count : drop;
}

}  // namespace enginewords
