/*
 * Holds the session's cues in order with the aliases beside them, and covers their set-up, lookup,
 * change total and group numbers. Cues and aliases sit behind unique pointers, so their addresses
 * hold while the lists grow. Lookups by index return null or an empty result outside the list,
 * whereas Cue does no check. InstallSnapshotList connects the list to the console model and must
 * run before the model needs those hooks.
 */
#include "snapshots/SnapshotList.h"

#include <cstdio>

#include "core/model/Console.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"

namespace {
constexpr int kMaxCueName = 31;
// Update exclusions of the fader: the mute (parameter 34 in the high
// byte) and the level are kept out of auto-update.
constexpr uint16_t kFaderExclusions = 0x2200;
// Every bit is set, though PlayerUpdateExcluded only asks whether the value is non-zero.
constexpr uint16_t kKeptPerPlayer = 0xFFFF;
// Module types 1-5, 7-9, 12-14, 19, 22 and 26-30.
constexpr uint32_t kSectionModuleScope = 0x7C4873BE;
constexpr uint32_t kNoColour = 0x1FFFFFFF;

// Every accepted type lies from 1 to 30, so type - 1 is a valid index into the 33 exclusion
// entries.
bool PlayerTypeRange(int32_t t) { return (t >= 1 && t <= 14) || t == 22 || (t >= 26 && t <= 30); }
}  // namespace

tChannelSnapshot& tChannelSnapshotList::Add(tChannelSnapshot c) {
  // An alias belongs to no cue, so an owner copied along with the snapshot must not stay behind.
  c.OwnerSnapshot = nullptr;
  Items.push_back(std::make_unique<tChannelSnapshot>(std::move(c)));
  return *Items.back();
}

tSnapshotList::tSnapshotList() {
  // The pool is made first so that it outlives every cue.
  (void)ModuleSnapshotPool();
  Cues.reserve(64);
  // Module types count from 1, so type t is kept at index t - 1 in each exclusion array.
  AutoUpdateExclusions[size_t(mtFader - 1)] = kFaderExclusions;
  for (int t : {int(mtEQ), int(mtDynamics), int(mtInputFilters), 27, 28, 29, 30}) PlayerUpdateExclusions[size_t(t - 1)] = kKeptPerPlayer;
  CustomColours.fill(kNoColour);
  InitialiseSectionScope();
}

tSnapshotList::~tSnapshotList() {
  // Members are destroyed in reverse order of declaration, which would free LoadedPool before
  // UndoSnapshot and Unused. Emptying all three holders here lets their module snapshots go while
  // the pool still exists.
  UndoSnapshot.reset();
  Cues.clear();
  Unused.Clear();
}

// Used by the constructor and by Clear. The module mask has the same value as the groups'
// kDefaultModuleScope, so a new group starts with the scopes of a fresh list.
void tSnapshotList::InitialiseSectionScope() {
  for (tSectionScopeRec& s : SectionScope) {
    s.ModuleRecallScope = s.ModuleUpdateScope = kSectionModuleScope;
    s.ControllerRecallScope.set();
    s.ControllerUpdateScope.set();
  }
  for (tUpdateExclusions& e : SectionAutoUpdateExclusions) {
    e.fill(0);
    e[size_t(mtFader - 1)] = kFaderExclusions;
  }
}

void tSnapshotList::Clear() {
  Cues.clear();
  Unused.Clear();
  // Has to follow the two clears: until the cues and aliases are gone, their module snapshots
  // still count as used.
  ModuleSnapshotPool().RemoveUnused();
  // Positions go back to none, while the options, such as GroupOptions and AutoUpdateOptions, keep
  // their values.
  CurrentSnapshotIndex = UndoSnapshotIndex = SurfaceSnapshotIndex = -1;
  ScrollIndex = 0;
  ChangedSinceSnapshot = 0;
  UndoRenumberValid = false;
  CurrentDuration = 0;
  DurationSnapshotIndex = SnapshotNextTime = -1;
  InitialiseSectionScope();
}

tConsoleSnapshot* tSnapshotList::Snapshot(int32_t Index) const {
  return Index >= 0 && Index < Count() ? Cues[size_t(Index)].get() : nullptr;
}

tConsoleSnapshot& tSnapshotList::Add(tConsoleSnapshot Cue) { return Insert(Count(), std::move(Cue)); }

tConsoleSnapshot& tSnapshotList::Insert(int32_t Index, tConsoleSnapshot Cue) {
  // An index below 0 inserts at the front and one past the end appends. The kept positions, such
  // as CurrentSnapshotIndex, are not shifted here.
  const size_t at = Index < 0 ? 0 : std::min(size_t(Index), Cues.size());
  // Adopt runs after the move, when the cue has reached the heap address it keeps.
  auto it = Cues.insert(Cues.begin() + std::ptrdiff_t(at), std::make_unique<tConsoleSnapshot>(std::move(Cue)));
  (*it)->Adopt();
  return **it;
}

std::string tSnapshotList::SnapshotName(int32_t anIndex) const {
  const tConsoleSnapshot* cue = Snapshot(anIndex);
  if (!cue) return {};
  // A cue numbered 150 and named Intro gives "1.50 Intro"; without a name it gives "1.50".
  std::string text = SnapshotNumberToStr(cue->Number);
  if (!cue->Name.empty()) text += " " + cue->Name;
  return text;
}

int32_t tSnapshotList::FindSnapshotIndex(int32_t Number, int32_t Divider) const {
  // The division below drops the remainder: with Divider 100, Number 1 finds a cue numbered 150 as
  // well as one numbered 100. A Divider of 1 asks for the exact number.
  if (Divider == 0) return -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (Cues[size_t(i)]->Number / Divider == Number) return i;
  return -1;
}

tChannelSnapshot* tSnapshotList::GetChannelSnapshot(int32_t Index, uint16_t ChannelID) const {
  if (Index >= 0) {
    tConsoleSnapshot* cue = Snapshot(Index);
    if (!cue) return nullptr;
    const int32_t c = cue->FindChannelIndex(ChannelID);
    // This points into the cue's own array, so it is good only until channels are added to or
    // removed from that cue.
    return c < 0 ? nullptr : &cue->Channels[size_t(c)];
  }
  // Index -1 is alias 0 and -3 is alias 2. Even the lowest int32 fits, as it maps to the highest.
  const int32_t alias = -1 - Index;
  return alias < Unused.Count() ? Unused.Item(alias) : nullptr;
}

void tSnapshotList::FindFirstChannelSnapshot(const tChannelSnapshot* aChannelSnapshot, int32_t& SnapshotIndex,
                                             int32_t& ChannelIndex) const {
  // ChannelIndex is left untouched when nothing is found, so callers must test SnapshotIndex
  // first. The match is by address, not content: an equal copy or an alias gives -1.
  SnapshotIndex = -1;
  if (!aChannelSnapshot) return;
  for (int32_t i = 0; i < Count(); ++i) {
    const std::vector<tChannelSnapshot>& channels = Cues[size_t(i)]->Channels;
    // A channel snapshot lies inside its cue's own array.
    if (channels.empty() || aChannelSnapshot < channels.data() || aChannelSnapshot >= channels.data() + channels.size())
      continue;
    SnapshotIndex = i;
    ChannelIndex = int32_t(aChannelSnapshot - channels.data());
    return;
  }
}

bool tSnapshotList::PlayerUpdateExcluded(int32_t aModuleID) const {
  return PlayerTypeRange(aModuleID) && PlayerUpdateExclusions[size_t(aModuleID - 1)] != 0;
}

bool tSnapshotList::UniqueChannelName(uint16_t ChannelID, const std::string& ChannelTitle) const {
  // Only the first 31 characters are compared. One match still counts as unique, since that is
  // normally the cue that carries the title.
  const std::string title = ChannelTitle.substr(0, kMaxCueName);
  int found = 0;
  int32_t hint = -1;
  for (const std::unique_ptr<tConsoleSnapshot>& cue : Cues) {
    // Cues mostly hold the same channels in the same order.
    int32_t c = hint;
    if (c < 0 || size_t(c) >= cue->Channels.size() || cue->Channels[size_t(c)].ChannelID != ChannelID)
      c = cue->FindChannelIndex(ChannelID);
    if (c < 0) continue;
    hint = c;
    if (cue->Channels[size_t(c)].ChannelTitle == title && ++found >= 2) break;
  }
  return found < 2;
}

void tSnapshotList::DeleteUnusedChannelSnapshot(int32_t anIndex) {
  const int32_t alias = -1 - anIndex;
  // The sign test matters: cue index 0 would give alias -1, which passes the count check. Later
  // aliases move down, so the one at -3 is found at -2 afterwards.
  if (anIndex < 0 && alias < Unused.Count()) Unused.Delete(alias);
}

uint32_t tSnapshotList::GetHashTotal() const {
  // Unsigned sums wrap without error. Since everything is added, the total depends on the values
  // and not on their positions.
  uint32_t total = uint32_t(MIDIsafe) + uint32_t(RelaySafe) + uint32_t(MIDIcontrol) + uint32_t(MIDIoutput) +
                   AutoUpdateOptions + GroupOptions;
  for (uint16_t w : AutoUpdateExclusions) total += w;
  for (const std::unique_ptr<tConsoleSnapshot>& cue : Cues) total += cue->GetHashTotal();
  return total;
}

// Removing group 2 turns cue groups 1, 2, 3, 4 into 1, 0, 2, 3. Only the cues change; the group's
// record goes through DeleteGroup.
void tSnapshotList::RemoveGroup(int GroupNumber) {
  if (GroupNumber <= 0) return;
  for (auto& cue : Cues) {
    if (cue->GroupNumber == GroupNumber)
      cue->GroupNumber = 0;
    else if (cue->GroupNumber > GroupNumber)
      --cue->GroupNumber;
  }
}

void tSnapshotList::MergeGroups(int FromGroupNumber, int ToGroupNumber) {
  // Group 0 means ungrouped, so merging from it would sweep up every ungrouped cue.
  if (FromGroupNumber <= 0 || ToGroupNumber <= 0 || FromGroupNumber == ToGroupNumber) return;
  for (auto& cue : Cues)
    if (cue->GroupNumber == FromGroupNumber) cue->GroupNumber = uint8_t(ToGroupNumber);
  // Runs after the cues have moved, or they would be ungrouped instead. Merging 2 into 5 first
  // sets them to 5, then closing the gap at 2 makes that 4.
  RemoveGroup(FromGroupNumber);
}

tSnapshotList& SnapshotList() {
  static tSnapshotList list;
  return list;
}

bool SnapshotsChanged = false;

void SetSnapshotsChanged(bool Changed) {
  // Set before the hook is called, so a listener that reads the flag sees the new value.
  SnapshotsChanged = Changed;
  if (ModelNetworkHooks.SnapshotsChanged) ModelNetworkHooks.SnapshotsChanged(Changed);
}

std::string SnapshotNumberToStr(int32_t Number) {
  // Always two decimals, as every list of cues shows them.
  char buf[48];
  // The largest int32 prints as 21474836.47, well inside both the buffer and the 31-character cut.
  std::snprintf(buf, sizeof buf, "%.2f", double(Number) / 100.0);
  return std::string(buf).substr(0, kMaxCueName);
}

void InstallSnapshotList() {
  // A leg that a width change takes away is forgotten by every cue.
  ModelSnapshotHooks.RemoveOutputReferences = [](int32_t Route) { SnapshotList().RemoveOutputReferences(Route); };
  // The control room holds the console while the surface is offline and
  // puts it back with "return to audio": the operator's settings, without
  // the system controllers (safes, hard mutes, talk levels).
  ModelSnapshotHooks.TakeConsoleSnapshot = []() -> tConsoleSnapshot* {
    // The snapshot stays outside the cue list and the caller owns it: recalling does not free it,
    // so it must be handed to FreeConsoleSnapshot. Without a console the result is null, which the
    // other two hooks accept.
    return TheConsole ? new tConsoleSnapshot(tConsoleSnapshot::Create(*TheConsole, 1, false)) : nullptr;
  };
  ModelSnapshotHooks.RecallConsoleSnapshot = [](tConsoleSnapshot* Snapshot) {
    if (Snapshot && TheConsole) Snapshot->Recall(*TheConsole);
  };
  ModelSnapshotHooks.FreeConsoleSnapshot = [](tConsoleSnapshot* Snapshot) { delete Snapshot; };
}
