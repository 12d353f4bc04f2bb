#include "core/modules/FaderModule.h"

#include <algorithm>
#include <cmath>

#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/modules/AudioModules.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/OutputModule.h"
#include "core/modules/SendModules.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"

using namespace modsupport;

tFaderStartSettings FaderStartSettings;
tSendsToFaders SendsToFaders;

namespace {

namespace par = ci::fader;

// Engine addresses of the solo feeds.
constexpr uint8_t kBussFeedModule = 4;
constexpr uint8_t kFeedGain = 36;
constexpr uint8_t kFeedSwitch = 37;
constexpr uint8_t kFeedTap = 38;
constexpr uint8_t kTrimLevel = 1;
// Level and mute of the channel change together.
constexpr uint8_t kLevelAndMute = 35;
constexpr uint8_t kFaderSignalModule = 10;
constexpr uint8_t kFaderSignal = engineid::ResultSignal;
constexpr uint32_t kPFLTap = 0x1600;
constexpr uint32_t kPostFadeInsertTapOffset = 0x600;
// Levels sent to the engine stop here.
constexpr float kMaxFaderDB = 30.0f;

// Console options read here.
constexpr uint16_t kAutoPFLOnFadeDown = 1u << 5;  // MiscOptions
constexpr uint16_t kBackstopOn = 1u << 15;        // MiscOptions
constexpr uint8_t kSoloBussChoice = 1u << 3;      // ExtraOptions
constexpr uint8_t kOutputsSoloPostFade = 1u << 6;  // ExtraOptions
constexpr uint8_t kAuxSoloEndsSendsToFaders = 1u << 2;  // InputAssignment

// The solo solo-buss AFL control: 0 means the buss is in PFL.
constexpr uint8_t kSoloAFL = ci::solo::AFL;

// The backstop timer runs this many 100 ms ticks.
constexpr int kBackstopTicks = 3;

bool IsInput(uint8_t g) { return IsInputChannelType(g); }
int Legs(const tChannel* c) { return c ? StereoModeSignals(c->StereoMode() ? c->StereoMode() : 1) : 1; }

tChannel* SoloChannel(int n) {
  if (n < 0 || n > 1 || !SoloModules[size_t(n)]) return nullptr;
  return AsChannel(SoloModules[size_t(n)]->Parent);
}

bool SoloBussInAFL(int n) {
  if (n < 0 || n > 1 || !SoloModules[size_t(n)]) return false;
  const tController* afl = SoloModules[size_t(n)]->FindController(0, kSoloAFL);
  return afl && afl->OutputValue != 0;
}

// Whether a control group of the set that exists has its mute on.
bool MutedGroupIn(uint64_t Set) {
  for (int g = 0; g < kControlGroupCount; ++g) {
    const tControlGroup* group = ControlGroupTable[size_t(g)];
    if (group && (Set >> g & 1) && group->MuteControl && group->MuteControl->NextValue != 0) return true;
  }
  return false;
}

bool SoloBussInPFL(int n) {
  if (n < 0 || n > 1 || !SoloModules[size_t(n)]) return false;
  return !SoloBussInAFL(n);
}

}  // namespace

void SetFaderStartSettings(int Backstop, int BackstopTrigger, int FaderStartUp, int FaderStartDown) {
  tFaderStartSettings& s = FaderStartSettings;
  s.Backstop = std::clamp(Backstop, 5, 15);
  s.BackstopTrigger = std::clamp(BackstopTrigger, 1, s.Backstop - 1);
  s.FaderStartUp = std::clamp(FaderStartUp, 0, 255);
  s.FaderStartDown = std::clamp(FaderStartDown, 0, 255);
}

int ActiveBackstopOffset() { return (ConsoleRec.MiscOptions & kBackstopOn) ? FaderStartSettings.Backstop : 0; }

// ---------------------------------------------------------------------------
// Creation and addresses

void tFaderModule::CreateControllers() {
  tModule::CreateControllers();
  FaderControl = FindController(0, par::Fader);
  VCAControl = FindController(0, par::VCALevel);
  VCAFaderTotalControl = FindController(0, par::Total);
  ChannelMuteControl = FindController(0, par::Mute);
  HardMuteControl = FindController(0, par::HardMute);
  VCAMuteControl = FindController(0, par::VCAMute);
  DisplayMuteControl = FindController(0, par::DisplayMute);
  SoloControl = FindController(0, par::Solo);
  AlternateSoloControl = FindController(0, par::AlternateSolo);
  SoloChoiceControl = FindController(0, par::SoloChoice);
  SoloSafeControl = FindController(0, par::SoloSafe);
  AutoPFLControl = FindController(0, par::AutoPFL);
  StatusControl = FindController(0, ci::Status);
  GroupTouchControl = FindController(0, par::GroupTouch);
  GangTouchControl = FindController(0, par::GangTouch);
  CGReadoutControl = FindController(0, par::ControlGroups);
  TalkLevelControl = FindController(0, par::TalkLevel);
  TalkOnControl = FindController(0, par::TalkOn);
  TalkDimControl = FindController(0, par::TalkDim);
  AuxToFadersControl = FindController(0, par::SendsToFaders);
  AuxToRotariesControl = FindController(0, par::SendsToRotaries);
  MultiChannelControl = FindController(0, par::Multi);
  for (uint8_t b = 0; b < 2; ++b) {
    ChannelSetsControl[b] = FindController(b, ci::Sets);
    ControlGroupsControl[b] = FindController(b, par::ControlGroupSets);
  }
  SetDisplayMute();
  // A starting value, not a change of the session.
  if (ID.ChannelType == cgSolo && FaderControl) FaderControl->SetOutputValueBase(true, true, 0);
}

tFaderModule::~tFaderModule() {
  LeaveBackstopTimers();
  auto& deferred = DeferredFaderMessages();
  deferred.erase(std::remove_if(deferred.begin(), deferred.end(), [this](tController* c) { return c && c->Parent == this; }),
                 deferred.end());
  if (SendsToFaders.AuxOutput && SendsToFaders.AuxOutput->Parent == this) SendsToFaders.AuxOutput = nullptr;
  if (SendsToFaders.Input && SendsToFaders.Input->Parent == this) SendsToFaders.Input = nullptr;
}

tChannel* tFaderModule::OwnChannel() const { return AsChannel(Parent); }
uint8_t tFaderModule::OwnGroup() const { return ID.ChannelType; }

void tFaderModule::ResultSignalID(tEngineHeader& Header) const {
  tModule::ResultSignalID(Header);
  if (Header.IsZero()) return;
  Header.Module = kFaderSignalModule;
  Header.Parameter = kFaderSignal;
}

// ---------------------------------------------------------------------------
// Questions

bool tFaderModule::IsTalkValid() const {
  uint8_t g = OwnGroup();
  if (g == cgBussLegs) {
    const tChannel* self = OwnChannel();
    g = self ? TypeOfID(self->DataRec.BussID) : 0;
  }
  if (IsInput(g) || g == cgAuxOutputs || g == cgGroupOutputs) return true;
  return g == cgMatrixOutputs && ConsoleRec.nMatrixInputs < 32;
}

bool tFaderModule::HasBussing() const {
  const tChannel* self = OwnChannel();
  if (!self || self->nAudioChannel < 0) return false;
  const int last = self->nAudioChannel + nSignals - 1;
  return last < Engine_ChannelCount96k(ConsoleType, ConsoleRec.BussingMode);
}

bool tFaderModule::CanSolo() const {
  if (HasBussing()) return true;
  return ModelScreenHooks.MonitorMatrixUnusedInputs && ModelScreenHooks.MonitorMatrixUnusedInputs() > 0;
}

bool tFaderModule::IsSoloPFL() const {
  if (!IsInput(OwnGroup()) && (ConsoleRec.ExtraOptions & kOutputsSoloPostFade)) return false;
  const long choice = std::lround(OutputOf(SoloChoiceControl));
  if ((choice == 0 || choice == 2) && SoloBussInPFL(0)) return true;
  return (choice == 1 || choice == 2) && SoloBussInPFL(1);
}

// ---------------------------------------------------------------------------
// Engine messages

void tFaderModule::SendFaderEngineMessage() {
  if (!FaderControl) return;
  float level = FaderControl->OutputValue + OutputOf(VCAControl);
  if (OwnGroup() > cgInputs4 && IsOn(TalkOnControl)) level += OutputOf(TalkDimControl);
  const uint32_t word = FloatWord(DBToGain(std::min(level, kMaxFaderDB)));
  tEngineHeader h;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(FaderControl->ID, s, h);
    if (h.IsZero()) break;
    Engine_SendIDValueIfSet(h, word);
  }
}

void tFaderModule::SendMuteEngineMessage() {
  if (!ChannelMuteControl) return;
  // Solo in place cuts what is not soloed, the solo-safe channels apart.
  const uint32_t value = IsOn(DisplayMuteControl) || SoloInPlaceCuts(this) ? 1 : 0;
  tEngineHeader h;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(ChannelMuteControl->ID, s, h);
    if (h.IsZero()) break;
    Engine_SendIDValue(h, value);
  }
}

void tFaderModule::SetDisplayMute() {
  if (!DisplayMuteControl) return;
  const bool muted = IsOn(ChannelMuteControl) || IsOn(HardMuteControl) || IsOn(VCAMuteControl);
  LocalUpdate(DisplayMuteControl, muted ? 1.0f : 0.0f);
  DisplayMuteControl->SetFlashLevel(uint8_t(IsOn(HardMuteControl) ? 4 : 0));
}

void tFaderModule::Defer(tController* Control) {
  auto& list = DeferredFaderMessages();
  if (std::find(list.begin(), list.end(), Control) == list.end()) list.push_back(Control);
}

void tFaderModule::SendMute() {
  const bool recall = (ChannelMuteControl && (ChannelMuteControl->Changes & chRecall)) ||
                      (VCAMuteControl && (VCAMuteControl->Changes & chRecall));
  if (recall) SetDeferredFaderMute();
  if (DeferMute && ChannelMuteControl) {
    Defer(ChannelMuteControl);
    DeferMute = false;
  } else {
    SendMuteEngineMessage();
  }
}

void tFaderModule::SendTrimLevel() {
  if (!ChannelMuteControl) return;
  float gain = 1.0f;
  if (IsOn(HardMuteControl))
    gain = 0;
  else if (IsOn(TalkOnControl))
    gain = DBToGain(OutputOf(TalkDimControl));
  tEngineHeader h;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(ChannelMuteControl->ID, s, h);
    if (h.IsZero()) break;
    h.Module = kBussFeedModule;
    h.Parameter = kTrimLevel;
    Engine_SendIDValueIfSet(h, FloatWord(gain));
  }
}

void tFaderModule::SendHardMute(bool IsMuted) {
  if (tChannel* self = OwnChannel()) {
    self->SetChannelPath(mtFader);
    for (int32_t i = 0; i < self->Count(); ++i)
      if (auto* send = dynamic_cast<tAuxSendModule*>(self->Module(i))) send->ProcessHardMute(IsMuted);
  }
  SendTrimLevel();
}

// A controller whose value is about to change: its next value differs from
// its output, or it is the one being processed and its output just moved.
static bool Changing(const tController* c, const tController* Current) {
  if (!c) return false;
  if (c == Current) return c->PrevOutputValue != c->OutputValue;
  return c->NextValue != c->OutputValue;
}

void tFaderModule::SetDeferredFaderMute(const tController* Current) {
  if (ControlGroupsControl[0] && ControlGroupsControl[1] &&
      (Changing(ControlGroupsControl[0], Current) || Changing(ControlGroupsControl[1], Current))) {
    const uint16_t changes = uint16_t(ControlGroupsControl[0]->Changes | ControlGroupsControl[1]->Changes);
    SetControlGroups(GetCGbits(true), changes & chRecall, changes & chUpdateCues, true);
  }
  const bool willMute = (ChannelMuteControl && ChannelMuteControl->NextValue == 1) ||
                        (VCAMuteControl && VCAMuteControl->NextValue == 1);
  const bool muteChanges = Changing(ChannelMuteControl, Current) || Changing(VCAMuteControl, Current);
  const bool levelChanges = Changing(FaderControl, Current) || Changing(VCAControl, Current);
  if (muteChanges && levelChanges) {
    DeferFader = DeferFader || willMute;
    DeferMute = !willMute;
  }
}

void tFaderModule::SetSoloCoefficients(int nSolo, bool IsPFL) {
  const tChannel* self = OwnChannel();
  const tChannel* solo = SoloChannel(nSolo);
  if (!self || !solo || !HasBussing() || OwnGroup() == cgBussLegs || solo->nAudioChannel < 0) return;
  const bool input = IsInput(OwnGroup());
  if (!input && (ConsoleRec.ExtraOptions & kOutputsSoloPostFade)) IsPFL = false;
  const uint32_t offset = (!IsPFL && self->UsingPostFadeInsert()) ? kPostFadeInsertTapOffset : 0;
  tEngineHeader h;
  GetEngineHeader(ID, 0, h);
  if (h.IsZero()) return;
  h.Module = kBussFeedModule;
  const int ownMode = self->StereoMode() ? self->StereoMode() : 1;
  const int soloMode = solo->StereoMode() ? solo->StereoMode() : 1;
  for (int i = 0; i < nSignals; ++i)
    for (int j = 0; j < Legs(solo); ++j) {
      h.Channel = uint16_t(self->nAudioChannel + i);
      h.Band = uint16_t((h.Band & 0xF000) | ((solo->nAudioChannel + j) & 0x0FFF));
      uint32_t tap = offset;
      if (IsPFL)
        tap = kPFLTap;
      else if (input && soloMode >= 1 && soloMode <= 8)
        tap = uint32_t(InputTapCode(soloMode, j)) + offset;
      h.Parameter = kFeedTap;
      Engine_SendIDValue(h, tap);
      const float gain = (input && !IsPFL) ? 1.0f : FeedGain(ownMode, i, soloMode, j);
      h.Parameter = kFeedGain;
      Engine_SendIDValueIfSet(h, FloatWord(gain));
    }
}

// ---------------------------------------------------------------------------
// Processing

void tFaderModule::ProcessLevel(tController* Control) {
  if (Control == FaderControl && OwnGroup() == cgTalkbackInput && Control->OutputValue != 0)
    Control->SetOutputValue(true, false, 0);
  if (Control->Changes & chRecall) SetDeferredFaderMute(Control);
  if (Control == FaderControl && (Control->AutoMode == amUpdate || Control->AutoMode == amNulling) &&
      AutomationSwitches.RelativeTrim && Control->RelTrim())
    Control->OutputValue = Control->Value - Control->NullPoint + Control->DBValue;
  if (VCAFaderTotalControl) {
    VCAFaderTotalControl->Changes = Control->Changes;
    VCAFaderTotalControl->SetOutputValue(true, true, OutputOf(FaderControl) + OutputOf(VCAControl));
  }
  if (DeferFader && FaderControl) {
    Defer(FaderControl);
    DeferFader = false;
  } else {
    SendFaderEngineMessage();
  }
}

void tFaderModule::ProcessOutput(tController* Control) {
  const uint8_t p = Control->ID.Parameter;
  switch (p) {
    case par::Fader:
    case par::VCALevel:
      ProcessLevel(Control);
      return;
    case par::Mute:
      SetDisplayMute();
      if (Control->Changes & chRecall) SetDeferredFaderMute(Control);
      SendMute();
      return;
    case par::HardMute:
      SetDisplayMute();
      SendMute();
      SendHardMute(Control->OutputValue != 0);
      return;
    case par::VCAMute: {
      const bool fromGroups = Control->Changes & (chDriven | chRecall);
      const tChannel* self = OwnChannel();
      if (!fromGroups && self && self->DataRec.ControlGroups == 0 && Control->OutputValue != 0)
        Control->SetOutputValue(true, false, 0);
      SetDisplayMute();
      if (Control->Changes & chRecall) SetDeferredFaderMute(Control);
      SendMute();
      return;
    }
    case par::DisplayMute:
      SetDisplayMute();
      return;
    case par::Solo:
    case par::AlternateSolo:
      ProcessSolo(Control);
      return;
    case par::SoloChoice:
      ProcessSoloChoice(Control);
      return;
    case par::AutoPFL:
      AutoPFLActive = Control->OutputValue != 0;
      if (AutoPFLActive) {
        const int off = ActiveBackstopOffset();
        CheckAutoPFL(par::Mute, 0, uint8_t(IsOn(ChannelMuteControl) ? 1 : 0),
                     uint8_t(off + FaderStartSettings.FaderStartDown), uint8_t(off + FaderStartSettings.FaderStartUp));
      }
      return;
    case par::TalkLevel:
    case par::TalkOn:
    case par::TalkDim:
      ProcessTalk(Control);
      return;
    case par::ControlGroupSets:
      if (ControlGroupsControl[0] && ControlGroupsControl[1] &&
          (ControlGroupsControl[0]->NextValue != ControlGroupsControl[0]->PrevOutputValue ||
           ControlGroupsControl[1]->NextValue != ControlGroupsControl[1]->PrevOutputValue))
        SetControlGroups(GetCGbits(true), Control->Changes & chRecall, Control->Changes & chUpdateCues, false);
      return;
    case par::JoinLeave: {
      // Joining through the surface needs a control group in join mode;
      // with none the switch does not stay on.
      if (JoiningControlGroup >= kControlGroupCount) {
        LocalUpdate(Control, 0);
        return;
      }
      tController* sets = ControlGroupsControl[JoiningControlGroup / 24];
      if (!sets) return;
      const uint32_t bit = 1u << (JoiningControlGroup % 24);
      uint32_t bits = uint32_t(RouteOf(sets->OutputValue));
      bits = Control->OutputValue != 0 ? bits | bit : bits & ~bit;
      sets->SetFromSurface(Control->Changes & chUpdateCues, RouteValue(int32_t(bits)));
      return;
    }
    case par::Gang:
      ProcessGang(Control);
      return;
    case par::SendsToFaders: {
      const bool input = IsInput(OwnGroup()), aux = OwnGroup() == cgAuxOutputs;
      if (!input && !aux) return;
      tController*& active = input ? SendsToFaders.Input : SendsToFaders.AuxOutput;
      if (Control->OutputValue != 0) {
        // Only one of each kind is on: the previous one goes off.
        tController* previous = active != Control ? active : nullptr;
        active = Control;
        if (previous) previous->SetFromSurfaceNow(false, 0);
      } else if (active == Control) {
        active = nullptr;
      }
      if (aux) {
        if (tChannel* self = OwnChannel()) self->SetNameColour(Control->OutputValue != 0 ? 2 : 0);
        // The input strips' faders now move this aux's sends, or their own
        // levels again.
        if (ModelSurfaceHooks.ReassignStripFaders) ModelSurfaceHooks.ReassignStripFaders();
      }
      return;
    }
    case par::Link:
      if (tChannel* self = OwnChannel()) self->DataRec.MultiLinked = uint8_t(std::lround(Control->OutputValue));
      return;
    case ci::Sets:
      if (tChannel* self = OwnChannel()) {
        const uint32_t lo = uint32_t(RouteOf(OutputOf(ChannelSetsControl[0])));
        const uint32_t hi = uint32_t(RouteOf(OutputOf(ChannelSetsControl[1])));
        // Band 0 carries sets 1 to 24, band 1 sets 25 to 32 in its low bits.
        self->DataRec.ChannelSets = (lo & 0xFFFFFF) | (hi & 0xFF) << 24;
      }
      return;
    case par::Multi:
      SetMultiChannel();
      return;
    case ci::InsertPosition:
      if (Control->OutputValue != 0) {
        if (tChannel* self = OwnChannel())
          if (tModule* insertB = self->FindModule(mtInsert, 1))
            if (tController* c = insertB->FindController(1, ci::InsertPosition)) c->SetFromSurfaceNow(false, 0);
        LocalUpdate(Control, 0);
      }
      return;
    default:
      if (p >= ci::FullSafe && p <= ci::LastSafe) ProcessSafe(Control);
      return;
  }
}

void tFaderModule::ProcessSolo(tController* Control) {
  if (Control->OutputValue == Control->PrevOutputValue) return;
  const bool on = Control->OutputValue != 0;
  // A solo pressed by the operator is touched; the backstop's and auto
  // PFL's are not.
  const bool byHand = Control->Touched();
  if (on && !CanSolo()) {
    Control->SetOutputValue(true, false, 0);
    ShowMaximumSolosWarning(0);
    return;
  }
  SetSolo(Control);
  const tChannel* self = OwnChannel();
  const bool auxSolo = OwnGroup() == cgAuxOutputs ||
                       (OwnGroup() == cgBussLegs && self && TypeOfID(self->DataRec.BussID) == cgAuxOutputs);
  if (!on && auxSolo && (ConsoleRec.InputAssignment & kAuxSoloEndsSendsToFaders) && AuxToFadersControl) {
    AuxToFadersControl->Changes |= chDriven;
    AuxToFadersControl->SurfaceInput(CurrentAutomationTime(), 0);
  }
  if (on && byHand && ActiveBackstopOffset() != 0) {
    const long choice = std::lround(OutputOf(SoloChoiceControl));
    bool pfl;
    if (ConsoleRec.ExtraOptions & kSoloBussChoice) {
      const int buss = Control == SoloControl ? int(choice) : 1 - int(choice);
      pfl = SoloBussInPFL(buss);
    } else {
      pfl = (choice == 0 && SoloBussInPFL(0)) || (choice == 1 && SoloBussInPFL(1)) ||
            (choice == 2 && (SoloBussInPFL(0) || SoloBussInPFL(1)));
    }
    if (pfl) BackstopSoloed = false;
  }
  if (byHand && IsSoloPFL())
    AutoPFLActive = on ? !(ConsoleRec.MiscOptions & kAutoPFLOnFadeDown) : IsOn(AutoPFLControl);
}

void tFaderModule::SetSolo(tController* aSoloControl) {
  tChannel* self = OwnChannel();
  if (!self) return;
  // A channel solo going off ends the node solos of its sends.
  if (aSoloControl->OutputValue == 0) self->CancelPivexSolos(nullptr);
  const bool isSolo = aSoloControl == SoloControl;
  const long choice = std::lround(OutputOf(SoloChoiceControl));
  bool feed[2];
  if (ConsoleRec.ExtraOptions & kSoloBussChoice) {
    feed[0] = choice == (isSolo ? 0 : 1);
    feed[1] = choice == (isSolo ? 1 : 0);
  } else {
    feed[0] = choice == 0 || choice == 2;
    feed[1] = choice == 1 || choice == 2;
  }
  const uint32_t value = aSoloControl->OutputValue != 0 ? 0 : 1;
  tEngineHeader h;
  GetEngineHeader(ID, 0, h);
  if (!h.IsZero() && HasBussing()) {
    h.Module = kBussFeedModule;
    h.Parameter = kFeedSwitch;
    for (int b = 0; b < 2; ++b) {
      if (!feed[b]) continue;
      const tChannel* solo = SoloChannel(b);
      const int first = b == 0 ? SoloEngineBuss : (solo ? solo->nAudioChannel : -1);
      if (first < 0) continue;
      for (int i = 0; i < nSignals; ++i)
        for (int j = 0; j < Legs(solo); ++j) {
          h.Band = uint16_t((h.Band & 0xF000) | ((first + j) & 0x0FFF));
          h.Channel = uint16_t(self->nAudioChannel + i);
          Engine_SendIDValue(h, value);
        }
    }
  }
  for (int b = 0; b < 2; ++b)
    if (feed[b] && SoloModules[size_t(b)]) SoloModules[size_t(b)]->ActivateSolo(aSoloControl);
  aSoloControl->StoreTallyOutput(true);
}

void tFaderModule::ProcessSoloChoice(tController* Control) {
  if (IsOn(SoloControl) || IsOn(AlternateSoloControl)) {
    const float wanted = Control->OutputValue;
    Control->OutputValue = Control->PrevOutputValue;
    tController* active = IsOn(SoloControl) ? SoloControl : AlternateSoloControl;
    active->DirectInput(CurrentAutomationTime(), 0);
    Control->SetOutputValue(true, true, wanted);
    if (SoloControl) SoloControl->StoreTallyOutput(true);
  }
}

void tFaderModule::ProcessTalk(tController* Control) {
  if (!IsTalkValid()) return;
  if (IsInput(OwnGroup()))
    SendTalkToDirectParameters(Control);
  else
    SendTalkToBussParameters(Control);
}

void tFaderModule::SendTalkToBussParameters(tController* Control) {
  const tChannel* self = OwnChannel();
  tChannel* talkback = TalkbackInputChannel;
  const uint8_t g = OwnGroup() == cgBussLegs && self ? TypeOfID(self->DataRec.BussID) : OwnGroup();
  const uint16_t target = OwnGroup() == cgBussLegs && self ? self->DataRec.BussID : (self ? self->ID() : 0);
  tController* onControl = nullptr;
  tController* level = nullptr;
  if (talkback) {
    if (g == cgAuxOutputs) {
      if (tModule* send = talkback->FindModule(mtAuxSend, uint8_t(target))) {
        onControl = send->FindController(uint8_t(target), ci::auxsend::SendOn);
        level = send->FindController(uint8_t(target), ci::auxsend::SendLevel);
      }
    } else if (g == cgGroupOutputs) {
      if (tModule* send = talkback->FindFirstModule(mtGroupSend)) {
        onControl = send->FindController(uint8_t(target), ci::groupsend::Group);
        level = send->FindController(uint8_t(target), 36);
      }
    }
  }
  const bool talkOn = IsOn(TalkOnControl);
  if (Control == TalkOnControl) {
    if (onControl) onControl->SetFromSurfaceNow(false, talkOn ? 1.0f : 0.0f);
  } else if (level) {
    level->SetFromSurfaceNow(false, OutputOf(TalkLevelControl) - OutputOf(TalkDimControl));
  }
  if (Control == TalkOnControl || talkOn) {
    if (FaderControl) ProcessLevel(FaderControl);
    SendTrimLevel();
  }
}

void tFaderModule::SendTalkToDirectParameters(tController* Control) {
  const tChannel* self = OwnChannel();
  auto* out = self ? dynamic_cast<tOutputModule*>(self->OutputModule) : nullptr;
  if (!out) return;
  out->TalkActive = IsOn(TalkOnControl);
  if (Control == TalkDimControl) out->TalkTrimdB = Control->OutputValue;
  if (Control == TalkOnControl) out->RerouteOutputs(Control->Changes);
  if (Control == TalkOnControl || out->TalkActive) out->SendOutputGains(true);
}

void tFaderModule::ProcessSafe(tController* Control) {
  const uint8_t p = Control->ID.Parameter;
  tChannel* self = OwnChannel();
  if (!self || !TheConsole) return;
  if (p == ci::FullSafe) {
    SwitchFullSafe(Control->OutputValue != 0);
  } else if (!TheConsole->ChannelSafeValid(self->ID(), p)) {
    LocalUpdate(Control, 0);
    return;
  }
  CheckFullSafe();
}

void tFaderModule::SwitchFullSafe(bool IsSafe) {
  tChannel* self = OwnChannel();
  if (!self || !TheConsole) return;
  for (uint8_t p = ci::FullSafe + 1; p <= ci::LastSafe; ++p)
    if (TheConsole->ChannelSafeValid(self->ID(), p))
      if (tController* c = FindController(0, p)) LocalUpdate(c, IsSafe ? 1.0f : 0.0f);
}

void tFaderModule::CheckFullSafe() {
  tChannel* self = OwnChannel();
  if (!self || !TheConsole) return;
  bool all = TheConsole->ChannelSafeValid(self->ID(), ci::FullSafe);
  for (uint8_t p = ci::FullSafe + 1; p <= ci::LastSafe; ++p) {
    if (!TheConsole->ChannelSafeValid(self->ID(), p)) continue;
    const tController* c = FindController(0, p);
    const bool on = IsOn(c);
    const uint16_t bit = uint16_t(1u << (p - ci::FullSafe));
    if (on)
      self->DataRec.SnapshotSafe |= bit;
    else
      self->DataRec.SnapshotSafe &= uint16_t(~bit);
    all = all && on;
  }
  if (tController* full = FindController(0, ci::FullSafe)) LocalUpdate(full, all ? 1.0f : 0.0f);
  if (all)
    self->DataRec.SnapshotSafe |= 1u;
  else
    self->DataRec.SnapshotSafe &= uint16_t(~1u);
  self->SetNameColour(0);
  if (StatusControl) StatusControl->StoreTallyOutput(true);
}

void tFaderModule::ProcessGang(tController* GangControl) {
  tChannel* self = OwnChannel();
  if (!self) return;
  if (GangControl->OutputValue == 0) LocalUpdate(GangTouchControl, 0);
  // The channel's modules join the gang's member lists and the gang marks
  // of its group are set again; the gang table may answer another number
  // (a new gang for 255), which the switch then shows.
  const uint8_t gang = GangControl->OutputValue != 0 ? uint8_t(std::clamp(modules::IntOf(GangControl), 0, 255)) : 0;
  self->SetGangMember(gang, false);
  LocalUpdate(GangControl, float(self->DataRec.GangMember));
  SetSessionChanged(true);
  if (StatusControl) StatusControl->StoreTallyOutput(true);
}

void tFaderModule::SetMultiChannel() {
  tChannel* self = OwnChannel();
  if (!self || !MultiChannelControl) return;
  const uint32_t ref = uint32_t(RouteOf(MultiChannelControl->OutputValue));
  const uint16_t multi = uint16_t(ref & 0xFFFF);
  const int32_t index = int32_t(ref >> 16);
  if (multi != 0) {
    // Only a multi takes members: a reference to any other channel, or to
    // none, is dropped.
    const tChannel* target = ChannelAt(this, multi);
    if (!target || TypeOfID(multi) != cgMultis) {
      LocalUpdate(MultiChannelControl, 0);
      return;
    }
  }
  const uint16_t oldMulti = self->DataRec.MultiChannelID;
  if (multi == 0 && oldMulti == 0) return;
  if (multi == oldMulti && index == self->DataRec.MultiChannelIndex) {
    const tChannel* target = ChannelAt(this, multi);
    const auto* group = target ? dynamic_cast<const tControlGroup*>(target->FindFirstModule(mtControlGroup)) : nullptr;
    if (group && group->GroupMembers.Member(index) == this) return;
  }
  // A member moving to another multi or position leaves its old place
  // first, so that no member list keeps it twice.
  if (oldMulti != 0 && multi != 0) self->JoinMultiChannel(0, -1);
  self->JoinMultiChannel(multi, multi != 0 ? index : -1);
}

uint64_t tFaderModule::GetCGbits(bool Next) const {
  auto bits = [&](const tController* c) {
    return c ? uint64_t(uint32_t(RouteOf(Next ? c->NextValue : c->OutputValue)) & 0xFFFFFF) : 0;
  };
  return bits(ControlGroupsControl[0]) | bits(ControlGroupsControl[1]) << 24;
}

void tFaderModule::SetControlGroups(uint64_t NewSet, bool FromRecall, bool OptionActive, bool ViaInputQueue) {
  tChannel* self = OwnChannel();
  if (!self) return;
  const uint64_t OldSet = self->DataRec.ControlGroups;
  float vca = VCAControl ? VCAControl->NextValue : 0.0f;
  bool vcaMute = VCAMuteControl && VCAMuteControl->NextValue != 0;
  bool autoMute = false;
  for (int g = 0; g < kControlGroupCount; ++g) {
    tControlGroup* group = ControlGroupTable[size_t(g)];
    const bool was = OldSet >> g & 1, is = NewSet >> g & 1;
    if (!group || was == is) continue;
    // A group that trims its members (its post-fader switch on) holds their
    // VCA at its own fader: the member takes the level on joining and gives
    // it back on leaving.
    const float level = IsOn(group->PostFaderControl) ? OutputOf(group->FaderControl) : 0.0f;
    if (is) {
      group->Join(this);
      vca += level;
      if (group->MuteControl && group->MuteControl->NextValue != 0) vcaMute = true;
    } else {
      group->Leave(this);
      vca -= level;
      // Another muted group the channel stays in keeps it muted.
      vcaMute = MutedGroupIn(NewSet);
    }
    if (JoiningControlGroup == g) LocalUpdate(FindController(0, par::JoinLeave), is ? 1.0f : 0.0f);
    if (!FromRecall) autoMute = autoMute || IsOn(group->AutoMuteControl);
  }
  bool muteChanged = false;
  if (VCAMuteControl && vcaMute != (VCAMuteControl->NextValue != 0)) {
    VCAMuteControl->Changes |= chDriven | chRecall;
    muteChanged = true;
  }
  if (autoMute && ChannelMuteControl) {
    // An auto-mute group mutes a channel that joins it and opens one that
    // leaves the last of its groups.
    const float wanted = NewSet != 0 ? 1.0f : 0.0f;
    if (ChannelMuteControl->OutputValue != wanted)
      ChannelMuteControl->SetFromSurface(OptionActive, wanted);
    else
      autoMute = false;
  } else {
    autoMute = false;
  }
  if (NewSet != OldSet) {
    self->DataRec.ControlGroups = NewSet;
    if (CGReadoutControl) CGReadoutControl->StoreTallyOutput(true);
    LocalUpdate(ControlGroupsControl[0], RouteValue(int32_t(NewSet & 0xFFFFFF)));
    LocalUpdate(ControlGroupsControl[1], RouteValue(int32_t((NewSet >> 24) & 0xFFFFFF)));
  }
  bool levelChanged = false;
  if (VCAControl && vca != VCAControl->NextValue) {
    VCAControl->Changes |= chRecall | chLocalOnly;
    levelChanged = true;
  }
  if ((muteChanged || autoMute) && levelChanged && ChannelMuteControl) {
    // The engine is told that level and mute change together.
    tEngineHeader h;
    for (int s = 0; s < nSignals; ++s) {
      GetEngineHeader(ChannelMuteControl->ID, s, h);
      if (h.IsZero()) break;
      h.Parameter = kLevelAndMute;
      Engine_SendIDValue(h, 1);
    }
  }
  const int32_t now = CurrentAutomationTime();
  auto enter = [&](tController* c, float v) {
    if (ViaInputQueue)
      c->SurfaceInput(now, v);
    else
      c->DirectInput(now, v);
  };
  if (muteChanged) enter(VCAMuteControl, vcaMute ? 1.0f : 0.0f);
  if (levelChanged) enter(VCAControl, vca);
}

// ---------------------------------------------------------------------------
// Fader starts, auto PFL and the backstop

void tFaderModule::CheckFaderStarts(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh,
                                    uint8_t HiThresh) {
  if (ParameterID != par::Fader && ParameterID != par::Mute) return;
  CheckMacros(ParameterID, OldPos, NewPos, LoThresh, HiThresh);
  if (ParameterID != par::Fader) return;
  if (IsOn(AutoPFLControl)) CheckAutoPFL(ParameterID, OldPos, NewPos, LoThresh, HiThresh);
  const uint8_t g = OwnGroup();
  if (IsStripGroup(g) && FaderControl && !(FaderControl->Changes & chDriven) && ActiveBackstopOffset() != 0)
    CheckBackstopPFL(OldPos, NewPos);
}

void tFaderModule::CheckMacros(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh,
                               uint8_t HiThresh) {
  const tChannel* self = OwnChannel();
  if (self && OwnGroup() == cgBussLegs) self = ChannelAt(this, self->DataRec.BussID);
  RunChannelMacros(self, ParameterID, OldPos, NewPos, LoThresh, HiThresh, ChannelMuteControl);
}

void RunChannelMacros(const tChannel* Channel, uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh,
                      uint8_t HiThresh, const tController* Mute) {
  if (!Channel) return;
  if (ParameterID == par::Fader) {
    if (!ModelExtControlHooks.FaderMacroTriggered) return;
    if (OldPos < HiThresh && HiThresh <= NewPos) {
      if (Channel->DataRec.FaderUpMacro)
        ModelExtControlHooks.FaderMacroTriggered(Channel->DataRec.FaderUpMacro, LoThresh, HiThresh);
    } else if (OldPos > LoThresh && LoThresh >= NewPos) {
      if (Channel->DataRec.FaderDownMacro)
        ModelExtControlHooks.FaderMacroTriggered(Channel->DataRec.FaderDownMacro, LoThresh, HiThresh);
    }
  } else if (ParameterID == par::Mute && ModelExtControlHooks.MuteMacroTriggered && Mute) {
    tMacro* m = Mute->NextValue == 0 ? Channel->DataRec.MuteOffMacro : Channel->DataRec.MuteOnMacro;
    if (m) ModelExtControlHooks.MuteMacroTriggered(m);
  }
}

void tFaderModule::CheckAutoPFL(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh,
                                uint8_t HiThresh) {
  if (!AutoPFLActive || !IsSoloPFL()) return;
  AutoPFLCrossing(SoloControl, FaderControl, ParameterID, OldPos, NewPos, LoThresh, HiThresh);
}

void AutoPFLCrossing(tController* Solo, tController* Fader, uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos,
                     uint8_t LoThresh, uint8_t HiThresh) {
  if (!Solo) return;
  const bool fadeDown = ConsoleRec.MiscOptions & kAutoPFLOnFadeDown;
  const int32_t now = CurrentAutomationTime();
  if (ParameterID == par::Fader) {
    if (OldPos < HiThresh && HiThresh <= NewPos)
      Solo->NonSurfaceInputToAll(now, 0);
    else if (fadeDown && OldPos > LoThresh && LoThresh >= NewPos)
      Solo->NonSurfaceInputToAll(now, 1);
  } else if (ParameterID == par::Mute && fadeDown && Fader) {
    const bool wanted = NewPos != 0 || Fader->ResponseLUTIndex(Fader->OutputValue) < LoThresh;
    if (IsOn(Solo) != wanted) Solo->NonSurfaceInputToAll(now, wanted ? 1.0f : 0.0f);
  }
}

void tFaderModule::BackstopSoloPair(tController*& First, tController*& Second) const {
  First = SoloControl;
  Second = nullptr;
  if (!(ConsoleRec.ExtraOptions & kSoloBussChoice) || !AlternateSoloControl) return;
  if (std::lround(OutputOf(SoloChoiceControl)) == 0) {
    First = SoloControl;
    Second = AlternateSoloControl;
  } else {
    First = AlternateSoloControl;
    Second = SoloControl;
  }
  if (SoloBussInAFL(0)) First = nullptr;
  if (SoloBussInAFL(1)) Second = nullptr;
}

void tFaderModule::LeaveBackstopTimers() {
  auto& list = TimedBackStopFaders();
  list.erase(std::remove(list.begin(), list.end(), static_cast<tModule*>(this)), list.end());
}

void tFaderModule::CheckBackstopPFL(uint8_t OldPos, uint8_t NewPos) {
  const int T = FaderStartSettings.BackstopTrigger;
  tController *first, *second;
  BackstopSoloPair(first, second);
  const int32_t now = CurrentAutomationTime();
  if (OldPos < T + 1 && T + 1 <= NewPos) {
    const bool autoPFL = (ConsoleRec.MiscOptions & kAutoPFLOnFadeDown) && IsOn(AutoPFLControl) && IsSoloPFL();
    if (BackstopSoloed && !autoPFL) {
      if (first) first->NonSurfaceInputToAll(now, 0);
      if (second) second->NonSurfaceInputToAll(now, 0);
    }
    LeaveBackstopTimers();
    BackstopSoloed = false;
    return;
  }
  const bool touched = FaderControl && FaderControl->Touched();
  const bool oneOff = (first && !IsOn(first)) || (second && !IsOn(second));
  if (OldPos > T - 1 && T - 1 >= NewPos && touched && oneOff) {
    auto& list = TimedBackStopFaders();
    if (std::find(list.begin(), list.end(), static_cast<tModule*>(this)) == list.end()) list.push_back(this);
    BackstopTimerCount = kBackstopTicks;
  }
}

void tFaderModule::BackstopFaderTimer() {
  if (--BackstopTimerCount > 0) return;
  LeaveBackstopTimers();
  if (!FaderControl) return;
  // The trigger is a raw fader position: the fader's place in its curve is
  // compared with it, not its level in dB.
  const int position = FaderControl->ResponseLUTIndex(FaderControl->NextValue);
  if (position > FaderStartSettings.BackstopTrigger || !FaderControl->Touched()) return;
  tController *first, *second;
  BackstopSoloPair(first, second);
  const int32_t now = CurrentAutomationTime();
  if (first) first->NonSurfaceInputToAll(now, 1);
  if (second) second->NonSurfaceInputToAll(now, 1);
  BackstopSoloed = true;
}

// ---------------------------------------------------------------------------
// Resend and touch

void tFaderModule::ResendControllers() {
  tModule::ResendControllers();
  for (int b = 0; b < 2; ++b)
    if (SoloModules[size_t(b)]) SetSoloCoefficients(b, !SoloBussInAFL(b));
  if (ChannelMuteControl) ProcessOutput(ChannelMuteControl);
  if (OwnGroup() == cgSolo) {
    if (tChannel* self = OwnChannel()) self->SetChannelPath(mtFader);
  } else if (HardMuteControl) {
    ProcessOutput(HardMuteControl);
  }
  const uint8_t g = OwnGroup();
  if ((g == cgAuxOutputs || g == cgGroupOutputs || g == cgMatrixOutputs) && IsTalkValid() && TalkLevelControl &&
      TalkOnControl) {
    ProcessOutput(TalkLevelControl);
    ProcessOutput(TalkOnControl);
  } else if (FaderControl) {
    ProcessOutput(FaderControl);
  }
  if (const tChannel* self = OwnChannel())
    if (ControlGroupsControl[0] && ControlGroupsControl[1] && self->DataRec.ControlGroups != GetCGbits(false)) {
      ProcessOutput(ControlGroupsControl[0]);
      ProcessOutput(ControlGroupsControl[1]);
    }
}

void tFaderModule::ControllerTouch(tController* Control, bool IsTouched) {
  if (Control == FaderControl) {
    if (IsTouched)
      Control->States |= stTouched;
    else
      Control->States &= uint8_t(~stTouched);
    tChannel* self = OwnChannel();
    if (self && self->DataRec.GangMember != 0) {
      if (GangTouchControl) GangTouchControl->SurfaceInput(CurrentAutomationTime(), IsTouched ? 1.0f : 0.0f);
      self->SetNameColour(IsTouched ? 4 : 0);
    }
  }
  tModule::ControllerTouch(Control, IsTouched);
}
