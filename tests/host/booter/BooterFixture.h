// Shared set-up of the boot tool tests: a temporary folder for firmware
// files, the recording board, and the program run in-process.
#pragma once

#include "host/booter/Booter.h"
#include "host/booter/FakeBoardIo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace booter_test {

struct tRun {
  int status = 0;
  std::string out;
  std::string err;
};

// Bytes 0, 1, 2, ... (mod 251, so words are not periodic at powers of 2).
inline std::vector<uint8_t> Pattern(size_t length, unsigned seed = 0) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<uint8_t>((i + seed) % 251);
  return bytes;
}

class BooterTest : public ::testing::Test {
protected:
  void SetUp() override { ::unsetenv("K73910_ROOT"); }

  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_.file(name);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::string Missing(const std::string& name) const { return dir_.file(name); }

  tRun Run(const std::vector<std::string>& args) {
    std::vector<std::string> storage;
    storage.push_back("k73910-booter");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    tRun run;
    run.status = booter::BooterMain(static_cast<int>(storage.size()), argv.data(), io(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  tFakeBoardIo& io() { return *board_; }
  // A board that has seen nothing yet, for the next case of a table.
  void FreshBoard() { board_ = std::make_unique<tFakeBoardIo>(); }

  testsupport::TempDir dir_;

private:
  std::unique_ptr<tFakeBoardIo> board_ = std::make_unique<tFakeBoardIo>();
};

}  // namespace booter_test
