// A file with a memory mapping of it, as the platform's file mapping
// objects give: the persistence stream's mapped file stream builds on it.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

class TMappedFile {
public:
  enum TOpen {
    CreateNew,             // always a new, empty file
    OpenExisting,          // read and write an existing file
    OpenExistingTruncate,  // an existing file, cut to 0
    OpenRead               // read only
  };
  // Raises EInOutError with CannotAccessText when the file cannot be opened.
  TMappedFile(const std::string& path, TOpen how);
  // Unmaps and closes without reporting (Close reports).
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  uint64_t SizeAtOpen() const { return sizeAtOpen_; }
  bool ReadOnly() const { return readOnly_; }
  // Maps size bytes: a writable file is first made that large. False when
  // the system refused; MapError() then gives its error number.
  bool Map(uint64_t size);
  unsigned char* Data() const { return data_; }
  uint64_t MappedSize() const { return mapped_; }
  int MapError() const { return mapError_; }
  // Flushes and unmaps; a writable file is cut to finalSize and synced.
  // Raises EInOutError when the system reports a failure. Once only.
  void Close(uint64_t finalSize);

private:
  std::string path_;
  int fd_ = -1;
  bool readOnly_ = false;
  uint64_t sizeAtOpen_ = 0;
  unsigned char* data_ = nullptr;
  uint64_t mapped_ = 0;
  int mapError_ = 0;
};

}  // namespace sys
