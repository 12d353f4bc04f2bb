// The mix passes of a session: one record per saved pass of the automation,
// each with a mix pass file beside the session file (the files themselves
// are written and read by the session files' mix pass routines). The list
// travels with the session as its section 242.
//
// Stored form: i32 count; per pass a 40-byte block (u16 Number, f64 Time,
// u16 Parent, then the name as a length byte and its first 27 characters)
// and the name again as a short string; then u16 LastMixNumber and u16
// LastMixLoaded. GUI thread only.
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
  // Reads the stored list (after its object ID).
  explicit tMixPassList(tKXStream& S);
  ~tMixPassList() override { Clear(); }

  void Load(tKXStream& S) override;
  void Store(tKXStream& S) override;
  void* LoadItem(tKXStream& S) override;
  void StoreItem(tKXStream& S, void* Item) override;

  tMixPassRec* MixPass(int32_t Index) const;
  // Sets each pass's FilePresent from its file beside the session.
  void CheckMixFiles(const std::string& SessionFile);

  uint16_t LastMixNumber = 0;
  uint16_t LastMixLoaded = 0;
};

// The session's mix passes; none until a console or session makes one, and
// none again while a session is being loaded.
extern std::unique_ptr<tMixPassList> MixPassList;
// An unsaved change of the working mix (pass 0).
extern bool MixChanged;

// The file of a mix pass: the session file name without its extension,
// then "." and three places (passes below 1000), or ".~" and the pass
// number minus 1000 in two places. Pass 0 is the session's working mix.
std::string MixPassFileName(const std::string& SessionFile, int Pass);
