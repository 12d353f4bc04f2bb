/*
 * Finds USB devices with a DFU interface through libusb, checks an image's suffix against them and
 * writes the image to the device, with a read-back on request. Init must succeed before
 * DeviceOpen, which allocates the record that later calls receive as their handle and that
 * DeviceClose frees. A download claims the interface, sends numbered blocks, polls the status
 * after each one and finishes with an empty block. The suffix functions hold no state and decide
 * both whether an image fits and how many of its bytes are sent.
 */
#include "platform/usb/DFU.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstring>

#include "platform/sys/Sys.h"

namespace usb {

// Works bit by bit, low bit first. When the low bit is 1, 0u - 1 gives the mask 0xFFFFFFFF and the
// polynomial is applied; when it is 0, the mask is 0 and the value is only shifted. A count of 0
// returns the start value 0xFFFFFFFF.
uint32_t DFUCrc(const uint8_t* data, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

bool ReadDFUSuffix(const std::vector<uint8_t>& image, tDFUSuffix& suffix) {
  if (image.size() < 16) return false;
  const uint8_t* s = image.data() + image.size() - 16;
  // The length byte may exceed 16 but not fall below it, because the fields are read from the last
  // 16 bytes whatever it says.
  if (s[8] != 'U' || s[9] != 'F' || s[10] != 'D' || s[11] < 16) return false;
  const uint32_t crc = uint32_t(s[12]) | uint32_t(s[13]) << 8 | uint32_t(s[14]) << 16 | uint32_t(s[15]) << 24;
  // The sum covers all but the last four bytes, so it protects the IDs and the length byte too.
  // suffix is filled only after this check, so a failed call leaves it as it was.
  if (DFUCrc(image.data(), image.size() - 4) != crc) return false;
  suffix.Device = uint16_t(s[0] | s[1] << 8);
  suffix.Product = uint16_t(s[2] | s[3] << 8);
  suffix.Vendor = uint16_t(s[4] | s[5] << 8);
  suffix.DFUVersion = uint16_t(s[6] | s[7] << 8);
  return true;
}

size_t DFUPayloadSize(const std::vector<uint8_t>& image) {
  tDFUSuffix s;
  if (!ReadDFUSuffix(image, s)) return image.size();
  // Size - 5 is the length byte that ReadDFUSuffix sees as s[11], since 16 - 11 = 5. A 1016-byte
  // image with length 16 leaves 1000 bytes to send.
  return image.size() - image[image.size() - 5];
}

namespace {

constexpr uint8_t kDnload = 1, kUpload = 2, kGetStatus = 3, kClrStatus = 4;
constexpr uint8_t kStateIdle = 2, kStateDnloadIdle = 5, kStateManifest = 7, kStateError = 10;

struct tOpenDevice {
  libusb_device_handle* Handle = nullptr;
  uint8_t Interface = 0;
  uint16_t TransferSize = 1024;
  tDFUDeviceInfo Info;
};

class tLibUsbDFU : public tDFULibrary {
 public:
  // Handles from DeviceOpen must be closed before this runs, because libusb needs the context for
  // as long as a device is open.
  ~tLibUsbDFU() override {
    if (context_) libusb_exit(context_);
  }
  int Init() override {
    if (context_) return kDFUOk;
    return libusb_init(&context_) == 0 ? kDFUOk : kDFUNotInitialised;
  }

  int DeviceOpen(int index, tDFUDeviceInfo& info, tDFUHandle& handle) override {
    if (!context_) return kDFUNotInitialised;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context_, &list);
    if (n < 0) return kDFUDeviceNotFound;
    int seen = 0, result = kDFUDeviceNotFound;
    for (ssize_t i = 0; i < n && result == kDFUDeviceNotFound; ++i) {
      uint8_t iface = 0;
      uint16_t transfer = 1024;
      if (!DFUInterface(list[i], iface, transfer)) continue;
      // For index 1, the first DFU device compares 0 with 1 and is passed over; the second
      // compares 1 with 1 and is opened.
      if (seen++ != index) continue;
      libusb_device_descriptor d{};
      libusb_get_device_descriptor(list[i], &d);
      auto* open = new tOpenDevice;
      if (libusb_open(list[i], &open->Handle) != 0) {
        delete open;
        result = kDFUCannotOpen;
        break;
      }
      open->Interface = iface;
      open->TransferSize = transfer;
      open->Info = {d.idVendor, d.idProduct, d.iProduct, d.iManufacturer, d.iSerialNumber};
      info = open->Info;
      handle = open;
      result = kDFUOk;
    }
    // The 1 also drops the list's references to the devices. The opened device stays alive through
    // its own handle.
    libusb_free_device_list(list, 1);
    return result;
  }

  int DeviceASCIIStringGet(tDFUHandle handle, uint8_t index, std::string& text) override {
    auto* d = static_cast<tOpenDevice*>(handle);
    unsigned char buffer[256] = {};
    const int n = libusb_get_string_descriptor_ascii(d->Handle, index, buffer, sizeof buffer);
    if (n < 0) return kDFUTransferError;
    text.assign(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    return kDFUOk;
  }

  int IsValidImage(tDFUHandle handle, const std::vector<uint8_t>& image, bool& valid) override {
    auto* d = static_cast<tOpenDevice*>(handle);
    tDFUSuffix s;
    valid = ReadDFUSuffix(image, s) && (s.Vendor == 0xFFFF || s.Vendor == d->Info.VendorID) &&
            (s.Product == 0xFFFF || s.Product == d->Info.ProductID);
    return kDFUOk;
  }

  int Download(tDFUHandle handle, const std::vector<uint8_t>& image, bool verify, bool ignoreIDs,
               sys::HWND notify) override {
    auto* d = static_cast<tOpenDevice*>(handle);
    // With ignoreIDs the whole suffix check is skipped, CRC included, so an image without a valid
    // suffix is sent in full.
    bool valid = ignoreIDs;
    if (!valid) IsValidImage(handle, image, valid);
    if (!valid) return Fail(notify, kDFUBadImage);
    if (libusb_claim_interface(d->Handle, d->Interface) != 0) return Fail(notify, kDFUCannotOpen);
    const size_t size = DFUPayloadSize(image);
    sys::PostMessage(notify, WM_DFU_DOWNLOAD, size, 0);
    uint16_t block = 0;
    for (size_t at = 0; at < size; at += d->TransferSize, ++block) {
      // The last block may be short: 2500 bytes at a transfer size of 1024 go as 1024, 1024 and
      // 452, numbered 0 to 2.
      const size_t n = std::min<size_t>(d->TransferSize, size - at);
      if (!Control(d, kDnload, block, const_cast<uint8_t*>(image.data() + at), n, false) || !WaitIdle(d, kStateDnloadIdle))
        return Release(d, Fail(notify, kDFUTransferError));
      sys::PostMessage(notify, WM_DFU_PROGRESS, at + n, 0);
    }
    // The empty block takes the number after the last data block and tells the device that the
    // image is complete.
    if (!Control(d, kDnload, block, nullptr, 0, false) || !WaitIdle(d, kStateIdle))
      return Release(d, Fail(notify, kDFUTransferError));
    if (verify) {
      sys::PostMessage(notify, WM_DFU_VERIFY, size, 0);
      std::vector<uint8_t> back(d->TransferSize);
      size_t at = 0;
      for (uint16_t b = 0; at < size; ++b) {
        const int got = ControlIn(d, kUpload, b, back.data(), d->TransferSize);
        // A failed or empty read ends the loop, and the check after it then reports a verify
        // error, not a transfer error.
        if (got <= 0) break;
        const size_t n = std::min<size_t>(static_cast<size_t>(got), size - at);
        if (std::memcmp(back.data(), image.data() + at, n) != 0) return Release(d, Fail(notify, kDFUVerifyError));
        at += n;
        sys::PostMessage(notify, WM_DFU_PROGRESS, at, 0);
      }
      if (at < size) return Release(d, Fail(notify, kDFUVerifyError));
    }
    sys::PostMessage(notify, WM_DFU_COMPLETE, 0, 0);
    return Release(d, kDFUOk);
  }

  int DeviceClose(tDFUHandle handle, bool reset) override {
    auto* d = static_cast<tOpenDevice*>(handle);
    if (!d) return kDFUOk;
    if (reset) libusb_reset_device(d->Handle);
    libusb_close(d->Handle);
    delete d;
    return kDFUOk;
  }

 private:
  static bool DFUInterface(libusb_device* dev, uint8_t& iface, uint16_t& transfer) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(dev, &config) != 0 || !config) return false;
    bool found = false;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
      for (int a = 0; a < config->interface[i].num_altsetting && !found; ++a) {
        const libusb_interface_descriptor& alt = config->interface[i].altsetting[a];
        if (alt.bInterfaceClass != 0xFE || alt.bInterfaceSubClass != 0x01) continue;
        found = true;
        // transfer keeps the caller's 1024 unless a functional descriptor is found below. A
        // descriptor with length 0 moves the scan on by one byte, so the scan still ends.
        iface = alt.bInterfaceNumber;
        // The functional descriptor gives the transfer size.
        for (int x = 0; x + 7 <= alt.extra_length; x += alt.extra[x] ? alt.extra[x] : 1)
          if (alt.extra[x + 1] == 0x21) transfer = uint16_t(alt.extra[x + 5] | alt.extra[x + 6] << 8);
      }
    }
    libusb_free_config_descriptor(config);
    // Download steps by the transfer size, so with 0 it would never advance; such a device is not
    // counted.
    return found && transfer > 0;
  }
  static bool Control(tOpenDevice* d, uint8_t request, uint16_t value, uint8_t* data, size_t n, bool) {
    return libusb_control_transfer(d->Handle, 0x21, request, value, d->Interface, data, static_cast<uint16_t>(n), 5000) ==
           static_cast<int>(n);
  }
  static int ControlIn(tOpenDevice* d, uint8_t request, uint16_t value, uint8_t* data, size_t n) {
    return libusb_control_transfer(d->Handle, 0xA1, request, value, d->Interface, data, static_cast<uint16_t>(n), 5000);
  }
  // Polls the status until the device reaches the state (or idle after a
  // manifest); false on an error state.
  static bool WaitIdle(tOpenDevice* d, uint8_t wanted) {
    for (int tries = 0; tries < 1000; ++tries) {
      uint8_t status[6] = {};
      if (ControlIn(d, kGetStatus, 0, status, 6) != 6) return false;
      const uint8_t state = status[4];
      if (state == kStateError || status[0] != 0) {
        // Clears the error on the device, so that a later attempt does not start in the error
        // state.
        ControlIn(d, kClrStatus, 0, nullptr, 0);
        return false;
      }
      if (state == wanted || (wanted == kStateIdle && state == kStateManifest)) return true;
      // The device names its own delay in three bytes, low byte first: 10, 1, 0 means 10 + 256 =
      // 266. The minimum of 1 keeps the loop from polling without a pause.
      sys::Sleep(std::max<uint32_t>(1, uint32_t(status[1] | status[2] << 8 | status[3] << 16)));
    }
    return false;
  }
  static int Fail(sys::HWND notify, int code) {
    sys::PostMessage(notify, WM_DFU_ERROR, 0, 0);
    return code;
  }
  // The code argument is evaluated first, so with Release(d, Fail(...)) the error message is
  // posted before the interface is released.
  static int Release(tOpenDevice* d, int code) {
    libusb_release_interface(d->Handle, d->Interface);
    return code;
  }

  libusb_context* context_ = nullptr;
};

}  // namespace

std::unique_ptr<tDFULibrary> LibUsbDFU() { return std::make_unique<tLibUsbDFU>(); }

}  // namespace usb
