/*
 * Keeps a cue's MIDI messages packed in one byte string and edits them in place, with no separate
 * table of offsets. Locate turns a message index into a byte offset by walking the length bytes
 * from the start, and the other indexed methods build on it. An offset holds only until the next
 * insert or erase, so each edit locates its message afresh.
 */
#include "snapshots/MIDIList.h"

#include <algorithm>

#include "core/model/ConsoleRoutines.h"
#include "core/model/ModelHooks.h"

namespace {
constexpr uint8_t kDisabledBit = 0x80;
constexpr uint8_t kPortLetterBase = 64;
}  // namespace

bool tMIDIlist::Locate(int32_t Index, size_t& At, size_t& Size) const {
  if (Index < 0) return false;
  size_t p = 0;
  for (int32_t i = 0; p < MIDIstrings.size(); ++i) {
    // An entry takes its length byte plus that many bytes: a length byte of 4 gives n = 5, so the
    // next entry starts five bytes on. The cast keeps lengths above 127 from turning negative.
    const size_t n = size_t(uint8_t(MIDIstrings[p])) + 1;
    if (p + n > MIDIstrings.size()) return false;
    if (i == Index) {
      At = p;
      Size = n;
      return true;
    }
    p += n;
  }
  return false;
}

int32_t tMIDIlist::Count() const {
  int32_t count = 0;
  size_t at = 0, size = 0;
  while (Locate(count, at, size)) ++count;
  return count;
}

int32_t tMIDIlist::GetMessagePos(int32_t Index) const {
  size_t at = 0, size = 0;
  return Locate(Index, at, size) ? int32_t(at) + 1 : -1;
}

std::string tMIDIlist::GetMessage(int32_t Index) const {
  size_t at = 0, size = 0;
  if (!Locate(Index, at, size) || size < 2) return {};
  std::string m = MIDIstrings.substr(at + 1, size - 1);
  m[0] = char(uint8_t(m[0]) & ~kDisabledBit);
  return m;
}

void tMIDIlist::Insert(int32_t Index, const std::string& aMsg) {
  // The length has to fit one byte, so a longer message is cut to its first 255 bytes and the
  // length byte agrees with what is stored.
  const std::string entry = std::string(1, char(uint8_t(std::min<size_t>(aMsg.size(), 255)))) + aMsg.substr(0, 255);
  size_t at = 0, size = 0;
  if (Locate(Index, at, size))
    MIDIstrings.insert(at, entry);
  else {
    // Past the last whole message: a damaged tail gives way to the new one.
    const int32_t n = Count();
    // With no whole message in the list, end stays 0 and the string is emptied before the entry
    // goes in.
    size_t end = 0;
    if (n > 0 && Locate(n - 1, at, size)) end = at + size;
    MIDIstrings.resize(end);
    MIDIstrings += entry;
  }
}

void tMIDIlist::Replace(int32_t Index, const std::string& aMsg) {
  size_t at = 0, size = 0;
  if (!Locate(Index, at, size) || aMsg.empty()) return;
  // Read before the edit, because both ways of replacing overwrite the port byte that carries the
  // flag.
  const bool disabled = Disabled(Index);
  if (size == aMsg.size() + 1) {
    MIDIstrings.replace(at + 1, aMsg.size(), aMsg);
  } else {
    Delete(Index);
    Insert(Index, aMsg);
  }
  Disable(Index, disabled);
}

void tMIDIlist::MoveMessage(int32_t Index, int32_t Direction) {
  size_t at = 0, size = 0;
  if (!Locate(Index, at, size)) return;
  const std::string entry = MIDIstrings.substr(at, size);
  MIDIstrings.erase(at, size);
  // The target counts in the list without the entry. Moving A in A, B, C by +1 leaves B, C and to
  // = 1, so A goes before C and the list reads B, A, C.
  const int32_t to = Index + Direction;
  size_t where = 0, s = 0;
  if (to >= 0 && Locate(to, where, s))
    MIDIstrings.insert(where, entry);
  else if (to < 0)
    MIDIstrings.insert(0, entry);
  else
    Insert(to, entry.substr(1));
  // The entry keeps its bytes whole, its disabled flag with them.
}

void tMIDIlist::Delete(int32_t Index) {
  size_t at = 0, size = 0;
  if (Locate(Index, at, size)) MIDIstrings.erase(at, size);
}

int32_t tMIDIlist::FindMessageIndex(const std::string& aMsg) const {
  if (aMsg.size() < 2) return -1;
  const int32_t length = MIDIMessageLength(uint8_t(aMsg[1]));
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    const std::string m = GetMessage(i);
    // GetMessage has cleared the flag and it is masked out of aMsg here, so a disabled message is
    // found on its port like an enabled one.
    if (m.empty() || m[0] != char(uint8_t(aMsg[0]) & ~kDisabledBit)) continue;
    bool same = false;
    if (length <= 1)
      same = m == aMsg;
    else if (length == 2)
      same = m.size() >= 2 && m[1] == aMsg[1];
    else
      same = m.size() >= 3 && aMsg.size() >= 3 && m[1] == aMsg[1] && m[2] == aMsg[2];
    if (same) return i;
  }
  return -1;
}

void tMIDIlist::SendMessage(int32_t Index) const {
  size_t at = 0, size = 0;
  if (!Locate(Index, at, size) || size < 2 || Disabled(Index)) return;
  // The letter B is 66, which gives port 2.
  const int32_t port = int32_t(uint8_t(MIDIstrings[at + 1]) & ~kDisabledBit) - kPortLetterBase;
  if (ModelExtControlHooks.SendMIDIMessage) ModelExtControlHooks.SendMIDIMessage(port, MIDIstrings.substr(at + 2, size - 2));
}

bool tMIDIlist::Disabled(int32_t Index) const {
  size_t at = 0, size = 0;
  return Locate(Index, at, size) && size >= 2 && (uint8_t(MIDIstrings[at + 1]) & kDisabledBit) != 0;
}

void tMIDIlist::Disable(int32_t Index, bool IsDisabled) {
  size_t at = 0, size = 0;
  if (!Locate(Index, at, size) || size < 2) return;
  uint8_t& port = reinterpret_cast<uint8_t&>(MIDIstrings[at + 1]);
  port = IsDisabled ? uint8_t(port | kDisabledBit) : uint8_t(port & ~kDisabledBit);
}

uint32_t tMIDIlist::GetHashTotal() const {
  uint32_t total = 0;
  // Length and port bytes count too, so disabling an enabled message raises the total by 128.
  for (char c : MIDIstrings) total += uint8_t(c);
  return total;
}
