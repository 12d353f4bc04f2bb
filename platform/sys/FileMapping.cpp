/*
 * Opens a regular file, maps it shared into memory and on closing writes the bytes back and cuts
 * the file to its real length. The constructor takes the descriptor, Map grows a writable file to
 * hold the mapping, and Close gives both up and raises the first failure it met. The destructor
 * silently releases whatever Close has not.
 */
#include "platform/sys/FileMapping.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/Exceptions.h"
#include "platform/sys/Streams.h"

namespace sys {

TMappedFile::TMappedFile(const std::string& path, TOpen how) : path_(path) {
  int flags = O_CLOEXEC;
  switch (how) {
    case CreateNew: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenExisting: flags |= O_RDWR; break;
    case OpenExistingTruncate: flags |= O_RDWR | O_TRUNC; break;
    case OpenRead:
      flags |= O_RDONLY;
      readOnly_ = true;
      break;
  }
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) throw EInOutError(CannotAccessText(path), 0, errno);
  struct stat st{};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = errno ? errno : EISDIR;
    ::close(fd_);
    fd_ = -1;
    throw EInOutError(CannotAccessText(path), 0, err);
  }
  sizeAtOpen_ = static_cast<uint64_t>(st.st_size);
}

TMappedFile::~TMappedFile() {
  if (data_) ::munmap(data_, mapped_);
  if (fd_ >= 0) ::close(fd_);
}

bool TMappedFile::Map(uint64_t size) {
  // A second call keeps the first mapping, whatever size it asks for.
  if (data_ || fd_ < 0) return data_ != nullptr;
  if (size == 0) return false;
  // Touching mapped pages beyond the end of the file raises SIGBUS, so the file gets its size
  // first.
  if (!readOnly_ && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    mapError_ = errno;
    return false;
  }
  int prot = readOnly_ ? PROT_READ : PROT_READ | PROT_WRITE;
  void* p = ::mmap(nullptr, size, prot, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) {
    mapError_ = errno;
    return false;
  }
  data_ = static_cast<unsigned char*>(p);
  mapped_ = size;
  return true;
}

void TMappedFile::Close(uint64_t finalSize) {
  if (fd_ < 0) return;
  int err = 0;
  if (data_) {
    if (!readOnly_ && ::msync(data_, mapped_, MS_SYNC) != 0) err = errno;
    ::munmap(data_, mapped_);
    data_ = nullptr;
  }
  if (!readOnly_) {
    struct stat st{};
    bool differs = ::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) != finalSize;
    // With 4096 bytes mapped and a finalSize of 1000, the file shrinks from 4096 to 1000 here.
    if (differs && ::ftruncate(fd_, static_cast<off_t>(finalSize)) != 0 && !err) err = errno;
    if (::fsync(fd_) != 0 && !err) err = errno;
  }
  int fd = fd_;
  // Cleared before the close and the throw, so that neither a second Close nor the destructor
  // closes the number again.
  fd_ = -1;
  if (::close(fd) != 0 && !err && !readOnly_) err = errno;
  if (err) throw EInOutError("Stream write error on " + path_ + ": " + std::strerror(err), 0, err);
}

}  // namespace sys
