/*
 * Frames, sums, checks and prints the messages that the header declares. NewNetMessage makes a
 * zeroed block sized for its payload. The sender then fills in the fields, and SetNetChecksum must
 * come last, because the sum covers the bytes before it and a later write makes NetChecksumValid
 * fail.
 */
#include "network/NetMessages.h"

#include <cstdio>

#include "core/model/ControlID.h"

tControlID tNetMessage::ControlID() const {
  return tControlID(bytes_[nhParameter], bytes_[nhModule], bytes_[nhBand], bytes_[nhChannel], bytes_[nhChannelType]);
}

void tNetMessage::SetControlID(const tControlID& id) {
  bytes_[nhParameter] = id.Parameter;
  bytes_[nhModule] = id.Module;
  bytes_[nhBand] = id.Band;
  bytes_[nhChannel] = id.Channel;
  bytes_[nhChannelType] = id.ChannelType;
}

// The payload is counted from byte 16 and two sum bytes follow it, so 12 payload bytes give 30. An
// IntValue needs n of at least 4, because in a 20-byte message the sum takes bytes 18 and 19.
int32_t NetMessageSize(int32_t n) { return n <= 2 ? kNetHeaderSize : n + 18; }

tNetMessagePtr NewNetMessage(uint8_t Category, int32_t n) {
  auto m = std::make_unique<tNetMessage>(NetMessageSize(n));
  m->SetConnectionIndex(kBroadcastIndex);
  m->Bytes()[nhCategory] = Category;
  return m;
}

uint16_t NetChecksum(const uint8_t* bytes, int32_t size) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < size - 2; ++i) sum += bytes[i];
  return uint16_t(sum);
}

void SetNetChecksum(tNetMessage& m) { m.SetU16(m.Size() - 2, NetChecksum(m.Bytes(), m.Size())); }

bool NetChecksumValid(const tNetMessage& m) {
  return m.Size() >= kNetHeaderSize && m.U16(m.Size() - 2) == NetChecksum(m.Bytes(), m.Size());
}

std::string NetMessageLogLine(const tNetMessage* m, const std::string& Caption) {
  if (!m) return Caption;
  const uint8_t* b = m->Bytes();
  char head[160];
  std::snprintf(head, sizeof head, "%.2X  %.6d  %.2X  %.2X %.2X %.2X %.2X %.2X  %.8X (%8f)   ", m->ConnectionIndex(),
                m->Size(), b[nhCategory], b[nhChannelType], b[nhChannel], b[nhBand], b[nhModule], b[nhParameter],
                uint32_t(m->IntValue()), double(m->FloatValue()));
  return head + Caption;
}

void PutShortString(std::vector<uint8_t>& out, const std::string& s, size_t maxLength) {
  const size_t n = std::min(s.size(), std::min<size_t>(maxLength, 255));
  out.push_back(uint8_t(n));
  out.insert(out.end(), s.begin(), s.begin() + long(n));
}

// The end is exclusive: with pos 20 and a length byte of 5, end must be at least 26. On false, pos
// and s stay as they were.
bool GetShortString(const tNetMessage& m, int& pos, int end, std::string& s) {
  if (pos >= end) return false;
  const int n = m.Bytes()[pos];
  if (pos + 1 + n > end) return false;
  s.assign(reinterpret_cast<const char*>(m.Bytes()) + pos + 1, size_t(n));
  pos += 1 + n;
  return true;
}

uint32_t StoredIPFromHost(uint32_t h) { return __builtin_bswap32(h); }
uint32_t HostIPFromStored(uint32_t s) { return __builtin_bswap32(s); }
