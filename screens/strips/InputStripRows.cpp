// What an input strip puts on the work surface's rows and on the
// selected-channel section.
#include <cmath>
#include <string>

#include "core/model/Channel.h"
#include "console/MainFormHooks.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/FaderModule.h"
#include "extcontrol/frames/ExternalFrames.h"
#include "extcontrol/frames/ObjectJoysticks.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripRows.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Joystick32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"

namespace {
constexpr uint8_t kRowSendLevel = 1, kInputFaderLevel = 33;
constexpr uint8_t kTrimParameter = 1, kGainParameter = 134;
constexpr uint8_t kCoarseDelay = 8, kFineDelay = 23;
// DisableOptions: the kill key, the alternative input key.
constexpr uint16_t kNoJoystick = 1u << 2, kNoKill = 1u << 3, kNoAltInput = 1u << 4;
// The selected-channel section.
constexpr int kSafeSwitch = 22, kAltInputSwitch = 44, kEQOnSwitch = 47, kCompOnSwitch = 53, kGateOnSwitch = 54,
              kInsertASwitch = 55, kInsertBSwitch = 56, kDirectSwitch = 57, kKillSwitch = 65;
constexpr int kCompGainRotary = 60, kCompThresholdRotary = 61, kGateThresholdRotary = 67;
constexpr int kSafeKeyOff = 25, kSafeKeyOn = 1;

// A null channel or one outside the multis group passes for any module. A multi is asked for bit
// Module of MultiModulesOnTop: with mask 0b1000, module 3 passes and module 2 does not.
bool OnTop(const tChannel* Channel, uint8_t Module) {
  if (!Channel || Channel->ChannelGroup() != cgMultis) return true;
  return (Channel->DataRec.MultiModulesOnTop >> Module) & 1;
}
}  // namespace

// Takes the module and band bytes from the gain's own header and sets the low byte to
// kRowSendLevel, so 0x05020C would give 0x050201. The row's ID is therefore the same whichever
// parameter the gain is bound to. Zero stands for an index out of range or a send without a gain
// control.
uint32_t TInputChannelForm::SendRowID(int Index) const {
  if (Index < 0 || Index >= int(Sends.size()) || !Sends[size_t(Index)].Gain) return 0;
  return (Sends[size_t(Index)].Gain->MessageHeader() & 0xFFFF00u) | kRowSendLevel;
}

void TInputChannelForm::ScrollSendsFrame(int Pixels) {
  // Every control of the send rows moves; the frame shows the rows now
  // inside it.
  for (int i = 0; i < AuxSendsFrame->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<ui::TControl*>(AuxSendsFrame->Components(i)); c && c != AuxSendsFrame->BackgroundBevel)
      c->SetTop(c->Top() - Pixels);
  SetAuxTouchRects();
  AuxSendsFrame->Invalidate();
}

// Picks the control that a surface row with this ID turns. Cases not settled here go on to the
// base class, but a send row without a match ends with null.
tIndicator32* TInputChannelForm::RowRotaryControl(uint32_t ID, bool Shift) const {
  const uint8_t module = RowModule(ID), parameter = RowParameter(ID);
  switch (module) {
    case mtAuxSend:
      for (const tSendRow& r : Sends)
        if (r.Gain && (r.Gain->MessageHeader() & 0xFFFF00u) == (ID & 0xFFFF00u)) {
          // Shift reaches the pan only where it is there and visible; otherwise the gain stays
          // under the hand.
          if (Shift && r.Pan && r.Pan->Visible()) return r.Pan;
          return r.Gain;
        }
      return nullptr;
    case mtInput:
      // The gain row of a socket without analogue gain (small trim hidden)
      // is the trim row.
      if (parameter == kGainParameter)
        return InputFrame->SmallInputTrim->Visible() ? InputFrame->InputGain : InputFrame->BigInputTrim;
      if (parameter == kTrimParameter)
        return InputFrame->SmallInputTrim->Visible() ? InputFrame->SmallInputTrim : InputFrame->BigInputTrim;
      break;
    case mtDelay: {
      // Coarse and fine trade places while Shift is held.
      const bool coarse = (parameter == kCoarseDelay) != Shift;
      // The inequality works as an exclusive or: parameter 8 gives coarse without Shift (true !=
      // false) and fine with it, and parameter 23 the reverse.
      return coarse ? InputFrame->InputCoarseDelay : InputFrame->InputFineDelay;
    }
    case mtPanner:
      if (parameter == 35) {
        if (Shift) return BussRoutingFrame->LCRBlend;
        return BussRoutingFrame->Panner;
      }
      break;
    default:
      break;
  }
  return TChannelForm::RowRotaryControl(ID, Shift);
}

tIndicator32* TInputChannelForm::RowShiftedSwitch(uint32_t ID) {
  if (RowModule(ID) == mtAuxSend)
    for (const tSendRow& r : Sends)
      if (r.Gain && (r.Gain->MessageHeader() & 0xFFFF00u) == (ID & 0xFFFF00u)) return r.PrePost;
  return GetAssociatedButton(ID);
}

// The base class assigns the rows first; then bit 0 of the current bank's ViewOptions says whether
// the meters show. The frame is switched only on a difference, so repeated calls with the same
// bank leave it alone.
void TInputChannelForm::AssignRows() {
  TChannelForm::AssignRows();
  if (tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(Screen) : nullptr) {
    const bool meters = bank->ViewOptions & 1;
    if (meters != ChannelMetersVisible) {
      ChannelMetersVisible = meters;
      DisplayChannelMeterFrame(meters);
    }
  }
}

// Steps the top of the strip through trim, gain and meters. From trim with the meters off, a
// negative Dir gives gain and the next one the meters; a Dir of zero or more then first hides the
// meters, and the next one returns to trim.
void TInputChannelForm::ChangeTopRow(int nRow, int Dir) {
  uint32_t& id = AssignedRowIDs[size_t(nRow)];
  if (Dir < 0) {
    if (RowModule(id) == mtInput && RowParameter(id) != kGainParameter)
      id = StripHeader(kGainParameter, mtInput);
    else if (!ChannelMetersVisible) {
      ChannelMetersVisible = true;
      DisplayChannelMeterFrame(true);
    }
  } else {
    if (ChannelMetersVisible) {
      ChannelMetersVisible = false;
      DisplayChannelMeterFrame(false);
    } else {
      id = StripHeader(kTrimParameter, mtInput);
    }
  }
  AssignRow(nRow);
  // The console runs as a type whose top row follows.
  if (nRow != 0) {
    AssignedRowIDs[0] = id;
    AssignRow(0);
  }
  auto* ch = dynamic_cast<tChannel*>(Channel);
  // A multi writes the bank's view only if it is on top for the input module; otherwise the bank's
  // ViewOptions stay as they are.
  if (!ch || OnTop(ch, mtInput)) {
    if (tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(Screen) : nullptr)
      bank->ViewOptions = uint8_t(ChannelMetersVisible ? bank->ViewOptions | 1 : bank->ViewOptions & ~1);
    UpdateBankRec();
  }
}

// The base class runs first; the rest hands the channel over to the panels open on the same
// screen, and is skipped on screen 0 or without a channel.
void TInputChannelForm::AssignModules() {
  TChannelForm::AssignModules();
  if (Screen == 0 || !Channel) return;
  auto* ch = dynamic_cast<tChannel*>(Channel);
  // A multi gives a panel its channel only where its on-top member brings
  // the panel's modules.
  HandOverProcessingPanels(OnTop(ch, mtDynamics) ? Channel : nullptr,
                           OnTop(ch, mtEQ) || OnTop(ch, mtInputFilters) ? Channel : nullptr);
  if (TChannelForm* sends = ScreenPanel(Screen, tStripPanel::AuxSends)) {
    tConsoleList* aux = Channel;
    // For a multi the sends panel takes GetOnTopChannel, and only while this member's sends are on
    // top; otherwise it is passed null. Other channels pass themselves.
    if (ch && ch->ChannelGroup() == cgMultis) aux = OnTop(ch, mtAuxSend) ? GetOnTopChannel() : nullptr;
    RetargetPanel(*sends, aux, false);
    sends->CopyToFolded = false;
  }
  HandOverAuxProcessingPanels(true);
  HandOverExternalPanel();
  // Setup and feeds panels of another type open again for this channel;
  // the presets panels go.
  if (TChannelForm* setup = ScreenPanel(Screen, tStripPanel::Setup)) {
    // A panel of the same kind is simply pointed at the new channel. For another kind the two
    // calls below close it and open a new one, so both are needed: a single call would leave the
    // panel closed.
    if (PanelKinOf(setup->Channel, Channel) == tPanelKin::Same) {
      AssignSetupForm(*setup);
    } else {
      DisplaySetupForm();  // closes it
      DisplaySetupForm();
    }
  }
  if (TChannelForm* feeds = ScreenPanel(Screen, tStripPanel::Feeds)) {
    if (PanelKinOf(feeds->Channel, Channel) == tPanelKin::Same) {
      AssignFeedsForm(*feeds);
    } else {
      DisplayFeedsForm(0);  // closes it
      DisplayFeedsForm(0);
    }
  }
  auto same = [this](const tConsoleList* Panel) { return PanelKinOf(Panel, Channel) == tPanelKin::Same; };
  if (StripPanelFactories.HandOverPresetsForm) StripPanelFactories.HandOverPresetsForm(*this, same);
  HandOverFXPresetsPanel(same);
  // Strips count from 1 and the bank's array from 0, so strip 1 reads entry 0. Without a bank, or
  // with nStrip out of range, AssignedSendCol keeps its value.
  if (tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(Screen) : nullptr;
      bank && nStrip >= 1 && nStrip <= kBankStrips)
    AssignedSendCol = bank->AssignedSendCol[size_t(nStrip - 1)];
}

// Puts the selected channel's controls on the fixed switches and rotaries of surface aWS. A module
// that is not on top gets null for its places, so that a control assigned earlier does not stay
// there. Nothing is touched when UsesTouchTurn is set or either assignment hook is missing.
void TInputChannelForm::AssignModuleControllers(int aWS) {
  if (UsesTouchTurn) return;
  const auto& h = ChannelFormHooks;
  if (!h.AssignSurfaceSwitch || !h.AssignSurfaceRotary) return;
  auto* ch = dynamic_cast<tChannel*>(Channel);
  auto sw = [&](int Switch, tIndicator32* Control) { h.AssignSurfaceSwitch(aWS, Switch, Control); };
  auto rot = [&](int Rotary, tIndicator32* Control) { h.AssignSurfaceRotary(aWS, Rotary, Control); };
  const bool mono = ch && ch->ChannelStereoMode() <= 1;
  sw(kAltInputSwitch,
     OnTop(ch, mtInput) && mono && !(ConsoleRec.DisableOptions & kNoAltInput) ? InputFrame->AltInputButton : nullptr);
  sw(kEQOnSwitch, OnTop(ch, mtEQ) ? EQFrame->EQOnButton : nullptr);
  if (OnTop(ch, mtDynamics)) {
    sw(kCompOnSwitch, CompressorFrame->CompOnButton);
    rot(kCompThresholdRotary, CompressorFrame->CompThreshold);
    rot(kCompGainRotary, CompressorFrame->CompGain);
    sw(kGateOnSwitch, GateFrame->GateOnButton);
    // The gate frame can work as a compressor, and the rotary then has to turn that compressor's
    // threshold.
    rot(kGateThresholdRotary, GateFrame->IsCompressor() ? GateFrame->SCCompThreshold : GateFrame->GateThreshold);
  } else {
    sw(kCompOnSwitch, nullptr);
    sw(kGateOnSwitch, nullptr);
    for (int r : {kCompGainRotary, kCompThresholdRotary, kGateThresholdRotary}) rot(r, nullptr);
    if (h.SendGainReductionLEDs) h.SendGainReductionLEDs(aWS, 0, 255);
  }
  sw(kDirectSwitch, OnTop(ch, mtOutputRouting) ? BussRoutingFrame->DirectButton : nullptr);
  if (OnTop(ch, mtPanner))
    AssignChannelJoystick(aWS);
  else if (h.AssignSurfaceJoystick)
    h.AssignSurfaceJoystick(aWS, nullptr);
  sw(kInsertASwitch, OnTop(ch, mtInsert) && InsertAFrame ? InsertAFrame->InsertButton : nullptr);
  sw(kInsertBSwitch, OnTop(ch, mtInsert) && InsertBFrame ? InsertBFrame->InsertButton : nullptr);
  sw(kKillSwitch, (ConsoleRec.DisableOptions & kNoKill) ? nullptr : BussRoutingFrame->KillButton);
  sw(kSafeSwitch, BussRoutingFrame->SafeButton);
  // The section's LCD key: the channel's name and its safe key.
  if (h.SetLCDKeyColours) h.SetLCDKeyColours(aWS, kSelectedChannelKey, kSafeKeyOff, kSafeKeyOn);
  if (h.AssignSurfaceLCD) {
    h.AssignSurfaceLCD(aWS, kSelectedChannelKey, 2, ChannelLabel);
    h.AssignSurfaceLCD(aWS, kSelectedChannelKey, 3, BussRoutingFrame->SafeButton);
  }
  int port = 0, key = 0;
  if (ch && h.StripLCDKey && h.StripLCDKey(aWS, 1, port, key)) {
    tController* safe = BoundController(BussRoutingFrame->SafeButton);
    const std::string label = safe && h.GetLCDButtonText ? h.GetLCDButtonText(safe) : std::string();
    const bool on = BussRoutingFrame->SafeButton->Value() != 0;
    ShowLCDValue(port, kSelectedChannelKey, "", ch->Title(), label, false,
                 on ? kSafeKeyOn : kSafeKeyOff, 0);
    if (h.SetSwitchLED) h.SetSwitchLED(aWS, kSafeSwitch, on);
  }
}

// The stick goes to the first that applies: an external object's joystick, the surround pan if its
// frame is visible, the buss panner. With kNoJoystick set, stick stays null and the surface's
// joystick is left without a control.
void TInputChannelForm::AssignChannelJoystick(int aWS) {
  const auto& h = ChannelFormHooks;
  if (!h.AssignSurfaceJoystick) return;
  tIndicator32* stick = nullptr;
  if (!(ConsoleRec.DisableOptions & kNoJoystick)) {
    // The L-ISA, d&b and AFM objects go on the stick; a Meyer object does not.
    if (ExternalFrame && ExternalFrame->Joystick && !dynamic_cast<TMeyerExternalFrame*>(ExternalFrame))
      stick = ExternalFrame->Joystick;
    else if (SurroundPanFrame->Visible())
      stick = SurroundPanFrame->Joystick;
    else
      stick = BussRoutingFrame->Panner;
  }
  h.AssignSurfaceJoystick(aWS, stick);
}

// While sends are on the faders, an input's fader carries its send to that aux instead of the
// channel's level. The header is worked out and connected first, so the base class runs with the
// fader already on its new parameter.
void TInputChannelForm::AssignChannelFader(int aWS, int aStrip) {
  tIndicator32* fader = FaderMuteFrame ? FaderMuteFrame->Fader : nullptr;
  auto* ch = dynamic_cast<tChannel*>(Channel);
  // Only an input's fader carries sends; a multi's and the others' keep
  // their own binding.
  if (fader && ch && aStrip >= 1 && IsInputGroup(ch->ChannelGroup())) {
    uint32_t header = StripHeader(kInputFaderLevel, mtFader);
    const tController* onFaders = SendsToFaders.AuxOutput;
    const auto* aux = onFaders ? dynamic_cast<const tChannel*>(onFaders->Channel()) : nullptr;
    if (aux) {
      // The low byte of the aux's ID is the band of the sends to it, so an aux with ID 0x0305 is
      // reached through band 5.
      const uint32_t send = StripHeader(kRowSendLevel, mtAuxSend, uint8_t(aux->ID()));
      // The send must exist on this channel; if no controller answers to its header, the fader
      // keeps the channel's own level.
      if (GetMessageHeaderController(send)) header = send;
    }
    if (fader->MessageHeader() != header) {
      // The motor lets go and is sent its new position whatever the old one.
      if (ChannelFormHooks.AssignSurfaceFader) ChannelFormHooks.AssignSurfaceFader(aWS, aStrip - 1, 0, nullptr);
      if (SurfaceLayerHooks.SetLastFaderPosition) SurfaceLayerHooks.SetLastFaderPosition(aWS, aStrip - 1, -1);
      ReconnectControl(fader, header);
    }
  }
  TChannelForm::AssignChannelFader(aWS, aStrip);
}
