/*
 * Holds the preset library, loads and stores its items, and swaps in a loaded library as a whole.
 * The item format is a tAudioSource's own record behind an object ID, with nothing added.
 */
#include "screens/monitoring/model/UpMixPresetsList.h"

#include <memory>
#include <utility>

#include "core/lib/KXStream.h"

namespace {

constexpr uint16_t kPresetObjectID = 231;
constexpr int32_t kLibraryCapacity = 16;

std::function<void()> LibraryReplaced;

}  // namespace

tUpMixPresetsList::tUpMixPresetsList() : tKXObjectList<tAudioSource>(kLibraryCapacity, "UpMixPresets") {}

void* tUpMixPresetsList::LoadItem(tKXStream& stream) {
  stream.CheckObjectID(kPresetObjectID, "UpMixPresets");
  auto preset = std::make_unique<tAudioSource>(0);
  preset->Load(stream);
  return preset.release();
}

void tUpMixPresetsList::StoreItem(tKXStream& stream, void* item) {
  stream.WriteObjectID(kPresetObjectID);
  static_cast<tAudioSource*>(item)->Store(stream);
}

tAudioSource* tUpMixPresetsList::Preset(int anIndex) const {
  return anIndex >= 0 && anIndex < Count() ? Item(anIndex) : nullptr;
}

tUpMixPresetsList& UpMixPresetsList() {
  static tUpMixPresetsList library;
  return library;
}

void ReplaceUpMixPresets(tUpMixPresetsList& Loaded) {
  tUpMixPresetsList& held = UpMixPresetsList();
  held.Clear();
  Loaded.CopyTo(held);
  // Both lists now hold the same presets, so Loaded must let go of them without freeing them.
  // Loaded must not be the library itself, which was emptied above.
  Loaded.AutoFree = false;
  Loaded.Clear();
  Loaded.AutoFree = true;
  if (LibraryReplaced) LibraryReplaced();
}

void SetUpMixPresetsReplaced(std::function<void()> Replaced) { LibraryReplaced = std::move(Replaced); }

const char* UpMixPresetTypeName(int aStereoMode) {
  static const char* const kNames[] = {"mono", "stereo", "LCR", "LCRS", "5.0", "5.1", "6.1", "7.1"};
  // Width 1 is at index 0, so width 6 gives "5.1".
  return aStereoMode >= 1 && aStereoMode <= 8 ? kNames[aStereoMode - 1] : "";
}
