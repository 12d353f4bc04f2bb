// The FennikRack factory presets: a table that is part of the program, in
// the stored form of a preset table (a 44-byte head per preset followed by
// its 8-byte controller records, a head with no controllers at the end),
// and its reading into memory. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/ControllerSnapshot.h"

class tChannel;


struct tFennikRackPresetRec {
  std::string Name;  // at most 30 characters
  double TimeStored = 0;
  int32_t ControllerCount = 0;
  std::vector<tControllerSnapshot> ControllerData;
};

constexpr size_t kFennikPresetHeadSize = 44;
constexpr size_t kControllerSnapshotSize = 8;

// The program's factory preset table, byte for byte as stored.
const std::vector<uint8_t>& FennikRackFactoryTable();

// Reads a preset table; a table that ends early (a head or its records cut
// off) stops at the last whole preset.
void ReadFennikRackPresets(const std::vector<uint8_t>& Table, std::vector<tFennikRackPresetRec>& Presets);
// Reads the program's factory presets.
void LoadFennikRackFactoryPresets(std::vector<tFennikRackPresetRec>& Presets);

// Recalls the values of a preset's controller records onto a FennikRack
// channel as a cue recall does (routes and names are not a preset's to
// change). Gives the number of controls recalled.
int RecallFennikRackPresetValues(tChannel* Channel, const tFennikRackPresetRec& Preset);
