#include "core/model/FixedPool.h"

#include <algorithm>
#include <new>

#include "platform/sys/Sys.h"

namespace {

// Chunks start small, for the few controllers of a test or a small console,
// and double up to a size at which a whole console costs a few dozen chunks.
constexpr std::size_t kFirstChunkBytes = std::size_t(64) << 10;
constexpr std::size_t kLargestChunkBytes = std::size_t(16) << 20;
// Large chunks are aligned to huge pages and offered to the kernel as such:
// a console's first build is priced by its page faults, and a huge page
// takes one fault where small pages take five hundred.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

std::size_t Alignment(std::size_t alignment) {
  return alignment < alignof(void*) ? alignof(void*) : alignment;
}

// Blocks are never smaller than a pointer, as the header promises.
std::size_t BlockBytes(std::size_t size, std::size_t alignment) {
  return RoundUp(size < sizeof(void*) ? sizeof(void*) : size, Alignment(alignment));
}

}  // namespace

tFixedPool::tFixedPool(std::size_t aBlockSize, std::size_t aAlignment)
    : FBlockSize(BlockBytes(aBlockSize, aAlignment)), FAlignment(Alignment(aAlignment)) {}

tFixedPool::~tFixedPool() {
  for (const tChunk& c : Chunks) ::operator delete(c.Memory, std::align_val_t(c.Alignment));
}

void tFixedPool::NewChunk() {
  std::size_t bytes = Chunks.empty() ? kFirstChunkBytes : FReservedBytes;
  if (bytes > kLargestChunkBytes) bytes = kLargestChunkBytes;
  if (bytes < FBlockSize) bytes = FBlockSize;
  Chunks.reserve(Chunks.size() + 1);
  const std::size_t blocks = bytes / FBlockSize;
  if (FreeBlocks.capacity() < CutBlocks + blocks)
    FreeBlocks.reserve(std::max(CutBlocks + blocks, 2 * FreeBlocks.capacity()));
  // With the block size a multiple of the alignment, every block cut from
  // an aligned chunk is aligned.
  const bool huge = bytes >= kHugePageBytes && FAlignment <= kHugePageBytes;
  const std::size_t alignment = huge ? kHugePageBytes : FAlignment;
  char* c = static_cast<char*>(::operator new(bytes, std::align_val_t(alignment)));
  Chunks.push_back(tChunk{c, alignment});
  if (huge) sys::AdviseHugePages(c, bytes);
  FReservedBytes += bytes;
  Unused = c;
  UnusedEnd = c + blocks * FBlockSize;
  CutBlocks += blocks;
}

void* tFixedPool::Allocate() {
  void* b;
  AllocateMany(&b, 1);
  return b;
}

void tFixedPool::AllocateMany(void** Blocks, std::size_t Count) {
  std::lock_guard<std::mutex> g(Lock);
  // Handed out from the last: freed blocks in the order they went on the
  // stack, fresh ones in address order.
  std::size_t i = Count;
  while (i > 0 && !FreeBlocks.empty()) {
    Blocks[--i] = FreeBlocks.back();
    FreeBlocks.pop_back();
  }
  try {
    while (i > 0) {
      if (Unused == UnusedEnd) NewChunk();
      Blocks[--i] = Unused;
      Unused += FBlockSize;
    }
  } catch (...) {
    // No chunk left: what was taken goes back, and the caller gets none.
    FreeBlocks.insert(FreeBlocks.end(), Blocks + i, Blocks + Count);
    throw;
  }
}

void tFixedPool::Free(void* Block) noexcept {
  if (Block) FreeMany(&Block, 1);
}

void tFixedPool::FreeMany(void* const* Blocks, std::size_t Count) noexcept {
  std::lock_guard<std::mutex> g(Lock);
  // Within the room NewChunk reserved.
  FreeBlocks.insert(FreeBlocks.end(), Blocks, Blocks + Count);
}

std::size_t tFixedPool::ChunkCount() const {
  std::lock_guard<std::mutex> g(Lock);
  return Chunks.size();
}

std::size_t tFixedPool::ReservedBytes() const {
  std::lock_guard<std::mutex> g(Lock);
  return FReservedBytes;
}
