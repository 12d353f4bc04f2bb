// The operator lock's state: the security mode (Setup, Live, Unattended),
// the mode an unlock returns to, and the operation areas refused in Live.
// The session keeps the area set (section 226); the mode is remembered in
// the console record's MiscOptions, and the passwords in the console's
// settings store, not here. The Console Security panel and its commands
// change it; the kit's SecurityAllows reads it. GUI thread only.
#pragma once

#include <cstdint>

enum : uint8_t { smSetup = 0, smLive = 1, smUnattended = 2 };

struct tOperatorLock {
  uint8_t SecurityMode = smSetup;
  uint8_t ModeBeforeUnattended = smSetup;
  uint32_t LiveRestrictions = 0;  // bit n: operation area n refused in Live
};
extern tOperatorLock OperatorLock;
