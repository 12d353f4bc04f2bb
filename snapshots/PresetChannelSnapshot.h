// One channel's part of a channel preset: the channel's ID, its stereo mode
// and the output value of each controller, as the preset library keeps
// them. GUI thread only.
//
// Stored form (after the caller's object ID): u16 channel ID, u8 stereo
// mode, i32 value count and per value the 5-byte tControlID then the f32
// value.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/ControlID.h"

class tKXStream;

struct tControllerValue {
  tControlID ID;
  float Value = 0;
};

struct tPresetChannelSnapshot {
  uint16_t ChannelID = 0;
  uint8_t StereoMode = 0;
  std::vector<tControllerValue> Values;
};

void StoreChannelSnapshot(tKXStream& S, const tPresetChannelSnapshot& C);
// Raises EInOutError on a damaged stream.
tPresetChannelSnapshot LoadChannelSnapshot(tKXStream& S);
