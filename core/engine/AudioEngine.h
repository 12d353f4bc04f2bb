// The engine message layer: the one place where the console builds,
// numbers, checksums, sends, receives, checks and decodes the messages it
// exchanges with the audio engine, and runs the engine's control sequences.
// Every routine here runs on the GUI thread.
#pragma once

#include <atomic>

#include <cstdint>
#include <functional>
#include <string>

#include "core/engine/EngineHeader.h"

// Longest data a sender accepts, and the buffers of a built message
// (checksum included) and of a received one.
constexpr int EngineMaxDataBytes = 500;
constexpr int EngineSendBufferWords = 129;
constexpr int EngineReceiveBufferWords = 256;

// A built or received message: word 0 (count, status, marker), the header,
// the data words and the checksum.
struct tEngineMessage {
  uint32_t Words[EngineReceiveBufferWords] = {};

  uint32_t Count() const { return Words[0] & 0xFF; }
  uint8_t Status() const { return static_cast<uint8_t>(Words[0] >> 8); }
  tEngineHeader Header() const { return tEngineHeader::FromWords(Words[1], Words[2]); }
  void SetHeader(const tEngineHeader& h) {
    Words[1] = h.Word1();
    Words[2] = h.Word2();
  }
  uint16_t ID() const { return static_cast<uint16_t>(Words[1] >> 16); }
  uint8_t Module() const { return static_cast<uint8_t>(Words[1] >> 24); }
  uint8_t Parameter() const { return static_cast<uint8_t>(Words[1] >> 16); }
  uint16_t Sequence() const { return static_cast<uint16_t>(Words[1]); }
  uint16_t Band() const { return static_cast<uint16_t>(Words[2]); }
  uint16_t Channel() const { return static_cast<uint16_t>(Words[2] >> 16); }
};

// ---- State of the layer ----
extern uint16_t EngineSequence;
extern uint16_t ExpectedRxSequence;
extern bool SkipNextSequenceCheck;
extern bool SequenceErrorsArmed;
extern int EngineSequenceErrorCount;
extern tEngineHeader AwaitedReply;
extern bool WaitingForReply;
extern uint8_t ReplyStatus;
// The engine category, the engine-meters switch and the engine-link error
// switch are the log's own switches (set from "Logging" and the diagnostics
// panel); only "log every engine message" belongs to this layer.
extern std::atomic<bool>& LogEngine;
extern std::atomic<bool>& LogEngineMeters;
extern std::atomic<bool>& EngineErrorLogging;
extern bool LogAllEngine;
extern tEngineHeader EngineLogFilter;
extern bool EngineOffline;
// The rate the engine measured on each of its ports (0 its own clock, 1 to
// 8 the MADI ports, 10 AES/EBU, 12 word clock, 13 the video standard code
// as the bits of the float, 14 the optical loop, 15 the plug-in server, 20
// USB, 32 and 33 the card slots) and whether it called it valid, written
// by the receive handling on the GUI thread. MeasuredSampleRates reads
// them by sync source code.
extern float EngineSampleRates[34];
extern uint8_t EngineRateValid[34];
extern uint8_t EngineMADIDetected;
extern int32_t EngineStatusCounter;
extern bool EngineResponding;
// Set when the engine is back after being away: the link connected again,
// or the engine's status counter started again from below (the engine
// restarted behind a link that stayed up). What the engine held only since
// the console set it up must go again; the console's tick takes the flag.
extern bool EngineReturned;
extern uint8_t EngineTemperatures[4];
extern uint32_t EngineCodeDates[6];
extern uint8_t EngineAuroraStatus[4];
extern uint16_t EngineCodeType;
extern float EngineDelayUsage[3];
extern float EngineRoutingUsage, EngineBussingUsage;
// Bit r of word r / 32: FX resource r (1..69) is available.
extern uint32_t FXResourceMasks[2][4];
extern uint8_t RackPortSet;
extern uint8_t Engine0019Mode;
extern int OverHoldOff;
// Messages that arrived for sending while a reply was awaited, sent once the
// wait ended (the count of the last such batch, for the diagnostics).
extern int EngineHeldMessageCount;

// ---- Headers ----
void Engine_SetID(uint16_t id, tEngineHeader& header);
void Engine_SetHeader(uint16_t id, int band, int channel, int section, tEngineHeader& header);
void Engine_SetHeaderBytes(uint8_t parameter, uint8_t module, int band, int channel, int section,
                           tEngineHeader& header);
int Engine_HeaderSection(const tEngineHeader& header);
int Engine_HeaderBand(const tEngineHeader& header);
void Engine_SetHeaderSection(tEngineHeader& header, int section);
void Engine_SetHeaderBand(tEngineHeader& header, int band);

// The card slots above this layer: module-11 messages for them go through
// their tunnel rather than to the engine, and their card types decide which
// sample rates count. The card-slot unit fills these when a slot starts and
// where the main form starts (InstallCardSlotLink, links/devices/KCICore).
// Unset: no card slot, nothing sent, card type 0.
struct tEngineCardSlotHooks {
  std::function<void(const tEngineHeader& Header, const uint32_t* Data, int Bytes)> SendToSlot;
  std::function<void(int EnginePort)> SetSyncSource;
  std::function<int(int Slot)> CardType;
};
extern tEngineCardSlotHooks EngineCardSlotHooks;

// The measured rates by sync source code, as the audio sync logic reads
// them: EngineSampleRates and EngineRateValid above, the MADI pairs as the
// engine port set-up keeps them (RackPortSet) and the card slots' cards.
// GUI thread only, like everything it reads.
struct tMeasuredSampleRates {
  // Codes 0 to 33 at that port (13 is the video standard, not a rate:
  // read it with Engine_VideoRateName); any other code 0.
  float Rate(int code) const;
  // MADI port n (1 to 8): its own rate, 0 outside.
  float MADIPort(int n) const;
  // Port n runs paired with its neighbour; the pair (named by its odd
  // port) was reported valid.
  bool MADIPairMode(int n) const;
  bool MADIPairValid(int n) const;
  // The card in slot 0 or 1 (0 none), and whether it runs the high rate
  // itself rather than two 48 kHz streams; the card-slot unit writes the
  // flag as the card reports its status.
  int CardType(int slot) const;
  bool CardHighRate(int slot) const { return slot >= 0 && slot < 2 && CardHighRates[slot]; }
  bool CardHighRates[2] = {};
};
extern tMeasuredSampleRates MeasuredSampleRates;

// The receive side and the Optocore ring above this layer register here as
// they start (InstallReceiveDispatcher, links/metering/Metering;
// InstallOptocoreLink, links/io/Optocore): every accepted message goes on
// to the dispatcher, and an engine restart holds the ring's own devices.
// Unset: received messages end in this layer, nothing goes to the ring.
struct tEngineLinkHooks {
  std::function<void(const tEngineMessage& Message)> Dispatch;
  // A device mode value to a device of a loop (255: the own device).
  std::function<void(int Loop, int Device, int Value)> SendToOptocoreLoops;
};
extern tEngineLinkHooks EngineLinkHooks;

// ---- Builders and senders ----
void Engine_InitMessage(tEngineMessage& message, int n, const tEngineHeader& header, uint32_t value);
uint32_t Engine_Checksum(const tEngineMessage& message);
void Engine_SendMessage(tEngineMessage& message);
void Engine_SendValue(uint8_t status, const tEngineHeader& header, uint32_t value);
void Engine_SendIDValue(const tEngineHeader& header, uint32_t value);
void Engine_SendIDValueIfSet(const tEngineHeader& header, uint32_t value);
void Engine_SendHeaderData(const tEngineHeader& header, const uint8_t bytes[8]);
void Engine_SendData(const tEngineHeader& header, const void* bytes, int length, bool force);
void Engine_SendChat(int band, int kind, const std::string& text);
void Engine_SetSyncSource(int source);
void Engine_SetRackPort(int port, bool on);
void Engine_Send0019(uint32_t v);
void Engine_Set0019Mode(uint8_t m);
void Engine_Send0048(uint32_t v);
int Engine_SendTextCommand(const std::string& line, uint32_t x);
bool Engine_ParseValue(const std::string& line, size_t& pos, uint32_t x, uint32_t& value);
void Engine_StopMeters();

// ---- Control sequences ----
void Engine_Reset();
void SuspendEngineSequenceCheck();
void Engine_PollStatus();
void Engine_ResetEngine();
void Engine_ClearEngine();
void Engine_RebootDSP(int target, int program);
void Engine_HoldOptocore(bool hold);
void Engine_SendLocalIOQ(int flag);
bool Engine_WaitReply(const tEngineHeader& header, uint32_t timeoutMs);
void Engine_Wait(uint32_t ms);
void Engine_ResetHook(bool flag);

// ---- Receiving ----
int Engine_ReceiveMessage(tEngineMessage& message);
void Engine_ProcessMessage(const tEngineMessage& message);
void Engine_ServiceReceive();
void Engine_Service();

// ---- Read by other parts ----
bool Engine_DatesValid();
uint8_t Engine_OutputQueueUsed();
void Engine_LogDates();
int Engine_ChannelCount96k(int consoleType, int bussingMode);
int Engine_BussCount96k(int consoleType, int bussingMode);
std::string Engine_StatusName(int status);
std::string Engine_PortName(int port, bool paired, bool redundant);
std::string Engine_VideoRateName();
std::string Engine_RxStatisticsText(const tEngineMessage& message);
std::string Engine_RxErrorCountsText(const tEngineMessage& message);
std::string Engine_ParameterName(int module, int parameter);
std::string Engine_ModuleName(int module);
void Engine_LogMessage(const std::string& prefix, const tEngineMessage& message);

// Puts the layer back to its state at program start (tests, and a console
// that restarts its engine link from scratch).
void Engine_InitialiseState();
// The link connected again after an earlier connection.
void Engine_LinkReturned();
