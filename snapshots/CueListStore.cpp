#include "snapshots/CueListStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

tStoredImage CueListImage;

namespace {

constexpr uint16_t kCueListID = 210, kCueID = 211, kChannelSnapshotID = 213, kModuleSnapshotID = 218;
constexpr int64_t kControllerRecordBytes = 8;
constexpr size_t kHeadControlsAt = 44;

// A walk over the stored list that only checks: each step reads within the
// bytes or stops the walk with the reason.
class tCueListWalk {
public:
  explicit tCueListWalk(const std::string& b) : b_(b) {}
  std::string Why;

  bool Take(int64_t n, const char* what) {
    if (n < 0 || n > int64_t(b_.size() - at_)) {
      if (Why.empty())
        Why = std::string(what) + " of " + std::to_string(n) + " bytes runs past the list's " +
              std::to_string(b_.size()) + " bytes at byte " + std::to_string(at_);
      return false;
    }
    at_ += size_t(n);
    return true;
  }
  bool U16(uint16_t& v, const char* what) {
    if (!Fits(2, what)) return false;
    v = uint16_t(uint8_t(b_[at_]) | uint8_t(b_[at_ + 1]) << 8);
    at_ += 2;
    return true;
  }
  bool I32(int32_t& v, const char* what) {
    if (!Fits(4, what)) return false;
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = u << 8 | uint8_t(b_[at_ + size_t(i)]);
    v = int32_t(u);
    at_ += 4;
    return true;
  }
  // A block or a short string: a 16-bit length, then the bytes.
  bool Block(const char* what, std::string* bytes = nullptr) {
    uint16_t n = 0;
    if (!U16(n, what) || !Fits(n, what)) return false;
    if (bytes) bytes->assign(b_, at_, n);
    at_ += n;
    return true;
  }
  bool ID(uint16_t expected, const char* what) {
    uint16_t id = 0;
    if (!U16(id, what)) return false;
    if (id != expected) {
      Why = std::string(what) + ": object ID " + std::to_string(id) + " instead of " + std::to_string(expected);
      return false;
    }
    return true;
  }
  // A list: a 32-bit count, then that many items. Each item takes at least
  // two bytes, which bounds the count before the items are walked.
  template <class F>
  bool List(const char* what, int64_t leastItemBytes, F item) {
    int32_t n = 0;
    if (!I32(n, what)) return false;
    if (n < 0 || int64_t(n) * leastItemBytes > int64_t(b_.size() - at_)) {
      Why = std::string(what) + ": count " + std::to_string(n) + " does not fit the " +
            std::to_string(b_.size() - at_) + " bytes left";
      return false;
    }
    for (int32_t i = 0; i < n; ++i)
      if (!item()) return false;
    return true;
  }
  bool ModuleSnapshot() {
    std::string head;
    if (!ID(kModuleSnapshotID, "module snapshot") || !Block("module snapshot head", &head)) return false;
    int32_t controls = 0;
    if (head.size() >= kHeadControlsAt + 4) std::memcpy(&controls, head.data() + kHeadControlsAt, 4);
    if (controls < 0) {
      Why = "module snapshot: " + std::to_string(controls) + " controls";
      return false;
    }
    int32_t link = 0;
    return Take(int64_t(controls) * kControllerRecordBytes, "module snapshot controls") &&
           I32(link, "module snapshot parent") && I32(link, "module snapshot cue") && I32(link, "module snapshot player");
  }
  bool ChannelSnapshot() {
    std::string own;
    if (!ID(kChannelSnapshotID, "channel snapshot") || !Block("channel snapshot ownership", &own)) return false;
    const bool owns = !own.empty() && own[0] != 0;
    const bool listed = owns ? List("channel module snapshots", 2, [this] { return ModuleSnapshot(); })
                             : List("channel module snapshot positions", 4, [this] {
                                 int32_t p = 0;
                                 return I32(p, "module snapshot position");
                               });
    return listed && Block("channel snapshot head");
  }
  bool Cue() {
    if (!ID(kCueID, "cue") || !List("cue channel snapshots", 2, [this] { return ChannelSnapshot(); }) ||
        !Block("cue name") || !Take(8, "cue time") || !Block("cue controller scope") || !Block("cue misc scope"))
      return false;
    int32_t midi = 0;
    if (!I32(midi, "cue MIDI list") || !Take(midi, "cue MIDI list")) return false;
    return Block("cue relays") && Block("cue layout") && Block("cue settings") && Block("cue notes") &&
           Block("cue processor allocation");
  }
  bool Whole() {
    return ID(kCueListID, "cue list") && List("module snapshot pool", 2, [this] { return ModuleSnapshot(); }) &&
           List("unused channel snapshots", 2, [this] { return ChannelSnapshot(); }) &&
           List("snapshot groups", 2, [this] { return Block("snapshot group"); }) &&
           List("cues", 2, [this] { return Cue(); }) && Block("list state") && Block("section scopes") &&
           Block("section exclusions") && End();
  }

private:
  bool Fits(int64_t n, const char* what) {
    if (n <= int64_t(b_.size() - at_)) return true;
    if (Why.empty())
      Why = std::string(what) + " needs " + std::to_string(n) + " bytes, " + std::to_string(b_.size() - at_) + " left";
    return false;
  }
  bool End() {
    if (at_ == b_.size()) return true;
    Why = std::to_string(b_.size() - at_) + " bytes after the list's end";
    return false;
  }
  const std::string& b_;
  size_t at_ = 0;
};

}  // namespace

bool CueListImageFits(const std::string& Bytes, std::string& Why) {
  if (Bytes.empty() || Bytes == std::string(4, '\0')) return true;
  tCueListWalk walk(Bytes);
  if (walk.Whole()) return true;
  Why = walk.Why;
  return false;
}

// ---------------------------------------------------------------------------
// The list split into its records

namespace {

constexpr size_t kCueNumberAt = 0, kCueGroupAt = 6;
constexpr size_t kSettingsBytes = 77;
// The list state's first four words are cue positions: current, undo,
// surface and scroll.
constexpr int kListStateCuePositions = 4;

void PutU16(std::string& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}
void PutI32(std::string& b, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) b += char((u >> (8 * i)) & 0xFF);
}
int32_t GetI32(const std::string& b, size_t at) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = u << 8 | uint8_t(b[at + size_t(i)]);
  return int32_t(u);
}
void SetI32(std::string& b, size_t at, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((u >> (8 * i)) & 0xFF);
}

// Reads records off the list's bytes; a walk that has checked the whole
// list first never reads past them.
class tCueListSplit {
public:
  explicit tCueListSplit(const std::string& b) : b_(b) {}
  uint16_t U16() {
    const uint16_t v = uint16_t(uint8_t(b_[at_]) | uint8_t(b_[at_ + 1]) << 8);
    at_ += 2;
    return v;
  }
  int32_t I32() {
    const int32_t v = GetI32(b_, at_);
    at_ += 4;
    return v;
  }
  // Copies the bytes from Start to here onto Out.
  void Copy(size_t start, std::string& out) const { out.append(b_, start, at_ - start); }
  size_t At() const { return at_; }
  void Skip(size_t n) { at_ += n; }
  std::string BlockBytes() {
    const size_t start = at_;
    const uint16_t n = U16();
    at_ += n;
    return b_.substr(start, size_t(n) + 2);
  }

  // A module snapshot record (after its ID), with Base the offset of its
  // first byte in the record that holds it.
  void ModuleSnapshot(tStoredRecord& r, size_t base) {
    const size_t start = at_;
    const std::string head = BlockBytes();
    int32_t controls = 0;
    if (head.size() >= 2 + 44 + 4) controls = GetI32(head, 2 + 44);
    at_ += size_t(controls) * 8;
    const size_t parent = at_ - start;
    at_ += 4;
    const size_t cue = at_ - start;
    at_ += 8;  // origin cue, player
    r.PoolRefs.push_back(base + parent);
    r.CueRefs.push_back(base + cue);
  }
  // A channel snapshot record (after its ID).
  void ChannelSnapshot(tStoredRecord& r, size_t base) {
    const size_t start = at_;
    const std::string own = BlockBytes();
    const bool owns = own.size() > 2 && own[2] != 0;
    const int32_t n = I32();
    for (int32_t i = 0; i < n; ++i) {
      if (owns) {
        U16();
        ModuleSnapshot(r, base + (at_ - start));
      } else {
        r.PoolRefs.push_back(base + (at_ - start));
        at_ += 4;
      }
    }
    BlockBytes();
  }
  tStoredRecord Module() {
    tStoredRecord r;
    const size_t start = at_;
    ModuleSnapshot(r, 0);
    Copy(start, r.Bytes);
    return r;
  }
  tStoredRecord Channel() {
    tStoredRecord r;
    const size_t start = at_;
    ChannelSnapshot(r, 0);
    Copy(start, r.Bytes);
    return r;
  }
  tStoredCue Cue() {
    tStoredCue c;
    const size_t start = at_;
    const int32_t n = I32();
    for (int32_t i = 0; i < n; ++i) {
      U16();
      ChannelSnapshot(c, at_ - start);
    }
    const std::string name = BlockBytes();
    c.Name = name.substr(2);
    at_ += 8;
    BlockBytes();  // controller scope
    BlockBytes();  // misc scope
    at_ += size_t(I32());
    BlockBytes();  // relays
    BlockBytes();  // layout
    const size_t settings = at_ + 2;
    const std::string s = BlockBytes();
    if (s.size() >= 2 + kCueGroupAt + 1) {
      c.Number = GetI32(s, 2 + kCueNumberAt);
      c.GroupNumber = uint8_t(s[2 + kCueGroupAt]);
      c.GroupAt = settings + kCueGroupAt - start;
    }
    BlockBytes();  // notes
    BlockBytes();  // processor allocation
    Copy(start, c.Bytes);
    return c;
  }

private:
  const std::string& b_;
  size_t at_ = 0;
};

// The list's records are positions of one list: they take new positions
// through the maps (a position without a place becomes -1).
void Relocate(tStoredRecord& r, const std::vector<int32_t>& pool, const std::vector<int32_t>& cues) {
  for (size_t at : r.PoolRefs) {
    const int32_t p = GetI32(r.Bytes, at);
    SetI32(r.Bytes, at, p >= 0 && size_t(p) < pool.size() ? pool[size_t(p)] : -1);
  }
  for (size_t at : r.CueRefs) {
    const int32_t p = GetI32(r.Bytes, at);
    SetI32(r.Bytes, at, p >= 0 && size_t(p) < cues.size() ? cues[size_t(p)] : -1);
  }
}

}  // namespace

bool tStoredCueList::Parse(const std::string& Bytes, tStoredCueList& List, std::string& Why) {
  List = tStoredCueList();
  if (Bytes.empty() || Bytes == std::string(4, '\0')) return true;
  if (!CueListImageFits(Bytes, Why)) return false;
  tCueListSplit s(Bytes);
  s.U16();
  for (int32_t i = 0, n = s.I32(); i < n; ++i) {
    s.U16();
    List.Pool.push_back(s.Module());
  }
  for (int32_t i = 0, n = s.I32(); i < n; ++i) {
    s.U16();
    List.Unused.push_back(s.Channel());
  }
  for (int32_t i = 0, n = s.I32(); i < n; ++i) List.Groups.push_back(s.BlockBytes());
  for (int32_t i = 0, n = s.I32(); i < n; ++i) {
    s.U16();
    List.Cues.push_back(s.Cue());
  }
  List.Tail = Bytes.substr(s.At());
  return true;
}

std::string tStoredCueList::Bytes() const {
  if (Tail.empty() && Pool.empty() && Unused.empty() && Groups.empty() && Cues.empty()) return "";
  std::string b;
  PutU16(b, kCueListID);
  PutI32(b, int32_t(Pool.size()));
  for (const auto& r : Pool) {
    PutU16(b, kModuleSnapshotID);
    b += r.Bytes;
  }
  PutI32(b, int32_t(Unused.size()));
  for (const auto& r : Unused) {
    PutU16(b, kChannelSnapshotID);
    b += r.Bytes;
  }
  PutI32(b, int32_t(Groups.size()));
  for (const auto& g : Groups) b += g;
  PutI32(b, int32_t(Cues.size()));
  for (const auto& c : Cues) {
    PutU16(b, kCueID);
    b += c.Bytes;
  }
  return b + Tail;
}

void InsertStoredCues(tStoredCueList& To, const tStoredCueList& From, const std::vector<int>& Chosen) {
  // Where each cue of both lists ends up.
  struct tPlace {
    bool fromFile;
    int index;
  };
  std::vector<tPlace> order;
  for (int i = 0; i < int(To.Cues.size()); ++i) order.push_back({false, i});
  std::vector<int> chosen;
  for (int i : Chosen)
    if (i >= 0 && i < int(From.Cues.size())) chosen.push_back(i);
  for (int i : chosen) {
    const int32_t number = From.Cues[size_t(i)].Number;
    auto it = order.begin();
    while (it != order.end() &&
           (it->fromFile ? From.Cues[size_t(it->index)].Number : To.Cues[size_t(it->index)].Number) <= number)
      ++it;
    order.insert(it, {true, i});
  }
  std::vector<int32_t> ownCues(To.Cues.size(), -1), fileCues(From.Cues.size(), -1);
  for (size_t n = 0; n < order.size(); ++n) (order[n].fromFile ? fileCues : ownCues)[size_t(order[n].index)] = int32_t(n);
  std::vector<int32_t> ownPool(To.Pool.size()), filePool(From.Pool.size(), -1);
  for (size_t i = 0; i < ownPool.size(); ++i) ownPool[i] = int32_t(i);
  // Only the file's module snapshots that the chosen cues use (and their
  // parents) come along; the others belonged to cues left behind.
  std::vector<bool> used(From.Pool.size(), false);
  std::vector<size_t> todo;
  auto use = [&](const tStoredRecord& r) {
    for (size_t at : r.PoolRefs) {
      const int32_t p = GetI32(r.Bytes, at);
      if (p >= 0 && size_t(p) < used.size() && !used[size_t(p)]) {
        used[size_t(p)] = true;
        todo.push_back(size_t(p));
      }
    }
  };
  for (int i : chosen) use(From.Cues[size_t(i)]);
  while (!todo.empty()) {
    const size_t p = todo.back();
    todo.pop_back();
    use(From.Pool[p]);
  }
  int32_t next = int32_t(ownPool.size());
  for (size_t i = 0; i < filePool.size(); ++i)
    if (used[i]) filePool[i] = next++;

  tStoredCueList result;
  result.Groups = To.Groups;
  result.Tail = To.Tail.empty() ? From.Tail : To.Tail;
  for (tStoredRecord r : To.Pool) {
    Relocate(r, ownPool, ownCues);
    result.Pool.push_back(std::move(r));
  }
  for (size_t i = 0; i < From.Pool.size(); ++i) {
    if (filePool[i] < 0) continue;
    tStoredRecord r = From.Pool[i];
    Relocate(r, filePool, fileCues);
    result.Pool.push_back(std::move(r));
  }
  for (tStoredRecord r : To.Unused) {
    Relocate(r, ownPool, ownCues);
    result.Unused.push_back(std::move(r));
  }
  const size_t groups = To.Groups.size();
  for (const tPlace& p : order) {
    tStoredCue c = p.fromFile ? From.Cues[size_t(p.index)] : To.Cues[size_t(p.index)];
    Relocate(c, p.fromFile ? filePool : ownPool, p.fromFile ? fileCues : ownCues);
    if (p.fromFile && c.GroupNumber > groups) {
      c.GroupNumber = 0;
      if (c.GroupAt < c.Bytes.size()) c.Bytes[c.GroupAt] = 0;
    }
    result.Cues.push_back(std::move(c));
  }
  // The list state's cue positions follow their cues; a list that had no
  // cues of its own points at none.
  const std::vector<int32_t>& statePositions = To.Tail.empty() ? std::vector<int32_t>() : ownCues;
  if (result.Tail.size() >= 2 + 4 * kListStateCuePositions)
    for (int k = 0; k < kListStateCuePositions; ++k) {
      const size_t at = 2 + 4 * size_t(k);
      const int32_t p = GetI32(result.Tail, at);
      SetI32(result.Tail, at, p >= 0 && size_t(p) < statePositions.size() ? statePositions[size_t(p)] : -1);
    }
  To = std::move(result);
}

