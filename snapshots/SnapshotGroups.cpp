/*
 * Keeps the numbered snapshot groups and turns each one into a fixed 336-byte record and back.
 * Group maps a number from 1 to a list item or null, and the name, scope and relative-change
 * methods go through it, so a number outside the list changes nothing and reads as empty, zero or
 * null. Store, Load, Blocks and SetFromBlocks share Bytes and FromBytes for the layout; only older
 * sessions take another path, reading the name alone.
 */
#include "snapshots/SnapshotGroups.h"

#include <algorithm>

#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "platform/sys/Exceptions.h"
#include "snapshots/SnapshotList.h"

namespace {

// Byte layout of the record: a length byte and 31 name bytes fill 0 to 31, four section scopes of
// 72 bytes (two 4-byte masks, two 32-byte sets) fill 32 to 319, and four 4-byte relative masks
// from 320 end at 336, which is kStoredSize. Changing one of these numbers breaks stored sessions.
constexpr size_t kScopesAt = 32, kScopeSize = 72, kRelativeAt = 320;
constexpr size_t kMaxGroupName = 31;

// Low byte first whatever the machine's own byte order: 0x7C4873BE is written as BE 73 48 7C.
void PutU32(std::string& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
uint32_t GetU32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return v;
}
// Parameter p is bit p % 8 of byte p / 8, so parameter 34 is bit 2 of byte 4. GetSet must mirror
// this order.
void PutSet(std::string& b, size_t at, const std::bitset<256>& s) {
  for (size_t i = 0; i < 32; ++i) {
    uint8_t byte = 0;
    for (size_t k = 0; k < 8; ++k)
      if (s[i * 8 + k]) byte = uint8_t(byte | (1u << k));
    b[at + i] = char(byte);
  }
}
std::bitset<256> GetSet(const std::string& b, size_t at) {
  std::bitset<256> s;
  for (size_t i = 0; i < 32; ++i)
    for (size_t k = 0; k < 8; ++k) s[i * 8 + k] = (uint8_t(b[at + i]) >> k) & 1u;
  return s;
}

// The length byte may hold up to 255, so it is capped at 31 to keep scope bytes out of the name.
// The buffer must hold at least that length byte; both callers pass 32 bytes or more.
std::string NameFromBytes(const std::string& b) {
  const size_t n = std::min<size_t>(uint8_t(b[0]), kMaxGroupName);
  return b.substr(1, n);
}

// Sections count from 1 while the arrays count from 0, so callers check here before they subtract
// 1.
bool ValidSection(int Section) { return Section >= 1 && Section <= 4; }

[[noreturn]] void BadGroups(const std::string& Why) {
  throw sys::EInOutError("Invalid SnapshotGroupsList object: " + Why, oid::SnapshotList + 1000);
}

}  // namespace

tSnapshotGroupRec tSnapshotGroupRec::Default() {
  tSnapshotGroupRec g;
  // RelativeChanges is left at zero, so no module type of a new group keeps relative changes.
  for (tSectionScopeRec& s : g.SectionScope) {
    s.ModuleRecallScope = s.ModuleUpdateScope = tSnapshotGroupsList::kDefaultModuleScope;
    s.ControllerRecallScope.set();
    s.ControllerUpdateScope.set();
  }
  return g;
}

std::string tSnapshotGroupRec::Bytes() const {
  // Starting from zeros leaves the bytes after a short name defined, so equal groups give equal
  // records.
  std::string b(kStoredSize, '\0');
  // Name is a public field and may have been set without a cut, so it is cut again here; otherwise
  // the copy could run into the scopes at byte 32.
  const std::string name = Name.substr(0, kMaxGroupName);
  b[0] = char(name.size());
  std::copy(name.begin(), name.end(), b.begin() + 1);
  for (size_t s = 0; s < 4; ++s) {
    const size_t at = kScopesAt + s * kScopeSize;
    PutU32(b, at, SectionScope[s].ModuleRecallScope);
    PutU32(b, at + 4, SectionScope[s].ModuleUpdateScope);
    PutSet(b, at + 8, SectionScope[s].ControllerRecallScope);
    PutSet(b, at + 40, SectionScope[s].ControllerUpdateScope);
  }
  for (size_t s = 0; s < 4; ++s) PutU32(b, kRelativeAt + 4 * s, RelativeChanges[s]);
  return b;
}

tSnapshotGroupRec tSnapshotGroupRec::FromBytes(const std::string& Bytes) {
  std::string b = Bytes.substr(0, kStoredSize);
  // Padding first lets the fixed offsets below be read without bounds checks. A record that ends
  // early therefore gets empty scopes, not those of Default.
  b.resize(kStoredSize, '\0');
  tSnapshotGroupRec g;
  g.Name = NameFromBytes(b);
  for (size_t s = 0; s < 4; ++s) {
    const size_t at = kScopesAt + s * kScopeSize;
    g.SectionScope[s].ModuleRecallScope = GetU32(b, at);
    g.SectionScope[s].ModuleUpdateScope = GetU32(b, at + 4);
    g.SectionScope[s].ControllerRecallScope = GetSet(b, at + 8);
    g.SectionScope[s].ControllerUpdateScope = GetSet(b, at + 40);
  }
  for (size_t s = 0; s < 4; ++s) g.RelativeChanges[s] = GetU32(b, kRelativeAt + 4 * s);
  return g;
}

tSnapshotGroupsList::tSnapshotGroupsList() : tKXObjectList<tSnapshotGroupRec>(32, "SnapshotGroupsList") {}

tSnapshotGroupsList::~tSnapshotGroupsList() { Clear(); }

int tSnapshotGroupsList::AddGroup(const std::string& Name, int CopyScopeFrom) {
  if (Count() >= kMaxGroups) return 0;
  auto* g = new tSnapshotGroupRec(tSnapshotGroupRec::Default());
  // Looked up before the new group is added, so CopyScopeFrom cannot name the group being made.
  if (const tSnapshotGroupRec* from = Group(CopyScopeFrom)) {
    g->SectionScope = from->SectionScope;
    g->RelativeChanges = from->RelativeChanges;
  }
  g->Name = Name.substr(0, kMaxGroupName);
  Add(g);
  return Count();
}

tSnapshotGroupRec* tSnapshotGroupsList::Group(int GroupNumber) const {
  return GroupNumber >= 1 && GroupNumber <= Count() ? Item(GroupNumber - 1) : nullptr;
}

std::string tSnapshotGroupsList::GroupName(int GroupNumber) const {
  const tSnapshotGroupRec* g = Group(GroupNumber);
  return g ? g->Name : std::string();
}

void tSnapshotGroupsList::SetGroupName(int GroupNumber, const std::string& Name) {
  if (tSnapshotGroupRec* g = Group(GroupNumber)) g->Name = Name.substr(0, kMaxGroupName);
}

const tSectionScope* tSnapshotGroupsList::GroupSectionScope(int GroupNumber) const {
  const tSnapshotGroupRec* g = Group(GroupNumber);
  return g ? &g->SectionScope : nullptr;
}

void tSnapshotGroupsList::SetGroupRelativeChanges(int GroupNumber, int Section, uint32_t Value) {
  if (tSnapshotGroupRec* g = Group(GroupNumber); g && ValidSection(Section))
    g->RelativeChanges[size_t(Section - 1)] = Value;
}

uint32_t tSnapshotGroupsList::GetGroupRelativeChanges(int GroupNumber, int Section) const {
  const tSnapshotGroupRec* g = Group(GroupNumber);
  return g && ValidSection(Section) ? g->RelativeChanges[size_t(Section - 1)] : 0;
}

bool tSnapshotGroupsList::ModuleMaintainsRelativeChanges(int GroupNumber, int SectionNumber, int ModuleID) const {
  // Shifting a 32-bit value by a negative count or by 32 and more is undefined in C++, so the
  // range is checked first. Type 5 tests bit 5; a bad group or section reads as mask 0 and gives
  // false.
  if (ModuleID < 0 || ModuleID > 31) return false;
  return (GetGroupRelativeChanges(GroupNumber, SectionNumber) >> ModuleID) & 1u;
}

bool tSnapshotGroupsList::RelativeChangesInGroup(int GroupNumber) const {
  const tSnapshotGroupRec* g = Group(GroupNumber);
  return g && std::any_of(g->RelativeChanges.begin(), g->RelativeChanges.end(), [](uint32_t s) { return s != 0; });
}

// Only the list entry goes. The numbers held by cues are adjusted by tSnapshotList::RemoveGroup,
// so the two belong together.
void tSnapshotGroupsList::DeleteGroup(int GroupNumber) {
  if (tSnapshotGroupRec* g = Group(GroupNumber)) FreeItem(g);
}

void tSnapshotGroupsList::Load(tKXStream& S, uint16_t FileVersion) {
  // The old groups go before anything is read, so a refused count leaves the list empty.
  Clear();
  const int32_t n = S.ReadValue<int32_t>();
  // Checked before the loop, so a damaged count cannot drive up to two billion allocations.
  if (n < 0 || n > kMaxGroups) BadGroups("group count " + std::to_string(n));
  for (int32_t i = 0; i < n; ++i) {
    if (FileVersion >= kWholeRecordVersion) {
      Add(LoadItem(S));
      continue;
    }
    // Only the name was kept: the group takes the scopes of a new group.
    std::string name(tSnapshotGroupRec::kNameSize, '\0');
    // The older form is 32 raw bytes with no length word ahead of them, hence ReadBuffer here and
    // ReadLen in LoadItem.
    S.ReadBuffer(name.data(), int64_t(name.size()));
    auto* g = new tSnapshotGroupRec(tSnapshotGroupRec::Default());
    g->Name = NameFromBytes(name);
    Add(g);
  }
}

void tSnapshotGroupsList::Store(tKXStream& S) {
  S.WriteValue<int32_t>(Count());
  for (int32_t i = 0; i < Count(); ++i) StoreItem(S, Items(i));
}

void* tSnapshotGroupsList::LoadItem(tKXStream& S) {
  // The caller takes over the new record; Load hands it straight to the list.
  std::string b(tSnapshotGroupRec::kStoredSize, '\0');
  S.ReadLen(b.data(), uint16_t(b.size()));
  return new tSnapshotGroupRec(tSnapshotGroupRec::FromBytes(b));
}

void tSnapshotGroupsList::StoreItem(tKXStream& S, void* Item) {
  const std::string b = static_cast<const tSnapshotGroupRec*>(Item)->Bytes();
  S.WriteLen(b.data(), uint16_t(b.size()));
}

std::vector<std::string> tSnapshotGroupsList::Blocks() const {
  std::vector<std::string> blocks;
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string b = Item(i)->Bytes();
    // The length word is low byte first: 336 is 0x0150, so the block starts with 50 01 and is 338
    // bytes long in all.
    std::string block(2, '\0');
    block[0] = char(b.size() & 0xFF);
    block[1] = char(b.size() >> 8);
    blocks.push_back(block + b);
  }
  return blocks;
}

void tSnapshotGroupsList::SetFromBlocks(const std::vector<std::string>& Blocks) {
  Clear();
  for (const std::string& block : Blocks) {
    if (Count() >= kMaxGroups) break;
    // A block too short for its length word counts as length 0 and still makes a group, with no
    // name and empty scopes, so the groups after it keep their numbers. The start is capped at the
    // block's size because substr throws beyond it, and a length larger than the block just takes
    // what is there.
    const size_t n = block.size() >= 2 ? size_t(uint8_t(block[0])) | size_t(uint8_t(block[1])) << 8 : 0;
    Add(new tSnapshotGroupRec(tSnapshotGroupRec::FromBytes(block.substr(std::min<size_t>(2, block.size()), n))));
  }
}

// Made on the first call, so other units can use it during start-up whatever the order of their
// own statics.
tSnapshotGroupsList& SnapshotGroups() {
  static tSnapshotGroupsList list;
  return list;
}
