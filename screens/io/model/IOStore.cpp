/*
 * Holds the IO settings that belong to the session and turns the custom channel names into one
 * text and back. Storing and testing go through CustomNamesText; reading only returns the text,
 * and the names change when the caller passes it to SetCustomNamesText.
 */
#include "screens/io/model/IOStore.h"

#include <cstdio>

#include "core/lib/KXStream.h"
#include "platform/sys/Exceptions.h"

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
  // Empty lines are written too, because a name's position is its index.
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
  // The final line end adds no extra line, so text from CustomNamesText gives 120 again. An empty
  // text gives none and so clears the names.
  if (int(lines.size()) != kCustomChannelNames) lines.assign(kCustomChannelNames, std::string());
  for (std::string& l : lines)
    if (l.size() > kCustomChannelNameLength) l.resize(kCustomChannelNameLength);
  IOStore.CustomChannelNames = std::move(lines);
}

bool SetCustomChannelName(int Index, const std::string& Name) {
  if (Index < 0 || Index >= kCustomChannelNames) return false;
  IOStore.CustomChannelNames[size_t(Index)] = Name.substr(0, kCustomChannelNameLength);
  return true;
}

bool CustomNamesStored() { return !CustomNamesText().empty(); }

void StoreCustomNames(tKXStream& S) {
  // 120 names of at most 31 characters with their line ends make 3960 bytes, well within the
  // 16-bit count.
  const std::string t = CustomNamesText().substr(0, 0xFFFF);
  S.WriteLen(t.data(), uint16_t(t.size()));
}

std::string ReadCustomNames(tKXStream& S) {
  const int64_t start = S.Position();
  const uint16_t n = S.ReadValue<uint16_t>();
  // Checked before the buffer is made; a negative limit means there is none. The error carries
  // help context 1235.
  if (S.ReadLimit() >= 0 && S.Position() + n > S.ReadLimit()) {
    char pos[16];
    std::snprintf(pos, sizeof pos, "%08X", static_cast<unsigned>(start));
    throw sys::EInOutError("Invalid CustomChannelNames object: " + std::to_string(n) + " bytes past its block at position " + pos,
                      kCustomNamesSection + 1000);
  }
  std::string t(n, '\0');
  S.ReadBuffer(t.data(), n);
  return t;
}
