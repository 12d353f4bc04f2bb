/*
 * Owns shared module snapshots in Items and finds their slots through Index, which maps each held
 * pointer to its place. AddSnapshot and RemoveSnapshot move the user count; a freed entry leaves
 * an empty slot, so the other slots in Index stay right until RemoveUnused closes the gaps. A
 * stored list is loaded into a pool of its own, made current by tPoolInUse, and TakeOver can then
 * join that pool to another.
 */
#include "snapshots/ModuleSnapshotList.h"

#include <array>
#include <string>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/lib/Log.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/SnapshotList.h"

namespace {
// A plain flag outside the pool, so it can still be read once the session's pool has been
// destroyed.
bool PoolGone = false;
tModuleSnapshotList& SessionPool();

// In theatre mode a processing module's snapshot waits at no users for the
// next cue that takes the same values.
bool KeptAtNoUsers(int32_t TypeID) { return TheatreMode && ((TypeID >= 1 && TypeID <= 9) || (TypeID >= 11 && TypeID <= 31)); }
}  // namespace

tModuleSnapshotList::tModuleSnapshotList() { Items.reserve(kInitialCapacity); }

tModuleSnapshotList::~tModuleSnapshotList() {
  // Only the session's pool going ends the counting; a pool a file was read
  // into goes with its list.
  if (this == &SessionPool()) PoolGone = true;
  // The lookup goes before the snapshots, so Index never holds the address of a freed one. For the
  // session's pool PoolGone is already set, and a release made while the items go returns at once.
  Index.clear();
  Items.clear();
}

bool ModuleSnapshotPoolGone() { return PoolGone; }

namespace {
tModuleSnapshotList* PoolInUse = nullptr;

tModuleSnapshotList& SessionPool() {
  static tModuleSnapshotList pool;
  return pool;
}
}  // namespace

// SessionPool is called even while another pool is in use, so the session's pool exists after the
// first call whichever pool is returned.
tModuleSnapshotList& ModuleSnapshotPool() {
  tModuleSnapshotList& pool = SessionPool();
  return PoolInUse ? *PoolInUse : pool;
}

tModuleSnapshotList* ReadingModuleSnapshotPool() { return PoolInUse; }

// The pool in use before is remembered, so these objects can nest; they must end in the reverse
// order of their making.
tPoolInUse::tPoolInUse(tModuleSnapshotList& Pool) : previous_(PoolInUse) {
  (void)SessionPool();  // made first, so that it outlives the pool read
  PoolInUse = &Pool;
}

tPoolInUse::~tPoolInUse() { PoolInUse = previous_; }

void tModuleSnapshotList::Adopt(std::unique_ptr<tModuleSnapshot> m) {
  if (!m) return;
  m->UserCount = 0;
  // The slot is taken from the size before the push, and the pointer before the move empties m.
  Index.emplace(m.get(), Items.size());
  Items.push_back(std::move(m));
}

// Empty slots of From are dropped, so positions can shift, but the snapshots stay at their
// addresses and pointers to them remain good. From must be another pool than this one.
void tModuleSnapshotList::TakeOver(tModuleSnapshotList& From) {
  Items.reserve(Items.size() + From.Items.size());
  for (std::unique_ptr<tModuleSnapshot>& m : From.Items)
    if (m) {
      Index.emplace(m.get(), Items.size());
      Items.push_back(std::move(m));
    }
  From.Items.clear();
  From.Index.clear();
}

void tModuleSnapshotList::Store(tKXStream& S, tStoredPositions& At) {
  // Held matches the records written below, as Index has one entry for each slot that is not
  // empty. With slots X, empty, Y the count is 2 and the positions are 0 and 1.
  S.WriteValue<int32_t>(Held());
  StoredIndex = 0;
  std::vector<uint8_t> b;
  const tStoredPositions* previous = StoringPositions;
  StoringPositions = &At;
  for (std::unique_ptr<tModuleSnapshot>& m : Items) {
    if (!m) continue;
    b.assign({uint8_t(oid::ModuleSnapshot & 0xFF), uint8_t(oid::ModuleSnapshot >> 8)});
    m->StoreTo(b);
    S.WriteBuffer(b.data(), int64_t(b.size()));
    At.Pool[m.get()] = StoredIndex++;
  }
  StoringPositions = previous;
}

void tModuleSnapshotList::Load(tKXStream& S) {
  // Each record takes its ID, head block, three positions at least.
  constexpr int64_t kLeastRecord = 2 + 2 + tModuleSnapshot::kHeadSize + 12;
  const int32_t n = S.ReadValue<int32_t>();
  // Tested before memory is reserved, so a damaged count cannot ask for more records than the
  // bytes left could hold. The product is taken in 64 bits and cannot overflow.
  if (n < 0 || int64_t(n) * kLeastRecord > S.Size() - S.Position())
    RaiseDamagedCueList(S, "ModuleSnapshotList", oid::ModuleSnapshot, "count " + std::to_string(n));
  Items.reserve(Items.size() + size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    S.CheckObjectID(oid::ModuleSnapshot, "ModuleSnapshotList");
    Adopt(std::make_unique<tModuleSnapshot>(S));
  }
}

bool tModuleSnapshotList::Holds(const tModuleSnapshot* m) const { return Index.count(m) != 0; }

void tModuleSnapshotList::AddSnapshot(tModuleSnapshot* m) {
  if (!m || PoolGone) return;
  // A snapshot can be at no users and yet be held, after Adopt or when theatre mode kept it; it is
  // then only counted, since a second owner would free it twice.
  if (m->UserCount <= 0 && !Holds(m)) {
    Index.emplace(m, Items.size());
    Items.emplace_back(m);
  }
  ++m->UserCount;
}

void tModuleSnapshotList::RemoveSnapshot(tModuleSnapshot* m) {
  if (!m || PoolGone) return;
  if (m->UserCount > 0) --m->UserCount;
  if (m->UserCount > 0) return;
  if (!ForceFree && KeptAtNoUsers(m->TypeID)) return;
  const auto it = Index.find(m);
  if (it == Index.end()) return;
  // The slot is emptied, not erased: erasing would shift the later slots and make their positions
  // in Index wrong. The caller's pointer is dead from here on.
  Items[it->second].reset();
  Index.erase(it);
}

// Positions change here: X with 2 users, an empty slot, Y with none and Z with 1 become X, Z, and
// Z moves from slot 3 to slot 1. The snapshots left behind are freed by Items.clear, and Index is
// rebuilt from the new order.
void tModuleSnapshotList::RemoveUnused() {
  std::vector<std::unique_ptr<tModuleSnapshot>> kept;
  kept.reserve(Items.size());
  for (std::unique_ptr<tModuleSnapshot>& m : Items)
    if (m && m->UserCount > 0) kept.push_back(std::move(m));
  Items.clear();
  Index.clear();
  Items = std::move(kept);
  for (size_t i = 0; i < Items.size(); ++i) Index.emplace(Items[i].get(), i);
}

void tModuleSnapshotList::Clear() {
  Index.clear();
  Items.clear();
}

// Drops the links to a cue that is going, so that no origin pointer is left to a freed cue. The
// address is only compared, never followed.
void tModuleSnapshotList::RemoveOriginalSnapshot(const tConsoleSnapshot* aSnapshot) {
  for (std::unique_ptr<tModuleSnapshot>& m : Items)
    if (m && m->OriginalConsoleSnapshot == aSnapshot) m->OriginalConsoleSnapshot = nullptr;
}

// Reads each origin cue's ListIndex, which must therefore be up to date before this is called.
void tModuleSnapshotList::ConvertOriginalSnapshotsToIndexes() {
  for (std::unique_ptr<tModuleSnapshot>& m : Items)
    if (m) m->StoredOrigin = m->OriginalConsoleSnapshot ? m->OriginalConsoleSnapshot->ListIndex : -1;
}

// The cues have to be in aSnapshotList by now, because the stored positions are looked up there.
void tModuleSnapshotList::ConvertOriginalSnapshotsToPointers(tSnapshotList& aSnapshotList) {
  for (std::unique_ptr<tModuleSnapshot>& m : Items)
    if (m) m->OriginalConsoleSnapshot = aSnapshotList.Snapshot(m->StoredOrigin);
}

void tModuleSnapshotList::ShowStatistics() const {
  constexpr size_t kTypes = 128;
  std::array<int32_t, kTypes> counts{};
  int32_t total = 0;
  // A type outside 0 to 127 has no counter and is left out of the total as well.
  for (const std::unique_ptr<tModuleSnapshot>& m : Items)
    if (m && m->TypeID >= 0 && size_t(m->TypeID) < kTypes) {
      ++counts[size_t(m->TypeID)];
      ++total;
    }
  if (!MessageProc) return;
  if (total == 0) {
    MessageProc("no module snapshots stored");
    return;
  }
  MessageProc("module snapshot totals");
  for (size_t t = 0; t < kTypes; ++t)
    if (counts[t] != 0) MessageProc(std::to_string(counts[t]) + " " + ModuleTypeName(int32_t(t)));
}
