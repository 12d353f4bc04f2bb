// Small channel services that the screens, the surface, the snapshots and
// the external control ask of a channel: the Pivex node solos and bypasses
// of its sends, whether a control is safe against a cue recall, the ident
// oscillator, the fader detent, the Option/All exclusion, the external
// control module, and the cue-list section.
//
// GUI thread only.
#include <cmath>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/ModuleSupport.h"

using modsupport::IsOn;
using modsupport::RouteOf;

namespace {

// Pivex insert states of a send.
constexpr int kPivexBypassed = 1, kPivexIn = 2;

// The internal source that carries the ident oscillator on a stereo input.
constexpr int32_t kIdentOscillatorRoute = int32_t(ChannelIDOf(cgInternalSources, 2)) << 16;
// OscStereoID bits 0 and 1: the stereo ident is on for inputs.
constexpr uint8_t kInputIdentBits = 0x03;

// Fader: "exclude option/all".
constexpr uint8_t kExcludeOptionAll = 223;
// External control module: its first controller holds the kind, its second
// the view flag.
constexpr int32_t kExternalKindIndex = 0;
constexpr int32_t kExternalViewIndex = 1;

// Snapshot-safe elements (bit n of SnapshotSafe is element 240 + n).
constexpr int kSafeInput = 1, kSafeSends = 2;
constexpr uint16_t SafeBit(int Element) { return uint16_t(1u << Element); }

// The element that keeps a module type safe, -1 for none.
int SafeElementOf(uint8_t ModuleType) {
  switch (ModuleType) {
    case mtInput:
    case mtDelay:
    case mtBussTrim: return kSafeInput;
    case mtAuxSend:
    case mtMatrixSend: return kSafeSends;
    case mtGroupSend: return 3;
    case mtEQ:
    case mtInputFilters: return 4;
    case mtDynamics: return 5;
    case mtFader: return 6;
    case mtPanner: return 7;
    case mtInsert: return 8;
    case mtOutputRouting: return 9;
    case mtExternal: return 10;
    default: return -1;
  }
}

// Aux sends whose recall the cue list's aux-send safe keeps: the KLANG mode
// and the KLANG placement (azimuth, elevation and width).
bool IsCueAuxSafeParameter(uint8_t Parameter) {
  using namespace ci::auxsend;
  return Parameter == KlangMode || (Parameter >= KlangAzimuth && Parameter <= KlangWidth);
}

template <class F>
void ForEachAuxSend(const tChannel* Channel, F Proc) {
  for (int32_t i = 0; i < Channel->Count(); ++i)
    if (auto* s = dynamic_cast<tAuxSendModule*>(Channel->Module(i))) Proc(s);
}

}  // namespace

// ---- Pivex node solos and bypasses ----

void tChannel::SetPivexSolo(bool IsActive) {
  PivexSoloActive = IsActive;
  // A toggle of the name makes every strip showing the channel redraw.
  if (LabelControl)
    LabelControl->NonSurfaceInput(CurrentAutomationTime(), float(std::lround(LabelControl->NextValue) ^ 1));
}

bool tChannel::CancelPivexSolos(tModule* ExceptAuxSend) {
  bool activated = false;
  ForEachAuxSend(this, [&](tAuxSendModule* s) {
    if (s == ExceptAuxSend || !s->NodeSoloControl || s->NodeSoloControl->OutputValue == 0) return;
    if (s->PivexSoloActivatedChannelSolo) {
      s->PivexSoloActivatedChannelSolo = false;
      activated = true;
    }
    s->NodeSoloControl->SetFromSurfaceNow(false, 0);
  });
  if (!ExceptAuxSend) {
    SetPivexSolo(false);
    if (activated && FaderModule)
      if (tController* solo = FaderModule->FindController(0, ci::fader::Solo))
        solo->DirectInput(CurrentAutomationTime(), 0);
  }
  return activated;
}

void tChannel::CancelPivexBypass() {
  ForEachAuxSend(this, [](tAuxSendModule* s) {
    if (s->PivexInsertControl && s->PivexInsertControl->OutputValue == float(kPivexBypassed))
      s->PivexInsertControl->SetFromSurface(false, float(kPivexIn));
  });
}

// ---- Safes against a cue recall ----

bool tChannel::ControllerSnapshotSafe(const tControlID& anID) const {
  const uint16_t safe = DataRec.SnapshotSafe;
  const bool whole = safe & SafeBit(0);
  const uint8_t m = anID.Module;

  // A graphic EQ, an effect or a rack is as safe as the route of the
  // channel that takes it.
  if (whole && (m == mtGraphicEQ || m == mtFX || m == mtFennikRack) && anID.Parameter == 0) {
    const tController* c = FindController(anID);
    if (!c) return true;
    const uint32_t used = uint32_t(RouteOf(c->OutputValue));
    uint8_t moduleType = uint8_t(used & 0xFF);
    if (moduleType == mtNone) moduleType = mtOutputRouting;
    const tChannel* user = FindChannel(uint16_t(used >> 16));
    if (!user) return false;
    tControlID route(ci::Route, moduleType, 0, 0, 0);
    route.SetIDhi(user->ID());
    return user->ControllerSnapshotSafe(route);
  }

  // Pellark modules: the filters share the EQ's safe, the gate the
  // compressor's.
  if (IsVorneModule(m)) {
    const uint8_t owner = m == mtVorneFilters ? uint8_t(mtVorneEQ) : m == mtVorneGate ? uint8_t(mtVorneCompressor) : m;
    const uint8_t parameter = owner == mtVornePreAmp ? 241 : owner == mtVorneEQ ? 244 : 245;
    const tModule* module = FindFirstModule(owner);
    const tController* c = module ? module->FindController(module->ID.Band, parameter) : nullptr;
    return c && c->OutputValue != 0;
  }

  if (!whole) {
    if (const int element = SafeElementOf(m); element >= 0 && (safe & SafeBit(element))) return true;
    if (m == mtInput && anID.Parameter == ci::input::AltInput && ModelSnapshotHooks.InputSelectSafe &&
        ModelSnapshotHooks.InputSelectSafe())
      return true;
    if (m == mtAuxSend) {
      const tModule* send = FindModule(mtAuxSend, anID.Band);
      if (const auto* s = dynamic_cast<const tAuxSendModule*>(send); s && IsOn(s->SafeControl)) return true;
      if (const tChannel* aux = FindChannel(ChannelIDOf(cgAuxOutputs, anID.Band));
          aux && (aux->DataRec.SnapshotSafe & SafeBit(kSafeSends)))
        return true;
      if (IsCueAuxSafeParameter(anID.Parameter) && ModelSnapshotHooks.AuxSendSafe && ModelSnapshotHooks.AuxSendSafe())
        return true;
    }
  }
  return whole;
}

// ---- Small queries ----

bool tChannel::IdentActive() const {
  if (DataRec.StereoMode <= smMono || ConsoleRec.OscStereoID == 0) return false;
  const uint8_t type = ChannelTypeOf(ID());
  if (IsInputGroup(type))
    return DataRec.InputRoute == kIdentOscillatorRoute && (ConsoleRec.OscStereoID & kInputIdentBits) != 0;
  if (IsBussOutputGroup(type)) {
    // A buss's input module is its buss trim.
    const tModule* input = FindFirstModule(mtBussTrim);
    const tController* ident = input ? input->FindController(0, ci::input::SurroundIdent) : nullptr;
    return ident && ident->OutputValue == 1;
  }
  return false;
}

bool tChannel::UseFaderDetent() const {
  const int type = ChannelTypeOf(ID());
  if (type < 1 || type > 32) return false;
  const int bit = type - 1;
  return (ConsoleRec.FaderDetents[size_t(bit / 8)] >> (bit % 8)) & 1;
}

bool tChannel::ExcludeOptionAll() const {
  if (DataRec.MultiChannelID != 0) return true;
  return FaderModule && IsOn(FaderModule->FindController(0, kExcludeOptionAll));
}

uint8_t tChannel::FennikRackType() const { return DataRec.ModuleSubType & 0x7F; }

// ---- External control ----

namespace {
tController* ExternalControl(const tChannel* Channel, int32_t Index) {
  const tModule* m = Channel->FindFirstModule(mtExternal);
  return m && Index < m->Count() ? m->Controller(Index) : nullptr;
}
}  // namespace

void tChannel::AddExternalControlModule(uint8_t ecType) {
  if (tController* c = ExternalControl(this, kExternalKindIndex)) c->SetFromSurfaceNow(false, float(ecType));
}

void tChannel::RemoveExternalControlModule(uint8_t) {
  if (tController* c = ExternalControl(this, kExternalKindIndex)) c->SetFromSurfaceNow(false, 0);
}

void tChannel::ViewExternalControlModule(bool OnView) {
  if (tController* c = ExternalControl(this, kExternalViewIndex)) c->SetFromSurfaceNow(false, OnView ? 1.0f : 0.0f);
}

// ---- Cue-list section ----

void tChannel::SetSection(uint8_t aSection) {
  DataRec.Section = aSection;
  if (ModelScreenHooks.RefreshChannelForms) ModelScreenHooks.RefreshChannelForms(this);
  // The legs of a wide buss are recalled with it.
  if (IsBussOutputGroup(ChannelTypeOf(ID())) && DataRec.StereoMode > smMono)
    for (int k = 1; k < GetMultiCount(); ++k)
      if (tChannel* leg = GetMultiMember(k); leg && leg != this) leg->SetSection(aSection);
}
