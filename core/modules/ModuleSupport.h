// Small helpers that the processing modules of a channel share: reaching
// the module's channel and other channels of the console, the three ways a
// module changes one of its own or another module's controls, and the
// engine words of a value. GUI thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModuleTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHeader.h"
#include "core/model/MeterLists.h"

namespace modules {

inline tChannel* ChannelOf(const tModule* Module) { return Module ? AsChannel(Module->Parent) : nullptr; }

// A channel of the running console by ID, or null.
inline tChannel* FindChannel(uint16_t ChannelID) {
  return TheConsole ? TheConsole->FindChannelID(ChannelID) : nullptr;
}


// The channel's legs (1 for a channel without a record).
inline int LegsOf(const tChannel* Channel) {
  if (!Channel) return 1;
  const int n = StereoModeSignals(Channel->StereoMode() ? Channel->StereoMode() : 1);
  return n < 1 ? 1 : n;
}
inline int StereoModeOf(const tChannel* Channel) {
  return Channel && Channel->StereoMode() ? Channel->StereoMode() : 1;
}

// The value a controller is carried with.
inline uint32_t FloatWord(float Value) {
  uint32_t w;
  std::memcpy(&w, &Value, 4);
  return w;
}
inline void SendFloat(const tEngineHeader& Header, float Value) { Engine_SendIDValue(Header, FloatWord(Value)); }
inline void SendInt(const tEngineHeader& Header, int32_t Value) { Engine_SendIDValue(Header, uint32_t(Value)); }

// A route: the target carries the source's header as its 8 data bytes.
inline void SendHeaderAsData(const tEngineHeader& Target, const tEngineHeader& Source) {
  uint8_t data[8];
  const uint64_t full = Source.IDfull();
  for (int i = 0; i < 8; ++i) data[i] = uint8_t(full >> (8 * i));
  Engine_SendHeaderData(Target, data);
}

inline void SetBand(tEngineHeader& Header, int Band) {
  Header.Band = uint16_t((Header.Band & 0xF000) | (uint32_t(Band) & 0x0FFF));
}

inline bool FromRecall(const tController* Control) { return Control && (Control->Changes & chRecall); }
inline bool UpdateOption(const tController* Control) { return Control && (Control->Changes & chUpdateCues); }
inline int IntOf(const tController* Control) { return Control ? int(std::lround(Control->OutputValue)) : 0; }
inline bool IsOn(const tController* Control) { return Control && Control->OutputValue != 0; }

// "Set at once": from the snapshot on a recall, else as surface input at
// once (the update option of the change that caused it travels along).
inline void SetAtOnce(tController* Control, float Value, bool Recall, bool Update) {
  if (!Control) return;
  if (Recall)
    Control->SetFromSnapshot(true, Value);
  else
    Control->SetFromSurfaceNow(Update, Value);
}

// A local update: the value is shown and stored, nothing is sent.
inline void ShowLocal(tController* Control, float Value) {
  if (Control) Control->SetOutputValue(true, true, Value);
}

// The meter lists: a meter takes its address and is asked for, or is no
// longer asked for.
inline void AskMeter(tController* Meter) {
  if (!Meter) return;
  Meter->SetMeterID();
  DMAList.AddMeter(Meter);
}
inline void StopMeter(tController* Meter) {
  if (Meter) DMAList.RemoveMeter(Meter);
}
// A meter takes another signal (an all-zero one: none, and it leaves the
// list).
inline void ReaddressMeter(tController* Meter, const tEngineHeader& Source) {
  if (Meter) DMAList.ChangeMeter(Meter, Source);
}

// The nearest integer, halves to the even one (the rounding of the engine
// tables' indices).
inline int RoundEven(double x) { return int(std::nearbyint(x)); }

// Pan index 0..255 of a pan value -1..+1.
inline int PanIndex(float Pan) { return std::clamp(RoundEven((double(Pan) + 1.0) * 255.0 / 2.0), 0, 255); }

}  // namespace modules

// Route fields and the channel-path modules' shorthands (input, delay,
// direct output, fader).
namespace modsupport {

// The channel with this ID in the console that Node sits in, or null.
inline tChannel* ChannelAt(const tConsoleList* Node, uint16_t ID) {
  return Node ? AsChannel(Node->ChannelOfID(ID)) : nullptr;
}

// The route of the signal after aRoute in the running console; 0 without one.
inline int32_t NextRoute(int32_t aRoute) { return TheConsole ? TheConsole->FindNextSocketRoute(aRoute) : 0; }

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

// The sockets of the racks (the internal outputs, group 77, are not among
// a direct output's sockets).
inline bool IsRackOutputGroup(uint8_t Group) { return Group >= cgRackOutputs && Group <= cgLastOutputSockets; }
inline bool IsInputChannelType(uint8_t Group) { return IsInputGroup(Group); }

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
