/*
 * Plays the devices of two optical loops, 24 to a loop, from messages that begin with a length and
 * end with an 8-bit sum. Take checks and records a message, then either stores its settings in the
 * addressed device or lets Reply build an answer from that device's state. Seal closes each
 * answer. What one message sets, a later query therefore reads back.
 */
#include "tools/sim/engine/EngineSimRing.h"

#include <cstring>

namespace enginesim {

// The first byte counts itself and all bytes before the sum. The vector is cut or padded to fit
// it: 05 82 00 01 02 gets the sum 8A. An empty message becomes a single 0.
std::vector<uint8_t> TOptocoreRing::Seal(std::vector<uint8_t> m) {
  const size_t l = m.empty() ? 0 : m[0];
  m.resize(l + 1);
  uint8_t sum = 0;
  for (size_t i = 0; i < l; ++i) sum = static_cast<uint8_t>(sum + m[i]);
  m[l] = sum;
  return m;
}

void TOptocoreRing::Clear() {
  for (auto& loop : devices_)
    for (auto& d : loop) d = tRingDevice();
  taken_.clear();
  rejected_ = 0;
}

void TOptocoreRing::Take(const std::vector<uint8_t>& m, std::vector<std::vector<uint8_t>>& replies) {
  if (m.empty()) return;
  const size_t l = m[0];
  uint8_t sum = 0;
  // The length byte may claim more than arrived, so the loop also stops at the end of the data.
  for (size_t i = 0; i < l && i < m.size(); ++i) sum = static_cast<uint8_t>(sum + m[i]);
  // A length of at least 4 ensures the type, loop and device bytes read below exist.
  if (l < 4 || l > 224 || m.size() < l + 1 || sum != m[l]) {
    ++rejected_;
    return;
  }
  // Recorded without bytes past the sum, and before the device check, so messages to device
  // numbers out of range are recorded too.
  taken_.emplace_back(m.begin(), m.begin() + static_cast<long>(l) + 1);
  // 255 stands for loop 0 here and for the own device below; other loop bytes count by their
  // lowest bit.
  const int loop = m[2] == 255 ? 0 : m[2] & 1;
  const int device = m[3] == 255 ? ownID_ : m[3];
  if (device < 0 || device >= 24) return;
  if (m[1] == 16) {
    tRingDevice& d = Device(loop, device);
    // Byte 5 is the first socket and the values follow from byte 6. Values past the end of Analog
    // are dropped.
    for (size_t i = 6, socket = m[5]; i < l && socket < sizeof d.Analog; ++i, ++socket) d.Analog[socket] = m[i];
    return;
  }
  if (m[1] == 96 || m[1] == 100 || m[1] == 32 || m[1] == 2) {
    // Maps and setup sent to the own device (255) go to it; a rack's to it.
    tRingDevice& d = Device(loop, device);
    if (m[1] == 96) std::memcpy(d.SystemSetup, &m[4], 16);
    if (m[1] == 100) std::memcpy(d.InputMap, &m[4], 24);
    if (m[1] == 2) d.Mode = m[4];
    if (m[1] == 32) {
      std::vector<uint16_t> words;
      // Entries are 16 bits, high byte first. The list is kept whole under its start number, so a
      // query has to name the same start to find it.
      for (size_t i = 6; i + 1 < l; i += 2) words.push_back(static_cast<uint16_t>(m[i] << 8 | m[i + 1]));
      d.OutputMap[m[4] << 8 | m[5]] = words;
    }
    return;
  }
  Reply(m[2], m[3], replies.emplace_back(), m);
  // An empty answer means Reply had nothing to say, so the slot made for it is taken back.
  if (replies.back().empty()) replies.pop_back();
}

void TOptocoreRing::Reply(int loopByte, int deviceByte, std::vector<uint8_t>& out, const std::vector<uint8_t>& m) {
  const int loop = loopByte == 255 ? 0 : loopByte & 1;
  const int id = deviceByte == 255 ? ownID_ : deviceByte;
  tRingDevice& d = Device(loop, id);
  // The answer repeats the address bytes as they came, so a query to 255 is answered from 255 and
  // not from the real number.
  const auto lb = static_cast<uint8_t>(loopByte);
  const auto db = static_cast<uint8_t>(deviceByte);
  switch (m[1]) {
    case 240:
      // The own device answers even when not marked Present; other absent devices stay silent.
      if (!d.Present && id != ownID_) return;
      out = {13, 240, lb, db, d.Type};
      out.insert(out.end(), d.Signature, d.Signature + 8);
      break;
    case 241: {
      uint32_t present = 0, errors = 0;
      for (int n = 0; n < 24; ++n) {
        // One bit per device, sent lowest byte first: devices 0 and 9 present give 01 02 00.
        if (Device(loop, n).Present) present |= 1u << n;
        if (Device(loop, n).Error) errors |= 1u << n;
      }
      out = {10, 241, lb, db};
      for (int k = 0; k < 3; ++k) out.push_back(static_cast<uint8_t>(present >> (8 * k)));
      for (int k = 0; k < 3; ++k) out.push_back(static_cast<uint8_t>(errors >> (8 * k)));
      break;
    }
    case 130: out = {5, 130, lb, db, d.Mode}; break;
    case 133:
      out = {20, 133, lb, db};
      out.insert(out.end(), d.PortSettings, d.PortSettings + 16);
      break;
    case 144: {
      // Byte 5 the first socket, byte 6 the count.
      const size_t first = m[5], count = m[6];
      // A range that runs past Analog or over the 224-byte limit gets no answer at all, not a
      // shortened one.
      if (first + count > sizeof d.Analog || 6 + count > 224) return;
      out = {static_cast<uint8_t>(6 + count), 144, lb, db, 128, m[5]};
      out.insert(out.end(), d.Analog + first, d.Analog + first + count);
      break;
    }
    case 224:
      out = {20, 224, lb, db};
      out.insert(out.end(), d.SystemSetup, d.SystemSetup + 16);
      break;
    case 228:
      out = {28, 228, lb, db};
      out.insert(out.end(), d.InputMap, d.InputMap + 24);
      break;
    case 160: {
      const int start = m[4] << 8 | m[5];
      const int c = m[6];
      out = {static_cast<uint8_t>(6 + 2 * c), 160, lb, db, m[4], m[5]};
      auto it = d.OutputMap.find(start);
      for (int k = 0; k < c; ++k) {
        // Entries that were never set, or lie past the stored list, read as 0xFFFF.
        const uint16_t w = it != d.OutputMap.end() && k < static_cast<int>(it->second.size()) ? it->second[k] : 0xFFFF;
        out.push_back(static_cast<uint8_t>(w >> 8));
        out.push_back(static_cast<uint8_t>(w));
      }
      break;
    }
    default: return;
  }
  // Makes room for the sum, which Seal then writes.
  out.push_back(0);
  out = Seal(out);
}

}  // namespace enginesim
