// The Audio Synchronisation panel on the master screen of a console started
// as the program starts: opened by 1500/0, its role, edit and source
// buttons touched, the sample rate keys and the hidden rows by the ini
// keys, the lock's refusal of area 8 in Live, and its picture with rates.
// The watchdog as the main form's repeat timer runs it (each tick called
// as the timer would) against the engine simulator failing a source: the
// count of polls, the System Alert, its log line and its closing.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "core/model/ConsoleRec.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/console/AudioSync.h"
#include "screens/monitoring/console/AudioSyncForm.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "support/SimulatedEngine.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/WarningForms.h"

namespace audiosyncformtest {

// Drives the panel and the watchdog through program globals: ConsoleOptions, SyncWatchdogCount,
// the engine rate arrays, PhotonsEnabled and OperatorLock. Those outlive a test, so SetUp and
// TearDown both put them in a known state. A test begins with StartWindowed for a console without
// an engine, or StartWithClocks for one on the simulator, then sends commands, presses or timer
// ticks and reads the globals and the form back.
class AudioSyncPanel : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallAudioSyncCommands();
    ConsoleOptions = tConsoleOptionsRec();
    // At 0 the countdown is already spent, so a failing poll switches at once. A healthy poll
    // raises it to 3.
    SyncWatchdogCount = 0;
    ClearRates();
    savedPhotons_ = PhotonsEnabled;
    // The lock's questions answered from its state, as the console
    // security unit answers them.
    OperatorLock = tOperatorLock();
    // Both hooks read the global when they are called, so a test can change OperatorLock at any
    // time, even with the panel open, and the next press sees the new state.
    OperatorLockHooks.SecurityState = [] { return int(OperatorLock.SecurityMode); };
    OperatorLockHooks.LiveRestrictions = [] { return OperatorLock.LiveRestrictions; };
  }
  void TearDown() override {
    // The panel and the alert are closed while the master form still stands, and the messages are
    // run before the hooks and options under them are reset.
    if (AudioSyncForm) AudioSyncForm->FormClose();
    CloseSyncAlert();
    sys::ProcessMessages();
    OperatorLockHooks = {};
    OperatorLock = tOperatorLock();
    ConsoleOptions = tConsoleOptionsRec();
    PhotonsEnabled = savedPhotons_;
    SyncWatchdogCount = 0;
    MasterFormWorld::TearDown();
    // The simulator goes after the world that was started against it, so the console doesn't
    // outlive its engine. The rates are cleared last, when no engine is left to report new ones.
    engine.reset();
    ClearRates();
  }
  // No engine has measured anything yet.
  static void ClearRates() {
    // A rate left from an earlier test would satisfy a wait such as the one for 48000 in
    // StartWithClocks before the new engine had sent anything.
    std::fill(std::begin(EngineSampleRates), std::end(EngineSampleRates), 0.0f);
    std::fill(std::begin(EngineRateValid), std::end(EngineRateValid), 0);
  }
  // Uses value 1, which opens a closed panel and leaves an open one open. The reference holds only
  // until the panel closes, so tests that reopen it take a new one.
  TAudioSyncForm& Open() {
    CommandList->Execute(audiosync::kGroup, audiosync::subPanel, 0, 1, false);
    sys::ProcessMessages();
    EXPECT_NE(AudioSyncForm, nullptr);
    return *AudioSyncForm;
  }
  // A whole press: down just inside the control's corner, then up. The messages are run so that
  // what the press posted is done before the caller checks.
  static void Press(tIndicator32* c) {
    c->Touch(1, 1);
    c->Release();
    sys::ProcessMessages();
  }
  // The main form's 100 ms repeat timer up to its next once-a-second
  // work (the count starts again at 10 there): one watchdog poll.
  void OneSecond() {
    // The count is looked at after the tick, so a call that begins at 10 still runs a full round
    // instead of stopping at once. The limit of 30 ticks ends the loop if the count never comes
    // back to 10.
    for (int i = 0; i < 30; ++i) {
      form->RepeatTimerEvent();
      if (form->RepeatDiagnosticCount == 10) break;
    }
    sys::ProcessMessages();
  }
  // Takes the engine's messages itself before each look at pred, so waiting for a rate needs no
  // call of the repeat timer and adds no poll to the count a test is keeping.
  bool Received(const std::function<bool()>& pred) {
    return sys::RunUntil(
        [&] {
          Engine_ServiceReceive();
          return pred();
        },
        5000);
  }
  // Reads the log afresh on each call. A log that can't be opened gives an empty string, so a
  // search in it finds nothing.
  std::string LogText() const {
    std::ifstream f(dir.file("Log.txt"));
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Starts against the simulator with a clock on every source, word clock
  // the primary and master the backup; the primary active.
  void StartWithClocks() {
    // A fatal assertion leaves only the function it stands in. This helper, Fail and Restore are
    // therefore called inside ASSERT_NO_FATAL_FAILURE where the test can't go on without them.
    ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine));
    Initialising = false;
    engine->sim.SetSyncSourceRates(48000.0f);
    engine->sim.SendSampleRates();
    // Slot 12 is the word clock's. Its rate has to be in before the caller polls, since a poll
    // that found no clock on the primary would count as a failing one.
    ASSERT_TRUE(Received([] { return EngineSampleRates[12] == 48000.0f; }));
    ConsoleOptions.PrimarySyncSource = audiosync::ssWordClock;
    ConsoleOptions.BackupSyncSource = audiosync::ssMaster;
    ConsoleOptions.AudioSyncToBackup = false;
  }
  // Fails a source at the simulator and returns once the console reads it as failed, so the next
  // poll is sure to meet the failure. Both forms are tested because not a number compares unequal
  // to everything: a wait for 0 alone would run out when notANumber is set.
  void Fail(int code, bool notANumber = false) {
    ASSERT_TRUE(engine->sim.FailSyncSource(code, notANumber));
    ASSERT_TRUE(Received([code] {
      const float r = SyncSourceRate(code);
      return r == 0.0f || std::isnan(r);
    }));
  }
  // Waits for exactly 48000, so it fits only sources still at the rate StartWithClocks gave them.
  void Restore(int code) {
    ASSERT_TRUE(engine->sim.RestoreSyncSource(code));
    ASSERT_TRUE(Received([code] { return SyncSourceRate(code) == 48000.0f; }));
  }
  // Empty in the tests that run without the simulator; the reset in TearDown then does nothing.
  std::unique_ptr<enginetest::tSimulatedEngine> engine;
  int savedPhotons_ = 3;
};

TEST_F(AudioSyncPanel, ThePanelCommandOpensClosesTogglesAndBringsToTheFront) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  struct Step {
    int32_t value;
    bool openAfter;
  };
  // The steps run on from one another. -1 toggles, so it opens and then closes; 1 opens and,
  // repeated, changes nothing; 0 closes and, repeated, changes nothing; 2 on a closed panel leaves
  // it closed. The last step opens the panel again for the check of 2 on a panel in front.
  for (const Step& s : {Step{-1, true}, Step{-1, false}, Step{1, true}, Step{1, true}, Step{0, false},
                        Step{0, false}, Step{2, false}, Step{1, true}}) {
    CommandList->Execute(audiosync::kGroup, audiosync::subPanel, 0, s.value, false);
    sys::ProcessMessages();
    EXPECT_EQ(AudioSyncForm != nullptr, s.openAfter) << s.value;
  }
  AudioSyncForm->BringToFront();
  CommandList->Execute(audiosync::kGroup, audiosync::subPanel, 0, 2, false);
  sys::ProcessMessages();
  EXPECT_EQ(AudioSyncForm, nullptr) << "on top, 2 closes it";
  TAudioSyncForm& p = Open();
  EXPECT_EQ(p.Title(), "Audio Synchronisation");
  EXPECT_EQ(p.Width(), 672);
  EXPECT_EQ(p.Height(), 349);
  // Centred on a 1024 by 768 screen: left is 352 / 2 = 176, top is 419 / 2 = 209 with the half
  // dropped.
  EXPECT_EQ(p.Left(), (1024 - 672) / 2);
  EXPECT_EQ(p.Top(), (768 - 349) / 2);
}

TEST_F(AudioSyncPanel, RoleButtonsShowTheActiveRoleAndTheSourceButtonsSetTheEditedRole) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  ConsoleOptions.PrimarySyncSource = audiosync::ssWordClock;
  ConsoleOptions.BackupSyncSource = audiosync::ssMaster;
  TAudioSyncForm& p = Open();
  // Joins the captions of all lit source buttons, so comparing with a single name also proves that
  // no other button is lit. The captions are taken as they stand, with the underscore some of them
  // carry and the source labels don't.
  auto lit = [&p]() {
    std::string s;
    for (auto& r : p.Sources)
      if (r.Button->Value()) s += r.Button->Caption() + ";";
    return s;
  };
  EXPECT_EQ(p.PrimarySyncButton->Value(), 1);
  EXPECT_EQ(p.BackupSyncButton->Value(), 0);
  EXPECT_EQ(p.PrimarySourceLabel->Caption(), "WORD CLOCK");
  EXPECT_EQ(p.BackupSourceLabel->Caption(), "MASTER");
  // The two colours are read from the panel, not written here; after the role changes the labels
  // must have swapped them.
  const gfx::TColor active = p.PrimarySourceLabel->Font.Color, inactive = p.BackupSourceLabel->Font.Color;
  EXPECT_NE(active, inactive);
  EXPECT_EQ(lit(), "WORD CLOCK_;");
  EXPECT_EQ(p.EditPrimaryButton->Value(), 1);

  // The backup's source is chosen under "edit backup"; the primary stays.
  Press(p.EditBackupButton);
  EXPECT_TRUE(p.EditBackup);
  EXPECT_EQ(p.EditBackupButton->Value(), 1);
  EXPECT_EQ(p.EditPrimaryButton->Value(), 0);
  EXPECT_EQ(p.EditBevel->Left(), p.EditBackupButton->Left() + 2);
  EXPECT_EQ(lit(), "MASTER;");
  // A MADI port's code is 256 times its number, so 256 * 6 = 1536 is MADI 6.
  Press(p.Row(256 * 6)->Button);
  EXPECT_EQ(ConsoleOptions.BackupSyncSource, 256 * 6);
  EXPECT_EQ(ConsoleOptions.PrimarySyncSource, audiosync::ssWordClock);
  EXPECT_EQ(p.BackupSourceLabel->Caption(), "MADI 6");
  EXPECT_EQ(lit(), "MADI 6_;");
  // Its rate label is part of the button.
  Press(p.Row(audiosync::ssAESEBU)->RateLabel);
  EXPECT_EQ(ConsoleOptions.BackupSyncSource, audiosync::ssAESEBU);
  // Pressing the lit one keeps it lit.
  Press(p.EditBackupButton);
  EXPECT_TRUE(p.EditBackup);
  EXPECT_EQ(p.EditBackupButton->Value(), 1);
  Press(p.EditPrimaryButton);
  EXPECT_FALSE(p.EditBackup);
  EXPECT_EQ(lit(), "WORD CLOCK_;");

  // The other role becomes active; the lit one pressed again stays so.
  Press(p.BackupSyncButton);
  EXPECT_TRUE(ConsoleOptions.AudioSyncToBackup);
  EXPECT_EQ(p.BackupSyncButton->Value(), 1);
  EXPECT_EQ(p.PrimarySyncButton->Value(), 0);
  EXPECT_EQ(p.BackupSourceLabel->Font.Color, active);
  EXPECT_EQ(p.PrimarySourceLabel->Font.Color, inactive);
  Press(p.BackupSyncButton);
  EXPECT_TRUE(ConsoleOptions.AudioSyncToBackup);
  EXPECT_EQ(p.BackupSyncButton->Value(), 1);
  // The source label works as part of its role's button: pressing it makes the primary active
  // again.
  Press(p.PrimarySourceLabel);
  EXPECT_FALSE(ConsoleOptions.AudioSyncToBackup);
}

TEST_F(AudioSyncPanel, TheSampleRateKeysShowOnlyForAClockOfItsOwnBelow50kHz) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  // The keys need three things at once: master or video as the edited source, PhotonsEnabled other
  // than 3, and a rate under 50 kHz. The first two rows meet them all; each later row breaks just
  // one, such as 96000 with master and 0.
  const struct {
    uint16_t edited;
    int photons;
    float rate;
    bool shown;
  } cases[] = {{audiosync::ssMaster, 0, 48000, true},      {audiosync::ssVideo, 0, 44100, true},
               {audiosync::ssWordClock, 0, 48000, false},  {audiosync::ssMaster, 3, 48000, false},
               {audiosync::ssMaster, 0, 96000, false},     {256 * 2, 0, 48000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edited << " " << c.photons << " " << c.rate);
    PhotonsEnabled = c.photons;
    ConsoleRec.SampleFrequency = c.rate;
    ConsoleOptions.PrimarySyncSource = c.edited;
    TAudioSyncForm& p = Open();
    EXPECT_EQ(p.Rate44100Button->Visible(), c.shown);
    EXPECT_EQ(p.Rate48000Button->Visible(), c.shown);
    EXPECT_EQ(p.HzLabel->Visible(), c.shown);
    // At 96000 neither key is lit, so the lit state follows the session's rate and doesn't fall
    // back to one of the two.
    EXPECT_EQ(p.Rate44100Button->Value(), c.rate == 44100 ? 1 : 0);
    EXPECT_EQ(p.Rate48000Button->Value(), c.rate == 48000 ? 1 : 0);
    EXPECT_EQ(p.SampleRateLabel->Caption(), std::to_string(int(c.rate))) << "offline: the session's rate";
    // Closed after each row so that the next Open builds the panel from the new settings.
    p.FormClose();
    sys::ProcessMessages();
  }
  PhotonsEnabled = 0;
  ConsoleOptions.PrimarySyncSource = audiosync::ssMaster;
  ConsoleRec.SampleFrequency = 48000;
  TAudioSyncForm& p = Open();
  Press(p.Rate44100Button);
  EXPECT_EQ(ConsoleRec.SampleFrequency, 44100.0f);
  EXPECT_EQ(p.Rate44100Button->Value(), 1);
  EXPECT_EQ(p.Rate48000Button->Value(), 0);
  for (tKXButton32* b : p.VideoFrameRateButtons) EXPECT_FALSE(b->Visible()) << b->Caption();
}

TEST_F(AudioSyncPanel, TheOpticalLoopAndPluginServerRowsFollowTheIniKeys) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  // The optical loop row is there with PhotonsEnabled at 3 and gone at 0. In these rows the Waves
  // row goes only when ShowFourierOptions is on and the card type isn't 1: on with 0 hides it, off
  // with 0 shows it.
  const struct {
    int photons;
    bool fourier;
    int card;
    bool optocore, waves;
  } cases[] = {{3, true, 1, true, true},  {0, true, 1, false, true}, {3, true, 0, true, false},
               {3, true, 2, true, false}, {3, false, 0, true, true}, {0, true, 2, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.photons << c.fourier << c.card);
    PhotonsEnabled = c.photons;
    IniSettings.ShowFourierOptions = c.fourier;
    IniSettings.InternalCardType = c.card;
    // Both roles start on Waves so that opening the panel with that row hidden has something to
    // replace.
    ConsoleOptions.PrimarySyncSource = audiosync::ssWaves;
    ConsoleOptions.BackupSyncSource = audiosync::ssWaves;
    TAudioSyncForm& p = Open();
    for (uint16_t code : {audiosync::ssOptocore, audiosync::ssWaves}) {
      const bool shown = code == audiosync::ssOptocore ? c.optocore : c.waves;
      EXPECT_EQ(p.Row(code)->Button->Visible(), shown) << code;
      EXPECT_EQ(p.Row(code)->RateLabel->Visible(), shown) << code;
      EXPECT_EQ(p.Row(code)->Indicator->Visible(), shown) << code;
    }
    // A role may not stay on a source whose row is hidden: opening the panel moves it to master.
    // With the options on and card type 0, both roles go from Waves to master.
    const uint16_t kept = c.waves ? audiosync::ssWaves : audiosync::ssMaster;
    EXPECT_EQ(ConsoleOptions.PrimarySyncSource, kept);
    EXPECT_EQ(ConsoleOptions.BackupSyncSource, kept);
    p.FormClose();
    sys::ProcessMessages();
  }
}

// In Live with audio sync restricted nothing changes and the lock's
// warning shows; with the area free in Live, or in Setup, it changes.
TEST_F(AudioSyncPanel, InLiveTheAudioSyncAreaIsRefusedWithTheLocksWarning) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  // Master, 48000 and PhotonsEnabled at 0 together make the sample rate keys visible, so the press
  // on 44100 below lands on a key that shows.
  PhotonsEnabled = 0;
  ConsoleRec.SampleFrequency = 48000;
  ConsoleOptions.PrimarySyncSource = audiosync::ssMaster;
  ConsoleOptions.BackupSyncSource = audiosync::ssWordClock;
  TAudioSyncForm& p = Open();
  OperatorLock.SecurityMode = smLive;
  // Bit n restricts area n, so 1u << 8 is area 8, audio sync.
  OperatorLock.LiveRestrictions = 1u << 8;
  const struct {
    const char* what;
    std::function<void()> press;
  } changes[] = {{"source", [&] { Press(p.Row(audiosync::ssAESEBU)->Button); }},
                 {"rate label", [&] { Press(p.Row(256)->RateLabel); }},
                 {"role", [&] { Press(p.BackupSyncButton); }},
                 {"sample rate", [&] { Press(p.Rate44100Button); }}};
  // Each refused press is checked against all the settings, not only its own, and the buttons must
  // show the old state again although one of them has just been touched.
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.press();
    EXPECT_EQ(ConsoleOptions.PrimarySyncSource, audiosync::ssMaster);
    EXPECT_FALSE(ConsoleOptions.AudioSyncToBackup);
    EXPECT_EQ(ConsoleRec.SampleFrequency, 48000.0f);
    EXPECT_TRUE(Shown("Live Security|Return to Setup state to enable this operation"));
    EXPECT_EQ(p.Row(audiosync::ssMaster)->Button->Value(), 1) << "the panel shows what stands";
    EXPECT_EQ(p.Row(audiosync::ssAESEBU)->Button->Value(), 0);
    EXPECT_EQ(p.BackupSyncButton->Value(), 0);
    EXPECT_EQ(p.Rate44100Button->Value(), 0);
  }
  // Editing which role the buttons set is no change.
  Press(p.EditBackupButton);
  EXPECT_TRUE(p.EditBackup);
  Press(p.EditPrimaryButton);
  // Still Live, but the bit is now area 7's, so the same press that was refused above goes
  // through.
  OperatorLock.LiveRestrictions = 1u << 7;
  Press(p.Row(audiosync::ssAESEBU)->Button);
  EXPECT_EQ(ConsoleOptions.PrimarySyncSource, audiosync::ssAESEBU);
  // The bit for area 8 is back, yet in Setup the restrictions have no effect.
  OperatorLock.SecurityMode = smSetup;
  OperatorLock.LiveRestrictions = 1u << 8;
  Press(p.BackupSyncButton);
  EXPECT_TRUE(ConsoleOptions.AudioSyncToBackup);
}

TEST_F(AudioSyncPanel, ThePanelWithRatesShown) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  PhotonsEnabled = 3;
  ConsoleRec.SampleFrequency = 48000;
  ConsoleOptions.PrimarySyncSource = audiosync::ssWordClock;
  ConsoleOptions.BackupSyncSource = audiosync::ssAESEBU;
  // As the engine reports them: a clock on most sources, none on AES/EBU
  // (the backup) and the second card slot.
  NoEngine = false;
  // Ports not listed keep the 0 from SetUp. AES/EBU's port 10 is one of them, which leaves the
  // backup without a clock.
  for (int port : {0, 1, 3, 4, 5, 6, 7, 8, 12, 14, 15, 32}) {
    EngineSampleRates[port] = 48000.0f;
    EngineRateValid[port] = 1;
  }
  // 2 Hz off, close enough to be shown as 48000. A rate 4 Hz off, such as 47996, would be shown as
  // it is.
  EngineSampleRates[12] = 47998.0f;
  EngineSampleRates[7] = 44100.0f;
  uint32_t pal25 = 1;
  // The video slot carries a frame rate code in the bits of the float, not a rate. The integer is
  // copied byte for byte because assigning 1 would store 1.0f, whose bits are different. Code 1 is
  // 25 frames, shown as PAL 25.
  std::memcpy(&EngineSampleRates[13], &pal25, 4);
  TAudioSyncForm& p = Open();
  EXPECT_EQ(p.SampleRateLabel->Caption(), "48000");
  EXPECT_EQ(p.Row(audiosync::ssWordClock)->RateLabel->Caption(), "48000");
  EXPECT_EQ(p.Row(audiosync::ssWordClock)->Indicator->Value(), 1);
  EXPECT_EQ(p.Row(audiosync::ssVideo)->RateLabel->Caption(), "PAL 25");
  EXPECT_EQ(p.Row(audiosync::ssVideo)->Indicator->Value(), 1);
  EXPECT_EQ(p.Row(256 * 7)->RateLabel->Caption(), "44100");
  EXPECT_EQ(p.Row(audiosync::ssAESEBU)->RateLabel->Caption(), "");
  // The indicator shows 1 for a source with a clock, 2 for a role's source without one, and 0 for
  // a source without a clock that neither role uses, as with the second card slot below.
  EXPECT_EQ(p.Row(audiosync::ssAESEBU)->Indicator->Value(), 2) << "the backup has no clock";
  EXPECT_EQ(p.Row(audiosync::ssCardSlot2)->Indicator->Value(), 0);
  // As the master screen shows it.
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  // Cut from the master form's surface at the panel's place, so the picture is the panel as drawn
  // into the whole screen.
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/console/reference", "audio_sync_panel"));
}

// Word clock lost under the primary, master present as the backup: three
// polls count down, the fourth switches and raises the alert.
TEST_F(AudioSyncPanel, TheWatchdogSwitchesOnTheFourthFailingPollAfterAHealthyOne) {
  ASSERT_NO_FATAL_FAILURE(StartWithClocks());
  OneSecond();
  EXPECT_EQ(SyncWatchdogCount, 3) << "a healthy poll";
  engine->Settle();
  ASSERT_NO_FATAL_FAILURE(Fail(audiosync::ssWordClock));
  for (int poll = 1; poll <= 3; ++poll) {
    OneSecond();
    EXPECT_FALSE(ConsoleOptions.AudioSyncToBackup) << poll;
    // The count goes 2, 1, 0 over the three polls. It is the next failing poll, finding 0, that
    // switches.
    EXPECT_EQ(SyncWatchdogCount, 3 - poll);
  }
  // One healthy poll in between starts the count again.
  ASSERT_NO_FATAL_FAILURE(Restore(audiosync::ssWordClock));
  OneSecond();
  EXPECT_EQ(SyncWatchdogCount, 3);
  ASSERT_NO_FATAL_FAILURE(Fail(audiosync::ssWordClock));
  for (int poll = 1; poll <= 3; ++poll) OneSecond();
  EXPECT_FALSE(ConsoleOptions.AudioSyncToBackup);
  EXPECT_EQ(SyncAlertBox, nullptr);
  // Takes in what was sent to the engine so far, ahead of the poll that switches, so that the
  // source message looked for afterwards belongs to the switch.
  ASSERT_TRUE(engine->Settle());
  OneSecond();
  EXPECT_TRUE(ConsoleOptions.AudioSyncToBackup);
  // The switch sets the count to 3 again, so the backup gets the same three polls of grace as the
  // primary had.
  EXPECT_EQ(SyncWatchdogCount, 3);
  ASSERT_TRUE(engine->Settle());
  bool told = false;
  // Data 0 is master's code. The whole list is searched because the poll may send other messages
  // too.
  for (const auto& m : engine->arrived) told = told || (m.ID() == engineid::SyncSource && m.Data(0) == 0);
  EXPECT_TRUE(told) << "the engine clocks from the backup, master";
  const std::string text = "Primary sync source (WORD CLOCK) missing.  Switched to Backup (MASTER)";
  ASSERT_NE(SyncAlertBox, nullptr);
  EXPECT_EQ(SyncAlertBox->Title(), "System Alert");
  ASSERT_EQ(SyncAlertBox->Lines().size(), 1u);
  EXPECT_EQ(SyncAlertBox->Lines()[0], text);
  EXPECT_FALSE(SyncAlertBox->FadeTimerRunning()) << "it stays until closed";
  EXPECT_FALSE(SyncAlertBox->Fading);
  EXPECT_NE(LogText().find("** System Alert: " + text), std::string::npos);
  EXPECT_NE(LogText().find("Backup audio sync 48.0kHz MASTER"), std::string::npos);
  // The backup is healthy: nothing more happens.
  for (int poll = 0; poll < 5; ++poll) OneSecond();
  EXPECT_TRUE(ConsoleOptions.AudioSyncToBackup);
  // The primary active again closes the alert.
  Restore(audiosync::ssWordClock);
  CommandList->Execute(audiosync::kGroup, audiosync::subBackupSyncSource, 0, 0, true);
  sys::ProcessMessages();
  EXPECT_EQ(SyncAlertBox, nullptr);
  EXPECT_FALSE(Shown("System Alert"));
}

TEST_F(AudioSyncPanel, WatchdogCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  (void)nan;
  // Without a healthy poll the count is 0 and the first failure switches; after one it is 3 and
  // the switch comes on poll 4. The last three rows have no usable source to go to, so the role
  // stays however long the failure lasts.
  const struct {
    const char* what;
    bool activeNaN, otherLost, otherNaN;
    bool healthyFirst;
    int switchAt;  // the poll that switches; 0 none in ten
  } cases[] = {{"the first poll after start switches", false, false, false, false, 1},
               {"not a number fails like no clock", true, false, false, true, 4},
               {"both lost never switches", false, true, false, true, 0},
               {"both lost from the start never switches", false, true, false, false, 0},
               {"no switch to a source that reports no number", false, false, true, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartWithClocks());
    SyncWatchdogCount = 0;
    if (c.healthyFirst) OneSecond();
    ASSERT_NO_FATAL_FAILURE(Fail(audiosync::ssWordClock, c.activeNaN));
    // No poll runs between the two failures, so the watchdog never sees the primary lost with a
    // good backup beside it.
    if (c.otherLost || c.otherNaN) {
      ASSERT_NO_FATAL_FAILURE(Fail(audiosync::ssMaster, c.otherNaN));
    }
    int switched = 0;
    // Stops at the switch, leaving its poll number in switched, or 0 if ten polls pass without
    // one.
    for (int poll = 1; poll <= 10 && !switched; ++poll) {
      OneSecond();
      if (ConsoleOptions.AudioSyncToBackup) switched = poll;
    }
    EXPECT_EQ(switched, c.switchAt);
    EXPECT_EQ(SyncAlertBox != nullptr, c.switchAt != 0);
    CloseSyncAlert();
    sys::ProcessMessages();
    // Each row needs a newly started console, so the world is taken down by hand, the form before
    // its engine. SetUp then builds the world for the next row and, after the last row, the one
    // that TearDown expects to find.
    EndForm();
    engine.reset();
    EndWorld();
    SetUp();
  }
}

// A second switch (the backup lost in turn) replaces the first alert.
TEST_F(AudioSyncPanel, ASecondSwitchClosesTheEarlierAlert) {
  ASSERT_NO_FATAL_FAILURE(StartWithClocks());
  ASSERT_NO_FATAL_FAILURE(Fail(audiosync::ssWordClock));
  // No healthy poll has come before, so the count is 0 and one poll is enough to switch.
  OneSecond();
  ASSERT_TRUE(ConsoleOptions.AudioSyncToBackup);
  TWarningForm* first = SyncAlertBox;
  ASSERT_NE(first, nullptr);
  // The primary gets its clock back before master is failed; with both lost the watchdog would
  // stay where it is.
  ASSERT_NO_FATAL_FAILURE(Restore(audiosync::ssWordClock));
  ASSERT_NO_FATAL_FAILURE(Fail(audiosync::ssMaster));
  // The first switch left the count at 3, so the way back takes four polls: 2, 1, 0, then the
  // switch.
  for (int poll = 0; poll < 4; ++poll) OneSecond();
  EXPECT_FALSE(ConsoleOptions.AudioSyncToBackup);
  ASSERT_NE(SyncAlertBox, nullptr);
  EXPECT_EQ(SyncAlertBox->Lines()[0], "Backup sync source (MASTER) missing.  Switched to Primary (WORD CLOCK)");
  int alerts = 0;
  // rfind from position 0 tests only the start of the text, so this counts the boxes titled System
  // Alert. Two would mean the first one was left open.
  for (const auto& t : Boxes()) alerts += t.rfind("System Alert", 0) == 0 ? 1 : 0;
  EXPECT_EQ(alerts, 1);
}

// The engine's first clock report logs the sync source, once.
TEST_F(AudioSyncPanel, TheFirstRateTheEngineReportsLogsTheSourceOnce) {
  ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine));
  Initialising = false;
  ConsoleOptions.PrimarySyncSource = audiosync::ssWordClock;
  const std::string line = "Primary audio sync 48.0kHz WORD CLOCK";
  // Counts the line in the whole log, searching again from one character past each find, so a
  // second entry can't go unnoticed.
  auto count = [this, &line] {
    const std::string log = LogText();
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  // A poll with no rate in yet must not log the source, or the entry would come before there was a
  // clock to name.
  OneSecond();
  EXPECT_EQ(count(), 0) << "no clock reported yet";
  engine->sim.SetSyncSourceRates(48000.0f);
  engine->sim.SendSampleRates();
  ASSERT_TRUE(Received([] { return EngineSampleRates[0] == 48000.0f; }));
  OneSecond();
  EXPECT_EQ(count(), 1);
  // Two more polls with the same clock must add no further line.
  OneSecond();
  OneSecond();
  EXPECT_EQ(count(), 1) << "once";
}

}  // namespace audiosyncformtest
