// The engine and engine host update sequences of the main window: the file
// goes onto the host's disk through the outside copy program, then the host
// is told over its USB serial port to program the part, and its answer ends
// the update.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "links/devices/HestorHost.h"
#include "core/engine/EngineEthernet.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"
#include "tools/upgrade/LocalIOFileNames.h"
#include "tools/upgrade/MainUnit.h"

namespace {

constexpr const char* kHostFirmwareFolder = "/media/sda3/home/root/.firmware";
constexpr uint8_t kUpdateEngineFPGA = 63;
constexpr uint8_t kUpdateXMOS = 41;

// The copy program: TARSINE_COPY_PROGRAM, else the outside client's name on
// the path.
std::string CopyProgram() {
  const char* p = std::getenv("TARSINE_COPY_PROGRAM");
  // A variable that is set but empty counts as unset.
  return p && *p ? std::string(p) : std::string("winscp.com");
}

// A value that goes into an argument of the copy program: no quote and no
// control character, so that it cannot end its command early or add one.
bool CleanForCopyCommand(const std::string& s) {
  for (char c : s)
    if (c == '"' || c == '\'' || static_cast<uint8_t>(c) < 32 || c == 127) return false;
  return true;
}

// Parses the address and formats it back, so only the exact spelling that FormatIPv4 gives is
// accepted. The text itself, not the parsed number, later goes into the copy program's open
// command.
bool ValidEngineAddress() {
  uint32_t a = 0;
  return net::ParseIPv4(EngineIPAddress, a) && net::FormatIPv4(a) == EngineIPAddress;
}

}  // namespace

// A negative Section means all units: "*" sends the whole Engine folder, after any waiting FPGA
// update files have been put in place. Sections count from 0 but engine FPGA numbers from 1, so
// Section 2 with FileType 1 copies FPGA3.bit and then programs FPGA 3. The copy must succeed
// before the host is told to program anything.
void TMainForm::Start_EngineUpdate(int Section, int FileType) {
  std::string file;
  if (Section < 0) {
    file = "*";
    for (int n = 0; n < 3; ++n) UpdateEngineFPGAFile(n);
  } else {
    file = upgrade::EngineFileName(Section, FileType);
    if (FileType == 1) UpdateEngineFPGAFile(Section);
  }
  if (!CopyToHost(file)) {
    CancelUpdate();
    return;
  }
  if (Section < 0) {
    // Makes ReceiveEngineFPGAUpdateComplete carry on with FPGA 2 and 3 instead of finishing after
    // the first good answer.
    UpdatingAllFPGAs = true;
    ShowMessage("Upgrading all Engine FPGAs");
    StartEngineFPGAUpdate(1);
  } else if (FileType == 1) {
    UpdatingAllFPGAs = false;
    StartEngineFPGAUpdate(Section + 1);
  } else {
    // The other file types need no programming command: the engine is reset and the update ends
    // here without waiting for an answer.
    if (EngineHost) EngineHost->ResetEngine();
    FinishUpdate();
  }
}

// Puts a waiting update file in place of the plain one, for example FPGA1_UPDATE.bit over
// FPGA1.bit. Nothing changes when there is no such file or no date can be read from it.
void TMainForm::UpdateEngineFPGAFile(int n) {
  const std::string plainName = upgrade::EngineFileName(n, 1);
  const std::string plain = upgrade::FirmwarePath("Engine/" + plainName);
  const std::string update = FindFileNoCase(upgrade::UpdateFileName(plain));
  if (!sys::FileExists(update) || upgrade::ReadTextFileDate(update) == 0) return;
  std::error_code ec;
  std::filesystem::copy_file(update, plain, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    ShowMessage("Cannot replace " + plainName + ": " + ec.message());
    return;
  }
  // A failed copy has already returned above with the update file still there. The plain file
  // takes over the update's time before the update is deleted.
  std::filesystem::last_write_time(plain, std::filesystem::last_write_time(update, ec), ec);
  sys::DeleteFile(update);
}

bool TMainForm::CopyToHost(const std::string& file) {
  if (!ValidEngineAddress() || !CleanForCopyCommand(EngineHostKey) || !CleanForCopyCommand(file)) {
    ShowMessage("Engine host address or host key not usable for the copy: please check EngineIPAddress and "
                "EngineHostKey");
    return false;
  }
  std::string open = "open sftp://root@" + EngineIPAddress + "/";
  if (!EngineHostKey.empty()) open += " -hostkey=" + EngineHostKey;
  // Commands run in this order: both folders must be set before the put, and "call sync" has the
  // host write its file buffers to disk before the session ends.
  const std::vector<std::string> args = {"/command",
                                         open,
                                         "lcd " + sys::ProgramFolder() + "/Engine",
                                         std::string("cd ") + kHostFirmwareFolder,
                                         "put " + file,
                                         "call sync",
                                         "exit",
                                         "/log=CopyToHost.log"};
  return RunCommand(args, sys::ProgramFolder(), false);
}

// Blocks until the program has ended, polling every 10 ms, and gives true only for exit code 0.
// Callers can therefore rely on the copied files as soon as it returns true.
bool TMainForm::RunCommand(const std::vector<std::string>& arguments, const std::string& folder, bool showProgress) {
  int error = 0;
  const int pid = sys::StartProcessIn(CopyProgram(), arguments, folder, error);
  if (pid < 0) {
    if (error == ENOENT)
      ShowMessage("WinSCP not found.  Please ensure it is in the local folder or the system path");
    else
      ShowMessage("WinSCP failed with error code " + std::to_string(error));
    return false;
  }
  int code = 0;
  uint32_t waited = 0;
  while (!sys::ProcessEnded(pid, code)) {
    sys::Sleep(10);
    waited += 10;
    // waited adds up the sleeps, not real time, so progress moves one step at every 50th sleep,
    // roughly twice a second.
    if (waited % 500 == 0 && showProgress) {
      ++DownloadProgress;
      ProgressUpdate();
    }
  }
  if (code == 0) {
    ShowMessage("WinSCP finished");
    return true;
  }
  ShowMessage("WinSCP exit code " + std::to_string(code));
  return false;
}

// n counts from 1. This only sends the command and resets the progress; the outcome arrives later
// in ReceiveEngineFPGAUpdateComplete, which compares it with the UpdatingFPGA set here.
void TMainForm::StartEngineFPGAUpdate(int n) {
  UpdatingFPGA = n;
  const uint8_t b = static_cast<uint8_t>(n);
  if (EngineHost) EngineHost->SendData(kUpdateEngineFPGA, &b, 1);
  ShowMessage("Please wait - upgrading engine FPGA " + std::to_string(n));
  DownloadFileSize = 380;
  DownloadProgress = 0;
  ProgressUpdate();
}

void TMainForm::ReceiveEngineFPGAUpdateComplete(uint8_t b) {
  // An answer that arrives while no row from 1 to 7 is being updated is dropped.
  if (UpdatingRow < 1 || UpdatingRow > 7) return;
  const std::string text = "Engine FPGA " + std::to_string(UpdatingFPGA) + " upgrade ";
  // A good answer repeats the number of the FPGA just programmed. Any other value, even the number
  // of another FPGA, is shown as an error and cancels the update.
  if (b >= 1 && b <= 3 && b == UpdatingFPGA) {
    ShowMessage(text + "completed OK.");
    if (!UpdatingAllFPGAs) {
      if (EngineHost) EngineHost->ResetEngine();
      // When all are updated, answers 1 and 2 each start the next FPGA and answer 3 ends the run,
      // so the engine is reset once, after the last of them.
      FinishUpdate();
    } else if (UpdatingFPGA > 2) {
      ShowMessage("All Engine FPGAs upgraded");
      if (EngineHost) EngineHost->ResetEngine();
      FinishUpdate();
    } else {
      StartEngineFPGAUpdate(UpdatingFPGA + 1);
    }
  } else {
    ShowMessage(text + "reports error = " + std::to_string(b));
    CancelUpdate();
    if (UpdatingAllFPGAs && UpdatingFPGA < 3) ShowMessage("FPGA upgrade stopped");
  }
}

// Bit 0 stands for FPGA 1, bit 1 for FPGA 2 and bit 2 for FPGA 3, so 7 means that all three run. A
// value of 5 (binary 101) reports "2 not started".
void TMainForm::ReceiveEngineResetComplete(uint8_t running) {
  if (running == 7) {
    ShowMessage("Engine restarted successfully");
    return;
  }
  std::string text = "Engine did not restart all FPGAs: ";
  for (int f = 0; f < 3; ++f)
    if (!(running & (1u << f))) text += std::to_string(f + 1) + " ";
  ShowMessage(text + "not started");
}

void TMainForm::ReceiveXMOSUpdateComplete(uint8_t b) {
  if (UpdatingRow != 10) return;
  if (b == 1) {
    ShowMessage("XMOS upgrade completed OK.");
    FinishUpdate();
  } else {
    ShowMessage("XMOS upgrade reports error = " + std::to_string(b));
    CancelUpdate();
  }
}

// Turns the script into arguments for the copy program: blank lines and lines starting with # are
// dropped, and each remaining line becomes one argument after "/command". An empty result tells
// the caller that the file could not be opened.
std::vector<std::string> TMainForm::ReadHostScript() {
  std::ifstream in(upgrade::FirmwarePath("Host/write_rootfs.txt"), std::ios::binary);
  if (!in) return {};
  std::vector<std::string> args = {"/command"};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 4, "open") == 0) {
      const size_t at = line.find('@');
      const size_t slash = at == std::string::npos ? std::string::npos : line.find('/', at);
      if (slash != std::string::npos) line = line.substr(0, at + 1) + EngineIPAddress + line.substr(slash);
    }
    args.push_back(line);
  }
  return args;
}

bool TMainForm::CheckHostFileMD5(const std::string& digestFile, const std::string& imageFile) {
  const std::string wanted = upgrade::ReadMD5FileDigest(digestFile);
  const std::string found = upgrade::FileMD5Hex(imageFile);
  // Both readers give empty text for a file they cannot open; the test on found keeps two such
  // failures from counting as a match.
  return !found.empty() && wanted == found;
}

void TMainForm::Start_HostUpdate() {
  const std::vector<std::string> args = ReadHostScript();
  if (args.empty()) {
    ShowMessage("Host script file not found.  Please ensure write_rootfs.txt is in the Host subfolder");
    CancelUpdate();
    return;
  }
  // ReadHostScript has already written the address into the open line, so it has to be checked
  // before the arguments are run.
  if (!ValidEngineAddress()) {
    ShowMessage("Engine host address not usable for the copy: please check EngineIPAddress");
    CancelUpdate();
    return;
  }
  // Integrity only: the digest says the image arrived whole, not who made it.
  const std::string digest = upgrade::FirmwarePath("Host/rootfs.md5");
  ShowMessage("Please wait - checking Host code file");
  if (!sys::FileExists(digest) || !CheckHostFileMD5(digest, upgrade::FirmwarePath("Host/rootfs.img"))) {
    ShowMessage("Host code file does not match the MD5 file.  Please ensure both are in the Host subfolder");
    CancelUpdate();
    return;
  }
  ShowMessage("Please wait - updating Host");
  // Comes after the checks, so that a missing script, an unusable address or a wrong digest
  // cancels the update with the hardware still open.
  CloseHardware();
  // RunCommand adds one step about every 500 ms, so 600 steps take around 300 seconds and 1460
  // around 730.
  DownloadFileSize = ConsoleType == 23 || ConsoleType == 25 ? 1460 : 600;
  if (!RunCommand(args, upgrade::FirmwarePath("Host"), true)) {
    CancelUpdate();
    return;
  }
  ShowMessage("Host update complete");
  FinishUpdate();
  StatusLabel->SetText("restart required");
  // Without an AskYesNo handler the answer counts as no.
  const bool yes = AskYesNo && AskYesNo("Host Update Complete",
                                        "It is recommended that you power cycle the console for the update to "
                                        "finish.\r\nDo you want to shut down now?");
  if (yes) {
    ShuttingDown = true;
    if (FormClose()) Hide();
  }
}

void TMainForm::Start_HostUpdateUSBAudio() {
  // The image must be on the host before the command goes out. ReceiveXMOSUpdateComplete then ends
  // the update.
  if (!CopyToHost("xmos.bin")) {
    CancelUpdate();
    return;
  }
  if (EngineHost) EngineHost->SendHeader(kUpdateXMOS);
  ShowMessage("Please wait - upgrading LX-MADI XMOS");
}
