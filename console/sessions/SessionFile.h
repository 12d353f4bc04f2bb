// The session file container shared by session, console, library and mix
// pass files: the 456-byte header (signature, build number, the console
// record, a table of up to 40 sections), the header reader every file
// operation calls first, and the session writer and loader.
//
// Saving is split in two so that the save thread only moves bytes: the GUI
// thread serialises the console into a memory image (BuildSessionImage),
// and any thread writes the image (WriteSessionImage) into a new file
// beside the target that then replaces it, so a failed save leaves the old
// file as it was. Loading runs on the GUI thread and either takes the whole
// file or leaves the running console as it was.
//
// Nothing here shows anything: every operation gives a result code and,
// where the operator must be told, a text; the main form shows it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "console/sessions/MixFiles.h"
#include "core/model/ConsoleRec.h"

class tKXStream;
class tPresetsList;
class tSnapshotList;

// ---- Result codes of the file operations ----
namespace sesres {
constexpr int Ok = 0;
constexpr int Unreadable = 13;        // bad signature, damaged table, unknown console code
constexpr int NotTaken = 14;          // format, build number or console model refused
constexpr int NoSystemCode = 103;     // a failure that carried no system or I/O code
constexpr int TooShort = 104;         // a file too short for its first section
constexpr int CannotOpen = 2;         // the file cannot be opened (title reader)
}  // namespace sesres

// ---- File kinds ----
namespace fkind {
constexpr uint8_t Detect = 0;   // the header reader decides between console and session
constexpr uint8_t Console = 1;  // ".CON"
constexpr uint8_t Session = 2;  // ".SES"
constexpr uint8_t Library = 3;  // ".LIB"
constexpr uint8_t Mix = 4;      // ".MIX"
}  // namespace fkind

// ---- Section tags (the stream's object IDs; 0 marks no section) ----
namespace stag {
constexpr uint8_t None = 0;
constexpr uint8_t Console = 201;
constexpr uint8_t AutoOptions = 204;
constexpr uint8_t AutoOptions2 = 205;
constexpr uint8_t PlayersList = 206;
constexpr uint8_t HDSDI = 207;
constexpr uint8_t GangScope = 208;
constexpr uint8_t CueList = 210;
constexpr uint8_t SessionSnapshot = 211;
constexpr uint8_t BankLayout = 212;
constexpr uint8_t AutoModes = 214;
constexpr uint8_t MonitorToggles = 217;
constexpr uint8_t Presets = 219;
constexpr uint8_t Locates = 221;
constexpr uint8_t SoftCommands = 225;
constexpr uint8_t LiveSecurity = 226;
constexpr uint8_t ConsoleOptions = 227;
constexpr uint8_t LayerNames = 228;
constexpr uint8_t CopyAudioPresets = 229;
constexpr uint8_t Sources = 232;
constexpr uint8_t Speakers = 234;
constexpr uint8_t CustomNames = 235;
constexpr uint8_t UpMixPresets = 236;
constexpr uint8_t SoloMixMatrix = 237;
constexpr uint8_t WavesRacks = 238;
constexpr uint8_t MixEditor = 240;
constexpr uint8_t AutoEvents = 241;
constexpr uint8_t MixPasses = 242;
constexpr uint8_t FaderBanks = 243;
constexpr uint8_t RackTable = 246;
constexpr uint8_t Notes = 247;
constexpr uint8_t Macros = 248;
constexpr uint8_t ChannelSets = 249;
constexpr uint8_t MidiDevices = 250;
constexpr uint8_t IODevices = 252;
}  // namespace stag

// The header in the current layout. Stored field by field (ToBytes /
// FromBytes); older layouts are converted by ReadFileHeader.
struct tFileHeaderRec {
  static constexpr int kStoredSize = 456;
  static constexpr int kOldSize = 328;
  static constexpr int kOldestSize = 256;
  static constexpr int kEntries = 40;

  std::array<uint8_t, 27> Signature{};
  uint16_t HeaderSize = kStoredSize;
  uint16_t BuildNumber = 0;
  std::array<uint8_t, tConsoleRec::kStoredSize> ConsoleRecBytes{};
  std::array<int32_t, kEntries> Offsets{};
  std::array<uint8_t, kEntries> Tags{};

  std::array<uint8_t, kStoredSize> ToBytes() const;
  static tFileHeaderRec FromBytes(const std::array<uint8_t, kStoredSize>& b);
};

// The console record's 123 stored bytes, field by field.
std::array<uint8_t, tConsoleRec::kStoredSize> ConsoleRecToBytes(const tConsoleRec& Rec);
tConsoleRec ConsoleRecFromBytes(const std::array<uint8_t, tConsoleRec::kStoredSize>& b);

// Reads and checks the header of a file opened at position 0. Kind: in the
// kind expected (fkind::Detect lets the reader choose console or session),
// out the kind detected. FileConsoleType receives the writing console's type
// (console and session files). Result 0, 13 or 14; never raises for a bad
// header, only for a stream that cannot be read at all.
int ReadFileHeader(tKXStream& S, uint8_t& Kind, uint8_t& FileConsoleType, tFileHeaderRec& Header);
// The index 1 to 39 of the first table entry with the tag, 0 when none.
int SectionIndex(uint8_t Tag, const tFileHeaderRec& Header);
// The byte size of that section, 0 when none.
int32_t SectionSize(uint8_t Tag, const tFileHeaderRec& Header);

// ---- Session state read by the rest of the program ----
struct tSessionState {
  std::string ConsoleTitle;   // carried from the file last loaded
  std::string SessionName;
  bool IsSession = false;     // the last file read or written was a session (kind 2)
  // A crash recovery is loading the session: the crash-recovery store's
  // values go onto the controls after the session's own.
  bool Recovering = false;
  // The last automation read took every event of its stream.
  bool AutomationComplete = true;
  // A session load replaces the console's channel presets instead of
  // keeping them (ini "LoadClearsPresets", or a peer's load that asks).
  bool LoadClearsPresets = false;
  // ExtensionsUsed of the header of the file being read (or read last):
  // with 8 set a group output's block is followed by its feed matrix.
  uint8_t HeaderFlags = 0;
};
extern tSessionState SessionState;

// ---- Writer ----
// A session serialised on the GUI thread, ready to be written by any
// thread. Dropping it writes nothing.
class tSessionImage {
public:
  tSessionImage(std::unique_ptr<tKXStream> Stream);
  ~tSessionImage();
  tSessionImage(const tSessionImage&) = delete;
  tSessionImage& operator=(const tSessionImage&) = delete;
  // The image's bytes (the whole file).
  std::string Bytes() const;
  std::unique_ptr<tKXStream> Stream;
  // The mix pass files to copy once the image has been written.
  std::optional<tMixPassCopy> MixPassCopy;
};

// Serialises the running console and every list of the session, in the
// format's order, as a file of the kind (1 or 2) for the target name.
// CurrentFile is the session file the console holds now: with dynamic
// automation its mix pass files follow the session to the new name once
// the file has been written. GUI thread. Raises on failure (nothing is
// written then). Sets the session flag and, in the live console record,
// Archive 2 -> 0 and ExtensionsUsed = 8 + 16. CueStored, when given,
// hears after each cue of the cue list the step the save's progress moves
// on by.
std::unique_ptr<tSessionImage> BuildSessionImage(const std::string& FileName, uint8_t Kind,
                                                 const std::string& CurrentFile = std::string(),
                                                 const std::function<void(double Step)>& CueStored = {});
// Writes the image to its target through a new file that replaces the
// target only when all was written and flushed, then copies the mix pass
// files. Any thread. Result 0, or the system's error code (103 when the
// failure carried none); ErrorText receives the failure's text.
int WriteSessionImage(tSessionImage& Image, std::string* ErrorText = nullptr);
// Both steps on the calling thread.
int SaveSessionFile(const std::string& FileName, uint8_t Kind, std::string* ErrorText = nullptr,
                    const std::string& CurrentFile = std::string());

// A file of one section (library and mix pass files): the header of the
// kind with a zero console record, the section Body writes under Tag, and
// the end entry; written through a new file beside the target. Raises on
// failure, and the target then stays as it was.
void WriteSingleSectionFile(const std::string& FileName, uint8_t Kind, uint8_t Tag,
                            const std::function<void(tKXStream&)>& Body);
// The code a failure reports: the system's or the I/O result, 103 when
// it carried none.
int FileErrorCode(const std::exception& e);

// ---- Loader ----
// Reads a console or session file into the running console. Header faults
// end the load before anything changes (13, 14). Every section is read
// aside and put in place only when the whole file was read; a file that
// fails while its console is read leaves the previous console in place,
// rebuilt from the image taken before the load. While a partial load is
// pending (PartialLoad.h) the console tree stays and only the filtered
// sections are taken. With ShowProgress a session's load shows the
// progress box. Result 0, 13, 14, or an error code; ErrorText receives
// the failure's text. GUI thread.
int LoadSessionFile(const std::string& FileName, uint8_t Kind, std::string* ErrorText = nullptr,
                    bool ShowProgress = false);
// While set, a load puts the cue list it reads here instead of into the
// session's (the partial-load panel reads another file's cues this way).
extern std::unique_ptr<tSnapshotList>* CueListReadAside;

// Puts a preset library read from a file in place: it replaces the one
// held when the file is older than the merging rules (build 116), when the
// library is empty, or when the load was asked to replace presets;
// otherwise its new presets join the library.
void ApplyLoadedPresets(std::unique_ptr<tPresetsList> Loaded, uint16_t Build);

// The title strings of a file for the session lists: result 0, 2, 13, 14
// or 104; Text is the first string, and for a session the session name
// after a blank.
int ReadSessionTitle(const std::string& FileName, uint8_t& Kind, uint8_t& FileConsoleType,
                     size_t MaxLength, std::string& Text, tFileHeaderRec& Header);

// Two names of the same file (full paths compared in lower case).
bool SameFileName(const std::string& A, const std::string& B);
// The name is the current session file's.
bool IsCurrentSessionFile(const std::string& FileName, const std::string& CurrentFile);
