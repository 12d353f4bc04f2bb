// The FennikRack factory presets in the channel preset library, and the
// command that recalls a library preset onto a FennikRack channel. GUI
// thread only.
#pragma once

#include <cstdint>

class tGroup;

// Brings the library's factory FennikRack presets up to date with the
// program's table: held ones are updated (or remade in place when they no
// longer fit the table), missing ones appended. Group is the FennikRack
// group; a scratch channel of it provides fresh presets.
void InstallFennikRackFactoryPresets(tGroup* Group);

// Registers "Recall FennikRack Preset" (index: the preset's position in the
// library, value: the channel ID).
void RegisterFennikRackPresetCommand();

// Recalls library preset Index onto the channel; an index outside the
// library or an unknown channel does nothing. Value is the command's sub
// ID as peers are sent it.
void RecallFennikRackPreset(int32_t Value, int32_t Index, bool PassOn, uint16_t ChannelID);

// Program start: the command, and the factory presets on every FennikRack
// group made or read from now on.
void InstallFennikRackPresetLibrary();
