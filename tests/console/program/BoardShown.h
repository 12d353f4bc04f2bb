// What surfacesim's board shows ("show PORT"), read back by the whole-system
// tests: a motor fader's last position and an LCD key's last colour.
#pragma once

#include <string>

namespace programtest {

// A fader's position as the board last got it, or -1.
inline int FaderShown(const std::string& Show, int Fader) {
  const std::string key = " " + std::to_string(Fader) + "=";
  const size_t at = Show.find(key);
  return at == std::string::npos ? -1 : std::stoi(Show.substr(at + key.size()));
}

// An LCD key's colour as the board last got it, or -1.
inline int KeyColour(const std::string& Show, int Key) {
  const size_t lcd = Show.find("lcd keys:");
  if (lcd == std::string::npos) return -1;
  const std::string key = " " + std::to_string(Key) + "=";
  const size_t at = Show.find(key, lcd);
  return at == std::string::npos || at > Show.find('\n', lcd) ? -1 : std::stoi(Show.substr(at + key.size()));
}

}  // namespace programtest
