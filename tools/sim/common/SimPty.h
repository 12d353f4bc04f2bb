// The pseudo-terminal side shared by the serial simulators: a simulator
// plays its device on the master side of a raw pseudo-terminal whose slave
// is optionally linked at the path where the console or the engine host
// opens the device. One thread carries the bytes both ways in short turns;
// Stop and the destructor join it and remove the link.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace serial {
class TPseudoTerminal;
}

namespace simcommon {

// What the transport asks of the simulator it serves. Feed and TakeOutput
// are required; Connected runs once when serving starts, Tick once a turn.
struct TSimPtyPeer {
  std::function<void()> Connected;
  std::function<void(const uint8_t*, size_t)> Feed;
  std::function<void()> Tick;
  std::function<void(std::vector<uint8_t>&)> TakeOutput;
};

struct TSimPtyOptions {
  std::string ThreadName;
  size_t ReadBuffer = 4096;
  // How long a turn waits for the peer's bytes; the simulator's own
  // messages go out at the end of the turn.
  int TurnMs = 2;
};

class TSimPty {
public:
  TSimPty(TSimPtyPeer peer, TSimPtyOptions options);
  ~TSimPty();
  TSimPty(const TSimPty&) = delete;
  TSimPty& operator=(const TSimPty&) = delete;

  // Creates the pair, links linkPath (empty: none) to its slave, replacing a
  // link already there but never another file, and starts serving. False
  // when the pair or the link cannot be made.
  bool Start(const std::string& linkPath);
  void Stop();
  const std::string& SlavePath() const { return slave_; }

private:
  void Run();

  TSimPtyPeer peer_;
  TSimPtyOptions options_;
  std::unique_ptr<serial::TPseudoTerminal> pty_;
  std::string link_;
  std::string slave_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace simcommon
