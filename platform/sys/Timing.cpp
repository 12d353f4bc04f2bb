/*
 * Keeps one process-wide list of named time marks and appends it to a text file. The first
 * question whether timing is on builds the record and reads the file name; the answer is then
 * fixed. Writing swaps the marks out under the lock, so the slow file work does not hold up
 * threads that mark meanwhile.
 */
#include "platform/sys/Timing.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/sys/Sys.h"

namespace sys {

namespace {
struct tMark {
  const char* Name;
  uint64_t Key;
  uint64_t Micros;
};

struct tRecord {
  std::string File;
  std::mutex Lock;
  std::vector<tMark> Marks;  // under Lock
  tRecord() {
    if (const char* f = std::getenv("TARSINE_TIMING_FILE"); f && *f) {
      File = f;
      // A benchmark's run fits without growing the record while it counts.
      Marks.reserve(1u << 16);
    }
  }
  ~tRecord() { Write(); }
  bool Write() {
    std::vector<tMark> marks;
    {
      std::lock_guard<std::mutex> g(Lock);
      marks.swap(Marks);
    }
    if (File.empty()) return false;
    std::FILE* f = std::fopen(File.c_str(), "a");
    if (!f) return false;
    for (const tMark& m : marks)
      std::fprintf(f, "%s %llx %llu\n", m.Name, static_cast<unsigned long long>(m.Key),
                   static_cast<unsigned long long>(m.Micros));
    return std::fclose(f) == 0;
  }
};

tRecord& Record() {
  // Built on the first call and destroyed at normal program exit, which is what triggers the last
  // write.
  static tRecord record;
  return record;
}
}  // namespace

bool TimingRecorded() {
  static const bool recorded = !Record().File.empty();
  return recorded;
}

void MarkTiming(const char* name, uint64_t key) {
  if (!TimingRecorded()) return;
  // Read before taking the lock, so waiting for another thread does not shift the time.
  const uint64_t now = MicroTicks();
  tRecord& r = Record();
  std::lock_guard<std::mutex> g(r.Lock);
  r.Marks.push_back(tMark{name, key, now});
}

bool WriteTimingRecord() { return TimingRecorded() && Record().Write(); }

}  // namespace sys
