// The rack behind the card's MADI port. The console's engine messages for
// the card's engine port travel as network messages: the message code
// (0x2020 + the low byte of the engine ID for 0x0BC0 to 0x0BCA, 0x2003 for
// the device data), the count of words before the checksum, the data as
// 16-bit halves of the engine's data words, the checksum.
#include "tools/sim/card/CardSim.h"

namespace cardsim {

namespace {
constexpr uint16_t kRackDeviceData = 0x2003;  // engine 0x0B15
constexpr uint16_t kRackAck = 0x2020;         // 0x0BC0
constexpr uint16_t kRackStart = 0x2021;
constexpr uint16_t kRackData = 0x2022;
constexpr uint16_t kRackEnd = 0x2023;
constexpr uint16_t kRackFlash = 0x2024;
constexpr uint16_t kRackFlashResult = 0x2025;
constexpr uint16_t kRackBootResult = 0x2027;
constexpr uint16_t kRackItemRequest = 0x2028;
constexpr uint16_t kRackItem = 0x2029;
constexpr uint16_t kRackCheck = 0x202A;

std::vector<uint16_t> RackHalves(std::initializer_list<uint32_t> values) {
  std::vector<uint16_t> out;
  for (uint32_t v : values) {
    out.push_back(static_cast<uint16_t>(v));
    out.push_back(static_cast<uint16_t>(v >> 16));
  }
  return out;
}
}  // namespace

void TCardSim::SetRack(const TCardRackConfig& config) {
  std::lock_guard<std::mutex> g(lock_);
  rack_ = config;
  if (rack_.Present) EmitRackDeviceData();
}

std::vector<uint16_t> TCardSim::RackDownload() {
  std::lock_guard<std::mutex> g(lock_);
  return rackWords_;
}

uint32_t TCardSim::RackFileType() {
  std::lock_guard<std::mutex> g(lock_);
  return rackFileType_;
}

bool TCardSim::RackFlashed() {
  std::lock_guard<std::mutex> g(lock_);
  return rackFlashed_;
}

void TCardSim::EmitRackDeviceData() {
  // Assembly date, then the firmware type at byte 4; 40 bytes in all.
  std::vector<uint16_t> data(20, 0);
  data[0] = 0x0101;
  data[1] = 0x2025;
  data[2] = rack_.FirmwareType;
  EmitNetwork(kRackDeviceData, data);
}

void TCardSim::RackMessage(const std::vector<uint16_t>& words) {
  // Code, count, data, checksum: a damaged message is dropped.
  if (words.size() < 3) return;
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < words.size(); ++i) sum = static_cast<uint16_t>(sum + words[i]);
  if (sum != words.back()) return;
  const std::vector<uint16_t> data(words.begin() + 2, words.end() - 1);
  const uint32_t first = data.size() >= 2 ? uint32_t(data[0]) | uint32_t(data[1]) << 16 : 0;
  switch (words[0]) {
    case kRackDeviceData:
      EmitRackDeviceData();
      break;
    case kRackItemRequest: {
      uint32_t value = 0;
      if (first == 5 || first == 30) value = rack_.CodeDate;
      else if (first == 9 || first == 31) value = rack_.FPGADate;
      else break;
      EmitNetwork(kRackItem, RackHalves({value, first}));
      break;
    }
    case kRackStart:
      rackWords_.clear();
      rackFlashed_ = false;
      rackFileType_ = first;
      EmitNetwork(kRackAck, RackHalves({1}));
      break;
    case kRackData:
      rackWords_.insert(rackWords_.end(), data.begin(), data.end());
      EmitNetwork(kRackAck, RackHalves({1}));
      break;
    case kRackEnd: {
      uint16_t total = rack_.CheckSumError;
      for (uint16_t w : rackWords_) total = static_cast<uint16_t>(total + w);
      EmitNetwork(kRackAck, RackHalves({1}));
      EmitNetwork(kRackCheck, RackHalves({static_cast<uint32_t>(rackWords_.size()), uint32_t(total) | rackFileType_ << 16}));
      break;
    }
    case kRackFlash:
      rackFlashed_ = rack_.FlashResult == 1;
      EmitNetwork(kRackFlashResult, RackHalves({rack_.FlashResult}));
      EmitNetwork(kRackBootResult, RackHalves({rack_.BootResult}));
      break;
    default:
      break;
  }
}

}  // namespace cardsim
