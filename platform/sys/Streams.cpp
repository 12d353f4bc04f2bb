/*
 * Moves bytes between callers and either a growable memory block or a file descriptor, and adds
 * two helpers that replace or append to a file without a stream object. The base stream builds its
 * exact reads, writes and copies on the virtual Read, Write and Seek of the concrete streams.
 * Memory streams grow through Reserve, which moves from the heap to mapped pages for large sizes;
 * freed mappings pass between streams through one process-wide spare guarded by a mutex. File
 * streams keep their own position and use positioned system calls, so the read buffer, the cached
 * size and that position must be kept in step by each method that changes the file.
 */
#include "platform/sys/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/Exceptions.h"

namespace sys {

namespace {
// Serves both as the size of the read-ahead buffer and as the limit from which a read bypasses it.
constexpr int64_t kReadBuffer = 64 * 1024;

[[noreturn]] void RaiseSystem(const std::string& what, int err) {
  throw EInOutError(what + ": " + std::strerror(err), 0, err);
}
}  // namespace

std::string CannotAccessText(const std::string& fileName) {
  return "Cannot access file " + fileName + "\r\nPlease ensure drive is present and write-enabled";
}

namespace {
// Loops because write may take fewer bytes than asked; each call is capped at 1 GiB. An
// interrupted call is repeated. On false part of the data may already be written, and errno tells
// why unless write returned 0.
bool WriteAll(int fd, const unsigned char* p, int64_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, static_cast<size_t>(std::min<int64_t>(n, 1 << 30)));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= w;
  }
  return true;
}

// Keeps the trailing slash, so "/a/b" gives "/a/" and a bare name gives an empty string.
std::string FolderOf(const std::string& path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}
}  // namespace

void ReplaceFileContents(const std::string& path, const void* data, int64_t size) {
  std::string folder = FolderOf(path);
  // The temporary name sits in the target's own folder because rename cannot cross file systems.
  // "/a/b.txt" becomes "/a/.b.txt.XXXXXX" and "b.txt" becomes "./.b.txt.XXXXXX"; mkostemp fills in
  // the last six characters.
  std::string tmpl = (folder.empty() ? std::string("./") : folder) + "." + path.substr(folder.size()) + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw EInOutError(CannotAccessText(path), 0, errno);
  std::string tmp(name.data());
  int err = 0;
  struct stat st{};
  // mkostemp creates the file readable by its owner alone, so the target's permission bits, or
  // 0644 for a new target, are set explicitly.
  mode_t perms = (::stat(path.c_str(), &st) == 0) ? (st.st_mode & 07777) : 0644;
  if (::fchmod(fd, perms) != 0) err = errno;
  // From here the first error is kept in err and the later steps are skipped, except close, which
  // must run either way. A write that returns 0 sets no errno, hence the ENOSPC in its place.
  if (!err && !WriteAll(fd, static_cast<const unsigned char*>(data), size)) err = errno ? errno : ENOSPC;
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    throw EInOutError("Stream write error on " + path + ": " + std::strerror(err), 0, err);
  }
}

bool AppendToFile(const std::string& path, const std::string& text, const std::string& header) {
  std::string out;
  // Opened without O_CREAT first, so that an existing file never receives the header again.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    out = header;
  }
  // Header and text are joined in one buffer, so they go out together rather than in two writes
  // another appender could come between.
  out += text;
  bool ok = WriteAll(fd, reinterpret_cast<const unsigned char*>(out.data()), static_cast<int64_t>(out.size()));
  if (::close(fd) != 0) ok = false;
  return ok;
}

// --- TStream -------------------------------------------------------------------

int64_t TStream::Size() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EInOutError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EInOutError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 rewinds the source, whatever its position was; any other count copies from where
  // the source stands.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  unsigned char buf[64 * 1024];
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, sizeof buf);
    // Raises when the source runs short; the blocks copied before that stay in this stream.
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    left -= n;
  }
  return count;
}

// --- TMemoryStream -------------------------------------------------------------

namespace {
// Large buffers come straight from the system, in huge pages where it has
// them: a session built in memory then costs a few hundred page faults
// instead of one per 4 KiB, and growing it moves no bytes (mremap).
constexpr int64_t kMappedFrom = 1024 * 1024;

// The largest mapped buffer freed last is kept for the next stream that
// grows into mapped room: a session is built in memory on every save and
// before every load, and its pages, already there, then cost nothing again.
struct tSpareBuffer {
  // Guards the two fields below, which change together: Memory is null exactly when Capacity is 0.
  std::mutex Lock;
  void* Memory = nullptr;
  int64_t Capacity = 0;
};
tSpareBuffer& Spare() {
  static tSpareBuffer* spare = new tSpareBuffer;  // never freed: streams may go as the program ends
  return *spare;
}

// Takes ownership of p. The mapped flag must tell how p was obtained, as heap memory goes to free
// and mappings go to the spare or back to the system.
void FreeBuffer(unsigned char* p, int64_t capacity, bool mapped) {
  if (!p) return;
  if (!mapped) {
    std::free(p);
    return;
  }
  // The larger of the spare and this buffer stays; the other goes back.
  void* give = p;
  tSpareBuffer& spare = Spare();
  {
    std::lock_guard<std::mutex> g(spare.Lock);
    // After the swap, give and capacity describe the buffer that loses. With a 4 MiB spare and a
    // 16 MiB buffer coming in, the 16 MiB one stays and the 4 MiB one is unmapped. With no spare
    // held, give becomes null and nothing is unmapped.
    if (capacity > spare.Capacity) {
      std::swap(spare.Memory, give);
      std::swap(spare.Capacity, capacity);
    }
  }
  if (give) ::munmap(give, static_cast<size_t>(capacity));
}

// The spare buffer when it holds at least n bytes, else null.
void* TakeSpare(int64_t n, int64_t& Capacity) {
  // On success the caller owns the mapping and Capacity is its full size, which may exceed n. Its
  // old bytes are still in it. On null, Capacity is left untouched.
  tSpareBuffer& spare = Spare();
  std::lock_guard<std::mutex> g(spare.Lock);
  if (!spare.Memory || spare.Capacity < n) return nullptr;
  Capacity = spare.Capacity;
  spare.Capacity = 0;
  return std::exchange(spare.Memory, nullptr);
}
}  // namespace

TMemoryStream::~TMemoryStream() { FreeBuffer(data_, capacity_, mapped_); }

// Never shrinks, and keeps the first size_ bytes. When it raises, the old buffer and its capacity
// still stand, because the fields are assigned only after the allocation has succeeded.
void TMemoryStream::Reserve(int64_t n) {
  if (n <= capacity_) return;
  // A mapped buffer cannot reach this branch: its capacity is at least kMappedFrom, so a smaller n
  // has already returned above. That is why realloc is certain to get heap memory or null.
  if (n < kMappedFrom) {
    auto* p = static_cast<unsigned char*>(std::realloc(data_, static_cast<size_t>(n)));
    if (!p) throw EInOutError("Out of memory while expanding memory stream");
    data_ = p;
    capacity_ = n;
    return;
  }
  void* p;
  int64_t kept = 0;
  if (void* spare = TakeSpare(n, kept)) {
    // The copy must come before the old buffer is freed. TakeSpare has emptied the spare, so an
    // old mapped buffer can now take its place there.
    if (size_ > 0) std::memcpy(spare, data_, static_cast<size_t>(size_));
    FreeBuffer(data_, capacity_, mapped_);
    data_ = static_cast<unsigned char*>(spare);
    capacity_ = kept;
    mapped_ = true;
    return;
  }
  if (mapped_) {
    p = ::mremap(data_, static_cast<size_t>(capacity_), static_cast<size_t>(n), MREMAP_MAYMOVE);
  } else {
    // First move from the heap to a mapping: the bytes are copied once, and the heap block is
    // freed only when the mapping succeeded.
    p = ::mmap(nullptr, static_cast<size_t>(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED && size_ > 0) std::memcpy(p, data_, static_cast<size_t>(size_));
    if (p != MAP_FAILED) std::free(data_);
  }
  if (p == MAP_FAILED) throw EInOutError("Out of memory while expanding memory stream");
  ::madvise(p, static_cast<size_t>(n), MADV_HUGEPAGE);
  data_ = static_cast<unsigned char*>(p);
  capacity_ = n;
  mapped_ = true;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = position_ + count;
  // Doubling keeps many small writes from reallocating each time: 10 bytes written at the end of a
  // full 100-byte buffer reserve 200.
  if (end > capacity_) Reserve(std::max(end, capacity_ * 2));
  // A seek may have gone past the end. With size 10 and position 15, bytes 10 to 14 are zeroed
  // here, since new room holds arbitrary data.
  if (position_ > size_) std::memset(data_ + size_, 0, static_cast<size_t>(position_ - size_));
  std::memcpy(data_ + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  size_ = std::max(size_, end);
  return count;
}

// Clamped at 0 but not at the end: a Read out there gives 0 bytes and a Write fills the gap with
// zeros.
int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : Size();
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

// Shrinking keeps the capacity, so the cut bytes remain in the buffer; growing again must
// therefore zero them. The position is pulled back when it would lie past the new end.
void TMemoryStream::SetSize(int64_t newSize) {
  newSize = std::max<int64_t>(0, newSize);
  Reserve(newSize);
  if (newSize > size_) std::memset(data_ + size_, 0, static_cast<size_t>(newSize - size_));
  size_ = newSize;
  if (position_ > size_) position_ = size_;
}

void TMemoryStream::Clear() {
  FreeBuffer(data_, capacity_, mapped_);
  // The fields must be reset after the release, because the destructor frees whatever data_ still
  // points to.
  mapped_ = false;
  data_ = nullptr;
  size_ = capacity_ = position_ = 0;
}

// --- TFileStream ---------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
  int flags = O_CLOEXEC;
  // fmCreate is compared whole, before the single bits are tested; it is the one mode that creates
  // or empties the file.
  if (mode == fmCreate)
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  else if (mode & fmOpenReadWrite)
    flags |= O_RDWR;
  else if (mode & fmOpenWrite)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  fd_ = ::open(fileName.c_str(), flags, 0644);
  if (fd_ < 0) throw EInOutError(CannotAccessText(fileName), 0, errno);
  struct stat st{};
  // Opening a directory for reading succeeds, so it is refused here. The descriptor is closed by
  // hand because a constructor that throws never gets its destructor run.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EInOutError(CannotAccessText(fileName), 0, EISDIR);
  }
}

TFileStream::~TFileStream() {
  std::free(buf_);
  if (fd_ >= 0) ::close(fd_);
}

void TFileStream::DropReadBuffer() { bufLen_ = 0; }

// Serves what the buffer covers, then refills or reads directly. With bytes 0 to 65535 buffered,
// reading 10 at position 65530 copies 6, refills from 65536 and copies the other 4. A result below
// count means the end of the file was reached.
int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) {
      int64_t n = std::min(count - done, bufStart_ + bufLen_ - pos_);
      std::memcpy(out + done, buf_ + (pos_ - bufStart_), static_cast<size_t>(n));
      done += n;
      pos_ += n;
      continue;
    }
    int64_t want = count - done;
    if (want >= kReadBuffer) {
      // Large reads go straight into the caller's buffer.
      ssize_t r = ::pread(fd_, out + done, static_cast<size_t>(want), pos_);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) RaiseSystem("Stream read error on " + fileName_, errno);
      if (r == 0) break;
      done += r;
      pos_ += r;
      continue;
    }
    if (!buf_) {
      buf_ = static_cast<unsigned char*>(std::malloc(kReadBuffer));
      if (!buf_) throw EInOutError("Out of memory");
    }
    ssize_t r = ::pread(fd_, buf_, kReadBuffer, pos_);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) RaiseSystem("Stream read error on " + fileName_, errno);
    bufStart_ = pos_;
    // At the end of the file this leaves the buffer empty, so a later Read asks the system again
    // and sees data appended meanwhile.
    bufLen_ = r;
    if (r == 0) break;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  // The buffer may hold the very bytes about to be overwritten.
  DropReadBuffer();
  auto* in = static_cast<const unsigned char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t w = ::pwrite(fd_, in + done, static_cast<size_t>(count - done), pos_);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) RaiseSystem("Stream write error on " + fileName_, errno);
    if (w == 0) break;
    done += w;
    pos_ += w;
  }
  // An unknown size stays unknown; Size() then asks the system when it is needed.
  if (size_ >= 0 && pos_ > size_) size_ = pos_;
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

int64_t TFileStream::Size() {
  // Asked after every field by readers that test for the end: known from
  // the open and kept up to date by this stream's own writes.
  if (size_ < 0) {
    struct stat st{};
    if (::fstat(fd_, &st) != 0) RaiseSystem("Cannot size " + fileName_, errno);
    size_ = st.st_size;
  }
  return size_;
}

void TFileStream::SetSize(int64_t newSize) {
  DropReadBuffer();
  // Forgotten before the call, so that the next Size() asks the system whether or not the
  // truncation succeeded. The position is not moved.
  size_ = -1;
  if (::ftruncate(fd_, std::max<int64_t>(0, newSize)) != 0) RaiseSystem("Cannot size " + fileName_, errno);
}

void TFileStream::Flush() {
  if (::fsync(fd_) != 0) RaiseSystem("Stream write error on " + fileName_, errno);
}

}  // namespace sys
