// The up-mix preset library: node sets of feed-matrix sources kept by
// width, so that a balanced up-mix or down-mix can be stored from one
// source and recalled onto another of the same width. Each preset is a
// tAudioSource: its Name is the preset's name, its StereoMode the preset's
// type, its legs' node gains the content; its button and its legs' routes
// mean nothing here. One library for the whole run, stored in the session
// (section 236) as a list whose items each stand behind object ID 231.
// GUI thread only.
#pragma once

#include <functional>

#include "core/lib/KXList.h"
#include "core/modules/FeedMatrix.h"

class tUpMixPresetsList : public tKXObjectList<tAudioSource> {
public:
  tUpMixPresetsList();
  // An item behind another object ID raises the stream's input-output
  // error (help context 1231).
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;

  // The preset at anIndex, or null outside the library.
  tAudioSource* Preset(int anIndex) const;
};

// The console's library, empty at the program's start.
tUpMixPresetsList& UpMixPresetsList();
// A loaded library takes the place of the console's (its presets move
// over, Loaded is left empty), then whoever shows the library is told.
void ReplaceUpMixPresets(tUpMixPresetsList& Loaded);
// Told after ReplaceUpMixPresets (the presets panel refills); one at a time.
void SetUpMixPresetsReplaced(std::function<void()> Replaced);

// The type names of preset widths 1 to 8; empty for any other width.
const char* UpMixPresetTypeName(int aStereoMode);
