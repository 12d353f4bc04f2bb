/*
 * Turns a text line into a look at, or a message from, one simulated board, and holds the
 * TSurfaceBoard methods this needs. RunBoardCommand returns false for a first word it does not
 * know, so that the caller can try the line elsewhere. Once the word is known it returns true and
 * puts success or failure into the answer. Arguments are checked in full before a board sends
 * anything.
 */
#include "tools/sim/surface/BoardCommands.h"

#include <mutex>
#include <sstream>

#include "tools/sim/surface/SurfaceSim.h"

namespace surfacesim {

const char* const kBoardCommandHelp =
    "  show PORT                   what the board shows: faders, lit LEDs, LCD keys (* a picture);\n"
    "                              a timecode section its state word, time and what the console set;\n"
    "                              a GPIO board the relays (1-16) the console last switched on\n"
    "  show PORT pictures          a digest of each LCD key's picture (alike pictures, alike digests)\n"
    "  touchpoint PORT X Y STATE   a touch-screen point (STATE 1 touch, 3 move, 0 release)\n"
    "  brightness PORT A B C       a brightness report of a power or display section\n"
    "  error PORT TEXT...          the section's error text\n";

namespace {
constexpr uint8_t kTouchPoint = ';', kBrightness = '[', kErrorText = 0x02;

bool Value(std::istringstream& in, long low, long high, long& v) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  // Base 0 takes "0x10" as 16 and "10" as ten. A number too big for long comes back as the limit
  // of long and then fails the callers' much smaller ranges.
  v = std::strtol(word.c_str(), &end, 0);
  return *end == '\0' && v >= low && v <= high;
}
}  // namespace

TBoardState TSurfaceBoard::State() const {
  // The receiving side applies messages under the same lock, so the copy never holds half of one.
  std::lock_guard<std::mutex> g(lock_);
  return state_;
}

bool TSurfaceBoard::SendTouchPoint(int x, int y, uint8_t state) {
  // Coordinates go low byte first: x = 300 becomes 44, 1.
  return SendMessage({kTouchPoint, uint8_t(x & 0xFF), uint8_t((x >> 8) & 0xFF), uint8_t(y & 0xFF),
                      uint8_t((y >> 8) & 0xFF), state});
}

bool TSurfaceBoard::SendBrightness(uint8_t a, uint8_t b, uint8_t c) { return SendMessage({kBrightness, a, b, c}); }

bool TSurfaceBoard::SendErrorText(const std::string& text) {
  std::vector<uint8_t> m{kErrorText};
  m.insert(m.end(), text.begin(), text.end());
  // The frame's length byte counts itself too, so 254 is the longest payload that fits.
  if (m.size() > 254) m.resize(254);
  return SendMessage(m);
}

bool RunBoardCommand(TSurfaceSim& sim, const std::string& line, std::string& answer) {
  std::istringstream in(line);
  std::string command;
  if (!(in >> command)) return false;
  if (command != "show" && command != "touchpoint" && command != "brightness" && command != "error") return false;
  long port;
  // Without boards the upper limit is -1, so every port is refused.
  if (!Value(in, 0, long(sim.BoardCount()) - 1, port)) {
    answer = "error: no board at that port (" + std::to_string(sim.BoardCount()) + " boards)";
    return true;
  }
  TSurfaceBoard& board = sim.Board(size_t(port));
  auto done = [&](bool ok) { answer = ok ? "ok" : "error: the board did not take the bytes"; };
  std::string rest;
  if (command == "show") {
    const bool pictures = in >> rest && rest == "pictures";
    // With no word after the port the first read has already failed the stream, so this second one
    // fails too and a plain show goes on. In "show 0 pictures x" it finds the x and gives the
    // usage.
    if ((!rest.empty() && !pictures) || (in >> rest)) {
      answer = "error: usage: show PORT [pictures]";
      return true;
    }
    const TBoardState state = board.State();
    std::string text = pictures ? state.ShowPictures() : state.Show();
    // A timecode section also shows its machine.
    if (!pictures && board.Config().Type == sbMV10RE) text += board.Timecode().Show();
    if (!pictures && HasGPIOBoard(board.Config().Type)) {
      // Bit 0 is relay 1, so a GPO of 0x8001 lists 1 and 16.
      const uint16_t gpo = board.TestState().GPO;
      text += "relays on:";
      for (int r = 1; r <= 16; ++r)
        if (gpo & (1u << (r - 1))) text += " " + std::to_string(r);
      text += "\n";
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    answer = "port " + std::to_string(port) + "\n" + text;
    return true;
  }
  if (command == "touchpoint") {
    long x, y, state;
    if (!Value(in, 0, 65535, x) || !Value(in, 0, 65535, y) || !Value(in, 0, 255, state) || (in >> rest)) {
      answer = "error: usage: touchpoint PORT X Y STATE";
      return true;
    }
    done(board.SendTouchPoint(int(x), int(y), uint8_t(state)));
    return true;
  }
  if (command == "brightness") {
    long a, b, c;
    if (!Value(in, 0, 255, a) || !Value(in, 0, 255, b) || !Value(in, 0, 255, c) || (in >> rest)) {
      answer = "error: usage: brightness PORT A B C";
      return true;
    }
    done(board.SendBrightness(uint8_t(a), uint8_t(b), uint8_t(c)));
    return true;
  }
  std::string text;
  std::getline(in, text);
  // Blanks inside the text stay. If there is nothing but blanks, the search gives npos, the erase
  // empties the text and the usage follows.
  if (!text.empty() && text.front() == ' ') text.erase(0, text.find_first_not_of(' '));
  if (text.empty()) {
    answer = "error: usage: error PORT TEXT...";
    return true;
  }
  done(board.SendErrorText(text));
  return true;
}

}  // namespace surfacesim
