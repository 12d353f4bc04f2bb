// KCI card rows of the upgrade program against the card simulator in slot
// 0: the card's microcontroller through its boot loader over the card-slot
// link, and its FPGA in packets.
#include "UpgradeWorld.h"
#include "links/devices/KCICore.h"

namespace {

using upgradetest::BytesAt;
using upgradetest::tUpgradeWorld;

// Builds 900 bytes that pass for card firmware. The head is two little-endian words, 0x20001000 as
// stack pointer and 0x00000101 as reset address, odd as Thumb code needs and inside the image. The
// tag fills bytes 64 to 72, eight letters and one raw version byte, and the pattern starts at 100
// so that it can't overwrite the tag.
std::string CardImage(uint8_t version) {
  std::string s(900, '\0');
  const uint8_t head[8] = {0x00, 0x10, 0x00, 0x20, 0x01, 0x01, 0x00, 0x00};
  for (int i = 0; i < 8; ++i) s[size_t(i)] = static_cast<char>(head[i]);
  s.replace(64, 9, std::string("version:") + char(version));
  for (size_t i = 100; i < s.size(); ++i) s[i] = static_cast<char>(i * 3);
  return s;
}

TEST(UpgradeCard, FirmwareThroughTheBootLoaderThenTheFPGA) {
  tUpgradeWorld w;
  w.WithCard = true;
  const std::string image = CardImage(170);
  w.Folder.Write("KCI/kelvra_kci_madi.bin", image);
  // The year-first date inside the file must come out day first in the grid: 2024/07/08 is shown
  // as 08/07/2024.
  std::string fpga = BytesAt(700, 20, "2024/07/08");
  w.Folder.Write("KCI/kelvra_kci_MADI_fpga.bit", fpga);
  w.Start();
  TMainForm& f = *w.Form;
  // The click has to wait for this cell, since the row is offered only once the card has given its
  // version. The two leading spaces belong to the text compared.
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 22) == "  update"; }, 15000));
  EXPECT_EQ(f.Cell(2, 22), "kelvra_kci_madi.bin");
  EXPECT_EQ(f.Cell(3, 22), "160");
  EXPECT_EQ(f.Cell(4, 22), "170");
  EXPECT_TRUE(f.UpdateRequired(22));
  EXPECT_EQ(f.Cell(2, 23), "kelvra_kci_MADI_fpga.bit");
  EXPECT_EQ(f.Cell(4, 23), "08/07/2024");
  f.ClickUpdate(22);
  // UpdatingRow returns to 0 after success and after a cancel alike, so the caption below is what
  // tells them apart.
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }, 30000));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  const std::vector<uint8_t> flash = w.Card->Flash();
  EXPECT_EQ(std::string(flash.begin(), flash.end()), image);
  EXPECT_EQ(f.KCISlotUpdating, nullptr);
  // Row 23 is waited for anew after the firmware update, so that the second click meets a row that
  // is on offer.
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 23) == "  update"; }, 15000));
  f.ClickUpdate(23);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }, 30000));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  const std::vector<uint8_t> loaded = w.Card->FPGAImage();
  EXPECT_EQ(std::string(loaded.begin(), loaded.end()), fpga);
}

TEST(UpgradeCard, AMissingFileCancelsAndTheNextCardUpdateStillStarts) {
  tUpgradeWorld w;
  w.WithCard = true;
  w.Folder.Write("KCI/kelvra_kci_madi.bin", CardImage(170));
  w.Start();
  TMainForm& f = *w.Form;
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 22) == "  update"; }, 15000));
  // The file goes only after the row was offered, so it is the click that finds it missing and not
  // the scan that filled the grid.
  std::remove((w.Folder.Path() + "/KCI/kelvra_kci_madi.bin").c_str());
  f.ClickUpdate(22);
  // No RunUntil here: the cancel has to be complete when ClickUpdate returns. The slot pointer
  // must be null on this path as well as after a success.
  EXPECT_EQ(f.UpdatingRow, 0);
  EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
  EXPECT_EQ(f.KCISlotUpdating, nullptr);
}

// A rack behind the MADI card in slot 0 speaks the rack download through
// the card-slot link; its transfer check after the end of file decides.
TEST(UpgradeCard, ARackBehindTheCardDownloadsThroughTheSlotAndIsChecked) {
  // CheckSumError is what the simulated rack adds to its sum: 0 lets the transfer check pass, 1
  // makes the two sums differ by one.
  const struct {
    uint16_t CheckSumError;
    bool Succeeds;
  } cases[] = {{0, true}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.CheckSumError);
    tUpgradeWorld w;
    w.WithCard = true;
    std::string file = BytesAt(1601, 1542, "\x15\x06\x24\x20");  // odd: padded with zero
    // Stops short of 1542 to keep the four date bytes there, whose hex digits read 15, 06, 24, 20
    // and give 15/06/2024.
    for (size_t i = 0; i < 1542; ++i) file[i] = static_cast<char>(i * 11 + 3);
    w.Folder.Write("Racks/Rack.bin", file);
    w.Start();
    TMainForm& f = *w.Form;
    // The slot pointer is tested first because it may still be null. The rack is added below only
    // once the card itself has been recognised.
    ASSERT_TRUE(w.RunUntil([&] { return KCISlots[0] && KCISlots[0]->nRack == 1 && KCISlotCardType(0) == 20; }, 15000));
    cardsim::TCardRackConfig rack;
    rack.Present = true;
    rack.CheckSumError = c.CheckSumError;
    w.Card->SetRack(rack);
    ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, kFirstRackRow) == "  update"; }, 15000));
    EXPECT_EQ(f.Cell(0, kFirstRackRow).rfind("kci ", 0), 0u);
    EXPECT_EQ(f.Cell(3, kFirstRackRow), "01/03/2024");
    EXPECT_EQ(f.Cell(4, kFirstRackRow), "15/06/2024");
    f.ClickUpdate(kFirstRackRow);
    ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }, 30000));
    // The words expected at the rack, low byte first. 1601 bytes give 801 words, the last with a
    // zero high byte, and one zero word more makes the count even at 802.
    std::vector<uint16_t> words;
    for (size_t i = 0; i < file.size(); i += 2)
      words.push_back(static_cast<uint16_t>(uint8_t(file[i]) | (i + 1 < file.size() ? uint8_t(file[i + 1]) << 8 : 0)));
    if (words.size() % 2) words.push_back(0);
    EXPECT_EQ(w.Card->RackDownload(), words);
    EXPECT_EQ(w.Card->RackFileType(), 1u);
    // A 16-bit sum that wraps, kept for the failure message, where the rack's figure is this sum
    // plus one, wrapped in the same way.
    uint16_t sum = 0;
    for (uint16_t x : words) sum = static_cast<uint16_t>(sum + x);
    if (c.Succeeds) {
      EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
      EXPECT_TRUE(w.Card->RackFlashed());
      EXPECT_TRUE(w.Said("Rack flash programming successful - rack will need resetting when all updates complete "));
    } else {
      EXPECT_TRUE(w.Said("Rack file transfer check failed. Update aborted. " + std::to_string(sum) + "=" +
                         std::to_string(uint16_t(sum + 1)) + " 1=1"));
      EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
      EXPECT_FALSE(w.Card->RackFlashed());
    }
  }
}

}  // namespace
