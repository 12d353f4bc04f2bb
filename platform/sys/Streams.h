// The class library's streams: the abstract stream, a memory stream and a
// file stream. Failures raise sys::EInOutError; a read that the system
// fails is an error, never a quiet end of data.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  virtual ~TStream() = default;
  // Give the number of bytes moved; fewer than count only at the end of
  // the data (Read) or when no more fits (Write).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(int64_t newSize) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  // Move exactly count bytes or raise EInOutError ("Stream read error",
  // "Stream write error").
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source (all of it from its start when count is
  // 0); gives the count copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  int64_t Size() override { return size_; }
  void* Memory() { return data_; }
  void Clear();

protected:
  // Makes room for at least n bytes; new room is not cleared.
  void Reserve(int64_t n);
  int64_t Capacity() const { return capacity_; }

  unsigned char* data_ = nullptr;
  int64_t size_ = 0;
  int64_t capacity_ = 0;
  int64_t position_ = 0;
  bool mapped_ = false;
};

enum TFileMode : uint16_t { fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2, fmCreate = 0xFF00 };

// A file stream with a read buffer (reading is mostly small fields).
class TFileStream : public TStream {
public:
  // Raises EInOutError "Cannot access file <name>\r\nPlease ensure drive is
  // present and write-enabled" when the file cannot be opened.
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  int64_t Size() override;
  const std::string& FileName() const { return fileName_; }
  // Flushes to the disk; raises when the system reports a failure.
  void Flush();
  int Handle() const { return fd_; }

private:
  void DropReadBuffer();
  std::string fileName_;
  int fd_ = -1;
  int64_t pos_ = 0;  // logical position
  int64_t size_ = -1;  // -1: not known
  // Read-ahead: bytes [bufStart_, bufStart_ + bufLen_) of the file.
  unsigned char* buf_ = nullptr;
  int64_t bufStart_ = 0;
  int64_t bufLen_ = 0;
};

// The text for a file that cannot be opened.
std::string CannotAccessText(const std::string& fileName);

// Writes size bytes as the whole new contents of path: into a new file
// beside it first, which replaces the target only once it is wholly on the
// disk. On any failure the new file is removed, the target is left as it
// was, and EInOutError is raised. A new target gets mode 0644, an existing
// one keeps its mode.
void ReplaceFileContents(const std::string& path, const void* data, int64_t size);

// Appends text to the file in one write, so that concurrent appenders never
// split each other's text. A missing file is created with header written in
// front of the text. False when the file could not be opened or written.
bool AppendToFile(const std::string& path, const std::string& text, const std::string& header);

}  // namespace sys
