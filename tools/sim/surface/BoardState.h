// What a simulated surface section shows, as the console last set it: the
// motor faders' positions, detents and start levels, every LED (switch
// LEDs and the three colour parts of a rotary ring alike) and the LCD
// keys' colours and pictures, and how often each LED was turned on. Fed with every good message the console
// sends the board; printed by the simulator's "show" command.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace surfacesim {

class TBoardState {
public:
  static constexpr int kFaders = 16, kLEDRows = 32, kLCDKeys = 32;

  // One message from the console, payload only.
  void Apply(const std::vector<uint8_t>& payload);
  // The state as text, one line per kind, only what the console has set.
  std::string Show() const;
  // A digest of each key's picture, one "key=digest" per key that shows
  // one: two keys show alike exactly when their digests are equal.
  std::string ShowPictures() const;

  // -1 where the console has sent nothing yet.
  std::array<int, kFaders> FaderPositions = Unknown<kFaders>();
  std::array<int, kFaders> FaderDetents = Unknown<kFaders>();
  std::array<int, kFaders> FaderStartLevels = Unknown<kFaders>();
  std::array<std::array<int, 16>, kLEDRows> LEDs = UnknownLEDs();
  // How often each LED was turned on (unlit or unknown before), so that a
  // light the console puts out again at once is seen too.
  std::array<std::array<int, 16>, kLEDRows> LEDsTurnedOn{};
  std::array<int, kLCDKeys> LCDColours = Unknown<kLCDKeys>();
  // The key shows a picture (false once blanked).
  std::array<bool, kLCDKeys> LCDPictures{};
  // Each key's picture memory as the console has written it, byte for
  // byte from the first row pair (empty once blanked).
  std::array<std::vector<uint8_t>, kLCDKeys> LCDPictureBytes{};
  // The LCD meters of each key as last sent: the bar values (0x8C) and
  // the peaks (0x8D), one byte per meter.
  std::array<std::vector<uint8_t>, kLCDKeys> LCDMeters{}, LCDPeaks{};
  // The brightness settings ('[', the setting's code, the level), in the
  // order received, as "code=level".
  std::vector<std::string> BrightnessSettings;
  // The section commands ('D' and its code) in the order received.
  std::vector<std::string> SectionCommands;
  // The fader touch control ('8'): 0 faders move freely, 1 only touched
  // ones move; -1 until the console has sent it.
  int FaderTouchGate = -1;

private:
  template <size_t N>
  static std::array<int, N> Unknown() {
    std::array<int, N> a;
    a.fill(-1);
    return a;
  }
  static std::array<std::array<int, 16>, kLEDRows> UnknownLEDs() {
    std::array<std::array<int, 16>, kLEDRows> a;
    for (auto& row : a) row.fill(-1);
    return a;
  }
};

}  // namespace surfacesim
