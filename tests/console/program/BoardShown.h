// What surfacesim's board shows ("show PORT"), read back by the whole-system
// tests: a motor fader's last position, an LCD key's last colour, an LED's
// level and a GPIO board's relays.
#pragma once

#include <sstream>
#include <string>
#include <vector>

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

// An LED's level as the board last got it ("leds lit:"), 0 when unlit.
inline int LEDShown(const std::string& Show, int Hi, int Lo) {
  const size_t lit = Show.find("leds lit:");
  if (lit == std::string::npos) return 0;
  const std::string key = " " + std::to_string(Hi) + "." + std::to_string(Lo) + "=";
  const size_t at = Show.find(key, lit);
  return at == std::string::npos || at > Show.find('\n', lit) ? 0 : std::stoi(Show.substr(at + key.size()));
}

// The relays (1 to 16) a GPIO board was last told to switch on; none when
// the board lists no relays.
inline std::vector<int> RelaysShown(const std::string& Show) {
  std::vector<int> on;
  const size_t at = Show.find("relays on:");
  if (at == std::string::npos) return on;
  const size_t from = at + std::string("relays on:").size();
  std::istringstream in(Show.substr(from, Show.find('\n', from) - from));
  for (int r; in >> r;) on.push_back(r);
  return on;
}

}  // namespace programtest
