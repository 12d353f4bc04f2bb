// The console options that travel with a session (section 227, 15 bytes)
// and the conversions of their sync sources between the two console
// families, whose sync-source codes differ. The options panel edits the
// record; the session files read and write it. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

struct tConsoleOptionsRec {
  static constexpr int kStoredSize = 15;
  uint16_t PrimarySyncSource = 0;
  uint16_t BackupSyncSource = 0;
  bool AudioSyncToBackup = false;
  uint16_t ExternalControlMasterChannelID = 0;
  bool FennikRackUsesTouchTurn = false;
  uint8_t LEDBarBrightness = 255;
  uint8_t KeyboardBrightness = 255;
  uint8_t BridgeColour = 0;
  uint8_t SoloDisplaysAuxNode = 0;
  bool AutoExpandExcludesOff = false;
  uint8_t AFMLayerID = 0;
  uint8_t AFMXYDAValue = 0;

  std::array<uint8_t, kStoredSize> ToBytes() const;
  static tConsoleOptionsRec FromBytes(const std::array<uint8_t, kStoredSize>& b);
};
extern tConsoleOptionsRec ConsoleOptions;

// Family F: the console types 21, 23, 24 and 25.
bool ConsoleFamilyF(uint8_t ConsoleType);
// A sync-source code of the other family in this family's codes: table A
// into family F, table B out of it. Other codes below 256 become 0; codes
// of 256 and above stay.
uint16_t TranslateSyncSource(uint16_t Code, bool IntoFamilyF);
// A sync source this console can use: below 2304, and 14 only on family F,
// which alone has that source.
bool ValidSyncSource(uint16_t Code, uint8_t ConsoleType);

// The gang scope table (section 208): per channel type 1 to 24 the module
// types that gang, as 24 words.
std::array<uint8_t, 48> GangScopeToBytes();
// Takes a stored table; a file of a build before 900 numbered the channel
// types the old way, and types that no longer exist are dropped.
void GangScopeFromBytes(const std::array<uint8_t, 48>& b, bool OldChannelTypes);
