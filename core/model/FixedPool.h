// Blocks of one size for objects the console makes by the million (its
// controllers). Blocks are cut from large chunks in address order, so a
// console's controllers lie together and a fresh build touches each page
// once; a freed block goes on a stack of free blocks and is the next one
// handed out. The stack is an array beside the blocks, not a link inside
// each: a console rebuilt over a freed one would otherwise wait for a
// cold block to be read before it could be given the next.
// Chunks are kept for the life of the pool: a console freed and built again
// takes the same memory without going back to the system.
//
// Any thread may allocate and any thread may free, also a block another
// thread allocated, and also after that thread has ended: the free list and
// the chunks belong to the pool, not to a thread, and one lock guards them.
// The lock is a locked instruction, which waits for every write before it
// to reach memory: taken once per block it made a console build wait on
// each new block's cold cache lines in turn. A user that makes blocks by the
// million takes and gives them in batches (AllocateMany, FreeMany), as the
// controllers do through a small cache per thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

class tFixedPool {
public:
  // aBlockSize is rounded up to a multiple of aAlignment (a power of two)
  // and to at least the size of a pointer.
  tFixedPool(std::size_t aBlockSize, std::size_t aAlignment);
  // Gives the chunks back: only for a pool none of whose blocks is still in
  // use (a pool that serves a class lives as long as the program).
  ~tFixedPool();
  tFixedPool(const tFixedPool&) = delete;
  tFixedPool& operator=(const tFixedPool&) = delete;

  // A block aligned to the pool's alignment; throws std::bad_alloc when the
  // system has no chunk left to give.
  void* Allocate();
  // A block of this pool, or null.
  void Free(void* Block) noexcept;
  // Count blocks under one hold of the lock, into Blocks; the one to hand
  // out first (the lowest address when freshly cut) is the last.
  void AllocateMany(void** Blocks, std::size_t Count);
  // Count blocks of this pool (none null) under one hold of the lock.
  void FreeMany(void* const* Blocks, std::size_t Count) noexcept;

  std::size_t BlockSize() const { return FBlockSize; }
  // What the pool holds from the system, in chunks and bytes.
  std::size_t ChunkCount() const;
  std::size_t ReservedBytes() const;

private:
  void NewChunk();

  const std::size_t FBlockSize;
  const std::size_t FAlignment;
  mutable std::mutex Lock;
  // Room for every block cut so far is reserved as each chunk is taken,
  // so that Free never allocates.
  std::vector<void*> FreeBlocks;
  std::size_t CutBlocks = 0;
  // The unused end of the newest chunk.
  char* Unused = nullptr;
  char* UnusedEnd = nullptr;
  struct tChunk {
    void* Memory;
    std::size_t Alignment;
  };
  std::vector<tChunk> Chunks;
  std::size_t FReservedBytes = 0;
};
