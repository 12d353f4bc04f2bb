// Surface rows of the upgrade program against the surface simulator: the
// grid's versions, a hex file line by line with its refusals, and a whole
// image by file transfer.
#include "support/SanitizedBuild.h"
#include "UpgradeWorld.h"

#include "platform/ui/Grids.h"

namespace {

using upgradetest::tUpgradeWorld;

// One Intel hex record of its type, address and data bytes, with its
// checksum.
std::string Record(int type, int address, const std::vector<uint8_t>& data) {
  std::vector<int> bytes = {int(data.size()), address >> 8, address & 0xFF, type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  int sum = 0;
  std::string s = ":";
  char h[3];
  for (int b : bytes) {
    std::snprintf(h, sizeof h, "%02X", b);
    s += h;
    sum += b;
  }
  std::snprintf(h, sizeof h, "%02X", (256 - sum % 256) % 256);
  return s + h;
}

// An Intel hex file whose record at 0x0800 carries the version byte at
// 0x0804.
std::string HexFile(uint8_t version, int extraLines) {
  std::string s = Record(4, 0, {0, 0}) + "\n" +
                  Record(0, 0x0800, {0, 1, 2, 3, version, 5, 6, 7, 8, 9, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) + "\n";
  for (int i = 0; i < extraLines; ++i) s += Record(0, 0x0810 + 16 * i, std::vector<uint8_t>(16, uint8_t(i))) + "\n";
  return s + Record(1, 0, {}) + "\n";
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

// A damaged file is refused whole before the boards are even reset: not a
// line goes out, and the message names the file and its first bad line.
TEST(UpgradeSurface, DamagedHexFilesAreRefusedBeforeAnythingIsSent) {
  const std::string good = HexFile(5, 40);
  const std::string cut = good.substr(0, good.find(Record(0, 0x0810 + 16 * 38, std::vector<uint8_t>(16, 38))) + 20);
  std::string badSum = good;
  badSum[good.find(Record(0, 0x0810 + 16 * 4, std::vector<uint8_t>(16, 4))) + 30] = '7';
  std::string oddDigit = good;
  oddDigit[good.find(Record(0, 0x0810, std::vector<uint8_t>(16, 0))) + 12] = 'G';
  const struct {
    const char* What;
    std::string File;
    std::string Message;
  } cases[] = {
      {"cut short", cut, "line 41: length does not match the record"},
      {"cut at a line's end", good.substr(0, good.rfind(':')), "line 43: no end record"},
      {"checksum", badSum, "line 7: checksum wrong"},
      {"not hexadecimal", oddDigit, "line 3: not hexadecimal"},
      {"lines after the end record", HexFile(5, 0) + "0400000000FC\n1008200000\n", "line 4: line after the end record"},
      {"text lines", good.substr(0, good.find('\n', good.find('\n') + 1) + 1) + "echo hello\nexit\n",
       "line 3: no start code"},
      {"too long for a message", HexFile(5, 0).substr(0, 60) + Record(0, 0x0900, std::vector<uint8_t>(130, 1)) + "\n" +
                                     Record(1, 0, {}) + "\n",
       "line 3: longer than 253 characters"},
      {"unknown record type", HexFile(5, 0).substr(0, 60) + Record(7, 0, {1}) + "\n" + Record(1, 0, {}) + "\n",
       "line 3: unknown record type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    tUpgradeWorld w;
    w.WithEngine = false;
    w.Boards = {{1, BoardOfType(41, 1)}};
    w.Folder.Write("MV5worksurface.hex", c.File);
    w.Start();
    TMainForm& f = *w.Form;
    ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 13) == "  update"; })) << f.MessagePanel->Caption();
    w.BoardOf[1]->ClearReceived();
    f.ClickUpdate(13);
    EXPECT_EQ(f.UpdatingRow, 0);
    EXPECT_EQ(f.MessagePanel->Caption(), " Error in MV5worksurface.hex " + c.Message + ", nothing sent");
    EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
    EXPECT_NE(f.ProgressLabel->Caption(), "update successful");
    EXPECT_FALSE(f.UpdatedRows.count(13));
    EXPECT_FALSE(SurfacePollingSuspended.load());
    // The board keeps being polled and is sent no line.
    ASSERT_TRUE(w.RunUntil([&] { return w.BoardOf[1]->Frames().size() >= 2; }));
    for (const auto& frame : w.BoardOf[1]->Frames()) EXPECT_NE(frame.Payload.at(0), 0x09);
    EXPECT_TRUE(w.BoardOf[1]->HexLines().empty());
  }
}

// The version read from a good file still comes first: a file the rows
// cannot offer says why in the message line and the log, on the hex path
// and on the boot-loader path alike.
TEST(UpgradeSurface, AFileThatOffersNoUpdateSaysWhy) {
  const std::string foreignImage(600, '\x55');  // no stack pointer in RAM
  const struct {
    const char* What;
    int Port;
    uint8_t Type;
    std::string Name;
    std::string Bytes;
    std::string Reason;
  } cases[] = {
      {"empty hex file", 1, 41, "MV5worksurface.hex", "", "no code in file"},
      {"end record alone", 1, 41, "MV5worksurface.hex", Record(1, 0, {}) + "\n", "no code in file"},
      {"another board's code", 1, 41, "MV5worksurface.hex",
       Record(0, 0x4000, {1, 2, 3, 4}) + "\n" + Record(1, 0, {}) + "\n", "file is for another device"},
      {"not hex at all", 1, 41, "MV5worksurface.hex", "Board notes\nnothing here\n", "line 1: no start code"},
      {"empty loader image", 3, 149, "LocalIO/kelvra_local_io_mk2.bin", "", "no code in file"},
      {"another microcontroller's image", 3, 149, "LocalIO/kelvra_local_io_mk2.bin", foreignImage,
       "file is for another device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    tUpgradeWorld w;
    w.WithEngine = false;
    surfacesim::TBoardConfig b = BoardOfType(c.Type, 120);
    b.TiLoader = true;
    w.Boards = {{c.Port, b}};
    w.Folder.Write(c.Name, c.Bytes);
    w.Start();
    TMainForm& f = *w.Form;
    const int row = 12 + c.Port;
    const std::string file = c.Name.substr(c.Name.rfind('/') + 1);
    ASSERT_TRUE(w.RunUntil([&] { return f.Cell(3, row) == "120"; }));
    EXPECT_EQ(f.Cell(2, row), file);
    EXPECT_EQ(f.Cell(4, row), "");
    EXPECT_EQ(f.Cell(6, row), "");
    EXPECT_TRUE(w.Said(file + ": " + c.Reason));
    // The five-second poll keeps the reason in place of its prompt.
    f.EngineStartTimeout = 0;
    f.MessagePanel->SetText("");
    f.RefreshCount = 1;
    f.RefreshTimerEvent();
    EXPECT_EQ(f.MessagePanel->Caption(), " " + file + ": " + c.Reason);
    EXPECT_EQ(w.BoardOf[c.Port]->CountFrames({0x03}), 0u);
  }
}

// The stored files came from a file system where case does not matter: the
// row keeps its own spelling of the name and finds the file however it is
// written.
TEST(UpgradeSurface, AFirmwareFileIsFoundWithoutRegardToCase) {
  tUpgradeWorld w;
  w.WithEngine = false;
  w.Boards = {{1, BoardOfType(41, 1)}};
  const std::string hex = HexFile(6, 2);
  w.Folder.Write("MV5WorkSurface.hex", hex);
  w.Start();
  TMainForm& f = *w.Form;
  ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 13) == "  update"; }));
  EXPECT_EQ(f.Cell(2, 13), "MV5worksurface.hex");
  EXPECT_EQ(f.Cell(4, 13), "6");
  f.ClickUpdate(13);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  std::vector<std::string> lines;
  std::istringstream in(hex);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(w.BoardOf[1]->HexLines(), lines);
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
