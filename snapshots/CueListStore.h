// The session's cue list (section 210) in its stored form, held until the
// cue list model is built: taken from the session loaded, replaced by a
// partial load that asks for the file's cues, and written back unchanged.
// GUI thread only.
#pragma once

#include <string>
#include <vector>
#include <cstdint>

#include "core/lib/StoredImage.h"

extern tStoredImage CueListImage;

// Whether a stored cue list holds exactly what its counts and lengths say:
// every list, block, string and record within its bytes and no byte left
// over. An empty list as this program writes it (four zero bytes, or none)
// fits. Otherwise why says what does not fit.
bool CueListImageFits(const std::string& Bytes, std::string& Why);

// The stored cue list split into its four lists and its closing blocks,
// every record kept byte for byte. What the session screens need of a cue
// is read from its bytes: its number, name and snapshot group. A record
// also notes where it refers to a pool position or a cue position, so that
// records can move between lists.
struct tStoredRecord {
  std::string Bytes;                 // without its object ID
  std::vector<size_t> PoolRefs;      // offsets of i32 pool positions (-1 none)
  std::vector<size_t> CueRefs;       // offsets of i32 cue positions (-1 none)
};
struct tStoredCue : tStoredRecord {
  int32_t Number = 0;  // hundredths
  std::string Name;
  uint8_t GroupNumber = 0;
  size_t GroupAt = 0;  // offset of GroupNumber in Bytes
};
class tStoredCueList {
public:
  std::vector<tStoredRecord> Pool;    // module snapshots
  std::vector<tStoredRecord> Unused;  // unused channel snapshots
  std::vector<std::string> Groups;    // snapshot group blocks, length included
  std::vector<tStoredCue> Cues;
  std::string Tail;                   // list state, section scopes, exclusions

  // An empty or absent list gives empty lists; false with the reason when
  // the bytes are not a whole list.
  static bool Parse(const std::string& Bytes, tStoredCueList& List, std::string& Why);
  // The stored form; an empty list without a tail is empty.
  std::string Bytes() const;
};

// Adds the cues of From whose indexes are in Chosen to To, each before the
// first cue of To with a higher number (a cue of the same number stays
// ahead of it). From's module snapshots that the chosen cues use join To's
// pool behind its own, the others are left behind, and every position
// follows; a group number above To's groups becomes 0.
void InsertStoredCues(tStoredCueList& To, const tStoredCueList& From, const std::vector<int>& Chosen);

