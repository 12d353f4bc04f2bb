#include "console/sessions/PartialLoad.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/sessions/SessionFile.h"
#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/RackTable.h"
#include "screens/io/model/IOStore.h"
#include "snapshots/ConsoleSnapshot.h"

tSaveLoadFilter SaveLoadFilter;
bool PartialLoadPending = false;

namespace {
// The channel types whose channels a partial load takes by range.
bool RangedType(int T) { return (T >= 1 && T <= 4) || (T >= 15 && T <= 17); }
// Socket channels of the racks: inputs, then outputs.
bool RackSocketType(int T) { return T >= 27 && T <= 126; }
// A multi channel's member selection survives the recall of its values.
constexpr uint8_t kFaderModule = 12;
constexpr uint8_t kMultiParameter = 231;

// The socket group lists and the groups' names as section 201 holds them,
// read aside: nothing changes until the whole section has been read.
struct tStoredSocketGroups {
  tSocketGroupList Inputs, Outputs;
  std::vector<tGroup::tStoredHeading> Groups;
};

// Reads the head of the console section: both socket group lists, then
// every group's type and name. A group's channels are read past as the
// console reads them, so the reader keeps its place behind a group output
// that carries its feed matrix. The processing group is stored as a group
// is, under its own object ID.
tStoredSocketGroups ReadSocketGroups(tKXStream& S) {
  S.CheckObjectID(oid::Console, "Console");
  tStoredSocketGroups stored;
  stored.Inputs.LoadFromStream(S);
  stored.Outputs.LoadFromStream(S);
  const int32_t n = S.ReadValue<int32_t>();
  if (n < 0) throw EInOutError("Invalid Console list: count " + std::to_string(n));
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t id = S.ReadObjectID();
    if (id != oid::ChannelGroup && id != oid::PivexGroup)
      throw EInOutError("Invalid Console object: " + std::to_string(id) + " read instead of 202 or 209",
                        oid::ChannelGroup + 1000);
    stored.Groups.push_back(tGroup::SkipStored(S));
  }
  return stored;
}

// The stored lists replace the console's; a rack's socket group that the
// console lacks gets its blocks, and every socket group found takes its
// stored name.
void ApplySocketGroups(tStoredSocketGroups& Stored) {
  InputSocketGroups = std::move(Stored.Inputs);
  OutputSocketGroups = std::move(Stored.Outputs);
  if (!TheConsole) return;
  for (const tGroup::tStoredHeading& g : Stored.Groups) {
    if (g.ID <= cgInternalSources) continue;
    if (!tConsole::FindGroup(g.ID)) TheConsole->AddSocketPort(g.ID < cgRackOutputs ? g.ID - cgRackInputs : g.ID - cgRackOutputs);
    if (tGroup* found = tConsole::FindGroup(g.ID)) found->Name = g.Name.substr(0, 31);
  }
  // The socket channels find their entries in the new lists.
  RenumberSocketGroups();
}

tController* MultiController(tChannel& Ch) {
  for (int32_t m = 0; m < Ch.Count(); ++m)
    if (tModule* mod = Ch.Module(m))
      for (int32_t k = 0; k < mod->Count(); ++k)
        if (tController* c = mod->Controller(k); c && c->ID.Module == kFaderModule && c->ID.Parameter == kMultiParameter)
          return c;
  return nullptr;
}
}  // namespace

bool tSaveLoadFilter::Has(int e) const { return e >= loadel::First && e <= loadel::Last && Elements[size_t(e - loadel::First)]; }

void tSaveLoadFilter::Add(int e) {
  if (e >= loadel::First && e <= loadel::Last) Elements.set(size_t(e - loadel::First));
}

void tSaveLoadFilter::Remove(int e) {
  if (e >= loadel::First && e <= loadel::Last) Elements.reset(size_t(e - loadel::First));
}

bool tSaveLoadFilter::AnyOf(int Lo, int Hi) const {
  for (int e = Lo; e <= Hi; ++e)
    if (Has(e)) return true;
  return false;
}

bool tSaveLoadFilter::InRange(int Group, int n) const {
  if (Group < 1 || Group > kRangeGroups) return false;
  const auto& r = Ranges[size_t(Group - 1)];
  return n >= r[0] && n <= r[1];
}

int PartialLoadChannels(const std::string& FileName, std::string* ErrorText) {
  // Everything is read before anything is applied: a file that fails part
  // way leaves the racks, the lists and the channels as they were.
  std::vector<tRackRec> racksBefore(RackTable, RackTable + kRackCount);
  const uint16_t versionBefore = SessionFileVersion;
  const uint8_t typeBefore = SessionFileConsoleType;
  const bool sessionBefore = SessionState.IsSession;
  const uint8_t flagsBefore = SessionState.HeaderFlags;
  try {
    tKXStream S(FileName, kxRead);
    uint8_t kind = fkind::Detect, type = 0;
    tFileHeaderRec H;
    if (const int r = ReadFileHeader(S, kind, type, H); r != sesres::Ok) return r;
    SessionFileVersion = H.BuildNumber;
    SessionFileConsoleType = type;
    SessionState.IsSession = kind == fkind::Session;
    SessionState.HeaderFlags = ConsoleRecFromBytes(H.ConsoleRecBytes).ExtensionsUsed;
    const bool audioIO = SaveLoadFilter.Has(loadel::AudioIO);
    std::unique_ptr<tDataList> hdsdi;
    std::optional<tStoredSocketGroups> groups;
    std::optional<tConsoleSnapshot> snapshot;
    try {
      if (audioIO) {
        if (const int i = SectionIndex(stag::RackTable, H)) {
          S.Seek(H.Offsets[size_t(i)], sys::TSeekOrigin::soBeginning);
          S.SetReadLimit(H.Offsets[size_t(i + 1)]);
          LoadRackTable(S, ConsoleRec.SampleFrequency >= 96000.0f, H.BuildNumber);
        }
        if (const int i = SectionIndex(stag::HDSDI, H)) {
          S.Seek(H.Offsets[size_t(i)], sys::TSeekOrigin::soBeginning);
          S.SetReadLimit(H.Offsets[size_t(i + 1)]);
          S.CheckObjectID(oid::HDSDIList, "HDSDI list");
          hdsdi = NewHDSDIList();
          hdsdi->Load(S);
        }
        if (const int i = SectionIndex(stag::Console, H)) {
          S.Seek(H.Offsets[size_t(i)], sys::TSeekOrigin::soBeginning);
          // Every section is read within its own bytes only.
          S.SetReadLimit(H.Offsets[size_t(i + 1)]);
          groups = ReadSocketGroups(S);
        }
      }
      if (const int i = SectionIndex(stag::SessionSnapshot, H); i != 0 && TheConsole) {
        S.Seek(H.Offsets[size_t(i)], sys::TSeekOrigin::soBeginning);
        S.SetReadLimit(H.Offsets[size_t(i + 1)]);
        S.CheckObjectID(oid::SessionSnapshot, "SessionSnapshot");
        snapshot.emplace(S);
      }
    } catch (...) {
      std::copy(racksBefore.begin(), racksBefore.end(), RackTable);
      throw;
    }
    if (hdsdi) IOStore.HDSDIList = std::move(hdsdi);
    if (groups) ApplySocketGroups(*groups);
    if (!snapshot) return sesres::Ok;
    tControllerScope everything;
    for (auto& set : everything) set.fill(0xFF);
    for (const tChannelSnapshot& c : snapshot->Channels) {
      const int T = c.ChannelID >> 8;
      const int n = (c.ChannelID & 0xFF) + 1;
      const bool take = (RangedType(T) && SaveLoadFilter.Has(loadel::First + T) && SaveLoadFilter.InRange(T, n)) ||
                        (RackSocketType(T) && audioIO);
      if (!take) continue;
      tChannel* ch = TheConsole->FindChannelID(c.ChannelID);
      if (!ch) continue;
      tController* multi = MultiController(*ch);
      const float multiValue = multi ? multi->NextValue : 0;
      if (c.StereoMode == 1 && ch->StereoMode() != 1) ch->SwitchStereoMode(1);
      c.Recall(*ch, everything);
      if (multi) multi->NextValue = multiValue;
      if (c.StereoMode != 0 && ch->StereoMode() != c.StereoMode) ch->SwitchStereoMode(c.StereoMode);
    }
    return sesres::Ok;
  } catch (const std::exception& e) {
    SessionFileVersion = versionBefore;
    SessionFileConsoleType = typeBefore;
    SessionState.IsSession = sessionBefore;
    SessionState.HeaderFlags = flagsBefore;
    if (ErrorText) *ErrorText = e.what();
    return FileErrorCode(e);
  }
}
