// Elements per second through each FIFO kind between two threads: one
// producer thread stores, the benchmark thread retrieves.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>

#include "core/lib/FiFo.h"

namespace {
// Moves 1048576 elements per iteration through a queue that outlives the iterations. RunPair holds
// the timing loop, and the typed benchmarks hand it a FIFO with a store and a retrieve lambda that
// report success; the block-fed benchmark has its own loop because a store there can take several
// elements. A side that cannot proceed yields and tries again, so full and empty queues cost time
// but lose no count. Values are not compared, only counted.
constexpr int64_t kBatch = 1 << 20;
constexpr int32_t kEntries = 65536;

// Both loops advance only on success, so a refused store retries the same i. Each side stops at
// exactly kBatch, which leaves the queue empty for the next iteration. Starting and joining the
// producer is part of the measured time.
template <class Fifo, class Store, class Retrieve>
void RunPair(benchmark::State& state, Fifo& f, Store store, Retrieve retrieve) {
  for (auto _ : state) {
    std::thread producer([&] {
      for (int64_t i = 0; i < kBatch;)
        if (store(f, i)) ++i;
        else std::this_thread::yield();
    });
    int64_t got = 0;
    while (got < kBatch)
      if (retrieve(f, got)) ++got;
      else std::this_thread::yield();
    producer.join();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_LongFiFo(benchmark::State& state) {
  tLongFiFo f(kEntries);
  RunPair(
      state, f, [](tLongFiFo& q, int64_t i) { return q.Store(static_cast<uint32_t>(i)); },
      [](tLongFiFo& q, int64_t) {
        uint32_t v;
        return q.Retrieve(v);
      });
}

void BM_WordFiFo(benchmark::State& state) {
  tWordFiFo f(kEntries);
  // The cast wraps: i = 65536 is stored as 0, which is harmless because RunPair only counts.
  RunPair(
      state, f, [](tWordFiFo& q, int64_t i) { return q.Store(static_cast<uint16_t>(i)); },
      [](tWordFiFo& q, int64_t) {
        uint16_t v;
        return q.Retrieve(v);
      });
}

void BM_PointerFiFo(benchmark::State& state) {
  tPointerFiFo f(kEntries);
  static int target;
  RunPair(
      state, f, [](tPointerFiFo& q, int64_t) { return q.Store(&target); },
      [](tPointerFiFo& q, int64_t) {
        int* p;
        return q.Retrieve(p);
      });
}

void BM_ByteFiFo(benchmark::State& state) {
  tFiFo f(1, kEntries);
  RunPair(
      state, f,
      [](tFiFo& q, int64_t i) {
        uint8_t b = static_cast<uint8_t>(i);
        return q.Store(&b);
      },
      [](tFiFo& q, int64_t) {
        uint8_t b;
        return q.Retrieve(&b);
      });
}

void BM_RecordFiFo16(benchmark::State& state) {
  tFiFo f(16, 262144);
  RunPair(
      state, f,
      [](tFiFo& q, int64_t i) {
        // Four 32-bit words make the 16 bytes given to the constructor; Store gets only a pointer,
        // so the two sizes must agree.
        uint32_t rec[4] = {static_cast<uint32_t>(i), 0, 0, 0};
        return q.Store(rec);
      },
      [](tFiFo& q, int64_t) {
        uint32_t rec[4];
        return q.Retrieve(rec);
      });
}

// Byte FIFO fed in blocks, as the serial ports' service threads do.
void BM_ByteFiFoStoreBuffer(benchmark::State& state) {
  tFiFo f(1, 4096);
  uint8_t block[64] = {};
  for (auto _ : state) {
    std::thread producer([&] {
      for (int64_t i = 0; i < kBatch;) {
        // A store may take part of a block, so i grows by n, and the minimum trims the last block:
        // with 10 elements left it offers 10, not 64.
        int32_t n = f.StoreBuffer(block, static_cast<int32_t>(std::min<int64_t>(64, kBatch - i)));
        if (n) i += n;
        else std::this_thread::yield();
      }
    });
    int64_t got = 0;
    uint8_t b;
    while (got < kBatch)
      if (f.Retrieve(&b)) ++got;
      else std::this_thread::yield();
    producer.join();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
}  // namespace

// Real time sets the rates, since the producer's work is not in the benchmark thread's CPU time.
BENCHMARK(BM_LongFiFo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WordFiFo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PointerFiFo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ByteFiFo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordFiFo16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ByteFiFoStoreBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
