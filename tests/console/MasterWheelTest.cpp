// The master screen's mouse wheel: with the wheel as touch-turn, a notch
// is one step of the touch-turn label, up or down by the wheel's
// direction; without the option, or without a label target, the wheel is
// the framework's.
#include <gtest/gtest.h>

#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "core/lib/Log.h"
#include "support/TempDir.h"

namespace {

TEST(MasterWheel, ANotchIsOneStepOfTheTouchTurnLabel) {
  testsupport::TempDir dir;
  SetLogConsoleFolder([&] { return dir.path(); });
  std::vector<int> steps;
  bool label = true;
  {
    TMasterForm form;
    SurfaceLayerHooks.TurnTouchTurnLabel = [&](int step) {
      if (label) steps.push_back(step);
      return label;
    };
    int framework = 0;
    form.OnMouseWheel = [&](ui::TObject*, ui::TShiftState, int, int, int, bool& handled) {
      ++framework;
      handled = true;
    };
    IniSettings.MouseWheelTouchTurn = true;
    for (int delta : {ui::WHEEL_DELTA, 2 * ui::WHEEL_DELTA, -ui::WHEEL_DELTA}) form.MouseWheelInput(0, delta, 5, 5);
    EXPECT_EQ(steps, (std::vector<int>{1, 1, -1}));
    EXPECT_EQ(framework, 0);
    // No label target: the framework's wheel.
    label = false;
    form.MouseWheelInput(0, ui::WHEEL_DELTA, 5, 5);
    EXPECT_EQ(framework, 1);
    // The option off: the label stays.
    label = true;
    IniSettings.MouseWheelTouchTurn = false;
    form.MouseWheelInput(0, ui::WHEEL_DELTA, 5, 5);
    EXPECT_EQ(steps.size(), 3u);
    EXPECT_EQ(framework, 2);
  }
  IniSettings = tConsoleIniSettings();
  SurfaceLayerHooks.TurnTouchTurnLabel = nullptr;
  SetLogConsoleFolder(nullptr);
}

}  // namespace
