// The upgrade program's main window: the grid of every updatable part of
// the console (running, available and required versions), the links to the
// hardware, the two timers that poll the hardware and refresh the grid,
// and the one update at a time that a row starts, with its progress,
// time-out, cancel and finish.
//
// Everything runs on the GUI thread: CommsTimer (10 ms) reads what the
// surface link, the engine link, the engine host's serial port and the card
// slots received; RefreshTimer (500 ms) counts the time-outs down and
// refreshes the grid. The update sequences live in UpdateControl.cpp
// (surface and local IO), EngineUpdates.cpp (engine and host) and
// RackUpdates.cpp (racks and KCI cards).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHeader.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "tools/upgrade/UpgradeControls.h"

namespace ui {
class TStringGrid;
}
class tFileTransferer;
class tTivaUpdater;
class tTivaFileUpdater;
class tTivaMessenger;
class tKCISlot;
class TDFUForm;


constexpr int kUpgradeGridColumns = 7;
constexpr int kFirstRackRow = 27;
constexpr int kLocalIOFPGARow = 20;

class TMainForm : public ui::TForm {
 public:
  explicit TMainForm(ui::TComponent* owner);
  ~TMainForm() override;

  // ---- Start and end ----
  // The start of the window: console type, presets, ini file, grid,
  // hardware. Then the timers run.
  void FormCreate();
  // Refused (false) while an update runs; otherwise closes the hardware.
  bool FormClose();
  // On the way to a shut-down: the surface boards reset and the power-off
  // screen on the master port's keys.
  void ShowPowerOffScreen();
  void InitialiseHardware();
  void CloseHardware();
  void LoadINIFile();
  void Start_ISAS();
  void Reset_ISAS(bool RunMain);

  // ---- Grid ----
  void InitialiseGrid();
  void RefreshRow(int row);
  void RefreshRacks();
  void SetCell(int col, int row, const std::string& text);
  const std::string& Cell(int col, int row) const;
  bool UpdateValid(int row) const;
  bool UpdateRequired(int row) const;
  void SetLocalIOTiva(int port);
  // A press and release on a row's update cell, as the mouse gives them.
  void ClickUpdate(int row);

  // ---- Timers ----
  void CommsTimerEvent();
  void RefreshTimerEvent();

  // ---- Update control ----
  void StartUpdate(int row);
  void ProgressUpdate();
  void CancelUpdate();
  void FinishUpdate();
  void EndUpdate();
  void HideUpdate();

  // ---- Surface and local IO ----
  void Start_UpdateHexFile(const std::string& file);
  void Continue_UpdateHexFile(int previousAnswer);
  void End_UpdateHexFile();
  void Start_SurfaceTivaUpdate(const std::string& name, const std::string& file, int port);
  void SurfaceTiva_ProgressEvent(float amount, int error);
  void SurfaceTiva_FinishedEvent(float amount, int error);
  void SurfaceTiva_CheckBootLoader();
  void Start_SurfaceZynqUpdate(const std::string& file, int port);
  void SurfaceZynq_FinishedEvent(int32_t status, const std::string& text);
  void Start_LocalIODFU(const std::string& file);
  void LocalIODFU_FinishedEvent(uint8_t code, float progress);
  void Start_LocalIOFPGAUpdate(const std::string& file);
  void LocalIOFPGA_FinishedEvent(float amount, int error);

  // ---- Engine and host ----
  void Start_EngineUpdate(int Section, int FileType);
  void UpdateEngineFPGAFile(int n);
  bool CopyToHost(const std::string& file);
  bool RunCommand(const std::vector<std::string>& arguments, const std::string& folder, bool showProgress);
  void StartEngineFPGAUpdate(int n);
  void ReceiveEngineFPGAUpdateComplete(uint8_t b);
  void ReceiveEngineResetComplete(uint8_t running);
  void ReceiveXMOSUpdateComplete(uint8_t b);
  void Start_HostUpdate();
  std::vector<std::string> ReadHostScript();
  bool CheckHostFileMD5(const std::string& digestFile, const std::string& imageFile);
  void Start_HostUpdateUSBAudio();

  // ---- Racks and KCI cards ----
  int RackOfEnginePort(int port) const;
  void RequestRackVersions(int entry);
  void ProcessEngineMessage(const tEngineMessage& message);
  void Start_RackDownload(int entry, const std::string& file);
  void Continue_RackDownload(int code);
  void End_RackDownload();
  void SendEngine(const tEngineHeader& header, uint32_t value);
  void ReceiveKCIMADIMessage(int rack, int slot, const std::string& cardMessage);
  void Start_KCITivaUpdate(const std::string& file, int slot);
  void KCITiva_BackOnline();
  void KCITiva_CheckBootLoader();
  void Start_KCIFPGAUpdate(const std::string& file, int slot);

  // ---- Controls ----
  ui::TStringGrid* Grid = nullptr;
  TUpgradeLabel* CloseButton = nullptr;
  TUpgradeLabel* MessagePanel = nullptr;
  TUpgradeLabel* UpdatingLabel = nullptr;
  TUpgradeLabel* FilenameLabel = nullptr;
  TUpgradeLabel* DeviceLabel = nullptr;
  TUpgradeLabel* ProgressLabel = nullptr;
  TUpgradeLabel* StatusLabel = nullptr;
  TUpgradeLabel* EngInLabel = nullptr;
  TUpgradeLabel* EngOutLabel = nullptr;
  TUpgradeLabel* EngineSerialLabelLabel = nullptr;
  TUpgradeLabel* EngineSerialLabel = nullptr;
  // The meters' values (0 to 999) and whether they and the arrow show.
  int SourceMeter = 0, DestMeter = 0;
  bool MetersShown = false;
  sys::TTimer RefreshTimer;
  sys::TTimer CommsTimer;

  // ---- State ----
  int32_t UpdatingRow = 0;
  int32_t PacketCount = 0;
  int32_t UpdateTimeoutCount = 0;
  int32_t RefreshCount = 0;
  int32_t EngineStartTimeout = 0;
  std::set<int> UpdatedRows;
  std::unique_ptr<std::ifstream> HexFile;
  std::string HexFileBuffer;
  int32_t HexFileRetries = 0;
  int32_t DownloadFileSize = 0;
  int32_t DownloadProgress = 0;
  int32_t UpdatingFPGA = 0;
  bool UpdatingAllFPGAs = false;
  tEngineHeader EngineAckWaiting;
  tEngineHeader RackAckWaiting;
  std::unique_ptr<std::ifstream> RackFile;
  int32_t RackFileType = 0;
  int32_t RackPortNumber = 0;
  int32_t RackRetries = 0;
  int32_t RackAckFailCount = 0;
  uint16_t RackChecksum = 0;
  std::string FlashProgress;
  std::unique_ptr<tTivaFileUpdater> LocalIOFPGAUpdater;
  std::unique_ptr<tTivaUpdater> SurfaceTivaUpdater;
  std::unique_ptr<tTivaMessenger> SurfaceTivaMessenger;
  std::string SurfaceTivaName;
  std::unique_ptr<tFileTransferer> SurfaceZynqUpdater;
  tKCISlot* KCISlotUpdating = nullptr;
  bool ShuttingDown = false;
  // The board library that resets the surface: "MSC", "Congatec",
  // "Advantech" or "unknown".
  std::string BoardKindName;
  bool ShowCommandWindow = false;
  // The program runs without an engine (type 21 with surface port 0 off).
  bool NoEngineHere = false;
  // Boards whose microcontroller has the TI serial boot loader.
  uint16_t TivaPorts = 0;
  // Row 20 (the local IO FPGA) is shown.
  bool LocalIOFPGARowShown = false;
  // What the local IO board reported: its hardware variant and FPGA date.
  uint16_t LocalIOVariant = 0;
  std::string LocalIOFPGADate;
  // First grid row of each rack entry (0 = not listed).
  int RackFirstRow[50] = {};
  std::string EngineHostKey;
  // The engine's code dates (message 45): SHARC and FPGA of units 1 to 3.
  uint32_t EngineDates[6] = {};
  TDFUForm* DFUForm = nullptr;

  // The waits of the sequences (the hardware needs them); tests shorten
  // them.
  std::function<void(uint32_t ms)> Wait;
  // Asked when a host image copy ends: "Yes" shuts the computer down.
  std::function<bool(const std::string& title, const std::string& text)> AskYesNo;
  // What the program showed through MessageProc, newest last (the log of
  // the message panel's texts).
  std::vector<std::string> Messages;

  void ShowMessage(const std::string& text);
  void ShowStatus(const std::string& text);
  // The log text (2279) and overload (1297) messages of the shared units.
  void WndProc(sys::TMessage& msg) override;
  static std::string OverloadText(int code, int32_t value);
  void DrawCell(int col, int row, const gfx::TRect& rect, bool pressed);

 private:
  void Row(int row, const std::string& c0, const std::string& c1);
  int PortOfRow(int row) const { return row - 12; }
  void HandleSurfaceMessage(int port, const std::string& message);
  void RefreshRackRow(int row);
  // Remembers why a surface row's file offers nothing (empty: it does, or
  // there is no file); a new reason goes to the log and, while no update
  // runs, to the message line.
  void NoteFileRefusal(int row, const std::string& file, const std::string& why);
  void CloseDFUForm();
  std::string DeviceCellAbove(int row) const;
  void SendRackPacket();
  void EndRackDownloadFailed(const std::string& text);
  void KCITiva_ProgressEvent(float amount, int error);
  void KCITiva_FinishedEvent(float amount, int error);
  void KCIFPGA_ProgressEvent(float amount, int error);
  void KCIFPGA_FinishedEvent(float amount, int error);

  // Updaters whose own event ended them: freed on the next tick, once the
  // event has returned into them.
  std::vector<std::function<void()>> pendingFree_;
  // Why each surface row's file offers nothing, by row; shown by the
  // five-second poll in place of its prompt.
  std::map<int, std::string> fileRefusals_;
  int hexFailure_ = 0;  // the answer that ended a hex update, 0 none
  bool kciFirstProgress_ = false;
  bool tivaFirstProgress_ = false;
  bool fpgaFirstProgress_ = false;
  tEngineMessage rackPacket_;
  std::vector<std::string> cellsEmpty_;
};

// The one main window while the program runs (the procedure variables and
// the host's events reach it through this).
extern TMainForm* MainForm;
