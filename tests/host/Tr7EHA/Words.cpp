// Word and message helpers shared by the in-process and the program tests.
#include "HostProcess.h"

#include <fstream>

namespace tr7test {

// Shifts fix the byte order as low byte first whatever the host's own order, so 0x11223344 becomes
// 44 33 22 11.
std::vector<std::uint8_t> WordBytes(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> out;
  out.reserve(words.size() * 4);
  for (std::uint32_t w : words) {
    out.push_back(static_cast<std::uint8_t>(w));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
    out.push_back(static_cast<std::uint8_t>(w >> 16));
    out.push_back(static_cast<std::uint8_t>(w >> 24));
  }
  return out;
}

std::vector<std::uint32_t> BytesToWords(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> out;
  // Comparing i + 4 with the size, rather than i with size() - 4, keeps input shorter than a word
  // from wrapping the unsigned subtraction. One to three leftover bytes are dropped.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
    out.push_back(std::uint32_t(bytes[i]) | std::uint32_t(bytes[i + 1]) << 8 |
                  std::uint32_t(bytes[i + 2]) << 16 | std::uint32_t(bytes[i + 3]) << 24);
  return out;
}

std::vector<std::uint32_t> Message(std::uint8_t module, std::uint8_t parameter,
                                   std::uint16_t band, std::uint16_t channel,
                                   std::vector<std::uint32_t> data, std::uint16_t sequence,
                                   std::uint8_t status) {
  std::vector<std::uint32_t> m;
  // The low bits count the words after this one: two more header words, the data and the sum. Two
  // data words give 5, in a message of 6. Past 252 data words the count would run into the status
  // bits.
  m.push_back(0xFFA50000u | std::uint32_t(status) << 8 |
              static_cast<std::uint32_t>(data.size() + 3));
  m.push_back(std::uint32_t(module) << 24 | std::uint32_t(parameter) << 16 | sequence);
  m.push_back(std::uint32_t(channel) << 16 | band);
  m.insert(m.end(), data.begin(), data.end());
  // The sum wraps modulo 2^32 and covers the header words as well as the data, but not itself.
  std::uint32_t sum = 0;
  for (std::uint32_t w : m) sum += w;
  m.push_back(sum);
  return m;
}

void WriteStoreFile(const std::string& path, std::uint32_t label,
                    const std::vector<std::uint32_t>& words, bool goodChecksum) {
  std::uint32_t sum = 0;
  for (std::uint32_t w : words) sum += w;
  // One more always differs from the true sum, even when it wraps to 0.
  if (!goodChecksum) sum += 1;
  // The label goes first and is not part of the sum.
  std::vector<std::uint32_t> all{label, sum};
  all.insert(all.end(), words.begin(), words.end());
  auto bytes = WordBytes(all);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tr7test
