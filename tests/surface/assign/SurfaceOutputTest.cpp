// What the console sends the surface sections when controls are bound to
// faders, switches and rotaries: byte for byte, only on change, through the
// LED maps of the section types, surface 3's output on port 0.
#include <gtest/gtest.h>

#include "core/model/ConsoleRec.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/modules/FaderModule.h"
#include "surface/assign/SurfaceBoards.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

using surfacetest::Bytes;

// Each test binds controls or calls an output function, then takes what went out with Drain(port)
// and compares it with whole messages. A message starts with a command character; the bytes after
// it address a fader, LED or LCD key and carry its values. Because Drain empties the port, a test
// that wants only later output drains once and drops the result. Port and surface numbers are not
// always equal, so a test must drain the port on which the output is expected.
class SurfaceOutput : public surfacetest::SurfaceBoards {
protected:
  tVSlider32* Fader(int Value) {
    auto* f = new tVSlider32(host.get());
    f->SetValue(Value);
    return f;
  }
  tKXButton32* Button(int Value) {
    auto* b = new tKXButton32(host.get());
    // The maximum is set before the value, so that 1 is already in range when it arrives.
    b->SetCurveMax(1);
    b->SetValue(Value);
    return b;
  }
};

TEST_F(SurfaceOutput, AFaderPositionGoesOutOnceUntilThePositionsAreInvalidated) {
  tVSlider32* f = Fader(100);
  AssignSurfaceFader(1, 4, 127, f);
  // '2' carries the fader's position and '>' its detent, each after the fader number: position 100
  // and detent 127 for fader 4.
  EXPECT_EQ(Drain(1), (std::vector<Bytes>{{'2', 4, 100}, {'>', 4, 127}}));
  AssignSurfaceFader(1, 4, 127, f);
  EXPECT_TRUE(Drain(1).empty()) << "the same position and detent again send nothing";
  InvalidateFaderPositions(1, 11);
  AssignSurfaceFader(1, 4, 127, f);
  EXPECT_EQ(Drain(1), (std::vector<Bytes>{{'2', 4, 100}, {'>', 4, 127}}));
  // A touched fader keeps its position through the invalidation.
  ProcessSurfaceMessage(1, std::string{'3', 4, 1});
  InvalidateFaderPositions(1, 11);
  AssignSurfaceFader(1, 4, 127, f);
  // Touch holds back only the position; the detent is forgotten by the invalidation like before
  // and goes out again.
  EXPECT_EQ(Drain(1), (std::vector<Bytes>{{'>', 4, 127}}));
}

TEST_F(SurfaceOutput, AFaderStartFaderIsNeverSentBelowItsStartLevel) {
  // A fader module's fader on an input channel, with the backstop on.
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  Build(rec);
  TheConsole->CreateModules();
  ConsoleRec.MiscOptions |= 1u << 15;
  // The first argument, 6, is the start level that comes back in the messages below.
  SetFaderStartSettings(6, 3, 3, 1);
  tChannel* ch = TheConsole->FindChannelID(0x0100);
  ASSERT_NE(ch, nullptr);
  auto* fm = dynamic_cast<tFaderModule*>(ch->FaderModule);
  ASSERT_NE(fm, nullptr);
  tVSlider32* f = Fader(2);
  // The assignment reaches the controller through the slider's Tag, so the Tag must be set before
  // AssignSurfaceFader runs.
  f->Tag = reinterpret_cast<intptr_t>(fm->FaderControl);
  AssignSurfaceFader(2, 0, 0, f);
  // The backstop ('=') goes out ahead of the position. The slider stands at 2, below the start
  // level of 6, so 6 is sent in its place.
  EXPECT_EQ(Drain(2), (std::vector<Bytes>{{'=', 0, 6}, {'2', 0, 6}, {'>', 0, 0}}));
  EXPECT_TRUE(fm->FaderControl->Tallys.HasHardwareType('2'));
  AssignSurfaceFader(2, 0, 0, nullptr);
  EXPECT_FALSE(fm->FaderControl->Tallys.HasHardwareType('2')) << "the fader lets go of the controller's tally";
  SetFaderStartSettings(6, 3, 3, 1);
}

TEST_F(SurfaceOutput, TheCentreBaysFadersAndLEDsAreOnPortZeroAndItsRingsOnPortThree) {
  AssignSurfaceFader(3, 5, 0, Fader(40));
  AssignSurfaceSwitch(3, 23, Button(1));
  auto* rotary = new tRotary32(host.get());
  rotary->SetColor(0x00FF8000);  // blue 0xFF, green 0x80, red 0
  AssignSurfaceRotary(3, 12, rotary);
  EXPECT_EQ(Drain(0), (std::vector<Bytes>{{'2', 5, 40}, {'>', 5, 0}, {'4', 12, 0, 15}}));
  // The ring's values follow in the order red, green, blue, reduced to 0 to 15: 0 stays 0, 0x80
  // becomes 8 and 0xFF becomes 15.
  EXPECT_EQ(Drain(3), (std::vector<Bytes>{{'4', 1, 3, 0, 8, 15}}));
}

TEST_F(SurfaceOutput, SwitchLEDsFollowTheMapOfTheirPortsSectionType) {
  struct Case {
    int Surface, Switch, Port;
    std::vector<Bytes> Sent;
  } cases[] = {
      // The master section's switches above 135 are on port 1's map.
      {0, 140, 1, {{'4', 7, 3, 15}}},
      {0, 39, 0, {{'4', 12, 13, 15}}},
      {1, 44, 1, {{'4', 8, 15, 15}}},
      {1, 105, 1, {{'5', 19, 0}}},  // an LCD key's colour stands for the LED
      {1, 58, 1, {}},               // no LED
  };
  for (const Case& c : cases) {
    // The LED message is '4', two address bytes and a brightness, while an LCD key gets '5', its
    // number and a colour.
    SetSwitchLED(c.Surface, c.Switch, true);
    EXPECT_EQ(Drain(c.Port), c.Sent) << "surface " << c.Surface << " switch " << c.Switch;
  }
  // A macro section: switch 14 sets LCD key 14's colour.
  SurfaceDeviceType[4] = 133;
  // The colour sent for a lit LCD key is taken from LCDColourOn, so a value other than 0 shows
  // that the right key's entry was read.
  SurfaceAssignments[4].LCDColourOn[14] = 9;
  SetSwitchLED(4, 14, true);
  SetSwitchLED(4, 138, true);
  EXPECT_EQ(Drain(4), (std::vector<Bytes>{{'5', 14, 9}, {'4', 0, 1, 15}}));
}

TEST_F(SurfaceOutput, TheLEDMapsReadUnreportedAndOlderSectionTypes) {
  // 255 stands for a section that has not reported its type; the port then decides which map is
  // used, 40 on port 0 and 41 on port 2.
  SurfaceDeviceType[0] = 255;
  SurfaceDeviceType[2] = 255;
  EXPECT_EQ(PortSectionType(0), 40);
  EXPECT_EQ(PortSectionType(2), 41);
  SurfaceDeviceType[2] = 25;
  // Types 25 and 27 share the maps of 9 and 8, so a lookup has to go through PortSectionType and
  // not use the raw device type.
  EXPECT_EQ(PortSectionType(2), 9);
  SurfaceDeviceType[2] = 27;
  EXPECT_EQ(PortSectionType(2), 8);
  EXPECT_EQ(SwitchLEDEntry(8, 23).Kind, tLEDMapEntry::None);
  const tLEDMapEntry e = SwitchLEDEntry(41, 83);
  EXPECT_EQ(e.Kind, tLEDMapEntry::LED);
  EXPECT_EQ(e.Hi, 5);
  EXPECT_EQ(e.Lo, 0);
}

TEST_F(SurfaceOutput, ARotaryRingShowsItsColourByTheBrightness) {
  auto* rotary = new tRotary32(host.get());
  rotary->SetColor(0x00FFFFFF);
  AssignSurfaceRotary(0, 0, rotary);  // the master section's only ring
  AssignSurfaceRotary(0, 5, rotary);  // no ring
  EXPECT_EQ(Drain(0), (std::vector<Bytes>{{'4', 0, 5, 15, 15, 15}}));
  AssignSurfaceSwitch(0, 39, Button(1));
  // Drops the message that lit switch 39's LED, leaving only what the brightness change sends.
  Drain(0);
  SetLEDBrightness(0);
  EXPECT_EQ(Drain(0), (std::vector<Bytes>{{'4', 0, 5, 0, 0, 0}, {'4', 12, 13, 0}, {'4', 0, 5, 0, 0, 0}}))
      << "every lit LED and ring goes dark, the touch-turn ring last";
  // Brightness scales what is sent, not what is stored. If the mirror were cleared too, raising
  // the brightness again could not bring the LED back.
  EXPECT_NE(SurfaceAssignments[0].LEDStates[12], 0) << "the LEDs stay lit in the mirror";
  SetLEDBrightness(15);
  EXPECT_EQ(Drain(0), (std::vector<Bytes>{{'4', 0, 5, 15, 15, 15}, {'4', 12, 13, 15}, {'4', 0, 5, 0, 0, 0}}));
}

TEST_F(SurfaceOutput, ARotarySharedWithATouchTurnRotaryKeepsItsTouchTurnGlyph) {
  auto* rotary = new tRotary32(host.get());
  rotary->SetNumGlyphs(3);  // free, on a rotary, on the touch-turn rotary
  AssignSurfaceRotary(1, 65, rotary);
  // Slot 65 is the touch-turn rotary. While the control is also on an ordinary slot, that slot's
  // glyph 1 wins; glyph 2 returns when slot 12 is released, and glyph 0 only when both are.
  AssignSurfaceRotary(1, 12, rotary);
  EXPECT_EQ(rotary->GlyphIndex(), 1);
  AssignSurfaceRotary(1, 12, nullptr);
  EXPECT_EQ(rotary->GlyphIndex(), 2);
  AssignSurfaceRotary(1, 65, nullptr);
  EXPECT_EQ(rotary->GlyphIndex(), 0);
}

TEST_F(SurfaceOutput, ClearingASurfaceResetsItsFadersLEDsAndLCDKeys) {
  AssignSurfaceFader(2, 3, 0, Fader(50));
  Drain(2);
  ClearSurfaceAssignments(2);
  const std::vector<Bytes> sent = Drain(2);
  std::vector<Bytes> expected;
  for (uint8_t f = 0; f <= 13; ++f) expected.push_back({'=', f, 0});
  // The LEDs are cleared in 32 messages of 19 bytes: the command, two address bytes and 16 zeros,
  // one for each LED of the row.
  for (uint8_t hi = 0; hi < 32; ++hi) {
    Bytes m{'4', hi, 0};
    m.resize(19, 0);
    expected.push_back(m);
  }
  for (uint8_t k = 0; k < 24; ++k) {
    expected.push_back({'6', k});
    expected.push_back({'5', k, 0});
  }
  // The whole list is compared, so the order counts as well: 14 backstops, 32 LED rows, then a '6'
  // and '5' pair for each of 24 keys, 94 messages in all.
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(SurfaceAssignments[2].Faders[3], nullptr);
  // -1 matches no real position, so the next fader assigned here has its position sent whatever it
  // is.
  EXPECT_EQ(SurfaceAssignments[2].FaderPositionsSent[3], -1);
}

TEST_F(SurfaceOutput, ADestroyedControlLeavesEverySlotThatHeldIt) {
  tKXButton32* b = Button(0);
  AssignSurfaceSwitch(1, 44, b);
  AssignSurfaceSwitch(3, 47, b);
  // LCD parts are numbered from 1 in the call but stored from 0, so part 2 is found in
  // LCDParts[3][1] below.
  AssignSurfaceLCD(1, 3, 2, b);
  SetTouchTurnControl(b, b, nullptr);
  // The slots hold plain pointers. The control has to be taken out of each of them as it is
  // destroyed, or the switch messages below would use freed memory.
  delete b;
  EXPECT_EQ(SurfaceAssignments[1].Switches[44], nullptr);
  EXPECT_EQ(SurfaceAssignments[3].Switches[47], nullptr);
  EXPECT_EQ(SurfaceAssignments[1].LCDParts[3][1], nullptr);
  EXPECT_EQ(TouchTurnTarget(), nullptr);
  // Input for the freed control's switch reaches nothing.
  ProcessSurfaceMessage(1, std::string{'5', 44, 1});
  // Coming from a section, '5' is a switch number with 1 for down and 0 for up, unlike the
  // outgoing '5' that colours an LCD key.
  ProcessSurfaceMessage(1, std::string{'5', 44, 0});
}

TEST_F(SurfaceOutput, TheGainReductionMeterSwitchesOnlyTheLEDsThatChange) {
  SendGainReductionLEDs(1, 1, 230);  // bits 5 to 9 lit (thresholds 231 up)
  EXPECT_EQ(Drain(1), (std::vector<Bytes>{{'4', 7, 3, 15}, {'4', 7, 4, 15}, {'4', 7, 5, 15}, {'4', 7, 6, 15},
                                          {'4', 7, 7, 15}}));
  SendGainReductionLEDs(1, 1, 230);
  EXPECT_TRUE(Drain(1).empty());
  SendGainReductionLEDs(1, 1, 255);
  // Going from 230 to 255 changes just the five LEDs that were lit, one message for each.
  EXPECT_EQ(Drain(1).size(), 5u);
}

}  // namespace
