/*
 * Runs the FIFO classes with producer and consumer on different threads. Producers that must lose
 * nothing repeat Store until it returns true, yielding in between, while the consumer repeats
 * Retrieve and checks each element against the order it was stored in. In the first three tests
 * the test's own thread consumes, so its counters need no locking; in the last it produces and a
 * spawned thread consumes.
 */
#include "core/lib/FiFo.h"

#include <atomic>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

namespace {
// Sized so that the ThreadSanitizer run also stays within a few seconds.
constexpr uint32_t kElements = 200000;
}

TEST(FiFoThreads, LongFifoLosesAndReordersNothingBetweenTwoThreads) {
  tLongFiFo f(256);  // small, so that full and empty both happen often
  std::thread producer([&] {
    for (uint32_t i = 0; i < kElements;)
      if (f.Store(i)) ++i;
      else std::this_thread::yield();
  });
  uint32_t expected = 0, v = 0;
  bool inOrder = true;
  // Counts the elements retrieved, so a swapped pair ends the loop with inOrder false, while a
  // lost element would keep it from ending.
  while (expected < kElements) {
    if (f.Retrieve(v)) {
      if (v != expected) inOrder = false;
      ++expected;
    } else {
      (void)f.SpaceUsed();  // the unlocked queries must be race-free too
      (void)f.Empty();
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(f.Empty());
  EXPECT_FALSE(f.Retrieve(v));
}

TEST(FiFoThreads, RecordFifoCarriesWholeRecords) {
  tFiFo f(16, 1024);
  constexpr uint32_t n = 50000;
  std::thread producer([&] {
    uint32_t rec[4];
    for (uint32_t i = 0; i < n;) {
      // Four equal words per record: one copied while half written would show two different
      // numbers.
      rec[0] = rec[1] = rec[2] = rec[3] = i;
      if (f.Store(rec)) ++i;
      else std::this_thread::yield();
    }
  });
  uint32_t rec[4];
  uint32_t next = 0;
  bool ok = true;
  while (next < n) {
    if (f.Retrieve(rec)) {
      ok = ok && rec[0] == next && rec[1] == next && rec[2] == next && rec[3] == next;
      ++next;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_TRUE(ok);
}

TEST(FiFoThreads, SeveralProducersThroughStoreLoseNothing) {
  tPointerFiFo f(1024);
  constexpr int kProducers = 3, kEach = 20000;
  std::vector<int> items(kProducers * kEach);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach;)
        if (f.Store(&items[p * kEach + i])) ++i;
        else std::this_thread::yield();
    });
  std::vector<int> lastSeen(kProducers, -1);
  bool ordered = true;
  int got = 0;
  while (got < kProducers * kEach) {
    int* p = nullptr;
    if (f.Retrieve(p)) {
      // The pointer's distance from the start names its origin: items[40005] gives producer 2 and
      // element 5.
      auto idx = static_cast<int>(p - items.data());
      int prod = idx / kEach, i = idx % kEach;
      // Only a repeat or a step back counts as disorder here; a gap would show as got never
      // reaching 60000.
      if (i <= lastSeen[prod]) ordered = false;
      lastSeen[prod] = i;
      ++got;
    } else {
      std::this_thread::yield();
    }
  }
  for (auto& t : producers) t.join();
  EXPECT_TRUE(ordered);  // each producer's elements keep their order
  EXPECT_EQ(got, kProducers * kEach);
}

TEST(FiFoThreads, FilterOutWhileTheConsumerRuns) {
  tPointerFiFo f(64);
  int keep = 1, gone = 2;
  std::atomic<bool> stop{false};
  std::atomic<int> goneSeenAfterFilter{0};
  std::atomic<bool> filtered{false};
  std::thread consumer([&] {
    int* p;
    while (!stop) {
      // Read the flag first: a reference retrieved before the filter ran
      // may legitimately be the one that goes.
      bool after = filtered;
      // p is read only after Retrieve returned true, as it has no value before that.
      if (f.Retrieve(p) && p == &gone && after) ++goneSeenAfterFilter;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    f.Store(&keep);
    // From this pass on &gone is no longer stored, and the flag is set only after FilterOut
    // returned, so a consumer that saw the flag must not meet &gone again.
    if (i == 10000) {
      f.FilterOut(&gone);
      filtered = true;
    } else if (i < 10000) {
      f.Store(&gone);
    }
  }
  stop = true;
  consumer.join();
  EXPECT_EQ(goneSeenAfterFilter.load(), 0);
}
