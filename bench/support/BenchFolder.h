// A folder of the benchmark's own under the system's temporary folder,
// removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace benchsupport {

struct tBenchFolder {
  tBenchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarsine-bench-XXXXXX").string();
    Path = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~tBenchFolder() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
  tBenchFolder(const tBenchFolder&) = delete;
  tBenchFolder& operator=(const tBenchFolder&) = delete;
  std::string Path;
};

}  // namespace benchsupport
