// The console's mirror of the two channel SHARCs' effect budgets: what each
// SHARC offers in total, what each effect kind costs, what is reserved, and
// where each reserved effect's memory blocks lie. The console asks the
// engine for its records after every resend and keeps the built-in ones
// until the engine answers. Nothing here is stored with a session: FX
// modules reserve again when they are made. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/KXList.h"

// One resource record as it travels on the wire: nine little-endian 32-bit
// integers. Record 0 of a SHARC holds its totals.
struct tSharcFXResourcesRec {
  static constexpr int kWords = 9;
  int32_t EffectType = 0;
  int32_t Processing = 0;
  int32_t nSignals = 0;
  // SDRAM, MEM0, MEM1, MEM2.
  std::array<int32_t, 4> MemoryBlocks{};
  int32_t DMA = 0;
  int32_t Reserved = 0;

  static tSharcFXResourcesRec FromWords(const uint32_t* Words);
  std::array<uint32_t, kWords> ToWords() const;
};

struct tMemorySegment {
  int32_t Start = 0;
  int32_t Size = 0;
  // 0 marks a free segment.
  uint16_t EffectType = 0;
  uint16_t EffectChannel = 0;
};

// The segments of one SHARC memory in ascending start order; they cover
// the memory without gap, and no two free ones are neighbours after a
// release.
class tMemorySegmentList : public tSortedList {
public:
  tMemorySegmentList(int32_t aMemoryIndex, int32_t aMemorySize);
  ~tMemorySegmentList() override;

  bool AllocateSegment(int32_t aSegmentSize, uint16_t anEffectType, uint16_t anEffectChannel);
  void DeallocateSegment(uint16_t anEffectChannel);
  bool CanAllocateSegment(int32_t aSegmentSize) const;
  int32_t SizeUsed() const;
  const tMemorySegment* Segment(int32_t Index) const;

  void FreeItem(void* item) override;
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;

  int32_t MemoryIndex = 0;

private:
  void AddSegment(int32_t Start, int32_t Size, uint16_t Type, uint16_t Channel);
  int32_t FindFreeSegment(int32_t Size) const;
  int32_t FindChannelSegment(uint16_t Channel) const;
  tMemorySegment* At(int32_t Index) const { return static_cast<tMemorySegment*>(Items(Index)); }
};

class tSharcFXResourceManager {
public:
  explicit tSharcFXResourceManager(int ChannelSharcNumber);

  void RequestResources() const;
  void ReceiveResources(const tSharcFXResourcesRec& RawData);
  bool CanAllocateResources(int anEffectType) const;
  bool AllocateResources(int anEffectType, int anEffectChannel);
  void DeallocateResources(int anEffectType, int anEffectChannel);
  bool Changed();
  std::string ResourcesToString(const tSharcFXResourcesRec& ResourceRec) const;
  void ListResources(std::vector<std::string>& aStringList) const;
  int IndexOfEffectType(int Type) const;

  uint8_t SharcNumber = 0;
  std::vector<tSharcFXResourcesRec> Resources;
  bool WasChanged = false;
  int32_t ProcessingUsed = 0;
  int32_t DMAUsed = 0;
  std::array<std::unique_ptr<tMemorySegmentList>, 4> MemorySegmentLists;
};

// The engine FX resource types the SHARCs run, in request order.
inline constexpr std::array<int, 9> kSharcFXResourceTypes{0, 3, 7, 8, 9, 10, 11, 12, 13};

// The records the console assumes until the engine answers (record 0 is
// SHARC 0's totals; SHARC 1 has its own, SharcFXDefaultTotals(1)).
const std::array<tSharcFXResourcesRec, 9>& SharcFXDefaultResources();
tSharcFXResourcesRec SharcFXDefaultTotals(int Sharc);

void CreateSharcFXResourceManagers();
// Manager 0 or 1 (made on first use when the program has not yet).
tSharcFXResourceManager& SharcFXResourceManager(int Sharc);
void RequestSharcFXResources();
// Whether an engine FX resource type can run now on SHARC 0, 1 or (2)
// either: the engine must offer it and the console's accounting must have
// room.
bool IsFXTypeAvailable(int aSharc, int anEffectType);
// A line to the log while error logging is on.
void LogFXResourceText(int Type, const std::string& Text);

// Fills the hooks through which the engine's answers and the console
// model's FX channel search reach the managers.
void InstallSharcFXResources();
