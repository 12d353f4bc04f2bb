/*
 * Builds and looks up the tables that list which controllers a module has and what their defaults,
 * names and flags are. Entries and libraries sit in static deques and are handed out as plain
 * pointers, and an index by module type and kind finds a library. The lookups and the run-time
 * builders first call EnsureLibraries, which fills the fixed tables once. The group send and
 * talkback trim libraries depend on the console's layout, so they are refilled from templates on
 * each build while their library objects stay the same.
 */
#include "core/model/ControllerLibrary.h"

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "core/model/ChannelTypes.h"
#include "core/model/ControllerIDs.h"
#include "core/model/LibraryBuild.h"
#include "core/model/ModuleTypes.h"

namespace libbuild {

namespace {
// A deque, because emplace_back leaves existing elements where they are: the pointers NewEntry
// returns stay good as more entries are added. The function static also makes it exist before its
// first use, whatever the order of static initialisation.
std::deque<tControllerLibrary>& Entries() {
  static std::deque<tControllerLibrary> e;
  return e;
}
std::deque<tModuleLibrary>& Libraries() {
  static std::deque<tModuleLibrary> l;
  return l;
}
// The variants of each module type by kind + 1 (0: one library for every
// kind). Every module made looks its library up here: a console build makes
// tens of thousands, so a lookup is two indexes rather than a search.
using tKindTable = std::array<tModuleLibrary*, 257>;
std::array<std::unique_ptr<tKindTable>, 256>& Variants() {
  static std::array<std::unique_ptr<tKindTable>, 256> v;
  return v;
}
}  // namespace

// The two run-time builders below dereference these templates, so they must be filled by the time
// EnsureLibraries returns.
tControllerLibrary* GroupSendTemplate[4];
tControllerLibrary* TalkbackTemplate[6];
int FXKinds[kFXTypeCount];
tModuleLibrary* FXLibs[kFXTypeCount];

tControllerLibrary* NewEntry() { return &Entries().emplace_back(); }
tControllerLibrary* NewEntry(const tControllerLibrary& copy) { return &Entries().emplace_back(copy); }

tModuleLibrary* NewLibrary(uint8_t type, const char* name) {
  tModuleLibrary& l = Libraries().emplace_back();
  l.TypeID = type;
  l.Name = name;
  return &l;
}

// Kind -1 lands in slot 0, the fallback for the whole type, and kind 255 in slot 256, hence the
// 257 slots. A type or kind out of range is dropped silently, and registering the same pair again
// replaces the earlier library.
void Register(int type, int kind, tModuleLibrary* lib) {
  if (type < 0 || type > 255 || kind < -1 || kind > 255) return;
  auto& kinds = Variants()[size_t(type)];
  if (!kinds) kinds = std::make_unique<tKindTable>();
  (*kinds)[size_t(kind + 1)] = lib;
}

tControllerLibrary* tLib::Row(uint8_t id, uint8_t band, const char* name, const char* units,
                              uint8_t type, float def, uint8_t autoFlags, uint8_t snap, uint8_t gang,
                              uint8_t macro, const tResponseSeed* seed) {
  tControllerLibrary* e = NewEntry();
  e->ControllerID = id;
  e->BandID = band;
  e->Name = name;
  e->Units = units;
  e->DataType = type;
  e->DefaultValue = def;
  e->AutoFlags = autoFlags;
  e->SnapshotType = snap;
  e->GangFlag = gang;
  e->MacroFlag = macro;
  e->ResponseSeed = seed;
  return Share(e);
}

// Only the pointer is stored, so one entry can sit in several libraries, and a change to it then
// shows in each of them. The count is refreshed here because lookups loop to nControllers, not to
// the vector's size.
tControllerLibrary* tLib::Share(tControllerLibrary* e) {
  Lib->Controllers.push_back(e);
  Lib->nControllers = uint16_t(Lib->Controllers.size());
  return e;
}

tModuleLibrary* tLib::Done() { return Lib; }

namespace {
struct tInit {
  tInit() {
    BuildModuleLibraries();
    BuildExtraLibraries();
  }
};
// The static's constructor runs once, on the first call. Code called from that constructor must
// not come back through EnsureLibraries, since re-entering the initialisation of a function static
// is undefined.
void EnsureLibraries() { static tInit once; }

// An exact kind wins over the type's common library. With only kind -1 registered, kind 7 finds
// slot 8 empty and gets slot 0; null comes back when that is empty too.
tModuleLibrary* Lookup(int type, int kind) {
  if (type < 0 || type > 255 || kind < -1 || kind > 255) return nullptr;
  const tKindTable* kinds = Variants()[size_t(type)].get();
  if (!kinds) return nullptr;
  if (tModuleLibrary* lib = (*kinds)[size_t(kind + 1)]) return lib;
  return (*kinds)[0];  // a type with one library for every kind
}
}  // namespace

}  // namespace libbuild

using namespace libbuild;

tModuleLibrary* ModuleControllerLibrary(int ModuleType, int Kind) {
  EnsureLibraries();
  // Effect kinds are matched by value rather than used as an index, so they branch off before the
  // 0 to 255 check.
  if (ModuleType == mtFX) return FXLibraryOfType(Kind);
  if (Kind < 0 || Kind > 255) return nullptr;
  return Lookup(ModuleType, Kind);
}

// Picks the variant from the channel type for the modules named here; for the others the band
// itself is the kind. The results must agree with the kinds passed to Register, or the lookup
// falls back to the type's common library or to null.
int ControllerLibraryKind(const tControlID& ID) {
  const int g = ID.ChannelType;
  switch (ID.Module) {
    case mtInput: return (g == cgInputs1 || g == cgTalkbackInput) ? 2 : 1;
    case mtGroupSend: return g == cgTalkbackInput ? 1 : 0;
    case mtEQ: return IsBussGroup(g) || g == cgMatrixOutputs ? 1 : 0;
    case mtPanner: case mtOutputRouting: return 1;
    case mtControlGroup: return g == cgMultis ? 1 : 0;
    default: return ID.Band;
  }
}

// Matches on the parameter alone and returns the first hit. Where entries share an ID and differ
// by band, as the group switches do, the result is the first one's entry, so its BandID need not
// equal the ID's band.
tControllerLibrary* ControllerLibraryEntry(const tControlID& ID) {
  tModuleLibrary* lib = ModuleControllerLibrary(ID.Module, ControllerLibraryKind(ID));
  if (!lib) return nullptr;
  for (int i = 0; i < lib->nControllers; ++i)
    if (lib->Controllers[i]->ControllerID == ID.Parameter) return lib->Controllers[i];
  return nullptr;
}

// Gives one byte per module, so a type listed twice means two such modules. An unknown group gives
// an empty string.
std::string GroupModuleTypes(int g) {
  static const uint8_t inputs[] = {mtInput, mtDelay, mtInputFilters, mtInsert, mtEQ, mtDynamics, mtDynamics,
                                   mtInsert, mtFader, mtAuxSend, mtPanner, mtGroupSend, mtOutputRouting,
                                   mtExternal, mtAutomation};
  static const uint8_t busses[] = {mtBussTrim, mtDelay, mtInsert, mtEQ, mtDynamics,
                                   mtDynamics, mtInsert, mtFader, mtOutputRouting, mtAutomation};
  static const uint8_t groups[] = {mtBussTrim, mtDelay, mtInsert, mtEQ, mtDynamics, mtDynamics, mtInsert,
                                   mtFader, mtAuxSend, mtGroupSend, mtOutputRouting, mtExternal, mtAutomation};
  static const uint8_t solo[] = {mtBussTrim, mtDelay, mtEQ, mtDynamics, mtDynamics,
                                 mtSolo, mtInsert, mtFader, mtOutputRouting};
  static const uint8_t talkback[] = {mtInput, mtDelay, mtInputFilters, mtInsert, mtEQ, mtDynamics,
                                     mtDynamics, mtInsert, mtFader, mtAuxSend, mtGroupSend, mtMatrixSend};
  // The array is taken by reference, so sizeof yields its full length instead of a pointer's.
  // Passing that length also keeps a zero byte from ending the string early.
  auto S = [](const auto& a) { return std::string(reinterpret_cast<const char*>(a), sizeof a); };
  auto L = [](std::initializer_list<uint8_t> t) { return std::string(t.begin(), t.end()); };
  if (IsInputGroup(g)) return S(inputs);
  if (g == cgAuxOutputs || g == cgBussLegs || g == cgMatrixOutputs) return S(busses);
  if (IsPivexGroup(g)) return L({mtEQ, mtDynamics, mtDynamics});
  if (IsInputSocketGroup(g)) return L({mtInputSocket});
  if (IsOutputSocketGroup(g)) return L({mtOutputSocket});
  switch (g) {
    case cgGroupOutputs: return S(groups);
    case cgMonitoring: return L({mtControlRoom});
    case cgTalkbackOutputs: return L({mtTalkbackTrim, mtOutputRouting});
    case cgControlGroups: return L({mtControlGroup, mtAutomation});
    case cgSolo: return S(solo);
    case cgTalkbackInput: return S(talkback);
    case cgSoftChannels: return L({mtSoft});
    case cgMatrixInputs: return L({mtInput, mtMatrixSend});
    case cgGraphicEQs: return L({mtGraphicEQ});
    case cgMultis: return L({mtControlGroup});
    case cgVideoLinks: return L({mtVideoLink});
    case cgFennikRack: return L({mtFennikRack});
    default: return std::string();
  }
}

// ---------------------------------------------------------------------------
// Run-time libraries

namespace {

struct tBuilt {
  tModuleLibrary* Lib[2] = {};
  // The entries of the last build, owned here so that they stay reachable
  // for the whole run and go with the next build.
  std::vector<std::unique_ptr<tControllerLibrary>> Owned;
  void FreeOwned() { Owned.clear(); }
};

tControllerLibrary* Copy(tBuilt& b, const tControllerLibrary& from) {
  return b.Owned.emplace_back(std::make_unique<tControllerLibrary>(from)).get();
}

tBuilt& GroupSend() {
  static tBuilt b;
  return b;
}
tBuilt& Talkback() {
  static tBuilt b;
  return b;
}

}  // namespace

// Lays out two head entries, one switch per group, then one copy of template 3 per group. Both
// variants hold the full list and differ only in their count: with three bands, variant 0 shows 5
// entries and variant 1 shows 8.
void BuildGroupSendLibrary(const std::string& Bands) {
  EnsureLibraries();
  tBuilt& b = GroupSend();
  tModuleLibrary* v0 = b.Lib[0];
  tModuleLibrary* v1 = b.Lib[1];
  if (!v0) {
    v0 = b.Lib[0] = NewLibrary(3, "Group Send");
    v1 = b.Lib[1] = NewLibrary(3, "Group Send");
    Register(3, 0, v0);
    Register(3, 1, v1);
  }
  // Libraries of controllers still alive point into the last build: the
  // console rebuilds its modules after calling this.
  b.FreeOwned();
  std::vector<tControllerLibrary*> all = {GroupSendTemplate[0], GroupSendTemplate[1]};
  const size_t B = Bands.size();
  if (B == 0) {
    all.push_back(GroupSendTemplate[2]);
    v0->Controllers = v1->Controllers = all;
    v0->nControllers = v1->nControllers = uint16_t(all.size());
    return;
  }
  // The template's own "group" entry takes the band of group 1.
  GroupSendTemplate[2]->BandID = uint8_t(Bands[0]);
  all.push_back(GroupSendTemplate[2]);
  for (size_t i = 1; i < B; ++i) {
    // Each copy is taken from the entry before it, so the template's other fields carry through
    // the chain. Only the first group keeps the template's default value; the rest start at 0.
    tControllerLibrary* e = Copy(b, *all.back());
    e->BandID = uint8_t(Bands[i]);
    e->DefaultValue = 0;
    all.push_back(e);
  }
  for (size_t i = 0; i < B; ++i) {
    tControllerLibrary* e = Copy(b, *GroupSendTemplate[3]);
    e->BandID = uint8_t(Bands[i]);
    all.push_back(e);
  }
  v0->Controllers = all;
  v0->nControllers = uint16_t(B + 2);
  v1->Controllers = all;
  v1->nControllers = uint16_t(2 * B + 2);
}

void BuildTalkbackTrimLibrary(const std::string& M, const std::string& G, const std::string& A) {
  EnsureLibraries();
  tBuilt& b = Talkback();
  // The library is made and registered under kind -1 once; later builds only swap its contents, so
  // pointers to the library itself stay valid.
  if (!b.Lib[0]) {
    b.Lib[0] = NewLibrary(33, "TB Trim");
    Register(33, -1, b.Lib[0]);
  }
  b.FreeOwned();
  tModuleLibrary* lib = b.Lib[0];
  std::vector<tControllerLibrary*> all(TalkbackTemplate, TalkbackTemplate + 5);
  // The template's last entry becomes the first talk-to switch; it is a
  // copy so that the template stays as it was for the next build.
  tControllerLibrary* last = Copy(b, *TalkbackTemplate[5]);
  bool first = true;
  // The first switch uses the copy already made, and each later one copies its predecessor and
  // overwrites ID, band and name. Two auxes and one group give 5 + 3 = 8 entries, with three of
  // them owned here.
  auto add = [&](uint8_t id, uint8_t band, const std::string& name) {
    tControllerLibrary* e = first ? last : Copy(b, *all.back());
    first = false;
    e->ControllerID = id;
    e->BandID = band;
    e->Name = name;
    all.push_back(e);
  };
  // Every switch carries its own destination's kind, the first too: the
  // talkback trim, its texts and the talk-to screens find a group or matrix
  // destination by that kind, so a first switch left as an aux switch on a
  // console without auxes would talk to nothing.
  using namespace ci::talkbacktrim;
  // The cast to uint8_t matters where char is signed: a band byte of 200 would otherwise read as
  // -56. Names count from 1 within each kind, independent of the band.
  for (size_t i = 0; i < A.size(); ++i) add(TalkToAux, uint8_t(A[i]), "talk to aux " + std::to_string(i + 1));
  for (size_t i = 0; i < G.size(); ++i) add(TalkToGroup, uint8_t(G[i]), "talk to group " + std::to_string(i + 1));
  for (size_t i = 0; i < M.size(); ++i) add(TalkToMatrix, uint8_t(M[i]), "talk to matrix " + std::to_string(i + 1));
  if (first) b.Owned.pop_back();  // no destinations: the five head entries only
  lib->Controllers = all;
  lib->nControllers = uint16_t(all.size());
}

tModuleLibrary* FXLibraryOfType(int EffectKind) {
  EnsureLibraries();
  for (int i = 0; i < kFXTypeCount; ++i)
    if (FXKinds[i] == EffectKind) return FXLibs[i];
  return nullptr;
}

// Engine effect types are the kind plus 20000, so 20007 finds the entry whose kind is 7. The
// result is an index that FXKindAt accepts, or -1 when nothing matches.
int FindFXTypeEntry(int EngineEffectType) {
  EnsureLibraries();
  for (int i = 0; i < kFXTypeCount; ++i)
    if (FXKinds[i] + 20000 == EngineEffectType) return i;
  return -1;
}

int FXKindAt(int Index) {
  EnsureLibraries();
  return Index >= 0 && Index < kFXTypeCount ? FXKinds[Index] : 0;
}
