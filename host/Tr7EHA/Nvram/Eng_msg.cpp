/*
 * Builds, decodes and classifies engine messages held as one vector of words, and moves them to
 * and from a flat word vector or a word queue. The count in the first word governs both kinds of
 * read: the marker word is taken first, the message is sized from its count, then that many words
 * follow. Reading does not test the checksum, so callers ask checksum_ok() themselves.
 */
#include "host/Tr7EHA/Nvram/Eng_msg.h"

#include "host/Tr7EHA/Log.h"

#include <cstdio>
#include <thread>

namespace tr7 {

namespace {

// Unsigned addition wraps at 32 bits. The marker word is part of the sum, so a changed status or
// count needs a new checksum as well.
std::uint32_t SumOf(const std::uint32_t* words, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += words[i];
  return sum;
}

// The store's reader tests the queue under its mutex (a lock-free emptiness
// test would race with the writers) and sleeps on the queue's condition.
std::uint32_t TakeWord(WordQueue& queue) {
  std::uint32_t word;
  while (!queue.try_pop(word)) queue.wait_for_data(kIdleWait);
  return word;
}

}  // namespace

// Marker word with count 4, two header words, one data word and a checksum slot that is still
// zero.
void Eng_msg::reset() { words_.assign({kMarker | 4u, 0u, 0u, 0u, 0u}); }

// The checksum slot takes the value and a new zero slot goes behind it: from count 4, words_[4]
// becomes data, words_[5] is the new slot and the count becomes 5. At 255 the eight-bit count is
// full and the message stays as it was.
bool Eng_msg::add_data_word(std::uint32_t value) {
  if (get_count() == 255) return false;
  words_.back() = value;
  words_.push_back(0);
  words_[0] = (words_[0] & 0xFFFFFF00u) | static_cast<std::uint32_t>(get_count() + 1);
  return true;
}

void Eng_msg::set_checksum() { words_.back() = SumOf(words_.data(), words_.size() - 1); }

void Eng_msg::set_status(std::uint8_t status) {
  words_[0] = (words_[0] & 0xFFFF00FFu) | std::uint32_t(status) << 8;
}
void Eng_msg::set_module(std::uint8_t module) {
  words_[1] = (words_[1] & 0x00FFFFFFu) | std::uint32_t(module) << 24;
}
void Eng_msg::set_parameter(std::uint8_t parameter) {
  words_[1] = (words_[1] & 0xFF00FFFFu) | std::uint32_t(parameter) << 16;
}
void Eng_msg::set_sequence(std::uint16_t sequence) {
  words_[1] = (words_[1] & 0xFFFF0000u) | sequence;
}
void Eng_msg::set_channel(std::uint16_t channel) {
  words_[2] = (words_[2] & 0x0000FFFFu) | std::uint32_t(channel) << 16;
}
void Eng_msg::set_section(std::uint8_t section) {
  words_[2] = (words_[2] & 0xFFFF0FFFu) | std::uint32_t(section & 0xF) << 12;
}
void Eng_msg::set_band(std::uint16_t band) {
  words_[2] = (words_[2] & 0xFFFFF000u) | (band & 0xFFFu);
}
void Eng_msg::set_data_word(std::uint32_t value) { words_[3] = value; }

// Two header words and the checksum are counted but are not data, so count 4 leaves just index 0.
// The last test keeps the index inside words_ when the vector is shorter than its count says.
bool Eng_msg::get_data_word(std::size_t index, std::uint32_t& value) const {
  std::size_t count = get_count();
  if (count < 3 || index >= count - 3 || 3 + index >= words_.size() - 1) return false;
  value = words_[3 + index];
  return true;
}

// Word 2 fills the high half, module and parameter the low half, with the sequence masked out. A
// later message for the same address thus gets the same key even when its data, status or length
// differ.
std::uint64_t Eng_msg::identity() const {
  return std::uint64_t(words_[2]) << 32 | (words_[1] & 0xFFFF0000u);
}

bool Eng_msg::checksum_ok() const {
  return words_.back() == SumOf(words_.data(), words_.size() - 1);
}

bool Eng_msg::length_ok() const { return get_count() == words_.size() - 1; }

bool Eng_msg::get_nvram_label(std::uint32_t& label) const {
  if (get_module() != 0 || get_parameter() != 255 || words_[2] != 0) return false;
  label = words_[3];
  return true;
}

bool Eng_msg::is_core_reset() const { return get_module() == 0 && get_parameter() == 7; }

// The same tests decide what is stored and what the replay sends first, so
// that every stored sync source and sample rate is found again at replay.
bool Eng_msg::is_sync_source() const { return get_module() == 0 && get_parameter() == 8; }

bool Eng_msg::is_sample_rate() const {
  return get_module() == 0 && get_parameter() == 9 && get_band_word() == 0;
}

// Modules other than 0, 11 and 12 pass whatever their parameter. The ranges for module 11 leave
// out 10, 16 to 18, 21, 22, 38, 47 to 127 and everything above 191. The band tests come first, so
// parameter 3 passes on band 13 but not on band 14.
bool Eng_msg::is_storable() const {
  const unsigned module = get_module(), parameter = get_parameter(), band = get_band();
  if (module == 12) return false;
  if (module == 0) return is_sync_source() || is_sample_rate();
  if (module == 11) {
    if (parameter <= 4 && band == 14) return false;
    if (parameter == 0 && band == 15) return false;
    return parameter <= 9 || (parameter >= 11 && parameter <= 15) ||
           (parameter >= 19 && parameter <= 20) || (parameter >= 23 && parameter <= 37) ||
           (parameter >= 39 && parameter <= 46) || (parameter >= 128 && parameter <= 191);
  }
  return true;
}

void Eng_msg::make_system_message(std::uint8_t parameter, std::uint16_t sequence,
                                  std::uint32_t data) {
  reset();
  set_status(0);
  set_module(0);
  set_parameter(parameter);
  set_sequence(sequence);
  set_data_word(data);
  set_checksum();
}

void Eng_msg::make_replay_done(std::uint16_t sequence) { make_system_message(22, sequence, 1); }
void Eng_msg::make_core_reset(std::uint16_t sequence) { make_system_message(7, sequence, 0); }
void Eng_msg::make_label_message(std::uint16_t sequence, std::uint32_t label) {
  make_system_message(255, sequence, label);
}

// Grows but does not shrink: after reset() there are five words, so a marker word with count 2
// keeps all five and length_ok() then returns false.
void Eng_msg::grow_to_count() {
  std::size_t wanted = std::size_t(get_count()) + 1;
  if (words_.size() < wanted) words_.resize(wanted, 0);
}

// A false result can leave the message partly filled, so its contents count only after true.
bool Eng_msg::read_from_uint32_t_vector(const std::vector<std::uint32_t>& vector,
                                        std::size_t position) {
  if (position >= vector.size()) return false;
  reset();
  words_[0] = vector[position];
  if ((words_[0] & kMarkerMask) != kMarker) {
    VLOG(1) << "Failed: nominated position is not start of message";
    return false;
  }
  grow_to_count();
  const std::size_t count = get_count();
  for (std::size_t i = 1; i <= count; ++i) {
    if (position + i >= vector.size()) {
      VLOG(1) << "Failed: reached end of vector before end of message";
      return false;
    }
    words_[i] = vector[position + i];
  }
  return true;
}

// Replaces a stored message only by one of equal length, since a longer one would run into its
// neighbour and a shorter one would leave old words behind. On false the vector is unchanged and
// the caller has to make room itself.
bool Eng_msg::overwrite_in_uint32_t_vector(std::vector<std::uint32_t>& vector,
                                           std::size_t position) const {
  std::size_t storedCount = position < vector.size() ? (vector[position] & 0xFFu) : 0;
  if (position >= vector.size() || words_.size() != storedCount + 1 ||
      position + words_.size() > vector.size()) {
    VLOG(1) << "Failed: Message length does not match stored message length at position "
            << position;
    return false;
  }
  std::copy(words_.begin(), words_.end(), vector.begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

bool Eng_msg::append_to_uint32_t_vector(std::vector<std::uint32_t>& vector) const {
  vector.insert(vector.end(), words_.begin(), words_.end());
  return true;
}

void Eng_msg::read_from_uint32_t_queue_block(WordQueue& queue) {
  reset();
  // One line per run of words skipped, not one per word: garbage on the
  // console port would otherwise write the log full and keep the store busy.
  // A run is reported when a message starts or nothing more comes for a
  // while.
  std::size_t skipped = 0;
  std::uint32_t first = 0;
  const auto report = [&] {
    if (skipped != 0)
      VLOG(1) << "Discarded " << skipped << " DWORD entries in queue ( first " << first
              << " ) looking for message start";
    skipped = 0;
  };
  for (;;) {
    std::uint32_t word;
    if (!queue.try_pop(word)) {
      if (!queue.wait_for_data(kIdleWait)) report();
      continue;
    }
    if ((word & kMarkerMask) == kMarker) {
      words_[0] = word;
      break;
    }
    if (skipped++ == 0) first = word;
  }
  report();
  grow_to_count();
  const std::size_t count = get_count();
  for (std::size_t i = 1; i <= count; ++i) words_[i] = TakeWord(queue);
}

// Holds the queue's mutex for the whole read. When the queue runs dry inside a message, the words
// already taken are not put back.
bool Eng_msg::read_from_uint32_t_queue_non_block(WordQueue& queue) {
  std::lock_guard<std::mutex> lock(queue.mutex);
  auto& q = queue.items;
  reset();
  while (!q.empty() && (q.front() & kMarkerMask) != kMarker) q.pop_front();
  if (q.empty()) return false;
  words_[0] = q.front();
  q.pop_front();
  grow_to_count();
  const std::size_t count = get_count();
  for (std::size_t i = 1; i <= count; ++i) {
    if (q.empty()) {
      VLOG(1) << "Queue contains partial message: aborting read";
      return false;
    }
    words_[i] = q.front();
    q.pop_front();
  }
  return true;
}

bool Eng_msg::push_to_uint32_t_queue(WordQueue& queue) const {
  queue.push_run(words_.data(), words_.size());
  return true;
}

void Eng_msg::print() const {
  std::printf("\n\tEngine Message:");
  for (std::uint32_t w : words_)
    std::printf("\n\t%x\t%x\t%x\t%x", (w >> 24) & 0xFF, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
  std::fflush(stdout);
}

}  // namespace tr7
