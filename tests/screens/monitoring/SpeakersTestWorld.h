// What the Speakers panel's command and panel tests share: the speaker
// sets cleared and the console record they build the console from.
#pragma once

#include <cstdint>

#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/modules/MonitorSources.h"
#include "screens/monitoring/Speakers.h"

namespace speakerstest {

// A graphic EQ channel's route: its first signal.
inline int32_t GraphicEQRoute(int n) { return int32_t(uint32_t(ChannelIDOf(17, uint8_t(n))) << 16); }

// No speaker sets, and the ids of new ones counted from the start again.
inline void ClearSpeakerSets() {
  SpeakersList().Clear();
  SpeakersList().LastAssignedID = 0;
}

// The Speakers panel installed over no sets, and a console of two inputs
// and GraphicEQs graphic EQs to be built.
inline void InstallSpeakersWorld(int GraphicEQs) {
  ClearSpeakerSets();
  InstallSpeakersPanel();
  ConsoleRec = tConsoleRec();
  ConsoleRec.nInputs[0] = 2;
  ConsoleRec.nGraphicEQs = GraphicEQs;
}

}  // namespace speakerstest
