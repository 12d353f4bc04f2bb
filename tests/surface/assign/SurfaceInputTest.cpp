// What the surface sections' messages do: faders, touches, switches and
// rotaries reach the drawn controls bound to them (surface 3's on port 0),
// the strip screens owning them hear of it, held keys repeat, the
// touch-turn rotary edits its target and brightness reports get the
// console's settings back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/SurfaceOptions.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "platform/sys/Messages.h"
#include "screens/strips/ChannelForm.h"
#include "surface/assign/SurfaceBoards.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"

namespace {

using surfacetest::Bytes;

// A strip screen that notes the surface input it is told of.
class tNotedStrip : public TChannelForm {
public:
  explicit tNotedStrip(ui::TComponent* Owner) : TChannelForm(Owner) {}
  void WndProc(sys::TMessage& msg) override {
    if (msg.Msg == sys::UM_SURFACE_INPUT)
      Noted.push_back({uint32_t(msg.WParam), uint32_t(msg.LParam)});
    else
      TChannelForm::WndProc(msg);
  }
  std::vector<std::pair<uint32_t, uint32_t>> Noted;
};

std::string Msg(std::initializer_list<int> bytes) {
  std::string m;
  for (int b : bytes) m.push_back(char(uint8_t(b)));
  return m;
}

class SurfaceInput : public surfacetest::SurfaceBoards {
protected:
  void SetUp() override {
    SurfaceBoards::SetUp();
    EnsureCommandList();
    RegisterSurfaceOptionsCommands();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    Build(rec);
    // Each bay shows the first bank of its first layer.
    for (int s = 1; s <= 3; ++s) {
      ConsoleLayout.Section(s).CurrentLayer = 0;
      ConsoleLayout.Section(s).CurrentRows[0] = 1;
    }
  }
  void TearDown() override {
    for (int s = 1; s <= 3; ++s)
      if (tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(s) : nullptr) bank->ChannelForms = {};
    FreeCommandList();
    SurfaceBoards::TearDown();
  }
  tVSlider32* Slider(int Surface, int Fader) {
    auto* f = new tVSlider32(host.get());
    f->OnChange = [this](ui::TObject*) { ++changes; };
    SurfaceAssignments[size_t(Surface)].Faders[size_t(Fader)] = f;
    return f;
  }
  // Strip screens on strips 1 to 12 of a bay's current bank.
  std::vector<tNotedStrip*> Strips(int Surface) {
    std::vector<tNotedStrip*> strips;
    tChannelBankRec* bank = ChannelBanks->CurrentBank(Surface);
    if (!bank) {
      ADD_FAILURE() << "no bank on surface " << Surface;
      return strips;
    }
    for (int s = 0; s < kBankStrips; ++s) {
      strips.push_back(new tNotedStrip(host.get()));
      bank->ChannelForms[size_t(s)] = strips.back();
    }
    return strips;
  }
  int changes = 0;
};

TEST_F(SurfaceInput, FaderPositionsReachTheControlOfTheirSurface) {
  tVSlider32* centre = Slider(3, 3);
  tVSlider32* master = Slider(0, 12);
  tVSlider32* bay = Slider(2, 3);
  struct Case {
    int Port, Fader, Position;
    tVSlider32* Control;
    int Value;
  } cases[] = {
      {0, 3, 90, centre, 90},   // port 0's faders 0 to 11 are the centre bay's
      {0, 12, 70, master, 70},  // the master fader stays on the master section
      {2, 3, 1, bay, 0},        // a position of 1 is the bottom
      {2, 3, 200, bay, 200},
  };
  for (const Case& c : cases) {
    ProcessSurfaceMessage(c.Port, Msg({'2', c.Fader, c.Position}));
    EXPECT_EQ(c.Control->Value(), c.Value) << "port " << c.Port << " fader " << c.Fader;
  }
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(SurfaceAssignments[3].FaderPositionsSent[3], 90) << "the motor stays where the operator put it";
  EXPECT_TRUE(Drain(2).empty());
}

TEST_F(SurfaceInput, FaderInputIsHeldForTwentyTicksEvenFromATouchedFader) {
  tVSlider32* f = Slider(1, 0);
  ProcessSurfaceMessage(1, Msg({'3', 0, 1}));
  SuspendSurfaceFaderInput(1);
  for (int tick = 0; tick < 19; ++tick) CountDownFaderHolds();
  ProcessSurfaceMessage(1, Msg({'2', 0, 150}));
  EXPECT_EQ(f->Value(), 0);
  EXPECT_EQ(changes, 0);
  CountDownFaderHolds();
  ProcessSurfaceMessage(1, Msg({'2', 0, 150}));
  EXPECT_EQ(f->Value(), 150);
}

TEST_F(SurfaceInput, TheJoystickAxesMoveTheStickThroughAHold) {
  auto* stick = new tHSlider32(host.get());
  stick->SetValue(100);
  SurfaceAssignments[1].Joystick = stick;
  SuspendSurfaceFaderInput(1);
  ProcessSurfaceMessage(1, Msg({'2', 14, 100}));  // the stick passes over the value: picked up
  ProcessSurfaceMessage(1, Msg({'2', 14, 120}));
  EXPECT_EQ(stick->Value(), 120);
}

TEST_F(SurfaceInput, FaderTouchesTouchTheControlOnce) {
  tVSlider32* centre = Slider(3, 5);
  tVSlider32* master = Slider(0, 12);
  ProcessSurfaceMessage(0, Msg({'3', 5, 1}));
  ProcessSurfaceMessage(0, Msg({'3', 5, 1}));
  ProcessSurfaceMessage(0, Msg({'3', 12, 1}));
  EXPECT_EQ(centre->TouchCount, 1);
  EXPECT_EQ(master->TouchCount, 1);
  EXPECT_TRUE(SurfaceAssignments[3].FaderTouched(5));
  ProcessSurfaceMessage(0, Msg({'3', 5, 0}));
  EXPECT_EQ(centre->TouchCount, 0);
}

TEST_F(SurfaceInput, SwitchesTouchTheirControlAndTellTheStripOwningIt) {
  std::vector<tNotedStrip*> strips = Strips(1);
  auto* key = new tKXButton32(host.get());
  SurfaceAssignments[1].Switches[118] = key;  // row 0's switch of strip 3
  ProcessSurfaceMessage(1, Msg({'5', 118, 1}));
  ProcessSurfaceMessage(1, Msg({'5', 118, 1}));  // a repeated press is dropped
  EXPECT_EQ(key->TouchCount, 1);
  ProcessSurfaceMessage(1, Msg({'5', 118, 0}));
  EXPECT_EQ(key->TouchCount, 0);
  EXPECT_EQ(strips[2]->Noted, (std::vector<std::pair<uint32_t, uint32_t>>{{0x350076, 1}, {0x350076, 0}}));
}

TEST_F(SurfaceInput, StripSwitchesAreDroppedWhileTheConsoleDisablesThem) {
  auto* centreKey = new tKXButton32(host.get());
  SurfaceAssignments[3].Switches[23] = centreKey;
  ConsoleRec.DisableOptions = 1 << 6;
  ProcessSurfaceMessage(0, Msg({'5', 23, 1}));
  EXPECT_EQ(centreKey->TouchCount, 0);
  ConsoleRec.DisableOptions = 0;
  ProcessSurfaceMessage(0, Msg({'5', 23, 1}));
  EXPECT_EQ(centreKey->TouchCount, 1) << "port 0's switch 23 is the centre bay's";
}

TEST_F(SurfaceInput, RotariesStepTheirControlAndTellTheirStrip) {
  std::vector<tNotedStrip*> strips = Strips(2);
  auto* knob = new tVSlider32(host.get());
  knob->SetValue(250);
  knob->OnChange = [this](ui::TObject*) { ++changes; };
  SurfaceAssignments[2].Rotaries[13] = knob;  // row 1, strip 3
  ProcessSurfaceMessage(2, Msg({'7', 13, 10}));
  EXPECT_EQ(knob->Value(), 255);
  ProcessSurfaceMessage(2, Msg({'7', 13, 0xFB}));  // -5
  EXPECT_EQ(knob->Value(), 250);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(strips[2]->Noted, (std::vector<std::pair<uint32_t, uint32_t>>{{0x37000D, 255u << 16}, {0x37000D, 250u << 16}}));
}

TEST_F(SurfaceInput, AHeldKeyRepeatsAfterHalfASecondThenFasterThenEveryTick) {
  std::vector<tNotedStrip*> strips = Strips(1);
  ProcessSurfaceMessage(1, Msg({'5', 109, 1}));
  std::vector<int> repeats;
  for (int tick = 1; tick <= 14; ++tick) {
    const size_t before = strips[0]->Noted.size();
    ServiceHeldSwitches();
    if (strips[0]->Noted.size() > before) repeats.push_back(tick);
  }
  EXPECT_EQ(repeats, (std::vector<int>{5, 7, 9, 11, 12, 13, 14}));
  EXPECT_EQ(strips[0]->Noted.front(), (std::pair<uint32_t, uint32_t>{0x35006D, 1}));
  ProcessSurfaceMessage(1, Msg({'5', 109, 0}));
  const size_t after = strips[0]->Noted.size();
  ServiceHeldSwitches();
  EXPECT_EQ(strips[0]->Noted.size(), after) << "the release ends the repeat";
}

TEST_F(SurfaceInput, PreviousAndNextTogetherGoToTheSelectedStripOnly) {
  std::vector<tNotedStrip*> strips = Strips(1);
  ChannelBanks->CurrentBank(1)->AssignedStrip = 4;
  ProcessSurfaceMessage(1, Msg({'5', 66, 1}));
  EXPECT_EQ(strips[2]->Noted, (std::vector<std::pair<uint32_t, uint32_t>>{{0x350042, 1u << 16}}))
      << "previous strip: the strip before the selected one";
  ProcessSurfaceMessage(1, Msg({'5', 67, 1}));
  EXPECT_EQ(strips[3]->Noted, (std::vector<std::pair<uint32_t, uint32_t>>{{0x350043, 0}}));
  EXPECT_TRUE(strips[4]->Noted.empty());
}

TEST_F(SurfaceInput, TheTouchTurnRotaryStepsALabelByFours) {
  auto* label = new tKXLabel32(host.get());
  label->SetCurveMin(0);
  label->SetCurveMax(100);
  label->SetValue(50);
  SetTouchTurnControl(label, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) ProcessSurfaceMessage(0, Msg({'7', 0, 1}));
  EXPECT_EQ(label->Value(), 50);
  ProcessSurfaceMessage(0, Msg({'7', 0, 1}));
  EXPECT_EQ(label->Value(), 51);
  ProcessSurfaceMessage(0, Msg({'7', 0, 0xFB}));
  EXPECT_EQ(label->Value(), 50);
  EXPECT_EQ(Drain(0), (std::vector<Bytes>{{'4', 0, 5, 15, 15, 0}})) << "the ring lights while there is a target";
  label->SetEnabled(false);
  auto* other = new tKXLabel32(host.get());
  other->SetEnabled(false);
  SetTouchTurnControl(other, nullptr, nullptr);
  EXPECT_EQ(TouchTurnTarget(), label) << "a disabled target is refused";
}

TEST_F(SurfaceInput, ABrightnessReportEqualToTheSettingsRunsNothing) {
  ConsoleRec.BridgeLightBrightness = 160;
  ConsoleRec.TouchScreenBrightness = 48;
  ConsoleRec.BridgeScreenBrightness = 255;
  ProcessSurfaceMessage(4, Msg({'[', 10, 3, 15}));
  EXPECT_TRUE(Drain(4).empty());
  ProcessSurfaceMessage(4, Msg({'[', 9, 3, 1}));
  EXPECT_EQ(Drain(4), (std::vector<Bytes>{{'[', 0, 10}, {'[', 2, 15}}));
  // Only power and display sections report brightness.
  ProcessSurfaceMessage(1, Msg({'[', 0, 0, 0}));
  EXPECT_TRUE(Drain(4).empty());
}

TEST_F(SurfaceInput, TheMasterKeyTellsItsSectionWhileHeld) {
  ProcessSurfaceMessage(0, Msg({'5', 112, 1}));
  ProcessSurfaceMessage(0, Msg({'5', 112, 0}));
  EXPECT_EQ(Drain(0), (std::vector<Bytes>{{'9', 0}, {'4', 0, 8, 15}, {'9', 1}, {'4', 0, 8, 0}}));
}

TEST_F(SurfaceInput, ASectionsErrorTextIsLogged) {
  std::string logged;
  SetLogConsoleFolder([this] { return dir.path(); });
  ProcessSurfaceMessage(2, std::string{char(0x02)} + "fader 3 jammed");
  std::ifstream f(LogFileName());
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(text.find("Worksurface 2 ERROR: fader 3 jammed"), std::string::npos);
  SetLogConsoleFolder(nullptr);
}

}  // namespace
