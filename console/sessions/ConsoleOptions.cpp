/*
 * Packs console options and the gang scope table into little-endian bytes, unpacks them, and
 * converts sync-source codes between console families. ToBytes and FromBytes share one fixed
 * layout, so an offset changed in one has to change in the other. The gang scope functions work on
 * the table behind ModuleGangScope, not on ConsoleOptions.
 */
#include "console/sessions/ConsoleOptions.h"

#include "core/model/ConsoleRoutines.h"
#include "core/model/EngineAddressing.h"

tConsoleOptionsRec ConsoleOptions;

namespace {
struct tSyncPair {
  uint16_t Other, FamilyF;
};
// Codes of the family that is not F against their family-F codes.
constexpr tSyncPair kSyncSources[] = {{1, 12}, {2, 10}, {3, 13}, {4, 14}, {15, 15}, {16, 32}, {17, 33}, {20, 20}};
constexpr uint16_t kFirstPassedCode = 256;
constexpr uint16_t kFirstInvalidSource = 2304;
constexpr uint16_t kFamilyFOnlySource = 14;
constexpr int kGangChannelTypes = 24;
}  // namespace

std::array<uint8_t, tConsoleOptionsRec::kStoredSize> tConsoleOptionsRec::ToBytes() const {
  std::array<uint8_t, kStoredSize> b{};
  b[0] = uint8_t(PrimarySyncSource);
  b[1] = uint8_t(PrimarySyncSource >> 8);
  b[2] = uint8_t(BackupSyncSource);
  b[3] = uint8_t(BackupSyncSource >> 8);
  b[4] = AudioSyncToBackup;
  b[5] = uint8_t(ExternalControlMasterChannelID);
  b[6] = uint8_t(ExternalControlMasterChannelID >> 8);
  b[7] = FennikRackUsesTouchTurn;
  b[8] = LEDBarBrightness;
  b[9] = KeyboardBrightness;
  b[10] = BridgeColour;
  b[11] = SoloDisplaysAuxNode;
  b[12] = AutoExpandExcludesOff;
  b[13] = AFMLayerID;
  b[14] = AFMXYDAValue;
  return b;
}

tConsoleOptionsRec tConsoleOptionsRec::FromBytes(const std::array<uint8_t, kStoredSize>& b) {
  tConsoleOptionsRec r;
  r.PrimarySyncSource = uint16_t(b[0] | b[1] << 8);
  r.BackupSyncSource = uint16_t(b[2] | b[3] << 8);
  r.AudioSyncToBackup = b[4] != 0;
  r.ExternalControlMasterChannelID = uint16_t(b[5] | b[6] << 8);
  r.FennikRackUsesTouchTurn = b[7] != 0;
  r.LEDBarBrightness = b[8];
  r.KeyboardBrightness = b[9];
  r.BridgeColour = b[10];
  r.SoloDisplaysAuxNode = b[11];
  r.AutoExpandExcludesOff = b[12] != 0;
  r.AFMLayerID = b[13];
  r.AFMXYDAValue = b[14];
  return r;
}

bool ConsoleFamilyF(uint8_t Type) { return Type == 21 || Type == 23 || Type == 24 || Type == 25; }

uint16_t TranslateSyncSource(uint16_t Code, bool IntoFamilyF) {
  if (Code >= kFirstPassedCode) return Code;
  // Each pair works in both directions: 3 becomes 13 going into family F, and 13 becomes 3 coming
  // out. Code 14 becomes 4 coming out, but going in it matches no Other entry and ends as 0.
  for (const tSyncPair& p : kSyncSources) {
    if (IntoFamilyF && Code == p.Other) return p.FamilyF;
    if (!IntoFamilyF && Code == p.FamilyF) return p.Other;
  }
  return 0;
}

bool ValidSyncSource(uint16_t Code, uint8_t Type) {
  return Code < kFirstInvalidSource && (Code != kFamilyFOnlySource || ConsoleFamilyF(Type));
}

std::array<uint8_t, 48> GangScopeToBytes() {
  std::array<uint8_t, 48> b{};
  for (int t = 1; t <= kGangChannelTypes; ++t) {
    const uint16_t w = ModuleGangScope(t);
    // Type t takes two bytes from 2 * (t - 1), low byte first: type 1 uses bytes 0 and 1, type 24
    // uses 46 and 47.
    b[size_t(2 * (t - 1))] = uint8_t(w);
    b[size_t(2 * (t - 1) + 1)] = uint8_t(w >> 8);
  }
  return b;
}

void GangScopeFromBytes(const std::array<uint8_t, 48>& b, bool OldChannelTypes) {
  // Collected in a zeroed table first, so a type that no stored entry maps to ends with scope 0
  // instead of keeping its previous value. Index 0 stays unused.
  std::array<uint16_t, kGangChannelTypes + 1> scope{};
  for (int t = 1; t <= kGangChannelTypes; ++t) {
    const uint16_t w = uint16_t(b[size_t(2 * (t - 1))] | b[size_t(2 * (t - 1) + 1)] << 8);
    const int to = OldChannelTypes ? ConvertOldChannelType(uint8_t(t)) : t;
    if (to >= 1 && to <= kGangChannelTypes) scope[size_t(to)] = w;
  }
  for (int t = 1; t <= kGangChannelTypes; ++t) ModuleGangScope(t) = scope[size_t(t)];
}
