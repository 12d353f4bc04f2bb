// The cue list's stored form (session section 210) and the conversions
// that bring an older file's list up to the model. The fixed layouts of
// the list state, the section scopes and the exclusions live only here.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"

namespace {

// ---- File versions (the build number of the session being read) at
// which the list's stored form or its model changed ----
constexpr uint16_t kChangedSinceBuild = 17;        // before: no changed-since set
constexpr uint16_t kTidyPoolBuild = 100;           // before: unused pool entries were kept
constexpr uint16_t kFaderExclusionBuild = 125;     // before: no fader update exclusions
constexpr uint16_t kAliasesBuild = 150;            // before: no unused channel snapshots
constexpr uint16_t kCustomColoursBuild = 456;      // before: no custom colours
constexpr uint16_t kRowOptionsBuild = 705;         // before: no row and colour options
constexpr uint16_t kPlayerExclusionsBuild = 724;   // before: player exclusions held controller numbers
constexpr uint16_t kGroupsBuild = 950;             // before: a group number was only a grouped mark
constexpr uint16_t kUniqueChannelsBuild = 989;     // before: a channel could be held twice
constexpr uint16_t kPellarkBuild = 1100;           // before: no Pellark exclusion words
constexpr uint16_t kSectionScopesBuild = 1503;     // before: no section scopes
constexpr uint16_t kRelativeGroupsBuild = 1504;    // before: relative changes were a list option
constexpr uint16_t kSectionExclusionsBuild = 1507; // before: no section exclusions

constexpr uint16_t kStateSize = 236;
constexpr size_t kScopeRecordSize = 72;
constexpr uint16_t kScopesSize = kSections * kScopeRecordSize;
constexpr uint16_t kExclusionSetSize = 2 * kUpdateExclusionTypes;
constexpr uint16_t kExclusionsSize = kSections * kExclusionSetSize;
// Where a group record holds its four section scope records.
constexpr size_t kGroupScopesAt = 32;

constexpr uint16_t kListFaderExclusions = 0x2200;
constexpr uint16_t kListKeptPerPlayer = 0xFFFF;
constexpr uint32_t kListNoColour = 0x1FFFFFFF;
constexpr uint8_t kOldFaderControl = 33, kOldMuteControl = 34;
constexpr int kListTheatreFader = 22;
// Relative changes of the fader, control-group and theatre fader modules.
constexpr uint32_t kOldRelativeModules = 0x411000;
constexpr uint8_t kAutoUpdateRequested = 0x01, kTheatreAutoUpdate = 0x02;
constexpr uint8_t kListRelativeOption = 0x02;
constexpr uint16_t kDurationTimerScope = 0x0008;
// Stored with a session of a console of these types, a list has its own
// Pellark exclusion words.
bool PellarkConsole(uint8_t Type) { return Type == 21 || Type == 23 || Type == 24 || Type == 25; }

template <class T>
T StoredGet(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
void StoredPut(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

void GetExclusions(const uint8_t* p, tUpdateExclusions& e) {
  for (size_t t = 0; t < e.size(); ++t) e[t] = StoredGet<uint16_t>(p + 2 * t);
}
void PutExclusions(uint8_t* p, const tUpdateExclusions& e) {
  for (size_t t = 0; t < e.size(); ++t) StoredPut<uint16_t>(p + 2 * t, e[t]);
}

// The list state's stored layout, told once for storing and reading: At
// is given each field's offset in the block and the field itself.
template <class List, class Visit>
void StateLayout(List& l, Visit&& At) {
  At(0, l.CurrentSnapshotIndex);
  At(4, l.UndoSnapshotIndex);
  At(8, l.SurfaceSnapshotIndex);
  At(12, l.ScrollIndex);
  At(16, l.CurrentAutoMode);
  At(20, l.AutoSafe);
  At(21, l.Visible);
  At(22, l.ViewScope);
  At(23, l.ViewTimed);
  At(24, l.MIDIcontrol);
  At(25, l.MIDIoutput);
  At(26, l.ScopePreview);
  At(27, l.TouchToRecall);
  At(28, l.AutoUpdateOptions);
  At(29, l.GroupOptions);
  At(30, l.UndoEnabled);
  At(31, l.ChangedSinceSnapshot);
  At(35, l.MIDIsafe);
  At(36, l.RelaySafe);
  At(37, l.NotesVisible);
  At(38, l.OverviewVisible);
  At(39, l.AutoUpdateExclusions);
  At(105, l.ChannelSnapshotColumn);
  At(109, l.WavesSafe);
  for (size_t i = 0; i < l.CustomColours.size(); ++i) At(110 + 4 * i, l.CustomColours[i]);
  At(158, l.PrincipalsUpdatePlayers);
  At(159, l.PlayerUpdateExclusions);
  At(225, l.RelayScope);
  At(229, l.LargeRows);
  At(230, l.WhiteText);
  At(231, l.UseNotesColour);
  At(232, l.BackgroundBrightness);
  At(233, l.RippleDownOptions);
  At(234, l.RecordRecallTimes);
  At(235, l.KlangPositionsSafe);
}

template <class T>
void PutField(uint8_t* p, T v) {
  StoredPut<T>(p, v);
}
void PutField(uint8_t* p, bool v) { *p = v; }
void PutField(uint8_t* p, const tUpdateExclusions& e) { PutExclusions(p, e); }

template <class T>
void GetField(const uint8_t* p, T& v) {
  v = StoredGet<T>(p);
}
// A flag byte other than 0 sets the flag, whatever its value.
void GetField(const uint8_t* p, bool& v) { v = *p != 0; }
void GetField(const uint8_t* p, tUpdateExclusions& e) { GetExclusions(p, e); }

// The word of module type t.
uint16_t& Word(tUpdateExclusions& e, int t) { return e[size_t(t - 1)]; }

void CopyPellarkWords(tUpdateExclusions& e) {
  Word(e, mtVornePreAmp) = Word(e, mtInput);
  Word(e, 27) = Word(e, 7);
  Word(e, 28) = Word(e, 4);
  Word(e, 29) = Word(e, 5);
  Word(e, 30) = Word(e, 5);
}

}  // namespace

std::string tSnapshotList::StateBytes() const {
  std::string b(kStateSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  StateLayout(*this, [p](size_t at, const auto& field) { PutField(p + at, field); });
  return b;
}

void tSnapshotList::SetStateBytes(const std::string& Bytes) {
  std::string b = Bytes.substr(0, kStateSize);
  b.resize(kStateSize, '\0');
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  StateLayout(*this, [p](size_t at, auto& field) { GetField(p + at, field); });
}

tSnapshotGroupsList& tSnapshotList::Groups() const { return LoadedGroups ? *LoadedGroups : SnapshotGroups(); }

// ---------------------------------------------------------------------------
// Storing

void tSnapshotList::Store(tKXStream& S, const std::function<void(double Step)>& CueStored) const {
  tStoredPositions at;
  for (size_t i = 0; i < Cues.size(); ++i) at.Cues[Cues[i].get()] = int32_t(i);
  S.WriteObjectID(oid::SnapshotList);
  (LoadedPool ? *LoadedPool : ModuleSnapshotPool()).Store(S, at);
  const tStoredPositions* previous = StoringPositions;
  StoringPositions = &at;
  try {
    S.WriteValue<int32_t>(Unused.Count());
    for (int32_t i = 0; i < Unused.Count(); ++i) {
      S.WriteObjectID(oid::ChannelSnapshot);
      Unused.Item(i)->Store(S);
    }
    Groups().Store(S);
    S.WriteValue<int32_t>(Count());
    // The cues are most of a large session's save.
    const double step = Cues.empty() ? 0.0 : 50.0 / double(Cues.size());
    for (const auto& c : Cues) {
      S.WriteObjectID(oid::SessionSnapshot);
      c->Store(S);
      if (CueStored) CueStored(step);
    }
  } catch (...) {
    StoringPositions = previous;
    throw;
  }
  StoringPositions = previous;
  std::string state = StateBytes();
  uint8_t options = uint8_t(AutoUpdateOptions & ~(kAutoUpdateRequested | kTheatreAutoUpdate));
  if (ModelSnapshotHooks.AutoUpdateCues && ModelSnapshotHooks.AutoUpdateCues()) options |= kAutoUpdateRequested;
  if (TheatreMode && (AutoUpdateOptions & kTheatreAutoUpdate)) options |= kTheatreAutoUpdate;
  state[28] = char(options);
  S.WriteLen(state.data(), kStateSize);
  tSnapshotGroupRec scopes;
  scopes.SectionScope = SectionScope;
  const std::string scopeBytes = scopes.Bytes().substr(kGroupScopesAt, kScopesSize);
  S.WriteLen(scopeBytes.data(), kScopesSize);
  std::array<uint8_t, kExclusionsSize> ex{};
  for (size_t s = 0; s < kSections; ++s) PutExclusions(ex.data() + s * kExclusionSetSize, SectionAutoUpdateExclusions[s]);
  S.WriteLen(ex.data(), kExclusionsSize);
  SetSnapshotsChanged(false);
}

// ---------------------------------------------------------------------------
// Reading

std::unique_ptr<tSnapshotList> tSnapshotList::Load(tKXStream& S, const std::function<void(int64_t Position)>& CueRead) {
  auto list = std::make_unique<tSnapshotList>();
  list->LoadedPool = std::make_unique<tModuleSnapshotList>();
  list->LoadedGroups = std::make_unique<tSnapshotGroupsList>();
  {
    tPoolInUse use(*list->LoadedPool);
    try {
      list->ReadList(S, CueRead);
    } catch (...) {
      // What was read goes while its pool is the one in use.
      list->ReleaseAll();
      throw;
    }
  }
  return list;
}

void tSnapshotList::ReleaseAll() {
  UndoSnapshot.reset();
  Cues.clear();
  Unused.Clear();
}

void tSnapshotList::ReadList(tKXStream& S, const std::function<void(int64_t Position)>& CueRead) {
  S.CheckObjectID(oid::SnapshotList, "SnapshotList");
  LoadedPool->Load(S);
  constexpr int64_t kLeastChannel = 2 + 3 + 4 + 2 + tChannelSnapshot::kHeadSize;
  if (SessionFileVersion >= kAliasesBuild) {
    const int32_t n = S.ReadValue<int32_t>();
    if (n < 0 || int64_t(n) * kLeastChannel > S.Size() - S.Position())
      RaiseDamagedCueList(S, "UnusedChannelSnapshotList", oid::ChannelSnapshot, "count " + std::to_string(n));
    for (int32_t i = 0; i < n; ++i) {
      S.CheckObjectID(oid::ChannelSnapshot, "UnusedChannelSnapshotList");
      Unused.Add(tChannelSnapshot(S));
    }
  }
  if (SessionFileVersion >= kGroupsBuild) LoadedGroups->Load(S, SessionFileVersion);
  // A cue takes its ID, an empty channel list and its blocks at least.
  constexpr int64_t kLeastCue = 2 + 4 + 2 + 8 + 2 + 2 + 4 + 2 + 2 + 2 + 2 + 2;
  const int32_t n = S.ReadValue<int32_t>();
  if (n < 0 || int64_t(n) * kLeastCue > S.Size() - S.Position())
    RaiseDamagedCueList(S, "SnapshotList", oid::SnapshotList, "cue count " + std::to_string(n));
  Cues.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    S.CheckObjectID(oid::SessionSnapshot, "SnapshotList");
    auto cue = std::make_unique<tConsoleSnapshot>(S);
    if (SessionFileVersion >= kGroupsBuild && cue->GroupNumber > LoadedGroups->Count()) cue->GroupNumber = 0;
    Cues.push_back(std::move(cue));
    if (CueRead) CueRead(S.Position());
  }
  // Origin cue positions become the cues, in the pool and in the channel
  // snapshots that own their module snapshots.
  auto resolve = [this, &S](tModuleSnapshot& m) {
    if (m.StoredOrigin < -1 || m.StoredOrigin >= Count())
      RaiseDamagedCueList(S, "ModuleSnapshotList", oid::ModuleSnapshot, "origin cue position " + std::to_string(m.StoredOrigin));
    m.OriginalConsoleSnapshot = Snapshot(m.StoredOrigin);
  };
  auto resolveOwned = [&resolve](tChannelSnapshot& c) {
    for (size_t i = 0; i < c.ModuleSnapshots.size(); ++i)
      if (c.ModuleSnapshots.Owned(i)) resolve(c.ModuleSnapshots[i]);
  };
  for (int32_t i = 0; i < LoadedPool->Count(); ++i)
    if (tModuleSnapshot* m = LoadedPool->Item(i)) resolve(*m);
  for (auto& c : Cues)
    for (tChannelSnapshot& ch : c->Channels) resolveOwned(ch);
  for (int32_t i = 0; i < Unused.Count(); ++i) resolveOwned(*Unused.Item(i));
  SnapshotNextTime = -1;

  std::string state(kStateSize, '\0');
  S.ReadLen(state.data(), kStateSize);
  SetStateBytes(state);
  ConvertListState(SessionFileConsoleType);
  if (SessionFileVersion >= kSectionScopesBuild) {
    std::string scopes(kScopesSize, '\0');
    S.ReadLen(scopes.data(), kScopesSize);
    SectionScope = tSnapshotGroupRec::FromBytes(std::string(kGroupScopesAt, '\0') + scopes).SectionScope;
  } else {
    InitialiseSectionScope();
  }
  if (SessionFileVersion >= kSectionExclusionsBuild) {
    std::array<uint8_t, kExclusionsSize> ex{};
    S.ReadLen(ex.data(), kExclusionsSize);
    for (size_t s = 0; s < kSections; ++s) GetExclusions(ex.data() + s * kExclusionSetSize, SectionAutoUpdateExclusions[s]);
  } else {
    for (tUpdateExclusions& e : SectionAutoUpdateExclusions) {
      e.fill(0);
      Word(e, mtFader) = kListFaderExclusions;
    }
  }

  // Stored view positions name a cue of the list or none.
  for (int32_t* index : {&CurrentSnapshotIndex, &UndoSnapshotIndex, &SurfaceSnapshotIndex})
    *index = std::clamp<int32_t>(*index, -1, Count() - 1);
  ScrollIndex = std::clamp<int32_t>(ScrollIndex, 0, std::max(Count() - 1, 0));
  if (const tConsoleSnapshot* current = Snapshot(CurrentSnapshotIndex); current && (current->MiscScope & kDurationTimerScope))
    DurationSnapshotIndex = CurrentSnapshotIndex;
  if (!TheatreMode) {
    AutoUpdateOptions &= uint8_t(~kTheatreAutoUpdate);
    GroupOptions &= uint8_t(~kListRelativeOption);
  }
}

void tSnapshotList::ConvertListState(uint8_t SavedConsoleType) {
  const uint16_t v = SessionFileVersion;
  if (v < kChangedSinceBuild) ChangedSinceSnapshot = 0;
  if (v < kTidyPoolBuild) LoadedPool->RemoveUnused();
  if (v < kFaderExclusionBuild) Word(AutoUpdateExclusions, mtFader) = kListFaderExclusions;
  if (v < kCustomColoursBuild) CustomColours.fill(kListNoColour);
  if (v < kPlayerExclusionsBuild) {
    // The words held the controllers kept per player: the fader level and
    // the mute, in either byte.
    const uint16_t w = Word(PlayerUpdateExclusions, mtFader);
    auto holds = [w](uint8_t c) { return (w & 0xFF) == c || (w >> 8) == c; };
    Word(PlayerUpdateExclusions, kListTheatreFader) = holds(kOldFaderControl) ? kListKeptPerPlayer : 0;
    Word(PlayerUpdateExclusions, mtFader) = holds(kOldMuteControl) ? kListKeptPerPlayer : 0;
  }
  if (v < kRowOptionsBuild) {
    LargeRows = TouchToRecall;
    UseNotesColour = true;
    BackgroundBrightness = 163;
    RippleDownOptions = 1;
  }
  if (v < kGroupsBuild) v950_ConvertSnapshotGroups();
  if (v < kUniqueChannelsBuild)
    for (auto& c : Cues) c->RemoveDuplicates();
  if (v < kPellarkBuild || !PellarkConsole(SavedConsoleType)) {
    CopyPellarkWords(AutoUpdateExclusions);
    CopyPellarkWords(PlayerUpdateExclusions);
  }
  if (v < kRelativeGroupsBuild && (GroupOptions & kListRelativeOption))
    for (int g = 1; g <= Groups().Count(); ++g)
      for (int s = 1; s <= kSections; ++s) Groups().SetGroupRelativeChanges(g, s, kOldRelativeModules);
}

void tSnapshotList::v950_ConvertSnapshotGroups() {
  int group = 0;
  bool inRun = false;
  for (auto& c : Cues) {
    if (c->GroupNumber == 0) {
      inRun = false;
      continue;
    }
    if (!inRun) {
      const int made = Groups().AddGroup(std::string(1, char('A' + group % 26)), 0);
      if (made != 0) group = made;
      inRun = true;
    }
    c->GroupNumber = uint8_t(group);
  }
}

// ---------------------------------------------------------------------------
// Taking a loaded list in

namespace {

// Stored preset positions name presets of the library again; a position
// outside it names none.
void ResolvePreset(tChannelSnapshot& c) {
  if (c.ChannelPreset) return;
  c.ChannelPreset = c.StoredPreset >= 0 && ModelSnapshotHooks.PresetAt ? ModelSnapshotHooks.PresetAt(c.StoredPreset) : nullptr;
}

}  // namespace

void tSnapshotList::TakeLoaded(tSnapshotList& Loaded) {
  Clear();
  if (Loaded.LoadedPool) ModuleSnapshotPool().TakeOver(*Loaded.LoadedPool);
  Cues = std::move(Loaded.Cues);
  Loaded.Cues.clear();
  Unused.Clear();
  for (int32_t i = 0; i < Loaded.Unused.Count(); ++i) Unused.Add(std::move(*Loaded.Unused.Item(i)));
  Loaded.Unused.Clear();
  SetStateBytes(Loaded.StateBytes());
  SectionScope = Loaded.SectionScope;
  SectionAutoUpdateExclusions = Loaded.SectionAutoUpdateExclusions;
  DurationSnapshotIndex = Loaded.DurationSnapshotIndex;
  SnapshotNextTime = -1;
  SnapshotGroups().SetFromBlocks(Loaded.LoadedGroups ? Loaded.LoadedGroups->Blocks() : std::vector<std::string>());
  for (auto& c : Cues) {
    c->Adopt();
    for (tChannelSnapshot& ch : c->Channels) ResolvePreset(ch);
  }
  for (int32_t i = 0; i < Unused.Count(); ++i) ResolvePreset(*Unused.Item(i));
  SetSnapshotsChanged(false);
}

void tSnapshotList::InsertLoaded(tSnapshotList& Loaded, const std::vector<int>& Chosen) {
  std::vector<bool> chosen(size_t(Loaded.Count()), false);
  for (int i : Chosen)
    if (i >= 0 && i < Loaded.Count()) chosen[size_t(i)] = true;
  std::vector<std::unique_ptr<tConsoleSnapshot>> taken, left;
  for (size_t i = 0; i < Loaded.Cues.size(); ++i) (chosen[i] ? taken : left).push_back(std::move(Loaded.Cues[i]));
  Loaded.Cues = std::move(left);
  if (!Loaded.LoadedPool) Loaded.LoadedPool = std::make_unique<tModuleSnapshotList>();
  // Module snapshots that came from a cue left behind name no origin cue.
  std::unordered_set<const tConsoleSnapshot*> gone;
  for (const auto& c : Loaded.Cues) gone.insert(c.get());
  for (int32_t i = 0; i < Loaded.LoadedPool->Count(); ++i)
    if (tModuleSnapshot* m = Loaded.LoadedPool->Item(i); m && gone.count(m->OriginalConsoleSnapshot))
      m->OriginalConsoleSnapshot = nullptr;
  {
    // The cues left behind give their users back in the loaded pool,
    // whose entries then without users go with them.
    tPoolInUse use(*Loaded.LoadedPool);
    Loaded.LoadedPool->ForceFree = true;
    Loaded.ReleaseAll();
    Loaded.LoadedPool->RemoveUnused();
  }
  ModuleSnapshotPool().TakeOver(*Loaded.LoadedPool);
  // The current, undo and surface cues stay the same cues.
  auto cueAt = [this](int32_t i) { return Snapshot(i); };
  const tConsoleSnapshot* current = cueAt(CurrentSnapshotIndex);
  const tConsoleSnapshot* undo = cueAt(UndoSnapshotIndex);
  const tConsoleSnapshot* surface = cueAt(SurfaceSnapshotIndex);
  const int groups = SnapshotGroups().Count();
  for (auto& c : taken) {
    if (c->GroupNumber > groups) c->GroupNumber = 0;
    for (tChannelSnapshot& ch : c->Channels) ResolvePreset(ch);
    size_t at = 0;
    while (at < Cues.size() && Cues[at]->Number <= c->Number) ++at;
    Cues.insert(Cues.begin() + std::ptrdiff_t(at), std::move(c));
    Cues[at]->Adopt();
  }
  auto indexOf = [this](const tConsoleSnapshot* c) {
    for (size_t i = 0; i < Cues.size(); ++i)
      if (Cues[i].get() == c) return int32_t(i);
    return int32_t(-1);
  };
  CurrentSnapshotIndex = indexOf(current);
  UndoSnapshotIndex = indexOf(undo);
  SurfaceSnapshotIndex = indexOf(surface);
  ScrollIndex = std::clamp<int32_t>(ScrollIndex, 0, std::max(Count() - 1, 0));
}
