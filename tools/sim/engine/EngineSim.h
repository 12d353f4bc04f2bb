// The audio engine as the console sees it: answers and sends engine
// messages as the console relies on (sequence reset and numbering, status
// counter, reset acknowledge, sample rates, system reports, meters, overs,
// FX resources and their records, module-11 device traffic, box texts and
// engine chat), keeps every message it received for inspection, and can
// misbehave on demand. It knows nothing of the channel: a transport feeds
// it the console's bytes, calls Tick, and carries TakeOutput to the console.
// Written from the message format alone, so it shares no code with the
// console's side. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/sim/engine/EngineSimMixer.h"
#include "tools/sim/engine/EngineSimRing.h"

namespace enginesim {

struct SimMessage {
  std::vector<uint32_t> Words;  // word 0 .. checksum
  uint32_t N() const { return Words.empty() ? 0 : Words[0] & 0xFF; }
  uint8_t Status() const { return static_cast<uint8_t>(Words[0] >> 8); }
  uint16_t Sequence() const { return static_cast<uint16_t>(Words[1]); }
  uint16_t ID() const { return static_cast<uint16_t>(Words[1] >> 16); }
  uint16_t Band() const { return static_cast<uint16_t>(Words[2]); }
  uint16_t Channel() const { return static_cast<uint16_t>(Words[2] >> 16); }
  uint32_t Data(size_t i) const { return 3 + i < Words.size() - 1 ? Words[3 + i] : 0; }
};

// Builds a complete message with its checksum (sequence as given).
std::vector<uint32_t> BuildMessage(uint8_t status, uint16_t sequence, uint16_t id, uint16_t band, uint16_t channel,
                                   const std::vector<uint32_t>& data);
uint32_t FloatBits(float f);
float BitsFloat(uint32_t w);

class TEngineSim {
public:
  TEngineSim();

  // ---- Transport side ----
  void Feed(const uint8_t* data, size_t count);
  // Periodic work (meter blocks, delayed answers); nowMs is monotonic.
  void Tick(uint64_t nowMs);
  // Moves the bytes waiting for the console into out (appends).
  void TakeOutput(std::vector<uint8_t>& out);
  bool HasOutput();
  // Called by the sim when it wants the connection dropped.
  std::function<void()> OnDisconnectRequest;
  // Called whenever output is waiting (the transport wakes up).
  std::function<void()> OnOutput;
  // A new connection: the console's numbering is taken afresh.
  void Connected();

  // ---- Inspection (tests) ----
  std::vector<SimMessage> Received();
  size_t ReceivedCount();
  // Waits until at least n messages were received (bounded).
  bool WaitForReceived(size_t n, uint32_t timeoutMs);
  // Waits until pred holds over the received messages (bounded).
  bool WaitFor(const std::function<bool(const std::vector<SimMessage>&)>& pred, uint32_t timeoutMs);
  void ClearReceived();
  // Whether received messages are kept (counted either way); on by default.
  void SetKeepReceived(bool keep);
  uint64_t ReceivedTotal();
  // Words skipped in front of messages, and messages with a bad checksum.
  uint64_t GarbageWords();
  // Gaps found in the console's numbering (each answered with 0x0015).
  int SequenceGaps();
  float MeterInterval();
  uint32_t MeterCount();
  uint64_t MeterBlocksSent();
  uint32_t StatusCounter();
  // ---- The mix as the console set it (EngineSimMixer.h) ----
  // The data words last received for an address; false when none came.
  bool LastValue(uint16_t id, uint16_t band, uint16_t channel, std::vector<uint32_t>& words);
  // 0x0019 brackets opened and not yet closed.
  int BracketDepth();
  // Engine channels of a section whose delay is not 0.
  int DelayedChannels(int section);

  // ---- Behaviour ----
  void SetSampleRate(int port, float rate, bool valid);
  void SetResetReplyDelay(uint32_t ms);
  void SetResetReplyStatus(uint8_t status);
  // The status counter stops advancing (the engine hangs).
  void FreezeStatusCounter(bool frozen);
  // Sends sample rates and system reports after each sequence reset.
  void SetReportOnReset(bool on);
  // The largest meter block in words.
  void SetMeterBlockWords(uint32_t words);
  void SetFXResourceFree(int fxEngine, int resource, bool free);
  // Meter m reads peak << 8 | level from now on instead of moving; -1
  // lets it move again.
  void SetMeterValue(uint32_t meter, int peakLevel);

  // ---- Sending on demand (numbered like every engine message) ----
  void Send(uint8_t status, uint16_t id, uint16_t band, uint16_t channel, const std::vector<uint32_t>& data);
  void SendSampleRates();
  void SendSystemReports();
  void SendOver(bool outputs, int port, int socket, uint32_t state);
  // Engine chat from another console's engine on an engine port: the kind
  // and the text's length in the first word, the text in the words after
  // (padded to whole words). The length may be given apart from the text
  // to send a damaged chat; -1 takes the text's own.
  void SendChat(int port, int kind, const std::string& text, int length = -1);
  // Module-11 traffic of the devices on the engine's ports.
  void SendRackDeviceData(int port, const std::vector<uint8_t>& deviceData);
  void SendCardSlotState(int port, int position, uint32_t state);
  void SendRackControl(int port, uint8_t parameter, uint16_t channel, uint32_t value);
  // A card-box text in short-string form (length byte, characters); the
  // length byte may promise more than the message carries.
  void SendBoxText(int port, uint16_t channel, const std::string& text, int lengthByte = -1);
  void SendOptocoreMessage(const std::vector<uint8_t>& message);
  // ---- The Optocore loops (EngineSimRing.h) ----
  // Runs f on the ring under the simulator's lock.
  void WithRing(const std::function<void(TOptocoreRing&)>& f);
  // An FX resource record (0x12FE) of FX engine 0 or 1.
  void SendFXResources(int fxEngine, const std::vector<uint32_t>& record);
  // The device data a port's device answers a device data request (0x0B25)
  // with; empty: no device answers.
  void SetRackDeviceData(int port, const std::vector<uint8_t>& deviceData);

  // ---- Racks on the engine's ports (EngineSimRacks.cpp) ----
  // A rack answers device-data requests (0x0B15) with its firmware type,
  // version requests (0x0BC8) with its dates and version, and takes a file
  // download (0x0BC1 start, 0x0BC2 packets, 0x0BC3 end, checked with
  // 0x0BCA; 0x0BC4 programs the flash, answered 0x0BC5 and 0x0BC7).
  struct TRackConfig {
    uint16_t FirmwareType = 1;
    uint32_t CodeDate = 0x03012024;  // BCD from the low byte: year, century, day, month (01/03/2024)
    uint32_t FPGADate = 0x04022024;  // 02/04/2024
    uint32_t Version = 0x0109;
    // The acknowledge codes of data packets in turn (1 once used up); a 0
    // code leaves that packet unanswered.
    std::vector<uint8_t> PacketAnswers;
    uint32_t FlashResult = 1;
    uint32_t BootResult = 1;
  };
  void SetRack(int port, const TRackConfig& config);
  // The 16-bit words of the last download, its file type and packets.
  std::vector<uint16_t> RackDownload(int port);
  uint32_t RackFileType(int port);
  uint32_t RackPackets(int port);
  bool RackFlashed(int port);

  // ---- Faults ----
  void InjectGarbage(int words);
  // Raw bytes as they stand (truncated words, wrong markers, floods).
  void InjectRaw(const std::vector<uint8_t>& bytes);
  void InjectRawWords(const std::vector<uint32_t>& words);
  void CorruptNextChecksum();
  // The next outgoing sequence number jumps ahead by skip.
  void SkipSequence(int skip);
  // Nothing is sent while silent (answers and meters are lost).
  void SetSilent(bool silent);
  void RequestDisconnect();
  // The engine restarts behind a link that stays up: its meter lists, mix,
  // status counter and numbering start again as at power-on.
  void Restart();

private:
  void Process(const SimMessage& m, uint64_t nowMs);
  // The racks' messages; false for any other.
  bool ProcessRack(const SimMessage& m);
  void SendLocked(uint8_t status, uint16_t id, uint16_t band, uint16_t channel, const std::vector<uint32_t>& data);
  void PutWords(const uint32_t* words, size_t n);
  void Notify();
  void SendBytesLocked(uint16_t id, uint16_t band, uint16_t channel, const uint8_t* bytes, size_t count,
                       const std::vector<uint32_t>& head = {});

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<uint32_t> inWords_;
  std::vector<uint8_t> inPartial_;
  std::vector<uint8_t> out_;
  std::vector<SimMessage> received_;
  bool keep_ = true;
  uint64_t receivedTotal_ = 0;
  uint64_t garbage_ = 0;
  int gaps_ = 0;
  uint16_t txSequence_ = 0;
  uint16_t rxExpected_ = 0;
  bool rxChecking_ = false;
  uint32_t statusCounter_ = 0;
  bool frozen_ = false;
  bool silent_ = false;
  bool corruptNext_ = false;
  int skipNext_ = 0;
  bool reportOnReset_ = true;
  float rates_[34] = {};
  bool rateValid_[34] = {};
  uint32_t resetDelayMs_ = 10;
  uint8_t resetStatus_ = 0;
  struct PendingReply {
    uint64_t dueMs;
    uint16_t id, band, channel;
    uint32_t value;
  };
  std::vector<PendingReply> pending_;
  uint64_t nowMs_ = 0;
  // Meters.
  std::vector<uint64_t> meterEntries_;
  uint32_t meterCount_ = 0;
  float meterInterval_ = 0.04f;
  uint64_t nextMeterMs_ = 0;
  uint32_t meterBlockWords_ = 250;
  uint64_t meterBlocks_ = 0;
  uint32_t meterPhase_ = 0;
  std::vector<int> fixedMeters_;
  bool fxFree_[2][70];
  TEngineMixer mixer_;
  TOptocoreRing ring_;
  std::vector<std::vector<uint8_t>> deviceData_ = std::vector<std::vector<uint8_t>>(256);
  struct TRack {
    TRackConfig Config;
    std::vector<uint16_t> Words;
    uint32_t FileType = 0;
    uint32_t Packets = 0;
    bool Flashed = false;
  };
  std::vector<TRack*> racks_ = std::vector<TRack*>(256, nullptr);
  std::vector<std::unique_ptr<TRack>> rackStore_;
};

}  // namespace enginesim
