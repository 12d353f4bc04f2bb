#include "platform/relay/lib/OSCCodec.h"

#include <cstring>

namespace relay {

namespace {
void PutPadded(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
  while (out.size() % 4) out.push_back(0);
}
void PutBig(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
uint32_t GetBig(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// A padded string at At; false when it runs past the end.
bool GetPadded(const uint8_t* data, size_t count, size_t& at, std::string& out) {
  const void* end = std::memchr(data + at, 0, count - at);
  if (!end) return false;
  const size_t n = size_t(static_cast<const uint8_t*>(end) - (data + at));
  out.assign(reinterpret_cast<const char*>(data + at), n);
  at = (at + n + 4) & ~size_t(3);
  return at <= count;
}
void Collect(const uint8_t* data, size_t count, int depth, std::vector<std::vector<uint8_t>>& out) {
  if (count >= 8 && std::memcmp(data, "#bundle", 8) == 0) {
    // A nesting this deep is no sender's honest bundle.
    if (depth > 8) return;
    size_t at = 16;
    while (at + 4 <= count) {
      const uint32_t n = GetBig(data + at);
      if (n % 4 || n > count - at - 4) return;
      Collect(data + at + 4, n, depth + 1, out);
      at += 4 + n;
    }
    return;
  }
  out.emplace_back(data, data + count);
}
}  // namespace

float tOSCArg::AsReal() const {
  switch (Tag) {
    case 'f': return Real;
    case 'i': return float(Int);
    case 'T': return 1;
    default: return 0;
  }
}

std::vector<uint8_t> BuildOSCMessage(const std::string& Address, const std::vector<tOSCArg>& Args) {
  std::vector<uint8_t> out;
  PutPadded(out, Address);
  std::string tags = ",";
  for (const auto& a : Args) tags += a.Tag;
  PutPadded(out, tags);
  for (const auto& a : Args) {
    if (a.Tag == 'f') {
      uint32_t u;
      std::memcpy(&u, &a.Real, 4);
      PutBig(out, u);
    } else if (a.Tag == 'i') {
      PutBig(out, uint32_t(a.Int));
    } else if (a.Tag == 's') {
      PutPadded(out, a.Text);
    }
  }
  return out;
}

std::vector<uint8_t> BuildOSCRaw(const std::string& Address, const std::string& Tags, const uint8_t* Data,
                                 size_t Count) {
  std::vector<uint8_t> out;
  PutPadded(out, Address);
  PutPadded(out, "," + Tags);
  if (Data) out.insert(out.end(), Data, Data + Count);
  return out;
}

std::vector<uint8_t> BuildOSCBundle(const std::vector<std::vector<uint8_t>>& Messages) {
  std::vector<uint8_t> out;
  PutPadded(out, "#bundle");
  PutBig(out, 0);
  PutBig(out, 1);  // time tag "immediately"
  for (const auto& m : Messages) {
    PutBig(out, uint32_t(m.size()));
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

bool ParseOSCMessage(const uint8_t* Data, size_t Count, tOSCMessage& Out) {
  Out = {};
  if (!Data || Count < 4 || Count % 4 || Data[0] != '/') return false;
  size_t at = 0;
  if (!GetPadded(Data, Count, at, Out.Address)) return false;
  if (at < Count) {
    std::string tags;
    if (!GetPadded(Data, Count, at, tags) || tags.empty() || tags[0] != ',') return false;
    Out.Tags = tags.substr(1);
  }
  Out.Arguments.assign(Data + at, Data + Count);
  size_t a = at;
  for (char tag : Out.Tags) {
    tOSCArg arg;
    arg.Tag = tag;
    if (tag == 'f' || tag == 'i') {
      if (a + 4 > Count) return false;
      const uint32_t u = GetBig(Data + a);
      a += 4;
      if (tag == 'f')
        std::memcpy(&arg.Real, &u, 4);
      else
        arg.Int = int32_t(u);
    } else if (tag == 's') {
      if (a >= Count || !GetPadded(Data, Count, a, arg.Text)) return false;
    } else if (tag != 'T' && tag != 'F') {
      break;  // a type the relay does not read: the rest stays raw
    }
    Out.Args.push_back(std::move(arg));
  }
  return true;
}

std::vector<std::vector<uint8_t>> OSCPacketMessages(const uint8_t* Data, size_t Count) {
  std::vector<std::vector<uint8_t>> out;
  if (Data && Count) Collect(Data, Count, 0, out);
  return out;
}

}  // namespace relay
