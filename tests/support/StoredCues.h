// Stored cue lists built byte by byte for the tests: module snapshots,
// channel snapshots that refer to pool positions, cues with a number, name
// and group, and the list's closing blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storedcues {

inline void U16(std::string& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}
inline void I32(std::string& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b += char((uint32_t(v) >> (8 * i)) & 0xFF);
}
inline int32_t ReadI32(const std::string& b, size_t at) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = u << 8 | uint8_t(b[at + size_t(i)]);
  return int32_t(u);
}
inline std::string Block(const std::string& data) {
  std::string b;
  U16(b, uint16_t(data.size()));
  return b + data;
}

// A module snapshot record (with its ID): no controls, a parent and an
// origin cue.
inline std::string ModuleRecord(int32_t parent, int32_t cue) {
  std::string b;
  U16(b, 218);
  b += Block(std::string(58, '\0'));
  I32(b, parent);
  I32(b, cue);
  I32(b, 0);
  return b;
}
// A channel snapshot record that refers to pool positions.
inline std::string ChannelRecord(const std::vector<int32_t>& positions) {
  std::string b;
  U16(b, 213);
  b += Block(std::string(1, '\0'));
  I32(b, int32_t(positions.size()));
  for (int32_t p : positions) I32(b, p);
  return b + Block(std::string(39, '\0'));
}
inline std::string CueRecord(int32_t number, const std::string& name, uint8_t group, const std::vector<int32_t>& positions) {
  std::string b;
  U16(b, 211);
  I32(b, 1);
  b += ChannelRecord(positions);
  b += Block(name);
  b += std::string(8, '\0');
  b += Block(std::string(992, '\0'));
  b += Block(std::string(2, '\0'));
  I32(b, 0);
  b += Block(std::string(8, '\0'));
  b += Block(std::string(807, '\0'));
  std::string settings(77, '\0');
  for (int i = 0; i < 4; ++i) settings[size_t(i)] = char((uint32_t(number) >> (8 * i)) & 0xFF);
  settings[6] = char(group);
  b += Block(settings);
  b += Block("");
  b += Block("");
  return b;
}
struct tCueSpec {
  int32_t number;
  std::string name;
  uint8_t group;
  std::vector<int32_t> positions;
};
// A whole list: its pool (origin cue of each), groups, cues and a list
// state whose current cue is Current.
inline std::string List(const std::vector<int32_t>& poolCues, int groups, const std::vector<tCueSpec>& cues, int32_t current) {
  std::string b;
  U16(b, 210);
  I32(b, int32_t(poolCues.size()));
  for (int32_t c : poolCues) b += ModuleRecord(-1, c);
  I32(b, 0);
  I32(b, groups);
  for (int g = 0; g < groups; ++g) b += Block("group" + std::to_string(g));
  I32(b, int32_t(cues.size()));
  for (const auto& c : cues) b += CueRecord(c.number, c.name, c.group, c.positions);
  std::string state(236, '\0');
  for (int i = 0; i < 4; ++i) state[size_t(i)] = char((uint32_t(current) >> (8 * i)) & 0xFF);
  b += Block(state);
  b += Block(std::string(288, '\0'));
  b += Block(std::string(66, '\0'));
  return b;
}


}  // namespace storedcues
