// The work-surface simulator: plays one or more surface boards, each on the
// master side of its own pseudo-terminal, so that the console's surface link
// can open the slave side as its serial port. A board answers the
// are-you-there poll with its configured type, status and version, reports
// temperature and supply readings when asked, acknowledges good messages
// with 0xAA and refuses bad ones with 0xCC, and sends switch, fader, rotary
// and faulty messages when the test asks (SurfaceCommands.h gives the same
// as a command language). For the surface test program it also answers
// the echo, code-update lines and calibrations, and plays the local IO,
// timecode/GPIO, switcher and macro boards' own reports
// (SurfaceSimBoards.cpp). Everything the console sent is recorded.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/lib/SurfaceBoardTypes.h"
#include "tools/sim/surface/BoardState.h"

namespace serial {
class TPseudoTerminal;
class TMultiWait;
}  // namespace serial

namespace surfacesim {

struct TBoardConfig {
  TBoardConfig();  // out of line, so that callers do not each inline the readings' lists
  uint8_t Type = sbMV5Surface;  // device type reported in the AYT reply
  uint8_t Status = 0;      // status bits reported in the AYT reply
  uint8_t Version1 = 1;    // first and second version byte
  uint8_t Version2 = 0;
  uint8_t Temperature = 35;                               // answer to "D="
  std::vector<uint8_t> SwitcherReadings{10, 20, 30, 40, 50, 60};  // answer to "\"
  std::vector<uint8_t> LocalIOReadings{1, 2, 3, 4, 5, 6, 7, 8};   // "S" answer to "X"
  bool AnswerAYT = true;
  bool Acknowledge = true;  // 0xAA after each good message
  // In the boot loader a board takes "UU" as auto-baud and parses nothing.
  bool BootLoader = false;
  // A silent board records what the console sends and answers nothing, not
  // even an acknowledgement (a board that hangs or loses its link).
  bool Silent = false;
  // Firmware loads (SurfaceSimUpdate.cpp): the status answered to each hex
  // line (code 9) in turn, 0 once the list is used up; the result answered
  // to each file-transfer packet (code 11) in turn, then 0 (an end packet
  // whose sum is wrong is answered 2); whether either is answered at all.
  std::vector<uint8_t> HexLineAnswers;
  std::vector<uint8_t> TransferAnswers;
  bool AnswerUpdates = true;
  // A local IO board (types 144 to 152) takes code 11 as its FPGA load
  // (start, numbered 128-byte packets, end with the sum); it falls silent
  // after this many FPGA packets (0 never).
  int FPGAStallAfter = 0;
  // The board's microcontroller has the TI serial boot loader: message 0x03
  // starts it, and in the boot loader the board answers its packets
  // (without it a board in its boot loader only records).
  bool TiLoader = false;
  // The result byte of every calibration answer ('A', 'B', '@', '?'); 0 = good.
  uint8_t CalibrationResult = 0;
  // The local IO board's FPGA date ('T', "ddmmyyyy", reported after the
  // start request 'W') and state ('U').
  std::string FPGADate = "12032024";
  uint8_t FPGAState = 1;
};

// What the local IO, timecode/GPIO, switcher and macro boards hold as the
// test program set it; each setting is reported back as the board took it
// (SurfaceSimBoards.cpp).
struct TTestBoardState {
  std::array<uint8_t, 8> Gains{}, Phantom{};
  std::array<uint8_t, 16> AESOff{}, AESSRC{};  // by AES channel 0-15 (8-15 used)
  uint8_t Loopback = 0, ShutDown = 0;
  uint8_t FrameRate = 25, Source = 0;
  std::array<uint8_t, 6> TrackArms{};
  uint16_t GPO = 0, GPI = 0;
  std::array<uint8_t, 5> Levels{8, 8, 8, 8, 8};  // switcher brightness 0-4
};

// Whether a board of this type has GPIO relays and inputs (0x1A, 0x1B).
bool HasGPIOBoard(uint8_t type);

// The timecode section's machine (type 130, TimecodeBoard.cpp): its clock,
// transport state and what the console set on it. Times are quarter frames
// at the counting rate.
struct TTimecodeSection {
  static constexpr uint16_t kStopped = 0x0060;    // Stop, steady
  static constexpr uint16_t kPlaying = 0x4001;    // Play, steady
  static constexpr uint16_t kRecording = 0x4003;  // Play and Record, steady
  static constexpr uint16_t kForward = 0x0004;
  static constexpr uint16_t kRewinding = 0x0408;  // Rewind, reverse
  static constexpr uint16_t kLocateReached = 0x0100;
  uint16_t State = kStopped;
  int Speed = 0;  // times play speed
  int32_t Time = 0;
  uint8_t CountingRate = 25, FrameRate = 25, Source = 0;
  std::vector<uint8_t> Commands;          // transport commands in order
  std::vector<int32_t> Locates;           // located times in order
  std::vector<std::vector<uint8_t>> Outputs;  // 0x16 and 0x17 messages
  std::vector<uint8_t> Shuttle, JogButton;
  int RecordSwitches = 0;
  // The time at Now(clock) follows from these.
  std::chrono::steady_clock::time_point AnchorClock = std::chrono::steady_clock::now();
  int64_t AnchorTime = 0;
  int64_t Now(std::chrono::steady_clock::time_point at) const;
  void Anchor(std::chrono::steady_clock::time_point at, int64_t time);
  std::vector<uint8_t> TimeMessage() const;
  std::vector<uint8_t> StateMessage(uint16_t extra) const;
  // One line: "timecode state=S time=T rate=R source=S commands=.. locates=..
  // jog=.. records=N".
  std::string Show() const;
};

// One message the console sent, as the board parsed it.
struct TFrame {
  std::vector<uint8_t> Payload;
  bool ChecksumOk = true;
};

// The short device message on the wire: length, payload, checksum. An empty
// payload is the single byte 0.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload);

class TSurfaceSim;

class TSurfaceBoard {
public:
  ~TSurfaceBoard();
  TSurfaceBoard(const TSurfaceBoard&) = delete;
  TSurfaceBoard& operator=(const TSurfaceBoard&) = delete;

  // The path a serial port opens to reach this board.
  const std::string& DevicePath() const;
  TBoardConfig Config() const;
  void SetConfig(const TBoardConfig& config);

  // Messages from the board, whole or faulty. False when the pseudo-terminal
  // would not take the bytes within a second.
  bool SendMessage(const std::vector<uint8_t>& payload);
  bool SendKey(uint8_t switchNumber, bool pressed);      // '5', switch, pressed
  bool SendFader(uint8_t fader, uint8_t position);       // '2', fader, position
  bool SendFaderTouch(uint8_t fader, bool touched);      // '3', fader, touched
  bool SendRotary(uint8_t rotary, int8_t steps);         // '7', rotary, steps as a signed byte
  bool SendRefusal(uint8_t reason);                      // 0x01, reason
  bool SendBadChecksum(const std::vector<uint8_t>& payload);  // checksum one off
  bool SendBadLength(uint8_t lengthByte);                // a lone length byte, 129..255
  bool SendRaw(const std::vector<uint8_t>& bytes);
  // The board restarts in its boot loader and announces it with these
  // bytes. A poll the board was still answering gets no answer after them:
  // a real board answers before it restarts, never after.
  bool RestartInBootLoader(const std::vector<uint8_t>& announce);
  // Count bytes of line noise: the same run for every board and run, so
  // that a test can repeat what it saw.
  bool SendGarbage(size_t count);

  // What the board shows as the console last set it (BoardCommands.cpp).
  TBoardState State() const;
  // A touch-screen point ';', x and y low byte first, the touch state; a
  // brightness report '[' of three levels; an error text (0x02 and the
  // text). BoardCommands.cpp.
  bool SendTouchPoint(int x, int y, uint8_t state);
  bool SendBrightness(uint8_t a, uint8_t b, uint8_t c);
  bool SendErrorText(const std::string& text);
  // The GPI inputs of a macro or GPIO board changed: 0x1B, low, high.
  bool SendGPIMap(uint16_t map);
  TTestBoardState TestState() const;
  // The timecode section's machine as it stands; a received frame rate
  // reported (0x13 and the code).
  TTimecodeSection Timecode() const;
  bool ReportReceivedFrameRate(uint8_t code);
  // A transport key on the section itself (1 stop .. 5 rewind): the machine
  // changes state and reports it as for the console's command.
  bool PressMachineKey(uint8_t command);

  // What the console sent.
  std::vector<uint8_t> RawReceived() const;
  std::vector<TFrame> Frames() const;
  size_t CountFrames(const std::vector<uint8_t>& payload) const;
  void ClearReceived();
  // Takes the frames before the first one of this payload and forgets them
  // and it; frames that came after it stay for the next take.
  std::vector<TFrame> TakeFramesBefore(const std::vector<uint8_t>& payload);
  // Waits (bounded) until the condition on the received frames holds.
  bool WaitFor(const std::function<bool(const std::vector<TFrame>&)>& condition, int timeoutMs) const;
  bool WaitForRaw(size_t bytes, int timeoutMs) const;
  bool WaitForFrame(const std::vector<uint8_t>& payload, int timeoutMs) const;

  // Firmware loads: the hex lines accepted, in order, and the file that a
  // finished file transfer delivered (empty before).
  std::vector<std::string> HexLines() const;
  std::string TransferredFile() const;
  // The image that the TI serial boot loader took and started (empty
  // before); a board enters its loader on message 0x03 or with BootLoader
  // set, answers its packets, and runs its program again on Reset.
  std::vector<uint8_t> LoadedImage() const;
  // The FPGA image a local IO board took whole (empty before).
  std::vector<uint8_t> LoadedFPGA() const;

private:
  friend class TSurfaceSim;
  TSurfaceBoard(const TBoardConfig& config);
  void Receive();  // on the simulator's thread
  void Parse();
  void Answer(const TFrame& frame);
  // What the surface test program asks beyond the console's traffic
  // (SurfaceSimBoards.cpp).
  void AnswerTestRequest(const std::vector<uint8_t>& payload);
  // The timecode section's messages; false for any other, or on another
  // board. Its clock's step, on the simulator's thread.
  bool AnswerTimecode(const std::vector<uint8_t>& payload);
  void TimecodeTick();
  // The firmware-load messages; false for any other.
  bool AnswerUpdate(const std::vector<uint8_t>& payload);
  bool AnswerFPGALoad(const std::vector<uint8_t>& payload);
  // Bytes while the board is in its boot loader (SurfaceSimUpdate.cpp).
  void FeedLoader(const uint8_t* bytes, size_t count);
  bool WriteBytes(const std::vector<uint8_t>& bytes);
  // An answer to the console: dropped once the board is in its boot loader.
  bool WriteAnswer(const std::vector<uint8_t>& bytes);

  std::unique_ptr<serial::TPseudoTerminal> pty_;
  std::string devicePath_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::mutex writeLock_;
  TBoardConfig config_;
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> pending_;  // bytes not yet parsed into a frame
  std::vector<TFrame> frames_;
  TBoardState state_;  // follows every good frame
  TTestBoardState test_;  // under lock_
  TTimecodeSection timecode_;  // under lock_
  uint32_t noise_ = 0x2545F491u;  // the garbage generator's state
  struct TUpdateState;
  std::shared_ptr<TUpdateState> update_;
};

class TSurfaceSim {
public:
  TSurfaceSim();
  ~TSurfaceSim();  // stops the thread
  TSurfaceSim(const TSurfaceSim&) = delete;
  TSurfaceSim& operator=(const TSurfaceSim&) = delete;

  // Boards are added before Start.
  TSurfaceBoard& AddBoard(const TBoardConfig& config = TBoardConfig());
  TSurfaceBoard& Board(size_t index) { return *boards_.at(index); }
  size_t BoardCount() const { return boards_.size(); }
  void Start();
  void Stop();

private:
  void Run();
  std::vector<std::unique_ptr<TSurfaceBoard>> boards_;
  std::unique_ptr<serial::TMultiWait> wait_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace surfacesim
