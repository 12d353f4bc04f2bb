// The host's view of one engine message: marker word, two header words,
// data words, checksum word, all 32-bit and least significant byte first on
// every wire. Only the engine message store reads messages; the data path
// passes words through without looking at them.
#pragma once

#include "host/Tr7EHA/Queues.h"

#include <cstdint>
#include <vector>

namespace tr7 {

// Word 0 holds the marker, status and count; word 1 module, parameter and sequence; word 2
// channel, section and band. Data starts at word 3 and the checksum is the last word. The field
// setters leave the checksum stale, so set_checksum() has to follow the last change.
class Eng_msg {
public:
  static constexpr std::uint32_t kMarker = 0xFFA50000u;
  static constexpr std::uint32_t kMarkerMask = 0xFFFF0000u;

  Eng_msg() { reset(); }

  void reset();
  bool add_data_word(std::uint32_t value);
  void set_checksum();

  void set_status(std::uint8_t status);
  void set_module(std::uint8_t module);
  void set_parameter(std::uint8_t parameter);
  void set_sequence(std::uint16_t sequence);
  void set_channel(std::uint16_t channel);
  void set_section(std::uint8_t section);
  void set_band(std::uint16_t band);
  void set_data_word(std::uint32_t value);

  std::uint8_t get_status() const { return static_cast<std::uint8_t>(words_[0] >> 8); }
  // Counts the words after the first, checksum included, so a message takes count + 1 words in a
  // vector or queue.
  std::uint8_t get_count() const { return static_cast<std::uint8_t>(words_[0]); }
  std::uint8_t get_module() const { return static_cast<std::uint8_t>(words_[1] >> 24); }
  std::uint8_t get_parameter() const { return static_cast<std::uint8_t>(words_[1] >> 16); }
  std::uint16_t get_sequence() const { return static_cast<std::uint16_t>(words_[1]); }
  std::uint16_t get_channel() const { return static_cast<std::uint16_t>(words_[2] >> 16); }
  std::uint8_t get_section() const { return static_cast<std::uint8_t>((words_[2] >> 12) & 0xF); }
  std::uint16_t get_band() const { return static_cast<std::uint16_t>(words_[2] & 0xFFF); }
  // Section and band together, so one comparison with zero covers both.
  std::uint16_t get_band_word() const { return static_cast<std::uint16_t>(words_[2]); }
  std::uint32_t get_checksum() const { return words_.back(); }
  // False when the index names no data word; value is then left untouched.
  bool get_data_word(std::size_t index, std::uint32_t& value) const;

  std::uint64_t identity() const;

  bool checksum_ok() const;
  bool length_ok() const;
  bool get_nvram_label(std::uint32_t& label) const;
  bool is_core_reset() const;
  bool is_sync_source() const;
  bool is_sample_rate() const;
  // True when the message is a setting worth keeping for a later replay.
  bool is_storable() const;

  void make_replay_done(std::uint16_t sequence);
  void make_core_reset(std::uint16_t sequence);
  void make_label_message(std::uint16_t sequence, std::uint32_t label);

  bool read_from_uint32_t_vector(const std::vector<std::uint32_t>& vector, std::size_t position);
  bool overwrite_in_uint32_t_vector(std::vector<std::uint32_t>& vector, std::size_t position) const;
  bool append_to_uint32_t_vector(std::vector<std::uint32_t>& vector) const;
  void read_from_uint32_t_queue_block(WordQueue& queue);
  bool read_from_uint32_t_queue_non_block(WordQueue& queue);
  bool push_to_uint32_t_queue(WordQueue& queue) const;
  void print() const;

  const std::vector<std::uint32_t>& words() const { return words_; }
  // Changes made through this reference can leave the size and the count field disagreeing, which
  // length_ok() detects.
  std::vector<std::uint32_t>& words() { return words_; }

private:
  void make_system_message(std::uint8_t parameter, std::uint16_t sequence, std::uint32_t data);
  void grow_to_count();

  // Holds at least five words after reset(), which lets the accessors index words 0 to 3 without a
  // check.
  std::vector<std::uint32_t> words_;
};

}  // namespace tr7
