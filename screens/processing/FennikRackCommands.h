// The FennikRack's system command that changes a rack channel's processor
// type: the rack module is rebuilt for the new type on the engine channel
// the allocator gives that type, keeps the rack's listen destination,
// source, safe and (when it was never renamed) a name that follows the
// type, and is sent to the engine whole. GUI thread only.
#pragma once

#include <cstdint>

class tCommandList;

namespace fennikcmd {
constexpr uint16_t kGroup = 445;
constexpr uint16_t kChangeType = 2;
// The sub ID a cue recall passes: the new name counts as recalled.
constexpr uint16_t kFromCueRecall = 3;
// Added to a type for the two racks of a stereo pair.
constexpr int32_t kStereo = 128;
}  // namespace fennikcmd

// Command 445/2 "Change Fennik Rack type". Index: the rack index (its low
// byte); Value: the new type in bits 0-6, stereo in bit 7. A missing rack,
// or a rack the type has no engine channel for, is left as it is; a type
// that does not exist only cancels the rack's band solos. A pair is changed
// by two calls, even rack first: the second links them. ToNetwork passes
// the change to the mirrored consoles.
void ChangeFennikRackType(tCommandList* Sender, uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork);

// Registers the FennikRack commands this unit serves, and the type change a
// cue recall makes through them.
void RegisterFennikRackCommands();
