// Session transfer and verification between this console and a scripted
// peer over loopback: the console sends files block by block and waits for
// each acknowledgement, receives them beside their target, refuses names
// outside its project and template folders, and verifies sessions before
// mirroring.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "automation/MixPasses.h"
#include "console/SessionCommands.h"
#include "console/sessions/SessionFolders.h"
#include "core/model/ConsoleRec.h"
#include "core/model/RackTable.h"
#include "network/FileTransfer.h"
#include "network/NetConsoleWorld.h"
#include "snapshots/SnapshotList.h"

namespace sessiontransfer {

using nettest::kPeerAddress;

// These helpers build and read the frames of a file transfer byte by byte, so that the test can
// play the peer without the console's own transfer code. Messages are told apart by the first
// identity byte: 1 asks for a file, 2 is a block, 3 its acknowledgement, 4 a file command, 5
// reports a loaded session, 6 asks for verification and 7 answers it. A test starts the console
// and joins a peer, then sends frames and counts what came back with WaitGot and Got. Those counts
// run on until ClearReceived, and session name, cue list and mirroring are global, so the order of
// steps matters.
std::vector<uint8_t> HeadBytes(int32_t nBlock, int32_t nBlocks, uint16_t size, uint16_t type, uint16_t unique,
                               const std::string& name) {
  std::vector<uint8_t> h(150, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    // Low byte first, as are the two-byte fields below.
    for (size_t i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
  };
  put32(0, uint32_t(nBlock));
  put32(4, uint32_t(nBlocks));
  h[8] = uint8_t(size);
  h[9] = uint8_t(size >> 8);
  h[10] = uint8_t(type);
  h[14] = uint8_t(unique);
  h[15] = uint8_t(unique >> 8);
  // The name has one length byte at 22 and its characters from 23, so a head of 150 bytes has room
  // for 127. Nothing checks this here.
  h[22] = uint8_t(name.size());
  std::memcpy(h.data() + 23, name.data(), name.size());
  return h;
}

// A block as a peer sends it.
std::vector<uint8_t> BlockFrame(int32_t nBlock, int32_t nBlocks, uint16_t type, uint16_t unique,
                                const std::string& name, const std::string& data) {
  std::vector<uint8_t> payload = HeadBytes(nBlock, nBlocks, uint16_t(data.size()), type, unique, name);
  // The data follows the 150-byte head directly. With the 16 bytes the frame puts in front, it
  // starts at byte 166 of a whole message, which is where the readers below look.
  payload.insert(payload.end(), data.begin(), data.end());
  const uint8_t id[5] = {2, uint8_t(type), 0, 0, 0};
  return netsim::Frame(4, id, 0, payload);
}

// The acknowledgement of a block the console sent.
std::vector<uint8_t> AckFrame(const netsim::tWireMessage& block, uint16_t error = 0) {
  // The acknowledgement is the block's own head sent back, with just the error code at 16
  // replaced. Number, unique ID and name therefore match the block without being built again.
  std::vector<uint8_t> head(block.Bytes.begin() + 16, block.Bytes.begin() + 166);
  head[16] = uint8_t(error);
  head[17] = uint8_t(error >> 8);
  const uint8_t id[5] = {3, block.Bytes[8], block.Bytes[9], block.Bytes[10], block.Bytes[11]};
  return netsim::Frame(4, id, 0, head);
}

std::vector<uint8_t> TextFrame(uint8_t parameter, uint8_t module, uint16_t idhi, const std::string& text) {
  // The command number takes the last two identity bytes, low byte first, and the module byte
  // tells the kind: 0 loads a session, 2 saves one.
  const uint8_t id[5] = {parameter, module, 0, uint8_t(idhi), uint8_t(idhi >> 8)};
  std::vector<uint8_t> p;
  p.reserve(4 + text.size());
  p.push_back(uint8_t(text.size()));
  // The length field is four bytes wide but only the first is filled, so a text may have up to 255
  // characters.
  p.resize(4, 0);
  p.insert(p.end(), text.begin(), text.end());
  return netsim::Frame(4, id, 0, p);
}

std::vector<uint8_t> RequestFrame(uint8_t type, const std::string& name) {
  const uint8_t id[5] = {1, type, 0, 0, 0};
  std::vector<uint8_t> p;
  p.reserve(1 + name.size());
  // A request has a single length byte before the name, unlike the four of a file command.
  p.push_back(uint8_t(name.size()));
  p.insert(p.end(), name.begin(), name.end());
  return netsim::Frame(4, id, 0, p);
}

struct tSentHead {
  int32_t nBlock, nBlocks;
  uint16_t BlockSize, FileType, UniqueID, ErrorCode;
};
tSentHead SentHead(const netsim::tWireMessage& m) {
  // Offsets are those of the head plus 16 for the frame: the size at head byte 8 is read at 24,
  // the error code at 16 is read at 32.
  return {m.I32(16), m.I32(20), m.U16(24), m.U16(26), m.U16(30), m.U16(32)};
}

std::string FileText(const std::string& path) {
  // Read as binary so that the bytes compare exactly. A file that cannot be opened gives an empty
  // text.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the console is asked to read it.
  std::ofstream(path, std::ios::binary) << bytes;
}

class SessionTransferTest : public nettest::NetConsoleWorld {
protected:
  void TearDown() override {
    // The cue list outlives the test's console, so it is emptied here for the next test.
    SnapshotList().Clear();
    nettest::NetConsoleWorld::TearDown();
  }
  bool FailureShown() const {
    for (const auto& w : Net.Warnings)
      if (w.find("File transfer failure.") != std::string::npos) return true;
    return false;
  }
  // Plays the receiver: acknowledges every block the console sends until
  // the transfer ends; gives the data in order.
  std::string ReceiveAll(std::vector<tSentHead>& heads) {
    std::string data;
    size_t taken = 0;
    for (;;) {
      // Got keeps every block since the last ClearReceived, so taken marks how far this call has
      // come and starts from the first one kept. If no further block comes, the data so far is
      // returned and the caller's comparison fails.
      if (!WaitGot(2, taken + 1)) break;
      const auto blocks = Got(2);
      const netsim::tWireMessage& b = blocks[taken++];
      const tSentHead h = SentHead(b);
      heads.push_back(h);
      data.append(b.Bytes.begin() + 166, b.Bytes.begin() + 166 + h.BlockSize);
      // The console holds back its next block until this arrives, so leaving it out would stall
      // the transfer.
      PeerSim->Send(AckFrame(b));
      // Blocks count from 0: the last of three is number 2, and 2 + 1 >= 3 ends the loop. An empty
      // file comes as one block of size 0 and ends at once.
      if (h.nBlock + 1 >= h.nBlocks) break;
    }
    return data;
  }
};

TEST_F(SessionTransferTest, BlockSizesAndCountsFollowTheFileSize) {
  StartWindowed();
  JoinedPeer();
  struct Case {
    size_t size;
    std::vector<uint16_t> blocks;
  };
  const std::string file = ProjectsFolder() + "show/presets.lib";
  int verifies = 0;
  // A block holds 16384 bytes. 32768 is exactly two with no empty third, one byte more makes a
  // third block of size 1, and an empty file still takes one block.
  for (const Case& k : {Case{32768, {16384, 16384}}, Case{32769, {16384, 16384, 1}}, Case{1, {1}}, Case{0, {0}}}) {
    std::string bytes(k.size, '\0');
    for (size_t i = 0; i < k.size; ++i) bytes[i] = char(i * 7 + k.size);
    WriteFile(file, bytes);
    // Blocks and verification requests of the round before would otherwise be counted again.
    PeerSim->ClearReceived();
    NetRcvFileRequest(PeerIndex(), nftPresets, 0, file);
    std::vector<tSentHead> heads;
    EXPECT_EQ(ReceiveAll(heads), bytes) << k.size;
    ASSERT_EQ(heads.size(), k.blocks.size()) << k.size;
    for (size_t i = 0; i < heads.size(); ++i) {
      EXPECT_EQ(heads[i].nBlock, int32_t(i));
      EXPECT_EQ(heads[i].nBlocks, int32_t(k.blocks.size()));
      EXPECT_EQ(heads[i].BlockSize, k.blocks[i]);
      EXPECT_EQ(heads[i].FileType, nftPresets);
      // One ID runs through all blocks of a transfer; by it the receiver tells them from those of
      // another.
      EXPECT_EQ(heads[i].UniqueID, heads[0].UniqueID);
    }
    // A library without a command ends in a verification request.
    ASSERT_TRUE(WaitGot(6, 1)) << k.size;
    ++verifies;
    EXPECT_EQ(Got(6)[0].Bytes[16], 1) << "the sender's state is to be copied";
    EXPECT_EQ(PeerRec()->FileTransferring, nullptr);
  }
  EXPECT_EQ(verifies, 4);
  EXPECT_FALSE(FailureShown());
}

TEST_F(SessionTransferTest, ReceivedFileIsRenamedIntoPlaceOnlyWhenWhole) {
  StartWindowed();
  JoinedPeer();
  const std::string target = ProjectsFolder() + "show/a.001";
  WriteFile(target, "old pass");
  // The first block is a full one, so the file is whole only with the four bytes of the second.
  const std::string first(16384, 'x'), second = "tail";
  // The peer names the file by its own path, with a drive and backslashes. What follows its
  // Projects folder is placed under this console's, so the block lands on target.
  PeerSim->Send(BlockFrame(0, 2, nftMixPass, 77, "d:\\Projects\\show\\a.001", first));
  ASSERT_TRUE(WaitGot(3, 1));
  EXPECT_EQ(SentHead(Got(3)[0]).ErrorCode, 0);
  EXPECT_EQ(FileText(target), "old pass") << "the target stays until the last block";
  EXPECT_TRUE(FileTransferInProgress());
  PeerSim->Send(BlockFrame(1, 2, nftMixPass, 77, "d:\\Projects\\show\\a.001", second));
  ASSERT_TRUE(WaitGot(3, 2));
  EXPECT_EQ(SentHead(Got(3)[1]).ErrorCode, 0);
  EXPECT_EQ(FileText(target), first + second);
  EXPECT_EQ(PeerRec()->FileTransferring, nullptr);
  // The blocks are gathered in a hidden file beside the target, and nothing of it may stay once
  // the transfer is over.
  EXPECT_FALSE(std::filesystem::exists(ProjectsFolder() + "show/.a.001.part"));

  // A peer that counts no blocks for an empty file completes on its first.
  PeerSim->Send(BlockFrame(0, 0, nftMixPass, 78, "/x/Projects/show/a.002", ""));
  ASSERT_TRUE(WaitGot(3, 3));
  EXPECT_EQ(SentHead(Got(3)[2]).ErrorCode, 0);
  // An empty file counts as received, so it has to exist even though no data came.
  EXPECT_TRUE(std::filesystem::exists(ProjectsFolder() + "show/a.002"));
  EXPECT_EQ(PeerRec()->FileTransferring, nullptr);
}

TEST_F(SessionTransferTest, AcknowledgementErrorsSumAndAFailedTransferKeepsTheOldFile) {
  StartWindowed();
  JoinedPeer();
  const std::string target = ProjectsFolder() + "show/b.001";
  struct Case {
    uint16_t unique;
    int32_t nBlock;
    uint16_t error;
    const char* what;
  };
  // The first case has the right number, 1, but ID 99 in place of 55, which gives 2. The second
  // has the right ID but comes as block 2 where 1 is due, which gives 1. The codes are bits that
  // add up, so both at once would be 3.
  for (const Case& k : {Case{99, 1, 2, "another transfer's block"}, Case{55, 2, 1, "a block out of order"}}) {
    WriteFile(target, "kept");
    Net.Warnings.clear();
    PeerSim->ClearReceived();
    PeerSim->Send(BlockFrame(0, 3, nftMixPass, 55, "/Projects/show/b.001", std::string(16384, 'a')));
    ASSERT_TRUE(WaitGot(3, 1));
    PeerSim->Send(BlockFrame(k.nBlock, 3, nftMixPass, k.unique, "/Projects/show/b.001", std::string(16384, 'b')));
    ASSERT_TRUE(WaitGot(3, 2)) << k.what;
    const tSentHead h = SentHead(Got(3)[1]);
    EXPECT_EQ(h.ErrorCode, k.error) << k.what;
    // The answer names the block that was due, not the one sent: in the second case block 2 is
    // answered with 1.
    EXPECT_EQ(h.nBlock, 1) << "the block it expects";
    EXPECT_TRUE(FailureShown()) << k.what;
    EXPECT_EQ(PeerRec()->FileTransferring, nullptr);
    EXPECT_EQ(FileText(target), "kept") << k.what;
    EXPECT_FALSE(std::filesystem::exists(ProjectsFolder() + "show/.b.001.part"));
  }
  // A failed acknowledgement ends the console's own sending.
  Net.Warnings.clear();
  PeerSim->ClearReceived();
  // 20000 bytes take two blocks, so there is a second one that the failed acknowledgement must
  // hold back.
  WriteFile(target, std::string(20000, 'c'));
  NetRcvFileRequest(PeerIndex(), nftMixPass, 0, target);
  ASSERT_TRUE(WaitGot(2, 1));
  PeerSim->Send(AckFrame(Got(2)[0], 3));
  ASSERT_TRUE(TickUntil([&] { return FailureShown(); }));
  EXPECT_EQ(PeerRec()->FileTransferring, nullptr);
  EXPECT_EQ(Got(2).size(), 1u);
}

TEST_F(SessionTransferTest, TheDeadlineIsTenSecondsAndAFileInUseIsReadAgainEachSecond) {
  StartWindowed();
  JoinedPeer();
  const std::string file = ProjectsFolder() + "show/c.001";
  // One byte past a full block, so that a second block of size 1 is still to be read when the file
  // goes away.
  WriteFile(file, std::string(16385, 'd'));
  const uint32_t before = sys::GetTickCount();
  NetRcvFileRequest(PeerIndex(), nftMixPass, 0, file);
  ASSERT_TRUE(WaitGot(2, 1));
  // The record belongs to the peer's entry and this is a bare pointer to it, so it must not be
  // used once the transfer has ended.
  tNetFileRec* rec = PeerRec()->FileTransferring.get();
  ASSERT_NE(rec, nullptr);
  // The deadline was set between the two clock readings, so it lies at least 10000 ms after the
  // first and at most 10000 ms after the second. Unsigned subtraction keeps this right when the
  // tick count wraps.
  EXPECT_GE(rec->TimeoutCount - before, 10000u);
  EXPECT_LE(rec->TimeoutCount - sys::GetTickCount(), 10000u);

  // The file goes away before the second block: nothing is sent, and each
  // once-a-second watch tries it again.
  std::filesystem::rename(file, file + ".away");
  // The acknowledgement makes the console read its second block, and that read now fails.
  PeerSim->Send(AckFrame(Got(2)[0]));
  ASSERT_TRUE(TickUntil([&] { return rec->ErrorCode == 32; }));
  const uint32_t deadline = rec->TimeoutCount;
  for (int second = 0; second < 3; ++second) {
    // Called by hand in place of the timer, so three seconds of watching take no time.
    NetConnections->MonitorAYT();
    EXPECT_EQ(rec->ErrorCode, 32);
    // If each try moved the deadline, a file that never came back would keep the transfer open
    // without end.
    EXPECT_EQ(rec->TimeoutCount, deadline) << "a failed read does not re-arm";
  }
  EXPECT_EQ(Got(2).size(), 1u);
  std::filesystem::rename(file + ".away", file);
  NetConnections->MonitorAYT();
  ASSERT_TRUE(WaitGot(2, 2));
  EXPECT_EQ(SentHead(Got(2)[1]).nBlock, 1);
  EXPECT_EQ(SentHead(Got(2)[1]).BlockSize, 1);

  // No acknowledgement: once the deadline has passed the watch fails it.
  EXPECT_FALSE(FailureShown());
  NetConnections->MonitorAYT();
  EXPECT_FALSE(FailureShown());
  // Moving the deadline into the past saves waiting out the ten seconds.
  rec->TimeoutCount = sys::GetTickCount() - 1;
  NetConnections->MonitorAYT();
  EXPECT_TRUE(FailureShown());
  EXPECT_EQ(PeerRec()->FileTransferring, nullptr);
  EXPECT_FALSE(FileTransferInProgress());
}

TEST_F(SessionTransferTest, NamesAndTypesFromOutsideTheProjectFoldersAreRefused) {
  StartWindowed();
  JoinedPeer();
  const std::string outside = Net.Offset ? dir.path() + "/outside.txt" : "";
  WriteFile(outside, "secret");
  // Requests: acknowledged as failed, nothing sent.
  for (const auto& [type, name] : std::vector<std::pair<uint8_t, std::string>>{
           {3, outside}, {3, "/Projects/../outside.txt"}, {4, "c:\\Windows\\win.ini"}, {7, "/Projects/x.ses"},
           {2, "/Projects/x.ses"}, {1, ""}}) {
    PeerSim->ClearReceived();
    PeerSim->Send(RequestFrame(type, name));
    // Even a refused request is answered, so the peer learns of it at once and need not wait for a
    // deadline.
    ASSERT_TRUE(WaitGot(3, 1)) << int(type) << " " << name;
    // Any code but 0 will do, since the cases are refused for different reasons.
    EXPECT_NE(SentHead(Got(3)[0]).ErrorCode, 0) << name;
    EXPECT_TRUE(Got(2).empty()) << name;
  }
  // Blocks: acknowledged as failed, no file written anywhere.
  for (const auto& [type, name] : std::vector<std::pair<uint8_t, std::string>>{
           {4, dir.path() + "/written.001"}, {4, "/Projects/../written.001"}, {3, "written.lib"},
           {5, "../written.mon"}, {2, "/Projects/written.ses"}, {9, "/Projects/written.ses"}}) {
    PeerSim->ClearReceived();
    // Block 0 of 1 would complete the transfer at once, so a name wrongly accepted would leave a
    // file behind for the checks after the loop.
    PeerSim->Send(BlockFrame(0, 1, type, 5, name, "payload"));
    ASSERT_TRUE(WaitGot(3, 1)) << name;
    EXPECT_NE(SentHead(Got(3)[0]).ErrorCode, 0) << name;
    EXPECT_EQ(PeerRec()->FileTransferring, nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/written.001"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/written.mon"));
  // The monitor file goes beside the console by its own name only.
  PeerSim->ClearReceived();
  // Folder and drive come from the peer and are ignored; the file name has to be that of the
  // console's own monitor file.
  PeerSim->Send(BlockFrame(0, 1, 5, 6, "d:\\other\\" + sys::ExtractFileName(MonFile), "monitor"));
  ASSERT_TRUE(WaitGot(3, 1));
  EXPECT_EQ(SentHead(Got(3)[0]).ErrorCode, 0);
  EXPECT_EQ(FileText(MonFile), "monitor");
  EXPECT_FALSE(std::filesystem::exists(ProjectsFolder() + "written.ses"));
  // File commands: a save outside the folders runs nothing.
  int saves = 0;
  // The probe stands in for the save command and counts how often it is run, so nothing is really
  // saved.
  CommandList->CreateItem(421, 0, "probe", 0,
                          [&](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) { ++saves; }, -1, -1);
  PeerSim->Send(TextFrame(4, 2, 421, "/etc/written.ses"));
  PeerSim->Send(TextFrame(4, 2, 999, "/Projects/written.ses"));
  // The one valid command goes last. Messages of a connection arrive in order, so once it has been
  // counted the two before it have been dealt with.
  PeerSim->Send(TextFrame(4, 2, 421, "/Projects/show/named.ses"));
  ASSERT_TRUE(TickUntil([&] { return saves == 1; }));
  TickUntil([] { return false; }, 50);
  EXPECT_EQ(saves, 1);
}

TEST_F(SessionTransferTest, VerificationComparesRecordsSessionPlaceHashAndRacks) {
  StartWindowed();
  JoinedPeer();
  SetSessionFileName(ProjectsFolder() + "Show/Main.ses");
  // What lies before the project folder is dropped and the rest put in lower case, so two consoles
  // with their projects in different places can still agree. A file outside the projects keeps its
  // whole path.
  EXPECT_EQ(VerifySessionFileName(SessionFileName), "projects/show/main.ses");
  EXPECT_EQ(VerifySessionFileName("/elsewhere/A.SES"), "/elsewhere/a.ses");
  tConsoleSnapshot cue;
  cue.Name = "one";
  SnapshotList().Add(cue);
  const uint32_t hash = SnapshotList().GetHashTotal();
  // An empty cue list might hash to 0, so one cue is added to give the comparison something to
  // find.
  EXPECT_NE(hash, 0u);

  struct Case {
    const char* what;
    int recByte;  // -1 none
    std::string file;
    uint32_t hash;
    std::string racks;
    bool verified;
  };
  const std::string racks = RackSignature();
  // Apart from the first two, which must pass, each case differs from the console's own state in
  // one thing, so a failure points at the comparison that broke.
  const std::vector<Case> cases = {
      {"the same session", -1, "projects/show/main.ses", hash, racks, true},
      {"a record byte no one compares", 60, "projects/show/main.ses", hash, racks, true},
      {"a channel count", 5, "projects/show/main.ses", hash, racks, false},
      {"a byte of 111 to 115", 113, "projects/show/main.ses", hash, racks, false},
      {"another file", -1, "projects/show/other.ses", hash, racks, false},
      {"another cue list", -1, "projects/show/main.ses", hash + 1, racks, false},
      {"other racks", -1, "projects/show/main.ses", hash, racks + "9:9;", false},
  };
  for (int variant : {0, 1}) {
    for (const Case& k : cases) {
      PeerSim->ClearReceived();
      Net.Infos.clear();
      std::vector<uint8_t> p;
      // The request is put together in the order it is read: variant, console record, four hash
      // bytes with the low one first, then file, title and racks, each behind a length byte.
      p.push_back(uint8_t(variant));
      auto rec = ConsoleRecToBytes(ConsoleRec);
      // An exclusive or with a value other than 0 changes the byte whatever it held, so the case
      // does not depend on this console's setup.
      if (k.recByte >= 0) rec[size_t(k.recByte)] ^= 0x5A;
      p.insert(p.end(), rec.begin(), rec.end());
      for (int b = 0; b < 4; ++b) p.push_back(uint8_t(k.hash >> (8 * b)));
      for (const std::string& s : {k.file, std::string("main"), k.racks}) {
        p.push_back(uint8_t(s.size()));
        p.insert(p.end(), s.begin(), s.end());
      }
      const uint8_t id[5] = {6, 0, 0, 0, 0};
      PeerSim->Send(netsim::Frame(4, id, 0, p));
      ASSERT_TRUE(WaitGot(7, 1)) << k.what;
      // The low byte says whether the sessions match and the next repeats the variant: a match for
      // variant 1 is 257, a refusal 256.
      EXPECT_EQ(Got(7)[0].IntValue(), variant * 256 + (k.verified ? 1 : 0)) << k.what << variant;
      EXPECT_EQ(SessionVerified, k.verified) << k.what;
      EXPECT_EQ(bool(PeerRec()->BroadcastSet & bsMirrored), k.verified) << k.what;
      EXPECT_EQ(Net.Infos.empty(), k.verified) << k.what;
      if (!k.verified) {
        EXPECT_NE(Net.Infos[0].find("sessions do not match"), std::string::npos);
      }
      // Variant 0 asks for the answering console's state.
      const bool stateSent = TickUntil(
          [&] { return nettest::NetworkWorld::CountOf(PeerSim->Received(), 1) > 0; }, k.verified && variant == 0 ? 3000 : 60);
      // A state that is due gets 3000 ms to arrive. One that is not due is looked for during 60 ms
      // only, since that wait has to run out in full for every such case.
      EXPECT_EQ(stateSent, k.verified && variant == 0) << k.what << variant;
      if (stateSent) {
        bool cueCommand = false;
        for (auto& m : PeerSim->Received())
          cueCommand = cueCommand || (m.Category() == 1 && m.IDhi() == 1800 && m.IDlo() == 187);
        EXPECT_TRUE(cueCommand);
        EXPECT_TRUE(TickUntil([&] { return nettest::NetworkWorld::CountOf(PeerSim->Received(), 9) > 0; }));
      }
      // Back to unmirrored for the next case.
      const uint8_t off[5] = {4, 0, 0, 0, 0};
      // Category 0 with parameter 4 and value 0 switches mirroring off. Without it, a verified
      // case would leave the next one starting as mirrored.
      PeerSim->Send(netsim::Frame(0, off, 0, {0, 0, 0, 0}));
      ASSERT_TRUE(TickUntil([] { return !NetMirrored; }));
    }
  }
}

TEST_F(SessionTransferTest, TheVerifiedAnswerCopiesTheAskingConsolesStateForVariantOne) {
  StartWindowed();
  JoinedPeer();
  for (int variant : {0, 1}) {
    PeerSim->ClearReceived();
    NetXmtSessionVerify(PeerIndex(), variant);
    ASSERT_TRUE(WaitGot(6, 1));
    const auto ask = Got(6)[0];
    EXPECT_EQ(ask.Bytes[16], variant);
    const uint8_t id[5] = {7, 0, 0, 0, 0};
    // The four bytes are the answer as a number, low byte first: 1 for a match plus 256 times the
    // variant.
    PeerSim->Send(netsim::Frame(4, id, 0, {1, uint8_t(variant), 0, 0}));
    ASSERT_TRUE(TickUntil([] { return NetMirrored; }));
    EXPECT_TRUE(SessionVerified);
    const bool stateSent = TickUntil(
        [&] {
          for (auto& m : PeerSim->Received())
            if (m.Category() == 1 && m.IDhi() == 1800 && m.IDlo() == 187) return true;
          return false;
        },
        variant == 1 ? 3000 : 100);
    // The two variants are opposite directions. With 1 the console that asked sends its state;
    // with 0 the answering one does, so nothing may come from here.
    EXPECT_EQ(stateSent, variant == 1);
    const uint8_t off[5] = {4, 0, 0, 0, 0};
    PeerSim->Send(netsim::Frame(0, off, 0, {0, 0, 0, 0}));
    ASSERT_TRUE(TickUntil([] { return !NetMirrored; }));
  }
  // A refusal leaves mirroring off and says why.
  Net.Infos.clear();
  NetXmtSessionVerify(PeerIndex(), 1);
  const uint8_t id[5] = {7, 0, 0, 0, 0};
  // The bytes 0 and 1 read as 256: variant 1, not matching.
  PeerSim->Send(netsim::Frame(4, id, 0, {0, 1, 0, 0}));
  ASSERT_TRUE(TickUntil([&] { return !Net.Infos.empty(); }));
  EXPECT_EQ(Net.Infos[0],
            "Console Not Mirrored\r\nTarsine5 B is connected but not mirrored because sessions do not match.\r\n"
            "Please press Send Session or Receive Session then try mirroring again");
  EXPECT_FALSE(NetMirrored);
}

TEST_F(SessionTransferTest, TheConsoleCountsAsMirroredOnlyWhileAVerifiedPeerIs) {
  StartWindowed();
  JoinedPeer();
  // The marker is global, so it starts from a known state for the checks below.
  UnsavedMarker = false;
  EXPECT_FALSE(MirrorConnected);
  NetXmtSessionVerify(PeerIndex(), 0);
  ASSERT_TRUE(WaitGot(6, 1));
  const uint8_t verified[5] = {7, 0, 0, 0, 0};
  // The answer is 1, a match for variant 0, so the peer is the one to send its state.
  PeerSim->Send(netsim::Frame(4, verified, 0, {1, 0, 0, 0}));
  ASSERT_TRUE(TickUntil([] { return NetMirrored; }));
  EXPECT_TRUE(MirrorConnected);
  // A change the peer copies leaves no unsaved mark.
  SetSessionChanged(true);
  EXPECT_FALSE(UnsavedMarker);
  const uint8_t off[5] = {4, 0, 0, 0, 0};
  PeerSim->Send(netsim::Frame(0, off, 0, {0, 0, 0, 0}));
  ASSERT_TRUE(TickUntil([] { return !NetMirrored; }));
  EXPECT_FALSE(MirrorConnected);
  // The same call as before, now without a mirrored peer, has to leave the mark.
  SetSessionChanged(true);
  EXPECT_TRUE(UnsavedMarker);
  // Changed flag and marker are both global and are cleared for the tests that follow.
  SetSessionChanged(false);
  UnsavedMarker = false;
}

TEST_F(SessionTransferTest, AReceivedSessionIsLoadedAndTheSenderTold) {
  StartWindowed();
  JoinedPeer();
  // The peer's session: this console's own, saved, with a changed name.
  const std::string peerFile = dir.path() + "/peer.ses";
  std::string error;
  // A session saved by this console is one it can load again, so the test needs no session file of
  // its own.
  ASSERT_EQ(SaveSessionFile(peerFile, fkind::Session, &error, "peer"), 0) << error;
  const std::string bytes = FileText(peerFile);
  const int32_t n = FileBlockCount(int64_t(bytes.size()));
  for (int32_t b = 0; b < n; ++b) {
    PeerSim->Send(BlockFrame(b, n, nftSession, 4242, "d:\\tarsine\\_session.ses",
                             bytes.substr(size_t(b) * 16384, 16384)));
    // Acknowledgements are not cleared in this loop, so block b is answered by number b + 1.
    // Waiting here keeps to one block at a time, as a real sender would.
    ASSERT_TRUE(WaitGot(3, size_t(b) + 1));
    ASSERT_EQ(SentHead(Got(3)[size_t(b)]).ErrorCode, 0);
  }
  // The peer's path is not used: a session goes into the console's own LastSessionFile.
  EXPECT_EQ(FileText(LastSessionFile), bytes);
  // A value no successful load gives, so the 0 below can only come from this load.
  LastLoadResult = -1;
  // The blocks only store the file; loading it takes this command, and the message with parameter
  // 5 reports back when it is done.
  PeerSim->Send(TextFrame(4, 0, 411, "d:\\tarsine\\_session.ses"));
  ASSERT_TRUE(WaitGot(5, 1));
  EXPECT_EQ(LastLoadResult, 0);
  EXPECT_FALSE(UnmirroredChanges);
}

TEST_F(SessionTransferTest, SendingTheSessionEndsWithTheLoadCommandAndTheNameAfterCompletion) {
  StartWindowed();
  JoinedPeer();
  SetSessionFileName(ProjectsFolder() + "Show/Main.ses");
  // A session is asked for without a name, since the console sends its LastSessionFile whatever
  // the session is called.
  NetRcvFileRequest(PeerIndex(), nftSession, 0, "");
  std::vector<tSentHead> heads;
  const std::string data = ReceiveAll(heads);
  EXPECT_EQ(data, FileText(LastSessionFile));
  ASSERT_TRUE(WaitGot(4, 1));
  const auto load = Got(4)[0];
  EXPECT_EQ(load.IDhi(), 411);
  EXPECT_EQ(load.Bytes[8], 0);
  const uint8_t id[5] = {5, 0, 0, 0, 0};
  // The peer reports that it has loaded the session. The name follows only then, as a save
  // command, so it cannot overtake the load.
  PeerSim->Send(netsim::Frame(4, id, 0, {}));
  ASSERT_TRUE(WaitGot(4, 2));
  const auto name = Got(4)[1];
  EXPECT_EQ(name.IDhi(), 421);
  EXPECT_EQ(name.Bytes[8], 2);
  // The text starts at 20, after 16 bytes of frame and the four-byte length that IntValue reads.
  EXPECT_EQ(std::string(name.Bytes.begin() + 20, name.Bytes.begin() + 20 + name.IntValue()), SessionFileName);
}

TEST_F(SessionTransferTest, MixPassesFollowTheSessionBeforeTheLoadCommand) {
  StartWindowed();
  JoinedPeer();
  SetSessionFileName(ProjectsFolder() + "Show/Main.ses");
  IniSettings.DynAutoActive = true;
  MixPassList = std::make_unique<tMixPassList>();
  // Passes 1, 2 (its file missing: skipped) and 3 (the last: taken).
  for (uint16_t n : {1, 2, 3}) {
    auto* rec = new tMixPassRec;
    rec->Number = n;
    MixPassList->Add(rec);
  }
  // Passes 1 and 3 get a file and pass 2 none, which is what makes the console skip it.
  WriteFile(MixPassFileName(SessionFileName, 1), "pass one");
  WriteFile(MixPassFileName(SessionFileName, 3), "pass three");
  NetRcvFileRequest(PeerIndex(), nftSession, 0, "");
  std::vector<tSentHead> heads;
  ReceiveAll(heads);  // the session
  std::vector<std::string> passes;
  for (int k = 0; k < 2; ++k) {
    const size_t before = Got(2).size();
    // Got still holds the session's blocks, so one more than before is waited for and the newest
    // is taken.
    ASSERT_TRUE(WaitGot(2, before + 1)) << k;
    const auto b = Got(2).back();
    EXPECT_EQ(b.Bytes[8], nftMixPass);
    // Each pass is short enough for one block, so this block is the whole file.
    passes.emplace_back(b.Bytes.begin() + 166, b.Bytes.begin() + 166 + SentHead(b).BlockSize);
    // The name sits in the head, its length at 22 and its characters from 23, behind 16 bytes of
    // frame.
    EXPECT_EQ(std::string(b.Bytes.begin() + 16 + 23, b.Bytes.begin() + 16 + 23 + b.Bytes[16 + 22]),
              MixPassFileName(SessionFileName, k == 0 ? 1 : 3));
    EXPECT_TRUE(Got(4).empty()) << "no load before the passes are over";
    // This ends the pass, and the console then goes on to the next one or, after the last, to the
    // load command.
    PeerSim->Send(AckFrame(b));
  }
  EXPECT_EQ(passes, (std::vector<std::string>{"pass one", "pass three"}));
  ASSERT_TRUE(WaitGot(4, 1));
  EXPECT_EQ(Got(4)[0].IDhi(), 411);
  // List and setting are global, and left in place they would add passes to the session transfers
  // of later tests.
  MixPassList.reset();
  IniSettings.DynAutoActive = false;
}

}  // namespace sessiontransfer
