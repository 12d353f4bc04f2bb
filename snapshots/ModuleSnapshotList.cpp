#include "snapshots/ModuleSnapshotList.h"

#include <array>
#include <string>

#include "core/lib/Log.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/SnapshotList.h"

namespace {
bool PoolGone = false;

// In theatre mode a processing module's snapshot waits at no users for the
// next cue that takes the same values.
bool KeptAtNoUsers(int32_t TypeID) { return TheatreMode && ((TypeID >= 1 && TypeID <= 9) || (TypeID >= 11 && TypeID <= 31)); }
}  // namespace

tModuleSnapshotList::tModuleSnapshotList() { Items.reserve(kInitialCapacity); }

tModuleSnapshotList::~tModuleSnapshotList() {
  PoolGone = true;
  Index.clear();
  Items.clear();
}

bool ModuleSnapshotPoolGone() { return PoolGone; }

tModuleSnapshotList& ModuleSnapshotPool() {
  static tModuleSnapshotList pool;
  return pool;
}

bool tModuleSnapshotList::Holds(const tModuleSnapshot* m) const { return Index.count(m) != 0; }

void tModuleSnapshotList::AddSnapshot(tModuleSnapshot* m) {
  if (!m || PoolGone) return;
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
  Items[it->second].reset();
  Index.erase(it);
}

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

void tModuleSnapshotList::RemoveOriginalSnapshot(const tConsoleSnapshot* aSnapshot) {
  for (std::unique_ptr<tModuleSnapshot>& m : Items)
    if (m && m->OriginalConsoleSnapshot == aSnapshot) m->OriginalConsoleSnapshot = nullptr;
}

void tModuleSnapshotList::ConvertOriginalSnapshotsToIndexes() {
  for (std::unique_ptr<tModuleSnapshot>& m : Items)
    if (m) m->StoredOrigin = m->OriginalConsoleSnapshot ? m->OriginalConsoleSnapshot->ListIndex : -1;
}

void tModuleSnapshotList::ConvertOriginalSnapshotsToPointers(tSnapshotList& aSnapshotList) {
  for (std::unique_ptr<tModuleSnapshot>& m : Items)
    if (m) m->OriginalConsoleSnapshot = aSnapshotList.Snapshot(m->StoredOrigin);
}

void tModuleSnapshotList::ShowStatistics() const {
  constexpr size_t kTypes = 128;
  std::array<int32_t, kTypes> counts{};
  int32_t total = 0;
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
