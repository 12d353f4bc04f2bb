/*
 * Runs a solo buss: it keeps the list of active solos, chooses the source the monitor matrix
 * hears, and sends the buss's delay and listen inputs to the engine. Solo controls enter through
 * ActivateSolo; the first one lights solo clear, whose case in ProcessOutput hands the matrix the
 * solo source, and when the last goes that control is driven off again. Both busses share the solo
 * in place state and the matrix usage, so several changes clear or update both. CurrentSource is a
 * bare pointer to a source the module owns, and must be disconnected before that source is freed.
 */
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
#include "core/model/ConsoleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/ChannelDelay.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/EQModules.h"
#include "core/modules/FaderModule.h"
#include "core/modules/ModuleSupport.h"
#include "core/engine/AudioEngine.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorMatrix.h"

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
constexpr uint8_t ToHeadphones = 15;
constexpr uint8_t ToSpeakersOff = 16;
constexpr uint8_t DualSoloLCD = 17;
constexpr uint8_t ListenSocket = 18;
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

// OmniSolo carries the chosen buss's EQ-dynamics order over too.
constexpr uint8_t kEQDynOrder = ci::eq::DynamicsOrder;
// The widest solo buss 1 and solo buss 2 take while the engine's busses
// leave room, and the most a width change gives the solo buss.
constexpr int kSoloBuss1Legs = 8, kSoloBuss2Legs = 6, kMaxSoloWidth = 6;

// In single mode a solo that arrives with one of these marks is added to the list without
// switching the others off.
constexpr uint16_t kSingleExempt = chDriven | chMultiCopy;
constexpr uint8_t kRackModuleSoloFlagType = mtFennikRack;
constexpr uint16_t kRestoreOutputSolo = 1u << 6;  // MiscOptions
constexpr uint8_t kAuxSoloToFaders = 1u << 2;     // InputAssignment

using modules::IntOf;
using modsupport::IsOn;
using modsupport::LocalUpdate;

// Both states belong to the console and not to one buss. They outlive a single module and are
// reset when the last solo module is destroyed.
bool SoloInPlaceState = false;
bool MatrixForSolo = false;

// Null without a control room module. A result that is not null therefore also proves that
// ControlRoomModule exists, which SetMatrixNodes relies on.
tMonitorMatrix* Matrix() { return ControlRoomModule ? ControlRoomModule->MonitorMatrix.get() : nullptr; }

// The module types that OmniSolo carries over and resets.
// Recall flags of the OmniSolo: a multi-signal buss lands as one signal.
constexpr uint16_t kOmniSoloRecallFlags = 0x2000;

// One bit stands for one module type, so the set has room for types 0 to 31. ActivateOmniSolo
// checks a module's number against 32 before it shifts by it.
uint32_t OmniSoloScope() {
  uint32_t scope = 0;
  for (uint8_t m : {mtInput, mtEQ, mtDynamics, mtInputFilters, mtDelay, mtBussTrim, mtInputSocket})
    scope |= 1u << m;
  if (ChannelGlobals.VorneEnabled)
    for (uint8_t m = kFirstVorneModule; m <= kLastVorneModule; ++m) scope |= 1u << m;
  return scope;
}

// A source of the width with the solo mix matrix's nodes (the solo
// defaults where the console has no solo mix for a node).
std::unique_ptr<tAudioSource> SoloMixSource(uint8_t Width) {
  auto source = std::make_unique<tAudioSource>(Width);
  for (int leg = 0; leg < source->Count(); ++leg) {
    tFeedMatrix* f = source->GetFeedMatrix(leg);
    // The defaults go in first because the hook may answer false for a node, and that node then
    // keeps its default. Destination widths 1, 2 and 3 alone ask for 1 + 2 + 3 = 6 nodes for each
    // leg.
    f->SetDefaults(true);
    if (!ModelScreenHooks.SoloMixNodeGain) continue;
    for (int dm = 1; dm <= kMaxStereoMode; ++dm)
      for (int s = 0; s < dm; ++s)
        if (float g; ModelScreenHooks.SoloMixNodeGain(Width, leg, dm, s, g)) f->SetNodeGain(dm, s, g);
  }
  return source;
}

tChannel* ChannelOf(const tController* c) { return c && c->Parent ? AsChannel(c->Parent->Parent) : nullptr; }
uint8_t TypeOfControl(const tController* c) {
  const tChannel* ch = ChannelOf(c);
  return ch ? ChannelTypeOf(ch->ID()) : 0;
}
bool IsOutputType(uint8_t t) { return t == cgAuxOutputs || t == cgGroupOutputs || t == cgMatrixOutputs; }

void DriveOff(tController* c) {
  // The mark is set before the input so that ActivateSolo, when it handles the change, takes it
  // for a driven one: it then neither forgets nor restores a remembered output solo.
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

tSoloModule::tSoloModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {}

tSoloModule::~tSoloModule() {
  // The matrix must let go of the source here, before the members that own the sources are
  // destroyed. Clearing the module's place in SoloModules keeps the loops over both busses from
  // reaching a dead module.
  tMonitorMatrix* matrix = Matrix();
  if (matrix && CurrentSource) matrix->ConnectSource(CurrentSource, false);
  CurrentSource = nullptr;
  for (auto& m : SoloModules)
    if (m == this) m = nullptr;
  // A console without solo busses starts the next one with solo in place
  // off and the matrix its monitoring's.
  if (!SoloModules[0] && !SoloModules[1]) SoloInPlaceState = MatrixForSolo = false;
}

bool SoloInPlaceActive() { return SoloInPlaceState; }
bool SoloUsesMonitorMatrix() { return MatrixForSolo; }

tChannel* tSoloModule::Self() const { return AsChannel(Parent); }

// Tells whether solo in place silences this fader. One input soloed on either buss is enough:
// another channel of the first input group then answers true unless its solo, its alternate solo
// or its solo safe is on.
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

// Finds the solo channel's counterpart of a controller on the buss that OmniSolo follows. The
// upper 16 bits of the route name the channel, so 0x01230000 names 0x0123, and the controller's ID
// is looked up again with the solo channel's ID in its place. Null when OmniSolo is off, names no
// buss, or the controller sits on another channel.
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
  ListenSocketControl = FindController(0, par::ListenSocket);
  ToHeadphonesControl = FindController(0, par::ToHeadphones);
  ToSpeakersOffControl = FindController(0, par::ToSpeakersOff);
  const tChannel* self = AsChannel(Parent);
  const int width = self ? std::max<int>(1, self->StereoMode()) : 2;
  // The solo busses sit behind the engine's mix busses: near the top they
  // get only the busses that are left.
  const int busses = Engine_BussCount96k(ConsoleType, ConsoleRec.BussingMode);
  if (BussNumber() == 0) {
    // With ten busses from SoloEngineBuss to the end the full 8 legs are given; with nine left the
    // first branch gives 9 - 2 = 7.
    MaxSignals = busses - 10 < SoloEngineBuss ? busses - SoloEngineBuss - 2 : kSoloBuss1Legs;
  } else {
    const int first = self ? self->nAudioChannel : 0;
    // Here six busses from the channel's own first one are enough for the full 6 legs, and five
    // left give 5. The max below turns zero or a negative rest into one leg.
    MaxSignals = busses - 6 < first ? busses - first : kSoloBuss2Legs;
  }
  MaxSignals = std::max(MaxSignals, 1);
  BuildSoloSource();
  // A preset of the new module, not an operator's change to the session.
  if (SoloModeControl) SoloModeControl->SetOutputValueBase(true, true, float(std::min(MaxSignals, width)));
}

void tSoloModule::SwitchOff(tController* Solo) {
  // A solo that is still on has to go off through its controller, which brings it back to
  // ActivateSolo to leave the list. One that is already off would cause no such change, so it is
  // erased here.
  if (Solo->OutputValue != 0)
    DriveOff(Solo);
  else
    ActiveSolos.erase(std::remove(ActiveSolos.begin(), ActiveSolos.end(), Solo), ActiveSolos.end());
}

void tSoloModule::ClearSolos() {
  // Forgotten first, so that ending the last solo in this loop has no output solo to restore.
  LastOutputSoloControl = nullptr;
  while (!ActiveSolos.empty()) {
    // The end of the list is read afresh in each round, because switching one solo off can remove
    // others as well.
    tController* last = ActiveSolos.back();
    const size_t before = ActiveSolos.size();
    SwitchOff(last);
    // A solo that did not go off through its module leaves here.
    if (ActiveSolos.size() == before && ActiveSolos.back() == last) ActiveSolos.pop_back();
  }
}

// Keeps ActiveSolos in step with a solo control's value. A solo that is already listed, or one
// going off that is not listed, returns early, so repeated calls do not count an input twice or
// light solo clear again.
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
    // Counts down and tests the index again, because SwitchOff shortens the list and may remove
    // more than one entry. This runs before the new solo is added, which therefore stays on.
    if (single && !(aSoloControl->Changes & kSingleExempt) && !rackBand)
      for (size_t i = ActiveSolos.size(); i-- > 0;)
        if (i < ActiveSolos.size()) SwitchOff(ActiveSolos[i]);
    // Remembers an output solo made by hand in single mode, so that it can come back when a later
    // input solo ends.
    if (single && IsOutputType(type) && !driven) LastOutputSoloControl = aSoloControl;
    // The solo must be in the list before solo clear is switched on: the Clear case puts a value
    // above the list's size back to 0, and 1 is above an empty list's 0.
    ActiveSolos.push_back(aSoloControl);
    if (ActiveSolos.size() == 1) {
      if (SoloClearControl) SoloClearControl->DirectInput(CurrentAutomationTime(), 1);
      const tChannel* ch = ChannelOf(aSoloControl);
      if (IsOn(AutoSoloEnabledControl) && ch && !AutoSoloListed(ch->ID())) ActivateSoloSafe();
    }
    if (IsInputGroup(type) && SoloInPlaceState) ++InputsSoloed;
  } else {
    if (!listed) return;
    ActiveSolos.erase(std::remove(ActiveSolos.begin(), ActiveSolos.end(), aSoloControl), ActiveSolos.end());
    if (IsInputGroup(type) && SoloInPlaceState && InputsSoloed > 0) --InputsSoloed;
    bool empty = ActiveSolos.empty();
    // The buss also counts as empty when the solos left number one less than the output's width:
    // one for a stereo aux, five for a 5.1 group.
    if (!empty && (type == cgAuxOutputs || type == cgGroupOutputs))
      if (const tChannel* ch = ChannelOf(aSoloControl))
        empty = int(ActiveSolos.size()) == std::max<int>(1, ch->StereoMode()) - 1;
    // Solos that auto solo brought on do not keep the buss going alone.
    if (const tChannel* ch = ChannelOf(aSoloControl);
        !empty && IsOn(AutoSoloEnabledControl) && ch && !AutoSoloListed(ch->ID())) {
      // When a channel outside the auto-solo list goes off, the rest is checked. A buss leg is
      // judged by the buss it belongs to, and a single solo from outside the list keeps the buss
      // going.
      bool allListed = true;
      for (const tController* s : ActiveSolos) {
        const tChannel* other = ChannelOf(s);
        if (other && ChannelTypeOf(other->ID()) == cgBussLegs) other = other->FindChannel(other->DataRec.BussID);
        allListed = allListed && other && AutoSoloListed(other->ID());
      }
      empty = allListed;
    }
    if (empty) {
      // An output solo that the operator ends by hand is forgotten, so it cannot be restored
      // later.
      if (!driven && single && LastOutputSoloControl == aSoloControl) LastOutputSoloControl = nullptr;
      // Driving solo clear off runs ClearSolos, which wipes the remembered output solo. It is kept
      // aside here and put back for the restore below.
      tController* remembered = LastOutputSoloControl;
      if (IsOn(SoloClearControl)) DriveOff(SoloClearControl);
      LastOutputSoloControl = remembered;
      // The restore needs single mode, the console option, and an input solo that ended by hand. A
      // driven end, such as one from ClearSolos, does not bring the output solo back.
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
  // The faders take the tap as PFL, the inverse of the AFL switch. Buss legs get no coefficients
  // here, but their solo tally is stored again like the others'.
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
  // A switched-off delay is sent as 0 seconds, so the engine does not keep the last time. The
  // value goes to all MaxSignals legs and not just to the current width, so a wider buss later
  // finds its added legs set.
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
  // The second buss follows the first in the listen matrix. If the first has 8 legs, the second's
  // inputs start at 8, and with 6 legs they end at 13. This needs the first module's MaxSignals to
  // be worked out already.
  const int offset = BussNumber() == 0 ? 0 : (SoloModules[0] ? SoloModules[0]->MaxSignals : 0);
  tEngineHeader h;
  for (int leg = 0; leg < MaxSignals; ++leg) {
    Engine_SetHeaderBytes(kListenMatrixInput, kListenMatrixModule, self->nAudioChannel + leg, 0, 0, h);
    Engine_SendIDValue(h, uint32_t(offset + leg));
  }
}

void tSoloModule::ResendControllers() {
  // The source is rebuilt before the controllers go out. The AFL step in the loop below also puts
  // a lit solo clear back to 0, so a resend ends the solos that are running.
  BuildSoloSource();
  tModule::ResendControllers();
  // The trim, the tap, the delay and the no-solo source are worked out
  // again.
  for (tController* c : {SoloTrimControl, SoloAFLControl, DelayControl, NoSoloSourceControl})
    if (c) ProcessOutput(c);
  ConnectListenMatrix();
}

// ---- What the monitor matrix hears ----

void tSoloModule::DisconnectIfCurrent(const tAudioSource* Source) {
  // Call this before a source is freed or replaced. It leaves the monitor matrix alone when the
  // source is not the one being heard, so an idle source can be exchanged without touching the
  // monitoring.
  if (!Source || CurrentSource != Source) return;
  if (tMonitorMatrix* matrix = Matrix()) matrix->ConnectSource(CurrentSource, false);
  CurrentSource = nullptr;
}

void tSoloModule::BuildSoloSource() {
  // Slot 1 holds the solo buss's own signals and slot 0 what is heard without a solo. If the old
  // slot 1 was connected, the matrix has no source from this buss until SetMatrixInputs connects
  // one.
  DisconnectIfCurrent(AudioSources[1].get());
  const tChannel* self = Self();
  AudioSources[1] = SoloMixSource(uint8_t(modules::StereoModeOf(self)));
  AudioSources[1]->SetSourceRoutes(self);
}

void tSoloModule::BuildNoSoloSource() {
  DisconnectIfCurrent(AudioSources[0].get());
  AudioSources[0].reset();
  // A route of 0 or a channel that cannot be found leaves slot 0 null, which SetMatrixInputs
  // accepts as no source.
  const int32_t route = NoSoloSourceControl ? modsupport::RouteOf(NoSoloSourceControl->OutputValue) : 0;
  const tChannel* source = route > 0 ? modules::FindChannel(uint16_t(uint32_t(route) >> 16)) : nullptr;
  if (!source) return;
  AudioSources[0] = SoloMixSource(uint8_t(modules::StereoModeOf(source)));
  AudioSources[0]->SetSourceRoutes(source);
}

void tSoloModule::SetMatrixInputs(tAudioSource* anAudioSource) {
  tMonitorMatrix* matrix = Matrix();
  if (!matrix) return;
  // The old source is disconnected even when it is the same as the new one; the ToHeadphones case
  // uses this to connect the current source afresh. Null leaves the buss disconnected.
  if (CurrentSource) matrix->ConnectSource(CurrentSource, false);
  CurrentSource = anAudioSource;
  if (CurrentSource) matrix->ConnectSource(CurrentSource, true);
  SetMatrixNodes();
}

void tSoloModule::SetMatrixNodes() {
  tMonitorMatrix* matrix = Matrix();
  if (!matrix || !CurrentSource) return;
  const tChannel* room = AsChannel(ControlRoomModule->Parent);
  // The fold follows the control room's width and mono switch, not the solo buss's width. Each leg
  // is addressed by its AssignedInput, which is why SetMatrixInputs connects the source before it
  // sends nodes.
  const int width = modules::StereoModeOf(room);
  const bool mono = IsOn(ControlRoomModule->MonoControl);
  for (int leg = 0; leg < CurrentSource->Count(); ++leg)
    matrix->SendMatrixNodes(CurrentSource->GetFeedMatrix(leg)->AssignedInput, 0, width, mono);
}

void tSoloModule::ResendInputs() {
  // A listen socket comes before solos, and solos come before the no-solo source.
  if (ListenSocket)
    SetMatrixInputs(ListenSource.get());
  else if (!ActiveSolos.empty())
    SetMatrixInputs(AudioSources[1].get());
  else
    SetMatrixInputs(AudioSources[0].get());
}

void tSoloModule::SetListenSocket(tChannel* aSocket) {
  // Solos go before the new socket is stored. Ending them processes solo clear, and its case drops
  // whatever listen socket is set, which would be the new one if it were stored first.
  if (aSocket && !ActiveSolos.empty()) ClearSolos();
  DisconnectIfCurrent(ListenSource.get());
  ListenSource.reset();
  ListenSocket = aSocket;
  if (aSocket) {
    ListenSource = std::make_unique<tAudioSource>(1);
    // The socket's ID goes into the upper half of the signal ID: 0x0112 becomes 0x01120000. The
    // control below is given the same route, or 0 for no socket.
    ListenSource->GetFeedMatrix(0)->SignalID = int32_t(uint32_t(aSocket->ID()) << 16);
  }
  ResendInputs();
  if (ListenSocketControl)
    ListenSocketControl->SetOutputValue(true, false, modsupport::RouteValue(aSocket ? int32_t(uint32_t(aSocket->ID()) << 16) : 0));
}

void tSoloModule::CallSwitchMatrixUsage() {
  bool forSolo = false;
  for (const tSoloModule* m : SoloModules) {
    if (!m) continue;
    // A buss claims the matrix when it has solos and neither speakers-off nor solo in place is on;
    // a listen socket counts for the first buss only. One claiming buss is enough, and the control
    // room is told just when the result changes.
    const bool speakersAndRoom = !IsOn(m->ToSpeakersOffControl) && !IsOn(m->SoloInPlaceControl);
    const bool heard = !m->ActiveSolos.empty() || (m->BussNumber() == 0 && m->ListenSocket);
    forSolo = forSolo || (heard && speakersAndRoom);
  }
  if (forSolo == MatrixForSolo) return;
  MatrixForSolo = forSolo;
  if (ControlRoomModule) ControlRoomModule->SwitchMatrixUsage(forSolo);
}

void tSoloModule::UpdateSoloNodes(uint8_t aStereoMode) {
  const bool pfl = !IsOn(SoloAFLControl);
  const int buss = BussNumber();
  ForEachFader([&](tChannel* ch, tFaderModule* f) {
    const uint8_t t = ChannelTypeOf(ch->ID());
    if (!((t >= cgInputs1 && t <= cgGroupOutputs) || t == cgMatrixOutputs)) return;
    if (modules::StereoModeOf(ch) == aStereoMode) f->SetSoloCoefficients(buss, pfl);
  });
  auto takeNodes = [&](tAudioSource* source) {
    if (!source || source->StereoMode != aStereoMode) return;
    // The nodes are copied into the existing source instead of building a new one, so
    // CurrentSource and its connection stay valid. SetMatrixNodes then sends the new gains for the
    // source being heard.
    source->CopyNodesFrom(SoloMixSource(aStereoMode).get());
  };
  takeNodes(AudioSources[1].get());
  takeNodes(AudioSources[0].get());
  SetMatrixNodes();
}

// ---- The auto-solo list ----

bool tSoloModule::AutoSoloListed(uint16_t ChannelID) const {
  // The binary search relies on the list being sorted. AddAutoSoloChannel inserts at the sorted
  // place and skips a channel that is already there, so one removal is enough.
  return std::binary_search(AutoSoloList.begin(), AutoSoloList.end(), ChannelID);
}

void tSoloModule::AddAutoSoloChannel(uint16_t ChannelID) {
  const auto it = std::lower_bound(AutoSoloList.begin(), AutoSoloList.end(), ChannelID);
  if (it == AutoSoloList.end() || *it != ChannelID) AutoSoloList.insert(it, ChannelID);
}

void tSoloModule::RemoveAutoSoloChannel(uint16_t ChannelID) {
  const auto it = std::lower_bound(AutoSoloList.begin(), AutoSoloList.end(), ChannelID);
  if (it != AutoSoloList.end() && *it == ChannelID) AutoSoloList.erase(it);
}

void tSoloModule::ActivateSoloSafe() {
  // Solo safe works as a bit mask here: 1 brings the channel on with the first buss, 2 with the
  // second, and 3 with both.
  const int bit = BussNumber() + 1;
  for (uint16_t id : AutoSoloList) {
    tChannel* ch = modules::FindChannel(id);
    auto* f = ch ? dynamic_cast<tFaderModule*>(ch->FaderModule) : nullptr;
    if (!f || !f->SoloControl || !(IntOf(f->SoloSafeControl) & bit) || IsOn(f->SoloControl)) continue;
    // The driven mark keeps these solos from switching others off in single mode. They join a list
    // that already holds the solo that called them, so they do not start auto solo again.
    f->SoloControl->Changes |= chDriven;
    f->SoloControl->NonSurfaceInputToAll(CurrentAutomationTime(), 1);
  }
}

// ---- Width ----

void tSoloModule::ChangeMeters(tModule* aModule) {
  if (!aModule) return;
  for (int32_t i = 0; i < aModule->Count(); ++i) {
    tController* c = aModule->Controller(i);
    if (!c || !c->Lib || c->Lib->DataType != dtMeter) continue;
    // The meter ID is worked out again before the test, because it can change with the width. A
    // meter left without an audio ID is removed from the list instead of changed.
    c->SetMeterID();
    if (!c->AudioID.IsZero())
      DMAList.ChangeMeter(c, c->AudioID);
    else
      DMAList.RemoveMeter(c);
  }
}

// Changes the width of the solo channel in a fixed order: end the solos, save and clear the
// routes, set the width and tell the modules, then put back the routes that still fit and resend.
void tSoloModule::SwitchMonoStereo() {
  tChannel* self = Self();
  if (!self) return;
  if (ListenSocket) SetListenSocket(nullptr);
  // A mode of 0 counts as stereo, and the result is held between 1 and 6, so a mode of 8 gives a
  // width of 6.
  int width = IntOf(SoloModeControl);
  if (width == 0) width = 2;
  width = std::clamp(width, 1, kMaxSoloWidth);
  for (tSoloModule* m : SoloModules)
    if (m) m->ClearSolos();

  // The routes go while the width changes and come back as a recall would
  // bring them, without telling the snapshots of each one.
  if (ModelSnapshotHooks.SetBulkRouteAssignment) ModelSnapshotHooks.SetBulkRouteAssignment(true);
  tModule* insert = self->FindFirstModule(mtInsert);
  tController* sendControl = insert ? insert->FindController(insert->ID.Band, ci::Route) : nullptr;
  tController* returnControl = insert ? insert->FindController(insert->ID.Band, ci::insert::ReturnRoute) : nullptr;
  // The routes are read into local copies here because ClearRoutes below takes them away.
  const int32_t send = sendControl ? modsupport::RouteOf(sendControl->OutputValue) : 0;
  const int32_t ret = returnControl ? modsupport::RouteOf(returnControl->OutputValue) : 0;
  std::vector<int32_t> outputs;
  if (self->DataRec.OutputSockets)
    for (int32_t i = 0; i < self->DataRec.OutputSockets->Count(); ++i) outputs.push_back(self->DataRec.OutputSockets->Integers(i));
  self->ClearRoutes();

  // The new width must be in place before the modules are told of it and before BuildSoloSource,
  // which takes its number of legs from the channel.
  self->DataRec.StereoMode = uint8_t(width);
  for (int32_t i = 0; i < self->Count(); ++i) self->Module(i)->StereoModeChanged();
  BuildSoloSource();

  // An output socket is checked for the new width. A stereo route that becomes 5.1 needs more
  // sockets, and it stays off if one of them has a user. The insert return is an input and is put
  // back without this check.
  auto unused = [&](int32_t r) { return !TheConsole || TheConsole->OutputSocketUser(r, width) == 0; };
  auto put = [](tController* c, int32_t r) {
    if (!c || r <= 0) return;
    c->Changes |= chRecall;
    c->SetFromSurfaceNow(false, modsupport::RouteValue(r));
  };
  if (unused(send)) put(sendControl, send);
  put(returnControl, ret);
  if (self->OutputModule)
    for (int32_t r : outputs)
      if (unused(r)) put(self->OutputModule->FindController(0, ci::Route), r);
  for (int32_t i = 0; i < self->Count(); ++i) self->Module(i)->ResendControllers();
  if (ModelSnapshotHooks.SetBulkRouteAssignment) ModelSnapshotHooks.SetBulkRouteAssignment(false);
  ChangeMeters(this);
  ChangeMeters(self->OutputModule);
}

// ---- OmniSolo ----

uint16_t tSoloModule::OmniSoloBussID() const {
  return OmniSoloRouteControl ? uint16_t(uint32_t(modsupport::RouteOf(OmniSoloRouteControl->OutputValue)) >> 16) : 0;
}

void tSoloModule::ActivateOmniSolo(bool IsActive) {
  tChannel* self = Self();
  if (!self) return;
  const uint32_t scope = OmniSoloScope();
  if (!IsActive) {
    // The solo channel's own processing goes back to its defaults.
    std::bitset<256> all;
    all.set();
    // The number is tested first because shifting a 32-bit value by 32 or more is undefined in
    // C++.
    for (int32_t i = 0; i < self->Count(); ++i)
      if (tModule* m = self->Module(i); m->ID.Module < 32 && (scope >> m->ID.Module & 1)) m->FireDefaults(all);
    self->DataRec.Preset = nullptr;
    return;
  }
  tChannel* buss = OmniSoloBussID() ? modules::FindChannel(OmniSoloBussID()) : nullptr;
  // Without a buss that can be found, the solo channel keeps its present settings.
  if (!buss) return;
  if (ModelSnapshotHooks.TakePreset && ModelSnapshotHooks.RecallPreset) {
    tPreset* preset = ModelSnapshotHooks.TakePreset(buss);
    if (preset) {
      std::bitset<256> modules;
      for (int m = 0; m < 32; ++m)
        if (scope >> m & 1) modules.set(size_t(m));
      // The solo channel is one signal whatever the buss's width.
      ModelSnapshotHooks.RecallPreset(preset, self, modules, kOmniSoloRecallFlags);
      // The preset was taken just for this copy, so it is given back once it has been recalled.
      if (ModelSnapshotHooks.FreePreset) ModelSnapshotHooks.FreePreset(preset);
    }
  }
  const tModule* from = buss->FindModule(mtEQ, 0);
  const tController* order = from ? from->FindController(0, kEQDynOrder) : nullptr;
  tModule* to = self->FindModule(mtEQ, 0);
  if (tController* own = to ? to->FindController(0, kEQDynOrder) : nullptr; own && order)
    own->SurfaceInput(CurrentAutomationTime(), order->OutputValue);
}

// ---- Controller changes ----

void tSoloModule::ProcessOutput(tController* Control) {
  const int32_t now = CurrentAutomationTime();
  switch (Control->ID.Parameter) {
    case par::NoSoloSource: {
      if (ListenSocket) SetListenSocket(nullptr);
      const bool roomFree = !ControlRoomModule || ControlRoomModule->SourcesSelected == 0;
      // The new no-solo source is connected at once when nothing else is being heard: no solo, no
      // solo use of the matrix and no source selected in the control room. Otherwise it is built
      // and waits in slot 0.
      const bool quiet = !MatrixForSolo && ActiveSolos.empty() && roomFree;
      if (quiet) DisconnectIfCurrent(AudioSources[0].get());
      if (tChannel* self = Self()) self->DataRec.InputRoute = modsupport::RouteOf(Control->OutputValue);
      BuildNoSoloSource();
      if (quiet) SetMatrixInputs(AudioSources[0].get());
      return;
    }
    case par::Mode: {
      // The second buss is limited to stereo whatever MaxSignals allows, so a mode of 6 there
      // becomes 2. The value is corrected before SwitchMonoStereo reads it from the control.
      const int limit = BussNumber() == 1 ? 2 : (TheConsole ? TheConsole->MaxSurroundMode() : int(kMaxStereoMode));
      const int mode = IntOf(Control);
      if (mode > MaxSignals || mode > limit) LocalUpdate(Control, float(std::min(MaxSignals, limit)));
      // A recalled width first takes the buss away from the inputs that
      // listen to it.
      if ((Control->Changes & chRecall) && TheConsole)
        if (const tChannel* self = Self()) TheConsole->UnrouteInputsUsingSolo(self->ID());
      SwitchMonoStereo();
      // The width change has ended all solos, so the monitoring starts again from the no-solo
      // source. The solo coefficients follow for the new width.
      SetMatrixInputs(AudioSources[0].get());
      SetSoloAFL();
      return;
    }
    case par::Clear: {
      // Solo clear cannot be lit without a solo: 1 against an empty list is put back to 0. The
      // state is read after this, so such a press goes on as off.
      if (IntOf(Control) > int(ActiveSolos.size())) LocalUpdate(Control, 0);
      if (ListenSocket) SetListenSocket(nullptr);
      const bool on = IsOn(Control);
      if (!IsOn(ToSpeakersOffControl) && !IsOn(SoloInPlaceControl)) {
        CallSwitchMatrixUsage();
        if (on) SetMatrixInputs(AudioSources[1].get());
      }
      for (tSoloModule* m : SoloModules)
        if (m && m->SoloInPlaceControl) m->SoloInPlaceControl->SetFlashing(on && IsOn(m->SoloInPlaceControl));
      if (!on) ClearSolos();
      return;
    }
    case par::AFL:
      if (IsOn(SoloClearControl)) SoloClearControl->DirectInput(now, 0);
      SetSoloAFL();
      return;
    case par::Single:
      // Single and auto solo exclude each other. Each reacts just to being switched on, so
      // switching the other off does not come back here, and both may be off together.
      if (IsOn(Control) && IsOn(AutoSoloEnabledControl)) AutoSoloEnabledControl->NonSurfaceInputToAll(now, 0);
      return;
    case par::AutoSoloEnabled:
      if (IsOn(Control) && IsOn(SoloSingleControl)) SoloSingleControl->NonSurfaceInputToAll(now, 0);
      return;
    case par::InPlace: {
      // Solos are cleared while the old state still holds, because ActivateSolo lowers
      // InputsSoloed only with solo in place on. Both counts are then set to 0 for the new state.
      for (tSoloModule* m : SoloModules)
        if (m) m->ClearSolos();
      if (tSoloModule* other = SoloModules[size_t(BussNumber() ^ 1)]; other && other != this && other->SoloInPlaceControl)
        LocalUpdate(other->SoloInPlaceControl, Control->OutputValue);
      SoloInPlaceState = IsOn(Control);
      for (tSoloModule* m : SoloModules)
        if (m) m->InputsSoloed = 0;
      SetSoloAFL();
      SetInPlaceMutes();
      // Solo clear is processed again so that its flashing and the use of the matrix follow the
      // new state.
      if (SoloClearControl) ProcessOutput(SoloClearControl);
      bool anySolo = false;
      for (const tSoloModule* m : SoloModules) anySolo = anySolo || (m && !m->ActiveSolos.empty());
      if (!anySolo && ControlRoomModule) {
        MatrixForSolo = false;
        ControlRoomModule->SwitchMatrixUsage(false);
      }
      if (ModelScreenHooks.ShowSoloMeters) ModelScreenHooks.ShowSoloMeters(!SoloInPlaceState);
      return;
    }
    case par::DelayOn:
      // The solo delay takes a delay leg for every leg the buss may have.
      if (!CheckDelayResources(Control, MaxSignals)) return;
      SendDelay();
      return;
    case par::Delay: SendDelay(); return;
    case par::ToHeadphones: SetMatrixInputs(CurrentSource); return;
    case par::ToSpeakersOff:
      // Without a solo there is nothing to move. With one, speakers-off gives the matrix the
      // no-solo source again, and switching it off brings the solo source back.
      if (ActiveSolos.empty()) return;
      CallSwitchMatrixUsage();
      SetMatrixInputs(IsOn(Control) ? AudioSources[0].get() : AudioSources[1].get());
      return;
    case par::DualSoloLCD:
      for (tSoloModule* m : SoloModules)
        if (m) m->ClearSolos();
      // The other buss takes the opposite value, 1 for 0 and 0 for 1, so one of the two has the
      // switch on.
      if (tSoloModule* other = SoloModules[size_t(BussNumber() ^ 1)]; other && other != this && other->DualSoloLCDControl)
        LocalUpdate(other->DualSoloLCDControl, 1 - Control->OutputValue);
      SetSoloAFL();
      return;
    case par::ListenSocket: {
      const int32_t route = modsupport::RouteOf(Control->OutputValue);
      SetListenSocket(route > 0 ? modules::FindChannel(uint16_t(uint32_t(route) >> 16)) : nullptr);
      return;
    }
    case par::OmniSoloBuss:
    case par::OmniSoloActive:
      // OmniSolo cannot stay on without a buss. Choosing another buss while it is on copies that
      // buss's settings; choosing one while it is off sets the solo channel's modules to their
      // defaults.
      if (Control == OmniSoloOnControl && IsOn(Control) && OmniSoloBussID() == 0) {
        LocalUpdate(Control, 0);
        return;
      }
      ActivateOmniSolo(IsOn(OmniSoloOnControl));
      return;
    case par::Trim: tModule::ProcessOutput(Control); return;
    default: return;
  }
}
