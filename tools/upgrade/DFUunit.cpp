/*
 * Drives a firmware download to a USB DFU device from a timer, two buttons and window messages.
 * Each tick looks for the device, loads the image and has the library check it; the first tick on
 * which all three pass stops the timer and either enables the confirm button or starts the
 * download at once. The messages handled in WndProc then move the progress values and lead to
 * Finished, which reports to the owner at most once. The index stored by the search is what the
 * later opens use. Without an initialised library the form shows a message and its search does
 * nothing.
 */
#include "tools/upgrade/DFUunit.h"

#include <cstdio>
#include <fstream>

#include "platform/gfx/Canvas.h"
#include "platform/sys/Sys.h"

usb::tDFULibrary* DFULibrary = nullptr;

namespace {

constexpr uint16_t kLocalIOVendor = 0x1CBE;
constexpr uint16_t kLocalIOProduct = 0x00FF;

// The format must hold exactly one %s. A long device string is cut to fit the buffer, terminator
// included.
std::string Printf(const char* format, const std::string& text) {
  char b[512];
  std::snprintf(b, sizeof b, format, text.c_str());
  return b;
}

}  // namespace

// Draws on the parent's canvas, so positions are offset by the label's own Left and Top. The loop
// runs while from <= size, so an empty caption or an empty last line still gets its TextOut; the
// missing separator then ends it.
void TUpgradeLabel::Paint() {
  gfx::TCanvas& c = Parent()->Canvas;
  c.Font = Font;
  int y = Top() + 2;
  size_t from = 0;
  const std::string& text = Caption();
  while (from <= text.size()) {
    size_t end = text.find("\r\n", from);
    c.TextOut(Left() + 2, y, text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 2;
    y += 14;
  }
}

TDFUForm::TDFUForm(ui::TComponent* owner, const std::string& imagePath) : ui::TForm(owner), Filename(imagePath) {
  SetText("Hestor Firmare Update");
  SetBounds(0, 0, 301, 165);
  auto label = [this](int x, int y, int w, int h, const std::string& text) {
    auto* l = new TUpgradeLabel(this);
    l->SetParent(this);
    l->SetBounds(x, y, w, h);
    l->SetText(text);
    return l;
  };
  label(64, 1, 200, 22, " Firmware Update  ");
  DetailsMemo = label(16, 26, 269, 66, "");
  MessageLabel = label(4, 93, 294, 13, "");
  ConfirmButton = label(54, 132, 75, 25, "Confirm");
  CancelButton = label(172, 132, 75, 25, "Cancel");
  ConfirmButton->SetEnabled(false);
  ConfirmButton->OnClick = [this] { ConfirmButtonClick(); };
  CancelButton->OnClick = [this] { CancelButtonClick(); };
  // Each handler captures its label pointer by value, since the loop variable is gone by the time
  // a mouse button is released.
  for (TUpgradeLabel* b : {ConfirmButton, CancelButton})
    b->OnMouseUp = [b](ui::TObject*, ui::TMouseButton, ui::TShiftState, int, int) { b->Click(); };
  if (auto* parent = dynamic_cast<ui::TWinControl*>(owner)) SetParent(parent);
  Timer.SetInterval(1000);
  Timer.SetOnTimer([this] { TimerEvent(); });
  // The null test comes first, so a program that never set DFULibrary gets the message below; the
  // flag then keeps TimerEvent away from the library.
  initialised_ = DFULibrary && DFULibrary->Init() == usb::kDFUOk;
  if (!initialised_) {
    MessageLabel->SetText("DFU library not initialised");
    Timer.SetEnabled(false);
  }
}

TDFUForm::~TDFUForm() { Timer.SetEnabled(false); }

void TDFUForm::SetColour(uint32_t colour) {
  SetColor(colour);
  DetailsMemo->SetColor(colour);
}

// Opens index 0, 1, 2 and so on until an open fails, which marks the end of the list. A matching
// device adds four lines to the details, but the first match alone sets DFUindex; a second one
// only raises the notice. Starting again from -1 forgets a device that has been unplugged.
bool TDFUForm::DeviceFound() {
  DFUindex = -1;
  std::vector<std::string> lines;
  bool more = false;
  for (int index = 0;; ++index) {
    usb::tDFUDeviceInfo info;
    usb::tDFUHandle handle = nullptr;
    if (DFULibrary->DeviceOpen(index, info, handle) != usb::kDFUOk) break;
    if (info.VendorID == kLocalIOVendor && info.ProductID == kLocalIOProduct) {
      std::string product, maker, serial;
      DFULibrary->DeviceASCIIStringGet(handle, info.ProductString, product);
      DFULibrary->DeviceASCIIStringGet(handle, info.ManufacturerString, maker);
      DFULibrary->DeviceASCIIStringGet(handle, info.SerialString, serial);
      char vendor[64];
      std::snprintf(vendor, sizeof vendor, "Device found:   Vendor ID: 0x%.4x", info.VendorID);
      lines.push_back(vendor);
      lines.push_back(Printf("Device Name:   %s", product));
      lines.push_back(Printf("Manufacturer:  %s", maker));
      lines.push_back(Printf("Serial Number:  %s", serial));
      if (DFUindex < 0)
        DFUindex = index;
      else
        more = true;
    }
    // A failed close ends the search but keeps what was found so far.
    if (DFULibrary->DeviceClose(handle, false) != usb::kDFUOk) break;
  }
  std::string memo;
  for (const std::string& l : lines) memo += (memo.empty() ? "" : "\r\n") + l;
  DetailsMemo->SetText(memo);
  if (more) MessageLabel->SetText("More than one device found");
  if (DFUindex < 0) {
    MessageLabel->SetText("No USB DFU devices found");
    return false;
  }
  return true;
}

// Reads the file afresh on each search that found a device, so an image put in place while the
// window is open is picked up at the next tick.
bool TDFUForm::FileLoaded() {
  const std::string name = sys::ExtractFileName(Filename);
  std::ifstream in(Filename, std::ios::binary);
  if (!in) {
    MessageLabel->SetText("File " + name + " not found in local folder");
    return false;
  }
  DownloadBuffer.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// valid starts false, so a device that cannot be opened again is reported like an unsuitable
// image.
bool TDFUForm::FileCompatible() {
  usb::tDFUDeviceInfo info;
  usb::tDFUHandle handle = nullptr;
  bool valid = false;
  if (DFULibrary->DeviceOpen(DFUindex, info, handle) == usb::kDFUOk) {
    DFULibrary->IsValidImage(handle, DownloadBuffer, valid);
    DFULibrary->DeviceClose(handle, false);
  }
  if (!valid) MessageLabel->SetText("File " + sys::ExtractFileName(Filename) + " is not compatible with this device");
  return valid;
}

bool TDFUForm::TimerEvent() {
  if (!initialised_) return false;
  // The order matters: FileCompatible needs the index set by DeviceFound and the buffer filled by
  // FileLoaded. After a failure the timer stays on and the search repeats.
  if (!DeviceFound() || !FileLoaded() || !FileCompatible()) return false;
  // Stopped before going on, so that no further search changes DFUindex or DownloadBuffer while
  // the operator decides.
  Timer.SetEnabled(false);
  if (ConfirmRequired) {
    ConfirmButton->SetEnabled(true);
    MessageLabel->SetText("Please confirm you want to update this device");
  } else {
    UpdateFirmware();
  }
  return true;
}

void TDFUForm::ConfirmButtonClick() { UpdateFirmware(); }

void TDFUForm::UpdateFirmware() {
  ConfirmButton->SetEnabled(false);
  MessageLabel->SetText("Please wait - downloading firmware");
  ProgressPosition = 0;
  ProgressVisible = true;
  usb::tDFUDeviceInfo info;
  const int opened = DFULibrary->DeviceOpen(DFUindex, info, DFUhandle);
  if (opened != usb::kDFUOk) {
    MessageLabel->SetText("Open error " + std::to_string(opened));
    Finished(4);
    return;
  }
  // Handle() names this window as the receiver of the library's messages. The result is kept
  // because WM_DFU_COMPLETE reads it to tell success from a download error.
  DownloadResult = static_cast<int8_t>(DFULibrary->Download(DFUhandle, DownloadBuffer, true, false, Handle()));
  DFULibrary->DeviceClose(DFUhandle, DownloadResult == 0);
  DFUhandle = nullptr;
}

void TDFUForm::ReportProgress() {
  Invalidate();
  // The owner gets a fraction: position 50 of 200 is 0.25. A phase that announces an amount of 0
  // is repainted but not reported, which avoids a division by zero.
  if (fOnUpdateProgress && ProgressMax > 0) fOnUpdateProgress(0, float(ProgressPosition) / float(ProgressMax));
}

void TDFUForm::Finished(uint8_t code) {
  if (reported_) return;
  // Set before the call, so a handler that leads back here does not get a second report.
  reported_ = true;
  if (fOnUpdateFinished) fOnUpdateFinished(code, 1.0f);
}

void TDFUForm::WndProc(sys::TMessage& msg) {
  const int amount = static_cast<int>(msg.WParam);
  switch (msg.Msg) {
    case usb::WM_DFU_DOWNLOAD:
      ProgressPosition = 0;
      ProgressOffset = 0;
      // The download fills only half of the bar because verification follows: an amount of 100
      // gives a maximum of 200.
      ProgressMax = 2 * amount;
      ReportProgress();
      return;
    case usb::WM_DFU_VERIFY:
      MessageLabel->SetText("Please wait - verifying firmware");
      // Verification goes on from where the download stopped: at position 100 with an amount of
      // 100, a later progress of 30 shows as 130 of 200.
      ProgressOffset = ProgressPosition;
      ProgressMax = ProgressOffset + amount;
      ReportProgress();
      return;
    case usb::WM_DFU_UPLOAD:
    case usb::WM_DFU_ERASE:
      MessageLabel->SetText(msg.Msg == usb::WM_DFU_UPLOAD ? "Please wait - reading firmware" : "Please wait - erasing flash");
      ProgressPosition = 0;
      ProgressOffset = 0;
      ProgressMax = amount;
      ReportProgress();
      return;
    case usb::WM_DFU_PROGRESS:
      ProgressPosition = ProgressOffset + amount;
      ReportProgress();
      return;
    case usb::WM_DFU_COMPLETE: {
      // The other phases set the offset to 0, so a non-zero one means that a verify phase ran. A
      // completion without it only extends the message and reports nothing to the owner.
      const bool verified = ProgressOffset != 0;
      uint8_t outcome = 0;
      if (verified) {
        if (DownloadResult != 0) {
          MessageLabel->SetText("Download error " + std::to_string(DownloadResult));
          outcome = 4;
        } else {
          MessageLabel->SetText("Device updated successfully");
        }
      } else {
        MessageLabel->SetText(MessageLabel->Caption() + " - completed");
      }
      CancelButton->SetText("Close");
      ConfirmButton->SetVisible(false);
      if (verified) Finished(outcome);
      return;
    }
    case usb::WM_DFU_ERROR:
      // The download failed: the owner hears of it here, as it would of a
      // cancel; the device stays in its boot loader.
      MessageLabel->SetText(MessageLabel->Caption() + " - error");
      Finished(4);
      return;
    default:
      ui::TForm::WndProc(msg);
  }
}

void TDFUForm::CancelButtonClick() {
  MessageLabel->SetText("Please wait - cancelling");
  Timer.SetEnabled(false);
  // The index is still -1 when no device was found or the library never initialised, so DFULibrary
  // is not touched in those cases.
  if (DFUindex >= 0) {
    usb::tDFUDeviceInfo info;
    usb::tDFUHandle handle = nullptr;
    if (DFULibrary->DeviceOpen(DFUindex, info, handle) == usb::kDFUOk) DFULibrary->DeviceClose(handle, true);
  }
  Finished(4);
}
