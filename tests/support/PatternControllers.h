// The integers a channel keeps in its fader module's float bits: its multi
// membership (member index in the high half, the multi's ID in the low) and
// its channel sets (sets 1 to 24 in band 0, 25 to 32 in band 1). Small
// integers read as denormals and a membership of a very high member as a
// NaN, so every store, load and wire must carry the 32 bits untouched; the
// cases below are what the snapshot, session and mirroring tests put
// through.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ios>
#include <sstream>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"

namespace patterntest {

struct tPatternCase {
  const char* Name;
  uint16_t Member;
  uint32_t Sets;
  uint32_t Membership(uint16_t MultiID) const { return uint32_t(Member) << 16 | MultiID; }
};

inline const std::vector<tPatternCase>& PatternCases() {
  static const std::vector<tPatternCase> cases = {
      {"first member, set 1: both denormals", 0, 0x00000001u},
      {"fourth member, sets 25 and 32 alone", 3, 0x81000000u},
      {"last member, every set", 10, 0xFFFFFFFFu},
      {"quiet NaN membership, smallest normal sets", 0x7FC0, 0x00800000u},
      {"signalling NaN membership, largest denormal sets", 0x7F80, 0x007FFFFFu},
      {"negative NaN membership, sets 1 and 32", 0xFFC0, 0x80000001u},
  };
  return cases;
}

inline tController* FaderControl(tChannel* Channel, uint8_t Band, uint8_t Parameter) {
  tModule* m = Channel ? Channel->FindModule(mtFader, 0) : nullptr;
  return m ? m->FindController(Band, Parameter) : nullptr;
}
inline tController* MultiControl(tChannel* Channel) { return FaderControl(Channel, 0, ci::fader::Multi); }
inline tController* SetsControl(tChannel* Channel, uint8_t Band) { return FaderControl(Channel, Band, ci::Sets); }

inline float Pattern(uint32_t Bits) { return std::bit_cast<float>(Bits); }
inline uint32_t BitsOf(const tController* Control) { return Control ? std::bit_cast<uint32_t>(Control->OutputValue) : 0; }

// The three controllers' patterns for a membership and sets.
inline std::vector<uint32_t> Patterns(uint32_t Membership, uint32_t Sets) {
  return {Membership, Sets & 0xFFFFFFu, Sets >> 24};
}

// Sets the three controllers as an operator's change does.
inline void SetPatterns(tChannel* Channel, uint32_t Membership, uint32_t Sets) {
  const std::vector<uint32_t> p = Patterns(Membership, Sets);
  tController* c[3] = {MultiControl(Channel), SetsControl(Channel, 0), SetsControl(Channel, 1)};
  for (size_t i = 0; i < 3; ++i)
    if (c[i]) c[i]->SetFromSurfaceNow(false, Pattern(p[i]));
}

// The channel's three controllers hold exactly these patterns.
inline ::testing::AssertionResult HoldsPatterns(tChannel* Channel, uint32_t Membership, uint32_t Sets) {
  const std::vector<uint32_t> want = Patterns(Membership, Sets);
  const tController* c[3] = {MultiControl(Channel), SetsControl(Channel, 0), SetsControl(Channel, 1)};
  std::ostringstream s;
  s << std::hex;
  bool ok = true;
  for (size_t i = 0; i < 3; ++i) {
    if (!c[i]) return ::testing::AssertionFailure() << "controller " << i << " missing";
    if (BitsOf(c[i]) != want[i]) ok = false;
    s << (i ? ", " : "") << BitsOf(c[i]);
    if (BitsOf(c[i]) != want[i]) s << " (want " << want[i] << ")";
  }
  return (ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure()) << "multi, sets 0, sets 1: " << s.str();
}

}  // namespace patterntest
