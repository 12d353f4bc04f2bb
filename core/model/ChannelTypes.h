// The channel types (the high byte of a channel ID, the ChannelType byte of
// a control ID), which are also the channel groups of the console, and the
// stereo modes of a channel. The names and default texts of each type live
// with the groups and channels; this header only numbers them.
#pragma once

#include <cstdint>

enum tChannelType : uint8_t {
  cgNone = 0,
  cgInputs1 = 1,  // groups 1 to 4 hold input channels
  cgInputs2 = 2,
  cgInputs3 = 3,
  cgInputs4 = 4,
  cgAuxOutputs = 5,
  cgGroupOutputs = 6,
  cgBussLegs = 7,  // the further legs of multi-leg aux and group outputs
  cgMonitoring = 8,
  cgTalkbackOutputs = 9,
  cgControlGroups = 10,
  cgSolo = 11,
  cgTalkbackInput = 12,
  cgSoftChannels = 13,
  cgFX = 14,
  cgMatrixInputs = 15,
  cgMatrixOutputs = 16,
  cgGraphicEQs = 17,
  cgMultis = 18,
  cgVideoLinks = 19,
  cgPivex1 = 20,  // groups 20 to 23: Pivex processing
  cgPivex4 = 23,
  cgFennikRack = 24,
  // Socket groups: 27 the internal sources and 28 + r rack r's inputs; 77
  // the internal outputs and 78 + r rack r's outputs.
  cgInternalSources = 27,
  cgRackInputs = 28,
  cgLastInputSockets = 76,
  cgInternalOutputs = 77,
  cgRackOutputs = 78,
  cgLastOutputSockets = 126,
  // The transport's controls carry this group byte.
  cgTransport = 255,
};

// The channel groups 1 to 24 that scopes, gangs and automation are kept for.
constexpr int kChannelGroups = 24;

constexpr bool IsInputGroup(int g) { return g >= cgInputs1 && g <= cgInputs4; }
// Aux and group outputs: the groups whose multi-leg channels own buss legs.
constexpr bool IsBussOutputGroup(int g) { return g == cgAuxOutputs || g == cgGroupOutputs; }
// Aux outputs, group outputs and their buss legs.
constexpr bool IsBussGroup(int g) { return g >= cgAuxOutputs && g <= cgBussLegs; }
constexpr bool IsPivexGroup(int g) { return g >= cgPivex1 && g <= cgPivex4; }
constexpr bool IsInputSocketGroup(int g) { return g >= cgInternalSources && g <= cgLastInputSockets; }
constexpr bool IsOutputSocketGroup(int g) { return g >= cgInternalOutputs && g <= cgLastOutputSockets; }
constexpr bool IsSocketGroup(int g) { return g >= cgInternalSources && g <= cgLastOutputSockets; }
// Inputs, aux, group and buss legs, and matrix outputs: the channels that
// have a full strip (fader, mute, automation and gang scopes).
constexpr bool IsStripGroup(int g) { return (g >= cgInputs1 && g <= cgBussLegs) || g == cgMatrixOutputs; }
// The groups whose channels take the Pellark processing modules.
constexpr bool HasVorneModules(int g) { return IsStripGroup(g) || g == cgSolo; }

// The channel ID of a channel type and number.
constexpr uint16_t ChannelIDOf(uint8_t Type, uint8_t Number) { return uint16_t(Type << 8 | Number); }
constexpr uint8_t ChannelTypeOf(uint16_t ChannelID) { return uint8_t(ChannelID >> 8); }

// Stereo modes: the number of legs of a channel ("Mo" ... "7.1"). Multis
// have modes up to 11 (StereoLegIndex); 1 means a multi of 11 signals there.
enum tStereoMode : uint8_t {
  smMono = 1,
  smStereo = 2,
  smLCR = 3,
  smLCRS = 4,
  sm50 = 5,
  sm51 = 6,
  sm61 = 7,
  sm71 = 8,
};
constexpr uint8_t kMaxStereoMode = sm71;
constexpr uint8_t kMaxMultiStereoMode = 11;
