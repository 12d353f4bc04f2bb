// The walk from one socket or channel signal to the next, by which the legs
// of a multi-leg route take consecutive signals.
#include <cstdlib>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Group.h"

namespace {

// Internal sources whose numbers the walk knows: the first steps on to the
// next, numbers 2 to 5 stand for themselves.
constexpr uint8_t kFirstInternalSource = 0;
constexpr uint8_t kFirstFixedInternal = 2, kLastFixedInternal = 5;
// The walk through socket groups gives up here.
constexpr int kLastInputWalkGroup = 49;
constexpr int kLastOutputWalkGroup = 99;
// Sockets of these types are not assigned to anything.
constexpr int kUnassignedSocket = 0, kUnassignedSocket2 = 27;

bool Assigned(uint16_t ChannelID) {
  if (!IsSocketGroup(ChannelTypeOf(ChannelID)) || !ModelDeviceHooks.SocketType) return true;
  const int t = ModelDeviceHooks.SocketType(ChannelID);
  return t != kUnassignedSocket && t != kUnassignedSocket2;
}

int32_t RouteOf(const tChannel* Channel, uint32_t a) { return int32_t(uint32_t(Channel->ID()) << 16 | (a & 0xFF)); }

}  // namespace

int32_t tConsole::FindNextSocketRoute(int32_t aRoute) const {
  if (aRoute == 0) return 0;
  const uint32_t a = uint32_t(std::abs(aRoute));
  const uint8_t type = uint8_t(a >> 24), number = uint8_t(a >> 16);
  if (type == cgInternalSources) {
    if (number == kFirstInternalSource) return aRoute + 1;
    if (number >= kFirstFixedInternal && number <= kLastFixedInternal) return aRoute;
    return 0;
  }
  const tChannel* ch = FindChannelID(uint16_t(a >> 16));
  if (!ch) return 0;
  const int leg = int(a >> 8 & 0xFF);
  const int legs = StereoModeSignals(ch->StereoMode() ? ch->StereoMode() : uint8_t(smMono));
  if (leg + 1 < legs) return int32_t((a & ~0xFF00u) | uint32_t(leg + 1) << 8);
  // The following channels of the group, then the next socket groups.
  const int last = IsInputSocketGroup(type) ? kLastInputWalkGroup : IsOutputSocketGroup(type) ? kLastOutputWalkGroup : -1;
  const tGroup* group = FindGroup(uint8_t(ChannelTypeClass(uint16_t(a >> 16))));
  int32_t from = group ? group->IndexOf(ch) + 1 : 0;
  int t = type;
  while (group) {
    for (int32_t i = from; i < group->Count(); ++i)
      if (Assigned(group->Channel(i)->ID())) return RouteOf(group->Channel(i), a);
    if (t < cgRackInputs) return 0;
    group = nullptr;
    while (!group && ++t <= last) group = FindGroup(uint8_t(t));
    from = 0;
  }
  return 0;
}
