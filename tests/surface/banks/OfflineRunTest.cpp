// The console program's offline run, started in this process as the
// program starts it: at the end of its start-up every fader bay shows a
// bank of input strips, each strip bound to its channel; with a display
// the bays are windows of the window system.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/ConsoleStart.h"
#include "console/MasterForm.h"
#include "core/lib/Log.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ConsoleLayout.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "core/model/ConsoleRec.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/SanitizedBuild.h"
#include "support/TempDir.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/ProgressForms.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"

namespace {

bool DisplayReachable() {
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::string(headless) != "0") return false;
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// The input strips a bay's shown bank holds, in strip order.
std::vector<TInputChannelForm*> ShownInputStrips(tSurfaceForm* Form) {
  std::vector<TInputChannelForm*> strips;
  if (!Form || !Form->ActiveBankForm || !Form->ActiveBankForm->Visible()) return strips;
  for (int i = 0; i < Form->ActiveBankForm->ControlCount(); ++i)
    if (auto* s = dynamic_cast<TInputChannelForm*>(Form->ActiveBankForm->Controls(i))) strips.push_back(s);
  return strips;
}

class OfflineRun : public ::testing::Test {
protected:
  void SetUp() override {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous = here;
    std::ofstream(dir.file("offline.ini")).put('\n');
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    ::setenv("TARSINE_HOME", dir.path().c_str(), 1);
  }
  void TearDown() override {
    if (::chdir(previous.c_str()) != 0) ADD_FAILURE() << "could not return to " << previous;
    ::unsetenv("TARSINE_HOME");
  }
  // The program started as it starts offline, with the fader bays' screens.
  void Start() {
    InstallStripScreens();
    InstallSurfaceForms();
    form = StartConsoleProgram({});
    ASSERT_NE(form, nullptr);
  }
  // The same, run on until its start-up has ended.
  void StartToTheEnd() {
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const auto& r : form->Reports) ended |= r == "End Initialising";
    form->OnReport = [this](const std::string& text) { ended |= text == "End Initialising"; };
    ASSERT_TRUE(sys::RunUntil([this] { return ended; }, 20000 * testsupport::kSlowFactor)) << "the start-up never ended";
  }
  testsupport::TempDir dir;
  std::string previous;
  TMasterForm* form = nullptr;
  bool ended = false;
};

TEST_F(OfflineRun, EveryBayShowsABankOfInputStripsBoundToTheirChannels) {
  const bool windows = DisplayReachable() && ui::OpenDisplay(true);
  ASSERT_NO_FATAL_FAILURE(StartToTheEnd());

  // The new console's banks: inputs 1-12 on the left bay, 13-24 on the
  // right one, the first output bank on the centre bay.
  for (int bay = 1; bay <= 2; ++bay) {
    tSurfaceForm* surface = SurfaceFormOf(bay);
    ASSERT_NE(surface, nullptr) << "bay " << bay;
    const std::vector<TInputChannelForm*> strips = ShownInputStrips(surface);
    ASSERT_EQ(strips.size(), 12u) << "bay " << bay;
    for (size_t s = 0; s < strips.size(); ++s) {
      auto* channel = dynamic_cast<tChannel*>(strips[s]->Channel);
      ASSERT_NE(channel, nullptr);
      EXPECT_EQ(channel->ID(), 0x100 + (bay - 1) * 12 + int(s)) << "bay " << bay << " strip " << s + 1;
      EXPECT_EQ(strips[s]->Screen, bay);
      // Bound: the fader shows the channel's fader controller.
      EXPECT_NE(TChannelForm::BoundController(strips[s]->FaderMuteFrame->Fader),
                nullptr);
    }
    EXPECT_EQ(surface->BankButtons[0]->Caption(), bay == 1 ? "Ch 1-12" : "Ch 13-24");
  }
  ASSERT_NE(SurfaceFormOf(3), nullptr);
  EXPECT_NE(SurfaceFormOf(3)->ActiveBankForm, nullptr);

  if (windows) {
    for (int bay = 1; bay <= 3; ++bay)
      EXPECT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(SurfaceFormOf(bay)); }, 10000 * testsupport::kSlowFactor)) << "bay " << bay;
  }
  if (const char* shots = std::getenv("TARSINE_SCREENSHOTS"); shots && *shots)
    SurfaceFormOf(1)->SaveToPNG(std::string(shots) + "/surface1.png");
  EndConsoleProgram();
  if (windows) ui::CloseDisplay();
}

// Strips of the bays' banks that hold a channel, and how many of them
// have their screen.
std::pair<int, int> BankStrips() {
  int withChannel = 0, built = 0;
  for (int bay = 1; bay <= 3; ++bay) {
    if (!SurfaceFormOf(bay)) continue;
    for (int layer = 0; layer <= SurfaceLayoutSettings.HighestLayer; ++layer)
      for (int row = 1; row <= kLayoutSlots; ++row) {
        const tChannelBankRec* bank = ChannelBanks->Bank(ConsoleLayout.Section(bay).BankSlots[size_t(layer)][size_t(row - 1)]);
        if (!bank) continue;
        for (int s = 0; s < kBankStrips; ++s) {
          if (!bank->ChannelIDs[size_t(s)]) continue;
          ++withChannel;
          if (bank->ChannelForms[size_t(s)]) ++built;
        }
      }
  }
  return {withChannel, built};
}

TEST_F(OfflineRun, TheBanksNotOnViewGetTheirStripScreensInTheBackgroundUnderTheBuildingBox) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::pair<int, int> atEnd{0, 0};
  std::string box;
  for (const auto& r : form->Reports) ended |= r == "End Initialising";
  ASSERT_FALSE(ended) << "the start-up ends on the message loop";
  form->OnReport = [&](const std::string& text) {
    if (text != "End Initialising") return;
    ended = true;
    atEnd = BankStrips();
    if (ProgressForm) box = ProgressForm->MessageLabel->Caption();
  };
  ASSERT_TRUE(sys::RunUntil([&] { return ended; }, 20000 * testsupport::kSlowFactor)) << "the start-up never ended";
  EXPECT_EQ(box, "Building remaining screens");
  EXPECT_GT(atEnd.first, atEnd.second) << "only the banks on view were built at the end of the start-up";
  EXPECT_GT(atEnd.second, 0);
  ASSERT_TRUE(sys::RunUntil([] { return StripBuildCursor.Surface == 0; }, 20000 * testsupport::kSlowFactor)) << "the building never ended";
  const auto after = BankStrips();
  EXPECT_EQ(after.second, after.first) << "every strip that holds a channel has its screen";
  EXPECT_EQ(ProgressForm, nullptr) << "the box closed with the last bay";
  // The screens built in the background wait hidden behind the bank on view.
  tSurfaceForm* left = SurfaceFormOf(1);
  for (const auto& rows : left->BankForms)
    for (const auto* bankForm : rows)
      if (bankForm && bankForm != left->ActiveBankForm) {
        EXPECT_FALSE(bankForm->Visible());
      }
  EndConsoleProgram();
}

TEST_F(OfflineRun, TheBackstopOptionAndTheOptionKeyReachTheBaysStrips) {
  ASSERT_NO_FATAL_FAILURE(StartToTheEnd());
  const std::vector<TInputChannelForm*> strips = ShownInputStrips(SurfaceFormOf(1));
  ASSERT_FALSE(strips.empty());
  tVSlider32* fader = strips[0]->FaderMuteFrame->Fader;
  tController* level = TChannelForm::BoundController(fader);
  ASSERT_NE(level, nullptr);
  // The backstop switched on from the options: raw position 7, -60 dB on
  // the normal law, is now below the backstop and off.
  ASSERT_NE(CommandList, nullptr);
  CommandList->Execute(600, 45, 0, 1, false);
  fader->SetValue(7);
  fader->OnChange(fader);
  EXPECT_FLOAT_EQ(level->NextValue, -150);
  CommandList->Execute(600, 45, 0, 0, false);
  fader->SetValue(2);
  fader->OnChange(fader);
  EXPECT_FLOAT_EQ(level->NextValue, -90);
  // The bay's OPTION key latches its mode through the program's command.
  tSurfaceForm* bay = SurfaceFormOf(1);
  bay->OptionButton->Touch(2, 2);
  bay->OptionButton->Release();
  EXPECT_EQ(bay->OptionButton->Value(), 1);
  EXPECT_TRUE(ChannelFormHooks.OptionActive(1));
  EXPECT_FALSE(ChannelFormHooks.OptionActive(2));
  EndConsoleProgram();
}


// Disabling a surface control from the options reaches the bays at once:
// the joystick is let go and given back to the assigned strip, the mute keys are bound again under the new
// rule, and an input's setup screen with its width switch closes.
TEST_F(OfflineRun, DisablingSurfaceControlsReachesTheBays) {
  InstallChannelSetupForms();
  ASSERT_NO_FATAL_FAILURE(StartToTheEnd());
  const std::vector<TInputChannelForm*> strips = ShownInputStrips(SurfaceFormOf(1));
  ASSERT_FALSE(strips.empty());
  TInputChannelForm& strip = *strips[0];
  const int muteSwitch = 22 + strip.nStrip;
  tIndicator32* mute = strip.MainFaderFrame->MuteButton1;
  ASSERT_EQ(SurfaceAssignments[1].Switches[size_t(muteSwitch)], mute);

  tIndicator32* panner = strip.BussRoutingFrame->Panner;
  strip.AssignModules();
  ASSERT_EQ(SurfaceAssignments[1].Joystick, panner) << "the assigned input's panner is on the stick";
  CommandList->Execute(600, 60, 2, 1, false);
  EXPECT_EQ(SurfaceAssignments[1].Joystick, nullptr) << "the disabled joystick answers to nothing";
  strip.AssignModules();
  EXPECT_EQ(SurfaceAssignments[1].Joystick, nullptr) << "a strip assigned meanwhile leaves it free";
  CommandList->Execute(600, 60, 2, 0, false);
  EXPECT_EQ(SurfaceAssignments[1].Joystick, panner) << "given back, the assigned strip takes it again";

  AssignSurfaceSwitch(1, muteSwitch, nullptr);
  CommandList->Execute(600, 60, 3, 1, false);
  EXPECT_EQ(SurfaceAssignments[1].Switches[size_t(muteSwitch)], mute) << "the strips' mute keys are bound again";

  strip.DisplaySetupForm();
  ASSERT_NE(ScreenPanel(strip.Screen, tStripPanel::Setup), nullptr);
  CommandList->Execute(600, 60, 4, 1, false);
  EXPECT_NE(ScreenPanel(strip.Screen, tStripPanel::Setup), nullptr) << "only Mono/Stereo closes the setup screen";
  CommandList->Execute(600, 60, 5, 1, false);
  EXPECT_EQ(ScreenPanel(strip.Screen, tStripPanel::Setup), nullptr) << "the input's setup screen closes";
  EXPECT_EQ(ConsoleRec.DisableOptions & 0x3C, 0x38) << "the joystick given back, the others disabled";
  for (int bit = 2; bit <= 5; ++bit) CommandList->Execute(600, 60, bit, 0, false);
  EndConsoleProgram();
}

}  // namespace
