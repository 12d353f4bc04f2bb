/*
 * Stores and loads the console's monitoring sources and speaker sets, and withdraws routes that
 * use a given channel or socket. Loading reads each speaker set in the order storing writes it, so
 * the two must change together; what is read also depends on SessionFileVersion, which has to be
 * set beforehand. The route searches change nothing themselves: they hand an index and route 0 to
 * the caller's commands. New speaker sets draw their IDs from the counter in the one list that
 * SpeakersList() returns.
 */
#include "core/modules/MonitorSources.h"

#include <algorithm>

#include "core/lib/KXStream.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/RackTable.h"

tToggleTable MonitoringToggles{};

namespace {

constexpr uint16_t kAudioSourceObjectID = 231, kSpeakersObjectID = 233;
constexpr size_t kShortName = 15;
// Builds from which a stored speaker set carries its delays, its pre-output
// routes, and routes in the channel types of today.
constexpr uint16_t kFirstBuildWithDelays = 604, kFirstBuildWithPreOutputs = 706, kFirstBuildWithNewChannelTypes = 900;
// A route's channel (or socket) ID is its upper half, the channel type the
// top byte.
constexpr uint8_t kFirstSocketGroup = 27;

// Only the top byte is replaced: 0x05020100 keeps 0x020100 and gets the type that
// ConvertOldChannelType returns for 5.
int32_t WithNewChannelType(int32_t Route) {
  const uint32_t r = uint32_t(Route);
  return int32_t((r & 0x00FFFFFFu) | uint32_t(ConvertOldChannelType(uint8_t(r >> 24))) << 24);
}

// A route leads nowhere, or to a channel of the console, or to a socket
// that has a type.
bool RouteValid(int32_t Route) {
  const uint16_t id = uint16_t(uint32_t(Route) >> 16);
  if (id == 0) return true;
  if (!TheConsole || !TheConsole->FindChannelID(id)) return false;
  // The upper byte of the ID is the type: 0x1A02 has type 26 and passes as a channel, 0x1B02 has
  // type 27 and needs a socket type as well.
  return (id >> 8) < kFirstSocketGroup || SocketType(id) != 0;
}

// Takes 16 bytes whatever the text: a length byte, then the characters, padded with zeros. A name
// of 20 characters is cut and stored with length 15.
void WriteShortString(tKXStream& s, const std::string& Text) {
  uint8_t b[kShortName + 1] = {};
  const size_t n = std::min(Text.size(), kShortName);
  b[0] = uint8_t(n);
  std::copy_n(Text.begin(), n, b + 1);
  s.WriteBuffer(b, sizeof b);
}
uint16_t RouteSocketID(int32_t Route) { return uint16_t(uint32_t(Route) >> 16); }
// Source or set 2 with leg or speaker 1 gives 2 x 65536 + 1 = 131073; both count from 0.
int32_t ElementIndex(int anItem, int anElement) { return int32_t(uint32_t(anItem) << 16 | uint32_t(anElement)); }

std::string ReadShortString(tKXStream& s) {
  uint8_t b[kShortName + 1];
  s.ReadBuffer(b, sizeof b);
  // The stored length is capped, so a length byte of 200 yields 15 characters and does not read
  // past the buffer.
  return std::string(reinterpret_cast<const char*>(b + 1), std::min<size_t>(b[0], kShortName));
}

}  // namespace

// ---- Sources ----

tSourcesList::tSourcesList() : tKXObjectList<tAudioSource>(16, "SourcesList") {}

void* tSourcesList::LoadItem(tKXStream& stream) {
  stream.CheckObjectID(kAudioSourceObjectID, "AudioSource");
  // The unique_ptr frees the source if loading throws; release then hands ownership to the caller
  // as a raw pointer.
  auto source = std::make_unique<tAudioSource>(0);
  source->Load(stream);
  return source.release();
}

void tSourcesList::StoreItem(tKXStream& stream, void* item) {
  auto* source = static_cast<tAudioSource*>(item);
  stream.WriteObjectID(kAudioSourceObjectID);
  source->Store(stream);
}

tAudioSource* tSourcesList::AudioSource(int anIndex) const {
  return anIndex >= 0 && anIndex < Count() ? Item(anIndex) : nullptr;
}

bool tSourcesList::ClearRoutes(uint16_t aSocketID, const tRouteCommand& SourceInputRoute) const {
  if (aSocketID == 0) return false;
  bool cleared = false;
  // By index: the command may reconnect the source while it is walked.
  for (int s = 0; s < Count(); ++s)
    for (int l = 0; l < Item(s)->Count(); ++l)
      if (RouteSocketID(Item(s)->Item(l)->SignalID) == aSocketID) {
        // Counts as cleared even when the command is empty; the caller then only learns that a leg
        // uses the socket.
        cleared = true;
        if (SourceInputRoute) SourceInputRoute(ElementIndex(s, l), 0);
      }
  return cleared;
}

// ---- Speaker sets ----

tSpeakers::tSpeakers(uint8_t aStereoMode)
    : StereoMode(aStereoMode),
      ID(++SpeakersList().LastAssignedID),
      SpeakerData(aStereoMode),
      SpeakerDelays(aStereoMode, 0.0f),
      PreOutputRoutes(aStereoMode, 0) {}

bool tSpeakers::InsertValid() const {
  return std::all_of(SpeakerData.begin(), SpeakerData.end(),
                     [](const tSpeakerRec& r) { return r.SendRoute != 0 && r.ReturnRoute != 0; });
}

// One index serves both vectors, so PreOutputRoutes must be as long as SpeakerData. A route of 0
// matches a speaker that has one of these routes unset.
bool tSpeakers::UsingOutput(int32_t aRoute) const {
  for (size_t i = 0; i < SpeakerData.size(); ++i)
    if (SpeakerData[i].OutputRoute == aRoute || SpeakerData[i].SendRoute == aRoute || PreOutputRoutes[i] == aRoute)
      return true;
  return false;
}

tSpeakersList::tSpeakersList() : tKXObjectList<tSpeakers>(8, "SpeakersList") {}

void tSpeakersList::Load(tKXStream& stream) {
  tKXList::Load(stream);
  uint8_t last[2] = {};
  stream.ReadLen(last, sizeof last);
  // Low byte first, as Store writes it: bytes 0x2C and 0x01 give 300.
  LastAssignedID = uint16_t(last[0] | last[1] << 8);
  // A new set must never take the ID of a loaded one.
  for (int i = 0; i < Count(); ++i) LastAssignedID = std::max(LastAssignedID, Item(i)->ID);
}

void tSpeakersList::Store(tKXStream& stream) {
  tKXList::Store(stream);
  const uint8_t last[2] = {uint8_t(LastAssignedID), uint8_t(LastAssignedID >> 8)};
  stream.WriteLen(last, sizeof last);
}

void* tSpeakersList::LoadItem(tKXStream& stream) {
  stream.CheckObjectID(kSpeakersObjectID, "Speakers");
  // The set's own ID comes from the stream: making it must not count a new
  // set of the console's list (this list may be a session being read).
  tSpeakersList& console = SpeakersList();
  const uint16_t saved = console.LastAssignedID;
  auto set = std::make_unique<tSpeakers>(0);
  console.LastAssignedID = saved;
  set->Name = ReadShortString(stream);
  set->StereoMode = stream.ReadValue<uint8_t>();
  set->ID = stream.ReadValue<uint16_t>();
  set->OnFlags = stream.ReadValue<uint8_t>();
  for (std::string& label : set->CalibratedLabel) label = ReadShortString(stream);
  for (float& level : set->CalibratedLevel) level = stream.ReadValue<float>();
  set->AssignedButton = stream.ReadValue<uint8_t>();
  // StereoMode doubles as the speaker count and sets the length of all three vectors: a mode of 6
  // reads 6 records of 18 bytes.
  const size_t n = set->StereoMode;
  set->SpeakerData.resize(n);
  for (tSpeakerRec& r : set->SpeakerData) {
    r.OutputRoute = stream.ReadValue<int32_t>();
    r.SendRoute = stream.ReadValue<int32_t>();
    r.ReturnRoute = stream.ReadValue<int32_t>();
    r.TrimLevel = stream.ReadValue<float>();
    r.SendSwitches = stream.ReadValue<uint8_t>();
    r.ReturnSwitches = stream.ReadValue<uint8_t>();
  }
  // Sets of older builds had no speaker delays, and then no pre-output
  // routes: nothing of them is stored.
  set->SpeakerDelays.assign(n, 0.0f);
  // A session of build 650 has delays but no pre-output routes; both vectors still get n entries,
  // because they are indexed in step with the speakers.
  if (SessionFileVersion >= kFirstBuildWithDelays)
    for (float& d : set->SpeakerDelays) d = stream.ReadValue<float>();
  set->PreOutputRoutes.assign(n, 0);
  if (SessionFileVersion >= kFirstBuildWithPreOutputs)
    for (int32_t& r : set->PreOutputRoutes) r = stream.ReadValue<int32_t>();
  if (TheConsole)
    for (size_t i = 0; i < n; ++i) {
      tSpeakerRec& r = set->SpeakerData[i];
      for (int32_t* route : {&r.OutputRoute, &r.SendRoute, &r.ReturnRoute, &set->PreOutputRoutes[i]}) {
        // Conversion comes before the check, because RouteValid looks up the ID that contains the
        // type byte. A route that fails is dropped, and the speaker itself stays.
        if (SessionFileVersion < kFirstBuildWithNewChannelTypes) *route = WithNewChannelType(*route);
        if (!RouteValid(*route)) *route = 0;
      }
    }
  return set.release();
}

// No vector length is written, so each vector must hold exactly StereoMode entries, or loading
// would take the following data from the wrong place.
void tSpeakersList::StoreItem(tKXStream& stream, void* item) {
  const auto* set = static_cast<const tSpeakers*>(item);
  stream.WriteObjectID(kSpeakersObjectID);
  WriteShortString(stream, set->Name);
  stream.WriteValue<uint8_t>(set->StereoMode);
  stream.WriteValue<uint16_t>(set->ID);
  stream.WriteValue<uint8_t>(set->OnFlags);
  for (const std::string& label : set->CalibratedLabel) WriteShortString(stream, label);
  for (float level : set->CalibratedLevel) stream.WriteValue<float>(level);
  stream.WriteValue<uint8_t>(set->AssignedButton);
  for (const tSpeakerRec& r : set->SpeakerData) {
    stream.WriteValue<int32_t>(r.OutputRoute);
    stream.WriteValue<int32_t>(r.SendRoute);
    stream.WriteValue<int32_t>(r.ReturnRoute);
    stream.WriteValue<float>(r.TrimLevel);
    stream.WriteValue<uint8_t>(r.SendSwitches);
    stream.WriteValue<uint8_t>(r.ReturnSwitches);
  }
  for (float d : set->SpeakerDelays) stream.WriteValue<float>(d);
  for (int32_t r : set->PreOutputRoutes) stream.WriteValue<int32_t>(r);
}

tSpeakers* tSpeakersList::Speakers(int anIndex) const {
  return anIndex >= 0 && anIndex < Count() ? Item(anIndex) : nullptr;
}

tSpeakers* tSpeakersList::FindAssignedSpeakers(int nSpeakerButton) const {
  // Button 0 marks an unassigned set; without this test a search for 0 would return the first set
  // that has no button.
  if (nSpeakerButton < 1 || nSpeakerButton > 3) return nullptr;
  for (int i = 0; i < Count(); ++i)
    if (Item(i)->AssignedButton == nSpeakerButton) return Item(i);
  return nullptr;
}

// Compares the whole route, leg included, where ClearRoutes looks only at the upper half.
bool tSpeakersList::UsingInsertReturn(int32_t aRoute) const {
  for (int i = 0; i < Count(); ++i)
    for (const tSpeakerRec& r : Item(i)->SpeakerData)
      if (r.ReturnRoute == aRoute) return true;
  return false;
}

bool tSpeakersList::ClearRoutes(uint16_t aSocketID, const tSpeakerRouteCommands& Commands) const {
  if (aSocketID == 0) return false;
  bool cleared = false;
  // Shared by the four kinds of route. A match counts even when its command is empty.
  auto clear = [&](int32_t Route, const tRouteCommand& Command, int32_t anIndex) {
    if (RouteSocketID(Route) != aSocketID) return;
    cleared = true;
    if (Command) Command(anIndex, 0);
  };
  for (int s = 0; s < Count(); ++s)
    for (size_t i = 0; i < Item(s)->SpeakerData.size(); ++i) {
      // Each command may rewrite the speaker: read every route afresh.
      const int32_t index = ElementIndex(s, int(i));
      clear(Item(s)->SpeakerData[i].SendRoute, Commands.InsertSend, index);
      clear(Item(s)->SpeakerData[i].ReturnRoute, Commands.InsertReturn, index);
      clear(Item(s)->SpeakerData[i].OutputRoute, Commands.Output, index);
      clear(Item(s)->PreOutputRoutes[i], Commands.PreOutput, index);
    }
  return cleared;
}

tSourcesList& SourcesList() {
  static tSourcesList list;
  return list;
}

tSpeakersList& SpeakersList() {
  // The tSpeakers constructor reaches its ID counter through here; building the list on the first
  // call means it exists whatever the order of static initialisation.
  static tSpeakersList list;
  return list;
}
