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
  // What the bench reads and sets (HostBoardSimBench.cpp).
  uint8_t Temperature = 41;
  uint8_t IPAddress[4] = {192, 168, 1, 201};  // network order
  uint8_t SubnetMask[4] = {255, 255, 255, 0};
  uint8_t FailingFPGA = 0;  // an engine FPGA whose upgrade reports an error; 0 none
  uint8_t FPGAError = 0xE1;
  uint8_t XMOSResult = 1;   // 1 = success, else an error code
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
  // Runs (under the simulator's lock, so it only signals) when the console
  // asks the board to restart: the board then drops off the USB bus and
  // comes back, which the transport's owner plays.
  void SetOnRestart(std::function<void()> onRestart);
  size_t Restarts();
  // The clock the console last set (century, year, month, day, hour,
  // minute, second); empty before.
  std::vector<uint8_t> DateTime();

private:
  void Act(const THostMessage& m);
  // The bench's headers; false for a header it does not know.
  bool ActBench(const THostMessage& m);
  void EmitStatusExtras();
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
  std::function<void()> onRestart_;
  size_t restarts_ = 0;
  std::vector<uint8_t> dateTime_;
};

}  // namespace hostboardsim
