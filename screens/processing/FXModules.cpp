/*
 * Turns the controllers of an effect channel into engine messages and keeps count of the engine
 * resources the effects occupy. CreateFXModule picks a class by FX type; the constructor claims
 * engine channels and the destructor gives them back. A changed controller enters ProcessOutput,
 * which takes an address from GetEngineHeader, scales or splits the value and sends it; a zero
 * header means the effect has no engine channel. A change of type runs through ChangeFXResource,
 * which silences the effect, sends type, table and controllers in that order, and then opens the
 * sound again. The resource counts and the global tap times are shared by the modules.
 */
#include "screens/processing/FXModules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/lib/Globals.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ModuleSupport.h"
#include "core/engine/AudioEngine.h"
#include "screens/processing/FXFactory.h"
#include "screens/processing/FXResources.h"

// Raised in the tFXModule constructor and lowered in its destructor, so a module must keep the
// EngineFXtype it was counted under. Entry 0 collects the types without an engine resource;
// CanChangeFXType leaves it out of the total.
std::array<int32_t, kFXResourceTypes> FXResourceTypeCount{};

namespace {

// Engine sections of the two effect processors.
constexpr int kSharcSection = 5, kReverbSection = 6;
// The engine module of the effects, and the one of an effect's input and
// level stage (trim and mix of the silencing).
constexpr uint8_t kFXEngineModule = 18, kFXInputModule = 5;
// Lower channels belong to the SHARC section in two blocks of 64, each with its own resource
// manager; from 128 on, channels belong to the reverb section and are renumbered from 0.
constexpr int kSharcChannels = 128;
// The exit state of a close for a reboot: the engine keeps its effects.
constexpr uint16_t kRebootExit = 110;

bool IsTableReverb(int t) { return t >= 20151 && t <= 20175; }

void SendWord(const tEngineHeader& h, uint32_t w) { Engine_SendIDValue(h, w); }

}  // namespace

// ---------------------------------------------------------------------------
// The FX type map

uint16_t FXResourceTypeOf(uint16_t t, uint16_t aStereoMode) {
  // The width matters for 20254 and 20255 alone, which have separate mono and stereo resources;
  // the other types map the same way in either mode.
  const bool stereo = aStereoMode == 2;
  if (t >= 20001 && t <= 20022) return 4;
  if (t >= 20023 && t <= 20050) return 0;
  if (t >= 20051 && t <= 20072) return 5;
  if (t >= 20073 && t <= 20100) return 0;
  if (t >= 20101 && t <= 20122) return 6;
  if (t >= 20151 && t <= 20175) return kStereoReverbResource;
  if (t == 20229) return 3;
  if (t >= 20234 && t <= 20239) return 13;
  if (t >= 20246 && t <= 20249) return 12;
  if (t == 20253) return 11;
  if (t == 20254) return stereo ? 10 : 9;
  if (t == 20255) return stereo ? 8 : 7;
  // Resource 0 stands for no engine effect. Type 0 and the gaps between the ranges end here.
  return 0;
}

// Answers from the current counts and reserves nothing, so the answer holds only until another
// effect is created or removed.
bool CanChangeFXType(uint16_t aNewType, uint16_t aStereoMode, uint16_t aCurrentType) {
  const uint16_t newRT = FXResourceTypeOf(aNewType, aStereoMode);
  bool allowed;
  // An exchange within one resource type leaves the load as it was, so the capacity tests are
  // skipped.
  if (newRT == FXResourceTypeOf(aCurrentType, aStereoMode)) {
    allowed = true;
  } else if ((aNewType >= 20001 && aNewType <= 20150) || (aNewType >= 20176 && aNewType <= 20255)) {
    bool allUsed = true;
    // Stops at the first free channel; the SHARC side counts as full only when channels 0 to 127
    // are all taken.
    for (int c = 0; c < kSharcChannels && allUsed; ++c) allUsed = FXResourceUsed(c);
    allowed = IsFXTypeAvailable(2, newRT) && !allUsed;
  } else {
    const auto& n = FXResourceTypeCount;
    // Weighs the reverb kinds by their cost of 1, 2 or 4 units against 32. Fifteen effects of type
    // 66 make 30 and let another in; sixteen make 32 and refuse it.
    allowed = n[64] + 2 * n[65] + 2 * n[66] + 2 * n[67] + 4 * n[68] + 4 * n[69] < 32;
  }
  // Only a step from no effect to an effect raises the number of effects, so the MaxEffects limit
  // is tested just here. Replacing one effect with another passes even at the limit.
  if (allowed && aCurrentType == 0) {
    int32_t effects = 0;
    for (int rt = 1; rt < kFXResourceTypes; ++rt) effects += FXResourceTypeCount[size_t(rt)];
    allowed = effects < MaxEffects;
  }
  return allowed;
}

// ---------------------------------------------------------------------------
// tFXModule

tFXModule::tFXModule(tConsoleList* aParent, const tControlID& anID) : tGraphicEQModule(aParent, anID) {
  // The band of the module's ID carries the FX type less 20000: band 151 makes type 20151.
  // CreateFXModule uses the same sum to pick the class.
  const uint16_t t = uint16_t(20000 + anID.Band);
  FXType = t;
  const uint16_t stereo = StereoModeOfChannel();
  // Fixed here for the module's life. The destructor uses the stored value for the count and the
  // SHARC budget, so a later change of the channel's width cannot unbalance them.
  EngineFXtype = uint8_t(FXResourceTypeOf(t, stereo));
  ++FXResourceTypeCount[EngineFXtype];
  const tFactoryFXEntry* entry = FactoryFXEntryOf(t);
  // A factory entry with FixedSignals sets the number of engine channels itself; otherwise, or
  // without an entry, it is the channel's width, 1 or 2.
  SignalsAllocated = entry && entry->FixedSignals ? entry->Signals : uint8_t(stereo);
  tChannel* ch = FXChannel();
  if (!ch) return;
  // A negative result means no engine channel was found. The module still exists and is counted,
  // but GetEngineHeader then returns a zero header and its messages are dropped.
  ch->nAudioChannel = FindFreeFXResource(SignalsAllocated, t, stereo);
  if (ch->nAudioChannel < 0) return;
  AllocateFXResource(ch->nAudioChannel, SignalsAllocated);
  // Reverb channels have no SHARC budget to reserve. Channel 70, for example, goes to manager 70 /
  // 64 = 1.
  if (ch->nAudioChannel < kSharcChannels)
    SharcReserved = SharcFXResourceManager(ch->nAudioChannel / 64).AllocateResources(EngineFXtype, ch->nAudioChannel);
}

// The order matters: forms close first, then the engine effect is cleared while nAudioChannel
// still gives its address, and only then are the channels released. Virtual calls made from here
// reach tFXModule's own versions, as the derived part is already gone.
tFXModule::~tFXModule() {
  tChannel* ch = FXChannel();
  if (ch && ch->ChannelForms && ModelScreenHooks.CloseChannelForm) {
    // A closing form takes itself out of the list; one that does not is
    // taken out here so that the walk ends.
    while (ch->ChannelForms->Count() > 0) {
      void* form = ch->ChannelForms->Last();
      ModelScreenHooks.CloseChannelForm(ch, form);
      if (ch->ChannelForms->Count() > 0 && ch->ChannelForms->Last() == form) ch->ChannelForms->Delete(ch->ChannelForms->Count() - 1);
    }
  }
  // Clears the effect in the engine if one was set. On a reboot exit this is skipped, which leaves
  // the engine's effect running.
  if (ResourceID != 0 && ExitState != kRebootExit) ChangeFXResource(0);
  if (ch && ch->nAudioChannel >= 0) {
    if (ch->nAudioChannel < kSharcChannels && SharcReserved)
      SharcFXResourceManager(ch->nAudioChannel / 64).DeallocateResources(EngineFXtype, ch->nAudioChannel);
    // Must use the same signal count that was allocated, hence the stored SignalsAllocated and not
    // the channel's present width.
    ReleaseFXResource(ch->nAudioChannel, SignalsAllocated);
    ch->nAudioChannel = -1;
  }
  // Runs even when no engine channel was found, since the constructor counted the module before it
  // looked for one.
  --FXResourceTypeCount[EngineFXtype];
}

tChannel* tFXModule::FXChannel() const { return modules::ChannelOf(this); }

// Any mode other than 2, and a missing channel too, counts as mono, so the result is always 1 or
// 2.
uint16_t tFXModule::StereoModeOfChannel() const {
  const tChannel* ch = FXChannel();
  return ch && ch->StereoMode() == 2 ? 2 : 1;
}

// Starts from an empty header and leaves it so when there is no engine channel; callers test
// IsZero before sending. Otherwise signal 1 of an effect on channel 130 becomes channel 131 - 128
// = 3 in section 6.
void tFXModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  Header = tEngineHeader();
  const tChannel* ch = FXChannel();
  if (!ch || ch->nAudioChannel < 0) return;
  Header.Parameter = anID.Parameter;
  Header.Module = kFXEngineModule;
  int channel = ch->nAudioChannel + nSignal;
  int section = kSharcSection;
  if (channel >= kSharcChannels) {
    channel -= kSharcChannels;
    section = kReverbSection;
  }
  // The low 12 bits hold the band, because the top 4 bits of Header.Band take the section: section
  // 5 with band 3 gives 0x5003.
  int band = anID.Band & 0xFFF;
  // For a source the band selects the input, which the engine keeps as a channel of its own: band
  // 1 on channel 10 addresses channel 11, band 0, of the input module.
  if (anID.Parameter == fxc::Source) {
    Header.Module = kFXInputModule;
    channel += band;
    band = 0;
  }
  Header.Band = uint16_t(section << 12 | band);
  Header.Channel = uint16_t(channel);
}

// Handles what the effect kinds share and hands the rest to the equalizer base class. Derived
// kinds pass their Source, Resource and FullSafe controllers here.
void tFXModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  switch (Control->ID.Parameter) {
    // The controller's value is the FX type itself; 0 takes the effect off.
    case fxc::Resource: ChangeFXResource(uint16_t(std::lround(Control->OutputValue))); return;
    case fxc::FullSafe:
      // Kept in the channel's data record; the engine gets no message for it.
      if (tChannel* ch = FXChannel()) ch->DataRec.SnapshotSafe = Control->OutputValue != 0 ? 1 : 0;
      return;
    case fxc::Gang: return;
    case fxc::Source:
      // A mono effect has no second input, so the source of band 1 is dropped.
      if (Control->ID.Band != 0 && nSignals < 2) return;
      break;
    default: break;
  }
  tGraphicEQModule::ProcessOutput(Control);
}

// Sends trim and mix as 0 or 1 for every signal. This overwrites the engine's levels without
// touching the controllers' own values.
void tFXModule::SilenceAudio(bool Silent) {
  const float v = Silent ? 0.0f : 1.0f;
  Engine_Send0019(v == 1.0f ? 1 : 0);
  for (int s = 0; s < nSignals; ++s) {
    tEngineHeader h;
    GetEngineHeader(ID, s, h);
    if (h.IsZero()) continue;
    h.Parameter = fxc::Trim;
    modules::SendFloat(h, v);
    h.Parameter = fxc::Mix;
    modules::SendFloat(h, v);
  }
}

// Silences first, so the type word arrives while trim and mix are at 0. The type comes from
// ResourceID, which must therefore be set before the call. The silence is not lifted here.
void tFXModule::SendFXType(bool Clear) {
  SilenceAudio(true);
  tEngineHeader h;
  GetEngineHeader(ID, 0, h);
  if (h.IsZero()) return;
  // A header built for parameter 0 names the input module, so the effect module is set explicitly.
  h.Module = kFXEngineModule;
  h.Parameter = 0;
  const uint32_t word = Clear ? 0 : FXResourceTypeOf(ResourceID, StereoModeOfChannel());
  SendWord(h, word);
  // On the reverb processor a stereo effect covers two neighbouring channels, and each needs the
  // type word.
  if (Engine_HeaderSection(h) == kReverbSection && StereoModeOfChannel() == 2) {
    ++h.Channel;
    SendWord(h, word);
  }
}

// Only points at the built-in table and owns nothing. It is null for type 0 and for types without
// a table, and SendFXResource then does nothing.
void tFXModule::LoadFXResource(uint16_t aResourceID) {
  hResourceData = aResourceID != 0 ? FXParameterTable(aResourceID) : nullptr;
}

void tFXModule::SendFXResource() {
  if (!hResourceData) return;
  const auto& t = *hResourceData;
  // Walks the words in pairs up to the address 0; the size test also stops at a table without that
  // end mark.
  for (size_t i = 0; i + 1 < t.size() && t[i] != 0; i += 2) {
    const uint32_t address = t[i];
    // Splits the packed address: 0x4103120C means signal 1, band 3, module 18, parameter 12.
    int s = int(address >> 24 & 0x0F);
    // Words for a signal the effect does not have go to signal 0, so on a mono effect a later word
    // for signal 1 overwrites the same parameter of signal 0.
    if (s > nSignals - 1) s = 0;
    tEngineHeader h;
    GetEngineHeader(ID, s, h);
    if (h.IsZero()) return;
    h.Module = kFXEngineModule;
    h.Parameter = uint8_t(address);
    Engine_SetHeaderBand(h, int(address >> 16 & 0xFF));
    SendWord(h, t[i + 1]);
  }
}

// ResourceID must be set before SendFXType reads it. The table goes out before the controllers, so
// that the user's settings replace its defaults, and the sound opens last, when the effect is
// fully set up.
void tFXModule::ChangeFXResource(uint16_t aResourceID) {
  ResourceID = aResourceID;
  SendFXType(aResourceID == 0);
  LoadFXResource(aResourceID);
  if (aResourceID != 0) {
    SendFXResource();
    for (int32_t i = 0; i < Count(); ++i) {
      tController* c = Controller(i);
      const uint8_t p = c->ID.Parameter;
      // Parameter 128 (Resource) must stay out, because its ProcessOutput calls back into this
      // method. Of the ten-tap delay's 90, 91 and 92, one is enough, since each of them sends all
      // tap levels.
      if (p < 48 || p == 55 || p == 92) ProcessOutput(c);
    }
    SilenceAudio(false);
  } else {
    // Takes back the 0 that SilenceAudio sent through this call, while trim and mix stay at 0 for
    // the removed effect.
    Engine_Send0019(1);
  }
}

// After the base class has resent, the engine's type is cleared and the controllers go out again.
// Among them is Resource, whose ProcessOutput runs ChangeFXResource and so restores type, table
// and sound.
void tFXModule::ResendControllers() {
  tGraphicEQModule::ResendControllers();
  SendFXType(true);
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    const uint8_t p = c->ID.Parameter;
    if (p < 48 || p == 55 || p == 90 || p == 99 || p == fxc::Resource) ProcessOutput(c);
  }
}

void tFXModule::ReprocessOtherInputs() {
  // RerouteInputs gets the channel's ID in the upper 16 bits with the lower 16 at zero.
  if (TheConsole)
    if (tChannel* ch = FXChannel()) TheConsole->RerouteInputs(int32_t(uint32_t(ch->ID()) << 16));
}

// ---------------------------------------------------------------------------
// Table reverbs

void tFXfReverbModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  const uint8_t p = Control->ID.Parameter;
  // These three mean the same for every effect kind, so they skip the per-signal sending below.
  if (p == fxc::Source || p == fxc::Resource || p == fxc::FullSafe) {
    tFXModule::ProcessOutput(Control);
    return;
  }
  const float v = Control->OutputValue;
  for (int s = 0; s < nSignals; ++s) {
    tEngineHeader h;
    GetEngineHeader(Control->ID, s, h);
    if (h.IsZero()) return;
    switch (p) {
      case fxc::Mix:
        // The percentage becomes two gains that add up to 1: a mix of 30 sends 0.3 to parameter 49
        // and 0.7 to parameter 50.
        h.Parameter = 49;
        modules::SendFloat(h, v / 100.0f);
        h.Parameter = 50;
        modules::SendFloat(h, 1.0f - v / 100.0f);
        break;
      case 12:
      case 15:
      case 16:
      case 18:
      case 20:
      case 27:
      case 55: modules::SendFloat(h, v); break;
      // One percentage drives three engine bands set 16 apart; from band 0 these are 0, 16 and 32.
      case 38: {
        const int band = Engine_HeaderBand(h);
        for (int k = 0; k < 3; ++k) {
          Engine_SetHeaderBand(h, band + 16 * k);
          modules::SendFloat(h, v / 100.0f);
        }
        break;
      }
      // The controller holds decibels while the engine is sent a linear gain.
      case 46: modules::SendFloat(h, DBToGain(v)); break;
      default: return;
    }
  }
}

// ---------------------------------------------------------------------------
// Delays

namespace {

constexpr uint8_t kDelay = 2, kFeedback = 3, kCrossFB = 4, kLoPass = 6, kTapLevel = 16, kTempo = 84,
                  kGlobalTempo = 85, kTempoRatio = 86, kEchoes = 90, kRamp = 91, kSpread = 92, kModDepth = 13;

// Sends to signal 0 under the controller's own address. GetEngineHeader is virtual, so the
// remapping of the effect kind applies here too.
void SendOwn(const tFXModule* m, const tController* c, float v) {
  tEngineHeader h;
  m->GetEngineHeader(c->ID, 0, h);
  if (!h.IsZero()) modules::SendFloat(h, v);
}

}  // namespace

// Tick count of the last global tap; 0 means there was none yet, so the first tap measures
// nothing.
uint32_t LastTapTime = 0;
uint32_t LastTapInterval = 0;

// The base class must make the controllers first, as FindController looks them up afterwards. The
// methods below test the pointers for null.
void tFXSimpleDelayModule::CreateControllers() {
  tFXModule::CreateControllers();
  DelayControl = FindController(0, kDelay);
  GlobalTapTempoControl = FindController(0, kGlobalTempo);
  GlobalTempoRatioControl = FindController(0, kTempoRatio);
  // Tempo acts as a momentary button, so it starts released; ProcessOutput releases it again after
  // each tap.
  if (tController* tempo = FindController(0, kTempo)) tempo->OutputValue = 0;
}

// Upper limit in seconds for both tap tempos. Without a delay controller it is 0.
float tFXSimpleDelayModule::MaxDelay() const {
  if (!DelayControl) return 0;
  // A delay library without a response table spans the delay line the
  // engine gives the kind: one second a tap on the ten-tap delay, five on
  // the others.
  if (!DelayControl->Lib || !DelayControl->Lib->ResponseLUT) return EngineFXtype == 11 ? 1.0f : 5.0f;
  // Searches all 256 entries, so the table need not rise towards its end.
  float most = (*DelayControl->Lib->ResponseLUT)[0];
  for (size_t i = 1; i < 256; ++i) most = std::max(most, (*DelayControl->Lib->ResponseLUT)[i]);
  return most;
}

void tFXSimpleDelayModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tFXModule::GetEngineHeader(anID, nSignal, Header);
  // The delay time and the tap level keep their signals apart in the low bits of the band, on top
  // of the channel offset from the base class.
  if (!Header.IsZero() && (anID.Parameter == kDelay || anID.Parameter == kTapLevel)) Header.Band |= uint16_t(nSignal);
}

void tFXSimpleDelayModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  switch (Control->ID.Parameter) {
    case fxc::Source:
    case kDelay:
    case 12:
    case kTapLevel:
    case fxc::FullSafe: tFXModule::ProcessOutput(Control); return;
    // A mix of 25 sends 0.25 to engine parameter 10 and 0.75 to parameter 11.
    case fxc::Mix: {
      tEngineHeader h;
      GetEngineHeader(Control->ID, 0, h);
      if (h.IsZero()) return;
      h.Parameter = 10;
      modules::SendFloat(h, Control->OutputValue / 100.0f);
      h.Parameter = 11;
      modules::SendFloat(h, 1.0f - Control->OutputValue / 100.0f);
      return;
    }
    case kFeedback: SendOwn(this, Control, Control->OutputValue / 100.0f); return;
    case kLoPass: SendOwn(this, Control, Control->OutputValue); return;
    // Sets this delay alone from the gap between two taps, counted in hundredths of a second: 150
    // ticks give 1.5 s. A gap beyond the longest delay, 500 ticks for 5 s, leaves the delay as it
    // is, and the tap just starts a new measurement.
    case kTempo: {
      const int32_t now = int32_t(TickCount.load());
      if (DelayControl && float(now - TempoCount) <= MaxDelay() * 100.0f)
        DelayControl->SetFromSurface(false, float(now - TempoCount) / 100.0f);
      TempoCount = now;
      Control->OutputValue = 0;
      return;
    }
    // Acts on the whole FX group, not just on this effect.
    case kGlobalTempo:
      GlobalTapTempo();
      Control->OutputValue = 1.0f;
      return;
    case fxc::Resource: {
      tFXModule::ProcessOutput(Control);
      // The two resource types of the plain delay, mono and stereo, also get parameter 5 set to 0,
      // after the base class has sent the type.
      if (EngineFXtype == 7 || EngineFXtype == 8) {
        tEngineHeader h;
        GetEngineHeader(Control->ID, 0, h);
        h.Parameter = 5;
        if (!h.IsZero()) modules::SendInt(h, 0);
      }
      return;
    }
    default: return;
  }
}

// Follows the global tap only when the effect has both a delay and a ratio controller.
// SetFromSurface then moves the delay controller.
void tFXSimpleDelayModule::ReceiveGlobalTapTempo(float Seconds) {
  if (!GlobalTempoRatioControl || !DelayControl) return;
  float factor;
  // Position 0 keeps the delay out of the global tempo, and position 3 falls to the default factor
  // of 1. An interval of 0.5 s at position 5 gives 1.5 s.
  switch (int(std::lround(GlobalTempoRatioControl->OutputValue))) {
    case 0: return;
    case 1: factor = 0.25f; break;
    case 2: factor = 0.5f; break;
    case 4: factor = 2.0f; break;
    case 5: factor = 3.0f; break;
    case 6: factor = 4.0f; break;
    default: factor = 1.0f; break;
  }
  // A result that is too long is ignored, not shortened: 3 s doubled is 6 s, which leaves a 5 s
  // delay unchanged.
  if (Seconds * factor <= MaxDelay()) DelayControl->SetFromSurface(false, Seconds * factor);
}

void tFXStudioDelayModule::CreateControllers() {
  tFXSimpleDelayModule::CreateControllers();
  FeedbackControl = FindController(0, kFeedback);
  tController* cross = FindController(0, kCrossFB);
  // Set only for a stereo effect whose controller has a data type other than 1. While it is null,
  // the feedback goes out under its own parameter.
  if (nSignals == 2 && cross && cross->Lib && cross->Lib->DataType != 1) CrossFBSwitch = cross;
}

void tFXStudioDelayModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  switch (Control->ID.Parameter) {
    case fxc::Source:
    case fxc::Mix:
    case kDelay:
    case kTapLevel:
    case kTempo:
    case kGlobalTempo:
    case fxc::Resource:
    case fxc::FullSafe: tFXSimpleDelayModule::ProcessOutput(Control); return;
    case kFeedback: {
      tEngineHeader h;
      GetEngineHeader(Control->ID, 0, h);
      if (h.IsZero()) return;
      // The one feedback amount has two possible destinations; with the switch on it goes to the
      // cross feedback parameter instead.
      if (CrossFBSwitch && CrossFBSwitch->OutputValue != 0) h.Parameter = kCrossFB;
      modules::SendFloat(h, Control->OutputValue / 100.0f);
      return;
    }
    case kCrossFB: {
      if (nSignals != 2) return;
      if (Control->Lib && Control->Lib->DataType == 0) {
        if (!FeedbackControl) return;
        tEngineHeader h;
        GetEngineHeader(FeedbackControl->ID, 0, h);
        if (h.IsZero()) return;
        // Sets the path being left to 0 before the feedback is sent down the new one; otherwise
        // both paths would feed back at once.
        h.Parameter = Control->OutputValue != 0 ? kFeedback : kCrossFB;
        modules::SendFloat(h, 0.0f);
        ProcessOutput(FeedbackControl);
      } else {
        // Here the controller is an amount of its own, sent as a percentage beside the normal
        // feedback.
        SendOwn(this, Control, Control->OutputValue / 100.0f);
      }
      return;
    }
    case kModDepth: SendOwn(this, Control, Control->OutputValue / 100.0f); return;
    case 6:
    case 12:
    case 15: SendOwn(this, Control, Control->OutputValue); return;
    default: return;
  }
}

void tFXTenTapDelayModule::CreateControllers() {
  tFXSimpleDelayModule::CreateControllers();
  EchoesControl = FindController(0, kEchoes);
  RampControl = FindController(0, kRamp);
  SpreadControl = FindController(0, kSpread);
}

// This kind's ProcessOutput drops the feedback controller, so engine parameter 3 is set to 0 here,
// after the base class has resent the effect.
void tFXTenTapDelayModule::ResendControllers() {
  tFXModule::ResendControllers();
  tEngineHeader h;
  GetEngineHeader(tControlID(kEchoes, ID.Module, 0, ID.Channel, ID.ChannelType), 0, h);
  h.Parameter = 3;
  if (!h.IsZero()) modules::SendFloat(h, 0.0f);
}

void tFXTenTapDelayModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  switch (Control->ID.Parameter) {
    case fxc::Source:
    case fxc::Mix:
    case kTempo:
    case kGlobalTempo:
    case fxc::Resource:
    case fxc::FullSafe: tFXSimpleDelayModule::ProcessOutput(Control); return;
    // These controllers drive ten taps whose bands lie 16 apart, from band 0 up to 144.
    case kDelay:
    case 6:
    case 9: {
      tEngineHeader h;
      tFXModule::GetEngineHeader(Control->ID, 0, h);
      if (h.IsZero()) return;
      const int band = Engine_HeaderBand(h);
      for (int i = 0; i < 10; ++i) {
        Engine_SetHeaderBand(h, band + 16 * i);
        // The delay controller holds the spacing, so tap i gets i + 1 times its value: 0.2 s gives
        // 0.2, 0.4 and so on up to 2 s. Parameters 6 and 9 are the same for every tap.
        const float v = Control->ID.Parameter == kDelay ? float(i + 1) * Control->OutputValue : Control->OutputValue;
        modules::SendFloat(h, v);
      }
      return;
    }
    case kEchoes:
    case kRamp:
    case kSpread: SendTapLevels(); return;
    default: return;
  }
}

// Recomputes all twenty gains from echoes, ramp and spread together, so a change of any one of
// them resends the whole set.
void tFXTenTapDelayModule::SendTapLevels() {
  if (!EchoesControl) return;
  const int n = int(std::lround(EchoesControl->OutputValue));
  const float spread = SpreadControl ? -SpreadControl->OutputValue : 0.0f;
  const float ramp = RampControl ? RampControl->OutputValue : 0.0f;
  float start = 0, step = 0;
  // Spreads the ramp over the n - 1 steps between taps. With four echoes a ramp of 6 gives 0, -2,
  // -4 and -6 dB, and a ramp of -6 gives -6, -4, -2 and 0. A single echo has no step, which also
  // avoids dividing by zero.
  if (n > 1) {
    start = ramp < 0 ? ramp : 0.0f;
    step = -ramp / float(n - 1);
  }
  tEngineHeader h;
  tFXModule::GetEngineHeader(EchoesControl->ID, 0, h);
  if (h.IsZero()) return;
  h.Parameter = 16;
  for (int line = 0; line < 2; ++line) {
    float level = start;
    for (int i = 0; i < 10; ++i) {
      // Taps past the number of echoes get gain 0, so echoes from a higher earlier setting fall
      // silent.
      float gain = 0;
      if (i < n) {
        gain = DBToGain(i % 2 == line ? level + spread : level);
        level += step;
      }
      Engine_SetHeaderBand(h, 16 * i + line);
      modules::SendFloat(h, gain);
    }
  }
}

// The first tap only stores the time; each later one sends the interval to the delays of the FX
// group. Without that group nothing is stored either.
void GlobalTapTempo() {
  tGroup* fx = tConsole::FindGroup(cgFX);
  if (!fx) return;
  const uint32_t now = TickCount.load();
  if (LastTapTime != 0) {
    // A second press in the same tick measures nothing.
    if (now == LastTapTime) return;
    // The unsigned difference stays right when the tick counter wraps past its top.
    LastTapInterval = now - LastTapTime;
    const float seconds = float(LastTapInterval) / 100.0f;
    if (NetworkLayerHooks.PluginSetTempo) {
      // The plug-in server takes whole beats per minute.
      char text[32];
      // Prints the tempo rounded to a whole number and reads it back: 0.5 s gives 120. The padding
      // spaces do no harm, because strtol skips them.
      std::snprintf(text, sizeof text, "%4.0f", double(60.0f / seconds));
      NetworkLayerHooks.PluginSetTempo(int32_t(std::strtol(text, nullptr, 10)));
    }
    for (int32_t i = 0; i < fx->Count(); ++i) {
      tChannel* ch = fx->Channel(i);
      // Only the channel's first module is looked at. The cast also finds the studio and ten-tap
      // delays, which derive from the simple one.
      if (ch && ch->Count() > 0)
        if (auto* delay = dynamic_cast<tFXSimpleDelayModule*>(ch->Module(0))) delay->ReceiveGlobalTapTempo(seconds);
    }
  }
  LastTapTime = now;
}

// ---------------------------------------------------------------------------
// Enhancer, chorus, pitch shift

namespace {
constexpr uint8_t kHiBoost = 6, kCrossFreq = 13, kLoListen = 100, kMidListen = 101, kHiListen = 102, kLowDrive = 99;
}  // namespace

void tFXEnhancerModule::CreateControllers() {
  tFXModule::CreateControllers();
  HiBoostControl = FindController(0, kHiBoost);
  LoListenControl = FindController(0, kLoListen);
  MidListenControl = FindController(0, kMidListen);
  HiListenControl = FindController(0, kHiListen);
}

void tFXEnhancerModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  const uint8_t p = anID.Parameter;
  // For these parameters the engine keeps the signals as bands of the effect's first channel; for
  // the others each signal has its own channel.
  if ((p >= 2 && p <= 17) || p == kLowDrive) {
    tFXModule::GetEngineHeader(anID, 0, Header);
    if (!Header.IsZero()) Engine_SetHeaderBand(Header, nSignal);
  } else {
    tFXModule::GetEngineHeader(anID, nSignal, Header);
  }
  if (Header.IsZero()) return;
  // Engine parameters 5 and 1 are reached from controllers 11 and 99, as the controller numbers 5
  // and 1 already belong to Gang and Mix. This comes last, so that the test above still sees the
  // controller's number.
  if (Header.Parameter == 11) Header.Parameter = 5;
  else if (Header.Parameter == kLowDrive) Header.Parameter = 1;
}

void tFXEnhancerModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  switch (Control->ID.Parameter) {
    case fxc::Source:
    case 2:
    case 7:
    case 11:
    case 12:
    case 17:
    case kLowDrive:
    case fxc::Resource:
    case fxc::FullSafe: tFXModule::ProcessOutput(Control); return;
    case kHiBoost: {
      // While the low or middle band is listened to, the boost is sent as 0. The controller keeps
      // its value, which returns when listening ends.
      const bool listening = modsupport::IsOn(LoListenControl) || modsupport::IsOn(MidListenControl);
      const float v = listening ? 0.0f : Control->OutputValue / 100.0f;
      for (int s = 0; s < nSignals; ++s) {
        tEngineHeader h;
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) return;
        h.Parameter = 6;
        modules::SendFloat(h, v);
        h.Parameter = 19;
        modules::SendFloat(h, v);
      }
      return;
    }
    // One crossover frequency has to reach two engine parameters, 13 and 4, for each signal.
    case kCrossFreq:
      for (int s = 0; s < nSignals; ++s) {
        tEngineHeader h;
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) return;
        h.Parameter = 13;
        modules::SendFloat(h, Control->OutputValue);
        h.Parameter = 4;
        modules::SendFloat(h, Control->OutputValue);
      }
      return;
    // The listen buttons exclude one another: the other two are set to 0 before the states go out,
    // since SendListenStates reads all three.
    case kLoListen:
    case kMidListen:
    case kHiListen:
      for (tController* other : {LoListenControl, MidListenControl, HiListenControl})
        if (other && other != Control) other->OutputValue = 0;
      SendListenStates();
      return;
    default: return;
  }
}

void tFXEnhancerModule::SendListenStates() {
  // The boost depends on the listen buttons, so it is sent again first.
  if (HiBoostControl) ProcessOutput(HiBoostControl);
  if (!HiBoostControl) return;
  const bool lo = modsupport::IsOn(LoListenControl), mid = modsupport::IsOn(MidListenControl),
             hi = modsupport::IsOn(HiListenControl);
  for (int s = 0; s < nSignals; ++s) {
    tEngineHeader h;
    GetEngineHeader(HiBoostControl->ID, s, h);
    if (h.IsZero()) return;
    // Parameters 3, 10 and 9 get -0.5, 1, 1 with no button on; -0.5, 0, 0 for low; 0, 1, 0 for
    // middle; and 0, 0, 0 for high, where the boost sent above remains.
    h.Parameter = 3;
    modules::SendFloat(h, !mid && !hi ? -0.5f : 0.0f);
    h.Parameter = 10;
    modules::SendFloat(h, !lo && !hi ? 1.0f : 0.0f);
    h.Parameter = 9;
    modules::SendFloat(h, !lo && !mid && !hi ? 1.0f : 0.0f);
  }
}

void tFXChorusModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tFXModule::GetEngineHeader(anID, nSignal, Header);
  // Controller 3 drives engine parameter 5, whose number is Gang's among the controllers.
  if (!Header.IsZero() && Header.Parameter == 3) Header.Parameter = 5;
}

void tFXChorusModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  const uint8_t p = Control->ID.Parameter;
  if (p == fxc::Source || p == fxc::Mix || p == fxc::Resource || p == fxc::FullSafe) {
    tFXModule::ProcessOutput(Control);
    return;
  }
  // These controllers have no engine message in the chorus. Source, Mix, Resource and FullSafe
  // have already left above.
  if (p == 2 || p == 5 || (p >= 19 && p != fxc::Resource && p != fxc::FullSafe)) return;
  tEngineHeader h;
  GetEngineHeader(Control->ID, 0, h);
  if (h.IsZero()) return;
  // Parameter 12 is sent with its sign reversed and parameter 16 as a rounded integer; the rest go
  // out unchanged.
  if (p == 12)
    modules::SendFloat(h, -Control->OutputValue);
  else if (p == 16)
    modules::SendInt(h, int32_t(std::lround(Control->OutputValue)));
  else
    modules::SendFloat(h, Control->OutputValue);
}

void tFXPitchModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tFXModule::GetEngineHeader(anID, nSignal, Header);
  // Controller 11 drives engine parameter 5, since 5 is Gang among the controllers. ProcessOutput
  // still switches on the controller's own number.
  if (!Header.IsZero() && Header.Parameter == 11) Header.Parameter = 5;
}

void tFXPitchModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  const uint8_t p = Control->ID.Parameter;
  if (p == fxc::Source || p == fxc::Resource || p == fxc::FullSafe) {
    tFXModule::ProcessOutput(Control);
    return;
  }
  tEngineHeader h;
  GetEngineHeader(Control->ID, 0, h);
  if (h.IsZero()) return;
  switch (p) {
    // A mix of 75 sends 0.75 to parameter 3 and 0.25 to parameter 4. Controllers 2, 7, 9 and 11
    // below go out unchanged, while 6, 8 and 10 are percentages.
    case fxc::Mix:
      h.Parameter = 3;
      modules::SendFloat(h, Control->OutputValue / 100.0f);
      h.Parameter = 4;
      modules::SendFloat(h, 1.0f - Control->OutputValue / 100.0f);
      return;
    case 2:
    case 7:
    case 9:
    case 11: modules::SendFloat(h, Control->OutputValue); return;
    case 6:
    case 8:
    case 10: modules::SendFloat(h, Control->OutputValue / 100.0f); return;
    default: return;
  }
}

// ---------------------------------------------------------------------------

tModule* CreateFXModule(tChannel* aParent, const tControlID& anID) {
  // Must stay in step with FXResourceTypeOf: the class chosen here decides which messages are
  // sent, the resource type which effect the engine runs.
  const int t = 20000 + anID.Band;
  if (t >= 20001 && t <= 20122) return NewModule<tFXModule>(aParent, anID);
  if (IsTableReverb(t)) return NewModule<tFXfReverbModule>(aParent, anID);
  if (t == 20229) return NewModule<tFXEnhancerModule>(aParent, anID);
  if (t >= 20234 && t <= 20239) return NewModule<tFXPitchModule>(aParent, anID);
  if (t >= 20246 && t <= 20249) return NewModule<tFXChorusModule>(aParent, anID);
  if (t == 20253) return NewModule<tFXTenTapDelayModule>(aParent, anID);
  if (t == 20254) return NewModule<tFXStudioDelayModule>(aParent, anID);
  if (t == 20255) return NewModule<tFXSimpleDelayModule>(aParent, anID);
  // A type outside the ranges still gets a plain module, so the function has a class for every
  // band; its resource type is 0.
  return NewModule<tFXModule>(aParent, anID);
}

void InstallFXModules() {
  // The command list must exist before the tap command is added to it.
  EnsureCommandList();
  CommandList->CreateItem(750, 0, "Global Tap Tempo", 750,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) { GlobalTapTempo(); }, 0, 0);
  // The console model creates effects through these hooks, so they must be filled before it makes
  // its first FX module.
  ModelScreenHooks.CreateFXModule = [](tChannel* Channel, const tControlID& ID) { return CreateFXModule(Channel, ID); };
  ModelScreenHooks.FXResourceTypeOf = [](int EffectType, int StereoMode) {
    return FXResourceTypeOf(uint16_t(EffectType), uint16_t(StereoMode));
  };
}
