// The control-room strip of a console started as the program starts it,
// after the operator's "Reset Surfaces": the master section forgot its LEDs
// with the reset, and the strip's switches are lit again from its keys.
#include <gtest/gtest.h>

#include <cstddef>

#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "screens/strips/LowerMasterChannel.h"
#include "screens/strips/StripScreens.h"
#include "support/MasterFormWorld.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/Indicators32.h"

// A named namespace: the test files of this program share unity units.
namespace controlroomsurfaceresettest {

// The master section has not reported its type: it is taken for one.
constexpr uint16_t kControlRoomUnreportedSection = 255;

class ControlRoomSurfaceReset : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    SurfaceDeviceType[0] = kControlRoomUnreportedSection;
    // As the program starts: the master-section strips come with the
    // console, and the surface's LEDs follow their controls.
    InstallStripScreens();
    InstallSurfaceAssign();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_NE(ControlRoomForm, nullptr);
  }
  void TearDown() override {
    MasterFormWorld::TearDown();
    SurfaceDeviceType[0] = 0;
    ResetModelHooks();
  }
  // The LED of a master-section switch as the surface was last told.
  static bool SwitchLit(int Switch) {
    const tLEDMapEntry e = SwitchLEDEntry(PortSectionType(0), Switch);
    EXPECT_EQ(e.Kind, tLEDMapEntry::LED) << "switch " << Switch;
    return e.Kind == tLEDMapEntry::LED && ((SurfaceRecord(0)->LEDStates[size_t(e.Hi)] >> e.Lo) & 1) != 0;
  }
};

TEST_F(ControlRoomSurfaceReset, LightsTheControlRoomStripsSwitchesAgain) {
  TControlRoomForm* strip = ControlRoomForm;
  strip->HeadphoneMuteButton->Touch(1, 1);
  strip->HeadphoneMuteButton->Release();
  // The changes run through the controllers, then the main loop's service
  // shows them on the surface.
  ProcessQueuedInputs();
  while (form->ServiceChangedControllers()) {
  }
  ASSERT_EQ(strip->HeadphoneMuteButton->Value(), 1);
  ASSERT_TRUE(SwitchLit(TControlRoomForm::kHeadphoneMuteSwitch));
  // The surface forgot its LEDs; the reset tells it again.
  SurfaceRecord(0)->LEDStates = {};
  ASSERT_NE(CommandList->Find(101, 1), nullptr);
  CommandList->Execute(101, 1, 0, 0, false);
  EXPECT_TRUE(SwitchLit(TControlRoomForm::kHeadphoneMuteSwitch));
  EXPECT_FALSE(SwitchLit(TControlRoomForm::kEngineOfflineSwitch));
  // A strip gone with its session is not reached.
  CloseSession();
  EXPECT_EQ(ControlRoomForm, nullptr);
  CommandList->Execute(101, 1, 0, 0, false);
}

}  // namespace controlroomsurfaceresettest
