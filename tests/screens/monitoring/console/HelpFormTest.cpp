// The Keyboard Help panel through the program: 190/0 through the command
// registry on the main form of a windowed run; the F5 rows only when the
// program runs as the offline editor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/console/HelpForm.h"
#include "screens/monitoring/console/SessionNotesForm.h"
#include "screens/monitoring/console/SignalsOverForm.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

// Opens the keyboard help panel with command 190 on a windowed main form and checks which labels
// it shows, in what order, how tall it is and how it looks. SetUp installs the panels before the
// form starts, and TearDown closes what is still open before the form and the world are taken
// down. OpenAs sets two global surface flags between closing and reopening the panel; Shown then
// reads the visible captions and Shot cuts the panel out of the painted form. Other tests send the
// command directly or through menu rows and watch the global HelpForm pointer, which is null while
// the panel is closed.
class KeyboardHelp : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    // As Tarsine5 starts: the three small panels.
    InstallSignalsOverPanel();
    InstallSessionNotesPanel();
    InstallKeyboardHelp();
    StartWindowed();
  }
  void TearDown() override {
    if (HelpForm) CommandList->Execute(190, 0, 0, 0, false);
    // The null guards matter here: under the rule tested below for 190, value 2 opens a panel that
    // is closed, so sending it unguarded could leave a new one behind.
    if (SignalsOverForm) CommandList->Execute(115, 0, 0, 2, false);
    if (SessionNotesForm) CommandList->Execute(114, 0, 0, 2, false);
    sys::ProcessMessages();
    EndForm();
    EndWorld();
    NoSurfaceHardware = false;
  }
  // The panel opened afresh, as a run with or without the surface port.
  THelpForm& OpenAs(bool Offline, uint8_t IniNoSurface) {
    if (HelpForm) CommandList->Execute(190, 0, 0, 0, false);
    sys::ProcessMessages();
    // Both flags are in place before value 1 opens the panel. Value 1 leaves an open panel open,
    // hence the close and the message pump above.
    NoSurfaceHardware = Offline;
    NoSurface = IniNoSurface;
    CommandList->Execute(190, 0, 0, 1, true);
    EXPECT_NE(HelpForm, nullptr);
    return *HelpForm;
  }
  static std::vector<std::string> Shown(const THelpForm& f) {
    std::vector<std::string> texts;
    // Captions come out in the order of Texts, not by position on the panel, and hidden labels are
    // passed over.
    for (tKXLabel32* l : f.Texts)
      if (l->Visible()) texts.push_back(l->Caption());
    return texts;
  }
  gfx::TBitmap32 Shot(ui::TForm& Panel) {
    form->PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(Panel.Width(), Panel.Height());
    shot.CopyPixels(0, 0, Panel.BoundsRect(), form->Surface());
    return shot;
  }
};

TEST_F(KeyboardHelp, TheF5RowsShowOnlyOfflineAndThePanelIsShorterWithoutThem) {
  // F5 is expected with NoPort true and an ini value of 0 or 1; the value 2 hides the rows even
  // then, and with NoPort false they are absent.
  const struct {
    bool NoPort;
    uint8_t IniNoSurface;
    bool F5;
  } cases[] = {{true, 0, true}, {true, 1, true}, {true, 2, false}, {false, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.NoPort << " " << int(c.IniNoSurface));
    THelpForm& f = OpenAs(c.NoPort, c.IniNoSurface);
    const auto shown = Shown(f);
    const bool f5 = std::find(shown.begin(), shown.end(), "F5 ...........................") != shown.end();
    EXPECT_EQ(f5, c.F5);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "switches between master and channel screen"), c.F5 ? 1 : 0);
    EXPECT_EQ(f.Height(), c.F5 ? THelpForm::kFullHeight : THelpForm::kFullHeight - 34);
    EXPECT_EQ(shown.front(), "These keys emulate commands on the console");
    // Three labels disappear together without F5 and the panel loses 34 pixels, so the visible
    // labels must still end at least 4 pixels above the new bottom.
    EXPECT_EQ(shown.size(), f.Texts.size() - (c.F5 ? 0 : 3));
    for (tKXLabel32* l : f.Texts)
      if (l->Visible()) {
        EXPECT_LE(l->Top() + l->Height(), f.Height() - 4) << l->Caption() << " is cut off";
      }
  }
}

TEST_F(KeyboardHelp, TheTextsStandInOrderWithOneAmpersand) {
  THelpForm& f = OpenAs(false, 0);
  const std::vector<std::string> want = {
      "These keys emulate commands on the console",
      "Right click ...........",
      "simulates touching the screen under the mouse pointer",
      "Tab key .................",
      "moves between numbers and names while editing;",
      "Shift-Tab moves backwards",
      "The Function keys can be programmed with Macros, in the Setup menu",
      "cursor keys",
      "moves the channel assignment left or right.  Click on the surface",
      "to control (or open a channel setup panel on the console)",
      "cursor keys",
      "on a channel surface: scrolls the aux row assignment up or down;",
      "on the master surface: scrolls up and down the Snapshot List",
      "Control key ..........",
      "Option/All button: press & release quickly to latch ",
      "(must be held down to affect all unganged channels in a bank)",
      "Shift key ...............",
      "2nd Function button: press & release quickly to latch; ",
      "also affects how column widths are adjusted by mouse pointer",
      "Pause key ............",
      "centres the mouse pointer on the master screen ",
      "They only work on one surface screen at a time, so click on the screen you want to control first"};
  EXPECT_EQ(Shown(f), want);
}

TEST_F(KeyboardHelp, ThePanelCommandFollowsTheCommonRule) {
  // The rows form one sequence, each starting from the state the row before left: 1 opens and
  // keeps open, 2 closes the panel in front and then reopens it, -1 toggles, and 0 closes or
  // leaves closed.
  const struct {
    int32_t Value;
    bool OpenAfter;
  } steps[] = {{1, true}, {1, true}, {2, false}, {2, true}, {-1, false}, {-1, true}, {0, false}, {0, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Value);
    CommandList->Execute(190, 0, 0, s.Value, true);
    sys::ProcessMessages();
    EXPECT_EQ(HelpForm != nullptr, s.OpenAfter);
  }
}

// The main menu's rows of the three panels open them lit and close them
// unlit (2, close when in front), and the rows follow the panels' state.
TEST_F(KeyboardHelp, TheMainMenuRowsOpenAndCloseTheSmallPanels) {
  Initialising = false;
  const struct {
    const char* Row;
    std::function<bool()> Open;
  } rows[] = {{"SystemMenuPanelItem4", [] { return SignalsOverForm != nullptr; }},
              {"SystemMenuPanelItem7", [] { return HelpForm != nullptr; }},
              {"FilesMenuPanelItem8", [] { return SessionNotesForm != nullptr; }}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Row);
    tKXButton32* key = form->MenuButton(r.Row);
    ASSERT_NE(key, nullptr);
    for (const int32_t lit : {1, 0}) {
      // With the handler detached, SetValue cannot run the row's command, so the direct call to
      // MenuCommandButtonChange is what acts, with the row's value already set.
      auto handler = key->OnChange;
      key->OnChange = nullptr;
      key->SetValue(lit);
      key->OnChange = handler;
      form->MenuCommandButtonChange(key);
      sys::ProcessMessages();
      EXPECT_EQ(r.Open(), lit == 1);
    }
    key->SetValue(0);
    // The command ID is the upper half of the header: one starting 0x00BE gives 190. The row was
    // set to 0 first, so the 1 expected after the refresh has to come from the open panel.
    CommandList->Execute(uint16_t(key->MessageHeader() >> 16), 0, 0, 1, false);
    form->RefreshMenuButtons();
    EXPECT_EQ(key->Value(), 1) << "the row is lit while its panel is open";
    CommandList->Execute(uint16_t(key->MessageHeader() >> 16), 0, 0, 0, false);
    sys::ProcessMessages();
    form->RefreshMenuButtons();
    EXPECT_EQ(key->Value(), 0);
  }
}

TEST_F(KeyboardHelp, ThePanelPictures) {
  EXPECT_TRUE(
      testsupport::MatchesReference(Shot(OpenAs(true, 0)), "tests/screens/monitoring/console/reference", "keyboard_help_offline"));
  EXPECT_TRUE(
      testsupport::MatchesReference(Shot(OpenAs(false, 0)), "tests/screens/monitoring/console/reference", "keyboard_help"));
}

}  // namespace
