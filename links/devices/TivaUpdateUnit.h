// The two firmware updaters of the device links.
//
// tTivaUpdater replaces a card microcontroller's code through its ROM serial
// boot loader (the published TI serial flash loader protocol): auto-baud or
// ping, Download (address 0 and size), Send Data packets of up to 240 image
// bytes each followed by Get Status, then Reset. The owner polls it once per
// quarter-frame tick; it takes at most one reply byte per poll (a status
// packet is read whole) and keeps the loader's packets at least 10 ms apart.
//
// tTivaFileUpdater sends an image to a running device application in
// numbered 128-byte packets inside the device's own messages (start, data,
// end) and follows the device's acknowledgements.
//
// Both refuse an image that the device could not take before a byte is
// sent (CheckLoaderImage, CheckUpdateImage). Both run on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class tTivaMessenger;

enum tTivaUpdateError : int {
  tu_Ack = 0,
  tu_LengthError = 1,
  tu_ChecksumError = 2,
  tu_SizeError = 3,
  tu_FlashError = 4,
  tu_SequenceError = 5,
};

// Progress 0 to 1 and the result; tu_Ack while all is well. A loader abort
// gives its status less 64 (never tu_Ack).
using tTivaUpdateEvent = std::function<void(float Progress, tTivaUpdateError AckCode)>;
// Sends one device message (header byte, then the packet).
using tTivaSendEvent = std::function<void(const std::string& aMessage)>;

enum tTivaUpdateState { ts_NoAck, ts_WaitAck, ts_WaitReply, ts_Error };

// Reads a whole image file; false when it cannot be read.
bool ReadImageFile(const std::string& path, std::vector<uint8_t>& image);
// Why a boot-loader image cannot be flashed ("" when it can): empty, larger
// than the microcontroller's flash, or without the vector table a code
// image starts with (a stack pointer in RAM, a Thumb reset address inside
// the image).
std::string CheckLoaderImage(const std::vector<uint8_t>& image);
// Why a file-update image cannot be sent ("" when it can): empty, or more
// packets than a 16-bit packet number counts.
std::string CheckUpdateImage(const std::vector<uint8_t>& image);

// The flash of the cards' microcontrollers.
constexpr uint32_t kTivaFlashBytes = 256 * 1024;
// The loader must not receive packets closer together than this.
constexpr uint32_t kTivaPacketSpacingUs = 10000;
// Polls without a reply byte before the updater acts (about a second).
constexpr int kTivaTimeoutPolls = 100;
constexpr int kTivaMaxRetries = 6;
constexpr int kTivaMaxData = 240;

class tTivaUpdater {
public:
  // Takes the image (checked by the caller) and at once sends the auto-baud
  // bytes (UseAutoBaud) or a ping. The messenger is held, never owned.
  tTivaUpdater(tTivaMessenger* messenger, bool UseAutoBaud, std::vector<uint8_t> image);
  tTivaUpdater(const tTivaUpdater&) = delete;
  tTivaUpdater& operator=(const tTivaUpdater&) = delete;

  // Once per service tick. After an abort it does nothing more: the abort
  // has been reported once and the updater waits in ts_Error for its owner.
  void PollTimerEvent();
  void ReceiveReply(uint8_t b);
  void SendPacket(uint8_t command, const uint8_t* data, int length);
  void SendCommand(uint8_t command) { SendPacket(command, nullptr, 0); }
  void SendAutoBaud();
  void StartDownload();
  void ContinueDownload();
  void FinishDownload();
  void ReceiveAck();
  void ReceiveNak();
  void ReceiveStatus(uint8_t status);
  // Stores the status, drops the image, enters ts_Error and reports.
  void Abort(uint8_t status);
  void ReportProgress();
  std::string StatusDescription() const { return StatusText(RxStatus); }
  static std::string StatusText(uint8_t status);

  // ---- Inspection ----
  tTivaUpdateState State() const { return State_; }
  uint8_t RxStatus = 0;
  uint32_t BinSize = 0;
  uint32_t BinSent = 0;
  int RetryCount = 0;
  int TimeoutCount = 0;
  int PacketsSent() const { return packetsSent_; }

  tTivaUpdateEvent fOnProgress;
  // Raised once, when the loader acknowledged the final Reset.
  tTivaUpdateEvent fOnFinished;

private:
  void Transmit(const uint8_t* bytes, int count);
  void CollectStatus();

  tTivaMessenger* Messenger;
  std::vector<uint8_t> BinFile;
  uint8_t RxBuffer[8] = {};
  int RxBufferIndex = 0;
  uint8_t TxBuffer[3 + kTivaMaxData] = {};
  int TxLength = 0;
  uint8_t TxHeader = 0;
  tTivaUpdateState State_ = ts_NoAck;
  bool UseAutoBaud;
  uint64_t lastPacketUs_ = 0;
  int packetsSent_ = 0;
};

class tTivaFileUpdater {
public:
  // Takes the image (checked by the caller) and sends the start packet.
  tTivaFileUpdater(int aUpdateHeader, std::vector<uint8_t> image, tTivaSendEvent onSend);
  tTivaFileUpdater(const tTivaFileUpdater&) = delete;
  tTivaFileUpdater& operator=(const tTivaFileUpdater&) = delete;

  void Start();
  void Continue();
  void Finish();
  void Abort(tTivaUpdateError error, const std::string& reason);
  void SendPacket(const std::string& packet);
  // A device message (header byte first); others than UpdateHeader's are
  // ignored.
  void ReceiveMessage(const std::string& message);
  static std::string ErrorName(int error);

  const int UpdateHeader;
  uint32_t Checksum = 0;
  uint32_t PacketCount = 0;
  uint32_t PacketNumber = 0;

  tTivaUpdateEvent fOnUpdatePacket;
  tTivaUpdateEvent fOnUpdateFinished;
  tTivaUpdateEvent fOnEraseProgress;

private:
  float Fraction() const { return PacketCount ? static_cast<float>(PacketNumber) / PacketCount : 0.0f; }
  std::vector<uint8_t> CodeFile;
  tTivaSendEvent fOnSend;
};
