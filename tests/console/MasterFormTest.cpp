#include "console/MasterForm.h"

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "platform/ini/IniFile.h"
#include "support/TempDir.h"
#include "ui/kit/Sliders32.h"

namespace {
class MasterFormFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    SetLogConsoleName("Tarsine 48");
    saved = MessageProc;
    MessageProc = [this](const std::string& s) { shown.push_back(s); };
  }
  void TearDown() override {
    MessageProc = saved;
    SetLogConsoleFolder(nullptr);
    SetLoggingCategories("");
    SetTimingEnabled(0);
  }
  // Sends a log text from a worker, as a link thread does, and runs this
  // (the GUI) thread's loop until the worker's send has returned.
  void SendFromWorker(const std::string& text) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      SendLogText(text);
      done = true;
    });
    EXPECT_TRUE(sys::RunUntil([&] { return done.load(); }, 5000));
    t.join();
  }
  testsupport::TempDir dir;
  TMessageProc saved;
  std::vector<std::string> shown;
};
}  // namespace

TEST_F(MasterFormFixture, CreationStartsTheLogAndBecomesTheMainWindow) {
  TMasterForm form;
  EXPECT_EQ(MainWindowHandle.load(), form.Handle());
  std::ifstream f(dir.file("Log.txt"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Tarsine 48 Log");
  EXPECT_EQ(lines[1], "");
  EXPECT_NE(lines[2].find(" starting software version 5."), std::string::npos) << lines[2];
}

TEST_F(MasterFormFixture, LogTextsAreShownOnlyForDisplayedCategories) {
  ini::TIniFile iniFile(dir.file("Console.ini"));
  iniFile.WriteString("Tarsine 48", "Logging", "Debug");  // card slots: not displayed
  iniFile.WriteInteger("Tarsine 48", "TimingEnabled", 1);
  TMasterForm form;
  // The form shows texts in its System Messages box; the test watches them.
  MessageProc = [this](const std::string& s) { shown.push_back(s); };
  form.LoadINIfile(iniFile, "Tarsine 48");
  EXPECT_TRUE(Logging.CardSlots.load());
  EXPECT_TRUE(Logging.Timing.load());
  // Any non-empty value turns the error switches on, and they are displayed.
  SendFromWorker("shown");
  iniFile.WriteString("Tarsine 48", "Logging", "");
  form.LoadINIfile(iniFile, "Tarsine 48");
  SendFromWorker("dropped");
  EXPECT_EQ(shown, (std::vector<std::string>{"shown"}));
}

TEST_F(MasterFormFixture, MissingKeysSwitchNothingOn) {
  ini::TIniFile iniFile(dir.file("Console.ini"));
  SetLoggingCategories("s");
  TMasterForm form;
  form.LoadINIfile(iniFile, "Tarsine 48");
  EXPECT_FALSE(LogTextShown());
  EXPECT_FALSE(Logging.Timing.load());
}

TEST_F(MasterFormFixture, RepeatTimerBlinksTouchedKnobsEveryFourthTick) {
  // The blink phase is the program's: start from the dark phase a fresh
  // program starts in, whatever ran before in this run.
  FlashPhase = false;
  TouchedKnobs32().Flash(false);
  TMasterForm form;
  ui::TForm screen(nullptr);
  screen.SetBounds(0, 0, 100, 200);
  auto* knob = new tVSlider32(&screen);
  knob->SetBounds(10, 10, 21, 150);
  knob->SetParent(&screen);
  knob->FlashColour = gfx::clRed;
  knob->MarkColour = gfx::clWhite;
  screen.Show();
  knob->Touch(5, 5);
  auto mark = [&] {
    return screen.Surface().Pixel(10 + knob->rKnob.Left + knob->KnobWidth() / 2,
                                  10 + knob->rKnob.Top + knob->KnobHeight() / 2);
  };
  std::vector<bool> states;
  for (int tick = 0; tick < 4; ++tick) {
    form.RepeatTimerEvent();
    states.push_back(TouchedKnobs32().FlashState);
    EXPECT_EQ(TouchedKnobs32().FlashState, FlashPhase);
    EXPECT_EQ(mark(), FlashPhase ? 0xFFFF0000u : 0xFFFFFFFFu) << "tick " << tick;
  }
  // 400 ms on, 400 ms off: one change every fourth 100 ms tick.
  std::vector<size_t> changes;
  for (size_t i = 1; i < states.size(); ++i)
    if (states[i] != states[i - 1]) changes.push_back(i);
  ASSERT_EQ(changes.size(), 1u);
  for (int tick = 0; tick < 4; ++tick) form.RepeatTimerEvent();
  EXPECT_NE(TouchedKnobs32().FlashState, states.back()) << "four ticks later it turns again";
  knob->Release();
  EXPECT_EQ(mark(), 0xFFFFFFFFu);
}
