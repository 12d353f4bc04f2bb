// The cue list's hash total, which two consoles compare before they mirror:
// equal lists give equal totals, a change anywhere a cue is stored changes
// it.
#include <gtest/gtest.h>

#include <functional>

#include "snapshots/SnapshotList.h"

namespace {

// Fills one entry at every level, channel, module and controller record, because the changes in
// the test index element 0 of each; with a level left empty those accesses would run out of range.
tConsoleSnapshot HashedCue() {
  tConsoleSnapshot cue;
  cue.Name = "Scene 1";
  cue.Number = 100;
  tChannelSnapshot ch;
  ch.ChannelID = 0x0101;
  ch.ChannelTitle = "Vox";
  tModuleSnapshot m;
  m.TypeID = 12;
  m.Data.push_back(tControllerSnapshot{33, 12, 0, 0, 0.5f});
  ch.ModuleSnapshots.push_back(m);
  cue.Channels.push_back(ch);
  return cue;
}

TEST(CueListHash, EqualListsAgreeAndEveryStoredPartCounts) {
  tSnapshotList a, b;
  a.Add(HashedCue());
  b.Add(HashedCue());
  EXPECT_EQ(a.GetHashTotal(), b.GetHashTotal());
  // Rules out a total that is stuck at zero, which would pass the equality check above.
  EXPECT_NE(a.GetHashTotal(), 0u);
  // Each entry alters one part to a value HashedCue does not set, such as 0.5 to 0.25 for the
  // stored value; the label names the culprit on failure.
  const std::vector<std::pair<const char*, std::function<void(tConsoleSnapshot&)>>> changes = {
      {"name", [](tConsoleSnapshot& c) { c.Name = "Scene 2"; }},
      {"number", [](tConsoleSnapshot& c) { c.Number = 200; }},
      {"notes", [](tConsoleSnapshot& c) { c.Notes = "x"; }},
      {"MIDI", [](tConsoleSnapshot& c) { c.MIDIlist.emplace(std::string("\x01\x90", 2)); }},
      {"relays", [](tConsoleSnapshot& c) { c.RelaySnapshot[5] = 1; }},
      {"channel title", [](tConsoleSnapshot& c) { c.Channels[0].ChannelTitle = "Gtr"; }},
      {"stored value", [](tConsoleSnapshot& c) { c.Channels[0].ModuleSnapshots[0].Data[0].Value = 0.25f; }},
      {"record flags", [](tConsoleSnapshot& c) { c.Channels[0].ModuleSnapshots[0].Data[0].Flags = 2; }},
      {"scope flags", [](tConsoleSnapshot& c) { c.Channels[0].ModuleSnapshots[0].ScopeFlags = 4; }},
  };
  for (const auto& [what, change] : changes) {
    tSnapshotList c;
    // Rebuilt on every pass so that one change is tested alone.
    tConsoleSnapshot cue = HashedCue();
    change(cue);
    c.Add(cue);
    EXPECT_NE(c.GetHashTotal(), a.GetHashTotal()) << what;
  }
  // A second cue adds its own total.
  b.Add(HashedCue());
  const tSnapshotList empty;
  // Subtracting the empty total E cancels any fixed starting value: (E + 2h) - E equals 2 * ((E +
  // h) - E).
  EXPECT_EQ(b.GetHashTotal() - empty.GetHashTotal(), 2 * (a.GetHashTotal() - empty.GetHashTotal()));
}

}  // namespace
