// Console-wide engine resources that channel modules take and give back:
// the delay legs per delay class and the mix-minus nodes. Both are set
// anew whenever a console is built or loaded (tConsole start). GUI thread
// only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

// ---- Delay classes ----
// 0 input channels, 1 every other channel, 2 matrix sends.
enum : int { kDelayClassInput = 0, kDelayClassOutput = 1, kDelayClassMatrixSend = 2, kDelayClasses = 3 };
constexpr int kDelayWarningScreens = 4;
// The ini default of "InputChannelDelays", and the fixed output maximum.
constexpr int kDefaultInputChannelDelays = 128;
constexpr int kOutputChannelDelays = 256;

struct tDelayClass {
  int Maximum = 0;  // 0: unlimited
  int InUse = 0;    // delay legs switched on
  // A warning box of this class is open on the screen.
  std::array<bool, kDelayWarningScreens> WarningOpen{};
};
extern std::array<tDelayClass, kDelayClasses> DelayClasses;
// The class of a delay switch on a channel group: 0 inputs (1-4), 2 matrix
// inputs (15), 1 otherwise.
int DelayClassOfGroup(uint8_t ChannelGroup);
// The text each class names in its warning.
const char* DelayClassText(int Class);

// ---- Mix-minus nodes ----
// The engine has 128 nodes; the set has 256 bits, the upper half always used.
constexpr int kMixMinusNodes = 256;
constexpr int kMixMinusCapacity = 128;
struct tMixMinusNodes {
  std::bitset<kMixMinusNodes> Used;
  int Capacity = kMixMinusCapacity;
  int InUse = 0;
};
extern tMixMinusNodes MixMinusNodes;
// The first node of the lowest run of Count free nodes, or -1.
int FindFreeMixMinusRun(int Count);

// Counts back to 0, nodes 128-255 marked used.
// The maxima stay (the input maximum comes from the settings).
void ResetConsoleResources();
