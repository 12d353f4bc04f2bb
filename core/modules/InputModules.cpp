/*
 * Carries input routes, trims, phase, width and tube settings from the console's model to the
 * engine. ConnectInput and DisconnectInput keep the books (socket use, the source's output list,
 * the stored route), while SendInputRoute only sends engine messages, so a resend can repeat it
 * alone. On mono and stereo inputs the input module routes two bands per signal and lets their
 * trims choose or mix the sources, so phase, balance and width changes all end in SendInputTrims.
 * The tube count and the group join set are shared by all modules through InputModuleGlobals.
 */
#include "core/modules/InputModules.h"

#include "core/modules/ControlRoomModule.h"
#include "core/modules/SocketModules.h"

#include <algorithm>
#include <cmath>

#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SendModules.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"
#include "core/model/MeterLists.h"
#include "core/model/RackTable.h"

using namespace modsupport;
namespace par = ci::input;

tInputModuleGlobals InputModuleGlobals;

// Gives the share of the opposite side that StereoTrimMatrix mixes into each leg. A width of -1
// gives 0.5, so both legs carry half of each side, which is mono; a width of 0.5 gives -0.5, so
// each leg carries 1.5 of its own side minus half of the other, which is wider.
float WidthCoefficientOf(float Width) {
  if (Width == 0) return 0;  // never a negative zero in the gains
  return Width > 0 ? -Width : -Width / 2;
}

namespace {

// A route holds the channel ID in its upper 16 bits, with the group in the top byte and the socket
// below it. The lower 16 bits stay 0 here, which names the plain source without a tap or leg.
constexpr int32_t RouteOfSocket(uint8_t Group, uint8_t Socket) { return int32_t(ChannelIDOf(Group, Socket)) << 16; }
// Rack sockets start at the local rack's socket group.
constexpr int32_t kFirstRackSocketRoute = RouteOfSocket(cgRackInputs, 0);
// The internal ident sources.
constexpr int32_t kIdentNoise = RouteOfSocket(cgInternalSources, 4);
constexpr int32_t kIdentTone = RouteOfSocket(cgInternalSources, 2);
constexpr int32_t kIdentLFETone = RouteOfSocket(cgInternalSources, 7);
// The talkback input's engine channel, and the engine signal of the
// talkback microphone its band-1 input takes.
constexpr uint16_t kTalkbackEngineChannel = 256;
constexpr uint8_t kTalkbackMicModule = 21;
// Socket types whose trim is held to +-40 dB.
constexpr uint8_t kFortyDBSocketTypes[] = {3, 4, 5, 6, 7, 8, 10, 12, 14, 23, 25, 26, 27, 28, 31, 32, 33, 36, 37, 38, 39, 82, 83};
// Warmth sets the tube to these.
constexpr float kWarmthDrive = 10.5f;
constexpr float kWarmthBias = 4.0f;

bool IsEffectInputGroup(uint8_t g) { return g == cgFX || g == cgGraphicEQs || g == cgFennikRack; }

uint16_t ControlOptionFlags(const tController* c) { return c ? c->Changes : 0; }

// A zero destination is dropped, but a zero source is still sent: that is how an unrouted input
// reaches the engine.
void SendRouteMessage(const tEngineHeader& Dest, const tEngineHeader& Source) {
  if (Dest.IsZero()) return;
  uint8_t bytes[8];
  HeaderBytes(Source, bytes);
  Engine_SendHeaderData(Dest, bytes);
}

bool HasOutputEntry(const tChannel* c, int32_t Entry) {
  const auto& list = c->DataRec.OutputSockets;
  if (!list) return false;
  for (int32_t i = 0; i < list->Count(); ++i)
    if ((uint32_t(list->Integers(i)) >> 16) == (uint32_t(Entry) >> 16)) return true;
  return false;
}

void RemoveOutputEntry(tChannel* c, int32_t Entry) {
  auto& list = c->DataRec.OutputSockets;
  if (!list) return;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (list->Integers(i) == Entry) {
      list->Delete(i);
      return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// tGenericInputModule

void tGenericInputModule::CreateControllers() {
  tModule::CreateControllers();
  StemOrderControl = FindController(0, par::StemOrder);
  SourceRouteControl = FindController(0, par::SourceRoute);
  AltSourceRouteControl = FindController(1, par::SourceRoute);
}

tChannel* tGenericInputModule::OwnChannel() const { return AsChannel(Parent); }

int tGenericInputModule::StemOrderValue() const {
  return StemOrderControl ? int(std::lround(StemOrderControl->OutputValue)) : 1;
}

// An effect channel routes its input once however many signals it has; the other channel types
// route one leg per signal.
int tGenericInputModule::RouteLegs() const { return ID.ChannelType == cgFX ? 1 : nSignals; }

// Leaves Header zero when the route is empty or its channel does not exist, and callers send that
// on as "no source". Otherwise it takes the tapped module's signal or the channel's output, and
// moves on by the route's leg when the source is wider than mono.
void tGenericInputModule::RouteSourceHeader(const tConsoleList* From, int32_t aRoute, tEngineHeader& Header) {
  Header = tEngineHeader();
  if (aRoute <= 0) return;
  tChannel* src = ChannelAt(From, RouteChannelID(aRoute));
  if (!src) return;
  if (RouteTapModule(aRoute) != 0)
    src->ModuleResultSignalID(RouteTapModule(aRoute), uint8_t(RouteTapBand(aRoute)), Header);
  else
    src->OutputSignalID(Header);
  // A stereo mode of 0 counts as 1, so a source without a mode gets no leg offset.
  if (Header.IsZero() || StereoModeSignals(src->StereoMode() ? src->StereoMode() : 1) <= 1) return;
  // The talkback input's fader carries one signal whatever its source's
  // width.
  if (TalkbackInputChannel && TalkbackInputChannel->FaderModule) {
    tEngineHeader tb;
    TalkbackInputChannel->FaderModule->ResultSignalID(tb);
    if (tb == Header) return;
  }
  Header.Channel = uint16_t(Header.Channel + RouteLeg(aRoute));
}

// Sends one message per leg and steps the route on after each. A route of 0 never steps, so every
// leg gets a zero source and the whole input is cleared.
void tGenericInputModule::SendInputRoute(int32_t aRoute, bool Alt) {
  int32_t r = aRoute;
  const tControlID dest(0, ID.Module, uint8_t(Alt ? 1 : 0), ID.Channel, ID.ChannelType);
  for (int i = 0; i < RouteLegs(); ++i) {
    tEngineHeader d, s;
    GetEngineHeader(dest, i, d);
    RouteSourceHeader(this, r, s);
    SendRouteMessage(d, s);
    if (r > 0 && ChannelAt(this, RouteChannelID(r))) r = NextRoute(r);
  }
}

// Claims each leg's socket, stores the route and sends it. The answer comes from the first leg
// alone: if its channel is missing or its socket refuses, 0 is stored and sent, and the caller
// must set its control back.
bool tGenericInputModule::ConnectInput(int32_t aRoute, bool Alt) {
  tChannel* self = OwnChannel();
  const uint8_t selfType = uint8_t(ID.ChannelType);
  bool answer = false;
  int32_t stored = aRoute;
  int32_t r = aRoute;
  for (int i = 0; i < RouteLegs(); ++i) {
    tChannel* src = r > 0 ? ChannelAt(this, RouteChannelID(r)) : nullptr;
    bool ok = src != nullptr;
    if (src && IsInputSocketGroup(TypeOf(src)))
      if (tInputSocketModule* socket = InputSocketOf(src))
        ok = socket->SetSocketUse(this, true, ControlOptionFlags(SourceRouteControl) & chRecall);
    if (i == 0) {
      answer = ok;
      if (!ok) stored = 0;
    }
    if (src && self && TypeOf(src) < cgInternalSources && (uint32_t(r) & 0xFFFF) == 0 && IsEffectInputGroup(selfType)) {
      const int32_t entry = int32_t(uint32_t(self->ID()) << 16 | uint32_t(Alt ? 1 : 0) << 8);
      if (!HasOutputEntry(src, entry)) src->DataRec.OutputSockets->AddInteger(entry);
    }
    if (r > 0) r = NextRoute(r);
  }
  if (self) {
    (Alt ? self->DataRec.AltInputRoute : self->DataRec.InputRoute) = stored;
  }
  SendInputRoute(stored, Alt);

  // Merge routes of multi-width busses go to the buss legs.
  const uint8_t g = selfType;
  // A recall or a multi copy is not passed on to the legs from here; only other changes to the
  // merge route fan out.
  if (Alt && self && IsBussOutputGroup(g) && AltSourceRouteControl &&
      !(AltSourceRouteControl->Changes & (chRecall | chMultiCopy))) {
    const int width = StereoModeSignals(self->StereoMode() ? self->StereoMode() : 1);
    const bool option = AltSourceRouteControl->Changes & chUpdateCues;
    int32_t kRoute = stored;
    for (int k = 1; k < width; ++k) {
      kRoute = NextRoute(kRoute);
      // Legs count from 1, so leg 1 is the channel with BussID itself and leg 3 is BussID + 2. The
      // route has already stepped on by this point, so a skipped leg still uses up its source
      // signal.
      const int leg = StemOrderLeg(StemOrderValue(), width, k);
      if (leg < 1) continue;
      if (tChannel* legCh = ChannelAt(this, uint16_t(self->DataRec.BussID + leg - 1)))
        if (tController* c = legCh->FindController(AltSourceRouteControl->ID))
          c->SetFromSurfaceNow(option, RouteValue(kRoute));
    }
  }

  // The channel takes the name of the socket it is routed from.
  const tController* route = Alt ? AltSourceRouteControl : SourceRouteControl;
  if (self && (IsInputChannelType(g) || g == cgMatrixInputs) && !(ControlOptionFlags(route) & chRecall) &&
      !(IsInputChannelType(g) && IsInputChannelType(TypeOfID(RouteChannelID(aRoute))))) {
    // A title the operator chose is kept: the socket's name goes in only over an empty title or
    // the plain default. Recalls and routes from another input channel leave the title alone.
    const std::string name = RouteSocketName(this, aRoute);
    if (!name.empty() && (self->Title().empty() || self->Title() == PlainDefaultName(self)))
      self->SetChannelName(name, false, true, false);
  }
  return answer;
}

// Releases the sockets and takes this channel out of the sources' output lists, but sends nothing
// to the engine. The caller has to follow it with a new connection or with SendInputRoute(0), or
// the engine would go on using the old source.
void tGenericInputModule::DisconnectInput(int32_t aRoute, bool Alt) {
  tChannel* self = OwnChannel();
  const uint8_t g = uint8_t(ID.ChannelType);
  int32_t r = aRoute;
  for (int i = 0; i < RouteLegs(); ++i) {
    tChannel* src = r > 0 ? ChannelAt(this, RouteChannelID(r)) : nullptr;
    if (src && IsInputSocketGroup(TypeOf(src)))
      if (tInputSocketModule* socket = InputSocketOf(src)) socket->SetSocketUse(this, false, false);
    if (src && self && TypeOf(src) < cgInternalSources && (uint32_t(r) & 0xFFFF) == 0)
      RemoveOutputEntry(src, int32_t(uint32_t(self->ID()) << 16 | uint32_t(Alt ? 1 : 0) << 8));
    if (r > 0) r = NextRoute(r);
  }
  if (self) {
    int32_t& in = Alt ? self->DataRec.AltInputRoute : self->DataRec.InputRoute;
    // Cleared only while it still names the route being dropped, so a different route stored in
    // the meantime survives.
    if (in == aRoute) in = 0;
  }
  if (Alt && self && IsBussOutputGroup(g) && AltSourceRouteControl &&
      !(AltSourceRouteControl->Changes & (chRecall | chMultiCopy))) {
    const int width = StereoModeSignals(self->StereoMode() ? self->StereoMode() : 1);
    for (int k = 1; k < width; ++k)
      if (tChannel* legCh = ChannelAt(this, uint16_t(self->DataRec.BussID + k - 1)))
        if (tController* c = legCh->FindController(AltSourceRouteControl->ID)) c->SetFromSurfaceNow(false, 0);
  }
  const tController* route = Alt ? AltSourceRouteControl : SourceRouteControl;
  if (self && (IsInputChannelType(g) || g == cgMatrixInputs) && !(ControlOptionFlags(route) & chRecall)) {
    const std::string name = RouteSocketName(this, aRoute);
    // Undoes the naming done in ConnectInput, and only if the title is still exactly the socket's
    // name.
    if (!name.empty() && self->Title() == name) self->SetChannelName(PlainDefaultName(self), false, true, false);
  }
}

void tGenericInputModule::ProcessOutput(tController* Control) {
  if (Control->ID.Parameter != par::SourceRoute) {
    tModule::ProcessOutput(Control);
    return;
  }
  const bool alt = Control->ID.Band == 1;
  const int32_t previous = RouteOf(Control->PrevOutputValue);
  const int32_t route = RouteOf(Control->OutputValue);
  // The old route must go first. When the same route is processed again, previous and new are
  // equal, and disconnecting last would release the socket and clear the stored route that had
  // just been set.
  if (previous > 0) DisconnectInput(previous, alt);
  if (route != 0) {
    // A refused route was already stored and sent as 0, so the control has to show 0 too.
    if (!ConnectInput(route, alt)) LocalUpdate(Control, 0);
  } else {
    SendInputRoute(0, alt);
  }
}

// Sends only the normal route; the alternate one is left to the input module, which knows whether
// the band is in use.
void tGenericInputModule::ResendControllers() {
  tModule::ResendControllers();
  if (SourceRouteControl) SendInputRoute(RouteOf(SourceRouteControl->OutputValue), false);
}

// The engine's value is inverted: 0 is sent for a side that is on and 1 for a side that is off.
// Modules with fewer than two signals have no pair to switch and are left alone.
void tGenericInputModule::ToggleOscStereoID(bool LeftOn, bool RightOn) {
  if (nSignals < 2) return;
  tEngineHeader h;
  const tControlID id(61, ID.Module, 0, ID.Channel, ID.ChannelType);
  GetEngineHeader(id, 0, h);
  if (h.IsZero()) return;
  Engine_SendIDValue(h, LeftOn ? 0 : 1);
  GetEngineHeader(id, 1, h);
  Engine_SendIDValue(h, RightOn ? 0 : 1);
}

void tGenericInputModule::ToggleOscSurroundID(bool IsOn) {
  tEngineHeader h;
  GetEngineHeader(tControlID(61, ID.Module, 0, ID.Channel, ID.ChannelType), 0, h);
  if (!h.IsZero()) Engine_SendIDValue(h, IsOn ? 0 : 1);
}

// Gives the number of the ident bit to follow, 0 to 3, or 255 for none. The main channel's mode
// counts, so a buss leg follows its buss. With bits 0x0A set, a mode above 2 gives 3, because bits
// 2 and 3 go first there, while stereo gives 1, the lowest bit set.
uint8_t tGenericInputModule::GetPreferredIdent() const {
  const tChannel* self = OwnChannel();
  if (!self) return 255;
  const tChannel* main = self->MainChannel();
  const int mode = main ? main->StereoMode() : self->StereoMode();
  const uint8_t bits = ConsoleRec.OscStereoID;
  if (mode > 2 && (bits & 0x0C)) return (bits & 0x04) ? 2 : 3;
  if (mode < 2) return 255;
  for (uint8_t b = 0; b < 4; ++b)
    if (bits & (1u << b)) return b;
  return 255;
}

// Noise goes before any ident choice. Otherwise the tone is the default, and the LFE tone is used
// for ident 2, or for ident 3 on one leg only.
int32_t tGenericInputModule::GetSurroundIDOsc(bool Noise) const {
  if (Noise) return kIdentNoise;
  const uint8_t preferred = GetPreferredIdent();
  if (preferred == 2) return kIdentLFETone;
  if (preferred == 3) {
    const tChannel* self = OwnChannel();
    const tChannel* main = self ? self->MainChannel() : nullptr;
    // In a 5.1 buss this picks the leg whose ID is BussID + 4; the main channel and the other legs
    // keep the ordinary tone.
    if (self && main && main != self && TypeOf(self) == cgBussLegs && main->StereoMode() == sm51 &&
        self->ID() == main->DataRec.BussID + 4)
      return kIdentLFETone;
    return kIdentTone;
  }
  if (preferred <= 1 || preferred == 255) return kIdentTone;
  return 0;
}

// ---------------------------------------------------------------------------
// tInputModule

tInputModule::~tInputModule() {
  // The count outlives the module, so a module that goes while its tube is counted has to give its
  // share back.
  if (TubeCounted) --InputModuleGlobals.TubeCount;
}

void tInputModule::CreateControllers() {
  tGenericInputModule::CreateControllers();
  TrimControl = FindController(0, par::Trim);
  PhaseControl = FindController(0, par::Phase);
  GainTrackControl = FindController(0, par::GainTrack);
  AltInputControl = FindController(0, par::AltInput);
  // Band 1 of the trim has two roles: an alternate input trim on an input module, an alternate
  // level on the others. Only one of the two pointers is looked up, so users of either must allow
  // for null.
  if (ID.Module == mtInput)
    AltTrimControl = FindController(1, par::Trim);
  else
    AltLevelControl = FindController(1, par::Trim);
  TubeSwitchControl = FindController(0, par::TubeOn);
  TubeDriveControl = FindController(0, par::TubeDrive);
  TubeBiasControl = FindController(0, par::TubeBias);
  TubeWarmthControl = FindController(0, par::Warmth);
  TubeWarmthTallyControl = FindController(0, par::TubeTally);
  BalanceControl = FindController(0, par::Balance);
  BalancePosControl = FindController(0, par::BalancePos);
  WidthControl = FindController(0, par::Width);
  WidthPosControl = FindController(0, par::WidthPos);
  LRSwopControl = FindController(0, par::LRSwap);
  MSDecodeControl = FindController(0, par::MSDecode);
  LeftToBothControl = FindController(0, par::LeftToBoth);
  RightToBothControl = FindController(0, par::RightToBoth);
  SurroundIdentControl = FindController(0, par::SurroundIdent);
  InputTypeTallyControl = FindController(0, par::InputType);
  JoinActiveControl = FindController(0, par::JoinActive);
  for (uint8_t b = 0; b < 2; ++b) {
    LineMicControls[b] = FindController(b, par::LineMic);
    ListenSafeControls[b] = FindController(b, par::ListenSafe);
  }
  for (uint8_t k = 0; k < RackMeters.size(); ++k) RackMeters[k] = FindController(0, uint8_t(par::FirstRackMeter + k));
}

bool tInputModule::IsStereoInput() const {
  const tChannel* self = OwnChannel();
  const uint8_t g = uint8_t(ID.ChannelType);
  return self && self->StereoMode() == smStereo && (IsInputChannelType(g) || g == cgTalkbackInput);
}

void tInputModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  const uint8_t g = uint8_t(ID.ChannelType);
  if (g == cgTalkbackInput && (anID.Parameter == par::SourceRoute || anID.Parameter == par::Trim)) {
    // Route and trim of the talkback input live on a fixed engine channel. The mask clears the
    // upper four bits of Band and keeps the band number.
    Header.Channel = kTalkbackEngineChannel;
    Header.Band &= 0x0FFF;
  }
  if (g == cgMatrixInputs) Header.Module = EngineModuleOfType(mtMatrixSend);
  // Warmth goes as the tube switch, and the tube's bias, drive and switch
  // sit at 26 to 28 in the engine's input block; a trim that gain tracking
  // corrected goes as 29.
  if (Header.Parameter == par::Warmth) Header.Parameter = par::TubeOn;
  // Must come after the Warmth line: Warmth has just become TubeOn, so it takes the same shift by
  // 9 and lands on the tube switch.
  if (Header.Parameter >= par::TubeBias && Header.Parameter <= par::TubeOn)
    Header.Parameter = uint8_t(Header.Parameter + 9);
  if (anID.Parameter == par::Trim && TrimControl && (TrimControl->Changes & chDriven)) Header.Parameter = 29;
}

// Calls the base version on purpose, since the parameter changes in this class's GetEngineHeader
// do not apply to a result signal. The mask drops the band number and keeps the upper four bits.
void tInputModule::ResultSignalID(tEngineHeader& Header) const {
  tModule::GetEngineHeader(ID, 0, Header);
  Header.Band &= 0xF000;
  if (!Header.IsZero()) Header.Parameter = engineid::ResultSignal;
}

bool tInputModule::ProcessingActive() { return IsOn(TubeSwitchControl) || IsOn(TubeWarmthControl); }

bool tInputModule::ConnectInput(int32_t aRoute, bool Alt) {
  // A stereo input has no alternate source, because its band 1 carries the second leg of the
  // normal one.
  if (Alt && IsStereoInput()) return false;
  const bool taken = tGenericInputModule::ConnectInput(aRoute, Alt);
  // The meters move only if the band being routed is the one in use. A refused route clears them.
  if (MetersFollow(Alt)) ConnectMeters(taken ? aRoute : 0);
  return taken;
}

void tInputModule::DisconnectInput(int32_t aRoute, bool Alt) {
  if (Alt && IsStereoInput()) return;
  tGenericInputModule::DisconnectInput(aRoute, Alt);
  if (MetersFollow(Alt)) ConnectMeters(0);
}

bool tInputModule::MetersFollow(bool Alt) const {
  const uint8_t g = uint8_t(ID.ChannelType);
  return AltInputControl && std::lround(AltInputControl->OutputValue) == (Alt ? 1 : 0) &&
         (IsInputChannelType(g) || g == cgTalkbackInput);
}

// Points rack meter 0 at the first source leg and rack meter 4 at the second. A route of 0 or a
// missing source gives an empty address, which takes the meter off its old signal.
void tInputModule::ConnectMeters(int32_t aRoute) {
  const uint8_t g = uint8_t(ID.ChannelType);
  if (!(IsInputChannelType(g) || g == cgTalkbackInput) || !RackMeters[0]) return;
  auto address = [this](int32_t r) {
    tEngineHeader h;
    tChannel* src = r > 0 ? ChannelAt(this, RouteChannelID(r)) : nullptr;
    if (!src) return h;
    src->ResultSignalID(h);
    if (h.IsZero()) return h;
    h.Parameter = engineid::ResultSignal;
    if (TypeOf(src) == cgFX && RouteLeg(r) != 0) ++h.Channel;
    return h;
  };
  DMAList.ChangeMeter(RackMeters[0], address(aRoute));
  if (nSignals > 1 && RackMeters[4]) DMAList.ChangeMeter(RackMeters[4], address(aRoute > 0 ? NextRoute(aRoute) : 0));
}

// A plain route on a stereo input makes four messages: both legs get the first source on band 0
// and the second on band 1. These are the same two bands StereoTrimMatrix works out gains for, so
// swap, decode and width need no new routing.
void tInputModule::SendInputRoute(int32_t aRoute, bool Alt) {
  if (!Alt && IsStereoInput() && ID.ChannelType != cgTalkbackInput) {
    // Each leg of a stereo input takes both source legs; the trims mix them.
    const int32_t second = aRoute > 0 ? NextRoute(aRoute) : 0;
    tEngineHeader first, next;
    RouteSourceHeader(this, aRoute, first);
    RouteSourceHeader(this, second, next);
    for (int leg = 0; leg < 2; ++leg)
      for (uint8_t band = 0; band < 2; ++band) {
        tEngineHeader d;
        GetEngineHeader(tControlID(0, ID.Module, band, ID.Channel, ID.ChannelType), leg, d);
        if (d.Module == 0) continue;
        SendRouteMessage(d, band == 0 ? first : next);
      }
    return;
  }
  int32_t route = aRoute;
  const uint8_t g = uint8_t(ID.ChannelType);
  // While the ident is on, a buss's alternate input is held on the ident source, whatever route
  // the caller passes; a value above 1 asks for noise.
  if (Alt && (IsBussGroup(g) || g == cgMatrixOutputs) && SurroundIdentControl && SurroundIdentControl->NextValue != 0)
    route = GetSurroundIDOsc(SurroundIdentControl->NextValue > 1);
  tGenericInputModule::SendInputRoute(route, Alt);
}

// Gives the gains as M[leg][band], where band 0 is the first source and band 1 the second. Modules
// other than the input module use band 0 alone.
std::array<std::array<float, 2>, 2> tInputModule::StereoTrimMatrix() const {
  const float g = DBToGain(std::min(OutputOf(TrimControl), 60.0f));
  const float balance = OutputOf(BalanceControl);
  // Balance only turns down the side it moves away from: 0.25 leaves the right gain whole and
  // takes the left to 0.75 of it.
  float gL = balance > 0 ? g * (1 - balance) : g;
  float gR = balance < 0 ? g * (balance + 1) : g;
  // Phase 1 inverts both sides, 2 the left and 3 the right.
  const long phase = std::lround(OutputOf(PhaseControl));
  if (phase == 1 || phase == 2) gL = -gL;
  if (phase == 1 || phase == 3) gR = -gR;
  std::array<std::array<float, 2>, 2> M{};
  if (ID.Module != mtInput) {
    M[0] = {gL, 0};
    M[1] = {gR, 0};
    return M;
  }
  // The swap is done by choosing which band counts as the first source; a is that band and b the
  // other, so all the cases below work swapped or not.
  const size_t a = std::lround(OutputOf(LRSwopControl)) != 0 ? 1 : 0;
  const size_t b = 1 - a;
  const bool ms = IsOn(MSDecodeControl), lBoth = IsOn(LeftToBothControl), rBoth = IsOn(RightToBothControl);
  // Band a is the middle signal and band b the side signal: the left leg gets M + S and the right
  // leg M - S. "Left to both" gives both legs M + S, "right to both" gives both M - S, and with
  // the two together the side cancels and both carry M alone.
  if (ms) {
    M[0][a] = M[1][a] = gL;
    if (lBoth) {
      M[0][b] = M[1][b] = rBoth ? 0 : gR;
    } else {
      M[0][b] = rBoth ? -gR : gR;
      M[1][b] = -gR;
    }
  } else if (lBoth && rBoth) {
    M[0][a] = M[1][a] = gL;
    M[0][b] = M[1][b] = gR;
  } else if (lBoth) {
    M[0][a] = M[1][a] = gL;
    M[0][b] = M[1][b] = 0;
  } else if (rBoth) {
    M[0][a] = M[1][a] = 0;
    M[0][b] = M[1][b] = gR;
  } else {
    // Width counts only in this plain case; decoding and the "to both" switches leave it out.
    const float W = WidthCoefficient;
    M[0][a] = (1 - W) * gL;
    M[0][b] = W * gR;
    M[1][a] = W * gL;
    M[1][b] = (1 - W) * gR;
  }
  // A muted product of a negative gain is a plain 0 on the wire.
  for (auto& leg : M)
    for (float& v : leg) v += 0.0f;
  return M;
}

// Works out the trims afresh from the controls each time, so it can be called after any change and
// in any order. It needs a trim control and a parent channel, and otherwise sends nothing.
void tInputModule::SendInputTrims() {
  if (!TrimControl) return;
  const tChannel* self = OwnChannel();
  if (!self) return;
  auto send = [&](int leg, uint8_t band, float gain) {
    tEngineHeader h;
    GetEngineHeader(TrimControl->ID, leg, h);
    // A zero header means this leg has no engine address; the false answer ends the loop over the
    // legs.
    if (h.IsZero()) return false;
    h.Band = uint16_t((h.Band & 0xF000) | band);
    Engine_SendIDValueIfSet(h, FloatWord(gain));
    return true;
  };
  if (nSignals == 2) {
    const auto M = StereoTrimMatrix();
    for (int leg = 0; leg < 2; ++leg) {
      if (!send(leg, 0, M[size_t(leg)][0])) break;
      send(leg, 1, M[size_t(leg)][1]);
    }
    return;
  }
  const uint8_t g = uint8_t(ID.ChannelType);
  float gain = DBToGain(std::min(OutputOf(TrimControl), 60.0f));
  const long phase = std::lround(OutputOf(PhaseControl));
  bool negate;
  // One signal stands for one side of a stereo pair here. The buss output is the left side and
  // inverts on phase 1 or 2, its leg is the right side and inverts on 1 or 3, which matches the
  // stereo matrix. Elsewhere any phase setting inverts.
  if (IsBussOutputGroup(g) && self->StereoMode() == smStereo) {
    negate = phase == 1 || phase == 2;
  } else if (g == cgBussLegs) {
    const tChannel* main = self->MainChannel();
    negate = (main && main->StereoMode() == smStereo) ? (phase == 1 || phase == 3) : phase != 0;
  } else {
    negate = phase != 0;
  }
  if (negate) gain = -gain;
  const bool monoInput = self->StereoMode() <= smMono && (IsInputChannelType(g) || g == cgTalkbackInput);
  for (int leg = 0; leg < nSignals; ++leg) {
    float band0 = gain, band1 = 0;
    bool twoBands = false;
    if (monoInput) {
      twoBands = true;
      const bool altOn = IsOn(AltInputControl);
      // A mono input keeps both sources routed and silences the one not in use, so switching to
      // the alternate input needs only new gains.
      band0 = altOn ? 0 : gain;
      if (altOn) {
        if (AltTrimControl) {
          band1 = DBToGain(std::min(AltTrimControl->OutputValue, 60.0f));
          if (phase != 0) band1 = -band1;
        } else {
          band1 = gain;
        }
      }
    } else if (ID.Module == mtBussTrim) {
      twoBands = true;
      const bool ident = IsOn(SurroundIdentControl);
      // With the ident on, the normal signal is muted and the ident, which is routed to band 1,
      // takes the main trim. With it off, band 1 adds the alternate input at its level plus the
      // trim: -10 dB and 5 dB give -5 dB, and the sum stops at 30 dB.
      band0 = ident ? 0 : gain;
      if (ident)
        band1 = gain;
      else if (!AltInputControl || IsOn(AltInputControl))
        band1 = DBToGain(std::min(OutputOf(AltLevelControl) + OutputOf(TrimControl), 30.0f));
    }
    if (!send(leg, 0, band0)) break;
    if (twoBands) send(leg, 1, band1);
  }
}

// Holds the trim of the input in use to -20 to 60 dB, or to -40 to 40 dB when the socket it is
// routed from is of a listed type. It depends on the stored route, so it has to run again after a
// route change.
void tInputModule::LimitTrim() {
  const uint8_t g = uint8_t(ID.ChannelType);
  const tChannel* self = OwnChannel();
  const bool alt = IsOn(AltInputControl) && ID.Module == mtInput;
  tController* trim = alt && AltTrimControl ? AltTrimControl : TrimControl;
  if (!trim || !self) return;
  float lo = -20, hi = 60;
  if (IsInputChannelType(g) || g == cgTalkbackInput || g == cgMatrixInputs) {
    const int32_t route = alt ? self->DataRec.AltInputRoute : self->DataRec.InputRoute;
    if (route > 0) {
      const int type = SocketType(RouteChannelID(route));
      if (std::find(std::begin(kFortyDBSocketTypes), std::end(kFortyDBSocketTypes), type) !=
          std::end(kFortyDBSocketTypes)) {
        lo = -40;
        hi = 40;
      }
    }
  }
  trim->RangeCheck(lo, hi);
}

void tInputModule::CountTube(bool On) {
  // Calls that do not change the state are ignored, so a resend of a switched-on tube is not
  // counted twice. Buss legs are left out of the count.
  if (ID.ChannelType == cgBussLegs || On == TubeCounted) return;
  TubeCounted = On;
  InputModuleGlobals.TubeCount += On ? 1 : -1;
}

// The tally is 1 for the tube and 2 for warmth, added together; 0 means neither is on.
void tInputModule::SetTubeTally() {
  if (TubeWarmthTallyControl)
    LocalUpdate(TubeWarmthTallyControl, float((IsOn(TubeSwitchControl) ? 1 : 0) + (IsOn(TubeWarmthControl) ? 2 : 0)));
}

void tInputModule::ConnectSurroundIdent() {
  if (!SurroundIdentControl) return;
  if (SurroundIdentControl->OutputValue != 0) {
    // The ident goes in through the alternate band, so the trims must follow: they open band 1 and
    // mute band 0.
    SendInputRoute(GetSurroundIDOsc(SurroundIdentControl->OutputValue > 1), true);
    SendInputTrims();
    ToggleOscSurroundID(true);
  } else {
    ToggleOscSurroundID(true);
    // Brings back the normal route and trims. ResendControllers calls this method again only while
    // the ident is on, so the two do not loop.
    ResendControllers();
  }
}

bool tInputModule::IsListenSafe() const {
  // A buss trim keeps its listen safe on band 1; an input module uses the band of the input in
  // use.
  const size_t band = ID.Module == mtBussTrim ? 1 : (IsOn(AltInputControl) ? 1 : 0);
  return IsOn(ListenSafeControls[band]);
}

void tInputModule::ActivateJoinGroup() {
  auto& set = InputModuleGlobals.JoinLeaveSet;
  // Must be read before this group's bit is set, or the set would never be empty and a single
  // group would not be shown by its own name.
  const bool another = set.any();
  set.set(ID.Channel);
  if (another) {
    InputModuleGlobals.JoinLeaveName = "Grps";
  } else if (const tChannel* self = OwnChannel()) {
    InputModuleGlobals.JoinLeaveName = PlainDefaultName(self);
  }
  if (ModelSurfaceHooks.SwitchGroupJoinMode) ModelSurfaceHooks.SwitchGroupJoinMode(true);
  RefreshGroupSendJoinSelects();
}

void tInputModule::DeactivateJoinGroup() {
  auto& set = InputModuleGlobals.JoinLeaveSet;
  set.reset(ID.Channel);
  // The name follows what is left: empty with no group, "Grps" with several, and the group's own
  // default name when just one remains, which the loop finds from its bit.
  if (set.none()) {
    InputModuleGlobals.JoinLeaveName.clear();
  } else if (set.count() > 1) {
    InputModuleGlobals.JoinLeaveName = "Grps";
  } else {
    for (size_t n = 0; n < set.size(); ++n)
      if (set.test(n)) {
        const tChannel* grp = ChannelAt(this, ChannelIDOf(cgGroupOutputs, uint8_t(n)));
        InputModuleGlobals.JoinLeaveName = grp ? PlainDefaultName(grp) : std::string();
        break;
      }
  }
  if (ModelSurfaceHooks.SwitchGroupJoinMode) ModelSurfaceHooks.SwitchGroupJoinMode(set.any());
  RefreshGroupSendJoinSelects();
}

// Passes a setting made on the input to the sockets it is routed from, one per leg. Sources below
// the rack sockets have no such settings, so listen safe falls back to 0 there and the others are
// ignored.
void tInputModule::ProcessSocketSetting(tController* Control) {
  const tChannel* self = OwnChannel();
  if (!self) return;
  const uint8_t band = Control->ID.Band;
  const uint8_t p = Control->ID.Parameter;
  const int32_t route = band == 1 ? self->DataRec.AltInputRoute : self->DataRec.InputRoute;
  if (route < kFirstRackSocketRoute) {
    if (p == par::ListenSafe) LocalUpdate(Control, 0);
    return;
  }
  const bool recall = Control->Changes & chRecall;
  int32_t r = route;
  for (int leg = 0; leg < nSignals && r > 0; ++leg) {
    const tControlID sid(p, 17, band, uint8_t(uint32_t(r) >> 16), uint8_t(uint32_t(r) >> 24));
    // Only a socket with a different value is set, which keeps equal settings from being sent
    // round again. A recall is passed on as a recall, not as an operator's change.
    if (tController* sc = TheConsole ? TheConsole->FindControllerID(sid) : nullptr; sc && sc->OutputValue != Control->OutputValue) {
      if (recall) {
        sc->Changes |= chRecall;
        sc->SetFromSnapshot(true, Control->OutputValue);
      } else {
        sc->SetFromSurfaceNow(true, Control->OutputValue);
      }
    }
    r = NextRoute(r);
  }
  Control->Changes &= uint16_t(~chLocalOnly);
  if (p == par::ListenSafe) const_cast<tChannel*>(self)->SetNameColour(0);
}

void tInputModule::ProcessOutput(tController* Control) {
  tChannel* self = OwnChannel();
  const uint8_t g = uint8_t(ID.ChannelType);
  const uint8_t p = Control->ID.Parameter;
  const bool option = Control->Changes & (chUpdateCues | chNotGanged);
  switch (p) {
    case par::SourceRoute: {
      const uint8_t band = Control->ID.Band;
      if (band == 1 && IsStereoInput()) {
        LocalUpdate(Control, 0);
        return;
      }
      tGenericInputModule::ProcessOutput(Control);
      // Also true for route 0: without a rack socket there is nothing to be listen safe, so the
      // control is cleared and the name colour brought up to date.
      if (RouteOf(Control->OutputValue) < kFirstRackSocketRoute) {
        if (band < 2 && ListenSafeControls[band]) LocalUpdate(ListenSafeControls[band], 0);
        if (self) self->SetNameColour(0);
      }
      LimitTrim();
      return;
    }
    case par::Trim:
      // The limit comes first, so that the engine gets the trim already held to its range.
      LimitTrim();
      SendInputTrims();
      return;
    case par::Phase:
      // Phases 2 and 3 invert one side of a stereo input. On other inputs, stepping past 1 goes
      // back to 0.
      if ((!IsInputChannelType(g) || (self && self->StereoMode() <= smMono)) && Control->OutputValue > 1)
        Control->SetOutputValue(true, false, 0);
      SendInputTrims();
      return;
    case par::Balance:
      SendInputTrims();
      // The position light is on only at the exact centre.
      LocalUpdate(BalancePosControl, Control->OutputValue == 0 ? 1.0f : 0.0f);
      return;
    case par::LRSwap:
    case par::MSDecode:
    case par::LeftToBoth:
    case par::RightToBoth:
      SendInputTrims();
      return;
    case par::BalancePos:
    case par::WidthPos: {
      // Pressing the centre key on sets balance or width to 0; pressing it off brings back the
      // value the control had before.
      tController* target = p == par::BalancePos ? BalanceControl : WidthControl;
      if (!target) return;
      target->SetFromSurface(option, Control->OutputValue != 0 ? 0.0f : target->PrevOutputValue);
      return;
    }
    case par::AltInput:
      if (ID.Module != mtInput) {
        SendInputTrims();
        return;
      }
      // A stereo input is put back to 0 and stops here. A mono input whose value stepped past 1
      // returns to 0 and goes on, so its trims and meters follow.
      if (!self || self->StereoMode() > smMono || Control->OutputValue > 1) {
        Control->SetOutputValue(true, false, 0);
        if (!self || self->StereoMode() > smMono) return;
      }
      // The alternate input cannot be chosen without a route.
      if (Control->OutputValue != 0 && self->DataRec.AltInputRoute <= 0) {
        Control->SetOutputValue(true, false, 0);
        return;
      }
      // With only the alternate input routed, switching to the normal one would leave the channel
      // silent, so the control stays at 1.
      if (Control->OutputValue == 0 && self->DataRec.InputRoute <= 0 && self->DataRec.AltInputRoute > 0)
        Control->SetOutputValue(true, false, 1);
      LimitTrim();
      SendInputTrims();
      ConnectMeters(Control->OutputValue != 0 ? self->DataRec.AltInputRoute : self->DataRec.InputRoute);
      self->SetNameColour(0);
      return;
    case par::Width:
      WidthCoefficient = WidthCoefficientOf(Control->OutputValue);
      SendInputTrims();
      LocalUpdate(WidthPosControl, Control->OutputValue == 0 ? 1.0f : 0.0f);
      return;
    case par::TubeBias:
    case par::TubeDrive:
      tModule::ProcessOutput(Control);
      return;
    case par::TubeOn:
      // Tube and warmth share one engine switch and exclude each other, so turning the tube on
      // clears warmth on the control. The tally comes last, when both controls are settled.
      CountTube(Control->OutputValue != 0);
      tModule::ProcessOutput(Control);
      if (Control->OutputValue != 0) LocalUpdate(TubeWarmthControl, 0);
      SetTubeTally();
      return;
    case par::Warmth: {
      tModule::ProcessOutput(Control);
      const bool recall = Control->Changes & chRecall;
      if (Control->OutputValue != 0) {
        if (TubeSwitchControl) TubeSwitchControl->SetFromSurface(false, 0);
        // Warmth sets drive and bias for the operator and returns them to their library defaults
        // when it goes off. A recall skips this, because it would overwrite drive and bias values
        // recalled with it.
        if (!recall) {
          if (TubeDriveControl) TubeDriveControl->SetFromSurface(option, kWarmthDrive);
          if (TubeBiasControl) TubeBiasControl->SetFromSurface(option, kWarmthBias);
        }
      } else if (!recall) {
        if (TubeDriveControl && TubeDriveControl->Lib) TubeDriveControl->SetFromSurface(option, TubeDriveControl->Lib->DefaultValue);
        if (TubeBiasControl && TubeBiasControl->Lib) TubeBiasControl->SetFromSurface(option, TubeBiasControl->Lib->DefaultValue);
      }
      SetTubeTally();
      return;
    }
    case par::SurroundIdent:
      ConnectSurroundIdent();
      return;
    case par::ListenSafe:
    case par::LineMic:
    case par::Phantom:
    case par::InputSRC:
    case par::AnalogGain:
    case par::InputPad:
      ProcessSocketSetting(Control);
      return;
    case par::JoinActive:
      if (Control->OutputValue != 0)
        ActivateJoinGroup();
      else
        DeactivateJoinGroup();
      return;
    case ci::FullSafe:
      if (self) {
        // Bits 1 and 2 make a mask of 6; the channel's other safe bits keep their state both ways.
        constexpr uint16_t kInputAndAuxSafe = (1u << 1) | (1u << 2);
        if (Control->OutputValue != 0)
          self->DataRec.SnapshotSafe |= kInputAndAuxSafe;
        else
          self->DataRec.SnapshotSafe &= uint16_t(~kInputAndAuxSafe);
        self->SetNameColour(0);
      }
      return;
    default:
      return;
  }
}

void tInputModule::ResendControllers() {
  tChannel* self = OwnChannel();
  const uint8_t g = uint8_t(ID.ChannelType);
  // Joins the talkback microphone to band 1 of this input's own engine channel. The same header is
  // then reused for the trims: once as it is for band 1 and once with the band number cleared for
  // band 0, both at a gain of 1.
  if (g == cgTalkbackInput && self && self->nAudioChannel >= 0) {
    tEngineHeader dest, src, gain;
    Engine_SetHeaderBytes(par::SourceRoute, EngineModuleOfType(mtInput), 1, self->nAudioChannel,
                          EngineSectionOfGroup(cgTalkbackInput), dest);
    Engine_SetHeaderBytes(engineid::ResultSignal, kTalkbackMicModule, 0, kTalkbackEngineChannel, 0, src);
    SendRouteMessage(dest, src);
    gain = dest;
    gain.Parameter = par::Trim;
    Engine_SendIDValue(gain, FloatWord(1.0f));
    gain.Band = uint16_t(gain.Band & 0xF000);
    Engine_SendIDValue(gain, FloatWord(1.0f));
  }
  tGenericInputModule::ResendControllers();
  if (TrimControl) ProcessOutput(TrimControl);
  if (ID.Module == mtInput) {
    if (AltInputControl) ProcessOutput(AltInputControl);
  } else if (AltLevelControl) {
    ProcessOutput(AltLevelControl);
  }
  if (TubeDriveControl) ProcessOutput(TubeDriveControl);
  if (TubeBiasControl) ProcessOutput(TubeBiasControl);
  // Only the one that is on is sent again. Both reach the same engine switch, so sending the one
  // that is off as well could turn the tube off.
  if (IsOn(TubeSwitchControl))
    ProcessOutput(TubeSwitchControl);
  else if (IsOn(TubeWarmthControl))
    ProcessOutput(TubeWarmthControl);
  if (!self) return;
  if (ID.Module == mtBussTrim) {
    if (IsOn(SurroundIdentControl))
      ConnectSurroundIdent();
    else
      SendInputRoute(self->DataRec.AltInputRoute, true);
  } else if (ID.Module == mtInput) {
    SendInputRoute(self->DataRec.InputRoute, false);
    // A stereo input has no alternate route to send, and band 1 already carries its second leg.
    if (self->StereoMode() <= smMono && g != cgMatrixInputs) SendInputRoute(self->DataRec.AltInputRoute, true);
    // A phase of 2 or 3 left on a mono input becomes 1, so it stays inverted. It is set before
    // ProcessOutput, which would turn a value above 1 into 0.
    if (PhaseControl && self->StereoMode() <= smMono && PhaseControl->OutputValue > 1) {
      PhaseControl->SetOutputValue(true, false, 1);
      ProcessOutput(PhaseControl);
    }
  }
}

// ---------------------------------------------------------------------------
// The console's re-send of the input routes that name one source: it lives
// beside the input modules it drives.

void tConsole::RerouteInputs(int32_t aRoute) {
  // Compares only the channel half of the routes, so inputs that take a tap or a leg of the source
  // are found too. Just the engine messages are repeated: socket use, output lists and stored
  // routes stay as they are.
  const uint32_t source = uint32_t(aRoute) >> 16;
  ForEachChannel([&](tChannel* c) {
    const uint8_t t = TypeOf(c);
    if (!(IsInputChannelType(t) || t == cgTalkbackInput || t == cgMatrixInputs)) return;
    auto* in = dynamic_cast<tGenericInputModule*>(c->FindModule(mtInput, 0));
    if (!in) return;
    for (uint8_t band = 0; band < 2; ++band) {
      const tController* rc = band == 0 ? in->SourceRouteControl : in->AltSourceRouteControl;
      if (!rc) continue;
      const uint32_t r = uint32_t(RouteOf(rc->OutputValue));
      const uint32_t named = r >> 16;
      if (RouteOf(rc->OutputValue) > 0 &&
          (named == source || (band == 1 && c->StereoMode() == smStereo && named + 1 == source)))
        in->SendInputRoute(int32_t(r), band == 1);
    }
  });
  // The control room keeps routes of its own, which the walk over the input modules does not
  // reach.
  if (ControlRoomModule) ControlRoomModule->RerouteInputs(aRoute);
}
