// The transport: a module of the console tree whose controllers are the
// transport keys. A key press ends in ProcessOutput, which sends a command
// to the timecode section of the work surface or to the internal clock of
// offline and windowed runs; the section answers with state words, which
// become the transport state, the key indications and the start and end
// of automation passes (window messages 1289 and 1290 to the main form).
// Everything here runs on the GUI thread except InternalTimecodeTick,
// which the 10 ms timer runs on its own thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/model/Module.h"
#include "platform/sys/Messages.h"

class tController;

// Bits of the transport state word.
enum : uint16_t {
  tsPlay = 1u << 0,
  tsRecord = 1u << 1,
  tsFForward = 1u << 2,
  tsRewind = 1u << 3,
  tsStop = 1u << 5,
  tsStopSteady = 1u << 6,
  tsLocateReached = 1u << 8,
  tsReverse = 1u << 10,
  tsRunningA = 1u << 12,
  tsRunningB = 1u << 13,
  tsPlaySteady = 1u << 14,
};

// Transport commands (message 0x1D to the timecode section).
enum : uint8_t { tcStop = 1, tcPlay = 2, tcRecord = 3, tcFForward = 4, tcRewind = 5 };

// The controller IDs of the transport keys.
enum : uint8_t {
  tkStop = 1,
  tkPlay = 2,
  tkRecord = 3,
  tkFForward = 4,
  tkRewind = 5,
  tkJogButton = 6,
  tkShuttleWheel = 7,
  tkLoop = 8,
  tkRTZ = 10,
  tkLocate1 = 11,
  tkLocate2 = 12,
  tkLocate3 = 13,
  tkLocate4 = 14,
  tkLastLocateSlot = 16,
  tkLocateToTime = 17,
};

// Key indications.
constexpr float kKeyOff = 0, kKeyLit = 1, kKeyFlashing = 128, kKeyReached = 255;

// Window messages to the main form: a pass starts (wParam 0 posted, 1 sent;
// lParam the time), a pass ends or is cut, chase the controls to a time.
constexpr sys::UINT kStartAutomationMessage = 1289;
constexpr sys::UINT kKeepAutomationMessage = 1290;
constexpr sys::UINT kTimeAlignControlsMessage = 1291;
// A locate key took the time with Record held (wParam the key's ID, lParam
// the time): the main form keeps it as a locate point on that key.
constexpr sys::UINT kRecordLocateMessage = 1303;
// The internal clock ran below 0: the GUI thread stops the transport.
constexpr sys::UINT kInternalClockStopMessage = 1306;

extern uint16_t TransportState;
// The internal clock is the time source (offline and windowed runs).
extern bool InternalTimecode;
// Quarter frames per 10 ms tick of the internal clock.
extern std::atomic<int32_t> InternalSpeed;

class tTransportModule : public tModule {
public:
  tTransportModule();
  ~tTransportModule() override;

  void ResendControllers() override;
  void ProcessOutput(tController* Control) override;

  void SetTransportState(uint16_t NewState);
  void Check_Running(bool Running);
  void FireLocate(tController* Control);
  void LocateTo(int32_t Time);
  void RecordLocate(tController* Control, int32_t Time);
  bool LocateLEDon(int Slot) const;
  void CheckLooping(int32_t OldTime, int32_t NewTime);
  void SetAutomaticStopTime(int32_t Time, bool WaitForLocate);
  void SendMachineTransportCommand(uint8_t Command);
  void LocateTimecode(int32_t Time);
  void LocateWithPreroll(int32_t Time);
  void SetInternalTransportState(int StateBit);

  // The time of a locate slot (IDs 10 to 17).
  int32_t& Slot(int ID) { return LocateTimes[size_t(ID - tkRTZ)]; }
  int32_t Slot(int ID) const { return LocateTimes[size_t(ID - tkRTZ)]; }

  bool TimecodeVersionReceived = false;
  bool JogSpeedValid = false;
  bool Looping = false;
  bool PlayPending = false;
  int32_t LocateAssignment = -1;
  std::array<int32_t, 8> LocateTimes{};
  std::array<uint8_t, 2> LoopLocates{};
  uint8_t LocatePending = 0;
  uint8_t LocateHeldCounter = 0;
  uint8_t LoopHeldStatus = 0;
  int32_t LocateHeldTimecode = 0;
  tController* LocateHeld = nullptr;
  tController* LastRecordedLocate = nullptr;
  tController* StopControl = nullptr;
  tController* PlayControl = nullptr;
  tController* RecordControl = nullptr;
  tController* FForwardControl = nullptr;
  tController* RewindControl = nullptr;
  tController* JogButton = nullptr;
  tController* JogWheel = nullptr;
  std::array<tController*, 5> LocateControls{};
  int32_t JogMotionQFCount = 0;
  int32_t PendingAutoStopTime = -1;
  int32_t AutomaticStopTime = -1;
  int32_t AutoStopLocateTime = -1;

private:
  // The time our last locate went to, until the time is seen there: the
  // jump back from a loop's end is that locate, not a crossing.
  int32_t LocatedTime = -1;

  // True when a locate reached releases a pending Play.
  bool ShowKeys(uint16_t S, bool Reached);
  void Show(tController* Control, float Value, bool Mirrored = false);
  void SendToSection(const std::string& Payload);
  void ReleasePendingPlay();
};

extern tTransportModule* TransportModule;

// Fills the hook entry by which the console finds the transport keys
// (group 255). At the program's start.
void InstallTransport();
// Makes the one transport module, once, during start-up.
void CreateTransport();
// The internal clock's 10 ms step on the timer thread: the time advances at
// InternalSpeed, is held at 0 below 0 (a stop request is posted to the main
// window) and wraps at 24 hours; then the link's own timer work and tick.
void InternalTimecodeTick();
// The counting rate changed (the timecode settings): the internal clock
// counts at the new FrameRate from its next step. GUI thread.
void InternalClockFrameRateChanged();
// The stop request of the internal clock, carried out on the GUI thread.
void InternalClockStopRequested();
// The timecode section's messages: 0x0F time, 0x13 received frame rate,
// 0x1D state word. True when the message was one of them.
bool HandleTimecodeMessage(const std::string& Message);
// The frame rate last reported by the timecode section (1 to 6), 0 none.
extern uint8_t ReceivedFrameRate;
