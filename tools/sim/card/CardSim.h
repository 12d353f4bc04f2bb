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

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace cardsim {

struct TCardConfig {
  uint8_t CardType = 20;  // MADI; 33 the automatic mic mixer
  uint8_t Version = 160;
  uint8_t Temperature = 41;
  std::string FPGAVersion = "0102030405";  // 10 characters
  uint32_t SampleRate = 48000;
  bool AnswerStatus = true;  // false: the application says nothing at all
  // A KLANG card (type 36): what it reports of itself. Addresses are four
  // bytes, first byte first; index 0 the configured settings, 1 those in
  // use.
  std::string KlangName = "KLANG";
  std::string KlangSerial = "KL-0001";
  std::array<uint8_t, 3> KlangVersion{2, 0, 7};
  uint8_t KlangDeviceCode = 1;
  std::array<uint16_t, 2> KlangPorts{9110, 9111};
  struct TKlangIP {
    std::array<uint8_t, 4> Address{}, Mask{}, Gateway{};
    uint8_t DHCP = 0;
  };
  std::array<TKlangIP, 2> KlangIP{};
  // The answer to a write-log request (0 written, 1 no drive, 2 no space,
  // 3 failure; above 255: no answer).
  int KlangWriteLogAck = 0;
};

struct TCardFaults {
  // NAK the first copy of every n-th Send Data packet (0: never).
  int NakEveryDataPacket = 0;
  // Say nothing to the first n auto-baud requests.
  int IgnoreAutoBauds = 0;
  // Fall silent after this many Send Data packets (0: never).
  int SilentAfterDataPackets = 0;
};

// A stage rack behind a MADI card: it answers the engine's rack messages
// (module 11) that the console sends through the card as network messages,
// as a rack on an engine port does: its device data, its version items,
// and its side of the file download with the transfer check.
struct TCardRackConfig {
  bool Present = false;
  uint16_t FirmwareType = 1;
  uint32_t CodeDate = 0x03012024;  // BCD from the low byte: year, century, day, month (01/03/2024)
  uint32_t FPGADate = 0x04022024;
  // Added to the checksum the rack reports after the end of file (0: the
  // true sum of what it received).
  uint16_t CheckSumError = 0;
  uint32_t FlashResult = 1;
  uint32_t BootResult = 1;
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
  // The rack behind the card; present, it reports its device data at once.
  void SetRack(const TCardRackConfig& config);
  std::vector<uint16_t> RackDownload();  // the 16-bit words of the last download
  uint32_t RackFileType();
  bool RackFlashed();
  // The automatic mic mixer card's settings as the console last sent them
  // (weights in dB, groups 0 none, 1 A, 2 B; floors of A and B in dB).
  float AMMWeight(int Channel);
  int AMMGroup(int Channel);
  float AMMFloor(int Master);
  // Share meter messages sent so far.
  int AMMShareMetersSent();
  // The KLANG card's settings as the console set them: every IP record it
  // was sent (14 bytes each, in order), its device name.
  std::vector<std::vector<uint8_t>> KlangIPRecords();
  std::string KlangName();
  // The KLANG card's external-control ports (send, receive), as configured
  // or as the console last set them.
  std::array<uint16_t, 2> KlangPorts();
  // The AVB card's (type 37) sample rate (0 96 kHz, 1 48 kHz, 2 mixed) and
  // network mode (0 redundant, 2 bridged).
  int AVBSampleRate();
  int AVBNetworkMode();
  void SendRaw(const std::vector<uint8_t>& bytes);
  // Starts in (or leaves to) the boot loader, as after a failed update.
  void SetBootLoader(bool on);
  // An automatic mic mixer card (type 33) answers a weight or group change
  // with the share meters of the channels whose share moved: each channel
  // of a group takes its weight's part of the group's summed gain, 0 to
  // 255; a channel in no group has none. This sends one share meter as the
  // card would.
  void SendAMMShareMeter(uint8_t Channel, uint8_t Share);

private:
  void FeedApplication(uint8_t b);
  void FeedLoader(uint8_t b);
  void Answer(const std::vector<uint8_t>& payload);
  void LoaderPacket(const std::vector<uint8_t>& packet);
  void Emit(const std::vector<uint8_t>& bytes);
  void EmitNetwork(uint16_t code, const std::vector<uint16_t>& data);
  void RackMessage(const std::vector<uint16_t>& words);
  void EmitRackDeviceData();
  void AMMMessage(const std::vector<uint8_t>& p);
  void KlangMessage(const std::vector<uint8_t>& p);
  void EmitKlangIP(uint8_t Index);
  void EmitAMMShares();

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
  TCardRackConfig rack_;
  std::vector<uint16_t> rackWords_;
  uint32_t rackFileType_ = 0;
  bool rackFlashed_ = false;
  // Automatic mic mixer.
  std::array<float, 64> ammWeight_{};
  std::array<uint8_t, 64> ammGroup_{};
  std::array<int, 64> ammShareSent_{};  // a card starts with no shares
  std::array<float, 2> ammFloor_{-130.0f, -130.0f};
  int ammSharesSent_ = 0;
  // KLANG and AVB.
  std::vector<std::vector<uint8_t>> klangRecords_;
  uint8_t avbRate_ = 0;
  uint8_t avbMode_ = 0;
};

}  // namespace cardsim
