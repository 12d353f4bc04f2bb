#include "snapshots/ConsoleSnapshot.h"

#include <bit>
#include <cstring>
#include <algorithm>
#include <map>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"

namespace {
// A damaged count must fail the read, not allocate the world.
constexpr int32_t kMaxStoredItems = 1 << 24;

int32_t ReadCount(tKXStream& S) {
  const int32_t n = S.ReadValue<int32_t>();
  if (n < 0 || n > kMaxStoredItems) throw sys::EInOutError("Invalid SessionSnapshot count " + std::to_string(n));
  return n;
}

// Every controller of the channel in module order. A large console's
// controllers lie far beyond the cache: the walks over them read through
// this list and fetch a few controllers ahead of the one they read.
void ChannelControllers(const tChannel& Channel, std::vector<tController*>& Controllers) {
  Controllers.clear();
  for (int32_t i = 0; i < Channel.Count(); ++i)
    if (const tModule* m = Channel.Module(i))
      for (int32_t k = 0; k < m->Count(); ++k)
        if (tController* ctl = m->Controller(k)) Controllers.push_back(ctl);
}

constexpr size_t kFetchAhead = 8;
void PrefetchAhead(const std::vector<tController*>& Controllers, size_t k) {
  if (k + kFetchAhead < Controllers.size()) __builtin_prefetch(Controllers[k + kFetchAhead]);
}

template <class T>
T GetValue(const uint8_t* p) {
  T value;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, p, sizeof(T));
  } else {
    auto* b = reinterpret_cast<uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = p[sizeof(T) - 1 - i];
  }
  return value;
}
}  // namespace

tConsoleSnapshot::tConsoleSnapshot(tKXStream& S) {
  Number = S.ReadValue<float>();
  const int32_t n = ReadCount(S);
  std::vector<uint8_t> block;
  for (int32_t i = 0; i < n; ++i) {
    tChannelSnapshot c;
    c.ChannelID = S.ReadValue<uint16_t>();
    c.StereoMode = S.ReadValue<uint8_t>();
    const int32_t m = ReadCount(S);
    // The channel's values are read as one block, as they were written; a
    // damaged count longer than the stream fails on the first value short.
    const int64_t left = S.Size() - S.Position();
    block.resize(size_t(std::min<int64_t>(int64_t(m) * 9, left / 9 * 9 + 9)));
    S.ReadBuffer(block.data(), int64_t(block.size()));
    c.Values.reserve(block.size() / 9);
    for (const uint8_t* p = block.data(); p != block.data() + block.size(); p += 9)
      c.Values.push_back({tControlID::FromBytes(p), GetValue<float>(p + 5)});
    Channels.push_back(std::move(c));
  }
}

tConsoleSnapshot tConsoleSnapshot::Create(const tConsole& Console) {
  tConsoleSnapshot s;
  std::vector<tController*> controllers;
  Console.ForEachChannel([&s, &controllers](tChannel* ch) {
    tChannelSnapshot& c = s.Channels.emplace_back();
    c.ChannelID = ch->ID();
    c.StereoMode = ch->StereoMode();
    ChannelControllers(*ch, controllers);
    c.Values.resize(controllers.size());
    for (size_t k = 0; k < controllers.size(); ++k) {
      PrefetchAhead(controllers, k);
      c.Values[k] = {controllers[k]->ID, controllers[k]->OutputValue};
    }
  });
  return s;
}

namespace {
// Little-endian, the same bytes WriteValue puts on the stream.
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

void tConsoleSnapshot::StoreConsole(const tConsole& Console, tKXStream& S) {
  int32_t channels = 0;
  Console.ForEachChannel([&channels](tChannel*) { ++channels; });
  S.WriteValue<float>(0);
  S.WriteValue<int32_t>(channels);
  std::vector<tController*> controllers;
  std::vector<uint8_t> block;
  Console.ForEachChannel([&](tChannel* ch) {
    ChannelControllers(*ch, controllers);
    block.resize(7 + controllers.size() * 9);
    uint8_t* p = block.data();
    p = PutValue<uint16_t>(p, ch->ID());
    p = PutValue<uint8_t>(p, ch->StereoMode());
    p = PutValue<int32_t>(p, int32_t(controllers.size()));
    for (size_t k = 0; k < controllers.size(); ++k) {
      PrefetchAhead(controllers, k);
      const tController& c = *controllers[k];
      *p++ = c.ID.Parameter;
      *p++ = c.ID.Module;
      *p++ = c.ID.Band;
      *p++ = c.ID.Channel;
      *p++ = c.ID.ChannelType;
      p = PutValue<float>(p, c.OutputValue);
    }
    S.WriteBuffer(block.data(), int64_t(block.size()));
  });
}

void tConsoleSnapshot::Store(tKXStream& S) const {
  S.WriteValue<float>(Number);
  S.WriteValue<int32_t>(int32_t(Channels.size()));
  // A channel's values go out as one block: a large console holds millions
  // of them, and a stream write per field dominated the save.
  std::vector<uint8_t> block;
  for (const tChannelSnapshot& c : Channels) {
    block.resize(7 + c.Values.size() * 9);
    uint8_t* p = block.data();
    p = PutValue<uint16_t>(p, c.ChannelID);
    p = PutValue<uint8_t>(p, c.StereoMode);
    p = PutValue<int32_t>(p, int32_t(c.Values.size()));
    for (const tControllerValue& v : c.Values) {
      *p++ = v.ID.Parameter;
      *p++ = v.ID.Module;
      *p++ = v.ID.Band;
      *p++ = v.ID.Channel;
      *p++ = v.ID.ChannelType;
      p = PutValue<float>(p, v.Value);
    }
    S.WriteBuffer(block.data(), int32_t(block.size()));
  }
}

void tConsoleSnapshot::Recall(tConsole& Console) const {
  // Channel IDs are not unique across the console (socket channels of
  // different racks share them), so channels are matched by ID in order of
  // appearance, and controllers within their own channel.
  std::multimap<uint16_t, tChannel*> channels;
  Console.ForEachChannel([&channels](tChannel* ch) { channels.emplace(ch->ID(), ch); });
  std::map<uint16_t, int> taken;
  for (const tChannelSnapshot& c : Channels) {
    auto [first, last] = channels.equal_range(c.ChannelID);
    int skip = taken[c.ChannelID]++;
    while (first != last && skip-- > 0) ++first;
    if (first == last) continue;
    RecallChannelSnapshot(c, *first->second);
  }
}

void RecallChannelSnapshot(const tChannelSnapshot& c, tChannel& Channel) {
  std::vector<tController*> controllers;
  ChannelControllers(Channel, controllers);
  for (size_t k = 0; k < c.Values.size(); ++k) {
    PrefetchAhead(controllers, k);
    const tControllerValue& v = c.Values[k];
    tController* ctl = k < controllers.size() && controllers[k]->ID == v.ID ? controllers[k] : nullptr;
    if (!ctl)
      for (tController* x : controllers)
        if (x->ID == v.ID) {
          ctl = x;
          break;
        }
    // At once: a queued recall would be dropped where the control's next
    // value already equals the stored one while its output does not.
    if (ctl && (ctl->OutputValue != v.Value || ctl->NextValue != v.Value)) ctl->SetFromSnapshot(true, v.Value);
  }
}

void StoreChannelSnapshot(tKXStream& S, const tChannelSnapshot& c) {
  S.WriteValue<uint16_t>(c.ChannelID);
  S.WriteValue<uint8_t>(c.StereoMode);
  S.WriteValue<int32_t>(int32_t(c.Values.size()));
  std::vector<uint8_t> block(c.Values.size() * 9);
  uint8_t* p = block.data();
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

tChannelSnapshot LoadChannelSnapshot(tKXStream& S) {
  tChannelSnapshot c;
  c.ChannelID = S.ReadValue<uint16_t>();
  c.StereoMode = S.ReadValue<uint8_t>();
  const int32_t m = ReadCount(S);
  if (int64_t(m) * 9 > S.Size() - S.Position()) throw sys::EInOutError("Channel snapshot runs past the end of the file");
  std::vector<uint8_t> block(size_t(m) * 9);
  S.ReadBuffer(block.data(), int64_t(block.size()));
  c.Values.reserve(size_t(m));
  for (const uint8_t* p = block.data(); p != block.data() + block.size(); p += 9)
    c.Values.push_back({tControlID::FromBytes(p), GetValue<float>(p + 5)});
  return c;
}

bool tConsoleSnapshot::GetControllerValue(const tControlID& ID, float& Value) const {
  for (const tChannelSnapshot& c : Channels)
    for (const tControllerValue& v : c.Values)
      if (v.ID == ID) {
        Value = v.Value;
        return true;
      }
  return false;
}

namespace {
// The records of a cue that hold a route to a channel's output.
bool HoldsOutputRoute(const tControlID& ID) {
  const uint8_t p = ID.Parameter, b = ID.Band;
  switch (ID.Module) {
    case 1:   // input: main and alternative source
    case 21:  // effect sources
      return p == 0 && b <= 1;
    case 8:  // insert return and send
      return (p == 0 || p == 254) && b <= 1;
    case 15:  // graphic EQ, output socket and rack sources
    case 18:
    case 31:
      return p == 0 && b == 0;
    case 5:  // the dynamics key
      return p == 22 && b == 0;
    default:
      return false;
  }
}
}  // namespace

void tConsoleSnapshot::RemoveOutputReferences(int32_t SourceRoute) {
  const uint32_t gone = uint32_t(SourceRoute);
  // A leg of a channel that stays keeps the routes to its other legs.
  const uint32_t mask = (gone & 0x0F00) ? 0xFFFF0F00u : 0xFFFF0000u;
  for (tChannelSnapshot& ch : Channels)
    for (tControllerValue& v : ch.Values) {
      if (!HoldsOutputRoute(v.ID)) continue;
      const uint32_t route = std::bit_cast<uint32_t>(v.Value);
      if (route != 0 && (route & mask) == (gone & mask)) v.Value = 0;
    }
}
