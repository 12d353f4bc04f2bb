// The surface bank layout: for each of the 8 sections (-1 to 6) the bank
// index in every slot of its 7 layers (layer 6 the spill layer), the
// selected slot of each layer, the current layer and a byte per layer; then
// the four master fader channels and the master section's flags. Stored as
// one block of 807 bytes, little-endian, in the order of the fields.
#pragma once

#include <array>
#include <cstdint>
#include <span>

constexpr int kFirstLayoutSection = -1;
constexpr int kLastLayoutSection = 6;
constexpr int kLayoutSections = 8;
constexpr int kLayoutLayers = 7;
constexpr int kSpillLayer = 6;
constexpr int kLayoutSlots = 6;  // slots 1 to 6

struct tBankLayoutRec {
  static constexpr int kStoredSize = 99;
  // BankSlots[layer][slot - 1]: a bank index, -1 (any negative) for none.
  std::array<std::array<int16_t, kLayoutSlots>, kLayoutLayers> BankSlots{};
  std::array<uint8_t, kLayoutLayers> CurrentRows{};  // the selected slot of each layer
  uint8_t CurrentLayer = 0;
  std::array<uint8_t, kLayoutLayers> LayerBridgeFlip{};
};

struct tConsoleLayoutRec {
  static constexpr int kStoredSize = 807;
  // BankLayouts[section + 1] for sections -1 to 6.
  std::array<tBankLayoutRec, kLayoutSections> BankLayouts{};
  std::array<uint16_t, 4> MasterFaderChannelIDs{};
  uint8_t MasterFlipped = 0;
  std::array<uint8_t, 2> LockedMasterBridgeRow{};
  std::array<uint8_t, 4> MasterFaderForceMono{};

  tBankLayoutRec& Section(int aSection) { return BankLayouts[size_t(aSection + 1)]; }
  const tBankLayoutRec& Section(int aSection) const { return BankLayouts[size_t(aSection + 1)]; }
};

// The stored form. Reading a shorter block leaves the missing bytes zero.
std::array<uint8_t, tConsoleLayoutRec::kStoredSize> ConsoleLayoutToBytes(
    const tConsoleLayoutRec& Layout);
tConsoleLayoutRec ConsoleLayoutFromBytes(std::span<const uint8_t> Bytes);

// The console's live layout.
extern tConsoleLayoutRec ConsoleLayout;
