// Module and controller libraries: the static description of every module
// kind and of every controller it has. Program data, shared by every module
// of the same kind and never freed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/ControlID.h"
#include "core/model/response/ResponseCurves.h"

// Controller data types.
enum : uint8_t {
  dtSwitch = 0,      // switch or step value (an integer-valued float)
  dtContinuous = 1,  // continuous value with a response curve
  dtRoute = 2,       // a 32-bit route carried in the bits of the float
  dtMeter = 3,
  dtText = 4,
};

struct tControllerLibrary {
  uint8_t DataType = 0;
  float DefaultValue = 0;
  uint8_t BandID = 0;
  uint8_t ControllerID = 0;
  std::string Name;   // at most 31 characters
  std::string Units;  // at most 2 characters
  uint8_t AutoFlags = 0;  // bit 0 not automated, bit 5 relative trim, bit 6 nulls leaving update
  uint8_t SnapshotType = 0;
  uint8_t GangFlag = 0;
  uint8_t MacroFlag = 0;
  const tResponseSeed* ResponseSeed = nullptr;
  // Built from ResponseSeed on first use and kept for every later control.
  pResponseLUT ResponseLUT = nullptr;
};

struct tModuleLibrary {
  uint8_t TypeID = 0;
  std::string Name;  // at most 15 characters
  uint16_t nControllers = 0;
  // In controller order; nControllers may count fewer than the array holds
  // (the group-send variant without send levels).
  std::vector<tControllerLibrary*> Controllers;
};

// The library of a module type's variant, or nullptr when the type has no
// variant for that kind.
tModuleLibrary* ModuleControllerLibrary(int ModuleType, int Kind);
// The kind that describes a control's library (the control-ID rules).
int ControllerLibraryKind(const tControlID& ID);
tControllerLibrary* ControllerLibraryEntry(const tControlID& ID);
// The module types of every channel of a group, in module order, one byte
// each.
std::string GroupModuleTypes(int ChannelGroup);

// Run-time libraries: bands are one byte per group (or destination).
void BuildGroupSendLibrary(const std::string& Bands);
void BuildTalkbackTrimLibrary(const std::string& MatrixBands, const std::string& GroupBands,
                              const std::string& AuxBands);

// Effect libraries by effect kind (engine effect type = 20000 + kind).
tModuleLibrary* FXLibraryOfType(int EffectKind);
constexpr int kFXTypeCount = 34;
// Index 0..33 of an engine effect type in the effect type table, or -1.
int FindFXTypeEntry(int EngineEffectType);
// The effect kind at an index of that table.
int FXKindAt(int Index);

// The three delay-time seeds that a delay controller chooses from when it is
// created: one millisecond a step, the solo delay, the standard delay.
extern const tResponseSeed DelaySeedWholeMs;
extern const tResponseSeed DelaySeedSolo;
extern const tResponseSeed DelaySeedStandard;
