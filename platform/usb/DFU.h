// USB device firmware upgrade (DFU 1.1) in the shape of the outside DFU
// library the upgrade program links against: open a DFU device by index,
// read its string descriptors, check an image's DFU suffix against it, and
// download an image with read-back verification while reporting each phase
// and its progress as the library's window messages.
//
// tDFULibrary is the library's calls; LibUsbDFU() gives the one built on
// libusb-1.0. Download runs on the caller's thread (the GUI thread) and
// posts its messages to the window given; it returns when the transfer has
// ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"

namespace usb {

// Result codes of the calls (0 success).
constexpr int kDFUOk = 0;
constexpr int kDFUNotInitialised = -1;
constexpr int kDFUDeviceNotFound = -2;
constexpr int kDFUCannotOpen = -3;
constexpr int kDFUTransferError = -4;
constexpr int kDFUVerifyError = -5;
constexpr int kDFUBadImage = -6;

// Messages posted to the notified window during a download.
constexpr sys::UINT WM_DFU_DOWNLOAD = 0x0600;  // WParam: amount to download
constexpr sys::UINT WM_DFU_UPLOAD = 0x0601;    // WParam: amount to read back
constexpr sys::UINT WM_DFU_VERIFY = 0x0602;    // WParam: amount to verify
constexpr sys::UINT WM_DFU_ERASE = 0x0603;     // WParam: amount to erase
constexpr sys::UINT WM_DFU_COMPLETE = 0x0604;
constexpr sys::UINT WM_DFU_ERROR = 0x0605;
constexpr sys::UINT WM_DFU_PROGRESS = 0x0606;  // WParam: amount done in the phase

struct tDFUDeviceInfo {
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  uint8_t ProductString = 0;  // string descriptor indices
  uint8_t ManufacturerString = 0;
  uint8_t SerialString = 0;
};

using tDFUHandle = void*;

class tDFULibrary {
 public:
  virtual ~tDFULibrary() = default;
  virtual int Init() = 0;
  // Opens the index-th DFU device (counting only devices with a DFU
  // interface); kDFUDeviceNotFound past the last.
  virtual int DeviceOpen(int index, tDFUDeviceInfo& info, tDFUHandle& handle) = 0;
  virtual int DeviceASCIIStringGet(tDFUHandle handle, uint8_t index, std::string& text) = 0;
  // Valid when the image ends in a DFU suffix whose vendor and product IDs
  // are the device's (0xFFFF matches any) and whose CRC holds.
  virtual int IsValidImage(tDFUHandle handle, const std::vector<uint8_t>& image, bool& valid) = 0;
  virtual int Download(tDFUHandle handle, const std::vector<uint8_t>& image, bool verify, bool ignoreIDs,
                       sys::HWND notify) = 0;
  virtual int DeviceClose(tDFUHandle handle, bool reset) = 0;
};

// The library on libusb-1.0 (one instance per caller).
std::unique_ptr<tDFULibrary> LibUsbDFU();

// The DFU suffix of an image: the last 16 bytes (device, product and vendor
// IDs, DFU version, "UFD", its length and the CRC-32 of everything before
// the CRC). False when there is none or the CRC is wrong.
struct tDFUSuffix {
  uint16_t Device = 0, Product = 0, Vendor = 0, DFUVersion = 0;
};
bool ReadDFUSuffix(const std::vector<uint8_t>& image, tDFUSuffix& suffix);
// The image as sent: without its suffix.
size_t DFUPayloadSize(const std::vector<uint8_t>& image);
// The suffix's CRC (the reflected CRC-32 without the final inversion that
// DFU 1.1 uses).
uint32_t DFUCrc(const uint8_t* data, size_t count);

}  // namespace usb
