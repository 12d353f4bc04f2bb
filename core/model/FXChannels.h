// The console's FX channels as the model keeps them: the FX group holds at
// most the console model's maximum, each channel carries a logical number
// 1 to 255 (the number the operator sees), and the group stays in the
// order of those numbers. Creating and removing go through here so that
// the effects screens and a cue recall number, order and unroute alike.
// GUI thread only.
#pragma once

#include <cstdint>

class tChannel;

// The most FX channels the console model allows.
int MaxFXChannels();
// A new FX channel without its FX module, with the lowest logical number no
// other FX channel uses; nil when there is no FX group, the channel exists
// or the group is full. The effects panel is cleared first.
tChannel* CreateFXChannel(uint16_t ChannelID, uint8_t StereoMode);
// The channel's first module (its FX module) goes; the caller makes the new
// one. The effects panel is cleared first.
void FreeFXModule(tChannel& FXChannel);
// Everything that uses the channel, its inputs included, is unrouted (as a
// recall's change when FromSnapshot), then the channel goes. Nothing when
// it does not exist.
void RemoveFXChannel(uint16_t ChannelID, bool FromSnapshot);
