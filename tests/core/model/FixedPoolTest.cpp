// The pool of fixed-size blocks behind the controllers: blocks do not
// overlap, freed blocks come back before new memory is taken, and blocks
// may be freed on any thread, also after the thread that took them ended.
// Built as a program of its own, also run under ThreadSanitizer.
#include "core/model/FixedPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"

namespace {

bool Aligned(const void* p, std::size_t a) { return reinterpret_cast<std::uintptr_t>(p) % a == 0; }

// Each block carries its number in every word, so an overlap or a stray
// write shows.
void Mark(void* Block, std::size_t Size, uint64_t n) {
  for (std::size_t o = 0; o + sizeof n <= Size; o += sizeof n) std::memcpy(static_cast<char*>(Block) + o, &n, sizeof n);
}

bool Marked(const void* Block, std::size_t Size, uint64_t n) {
  for (std::size_t o = 0; o + sizeof n <= Size; o += sizeof n) {
    uint64_t v;
    std::memcpy(&v, static_cast<const char*>(Block) + o, sizeof v);
    if (v != n) return false;
  }
  return true;
}

TEST(FixedPoolTest, BlockSizeIsRoundedToTheAlignmentAndHoldsALink) {
  struct tCase {
    std::size_t Size, Alignment, Block;
  };
  const tCase cases[] = {
      {1, 1, sizeof(void*)}, {200, 8, 200}, {201, 8, 208}, {24, 16, 32}, {3, 64, 64}, {130, 64, 192},
  };
  for (const tCase& c : cases) {
    tFixedPool pool(c.Size, c.Alignment);
    EXPECT_EQ(pool.BlockSize(), c.Block) << c.Size << " aligned to " << c.Alignment;
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    EXPECT_TRUE(Aligned(a, c.Alignment < 8 ? 8 : c.Alignment));
    EXPECT_TRUE(Aligned(b, c.Alignment < 8 ? 8 : c.Alignment));
    pool.Free(a);
    pool.Free(b);
  }
}

TEST(FixedPoolTest, BlocksOfManyChunksNeitherOverlapNorMove) {
  tFixedPool pool(200, 8);
  constexpr int kBlocks = 40000;  // 8 MB: several chunks
  std::vector<void*> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(pool.Allocate());
    Mark(blocks.back(), 200, uint64_t(i));
  }
  EXPECT_GT(pool.ChunkCount(), 1u);
  EXPECT_GE(pool.ReservedBytes(), std::size_t(kBlocks) * 200);
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
  for (int i = 0; i < kBlocks; ++i) ASSERT_TRUE(Marked(blocks[size_t(i)], 200, uint64_t(i))) << "block " << i;
  for (void* b : blocks) pool.Free(b);
}

TEST(FixedPoolTest, FreedBlocksAreReusedBeforeNewMemoryIsTaken) {
  tFixedPool pool(200, 8);
  void* a = pool.Allocate();
  pool.Free(a);
  EXPECT_EQ(pool.Allocate(), a);
  pool.Free(nullptr);  // nothing to do
  EXPECT_NE(pool.Allocate(), a);

  // A whole console freed and built again takes the same memory.
  tFixedPool big(200, 8);
  std::vector<void*> first;
  for (int i = 0; i < 30000; ++i) first.push_back(big.Allocate());
  const std::size_t reserved = big.ReservedBytes();
  const std::size_t chunks = big.ChunkCount();
  for (void* b : first) big.Free(b);
  std::vector<void*> second;
  for (int i = 0; i < 30000; ++i) second.push_back(big.Allocate());
  EXPECT_EQ(big.ReservedBytes(), reserved);
  EXPECT_EQ(big.ChunkCount(), chunks);
  EXPECT_EQ(std::set<void*>(first.begin(), first.end()), std::set<void*>(second.begin(), second.end()));
  for (void* b : second) big.Free(b);
}

// Batches: fresh blocks come in address order (the last of a batch first),
// freed ones in the order they were freed, and a batch that spans chunks
// neither overlaps nor loses a block.
TEST(FixedPoolTest, BatchesHandOutFreedBlocksFirstThenFreshOnesInAddressOrder) {
  tFixedPool pool(200, 8);
  void* fresh[5];
  pool.AllocateMany(fresh, 5);
  for (int i = 4; i > 0; --i)
    EXPECT_EQ(static_cast<char*>(fresh[i - 1]) - static_cast<char*>(fresh[i]), 200) << "block " << i;

  // Two freed blocks go out before any fresh one, the last freed first.
  pool.FreeMany(fresh, 2);
  void* again[4];
  pool.AllocateMany(again, 4);
  EXPECT_EQ(again[3], fresh[1]);
  EXPECT_EQ(again[2], fresh[0]);
  EXPECT_EQ(static_cast<char*>(again[1]) - static_cast<char*>(fresh[0]), 200);
  EXPECT_EQ(static_cast<char*>(again[0]) - static_cast<char*>(again[1]), 200);
  pool.FreeMany(again, 4);
  pool.FreeMany(fresh + 2, 3);

  // 40000 blocks of 200 bytes in batches of 37 take several chunks.
  std::vector<void*> blocks(40000);
  for (size_t i = 0; i < blocks.size(); i += 37) pool.AllocateMany(blocks.data() + i, std::min<size_t>(37, blocks.size() - i));
  EXPECT_GT(pool.ChunkCount(), 1u);
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) Mark(blocks[i], 200, uint64_t(i));
  for (size_t i = 0; i < blocks.size(); ++i) ASSERT_TRUE(Marked(blocks[i], 200, uint64_t(i))) << "block " << i;
  const std::size_t reserved = pool.ReservedBytes();
  pool.FreeMany(blocks.data(), blocks.size());
  std::vector<void*> second(blocks.size());
  pool.AllocateMany(second.data(), second.size());
  EXPECT_EQ(pool.ReservedBytes(), reserved);
  EXPECT_EQ(std::set<void*>(second.begin(), second.end()), std::set<void*>(blocks.begin(), blocks.end()));
  pool.FreeMany(second.data(), second.size());
}

// Controllers freed in large numbers go back through the thread's cache in
// batches and are taken again: a console freed and made again, many times
// over, holds no more memory than the first.
TEST(FixedPoolTest, ControllersMadeAndFreedInBulkReuseTheirBlocks) {
  tControllerLibrary lib;
  lib.DataType = dtContinuous;
  lib.ControllerID = 3;
  lib.DefaultValue = -4;
  std::set<tController*> first;
  for (int round = 0; round < 4; ++round) {
    std::vector<tController*> made;
    for (int i = 0; i < 20000; ++i) made.push_back(new tController(nullptr, &lib));
    const std::set<tController*> distinct(made.begin(), made.end());
    EXPECT_EQ(distinct.size(), made.size());
    for (tController* c : made) ASSERT_EQ(c->OutputValue, -4);
    if (round == 0)
      first = distinct;
    else
      EXPECT_EQ(distinct, first) << "round " << round;
    // Freed in the order made, then in reverse: either way every block returns.
    if (round % 2) std::reverse(made.begin(), made.end());
    for (tController* c : made) delete c;
  }
}

// Blocks handed from thread to thread: makers allocate and mark blocks, pass
// them on and end; takers check the marks and free them. Then the blocks
// of the ended makers serve new allocations.
TEST(FixedPoolTest, BlocksMayBeFreedOnAnotherThreadAfterTheirMakerEnded) {
  tFixedPool pool(64, 8);
  constexpr int kMakers = 4;
  constexpr int kTakers = 3;
  constexpr int kPerMaker = 5000;
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::pair<void*, uint64_t>> handed;
  int makersLeft = kMakers;
  std::vector<std::thread> makers, takers;
  std::vector<int> badMarks(kTakers, 0);
  std::vector<std::vector<void*>> taken(kMakers);
  for (int t = 0; t < kMakers; ++t)
    makers.emplace_back([&, t] {
      for (int i = 0; i < kPerMaker; ++i) {
        const uint64_t n = uint64_t(t) * kPerMaker + uint64_t(i);
        void* b = pool.Allocate();
        taken[size_t(t)].push_back(b);
        Mark(b, 64, n);
        std::lock_guard<std::mutex> g(m);
        handed.emplace_back(b, n);
        cv.notify_one();
      }
      std::lock_guard<std::mutex> g(m);
      if (--makersLeft == 0) cv.notify_all();
    });
  for (int t = 0; t < kTakers; ++t)
    takers.emplace_back([&, t] {
      for (;;) {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return !handed.empty() || makersLeft == 0; });
        if (handed.empty()) return;
        const auto [b, n] = handed.front();
        handed.pop_front();
        g.unlock();
        if (!Marked(b, 64, n)) ++badMarks[size_t(t)];
        pool.Free(b);
      }
    });
  for (auto& th : makers) th.join();
  for (auto& th : takers) th.join();
  for (int bad : badMarks) EXPECT_EQ(bad, 0);

  // Every block came back and is handed out again before any new memory.
  std::set<void*> used;
  for (const auto& v : taken) used.insert(v.begin(), v.end());
  const std::size_t reserved = pool.ReservedBytes();
  std::vector<void*> again;
  for (std::size_t i = 0; i < used.size(); ++i) {
    again.push_back(pool.Allocate());
    Mark(again.back(), 64, uint64_t(i));
  }
  EXPECT_EQ(pool.ReservedBytes(), reserved);
  EXPECT_EQ(std::set<void*>(again.begin(), again.end()), used);
  for (void* b : again) pool.Free(b);
}

// Threads that allocate and free at the same time, each freeing blocks
// that the others took.
TEST(FixedPoolTest, ConcurrentAllocationAndFreeKeepBlocksApart) {
  tFixedPool pool(48, 16);
  constexpr int kThreads = 6;
  constexpr int kRounds = 200;
  constexpr int kBatch = 50;
  std::mutex m;
  std::vector<std::pair<void*, uint64_t>> shared;
  std::vector<int> bad(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        std::vector<std::pair<void*, uint64_t>> mine;
        for (int i = 0; i < kBatch; ++i) {
          const uint64_t n = (uint64_t(t) << 32) | uint64_t(r * kBatch + i);
          void* b = pool.Allocate();
          if (!Aligned(b, 16)) ++bad[size_t(t)];
          Mark(b, 48, n);
          mine.emplace_back(b, n);
        }
        std::vector<std::pair<void*, uint64_t>> theirs;
        {
          std::lock_guard<std::mutex> g(m);
          theirs.swap(shared);
          shared = std::move(mine);
        }
        for (auto [b, n] : theirs) {
          if (!Marked(b, 48, n)) ++bad[size_t(t)];
          pool.Free(b);
        }
      }
    });
  for (auto& th : threads) th.join();
  for (auto [b, n] : shared) {
    EXPECT_TRUE(Marked(b, 48, n));
    pool.Free(b);
  }
  for (int b : bad) EXPECT_EQ(b, 0);
}

// Models are made and freed on other threads in tests and tools: a
// controller made on a thread that has ended is freed on this one.
TEST(FixedPoolTest, ControllersOutliveTheThreadThatMadeThem) {
  tControllerLibrary lib;
  lib.DataType = dtContinuous;
  lib.ControllerID = 1;
  lib.DefaultValue = 7;
  for (int round = 0; round < 3; ++round) {
    std::vector<tController*> made;
    std::thread maker([&] {
      for (int i = 0; i < 1000; ++i) made.push_back(new tController(nullptr, &lib));
    });
    maker.join();
    EXPECT_EQ(std::set<tController*>(made.begin(), made.end()).size(), made.size());
    for (tController* c : made) {
      EXPECT_TRUE(Aligned(c, alignof(tController)));
      EXPECT_EQ(c->OutputValue, 7);
      EXPECT_EQ(c->ID.Parameter, 1);
    }
    for (tController* c : made) delete c;
  }
}

}  // namespace
