// A channel's width: switching an input (or a Pivex processor) between mono
// and the multi-signal modes, with its engine channels taken again and its
// routes put back where the new legs allow; telling the modules of the new
// width; and clearing every route of a channel.
//
// GUI thread only, inside controller processing or screen handlers.
#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FennikRackModule.h"
#include "core/modules/ModuleSupport.h"
#include "core/model/RackTable.h"

using modsupport::RouteOf;
using modsupport::RouteValue;

namespace {

constexpr uint8_t kFennikRackRouteType = cgFennikRack;
constexpr int32_t kOddFennikLeg = 0x10000;
constexpr uint8_t kMixMinus = ci::output::MixMinusBuss;
constexpr uint8_t kCompressorLink = ci::dynamics::Link;
constexpr uint8_t kVorneCompressorLink = ci::vorne::CompressorLink;

const std::string kLegsInUse =
    "Stereo Output Routing Conflict\r\nNot all output routes or insert sends were re-instated.\r\n"
    "Some outputs were in use by other channels.";
const std::string kPairTypes =
    "Stereo Output Routing Conflict\r\nNot all output routes or insert sends were re-instated.\r\n"
    "Stereo pairs can only be between identical FennikRack types.";
const std::string kNoEngineChannels = "Stereo Mode Change Failed\r\nNo free engine channels for the new width.";

bool NamesFennikRack(int32_t Route) { return Route > 0 && uint32_t(Route) >> 24 == kFennikRackRouteType; }

// An odd output socket of the plug-in server rack, whose sockets come in
// pairs: when the routes are set again it is left out.
bool OddSixteenSocketOutput(int32_t Route) {
  const int group = int(uint32_t(Route) >> 24);
  if (group <= cgInternalOutputs) return false;
  return RackDeviceType(SocketGroupRack(group)) == kWavesRackType && (uint32_t(Route) >> 16 & 1) != 0;
}

int32_t RouteIn(const tController* c) { return c ? RouteOf(c->OutputValue) : 0; }

void SetRoute(tController* c, int32_t Route) {
  if (c) c->SetFromSurfaceNow(false, RouteValue(Route));
}

void Tell(const std::string& Text) {
  LogLine(Text);
  if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(Text, 0, nullptr);
}

}  // namespace

// A route r can take the further legs of a channel of Legs legs when none
// of the sockets after r is already fed by another channel.
bool tChannel::FurtherLegsFree(int32_t aRoute, int Legs) const {
  if (!TheConsole) return true;
  int32_t r = aRoute;
  for (int i = 1; i < Legs; ++i) {
    r = TheConsole->FindNextSocketRoute(r);
    const tChannel* user = TheConsole->FindChannelID(uint16_t(uint32_t(r) >> 16));
    if (!user) continue;
    const bool fx = ChannelTypeOf(user->ID()) == cgFX;
    if (!fx || (r & 0xFFFF) == 0) {
      const tModule* first = user->Count() > 0 ? user->Module(0) : nullptr;
      const tController* source = first ? first->FindController(0, 0) : nullptr;
      if (source && RouteOf(source->OutputValue) > 0) return false;
    } else {
      const tModule* fxm = user->FindModule(mtFX, 0);
      const tController* source = fxm ? fxm->FindController(1, 0) : nullptr;
      if (source && RouteOf(source->OutputValue) > 0) return false;
    }
  }
  return true;
}

void tChannel::SwitchStereoMode(uint8_t aMode) {
  if (aMode < smMono || aMode > kMaxStereoMode) return;
  const int legs = StereoModeSignals(aMode);
  // The new run is looked for before anything is given up: without one the
  // channel keeps its width, its engine channels and its routes.
  const int pool = AllocatedPool >= 0 ? AllocatedPool : EngineSectionOfGroup(ChannelTypeOf(DataRec.ID));
  const bool held = AllocatedPool >= 0 && AllocatedCount > 0;
  if (held) ReleaseEngineChannels(AllocatedPool, AllocatedFirst, AllocatedCount);
  const int first = FindFreeEngineChannels(pool, legs, 0);
  if (held) AllocateEngineChannels(AllocatedPool, AllocatedFirst, AllocatedCount);
  if (first < 0) {
    Tell(kNoEngineChannels);
    return;
  }

  // Input routes of a FennikRack pair name the pair's even channel.
  if (aMode == smStereo && NamesFennikRack(DataRec.InputRoute)) DataRec.InputRoute &= ~kOddFennikLeg;
  const int32_t inputRoute = DataRec.InputRoute, altInputRoute = DataRec.AltInputRoute;

  if (aMode != smMono)
    if (OutputModule)
      if (tController* mm = OutputModule->FindController(0, kMixMinus); mm && mm->OutputValue != 0)
        mm->SetFromSurfaceNow(false, 0);
  if (FaderModule)
    if (tController* solo = FaderModule->FindController(0, ci::fader::Solo); solo && solo->OutputValue != 0)
      solo->SetFromSurfaceNow(false, 0);

  tModule* insertA = FindModule(mtInsert, 0);
  tModule* insertB = FindModule(mtInsert, 1);
  auto route = [](tModule* m, uint8_t p) { return m ? RouteIn(m->FindController(m->ID.Band, p)) : 0; };
  int32_t returnA = route(insertA, ci::insert::ReturnRoute), returnB = route(insertB, ci::insert::ReturnRoute);
  int32_t sendA = route(insertA, ci::Route), sendB = route(insertB, ci::Route);
  if (NamesFennikRack(returnA)) returnA &= ~kOddFennikLeg;
  if (NamesFennikRack(returnB)) returnB &= ~kOddFennikLeg;

  std::vector<int32_t> outputs;
  if (DataRec.OutputSockets)
    for (int32_t i = 0; i < DataRec.OutputSockets->Count(); ++i) outputs.push_back(DataRec.OutputSockets->Integers(i));

  // A stereo channel feeds a FennikRack pair through the pair's even rack:
  // a route to either rack of a pair that cannot follow is dropped.
  bool legConflict = false, typeConflict = false;
  if (aMode == smStereo) {
    auto followsPair = [&](int32_t& r) {
      if (!NamesFennikRack(r)) return true;
      const uint16_t named = uint16_t(uint32_t(r) >> 16);
      tChannel* rack = FindChannel(named);
      tChannel* partner = FindChannel(uint16_t(named ^ 1));
      if (rack && partner && partner->DataRec.InputRoute > 0 && rack->DataRec.InputRoute != partner->DataRec.InputRoute) {
        legConflict = true;
        return false;
      }
      const bool sameType = rack && partner && rack->DataRec.ModuleSubType == partner->DataRec.ModuleSubType;
      if (rack && partner && !sameType) typeConflict = true;
      if (r & kOddFennikLeg) {
        r &= ~kOddFennikLeg;
        if (sameType)
          if (auto* odd = dynamic_cast<tFennikRackModule*>(rack->FindFirstModule(mtFennikRack)))
            odd->CopyControllers(partner);
      }
      return true;
    };
    if (!followsPair(sendA)) sendA = 0;
    if (!followsPair(sendB)) sendB = 0;
    std::vector<int32_t> kept;
    for (size_t i = 0; i < outputs.size(); ++i) {
      int32_t r = outputs[i];
      if (!NamesFennikRack(r)) {
        kept.push_back(r);
        continue;
      }
      // Routes to both racks of one pair become the one route to the pair.
      if (i + 1 < outputs.size() && (outputs[i + 1] ^ r) == kOddFennikLeg) outputs.erase(outputs.begin() + long(i + 1));
      if (followsPair(r)) kept.push_back(r);
    }
    outputs = std::move(kept);
  }

  ClearRoutes();
  for (int32_t i = 0; i < Count(); ++i)
    if (auto* send = dynamic_cast<tAuxSendModule*>(Module(i)); send && send->PivexProcessorID != 0)
      send->SendPivexProcessor(true);

  // The new width.
  const bool wasStereoInput = ChannelTypeClass(DataRec.ID) == cgInputs1 && DataRec.StereoMode == smStereo;
  if (held) ReleaseEngineChannels(AllocatedPool, AllocatedFirst, AllocatedCount);
  AllocatedCount = 0;
  nAudioChannel = first;
  DataRec.StereoMode = aMode;
  // The count is of stereo inputs, so it follows the mode 2 channels only.
  if (ChannelTypeClass(DataRec.ID) == cgInputs1) {
    if (wasStereoInput && ChannelGlobals.StereoInputCount > 0) --ChannelGlobals.StereoInputCount;
    if (aMode == smStereo) ++ChannelGlobals.StereoInputCount;
  }
  AllocateRun(pool, first, legs);
  SetPivexProcStereoMode();
  SetModulesStereoMode();
  if (tModule* input = FindModule(mtInput, 0))
    if (tController* c = input->FindController(0, ci::input::StereoMode)) c->SetFromSurfaceNow(false, float(aMode));

  // The routes again, where the new legs are free.
  auto reinstate = [&](tController* c, int32_t r) {
    if (!c || r <= 0) return;
    if (!FurtherLegsFree(r, legs)) {
      legConflict = true;
      return;
    }
    SetRoute(c, r);
  };
  if (insertA) reinstate(insertA->FindController(0, ci::Route), sendA);
  if (insertB) reinstate(insertB->FindController(1, ci::Route), sendB);
  if (insertB && returnB > 0) SetRoute(insertB->FindController(1, ci::insert::ReturnRoute), returnB);
  if (insertA && returnA > 0) SetRoute(insertA->FindController(0, ci::insert::ReturnRoute), returnA);
  if (tModule* input = FindModule(mtInput, 0)) {
    if (inputRoute > 0) SetRoute(input->FindController(0, ci::input::SourceRoute), inputRoute);
    if (altInputRoute > 0 && aMode == smMono) SetRoute(input->FindController(1, ci::input::SourceRoute), altInputRoute);
  }
  if (OutputModule)
    for (int32_t r : outputs)
      if (!OddSixteenSocketOutput(r)) reinstate(OutputModule->FindController(0, ci::Route), r);
  if (legConflict) Tell(kLegsInUse);
  if (typeConflict) Tell(kPairTypes);

  if (StatusControl) StatusControl->StoreTallyOutput(true);
  if (TheConsole) TheConsole->RerouteInputs(int32_t(uint32_t(DataRec.ID) << 16));
  if (aMode == smMono && ModelSnapshotHooks.RemoveOutputReferences)
    ModelSnapshotHooks.RemoveOutputReferences(int32_t(uint32_t(DataRec.ID) << 16) + 256);
}

void tChannel::SetModulesStereoMode() {
  for (int32_t i = 0; i < Count(); ++i) {
    tModule* m = Module(i);
    const float link = DataRec.StereoMode == smStereo ? 1.0f : 0.0f;
    if (m->ID.Module == mtDynamics && m->ID.Band == 0) {
      if (tController* c = m->FindController(0, kCompressorLink)) c->SetOutputValue(true, true, link);
    } else if (m->ID.Module == mtVorneCompressor) {
      if (tController* c = m->FindController(m->ID.Band, kVorneCompressorLink)) c->SetOutputValue(true, true, link);
    }
    m->StereoModeChanged();
    if (nAudioChannel >= 0) m->ResendControllers();
  }
}

void tChannel::SetPivexProcStereoMode() {
  for (int32_t i = 0; i < Count(); ++i) {
    auto* send = dynamic_cast<tAuxSendModule*>(Module(i));
    if (!send || send->PivexProcessorID == 0) continue;
    if (tChannel* proc = FindChannel(send->PivexProcessorID); proc && proc != this && proc->StereoMode() != StereoMode())
      proc->SwitchStereoMode(StereoMode());
  }
}

void tChannel::ClearRoutes() {
  for (int32_t i = 0; i < Count(); ++i) {
    tModule* m = Module(i);
    const uint8_t b = m->ID.Band;
    switch (m->ID.Module) {
      case mtInput:
        SetRoute(m->FindController(b, ci::input::SourceRoute), 0);
        SetRoute(m->FindController(1, ci::input::SourceRoute), 0);
        break;
      case mtInsert: {
        SetRoute(m->FindController(b, ci::insert::ReturnRoute), 0);
        tController* send = m->FindController(b, ci::Route);
        if (const int32_t r = RouteIn(send); r != 0) SetRoute(send, -r);
        break;
      }
      case mtOutputRouting:
        if (tController* c = m->FindController(0, ci::Route); c && DataRec.OutputSockets)
          for (int32_t k = DataRec.OutputSockets->Count() - 1; k >= 0; --k)
            if (k < DataRec.OutputSockets->Count()) SetRoute(c, -DataRec.OutputSockets->Integers(k));
        break;
      case mtVornePreAmp:
        if (ModelScreenHooks.ReleaseVorneChannel) ModelScreenHooks.ReleaseVorneChannel(m);
        break;
      default: break;
    }
  }
}
