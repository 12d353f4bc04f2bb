// The local IO USB firmware window: finds the local IO microcontroller in
// its USB DFU boot loader, reads the image file, lets the DFU library check
// that the image suits the device, waits for the operator's confirmation,
// runs the download with verification showing each phase and its progress,
// and reports the outcome (0 success, 4 error or cancelled) to its owner.
//
// GUI thread only: the once-a-second search timer, the buttons and the
// library's messages (0x0600 to 0x0606) posted to this window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "platform/usb/DFU.h"
#include "tools/upgrade/UpgradeControls.h"

// The DFU library the windows use; set where the program starts (tests put
// a scripted device behind it).
extern usb::tDFULibrary* DFULibrary;

using tDFUUpdateEvent = std::function<void(uint8_t code, float progress)>;

class TDFUForm : public ui::TForm {
 public:
  TDFUForm(ui::TComponent* owner, const std::string& imagePath);
  ~TDFUForm() override;

  void SetColour(uint32_t colour);
  // One search: device, file, compatibility. True when all three passed.
  bool TimerEvent();
  void ConfirmButtonClick();
  void CancelButtonClick();
  void WndProc(sys::TMessage& msg) override;

  TUpgradeLabel* DetailsMemo = nullptr;  // its lines joined by "\r\n"
  TUpgradeLabel* MessageLabel = nullptr;
  TUpgradeLabel* ConfirmButton = nullptr;
  TUpgradeLabel* CancelButton = nullptr;
  // The progress bar.
  bool ProgressVisible = false;
  int ProgressPosition = 0, ProgressMax = 100;
  sys::TTimer Timer;

  bool ConfirmRequired = true;
  int32_t DFUindex = -1;
  usb::tDFUHandle DFUhandle = nullptr;
  std::string Filename;
  std::vector<uint8_t> DownloadBuffer;
  int8_t DownloadResult = 0;
  int32_t ProgressOffset = 0;
  tDFUUpdateEvent fOnUpdateProgress;
  tDFUUpdateEvent fOnUpdateFinished;

 private:
  bool DeviceFound();
  bool FileLoaded();
  bool FileCompatible();
  void UpdateFirmware();
  void ReportProgress();
  void Finished(uint8_t code);
  bool initialised_ = false;
  bool reported_ = false;
};
