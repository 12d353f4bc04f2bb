#include "screens/processing/FXFactory.h"

#include <cmath>
#include <cstring>
#include <map>

const std::array<tFactoryFXEntry, 34> FactoryFXTable{{
    {"Simple delay", 20255, 1, 0},       {"Studio delay", 20254, 2, 0},
    {"TenTap delay", 20253, 4, 2},       {"Audio Enhancer", 20229, 2, 0},
    {"Guitar chorus", 20249, 2, 2},      {"Piano chorus", 20247, 2, 2},
    {"Percussion chorus", 20248, 2, 2},  {"Wide String chorus", 20246, 2, 2},
    {"Vocal Thicken", 20239, 2, 2},      {"Vocal Unison", 20238, 2, 2},
    {"Guitar Thicken", 20237, 2, 2},     {"Piano Thicken", 20236, 2, 2},
    {"Woodwind Thicken", 20235, 2, 2},   {"Octave Down", 20234, 2, 2},
    {"Large hall", 20155, 2, 2},         {"Warm hall", 20153, 2, 2},
    {"Stage hall", 20151, 2, 2},         {"Ambient hall", 20152, 2, 2},
    {"Cathedral", 20157, 2, 2},          {"Wood room", 20158, 2, 2},
    {"Clear room", 20160, 2, 2},         {"Percussion room", 20161, 2, 2},
    {"Practice room", 20162, 2, 2},      {"Live room", 20159, 2, 2},
    {"Short Plate", 20163, 2, 2},        {"Medium Plate", 20164, 2, 2},
    {"Drum Plate", 20165, 2, 2},         {"Percussion Plate", 20166, 2, 2},
    {"Vocal Plate", 20167, 2, 2},        {"Non-Linear", 20171, 2, 2},
    {"Non-Linear Thick", 20172, 2, 2},   {"Non-Linear Ambience", 20173, 2, 2},
    {"Reverse Ambience", 20174, 2, 2},   {"Kick Ambience", 20175, 2, 2},
}};

int FindFactoryFXEntry(int anFXType) {
  for (int i = int(FactoryFXTable.size()) - 1; i >= 0; --i)
    if (FactoryFXTable[size_t(i)].FXType == anFXType) return i;
  return -1;
}

const tFactoryFXEntry* FactoryFXEntryOf(int anFXType) {
  const int i = FindFactoryFXEntry(anFXType);
  return i < 0 ? nullptr : &FactoryFXTable[size_t(i)];
}

namespace {

// What sets one reverb apart. The tables are generated from these few
// numbers, which are our own voicing of each room: the engine's reverb
// takes the words as they are.
struct tReverbVoice {
  int FXType;
  float Size;        // scale of the room's delay lines (1.0: a hall)
  float Decay;       // seconds to fall 60 dB
  float Damping;     // 0 bright to 1 dark: high-frequency loss per pass
  float Diffusion;   // 0 discrete echoes to 1 smooth
  float ERLevelDB;   // early reflections against the tail
  float PreDelay;    // seconds before the first reflection
  int ExtraTaps;     // early reflection taps beyond the room's own (0..18)
};

constexpr tReverbVoice kVoices[] = {
    {20151, 1.00f, 2.2f, 0.35f, 0.70f, -6.0f, 0.020f, 4},   // Stage hall
    {20152, 1.10f, 3.0f, 0.45f, 0.75f, -8.0f, 0.030f, 6},   // Ambient hall
    {20153, 1.00f, 2.6f, 0.60f, 0.70f, -7.0f, 0.025f, 5},   // Warm hall
    {20155, 1.30f, 3.4f, 0.40f, 0.80f, -5.0f, 0.035f, 8},   // Large hall
    {20157, 1.60f, 5.5f, 0.50f, 0.85f, -9.0f, 0.045f, 10},  // Cathedral
    {20158, 0.50f, 1.0f, 0.55f, 0.60f, -4.0f, 0.008f, 3},   // Wood room
    {20159, 0.55f, 1.2f, 0.30f, 0.60f, -3.0f, 0.010f, 4},   // Live room
    {20160, 0.45f, 0.9f, 0.20f, 0.55f, -4.0f, 0.006f, 2},   // Clear room
    {20161, 0.40f, 0.7f, 0.35f, 0.50f, -2.0f, 0.004f, 1},   // Percussion room
    {20162, 0.35f, 0.6f, 0.50f, 0.45f, -3.0f, 0.003f, 0},   // Practice room
    {20163, 0.30f, 1.1f, 0.25f, 0.90f, -12.0f, 0.000f, 0},  // Short plate
    {20164, 0.35f, 1.8f, 0.30f, 0.90f, -12.0f, 0.000f, 2},  // Medium plate
    {20165, 0.30f, 1.4f, 0.20f, 0.85f, -10.0f, 0.002f, 1},  // Drum plate
    {20166, 0.30f, 1.2f, 0.25f, 0.85f, -10.0f, 0.001f, 1},  // Percussion plate
    {20167, 0.35f, 2.0f, 0.40f, 0.90f, -12.0f, 0.010f, 3},  // Vocal plate
    {20171, 0.60f, 0.4f, 0.30f, 0.60f, -3.0f, 0.000f, 12},  // Non-linear
    {20172, 0.70f, 0.5f, 0.40f, 0.70f, -3.0f, 0.000f, 14},  // Non-linear thick
    {20173, 0.50f, 0.35f, 0.30f, 0.50f, -2.0f, 0.005f, 16}, // Non-linear ambience
    {20174, 0.60f, 0.6f, 0.30f, 0.60f, -4.0f, 0.000f, 18},  // Reverse ambience
    {20175, 0.30f, 0.25f, 0.50f, 0.40f, -1.0f, 0.000f, 9},  // Kick ambience
};

uint32_t Bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

constexpr uint32_t kModule = 18;

uint32_t Address(int Signal, int Band, int Parameter) {
  return 4u << 28 | uint32_t(Signal) << 24 | uint32_t(Band) << 16 | kModule << 8 | uint32_t(Parameter);
}

// Layout, each address once per signal (signal 0, then 1):
// - band 0, parameters 0x11 (algorithm run), 0x35 (input on), 0x34 (tail
//   freeze) as integers: 1, 1, 0;
// - band 0, the voice's globals as floats: 15 pre-delay (s), 18 decay (s),
//   55 high damping, 46 early reflection gain, 12 reflection size, 16 tank
//   size, 27 input diffusion, 38 modulation depth;
// - bands 1 to 18, the tank's delay lines: 1 length (s), 2 feedback gain
//   for the decay, 3 diffusion, 4 pan (the right signal mirrored), 5
//   damping;
// - bands 32 to 34, the low, mid and high tone filters: 4 frequency (Hz),
//   5 Q, 6 gain (dB);
// - band 0, parameters 64 and up: the extra reflection taps (s).
// 220 pairs and two more for each extra tap.
std::vector<uint32_t> Generate(const tReverbVoice& v) {
  std::vector<uint32_t> t;
  auto both = [&t](int band, int parameter, auto value) {
    for (int s = 0; s < 2; ++s) {
      t.push_back(Address(s, band, parameter));
      t.push_back(value(s));
    }
  };
  both(0, 0x11, [](int) { return 1u; });
  both(0, 0x35, [](int) { return 1u; });
  both(0, 0x34, [](int) { return 0u; });
  both(0, 15, [&](int) { return Bits(v.PreDelay); });
  both(0, 18, [&](int) { return Bits(v.Decay); });
  both(0, 55, [&](int) { return Bits(v.Damping); });
  both(0, 46, [&](int) { return Bits(std::pow(10.0f, v.ERLevelDB / 20.0f)); });
  both(0, 12, [&](int) { return Bits(v.Size * 0.5f); });
  both(0, 16, [&](int) { return Bits(v.Size); });
  both(0, 27, [&](int) { return Bits(v.Diffusion); });
  both(0, 38, [&](int) { return Bits(0.1f + 0.2f * v.Diffusion); });
  for (int band = 1; band <= 18; ++band) {
    // Mutually prime-ish lengths, the right signal's a little longer so the
    // two tails do not correlate.
    auto length = [&](int s) { return v.Size * (0.011f + 0.0037f * float(band) + 0.0009f * float(s)); };
    both(band, 1, [&](int s) { return Bits(length(s)); });
    both(band, 2, [&](int s) { return Bits(std::pow(10.0f, -3.0f * length(s) / v.Decay)); });
    both(band, 3, [&](int) { return Bits(v.Diffusion * (band % 2 ? 1.0f : -1.0f)); });
    both(band, 4, [&](int s) { return Bits((s ? -1.0f : 1.0f) * (float(band % 7) / 6.0f - 0.5f)); });
    both(band, 5, [&](int) { return Bits(v.Damping); });
  }
  const float freqs[3] = {200.0f, 1500.0f, 6000.0f};
  for (int k = 0; k < 3; ++k) {
    both(32 + k, 4, [&](int) { return Bits(freqs[k]); });
    both(32 + k, 5, [&](int) { return Bits(0.7f); });
    both(32 + k, 6, [&](int) { return Bits(k == 2 ? -12.0f * v.Damping : 0.0f); });
  }
  for (int e = 0; e < v.ExtraTaps; ++e)
    both(0, 64 + e, [&](int s) { return Bits(v.PreDelay + v.Size * 0.007f * float(e + 1) + 0.0005f * float(s)); });
  t.push_back(0);
  return t;
}

}  // namespace

const std::vector<uint32_t>* FXParameterTable(int anFXType) {
  static const std::map<int, std::vector<uint32_t>> tables = [] {
    std::map<int, std::vector<uint32_t>> m;
    for (const auto& v : kVoices) m[v.FXType] = Generate(v);
    return m;
  }();
  const auto it = tables.find(anFXType);
  return it == tables.end() ? nullptr : &it->second;
}
