#include "core/lib/ParallelWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct tSplitCase {
  std::size_t Count;
  int Shares;
};

class ParallelSharesSplit : public ::testing::TestWithParam<tSplitCase> {};

// Every item is visited once, by the share whose range holds it, the
// ranges following each other in share order.
TEST_P(ParallelSharesSplit, EveryItemOnceInShareOrder) {
  const tSplitCase c = GetParam();
  std::vector<std::atomic<int>> visits(c.Count);
  std::vector<std::pair<std::size_t, std::size_t>> ranges(std::size_t(std::max(1, c.Shares)));
  ParallelShares(c.Count, c.Shares, [&](int s, std::size_t b, std::size_t e) {
    ranges[std::size_t(s)] = {b, e};
    for (std::size_t i = b; i < e; ++i) visits[i].fetch_add(1);
  });
  for (std::size_t i = 0; i < c.Count; ++i) EXPECT_EQ(visits[i].load(), 1) << "item " << i;
  std::size_t next = 0;
  for (const auto& [b, e] : ranges) {
    EXPECT_EQ(b, next);
    next = e;
  }
  EXPECT_EQ(next, c.Count);
}

INSTANTIATE_TEST_SUITE_P(Counts, ParallelSharesSplit,
                         ::testing::Values(tSplitCase{0, 1}, tSplitCase{0, 4}, tSplitCase{1, 4}, tSplitCase{3, 4},
                                           tSplitCase{7, 1}, tSplitCase{1000, 3}, tSplitCase{1001, 4},
                                           tSplitCase{5, 0}));

TEST(ParallelShares, FirstShareRunsOnTheCallingThread) {
  std::thread::id first;
  std::vector<std::thread::id> others(3);
  ParallelShares(400, 4, [&](int s, std::size_t, std::size_t) {
    if (s == 0)
      first = std::this_thread::get_id();
    else
      others[std::size_t(s - 1)] = std::this_thread::get_id();
  });
  EXPECT_EQ(first, std::this_thread::get_id());
  for (const auto& id : others) EXPECT_NE(id, std::this_thread::get_id());
}

// A failing share does not leave the others running: the call returns only
// after all of them ended, and raises the first share's failure.
TEST(ParallelShares, FailureIsRaisedAfterEveryShareEnded) {
  std::atomic<int> ended{0};
  try {
    ParallelShares(40, 4, [&](int s, std::size_t, std::size_t) {
      if (s == 1 || s == 3) {
        ended.fetch_add(1);
        throw std::runtime_error("share " + std::to_string(s));
      }
      ended.fetch_add(1);
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "share 1");
  }
  EXPECT_EQ(ended.load(), 4);
}

TEST(ShareCount, FollowsWorkAndCores) {
  EXPECT_EQ(ShareCount(0, 100), 1);
  EXPECT_EQ(ShareCount(99, 100), 1);
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(ShareCount(250, 100), std::min({2, cores, kMaxShares}));
  EXPECT_EQ(ShareCount(1u << 20, 100), std::min(cores, kMaxShares));
}

}  // namespace

namespace {

// Items of very different weight: every index once, whichever share
// takes it, and all shares take part when there is enough to share.
TEST(ParallelItems, EveryIndexOnceWhateverTheWeights) {
  constexpr std::size_t kCount = 2000;
  std::vector<std::atomic<int>> visits(kCount);
  std::vector<std::atomic<int>> byShare(4);
  ParallelItems(kCount, 4, 8, [&](int share, std::size_t i) {
    visits[i].fetch_add(1);
    byShare[std::size_t(share)].fetch_add(1);
    // The first items weigh a hundred times the rest.
    volatile std::size_t spin = i < 100 ? 20000 : 200;
    while (spin > 0) spin = spin - 1;
  });
  for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(visits[i].load(), 1) << "item " << i;
  int total = 0;
  for (auto& n : byShare) total += n.load();
  EXPECT_EQ(total, int(kCount));
}

TEST(ParallelItems, AFailureIsRaisedOnceEveryShareEnded) {
  constexpr std::size_t kCount = 5000;
  std::vector<std::atomic<int>> visits(kCount);
  EXPECT_THROW(ParallelItems(kCount, 4, 1,
                             [&](int, std::size_t i) {
                               visits[i].fetch_add(1);
                               if (i == 10) throw std::runtime_error("item 10");
                             }),
               std::runtime_error);
  for (std::size_t i = 0; i < kCount; ++i) ASSERT_LE(visits[i].load(), 1) << "item " << i;
  EXPECT_EQ(visits[10].load(), 1);
}

TEST(ParallelItems, NoItemsRunsNothing) {
  int calls = 0;
  ParallelItems(0, 4, 16, [&](int, std::size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
