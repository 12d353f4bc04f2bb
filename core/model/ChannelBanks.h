// The fader banks of the work surface: named rows of 12 channel strips that
// a fader section shows, kept in one list that travels with the session,
// and the small sorted list in which a channel keeps the relative offsets
// of its controllers for cues.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/lib/KXList.h"
#include "core/model/ControlID.h"
#include "core/model/ModelHooks.h"

class TChannelForm;
namespace ui {
class TForm;
}

constexpr int kBankStrips = 12;
constexpr uint8_t kBankCleared = 255;  // BankLocked of a record that may be reused

// One bank. In memory every field has its own type; the stored form is the
// 361-byte record (little-endian, in field order) that ToBytes and FromBytes
// give. The form references are run-time only and stored as zero.
struct tChannelBankRec {
  static constexpr uint16_t kStoredSize = 361;

  uint16_t Size = kStoredSize;
  uint16_t Key = 0;
  std::string Name;  // at most 15 characters
  uint8_t AssignedStrip = 0;
  int16_t AssignedSend = 0;
  int16_t SendScrollIndex = 0;
  uint8_t OverviewSize = 0;
  std::array<int32_t, 2> OverviewPosition{-1, -1};  // x, y
  uint8_t OverviewVisible = 0;
  std::array<uint16_t, kBankStrips> ChannelIDs{};
  std::array<TChannelForm*, kBankStrips> ChannelForms{};
  // Per strip the control IDs of its four rotary rows (parameter in bits
  // 0-7, module type in 8-15, band in 16-23).
  std::array<std::array<int32_t, 4>, kBankStrips> LockedRowIDs{};
  std::array<uint8_t, kBankStrips> LockedRows{};  // per strip the rotary view
  std::string SubName;                            // at most 15 characters
  uint32_t LCDColour = 0;
  uint8_t BankLocked = 0;
  std::array<uint8_t, kBankStrips> AssignedSendCol{};
  ui::TForm* BankOverviewForm = nullptr;
  uint8_t ViewOptions = 0;
  std::array<uint8_t, kBankStrips> ChannelViewOptions{};

  std::array<uint8_t, kStoredSize> ToBytes() const;
  // Bytes from offset 2 on; missing bytes read as zero. Size and Key are
  // taken from the bytes where present.
  static tChannelBankRec FromBytes(std::span<const uint8_t> Bytes);
};

// The surface layout settings that the banks are laid out by. The surface
// code owns and changes them; these are their values at program start.
struct tSurfaceLayoutSettings {
  int BankSlots = 5;        // slots per layer; one fewer on the master section
  int HighestLayer = 2;     // layers 0 to this
  int FaderSections = 3;
  bool HorizontalBankOrder = false;
  // Per section 1 to 3 (element section - 1) the set of enabled layers.
  std::array<uint8_t, 3> EnabledLayers{};
};
extern tSurfaceLayoutSettings SurfaceLayoutSettings;

// The default LCD colour of the banks of a channel type (0 for a type
// without one).
uint32_t BankDefaultColour(int ChannelType);

class tChannelBanks : public tDataList {
public:
  tChannelBanks();
  ~tChannelBanks() override;

  void Load(tKXStream& stream) override;
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;
  const void* KeyOf(const void* item) const override;
  void* CreateItem(uint16_t Size, uint16_t Key) override;

  tChannelBankRec* Bank(int BankIndex) const;
  tChannelBankRec* CurrentBank(int SurfaceIndex) const;
  bool BankEmpty(int anIndex) const;
  bool LayerEmpty(int aSurface, int aLayer) const;
  bool LayerFull(int aSurface, int aLayer) const;
  tChannelBankRec* CreateBank(const tChannelBankRec* CopyBank);
  void ClearBank(int anIndex);
  void ClearBankChannels(int anIndex);
  void ClearAllBankChannels();
  void ClearBankForm(int anIndex);
  int FindNextChannelStrip(int anIndex, int From, int Dir) const;
  void CheckClearedBanks();
  bool IsSpillBank(int anIndex) const;

  int LastFixedBankIndex = -1;
};

// The one bank list; null until the first console builds or loads it.
extern tChannelBanks* ChannelBanks;

// A channel's relative offsets of its controllers for cues: 8-byte items
// (the first four bytes of a control ID as the key, the offset), kept in
// ascending signed order of the key.
struct tRelativeChange {
  int32_t Key = 0;
  float Offset = 0;
};

class tRelativeChangesList : public tSortedList {
public:
  tRelativeChangesList();
  ~tRelativeChangesList() override;

  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;
  const void* KeyOf(const void* item) const override;
  void FreeItem(void* item) override;

  // The key is the first four bytes of the control ID (the group byte is
  // not part of it).
  float GetOffset(const tControlID& ControllerID) const { return GetOffset(int32_t(ControllerID.ID32())); }
  void StoreOffset(const tControlID& ControllerID, float Value) {
    StoreOffset(int32_t(ControllerID.ID32()), Value);
  }
  float GetOffset(int32_t Key) const;
  void StoreOffset(int32_t Key, float Value);
  tRelativeChange* Item(int32_t index) const { return static_cast<tRelativeChange*>(Items(index)); }
};
