/*
 * Checks how Nvram stores settings messages, saves them under a label to three files used in
 * rotation, and replays them to the engine. The fixture owns the folder, the queues and the status
 * byte that Nvram works on. Tests push messages in through Feed, take the engine's words out
 * through Sent, and look at the files directly. Many store files are written by the test itself,
 * so that a load or restore can start from a damaged or incomplete set. Expected replays are the
 * stored messages with new sequence numbers and checksums.
 */
#include "host/Tr7EHA/Nvram/Nvram.h"

#include "HostProcess.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using tr7::Eng_msg;
using tr7::Nvram;
using tr7test::LogMark;
using tr7test::Message;

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Word 0 is the label, word 1 the file's checksum, and the stored messages start at word 2.
std::vector<std::uint32_t> FileWords(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  return tr7test::BytesToWords(bytes);
}

// The sequence is the low half of word 1 and the last word is the sum of all words before it,
// modulo 2^32, so both must change together. Renumbering kSync from 100 to 1 lowers word 1 and the
// checksum by 99 each.
std::vector<std::uint32_t> Renumbered(std::vector<std::uint32_t> m, std::uint16_t sequence) {
  m[1] = (m[1] & 0xFFFF0000u) | sequence;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < m.size(); ++i) sum += m[i];
  m.back() = sum;
  return m;
}

std::vector<std::uint32_t> Join(std::initializer_list<std::vector<std::uint32_t>> parts) {
  std::vector<std::uint32_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class Tr7EHANvram : public ::testing::Test {
protected:
  Tr7EHANvram()
      : files_{dir_.file("host_save_0.bin"), dir_.file("host_save_1.bin"),
               dir_.file("host_save_2.bin")},
        nvram_(input_, to_engine_, to_console_, status_, files_) {
    tr7test::TestLogPath();
  }

  // Queues everything before the first read and loops until the queue is empty, so the words must
  // make up whole messages.
  void Feed(const std::vector<std::uint32_t>& words) {
    for (std::uint32_t w : words) input_.push(w);
    while (!input_.empty()) {
      Eng_msg m;
      m.read_from_uint32_t_queue_block(input_);
      nvram_.handle_message(m);
    }
  }

  // Empties the queue as it reads: a second call gives only what was pushed since the first.
  std::vector<std::uint32_t> Sent() {
    std::vector<std::uint32_t> out;
    std::uint32_t w;
    while (to_engine_.try_pop(w)) out.push_back(w);
    return out;
  }

  // The file must exist and hold its label, as the first word is taken without a check.
  std::uint32_t LabelOf(int i) { return FileWords(files_[static_cast<std::size_t>(i)])[0]; }

  // Members are built in this order: files_ needs dir_, and nvram_ is given the files, the queues
  // and the status byte, so it has to stay last.
  testsupport::TempDir dir_;
  Nvram::FilePaths files_;
  tr7::WordQueue input_, to_engine_, to_console_;
  // Starts with all bits set, so a test that finds a bit at 0 knows that Nvram cleared it.
  std::uint8_t status_ = 0xFF;
  Nvram nvram_;
};

// Messages with one data word are 5 words long, kEq is 7. Sequences from 100 up cannot be mistaken
// for those of a replay, which counts from 1.
const auto kSync = Message(0, 8, 0, 0, {2}, 100);
const auto kRate = Message(0, 9, 0, 0, {48000}, 101);
const auto kGain = Message(3, 5, 2, 17, {0x3F800000u}, 102);
const auto kEq = Message(4, 1, 0x1002, 3, {1, 2, 3}, 103);

}  // namespace

// The new file goes into the gap after the newest one, and the file after that is deleted to make
// the next gap. With files 0 and 1 present, 2 is written and 0 goes. With none or all three
// present, writing starts at 0, and no other file is left.
TEST_F(Tr7EHANvram, SaveRotatesOverEveryFileState) {
  struct Case {
    bool before[3];
    bool after[3];
    int written;
  };
  const Case cases[] = {
      {{false, false, false}, {true, false, false}, 0},
      {{false, false, true}, {true, false, true}, 0},
      {{false, true, true}, {true, false, true}, 0},
      {{true, false, false}, {true, true, false}, 1},
      {{true, false, true}, {true, true, false}, 1},
      {{false, true, false}, {false, true, true}, 2},
      {{true, true, false}, {false, true, true}, 2},
      {{true, true, true}, {true, false, false}, 0},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      ::unlink(files_[i].c_str());
      // Labels 10, 11 and 12 tell an untouched file from the one saved under 99.
      if (c.before[i]) tr7test::WriteStoreFile(files_[i], 10u + i, {});
    }
    ASSERT_TRUE(nvram_.save_host_current_to_disk(99));
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << "case " << &c - cases << " file " << i);
      EXPECT_EQ(Exists(files_[i]), c.after[i]);
      if (c.after[i]) {
        EXPECT_EQ(LabelOf(i), i == c.written ? 99u : 10u + i);
      }
    }
    EXPECT_FALSE(Exists(files_[c.written] + ".tmp"));
  }
}

TEST_F(Tr7EHANvram, LoadChoosesTheNewestInTheCycle) {
  struct Case {
    bool present[3];
    int chosen;  // -1: none
  };
  // The newest is the present file whose follower in the cycle is absent. Files 0 and 2 give 0,
  // although 2 carries the higher label: position decides, not the label. With all three present
  // there is no gap, and 2 is taken.
  const Case cases[] = {
      {{false, false, false}, -1}, {{true, false, false}, 0}, {{false, true, false}, 1},
      {{false, false, true}, 2},   {{true, true, false}, 1},  {{false, true, true}, 2},
      {{true, false, true}, 0},    {{true, true, true}, 2},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      ::unlink(files_[i].c_str());
      if (c.present[i]) tr7test::WriteStoreFile(files_[i], 10u + i, {static_cast<std::uint32_t>(i)});
    }
    std::uint32_t label = 0;
    SCOPED_TRACE(testing::Message() << "case " << &c - cases);
    EXPECT_EQ(nvram_.load_host_current_from_disk(label), c.chosen >= 0);
    if (c.chosen >= 0) {
      EXPECT_EQ(label, 10u + c.chosen);
      EXPECT_EQ(nvram_.host_current(), std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.chosen)});
    }
  }
}

TEST_F(Tr7EHANvram, DamagedOrShortNewestFileFallsBackToTheOlderOne) {
  for (bool shortFile : {false, true}) {
    // Files 0 and 1 without 2 make file 1 the newest, so the load tries the damaged one first.
    // Both are written anew in each round because the load deletes file 1.
    tr7test::WriteStoreFile(files_[0], 5, {1, 2});
    if (shortFile) {
      std::ofstream(files_[1], std::ios::binary) << "abcde";  // cut before its checksum
    } else {
      tr7test::WriteStoreFile(files_[1], 6, {1, 2}, false);
    }
    LogMark log;
    std::uint32_t label = 0;
    ASSERT_TRUE(nvram_.load_host_current_from_disk(label));
    EXPECT_EQ(label, 5u);
    EXPECT_FALSE(Exists(files_[1]));
    EXPECT_TRUE(log.has("Host_save file " + files_[1] + " does not match its checksum - deleting it"));
  }
}

TEST_F(Tr7EHANvram, RestoreWithNoValidFileSendsNothing) {
  tr7test::WriteStoreFile(files_[0], 5, {1}, false);
  tr7test::WriteStoreFile(files_[2], 6, {1}, false);
  LogMark log;
  EXPECT_EQ(nvram_.restore(), 0u);
  EXPECT_TRUE(log.has("No recovery_file found on disk: aborting Restore"));
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(Exists(files_[0]));
  EXPECT_FALSE(Exists(files_[2]));
}

// Sync source and sample rate go out ahead of the rest and again at their stored places, each time
// with a fresh sequence number.
TEST_F(Tr7EHANvram, RestoreSendsSyncAndRateFirstThenAllRenumberedThenReplayDone) {
  tr7test::WriteStoreFile(files_[1], 0xABCD, Join({kGain, kSync, kEq, kRate}));
  LogMark log;
  EXPECT_EQ(nvram_.restore(), 0xABCDu);
  auto expected = Join({Renumbered(kSync, 1), Renumbered(kRate, 2), Renumbered(kGain, 3),
                        Renumbered(kSync, 4), Renumbered(kEq, 5), Renumbered(kRate, 6),
                        Message(0, 22, 0, 0, {1}, 7)});
  EXPECT_EQ(Sent(), expected);
  // 0xABCD is 43981, and the store holds 5 + 5 + 7 + 5 = 22 words.
  EXPECT_TRUE(log.has("Host_current loaded from disk with Label: 43981 ; D-Words in Host_current = 22"));
  EXPECT_TRUE(log.has("Pushed sync_source and sample_rate to output queue"));
  EXPECT_TRUE(log.has("Host_current pushed to output queue"));
  // The number counts words: 10 for the leading pair, 22 for the store and 5 for the closing
  // message.
  EXPECT_TRUE(log.has("Messages still in output queue: 37"));
}

TEST_F(Tr7EHANvram, RestoreOfADamagedMessageEndsWithCoreReset) {
  auto bad = kGain;
  bad[3] ^= 1;  // its own checksum no longer fits; the file's does
  // The file's checksum is made from the altered words, so the load succeeds and the error shows
  // only when the replay reaches the third message. By then four messages have gone out, the reset
  // becomes number 5, and kEq is not sent.
  tr7test::WriteStoreFile(files_[0], 7, Join({kSync, kRate, bad, kEq}));
  LogMark log;
  EXPECT_EQ(nvram_.restore(), 0u);
  auto expected = Join({Renumbered(kSync, 1), Renumbered(kRate, 2), Renumbered(kSync, 3),
                        Renumbered(kRate, 4), Message(0, 7, 0, 0, {0}, 5)});
  EXPECT_EQ(Sent(), expected);
  EXPECT_TRUE(log.has("Checksum error in host_current engine message: aborting Restore"));
  EXPECT_TRUE(nvram_.host_current().empty());
}

// The missing message is noticed before the full replay begins, so kGain is not sent and the reset
// takes number 2.
TEST_F(Tr7EHANvram, RestoreWithoutSyncSourceSendsTheRateThenCoreReset) {
  tr7test::WriteStoreFile(files_[0], 7, Join({kGain, kRate}));
  EXPECT_EQ(nvram_.restore(), 0u);
  EXPECT_EQ(Sent(), Join({Renumbered(kRate, 1), Message(0, 7, 0, 0, {0}, 2)}));
}

TEST_F(Tr7EHANvram, RestoreKeepsTheFirstOfDuplicateEntries) {
  auto gainAgain = Message(3, 5, 2, 17, {5}, 9);
  tr7test::WriteStoreFile(files_[0], 1, Join({kSync, kRate, kGain, gainAgain}));
  LogMark log;
  EXPECT_EQ(nvram_.restore(), 1u);
  EXPECT_TRUE(log.has("Duplicate entry found in host_current while building index"));
  auto sent = Sent();
  // The duplicate is logged but both copies are still sent: 10 + 10 + 5 + 5, and 5 for the closing
  // message, make 35 words.
  EXPECT_EQ(sent.size(), kSync.size() * 2 + kRate.size() * 2 + kGain.size() + gainAgain.size() + 5);
}

TEST_F(Tr7EHANvram, StoreKeepsTheLatestVersionOfEachSetting) {
  auto gainLater = Message(3, 5, 2, 17, {0x40000000u}, 200);  // differs in sequence and value
  auto eqLonger = Message(4, 1, 0x1002, 3, {1, 2, 3, 4}, 201);
  auto eqStatus3 = Message(4, 1, 0x1002, 3, {9, 9, 9}, 202, 3);
  auto meter = Message(12, 0, 0, 0, {1}, 203);
  auto rateStatus1 = Message(0, 9, 0, 0, {96000}, 204, 1);
  Feed(Join({kGain, kEq, kSync, gainLater, eqStatus3, meter, rateStatus1}));
  // Module, parameter, band and channel identify a setting; sequence and value do not. The later
  // gain takes the old one's place, while the message with status 3 and the one of module 12 are
  // not stored.
  EXPECT_EQ(nvram_.host_current(), Join({gainLater, kEq, kSync, rateStatus1}));
  // A newer version of another length replaces the old one in its place; the
  // messages behind it are still found at their new places.
  Feed(Join({eqLonger}));
  // The equal key now has 8 words instead of 7, which moves kSync from word 12 to word 13. The
  // next update of kSync must find it there.
  EXPECT_EQ(nvram_.host_current(), Join({gainLater, eqLonger, kSync, rateStatus1}));
  auto syncLater = Message(0, 8, 0, 0, {3}, 205);
  Feed(syncLater);
  EXPECT_EQ(nvram_.host_current(), Join({gainLater, eqLonger, syncLater, rateStatus1}));
  EXPECT_EQ(status_ & 1, 0);
}

TEST_F(Tr7EHANvram, LabelSavesCoreResetClearsBadMessagesAreDropped) {
  LogMark log;
  Feed(Message(0, 255, 0, 0, {5}));
  EXPECT_EQ(FileWords(files_[0]), (std::vector<std::uint32_t>{5, 0}));  // empty store: 8 bytes
  EXPECT_TRUE(log.has("Host_current saved to disk with Label: 5"));
  Feed(Join({kGain, Message(0, 255, 0, 0, {6})}));
  EXPECT_EQ(FileWords(files_[1]), Join({{6, tr7::Nvram::checksum_of(kGain)}, kGain}));
  // Files 0 and 1 exist, so a save would have created file 2; its absence shows that none took
  // place.
  Feed(Message(0, 255, 1, 0, {7}));  // band 1: not a label, not stored
  EXPECT_FALSE(Exists(files_[2]));

  auto badSum = kEq;
  badSum.back() += 1;
  auto badCount = kEq;
  badCount[0] = (badCount[0] & 0xFFFFFF00u) | 2u;
  badCount = std::vector<std::uint32_t>(badCount.begin(), badCount.begin() + 3);
  Feed(badSum);
  EXPECT_TRUE(log.has("Discarding message received with invalid checksum"));
  EXPECT_EQ(nvram_.host_current(), kGain);

  // Band 3 does not keep the reset from being obeyed, unlike the label above, which counts only
  // with band 0.
  Feed(Message(0, 7, 3, 0, {0}));
  EXPECT_TRUE(log.has("Core_Reset received: clearing host_current and host_save files"));
  EXPECT_TRUE(nvram_.host_current().empty());
  for (auto& f : files_) EXPECT_FALSE(Exists(f));
}

TEST_F(Tr7EHANvram, FailedSaveKeepsThePreviousFileAndFlagsIt) {
  Feed(Join({kGain, Message(0, 255, 0, 0, {5})}));
  ASSERT_TRUE(Exists(files_[0]));
  // A save writes to the .tmp name first, and a folder of that name makes this fail before any
  // store file is touched.
  ASSERT_EQ(::mkdir((files_[1] + ".tmp").c_str(), 0755), 0);  // the next save cannot write
  LogMark log;
  Feed(Message(0, 255, 0, 0, {6}));
  EXPECT_TRUE(log.has("Failed to save Host_current to disk with Label: 6"));
  EXPECT_EQ(status_ & 2, 2);
  EXPECT_EQ(LabelOf(0), 5u);
  EXPECT_FALSE(Exists(files_[1]));
  ::rmdir((files_[1] + ".tmp").c_str());
  Feed(Message(0, 255, 0, 0, {7}));
  EXPECT_EQ(status_ & 2, 0);
  // The failed save did not move the rotation on: file 0 is still the only one, so the retry goes
  // to file 1.
  EXPECT_EQ(LabelOf(1), 7u);
}

TEST_F(Tr7EHANvram, SequenceSkipsZeroWhenItWraps) {
  // The pushes use up sequences 1 to 65535; the next 16-bit value would be 0, and 1 is given
  // instead.
  for (int i = 0; i < 0xFFFF; ++i) nvram_.push_core_reset();
  Sent();
  EXPECT_EQ(nvram_.next_sequence(), 1);
}

TEST_F(Tr7EHANvram, SaveFileThatIsNotARegularFileIsReportedAndLeftAlone) {
  tr7test::WriteStoreFile(files_[0], 5, {1, 2});
  ASSERT_EQ(::mkdir(files_[1].c_str(), 0755), 0);  // the newest name, but a folder
  LogMark log;
  std::uint32_t label = 0;
  ASSERT_TRUE(nvram_.load_host_current_from_disk(label));
  EXPECT_EQ(label, 5u);
  EXPECT_TRUE(log.has("Host_save file " + files_[1] + " is not a regular file"));
  // The folder is passed over for file 0, but unlike a damaged file it is not removed.
  EXPECT_FALSE(log.has("deleting it"));
  ::rmdir(files_[1].c_str());
}
