// A DFU library with scripted devices behind its calls, for the USB
// firmware window: no DFU device or USB gadget exists here. Each device
// says its IDs and strings; a download posts the messages a real transfer
// posts, as the script gives them, and returns the script's result.
#pragma once

#include <functional>
#include <vector>

#include "platform/usb/DFU.h"

namespace upgradetest {

struct tScriptedDevice {
  uint16_t Vendor = 0x1CBE, Product = 0x00FF;
  std::string Name = "Local IO", Maker = "Kelvra", Serial = "0001";
  bool Opens = true;
};

class tScriptedDFU : public usb::tDFULibrary {
 public:
  std::vector<tScriptedDevice> Devices;
  bool InitOk = true;
  // What a download posts: (message, WParam) in order, and its result.
  std::vector<std::pair<sys::UINT, sys::WPARAM>> DownloadMessages;
  int DownloadResult = 0;
  // Failing the download's open only (the search's opens succeed).
  bool DownloadOpenFails = false;
  // Inspection.
  int Opens = 0, Downloads = 0, ResetCloses = 0, PlainCloses = 0;
  std::vector<uint8_t> Downloaded;
  bool Downloading = false;

  int Init() override { return InitOk ? 0 : usb::kDFUNotInitialised; }
  int DeviceOpen(int index, usb::tDFUDeviceInfo& info, usb::tDFUHandle& handle) override {
    if (index < 0 || index >= static_cast<int>(Devices.size())) return usb::kDFUDeviceNotFound;
    if (!Devices[size_t(index)].Opens || (Downloading && DownloadOpenFails)) return usb::kDFUCannotOpen;
    ++Opens;
    info = {Devices[size_t(index)].Vendor, Devices[size_t(index)].Product, 1, 2, 3};
    handle = &Devices[size_t(index)];
    return 0;
  }
  int DeviceASCIIStringGet(usb::tDFUHandle handle, uint8_t index, std::string& text) override {
    auto* d = static_cast<tScriptedDevice*>(handle);
    text = index == 1 ? d->Name : index == 2 ? d->Maker : d->Serial;
    return 0;
  }
  int IsValidImage(usb::tDFUHandle handle, const std::vector<uint8_t>& image, bool& valid) override {
    auto* d = static_cast<tScriptedDevice*>(handle);
    usb::tDFUSuffix s;
    valid = usb::ReadDFUSuffix(image, s) && s.Vendor == d->Vendor && s.Product == d->Product;
    return 0;
  }
  int Download(usb::tDFUHandle, const std::vector<uint8_t>& image, bool, bool, sys::HWND notify) override {
    ++Downloads;
    Downloaded = image;
    for (const auto& [msg, wp] : DownloadMessages) sys::PostMessage(notify, msg, wp, 0);
    return DownloadResult;
  }
  int DeviceClose(usb::tDFUHandle, bool reset) override {
    ++(reset ? ResetCloses : PlainCloses);
    if (reset && OnReset) OnReset();
    return 0;
  }
  // The device restarted out of DFU mode (its program runs again).
  std::function<void()> OnReset;
};

// An image with a DFU suffix for the IDs (CRC right).
// Text, when given, lies at byte 20 of the payload.
inline std::vector<uint8_t> DFUImage(size_t payload, uint16_t vendor = 0x1CBE, uint16_t product = 0x00FF,
                                     const std::string& text = "") {
  std::vector<uint8_t> image(payload);
  for (size_t i = 0; i < payload; ++i) image[i] = static_cast<uint8_t>(i * 3);
  std::copy(text.begin(), text.end(), image.begin() + 20);
  const uint8_t suffix[12] = {0xFF, 0xFF, uint8_t(product), uint8_t(product >> 8), uint8_t(vendor), uint8_t(vendor >> 8),
                              0x00, 0x01, 'U', 'F', 'D', 16};
  image.insert(image.end(), suffix, suffix + 12);
  const uint32_t crc = usb::DFUCrc(image.data(), image.size());
  for (int b = 0; b < 4; ++b) image.push_back(static_cast<uint8_t>(crc >> (8 * b)));
  return image;
}

}  // namespace upgradetest
