/*
 * Runs a channel's direct outputs. Controller changes arrive in ProcessOutput, which sends gains,
 * passes socket settings on, or connects and disconnects routes. A connection is made at the far
 * end: this module writes its channel ID and leg into an input controller of the destination's
 * first module. The gain, socket-setting and rerouting code walks the routes listed in
 * DataRec.OutputSockets. The tapped signal depends on the pre/post setting, the post-fade insert
 * and the mix-minus node, so a change of these has to be followed by rerouting.
 */
#include "core/modules/OutputModule.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/model/Console.h"
#include "core/model/ConsoleResources.h"
#include "core/modules/InputModules.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/PannerModule.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"
#include "core/model/MeterLists.h"
#include "core/model/RackTable.h"

using namespace modsupport;

namespace {
using namespace ci::output;
constexpr uint8_t kRoute = ci::Route;
// The Waves card's socket type splits a mono source like an effect does.
constexpr int kWavesSocketType = 28;
// Signals of the fader block a direct output taps.
constexpr uint8_t kFaderEngineModule = 10;
constexpr uint8_t kPostFade = engineid::ResultSignal;
constexpr uint8_t kPostFadePreInsert = 204;
constexpr uint8_t kPreEQ = 203;
// The engine's mix-minus nodes.
constexpr uint16_t kMixMinusID = 20 << 8 | 43;
constexpr uint8_t kMixMinusEngineModule = 20;
// The signal a direct meter reads at its destination.
constexpr uint8_t kDirectMeterSignal = 200;

}  // namespace

tOutputModule::~tOutputModule() { DeallocateMixMinusNode(); }

void tOutputModule::CreateControllers() {
  tModule::CreateControllers();
  RouteControl = FindController(0, kRoute);
  StemOrderControl = FindController(0, StemOrder);
  MonoToStereoControl = FindController(0, MonoToStereo);
  GainControl = FindController(0, DirectGain);
  const uint8_t g = ID.ChannelType;
  // Busses and matrix outputs are left without the switch; the gain code takes the null pointer as
  // on.
  if (!(IsBussGroup(g) || g == cgMatrixOutputs)) OnControl = FindController(0, DirectOn);
  PrePostControl = FindController(0, DirectPrePost);
  MixMinusControl = FindController(0, MixMinusBuss);
  LeftDirectMeter = FindController(0, DirectMeterLeft);
  RightDirectMeter = FindController(0, DirectMeterRight);
  for (uint8_t k = 0; k < Meters.size(); ++k) Meters[k] = FindController(0, uint8_t(FirstMeter + k));
  // The panner found here supplies the left and right gains in SendOutputGains, and gets a pointer
  // back to this module.
  if (IsInputChannelType(g))
    if (tChannel* self = OwnChannel())
      if ((PannerModule = dynamic_cast<tPannerModule*>(self->FindModule(mtPanner, 0)))) PannerModule->OutputModule = this;
}

tChannel* tOutputModule::OwnChannel() const { return AsChannel(Parent); }

int tOutputModule::Legs() const {
  const tChannel* self = OwnChannel();
  return self ? StereoModeSignals(self->StereoMode() ? self->StereoMode() : 1) : 1;
}

int tOutputModule::StemOrderValue() const {
  return StemOrderControl ? int(std::lround(StemOrderControl->OutputValue)) : 0;
}

bool tOutputModule::Split(int32_t aRoute, bool AnyDestination) const {
  // Only a setting of 0 allows the split. With AnyDestination, as DisconnectOutput asks, the kind
  // of destination no longer matters.
  if (!MonoToStereoControl || MonoToStereoControl->OutputValue != 0) return false;
  if (AnyDestination) return true;
  const uint16_t dest = RouteChannelID(aRoute);
  if (TypeOfID(dest) == cgFX) return true;
  return SocketType(dest) == kWavesSocketType;
}

void tOutputModule::ResultSignalID(tEngineHeader& Header) const {
  tModule::ResultSignalID(Header);
  if (Header.IsZero()) return;
  const tChannel* self = OwnChannel();
  if (self && self->FaderModule) Header.Module = kFaderEngineModule;
  const long p = PrePostControl ? std::lround(PrePostControl->OutputValue) : 0;
  // Tap 0 follows the fader, but moves ahead of a post-fade insert in use, where it equals tap 1.
  // A value outside 0 to 2 keeps the base class's parameter.
  if (p == 0)
    Header.Parameter = self && self->UsingPostFadeInsert() ? kPostFadePreInsert : kPostFade;
  else if (p == 1)
    Header.Parameter = kPostFadePreInsert;
  else if (p == 2)
    Header.Parameter = kPreEQ;
}

void tOutputModule::OutputSignalID(tEngineHeader& Header) const {
  ResultSignalID(Header);
  if (MixMinusNode >= 0 && !Header.IsZero()) {
    // With a mix-minus node the destinations listen to the node instead of the fader block; the
    // parameter chosen above is kept.
    Header.Channel = uint16_t(MixMinusNode);
    Header.Module = kMixMinusEngineModule;
  }
}

bool tOutputModule::DirectOutputSignalID(tEngineHeader& Header) const {
  OutputSignalID(Header);
  return true;
}

// Writes the legs into the destination's input controllers and reads them back. The answer is that
// of the last controller written here, and false when none was found; ProcessOutput then resets
// the route.
bool tOutputModule::ConnectOutput(int32_t aRoute, bool FromSnapshot, bool UpdateOption, bool ForceMono) {
  tChannel* self = OwnChannel();
  if (!self) return false;
  const int m = Legs();
  const int s = StemOrderValue();
  const bool split = Split(aRoute, false);
  const int legs = m + (m == 1 && split ? 1 : 0);
  const bool buss = IsBussOutputGroup(ID.ChannelType);
  int32_t r = aRoute;
  bool answer = false;
  for (int i = 0; i < legs; ++i) {
    if (i == 0 || !buss || split) {
      tChannel* d = ChannelAt(this, RouteChannelID(r));
      tController* c = d && d->Count() > 0 ? d->Module(0)->FindController(RouteLegByte(r), 0) : nullptr;
      // Past the first leg, a destination wider than mono is skipped when the route stands at its
      // leg byte 0, so a later leg does not take the first input of a wide channel.
      if (c && (i == 0 || d->StereoMode() <= smMono || RouteLegByte(r) != 0)) {
        // Both halves of a split carry leg 0, the only signal a mono channel has. Otherwise
        // channel ID 0x0103 with leg 1 is written as 0x01030100.
        const int leg = split ? 0 : StemOrderLeg(s, m, i);
        const int32_t value = int32_t(uint32_t(self->ID()) << 16 | uint32_t(leg) << 8);
        if (FromSnapshot)
          c->SetFromSnapshot(true, RouteValue(value));
        else
          c->SetFromSurfaceNow(UpdateOption, RouteValue(value));
        answer = RouteOf(c->OutputValue) == value;
      }
    } else if (!ForceMono && !FromSnapshot && RouteControl) {
      // Further legs of a wide buss route themselves through their own
      // direct outputs.
      const int leg = StemOrderLeg(s, m, i);
      // Leg 1 is the channel with BussID itself, leg 2 the one after it.
      if (tChannel* legCh = ChannelAt(this, uint16_t(self->DataRec.BussID + leg - 1)))
        if (tController* c = legCh->FindController(RouteControl->ID)) c->SetFromSurfaceNow(UpdateOption, RouteValue(r));
    }
    // Advances even when nothing was written, so that source and destination legs stay in step.
    r = NextRoute(r);
  }
  if (IsInputChannelType(ID.ChannelType)) ConnectDirectMeters(aRoute);
  if (ID.ChannelType == cgTalkbackOutputs && !FromSnapshot) {
    const std::string name = RouteSocketName(this, aRoute);
    if (!name.empty() && self->Title().empty()) self->SetChannelName(name, false, true, false);
  }
  return answer;
}

void tOutputModule::DisconnectOutput(int32_t aRoute, bool FromSnapshot, bool UpdateOption, bool ForceMono) {
  tChannel* self = OwnChannel();
  if (!self) return;
  const int m = Legs();
  const int s = StemOrderValue();
  // Looks at a second leg whatever the destination is now; the comparison with the expected value
  // keeps this from clearing an input that carries something else.
  const bool split = Split(aRoute, true);
  const int legs = m + (m == 1 && split ? 1 : 0);
  const bool buss = IsBussOutputGroup(ID.ChannelType);
  int32_t r = aRoute;
  for (int i = 0; i < legs; ++i) {
    if (i == 0 || !buss || split) {
      tChannel* d = ChannelAt(this, RouteChannelID(r));
      tController* c = d && d->Count() > 0 ? d->Module(0)->FindController(RouteLegByte(r), 0) : nullptr;
      const int leg = split ? 0 : StemOrderLeg(s, m, i);
      const int32_t expected = int32_t(uint32_t(self->ID()) << 16 | uint32_t(leg) << 8);
      // A destination another channel has taken meanwhile is left alone.
      if (c && (i == 0 || d->StereoMode() <= smMono || RouteLegByte(r) != 0) && RouteOf(c->OutputValue) == expected) {
        if (FromSnapshot)
          c->SetFromSnapshot(true, 0);
        else
          c->SetFromSurfaceNow(UpdateOption, 0);
      }
    } else if (!ForceMono && !FromSnapshot && RouteControl) {
      const int leg = StemOrderLeg(s, m, i);
      // The negative route asks for a disconnection: a route controller below 1 makes
      // ProcessOutput disconnect the absolute value.
      if (tChannel* legCh = ChannelAt(this, uint16_t(self->DataRec.BussID + leg - 1)))
        if (tController* c = legCh->FindController(RouteControl->ID)) c->SetFromSurfaceNow(UpdateOption, RouteValue(-r));
      r = std::abs(r);
    }
    r = NextRoute(r);
  }
  if (IsInputChannelType(ID.ChannelType)) {
    const auto& list = self->DataRec.OutputSockets;
    // The meters move to the first output still listed; with none left, route 0 gives them an
    // empty address.
    ConnectDirectMeters(list && list->Count() > 0 ? list->Integers(0) : 0);
  }
  // The name goes only while it still equals the socket's, so a title typed by the user stays.
  if (ID.ChannelType == cgTalkbackOutputs && !FromSnapshot && self->Title() == RouteSocketName(this, aRoute))
    self->SetChannelName("", false, true, false);
}

void tOutputModule::RerouteOutputs(uint16_t ChangeFlags) {
  tChannel* self = OwnChannel();
  if (!self || !self->DataRec.OutputSockets || self->DataRec.OutputSockets->Count() == 0) return;
  auto& sockets = self->DataRec.OutputSockets;
  const bool recall = ChangeFlags & chRecall;
  const bool option = ChangeFlags & chUpdateCues;
  // A copy, because the list changes while the routes are taken down and made again.
  std::vector<int32_t> listed;
  listed.reserve(size_t(sockets->Count()));
  for (int32_t i = 0; i < sockets->Count(); ++i) listed.push_back(sockets->Integers(i));
  for (const int32_t route : listed) {
    // ForceMono keeps a wide buss from passing the change on to the channels of its further legs.
    DisconnectOutput(route, recall, option, true);
    // An entry that its destination did not take away (no destination, or
    // one that no longer names this channel) goes here, so that it is
    // neither left behind nor disconnected again.
    for (int32_t i = 0; i < sockets->Count(); ++i)
      if (sockets->Integers(i) == route) {
        sockets->Delete(i);
        break;
      }
  }
  for (const int32_t route : listed) ConnectOutput(route, recall, option, true);
  SendOutputGains(!OnControl || OnControl->OutputValue != 0);
}

void tOutputModule::ConnectDirectMeters(int32_t aRoute) {
  if (!IsInputChannelType(ID.ChannelType) || !LeftDirectMeter) return;
  // A destination's meter address: its first module's result, raised to
  // the route's leg, parameter 200.
  auto address = [this](int32_t r) {
    tEngineHeader h;
    tChannel* d = r > 0 ? ChannelAt(this, RouteChannelID(r)) : nullptr;
    if (!d || d->Count() == 0) return h;
    d->Module(0)->ResultSignalID(h);
    if (h.IsZero()) return h;
    h.Channel = uint16_t(h.Channel + RouteLegByte(r));
    h.Parameter = kDirectMeterSignal;
    return h;
  };
  DMAList.ChangeMeter(LeftDirectMeter, address(aRoute));
  if (!RightDirectMeter) return;
  // Wider channels show their second leg here, one step of NextRoute on; a single leg has nothing
  // for the right meter.
  if (Legs() <= 1)
    DMAList.RemoveMeter(RightDirectMeter);
  else
    DMAList.ChangeMeter(RightDirectMeter, address(aRoute > 0 ? NextRoute(aRoute) : 0));
}

void tOutputModule::ResendPostFadeOutputs() {
  // Only tap 0 depends on whether a post-fade insert is in use, so the other taps have nothing to
  // resend.
  if (PrePostControl && PrePostControl->OutputValue != 0) return;
  RerouteOutputs(0);
  for (tController* m : Meters)
    if (m) m->SetMeterID();
  if (TheConsole)
    if (const tChannel* self = OwnChannel()) TheConsole->RerouteInputs(int32_t(uint32_t(self->ID()) << 16));
}

void tOutputModule::SendOutputGains(bool IsActive) {
  tChannel* self = OwnChannel();
  if (!self || !self->DataRec.OutputSockets) return;
  // Stays 0 when not active, which mutes the outputs without touching the controllers.
  float g = 0;
  if (IsActive) {
    // The talk trim is added in dB, before conversion: a gain of -6 with a trim of -20 sends the
    // factor for -26 dB.
    const float dB = OutputOf(GainControl) + (TalkActive ? TalkTrimdB : 0.0f);
    g = DBToGain(dB);
    if (OnControl && OnControl->NextValue == 0) g = 0;
  }
  float legGain[2] = {g, g};
  // The two legs of a stereo input also carry the panner's coefficients: g = 0.5 with a left
  // coefficient of 0.8 gives 0.4. Signals past the second take plain g.
  if (self->StereoMode() == smStereo && IsInputChannelType(ID.ChannelType) && PannerModule) {
    legGain[0] = g * PannerModule->Coeff(0, kPanStereoL);
    legGain[1] = g * PannerModule->Coeff(1, kPanStereoR);
  }
  const auto& sockets = self->DataRec.OutputSockets;
  for (int32_t e = 0; e < sockets->Count(); ++e) {
    int32_t r = sockets->Integers(e);
    if (!IsRackOutputGroup(uint8_t(uint32_t(r) >> 24))) continue;
    for (int k = 0; k < nSignals; ++k) {
      if (tChannel* socket = ChannelAt(this, RouteChannelID(r))) {
        tEngineHeader h;
        socket->ResultSignalID(h);
        if (!h.IsZero()) {
          h.Parameter = 1;
          Engine_SendIDValueIfSet(h, FloatWord(k < 2 ? legGain[k] : g));
        }
      }
      r = NextRoute(r);
    }
  }
}

void tOutputModule::SendMixMinusNode(bool IsActive) {
  const tChannel* self = OwnChannel();
  if (MixMinusNode < 0 || !self) return;
  const int w = Legs();
  tEngineHeader h;
  // Leg k uses node MixMinusNode + k by stepping this header, which is why the nodes are allocated
  // as one unbroken run.
  Engine_SetHeader(kMixMinusID, 0, MixMinusNode, 0, h);
  if (IsActive) {
    const tChannel* buss = ChannelAt(this, RouteChannelID(RouteOf(OutputOf(MixMinusControl))));
    if (!buss) return;
    for (int k = 0; k < w; ++k) {
      // The channel's own number goes in the upper half, the buss's in the lower: 5 and 12 give 5
      // x 65536 + 12 = 327692.
      const uint32_t own = uint32_t(self->nAudioChannel + k), other = uint32_t(buss->nAudioChannel + k);
      Engine_SendIDValue(h, (own << 16) + other);
      ++h.Channel;
    }
    return;
  }
  for (int k = 0; k < w; ++k) {
    Engine_SendIDValue(h, 0xFFFFFFFFu);
    ++h.Channel;
  }
}

void tOutputModule::AllocateMixMinusNode() {
  const int w = Legs();
  // A negative result means that no run of w nodes is free; nothing is marked, and MixMinusNode
  // stays negative to show that there is none.
  const int n = FindFreeMixMinusRun(w);
  if (n >= 0) {
    for (int i = n; i < n + w; ++i) MixMinusNodes.Used.set(size_t(i));
    MixMinusNodes.InUse += w;
  }
  MixMinusNode = n;
}

void tOutputModule::DeallocateMixMinusNode() {
  if (MixMinusNode < 0) return;
  // Only the first node is remembered, so the width must still be that of the allocation for the
  // same nodes to be given back.
  const int w = Legs();
  for (int i = MixMinusNode; i < MixMinusNode + w && i < kMixMinusNodes; ++i) MixMinusNodes.Used.reset(size_t(i));
  MixMinusNodes.InUse -= w;
  MixMinusNode = -1;
}

void tOutputModule::ProcessSocketSetting(tController* Control) {
  const tChannel* self = OwnChannel();
  if (!self || !self->DataRec.OutputSockets || !TheConsole) return;
  const bool recall = Control->Changes & chRecall;
  const bool option = Control->Changes & chUpdateCues;
  const auto& sockets = self->DataRec.OutputSockets;
  for (int32_t e = 0; e < sockets->Count(); ++e) {
    int32_t r = sockets->Integers(e);
    if (!IsRackOutputGroup(uint8_t(uint32_t(r) >> 24))) continue;
    for (int k = 0; k < nSignals; ++k) {
      // Addresses the same parameter in the socket's own module, straight from the route: the top
      // byte is the channel type, the next byte the channel's number.
      const tControlID sid(Control->ID.Parameter, mtOutputSocket, RouteLegByte(r), uint8_t(uint32_t(r) >> 16),
                           uint8_t(uint32_t(r) >> 24));
      if (tController* c = TheConsole->FindControllerID(sid)) {
        if (recall)
          c->SetFromSnapshot(true, Control->OutputValue);
        else
          c->SetFromSurfaceNow(option, Control->OutputValue);
      }
      r = NextRoute(r);
    }
  }
}

void tOutputModule::ProcessOutput(tController* Control) {
  tChannel* self = OwnChannel();
  const uint8_t p = Control->ID.Parameter;
  const bool recall = Control->Changes & chRecall;
  const bool option = Control->Changes & chUpdateCues;
  switch (p) {
    case DirectGain:
    case DirectOn:
      SendOutputGains(true);
      return;
    case DirectPrePost:
    case MixMinusBuss: {
      Engine_Send0019(0);
      // Gains go to 0 before the source changes and come back after rerouting, so the outputs are
      // muted during the switch.
      SendOutputGains(false);
      if (p == MixMinusBuss) {
        // The old node has to be switched off before it is freed, because its number is lost then.
        if (MixMinusNode >= 0) SendMixMinusNode(false);
        // Nodes are taken or freed only between no buss and some buss. From one buss to another
        // the same nodes stay and are sent again with the new pairing.
        const bool was = RouteOf(Control->PrevOutputValue) > 0, is = RouteOf(Control->OutputValue) > 0;
        if (!was && is) {
          AllocateMixMinusNode();
          // With no node free the control goes back to 0 and the output carries on without
          // mix-minus.
          if (MixMinusNode < 0) LocalUpdate(Control, 0);
        } else if (was && !is) {
          DeallocateMixMinusNode();
        }
        if (MixMinusNode >= 0) SendMixMinusNode(true);
      }
      // Comes after the node is settled, since OutputSignalID answers with the node or the fader
      // signal depending on MixMinusNode.
      RerouteOutputs(Control->Changes);
      SendOutputGains(true);
      if (p == DirectPrePost && self) {
        if (TheConsole) TheConsole->RerouteInputs(int32_t(uint32_t(self->ID()) << 16));
        if (self->UsingPostFadeInsert()) self->SetChannelPath(14);
      }
      Engine_Send0019(1);
      return;
    }
    case StereoLink:
    case OutputPad:
    case OutputSR:
      ProcessSocketSetting(Control);
      return;
    case kRoute: {
      const int32_t r = RouteOf(Control->OutputValue);
      const bool forceMono = Control->Changes & chMultiCopy;
      // A negative value names the route to remove: -r is taken down. When that was the last
      // output, the switch goes off too, except in a recall.
      if (r < 1) {
        DisconnectOutput(std::abs(r), recall, option, forceMono);
        if (IsOn(OnControl) && !recall && self && self->DataRec.OutputSockets->Count() == 0)
          OnControl->SetFromSurfaceNow(option, 0);
        return;
      }
      if (!ConnectOutput(r, recall, option, forceMono)) {
        // The destination did not take the route, so the control returns to 0 instead of showing a
        // connection that was not made.
        Control->SetOutputValue(true, false, 0);
        return;
      }
      // Turning the switch on brings the gains along through DirectOn; in the other cases they are
      // sent here directly.
      if (OnControl && OnControl->OutputValue == 0 && !recall && ID.ChannelType != cgTalkbackOutputs)
        OnControl->SetFromSurface(option, 1);
      else
        SendOutputGains(true);
      return;
    }
    default:
      return;
  }
}

void tOutputModule::ResendControllers() {
  // The value follows the channel's width; a resend is no change of the
  // session, so it is put right without marking one.
  if (MonoToStereoControl) {
    const float v = MonoToStereoControl->OutputValue;
    // A mono channel may hold 0 (split allowed) or 1, a wider one holds 2. A 2 left over from
    // stereo thus becomes 1, so turning mono does not start a split by itself.
    if (Legs() <= 1 && v > 1)
      MonoToStereoControl->SetOutputValueBase(true, false, 1);
    else if (Legs() > 1 && v != 2)
      MonoToStereoControl->SetOutputValueBase(true, false, 2);
  }
  if (MixMinusNode >= 0) SendMixMinusNode(true);
  tModule::ResendControllers();
  // Processing the pre/post control again mutes, reroutes and restores the gains in one pass;
  // without that control only the gains are sent.
  if (PrePostControl)
    ProcessOutput(PrePostControl);
  else
    SendOutputGains(true);
}
