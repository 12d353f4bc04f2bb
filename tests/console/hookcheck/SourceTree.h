// The product's source files as text, for the checks that read the tree:
// every folder but the tests, the benchmarks, the outside peers' stand-ins
// and the build trees.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TreePaths.h"

namespace sourcetree {

struct tSourceFile {
  std::string Path;  // from the tree's root, e.g. "core/model/Console.cpp"
  std::string Text;
};

inline std::string Root() { return testsupport::SourceDir(); }

inline bool ProductPath(const std::string& p) {
  for (const char* skip : {"tests/", "bench/", "tools/sim/", "build", "cmake/", "scripts/", "."})
    if (p.rfind(skip, 0) == 0) return false;
  return p.find('/') != std::string::npos;
}

inline const std::vector<tSourceFile>& ProductSources() {
  static const std::vector<tSourceFile> files = [] {
    namespace fs = std::filesystem;
    std::vector<tSourceFile> all;
    const fs::path root(Root());
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = fs::relative(it->path(), root).generic_string();
      if (it->is_directory()) {
        if (!rel.empty() && !ProductPath(rel + "/x")) it.disable_recursion_pending();
        continue;
      }
      const std::string ext = it->path().extension().string();
      if ((ext != ".cpp" && ext != ".h") || !ProductPath(rel)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      all.push_back({rel, std::string(std::istreambuf_iterator<char>(in), {})});
    }
    std::sort(all.begin(), all.end(), [](const tSourceFile& a, const tSourceFile& b) { return a.Path < b.Path; });
    return all;
  }();
  return files;
}

// A unit is a source path without its extension.
inline std::string UnitOf(const std::string& Path) { return Path.substr(0, Path.rfind('.')); }

// The non-empty lines of a list file in this folder; '#' starts a comment.
inline std::vector<std::string> ListFile(const std::string& Name) {
  std::ifstream in(Root() + "/tests/console/hookcheck/" + Name);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.erase(0, 1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

inline std::string Lines(const std::vector<std::string>& Items) {
  std::string text;
  for (const std::string& i : Items) text += "\n  " + i;
  return text;
}

}  // namespace sourcetree
