// The operator lock as the program runs it: the modes through command
// 650/1 with the mode an unlock returns to and the console record's Live
// bit, Live again after a restart, the passwords as hashes in a settings
// file only its owner reads, no override until one is configured, the
// command bridge that may lock further but never open, the Console
// Security panel, the password form and the lock screen touched and typed
// on as the operator does, and the mode and passwords at a mirrored peer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "console/SessionStatus.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "network/NetTestPlace.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Messages.h"
#include "core/modules/GangBuilding.h"
#include "core/modules/ControlGroup.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/ChannelNamesForm.h"
#include "screens/io/ConformOptocorePanel.h"
#include "screens/io/CopyAudio.h"
#include "screens/io/CopyAudioPanel.h"
#include "screens/io/IOSecurity.h"
#include "screens/monitoring/console/ConsoleSecurity.h"
#include "screens/monitoring/console/LiveSecurity.h"
#include "screens/monitoring/console/SessionNotesForm.h"
#include "screens/strips/overview/FormSelect.h"
#include "screens/monitoring/console/PasswordEditForm.h"
#include "screens/monitoring/console/SecurityForm.h"
#include "screens/monitoring/console/SecurityPasswordForm.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "screens/processing/FXPresetsPanel.h"
#include "screens/strips/GlobalDefaults.h"
#include "screens/processing/GraphicEQForm.h"
#include "screens/processing/GraphicEQsPanel.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

// A named namespace: the test files of this program share unity units.
namespace consolesecuritytest {

// The sub number selects the part: 0 is the panel, 1 the mode, 2 the passwords. For the passwords
// the next argument is the type: 1 Live, 2 Unattended, 0 resets both.
constexpr uint16_t kSecurity = 650;

// Base of the console tests: installs the security on a MasterFormWorld and offers the operator's
// actions as helpers. It does not start the main form; a test that needs forms calls StartWindowed
// itself, after changing the console record if it must.
class ConsoleSecurity : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallConsoleSecurity();
    // The form pointers are globals. A form left over would make later checks for an open or
    // closed panel meaningless, so the test stops here.
    ASSERT_EQ(SecurityForm, nullptr) << "left open by an earlier test";
    ASSERT_EQ(SecurityPasswordForm, nullptr) << "left open by an earlier test";
  }
  void TearDown() override {
    if (SecurityForm) SecurityForm->ClosePanel(false);
    if (PasswordEditForm) PasswordEditForm->ClosePanel();
    if (SecurityPasswordForm) {
      // RequestClose alone is refused by the lock screen; the flag must be set before it.
      SecurityPasswordForm->CloseAllowed = true;
      SecurityPasswordForm->RequestClose();
    }
    // Work posted by the closings runs while the forms' world still stands, and the lock and its
    // hooks are reset only after that world is gone.
    sys::ProcessMessages();
    MasterFormWorld::TearDown();
    OperatorLock = tOperatorLock();
    OperatorLockHooks = {};
    ScreenLayerHooks.RestoreLiveSecurity = nullptr;
    ResetModelHooks();
  }
  // The false keeps the command from being mirrored; the mirroring tests pass true where the peer
  // is to receive it. The source matters too: the same mode may be accepted from Console and
  // refused from Relay.
  static void Mode(int32_t m, tCommandSource from = tCommandSource::Console) {
    CommandList->Execute(kSecurity, 1, 0, m, false, from);
  }
  // Goes through the command and not the store, so the rules on source, length and empty text
  // apply as they do in use.
  static void Password(int32_t type, const std::string& text, tCommandSource from = tCommandSource::Console) {
    CommandList->Execute(kSecurity, 2, type, tCommandValue::OfText(text), false, from);
  }
  // A file that cannot be opened reads as "", so a check that some text is absent also needs one
  // that shows the file has content.
  std::string FileText(const std::string& name) const {
    std::ifstream f(dir.path() + "/" + name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // A touch and its release at the middle of a control, as the screen
  // sends them to the form that holds it.
  static void Tap(ui::TControl* c) {
    // The message goes to the form, not the control, with the point in the form's coordinates; the
    // control must therefore sit directly on a TTouchForm. The ASSERT leaves only this helper, and
    // the calling test goes on.
    auto* form = dynamic_cast<TTouchForm*>(c->Parent());
    ASSERT_NE(form, nullptr);
    // For a control at left 10 with width 40 the touch lands at x = 10 + 40 / 2 = 30.
    const int x = c->Left() + c->Width() / 2, y = c->Top() + c->Height() / 2;
    // SendMessage returns after the form has handled the message, so the effect of a tap can be
    // checked at once; only work that the form posts needs ProcessMessages.
    sys::SendMessage(form->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(x, y));
    sys::SendMessage(form->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsRelease), ui::TouchPoint(x, y));
  }
  // Typed into the edit as the keyboard types it, Enter at the end when
  // asked.
  static void Type(tSecurityEdit* e, const std::string& text, bool enter = false) {
    // Taking the focus also makes the edit that had it lose it, which is when the password form
    // checks the existing password. Text is added to what the edit holds: "stage" and then " left"
    // gives "stage left".
    e->SetFocus();
    for (char c : text) {
      char k = c;
      e->KeyPress(k);
    }
    if (enter) e->KeyDown(ui::VK_RETURN, 0);
  }
  // Paints the whole host form and cuts out the rectangle of the panel. The panel's BoundsRect is
  // in the host's coordinates, so on must be the form that the panel lies on.
  static void Picture(TTouchForm& f, ui::TCustomForm& on, const std::string& name) {
    on.PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(f.Width(), f.Height());
    shot.CopyPixels(0, 0, f.BoundsRect(), on.Surface());
    EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/console/reference", name));
  }
};

// Checks the hash functions alone, with no command or form involved.
TEST_F(ConsoleSecurity, HashesVerifyOnlyTheirTextAndNothingMatchesNoHash) {
  const std::string hash = HashSecurityPassword("stage left");
  // The "$6$" prefix marks a SHA-512 crypt hash, and the store uses it to tell a hash from plain
  // text.
  ASSERT_EQ(hash.rfind("$6$", 0), 0u) << hash;
  // Because of the salt two hashes of one password differ, so a typed text is checked with
  // VerifySecurityPassword and not by hashing it and comparing strings.
  EXPECT_NE(hash, HashSecurityPassword("stage left")) << "a fresh salt each time";
  // The last cases guard the refusals: an empty hash matches nothing, not even empty text; plain
  // text in place of a hash does not match itself; and a hash short by one character fails.
  const struct {
    std::string Typed, Hash;
    bool Valid;
  } cases[] = {
      {"stage left", hash, true},   {"stage lef", hash, false}, {"", hash, false},
      {"stage left", "", false},    {"", "", false},            {"stage left", "stage left", false},
      {"stage left", hash.substr(0, hash.size() - 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(VerifySecurityPassword(c.Typed, c.Hash), c.Valid) << c.Typed << " / " << c.Hash;
}

// Walks one lock through eight commands, so each row starts from the mode the row before it left.
TEST_F(ConsoleSecurity, ModesMoveAsCommandedAndUnlockReturnsToTheModeBefore) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  // Mode 2 is refused without an Unattended password.
  Password(2, "night");
  // Now is the mode after the command, Before is ModeBeforeUnattended, and LiveBit is bit 0x200 of
  // the console record.
  struct Step {
    int32_t Mode;
    uint8_t Now, Before;
    bool LiveBit;
  };
  // From Setup: Live sets the bit, Unattended keeps it, Setup clears it.
  const Step steps[] = {{1, 1, 0, true},  {2, 2, 1, true}, {1, 1, 1, true},  {0, 0, 1, false},
                        {2, 2, 0, false}, {2, 2, 0, false}, {0, 0, 0, false}, {3, 0, 0, false}};
  // Before changes only on entering Unattended from another mode. Row two comes from Live and
  // stores 1, which stays through rows three and four; row five comes from Setup and stores 0.
  // Commanding 2 again keeps that 0, or an unlock would return to Unattended itself. The unknown
  // mode 3 changes nothing.
  for (const Step& s : steps) {
    Mode(s.Mode);
    EXPECT_EQ(OperatorLock.SecurityMode, s.Now) << "to " << s.Mode;
    EXPECT_EQ(OperatorLock.ModeBeforeUnattended, s.Before) << "to " << s.Mode;
    EXPECT_EQ((ConsoleRec.MiscOptions & 0x200) != 0, s.LiveBit) << "to " << s.Mode;
    // Other layers read the mode through these two hooks, so both must agree with the lock after
    // each step.
    EXPECT_EQ(OperatorLockHooks.SecurityState(), s.Now);
    EXPECT_EQ(ModelConsoleHooks.SecurityMode(), s.Now);
    EXPECT_EQ(SecurityPasswordForm != nullptr, s.Now == smUnattended) << "the lock screen lives as long as Unattended";
    // The main form is disabled exactly while the lock screen is up.
    EXPECT_EQ(form->Enabled(), s.Now != smUnattended);
  }
}

// Calls the start-up hook directly with different record bits, then plays a restart from a locked
// console.
TEST_F(ConsoleSecurity, LiveComesBackAtStartUpButUnattendedNever) {
  // Only bit 0x200 decides: 0x202 restores Live and 0x2 alone does not.
  const struct {
    uint16_t MiscOptions;
    uint8_t Mode;
  } cases[] = {{0x200, smLive}, {0x200 | 0x2, smLive}, {0, smSetup}, {0x2, smSetup}};
  for (const auto& c : cases) {
    // The lock is put back to its defaults each time, so a Live left by the case before cannot
    // pass for a restored one.
    OperatorLock = tOperatorLock();
    ConsoleRec.MiscOptions = c.MiscOptions;
    ASSERT_NE(ScreenLayerHooks.RestoreLiveSecurity, nullptr);
    ScreenLayerHooks.RestoreLiveSecurity();
    EXPECT_EQ(OperatorLock.SecurityMode, c.Mode) << c.MiscOptions;
  }
  // Locked from Live, saved, restarted: the bit stands, so Live it is.
  Password(2, "night");
  // Lock and record both start clean, so the bit that the hook finds later was set by Mode(1) and
  // kept by Mode(2).
  OperatorLock = tOperatorLock();
  ConsoleRec.MiscOptions = 0;
  Mode(1);
  Mode(2);
  // Stands for the restart: the lock forgets its mode while ConsoleRec keeps the bits that would
  // have been saved.
  OperatorLock = tOperatorLock();
  // Replacing the lock's value does not close a lock screen that is already open, so it is closed
  // by hand.
  if (SecurityPasswordForm) {
    SecurityPasswordForm->CloseAllowed = true;
    SecurityPasswordForm->RequestClose();
  }
  ScreenLayerHooks.RestoreLiveSecurity();
  EXPECT_EQ(OperatorLock.SecurityMode, smLive);
}

// The hook is not called by the test here; the program's own start has to do it.
TEST_F(ConsoleSecurity, TheProgramsStartRestoresLiveAtItsEnd) {
  // Set before StartWindowed, because the start is what reads it.
  ConsoleRec.MiscOptions = 0x200;
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  bool ended = false;
  // The report may have come before the test could listen, so those already collected are searched
  // first and OnReport catches a later one.
  for (const auto& r : form->Reports) ended |= r == "End Initialising";
  form->OnReport = [&ended](const std::string& text) { ended |= text == "End Initialising"; };
  ASSERT_TRUE(sys::RunUntil([&] { return ended; }, 20000)) << "the start-up never ended";
  // If the start had cleared the bit, the check of the mode below would say nothing about
  // restoring.
  ASSERT_NE(ConsoleRec.MiscOptions & 0x200, 0) << "the console was built from the record";
  EXPECT_EQ(OperatorLock.SecurityMode, smLive);
  // The callback refers to the local variable ended, so it is taken off before that goes out of
  // scope.
  form->OnReport = nullptr;
}

// Looks at the stored file from outside, by its text and permission bits, then loads it again to
// show that the hashes still verify.
TEST_F(ConsoleSecurity, PasswordsAreKeptAsHashesInAFileOnlyItsOwnerReads) {
  Password(1, "stage left");
  Password(2, std::string(40, 'u'));
  const std::string text = FileText("Security.ini");
  EXPECT_EQ(text.find("stage left"), std::string::npos) << text;
  // Searches for 31 characters and not the 40 given: the password is cut to 31, so a search for 40
  // would not notice the cut text stored in the clear.
  EXPECT_EQ(text.find(std::string(31, 'u')), std::string::npos) << text;
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/Security.ini").c_str(), &st), 0);
  // The mask keeps the permission bits; 0600 is read and write for the owner and nothing for group
  // or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ini::TIniFile file(dir.path() + "/Security.ini");
  EXPECT_EQ(file.ReadString("Security", "LivePassword", "").rfind("$6$", 0), 0u);
  // Read again as a restart reads them; longer text was cut to 31.
  LoadSecuritySettings();
  EXPECT_TRUE(LivePasswordValid("stage left"));
  EXPECT_FALSE(LivePasswordValid("stage right"));
  EXPECT_TRUE(UnattendedPasswordValid(std::string(31, 'u')));
  // Typed text is cut in the same way as the stored password, so all 40 characters still match,
  // while 30 fall short of the 31 that were hashed.
  EXPECT_TRUE(UnattendedPasswordValid(std::string(40, 'u')));
  EXPECT_FALSE(UnattendedPasswordValid(std::string(30, 'u')));
}

// Covers the override in three states: none in the store, a hash, and plain text.
TEST_F(ConsoleSecurity, ThereIsNoOverrideUntilTheStoreHoldsOne) {
  Password(1, "stage left");
  Password(2, "night");
  // Nothing typed may pass while there is no override, including the empty text and the console's
  // name.
  for (const std::string& typed : {std::string(), std::string("Tarsine5"), std::string("override")})
    EXPECT_FALSE(OverridePasswordValid(typed)) << typed;
  // The override is written straight to the file, and it counts only after LoadSecuritySettings
  // has read the file again.
  ini::TIniFile file(dir.path() + "/Security.ini");
  file.WriteString("Security", "OverridePassword", HashSecurityPassword("service 2026 !"));
  LoadSecuritySettings();
  EXPECT_TRUE(OverridePasswordValid("service 2026 !"));
  // The override is accepted wherever the Live or the Unattended password is asked for, even
  // though both are set to something else.
  EXPECT_TRUE(LivePasswordValid("service 2026 !"));
  EXPECT_TRUE(UnattendedPasswordValid("service 2026 !"));
  EXPECT_FALSE(OverridePasswordValid("service 2026"));
  // A password in the clear is no password at all.
  file.WriteString("Security", "OverridePassword", "service 2026 !");
  LoadSecuritySettings();
  EXPECT_FALSE(OverridePasswordValid("service 2026 !"));
}

// Goes from both passwords set, through a reset and an empty password, to a new one, and tries
// Unattended at each stage.
TEST_F(ConsoleSecurity, AResetLeavesNoWayIntoUnattendedUntilAPasswordIsSet) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  Password(1, "stage left");
  Password(2, "night");
  // Type 0 clears both passwords at once; the text is not used for a new one.
  Password(0, "");
  EXPECT_FALSE(SecurityPasswordSet(sptLive));
  EXPECT_FALSE(SecurityPasswordSet(sptUnattended));
  // The two differ when unset: Live without a password lets the operator go back freely, but
  // Unattended accepts nothing. That is why Unattended must also be refused at entry, since a lock
  // entered without a password could not be opened with one.
  EXPECT_TRUE(LivePasswordValid(""));
  EXPECT_FALSE(UnattendedPasswordValid(""));
  EXPECT_FALSE(UnattendedPasswordValid(ConsoleName)) << "no console-name password";
  Mode(2);
  EXPECT_EQ(OperatorLock.SecurityMode, smSetup);
  EXPECT_EQ(SecurityPasswordForm, nullptr);
  // Setting an empty text has to leave the password unset; a hash of "" would let the console lock
  // and then open on a bare Enter.
  Password(2, "");
  Mode(2);
  EXPECT_EQ(OperatorLock.SecurityMode, smSetup) << "an empty password is none";
  Password(2, "night");
  Mode(2);
  EXPECT_EQ(OperatorLock.SecurityMode, smUnattended);
}

// The start mode is set from the console, which may go either way, and the tested command then
// comes from the relay.
TEST_F(ConsoleSecurity, TheCommandBridgeMayLockFurtherButNeverOpenNorSetPasswords) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  Password(2, "night");
  // Kept as hashes and compared as strings later: a password stored again, even the same one,
  // would get a new salt and differ.
  const std::string live = SecurityPasswordHash(sptLive), unattended = SecurityPasswordHash(sptUnattended);
  // The relay may raise the mode or repeat it: 0 to 1, 0 to 2 and 1 to 2 pass. A lower target
  // leaves the mode alone, so 2 to 1 stays 2.
  const struct {
    uint8_t From;
    int32_t To;
    uint8_t After;
  } cases[] = {{0, 1, 1}, {0, 2, 2}, {1, 2, 2}, {1, 0, 1}, {2, 1, 2}, {2, 0, 2}, {1, 1, 1}};
  for (const auto& c : cases) {
    Mode(c.From);
    Mode(c.To, tCommandSource::Relay);
    EXPECT_EQ(OperatorLock.SecurityMode, c.After) << int(c.From) << " to " << c.To;
  }
  // Back in Setup, so the refusals below come from the source of the command and not from a locked
  // console.
  Mode(0);
  Password(0, "", tCommandSource::Relay);
  Password(2, "open", tCommandSource::Relay);
  EXPECT_EQ(SecurityPasswordHash(sptUnattended), unattended);
  EXPECT_EQ(SecurityPasswordHash(sptLive), live);
  // Each refusal leaves a line naming the modes or the password type, so a silent refusal would
  // fail here.
  const std::string log = FileText("Log.txt");
  EXPECT_NE(log.find("the command bridge may not lower the mode from 1 to 0, refused"), std::string::npos) << log;
  EXPECT_NE(log.find("the command bridge may not lower the mode from 2 to 1, refused"), std::string::npos);
  EXPECT_NE(log.find("the command bridge may not set password 0, refused"), std::string::npos);
  EXPECT_NE(log.find("the command bridge may not set password 2, refused"), std::string::npos);
}

// ---- The panels ----

class ConsoleSecurityPanel : public ConsoleSecurity {
protected:
  void SetUp() override {
    ConsoleSecurity::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
  }
  // Uses the command with value 1, which leaves a panel that is already open as it is. The
  // reference is valid until the panel closes; after that it has to be opened and fetched again.
  TSecurityForm& Open() {
    CommandList->Execute(kSecurity, 0, 0, 1, false);
    EXPECT_NE(SecurityForm, nullptr);
    return *SecurityForm;
  }
};

// Value 1 opens and 0 closes, and both may be repeated. Other values toggle: from closed, -1 opens
// and the next -1 closes, and 2 does the same.
TEST_F(ConsoleSecurityPanel, ThePanelCommandOpensClosesTogglesAndRaises) {
  const struct {
    int32_t Value;
    bool Open;
  } steps[] = {{1, true}, {1, true}, {0, false}, {0, false}, {-1, true}, {-1, false}, {2, true}, {2, false}};
  for (const auto& s : steps) {
    // Cleared before each command, so a true afterwards comes from this command. Even one that
    // changes nothing, such as a second 0, must ask for the menu refresh.
    RefreshMenuRequired = false;
    CommandList->Execute(kSecurity, 0, 0, s.Value, false);
    // Read before the messages run: the idle refreshes the menu and clears it.
    const bool menuTold = RefreshMenuRequired;
    // A closed panel is gone only after its messages have run.
    sys::ProcessMessages();
    EXPECT_EQ(SecurityForm != nullptr, s.Open) << s.Value;
    EXPECT_TRUE(menuTold) << s.Value;
  }
  // What the command list tells about the commands: the panel's description and macro group, the
  // names of the mode values, and text as the data of the passwords.
  const tCommandRec* panel = CommandList->Find(kSecurity, 0);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Description, "Console Security panel");
  EXPECT_EQ(panel->MacroGroup, 203);
  const tCommandRec* mode = CommandList->Find(kSecurity, 1);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->ValueNames, (std::vector<std::string>{"setup", "live", "unattended"}));
  EXPECT_EQ(CommandList->Find(kSecurity, 2)->DataType, cdtString);
}

// Fixes the panel's place and size, then the message and the enabled keys for each pair of current
// mode and touched mode.
TEST_F(ConsoleSecurityPanel, ItsPlaceAndTheMessageForEachChoice) {
  Password(1, "stage left");
  Password(2, "night");
  TSecurityForm& p = Open();
  EXPECT_EQ(p.Title(), "Console Security");
  EXPECT_EQ(p.Left(), (1024 - 466) / 2);
  // Integer division: (768 - 233) / 3 = 178, and the left edge is (1024 - 466) / 2 = 279.
  EXPECT_EQ(p.Top(), (768 - 233) / 3);
  EXPECT_EQ(p.Width(), 466);
  // The asterisk tells that a Live password is set; the next test sees it hidden without one.
  EXPECT_TRUE(p.LiveAsteriskLabel->Visible());
  // Row is the password row, which appears only on the way from Live to Setup. Choosing the mode
  // already in force leaves Apply off and the message empty.
  const struct {
    uint8_t Now;
    tKXButton32* Chosen;
    std::string Message;
    bool Row, Apply;
  } cases[] = {
      {smSetup, p.SetupModeButton, "", false, false},
      {smSetup, p.LiveModeButton, "Press Apply or OK to enable Live Security", false, true},
      {smSetup, p.UnattendedModeButton, "Press Apply or OK to enable Unattended Security", false, true},
      {smLive, p.SetupModeButton, "Enter the Live password then press Apply or OK", true, false},
      {smLive, p.LiveModeButton, "", false, false},
  };
  for (const auto& c : cases) {
    // The mode changes while the panel is open, so this also needs the panel to follow the lock.
    Mode(c.Now);
    Tap(c.Chosen);
    EXPECT_EQ(c.Chosen->Value(), 1);
    EXPECT_EQ(p.MessageLabel->Caption(), c.Message) << c.Chosen->Caption() << " from " << int(c.Now);
    EXPECT_EQ(p.PasswordEdit->Visible(), c.Row) << c.Chosen->Caption();
    EXPECT_EQ(p.PasswordLabel->Visible(), c.Row);
    EXPECT_EQ(p.ApplyButton->Enabled(), c.Apply) << c.Chosen->Caption();
    // OK stays enabled when there is nothing to apply, since it then just closes; only a password
    // still to be entered blocks it.
    EXPECT_EQ(p.OKButton->Enabled(), !c.Row);
    // Passwords can be changed from the panel in Setup only.
    EXPECT_EQ(p.LivePasswordButton->Enabled(), c.Now == smSetup);
  }
  // Typing the password validates as it goes.
  Tap(p.SetupModeButton);
  // The last case left the console in Live, so choosing Setup asks for "stage left"; this first
  // half must not be enough.
  Type(p.PasswordEdit, "stage");
  EXPECT_FALSE(p.OKButton->Enabled());
  Type(p.PasswordEdit, " left");
  EXPECT_TRUE(p.OKButton->Enabled());
  EXPECT_TRUE(p.ApplyButton->Enabled());
  EXPECT_EQ(p.MessageLabel->Caption(), "Press Apply or OK to disable Security");
  Tap(p.ApplyButton);
  EXPECT_EQ(OperatorLock.SecurityMode, smSetup);
  EXPECT_EQ(SecurityForm, &p) << "Apply keeps the panel";
  // The typed password must not stay in the edit after it has been used.
  EXPECT_EQ(p.PasswordEdit->Text(), "");
  EXPECT_EQ(p.ApplyButton->Value(), 0);
}

// Without a Live password, Live can be entered and left by anyone, while Unattended cannot be
// entered at all.
TEST_F(ConsoleSecurityPanel, WithoutALivePasswordSetupNeedsNoneAndUnattendedWantsOneFirst) {
  TSecurityForm& p = Open();
  EXPECT_FALSE(p.LiveAsteriskLabel->Visible());
  Tap(p.UnattendedModeButton);
  EXPECT_EQ(p.MessageLabel->Caption(), kNoUnattendedPasswordText);
  EXPECT_FALSE(p.ApplyButton->Enabled());
  // OK normally closes the panel. Here the choice cannot be carried out, so the mode and the panel
  // both have to stay.
  Tap(p.OKButton);
  EXPECT_EQ(OperatorLock.SecurityMode, smSetup);
  EXPECT_EQ(SecurityForm, &p) << "the panel stays to say why";
  Tap(p.LiveModeButton);
  Tap(p.OKButton);
  EXPECT_EQ(OperatorLock.SecurityMode, smLive);
  // Lets the close finish; p refers to the closed panel from here on and must not be used.
  sys::ProcessMessages();
  EXPECT_EQ(SecurityForm, nullptr) << "OK closes";
  TSecurityForm& q = Open();
  Tap(q.SetupModeButton);
  // Live to Setup would show the password row, but there is nothing to ask for, so OK and Apply
  // are ready at once.
  EXPECT_FALSE(q.PasswordEdit->Visible());
  EXPECT_TRUE(q.ApplyButton->Enabled());
  EXPECT_TRUE(q.OKButton->Enabled());
  Tap(q.OKButton);
  EXPECT_EQ(OperatorLock.SecurityMode, smSetup);
}

// The override does more than the Live password would: it leads to Setup and also clears both
// passwords.
TEST_F(ConsoleSecurityPanel, TheOverrideOnThePasswordRowResetsThePasswords) {
  ini::TIniFile(dir.path() + "/Security.ini").WriteString("Security", "OverridePassword", HashSecurityPassword("svc"));
  // The override is loaded into the store first, and the two passwords are then set by command
  // beside it.
  LoadSecuritySettings();
  Password(1, "stage left");
  Password(2, "night");
  Mode(1);
  TSecurityForm& p = Open();
  Tap(p.SetupModeButton);
  // Enter in the password edit acts like a press of OK or Apply once the text is valid.
  Type(p.PasswordEdit, "svc", true);
  EXPECT_EQ(OperatorLock.SecurityMode, smSetup);
  EXPECT_FALSE(SecurityPasswordSet(sptLive));
  EXPECT_FALSE(SecurityPasswordSet(sptUnattended));
}

// Takes the form through its refusals, a change allowed by the override, and a change to the same
// password.
TEST_F(ConsoleSecurityPanel, ThePasswordFormSaysWhatIsWrongAndChangesOnlyWhenRight) {
  ini::TIniFile(dir.path() + "/Security.ini").WriteString("Security", "OverridePassword", HashSecurityPassword("svc"));
  LoadSecuritySettings();
  Password(1, "old");
  Password(2, "night");
  TSecurityForm& p = Open();
  Tap(p.LivePasswordButton);
  ASSERT_NE(PasswordEditForm, nullptr);
  TPasswordEditForm& f = *PasswordEditForm;
  EXPECT_EQ(f.Title(), "Change Live Password");
  // The form is placed from the panel's own position: its top is the panel's bottom edge and it is
  // centred on the panel's width.
  EXPECT_EQ(f.Top(), p.Top() + p.Height()) << "right below the panel";
  EXPECT_EQ(f.Left(), p.Left() + (p.Width() - f.Width()) / 2);
  EXPECT_EQ(p.LivePasswordButton->Value(), 1);
  const struct {
    std::string Existing, New, Confirm, Message;
  } cases[] = {
      {"wrong", "a", "a", "existing password is not correct"},
      {"old", "a", "b", "new passwords do not match"},
  };
  for (const auto& c : cases) {
    // Starts the form afresh for each case. Type only adds text, so without empty edits the second
    // case would hold "wrongold" and never reach the comparison of the new passwords.
    f.SetPasswordType(sptLive);
    Type(f.ExistingEdit, c.Existing);
    Type(f.NewEdit, c.New);
    // Enter in the last edit submits the form, with all three texts in place.
    Type(f.ConfirmNewEdit, c.Confirm, true);
    EXPECT_EQ(f.MessageLabel->Caption(), c.Message);
    EXPECT_TRUE(LivePasswordValid("old")) << "nothing stored";
  }
  // Leaving a wrong existing password says so at once.
  f.SetPasswordType(sptLive);
  Type(f.ExistingEdit, "wrong");
  // The check runs when the focus leaves the edit, before anything new has been typed.
  f.NewEdit->SetFocus();
  EXPECT_EQ(f.MessageLabel->Caption(), "existing password is not correct");
  EXPECT_FALSE(f.OKButton->Enabled());
  EXPECT_EQ(SecurityForm->ActiveControl(), nullptr);
  // The override stands for the existing password; the other password
  // stays.
  f.SetPasswordType(sptLive);
  Type(f.ExistingEdit, "svc");
  // Leaving the edit with the override in it enables OK just as the right password would.
  f.NewEdit->SetFocus();
  EXPECT_TRUE(f.OKButton->Enabled());
  Type(f.NewEdit, "new one");
  Type(f.ConfirmNewEdit, "new one");
  Tap(f.OKButton);
  EXPECT_EQ(f.MessageLabel->Caption(), "Live password changed");
  EXPECT_TRUE(LivePasswordValid("new one"));
  // Used here, the override only replaces the one password; it does not reset both as it does on
  // the panel's password row.
  EXPECT_TRUE(UnattendedPasswordValid("night"));
  // The form stays up to show its message and then closes by itself, which needs the message loop.
  // Afterwards f no longer refers to a live form.
  ASSERT_TRUE(sys::RunUntil([] { return PasswordEditForm == nullptr; }, 5000)) << "it closes once read";
  EXPECT_EQ(p.LivePasswordButton->Value(), 0);
  // The same password again closes silently and stores nothing.
  Tap(p.UnattendedPasswordButton);
  ASSERT_NE(PasswordEditForm, nullptr);
  EXPECT_EQ(PasswordEditForm->Title(), "Change Unattended Password");
  const std::string kept = SecurityPasswordHash(sptUnattended);
  // A new form starts with empty edits. The first two Enters must not close it, as the edits after
  // them are still used; the third submits.
  Type(PasswordEditForm->ExistingEdit, "night", true);
  Type(PasswordEditForm->NewEdit, "night", true);
  Type(PasswordEditForm->ConfirmNewEdit, "night", true);
  EXPECT_EQ(PasswordEditForm, nullptr);
  // Equal hashes prove that nothing was written: storing "night" again would have made a new salt
  // and so another hash.
  EXPECT_EQ(SecurityPasswordHash(sptUnattended), kept);
}

// Tries each way to close the lock screen, then wrong passwords, then the right one.
TEST_F(ConsoleSecurityPanel, TheLockScreenRefusesToCloseAndOpensOnlyForItsPassword) {
  Password(2, "night");
  // Live comes first so that the mode to return to is Live; from Setup the result would equal the
  // lock's default and prove less.
  Mode(1);
  Mode(2);
  ASSERT_NE(SecurityPasswordForm, nullptr);
  TSecurityPasswordForm& lock = *SecurityPasswordForm;
  EXPECT_EQ(lock.Title(), "Console Locked");
  EXPECT_EQ(lock.Left(), (1024 - lock.Width()) / 2);
  EXPECT_EQ(lock.Top(), 768 - 2 * lock.Height());
  EXPECT_FALSE(lock.RequestClose());
  EXPECT_FALSE(lock.CloseButton->Visible());
  // The key is hidden, but it is pressed directly all the same: the refusal has to be in the form
  // and not only in the key's visibility.
  lock.CloseButton->Touch(1, 1);
  lock.CloseButton->Release();
  sys::ProcessMessages();
  EXPECT_EQ(SecurityPasswordForm, &lock);
  // Touches reach nothing while locked.
  EXPECT_EQ(SecurityForm, nullptr);
  // Empty text, one letter short and another case each fail. The edit is emptied after each try,
  // so the next one does not add to it.
  for (const std::string& wrong : {std::string(), std::string("nigh"), std::string("Night")}) {
    Type(lock.PasswordEdit, wrong, true);
    EXPECT_EQ(lock.PasswordEdit->Text(), "");
    EXPECT_EQ(OperatorLock.SecurityMode, smUnattended) << wrong;
  }
  Type(lock.PasswordEdit, "night", true);
  EXPECT_EQ(OperatorLock.SecurityMode, smLive) << "back to the mode before";
  // Unlocking opens the Console Security panel, which is why TearDown has to close it even when
  // the test did not open it.
  EXPECT_NE(SecurityForm, nullptr) << "the panel opens";
  sys::ProcessMessages();
  EXPECT_EQ(SecurityPasswordForm, nullptr);
  EXPECT_TRUE(form->Enabled());
}

// Locked straight from Setup, so the unlock returns to Setup, and both passwords are cleared as
// well.
TEST_F(ConsoleSecurityPanel, TheOverrideOnTheLockScreenResetsThePasswordsAndUnlocks) {
  ini::TIniFile(dir.path() + "/Security.ini").WriteString("Security", "OverridePassword", HashSecurityPassword("svc"));
  LoadSecuritySettings();
  Password(1, "stage left");
  Password(2, "night");
  Mode(2);
  Type(SecurityPasswordForm->PasswordEdit, "svc", true);
  EXPECT_EQ(OperatorLock.SecurityMode, smSetup);
  EXPECT_FALSE(SecurityPasswordSet(sptLive));
  EXPECT_FALSE(SecurityPasswordSet(sptUnattended));
}

// Three reference pictures, each taken in a state that shows a message or a half-typed password.
TEST_F(ConsoleSecurityPanel, ThePanelsAsTheOperatorSeesThem) {
  Password(1, "stage left");
  Password(2, "night");
  Mode(1);
  TSecurityForm& p = Open();
  Tap(p.SetupModeButton);
  // Half of the password keeps the row and its request on the panel.
  Type(p.PasswordEdit, "stage");
  Picture(p, *form, "console_security_panel");
  // The password keys work in Setup only, so the mode goes back before the next tap.
  Mode(0);
  Tap(p.LivePasswordButton);
  ASSERT_NE(PasswordEditForm, nullptr);
  Type(PasswordEditForm->ExistingEdit, "wrong");
  // Moving the focus brings up the message about the wrong password, which belongs in the picture.
  PasswordEditForm->NewEdit->SetFocus();
  Picture(*PasswordEditForm, *form, "change_password_form");
  PasswordEditForm->ClosePanel();
  p.ClosePanel(false);
  sys::ProcessMessages();
  Mode(2);
  ASSERT_NE(SecurityPasswordForm, nullptr);
  Type(SecurityPasswordForm->PasswordEdit, "nig");
  Picture(*SecurityPasswordForm, *form, "console_locked_screen");
}

// The lock screen is open like other panels, so closing them all must pass it over: the main form
// is disabled, and without the lock screen nothing would be left to unlock it with.
TEST_F(ConsoleSecurityPanel, TheLockScreenOutlivesEveryOtherPanelClosing) {
  Password(2, "night");
  Mode(2);
  ASSERT_NE(SecurityPasswordForm, nullptr);
  CloseAllPanels();
  sys::ProcessMessages();
  ASSERT_NE(SecurityPasswordForm, nullptr) << "a session load must not leave a locked console without its lock screen";
  EXPECT_TRUE(SecurityPasswordForm->Visible());
}

TEST_F(ConsoleSecurityPanel, TheStatusBarShowsTheModeAndTheTitleFollowsTheSessionArea) {
  // Made as the form's start makes it once the screens stand.
  if (!SessionStatusForm) CreateSessionStatusForm(form.get());
  // The label and the title are checked on this form without opening any panel.
  ASSERT_NE(SessionStatusForm, nullptr);
  // The restriction grid's answer, as its unit gives it.
  if (!OperatorLockHooks.LiveRestrictions) OperatorLockHooks.LiveRestrictions = [] { return OperatorLock.LiveRestrictions; };
  Password(2, "night");
  // Bit 1 is the session area. The title can be edited in Setup whatever the bits, and in the
  // other modes only while bit 1 is clear: bit 2 in Live leaves it editable, and so does 0 in
  // Unattended.
  const struct {
    uint32_t Restricted;
    int32_t Mode;
    std::string Shown;
    bool Editable;
  } cases[] = {{1u << 1, 0, "", true},        {1u << 1, 1, "SECURE LIVE", false}, {1u << 2, 1, "SECURE LIVE", true},
               {1u << 1, 2, "LOCKED", false}, {0, 2, "LOCKED", true},             {1u << 1, 0, "", true}};
  for (const auto& c : cases) {
    // The restrictions are set before the mode, because the change of mode is what makes the
    // status bar read them.
    OperatorLock.LiveRestrictions = c.Restricted;
    Mode(c.Mode);
    ASSERT_EQ(OperatorLock.SecurityMode, c.Mode);
    EXPECT_EQ(SessionStatusForm->SecurityLabel->Caption(), c.Shown) << c.Mode;
    EXPECT_EQ(SessionStatusForm->SessionTitleLabel->Editable(), c.Editable) << c.Mode << " " << c.Restricted;
  }
}

// Adds the FX presets and graphic EQ panels, whose open state Live entry may end.
class ConsoleSecurityLiveEntry : public ConsoleSecurity {
protected:
  void SetUp() override {
    ConsoleSecurity::SetUp();
    // The number of graphic EQs must be in the record before the start that builds the console
    // from it.
    ConsoleRec.nGraphicEQs = 2;
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    InstallFXPresetsPanel();
    RegisterGraphicEQCommands();
  }
  void TearDown() override {
    // Forms and the gang number are globals that a failed case can leave behind, so all of them
    // are closed or cleared before the base tears the world down.
    for (int s = 0; s < int(FXPresetsForms.size()); ++s) CloseFXPresetsForm(s);
    if (GraphicEQsPanel) GraphicEQsPanel->FormClose();
    sys::ProcessMessages();
    GangBeingBuilt = 0;
    // The handler for Live entry is registered with the open panels and would otherwise outlast
    // the test.
    if (auto* p = OpenPanels().Find<ILiveEntryProcessing>()) OpenPanels().Closed<ILiveEntryProcessing>(p);
    ConsoleSecurity::TearDown();
  }
};

// Each round leaves a presets form open and a gang half built in Setup, enters Live under other
// restrictions, and looks at what remains.
TEST_F(ConsoleSecurityLiveEntry, EnteringLiveStopsWhatTheRestrictedAreasForbidAndNothingElse) {
  // Bit 7 closes the presets form and bit 3 stops the gang. The last row sets all bits but these
  // two and must stop neither, so no other area may have that effect.
  const struct {
    uint32_t Restricted;
    bool PresetsClose, GangStops;
  } cases[] = {{0, false, false}, {1u << 7, true, false}, {1u << 3, false, true}, {1u << 3 | 1u << 7, true, true},
               {~0u & ~(1u << 3 | 1u << 7), false, false}};
  for (const auto& c : cases) {
    Mode(0);
    // The form survives the rounds that do not restrict it, and the call toggles, so it is made
    // only when the form is closed.
    if (!FXPresetsForms[0]) ToggleFXPresetsForm(ScreenForms[0], 0, nullptr);
    ASSERT_NE(FXPresetsForms[0], nullptr);
    CommandList->Execute(geqcmd::kGroup, geqcmd::kView, 0, 1, false);
    ASSERT_NE(GraphicEQsPanel, nullptr);
    ASSERT_NE(GraphicEQsPanel->MainForm, nullptr);
    tKXButton32* build = GraphicEQsPanel->MainForm->BuildGangButton;
    // The key's value and the gang number are set together, as both have to be cleared when the
    // building stops.
    build->SetValue(1);
    GangBeingBuilt = 7;
    // Must come before Mode(1): entering Live acts on the restrictions that hold at that moment.
    OperatorLock.LiveRestrictions = c.Restricted;
    Mode(1);
    sys::ProcessMessages();
    EXPECT_EQ(FXPresetsForms[0] == nullptr, c.PresetsClose) << std::hex << c.Restricted;
    EXPECT_EQ(build->Value() == 0, c.GangStops) << std::hex << c.Restricted;
    EXPECT_EQ(GangBeingBuilt == 0, c.GangStops) << std::hex << c.Restricted;
  }
  // The defaults panel closes in Live whatever the areas, opened as its
  // command opens it.
  Mode(0);
  RegisterDefaultsPanelCommand();
  // With no area restricted, whatever closes the panel can only be the entry into Live itself.
  OperatorLock.LiveRestrictions = 0;
  CommandList->Execute(150, 0, 0, 1, false);
  ASSERT_NE(OpenPanels().Find<IDefaultsPanel>(), nullptr);
  Mode(1);
  sys::ProcessMessages();
  EXPECT_EQ(OpenPanels().Find<IDefaultsPanel>(), nullptr);
  // Unattended and Setup stop nothing.
  Mode(0);
  // All areas are restricted, so the presets form would close on entering Live; going to
  // Unattended must leave it open.
  OperatorLock.LiveRestrictions = ~0u;
  if (!FXPresetsForms[0]) ToggleFXPresetsForm(ScreenForms[0], 0, nullptr);
  Password(2, "night");
  Mode(2);
  sys::ProcessMessages();
  EXPECT_NE(FXPresetsForms[0], nullptr);
}

// What entering Live stops on the panels of other folders, each open and
// touched as the operator leaves it, and the panels that follow the lock.
class ConsoleSecurityLivePanels : public ConsoleSecurity {
protected:
  void SetUp() override {
    ConsoleSecurity::SetUp();
    // A console with control groups, whose join mode Live entry ends.
    DefaultConsoleRec.nControlGroups = 2;
    // Set in the default record and the current one before the start, so that the console is built
    // with the groups.
    ConsoleRec.nControlGroups = 2;
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    InstallLiveSecurity();
    InstallIOSecurity();
    InstallCopyAudio();
    RegisterAudioIOPanelCommand();
    InstallSessionNotesPanel();
    // Registered under its interface, as Live entry reaches the snapshots panel through the open
    // panels and not by its class.
    OpenPanels().Opened<ISnapshotsPanel>(&snapshots);
  }
  void TearDown() override {
    OpenPanels().Closed<ISnapshotsPanel>(&snapshots);
    // Walks a copy of the list, since closing a form takes it out of the original.
    for (TChannelNamesForm* f : std::vector<TChannelNamesForm*>(ChannelNamesForms())) f->FormClose();
    CloseConformOptocorePanel();
    if (CopyAudioForm) CommandList->Execute(kCopyAudioCommand, 0, 0, 0, false);
    if (AudioIOForm) ShowAudioIOPanel(0);
    if (SessionNotesForm) CommandList->Execute(kSessionNotesCommand, kSessionNotesPanelSubID, 0, 0, false);
    sys::ProcessMessages();
    if (auto* p = OpenPanels().Find<ILiveEntryIO>()) OpenPanels().Closed<ILiveEntryIO>(p);
    // A number below the count means that a group is still joining; the idle value kNoJoiningGroup
    // is not an index into the table.
    if (JoiningControlGroup < kControlGroupCount)
      if (tControlGroup* g = ControlGroupTable[JoiningControlGroup]; g && g->JoinControl) {
        // The join is released as from the surface, which only queues the input;
        // ProcessQueuedInputs carries it out while the console still exists.
        g->JoinControl->SetFromSurface(false, 0);
        ProcessQueuedInputs();
      }
    JoiningControlGroup = kNoJoiningGroup;
    ConsoleSecurity::TearDown();
  }
  // The snapshots panel is not part of this console yet: a stand-in under
  // its interface shows that Live entry asks it to drop its action.
  struct tSnapshotsStandIn : ISnapshotsPanel {
    void UpdateControllerChange(tController*, float) override {}
    // Counts the calls, so a test can tell one cancel from none and from several.
    void CancelAction() override { ++cancelled; }
    int cancelled = 0;
  } snapshots;
};

// Each round brings every edit into progress in Setup, enters Live under one set of restrictions,
// and checks that only the edits of those areas have ended.
TEST_F(ConsoleSecurityLivePanels, EnteringLiveEndsEachEditOfARestrictedAreaAndOnlyThose) {
  tControlGroup* group = ControlGroupTable[0];
  ASSERT_TRUE(group && group->JoinControl) << "the console has no control group";
  // The bits of the four areas: 16, 32, 512 and 2.
  constexpr uint32_t kJoin = 1u << 4, kCues = 1u << 5, kIO = 1u << 9, kSession = 1u << 1;
  // One row for each area alone, then all, then all but the three that end an edit. The session
  // row ends none of these edits; it only disables the title, which is checked by its own bit.
  const struct {
    uint32_t Restricted;
    bool JoinEnds, CueActionEnds, IOEditsEnd;
  } cases[] = {{0, false, false, false},          {kJoin, true, false, false},
               {kCues, false, true, false},       {kIO, false, false, true},
               {kSession, false, false, false},   {~0u, true, true, true},
               {~0u & ~(kJoin | kCues | kIO), false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Restricted);
    Mode(0);
    OpenChannelNames(ScreenForms[0], 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(ChannelNamesForms().size(), 1u);
    // A join that no restriction ended is still on from the round before, so it is pressed only
    // when group 0 is not joining.
    if (JoiningControlGroup != 0) {
      group->JoinControl->SetFromSurface(false, 1);
      ProcessQueuedInputs();
    }
    ASSERT_EQ(JoiningControlGroup, 0);
    // The counter is kept across rounds and has to start at zero for a check of exactly 0 or 1.
    snapshots.cancelled = 0;
    ShowConformOptocorePanel();
    ASSERT_NE(ConformOptocoreForm, nullptr);
    CommandList->Execute(kCopyAudioCommand, 0, 0, 1, false);
    ASSERT_NE(CopyAudioForm, nullptr);
    // The copy panel stays open between rounds and may still be in Edit, in which case the key
    // needs no press.
    if (CopyAudioForm->Action != TCopyAudioForm::kEdit) Tap(CopyAudioForm->EditButton);
    ASSERT_EQ(CopyAudioForm->Action, TCopyAudioForm::kEdit);
    CommandList->Execute(2000, 0, 0, 1, false);
    ASSERT_NE(AudioIOForm, nullptr);
    // Shows that renaming was possible before Live, so a disabled key later is the effect of the
    // restriction.
    ASSERT_TRUE(AudioIOForm->PortNameButton->Enabled());
    CommandList->Execute(kSessionNotesCommand, kSessionNotesPanelSubID, 0, 1, false);
    ASSERT_NE(SessionNotesForm, nullptr);
    ASSERT_TRUE(SessionNotesForm->SessionTitleLabel->Enabled());

    OperatorLock.LiveRestrictions = c.Restricted;
    Mode(1);
    // The queued inputs go first, because the end of a join runs through the join control's input;
    // then the messages finish the closing forms.
    ProcessQueuedInputs();
    sys::ProcessMessages();
    // A name half picked never lands in Live, whatever the areas.
    EXPECT_TRUE(ChannelNamesForms().empty());
    EXPECT_EQ(JoiningControlGroup == kNoJoiningGroup, c.JoinEnds);
    // The control must be released too, not only the joining number, or the key would still show a
    // join.
    EXPECT_EQ(group->JoinControl->OutputValue == 0, c.JoinEnds);
    EXPECT_EQ(snapshots.cancelled, c.CueActionEnds ? 1 : 0);
    EXPECT_EQ(ConformOptocoreForm == nullptr, c.IOEditsEnd);
    ASSERT_NE(CopyAudioForm, nullptr);
    EXPECT_EQ(CopyAudioForm->Action == TCopyAudioForm::kScroll, c.IOEditsEnd);
    EXPECT_EQ(AudioIOForm->PortNameButton->Enabled(), !c.IOEditsEnd);
    EXPECT_EQ(SessionNotesForm->SessionTitleLabel->Enabled(), (c.Restricted & kSession) == 0);
    // Closed after each round, as the rounds without the IO restriction leave it open.
    CloseConformOptocorePanel();
    sys::ProcessMessages();
  }
  // Back in Setup the panels that stayed open allow everything again.
  Mode(0);
  EXPECT_TRUE(AudioIOForm->PortNameButton->Enabled());
  EXPECT_TRUE(SessionNotesForm->SessionTitleLabel->Enabled());
}

// The other direction from the test above: the panel is opened when Live is already on, so it has
// to ask for the restriction itself instead of being told at the change.
TEST_F(ConsoleSecurityLivePanels, AnAudioIOPanelOpenedInLiveAllowsNoRenamingWhileIOIsRestricted) {
  const struct {
    uint32_t Restricted;
    bool Renames;
  } cases[] = {{0, true}, {1u << 9, false}, {~0u & ~(1u << 9), true}};
  for (const auto& c : cases) {
    OperatorLock.LiveRestrictions = c.Restricted;
    Mode(1);
    CommandList->Execute(2000, 0, 0, 1, false);
    ASSERT_NE(AudioIOForm, nullptr);
    EXPECT_EQ(AudioIOForm->PortNameButton->Enabled(), c.Renames) << std::hex << c.Restricted;
    // Closed each time so that the next row opens a new panel under its own restrictions.
    ShowAudioIOPanel(0);
    sys::ProcessMessages();
    Mode(0);
  }
}

// Changes the mode by command and then by the lock screen, and expects all screens to follow in
// both cases.
TEST_F(ConsoleSecurityPanel, UnattendedDisablesEveryScreenAndTheOverviewUntilUnlocked) {
  // Created by the test, which also deletes it at the end and clears the global pointer.
  OverviewForm = new TOverviewForm(nullptr, 2);
  Password(2, "night");
  std::vector<ui::TCustomForm*> screens;
  for (ui::TCustomForm* f : ScreenForms)
    if (f) screens.push_back(f);
  ASSERT_FALSE(screens.empty());
  // Leaving Unattended by command to Live or to Setup must enable the screens alike.
  const struct {
    int32_t Mode;
    bool Enabled;
  } steps[] = {{2, false}, {1, true}, {2, false}, {0, true}};
  for (const auto& s : steps) {
    Mode(s.Mode);
    for (ui::TCustomForm* f : screens) EXPECT_EQ(f->Enabled(), s.Enabled) << "mode " << s.Mode;
    EXPECT_EQ(OverviewForm->Enabled(), s.Enabled) << "mode " << s.Mode;
  }
  // The lock screen's unlock enables them as well.
  Mode(2);
  ASSERT_NE(SecurityPasswordForm, nullptr);
  Type(SecurityPasswordForm->PasswordEdit, "night", true);
  sys::ProcessMessages();
  // The mode before this lock was Setup, from the last step, so the unlock returns there.
  EXPECT_EQ(OperatorLock.SecurityMode, smSetup);
  EXPECT_TRUE(OverviewForm->Enabled());
  delete OverviewForm;
  OverviewForm = nullptr;
}

// The key on the Console Security panel shows whether the restrictions panel is open, whoever
// opened or closed it.
TEST_F(ConsoleSecurityPanel, TheRestrictionsKeyFollowsThatPanelAndClosingTakesItAlong) {
  InstallLiveSecurity();
  TSecurityForm& panel = Open();
  ASSERT_EQ(panel.SetupLiveButton->Value(), 0);
  // Opened and closed by its own command (a macro, a peer): the key follows.
  CommandList->Execute(655, 0, 0, 1, false);
  ASSERT_TRUE(LiveSecurityPanelOpen());
  EXPECT_EQ(panel.SetupLiveButton->Value(), 1);
  CommandList->Execute(655, 0, 0, 0, false);
  // Opening shows at once, but a closing panel counts as open until its messages have run, so each
  // close is followed by a pump.
  sys::ProcessMessages();
  ASSERT_FALSE(LiveSecurityPanelOpen());
  EXPECT_EQ(panel.SetupLiveButton->Value(), 0);
  // The key itself opens and closes it.
  Tap(panel.SetupLiveButton);
  EXPECT_TRUE(LiveSecurityPanelOpen());
  EXPECT_EQ(panel.SetupLiveButton->Value(), 1);
  Tap(panel.SetupLiveButton);
  sys::ProcessMessages();
  EXPECT_FALSE(LiveSecurityPanelOpen());
  EXPECT_EQ(panel.SetupLiveButton->Value(), 0);
  // Closing the panel closes the restrictions panel and the password form,
  // and leaves nobody listening.
  Tap(panel.SetupLiveButton);
  Tap(panel.LivePasswordButton);
  ASSERT_TRUE(LiveSecurityPanelOpen());
  ASSERT_NE(PasswordEditForm, nullptr);
  // Both dependent panels are open at this point, so one touch has to take three forms away.
  Tap(panel.CloseButton);
  sys::ProcessMessages();
  EXPECT_EQ(SecurityForm, nullptr);
  EXPECT_FALSE(LiveSecurityPanelOpen());
  EXPECT_EQ(PasswordEditForm, nullptr);
  // The callback leads to the closed panel's key. It has to be empty now, or the next change of
  // the restrictions panel would reach a form that is gone.
  EXPECT_FALSE(LiveSecurityPanelChanged);
  // Opens and closes it once more, to show that this works with no listener.
  CommandList->Execute(655, 0, 0, 1, false);
  EXPECT_TRUE(LiveSecurityPanelOpen());
  CommandList->Execute(655, 0, 0, 0, false);
  sys::ProcessMessages();
}

// ---- A mirrored peer ----

class ConsoleSecurityMirroring : public nettest::NetworkTest {
protected:
  // The console world, its type and the log folder are in place before the network comes up, and
  // the command list is emptied before the security commands are added.
  void SetUp() override {
    consoletest::ResetConsoleWorld();
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    SetLogConsoleFolder([this] { return dir.path(); });
    NetworkTest::SetUp();
    FreeCommandList();
    InstallConsoleSecurity();
  }
  void TearDown() override {
    // The peer goes first, before the network it is connected to is taken down.
    peer.reset();
    // Leaving Unattended opened the panel.
    if (SecurityForm) SecurityForm->ClosePanel(false);
    if (SecurityPasswordForm) {
      SecurityPasswordForm->CloseAllowed = true;
      SecurityPasswordForm->RequestClose();
    }
    sys::ProcessMessages();
    NetworkTest::TearDown();
    FreeCommandList();
    OperatorLock = tOperatorLock();
    OperatorLockHooks = {};
    ScreenLayerHooks.RestoreLiveSecurity = nullptr;
    ResetModelHooks();
    SetLogConsoleFolder(nullptr);
    consoletest::ResetConsoleWorld();
  }
  // Joins a peer and turns mirroring on; the caller can then send commands with true and read what
  // arrived.
  netsim::tNetPeerSim& MirroredPeer() {
    JoinMirroringPeer(peer);
    // Settings and panels alike go to the peer and come from it.
    MirroringMode = 2;
    return *peer;
  }
  // Gives the messages of one sub number in the order received. The pointers lead into got, so
  // that vector has to outlive them unchanged.
  static std::vector<const netsim::tWireMessage*> Of650(const std::vector<netsim::tWireMessage>& got, int sub) {
    std::vector<const netsim::tWireMessage*> out;
    for (const auto& m : got)
      if (m.IDhi() == kSecurity && m.IDlo() == sub) out.push_back(&m);
    return out;
  }
  // The text's length is a 32-bit number at byte 16 and the text follows at byte 20: five
  // characters would take bytes 20 to 24.
  static std::string TextOf(const netsim::tWireMessage& m) {
    return std::string(m.Bytes.begin() + 20, m.Bytes.begin() + 20 + m.I32(16));
  }
  testsupport::TempDir dir;
  std::unique_ptr<netsim::tNetPeerSim> peer;
};

// First the console sends and the peer's received messages are read, then the peer sends and the
// console's lock and store are read.
TEST_F(ConsoleSecurityMirroring, ThePeerFollowsTheModeAndGetsHashesNeverTheText) {
  netsim::tNetPeerSim& p = MirroredPeer();
  CommandList->Execute(kSecurity, 2, 2, tCommandValue::OfText("night"), true);
  CommandList->Execute(kSecurity, 1, 0, 1, true);
  std::vector<netsim::tWireMessage> got;
  // The received messages are copied into got, because the pointers taken from it below are used
  // after the wait has ended.
  ASSERT_TRUE(PumpUntil([&] {
    got = p.Received();
    return !Of650(got, 2).empty() && !Of650(got, 1).empty();
  }));
  const netsim::tWireMessage& pw = *Of650(got, 2)[0];
  EXPECT_EQ(pw.Category(), 13);
  EXPECT_EQ(pw.ListIndex(), 2);
  // The peer gets the very hash stored here, salt included, so both consoles accept the same
  // password.
  EXPECT_EQ(TextOf(pw), SecurityPasswordHash(sptUnattended));
  // Searches the whole message and not just its text part, so the password cannot hide in another
  // field.
  EXPECT_EQ(std::string(pw.Bytes.begin(), pw.Bytes.end()).find("night"), std::string::npos);
  const netsim::tWireMessage& mode = *Of650(got, 1)[0];
  EXPECT_EQ(mode.Category(), 10) << "a setting, not a panel command";
  EXPECT_EQ(mode.IntValue(), 1);

  // The panel goes as a panel command, not a setting.
  p.ClearReceived();
  CommandList->Execute(kSecurity, 0, 0, 1, true);
  ASSERT_TRUE(PumpUntil([&] { return !Of650(p.Received(), 0).empty(); }));
  EXPECT_EQ(Of650(p.Received(), 0)[0]->Category(), 11);
  EXPECT_EQ(Of650(p.Received(), 0)[0]->IntValue(), 1);
  // Closed with false, so this close is not sent to the peer.
  CommandList->Execute(kSecurity, 0, 0, 0, false);

  // The peer's own: a hash is stored as it came, its mode applied here and
  // not sent back; a text that is no hash is ignored.
  const std::string theirs = HashSecurityPassword("their night");
  // Cleared here so that the last check sees only what was sent after the peer began to command.
  p.ClearReceived();
  p.Send(netsim::BlockCommandMessage(13, kSecurity, 2, 2, theirs));
  ASSERT_TRUE(PumpUntil([&] { return SecurityPasswordHash(sptUnattended) == theirs; }));
  EXPECT_TRUE(UnattendedPasswordValid("their night"));
  p.Send(netsim::BlockCommandMessage(13, kSecurity, 2, 1, "in the clear"));
  // Sent after the plain text, so once this mode has arrived the text before it has been handled
  // too, and the checks below are not made too early. Mode 2 is accepted because the peer's own
  // hash has set the password.
  p.Send(netsim::CommandMessage(10, kSecurity, 1, 0, 2));
  ASSERT_TRUE(PumpUntil([] { return OperatorLock.SecurityMode == smUnattended; }));
  EXPECT_FALSE(SecurityPasswordSet(sptLive));
  EXPECT_FALSE(LivePasswordValid("in the clear"));
  // The peer may lower the mode, unlike the command bridge.
  p.Send(netsim::CommandMessage(10, kSecurity, 1, 0, 0));
  ASSERT_TRUE(PumpUntil([] { return OperatorLock.SecurityMode == smSetup; }));
  EXPECT_TRUE(Of650(p.Received(), 1).empty()) << "a peer's change is not sent back";
}

}  // namespace consolesecuritytest
