// The module types: the Module byte of a control ID, the TypeID of a module
// library, and the key of the module factory. The names follow the library
// names; the Pellark processing modules (26 to 30) are the Vorne classes.
#pragma once

#include <cstdint>

enum tModuleType : uint8_t {
  mtNone = 0,  // in a gang or lock lookup: the channel's mute, not a module
  mtInput = 1,
  mtAuxSend = 2,
  mtGroupSend = 3,
  mtEQ = 4,
  mtDynamics = 5,  // band 0 "Dyn 1" (compressor), band 1 "Dyn 2" (gate)
  mtMatrixSend = 6,
  mtInputFilters = 7,
  mtInsert = 8,  // bands 0 and 1: inserts A and B
  mtDelay = 9,
  mtAutomation = 10,
  mtBussTrim = 11,
  mtFader = 12,
  mtPanner = 13,
  mtOutputRouting = 14,
  mtGraphicEQ = 15,
  mtControlGroup = 16,  // "CG", and "MG" for a multi
  mtInputSocket = 17,
  mtOutputSocket = 18,
  mtExternal = 19,
  mtSoft = 20,
  mtFX = 21,
  mtSolo = 23,
  mtControlRoom = 24,
  mtVideoLink = 25,
  mtVornePreAmp = 26,
  mtVorneFilters = 27,
  mtVorneEQ = 28,
  mtVorneCompressor = 29,
  mtVorneGate = 30,
  mtFennikRack = 31,
  mtTalkbackTrim = 33,
  mtTransport = 253,
};

// The Pellark processing modules behind the modules of groups 1 to 7, 11
// and 16 while Vorne processing is on, in creation order.
constexpr uint8_t kFirstVorneModule = mtVornePreAmp;
constexpr uint8_t kLastVorneModule = mtVorneGate;
constexpr bool IsVorneModule(int ModuleType) {
  return ModuleType >= kFirstVorneModule && ModuleType <= kLastVorneModule;
}
// Module types whose library takes the rack's or the channel's kind rather
// than the module's band.
constexpr bool IsSocketOrRackModule(int ModuleType) {
  return ModuleType == mtInputSocket || ModuleType == mtOutputSocket || ModuleType == mtFennikRack;
}
