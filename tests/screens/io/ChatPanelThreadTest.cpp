// The chat panel against the engine simulator over loopback: the consoles
// offered as recipients, lines typed and sent to both engines of a pair,
// cut to what engine chat carries, lines received from either engine of a
// pair attributed to its console, control characters taken out, and the
// link test's running character.
#include <gtest/gtest.h>

#include "platform/ui/StdCtrls.h"
#include "ui/kit/Scrollers32.h"

#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/RackTable.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"
#include "screens/io/ChatPanel.h"
#include "screens/io/OptocorePeer.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"

namespace {

using namespace optocorepeer;

class ChatPanelThread : public tOptocorePeer {
protected:
  void SetUp() override {
    consoletest::ResetConsoleWorld();
    tOptocorePeer::SetUp();
    savedTest = IniSettings.EnableChatTest;
    InstallChatPanel();
  }
  void TearDown() override {
    delete ChatForm;
    tOptocorePeer::TearDown();
    FreeCommandList();
    consoletest::ResetConsoleWorld();
    IniSettings.EnableChatTest = savedTest;
    MessageProc = nullptr;
  }
  static void ConsoleRack(int r, int port) {
    RackTable[r].RackType = 26;
    RackTable[r].EnginePort = uint8_t(port);
  }
  TChatForm* Open() {
    CommandList->Execute(2410, 0, 0, tCommandValue(1), true);
    return ChatForm;
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> c;
    for (tKXButton32* b : ChatForm->ConsoleButtons)
      if (b->Visible()) c.push_back(b->Caption() + "@" + std::to_string(b->Tag));
    return c;
  }
  void Type(const std::string& Text) {
    for (char c : Text) {
      char k = c;
      ChatForm->Editor->KeyPress(k);
    }
    ChatForm->Editor->KeyDown(ui::VK_RETURN, {});
  }
  std::string RunsText(size_t From = 0) {
    std::string s;
    const auto& runs = ChatForm->Runs();
    for (size_t i = From; i < runs.size(); ++i)
      s += std::string(runs[i].Bold ? "*" : "") + (runs[i].Colour == gfx::clBlue ? "blue " : "black ") + runs[i].Text + "|";
    return s;
  }
  // The operator's touch: the button takes the value and its handler runs.
  static void Press(tKXButton32* b, bool On) {
    b->SetValue(On ? 1 : 0);
    if (b->OnChange) b->OnChange(b);
  }
  bool savedTest = false;
};

TEST_F(ChatPanelThread, OffersTheConsolesOfTheRacksAndTheOtherEnginesOnTheLoops) {
  ClearOptocoreTables();
  OwnOptocoreID[0] = OwnOptocoreID[1] = kOwnID;
  Open();
  EXPECT_TRUE(Captions().empty());
  EXPECT_TRUE(ChatForm->NoEnginesLabel->Visible());
  EXPECT_FALSE(ChatForm->ConsoleButton->Visible());
  ConsoleRack(3, 132);                // a console rack on device 4 of loop 1
  Console(0, 4);                      // the same engine: offered once
  Console(0, 6);                      // another console engine
  Console(0, 3);                      // this console's partner: never
  Console(1, 0);                      // loop 2, device 0
  Console(1, 2, 0);                   // not present
  OptocoreDevices[0][8].Flags = ofPresent;  // present, but no console
  ChatForm->BuildConsoleButtons();
  EXPECT_EQ(Captions(), (std::vector<std::string>{tConsole::GetRackNumberName(3) + "@132", "Opto 1.7/8@134",
                                                   "Opto 2.1/2@192"}));
  EXPECT_FALSE(ChatForm->NoEnginesLabel->Visible());
  // At most sixteen: the seventeenth console is not offered.
  for (int r = 1; r <= 17; ++r) ConsoleRack(r, r);
  ChatForm->BuildConsoleButtons();
  EXPECT_EQ(Captions().size(), 16u);
  EXPECT_GT(ChatForm->Width(), 560);
  // Rebuilt with fewer: the surplus buttons go.
  for (int r = 1; r <= 17; ++r) RackTable[r] = tRackRec();
  ClearOptocoreTables();
  ChatForm->BuildConsoleButtons();
  EXPECT_EQ(ChatForm->ConsoleButtons.size(), 1u);
  EXPECT_TRUE(ChatForm->NoEnginesLabel->Visible());
}

TEST_F(ChatPanelThread, ATypedLineGoesToBothEnginesOfEachLitConsole) {
  ConsoleRack(3, 132);
  Open();
  ASSERT_EQ(ChatForm->ConsoleButtons.size(), 1u);
  // Nobody chosen: Enter sends nothing and the keyboard refuses to open.
  Type("nobody");
  Press(ChatForm->KeyboardButton, true);
  EXPECT_EQ(ChatForm->KeyboardButton->Value(), 0);
  EXPECT_TRUE(Sent().empty());
  ChatForm->Editor->SetText("");
  ChatForm->ConsoleButton->SetValue(1);
  const std::string name = tConsole::GetRackNumberName(3);
  EXPECT_EQ(ChatForm->GetToString(), "to " + name + ": ");
  Type("hello");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Band, 132);
  EXPECT_EQ(sent[1].Band, 133);
  for (const auto& c : sent) {
    EXPECT_EQ(c.Kind, 1);
    EXPECT_EQ(std::string(c.Bytes.begin(), c.Bytes.end()), "hello");
  }
  EXPECT_EQ(RunsText(), "*black to " + name + ": |black hello\r\n|");
  EXPECT_EQ(ChatForm->Editor->Text(), "");
  // A long line is cut to what engine chat carries, shown as sent.
  const size_t shown = ChatForm->Runs().size();
  Type(std::string(300, 'x'));
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Bytes.size(), kChatLineBytes);
  EXPECT_EQ(RunsText(shown + 1), "black " + std::string(kChatLineBytes, 'x') + "\r\n|");
  // Escape empties the line.
  ChatForm->Editor->SetText("draft");
  ChatForm->Editor->KeyDown(ui::VK_ESCAPE, {});
  EXPECT_EQ(ChatForm->Editor->Text(), "");
}

TEST_F(ChatPanelThread, ReceivedLinesNameTheirConsoleAndShowAsPlainText) {
  ConsoleRack(3, 132);
  struct Case {
    int port;
    std::string text;
    std::string shown;
  } cases[] = {
      {132, "hi there", "*blue " + tConsole::GetRackNumberName(3) + ": |blue hi there\r\n|"},
      // The partner engine of the pair is the same console.
      {133, "from B", "*blue " + tConsole::GetRackNumberName(3) + ": |blue from B\r\n|"},
      {200, "who", "*blue Unknown: |blue who\r\n|"},
      // Control characters never reach the history.
      {132, std::string("a\x1b[2Jb\r\nc\x7f") + "d", "*blue " + tConsole::GetRackNumberName(3) + ": |blue a[2Jbcd\r\n|"},
      {132, std::string(255, 'y'), "*blue " + tConsole::GetRackNumberName(3) + ": |blue " + std::string(kChatLineBytes, 'y') + "\r\n|"},
  };
  // The first line opens the panel.
  EXPECT_EQ(ChatForm, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const size_t before = ChatForm ? ChatForm->Runs().size() : 0;
    engine.sim.SendChat(c.port, 1, c.text);
    ASSERT_TRUE(Tick([&] { return ChatForm && ChatForm->Runs().size() >= before + 2; }));
    EXPECT_TRUE(ChatForm->Visible());
    EXPECT_EQ(RunsText(before), c.shown);
  }
  ChatForm->ClearButtonChange();
  EXPECT_TRUE(ChatForm->Runs().empty());
}

// More lines than the history shows: the scroller's page is the lines
// shown and its range every line; moved up it shows older lines, and a new
// line brings the history back to its end. Clearing empties the range.
TEST_F(ChatPanelThread, TheScrollerShowsOlderLinesAndANewLineTheNewest) {
  ConsoleRack(3, 132);
  Open();
  ChatForm->ConsoleButton->SetValue(1);
  const int page = ChatForm->History->VisibleLineCount();
  ASSERT_GT(page, 1);
  const int lines = page * 2;
  for (int i = 0; i < lines; ++i) Type("line " + std::to_string(i));
  ASSERT_EQ(int(ChatForm->History->Lines().size()), lines) << "a history line each";
  const int total = lines;
  tVScroller32* scroller = ChatForm->Scroller;
  EXPECT_EQ(scroller->PageSize(), page);
  EXPECT_EQ(scroller->MaxValue(), total - page);
  EXPECT_EQ(scroller->Value(), total - page);
  EXPECT_EQ(ChatForm->History->FirstVisibleLine(), total - page);
  scroller->SetValue(3);
  EXPECT_EQ(ChatForm->History->FirstVisibleLine(), 3);
  scroller->SetValue(0);
  EXPECT_EQ(ChatForm->History->FirstVisibleLine(), 0);
  Type("newest");
  EXPECT_EQ(ChatForm->History->FirstVisibleLine(), total + 1 - page);
  EXPECT_EQ(scroller->Value(), total + 1 - page);
  EXPECT_EQ(ChatForm->History->Lines().back().substr(ChatForm->History->Lines().back().size() - 6), "newest");
  ChatForm->ClearButtonChange();
  EXPECT_EQ(scroller->Value(), 0);
  EXPECT_EQ(scroller->MaxValue(), 0);
}

TEST_F(ChatPanelThread, TheLinkTestSendsARunningCharacterAndReportsOneOutOfStep) {
  IniSettings.EnableChatTest = true;
  std::vector<std::string> messages;
  MessageProc = [&](const std::string& t) { messages.push_back(t); };
  ConsoleRack(3, 132);
  Open();
  ASSERT_TRUE(ChatForm->ChatTestButton->Visible());
  ChatForm->ConsoleButton->SetValue(1);
  Press(ChatForm->ChatTestButton, true);
  ASSERT_TRUE(Tick([&] { return ChatForm->testtxchar >= 36; }));
  Press(ChatForm->ChatTestButton, false);
  auto sent = Sent();
  ASSERT_GE(sent.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].Band, 132) << "the tag port only";
    EXPECT_EQ(sent[i].Bytes, std::vector<uint8_t>{uint8_t(32 + i)});
  }
  // What comes back is only checked: in step nothing shows, out of step
  // the operator hears which character came.
  ChatForm->testrxchar = 31;
  ChatForm->Timer1->SetEnabled(true);
  Logging.CardSlots = true;
  ChatForm->ReceiveChat(132, " ");
  ChatForm->ReceiveChat(132, "!");
  EXPECT_TRUE(messages.empty());
  ChatForm->ReceiveChat(132, "#");
  ChatForm->Timer1->SetEnabled(false);
  EXPECT_EQ(messages, std::vector<std::string>{"Received 35, expected 34"});
  EXPECT_FALSE(Logging.CardSlots);
  EXPECT_TRUE(ChatForm->Runs().empty());
  // Without the ini key the test button is not there.
  delete ChatForm;
  IniSettings.EnableChatTest = false;
  Open();
  EXPECT_FALSE(ChatForm->ChatTestButton->Visible());
}

TEST_F(ChatPanelThread, TheCommandShowsHidesAndTogglesThePanel) {
  const std::pair<int, bool> steps[] = {{1, true}, {0, false}, {-1, true}, {-1, false}, {2, true}, {2, false}};
  for (auto [value, visible] : steps) {
    SCOPED_TRACE(value);
    ChatPanelCommand(value, false);
    EXPECT_EQ(ChatForm->Visible(), visible);
  }
}

}  // namespace
