/*
 * Takes snapshots of channels into presets, streams them, and puts them back on the same or other
 * channels. Create and CreateMix build a preset, and UpdateFrom refills one in place. Recall works
 * out a scope of module types and controllers once, then walks the snapshots over the target
 * channels and sets the controllers that differ. ChannelCount steers both directions: 0 stands for
 * a gang, 1 for a single channel with its members, more for neighbouring channels of a group,
 * while MixPreset overrides it. The list at the end owns the library's presets, and the hooks let
 * the model reach them by index or use presets outside the list.
 */
#include "screens/processing/model/Presets.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"

std::unique_ptr<tPresetsList> PresetsList;
// Module types the next recall may reach. The short Recall overloads and the RecallPreset hook
// write it first; the five-argument Recall reads it as it stands, so its callers must set it
// beforehand. It keeps its value after a recall.
std::bitset<256> PresetRecallScope;

namespace {
constexpr size_t kMaxName = 31;
// Eight bytes of time, one of lock flag, two each of FX resource and channel count, one of mix
// flag. The loading constructor and Store both rely on this layout.
constexpr int kPresetBlockSize = 14;
constexpr int32_t kLibraryCapacity = 64;
// Presets of builds before this one did not store their channel count.
constexpr uint16_t kFirstCountedBuild = 475;
// Where an FX channel keeps its effect type.
constexpr uint8_t kFXModule = 21;
constexpr uint8_t kFXTypeParameter = 128;
constexpr uint8_t kFXChannelType = 14;
constexpr uint8_t kBussLegType = 7;
uint8_t TypeOf(uint16_t ChannelID) { return uint8_t(ChannelID >> 8); }

// Folds types 1 to 4 into 1 and 20 to 23 into 20, so a preset taken from type 3 reports type 1.
uint8_t ChannelTypeClass(uint8_t t) {
  if (t >= 1 && t <= 4) return 1;
  if (t >= 20 && t <= 23) return 20;
  return t;
}

// Value is written only when true is returned; callers pass an uninitialised float and must test
// the result before reading it.
bool StoredFXType(const tChannelSnapshot& c, float& Value) {
  for (const tModuleSnapshot& m : c.ModuleSnapshots)
    if (const int32_t i = m.FindControllerIndex(0, kFXModule, kFXTypeParameter); i >= 0) {
      Value = m.Data[size_t(i)].Value;
      return true;
    }
  return false;
}
}  // namespace

tPreset::tPreset(int32_t Capacity) : tKXObjectList<tChannelSnapshot>(std::max<int32_t>(1, Capacity), "Preset") {}

// Reads in exactly the order Store writes: the snapshots, three strings, then the fixed block. A
// field moved on one side only would shift everything after it in the stream.
tPreset::tPreset(tKXStream& S) : tPreset(1) {
  tKXList::Load(S);
  Name = S.StrRead().substr(0, kMaxName);
  GroupName = S.StrRead().substr(0, kMaxName);
  Notes = S.StrRead();
  std::array<uint8_t, kPresetBlockSize> b{};
  S.ReadLen(b.data(), uint16_t(b.size()));
  uint64_t bits = 0;
  // The time is stored lowest byte first, so the bits are gathered from byte 7 down; shifting
  // instead of copying the block keeps the format independent of the machine's byte order.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[size_t(i)];
  std::memcpy(&TimeStored, &bits, sizeof bits);
  LockFlag = b[8];
  FXResource = uint16_t(b[9] | b[10] << 8);
  ChannelCount = uint16_t(b[11] | b[12] << 8);
  MixPreset = b[13] != 0;
  if (SessionFileVersion < kFirstCountedBuild) {
    // One multi-signal aux or group output with its buss legs is one
    // channel; anything else counts its snapshots.
    ChannelCount = uint16_t(Count() <= 1 ? 1 : Count());
    // Two snapshots whose first is an aux with StereoMode 2 and whose second is a buss leg count
    // as one channel; two plain inputs stay at 2.
    if (Count() > 1 && Item(0)->StereoMode == Count() &&
        (TypeOf(Item(0)->ChannelID) == 5 || TypeOf(Item(0)->ChannelID) == 6) &&
        TypeOf(Item(1)->ChannelID) == kBussLegType)
      ChannelCount = 1;
  }
  float fx;
  // A single FX channel stored with resource 0 takes the number from its own effect type
  // parameter, so GetChannelType and later users see the same type either way.
  if (Count() == 1 && GetChannelType() == kFXChannelType && FXResource == 0 && StoredFXType(*Item(0), fx))
    FXResource = uint16_t(std::lround(fx));
}

void tPreset::Store(tKXStream& S) {
  tKXList::Store(S);
  S.StrWrite(Name.substr(0, kMaxName));
  S.StrWrite(GroupName.substr(0, kMaxName));
  S.StrWrite(Notes);
  std::array<uint8_t, kPresetBlockSize> b{};
  uint64_t bits;
  std::memcpy(&bits, &TimeStored, sizeof bits);
  for (int i = 0; i < 8; ++i) b[size_t(i)] = uint8_t(bits >> (8 * i));
  b[8] = LockFlag;
  b[9] = uint8_t(FXResource);
  b[10] = uint8_t(FXResource >> 8);
  b[11] = uint8_t(ChannelCount);
  b[12] = uint8_t(ChannelCount >> 8);
  b[13] = MixPreset ? 1 : 0;
  S.WriteLen(b.data(), uint16_t(b.size()));
}

// Checks the object ID that StoreItem writes ahead of each snapshot before building one from the
// stream.
void* tPreset::LoadItem(tKXStream& S) {
  S.CheckObjectID(oid::ChannelSnapshot, "Preset");
  return new tChannelSnapshot(S);
}

void tPreset::StoreItem(tKXStream& S, void* Item) {
  S.WriteObjectID(oid::ChannelSnapshot);
  static_cast<const tChannelSnapshot*>(Item)->Store(S);
}

namespace {

double PresetTimeNow() {
  using namespace std::chrono;
  constexpr double kUnixEpochDays = 25569.0;  // 1 January 1970 in days since 30 December 1899
  // Days with a fraction, counted in UTC: noon on 2 January 1970 gives 25570.5.
  return kUnixEpochDays + duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
}

tGroup* GroupOf(const tChannel& c) { return tConsole::FindGroup(TypeOf(c.ChannelID())); }

tChannelSnapshot* FullSnapshot(const tChannel& c) {
  auto* s = new tChannelSnapshot(c, true, false, true);
  // The channel's current preset is no part of the preset itself.
  s->ChannelPreset = nullptr;
  return s;
}

// Only the controllers of one band of one module type.
tChannelSnapshot* PartialSnapshot(const tChannel& c, uint8_t ModuleID, uint8_t BandID) {
  auto* s = new tChannelSnapshot;
  s->ChannelID = c.ChannelID();
  s->ChannelTitle = c.Title().substr(0, kMaxName);
  s->StereoMode = c.StereoMode();
  tModuleSnapshot m(c, ModuleID, 0, false, true);
  std::erase_if(m.Data, [&](const tControllerSnapshot& r) { return r.BandID != BandID; });
  s->ModuleSnapshots.push_back(std::move(m));
  return s;
}

// The gang is read from the channel's first module. Null means the channel is in no gang or has no
// first module to ask.
const tModuleGangMembers* GangOf(const tChannel& c) {
  if (c.DataRec.GangMember == 0 || c.Count() == 0 || !c.Module(0)) return nullptr;
  return c.Module(0)->GangedModules;
}

// Null for a null module and for one whose parent is not a channel, so gang walks can skip it.
tChannel* ChannelOfModule(const tModule* m) { return m ? dynamic_cast<tChannel*>(m->Parent) : nullptr; }

// The channel's snapshots: one per multi member (the channel itself where
// a member is missing), or the channel alone.
void AddChannelSnapshots(tPreset& p, const tChannel& c, bool WithMembers) {
  if (!WithMembers) {
    p.Add(FullSnapshot(c));
    return;
  }
  // A missing member is replaced by the channel itself, which keeps the snapshot count equal to
  // the multi count and the members at their positions.
  for (int k = 0; k < c.GetMultiCount(); ++k) {
    const tChannel* member = c.GetMultiMember(k);
    p.Add(FullSnapshot(member ? *member : c));
  }
}

bool IsMultiSource(uint8_t t) { return t == cgAuxOutputs || t == cgGroupOutputs || t == cgBussLegs || t == cgMultis; }

// Module types count from 1, so 0 must not be passed. Eight parameters share a byte: parameter 20
// is bit 4 of byte 2.
void SetBit(tControllerScope& C, int Module, int Parameter, bool On) {
  uint8_t& b = C[size_t(Module - 1)][size_t(Parameter >> 3)];
  if (On)
    b = uint8_t(b | 1 << (Parameter & 7));
  else
    b = uint8_t(b & ~(1 << (Parameter & 7)));
}
bool HasBit(const tControllerScope& C, int Module, int Parameter) {
  return (C[size_t(Module - 1)][size_t(Parameter >> 3)] >> (Parameter & 7)) & 1;
}

constexpr int kInputRouteParameter = 0, kTrimParameter = 1, kFirstGainParameter = 128, kLastGainParameter = 137;
constexpr int kAnalogGainParameter = 134;

// What one recall reaches: the module types, the controllers, whether the
// name may follow.
struct tRecallScope {
  std::bitset<256> Modules;
  tControllerScope Controllers{};
  bool Name = false;
};

// Starts with every controller allowed and takes away what this recall must leave alone. Both the
// module bit and the controller bit have to be set for a value to get through, since ModuleRecall
// tests the first and MatchControllers is given the second.
tRecallScope RecallScopeFor(const tChannel& Target, bool Input, bool Name, bool ControlGroups) {
  tRecallScope r{PresetRecallScope, {}, Name};
  tControllerScope& C = r.Controllers;
  std::bitset<256>& S = r.Modules;
  for (auto& m : C) m.fill(0xFF);
  SetBit(C, mtAuxSend, 8, false);  // Pivex processing on
  SetBit(C, mtDynamics, 20, false);  // compressor link
  if (!ControlGroups) SetBit(C, mtFader, 4, false);
  // The graphic EQ works the other way round: everything is cleared and only the listed parameters
  // come back.
  C[size_t(mtGraphicEQ - 1)].fill(0);
  for (int p : {2, 7, 60}) SetBit(C, mtGraphicEQ, p, true);  // EQ in, band gains, trim
  SetBit(C, mtFX, 0, false);  // the effect's input route
  for (int p : {0, 20, 25, 63, 220}) SetBit(C, mtFennikRack, p, false);  // routes, stereo, gang

  // Trim and parameters 128 to 137 switch together, so a gain never arrives without its trim.
  auto gains = [&](bool On) {
    SetBit(C, mtInput, kTrimParameter, On);
    for (int p = kFirstGainParameter; p <= kLastGainParameter; ++p) SetBit(C, mtInput, p, On);
  };
  const uint8_t type = TypeOf(Target.ChannelID());
  if (!Input) {
    // Gain and trim stay out as the source route does: the trim too.
    SetBit(C, mtInput, kInputRouteParameter, false);
    gains(false);
    r.Name = false;
  } else if (S.test(mtInput)) {
    if (!S.test(presetscope::InputRoute)) {
      SetBit(C, mtInput, kInputRouteParameter, false);
      r.Name = false;
    }
    if (!S.test(presetscope::GainAndTrim)) gains(false);
  } else if (type != cgFX && type != cgGraphicEQs && type != cgFennikRack) {
    // Input route or gain and trim alone recall just those controls.
    C[size_t(mtInput - 1)].fill(0);
    if (S.test(presetscope::InputRoute))
      SetBit(C, mtInput, kInputRouteParameter, true);
    else
      r.Name = false;
    if (S.test(presetscope::GainAndTrim)) gains(true);
    const auto& in = C[size_t(mtInput - 1)];
    // Without this bit ModuleRecall would skip the input module before its controller mask is
    // looked at. It is set only if something was put back in the mask.
    if (std::any_of(in.begin(), in.end(), [](uint8_t b) { return b != 0; })) S.set(mtInput);
  }
  return r;
}

}  // namespace

// The caller owns the result. A count of 0 on a ganged channel takes the whole gang; otherwise,
// unless ForceMono is set, a buss leg or other multi member is replaced by its main channel. The
// expected number only sizes the list.
tPreset* tPreset::Create(const tChannel& Channel, int32_t nChannels, bool ForceMono) {
  const tChannel* source = &Channel;
  int32_t expected = nChannels;
  if (nChannels == 0 && Channel.DataRec.GangMember != 0) {
    const tModuleGangMembers* gang = GangOf(Channel);
    expected = gang ? int32_t(gang->Modules.size()) : 0;
  } else if (!ForceMono && IsMultiSource(TypeOf(Channel.ChannelID()))) {
    if (const tChannel* main = Channel.GetMainChannel()) source = main;
    expected = source->GetMultiCount();
  }
  auto* p = new tPreset(std::max<int32_t>(1, expected));
  // Must be set before UpdateFrom, which reads the old ChannelCount to tell a gang preset (0) from
  // a counted one.
  p->ChannelCount = uint16_t(nChannels);
  p->Name = source->Title().substr(0, kMaxName);
  p->UpdateFrom(*source, p->ChannelCount, ForceMono);
  float fx;
  if (TypeOf(source->ChannelID()) == kFXChannelType && p->Count() > 0 && StoredFXType(*p->Item(0), fx))
    p->FXResource = uint16_t(std::lround(fx));
  return p;
}

// Holds one band of one module for each input, each group output and each buss leg belonging to a
// group output. If either the input or the group output group is missing, the mix comes back empty
// but still marked as a mix.
tPreset* tPreset::CreateMix(uint8_t ModuleID, uint8_t BandID) {
  tGroup* inputs = tConsole::FindGroup(cgInputs1);
  tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
  auto* p = new tPreset(std::max<int32_t>(1, (inputs ? inputs->Count() : 0) + (groups ? groups->Count() : 0)));
  p->MixPreset = true;
  p->TimeStored = PresetTimeNow();
  if (!inputs || !groups) return p;
  for (tGroup* g : {inputs, groups})
    for (int32_t i = 0; i < g->Count(); ++i)
      if (const tChannel* c = g->Channel(i)) p->Add(PartialSnapshot(*c, ModuleID, BandID));
  // The legs are added after this and each raises the count itself, so it ends equal to the number
  // of snapshots.
  p->ChannelCount = uint16_t(p->Count());
  if (tGroup* legs = tConsole::FindGroup(cgBussLegs))
    for (int32_t i = 0; i < legs->Count(); ++i)
      if (const tChannel* c = legs->Channel(i); c && (c->BussID() >> 8) == cgGroupOutputs) {
        p->Add(PartialSnapshot(*c, ModuleID, BandID));
        ++p->ChannelCount;
      }
  return p;
}

void tPreset::UpdateFrom(const tChannel& Channel, int32_t nChannels, bool ForceMono) {
  if (MixPreset) {
    // Group and module type come from the first snapshot, so they must be read before Clear
    // removes it. An empty mix falls back to the inputs and the aux sends.
    const uint8_t group = Count() > 0 ? TypeOf(Item(0)->ChannelID) : uint8_t(cgInputs1);
    const uint8_t module =
        Count() > 0 && !Item(0)->ModuleSnapshots.empty() ? uint8_t(Item(0)->ModuleSnapshots[0].TypeID) : uint8_t(mtAuxSend);
    Clear();
    TimeStored = PresetTimeNow();
    if (tGroup* g = tConsole::FindGroup(group))
      for (int32_t i = 0; i < g->Count(); ++i)
        if (const tChannel* c = g->Channel(i)) Add(PartialSnapshot(*c, module, uint8_t(Channel.ChannelID())));
    // A mix stays a mix of the channels it now holds: it never takes the
    // aux's own settings in as a channel.
    ChannelCount = uint16_t(Count());
    return;
  }
  Clear();
  TimeStored = PresetTimeNow();
  // A count of 0 survives an update, so a gang preset stays one whatever number the caller passes.
  if (ChannelCount != 0) ChannelCount = uint16_t(nChannels);
  if (ChannelCount >= 2) {
    tGroup* g = GroupOf(Channel);
    const int at = g ? g->FindChannelIndex(Channel.ChannelID()) : -1;
    // Takes neighbours from the given channel on and stops at the end of the group: three channels
    // asked for at the last but one give two. ForceMono has no effect here, as members are always
    // included.
    for (int k = 0; at >= 0 && k < nChannels && at + k < g->Count(); ++k)
      if (const tChannel* c = g->Channel(at + k)) AddChannelSnapshots(*this, *c, true);
  } else if (ChannelCount == 0 && Channel.DataRec.GangMember != 0) {
    if (const tModuleGangMembers* gang = GangOf(Channel))
      for (const tModule* m : gang->Modules)
        if (const tChannel* c = ChannelOfModule(m)) Add(FullSnapshot(*c));
  } else {
    AddChannelSnapshots(*this, Channel, !ForceMono);
  }
}

namespace {

// One recall: the scope worked out once, the snapshots put on channels.
class tPresetRecall {
public:
  tPresetRecall(const tPreset& P, tChannel& First, const tRecallScope& Scope, uint16_t Flags)
      : p(P), first(First), scope(Scope), flags(Flags) {}

  // Walks i over the snapshots and t over the group's channels. With two stereo auxes the
  // snapshots are aux, leg, aux, leg: i goes from 0 to 2 because the legs are skipped after each
  // main snapshot, while t moves up by one.
  void Distribute() {
    if (p.ChannelCount == 1 && !p.MixPreset) {
      ChannelRecall(0, first);
      return;
    }
    tGroup* g = GroupOf(first);
    int32_t t = g ? g->FindChannelIndex(first.ChannelID()) : -1;
    if (t < 0) return;
    int32_t i = 0;
    while (i < p.Count() && t < g->Count()) {
      if (p.MixPreset) {
        // A mix goes back to the channels it was taken from, by stored ID; the first channel only
        // supplies the band to write to.
        if (tChannel* c = first.FindChannel(p.Item(i)->ChannelID)) ModuleRecall(i, *c);
        ++i;
        continue;
      }
      if (p.ChannelCount != 0) {
        if (tChannel* c = g->Channel(t)) ChannelRecall(i, *c);
        // Moves on even if the slot holds no channel, so later snapshots keep their positions
        // instead of sliding down by one.
        ++t;
      } else if (tChannel* c = first.FindChannel(p.Item(i)->ChannelID)) {
        // Gang presets return to their stored channel IDs; t stays where it is.
        ChannelRecall(i, *c);
      }
      ++i;
      while (i < p.Count() && TypeOf(p.Item(i)->ChannelID) == kBussLegType) ++i;
    }
  }

private:
  // Fits a preset R signals wide onto a target T signals wide. ModuleRecall then does the work for
  // each pair of snapshot and member.
  void ChannelRecall(int32_t i, tChannel& X) {
    const uint8_t xType = TypeOf(X.ChannelID());
    int T = X.ChannelStereoMode();
    if ((xType == cgAuxOutputs || xType == cgGroupOutputs) && T > 1 && (flags & kRecallMonoBussTarget)) T = 1;
    int R = std::max<int>(1, p.Item(i)->StereoMode);
    // The width counts only if the snapshots are really there: a StereoMode of 2 with a single
    // snapshot, or with no buss leg next, is treated as mono.
    if (i + R > p.Count() || (R > 1 && TypeOf(p.Item(i + 1)->ChannelID) != kBussLegType)) R = 1;
    if (R == 1 || T == 1) {
      // A mono preset is copied to every member of a wide target, while a mono target takes the
      // main snapshot alone.
      const int members = T == 1 ? 1 : X.GetMultiCount();
      for (int k = 0; k < members; ++k) {
        tChannel* m = X.GetMultiMember(k);
        ModuleRecall(i, m ? *m : X);
      }
      return;
    }
    auto onto = [&](int32_t snapshot, int member) {
      // Snapshots beyond the target's width are dropped.
      if (member >= T) return;
      if (tChannel* m = X.GetMultiMember(member)) ModuleRecall(snapshot, *m);
    };
    for (int k = 0; k < R; ++k) {
      const int32_t s = i + k;
      // k ^ 3 exchanges 1 and 2, which happens when just one side is three wide. From three onto
      // two, snapshot 2 lands on member 1, and snapshot 1 is aimed at member 2 and dropped.
      if (k == 1 || k == 2)
        onto(s, (R == 3) != (T == 3) ? k ^ 3 : k);
      else if (k == 3) {
        if (T == 6) {
          onto(s, 4);
          onto(s, 5);
        }
      } else if (k == 4)
        onto(s, 3);
      else if (k != 5)
        onto(s, k);
    }
  }

  // Copies the modules in scope into a scratch snapshot, matches that against the channel's
  // controllers and sets those that differ. The stored preset is never changed.
  void ModuleRecall(int32_t i, tChannel& Y) {
    const tChannelSnapshot& from = *p.Item(i);
    tChannelSnapshot part;
    part.ChannelID = from.ChannelID;
    bool nameDue = false;
    const uint8_t label = Y.LabelControl ? Y.LabelControl->ID.Module : 0;
    for (const tModuleSnapshot& m : from.ModuleSnapshots) {
      // The range test comes first because bitset::test throws for an index above 255.
      if (m.TypeID < 0 || m.TypeID > 255 || !scope.Modules.test(size_t(m.TypeID))) continue;
      part.ModuleSnapshots.push_back(m);
      // A mix taken from one aux lands on the aux it is recalled onto; the
      // stored preset keeps its own.
      if (p.MixPreset)
        for (tControllerSnapshot& r : part.ModuleSnapshots.back().Data) r.BandID = uint8_t(first.ChannelID());
      if (scope.Name && TypeOf(first.ChannelID()) != cgGraphicEQs && label != 0 && m.TypeID == label) nameDue = true;
    }
    // MatchControllers writes straight into this buffer, so it needs room for every record
    // beforehand; only the first n entries are valid afterwards.
    matched.resize(part.RecordCount());
    const size_t n = part.MatchControllers(Y, scope.Controllers, matched.data());
    for (size_t k = 0; k < n; ++k) {
      auto [c, value] = matched[k];
      // The name moves only as a whole, below.
      if (c->Lib && c->Lib->DataType == dtText) continue;
      // Both values are compared, so a controller whose output already matches but whose NextValue
      // does not is still set.
      if (c->OutputValue != value || c->NextValue != value) c->SetFromSnapshot(true, value);
    }
    // Reached only if the module carrying the channel's label was itself among those recalled.
    if (nameDue && from.ChannelTitle != Y.Title()) Y.SetChannelName(from.ChannelTitle, false, false, false);
  }

  const tPreset& p;
  tChannel& first;
  const tRecallScope& scope;
  uint16_t flags;
  // A member rather than a local, so its memory is reused from one channel to the next.
  std::vector<std::pair<tController*, float>> matched;
};

}  // namespace

void tPreset::Recall(tChannel& Channel, bool Input, bool Name, bool ControlGroups, uint16_t Flags) const {
  if (Count() == 0) return;
  const tRecallScope scope = RecallScopeFor(Channel, Input, Name, ControlGroups);
  tPresetRecall recall(*this, Channel, scope, Flags);
  recall.Distribute();
  // New source routes take effect first, then the gains land on the inputs
  // they now route.
  if (IsInputGroup(TypeOf(Channel.ChannelID())) && HasBit(scope.Controllers, mtInput, kInputRouteParameter) &&
      HasBit(scope.Controllers, mtInput, kAnalogGainParameter)) {
    // The second pass repeats everything, but ModuleRecall passes over controllers that already
    // hold their value.
    ProcessQueuedInputs();
    recall.Distribute();
  }
  // Offline, the operator sees that there is something to return from.
  if (ControlRoomModule && ControlRoomModule->EngineOfflineControl &&
      ControlRoomModule->EngineOfflineControl->OutputValue != 0 && ControlRoomModule->ReturnToAudioControl &&
      ControlRoomModule->ReturnToAudioControl->OutputValue == 0)
    ControlRoomModule->ReturnToAudioControl->SetOutputValue(true, true, 1);
}

void tPreset::Recall(tChannel& Channel) const {
  std::bitset<256> every;
  // Setting every bit includes the input route and the gain and trim entries, so RecallScopeFor
  // takes none of its narrowing branches for them.
  Recall(Channel, every.set());
}

void tPreset::Recall(tChannel& Channel, const std::bitset<256>& ModuleTypes) const {
  PresetRecallScope = ModuleTypes;
  // Names and control group assignments stay as they are on the target.
  Recall(Channel, true, false, false, 0);
}

// Mix presets fit aux outputs only and are refused for any normal recall. Other presets need the
// same type or one from the same family: a talkback input takes an input preset, a matrix output a
// group preset.
bool tPreset::ApplicableChannelType(uint8_t aTypeID, bool MixPresets) const {
  const uint8_t t = GetChannelType();
  if (MixPresets) return aTypeID == cgAuxOutputs && (t == cgInputs1 || t == cgGroupOutputs) && MixPreset;
  if (MixPreset) return false;
  if (aTypeID == t) return true;
  auto inputs = [](uint8_t x) { return x == cgInputs1 || x == cgTalkbackInput; };
  auto outputs = [](uint8_t x) { return x == cgAuxOutputs || x == cgGroupOutputs || x == cgBussLegs || x == cgMatrixOutputs; };
  return (inputs(aTypeID) && inputs(t)) || (outputs(aTypeID) && outputs(t));
}

uint8_t tPreset::GetChannelType() const {
  if (Count() > 0) return ChannelTypeClass(TypeOf(Item(0)->ChannelID));
  // Without snapshots the type can only come from the FX resource; 0 means the preset has no type.
  return FXResource != 0 ? kFXChannelType : 0;
}

// Compares labels and time, not the snapshots beyond their number. The lock flag tested is this
// preset's own, so a factory preset matches a copy with another time, but not necessarily the
// other way round.
bool tPreset::SameAs(const tPreset& Other) const {
  return Count() == Other.Count() && (TimeStored == Other.TimeStored || LockFlag == presetlock::Factory) &&
         Name == Other.Name && GroupName == Other.GroupName && Notes == Other.Notes;
}

tPresetsList::tPresetsList() : tKXObjectList<tPreset>(kLibraryCapacity, "PresetsList") {}

tPresetsList::tPresetsList(tKXStream& S) : tPresetsList() { Load(S); }

void* tPresetsList::LoadItem(tKXStream& S) {
  S.CheckObjectID(oid::Preset, "PresetsList");
  return new tPreset(S);
}

void tPresetsList::StoreItem(tKXStream& S, void* Item) {
  S.WriteObjectID(oid::Preset);
  static_cast<tPreset*>(Item)->Store(S);
}

// Null for an index out of range, which covers the -1 that the PresetIndex hook gives for no
// preset.
tPreset* tPresetsList::Preset(int32_t Index) const { return Index >= 0 && Index < Count() ? Item(Index) : nullptr; }

// The list takes the new preset, and the returned pointer is for use only. The matrix input test
// comes first, so on that channel the mono and mix flags are ignored.
tPreset* tPresetsList::CreatePreset(tChannel& Channel, const std::string& GroupName, bool ForceMono, bool IsMixPreset) {
  tPreset* p;
  if (Channel.ChannelID() == ChannelIDOf(cgMatrixInputs, 0)) {
    // A matrix input preset always covers all matrix inputs.
    p = tPreset::Create(Channel, ConsoleRec.nMatrixInputs, false);
  } else if (IsMixPreset) {
    // The low byte of the channel ID is the aux's number and serves as the band of the sends.
    p = tPreset::CreateMix(mtAuxSend, uint8_t(Channel.ChannelID()));
    p->Name = (Channel.Title() + " mix").substr(0, kMaxName);
  } else {
    p = tPreset::Create(Channel, 1, ForceMono);
  }
  p->GroupName = GroupName.substr(0, kMaxName);
  Add(p);
  // A mix describes other channels' sends, so it does not become this channel's current preset.
  if (!IsMixPreset) Channel.DataRec.Preset = p;
  return p;
}

void tPresetsList::MergeFrom(tPresetsList& Loaded) {
  const int32_t held = Count();
  // Runs backwards because FreeItem closes the gap, which would make a forward loop skip the next
  // preset. Only presets held before the merge are compared, so two equal ones within Loaded both
  // stay.
  for (int32_t i = Loaded.Count() - 1; i >= 0; --i) {
    tPreset* p = Loaded.Item(i);
    bool drop = p->LockFlag == presetlock::Factory || IsOldFXResource(p->FXResource);
    for (int32_t k = 0; !drop && k < held; ++k) drop = Item(k)->SameAs(*p);
    if (drop) Loaded.FreeItem(p);
  }
  while (Loaded.Count() > 0) {
    // The pointer is fetched before its entry is deleted, and the entry goes before Add, so the
    // two lists never hold the same preset. Loaded ends up empty.
    void* p = Loaded.Items(0);
    Loaded.Delete(0);
    Add(p);
  }
}

void EnsurePresetsList() {
  if (!PresetsList) PresetsList = std::make_unique<tPresetsList>();
}

// The hooks look up PresetsList on each call instead of keeping a pointer, so they follow a list
// that is replaced later and cope with none.
void InstallPresetLibrary() {
  EnsurePresetsList();
  ModelSnapshotHooks.PresetIndex = [](const tPreset* Preset) -> int32_t {
    if (!Preset || !PresetsList) return -1;
    return PresetsList->IndexOf(Preset);
  };
  ModelSnapshotHooks.PresetAt = [](int32_t Index) { return PresetsList ? PresetsList->Preset(Index) : nullptr; };
  // Scratch copies: a multi's legs take the main channel's settings, the
  // OmniSolo the solo buss's, as mono channels.
  ModelSnapshotHooks.TakePreset = [](tChannel* Channel) { return Channel ? tPreset::Create(*Channel) : nullptr; };
  ModelSnapshotHooks.RecallPreset = [](tPreset* Preset, tChannel* Channel, const std::bitset<256>& ModuleScope,
                                       uint16_t Flags) {
    if (!Preset || !Channel) return;
    // Must precede the recall, which reads its module types from this global.
    PresetRecallScope = ModuleScope;
    Preset->Recall(*Channel, true, false, false, Flags);
  };
  // For presets from TakePreset, which are in no list. One owned by PresetsList must not be passed
  // here, or the list would keep a dangling pointer.
  ModelSnapshotHooks.FreePreset = [](tPreset* Preset) { delete Preset; };
}

// Starts at one more than the number of groups and ignores case: with "Group 3" and "drums" it
// tries 3, finds it used and returns "group 4". Lower numbers left free are not filled.
std::string FirstFreeGroupName(const std::vector<std::string>& Groups) {
  auto used = [&](const std::string& g) {
    return std::any_of(Groups.begin(), Groups.end(),
                       [&](const std::string& x) { return LowerCase(x) == LowerCase(g); });
  };
  int n = int(Groups.size()) + 1;
  while (used("group " + std::to_string(n))) ++n;
  return "group " + std::to_string(n);
}
