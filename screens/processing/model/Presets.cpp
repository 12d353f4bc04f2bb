#include "screens/processing/model/Presets.h"

#include <array>
#include <cmath>
#include <cstring>

#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"

std::unique_ptr<tPresetsList> PresetsList;

namespace {
constexpr size_t kMaxName = 31;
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

uint8_t ChannelTypeClass(uint8_t t) {
  if (t >= 1 && t <= 4) return 1;
  if (t >= 20 && t <= 23) return 20;
  return t;
}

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

tPreset::tPreset(tKXStream& S) : tPreset(1) {
  tKXList::Load(S);
  Name = S.StrRead().substr(0, kMaxName);
  GroupName = S.StrRead().substr(0, kMaxName);
  Notes = S.StrRead();
  std::array<uint8_t, kPresetBlockSize> b{};
  S.ReadLen(b.data(), uint16_t(b.size()));
  uint64_t bits = 0;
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
    if (Count() > 1 && Item(0)->StereoMode == Count() &&
        (TypeOf(Item(0)->ChannelID) == 5 || TypeOf(Item(0)->ChannelID) == 6) &&
        TypeOf(Item(1)->ChannelID) == kBussLegType)
      ChannelCount = 1;
  }
  float fx;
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

void* tPreset::LoadItem(tKXStream& S) {
  S.CheckObjectID(oid::ChannelSnapshot, "Preset");
  return new tChannelSnapshot(S);
}

void tPreset::StoreItem(tKXStream& S, void* Item) {
  S.WriteObjectID(oid::ChannelSnapshot);
  static_cast<const tChannelSnapshot*>(Item)->Store(S);
}

tPreset* tPreset::Create(const tChannel& Channel) {
  auto* p = new tPreset(1);
  auto* c = new tChannelSnapshot(Channel, true, false, true);
  // The channel's current preset is no part of the preset itself.
  c->ChannelPreset = -1;
  p->Add(c);
  p->Name = Channel.Title().substr(0, kMaxName);
  p->ChannelCount = 1;
  return p;
}

int tPreset::Recall(tChannel& Channel) const {
  if (Count() == 0) return 0;
  int n = 0;
  for (const tModuleSnapshot& m : Item(0)->ModuleSnapshots)
    for (const tControllerSnapshot& r : m.Data) {
      tController* c = Channel.FindController(tControlID(r.ParameterID, r.ModuleID, r.BandID, 0, 0));
      if (!c || !c->Lib || c->Lib->DataType == dtRoute || c->Lib->DataType == dtText) continue;
      if (c->OutputValue != r.Value || c->NextValue != r.Value) c->SetFromSnapshot(true, r.Value);
      ++n;
    }
  return n;
}

uint8_t tPreset::GetChannelType() const {
  if (Count() > 0) return ChannelTypeClass(TypeOf(Item(0)->ChannelID));
  return FXResource != 0 ? kFXChannelType : 0;
}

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

tPreset* tPresetsList::Preset(int32_t Index) const { return Index >= 0 && Index < Count() ? Item(Index) : nullptr; }

void tPresetsList::MergeFrom(tPresetsList& Loaded) {
  const int32_t held = Count();
  for (int32_t i = Loaded.Count() - 1; i >= 0; --i) {
    tPreset* p = Loaded.Item(i);
    bool drop = p->LockFlag == presetlock::Factory || IsOldFXResource(p->FXResource);
    for (int32_t k = 0; !drop && k < held; ++k) drop = Item(k)->SameAs(*p);
    if (drop) Loaded.FreeItem(p);
  }
  while (Loaded.Count() > 0) {
    void* p = Loaded.Items(0);
    Loaded.Delete(0);
    Add(p);
  }
}

void EnsurePresetsList() {
  if (!PresetsList) PresetsList = std::make_unique<tPresetsList>();
}
