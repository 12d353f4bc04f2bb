// The numbers of the engine message format: engine modules, message IDs
// (Module x 256 + Parameter, the high half of header word 1) and the status
// byte of word 0. Beside the word codec (EngineWords.h) so that the message
// layer, the link, the dispatcher and the engine simulator share one table.
#pragma once

#include <cstdint>

// Engine modules (the Module byte of an engine header) that the message
// layer itself looks at. The console's module types map onto these through
// EngineModuleOfType.
enum tEngineModule : uint8_t {
  emSystem = 0,
  emIORoute = 9,  // signal overs of outputs
  emPath = 10,    // signal overs of inputs
  emIODevice = 11,
  emMeters = 12,
  emFXControl = 18,
};

namespace engineid {

// ---- System module (0) ----
// Engine reset and clear (band 0), or a DSP/FPGA reboot (band = target);
// answered when the engine has restarted.
constexpr uint16_t ResetEngine = 0x0007;
constexpr uint16_t SyncSource = 0x0008;
// The console's state: value 0 when it closes; value 0 with status 1 when
// a session has been built and sent.
constexpr uint16_t ConsoleState = 0x0016;
constexpr uint16_t SampleRate = 0x0009;  // band = engine port
// The video frame rate code: 0 for 24, 1 for 25, 2 for 29.97, 3 for 30.
constexpr uint16_t VideoFrameRate = 0x000C;
// Sent after a sample rate of exactly 96 kHz: the console's bussing mode.
constexpr uint16_t HighRateBussingMode = 0x0420;
constexpr uint16_t MADIDetection = 0x000E;
// The status poll, answered with the engine's status counter.
constexpr uint16_t StatusCounter = 0x0012;
constexpr uint16_t EngineStatus = 0x0014;
// Sent: the sequence reset. Received: the engine saw a sequence error.
constexpr uint16_t SequenceReset = 0x0015;
// The bracket around a routing, FX-resource, solo, speaker or post-fade
// change (0 before, 1 after), and the snapshot-recall mode.
constexpr uint16_t Bracket = 0x0019;
constexpr uint16_t Statistics = 0x001C;  // band = counter
constexpr uint16_t CodeType = 0x0026;
constexpr uint16_t CodeDates = 0x002D;
constexpr uint16_t AuroraStatus = 0x002E;
constexpr uint16_t FPGATemperatures = 0x002F;
constexpr uint16_t DelayUsage = 0x0043;
constexpr uint16_t RoutingUsage = 0x0044;
// Around deferred processing and insert changes (0 before, 1 after).
constexpr uint16_t DeferredProcessing = 0x0048;

// ---- Oscillator (band 9; section 2 the oscillator, 3 the surround ident level) ----
constexpr uint16_t OscillatorFrequency = 0x0936;
constexpr uint16_t OscillatorLevel = 0x093C;
constexpr uint16_t OscillatorBand = 9;

// ---- Signals as route sources ----
// The parameter of a module's result signal in a route's source header.
constexpr uint8_t ResultSignal = 206;

// ---- Signal overs (modules 9 and 10): band = engine port, channel = socket ----
constexpr uint8_t OutputOversParameter = 0x38;
constexpr uint8_t InputOversParameter = 0x39;
// The over bands of the two Optocore loops (channel = fibre channel).
constexpr uint16_t OptocoreLoop1OversBand = 16;
constexpr uint16_t OptocoreLoop2OversBand = 17;

// ---- IO device module (11) ----
// An Optocore device message (band 14).
constexpr uint16_t OptocoreMessage = 0x0B00;
constexpr uint16_t OptocoreTopology = 0x0B01;  // value 3: the engine re-reads the ring
constexpr uint16_t RackDeviceData = 0x0B15;  // band = engine port
// The MADI transmit mode of a card slot (band 32 or 33): the slot turns it
// into its card's mode, converter and SMUX settings.
constexpr uint16_t MADITransmitMode = 0x0B1B;
constexpr uint16_t RackPort = 0x0B1C;        // band = engine port
constexpr uint16_t CardSlotState = 0x0B28;   // band = engine port, channel = position
constexpr uint16_t Chat = 0x0B2F;
// A rack's own controls report their changes (parameter = socket control,
// channel = socket), and HD-SDI and card-box data among them.
constexpr uint16_t RackControlFirst = 0x0B30;
constexpr uint16_t HDSDIData = 0x0B8B;
constexpr uint16_t RackControlLast = 0x0BBF;
// IO-device bands that carry card-slot traffic instead of engine traffic,
// and the high-rate video-link and Optocore bands.
constexpr uint16_t CardSlot0Band = 32;
constexpr uint16_t CardSlot1Band = 33;
constexpr uint16_t VideoLinkBand = 13;
constexpr uint16_t OptocoreBand = 14;
// Engine ports the dispatcher singles out: the local IO and the plug-in
// server port.
constexpr uint16_t LocalIOPort = 11;
constexpr uint16_t PluginServerPort = 15;

// ---- Meter module (12) ----
// One metered signal (channel = meter number, data = its engine header).
constexpr uint16_t MeterEntry = 0x0C08;
// Sent: stop the meters (value 0) or ask their count; answered with it.
constexpr uint16_t MeterCount = 0x0C09;
constexpr uint16_t MeterUpdateRate = 0x0C10;
// Sent with 1: the engine clears its over latches (the sockets' overs).
constexpr uint16_t ClearOverLatches = 0x0C13;
// The meter bridge: one signal (channel = entry), the meter count, the
// screen brightness, and the LED overrides of multi-meters.
constexpr uint16_t BridgeEntry = 0x0C14;
constexpr uint16_t BridgeCount = 0x0C15;
constexpr uint16_t BridgeBrightness = 0x0C16;
constexpr uint16_t MeterBlock = 0x0C18;
constexpr uint16_t BridgeOverride = 0x0C19;

// ---- FX control module (18) ----
// A resource record of FX engine 0 (channel 0) or 1.
constexpr uint16_t FXResources = 0x12FE;

// The message ID of a module and parameter.
constexpr uint16_t Of(uint8_t Module, uint8_t Parameter) { return uint16_t(Module << 8 | Parameter); }

}  // namespace engineid

// The status byte (Engine_StatusName gives the texts).
enum tEngineStatus : uint8_t {
  esNone = 0,  // an ordinary message; as a wait's result, timed out
  esAckRequest = 1,
  esAckOK = 2,
  esRequest = 3,
  esRequestAckOK = 4,
  esChecksumError = 5,
  esInvalidMessage = 6,
  esInvalidLength = 7,
  esFlashPacketSequenceError = 8,
  esFlashFileMismatch = 9,
  esFlashFileMissing = 10,
  esFlashProgramTimeout = 11,
  esFlashEraseTimeout = 12,
  esFlashVppError = 13,
  esFlashBlockEraseFailure = 14,
  esFlashCommandSequenceError = 15,
  esFlashBlockLocked = 16,
  esFlashProgramFailure = 17,
  esFlashProgramSuccessful = 18,
  esInvalidData = 19,
  esFlashFileChecksumError = 20,
  esFlashEraseBlockNumber = 21,
  esFlashProgramBlockNumber = 22,
  esInsufficientFXResources = 23,
  esFXSignalOverlap = 24,
  esFXOK = 25,
};
// Errors and flash results: logged with their status name, not decoded.
constexpr bool IsErrorStatus(int Status) { return Status >= esChecksumError && Status <= esFlashProgramBlockNumber; }
constexpr int kEngineStatusCount = esFXOK + 1;
