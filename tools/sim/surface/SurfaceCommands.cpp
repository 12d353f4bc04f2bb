/*
 * Carries out one line of the simulator's command language and gives its answer as text.
 * RunCommand first offers the line to RunBoardCommand, then handles sleep, which needs no board,
 * then checks the command word and the port, and at last reads the arguments that the command
 * takes. The small readers above it consume words from one shared stream, so their order in a
 * condition is the order of the words on the line. Nothing is sent until the whole line has been
 * read and found good.
 */
#include "tools/sim/surface/SurfaceCommands.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "tools/sim/surface/BoardCommands.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace surfacesim {

const char* const kCommandHelp =
    "commands on standard input, one a line (PORT: the board's index; numbers decimal or 0x..):\n"
    "  key PORT SWITCH             press and release a switch ('5' SWITCH 1, then '5' SWITCH 0)\n"
    "  hold PORT SWITCH MS         press a switch, keep it down MS milliseconds, release it\n"
    "  switch PORT SWITCH 0|1      one switch message\n"
    "  fader PORT FADER POSITION   a fader position ('2')\n"
    "  touch PORT FADER 0|1        a fader touch ('3')\n"
    "  encoder PORT ROTARY STEPS   a rotary turn ('7'), STEPS -128..127\n"
    "  message PORT BYTE...        any message, framed\n"
    "  raw PORT BYTE...            bytes as given, unframed\n"
    "  badlength PORT [LENGTH]     a lone length byte above 128 (default 129)\n"
    "  badchecksum PORT [BYTE...]  a message whose checksum is one off (default a switch press)\n"
    "  garbage PORT COUNT          COUNT bytes of noise (1..4096)\n"
    "  silence PORT on|off         stop or resume answering polls and acknowledging\n"
    "  machine PORT 1..5           the timecode section's own stop, play, record, fast forward, rewind\n"
    "  rate PORT CODE              the timecode section reports a received frame rate (0x13 CODE)\n"
    "  gpi PORT MAP                a GPIO board's 16 inputs changed: 0x1B, MAP low, MAP high\n"

    "  sleep MS                    wait before the next line\n"
    "  quit                        stop (as does the end of the input)\n"
    "each command answers one line: ok, or error: <why>\n";

namespace {

constexpr int kMaxGarbage = 4096;
constexpr long kMaxSleepMs = 60000;
constexpr uint8_t kFirstBadLength = 129;

// The next number of the line within [low, high]; false when there is none
// or it is not one.
bool Number(std::istringstream& in, long low, long high, long& value) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  value = std::strtol(word.c_str(), &end, 0);
  // The word must be used up to its end, so "12x" fails at the x. An out-of-range value is still
  // stored, so callers must not use it after false.
  return *end == '\0' && value >= low && value <= high;
}

// On failure b keeps its old value, because the number is read into v first.
bool Byte(std::istringstream& in, uint8_t& b) {
  long v;
  if (!Number(in, 0, 255, v)) return false;
  b = static_cast<uint8_t>(v);
  return true;
}

// The rest of the line as bytes; false when a word is not a byte.
bool RestBytes(std::istringstream& in, std::vector<uint8_t>& bytes) {
  std::string word;
  // Running out of words is success, even with none read, so callers that need a byte test for an
  // empty vector. Bytes read before a bad word stay in the vector.
  while (in >> word) {
    std::istringstream one(word);
    uint8_t b;
    if (!Byte(one, b)) return false;
    bytes.push_back(b);
  }
  return true;
}

bool AtEnd(std::istringstream& in) {
  std::string word;
  // The test takes a word off the stream if there is one, so it belongs last in a condition.
  return !(in >> word);
}

// A last number that may be left out: false only when it is there and not
// one within [low, high].
bool LastNumber(std::istringstream& in, long low, long high, long& value) {
  std::string word;
  // With the word left out, value keeps the default the caller put there.
  if (!(in >> word)) return true;
  std::istringstream one(word);
  // Number sees just this one word; AtEnd then makes sure that the line itself has no further
  // words.
  return Number(one, low, high, value) && AtEnd(in);
}

std::string Done(bool written) { return written ? "ok" : "error: the board did not take the bytes"; }

}  // namespace

std::string RunCommand(TSurfaceSim& sim, const std::string& line) {
  // A line that belongs to the board commands ends here with its answer, errors included; just the
  // lines they do not know go on below.
  if (std::string answer; RunBoardCommand(sim, line, answer)) return answer;
  std::istringstream in(line);
  std::string command;
  if (!(in >> command) || command[0] == '#') return "";
  if (command == "sleep") {
    long ms;
    // The limit of 60000 keeps a mistyped number from blocking the caller's thread for longer than
    // a minute.
    if (!Number(in, 0, kMaxSleepMs, ms) || !AtEnd(in)) return "error: usage: sleep MS";
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return "ok";
  }

  // Checked before the port, so that a mistyped command is reported as unknown and not as a bad
  // port. A new board command needs an entry here as well as its own branch below.
  static const char* const kBoardCommands[] = {"key",     "hold",      "switch",      "fader",   "touch",
                                               "encoder", "message",   "raw",         "badlength", "badchecksum",
                                               "garbage", "silence",   "machine",     "rate",    "gpi"};
  bool known = false;
  for (const char* c : kBoardCommands) known = known || command == c;
  if (!known) return "error: unknown command '" + command + "'";

  long port;
  // The upper limit is the last index; with no boards it is -1 and no port passes.
  if (!Number(in, 0, static_cast<long>(sim.BoardCount()) - 1, port))
    return "error: no board at that port (" + std::to_string(sim.BoardCount()) + " boards)";
  TSurfaceBoard& board = sim.Board(static_cast<size_t>(port));

  if (command == "key" || command == "switch" || command == "fader" || command == "touch") {
    uint8_t number, value = 0;
    const bool withValue = command != "key";
    // A key line has no value, so its second Byte is skipped: "key 0 7" passes, while "key 0 7 1"
    // fails at AtEnd. The other three need both numbers.
    if (!Byte(in, number) || (withValue && !Byte(in, value)) || !AtEnd(in))
      return "error: usage: " + command + (withValue ? " PORT NUMBER VALUE" : " PORT SWITCH");
    // The release is sent only if the press was written, and the answer is ok only if both were.
    if (command == "key") return Done(board.SendKey(number, true) && board.SendKey(number, false));
    if (command == "switch") return Done(board.SendKey(number, value != 0));
    if (command == "fader") return Done(board.SendFader(number, value));
    return Done(board.SendFaderTouch(number, value != 0));
  }
  if (command == "hold") {
    // The wait is the simulator's own, between the two messages, so that
    // the console times a real press whatever the caller's pace.
    uint8_t number;
    long ms;
    if (!Byte(in, number) || !Number(in, 0, kMaxSleepMs, ms) || !AtEnd(in))
      return "error: usage: hold PORT SWITCH MS";
    // A press that was not written ends the command at once, without the wait and the release.
    if (!board.SendKey(number, true)) return Done(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return Done(board.SendKey(number, false));
  }
  if (command == "gpi") {
    long map;
    if (!Number(in, 0, 0xFFFF, map) || !AtEnd(in)) return "error: usage: gpi PORT MAP";
    return Done(board.SendGPIMap(static_cast<uint16_t>(map)));
  }
  if (command == "encoder") {
    uint8_t rotary;
    long steps;
    if (!Byte(in, rotary) || !Number(in, -128, 127, steps) || !AtEnd(in))
      return "error: usage: encoder PORT ROTARY STEPS";
    // The signed step count travels in one byte, hence the range: -1 goes out as 0xFF.
    return Done(board.SendRotary(rotary, static_cast<int8_t>(steps)));
  }
  if (command == "message" || command == "raw") {
    std::vector<uint8_t> bytes;
    if (!RestBytes(in, bytes) || bytes.empty()) return "error: usage: " + command + " PORT BYTE...";
    // A frame's length byte counts itself plus the payload and ends at 255. Raw bytes carry no
    // such length and have no limit here.
    if (command == "message" && bytes.size() > 254) return "error: at most 254 bytes in a message";
    return Done(command == "message" ? board.SendMessage(bytes) : board.SendRaw(bytes));
  }
  if (command == "badlength") {
    // Set first, because LastNumber leaves it alone when the line gives no length.
    long length = kFirstBadLength;
    if (!LastNumber(in, kFirstBadLength, 255, length)) return "error: usage: badlength PORT [LENGTH 129..255]";
    return Done(board.SendBadLength(static_cast<uint8_t>(length)));
  }
  if (command == "badchecksum") {
    std::vector<uint8_t> payload;
    if (!RestBytes(in, payload) || payload.size() > 254) return "error: usage: badchecksum PORT [BYTE...]";
    // With no bytes given, a press of switch 0 stands in, so that there is a message whose
    // checksum can be wrong.
    if (payload.empty()) payload = {'5', 0, 1};
    return Done(board.SendBadChecksum(payload));
  }
  if (command == "garbage") {
    long count;
    if (!Number(in, 1, kMaxGarbage, count) || !AtEnd(in)) return "error: usage: garbage PORT COUNT";
    return Done(board.SendGarbage(static_cast<size_t>(count)));
  }
  if (command == "silence") {
    std::string state;
    if (!(in >> state) || (state != "on" && state != "off") || !AtEnd(in))
      return "error: usage: silence PORT on|off";
    // Config gives a copy, so the change takes effect only when SetConfig puts the whole
    // configuration back. Answer reads it anew for each frame, so the next frame already follows
    // it.
    TBoardConfig c = board.Config();
    c.Silent = state == "on";
    board.SetConfig(c);
    return "ok";
  }
  if (command == "machine" || command == "rate") {
    long v;
    const bool machine = command == "machine";
    if (!Number(in, machine ? 1 : 0, machine ? 5 : 255, v) || !AtEnd(in))
      return machine ? "error: usage: machine PORT 1..5" : "error: usage: rate PORT CODE";
    // Comes after the argument check, so a malformed line gets its usage whatever the board's
    // type.
    if (board.Config().Type != sbMV10RE) return "error: not a timecode section";
    return Done(machine ? board.PressMachineKey(uint8_t(v)) : board.ReportReceivedFrameRate(uint8_t(v)));
  }
  return "error: unknown command '" + command + "'";  // listed above but not carried out
}

}  // namespace surfacesim
