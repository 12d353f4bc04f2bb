// The board as Linux offers it: sysfs GPIO files, the spidev ioctls and
// physical pages of /dev/mem. Every absolute path goes through RootedPath,
// so off the board the sysfs files can be plain files under K73910_ROOT.
#pragma once

#include "host/booter/BoardIo.h"

#include <map>
#include <memory>
#include <vector>

namespace booter {

class tLinuxBoardIo final : public tBoardIo {
public:
  tLinuxBoardIo();
  ~tLinuxBoardIo() override;
  tLinuxBoardIo(const tLinuxBoardIo&) = delete;
  tLinuxBoardIo& operator=(const tLinuxBoardIo&) = delete;

  int GpioExport(unsigned gpio) override;
  int GpioUnexport(unsigned gpio) override;
  int GpioSetDir(unsigned gpio, bool out) override;
  int GpioSetValue(unsigned gpio, bool value) override;
  int GpioGetValue(unsigned gpio, bool& value) override;
  int GpioSetEdge(unsigned gpio, const std::string& edge) override;
  int GpioFdOpen(unsigned gpio) override;
  int GpioFdClose(unsigned gpio) override;

  int SpiOpen(const std::string& device) override;
  int SpiSetMode(uint8_t mode) override;
  int SpiGetMode(uint8_t& mode) override;
  int SpiSetBitsPerWord(uint8_t bits) override;
  int SpiGetBitsPerWord(uint8_t& bits) override;
  int SpiSetMaxSpeed(uint32_t hz) override;
  int SpiGetMaxSpeed(uint32_t& hz) override;
  int SpiTransferMessage(const tSpiTransfer& transfer, long& transferred) override;
  void SpiClose() override;

  tMapResult MapPhysical(uint32_t address) override;

  void SleepUs(unsigned us) override;
  uint64_t MonotonicUs() override;

private:
  class tMappedPage;

  int spiFd_ = -1;
  std::multimap<unsigned, int> valueFds_;  // value files held open, by line
  std::vector<std::unique_ptr<tMappedPage>> pages_;
};

}  // namespace booter
