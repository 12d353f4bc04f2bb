// Fixed-size ring buffers that carry data between threads: from the timer,
// serial and link threads to the GUI thread and back. Each FIFO has its own
// lock so that one thread can store while another retrieves; a full FIFO
// refuses the new element and never overwrites an old one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The FIFO's own lock. The sections it guards are a few instructions long,
// so a waiter spins briefly before it yields its time slice; it never
// sleeps in the kernel as a mutex would under contention.
class tFiFoLock {
public:
  void lock() {
    if (Flag.exchange(true, std::memory_order_acquire)) LockSlow();
  }
  void unlock() { Flag.store(false, std::memory_order_release); }

private:
  void LockSlow();
  std::atomic<bool> Flag{false};
};

class tFiFo {
public:
  // FiFoSize is the buffer size in bytes: a power of two and a multiple of
  // the element size, else "tFiFo.Create failed" is raised. One element slot
  // always stays free, so the FIFO holds FiFoSize / aElementSize - 1.
  tFiFo(int32_t aElementSize, int32_t FiFoSize);
  virtual ~tFiFo();
  tFiFo(const tFiFo&) = delete;
  tFiFo& operator=(const tFiFo&) = delete;

  virtual void Clear();
  // Full, Empty, SpaceUsed and SpaceFree read the positions without the
  // lock: exact on the consumer's side, a momentary estimate elsewhere.
  virtual bool Full() const;
  virtual bool Empty() const;
  // Copies ElementSize bytes in; false (and nothing stored) when full.
  virtual bool Store(const void* element);
  // Copies the oldest element out; false and the element untouched when empty.
  bool Retrieve(void* element) { return RetrieveElement(element); }
  // Copies the oldest element without removing it; false when empty.
  virtual bool Peek(void* element);
  // Fill level as (bytes in use * 256) / buffer size, 0 to 255.
  virtual uint8_t SpaceUsed() const;
  // Elements that can still be stored.
  virtual int32_t SpaceFree() const;
  virtual void MoveVar(const void* from, void* to);

  // Stores up to count elements under one hold of the lock, stopping at the
  // first that does not fit; gives the number of bytes stored.
  int32_t StoreBuffer(const void* buffer, int32_t count);

  int32_t ElementSize() const { return ElementSize_; }
  int32_t BufferSize() const { return SizeMask + 1; }
  int32_t Count() const { return Count_.load(std::memory_order_acquire); }

protected:
  // What Retrieve does; the pointer FIFO skips filtered-out references.
  virtual bool RetrieveElement(void* element);
  // Store and retrieve with the lock already held.
  bool StoreLocked(const void* element);
  bool RetrieveLocked(void* element);
  int32_t Next(int32_t pos) const { return (pos + ElementSize_) & SizeMask; }

  const int32_t ElementSize_;
  const int32_t SizeMask;
  // Written only under Lock; atomic so that the unlocked fill-level queries
  // from the other thread are not data races.
  std::atomic<int32_t> InPos{0};
  std::atomic<int32_t> OutPos{0};
  std::atomic<int32_t> Count_{0};
  tFiFoLock Lock;
  unsigned char* Buffer;
};

// 16-bit elements. Entries * 2 is rounded up to a power of two.
class tWordFiFo : public tFiFo {
public:
  explicit tWordFiFo(int32_t Entries);
  void MoveVar(const void* from, void* to) override;
  bool Store(uint16_t value);
  bool Retrieve(uint16_t& value);
  using tFiFo::Peek;
  bool Peek(uint16_t& value) { return tFiFo::Peek(&value); }
};

// 32-bit elements. Entries * 4 is rounded up to a power of two.
class tLongFiFo : public tFiFo {
public:
  explicit tLongFiFo(int32_t Entries);
  void MoveVar(const void* from, void* to) override;
  bool Store(uint32_t value);
  bool Store(int32_t value) { return Store(static_cast<uint32_t>(value)); }
  bool Retrieve(uint32_t& value);
  bool Retrieve(int32_t& value);
  using tFiFo::Peek;
  bool Peek(uint32_t& value) { return tFiFo::Peek(&value); }

protected:
  tLongFiFo(int32_t Entries, int32_t elementSize);
};

// Object references. A reference to an object that is being freed is
// filtered out (replaced by none) so that it is never handed out; Retrieve
// skips such entries. Elements are pointer-sized.
class tPointerFiFo : public tFiFo {
public:
  explicit tPointerFiFo(int32_t Entries);
  void MoveVar(const void* from, void* to) override;

  // Store and Retrieve take the reference itself (the byte-wise forms of
  // tFiFo take the address of an element). Retrieve gives true only when a
  // reference other than none was retrieved; the variable is left alone
  // otherwise.
  // Templates, so that they cannot override the byte-wise virtual Store:
  // through a tFiFo reference a pointer FIFO keeps tFiFo's meaning.
  template <class T>
  bool Store(T* ref) {
    const void* p = ref;
    return tFiFo::Store(&p);
  }
  bool Store(std::nullptr_t) { return Store(static_cast<const void*>(nullptr)); }
  bool Retrieve(void*& ref) { return RetrieveElement(&ref); }
  template <class T>
  bool Retrieve(T*& ref) {
    void* p = nullptr;
    if (!RetrieveElement(&p)) return false;
    ref = static_cast<T*>(p);
    return true;
  }

protected:
  bool RetrieveElement(void* element) override;

public:
  // Replaces every queued copy of ref by none; order and count stay.
  // Every freed controller filters the queues; they are nearly always
  // empty, and a copy of ref can only be stored by a holder of ref, so an
  // empty queue seen here cannot gain one: the lock and the call are
  // skipped.
  void FilterOut(const void* ref) {
    if (InPos.load(std::memory_order_acquire) != OutPos.load(std::memory_order_acquire)) FilterOutQueued(ref);
  }

private:
  void FilterOutQueued(const void* ref);
};
