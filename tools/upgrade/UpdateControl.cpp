// The surface and local IO update sequences of the main window: Intel hex
// files line by line, microcontrollers through the TI serial boot loader,
// whole images by file transfer, the local IO microcontroller over USB and
// the local IO FPGA through its microcontroller.
#include <cmath>
#include <fstream>

#include "core/lib/ComPorts.h"
#include "core/lib/HexRecords.h"
#include "core/lib/ISAserial.h"
#include "core/model/ConsoleTypes.h"
#include "links/devices/TivaMessenger.h"
#include "links/devices/TivaUpdateUnit.h"
#include "platform/sys/Sys.h"
#include "tools/upgrade/DFUunit.h"
#include "tools/upgrade/FileTransferUnit.h"
#include "tools/upgrade/LocalIOFileNames.h"
#include "tools/upgrade/MainUnit.h"

namespace {

// Loader progress comes as a fraction: 0.5 becomes 50. Values from 0.995 up already round to 100,
// so 100 does not prove that the load has ended.
int PercentOf(float amount) { return static_cast<int>(std::lround(amount * 100.0f)); }

}  // namespace

// ---- Hex files -------------------------------------------------------------

void TMainForm::Start_UpdateHexFile(const std::string& file) {
  const std::string path = upgrade::FirmwarePath(file);
  DownloadFileSize = static_cast<int32_t>(std::max<int64_t>(0, sys::FileSize(path)));
  HexFile = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*HexFile) {
    HexFile.reset();
    ShowMessage("Error: cannot open " + file);
    CancelUpdate();
    return;
  }
  // A board takes the lines as they come and runs what it was given once
  // the end record arrives: the whole file is checked before the boards
  // are even reset, so a damaged file leaves them running their old code.
  const tHexFileCheck check = CheckHexFile(path, upgrade::kMaxHexLineChars);
  if (!check.Good() || check.CodeBytes == 0) {
    HexFile.reset();
    ShowMessage("Error in " + file +
                (check.Good() ? ": no code in file" : " line " + std::to_string(check.BadLine) + ": " + check.Fault) +
                ", nothing sent");
    CancelUpdate();
    return;
  }
  Reset_ISAS(false);
  HexFileRetries = 0;
  hexFailure_ = 0;
  // Answer 0 means "accepted", so this call sends the first line; the board's answers then bring
  // the following ones.
  Continue_UpdateHexFile(0);
}

// Handles the answer to the last line sent: 0 moves on to the next line, anything else resends the
// line still held in HexFileBuffer. The end of the file is looked for only after an accepted line,
// so the last line can be resent too.
void TMainForm::Continue_UpdateHexFile(int previousAnswer) {
  if (!HexFile) return;
  const int port = PortOfRow(UpdatingRow);
  if (previousAnswer == 0 && HexFile->peek() == std::char_traits<char>::eof()) {
    End_UpdateHexFile();
    return;
  }
  // The count is tested before it is raised, so a line gets four resends and the fifth error in a
  // row ends the update. The code is kept for End_UpdateHexFile.
  if (previousAnswer != 0 && HexFileRetries > 3) {
    MessagePanel->SetText(" Error " + std::to_string(previousAnswer) + " received from port " + std::to_string(port));
    hexFailure_ = previousAnswer;
    End_UpdateHexFile();
    return;
  }
  if (PacketCount == 0 && previousAnswer == 0) MessagePanel->SetText(" updating...");
  if (previousAnswer != 0) {
    ++HexFileRetries;
    ShowMessage("Error " + std::to_string(previousAnswer) + ": " + std::to_string(HexFileRetries) +
                " retries on packet " + std::to_string(PacketCount));
  } else {
    // A line accepted after resends: the error text has done its work.
    if (HexFileRetries > 0) MessagePanel->SetText(" updating...");
    std::getline(*HexFile, HexFileBuffer);
    if (!HexFileBuffer.empty() && HexFileBuffer.back() == '\r') HexFileBuffer.pop_back();
    HexFileBuffer = HexFileBuffer.substr(0, 255);
    ++PacketCount;
    // The 2 stands for the line's CR and LF, which are not in the buffer: a 43-character line adds
    // 45 bytes towards the file size.
    DownloadProgress += static_cast<int32_t>(HexFileBuffer.size()) + 2;
    HexFileRetries = 0;
  }
  ProgressUpdate();
  UpdateTimeoutCount = 6;
  // Each line travels behind a 0x09 byte.
  SendSurfaceMessage(port, "\x09" + HexFileBuffer.substr(0, upgrade::kMaxHexLineChars));
}

// Ends the sequence for good and bad outcomes alike. Dropping the file first makes
// Continue_UpdateHexFile ignore any later answer, and the boards are reset even after a failure.
void TMainForm::End_UpdateHexFile() {
  HexFile.reset();
  Reset_ISAS(true);
  // Only an error that its resends did not clear fails the update.
  if (hexFailure_ != 0) {
    ProgressLabel->SetText(hexFailure_ == 255 ? "no response" : "Error received");
    CancelUpdate();
  } else {
    FinishUpdate();
  }
}

// ---- Surface microcontrollers ----------------------------------------------

void TMainForm::Start_SurfaceTivaUpdate(const std::string& name, const std::string& file, int port) {
  if (SurfaceTivaUpdater || port < 0 || port >= kMaxSurfacePorts || SurfaceComPort[port] < 0 || !SurfacePorts[port]) {
    ShowMessage(name + " cannot be updated now: no port or another update runs");
    CancelUpdate();
    return;
  }
  std::vector<uint8_t> image;
  const std::string path = upgrade::FirmwarePath(file);
  std::string refusal = ReadImageFile(path, image) ? CheckLoaderImage(image) : "cannot read " + file;
  if (!refusal.empty()) {
    ShowMessage(name + " " + refusal);
    CancelUpdate();
    return;
  }
  // When SurfaceTiva_CheckBootLoader started this, polling is already suspended and the board
  // already sits in its loader, so the 0x03 that makes its program leave is not sent.
  if (!SurfacePollingSuspended.load()) {
    SendSurfaceMessage(port, "\x03");
    SurfacePollingSuspended = true;
    Wait(100);
  }
  // What the board's program sent before it left (its acknowledge of 0x03
  // among it) is not the loader's reply.
  SurfacePorts[port]->ClearInputQueue();
  SurfaceTivaName = name.substr(0, 30);
  tivaFirstProgress_ = true;
  SurfaceTivaMessenger = std::make_unique<tTivaSerialMessenger>(SurfacePorts[port]);
  DownloadFileSize = 100;
  DownloadProgress = 0;
  // The updater keeps a plain pointer to the messenger, so the messenger has to be created first
  // and outlive it.
  SurfaceTivaUpdater = std::make_unique<tTivaUpdater>(SurfaceTivaMessenger.get(), false, std::move(image));
  SurfaceTivaUpdater->fOnProgress = [this](float amount, tTivaUpdateError error) {
    SurfaceTiva_ProgressEvent(amount, error);
  };
  SurfaceTivaUpdater->fOnFinished = [this](float amount, tTivaUpdateError error) {
    SurfaceTiva_FinishedEvent(amount, error);
  };
}

void TMainForm::SurfaceTiva_ProgressEvent(float amount, int error) {
  if (tivaFirstProgress_) {
    ShowMessage(SurfaceTivaName + " updating...");
    tivaFirstProgress_ = false;
  }
  ++PacketCount;
  DownloadProgress = PercentOf(amount);
  std::string text = " " + SurfaceTivaName + " updating " + std::to_string(DownloadProgress) + "%";
  if (error != 0 && SurfaceTivaUpdater) text += " error: " + SurfaceTivaUpdater->StatusDescription();
  MessagePanel->SetText(text);
  ProgressUpdate();
  // Has to come last: the finished event gives up the updater whose status text was read above.
  if (error != 0) SurfaceTiva_FinishedEvent(amount, error);
}

// Ends the load from either event. With no row being updated it returns at once, so a second
// report after the update has ended does nothing.
void TMainForm::SurfaceTiva_FinishedEvent(float amount, int error) {
  if (UpdatingRow == 0) return;
  Wait(1000);
  DownloadProgress = PercentOf(amount);
  if (SurfaceTivaUpdater) {
    // The updater may be the caller: free it once its event has returned.
    tTivaUpdater* done = SurfaceTivaUpdater.release();
    tTivaMessenger* messenger = SurfaceTivaMessenger.release();
    // The updater is deleted before the messenger it points to.
    pendingFree_.push_back([done, messenger] {
      delete done;
      delete messenger;
    });
    SurfacePollingSuspended = false;
  }
  // Surface port rows start at 12, so the subtraction gives the updated port. When that is the
  // local IO board on console type 24, it gets a further message after eight seconds.
  if (ConsoleType == 24 && UpdatingRow - 12 == LocalIOPort.load()) {
    Wait(8000);
    SendSurfaceMessage(LocalIOPort, "\x0D\x95");
  }
  if (error != 0)
    CancelUpdate();
  else
    FinishUpdate();
}

// Starts an update for the lowest port whose board answered as a boot loader. Bit n of the answer
// mask stands for port n, and port 2 starts row 14.
void TMainForm::SurfaceTiva_CheckBootLoader() {
  const uint16_t answered = SurfaceBootAnswerPorts.load();
  for (int port = 0; port < NumSurfacePorts && port < kMaxSurfacePorts; ++port) {
    if (!(answered & (1u << port))) continue;
    if (!(TivaPorts & (1u << port))) return;
    // Clears just this port's bit in one atomic step, so an answer noted for another port since
    // the load above is not lost.
    SurfaceBootAnswerPorts.fetch_and(static_cast<uint16_t>(~(1u << port)));
    // Set before StartUpdate, because Start_SurfaceTivaUpdate reads it to tell that the board has
    // already left its program.
    SurfacePollingSuspended = true;
    StartUpdate(port + 12);
    return;
  }
}

// ---- Surface file transfer -------------------------------------------------

void TMainForm::Start_SurfaceZynqUpdate(const std::string& file, int port) {
  if (SurfaceZynqUpdater || port < 0 || port >= kMaxSurfacePorts || SurfaceComPort[port] < 0) {
    ShowMessage("Surface Updater cannot start: no port or a transfer runs");
    CancelUpdate();
    return;
  }
  SurfaceZynqUpdater = std::make_unique<tFileTransferer>();
  SurfaceZynqUpdater->Name = "Surface Updater";
  SurfaceZynqUpdater->ProgressEvent = [this](float percent) {
    // This progress is already a percentage, unlike the 0 to 1 fractions of the loaders, and is
    // only rounded.
    DownloadProgress = static_cast<int32_t>(std::lround(percent));
    ProgressUpdate();
  };
  SurfaceZynqUpdater->LoggingEvent = [this](const std::string& text) { MessagePanel->SetText(" " + text); };
  SurfaceZynqUpdater->FinishedEvent = [this](int32_t status, const std::string& text) {
    SurfaceZynq_FinishedEvent(status, text);
  };
  DownloadFileSize = 100;
  DownloadProgress = 0;
  try {
    SurfaceZynqUpdater->StartTransfer(static_cast<uint8_t>(port), upgrade::FirmwarePath(file), "", 11);
  } catch (const std::exception& e) {
    // If the finished event ran during StartTransfer, it has taken the transferer and dealt with
    // the outcome; the update is then not cancelled a second time.
    if (SurfaceZynqUpdater) {
      SurfaceZynqUpdater.reset();
      ShowMessage(std::string("Surface Updater: ") + e.what());
      CancelUpdate();
    }
  }
}

void TMainForm::SurfaceZynq_FinishedEvent(int32_t status, const std::string& text) {
  MessagePanel->SetText(" Update Finished - please wait");
  // The transferer is the caller: it is freed once its event has returned.
  tFileTransferer* done = SurfaceZynqUpdater.release();
  pendingFree_.push_back([done] { delete done; });
  MessagePanel->SetText(" " + text);
  Wait(2000);
  if (UpdatingRow == 0) return;
  if (status != 0)
    CancelUpdate();
  else
    FinishUpdate();
}

// ---- Local IO over USB -----------------------------------------------------

void TMainForm::Start_LocalIODFU(const std::string& file) {
  const int port = LocalIOPort.load();
  SendSurfaceMessage(port, "\x03");
  SurfacePollingSuspended = true;
  Wait(2000);
  StopSurfaceLink();
  Wait(2000);
  DFUForm = new TDFUForm(this, upgrade::FirmwarePath(file));
  DFUForm->SetColour(7615);
  DFUForm->fOnUpdateFinished = [this](uint8_t code, float progress) { LocalIODFU_FinishedEvent(code, progress); };
  // Each step of the load re-arms the time-out: a load that stalls ends as
  // "no response".
  DFUForm->fOnUpdateProgress = [this](uint8_t, float) { ProgressUpdate(); };
  DFUForm->SetBounds((Width() - DFUForm->Width()) / 2, (Height() - DFUForm->Height()) / 2, DFUForm->Width(),
                     DFUForm->Height());
  DFUForm->Show();
}

void TMainForm::CloseDFUForm() {
  if (!DFUForm) return;
  TDFUForm* form = DFUForm;
  // Cleared first, so a second call finds nothing to close. The timer and both events are detached
  // because the window lives on until pendingFree_ is run.
  DFUForm = nullptr;
  form->Timer.SetEnabled(false);
  form->fOnUpdateFinished = nullptr;
  form->fOnUpdateProgress = nullptr;
  form->Hide();
  // The window may be the caller: it is freed on the next tick.
  pendingFree_.push_back([form] { delete form; });
}

void TMainForm::LocalIODFU_FinishedEvent(uint8_t code, float) {
  if (UpdatingRow == 0) return;
  Wait(8000);
  CloseDFUForm();
  const int port = LocalIOPort.load();
  if (port >= 0 && port < kMaxSurfacePorts && SurfaceComPort[port] >= 0) {
    // The link comes back after a failed load as well; only the message to the board depends on
    // success.
    Start_ISAS();
    Wait(2000);
    if (code == 0) SendSurfaceMessage(port, "\x0D\x97");
  }
  if (code != 0) {
    CancelUpdate();
    // Written after CancelUpdate, so that this text is the one left on the panel.
    MessagePanel->SetText(" Update cancelled");
  } else {
    FinishUpdate();
    MessagePanel->SetText(" Update finished");
  }
}

// ---- Local IO FPGA ---------------------------------------------------------

void TMainForm::Start_LocalIOFPGAUpdate(const std::string& file) {
  DownloadFileSize = 100;
  DownloadProgress = 0;
  std::vector<uint8_t> image;
  std::string refusal = ReadImageFile(upgrade::FirmwarePath(file), image) ? CheckUpdateImage(image) : "cannot read " + file;
  if (!refusal.empty()) {
    ShowMessage("Local I/O FPGA " + refusal);
    CancelUpdate();
    return;
  }
  SurfacePollingSuspended = true;
  fpgaFirstProgress_ = true;
  const int port = LocalIOPort.load();
  LocalIOFPGAUpdater = std::make_unique<tTivaFileUpdater>(
      11, std::move(image), [port](const std::string& message) { SendSurfaceMessage(port, message); });
  LocalIOFPGAUpdater->fOnEraseProgress = [this](float amount, tTivaUpdateError) {
    // Draws one dot for each percent erased: 0.4 gives 40 dots. Erasing does not call
    // ProgressUpdate, so the time-out is re-armed here by hand.
    MessagePanel->SetText(" Local I/O FPGA erasing..." + std::string(static_cast<size_t>(PercentOf(amount)), '.'));
    UpdateTimeoutCount = 60;
  };
  LocalIOFPGAUpdater->fOnUpdatePacket = [this](float amount, tTivaUpdateError error) {
    if (fpgaFirstProgress_) {
      MessagePanel->SetText(" Local I/O FPGA updating...");
      fpgaFirstProgress_ = false;
    }
    ++PacketCount;
    DownloadProgress = PercentOf(amount);
    if (error == tu_Ack) MessagePanel->SetText(" Local I/O FPGA updating " + std::to_string(DownloadProgress) + "%");
    ProgressUpdate();
    if (error != tu_Ack) LocalIOFPGA_FinishedEvent(amount, error);
  };
  LocalIOFPGAUpdater->fOnUpdateFinished = [this](float amount, tTivaUpdateError error) {
    LocalIOFPGA_FinishedEvent(amount, error);
  };
}

void TMainForm::LocalIOFPGA_FinishedEvent(float amount, int error) {
  // Tests the updater, not UpdatingRow: the board is restarted and polling resumed even if the
  // update was ended meanwhile, and a report after the updater has gone is ignored.
  if (!LocalIOFPGAUpdater) return;
  Wait(1000);
  DownloadProgress = PercentOf(amount);
  if (amount >= 1.0f && error == 0) Wait(2000);
  tTivaFileUpdater* done = LocalIOFPGAUpdater.release();
  pendingFree_.push_back([done] { delete done; });
  const int port = LocalIOPort.load();
  SendSurfaceMessage(port, "\x02");
  SurfacePollingSuspended = false;
  if (port >= 0 && port < kMaxSurfacePorts && SurfaceComPort[port] >= 0) {
    // Closing the link drops what its port has not sent yet: the board's
    // restart goes out first (a second at the most).
    for (int waited = 0; waited < 1000 && SurfacePorts[port] && !SurfacePorts[port]->AllSent(); waited += 10) Wait(10);
    StopSurfaceLink();
    // The board gets eight seconds to restart before the link is opened again, and the outcome is
    // reported only after that.
    Wait(8000);
    Start_ISAS();
  }
  if (error != 0)
    CancelUpdate();
  else
    FinishUpdate();
}
