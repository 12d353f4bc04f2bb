/*
 * Moves stored data between files and memory in two layers. The mapped stream works directly in a
 * view of the file, with 32-bit sizes and offsets and a fixed upper bound. The stream above it
 * either passes its calls to an inner stream, for reading and in-place updating, or gathers the
 * file in its own memory until Close puts it on disk. The persistence stream adds length-prefixed
 * blocks, short strings and object IDs. Callers that must learn of a failed save call Close
 * themselves, because the destructors only log.
 */
#include "core/lib/KXStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/Log.h"
#include "platform/sys/FileMapping.h"
#include "platform/sys/Sys.h"

namespace {
constexpr int64_t kMiB = 1024 * 1024;

[[noreturn]] void RaiseSystem(const std::string& what, int err) {
  throw EInOutError(what + ": " + std::strerror(err), 0, err);
}

}  // namespace

// --- TNonBufferedFileStream ------------------------------------------------------

TNonBufferedFileStream::TNonBufferedFileStream(const std::string& fileName, uint16_t mode)
    : TNonBufferedFileStream(fileName, 2 * kMiB, mode) {}

TNonBufferedFileStream::TNonBufferedFileStream(const std::string& fileName, uint32_t aMaxFileSize,
                                               uint16_t mode)
    : DiskFilename(fileName), FileMappingName(sys::ExtractFileName(fileName)), MaxFileSize_(aMaxFileSize) {
  Open(mode);
}

void TNonBufferedFileStream::Open(uint16_t mode) {
  using sys::TMappedFile;
  // kxCreate is compared whole and first: 0xFF00 has neither bit 1 nor bit 2 set, so the bit tests
  // alone would open it for reading.
  TMappedFile::TOpen how = mode == kxCreate          ? TMappedFile::CreateNew
                           : (mode & kxReadWrite)    ? TMappedFile::OpenExisting
                           : (mode & kxWrite)        ? TMappedFile::OpenExistingTruncate
                                                     : TMappedFile::OpenRead;
  File_ = std::make_unique<TMappedFile>(DiskFilename, how);
  // Checked before the narrowing below, since a size above 4294967295 would wrap to a small
  // number.
  if (File_->SizeAtOpen() > UINT32_MAX) throw EInOutError(sys::CannotAccessText(DiskFilename), 0, EFBIG);
  CurrentFileSize = static_cast<uint32_t>(File_->SizeAtOpen());
  // Read mode maps the file as it is; the writing modes never map less than
  // the file holds, so that opening cuts nothing.
  MaxFileSize_ = ReadOnly() ? CurrentFileSize : std::max(MaxFileSize_, CurrentFileSize);
  // A mapping that cannot be made is reported by the first Read or Write.
  if (MaxFileSize_ > 0 && File_->Map(MaxFileSize_)) map_ = File_->Data();
}

bool TNonBufferedFileStream::ReadOnly() const { return File_->ReadOnly(); }

TNonBufferedFileStream::~TNonBufferedFileStream() {
  try {
    Close();
  } catch (const std::exception& e) {
    LogLine(std::string("Closing ") + DiskFilename + " failed: " + e.what());
  }
}

void TNonBufferedFileStream::RaiseMapError() const {
  // strerror(0) would describe success, so a missing error number becomes EINVAL.
  RaiseSystem("Cannot map " + DiskFilename, File_->MapError() ? File_->MapError() : EINVAL);
}

int64_t TNonBufferedFileStream::Read(void* buffer, int64_t count) {
  // Tested before the mapping, so that an empty file, which is never mapped, reads as ended
  // instead of raising.
  if (count <= 0 || CurrentFileOffset >= CurrentFileSize) return 0;
  if (!map_) RaiseMapError();
  int64_t n = std::min<int64_t>(count, int64_t(CurrentFileSize) - CurrentFileOffset);
  std::memcpy(buffer, map_ + CurrentFileOffset, static_cast<size_t>(n));
  CurrentFileOffset += static_cast<uint32_t>(n);
  return n;
}

int64_t TNonBufferedFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (ReadOnly()) throw EInOutError("Stream write error: " + DiskFilename + " is open for reading");
  if (!map_) RaiseMapError();
  if (CurrentFileOffset >= MaxFileSize_) return 0;
  // The bound is the mapping, not the data. With 2097152 bytes mapped and the offset at 2097150, a
  // write of 5 stores 2 and returns 2; the next one returns 0.
  int64_t n = std::min<int64_t>(count, int64_t(MaxFileSize_) - CurrentFileOffset);
  std::memcpy(map_ + CurrentFileOffset, buffer, static_cast<size_t>(n));
  CurrentFileOffset += static_cast<uint32_t>(n);
  CurrentFileSize = std::max(CurrentFileSize, CurrentFileOffset);
  return n;
}

int64_t TNonBufferedFileStream::Seek(int64_t offset, sys::TSeekOrigin origin) {
  int64_t base = origin == sys::TSeekOrigin::soBeginning ? 0
                 : origin == sys::TSeekOrigin::soCurrent ? int64_t(CurrentFileOffset)
                                                          : int64_t(CurrentFileSize);
  // An offset past the data is allowed, and Read then gives 0. A move below the start stops at 0:
  // from 10, a step of -20 gives 0, not a wrapped unsigned value.
  CurrentFileOffset = static_cast<uint32_t>(std::clamp<int64_t>(base + offset, 0, UINT32_MAX));
  return CurrentFileOffset;
}

void TNonBufferedFileStream::SetSize(int64_t newSize) {
  if (ReadOnly())
    throw EInOutError("Can't set size in read only TNonBufferedFileStream (" + DiskFilename + ")");
  if (newSize < 0 || newSize > MaxFileSize_)
    throw EInOutError("Can't set size beyond the mapping of " + DiskFilename);
  // Only the data end moves; the mapping keeps its size, and Close cuts the file to this value.
  CurrentFileSize = static_cast<uint32_t>(newSize);
}

void* TNonBufferedFileStream::Memory() {
  // Null comes back only when nothing was to be mapped, as for an empty file opened for reading,
  // so callers check the size first.
  if (!map_ && MaxFileSize_ > 0) RaiseMapError();
  return map_;
}

void TNonBufferedFileStream::Close() {
  // Cleared before the file is closed, so that later access raises instead of touching memory that
  // is no longer mapped.
  map_ = nullptr;
  File_->Close(CurrentFileSize);
}

// --- TNonBufferedFileStreamViaMem --------------------------------------------------

TNonBufferedFileStreamViaMem::TNonBufferedFileStreamViaMem(const std::string& fileName, uint16_t mode)
    : FileName(fileName), Mode_(mode), uncaught_(std::uncaught_exceptions()) {
  if (mode == kxRead) {
    Shadow = new sys::TFileStream(fileName, sys::fmOpenRead);
  } else if (mode == kxReadWrite) {
    int64_t s = sys::FileSize(fileName);
    if (s < 0) throw EInOutError(sys::CannotAccessText(fileName), 0, ENOENT);
    // A file of 1000 bytes gets a mapping of 1500, and in-place writes cannot go beyond that.
    Shadow = new TNonBufferedFileStream(fileName, static_cast<uint32_t>(s + s / 2), kxReadWrite);
  } else if (!Writing()) {
    throw EInOutError(sys::CannotAccessText(fileName) + " (mode " + std::to_string(mode) + ")");
  }
}

TNonBufferedFileStreamViaMem::~TNonBufferedFileStreamViaMem() {
  // Compared with the count taken at construction, not with zero: a stream made while another
  // exception is already unwinding must still save its file. Only a rise since then means that an
  // error is ending this stream's own scope.
  if (Writing() && !closed_ && std::uncaught_exceptions() > uncaught_) {
    // Unwinding from an error while building the file: leave no file.
    closed_ = true;
  }
  try {
    Close();
  } catch (const std::exception& e) {
    LogLine(std::string("Saving ") + FileName + " failed: " + e.what());
  }
  // Deleted after Close, which still uses it. In read mode this is what ends the inner stream.
  delete Shadow;
}

void TNonBufferedFileStreamViaMem::SetDiskFileName(const std::string& name) {
  // Close reads the name, so a change before it redirects the save; in the other modes the file is
  // already open.
  if (Writing()) FileName = name;
}

void TNonBufferedFileStreamViaMem::SetUseFileStreamForSaver(bool value) {
  if (Writing()) FUseFileStreamForSaver = value;
}

int64_t tKXStream::Read(void* buffer, int64_t count) {
  // With a limit of 100 and the position at 90, a request for 20 becomes 10; at or past the limit
  // it becomes 0.
  if (readLimit_ >= 0) count = std::min<int64_t>(count, std::max<int64_t>(0, readLimit_ - Position()));
  return TNonBufferedFileStreamViaMem::Read(buffer, count);
}

int64_t TNonBufferedFileStreamViaMem::Read(void* buffer, int64_t count) {
  if (Shadow) return Shadow->Read(buffer, count);
  // Negative after a seek past the end, hence the test for zero or less.
  int64_t avail = MaxPosition - position_;
  if (count <= 0 || avail <= 0) return 0;
  int64_t n = std::min(count, avail);
  std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TNonBufferedFileStreamViaMem::Write(const void* buffer, int64_t count) {
  if (Shadow) return Shadow->Write(buffer, count);
  if (count <= 0) return 0;
  int64_t end = position_ + count;
  if (end > MaxPosition) {
    // What the stream reports as reserved follows the whole-MiB rule; the
    // memory behind it may be more.
    if (end >= Reserved) Reserved = (end / kMiB + 1) * kMiB;
    if (end > Capacity()) {
      // Room in whole MiB, the smallest multiple above the end; at least
      // doubling, so that a large file is not copied once per MiB.
      int64_t room = (end / kMiB + 1) * kMiB;
      // With a capacity of 4 MiB and an end at 4.5 MiB, room is 5 MiB and doubling raises it to 8.
      // An end exactly on a MiB boundary still gets the next MiB.
      Reserve(std::max(room, Capacity() * 2));
    }
    // A seek past the end leaves a gap that must not hold stale memory: with data up to 60 and the
    // position at 100, 40 bytes are zeroed. This comes after Reserve, which makes room for them
    // and may move data_.
    if (position_ > MaxPosition)
      std::memset(data_ + MaxPosition, 0, static_cast<size_t>(position_ - MaxPosition));
    MaxPosition = end;
  }
  std::memcpy(data_ + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  // Keeps the base class's size in step with the data end.
  size_ = MaxPosition;
  return count;
}

int64_t TNonBufferedFileStreamViaMem::Seek(int64_t offset, sys::TSeekOrigin origin) {
  if (Shadow) return Shadow->Seek(offset, origin);
  int64_t base = origin == sys::TSeekOrigin::soBeginning ? 0
                 : origin == sys::TSeekOrigin::soCurrent ? position_
                                                          : MaxPosition;
  // No upper bound here: the gap is filled only if a write follows.
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

void TNonBufferedFileStreamViaMem::SetSize(int64_t newSize) {
  if (Shadow) return;
  newSize = std::max<int64_t>(0, newSize);
  if (newSize > MaxPosition) {
    Reserve(newSize);
    std::memset(data_ + MaxPosition, 0, static_cast<size_t>(newSize - MaxPosition));
  }
  MaxPosition = newSize;
  size_ = newSize;
  // After a cut from 80 to 50, a position of 80 becomes 50.
  if (position_ > MaxPosition) position_ = MaxPosition;
}

int64_t TNonBufferedFileStreamViaMem::Size() {
  if (Shadow) return Shadow->Size();
  // SetSize can raise MaxPosition without touching Reserved, so the larger one counts.
  return Writing() ? std::max(Reserved, MaxPosition) : MaxPosition;
}

void TNonBufferedFileStreamViaMem::Close() {
  if (closed_) return;
  // Set before the save, so that the destructor does not try a failed save again.
  closed_ = true;
  if (Writing()) {
    std::string folder = sys::ExtractFilePath(FileName);
    if (!folder.empty()) sys::ForceDirectories(folder);
    // Writes MaxPosition bytes, not Size(), which would include the reserved room.
    sys::ReplaceFileContents(FileName, data_, MaxPosition);
  } else if (auto* mapped = dynamic_cast<TNonBufferedFileStream*>(Shadow)) {
    // Closed here rather than by its destructor, so that a failure reaches the caller.
    mapped->Close();
  }
}

// --- tKXStream ----------------------------------------------------------------------

void tKXStream::WriteLen(const void* buf, uint16_t abufsize) {
  WriteValue<uint16_t>(abufsize);
  WriteBuffer(buf, abufsize);
}

void tKXStream::ReadLen(void* buf, uint16_t abufsize) {
  uint16_t stored = ReadValue<uint16_t>();
  // Fewer bytes will arrive than the caller's buffer holds: with 6 stored and 10 asked for, the
  // last 4 must read as zero.
  if (stored < abufsize) std::memset(buf, 0, abufsize);
  ReadBuffer(buf, std::min(stored, abufsize));
  if (stored > abufsize) {
    // The tail that a newer writer added and this reader does not know.
    unsigned char skip[256];
    // The rest must be consumed, or the next field would start inside this block. With 300 stored
    // and 40 asked for, 260 are skipped, as 256 and then 4.
    int left = stored - abufsize;
    while (left > 0) {
      int n = std::min<int>(left, sizeof skip);
      ReadBuffer(skip, n);
      left -= n;
    }
  }
}

void tKXStream::StrWrite(const std::string& s) {
  uint16_t n = static_cast<uint16_t>(std::min<size_t>(s.size(), 255));
  WriteValue<uint16_t>(n);
  if (n) WriteBuffer(s.data(), n);
}

std::string tKXStream::StrRead() {
  uint16_t n = ReadValue<uint16_t>();
  if (n == 0) return std::string();
  std::string s(n, '\0');
  // Takes all n bytes before the cut, so the stream stands at the next field even when n is above
  // 255.
  ReadBuffer(s.data(), n);
  if (s.size() > 255) s.resize(255);
  return s;
}

void tKXStream::WriteObjectID(uint16_t id) { WriteValue<uint16_t>(id); }

uint16_t tKXStream::ReadObjectID() { return ReadValue<uint16_t>(); }

void tKXStream::CheckObjectID(uint16_t ObjectID, const std::string& Description) {
  uint16_t id = ReadObjectID();
  if (id == ObjectID) return;
  char pos[16];
  // The ID has been consumed by now, so the position shown lies 2 bytes past its start: an ID at
  // 10 hex is reported as 00000012.
  std::snprintf(pos, sizeof pos, "%08X", static_cast<unsigned>(Position()));
  throw EInOutError("Invalid " + Description + " object: " + std::to_string(id) + " read instead of " +
                        std::to_string(ObjectID) + " at position " + pos,
                    ObjectID + 1000);
}

// Tells the end of the data when reading. A stream being built reports reserved room instead:
// after 10 bytes written, the position is 10 and the size 1 MiB.
bool tKXStream::Finished() { return Position() == Size(); }

// --- copies --------------------------------------------------------------------------

bool CopyFileViaStreams(const std::string& source, const std::string& target, bool noOverwrite) {
  if (noOverwrite && sys::FileExists(target)) return false;
  // The source is opened first, so a missing one raises before there is any output stream to save.
  TNonBufferedFileStream in(source, kxRead);
  TNonBufferedFileStreamViaMem out(target, kxCreate);
  if (in.Size() > 0) out.WriteBuffer(in.Memory(), in.Size());
  // Closed explicitly so that a failed save raises; the destructor would only log it and true
  // would be returned.
  out.Close();
  return true;
}

bool CopyFileToNew(const std::string& source, const std::string& target) {
  // An existing target is replaced, since noOverwrite is false.
  return CopyFileViaStreams(source.substr(0, 255), target.substr(0, 255), false);
}

bool CopyFileOverwrite(const std::string& source, const std::string& target) {
  return sys::CopyFile(source.substr(0, 255), target.substr(0, 255), false);
}
