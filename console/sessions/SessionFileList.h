// The model behind the file screens (load and save session or presets,
// templates, partial load): the listing of one folder, the sorted list of
// its session or presets files with the summary read from each file's
// header, and the file operations the screens share (removable drive,
// numbered free names, name check, renaming and deleting a session with
// its mix pass files).
//
// Names here are relative to a folder the caller gives (the folder the
// screen shows); nothing changes the process's current folder.
//
// GUI thread only; nothing here shows anything.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/lib/KXList.h"

// ---- Listing flags (tFileList::ddlParam) ----
enum : int32_t {
  ddlFiles = 0,        // the files matching the mask
  ddlDirectory = 16,   // also the folders matching it, as "[" + name + "]"
  ddlDrives = 0xC000,  // only the drives, as "[-" + root + "-]"
};

// A hidden lister: the entries of one folder listing, compared without
// regard to case.
class tFileList {
public:
  explicit tFileList(int32_t Flags = ddlFiles) : ddlParam(Flags) {}
  // Appends the entries of Mask (a folder and a pattern with * and ?, such
  // as "/x/projects/show/*.ses") under ddlParam, in name order. An
  // unreadable folder adds nothing.
  void Fill(const std::string& Mask);
  void Clear() { Items.clear(); }
  // The index of the entry equal to Text regardless of case; -1 when none.
  int FindString(const std::string& Text) const;

  int32_t ddlParam;
  std::vector<std::string> Items;
};

// One listed file, zero-filled when made.
struct tFileDisplayRec {
  std::string FileName;   // the name as listed, without folder
  double DateTime = 0;    // modification time, seconds since 1970; 0 when unread
  std::string Title;      // a session's stored title
  uint8_t FileProduct = 0;
  bool OldFormat = false;  // cannot be used from the list (grey, not selectable)
  uint8_t Archive = 0;     // 0 none, 1 marked for backup, 2 backup copied
  uint8_t StereoMode = 0;  // 255 when unknown
  std::array<uint8_t, 7> Contents{};  // set of section tags 200..255 (bit t - 200)
  uint8_t FileType = 0;
  int32_t EventCount = 0;
  uint16_t SampleRate = 0;  // kHz
  uint16_t nInputs = 0;
  std::array<uint16_t, 8> nAuxes{};
  std::array<uint16_t, 8> nGroups{};
  uint8_t SoftChannels = 0;
  uint8_t MatrixInputs = 0;
  uint8_t MatrixOutputs = 0;
  uint8_t MultiGroups = 0;
  uint8_t Extension = 0;  // 0 none, 2 theatre mode, 3 broadcast mode
  // Presets files: input, output, graphic EQ, matrix and effects presets.
  std::array<uint16_t, 5> nPresets{};

  bool HasSection(uint8_t Tag) const {
    return Tag >= 200 && (Contents[size_t((Tag - 200) / 8)] >> ((Tag - 200) % 8) & 1) != 0;
  }
};
using pFileDisplayRec = tFileDisplayRec*;

// Sort orders of the list.
enum : int32_t { soNameUp = 1, soNameDown = -1, soDateUp = 2, soDateDown = -2 };

// The files of one folder with their summaries, in SortOrder. Owns its
// records.
class tFileDisplayList : public tSortedList {
public:
  tFileDisplayList();
  ~tFileDisplayList() override;
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
  void FreeItem(void* Item) override;

  // Rebuilds the list from FolderAndMask ("/x/projects/show/*.ses"): every
  // listed file but the console's own "_session.ses", each with the
  // summary of its header; a file that cannot be used keeps its name and
  // date only and is marked OldFormat.
  void Fill(const std::string& FolderAndMask);
  // 1, -1, 2 or -2 change the order; any other value keeps it. The list is
  // sorted again either way.
  void ChangeSortOrder(int32_t NewOrder);
  tFileDisplayRec* Rec(int32_t Index) const { return static_cast<tFileDisplayRec*>(Items(Index)); }

  tFileList FileList{ddlFiles};
  int32_t BackupCount = 0;
  int32_t SortOrder = soDateDown;
};

// A drive whose root holds "Boot.eng" carries the system the console boots
// from: its folders are never offered for sessions.
bool IsBootDrive(const std::string& Root);

// The root of the last listed removable drive that holds a medium; empty
// when there is none. Drives: a listing made with ddlDrives, or none to
// list them here.
std::string FindRemovableDrive(const tFileList* DriveList = nullptr);

// Mask such as "session*.ses" becomes the first numbered name (001 to 999)
// of Folder that no file, nor with ddlDirectory any folder, carries, cut to
// MaxLen. False, with Mask unchanged, when every number is taken: the
// caller tells the operator (NoFreeNameText) rather than offer a file that
// exists.
bool MakeUniqueFileName(std::string& Mask, size_t MaxLen, int32_t Flags, const std::string& Folder);
extern const char* const NoFreeNameText;

// False when the name holds any of * / : < > ? \ |.
bool IsValidFileName(const std::string& Name);

// A session's base is its file name without its last extension, as the
// mix pass files are named (MixPassFileName).
// After a session file was renamed in Folder: its companion files (base +
// ".M??") and its numbered mix pass files (base + "." and digits, base +
// ".~" and digits) take the new base. Failures are ignored.
void RenameCompanionFiles(const std::string& Folder, const std::string& OldName, const std::string& NewName);
// After a session file was deleted in Folder: its numbered mix pass files
// go too (base + "." and digits only); other files of that base stay.
void DeleteNumberedFiles(const std::string& Folder, const std::string& Name);
// Renames a session file in Folder: NewName keeps or gets ".ses", an
// invalid or existing new name is refused, and the companion files follow.
// The new name as used, or empty when nothing was renamed.
std::string RenameSessionFile(const std::string& Folder, const std::string& OldName, const std::string& NewName);
