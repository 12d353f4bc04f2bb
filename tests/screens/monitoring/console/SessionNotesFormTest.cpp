// The Session Notes panel through the program: group 114 run through the
// command registry, the memo touched and typed into as the operator does,
// the notes stored with the session by the program's session writer, the
// lock's Live restriction of files and structure refusing them, and the
// text passed to a mirrored console over loopback.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/SessionCommands.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/model/ConsoleTypes.h"
#include "network/ConsoleNetwork.h"
#include "network/NetTestPlace.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "screens/monitoring/console/SessionNotesForm.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "screens/monitoring/model/SessionNotes.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

// The lock as its own unit answers, from its data (the lock's panels are
// built beside this one).
void NotesLockFromItsData() {
  OperatorLockHooks.SecurityState = [] { return int(OperatorLock.SecurityMode); };
  OperatorLockHooks.LiveRestrictions = [] { return OperatorLock.LiveRestrictions; };
}

// Whether a session file holds the notes section, and its bytes.
bool NotesSection(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
  if (file.size() < tFileHeaderRec::kStoredSize) return false;
  std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
  std::copy(file.begin(), file.begin() + tFileHeaderRec::kStoredSize, head.begin());
  const tFileHeaderRec h = tFileHeaderRec::FromBytes(head);
  const int i = SectionIndex(stag::Notes, h);
  if (i == 0) return false;
  const auto from = file.begin() + h.Offsets[size_t(i)];
  bytes.assign(from, from + SectionSize(stag::Notes, h));
  return true;
}

class SessionNotesPanel : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallSessionNotesPanel();
    NotesLockFromItsData();
    OperatorLock = tOperatorLock();
    SessionNotes.clear();
    StartWindowed();
    SessionChanged = false;
  }
  void TearDown() override {
    if (SessionNotesForm) CommandList->Execute(114, 0, 0, 2, false);
    sys::ProcessMessages();
    OperatorLock = tOperatorLock();
    SessionNotes.clear();
    EndForm();
    EndWorld();
    OperatorLockHooks = tOperatorLockHooks();
  }
  TSessionNotesForm& Open() {
    CommandList->Execute(114, 0, 0, 1, true);
    EXPECT_NE(SessionNotesForm, nullptr);
    return *SessionNotesForm;
  }
  static void TouchState(ui::TForm& f, int state, int x, int y) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y), 0};
    f.WndProc(m);
  }
  static void Touch(ui::TForm& f, int x, int y) {
    TouchState(f, ui::tsTouch, x, y);
    TouchState(f, ui::tsRelease, x, y);
  }
  // Keys typed at the keyboard go to the focused control of the form.
  static void Type(TSessionNotesForm& f, const std::string& keys) {
    for (char k : keys) f.KeyInput(k);
  }
  // A touch on the memo at a character of a line (x from the memo's left).
  static void TouchMemo(TSessionNotesForm& f, int x, int line) {
    const int lineHeight = gfx::FontMetrics(f.NotesMemo->Font).Height;
    Touch(f, f.NotesMemo->Left() + x, f.NotesMemo->Top() + 2 + line * lineHeight + lineHeight / 2);
  }
  static void Press(tKXButton32* key) {
    key->SetValue(1);
    if (key->OnChange) key->OnChange(key);
  }
  // The panel as it shows: a window of its own when it floats on the
  // desktop (a run without a work surface), else on the main screen.
  gfx::TBitmap32 Shot(ui::TForm& Panel) {
    if (!Panel.Parent()) {
      Panel.PaintAll();
      return Panel.Surface();
    }
    form->PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(Panel.Width(), Panel.Height());
    shot.CopyPixels(0, 0, Panel.BoundsRect(), form->Surface());
    return shot;
  }
  std::vector<std::string> WarningTexts() const {
    std::vector<std::string> texts;
    for (const std::string& b : Boxes())
      if (b.find("Live Security") != std::string::npos) texts.push_back(b);
    return texts;
  }
};

TEST_F(SessionNotesPanel, TheTextCommandReplacesTheNotesAndAnOpenPanelShowsThem) {
  TSessionNotesForm& f = Open();
  EXPECT_TRUE(f.NotesMemo->Focused()) << "opening focuses the memo";
  const struct {
    std::string Text;
    std::string Shown;
  } cases[] = {{"Doors at seven\r\nBand at eight", "Doors at seven\r\nBand at eight"},
               {"", ""},
               {std::string(40000, 'x'), std::string(kMaxSessionNotes, 'x')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.size());
    SessionChanged = false;
    CommandList->Execute(114, 1, 0, tCommandValue::OfText(c.Text), true);
    EXPECT_EQ(SessionNotes, c.Shown);
    EXPECT_EQ(f.NotesMemo->Text(), c.Shown);
    EXPECT_TRUE(SessionChanged);
  }
}

TEST_F(SessionNotesPanel, ThePanelCommandOpensClosesAndTogglesOnlyWhenTheStateDiffers) {
  const struct {
    int32_t Value;
    bool OpenAfter;
  } steps[] = {{1, true}, {1, true}, {2, false}, {2, false}, {-1, true}, {-1, false}, {1, true}, {0, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Value);
    const bool wasOpen = SessionNotesForm != nullptr;
    RefreshMenuRequired = false;
    CommandList->Execute(114, 0, 0, s.Value, true);
    // Before the main form's idle takes the flag.
    const bool menuTold = RefreshMenuRequired;
    sys::ProcessMessages();
    EXPECT_EQ(SessionNotesForm != nullptr, s.OpenAfter);
    EXPECT_EQ(menuTold, wasOpen != s.OpenAfter);
  }
}

// Typed notes are stored when the memo loses the focus: the caret stands
// where the memo was touched, and the session is marked changed.
TEST_F(SessionNotesPanel, TypedNotesAreStoredAtTheTouchedCharacterWhenTheMemoLosesTheFocus) {
  CommandList->Execute(114, 1, 0, tCommandValue::OfText("ab\r\ncd"), false);
  TSessionNotesForm& f = Open();
  SessionChanged = false;
  const int a = gfx::TextWidth(f.NotesMemo->Font, "a");
  TouchMemo(f, 3 + a + 1, 0);
  EXPECT_EQ(f.NotesMemo->CaretLine(), 0);
  EXPECT_EQ(f.NotesMemo->CaretColumn(), 1) << "the caret stands after the touched 'a'";
  Type(f, "X");
  TouchMemo(f, 200, 1);
  EXPECT_EQ(f.NotesMemo->CaretColumn(), 2) << "a touch past a line's end puts the caret at its end";
  Type(f, "\rZ\b\bY");
  EXPECT_EQ(SessionNotes, "ab\r\ncd") << "nothing is stored while the memo has the focus";
  EXPECT_FALSE(SessionChanged);
  // The title takes the focus.
  f.SetActiveControl(nullptr);
  EXPECT_EQ(SessionNotes, "aXb\r\ncdY");
  EXPECT_TRUE(SessionChanged);
  EXPECT_FALSE(f.NotesMemo->Modified);
  EXPECT_EQ(f.NotesMemo->CaretColumn(), 3) << "the panel's own store does not refresh it";
  // A text from elsewhere does.
  CommandList->Execute(114, 1, 0, tCommandValue::OfText("new"), false);
  EXPECT_EQ(f.NotesMemo->Text(), "new");
  EXPECT_EQ(f.NotesMemo->CaretColumn(), 0);
  // Unmodified, losing the focus again stores nothing.
  SessionChanged = false;
  f.NotesMemo->SetFocus();
  f.SetActiveControl(nullptr);
  EXPECT_FALSE(SessionChanged);
}

TEST_F(SessionNotesPanel, AVerticalDragScrollsTheMemoByAQuarterOfItsPixelsInLines) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\r\n";
  CommandList->Execute(114, 1, 0, tCommandValue::OfText(text), false);
  TSessionNotesForm& f = Open();
  const int x = f.NotesMemo->Left() + 20, y = f.NotesMemo->Top() + 100;
  const struct {
    int Dy;
    int Line;
  } drags[] = {{-4, 0}, {-5, 1}, {-40, 10}, {-41, 10}, {8, 0}};
  for (const auto& d : drags) {
    SCOPED_TRACE(d.Dy);
    f.NotesMemo->ScrollTo(0);
    TouchState(f, ui::tsTouch, x, y);
    TouchState(f, ui::tsMove, x, y + d.Dy);
    TouchState(f, ui::tsRelease, x, y + d.Dy);
    EXPECT_EQ(f.NotesMemo->FirstVisibleLine(), d.Line);
  }
}

// "CLEAR" stores an empty text, and the next saved session has no notes.
TEST_F(SessionNotesPanel, ClearingTheNotesLeavesThemOutOfTheNextSavedSession) {
  CommandList->Execute(114, 1, 0, tCommandValue::OfText("Doors at seven"), false);
  const std::string with = dir.file("with.ses"), without = dir.file("without.ses");
  ASSERT_EQ(SaveSessionFile(with, fkind::Session), 0);
  std::string bytes;
  ASSERT_TRUE(NotesSection(with, bytes));
  EXPECT_NE(bytes.find("Doors at seven"), std::string::npos);
  TSessionNotesForm& f = Open();
  SessionChanged = false;
  Press(f.ClearButton);
  EXPECT_EQ(SessionNotes, "");
  EXPECT_EQ(f.NotesMemo->Text(), "");
  EXPECT_TRUE(SessionChanged);
  FinishFileSave(true);
  ASSERT_EQ(SaveSessionFile(without, fkind::Session), 0);
  EXPECT_FALSE(NotesSection(without, bytes)) << "empty notes are not stored";
}

// In Live with files and structure restricted the notes are not stored and
// the title cannot be edited; other restrictions leave them alone.
TEST_F(SessionNotesPanel, LiveWithFilesRestrictedRefusesTheNotesWithTheWarning) {
  CommandList->Execute(114, 1, 0, tCommandValue::OfText("kept"), false);
  const struct {
    uint8_t Mode;
    uint32_t Restricted;
    bool Stores;
  } cases[] = {{smLive, 1u << 1, false}, {smLive, 1u << 2, true}, {smSetup, 1u << 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Mode) << " " << c.Restricted);
    CommandList->Execute(114, 1, 0, tCommandValue::OfText("kept"), false);
    OperatorLock.SecurityMode = c.Mode;
    OperatorLock.LiveRestrictions = c.Restricted;
    TSessionNotesForm& f = Open();
    EXPECT_EQ(f.SessionTitleLabel->Enabled(), c.Stores);
    TouchMemo(f, 40, 0);
    Type(f, "!");
    f.SetActiveControl(nullptr);
    EXPECT_EQ(SessionNotes, c.Stores ? "kept!" : "kept");
    EXPECT_FALSE(f.NotesMemo->Modified);
    const auto warnings = WarningTexts();
    if (c.Stores) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("Return to Setup state to store these changes"), std::string::npos) << warnings[0];
    }
    // "CLEAR" asks the lock first.
    Press(f.ClearButton);
    EXPECT_EQ(SessionNotes.empty(), c.Stores);
    CommandList->Execute(114, 0, 0, 2, false);
    sys::ProcessMessages();
    for (int i = form->ComponentCount() - 1; i >= 0; --i)
      if (auto* w = dynamic_cast<TWarningForm*>(form->Components(i))) w->FormClose();
    sys::ProcessMessages();
  }
}

TEST_F(SessionNotesPanel, TheTitleRunsTheSessionNameCommand) {
  TSessionNotesForm& f = Open();
  f.SessionTitleLabel->SetCaption("Matinee");
  f.SessionTitleLabel->OnChange(f.SessionTitleLabel);
  EXPECT_EQ(SessionState.SessionName, "Matinee");
  CommandList->Execute(114, 1, 0, tCommandValue::OfText("x"), false);
  EXPECT_EQ(f.SessionTitleLabel->Caption(), "Matinee");
}

TEST_F(SessionNotesPanel, ThePanelPicture) {
  SessionState.SessionName = "Evening show";
  CommandList->Execute(114, 1, 0, tCommandValue::OfText("Doors at seven\r\nBand at eight & encore\r\nHouse lights at ten"),
                       false);
  TSessionNotesForm& f = Open();
  EXPECT_TRUE(f.FloatOnDesktop) << "a windowed run has no work surface";
  EXPECT_EQ(f.Left(), form->Left());
  EXPECT_EQ(f.Top(), form->Top() + 33);
  EXPECT_EQ(f.Width(), TSessionNotesForm::kWidth);
  EXPECT_EQ(f.Height(), TSessionNotesForm::kHeight);
  EXPECT_TRUE(f.Resizable());
  EXPECT_TRUE(testsupport::MatchesReference(Shot(f), "tests/screens/monitoring/console/reference", "session_notes"));
}

// The notes reach a mirrored console as a text command, and the peer's
// text is taken here without going back.
class SessionNotesMirroring : public nettest::NetworkTest {
protected:
  void SetUp() override {
    consoletest::ResetConsoleWorld();
    ConsoleType = kTarsine5ConsoleType;
    NetworkTest::SetUp();
    InstallConsoleNetwork();
    FreeCommandList();
    InstallSessionNotesPanel();
    SessionNotes.clear();
  }
  void TearDown() override {
    peer.reset();
    NetworkTest::TearDown();
    NetworkLayerHooks = tNetworkLayerHooks();
    FreeCommandList();
    SessionNotes.clear();
    consoletest::ResetConsoleWorld();
    ResetModelHooks();
    ConsoleType = 0;
  }
  netsim::tNetPeerSim& MirroredPeer() { return JoinMirroringPeer(peer); }
  static std::vector<std::string> NotesSent(const std::vector<netsim::tWireMessage>& got) {
    std::vector<std::string> texts;
    for (const auto& m : got)
      if (m.Category() == 3 && m.IDhi() == 114 && m.IDlo() == 1 && m.Size() >= 20) {
        const int32_t n = m.I32(16);
        texts.emplace_back(m.Bytes.begin() + 20, m.Bytes.begin() + 20 + n);
      }
    return texts;
  }
  std::unique_ptr<netsim::tNetPeerSim> peer;
};

TEST_F(SessionNotesMirroring, LocalNotesReachThePeerAndThePeersNotesStayHere) {
  netsim::tNetPeerSim& p = MirroredPeer();
  CommandList->Execute(114, 1, 0, tCommandValue::OfText("Doors at seven"), true);
  ASSERT_TRUE(PumpUntil([&] { return !NotesSent(p.Received()).empty(); }));
  EXPECT_EQ(NotesSent(p.Received()), std::vector<std::string>{"Doors at seven"});
  p.ClearReceived();
  p.Send(netsim::BlockCommandMessage(3, 114, 1, 0, "From B"));
  ASSERT_TRUE(PumpUntil([] { return SessionNotes == "From B"; }));
  CommandList->Execute(114, 1, 0, tCommandValue::OfText("again"), true);
  ASSERT_TRUE(PumpUntil([&] { return !NotesSent(p.Received()).empty(); }));
  EXPECT_EQ(NotesSent(p.Received()), std::vector<std::string>{"again"}) << "the peer's text did not go back";
}

}  // namespace
