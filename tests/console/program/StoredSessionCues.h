// A session file's stored cue list, read out of the file and put into a
// copy, as the tests that start the console with cues of their own make
// and read them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "console/sessions/SessionFile.h"

namespace programtest {

inline std::string FileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline tFileHeaderRec HeaderOf(const std::string& Bytes) {
  std::array<uint8_t, tFileHeaderRec::kStoredSize> h{};
  std::copy_n(Bytes.begin(), h.size(), h.begin());
  return tFileHeaderRec::FromBytes(h);
}

// What follows the cue list section's object ID; empty without one.
inline std::string StoredCuesOf(const std::string& Path) {
  const std::string bytes = FileBytes(Path);
  if (bytes.size() < size_t(tFileHeaderRec::kStoredSize)) return {};
  const tFileHeaderRec h = HeaderOf(bytes);
  const int i = SectionIndex(stag::CueList, h);
  if (i == 0) return {};
  return bytes.substr(size_t(h.Offsets[size_t(i)]) + 2, size_t(SectionSize(stag::CueList, h)) - 2);
}

// The session file From written to To (which may be the same) with the
// cue list given in place of its own, every later section moved along.
inline void WriteWithCues(const std::string& From, const std::string& To, const std::string& Cues) {
  std::string bytes = FileBytes(From);
  ASSERT_GE(bytes.size(), size_t(tFileHeaderRec::kStoredSize));
  tFileHeaderRec h = HeaderOf(bytes);
  const int i = SectionIndex(stag::CueList, h);
  ASSERT_NE(i, 0);
  const size_t at = size_t(h.Offsets[size_t(i)]) + 2, size = size_t(SectionSize(stag::CueList, h)) - 2;
  bytes.replace(at, size, Cues);
  const int32_t moved = int32_t(Cues.size()) - int32_t(size);
  for (int j = i + 1; j < tFileHeaderRec::kEntries; ++j)
    if (h.Offsets[size_t(j)] != 0) h.Offsets[size_t(j)] += moved;
  const auto head = h.ToBytes();
  std::copy(head.begin(), head.end(), bytes.begin());
  std::ofstream(To, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace programtest
