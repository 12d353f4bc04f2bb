// The persistence stream of every stored object (sessions, recovery store,
// libraries) and the two file streams under it.
//
// Stored format: little-endian integers; blocks (u16 length, then the
// bytes) that may only grow at their end; short strings (u16 length 0 to
// 255, then the characters); u16 object IDs in front of stored objects.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/sys/Streams.h"

namespace sys {
class TMappedFile;
}

// Open modes of the persistence streams.
constexpr uint16_t kxCreate = 0xFF00;
constexpr uint16_t kxRead = 0;
constexpr uint16_t kxWrite = 1;
constexpr uint16_t kxReadWrite = 2;

// A stream on a memory mapping of the file. While open, a writable file is
// as large as the mapping (MaxFileSize); closing cuts it to the data size.
class TNonBufferedFileStream : public sys::TStream {
public:
  // Create: a mapping of 2 MiB.
  TNonBufferedFileStream(const std::string& fileName, uint16_t mode);
  // Create2. In read mode the mapping covers the file. A mapping smaller
  // than an existing file is widened to the file, so no data is cut.
  TNonBufferedFileStream(const std::string& fileName, uint32_t aMaxFileSize, uint16_t mode);
  ~TNonBufferedFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  // Writes what fits in the mapping.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, sys::TSeekOrigin origin) override;
  // Raises in read mode ("Can't set size in read only TNonBufferedFileStream").
  void SetSize(int64_t newSize) override;
  int64_t Size() override { return CurrentFileSize; }
  // A view of the whole mapping (read-only in read mode), valid until the
  // stream is closed.
  void* Memory();
  // Unmaps, cuts the file to the data size, flushes and closes; raises
  // EInOutError when the system reports a failure. The destructor closes
  // too, but cannot report.
  void Close();

  uint32_t MaxFileSize() const { return MaxFileSize_; }
  uint32_t CurrentFileSize = 0;
  uint32_t CurrentFileOffset = 0;
  const std::string DiskFilename;
  const std::string FileMappingName;

private:
  void Open(uint16_t mode);
  bool ReadOnly() const;
  [[noreturn]] void RaiseMapError() const;
  uint32_t MaxFileSize_;
  std::unique_ptr<sys::TMappedFile> File_;
  unsigned char* map_ = nullptr;
};

// A stream that reads through the file (mode 0), updates it in place
// through a mapping with room for half as much again (mode 2), or, in the
// writing modes (0xFF00, 1), builds the whole file in memory and writes it
// on Close: into a new file beside the target that then replaces it, so a
// failed save leaves the previous file as it was.
class TNonBufferedFileStreamViaMem : public sys::TMemoryStream {
public:
  TNonBufferedFileStreamViaMem(const std::string& fileName, uint16_t mode);
  // In a writing mode, writes the file when Close was not called, unless
  // the stream is being destroyed by an exception (then no file is made).
  // A failure here can only be logged: call Close to hear of it.
  ~TNonBufferedFileStreamViaMem() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, sys::TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  // In the writing modes the memory reserved so far (the smallest whole
  // MiB above the end of the data, growing only); the data's end is the
  // file size that Close writes.
  int64_t Size() override;

  // Writes the file (writing modes) or closes the shadow stream. Raises
  // EInOutError when the file cannot be written; the target is then left
  // untouched. A second Close does nothing.
  void Close();
  // Drops a file being built: nothing is written, now or on destruction.
  void Discard() { closed_ = true; }

  uint16_t Mode() const { return Mode_; }
  const std::string& DiskFileName() const { return FileName; }
  void SetDiskFileName(const std::string& name);
  bool UseFileStreamForSaver() const { return FUseFileStreamForSaver; }
  void SetUseFileStreamForSaver(bool value);

protected:
  bool Writing() const { return Mode_ == kxCreate || Mode_ == kxWrite; }
  sys::TStream* Shadow = nullptr;

private:
  std::string FileName;
  uint16_t Mode_;
  bool FUseFileStreamForSaver = false;
  int64_t MaxPosition = 0;
  int64_t Reserved = 0;
  bool closed_ = false;
  int uncaught_;
};

class tKXStream : public TNonBufferedFileStreamViaMem {
public:
  using TNonBufferedFileStreamViaMem::TNonBufferedFileStreamViaMem;

  // A block: the reader always gets exactly abufsize bytes; a shorter
  // stored block leaves the tail zero, a longer one is cut and skipped.
  void WriteLen(const void* buf, uint16_t abufsize);
  void ReadLen(void* buf, uint16_t abufsize);
  // Short strings: cut to 255 characters on store; a stored length above
  // 255 is read whole and cut to 255.
  void StrWrite(const std::string& s);
  std::string StrRead();
  void WriteObjectID(uint16_t id);
  uint16_t ReadObjectID();
  // Raises EInOutError "Invalid <Description> object: <read> read instead
  // of <ObjectID> at position <8 hex>" with help context ObjectID + 1000.
  void CheckObjectID(uint16_t ObjectID, const std::string& Description);
  bool Finished();
  // Reads stop at End (a section's end): a count or length that would
  // read past it finds the stream short and raises, instead of taking the
  // next section's bytes as its own. Negative: no bound but the file's.
  void SetReadLimit(int64_t End) { readLimit_ = End; }
  // The end reads stop at; -1 none.
  int64_t ReadLimit() const { return readLimit_; }
  int64_t Read(void* buffer, int64_t count) override;

  // Little-endian fields of stored records.
  template <class T>
  void WriteValue(T value) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    unsigned char b[sizeof(T)];
    ToLittleEndian(&value, b, sizeof(T));
    WriteBuffer(b, sizeof(T));
  }
  template <class T>
  T ReadValue() {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    unsigned char b[sizeof(T)];
    ReadBuffer(b, sizeof(T));
    T value;
    ToLittleEndian(b, &value, sizeof(T));
    return value;
  }

private:
  int64_t readLimit_ = -1;
  static void ToLittleEndian(const void* from, void* to, size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(to, from, n);
    } else {
      for (size_t i = 0; i < n; ++i)
        static_cast<unsigned char*>(to)[i] = static_cast<const unsigned char*>(from)[n - 1 - i];
    }
  }
};

// Copies a whole file through the streams; with noOverwrite and an existing
// target gives false and leaves the target alone. Raises EInOutError when
// the source cannot be read or the target cannot be written.
bool CopyFileViaStreams(const std::string& source, const std::string& target, bool noOverwrite);
bool CopyFileToNew(const std::string& source, const std::string& target);
// The platform's file copy, overwriting; false when it failed.
bool CopyFileOverwrite(const std::string& source, const std::string& target);
