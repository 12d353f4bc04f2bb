// Stored cue lists (session section 210 after its tag) built byte by byte
// for the tests, as every console of the family lays them out: module
// snapshots of the pool with their parent and origin cue, aliases and cue
// channel snapshots that refer to pool positions, cues with a number, name
// and group, snapshot groups, and the list's closing blocks. The user count
// of each pooled module snapshot is the number of channel snapshots that
// refer to it, as a list written by a console holds it.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/KXStream.h"
#include "snapshots/SnapshotList.h"

namespace storedcues {

inline void U16(std::string& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}
inline void I32(std::string& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b += char((uint32_t(v) >> (8 * i)) & 0xFF);
}
inline void SetI32(std::string& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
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

constexpr size_t kStateSize = 236, kScopesSize = 288, kExclusionsSize = 264, kGroupSize = 336;

// A pooled module snapshot: its type, parent and origin cue positions, and
// its controller records (parameter, module, band, flags, value bits).
struct tModuleSpec {
  int32_t parent = -1;
  int32_t cue = -1;
  int32_t type = 12;
  std::vector<std::array<uint8_t, 4>> records{};
  uint32_t valueBits = 0x3F800000;  // 1.0 in every record
};

// A module snapshot record (with its ID).
inline std::string ModuleRecord(const tModuleSpec& m, int32_t users) {
  std::string b;
  U16(b, 218);
  std::string head(58, '\0');
  SetI32(head, 0, m.type);
  SetI32(head, 44, int32_t(m.records.size()));
  SetI32(head, 54, users);
  b += Block(head);
  for (const auto& r : m.records) {
    b.append(reinterpret_cast<const char*>(r.data()), 4);
    I32(b, int32_t(m.valueBits));
  }
  I32(b, m.parent);
  I32(b, m.cue);
  I32(b, 0);
  return b;
}
inline std::string ModuleRecord(int32_t parent, int32_t cue) { return ModuleRecord({parent, cue}, 0); }

// A channel snapshot record that refers to pool positions.
inline std::string ChannelRecord(const std::vector<int32_t>& positions, uint16_t channelID = 0,
                                 const std::string& title = "") {
  std::string b;
  U16(b, 213);
  b += Block(std::string(1, '\0'));
  I32(b, int32_t(positions.size()));
  for (int32_t p : positions) I32(b, p);
  std::string head(39, '\0');
  head[0] = char(channelID & 0xFF);
  head[1] = char(channelID >> 8);
  head[2] = char(title.size());
  head.replace(3, title.size(), title);
  SetI32(head, 34, -1);
  return b + Block(head);
}

// The scope sets of module types 26 to 31, which a reader always makes
// whole, are written whole.
inline std::string WholeNewerScopes() {
  std::string scope(992, '\0');
  for (size_t t = 26; t <= 31; ++t) scope.replace((t - 1) * 32, 32, std::string(32, '\xFF'));
  return scope;
}
inline std::string CueRecord(int32_t number, const std::string& name, uint8_t group, const std::vector<int32_t>& positions,
                             const std::string& midi = "", const std::string& notes = "") {
  std::string b;
  U16(b, 211);
  I32(b, 1);
  b += ChannelRecord(positions, 0x0100);
  b += Block(name);
  b += std::string(8, '\0');
  b += Block(WholeNewerScopes());
  b += Block(std::string(2, '\0'));
  I32(b, int32_t(midi.size()));
  b += midi;
  b += Block(std::string(8, '\0'));
  b += Block(std::string(807, '\0'));
  std::string settings(77, '\0');
  SetI32(settings, 0, number);
  settings[6] = char(group);
  b += Block(settings);
  b += Block(notes);
  b += Block("");
  return b;
}

struct tCueSpec {
  int32_t number;
  std::string name;
  uint8_t group;
  std::vector<int32_t> positions;
};

// A group record: its name, no scopes.
inline std::string GroupRecord(const std::string& name) {
  std::string g(kGroupSize, '\0');
  g[0] = char(name.size());
  g.replace(1, name.size(), name);
  return Block(g);
}

// The list state with its current cue; no undo or surface cue.
inline std::string ListState(int32_t current) {
  std::string state(kStateSize, '\0');
  SetI32(state, 0, current);
  SetI32(state, 4, -1);
  SetI32(state, 8, -1);
  return state;
}

// A whole list: its pool, aliases (pool positions each), groups, cues
// and a list state whose current cue is Current.
inline std::string List(const std::vector<tModuleSpec>& pool, const std::vector<std::vector<int32_t>>& aliases,
                        const std::vector<std::string>& groups, const std::vector<tCueSpec>& cues, int32_t current) {
  std::vector<int32_t> users(pool.size(), 0);
  auto count = [&users](const std::vector<int32_t>& positions) {
    for (int32_t p : positions)
      if (p >= 0 && size_t(p) < users.size()) ++users[size_t(p)];
  };
  for (const auto& a : aliases) count(a);
  for (const auto& c : cues) count(c.positions);
  std::string b;
  U16(b, 210);
  I32(b, int32_t(pool.size()));
  for (size_t i = 0; i < pool.size(); ++i) b += ModuleRecord(pool[i], users[i]);
  I32(b, int32_t(aliases.size()));
  for (size_t i = 0; i < aliases.size(); ++i) b += ChannelRecord(aliases[i], 0x0100, "alias " + std::to_string(i));
  I32(b, int32_t(groups.size()));
  for (const auto& g : groups) b += GroupRecord(g);
  I32(b, int32_t(cues.size()));
  for (const auto& c : cues) b += CueRecord(c.number, c.name, c.group, c.positions);
  b += Block(ListState(current));
  b += Block(std::string(kScopesSize, '\0'));
  b += Block(std::string(kExclusionsSize, '\0'));
  return b;
}

// The older form the tests used: pool entries by origin cue, a number of
// unnamed groups.
inline std::string List(const std::vector<int32_t>& poolCues, int groups, const std::vector<tCueSpec>& cues, int32_t current) {
  std::vector<tModuleSpec> pool;
  for (int32_t c : poolCues) pool.push_back({-1, c});
  std::vector<std::string> names;
  for (int g = 0; g < groups; ++g) names.push_back("group" + std::to_string(g));
  return List(pool, {}, names, cues, current);
}

// The list with every cue's surface layout blanked (found behind an empty
// relay block): the console that reads a list fills in its own master
// fader entries there.
inline std::string WithoutLayouts(std::string List) {
  const std::string before = Block(std::string(8, '\0')) + std::string("\x27\x03", 2);
  for (size_t at = List.find(before); at != std::string::npos; at = List.find(before, at + before.size() + 807))
    if (at + before.size() + 807 <= List.size()) List.replace(at + before.size(), 807, std::string(807, '\0'));
  return List;
}

// Reads a stored list from a file at Path holding Bytes, as the session
// reader does after the section's tag; raises as the reader does.
inline std::unique_ptr<tSnapshotList> Read(const std::string& Bytes, const std::string& Path) {
  {
    std::ofstream f(Path, std::ios::binary | std::ios::trunc);
    f.write(Bytes.data(), std::streamsize(Bytes.size()));
  }
  tKXStream s(Path, kxRead);
  return tSnapshotList::Load(s);
}
// The session's cue list becomes the stored one.
inline void LoadIntoSession(const std::string& Bytes, const std::string& Path) { SnapshotList().TakeLoaded(*Read(Bytes, Path)); }
// The section as the cue list stores it now.
inline std::string Stored(const tSnapshotList& List, const std::string& Path) {
  {
    tKXStream s(Path, kxCreate);
    List.Store(s);
    s.Close();
  }
  std::ifstream f(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace storedcues
