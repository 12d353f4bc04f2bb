// The operations that change or compare what cues store: value writes
// (copy on change of shared module snapshots, ripple to every sharer,
// module snapshots kept per player, the theatre fader), the scope and
// crossfade edits of a channel snapshot, copying one channel snapshot over
// another, and the module snapshots' copy tree and sharing.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ControllerTexts.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotList.h"

// Not owned here: a cue that is moved carries this pointer along to its new address, and a cue
// that is destroyed while it is the template sets it back to null.
tConsoleSnapshot* ScopeTemplate = nullptr;
// Tells the caller of a cue's SetControllerValue whether the write replaced or added a module
// snapshot, or rippled a channel title. Each such call clears it first, so it must be read before
// the next write.
bool ModuleSnapshotReplaced = false;
std::function<bool()> WavesLinkEnabled;

namespace {

constexpr int kMaxTitle = 31;
// Names the channel's title instead of a numeric value. A write to it takes the live title, and
// ModuleDiffers leaves it out of the comparison.
constexpr uint8_t kNameParameter = 255;
constexpr uint8_t kFaderLevel = 33;
constexpr uint8_t kFaderMute = 34;
constexpr uint8_t kControlGroupMembers = 4;
// In theatre mode the fader level of some channel types is written to a module of this type
// instead of mtFader.
constexpr uint8_t kTheatreFader = 22;
constexpr uint8_t kOutputSocketRoute = 0;
// Days from the date origin (30 December 1899) to 1 January 1970.
constexpr double kEpochDays = 25569.0;

// The present time as days with a fraction since the date origin, in UTC. Noon on 1 January 1970
// would give 25569.5.
double NowStamp() {
  using namespace std::chrono;
  return kEpochDays + duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
}

// The parameters of one EQ band: marking one as the cue's own marks them
// all.
bool IsEQBandParameter(uint8_t p) {
  return (p >= 3 && p <= 7) || p == 11 || (p >= 14 && p <= 18) || p == 124 || p == 125;
}

// The position in this table is the module type, so an entry may not be moved or dropped. The last
// index, 33, must agree with the bound in ModuleTypeName; types 31 and 32 give an empty name.
const char* const kModuleTypeNames[] = {
    "",           "Channel Input", "Aux Send",   "Group Send",  "EQ",           "Dynamics",    "Matrix Send",
    "Filters",    "Insert",        "Channel Delay", "Automation", "Buss Trim",  "Fader-Mute",  "Panner",
    "Output",     "Graphic EQ",    "Control Group", "Input Socket", "Output Socket", "External", "Soft Channel",
    "FX",         "Fader",         "Solo",       "Control Room", "Video Link",  "Pellark PreAmp", "Pellark Filters",
    "Pellark EQ", "Pellark Comp",  "Pellark Gate", "",          "",            "Talkback Trim"};

tModuleSnapshotList& Pool() { return ModuleSnapshotPool(); }

// A value copy of a channel snapshot's own module snapshot, with no users
// yet, for the pool to take over.
std::unique_ptr<tModuleSnapshot> UnpooledCopy(const tModuleSnapshot& m) {
  auto copy = std::make_unique<tModuleSnapshot>(m);
  // The copy brings the source's user count with it. The pool counts users afresh when it takes
  // the copy over, so an inherited count would keep it alive after its last user has gone.
  copy->UserCount = 0;
  return copy;
}

// Everything of a module snapshot but its place in the copy tree, which a
// copy stands outside and a move hands over: copied from an lvalue, moved
// from an rvalue.
template <class From>
void TakeValues(tModuleSnapshot& To, From&& Other) {
  To.TypeID = Other.TypeID;
  // Forwarded twice in this function, here and for Data, which is sound because each use takes a
  // different member: a move empties only those two, and a copy leaves Other untouched.
  To.Name = std::forward<From>(Other).Name;
  To.TimeStored = Other.TimeStored;
  To.ScopeFlags = Other.ScopeFlags;
  To.CrossfadeTime = Other.CrossfadeTime;
  To.IgnoreScope = Other.IgnoreScope;
  To.UserCount = Other.UserCount;
  To.Data = std::forward<From>(Other).Data;
  To.OriginalConsoleSnapshot = Other.OriginalConsoleSnapshot;
  To.Player = Other.Player;
  To.ListIndex = Other.ListIndex;
  To.StoredOrigin = Other.StoredOrigin;
  To.StoredPlayer = Other.StoredPlayer;
}

// Rounds half to even, as the stored sub-types were written.
int32_t RoundHalfEven(float v) { return int32_t(std::nearbyint(v)); }

}  // namespace

// Types outside the table still give a readable text, for example "type 40", so a caller needs no
// range check.
std::string ModuleTypeName(int32_t TypeID) {
  if (TypeID >= 1 && TypeID <= 33) return kModuleTypeNames[TypeID];
  return "type " + std::to_string(TypeID);
}

// ---------------------------------------------------------------------------
// Module snapshots: copies and the copy tree

tModuleSnapshot::tModuleSnapshot(const tModuleSnapshot& Other) { TakeValues(*this, Other); }

// Copies into a temporary and moves that in. The temporary stands outside the copy tree, so the
// snapshot assigned to leaves its old parent and children and ends with neither.
tModuleSnapshot& tModuleSnapshot::operator=(const tModuleSnapshot& Other) {
  if (this != &Other) *this = tModuleSnapshot(Other);
  return *this;
}

tModuleSnapshot::tModuleSnapshot(tModuleSnapshot&& Other) noexcept { *this = std::move(Other); }

tModuleSnapshot& tModuleSnapshot::operator=(tModuleSnapshot&& Other) noexcept {
  if (this == &Other) return *this;
  // Must come before the tree place is taken over: that step overwrites the parent pointer, and
  // the old parent would go on listing this snapshot. It also cuts a direct link between the two
  // snapshots, so neither can end up as its own parent or child.
  LeaveTree();
  TakeValues(*this, std::move(Other));
  TakeTreePlace(Other);
  return *this;
}

// Parent and children hold plain pointers to this snapshot, which must be gone before its memory
// is.
tModuleSnapshot::~tModuleSnapshot() { LeaveTree(); }

// Takes this snapshot out of its parent's list and leaves its children without a parent. They are
// not handed up to the grandparent, so a copy tree falls apart where a snapshot in its middle
// goes.
void tModuleSnapshot::LeaveTree() {
  if (ParentModuleSnapshot) {
    auto& siblings = ParentModuleSnapshot->ChildSnapshots;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    ParentModuleSnapshot = nullptr;
  }
  for (tModuleSnapshot* child : ChildSnapshots) child->ParentModuleSnapshot = nullptr;
  ChildSnapshots.clear();
}

// Puts this snapshot where Other stood: the parent's list keeps its order, with only the address
// exchanged, and the children are pointed here. This snapshot must have left its own tree first,
// as its parent pointer and child list are overwritten.
void tModuleSnapshot::TakeTreePlace(tModuleSnapshot& Other) {
  ParentModuleSnapshot = Other.ParentModuleSnapshot;
  Other.ParentModuleSnapshot = nullptr;
  if (ParentModuleSnapshot)
    std::replace(ParentModuleSnapshot->ChildSnapshots.begin(), ParentModuleSnapshot->ChildSnapshots.end(), &Other, this);
  ChildSnapshots = std::move(Other.ChildSnapshots);
  // A vector that was moved from need not be empty by the standard. A child left in it would lose
  // its new parent when Other leaves the tree.
  Other.ChildSnapshots.clear();
  for (tModuleSnapshot* child : ChildSnapshots) child->ParentModuleSnapshot = this;
}

// Unlike the copy constructor, this makes a child of Source with a new time stamp. User count,
// origin cue and stored origin are not taken over, so the caller sets the origin and gives the
// copy to an owner or to the pool.
std::unique_ptr<tModuleSnapshot> tModuleSnapshot::CreateCopy(tModuleSnapshot& Source) {
  auto m = std::make_unique<tModuleSnapshot>();
  m->TypeID = Source.TypeID;
  m->Name = Source.Name;
  m->Player = Source.Player;
  m->ScopeFlags = Source.ScopeFlags;
  m->CrossfadeTime = Source.CrossfadeTime;
  m->Data = Source.Data;
  m->TimeStored = NowStamp();
  m->ParentModuleSnapshot = &Source;
  // The plain pointer stays good while the unique_ptr is handed on, because the snapshot itself
  // does not move on the heap.
  Source.ChildSnapshots.push_back(m.get());
  return m;
}

// ---------------------------------------------------------------------------
// Module snapshots: values, scopes and comparisons

void tModuleSnapshot::SetControllerValue(const tControlID& ID, float aValue, bool DontInherit) {
  const int32_t i = FindControllerIndex(ID.Band, ID.Module, ID.Parameter);
  if (i < 0) return;
  Data[size_t(i)].Value = aValue;
  if (!DontInherit) return;
  // Marks the value as the cue's own. A later rippled write through this module snapshot reads the
  // mark in tChannelSnapshot::SetControllerValue and does not go on to UpdateAllSnapshots.
  Data[size_t(i)].Flags |= kSnapNotInherited;
  // Only the band that was written is marked. A write to parameter 3 of band 1 marks parameters 3
  // to 7, 11, 14 to 18, 124 and 125 of band 1 and leaves the other bands as they are.
  if ((ID.Module == mtEQ || ID.Module == mtVorneEQ) && IsEQBandParameter(ID.Parameter))
    for (tControllerSnapshot& r : Data)
      if (r.BandID == ID.Band && IsEQBandParameter(r.ParameterID)) r.Flags |= kSnapNotInherited;
}

// Returns the whole flag byte, not a single scope, so callers mask the bits they need. A
// controller that is not stored gives 0, the same as one with no flag set.
uint8_t tModuleSnapshot::GetControllerScope(const tControlID& ID) const {
  const int32_t i = FindControllerIndex(ID.Band, ID.Module, ID.Parameter);
  return i < 0 ? 0 : Data[size_t(i)].Flags;
}

// Matches controllers by band, module and parameter and copies only their flags; values stay.
// Controllers that From lacks keep the flags they have.
void tModuleSnapshot::CopyControllerScope(const tModuleSnapshot& From) {
  const size_t n = From.Data.size();
  size_t next = 0;
  for (tControllerSnapshot& r : Data) {
    auto same = [&r](const tControllerSnapshot& f) {
      return f.BandID == r.BandID && f.ModuleID == r.ModuleID && f.ParameterID == r.ParameterID;
    };
    size_t at = n;
    // Both lists usually run in the same order, so the entry after the last match is tried before
    // the whole list is searched.
    if (next < n && same(From.Data[next]))
      at = next;
    else
      for (size_t k = 0; k < n && at == n; ++k)
        if (same(From.Data[k])) at = k;
    // The hint stays where it is on a miss. With A, B, C here and A, C in From, B is searched for
    // in vain and C is then found at once.
    if (at == n) continue;
    r.Flags = From.Data[at].Flags;
    next = at + 1;
  }
}

// A controller passes when three levels let it through: the flag of this module snapshot, the
// global scope of the channel type's group, and the controller's own flag. The parent cue has no
// part in the answer.
bool tModuleSnapshot::ControllerInUpdateScope(const tControlID& ID, const tConsoleSnapshot* /*ParentSnapshot*/) const {
  if ((ScopeFlags & kSnapOutOfUpdateScope) && TypeID != mtOutputSocket) return false;
  bool in = true;
  // The route of an output socket skips the global scope, just as output sockets skip the module
  // flag above. Only the controller's own flag can keep it out.
  if (TheConsole && !(ID.Module == mtOutputSocket && ID.Parameter == kOutputSocketRoute)) {
    // The global update scope of the channel's type: its module types and,
    // for the fader, its parameters.
    if (const tGroup* g = tConsole::FindGroup(ChannelTypeClass(uint16_t(ID.ChannelType << 8)))) {
      // The mask has one bit for each module type below 32. Higher types are not tested, as a
      // shift by 32 or more is undefined for a 32-bit word.
      if (ID.Module < 32 && !(g->GlobalModuleUpdateScope & (1u << ID.Module))) in = false;
      if (in && ID.Module == mtFader && !g->GlobalControllerUpdateScope.test(ID.Parameter)) in = false;
    }
  }
  if (!in) return false;
  const int32_t i = FindControllerIndex(ID.Band, ID.Module, ID.Parameter);
  // A controller that is not stored has no flag to keep it out, so it counts as in scope.
  return i < 0 || (Data[size_t(i)].Flags & kSnapOutOfUpdateScope) == 0;
}

void tModuleSnapshot::AddController(uint8_t aBand, uint8_t aModule, uint8_t aParameter, uint32_t aValueBits,
                                    uint8_t aFlags) {
  // The value comes in as its 32 bits, so that bit masks kept in the float field arrive unchanged.
  // The bits 0x3F800000, for instance, are stored as 1.0.
  Data.push_back({aParameter, aModule, aBand, aFlags, std::bit_cast<float>(aValueBits)});
}

// Strict equality of type, controllers, flags and values. The order counts too: the same
// controllers in another order are taken as different data.
bool tModuleSnapshot::SameDataAs(const tModuleSnapshot& Other) const {
  if (TypeID != Other.TypeID || Data.size() != Other.Data.size()) return false;
  for (size_t i = 0; i < Data.size(); ++i) {
    const tControllerSnapshot& a = Data[i];
    const tControllerSnapshot& b = Other.Data[i];
    // Values are compared by their bits because some fields hold masks. The mask 0xFFFFFFFF read
    // as a float is not a number and would not even equal itself; on the other hand 0.0 and -0.0
    // count as different here.
    if (a.ParameterID != b.ParameterID || a.ModuleID != b.ModuleID || a.BandID != b.BandID || a.Flags != b.Flags ||
        std::bit_cast<uint32_t>(a.Value) != std::bit_cast<uint32_t>(b.Value))
      return false;
  }
  return true;
}

// Parameter 0 asks about the whole module snapshot, which is inherited when no controller is
// marked as the cue's own. Any other parameter is looked up in band 0 only, and a missing one
// counts as inherited.
bool tModuleSnapshot::ControllersInherited(uint8_t ParamID) const {
  if (ParamID != 0) {
    const int32_t i = FindControllerIndex(0, uint8_t(TypeID), ParamID);
    return i < 0 || (Data[size_t(i)].Flags & kSnapNotInherited) == 0;
  }
  return std::none_of(Data.begin(), Data.end(), [](const tControllerSnapshot& r) { return r.Flags & kSnapNotInherited; });
}

// Reads the sub-type from the controller that holds it for this module type. The answer is -1 for
// types without sub-types, and 0 when the type has them but the controller is not stored.
int32_t tModuleSnapshot::ModuleSubType(const tControlID& ID) const {
  uint8_t band = 0, parameter = 0;
  switch (TypeID) {
    case mtDynamics:
      // Dynamics modules keep two sub-types, and the controller being written decides which one
      // applies. Band 2, parameter 5 reads parameter 11 of band 3; band 1, parameter 5 reads
      // parameter 58 of band 0.
      if (ID.Band == 3 || ID.Parameter == 22 || ID.Parameter == 55 || (ID.Band == 2 && ID.Parameter == 5)) {
        band = 3;
        parameter = 11;
      } else {
        parameter = 58;
      }
      break;
    case mtFX:
    case mtFennikRack:
      parameter = 128;
      break;
    case mtVorneCompressor:
      parameter = 11;
      break;
    default:
      return -1;
  }
  const int32_t i = FindControllerIndex(band, uint8_t(TypeID), parameter);
  return i < 0 ? 0 : RoundHalfEven(Data[size_t(i)].Value);
}

std::string tModuleSnapshot::GetName() const {
  // The cue that the values came from is added in brackets only when there is one and the cue list
  // is not empty.
  if (!OriginalConsoleSnapshot || SnapshotList().Count() == 0) return Name;
  return Name + " [" + SnapshotNumberToStr(OriginalConsoleSnapshot->Number) + " " + OriginalConsoleSnapshot->Name + "]";
}

// The text is chosen by the parameter number alone, whatever the module. Parameters without a case
// of their own are shown as plain numbers.
std::string tModuleSnapshot::GetControllerValueString(const tConsoleSnapshot*, const tControlID& ID) const {
  const float v = GetControllerValue(ID);
  switch (ID.Parameter) {
    case kControlGroupMembers: {
      // The names of the control groups whose bits the two membership
      // words hold.
      const uint32_t words[2] = {
          std::bit_cast<uint32_t>(GetControllerValue(tControlID(ID.Parameter, ID.Module, 0, ID.Channel, ID.ChannelType))),
          std::bit_cast<uint32_t>(GetControllerValue(tControlID(ID.Parameter, ID.Module, 1, ID.Channel, ID.ChannelType)))};
      std::string text;
      // Group n is bit n % 32 of word n / 32: group 33 is bit 1 of the second word, which is
      // stored under band 1.
      for (int n = 0; n < 64; ++n)
        if ((words[n / 32] >> (n % 32)) & 1) {
          const tChannel* cg = TheConsole ? TheConsole->FindChannelID(uint16_t((cgControlGroups << 8) + n)) : nullptr;
          if (!text.empty()) text += " ";
          // A control group that is not found on the console is shown by its number counted from
          // 1, so n = 33 gives "34".
          text += cg ? cg->Title() : std::to_string(n + 1);
        }
      return text.substr(0, kMaxTitle);
    }
    case kFaderLevel: {
      std::string text;
      // The text comes from the library entry for the first channel of cgInputs1, whichever
      // channel is asked for, so every channel type shows its level in the same form.
      ControllerValueToText(ControllerLibraryEntry(tControlID(kFaderLevel, mtFader, 0, 0, cgInputs1)), text, v);
      if (text != "OFF") text += "dB";
      return text.substr(0, kMaxTitle);
    }
    case kFaderMute:
      return v != 0 ? "MUTED" : "open";
    default: {
      char buf[32];
      // Six significant digits at most, and no trailing zeros: 0.5 stays "0.5" and 2.0 becomes
      // "2".
      std::snprintf(buf, sizeof buf, "%g", double(v));
      return buf;
    }
  }
}

// ---------------------------------------------------------------------------
// The module snapshots of a channel snapshot

tModuleSnapshotRefs::tModuleSnapshotRefs(const tModuleSnapshotRefs& Other) {
  // An entry with Own set belongs to this list alone and is copied in full. An entry without it
  // points into the pool, so the new list shares it and counts as one more user.
  Entries.reserve(Other.Entries.size());
  for (const tEntry& e : Other.Entries) {
    if (e.Own) {
      auto own = std::make_unique<tModuleSnapshot>(*e.Own);
      tModuleSnapshot* view = own.get();
      Entries.push_back({view, std::move(own)});
    } else {
      Pool().AddSnapshot(e.Ptr);
      Entries.push_back({e.Ptr, nullptr});
    }
  }
}

tModuleSnapshotRefs& tModuleSnapshotRefs::operator=(const tModuleSnapshotRefs& Other) {
  if (this != &Other) {
    // The copy enters its users before the move releases the old entries. A module snapshot held
    // by both lists therefore keeps a user all the way through.
    tModuleSnapshotRefs copy(Other);
    *this = std::move(copy);
  }
  return *this;
}

tModuleSnapshotRefs& tModuleSnapshotRefs::operator=(tModuleSnapshotRefs&& Other) noexcept {
  if (this != &Other) {
    // Pooled entries must be released one by one; overwriting the vector would drop the pointers
    // and leave their users counted.
    clear();
    Entries = std::move(Other.Entries);
    // The users now belong to this list. An entry left behind in Other would be released a second
    // time.
    Other.Entries.clear();
  }
  return *this;
}

// The reference stays good when the list grows, as the module snapshot lies on the heap and only
// its entry moves. It ends when the entry is erased.
tModuleSnapshot& tModuleSnapshotRefs::push_back(tModuleSnapshot m) {
  AddOwned(std::make_unique<tModuleSnapshot>(std::move(m)), Entries.size());
  return *Entries.back().Ptr;
}

// Gives the list sole ownership; the pool does not learn of it. A position past the end appends.
void tModuleSnapshotRefs::AddOwned(std::unique_ptr<tModuleSnapshot> m, size_t At) {
  tModuleSnapshot* view = m.get();
  Entries.insert(Entries.begin() + std::ptrdiff_t(std::min(At, Entries.size())), tEntry{view, std::move(m)});
}

// Counts one user for each entry, which Erase gives back, so the two must stay in balance. Null is
// ignored, and a position past the end appends.
void tModuleSnapshotRefs::AddShared(tModuleSnapshot* m, size_t At) {
  if (!m) return;
  Pool().AddSnapshot(m);
  Entries.insert(Entries.begin() + std::ptrdiff_t(std::min(At, Entries.size())), tEntry{m, nullptr});
}

// Turns own entries into pooled ones in place: release empties Own while Ptr keeps the address,
// and an empty Own is what marks an entry as pooled.
void tModuleSnapshotRefs::ShareAll() {
  // The pool takes over each own module snapshot.
  for (tEntry& e : Entries)
    if (e.Own) Pool().AddSnapshot(e.Own.release());
}

// Takes the entry out without releasing it. For a pooled module snapshot the caller now holds that
// user and must give it up through the pool, as Erase and CopyFrom do. At must be a valid index.
tModuleSnapshotRefs::tDetached tModuleSnapshotRefs::Detach(size_t At) {
  tEntry& e = Entries[At];
  tDetached d{e.Ptr, std::move(e.Own)};
  Entries.erase(Entries.begin() + std::ptrdiff_t(At));
  return d;
}

void tModuleSnapshotRefs::Erase(size_t At) {
  // An own module snapshot goes with its entry; a pooled one is released.
  tDetached d = Detach(At);
  if (!d.Own) Pool().RemoveSnapshot(d.Ptr);
}

void tModuleSnapshotRefs::clear() {
  // From the end: releases leave the earlier entries where they are.
  while (!Entries.empty()) Erase(Entries.size() - 1);
}

// ---------------------------------------------------------------------------
// Channel snapshots: making and finding

tChannelSnapshot tChannelSnapshot::CreatePartial(const tChannel& aChannel, uint8_t ModuleID, uint8_t BandID) {
  // Takes one live module into a channel snapshot that stands outside the cues, so its module
  // snapshot is owned by the list and not pooled. If the channel lacks the module, the list of
  // module snapshots stays empty.
  tChannelSnapshot c;
  c.ChannelID = aChannel.ID();
  c.ChannelTitle = aChannel.Title().substr(0, kMaxTitle);
  c.StereoMode = aChannel.StereoMode();
  c.CurrentPlayer = aChannel.DataRec.CurrentPlayer;
  c.OwnModuleSnapshots = true;
  if (const tModule* m = aChannel.FindModule(ModuleID, BandID)) {
    tModuleSnapshot ms(nullptr, ModuleID, 0, false, true);
    for (int32_t k = 0; k < m->Count(); ++k) {
      const tController* ctl = m->Controller(k);
      const uint8_t st = ctl && ctl->Lib ? ctl->Lib->SnapshotType : 0;
      // Only controllers whose library entry has snapshot type 1 or 3 are stored. One without a
      // library entry counts as type 0 and is left out.
      if (st == 1 || st == 3) ms.Data.push_back({ctl->ID.Parameter, ctl->ID.Module, ctl->ID.Band, 0, ctl->Value});
    }
    c.ModuleSnapshots.push_back(std::move(ms));
  }
  return c;
}

// True as soon as one stored value is not exactly equal to the live output value. Only controllers
// of snapshot type 1 are compared, and one that the snapshot does not hold is passed over. An
// empty snapshot never differs.
bool ModuleDiffers(const tModule& K, const tModuleSnapshot& S) {
  const size_t n = S.Data.size();
  if (n == 0) return false;
  size_t next = 0;
  for (int32_t k = 0; k < K.Count(); ++k) {
    const tController* c = K.Controller(k);
    if (!c || !c->Lib || c->Lib->SnapshotType != 1 || c->ID.Parameter == kNameParameter) continue;
    size_t at = n;
    for (size_t i = 0; i < n && at == n; ++i) {
      // The search starts after the last match and wraps round: with four records and next at 3 it
      // looks at 3, 0, 1, 2. A next of 4 begins again at 0.
      const size_t j = (next + i) % n;
      const tControllerSnapshot& r = S.Data[j];
      if (r.BandID == c->ID.Band && r.ModuleID == c->ID.Module && r.ParameterID == c->ID.Parameter) at = j;
    }
    if (at == n) continue;
    next = at + 1;
    if (S.Data[at].Value != c->OutputValue) return true;
  }
  return false;
}

namespace {


}  // namespace

// Builds a channel snapshot for another cue that shares as many of the source's module snapshots
// as it can. A full duplicate keeps the stored state; otherwise modules that have changed on the
// console are taken afresh. The result holds pooled entries only.
tChannelSnapshot tChannelSnapshot::CreateCopy(tConsoleSnapshot* anOwner, const tChannelSnapshot& Source,
                                              bool FullDuplicate) {
  tChannelSnapshot c;
  c.OwnerSnapshot = anOwner;
  c.OwnModuleSnapshots = false;
  c.ChannelID = Source.ChannelID;
  c.ModuleSnapshots.reserve(Source.ModuleSnapshots.size());
  tChannel* channel = TheConsole ? TheConsole->FindChannelID(Source.ChannelID) : nullptr;
  // Without a live channel there is no present title, preset or player to read, so the stored ones
  // are used as in a full duplicate.
  if (FullDuplicate || !channel) {
    c.ChannelTitle = Source.ChannelTitle;
    c.ChannelPreset = Source.ChannelPreset;
    c.StoredPreset = Source.StoredPreset;
    c.StereoMode = Source.StereoMode;
    c.CurrentPlayer = Source.CurrentPlayer;
  } else {
    c.ChannelTitle = channel->Title().substr(0, kMaxTitle);
    c.ChannelPreset = channel->DataRec.Preset;
    c.StereoMode = channel->StereoMode();
    c.CurrentPlayer = channel->DataRec.CurrentPlayer;
  }
  const bool players = ModelAutomationHooks.PlayersListExists && ModelAutomationHooks.PlayersListExists();
  for (size_t i = 0; i < Source.ModuleSnapshots.size(); ++i) {
    tModuleSnapshot& S = *Source.ModuleSnapshots.Ptr(i);
    bool changed = false;
    if (channel && !FullDuplicate) {
      for (int32_t k = 0; k < channel->Count(); ++k) {
        tModule* K = channel->Module(k);
        if (!K || K->ID.Module != S.TypeID) continue;
        // The change flag is tested before the values are compared, and one changed module of this
        // type is enough to replace the whole module snapshot.
        changed = changed || K->ChangedSinceSnapshot || ModuleDiffers(*K, S);
        // Only the current player's module snapshot takes a change.
        if (changed && players && Source.FindModuleIndex(uint8_t(S.TypeID)) != int32_t(i)) changed = false;
        // The new module snapshot will hold the change, so the live module starts clean. When the
        // line above turned the change down for another player's entry, the flag stays set for the
        // current player's one.
        if (changed) K->ChangedSinceSnapshot = false;
      }
    }
    // A module snapshot with a crossfade is not shared even when its values are unchanged: the new
    // cue starts with a crossfade of 0, and setting that on a shared one would change the source
    // cue.
    if (changed || (!FullDuplicate && S.CrossfadeTime != 0)) {
      auto fresh = std::make_unique<tModuleSnapshot>(channel, S.TypeID, S.ScopeFlags, false, false);
      fresh->Name = c.ChannelTitle;
      fresh->OriginalConsoleSnapshot = anOwner;
      // The constructor fills in the module from the channel; the flags of the single controllers
      // have to be brought over from the source.
      fresh->CopyControllerScope(S);
      fresh->CrossfadeTime = 0;
      c.ModuleSnapshots.AddShared(fresh.release());
    } else if (Source.ModuleSnapshots.Owned(i)) {
      // An own module snapshot cannot be shared: the copy pools one of
      // the same values.
      c.ModuleSnapshots.AddShared(UnpooledCopy(S).release());
    } else {
      c.ModuleSnapshots.AddShared(&S);
    }
  }
  return c;
}

bool tChannelSnapshot::KeptPerPlayer(int32_t TypeID) const { return SnapshotList().PlayerUpdateExcluded(TypeID); }

int32_t tChannelSnapshot::FindPlayerModuleIndex(uint8_t ModuleType, const tPlayerRec* aPlayer) const {
  // Channels of the control group type store this module under mtControlGroup, so a search for the
  // group send is turned to that type.
  if (ChannelID >> 8 == cgControlGroups && ModuleType == mtGroupSend) ModuleType = mtControlGroup;
  // Types that are not kept per player are stored with a null player, so the search has to ask for
  // null whatever player is given.
  const tPlayerRec* player = KeptPerPlayer(ModuleType) ? aPlayer : nullptr;
  for (size_t i = 0; i < ModuleSnapshots.size(); ++i)
    if (ModuleSnapshots[i].TypeID == ModuleType && ModuleSnapshots[i].Player == player) return int32_t(i);
  return -1;
}

// Steps from one module type to the next and picks one entry of each. With types E, E, D for
// players P1, P2 and none, asking for P2 from -1 gives 1, then 2, then 3, the size, as the end.
// Entries of one type must stand side by side; the inserts in this file put a player's entry right
// after the one it was copied from.
int32_t tChannelSnapshot::FindNextModuleSnapshotIndex(int32_t FromIndex, const tPlayerRec* aPlayer) const {
  const int32_t n = int32_t(ModuleSnapshots.size());
  int32_t i = FromIndex < 0 ? 0 : FromIndex;
  if (FromIndex >= 0 && i < n) {
    const int32_t type = ModuleSnapshots[size_t(i)].TypeID;
    while (i < n && ModuleSnapshots[size_t(i)].TypeID == type) ++i;
  }
  if (i >= n) return n;
  if (ModuleSnapshots[size_t(i)].Player == aPlayer) return i;
  const int32_t type = ModuleSnapshots[size_t(i)].TypeID;
  int32_t end = i;
  while (end < n && ModuleSnapshots[size_t(end)].TypeID == type) ++end;
  // When the player has no entry of this type, the last one without a player stands in, and
  // failing that the first of the type.
  int32_t unplayed = -1;
  for (int32_t k = i; k < end; ++k) {
    if (ModuleSnapshots[size_t(k)].Player == aPlayer) return k;
    if (!ModuleSnapshots[size_t(k)].Player) unplayed = k;
  }
  return unplayed >= 0 ? unplayed : i;
}

std::pair<uint32_t, uint32_t> tChannelSnapshot::GetControlGroups() const {
  const int32_t i = FindModuleIndex(mtFader);
  if (i < 0) return {0, 0};
  const tModuleSnapshot& m = ModuleSnapshots[size_t(i)];
  auto word = [&m](uint8_t band) {
    const int32_t r = m.FindControllerIndex(band, mtFader, kControlGroupMembers);
    // The membership masks are kept as raw bits in float fields, so they are read back bit by bit
    // and not converted. A missing word means no groups.
    return r < 0 ? 0u : std::bit_cast<uint32_t>(m.Data[size_t(r)].Value);
  };
  return {word(0), word(1)};
}

// Compares only the channel, its title and its preset. The module snapshots are not looked at, so
// two that pass may still hold different values.
bool tChannelSnapshot::SameChannelSnapshot(const tChannelSnapshot* Other) const {
  return Other && Other->ChannelID == ChannelID && Other->ChannelTitle == ChannelTitle &&
         Other->ChannelPreset == ChannelPreset;
}

// ---------------------------------------------------------------------------
// Channel snapshots: value writes

tModuleSnapshot* tChannelSnapshot::ReplaceModuleSnapshot(int32_t& ModuleIndex, bool IgnorePlayers) {
  // Gives this channel snapshot a module snapshot of its own so that a change does not reach the
  // other users. ModuleIndex is also a result: it moves up by one when the copy is added after the
  // old entry instead of taking its place. A bad index returns null.
  if (ModuleIndex < 0 || size_t(ModuleIndex) >= ModuleSnapshots.size()) return nullptr;
  tModuleSnapshot& old = ModuleSnapshots[size_t(ModuleIndex)];
  std::unique_ptr<tModuleSnapshot> copy = tModuleSnapshot::CreateCopy(old);
  tModuleSnapshot* fresh = copy.get();
  fresh->Name = ChannelTitle;
  fresh->OriginalConsoleSnapshot = OwnerSnapshot;
  const bool perPlayer = KeptPerPlayer(old.TypeID);
  if (IgnorePlayers || !perPlayer) {
    // A scope or crossfade edit passes IgnorePlayers and keeps the player of the old entry. A type
    // that is not kept per player must have none, since FindPlayerModuleIndex looks for null
    // there.
    fresh->Player = IgnorePlayers ? old.Player : nullptr;
  } else if (fresh->Player != CurrentPlayer) {
    // The other player's module snapshot stays; the current player's
    // follows it.
    fresh->Player = CurrentPlayer;
    ++ModuleIndex;
    if (OwnModuleSnapshots)
      ModuleSnapshots.AddOwned(std::move(copy), size_t(ModuleIndex));
    else
      ModuleSnapshots.AddShared(copy.release(), size_t(ModuleIndex));
    return fresh;
  }
  if (OwnModuleSnapshots) {
    ModuleSnapshots.Erase(size_t(ModuleIndex));
    ModuleSnapshots.AddOwned(std::move(copy), size_t(ModuleIndex));
  } else {
    // The copy enters the pool before the old one may leave it.
    ModuleSnapshots.AddShared(copy.release(), size_t(ModuleIndex) + 1);
    ModuleSnapshots.Erase(size_t(ModuleIndex));
  }
  return fresh;
}

void tChannelSnapshot::SetControllerValue(const tControlID& aID, float aValue, bool UseScope, bool Ripple,
                                          bool CheckRelativeChanges) {
  // Writes one value in three stages: find the module snapshot and test its scope, make it private
  // when the change must not reach its other users, then write and, for a ripple in theatre mode,
  // pass the change on to the other cues.
  tControlID ID = aID;
  const uint8_t type = uint8_t(ChannelID >> 8);
  // From here on the local ID names module 22 for these channel types, so the lookup, the scope
  // test and the ripple all work on the theatre fader. The caller's ID keeps mtFader.
  if (TheatreMode && ID.Module == mtFader && ID.Parameter == kFaderLevel &&
      ((type >= cgInputs1 && type <= 7) || type == 16))
    ID.Module = kTheatreFader;
  int32_t e = FindModuleIndex(ID.Module);
  if (e < 0) return;
  if (UseScope && !ModuleSnapshots[size_t(e)].ControllerInUpdateScope(ID, OwnerSnapshot)) return;
  tModuleSnapshot* E = ModuleSnapshots.Ptr(size_t(e));
  const float old = E->GetControllerValue(ID);
  // Nothing to write also means nothing to ripple and no copy to make.
  if (old == aValue) return;
  const bool otherPlayer = E->Player != CurrentPlayer && KeptPerPlayer(E->TypeID);
  // A plain write to a shared module snapshot needs a private copy. A ripple is meant for every
  // sharer and writes in place, unless the entry belongs to another player, whose values must
  // stay.
  if ((!Ripple && E->UserCount > 1) || otherPlayer) {
    tModuleSnapshot* previous = E;
    // Moves e to the new entry. When the old one belongs to another player it stays in the list,
    // which is why the loop below can still look for it in the other cues.
    E = ReplaceModuleSnapshot(e, false);
    if (Ripple && otherPlayer) {
      // Every other cue that holds the old one for this channel takes the
      // new one beside it.
      tSnapshotList& list = SnapshotList();
      // Cues tend to hold a channel at the same position, so the last position found is tried
      // before a search. It is checked against the channel ID each time.
      int32_t hint = -1;
      for (int32_t k = 0; k < list.Count(); ++k) {
        tConsoleSnapshot& cue = list.Cue(k);
        if (&cue == OwnerSnapshot) continue;
        int32_t c = hint;
        if (c < 0 || size_t(c) >= cue.Channels.size() || cue.Channels[size_t(c)].ChannelID != ChannelID)
          c = cue.FindChannelIndex(ChannelID);
        if (c < 0) continue;
        hint = c;
        tModuleSnapshotRefs& refs = cue.Channels[size_t(c)].ModuleSnapshots;
        for (size_t i = 0; i < refs.size(); ++i)
          if (refs.Ptr(i) == previous) {
            // Placed directly after the old one, which keeps the entries of one module type side
            // by side as FindNextModuleSnapshotIndex needs.
            refs.AddShared(E, i + 1);
            break;
          }
      }
    }
    ModuleSnapshotReplaced = true;
  }
  if (!E) return;
  // A plain write makes the fader module this channel's own setting, so it takes the present title
  // and this cue as its origin. After a ripple the values are still common to all sharers, and
  // name and origin stay.
  if (!Ripple && ID.Module == mtFader) {
    E->Name = ChannelTitle;
    E->OriginalConsoleSnapshot = OwnerSnapshot;
  }
  // A rippled write changes the shared module snapshot: cues of other
  // groups that keep this controller out of their update take their own.
  if (UseScope && TheatreMode && Ripple)
    SnapshotList().ReplaceModuleSnapshotsForGroupUpdateScope(ID, E, OwnerSnapshot ? OwnerSnapshot->GroupNumber : 0);
  // Only a scoped, plain write in theatre mode marks the value as the cue's own, which stops later
  // ripples from going out through it.
  E->SetControllerValue(ID, aValue, UseScope && TheatreMode && !Ripple);
  if (!Ripple || !TheatreMode) return;
  // The theatre fader holds the fader level: it follows by channel name
  // as the fader does.
  const bool faderValue = (ID.Module == mtFader || ID.Module == kTheatreFader) &&
                          (ID.Parameter == kFaderLevel || ID.Parameter == kFaderMute);
  // A module marked as the cue's own or out of the update scope does not pass its change on,
  // except for fader level and mute. The same marks on the controller itself stop those two as
  // well.
  const uint8_t own = kSnapNotInherited | kSnapOutOfUpdateScope;
  if (((E->ScopeFlags & own) && !faderValue) || (E->GetControllerScope(ID) & own)) return;
  // Both the new value and the one read before the write are handed over, so old has to be taken
  // before the module snapshot is changed.
  UpdateAllSnapshots(ID, CheckRelativeChanges, E->ModuleSubType(ID), aValue, old);
}

// ---------------------------------------------------------------------------
// Channel snapshots: scope and crossfade edits

uint8_t tChannelSnapshot::ConvertedVorneID(uint8_t ScopeModuleID, uint8_t SnapshotModuleID) const {
  // Lets an edit that names a standard module type also reach the Vorne module that stands in for
  // it: asked for mtEQ, an mtVorneEQ snapshot answers mtEQ. An edit that names a Vorne type itself
  // gets the type unchanged, so it reaches that type alone. Callers compare the answer with the
  // type they asked for.
  if (ScopeModuleID >= mtVornePreAmp && ScopeModuleID <= mtVorneGate) return SnapshotModuleID;
  switch (SnapshotModuleID) {
    case mtVornePreAmp:
      // The range 256 to 1279 covers channel types 1 to 4, as the type is the high byte of the ID:
      // 4 * 256 + 255 = 1279.
      return ChannelID >= 256 && ChannelID <= 1279 ? mtInput : mtBussTrim;
    case mtVorneFilters:
      return mtInputFilters;
    case mtVorneEQ:
      return mtEQ;
    case mtVorneCompressor:
    case mtVorneGate:
      return mtDynamics;
    default:
      return SnapshotModuleID;
  }
}

bool tChannelSnapshot::AddressedForPlayers(const tModuleSnapshot& m, bool AllPlayers) const {
  return AllPlayers || !KeptPerPlayer(m.TypeID) || m.Player == CurrentPlayer;
}

// Looks in the cues for a pooled module snapshot that already equals this one as it would be after
// the edit, so that the caller can share it instead of making another copy. Flags and crossfade
// are therefore compared with the wanted values, the data with the present ones.
tModuleSnapshot* tChannelSnapshot::FindIdenticalModuleSnapshot(int32_t ModuleIndex, uint8_t aScopeFlags,
                                                               int32_t aCrossfadeTime) const {
  if (!OwnerSnapshot || ModuleIndex < 0 || size_t(ModuleIndex) >= ModuleSnapshots.size()) return nullptr;
  const tModuleSnapshot* self = ModuleSnapshots.Ptr(size_t(ModuleIndex));
  const bool players = ModelAutomationHooks.PlayersListExists && ModelAutomationHooks.PlayersListExists();
  const std::vector<tChannelSnapshot>& own = OwnerSnapshot->Channels;
  // This channel snapshot's position in its cue serves as a first guess for the others. One that
  // does not stand in the owner's vector gets -1 and is searched for by its ID.
  const int32_t position = this >= own.data() && this < own.data() + own.size() ? int32_t(this - own.data()) : -1;
  const tModuleSnapshot* previous = nullptr;
  const tSnapshotList& list = SnapshotList();
  for (int32_t k = 0; k < list.Count(); ++k) {
    const tConsoleSnapshot& cue = list.Cue(k);
    int32_t c = position;
    if (c < 0 || size_t(c) >= cue.Channels.size() || cue.Channels[size_t(c)].ChannelID != ChannelID)
      c = cue.FindChannelIndex(ChannelID);
    if (c < 0) continue;
    const tChannelSnapshot& other = cue.Channels[size_t(c)];
    int32_t at = ModuleIndex;
    // With players the number of entries differs from cue to cue, so the same index may hold
    // another module; the lookup by type is used instead.
    if (players || other.ModuleSnapshots.size() <= size_t(ModuleIndex)) at = other.FindModuleIndex(uint8_t(self->TypeID));
    if (at < 0 || size_t(at) >= other.ModuleSnapshots.size()) continue;
    tModuleSnapshot* candidate = other.ModuleSnapshots.Ptr(size_t(at));
    // Cues next to each other often share one module snapshot, so the candidate just tested is not
    // compared again. One owned by its list cannot be shared.
    if (candidate == self || candidate == previous || other.ModuleSnapshots.Owned(size_t(at))) continue;
    previous = candidate;
    if (candidate->ScopeFlags == aScopeFlags && candidate->CrossfadeTime == aCrossfadeTime &&
        candidate->Player == self->Player && candidate->SameDataAs(*self))
      return candidate;
  }
  return nullptr;
}

namespace {
// Shares Found in place of entry i of the list, releasing the old one.
void ShareInPlace(tModuleSnapshotRefs& Refs, size_t i, tModuleSnapshot* Found) {
  // Added after the old entry first, Found slides into its place when the old one is erased, and
  // the entries behind keep their positions.
  Refs.AddShared(Found, i + 1);
  Refs.Erase(i);
}
}  // namespace

// A set bit in the flags means out of that scope. A module snapshot with other users is not
// edited: this cue turns to an identical one elsewhere or gets its own copy.
void tChannelSnapshot::ChangeModuleScope(uint8_t ModuleID, uint8_t ScopeID, bool InScope, bool AllPlayers) {
  if (ScopeID > 7) return;
  for (int32_t i = int32_t(ModuleSnapshots.size()) - 1; i >= 0; --i) {
    tModuleSnapshot& E = ModuleSnapshots[size_t(i)];
    // Module 0 addresses every module snapshot of the channel, for all players, whatever
    // AllPlayers says.
    const bool addressed = ModuleID == 0 || (ConvertedVorneID(ModuleID, uint8_t(E.TypeID)) == ModuleID &&
                                             AddressedForPlayers(E, AllPlayers));
    if (!addressed) continue;
    const uint8_t bit = uint8_t(1u << ScopeID);
    // For scope 1 the bit is 2: taking flags 5 out of the scope gives 7, and putting 7 back in
    // gives 5.
    const uint8_t flags = InScope ? uint8_t(E.ScopeFlags & ~bit) : uint8_t(E.ScopeFlags | bit);
    if (E.UserCount < 2) {
      E.ScopeFlags = flags;
      continue;
    }
    // A change of scope 0, or of a module marked as the cue's own, does not look for a twin to
    // share and goes straight to a private copy.
    if (!(E.ScopeFlags & kSnapNotInherited) && ScopeID != 0)
      if (tModuleSnapshot* same = FindIdenticalModuleSnapshot(i, flags, E.CrossfadeTime)) {
        ShareInPlace(ModuleSnapshots, size_t(i), same);
        continue;
      }
    int32_t at = i;
    if (tModuleSnapshot* copy = ReplaceModuleSnapshot(at, true)) copy->ScopeFlags = flags;
  }
}

void tChannelSnapshot::ChangeControllerScope(const tControlID& ID, uint8_t ScopeID, bool InScope, bool AllPlayers) {
  if (ScopeID > 7) return;
  const uint8_t bit = uint8_t(1u << ScopeID);
  for (int32_t i = int32_t(ModuleSnapshots.size()) - 1; i >= 0; --i) {
    tModuleSnapshot* E = ModuleSnapshots.Ptr(size_t(i));
    if (E->TypeID != ID.Module || !AddressedForPlayers(*E, AllPlayers)) continue;
    // Here no identical module snapshot is looked for; a shared one is copied at once. E has to
    // follow the copy, or the flags would be changed in the other cues.
    if (E->UserCount > 1) {
      int32_t at = i;
      E = ReplaceModuleSnapshot(at, true);
      if (!E) continue;
    }
    for (tControllerSnapshot& r : E->Data) {
      if (r.ModuleID != ID.Module) continue;
      bool match = r.ParameterID == ID.Parameter;
      // Aux sends are addressed by band, and parameter 0 means the whole send. For every other
      // module the band is ignored, so the edit covers that parameter in all bands.
      if (ID.Module == mtAuxSend) match = r.BandID == ID.Band && (ID.Parameter == 0 || r.ParameterID == ID.Parameter);
      if (match) r.Flags = InScope ? uint8_t(r.Flags & ~bit) : uint8_t(r.Flags | bit);
    }
  }
}

// Follows the same path as a module scope edit: in place for a single user, else an identical
// module snapshot or a private copy. Entries of all players are changed.
void tChannelSnapshot::ChangeModuleCrossFade(uint8_t ModuleID, int32_t aCrossfadeTime) {
  for (int32_t i = int32_t(ModuleSnapshots.size()) - 1; i >= 0; --i) {
    tModuleSnapshot& E = ModuleSnapshots[size_t(i)];
    if (ConvertedVorneID(ModuleID, uint8_t(E.TypeID)) != ModuleID) continue;
    if (E.UserCount < 2) {
      E.CrossfadeTime = aCrossfadeTime;
      continue;
    }
    // A shared module snapshot that is marked as not inherited keeps its crossfade time.
    if (E.ScopeFlags & kSnapNotInherited) continue;
    if (tModuleSnapshot* same = FindIdenticalModuleSnapshot(i, E.ScopeFlags, aCrossfadeTime)) {
      ShareInPlace(ModuleSnapshots, size_t(i), same);
      continue;
    }
    int32_t at = i;
    if (tModuleSnapshot* copy = ReplaceModuleSnapshot(at, true)) copy->CrossfadeTime = aCrossfadeTime;
  }
  if (!OwnerSnapshot) return;
  // The cue's own time has 16 bits, so a module time of 70000 counts as 65535 there. A time of 0
  // may have removed the longest one, which takes a new scan of all modules.
  if (aCrossfadeTime != 0)
    OwnerSnapshot->CrossFadeTime = uint16_t(std::max<int32_t>(OwnerSnapshot->CrossFadeTime, std::min(aCrossfadeTime, 0xFFFF)));
  else
    OwnerSnapshot->CheckCrossfades();
}

// ---------------------------------------------------------------------------
// Copying one channel snapshot over another

void tChannelSnapshot::CopyFrom(const tChannelSnapshot& Source) {
  // Takes over the source's titles and module snapshots but keeps this channel's fader module
  // snapshot, which receives only the source's level, name, scope flags and crossfade. Its other
  // controllers, such as mute, keep their values. Copying onto itself would erase the source,
  // hence the test.
  if (&Source == this) return;
  tSnapshotList& list = SnapshotList();
  // The settings overwritten here survive as an alias when no other cue
  // keeps them under this title.
  if (list.UniqueChannelName(ChannelID, ChannelTitle)) list.Unused.Add(CreateCopy(nullptr, *this, true));
  ChannelTitle = Source.ChannelTitle;
  ChannelPreset = Source.ChannelPreset;
  StoredPreset = Source.StoredPreset;
  // The fader module snapshot is kept aside; the others go.
  tModuleSnapshotRefs::tDetached fader;
  for (int32_t i = int32_t(ModuleSnapshots.size()) - 1; i >= 0; --i) {
    if (!fader.Ptr && ModuleSnapshots[size_t(i)].TypeID == mtFader) {
      // A pooled one keeps the user this channel snapshot had.
      fader = ModuleSnapshots.Detach(size_t(i));
      continue;
    }
    ModuleSnapshots.Erase(size_t(i));
  }
  // The list is empty at this point unless erasing failed to reach an entry, and the source's
  // entries are appended one for one, so an index in the source is also the index here.
  int32_t sourceFader = -1;
  for (size_t i = 0; i < Source.ModuleSnapshots.size(); ++i) {
    tModuleSnapshot* m = Source.ModuleSnapshots.Ptr(i);
    if (Source.ModuleSnapshots.Owned(i) || OwnModuleSnapshots) {
      if (OwnModuleSnapshots)
        ModuleSnapshots.push_back(tModuleSnapshot(*m));
      else {
        ModuleSnapshots.AddShared(UnpooledCopy(*m).release());
      }
    } else {
      ModuleSnapshots.AddShared(m);
    }
    if (sourceFader < 0 && m->TypeID == mtFader) sourceFader = int32_t(i);
  }
  if (!fader.Ptr) return;
  if (sourceFader < 0) {
    // The source has no fader module: the kept one goes as well.
    if (!fader.Own) Pool().RemoveSnapshot(fader.Ptr);
    return;
  }
  // This reference ends with the Erase below, so everything needed from it is copied out first.
  const tModuleSnapshot& from = ModuleSnapshots[size_t(sourceFader)];
  const float level = from.GetControllerValue(tControlID(kFaderLevel, mtFader, 0, uint8_t(ChannelID), uint8_t(ChannelID >> 8)));
  const std::string name = from.Name;
  const uint8_t scope = from.ScopeFlags;
  const int32_t crossfade = from.CrossfadeTime;
  ModuleSnapshots.Erase(size_t(sourceFader));
  if (fader.Own) {
    ModuleSnapshots.AddOwned(std::move(fader.Own), size_t(sourceFader));
  } else {
    // Back in place with the user it kept; then private when shared.
    ModuleSnapshots.AddShared(fader.Ptr, size_t(sourceFader));
    // AddShared counted a user for the new entry, so the one kept since Detach is given up. Doing
    // this only afterwards means the module snapshot is never without a user.
    Pool().RemoveSnapshot(fader.Ptr);
  }
  int32_t at = sourceFader;
  tModuleSnapshot* kept = ModuleSnapshots.Ptr(size_t(at));
  // Other cues may still share the kept fader; they must not take the level and name written
  // below.
  if (kept->UserCount > 1) kept = ReplaceModuleSnapshot(at, true);
  if (!kept) return;
  // The last argument leaves the controller's flags alone, so the copied level is not marked as
  // the cue's own.
  kept->SetControllerValue(tControlID(kFaderLevel, mtFader, 0, uint8_t(ChannelID), uint8_t(ChannelID >> 8)), level, false);
  kept->Name = name;
  kept->ScopeFlags = scope;
  kept->CrossfadeTime = crossfade;
}

// ---------------------------------------------------------------------------
// Console snapshots

tConsoleSnapshot::tConsoleSnapshot(const tConsoleSnapshot& Other)
    : Channels(Other.Channels), Name(Other.Name), TimeStored(Other.TimeStored), ControllerScope(Other.ControllerScope),
      MiscScope(Other.MiscScope), MIDIlist(Other.MIDIlist), RelaySnapshot(Other.RelaySnapshot),
      LayoutSnapshot(Other.LayoutSnapshot), Number(Other.Number), CrossFadeTime(Other.CrossFadeTime),
      GroupNumber(Other.GroupNumber), SkipPrevNext(Other.SkipPrevNext), RowHeight(Other.RowHeight),
      RecallAt(Other.RecallAt), Duration(Other.Duration), PlayFrom(Other.PlayFrom), PlayTo(Other.PlayTo),
      LocateTo(Other.LocateTo), NotesFontColour(Other.NotesFontColour), NotesColour(Other.NotesColour),
      NotesFontCharSet(Other.NotesFontCharSet), NotesFontSize(Other.NotesFontSize),
      NotesFontStyle(Other.NotesFontStyle), NotesFontName(Other.NotesFontName),
      MIDIcontrolNumber(Other.MIDIcontrolNumber), CrossfadeWaitTime(Other.CrossfadeWaitTime), Notes(Other.Notes),
      PivexProcessorAllocation(Other.PivexProcessorAllocation), UndoNumber(Other.UndoNumber),
      ListIndex(Other.ListIndex), DisplayWidth(Other.DisplayWidth), DisplayHeight(Other.DisplayHeight) {
  // Each channel snapshot points back at the cue that holds it, and after a copy that has to be
  // the new cue.
  Adopt();
}

tConsoleSnapshot& tConsoleSnapshot::operator=(const tConsoleSnapshot& Other) {
  if (this != &Other) {
    // Copying first and moving after means that module snapshots shared by both cues stay in use
    // while the old channels are released.
    tConsoleSnapshot copy(Other);
    *this = std::move(copy);
  }
  return *this;
}

tConsoleSnapshot::tConsoleSnapshot(tConsoleSnapshot&& Other) noexcept { *this = std::move(Other); }

// The fields are listed by hand here and in the copy constructor, so a new field has to be added
// to both or copies and moves will lose it.
tConsoleSnapshot& tConsoleSnapshot::operator=(tConsoleSnapshot&& Other) noexcept {
  if (this == &Other) return *this;
  Channels = std::move(Other.Channels);
  // Leaves Other without channels, so its destructor has no module snapshots to go through.
  Other.Channels.clear();
  Name = std::move(Other.Name);
  TimeStored = Other.TimeStored;
  ControllerScope = Other.ControllerScope;
  MiscScope = Other.MiscScope;
  MIDIlist = std::move(Other.MIDIlist);
  RelaySnapshot = Other.RelaySnapshot;
  LayoutSnapshot = Other.LayoutSnapshot;
  Number = Other.Number;
  CrossFadeTime = Other.CrossFadeTime;
  GroupNumber = Other.GroupNumber;
  SkipPrevNext = Other.SkipPrevNext;
  RowHeight = Other.RowHeight;
  RecallAt = Other.RecallAt;
  Duration = Other.Duration;
  PlayFrom = Other.PlayFrom;
  PlayTo = Other.PlayTo;
  LocateTo = Other.LocateTo;
  NotesFontColour = Other.NotesFontColour;
  NotesColour = Other.NotesColour;
  NotesFontCharSet = Other.NotesFontCharSet;
  NotesFontSize = Other.NotesFontSize;
  NotesFontStyle = Other.NotesFontStyle;
  NotesFontName = std::move(Other.NotesFontName);
  MIDIcontrolNumber = Other.MIDIcontrolNumber;
  CrossfadeWaitTime = Other.CrossfadeWaitTime;
  Notes = std::move(Other.Notes);
  PivexProcessorAllocation = std::move(Other.PivexProcessorAllocation);
  UndoNumber = Other.UndoNumber;
  ListIndex = Other.ListIndex;
  DisplayWidth = Other.DisplayWidth;
  DisplayHeight = Other.DisplayHeight;
  // The module snapshots that name the moved cue as their origin name this
  // one; so does the scope template.
  for (tChannelSnapshot& c : Channels)
    for (tModuleSnapshot& m : c.ModuleSnapshots)
      if (m.OriginalConsoleSnapshot == &Other) m.OriginalConsoleSnapshot = this;
  if (ScopeTemplate == &Other) ScopeTemplate = this;
  Adopt();
  return *this;
}

tConsoleSnapshot::~tConsoleSnapshot() {
  if (ScopeTemplate == this) ScopeTemplate = nullptr;
  // Module snapshots that outlive this cue in others forget it as origin.
  for (tChannelSnapshot& c : Channels)
    for (tModuleSnapshot& m : c.ModuleSnapshots)
      if (m.OriginalConsoleSnapshot == this && m.UserCount > 1) m.OriginalConsoleSnapshot = nullptr;
}

void tConsoleSnapshot::Adopt() {
  // Value writes and crossfade edits reach the cue through this plain pointer, so it must be set
  // again whenever the channels come to a new address or a new cue.
  for (tChannelSnapshot& c : Channels) c.OwnerSnapshot = this;
}

// Finds the longest crossfade among all module snapshots anew, cut to what 16 bits hold. A cue
// without channels gets 0.
void tConsoleSnapshot::CheckCrossfades() {
  int32_t longest = 0;
  for (const tChannelSnapshot& c : Channels)
    for (const tModuleSnapshot& m : c.ModuleSnapshots) longest = std::max(longest, m.CrossfadeTime);
  CrossFadeTime = uint16_t(std::min(longest, 0xFFFF));
}

int32_t tConsoleSnapshot::FindFirstChannelIndex(uint8_t acType) const {
  // The binary search needs Channels sorted by ID. With IDs 256, 257 and 512, type 2 gives index
  // 2. A type with no channels gives the place where one would go, which may be the size, so the
  // caller checks before using it.
  const auto it = std::lower_bound(Channels.begin(), Channels.end(), uint16_t(acType << 8),
                                   [](const tChannelSnapshot& c, uint16_t id) { return c.ChannelID < id; });
  return int32_t(it - Channels.begin());
}

tModuleSnapshot* tConsoleSnapshot::FindModuleSnapshot(const tControlID& ID) {
  // The channel ID has the type in its high byte and the number in its low one: type 2, channel 5
  // is 517.
  const int32_t c = FindChannelIndex(uint16_t((ID.ChannelType << 8) + ID.Channel));
  if (c < 0) return nullptr;
  tChannelSnapshot& ch = Channels[size_t(c)];
  const int32_t m = ch.FindModuleIndex(ID.Module);
  return m < 0 ? nullptr : ch.ModuleSnapshots.Ptr(size_t(m));
}

// A channel that the cue does not hold gives 0, which cannot be told from a stored 0.
float tConsoleSnapshot::GetControllerValue(const tControlID& ID) const {
  const int32_t c = FindChannelIndex(uint16_t((ID.ChannelType << 8) + ID.Channel));
  return c < 0 ? 0.0f : Channels[size_t(c)].GetControllerValue(ID);
}

// The way in for value writes to a cue. It sorts out title changes and relative changes and leaves
// the rest to the channel snapshot. If the cue does not hold the channel, nothing is written and
// the snapshots are not marked as changed.
void tConsoleSnapshot::SetControllerValue(const tControlID& ID, float aValue, bool UseScope, bool Ripple,
                                          bool CheckRelativeChanges) {
  ModuleSnapshotReplaced = false;
  const uint16_t channelID = uint16_t((ID.ChannelType << 8) + ID.Channel);
  const int32_t c = FindChannelIndex(channelID);
  if (c < 0) return;
  tChannelSnapshot& ch = Channels[size_t(c)];
  // A title does not fit in aValue, so the value is ignored and the live channel's present title
  // is read. Without a live channel the stored title stays.
  if (ID.Parameter == kNameParameter) {
    if (const tChannel* live = TheConsole ? TheConsole->FindChannelID(channelID) : nullptr) {
      const std::string title = live->Title().substr(0, kMaxTitle);
      if (Ripple) {
        // A copy, because this cue may be in the list and have its title changed during the loop,
        // while the later cues must still be compared with the old one.
        const std::string was = ch.ChannelTitle;
        tSnapshotList& list = SnapshotList();
        for (int32_t k = 0; k < list.Count(); ++k)
          if (tChannelSnapshot* other = list.GetChannelSnapshot(k, channelID); other && other->ChannelTitle == was)
            other->ChannelTitle = title;
        // This cue may stand outside the list.
        ch.ChannelTitle = title;
        ModuleSnapshotReplaced = true;
      } else {
        ch.ChannelTitle = title;
      }
    }
  } else {
    // Cues whose group keeps relative changes keep their own values.
    if (CheckRelativeChanges && Ripple) {
      // Has to run before the write: once a ripple has changed a shared module snapshot, the old
      // values are gone for the cues that should keep them.
      SnapshotList().IsolateGroupsForRelativeChanges(ID);
      // The channel snapshot may turn a fader level write to the theatre fader, so that module is
      // separated in the same way.
      if (TheatreMode && ID.Module == mtFader) {
        tControlID theatre = ID;
        theatre.Module = kTheatreFader;
        SnapshotList().IsolateGroupsForRelativeChanges(theatre);
      }
    }
    ch.SetControllerValue(ID, aValue, UseScope, Ripple, CheckRelativeChanges);
  }
  // Reached whenever the channel was found, even when the new value equalled the stored one.
  SetSnapshotsChanged(true);
}
