/*
 * Runs one rack with several bands, alone or linked with the neighbour rack as a stereo pair.
 * Control changes come in through ProcessOutput: a first switch applies their side effects, a
 * second ends the ones this module handles itself, and the rest go on to the generic input module.
 * Many handlers work by pressing other controls, which can bring the processing back in here, so
 * state such as SoloedBand and SwitchingBypass is set before such a press. The gang being built is
 * shared by all racks, so in a new pair the even rack has to link before the odd one.
 */
#include "core/modules/FennikRackModule.h"

#include "core/modules/ModuleSupport.h"

#include <cmath>

#include "core/modules/AudioModules.h"
#include "core/model/ConsoleTypes.h"
#include "core/modules/GangBuilding.h"
#include "core/modules/SocketModules.h"
#include "core/modules/SoloModule.h"

namespace {

// Looks at the pending value, so a change not yet put out already counts; a null control counts as
// off.
bool NextOn(const tController* c) { return c && c->NextValue != 0; }

// The band solo feeds of a rack leg into a solo buss (engine module 29),
// addressed from the rack's engine channel.
constexpr uint8_t kSoloFeedModule = 29, kSoloFeedGain = 36;
constexpr int kSoloFeedChannelOffset = 256;
// Attack and release span three decades from their first response point.
constexpr double kTimeDecades = 3.0;
constexpr uint8_t kAttack = 17, kRelease = 18;
// Band-12 meters of the detector ("fennik cv").
constexpr uint8_t kCVMeter = 12;
// A gang number that asks for a new gang.
constexpr uint8_t kNewGang = 255;
// The gang being built when the even rack of a pair started linking: the
// odd rack gives it back once it has joined the pair's gang.
uint8_t GangBuiltBeforePair = 0;

}  // namespace

tFennikRackModule::~tFennikRackModule() {
  tChannel* self = modules::ChannelOf(this);
  if (self && self->nAudioChannel >= 0 && ModelScreenHooks.FennikUnAssignEngineChannels)
    ModelScreenHooks.FennikUnAssignEngineChannels(self);
}

void tFennikRackModule::CreateControllers() {
  tGenericInputModule::CreateControllers();
  TypeControl = FindController(0, fr::Type);
  StereoLinkControl = FindController(0, fr::StereoLink);
  GangControl = FindController(0, fr::Gang);
  SafeControl = FindController(0, fr::Safe);
  BypassAllControl = FindController(0, fr::AllBypass);
  ListenSourceControl = FindController(0, fr::ListenSource);
  ListenDestControl = FindController(0, fr::ListenDest);
  SideChainRouteControl = FindController(0, fr::SideChainRoute);
  RightOutputMeter = FindController(0, fr::RightMeter);
  for (int b = 0; b < kBands; ++b) {
    ExternalSideChainControl[size_t(b)] = FindController(uint8_t(b), fr::ExternalSideChain);
    BypassBandControl[size_t(b)] = FindController(uint8_t(b), fr::BandIn);
    SoloBandControl[size_t(b)] = FindController(uint8_t(b), fr::BandSolo);
  }
  // The attack and release curves are logarithmic over three decades from
  // their first point; every rack shares the two tables, built once.
  for (uint8_t p : {kAttack, kRelease}) {
    const tController* c = FindController(0, p);
    tResponseLUT* lut = c && c->Lib ? c->Lib->ResponseLUT : nullptr;
    const tResponseSeed* seed = c && c->Lib ? c->Lib->ResponseSeed : nullptr;
    // A first entry other than 0 marks a table that is already built, so later racks leave it
    // alone.
    if (!lut || !seed || !seed->ResponsePoints || (*lut)[0] != 0) continue;
    const double first = seed->ResponsePoints[0].Value;
    // Entry i is the first value times 10 to the power 3i / 255: from a first value of 0.5, entry
    // 85 is 5 and entry 255 is 500.
    for (size_t i = 0; i < lut->size(); ++i) (*lut)[i] = float(first * std::pow(10.0, kTimeDecades * double(i) / 255.0));
  }
}

// The control IDs differ from the engine's numbering here: the side-chain route goes to band 1,
// parameter 0, and the external switch takes the number the route has among the controls. An
// all-zero header has no engine address and is left as it is.
void tFennikRackModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  if (Header.Parameter == fr::SideChainRoute) {
    Engine_SetHeaderBand(Header, 1);
    Header.Parameter = 0;
  } else if (Header.Parameter == fr::ExternalSideChain) {
    Header.Parameter = fr::SideChainRoute;
  }
}

// Flipping the lowest ID bit pairs 4 with 5 and 5 with 4. The result is null when that channel is
// absent or holds no rack module.
tFennikRackModule* tFennikRackModule::Partner() const {
  tChannel* self = modules::ChannelOf(this);
  if (!self) return nullptr;
  tChannel* other = modules::FindChannel(uint16_t(self->ID() ^ 1));
  return other ? dynamic_cast<tFennikRackModule*>(other->FindModule(mtFennikRack, 0)) : nullptr;
}

// On the way in, one bit per band remembers which were bypassed already; on the way out just those
// stay bypassed. With bands 0 and 2 on before, the memory is 5. SwitchingBypass makes
// CheckAllBypass ignore the band presses made here.
void tFennikRackModule::SwitchAllBypass(bool Bypassed) {
  SwitchingBypass = true;
  if (Bypassed) {
    uint8_t memory = 0;
    for (int b = 0; b < kBands; ++b)
      if (NextOn(BypassBandControl[size_t(b)])) memory = uint8_t(memory | 1u << b);
    for (int b = 0; b < kBands; ++b)
      if (tController* c = BypassBandControl[size_t(b)]; c && !NextOn(c)) c->SetFromSurfaceNow(false, 1);
    BypassedBands = memory;
  } else {
    for (int b = 0; b < kBands; ++b) {
      tController* c = BypassBandControl[size_t(b)];
      const bool want = (BypassedBands >> b) & 1;
      if (c && NextOn(c) != want) c->SetFromSurfaceNow(false, want ? 1.0f : 0.0f);
    }
    BypassedBands = 0;
  }
  SwitchingBypass = false;
}

// Makes the overall switch follow the bands: on when no existing band control is off. A band
// changed by itself also ends the remembered set.
void tFennikRackModule::CheckAllBypass() {
  if (SwitchingBypass) return;
  bool all = true;
  for (tController* c : BypassBandControl)
    if (c && !NextOn(c)) all = false;
  if (BypassAllControl && NextOn(BypassAllControl) != all) BypassAllControl->SetOutputValue(true, false, all ? 1.0f : 0.0f);
  ClearBypassMemory();
}

// The control gives only the engine address; the value comes from SoloedBand and the listen
// source: 0 without a solo, 1 for source 0, 2 for another source. SoloedBand must be up to date
// before the call.
void tFennikRackModule::SendBandSolo(tController* SoloControl) {
  if (!SoloControl) return;
  tEngineHeader h;
  GetEngineHeader(SoloControl->ID, 0, h);
  if (h.IsZero()) return;
  const int32_t v = SoloedBand < 0 ? 0 : (modsupport::OutputOf(ListenSourceControl) == 0 ? 1 : 2);
  modules::SendInt(h, v);
}

void tFennikRackModule::CancelBandSolo() {
  if (SoloedBand < 0) return;
  tController* previous = SoloBandControl[size_t(SoloedBand)];
  // Cleared before the press, so that ProcessBandSolo, run by it, finds no band to release and
  // sends 0.
  SoloedBand = -1;
  if (previous && previous->OutputValue != 0) previous->SetFromSurfaceNow(false, 0);
}

void tFennikRackModule::DeactivateSolos() {
  CancelBandSolo();
  if (modsupport::IsOn(StereoLinkControl))
    if (tFennikRackModule* p = Partner()) p->CancelBandSolo();
}

// Keeps one band soloed at a time. With band 1 soloed and band 3 pressed, SoloedBand goes to -1,
// band 1 is switched off, and only then does band 3 become the soloed band and go to the engine.
void tFennikRackModule::ProcessBandSolo(tController* SoloControl) {
  if (!SoloControl) return;
  if (SoloedBand >= 0 && SoloBandControl[size_t(SoloedBand)] != SoloControl) {
    tController* previous = SoloBandControl[size_t(SoloedBand)];
    SoloedBand = -1;
    if (previous) previous->SetFromSurfaceNow(false, 0);
  }
  SoloedBand = modsupport::IsOn(SoloControl) ? SoloControl->ID.Band : (SoloedBand == SoloControl->ID.Band ? -1 : SoloedBand);
  SendBandSolo(SoloControl);
  for (int n = 0; n < 2; ++n) {
    if (!(n == 0 ? Solo1Listen : Solo2Listen)) continue;
    SetSoloCoefficients(n);
    if (tSoloModule* solo = SoloModules[size_t(n)]) solo->ActivateSolo(SoloControl);
  }
}

void tFennikRackModule::ProcessListenDest() {
  // Must come before the two listen flags change, so that the feeds are closed on the busses the
  // solo was using.
  CancelBandSolo();
  const int dest = modules::IntOf(ListenDestControl);
  const bool destructive = dest == 0;
  if (destructive != DestructiveListen) {
    DestructiveListen = destructive;
    tEngineHeader h;
    if (ListenDestControl) GetEngineHeader(ListenDestControl->ID, 0, h);
    if (!h.IsZero()) modules::SendInt(h, destructive ? 1 : 0);
  }
  // Bit 0 picks solo buss 1 and bit 1 buss 2, so 3 feeds both and 0 is the destructive listen.
  Solo1Listen = dest & 1;
  Solo2Listen = dest & 2;
}

// A press toggles membership whatever its value; only a recall or a mirrored change carries a gang
// number.
void tFennikRackModule::ProcessGang(tController* Gang) {
  tChannel* ch = modules::ChannelOf(this);
  if (!ch || !Gang) return;
  const bool wasMember = ch->DataRec.GangMember != 0;
  if (Gang->Changes & (chRecall | chPeer)) {
    // The recalled or mirrored gang is the one to be in (0: none).
    ch->SetGangMember(uint8_t(std::clamp(modules::IntOf(Gang), 0, 255)), false);
  } else {
    // With no gang being built, 255 asks SetGangMember for a new one. If the record then says 5,
    // GangBeingBuilt becomes 5 and the next rack pressed joins gang 5.
    if (!wasMember && GangBeingBuilt == 0) GangBeingBuilt = kNewGang;
    const bool newGang = GangBeingBuilt == kNewGang;
    ch->SetGangMember(wasMember ? 0 : GangBeingBuilt, false);
    if (!wasMember && ch->DataRec.GangMember != 0) {
      if (newGang)
        GangBeingBuilt = ch->DataRec.GangMember;
      else if (ch->ID() & 1)
        GangBeingBuilt = GangBuiltBeforePair;
    }
  }
  modsupport::LocalUpdate(Gang, float(ch->DataRec.GangMember));
  SetSessionChanged(true);
}

void tFennikRackModule::ProcessSafe(tController* Safe) {
  if (tChannel* ch = modules::ChannelOf(this)) ch->DataRec.SnapshotSafe = modsupport::IsOn(Safe) ? 1 : 0;
}

void tFennikRackModule::SwitchMono() {
  DeactivateSolos();
  // A pair coming apart leaves its gang; a rack that was never linked keeps
  // the gang it was put in (a resend processes its link switch too).
  tChannel* ch = modules::ChannelOf(this);
  // Read before the stereo bit is cleared below. The press takes the rack out of its gang because
  // it is still a member at that point.
  const bool wasPaired = ch && (ch->DataRec.ModuleSubType & kStereoBit) != 0;
  if (GangControl && wasPaired && ch->DataRec.GangMember != 0) {
    GangControl->Changes |= chLocalOnly;
    GangControl->SetFromSurfaceNow(false, 0);
  }
  modules::StopMeter(RightOutputMeter);
  if (tChannel* ch = modules::ChannelOf(this)) ch->DataRec.ModuleSubType &= uint8_t(~kStereoBit);
}

void tFennikRackModule::SwitchStereo() {
  DeactivateSolos();
  tChannel* self = modules::ChannelOf(this);
  tFennikRackModule* partner = Partner();
  tChannel* other = modules::ChannelOf(partner);
  // A pair needs two racks of the same type; otherwise the link switch goes back to 0 and no
  // settings are copied.
  if (!self || !partner || !other ||
      (other->DataRec.ModuleSubType & kRackTypeMask) != (self->DataRec.ModuleSubType & kRackTypeMask)) {
    modsupport::LocalUpdate(StereoLinkControl, 0);
    return;
  }
  partner->CancelBandSolo();
  // A pair linked again (a resend) is in its gang already: a second press
  // would take it out, and the gang the operator is building stays his.
  const bool joining = self->DataRec.GangMember == 0;
  // The even rack leads: it hands over its settings and sets the gang being built aside. If that
  // was gang 4, the even rack opens a new gang, the odd one joins it, and ProcessGang then puts 4
  // back.
  if ((self->ID() & 1) == 0) {
    CopyControllers(other);
    if (joining) {
      GangBuiltBeforePair = GangBeingBuilt;
      GangBeingBuilt = 0;
    }
  }
  if (GangControl && joining) {
    GangControl->Changes |= chLocalOnly;
    GangControl->SetFromSurfaceNow(false, 1);
  }
  self->DataRec.ModuleSubType |= kStereoBit;
  if ((self->ID() & 1) == 0 && RightOutputMeter) {
    tEngineHeader h;
    ResultSignalID(h);
    if (!h.IsZero()) {
      h.Channel = uint16_t(h.Channel + 1);
      modules::ReaddressMeter(RightOutputMeter, h);
    }
  }
}

void tFennikRackModule::CheckStereoSource() {
  if (!RoutingSwitchesStereo || !SourceRouteControl || !StereoLinkControl) return;
  const int32_t route = modsupport::RouteOf(SourceRouteControl->OutputValue);
  const bool linked = modsupport::IsOn(StereoLinkControl);
  if (route > 0) {
    tChannel* source = modules::FindChannel(modsupport::RouteChannelID(route));
    if (source && modsupport::TypeOf(source) == cgBussLegs) source = source->MainChannel();
    if (!source) return;
    const int legs = modules::LegsOf(source);
    // A mono rack links for a two-leg source and a linked one parts for a one-leg source. With six
    // legs a mono rack stays mono and a linked rack stays linked.
    if ((!linked && legs > 1) || (linked && legs == 1)) StereoLinkControl->SetFromSurface(false, legs == 2 ? 1.0f : 0.0f);
    return;
  }
  const int32_t previous = modsupport::RouteOf(SourceRouteControl->PrevOutputValue);
  if (previous > 0)
    if (tChannel* was = modules::FindChannel(modsupport::RouteChannelID(previous)); was && modules::LegsOf(was) >= 2)
      StereoLinkControl->SetFromSurface(false, 0);
}

void tFennikRackModule::SetSoloCoefficients(int nSolo) {
  tChannel* self = modules::ChannelOf(this);
  if (!self || self->nAudioChannel < 0 || nSolo < 0 || nSolo > 1) return;
  const bool linked = modsupport::IsOn(StereoLinkControl);
  if (linked && (self->ID() & 1)) return;  // the left rack speaks for the pair
  const int width = linked ? 2 : 1;
  tChannel* buss = modules::ChannelOf(SoloModules[size_t(nSolo)]);
  if (!buss) return;
  const int soloWidth = modules::LegsOf(buss);
  // The gains of solo buss 2 are addressed relative to buss 1: with the busses on engine channels
  // 40 and 48 the offset is 8.
  int offset = 0;
  if (nSolo == 1)
    if (tChannel* first = modules::ChannelOf(SoloModules[0])) offset = buss->nAudioChannel - first->nAudioChannel;
  // Without a soloed band the gains still go out, as zeros, which closes the feeds.
  const float on = SoloedBand >= 0 ? 1.0f : 0.0f;
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < soloWidth; ++j) {
      tEngineHeader h;
      Engine_SetHeaderBytes(kSoloFeedGain, kSoloFeedModule, offset + j,
                            self->nAudioChannel + kSoloFeedChannelOffset + i, 0, h);
      modules::SendFloat(h, on * FeedGain(width, i, soloWidth, j));
    }
}

// An input socket can refuse the use. Record and engine then get route 0, and the false result
// makes ProcessOutput set the control back to 0.
bool tFennikRackModule::ConnectSideChain(int32_t aRoute) {
  tChannel* self = modules::ChannelOf(this);
  tChannel* source = aRoute > 0 ? modules::FindChannel(modsupport::RouteChannelID(aRoute)) : nullptr;
  bool ok = source != nullptr;
  if (source && IsInputSocketGroup(modsupport::TypeOf(source)))
    if (tInputSocketModule* socket = InputSocketOf(source))
      ok = socket->SetSocketUse(this, true, modules::FromRecall(SideChainRouteControl));
  const int32_t route = ok ? aRoute : 0;
  if (self) self->DataRec.KeyRoute = route;
  SendSideChainRoute(route);
  return ok;
}

// Releases the socket and the record but sends nothing to the engine; ProcessOutput sends the new
// route or 0 right after.
void tFennikRackModule::DisconnectSideChain(int32_t aRoute) {
  if (IsInputSocketGroup(modsupport::TypeOfID(modsupport::RouteChannelID(aRoute))) && aRoute > 0)
    if (tInputSocketModule* socket = InputSocketOf(modules::FindChannel(modsupport::RouteChannelID(aRoute))))
      socket->SetSocketUse(this, false, false);
  if (tChannel* self = modules::ChannelOf(this); self && self->DataRec.KeyRoute == aRoute) self->DataRec.KeyRoute = 0;
}

void tFennikRackModule::SendSideChainRoute(int32_t aRoute) {
  tEngineHeader source;
  if (aRoute > 0) RouteSourceHeader(this, aRoute, source);
  tEngineHeader target;
  tModule::GetEngineHeader(ID, 0, target);
  if (target.IsZero()) return;
  target.Parameter = 0;
  Engine_SetHeaderBand(target, 1);
  modules::SendHeaderAsData(target, source);
}

void tFennikRackModule::SwitchAllInternalSideChain() {
  for (tController* c : ExternalSideChainControl)
    if (c && c->OutputValue != 0) c->SetFromSurfaceNow(false, 0);
}

void tFennikRackModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  const uint8_t p = Control->ID.Parameter;
  switch (p) {
    case fr::SourceRoute:
      if (!(Control->Changes & (chPeer | chRecall))) CheckStereoSource();
      break;
    case fr::AllBypass:
      if (!(Control->Changes & chPeer)) SwitchAllBypass(modsupport::IsOn(Control));
      break;
    case fr::BandIn: CheckAllBypass(); break;
    case fr::FilterType:
      if (Control->OutputValue != 1) modsupport::LocalUpdate(Control, 1);
      break;
    case fr::SideChainRoute: {
      const int32_t route = modsupport::RouteOf(Control->OutputValue);
      // The old route is let go before the new one is claimed. With the same route sent again, the
      // other order would release the socket and clear the KeyRoute just set.
      DisconnectSideChain(modsupport::RouteOf(Control->PrevOutputValue));
      if (route > 0 && !ConnectSideChain(route))
        modsupport::LocalUpdate(Control, 0);
      else if (route <= 0)
        SendSideChainRoute(0);
      if (route <= 0 && !modules::FromRecall(Control)) SwitchAllInternalSideChain();
      break;
    }
    case fr::StereoLink:
      if (modsupport::IsOn(Control))
        SwitchStereo();
      else
        SwitchMono();
      break;
    default: break;
  }
  // Only the even rack passes the route on, so the partner's change does not come back.
  if (p == fr::SideChainRoute && modsupport::IsOn(StereoLinkControl))
    if (tChannel* self = modules::ChannelOf(this); self && (self->ID() & 1) == 0)
      if (tFennikRackModule* right = Partner(); right && right->SideChainRouteControl)
        right->SideChainRouteControl->SetFromSurface(false, Control->NextValue);
  switch (p) {
    case fr::BandSolo: ProcessBandSolo(Control); return;
    case fr::ListenDest: ProcessListenDest(); return;
    case fr::ListenSource:
      // The value sent for a soloed band depends on the listen source, so it goes out again.
      if (SoloedBand >= 0) SendBandSolo(SoloBandControl[size_t(SoloedBand)]);
      return;
    case fr::Gang: ProcessGang(Control); return;
    case fr::Safe: ProcessSafe(Control); return;
    case fr::Type:
    case fr::Name: return;
    case fr::SideChainRoute: return;
    default: break;
  }
  tGenericInputModule::ProcessOutput(Control);
}

// DestructiveListen is set to the opposite of what the destination asks for, so that
// ProcessListenDest sees a change and sends it.
void tFennikRackModule::ResendControllers() {
  tGenericInputModule::ResendControllers();
  // The listen destination always goes again.
  DestructiveListen = modules::IntOf(ListenDestControl) != 0;
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    // The gang control is left out because ProcessGang would toggle the membership.
    if (c && c->Lib && c->Lib->SnapshotType != 0 && c != GangControl) ProcessOutput(c);
  }
  for (int b = 0; b < kBands; ++b)
    if (tController* cv = FindController(uint8_t(b), kCVMeter)) modsupport::LocalUpdate(cv, 219);
  if (modsupport::IsOn(StereoLinkControl)) SwitchStereo();
}

// The partner of a pair takes this rack's settings control by control (its
// controllers stand in the same order), its preset and its name; the
// source, the listen, the link, the gang, the name and the meters stay
// each rack's own.
void tFennikRackModule::CopyControllers(tChannel* ToChannel) {
  tChannel* self = modules::ChannelOf(this);
  auto* to = ToChannel ? dynamic_cast<tFennikRackModule*>(ToChannel->FindModule(mtFennikRack, 0)) : nullptr;
  if (!self || !to || to == this) return;
  const int32_t now = CurrentAutomationTime();
  for (int32_t i = 0; i < Count() && i < to->Count(); ++i) {
    tController* from = Controller(i);
    const uint8_t p = from->ID.Parameter;
    if (p == fr::SourceRoute || p == fr::ListenDest || p == fr::StereoLink || p == fr::Gang || p == fr::Name) continue;
    if (from->Lib && from->Lib->DataType == dtMeter) continue;
    // Takes the pending value, so a change still on its way reaches the partner too.
    to->Controller(i)->SurfaceInput(now, from->NextValue);
  }
  ToChannel->DataRec.Preset = self->DataRec.Preset;
  ToChannel->SetChannelName(self->Title(), false, false, false);
}
