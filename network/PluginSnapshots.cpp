// The plug-in server's snapshots kept in step with the console's cues: the
// list request, the snapshot operations and the match that deletes,
// inserts and renames until both lists agree. GUI thread only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/ConsoleSettings.h"
#include "core/model/ModelHooks.h"
#include "network/PluginLink.h"
#include "snapshots/SnapshotList.h"
#include "ui/kit/ProgressForms.h"

namespace {

// One form serves both the check and the creation of snapshots, so a new run closes what the last
// one left open.
TProgressForm* gCheckForm = nullptr;

// A name list of the cues First to Last (or one entry), as the bridge
// library reads it.
std::vector<uint8_t> NameListBytes(const std::vector<std::pair<int32_t, std::string>>& Entries) {
  // The layout is a 4-byte count followed directly by the entries, so two entries take 4 + 2 *
  // sizeof(WavesNameEntry) bytes. It is built with memcpy because entries at offset 4 need not be
  // aligned.
  std::vector<uint8_t> bytes(4 + Entries.size() * sizeof(WavesNameEntry), 0);
  const int32_t count = int32_t(Entries.size());
  std::memcpy(bytes.data(), &count, 4);
  for (size_t k = 0; k < Entries.size(); ++k) {
    WavesNameEntry e{};
    e.Key = Entries[k].first;
    // The entry starts zeroed and the copy stops one byte short of the field, so the name always
    // ends in a zero; longer names are cut to 63 characters.
    std::strncpy(e.Name, Entries[k].second.substr(0, 63).c_str(), sizeof e.Name - 1);
    std::memcpy(bytes.data() + 4 + k * sizeof e, &e, sizeof e);
  }
  return bytes;
}

// The result only points into Bytes, so the vector must be held in a variable until the bridge
// call has returned.
const WavesNameList* AsNameList(const std::vector<uint8_t>& Bytes) {
  return reinterpret_cast<const WavesNameList*>(Bytes.data());
}

bool Tessel() { return WavesLink.WavesTesselMode; }

}  // namespace

// Splits at the first blank and drops the point, so "12.50 Verse" gives 1250 and "Verse". The
// number counts hundredths only when two decimals are written: "12.5" gives 125.
void ParseWavesSnapshotName(const std::string& Text, tWavesSnapshotItem& Item) {
  const size_t blank = Text.find(' ');
  std::string number = Text.substr(0, std::min<size_t>(blank, 31));
  Item.Name = blank == std::string::npos ? "" : Text.substr(blank + 1, 59);
  if (const size_t point = number.find('.'); point != std::string::npos) number.erase(point, 1);
  char* end = nullptr;
  const long v = number.empty() ? 0 : std::strtol(number.c_str(), &end, 10);
  // Anything left over after the digits, such as a letter or a second point, makes the whole
  // number 0, as does an empty one.
  Item.Number = (number.empty() || !end || *end != 0) ? 0 : int32_t(v);
}

// The counterpart of ParseWavesSnapshotName: 1250 with the name "Verse" becomes "12.50 Verse".
// Without a name no blank is added.
std::string WavesSnapshotNameText(const tWavesCue& Cue) {
  char number[32];
  std::snprintf(number, sizeof number, "%.2f", Cue.Number / 100.0);
  return Cue.Name.empty() ? std::string(number) : std::string(number) + " " + Cue.Name;
}

// List is a working copy that follows each call, so index i means the same place here and on the
// server. Both lists must rise by number. With cues 100, 200, 300 against 100, 150, 300, step 1
// deletes 150 and inserts 200 at 1, and step 2 finds 300 in place.
bool MatchWavesSnapshotLists(const std::vector<tWavesCue>& Cues, std::vector<tWavesSnapshotItem> List,
                             const tWavesMatchCalls& Calls) {
  const int cues = int(Cues.size());
  // Different lengths count as a mismatch from the start, which also covers the StoreRange branch,
  // where the flag is not set.
  bool mismatch = int(List.size()) != cues;
  for (int i = 0; i < cues && Calls.Connected(); ++i) {
    // When the list has run out, the remaining cues go over in one request instead of an insert
    // each, and the walk ends.
    if (i >= int(List.size())) {
      Calls.StoreRange(i, cues - 1);
      if (Calls.Progress) Calls.Progress(cues);
      break;
    }
    const tWavesCue& cue = Cues[size_t(i)];
    // Numbers below the cue's have no cue of their own. The index stays at i, because the next
    // item moves down into the deleted place.
    while (i < int(List.size()) && List[size_t(i)].Number < cue.Number) {
      Calls.Delete(i);
      List.erase(List.begin() + i);
      mismatch = true;
    }
    if (i >= int(List.size()) || List[size_t(i)].Number > cue.Number) {
      Calls.Insert(i, WavesSnapshotNameText(cue));
      // Kept in key order, a new item before an equal key.
      auto at = std::lower_bound(List.begin(), List.end(), i,
                                 [](const tWavesSnapshotItem& a, int key) { return a.Key < key; });
      tWavesSnapshotItem added;
      added.Key = i;
      added.Number = cue.Number;
      List.insert(at, added);
      mismatch = true;
    } else if (List[size_t(i)].Name != cue.Name) {
      Calls.Rename(i, WavesSnapshotNameText(cue));
      mismatch = true;
    }
    if (Calls.Progress) Calls.Progress(i + 1);
  }
  if (Calls.Connected())
    while (int(List.size()) > cues) {
      // Surplus items go from the end backwards, so no remaining index shifts.
      Calls.Delete(int(List.size()) - 1);
      List.pop_back();
      mismatch = true;
    }
  return mismatch;
}

// The position in the result is the snapshot index used in the calls to the server, so the
// console's order must be kept.
std::vector<tWavesCue> WavesConsoleCues() {
  std::vector<tWavesCue> cues;
  const tSnapshotList& list = SnapshotList();
  for (int i = 0; i < list.Count(); ++i) cues.push_back({list.Cue(i).Number, list.Cue(i).Name});
  return cues;
}

bool Waves_GetSnapshotList(std::vector<tWavesSnapshotItem>& List) {
  if (!Tessel() || !WavesBridge.GetListOfSnapshots) return false;
  WaitForWaves(5000, 3);
  WavesCommandDone = false;
  auto buffer = std::make_unique<WavesSnapshotList>();
  // Zeroed first, so a call that fills nothing in leaves a count of 0 and gives an empty list, not
  // stray names.
  std::memset(buffer.get(), 0, sizeof *buffer);
  WavesBridge.GetListOfSnapshots(buffer.get());
  WavesCommandDone = true;
  List.clear();
  const int32_t count = buffer->Count;
  // The count comes from the library, so it is held to 0 to 1000 before it is used to index the
  // buffer.
  for (int k = 0; k < std::clamp(count, 0, 1000); ++k) {
    tWavesSnapshotItem item;
    item.Key = int16_t(buffer->Keys[k]);
    ParseWavesSnapshotName(std::string(buffer->Names[k], strnlen(buffer->Names[k], 64)), item);
    List.push_back(item);
  }
  // Kept in key order.
  std::stable_sort(List.begin(), List.end(),
                   [](const tWavesSnapshotItem& a, const tWavesSnapshotItem& b) { return a.Key < b.Key; });
  WavesLog("Waves_GetSnapshotList = 0");
  return true;
}

// The command flag is cleared before the call and set again here only if the call is refused;
// after an accepted one it is still false on return. The other single commands below do the same.
void Waves_DeleteSnapshot(int32_t Index) {
  if (!Tessel() || !WavesBridge.DeleteSnapshot || !WaitForWaves(50000, 3)) return;
  WavesCommandDone = false;
  const int32_t r = WavesBridge.DeleteSnapshot(1, &Index);
  if (r != 0) WavesCommandDone = true;
  if (r == 0) WavesLink.WavesSnapshotDeleted = true;
  WavesLog("Waves_DeleteSnapshot(" + std::to_string(Index) + ") = " + std::to_string(r));
}

void Waves_InsertSnapshot(int32_t Index, const std::string& Name) {
  if (!Tessel() || !WavesBridge.InsertSnapshot || !WaitForWaves(5000, 3)) return;
  WavesCommandDone = false;
  // The name goes as data and length here, while renaming and storing pass a name list.
  const int32_t r = WavesBridge.InsertSnapshot(Index, Name.data(), int32_t(Name.size()));
  if (r != 0) WavesCommandDone = true;
  WavesLog("Waves_InsertSnapshot(" + std::to_string(Index) + ", " + Name + ") = " + std::to_string(r));
}

void Waves_SetSnapshotName(int32_t Index, const std::string& Name) {
  if (!Tessel() || !WavesBridge.SetSnapshotName || !WaitForWaves(5000, 3)) return;
  WavesCommandDone = false;
  // Held in a local, since the pointer from AsNameList must stay valid during the call.
  const std::vector<uint8_t> list = NameListBytes({{Index, Name}});
  const int32_t r = WavesBridge.SetSnapshotName(AsNameList(list));
  if (r != 0) WavesCommandDone = true;
  WavesLog("Waves_SetSnapshotName(" + std::to_string(Index) + ", " + Name + ") = " + std::to_string(r));
}

void Waves_MoveSnapshot(int32_t FromIndex, int32_t ToIndex) {
  if (!Tessel() || !WavesBridge.MoveSnapshot || !WaitForWaves(5000, 3)) return;
  WavesCommandDone = false;
  const int32_t r = WavesBridge.MoveSnapshot(FromIndex, ToIndex);
  if (r != 0) WavesCommandDone = true;
  WavesLog("Waves_MoveSnapshot(" + std::to_string(FromIndex) + ", " + std::to_string(ToIndex) + ") = " +
           std::to_string(r));
}

void Waves_StoreSnapshotAs(int32_t Index, const std::string& Name) {
  if (!Tessel() || !WavesBridge.StoreSnapshotAs || !WaitForWaves(5000, 3)) return;
  WavesCommandDone = false;
  const std::vector<uint8_t> list = NameListBytes({{Index, Name}});
  const int32_t r = WavesBridge.StoreSnapshotAs(AsNameList(list));
  if (r != 0) WavesCommandDone = true;
  WavesLog("Waves_StoreSnapshotAs(" + std::to_string(Index) + ", " + Name + ") = " + std::to_string(r));
}

void Waves_RecallSnapshot(int32_t Index) {
  if (!Tessel() || !WavesBridge.RecallSnapshot || !WaitForWaves(5000, 3)) return;
  WavesCommandDone = false;
  const int32_t r = WavesBridge.RecallSnapshot(Index);
  if (r != 0) WavesCommandDone = true;
  WavesLog("Waves_RecallSnapshot(" + std::to_string(Index) + ") = " + std::to_string(r));
}

void Waves_DuplicateSnapshot(int32_t Index) {
  if (!Tessel() || !WavesBridge.DuplicateSnapshot || !WaitForWaves(5000, 3)) return;
  WavesCommandDone = false;
  const int32_t r = WavesBridge.DuplicateSnapshot(Index);
  if (r != 0) WavesCommandDone = true;
  WavesLog("Waves_DuplicateSnapshot(" + std::to_string(Index) + ") = " + std::to_string(r));
}

// Takes all indexes in one call with one wait. An empty list returns at once, before the wait.
void Waves_DeleteSnapshots(const std::vector<int32_t>& Indexes) {
  if (Indexes.empty() || !Tessel() || !WavesBridge.DeleteSnapshot || !WaitForWaves(50000, 3)) return;
  WavesCommandDone = false;
  const int32_t r = WavesBridge.DeleteSnapshot(int32_t(Indexes.size()), Indexes.data());
  if (r != 0) WavesCommandDone = true;
  if (r == 0) WavesLink.WavesSnapshotDeleted = true;
  WavesLog("Waves_DeleteSnapshots(" + std::to_string(Indexes.size()) + ") = " + std::to_string(r));
}

// The bits are independent, so several can be set together, such as configured, connected and
// loading.
uint8_t WavesSnapshotLinkFlags() {
  uint8_t f = 0;
  if (WavesLink.WavesEnabled) f |= wslConfigured;
  if (WavesLink.WavesConnected) f |= wslConnected;
  if (WavesLink.WavesLinkStarted) f |= wslRunning;
  if (WavesLink.WavesLoading || WavesLink.WavesImporting) f |= wslLoading;
  if (WavesLink.WavesInitialising || WavesLink.WavesReconnected) f |= wslRecovering;
  // Mirror state 0 is the plug-in server's report of mirroring established.
  if (WavesLink.WavesMirrorState == 0) f |= wslMirroring;
  return f;
}

void StoreWavesSnapshotRange(int32_t First, int32_t Last) {
  if (Last < First || !Tessel() || !WavesBridge.StoreSnapshotAs) return;
  WaitForWaves(5000, 3);
  WavesCommandDone = false;
  if (!WavesLink.WavesConnected) return;
  const std::vector<tWavesCue> cues = WavesConsoleCues();
  std::vector<std::pair<int32_t, std::string>> entries;
  // Last is also held to the cues present now, because the list is read afresh here and may be
  // shorter than the caller's.
  for (int32_t i = First; i <= Last && i < int32_t(cues.size()); ++i)
    entries.emplace_back(i, WavesSnapshotNameText(cues[size_t(i)]));
  const std::vector<uint8_t> list = NameListBytes(entries);
  const int32_t r = WavesBridge.StoreSnapshotAs(AsNameList(list));
  if (r != 0) {
    WavesCommandDone = true;
    return;
  }
  // Set only once the request is accepted. MatchWavesSnapshots reads it to leave this form open
  // and to put off the highlight.
  WavesLink.WavesCreatingSnapshots = true;
  ShowProgressForm(gCheckForm, "Creating Waves Snapshots", 101);
}

void CloseWavesSnapshotCheck() {
  if (gCheckForm) gCheckForm->FormClose();
}

// Reads both lists, has MatchWavesSnapshotLists bring the server's into line through the calls
// below, then closes the form and highlights the current snapshot, unless a stored range is still
// being created.
void MatchWavesSnapshots() {
  const std::vector<tWavesCue> cues = WavesConsoleCues();
  if (gCheckForm) gCheckForm->FormClose();
  if (cues.size() > 1) ShowProgressForm(gCheckForm, "Checking Waves Snapshots", int(cues.size()));
  std::vector<tWavesSnapshotItem> list;
  WavesLink.WavesListPending = Waves_GetSnapshotList(list);
  const bool ok = WavesLink.WavesListPending;
  if (Tessel()) WavesLink.WavesListPending = false;
  bool mismatch = false;
  // A server that had no snapshots at all is filled without the warning, since nothing of its own
  // was changed.
  const bool wavesEmpty = list.empty();
  if (ok) {
    tWavesMatchCalls calls;
    calls.Connected = [] { return WavesLink.WavesConnected; };
    calls.Delete = [](int i) { Waves_DeleteSnapshot(i); };
    calls.Insert = [](int i, const std::string& n) { Waves_InsertSnapshot(i, n); };
    calls.Rename = [](int i, const std::string& n) {
      WaitForWaves(5000, 3);
      Waves_SetSnapshotName(i, n);
    };
    calls.StoreRange = [](int f, int l) { StoreWavesSnapshotRange(f, l); };
    calls.Progress = [](int p) {
      if (gCheckForm) gCheckForm->UpdatePosition(p);
    };
    mismatch = MatchWavesSnapshotLists(cues, list, calls);
  }
  if (gCheckForm && !WavesLink.WavesCreatingSnapshots) gCheckForm->FormClose();
  if (!ok) return;
  if (!WavesLink.WavesCreatingSnapshots) Waves_HighlightSnapshot(SnapshotList().CurrentSnapshotIndex);
  if (mismatch && !wavesEmpty && ModelConsoleHooks.ShowWarning)
    ModelConsoleHooks.ShowWarning("Waves Snapshots did not match\r\nSome have been deleted, added or renamed", 0,
                                  nullptr);
}
