// Tarsine5 as a process on 127.0.0.1 and a scripted console on 127.0.0.2:
// they join within three seconds with the console opening the link, a
// silent peer is dropped after eight seconds and joins again when its
// announces return, and the console's close sends one leave.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/program/ConsoleProcess.h"
#include "console/program/NormalRun.h"
#include "network/NetTestPlace.h"
#include "network/NetworkPanel.h"
#include "support/SanitizedBuild.h"
#include "support/TempDir.h"

namespace {
using namespace std::chrono_literals;
using programtest::ConsoleProcess;

int Count(const std::vector<netsim::tWireMessage>& got, uint8_t parameter, int state = -1) {
  int n = 0;
  for (const auto& m : got)
    if (m.Category() == 0 && m.Parameter() == parameter && (state < 0 || (m.Size() > 16 && m.Bytes[16] == state)))
      ++n;
  return n;
}

TEST(ConsolePair, JoinsDropsASilentPeerAfterEightSecondsRejoinsAndLeavesOnce) {
  const int offset = nettest::FreshPortOffset();
  testsupport::TempDir dir;
  std::ofstream(dir.file("offline.ini")).put('\n');
  ConsoleProcess console(dir.path(), true, {},
                         {{"TARSINE_LOCAL_ADDRESS", "127.0.0.1"},
                          {"TARSINE_NET_BROADCAST", "127.255.255.255"},
                          {"TARSINE_NET_PORT_OFFSET", std::to_string(offset)}});
  ASSERT_TRUE(console.Started());
  ASSERT_TRUE(console.WaitForLine("Tarsine5: Network opened", 20s)) << testing::PrintToString(console.lines);

  netsim::tPeerOptions o;
  o.Local = nettest::kPeerAddress;
  o.Console = nettest::kConsoleAddress;
  o.Broadcast = nettest::kLoopBroadcast;
  o.PortOffset = offset;
  o.Name = "Tarsine5 B";
  o.Version = sys::BuildNumber();
  netsim::tNetPeerSim peer(o);
  const auto start = std::chrono::steady_clock::now();
  const auto joinBound = testsupport::kSanitizedBuild ? 10s : 3s;
  // The console's answer, file status and status indicators show it took
  // the peer (they come one after another: each is waited for).
  const bool joined = peer.WaitFor(
      [](const auto& got) { return Count(got, 1, 2) >= 1 && Count(got, 2) >= 1 && Count(got, 7) >= 1; },
      uint32_t(std::chrono::milliseconds(joinBound).count()));
  ASSERT_TRUE(joined) << "answer " << Count(peer.Received(), 1, 2) << ", file status " << Count(peer.Received(), 2)
                      << ", status indicators " << Count(peer.Received(), 7);
  EXPECT_LT(std::chrono::steady_clock::now() - start, joinBound);

  // Silent from its last announce, which a console slowed down took some
  // time before the test asked for silence: the console counts from the
  // announce (once it has read it), so the drop is measured from there.
  peer.SetAnnouncing(false);
  const auto silent = peer.LastAnnounce();
  // The console opened the link; dropping the peer closes it.
  // The exact 7-keep, 8-drop rule is the link tests' (on a test clock);
  // here the program's once-a-second watch runs on a real clock, which a
  // sanitizer build on a busy machine makes late by up to twice the
  // silence (seen: 16 s under ThreadSanitizer), so only the plain build
  // holds the program to the figure.
  const auto dropBound = testsupport::kSanitizedBuild ? 30s : 11s;
  ASSERT_TRUE(peer.WaitFor([&](const auto&) { return !peer.LinkUp(); },
                           uint32_t(std::chrono::milliseconds(dropBound).count()) + 3000));
  const auto dropped = std::chrono::steady_clock::now() - silent;
  EXPECT_GE(dropped, 7s);
  EXPECT_LE(dropped, dropBound);

  peer.ClearReceived();
  peer.SetAnnouncing(true);
  ASSERT_TRUE(peer.WaitFor([](const auto& got) { return Count(got, 1, 2) >= 1 && Count(got, 2) >= 1; },
                           testsupport::kSanitizedBuild ? 15000 : 6000));

  peer.ClearReceived();
  console.Signal(SIGTERM);
  EXPECT_EQ(console.WaitExit(20s), 0) << testing::PrintToString(console.lines);
  peer.WaitFor([](const auto& got) { return Count(got, 1, 0) >= 1; }, 3000);
  EXPECT_EQ(Count(peer.Received(), 1, 0), 1);
}

}  // namespace

// Two consoles as the operator meets them: console A in the normal run
// (windows on a display of the test's own, the engine simulator behind
// Tr7EHA, the surface simulator) on 127.0.0.1 and console B without engine
// on 127.0.0.2. A's operator saves the session under a name, opens the
// Console Network panel from the master screen's key row, sends the
// session to B (the one peer, selected by itself) and then mirrors to B: B
// takes the whole file and loads it, and mirroring starts only once both
// sessions verify.
namespace {
using programtest::ClickAt;
using programtest::ClickUntil;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// The master screen's "Network" key in its key row (at x 855, 85 wide),
// shown while automation is off.
constexpr int kPairNetworkKeyX = 855 + 42, kPairNetworkKeyY = 16;

// The master screen's "Files" key, the panel of keys it opens under the key
// row at x 85 and its "Save Session As" key; the save screen's file-name
// field and Save key.
constexpr int kPairFilesKeyX = 128, kPairFilesKeyY = 16;
constexpr int kPairFilesPanelLeft = 85, kPairFilesPanelTop = 33;
constexpr int kPairSaveAsX = kPairFilesPanelLeft + 43, kPairSaveAsY = kPairFilesPanelTop + 100 + 16;
constexpr int kPairSaveLeft = 4, kPairSaveTop = 89;
constexpr int kPairFileNameX = 234 + 130, kPairFileNameY = 26 + 11, kPairSaveKeyX = 960, kPairSaveKeyY = 498 + 17;

std::vector<uint32_t> PairPixels(const ShownForm& f, int left, int top, int width, int height) {
  const int l = f.X(left), t = f.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, f.X(left + width) - l, f.Y(top + height) - t));
}

std::string PairFileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(ConsolePair, TheSessionSentThroughThePanelIsLoadedAndMirroringStartsOnceBothVerify) {
  using F = TConsoleNetworkForm;
  // A sanitized build on a busy machine runs both consoles a few times slower.
  const auto bound = testsupport::kSanitizedBuild ? 90s : 30s;
  const int offset = nettest::FreshPortOffset();
  const ConsoleProcess::tEnvironment net{{"TARSINE_NET_BROADCAST", "127.255.255.255"},
                                         {"TARSINE_NET_PORT_OFFSET", std::to_string(offset)}};
  NormalRun a;
  std::filesystem::create_directories(a.Home() + "/Projects");
  a.SetDrives({a.Home()});
  a.Environment = net;
  a.Environment.emplace_back("TARSINE_LOCAL_ADDRESS", "127.0.0.1");
  std::string why;
  ASSERT_TRUE(a.Start(why)) << why << "\n" << a.Log() << programtest::ShownWindowsText();
  ASSERT_NE(std::find(a.console->lines.begin(), a.console->lines.end(), "Tarsine5: Network opened"),
            a.console->lines.end())
      << testing::PrintToString(a.console->lines);

  // A press the busy console did not take is made again.
  const auto pressAndSee = [&](const ShownForm& f, int x, int y, const std::function<bool()>& seen) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!ClickAt(f, x, y)) return false;
      if (WaitUntil(seen, bound / 3)) return true;
    }
    return false;
  };

  // A's session gets a file: Files, Save Session As, a typed name, Save.
  const std::string saved = a.Home() + "/Projects/pair.ses";
  {
    const auto closed = PairPixels(a.master, kPairFilesPanelLeft, kPairFilesPanelTop, 87, 200);
    ASSERT_TRUE(pressAndSee(a.master, kPairFilesKeyX, kPairFilesKeyY, [&] {
      return PairPixels(a.master, kPairFilesPanelLeft, kPairFilesPanelTop, 87, 200) != closed;
    })) << "the Files key opens no menu";
    const ShownForm save = a.master.Panel(kPairSaveLeft, kPairSaveTop);
    const auto noSave = PairPixels(save, 900, 100, 110, 400);
    ASSERT_TRUE(pressAndSee(a.master, kPairSaveAsX, kPairSaveAsY,
                            [&] { return PairPixels(save, 900, 100, 110, 400) != noSave; }))
        << "no save screen";
    ASSERT_TRUE(ClickAt(save, kPairFileNameX, kPairFileNameY));
    std::this_thread::sleep_for(300ms);  // the editor opens on the release
    for (int k = 0; k < 24; ++k) ASSERT_TRUE(ui::WindowSystemKey("BackSpace"));
    ASSERT_TRUE(ui::WindowSystemType("pair") && ui::WindowSystemKey("Return"));
    ASSERT_TRUE(ClickAt(save, kPairSaveKeyX, kPairSaveKeyY));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(saved); }, bound)) << a.Log();
  }

  // The panel from the master screen's key row, drawn on the master screen,
  // opened while A is alone on the network.
  const ShownForm panel = a.master.Panel(F::kLeft, F::kTop);
  const auto region = [&](int left, int top, int width, int height) {
    return PairPixels(panel, left, top, width, height);
  };
  const auto noPanel = region(0, 0, F::kWidth, F::kHeight);
  ASSERT_TRUE(pressAndSee(a.master, kPairNetworkKeyX, kPairNetworkKeyY,
                          [&] { return region(0, 0, F::kWidth, F::kHeight) != noPanel; }))
      << "no Console Network panel";
  // The network's state under the keys ("OPEN", "CONNECTED", "MIRRORED")
  // and the status of the first remote's row, where B, a console without
  // engine, is shown. What the display shows is compared within one place
  // only: the screen's scale may draw equal texts at other places apart.
  constexpr int kB = 2;
  const auto netState = [&] { return region(120, F::kStatusTop + 4, 120, 16); };
  const auto bStatus = [&] { return region(272, F::kRowTops[kB] + 40, 230, 16); };
  // Read once the panel is whole: two looks alike.
  std::vector<uint32_t> last;
  ASSERT_TRUE(WaitUntil(
      [&] {
        auto now = region(0, 0, F::kWidth, F::kHeight);
        const bool same = now == last;
        last = std::move(now);
        return same;
      },
      bound));
  const auto open = netState(), noRow = bStatus();

  testsupport::TempDir bDir;
  std::ofstream(bDir.file("offline.ini")).put('\n');
  ConsoleProcess::tEnvironment bEnv = net;
  bEnv.emplace_back("TARSINE_LOCAL_ADDRESS", "127.0.0.2");
  ConsoleProcess b(bDir.path(), true, {}, bEnv);
  ASSERT_TRUE(b.Started());
  ASSERT_TRUE(b.WaitForLine("Tarsine5: Network opened", bound)) << testing::PrintToString(b.lines);
  const auto bLog = [&] { return PairFileText(bDir.file("Log.txt")); };

  // B joins: the open panel shows it, and the network connected.
  ASSERT_TRUE(WaitUntil([&] { return bStatus() != noRow && netState() != open; }, bound))
      << "B is not shown as joined\n" << a.Log() << bLog();
  const auto connected = netState(), bConnected = bStatus();

  // Mirroring asks for the same session file on both: not yet.
  const auto mirrorKey = [&] { return region(F::kMirrorToLeft, F::kButtonsTop, F::kMirrorWidth, F::kButtonHeight); };
  const auto mirrorDisabled = mirrorKey();

  // The one connected peer is the selection: Send Session to Selected,
  // once B has ended its start as an operator would see it. A press the
  // busy console let go by is made again; one it took shows first as A's
  // session saved for the transfer (a loaded console may take seconds to
  // get the first block to B, and a second press would send a second
  // save), then at B as the transfer's first block.
  ASSERT_TRUE(b.WaitForLine("Tarsine5: End Initialising", bound)) << testing::PrintToString(b.lines);
  const auto bLoading = [&] { return bLog().find("loading session") != std::string::npos; };
  const std::string aSession = a.Home() + "/_session.ses";
  const auto aSaved = [&] {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(aSession, ec);
    return ec ? std::filesystem::file_time_type::min() : t;
  };
  const auto aSavedBefore = aSaved();
  ASSERT_TRUE(ClickUntil(panel, F::kSendLeft + F::kSendWidth / 2, F::kButtonsTop + F::kButtonHeight / 2, [&] {
    return aSaved() != aSavedBefore || std::filesystem::exists(bDir.file("._session.ses.part")) || bLoading();
  })) << "no transfer to B began\n" << a.Log() << bLog();
  // B loads the session A saved for the transfer, which it received whole.
  // A press the busy console took only after the next was made saves and
  // sends a second time, and B then receives that save in turn: B's file
  // is A's once the last transfer is in.
  ASSERT_TRUE(WaitUntil(bLoading, bound)) << a.Log() << bLog();
  const auto sameFiles = [&] { return PairFileText(bDir.file("_session.ses")) == PairFileText(aSession); };
  EXPECT_TRUE(WaitUntil(sameFiles, bound)) << "B's session is not the one A sent\n" << bLog();
  EXPECT_EQ(netState(), connected) << "mirroring started before it was asked for";
  EXPECT_EQ(bStatus(), bConnected);

  // B's file status names the session A sent: Mirror to Selected can be
  // pressed; both sessions verify and both ends are mirrored.
  ASSERT_TRUE(WaitUntil([&] { return mirrorKey() != mirrorDisabled; }, bound)) << "Mirror to Selected stays disabled";
  ASSERT_TRUE(ClickAt(panel, F::kMirrorToLeft + F::kMirrorWidth / 2, F::kButtonsTop + F::kButtonHeight / 2));
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto state = netState(), peer = bStatus();
        return state != connected && state != open && peer != bConnected && peer != noRow;
      },
      bound))
      << "mirroring did not start\n" << a.Log() << bLog();

  EXPECT_EQ(a.Log().find("Exception"), std::string::npos) << a.Log();
  EXPECT_EQ(bLog().find("Exception"), std::string::npos) << bLog();
}
