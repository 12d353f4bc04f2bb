// A snapshot of the whole console: the output value of every controller of
// every channel, grouped by channel. A session keeps one taken when it was
// saved and recalls it onto the console tree it has just read, so the
// controls come back as they were. GUI thread only.
//
// Stored form (after the caller's object ID): f32 Number; i32 channel
// count; per channel u16 channel ID, u8 stereo mode, i32 value count and
// per value the 5-byte tControlID then the f32 value.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/ControlID.h"

class tKXStream;
class tConsole;

struct tControllerValue {
  tControlID ID;
  float Value = 0;
};

struct tChannelSnapshot {
  uint16_t ChannelID = 0;
  uint8_t StereoMode = 0;
  std::vector<tControllerValue> Values;
};

class tChannel;

// One channel's part on its own (presets keep lists of them): the same
// stored form as within a console snapshot.
void StoreChannelSnapshot(tKXStream& S, const tChannelSnapshot& C);
// Raises EInOutError on a damaged stream.
tChannelSnapshot LoadChannelSnapshot(tKXStream& S);
// Every stored value whose controller the channel has is set as a
// snapshot recall, at once; missing ones are skipped.
void RecallChannelSnapshot(const tChannelSnapshot& C, tChannel& Channel);

class tConsoleSnapshot {
public:
  tConsoleSnapshot() = default;
  // Reads the stored form; raises EInOutError on a damaged stream.
  explicit tConsoleSnapshot(tKXStream& S);
  // Takes every controller of the console.
  static tConsoleSnapshot Create(const tConsole& Console);
  // Stores the snapshot Create would take, numbered 0, without holding it:
  // the same bytes as Create(Console).Store(S).
  static void StoreConsole(const tConsole& Console, tKXStream& S);
  void Store(tKXStream& S) const;
  // Every stored value whose channel and controller still exist is set as a
  // snapshot recall, at once; missing ones are skipped.
  void Recall(tConsole& Console) const;
  // The stored value of a controller; false when the snapshot lacks it.
  bool GetControllerValue(const tControlID& ID, float& Value) const;
  // Routes to a channel that went are forgotten (set to 0): SourceRoute
  // names the channel in its high 16 bits and, when its leg bits are set,
  // only that leg.
  void RemoveOutputReferences(int32_t SourceRoute);

  float Number = 0;
  std::vector<tChannelSnapshot> Channels;
};
