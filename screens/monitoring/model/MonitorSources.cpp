/*
 * Reads and writes the monitoring sources and speaker sets as stream records, and looks them up by
 * index, button or route. Each StoreItem writes its fields in exactly the order the matching
 * LoadItem reads them, so the two must change together. A new speaker set draws its ID from a
 * counter in the speakers list, while a loaded set takes the ID it was stored with. Both lists are
 * single objects made on first use.
 */
#include "screens/monitoring/model/MonitorSources.h"

#include <algorithm>

#include "core/lib/KXStream.h"

tToggleTable MonitoringToggles{};

namespace {

constexpr uint16_t kAudioSourceObjectID = 231, kSpeakersObjectID = 233;
constexpr size_t kShortName = 15;

// Always writes 16 bytes: the length, then up to 15 characters, the rest zero. "Main" gives 4, its
// four letters and 11 zeros; longer text is cut.
void WriteShortString(tKXStream& s, const std::string& Text) {
  uint8_t b[kShortName + 1] = {};
  const size_t n = std::min(Text.size(), kShortName);
  b[0] = uint8_t(n);
  std::copy_n(Text.begin(), n, b + 1);
  s.WriteBuffer(b, sizeof b);
}
std::string ReadShortString(tKXStream& s) {
  uint8_t b[kShortName + 1];
  s.ReadBuffer(b, sizeof b);
  // The stored length is capped at 15, so a damaged length byte cannot make this read past the
  // buffer.
  return std::string(reinterpret_cast<const char*>(b + 1), std::min<size_t>(b[0], kShortName));
}

}  // namespace

// ---- Sources ----

tSourcesList::tSourcesList() : tKXObjectList<tAudioSource>(16, "SourcesList") {}

void* tSourcesList::LoadItem(tKXStream& stream) {
  stream.CheckObjectID(kAudioSourceObjectID, "AudioSource");
  // Held by a unique_ptr until the end, so the source is freed if a read raises an error; release
  // then hands it to the caller.
  auto source = std::make_unique<tAudioSource>(0);
  source->Load(stream);
  source->SetDescription("AudioSource");
  source->StereoMode = stream.ReadValue<uint8_t>();
  source->Name = stream.StrRead().substr(0, kShortName);
  source->AssignedButton = stream.ReadValue<uint8_t>();
  return source.release();
}

void tSourcesList::StoreItem(tKXStream& stream, void* item) {
  auto* source = static_cast<tAudioSource*>(item);
  stream.WriteObjectID(kAudioSourceObjectID);
  source->Store(stream);
  // These three fields follow the source's own record, and the name is cut to 15 characters on
  // both ways.
  stream.WriteValue<uint8_t>(source->StereoMode);
  stream.StrWrite(source->Name.substr(0, kShortName));
  stream.WriteValue<uint8_t>(source->AssignedButton);
}

tAudioSource* tSourcesList::AudioSource(int anIndex) const {
  return anIndex >= 0 && anIndex < Count() ? Item(anIndex) : nullptr;
}

// ---- Speaker sets ----

tSpeakers::tSpeakers(uint8_t aStereoMode)
    : StereoMode(aStereoMode),
      ID(++SpeakersList().LastAssignedID),
      SpeakerData(aStereoMode),
      SpeakerDelays(aStereoMode, 0.0f),
      PreOutputRoutes(aStereoMode, 0) {}

// Every speaker needs both a send and a return route. A set with no speakers passes, as all_of is
// true for an empty range.
bool tSpeakers::InsertValid() const {
  return std::all_of(SpeakerData.begin(), SpeakerData.end(),
                     [](const tSpeakerRec& r) { return r.SendRoute != 0 && r.ReturnRoute != 0; });
}

// Compares output, send and pre-output routes, but not returns, which UsingInsertReturn covers.
// PreOutputRoutes must be at least as long as SpeakerData, since one index serves both. Route 0
// matches a speaker with an unset route.
bool tSpeakers::UsingOutput(int32_t aRoute) const {
  for (size_t i = 0; i < SpeakerData.size(); ++i)
    if (SpeakerData[i].OutputRoute == aRoute || SpeakerData[i].SendRoute == aRoute || PreOutputRoutes[i] == aRoute)
      return true;
  return false;
}

tSpeakersList::tSpeakersList() : tKXObjectList<tSpeakers>(8, "SpeakersList") {}

void* tSpeakersList::LoadItem(tKXStream& stream) {
  stream.CheckObjectID(kSpeakersObjectID, "Speakers");
  // The set's own ID comes from the stream, not from the list's count.
  const uint16_t saved = LastAssignedID;
  // Made with width 0, so its arrays are empty until the stored width is known.
  auto set = std::make_unique<tSpeakers>(0);
  LastAssignedID = saved;
  set->Name = ReadShortString(stream);
  set->StereoMode = stream.ReadValue<uint8_t>();
  set->ID = stream.ReadValue<uint16_t>();
  set->OnFlags = stream.ReadValue<uint8_t>();
  for (std::string& label : set->CalibratedLabel) label = ReadShortString(stream);
  for (float& level : set->CalibratedLevel) level = stream.ReadValue<float>();
  set->AssignedButton = stream.ReadValue<uint8_t>();
  // The width just read is also the number of entries in the three arrays that follow; no other
  // count is stored. A width of 6 means six speaker records, then six delays, then six pre-output
  // routes.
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
  set->SpeakerDelays.resize(n);
  for (float& d : set->SpeakerDelays) d = stream.ReadValue<float>();
  set->PreOutputRoutes.resize(n);
  for (int32_t& r : set->PreOutputRoutes) r = stream.ReadValue<int32_t>();
  return set.release();
}

// The arrays are written at their own lengths, but the loader sizes them by StereoMode. All three
// must therefore hold exactly StereoMode entries, or everything read after them is out of step.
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

// Numbers outside 1 to 3 give null even if a set holds that number. If two sets share a button,
// the first in the list wins.
tSpeakers* tSpeakersList::FindAssignedSpeakers(int nSpeakerButton) const {
  if (nSpeakerButton < 1 || nSpeakerButton > 3) return nullptr;
  for (int i = 0; i < Count(); ++i)
    if (Item(i)->AssignedButton == nSpeakerButton) return Item(i);
  return nullptr;
}

// Searches every speaker of every set, whether or not the set has a button.
bool tSpeakersList::UsingInsertReturn(int32_t aRoute) const {
  for (int i = 0; i < Count(); ++i)
    for (const tSpeakerRec& r : Item(i)->SpeakerData)
      if (r.ReturnRoute == aRoute) return true;
  return false;
}

tSourcesList& SourcesList() {
  static tSourcesList list;
  return list;
}

// Made on the first call, so the tSpeakers constructor can draw an ID from it at any time.
tSpeakersList& SpeakersList() {
  static tSpeakersList list;
  return list;
}
