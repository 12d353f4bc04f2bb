// Rack rows of the upgrade program against the engine simulator's racks:
// the rows and versions the racks report, the download checked by the
// rack, its resends and its end.
#include "UpgradeWorld.h"

namespace {

using upgradetest::BytesAt;
using upgradetest::tUpgradeWorld;

// A rack program with its date at 1542 to 1545, which the fill steps over. The date's hex digits
// read as decimal: 15, 06, 24, 20 is 15/06/2024. The size has to reach past 1546.
std::string RackBin(size_t size) {
  std::string s = BytesAt(size, 1542, "\x15\x06\x24\x20");  // 15/06/2024
  for (size_t i = 0; i < size; ++i)
    if (i < 1542 || i >= 1546) s[i] = static_cast<char>(i * 7 + 1);
  return s;
}

// The file as the rack should receive it: low byte first, an odd last byte completed with zero,
// then a zero word if the count is odd. 1600 bytes give 800 words, 1601 give 801 and so 802.
std::vector<uint16_t> WordsOf(const std::string& file) {
  std::vector<uint16_t> w;
  for (size_t i = 0; i < file.size(); i += 2)
    w.push_back(static_cast<uint16_t>(uint8_t(file[i]) | (i + 1 < file.size() ? uint8_t(file[i + 1]) << 8 : 0)));
  if (w.size() % 2) w.push_back(0);
  return w;
}

// Rack 1 fills rows 27 and 28, rack 202 row 29. Waiting for both versions means a later click
// finds racks that have already reported.
void StartWithRacks(tUpgradeWorld& w, const enginesim::TEngineSim::TRackConfig& madi,
                    const enginesim::TEngineSim::TRackConfig& zynq) {
  w.Engine.SetRack(1, madi);
  w.Engine.SetRack(202, zynq);
  w.Start();
  ASSERT_TRUE(w.RunUntil([&] { return w.Form->Cell(3, 27) == "01/03/2024" && w.Form->Cell(3, 29) == "1.9"; }));
}

enginesim::TEngineSim::TRackConfig Zynq() {
  enginesim::TEngineSim::TRackConfig z;
  z.FirmwareType = 9;
  // High byte major, low byte minor: 0x0109 is shown as 1.9.
  z.Version = 0x0109;
  return z;
}

TEST(UpgradeRack, RowsOfTheRacksAndTheirVersions) {
  tUpgradeWorld w;
  w.Folder.Write("Racks/Rack.bin", RackBin(1600));
  w.Folder.Write("Racks/Rack.bit", BytesAt(200, 30, "2024/02/03"));
  // The length is given because the version is two raw bytes after the tag: 11 characters and
  // 0x01, 0x0A, read as 1.10.
  w.Folder.Write("Racks/KzRack.bin", std::string("xx version:\x01\x0A", 13));
  StartWithRacks(w, {}, Zynq());
  TMainForm& f = *w.Form;
  EXPECT_EQ(f.Cell(0, 27).rfind("madi ", 0), 0u);
  EXPECT_EQ(f.Cell(1, 27), "Sharc");
  EXPECT_EQ(f.Cell(2, 27), "Rack.bin");
  EXPECT_EQ(f.Cell(4, 27), "15/06/2024");
  EXPECT_TRUE(f.UpdateRequired(27));
  // StartWithRacks doesn't wait for the FPGA's date, so it is awaited here.
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(3, 28) == "02/04/2024"; }));
  EXPECT_EQ(f.Cell(1, 28), "FPGA");
  EXPECT_EQ(f.Cell(4, 28), "03/02/2024");
  // February in the file is older than April in the rack. Compared as day-first text, 03 would
  // wrongly beat 02.
  EXPECT_FALSE(f.UpdateRequired(28));
  EXPECT_EQ(f.Cell(0, 29).rfind("opto ", 0), 0u);
  EXPECT_EQ(f.Cell(1, 29), "Zynq");
  EXPECT_EQ(f.Cell(4, 29), "1.10");
  // 1.10 is newer than 1.9.
  EXPECT_TRUE(f.UpdateRequired(29));
  // The Zynq rack takes a single row, so the next one stays empty.
  EXPECT_EQ(f.Cell(1, 30), "");
}

TEST(UpgradeRack, DownloadCheckedByTheRackThenFlashed) {
  // Answers are used up one per packet, and after the last the rack accepts. Both sizes need 13
  // packets, so four refusals make 13 + 4 = 17. Five refusals end the download with the first
  // packet sent five times and nothing else.
  const struct {
    size_t Size;
    std::vector<uint8_t> Answers;
    bool Succeeds;
    uint32_t PacketsSeen;
  } cases[] = {
      {1601, {}, true, 13},                   // an odd file, padded with zero
      {1600, {2, 2, 2, 2}, true, 17},         // four refusals of the first packet, the fifth taken
      {1600, {2, 2, 2, 2, 2}, false, 5},      // the fifth refusal ends it
  };
  for (const auto& c : cases) {
    tUpgradeWorld w;
    const std::string file = RackBin(c.Size);
    w.Folder.Write("Racks/Rack.bin", file);
    enginesim::TEngineSim::TRackConfig madi;
    madi.PacketAnswers = c.Answers;
    StartWithRacks(w, madi, Zynq());
    TMainForm& f = *w.Form;
    f.ClickUpdate(27);
    ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
    EXPECT_EQ(w.Engine.RackPackets(1), c.PacketsSeen) << c.Size;
    if (c.Succeeds) {
      EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
      EXPECT_TRUE(w.Said("Rack flash programming successful - rack will need resetting when all updates complete "));
      EXPECT_EQ(w.Engine.RackDownload(1), WordsOf(file));
      // Type 1 goes with Rack.bin; the FPGA's Rack.bit is sent as type 2.
      EXPECT_EQ(w.Engine.RackFileType(1), 1u);
      EXPECT_TRUE(w.Engine.RackFlashed(1));
    } else {
      EXPECT_TRUE(w.Said("Rack file transfer error 2: retries exceeded"));
      EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
      EXPECT_FALSE(w.Engine.RackFlashed(1));
    }
  }
}

// 102 bytes are 51 words, an odd count, so a zero word makes it 52. They fit one packet, which
// shows that the padding is counted even in the shortest download.
TEST(UpgradeRack, An102ByteFileIsAnnouncedAs52Words) {
  tUpgradeWorld w;
  w.Folder.Write("Racks/Rack.bit", BytesAt(102, 30, "2025/02/03"));
  StartWithRacks(w, {}, Zynq());
  TMainForm& f = *w.Form;
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 28) == "  update"; }));
  f.ClickUpdate(28);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  EXPECT_EQ(w.Engine.RackPackets(1), 1u);
  EXPECT_EQ(w.Engine.RackDownload(1).size(), 52u);
  EXPECT_EQ(w.Engine.RackFileType(1), 2u);
}

TEST(UpgradeRack, UnansweredPacketsAreResentAndTheFifthTimeOutEnds) {
  const struct {
    // An answer of 0 means the rack stays silent. Six are listed though the fifth timeout already
    // ends the run.
    std::vector<uint8_t> Answers;
    bool Succeeds;
  } cases[] = {{{0, 0}, true}, {{0, 0, 0, 0, 0, 0}, false}};
  for (const auto& c : cases) {
    tUpgradeWorld w;
    w.Folder.Write("Racks/Rack.bin", RackBin(1600));
    enginesim::TEngineSim::TRackConfig madi;
    madi.PacketAnswers = c.Answers;
    StartWithRacks(w, madi, Zynq());
    TMainForm& f = *w.Form;
    // The answer wait is counted in ticks of this timer, so five ticks of 20 ms make the 100 ms.
    f.RefreshTimer.SetInterval(20);  // 2.5 s answer waits in 100 ms
    f.ClickUpdate(27);
    ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
    EXPECT_TRUE(w.Said("Rack Ack timeout 1"));
    if (c.Succeeds) {
      EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
    } else {
      EXPECT_TRUE(w.Said("Rack Ack timeout 5"));
      EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
      // The first sending and four resends; the fifth timeout cancels and doesn't send again.
      EXPECT_EQ(w.Engine.RackPackets(1), 5u);
    }
  }
}

TEST(UpgradeRack, FlashErrorCancels) {
  tUpgradeWorld w;
  w.Folder.Write("Racks/Rack.bin", RackBin(1600));
  enginesim::TEngineSim::TRackConfig madi;
  // Flash result 3 is logged as an erase timeout and cancels the row. Boot result 11 is a report
  // of its own, logged as a bad flash checksum and awaited separately after the row has ended.
  madi.FlashResult = 3;
  madi.BootResult = 11;
  StartWithRacks(w, madi, Zynq());
  TMainForm& f = *w.Form;
  f.ClickUpdate(27);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_TRUE(w.Said("Rack flash programming erase timeout"));
  EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
  ASSERT_TRUE(w.RunUntil([&] { return w.Said("Rack boot error: bad flash checksum"); }));
}

}  // namespace
