/*
 * Computes MD5 digests of strings and files and prints them as text. Both entry points feed a tMD5
 * of their own through Add, which gathers bytes into 64-byte blocks and compresses each full one
 * into the running state. Finish pads the last block and reads the digest out of that state.
 */
#include "platform/sys/MD5.h"

#include <cstring>
#include <fstream>

namespace sys {
namespace {

constexpr uint32_t kMD5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr uint8_t kMD5Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

class tMD5 {
 public:
  // How the input is cut into calls makes no difference: 100 bytes compress one block and leave 36
  // waiting for the next call. Between calls filled_ stays below 64.
  void Add(const uint8_t* data, size_t count) {
    length_ += count;
    while (count > 0) {
      const size_t take = std::min(count, size_t{64} - filled_);
      std::memcpy(block_ + filled_, data, take);
      filled_ += take;
      data += take;
      count -= take;
      if (filled_ == 64) {
        Compress();
        filled_ = 0;
      }
    }
  }
  // Usable once, since the padding goes through Add and changes the state.
  tMD5Digest Finish() {
    // Taken before the padding, which Add counts into length_ as well.
    const uint64_t bits = length_ * 8;
    const uint8_t one = 0x80;
    Add(&one, 1);
    // Zeros run up to byte 56 to leave 8 for the length. A 3-byte message fits one block; one of
    // 56 bytes fills its block with padding and needs a second.
    const uint8_t zero = 0;
    while (filled_ != 56) Add(&zero, 1);
    uint8_t tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(bits >> (8 * i));
    Add(tail, 8);
    tMD5Digest d{};
    for (int i = 0; i < 4; ++i)
      for (int b = 0; b < 4; ++b) d[i * 4 + b] = static_cast<uint8_t>(state_[i] >> (8 * b));
    return d;
  }

 private:
  void Compress() {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t{block_[i * 4]} | uint32_t{block_[i * 4 + 1]} << 8 | uint32_t{block_[i * 4 + 2]} << 16 |
             uint32_t{block_[i * 4 + 3]} << 24;
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        // Each round visits all 16 words in another order; this one starts 1, 6, 11, 0.
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      const uint32_t sum = a + f + kMD5Sines[i] + w[g];
      a = d;
      d = c;
      c = b;
      // A left rotation. The shifts lie between 4 and 23, so neither shift reaches the undefined
      // 32.
      b = b + ((sum << kMD5Shifts[i]) | (sum >> (32 - kMD5Shifts[i])));
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
  }

  uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  uint8_t block_[64] = {};
  size_t filled_ = 0;
  uint64_t length_ = 0;
};

}  // namespace

tMD5Digest MD5OfBytes(const std::string& bytes) {
  tMD5 md5;
  md5.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return md5.Finish();
}

bool MD5OfFile(const std::string& path, tMD5Digest& Digest) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  tMD5 md5;
  char chunk[65536];
  // The last read usually comes up short and fails the stream, yet its bytes count: 100000 bytes
  // arrive as 65536 and 34464. An empty file adds nothing and still gets a digest.
  while (in) {
    in.read(chunk, sizeof chunk);
    md5.Add(reinterpret_cast<const uint8_t*>(chunk), static_cast<size_t>(in.gcount()));
  }
  // Tells a read error from the ordinary end of the file, before Digest is written.
  if (in.bad()) return false;
  Digest = md5.Finish();
  return true;
}

std::string MD5Hex(const tMD5Digest& Digest) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : Digest) {
    // High half first, so 0x3F gives "3F".
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

}  // namespace sys
