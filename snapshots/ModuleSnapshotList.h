// The pool of module snapshots that the cues of the cue list share: it
// owns them and counts, in each, the channel snapshots that refer to it. A
// module snapshot enters with its first user and leaves with its last,
// except in theatre mode, where a processing module's snapshot stays at no
// users until the pool is tidied. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "snapshots/ConsoleSnapshot.h"

class tKXStream;

class tSnapshotList;

class tModuleSnapshotList {
public:
  static constexpr int32_t kInitialCapacity = 4096;

  tModuleSnapshotList();
  ~tModuleSnapshotList();
  tModuleSnapshotList(const tModuleSnapshotList&) = delete;
  tModuleSnapshotList& operator=(const tModuleSnapshotList&) = delete;

  // Entries whose last user went are empty (null) until RemoveUnused.
  int32_t Count() const { return int32_t(Items.size()); }
  tModuleSnapshot* Item(int32_t i) const { return Items[size_t(i)].get(); }
  // The module snapshots the pool holds, empty entries not counted.
  int32_t Held() const { return int32_t(Index.size()); }
  bool Holds(const tModuleSnapshot* m) const;
  // One more user; a module snapshot new to the pool is taken over (the
  // caller's ownership ends). Null: nothing.
  void AddSnapshot(tModuleSnapshot* m);
  // One user fewer; at none the module snapshot leaves the pool and is
  // freed (theatre mode keeps processing modules unless ForceFree).
  void RemoveSnapshot(tModuleSnapshot* m);
  // Frees every module snapshot without users.
  void RemoveUnused();
  void RemoveOriginalSnapshot(const tConsoleSnapshot* aSnapshot);
  // Around storing and loading: origin cues as their list positions (-1
  // none) and back (outside the list: none).
  void ConvertOriginalSnapshotsToIndexes();
  void ConvertOriginalSnapshotsToPointers(tSnapshotList& aSnapshotList);
  // The counts per module type, through the message window.
  void ShowStatistics() const;
  void Clear();

  // Takes a module snapshot read from a file with no users yet: the
  // channel snapshots read after it count them.
  void Adopt(std::unique_ptr<tModuleSnapshot> m);
  // Every module snapshot of From joins this pool behind its own, users
  // and all; From is left empty.
  void TakeOver(tModuleSnapshotList& From);
  // The stored pool: an i32 count, then each module snapshot as object ID
  // 218 and its record. Store notes each position in At as it is written,
  // so that a copy's parent, always written before it, and the channel
  // snapshots written after give their positions. Load reads
  // into this pool, which must be the pool in use (tPoolInUse), so that a
  // parent position resolves against what has been read so far.
  void Store(tKXStream& S, tStoredPositions& At);
  void Load(tKXStream& S);

  int32_t StoredIndex = 0;
  bool ForceFree = false;

private:
  std::vector<std::unique_ptr<tModuleSnapshot>> Items;
  // Where a module snapshot stands in Items, so that a release need not
  // search the pool.
  std::unordered_map<const tModuleSnapshot*, size_t> Index;
};

// The pool in use: the session's, which outlives the cue list, or while a
// stored cue list is read, the pool it is read into.
tModuleSnapshotList& ModuleSnapshotPool();
// The pool a file's cue list is read into, while one is read; else null.
// A stored pool position resolves only against it.
tModuleSnapshotList* ReadingModuleSnapshotPool();

// While it lives, the pool in use is Pool: a cue list read from a file
// counts its users there, apart from the session's, until it is taken in
// whole or dropped whole.
class tPoolInUse {
public:
  explicit tPoolInUse(tModuleSnapshotList& Pool);
  ~tPoolInUse();
  tPoolInUse(const tPoolInUse&) = delete;
  tPoolInUse& operator=(const tPoolInUse&) = delete;

private:
  tModuleSnapshotList* previous_;
};
// Set while the pool is gone at program end: releases do nothing then.
bool ModuleSnapshotPoolGone();
