// A board root in a temporary folder, named by K73910_ROOT for as long as
// the test runs: sysfs GPIO files as plain files, and /dev/mem as a sparse
// file large enough to hold every register page the booter maps.
#pragma once

#include "host/booter/Booter.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace booter_test {

class RootedBoard : public ::testing::Test {
protected:
  void SetUp() override { ::setenv("K73910_ROOT", root_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("K73910_ROOT"); }

  std::string Path(const std::string& absolute) const { return root_.path() + absolute; }

  void MakeFile(const std::string& absolute, const std::string& content = {}) {
    const std::filesystem::path path = Path(absolute);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  std::string Content(const std::string& absolute) const {
    std::ifstream file(Path(absolute), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // The sysfs files of the GPIO class and of the given lines.
  void MakeSysfs(std::initializer_list<unsigned> lines) {
    MakeFile("/sys/class/gpio/export");
    MakeFile("/sys/class/gpio/unexport");
    for (unsigned line : lines)
      for (const char* leaf : {"direction", "value", "edge"})
        MakeFile("/sys/class/gpio/gpio" + std::to_string(line) + "/" + leaf);
  }

  void MakeDevMem() {
    MakeFile("/dev/mem");
    ASSERT_EQ(::truncate(Path("/dev/mem").c_str(), booter::kFpgaBusBase + 4096), 0);
  }

  void PokeDevMem(uint32_t address, uint32_t value) {
    const int fd = ::open(Path("/dev/mem").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &value, 4, address), 4);
    ::close(fd);
  }

  uint32_t PeekDevMem(uint32_t address) {
    uint32_t value = 0;
    const int fd = ::open(Path("/dev/mem").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pread(fd, &value, 4, address), 4);
    ::close(fd);
    return value;
  }

  testsupport::TempDir root_;
};

}  // namespace booter_test
