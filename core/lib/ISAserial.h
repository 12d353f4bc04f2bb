// The work-surface link: up to eight serial ports to the surface boards,
// the framing and checking of the short device message, the negative
// acknowledgement of bad messages, the once-a-second are-you-there poll
// with the roles the boards report, and the 10 ms timer whose tick drives
// the GUI thread.
//
// Threads: the timer procedure (tick count, tick message, per-second poll)
// runs on the timer's own thread; receiving, role updates and most sends run
// on the GUI thread; each open port has its own service thread. The timer
// thread never waits and never calls GUI code: what it has to tell the GUI
// thread is posted. Everything the timer thread reads or writes below is
// atomic.
//
// A message payload is a byte string (std::string) of the message code and
// its data, without the length byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/sys/Messages.h"

class tComPort;

constexpr int kMaxSurfacePorts = 8;

// Settings (Serial.ini in the program folder, section "SerialPorts") --------
extern std::string SerialIniFile;
extern std::atomic<uint16_t> SurfaceEnabledMask;
extern int32_t SurfaceBaudRate[kMaxSurfacePorts];
extern int16_t SurfaceComPort[kMaxSurfacePorts];

// Link state ----------------------------------------------------------------
extern uint8_t NumSurfacePorts;
extern tComPort* SurfacePorts[kMaxSurfacePorts];
extern std::atomic<bool> SurfacePortsOpen;
extern bool SurfaceRawReceive;
extern std::atomic<uint16_t> SurfaceDeviceType[kMaxSurfacePorts];
extern uint8_t SurfaceDeviceStatus[kMaxSurfacePorts];
extern uint16_t SurfaceCodeVersion[kMaxSurfacePorts];
extern std::atomic<uint16_t> SurfaceAliveCount[kMaxSurfacePorts];
extern std::atomic<uint8_t> SurfaceMissCount[kMaxSurfacePorts];
extern uint16_t SurfaceTemperature[kMaxSurfacePorts];
// Ports whose board is in its boot loader, and those of them that need the
// auto-baud "UU". Only the upgrade program fills them.
extern std::atomic<uint16_t> SurfaceBootPorts;
extern std::atomic<uint16_t> SurfaceAutoBaudPorts;
extern uint16_t SurfaceChecksumErrorPorts;
// Ports seen answering with the lone byte 0xCC (a TI boot loader's
// acknowledge) since their last 0xAA; the upgrade program reads and clears
// it.
extern std::atomic<uint16_t> SurfaceBootAnswerPorts;
// While set, the once-a-second poll sends nothing and lowers no live count
// (a board is in its boot loader or being loaded, or a code update owns the
// boards' attention).
extern std::atomic<bool> SurfacePollingSuspended;
// Roles: 0 means none known, so port 0 plays the role until another port
// is assigned.
extern std::atomic<uint8_t> TimecodePort;
extern std::atomic<uint8_t> SwitcherPort;
extern std::atomic<uint8_t> LocalIOPort;
extern uint8_t SmartKeysPort;
extern bool SwitcherSide;
extern uint8_t MIDIPorts[3];
extern uint8_t MIDIPortCount;
extern uint8_t RelayBoardPorts[4];
extern int32_t RelayCount;
extern uint8_t SwitcherStatus;
extern uint8_t PSUReadings[14];
// While set, the timer posts no tick message.
extern std::atomic<bool> TimerMessagesSuspended;
// Receiver of the tick message (1305).
extern std::atomic<sys::HWND> SurfaceMainWindow;

// Overload alerts (codes 133, 137, 138, 139) go to the main window as the
// once-per-code overload message (core/lib/Overload.h).
//
// Hooks the higher layers fill ----------------------------------------------
// The port service hook of the timer and of InitialiseSurfacePorts; nothing
// fills it at present.
extern std::function<void()> SurfaceServiceProc;

// Unit start: defaults, SerialIniFile := program folder + "/Serial.ini",
// the settings and the board library's initialisation. Unit end: the link
// stops when it still runs.
void InitialiseSurfaceLinkUnit();
void FinaliseSurfaceLinkUnit();

void ReadSerialIni();
void WriteSerialIni();

// Keeps the main window when none is set yet, opens the ports, sets the
// alive counts, starts the 10 ms timer and waits 55 ms. Must run on the GUI
// thread: the link's texts from the timer are delivered to it.
void StartSurfaceLink(sys::HWND mainWindow, bool rawReceive, bool flowControl);
// Opens the enabled ports that are not open yet; true when at least one
// port is open. Not while the timer runs: the timer thread reads the ports.
bool OpenSurfacePorts(bool flowControl);
void InitialiseSurfacePorts();
void StopSurfaceLink();

bool SendSurfaceMessage(int port, const std::string& payload);
bool SendSurfaceMessageNoWait(int port, const std::string& payload);
// The next complete message of the lowest port that has one.
bool ReceiveSurfaceMessage(int& port, std::string& destination, int maxLength);
bool SendAYT(int port);
void SendSurfaceMode(bool mode, bool toSwitcher);
void RestartSurface();
void ResetSurfaceHardware();

bool SurfacePortOnline(int port);
void ResetSurfaceRetries();
bool SurfacePortEnabled(int port);
void SetSurfacePortEnabled(int port, bool flag);
bool SurfacePortIdle(int port);
uint8_t SurfaceRxQueueUsed(int port);
uint8_t SurfaceTxQueueUsed(int port);
std::string SurfacePortVersionStr(int port);
// From the board table (core/lib/SurfaceBoardTypes.h).
std::string SurfaceSectionName(int deviceType);
bool IsDisplayBoardType(int deviceType);

// The wire bytes of a payload: length, payload, checksum; an empty payload
// is the single byte 0. Payloads longer than 254 bytes have no frame (empty
// result).
std::string SurfaceFrame(const std::string& payload);

// The surface messages by their first payload byte, in both directions.
// Every unit that builds or reads a surface message names its code here.
enum : uint8_t {
  // From the sections.
  smError = 0x02,        // text: the section's error report
  smIdentify = 0x04,     // the are-you-there reply
  smSwitcher = 0x06,
  smTimecode = 0x0F,
  smFrameRate = 0x13,
  smOutputState = 0x1A,
  smGPIInput = 0x1B,
  smTransport = 0x1D,
  smMIDI = 0x22,
  smFader = '2',         // fader, position (also to the sections: the motor's position)
  smFaderTouch = '3',    // fader, touched
  smSwitch = '5',        // switch, pressed
  smRotary = '7',        // rotary, signed steps
  smTouch = ';',         // x low, x high, y low, y high, state
  smBrightness = '[',    // three brightness levels (power and display boards)
  // To the sections.
  smLEDs = '4',          // LED hi, LED lo, state, further states for the next LEDs
  smLCDColour = 0x35,    // key, colour index
  smLCDGlyph = 0x36,     // key, start offset, packed pixels; key alone blanks it
  smLCDShutDownValue = 0x3A,  // the caller's value, before the second shut-down screen
  smLCDShutDownStart = 0x3B,  // 4, before the first shut-down screen
  smMasterKey = '9',     // 0 while the master section's switch 112 is held, 1 on its release
  smFaderStart = '=',    // fader, start level
  smFaderDetent = '>',   // fader, detent
  smFaderTouchGate = '8',  // 0 faders move freely, 1 only touched faders move
  smSectionCommand = 'D',  // code (and data): reset, joystick, display commands
};

// What a byte from a board completed, as tSurfaceFrameDecoder::Feed tells.
enum class tSurfaceRxKind : uint8_t {
  None,         // nothing yet: a filler (0x00, 0x01) or part of a frame
  Frame,        // a whole frame with a good checksum
  Ack,          // 0xAA between frames
  Nak,          // 0xCC between frames
  BadLength,    // a length byte above 128 where a frame would start
  BadChecksum,  // a whole frame whose checksum does not match
};

struct tSurfaceRxItem {
  tSurfaceRxKind Kind = tSurfaceRxKind::None;
  // Frame: the payload. BadChecksum: the frame as received, length byte to
  // checksum.
  std::string Bytes;
  // BadLength: the length byte. BadChecksum: the checksum the frame should
  // have carried. Ack, Nak: the byte.
  uint8_t Value = 0;
};

// The receive side of the short device message, fed one byte at a time:
// frames boards accept (length 2 to 128), the link bytes between frames
// (ACK, NAK, fillers) and the two faults. Plain state, no port, no clock.
class tSurfaceFrameDecoder {
public:
  // How many bytes the item that this byte starts has, between frames: a
  // whole frame for a length byte, else the byte alone. The surface link
  // takes a frame from its port only once that many bytes are queued.
  static int ItemBytes(uint8_t lead);
  tSurfaceRxItem Feed(uint8_t byte);
  // Drops a frame begun (the port's input was cleared).
  void Reset();
  // True between frames.
  bool Idle() const { return frame_.empty(); }

private:
  std::string frame_;  // the frame so far, length byte first
};

// The 10 ms timer. StartMMTimer runs the procedure on the timer thread every
// period and gives whether a timer runs; StopMMTimer ends it.
bool StartMMTimer(uint32_t periodMs, std::function<void()> procedure);
void StopMMTimer();
// The link's timer procedure: tick count, tick message, per-second check.
void SurfaceTimerProc();
