/*
 * Moves fixed-size elements through a ring of bytes whose size is a power of two. InPos and OutPos
 * are byte offsets that Next advances and masks; equal positions mean empty, and the ring is full
 * when one more step of InPos would make them equal. The storing and retrieving calls take the
 * lock and then run StoreLocked or RetrieveLocked, or the same steps with a fixed copy size in the
 * word and long classes. The pointer class can also blank queued references in place and passes
 * over them when retrieving.
 */
#include "core/lib/FiFo.h"

#include <cstring>
#include <mutex>
#include <thread>

#include "core/lib/Exceptions.h"

namespace {
bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// A request for 100 words is 200 bytes and becomes 256, room for 127 elements. The largest result
// is 2^30, and the 64-bit p can double past that limit without overflow.
int32_t RoundUpToPowerOfTwo(int64_t n) {
  int64_t p = 1;
  while (p < n) p <<= 1;
  if (p > INT32_MAX / 2 + 1) throw Exception("tFiFo.Create failed");
  return static_cast<int32_t>(p);
}

int32_t CheckedSize(int32_t aElementSize, int32_t FiFoSize) {
  if (aElementSize <= 0 || !IsPowerOfTwo(FiFoSize) || FiFoSize % aElementSize != 0)
    throw Exception("tFiFo.Create failed");
  return FiFoSize;
}
}  // namespace

// Waits on plain loads and tries the exchange again once the flag reads clear, so that waiters do
// not keep writing to the shared flag.
void tFiFoLock::LockSlow() {
  int spins = 0;
  do {
    while (Flag.load(std::memory_order_relaxed)) {
      if (++spins > 64) {
        std::this_thread::yield();
        spins = 0;
      }
    }
  } while (Flag.exchange(true, std::memory_order_acquire));
}

// CheckedSize runs before the buffer is allocated, so a refused size leaves nothing to free. A
// size of 256 gives the mask 255.
tFiFo::tFiFo(int32_t aElementSize, int32_t FiFoSize)
    : ElementSize_(aElementSize), SizeMask(CheckedSize(aElementSize, FiFoSize) - 1) {
  // Pointer-sized alignment so that word, long and reference elements are
  // copied with one aligned move.
  Buffer = static_cast<unsigned char*>(::operator new(static_cast<size_t>(FiFoSize),
                                                      std::align_val_t(alignof(void*))));
  std::memset(Buffer, 0, static_cast<size_t>(FiFoSize));
  Clear();
}

tFiFo::~tFiFo() { ::operator delete(Buffer, std::align_val_t(alignof(void*))); }

// The positions and the count go back to zero; the old bytes stay in the buffer until they are
// overwritten.
void tFiFo::Clear() {
  std::lock_guard<tFiFoLock> g(Lock);
  InPos.store(0, std::memory_order_release);
  OutPos.store(0, std::memory_order_release);
  Count_.store(0, std::memory_order_release);
}

bool tFiFo::Full() const {
  return Next(InPos.load(std::memory_order_acquire)) == OutPos.load(std::memory_order_acquire);
}

bool tFiFo::Empty() const {
  return InPos.load(std::memory_order_acquire) == OutPos.load(std::memory_order_acquire);
}

// The caller holds Lock. The element is copied before InPos moves on, so the new position is not
// published ahead of its bytes.
bool tFiFo::StoreLocked(const void* element) {
  int32_t in = InPos.load(std::memory_order_relaxed);
  int32_t next = Next(in);
  if (next == OutPos.load(std::memory_order_relaxed)) return false;
  MoveVar(element, Buffer + in);
  InPos.store(next, std::memory_order_release);
  Count_.fetch_add(1, std::memory_order_release);
  return true;
}

// The caller holds Lock. OutPos moves on after the copy, because the slot counts as free from then
// on.
bool tFiFo::RetrieveLocked(void* element) {
  int32_t out = OutPos.load(std::memory_order_relaxed);
  if (out == InPos.load(std::memory_order_relaxed)) return false;
  MoveVar(Buffer + out, element);
  OutPos.store(Next(out), std::memory_order_release);
  Count_.fetch_sub(1, std::memory_order_release);
  return true;
}

bool tFiFo::Store(const void* element) {
  std::lock_guard<tFiFoLock> g(Lock);
  return StoreLocked(element);
}

bool tFiFo::RetrieveElement(void* element) {
  std::lock_guard<tFiFoLock> g(Lock);
  return RetrieveLocked(element);
}

bool tFiFo::Peek(void* element) {
  // Under the lock: a peek from any thread other than the consumer would
  // otherwise race with a producer refilling the slot just retrieved.
  std::lock_guard<tFiFoLock> g(Lock);
  int32_t out = OutPos.load(std::memory_order_relaxed);
  if (out == InPos.load(std::memory_order_relaxed)) return false;
  MoveVar(Buffer + out, element);
  return true;
}

// The mask corrects a wrapped ring: InPos 10 and OutPos 250 in 256 bytes give -240 & 255, which is
// 16 bytes in use.
uint8_t tFiFo::SpaceUsed() const {
  int64_t used = (InPos.load(std::memory_order_acquire) - OutPos.load(std::memory_order_acquire)) &
                 SizeMask;
  return static_cast<uint8_t>((used * 256) / (static_cast<int64_t>(SizeMask) + 1));
}

// The extra 1 accounts for the slot kept free: an empty 256-byte ring of words gives 255 / 2 =
// 127.
int32_t tFiFo::SpaceFree() const {
  return ((OutPos.load(std::memory_order_acquire) - InPos.load(std::memory_order_acquire) - 1) &
          SizeMask) /
         ElementSize_;
}

void tFiFo::MoveVar(const void* from, void* to) {
  std::memcpy(to, from, static_cast<size_t>(ElementSize_));
}

// Uses StoreLocked because the lock is not recursive: calling Store here would spin for ever. The
// elements must lie back to back in buffer.
int32_t tFiFo::StoreBuffer(const void* buffer, int32_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(buffer);
  std::lock_guard<tFiFoLock> g(Lock);
  int32_t stored = 0;
  while (stored < count && StoreLocked(p + static_cast<size_t>(stored) * ElementSize_)) ++stored;
  return stored * ElementSize_;
}

// --- tWordFiFo ---------------------------------------------------------------

tWordFiFo::tWordFiFo(int32_t Entries) : tFiFo(2, RoundUpToPowerOfTwo(int64_t(Entries) * 2)) {}

void tWordFiFo::MoveVar(const void* from, void* to) { std::memcpy(to, from, 2); }

// The steps of StoreLocked, with the size fixed at two bytes and no virtual call for the copy.
bool tWordFiFo::Store(uint16_t value) {
  std::lock_guard<tFiFoLock> g(Lock);
  int32_t in = InPos.load(std::memory_order_relaxed);
  int32_t next = Next(in);
  if (next == OutPos.load(std::memory_order_relaxed)) return false;
  std::memcpy(Buffer + in, &value, 2);
  InPos.store(next, std::memory_order_release);
  Count_.fetch_add(1, std::memory_order_release);
  return true;
}

bool tWordFiFo::Retrieve(uint16_t& value) {
  std::lock_guard<tFiFoLock> g(Lock);
  int32_t out = OutPos.load(std::memory_order_relaxed);
  if (out == InPos.load(std::memory_order_relaxed)) return false;
  std::memcpy(&value, Buffer + out, 2);
  OutPos.store(Next(out), std::memory_order_release);
  Count_.fetch_sub(1, std::memory_order_release);
  return true;
}

// --- tLongFiFo ---------------------------------------------------------------

tLongFiFo::tLongFiFo(int32_t Entries) : tLongFiFo(Entries, 4) {}

tLongFiFo::tLongFiFo(int32_t Entries, int32_t elementSize)
    : tFiFo(elementSize, RoundUpToPowerOfTwo(int64_t(Entries) * elementSize)) {}

void tLongFiFo::MoveVar(const void* from, void* to) { std::memcpy(to, from, 4); }

bool tLongFiFo::Store(uint32_t value) {
  std::lock_guard<tFiFoLock> g(Lock);
  int32_t in = InPos.load(std::memory_order_relaxed);
  int32_t next = Next(in);
  if (next == OutPos.load(std::memory_order_relaxed)) return false;
  std::memcpy(Buffer + in, &value, 4);
  InPos.store(next, std::memory_order_release);
  Count_.fetch_add(1, std::memory_order_release);
  return true;
}

bool tLongFiFo::Retrieve(uint32_t& value) {
  std::lock_guard<tFiFoLock> g(Lock);
  int32_t out = OutPos.load(std::memory_order_relaxed);
  if (out == InPos.load(std::memory_order_relaxed)) return false;
  std::memcpy(&value, Buffer + out, 4);
  OutPos.store(Next(out), std::memory_order_release);
  Count_.fetch_sub(1, std::memory_order_release);
  return true;
}

bool tLongFiFo::Retrieve(int32_t& value) {
  uint32_t v;
  if (!Retrieve(v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// --- tPointerFiFo ------------------------------------------------------------

tPointerFiFo::tPointerFiFo(int32_t Entries)
    : tFiFo(static_cast<int32_t>(sizeof(void*)),
            RoundUpToPowerOfTwo(int64_t(Entries) * static_cast<int64_t>(sizeof(void*)))) {}

void tPointerFiFo::MoveVar(const void* from, void* to) { std::memcpy(to, from, sizeof(void*)); }

// Blanked entries are removed on the way, under one hold of the lock. A queue with nothing but
// such entries is drained and gives false, even though Empty had reported it as filled.
bool tPointerFiFo::RetrieveElement(void* element) {
  std::lock_guard<tFiFoLock> g(Lock);
  void* p = nullptr;
  while (RetrieveLocked(&p)) {
    if (p) {
      std::memcpy(element, &p, sizeof(void*));
      return true;
    }
  }
  return false;
}

// Blanks entries where they lie instead of closing the gap, so neither the positions nor the order
// of the other elements change.
void tPointerFiFo::FilterOutQueued(const void* ref) {
  std::lock_guard<tFiFoLock> g(Lock);
  int32_t pos = OutPos.load(std::memory_order_relaxed);
  const int32_t in = InPos.load(std::memory_order_relaxed);
  while (pos != in) {
    void* p;
    std::memcpy(&p, Buffer + pos, sizeof(void*));
    if (p == ref) {
      p = nullptr;
      std::memcpy(Buffer + pos, &p, sizeof(void*));
    }
    pos = Next(pos);
  }
}
