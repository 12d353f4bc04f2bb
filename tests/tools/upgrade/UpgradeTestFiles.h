// A program folder of the upgrade program for one test: firmware files
// written byte by byte, the console type and the surface ports' records
// restored when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "core/lib/ISAserial.h"
#include "core/model/ConsoleTypes.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"
#include "tools/upgrade/LocalIOFileNames.h"

namespace upgradetest {

class tProgramFolder {
 public:
  tProgramFolder() {
    savedType_ = ConsoleType;
    for (int p = 0; p < kMaxSurfacePorts; ++p) {
      savedDevice_[p] = SurfaceDeviceType[p];
      savedVersion_[p] = SurfaceCodeVersion[p];
    }
    sys::SetProgramFolder(dir_.path());
  }
  ~tProgramFolder() {
    ConsoleType = savedType_;
    for (int p = 0; p < kMaxSurfacePorts; ++p) {
      SurfaceDeviceType[p] = savedDevice_[p];
      SurfaceCodeVersion[p] = savedVersion_[p];
    }
    upgrade::LocalIOBaseName = "kelvra_local_io_mk2";
    sys::SetProgramFolder("");
  }
  // Writes a file below the folder, making its folders.
  std::string Write(const std::string& rest, const std::string& bytes) const {
    const std::string path = dir_.file(rest);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  const std::string& Path() const { return dir_.path(); }

 private:
  testsupport::TempDir dir_;
  uint8_t savedType_ = 0;
  uint16_t savedDevice_[kMaxSurfacePorts] = {};
  uint16_t savedVersion_[kMaxSurfacePorts] = {};
};

// A file of Count zero bytes with Bytes at Offset.
inline std::string BytesAt(size_t count, size_t offset, const std::string& bytes) {
  std::string s(count, '\0');
  s.replace(offset, bytes.size(), bytes);
  return s;
}

}  // namespace upgradetest
