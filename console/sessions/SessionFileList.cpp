/*
 * Lists the session and presets files of one folder with a summary taken from each header, and
 * does the drive, naming, renaming and deleting work of the file screens. tFileDisplayList::Fill
 * gathers names through tFileList, then has Summarise read each file into its record. A record
 * starts out marked OldFormat, and the mark can be lifted only after the header was read, so an
 * early return is enough to refuse a file. The free-name search, the companion rename and the
 * numbered delete use the same lister, so they too match names without regard to case.
 */
#include "console/sessions/SessionFileList.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <memory>

#include "console/sessions/LibraryFiles.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/KXStream.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Sys.h"

namespace fs = std::filesystem;

namespace {

// Byte 21 of the signature: the format character; files below "4" are of a
// layout the list cannot summarise.
constexpr size_t kFormatCharAt = 21;
// Compared as a character: "3" counts as old, "4" and above as usable.
constexpr char kOldestUsableFormat = '4';
// The automation stream's records counted in the list: 10 bytes each, one
// of them the end record.
constexpr int32_t kEventRecordBytes = 10;
// Summarise tests these together in ExtensionsUsed: with 4 set Extension is 2 whatever else is
// set, 8 alone gives 3, and 8 + 16 = 24 gives 0.
constexpr uint8_t kTheatreBit = 4, kBroadcastBit = 8, kLaterBuildBit = 16;
// The highest number that fits the three digits MakeUniqueFileName prints, so numbered names keep
// one width and sort in number order.
constexpr int kMaxNumbered = 999;
constexpr size_t kTitleLength = 255;

// * and ? over the whole name, without regard to case.
bool WildMatch(const std::string& pattern, const std::string& name) {
  const std::string p = LowerCase(pattern), n = LowerCase(name);
  size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  // Only the last star is ever stretched: star is its place in the pattern, mark the place in the
  // name where the retry begins. With a*c on abcc, b fails against c, so the star takes b; the
  // next c matches but leaves one character over, so the star takes that c too and the last c ends
  // both.
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Trailing stars may match nothing; any other pattern character left over means the name was too
  // short.
  return pi == p.size();
}

// Callers append a name directly, so the result must end in a delimiter; an empty folder becomes
// the current one.
std::string Folder(const std::string& f) { return f.empty() ? std::string("./") : sys::IncludeTrailingPathDelimiter(f); }

// The name's base: without its last extension, as the mix pass files are
// named from it.
std::string BaseOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A mix pass extension: "." and digits, or ".~" and digits.
bool IsNumberedExtension(const std::string& ext, bool allowRecovered) {
  // The scan starts after the dot, or after the tilde when allowRecovered is set: .12 passes, .~3
  // passes only with the flag, and a bare . or .~ fails because a digit must follow.
  size_t i = 1;
  if (ext.size() < 2 || ext[0] != '.') return false;
  if (allowRecovered && ext[1] == '~') i = 2;
  if (i >= ext.size()) return false;
  for (; i < ext.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(ext[i]))) return false;
  return true;
}

int CompareNameUp(const void* a, const void* b) {
  const auto& x = LowerCase(static_cast<const tFileDisplayRec*>(a)->FileName);
  const auto& y = LowerCase(static_cast<const tFileDisplayRec*>(b)->FileName);
  return x < y ? -1 : x == y ? 0 : 1;
}
int CompareNameDown(const void* a, const void* b) { return -CompareNameUp(a, b); }
int CompareDateUp(const void* a, const void* b) {
  const double x = static_cast<const tFileDisplayRec*>(a)->DateTime;
  const double y = static_cast<const tFileDisplayRec*>(b)->DateTime;
  return x < y ? -1 : x == y ? 0 : 1;
}
int CompareDateDown(const void* a, const void* b) { return -CompareDateUp(a, b); }

TKeyCompare CompareOf(int32_t order, TKeyCompare current) {
  switch (order) {
    case soNameUp: return CompareNameUp;
    case soNameDown: return CompareNameDown;
    case soDateUp: return CompareDateUp;
    case soDateDown: return CompareDateDown;
    default: return current;
  }
}

double ModificationTime(const std::string& path) {
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  // With 0 a file whose time cannot be read sorts as older than any file dated after 1970.
  if (ec) return 0;
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

// Chooses the reader by extension. Every return before OldFormat is assigned leaves the record as
// tFileDisplayList::Fill prepared it, so the file stays in the list but cannot be selected.
// backupCount grows only for files whose Archive is 1.
void Summarise(tFileDisplayRec& r, const std::string& path, int32_t& backupCount) {
  const std::string ext = LowerCase(sys::ExtractFileExt(r.FileName));
  if (ext == ".ses") {
    uint8_t kind = fkind::Detect, type = 0;
    tFileHeaderRec h;
    std::string title;
    if (ReadSessionTitle(path, kind, type, kTitleLength, title, h) != sesres::Ok) return;
    // Another console model's session cannot be loaded here.
    if (ConsoleType != 0 && type != ConsoleType) return;
    const tConsoleRec c = ConsoleRecFromBytes(h.ConsoleRecBytes);
    r.OldFormat = h.Signature[kFormatCharAt] < uint8_t(kOldestUsableFormat);
    r.Title = title;
    r.StereoMode = c.StereoMode;
    r.FileProduct = type;
    // Rounded to whole kHz: 48000 gives 48 and 44100 gives 44.
    r.SampleRate = uint16_t(std::lround(c.SampleFrequency / 1000.0f));
    r.Archive = c.Archive;
    if (r.Archive == 1) ++backupCount;
    // A section of 30 bytes holds 3 records, which is 2 events and the end record. A missing
    // section has size 0 and must stay at 0 rather than become -1.
    const int32_t events = SectionSize(stag::AutoEvents, h) / kEventRecordBytes;
    r.EventCount = events > 0 ? events - 1 : events;
    r.nInputs = c.nInputs[0];
    r.nAuxes = c.nAuxes;
    r.nGroups = c.nGroups;
    r.SoftChannels = c.nSoftChannels;
    r.MatrixInputs = c.nMatrixInputs;
    r.MatrixOutputs = c.nMatrixOutputs;
    r.MultiGroups = c.nMultiGroups;
    // Every file of a later build carries 8 + 16 as its mark; only 8 without
    // 16 says broadcast mode, or every session would read as one.
    r.Extension = (c.ExtensionsUsed & kTheatreBit)                                              ? 2
                  : ((c.ExtensionsUsed & kBroadcastBit) && !(c.ExtensionsUsed & kLaterBuildBit)) ? 3
                                                                                                 : 0;
    // Entry 0 is skipped because section entries count from 1, as in SectionIndex, and the first
    // empty tag ends the table.
    for (int i = 1; i < tFileHeaderRec::kEntries && h.Tags[size_t(i)] != stag::None; ++i) {
      const uint8_t t = h.Tags[size_t(i)];
      // One bit per tag: 219 gives 19, which is bit 3 of byte 2. The highest tag, 255, gives bit 7
      // of byte 6, the last of the seven bytes; tags below 200 would index before the array.
      if (t >= 200) r.Contents[size_t((t - 200) / 8)] |= uint8_t(1u << ((t - 200) % 8));
    }
  } else if (ext == ".pre") {
    // The library's presets counted by the kind of channel they came from.
    tFileHeaderRec h;
    // Unlike the session branch, this one does not compare the file's console type with
    // ConsoleType.
    if (CountLibraryPresets(path, h, r.nPresets) != sesres::Ok) return;
    const tConsoleRec c = ConsoleRecFromBytes(h.ConsoleRecBytes);
    r.OldFormat = h.Signature[kFormatCharAt] < uint8_t(kOldestUsableFormat);
    r.Archive = c.Archive;
    if (r.Archive == 1) ++backupCount;
  }
}

}  // namespace

const char* const NoFreeNameText =
    "No free file name\r\nEvery numbered name from 001 to 999 is taken in this folder\r\nPlease type a new name";

// ---------------------------------------------------------------------------
// tFileList

void tFileList::Fill(const std::string& Mask) {
  if (ddlParam == ddlDrives) {
    // FindRemovableDrive looks entries up by this exact form, so both places must change together.
    for (const sys::TDriveInfo& d : sys::Drives()) Items.push_back("[-" + d.Root + "-]");
    return;
  }
  const std::string folder = Folder(sys::ExtractFilePath(Mask));
  const std::string pattern = sys::ExtractFileName(Mask);
  std::vector<std::string> found;
  std::error_code ec;
  // The error-code calls end the loop when the folder cannot be read instead of raising; names
  // found up to then are still listed.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!WildMatch(pattern, name)) continue;
    std::error_code ec2;
    if (it->is_directory(ec2)) {
      if (ddlParam & ddlDirectory) found.push_back("[" + name + "]");
    } else {
      found.push_back(name);
    }
  }
  // Only this call's entries are sorted. Earlier ones stay in front of them, so a caller that
  // reuses a lister clears it first.
  std::sort(found.begin(), found.end(),
            [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
  Items.insert(Items.end(), found.begin(), found.end());
}

int tFileList::FindString(const std::string& Text) const {
  const std::string t = LowerCase(Text);
  for (size_t i = 0; i < Items.size(); ++i)
    if (LowerCase(Items[i]) == t) return int(i);
  return -1;
}

// ---------------------------------------------------------------------------
// tFileDisplayList

tFileDisplayList::tFileDisplayList() : tSortedList(64, CompareDateDown, "FileDisplayList") {
  // The list holds untyped pointers; the cast back to the record type is what lets delete destroy
  // the record's strings.
  Deleter = [](void* p) { delete static_cast<tFileDisplayRec*>(p); };
}

tFileDisplayList::~tFileDisplayList() { Clear(); }

void tFileDisplayList::FreeItem(void* Item) {
  // Taken out first, so that the list never holds a pointer to a freed record.
  Remove(Item);
  delete static_cast<tFileDisplayRec*>(Item);
}

void tFileDisplayList::Fill(const std::string& FolderAndMask) {
  Clear();
  BackupCount = 0;
  // tFileList::Fill appends, so without this the previous folder's names would be listed again.
  FileList.Clear();
  FileList.Fill(FolderAndMask);
  const std::string folder = Folder(sys::ExtractFilePath(FolderAndMask));
  for (const std::string& name : FileList.Items) {
    if (LowerCase(name) == "_session.ses") continue;
    auto r = std::make_unique<tFileDisplayRec>();
    r->FileName = name;
    r->DateTime = ModificationTime(folder + name);
    r->StereoMode = 255;
    r->OldFormat = true;
    Summarise(*r, folder + name, BackupCount);
    // The record is complete before it is added, because name and date are its sort keys. From
    // here on the list owns it.
    Add(r.release());
  }
}

void tFileDisplayList::ChangeSortOrder(int32_t NewOrder) {
  SortOrder = NewOrder;
  Compare = CompareOf(NewOrder, Compare);
  const TKeyCompare cmp = Compare;
  // The comparisons return -1, 0 or 1 while the sort wants a true "less than", hence the test
  // below 0. Being stable, it leaves files with equal keys in their previous order.
  std::stable_sort(FList.begin(), FList.end(), [cmp](const void* a, const void* b) { return cmp(a, b) < 0; });
}

// ---------------------------------------------------------------------------

bool IsBootDrive(const std::string& Root) { return sys::FileExists(sys::IncludeTrailingPathDelimiter(Root) + "Boot.eng"); }

std::string FindRemovableDrive(const tFileList* DriveList) {
  std::vector<sys::TDriveInfo> drives = sys::Drives();
  if (DriveList) {
    // Only the drives of the given listing count.
    std::vector<sys::TDriveInfo> listed;
    for (const sys::TDriveInfo& d : drives)
      if (DriveList->FindString("[-" + d.Root + "-]") >= 0) listed.push_back(d);
    drives = std::move(listed);
  }
  // Walked backwards, so the last drive that passes wins. The folder test drops drives without a
  // medium before the boot file is looked for.
  for (auto it = drives.rbegin(); it != drives.rend(); ++it)
    if (it->Removable && sys::DirectoryExists(it->Root) && !IsBootDrive(it->Root)) return it->Root;
  return "";
}

bool MakeUniqueFileName(std::string& Mask, size_t MaxLen, int32_t Flags, const std::string& aFolder) {
  tFileList list(Flags);
  list.Fill(Folder(aFolder) + Mask);
  const size_t dot = Mask.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : Mask.substr(dot);
  // For "session*.ses" the prefix is "session" and the extension ".ses"; with session001.ses and
  // session002.ses listed, the result is session003.ses.
  const std::string prefix = Mask.substr(0, Mask.find('*'));
  for (int i = 1; i <= kMaxNumbered; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", i);
    const std::string candidate = prefix + number + ext;
    if (list.FindString(candidate) >= 0) continue;
    // Folders are listed in brackets, so the plain lookup above does not find them.
    if ((Flags & ddlDirectory) && list.FindString("[" + candidate + "]") >= 0) continue;
    Mask = candidate.substr(0, MaxLen);
    return true;
  }
  return false;
}

bool IsValidFileName(const std::string& Name) { return Name.find_first_of("*/:<>?\\|") == std::string::npos; }

void RenameCompanionFiles(const std::string& aFolder, const std::string& OldName, const std::string& NewName) {
  const std::string folder = Folder(aFolder);
  const std::string oldBase = BaseOf(sys::ExtractFileName(OldName));
  const std::string newBase = BaseOf(sys::ExtractFileName(NewName));
  // An empty base would make the mask match unrelated files. Bases that differ only in case count
  // as equal, and the companions then keep their names.
  if (oldBase.empty() || newBase.empty() || LowerCase(oldBase) == LowerCase(newBase)) return;
  tFileList list(ddlFiles);
  list.Fill(folder + oldBase + ".*");
  for (const std::string& name : list.Items) {
    // A * or ? in the old base would act as a wildcard in the listing, so the prefix is compared
    // again literally.
    if (name.size() <= oldBase.size() + 1 || LowerCase(name.substr(0, oldBase.size() + 1)) != LowerCase(oldBase + "."))
      continue;
    const std::string ext = name.substr(oldBase.size());
    // Companion files (".M??") and the numbered mix passes follow.
    const bool companion = ext.size() == 4 && (ext[1] == 'm' || ext[1] == 'M');
    // From show to gala, show.001 becomes gala.001 and show.~2 becomes gala.~2, while show.v2.ses
    // stays. A file already holding the new name is not overwritten.
    if ((companion || IsNumberedExtension(ext, true)) && !sys::FileExists(folder + newBase + ext))
      sys::RenameFile(folder + name, folder + newBase + ext);
  }
}

void DeleteNumberedFiles(const std::string& aFolder, const std::string& Name) {
  const std::string folder = Folder(aFolder);
  const std::string base = BaseOf(sys::ExtractFileName(Name));
  // Without a base the mask would be ".*", which reaches files of no session.
  if (base.empty()) return;
  tFileList list(ddlFiles);
  list.Fill(folder + base + ".*");
  for (const std::string& name : list.Items)
    if (name.size() > base.size() && LowerCase(name.substr(0, base.size() + 1)) == LowerCase(base + ".") &&
        IsNumberedExtension(name.substr(base.size()), false))
      sys::DeleteFile(folder + name);
}

std::string RenameSessionFile(const std::string& aFolder, const std::string& OldName, const std::string& NewName) {
  if (NewName.empty() || !IsValidFileName(NewName)) return "";
  std::string target = NewName;
  if (LowerCase(sys::ExtractFileExt(target)) != ".ses") target += ".ses";
  const std::string folder = Folder(aFolder);
  // Refused before anything moves, so an existing session is not replaced.
  if (target == OldName || sys::FileExists(folder + target)) return "";
  if (!sys::RenameFile(folder + OldName, folder + target)) return "";
  // Done only once the session itself has its new name; if that rename fails, the companions still
  // match the old one.
  RenameCompanionFiles(folder, OldName, target);
  return target;
}
