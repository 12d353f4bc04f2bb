/*
 * Turns the messages arriving from the worksurface ports into touches, releases and value changes
 * on the drawn controls. ProcessSurfaceMessage picks a handler by the first byte; the handler
 * settles which surface the port stands for, looks the control up in SurfaceAssignments and drives
 * it. A switch with no control bound goes on to the strip-select or master switch routine, which
 * acts itself or passes it to strip and panel screens. Two tick routines repeat held keys and run
 * down the fader holds. Touch-turn keeps one target, switch and highlight for a shared encoder,
 * and the screen swap can lend that job to the left bay.
 */
#include "surface/assign/SurfaceInput.h"

#include <algorithm>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Channel.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "extcontrol/model/ExtControlStore.h"
#include "platform/sys/Messages.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/TouchForms.h"

tBrightnessReport BrightnessReport;
bool ScreenSwapFacility = false;
bool ScreenSwapped = false;

namespace {

constexpr uint16_t kOptionsCommand = 600;
constexpr int kRepeatStart = 11;
constexpr int kDisableStripSwitches = 1 << 6, kDisableMasterGroupSwitches = 1 << 9, kDisableSnapshotKeys = 1 << 0;
constexpr int kMasterGroupType = 6;
constexpr uint32_t kSwitchKind = 0x35, kRotaryKind = 0x37;

tIndicator32* TouchTurnControl = nullptr;    // the target
tIndicator32* TouchTurnSwitch = nullptr;     // what the touch-turn key touches
tIndicator32* TouchTurnHighlight = nullptr;  // what shows the target
// Kept so that ShowTouchTurnRing can send the same colour again without being told it.
uint32_t TouchTurnRingValue = 0;
// Encoder steps gathered for a label target until they make a whole change; cleared when the
// target is set.
int TouchTurnSteps = 0;

bool FaderBay(int Surface) { return Surface >= 1 && Surface <= kSurfaceCount; }

// Bit 7 of Selected4AuxAssignment: the swapped left bay's encoders work
// touch-turn.
constexpr uint8_t kSwapTouchTurn = 1u << 7;
// The facility, the swap itself and the option bit must all hold. The choice of ring and the
// clearing of the left bay's slots both hang on this test.
bool SwapLendsTouchTurn() {
  return ScreenSwapFacility && ScreenSwapped && (ConsoleRec.Selected4AuxAssignment & kSwapTouchTurn);
}
// The left bay's keys that belong to its strips and never end a swap.
bool StripKey(int Switch) {
  return (Switch >= 0 && Switch <= 11) || Switch == 19 || (Switch >= 23 && Switch <= 36) || Switch == 112;
}
// A message of the swapped left bay, looked at before its dispatch: false
// when it is dropped.
bool SwapPreDispatch(uint8_t Code, int Number, int Value) {
  const bool rotary = Code == smRotary;
  // Fader moves, touches and the like pass through untouched, as do the strip keys; what is left
  // is a rotary or a key that can end the swap.
  if (!rotary && (Code != smSwitch || StripKey(Number))) return true;
  // Without the option bit the rotary or key ends the swap and is still dispatched as usual. A
  // key's later release then finds the swap over and does not toggle it back.
  if (!(ConsoleRec.Selected4AuxAssignment & kSwapTouchTurn)) {
    ToggleScreenSwap();
    return true;
  }
  if (rotary) {
    // Rotary 71 turns the target here and then goes on to dispatch, where it does nothing more
    // because AssignTouchTurnSection emptied its slot. The byte is signed: 255 is one step back.
    if (Number == 71) TouchTurnRotate(int8_t(Value));
    if (Number >= 64 && Number <= 66) return false;
    if (Number != 71) ToggleScreenSwap();
    return true;
  }
  // Key 63 plays the part of the touch-turn key, on press and release alike; 60 to 62 are
  // swallowed, and the remaining non-strip keys end the swap.
  if (Number == 63) {
    TouchTurnKey(Value != 0);
    return true;
  }
  if (Number >= 60 && Number <= 62) return false;
  ToggleScreenSwap();
  return true;
}

// Surface 3 acts for the bay whose screen it shows.
int FollowedSurface(int Surface) {
  // Only bays 1 and 2 redirect; with the centre on its own bay 3, or on none, surface 3 stands for
  // itself.
  if (Surface == kCentreSurface && (CentreFollow.Bay == 1 || CentreFollow.Bay == 2)) return CentreFollow.Bay;
  return Surface;
}

bool SelectedChannelSwitch(int Switch) {
  return (Switch >= 44 && Switch <= 57) || (Switch >= 60 && Switch <= 65) || Switch == 68;
}
bool SelectedChannelRotary(int Rotary) { return (Rotary >= 48 && Rotary <= 67) || Rotary == 71; }

// The strip screen at a strip of a surface's current bank.
TChannelForm* BankStripForm(int Surface, int Strip) {
  if (!ChannelBanks || Strip < 1 || Strip > kBankStrips) return nullptr;
  const tChannelBankRec* bank = ChannelBanks->CurrentBank(Surface);
  return bank ? bank->ChannelForms[size_t(Strip - 1)] : nullptr;
}

TChannelForm* SelectedStripForm(int Surface) {
  if (!ChannelBanks) return nullptr;
  const tChannelBankRec* bank = ChannelBanks->CurrentBank(Surface);
  // An AssignedStrip below 1 means that no strip is selected, which gives no form.
  return bank && bank->AssignedStrip >= 1 ? BankStripForm(Surface, bank->AssignedStrip) : nullptr;
}

// Rotaries 0 to 47 stand four to a group, numbered right to left.
int RotaryStrip(int Rotary) {
  if (Rotary < 0 || Rotary > 47) return 0;
  static constexpr int kStrips[12] = {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9};
  // The strip order repeats every 12 rotaries, one row after another. Rotary 0 is strip 4, rotary
  // 3 is strip 1, and rotary 17 (17 % 12 = 5) is strip 7. The 0 returned for other rotaries makes
  // BankStripForm give no form.
  return kStrips[Rotary % 12];
}

// Not 0 when the form took the message.
sys::LRESULT Send1301(ui::TCustomForm* Form, uint32_t WParam, uint32_t LParam) {
  // Callers pack the kind into the high word of WParam and the number into the low word, so switch
  // 66 travels as 0x350042. A missing form gives 0, the same answer as a form that did not take
  // the message.
  return Form ? sys::SendMessage(Form->Handle(), sys::UM_SURFACE_INPUT, sys::WPARAM(WParam), sys::LPARAM(LParam)) : 0;
}

bool Auto_Repeating(int Surface, int Switch) {
  if (FaderBay(Surface))
    return Switch == 58 || Switch == 59 || Switch == 66 || Switch == 67 || Switch == 109 || Switch == 110 ||
           Switch == 113 || Switch == 114;
  return Switch == 69 || Switch == 70 || Switch == 109 || Switch == 110;
}

// The master group's channel owns the control bound to a strip switch.
bool MasterGroupControl(const tIndicator32* Control) {
  // Tag is cast unchecked, so a control bound to a strip switch must carry a tController pointer
  // or 0 there.
  const auto* c = Control ? reinterpret_cast<const tController*>(Control->Tag) : nullptr;
  // The channel counts from 0 and MasterGroupID from 1: channel 2 matches an ID of 3.
  return c && c->ID.ChannelType == kMasterGroupType && c->ID.Channel + 1 == ConsoleRec.MasterGroupID;
}

void ProcessSwitch(int Port, int Switch, bool Pressed) {
  int surface = Port;
  // Port 0 carries two surfaces. These switches belong to the centre bay; the others, 35 and 37
  // among them, stay with surface 0.
  if (Port == 0 && ((Switch >= 0 && Switch <= 18) || (Switch >= 23 && Switch <= 34) || Switch == 36 || Switch == 38))
    surface = kCentreSurface;
  tSurfaceAssignRec* r = SurfaceRecord(surface);
  if (!r) return;
  // The number comes from a byte and can be 255, one past the last slot, so it is tested before
  // indexing.
  tIndicator32* control = Switch < kSurfaceSwitches ? r->Switches[size_t(Switch)] : nullptr;
  const bool stripSwitch = Switch >= 23 && Switch <= 36;
  // A disabled strip switch leaves before its state is recorded, so neither press nor release has
  // any effect.
  if (stripSwitch && surface <= kCentreSurface && (ConsoleRec.DisableOptions & kDisableStripSwitches)) return;
  if (stripSwitch && (ConsoleRec.DisableOptions & kDisableMasterGroupSwitches) && MasterGroupControl(control)) return;
  // A second press without a release between is dropped, which keeps a control from being touched
  // twice. Releases are not filtered.
  if (Pressed && r->SwitchPressed(Switch)) return;
  r->SetSwitchPressed(Switch, Pressed);
  if (!ChannelBanks) return;
  // The smart keys, the Macros key and the smart-key bank keys of the
  // macro surface belong to the macros as well.
  if (surface == MacroSurface && ((Switch >= 14 && Switch <= 23) || (Switch >= 136 && Switch <= 144)))
    ExtControlStore.Macros.ButtonPress(uint8_t(Switch), Pressed);
  if (control) {
    // A key bound to a slider or rotary puts it back to its default on the press; the release does
    // nothing. Other controls are touched and released like a finger on the screen.
    if (control->ControlType == ctVSlider || control->ControlType == ctRotary || control->ControlType == ctHSlider) {
      if (Pressed)
        if (auto* c = reinterpret_cast<tController*>(control->Tag)) c->RestoreDefault(false, false);
    } else if (Pressed) {
      control->Touch(0, 0);
    } else {
      control->Release();
    }
    // On a fader bay the strip screen hears of the switch too, after the control has acted: the
    // selected strip for the selected-channel keys, or strips 1 to 12 for switches 116 to 127.
    if (!FaderBay(surface)) return;
    TChannelForm* strip = nullptr;
    if (SelectedChannelSwitch(Switch))
      strip = SelectedStripForm(FollowedSurface(surface));
    else if (Switch >= 116 && Switch <= 127)
      strip = BankStripForm(FollowedSurface(surface), Switch - 115);
    if (strip) Send1301(strip, kSwitchKind << 16 | uint32_t(Switch), Pressed ? 1 : 0);
    return;
  }
  // Only unbound switches get here, so a key with a control never repeats.
  if (Auto_Repeating(surface, Switch) && surface < kHeldSwitchSurfaces) {
    if (Pressed) {
      // One key per surface can repeat; a newer press takes over and starts the delay afresh.
      r->HeldSwitch = uint8_t(Switch);
      r->HeldRepeatCount = kRepeatStart;
    } else if (r->HeldSwitch == Switch) {
      // Letting go of some other key leaves the current repeat running.
      r->HeldSwitch = 0;
    }
  }
  if (FaderBay(surface))
    ProcessStripSelectSwitch(surface, Switch, Pressed);
  else
    ProcessMasterSwitch(surface, Switch, Pressed);
}

void ProcessRotary(int Surface, int Rotary, int Delta) {
  tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || Rotary < 0 || Rotary >= kSurfaceRotaries) return;
  tIndicator32* control = r->Rotaries[size_t(Rotary)];
  if (!control) {
    // With nothing bound to it, rotary 0 of the master surface is the touch-turn encoder.
    if (Surface == 0 && Rotary == 0) TouchTurnRotate(Delta);
    return;
  }
  if (!ChannelBanks) return;
  // The ends hold instead of wrapping: 250 turned by 10 gives 255.
  const int value = std::clamp(control->Value() + Delta, 0, 255);
  control->SetValue(value);
  control->Change();
  if (!FaderBay(Surface)) return;
  const int bay = FollowedSurface(Surface);
  TChannelForm* strip = SelectedChannelRotary(Rotary) ? SelectedStripForm(bay) : BankStripForm(bay, RotaryStrip(Rotary));
  // The value is read back after Change, so the strip receives what the control settled on. It
  // goes in the high word.
  if (strip) Send1301(strip, kRotaryKind << 16 | uint32_t(Rotary), uint32_t(control->Value()) << 16);
}

void ProcessFaderTouch(int Port, int Fader, bool Touched) {
  const int surface = Port == 0 && Fader != 12 ? kCentreSurface : Port;
  tSurfaceAssignRec* r = SurfaceRecord(surface);
  // A report that repeats the known state is dropped, so Touch and Release reach the control in
  // pairs.
  if (!r || Fader < 0 || Fader >= kSurfaceFaders || r->FaderTouched(Fader) == Touched) return;
  r->FadersTouched = Touched ? uint16_t(r->FadersTouched | 1u << Fader) : uint16_t(r->FadersTouched & ~(1u << Fader));
  const int last = surface == 0 ? 13 : 11;
  tIndicator32* control = Fader <= last ? r->Faders[size_t(Fader)] : nullptr;
  if (!control) return;
  if (Touched)
    control->Touch(0, 0);
  else
    control->Release();
}

void ProcessBrightness(int Port, uint8_t A, uint8_t B, uint8_t C) {
  const int type = SurfaceDeviceType[size_t(Port)].load() & 0xFF;
  // Sections of other types have their report ignored and no settings sent back.
  if (type != 160 && type != 161) return;
  BrightnessReport = {A, B, C};
  // The section is given the console's settings back, in its own scale.
  auto restore = [](uint16_t Sub, uint8_t Setting, uint8_t Reported) {
    // Settings run in steps sixteen times finer than the report. A setting of 200 compares as 12:
    // a report of 12 sends nothing, while 11 executes the command with the full 200.
    if (Setting / 16 != Reported && CommandList) CommandList->Execute(kOptionsCommand, Sub, 0, int32_t(Setting), false);
  };
  // The third reported byte goes with sub-command 2 and the second with 3, so the arguments are
  // not in A, B, C order.
  restore(1, ConsoleRec.BridgeLightBrightness, A);
  restore(2, ConsoleRec.BridgeScreenBrightness, C);
  restore(3, ConsoleRec.TouchScreenBrightness, B);
}

// Must mirror Mark. Rotaries and horizontal sliders show the highlight by glyph, because their
// value is the level they display; vertical sliders are left alone, and the rest use their value
// as an on/off state.
void Unmark(tIndicator32* Highlight) {
  if (!Highlight) return;
  if (Highlight->ControlType == ctRotary || Highlight->ControlType == ctHSlider)
    Highlight->SetGlyphIndex(0);
  else if (Highlight->ControlType != ctVSlider)
    Highlight->SetValue(0);
}

void Mark(tIndicator32* Highlight) {
  if (!Highlight) return;
  if (Highlight->ControlType == ctRotary || Highlight->ControlType == ctHSlider)
    Highlight->SetGlyphIndex(1);
  else if (Highlight->ControlType != ctVSlider)
    Highlight->SetValue(1);
}

}  // namespace

// --- messages ------------------------------------------------------------------------------

void ProcessSurfaceMessage(int Port, const std::string& m) {
  // The port serves as an array index in the handlers, so it is bounded here once for them.
  if (m.empty() || Port < 0 || Port >= kSurfaceRecords) return;
  // Bytes are read unsigned, and one past the end reads as 0. Each case still checks its length,
  // so a cut-off message is dropped instead of acting on zeros.
  auto data = [&](size_t i) { return i < m.size() ? uint8_t(m[i]) : uint8_t(0); };
  // The swap looks at the left bay's message first, since it may swallow it or change
  // ScreenSwapped before the normal dispatch.
  if (Port == 1 && ScreenSwapFacility && ScreenSwapped && m.size() >= 3 && !SwapPreDispatch(data(0), data(1), data(2)))
    return;
  switch (uint8_t(m[0])) {
    case smError: {
      const std::string text = "Worksurface " + std::to_string(Port) + " ERROR: " + m.substr(1);
      LogLine(text);
      if (!IniSettings.Logging.empty()) SendLogText(text);
      return;
    }
    case smFader:
      if (m.size() >= 3) ProcessFaderInput(Port, data(1), data(2));
      return;
    case smFaderTouch:
      if (m.size() >= 3) ProcessFaderTouch(Port, data(1), data(2) != 0);
      return;
    case smSwitch:
      if (m.size() >= 3) ProcessSwitch(Port, data(1), data(2) != 0);
      return;
    case smRotary:
      // Steps are a signed byte: 1 is one step forward, 255 one step back.
      if (m.size() >= 3) ProcessRotary(Port, data(1), int8_t(data(2)));
      return;
    case smTouch:
      // Coordinates arrive low byte first: 44 then 1 is 44 + 256 = 300.
      if (m.size() >= 6)
        SendTouchScreenInput(Port, data(1) | data(2) << 8, data(3) | data(4) << 8, data(5));
      return;
    case smBrightness:
      if (m.size() >= 4) ProcessBrightness(Port, data(1), data(2), data(3));
      return;
    default:
      return;
  }
}

void ProcessFaderInput(int Port, int Fader, int Position) {
  // On a type 41 section these two fader numbers are the joystick's X and Y axes. They bypass the
  // fader slots and the input hold.
  if ((Fader == 14 || Fader == 15) && PortSectionType(Port) == 41) {
    tSurfaceAssignRec* r = SurfaceRecord(Port);
    if (!r) return;
    r->FaderPositionsSent[size_t(Fader)] = int16_t(Position);
    // The cast gives null for an empty slot as well as for a control that is not a tHSlider32; the
    // position stays recorded either way.
    if (auto* stick = dynamic_cast<tHSlider32*>(r->Joystick)) {
      if (Fader == 14)
        stick->MoveStickX(Position);
      else
        stick->MoveStickY(Position);
    }
    return;
  }
  const int surface = Port == 0 && Fader <= 11 ? kCentreSurface : Port;
  tSurfaceAssignRec* r = SurfaceRecord(surface);
  if (!r || Fader < 0 || Fader >= kSurfaceFaders) return;
  // The lowest step counts as fully down, both in the record and for the control.
  if (Position == 1) Position = 0;
  // The motor is not driven back to where the operator put it.
  r->FaderPositionsSent[size_t(Fader)] = int16_t(Position);
  // During a hold the position has already been recorded and only the control is left unmoved.
  if (Fader <= 13 && r->FaderInputHold != 0) return;
  tIndicator32* control = r->Faders[size_t(Fader)];
  if (!control) return;
  control->SetValue(Position);
  control->Change();
}

void CountDownFaderHolds() {
  // The count is unsigned, so it must stop at 0; wrapping to 255 would drop fader input for a long
  // time.
  for (tSurfaceAssignRec& r : SurfaceAssignments)
    if (r.FaderInputHold > 0) --r.FaderInputHold;
}

void ServiceHeldSwitches() {
  for (int s = 0; s < kHeldSwitchSurfaces; ++s) {
    tSurfaceAssignRec& r = SurfaceAssignments[size_t(s)];
    if (r.HeldSwitch == 0) continue;
    if (r.HeldRepeatCount > 0) --r.HeldRepeatCount;
    const int n = r.HeldRepeatCount;
    // From 11 the count reaches 6 on the fifth tick, which gives the first repeat, then 4, 2 and 0
    // on the seventh, ninth and eleventh. It stays at 0, so from there the key repeats on every
    // tick until it is released.
    if (n != 6 && n != 4 && n != 2 && n != 0) continue;
    // The routines are called directly because ProcessSwitch would drop a press of a key already
    // marked as pressed.
    if (FaderBay(s))
      ProcessStripSelectSwitch(s, r.HeldSwitch, true);
    else
      ProcessMasterSwitch(s, r.HeldSwitch, true);
  }
}

// --- strips and the master section ------------------------------------------------------------

void ForwardSwitchToStrips(int Surface, int Switch, bool Pressed) {
  // Goes to the current bank's strips; positions without a form are skipped.
  for (int strip = 1; strip <= kBankStrips; ++strip)
    if (TChannelForm* f = BankStripForm(Surface, strip)) Send1301(f, kSwitchKind << 16 | uint32_t(Switch), Pressed ? 1 : 0);
}

void ProcessStripSelectSwitch(int Surface, int Switch, bool Pressed) {
  const int bay = FollowedSurface(Surface);
  tSurfaceAssignRec* r = SurfaceRecord(bay);
  if (!r || !ChannelBanks) return;
  switch (Switch) {
    case 109:
    case 110:
      // In all-aux mode the sends scroll on every bay together.
      if (Pressed && ((AllAuxBays >> bay) & 1)) {
        for (int s = 1; s <= kSurfaceCount; ++s) ForwardSwitchToStrips(s, Switch, Pressed);
        return;
      }
      if (Pressed) ForwardSwitchToStrips(bay, Switch, Pressed);
      return;
    case 113:
    case 114:
      if (Pressed) ForwardSwitchToStrips(bay, Switch, Pressed);
      return;
    case 115: {
      if (!Pressed) return;
      // Flips the bridge flag of the current layer alone; the other layers keep theirs. The
      // bridge's meter forms are rebuilt so that the change shows.
      tBankLayoutRec& layout = ConsoleLayout.Section(bay);
      if (layout.CurrentLayer >= layout.LayerBridgeFlip.size()) return;
      layout.LayerBridgeFlip[layout.CurrentLayer] ^= 1;
      if (bay >= 1 && bay < int(BridgeForms.size()) && BridgeForms[size_t(bay)])
        BridgeForms[size_t(bay)]->RebuildMeterForms();
      return;
    }
    case 105:
    case 106:
    case 107:
      // Keys 105, 106 and 107 are stored as 1, 2 and 3. Releasing any of them clears the mark, but
      // only presses go to the strips.
      r->HeldRowKey = Pressed ? uint8_t(Switch - 104) : 0;
      if (Pressed) ForwardSwitchToStrips(bay, Switch, Pressed);
      return;
    case 66:
    case 67: {
      if (!Pressed) return;
      const tChannelBankRec* bank = ChannelBanks->CurrentBank(bay);
      if (!bank) return;
      const int other = Switch == 66 ? 67 : 66;
      TChannelForm* selected = SelectedStripForm(bay);
      // Pressing 66 while 67 is down, or the reverse, does not step. The selected strip gets the
      // switch with a zero LParam, whereas a step sends 1 in the high word.
      if (r->SwitchPressed(other) && selected) {
        Send1301(selected, kSwitchKind << 16 | uint32_t(Switch), 0);
        return;
      }
      // FindNextChannelStrip wants the bank's index, so the current bank is looked up by its
      // address.
      int bankIndex = -1;
      for (int i = 0; i < ChannelBanks->Count(); ++i)
        if (ChannelBanks->Bank(i) == bank) bankIndex = i;
      const int next = ChannelBanks->FindNextChannelStrip(bankIndex, bank->AssignedStrip, Switch == 66 ? -1 : 1);
      // An unchanged strip means there is nowhere to step to, and nothing is sent.
      if (next != bank->AssignedStrip)
        if (TChannelForm* f = BankStripForm(bay, next)) Send1301(f, kSwitchKind << 16 | uint32_t(Switch), 1u << 16);
      return;
    }
    case 52:
    case 58:
    case 59:
    case 133:
      // These keys reach the selected strip only while switch 47 of the centre surface has a
      // control bound.
      if (Pressed && SurfaceAssignments[kCentreSurface].Switches[47])
        if (TChannelForm* f = SelectedStripForm(bay)) Send1301(f, kSwitchKind << 16 | uint32_t(Switch), 1u << 16);
      return;
    default:
      return;
  }
}

void ProcessMasterSwitch(int Surface, int Switch, bool Pressed) {
  switch (Switch) {
    case 65:
      TouchTurnKey(Pressed);
      return;
    case 109:
    case 110:
      // A panel of the master screen that scrolls takes them before the
      // strips the centre bay follows.
      if (Surface == 0 && Send1301(ScreenForms[0], kSwitchKind << 16 | uint32_t(Switch), Pressed ? 1u << 16 : 0) != 0)
        return;
      // Reached from surface 0 when its screen is missing or declined the key. The strips follow
      // only when the centre carries its own bay with its faders.
      if (CentreFollow.Bay == kCentreSurface && CentreFollow.Faders) ProcessStripSelectSwitch(kCentreSurface, Switch, Pressed);
      return;
    case 112:
      // The message byte is inverted, 0 for pressed and 1 for released, while the LED is lit for
      // as long as the key is down. The brace list keeps a zero byte inside the string.
      SendSurfaceMessage(Surface, std::string{char(smMasterKey), char(Pressed ? 0 : 1)});
      SetSwitchLED(Surface, Switch, Pressed);
      return;
    default:
      return;
  }
}

void SendTouchScreenInput(int Screen, int X, int Y, int WParam) {
  // The port arrives here as the screen index, so it is checked against the forms' own limit.
  if (Screen < 0 || Screen >= kMaxScreenForms) return;
  // The left bay's screen shows the master screen while swapped.
  if (Screen == 1 && NoSurface == 0 && ScreenSwapFacility && ScreenSwapped) Screen = 0;
  ui::TCustomForm* form = ScreenForms[size_t(Screen)];
  if (!form) return;
  // X goes in the low word and Y in the high word: 300 and 200 make 0x00C8012C.
  sys::SendMessage(form->Handle(), sys::UM_TOUCH, sys::WPARAM(WParam), sys::LPARAM(uint32_t(X & 0xFFFF) | uint32_t(Y & 0xFFFF) << 16));
}

// --- touch-turn ---------------------------------------------------------------------------------

tIndicator32* TouchTurnTarget() { return TouchTurnControl; }

namespace {
// With nothing else to turn, the rotary turns the nodes chosen on an open
// Matrix Inputs screen.
void TakeTouchTurnForMatrixInputs() {
  if (auto* screen = OpenPanels().Find<IMatrixInputsScreen>()) screen->TakeTouchTurn();
}
// A rotary let go goes back to the Aux Nodes panel's selected nodes.
void GiveTouchTurnToAuxNodes() {
  if (auto* panel = OpenPanels().Find<IAuxNodesPanel>(); panel && panel->AuxNodesTouchTurnActive())
    panel->AssignAuxNodesTouchTurn();
}
}  // namespace

void SetTouchTurnControl(tIndicator32* Target, tIndicator32* SwitchControl, tIndicator32* Highlight) {
  // A disabled control is refused outright and the previous target stays in place.
  if (Target && !Target->Enabled()) return;
  if (Target && NetworkLayerHooks.PluginTouchTurnTaken) NetworkLayerHooks.PluginTouchTurnTaken();
  tIndicator32* oldHighlight = TouchTurnHighlight;
  tIndicator32* oldSwitch = TouchTurnSwitch;
  TouchTurnControl = Target;
  TouchTurnHighlight = Highlight;
  // Steps left over from the old target must not count towards the new one.
  TouchTurnSteps = 0;
  if (oldHighlight != Highlight) Unmark(oldHighlight);
  // In 0x00BBGGRR order 0xFFFF is full green and red, so the ring shows yellow while there is a
  // target and is dark without one.
  SetTouchTurnRing(Target ? 0xFFFF : 0);
  Mark(Highlight);
  // Changed before the old switch is released, so whatever that release sets off finds the new one
  // in place.
  TouchTurnSwitch = SwitchControl;
  // If the touch-turn key is down during the change, its coming release will go to the new switch.
  // The old one is let go here, or it would stay touched.
  if (oldSwitch && oldSwitch != SwitchControl && oldSwitch->TouchCount > 0 && SurfaceAssignments[0].SwitchPressed(65))
    oldSwitch->Release();
  if (!Target) GiveTouchTurnToAuxNodes();
  // Tests the stored target and not the parameter, since the Aux Nodes panel may have just
  // supplied one. Matrix Inputs gets its turn only if it did not.
  if (!TouchTurnControl) TakeTouchTurnForMatrixInputs();
}

void SetTouchTurnRing(uint32_t Colour) {
  TouchTurnRingValue = Colour;
  ShowTouchTurnRing();
}

void ShowTouchTurnRing() {
  // The ring follows the encoder in use: rotary 71 of the left bay while the swap lends it,
  // otherwise rotary 0 of the master surface.
  if (SwapLendsTouchTurn())
    SendRotaryLEDs(1, 71, TouchTurnRingValue);
  else
    SendRotaryLEDs(0, 0, TouchTurnRingValue);
}

void ToggleScreenSwap() {
  // Flipped first, because AssignTouchTurnSection reads the new state and does nothing when the
  // swap has just ended.
  ScreenSwapped = !ScreenSwapped;
  ui::TCustomForm* front = ScreenForms[ScreenSwapped ? 0 : 1];
  if (front) front->Show();
  if (ConsoleRec.Selected4AuxAssignment & kSwapTouchTurn) AssignTouchTurnSection();
}

void AssignTouchTurnSection() {
  if (!SwapLendsTouchTurn()) return;
  // Empties the slots that SwapPreDispatch treats as the touch-turn section, so a key or rotary it
  // lets through does not also work a strip control.
  for (int sw = 60; sw <= 63; ++sw) UnassignSurfaceSwitch(1, sw);
  for (int rotary : {66, 65, 64, 71}) AssignSurfaceRotary(1, rotary, nullptr);
  // The target again: its ring moves to the left bay.
  SetTouchTurnControl(TouchTurnControl, TouchTurnSwitch, TouchTurnHighlight);
}

void TouchTurnKey(bool Pressed) {
  // The plugin hook is asked first, with true for the key and false for rotation; when it accepts,
  // the drawn target is not touched.
  if (NetworkLayerHooks.PluginTouchTurn && NetworkLayerHooks.PluginTouchTurn(true, Pressed ? 1 : 0)) return;
  if (!TouchTurnControl) TakeTouchTurnForMatrixInputs();
  if (!TouchTurnSwitch) return;
  if (Pressed)
    TouchTurnSwitch->Touch(0, 0);
  else
    TouchTurnSwitch->Release();
}

void TouchTurnRotate(int Steps) {
  if (NetworkLayerHooks.PluginTouchTurn && NetworkLayerHooks.PluginTouchTurn(false, Steps)) return;
  if (!TouchTurnControl) TakeTouchTurnForMatrixInputs();
  // Read after the Matrix Inputs screen has been offered the encoder, as that may have set a
  // target.
  tIndicator32* target = TouchTurnControl;
  if (!target) return;
  if (auto* label = dynamic_cast<tKXLabel32*>(target); label && target->ControlType == ctLabel) {
    if (!label->Enabled()) return;
    TouchTurnSteps += Steps;
    // Four steps make one unit, and division rounds towards zero in both directions: 3 or -3 gives
    // nothing yet, -4 gives -1. Six steps arriving at once give 1, and the other two are discarded
    // by the reset.
    const int change = TouchTurnSteps / 4;
    if (change == 0) return;
    TouchTurnSteps = 0;
    // The curve's ends may be given in either order, so they are sorted for the clamp. A label
    // whose ends are equal is not limited.
    const int lo = int(std::min(label->CurveMin(), label->CurveMax()));
    const int hi = int(std::max(label->CurveMin(), label->CurveMax()));
    const int v = hi > lo ? std::clamp(label->Value() + change, lo, hi) : label->Value() + change;
    if (v != label->Value()) label->SetValue(v);
    return;
  }
  target->SetValue(std::clamp(target->Value() + Steps, 0, 255));
  target->Change();
}

// Clears pointers and nothing else: the control is being destroyed, so it must not be unmarked or
// released here.
void ForgetTouchTurnControl(tIndicator32* Control) {
  if (TouchTurnControl == Control) TouchTurnControl = nullptr;
  if (TouchTurnSwitch == Control) TouchTurnSwitch = nullptr;
  if (TouchTurnHighlight == Control) TouchTurnHighlight = nullptr;
}

// --- start-up ------------------------------------------------------------------------------------

void InstallSurfaceInput() {
  // Until these hooks are set, surface messages and both ticks do not come here through the
  // surface layer.
  SurfaceLayerHooks.ProcessSurfaceMessage = [](int Port, const std::string& Message) {
    ProcessSurfaceMessage(Port, Message);
  };
  SurfaceLayerHooks.ServiceHeldSwitches = [] { ServiceHeldSwitches(); };
  SurfaceLayerHooks.FaderHoldCountdown = [] { CountDownFaderHolds(); };
}
