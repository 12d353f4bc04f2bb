// The binding table between the work surface and the drawn controls: for
// every surface section the control that answers to each motor fader,
// rotary, switch, joystick and LCD key part, the strip screens at its strip
// positions, and the little state the hardware needs mirrored (held
// switches, touched faders, lit LEDs, the fader positions, detents and
// start levels last sent). Every output that moves a fader, lights an LED
// or a rotary ring, sets a fader's start level or detent or resets a
// section is built here and sent through the surface link.
//
// Surface 3, the centre bay, has no port of its own: its faders, switch
// LEDs and LCD keys are on port 0; its rotary rings go out on port 3.
//
// A drawn control that is destroyed leaves every slot that held it, so no
// output or input ever reaches a freed control.
//
// GUI thread only; the table is not locked.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class tIndicator32;
class TChannelForm;
namespace ui {
class TCustomForm;
}

constexpr int kSurfaceRecords = 8;
constexpr int kSurfaceFaders = 16;
constexpr int kSurfaceRotaries = 92;
constexpr int kSurfaceSwitches = 255;  // switches 0 to 254
constexpr int kSurfaceLCDKeys = 32;
constexpr int kSurfaceColourKeys = 24;
constexpr int kSurfaceStrips = 14;     // 13 and 14 are the master fader strips
constexpr int kSurfaceLEDRows = 32;
constexpr int kHeldSwitchSurfaces = 5;  // surfaces 0 to 4 repeat held keys
constexpr int kCentreSurface = 3;

struct tSurfaceAssignRec {
  std::array<TChannelForm*, kSurfaceStrips> StripForms{};
  std::array<tIndicator32*, kSurfaceFaders> Faders{};
  tIndicator32* Joystick = nullptr;
  std::array<tIndicator32*, kSurfaceRotaries> Rotaries{};
  std::array<tIndicator32*, kSurfaceSwitches> Switches{};
  std::array<std::array<tIndicator32*, 3>, kSurfaceLCDKeys> LCDParts{};
  std::array<uint8_t, kSurfaceColourKeys> LCDColourOff{};
  std::array<uint8_t, kSurfaceColourKeys> LCDColourOn{};
  uint8_t HeldSwitch = 0;        // the switch repeating while held, 0 none
  uint8_t HeldRepeatCount = 0;
  uint8_t FaderInputHold = 0;    // ticks during which fader positions are dropped
  uint8_t HeldRowKey = 0;        // 1 to 3 while row key 105 to 107 is held
  // The input and output state, reset as one block.
  uint16_t FadersTouched = 0;
  std::array<uint8_t, 29> SwitchesPressed{};  // switches 0 to 231
  std::array<uint16_t, kSurfaceLEDRows> LEDStates{};
  // -1 where the section's position or detent is not known.
  std::array<int16_t, kSurfaceFaders> FaderPositionsSent = Unknown();
  std::array<int16_t, kSurfaceFaders> FaderDetentsSent = Unknown();
  std::array<uint8_t, kSurfaceFaders> FaderStartLevels{};
  uint16_t GainReductionLEDs = 0;

  // No touches, no pressed switches, no LEDs, positions and detents
  // unknown, start levels 0.
  void ResetOutputState();
  bool SwitchPressed(int Switch) const;
  void SetSwitchPressed(int Switch, bool Pressed);
  static std::array<int16_t, kSurfaceFaders> Unknown() {
    std::array<int16_t, kSurfaceFaders> a;
    a.fill(-1);
    return a;
  }
  bool FaderTouched(int Fader) const { return Fader >= 0 && Fader < 16 && ((FadersTouched >> Fader) & 1); }
};

extern std::array<tSurfaceAssignRec, kSurfaceRecords> SurfaceAssignments;
// The bay whose screen the centre screen shows (0 none, else 1 to 3) and
// whether the centre carries that bay's faders too.
struct tCentreFollow {
  int Bay = 0;
  bool Faders = false;
};
extern tCentreFollow CentreFollow;
// The bays whose All Aux key is on (bit = surface): their scroll keys
// scroll every bay's strips.
extern uint8_t AllAuxBays;
// The linked-surface pair: a strip assigned on one of the two is assigned
// on the other as well; 255 where there is none.
struct tLinkedSurfaces {
  uint8_t First = 255, Second = 255;
  // The other surface of the pair, or -1 when Surface is not one of them.
  int Other(int Surface) const;
};
extern tLinkedSurfaces LinkedSurfaces;
// The LED brightness factor, 0 to 15.
extern uint8_t LEDBrightness;
// The LCD keys' backlight level, 1 to 15.
extern uint8_t LCDKeyBrightness;
// The surface whose switches 14 to 23 and 136 to 144 are macro keys.
extern uint8_t MacroSurface;

// A surface's record; none outside 0 to 7.
tSurfaceAssignRec* SurfaceRecord(int Surface);
// The port a surface's faders, switch LEDs and LCD keys are on.
int SurfacePort(int Surface);
// The section type of a port as the LED maps read it: a port that reported
// nothing is a master section on port 0 and a fader bay elsewhere.
int PortSectionType(int Port);

// One switch's entry of an LED map: none, an LED (Hi.Lo) or an LCD key
// whose backlight stands for the LED.
struct tLEDMapEntry {
  enum : uint8_t { None, LED, LCDKey } Kind = None;
  uint8_t Hi = 0, Lo = 0;  // LCD key: Hi is the key
};
tLEDMapEntry SwitchLEDEntry(int SectionType, int Switch);
// The ring LED of a rotary on a surface; false when it has none.
bool RotaryRingLED(int Surface, int Rotary, uint8_t& Hi, uint8_t& Lo);

// Binding.
void AssignSurfaceSwitch(int Surface, int Switch, tIndicator32* Control);
void UnassignSurfaceSwitch(int Surface, int Switch);
void AssignSurfaceRotary(int Surface, int Rotary, tIndicator32* Control);
// Detent: the raw position the fader's detent stands at, 0 for none; a
// channel fader with a detent has it at 194, the fader law's 0 dB.
void AssignSurfaceFader(int Surface, int Fader, int Detent, tIndicator32* Control);
void AssignSurfaceLCD(int Surface, int Key, int Part, tIndicator32* Element);
void AssignSurfaceJoystick(int Surface, tIndicator32* Control);
void SetSurfaceStripForm(int Surface, int Strip, TChannelForm* Form);

// Output.
void SetSwitchLED(int Surface, int Switch, bool On);
void SendSwitchLED(int Port, int Hi, int Lo, int State);
void SendSurfaceLED(int Port, int Hi, int Lo, int State);
// Colour 0x00BBGGRR (the drawn controls' colour).
void SendRotaryLEDs(int Surface, int Rotary, uint32_t Colour);
void SendFaderPosition(int Surface, int Fader, int Position);
void SetSurfaceFaderValue(int Surface, int Fader, float CurveValue);
void InvalidateFaderPositions(int Surface, int HighestFader);
void SetLEDBrightness(int Factor);
void SetLCDKeyBrightness(int Level);
void SendGainReductionLEDs(int Surface, int Meter, int Value);
void SendGateLEDs(int Surface, int State1, int State2, int State3);
void SendSurfaceMessageD(int Port, uint8_t Code);

// Clearing and resets.
void ClearLCDKey(int Surface, int Key);
void ClearSurfaceStrip(int Surface, int Strip);
void ClearStripRowControls(int Surface, int Strip);
void ClearSelectedChannelSection(int Surface);
void ClearSurfaceAssignments(int Surface);
void ResetSurfaceInputState();

// After output to a port was dropped: every LED lit on the port, every
// ring of the surfaces whose rings it carries and (with Faders) every bound
// motor fader's position go out again.
void ResendSurfaceOutput(int Port, bool Faders);
// Resets the surface sections: input state, fader positions, the sections'
// own reset, then everything the console shows on them again.
void ResetSurfaceOutput();

bool IsMasterOrCentreSurface(int Surface);
void SuspendSurfaceFaderInput(int Surface);

// The master section's previous-cue and next-cue keys.
constexpr int kPrevCueSwitch = 39, kNextCueSwitch = 40;
// The Snapshots panel's recall-key flags (previous, next): a key whose flag
// is set stays lit whatever the mode.
extern std::array<bool, 2> RecallKeyFlags;
// Lights the two recall keys of surface 0: each is lit when its flag is
// set, or when Mode is not negative, the keys are not taken from the
// Snapshots panel (DisableOptions bit 0) and Mode is not that key's own
// number, so the key just pressed stays dark. -1 switches both off (their
// flags aside).
void SetSnapshotRecallLEDs(int Mode);

// The strip switches and LCD keys of strips 1 to 14, and the row controls
// of strips 1 to 12 (rows 0 to 3); -1 where a strip has none.
int StripSwitchA(int Strip);
int StripLCDKey(int Strip);
int StripSwitchC(int Strip);
int StripSwitchD(int Strip);
int RowRotary(int Row, int Strip);
int RowSwitch(int Row, int Strip);

// A destroyed drawn control leaves every slot of every surface (and the
// touch-turn state, through the input unit).
void ForgetSurfaceControl(tIndicator32* Control);

// Connects the table to the drawn controls' destruction, the strips, the
// metering tallies and the main form. Called where the surface starts.
void InstallSurfaceAssign();
