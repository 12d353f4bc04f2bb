/*
 * Holds the fader banks as a sorted list of records, converts each record to and from its 361-byte
 * stored form, and lays out a default set for a new console. Layout slots refer to banks by list
 * index, with -1 for a free slot, so ClearBank keeps an emptied record in place and CreateBank
 * reuses it, which leaves the other indices valid. BuildBanks creates banks in a fixed order and
 * hands their indices to the slots in that same order. Strip and overview forms are only referred
 * to here and are closed through ModelScreenHooks. A second sorted list, for relative controller
 * offsets, shares nothing with the banks.
 */
#include "core/model/ChannelBanks.h"

#include "core/lib/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Group.h"

tSurfaceLayoutSettings SurfaceLayoutSettings;
tChannelBanks* ChannelBanks = nullptr;

namespace {

// Fills a 16-byte field: a length byte, then up to 15 characters. Bytes after the text are left
// alone, so the buffer has to be zeroed beforehand, as ToBytes does.
void PutStr15(uint8_t* p, const std::string& s) {
  const std::string t = s.substr(0, 15);
  p[0] = uint8_t(t.size());
  std::memcpy(p + 1, t.data(), t.size());
}
// A length byte above 15 is cut to 15, which keeps the read inside the 16-byte field.
std::string GetStr15(const uint8_t* p) {
  return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], 15));
}

// Record offsets of the stored form.
enum : int {
  // The fields are packed without alignment, so 16-bit and 32-bit values can sit at odd offsets
  // and go through the byte-order helpers. The ranges at oChannelForms (48 bytes) and
  // oBankOverviewForm (4 bytes) only hold their place in the layout; neither ToBytes nor FromBytes
  // touches them.
  oSize = 0, oKey = 2, oName = 4, oAssignedStrip = 20, oAssignedSend = 21, oSendScrollIndex = 23,
  oOverviewSize = 25, oOverviewPosition = 26, oOverviewVisible = 34, oChannelIDs = 35,
  oChannelForms = 59, oLockedRowIDs = 107, oLockedRows = 299, oSubName = 311, oLCDColour = 327,
  oBankLocked = 331, oAssignedSendCol = 332, oBankOverviewForm = 344, oViewOptions = 348,
  oChannelViewOptions = 349,
};
// The last field starts at 349 and takes 12 bytes, which gives 361. An offset changed at the end
// without the record size stops the build here.
static_assert(oChannelViewOptions + kBankStrips == tChannelBankRec::kStoredSize);

// A stored record shorter than this predates the overview and send fields.
constexpr uint16_t kOverviewRecordSize = 348;

// Gets pointers to the keys themselves, as KeyOf returns them, not to the records.
int CompareBankKeys(const void* a, const void* b) {
  const uint16_t x = *static_cast<const uint16_t*>(a), y = *static_cast<const uint16_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Compares rather than subtracts, because the difference of two distant signed keys can overflow
// 32 bits.
int CompareRelativeKeys(const void* a, const void* b) {
  const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Gives one strip (counted from 0) the rotary view and rows that suit its channel type, for
// records too short to be trusted with their own. The type is the high byte of the channel ID, so
// the ID must already be in its current form. A row value such as 0x3050E reads as band 3, module
// type 5, parameter 0x0E.
void SetOldDefaultRotaries(tChannelBankRec& r, int strip) {
  const uint16_t id = r.ChannelIDs[size_t(strip)];
  const int type = id >> 8;
  auto& rows = r.LockedRowIDs[size_t(strip)];
  uint8_t& view = r.LockedRows[size_t(strip)];
  // Cleared before the type is looked at, so that an unused strip, or a type without a case below,
  // ends with view 0 and four empty rows.
  view = 0;
  rows = {0, 0, 0, 0};
  if (id == 0 || id > ChannelIDOf(cgMatrixOutputs, 0xFF)) return;
  if (IsInputGroup(type)) {
    view = 8;
    rows = {0x0186, 0x0201, 0x10201, 0x0D23};
  } else if (IsBussOutputGroup(type) || type == cgTalkbackInput || type == cgMatrixOutputs) {
    rows = {0x0B01, 0x050E, 0x0509, 0x3050E};
  } else if (type == cgSoftChannels) {
    rows = {0, 0x140A, 0x140C, 0x140E};
  }
}

// With the initial 5 slots this gives 5 for sections 1 and 2 and 4 for section 3. Callers also cap
// the result at kLayoutSlots, because the layout arrays have a fixed size while the setting can
// change.
int SlotCount(int Section) {
  return Section == 3 ? SurfaceLayoutSettings.BankSlots - 1 : SurfaceLayoutSettings.BankSlots;
}

}  // namespace

uint32_t BankDefaultColour(int ChannelType) {
  // Entry 0 serves the input types together; types from cgAuxOutputs to cgMultis use their
  // distance from cgInputs4 as the index. Renumbering the type constants would therefore shift the
  // colours. The entries after the listed ones are zero, meaning no colour.
  static const uint32_t kColours[19] = {0xFFCDC6, 0xE75AAE, 0x0000C0, 0xFF5EC2, 0x00DFB3,
                                        0xFFCD79, 0xFF9F2B, 0x00C000, 0xFFCD79, 0xBBFFD7,
                                        0xFF5C2D, 0x09FFDA, 0xE4FF50, 0xD96200, 0xF2FFDF};
  if (IsInputGroup(ChannelType)) return kColours[0];
  if (ChannelType >= cgAuxOutputs && ChannelType <= cgMultis) return kColours[ChannelType - cgInputs4];
  if (ChannelType >= cgVideoLinks && ChannelType <= cgFennikRack) return 0x808080;
  return 0;
}

// ---------------------------------------------------------------------------
// tChannelBankRec

std::array<uint8_t, tChannelBankRec::kStoredSize> tChannelBankRec::ToBytes() const {
  // Starts from zeros, so the form ranges and the unused tail of each name are stored as zero.
  std::array<uint8_t, kStoredSize> b{};
  uint8_t* p = b.data();
  // The size counts its own two bytes and doubles as the length prefix that LoadItem reads. The
  // constant is written, not the Size member, so the prefix matches the bytes that follow.
  PutU16(p + oSize, kStoredSize);
  PutU16(p + oKey, Key);
  PutStr15(p + oName, Name);
  p[oAssignedStrip] = AssignedStrip;
  PutU16(p + oAssignedSend, uint16_t(AssignedSend));
  PutU16(p + oSendScrollIndex, uint16_t(SendScrollIndex));
  p[oOverviewSize] = OverviewSize;
  PutU32(p + oOverviewPosition, uint32_t(OverviewPosition[0]));
  PutU32(p + oOverviewPosition + 4, uint32_t(OverviewPosition[1]));
  p[oOverviewVisible] = OverviewVisible;
  for (int i = 0; i < kBankStrips; ++i) {
    PutU16(p + oChannelIDs + 2 * i, ChannelIDs[size_t(i)]);
    // Four 4-byte rows make 16 bytes per strip: row 3 of strip 2 lies at 107 + 32 + 12 = 151.
    for (int k = 0; k < 4; ++k)
      PutU32(p + oLockedRowIDs + 16 * i + 4 * k, uint32_t(LockedRowIDs[size_t(i)][size_t(k)]));
    p[oLockedRows + i] = LockedRows[size_t(i)];
    p[oAssignedSendCol + i] = AssignedSendCol[size_t(i)];
    p[oChannelViewOptions + i] = ChannelViewOptions[size_t(i)];
  }
  PutStr15(p + oSubName, SubName);
  PutU32(p + oLCDColour, LCDColour);
  p[oBankLocked] = BankLocked;
  p[oViewOptions] = ViewOptions;
  return b;
}

tChannelBankRec tChannelBankRec::FromBytes(std::span<const uint8_t> Bytes) {
  std::array<uint8_t, kStoredSize> b{};
  // A shorter record leaves zeros in the fields it lacks, and bytes beyond 361 are dropped.
  std::memcpy(b.data(), Bytes.data(), std::min(Bytes.size(), b.size()));
  const uint8_t* p = b.data();
  tChannelBankRec r;
  // Set to the current size whatever the bytes say, since the record in memory now has the full
  // set of fields.
  r.Size = kStoredSize;
  r.Key = GetU16(p + oKey);
  r.Name = GetStr15(p + oName);
  r.AssignedStrip = p[oAssignedStrip];
  // The cast back to a signed type restores negative values: -1 is stored as 0xFFFF and read as -1
  // again.
  r.AssignedSend = int16_t(GetU16(p + oAssignedSend));
  r.SendScrollIndex = int16_t(GetU16(p + oSendScrollIndex));
  r.OverviewSize = p[oOverviewSize];
  r.OverviewPosition = {int32_t(GetU32(p + oOverviewPosition)), int32_t(GetU32(p + oOverviewPosition + 4))};
  r.OverviewVisible = p[oOverviewVisible];
  for (int i = 0; i < kBankStrips; ++i) {
    r.ChannelIDs[size_t(i)] = GetU16(p + oChannelIDs + 2 * i);
    for (int k = 0; k < 4; ++k)
      r.LockedRowIDs[size_t(i)][size_t(k)] = int32_t(GetU32(p + oLockedRowIDs + 16 * i + 4 * k));
    r.LockedRows[size_t(i)] = p[oLockedRows + i];
    r.AssignedSendCol[size_t(i)] = p[oAssignedSendCol + i];
    r.ChannelViewOptions[size_t(i)] = p[oChannelViewOptions + i];
  }
  r.SubName = GetStr15(p + oSubName);
  r.LCDColour = GetU32(p + oLCDColour);
  r.BankLocked = p[oBankLocked];
  r.ViewOptions = p[oViewOptions];
  return r;
}

// ---------------------------------------------------------------------------
// tChannelBanks

tChannelBanks::tChannelBanks() : tDataList(32, "ChannelBanks") {
  Compare = CompareBankKeys;
  // The list holds untyped pointers, so the cast is needed for the record's destructor to run and
  // release its strings.
  Deleter = [](void* p) { delete static_cast<tChannelBankRec*>(p); };
}

tChannelBanks::~tChannelBanks() {
  // Emptied here and not left to a base destructor, where virtual calls would no longer reach this
  // class.
  Clear();
  if (ChannelBanks == this) ChannelBanks = nullptr;
}

void tChannelBanks::Load(tKXStream& stream) {
  tSortedList::Load(stream);
  // Set again after the base load, so that later searches compare 16-bit bank keys whatever that
  // load left in place.
  Compare = CompareBankKeys;
}

const void* tChannelBanks::KeyOf(const void* item) const {
  // The address must be that of a 16-bit key, because CompareBankKeys reads exactly that type from
  // it.
  return &static_cast<const tChannelBankRec*>(item)->Key;
}

// The size argument is not used, as a new record has the full set of fields. The record joins the
// list at once, sorted by Key, so Key has to be set before the Add.
void* tChannelBanks::CreateItem(uint16_t, uint16_t Key) {
  auto* r = new tChannelBankRec;
  r->Key = Key;
  tSortedList::Add(r);
  return r;
}

// Reads the size prefix, then the rest of the record, and brings older data up to date in steps
// whose order matters: channel IDs are converted first, because the defaults for short records are
// chosen by channel type.
void* tChannelBanks::LoadItem(tKXStream& stream) {
  const uint16_t n = stream.ReadValue<uint16_t>();
  // The size includes its own two bytes; a smaller value would make the length of the read below
  // negative.
  if (n < 2) throw EInOutError("Invalid ChannelBanks record size " + std::to_string(n));
  std::vector<uint8_t> bytes(n, 0);
  // The first two bytes stay zero in the buffer, which does no harm because FromBytes does not
  // read the size field.
  stream.ReadBuffer(bytes.data() + 2, n - 2);
  auto* r = new tChannelBankRec(tChannelBankRec::FromBytes(bytes));
  if (SessionFileVersion < 1100) r->ChannelViewOptions.fill(0);
  if (SessionFileVersion < 900)
    for (auto& id : r->ChannelIDs) id = ConvertOldChannelID(id);
  if (n < kOverviewRecordSize) {
    r->AssignedSend = 0;
    r->SendScrollIndex = 0;
    r->OverviewPosition = {-1, -1};
    r->AssignedSendCol.fill(0);
    for (int s = 0; s < kBankStrips; ++s) SetOldDefaultRotaries(*r, s);
    // The first strip decides for the whole bank: its type supplies the sub name and the colour. A
    // bank whose first strip is unused keeps what the record held.
    const int type = r->ChannelIDs[0] >> 8;
    if (type >= cgInputs1 && type <= cgFennikRack) {
      r->SubName = GroupTypeName(type).substr(0, 15);
      r->LCDColour = BankDefaultColour(type);
    }
  }
  r->ChannelForms.fill(nullptr);
  r->BankOverviewForm = nullptr;
  return r;
}

void tChannelBanks::StoreItem(tKXStream& stream, void* item) {
  // No separate length is written, since the record's first two bytes already are the size that
  // LoadItem expects.
  const auto b = static_cast<const tChannelBankRec*>(item)->ToBytes();
  stream.WriteBuffer(b.data(), int64_t(b.size()));
}

// Gives null for an index outside the list, including the -1 of a free slot, so slot values can be
// passed in unchecked.
tChannelBankRec* tChannelBanks::Bank(int BankIndex) const {
  if (BankIndex < 0 || BankIndex >= Count()) return nullptr;
  return static_cast<tChannelBankRec*>(Items(BankIndex));
}

tChannelBankRec* tChannelBanks::CurrentBank(int SurfaceIndex) const {
  return Bank(SelectedBankChannel(SurfaceIndex));
}

// A missing bank counts as empty too, which lets LayerEmpty and LayerFull treat free slots and
// cleared banks alike.
bool tChannelBanks::BankEmpty(int anIndex) const {
  const tChannelBankRec* r = Bank(anIndex);
  if (!r || r->BankLocked == kBankCleared) return true;
  return std::all_of(r->ChannelIDs.begin(), r->ChannelIDs.end(), [](uint16_t id) { return id == 0; });
}

bool tChannelBanks::LayerEmpty(int aSurface, int aLayer) const {
  // A layer outside the layout counts as empty here and as not full in LayerFull.
  if (aLayer < 0 || aLayer >= kLayoutLayers) return true;
  const auto& slots = ConsoleLayout.Section(aSurface).BankSlots[size_t(aLayer)];
  for (int s = 1; s <= std::min(SlotCount(aSurface), kLayoutSlots); ++s)
    if (!BankEmpty(slots[size_t(s - 1)])) return false;
  return true;
}

// Not the opposite of LayerEmpty: with three of five slots in use, both answer false.
bool tChannelBanks::LayerFull(int aSurface, int aLayer) const {
  if (aLayer < 0 || aLayer >= kLayoutLayers) return false;
  const auto& slots = ConsoleLayout.Section(aSurface).BankSlots[size_t(aLayer)];
  for (int s = 1; s <= std::min(SlotCount(aSurface), kLayoutSlots); ++s)
    if (BankEmpty(slots[size_t(s - 1)])) return false;
  return true;
}

// Takes the first cleared record if there is one, which keeps its old index and key, and otherwise
// appends a new one. Only names, colour, channels and rotary settings are copied from CopyBank;
// forms and send assignments are not.
tChannelBankRec* tChannelBanks::CreateBank(const tChannelBankRec* CopyBank) {
  tChannelBankRec* r = nullptr;
  for (int32_t i = 0; i < Count() && !r; ++i)
    if (Bank(i)->BankLocked == kBankCleared) r = Bank(i);
  // Using the count as key puts the new record last as long as records are reused and not removed:
  // keys run 0, 1, 2 and equal the indices.
  if (!r) r = static_cast<tChannelBankRec*>(CreateItem(tChannelBankRec::kStoredSize, uint16_t(Count())));
  if (CopyBank) {
    r->Name = CopyBank->Name;
    r->SubName = CopyBank->SubName;
    r->LCDColour = CopyBank->LCDColour;
    r->ChannelIDs = CopyBank->ChannelIDs;
    r->LockedRowIDs = CopyBank->LockedRowIDs;
    r->LockedRows = CopyBank->LockedRows;
  }
  // Takes the record out of the reusable ones; without this the next CreateBank would hand out the
  // same record again.
  r->BankLocked = 0;
  r->OverviewPosition = {-1, -1};
  return r;
}

void tChannelBanks::ClearBank(int anIndex) {
  tChannelBankRec* r = Bank(anIndex);
  if (!r) return;
  ClearBankForm(anIndex);
  ClearBankChannels(anIndex);
  r->ChannelIDs.fill(0);
  r->Name.clear();
  r->SubName.clear();
  r->LCDColour = 0;
  // The mark by which CreateBank finds the record again. The record stays in the list, because
  // removing it would shift the indices held by the layout slots.
  r->BankLocked = kBankCleared;
  r->OverviewVisible = 0;
}

void tChannelBanks::ClearBankChannels(int anIndex) {
  tChannelBankRec* r = Bank(anIndex);
  if (!r) return;
  for (auto& f : r->ChannelForms) {
    TChannelForm* form = f;
    // The reference is dropped before the hook runs, so code reached from the hook no longer finds
    // the form here and cannot close it twice.
    f = nullptr;
    if (form && ModelScreenHooks.CloseStripForm) ModelScreenHooks.CloseStripForm(form);
  }
}

void tChannelBanks::ClearAllBankChannels() {
  for (int32_t i = 0; i < Count(); ++i) ClearBankChannels(i);
}

void tChannelBanks::ClearBankForm(int anIndex) {
  tChannelBankRec* r = Bank(anIndex);
  if (!r) return;
  ui::TForm* form = r->BankOverviewForm;
  // Dropped before the hook call for the same reason as the strip forms. Visibility and position
  // are reset even if no form was open.
  r->BankOverviewForm = nullptr;
  if (form && ModelScreenHooks.CloseOverviewForm) ModelScreenHooks.CloseOverviewForm(form);
  r->OverviewVisible = 0;
  r->OverviewPosition = {-1, -1};
}

// Strips count from 1 and 0 means none selected. The search does not wrap round: if no strip
// qualifies in the given direction, the result is From itself.
int tChannelBanks::FindNextChannelStrip(int anIndex, int From, int Dir) const {
  const tChannelBankRec* r = Bank(anIndex);
  if (!r || Dir == 0) return From;
  // Going back from "none" starts past the end: with Dir -1 the search begins at 13 and tests
  // strip 12 first.
  int s = (From == 0 && Dir < 0) ? kBankStrips + 1 : From;
  for (s += Dir; s >= 1 && s <= kBankStrips; s += Dir) {
    const uint16_t id = r->ChannelIDs[size_t(s - 1)];
    if (id == 0) continue;
    const int type = id >> 8;
    if (type == cgControlGroups || type == cgSolo || type == cgSoftChannels) continue;
    // A multi qualifies only while its strip form exists and reports that it shows the members;
    // without the form or the hook it is skipped.
    if (type == cgMultis) {
      TChannelForm* f = r->ChannelForms[size_t(s - 1)];
      if (!f || !ModelScreenHooks.ShowsMultiMembers || !ModelScreenHooks.ShowsMultiMembers(f)) continue;
    }
    return s;
  }
  return From;
}

// Removes channels that the console no longer has, then retires banks left with none. Without a
// console no ID can be found, so each bank still in use ends up cleared.
void tChannelBanks::CheckClearedBanks() {
  for (int32_t i = 0; i < Count(); ++i) {
    tChannelBankRec* r = Bank(i);
    if (r->BankLocked == kBankCleared) continue;
    for (auto& id : r->ChannelIDs)
      if (id != 0 && (!TheConsole || !TheConsole->FindChannelID(id))) id = 0;
    if (!BankEmpty(i)) continue;
    ClearBank(i);
    // The slots must let go of the index, because CreateBank may give the same record to a new
    // bank, which would then appear in the old slots.
    for (auto& section : ConsoleLayout.BankLayouts)
      for (auto& layer : section.BankSlots)
        for (auto& slot : layer)
          if (slot == i) slot = -1;
  }
}

bool tChannelBanks::IsSpillBank(int anIndex) const {
  // Free slots hold -1, so a negative index would otherwise match one of them.
  if (anIndex < 0) return false;
  for (const auto& section : ConsoleLayout.BankLayouts)
    for (int16_t slot : section.BankSlots[kSpillLayer])
      if (slot == anIndex) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The default banks of a new console

namespace {

// Hands out screen positions for overviews from left to right, row by row. At 1024 by 768, small
// overviews start at x = 1, 171, 341, 511, 681 and 851, in rows at y = 2, 252 and 502, so 18 fit.
struct tOverviewPlacer {
  int X = 1, Y = 2;
  int Width = 1024, Height = 768;
  static constexpr int kStep = 170, kRow = 250;

  void Place(tChannelBankRec& r) {
    const bool large = r.OverviewSize != 0;
    const int rowHeight = large ? 2 * kRow : kRow;
    // Without room below, the bank keeps its hidden state and its -1 position, and the placer does
    // not move on.
    if (Y + rowHeight > Height) return;
    r.OverviewVisible = 1;
    r.OverviewPosition = {X, Y};
    X += large ? 338 : kStep;
    if (X > Width - kStep) NewRow(rowHeight);
  }
  void NewRow(int rowHeight = kRow) {
    X = 1;
    Y += rowHeight;
  }
};

// The slots of fader sections 1 and 2 in the order the input banks fill
// them; calls Take(section, layer, slot) until it answers false.
template <class F>
void WalkFaderSlots(F&& Take) {
  // The returns inside the loops end the whole walk, not just the current layer.
  const auto& s = SurfaceLayoutSettings;
  for (int layer = 0; layer <= s.HighestLayer && layer < kLayoutLayers; ++layer) {
    if (s.HorizontalBankOrder) {
      for (int section = 1; section <= 2; ++section)
        for (int slot = 1; slot <= std::min(s.BankSlots, kLayoutSlots); ++slot)
          if (!Take(section, layer, slot)) return;
    } else {
      // Sections alternate here: section 1 slot 1, section 2 slot 1, section 1 slot 2 and so on.
      // The horizontal order above fills the slots of section 1 before those of section 2.
      for (int slot = 1; slot <= std::min(s.BankSlots, kLayoutSlots); ++slot)
        for (int section = 1; section <= 2; ++section)
          if (!Take(section, layer, slot)) return;
    }
  }
}

// Slots count from 1 here but from 0 in the array. The result refers into ConsoleLayout, so
// assigning to it changes the layout.
int16_t& SlotRef(int section, int layer, int slot) {
  return ConsoleLayout.Section(section).BankSlots[size_t(layer)][size_t(slot - 1)];
}

}  // namespace

// Replaces the bank list and refills the layout. The order of the calls carries meaning: the list
// is new and has no cleared records, so each bank is appended and index ranges tell the kinds of
// bank apart.
void tConsole::BuildBanks() {
  delete ChannelBanks;
  ChannelBanks = new tChannelBanks;
  tChannelBanks& banks = *ChannelBanks;
  for (auto& section : ConsoleLayout.BankLayouts)
    for (auto& layer : section.BankSlots) layer.fill(-1);
  for (int section = kFirstLayoutSection; section <= kLastLayoutSection; ++section)
    if (ModelSurfaceHooks.ResetSectionState) ModelSurfaceHooks.ResetSectionState(section);
  const int nLayers = SurfaceLayoutSettings.HighestLayer + 1;
  for (auto& enabled : SurfaceLayoutSettings.EnabledLayers) {
    enabled = 0;
    // Layer l uses bit l and bit 0 stays clear: with HighestLayer 2, bits 1 to 3 are set, giving
    // 0x0E. The limit of 8 keeps the shift within the byte.
    for (int l = 1; l <= nLayers && l < 8; ++l) enabled |= uint8_t(1u << l);
  }

  tOverviewPlacer placer;
  if (ModelScreenHooks.OverviewScreenHeight) placer.Height = ModelScreenHooks.OverviewScreenHeight();
  if (ModelScreenHooks.OverviewScreenWidth) placer.Width = ModelScreenHooks.OverviewScreenWidth();

  // Splits one group into banks of 12. A group of 30 gives "1-12", "13-24" and "25-30" after the
  // prefix; with 25 channels the last bank is just "25". A type that the console lacks, or an
  // empty group, adds no bank.
  auto makeBanks = [&](uint8_t type, bool visible) {
    const int gi = IndexOfType(type);
    if (gi < 0) return;
    const tGroup* g = Group(gi);
    const int n = g->Count();
    const std::string prefix = GroupTypePrefix(type);
    for (int first = 0; first < n; first += kBankStrips) {
      tChannelBankRec* r = banks.CreateBank(nullptr);
      std::string name;
      if (n == 1) {
        name = prefix;
      } else {
        // Starts are multiples of 12, so 84 is the last with a prefix; the bank starting at 96 is
        // named from "97" alone.
        if (first < 88) {
          name = prefix;
          name += ' ';
        }
        name += std::to_string(first + 1);
        if (first != n - 1) {
          name += '-';
          name += std::to_string(std::min(first + kBankStrips, n));
        }
      }
      r->Name = name.substr(0, 15);
      r->SubName = GroupTypeName(type).substr(0, 15);
      r->LCDColour = BankDefaultColour(type);
      for (int s = 0; s < kBankStrips && first + s < n; ++s) {
        // Channels and strips count from 0 here, while SetBankDefaultRotaries takes the strip
        // counted from 1.
        r->ChannelIDs[size_t(s)] = g->Channel(first + s)->ID();
        g->SetBankDefaultRotaries(*r, s + 1);
      }
      if (visible) placer.Place(*r);
    }
  };

  makeBanks(1, true);
  const int firstAfterInputs = banks.Count();
  // Four small overviews in the row leave X at 681 and the next group continues there; a fifth
  // moves X to 851 and forces a new row.
  if (placer.X > 682) placer.NewRow();
  for (uint8_t type : {18, 5, 6, 16, 10, 13, 12}) makeBanks(type, true);
  // Taken before the hidden copies are made, so their indices lie above it.
  banks.LastFixedBankIndex = banks.Count() - 1;

  // Input banks on fader sections 1 and 2.
  int next = 0;
  WalkFaderSlots([&](int section, int layer, int slot) {
    if (next >= firstAfterInputs) return false;
    SlotRef(section, layer, slot) = int16_t(next++);
    return true;
  });
  // Every other bank on the master section.
  next = firstAfterInputs;
  for (int layer = 0; layer <= SurfaceLayoutSettings.HighestLayer && layer < kLayoutLayers && next < banks.Count(); ++layer)
    for (int slot = 1; slot <= std::min(SlotCount(3), kLayoutSlots) && next < banks.Count(); ++slot)
      SlotRef(3, layer, slot) = int16_t(next++);

  SetDefaultMasterFaderChannels(ConsoleLayout);

  // The hidden copies of the output banks fill the free fader slots.
  const int firstHidden = banks.Count();
  // These are new records with the same channels as the visible ones, not second references to
  // them. As they are not placed, they keep the -1 overview position.
  for (uint8_t type : {5, 6, 16, 10, 12}) makeBanks(type, false);
  next = firstHidden;
  WalkFaderSlots([&](int section, int layer, int slot) {
    if (next >= banks.Count()) return false;
    int16_t& ref = SlotRef(section, layer, slot);
    // The index advances only when a free slot takes the bank, so an occupied slot does not use
    // one up.
    if (ref < 0) ref = int16_t(next++);
    return true;
  });
}

// ---------------------------------------------------------------------------
// tRelativeChangesList

tRelativeChangesList::tRelativeChangesList() : tSortedList(16, CompareRelativeKeys, "RelativeChanges") {
  Deleter = [](void* p) { delete static_cast<tRelativeChange*>(p); };
}

tRelativeChangesList::~tRelativeChangesList() { Clear(); }

const void* tRelativeChangesList::KeyOf(const void* item) const {
  return &static_cast<const tRelativeChange*>(item)->Key;
}

void* tRelativeChangesList::LoadItem(tKXStream& stream) {
  auto* r = new tRelativeChange;
  // Key first, then offset, in the order StoreItem writes them.
  r->Key = stream.ReadValue<int32_t>();
  r->Offset = stream.ReadValue<float>();
  return r;
}

void tRelativeChangesList::StoreItem(tKXStream& stream, void* item) {
  const auto* r = static_cast<const tRelativeChange*>(item);
  stream.WriteValue<int32_t>(r->Key);
  stream.WriteValue<float>(r->Offset);
}

void tRelativeChangesList::FreeItem(void* item) { tSortedList::FreeItem(item); }

float tRelativeChangesList::GetOffset(int32_t ControllerID) const {
  int32_t i;
  // An unknown controller gives 0, the same answer as a stored offset of 0.
  return Search(&ControllerID, i) ? Item(i)->Offset : 0.0f;
}

void tRelativeChangesList::StoreOffset(int32_t ControllerID, float Value) {
  int32_t i;
  if (Search(&ControllerID, i)) {
    Item(i)->Offset = Value;
    return;
  }
  auto* r = new tRelativeChange{ControllerID, Value};
  // A failed Search leaves in i the place where the key belongs, so inserting there keeps the list
  // sorted.
  Insert(i, r);
}
