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

#include <array>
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
  // The rate the engine measures on every sync source (its own clock,
  // AES/EBU, word clock, the optical loop, the plug-in server, USB, the
  // card slots and MADI 1 to 8), all valid; answered to the console's
  // status polls (0x0009 with status 3) and sent after a sequence reset.
  void SetSyncSourceRates(float rate);
  // A sync source (its code: below 34 the port, MADI port n as n x 256)
  // loses its clock: it reads 0, or not a number, and the console is told
  // at once. Restore brings back the rate it had (code -1: every one).
  // False for a code that names no port.
  bool FailSyncSource(int code, bool notANumber = false);
  bool RestoreSyncSource(int code);
  void SetResetReplyDelay(uint32_t ms);
  void SetResetReplyStatus(uint8_t status);
  // The status counter stops advancing (the engine hangs).
  void FreezeStatusCounter(bool frozen);
  // Sends sample rates and system reports after each sequence reset.
  void SetReportOnReset(bool on);
  // The largest meter block in words.
  void SetMeterBlockWords(uint32_t words);
  // A resource type the SHARC refuses whatever its budget (free false).
  void SetFXResourceFree(int fxEngine, int resource, bool free);
  // A SHARC's record of a resource type (0: its totals), answered to the
  // console's requests and used for what fits.
  void SetFXBudget(int fxEngine, const std::array<uint32_t, 9>& record);
  // The resource type an engine FX channel of the SHARCs (0 to 127) runs;
  // 0 none.
  int FXChannelType(int channel);
  // Meter m reads peak << 8 | level from now on instead of moving; -1
  // lets it move again (or stand at its still value, meters held).
  void SetMeterValue(uint32_t meter, int peakLevel);
  // Moving (the default), every meter's level and peak change with each
  // meter block; held, the blocks go out as before, at the same interval
  // and of the same sizes, but every meter reads one value that stays
  // (the one it read when held, or what SetMeterValue fixed).
  void SetMetersMoving(bool moving);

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

  // ---- Interface boxes on the engine's ports (EngineSimBoxes.cpp) ----
  // A box takes messages in engine message 0x0B8B to its port (length
  // byte, code, data, checksum), keeps each whole one whose checksum holds
  // and, unless told to stay silent, acknowledges it (0x82) at once;
  // a status request (0x83) is answered with its status, a network ID
  // (0x84) is kept as its status. Acknowledges are never acknowledged.
  struct TBoxConfig {
    bool Acknowledge = true;
    uint8_t Status = 0;
  };
  void SetBox(int port, const TBoxConfig& config);
  // The messages (code and data) the box took, in order; those refused
  // for their checksum or length are only counted.
  std::vector<std::string> BoxMessages(int port);
  int BoxRefused(int port);
  // A message from the box to the console: the box adds length byte and
  // checksum; a wrong checksum can be asked for.
  void SendBoxMessage(int port, const std::string& message, bool badChecksum = false);

  // ---- HD-SDI cards in stage racks (EngineSimHDSDI.cpp) ----
  // A card in input slot `slot` (0 to 7) of the rack on an engine port
  // takes engine message 0x0B8B to the port, channel slot x 8: six bytes,
  // 4, the code, the parameter, the value and the 16-bit sum of (code x 256
  // + 4) and (value x 256 + parameter). A setting (65) whose sum holds is
  // kept (the video status 67 and format 107 are the card's own and stay);
  // a request (64) is answered with the parameter's value in the same
  // form, code 65. Messages with a wrong sum are only counted.
  void SetHDSDICard(int port, int slot);
  // The settings (parameter, value) the card took, in order.
  std::vector<std::pair<uint8_t, uint8_t>> HDSDISettings(int port, int slot);
  uint8_t HDSDIParameter(int port, int slot, uint8_t parameter);
  int HDSDIRequests(int port, int slot);
  int HDSDIRefused(int port, int slot);
  // The card changes a parameter itself (a video signal arrives, a knob on
  // the card) and reports it.
  void ChangeHDSDIParameter(int port, int slot, uint8_t parameter, uint8_t value);

  // ---- Vessik devices on the engine's ports (EngineSimBoxes.cpp) ----
  // A device announces itself (engine chat kind 13: 0x02, 0x00, version)
  // once a second while present; a console's reply of sub-type 1 (a device
  // new to it) brings its socket report (sub-type 0x11: version, input
  // count and types, output count and types). It keeps every control
  // record (kind 14) the console sends it, with the time it came, and the
  // console's echoes of its own values.
  struct TVessikConfig {
    bool Present = true;
    uint16_t Version = 1;
    std::vector<uint8_t> Inputs, Outputs;  // socket types
  };
  struct TDeviceRecord {
    uint64_t AtMs;
    std::vector<uint8_t> Bytes;
  };
  void SetVessik(int port, const TVessikConfig& config);
  std::vector<TDeviceRecord> VessikControls(int port);
  // Replies (kind 13) the console sent to the device, their sub-types.
  std::vector<uint8_t> VessikReplies(int port);
  // A value of the device's own (a control record of type 0).
  void SendVessikValue(int port, uint8_t parameter, uint16_t socket, int32_t value);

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
  void ProcessFX(const SimMessage& m);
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
  // The rate a failed source had, to come back on restore.
  bool failed_[34] = {};
  float failedRate_[34] = {};
  void SendRateLocked(int port);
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
  bool metersMoving_ = true;
  std::vector<int> fixedMeters_;
  bool fxFree_[2][70];
  std::array<std::vector<std::array<uint32_t, 9>>, 2> fxBudget_;
  std::array<uint32_t, 128> fxHeld_{};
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
  struct TBox {
    TBoxConfig Config;
    std::vector<std::string> Messages;
    int Refused = 0;
  };
  std::vector<std::unique_ptr<TBox>> boxes_ = std::vector<std::unique_ptr<TBox>>(256);
  struct TVessik {
    TVessikConfig Config;
    uint64_t NextAnnounceMs = 0;
    std::vector<TDeviceRecord> Controls;
    std::vector<uint8_t> Replies;
  };
  struct THDSDICard {
    std::array<uint8_t, 128> Parameters{};
    std::vector<std::pair<uint8_t, uint8_t>> Settings;
    int Requests = 0;
    int Refused = 0;
  };
  // Keyed by port << 3 | slot.
  std::vector<std::unique_ptr<THDSDICard>> hdsdiCards_ = std::vector<std::unique_ptr<THDSDICard>>(256 * 8);
  bool ProcessHDSDI(const SimMessage& m);
  void SendHDSDILocked(uint16_t port, int slot, uint8_t parameter, uint8_t value);
  std::vector<std::unique_ptr<TVessik>> vessiks_ = std::vector<std::unique_ptr<TVessik>>(256);
  bool ProcessVessik(const SimMessage& m);
  void TickVessiksLocked(uint64_t nowMs);
  void SendChatLocked(uint16_t port, int kind, const std::vector<uint8_t>& text);
  // A box's message; false for any other.
  bool ProcessBox(const SimMessage& m);
  void SendBoxWireLocked(uint16_t port, const std::string& message, bool badChecksum);
  std::vector<std::unique_ptr<TRack>> rackStore_;
};

}  // namespace enginesim
