// A route: the one signal that feeds a channel input, key, insert return or
// merge input, or that a channel output, direct output or insert send
// feeds. It is a signed 32-bit integer kept in the raw bits of a route
// controller's float value; it is held, compared and carried only as that
// bit pattern, never through float arithmetic, so that negative routes
// (NaN patterns) and denormal patterns survive every hand-over.
//
//   bits 24-31  channel type: socket group 27-126 or console channel type 1-24
//   bits 16-23  index within it (rack socket: (slot - 1) * 8 + channel)
//   bits  8-15  leg of a multi-leg target
//   bits  0-7   sub-signal (source module type of an output socket route,
//               insert band in bits 12-15; the step index of an INTERNAL input)
//
// 0 is not routed; a negative route asks for that route to be removed.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

class tController;
struct tControlID;

namespace route {

constexpr int32_t NotRouted = 0;
// Socket groups: INTERNAL inputs, rack inputs, INTERNAL outputs, rack outputs.
constexpr int InternalInputGroup = 27;
constexpr int FirstRackInputGroup = 28;
constexpr int LastRackInputGroup = 76;
constexpr int InternalOutputGroup = 77;
constexpr int FirstRackOutputGroup = 78;
constexpr int LastRackOutputGroup = 126;
// An input socket and the output socket of the same rack socket lie 50
// socket groups apart.
constexpr int32_t OutputSideOffset = 0x32000000;
// Module type in the sub-signal of an output socket route.
constexpr uint8_t FromChannelOutput = 0;
constexpr uint8_t FromInsertSend = 8;
// Route parameters: the input-side route, the key route and the
// output-side route of a module.
constexpr uint8_t InputRoute = 0;
constexpr uint8_t KeyRoute = 22;
constexpr uint8_t OutputRoute = 254;
// The stem-order and mono-to-stereo controllers of a route's module.
constexpr uint8_t StemOrderParameter = 233;
constexpr uint8_t MonoToStereoParameter = 232;
// Mono-to-stereo values.
constexpr int MonoToStereo = 0;  // a mono source fed to both legs of a stereo target
constexpr int MonoToMono = 1;
constexpr int MultiSignalSource = 2;

}  // namespace route

// The route held in a controller's value, and the value that holds a route.
inline int32_t RouteFromValue(float Value) { return std::bit_cast<int32_t>(Value); }
inline float RouteToValue(int32_t Route) { return std::bit_cast<float>(Route); }
// Two values hold the same route: their bits are equal (a float compare
// would find two equal NaN routes different).
inline bool SameRoute(float a, float b) { return RouteFromValue(a) == RouteFromValue(b); }

constexpr int32_t MakeRoute(int ChannelType, int Index, int Leg = 0, int SubSignal = 0) {
  return static_cast<int32_t>(static_cast<uint32_t>(ChannelType & 0xFF) << 24 |
                              static_cast<uint32_t>(Index & 0xFF) << 16 | static_cast<uint32_t>(Leg & 0xFF) << 8 |
                              static_cast<uint32_t>(SubSignal & 0xFF));
}
// The parts of a positive route (the sign is the caller's to strip).
constexpr int RouteChannelType(int32_t Route) { return static_cast<int>(static_cast<uint32_t>(Route) >> 24); }
constexpr int RouteIndex(int32_t Route) { return static_cast<int>(static_cast<uint32_t>(Route) >> 16 & 0xFF); }
constexpr int RouteLeg(int32_t Route) { return static_cast<int>(static_cast<uint32_t>(Route) >> 8 & 0xFF); }
constexpr int RouteSubSignal(int32_t Route) { return static_cast<int>(static_cast<uint32_t>(Route) & 0xFF); }
// The target's 16-bit channel ID (bits 16-31).
constexpr uint16_t RouteChannelID(int32_t Route) { return static_cast<uint16_t>(static_cast<uint32_t>(Route) >> 16); }
// The insert band of an insert-send output socket route.
constexpr int RouteInsertBand(int32_t Route) { return RouteSubSignal(Route) >> 4 & 0x0F; }

constexpr bool RouteRemoves(int32_t Route) { return Route < 0; }
constexpr bool IsInternalInputRoute(int32_t Route) { return RouteChannelType(Route) == route::InternalInputGroup; }
constexpr bool IsInternalOutputRoute(int32_t Route) { return RouteChannelType(Route) == route::InternalOutputGroup; }
constexpr bool IsRackInputRoute(int32_t Route) {
  return Route > 0 && RouteChannelType(Route) >= route::FirstRackInputGroup &&
         RouteChannelType(Route) <= route::LastRackInputGroup;
}
constexpr bool IsRackOutputRoute(int32_t Route) {
  return Route > 0 && RouteChannelType(Route) >= route::FirstRackOutputGroup &&
         RouteChannelType(Route) <= route::LastRackOutputGroup;
}
// A socket group's route (27-126, INTERNAL groups included).
constexpr bool IsSocketRoute(int32_t Route) {
  return Route > 0 && RouteChannelType(Route) >= route::InternalInputGroup &&
         RouteChannelType(Route) <= route::LastRackOutputGroup;
}
// An input socket's route moved to the output socket of the same place;
// anything else stays as it is.
constexpr int32_t OutputSideRoute(int32_t Route) {
  return Route > 0 && RouteChannelType(Route) >= route::InternalInputGroup &&
                 RouteChannelType(Route) <= route::LastRackInputGroup
             ? Route + route::OutputSideOffset
             : Route;
}
constexpr int32_t InputSideRoute(int32_t Route) {
  return Route > 0 && RouteChannelType(Route) >= route::InternalOutputGroup &&
                 RouteChannelType(Route) <= route::LastRackOutputGroup
             ? Route - route::OutputSideOffset
             : Route;
}
// The rack of a rack socket route, -1 for anything else.
constexpr int RouteRack(int32_t Route) {
  return IsRackInputRoute(Route)    ? RouteChannelType(Route) - route::FirstRackInputGroup
         : IsRackOutputRoute(Route) ? RouteChannelType(Route) - route::FirstRackOutputGroup
                                    : -1;
}

// What a route controller edits, by its control ID.
struct tRouteKind {
  // Appended to the channel's short name and number in the routing title.
  const char* TitleSuffix = "";
  // The route names one signal whatever the channel's width.
  bool SingleSignal = false;
  // The route is on the output side of its module (Parameter 254).
  bool IsOutput = false;
  // The controller holds several routes at once (the output module's).
  bool AllowMultiple = false;
};
// The route kind of a controller on a channel of ChannelType; false when the
// control ID is no route.
bool FindRouteKind(const tControlID& ID, int ChannelType, tRouteKind& Kind);
bool IsRouteController(const tControlID& ID);
// The stem-order (233) and mono-to-stereo (232) controllers that go with a
// route controller: same channel, Module and Band; null when absent.
tController* StemOrderControl(const tController* RouteController);
tController* MonoToStereoControl(const tController* RouteController);
