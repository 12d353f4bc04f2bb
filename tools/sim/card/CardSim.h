// A card in one of the engine's card slots, as the console meets it over
// the slot's serial line: its application answers the auto-baud with the
// link byte 0xAA and the keep-alive with its status and a clear-to-send, takes network messages and sends its own,
// takes an FPGA image in numbered packets, reports rack voltages, refuses a damaged message with "Message Error";
// its serial boot loader (the published TI serial flash loader protocol)
// takes auto-baud, ping, download, data, status and reset, and keeps the
// flashed image for the test to verify. Faults are injected on demand:
// NAKs, a silent first auto-baud, silence after some data packets.
//
// It knows nothing of the channel: a transport (TCP or a pseudo-terminal)
// feeds it the console's bytes and carries TakeOutput back. Written from
// the wire formats alone; it shares no code with the console side.
// Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace cardsim {

struct TCardConfig {
  uint8_t CardType = 20;  // MADI
  uint8_t Version = 160;
  uint8_t Temperature = 41;
  std::string FPGAVersion = "0102030405";  // 10 characters
  uint32_t SampleRate = 48000;
  bool AnswerStatus = true;  // false: the application says nothing at all
};

struct TCardFaults {
  // NAK the first copy of every n-th Send Data packet (0: never).
  int NakEveryDataPacket = 0;
  // Say nothing to the first n auto-baud requests.
  int IgnoreAutoBauds = 0;
  // Fall silent after this many Send Data packets (0: never).
  int SilentAfterDataPackets = 0;
};

// One card message (code, data) as the card parsed it.
struct TCardMessage {
  std::vector<uint8_t> Payload;
  uint8_t Code() const { return Payload.empty() ? 0 : Payload[0]; }
};

// A framed card message: length, payload, 8-bit sum.
std::vector<uint8_t> CardFrame(const std::vector<uint8_t>& payload);

class TCardSim {
public:
  explicit TCardSim(TCardConfig config = TCardConfig());

  // ---- Transport side ----
  void Feed(const uint8_t* data, size_t count);
  void TakeOutput(std::vector<uint8_t>& out);
  void Connected() {}

  // ---- Inspection ----
  bool InBootLoader();
  std::vector<TCardMessage> Received();
  size_t CountReceived(uint8_t code);
  // Network messages (code 31) as 16-bit words, the checksum checked.
  std::vector<std::vector<uint16_t>> NetworkMessages();
  std::vector<uint8_t> Flash();       // the image the loader received
  bool ImageVerified();               // Reset came after the whole declared image
  std::vector<uint8_t> FPGAImage();   // the FPGA image received in packets
  bool FPGAVerified();                // its end packet carried the right sum
  int AutoBaudCount();
  int NaksSent();
  int DataPackets();                  // Send Data packets accepted
  size_t RawBytesReceived();
  bool WaitFor(const std::function<bool()>& condition, uint32_t timeoutMs);

  // ---- Behaviour ----
  void SetConfig(const TCardConfig& config);
  void SetFaults(const TCardFaults& faults);
  // Sends a card message (code, data).
  void SendMessage(const std::vector<uint8_t>& payload);
  // Sends a network message (code 31) with the words given.
  void SendNetworkMessage(uint16_t code, const std::vector<uint16_t>& data);
  void SendRackVoltage(uint8_t side, int8_t nominal, uint8_t tenths);
  void SendRaw(const std::vector<uint8_t>& bytes);
  // Starts in (or leaves to) the boot loader, as after a failed update.
  void SetBootLoader(bool on);

private:
  void FeedApplication(uint8_t b);
  void FeedLoader(uint8_t b);
  void Answer(const std::vector<uint8_t>& payload);
  void LoaderPacket(const std::vector<uint8_t>& packet);
  void Emit(const std::vector<uint8_t>& bytes);

  std::mutex lock_;
  std::condition_variable changed_;
  TCardConfig config_;
  TCardFaults faults_;
  bool bootLoader_ = false;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> output_;
  std::vector<TCardMessage> received_;
  size_t rawBytes_ = 0;
  // Loader state.
  uint8_t loaderStatus_ = 0x40;
  uint32_t declaredSize_ = 0;
  std::vector<uint8_t> flash_;
  bool verified_ = false;
  std::vector<uint8_t> fpga_;
  uint32_t fpgaPackets_ = 0;
  bool fpgaVerified_ = false;
  int autoBauds_ = 0;
  int naks_ = 0;
  int dataPackets_ = 0;
  int dataPacketsSeen_ = 0;
  bool silent_ = false;
  std::vector<int> nakedPackets_;
};

}  // namespace cardsim
