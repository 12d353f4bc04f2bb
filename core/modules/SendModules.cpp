/*
 * Carries a channel's sends to aux busses, group busses and the matrix into the engine. For aux
 * and group sends, a controller change becomes a gain, switch, tap or processor message to the
 * mixing block, addressed by source leg and by the engine channel of the target leg. An aux send
 * looks up its buss first and keeps its engine channel and width, on which the later messages
 * depend. Soloing an aux send writes its tap, level and processor to the solo busses as well, so
 * changes to these are repeated there while the solo is on. Group sends also keep the channel's
 * route set, the join/leave display and the mix-minus choice in step.
 */
#include "core/modules/SendModules.h"

#include <algorithm>
#include <cmath>

#include "core/model/ConsoleRec.h"
#include "core/model/EngineAddressing.h"
#include "core/modules/AudioModules.h"
#include "core/modules/DynamicsModules.h"
#include "core/modules/EQModules.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/PannerModule.h"

using namespace modules;

namespace {

// The mixing block's parameters of a feed.
constexpr uint8_t kFeedGain = 36;
constexpr uint8_t kFeedSwitch = 37;  // 1: no feed
constexpr uint8_t kFeedTap = 38;
constexpr uint8_t kFeedPivex = 40;   // the processor's engine channel, -1 none

// Send levels are held below these; a talkback input may drive harder.
constexpr float kSendLimitDB = 10.0f;
constexpr float kTalkbackSendLimitDB = 30.0f;

constexpr uint8_t kTalkbackInputGroup = cgTalkbackInput;
// The fader's solo-buss choice (0 buss 1, 1 buss 2, 2 both) and the output
// module's mix-minus buss.
constexpr uint8_t kSoloBusChoice = ci::fader::SoloChoice;
constexpr uint8_t kMixMinusControl = ci::output::MixMinusBuss;
constexpr int kMatrixInputs = 32;
constexpr uint16_t kTalkbackMatrixInput = 31;
constexpr uint8_t kMatrixBlock = 7;
constexpr uint8_t kMixBlock = 4;

// Pivex processor states of a send.
constexpr int kPivexNone = 0, kPivexBypassed = 1, kPivexIn = 2;
// The pre/post tap after the hard mute, which follows the fader's hard mute.
constexpr int kTapAfterHardMute = 5;

// Rows are stereo modes, counted from 1, and columns are legs of the target buss. The codes above
// 0 equal the panner's destination numbers, so each leg of a group taps the matching panner
// output: row 4, leg 3 holds 9, the surround destination. Changing the numbering in one place
// needs the same change in the other.
constexpr int kInputTaps[9][8] = {
    {},
    {0},
    {1, 2},
    {3, 4, 5},
    {6, 7, 8, 9},
    {6, 7, 8, 10, 11},
    {6, 7, 8, 10, 11, 12},
    {13, 14, 15, 16, 17, 10, 11},
    {13, 14, 15, 16, 17, 10, 11, 12},
};

tController* ChannelSoloControl(const tChannel* Channel) {
  return Channel && Channel->FaderModule ? Channel->FaderModule->FindController(0, ci::fader::Solo) : nullptr;
}

tChannel* SoloChannel(int nSolo) {
  if (nSolo < 0 || nSolo > 1 || !SoloModules[size_t(nSolo)]) return nullptr;
  return AsChannel(SoloModules[size_t(nSolo)]->Parent);
}

// Every aux send of the channel.
template <class F>
void ForEachAuxSend(tChannel* Channel, F&& f) {
  if (!Channel) return;
  for (int32_t i = 0; i < Channel->Count(); ++i)
    if (auto* send = dynamic_cast<tAuxSendModule*>(Channel->Module(i))) f(send);
}

// The channel knows whether any of its sends is node-soloed.
void UpdateChannelPivexSolo(tChannel* Channel) {
  // Counted afresh over the sends instead of being switched off directly, because another send of
  // the channel may still be soloed.
  bool any = false;
  ForEachAuxSend(Channel, [&](tAuxSendModule* s) { any = any || IsOn(s->NodeSoloControl); });
  if (Channel) Channel->SetPivexSolo(any);
}

}  // namespace

int InputTapCode(int Mode, int Leg) {
  // An impossible mode or leg gives 0, which is also the code of a mono buss, so callers cannot
  // tell the two apart.
  if (Mode < 1 || Mode > 8 || Leg < 0 || Leg >= StereoModeSignals(uint8_t(Mode)) || Leg >= 8) return 0;
  return kInputTaps[Mode][Leg];
}

// Only choice 0 moves with a post-fade insert. An unknown choice gives -1: ProcessPrePost then
// sends nothing, while the solo path uses tap 0 instead.
int AuxTapCode(int PrePost, bool PostFadeInsert) {
  switch (PrePost) {
    case 0: return PostFadeInsert ? 0x0600 : 0x0000;
    case 1: return 0x1200;
    case 2: return 0x1600;
    case 3: return 0x6600;
    case 4: return 0x5600;
    case 5: return 0x3600;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------
// Aux send

tAuxSendModule::tAuxSendModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {}

void tAuxSendModule::CreateControllers() {
  tModule::CreateControllers();
  BindControllers();
  FindAuxBuss();
}

void tAuxSendModule::BindControllers() {
  // The pointers are cleared first because this also runs after controllers were freed; one that
  // no longer exists must read as null and not keep its old address.
  for (tController** p : {&OnControl, &MuteControl, &NodeSoloControl, &GainControl, &PanControl, &PanLinkControl,
                          &PrePostControl, &PivexInsertControl, &SafeControl, &KlangModeControl, &KlangGainControl,
                          &KlangUnmuteControl, &KlangMuteControl, &KlangAzimuthControl, &KlangElevationControl,
                          &KlangWidthControl, &KlangSoloControl})
    *p = nullptr;
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    if (!c) continue;
    switch (c->ID.Parameter) {
      case ci::auxsend::SendLevel: GainControl = c; break;
      case ci::auxsend::SendOn: OnControl = c; break;
      case ci::auxsend::SendPan: PanControl = c; break;
      case ci::auxsend::PrePost: PrePostControl = c; break;
      case ci::auxsend::PanLink: PanLinkControl = c; break;
      case ci::auxsend::SendMute: MuteControl = c; break;
      case ci::auxsend::PivexInsert: PivexInsertControl = c; break;
      case ci::auxsend::NodeSolo: NodeSoloControl = c; break;
      case ci::auxsend::KlangMode: KlangModeControl = c; break;
      case ci::auxsend::KlangLevel: KlangGainControl = c; break;
      case ci::auxsend::KlangUnmute: KlangUnmuteControl = c; break;
      case ci::auxsend::KlangAzimuth: KlangAzimuthControl = c; break;
      case ci::auxsend::KlangElevation: KlangElevationControl = c; break;
      case ci::auxsend::KlangWidth: KlangWidthControl = c; break;
      case ci::auxsend::KlangSolo: KlangSoloControl = c; break;
      case ci::auxsend::KlangMute: KlangMuteControl = c; break;
      case ci::auxsend::NodeSafe: SafeControl = c; break;
      default: break;
    }
  }
}

// Frees the controllers that agree to go, across several sends in one pass, and leaves null
// entries in their lists. The collected slots are addresses inside those lists, so no list may
// grow, shrink or be packed before the walk ends.
void tAuxSendModule::FreeUnlistedControllers(tAuxSendModule* const* Sends, size_t Count) {
  // The controllers lie far beyond the cache and a send holds only a few:
  // they are walked as one run so that the next ones are always on their
  // way while one goes.
  thread_local std::vector<void**> slots;  // kept between calls
  slots.clear();
  for (size_t i = 0; i < Count; ++i) {
    tAuxSendModule* s = Sends[i];
    // A send that belongs to a gang keeps its controllers, though it is still bound again below.
    if (s->GangedModules || s->GangController) continue;
    for (void*& p : s->FList)
      if (p) slots.push_back(&p);
  }
  constexpr size_t kAhead = 8;
  for (size_t k = 0; k < slots.size(); ++k) {
    if (k + kAhead < slots.size()) {
      // Fetches the object eight places ahead, and the 64 bytes after its first 64, so that the
      // memory is on its way when its turn comes.
      __builtin_prefetch(*slots[k + kAhead]);
      __builtin_prefetch(static_cast<char*>(*slots[k + kAhead]) + 64);
    }
    if (static_cast<tController*>(*slots[k])->FreeUnlisted()) *slots[k] = nullptr;
  }
  // The named controller pointers may now refer to freed objects, so each send must be bound again
  // before anything uses it.
  for (size_t i = 0; i < Count; ++i) Sends[i]->BindControllers();
}

// Frees what the channel's sends can spare, then removes the sends that are left with no
// controller at all. Ganged sends and those with a nominal automation mode above off stay, even
// when empty.
void FreeChannelSendsApart(tConsoleList& Channel) {
  // The channel's sends and where each stands in it.
  thread_local std::vector<tAuxSendModule*> sends;  // kept between calls
  thread_local std::vector<int32_t> places;
  sends.clear();
  places.clear();
  for (int32_t i = 0; i < Channel.Count(); ++i)
    if (auto* s = dynamic_cast<tAuxSendModule*>(static_cast<tModule*>(Channel.Items(i)))) {
      sends.push_back(s);
      places.push_back(i);
    }
  if (sends.empty()) return;
  tAuxSendModule::FreeUnlistedControllers(sends.data(), sends.size());
  bool taken = false;
  for (size_t j = 0; j < sends.size(); ++j) {
    tAuxSendModule* s = sends[j];
    if (s->GangedModules || s->GangController || s->NominalAutoMode > amOff) continue;
    bool empty = true;
    for (int32_t k = 0; k < s->Count() && empty; ++k) empty = s->Items(k) == nullptr;
    if (!empty) continue;
    // The entry is set to null before the send is deleted, so the channel never lists a dead
    // module. The list is packed once, after the loop, because the remembered places would no
    // longer fit if entries moved earlier.
    Channel.SetItem(places[j], nullptr);
    delete s;
    taken = true;
  }
  if (taken) Channel.Pack();
}

// The send's band is the number of its aux. Where that aux does not exist the engine channel
// becomes -1, which makes the methods that send to the buss return early. It must run again
// whenever the aux's engine channel or width may have changed, as a resend does.
void tAuxSendModule::FindAuxBuss() {
  const tChannel* aux = FindChannel(ChannelIDOf(cgAuxOutputs, ID.Band));
  AuxBussID = aux ? aux->nAudioChannel : -1;
  AuxStereoMode = uint8_t(StereoModeOf(aux));
}

int tAuxSendModule::SourceLegs() const { return nSignals; }

void tAuxSendModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  // The band becomes the engine channel of the aux's first leg; callers add the leg for a stereo
  // aux. Level and pan share one engine parameter, because a pan reaches the engine only as a
  // difference between the left and right gains.
  SetBand(Header, AuxBussID);
  switch (anID.Parameter) {
    case ci::auxsend::SendLevel:
    case ci::auxsend::SendPan: Header.Parameter = kFeedGain; break;
    case ci::auxsend::SendOn: Header.Parameter = kFeedSwitch; break;
    case ci::auxsend::PrePost: Header.Parameter = kFeedTap; break;
    case ci::auxsend::PivexInsert: Header.Parameter = kFeedPivex; break;
    default: break;
  }
}

// The engine's switch works the other way round from the control: 1 cuts the feed. Each source leg
// is switched for each aux leg, so a stereo source into a stereo aux takes four messages. An aux
// that is neither mono nor stereo gets none.
void tAuxSendModule::ProcessAuxOn() {
  if (!OnControl || AuxBussID < 0) return;
  bool blocked = OnControl->OutputValue == 0;
  if (TheConsole && TheConsole->IsKlangEnabled() && IsOn(KlangModeControl) && !TheConsole->IsKlangBypassed())
    blocked = true;  // the send feeds KLANG instead
  const int legs = AuxStereoMode == smMono ? 1 : AuxStereoMode == smStereo ? 2 : 0;
  tEngineHeader h;
  for (int s = 0; s < SourceLegs(); ++s) {
    GetEngineHeader(OnControl->ID, s, h);
    if (h.IsZero()) return;
    for (int leg = 0; leg < legs; ++leg) {
      tEngineHeader l = h;
      SetBand(l, AuxBussID + leg);
      SendInt(l, blocked ? 1 : 0);
    }
  }
}

// Holds the level at the limit before turning it into a gain: 25 dB stays 25 on a talkback input
// and becomes 10 on other channels. Without a level controller the send counts as -150 dB. A mono
// aux gets the same gain on both sides, a stereo one a pair from mirrored places in the pan law
// table.
void tAuxSendModule::GetSendLevels(float& LeftGain, float& RightGain) const {
  const float limit = ID.ChannelType == kTalkbackInputGroup ? kTalkbackSendLimitDB : kSendLimitDB;
  const float level = GainControl ? std::min(GainControl->OutputValue, limit) : -150.0f;
  const float gain = DBToGain(level);
  if (AuxStereoMode != smStereo) {
    LeftGain = RightGain = gain;
    return;
  }
  const int p = PanIndex(PanControl ? PanControl->OutputValue : 0.0f);
  RightGain = gain * PanLawTable[size_t(p)];
  LeftGain = gain * PanLawTable[size_t(255 - p)];
}

void tAuxSendModule::ProcessLevels(bool PanOnly) {
  if (!GainControl || AuxBussID < 0) return;
  float left, right;
  GetSendLevels(left, right);
  tEngineHeader h;
  if (AuxStereoMode == smMono) {
    // Pan has no effect on a mono aux, so a pan change needs no message.
    if (PanOnly) return;
    for (int s = 0; s < SourceLegs(); ++s) {
      GetEngineHeader(GainControl->ID, s, h);
      if (h.IsZero()) return;
      SendFloat(h, left);
    }
    return;
  }
  if (AuxStereoMode != smStereo) return;
  GetEngineHeader(GainControl->ID, 0, h);
  if (h.IsZero()) return;
  // Only input channels use more than one source leg towards a stereo aux; for other channel types
  // the first leg supplies both sides.
  const int source = IsInputGroup(ID.ChannelType) ? SourceLegs() : 1;
  auto send = [&](int band, int channel, float gain) {
    tEngineHeader l = h;
    SetBand(l, AuxBussID + band);
    l.Channel = uint16_t(h.Channel + channel);
    SendFloat(l, gain);
  };
  if (source == 1) {
    send(0, 0, left);
    send(1, 0, right);
  } else if (source == 2) {
    send(0, 0, left);
    send(1, 0, 0.0f);
    send(1, 1, right);
    send(0, 1, 0.0f);
  }
}

int tAuxSendModule::GetNodeMode() const {
  const tChannel* ch = ChannelOf(this);
  return AuxTapCode(IntOf(PrePostControl), ch && ch->UsingPostFadeInsert());
}

void tAuxSendModule::ProcessPrePost() {
  if (!PrePostControl || AuxBussID < 0) return;
  const int tap = GetNodeMode();
  if (tap < 0) return;
  const int legs = AuxStereoMode == smMono ? 1 : AuxStereoMode == smStereo ? 2 : 0;
  tEngineHeader h;
  for (int s = 0; s < SourceLegs(); ++s) {
    GetEngineHeader(PrePostControl->ID, s, h);
    if (h.IsZero()) return;
    for (int leg = 0; leg < legs; ++leg) {
      tEngineHeader l = h;
      SetBand(l, AuxBussID + leg);
      SendInt(l, tap);
    }
  }
}

// Called when the link changes, so the send pan jumps to the panner's position at once and does
// not wait for the next pan move. Link 2 takes it mirrored.
void tAuxSendModule::ProcessPanLink() {
  const int link = IntOf(PanLinkControl);
  if (link == 0 || !PanControl) return;
  auto* panner = dynamic_cast<tPannerModule*>(ChannelOf(this) ? ChannelOf(this)->FindFirstModule(mtPanner) : nullptr);
  if (!panner || !panner->PanLRControl) return;
  const float pan = panner->PanLRControl->OutputValue;
  PanControl->SetFromSurfaceNow(false, link == 2 ? -pan : pan);
}

// A bypassed insert still returns the processor's channel; the bypass happens inside the
// processor's own EQ and dynamics modules, and the feed stays connected to it.
int tAuxSendModule::GetPivexChannel() const {
  if (PivexProcessorID == 0 || IntOf(PivexInsertControl) == kPivexNone) return -1;
  const tChannel* p = FindChannel(PivexProcessorID);
  return p ? p->nAudioChannel : 0;
}

// Names the processor for each source leg, with consecutive engine channels. For a processor at 50
// and a stereo aux at 20, leg 0 gets 50 on band 20 and leg 1 gets 51 on band 21. A mono source
// into a stereo aux puts the same processor channel on both bands.
void tAuxSendModule::SendPivexProcessor(bool ClearingBeforeReallocation) {
  if (!PivexInsertControl || AuxBussID < 0) return;
  int value = ClearingBeforeReallocation ? -1 : GetPivexChannel();
  const bool monoSource = SourceLegs() == 1;
  tEngineHeader h;
  for (int j = 0; j < SourceLegs(); ++j) {
    GetEngineHeader(PivexInsertControl->ID, j, h);
    if (h.IsZero()) return;
    const int band = AuxBussID + (AuxStereoMode == smStereo && j > 0 ? 1 : 0);
    SetBand(h, band);
    SendInt(h, value);
    if (AuxStereoMode == smStereo && monoSource) {
      SetBand(h, band + 1);
      SendInt(h, value);
    }
    // The value -1 means no processor and has to stay -1 for the second leg; counting it up would
    // turn it into channel 0.
    if (value != -1) ++value;
  }
}

// The ID and the insert state must both be in place before the message is sent, because the
// processor's channel is worked out from the two. A nonzero ID puts the insert in, and 0 removes
// it.
void tAuxSendModule::SetPivexProcessor(uint16_t aProcessorID) {
  PivexProcessorID = aProcessorID;
  if (PivexInsertControl) PivexInsertControl->SetOutputValue(true, true, float(aProcessorID ? kPivexIn : kPivexNone));
  SendPivexProcessor(false);
}

void tAuxSendModule::BypassPivexProcessor(bool IsBypassed) {
  tChannel* p = PivexProcessorID ? FindChannel(PivexProcessorID) : nullptr;
  if (!p) return;
  for (int32_t i = 0; i < p->Count(); ++i) {
    tModule* m = p->Module(i);
    if (auto* eq = dynamic_cast<tEQModule*>(m)) eq->BypassPivexProcessor(IsBypassed);
    if (auto* comp = dynamic_cast<tCompressorModule*>(m)) comp->BypassPivexProcessor(IsBypassed);
    if (auto* gate = dynamic_cast<tGateModule*>(m)) gate->BypassPivexProcessor(IsBypassed);
  }
}

void tAuxSendModule::SetPivexProcessorSafe(bool IsSafe) {
  tChannel* p = PivexProcessorID ? FindChannel(PivexProcessorID) : nullptr;
  if (!p) return;
  const int32_t now = CurrentAutomationTime();
  if (tModule* eq = p->FindFirstModule(mtEQ))
    if (tController* c = eq->FindController(0, ci::eq::Safe)) c->SurfaceInput(now, IsSafe ? 1.0f : 0.0f);
  if (tModule* dyn = p->FindModule(mtDynamics, 0))
    if (tController* c = dyn->FindController(0, ci::dynamics::Safe)) c->SurfaceInput(now, IsSafe ? 1.0f : 0.0f);
}

// Returns a bit mask, not a number: 1 is the first solo buss, 2 the second and 3 both. One console
// option forces the first buss, and a channel without a fader choice also uses that one.
int tAuxSendModule::UsedSoloBusses() const {
  if (ConsoleRec.ExtraOptions & (1u << 3)) return 1;
  const tChannel* ch = ChannelOf(this);
  const tController* choice = ch && ch->FaderModule ? ch->FaderModule->FindController(0, kSoloBusChoice) : nullptr;
  switch (IntOf(choice)) {
    case 1: return 2;
    case 2: return 3;
    default: return 1;
  }
}

// Makes the solo buss hear what the aux receives: same tap, same level and pan, same processor. A
// send that is off still sends its messages, with zero gains, so soloing it gives silence and not
// the channel's normal signal.
void tAuxSendModule::SetSoloCoefficients(int nSolo) {
  const tChannel* ch = ChannelOf(this);
  const tChannel* solo = SoloChannel(nSolo);
  if (!ch || !solo || solo->nAudioChannel < 0) return;
  const int sourceWidth = IsInputGroup(ID.ChannelType) ? StereoModeOf(ch) : 1;
  const int sourceLegs = StereoModeSignals(uint8_t(sourceWidth));
  const int soloWidth = StereoModeOf(solo);
  const int soloLegs = LegsOf(solo);
  const int tap = GetNodeMode();
  float gains[2] = {0, 0};
  if (IsOn(OnControl)) GetSendLevels(gains[0], gains[1]);
  tEngineHeader h;
  // The base class header is used on purpose, since this module's own version would put the aux
  // buss in the band where the solo buss belongs.
  tModule::GetEngineHeader(ID, 0, h);
  if (h.IsZero()) return;
  h.Module = kMixBlock;
  const int pivex = GetPivexChannel();
  for (int r = 0; r < sourceLegs; ++r) {
    for (int s = 0; s < soloLegs; ++s) {
      tEngineHeader l = h;
      l.Channel = uint16_t(h.Channel + r);
      SetBand(l, solo->nAudioChannel + s);
      l.Parameter = kFeedTap;
      SendInt(l, std::max(tap, 0));
      float coefficient;
      // A mono aux is heard as a mono source on each solo leg. Otherwise the source's own width
      // decides the spread, and the aux's left gain applies to the first solo leg and its right
      // gain to the others.
      if (AuxStereoMode == smMono)
        coefficient = FeedGain(1, 0, soloWidth, s) * gains[r > 0 ? 1 : 0];
      else
        coefficient = FeedGain(sourceWidth, r, soloWidth, s) * gains[s > 0 ? 1 : 0];
      l.Parameter = kFeedGain;
      SendFloat(l, coefficient);
      if (pivex >= 0) {
        l.Parameter = kFeedPivex;
        SendInt(l, pivex + r);
      }
    }
  }
}

// Undoes SetSoloCoefficients in two steps: the processor is taken off the solo feed if it was in,
// then the fader writes its own solo coefficients back over the node's.
void tAuxSendModule::ClearSoloCoefficients(int nSolo) {
  tChannel* ch = ChannelOf(this);
  const tChannel* solo = SoloChannel(nSolo);
  if (!ch) return;
  if (solo && solo->nAudioChannel >= 0 && PivexProcessorID != 0 && IntOf(PivexInsertControl) == kPivexIn) {
    tEngineHeader h;
    tModule::GetEngineHeader(ID, 0, h);
    if (!h.IsZero()) {
      h.Module = kMixBlock;
      h.Parameter = kFeedPivex;
      const int sourceLegs = IsInputGroup(ID.ChannelType) ? LegsOf(ch) : 1;
      for (int r = 0; r < sourceLegs; ++r)
        for (int s = 0; s < LegsOf(solo); ++s) {
          tEngineHeader l = h;
          l.Channel = uint16_t(h.Channel + r);
          SetBand(l, solo->nAudioChannel + s);
          SendInt(l, -1);
        }
    }
  }
  tChannel* owner = ch;
  // On a channel that belongs to a multi-channel, the main channel's fader is the one asked to
  // restore the solo; if that channel is not found, the send's own channel is used.
  if (ch->DataRec.MultiChannelID != 0)
    if (tChannel* main = FindChannel(ch->DataRec.MultiChannelID)) owner = main;
  auto* fader = dynamic_cast<tFaderModule*>(owner->FaderModule);
  if (fader && SoloModules[size_t(nSolo)]) {
    const tController* afl = SoloModules[size_t(nSolo)]->FindController(0, ci::solo::AFL);
    fader->SetSoloCoefficients(nSolo, !IsOn(afl));
  }
}

void tAuxSendModule::RefreshSoloCoefficients() {
  const int used = UsedSoloBusses();
  for (int b = 0; b < 2; ++b)
    if (used & (1 << b)) SetSoloCoefficients(b);
}

void tAuxSendModule::SoloNode(bool Soloed) {
  tChannel* ch = ChannelOf(this);
  tController* solo = ChannelSoloControl(ch);
  const int used = UsedSoloBusses();
  if (Soloed) {
    if (IsOn(solo)) {
      // The channel was soloed already; another node solo of it gives way
      // and hands on whether it had switched the channel solo on.
      PivexSoloActivatedChannelSolo = ch && ch->CancelPivexSolos(this);
    } else {
      // The channel solo goes on before the node's coefficients are written, so that the node's
      // values are the last ones this method sends to the solo busses.
      if (solo) solo->SetFromSurfaceNow(false, 1);
      PivexSoloActivatedChannelSolo = true;
    }
    for (int b = 0; b < 2; ++b)
      if (used & (1 << b)) SetSoloCoefficients(b);
  } else {
    Engine_Send0019(0);
    for (int b = 0; b < 2; ++b)
      if (used & (1 << b)) ClearSoloCoefficients(b);
    Engine_Send0019(1);
    // The channel solo is switched off only if node soloing had switched it on. A solo the user
    // had already set on the channel survives the end of the node solo.
    if (PivexSoloActivatedChannelSolo && solo) solo->SetFromSurfaceNow(false, 0);
    PivexSoloActivatedChannelSolo = false;
  }
  UpdateChannelPivexSolo(ch);
}

// Only the tap after the hard mute is sent again; the other taps do not follow the mute. A soloed
// node is refreshed in either case.
void tAuxSendModule::ProcessHardMute(bool isHardMuted) {
  HardMuted = isHardMuted;
  if (IntOf(PrePostControl) == kTapAfterHardMute) ProcessPrePost();
  if (IsOn(NodeSoloControl)) RefreshSoloCoefficients();
}

// Forces a value into the range its Klang mode allows. Mode 1 fixes azimuth and elevation at 0;
// mode 2 also fixes elevation but lets azimuth run from -90 to 90, so 120 becomes 90. Width is 0
// for a mono source in any active mode and for a stereo source in mode 1. The source's width is
// that of the main channel, if there is one.
void tAuxSendModule::LimitKlangValue(tController* Control) {
  if (!Control) return;
  const int mode = IntOf(KlangModeControl);
  float v = Control->OutputValue;
  if (Control == KlangAzimuthControl) {
    if (mode == 1) v = 0;
    else if (mode == 2) v = std::clamp(v, -90.0f, 90.0f);
  } else if (Control == KlangElevationControl) {
    if (mode == 1 || mode == 2) v = 0;
  } else if (Control == KlangWidthControl) {
    const tChannel* ch = ChannelOf(this);
    const tChannel* main = ch ? ch->MainChannel() : nullptr;
    const int width = StereoModeOf(main ? main : ch);
    if ((width == smMono && mode > 0) || (width == smStereo && mode == 1)) v = 0;
  }
  if (v != Control->OutputValue) ShowLocal(Control, v);
}

void tAuxSendModule::ProcessKlangMode() {
  ProcessAuxOn();
  const int mode = IntOf(KlangModeControl);
  const int previous = KlangModeControl ? int(std::lround(KlangModeControl->PrevOutputValue)) : 0;
  const bool klangCopiesToAux = TheConsole && TheConsole->IsKlangCopiedToAux();
  // A Klang send still at -150 dB and muted counts as unused. On being given a mode it starts from
  // the aux send's level and is unmuted, so the source does not vanish when its aux feed is cut.
  // One that already has a level or is unmuted keeps its settings.
  if (mode > 0 && KlangGainControl && KlangGainControl->OutputValue == -150 && !IsOn(KlangUnmuteControl)) {
    if (GainControl) KlangGainControl->SetOutputValue(true, false, GainControl->OutputValue);
    if (KlangUnmuteControl) KlangUnmuteControl->SetOutputValue(true, false, 1);
    if (KlangMuteControl) KlangMuteControl->SetOutputValue(true, false, 0);
    if (klangCopiesToAux && OnControl && MuteControl) {
      OnControl->SetOutputValue(true, false, 1);
      MuteControl->SetOutputValue(true, false, 0);
      ProcessAuxOn();
    }
  }
  const tChannel* ch = ChannelOf(this);
  const tChannel* main = ch ? ch->MainChannel() : nullptr;
  const bool stereo = StereoModeOf(main ? main : ch) == smStereo;
  // Going from mode 3 or higher to a lower one recentres a stereo source's azimuth, unless the
  // azimuth itself is changing at the same time, in which case the new value stands.
  if (stereo && previous >= 3 && mode < 3 && KlangAzimuthControl && !(KlangAzimuthControl->Changes & chValue))
    ShowLocal(KlangAzimuthControl, 0);
  if (mode < 3) {
    LimitKlangValue(KlangAzimuthControl);
    LimitKlangValue(KlangElevationControl);
  }
  if (stereo && mode == 1) LimitKlangValue(KlangWidthControl);
  // On leaving mode 0 the Klang controls are stored for tally output even if their values did not
  // change.
  if (previous == 0 && mode > 0)
    for (tController* c : {KlangGainControl, KlangUnmuteControl, KlangMuteControl, KlangAzimuthControl,
                           KlangElevationControl, KlangWidthControl, KlangSoloControl})
      if (c) c->StoreTallyOutput(true);
}

void tAuxSendModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  const bool recall = FromRecall(Control);
  switch (Control->ID.Parameter) {
    case ci::auxsend::SendOn:
    case ci::auxsend::SendMute: {
      // On and mute are two views of one state, and each change sets the other to its opposite. An
      // on value above 1 is turned into 0 first, so that the mute is derived from the corrected
      // value.
      tController* other = Control == OnControl ? MuteControl : OnControl;
      if (Control == OnControl && OnControl->OutputValue > 1) ShowLocal(OnControl, 0);
      if (other) ShowLocal(other, Control->OutputValue == 0 ? 1.0f : 0.0f);
      ProcessAuxOn();
      if (IsOn(NodeSoloControl)) RefreshSoloCoefficients();
      return;
    }
    case ci::auxsend::SendLevel:
    case ci::auxsend::SendPan: {
      const bool pan = Control == PanControl;
      ProcessLevels(pan);
      // Moving a linked send pan moves the panner too, mirrored for link 2. A value that came from
      // the panner or from a recall stops here; the first would otherwise travel in a circle, the
      // second would shift the channel's pan.
      if (pan && IntOf(PanLinkControl) != 0 && !(Control->Changes & (chDriven | chRecall))) {
        auto* panner = dynamic_cast<tPannerModule*>(ChannelOf(this) ? ChannelOf(this)->FindFirstModule(mtPanner) : nullptr);
        if (panner && panner->PanLRControl) {
          const float v = IntOf(PanLinkControl) == 2 ? -Control->OutputValue : Control->OutputValue;
          panner->PanLRControl->SetFromSurfaceNow(UpdateOption(Control), v);
        }
      }
      if (IsOn(NodeSoloControl)) RefreshSoloCoefficients();
      if (!pan && !recall && TheConsole && TheConsole->IsKlangEnabled() && TheConsole->IsAuxCopiedToKlang() &&
          KlangModeControl && KlangModeControl->NextValue > 0 && KlangGainControl)
        KlangGainControl->SurfaceInput(CurrentAutomationTime(), Control->OutputValue);
      return;
    }
    case ci::auxsend::PrePost:
      ProcessPrePost();
      if (IsOn(NodeSoloControl)) RefreshSoloCoefficients();
      return;
    case ci::auxsend::PanLink: ProcessPanLink(); return;
    case ci::auxsend::PivexInsert:
      BypassPivexProcessor(IntOf(Control) == kPivexBypassed);
      SendPivexProcessor(false);
      if (IsOn(NodeSoloControl)) RefreshSoloCoefficients();
      return;
    case ci::auxsend::NodeSolo: SoloNode(IsOn(Control)); return;
    case ci::auxsend::KlangMode:
      // A recall only sets the feed switch again. The full mode change may copy levels, unmute and
      // recentre, which would overwrite the values being recalled.
      if (recall)
        ProcessAuxOn();
      else
        ProcessKlangMode();
      return;
    case ci::auxsend::KlangLevel:
    case ci::auxsend::KlangUnmute:
    case ci::auxsend::KlangMute: {
      if (Control == KlangUnmuteControl && KlangMuteControl) ShowLocal(KlangMuteControl, IsOn(Control) ? 0.0f : 1.0f);
      if (Control == KlangMuteControl && KlangUnmuteControl)
        ShowLocal(KlangUnmuteControl, IsOn(Control) ? 0.0f : 1.0f);
      // A Klang send that is muted loses its solo, and further down soloing a muted one unmutes
      // it, so the two never stay in contradiction.
      if (!IsOn(KlangUnmuteControl) && IsOn(KlangSoloControl)) ShowLocal(KlangSoloControl, 0);
      if (!recall && TheConsole && TheConsole->IsKlangCopiedToAux() && TheConsole->IsKlangEnabled() &&
          IntOf(KlangModeControl) > 0) {
        const int32_t now = CurrentAutomationTime();
        if (GainControl && KlangGainControl) GainControl->SurfaceInput(now, KlangGainControl->OutputValue);
        if (OnControl && KlangUnmuteControl) OnControl->SurfaceInput(now, KlangUnmuteControl->OutputValue);
      }
      return;
    }
    case ci::auxsend::KlangAzimuth:
    case ci::auxsend::KlangElevation:
    case ci::auxsend::KlangWidth: LimitKlangValue(Control); return;
    case ci::auxsend::KlangSolo:
      if (IsOn(Control) && !IsOn(KlangUnmuteControl)) {
        ShowLocal(KlangUnmuteControl, 1);
        ShowLocal(KlangMuteControl, 0);
      }
      return;
    case ci::auxsend::NodeSafe: return;
    default: tModule::ProcessOutput(Control); return;
  }
}

void tAuxSendModule::ResendControllers() {
  tModule::ResendControllers();
  FindAuxBuss();
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    switch (c->ID.Parameter) {
      // These are left out because processing them would act on other controls: the mutes rewrite
      // their counterparts, the link moves the pan, the node solo switches the channel solo and
      // the Klang mode may alter levels. The insert is handled after the loop, from the stored
      // processor ID.
      case ci::auxsend::PanLink: case ci::auxsend::SendMute: case ci::auxsend::PivexInsert: case ci::auxsend::NodeSolo: case ci::auxsend::KlangMode: case ci::auxsend::KlangMute: break;
      default: ProcessOutput(c); break;
    }
  }
  if (PivexProcessorID != 0) SetPivexProcessor(PivexProcessorID);
}

void tAuxSendModule::ControllerTouch(tController* Control, bool IsTouched) {
  // Touching any control of the send marks its level control as touched, whichever one the hand is
  // on, and releasing it clears the mark.
  if (GainControl) {
    if (IsTouched)
      GainControl->States |= stTouched;
    else
      GainControl->States &= uint8_t(~stTouched);
    GainControl->StoreTallyOutput(true);
  }
  tModule::ControllerTouch(Control, IsTouched);
}

// ---------------------------------------------------------------------------
// Group send

tGroupSendModule::tGroupSendModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {}

void tGroupSendModule::CreateControllers() {
  tModule::CreateControllers();
  JoinLeaveControl = FindController(0, ci::groupsend::JoinLeave);
  BussRouteReadoutControl = FindController(0, ci::groupsend::Readout);
  // Routes that are already set must reach the engine when the module is built, except while the
  // console is recovering. Controllers at 0 and text controllers are passed over.
  if (ModelConsoleHooks.Recovering && ModelConsoleHooks.Recovering()) return;
  for (int32_t i = 0; i < Count(); ++i)
    if (tController* c = Controller(i); c->NextValue != 0 && c->Lib && c->Lib->DataType != dtText) ProcessOutput(c);
}

void tGroupSendModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  if (anID.Parameter == ci::groupsend::Group) Header.Parameter = kFeedSwitch;
  if (anID.Parameter == ci::groupsend::Group || anID.Parameter == kFeedGain) {
    // A group that does not exist leaves the band at 0, which is a valid engine channel. The
    // methods here that send with this header therefore check the group first.
    const tChannel* group = FindChannel(ChannelIDOf(cgGroupOutputs, anID.Band));
    SetBand(Header, group ? group->nAudioChannel : 0);
  }
}

void tGroupSendModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  tChannel* ch = ChannelOf(this);
  const uint8_t p = Control->ID.Parameter;
  if (p == ci::groupsend::Readout) return;
  if (p == ci::groupsend::JoinLeave) {
    JoinLeaveGroups(Control->OutputValue != 0);
    return;
  }
  if (p != ci::groupsend::Group && p != kFeedGain) {
    tModule::ProcessOutput(Control);
    return;
  }
  const int buss = Control->ID.Band;
  const tChannel* group = FindChannel(ChannelIDOf(cgGroupOutputs, uint8_t(buss)));
  // A group buss cannot feed itself, so such a route is put back to 0. This has to happen before
  // the value is read as the route state below.
  if (p == ci::groupsend::Group && ch && ch->ID() == ChannelIDOf(cgGroupOutputs, uint8_t(buss)) && Control->OutputValue != 0) ShowLocal(Control, 0);
  const bool routed = Control->OutputValue != 0;
  const int targetWidth = StereoModeOf(group);
  const int targetLegs = LegsOf(group);
  const int sourceWidth = StereoModeOf(ch);
  const int sourceLegs = LegsOf(ch);
  if (group && group->nAudioChannel >= 0 && !(p == ci::groupsend::Group && ID.ChannelType == cgBussLegs)) {
    tEngineHeader h;
    for (int s = 0; s < sourceLegs; ++s) {
      tModule::GetEngineHeader(Control->ID, s, h);
      if (h.IsZero()) break;
      GetEngineHeader(Control->ID, s, h);
      for (int k = 0; k < targetLegs; ++k) {
        tEngineHeader l = h;
        SetBand(l, group->nAudioChannel + k);
        if (p == ci::groupsend::Group) {
          // The switch is inverted here as well: 0 opens the feed. Between group busses a gain
          // goes with it, taken from the widths of the two busses, and a buss-to-buss matrix may
          // then replace it for the node.
          SendInt(l, routed ? 0 : 1);
          if (ID.ChannelType == cgGroupOutputs) {
            float gain = DefaultFeedGain(sourceWidth, s, targetWidth, k);
            if (ch && ch->BussToBussMatrix && ModelScreenHooks.BussToBussNodeGain)
              ModelScreenHooks.BussToBussNodeGain(ch->BussToBussMatrix, s, targetWidth, k, gain);
            l.Parameter = kFeedGain;
            SendFloat(l, gain);
          }
        } else {
          SendFloat(l, DBToGain(Control->OutputValue));
        }
      }
    }
  }
  if (p != ci::groupsend::Group) return;
  // The route set has to be updated before CheckMixMinus runs below, because that method tests it
  // to see whether the buss is still fed.
  if (ch && buss >= 0 && buss < 256) ch->DataRec.BussRoutes.set(size_t(buss), routed);
  // The fader's next message waits until the route is gone in the engine.
  if (!routed && Control->PrevOutputValue != 0 && ch)
    if (auto* fader = dynamic_cast<tFaderModule*>(ch->FaderModule)) fader->DeferFader = true;
  if (BussRouteReadoutControl) {
    // Only the change of value matters: the readout counts on with each route processed and wraps
    // from 65535 to 0, so it differs from the value before.
    const float next = std::fmod(BussRouteReadoutControl->OutputValue + 1.0f, 65536.0f);
    ShowLocal(BussRouteReadoutControl, next);
  }
  if (IsInputGroup(ID.ChannelType) && !Resending && !routed) CheckMixMinus(buss);
  if (InputModuleGlobals.JoinLeaveSet.any()) CheckJoinLeave();
}

// The button shows joined only if each group of the set is routed; a single unrouted one shows it
// as left. Groups for which this module has no route controller do not count.
void tGroupSendModule::CheckJoinLeave() {
  if (!JoinLeaveControl) return;
  const auto& set = InputModuleGlobals.JoinLeaveSet;
  bool all = true;
  for (size_t g = 0; g < set.size() && all; ++g)
    if (set.test(g))
      if (const tController* route = FindController(uint8_t(g), ci::groupsend::Group)) all = IsOn(route);
  ShowLocal(JoinLeaveControl, all ? 1.0f : 0.0f);
}

// Changes only the groups in the join/leave set and leaves other routes alone. Each route is set
// as if from the surface, so it passes through the normal route processing.
void tGroupSendModule::JoinLeaveGroups(bool Joining) {
  const auto& set = InputModuleGlobals.JoinLeaveSet;
  for (size_t g = 0; g < set.size(); ++g)
    if (set.test(g))
      if (tController* route = FindController(uint8_t(g), ci::groupsend::Group))
        route->SetFromSurface(false, Joining ? 1.0f : 0.0f);
}

void RefreshGroupSendJoinSelects() {
  if (!TheConsole) return;
  TheConsole->ForEachChannel([](tChannel* ch) {
    const uint8_t type = ChannelTypeOf(ch->ID());
    if (type != cgInputs1 && type != cgGroupOutputs) return;
    if (auto* gs = dynamic_cast<tGroupSendModule*>(ch->FindModule(mtGroupSend, 0))) gs->CheckJoinLeave();
  });
}

// A mix-minus needs the channel to feed the buss it is taken from, so it is switched off once that
// route has gone. A mix-minus of another buss is left alone.
void tGroupSendModule::CheckMixMinus(int BussID) {
  tChannel* ch = ChannelOf(this);
  if (!ch || !ch->OutputModule) return;
  tController* mixMinus = ch->OutputModule->FindController(0, kMixMinusControl);
  if (!mixMinus || mixMinus->OutputValue == 0) return;
  // The buss number is packed into bits 16 to 23 of the value's bit pattern and is not its numeric
  // value: a pattern of 0x00050000 names buss 5.
  const int named = (FloatBits(mixMinus->OutputValue) >> 16) & 0xFF;
  if (named != BussID || (BussID >= 0 && BussID < 256 && ch->DataRec.BussRoutes.test(size_t(BussID)))) return;
  mixMinus->SetFromSurfaceNow(false, 0);
}

// Tells the engine where each group leg taps the channel. A post-fade insert adds 0x600 to the
// leg's code, so code 2 becomes 0x602. The caller must pass a group route controller, since the
// band is taken from it.
void tGroupSendModule::SendTaps(tController* Route) {
  const tChannel* ch = ChannelOf(this);
  const tChannel* group = FindChannel(ChannelIDOf(cgGroupOutputs, Route->ID.Band));
  if (!ch || !group || group->nAudioChannel < 0) return;
  const int offset = ch->UsingPostFadeInsert() ? 0x600 : 0;
  tEngineHeader h;
  for (int s = 0; s < LegsOf(ch); ++s) {
    GetEngineHeader(Route->ID, s, h);
    if (h.IsZero()) return;
    h.Parameter = kFeedTap;
    for (int j = 0; j < LegsOf(group); ++j) {
      tEngineHeader l = h;
      SetBand(l, group->nAudioChannel + j);
      SendInt(l, InputTapCode(StereoModeOf(group), j) + offset);
    }
  }
}

void tGroupSendModule::ResendControllers() {
  tModule::ResendControllers();
  Resending = true;
  // Join/leave is skipped because processing it would set routes instead of repeating them. While
  // the flag is up, closed routes do not trigger the mix-minus check. The taps follow in a second
  // pass, after the switches.
  for (int32_t i = 0; i < Count(); ++i)
    if (Controller(i)->ID.Parameter != ci::groupsend::JoinLeave) ProcessOutput(Controller(i));
  for (int32_t i = 0; i < Count(); ++i)
    if (Controller(i)->ID.Parameter == ci::groupsend::Group) SendTaps(Controller(i));
  Resending = false;
}

// ---------------------------------------------------------------------------
// Matrix send

tMatrixSendModule::tMatrixSendModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {}

void tMatrixSendModule::CreateControllers() {
  tModule::CreateControllers();
  GainControl = FindController(ID.Band, ci::matrixsend::SendLevel);
  OnControl = FindController(ID.Band, ci::matrixsend::SendOn);
  DelayControl = FindController(ID.Band, ci::delay::Delay);
  DelaySwitchControl = FindController(ID.Band, ci::delay::DelayOn);
}

// Talkback can borrow matrix input 31, the last of 32 counted from 0, only if the console does not
// use all of them itself. With 24 matrix inputs this is true; with 32 it is false, and the
// talkback's matrix sends then do nothing.
bool tMatrixSendModule::TalkbackWithoutMatrixInput() const {
  return ID.ChannelType == kTalkbackInputGroup && ConsoleRec.nMatrixInputs < kMatrixInputs;
}

void tMatrixSendModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  // Talkback has no matrix input of its own, so its messages are redirected to the borrowed one.
  if (!Header.IsZero() && TalkbackWithoutMatrixInput()) Header.Channel = kTalkbackMatrixInput;
}

void tMatrixSendModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  if (ID.ChannelType == kTalkbackInputGroup && !TalkbackWithoutMatrixInput()) return;
  switch (Control->ID.Parameter) {
    case ci::delay::DelayOn: {
      // A resend counts no delay again; a refused switch went back to off.
      if (!Resending && !CheckDelayResources(Control, 1)) return;
      // The engine's matrix send delay stays at zero; the time is only shown.
      tEngineHeader h;
      GetEngineHeader(DelayControl ? DelayControl->ID : Control->ID, 0, h);
      h.Parameter = ci::delay::Delay;
      if (!h.IsZero()) SendFloat(h, 0.0f);
      return;
    }
    case ci::delay::Delay: return;
    default: tModule::ProcessOutput(Control); return;
  }
}

void tMatrixSendModule::ResendControllers() {
  tModule::ResendControllers();
  // The borrowed input first has to be told its source, the talkback channel's result signal; the
  // levels and switches sent afterwards act on that input.
  if (TalkbackWithoutMatrixInput()) {
    const tChannel* ch = ChannelOf(this);
    tEngineHeader source;
    if (ch) ch->ResultSignalID(source);
    tEngineHeader h;
    h.Module = kMatrixBlock;
    h.Parameter = 0;
    h.Band = 0;
    h.Channel = kTalkbackMatrixInput;
    SendHeaderAsData(h, source);
  }
  Resending = true;
  // The delay time has no message of its own. The flag keeps the delay switch from claiming
  // resources a second time for a delay that is already counted.
  for (int32_t i = 0; i < Count(); ++i)
    if (Controller(i)->ID.Parameter != ci::delay::Delay) ProcessOutput(Controller(i));
  Resending = false;
}
