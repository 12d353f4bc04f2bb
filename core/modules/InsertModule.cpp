/*
 * Patches an insert's send and return to other channels and passes its gains, phase and position
 * to the engine. A route is a 32-bit number kept bit for bit in a controller's float value, and
 * FindNextSocketRoute steps from one leg's route to the next. Changes enter through ProcessOutput,
 * which drops the previous route, takes the new one and shows 0 when the first leg is refused. A
 * send is made by writing this insert's own route id into the destination's source route
 * controller; a return is made by sending the source's header to the engine. Gains live in the
 * sockets, so they follow a new route.
 */
#include "core/modules/InsertModule.h"

#include <algorithm>

#include "core/model/EngineAddressing.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "core/modules/StemOrder.h"
#include "core/engine/EngineIDs.h"

using namespace modules;

namespace {

// The insert's engine bands: 0 carries its settings, insert band + 1 its
// return.
constexpr int kSettingsBand = 0;

// Both limits cut from above only; lower values reach DBToGain unchanged, so 70 dB of return gain
// is sent as 60.
constexpr float kMaxReturnGainDB = 60.0f;
constexpr float kMaxSendGainDB = 20.0f;
// Insert A starts after the EQ and dynamics.
constexpr float kInsertAStartPosition = 4;
// Parameters of a socket's result signal that carry the insert's gains.
constexpr uint8_t kSocketReturnGain = 60;
constexpr uint8_t kSocketSendGain = 1;
constexpr uint8_t kSocketMeter = 200;
// The insert as a source: its own return tap inside the path, or the
// channel's result after the fader.
constexpr uint8_t kTapSignal = 203, kResultSignal = engineid::ResultSignal;
// Position 0 is the post-fade one; the code treats other values as places inside the channel path.
constexpr uint8_t kPositionPostFade = 0;
// The "gang" switch of a graphic EQ, which wide returns through graphic EQs
// switch on.
constexpr uint8_t kGEQGang = 5;

// The channel of a route (bits 16-31).
tChannel* RouteChannel(int32_t Route) { return Route > 0 ? FindChannel(uint16_t(uint32_t(Route) >> 16)) : nullptr; }
// The leg sits in bits 8-15: route 0x1B010200 names channel 0x1B01, leg 2.
int RouteLeg(int32_t Route) { return (Route >> 8) & 0xFF; }

// The socket module of a return from an input socket, else null.
tInputSocketModule* ReturnSocketOf(tChannel* Source) {
  // Both ends are inclusive. For a source outside the range the result is null, and callers then
  // skip the socket's user bookkeeping.
  constexpr uint16_t kFirstInputSocket = 0x1B00, kLastInputSocket = 0x4CFF;
  if (!Source || Source->ID() < kFirstInputSocket || Source->ID() > kLastInputSocket) return nullptr;
  return InputSocketOf(Source);
}

// A destination keeps its source route on its first module, with the leg as the band. Null when
// the channel, the module or that band is missing, so callers must test it.
tController* SocketRouteControl(tChannel* Socket, int Leg) {
  tModule* m = Socket && Socket->Count() > 0 ? Socket->Module(0) : nullptr;
  return m ? m->FindController(uint8_t(Leg), ci::input::SourceRoute) : nullptr;
}

// Called in pairs, 1 before the path messages and 0 after them. The early returns in ProcessOutput
// come before the opening call, so a pair is not left open.
void Bracket(uint32_t v) { Engine_Send0048(v); }

}  // namespace

tInsertModule::tInsertModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {}

// Sorts the controllers made by the base class into member pointers by parameter number. Which
// ones exist depends on the module's library, hence the pointer tests in the other methods.
void tInsertModule::CreateControllers() {
  tModule::CreateControllers();
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    const uint8_t p = c->ID.Parameter;
    switch (p) {
      case ci::insert::StemOrder: StemOrderControl = c; break;
      case ci::insert::MonoToStereo: MonoToStereoControl = c; break;
      case ci::insert::SendRoute: SendRouteControl = c; break;
      case ci::insert::ReturnRoute: ReturnRouteControl = c; break;
      case ci::insert::SendGain: SendGainControl = c; break;
      case ci::insert::ReturnGain: ReturnGainControl = c; break;
      case ci::insert::ReturnPhase: ReturnPhaseControl = c; break;
      case ci::insert::In: SwitchControl = c; break;
      case ci::insert::Position: PositionControl = c; break;
      default:
        if (p >= ci::insert::SendMeter && p < ci::insert::SendMeter + kMeters)
          SendMeters[size_t(p - ci::insert::SendMeter)] = c;
        if (p >= ci::insert::ReturnMeter && p < ci::insert::ReturnMeter + kMeters)
          ReturnMeters[size_t(p - ci::insert::ReturnMeter)] = c;
        break;
    }
  }
  // The values are written directly, which sends nothing. Previous and output values are set too,
  // because a refused position change falls back to PrevOutputValue.
  if (ID.Band == 0 && PositionControl) {
    PositionControl->Value = PositionControl->NextValue = kInsertAStartPosition;
    PositionControl->DBValue = PositionControl->NextDBValue = kInsertAStartPosition;
    PositionControl->PrevOutputValue = PositionControl->OutputValue = kInsertAStartPosition;
  }
}

int tInsertModule::StemOrder() const { return StemOrderControl ? IntOf(StemOrderControl) : 1; }

bool tInsertModule::BussOutput() const { return IsBussOutputGroup(ID.ChannelType); }

int tInsertModule::Positions() const { return LegsOf(ChannelOf(this)); }

// Routes are walked by position, but the engine is addressed by leg; the stem order and the
// channel's width decide which leg a position means.
int tInsertModule::StemLeg(int Position) const {
  return StemOrderLeg(StemOrder(), StereoModeOf(ChannelOf(this)), Position);
}

// The return route has an engine band of its own, insert band + 1: band 0 goes to 1 and band 1 to
// 2. Other parameters share the settings band. An empty header is left empty, so callers can test
// it with IsZero.
void tInsertModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  SetBand(Header, anID.Parameter == ci::insert::ReturnRoute ? ID.Band + 1 : kSettingsBand);
}

// Gives the header other modules use when this insert is their source. It starts from the return
// route's band and then swaps the parameter by position. NextValue is read, so a position still on
// its way already counts.
void tInsertModule::ResultSignalID(tEngineHeader& Header) const {
  tControlID id = ID;
  id.Parameter = ci::insert::ReturnRoute;
  GetEngineHeader(id, 0, Header);
  if (Header.IsZero()) return;
  Header.Parameter = PositionControl && PositionControl->NextValue != kPositionPostFade ? kTapSignal : kResultSignal;
}

// Packs channel, insert band, leg and module type. Channel 0x0102, band 1, leg 1 gives 0x01021100
// plus mtInsert in the low byte. Band and leg share the byte that RouteLeg reads whole, so
// RouteLeg would give 0x11 here, not 1.
int32_t tInsertModule::GetSourceRouteID(int Leg) const {
  const tChannel* ch = ChannelOf(this);
  const uint32_t id = ch ? ch->ID() : ID.IDhi();
  return int32_t(id << 16 | uint32_t(ID.Band & 0xF) << 12 | uint32_t(Leg & 0xF) << 8 | mtInsert);
}

// The gain is applied in the input sockets that feed the return, so a return from any other source
// sends nothing. Phase reversal travels as the sign: 0 dB with phase on is sent as -1.
void tInsertModule::SendReturnGain() {
  if (!ReturnGainControl || !ReturnRouteControl) return;
  const int32_t first = FloatBits(ReturnRouteControl->NextValue);
  if (!IsInputSocketRoute(first)) return;
  float gain = DBToGain(std::min(ReturnGainControl->NextValue, kMaxReturnGainDB));
  if (IsOn(ReturnPhaseControl)) gain = -gain;
  int32_t r = first;
  for (int s = 0; s < nSignals && r != 0; ++s, r = TheConsole ? TheConsole->FindNextSocketRoute(r) : 0) {
    const tChannel* socket = RouteChannel(r);
    if (!socket) continue;
    tEngineHeader h;
    socket->ResultSignalID(h);
    if (h.IsZero()) continue;
    h.Parameter = kSocketReturnGain;
    SendFloat(h, gain);
  }
}

// Counterpart of SendReturnGain for output sockets, taking the route and gain from OutputValue. It
// does nothing until a send is connected, which is why ProcessOutput calls it again after
// ConnectOutput.
void tInsertModule::SendSendGain() {
  if (!SendGainControl || !SendRouteControl) return;
  const int32_t first = FloatBits(SendRouteControl->OutputValue);
  if (!IsOutputSocketRoute(first)) return;
  const float gain = DBToGain(std::min(SendGainControl->OutputValue, kMaxSendGainDB));
  int32_t r = first;
  for (int s = 0; s < nSignals && r != 0; ++s, r = TheConsole ? TheConsole->FindNextSocketRoute(r) : 0) {
    const tChannel* socket = RouteChannel(r);
    if (!socket) continue;
    tEngineHeader h;
    socket->ResultSignalID(h);
    if (h.IsZero()) continue;
    h.Parameter = kSocketSendGain;
    SendFloat(h, gain);
  }
}

// Mirrors a socket setting shown on the insert to the sockets behind it. The insert's parameter
// number is used unchanged in the socket module, so the two numberings must stay equal. The route
// supplies the rest of the address: leg as band, bits 16-23 as channel number, bits 24-31 as
// channel type.
void tInsertModule::RemoteControl(tController* Control, int32_t FirstRoute, uint8_t SocketModule) {
  const bool recall = FromRecall(Control);
  int32_t r = FirstRoute;
  for (int s = 0; s < nSignals && r > 0; ++s, r = TheConsole ? TheConsole->FindNextSocketRoute(r) : 0) {
    if (!TheConsole) return;
    const tControlID target(Control->ID.Parameter, SocketModule, uint8_t(RouteLeg(r)), uint8_t(uint32_t(r) >> 16),
                            uint8_t(uint32_t(r) >> 24));
    tController* c = TheConsole->FindControllerID(target);
    // A socket that already has the value is left alone, so a repeated send causes no further
    // change there.
    if (!c || c->OutputValue == Control->OutputValue) continue;
    if (recall) {
      c->Changes |= chRecall;
      c->SetFromSnapshot(true, Control->OutputValue);
    } else {
      c->SetFromSurfaceNow(UpdateOption(Control), Control->OutputValue);
    }
  }
  Control->Changes &= uint16_t(~chLocalOnly);
}

void tInsertModule::ResendPath(bool PostFadeChanged) {
  tChannel* ch = ChannelOf(this);
  if (!ch) return;
  ch->SetChannelPath(mtInsert);
  if (PostFadeChanged) ch->ResendPostFadeModes();
}

void tInsertModule::ProcessOutput(tController* Control) {
  if (!Control || !Control->Lib || Control->Lib->DataType == dtMeter) return;
  const uint8_t p = Control->ID.Parameter;
  const bool recall = FromRecall(Control);
  const bool update = UpdateOption(Control);
  switch (p) {
    case ci::insert::ReturnRoute: {
      const int32_t previous = FloatBits(Control->PrevOutputValue);
      const int32_t route = FloatBits(Control->OutputValue);
      // An unchanged route is connected again without being dropped first, so a resend does not
      // remove this insert from the socket's users.
      if (previous > 0 && previous != route) DisconnectInput(previous);
      // Route 0 also passes through ConnectInput, which sends the engine an empty source. After a
      // refusal the stored route is set to 0 and sent again, because ConnectInput has already sent
      // legs for the refused one.
      if (route >= 0 && !ConnectInput(route) && route != 0) {
        ShowLocal(Control, 0);
        SendReturnRoute();
      }
      return;
    }
    case ci::insert::ReturnGain:
    case ci::insert::ReturnPhase: SendReturnGain(); return;
    case ci::insert::In:
      // With no return connected, an external change of the switch is put back to 0 and the
      // channel path is not resent.
      if ((Control->Changes & chExternal) && FloatBits(ReturnRouteControl ? ReturnRouteControl->OutputValue : 0) <= 0) {
        ShowLocal(Control, 0);
        return;
      }
      Bracket(1);
      ResendPath(IntOf(PositionControl) == kPositionPostFade);
      Bracket(0);
      return;
    case ci::insert::SendGain: SendSendGain(); return;
    case ci::insert::ListenSafe:
    case ci::insert::LineMic:
    case ci::insert::Phantom:
    case ci::insert::InputSRC:
    case ci::insert::AnalogGain:
    case ci::insert::InputPad:
      RemoteControl(Control, FloatBits(ReturnRouteControl ? ReturnRouteControl->OutputValue : 0), mtInputSocket);
      return;
    case ci::insert::OutputStLink:
    case ci::insert::OutputPad:
    case ci::insert::OutputSR:
      RemoteControl(Control, FloatBits(SendRouteControl ? SendRouteControl->OutputValue : 0), mtOutputSocket);
      return;
    case ci::insert::Position: {
      tChannel* ch = ChannelOf(this);
      const int position = IntOf(Control);
      const int previous = int(std::lround(Control->PrevOutputValue));
      // Two blocks may not share a position. Band ^ 1 finds the other insert (0 looks at 1, 1 at
      // 0), and the preamp's place is checked as well. A clash restores the previous position
      // before anything is sent.
      bool taken = false;
      if (ch) {
        if (const tModule* other = ch->FindModule(mtInsert, uint8_t(ID.Band ^ 1)))
          if (const tController* pos = other->FindController(uint8_t(ID.Band ^ 1), ci::insert::Position))
            taken = IntOf(pos) == position;
        if (const tModule* pre = ch->FindModule(mtVornePreAmp, 0))
          taken = taken || pre->VornePosition() == position;
      }
      if (taken) {
        ShowLocal(Control, float(previous));
        return;
      }
      const int32_t send = FloatBits(SendRouteControl ? SendRouteControl->OutputValue : 0);
      // The insert's route id is the same at every position, while the tap ResultSignalID reports
      // is not. The destination's route is therefore cleared and set again around the path change
      // instead of being overwritten with an equal value. A recall leaves the send as it is.
      const bool reroute = !recall && send > 0;
      if (reroute) DisconnectOutput(send, false, false, update);
      Bracket(1);
      // True only when the move crosses the post-fade position: 4 to 0 does, 4 to 3 does not.
      ResendPath((position == kPositionPostFade) != (previous == kPositionPostFade));
      if (reroute && ConnectOutput(send, false, false, update)) SendSendGain();
      const int32_t ret = FloatBits(ReturnRouteControl ? ReturnRouteControl->OutputValue : 0);
      if (ret > 0) {
        DisconnectInput(ret);
        ConnectInput(ret);
      }
      Bracket(0);
      return;
    }
    case ci::insert::SendRoute: {
      const int32_t previous = FloatBits(Control->PrevOutputValue);
      const int32_t route = FloatBits(Control->OutputValue);
      const bool flag = Control->Changes & chMultiCopy;
      // Unlike the return, an unchanged send route is dropped and taken anew. A negative route
      // only drops the previous one and ends as 0.
      if (previous > 0) DisconnectOutput(previous, recall, flag, update);
      if (route > 0 && ConnectOutput(route, recall, flag, update))
        SendSendGain();
      else if (route != 0)
        ShowLocal(Control, 0);
      return;
    }
    default: tModule::ProcessOutput(Control); return;
  }
}

// Writes this insert's route id into the source route of each destination it reaches and points
// the send meters there. The result tells only whether position 0 was accepted; refusals at later
// positions are not reported.
bool tInsertModule::ConnectOutput(int32_t aRoute, bool FromSnapshot, bool Flag, bool UpdateOptionActive) {
  (void)Flag;
  tChannel* ch = ChannelOf(this);
  if (!ch || !TheConsole) return false;
  const int legs = Positions();
  const int width = legs;
  bool accepted = false;
  int meter = 0;
  int32_t r = aRoute;
  for (int j = 0; j < legs && r > 0; ++j, r = TheConsole->FindNextSocketRoute(r)) {
    const int leg = StemLeg(j);
    if (j > 0 && BussOutput() && IntOf(MonoToStereoControl) != 0) {
      if (!FromSnapshot && !accepted)
        if (tChannel* legChannel = FindChannel(uint16_t(ch->DataRec.BussID + leg - 1)))
          if (tModule* m = legChannel->FindModule(mtInsert, ID.Band))
            if (tController* c = m->FindController(ID.Band, ci::Route)) {
              c->Changes |= chLocalOnly;
              c->SetFromSurfaceNow(UpdateOptionActive, BitsFloat(aRoute));
            }
      continue;
    }
    tChannel* socket = RouteChannel(r);
    if (!socket) continue;
    const bool named = RouteLeg(r) != 0;
    // Beyond the first position, a destination that is not mono is taken only if the route names a
    // leg other than 0.
    if (j > 0 && !(StereoModeOf(socket) == smMono || named)) continue;
    const int32_t source = GetSourceRouteID(j < width ? leg : 0);
    // The destination may refuse, so the value is read back after writing, and only an exact match
    // counts as taken.
    auto take = [&](tChannel* s, int32_t at) {
      tController* c = SocketRouteControl(s, RouteLeg(at));
      if (!c) return false;
      if (FromSnapshot) {
        c->Changes |= chRecall;
        c->SetFromSnapshot(true, BitsFloat(source));
      } else {
        c->Changes |= chLocalOnly;
        c->SetFromSurfaceNow(UpdateOptionActive, BitsFloat(source));
      }
      return FloatBits(c->OutputValue) == source;
    };
    const bool took = take(socket, r);
    // A mono channel with its mono-to-stereo control at 0 feeds the following socket from the same
    // signal. Whether that second socket accepts does not affect the result.
    if (StereoModeOf(ch) == smMono && IntOf(MonoToStereoControl) == 0)
      if (const int32_t second = TheConsole->FindNextSocketRoute(r); second > 0)
        if (tChannel* s2 = RouteChannel(second)) take(s2, second);
    if (j == 0) accepted = took;
    // The next free meter: the library has one per stereo leg slot.
    while (meter < kMeters && !SendMeters[size_t(meter)]) ++meter;
    if (meter < kMeters) {
      tEngineHeader h;
      socket->ResultSignalID(h);
      if (!h.IsZero()) {
        if (!IsOutputSocketGroup(ChannelTypeOf(socket->ID()))) h.Channel = uint16_t(h.Channel + RouteLeg(r));
        h.Parameter = kSocketMeter;
      }
      ReaddressMeter(SendMeters[size_t(meter)], h);
    }
    // Moves on even if the meter was left empty. With slots 0 and 2 present, the first leg uses 0
    // and the next skips to 2.
    ++meter;
  }
  return accepted;
}

void tInsertModule::DisconnectOutput(int32_t aRoute, bool FromSnapshot, bool Flag, bool UpdateOptionActive) {
  (void)Flag;
  tChannel* ch = ChannelOf(this);
  if (!ch || !TheConsole) return;
  int32_t r = aRoute;
  for (int j = 0; j < Positions() && r > 0; ++j, r = TheConsole->FindNextSocketRoute(r)) {
    const int leg = StemLeg(j);
    if (j > 0 && BussOutput() && IntOf(MonoToStereoControl) != 0) {
      if (!FromSnapshot)
        if (tChannel* legChannel = FindChannel(uint16_t(ch->DataRec.BussID + leg - 1)))
          if (tModule* m = legChannel->FindModule(mtInsert, ID.Band))
            if (tController* c = m->FindController(ID.Band, ci::Route)) {
              c->Changes |= chLocalOnly;
              c->SetFromSurfaceNow(UpdateOptionActive, BitsFloat(-aRoute));
            }
      continue;
    }
    tController* c = SocketRouteControl(RouteChannel(r), RouteLeg(r));
    if (!c) continue;
    const int32_t v = FloatBits(c->OutputValue);
    // Clears a socket only while it still names this insert, by this leg or by leg 0. A socket
    // that has since been given another source keeps it.
    if (v != GetSourceRouteID(leg) && v != GetSourceRouteID(0)) continue;
    if (FromSnapshot) {
      c->SetFromSnapshot(true, 0);
    } else {
      c->Changes |= chLocalOnly;
      c->SetFromSurfaceNow(UpdateOptionActive, 0);
    }
  }
  // The meters are released even when a socket was missing or had been taken by another source.
  for (tController* m : SendMeters)
    ReaddressMeter(m, tEngineHeader());
}

// Registers the insert with its sources, addresses the return meters and sends the routes. False
// means that the first source channel does not exist or that there is no channel or console.
bool tInsertModule::ConnectInput(int32_t aRoute) {
  tChannel* ch = ChannelOf(this);
  if (!ch || !TheConsole) return false;
  const bool copied = ReturnRouteControl && (ReturnRouteControl->Changes & (chRecall | chMultiCopy));
  bool exists = false;
  int meter = 0;
  int32_t r = aRoute;
  for (int j = 0; j < Positions() && r > 0; ++j, r = TheConsole->FindNextSocketRoute(r)) {
    // The further legs of a buss output belong to separate channels: leg 1 is channel BussID, leg
    // 2 the one after. They get their routes from here only on a recall or a multi-copy.
    if (j > 0 && BussOutput()) {
      if (copied)
        if (tChannel* legChannel = FindChannel(uint16_t(ch->DataRec.BussID + StemLeg(j) - 1)))
          if (tModule* m = legChannel->FindModule(mtInsert, ID.Band))
            if (tController* c = m->FindController(ID.Band, ci::insert::ReturnRoute)) c->SetFromSurfaceNow(false, BitsFloat(r));
      continue;
    }
    tChannel* source = RouteChannel(r);
    if (j == 0) exists = source != nullptr;
    if (!source) continue;
    // A socket knows the inserts that return from it, as its users.
    if (tInputSocketModule* socket = ReturnSocketOf(source))
      socket->SetSocketUse(this, true, ReturnRouteControl && (ReturnRouteControl->Changes & chRecall));
    if (StereoModeOf(ch) >= smStereo && copied && ChannelTypeOf(source->ID()) == cgGraphicEQs && source->Count() > 0)
      if (tController* gang = source->Module(0)->FindController(0, kGEQGang); gang && gang->OutputValue == 0) {
        gang->Changes |= chLocalOnly;
        gang->SetFromSurfaceNow(false, 1);
      }
    while (meter < kMeters && !ReturnMeters[size_t(meter)]) ++meter;
    if (meter < kMeters) {
      tEngineHeader h;
      source->ResultSignalID(h);
      if (!h.IsZero()) h.Channel = uint16_t(h.Channel + RouteLeg(r));
      ReaddressMeter(ReturnMeters[size_t(meter)], h);
    }
    ++meter;
  }
  SendReturnRoute();
  return exists;
}

// Clears the further legs of a buss output whatever caused the change, not just on a recall or
// multi-copy as when connecting.
void tInsertModule::DisconnectInput(int32_t aRoute) {
  tChannel* ch = ChannelOf(this);
  if (!ch || !TheConsole) return;
  int32_t r = aRoute;
  for (int j = 0; j < Positions() && r > 0; ++j, r = TheConsole->FindNextSocketRoute(r)) {
    if (j > 0 && BussOutput()) {
      if (tChannel* legChannel = FindChannel(uint16_t(ch->DataRec.BussID + StemLeg(j) - 1)))
        if (tModule* m = legChannel->FindModule(mtInsert, ID.Band))
          if (tController* c = m->FindController(ID.Band, ci::insert::ReturnRoute); c && c->OutputValue != 0) c->SetFromSurfaceNow(false, 0);
      continue;
    }
    tChannel* source = RouteChannel(r);
    if (tInputSocketModule* socket = ReturnSocketOf(source)) socket->SetSocketUse(this, false, false);
    if (source && ChannelTypeOf(source->ID()) == cgGraphicEQs && source->Count() > 0)
      if (tController* gang = source->Module(0)->FindController(0, kGEQGang); gang && gang->OutputValue != 0) {
        gang->Changes |= chLocalOnly;
        gang->SetFromSurfaceNow(false, 0);
      }
  }
  // Sends the route stored now, not aRoute. During a route change that is already the new one, and
  // ConnectInput sends it again afterwards.
  SendReturnRoute();
  for (tController* m : ReturnMeters)
    ReaddressMeter(m, tEngineHeader());
}

// A negative route counts as none. Positions without a source still send an empty header, so a leg
// left from a wider source is cleared in the engine. A buss output sends its first position only.
void tInsertModule::SendReturnRoute() {
  if (!ReturnRouteControl) return;
  int32_t r = std::max(FloatBits(ReturnRouteControl->OutputValue), 0);
  const int positions = BussOutput() ? 1 : nSignals;
  for (int j = 0; j < positions; ++j) {
    tEngineHeader source;
    if (const tChannel* socket = RouteChannel(r)) {
      socket->ResultSignalID(source);
      if (!source.IsZero()) source.Channel = uint16_t(source.Channel + RouteLeg(r));
    }
    tEngineHeader target;
    GetEngineHeader(ReturnRouteControl->ID, StemLeg(j), target);
    if (!target.IsZero()) SendHeaderAsData(target, source);
    if (r > 0 && TheConsole) r = TheConsole->FindNextSocketRoute(r);
  }
  // The gain belongs to the socket, so a newly connected one has to be given it.
  SendReturnGain();
}

void tInsertModule::ResendControllers() {
  const tChannel* ch = ChannelOf(this);
  // Corrected before the base class resends, so the fitted value goes out: a mono channel allows
  // at most 1, a stereo or wider one always has 2.
  if (MonoToStereoControl) {
    const int v = IntOf(MonoToStereoControl);
    if (StereoModeOf(ch) == smMono && v > 1) ShowLocal(MonoToStereoControl, 1);
    if (StereoModeOf(ch) >= smStereo && v != 2) ShowLocal(MonoToStereoControl, 2);
  }
  tModule::ResendControllers();
  // The send gain goes to the sockets separately; the return gain needs no call here because
  // SendReturnRoute ends with it.
  SendSendGain();
  SendReturnRoute();
}
