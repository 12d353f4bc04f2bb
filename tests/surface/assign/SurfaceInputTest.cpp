// What the surface sections' messages do: faders, touches, switches and
// rotaries reach the drawn controls bound to them (surface 3's on port 0),
// the strip screens owning them hear of it, held keys repeat, the
// touch-turn rotary edits its target and brightness reports get the
// console's settings back.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/SurfaceOptions.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "platform/sys/Messages.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/meters/BridgeForms.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "surface/assign/SurfaceBoards.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/TouchForms.h"

namespace {

using surfacetest::Bytes;

// A strip screen that notes the surface input it is told of.
class tNotedStrip : public TChannelForm {
public:
  explicit tNotedStrip(ui::TComponent* Owner) : TChannelForm(Owner) {}
  // Surface input is recorded and goes no further, so the strip's own handling cannot change state
  // during a test; other messages keep the normal TChannelForm path.
  void WndProc(sys::TMessage& msg) override {
    if (msg.Msg == sys::UM_SURFACE_INPUT)
      Noted.push_back({uint32_t(msg.WParam), uint32_t(msg.LParam)});
    else
      TChannelForm::WndProc(msg);
  }
  // WParam then LParam, in arrival order. WParam carries the message letter in its high word and
  // the switch or rotary number in its low word: 0x350076 is '5' (0x35) with 118 (0x76).
  std::vector<std::pair<uint32_t, uint32_t>> Noted;
};

// Takes ints so that cases can mix letters, numbers and raw bytes such as 0xFB. Zero bytes survive
// too, because the string is built byte by byte and not from a C literal.
std::string Msg(std::initializer_list<int> bytes) {
  std::string m;
  for (int b : bytes) m.push_back(char(uint8_t(b)));
  return m;
}

// Adds a console with 12 inputs, the command list and bindable controls to the boards. Tests hand
// messages straight to ProcessSurfaceMessage as if a section had sent them, then look at the
// controls, the strips' notes, or the frames that Drain reads back from a port.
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
  // These are globals that outlive the fixture, so a test that stops early on a failed ASSERT
  // would otherwise leave its mode switched on for the next one.
  void TearDown() override {
    ScreenSwapFacility = ScreenSwapped = false;
    AllAuxBays = 0;
    ConsoleRec.Selected4AuxAssignment = 0;
    SetTouchTurnControl(nullptr, nullptr, nullptr);
    // The strip screens are created with host as owner, and the base TearDown destroys host. The
    // banks therefore have to drop their pointers first. A null ChannelBanks or a missing bank is
    // skipped.
    for (int s = 1; s <= 3; ++s)
      if (tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(s) : nullptr) bank->ChannelForms = {};
    FreeCommandList();
    SurfaceBoards::TearDown();
  }
  // Binds a new fader control where the input code looks it up. Surface is the index into
  // SurfaceAssignments, which is not always the port: port 0's fader 3 belongs to surface 3. Each
  // OnChange adds to the shared changes counter.
  tVSlider32* Slider(int Surface, int Fader) {
    auto* f = new tVSlider32(host.get());
    f->OnChange = [this](ui::TObject*) { ++changes; };
    SurfaceAssignments[size_t(Surface)].Faders[size_t(Fader)] = f;
    return f;
  }
  // Strip screens on strips 1 to 12 of a bay's current bank.
  std::vector<tNotedStrip*> Strips(int Surface) {
    // The result is indexed from zero, so strips[2] is strip 3. The screens are registered in the
    // current bank only, so a test that changed layer or bank afterwards would no longer reach
    // them.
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
  // The power section on port 4 answers an are-you-there as the link's
  // poll would have it do, and the console takes note of its role.
  bool PowerSectionReports() {
    if (!SendSurfaceMessage(kPowerPort, std::string{char(0x04)})) return false;
    const bool noted = sys::RunUntil(
        [] {
          // The port and text received are thrown away. The call is made for its side effect of
          // handling the reply, which sets SwitcherPort, and RunUntil repeats it until that
          // happens or the wait runs out.
          int port = 0;
          std::string reply;
          ReceiveSurfaceMessage(port, reply, 255);
          return SwitcherPort.load() == kPowerPort;
        },
        surfacetest::kWaitMs);
    // Without this the 0x04 frame would turn up in the test's next Drain of port 4 and break its
    // exact comparison.
    Drain(kPowerPort);  // the question itself
    return noted;
  }
  static constexpr int kPowerPort = 4;
  // Counts OnChange calls from Slider's controls and from any other control a test hooks up to it.
  int changes = 0;
};

// Each case sends one '2' message and checks the one control it should land on. The same fader
// number 3 is used on ports 0 and 2 to show that the port decides the surface.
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
  // One change per message, including the one that goes to the bottom.
  EXPECT_EQ(changes, 4);
  // The operator's position is stored as if it had been sent, under surface 3 and not port 0, so
  // the console sees no difference that would make it drive the motor.
  EXPECT_EQ(SurfaceAssignments[3].FaderPositionsSent[3], 90) << "the motor stays where the operator put it";
  // The bay on port 2 moved its own fader twice and must get no position echoed back.
  EXPECT_TRUE(Drain(2).empty());
}

// The fader is touched before the hold starts, so the test also shows that a touch does not lift
// the hold. After 19 ticks a position is still ignored; the twentieth lets the next one through.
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

// Number 14 in a bay's '2' message goes to Joystick and not to the Faders array. No
// CountDownFaderHolds call is made here, so the hold is still running when the stick moves from
// 100 to 120.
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
  // A repeated touch report must not raise TouchCount to 2, or the single release below would
  // leave the control touched.
  ProcessSurfaceMessage(0, Msg({'3', 5, 1}));
  ProcessSurfaceMessage(0, Msg({'3', 12, 1}));
  EXPECT_EQ(centre->TouchCount, 1);
  EXPECT_EQ(master->TouchCount, 1);
  // Port 0's fader 5 is tracked under surface 3, the same mapping that positions use.
  EXPECT_TRUE(SurfaceAssignments[3].FaderTouched(5));
  ProcessSurfaceMessage(0, Msg({'3', 5, 0}));
  EXPECT_EQ(centre->TouchCount, 0);
}

// A switch message has two effects: it touches the bound control and it posts a note to the strip
// screen of the strip it belongs to. Both are checked for press, repeat and release.
TEST_F(SurfaceInput, SwitchesTouchTheirControlAndTellTheStripOwningIt) {
  std::vector<tNotedStrip*> strips = Strips(1);
  auto* key = new tKXButton32(host.get());
  SurfaceAssignments[1].Switches[118] = key;  // row 0's switch of strip 3
  ProcessSurfaceMessage(1, Msg({'5', 118, 1}));
  ProcessSurfaceMessage(1, Msg({'5', 118, 1}));  // a repeated press is dropped
  EXPECT_EQ(key->TouchCount, 1);
  ProcessSurfaceMessage(1, Msg({'5', 118, 0}));
  EXPECT_EQ(key->TouchCount, 0);
  // Two notes for three messages: the repeated press leaves no trace. LParam is 1 for the press
  // and 0 for the release.
  EXPECT_EQ(strips[2]->Noted, (std::vector<std::pair<uint32_t, uint32_t>>{{0x350076, 1}, {0x350076, 0}}));
}

TEST_F(SurfaceInput, StripSwitchesAreDroppedWhileTheConsoleDisablesThem) {
  auto* centreKey = new tKXButton32(host.get());
  SurfaceAssignments[3].Switches[23] = centreKey;
  // Bit 6, value 64, is the one that blocks the strip switches.
  ConsoleRec.DisableOptions = 1 << 6;
  ProcessSurfaceMessage(0, Msg({'5', 23, 1}));
  EXPECT_EQ(centreKey->TouchCount, 0);
  ConsoleRec.DisableOptions = 0;
  // There was no release since the blocked press. This press still counts, so a blocked press is
  // not remembered as held; if it were, this one would be dropped as a repeat.
  ProcessSurfaceMessage(0, Msg({'5', 23, 1}));
  EXPECT_EQ(centreKey->TouchCount, 1) << "port 0's switch 23 is the centre bay's";
}

TEST_F(SurfaceInput, RotariesStepTheirControlAndTellTheirStrip) {
  std::vector<tNotedStrip*> strips = Strips(2);
  auto* knob = new tVSlider32(host.get());
  knob->SetValue(250);
  knob->OnChange = [this](ui::TObject*) { ++changes; };
  SurfaceAssignments[2].Rotaries[13] = knob;  // row 1, strip 3
  // 250 + 10 would be 260, which is held to the slider's top of 255.
  ProcessSurfaceMessage(2, Msg({'7', 13, 10}));
  EXPECT_EQ(knob->Value(), 255);
  // Steps are signed bytes: 0xFB is 251, or 251 - 256 = -5. It counts from the clamped 255, giving
  // 250.
  ProcessSurfaceMessage(2, Msg({'7', 13, 0xFB}));  // -5
  EXPECT_EQ(knob->Value(), 250);
  EXPECT_EQ(changes, 2);
  // The high word of LParam is the control's value after the step, not the step itself, so the
  // first note says 255 and not 10.
  EXPECT_EQ(strips[2]->Noted, (std::vector<std::pair<uint32_t, uint32_t>>{{0x37000D, 255u << 16}, {0x37000D, 250u << 16}}));
}

// The first repeat comes on tick 5, the next three are two ticks apart (7, 9, 11), and from then
// on there is one on each tick. Each ServiceHeldSwitches call is one tick.
TEST_F(SurfaceInput, AHeldKeyRepeatsAfterHalfASecondThenFasterThenEveryTick) {
  std::vector<tNotedStrip*> strips = Strips(1);
  ProcessSurfaceMessage(1, Msg({'5', 109, 1}));
  std::vector<int> repeats;
  for (int tick = 1; tick <= 14; ++tick) {
    // The press itself has already been noted, so a repeat is recognised by growth during this
    // tick and not by the total.
    const size_t before = strips[0]->Noted.size();
    ServiceHeldSwitches();
    if (strips[0]->Noted.size() > before) repeats.push_back(tick);
  }
  EXPECT_EQ(repeats, (std::vector<int>{5, 7, 9, 11, 12, 13, 14}));
  // 0x6D is 109. The first note is the press, delivered at once and not by the repeat service.
  EXPECT_EQ(strips[0]->Noted.front(), (std::pair<uint32_t, uint32_t>{0x35006D, 1}));
  ProcessSurfaceMessage(1, Msg({'5', 109, 0}));
  const size_t after = strips[0]->Noted.size();
  ServiceHeldSwitches();
  EXPECT_EQ(strips[0]->Noted.size(), after) << "the release ends the repeat";
}

// AssignedStrip counts from 1, so strip 4 is strips[3]. Switch 66 alone goes to strip 3. When 67
// is pressed while 66 is still down, the selected strip itself gets the note, with LParam 0, and
// strip 5 gets nothing.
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

// The bridge style key of a bay flips the current layer between its full
// forms and the small forms of all six rows, on that bay's bridge alone.
TEST_F(SurfaceInput, TheBridgeStyleKeyTogglesTheCurrentLayerBetweenFullAndSmallForms) {
  // The position checks depend on this value: a full form sits at 15 and the small form of row 1
  // at 15 + 1.
  MeterBridgeTop = 15;
  for (int s = 1; s <= 2; ++s) BridgeForms[size_t(s)] = new TBridgeForm(nullptr, s);
  for (int s = 1; s <= 2; ++s) BridgeForms[size_t(s)]->RebuildMeterForms();
  // The release matters: without it the second press would be dropped as a repeat and the layer
  // would stay on small forms.
  const auto press = [](int Surface) {
    ProcessSurfaceMessage(Surface, Msg({'5', 115, 1}));
    ProcessSurfaceMessage(Surface, Msg({'5', 115, 0}));
  };
  press(1);
  // The whole array is compared, so a flip that spilled over to another layer would fail as well.
  EXPECT_EQ(ConsoleLayout.Section(1).LayerBridgeFlip, (std::array<uint8_t, 7>{1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ConsoleLayout.Section(2).LayerBridgeFlip[0], 0) << "the other bay's bridge flipped";
  TBridgeChannelForm* small = BridgeForms[1]->Cell(0, 1, 1);
  ASSERT_NE(small, nullptr);
  EXPECT_NE(dynamic_cast<TBridgeSmallForm*>(small), nullptr);
  EXPECT_TRUE(small->Visible());
  EXPECT_EQ(small->Top(), 15 + 1);
  // A dynamic_cast of null also gives null, so the next check would pass on a missing cell without
  // this.
  ASSERT_NE(BridgeForms[2]->Cell(0, 1, 1), nullptr);
  EXPECT_EQ(dynamic_cast<TBridgeSmallForm*>(BridgeForms[2]->Cell(0, 1, 1)), nullptr);
  // Pressed again, the layer is full again.
  press(1);
  EXPECT_EQ(ConsoleLayout.Section(1).LayerBridgeFlip[0], 0);
  // The cell is fetched again because the style change puts a different form there; the pointer in
  // small must not be used after the second press.
  TBridgeChannelForm* full = BridgeForms[1]->Cell(0, 1, 1);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(dynamic_cast<TBridgeSmallForm*>(full), nullptr);
  EXPECT_TRUE(full->Visible());
  EXPECT_EQ(full->Top(), 15);
  // The bridge forms were made without an owner, so destroying host would not free them.
  FreeMeterBridges();
}

// Rotary steps add up until they make four. Three single steps leave 50 as it is, the fourth gives
// 51, and -5 holds one whole four, which takes it back to 50.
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
  // One frame for the whole test so far: the ring is set when the target is chosen and is not sent
  // again as the value changes.
  EXPECT_EQ(Drain(0), (std::vector<Bytes>{{'4', 0, 5, 15, 15, 0}})) << "the ring lights while there is a target";
  // Disabling the label after it became the target does not remove it. The check applies when a
  // new target is offered, and a refusal keeps the old one.
  label->SetEnabled(false);
  auto* other = new tKXLabel32(host.get());
  other->SetEnabled(false);
  SetTouchTurnControl(other, nullptr, nullptr);
  EXPECT_EQ(TouchTurnTarget(), label) << "a disabled target is refused";
}

TEST_F(SurfaceInput, ABrightnessReportEqualToTheSettingsRunsNothing) {
  ASSERT_TRUE(PowerSectionReports());
  // Settings run to 255 while the boards use levels 0 to 15, one level per 16: 160 is 10, 48 is 3
  // and 255 is 15. The report lists them in the order of these three lines.
  ConsoleRec.BridgeLightBrightness = 160;
  ConsoleRec.TouchScreenBrightness = 48;
  ConsoleRec.BridgeScreenBrightness = 255;
  ProcessSurfaceMessage(4, Msg({'[', 10, 3, 15}));
  EXPECT_TRUE(Drain(4).empty());
  // Each level is compared on its own. 9 differs from 10 and 1 differs from 15, so levels 0 and 2
  // are sent again, while the matching 3 in the middle is left alone.
  ProcessSurfaceMessage(4, Msg({'[', 9, 3, 1}));
  EXPECT_EQ(Drain(4), (std::vector<Bytes>{{'[', 0, 10}, {'[', 2, 15}}));
  // Only power and display sections report brightness.
  ProcessSurfaceMessage(1, Msg({'[', 0, 0, 0}));
  EXPECT_TRUE(Drain(4).empty());
}

// The second argument picks the option and the fourth is its value. Options 1, 2 and 3 go out as
// level numbers 0, 2 and 1, so the order on the wire is not the option order.
TEST_F(SurfaceInput, TheBrightnessAndFaderTouchOptionsReachTheBoardsByteExact) {
  // Brightness goes to port 4 only after this report; without it the frames would be on port 0.
  ASSERT_TRUE(PowerSectionReports());
  DrainAll();
  CommandList->Execute(600, 1, 0, 300, false);  // held to 255: level 15
  CommandList->Execute(600, 2, 0, 0, false);    // held to 1: level 0
  // 100 / 16 is 6 after rounding down.
  CommandList->Execute(600, 3, 0, 100, false);
  EXPECT_EQ(Drain(4), (std::vector<Bytes>{{'[', 0, 15}, {'[', 2, 0}, {'[', 1, 6}}));
  CommandList->Execute(600, 7, 0, 0, false);
  CommandList->Execute(600, 7, 0, -1, false);
  // Every bay's board and the master section's; not the power section.
  for (int port = 0; port <= 3; ++port)
    EXPECT_EQ(Drain(port), (std::vector<Bytes>{{'8', 0}, {'8', 1}})) << "port " << port;
  EXPECT_TRUE(Drain(4).empty());
  EXPECT_TRUE(IniSettings.FaderTouchGate);
}

// The levels go to the power section that has reported, and to port 0
// until one has; never to both, nor to the other sections.
TEST_F(SurfaceInput, BrightnessGoesToPortZeroUntilAPowerSectionHasReported) {
  // Clears what the set-up sent, so that the comparisons below see nothing but the frames of these
  // commands.
  DrainAll();
  CommandList->Execute(600, 1, 0, 64, false);
  CommandList->Execute(600, 3, 0, 255, false);
  // 64 / 16 is 4, and 255 / 16 rounds down to 15.
  EXPECT_EQ(Drain(0), (std::vector<Bytes>{{'[', 0, 4}, {'[', 1, 15}}));
  for (int port = 1; port <= kPowerPort; ++port) EXPECT_TRUE(Drain(port).empty()) << "port " << port;

  ASSERT_TRUE(PowerSectionReports());
  DrainAll();
  // 200 / 16 rounds down to 12. The loop after it shows that port 0 no longer gets a copy.
  CommandList->Execute(600, 2, 0, 200, false);
  EXPECT_EQ(Drain(kPowerPort), (std::vector<Bytes>{{'[', 2, 12}}));
  for (int port = 0; port < kPowerPort; ++port) EXPECT_TRUE(Drain(port).empty()) << "port " << port;
}

TEST_F(SurfaceInput, TheMasterKeyTellsItsSectionWhileHeld) {
  ProcessSurfaceMessage(0, Msg({'5', 112, 1}));
  ProcessSurfaceMessage(0, Msg({'5', 112, 0}));
  // The '9' message carries 0 for the press and 1 for the release, the reverse of the switch
  // state. The '4' message that follows each one ends in 15 while held and 0 after.
  EXPECT_EQ(Drain(0), (std::vector<Bytes>{{'9', 0}, {'4', 0, 8, 15}, {'9', 1}, {'4', 0, 8, 0}}));
}

TEST_F(SurfaceInput, ASectionsErrorTextIsLogged) {
  std::string logged;
  // Sends the log into the test's own temporary folder, so the search below finds only text from
  // this test.
  SetLogConsoleFolder([this] { return dir.path(); });
  // The lead byte is joined on separately because a literal "\x02fader" would take the f, a, d and
  // e as further hex digits.
  ProcessSurfaceMessage(2, std::string{char(0x02)} + "fader 3 jammed");
  std::ifstream f(LogFileName());
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(text.find("Worksurface 2 ERROR: fader 3 jammed"), std::string::npos);
  // The callback captures this fixture, so it has to be removed before the fixture goes away.
  SetLogConsoleFolder(nullptr);
}

// The master screen's form, which passes the scroll keys on to a panel
// that takes them (here: while Takes is set).
class tNotedScreen : public ui::TForm {
public:
  tNotedScreen() : ui::TForm(nullptr) {}
  void WndProc(sys::TMessage& msg) override {
    if (msg.Msg != sys::UM_SURFACE_INPUT) return ui::TForm::WndProc(msg);
    Noted.push_back({uint32_t(msg.WParam), uint32_t(msg.LParam)});
    // The result is how the sender learns whether a panel took the key; 0 lets it go on to the
    // strips.
    msg.Result = Takes ? 1 : 0;
  }
  std::vector<std::pair<uint32_t, uint32_t>> Noted;
  bool Takes = false;
};

// The screen is asked first in both rounds and hears press and release alike. Its answer decides
// whether the centre strips hear anything.
TEST_F(SurfaceInput, TheMasterSectionsScrollKeysGoToTheMasterScreensPanelBeforeTheCentreBaysStrips) {
  std::vector<tNotedStrip*> centre = Strips(3);
  auto screen = std::make_unique<tNotedScreen>();
  ui::TCustomForm* const saved = ScreenForms[0];
  ScreenForms[0] = screen.get();
  CentreFollow = {3, true};
  const uint32_t scroll = 0x35u << 16 | 110;
  for (bool takes : {true, false}) {
    screen->Takes = takes;
    screen->Noted.clear();
    centre[0]->Noted.clear();
    ProcessSurfaceMessage(0, Msg({'5', 110, 1}));
    ProcessSurfaceMessage(0, Msg({'5', 110, 0}));
    EXPECT_EQ(screen->Noted, (std::vector<std::pair<uint32_t, uint32_t>>{{scroll, 1u << 16}, {scroll, 0}}));
    // One note and not two: the strips get the press, while the release is not passed on.
    EXPECT_EQ(centre[0]->Noted.size(), takes ? 0u : 1u)
        << (takes ? "a panel took them" : "no panel took them: the strips the centre carries scroll");
  }
  CentreFollow = {};
  // The screen is destroyed when the test ends, so the global must not keep pointing at it.
  ScreenForms[0] = saved;
}

TEST_F(SurfaceInput, InAllAuxModeTheSendScrollKeysScrollEveryBay) {
  // The empty first entry lets the index match the surface number, 1 to 3.
  std::vector<std::vector<tNotedStrip*>> bays{{}, Strips(1), Strips(2), Strips(3)};
  const uint32_t scroll = 0x35u << 16 | 110;
  for (bool allAux : {false, true}) {
    // The mode is given as a bit for bay 1, the bay whose key is pressed, yet the scroll then
    // reaches bays 2 and 3 too.
    AllAuxBays = allAux ? uint8_t(1u << 1) : 0;
    for (int b = 1; b <= 3; ++b)
      for (tNotedStrip* s : bays[size_t(b)]) s->Noted.clear();
    ProcessSurfaceMessage(1, Msg({'5', 110, 1}));
    ProcessSurfaceMessage(1, Msg({'5', 110, 0}));
    for (int b = 1; b <= 3; ++b) {
      const bool reached = b == 1 || allAux;
      for (tNotedStrip* s : bays[size_t(b)]) {
        // An ASSERT, because Noted[0] is read just below. The single note is the press; the
        // release adds none.
        ASSERT_EQ(s->Noted.size(), reached ? 1u : 0u) << "bay " << b << (allAux ? " in all-aux mode" : "");
        if (reached) {
          EXPECT_EQ(s->Noted[0], std::make_pair(scroll, 1u));
        }
      }
    }
  }
  AllAuxBays = 0;
}

// The cases run in order on the same state and are not independent: the target stays at 103 after
// the first, and the key stays at one touch because switch 63 is never released.
TEST_F(SurfaceInput, WhileTheLeftScreenIsSwappedItsEncodersWorkTouchTurnOrEndTheSwap) {
  auto* target = new tVSlider32(host.get());
  target->SetValue(100);
  SetTouchTurnControl(target, nullptr, nullptr);
  auto* key = new tKXButton32(host.get());
  auto* own = new tVSlider32(host.get());  // a bay control that stays bound
  own->SetValue(10);
  SurfaceAssignments[1].Rotaries[30] = own;
  ScreenSwapFacility = true;
  // Bit 7 is what makes the swapped bay's encoders work touch-turn; the end of the test runs the
  // same swap without it.
  ConsoleRec.Selected4AuxAssignment = 0x80;
  ScreenSwapped = false;
  ToggleScreenSwap();
  ASSERT_TRUE(ScreenSwapped);
  SetTouchTurnControl(target, key, nullptr);
  DrainAll();
  struct Case {
    const char* what;
    std::initializer_list<int> message;
    int target, key;  // the touch-turn target's value and key touches after it
    // Whether the swap is still on after the message. A strip's key leaves it running, whereas
    // encoder 30 ends it.
    bool swapped;
  };
  const Case cases[] = {
      {"rotary 71 turns the target", {'7', 71, 3}, 103, 0, true},
      {"rotary 65 is dropped", {'7', 65, 3}, 103, 0, true},
      {"switch 63 is the touch-turn key", {'5', 63, 1}, 103, 1, true},
      {"switch 61 is dropped", {'5', 61, 1}, 103, 1, true},
      {"a strip's key leaves the swap", {'5', 5, 1}, 103, 1, true},
      {"another encoder ends it", {'7', 30, 1}, 103, 1, false},
  };
  for (const Case& c : cases) {
    ProcessSurfaceMessage(1, Msg(c.message));
    EXPECT_EQ(target->Value(), c.target) << c.what;
    EXPECT_EQ(key->TouchCount, c.key) << c.what;
    EXPECT_EQ(ScreenSwapped, c.swapped) << c.what;
  }
  EXPECT_EQ(own->Value(), 11) << "the message that ended the swap still reaches its control";
  // Without bit 7 every such message ends the swap and goes on.
  ConsoleRec.Selected4AuxAssignment = 0;
  ToggleScreenSwap();
  ProcessSurfaceMessage(1, Msg({'7', 71, 1}));
  EXPECT_FALSE(ScreenSwapped);
  // Without the bit, rotary 71 is an ordinary bay encoder again, so its step does not reach the
  // touch-turn target.
  EXPECT_EQ(target->Value(), 103);
  ScreenSwapFacility = false;
  SetTouchTurnControl(nullptr, nullptr, nullptr);
}

TEST_F(SurfaceInput, SwappingLendsTheLeftBaysTouchTurnSectionAndItsRing) {
  auto* target = new tVSlider32(host.get());
  SetTouchTurnControl(target, nullptr, nullptr);
  // Controls are bound here first so that the null checks after the swap prove the swap took them
  // out.
  for (int sw : {60, 63}) SurfaceAssignments[1].Switches[size_t(sw)] = new tKXButton32(host.get());
  SurfaceAssignments[1].Rotaries[71] = new tVSlider32(host.get());
  ScreenSwapFacility = true;
  ConsoleRec.Selected4AuxAssignment = 0x80;
  ScreenSwapped = false;
  // Choosing the target lit the master section's ring, so that frame has to be cleared before the
  // swap for the empty check on port 0 to mean anything.
  DrainAll();
  ToggleScreenSwap();
  EXPECT_EQ(SurfaceAssignments[1].Switches[60], nullptr);
  EXPECT_EQ(SurfaceAssignments[1].Switches[63], nullptr);
  EXPECT_EQ(SurfaceAssignments[1].Rotaries[71], nullptr);
  // The ring goes to the bay's encoder 71 (a ring of its own on sections
  // that have one), no longer to the master section's.
  EXPECT_TRUE(Drain(0).empty()) << "the master section's ring is not driven";
  ToggleScreenSwap();
  ScreenSwapFacility = false;
  ConsoleRec.Selected4AuxAssignment = 0;
  SetTouchTurnControl(nullptr, nullptr, nullptr);
}

}  // namespace
