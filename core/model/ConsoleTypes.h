// The console type and everything it selects: the program folder and the
// file names derived from it, the model names, the console code in the
// signature of every saved file, the channel maxima of each model, the form
// placements kept in the console ini file, and the small session-state
// routines of the same unit. (The once-per-code overload message is the
// core library's, core/lib/Overload.h.)
//
// The globals are set on the GUI thread during start-up and only read
// afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/lib/Overload.h"

// The console program always runs as type 24; 0 means no console was found.
constexpr uint8_t kTarsine5ConsoleType = 24;
constexpr int kFirstConsoleType = 14;
constexpr int kLastConsoleType = 25;
constexpr int kConsoleTypeCount = 26;  // rows 0 to 25 of the name tables

// One row of the per-type name tables.
struct tConsoleTypeNames {
  const char* IniName;
  const char* MonName;
  const char* BootName;
  const char* ShortName;  // at most 15 characters
  const char* ModelName;
  const char* Code;       // exactly 3 characters
};
// Rows 0 to 25; rows that name no console have empty texts.
const tConsoleTypeNames& ConsoleTypeNames(int ConsoleType);
// The 3-character console code of a type, empty for a type without one.
std::string ConsoleCodeOfType(int ConsoleType);
// The first of the types 14 to 25 whose code is the given 3 characters; 0
// when none has it. A file's signature carries the code at byte 11.
uint8_t ConsoleTypeOfCode(const std::string& Code);

// Program globals set by SetConsoleType. Paths use "/"; the folder keeps its
// real case and has no trailing separator (the root "/" keeps it).
extern std::string ConsoleFolder;
extern std::string StartupSessionFile;
extern std::string LastSessionFile;
extern std::string ConsoleDrive;  // the root of the folder's path: "/"
extern uint8_t ConsoleType;
extern std::string ConsoleIniFile;
extern std::string MonFile;
extern std::string PresetFile;
extern std::string BootFile;
extern std::string ConsoleShortName;  // at most 31 characters
extern std::string ConsoleName;       // at most 31 characters

// The service tools' console type: the first type from 2 to 25 whose
// console program file lies in the folder; 0 when none does.
uint8_t FindConsoleTypeInFolder(const std::string& Folder);

// Fixes the console type, the program folder and the names derived from
// them. An empty Folder takes the program's own folder.
void SetConsoleType(uint8_t aConsoleType, const std::string& Folder);

// The 27-byte file signature templates of console, session, mix pass and
// library files. Bytes 11 to 13 hold the console code once SetConsoleType
// has run, three blanks before.
constexpr int kFileSignatureSize = 27;
using tFileSignature = std::array<uint8_t, kFileSignatureSize>;
enum tFileSignatureKind { fsConsole = 0, fsSession = 1, fsMix = 2, fsLibrary = 3 };
const tFileSignature& FileSignature(tFileSignatureKind Kind);
extern tFileSignature ConsoleFileSignature;  // ".CON"
extern tFileSignature SessionFileSignature;  // ".SES"
extern tFileSignature MixFileSignature;      // ".MIX"
extern tFileSignature LibraryFileSignature;  // ".LIB"

// The channel maximum of a channel type (1 to 19; types 1 to 4 share row 4)
// for a console type (14 to 25) and variant (0 or 1; the program reads 1).
// 0 outside the table.
uint16_t ConsoleTypeTableValue(int ChannelType, int aConsoleType, uint8_t Variant = 1);

// A form's saved placement in section "Windows" of the console ini file,
// keyed by the form name up to its first "_". Nothing happens while
// ConsoleIniFile is empty; the reader gives false and leaves its outputs
// alone when the key is missing.
bool ReadFormPlacement(const std::string& FormName, int& Left, int& Top, int& Width,
                       int& Height, int& State);
void WriteFormPlacement(const std::string& FormName, int Left, int Top, int Width, int Height,
                        int State);
// The key that a form's placement is kept under.
std::string FormPlacementKey(const std::string& FormName);

// Session state.
extern bool SessionChanged;
extern bool UnsavedMarker;       // the status text ends with " *" while set
extern int AutoSaveCountdown;    // tenths of a second
extern int AutoSaveTime;         // minutes
extern bool AutoSave;            // the automatic-save switch
extern std::string SnapshotTerm; // the word shown for "Snapshot"
// Theatre operation, fixed at start-up: the word for a snapshot is "Cue",
// channel sections carry scopes, the fader level lives in the theatre fader.
extern bool TheatreMode;
// The console offers no auto-talk: the talk panels hide their "auto" keys.
// Fixed at start-up; off unless the console's start sets it.
extern bool AutoTalkRemoved;
// Whether a console-network peer mirrors this console; the console network
// keeps it up to date whenever it recounts its connections.
extern bool MirrorConnected;

void SetSessionChanged(bool Changed);
void SetAutoSaveCountdown(bool Force);
// True when posted messages or input wait in the calling thread's queue.
// The message loop answers through ModelConsoleHooks.InputPending; without
// it nothing is ever pending.
bool InputPending();
// Replaces every "Snapshot" in a caption, ignoring case, by SnapshotTerm.
void ApplySnapshotWord(std::string& Caption);
