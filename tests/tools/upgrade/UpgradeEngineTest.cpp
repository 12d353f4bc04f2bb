// Engine and engine host rows of the upgrade program: the copy program's
// arguments, the host board's answers, the "_UPDATE" swap, the host image
// with its digest, the USB audio firmware, and the checks on the settings
// that reach the copy program's arguments.
#include <chrono>
#include <filesystem>

#include "UpgradeWorld.h"
#include "platform/sys/MD5.h"
#include "tools/upgrade/LocalIOFileNames.h"

namespace {

using upgradetest::BytesAt;
using upgradetest::tUpgradeWorld;

// The whole record of one engine copy, compared element by element, so order counts as much as
// content. The working directory is canonical because a process sees its own with symbolic links
// resolved, while the lcd line keeps the path as the program was given it. Only the put argument
// differs between the engine rows.
std::vector<std::string> CopyArgs(const tUpgradeWorld& w, const std::string& put) {
  return {"cwd=" + std::filesystem::canonical(w.Folder.Path()).string(),
          "/command",
          "open sftp://root@127.0.0.1/",
          "lcd " + w.Folder.Path() + "/Engine",
          "cd /media/sda3/home/root/.firmware",
          "put " + put,
          "call sync",
          "exit",
          "/log=CopyToHost.log"};
}

// Starts the world with the host board and the engine, and waits until the
// engine rows are offered.
void StartWithHost(tUpgradeWorld& w, uint8_t hostVersion = 14) {
  // The host's settings must be in place before Start. Version 14 is below the 15 that
  // WriteHostFiles announces, so the host image row is offered by default.
  w.WithHost = true;
  w.HostConfig.FirmwareVersion = hostVersion;
  w.Start();
  // Row 1 has one leading space where single rows have two. A failed ASSERT leaves only this
  // helper, not the test that called it.
  ASSERT_TRUE(w.RunUntil([&] { return w.Form->Cell(6, 1) == " update all"; }));
}

size_t HostCount(tUpgradeWorld& w, uint8_t header) { return w.Host->Count(header); }

TEST(UpgradeEngine, AllFPGAsWithTheUpdateSwapAndTheCopyArguments) {
  tUpgradeWorld w;
  // Three old files dated 1 to 3 January 2020; the newer FPGA2_UPDATE.bit then competes with the
  // plain FPGA2.bit for row 6.
  for (int n = 1; n <= 3; ++n)
    w.Folder.Write("Engine/FPGA" + std::to_string(n) + ".bit", BytesAt(300, 10, "2020/01/0" + std::to_string(n)));
  const std::string newer = BytesAt(300, 10, "2024/06/15");
  w.Folder.Write("Engine/FPGA2_UPDATE.bit", newer);
  StartWithHost(w);
  TMainForm& f = *w.Form;
  EXPECT_EQ(f.Cell(4, 6), "15/06/2024");  // the waiting file's date
  f.ClickUpdate(1);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  // The waiting file replaced the plain one before the copy.
  EXPECT_FALSE(sys::FileExists(w.Folder.Path() + "/Engine/FPGA2_UPDATE.bit"));
  std::ifstream in(w.Folder.Path() + "/Engine/FPGA2.bit", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), newer);
  const auto runs = w.CopyRuns();
  // One copy with a wildcard carries all three files; only the programming requests that follow go
  // out one by one.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], CopyArgs(w, "*"));
  // FPGAs 1, 2 and 3 in turn, then the engine reset.
  std::vector<uint8_t> asked;
  // Header 63 asks the host to program an FPGA, and its first data byte is the FPGA's number.
  for (const auto& m : w.Host->Received())
    if (m.Header == 63) asked.push_back(m.Data.at(0));
  EXPECT_EQ(asked, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(w.Said("All Engine FPGAs upgraded"));
  // The restart is reported separately from the end of the row, so it gets a wait of its own.
  ASSERT_TRUE(w.RunUntil([&] { return w.Said("Engine restarted successfully"); }));
}

TEST(UpgradeEngine, AnFPGAAnswerNamingAnotherFPGAStopsTheRun) {
  tUpgradeWorld w;
  // The host answers the request for FPGA 1 with error 3. The single header 63 counted at the end
  // shows that FPGAs 2 and 3 were not asked for after it.
  w.HostConfig.FailingFPGA = 1;
  w.HostConfig.FPGAError = 3;
  StartWithHost(w);
  TMainForm& f = *w.Form;
  f.ClickUpdate(1);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_TRUE(w.Said("Engine FPGA 1 upgrade reports error = 3"));
  EXPECT_TRUE(w.Said("FPGA upgrade stopped"));
  EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
  EXPECT_EQ(HostCount(w, 63), 1u);
}

TEST(UpgradeEngine, ADSPProgramResetsTheEngineAndAFailedCopySendsNothing) {
  tUpgradeWorld w;
  // A mask of the FPGAs running after the reset: 5 is binary 101, so 1 and 3 are up and 2 is
  // missing, as the restart message below must say.
  w.HostConfig.ResetRunning = 5;
  StartWithHost(w);
  TMainForm& f = *w.Form;
  f.ClickUpdate(3);  // SHARC 2
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  EXPECT_EQ(w.CopyRuns().at(0), CopyArgs(w, "SHARC2.bin"));
  // This also settles the first update's traffic with the host before the counts are taken below.
  ASSERT_TRUE(w.RunUntil([&] { return w.Said("Engine did not restart all FPGAs: 2 not started"); }));
  // A copy that fails cancels before the host hears anything.
  setenv("FAKECOPY_EXIT", "4", 1);
  // Counts from before the second click; the failed copy must leave both unchanged.
  const size_t resets = HostCount(w, 62), fpgas = HostCount(w, 63);
  f.ClickUpdate(6);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_TRUE(w.Said("WinSCP exit code 4"));
  EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
  // Gives a message sent by mistake time to arrive, as the counts would otherwise match too early.
  w.Run(100);
  EXPECT_EQ(HostCount(w, 62), resets);
  EXPECT_EQ(HostCount(w, 63), fpgas);
}

// The key becomes part of a quoted argument. The quote in the first line would end that argument
// and begin another command, and the second line holds a control character. Either must cancel the
// update with the copy program not started even once.
TEST(UpgradeEngine, SettingsThatCouldBreakOutOfTheCopyArgumentCancel) {
  const struct {
    std::string Line;
  } cases[] = {{"EngineHostKey=ssh-ed25519 255 ab\" \"call rm"}, {"EngineHostKey=a\tb"}};
  for (const auto& c : cases) {
    tUpgradeWorld w;
    w.IniLines = {c.Line};
    StartWithHost(w);
    TMainForm& f = *w.Form;
    f.ClickUpdate(2);
    ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
    EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
    EXPECT_TRUE(w.CopyRuns().empty());
  }
  // A clean key goes into the open command.
  tUpgradeWorld w;
  w.IniLines = {"EngineHostKey=ssh-ed25519 255 Zm9v"};
  StartWithHost(w);
  w.Form->ClickUpdate(2);
  ASSERT_TRUE(w.RunUntil([&] { return w.Form->UpdatingRow == 0; }));
  // Element 2 is the open command. The key follows it as written in the settings, spaces included.
  EXPECT_EQ(w.CopyRuns().at(0).at(2), "open sftp://root@127.0.0.1/ -hostkey=ssh-ed25519 255 Zm9v");
}

// Writes the image, its digest file and the copy script. The digest line carries the version
// before the comma, so "V15," is shown as 15. The script has a commented open line and a blank
// line, neither of which may reach the copy program, and its real open line names a host that must
// be replaced while its -hostkey option stays.
void WriteHostFiles(tUpgradeWorld& w, const std::string& image, const std::string& digest) {
  w.Folder.Write("Host/rootfs.img", image);
  w.Folder.Write("Host/rootfs.md5", "V15," + digest + "\r\n");
  w.Folder.Write("Host/write_rootfs.txt",
                 "# open sftp://root@10.1.1.1/ must stay out\r\n"
                 "open sftp://root@10.0.0.9/ -hostkey=abc\r\n"
                 "\r\n"
                 "put rootfs.img\r\n"
                 "exit\r\n");
}

TEST(UpgradeEngine, HostImageCopiedAsTheScriptSaysThenTheShutDownQuestion) {
  tUpgradeWorld w;
  const std::string image(5000, 'i');
  WriteHostFiles(w, image, sys::MD5Hex(sys::MD5OfBytes(image)));
  w.AnswerYes = true;
  const std::string shutdownRecord = w.Folder.Path() + "/shutdown.txt";
  setenv("TARSINE_SHUTDOWN_CMD", (std::string(FAKECOPY_PROGRAM) + " shut-down-asked").c_str(), 1);
  StartWithHost(w);
  TMainForm& f = *w.Form;
  EXPECT_EQ(f.Cell(4, 9), "15");
  ASSERT_EQ(f.Cell(6, 9), "  update");
  f.ClickUpdate(9);
  // The host copy is over when ClickUpdate returns, unlike the engine rows, which need RunUntil to
  // reach their end.
  EXPECT_EQ(f.UpdatingRow, 0);
  EXPECT_TRUE(w.Said("Host update complete"));
  EXPECT_TRUE(f.UpdatedRows.count(9));
  ASSERT_EQ(w.Questions.size(), 1u);
  EXPECT_EQ(w.Questions[0].first, "Host Update Complete");
  EXPECT_EQ(w.Questions[0].second,
            "It is recommended that you power cycle the console for the update to finish.\r\nDo you want to shut "
            "down now?");
  EXPECT_TRUE(f.ShuttingDown);
  // The hardware was closed before the copy.
  EXPECT_FALSE(SurfacePortsOpen.load());
  EXPECT_EQ(EngineMessengerForm, nullptr);
  // The shut-down command is recorded by a process of its own, so its run is waited for, and the
  // variable is cleared only afterwards.
  ASSERT_TRUE(w.RunUntil([&] { return w.CopyRuns().size() == 2; }, 5000));
  unsetenv("TARSINE_SHUTDOWN_CMD");
  const auto runs = w.CopyRuns();
  // This copy runs inside the Host folder and takes its commands from the script, so it has none
  // of the lcd, sync or log arguments of an engine copy.
  EXPECT_EQ(runs[0], (std::vector<std::string>{"cwd=" + std::filesystem::canonical(w.Folder.Path() + "/Host").string(),
                                               "/command", "open sftp://root@127.0.0.1/ -hostkey=abc",
                                               "put rootfs.img", "exit"}));
  EXPECT_EQ(runs[1].at(1), "shut-down-asked");
  w.Form.reset();
}

TEST(UpgradeEngine, HostImageRefusedBeforeAnythingIsClosed) {
  const struct {
    bool DigestMatches;
    bool DigestFile;
    const char* CopyExit;
    const char* Said;
  } cases[] = {
      {false, true, "0", "Host code file does not match the MD5 file.  Please ensure both are in the Host subfolder"},
      {true, false, "0", "Host code file does not match the MD5 file.  Please ensure both are in the Host subfolder"},
      {true, true, "2", "WinSCP exit code 2"},
  };
  for (const auto& c : cases) {
    tUpgradeWorld w;
    const std::string image(3000, 'x');
    // Thirty-two zeros have the length of an MD5 in hex, so it is the comparison that fails and
    // not the format.
    WriteHostFiles(w, image, c.DigestMatches ? sys::MD5Hex(sys::MD5OfBytes(image)) : std::string(32, '0'));
    if (!c.DigestFile) {
      // The version comes from the image alone then.
      std::filesystem::remove(w.Folder.Path() + "/Host/rootfs.md5");
    }
    StartWithHost(w);
    TMainForm& f = *w.Form;
    ASSERT_EQ(f.Cell(6, 9), "  update");
    // Set in each case, "0" included, so that no case depends on an exit code left in the
    // environment.
    setenv("FAKECOPY_EXIT", c.CopyExit, 1);
    f.ClickUpdate(9);
    EXPECT_EQ(f.UpdatingRow, 0);
    EXPECT_TRUE(w.Said(c.Said)) << c.Said;
    EXPECT_EQ(f.StatusLabel->Caption(), "update aborted");
    EXPECT_FALSE(w.Said("Host update complete"));
    EXPECT_TRUE(w.Questions.empty());
    // Only the digest cases stop before the copy and leave the engine messenger alive. With exit
    // code 2 the copy has been run, so these two checks don't apply.
    if (std::string(c.CopyExit) == "0") {
      EXPECT_TRUE(w.CopyRuns().empty());
      EXPECT_NE(EngineMessengerForm, nullptr);
    }
  }
}

TEST(UpgradeEngine, USBAudioFirmware) {
  tUpgradeWorld w;
  w.Folder.Write("Engine/xmos.bin", "xmos");
  // Version 12 is too old for the host image row but not for USB audio, which separates the two
  // conditions.
  StartWithHost(w, 12);
  TMainForm& f = *w.Form;
  // A host of version 12 never offers its image, but the USB audio row is.
  EXPECT_EQ(f.Cell(6, 9), "");
  ASSERT_EQ(f.Cell(6, 10), "  update");
  f.ClickUpdate(10);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_EQ(w.CopyRuns().at(0), CopyArgs(w, "xmos.bin"));
  EXPECT_TRUE(w.Said("XMOS upgrade completed OK."));
  EXPECT_EQ(f.ProgressLabel->Caption(), "update successful");
  // An answer other than 1 is an error.
  hostboardsim::THostBoardConfig c = w.HostConfig;
  // The same row is clicked again after its success, now with result 9, which must turn up in the
  // log.
  c.XMOSResult = 9;
  w.Host->SetConfig(c);
  f.ClickUpdate(10);
  ASSERT_TRUE(w.RunUntil([&] { return f.UpdatingRow == 0; }));
  EXPECT_TRUE(w.Said("XMOS upgrade reports error = 9"));
}

}  // namespace
