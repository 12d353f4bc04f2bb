// Surface rows of the upgrade program against the surface simulator: the
// grid's versions, a hex file line by line with its refusals, and a whole
// image by file transfer.
#include "support/SanitizedBuild.h"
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

#include "ScriptedDFU.h"
#include "tools/upgrade/DFUunit.h"

namespace {

// The local IO microcontroller of a Tarsine3 over USB: the board is sent
// into its boot loader, the USB window loads the image, the board is told
// its type again after a good load.
TEST(UpgradeSurface, LocalIOOverUSBOnATarsine3) {
  for (bool confirm : {true, false}) {
    upgradetest::tScriptedDFU dfu;
    dfu.Devices = {{}};
    dfu.DownloadMessages = {{usb::WM_DFU_DOWNLOAD, 100}, {usb::WM_DFU_PROGRESS, 100}, {usb::WM_DFU_VERIFY, 100},
                            {usb::WM_DFU_PROGRESS, 100}, {usb::WM_DFU_COMPLETE, 0}};
    DFULibrary = &dfu;
    upgradetest::tUpgradeWorld w;
    w.WithEngine = false;
    w.ConsoleProgram = "Tarsine3";
    w.IniName = "Tarsine3.ini";
    w.IniSection = "Tarsine3";
    surfacesim::TBoardConfig board = BoardOfType(151, 3);
    board.TiLoader = true;
    w.Boards = {{4, board}};
    const std::vector<uint8_t> image = upgradetest::DFUImage(200, 0x1CBE, 0x00FF, "version:\x07");
    w.Folder.Write("LocalIO/Tr3_kelvra_local_io_mk2.dfu", std::string(image.begin(), image.end()));
    w.Start();
    TMainForm& f = *w.Form;
    ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 16) == "  update"; }));
    EXPECT_EQ(f.Cell(2, 16), "Tr3_kelvra_local_io_mk2.dfu");
    EXPECT_EQ(f.Cell(4, 16), "7");
    EXPECT_TRUE(f.LocalIOFPGARowShown);
    f.ClickUpdate(16);
    EXPECT_TRUE(w.BoardOf[4]->WaitForFrame({0x03}, 2000));
    ASSERT_NE(f.DFUForm, nullptr);
    EXPECT_EQ(f.StatusLabel->Caption(), "please wait");
    ASSERT_TRUE(f.DFUForm->TimerEvent());
    dfu.OnReset = [&w] {
      surfacesim::TBoardConfig c = w.BoardOf[4]->Config();
      c.BootLoader = false;
      w.BoardOf[4]->SetConfig(c);
    };
    if (confirm)
      f.DFUForm->ConfirmButton->Click();
    else
      f.DFUForm->CancelButton->Click();
    ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
    EXPECT_EQ(f.DFUForm, nullptr);
    if (confirm) {
      EXPECT_EQ(f.MessagePanel->Caption(), " Update finished");
      EXPECT_EQ(dfu.Downloaded, image);
      EXPECT_TRUE(w.BoardOf[4]->WaitForFrame({0x0D, 0x97}, 2000));
    } else {
      EXPECT_EQ(f.MessagePanel->Caption(), " Update cancelled");
      w.Run(200);
      EXPECT_EQ(w.BoardOf[4]->CountFrames({0x0D, 0x97}), 0u);
    }
    w.Stop();
    DFULibrary = nullptr;
  }
}

}  // namespace

namespace {

TEST(UpgradeSurface, AStalledUSBLoadEndsWithNoResponse) {
  upgradetest::tScriptedDFU dfu;  // no device ever appears
  DFULibrary = &dfu;
  upgradetest::tUpgradeWorld w;
  w.WithEngine = false;
  w.ConsoleProgram = "Tarsine3";
  w.IniName = "Tarsine3.ini";
  w.IniSection = "Tarsine3";
  w.Boards = {{4, BoardOfType(151, 3)}};
  const std::vector<uint8_t> image = upgradetest::DFUImage(200, 0x1CBE, 0x00FF, "version:\x07");
  w.Folder.Write("LocalIO/Tr3_kelvra_local_io_mk2.dfu", std::string(image.begin(), image.end()));
  w.Start();
  TMainForm& f = *w.Form;
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 16) == "  update"; }));
  f.RefreshTimer.SetInterval(5);  // 30 s in 300 ms
  f.ClickUpdate(16);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_EQ(f.ProgressLabel->Caption(), "no response");
  EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
  EXPECT_EQ(f.DFUForm, nullptr);
  // The surface link runs again.
  EXPECT_TRUE(SurfacePortsOpen.load());
  w.Stop();
  DFULibrary = nullptr;
}

TEST(UpgradeWindow, OverloadAndLogTextMessages) {
  EXPECT_EQ(TMainForm::OverloadText(32, 0), "Overload\r\nEngine DSP  Queue overflow");
  EXPECT_EQ(TMainForm::OverloadText(129, 0x1A), "Overload\r\nInput Processing 0000001A Queue overflow");
  EXPECT_EQ(TMainForm::OverloadText(136, 12), "Overload\r\nISA Input Queue overflow 12 free");
  EXPECT_EQ(TMainForm::OverloadText(138, 5), "WorkSurface 5 NAK received");
  EXPECT_EQ(TMainForm::OverloadText(77, 5), "Overload\r\nunknown message 77");
  upgradetest::tUpgradeWorld w;
  w.WithEngine = false;
  w.Start();
  TMainForm& f = *w.Form;
  // The surface link's overload report reaches the status label once per
  // code and is re-armed.
  sys::PostMessage(f.Handle(), sys::UM_OVERLOAD, 133, 3);
  sys::ProcessMessages();
  EXPECT_EQ(f.StatusLabel->Caption(), "Overload\r\nWorkSurface 3 Output Queue overflow");
}

}  // namespace

namespace {

// A microcontroller image as the boot loader takes it: a stack pointer in
// RAM and a Thumb reset address inside the image, then a version tag.
std::string LoaderImage(uint8_t version) {
  std::string s(600, '\0');
  const uint8_t head[8] = {0x00, 0x10, 0x00, 0x20, 0x01, 0x01, 0x00, 0x00};
  for (int i = 0; i < 8; ++i) s[size_t(i)] = static_cast<char>(head[i]);
  s.replace(64, 9, std::string("version:") + char(version));
  for (size_t i = 100; i < s.size(); ++i) s[i] = static_cast<char>(i * 5);
  return s;
}

// The local IO of a Tarsine5 through its microcontroller's boot loader,
// started from its row, and again by itself when the board restarts into
// its boot loader.
TEST(UpgradeSurface, LocalIOMicrocontrollerThroughTheBootLoader) {
  upgradetest::tUpgradeWorld w;
  w.WithEngine = false;
  surfacesim::TBoardConfig board = BoardOfType(149, 120);
  board.TiLoader = true;
  w.Boards = {{3, board}};
  const std::string image = LoaderImage(130);
  w.Folder.Write("MV10worksurface.hex", ":00000001FF\n");
  w.Folder.Write("LocalIO/kelvra_local_io_mk2.bin", image);
  w.Start();
  TMainForm& f = *w.Form;
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 15) == "  update"; }));
  EXPECT_EQ(f.Cell(2, 15), "kelvra_local_io_mk2.bin");
  EXPECT_EQ(f.Cell(3, 15), "120");
  EXPECT_EQ(f.Cell(4, 15), "130");
  EXPECT_TRUE(f.LocalIOFPGARowShown);
  EXPECT_EQ(f.Cell(1, 20), "Local I/O FPGA");
  f.ClickUpdate(15);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }, 20000));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  EXPECT_EQ(f.MessagePanel->Caption(), " MV5 Local IO updating 100%");
  const std::vector<uint8_t> loaded = w.BoardOf[3]->LoadedImage();
  EXPECT_EQ(std::string(loaded.begin(), loaded.end()), image);
  // On a Tarsine5 the loaded board is told its type.
  EXPECT_TRUE(w.BoardOf[3]->WaitForFrame({0x0D, 0x95}, 2000));
  EXPECT_FALSE(SurfacePollingSuspended.load());

  // The board restarts in its boot loader: its 0xCC starts the update. A
  // restarting board goes quiet first; the link's polls, and the board's
  // answers to them, are over before its loader speaks — a poll the loader
  // took for the start of a packet would swallow the updater's first bytes.
  SurfacePollingSuspended = true;
  size_t heard = 0;
  ASSERT_TRUE(w.RunUntil(
      [&] {
        const size_t now = w.BoardOf[3]->RawReceived().size();
        if (now != heard) {
          heard = now;
          return false;
        }
        return !w.BoardOf[3]->WaitForRaw(now + 1, 200);
      },
      10000));
  ASSERT_TRUE(w.BoardOf[3]->RestartInBootLoader({0xCC}));
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 15; }));
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }, 20000));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
}

}  // namespace

namespace {

// The local IO FPGA of a Tarsine5, loaded through the local IO board's
// microcontroller; a load that stalls ends as no response.
TEST(UpgradeSurface, LocalIOFPGAThroughItsMicrocontroller) {
  for (int stallAfter : {0, 2}) {
    upgradetest::tUpgradeWorld w;
    w.WithEngine = false;
    surfacesim::TBoardConfig b = BoardOfType(149, 120);
    b.FPGAStallAfter = stallAfter;
    b.FPGADate = "01022023";
    w.Boards = {{3, b}};
    w.Folder.Write("MV10worksurface.hex", ":00000001FF\n");
    w.Folder.Write("LocalIO/kelvra_local_io_mk2.bin", LoaderImage(130));
    std::string fpga = upgradetest::BytesAt(1000, 40, "2024/05/06");
    for (size_t i = 60; i < fpga.size(); ++i) fpga[i] = static_cast<char>(i * 11);
    w.Folder.Write("LocalIO/kelvra_local_io_mk2_FPGA.bit", fpga);
    w.Start();
    TMainForm& f = *w.Form;
    ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 20) == "  update"; }))
        << "row 20: " << f.Cell(0, 20) << " | " << f.Cell(2, 20) << " | " << f.Cell(6, 20);
    EXPECT_EQ(f.Cell(0, 20), "COM63");
    EXPECT_EQ(f.Cell(2, 20), "kelvra_local_io_mk2_FPGA.bit");
    EXPECT_EQ(f.Cell(3, 20), "01/02/2023");
    EXPECT_EQ(f.Cell(4, 20), "06/05/2024");
    EXPECT_TRUE(f.UpdateRequired(20));
    if (stallAfter) f.RefreshTimer.SetInterval(5);
    f.ClickUpdate(20);
    ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }, 20000))
        << "stall after " << stallAfter << ": progress \"" << f.ProgressLabel->Caption() << "\", status \""
        << f.StatusLabel->Caption() << "\", message \"" << f.MessagePanel->Caption() << "\"";
    EXPECT_FALSE(SurfacePollingSuspended.load());
    EXPECT_EQ(f.LocalIOFPGAUpdater, nullptr);
    if (stallAfter == 0) {
      EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
      const std::vector<uint8_t> loaded = w.BoardOf[3]->LoadedFPGA();
      EXPECT_EQ(std::string(loaded.begin(), loaded.end()), fpga);
      EXPECT_TRUE(w.BoardOf[3]->WaitForFrame({0x02}, testsupport::kSanitizedBuild ? 10000 : 2000));
    } else {
      EXPECT_EQ(f.ProgressLabel->Caption(), "no response") << f.MessagePanel->Caption();
      EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
    }
  }
}

}  // namespace
