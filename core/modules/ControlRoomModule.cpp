/*
 * Turns the control room's keys and levels, and the talkback trims' talk keys, into engine
 * messages and changes of other channels' controllers. A change arrives at ProcessOutput, which
 * picks the speaker set, the matrix sources, the headphones, the automation modes or the offline
 * state by parameter number. The speaker set found through CurrentSpeaker and the button bits in
 * SourcesSelected are the shared state that decides what the monitor matrix carries, and solo
 * busses can take the matrix over. A talkback trim sets its bit in the control room's TalkActive
 * and has the speaker gains sent again. A full resend connects the speaker sets first, clears the
 * matrix, waits for it to settle and fills it last.
 */
#include "core/modules/ControlRoomModule.h"

#include <algorithm>

#include "core/modules/AudioModules.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "core/modules/SoloModule.h"
#include "core/engine/EngineIDs.h"
#include "core/modules/MonitorMatrix.h"
#include "core/modules/MonitorSources.h"

// The talkback trims and the functions at the end of the file test this for null, since they can
// run without a control room.
tCRModule* ControlRoomModule = nullptr;
// Indexed by the channel byte of the trim's ID. The entries do not own the modules: each trim
// enters itself on construction and takes itself out on destruction.
std::array<tTalkbackTrimModule*, 8> TalkbackTrimModules{};

namespace {

// Control room parameters.
namespace cr {
// SoloOrMute and the eight speaker solos form one run, 102 to 110, which ProcessOutput relies on
// to catch them with a single range test.
constexpr uint8_t SurfaceOffline = 70, ReturnToAudio = 71, SoloOrMute = 102, FirstSpeakerSolo = 103,
                  LastSpeakerSolo = 110;
constexpr uint8_t AutoRec = 21, AutoPlay = 22, AutoOn = 23, TalkDim = 32, HeadphoneLevel = 68, HeadphoneMute = 69,
                  SpeakerLevel = 72, SpeakerMute = 73, DimOn = 78, DimLevel = 79;
// Several of these start a run: SpeakerA covers the set buttons 75 to 77, FirstSource the twelve
// source buttons 81 to 92, and FirstToggle the monitoring toggles from 95 on.
constexpr uint8_t MonitorMode = 2, SpeakerDelay = 66, AllAux = 67, Mono = 74, SpeakerA = 75, SpeakerInsert = 80,
                  FirstSource = 81, FirstToggle = 95, SourceSingle = 101, HeadphonesSource = 111;
}  // namespace cr
constexpr int kSourceButtons = 12;
// The control room's meters (parameters 112 to 119).
constexpr int kFirstMeter = 112, kLastMeter = 119;
// The monitoring signals a speaker set taps: the output of leg i is band/leg
// byte i, the pre-output i + 16 and the insert send i + 32.
constexpr int kPreOutputTap = 16, kInsertSendTap = 32;
// A tapped band of the monitoring signal is its parameter-203 signal.
constexpr uint8_t kTapSignalParameter = 203;
// The insert returns of the monitor outputs, and their path through or
// around the insert.
constexpr int kReturnBand = 2;
constexpr uint8_t kChannelPathParameter = 10;
// Only the second word differs between the two paths; the first is the same for both.
constexpr uint32_t kChannelPathWord0 = 0x13483280, kPathThroughInsert = 0x38FFF6F6, kPathAroundInsert = 0x38FFF4F4;
// An output socket that a speaker feeds opens at unity.
constexpr uint8_t kSocketLevelParameter = 1, kSocketLevelModule = emIODevice;
const char* const kMonitoringName = "Monitoring";
// The leg + 1 of each speaker position (left, -, centre, -, right, Sl, Sr,
// LFE) in a speaker set of width 1 to 8; 0 where the position has no leg.
constexpr uint8_t kSpeakerPositionLegs[8][8] = {
    {1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 2, 0, 0, 0}, {1, 0, 2, 0, 3, 0, 0, 0}, {1, 0, 2, 0, 3, 4, 0, 0},
    {1, 0, 2, 0, 3, 4, 5, 0}, {1, 0, 2, 0, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7, 0}, {1, 2, 3, 4, 5, 6, 7, 8}};
// The monitor outputs' mute switches in the engine.
constexpr uint8_t kSpeakerMuteParameter = 34, kMonitorEngineModule = 16, kMonitorSection = 3;
// The internal output sockets that feed the two headphone outputs.
constexpr std::array<uint16_t, 2> kHeadphoneSockets{ChannelIDOf(cgInternalOutputs, 2),
                                                    ChannelIDOf(cgInternalOutputs, 3)};
// The engine module of the control room's result signal.
constexpr uint8_t kMonitoringEngineModule = 10;
// The first talkback input channel: the talkback trims' result signal.
constexpr uint16_t kFirstTalkbackInput = ChannelIDOf(cgTalkbackInput, 0);

// Talkback trim parameters.
namespace tb {
constexpr uint8_t TalkSwitch = 61, TalkAuto = 227, RouteTally = 10;
constexpr uint8_t ToMatrix = ci::talkbacktrim::TalkToMatrix, ToGroup = ci::talkbacktrim::TalkToGroup,
                  ToAux = ci::talkbacktrim::TalkToAux;
}  // namespace tb
// The fader's talk switch that a talk-to destination has.
constexpr uint8_t kFaderTalkOn = ci::fader::TalkOn;

bool IsTalkTo(uint8_t Parameter) {
  return Parameter == tb::ToMatrix || Parameter == tb::ToGroup || Parameter == tb::ToAux;
}

// Runs when the automation switch goes off, so that no module of a console channel keeps its own
// automation mode. Without a console there is nothing to reset.
void ResetAllAutoModes() {
  if (!TheConsole) return;
  TheConsole->ForEachConsoleChannel([](tChannel* ch) {
    for (int32_t i = 0; i < ch->Count(); ++i) ResetModuleAutoModes(ch->Module(i));
  });
}

}  // namespace

// ---- Control room ----

tCRModule::tCRModule(tConsoleList* aParent, const tControlID& anID)
    : tModule(aParent, anID), MonitorMatrix(std::make_unique<tMonitorMatrix>(this)) {}

tCRModule::~tCRModule() {
  if (ControlRoomModule == this) ControlRoomModule = nullptr;
  // The offline state reaches beyond this module, so it must end with it; nothing else here could
  // release it later.
  if (OfflineHeld) EngineOffline = false;
  DropHeldSnapshot();
}

// May be called with no snapshot held. The pointer is nulled so that a second call, for instance
// from the destructor, does not free the same snapshot twice.
void tCRModule::DropHeldSnapshot() {
  if (HeldSnapshot && ModelSnapshotHooks.FreeConsoleSnapshot) ModelSnapshotHooks.FreeConsoleSnapshot(HeldSnapshot);
  HeldSnapshot = nullptr;
}

void tCRModule::CreateControllers() {
  tModule::CreateControllers();
  SpeakerStereoModeControl = FindController(0, cr::MonitorMode);
  HeadphoneLevelControl = FindController(0, cr::HeadphoneLevel);
  HeadphoneMuteControl = FindController(0, cr::HeadphoneMute);
  SpeakerLevelControl = FindController(0, cr::SpeakerLevel);
  SpeakerMuteControl = FindController(0, cr::SpeakerMute);
  DimSwitchControl = FindController(0, cr::DimOn);
  DimLevelControl = FindController(0, cr::DimLevel);
  TalkDimControl = FindController(0, cr::TalkDim);
  EngineOfflineControl = FindController(0, cr::SurfaceOffline);
  ReturnToAudioControl = FindController(0, cr::ReturnToAudio);
  AllAuxControl = FindController(0, cr::AllAux);
  AutoOnControl = FindController(0, cr::AutoOn);
  AutoRecControl = FindController(0, cr::AutoRec);
  AutoPlayControl = FindController(0, cr::AutoPlay);
  SourceSingleControl = FindController(0, cr::SourceSingle);
  MonoControl = FindController(0, cr::Mono);
  SpeakerSoloMuteControl = FindController(0, cr::SoloOrMute);
  HeadphonesSourceControl = FindController(0, cr::HeadphonesSource);
  // The index is the speaker position, not the leg; SwitchSpeakerSolos translates it through
  // kSpeakerPositionLegs for the current width.
  for (int i = 0; i < 8; ++i) SpeakerSoloControls[size_t(i)] = FindController(0, uint8_t(cr::FirstSpeakerSolo + i));
  for (int i = 0; i < 3; ++i) SpeakerControls[size_t(i)] = FindController(0, uint8_t(cr::SpeakerA + i));
  // SourceControls has a fixed layout that the toggles share: 0 is the insert switch, 1 to 12 are
  // the source buttons by number, and 13 is the delay switch.
  SourceControls[0] = FindController(0, cr::SpeakerInsert);
  for (int i = 1; i <= kSourceButtons; ++i) SourceControls[size_t(i)] = FindController(0, uint8_t(cr::FirstSource + i - 1));
  SourceControls[13] = FindController(0, cr::SpeakerDelay);
  HeadphoneSocket = kHeadphoneSockets;
  // No toggle has been pressed yet, so the first press of toggle 0 is not taken for a repeated
  // one.
  CurrentToggle = -1;
}

// The clamp keeps width - 1 a valid row of kSpeakerPositionLegs.
int tCRModule::Width() const { return std::clamp(modules::LegsOf(modules::ChannelOf(this)), 1, 8); }

// The base class's signal is kept except for the engine module byte. A zero header means no signal
// and must stay zero, or it would look like a real address.
void tCRModule::ResultSignalID(tEngineHeader& Header) const {
  tModule::ResultSignalID(Header);
  if (!Header.IsZero()) Header.Module = kMonitoringEngineModule;
}

// Band 0 gives the plain result signal. Other values are added to the header's band and select the
// tap parameter: band 17, for example, is 1 + 16, the pre-output of leg 1.
void tCRModule::GetResultSignalID(uint8_t aBandID, tEngineHeader& Header) const {
  ResultSignalID(Header);
  if (Header.IsZero() || aBandID == 0) return;
  modules::SetBand(Header, Engine_HeaderBand(Header) + aBandID);
  Header.Parameter = kTapSignalParameter;
}

void tCRModule::BandResultSignalID(uint8_t Band, tEngineHeader& Header) const { GetResultSignalID(Band, Header); }

// Null when no set is assigned to the chosen button, so callers must test the result.
tSpeakers* tCRModule::CurrentSpeakers() const { return SpeakersList().FindAssignedSpeakers(CurrentSpeaker); }

// nSignal counts from 0 while StereoLegIndex is asked with a number from 1. A signal without a leg
// in this set's width gives 0, which is no route.
int32_t tCRModule::GetOutputRoute(int nSignal) const {
  const tSpeakers* set = CurrentSpeakers();
  if (!set) return 0;
  const int leg = StereoLegIndex(set->StereoMode, nSignal + 1);
  return leg >= 0 && leg < int(set->SpeakerData.size()) ? set->SpeakerData[size_t(leg)].OutputRoute : 0;
}

// Adds up the level in dB. With talk on and a talk dim of -20, dim on at -10 and the level control
// at -6, the result is -36 dB. A calibration of 1 or 2 replaces the level control with
// CalibratedLevel[0] or [1], but both dims still apply on top of it.
float tCRModule::SpeakerLevelDB(const tSpeakers* Speakers) const {
  float dB = 0;
  if (TalkActive != 0) dB += modsupport::OutputOf(TalkDimControl);
  if (modsupport::IsOn(DimSwitchControl)) dB += modsupport::OutputOf(DimLevelControl);
  const int calibration = Speakers ? Speakers->OnFlags & tSpeakers::kCalibrationMask : 0;
  if (calibration == 1 || calibration == 2)
    dB += Speakers->CalibratedLevel[size_t(calibration - 1)];
  else
    dB += modsupport::OutputOf(SpeakerLevelControl);
  return dB;
}

// Each leg gets the common gain times its own trim gain. With IsOn false the gain stays 0, so the
// legs are silenced rather than left as they were.
void tCRModule::SendSpeakerGains(const tSpeakers* Speakers, bool IsOn) {
  if (!Speakers || !MonitorMatrix) return;
  float gain = 0;
  if (IsOn) {
    gain = DBToGain(SpeakerLevelDB(Speakers));
    // Only the value 1 mutes. ProcessOutput also writes 2 here to show dim on the mute key, and
    // the speakers must keep sounding then, so a plain on/off test would be wrong.
    if (modsupport::OutputOf(SpeakerMuteControl) == 1) gain = 0;
  }
  for (int n = 0; n < int(Speakers->SpeakerData.size()); ++n)
    MonitorMatrix->SendOutputGains(n, 1, gain * DBToGain(Speakers->SpeakerData[size_t(n)].TrimLevel));
}

// The delay switch is used as a factor: when it is off, zero delays are sent, which takes earlier
// delays out of the engine.
void tCRModule::SendSpeakerDelays(const tSpeakers* Speakers) {
  if (!Speakers || !MonitorMatrix) return;
  const float on = modsupport::OutputOf(SourceControls[13]);
  for (int n = 0; n < int(Speakers->SpeakerDelays.size()); ++n)
    MonitorMatrix->SendOutputDelays(n, 1, Speakers->SpeakerDelays[size_t(n)] * on);
}

// Maps the eight positions to the legs of the current width; with width 2, position 4 (right) has
// table value 2 and so is leg 1. Positions without a leg send nothing.
void tCRModule::SwitchSpeakerSolos() {
  const int width = Width();
  bool any = false;
  for (tController* c : SpeakerSoloControls)
    if (modsupport::IsOn(c)) any = true;
  const bool solos = modsupport::IsOn(SpeakerSoloMuteControl);
  for (int pos = 0; pos < 8; ++pos) {
    const tController* c = SpeakerSoloControls[size_t(pos)];
    const int leg = kSpeakerPositionLegs[width - 1][pos] - 1;
    if (!c || leg < 0) continue;
    // The SoloOrMute switch decides what a lit position means. If only the right one is lit, solo
    // mode mutes the left and leaves the right open, while mute mode mutes just the right. With
    // none lit, no leg is muted.
    const bool muted = any && (solos ? c->OutputValue == 0 : c->OutputValue == 1);
    tEngineHeader h;
    Engine_SetHeaderBytes(kSpeakerMuteParameter, kMonitorEngineModule, 0, leg, kMonitorSection, h);
    modules::SendInt(h, muted ? 1 : 0);
  }
}

// Clears all the keys before sending, so that SwitchSpeakerSolos finds none lit and opens every
// leg in one pass. Nothing is sent if no key was lit.
void tCRModule::CancelSpeakerSolos() {
  bool any = false;
  for (tController* c : SpeakerSoloControls)
    if (modsupport::IsOn(c)) {
      any = true;
      modsupport::LocalUpdate(c, 0);
    }
  if (any) SwitchSpeakerSolos();
}

// ---- Speakers ----

void tCRModule::ConnectRoute(const tSpeakers* Speakers, int32_t Route, int32_t Source, bool IsCurrent) {
  (void)Speakers;
  // A route names a channel and a leg byte. The target's first module keeps its source in the
  // controller whose band is that leg byte, parameter 0; a target without one is passed over.
  tChannel* target = modules::FindChannel(modsupport::RouteChannelID(Route));
  tModule* first = target && target->Count() > 0 ? target->Module(0) : nullptr;
  tController* rc = first ? first->FindController(modsupport::RouteLegByte(Route), 0) : nullptr;
  if (!rc) return;
  auto* socket = IsOutputSocketGroup(modsupport::TypeOf(target)) ? dynamic_cast<tOutputSocketModule*>(first) : nullptr;
  if (socket) {
    // Output sockets of a set that is not current are made inactive, so that several sets can keep
    // their routes while one of them plays.
    socket->SwitchActive(IsCurrent);
    if (IsCurrent) {
      tEngineHeader h;
      socket->ResultSignalID(h);
      if (!h.IsZero()) {
        h.Parameter = kSocketLevelParameter;
        h.Module = kSocketLevelModule;
        modules::SendFloat(h, 1.0f);
      }
    }
  }
  // The source is stored in the target even when the set is not current.
  // SwitchSpeakerSocketsActive reads it back from there for generic inputs, to which only a
  // current set's source is sent below; the others get 0.
  rc->SetFromSurfaceNow(false, modsupport::RouteValue(Source));
  if (!socket)
    if (auto* in = dynamic_cast<tGenericInputModule*>(first))
      in->SendInputRoute(IsCurrent ? Source : 0, rc->ID.Band == 1);
}

void tCRModule::SendReturnRoute(int Leg, int32_t ReturnRoute) {
  tEngineHeader target;
  Engine_SetHeaderBytes(0, kMonitoringEngineModule, kReturnBand, Leg, kMonitorSection, target);
  // Stays zero when the leg has no return or its channel is not found. It is sent all the same, so
  // that no earlier source remains on the return.
  tEngineHeader source;
  if (tChannel* ret = ReturnRoute > 0 ? modules::FindChannel(modsupport::RouteChannelID(ReturnRoute)) : nullptr)
    ret->ResultSignalID(source);
  modules::SendHeaderAsData(target, source);
}

// Writes a set's routes into its targets and the engine. It also runs for sets that are not
// current, whose targets then store the routes but stay inactive.
void tCRModule::ConnectSpeakers(tSpeakers* Speakers) {
  if (!Speakers) return;
  const bool current = Speakers == CurrentSpeakers();
  // Solos belong to the set being heard, so connecting another set leaves them alone.
  if (current) CancelSpeakerSolos();
  tChannel* self = modules::ChannelOf(this);
  if (!self) return;
  // The monitoring signal as a route: channel ID in the upper 16 bits, module type in the lowest
  // byte, leg byte in between. The pre-output of leg 2 has the byte 2 + 16 = 18, which adds
  // 0x1200.
  const int32_t base = int32_t(uint32_t(self->ID()) << 16 | mtControlRoom);
  // A route to a channel that is gone is no route of the set any more.
  auto connect = [&](int32_t& Route, int Byte) {
    if (Route == 0) return;
    if (!modules::FindChannel(modsupport::RouteChannelID(Route))) {
      Route = 0;
      return;
    }
    ConnectRoute(Speakers, Route, base | int32_t(Byte) << 8, current);
  };
  for (int i = 0; i < int(Speakers->SpeakerData.size()); ++i) {
    tSpeakerRec& leg = Speakers->SpeakerData[size_t(i)];
    // PreOutputRoutes is indexed by the legs of SpeakerData, so it must have at least as many
    // entries.
    connect(Speakers->PreOutputRoutes[size_t(i)], i + kPreOutputTap);
    connect(leg.SendRoute, i + kInsertSendTap);
    // Unlike the other routes, the return is sent to the engine whether or not the set is current,
    // so the set connected last decides the returns.
    SendReturnRoute(i, leg.ReturnRoute);
    connect(leg.OutputRoute, i);
  }
  SetChannelPath();
}

// Takes the set out of its targets by storing route 0 there; the set's own route fields stay as
// they are, so it can be connected again.
void tCRModule::DisconnectSpeakers(const tSpeakers* Speakers) {
  if (!Speakers) return;
  auto disconnect = [](int32_t Route) {
    tChannel* target = Route != 0 ? modules::FindChannel(modsupport::RouteChannelID(Route)) : nullptr;
    tModule* first = target && target->Count() > 0 ? target->Module(0) : nullptr;
    if (!first) return;
    // ConnectRoute may have left the socket inactive for a set that was not current. Once no
    // speaker set uses it, it must be active again for other sources.
    if (auto* socket = dynamic_cast<tOutputSocketModule*>(first)) socket->SwitchActive(true);
    if (tController* rc = first->FindController(modsupport::RouteLegByte(Route), 0)) rc->SetFromSurfaceNow(false, 0);
  };
  for (size_t i = 0; i < Speakers->SpeakerData.size(); ++i) {
    disconnect(Speakers->SpeakerData[i].SendRoute);
    disconnect(Speakers->SpeakerData[i].OutputRoute);
    disconnect(Speakers->PreOutputRoutes[i]);
  }
}

// Switches what the targets play without touching the routes stored in them, which is how
// SwitchSpeakers silences the old set.
void tCRModule::SwitchSpeakerSocketsActive(const tSpeakers* Speakers, bool IsActive) {
  if (!Speakers) return;
  auto activate = [&](int32_t Route) {
    tChannel* target = Route != 0 ? modules::FindChannel(modsupport::RouteChannelID(Route)) : nullptr;
    tModule* first = target && target->Count() > 0 ? target->Module(0) : nullptr;
    if (!first) return;
    if (auto* socket = IsOutputSocketGroup(modsupport::TypeOf(target)) ? dynamic_cast<tOutputSocketModule*>(first) : nullptr) {
      socket->SwitchActive(IsActive);
    } else if (auto* in = dynamic_cast<tGenericInputModule*>(first)) {
      const tController* rc = first->FindController(modsupport::RouteLegByte(Route), 0);
      // Generic inputs have no active switch here, so off means sending route 0 and on means
      // sending the source that the controller still holds.
      if (rc) in->SendInputRoute(IsActive ? modsupport::RouteOf(rc->OutputValue) : 0, rc->ID.Band == 1);
    }
  };
  for (size_t i = 0; i < Speakers->SpeakerData.size(); ++i) {
    activate(Speakers->SpeakerData[i].SendRoute);
    activate(Speakers->SpeakerData[i].OutputRoute);
    activate(Speakers->PreOutputRoutes[i]);
  }
}

// Marks the input sockets that the set's returns come from as used by this module. Returns from
// other kinds of channel need no mark. DisconnectReturns must run with the same routes to take the
// marks away again.
void tCRModule::ConnectReturns(const tSpeakers* Speakers) {
  if (!Speakers) return;
  for (const tSpeakerRec& leg : Speakers->SpeakerData)
    if (IsInputSocketGroup(modsupport::TypeOfID(modsupport::RouteChannelID(leg.ReturnRoute))))
      if (tInputSocketModule* s = InputSocketOf(modules::FindChannel(modsupport::RouteChannelID(leg.ReturnRoute))))
        s->SetSocketUse(this, true, false);
}

void tCRModule::DisconnectReturns(const tSpeakers* Speakers) {
  if (!Speakers) return;
  for (const tSpeakerRec& leg : Speakers->SpeakerData)
    if (IsInputSocketGroup(modsupport::TypeOfID(modsupport::RouteChannelID(leg.ReturnRoute))))
      if (tInputSocketModule* s = InputSocketOf(modules::FindChannel(modsupport::RouteChannelID(leg.ReturnRoute))))
        s->SetSocketUse(this, false, false);
}

// The insert switch applies to all the signals alike, so each of them gets the same path.
void tCRModule::SetChannelPath() {
  const bool insert = modsupport::IsOn(SourceControls[0]);
  for (int n = 0; n < nSignals; ++n) {
    tEngineHeader h;
    Engine_SetHeaderBytes(kChannelPathParameter, kMonitoringEngineModule, 0, n, kMonitorSection, h);
    uint8_t data[8];
    const uint32_t w0 = kChannelPathWord0, w1 = insert ? kPathThroughInsert : kPathAroundInsert;
    // Both words go out low byte first: 0x13483280 becomes the bytes 80 32 48 13.
    for (int i = 0; i < 4; ++i) {
      data[i] = uint8_t(w0 >> (8 * i));
      data[4 + i] = uint8_t(w1 >> (8 * i));
    }
    Engine_SendHeaderData(h, data);
  }
}

// Changes to set nSpeaker, 0 being none. It is also called with the current number to rebuild
// everything after a change of mono or insert, so it must not return early when the number is the
// same.
void tCRModule::SwitchSpeakers(int nSpeaker) {
  // Comes first, while the old width still applies, so that the legs muted by a speaker solo are
  // opened again.
  CancelSpeakerSolos();
  // Must be fetched before CurrentSpeaker changes, or the old set's sockets would stay active.
  tSpeakers* old = CurrentSpeakers();
  if (nSpeaker != CurrentSpeaker && CurrentSpeaker >= 1 && CurrentSpeaker <= 3)
    modsupport::LocalUpdate(SpeakerControls[size_t(CurrentSpeaker - 1)], 0);
  SwitchSpeakerSocketsActive(old, false);

  CurrentSpeaker = nSpeaker;
  tSpeakers* set = CurrentSpeakers();
  tChannel* self = modules::ChannelOf(this);
  if (set) {
    // The switches take the new set's own stored flags. Insert shows as on only if the set also
    // has a valid insert, and ConnectSpeakers then sends the path from this switch.
    modsupport::LocalUpdate(SourceControls[0], set->InsertValid() && (set->OnFlags & tSpeakers::kInsertOn) ? 1.0f : 0.0f);
    modsupport::LocalUpdate(SourceControls[13], (set->OnFlags & tSpeakers::kDelayOn) ? 1.0f : 0.0f);
    // The engine takes the whole routing change at once.
    Engine_Send0019(0);
    // The old nodes were sent for the old width, so all inputs are cleared before nodes for the
    // new one go out. Matrix inputs count from 1.
    for (int n = 1; n <= tMonitorMatrix::kInputs; ++n) MonitorMatrix->ClearMatrixNodes(n);
    const uint8_t width = uint8_t(std::clamp<int>(set->StereoMode, 1, 8));
    if (self) self->DataRec.StereoMode = width;
    StereoModeChanged();
    if (SpeakerStereoModeControl) SpeakerStereoModeControl->DirectInput(CurrentAutomationTime(), width);
    // The meters are stopped and asked for again, so that they are set up anew for the new width.
    for (int p = kFirstMeter; p <= kLastMeter; ++p)
      if (tController* m = FindController(0, uint8_t(p))) {
        modules::StopMeter(m);
        modules::AskMeter(m);
      }
    ConnectSpeakers(set);
    SendSpeakerGains(set, true);
    SendSpeakerDelays(set);
    // While solo holds the matrix its busses put their own inputs back.
    if (SoloUsesMatrix()) {
      for (tSoloModule* solo : SoloModules)
        if (solo) solo->ResendInputs();
    } else {
      for (int n = 1; n <= tMonitorMatrix::kInputs; ++n)
        MonitorMatrix->SendMatrixNodes(n, 0, width, modsupport::IsOn(MonoControl));
    }
    Engine_Send0019(1);
    // Headphones that listen to the monitoring signal are connected again, because the leg their
    // second socket takes depends on the width.
    if (HeadphonesSourceControl &&
        modsupport::TypeOfID(modsupport::RouteChannelID(modsupport::RouteOf(HeadphonesSourceControl->OutputValue))) ==
            cgMonitoring)
      ConnectHeadphones(true);
  } else if (nSpeaker >= 1 && nSpeaker <= 3) {
    // No set is assigned to this button, so its light goes out.
    modsupport::LocalUpdate(SpeakerControls[size_t(nSpeaker - 1)], 0);
  }
  if (self) {
    // The monitoring channel carries the set's name, cut to 31 characters. Without a set, or with
    // an unnamed one, it gets the fixed name.
    std::string name = set ? set->Name.substr(0, 31) : std::string();
    if (name.empty()) name = kMonitoringName;
    self->SetChannelName(name, false, true, false);
  }
}

// Takes CurrentSpeaker from the buttons, not from its earlier value, as the buttons may have been
// set without passing through SwitchSpeakers. If more than one is on, the highest counts.
void tCRModule::ResendCurrentSpeakerOutputs() {
  CurrentSpeaker = 0;
  for (int b = 1; b <= 3; ++b)
    if (modsupport::IsOn(SpeakerControls[size_t(b - 1)])) CurrentSpeaker = b;
  if (tSpeakers* set = CurrentSpeakers()) {
    ConnectSpeakers(set);
    SendSpeakerGains(set, true);
    SendSpeakerDelays(set);
    SwitchSpeakerSocketsActive(set, true);
  } else if (CurrentSpeaker != 0) {
    modsupport::LocalUpdate(SpeakerControls[size_t(CurrentSpeaker - 1)], 0);
  }
}

// ---- Sources ----

bool tCRModule::SoloUsesMatrix() const {
  // One buss with active solos that go to the speakers and are not in place is enough. While this
  // is true the source buttons only change SourcesSelected, and the matrix is left to the solos.
  for (const tSoloModule* solo : SoloModules) {
    if (!solo || solo->ActiveSolos.empty()) continue;
    if (!modsupport::IsOn(solo->ToSpeakersOffControl) && !modsupport::IsOn(solo->SoloInPlaceControl)) return true;
  }
  return false;
}

bool tCRModule::CanConnectSource(int nSource) const {
  // Several sources can share a button and are switched together, so their widths are added up. If
  // the button's sources need 2 inputs and the other selected buttons hold 6, the matrix must have
  // at least 8. A button without a source can't be connected.
  int need = 0, others = 0;
  bool any = false;
  const tSourcesList& sources = SourcesList();
  for (int i = 0; i < sources.Count(); ++i) {
    const tAudioSource* s = sources.Item(i);
    if (s->AssignedButton == nSource) {
      any = true;
      need += s->StereoMode;
    } else if (s->AssignedButton != 0 && (SourcesSelected & (1u << s->AssignedButton))) {
      others += s->StereoMode;
    }
  }
  return any && need <= tMonitorMatrix::kInputs - others;
}

// Uses the AssignedInput of each source leg, so ConnectSource calls it after the matrix has
// connected or released the source.
void tCRModule::SendSourceNodes(int nSource) {
  const tSourcesList& sources = SourcesList();
  const bool mono = modsupport::IsOn(MonoControl);
  for (int i = 0; i < sources.Count(); ++i) {
    tAudioSource* s = sources.Item(i);
    if (s->AssignedButton != nSource) continue;
    for (int l = 0; l < s->Count(); ++l) MonitorMatrix->SendMatrixNodes(s->Item(l)->AssignedInput, 0, Width(), mono);
  }
}

void tCRModule::ConnectSource(int nSource, bool Connect) {
  const tSourcesList& sources = SourcesList();
  for (int i = 0; i < sources.Count(); ++i)
    if (sources.Item(i)->AssignedButton == nSource) MonitorMatrix->ConnectSource(sources.Item(i), Connect);
  SendSourceNodes(nSource);
}

// Returns false only when an on is refused for want of a source or of matrix inputs. A button
// already in the wanted state returns true and sends nothing, so a source is not connected twice.
bool tCRModule::SwitchSourceButton(int nSource, bool isOn) {
  const bool solo = SoloUsesMatrix();
  // Button n is bit n, so bit 0 is unused.
  const uint16_t bit = uint16_t(1u << nSource);
  bool result = true;
  if (isOn) {
    if (SourcesSelected & bit) return true;
    result = CanConnectSource(nSource);
    if (result) SourcesSelected |= bit;
  } else {
    if (!(SourcesSelected & bit)) return true;
    SourcesSelected &= uint16_t(~bit);
  }
  // The matrix was idle (holding no source of ours) when nothing but this
  // button is selected now, or nothing at all.
  const bool idle = !solo && (SourcesSelected & uint16_t(~bit)) == 0;
  // Pressing button 3 with nothing else selected makes SourcesSelected 0x0008; without its own bit
  // that is 0, so the matrix is cleared and refilled, which removes the solo busses' no-solo
  // sources. Releasing it as the last button brings them back the same way. With button 2 also on,
  // 0x0004 remains and just button 3's sources are switched.
  if (idle && result)
    SwitchMatrixUsage(false);
  else if (!solo && result)
    ConnectSource(nSource, isOn);
  return result;
}

// A refused button is put off again, so that the lights show what is really selected.
void tCRModule::SwitchSource(int nSource) {
  tController* button = nSource >= 1 && nSource <= kSourceButtons ? SourceControls[size_t(nSource)] : nullptr;
  if (!SwitchSourceButton(nSource, modsupport::IsOn(button))) modsupport::LocalUpdate(button, 0);
}

// The order is clear, wait, fill. The wait blocks the caller, so this is used for a change of the
// matrix's whole use, not for single sources.
void tCRModule::SwitchMatrixUsage(bool ForSolo) {
  MonitorMatrix->ClearMatrix();
  // The engine settles between clearing the matrix and filling it again.
  Engine_Wait(kMatrixSettleMs);
  FillMatrix(ForSolo);
}

// Expects a cleared matrix, as it connects without releasing anything first. For solo it connects
// no source and only sends the speaker gains.
void tCRModule::FillMatrix(bool ForSolo) {
  if (!ForSolo) {
    for (int b = 1; b <= kSourceButtons; ++b)
      if (SourcesSelected & (1u << b)) ConnectSource(b, true);
    // With no source selected the solo busses' no-solo sources are heard.
    if (SourcesSelected == 0)
      for (tSoloModule* solo : SoloModules)
        if (solo) solo->SetMatrixInputs(solo->AudioSources[0].get());
  }
  SendSpeakerGains(CurrentSpeakers(), true);
}

// Makes the users of one signal take it up again: the current speaker set if a return comes from
// it, and the selected sources with a leg on it.
void tCRModule::RerouteInputs(int32_t aRoute) {
  if (const tSpeakers* set = CurrentSpeakers())
    for (const tSpeakerRec& leg : set->SpeakerData)
      if (leg.ReturnRoute == aRoute) {
        // This reconnects the whole set, so one matching leg is enough.
        ResendCurrentSpeakerOutputs();
        break;
      }
  const tSourcesList& sources = SourcesList();
  const bool mono = modsupport::IsOn(MonoControl);
  for (int i = 0; i < sources.Count(); ++i) {
    tAudioSource* s = sources.Item(i);
    if (s->AssignedButton == 0 || !(SourcesSelected & (1u << s->AssignedButton))) continue;
    bool uses = false;
    for (int l = 0; l < s->Count(); ++l) uses = uses || s->Item(l)->SignalID == aRoute;
    if (!uses) continue;
    // Releasing the source before connecting it makes the matrix take the signal anew. Its nodes
    // follow, because the assigned inputs may differ afterwards.
    MonitorMatrix->ConnectSource(s, false);
    MonitorMatrix->ConnectSource(s, true);
    for (int l = 0; l < s->Count(); ++l) MonitorMatrix->SendMatrixNodes(s->Item(l)->AssignedInput, 0, Width(), mono);
  }
}

// Runs one monitoring toggle, whose entries use the layout of SourceControls. The first press sets
// the basic state: taOn and taTogOn on, taOff and taTogOff off. Pressing the same toggle again
// swaps the taTogOn and taTogOff entries, provided the controls still match one of its two states;
// otherwise the basic state is set again.
void tCRModule::ExecuteToggle(int nToggle) {
  if (nToggle < 0 || nToggle >= kToggles) return;
  const bool same = CurrentToggle == nToggle;
  CurrentToggle = nToggle;
  const auto& actions = MonitoringToggles[size_t(nToggle)];
  auto buttonHasSource = [](int b) {
    const tSourcesList& sources = SourcesList();
    for (int i = 0; i < sources.Count(); ++i)
      if (sources.Item(i)->AssignedButton == b) return true;
    return false;
  };
  bool matched = same;
  if (same) {
    bool seenOn = false, seenOff = false;
    for (int e = 0; e < kToggleEntries; ++e) {
      // Buttons without a source are left out of the comparison: SwitchSource puts them off at
      // once, so they could never match an on.
      const bool counted = e == 0 || (e <= kSourceButtons && buttonHasSource(e));
      if (!counted) continue;
      const bool on = modsupport::IsOn(SourceControls[size_t(e)]);
      switch (actions[size_t(e)]) {
        case taOn: matched = matched && on; break;
        case taOff: matched = matched && !on; break;
        // seenOn means an entry stands in the basic state, seenOff that it stands in the swapped
        // one. A taTogOn entry that is on and a taTogOff entry that is off both count as seenOn.
        case taTogOn: (on ? seenOn : seenOff) = true; break;
        case taTogOff: (on ? seenOff : seenOn) = true; break;
        default: break;
      }
    }
    // A mixture of both states means that a button was changed by hand since the last press, so
    // this press goes back to the basic state.
    if (seenOn && seenOff) matched = false;
  }
  // The tests below read the output values, which change only when the
  // queued inputs are processed: every entry sees the state before.
  const int32_t now = CurrentAutomationTime();
  auto set = [&](int e, float v) {
    if (tController* c = SourceControls[size_t(e)]) c->NonSurfaceInput(now, v);
  };
  // All the offs are queued before the ons, so that released sources free their matrix inputs
  // before CanConnectSource counts them for the new ones.
  for (int e = 0; e < kToggleEntries; ++e) {
    const bool on = modsupport::IsOn(SourceControls[size_t(e)]);
    switch (actions[size_t(e)]) {
      case taOff: set(e, 0); break;
      case taTogOn:
        if (matched && on) set(e, 0);
        break;
      case taTogOff:
        if (!matched || on) set(e, 0);
        break;
      default: break;
    }
  }
  for (int e = 0; e < kToggleEntries; ++e) {
    const bool on = modsupport::IsOn(SourceControls[size_t(e)]);
    switch (actions[size_t(e)]) {
      case taOn: set(e, 1); break;
      case taTogOn:
        if (!matched || !on) set(e, 1);
        break;
      case taTogOff:
        if (matched && !on) set(e, 1);
        break;
      default: break;
    }
  }
}

// ---- Headphones ----

void tCRModule::ConnectHeadphones(bool Connect) {
  // Value 0 disconnects: both sockets then get route 0 and no gain is sent.
  int32_t value = Connect && HeadphonesSourceControl ? modsupport::RouteOf(HeadphonesSourceControl->OutputValue) : 0;
  int width = 1;
  if (value != 0) {
    const uint8_t type = modsupport::TypeOfID(modsupport::RouteChannelID(value));
    tChannel* source = nullptr;
    if (type == cgAuxOutputs || type == cgGroupOutputs)
      source = modules::FindChannel(modsupport::RouteChannelID(value));
    else if (type == cgMonitoring)
      source = modules::ChannelOf(this);
    else if (type == cgSolo)
      source = modules::FindChannel(uint16_t(cgSolo << 8 | ((uint32_t(value) >> 16) & 0xFF)));
    // The width of the source decides which leg the second socket takes.
    width = modules::LegsOf(source);
  }
  // A source with one leg feeds both sockets from leg 0; with two legs the second socket takes leg
  // 1, with more it takes leg 2.
  const int rightLeg = width <= 1 ? 0 : width == 2 ? 1 : 2;
  for (int k = 0; k < 2; ++k) {
    tChannel* socket = modules::FindChannel(HeadphoneSocket[size_t(k)]);
    tModule* m = socket && socket->Count() > 0 ? socket->Module(0) : nullptr;
    tController* rc = m ? m->FindController(0, 0) : nullptr;
    if (!rc) continue;
    int32_t v = value;
    // Replaces only the leg byte in bits 8 to 15: with rightLeg 1, 0x05010002 becomes 0x05010102.
    // The first socket keeps the route as chosen.
    if (k == 1 && v != 0) v = int32_t((uint32_t(v) & 0xFFFF00FFu) | uint32_t(rightLeg) << 8);
    rc->SetFromSnapshot(true, modsupport::RouteValue(v));
  }
  // Sends the gain to the sockets once they have their source, by way of SendHeadphoneGain.
  if (value != 0) ProcessOutput(HeadphoneLevelControl);
}

void tCRModule::SendHeadphoneGain() {
  const float gain = modsupport::IsOn(HeadphoneMuteControl) ? 0.0f : DBToGain(modsupport::OutputOf(HeadphoneLevelControl));
  for (uint16_t id : HeadphoneSocket) {
    tChannel* socket = modules::FindChannel(id);
    if (!socket || socket->Count() == 0) continue;
    tEngineHeader h;
    socket->Module(0)->ResultSignalID(h);
    if (h.IsZero()) continue;
    h.Parameter = 1;
    modules::SendFloat(h, gain);
  }
}

// The table is indexed by the console's nominal automation mode, 0 to 5. Outside that range
// nothing is switched.
void tCRModule::SwitchAllModes(const uint8_t (&ModeByNominal)[6]) {
  if (!TheConsole) return;
  const int nominal = TheConsole->NominalAutoMode;
  if (nominal >= 0 && nominal <= 5) TheConsole->SwitchAllAutoModes(ModeByNominal[nominal]);
}

// Acts on the value the controller already has. Other methods also call it to send a value again,
// and since null is accepted they can pass a control that was not found.
void tCRModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  const uint8_t p = Control->ID.Parameter;
  switch (p) {
    case cr::AutoRec: {
      // Indexed by the nominal mode at the press, so repeated presses can move between modes: 1
      // leads to 4, and 4 leads to 1.
      static const uint8_t modes[6] = {3, 4, 3, 5, 1, 4};
      // The key acts as a push button, so its light goes out at once.
      modsupport::LocalUpdate(Control, 0);
      SwitchAllModes(modes);
      break;
    }
    case cr::AutoPlay: {
      static const uint8_t modes[6] = {5, 2, 1, 2, 2, 6};
      modsupport::LocalUpdate(Control, 0);
      SwitchAllModes(modes);
      break;
    }
    case cr::SurfaceOffline:
      // Solos are cleared before the snapshot is taken, so that it does not hold them. Going back
      // online with this key keeps the changes made offline: the snapshot is dropped and all
      // controls are sent to the engine. ReturnToAudio is the other way out and gives up those
      // changes.
      ClearSoloBusses();
      EngineOffline = modsupport::IsOn(Control);
      OfflineHeld = EngineOffline;
      Control->SetFlashing(OfflineHeld);
      if (OfflineHeld) {
        // What the engine still plays is held, to come back with "return
        // to audio".
        DropHeldSnapshot();
        if (ModelSnapshotHooks.TakeConsoleSnapshot) HeldSnapshot = ModelSnapshotHooks.TakeConsoleSnapshot();
      } else {
        DropHeldSnapshot();
        if (TheConsole) {
          tSet256 all;
          all.set();
          TheConsole->ResendControls(all);
        }
      }
      modsupport::LocalUpdate(ReturnToAudioControl, 0);
      break;
    case cr::ReturnToAudio:
      modsupport::LocalUpdate(Control, 0);
      if (OfflineHeld) {
        ClearSoloBusses();
        // The console goes back to what the engine kept playing; the
        // engine is still offline, so the recall only sets the controls.
        if (HeldSnapshot && ModelSnapshotHooks.RecallConsoleSnapshot) ModelSnapshotHooks.RecallConsoleSnapshot(HeldSnapshot);
        DropHeldSnapshot();
        // No resend is needed on this way out, because the recalled snapshot is what the engine
        // has been playing all along.
        modsupport::LocalUpdate(EngineOfflineControl, 0);
        if (EngineOfflineControl) EngineOfflineControl->SetFlashing(false);
        OfflineHeld = false;
        EngineOffline = false;
      }
      break;
    case cr::AutoOn:
      if (!modsupport::IsOn(Control)) ResetAllAutoModes();
      break;
    case cr::TalkDim:
      // The talk dim level is part of the speaker gain only while someone talks; at other times
      // the new value is picked up at the next talk.
      if (TalkActive != 0) ProcessOutput(SpeakerLevelControl);
      break;
    case cr::SpeakerDelay:
      if (tSpeakers* set = CurrentSpeakers()) {
        // The set keeps the switch, as the speakers panel's delay switch does.
        if (modules::IntOf(Control) != 0)
          set->OnFlags |= tSpeakers::kDelayOn;
        else
          set->OnFlags &= uint8_t(~tSpeakers::kDelayOn);
        SendSpeakerDelays(set);
      }
      break;
    case cr::HeadphoneLevel:
    case cr::HeadphoneMute: SendHeadphoneGain(); break;
    case cr::SpeakerLevel:
    case cr::SpeakerMute:
    case cr::DimOn:
      SendSpeakerGains(CurrentSpeakers(), true);
      if (p != cr::SpeakerLevel && SpeakerMuteControl) {
        // Dim shows on the mute key as a flashing 2 while the speakers are
        // not muted.
        const bool dim = modsupport::IsOn(DimSwitchControl);
        // With dim on, a mute value of 0 becomes a flashing 2, also when the user has just
        // unmuted; with dim off, 2 goes back to 0. A real mute, 1, is left alone. The gains sent
        // above stay right, as 0 and 2 both leave the speakers open.
        const float mute = SpeakerMuteControl->OutputValue;
        if (dim && mute == 0) {
          modsupport::LocalUpdate(SpeakerMuteControl, 2);
          SpeakerMuteControl->SetFlashing(true);
        } else if (!dim && mute == 2) {
          modsupport::LocalUpdate(SpeakerMuteControl, 0);
          SpeakerMuteControl->SetFlashing(false);
        }
      }
      break;
    // Mono is part of every matrix node, so the current set is switched to again to rebuild them.
    case cr::Mono: SwitchSpeakers(CurrentSpeaker); break;
    case cr::SpeakerA:
    case cr::SpeakerA + 1:
    // Parameter 76 going on gives 76 - 75 + 1, set 2. Any of the three going off means no set.
    case cr::SpeakerA + 2: SwitchSpeakers(modsupport::IsOn(Control) ? p - cr::SpeakerA + 1 : 0); break;
    case cr::DimLevel:
      if (modsupport::IsOn(DimSwitchControl)) ProcessOutput(SpeakerLevelControl);
      break;
    case cr::SpeakerInsert:
      if (tSpeakers* set = CurrentSpeakers()) {
        // On a set without a valid insert the flag is cleared, and SwitchSpeakers then puts the
        // switch off again.
        if (modules::IntOf(Control) != 0 && set->InsertValid())
          set->OnFlags |= tSpeakers::kInsertOn;
        else
          set->OnFlags &= uint8_t(~tSpeakers::kInsertOn);
      }
      SwitchSpeakers(CurrentSpeaker);
      break;
    case cr::HeadphonesSource: ConnectHeadphones(true); break;
    default:
      // Button numbers count from 1 and toggles from 0: parameter 84 is source button 4, parameter
      // 96 is toggle 1.
      if (p >= cr::FirstSource && p < cr::FirstSource + kSourceButtons)
        SwitchSource(p - cr::FirstSource + 1);
      else if (p >= cr::FirstToggle && p < cr::FirstToggle + kToggles)
        ExecuteToggle(p - cr::FirstToggle);
      else if (p >= cr::SoloOrMute && p <= cr::LastSpeakerSolo)
        SwitchSpeakerSolos();
      break;
  }
}

void tCRModule::ResendControllers() {
  // The two halves must run in this order with the wait between them, as the first one leaves the
  // matrix empty.
  ResendControllersUpToTheMatrix();
  Engine_Wait(kMatrixSettleMs);
  ResendTheMatrix();
}

// Sends everything but the matrix contents. It ends with the matrix cleared, so the sources stay
// silent until ResendTheMatrix follows.
void tCRModule::ResendControllersUpToTheMatrix() {
  tModule::ResendControllers();
  ProcessOutput(HeadphoneLevelControl);
  ProcessOutput(SpeakerLevelControl);
  const tSpeakersList& sets = SpeakersList();
  for (int i = 0; i < sets.Count(); ++i) {
    // Every set is connected, not just the current one, so that all targets hold their routes and
    // the sockets of the other sets are inactive.
    ConnectSpeakers(sets.Item(i));
    ConnectReturns(sets.Item(i));
  }
  // Must come after the loop: each set connected there has overwritten the returns in the engine,
  // and this puts the current set's back.
  ResendCurrentSpeakerOutputs();
  ConnectHeadphones(true);
  MonitorMatrix->ClearMatrix();
}

// Expects the matrix to be cleared and settled.
void tCRModule::ResendTheMatrix() { FillMatrix(false); }

// ---- Talkback trim ----

tTalkbackTrimModule::tTalkbackTrimModule(tConsoleList* aParent, const tControlID& anID)
    : tGenericInputModule(aParent, anID) {
  // Channels beyond the table get no entry, but the module works without one.
  if (ID.Channel < TalkbackTrimModules.size()) TalkbackTrimModules[ID.Channel] = this;
}

tTalkbackTrimModule::~tTalkbackTrimModule() {
  for (auto& m : TalkbackTrimModules)
    if (m == this) m = nullptr;
}

void tTalkbackTrimModule::CreateControllers() {
  tGenericInputModule::CreateControllers();
  TalkOnControl = FindController(0, tb::TalkSwitch);
  TalkAutoControl = FindController(0, tb::TalkAuto);
  TalkAuxRouteTallyControl = FindController(0, tb::RouteTally);
}

// All the trims give the first talkback input's signal, whatever their own channel. Without that
// input the header stays zero, meaning no signal.
void tTalkbackTrimModule::ResultSignalID(tEngineHeader& Header) const {
  Header = tEngineHeader();
  if (tChannel* input = modules::FindChannel(kFirstTalkbackInput); input && input->Count() > 0)
    input->Module(0)->ResultSignalID(Header);
}

void tTalkbackTrimModule::SwitchTalkToAux(tController* aController, bool IsOn) {
  if (!aController) return;
  uint8_t type = 0;
  switch (aController->ID.Parameter) {
    case tb::ToMatrix: type = cgMatrixOutputs; break;
    case tb::ToGroup: type = cgGroupOutputs; break;
    case tb::ToAux: type = cgAuxOutputs; break;
    default: return;
  }
  // The controller's parameter gives the kind of destination and its band the number, so a
  // talk-to-aux controller with band 3 means the channel cgAuxOutputs << 8 | 3.
  tChannel* dest = modules::FindChannel(uint16_t(type << 8 | aController->ID.Band));
  if (!dest) return;
  auto talkOn = [&](tChannel* ch) {
    if (!ch) return;
    if (tModule* fader = ch->FindModule(mtFader, 0))
      if (tController* c = fader->FindController(0, kFaderTalkOn)) c->SetFromSurface(false, IsOn ? 1.0f : 0.0f);
  };
  talkOn(dest);
  // The further legs of a wide buss have fader modules of their own.
  const int legs = modules::LegsOf(dest);
  // BussID gives the first of the further legs, with the others following it. A buss of two legs
  // takes one more channel, one of six takes five. A BussID of 0 means there are none.
  for (int i = 0; i < legs - 1 && dest->BussID() != 0; ++i) talkOn(modules::FindChannel(uint16_t(dest->BussID() + i)));
}

// Only destinations whose talk-to switch is on are touched, both when talk starts and when it
// ends.
void tTalkbackTrimModule::SwitchTalkToAuxes(bool IsOn) {
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    if (c && IsTalkTo(c->ID.Parameter) && c->OutputValue != 0) SwitchTalkToAux(c, IsOn);
  }
}

void tTalkbackTrimModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  const uint8_t p = Control->ID.Parameter;
  if (p == tb::TalkSwitch) {
    const bool on = modsupport::IsOn(Control);
    // The trim's own output is switched along with the talk key.
    if (tChannel* ch = modules::ChannelOf(this))
      if (tModule* out = ch->FindModule(mtOutputRouting, 0))
        if (auto* o = dynamic_cast<tOutputModule*>(out); o && o->OnControl)
          o->OnControl->SetFromSurfaceNow(false, Control->OutputValue);
    SwitchTalkToAuxes(on);
    if (ControlRoomModule && ID.Channel < 8) {
      // Each of the eight trims has its own bit, so the speakers stay dimmed until the last talk
      // ends. Trims 0 and 2 talking give 0x05; when 0 stops, 0x04 remains and dim holds.
      const uint8_t bit = uint8_t(1u << ID.Channel);
      ControlRoomModule->TalkActive = on ? uint8_t(ControlRoomModule->TalkActive | bit)
                                         : uint8_t(ControlRoomModule->TalkActive & ~bit);
      // The gain depends on TalkActive, so it is sent again after the bit has changed.
      ControlRoomModule->ProcessOutput(ControlRoomModule->SpeakerLevelControl);
    }
    return;
  }
  if (IsTalkTo(p)) {
    // During a talk the destination joins or leaves at once. Otherwise the switch only stores the
    // choice, and SwitchTalkToAuxes applies it at the next talk.
    if (modsupport::IsOn(TalkOnControl)) SwitchTalkToAux(Control, modsupport::IsOn(Control));
    // The tally flips between 0 and 1 at each change. Its value says nothing about the routes;
    // only the change itself counts.
    if (TalkAuxRouteTallyControl)
      TalkAuxRouteTallyControl->SetOutputValue(true, false, TalkAuxRouteTallyControl->OutputValue == 0 ? 1.0f : 0.0f);
    return;
  }
  // These two need no action of their own and must not reach the input module's handling.
  if (p == tb::TalkAuto || p == tb::RouteTally) return;
  tGenericInputModule::ProcessOutput(Control);
}

// Runs the talk switch again, which renews the destinations' talk switches and this trim's bit in
// TalkActive.
void tTalkbackTrimModule::ResendControllers() {
  tGenericInputModule::ResendControllers();
  ProcessOutput(TalkOnControl);
}

// ---- What the console model asks of the control room ----

// Any change while the surface is offline lights "return to audio".
tController* ArmedReturnToAudio() {
  return ControlRoomModule && ControlRoomModule->OfflineHeld ? ControlRoomModule->ReturnToAudioControl : nullptr;
}

// Without a control room, automation counts as on.
bool ControlRoomAutomationOn() { return !ControlRoomModule || modsupport::IsOn(ControlRoomModule->AutoOnControl); }

tController* ControlRoomAutoRecControl() { return ControlRoomModule ? ControlRoomModule->AutoRecControl : nullptr; }

tController* ControlRoomAutoPlayControl() { return ControlRoomModule ? ControlRoomModule->AutoPlayControl : nullptr; }
