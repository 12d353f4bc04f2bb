#include "tools/sim/surface/BoardState.h"

#include <cstdio>
#include <sstream>

namespace surfacesim {

namespace {
// The console's messages to a section, by their first byte.
constexpr uint8_t kFaderPosition = '2', kLEDs = '4', kLCDColour = '5', kLCDGlyph = '6', kFaderStart = '=',
                  kFaderDetent = '>', kFaderTouchGate = '8', kSection = 'D', kBrightnessSetting = '[', kLCDMeters = 0x8C, kLCDPeaks = 0x8D;
}  // namespace

void TBoardState::Apply(const std::vector<uint8_t>& p) {
  if (p.empty()) return;
  auto fader = [&](std::array<int, kFaders>& values) {
    if (p.size() >= 3 && p[1] < kFaders) values[p[1]] = p[2];
  };
  switch (p[0]) {
    case kFaderPosition:
      fader(FaderPositions);
      break;
    case kFaderStart:
      fader(FaderStartLevels);
      break;
    case kFaderDetent:
      fader(FaderDetents);
      break;
    case kLEDs:
      // Each state after the first sets the next LED along the row.
      if (p.size() >= 4)
        for (size_t i = 3, lo = p[2]; i < p.size() && p[1] < kLEDRows && lo < 16; ++i, ++lo) {
          if (p[i] > 0 && LEDs[p[1]][lo] <= 0) ++LEDsTurnedOn[p[1]][lo];
          LEDs[p[1]][lo] = p[i];
        }
      break;
    case kLCDColour:
      if (p.size() >= 3 && p[1] < kLCDKeys) LCDColours[p[1]] = p[2];
      break;
    case kLCDGlyph:
      if (p.size() >= 2 && p[1] < kLCDKeys) {
        LCDPictures[p[1]] = p.size() > 2;
        std::vector<uint8_t>& memory = LCDPictureBytes[p[1]];
        if (p.size() < 3) {
          memory.clear();
          break;
        }
        // A band of an odd number of row pairs starts one byte early with
        // a filler; at the first row that wraps the offset to 255.
        const int offset = p[2] == 0xFF ? -1 : p[2];
        for (size_t i = 3; i < p.size(); ++i) {
          const int at = offset + int(i - 3);
          if (at < 0) continue;
          if (memory.size() <= size_t(at)) memory.resize(size_t(at) + 1);
          memory[size_t(at)] = p[i];
        }
      }
      break;
    case kLCDMeters:
    case kLCDPeaks:
      if (p.size() >= 2 && p[1] < kLCDKeys) (p[0] == kLCDMeters ? LCDMeters : LCDPeaks)[p[1]].assign(p.begin() + 2, p.end());
      break;
    case kBrightnessSetting:
      if (p.size() == 3) BrightnessSettings.push_back(std::to_string(p[1]) + "=" + std::to_string(p[2]));
      break;
    case kFaderTouchGate:
      if (p.size() >= 2) FaderTouchGate = p[1];
      break;
    case kSection:
      if (p.size() >= 2) SectionCommands.push_back(std::string(p.begin() + 1, p.end()));
      break;
    default:
      break;
  }
}

std::string TBoardState::Show() const {
  std::ostringstream out;
  out << "faders:";
  for (int f = 0; f < kFaders; ++f) {
    if (FaderPositions[f] < 0 && FaderDetents[f] < 0 && FaderStartLevels[f] < 0) continue;
    out << " " << f << "=" << FaderPositions[f];
    if (FaderDetents[f] > 0) out << " detent " << FaderDetents[f];
    if (FaderStartLevels[f] > 0) out << " start " << FaderStartLevels[f];
    out << ";";
  }
  out << "\nleds lit:";
  for (int hi = 0; hi < kLEDRows; ++hi)
    for (int lo = 0; lo < 16; ++lo)
      if (LEDs[hi][lo] > 0) out << " " << hi << "." << lo << "=" << LEDs[hi][lo];
  bool anyTurnedOn = false;
  for (const auto& row : LEDsTurnedOn)
    for (int n : row) anyTurnedOn = anyTurnedOn || n > 0;
  // Only a board whose LEDs were turned on lists how often.
  if (anyTurnedOn) out << "\nleds turned on:";
  for (int hi = 0; hi < kLEDRows; ++hi)
    for (int lo = 0; lo < 16; ++lo)
      if (LEDsTurnedOn[hi][lo] > 0) out << " " << hi << "." << lo << "=" << LEDsTurnedOn[hi][lo];
  out << "\nlcd keys:";
  for (int k = 0; k < kLCDKeys; ++k) {
    if (LCDColours[k] < 0 && !LCDPictures[k]) continue;
    out << " " << k << "=" << LCDColours[k] << (LCDPictures[k] ? "*" : "");
  }
  bool anyMeters = false;
  for (int k = 0; k < kLCDKeys; ++k) anyMeters = anyMeters || !LCDMeters[k].empty() || !LCDPeaks[k].empty();
  // Only a board that was sent LCD meters lists them.
  if (anyMeters) out << "\nlcd meters:";
  for (int k = 0; k < kLCDKeys; ++k) {
    if (LCDMeters[k].empty() && LCDPeaks[k].empty()) continue;
    out << " " << k << "=";
    for (size_t i = 0; i < LCDMeters[k].size(); ++i) out << (i ? "," : "") << int(LCDMeters[k][i]);
    out << "/";
    for (size_t i = 0; i < LCDPeaks[k].size(); ++i) out << (i ? "," : "") << int(LCDPeaks[k][i]);
  }
  // Only a board that was sent brightness settings lists them.
  if (!BrightnessSettings.empty()) out << "\nbrightness:";
  for (const std::string& b : BrightnessSettings) out << " " << b;
  // Only a board that was told how its faders take touches says so.
  if (FaderTouchGate >= 0) out << "\nfader touch: " << FaderTouchGate;
  out << "\n";
  return out.str();
}

std::string TBoardState::ShowPictures() const {
  std::ostringstream out;
  out << "lcd pictures:";
  for (int k = 0; k < kLCDKeys; ++k) {
    if (!LCDPictures[k]) continue;
    // FNV-1a over the picture memory: short enough to read in a line,
    // and any pixel changed changes it.
    uint32_t h = 2166136261u;
    for (uint8_t b : LCDPictureBytes[k]) h = (h ^ b) * 16777619u;
    char digest[9];
    std::snprintf(digest, sizeof digest, "%08x", h);
    out << " " << k << "=" << digest;
  }
  out << "\n";
  return out.str();
}

}  // namespace surfacesim
