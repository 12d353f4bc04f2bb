// Small helpers that the channel-path modules (input, delay, direct output,
// fader) share: the channel of an ID, the fields of a route, a level as an
// engine word. Plain functions; GUI thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/model/Channel.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "links/engine/EngineHeader.h"

namespace modsupport {

// The channel with this ID in the console that Node sits in, or null.
inline tChannel* ChannelAt(const tConsoleList* Node, uint16_t ID) {
  return Node ? AsChannel(Node->ChannelOfID(ID)) : nullptr;
}

inline uint8_t TypeOfID(uint16_t ID) { return uint8_t(ID >> 8); }
inline uint8_t TypeOf(const tChannel* Channel) { return Channel ? TypeOfID(Channel->ID()) : 0; }

// A route: bits 16-31 the channel or socket, 8-11 the leg, 12-15 the tap
// band, 0-7 the tap module type (0 the channel output).
inline uint16_t RouteChannelID(int32_t Route) { return uint16_t(uint32_t(Route) >> 16); }
inline int RouteLeg(int32_t Route) { return int((uint32_t(Route) >> 8) & 0x0F); }
inline int RouteTapBand(int32_t Route) { return int((uint32_t(Route) >> 12) & 0x0F); }
inline uint8_t RouteTapModule(int32_t Route) { return uint8_t(uint32_t(Route) & 0xFF); }
// The byte of bits 8-15, read as one value where a leg and a band share it.
inline uint8_t RouteLegByte(int32_t Route) { return uint8_t(uint32_t(Route) >> 8); }

inline bool IsInputSocketGroup(uint8_t Group) { return Group >= 27 && Group <= 76; }
inline bool IsOutputSocketGroup(uint8_t Group) { return Group >= 78 && Group <= 126; }
inline bool IsInputChannelType(uint8_t Group) { return Group >= 1 && Group <= 4; }

// The route a controller carries in the bits of its value.
inline int32_t RouteOf(float Value) { return FloatBits(Value); }
inline float RouteValue(int32_t Route) { return BitsFloat(Route); }

inline uint32_t FloatWord(float Value) {
  uint32_t w;
  std::memcpy(&w, &Value, 4);
  return w;
}

// The two words of a header as the eight data bytes of a route message.
inline void HeaderBytes(const tEngineHeader& Header, uint8_t Out[8]) {
  const uint32_t w1 = Header.Word1(), w2 = Header.Word2();
  for (int i = 0; i < 4; ++i) {
    Out[i] = uint8_t(w1 >> (8 * i));
    Out[4 + i] = uint8_t(w2 >> (8 * i));
  }
}

// The controller's output value, 0 for a missing controller.
inline float OutputOf(const tController* Control) { return Control ? Control->OutputValue : 0.0f; }
inline bool IsOn(const tController* Control) { return Control && Control->OutputValue != 0; }

// A local update: value, next value and output value, tallies stored;
// nothing goes to the engine, to peers or remote screens.
inline void LocalUpdate(tController* Control, float Value) {
  if (Control) Control->SetOutputValue(true, true, Value);
}

// The name a channel has by default: its short name and logical number.
inline std::string PlainDefaultName(const tChannel* Channel) {
  return ChannelShortName(TypeOf(Channel)) + " " + std::to_string(Channel->DataRec.nLogicalChannel);
}

}  // namespace modsupport
