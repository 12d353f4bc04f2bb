#include "snapshots/ConsoleSnapshot.h"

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
}  // namespace

tConsoleSnapshot::tConsoleSnapshot(tKXStream& S) {
  Number = S.ReadValue<float>();
  const int32_t n = ReadCount(S);
  for (int32_t i = 0; i < n; ++i) {
    tChannelSnapshot c;
    c.ChannelID = S.ReadValue<uint16_t>();
    c.StereoMode = S.ReadValue<uint8_t>();
    const int32_t m = ReadCount(S);
    for (int32_t k = 0; k < m; ++k) {
      uint8_t id[5];
      S.ReadBuffer(id, 5);
      c.Values.push_back({tControlID::FromBytes(id), S.ReadValue<float>()});
    }
    Channels.push_back(std::move(c));
  }
}

tConsoleSnapshot tConsoleSnapshot::Create(const tConsole& Console) {
  tConsoleSnapshot s;
  Console.ForEachChannel([&s](tChannel* ch) {
    tChannelSnapshot c;
    c.ChannelID = ch->ID();
    c.StereoMode = ch->StereoMode();
    for (int32_t i = 0; i < ch->Count(); ++i) {
      tModule* m = ch->Module(i);
      if (!m) continue;
      for (int32_t k = 0; k < m->Count(); ++k)
        if (tController* ctl = m->Controller(k)) c.Values.push_back({ctl->ID, ctl->OutputValue});
    }
    s.Channels.push_back(std::move(c));
  });
  return s;
}

void tConsoleSnapshot::Store(tKXStream& S) const {
  S.WriteValue<float>(Number);
  S.WriteValue<int32_t>(int32_t(Channels.size()));
  for (const tChannelSnapshot& c : Channels) {
    S.WriteValue<uint16_t>(c.ChannelID);
    S.WriteValue<uint8_t>(c.StereoMode);
    S.WriteValue<int32_t>(int32_t(c.Values.size()));
    for (const tControllerValue& v : c.Values) {
      const uint8_t id[5] = {v.ID.Parameter, v.ID.Module, v.ID.Band, v.ID.Channel, v.ID.ChannelType};
      S.WriteBuffer(id, 5);
      S.WriteValue<float>(v.Value);
    }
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
    std::vector<tController*> controllers;
    tChannel* ch = first->second;
    for (int32_t i = 0; i < ch->Count(); ++i)
      if (tModule* m = ch->Module(i))
        for (int32_t k = 0; k < m->Count(); ++k)
          if (tController* ctl = m->Controller(k)) controllers.push_back(ctl);
    for (size_t k = 0; k < c.Values.size(); ++k) {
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
