// The console's normal run as the operator meets it: the program in
// windows on a display of the test's own, the engine simulator behind
// Tr7EHA, the surface simulator on its ports, drives named by a list with
// a removable folder. The test only presses the display's pointer where
// the screens show their controls, and reads what the console did from
// what the display shows, the engine, its files and its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NormalRun.h"
#include "StoredSessionCues.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Console.h"
#include "platform/ini/IniFile.h"
#include "support/StoredCues.h"

namespace {

using programtest::DragOnto;
using programtest::FileBytes;
using programtest::HeaderOf;
using programtest::kSlow;
using programtest::StoredCuesOf;
using programtest::WriteWithCues;

using namespace std::chrono_literals;
using programtest::AnswerYes;
using programtest::ClickAt;
using programtest::DragAt;
using programtest::NewWindow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::TypeInto;
using programtest::WaitUntil;

// The master screen's main menu: the "Files" key, and the panel of keys it
// opens under the key row at x 85 (87 wide, 368 high).
constexpr int kFilesKeyX = 128, kFilesKeyY = 16;
constexpr int kFilesPanelLeft = 85, kFilesPanelTop = 33, kFilesPanelWidth = 87, kFilesPanelHeight = 368;

// What the display shows of a part of a screen (form pixels).
std::vector<uint32_t> PixelsOf(const ShownForm& screen, int left, int top, int width, int height) {
  const int l = screen.X(left), t = screen.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, screen.X(left + width) - l, screen.Y(top + height) - t));
}

// The Files panel's "Load Session" key; the load screen that it opens in
// the middle of the master screen, with its list (rows of 22 under a
// header of 16) and its Load key.
constexpr int kFilesPanelKeyX = kFilesPanelLeft + 43;
constexpr int kLoadLeft = 4, kLoadTop = 102, kLoadWidth = 1016, kLoadHeight = 563;
constexpr int kListLeft = 172, kListTop = 26, kListWidth = 700, kListHeight = 200;
int ListRowY(int row) { return kListTop + 1 + 16 + 22 * row + 11; }
constexpr int kLoadKeyX = 910 + 50, kLoadKeyY = 52 + 496 - 2 * 34 - 8 + 17;

// Presses at a point of a screen and waits until a part of it (form
// pixels) shows something else.
bool PressAndSee(const ShownForm& screen, int x, int y, int left, int top, int width, int height) {
  const std::vector<uint32_t> before = PixelsOf(screen, left, top, width, height);
  if (before.empty() || !ClickAt(screen, x, y)) return false;
  return WaitUntil([&] { return PixelsOf(screen, left, top, width, height) != before; }, 10s * kSlow);
}

// The Files panel's keys (their top in the panel).
int FilesPanelKeyY(int keyTop) { return kFilesPanelTop + keyTop + 16; }
constexpr int kTemplatesKeyTop = 0, kLoadSessionKeyTop = 67, kSaveAsKeyTop = 100, kSaveSessionKeyTop = 133;

// The save screen in the middle of the master screen: its file-name
// field, its "as template" and Save keys.
constexpr int kSaveLeft = 4, kSaveTop = 89;
constexpr int kFileNameX = 234 + 130, kFileNameY = 26 + 11;
constexpr int kAsTemplateX = 960, kAsTemplateY = 454 + 17, kSaveKeyX = 960, kSaveKeyY = 498 + 17;

// The status bar's session title and file (the file name and its mark).
constexpr int kBarTop = 33;
constexpr int kBarFileLeft = 62, kBarFileTop = kBarTop + 22, kBarFileWidth = 360, kBarFileHeight = 16;

// The templates panel in the middle of the master screen: its first row
// and its Load key.
constexpr int kTemplatesLeft = 202, kTemplatesTop = 184;
constexpr int kTemplateRowX = 4 + 60, kTemplateRowY = 24 + 1 + 16 + 11;
constexpr int kTemplatesLoadX = 620 - 214 + 50, kTemplatesLoadY = 400 - 40 + 16;

bool WaitForLog(const NormalRun& run, const std::string& text, std::chrono::milliseconds timeout = 20s * kSlow) {
  return WaitUntil([&] { return run.Log().find(text) != std::string::npos; }, timeout);
}


// Presses a key of the Files panel (the Files key opens the panel) and
// waits until a part of the master screen shows what it opened. The word
// boxes of the step before (which fade by themselves) go first: a press
// meant for the menu would only put them away. The menu takes no command
// while the console waits on the engine or on a save (the key only closes
// the panel): as an operator does, the test presses again, a few times at
// most.
bool FilesKey(const NormalRun& run, int keyTop, int left, int top, int width, int height) {
  ui::TShownWindow box;
  if (!WaitUntil([&] { return !NewWindow(run.screens, box); }, 20s * kSlow)) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!PressAndSee(run.master, kFilesKeyX, kFilesKeyY, kFilesPanelLeft, kFilesPanelTop, kFilesPanelWidth,
                     kFilesPanelHeight))
      return false;
    const std::vector<uint32_t> before = PixelsOf(run.master, left, top, width, height);
    if (!ClickAt(run.master, kFilesPanelKeyX, FilesPanelKeyY(keyTop))) return false;
    if (WaitUntil([&] { return PixelsOf(run.master, left, top, width, height) != before; }, 5s * kSlow)) return true;
  }
  return false;
}
// The same for a key that opens the save screen.
bool FilesKeyToSaveScreen(const NormalRun& run, int keyTop) {
  return FilesKey(run, keyTop, kSaveLeft + 900, kSaveTop + 100, 110, 400);
}

// How often the console's log holds a text.
size_t LogCount(const NormalRun& run, const std::string& text) {
  const std::string log = run.Log();
  size_t n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// After a session save: the word that the save is done shows and fades.
// The menu takes no command while the console waits on the save.
bool WaitForSaveWord(const NormalRun& run) {
  ui::TShownWindow box;
  return WaitUntil([&] { return NewWindow(run.screens, box); }, 20s * kSlow) &&
         WaitUntil([&] { return !NewWindow(run.screens, box); }, 20s * kSlow);
}


}  // namespace

// The program starts in its normal run on a display and meets the engine
// through the host program; the main menu opens the load screen, and a
// session picked there with the mouse loads and reaches the engine.
TEST(SessionScreensProgram, TheMenuOpensTheLoadScreenAndASessionPickedWithTheMouseLoadsIntoTheEngine) {
  NormalRun run;
  const std::string projects = run.Folder() + "/fixed/Projects";
  std::filesystem::create_directories(projects);
  run.SetDrives({run.Folder() + "/fixed", "removable " + run.Folder() + "/stick"});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
      << run.Log();
  // The console's automatic save of its session, put on the drive, is the
  // session to pick.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(run.Home() + "/_session.ses"); }, 30s));
  std::filesystem::copy_file(run.Home() + "/_session.ses", projects + "/show.ses");

  ASSERT_TRUE(FilesKey(run, kLoadSessionKeyTop, kLoadLeft + 900, kLoadTop + 100, 110, 400))
      << "the Load Session key opens no load screen";
  const ShownForm load = run.master.Panel(kLoadLeft, kLoadTop);
  ASSERT_TRUE(PressAndSee(load, kListLeft + 60, ListRowY(0), kListLeft, kListTop, kListWidth, kListHeight))
      << "the session is not chosen";
  run.engine.ClearReceived();
  ASSERT_TRUE(ClickAt(load, kLoadKeyX, kLoadKeyY));
  EXPECT_TRUE(
      WaitUntil([&] { return run.Log().find("loading session " + projects + "/show.ses") != std::string::npos; }, 20s * kSlow))
      << run.Log();
  // The load sends the engine the session's settings: hundreds of
  // addresses, where the idle link polls and meters a dozen.
  size_t addresses = 0;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& received) {
        std::set<uint32_t> ids;
        for (const auto& m : received) ids.insert(uint32_t(m.ID()) | uint32_t(m.Band()) << 16);
        addresses = ids.size();
        return addresses >= 200;
      },
      20000))
      << "the engine received " << addresses << " addresses since the load";
}


// The save screen names the session the operator types, asks before it
// writes over a file and writes a template under the templates folder; the
// templates panel loads the template and opens the save screen.
TEST(SessionScreensProgram, TheSaveScreenWritesATypedNameAsksBeforeOverwritingAndWritesATemplate) {
  NormalRun run;
  const std::string projects = run.Folder() + "/fixed/Projects";
  std::filesystem::create_directories(projects);
  run.SetDrives({run.Folder() + "/fixed", "removable " + run.Folder() + "/stick"});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitForLog(run, "Engine Client connected to engine")) << run.Log();
  const ShownForm save = run.master.Panel(kSaveLeft, kSaveTop);

  // A typed name, put in lower case, in the folder the screen browses.
  ASSERT_TRUE(FilesKeyToSaveScreen(run, kSaveAsKeyTop)) << "Save As opens no save screen";
  ASSERT_TRUE(TypeInto(save, kFileNameX, kFileNameY, "Gig"));
  ASSERT_TRUE(ClickAt(save, kSaveKeyX, kSaveKeyY));
  ASSERT_TRUE(WaitForLog(run, "saving session " + projects + "/gig.ses")) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(projects + "/gig.ses"); }, 10s * kSlow));
  const std::string savedGig = "saving session " + projects + "/gig.ses";
  ASSERT_TRUE(WaitForSaveWord(run));

  // The same name again: the screen asks first, and writes on Yes.
  ASSERT_TRUE(FilesKeyToSaveScreen(run, kSaveAsKeyTop));
  ASSERT_TRUE(TypeInto(save, kFileNameX, kFileNameY, "GIG"));
  std::vector<ui::TShownWindow> before = ui::WindowSystemShownWindows();
  ASSERT_TRUE(ClickAt(save, kSaveKeyX, kSaveKeyY));
  ASSERT_TRUE(AnswerYes(run.master, before)) << "no question before writing over gig.ses" << programtest::ShownWindowsText();
  EXPECT_EQ(LogCount(run, savedGig), 1u) << "written before the answer";
  ASSERT_TRUE(WaitUntil([&] { return LogCount(run, savedGig) == 2; }, 20s * kSlow)) << run.Log();
  ASSERT_TRUE(WaitForSaveWord(run));

  // A template goes under the console's templates folder.
  ASSERT_TRUE(FilesKeyToSaveScreen(run, kSaveAsKeyTop));
  ASSERT_TRUE(TypeInto(save, kFileNameX, kFileNameY, "Band"));
  ASSERT_TRUE(ClickAt(save, kAsTemplateX, kAsTemplateY));
  ASSERT_TRUE(ClickAt(save, kSaveKeyX, kSaveKeyY));
  const std::string band = run.Home() + "/templates/band.ses";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(band); }, 20s * kSlow)) << run.Log();
  EXPECT_FALSE(std::filesystem::exists(projects + "/band.ses"));

  // The templates panel loads it and opens the save screen for the new
  // session, which is saved under the name typed there.
  ASSERT_TRUE(FilesKey(run, kTemplatesKeyTop, kTemplatesLeft + 10, kTemplatesTop + 100, 580, 200))
      << "the Templates key opens no panel";
  const ShownForm templates = run.master.Panel(kTemplatesLeft, kTemplatesTop);
  ASSERT_TRUE(PressAndSee(templates, kTemplateRowX, kTemplateRowY, 4, 24, 580, 60)) << "the template is not chosen";
  before = ui::WindowSystemShownWindows();
  const size_t loads = LogCount(run, "loading session ");
  const std::vector<uint32_t> noSaveScreen = PixelsOf(save, 900, 100, 110, 400);
  ASSERT_TRUE(ClickAt(templates, kTemplatesLoadX, kTemplatesLoadY));
  if (!WaitUntil([&] { return LogCount(run, "loading session ") > loads; }, 3s)) AnswerYes(run.master, before);
  ASSERT_TRUE(WaitForLog(run, "loading session " + band)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return PixelsOf(save, 900, 100, 110, 400) != noSaveScreen; }, 10s * kSlow))
      << "the loaded template opens no save screen";
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(TypeInto(save, kFileNameX, kFileNameY, "FromBand"));
  ASSERT_TRUE(ClickAt(save, kSaveKeyX, kSaveKeyY));
  EXPECT_TRUE(WaitForLog(run, "saving session " + projects + "/fromband.ses")) << run.Log();
}


namespace {
// The load screen's removable-drive key and its partial-load key.
constexpr int kRemovableKeyLeft = 74, kRemovableKeyTop = 26, kRemovableKeyWidth = 66, kRemovableKeyHeight = 22;
constexpr int kPartialLoadKeyX = 960, kPartialLoadKeyY = 26 + 17;
// The partial-load panel in the master screen: the inputs' "to" field,
// the "banks & layout" key and its Load key.
constexpr int kPartialLeft = 323, kPartialTop = 194;
constexpr int kInputsToX = 202 + 24, kInputsToY = 48 + 2 + 11;
constexpr int kBanksKeyX = 270 + 70, kBanksKeyY = 48 + 4 * 30 + 13;
constexpr int kPartialLoadX = 420 - 108 + 50, kPartialLoadY = 380 - 42 + 16;
constexpr int kBarHeight = 78;

// Whether the engine hears at least `count` different addresses before the
// time-out: a console building itself again sends its settings in steps,
// slowly on a loaded machine.
bool EngineHearsAddresses(enginesim::TEngineSim& engine, size_t count, std::chrono::milliseconds timeout) {
  return engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& received) {
        std::set<uint32_t> ids;
        for (const auto& m : received) ids.insert(uint32_t(m.ID()) | uint32_t(m.Band()) << 16);
        return ids.size() >= count;
      },
      uint32_t(timeout.count()));
}
}  // namespace

// The open screen follows a removable drive coming and going; a partial
// load of inputs 1 to 8 with "banks & layout" reaches the engine and
// marks the session changed on the status bar, and Save Session clears
// the mark; the bar, dragged by a label, stays where it is dropped.
TEST(SessionScreensProgram, ThePartialLoadMarksTheSessionChangedAndTheScreenFollowsTheRemovableDrive) {
  NormalRun run;
  const std::string projects = run.Folder() + "/fixed/Projects";
  const std::string stick = run.Folder() + "/stick";
  std::filesystem::create_directories(projects);
  run.SetDrives({run.Folder() + "/fixed", "removable " + stick});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitForLog(run, "Engine Client connected to engine")) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(run.Home() + "/_session.ses"); }, 30s));
  std::filesystem::copy_file(run.Home() + "/_session.ses", projects + "/show.ses");
  const ShownForm load = run.master.Panel(kLoadLeft, kLoadTop);
  auto bar = [&](int left, int top, int width, int height) { return PixelsOf(run.master, left, top, width, height); };

  // A whole load first: the bar names the file without a mark.
  ASSERT_TRUE(FilesKey(run, kLoadSessionKeyTop, kLoadLeft + 900, kLoadTop + 100, 110, 400)) << "no load screen";
  ASSERT_TRUE(PressAndSee(load, kListLeft + 60, ListRowY(0), kListLeft, kListTop, kListWidth, kListHeight));
  const std::vector<uint32_t> barBeforeLoad = bar(kBarFileLeft, kBarFileTop, kBarFileWidth, kBarFileHeight);
  ASSERT_TRUE(ClickAt(load, kLoadKeyX, kLoadKeyY));
  ASSERT_TRUE(WaitForLog(run, "loading session " + projects + "/show.ses")) << run.Log();
  // The load holds the screens still while it runs: the console starting
  // the loaded session, then the bar naming the show and staying so, tell
  // that it is over.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string log = run.Log();
        const size_t loading = log.find("loading session " + projects + "/show.ses");
        return loading != std::string::npos && log.find("starting session", loading) != std::string::npos;
      },
      20s * kSlow))
      << run.Log();
  // While it loads the bar names no file, only the mark; the show's path
  // fills most of the bar's width.
  const int barColumns = run.master.X(kBarFileLeft + kBarFileWidth) - run.master.X(kBarFileLeft);
  const auto namesAFile = [&](const std::vector<uint32_t>& px) {
    if (px.empty() || barColumns <= 0) return false;
    int lastInk = 0;
    for (size_t i = 0; i < px.size(); ++i)
      if (px[i] != px[0]) lastInk = std::max(lastInk, int(i % size_t(barColumns)));
    return lastInk > barColumns / 3;
  };
  std::vector<uint32_t> unmarked;
  ASSERT_TRUE(WaitUntil(
      [&] {
        unmarked = bar(kBarFileLeft, kBarFileTop, kBarFileWidth, kBarFileHeight);
        if (unmarked == barBeforeLoad || !namesAFile(unmarked)) return false;
        std::this_thread::sleep_for(2200ms);  // the bar's slower refresh
        return bar(kBarFileLeft, kBarFileTop, kBarFileWidth, kBarFileHeight) == unmarked;
      },
      20s * kSlow));

  // The load screen again: the removable key is offered while the stick's
  // folder is there, and no longer once it is gone.
  ASSERT_TRUE(FilesKey(run, kLoadSessionKeyTop, kLoadLeft + 900, kLoadTop + 100, 110, 400)) << "no load screen";
  auto removableKey = [&] {
    return PixelsOf(load, kRemovableKeyLeft, kRemovableKeyTop, kRemovableKeyWidth, kRemovableKeyHeight);
  };
  std::this_thread::sleep_for(500ms);
  const std::vector<uint32_t> noStick = removableKey();
  std::filesystem::create_directories(stick + "/Projects");
  EXPECT_TRUE(WaitUntil([&] { return removableKey() != noStick; }, 15s * kSlow)) << "the stick's arrival is not shown";
  std::filesystem::remove_all(stick);
  EXPECT_TRUE(WaitUntil([&] { return removableKey() == noStick; }, 15s * kSlow)) << "the stick's removal is not shown";

  // A partial load of inputs 1 to 8 with the banks and layout. The drive
  // watch may list the folder again just after the stick went, dropping the
  // pick: the file is picked again and the key pressed again then.
  bool partialOpened = false;
  for (int attempt = 0; attempt < 3 && !partialOpened; ++attempt) {
    ClickAt(load, kListLeft + 60, ListRowY(0));
    partialOpened = PressAndSee(load, kPartialLoadKeyX, kPartialLoadKeyY, kPartialLeft - kLoadLeft + 10,
                                kPartialTop - kLoadTop + 40, 400, 300);
  }
  ASSERT_TRUE(partialOpened) << "no partial-load panel";
  const ShownForm partial = run.master.Panel(kPartialLeft, kPartialTop);
  ASSERT_TRUE(TypeInto(partial, kInputsToX, kInputsToY, "8", 4));
  ASSERT_TRUE(PressAndSee(partial, kBanksKeyX, kBanksKeyY, kBanksKeyX - 60, kBanksKeyY - 10, 120, 20));
  run.engine.ClearReceived();
  const auto marked = [&] { return bar(kBarFileLeft, kBarFileTop, kBarFileWidth, kBarFileHeight) != unmarked; };
  const auto loadKey = [&] { return PixelsOf(partial, kPartialLoadX - 20, kPartialLoadY - 6, 40, 12); };
  const std::vector<uint32_t> panelOpen = loadKey();
  // The load closes the running session first: the console's log tells
  // that it ran (the bar alone can change for other reasons while the
  // engine's state settles).
  const auto closings = [&] {
    const std::string log = run.Log();
    size_t n = 0;
    for (size_t at = log.find("closing session"); at != std::string::npos; at = log.find("closing session", at + 1)) ++n;
    return n;
  };
  const size_t closedBefore = closings();
  const auto partialRan = [&] { return closings() > closedBefore; };
  // A session the console holds unsaved is asked about first. A press the
  // busy console did not take (the panel still standing as it was) is made
  // again, and so is a Yes it did not take (the question still standing:
  // it is new against the windows before the first press).
  const std::vector<ui::TShownWindow> beforeLoad = ui::WindowSystemShownWindows();
  for (int attempt = 0; attempt < 3 && !partialRan(); ++attempt) {
    if (loadKey() == panelOpen) {
      // The list read again after the stick went may have dropped the pick
      // that Load takes its file from: picked again (the panel keeps its
      // filters).
      if (attempt > 0) ClickAt(load, kListLeft + 60, ListRowY(0));
      ASSERT_TRUE(ClickAt(partial, kPartialLoadX, kPartialLoadY));
    }
    if (WaitUntil(partialRan, 3s)) break;
    AnswerYes(run.master, beforeLoad);
    WaitUntil(partialRan, 5s * kSlow);
  }
  ASSERT_TRUE(WaitUntil(partialRan, 10s * kSlow)) << "the partial load did not run\n" << run.Log() << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil(marked, 10s * kSlow)) << "the bar shows no mark after the partial load";
  // The console builds itself again after the partial load and sends
  // the engine its settings.
  EXPECT_TRUE(EngineHearsAddresses(run.engine, 200, 60s * kSlow)) << run.Log() << programtest::ShownWindowsText();

  // Save Session writes the file again and the mark goes.
  // (A key the busy console did not take is pressed again.)
  bool saved = false;
  for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
    ASSERT_TRUE(FilesKey(run, kSaveSessionKeyTop, kFilesPanelLeft, kFilesPanelTop, kFilesPanelWidth, kFilesPanelHeight));
    saved = WaitForLog(run, "saving session " + projects + "/show.ses", 8s);
  }
  ASSERT_TRUE(saved) << run.Log();
  EXPECT_TRUE(WaitForSaveWord(run));
  EXPECT_TRUE(WaitUntil([&] { return bar(kBarFileLeft, kBarFileTop, kBarFileWidth, kBarFileHeight) == unmarked; }, 10s * kSlow))
      << "the mark stays after the save\n" << run.Log();

  // The bar dragged by its status label to the lower half stays there:
  // its old place shows the empty screen, its new place the bar.
  ui::TShownWindow box;
  ASSERT_TRUE(WaitUntil([&] { return !NewWindow(run.screens, box); }, 20s * kSlow)) << "the save's word stays";
  // The empty screen's colour from a spot that no panel covers: the lower
  // middle takes the progress box of the console building its screens again
  // after the partial load (long under a slow build).
  const std::vector<uint32_t> emptySpot = bar(100, 300, 8, 8);
  ASSERT_FALSE(emptySpot.empty());
  const uint32_t empty = emptySpot[0];
  auto barShare = [&](int left, int top) {
    const std::vector<uint32_t> px = bar(left, top, 500, kBarHeight);
    return px.empty() ? 0.0 : double(std::count_if(px.begin(), px.end(), [&](uint32_t p) { return p != empty; })) / double(px.size());
  };
  ASSERT_GT(barShare(0, kBarTop), 0.9) << "no bar where it starts";
  const int dx = 300, dy = 400;
  const auto dropped = [&] { return barShare(0, kBarTop) == 0 && barShare(dx, kBarTop + dy) > 0.9; };
  // (A drag the busy console did not take, the bar still where it was, is
  // made again.)
  for (int attempt = 0; attempt < 3 && !dropped(); ++attempt) {
    if (attempt > 0 && barShare(0, kBarTop) < 0.9) break;
    ASSERT_TRUE(DragAt(run.master, 30, kBarTop + 48, dx, dy));
    WaitUntil(dropped, 5s * kSlow);
  }
  EXPECT_TRUE(WaitUntil(dropped, 10s * kSlow)) << "the bar is not where it was dropped";
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(barShare(0, kBarTop), 0) << "the bar went back";
  EXPECT_GT(barShare(dx, kBarTop + dy), 0.9) << "the bar did not stay where it was dropped";
}


namespace {
// The partial-load panel's "add snapshots" key, and the import list it
// opens under that key, centred on the panel: its rows (as the load
// screen's, under a header of 16) from 24 down.
constexpr int kPartialWidth = 420, kAddSnapshotsX = 270 + 70, kAddSnapshotsTop = 48 + 30, kAddSnapshotsHeight = 26;
constexpr int kImportWidth = 330, kImportHeight = 300;
constexpr int kImportLeft = kPartialLeft + (kPartialWidth - kImportWidth) / 2;
constexpr int kImportTop = kPartialTop + kAddSnapshotsTop + kAddSnapshotsHeight;
constexpr int kImportGridTop = 24, kImportGridWidth = 282;
int ImportRowY(int row) { return kImportGridTop + 1 + 16 + 22 * row + 11; }

// The cues of a session file's list, read as the program reads them.
std::vector<std::pair<int32_t, std::string>> CuesOf(const std::string& path) {
  std::vector<std::pair<int32_t, std::string>> cues;
  try {
    SessionFileVersion = HeaderOf(FileBytes(path)).BuildNumber;
    const auto list = storedcues::Read(StoredCuesOf(path), path + ".cues");
    for (int i = 0; i < list->Count(); ++i) cues.emplace_back(list->Cue(i).Number, list->Cue(i).Name);
  } catch (const std::exception& e) {
    return {{-1, e.what()}};
  }
  return cues;
}
}  // namespace

// Cues picked from another session file join the running session's cues
// in number order, whatever order the operator picked them in; the saved
// session holds them so.
TEST(SessionScreensProgram, CuesAddedFromAnotherFileLandInNumberOrder) {
  using storedcues::List;
  NormalRun run;
  const std::string projects = run.Folder() + "/fixed/Projects";
  std::filesystem::create_directories(projects);
  run.SetDrives({run.Folder() + "/fixed", "removable " + run.Folder() + "/stick"});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitForLog(run, "Engine Client connected to engine")) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(run.Home() + "/_session.ses"); }, 30s));
  // The console's own save, once with cues 1 and 3 (the show) and once
  // with cues 2, 2.5 and 4 (another file).
  // The show's cues share a module snapshot, the second holds a copy of it
  // made in that cue, an alias keeps a third, and the cues are in groups.
  const std::vector<storedcues::tModuleSpec> showPool = {
      {-1, -1, 12, {{33, 12, 0, 1}}}, {0, 1, 12, {{33, 12, 0, 1}}, 0x3F000000}, {-1, 0, 12, {{33, 12, 0, 1}}}};
  const std::string showCues =
      List(showPool, {{2}}, {"Act 1", "Act 2"}, {{100, "One", 1, {0}}, {300, "Three", 2, {1}}}, 1);
  ASSERT_NO_FATAL_FAILURE(WriteWithCues(run.Home() + "/_session.ses", projects + "/show.ses", showCues));
  ASSERT_NO_FATAL_FAILURE(WriteWithCues(
      run.Home() + "/_session.ses", projects + "/tour.ses",
      List({0}, 0, {{200, "Two", 0, {0}}, {250, "Two and a half", 0, {0}}, {400, "Four", 0, {}}}, 0)));
  ASSERT_EQ(CuesOf(projects + "/tour.ses").size(), 3u);
  // The screen lists the newest first: the show, then the other file.
  std::filesystem::last_write_time(projects + "/tour.ses",
                                   std::filesystem::last_write_time(projects + "/show.ses") - std::chrono::hours(1));
  const ShownForm load = run.master.Panel(kLoadLeft, kLoadTop);
  auto bar = [&] { return PixelsOf(run.master, kBarFileLeft, kBarFileTop, kBarFileWidth, kBarFileHeight); };

  // The show is loaded whole.
  ASSERT_TRUE(FilesKey(run, kLoadSessionKeyTop, kLoadLeft + 900, kLoadTop + 100, 110, 400)) << "no load screen";
  ASSERT_TRUE(PressAndSee(load, kListLeft + 60, ListRowY(0), kListLeft, kListTop, kListWidth, kListHeight));
  const std::vector<uint32_t> barBeforeLoad = bar();
  ASSERT_TRUE(ClickAt(load, kLoadKeyX, kLoadKeyY));
  ASSERT_TRUE(WaitForLog(run, "loading session " + projects + "/show.ses")) << run.Log();
  // The load holds the screens still while it runs: only the bar naming the
  // show, and staying so, tells that it is over.
  std::vector<uint32_t> unmarked;
  ASSERT_TRUE(WaitUntil(
      [&] {
        unmarked = bar();
        if (unmarked == barBeforeLoad) return false;
        std::this_thread::sleep_for(2200ms);  // the bar's slower refresh
        return bar() == unmarked;
      },
      20s * kSlow));

  // Saved, the show's list is the one loaded, byte for byte but for the
  // surface layouts, where the console puts its master fader: its cues,
  // groups, alias, shared module snapshots and the copy's parent.
  bool showSaved = false;
  for (int attempt = 0; attempt < 3 && !showSaved; ++attempt) {
    ASSERT_TRUE(FilesKey(run, kSaveSessionKeyTop, kFilesPanelLeft, kFilesPanelTop, kFilesPanelWidth, kFilesPanelHeight));
    showSaved = WaitForLog(run, "saving session " + projects + "/show.ses", 8s);
  }
  ASSERT_TRUE(showSaved) << run.Log();
  ASSERT_TRUE(WaitForSaveWord(run));
  {
    const std::string saved = StoredCuesOf(projects + "/show.ses");
    SessionFileVersion = HeaderOf(FileBytes(projects + "/show.ses")).BuildNumber;
    const auto list = storedcues::Read(saved, projects + "/show.cues");
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Cue(1).Name, "Three");
    EXPECT_EQ(list->Cue(1).GroupNumber, 2);
    EXPECT_EQ(list->Groups().GroupName(1), "Act 1");
    ASSERT_EQ(list->Unused.Count(), 1);
    EXPECT_EQ(list->Cue(1).Channels.at(0).ModuleSnapshots[0].OriginalConsoleSnapshot, &list->Cue(1));
    EXPECT_EQ(storedcues::WithoutLayouts(saved), storedcues::WithoutLayouts(showCues));
  }

  // The other file's cues in the partial-load panel's import list.
  ASSERT_TRUE(FilesKey(run, kLoadSessionKeyTop, kLoadLeft + 900, kLoadTop + 100, 110, 400)) << "no load screen";
  ASSERT_TRUE(PressAndSee(load, kListLeft + 60, ListRowY(1), kListLeft, kListTop, kListWidth, kListHeight))
      << "tour.ses is not chosen";
  ASSERT_TRUE(PressAndSee(load, kPartialLoadKeyX, kPartialLoadKeyY, kPartialLeft - kLoadLeft + 10,
                          kPartialTop - kLoadTop + 40, 400, 300))
      << "no partial-load panel";
  const ShownForm partial = run.master.Panel(kPartialLeft, kPartialTop);
  // A press the busy console did not take is made again.
  bool importListed = false;
  for (int attempt = 0; attempt < 3 && !importListed; ++attempt)
    importListed = PressAndSee(run.master, kPartialLeft + kAddSnapshotsX, kPartialTop + kAddSnapshotsTop + 13, kImportLeft,
                               kImportTop + kImportGridTop, kImportWidth, kImportHeight - kImportGridTop);
  ASSERT_TRUE(importListed) << "no import list" << run.Log();
  const ShownForm import = run.master.Panel(kImportLeft, kImportTop);
  // 2.5 first, then 2; 4 stays behind.
  for (int row : {1, 0})
    ASSERT_TRUE(PressAndSee(import, 60, ImportRowY(row), 4, ImportRowY(row) - 11, kImportGridWidth, 22))
        << "row " << row << " is not chosen";

  // The list, opened under "add snapshots", covers the panel's Load key:
  // the operator drags it aside by its title first.
  const int loadKeyLeft = kPartialLoadX - 50, loadKeyTop = kPartialLoadY - 16;
  const std::vector<uint32_t> covered = PixelsOf(partial, loadKeyLeft, loadKeyTop, 100, 32);
  const auto uncovered = [&] { return PixelsOf(partial, loadKeyLeft, loadKeyTop, 100, 32) != covered; };
  // (A drag the busy console did not take, the list still where it was, is
  // made again.)
  for (int attempt = 0; attempt < 3 && !uncovered(); ++attempt) {
    ASSERT_TRUE(DragAt(import, 100, 10, kPartialLeft + loadKeyLeft - kImportWidth - 10 - kImportLeft, 0));
    // Long enough that a drag taken late is not made twice: the second
    // press would land on the panel under the list's old place.
    WaitUntil(uncovered, 10s * kSlow);
  }
  ASSERT_TRUE(WaitUntil(uncovered, 10s * kSlow)) << "the import list still covers the Load key";

  const std::vector<ui::TShownWindow> beforeLoad = ui::WindowSystemShownWindows();
  ASSERT_TRUE(ClickAt(partial, kPartialLoadX, kPartialLoadY));
  // A session the console holds unsaved is asked about first.
  if (!WaitUntil([&] { return bar() != unmarked; }, 3s)) AnswerYes(run.master, beforeLoad);
  ASSERT_TRUE(WaitUntil([&] { return bar() != unmarked; }, 10s * kSlow)) << "the bar shows no mark after the cues came";
  EXPECT_EQ(LogCount(run, "loading session " + projects + "/tour.ses"), 0u) << "the file was loaded, not its cues";

  // The saved session holds the running cues.
  bool saved = false;
  for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
    ASSERT_TRUE(FilesKey(run, kSaveSessionKeyTop, kFilesPanelLeft, kFilesPanelTop, kFilesPanelWidth, kFilesPanelHeight));
    saved = WaitForLog(run, "saving session " + projects + "/show.ses", 8s);
  }
  ASSERT_TRUE(saved) << run.Log();
  ASSERT_TRUE(WaitForSaveWord(run));
  using tCue = std::pair<int32_t, std::string>;
  EXPECT_EQ(CuesOf(projects + "/show.ses"),
            (std::vector<tCue>{{100, "One"}, {200, "Two"}, {250, "Two and a half"}, {300, "Three"}}));
}

namespace {

// The status bar, 617 wide and kBarHeight high in its own dark grey, on
// the master screen, grabbed by its "Session:" label.
constexpr int kBarWidth = 617;
constexpr uint32_t kBarColour = 0x282828;
constexpr int kSessionLabelX = 12, kSessionLabelY = 10;

// Whether a look at the bar's place shows the bar: mostly its grey, with
// its captions drawn on it.
bool ShowsBar(const std::vector<uint32_t>& Look) {
  const auto grey = std::count_if(Look.begin(), Look.end(), [](uint32_t p) { return (p & 0xFFFFFF) == kBarColour; });
  return !Look.empty() && size_t(grey) > Look.size() / 2 && size_t(grey) < Look.size();
}

// Waits until a look has stood alike for two seconds (ten looks): the
// overview's bank windows are made one at a time in idle time after the
// start, and one made after the drop would stand over what was dropped.
bool StandsStill(const std::function<std::vector<uint32_t>()>& Look) {
  std::vector<uint32_t> last;
  int still = 0;
  return WaitUntil(
      [&] {
        std::this_thread::sleep_for(200ms);
        std::vector<uint32_t> now = Look();
        still = !now.empty() && now == last ? still + 1 : 0;
        last = std::move(now);
        return still >= 10;
      },
      60s * kSlow);
}

}  // namespace

// A screen the status bar docks on: its window's title and the dock the
// console keeps for it.
struct tDockScreen {
  const char* Title;
  int Dock;
};

void PrintTo(const tDockScreen& Screen, std::ostream* Out) { *Out << Screen.Title; }

class StatusBarDock : public ::testing::TestWithParam<tDockScreen> {};

// The status bar dragged by its "Session:" label from the master screen
// onto the overview's window, or the first meter bridge's, docks there,
// where it was let go, and leaves the master screen; the console keeps the
// dock with the bar's placement and, started again, shows the bar on that
// screen where it was. The display is large enough to show every screen
// at its own size, the secondary ones below the bays, as the console's
// screens stand on a desk.
TEST_P(StatusBarDock, TheBarDraggedByItsLabelOntoTheScreenDocksThereAndIsKept) {
  const tDockScreen target = GetParam();
  NormalRun run(programtest::OwnDisplay::kFullSize);
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ShownForm screen;
  const auto findScreen = [&] { return programtest::FindShownForm(target.Title, 1024, 0, 0, screen); };
  ASSERT_TRUE(WaitUntil(findScreen, 10s * kSlow)) << programtest::ShownWindowsText();
  const auto masterBar = [&] { return PixelsOf(run.master, 0, kBarTop, kBarWidth, kBarHeight); };
  ASSERT_TRUE(WaitUntil([&] { return ShowsBar(masterBar()); }, 20s * kSlow)) << "no status bar on the master screen";
  const auto whole = [&] { return PixelsOf(screen, 0, 0, 1024, 768); };
  ASSERT_TRUE(StandsStill(whole)) << "the screen never stood still\n" << run.Log();
  // Let go in the screen's middle: the bar stands there, the grab point
  // under the pointer.
  constexpr int kDropX = 400, kDropY = 350;
  constexpr int kLeft = kDropX - kSessionLabelX, kTop = kDropY - kSessionLabelY;
  const auto droppedBar = [&] { return PixelsOf(screen, kLeft, kTop, kBarWidth, kBarHeight); };
  ASSERT_FALSE(ShowsBar(droppedBar())) << "the screen shows a bar before the drag";
  ASSERT_TRUE(DragOnto(run.master, kSessionLabelX, kBarTop + kSessionLabelY, screen, kDropX, kDropY));
  // The release read before the console is closed below.
  EXPECT_TRUE(programtest::InputTaken(screen, kDropX, kDropY)) << "the console never took the drop";
  EXPECT_TRUE(WaitUntil([&] { return ShowsBar(droppedBar()); }, 10s * kSlow))
      << "the bar does not stand where it was let go\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return !ShowsBar(masterBar()); }, 10s * kSlow)) << "the bar stayed on the master screen";

  // Kept with its placement: docked on that screen, where it was let go.
  ASSERT_EQ(run.console->Close(30s * kSlow), 0) << run.Log();
  ini::TIniFile ini(run.Home() + "/Tarsine5.ini");
  EXPECT_EQ(ini.ReadString("Windows", "SessionStatusForm", ""),
            std::to_string(kLeft) + "," + std::to_string(kTop) + ",617,78," + std::to_string(target.Dock));
  ASSERT_TRUE(run.StartConsole(why)) << why << "\n" << run.Log();
  ASSERT_TRUE(WaitUntil(findScreen, 10s * kSlow)) << programtest::ShownWindowsText();
  // In front of the windows the screen makes after the start as well: once
  // the screen above and below the bar (whose clock goes on) stands still.
  const auto aroundBar = [&] {
    std::vector<uint32_t> look = PixelsOf(screen, 0, 0, 1024, kTop - 10);
    const std::vector<uint32_t> below = PixelsOf(screen, 0, kTop + kBarHeight + 10, 1024, 768 - kTop - kBarHeight - 10);
    look.insert(look.end(), below.begin(), below.end());
    return look;
  };
  ASSERT_TRUE(StandsStill(aroundBar)) << "the screen never stood still\n" << run.Log();
  EXPECT_TRUE(ShowsBar(droppedBar())) << "started again, the bar is not where it was docked\n" << run.Log();
  EXPECT_FALSE(ShowsBar(masterBar())) << "started again, the bar is on the master screen";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

INSTANTIATE_TEST_SUITE_P(SessionScreensProgram, StatusBarDock,
                         ::testing::Values(tDockScreen{"Overview", 2}, tDockScreen{"Tarsine5 MeterBridge 1", 1}),
                         [](const ::testing::TestParamInfo<tDockScreen>& info) {
                           return info.param.Dock == 2 ? std::string("Overview") : std::string("MeterBridge1");
                         });
