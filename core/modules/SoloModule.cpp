#include "core/modules/SoloModule.h"

#include <algorithm>
#include <cmath>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FaderModule.h"
#include "core/modules/ModuleSupport.h"
#include "links/engine/AudioEngine.h"

namespace {

namespace par {
constexpr uint8_t Mode = 2;
constexpr uint8_t Clear = ci::solo::Clear;
constexpr uint8_t AFL = ci::solo::AFL;
constexpr uint8_t Single = 5;
constexpr uint8_t InPlace = 6;
constexpr uint8_t DelayOn = ci::delay::DelayOn;
constexpr uint8_t Delay = ci::delay::Delay;
constexpr uint8_t AutoSoloEnabled = 9;
constexpr uint8_t DualSoloLCD = 17;
constexpr uint8_t Trim = 60;
constexpr uint8_t NoSoloSource = 0;
constexpr uint8_t OmniSoloBuss = 19;
constexpr uint8_t OmniSoloActive = 20;
}  // namespace par

// Engine addresses of the solo buss's delay and of the listen matrix.
constexpr uint8_t kDelayModule = 19;
constexpr uint8_t kDelayParameter = 8;
constexpr uint8_t kListenMatrixModule = 4;
constexpr uint8_t kListenMatrixInput = 39;
constexpr int kDelaySection = 1;

constexpr uint16_t kSingleExempt = chDriven | chMultiCopy;
constexpr uint8_t kRackModuleSoloFlagType = mtFennikRack;
constexpr uint16_t kRestoreOutputSolo = 1u << 6;  // MiscOptions
constexpr uint8_t kAuxSoloToFaders = 1u << 2;     // InputAssignment

using modules::IntOf;
using modsupport::IsOn;
using modsupport::LocalUpdate;

bool SoloInPlaceState = false;

tChannel* ChannelOf(const tController* c) { return c && c->Parent ? AsChannel(c->Parent->Parent) : nullptr; }
uint8_t TypeOfControl(const tController* c) {
  const tChannel* ch = ChannelOf(c);
  return ch ? ChannelTypeOf(ch->ID()) : 0;
}
bool IsOutputType(uint8_t t) { return t == cgAuxOutputs || t == cgGroupOutputs || t == cgMatrixOutputs; }

void DriveOff(tController* c) {
  c->Changes |= chDriven;
  c->DirectInput(CurrentAutomationTime(), 0);
}

template <class F>
void ForEachFader(F Proc) {
  if (!TheConsole) return;
  for (int32_t g = 0; g < TheConsole->Count(); ++g) {
    auto* group = dynamic_cast<tGroup*>(TheConsole->Items(g) ? static_cast<tConsoleList*>(TheConsole->Items(g)) : nullptr);
    for (int32_t i = 0; group && i < group->Count(); ++i)
      if (auto* f = dynamic_cast<tFaderModule*>(group->Channel(i)->FaderModule)) Proc(group->Channel(i), f);
  }
}

}  // namespace

tSoloModule::~tSoloModule() {
  for (auto& m : SoloModules)
    if (m == this) m = nullptr;
}

bool SoloInPlaceActive() { return SoloInPlaceState; }

bool SoloInPlaceCuts(const tFaderModule* Fader) {
  if (!SoloInPlaceState || !Fader) return false;
  const tChannel* ch = AsChannel(Fader->Parent);
  if (!ch || ChannelTypeOf(ch->ID()) != cgInputs1) return false;
  bool soloed = false;
  for (const tSoloModule* m : SoloModules) {
    if (!m || m->InputsSoloed <= 0) continue;
    soloed = true;
  }
  if (!soloed) return false;
  if (IsOn(Fader->SoloControl) || IsOn(Fader->AlternateSoloControl)) return false;
  return !IsOn(Fader->SoloSafeControl);
}

tController* tSoloModule::OmniSoloFollower(const tController* Control) const {
  if (!Control || !IsOn(OmniSoloOnControl) || !OmniSoloRouteControl) return nullptr;
  const tChannel* buss = ChannelOf(Control);
  const uint16_t named = uint16_t(uint32_t(modsupport::RouteOf(OmniSoloRouteControl->OutputValue)) >> 16);
  const tChannel* self = AsChannel(Parent);
  if (!buss || !self || named == 0 || buss->ID() != named) return nullptr;
  tControlID id = Control->ID;
  id.SetIDhi(self->ID());
  return self->FindController(id);
}

void tSoloModule::CreateControllers() {
  tModule::CreateControllers();
  SoloTrimControl = FindController(0, par::Trim);
  SoloClearControl = FindController(0, par::Clear);
  SoloAFLControl = FindController(0, par::AFL);
  SoloInPlaceControl = FindController(0, par::InPlace);
  SoloSingleControl = FindController(0, par::Single);
  SoloModeControl = FindController(0, par::Mode);
  AutoSoloEnabledControl = FindController(0, par::AutoSoloEnabled);
  DelayControl = FindController(0, par::Delay);
  DelaySwitchControl = FindController(0, par::DelayOn);
  DualSoloLCDControl = FindController(0, par::DualSoloLCD);
  NoSoloSourceControl = FindController(0, par::NoSoloSource);
  OmniSoloRouteControl = FindController(0, par::OmniSoloBuss);
  OmniSoloOnControl = FindController(0, par::OmniSoloActive);
  const tChannel* self = AsChannel(Parent);
  const int width = self ? std::max<int>(1, self->StereoMode()) : 2;
  MaxSignals = BussNumber() == 0 ? std::min(width, int(kMaxStereoMode)) : std::min(width, 2);
  // A preset of the new module, not an operator's change to the session.
  if (SoloModeControl) SoloModeControl->SetOutputValueBase(true, true, float(std::min(MaxSignals, width)));
}

void tSoloModule::SwitchOff(tController* Solo) {
  if (Solo->OutputValue != 0)
    DriveOff(Solo);
  else
    ActiveSolos.erase(std::remove(ActiveSolos.begin(), ActiveSolos.end(), Solo), ActiveSolos.end());
}

void tSoloModule::ClearSolos() {
  LastOutputSoloControl = nullptr;
  while (!ActiveSolos.empty()) {
    tController* last = ActiveSolos.back();
    const size_t before = ActiveSolos.size();
    SwitchOff(last);
    // A solo that did not go off through its module leaves here.
    if (ActiveSolos.size() == before && ActiveSolos.back() == last) ActiveSolos.pop_back();
  }
}

void tSoloModule::ActivateSolo(tController* aSoloControl) {
  if (!aSoloControl) return;
  const uint8_t type = TypeOfControl(aSoloControl);
  const int32_t inputsBefore = InputsSoloed;
  const bool driven = aSoloControl->Changes & chDriven;
  const bool single = IsOn(SoloSingleControl);
  const bool listed = std::find(ActiveSolos.begin(), ActiveSolos.end(), aSoloControl) != ActiveSolos.end();
  if (aSoloControl->OutputValue != 0) {
    if (listed) return;
    const bool rackBand = aSoloControl->ID.Module == kRackModuleSoloFlagType && (aSoloControl->Changes & chGangCopy);
    if (single && !(aSoloControl->Changes & kSingleExempt) && !rackBand)
      for (size_t i = ActiveSolos.size(); i-- > 0;)
        if (i < ActiveSolos.size()) SwitchOff(ActiveSolos[i]);
    if (single && IsOutputType(type) && !driven) LastOutputSoloControl = aSoloControl;
    ActiveSolos.push_back(aSoloControl);
    if (ActiveSolos.size() == 1 && SoloClearControl) SoloClearControl->DirectInput(CurrentAutomationTime(), 1);
    if (IsInputGroup(type) && SoloInPlaceState) ++InputsSoloed;
  } else {
    if (!listed) return;
    ActiveSolos.erase(std::remove(ActiveSolos.begin(), ActiveSolos.end(), aSoloControl), ActiveSolos.end());
    if (IsInputGroup(type) && SoloInPlaceState && InputsSoloed > 0) --InputsSoloed;
    bool empty = ActiveSolos.empty();
    if (!empty && (type == cgAuxOutputs || type == cgGroupOutputs))
      if (const tChannel* ch = ChannelOf(aSoloControl))
        empty = int(ActiveSolos.size()) == std::max<int>(1, ch->StereoMode()) - 1;
    if (empty) {
      if (!driven && single && LastOutputSoloControl == aSoloControl) LastOutputSoloControl = nullptr;
      tController* remembered = LastOutputSoloControl;
      if (IsOn(SoloClearControl)) DriveOff(SoloClearControl);
      LastOutputSoloControl = remembered;
      if (!driven && single && (ConsoleRec.MiscOptions & kRestoreOutputSolo) && remembered && IsInputGroup(type)) {
        remembered->NonSurfaceInputToAll(CurrentAutomationTime(), 1);
        const tChannel* out = ChannelOf(remembered);
        const bool aux = out && (ChannelTypeOf(out->ID()) == cgAuxOutputs ||
                                 (ChannelTypeOf(out->ID()) == cgBussLegs && ChannelTypeOf(out->DataRec.BussID) == cgAuxOutputs));
        if (aux && (ConsoleRec.InputAssignment & kAuxSoloToFaders))
          if (auto* f = dynamic_cast<tFaderModule*>(out->FaderModule); f && f->AuxToFadersControl) {
            f->AuxToFadersControl->Changes |= chDriven;
            f->AuxToFadersControl->DirectInput(CurrentAutomationTime(), 1);
          }
      }
    }
  }
  if (InputsSoloed != inputsBefore) SetInPlaceMutes();
}

void tSoloModule::SetInPlaceMutes() {
  ForEachFader([](tChannel* ch, tFaderModule* f) {
    if (ChannelTypeOf(ch->ID()) == cgInputs1) f->SendMute();
  });
}

void tSoloModule::SetSoloAFL() {
  const bool pfl = !IsOn(SoloAFLControl);
  const int buss = BussNumber();
  ForEachFader([&](tChannel* ch, tFaderModule* f) {
    const uint8_t t = ChannelTypeOf(ch->ID());
    if (!((t >= cgInputs1 && t <= cgBussLegs) || t == cgMatrixOutputs)) return;
    if (t != cgBussLegs) f->SetSoloCoefficients(buss, pfl);
    if (f->SoloControl) f->SoloControl->StoreTallyOutput(true);
  });
}

void tSoloModule::SendDelay() {
  const tChannel* self = AsChannel(Parent);
  if (!self || self->nAudioChannel < 0) return;
  const float seconds = IsOn(DelaySwitchControl) ? modsupport::OutputOf(DelayControl) : 0.0f;
  tEngineHeader h;
  for (int leg = 0; leg < MaxSignals; ++leg) {
    Engine_SetHeaderBytes(kDelayParameter, kDelayModule, 0, self->nAudioChannel + leg, kDelaySection, h);
    Engine_SendIDValue(h, modsupport::FloatWord(seconds));
  }
}

void tSoloModule::ConnectListenMatrix() {
  const tChannel* self = AsChannel(Parent);
  if (!self || self->nAudioChannel < 0) return;
  const int offset = BussNumber() == 0 ? 0 : (SoloModules[0] ? SoloModules[0]->MaxSignals : 0);
  tEngineHeader h;
  for (int leg = 0; leg < MaxSignals; ++leg) {
    Engine_SetHeaderBytes(kListenMatrixInput, kListenMatrixModule, self->nAudioChannel + leg, 0, 0, h);
    Engine_SendIDValue(h, uint32_t(offset + leg));
  }
}

void tSoloModule::ResendControllers() {
  tModule::ResendControllers();
  SendDelay();
  ConnectListenMatrix();
}

void tSoloModule::ProcessOutput(tController* Control) {
  switch (Control->ID.Parameter) {
    case par::Mode: {
      const int limit = BussNumber() == 1 ? 2 : int(kMaxStereoMode);
      int mode = IntOf(Control);
      if (mode == 0) mode = 2;
      if (mode > MaxSignals || mode > limit) LocalUpdate(Control, float(std::min(MaxSignals, limit)));
      SetSoloAFL();
      return;
    }
    case par::Clear:
      if (IntOf(Control) > int(ActiveSolos.size())) LocalUpdate(Control, 0);
      if (Control->OutputValue == 0) ClearSolos();
      return;
    case par::AFL:
      if (IsOn(SoloClearControl)) SoloClearControl->DirectInput(CurrentAutomationTime(), 0);
      SetSoloAFL();
      return;
    case par::Single:
      if (IsOn(Control) && IsOn(AutoSoloEnabledControl)) AutoSoloEnabledControl->NonSurfaceInputToAll(CurrentAutomationTime(), 0);
      return;
    case par::AutoSoloEnabled:
      if (IsOn(Control) && IsOn(SoloSingleControl)) SoloSingleControl->NonSurfaceInputToAll(CurrentAutomationTime(), 0);
      return;
    case par::InPlace: {
      for (tSoloModule* m : SoloModules)
        if (m) m->ClearSolos();
      if (tSoloModule* other = SoloModules[size_t(BussNumber() ^ 1)]; other && other != this && other->SoloInPlaceControl)
        LocalUpdate(other->SoloInPlaceControl, Control->OutputValue);
      SoloInPlaceState = IsOn(Control);
      for (tSoloModule* m : SoloModules)
        if (m) m->InputsSoloed = 0;
      SetSoloAFL();
      SetInPlaceMutes();
      return;
    }
    case par::DelayOn:
    case par::Delay: SendDelay(); return;
    case par::DualSoloLCD:
      for (tSoloModule* m : SoloModules)
        if (m) m->ClearSolos();
      if (tSoloModule* other = SoloModules[size_t(BussNumber() ^ 1)]; other && other != this && other->DualSoloLCDControl)
        LocalUpdate(other->DualSoloLCDControl, 1 - Control->OutputValue);
      SetSoloAFL();
      return;
    case par::Trim: tModule::ProcessOutput(Control); return;
    default: return;
  }
}
