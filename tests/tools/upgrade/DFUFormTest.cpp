// The local IO USB firmware window: the search's texts, the phases and the
// progress bar of a download with verification, and each outcome reported
// to the owner. The device is scripted behind the DFU library's calls.
#include <gtest/gtest.h>

#include "ScriptedDFU.h"
#include "UpgradeTestFiles.h"
#include "platform/sys/Messages.h"
#include "tools/upgrade/DFUunit.h"

namespace {

using upgradetest::DFUImage;
using upgradetest::tProgramFolder;
using upgradetest::tScriptedDevice;
using upgradetest::tScriptedDFU;

// Gives each test its own folder, scripted library and form. The form is built only in Open, so a
// test must script Library first. Outcomes records what the form reports to its owner, as code and
// progress pairs: in these tests 0 is success and 4 covers failure and cancel.
struct tDFURig {
  tProgramFolder Folder;
  tScriptedDFU Library;
  std::string Image;
  std::vector<std::pair<int, float>> Outcomes;
  std::unique_ptr<TDFUForm> Form;
  tDFURig() { DFULibrary = &Library; }
  // Members are destroyed after this body has run, so without the explicit reset the form would go
  // away with DFULibrary already null.
  ~tDFURig() {
    Form.reset();
    DFULibrary = nullptr;
  }
  // The callback is attached after construction, so Outcomes holds only what is reported from then
  // on.
  void Open(const std::vector<uint8_t>& image = DFUImage(1000)) {
    Image = Folder.Write("LocalIO/Tr3_kelvra_local_io_mk2.dfu", std::string(image.begin(), image.end()));
    Form = std::make_unique<TDFUForm>(nullptr, Image);
    Form->fOnUpdateFinished = [this](uint8_t code, float progress) { Outcomes.emplace_back(code, progress); };
  }
  std::string Label() const { return Form->MessageLabel->Caption(); }
};

// Index and readiness are separate results: a missing or incompatible file still leaves DFUindex
// at 0, because the device itself was found. An empty inner brace is a default scripted device,
// which the search accepts; 0x1234 as vendor is passed over.
TEST(DFUForm, SearchTexts) {
  const struct {
    std::vector<tScriptedDevice> Devices;
    bool WriteFile;
    std::vector<uint8_t> Image;
    const char* Label;
    int Index;
  } cases[] = {
      {{}, true, DFUImage(100), "No USB DFU devices found", -1},
      {{{0x1234, 0x00FF}}, true, DFUImage(100), "No USB DFU devices found", -1},
      {{{}}, false, DFUImage(100), "File Tr3_kelvra_local_io_mk2.dfu not found in local folder", 0},
      {{{}}, true, DFUImage(100, 0x1CBE, 0x0001), "File Tr3_kelvra_local_io_mk2.dfu is not compatible with this device", 0},
      {{{}}, true, DFUImage(100), "Please confirm you want to update this device", 0},
  };
  for (const auto& c : cases) {
    tDFURig rig;
    rig.Library.Devices = c.Devices;
    rig.Open(c.Image);
    // Removed after the form exists but before the search runs, which shows that the file is
    // looked for during TimerEvent.
    if (!c.WriteFile) std::remove(rig.Image.c_str());
    const bool ready = rig.Form->TimerEvent();
    EXPECT_EQ(rig.Label(), c.Label);
    EXPECT_EQ(rig.Form->DFUindex, c.Index);
    EXPECT_EQ(ready, c.Index == 0 && std::string(c.Label).rfind("Please confirm", 0) == 0);
    EXPECT_EQ(rig.Form->ConfirmButton->Enabled(), ready);
    // The timer keeps running until everything is ready, so a device plugged in later can still be
    // picked up by another TimerEvent.
    EXPECT_EQ(rig.Form->Timer.Enabled(), !ready);
  }
}

// The device between the two matches has other IDs and leaves no entry in the memo. Entries are
// parted by a line break, with none after the last.
TEST(DFUForm, TwoDevicesTheFirstIsUsedAndTheMemoListsBoth) {
  tDFURig rig;
  rig.Library.Devices = {{0x1CBE, 0x00FF, "IO A", "Kelvra", "11"}, {0x0001, 0x0002}, {0x1CBE, 0x00FF, "IO B", "Kelvra", "22"}};
  rig.Open();
  rig.Form->TimerEvent();
  EXPECT_EQ(rig.Form->DFUindex, 0);
  EXPECT_EQ(rig.Form->DetailsMemo->Caption(),
            "Device found:   Vendor ID: 0x1cbe\r\nDevice Name:   IO A\r\nManufacturer:  Kelvra\r\nSerial Number:  11\r\n"
            "Device found:   Vendor ID: 0x1cbe\r\nDevice Name:   IO B\r\nManufacturer:  Kelvra\r\nSerial Number:  22");
  // Every device opened by the search (and the compatibility check) is
  // closed without a reset.
  EXPECT_EQ(rig.Library.PlainCloses, 4);
  // A reset close would restart a device out of DFU mode, so merely looking at it must not cause
  // one.
  EXPECT_EQ(rig.Library.ResetCloses, 0);
}

TEST(DFUForm, DownloadWithVerifyFillsTheBarAndReportsSuccess) {
  tDFURig rig;
  rig.Library.Devices = {{}};
  // Verification doubles the range: 1000 to download and 1000 to verify give a maximum of 2000.
  // Progress 500 in the first phase stands at 500, while progress 1000 after the verify message
  // stands at 1000 + 1000 = 2000. The completion moves nothing, so six messages leave five bar
  // entries.
  rig.Library.DownloadMessages = {{usb::WM_DFU_DOWNLOAD, 1000}, {usb::WM_DFU_PROGRESS, 500},
                                  {usb::WM_DFU_PROGRESS, 1000}, {usb::WM_DFU_VERIFY, 1000},
                                  {usb::WM_DFU_PROGRESS, 1000}, {usb::WM_DFU_COMPLETE, 0}};
  rig.Open();
  std::vector<std::pair<int, int>> bar;
  // Reads the position from the form at the moment of the call, so the form must update its bar
  // before it notifies the owner.
  rig.Form->fOnUpdateProgress = [&](uint8_t, float) { bar.emplace_back(rig.Form->ProgressPosition, rig.Form->ProgressMax); };
  ASSERT_TRUE(rig.Form->TimerEvent());
  rig.Form->ConfirmButton->Click();
  // Checked before ProcessMessages handles the queued messages, so this is the state the click
  // itself leaves behind.
  EXPECT_EQ(rig.Label(), "Please wait - downloading firmware");
  EXPECT_TRUE(rig.Form->ProgressVisible);
  sys::ProcessMessages();
  EXPECT_EQ(bar, (std::vector<std::pair<int, int>>{{0, 2000}, {500, 2000}, {1000, 2000}, {1000, 2000}, {2000, 2000}}));
  EXPECT_EQ(rig.Label(), "Device updated successfully");
  EXPECT_EQ(rig.Form->CancelButton->Caption(), "Close");
  EXPECT_FALSE(rig.Form->ConfirmButton->Visible());
  EXPECT_EQ(rig.Outcomes, (std::vector<std::pair<int, float>>{{0, 1.0f}}));
  EXPECT_EQ(rig.Library.ResetCloses, 1);  // restarted out of DFU mode
  // The whole file is handed over: 1000 bytes of payload plus the 16-byte DFU suffix.
  EXPECT_EQ(rig.Library.Downloaded.size(), 1016u);
}

// The final label and the owner's report depend on both the messages and the library's result.
// Result 5 turns a verified completion into an error. A device is closed with a reset only where
// the download was opened and returned 0, which is why the second row has a reset but no outcome.
TEST(DFUForm, Outcomes) {
  const struct {
    std::vector<std::pair<sys::UINT, sys::WPARAM>> Messages;
    int Result;
    bool OpenFails;
    const char* Label;
    std::vector<std::pair<int, float>> Outcomes;
    int ResetCloses;
  } cases[] = {
      // A verified download that the library reports failed.
      {{{usb::WM_DFU_DOWNLOAD, 10}, {usb::WM_DFU_PROGRESS, 10}, {usb::WM_DFU_VERIFY, 10}, {usb::WM_DFU_COMPLETE, 0}},
       5, false, "Download error 5", {{4, 1.0f}}, 0},
      // A completion before any verify only adds to the label.
      {{{usb::WM_DFU_ERASE, 10}, {usb::WM_DFU_COMPLETE, 0}}, 0, false, "Please wait - erasing flash - completed", {}, 1},
      // An error message ends it for the owner.
      {{{usb::WM_DFU_DOWNLOAD, 10}, {usb::WM_DFU_ERROR, 0}}, -4, false, "Please wait - downloading firmware - error", {{4, 1.0f}}, 0},
      // The device cannot be opened for the download.
      {{}, 0, true, "Open error -3", {{4, 1.0f}}, 0},
  };
  for (const auto& c : cases) {
    tDFURig rig;
    rig.Library.Devices = {{}};
    rig.Library.DownloadMessages = c.Messages;
    rig.Library.DownloadResult = c.Result;
    rig.Library.DownloadOpenFails = c.OpenFails;
    rig.Open();
    ASSERT_TRUE(rig.Form->TimerEvent());
    // Set only once TimerEvent has succeeded, so the search and the compatibility check are over
    // before the scripted open failure is wanted.
    rig.Library.Downloading = true;
    rig.Form->ConfirmButtonClick();
    sys::ProcessMessages();
    EXPECT_EQ(rig.Label(), c.Label);
    EXPECT_EQ(rig.Outcomes, c.Outcomes) << c.Label;
    EXPECT_EQ(rig.Library.ResetCloses, c.ResetCloses) << c.Label;
  }
}

TEST(DFUForm, CancelWhileSearching) {
  tDFURig rig;
  rig.Open();
  rig.Form->TimerEvent();
  // The count is taken after the search, so the later comparison shows that cancelling with no
  // device found opens nothing.
  const int opens = rig.Library.Opens;
  rig.Form->CancelButton->Click();
  EXPECT_EQ(rig.Label(), "Please wait - cancelling");
  EXPECT_EQ(rig.Outcomes, (std::vector<std::pair<int, float>>{{4, 1.0f}}));
  EXPECT_EQ(rig.Library.Opens, opens);
  // With a device found, cancel restarts it out of DFU mode.
  tDFURig found;
  // Constructing the second rig has pointed the global DFULibrary at its own library, so the first
  // form must not be driven from here on.
  found.Library.Devices = {{}};
  found.Open();
  found.Form->TimerEvent();
  found.Form->CancelButtonClick();
  EXPECT_EQ(found.Library.ResetCloses, 1);
}

// The label is checked without any TimerEvent, so the library is initialised while the form is
// being constructed. The timer stays off, and no search follows.
TEST(DFUForm, LibraryThatDoesNotStart) {
  tDFURig rig;
  rig.Library.InitOk = false;
  rig.Open();
  EXPECT_EQ(rig.Label(), "DFU library not initialised");
  EXPECT_FALSE(rig.Form->Timer.Enabled());
}

TEST(DFUSuffix, IDsAndCRC) {
  std::vector<uint8_t> image = DFUImage(64, 0x1CBE, 0x00FF);
  usb::tDFUSuffix s;
  ASSERT_TRUE(usb::ReadDFUSuffix(image, s));
  EXPECT_EQ(s.Vendor, 0x1CBE);
  EXPECT_EQ(s.Product, 0x00FF);
  EXPECT_EQ(usb::DFUPayloadSize(image), 64u);
  // Byte 3 lies in the 64-byte payload, not in the suffix, so one flipped bit there shows that the
  // CRC covers the payload too.
  image[3] ^= 1;
  EXPECT_FALSE(usb::ReadDFUSuffix(image, s));
  // Ten bytes cannot hold the 16-byte suffix, so the reader must refuse them by length.
  EXPECT_FALSE(usb::ReadDFUSuffix(std::vector<uint8_t>(10), s));
}

TEST(DFUSuffix, TheRealSearchFindsNoDeviceHere) {
  // No DFU device or USB gadget exists on this machine: the search on
  // libusb runs and finds none (or libusb has no USB at all).
  auto lib = usb::LibUsbDFU();
  if (lib->Init() != usb::kDFUOk) GTEST_SKIP() << "no USB on this machine";
  usb::tDFUDeviceInfo info;
  usb::tDFUHandle handle = nullptr;
  // Index 0 asks for the first device, so this fails on a machine that has a matching DFU device
  // attached.
  EXPECT_EQ(lib->DeviceOpen(0, info, handle), usb::kDFUDeviceNotFound);
}

}  // namespace
