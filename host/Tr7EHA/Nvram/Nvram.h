// The engine message store: the latest version of every setting message the
// console sent, saved under the console's label and replayed to the engine
// when the host application starts again.
#pragma once

#include "host/Tr7EHA/Nvram/Eng_msg.h"
#include "host/Tr7EHA/Queues.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tr7 {

class Nvram {
public:
  // The three save files, newest chosen in the cycle 0 -> 1 -> 2 -> 0.
  using FilePaths = std::array<std::string, 3>;
  static FilePaths BoardFiles();

  Nvram(WordQueue& input, WordQueue& toEngine, WordQueue& toConsole, std::uint8_t& statusFlags,
        FilePaths files = BoardFiles());

  std::uint32_t restore();
  [[noreturn]] void store();

  // One turn of the store thread for a message already read.
  void handle_message(const Eng_msg& message);

  bool store_message_in_host_current();
  bool validate_file(const std::string& path);
  bool load_host_current_from_disk(std::uint32_t& label);
  bool save_host_current_to_disk(std::uint32_t label);
  bool push_sync_source_and_sample_rate();
  void push_replay_done();
  void push_core_reset();

  void clear();
  bool push_host_current();
  std::size_t word_count() const { return host_current_.size(); }
  static std::uint32_t checksum_of(const std::vector<std::uint32_t>& words);

  const std::vector<std::uint32_t>& host_current() const { return host_current_; }
  std::uint16_t next_sequence() const { return next_sequence_; }
  Eng_msg& working_message() { return message_; }

private:
  bool send(Eng_msg& message);
  void abort_restore();
  // Offers (identity, position) to the index: false when the identity is
  // known (position_out = stored position), true when entered.
  bool offer_to_index(std::uint64_t identity, std::size_t position, std::size_t& position_out);

  WordQueue& input_;
  WordQueue& to_engine_;
  WordQueue& to_console_;
  std::uint8_t& status_flags_;
  const FilePaths files_;
  std::vector<std::uint32_t> host_current_;
  std::map<std::uint64_t, std::size_t> host_current_index_;
  Eng_msg message_;
  std::uint16_t next_sequence_ = 1;
};

}  // namespace tr7
