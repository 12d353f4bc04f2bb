#include "screens/io/model/IOStore.h"

tIOStore IOStore;

namespace {
constexpr int kHDSDICapacity = 16;
}

std::unique_ptr<tDataList> NewHDSDIList() { return std::make_unique<tDataList>(kHDSDICapacity, "HDSDI list"); }

std::string CustomNamesText() {
  bool any = false;
  for (const std::string& l : IOStore.CustomChannelNames) any = any || !l.empty();
  if (!any) return std::string();
  std::string text;
  for (const std::string& l : IOStore.CustomChannelNames) text += l + "\r\n";
  return text;
}

void SetCustomNamesText(const std::string& Text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < Text.size()) {
    size_t end = Text.find('\n', at);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  if (int(lines.size()) != kCustomChannelNames) lines.assign(kCustomChannelNames, std::string());
  IOStore.CustomChannelNames = std::move(lines);
}
