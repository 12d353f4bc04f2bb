// The date and time panel and its commands: the date rule, 121/1's packing,
// the setting command run as a program with the stamp appended (a recorder
// here; the tests never set the clock), its refusals, and the arrows'
// repeat steps on a test clock.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "platform/sys/Messages.h"
#include "screens/strips/DateTimeForm.h"
#include "screens/strips/StripScreens.h"
#include "platform/gfx/Bitmap32.h"
#include "support/ReferenceImage.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"

namespace {

class DateTime : public ::testing::Test {
protected:
  void SetUp() override {
    InstallStripScreens();
    ::unsetenv("TARSINE_SETTIME_CMD");
    MessageProc = [this](const std::string& t) { messages.push_back(t); };
    SetLogConsoleFolder([this] { return dir.path(); });
  }
  void TearDown() override {
    ::unsetenv("TARSINE_SETTIME_CMD");
    MessageProc = nullptr;
    SetLogConsoleFolder(nullptr);
    delete ActiveConfirmForm;
    ActiveConfirmForm = nullptr;
  }
  // A recorder in place of the clock: it writes its arguments, one a line,
  // and ends with the code given.
  std::string Recorder(int ExitCode = 0) {
    const std::string script = dir.file("record.sh");
    std::ofstream(script) << "for a in \"$@\"; do echo \"$a\"; done > '" << dir.file("recorded.txt") << "'\nexit "
                          << ExitCode << "\n";
    const std::string cmd = "/bin/sh " + script + " --set";
    ::setenv("TARSINE_SETTIME_CMD", cmd.c_str(), 1);
    return dir.file("recorded.txt");
  }
  static std::vector<std::string> Lines(const std::string& Path) {
    std::vector<std::string> v;
    std::ifstream f(Path);
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
  }
  static tSystemTime At(int Y, int M, int D, int h, int m) {
    tSystemTime t;
    t.Year = uint16_t(Y);
    t.Month = uint16_t(M);
    t.Day = uint16_t(D);
    t.Hour = uint16_t(h);
    t.Minute = uint16_t(m);
    return t;
  }
  testsupport::TempDir dir;
  std::vector<std::string> messages;
};

TEST_F(DateTime, TheDateRule) {
  struct Case {
    int Y, M, D;
    bool Valid;
  } cases[] = {{2024, 2, 29, true}, {2023, 2, 29, false}, {2023, 2, 28, true}, {2024, 4, 31, false},
               {2024, 4, 30, true}, {2024, 1, 31, true},  {2024, 13, 1, false}, {2100, 1, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(ValidDate(c.Y, c.M, c.D), c.Valid) << c.Y << "-" << c.M << "-" << c.D;
}

TEST_F(DateTime, TheCommandPacksDateAndTime) {
  const tSystemTime t = At(2024, 2, 29, 13, 45);
  EXPECT_EQ(PackDateIndex(t), 0x07E8021D);
  EXPECT_EQ(PackTimeValue(t), 0x000D002D);
  const tSystemTime back = UnpackDateTime(0x07E8021D, 0x000D002D);
  EXPECT_EQ(back.Year, 2024);
  EXPECT_EQ(back.Month, 2);
  EXPECT_EQ(back.Day, 29);
  EXPECT_EQ(back.Hour, 13);
  EXPECT_EQ(back.Minute, 45);
}

TEST_F(DateTime, TheSettingCommandGetsTheStampOrTheRequestIsRefused) {
  // Without a setting command nothing runs.
  EXPECT_EQ(SetLocalDateTime(At(2024, 2, 29, 13, 45)), ENOSYS);
  const std::string recorded = Recorder();
  // Fields out of range never reach the command.
  for (const tSystemTime& bad : {At(2023, 2, 29, 10, 0), At(2024, 1, 1, 24, 0), At(2024, 1, 1, 0, 60)})
    EXPECT_EQ(SetLocalDateTime(bad), EINVAL);
  EXPECT_TRUE(Lines(recorded).empty());
  EXPECT_EQ(SetLocalDateTime(At(2024, 2, 29, 13, 45)), 0);
  EXPECT_EQ(Lines(recorded), (std::vector<std::string>{"--set", "2024-02-29 13:45:00"}));
  // A command that fails is reported with its code.
  Recorder(3);
  EXPECT_EQ(SetLocalDateTime(At(2024, 3, 1, 8, 5)), 3);
}

TEST_F(DateTime, APanelOKSetsTheClockAndAForeignRequestWaitsForAYes) {
  const std::string recorded = Recorder();
  auto* panel = new TDateTimeForm(nullptr);
  DateTimeForm = panel;
  panel->SetVarPointer(&DateTimeForm);
  panel->EditedTime = At(2025, 7, 14, 9, 30);
  panel->GetValues();
  panel->CheckDate();
  ASSERT_TRUE(panel->OKButton->Enabled());
  panel->OKButtonChange(panel->OKButton);
  EXPECT_EQ(Lines(recorded), (std::vector<std::string>{"--set", "2025-07-14 09:30:00"}));
  EXPECT_EQ(DateTimeForm, nullptr) << "OK closes the panel";
  sys::ProcessMessages();  // the closed panel is freed from the message loop
  EXPECT_TRUE(messages.empty());

  // A peer's request is confirmed on this console first.
  std::remove(recorded.c_str());
  DateTimeForm = new TDateTimeForm(nullptr);
  DateTimeForm->SetVarPointer(&DateTimeForm);
  const tSystemTime t = At(2026, 12, 15, 10, 5);
  CommandList->Execute(121, 1, PackDateIndex(t), PackTimeValue(t), false, tCommandSource::Network);
  EXPECT_TRUE(Lines(recorded).empty());
  ASSERT_NE(ActiveConfirmForm, nullptr);
  ActiveConfirmForm->ConfirmEvent(ActiveConfirmForm, true);
  EXPECT_EQ(Lines(recorded), (std::vector<std::string>{"--set", "2026-12-15 10:05:00"}));
  // The open panel shows the time just set.
  EXPECT_EQ(DateTimeForm->EditedTime.Year, 2026);
  EXPECT_EQ(DateTimeForm->YearLabel->Caption(), "26");
  EXPECT_EQ(DateTimeForm->MinutesLabel->Caption(), "05");
  delete DateTimeForm;

  // Unset, the request is answered with the error.
  ::unsetenv("TARSINE_SETTIME_CMD");
  delete ActiveConfirmForm;
  ActiveConfirmForm = nullptr;
  auto* again = new TDateTimeForm(nullptr);
  DateTimeForm = again;
  again->SetVarPointer(&DateTimeForm);
  again->EditedTime = t;
  again->OKButtonChange(again->OKButton);
  sys::ProcessMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Set Date/Time error " + std::to_string(ENOSYS));
}

TEST_F(DateTime, AHeldArrowRepeatsFasterAndStopsAtTheLimit) {
  TDateTimeForm panel(nullptr);
  panel.EditedTime = At(2030, 1, 1, 0, 0);
  panel.GetValues();
  // Month up held: one step at once, then at ticks 6, 12, 16, 20, 24, 26,
  // 28, 30 and every tick after.
  panel.MonthUpButton->Touch(2, 2);
  EXPECT_EQ(panel.EditedTime.Month, 2);
  std::vector<int> stepsAt;
  for (int tick = 1; tick <= 32; ++tick) {
    const int before = panel.EditedTime.Month;
    panel.RepeatTimerEvent();
    if (panel.EditedTime.Month != before) stepsAt.push_back(tick);
  }
  EXPECT_EQ(stepsAt, (std::vector<int>{6, 12, 16, 20, 24, 26, 28, 30, 31, 32}));
  // It stops at December without wrapping.
  for (int tick = 0; tick < 10; ++tick) panel.RepeatTimerEvent();
  EXPECT_EQ(panel.EditedTime.Month, 12);
  panel.MonthUpButton->Release();
  panel.RepeatTimerEvent();
  EXPECT_FALSE(panel.RepeatTimer.Enabled());
  // The year held up at 99 stays at 2099.
  panel.EditedTime.Year = 2099;
  panel.GetValues();
  panel.YearUpButton->Touch(2, 2);
  for (int tick = 0; tick < 40; ++tick) panel.RepeatTimerEvent();
  panel.YearUpButton->Release();
  EXPECT_EQ(panel.EditedTime.Year, 2099);
  // 31 April is refused: OK is disabled.
  panel.EditedTime = At(2030, 4, 30, 0, 0);
  panel.GetValues();
  panel.DayUpButton->Touch(2, 2);
  panel.DayUpButton->Release();
  EXPECT_EQ(panel.EditedTime.Day, 31);
  EXPECT_FALSE(panel.OKButton->Enabled());
}

TEST_F(DateTime, Picture) {
  TDateTimeForm panel(nullptr);
  panel.EditedTime = At(2024, 2, 29, 13, 45);
  panel.GetValues();
  panel.CheckDate();
  panel.Show();
  panel.PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(panel.Surface(), "tests/screens/strips/reference", "date_time_panel"));
}

}  // namespace
