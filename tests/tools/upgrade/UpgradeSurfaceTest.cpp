// Surface rows of the upgrade program against the surface simulator: the
// grid's versions, a hex file line by line with its refusals, and a whole
// image by file transfer.
#include "UpgradeWorld.h"

#include "platform/ui/Grids.h"

namespace {

using upgradetest::tUpgradeWorld;

// An Intel hex file whose record at 0x0800 carries the version byte at
// 0x0804.
std::string HexFile(uint8_t version, int extraLines) {
  char v[3];
  std::snprintf(v, sizeof v, "%02X", version);
  std::string s = ":020000040000FA\n:1008000000010203" + std::string(v) + "0506070809101112131415E5\n";
  for (int i = 0; i < extraLines; ++i) s += ":1008100000000000000000000000000000000000D8\n";
  return s + ":00000001FF\n";
}

surfacesim::TBoardConfig BoardOfType(uint8_t type, uint8_t v1, uint8_t v2 = 0) {
  surfacesim::TBoardConfig c;
  c.Type = type;
  c.Version1 = v1;
  c.Version2 = v2;
  return c;
}

TEST(UpgradeSurface, GridShowsTheBoardsVersionsAndAHexFileGoesLineByLine) {
  tUpgradeWorld w;
  w.WithEngine = false;
  w.Boards = {{1, BoardOfType(41, 1)}};
  const std::string hex = HexFile(5, 3);
  w.Folder.Write("MV5worksurface.hex", hex);
  w.Start();
  TMainForm& f = *w.Form;
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(3, 13) == "1"; }));
  EXPECT_EQ(f.Cell(0, 13), "COM61");
  EXPECT_EQ(f.Cell(2, 13), "MV5worksurface.hex");
  EXPECT_EQ(f.Cell(4, 13), "5");
  EXPECT_EQ(f.Cell(6, 13), "  update");
  EXPECT_TRUE(f.UpdateRequired(13));
  // A port without a board offers nothing.
  EXPECT_EQ(f.Cell(0, 14), "serial 2");
  EXPECT_EQ(f.Cell(6, 14), "");
  f.ClickUpdate(13);
  EXPECT_EQ(f.UpdatingRow, 13);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  EXPECT_TRUE(f.UpdatedRows.count(13));
  std::vector<std::string> lines;
  std::istringstream in(hex);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(w.BoardOf[1]->HexLines(), lines);
}

TEST(UpgradeSurface, HexLineRefusals) {
  const struct {
    std::vector<uint8_t> Answers;
    bool Succeeds;
    size_t TimesFirstLineSent;
  } cases[] = {
      // One resend clears the error: the update succeeds.
      {{3}, true, 2},
      // Four refusals and a fifth sending that is taken.
      {{3, 3, 3, 3}, true, 5},
      // A fifth refusal ends it.
      {{3, 3, 3, 3, 3}, false, 5},
  };
  for (const auto& c : cases) {
    tUpgradeWorld w;
    w.WithEngine = false;
    surfacesim::TBoardConfig b = BoardOfType(41, 1);
    b.HexLineAnswers = c.Answers;
    w.Boards = {{1, b}};
    const std::string hex = HexFile(5, 1);
    w.Folder.Write("MV5worksurface.hex", hex);
    w.Start();
    TMainForm& f = *w.Form;
    ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 13) == "  update"; }));
    f.ClickUpdate(13);
    ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
    const std::string first = "\x09" + hex.substr(0, hex.find('\n'));
    EXPECT_EQ(w.BoardOf[1]->CountFrames(std::vector<uint8_t>(first.begin(), first.end())), c.TimesFirstLineSent);
    if (c.Succeeds) {
      EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
    } else {
      EXPECT_EQ(f.ProgressLabel->Caption(), "Error received");
      EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
      EXPECT_EQ(f.MessagePanel->Caption(), " Error 3 received from port 1");
    }
  }
}

TEST(UpgradeSurface, SilentBoardEndsWithNoResponse) {
  tUpgradeWorld w;
  w.WithEngine = false;
  surfacesim::TBoardConfig b = BoardOfType(41, 1);
  w.Boards = {{1, b}};
  w.Folder.Write("MV5worksurface.hex", HexFile(5, 1));
  w.Start();
  TMainForm& f = *w.Form;
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 13) == "  update"; }));
  b.AnswerUpdates = false;
  w.BoardOf[1]->SetConfig(b);
  f.RefreshTimer.SetInterval(10);  // the 3 s answer wait in 60 ms
  f.ClickUpdate(13);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_EQ(f.ProgressLabel->Caption(), "no response");
  EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
}

TEST(UpgradeSurface, WholeImageByFileTransferOnATarsine3) {
  tUpgradeWorld w;
  w.WithEngine = false;
  w.ConsoleProgram = "Tarsine3";
  w.IniName = "Tarsine3.ini";
  w.IniSection = "Tarsine3";
  w.Boards = {{1, BoardOfType(80, 1, 0)}};
  std::string image = "head version:\x01\x02";
  for (int i = 0; i < 700; ++i) image += static_cast<char>(i * 13);
  w.Folder.Write("Tr3Worksurface.bin", image);
  w.Start();
  TMainForm& f = *w.Form;
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(3, 13) == "1.0"; }));
  EXPECT_EQ(f.Cell(4, 13), "1.2");
  EXPECT_TRUE(f.UpdateRequired(13));
  f.ClickUpdate(13);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  EXPECT_EQ(w.BoardOf[1]->TransferredFile(), image);
  EXPECT_EQ(f.MessagePanel->Caption(), " Surface Updater: File Transfer Finished Successfully");
}

}  // namespace
