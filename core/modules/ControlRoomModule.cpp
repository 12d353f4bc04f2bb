#include "core/modules/ControlRoomModule.h"

#include <algorithm>

#include "core/modules/AudioModules.h"
#include "core/modules/ModuleSupport.h"

tCRModule* ControlRoomModule = nullptr;
std::array<tTalkbackTrimModule*, 8> TalkbackTrimModules{};

namespace {

// Control room parameters.
namespace cr {
constexpr uint8_t SurfaceOffline = 70, ReturnToAudio = 71, SoloOrMute = 102, FirstSpeakerSolo = 103,
                  LastSpeakerSolo = 110;
constexpr uint8_t AutoRec = 21, AutoPlay = 22, AutoOn = 23, TalkDim = 32, HeadphoneLevel = 68, HeadphoneMute = 69,
                  SpeakerLevel = 72, SpeakerMute = 73, DimOn = 78, DimLevel = 79;
}  // namespace cr
// The leg + 1 of each speaker position (left, -, centre, -, right, Sl, Sr,
// LFE) in a speaker set of width 1 to 8; 0 where the position has no leg.
constexpr uint8_t kSpeakerPositionLegs[8][8] = {
    {1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 2, 0, 0, 0}, {1, 0, 2, 0, 3, 0, 0, 0}, {1, 0, 2, 0, 3, 4, 0, 0},
    {1, 0, 2, 0, 3, 4, 5, 0}, {1, 0, 2, 0, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7, 0}, {1, 2, 3, 4, 5, 6, 7, 8}};
// The monitor outputs' mute switches in the engine.
constexpr uint8_t kSpeakerMuteParameter = 34, kMonitorEngineModule = 16, kMonitorSection = 3;
// The internal output sockets that feed the two headphone outputs.
constexpr std::array<uint16_t, 2> kHeadphoneSockets{19714, 19715};
// The engine module of the control room's result signal.
constexpr uint8_t kMonitoringEngineModule = 10;
// The first talkback input channel: the talkback trims' result signal.
constexpr uint16_t kFirstTalkbackInput = 3072;

// Talkback trim parameters.
namespace tb {
constexpr uint8_t TalkSwitch = 61, TalkAuto = 227, RouteTally = 10, ToMatrix = 229, ToGroup = 230, ToAux = 234;
}  // namespace tb
// The fader's talk switch that a talk-to destination has.
constexpr uint8_t kFaderTalkOn = 31;

bool IsTalkTo(uint8_t Parameter) {
  return Parameter == tb::ToMatrix || Parameter == tb::ToGroup || Parameter == tb::ToAux;
}

void ResetAllAutoModes() {
  if (!TheConsole) return;
  TheConsole->ForEachConsoleChannel([](tChannel* ch) {
    for (int32_t i = 0; i < ch->Count(); ++i) ResetModuleAutoModes(ch->Module(i));
  });
}

}  // namespace

// ---- Control room ----

tCRModule::~tCRModule() {
  if (ControlRoomModule == this) ControlRoomModule = nullptr;
  if (OfflineHeld) EngineOffline = false;
}

void tCRModule::CreateControllers() {
  tModule::CreateControllers();
  HeadphoneLevelControl = FindController(0, cr::HeadphoneLevel);
  HeadphoneMuteControl = FindController(0, cr::HeadphoneMute);
  SpeakerLevelControl = FindController(0, cr::SpeakerLevel);
  SpeakerMuteControl = FindController(0, cr::SpeakerMute);
  DimSwitchControl = FindController(0, cr::DimOn);
  DimLevelControl = FindController(0, cr::DimLevel);
  TalkDimControl = FindController(0, cr::TalkDim);
  AutoOnControl = FindController(0, cr::AutoOn);
  AutoRecControl = FindController(0, cr::AutoRec);
  AutoPlayControl = FindController(0, cr::AutoPlay);
  EngineOfflineControl = FindController(0, cr::SurfaceOffline);
  SpeakerSoloMuteControl = FindController(0, cr::SoloOrMute);
  for (int i = 0; i < 8; ++i) SpeakerSoloControls[size_t(i)] = FindController(0, uint8_t(cr::FirstSpeakerSolo + i));
  ReturnToAudioControl = FindController(0, cr::ReturnToAudio);
  HeadphoneSocket = kHeadphoneSockets;
  CurrentToggle = -1;
}

void tCRModule::ResultSignalID(tEngineHeader& Header) const {
  tModule::ResultSignalID(Header);
  if (!Header.IsZero()) Header.Module = kMonitoringEngineModule;
}

float tCRModule::SpeakerLevelDB() const {
  float dB = 0;
  if (TalkActive != 0) dB += modsupport::OutputOf(TalkDimControl);
  if (modsupport::IsOn(DimSwitchControl)) dB += modsupport::OutputOf(DimLevelControl);
  return dB + modsupport::OutputOf(SpeakerLevelControl);
}

void tCRModule::SendSpeakerGains(bool IsOn) {
  // The speaker sets and the monitor matrix that carry this gain to the
  // speaker outputs come with the monitoring panels; until a set is
  // current there is nothing to send it to.
  (void)IsOn;
}

void tCRModule::SwitchSpeakerSolos() {
  const int width = std::clamp(modules::LegsOf(modules::ChannelOf(this)), 1, 8);
  bool any = false;
  for (tController* c : SpeakerSoloControls)
    if (modsupport::IsOn(c)) any = true;
  const bool solos = modsupport::IsOn(SpeakerSoloMuteControl);
  for (int pos = 0; pos < 8; ++pos) {
    const tController* c = SpeakerSoloControls[size_t(pos)];
    const int leg = kSpeakerPositionLegs[width - 1][pos] - 1;
    if (!c || leg < 0) continue;
    const bool muted = any && (solos ? c->OutputValue == 0 : c->OutputValue == 1);
    tEngineHeader h;
    Engine_SetHeaderBytes(kSpeakerMuteParameter, kMonitorEngineModule, 0, leg, kMonitorSection, h);
    modules::SendInt(h, muted ? 1 : 0);
  }
}

void tCRModule::CancelSpeakerSolos() {
  bool any = false;
  for (tController* c : SpeakerSoloControls)
    if (modsupport::IsOn(c)) {
      any = true;
      modsupport::LocalUpdate(c, 0);
    }
  if (any) SwitchSpeakerSolos();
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

void tCRModule::SwitchAllModes(const uint8_t (&ModeByNominal)[6]) {
  if (!TheConsole) return;
  const int nominal = TheConsole->NominalAutoMode;
  if (nominal >= 0 && nominal <= 5) TheConsole->SwitchAllAutoModes(ModeByNominal[nominal]);
}

void tCRModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  switch (Control->ID.Parameter) {
    case cr::AutoRec: {
      static const uint8_t modes[6] = {3, 4, 3, 5, 1, 4};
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
      ClearSoloBusses();
      EngineOffline = modsupport::IsOn(Control);
      OfflineHeld = EngineOffline;
      Control->SetFlashing(OfflineHeld);
      if (!OfflineHeld && TheConsole) {
        tSet256 all;
        all.set();
        TheConsole->ResendControls(all);
      }
      modsupport::LocalUpdate(ReturnToAudioControl, 0);
      break;
    case cr::ReturnToAudio:
      modsupport::LocalUpdate(Control, 0);
      if (OfflineHeld) {
        ClearSoloBusses();
        modsupport::LocalUpdate(EngineOfflineControl, 0);
        if (EngineOfflineControl) EngineOfflineControl->SetFlashing(false);
        OfflineHeld = false;
        EngineOffline = false;
      }
      break;
    case cr::AutoOn:
      if (!modsupport::IsOn(Control)) ResetAllAutoModes();
      break;
    case cr::SoloOrMute:
    case cr::FirstSpeakerSolo:
    case cr::FirstSpeakerSolo + 1:
    case cr::FirstSpeakerSolo + 2:
    case cr::FirstSpeakerSolo + 3:
    case cr::FirstSpeakerSolo + 4:
    case cr::FirstSpeakerSolo + 5:
    case cr::FirstSpeakerSolo + 6:
    case cr::LastSpeakerSolo: SwitchSpeakerSolos(); break;
    case cr::TalkDim:
      if (TalkActive != 0) ProcessOutput(SpeakerLevelControl);
      break;
    case cr::DimLevel:
      if (modsupport::IsOn(DimSwitchControl)) ProcessOutput(SpeakerLevelControl);
      break;
    case cr::HeadphoneLevel:
    case cr::HeadphoneMute: SendHeadphoneGain(); break;
    case cr::SpeakerLevel:
    case cr::SpeakerMute:
    case cr::DimOn:
      SendSpeakerGains(true);
      if (Control->ID.Parameter != cr::SpeakerLevel && SpeakerMuteControl) {
        // Dim shows on the mute key as a flashing 2 while the speakers are
        // not muted.
        const bool dim = modsupport::IsOn(DimSwitchControl);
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
    default: break;
  }
}

void tCRModule::ResendControllers() {
  tModule::ResendControllers();
  ProcessOutput(HeadphoneLevelControl);
  ProcessOutput(SpeakerLevelControl);
}

// ---- Talkback trim ----

tTalkbackTrimModule::tTalkbackTrimModule(tConsoleList* aParent, const tControlID& anID)
    : tGenericInputModule(aParent, anID) {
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
  for (int i = 0; i < legs - 1 && dest->BussID() != 0; ++i) talkOn(modules::FindChannel(uint16_t(dest->BussID() + i)));
}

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
    if (tChannel* ch = modules::ChannelOf(this))
      if (tModule* out = ch->FindModule(mtOutputRouting, 0))
        if (auto* o = dynamic_cast<tOutputModule*>(out); o && o->OnControl)
          o->OnControl->SetFromSurfaceNow(false, Control->OutputValue);
    SwitchTalkToAuxes(on);
    if (ControlRoomModule && ID.Channel < 8) {
      const uint8_t bit = uint8_t(1u << ID.Channel);
      ControlRoomModule->TalkActive = on ? uint8_t(ControlRoomModule->TalkActive | bit)
                                         : uint8_t(ControlRoomModule->TalkActive & ~bit);
      ControlRoomModule->ProcessOutput(ControlRoomModule->SpeakerLevelControl);
    }
    return;
  }
  if (IsTalkTo(p)) {
    if (modsupport::IsOn(TalkOnControl)) SwitchTalkToAux(Control, modsupport::IsOn(Control));
    if (TalkAuxRouteTallyControl)
      TalkAuxRouteTallyControl->SetOutputValue(true, false, TalkAuxRouteTallyControl->OutputValue == 0 ? 1.0f : 0.0f);
    return;
  }
  if (p == tb::TalkAuto || p == tb::RouteTally) return;
  tGenericInputModule::ProcessOutput(Control);
}

void tTalkbackTrimModule::ResendControllers() {
  tGenericInputModule::ResendControllers();
  ProcessOutput(TalkOnControl);
}

// ---- What the console model asks of the control room ----

// Any change while the surface is offline lights "return to audio".
tController* ArmedReturnToAudio() {
  return ControlRoomModule && ControlRoomModule->OfflineHeld ? ControlRoomModule->ReturnToAudioControl : nullptr;
}

bool ControlRoomAutomationOn() { return !ControlRoomModule || modsupport::IsOn(ControlRoomModule->AutoOnControl); }

tController* ControlRoomAutoRecControl() { return ControlRoomModule ? ControlRoomModule->AutoRecControl : nullptr; }

tController* ControlRoomAutoPlayControl() { return ControlRoomModule ? ControlRoomModule->AutoPlayControl : nullptr; }
