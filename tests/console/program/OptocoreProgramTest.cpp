// The Optocore loops in the normal run: the engine simulator's ring holds
// this console's engine, another console's engine (device 4) and a rack.
// The other console chats with this one and runs the link test; from the
// Audio I-O panel this console locks its engine and conforms all ports,
// which the other console hears as engine chat; the other console's remap
// notice makes this console program the loops again.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "NormalRun.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kOwn = 2, kPeer = 4, kRack = 12;
constexpr int kPeerPort = 128 + kPeer;
// An engine port on the loop where no console sits.
constexpr int kStrangerPort = 128 + 22;
constexpr uint8_t kConsoleEngine = 65;
constexpr uint16_t kChatID = 0x0B2F;
// The Setup key and its menu's "Audio I/O" key, as the Audio I-O program
// test finds them; the panel lies under the key row.
constexpr int kSetupKeyX = 982, kSetupKeyY = 16;
constexpr int kSetupPanelLeft = 939, kSetupPanelTop = 33;
constexpr int kAudioIOKeyX = 43, kAudioIOKeyY = 16;
constexpr int kPanelTop = 33;
// The panel's right column: the "Setup Optocore" view key, "Lock
// Optocore" in the view it shows (an overlay at (864, 196)) and "Conform
// All Ports" under the views.
constexpr int kSetupOptocoreX = 866 + 2 * 52 + 25, kSetupOptocoreY = kPanelTop + 171 + 11;
// The "Splits & Sharing" key before it, and where the views show their
// first keys.
constexpr int kSplitsKeyX = 866 + 52 + 25;
constexpr int kViewsLeft = 866, kViewsTop = kPanelTop + 220, kViewsWidth = 150, kViewsHeight = 60;
constexpr int kValuesX = 866 + 77;
constexpr int kLockY = kPanelTop + 196 + 128 + 11, kConformAllY = kPanelTop + 586 + 11;
// The chat panel on the master screen: its first recipient and "Test".
constexpr int kChatLeft = 232, kChatTop = 240, kChatWidth = 560, kChatHeight = 310;
// The session's console rack comes first, the other console's engine
// ("Opto 1.5/6") second.
constexpr int kRecipientX = kChatLeft + 34 + 74 + 36, kRecipientY = kChatTop + 222 + 12;
constexpr int kTestX = kChatLeft + 476 + 38, kTestY = kChatTop + 280 + 12;
constexpr int kClearX = kChatLeft + 476 + 38, kClearY = kChatTop + 250 + 12;
// The history, where received lines show after their sender's name.
constexpr int kHistoryLeft = kChatLeft + 8, kHistoryTop = kChatTop + 32, kHistoryWidth = 544, kHistoryHeight = 182;

struct tChat {
  int Band;
  int Kind;
  std::string Text;
};

std::vector<tChat> ChatsSent(NormalRun& run) {
  std::vector<tChat> out;
  for (const auto& m : run.engine.Received()) {
    if (m.ID() != kChatID) continue;
    const uint32_t head = m.Data(0);
    tChat c{m.Band(), int(head & 0xFFFF), {}};
    for (int i = 0; i < int(head >> 16); ++i) c.Text += char(m.Data(size_t(1 + i / 4)) >> (8 * (i % 4)));
    out.push_back(c);
  }
  return out;
}

bool ChatSent(NormalRun& run, int Band, int Kind, const std::string& Text = "") {
  for (const tChat& c : ChatsSent(run))
    if (c.Band == Band && c.Kind == Kind && (Text.empty() || c.Text == Text)) return true;
  return false;
}

int SystemSetsTaken(NormalRun& run) {
  int n = 0;
  run.engine.WithRing([&](enginesim::TOptocoreRing& ring) {
    for (const auto& m : ring.Taken())
      if (m.size() > 1 && m[1] == 96) ++n;
  });
  return n;
}

std::vector<uint32_t> ShownPixels(const ShownForm& screen, int left, int top, int width, int height) {
  const int l = screen.X(left), t = screen.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, screen.X(left + width) - l, screen.Y(top + height) - t));
}


// Opens the Audio I/O panel through the Setup menu; a menu key pressed
// while the menu was still coming up is pressed again.
bool OpenAudioIOPanel(NormalRun& run) {
  const auto portList = [&] { return ShownPixels(run.master, 4, kPanelTop + 40, 126, 200); };
  const auto before = portList();
  const auto menu = [&] { return ShownPixels(run.master, kSetupPanelLeft, kSetupPanelTop, 87, 60); };
  const auto closed = menu();
  return WaitUntil(
      [&] {
        if (menu() == closed && !ClickAt(run.master, kSetupKeyX, kSetupKeyY)) return false;
        if (!WaitUntil([&] { return menu() != closed; }, 3s * programtest::kSlow)) return false;
        ClickAt(run.master, kSetupPanelLeft + kAudioIOKeyX, kSetupPanelTop + kAudioIOKeyY);
        return WaitUntil([&] { return portList() != before; }, 3s * programtest::kSlow);
      },
      30s * programtest::kSlow);
}


// The other console announces every second that its application runs, as
// a running console does (one that stays silent is taken off the loop).
class tPeerAnnouncer {
public:
  explicit tPeerAnnouncer(NormalRun& Run) : thread_([this, &Run] {
    std::unique_lock<std::mutex> lock(mutex_);
    do Run.engine.SendChat(kPeerPort, 4, std::string{0, char(kPeer), 1});
    while (!wake_.wait_for(lock, 1s, [this] { return stop_; }));
  }) {}
  ~tPeerAnnouncer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

TEST(OptocoreProgram, ChatALockConformAllPortsAndARemapRunAgainstTheLoops) {
  NormalRun run;
  std::ofstream(run.Home() + "/Tarsine5.ini", std::ios::app) << "OptocoreID=" << kOwn << "\nEnableChatTest=1\n";
  run.engine.WithRing([](enginesim::TOptocoreRing& ring) {
    ring.SetOwnID(kOwn);
    auto& own = ring.Device(0, kOwn);
    own.Present = true;
    own.Type = kConsoleEngine;
    own.Signature[3] = 221;  // the version word
    auto& peer = ring.Device(0, kPeer);
    peer.Present = true;
    peer.Type = kConsoleEngine;
    peer.Signature[3] = 221;
    auto& rack = ring.Device(0, kRack);
    rack.Present = true;
    rack.Type = 48;
  });
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  // The console finds the other console on the loop and tells it that its
  // application runs; the other answers alike.
  ASSERT_TRUE(WaitUntil([&] { return ChatSent(run, kPeerPort, 4); }, 60s * programtest::kSlow)) << run.Log();
  tPeerAnnouncer announcer(run);

  // A line from the other console opens the chat panel. (It may come
  // before the console has read the other engine's signature, when no
  // recipient names it yet.)
  const auto chatArea = [&] { return ShownPixels(run.master, kChatLeft, kChatTop, kChatWidth, kChatHeight); };
  const auto noChat = chatArea();
  run.engine.SendChat(kPeerPort, 1, "line check on stage\x07");
  ASSERT_TRUE(WaitUntil([&] { return chatArea() != noChat; }, 10s * programtest::kSlow)) << "no chat panel";
  // Once the console knows the other engine on the loop, it is offered.
  const auto recipient = [&] { return ShownPixels(run.master, kRecipientX - 36, kRecipientY - 12, 72, 24); };
  const auto noRecipient = recipient();
  ASSERT_TRUE(WaitUntil([&] { return recipient() != noRecipient; }, 20s * programtest::kSlow))
      << "the other console is not offered";
  // The operator picks the other console and answers.
  ASSERT_TRUE(ClickAt(run.master, kRecipientX, kRecipientY));
  ASSERT_TRUE(ui::WindowSystemType("all good"));
  ASSERT_TRUE(ui::WindowSystemKey("Return"));
  EXPECT_TRUE(WaitUntil([&] { return ChatSent(run, kPeerPort, 1, "all good") && ChatSent(run, kPeerPort + 1, 1, "all good"); },
                        10s * programtest::kSlow))
      << "the answer did not reach both engines of the other console";
  // The link test sends its running character until switched off.
  const auto testKey = [&] { return ShownPixels(run.master, kTestX - 30, kTestY - 8, 60, 16); };
  const auto testOff = testKey();
  ASSERT_TRUE(ClickAt(run.master, kTestX, kTestY));
  EXPECT_TRUE(WaitUntil([&] { return ChatSent(run, kPeerPort, 1, " ") && ChatSent(run, kPeerPort, 1, "!"); },
                        10s * programtest::kSlow))
      << "no link test characters";
  // Switched off (pressed again until the key shows released): the
  // characters stop.
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (testKey() == testOff) return true;
        ClickAt(run.master, kTestX, kTestY);
        return WaitUntil([&] { return testKey() == testOff; }, 3s * programtest::kSlow);
      },
      30s * programtest::kSlow))
      << "the link test does not stop";

  // Lines are named after the console that sent them, from either engine
  // of its pair; a line from an engine of no console is "Unknown". With the
  // same words, the shown history tells the names apart.
  const auto history = [&] { return ShownPixels(run.master, kHistoryLeft, kHistoryTop, kHistoryWidth, kHistoryHeight); };
  // Taken once the history has stopped changing.
  const auto settled = [&](std::vector<uint32_t>& Shown) {
    return WaitUntil(
        [&] {
          Shown = history();
          return Shown == history();
        },
        10s * programtest::kSlow);
  };
  const auto withLines = history();
  ASSERT_TRUE(ClickAt(run.master, kClearX, kClearY));
  ASSERT_TRUE(WaitUntil([&] { return history() != withLines; }, 10s * programtest::kSlow)) << "the history does not clear";
  std::vector<uint32_t> blank;
  ASSERT_TRUE(settled(blank));
  const auto shownLine = [&](int Port, std::vector<uint32_t>& Shown) {
    run.engine.SendChat(Port, 1, "who is there");
    if (!WaitUntil([&] { return history() != blank; }, 10s * programtest::kSlow) || !settled(Shown)) return false;
    ClickAt(run.master, kClearX, kClearY);
    return WaitUntil([&] { return history() == blank; }, 10s * programtest::kSlow);
  };
  std::vector<uint32_t> fromPeer, fromPartner, fromStranger;
  ASSERT_TRUE(shownLine(kStrangerPort, fromStranger)) << "no line from the engine of no console";
  ASSERT_TRUE(shownLine(kPeerPort, fromPeer)) << "no line from the other console";
  ASSERT_TRUE(shownLine(kPeerPort + 1, fromPartner)) << "no line from the other console's partner engine";
  EXPECT_TRUE(fromPeer != fromStranger) << "the other console's line is not named after it";
  EXPECT_TRUE(fromPartner == fromPeer) << "the partner engine's line is not named after the same console";

  // The lock, from the Audio I-O panel: the other console hears of it.
  ASSERT_TRUE(OpenAudioIOPanel(run)) << "no Audio I/O panel";
  // The Optocore set-up, by way of the sharing view: the panel may have
  // opened on it already, for a remap the loops wait for. (A press the busy
  // console did not take is made again.)
  const auto views = [&] { return ShownPixels(run.master, kViewsLeft, kViewsTop, kViewsWidth, kViewsHeight); };
  for (const int keyX : {kSplitsKeyX, kSetupOptocoreX}) {
    const auto before = views();
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (views() != before) return true;
          ClickAt(run.master, keyX, kSetupOptocoreY);
          return WaitUntil([&] { return views() != before; }, 3s * programtest::kSlow);
        },
        30s * programtest::kSlow))
        << "the view of the key at " << keyX << " does not show";
  }
  ASSERT_TRUE(ClickAt(run.master, kValuesX, kLockY));
  EXPECT_TRUE(WaitUntil([&] { return ChatSent(run, kPeerPort, 7); }, 10s * programtest::kSlow))
      << "the lock was not passed to the other console";
  // "Conform All Ports", once the operator said yes to its question, asks
  // the other console for its optical send cards. (A press the busy
  // console did not take, no question shown, is made again.)
  bool asked = false;
  for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
    const std::vector<ui::TShownWindow> beforeConform = ui::WindowSystemShownWindows();
    ASSERT_TRUE(ClickAt(run.master, kValuesX, kConformAllY));
    asked = programtest::AnswerYes(run.master, beforeConform);
  }
  ASSERT_TRUE(asked) << "Conform All Ports asked nothing" << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil([&] { return ChatSent(run, kPeerPort, 9, std::string{0, char(kOwn)}); },
                        20s * programtest::kSlow))
      << "no card list request";

  // The other console remaps: this one programs the loops again.
  const int before = SystemSetsTaken(run);
  run.engine.SendChat(kPeerPort, 2, std::string(1, char(kPeer)));
  EXPECT_TRUE(WaitUntil([&] { return SystemSetsTaken(run) > before; }, 10s * programtest::kSlow))
      << "no remap after the other console's notice";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
