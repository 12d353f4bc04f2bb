/*
 * Keeps the latest version of each storable engine message in one flat word vector, saves it to
 * disk on request and replays it to the engine. store() feeds incoming messages to
 * handle_message(), which updates the vector, saves it under a label or wipes it. restore() loads
 * a saved file, rebuilds the index from message identity to position, and sends the contents on.
 * Both work on the same message_, vector and index without a lock, so they must not run at the
 * same time.
 */
#include "host/Tr7EHA/Nvram/Nvram.h"

#include "host/Tr7EHA/Log.h"
#include "host/Tr7EHA/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <libgen.h>

namespace tr7 {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A write may accept just part of the data, so the loop goes on from where it stopped. An
// interrupted call is retried; any other error, or a write of zero bytes, ends in false.
bool WriteAll(int fd, const void* data, std::size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = ::write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Splitting the word by shifts gives the same file whatever the byte order of the host.
bool WriteWordLE(int fd, std::uint32_t word) {
  std::uint8_t b[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                       static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
  return WriteAll(fd, b, 4);
}

// Reads the whole file as little-endian words; trailing bytes short of
// a word are ignored. False when the file cannot be opened.
bool ReadWords(const std::string& path, std::vector<std::uint32_t>& words, std::size_t& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  words.clear();
  bytes = 0;
  std::uint8_t b[4];
  std::size_t n;
  while ((n = std::fread(b, 1, 4, f)) > 0) {
    bytes += n;
    if (n < 4) break;
    words.push_back(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                    std::uint32_t(b[3]) << 24);
  }
  std::fclose(f);
  return true;
}

// A rename is sure to survive a power cut only once its folder is synced too. dirname() may change
// the text it is given, hence the copy.
void SyncFolderOf(const std::string& path) {
  std::string copy = path;
  int fd = ::open(::dirname(copy.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

Nvram::FilePaths Nvram::BoardFiles() {
  return {HostPath("/home/root/host_save_0.bin"), HostPath("/home/root/host_save_1.bin"),
          HostPath("/home/root/host_save_2.bin")};
}

Nvram::Nvram(WordQueue& input, WordQueue& toEngine, WordQueue& toConsole,
             std::uint8_t& statusFlags, FilePaths files)
    : input_(input), to_engine_(toEngine), to_console_(toConsole), status_flags_(statusFlags),
      files_(std::move(files)) {
  // Bit 0 is set when a message could not be stored and bit 1 when a save failed. The byte belongs
  // to the caller.
  status_flags_ = 0;
}

std::uint32_t Nvram::checksum_of(const std::vector<std::uint32_t>& words) {
  std::uint32_t sum = 0;
  for (std::uint32_t w : words) sum += w;
  return sum;
}

// The number goes in before the checksum, which covers it, and replaces whatever sequence the
// message carried. After 0xFFFF the counter goes on at 1, skipping 0.
bool Nvram::send(Eng_msg& message) {
  message.set_sequence(next_sequence_);
  next_sequence_ = next_sequence_ == 0xFFFF ? 1 : static_cast<std::uint16_t>(next_sequence_ + 1);
  message.set_checksum();
  return message.push_to_uint32_t_queue(to_engine_);
}

void Nvram::push_replay_done() {
  Eng_msg done;
  done.make_replay_done(0);
  send(done);
}

void Nvram::push_core_reset() {
  Eng_msg reset;
  reset.make_core_reset(0);
  send(reset);
}

// Resets the state in memory only; saved files and words already queued stay.
void Nvram::clear() {
  next_sequence_ = 1;
  message_.reset();
  host_current_.clear();
  host_current_index_.clear();
  status_flags_ = 0;
}

// An identity already present keeps its first position, which comes back in stored with a false
// result. For a new one, stored is simply the position offered.
bool Nvram::offer_to_index(std::uint64_t identity, std::size_t position, std::size_t& stored) {
  auto [it, inserted] = host_current_index_.emplace(identity, position);
  stored = it->second;
  return inserted;
}

// The vector's size before the append is the position a new message will have, so it can be
// offered to the index first. A known identity is overwritten in place when the lengths match, and
// otherwise spliced in.
bool Nvram::store_message_in_host_current() {
  el::Helpers::setThreadName("NVRAM::store_message_in_host_current");
  std::size_t position = 0;
  bool isNew;
  try {
    isNew = offer_to_index(message_.identity(), host_current_.size(), position);
  } catch (const std::bad_alloc&) {
    VLOG(2) << "Failed to store message: unable to update index";
    return false;
  }
  if (isNew) {
    if (!message_.append_to_uint32_t_vector(host_current_)) {
      VLOG(2) << "Failed to store message: unable to append message in host_current";
      return false;
    }
    return true;
  }
  if (message_.overwrite_in_uint32_t_vector(host_current_, position)) return true;
  // A newer version whose length changed still replaces the old one: the
  // engine must come back with the console's latest setting. It takes the
  // old version's place, and the messages behind it move by the difference.
  const std::size_t oldLength = std::size_t(host_current_[position] & 0xFFu) + 1;
  const auto& words = message_.words();
  const auto at = host_current_.begin() + static_cast<std::ptrdiff_t>(position);
  host_current_.erase(at, at + static_cast<std::ptrdiff_t>(oldLength));
  host_current_.insert(host_current_.begin() + static_cast<std::ptrdiff_t>(position),
                       words.begin(), words.end());
  // Without this shift the index would point into the middle of messages. When five words at
  // position 10 give way to seven, the shift is 2 and a message at 15 is found at 17; the entry at
  // 10 itself stays.
  const std::ptrdiff_t shift =
      static_cast<std::ptrdiff_t>(words.size()) - static_cast<std::ptrdiff_t>(oldLength);
  for (auto& [id, pos] : host_current_index_)
    if (pos > position) pos = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos) + shift);
  return true;
}

// Saves rotate through three names so that the newest and the one before it remain. With no files,
// the first save writes 0 and the second 1; the third writes 2 and removes 0, the fourth writes 0
// and removes 1, the fifth writes 1 and removes 2. load_host_current_from_disk() relies on this
// order to tell which of two files is newer.
bool Nvram::save_host_current_to_disk(std::uint32_t label) {
  el::Helpers::setThreadName("NVRAM::save_host_current_to_disk");
  const bool has[3] = {Exists(files_[0]), Exists(files_[1]), Exists(files_[2])};
  int target;
  std::vector<int> surplus;
  if (has[0] && has[1] && has[2]) {
    VLOG(2) << "Three host_save files detected on disk: deleting all";
    target = 0;
    surplus = {1, 2};
  } else if (has[0] && !has[1]) {
    target = 1;  // 0, or 0 and 2
    surplus = {2};
  } else if (has[1] && !has[2] && !has[0]) {
    target = 2;
    surplus = {0};
  } else if (has[0] && has[1]) {
    target = 2;
    surplus = {0};
  } else {
    target = 0;  // none, 2, or 1 and 2
    surplus = {1};
  }
  // The new file is complete and on the disk before it takes its name, and
  // the older files go only after that: a failed or interrupted save never
  // costs the previous one.
  const std::string& path = files_[static_cast<std::size_t>(target)];
  const std::string temporary = path + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  VLOG(3) << "Saving to file_" << target;
  bool ok = true;
  // The file holds the label, then the sum of the contents, then the contents. The sum does not
  // cover the label.
  if (!WriteWordLE(fd, label)) {
    VLOG(2) << "Failed to write Label - aborting Save";
    ok = false;
  } else if (!WriteWordLE(fd, checksum_of(host_current_))) {
    VLOG(2) << "Failed to write Checksum - aborting Save";
    ok = false;
  } else {
    std::vector<std::uint8_t> bytes(host_current_.size() * 4);
    for (std::size_t i = 0; i < host_current_.size(); ++i) {
      std::uint32_t w = host_current_[i];
      bytes[4 * i] = static_cast<std::uint8_t>(w);
      bytes[4 * i + 1] = static_cast<std::uint8_t>(w >> 8);
      bytes[4 * i + 2] = static_cast<std::uint8_t>(w >> 16);
      bytes[4 * i + 3] = static_cast<std::uint8_t>(w >> 24);
    }
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
      VLOG(2) << "Failed to write host_current contents - aborting Save";
      ok = false;
    }
  }
  if (::fsync(fd) != 0) ok = false;
  ::close(fd);
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolderOf(path);
  for (int i : surplus) ::unlink(files_[static_cast<std::size_t>(i)].c_str());
  return true;
}

// False also covers a file that is missing or cannot be opened; neither of these is deleted.
// Deleting a damaged file matters for the next save as well, which picks its target by the names
// present.
bool Nvram::validate_file(const std::string& path) {
  el::Helpers::setThreadName("NVRAM::validate_file");
  // Something else under a store file's name (a folder, a device) is not
  // ours to delete: it is passed over, and said so.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    VLOG(2) << "Host_save file " << path << " is not a regular file - passed over";
    return false;
  }
  std::vector<std::uint32_t> words;
  std::size_t bytes = 0;
  if (!ReadWords(path, words, bytes)) return false;
  // A file cut before its checksum is as damaged as one whose checksum fails:
  // it goes, so that the previous save is found instead.
  bool valid = words.size() >= 2;
  // The contents start at word 2. A file of just label and sum is valid when the sum is 0, which
  // is how an empty host_current_ is saved.
  if (valid) {
    std::uint32_t sum = 0;
    for (std::size_t i = 2; i < words.size(); ++i) sum += words[i];
    valid = sum == words[1];
  }
  if (!valid) {
    VLOG(2) << "Host_save file " << path << " does not match its checksum - deleting it";
    ::unlink(path.c_str());
  }
  return valid;
}

// Damaged files are weeded out first, so the choice is made among those that passed. Of two files
// the newer in the rotation wins: 1 over 0, 2 over 1, and 0 over 2, because 0 follows 2. The index
// is not rebuilt here; restore() does that.
bool Nvram::load_host_current_from_disk(std::uint32_t& label) {
  el::Helpers::setThreadName("NVRAM::load_host_current_from_disk");
  host_current_.clear();
  const bool has[3] = {validate_file(files_[0]), validate_file(files_[1]),
                       validate_file(files_[2])};
  int chosen;
  if (has[0] && has[1] && has[2]) {
    VLOG(2) << "Three host_save files detected on disk";
    chosen = 2;
  } else if (has[0] && has[1]) {
    chosen = 1;
  } else if (has[1] && has[2]) {
    chosen = 2;
  } else if (has[0] && has[2]) {
    chosen = 0;
  } else if (has[0]) {
    chosen = 0;
  } else if (has[1]) {
    chosen = 1;
  } else if (has[2]) {
    chosen = 2;
  } else {
    return false;
  }
  VLOG(3) << "Reading from file host_save_" << chosen;
  std::vector<std::uint32_t> words;
  std::size_t bytes = 0;
  if (!ReadWords(files_[static_cast<std::size_t>(chosen)], words, bytes)) return false;
  // The file is read a second time after its validation, so the length is tested again before the
  // first two words are used.
  if (words.size() < 2) return false;
  label = words[0];
  host_current_.assign(words.begin() + 2, words.end());
  return true;
}

// Walks the messages from the front and stops once both kinds have been sent. If either is absent,
// or a message fails to read or its checksum is wrong, the result is false, although one of them
// may already be queued.
bool Nvram::push_sync_source_and_sample_rate() {
  bool syncSent = false, rateSent = false;
  std::size_t position = 0;
  Eng_msg message;
  while (position < host_current_.size()) {
    if (!message.read_from_uint32_t_vector(host_current_, position) || !message.checksum_ok())
      return false;
    position += std::size_t(message.get_count()) + 1;
    if (message.is_sync_source()) {
      send(message);
      syncSent = true;
    } else if (message.is_sample_rate()) {
      send(message);
      rateSent = true;
    }
    if (syncSent && rateSent) return true;
  }
  return syncSent && rateSent;
}

// Settings may have reached the engine's queue before the failure, so a core reset follows them.
// The files on disk are left alone.
void Nvram::abort_restore() {
  host_current_.clear();
  host_current_index_.clear();
  push_core_reset();
}

// Sync source and sample rate go out first, then the whole contents in stored order, those two
// included, and last the replay-done message. Returns the label of the file, or 0 when nothing was
// restored; a file saved with label 0 gives the same result.
std::uint32_t Nvram::restore() {
  SetSystemThreadName("Nvram::restore()");
  el::Helpers::setThreadName("Nvram::restore");
  VLOG(1) << "Starting NVRAM::Restore";
  std::uint32_t label = 0;
  if (!load_host_current_from_disk(label)) {
    VLOG(2) << "No recovery_file found on disk: aborting Restore";
    host_current_.clear();
    return 0;
  }
  VLOG(2) << "Host_current loaded from disk with Label: " << label
          << " ; D-Words in Host_current = " << host_current_.size();
  if (!push_sync_source_and_sample_rate()) {
    VLOG(1) << "Failed to push sync_source and sample_rate to output queue: aborting Restore";
    abort_restore();
    return 0;
  }
  VLOG(2) << "Pushed sync_source and sample_rate to output queue";
  host_current_index_.clear();
  std::size_t position = 0;
  while (position < host_current_.size()) {
    if (!message_.read_from_uint32_t_vector(host_current_, position)) {
      VLOG(2) << "Failed to read engine message from host_current: aborting Restore";
      abort_restore();
      return 0;
    }
    if (!message_.checksum_ok()) {
      VLOG(2) << "Checksum error in host_current engine message: aborting Restore";
      abort_restore();
      return 0;
    }
    std::size_t stored = 0;
    bool entered;
    try {
      entered = offer_to_index(message_.identity(), position, stored);
    } catch (const std::bad_alloc&) {
      VLOG(2) << "Failed to build host_current Index: aborting Restore";
      abort_restore();
      return 0;
    }
    // A duplicate is still sent, but the index keeps the first position, so later updates go to
    // that copy.
    if (!entered) VLOG(2) << "Duplicate entry found in host_current while building index";
    const std::size_t length = std::size_t(message_.get_count()) + 1;
    // Renumbers the copy in message_; the words in host_current_ keep their stored sequence and
    // checksum.
    send(message_);
    position += length;
  }
  push_replay_done();
  VLOG(2) << "Host_current pushed to output queue";
  VLOG(3) << "Messages still in output queue: " << to_engine_.size();
  return label;
}

// Sends the contents without touching the index and without a replay-done message. On false, the
// messages before the unreadable one have already been queued. It overwrites message_ as it goes.
bool Nvram::push_host_current() {
  std::size_t position = 0;
  while (position < host_current_.size()) {
    if (!message_.read_from_uint32_t_vector(host_current_, position) || !message_.checksum_ok())
      return false;
    position += std::size_t(message_.get_count()) + 1;
    send(message_);
  }
  return true;
}

// The order of the tests matters: checksum and length come first, so that a damaged message cannot
// trigger a save or a wipe. The label and core reset messages are handled before is_storable(),
// which would refuse both and so drop them.
void Nvram::handle_message(const Eng_msg& message) {
  std::uint32_t label = 0;
  if (!message.checksum_ok()) {
    VLOG(2) << "Discarding message received with invalid checksum";
  } else if (!message.length_ok()) {
    VLOG(2) << "Discarding message received with invalid word count";
  } else if (message.get_status() >= 2) {
    // not a setting: dropped without a line
  } else if (message.get_nvram_label(label)) {
    if (save_host_current_to_disk(label)) {
      VLOG(3) << "Host_current saved to disk with Label: " << label;
      // Clears the save bit alone; a storing failure noted in bit 0 stays until a core reset.
      status_flags_ = static_cast<std::uint8_t>(status_flags_ & ~2u);
    } else {
      VLOG(2) << "Failed to save Host_current to disk with Label: " << label;
      status_flags_ = static_cast<std::uint8_t>(status_flags_ | 2u);
    }
    ::sync();
  } else if (message.is_core_reset()) {
    VLOG(3) << "Core_Reset received: clearing host_current and host_save files";
    host_current_.clear();
    host_current_index_.clear();
    // The saved files go as well, or the next restore() would bring back the settings just wiped.
    for (const auto& f : files_) ::unlink(f.c_str());
    status_flags_ = static_cast<std::uint8_t>(status_flags_ & ~1u);
  } else if (message.is_storable()) {
    // store() passes message_ itself, which needs no copy. Another caller's message is copied,
    // because store_message_in_host_current() works on message_.
    if (&message != &message_) message_ = message;
    if (!store_message_in_host_current()) {
      VLOG(2) << "Failed to store message to host_current";
      status_flags_ = static_cast<std::uint8_t>(status_flags_ | 1u);
    }
  }
}

// Does not return: it blocks until a message arrives, handles it and waits again, so it needs a
// thread of its own. After restore(), the index is ready and new messages replace the restored
// ones.
void Nvram::store() {
  SetSystemThreadName("Nvram::store()");
  el::Helpers::setThreadName("Nvram::store");
  VLOG(1) << "Starting NVRAM::Store";
  for (;;) {
    message_.read_from_uint32_t_queue_block(input_);
    handle_message(message_);
  }
}

}  // namespace tr7
