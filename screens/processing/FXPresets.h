// The effects in the preset library: the factory FX presets made from the
// factory table, the naming of new FX presets, and the two commands that
// recall an FX preset onto an FX channel (making the channel when it is
// missing) and delete an FX channel. GUI thread.
#pragma once

#include <cstdint>
#include <string>

class tChannel;
class tGroup;

// The factory presets are made afresh in their places (or appended) so
// that positions, by which commands address presets, stay.
void CreateFactoryFXPresets(tGroup* FXGroup);
// The number the name ends in (at most nine digits; more stay part of the
// name), cut off with one blank in front of it; 0 and the name unchanged
// when it ends in none.
int32_t SplitTrailingNumber(std::string& aName);
std::string NextFXPresetName(const std::string& aName);

// Makes sure the FX channel exists running that type at that width for a
// preset: made when missing (while the console allows another, numbered
// and placed as the model numbers FX channels), its effect replaced when
// the type differs (when the new one finds its engine channels and SHARC
// room, counting what the old one gives back; otherwise "Unable to recall
// FX" and the old effect stays). True when something changed. Removing an
// FX channel is the model's RemoveFXChannel.
bool ObtainPresetFXChannel(uint16_t ChannelID, uint16_t FXType, uint8_t StereoMode);

void RegisterFXPresetCommands();
void InstallFXPresets();
