#include "snapshots/CueListStore.h"

#include <cstdint>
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
