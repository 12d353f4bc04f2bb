// The engine host board's controller as the console meets it on the USB
// serial port (115200 baud): it answers every are-you-there with one of its
// own, a status request with its identity and versions, an engine reset
// with the FPGAs that came up, the recovery-state request with its state,
// keeps the UDP/TCP choice, the sync source and the clock it was given,
// follows the file-update packets of an image, and refuses a damaged
// message with an error message. It can be made to fall silent (the board
// gone) and to answer again.
//
// It knows nothing of the channel: a transport feeds it the console's bytes
// and carries TakeOutput back. Written from the wire format alone; it
// shares no code with the console side. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hostboardsim {

struct THostBoardConfig {
  uint8_t DeviceID = 7;
  uint8_t FirmwareVersion = 12;
  std::string FPGAVersion = "ABCDEFGHIJ";  // data bytes 2 to 11 of the status
  uint16_t RecoveryState = 0x0102;
  uint8_t ResetRunning = 7;  // FPGAs that come up after an engine reset
  bool Answer = true;        // false: the board is gone
  // Engine part updates (HostBoardSimUpdate.cpp): an engine FPGA whose
  // upgrade (63) reports an error instead of its number (0 none), that
  // error, and the USB audio upgrade's result (41; 1 is success).
  uint8_t FailingFPGA = 0;
  uint8_t FPGAError = 0xE1;
  uint8_t XMOSResult = 1;
};

// One message the console sent: header and data (checksum checked).
struct THostMessage {
  uint8_t Header = 0;
  std::vector<uint8_t> Data;
};

std::vector<uint8_t> HostFrame(uint8_t header, const std::vector<uint8_t>& data);

class THostBoardSim {
public:
  explicit THostBoardSim(THostBoardConfig config = THostBoardConfig());

  // ---- Transport side ----
  void Feed(const uint8_t* data, size_t count);
  void TakeOutput(std::vector<uint8_t>& out);

  // ---- Inspection ----
  std::vector<THostMessage> Received();
  size_t Count(uint8_t header);
  bool UseTCP();
  int ChecksumErrors();
  std::vector<uint8_t> UpdateImage();  // the file-update bytes received
  bool UpdateVerified();               // end packet matched the image's sum
  bool WaitFor(const std::function<bool()>& condition, uint32_t timeoutMs);

  // ---- Behaviour ----
  void SetConfig(const THostBoardConfig& config);
  void SetAnswer(bool answer);
  void Send(uint8_t header, const std::vector<uint8_t>& data);
  void SendRaw(const std::vector<uint8_t>& bytes);

private:
  void Act(const THostMessage& m);
  // The engine part updates; false for any other message.
  bool ActEngineUpdate(const THostMessage& m);
  void Emit(const std::vector<uint8_t>& bytes);

  std::mutex lock_;
  std::condition_variable changed_;
  THostBoardConfig config_;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> output_;
  std::vector<THostMessage> received_;
  bool useTCP_ = false;
  int checksumErrors_ = 0;
  std::vector<uint8_t> update_;
  uint32_t updatePackets_ = 0;
  bool updateVerified_ = false;
};

}  // namespace hostboardsim
