// What a session keeps of the IO and channel setup panels: the HD-SDI list
// (section 207), the custom channel names (235) and the copy-audio presets
// (229). The HD-SDI list is a plain list of records; the copy-audio
// presets are held in their stored form until their panel is built.
// GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/lib/KXList.h"
#include "core/lib/StoredImage.h"

constexpr int kCustomChannelNames = 120;

struct tIOStore {
  // The HD-SDI settings; none between a load that lacked them and the
  // end of that load, which makes an empty one.
  std::unique_ptr<tDataList> HDSDIList;
  // Exactly 120 lines, empty at start-up.
  std::vector<std::string> CustomChannelNames = std::vector<std::string>(kCustomChannelNames);
  tStoredImage CopyAudioPresets;
};
extern tIOStore IOStore;

std::unique_ptr<tDataList> NewHDSDIList();
// The names as one text, lines ended by CR LF; empty when no line holds text.
std::string CustomNamesText();
// Takes the lines of a text; a text that does not hold exactly 120 lines
// gives the default list (120 empty lines) instead.
void SetCustomNamesText(const std::string& Text);
