// KCI card rows of the upgrade program against the card simulator in slot
// 0: the card's microcontroller through its boot loader over the card-slot
// link, and its FPGA in packets.
#include "UpgradeWorld.h"

namespace {

using upgradetest::BytesAt;
using upgradetest::tUpgradeWorld;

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
  std::string fpga = BytesAt(700, 20, "2024/07/08");
  w.Folder.Write("KCI/kelvra_kci_MADI_fpga.bit", fpga);
  w.Start();
  TMainForm& f = *w.Form;
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 22) == "  update"; }, 15000));
  EXPECT_EQ(f.Cell(2, 22), "kelvra_kci_madi.bin");
  EXPECT_EQ(f.Cell(3, 22), "160");
  EXPECT_EQ(f.Cell(4, 22), "170");
  EXPECT_TRUE(f.UpdateRequired(22));
  EXPECT_EQ(f.Cell(2, 23), "kelvra_kci_MADI_fpga.bit");
  EXPECT_EQ(f.Cell(4, 23), "08/07/2024");
  f.ClickUpdate(22);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }, 30000));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  const std::vector<uint8_t> flash = w.Card->Flash();
  EXPECT_EQ(std::string(flash.begin(), flash.end()), image);
  EXPECT_EQ(f.KCISlotUpdating, nullptr);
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
  std::remove((w.Folder.Path() + "/KCI/kelvra_kci_madi.bin").c_str());
  f.ClickUpdate(22);
  EXPECT_EQ(f.UpdatingRow, 0);
  EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
  EXPECT_EQ(f.KCISlotUpdating, nullptr);
}

}  // namespace
