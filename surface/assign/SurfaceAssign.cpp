/*
 * Binds on-screen controls to the switches, rotaries, faders and LCD keys of the hardware surfaces
 * and sends LEDs, colours and fader positions back to them. The assign functions write a control
 * into a surface's record, move its controller's tally entry and push the new state out. Output
 * goes through a surface-to-port mapping and LED tables, and the record remembers what was sent,
 * so that repeats can be dropped and lit LEDs sent again. InstallSurfaceAssign plugs these
 * functions into the hook tables through which the forms, the model and the control kit reach
 * them, so it has to run before those hooks are used.
 */
#include "surface/assign/SurfaceAssign.h"

#include <algorithm>
#include <cmath>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/Controller.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/modules/FaderModule.h"
#include "links/metering/LinkHooks.h"
#include "screens/strips/ChannelForm.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

std::array<tSurfaceAssignRec, kSurfaceRecords> SurfaceAssignments;
uint8_t LEDBrightness = 15;
uint8_t LCDKeyBrightness = 11;
uint8_t MacroSurface = 5;
tCentreFollow CentreFollow;
uint8_t AllAuxBays = 0;
tLinkedSurfaces LinkedSurfaces;

// Gives the partner of a linked surface, or -1 when there is none. 255 in either field means no
// link, and a surface linked to itself counts as unlinked. With First 2 and Second 4, Other(2) is
// 4 and Other(3) is -1.
int tLinkedSurfaces::Other(int Surface) const {
  if (First == 255 || Second == 255 || First == Second || Surface < 0) return -1;
  if (Surface == First) return Second;
  if (Surface == Second) return First;
  return -1;
}

namespace {

constexpr int kNoPort = 255;
constexpr int kMasterType = 40, kBayType = 41, kMacroType = 133;
constexpr uint8_t kTallyFader = '2', kTallySwitch = '5', kTallyLCD = '6';
constexpr int kFaderModule = 12, kControlGroupModule = 16, kFaderParameter = 33;
// Rotaries that stand for the touch-turn rotary and keep a shared
// control's touch-turn glyph.
constexpr std::array<int, 4> kTouchTurnRotaries{64, 65, 66, 71};

// Tag holds a controller's address as an integer, so a control bound here must carry either a
// tController pointer or zero. Zero comes back as null, which callers take as "no tallies to
// keep".
tController* TagController(const tIndicator32* Control) {
  return Control ? reinterpret_cast<tController*>(Control->Tag) : nullptr;
}

bool IsSliderOrRotary(const tIndicator32* c) {
  return c && (c->ControlType == ctVSlider || c->ControlType == ctRotary || c->ControlType == ctHSlider);
}

// Messages for a port out of range are dropped here, so callers may pass a record number that has
// no port. Payloads are built from lists of chars because zero bytes are data in them; a C string
// would end at the first one.
void Send(int Port, std::string Payload) {
  if (Port < 0 || Port >= kMaxSurfacePorts) return;
  SendSurfaceMessage(Port, Payload);
}

// --- LED maps ----------------------------------------------------------------------

struct tMapRange {
  int First, Last;     // switches
  uint8_t Kind;        // tLEDMapEntry kind
  uint8_t Hi, Lo;      // first LED, or first LCD key in Hi
};

using E = tLEDMapEntry;
constexpr uint8_t L = E::LED, K = E::LCDKey;

// The master section's map.
constexpr tMapRange kMap40[] = {
    {0, 11, K, 0, 0},     {12, 12, L, 12, 15},  {13, 22, K, 13, 0},   {23, 35, L, 12, 0},   {39, 40, L, 12, 13},
    {43, 45, L, 0, 9},    {46, 48, L, 0, 13},   {49, 50, L, 0, 1},    {55, 57, L, 2, 13},   {60, 60, L, 0, 4},
    {61, 61, L, 0, 3},    {62, 62, L, 0, 1},    {66, 67, L, 2, 4},    {73, 74, L, 2, 11},   {75, 84, L, 1, 6},
    {92, 94, L, 1, 2},    {95, 95, L, 1, 1},    {100, 100, L, 1, 0},  {105, 105, L, 2, 2},  {112, 112, L, 0, 8},
    {128, 128, L, 6, 13}, {132, 132, L, 2, 0},  {137, 144, L, 7, 0},  {145, 145, L, 5, 0},  {150, 150, L, 5, 1},
    {162, 162, L, 4, 15}, {163, 163, L, 4, 14}, {164, 164, L, 4, 13}, {165, 165, L, 4, 11}, {166, 166, L, 4, 10},
    {167, 167, L, 4, 9},  {181, 181, L, 4, 12}, {200, 206, L, 5, 2},
};

// A fader bay's map.
constexpr tMapRange kMap41[] = {
    {0, 11, K, 0, 0},     {12, 12, L, 12, 15},  {13, 22, K, 13, 0},   {23, 34, L, 12, 0},   {44, 44, L, 8, 15},
    {45, 45, L, 9, 15},   {46, 46, L, 10, 15},  {47, 47, L, 7, 15},   {53, 53, L, 11, 15},  {54, 54, L, 6, 8},
    {55, 57, L, 6, 10},   {65, 65, L, 6, 13},   {68, 68, L, 6, 9},    {69, 69, L, 5, 5},    {70, 70, L, 5, 3},
    {71, 71, L, 5, 1},    {72, 72, L, 5, 14},   {73, 73, L, 5, 12},   {74, 74, L, 5, 10},   {75, 75, L, 5, 8},
    {76, 76, L, 6, 7},    {77, 77, L, 6, 5},    {78, 78, L, 6, 3},    {79, 79, L, 6, 1},    {80, 80, L, 6, 14},
    {81, 81, L, 5, 4},    {82, 82, L, 5, 2},    {83, 83, L, 5, 0},    {84, 84, L, 5, 15},   {85, 85, L, 5, 13},
    {86, 86, L, 5, 11},   {87, 87, L, 5, 9},    {88, 88, L, 6, 6},    {89, 89, L, 6, 4},    {90, 90, L, 6, 2},
    {91, 91, L, 6, 0},    {92, 92, L, 6, 15},   {105, 106, K, 19, 0}, {108, 108, L, 5, 7},  {111, 111, L, 5, 6},
    {112, 112, L, 0, 0},  {128, 128, L, 6, 13}, {132, 132, L, 5, 11}, {137, 144, L, 7, 0},  {145, 145, L, 5, 0},
    {150, 150, L, 5, 1},  {162, 162, L, 4, 15}, {163, 163, L, 4, 14}, {164, 164, L, 4, 13}, {165, 165, L, 4, 11},
    {166, 166, L, 4, 10}, {167, 167, L, 4, 9},  {181, 181, L, 4, 12}, {200, 202, L, 0, 1},  {203, 203, L, 3, 15},
    {204, 204, L, 1, 15}, {205, 205, L, 4, 15}, {206, 206, L, 2, 15},
};

// The first range that holds the switch wins, and the offset into the range moves the LED or the
// key along. In kMap40 switch 30 falls in 23 to 35, offset 7, giving LED row 12, place 7; switch
// 15 falls in 13 to 22, offset 2, giving LCD key 15. An unmapped switch gets a default entry.
template <size_t N>
tLEDMapEntry Lookup(const tMapRange (&Map)[N], int Switch) {
  for (const tMapRange& r : Map) {
    if (Switch < r.First || Switch > r.Last) continue;
    tLEDMapEntry e;
    e.Kind = decltype(e.Kind)(r.Kind);
    const int offset = Switch - r.First;
    if (r.Kind == K) {
      e.Hi = uint8_t(r.Hi + offset);
    } else {
      e.Hi = r.Hi;
      e.Lo = uint8_t(r.Lo + offset);
    }
    return e;
  }
  return {};
}

// Ring LEDs of the fader bays' rotaries (rotary, hi, lo).
struct tRing {
  uint8_t Rotary, Hi, Lo;
};
constexpr tRing kRings[] = {
    {0, 0, 5},   {12, 1, 3},  {13, 1, 0},  {14, 0, 7},  {15, 0, 4},   {16, 2, 0},   {17, 1, 12},  {18, 1, 9},
    {19, 1, 6},  {20, 2, 12}, {21, 2, 9},  {22, 2, 6},  {23, 2, 3},   {24, 3, 3},   {25, 3, 0},   {26, 0, 13},
    {27, 0, 10}, {28, 4, 0},  {29, 3, 12}, {30, 3, 9},  {31, 3, 6},   {32, 4, 12},  {33, 4, 9},   {34, 4, 6},
    {35, 4, 3},  {48, 8, 9},  {49, 8, 6},  {50, 8, 3},  {51, 8, 0},   {52, 9, 6},   {53, 9, 3},   {54, 9, 0},
    {55, 8, 12}, {56, 10, 3}, {57, 10, 0}, {58, 9, 12}, {59, 9, 9},   {60, 11, 0},  {61, 10, 12}, {62, 10, 9},
    {63, 10, 6}, {67, 11, 3},
};

// --- slots -------------------------------------------------------------------------------

// How many rotaries of a surface hold a control, and whether one of them
// is a touch-turn rotary.
void RotaryUse(const tSurfaceAssignRec& r, const tIndicator32* c, int& count, bool& touchTurn) {
  // Both results are reset first, so callers need not initialise them. The count covers the slots
  // as they stand, which is why callers clear or fill the slot in question before asking.
  count = 0;
  touchTurn = false;
  for (int i = 0; i < kSurfaceRotaries; ++i) {
    if (r.Rotaries[size_t(i)] != c) continue;
    ++count;
    if (std::find(kTouchTurnRotaries.begin(), kTouchTurnRotaries.end(), i) != kTouchTurnRotaries.end()) touchTurn = true;
  }
}

// A rotary with a curved track shows its gradient colour, any other control its own colour. No
// control gives 0, which turns the ring dark.
uint32_t RingColour(const tIndicator32* c) {
  if (!c) return 0;
  if (auto* r = dynamic_cast<const tRotary32*>(c); r && r->CurvedTrack()) return uint32_t(r->GradColour());
  return uint32_t(c->Color());
}

// Tells which faders get a start level: parameter 33 in module 12 with channel type 1 to 7 or 16,
// or in module 16 with channel type 18. A fader without a controller gets none.
bool FaderStartFader(const tController* c) {
  if (!c) return false;
  const tControlID& id = c->ID;
  if (id.Parameter != kFaderParameter) return false;
  if (id.Module == kFaderModule) return (id.ChannelType >= 1 && id.ChannelType <= 7) || id.ChannelType == 16;
  return id.Module == kControlGroupModule && id.ChannelType == 18;
}

// State acts as a multiplier: 0 stays dark and 1 gives exactly LEDBrightness, the same value the
// resend loops use for a lit bit.
int Scaled(int State) { return std::clamp(State, 0, 255) * LEDBrightness; }

}  // namespace

// --- the record -------------------------------------------------------------------------

bool tSurfaceAssignRec::SwitchPressed(int Switch) const {
  // One bit per switch, eight to a byte: switch 70 is bit 6 of byte 8. Numbers above 231 have no
  // bit; they read as released and setting them does nothing.
  if (Switch < 0 || Switch > 231) return false;
  return (SwitchesPressed[size_t(Switch / 8)] >> (Switch % 8)) & 1;
}

void tSurfaceAssignRec::SetSwitchPressed(int Switch, bool Pressed) {
  if (Switch < 0 || Switch > 231) return;
  uint8_t& b = SwitchesPressed[size_t(Switch / 8)];
  const uint8_t bit = uint8_t(1u << (Switch % 8));
  b = Pressed ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

// The range check for surface numbers in one place. Callers test for null instead of indexing
// SurfaceAssignments themselves.
tSurfaceAssignRec* SurfaceRecord(int Surface) {
  return Surface >= 0 && Surface < kSurfaceRecords ? &SurfaceAssignments[size_t(Surface)] : nullptr;
}

// --- numbering ----------------------------------------------------------------------------

int SurfacePort(int Surface) { return Surface == kCentreSurface ? 0 : Surface; }

// Device type 255 means the port has not reported a type, so port 0 is taken as a master section
// and the others as fader bays. Types 24 to 26 fold onto 8 to 10, and 27 onto 8. A port out of
// range gives 255, for which SwitchLEDEntry has no map.
int PortSectionType(int Port) {
  if (Port < 0 || Port >= kMaxSurfacePorts) return kNoPort;
  int t = SurfaceDeviceType[size_t(Port)].load() & 0xFF;
  if (t == kNoPort) return Port == 0 ? kMasterType : kBayType;
  if (t >= 24 && t <= 26) return t - 16;
  if (t == 27) return 8;
  return t;
}

// Turns a switch number into the LED or LCD key that lights for it, which depends on the section
// type. On the macro type, switches 14 to 23 are the LCD keys of the same number and 137 to 140
// are LED places 0 to 3. Other types and switches give a default entry.
tLEDMapEntry SwitchLEDEntry(int SectionType, int Switch) {
  if (SectionType == kMasterType) return Lookup(kMap40, Switch);
  if (SectionType == kBayType) return Lookup(kMap41, Switch);
  if (SectionType == kMacroType) {
    tLEDMapEntry e;
    if (Switch >= 14 && Switch <= 23) {
      e.Kind = tLEDMapEntry::LCDKey;
      e.Hi = uint8_t(Switch);
    } else if (Switch >= 137 && Switch <= 140) {
      e.Kind = tLEDMapEntry::LED;
      e.Lo = uint8_t(Switch - 137);
    }
    return e;
  }
  return {};
}

// Surface 0 has a ring for rotary 0 only, although the table lists many more for the bays. Hi and
// Lo are left untouched when the result is false, so read them only after true.
bool RotaryRingLED(int Surface, int Rotary, uint8_t& Hi, uint8_t& Lo) {
  if (Surface == 0 && Rotary != 0) return false;
  for (const tRing& r : kRings)
    if (r.Rotary == Rotary) {
      Hi = r.Hi;
      Lo = r.Lo;
      return true;
    }
  return false;
}

// The strip numbering functions count strips from 1 and return -1 for a strip that lacks the
// element. The assign functions reject -1, so results can be passed on unchecked.
int StripSwitchA(int Strip) { return Strip >= 1 && Strip <= 14 ? 22 + Strip : -1; }
// The first twelve strips use keys 0 to 11, but strip 13 has key 19 and strip 14 has key 13, so
// the key can't be computed from the strip alone.
int StripLCDKey(int Strip) { return Strip >= 1 && Strip <= 12 ? Strip - 1 : Strip == 13 ? 19 : Strip == 14 ? 13 : -1; }
int StripSwitchC(int Strip) { return Strip >= 1 && Strip <= 14 ? 227 + Strip : -1; }
int StripSwitchD(int Strip) { return Strip >= 1 && Strip <= 13 ? 241 + Strip : -1; }

int RowRotary(int Row, int Strip) {
  if (Row < 0 || Row > 3 || Strip < 1 || Strip > 12) return -1;
  // Four rotaries a group, numbered right to left within the group.
  const int group = (Strip - 1) / 4, within = (Strip - 1) % 4;
  // Row 1, strip 6 is group 1 and position 1 within it, so the rotary is 12 + 4 + 2 = 18. Strip 1
  // of row 0 is rotary 3, not 0.
  return Row * 12 + group * 4 + (3 - within);
}

int RowSwitch(int Row, int Strip) {
  if (Row < 0 || Row > 3 || Strip < 1 || Strip > 12) return -1;
  // The rows don't follow each other in switch numbers: row 0 starts at 116, above the other
  // three. Row 1, strip 6 is switch 69 + 5 = 74.
  static constexpr int kFirst[4] = {116, 69, 81, 93};
  return kFirst[Row] + Strip - 1;
}

// --- binding ------------------------------------------------------------------------------

void AssignSurfaceSwitch(int Surface, int Switch, tIndicator32* Control) {
  // Replaces whatever the switch held. Passing null unbinds the switch but leaves its LED as it
  // was; UnassignSurfaceSwitch also turns it off.
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || Switch < 0 || Switch >= kSurfaceSwitches) return;
  tIndicator32*& slot = r->Switches[size_t(Switch)];
  if (tIndicator32* old = slot) {
    // The slot is emptied before Release, so code that Release sets off no longer finds the old
    // control here. Without the Release, a control swapped out while its switch is held would stay
    // pressed, as the later key-up goes to the new control.
    slot = nullptr;
    if (r->SwitchPressed(Switch)) old->Release();
    if (tController* c = TagController(old)) c->Tallys.RemoveHardware(uint8_t(Surface), kTallySwitch, uint8_t(Switch));
  }
  slot = Control;
  if (!Control) return;
  if (tController* c = TagController(Control)) c->Tallys.AddHardware(uint8_t(Surface), kTallySwitch, uint8_t(Switch));
  SetSwitchLED(Surface, Switch, Control->Value() != 0);
}

void UnassignSurfaceSwitch(int Surface, int Switch) {
  AssignSurfaceSwitch(Surface, Switch, nullptr);
  SetSwitchLED(Surface, Switch, false);
}

// Keeps the control's glyph in step with the number of rotaries that hold it, then recolours the
// ring. Only sliders and rotaries carry such a glyph; other controls are just stored.
void AssignSurfaceRotary(int Surface, int Rotary, tIndicator32* Control) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || Rotary < 0 || Rotary >= kSurfaceRotaries) return;
  tIndicator32*& slot = r->Rotaries[size_t(Rotary)];
  if (tIndicator32* old = slot; old && IsSliderOrRotary(old)) {
    slot = nullptr;
    int count = 0;
    bool touchTurn = false;
    RotaryUse(*r, old, count, touchTurn);
    // The slot is already empty, so the count covers the remaining rotaries: none left gives glyph
    // 0, a remaining touch-turn rotary gives 2, any other remaining rotary gives 1.
    old->SetGlyphIndex(count == 0 ? 0 : touchTurn ? 2 : 1);
  }
  slot = Control;
  if (Control && IsSliderOrRotary(Control)) {
    int count = 0;
    bool touchTurn = false;
    RotaryUse(*r, Control, count, touchTurn);
    // The new slot is counted too, so 1 means that this is the control's only rotary. A control
    // shared with a touch-turn rotary keeps the glyph it has.
    if (count == 1 || !touchTurn) Control->SetGlyphIndex(1);
  }
  SendRotaryLEDs(Surface, Rotary, RingColour(Control));
}

// Releases and untallies the old control, then brings the motor fader to the new one: start level,
// position, detent. Start level and detent are sent only when they differ from the last ones sent.
// A null Control empties the slot and sends nothing, so the fader stays where it is.
void AssignSurfaceFader(int Surface, int Fader, int Detent, tIndicator32* Control) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || Fader < 0 || Fader >= kSurfaceFaders) return;
  tIndicator32*& slot = r->Faders[size_t(Fader)];
  if (tIndicator32* old = slot) {
    slot = nullptr;
    if (r->FaderTouched(Fader)) old->Release();
    if (tController* c = TagController(old)) c->Tallys.RemoveHardware(uint8_t(Surface), kTallyFader, uint8_t(Fader));
  }
  if (!Control) return;
  slot = Control;
  tController* c = TagController(Control);
  if (c) c->Tallys.AddHardware(uint8_t(Surface), kTallyFader, uint8_t(Fader));
  const int start = FaderStartFader(c) ? ActiveBackstopOffset() : 0;
  const int port = SurfacePort(Surface);
  // The start level must be stored before the position goes out, because SendFaderPosition raises
  // the position to it. With a start level of 10, a control value of 4 is sent as 10.
  if (start != r->FaderStartLevels[size_t(Fader)]) {
    r->FaderStartLevels[size_t(Fader)] = uint8_t(start);
    Send(port, std::string{char(smFaderStart), char(Fader), char(start)});
  }
  SendFaderPosition(Surface, Fader, Control->Value());
  if (Detent != r->FaderDetentsSent[size_t(Fader)]) {
    r->FaderDetentsSent[size_t(Fader)] = int16_t(Detent);
    Send(port, std::string{char(smFaderDetent), char(Fader), char(Detent)});
  }
}

// Part counts from 1 to 3 and is stored at index 0 to 2. The tally entry names the key only, so
// the three parts of a key register under the same number.
void AssignSurfaceLCD(int Surface, int Key, int Part, tIndicator32* Element) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || Key < 0 || Key >= kSurfaceLCDKeys || Part < 1 || Part > 3) return;
  tIndicator32*& slot = r->LCDParts[size_t(Key)][size_t(Part - 1)];
  if (tController* c = TagController(slot)) c->Tallys.RemoveHardware(uint8_t(Surface), kTallyLCD, uint8_t(Key));
  slot = Element;
  if (tController* c = TagController(Element)) c->Tallys.AddHardware(uint8_t(Surface), kTallyLCD, uint8_t(Key));
}

void AssignSurfaceJoystick(int Surface, tIndicator32* Control) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r) return;
  // Binding the same slider again must not unassign it, hence the comparison. The message below is
  // sent in either case, also when the joystick is cleared.
  if (auto* old = dynamic_cast<tHSlider32*>(r->Joystick); old && old != Control) old->UnAssign();
  r->Joystick = Control;
  SendSurfaceMessageD(SurfacePort(Surface), '9');
}

void SetSurfaceStripForm(int Surface, int Strip, TChannelForm* Form) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || Strip < 1 || Strip > kSurfaceStrips) return;
  r->StripForms[size_t(Strip - 1)] = Form;
}

// --- output -------------------------------------------------------------------------------

void SetSwitchLED(int Surface, int Switch, bool On) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || Switch < 0) return;
  int port = Surface;
  // Surface 0's switches above 135 are lit through port 1, and so looked up in that port's map.
  // The colours still come from surface 0's own record.
  if (Surface == 0 && Switch > 135) port = 1;
  if (Surface == kCentreSurface) port = 0;
  const tLEDMapEntry e = SwitchLEDEntry(PortSectionType(port), Switch);
  if (e.Kind == tLEDMapEntry::LED) {
    SendSwitchLED(port, e.Hi, e.Lo, On ? 1 : 0);
  } else if (e.Kind == tLEDMapEntry::LCDKey && e.Hi < kSurfaceColourKeys) {
    SetLCDKeyColour(port, e.Hi, On ? r->LCDColourOn[e.Hi] : r->LCDColourOff[e.Hi]);
  }
}

// Sends an LED scaled by the brightness and records whether it is lit. The record is chosen by
// port, so the centre surface's LEDs are kept in record 0. Only on or off is remembered, not State
// itself.
void SendSwitchLED(int Port, int Hi, int Lo, int State) {
  Send(Port, std::string{char(smLEDs), char(Hi), char(Lo), char(Scaled(State))});
  tSurfaceAssignRec* r = SurfaceRecord(Port);
  if (!r || Hi < 0 || Hi >= kSurfaceLEDRows || Lo < 0 || Lo > 15) return;
  uint16_t& row = r->LEDStates[size_t(Hi)];
  row = State ? uint16_t(row | 1u << Lo) : uint16_t(row & ~(1u << Lo));
}

// Sends State as it is, neither scaled nor recorded, so a change of brightness or a resend doesn't
// repeat it.
void SendSurfaceLED(int Port, int Hi, int Lo, int State) {
  Send(Port, std::string{char(smLEDs), char(Hi), char(Lo), char(State)});
}

// A ring takes three neighbouring LED values, starting with the low byte of the colour. Each byte
// is scaled by brightness and cut to four bits: 255 at brightness 15 gives 15, and at 11 it gives
// 187, sent as 11.
void SendRotaryLEDs(int Surface, int Rotary, uint32_t Colour) {
  uint8_t hi = 0, lo = 0;
  if (!RotaryRingLED(Surface, Rotary, hi, lo)) return;
  auto part = [](uint32_t byte) {
    const int v = int(std::lround(double(byte) * LEDBrightness / 15.0));
    return char(v >> 4);
  };
  Send(Surface, std::string{char(smLEDs), char(hi), char(lo), part(Colour & 0xFF), part((Colour >> 8) & 0xFF),
                            part((Colour >> 16) & 0xFF)});
}

void SendFaderPosition(int Surface, int Fader, int Position) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || Fader < 0 || Fader >= kSurfaceFaders) return;
  Position = std::clamp(Position, 0, 255);
  // A fader with a start level rests on it, so no position below that level is sent.
  if (Position < r->FaderStartLevels[size_t(Fader)]) Position = r->FaderStartLevels[size_t(Fader)];
  // The last position sent is kept to suppress repeats. Positions are 0 to 255, so a stored -1
  // never matches and forces the next send.
  if (Position == r->FaderPositionsSent[size_t(Fader)]) return;
  r->FaderPositionsSent[size_t(Fader)] = int16_t(Position);
  Send(SurfacePort(Surface), std::string{char(smFader), char(Fader), char(Position)});
}

void SetSurfaceFaderValue(int Surface, int Fader, float CurveValue) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || Fader < 0 || Fader >= kSurfaceFaders) return;
  tIndicator32* c = r->Faders[size_t(Fader)];
  // A touched fader belongs to the hand on it: neither the motor nor the control's value is
  // changed while the touch lasts.
  if (!c || r->FaderTouched(Fader)) return;
  c->SetCurveValue(CurveValue);
  SendFaderPosition(Surface, Fader, c->Value());
}

// Forgets what was sent for faders 0 to HighestFader, so the next send goes out even if the value
// is unchanged. A touched fader keeps its remembered position, which stops an equal one from being
// sent under the finger.
void InvalidateFaderPositions(int Surface, int HighestFader) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r) return;
  for (int f = 0; f <= HighestFader && f < kSurfaceFaders; ++f) {
    r->FaderDetentsSent[size_t(f)] = -1;
    if (!r->FaderTouched(f)) r->FaderPositionsSent[size_t(f)] = -1;
  }
}

// Stores the new factor and sends the rings and the lit LEDs again, since the hardware holds
// values already scaled. Dark LEDs need no message, being 0 at any brightness.
void SetLEDBrightness(int Factor) {
  LEDBrightness = uint8_t(std::clamp(Factor, 0, 15));
  for (int s = ConsoleType == 15 ? 1 : 0; s < kSurfaceRecords; ++s) {
    if (!(s <= kSurfaceCount || s == MacroSurface)) continue;
    const tSurfaceAssignRec& r = SurfaceAssignments[size_t(s)];
    for (int rot = 0; rot < kSurfaceRotaries; ++rot) {
      if (rot == 48 || rot == 53 || rot == 58 || rot == 63) continue;
      if (IsSliderOrRotary(r.Rotaries[size_t(rot)])) SendRotaryLEDs(s, rot, RingColour(r.Rotaries[size_t(rot)]));
    }
    if (s == kCentreSurface) continue;  // its LEDs are port 0's
    for (int hi = 0; hi < kSurfaceLEDRows; ++hi)
      for (int lo = 0; lo < 16; ++lo)
        if ((r.LEDStates[size_t(hi)] >> lo) & 1)
          Send(s, std::string{char(smLEDs), char(hi), char(lo), char(LEDBrightness)});
  }
  ShowTouchTurnRing();
}

void SetLCDKeyBrightness(int Level) { LCDKeyBrightness = uint8_t(std::clamp(Level, 1, 15)); }

void SendGainReductionLEDs(int Surface, int, int Value) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r) return;
  // Bits 3 to 9 light as Value falls below 219, 225 and so on up to 255. At 255 none is lit, at
  // 240 bits 7 to 9 are, and below 219 all seven. kLo turns a bit into its place in LED row 7, and
  // only changed bits are sent.
  uint16_t pattern = 0;
  for (int i = 3; i <= 9; ++i)
    if (Value < 201 + 6 * i) pattern = uint16_t(pattern | 1u << i);
  if (pattern == r->GainReductionLEDs) return;
  static constexpr uint8_t kLo[10] = {12, 11, 10, 9, 8, 3, 4, 5, 6, 7};
  const uint16_t changed = pattern ^ r->GainReductionLEDs;
  for (int i = 0; i < 10; ++i)
    if ((changed >> i) & 1) SendSwitchLED(SurfacePort(Surface), 7, kLo[i], (pattern >> i) & 1);
  r->GainReductionLEDs = pattern;
}

void SendGateLEDs(int Surface, int State1, int State2, int State3) {
  const int port = SurfacePort(Surface);
  SendSwitchLED(port, 7, 0, State1);
  // The middle LED takes State2 as a ready brightness, while its neighbours are only on or off.
  SendSurfaceLED(port, 7, 1, State2);
  SendSwitchLED(port, 7, 2, State3);
}

void SendSurfaceMessageD(int Port, uint8_t Code) { Send(Port, std::string{char(smSectionCommand), char(Code)}); }

// --- clearing -----------------------------------------------------------------------------

void ClearLCDKey(int Surface, int Key) { BlankLCDKey(SurfacePort(Surface), Key); }

void ClearStripRowControls(int Surface, int Strip) {
  for (int row = 0; row < 4; ++row) {
    AssignSurfaceRotary(Surface, RowRotary(row, Strip), nullptr);
    UnassignSurfaceSwitch(Surface, RowSwitch(row, Strip));
  }
}

// Undoes the bindings of one strip: form, fader, switch, LCD key and, on a fader bay, the four
// rows of rotaries and switches. Strips 13 and 14 have no such rows.
void ClearSurfaceStrip(int Surface, int Strip) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || Strip < 1 || Strip > kSurfaceStrips) return;
  SetSurfaceStripForm(Surface, Strip, nullptr);
  AssignSurfaceFader(Surface, Strip - 1, 0, nullptr);
  AssignSurfaceSwitch(Surface, StripSwitchA(Strip), nullptr);
  const int key = StripLCDKey(Strip);
  if (key >= 0 && key < kSurfaceColourKeys) {
    r->LCDColourOff[size_t(key)] = 0;
    r->LCDColourOn[size_t(key)] = 0;
  }
  for (int part = 1; part <= 3; ++part) AssignSurfaceLCD(Surface, key, part, nullptr);
  const bool bay = Surface >= 1 && Surface <= kSurfaceCount;
  if (bay && key >= 0 && key < kLCDKeysPerPort && SurfacePort(Surface) < kLCDPorts)
    LCDKeyControls[size_t(SurfacePort(Surface))][size_t(key)] = nullptr;
  ClearLCDKey(Surface, key);
  AssignSurfaceSwitch(Surface, key, nullptr);
  if (bay && Strip <= 12) ClearStripRowControls(Surface, Strip);
}

void ClearSelectedChannelSection(int Surface) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  // The centre surface is turned away, so from here on Surface can serve directly as the port
  // number.
  if (!r || Surface == kCentreSurface) return;
  for (int s = 44; s <= 57; ++s) UnassignSurfaceSwitch(Surface, s);
  for (int s = 60; s <= 65; ++s) UnassignSurfaceSwitch(Surface, s);
  UnassignSurfaceSwitch(Surface, 133);
  for (int rot = 48; rot <= 67; ++rot) AssignSurfaceRotary(Surface, rot, nullptr);
  AssignSurfaceRotary(Surface, 71, nullptr);
  SendSwitchLED(Surface, 7, 13, 0);
  SendSwitchLED(Surface, 7, 14, 0);
  AssignSurfaceLCD(Surface, 22, 2, nullptr);
  // The colours are zeroed before the switch is unassigned, because unassigning sends the key its
  // off colour. The other way round the old colour would go out once more.
  r->LCDColourOff[22] = 0;
  r->LCDColourOn[22] = 0;
  UnassignSurfaceSwitch(Surface, 22);
  AssignSurfaceLCD(Surface, 22, 3, nullptr);
  ClearLCDKey(Surface, 22);
  AssignSurfaceJoystick(Surface, nullptr);
  // 255 is above or equal to every threshold, so all gain reduction LEDs go dark.
  SendGainReductionLEDs(Surface, 1, 255);
  SendGateLEDs(Surface, 0, 0, 0);
}

void ClearSurfaceAssignments(int Surface) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r) return;
  // Controls let go of their tallies before the record forgets them.
  for (int f = 0; f < kSurfaceFaders; ++f) AssignSurfaceFader(Surface, f, 0, nullptr);
  for (int s = 0; s < kSurfaceSwitches; ++s) AssignSurfaceSwitch(Surface, s, nullptr);
  for (int k = 0; k < kSurfaceLCDKeys; ++k)
    for (int p = 1; p <= 3; ++p) AssignSurfaceLCD(Surface, k, p, nullptr);
  *r = tSurfaceAssignRec();
  // A fresh record must be marked as "nothing sent", or the first position sent after this could
  // be taken for a repeat. The messages below then blank the hardware to match: start levels, LED
  // rows of 16 zeros, and LCD keys.
  r->ResetOutputState();
  const int port = Surface;
  for (int f = 0; f <= 13; ++f) Send(port, std::string{char(smFaderStart), char(f), '\0'});
  for (int hi = 0; hi < kSurfaceLEDRows; ++hi) {
    std::string m{char(smLEDs), char(hi), '\0'};
    m.append(16, '\0');
    Send(port, m);
  }
  for (int k = 0; k < kSurfaceColourKeys; ++k) {
    Send(port, std::string{char(smLCDGlyph), char(k)});
    Send(port, std::string{char(smLCDColour), char(k), '\0'});
  }
}

// Resets the input and output state but leaves the bindings alone. Held switches and touched
// faders are simply forgotten; their controls get no Release. Sent positions and detents become
// -1, so the next ones always go out.
void tSurfaceAssignRec::ResetOutputState() {
  FadersTouched = 0;
  SwitchesPressed.fill(0);
  LEDStates.fill(0);
  FaderPositionsSent.fill(-1);
  FaderDetentsSent.fill(-1);
  FaderStartLevels.fill(0);
  GainReductionLEDs = 0;
}

void ResetSurfaceInputState() {
  for (tSurfaceAssignRec& r : SurfaceAssignments) r.ResetOutputState();
}

// Repeats the recorded state to a port: lit LEDs, rotary rings and, if asked, faders. Dark LEDs
// are not sent, so the section is expected to start from dark.
void ResendSurfaceOutput(int Port, bool Faders) {
  tSurfaceAssignRec* r = SurfaceRecord(Port);
  if (!r) return;
  for (int hi = 0; hi < kSurfaceLEDRows; ++hi)
    for (int lo = 0; lo < 16; ++lo)
      if ((r->LEDStates[size_t(hi)] >> lo) & 1) Send(Port, std::string{char(smLEDs), char(hi), char(lo), char(LEDBrightness)});
  for (int rot = 0; rot < kSurfaceRotaries; ++rot)
    if (tIndicator32* c = r->Rotaries[size_t(rot)]) SendRotaryLEDs(Port, rot, RingColour(c));
  if (Port == 0) ShowTouchTurnRing();
  if (!Faders) return;
  // The faders of the port: its own, and the centre bay's on port 0.
  for (int s : {Port, Port == 0 ? kCentreSurface : -1}) {
    tSurfaceAssignRec* f = SurfaceRecord(s);
    if (!f) continue;
    // Without this, SendFaderPosition would drop each value as already sent.
    InvalidateFaderPositions(s, kSurfaceFaders - 1);
    for (int fader = 0; fader < kSurfaceFaders; ++fader)
      if (tIndicator32* c = f->Faders[size_t(fader)]) SendFaderPosition(s, fader, c->Value());
  }
}

// Clears the remembered state first, then sends every port its command, and only then the console
// settings. Without a CommandList the settings are skipped.
void ResetSurfaceOutput() {
  ResetSurfaceInputState();
  for (int port = 0; port < kSurfaceRecords; ++port) {
    InvalidateFaderPositions(port, kSurfaceFaders - 1);
    SendSurfaceMessageD(port, '3');
  }
  if (CommandList) {
    // The sections take the console's settings again.
    CommandList->Execute(600, 1, 0, int32_t(ConsoleRec.BridgeLightBrightness), false);
    CommandList->Execute(600, 3, 0, int32_t(ConsoleRec.TouchScreenBrightness), false);
    CommandList->Execute(600, 2, 0, int32_t(ConsoleRec.BridgeScreenBrightness), false);
    CommandList->Execute(600, 7, 0, IniSettings.FaderTouchGate ? 1 : 0, false);
    CommandList->Execute(600, 45, 0, (ConsoleRec.MiscOptions & (1u << 15)) ? 1 : 0, false);
  }
  ShowTouchTurnRing();
}

bool IsMasterOrCentreSurface(int Surface) {
  // With NoSurface set and the mouse wheel option on, every surface number counts as master or
  // centre.
  if (NoSurface != 0 && IniSettings.MouseWheelTouchTurn) return true;
  return Surface == 0 || Surface == kCentreSurface;
}

void SuspendSurfaceFaderInput(int Surface) {
  // Sets the hold back to 20 rather than adding to what is left, so repeated calls don't pile up.
  if (tSurfaceAssignRec* r = SurfaceRecord(Surface)) r->FaderInputHold = 20;
}

std::array<bool, 2> RecallKeyFlags{};

void SetSnapshotRecallLEDs(int Mode) {
  // A negative Mode or bit 0 of DisableOptions turns both keys off, unless a flag in
  // RecallKeyFlags keeps its key lit. Otherwise the key whose number equals Mode goes dark: with
  // Mode at kPrevCueSwitch only the next key is lit.
  const bool keysOn = Mode >= 0 && (ConsoleRec.DisableOptions & 1u) == 0;
  SetSwitchLED(0, kPrevCueSwitch, RecallKeyFlags[0] || (keysOn && Mode != kPrevCueSwitch));
  SetSwitchLED(0, kNextCueSwitch, RecallKeyFlags[1] || (keysOn && Mode != kNextCueSwitch));
}

// Runs when a control is destroyed, so it only compares the pointer here and never reads through
// it. No Release, tally change or message is made; the slots are just emptied so that later input
// can't reach the dead control.
void ForgetSurfaceControl(tIndicator32* Control) {
  if (!Control) return;
  for (tSurfaceAssignRec& r : SurfaceAssignments) {
    for (auto& f : r.Faders)
      if (f == Control) f = nullptr;
    if (r.Joystick == Control) r.Joystick = nullptr;
    for (auto& rot : r.Rotaries)
      if (rot == Control) rot = nullptr;
    for (auto& s : r.Switches)
      if (s == Control) s = nullptr;
    for (auto& key : r.LCDParts)
      for (auto& part : key)
        if (part == Control) part = nullptr;
  }
  ForgetTouchTurnControl(Control);
}

// --- start-up ----------------------------------------------------------------------------

void InstallSurfaceAssign() {
  KitSurfaceHooks.ControlDestroyed = [](tIndicator32* Control) { ForgetSurfaceControl(Control); };
  SurfaceLayerHooks.LastFaderPosition = [](int Surface, int Fader) -> int {
    const tSurfaceAssignRec* r = SurfaceRecord(Surface);
    return r && Fader >= 0 && Fader < kSurfaceFaders ? r->FaderPositionsSent[size_t(Fader)] : -1;
  };
  SurfaceLayerHooks.SetLastFaderPosition = [](int Surface, int Fader, int Position) {
    if (tSurfaceAssignRec* r = SurfaceRecord(Surface); r && Fader >= 0 && Fader < kSurfaceFaders)
      r->FaderPositionsSent[size_t(Fader)] = int16_t(Position);
  };
  SurfaceLayerHooks.SetSurfaceFaderValue = [](int Surface, int Fader, float Value) {
    SetSurfaceFaderValue(Surface, Fader, Value);
  };
  // A change of brightness resends all rings and lit LEDs, so an unchanged level is stopped here.
  SurfaceLayerHooks.SetLEDBrightness = [](int Level) {
    if (Level != int(LEDBrightness)) SetLEDBrightness(Level);
  };
  ModelSurfaceHooks.SetSwitchLED = [](int Surface, int Switch, int Level) { SetSwitchLED(Surface, Switch, Level != 0); };
  ChannelFormHooks.AssignSurfaceFader = [](int Surface, int Fader, int Detent, tIndicator32* Control) {
    AssignSurfaceFader(Surface, Fader, Detent, Control);
  };
  ChannelFormHooks.AssignSurfaceSwitch = [](int Surface, int Switch, tIndicator32* Control) {
    // A null control from a form also has to darken the LED, which AssignSurfaceSwitch alone would
    // not do.
    if (Control)
      AssignSurfaceSwitch(Surface, Switch, Control);
    else
      UnassignSurfaceSwitch(Surface, Switch);
  };
  ChannelFormHooks.SetSurfaceStripForm = [](int Surface, int Strip, TChannelForm* Form) {
    SetSurfaceStripForm(Surface, Strip, Form);
  };
  // An LED number carries its row in the high byte and its place in the
  // row in the low byte.
  ChannelFormHooks.SendSurfaceLED = [](int Surface, int LED, bool On) {
    // LED 0x070D is row 7, place 13.
    SendSwitchLED(SurfacePort(Surface), LED >> 8, LED & 0xFF, On ? 1 : 0);
  };
  ChannelFormHooks.AssignStripLCD = [](int Surface, int Strip, int Part, tIndicator32* Element) {
    AssignSurfaceLCD(Surface, StripLCDKey(Strip), Part, Element);
  };
  // Only stores the colours; the key shows them at the next SetSwitchLED for its switch.
  ChannelFormHooks.SetStripLCDColours = [](int Surface, int Strip, int Off, int On) {
    tSurfaceAssignRec* r = SurfaceRecord(Surface);
    const int key = StripLCDKey(Strip);
    if (!r || key < 0 || key >= kSurfaceColourKeys) return;
    r->LCDColourOff[size_t(key)] = uint8_t(Off);
    r->LCDColourOn[size_t(key)] = uint8_t(On);
  };
  // Port and Key are filled in even when the result is false, so use them only after true.
  ChannelFormHooks.StripLCDKey = [](int Surface, int Strip, int& Port, int& Key) {
    Key = StripLCDKey(Strip);
    Port = SurfacePort(Surface);
    return SurfaceRecord(Surface) && Key >= 0;
  };
  ChannelFormHooks.SendGateLEDs = [](int Surface, bool Red, int Yellow, bool Green) {
    SendGateLEDs(Surface, Red ? 1 : 0, Yellow, Green ? 1 : 0);
  };
  ChannelFormHooks.SendGainReductionLEDs = [](int Surface, int Meter, int Value) {
    SendGainReductionLEDs(Surface, Meter, Value);
  };
  ChannelFormHooks.SetSwitchLED = [](int Surface, int Switch, bool On) { SetSwitchLED(Surface, Switch, On); };
  // A null Switch here unbinds the row switch but leaves its LED as it was, unlike the
  // AssignSurfaceSwitch hook.
  ChannelFormHooks.AssignRowControls = [](int Surface, int Row, int Strip, tIndicator32* Rotary, tIndicator32* Switch) {
    const int rotary = RowRotary(Row, Strip), key = RowSwitch(Row, Strip);
    if (rotary >= 0) AssignSurfaceRotary(Surface, rotary, Rotary);
    if (key >= 0) AssignSurfaceSwitch(Surface, key, Switch);
  };
  ChannelFormHooks.AssignSurfaceRotary = [](int Surface, int Rotary, tIndicator32* Control) {
    AssignSurfaceRotary(Surface, Rotary, Control);
  };
  ChannelFormHooks.CentreScreen = [] { return CentreFollow.Bay; };
  ChannelFormHooks.SurfaceRotary = [](int Surface, int Rotary) -> tIndicator32* {
    const tSurfaceAssignRec* r = SurfaceRecord(Surface);
    return r && Rotary >= 0 && Rotary < kSurfaceRotaries ? r->Rotaries[size_t(Rotary)] : nullptr;
  };
  ChannelFormHooks.SurfaceSwitchControl = [](int Surface, int Switch) -> tIndicator32* {
    const tSurfaceAssignRec* r = SurfaceRecord(Surface);
    return r && Switch >= 0 && Switch < kSurfaceSwitches ? r->Switches[size_t(Switch)] : nullptr;
  };
  ChannelFormHooks.AssignSurfaceLCD = [](int Surface, int Key, int Part, tIndicator32* Element) {
    AssignSurfaceLCD(Surface, Key, Part, Element);
  };
  ChannelFormHooks.SetLCDKeyColours = [](int Surface, int Key, int Off, int On) {
    tSurfaceAssignRec* r = SurfaceRecord(Surface);
    if (!r || Key < 0 || Key >= kSurfaceColourKeys) return;
    r->LCDColourOff[size_t(Key)] = uint8_t(Off);
    r->LCDColourOn[size_t(Key)] = uint8_t(On);
  };
  ChannelFormHooks.AssignSurfaceJoystick = [](int Surface, tIndicator32* Control) {
    AssignSurfaceJoystick(Surface, Control);
  };
  ChannelFormHooks.RowControlNumbers = [](int Row, int Strip, int& Rotary, int& Switch) {
    Rotary = RowRotary(Row, Strip);
    Switch = RowSwitch(Row, Strip);
    return Rotary >= 0 && Switch >= 0;
  };
  ChannelFormHooks.SendSurfaceMessage = [](int Port, const std::string& Payload) { SendSurfaceMessage(Port, Payload); };
  ChannelFormHooks.ClearSelectedChannelSection = [](int Surface) { ClearSelectedChannelSection(Surface); };
  ChannelFormHooks.SendRotaryLEDs = [](int Surface, int Rotary, uint32_t Colour) { SendRotaryLEDs(Surface, Rotary, Colour); };
  InstallSurfaceInput();
}
