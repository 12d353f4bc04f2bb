// Sends one whole file to a work-surface board over that board's surface
// serial port, in numbered packets that the board acknowledges one by one:
// a start packet with the packet count, data packets of up to 248 file
// bytes, an end packet with the 16-bit sum of the file. Progress, log lines
// and the end of the transfer are reported through three events.
//
// GUI thread only: StartTransfer, ReceiveAcknowledgment, Abort, the
// response timer (a form timer of the creating thread) and every event.
// The object is done after its finished event; the owner may free it there
// (nothing of the object is touched after the event returns).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sys {
class TTimer;
}

using tLoggingProcedure = std::function<void(const std::string&)>;
using tFinishedProcedure = std::function<void(int32_t status, const std::string& text)>;
using tProgressProcedure = std::function<void(float percent)>;

// Finished status codes.
constexpr int32_t kTransferSuccess = 0;
constexpr int32_t kTransferFileEmpty = 1;
constexpr int32_t kTransferNoResponse = 2;
constexpr int32_t kTransferRefused = 3;
constexpr int32_t kTransferAborted = 4;

constexpr int kTransferPacketBytes = 248;

// The packets' payloads (byte 0 is the low byte of the message ID; numbers
// big-endian). Plain builders, for the transferer and the board simulator.
std::string FileTransferStartPacket(uint32_t messageID, uint32_t packetCount, const std::string& optionalText);
std::string FileTransferDataPacket(uint32_t messageID, uint32_t index, const std::string& bytes);
std::string FileTransferEndPacket(uint32_t messageID, uint16_t sum);
// The 16-bit sum of every byte, wrapping.
uint16_t FileTransferSum(const std::string& bytes);

class tFileTransferer {
 public:
  // Sends one payload as a surface message to a port; the default is the
  // surface link's SendSurfaceMessage.
  using tSender = std::function<bool(int port, const std::string& payload)>;

  explicit tFileTransferer(tSender sender = {});
  ~tFileTransferer();
  tFileTransferer(const tFileTransferer&) = delete;
  tFileTransferer& operator=(const tFileTransferer&) = delete;

  // Reads the whole file (a file that cannot be read raises
  // sys::EInOutError) and sends the start packet. An empty file finishes at
  // once with status 1 and gives false.
  bool StartTransfer(uint8_t port, const std::string& fileName, const std::string& optionalText, int32_t messageID);
  // One answer from the board (a surface message payload): ignored unless
  // its code is the message ID; otherwise acknowledges or refuses the
  // pending packet and sends the next one (or the same one again).
  void ReceiveAcknowledgment(const std::string& answer);
  // Finishes with status 4.
  void Abort();

  tLoggingProcedure LoggingEvent;
  tFinishedProcedure FinishedEvent;
  tProgressProcedure ProgressEvent;
  std::string Name;
  // How long an answer may take before the pending packet is resent; tests
  // shorten it.
  uint32_t ResponseTimeoutMs = 1000;

  // Inspection.
  int32_t PacketNo() const { return packetNo; }
  int32_t NumOfPackets() const { return numOfPackets; }
  int32_t Resends() const { return ResendAttempts; }

 private:
  void SendPending();
  void ResponseTimeout();
  void Finish(int32_t status, const std::string& text);
  void Log(const std::string& text);

  tSender sender_;
  int32_t Message_ID = 11;
  std::string optionalMessage;
  uint8_t destPort = 0;
  std::string fileData;
  int32_t fileLength = 0;
  int32_t numOfPackets = 0;
  int32_t packetNo = -1;
  int32_t ResendAttempts = 0;
  bool finished_ = false;
  std::unique_ptr<sys::TTimer> waitResponseTimer;
};
