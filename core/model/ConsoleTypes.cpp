/*
 * Turns a console type number and a folder into the program-wide paths, names and file signatures
 * that the rest of the model reads. SetConsoleType is the hub: it fills the folder and session
 * paths first, then takes the table row of the type for the remaining names and stamps the row's
 * code into the four signatures. Form placements depend on it having run with a type other than 0,
 * because they do nothing while ConsoleIniFile is empty. The type lookups and channel maxima read
 * constant tables instead, so they work before it. The remaining routines keep the session-changed
 * flags, the auto-save countdown and the wording of captions.
 */
#include "core/model/ConsoleTypes.h"

#include <algorithm>
#include <cctype>

#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/ModelHooks.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"

namespace {

// Rows below 14 are the maker's earlier models, which this program never
// selects; only the code column of rows 14 to 25 is read for other types.
const tConsoleTypeNames kNoConsole{"", "", "", "", "", ""};
// The position in this array is the console type, so a row may not be moved or dropped. Codes need
// not be unique: types 15 and 17 both carry "MV8".
const tConsoleTypeNames kConsoleTypeNames[kConsoleTypeCount] = {
    kNoConsole, kNoConsole, kNoConsole, kNoConsole, kNoConsole, kNoConsole, kNoConsole,
    kNoConsole, kNoConsole, kNoConsole, kNoConsole, kNoConsole, kNoConsole, kNoConsole,
    /* 14 */ {"MV7.ini", "MV7.mon", "", "MV7", "MV7", "MV7"},
    /* 15 */ {"MV8.ini", "MV8.mon", "", "MV8", "MV8", "MV8"},
    /* 16 */ {"MV9.ini", "MV9.mon", "", "MV9", "MV9", "MV9"},
    /* 17 */ {"MV8B.ini", "MV8B.mon", "", "MV8B", "MV8 B", "MV8"},
    /* 18 */ {"MV9B.ini", "MV9B.mon", "", "MV9B", "MV9 B", "MV9"},
    /* 19 */ {"MV5.ini", "MV5.mon", "", "MV5", "MV5", "MV5"},
    /* 20 */ {"MV5B.ini", "MV5B.mon", "", "MV5B", "MV5 B", "MV5"},
    /* 21 */ {"MVT.ini", "MVT.mon", "", "MVT", "MV Theatre", "MVT"},
    /* 22 */ {"MVC.ini", "MVC.mon", "", "MVC", "MV Compact", "MVC"},
    /* 23 */ {"Tarsine3.ini", "Tarsine3.mon", "", "Tarsine3", "Tarsine3", "Tr3"},
    /* 24 */ {"Tarsine5.ini", "Tarsine5.mon", "", "Tarsine5", "Tarsine5", "Tr5"},
    /* 25 */ {"Tarsine2.ini", "Tarsine2.mon", "", "Tarsine2", "Tarsine2", "Tr2"},
};

std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

tFileSignature MakeSignature(const char* ext) {
  tFileSignature s{};
  // With a four-character ext the pieces add up to 26 bytes: 6 for the name, 5 blanks, 3 blanks
  // for the code at bytes 11 to 13, then 12 more. The zero at byte 26 fills the array, so a longer
  // piece would shift the later fields and could run past the end.
  const std::string text = std::string("Kelvra") + "     " + "   " + " " + ext + " " + "v" + "J" +
                           "   " + "\r";
  std::copy(text.begin(), text.end(), s.begin());
  s[26] = 0;
  return s;
}

// Channel maxima: rows 4 to 19, console types 14 to 25, variants 0 and 1.
// Only the console program's own type is filled; the other models are not
// served by this program.
constexpr int kFirstTableRow = 4;
constexpr int kLastTableRow = 19;
using tMaximaRow = std::array<uint16_t, kLastTableRow - kFirstTableRow + 1>;
constexpr tMaximaRow kTarsine5Maxima = {
    511,  // 4 input channels (types 1 to 4)
    256,  // 5 aux outputs
    256,  // 6 group outputs
    0,    // 7 busses
    1,    // 8 monitoring
    3,    // 9 talkback outputs
    36,   // 10 control groups
    2,    // 11 solo
    1,    // 12 talkback input
    0,    // 13 soft channels
    48,   // 14 FX
    48,   // 15 matrix inputs
    48,   // 16 matrix outputs
    48,   // 17 graphic EQ
    255,  // 18 multis
    0,    // 19 video link
};

}  // namespace

std::string ConsoleFolder;
std::string StartupSessionFile;
std::string LastSessionFile;
std::string ConsoleDrive;
uint8_t ConsoleType = 0;
std::string ConsoleIniFile;
std::string MonFile;
std::string PresetFile;
std::string BootFile;
std::string ConsoleShortName;
std::string ConsoleName;

tFileSignature ConsoleFileSignature = MakeSignature(".CON");
tFileSignature SessionFileSignature = MakeSignature(".SES");
tFileSignature MixFileSignature = MakeSignature(".MIX");
tFileSignature LibraryFileSignature = MakeSignature(".LIB");

bool SessionChanged = false;
bool UnsavedMarker = false;
int AutoSaveCountdown = 0;
int AutoSaveTime = 10;
bool AutoSave = false;
std::string SnapshotTerm = "Snapshot";
bool TheatreMode = false;
bool AutoTalkRemoved = false;
bool MirrorConnected = false;

const tConsoleTypeNames& ConsoleTypeNames(int aConsoleType) {
  // A type outside the table yields the row of empty texts, not null pointers, so callers can
  // build strings from any field unchecked.
  if (aConsoleType < 0 || aConsoleType >= kConsoleTypeCount) return kNoConsole;
  return kConsoleTypeNames[aConsoleType];
}

std::string ConsoleCodeOfType(int aConsoleType) { return ConsoleTypeNames(aConsoleType).Code; }

uint8_t ConsoleTypeOfCode(const std::string& Code) {
  // The lowest type wins where models share a code: "MV8" gives 15, never 17. An empty code
  // matches no row here and gives 0.
  for (int t = kFirstConsoleType; t <= kLastConsoleType; ++t)
    if (Code == kConsoleTypeNames[t].Code) return uint8_t(t);
  return 0;
}

const tFileSignature& FileSignature(tFileSignatureKind Kind) {
  switch (Kind) {
    case fsConsole: return ConsoleFileSignature;
    case fsSession: return SessionFileSignature;
    case fsMix: return MixFileSignature;
    case fsLibrary: break;
  }
  // The library signature also answers for any value outside the enumeration. The result refers to
  // the global itself, so a later SetConsoleType shows through it.
  return LibraryFileSignature;
}

uint8_t FindConsoleTypeInFolder(const std::string& Folder) {
  for (int t = 2; t <= kLastConsoleType; ++t) {
    // Rows 2 to 13 have empty names and are skipped; otherwise the bare folder path would be
    // tested. If several programs lie in the folder, the lowest type is returned.
    const std::string program = ConsoleTypeNames(t).ShortName;
    if (!program.empty() && sys::FileExists(sys::IncludeTrailingPathDelimiter(Folder) + program))
      return static_cast<uint8_t>(t);
  }
  return 0;
}

void SetConsoleType(uint8_t aConsoleType, const std::string& Folder) {
  // 1. The folder keeps its real case on Linux; only the root keeps its
  // trailing separator.
  ConsoleFolder = Folder.empty() ? sys::ProgramFolder() : Folder;
  if (ConsoleFolder.size() > 1 && ConsoleFolder.back() == '/') ConsoleFolder.pop_back();
  if (ConsoleFolder.empty()) ConsoleFolder = "/";
  // The log lives in the console folder; link threads ask for it, so they
  // get a copy rather than the global.
  SetLogConsoleFolder([folder = ConsoleFolder] { return folder; });

  // 2.
  StartupSessionFile = ConsoleFolder + "/startup.ses";
  LastSessionFile = ConsoleFolder + "/" + "_session.ses";
  // The root of the path, as a drive root is on the console's own system.
  ConsoleDrive = "/";

  // 3.
  if (aConsoleType == 0) {
    // For type 0 the folder, session paths and log folder are already set, while the type, the
    // names and the signatures keep their previous values.
    if (MessageProc)
      MessageProc(
        "Cannot find Brennick or Kelvra console.\r\n\r\nPlease ensure this program is run "
        "from\r\nthe console's program folder.");
    return;
  }

  // 4.
  const tConsoleTypeNames& row = ConsoleTypeNames(aConsoleType);
  ConsoleType = aConsoleType;
  ConsoleIniFile = ConsoleFolder + "/" + row.IniName;
  MonFile = ConsoleFolder + "/" + row.MonName;
  // Swaps the four-character ".mon" ending for ".pre", so Tarsine5.mon gives Tarsine5.pre in the
  // same folder.
  PresetFile = MonFile.size() >= 4 ? MonFile.substr(0, MonFile.size() - 4) + ".pre" : ".pre";
  BootFile = ConsoleFolder + "/" + row.BootName;
  ConsoleShortName = Cut(row.ShortName, 31);
  ConsoleName = Cut(row.ModelName, 31);
  SetLogConsoleName(ConsoleName);

  // 5.
  const std::string code = Cut(std::string(row.Code) + "   ", 3);
  for (tFileSignature* s : {&ConsoleFileSignature, &SessionFileSignature, &MixFileSignature,
                            &LibraryFileSignature})
    std::copy(code.begin(), code.end(), s->begin() + 11);
}

uint16_t ConsoleTypeTableValue(int ChannelType, int aConsoleType, uint8_t Variant) {
  // Types 1 to 3 share the input row, so type 2 reads index 0 and gives 511, while type 14 reads
  // index 10 and gives 48. Variants 0 and 1 give the same value.
  if (ChannelType >= 1 && ChannelType < kFirstTableRow) ChannelType = kFirstTableRow;
  if (ChannelType < kFirstTableRow || ChannelType > kLastTableRow) return 0;
  if (aConsoleType < kFirstConsoleType || aConsoleType > kLastConsoleType || Variant > 1) return 0;
  if (aConsoleType != kTarsine5ConsoleType) return 0;
  return kTarsine5Maxima[size_t(ChannelType - kFirstTableRow)];
}

std::string FormPlacementKey(const std::string& FormName) {
  // Without an underscore find returns npos and the whole name is the key. "Mixer_1" and "Mixer_2"
  // both become "Mixer" and so share one saved placement.
  return FormName.substr(0, FormName.find('_'));
}

bool ReadFormPlacement(const std::string& FormName, int& Left, int& Top, int& Width,
                       int& Height, int& State) {
  if (ConsoleIniFile.empty()) return false;
  ini::TIniFile ini(ConsoleIniFile);
  return ReadWindowsEntry(ini, FormPlacementKey(FormName), Left, Top, Width, Height, State);
}

void WriteFormPlacement(const std::string& FormName, int Left, int Top, int Width, int Height,
                        int State) {
  if (ConsoleIniFile.empty()) return;
  ini::TIniFile ini(ConsoleIniFile);
  WriteWindowsEntry(ini, FormPlacementKey(FormName), Left, Top, Width, Height, State);
}

bool InputPending() { return ModelConsoleHooks.InputPending && ModelConsoleHooks.InputPending(); }

void SetSessionChanged(bool Changed) {
  SessionChanged = Changed;
  // The marker moves in only two cases: a change without a mirror sets it, and a reset with a
  // mirror clears it. The other two combinations leave it as it was.
  if (Changed && !MirrorConnected)
    UnsavedMarker = true;
  else if (!Changed && MirrorConnected)
    UnsavedMarker = false;
}

void SetAutoSaveCountdown(bool Force) {
  int seconds = 0;
  if (Force)
    seconds = 3;
  else if (AutoSave)
    seconds = AutoSaveTime * 60;
  // Converts seconds to ticks of 100 ms: a forced save gives 30, and an AutoSaveTime of 10 minutes
  // gives 6000. Force wins over the AutoSave switch; with neither, the countdown is 0.
  AutoSaveCountdown = seconds * 1000 / 100;
}

void ApplySnapshotWord(std::string& Caption) {
  static const std::string kWord = "snapshot";
  std::string out;
  size_t i = 0;
  while (i < Caption.size()) {
    // The length test keeps the comparison below from reading past the end of the caption.
    bool match = i + kWord.size() <= Caption.size();
    for (size_t k = 0; match && k < kWord.size(); ++k)
      match = std::tolower(static_cast<unsigned char>(Caption[i + k])) == kWord[k];
    if (match) {
      // The term goes to a separate string and the scan resumes after the matched word, so a term
      // that itself contains "snapshot" is not replaced again. With the term "Cue", "Snapshots"
      // becomes "Cues".
      out += SnapshotTerm;
      i += kWord.size();
    } else {
      out += Caption[i++];
    }
  }
  Caption = std::move(out);
}
