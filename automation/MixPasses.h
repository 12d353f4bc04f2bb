// The mix passes of a session: one record per saved pass of the automation,
// each with a mix pass file beside the session file (the files themselves
// are written and read by the session files' mix pass routines). The list
// travels with the session as its section 242.
//
// Stored form: i32 count; per pass a 40-byte block (u16 Number, f64 Time,
// u16 Parent, then the name as a length byte and its first 27 characters)
// and the name again as a short string; then u16 LastMixNumber and u16
// LastMixLoaded. The older session format kept a 6-byte block (u16 Number,
// the save time as a 32-bit file date) and a one-byte LastMixNumber.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/lib/KXList.h"

struct tMixPassRec {
  uint16_t Number = 0;   // 1 to 999
  double Time = 0;       // when saved, days since 30 December 1899
  uint16_t Parent = 0;   // the pass loaded when this one was saved
  std::string Name;      // at most 30 characters
  bool FilePresent = false;  // not stored
};

class tMixPassList : public tKXObjectList<tMixPassRec> {
public:
  tMixPassList();
  // Reads the stored list (after its object ID), in the older format when
  // OldFormat is set.
  explicit tMixPassList(tKXStream& S, bool OldFormat = false);
  ~tMixPassList() override { Clear(); }

  void Load(tKXStream& S) override;
  void Store(tKXStream& S) override;
  void* LoadItem(tKXStream& S) override;
  void StoreItem(tKXStream& S, void* Item) override;

  // The pass at Index; none outside the list.
  tMixPassRec* MixPass(int32_t Index) const;
  // The index of the pass numbered Number; -1 when none is.
  int32_t IndexOfNumber(uint16_t Number) const;
  // Sets each pass's FilePresent from its file beside the session.
  void CheckMixFiles(const std::string& SessionFile);
  // The loaded pass for the operator: its number in three places, a space
  // and its name (the number alone when the list lost it); empty when no
  // pass is loaded.
  std::string GetMixPassLoadedName() const;
  // Frees the pass at Index and deletes its file beside SessionFile when
  // there is one; nothing outside the list. The highest number given stays,
  // so that a later pass does not take a deleted one's number and file.
  void DeleteMixPass(int32_t Index, const std::string& SessionFile);
  // Every pass with its file; then numbering starts again from 1.
  void DeleteMixPasses(const std::string& SessionFile);

  uint16_t LastMixNumber = 0;
  uint16_t LastMixLoaded = 0;
  // Reads and writes the older session format: set before Load by a reader
  // of such a session, and kept for the Store that writes one.
  bool OldFormat = false;
};

// The number and comment of pass records as the list keeps them.
constexpr uint16_t kMaxMixPassNumber = 999;
constexpr size_t kMaxMixPassName = 30;

// The session's mix passes; none until a console or session makes one, and
// none again while a session is being loaded.
extern std::unique_ptr<tMixPassList> MixPassList;
// An unsaved change of the working mix (pass 0).
extern bool MixChanged;

// The file of a mix pass: the session file name without its extension
// (only the last "." of the file name starts it; folders are left alone),
// then "." and three places (passes below 1000), or ".~" and the pass
// number minus 1000 in two places. A session name without a file name (a
// session never saved) stands for LastSessionFile. Pass 0 is the session's
// working mix.
std::string MixPassFileName(const std::string& SessionFile, int Pass);
