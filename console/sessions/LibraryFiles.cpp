/*
 * Keeps one list per file: the writers pass SaveLibrary a callback that stores an object ID and
 * then the list, and the readers share ReadPresetsLibrary, which builds a new list aside. A load
 * hands that list to ApplyLoadedPresets once the read has succeeded, while a count looks through
 * it and drops it. Exceptions become a warning and, apart from the archive mark, a result code.
 * The mark is set by changing one byte in a copy of the whole file held in memory.
 */
#include "console/sessions/LibraryFiles.h"

#include <filesystem>
#include <memory>

#include "console/sessions/SessionFile.h"
#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/Console.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/modules/MonitorSources.h"
#include "screens/processing/model/Presets.h"

namespace {

// Where the archive mark sits in a 456-byte header: in the console record.
constexpr int kArchiveAt = 36 + 101;
constexpr const char* kOlderHeader =
    "File Format Superceded\r\nCannot set older files to be archived\r\n Please load and resave this file before "
    "archiving";
constexpr const char* kArchiveError = "Archive Error\r\n";
// Channel types by the counter they count in.
constexpr uint8_t kFXChannelType = 14;

void ShowWarningText(const std::string& Text) {
  if (ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning(Text, 0, nullptr);
}

int SaveLibrary(const std::string& FileName, uint8_t Tag, const std::function<void(tKXStream&)>& Body) {
  try {
    WriteSingleSectionFile(FileName, fkind::Library, Tag, Body);
    return sesres::Ok;
  } catch (const std::exception& e) {
    ShowWarningText(e.what());
    return FileErrorCode(e);
  }
}

// Opens a preset library and reads its list after the header's checks.
int ReadPresetsLibrary(const std::string& FileName, tFileHeaderRec& H, std::unique_ptr<tPresetsList>& Loaded) {
  tKXStream S(FileName, kxRead);
  uint8_t kind = fkind::Library, type = 0;
  if (const int r = ReadFileHeader(S, kind, type, H); r != sesres::Ok) return r;
  // Set after the header was accepted and before the list is built, so a refused file leaves the
  // version as it was.
  SessionFileVersion = H.BuildNumber;
  S.Seek(H.Offsets[1], sys::TSeekOrigin::soBeginning);
  S.CheckObjectID(oid::PresetsList, "PresetsList");
  Loaded = std::make_unique<tPresetsList>(S);
  return sesres::Ok;
}

}  // namespace

int SaveLibraryFile(const std::string& FileName) {
  EnsurePresetsList();
  return SaveLibrary(FileName, stag::Presets, [](tKXStream& S) {
    // ReadPresetsLibrary checks for this ID before it builds the list, so it must come first in
    // the section.
    S.WriteObjectID(oid::PresetsList);
    PresetsList->Store(S);
  });
}

int SaveLibraryFileOfList(const std::string& FileName) {
  return SaveLibrary(FileName, stag::Speakers, [](tKXStream& S) {
    S.WriteObjectID(oid::SpeakersList);
    SpeakersList().Store(S);
  });
}

int LoadPresetsLibrary(const std::string& FileName) {
  try {
    tFileHeaderRec H;
    std::unique_ptr<tPresetsList> loaded;
    if (const int r = ReadPresetsLibrary(FileName, H, loaded); r != sesres::Ok) return r;
    ApplyLoadedPresets(std::move(loaded), H.BuildNumber);
    return sesres::Ok;
  } catch (const std::exception& e) {
    ShowWarningText(e.what());
    return FileErrorCode(e);
  }
}

int CountLibraryPresets(const std::string& FileName, tFileHeaderRec& Header, std::array<uint16_t, 5>& Counts) {
  // Cleared before the file is opened, so a refused or unreadable file gives five zeros.
  Counts.fill(0);
  try {
    std::unique_ptr<tPresetsList> loaded;
    if (const int r = ReadPresetsLibrary(FileName, Header, loaded); r != sesres::Ok) return r;
    for (int32_t i = 0; i < loaded->Count(); ++i) {
      const tPreset* p = loaded->Item(i);
      // The high byte of the first item's channel ID is the type: 0x0503 gives 5 and counts under
      // index 1. A preset without items counts as an effect.
      const uint8_t type = p->Count() > 0 ? uint8_t(p->Item(0)->ChannelID >> 8) : kFXChannelType;
      int counter = -1;
      if (type == 1)
        counter = 0;
      else if (type == 5 || type == 6 || type == 16)
        counter = 1;
      else if (type == 17)
        counter = 2;
      else if (type == 15)
        counter = 3;
      else if (type == kFXChannelType)
        counter = 4;
      // Types outside the five groups keep -1 and are left out, so the counts can add up to less
      // than the list holds.
      if (counter >= 0) ++Counts[size_t(counter)];
    }
    return sesres::Ok;
  } catch (const std::exception& e) {
    ShowWarningText(e.what());
    return FileErrorCode(e);
  }
}

uint8_t SetArchiveMark(const std::string& FileName, uint8_t Value) {
  try {
    const auto stamp = std::filesystem::last_write_time(FileName);
    std::string bytes;
    tFileHeaderRec H;
    {
      // The inner block closes the reader before the same file name is written below.
      tKXStream S(FileName, kxRead);
      uint8_t kind = FileName.find(".pre") != std::string::npos ? fkind::Library : fkind::Detect;
      uint8_t type = 0;
      ReadFileHeader(S, kind, type, H);
      bytes.resize(size_t(S.Size()));
      S.Seek(0, sys::TSeekOrigin::soBeginning);
      S.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    }
    if (H.HeaderSize != tFileHeaderRec::kStoredSize || bytes.size() < size_t(tFileHeaderRec::kStoredSize)) {
      if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(kOlderHeader, 0, nullptr);
      return Value;
    }
    // Offset 36 + 101 = 137 lies inside the buffer because the test above refused anything shorter
    // than a stored header.
    bytes[kArchiveAt] = char(Value);
    // The whole file goes through a new file, so a failure cannot leave a
    // session with a half-written header.
    tKXStream out(FileName, kxCreate);
    out.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    out.Close();
    // Set after Close, as writing gives the file a new time; the stamp was taken before the file
    // was touched.
    std::filesystem::last_write_time(FileName, stamp);
  } catch (const std::exception& e) {
    ShowWarningText(std::string(kArchiveError) + e.what());
  }
  return Value;
}
