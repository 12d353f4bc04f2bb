// The surface file transfer: packets byte by byte, the acknowledge and
// refusal counting, time-outs with resends of the same bytes, and each
// finished status. The board is a recorder of what was sent; answers are
// fed in as the upgrade program passes them on.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "UpgradeTestFiles.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Messages.h"
#include "tools/upgrade/FileTransferUnit.h"

namespace {

using upgradetest::tProgramFolder;

// Holds one transfer together with what it sent, logged and reported. The callbacks capture this,
// so a rig must stay where it was built; a copy would still write into the first one. The
// transferer is declared last, so it is destroyed first, while the lists its callbacks write to
// still exist.
struct tTransferRig {
  std::vector<std::pair<int, std::string>> Sent;
  std::vector<std::string> Logs;
  std::vector<float> Progress;
  // -1 is none of the finished statuses expected here, so it means that FinishedEvent has not run
  // yet.
  int Status = -1;
  std::string FinalText;
  // Returning true reports every send as successful, so a resend in these tests comes from a
  // refusal or from silence, not from a failed send.
  tFileTransferer T{[this](int port, const std::string& payload) {
    Sent.emplace_back(port, payload);
    return true;
  }};
  tTransferRig() {
    T.Name = "Surface Updater";
    T.LoggingEvent = [this](const std::string& s) { Logs.push_back(s); };
    T.ProgressEvent = [this](float p) { Progress.push_back(p); };
    T.FinishedEvent = [this](int32_t status, const std::string& text) {
      Status = status;
      FinalText = text;
    };
  }
  // Builds a three byte answer: the code, a zero and the result. The brace list keeps the zero
  // byte, which would end a plain C string. Result 0 acknowledges, and the default code 11 matches
  // the one the tests give StartTransfer.
  void Answer(uint8_t result, uint8_t code = 11) { T.ReceiveAcknowledgment(std::string{char(code), 0, char(result)}); }
};

// Byte i is i * 31 + 7 modulo 256, so byte 0 is 7, byte 1 is 38 and byte 248 is 15. Neighbours
// differ, so a packet cut at a wrong offset fails the comparison.
std::string FileOf(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(i * 31 + 7);
  return s;
}

// 249 bytes is one more than a data packet holds, so the data goes out as 248 bytes and then 1.
// Each packet waits for the answer to the one before it.
TEST(FileTransfer, PacketsOfA249ByteFileByteForByte) {
  tProgramFolder folder;
  const std::string data = FileOf(249);
  tTransferRig rig;
  ASSERT_TRUE(rig.T.StartTransfer(3, folder.Write("image.bin", data), "", 11));
  ASSERT_EQ(rig.Sent.size(), 1u);
  EXPECT_EQ(rig.Sent[0].first, 3);
  // The last byte, 2, is the number of data packets to come. The length 6 must be given, because
  // the literal holds zero bytes.
  EXPECT_EQ(rig.Sent[0].second, std::string("\x0B\x00\x00\x00\x00\x02", 6));
  EXPECT_TRUE(rig.Logs.empty());
  rig.Answer(0);
  // A data packet has 1 as its second byte, and its number, counted from 0, ends in the sixth
  // byte. The file bytes follow that six byte head.
  EXPECT_EQ(rig.Sent[1].second, std::string("\x0B\x01\x00\x00\x00\x00", 6) + data.substr(0, 248));
  rig.Answer(0);
  EXPECT_EQ(rig.Sent[2].second, std::string("\x0B\x01\x00\x00\x00\x01", 6) + data.substr(248, 1));
  rig.Answer(0);
  const uint16_t sum = FileTransferSum(data);
  // The closing packet carries the 16-bit sum with its high byte first.
  EXPECT_EQ(rig.Sent[3].second, std::string("\x0B\x02", 2) + char(sum >> 8) + char(sum & 0xFF));
  rig.Answer(0);
  EXPECT_EQ(rig.Sent.size(), 4u);
  EXPECT_EQ(rig.Status, kTransferSuccess);
  EXPECT_EQ(rig.FinalText, "Surface Updater: File Transfer Finished Successfully");
  // The total of 3 is two data packets plus the checksum packet. The start packet is not counted
  // and writes no log line.
  const std::vector<std::string> logs = {
      "Surface Updater: Ack",
      "Surface Updater: Send packet: 1/3",
      "Surface Updater: Ack",
      "Surface Updater: Send packet: 2/3",
      "Surface Updater: Ack",
      "Surface Updater: Send packet: 3/3 desired File checkSum = " + std::to_string(sum),
      "Surface Updater: Ack",
      "Surface Updater: File Transfer Finished Successfully"};
  EXPECT_EQ(rig.Logs, logs);
  ASSERT_EQ(rig.Progress.size(), 4u);
  EXPECT_FLOAT_EQ(rig.Progress[0], 0.0f);
  EXPECT_FLOAT_EQ(rig.Progress[1], 100.0f / 3);
  EXPECT_FLOAT_EQ(rig.Progress[3], 100.0f);
  // A late answer after the end starts nothing again.
  rig.Answer(0);
  EXPECT_EQ(rig.Sent.size(), 4u);
}

// 248 bytes fill one packet exactly, so the count byte is 1 and no empty packet follows.
TEST(FileTransfer, A248ByteFileIsOneDataPacketAndTheSumWraps) {
  tProgramFolder folder;
  const std::string data(248, '\xFF');
  tTransferRig rig;
  rig.T.StartTransfer(0, folder.Write("f.bin", data), "hello", 11);
  EXPECT_EQ(rig.Sent[0].second, std::string("\x0B\x00\x00\x00\x00\x01hello", 11));
  EXPECT_EQ(FileTransferSum(data), uint16_t(248 * 255 % 65536));
  // 300 * 255 is 76500, which wraps to 10964. The 248 byte sum above is 63240 and still fits in 16
  // bits.
  EXPECT_EQ(FileTransferSum(std::string(300, '\xFF')), uint16_t(300 * 255 % 65536));
  // The start packet is cut at 255 bytes.
  EXPECT_EQ(FileTransferStartPacket(11, 1, std::string(300, 'x')).size(), 255u);
}

// An empty file reports through FinishedEvent and a false return before anything is sent, while a
// missing one raises out of StartTransfer.
TEST(FileTransfer, EmptyFileFinishesWithStatus1AndAMissingFileRaises) {
  tProgramFolder folder;
  tTransferRig rig;
  EXPECT_FALSE(rig.T.StartTransfer(0, folder.Write("empty.bin", ""), "", 11));
  EXPECT_EQ(rig.Status, kTransferFileEmpty);
  EXPECT_EQ(rig.FinalText, "Surface Updater: Cannot read file");
  EXPECT_TRUE(rig.Sent.empty());
  tTransferRig other;
  EXPECT_THROW(other.T.StartTransfer(0, folder.Path() + "/none.bin", "", 11), sys::EInOutError);
}

TEST(FileTransfer, RefusalsResendTheSameBytesAndTenEndIt) {
  tProgramFolder folder;
  tTransferRig rig;
  // 600 bytes make data packets of 248, 248 and 104 bytes, so after the refusals of the first
  // there is a second one to refuse.
  rig.T.StartTransfer(1, folder.Write("f.bin", FileOf(600)), "", 11);
  rig.Answer(0);
  const std::string first = rig.Sent.back().second;
  const struct {
    uint8_t Result;
    const char* Log;
  } refusals[] = {{1, "Surface Updater: Nack - Length Error"},
                  {2, "Surface Updater: Nack - File Checksum Error"},
                  {3, "Surface Updater: Nack - File Size Error"},
                  {4, "Surface Updater: Nack - Flash Verify Error"},
                  {5, ""}};
  for (const auto& r : refusals) {
    rig.Answer(r.Result);
    // The refusal's own line is the last but one, since the resend logs a line after it. Result 5
    // has no text and logs an empty line.
    EXPECT_EQ(rig.Logs[rig.Logs.size() - 2], r.Log);
    EXPECT_EQ(rig.Sent.back().second, first);
  }
  // An answer of another code is ignored.
  const size_t sent = rig.Sent.size();
  rig.Answer(0, 12);
  EXPECT_EQ(rig.Sent.size(), sent);
  // An acknowledge clears the count: ten more refusals in a row end it.
  rig.Answer(0);
  // With the five refusals from before the acknowledge these would make 14, so a status still at
  // -1 shows that the count began again.
  for (int i = 0; i < 9; ++i) rig.Answer(1);
  EXPECT_EQ(rig.Status, -1);
  EXPECT_EQ(rig.T.Resends(), 9);
  rig.Answer(1);
  EXPECT_EQ(rig.Status, kTransferRefused);
  EXPECT_EQ(rig.FinalText, "Surface Updater: Unreliable connection. File Transfer Failed");
}

TEST(FileTransfer, SilenceResendsTenTimesThenStatus2) {
  tProgramFolder folder;
  tTransferRig rig;
  // Eleven waits of 5 ms come to about 55 ms, well inside the 5000 ms limit below.
  rig.T.ResponseTimeoutMs = 5;
  rig.T.StartTransfer(2, folder.Write("f.bin", FileOf(10)), "", 11);
  rig.Answer(0);
  const std::string data = rig.Sent.back().second;
  ASSERT_TRUE(sys::RunUntil([&] { return rig.Status != -1; }, 5000));
  EXPECT_EQ(rig.Status, kTransferNoResponse);
  EXPECT_EQ(rig.FinalText, "Surface Updater: Surface not responding. Update Failed");
  // The first sending and ten resends, all of the same bytes.
  ASSERT_EQ(rig.Sent.size(), 1u + 11u);
  for (size_t i = 1; i < rig.Sent.size(); ++i) EXPECT_EQ(rig.Sent[i].second, data);
  EXPECT_NE(std::find(rig.Logs.begin(), rig.Logs.end(), "Surface Updater: Response timeout. Resend attempt no 10"),
            rig.Logs.end());
}

// Abort comes while the start packet is still unanswered, and the status is there as soon as the
// call returns.
TEST(FileTransfer, AbortFinishesWithStatus4) {
  tProgramFolder folder;
  tTransferRig rig;
  rig.T.StartTransfer(2, folder.Write("f.bin", FileOf(10)), "", 11);
  rig.T.Abort();
  EXPECT_EQ(rig.Status, kTransferAborted);
  EXPECT_EQ(rig.FinalText, "Surface Updater: File Transfer aborted");
}

}  // namespace
