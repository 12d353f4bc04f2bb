// The console's walk from one routed signal to the next: the legs of a
// channel, then the channels of its group, then the sockets of the
// following socket groups.
#include <cstdlib>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Group.h"

namespace {

constexpr uint8_t kInternalSources = 27;
// The walk through socket groups gives up at these types.
constexpr uint8_t kLastInputSocketType = 49;
constexpr uint8_t kLastOutputSocketType = 99;

// A socket without a signal (socket types 0 and 27) is never a next source.
bool SocketUsable(const tChannel* Socket) {
  const uint8_t type = uint8_t(Socket->ID() >> 8);
  if (type < 28 || !ChannelHooks.SocketType) return true;
  const int st = ChannelHooks.SocketType(Socket->ID());
  return st != 0 && st != 27;
}

}  // namespace

int32_t tConsole::FindNextSocketRoute(int32_t aRoute) {
  if (aRoute == 0) return 0;
  const uint32_t a = uint32_t(std::abs(aRoute));
  if ((a >> 24) == kInternalSources) {
    const uint32_t index = (a >> 16) & 0xFF;
    if (index == 0) return aRoute + 1;
    return index >= 2 && index <= 5 ? aRoute : 0;
  }
  if (!TheConsole) return 0;
  tChannel* ch = TheConsole->FindChannelID(uint16_t(a >> 16));
  if (!ch) return 0;
  const int leg = int((a >> 8) & 0xFF);
  const int legs = StereoModeSignals(ch->StereoMode() ? ch->StereoMode() : 1);
  if (leg + 1 < legs) return int32_t((a & ~0xFF00u) | uint32_t(leg + 1) << 8);

  const uint32_t tap = a & 0xFF;
  const uint8_t type = uint8_t(ch->ID() >> 8);
  auto* group = dynamic_cast<tGroup*>(ch->Parent);
  if (!group) return 0;
  int32_t at = group->FindChannelIndex(ch->ID());
  for (int32_t i = at + 1; i < group->Count(); ++i)
    if (SocketUsable(group->Channel(i))) return int32_t(uint32_t(group->Channel(i)->ID()) << 16 | tap);
  if (type < 28) return 0;
  const uint8_t last = type < 77 ? kLastInputSocketType : kLastOutputSocketType;
  for (int t = type + 1; t <= last; ++t) {
    tGroup* next = FindGroup(uint8_t(t));
    if (!next) continue;
    for (int32_t i = 0; i < next->Count(); ++i)
      if (SocketUsable(next->Channel(i))) return int32_t(uint32_t(next->Channel(i)->ID()) << 16 | tap);
  }
  return 0;
}
