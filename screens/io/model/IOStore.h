// What a session keeps of the IO and channel setup panels: the HD-SDI list
// (section 207), the custom channel names (235) and the copy-audio presets
// (229). The HD-SDI list is a plain list of records.
// GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/lib/KXList.h"
#include "screens/io/model/CopyAudioPresets.h"

constexpr int kCustomChannelNames = 120;
// The longest custom name; longer ones are cut.
constexpr size_t kCustomChannelNameLength = 31;

class tKXStream;
// The session section of the custom names.
constexpr int kCustomNamesSection = 235;

struct tIOStore {
  // The HD-SDI settings; none between a load that lacked them and the
  // end of that load, which makes an empty one.
  std::unique_ptr<tDataList> HDSDIList;
  // Exactly 120 lines, empty at start-up.
  std::vector<std::string> CustomChannelNames = std::vector<std::string>(kCustomChannelNames);
  tCopyAudioPresetsList CopyAudioPresets;
};
extern tIOStore IOStore;

std::unique_ptr<tDataList> NewHDSDIList();
// The names as one text, lines ended by CR LF; empty when no line holds text.
std::string CustomNamesText();
// Takes the lines of a text; a text that does not hold exactly 120 lines
// gives the default list (120 empty lines) instead.
void SetCustomNamesText(const std::string& Text);
// One custom name (0 to 119), cut to 31 characters; false outside the list.
bool SetCustomChannelName(int Index, const std::string& Name);
// Section 235: a u16 byte count and the text, written only when a line
// holds text.
bool CustomNamesStored();
void StoreCustomNames(tKXStream& S);
// Reads section 235: a count of 0 leaves the names; a count that runs past
// the section's block is refused as a damaged section (EInOutError), the
// names unchanged. The text read is given back for the load to apply.
std::string ReadCustomNames(tKXStream& S);
