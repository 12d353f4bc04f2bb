/*
 * Keeps the console's own account of what effects cost on two SHARC processors and decides whether
 * another one still fits. Each processor has a manager holding a cost record per effect type, with
 * the totals at index 0, running sums for processing and DMA, and four segment lists that map its
 * memories. Default records fill the managers first, and records received from the engine later
 * overwrite them. A type counts as available when the engine's masks offer it and the local
 * account has room. The install step at the end connects this to the link, model and screen hooks.
 */
#include "screens/processing/FXResources.h"

#include <cstdio>

#include "core/lib/Log.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ModelHooks.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "links/metering/LinkHooks.h"
#include "console/MainFormHooks.h"

namespace {

// The engine's FX section of the SHARC effects.
constexpr int kResourceSection = 5;

// The second processor's totals differ from the first's only in memory: the first three blocks are
// slightly smaller (36377 against 36719 in the second, for example), while processing, signals and
// DMA are equal.
const tSharcFXResourcesRec kSharc1Totals{0, 14000, 64, {27262974, 36377, 25442, 32766}, 140, 0};

// Orders segments by start address, which the merging of neighbours depends on. It compares
// instead of subtracting, as a difference of two int32_t values can overflow.
int CompareSegmentStart(const void* a, const void* b) {
  const int32_t x = static_cast<const tMemorySegment*>(a)->Start;
  const int32_t y = static_cast<const tMemorySegment*>(b)->Start;
  return x < y ? -1 : x > y ? 1 : 0;
}

// The managers live in a function-local static, so they exist from the first call on, whatever the
// initialisation order of other files.
std::array<std::unique_ptr<tSharcFXResourceManager>, 2>& Managers() {
  static std::array<std::unique_ptr<tSharcFXResourceManager>, 2> m;
  return m;
}

// Tests the type's bit in the engine's masks, 32 types to a word: type 40 is bit 8 of word 1.
// Processor 2 means either of the two, and other nonzero values mean the second.
bool EngineOffers(int Sharc, int Type) {
  // The range check must come first, since the type becomes both an array index and a shift count.
  if (Type < 0 || Type > 127) return false;
  auto in = [Type](int s) { return (FXResourceMasks[s][Type / 32] >> (Type % 32) & 1u) != 0; };
  return Sharc == 2 ? in(0) || in(1) : in(Sharc == 0 ? 0 : 1);
}

}  // namespace

// ---------------------------------------------------------------------------

tSharcFXResourcesRec tSharcFXResourcesRec::FromWords(const uint32_t* w) {
  // Reads nine words from w in the order ToWords writes them, so a change to one must be made in
  // the other. The caller guarantees the length.
  tSharcFXResourcesRec r;
  r.EffectType = int32_t(w[0]);
  r.Processing = int32_t(w[1]);
  r.nSignals = int32_t(w[2]);
  for (int m = 0; m < 4; ++m) r.MemoryBlocks[size_t(m)] = int32_t(w[3 + m]);
  r.DMA = int32_t(w[7]);
  r.Reserved = int32_t(w[8]);
  return r;
}

std::array<uint32_t, tSharcFXResourcesRec::kWords> tSharcFXResourcesRec::ToWords() const {
  return {uint32_t(EffectType),      uint32_t(Processing),      uint32_t(nSignals),
          uint32_t(MemoryBlocks[0]), uint32_t(MemoryBlocks[1]), uint32_t(MemoryBlocks[2]),
          uint32_t(MemoryBlocks[3]), uint32_t(DMA),             uint32_t(Reserved)};
}

// Each row gives type, processing, signals, four memory blocks, DMA and reserved count. The type 0
// row holds the totals and must stay first, because the managers read it as record 0.
const std::array<tSharcFXResourcesRec, 9>& SharcFXDefaultResources() {
  static const std::array<tSharcFXResourcesRec, 9> defaults{{
      {0, 14000, 64, {28443396, 36719, 25508, 32766}, 140, 0},
      {3, 330, 2, {0, 260, 0, 0}, 0, 0},
      {7, 140, 1, {262144, 84, 0, 0}, 3, 0},
      {8, 140, 2, {524288, 84, 0, 0}, 6, 0},
      {9, 350, 1, {262144, 82, 74, 44}, 6, 0},
      {10, 350, 2, {524288, 82, 74, 44}, 10, 0},
      {11, 290, 2, {524288, 80, 40, 18}, 18, 0},
      {12, 300, 2, {0, 70, 1050, 1050}, 0, 0},
      {13, 862, 2, {0, 5000, 5000, 0}, 0, 0},
  }};
  return defaults;
}

tSharcFXResourcesRec SharcFXDefaultTotals(int Sharc) {
  return Sharc == 0 ? SharcFXDefaultResources()[0] : kSharc1Totals;
}

// ---------------------------------------------------------------------------

tMemorySegmentList::tMemorySegmentList(int32_t aMemoryIndex, int32_t aMemorySize)
    : tSortedList(128, CompareSegmentStart, "MemorySegments" + std::to_string(aMemoryIndex)),
      MemoryIndex(aMemoryIndex) {
  Deleter = [](void* p) { delete static_cast<tMemorySegment*>(p); };
  // The list starts as one free segment over the whole memory. From then on the segments cover it
  // without gaps or overlap, type 0 marks a free one, and two free ones never stay side by side.
  AddSegment(0, aMemorySize, 0, 0);
}

tMemorySegmentList::~tMemorySegmentList() { Clear(); }

void tMemorySegmentList::FreeItem(void* item) {
  Remove(item);
  delete static_cast<tMemorySegment*>(item);
}

void* tMemorySegmentList::LoadItem(tKXStream&) {
  Error("MemorySegments are not stored", 0);
  return nullptr;
}

void tMemorySegmentList::StoreItem(tKXStream&, void*) { Error("MemorySegments are not stored", 0); }

void tMemorySegmentList::AddSegment(int32_t Start, int32_t Size, uint16_t Type, uint16_t Channel) {
  Add(new tMemorySegment{Start, Size, Type, Channel});
}

// First fit: takes the free segment with the lowest start that is large enough, or returns -1. A
// request is never spread over several segments, so enough free space in total may still not be
// enough.
int32_t tMemorySegmentList::FindFreeSegment(int32_t Size) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (At(i)->EffectType == 0 && At(i)->Size >= Size) return i;
  return -1;
}

int32_t tMemorySegmentList::FindChannelSegment(uint16_t Channel) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (At(i)->EffectType != 0 && At(i)->EffectChannel == Channel) return i;
  return -1;
}

const tMemorySegment* tMemorySegmentList::Segment(int32_t Index) const {
  return Index >= 0 && Index < Count() ? At(Index) : nullptr;
}

// A size of zero needs no segment and so fits even in a full memory.
bool tMemorySegmentList::CanAllocateSegment(int32_t aSegmentSize) const {
  return aSegmentSize == 0 || FindFreeSegment(aSegmentSize) >= 0;
}

// Takes the front of the first free segment that fits and leaves the remainder free. Taking 5000
// from an empty memory of 25508 gives a used segment at 0 and a free one at 5000 with size 20508.
// Returns false, with nothing changed, when none fits.
bool tMemorySegmentList::AllocateSegment(int32_t aSegmentSize, uint16_t anEffectType, uint16_t anEffectChannel) {
  const int32_t i = FindFreeSegment(aSegmentSize);
  if (i < 0) return false;
  tMemorySegment* s = At(i);
  if (s->EffectType != 0 || s->Size < aSegmentSize) Error("FX memory segment allocation error", i);
  if (s->Size > aSegmentSize) {
    // The remainder is worked out before the size is cut. The start of s stays as it was, so its
    // place in the order holds, and the new segment sorts in right behind it.
    const int32_t rest = s->Size - aSegmentSize;
    s->Size = aSegmentSize;
    AddSegment(s->Start + aSegmentSize, rest, 0, 0);
  }
  s->EffectType = anEffectType;
  s->EffectChannel = anEffectChannel;
  return true;
}

// Frees the channel's first segment in this memory and joins it with free neighbours, so that
// large effects can fit again. A channel without a segment here is ignored.
void tMemorySegmentList::DeallocateSegment(uint16_t anEffectChannel) {
  int32_t i = FindChannelSegment(anEffectChannel);
  if (i < 0) return;
  tMemorySegment* s = At(i);
  s->EffectType = 0;
  s->EffectChannel = 0;
  // The following segment is absorbed first, while s is still valid; the previous one then takes
  // the enlarged s. With sizes 5000 free, 5000 released and 15508 free, s grows to 20508 and the
  // previous segment to 25508.
  if (i + 1 < Count() && At(i + 1)->EffectType == 0) {
    s->Size += At(i + 1)->Size;
    FreeItem(At(i + 1));
  }
  if (i > 0 && At(i - 1)->EffectType == 0) {
    At(i - 1)->Size += s->Size;
    FreeItem(s);
  }
}

int32_t tMemorySegmentList::SizeUsed() const {
  int32_t used = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (At(i)->EffectType != 0) used += At(i)->Size;
  return used;
}

// ---------------------------------------------------------------------------

tSharcFXResourceManager::tSharcFXResourceManager(int ChannelSharcNumber)
    : SharcNumber(uint8_t(ChannelSharcNumber)) {
  // The defaults are copied so that this processor's own totals can replace row 0. The records
  // must be in before the segment lists are built, because the lists take their sizes from record
  // 0.
  auto records = SharcFXDefaultResources();
  records[0] = SharcFXDefaultTotals(SharcNumber);
  for (const auto& r : records) ReceiveResources(r);
  for (int m = 0; m < 4; ++m)
    MemorySegmentLists[size_t(m)] = std::make_unique<tMemorySegmentList>(m, Resources[0].MemoryBlocks[size_t(m)]);
}

int tSharcFXResourceManager::IndexOfEffectType(int Type) const {
  for (size_t i = 0; i < Resources.size(); ++i)
    if (Resources[i].EffectType == Type) return int(i);
  return -1;
}

// Sends one request per effect type, addressed by the processor number times 64. Nothing is waited
// for here; records come in through ReceiveResources.
void tSharcFXResourceManager::RequestResources() const {
  for (int type : kSharcFXResourceTypes) {
    tEngineHeader h;
    Engine_SetHeader(engineid::FXResources, 0, SharcNumber * 64, kResourceSection, h);
    Engine_SendIDValue(h, uint32_t(type));
  }
}

// Adds a record for an unknown type or overwrites the known one. A difference in processing, DMA
// or memory is logged, but the received figures win.
void tSharcFXResourceManager::ReceiveResources(const tSharcFXResourcesRec& RawData) {
  int i = IndexOfEffectType(RawData.EffectType);
  if (i < 0) {
    tSharcFXResourcesRec fresh = RawData;
    fresh.Reserved = 0;
    Resources.push_back(fresh);
    i = int(Resources.size()) - 1;
  } else {
    tSharcFXResourcesRec& r = Resources[size_t(i)];
    if (r.nSignals != 0 && (r.Processing != RawData.Processing || r.DMA != RawData.DMA ||
                            r.MemoryBlocks != RawData.MemoryBlocks))
      LogFXResourceText(RawData.EffectType, "engine FX resources data does not match software");
    // The reserved count is the console's own tally of loaded effects, so it is carried over the
    // overwrite; the incoming value is dropped, as it is for a new record.
    const int32_t reserved = r.Reserved;
    r = RawData;
    r.Reserved = reserved;
  }
  WasChanged = true;
}

// Processing and DMA are checked against the totals, and every memory the type uses needs one free
// segment of full size. On an empty first processor type 13 fits five times: processing would
// allow 16 (14000 / 862), but the third memory only five blocks of 5000 in 25508. Unknown types
// never fit.
bool tSharcFXResourceManager::CanAllocateResources(int anEffectType) const {
  const int i = IndexOfEffectType(anEffectType);
  if (i < 0) return false;
  const auto& r = Resources[size_t(i)];
  const auto& totals = Resources[0];
  if (ProcessingUsed + r.Processing > totals.Processing || DMAUsed + r.DMA > totals.DMA) return false;
  for (size_t m = 0; m < 4; ++m)
    if (r.MemoryBlocks[m] > 0 && !MemorySegmentLists[m]->CanAllocateSegment(r.MemoryBlocks[m])) return false;
  return true;
}

bool tSharcFXResourceManager::AllocateResources(int anEffectType, int anEffectChannel) {
  // Everything is checked before anything is taken, so a refusal leaves no partial allocation.
  // Each memory has its own list, so the segment calls below cannot fail after this.
  if (!CanAllocateResources(anEffectType)) return false;
  auto& r = Resources[size_t(IndexOfEffectType(anEffectType))];
  for (size_t m = 0; m < 4; ++m)
    if (r.MemoryBlocks[m] > 0)
      MemorySegmentLists[m]->AllocateSegment(r.MemoryBlocks[m], uint16_t(anEffectType), uint16_t(anEffectChannel));
  // Record 0 counts the effects of all types together, next to the count of the type itself.
  ++Resources[0].Reserved;
  ++r.Reserved;
  ProcessingUsed += r.Processing;
  DMAUsed += r.DMA;
  WasChanged = true;
  return true;
}

// Reverses AllocateResources and must be called with the same type and channel: the type decides
// the amounts given back, the channel finds the segments. The counters are lowered without
// checking that a segment was found.
void tSharcFXResourceManager::DeallocateResources(int anEffectType, int anEffectChannel) {
  const int i = IndexOfEffectType(anEffectType);
  if (i < 0) return;
  auto& r = Resources[size_t(i)];
  for (size_t m = 0; m < 4; ++m)
    if (r.MemoryBlocks[m] > 0) MemorySegmentLists[m]->DeallocateSegment(uint16_t(anEffectChannel));
  --Resources[0].Reserved;
  --r.Reserved;
  ProcessingUsed -= r.Processing;
  DMAUsed -= r.DMA;
  WasChanged = true;
}

// Reading clears the flag, so a change is reported to one caller only.
bool tSharcFXResourceManager::Changed() {
  const bool was = WasChanged;
  WasChanged = false;
  return was;
}

std::string tSharcFXResourceManager::ResourcesToString(const tSharcFXResourcesRec& r) const {
  std::string name;
  std::string ending;
  if (r.EffectType == 0) {
    name = "TOTAL AVAILABLE";
  } else {
    name = FXTypeName(r.EffectType);
    if (name.empty()) {
      // A type without a name is shown by its number in brackets.
      char b[24];
      std::snprintf(b, sizeof b, "(%d)", r.EffectType);
      name = b;
    }
    name += ":";
    ending = std::string(", avail: ") + (CanAllocateResources(r.EffectType) ? "Y" : "N") +
             ", eng avail: " + (EngineOffers(2, r.EffectType) ? "Y" : "N");
  }
  char line[300];
  std::snprintf(line, sizeof line, "%20s Proc %5d, Sigs %2d, SDRAM %8d, MEM %5d %5d %5d, DMA %3d;  used: %2d",
                name.c_str(), r.Processing, r.nSignals, r.MemoryBlocks[0], r.MemoryBlocks[1], r.MemoryBlocks[2],
                r.MemoryBlocks[3], r.DMA, r.Reserved);
  return (line + ending).substr(0, 255);
}

void tSharcFXResourceManager::ListResources(std::vector<std::string>& aStringList) const {
  for (const auto& r : Resources) aStringList.push_back(ResourcesToString(r));
  // The summary line reuses the record layout, filled with the amounts in use instead of a type's
  // cost.
  tSharcFXResourcesRec used;
  used.Processing = ProcessingUsed;
  // Starts at 1 because record 0 holds the totals, and its reserved count already sums the others.
  for (size_t i = 1; i < Resources.size(); ++i) {
    used.nSignals += Resources[i].nSignals * Resources[i].Reserved;
    used.Reserved += Resources[i].Reserved;
  }
  for (size_t m = 0; m < 4; ++m) used.MemoryBlocks[m] = MemorySegmentLists[m]->SizeUsed();
  used.DMA = DMAUsed;
  std::string line = ResourcesToString(used);
  const std::string from = "TOTAL AVAILABLE";
  // The replacement is padded to the same 15 characters, so the columns stay aligned.
  if (const auto at = line.find(from); at != std::string::npos) line.replace(at, from.size(), "     TOTAL USED");
  aStringList.push_back(line);
}

// ---------------------------------------------------------------------------

void CreateSharcFXResourceManagers() {
  // Existing managers are kept, so repeated calls do not lose their allocations.
  for (int s = 0; s < 2; ++s)
    if (!Managers()[size_t(s)]) Managers()[size_t(s)] = std::make_unique<tSharcFXResourceManager>(s);
}

tSharcFXResourceManager& SharcFXResourceManager(int Sharc) {
  CreateSharcFXResourceManagers();
  return *Managers()[Sharc == 0 ? 0 : 1];
}

void RequestSharcFXResources() {
  SharcFXResourceManager(0).RequestResources();
  SharcFXResourceManager(1).RequestResources();
}

// Both the engine's mask and the local account must agree. Processor 2 asks whether either one can
// take the effect.
bool IsFXTypeAvailable(int aSharc, int anEffectType) {
  const bool engine = EngineOffers(aSharc, anEffectType);
  bool console;
  if (aSharc == 2)
    console = SharcFXResourceManager(0).CanAllocateResources(anEffectType) ||
              SharcFXResourceManager(1).CanAllocateResources(anEffectType);
  else
    console = SharcFXResourceManager(aSharc).CanAllocateResources(anEffectType);
  // A disagreement is logged only for the combined question and with an engine connected. As the
  // two answers differ here, the engine's is the opposite of the console's, which is why the text
  // is chosen from console.
  if (aSharc == 2 && !NoEngine && !EngineOffline && engine != console)
    LogFXResourceText(anEffectType, std::string("engine FX resource availability does not match software: engine says ") +
                                        (console ? "not available" : "available"));
  return engine && console;
}

void LogFXResourceText(int Type, const std::string& Text) {
  if (!Logging.EngineErrors || !MessageProc) return;
  MessageProc((Type == 0 ? std::string("Total") : FXTypeName(Type)) + " " + Text);
}

void InstallSharcFXResources() {
  CreateSharcFXResourceManagers();
  LinkScreenHooks.ReceiveResources = [](int FXEngine, const uint32_t* Data, int Words) {
    // A short message is dropped, because FromWords reads a full record without checking the
    // length.
    if (Words < tSharcFXResourcesRec::kWords) return;
    SharcFXResourceManager(FXEngine).ReceiveResources(tSharcFXResourcesRec::FromWords(Data));
  };
  ModelScreenHooks.IsFXTypeAvailable = [](int Dsp, uint16_t ResourceType) { return IsFXTypeAvailable(Dsp, ResourceType); };
  ScreenLayerHooks.RequestSharcFXResources = [] { RequestSharcFXResources(); };
}
