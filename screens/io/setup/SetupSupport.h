// Small helpers the setup panels share.
#pragma once

#include <cstdint>

#include "core/model/Module.h"
#include "ui/kit/Indicators32.h"

// The channel type (channel group) of a channel; 0 for none.
inline int SetupChannelType(const tConsoleList* Channel) { return Channel ? Channel->ChannelID() >> 8 : 0; }
// A key or tally is lit.
inline bool SetupLit(const tIndicator32* Control) { return Control && Control->Value() != 0; }
// The module that carries a channel's name and input stage (tube):
// the input module of inputs and talkback, the solo and talkback outputs'
// own, the trim of the busses; a matrix input carries an input module too.
inline uint8_t SetupInputModule(int ChannelType) {
  if ((ChannelType >= 1 && ChannelType <= 4) || ChannelType == 12 || ChannelType == 15) return 1;
  if (ChannelType == 11) return 23;
  if (ChannelType == 9) return 33;
  return 11;
}

// Parameters the setup panels share: socket options of a source, the
// fader level and the external-control safe.
inline constexpr uint8_t pLineMic = 129, pPhantom = 131, pSRC = 132, pInputPad = 137, pListenSafe = 128,
                         pFaderLevel = 33, pExternalSafe = 250;
