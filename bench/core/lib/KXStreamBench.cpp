// Bytes per second written and read through the persistence stream, in
// stored blocks of the given size (the file is written on Close).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/lib/KXStream.h"

namespace {
// Times whole passes over a file of about 32 MiB, with opening the stream inside each timed pass.
// All benchmarks share the one path from BenchFile, and each creates the file anew before it needs
// it, so they can run alone or in any order. The read benchmarks prepare their file before the
// timing starts.
constexpr int64_t kFileBytes = 32 * 1024 * 1024;

// The static runs the lambda once, so later calls return the same path. mkdtemp fills in the X's
// in place and therefore needs the writable string.
std::string BenchFile() {
  static std::string path = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarsine-bench-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    return std::string(p ? p : ".") + "/Bench.ses";
  }();
  return path;
}

void WriteFile(int block) {
  std::vector<unsigned char> data(static_cast<size_t>(block), 0x5A);
  tKXStream w(BenchFile(), kxCreate);
  // Each block counts two bytes beyond its payload. With 64-byte blocks a step is 66, so 508401
  // blocks are written and the total passes kFileBytes by 34 bytes.
  for (int64_t done = 0; done < kFileBytes; done += block + 2)
    w.WriteLen(data.data(), static_cast<uint16_t>(block));
  w.Close();
}

void BM_StreamWrite(benchmark::State& state) {
  int block = static_cast<int>(state.range(0));
  for (auto _ : state) WriteFile(block);
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_StreamRead(benchmark::State& state) {
  int block = static_cast<int>(state.range(0));
  WriteFile(block);
  std::vector<unsigned char> data(static_cast<size_t>(block));
  for (auto _ : state) {
    tKXStream r(BenchFile(), kxRead);
    while (!r.Finished()) r.ReadLen(data.data(), static_cast<uint16_t>(block));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_StreamReadFields(benchmark::State& state) {
  // Small fields, as a console section is read: 32-bit values one by one.
  {
    tKXStream w(BenchFile(), kxCreate);
    for (int64_t i = 0; i < kFileBytes / 4; ++i) w.WriteValue<int32_t>(static_cast<int32_t>(i));
    w.Close();
  }
  for (auto _ : state) {
    tKXStream r(BenchFile(), kxRead);
    // The sum needs 64 bits: adding 0 to 8388607 gives 35184367894528.
    int64_t sum = 0;
    for (int64_t i = 0; i < kFileBytes / 4; ++i) sum += r.ReadValue<int32_t>();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
}  // namespace

BENCHMARK(BM_StreamWrite)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamRead)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamReadFields)->Unit(benchmark::kMillisecond)->UseRealTime();

// Written out in place of BENCHMARK_MAIN because the folder is removed after the last benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(std::filesystem::path(BenchFile()).parent_path());
  return 0;
}
