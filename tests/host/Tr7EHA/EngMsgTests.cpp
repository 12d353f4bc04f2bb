/*
 * Pins down the layout and rules of Eng_msg, a message of 32-bit words: a marker word whose low
 * byte counts the words after it, two words of packed fields, the data words and a checksum last.
 * The tests first check the fields and the rules that sort messages into kinds, then move messages
 * through a plain vector and a WordQueue. Bad positions, cut messages and stray words must be
 * refused or skipped with the expected log line. A message's checksum has to be set after its
 * other fields, as Make does.
 */
#include "host/Tr7EHA/Nvram/Eng_msg.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using tr7::Eng_msg;
using tr7test::LogMark;

namespace {

// Takes section and band as one word: 0x100E gives section 1 from the top four bits and band 14,
// because set_band keeps only the low twelve. The checksum comes last since it sums the words set
// before it.
Eng_msg Make(std::uint8_t module, std::uint8_t parameter, std::uint16_t bandWord,
             std::uint16_t channel) {
  Eng_msg m;
  m.set_module(module);
  m.set_parameter(parameter);
  m.set_section(static_cast<std::uint8_t>(bandWord >> 12));
  m.set_band(bandWord);
  m.set_channel(channel);
  m.set_checksum();
  return m;
}

}  // namespace

TEST(Tr7EHAEngMsg, EmptyMessageHasFiveWordsAndTheMarker) {
  Eng_msg m;
  // The count in the low byte is 4, one less than the five words held.
  EXPECT_EQ(m.words(), (std::vector<std::uint32_t>{0xFFA50004u, 0, 0, 0, 0}));
  EXPECT_TRUE(m.length_ok());
}

TEST(Tr7EHAEngMsg, FieldsSitWhereTheWireFormatPutsThem) {
  Eng_msg m;
  m.set_status(1);
  m.set_sequence(0x1234);
  m.set_parameter(0x56);
  m.set_module(0x78);
  m.set_band(0xABC);
  m.set_section(0xD);
  m.set_channel(0x9876);
  m.set_data_word(0xCAFEBABEu);
  EXPECT_EQ(m.words()[0], 0xFFA50104u);
  EXPECT_EQ(m.words()[1], 0x78561234u);
  EXPECT_EQ(m.words()[2], 0x9876DABCu);
  EXPECT_EQ(m.get_band(), 0xABC);
  EXPECT_EQ(m.get_section(), 0xD);
  m.set_band(0xFFFF);  // only twelve bits, the section stays
  EXPECT_EQ(m.get_section(), 0xD);
  EXPECT_EQ(m.get_band(), 0xFFF);
  std::uint32_t v = 0;
  EXPECT_TRUE(m.get_data_word(0, v));
  EXPECT_EQ(v, 0xCAFEBABEu);
  // With one data word, index 1 would already be the checksum's place, so the read is refused.
  EXPECT_FALSE(m.get_data_word(1, v));
  // The identity ignores the sequence.
  Eng_msg other = m;
  other.set_sequence(1);
  EXPECT_EQ(other.identity(), m.identity());
  // Word 2 forms the upper half and word 1 the lower, with the sixteen sequence bits cleared.
  EXPECT_EQ(m.identity(), 0x9876DFFF78560000ull);
}

TEST(Tr7EHAEngMsg, AddDataWordStopsAtCount255) {
  Eng_msg m;
  m.add_data_word(5);
  EXPECT_EQ(m.get_count(), 5);
  EXPECT_EQ(m.words().size(), 6u);
  while (m.get_count() < 255) ASSERT_TRUE(m.add_data_word(1));
  auto before = m.words();
  // The count has eight bits, so 255 is its ceiling: 256 words in all. A refused add must leave
  // count, data and checksum as they were.
  EXPECT_FALSE(m.add_data_word(2));
  EXPECT_EQ(m.words(), before);
}

TEST(Tr7EHAEngMsg, KindsAndStorableRule) {
  // The band column is the combined word that Make splits, so it can carry a section too.
  struct Case {
    std::uint8_t module, parameter;
    std::uint16_t band, channel;
    bool storable, sync, rate, label;
  };
  // Many rows sit next to a near twin that gives the other answer, such as module 11 with band 15,
  // where parameter 0 is not storable and parameter 1 is.
  const Case cases[] = {
      {0, 255, 0, 0, false, false, false, true},
      {0, 255, 0, 1, false, false, false, false},  // channel 1: no label
      {0, 8, 0, 0, true, true, false, false},
      {0, 8, 0, 3, true, true, false, false},  // stored, and found again at replay
      {0, 9, 0, 0, true, false, true, false},
      {0, 9, 0, 2, true, false, true, false},  // stored, and found again at replay
      {0, 9, 1, 0, false, false, false, false},
      {0, 7, 5, 5, false, false, false, false},
      {12, 1, 0, 0, false, false, false, false},
      {11, 3, 0x100E, 0, false, false, false, false},  // section 1, band 14
      {11, 5, 0x100E, 0, true, false, false, false},
      {11, 0, 0x000F, 0, false, false, false, false},
      {11, 1, 0x000F, 0, true, false, false, false},
      {11, 10, 0, 0, false, false, false, false},
      {11, 20, 0, 0, true, false, false, false},
      {11, 22, 0, 0, false, false, false, false},
      {11, 38, 0, 0, false, false, false, false},
      {11, 46, 0, 0, true, false, false, false},
      {11, 127, 0, 0, false, false, false, false},
      {11, 128, 0, 0, true, false, false, false},
      {11, 192, 0, 0, false, false, false, false},
      {3, 200, 7, 9, true, false, false, false},
  };
  for (const Case& c : cases) {
    Eng_msg m = Make(c.module, c.parameter, c.band, c.channel);
    std::uint32_t label;
    // Names the failing row; the casts keep the eight-bit values from being printed as characters.
    SCOPED_TRACE(testing::Message() << int(c.module) << "/" << int(c.parameter) << " band "
                                    << c.band << " channel " << c.channel);
    EXPECT_EQ(m.is_storable(), c.storable);
    EXPECT_EQ(m.is_sync_source(), c.sync);
    EXPECT_EQ(m.is_sample_rate(), c.rate);
    EXPECT_EQ(m.get_nvram_label(label), c.label);
  }
  EXPECT_TRUE(Make(0, 7, 3, 4).is_core_reset());
}

TEST(Tr7EHAEngMsg, SystemMessagesCarryTheirIdAndData) {
  Eng_msg m;
  m.make_replay_done(9);
  // The 9 lands in the low half of word 1, and the checksum is the sum of the four words before
  // it, 0xFFBB000E.
  EXPECT_EQ(m.words(), (std::vector<std::uint32_t>{0xFFA50004u, 0x00160009u, 0, 1,
                                                   0xFFA50004u + 0x00160009u + 1}));
  m.make_core_reset(3);
  EXPECT_TRUE(m.is_core_reset());
  EXPECT_TRUE(m.checksum_ok());
  m.make_label_message(2, 77);
  std::uint32_t label = 0;
  EXPECT_TRUE(m.get_nvram_label(label));
  EXPECT_EQ(label, 77u);
}

TEST(Tr7EHAEngMsg, VectorReadAndOverwrite) {
  std::vector<std::uint32_t> store;
  Eng_msg a = Make(3, 1, 0, 1);
  a.append_to_uint32_t_vector(store);
  Eng_msg b = Make(3, 2, 0, 1);
  b.add_data_word(4);
  b.set_checksum();
  b.append_to_uint32_t_vector(store);

  Eng_msg r;
  // The first message takes five words, so the second starts at index 5.
  ASSERT_TRUE(r.read_from_uint32_t_vector(store, 5));
  EXPECT_EQ(r.words(), b.words());
  LogMark log;
  EXPECT_FALSE(r.read_from_uint32_t_vector(store, 1));
  EXPECT_TRUE(log.has("Failed: nominated position is not start of message"));
  EXPECT_FALSE(r.read_from_uint32_t_vector(store, 99));

  // The second message has a count of 5 and needs six words from index 5; without the last one
  // only five are left.
  std::vector<std::uint32_t> cut(store.begin(), store.end() - 1);
  EXPECT_FALSE(r.read_from_uint32_t_vector(cut, 5));
  EXPECT_TRUE(log.has("Failed: reached end of vector before end of message"));

  // Same length: written over; another length: refused, store unchanged.
  Eng_msg a2 = Make(3, 1, 0, 1);
  a2.set_data_word(42);
  a2.set_checksum();
  EXPECT_TRUE(a2.overwrite_in_uint32_t_vector(store, 0));
  // Data starts at the fourth word of a message, index 3 for one stored at 0.
  EXPECT_EQ(store[3], 42u);
  auto before = store;
  Eng_msg longer = a2;
  longer.add_data_word(1);
  EXPECT_FALSE(longer.overwrite_in_uint32_t_vector(store, 0));
  EXPECT_EQ(store, before);
  EXPECT_TRUE(log.has("Failed: Message length does not match stored message length at position 0"));
}

TEST(Tr7EHAEngMsg, BlockingQueueReadSkipsStrayWordsAndTakesCountWords) {
  tr7::WordQueue q;
  Eng_msg m = Make(5, 5, 0, 0);
  for (std::uint32_t w : {7u, 8u, 9u}) q.push(w);
  m.push_to_uint32_t_queue(q);
  LogMark log;
  Eng_msg r;
  r.read_from_uint32_t_queue_block(q);
  EXPECT_EQ(r.words(), m.words());
  // One line for the run, with its length and its first word.
  EXPECT_EQ(log.count("Discarded "), 1u);
  EXPECT_TRUE(log.has("Discarded 3 DWORD entries in queue ( first 7 ) looking for message start"));

  // A count of 2: two more words taken, five held, the length test fails.
  for (std::uint32_t w : {0xFFA50002u, 1u, 2u, 0xFFA50004u}) q.push(w);
  // The fourth word pushed is a new marker and must stay queued for the next read.
  r.read_from_uint32_t_queue_block(q);
  // The two zeros also show that nothing of the message read before into the same object remains.
  EXPECT_EQ(r.words(), (std::vector<std::uint32_t>{0xFFA50002u, 1, 2, 0, 0}));
  EXPECT_FALSE(r.length_ok());
  EXPECT_EQ(q.size(), 1u);
}

// The marker promises four more words and one is there. The words already taken are not put back,
// so the queue ends up empty.
TEST(Tr7EHAEngMsg, NonBlockingQueueReadGivesUpOnAPartialMessage) {
  tr7::WordQueue q;
  for (std::uint32_t w : {1u, 0xFFA50004u, 2u}) q.push(w);
  LogMark log;
  Eng_msg r;
  EXPECT_FALSE(r.read_from_uint32_t_queue_non_block(q));
  EXPECT_TRUE(log.has("Queue contains partial message: aborting read"));
  EXPECT_TRUE(q.empty());
}

TEST(Tr7EHAEngMsg, BlockingQueueReadReportsARunThatPausesBeforeTheMessageComes) {
  tr7::WordQueue q;
  for (std::uint32_t w : {7u, 8u}) q.push(w);
  Eng_msg m = Make(5, 5, 0, 0);
  LogMark log;
  // The message is held back until the reader has logged the stray words. The loop is bounded, so
  // the reader is released even when that line never comes.
  std::thread later([&] {
    // After the reader has waited its idle time with the run unreported.
    for (int i = 0; i < 2000 && !log.has("Discarded "); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m.push_to_uint32_t_queue(q);
  });
  Eng_msg r;
  r.read_from_uint32_t_queue_block(q);
  later.join();
  EXPECT_EQ(r.words(), m.words());
  // A run reported during the pause must not be reported again when the message arrives.
  EXPECT_EQ(log.count("Discarded "), 1u) << log.text();
  EXPECT_TRUE(log.has("Discarded 2 DWORD entries in queue ( first 7 ) looking for message start"));
}
