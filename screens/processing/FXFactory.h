// The effects the console offers from the factory, and the parameter
// tables that set the engine's table reverbs up. Both are data built into
// the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// An FX channel group holds at most this many effects.
constexpr int MaxEffects = 48;

struct tFactoryFXEntry {
  // At most 31 characters.
  const char* Name;
  uint16_t FXType;
  // Engine FX channels the effect takes when FixedSignals is set; else the
  // FX channel's width says.
  uint8_t Signals;
  uint8_t FixedSignals;
};
extern const std::array<tFactoryFXEntry, 34> FactoryFXTable;
// The index of an FX type in the factory table (searched from the last
// entry), -1 when none; and its entry.
int FindFactoryFXEntry(int anFXType);
const tFactoryFXEntry* FactoryFXEntryOf(int anFXType);

// The parameter table of a table reverb: (address, value) words ended by an
// address of 0. Address: engine parameter in bits 0-7, engine module 18 in
// 8-15, band in 16-23, signal in 24-27, 4 in 28-31. None for FX types
// without a table.
const std::vector<uint32_t>* FXParameterTable(int anFXType);
