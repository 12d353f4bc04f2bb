// The Optocore loops behind the simulated engine: the devices on each loop
// (present, in error, their type, signature, port settings and mode), and
// what each keeps of the maps and setup the console sends it. Messages the
// console sends through the engine go in; the devices' replies come out.
// Other consoles on the loops are scripted by the test through engine chat.
// Logic only; the engine simulator carries the bytes and holds the lock.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace enginesim {

struct tRingDevice {
  bool Present = false;
  bool Error = false;
  uint8_t Type = 0;
  uint8_t Signature[8] = {};
  uint8_t Mode = 1;
  uint8_t PortSettings[16] = {};
  // Analog settings of the rack's input sockets (gain + 6, bit 7 phantom),
  // as a type 16 sets them and a type 144 reads them.
  uint8_t Analog[64] = {};
  // What the console last sent it.
  uint8_t SystemSetup[16] = {};
  uint8_t InputMap[24] = {};
  // Output map blocks by start position: their source words.
  std::map<int, std::vector<uint16_t>> OutputMap;
};

class TOptocoreRing {
public:
  // The engine's own device ID on the loops (what device 255 means).
  void SetOwnID(int id) { ownID_ = id; }
  int OwnID() const { return ownID_; }
  tRingDevice& Device(int loop, int id) { return devices_[loop & 1][id % 24]; }
  // A message from the console (checksum included); the devices' replies
  // are appended, each whole with its checksum. Messages with a bad
  // checksum or a length above 224 are dropped and counted.
  void Take(const std::vector<uint8_t>& message, std::vector<std::vector<uint8_t>>& replies);
  // Every message the console sent to the ring, in order.
  const std::vector<std::vector<uint8_t>>& Taken() const { return taken_; }
  int Rejected() const { return rejected_; }
  void Clear();

  // A message with its checksum added (byte L).
  static std::vector<uint8_t> Seal(std::vector<uint8_t> message);

private:
  void Reply(int loop, int device, std::vector<uint8_t>& out, const std::vector<uint8_t>& m);
  tRingDevice devices_[2][24];
  int ownID_ = 0;
  std::vector<std::vector<uint8_t>> taken_;
  int rejected_ = 0;
};

}  // namespace enginesim
