// What a session keeps of external control, MIDI and macros: the macros
// (section 248), the soft channel commands (225) and the MIDI device table
// (250). Those not built yet are held here in their stored form, taken
// from the session loaded and written back unchanged.
// GUI thread only.
#pragma once

#include "core/lib/StoredImage.h"
#include "extcontrol/macros/model/MacroData.h"

constexpr int kMidiDevices = 48;
constexpr int kMidiDeviceSize = 19;

struct tExtControlStore {
  tMacrosList Macros;
  tStoredImage SoftCommands;
  tStoredBlock<kMidiDevices * kMidiDeviceSize> MidiDevices;
};
extern tExtControlStore ExtControlStore;
