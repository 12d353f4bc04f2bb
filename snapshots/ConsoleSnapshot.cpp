#include "snapshots/ConsoleSnapshot.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/lib/ParallelWork.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/FennikRackTypes.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "core/model/response/ResponseCurves.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FennikRackModule.h"
#include "core/modules/PannerModule.h"
#include "core/modules/SendModules.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/PivexProcessors.h"
#include "snapshots/RecallResources.h"
#include "snapshots/SnapshotRecall.h"
#include "snapshots/SnapshotList.h"

int64_t BytesLeft(tKXStream& S) {
  const int64_t end = S.ReadLimit() >= 0 ? std::min<int64_t>(S.ReadLimit(), S.Size()) : S.Size();
  return end - S.Position();
}

const tStoredPositions* StoringPositions = nullptr;

int32_t tStoredPositions::PoolAt(const tModuleSnapshot* m) const {
  const auto it = m ? Pool.find(m) : Pool.end();
  return it == Pool.end() ? -1 : it->second;
}

int32_t tStoredPositions::CueAt(const tConsoleSnapshot* c) const {
  const auto it = c ? Cues.find(c) : Cues.end();
  return it == Cues.end() ? -1 : it->second;
}

void RaiseDamagedCueList(tKXStream& S, const std::string& Description, uint16_t ObjectID, const std::string& What) {
  char at[16];
  std::snprintf(at, sizeof at, "%08llX", static_cast<unsigned long long>(S.Position()));
  throw sys::EInOutError("Invalid " + Description + " object: " + What + " at position " + at, ObjectID + 1000);
}

tGroup* GroupOfType(const tConsole& Console, uint8_t Type) {
  for (int32_t i = 0; i < Console.Count(); ++i)
    if (Console.Group(i)->ID == Type) return Console.Group(i);
  return nullptr;
}

namespace {

// ---- File versions (the build number of the session being read) at
// which the stored form or the model changed ----
constexpr uint16_t kOwnModulesAlwaysBuild = 18;       // before: every module snapshot stored in full
constexpr uint16_t kAuxSendBandsBuild = 140;          // before: aux send bands were positions
constexpr uint16_t kControlGroupModulesBuild = 203;   // before: control groups lacked controllers
constexpr uint16_t kFaderSystemBuild = 407;           // before: the fader's band 0 parameter 12 unset
constexpr uint16_t kOldLayoutRowBuild = 455;          // before: the locked bridge row counted from 0
constexpr uint16_t kOriginAndPlayerBuild = 457;       // before: no origin cue and player
constexpr uint16_t kBankLayoutV2Build = 500;
constexpr uint16_t kTheatreFaderScopeBuild = 666;     // before: no theatre fader scope
constexpr uint16_t kPanValuesBuild = 967;             // before: balance and width in percent, pans on a line
constexpr uint16_t kNewChannelTypesBuild = 900;       // before: old channel type codes, no allocation
// An effect's controller that holds its FX type.
constexpr uint8_t kFXTypeParameter = 128;
constexpr uint16_t kExternalScopeBuild = 955;         // before: no external module scope
constexpr uint16_t kSortedChannelsBuild = 989;        // before: channel snapshots unsorted
constexpr uint16_t kKlangFlagsFirstBuild = 1100;      // from here to kKlangFlagsLastBuild
constexpr uint16_t kKlangFlagsLastBuild = 1400;       //   KLANG send flags need mending
constexpr uint16_t kFennikModulesBuild = 1400;        // before: FennikRack channels lacked controllers
constexpr uint16_t kInputModulesBuild = 1508;         // before: input channels lacked controllers

// A module snapshot's ListIndex while its route IDs are still to convert.
constexpr int32_t kRouteIDsToConvert = -2;
constexpr int kMaxName = 31;
// A cue's extras bit that locks it against edits; theatre mode keeps none.
constexpr uint16_t kLockedMiscScope = 0x2000;
constexpr int kNameField = 32;  // length byte and up to 31 characters
constexpr uint8_t kTheatreFaderModule = 22;
// Scope sets that newer software always recalls whole.
constexpr int kFirstPellarkScope = mtVornePreAmp;
constexpr int kLastPellarkScope = mtFennikRack;
// A new cue's extras that survive when it is made with its own module
// snapshots or with system controllers: layout, control-group members and
// gangs.
constexpr uint16_t kOwnCueMiscScope = 0x0304;
// The parameters that route records and their companions carry.
constexpr uint8_t kRouteParameter = 0;
constexpr uint8_t kInsertSendParameter = 254;
constexpr uint8_t kKeyRouteParameter = 22;
constexpr uint8_t kKeyOnParameter = 55;
constexpr uint8_t kMultiLinkParameter = 231;
constexpr uint8_t kKlangSendParameter = 1;
constexpr uint8_t kFirstKlangFlagParameter = 11;
constexpr uint8_t kLastKlangFlagParameter = 18;
constexpr uint8_t kFaderSystemParameter = 12;
// The input's balance and width, once stored in percent.
constexpr uint8_t kInputBalanceParameter = 10;
constexpr uint8_t kInputWidthParameter = 15;
constexpr float kPercent = 100.0f;
// Before the send pan had a curve of its own, pans were positions on a
// straight line from -1 to +1: a stored pan is first found on that line.
constexpr tResponsePoint kOldPanPoints[] = {{0, -1.0f}, {255, 1.0f}};
constexpr tResponseSeed kOldPanSeed = {cv_Lin, "%", 2, kOldPanPoints};
constexpr int kLastLUTEntry = 255;
// How far ahead the walks over a channel's controllers fetch.
constexpr int32_t kFetchAhead = 8;
// Channels a thread takes at least when a whole console is taken or
// recalled: a console with fewer than twice as many is walked by one thread.
constexpr size_t kChannelsPerShare = 64;
// Days from the date origin (30 December 1899) to 1 January 1970.
constexpr double kUnixEpochDays = 25569.0;

// A damaged count must fail the read, not allocate the world: no count may
// promise more items than the bytes left could hold.
int32_t ReadCount(tKXStream& S, int64_t ItemBytes, const char* What, uint16_t ObjectID) {
  const int32_t n = S.ReadValue<int32_t>();
  if (n < 0 || int64_t(n) * ItemBytes > BytesLeft(S)) RaiseDamagedCueList(S, What, ObjectID, "count " + std::to_string(n));
  return n;
}

template <class T>
T Get(const uint8_t* p) {
  T value;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, p, sizeof(T));
  } else {
    auto* b = reinterpret_cast<uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = p[sizeof(T) - 1 - i];
  }
  return value;
}

template <class T>
void Put(uint8_t* p, T value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &value, sizeof(T));
  } else {
    const auto* b = reinterpret_cast<const uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = b[sizeof(T) - 1 - i];
  }
}

// A little-endian value appended to stored bytes.
template <class T>
void Append(std::vector<uint8_t>& Out, T value) {
  uint8_t b[sizeof(T)];
  Put<T>(b, value);
  Out.insert(Out.end(), b, b + sizeof(T));
}

// A 32-byte name field: length byte, then the characters; a longer stored
// length is cut to 31.
std::string GetStoredName(const uint8_t* p) {
  const size_t n = std::min<size_t>(p[0], kMaxName);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}
void PutName(uint8_t* p, const std::string& s) {
  const size_t n = std::min<size_t>(s.size(), kMaxName);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, s.data(), n);
}

// A block whose length the reader takes from the stream.
std::vector<uint8_t> ReadBlock(tKXStream& S) {
  const uint16_t n = S.ReadValue<uint16_t>();
  std::vector<uint8_t> b(n);
  S.ReadBuffer(b.data(), n);
  return b;
}

double Now() {
  using namespace std::chrono;
  return kUnixEpochDays + duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
}

bool TakenInSnapshot(const tController& c, bool IncludeSystem, bool ForPreset) {
  const uint8_t st = c.Lib ? c.Lib->SnapshotType : 0;
  return st == 1 || (st == 2 && IncludeSystem) || (st == 3 && ForPreset);
}

// The channel's controllers of modules of one type, in channel order.
void TypeControllers(const tChannel& Channel, int32_t TypeID, std::vector<tController*>& Out) {
  Out.clear();
  for (int32_t i = 0; i < Channel.Count(); ++i)
    if (const tModule* m = Channel.Module(i); m && m->ID.Module == TypeID)
      for (int32_t k = 0; k < m->Count(); ++k)
        if (tController* c = m->Controller(k)) Out.push_back(c);
}

bool InScope(const tControllerScope& Scope, uint8_t Module, uint8_t Parameter) {
  if (Module < 1 || Module > kScopeModuleTypes) return true;
  return (Scope[size_t(Module - 1)][Parameter >> 3] >> (Parameter & 7)) & 1;
}

void SetWholeScope(tControllerScope& Scope, int Module) { Scope[size_t(Module - 1)].fill(0xFF); }

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }
float FromBits(uint32_t b) { return std::bit_cast<float>(b); }

// The aux send pan's table, or none when its library gives no curve.
const tResponseLUT* SendPanLUT() {
  tControllerLibrary* e = ControllerLibraryEntry(tControlID(ci::auxsend::SendPan, mtAuxSend, 0, 0, cgInputs1));
  if (!e || !e->ResponseSeed) return nullptr;
  if (!e->ResponseLUT) e->ResponseLUT = ResponseLUTManager.GetResponseLUT(*e->ResponseSeed);
  return e->ResponseLUT;
}

// Where a pan of an older file stood on the old straight line.
int OldPanIndex(float Value) {
  static const tResponseLUT old = [] {
    tResponseLUT t{};
    BuildResponseLUT(kOldPanSeed, t);
    return t;
  }();
  return FindLUTIndex(old.data(), kLastLUTEntry, Value);
}

// An older file kept the input's balance and width in percent and its pans
// on the old line; the send pan's table now says where a pan stands, and
// front to back runs from 0 to 1.
void ConvertPanValues(int32_t TypeID, std::vector<tControllerSnapshot>& Data) {
  const tResponseLUT* lut = TypeID == mtAuxSend || TypeID == mtPanner ? SendPanLUT() : nullptr;
  auto onLine = [lut](int i) { return lut ? (*lut)[size_t(i)] : float(i) / kLastLUTEntry * 2.0f - 1.0f; };
  for (tControllerSnapshot& r : Data) {
    if (TypeID == mtInput) {
      if (r.ParameterID == kInputBalanceParameter || r.ParameterID == kInputWidthParameter) r.Value /= kPercent;
    } else if (TypeID == mtAuxSend) {
      if (r.ParameterID == ci::auxsend::SendPan) r.Value = onLine(OldPanIndex(r.Value));
    } else if (TypeID == mtPanner) {
      if (r.ParameterID == ci::panner::FrontBack)
        r.Value = float(OldPanIndex(r.Value)) / kLastLUTEntry;
      else if (r.ParameterID == ci::panner::Pan)
        r.Value = onLine(OldPanIndex(r.Value));
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Module snapshots

tModuleSnapshot::tModuleSnapshot(const tChannel* aChannel, int32_t aTypeID, uint8_t aScopeFlags, bool IncludeSystem,
                                 bool ForPreset)
    : TypeID(aTypeID), TimeStored(Now()), ScopeFlags(aScopeFlags), IgnoreScope(IncludeSystem) {
  if (!aChannel) return;
  Name = aChannel->Title().substr(0, kMaxName);
  if (aChannel->ID() >> 8 == cgInputs1 && SnapshotList().PlayerUpdateExcluded(aTypeID))
    Player = aChannel->DataRec.CurrentPlayer;
  for (int32_t i = 0; i < aChannel->Count(); ++i) {
    const tModule* m = aChannel->Module(i);
    if (!m || m->ID.Module != aTypeID) continue;
    for (int32_t k = 0; k < m->Count(); ++k) {
      const tController* c = m->Controller(k);
      if (!c || !TakenInSnapshot(*c, IncludeSystem, ForPreset)) continue;
      Data.push_back({c->ID.Parameter, c->ID.Module, c->ID.Band, 0, c->Value});
    }
  }
}

tModuleSnapshot::tModuleSnapshot(tKXStream& S) {
  std::array<uint8_t, kHeadSize> head{};
  S.ReadLen(head.data(), kHeadSize);
  TypeID = Get<int32_t>(&head[0]);
  Name = GetStoredName(&head[4]);
  TimeStored = Get<double>(&head[36]);
  const int32_t n = Get<int32_t>(&head[44]);
  ScopeFlags = head[48];
  CrossfadeTime = Get<int32_t>(&head[49]);
  IgnoreScope = head[53] != 0;
  UserCount = Get<int32_t>(&head[54]);
  if (n < 0 || int64_t(n) * tControllerSnapshot::kStoredSize > BytesLeft(S))
    RaiseDamagedCueList(S, "ModuleSnapshot", oid::ModuleSnapshot, "record count " + std::to_string(n));
  // The records are read as one block, as they were written: a large
  // console holds millions of them.
  thread_local std::vector<uint8_t> block;  // kept between reads
  block.resize(size_t(n) * tControllerSnapshot::kStoredSize);
  S.ReadBuffer(block.data(), int64_t(block.size()));
  Data.resize(size_t(n));
  const uint8_t* p = block.data();
  for (tControllerSnapshot& r : Data) {
    r = {p[0], p[1], p[2], p[3], Get<float>(p + 4)};
    p += tControllerSnapshot::kStoredSize;
  }
  // The parent is a position in the pool being read: only one already
  // read can be a parent (a copy is always stored after its source).
  const int32_t parent = S.ReadValue<int32_t>();
  if (SessionFileVersion >= kOriginAndPlayerBuild) {
    StoredOrigin = S.ReadValue<int32_t>();
    StoredPlayer = S.ReadValue<int32_t>();
  }
  // Linked only once nothing more is read, so a damaged stream leaves no
  // half-made child behind.
  if (const tModuleSnapshotList* pool = ReadingModuleSnapshotPool(); pool && parent >= 0 && parent < pool->Count())
    if (tModuleSnapshot* p = pool->Item(parent)) {
      ParentModuleSnapshot = p;
      p->ChildSnapshots.push_back(this);
    }

  if (TypeID == mtAuxSend && SessionFileVersion < kAuxSendBandsBuild && TheConsole)
    if (const tGroup* auxes = tConsole::FindGroup(cgAuxOutputs))
      for (tControllerSnapshot& r : Data)
        if (r.BandID < auxes->Count()) r.BandID = uint8_t(auxes->Channel(r.BandID)->ID() & 0xFF);
  if (IgnoreScope && SessionFileVersion < kFaderSystemBuild && TypeID == mtFader)
    if (const int32_t i = FindControllerIndex(0, mtFader, kFaderSystemParameter); i >= 0) Data[size_t(i)].Value = 1.0f;
  if (SessionFileVersion < kPanValuesBuild) ConvertPanValues(TypeID, Data);
  // Fader and control-group modules are never out of the recall scope as
  // a whole.
  if (TypeID == mtFader || TypeID == mtControlGroup) ScopeFlags &= uint8_t(~kSnapOutOfRecallScope);
  // Route values of an older file wait for their channel's ID, which the
  // channel snapshot that first holds this module snapshot gives.
  ListIndex = SessionFileVersion < kNewChannelTypesBuild ? kRouteIDsToConvert : -1;
  if (TypeID == mtAuxSend && SessionFileVersion >= kKlangFlagsFirstBuild && SessionFileVersion <= kKlangFlagsLastBuild) {
    // A send's flags hold for its KLANG controls that follow it.
    uint8_t flags = 0;
    for (tControllerSnapshot& r : Data) {
      if (r.ParameterID == kKlangSendParameter)
        flags = r.Flags;
      else if (r.ParameterID >= kFirstKlangFlagParameter && r.ParameterID <= kLastKlangFlagParameter)
        r.Flags = flags;
    }
  }
}

void tModuleSnapshot::Store(tKXStream& S) const {
  // Head block, records, parent, origin and player as one write.
  thread_local std::vector<uint8_t> b;  // kept between stores
  b.clear();
  StoreTo(b);
  S.WriteBuffer(b.data(), int64_t(b.size()));
}

void tModuleSnapshot::StoreTo(std::vector<uint8_t>& Out) const {
  const size_t at = Out.size();
  Out.resize(at + 2 + kHeadSize + Data.size() * tControllerSnapshot::kStoredSize + 12);
  std::fill(Out.begin() + std::ptrdiff_t(at), Out.begin() + std::ptrdiff_t(at + 2 + kHeadSize), uint8_t(0));
  uint8_t* p = Out.data() + at;
  Put<uint16_t>(p, kHeadSize);
  uint8_t* h = p + 2;
  Put<int32_t>(h, TypeID);
  PutName(h + 4, Name);
  Put<double>(h + 36, TimeStored);
  Put<int32_t>(h + 44, nControls());
  h[48] = ScopeFlags;
  Put<int32_t>(h + 49, CrossfadeTime);
  h[53] = IgnoreScope ? 1 : 0;
  Put<int32_t>(h + 54, UserCount);
  p = h + kHeadSize;
  for (const tControllerSnapshot& r : Data) {
    p[0] = r.ParameterID;
    p[1] = r.ModuleID;
    p[2] = r.BandID;
    p[3] = r.Flags;
    Put<float>(p + 4, r.Value);
    p += tControllerSnapshot::kStoredSize;
  }
  // The parent and the origin cue are positions the list's store gives
  // them; outside it they have none.
  if (const tStoredPositions* at = StoringPositions) {
    Put<int32_t>(p, at->PoolAt(ParentModuleSnapshot));
    Put<int32_t>(p + 4, at->CueAt(OriginalConsoleSnapshot));
  } else {
    Put<int32_t>(p, -1);
    Put<int32_t>(p + 4, OriginalConsoleSnapshot ? -1 : StoredOrigin);
  }
  Put<int32_t>(p + 8, Player && ModelAutomationHooks.PlayerIndex ? ModelAutomationHooks.PlayerIndex(Player) + 1
                                                                 : StoredPlayer);
}

int32_t tModuleSnapshot::FindControllerIndex(uint8_t aBand, uint8_t aModule, uint8_t aControl) const {
  for (size_t i = 0; i < Data.size(); ++i)
    if (Data[i].BandID == aBand && Data[i].ModuleID == aModule && Data[i].ParameterID == aControl) return int32_t(i);
  return -1;
}

float tModuleSnapshot::GetControllerValue(const tControlID& ID) const {
  const int32_t i = FindControllerIndex(ID.Band, ID.Module, ID.Parameter);
  return i < 0 ? 0.0f : Data[size_t(i)].Value;
}

void tModuleSnapshot::SynchroniseControllers(const tChannel& aChannel) {
  std::vector<tController*> controllers;
  TypeControllers(aChannel, TypeID, controllers);
  for (const tController* c : controllers) {
    if (!c->Lib || c->Lib->SnapshotType != 1) continue;
    if (FindControllerIndex(c->ID.Band, c->ID.Module, c->ID.Parameter) >= 0) continue;
    uint8_t flags = 0;
    for (const tControllerSnapshot& r : Data)
      if (r.ParameterID == c->ID.Parameter) {
        flags = r.Flags;
        break;
      }
    Data.push_back({c->ID.Parameter, c->ID.Module, c->ID.Band, flags, c->Lib->DefaultValue});
  }
}

namespace {

// Route values of files before the current channel type codes: the channel
// type in the top byte of a route (and the second byte of a multi link)
// takes its new code.
void ConvertRouteIDs(tModuleSnapshot& M, uint16_t aChannelID) {
  const size_t n = M.Data.size();
  for (size_t i = 0; i < n; ++i) {
    tControllerSnapshot& r = M.Data[i];
    bool route = r.ParameterID == kRouteParameter;
    if (!route && TheConsole)
      if (const tController* c = TheConsole->FindControllerID(
              tControlID(r.ParameterID, r.ModuleID, r.BandID, uint8_t(aChannelID), uint8_t(aChannelID >> 8))))
        route = c->Lib && c->Lib->DataType == dtRoute;
    if (route) {
      const uint32_t v = Bits(r.Value);
      r.Value = FromBits((v & 0x00FFFFFFu) | uint32_t(ConvertOldChannelType(uint8_t(v >> 24))) << 24);
      if (r.ModuleID == mtDynamics && r.ParameterID == kKeyRouteParameter &&
          M.FindControllerIndex(r.BandID, mtDynamics, kKeyOnParameter) < 0) {
        const tControllerSnapshot on{kKeyOnParameter, mtDynamics, r.BandID, r.Flags, Bits(r.Value) != 0 ? 1.0f : 0.0f};
        M.Data.push_back(on);
      }
    }
    if (M.Data[i].ModuleID == mtFader && M.Data[i].ParameterID == kMultiLinkParameter) {
      const uint32_t v = Bits(M.Data[i].Value);
      M.Data[i].Value =
          FromBits((v & 0xFFFF00FFu) | uint32_t(ConvertOldChannelType(uint8_t(v >> 8))) << 8);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Channel snapshots

tChannelSnapshot::tChannelSnapshot(const tChannel& aChannel, bool IsOwnModuleSnapshots, bool IncludeSystem,
                                   bool ForPreset, tConsoleSnapshot* anOwner)
    : ChannelID(aChannel.ID()), ChannelTitle(aChannel.Title().substr(0, kMaxName)),
      ChannelPreset(aChannel.DataRec.Preset), StereoMode(aChannel.StereoMode()),
      OwnModuleSnapshots(IsOwnModuleSnapshots), OwnerSnapshot(anOwner), CurrentPlayer(aChannel.DataRec.CurrentPlayer) {
  // One walk over the modules: each module's controllers join the module
  // snapshot of its type, made when the type first occurs. A large console
  // has millions of controllers, so no walk per type.
  const double now = Now();
  // The module snapshots in the order their types first occur, each with
  // room for every controller of its type: an input's sends put thousands
  // of records into one.
  std::array<int16_t, 256> slot;
  slot.fill(-1);
  std::array<size_t, 256> room{};
  for (int32_t i = 0; i < aChannel.Count(); ++i) {
    const tModule* m = aChannel.Module(i);
    if (!m) continue;
    int16_t& k = slot[m->ID.Module];
    if (k < 0) {
      k = int16_t(ModuleSnapshots.size());
      tModuleSnapshot& ms = ModuleSnapshots.emplace_back();
      ms.TypeID = m->ID.Module;
      if (ChannelID >> 8 == cgInputs1 && SnapshotList().PlayerUpdateExcluded(ms.TypeID)) ms.Player = CurrentPlayer;
      ms.Name = ChannelTitle;
      ms.TimeStored = now;
      ms.IgnoreScope = IncludeSystem;
    }
    room[size_t(k)] += size_t(m->Count());
  }
  for (size_t k = 0; k < ModuleSnapshots.size(); ++k) ModuleSnapshots[k].Data.reserve(room[k]);
  for (int32_t i = 0; i < aChannel.Count(); ++i) {
    const tModule* m = aChannel.Module(i);
    if (!m) continue;
    auto it = ModuleSnapshots.begin() + slot[m->ID.Module];
    const int32_t count = m->Count();
    for (int32_t k = 0; k < count; ++k) {
      // The controllers lie far beyond the cache: fetch a few ahead.
      if (k + kFetchAhead < count) __builtin_prefetch(m->Controller(k + kFetchAhead));
      const tController* c = m->Controller(k);
      if (c && TakenInSnapshot(*c, IncludeSystem, ForPreset))
        it->Data.push_back({c->ID.Parameter, c->ID.Module, c->ID.Band, 0, c->Value});
    }
  }
  // Taken as the channel snapshot's own, pooled ones are handed to the
  // pool, which counts this channel snapshot as their first user.
  if (!OwnModuleSnapshots) ModuleSnapshots.ShareAll();
}

tChannelSnapshot::tChannelSnapshot(tKXStream& S) {
  uint8_t own = 0;
  S.ReadLen(&own, 1);
  OwnModuleSnapshots = own != 0;
  const bool full = OwnModuleSnapshots || SessionFileVersion < kOwnModulesAlwaysBuild;
  const int32_t n = ReadCount(S, full ? 2 + 2 + kHeadSize : 4, "ChannelSnapshot", oid::ChannelSnapshot);
  ModuleSnapshots.reserve(size_t(n));
  tModuleSnapshotList* pool = ReadingModuleSnapshotPool();
  for (int32_t i = 0; i < n; ++i) {
    if (full) {
      S.CheckObjectID(oid::ModuleSnapshot, "ChannelSnapshot");
      ModuleSnapshots.AddOwned(std::make_unique<tModuleSnapshot>(S), ModuleSnapshots.size());
      continue;
    }
    // A position in the pool being read; -1 is an entry that went missing
    // (dropped). Read outside a cue list there is no pool: every entry is
    // a missing one.
    const int32_t p = S.ReadValue<int32_t>();
    if (!pool || p == -1) continue;
    if (p < -1 || p >= pool->Count() || !pool->Item(p))
      RaiseDamagedCueList(S, "ChannelSnapshot", oid::ChannelSnapshot, "pool position " + std::to_string(p));
    ModuleSnapshots.AddShared(pool->Item(p));
  }
  std::array<uint8_t, kHeadSize> head{};
  S.ReadLen(head.data(), kHeadSize);
  ChannelID = Get<uint16_t>(&head[0]);
  ChannelTitle = GetStoredName(&head[2]);
  StoredPreset = Get<int32_t>(&head[34]);
  StereoMode = head[38];

  if (SessionFileVersion < kNewChannelTypesBuild) {
    ChannelID = ConvertOldChannelID(ChannelID);
    // A pooled module snapshot is converted once, by its first user.
    for (tModuleSnapshot& m : ModuleSnapshots)
      if (m.ListIndex == kRouteIDsToConvert) {
        m.ListIndex = -1;
        ConvertRouteIDs(m, ChannelID);
      }
  }
  // Channels that gained controllers since the file was written: the
  // first module snapshot takes the new ones at their defaults.
  const uint8_t type = uint8_t(ChannelID >> 8);
  const bool gained = (type == cgControlGroups && SessionFileVersion < kControlGroupModulesBuild) ||
                      (type == cgFennikRack && SessionFileVersion < kFennikModulesBuild) ||
                      (IsInputGroup(type) && SessionFileVersion < kInputModulesBuild);
  if (gained && !ModuleSnapshots.empty() && TheConsole)
    if (const tChannel* ch = TheConsole->FindChannelID(ChannelID)) ModuleSnapshots.front().SynchroniseControllers(*ch);
}

void tChannelSnapshot::Store(tKXStream& S) const {
  thread_local std::vector<uint8_t> b;  // kept between stores
  b.clear();
  StoreTo(b);
  S.WriteBuffer(b.data(), int64_t(b.size()));
}

void tChannelSnapshot::StoreTo(std::vector<uint8_t>& Out) const {
  // A one-byte block: its length, then the byte.
  Append<uint16_t>(Out, 1);
  Out.push_back(OwnModuleSnapshots ? 1 : 0);
  // Module snapshots that are not the channel snapshot's own are written
  // as the positions the pool's store has just given them; outside a store
  // of the cue list they are written as missing.
  Append<int32_t>(Out, int32_t(ModuleSnapshots.size()));
  for (const tModuleSnapshot& m : ModuleSnapshots)
    if (OwnModuleSnapshots) {
      Append<uint16_t>(Out, oid::ModuleSnapshot);
      m.StoreTo(Out);
    } else {
      Append<int32_t>(Out, StoringPositions ? StoringPositions->PoolAt(&m) : -1);
    }
  std::array<uint8_t, kHeadSize> head{};
  Put<uint16_t>(&head[0], ChannelID);
  PutName(&head[2], ChannelTitle);
  Put<int32_t>(&head[34], ChannelPreset && ModelSnapshotHooks.PresetIndex ? ModelSnapshotHooks.PresetIndex(ChannelPreset)
                                                                           : StoredPreset);
  head[38] = StereoMode;
  Append<uint16_t>(Out, kHeadSize);
  Out.insert(Out.end(), head.begin(), head.end());
}

int32_t tChannelSnapshot::FindModuleIndex(uint8_t ModuleType) const {
  if (ChannelID >> 8 == cgControlGroups && ModuleType == mtGroupSend) ModuleType = mtControlGroup;
  const size_t n = ModuleSnapshots.size();
  size_t first = 0;
  while (first < n && ModuleSnapshots[first].TypeID != ModuleType) ++first;
  if (first == n) return -1;
  for (size_t i = first; i < n; ++i)
    if (ModuleSnapshots[i].TypeID == ModuleType && ModuleSnapshots[i].Player == CurrentPlayer) return int32_t(i);
  return int32_t(first);
}

float tChannelSnapshot::GetControllerValue(const tControlID& ID) const {
  const int32_t i = FindModuleIndex(ID.Module);
  return i < 0 ? 0.0f : ModuleSnapshots[size_t(i)].GetControllerValue(ID);
}

namespace {

// Puts matched values on their controllers, in order.
void ApplyMatched(const std::pair<tController*, float>* Matched, size_t Count) {
  for (size_t i = 0; i < Count; ++i) {
    if (i + kFetchAhead < Count) __builtin_prefetch(Matched[i + kFetchAhead].first);
    const auto [ctl, value] = Matched[i];
    // At once: a queued recall would be dropped where the control's next
    // value already equals the stored one while its output does not.
    if (ctl->OutputValue != value || ctl->NextValue != value) ctl->SetFromSnapshot(true, value);
  }
}

}  // namespace

// An FX channel's effect lives in its snapshots only: recalled onto an FX
// channel that has none, the effect of the stored type is made first (the
// recall then sets it up). True when one was made.
bool MakeStoredEffect(const tChannelSnapshot& Snapshot, tChannel& Channel) {
  if (uint8_t(Channel.ID() >> 8) != cgFX || Channel.FindFirstModule(mtFX)) return false;
  for (const tModuleSnapshot& m : Snapshot.ModuleSnapshots) {
    if (m.TypeID != mtFX) continue;
    const float stored = m.GetControllerValue(tControlID(kFXTypeParameter, mtFX, 0, 0, cgFX));
    const long type = std::isfinite(stored) ? std::lround(stored) : 0;
    if (type < 20001 || type > 20255) return false;
    tModule* effect =
        CreateModuleOfType(&Channel, tControlID(0, mtFX, uint8_t(type - 20000), uint8_t(Channel.ID()), cgFX));
    if (!effect) return false;
    Channel.Add(effect);
    return true;
  }
  return false;
}

// Inputs fed by a new effect take its output again.
void RerouteFrom(const tChannel& Channel) {
  if (TheConsole) TheConsole->RerouteInputs(int32_t(uint32_t(Channel.ID()) << 16));
}

size_t tChannelSnapshot::RecordCount() const {
  size_t n = 0;
  for (const tModuleSnapshot& m : ModuleSnapshots) n += m.Data.size();
  return n;
}

size_t tChannelSnapshot::MatchControllers(const tChannel& aChannel, const tControllerScope& ControllerScope,
                                          std::pair<tController*, float>* Out) const {
  size_t written = 0;
  // The channel's controllers by module type, in one walk; the buckets are
  // kept between calls so a console recall allocates nothing per channel.
  thread_local std::array<std::vector<tController*>, 256> byType;
  thread_local std::vector<uint8_t> used;
  for (uint8_t t : used) byType[t].clear();
  used.clear();
  for (int32_t i = 0; i < aChannel.Count(); ++i)
    if (const tModule* m = aChannel.Module(i)) {
      std::vector<tController*>& bucket = byType[m->ID.Module];
      if (bucket.empty()) used.push_back(m->ID.Module);
      for (int32_t k = 0; k < m->Count(); ++k)
        if (tController* c = m->Controller(k)) bucket.push_back(c);
    }
  for (const tModuleSnapshot& m : ModuleSnapshots) {
    if (!m.IgnoreScope && (m.ScopeFlags & kSnapOutOfRecallScope)) continue;
    if (m.TypeID < 0 || m.TypeID > 255) continue;
    const std::vector<tController*>& controllers = byType[size_t(m.TypeID)];
    const size_t n = controllers.size();
    // The records follow the order of the controllers: each is first
    // looked for right after the last one found.
    size_t next = 0;
    for (const tControllerSnapshot& r : m.Data) {
      if (!m.IgnoreScope && ((r.Flags & kSnapOutOfRecallScope) || !InScope(ControllerScope, r.ModuleID, r.ParameterID)))
        continue;
      auto matches = [&r](const tController* c) {
        return c->ID.Parameter == r.ParameterID && c->ID.Module == r.ModuleID && c->ID.Band == r.BandID;
      };
      size_t at = n;
      for (size_t k = next; k < n && at == n; ++k)
        if (matches(controllers[k])) at = k;
      for (size_t k = 0; k < next && at == n; ++k)
        if (matches(controllers[k])) at = k;
      if (at == n) continue;
      next = at + 1 == n ? 0 : at + 1;
      if (at + kFetchAhead < n) __builtin_prefetch(controllers[at + kFetchAhead]);
      Out[written++] = {controllers[at], r.Value};
    }
  }
  return written;
}

// ---------------------------------------------------------------------------
// Console snapshots

tConsoleSnapshot::tConsoleSnapshot(tKXStream& S) {
  const int32_t n = ReadCount(S, 2 + 3 + 4 + 2 + tChannelSnapshot::kHeadSize, "ConsoleSnapshot", oid::ChannelSnapshot);
  Channels.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    S.CheckObjectID(oid::ChannelSnapshot, "ConsoleSnapshot");
    Channels.emplace_back(S);
  }
  Name = S.StrRead().substr(0, kMaxName);
  TimeStored = S.ReadValue<double>();
  S.ReadLen(ControllerScope.data(), uint16_t(sizeof ControllerScope));
  if (SessionFileVersion < kTheatreFaderScopeBuild) SetWholeScope(ControllerScope, kTheatreFaderModule);
  if (SessionFileVersion < kExternalScopeBuild) SetWholeScope(ControllerScope, mtExternal);
  for (int t = kFirstPellarkScope; t <= kLastPellarkScope; ++t) SetWholeScope(ControllerScope, t);
  std::array<uint8_t, 2> misc{};
  S.ReadLen(misc.data(), 2);
  MiscScope = Get<uint16_t>(misc.data());
  const int32_t midi = ReadCount(S, 1, "ConsoleSnapshot", oid::SessionSnapshot);
  if (midi > 0) {
    std::string m(size_t(midi), '\0');
    S.ReadBuffer(m.data(), midi);
    // Every message lies whole inside the list's bytes.
    for (size_t at = 0; at < m.size(); at += 1 + size_t(uint8_t(m[at])))
      if (at + 1 + size_t(uint8_t(m[at])) > m.size())
        RaiseDamagedCueList(S, "ConsoleSnapshot", oid::SessionSnapshot,
                            "MIDI message at byte " + std::to_string(at) + " runs past its list");
    MIDIlist.emplace(std::move(m));
  }
  S.ReadLen(RelaySnapshot.data(), uint16_t(RelaySnapshot.size()));
  {
    const std::vector<uint8_t> layout = ReadBlock(S);
    tConsoleLayoutRec rec;
    if (SessionFileVersion < kBankLayoutV2Build)
      ConvertBankLayoutV1(rec, layout);
    else if (SessionFileVersion < kNewChannelTypesBuild)
      ConvertBankLayoutV2(rec, layout);
    else
      rec = ConsoleLayoutFromBytes(layout);
    SetDefaultMasterFaderChannels(rec);
    if (SessionFileVersion < kOldLayoutRowBuild && Get<uint16_t>(rec.LockedMasterBridgeRow.data()) != 0)
      Put<uint16_t>(rec.LockedMasterBridgeRow.data(), uint16_t(Get<uint16_t>(rec.LockedMasterBridgeRow.data()) + 4));
    LayoutSnapshot = ConsoleLayoutToBytes(rec);
  }
  std::array<uint8_t, kSettingsSize> s{};
  S.ReadLen(s.data(), kSettingsSize);
  Number = Get<int32_t>(&s[0]);
  CrossFadeTime = Get<uint16_t>(&s[4]);
  GroupNumber = s[6];
  SkipPrevNext = s[7] != 0;
  RowHeight = Get<uint16_t>(&s[8]);
  RecallAt = Get<int32_t>(&s[10]);
  Duration = Get<int32_t>(&s[14]);
  PlayFrom = Get<int32_t>(&s[18]);
  PlayTo = Get<int32_t>(&s[22]);
  LocateTo = Get<int32_t>(&s[26]);
  NotesFontColour = Get<int32_t>(&s[30]);
  NotesColour = Get<int32_t>(&s[34]);
  NotesFontCharSet = s[38];
  NotesFontSize = s[39];
  NotesFontStyle = s[40];
  NotesFontName = GetStoredName(&s[41]);
  MIDIcontrolNumber = Get<uint16_t>(&s[73]);
  CrossfadeWaitTime = Get<uint16_t>(&s[75]);
  if (std::vector<uint8_t> notes = ReadBlock(S); !notes.empty()) Notes = std::string(notes.begin(), notes.end());
  if (SessionFileVersion < kNewChannelTypesBuild) {
    CrossfadeWaitTime = 0;
  } else {
    const std::vector<uint8_t> a = ReadBlock(S);
    PivexProcessorAllocation.resize(a.size() / 4);
    for (size_t i = 0; i < PivexProcessorAllocation.size(); ++i) PivexProcessorAllocation[i] = Get<int32_t>(&a[i * 4]);
  }
  if (TheatreMode) MiscScope &= uint16_t(~kLockedMiscScope);
  if (SessionFileVersion < kSortedChannelsBuild)
    std::stable_sort(Channels.begin(), Channels.end(),
                     [](const tChannelSnapshot& a, const tChannelSnapshot& b) { return a.ChannelID < b.ChannelID; });
  Adopt();
}

namespace {

// The extras a new cue takes from the scope template: layout, control-group
// members, gangs and the plug-in server's snapshot.
constexpr uint16_t kTemplateMiscScope = 0x1304;
constexpr uint16_t kTheatreMiscScope = 0x0100;
constexpr uint16_t kWavesMiscScope = 0x1000;

// A cue not made as a copy takes its scope from the scope template, or the
// defaults without one.
void NewCueScope(tConsoleSnapshot& s, bool Own, bool IncludeSystem) {
  if (ScopeTemplate) {
    s.ControllerScope = ScopeTemplate->ControllerScope;
    s.MiscScope = uint16_t(ScopeTemplate->MiscScope & kTemplateMiscScope);
  } else {
    s.SetDefaultControllerScope();
    s.MiscScope = TheatreMode ? kTheatreMiscScope : 0;
    if (WavesLinkEnabled && WavesLinkEnabled() && !Own && !IncludeSystem) s.MiscScope |= kWavesMiscScope;
  }
  s.CrossFadeTime = 0;
  s.CrossfadeWaitTime = 0;
  for (int i = 0; i < 8; ++i) s.RelaySnapshot[size_t(i)] = uint8_t(LiveRelays.Stored() >> (8 * i));
}

// What every cue that is no full duplicate takes from the console now; a
// cue of its own module snapshots (the undo cue, the session's state)
// keeps of its extras only the layout, control-group members and gangs.
void TakeConsoleState(tConsoleSnapshot& s, const tConsole* Console, bool Own, bool IncludeSystem) {
  s.PivexProcessorAllocation.clear();
  if (Console)
    if (const auto* processors = dynamic_cast<const tPivexProcessors*>(GroupOfType(*Console, cgPivex1)))
      processors->GetAllocation(s.PivexProcessorAllocation);
  s.MIDIlist.reset();
  s.MiscScope &= (Own || IncludeSystem) ? kOwnCueMiscScope : kTemplateMiscScope;
  // New module snapshots of a copy start without crossfades.
  s.CrossFadeTime = 0;
  tConsoleLayoutRec layout = ConsoleLayout;
  UpdateBankLayoutTypes(layout);
  s.LayoutSnapshot = ConsoleLayoutToBytes(layout);
  s.SkipPrevNext = false;
  s.RecallAt = s.Duration = s.PlayFrom = s.PlayTo = s.LocateTo = 0;
  s.CrossfadeWaitTime = 0;
}

void Unnamed(tConsoleSnapshot& s) {
  s.Name.clear();
  s.Notes.reset();
  s.TimeStored = Now();
}

void SortChannels(std::vector<tChannelSnapshot>& Channels) {
  // Channels of one ID stay in console order, which is how the recall
  // finds them again.
  std::stable_sort(Channels.begin(), Channels.end(),
                   [](const tChannelSnapshot& a, const tChannelSnapshot& b) { return a.ChannelID < b.ChannelID; });
}

}  // namespace

tConsoleSnapshot tConsoleSnapshot::Create(const tConsole& Console, int32_t aNumber, bool IncludeSystem) {
  tConsoleSnapshot s;
  s.Number = aNumber;
  NewCueScope(s, true, IncludeSystem);
  // Taking a channel's snapshot reads the channel only: the channels are
  // taken side by side.
  std::vector<const tChannel*> channels;
  Console.ForEachChannel([&channels](tChannel* ch) { channels.push_back(ch); });
  s.Channels.resize(channels.size());
  ParallelItems(channels.size(), ShareCount(channels.size(), kChannelsPerShare), 4, [&](int, size_t i) {
    s.Channels[i] = tChannelSnapshot(*channels[i], true, IncludeSystem, false);
  });
  SortChannels(s.Channels);
  s.Adopt();
  TakeConsoleState(s, &Console, true, IncludeSystem);
  Unnamed(s);
  return s;
}

tConsoleSnapshot tConsoleSnapshot::Create(const tConsoleSnapshot* CopySnapshot, int32_t aNumber, bool FullDuplicate,
                                          bool OwnModuleSnapshots, bool IncludeSystem, bool SyncChannels) {
  if (!CopySnapshot && OwnModuleSnapshots && TheConsole) return Create(*TheConsole, aNumber, IncludeSystem);
  tConsoleSnapshot s;
  s.Number = aNumber;
  if (CopySnapshot) {
    const tConsoleSnapshot& c = *CopySnapshot;
    s.NotesFontColour = c.NotesFontColour;
    s.NotesColour = c.NotesColour;
    s.NotesFontCharSet = c.NotesFontCharSet;
    s.NotesFontSize = c.NotesFontSize;
    s.NotesFontStyle = c.NotesFontStyle;
    s.NotesFontName = c.NotesFontName;
    s.ControllerScope = c.ControllerScope;
    s.MiscScope = c.MiscScope;
    s.MIDIlist = c.MIDIlist;
    s.RelaySnapshot = c.RelaySnapshot;
    s.LayoutSnapshot = c.LayoutSnapshot;
    s.CrossFadeTime = c.CrossFadeTime;
    s.CrossfadeWaitTime = c.CrossfadeWaitTime;
    s.GroupNumber = c.GroupNumber;
    s.SkipPrevNext = c.SkipPrevNext;
    s.RowHeight = c.RowHeight;
    s.RecallAt = c.RecallAt;
    s.Duration = c.Duration;
    s.PlayFrom = c.PlayFrom;
    s.PlayTo = c.PlayTo;
    s.LocateTo = c.LocateTo;
    s.Channels.reserve(c.Channels.size());
    for (const tChannelSnapshot& ch : c.Channels) s.Channels.push_back(tChannelSnapshot::CreateCopy(&s, ch, FullDuplicate));
    s.Adopt();
    if (SyncChannels) s.SynchroniseChannels(false, {});
  } else {
    NewCueScope(s, OwnModuleSnapshots, IncludeSystem);
    if (TheConsole) {
      size_t n = 0;
      for (int32_t g = 0; g < TheConsole->Count(); ++g) n += size_t(TheConsole->Group(g)->Count());
      s.Channels.reserve(n);
      for (int32_t g = 0; g < TheConsole->Count(); ++g) {
        const tGroup* group = TheConsole->Group(g);
        for (int32_t i = 0; i < group->Count(); ++i)
          if (const tChannel* ch = group->Channel(i)) s.Channels.emplace_back(*ch, OwnModuleSnapshots, IncludeSystem, false);
      }
    }
    SortChannels(s.Channels);
    s.Adopt();
  }
  if (FullDuplicate && CopySnapshot)
    s.PivexProcessorAllocation = CopySnapshot->PivexProcessorAllocation;
  else
    TakeConsoleState(s, TheConsole, OwnModuleSnapshots, IncludeSystem);
  Unnamed(s);
  return s;
}

void tConsoleSnapshot::StoreConsole(const tConsole& Console, tKXStream& S) { Create(Console).Store(S); }

void tConsoleSnapshot::Store(tKXStream& S) const {
  S.WriteValue<int32_t>(int32_t(Channels.size()));
  // A large console's channel records run to megabytes: runs of channels of
  // about equal weight are put together side by side, each in a buffer of
  // its own that the storing thread keeps for the next store, and written
  // in channel order.
  const int shares = ShareCount(Channels.size(), kChannelsPerShare);
  std::vector<size_t> first(static_cast<size_t>(shares) + 1, Channels.size());
  first[0] = 0;
  size_t total = 0, weight = 0;
  for (const tChannelSnapshot& c : Channels) total += c.RecordCount() + 1;
  for (size_t i = 0, s = 1; i < Channels.size() && s < size_t(shares); ++i) {
    weight += Channels[i].RecordCount() + 1;
    if (weight * size_t(shares) >= total * s) first[s++] = i + 1;
  }
  thread_local std::array<std::vector<uint8_t>, kMaxShares> kept;
  // The storing thread's buffers, reached from the sharing threads.
  std::array<std::vector<uint8_t>, kMaxShares>& runs = kept;
  ParallelShares(size_t(shares), shares, [&](int Share, size_t, size_t) {
    std::vector<uint8_t>& run = runs[size_t(Share)];
    run.clear();
    for (size_t i = first[size_t(Share)]; i < first[size_t(Share) + 1]; ++i) {
      Append<uint16_t>(run, oid::ChannelSnapshot);
      Channels[i].StoreTo(run);
    }
  });
  for (int s = 0; s < shares; ++s) S.WriteBuffer(runs[size_t(s)].data(), int64_t(runs[size_t(s)].size()));
  S.StrWrite(Name.substr(0, kMaxName));
  S.WriteValue<double>(TimeStored);
  S.WriteLen(ControllerScope.data(), uint16_t(sizeof ControllerScope));
  std::array<uint8_t, 2> misc{};
  Put<uint16_t>(misc.data(), MiscScope);
  S.WriteLen(misc.data(), 2);
  const std::string* midi = MIDIlist ? &MIDIlist->MIDIstrings : nullptr;
  S.WriteValue<int32_t>(midi ? int32_t(midi->size()) : 0);
  if (midi) S.WriteBuffer(midi->data(), int64_t(midi->size()));
  S.WriteLen(RelaySnapshot.data(), uint16_t(RelaySnapshot.size()));
  S.WriteLen(LayoutSnapshot.data(), kLayoutSize);
  std::array<uint8_t, kSettingsSize> s{};
  Put<int32_t>(&s[0], Number);
  Put<uint16_t>(&s[4], CrossFadeTime);
  s[6] = GroupNumber;
  s[7] = SkipPrevNext ? 1 : 0;
  Put<uint16_t>(&s[8], RowHeight);
  Put<int32_t>(&s[10], RecallAt);
  Put<int32_t>(&s[14], Duration);
  Put<int32_t>(&s[18], PlayFrom);
  Put<int32_t>(&s[22], PlayTo);
  Put<int32_t>(&s[26], LocateTo);
  Put<int32_t>(&s[30], NotesFontColour);
  Put<int32_t>(&s[34], NotesColour);
  s[38] = NotesFontCharSet;
  s[39] = NotesFontSize;
  s[40] = NotesFontStyle;
  PutName(&s[41], NotesFontName);
  Put<uint16_t>(&s[73], MIDIcontrolNumber);
  Put<uint16_t>(&s[75], CrossfadeWaitTime);
  S.WriteLen(s.data(), kSettingsSize);
  // A block holds at most 65535 bytes: longer notes are cut there.
  const std::string notes = Notes ? Notes->substr(0, 0xFFFF) : std::string();
  S.WriteLen(notes.data(), uint16_t(notes.size()));
  std::vector<uint8_t> a(std::min<size_t>(PivexProcessorAllocation.size(), 0xFFFF / 4) * 4);
  for (size_t i = 0; i < a.size() / 4; ++i) Put<int32_t>(&a[i * 4], PivexProcessorAllocation[i]);
  S.WriteLen(a.data(), uint16_t(a.size()));
}

namespace {

// A rack's module and the rack-wide controllers the recall looks at.
constexpr uint8_t kRackModule = mtFennikRack, kRackStereoLink = 63, kRackType = 128;

struct tRecalledRack {
  tChannel* Channel;
  int32_t Type;
  bool Stereo;
};

}  // namespace

// The racks this cue recalls, with the type and pairing it holds for them:
// a rack whose first module snapshot the system took, or one without
// snapshot safes whose first module snapshot is in the recall scope while
// the rack group's module recall scope holds anything.
static std::vector<tRecalledRack> RecalledRacks(
    const std::vector<std::pair<const tChannelSnapshot*, tChannel*>>& Pairs) {
  std::vector<tRecalledRack> racks;
  const tGroup* group = TheConsole ? GroupOfType(*TheConsole, cgFennikRack) : nullptr;
  if (!group) return racks;
  const bool groupInScope = group->GlobalModuleRecallScope != 0;
  for (const auto& [snapshot, channel] : Pairs) {
    if ((channel->ID() >> 8) != cgFennikRack || snapshot->ModuleSnapshots.empty()) continue;
    const tModuleSnapshot& first = snapshot->ModuleSnapshots.front();
    if (!first.IgnoreScope &&
        (channel->DataRec.SnapshotSafe != 0 || !groupInScope || (first.ScopeFlags & kSnapOutOfRecallScope)))
      continue;
    const uint8_t index = uint8_t(channel->ID());
    const float type = snapshot->GetControllerValue(tControlID(kRackType, kRackModule, 0, index, cgFennikRack));
    const float link = snapshot->GetControllerValue(tControlID(kRackStereoLink, kRackModule, 0, index, cgFennikRack));
    racks.push_back({channel, int32_t(std::lrint(type)), link != 0});
  }
  return racks;
}

// The rack gives up its engine channels: its band solos end first, and
// nothing is left routed to or from it.
static void ReleaseRack(tChannel& Rack) {
  if (auto* m = dynamic_cast<tFennikRackModule*>(Rack.FindModule(kRackModule, 0))) m->DeactivateSolos();
  if (TheConsole) TheConsole->UnrouteAllUsing(Rack.ID(), true, true, true, true);
  if (ModelScreenHooks.FennikUnAssignEngineChannels) ModelScreenHooks.FennikUnAssignEngineChannels(&Rack);
}

void tConsoleSnapshot::DeallocateFennikRackProcessing(
    const std::vector<std::pair<const tChannelSnapshot*, tChannel*>>& Pairs) const {
  for (const tRecalledRack& r : RecalledRacks(Pairs)) {
    if (r.Channel->nAudioChannel < 0 || r.Type == r.Channel->FennikRackType()) continue;
    ReleaseRack(*r.Channel);
    // The odd partner of a stereo pair runs on the engine channels of the
    // even one.
    if (r.Stereo && (r.Channel->ID() & 1) == 0 && TheConsole)
      if (tChannel* odd = TheConsole->FindChannelID(uint16_t(r.Channel->ID() + 1))) ReleaseRack(*odd);
  }
}

void tConsoleSnapshot::ReallocateFennikRackProcessing(
    const std::vector<std::pair<const tChannelSnapshot*, tChannel*>>& Pairs) const {
  if (!ModelScreenHooks.FennikRecallRackType) return;
  for (const tRecalledRack& r : RecalledRacks(Pairs))
    if (r.Channel->nAudioChannel < 0)
      ModelScreenHooks.FennikRecallRackType(uint8_t(r.Channel->ID()), r.Type + (r.Stereo ? kStereoBit : 0));
}

std::vector<tRecallPair> MatchChannels(const tConsoleSnapshot& Cue, const tConsole& Console) {
  // Channel IDs are not unique across the console (socket channels of
  // different racks share them), so channels are matched by ID in order of
  // appearance.
  std::multimap<uint16_t, tChannel*> channels;
  Console.ForEachChannel([&channels](tChannel* ch) { channels.emplace(ch->ID(), ch); });
  std::map<uint16_t, int> taken;
  std::vector<tRecallPair> pairs;
  pairs.reserve(Cue.Channels.size());
  for (const tChannelSnapshot& c : Cue.Channels) {
    auto [first, last] = channels.equal_range(c.ChannelID);
    int skip = taken[c.ChannelID]++;
    while (first != last && skip-- > 0) ++first;
    if (first == last) continue;
    pairs.emplace_back(&c, first->second);
  }
  return pairs;
}

void RecallWholeChannels(const tConsoleSnapshot& Cue, const std::vector<tRecallPair>& pairs) {
  // Finding the controllers reads the console only: the channels are
  // matched side by side, each into its own run of one buffer, and the
  // values then go on in channel order. The buffer is kept between recalls:
  // a large console's fills tens of megabytes, which fresh pages would make
  // slower than the matching.
  static std::vector<std::pair<tController*, float>> matched;
  // Racks whose recalled type differs run on another engine channel: they
  // are rebuilt for it before the matching finds their new controllers.
  Cue.DeallocateFennikRackProcessing(pairs);
  Cue.ReallocateFennikRackProcessing(pairs);
  // Effects are made here, before the matching, which only reads.
  std::vector<tChannel*> madeEffects;
  for (const auto& [snapshot, channel] : pairs)
    if (MakeStoredEffect(*snapshot, *channel)) madeEffects.push_back(channel);
  std::vector<size_t> start(pairs.size() + 1, 0), found(pairs.size(), 0);
  for (size_t i = 0; i < pairs.size(); ++i) start[i + 1] = start[i] + pairs[i].first->RecordCount();
  if (matched.size() < start.back()) matched.resize(start.back());
  ParallelItems(pairs.size(), ShareCount(pairs.size(), kChannelsPerShare), 4, [&](int, size_t i) {
    found[i] = pairs[i].first->MatchControllers(*pairs[i].second, Cue.ControllerScope, matched.data() + start[i]);
  });
  for (size_t i = 0; i < pairs.size(); ++i) ApplyMatched(matched.data() + start[i], found[i]);
  for (const tChannel* c : madeEffects) RerouteFrom(*c);
}

int32_t tConsoleSnapshot::FindChannelIndex(uint16_t ID) const {
  const auto it = std::lower_bound(Channels.begin(), Channels.end(), ID,
                                   [](const tChannelSnapshot& c, uint16_t id) { return c.ChannelID < id; });
  return it != Channels.end() && it->ChannelID == ID ? int32_t(it - Channels.begin()) : -1;
}

bool tConsoleSnapshot::GetControllerValue(const tControlID& ID, float& Value) const {
  const int32_t c = FindChannelIndex(ID.IDhi());
  if (c < 0) return false;
  const tChannelSnapshot& ch = Channels[size_t(c)];
  const int32_t m = ch.FindModuleIndex(ID.Module);
  if (m < 0) return false;
  const tModuleSnapshot& ms = ch.ModuleSnapshots[size_t(m)];
  const int32_t r = ms.FindControllerIndex(ID.Band, ID.Module, ID.Parameter);
  if (r < 0) return false;
  Value = ms.Data[size_t(r)].Value;
  return true;
}

void tConsoleSnapshot::SetDefaultControllerScope() {
  for (auto& set : ControllerScope) set.fill(0xFF);
  ControllerScope[size_t(mtAutomation - 1)].fill(0);
}

// ---- Hash totals: plain sums that wrap, the same on every console ----

uint32_t tModuleSnapshot::GetHashTotal() const {
  uint32_t total = uint32_t(TypeID) + uint32_t(nControls()) + ScopeFlags + uint32_t(CrossfadeTime);
  for (const tControllerSnapshot& r : Data) total += std::bit_cast<uint32_t>(r.Value) + r.Flags;
  return total;
}

uint32_t tChannelSnapshot::GetHashTotal() const {
  uint32_t total = ChannelID;
  for (size_t i = 0; i < ChannelTitle.size() && i < 31; ++i) total += uint8_t(ChannelTitle[i]);
  for (const tModuleSnapshot& m : ModuleSnapshots) total += m.GetHashTotal();
  return total;
}

uint32_t tConsoleSnapshot::GetHashTotal() const {
  uint32_t total = MiscScope;
  total += uint8_t(Name.size());
  for (char c : Name) total += uint8_t(c);
  if (MIDIlist) total += MIDIlist->GetHashTotal();
  uint32_t lo = 0, hi = 0;
  for (int i = 0; i < 4; ++i) {
    lo |= uint32_t(RelaySnapshot[size_t(i)]) << (8 * i);
    hi |= uint32_t(RelaySnapshot[size_t(i + 4)]) << (8 * i);
  }
  total += lo + hi;
  total += uint32_t(Number) + CrossFadeTime + GroupNumber + uint32_t(SkipPrevNext) + uint32_t(RecallAt) +
           uint32_t(Duration) + uint32_t(PlayFrom) + uint32_t(PlayTo) + uint32_t(LocateTo) +
           uint32_t(NotesFontColour) + uint32_t(NotesColour) + NotesFontSize + NotesFontStyle;
  if (Notes)
    for (char c : *Notes) total += uint8_t(c);
  for (const tChannelSnapshot& ch : Channels) total += ch.GetHashTotal();
  return total;
}

void tConsoleSnapshot::RemoveDuplicates() {
  Channels.erase(std::unique(Channels.begin(), Channels.end(),
                             [](const tChannelSnapshot& a, const tChannelSnapshot& b) { return a.ChannelID == b.ChannelID; }),
                 Channels.end());
}
