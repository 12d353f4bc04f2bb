/*
 * Splits a count of items over short-lived threads, with the caller working as share 0.
 * ParallelItems builds on ParallelShares: it starts the shares there and lets them draw chunks
 * from one shared counter, so joining and error passing exist once.
 */
#include "core/lib/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

int ShareCount(std::size_t Count, std::size_t MinPerShare) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // 1000 items at 300 a share allow 3 shares; 200 items allow 0, which the max below lifts to 1.
  const std::size_t byWork = MinPerShare ? Count / MinPerShare : Count;
  return int(std::max<std::size_t>(1, std::min<std::size_t>({byWork, cores, std::size_t(kMaxShares)})));
}

void ParallelShares(std::size_t Count, int Shares,
                    const std::function<void(int Share, std::size_t Begin, std::size_t End)>& Body) {
  if (Shares < 1) Shares = 1;
  // Neighbouring ranges meet exactly: 10 items in 3 shares give 0-3, 3-6 and 6-10.
  auto range = [&](int s) {
    return std::pair<std::size_t, std::size_t>(Count * std::size_t(s) / std::size_t(Shares),
                                               Count * std::size_t(s + 1) / std::size_t(Shares));
  };
  if (Shares == 1) {
    Body(0, 0, Count);
    return;
  }
  std::vector<std::exception_ptr> failed(static_cast<std::size_t>(Shares));
  std::vector<std::thread> threads;
  threads.reserve(std::size_t(Shares - 1));
  auto run = [&](int s) {
    try {
      const auto [b, e] = range(s);
      Body(s, b, e);
    } catch (...) {
      failed[std::size_t(s)] = std::current_exception();
    }
  };
  try {
    for (int s = 1; s < Shares; ++s) threads.emplace_back(run, s);
  } catch (...) {
    // No thread to be had: the shares not started run here.
    for (int s = int(threads.size()) + 1; s < Shares; ++s) run(s);
  }
  run(0);
  // Every thread must be joined before an exception leaves, since destroying a joinable
  // std::thread ends the program.
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

void ParallelItems(std::size_t Count, int Shares, std::size_t Chunk,
                   const std::function<void(int Share, std::size_t Index)>& Body) {
  if (Chunk == 0) Chunk = 1;
  std::atomic<std::size_t> next{0};
  // One unit per share is passed, so each share starts once; the ranges are ignored.
  ParallelShares(std::size_t(std::max(1, Shares)), std::max(1, Shares), [&](int Share, std::size_t, std::size_t) {
    try {
      for (;;) {
        const std::size_t begin = next.fetch_add(Chunk, std::memory_order_relaxed);
        if (begin >= Count) return;
        const std::size_t end = std::min(Count, begin + Chunk);
        for (std::size_t i = begin; i < end; ++i) Body(Share, i);
      }
    } catch (...) {
      // The other shares take nothing more.
      next.store(Count, std::memory_order_relaxed);
      throw;
    }
  });
}
