// Library files: one stored list apart from any session, in the session
// container with the ".LIB" signature. The channel preset library goes to
// the console's preset file; the speaker sets go to the monitor file when a
// network peer asks for it. Also the readers that the session lists use of
// a library, and the archive mark of a session or library file.
//
// Every file is written through a new file beside the target that replaces
// it only when all was written and flushed: a failure leaves the old file
// and is shown to the operator. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct tFileHeaderRec;

// Writes the preset library. Result 0 or an error code (103 when the
// failure carried none); a failure shows a warning.
int SaveLibraryFile(const std::string& FileName);
// Writes the speaker sets. Result as SaveLibraryFile.
int SaveLibraryFileOfList(const std::string& FileName);
// Joins the file's presets to the preset library by the session loader's
// rules. Result 0, a header result (13, 14) or an error code; a failure is
// shown, and the library is then as it was.
int LoadPresetsLibrary(const std::string& FileName);
// Counts a preset library's presets by the channel type they were taken
// from: inputs; aux, group and matrix outputs; graphic EQs; matrix inputs;
// effects. Result as ReadFileHeader, or an error code (shown).
int CountLibraryPresets(const std::string& FileName, tFileHeaderRec& Header, std::array<uint16_t, 5>& Counts);
// Sets the archive mark of a session or library file (written through a
// new file; the file keeps its date and time). A file of an older header
// cannot be marked and the operator is told. Result: Value.
uint8_t SetArchiveMark(const std::string& FileName, uint8_t Value);
