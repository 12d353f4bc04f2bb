/*
 * Turns changes of a channel's compressor and gate controls into messages for the audio engine.
 * CreateControllers files each control under a pointer by parameter and band, and ProcessOutput
 * then limits, converts and sends a changed value or passes the change on to dependent controls.
 * ResendControllers replays the stored values with Resending set, which keeps the replay from
 * loading defaults or moving make-up gain. The current mode decides which bands, limits and
 * defaults apply, so a mode change is handled as a reload of much of the module. The gate also
 * holds some values back on a timer after it becomes a compressor. The two modules meet through
 * their channel: a dynamics link needs equal gate modes on both sides, and ending a key solo makes
 * the compressor send its in states again.
 */
#include "core/modules/DynamicsModules.h"

#include <algorithm>

#include "core/modules/AudioModules.h"
#include "core/modules/ModuleSupport.h"
#include "core/engine/EngineIDs.h"

using namespace modules;

namespace {

// The engine parameter that carries every in, band-in and listen state.
constexpr uint8_t kInState = ci::dynamics::Listen;
// Engine band words of the in states.
constexpr int kBandIn = 0, kBandOut = 1, kBandMuted = 2;
// The key input's engine band, the parameter of its source route and the
// parameter of the key word.
constexpr int kKeyBand = 1;
constexpr uint8_t kKeySource = 0;
constexpr uint8_t kKeyWord = ci::dynamics::KeyRoute;
// Engine parameters of a gate result signal and of an EQ's tap as a key.
constexpr uint8_t kResultSignal = engineid::ResultSignal;
constexpr uint8_t kEQKeyTap = 203;
constexpr uint8_t kEQKeyTapBlock = 10;
constexpr int kEQKeyTapBand = 3;
// Key words: routed key, the compressor's own signal, the gate's own.
constexpr int kKeyRouted = 1, kKeyNoneCompressor = 0, kKeyNone = 2;

// Ceiling for the gain that is sent; the control itself keeps a higher value if it has one.
constexpr float kMaxMakeUpDB = 40.0f;

// Changes that must not set off automatic make-up gain or mode defaults.
constexpr uint16_t kPresetChange = 1u << 6;

// Quarter-frame ticks that a gate waits after switching to compressor mode.
constexpr uint8_t kModeChangeTicks = 2;
// Pending gates at most.
constexpr size_t kMaxPendingGates = 32;

// A bit position, not a mask: SetSafeBit shifts 1 by it, so 5 gives the mask 0x20.
constexpr uint8_t kSafeDynamicsBit = 5;

// Position of the current output value in the control's response table. A missing control counts
// as step 0, so callers can do sums with the result without checking first.
int Steps(const tController* c) { return c ? c->ResponseLUTIndex(c->OutputValue) : 0; }

// The way back from a step to a value. Steps past either end stay at the end, so 250 + 10 gives
// entry 255. Without a table the step number itself is the value.
float ValueAtStep(const tController* c, int step) {
  step = std::clamp(step, 0, 255);
  return c && c->Lib && c->Lib->ResponseLUT ? (*c->Lib->ResponseLUT)[size_t(step)] : float(step);
}

float LibDefault(const tController* c) { return c && c->Lib ? c->Lib->DefaultValue : 0.0f; }

// A dependent value: set only when it differs, kept off the network (the
// peers make the same change themselves), as surface input at once.
void SetDependent(tController* c, float v, bool Update) {
  // The test is on NextValue, not OutputValue, so a control that already has v as its next value
  // is left alone even if its output still differs.
  if (!c || c->NextValue == v) return;
  c->Changes |= chLocalOnly;
  c->SetFromSurfaceNow(Update, v);
}

// A channel ID in bits 16-31 of a route.
uint16_t RouteChannel(int32_t Route) { return uint16_t(uint32_t(Route) >> 16); }
// Bits 8-11 hold the leg, counted from 1, with 0 for no particular leg. Route 0x12340200 is
// channel 0x1234, leg 2.
int RouteLeg(int32_t Route) { return (Route >> 8) & 0xF; }

// A leg of a wider aux or group output is its own buss-leg channel.
tChannel* RouteChannelOrLeg(int32_t Route) {
  // Leg 1 is the channel numbered BussID and leg 2 the one after it. If that leg's channel is not
  // found the result is null, not the wider output, so callers must test it.
  tChannel* ch = FindChannel(RouteChannel(Route));
  const uint8_t type = uint8_t(RouteChannel(Route) >> 8);
  const int leg = RouteLeg(Route);
  if (ch && IsBussOutputGroup(type) && leg != 0) ch = FindChannel(uint16_t(ch->DataRec.BussID + leg - 1));
  return ch;
}

// The two modules share the type mtDynamics and differ by number: the gate is 1, the compressor 0.
// The cast gives null if another class sits there.
tGateModule* GateOf(const tChannel* ch) {
  return ch ? dynamic_cast<tGateModule*>(ch->FindModule(mtDynamics, 1)) : nullptr;
}
tCompressorModule* CompressorOf(const tChannel* ch) {
  return ch ? dynamic_cast<tCompressorModule*>(ch->FindModule(mtDynamics, 0)) : nullptr;
}

// A channel without a gate counts as mode 0, so two such channels compare as equal when a link is
// checked.
float GateModeNext(const tChannel* ch) {
  const tGateModule* g = GateOf(ch);
  return g && g->GateModeControl ? g->GateModeControl->NextValue : 0.0f;
}

void SetSafeBit(tChannel* ch, int Bit, bool On) {
  if (!ch) return;
  if (On)
    ch->DataRec.SnapshotSafe |= uint16_t(1u << Bit);
  else
    ch->DataRec.SnapshotSafe &= uint16_t(~(1u << Bit));
}

bool IsSocketChannel(uint16_t ChannelID) { return IsInputSocketGroup(ChannelTypeOf(ChannelID)); }

}  // namespace

// The compressor mode and any unknown mode both give 0.
int GateModeCode(int Mode) {
  switch (Mode) {
    case gmGate: return 1;
    case gmDucker: return 2;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Compressor

tCompressorModule::tCompressorModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {}

// MetersAsked records which meters were requested, so each request is ended exactly once and no
// meter is stopped that was not asked for.
tCompressorModule::~tCompressorModule() {
  for (int b = 0; b < kBands; ++b)
    if (MetersAsked.test(size_t(b))) StopMeter(GRMeter[size_t(b)]);
}

void tCompressorModule::CreateControllers() {
  tModule::CreateControllers();
  // The base call has to come first, because this loop walks the controls that it made.
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    const size_t b = c->ID.Band;
    switch (c->ID.Parameter) {
      case ci::dynamics::In: OnControl = c; break;
      case ci::dynamics::Mode: MultibandControl = c; break;
      case ci::dynamics::AllThresholds: AllThresholdsControl = c; break;
      case ci::dynamics::AllGains: AllGainsControl = c; break;
      // Band 0 is the lower crossover; any other band is taken as the upper one.
      case ci::dynamics::Frequency: (b == 0 ? LoCrossoverControl : HiCrossoverControl) = c; break;
      case ci::dynamics::Centre: CentreFreqControl = c; break;
      case ci::dynamics::Width: FreqWidthControl = c; break;
      case ci::dynamics::InMeterLeft: InMeter[0] = c; break;
      case ci::dynamics::InMeterRight: InMeter[1] = c; break;
      default:
        // The band is an array index from here on, so controls with a band outside the arrays are
        // passed over.
        if (b >= kBands) break;
        switch (c->ID.Parameter) {
          case ci::dynamics::BandIn: BandOnControl[b] = c; break;
          case ci::dynamics::Ratio: RatioControl[b] = c; break;
          case ci::dynamics::MakeUp: GainMakeupControl[b] = c; break;
          case ci::dynamics::AutoGain: AutoGainControl[b] = c; break;
          case ci::dynamics::Threshold: ThresholdControl[b] = c; break;
          case ci::dynamics::Attack: AttackControl[b] = c; break;
          case ci::dynamics::Release: ReleaseControl[b] = c; break;
          case ci::dynamics::Listen: ListenControl[b] = c; break;
          case ci::dynamics::GRMeter: GRMeter[b] = c; break;
          default: break;
        }
    }
  }
}

int tCompressorModule::Mode() const { return IntOf(MultibandControl); }

// In and BandIn are moved to the parameter that Listen uses, since the engine takes one combined
// word per band. A zero header means there is no engine address and is left zero, so that the
// callers' IsZero tests still work.
void tCompressorModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (!Header.IsZero() && (anID.Parameter == ci::dynamics::In || anID.Parameter == ci::dynamics::BandIn)) Header.Parameter = kInState;
}

// Works out one word per band from the in switches, the listens and the bypass together. Every
// band is recalculated on any change, because one listen alters the words of the others. In
// multiband mode with a listen on band 1 only, bands 0 and 2 get the muted word and band 1 follows
// its own switch.
void tCompressorModule::SendInStates() {
  const bool off = !IsOn(OnControl) || PivexByPass;
  const int mode = Mode();
  bool anyListen = false;
  for (tController* l : ListenControl) anyListen = anyListen || IsOn(l);
  int words[kBands];
  int bands = kBands;
  if (mode == dmSingle) {
    // Only band 0 is sent in this mode; ResendControllers has already given bands 1 and 2 their
    // muted word.
    bands = 1;
    words[0] = off ? kBandOut : kBandIn;
  } else if (mode == dmMultiband) {
    for (int b = 0; b < kBands; ++b) {
      if (off)
        words[b] = kBandOut;
      else if (anyListen && !IsOn(ListenControl[size_t(b)]))
        words[b] = kBandMuted;
      else
        words[b] = IsOn(BandOnControl[size_t(b)]) ? kBandIn : kBandOut;
    }
  } else {
    // The de-esser works on band 2, whose own switch is not consulted here. A listen on any band
    // mutes the other two.
    words[0] = words[1] = anyListen ? kBandMuted : kBandOut;
    words[2] = off ? kBandOut : kBandIn;
  }
  tEngineHeader h;
  tControlID id = ID;
  id.Parameter = kInState;
  for (int s = 0; s < nSignals; ++s)
    for (int b = 0; b < bands; ++b) {
      id.Band = uint8_t(b);
      GetEngineHeader(id, s, h);
      if (h.IsZero()) return;
      SendInt(h, words[b]);
    }
}

// Moves the crossovers by table steps, not by frequency, so equal steps follow the control's
// response curve. With the low one at step 100 and the high one at 140, +5 and +5 give 105 and
// 145. At the ends of the table a crossover stops while the other may still move.
void tCompressorModule::MoveCrossovers(int LowSteps, int HighSteps, bool Recall, bool Update) {
  for (auto [c, k] : {std::pair{LoCrossoverControl, LowSteps}, std::pair{HiCrossoverControl, HighSteps}}) {
    if (!c || k == 0) continue;
    const float v = ValueAtStep(c, Steps(c) + k);
    SetAtOnce(c, v, Recall, Update);
  }
}

// Called once per signal. Work on other controls is done for signal 0 only, so that a stereo
// module does not repeat it.
void tCompressorModule::ProcessCrossover(tController* Control, int nSignal) {
  const int mode = Mode();
  if (mode == dmSingle) return;
  if (mode == dmMultiband && nSignal == 0 && !FromRecall(Control) && LoCrossoverControl && HiCrossoverControl) {
    const bool update = UpdateOption(Control);
    // Keeps low at or below high by pushing the other crossover along: with high at 2000, raising
    // low to 3000 sets high to 3000 as well. A recalled crossover does not push.
    if (Control == LoCrossoverControl && LoCrossoverControl->OutputValue > HiCrossoverControl->OutputValue)
      HiCrossoverControl->SetFromSurfaceNow(update, LoCrossoverControl->OutputValue);
    else if (Control == HiCrossoverControl && HiCrossoverControl->OutputValue < LoCrossoverControl->OutputValue)
      LoCrossoverControl->SetFromSurfaceNow(update, HiCrossoverControl->OutputValue);
  }
  if (mode == dmDeEsser && nSignal == 0) {
    // Centre and width are kept in table steps. Low at step 100 and high at 140 show a width of 40
    // and a centre of 120.
    const int lo = Steps(LoCrossoverControl), hi = Steps(HiCrossoverControl);
    ShowLocal(FreqWidthControl, float(std::clamp(hi - lo, 0, 255)));
    ShowLocal(CentreFreqControl, float(std::clamp((hi + lo) / 2, 0, 255)));
  }
  tEngineHeader h;
  GetEngineHeader(Control->ID, nSignal, h);
  SendFloat(h, Control->OutputValue);
}

// Cases that return have done all their own sending; those that break go on to the base class,
// which handles the plain value. Meters are turned away at the top.
void tCompressorModule::ProcessOutput(tController* Control) {
  if (!Control || !Control->Lib || Control->Lib->DataType == dtMeter) return;
  const uint8_t p = Control->ID.Parameter;
  const int b = Control->ID.Band;
  const int mode = Mode();
  const bool recall = FromRecall(Control);
  const bool update = UpdateOption(Control);
  tEngineHeader h;
  switch (p) {
    case ci::dynamics::In:
    case ci::dynamics::BandIn:
    case ci::dynamics::Listen:
      // In single-band mode the switches and listens of the other bands have no effect, so they
      // cause no message.
      if (mode == dmSingle && b != 0) return;
      SendInStates();
      if (p == ci::dynamics::In)
        if (tChannel* ch = ChannelOf(this)) ch->UpdateProcessingModulesActive();
      return;
    case ci::dynamics::Frequency:
      for (int s = 0; s < nSignals; ++s) ProcessCrossover(Control, s);
      return;
    case ci::dynamics::MakeUp: {
      const float gain = DBToGain(std::min(Control->OutputValue, kMaxMakeUpDB));
      for (int s = 0; s < nSignals; ++s) {
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) break;
        SendFloat(h, gain);
      }
      // The common gain control follows one band: band 2 in multiband mode, otherwise band 0.
      if (b == (mode == dmMultiband ? 2 : 0) && AllGainsControl) ShowLocal(AllGainsControl, Control->OutputValue);
      return;
    }
    case ci::dynamics::Threshold: {
      // Thresholds above 0 dB are sent as 0 dB, while the control keeps its value.
      const float thr = std::min(Control->OutputValue, 0.0f);
      for (int s = 0; s < nSignals; ++s) {
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) break;
        SendFloat(h, DBToGain(thr));
      }
      // Automatic make-up follows only a threshold moved directly. Values from a resend, preset or
      // recall, and changes that are themselves driven, must leave the gain as it is.
      if (!Resending && !(Control->Changes & (chDriven | kPresetChange | chRecall)) && b < kBands) {
        if (IsOn(AutoGainControl[size_t(b)]) && GainMakeupControl[size_t(b)] && RatioControl[size_t(b)]) {
          const float ratio = RatioControl[size_t(b)]->OutputValue;
          tController* makeUp = GainMakeupControl[size_t(b)];
          makeUp->Changes |= chDriven;
          // Adds back the level lost above the threshold. Going from -10 to -20 at ratio 4 adds 10
          // * 3 / 4 = 7.5 dB. The ratio is a divisor, so it must not be 0.
          makeUp->SetFromSurfaceNow(false, makeUp->OutputValue + (Control->PrevOutputValue - Control->OutputValue) *
                                                                     (ratio - 1) / ratio);
        }
      }
      // Unlike the gain display above, this one follows band 2 in the de-esser too, since that is
      // the band it works on.
      if (b == (mode != dmSingle ? 2 : 0) && AllThresholdsControl) ShowLocal(AllThresholdsControl, Control->OutputValue);
      return;
    }
    case ci::dynamics::Knee: {
      // There is one knee for the whole module, held on band 0; in multiband mode its value is
      // copied to every band.
      if (b != 0) return;
      const int bands = mode == dmMultiband ? kBands : 1;
      tControlID id = Control->ID;
      for (int s = 0; s < nSignals; ++s)
        for (int k = 0; k < bands; ++k) {
          id.Band = uint8_t(k);
          GetEngineHeader(id, s, h);
          if (h.IsZero()) return;
          SendInt(h, IntOf(Control));
        }
      return;
    }
    case ci::dynamics::Attack:
    case ci::dynamics::Release:
      // The limits depend on the mode, so a time that suits one mode can lie outside the other's
      // range. A resend passes the stored value on unchecked.
      if (!Resending) {
        if (p == ci::dynamics::Attack)
          mode == dmDeEsser ? Control->RangeCheck(0.00002f, 0.02f) : Control->RangeCheck(0.0005f, 0.1f);
        else
          mode == dmDeEsser ? Control->RangeCheck(0.001f, 0.1f) : Control->RangeCheck(0.01f, 10.0f);
      }
      break;
    case ci::dynamics::Link: {
      const uint8_t type = ID.ChannelType;
      const tChannel* ch = ChannelOf(this);
      // Only mono channels and buss outputs can be linked to another channel. A stereo input links
      // its own two legs instead, which ResendControllers does.
      if (!(StereoModeOf(ch) == smMono || IsBussOutputGroup(type))) return;
      // A change that came from a peer, a recall or the partner itself must not be passed to the
      // partner, or the two ends would keep setting each other.
      const bool other = !(Control->Changes & (chPeer | chRecall | chLocalOnly));
      const int32_t previous = FloatBits(Control->PrevOutputValue);
      const int32_t route = FloatBits(Control->OutputValue);
      // The old link goes first: DisconnectLink ends by sending an empty route, which would wipe
      // out a new link made before it. Routes are integer bits carried in a float, hence
      // FloatBits.
      if (previous != 0) DisconnectLink(previous, other, update);
      if (route != 0 && !ConnectLink(route, other, update)) ShowLocal(Control, 0);
      return;
    }
    case ci::dynamics::AllGains:
    case ci::dynamics::AllThresholds: {
      if (recall) return;
      // These controls are relative, so the differences between the bands stay. Moving from -10 to
      // -13 takes thresholds of -20, -15 and -10 to -23, -18 and -13.
      const float delta = Control->OutputValue - Control->PrevOutputValue;
      for (int k = 0; k < kBands; ++k) {
        tController* c = p == ci::dynamics::AllGains ? GainMakeupControl[size_t(k)] : ThresholdControl[size_t(k)];
        if (c) c->SetFromSurfaceNow(update, c->OutputValue + delta);
      }
      Control->Changes &= uint16_t(~chLocalOnly);
      return;
    }
    case ci::dynamics::Mode: ProcessMultiMode(); return;
    case ci::dynamics::Centre: {
      // The control counts in table steps, so the difference is directly the number of steps for
      // both crossovers.
      const int k = RoundEven(double(Control->OutputValue) - double(Control->PrevOutputValue));
      MoveCrossovers(k, k, recall, update);
      return;
    }
    case ci::dynamics::Width: {
      const double d = double(Control->OutputValue) - double(Control->PrevOutputValue);
      // Each crossover takes half the change: a width going from 40 to 50 moves low down 5 and
      // high up 5. A change of 1 could round to 0 and do nothing, so it is raised to one step each
      // way.
      int k = RoundEven(d / 2);
      if (k == 0 && d != 0) k = d > 0 ? 1 : -1;
      MoveCrossovers(-k, k, recall, update);
      return;
    }
    case ci::dynamics::Safe:
      // The state lives in the channel's data for this group and nothing is sent to the engine.
      if (IsPivexGroup(ID.ChannelType)) SetSafeBit(ChannelOf(this), kSafeDynamicsBit, IsOn(Control));
      return;
    default: break;
  }
  tModule::ProcessOutput(Control);
}

// Loads the values that suit the new mode, then sends the module's whole state. After a preset or
// recall the loading is skipped, because those bring their own values.
void tCompressorModule::ProcessMultiMode() {
  if (!MultibandControl) return;
  const int mode = Mode();
  const bool update = UpdateOption(MultibandControl);
  if (!(MultibandControl->Changes & (kPresetChange | chRecall))) {
    if (mode == dmDeEsser) {
      SetDependent(ThresholdControl[2], -25.0f, update);
      SetDependent(AttackControl[2], 0.005f, update);
      SetDependent(ReleaseControl[2], 0.1f, update);
      SetDependent(RatioControl[2], 3.0f, update);
      SetDependent(LoCrossoverControl, 5000.0f, update);
      SetDependent(HiCrossoverControl, 10000.0f, update);
      SetDependent(BandOnControl[0], 0.0f, update);
      SetDependent(BandOnControl[1], 0.0f, update);
      SetDependent(BandOnControl[2], 1.0f, update);
      for (int b = 0; b < kBands; ++b) {
        // Make-up is zeroed after the threshold above was set, so gain that automatic make-up
        // added on that change is cleared too.
        SetDependent(GainMakeupControl[size_t(b)], 0.0f, update);
        SetDependent(AutoGainControl[size_t(b)], 0.0f, update);
      }
    } else {
      for (int32_t i = 0; i < Count(); ++i) {
        tController* c = Controller(i);
        if (!c->Lib || c->Lib->DataType == dtMeter) continue;
        const uint8_t p = c->ID.Parameter;
        // These keep their values through a mode change; the other controls go back to their
        // library defaults, apart from the two band 0 values below.
        if (p == ci::dynamics::In || p == ci::dynamics::Link || p == ci::dynamics::Listen || p == ci::dynamics::AllGains ||
            p == ci::dynamics::AllThresholds || p == ci::dynamics::Mode)
          continue;
        float v = LibDefault(c);
        if (mode == dmMultiband && c == ReleaseControl[0]) v = 0.7f;
        if (mode == dmMultiband && c == RatioControl[0]) v = 2.0f;
        SetDependent(c, v, update);
      }
    }
  }
  // Has to come before the resend, whose in words would otherwise still mute bands for an old
  // listen.
  ClearListens();
  for (tController* m : GRMeter) ShowLocal(m, 255);
  ResendControllers();
}

void tCompressorModule::AskGRMeter(int Band, bool Ask) {
  // Band is used as an index without a check, so it must be below kBands. Repeated calls with the
  // same wish do nothing.
  tController* m = GRMeter[size_t(Band)];
  if (!m) return;
  if (Ask && !MetersAsked.test(size_t(Band))) {
    AskMeter(m);
    MetersAsked.set(size_t(Band));
  } else if (!Ask && MetersAsked.test(size_t(Band))) {
    StopMeter(m);
    MetersAsked.reset(size_t(Band));
  }
}

// Brings the engine into line with the stored state: first the switches of the bands, then the
// meters, then every remaining control through ProcessOutput.
void tCompressorModule::ResendControllers() {
  tModule::ResendControllers();
  const int mode = Mode();
  tEngineHeader h;
  tControlID id = ID;
  for (int s = 0; s < nSignals; ++s) {
    id.Parameter = ci::dynamics::BandIn;
    for (int b = 0; b <= 1; ++b) {
      id.Band = uint8_t(b);
      // The base version is called on purpose: this class's own one would turn BandIn into the in
      // state parameter.
      tModule::GetEngineHeader(id, s, h);
      if (h.IsZero()) break;
      SendInt(h, mode == dmSingle ? 1 : 0);
    }
    id.Parameter = kInState;
    if (mode == dmDeEsser || mode == dmSingle) {
      // The bands a mode leaves unused: out in the de-esser, muted in
      // single-band mode.
      const int bands[2] = {1, mode == dmDeEsser ? 0 : 2};
      const int word = mode == dmDeEsser ? kBandOut : kBandMuted;
      for (int b : bands) {
        id.Band = uint8_t(b);
        tModule::GetEngineHeader(id, s, h);
        if (h.IsZero()) break;
        SendInt(h, word);
      }
    }
  }
  AskGRMeter(1, mode == dmMultiband);
  AskGRMeter(2, mode != dmSingle);
  // While this is set, ProcessOutput leaves out range checks and automatic make-up, so a replay
  // cannot alter what it sends.
  Resending = true;
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    const uint8_t p = c->ID.Parameter;
    // Replaying Mode would call ProcessMultiMode, which calls this method again without end.
    // Listens are already part of the word sent for In. The other four act on the difference from
    // their previous value and would move the bands or crossovers a second time.
    if (p == ci::dynamics::Listen || p == ci::dynamics::AllGains || p == ci::dynamics::AllThresholds ||
        p == ci::dynamics::Mode || p == ci::dynamics::Centre || p == ci::dynamics::Width)
      continue;
    ProcessOutput(c);
  }
  Resending = false;
  const tChannel* ch = ChannelOf(this);
  // The argument only has to be non-zero here: for a stereo channel SendLinkRoute joins its two
  // legs and does not look at the route.
  if ((IsInputGroup(ID.ChannelType) || IsPivexGroup(ID.ChannelType)) && StereoModeOf(ch) == smStereo) SendLinkRoute(1);
}

tChannel* tCompressorModule::LinkPartner(int32_t aRoute) const {
  const uint16_t id = RouteChannel(aRoute);
  const uint8_t type = uint8_t(id >> 8);
  if (!(IsInputGroup(type) || IsBussGroup(type) || type == cgMatrixOutputs || IsPivexGroup(type))) return nullptr;
  return RouteChannelOrLeg(aRoute);
}

bool tCompressorModule::ConnectLink(int32_t aRoute, bool ConnectOther, bool Update) {
  tChannel* ch = ChannelOf(this);
  tChannel* partner = LinkPartner(aRoute);
  // Linking needs another channel in the same gate mode. When refused, route 0 goes to the engine
  // so that no earlier link stays active.
  const bool allowed = ch && partner && partner != ch && GateModeNext(ch) == GateModeNext(partner);
  if (allowed && ConnectOther)
    if (tCompressorModule* other = CompressorOf(partner))
      if (tController* link = other->FindController(0, ci::dynamics::Link)) {
        // Marks the partner's change so that its own Link case does not link back to this channel.
        link->Changes |= chLocalOnly;
        // The route names this channel with leg 0: ID 0x0305 becomes 0x03050000.
        link->SetFromSurfaceNow(Update, BitsFloat(int32_t(uint32_t(ch->ID()) << 16)));
      }
  SendLinkRoute(allowed ? aRoute : 0);
  return allowed;
}

bool tCompressorModule::DisconnectLink(int32_t aRoute, bool ConnectOther, bool Update) {
  // A partner whose link is already 0 is left alone.
  if (ConnectOther)
    if (tCompressorModule* other = CompressorOf(LinkPartner(aRoute)))
      if (tController* link = other->FindController(0, ci::dynamics::Link); link && link->OutputValue != 0) {
        link->Changes |= chLocalOnly;
        link->SetFromSurfaceNow(Update, 0);
      }
  SendLinkRoute(0);
  return true;
}

// Being unlinked has no special value: a channel then gets its own engine channel number as its
// link source.
void tCompressorModule::SendLinkRoute(int32_t aRoute) {
  const tChannel* ch = ChannelOf(this);
  tControlID id = ID;
  id.Parameter = ci::dynamics::Link;
  id.Band = 0;
  tEngineHeader h;
  auto send = [](const tEngineHeader& at, int32_t engineChannel) {
    uint8_t data[8];
    const int64_t v = engineChannel;
    // The number goes out as eight bytes, lowest first, so 0x0123 starts with 0x23, 0x01 and then
    // zeros.
    for (int i = 0; i < 8; ++i) data[i] = uint8_t(uint64_t(v) >> (8 * i));
    Engine_SendHeaderData(at, data);
  };
  const bool legsLinked = (IsInputGroup(ID.ChannelType) || IsPivexGroup(ID.ChannelType)) && StereoModeOf(ch) == smStereo;
  if (!legsLinked) {
    GetEngineHeader(id, 0, h);
    if (h.IsZero()) return;
    const tChannel* partner = aRoute != 0 ? LinkPartner(aRoute) : nullptr;
    // A partner that has no audio channel (a negative number) is treated like no link.
    send(h, partner && partner->nAudioChannel >= 0 ? partner->nAudioChannel : h.Channel);
    return;
  }
  // Both headers are fetched before anything is sent, so one leg is not linked without the other.
  tEngineHeader legs[2];
  for (int s = 0; s < 2; ++s) {
    GetEngineHeader(id, s, legs[s]);
    if (legs[s].IsZero()) return;
  }
  // Linked legs point at each other: on engine channels 10 and 11 they get 11 and 10, unlinked
  // they get 10 and 11.
  for (int s = 0; s < 2; ++s) send(legs[s], aRoute != 0 ? legs[1 - s].Channel : legs[s].Channel);
}

void tCompressorModule::ClearListens() {
  for (tController* l : ListenControl)
    if (IsOn(l)) ShowLocal(l, 0);
}

void tCompressorModule::BypassPivexProcessor(bool IsBypassed) {
  // The bypass is a flag beside the In control, whose value stays as it is. Processing In again
  // makes SendInStates read the flag and send the result.
  PivexByPass = IsBypassed;
  if (OnControl) ProcessOutput(OnControl);
}

bool tCompressorModule::ProcessingActive() { return IsOn(OnControl); }

// ---------------------------------------------------------------------------
// Gate

tGateModule::tGateModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {}

tGateModule::~tGateModule() {
  auto& pending = PendingGateModes();
  // The list holds plain pointers, so a gate must leave it before it goes, or the timer would
  // reach a deleted module.
  pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
  if (GateMeterAsked) StopMeter(GateMeter);
  if (GRMeterAsked) StopMeter(GRMeter);
}

void tGateModule::CreateControllers() {
  tModule::CreateControllers();
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    switch (c->ID.Parameter) {
      case ci::dynamics::In: OnControl = c; break;
      // The high-pass sits on kGateBand; a frequency on any other band is the low-pass.
      case ci::dynamics::Frequency: (c->ID.Band == kGateBand ? HPFreqControl : LPFreqControl) = c; break;
      case ci::dynamics::Centre: CentreFreqControl = c; break;
      case ci::dynamics::Width: FreqWidthControl = c; break;
      case ci::dynamics::KeyRoute: KeyRouteControl = c; break;
      case ci::dynamics::KeyActive: KeyOnControl = c; break;
      case ci::dynamics::Threshold: ThresholdControl = c; break;
      case ci::dynamics::Attack: AttackControl = c; break;
      case ci::dynamics::Release: ReleaseControl = c; break;
      case ci::dynamics::Ratio: RatioControl = c; break;
      case ci::dynamics::Hold: HoldControl = c; break;
      case ci::dynamics::Range: RangeControl = c; break;
      case ci::dynamics::MakeUp: GainMakeupControl = c; break;
      case ci::dynamics::AutoGain: AutoGainControl = c; break;
      case ci::dynamics::KeySolo: KeyListenControl = c; break;
      case ci::dynamics::GateMode: GateModeControl = c; break;
      case ci::dynamics::GateMeter: GateMeter = c; break;
      case ci::dynamics::GRMeter: GRMeter = c; break;
      default: break;
    }
  }
  ShowMeters();
}

int tGateModule::Mode() const { return IntOf(GateModeControl); }

// Keeps one of the two meters running, according to the mode. The asked flags are changed through
// the reference, so requests and stops stay paired and repeated calls cost nothing.
void tGateModule::ShowMeters() {
  const bool compressor = Mode() == gmCompressor;
  auto set = [](tController* m, bool& asked, bool want) {
    if (!m || asked == want) return;
    if (want)
      AskMeter(m);
    else
      StopMeter(m);
    asked = want;
  };
  set(GateMeter, GateMeterAsked, !compressor);
  set(GRMeter, GRMeterAsked, compressor);
  if (compressor) ShowLocal(GRMeter, 255);
}

void tGateModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  switch (anID.Parameter) {
    case ci::dynamics::In: Header.Parameter = kInState; break;
    // The control numbers and engine numbers cross over here: KeyRoute goes to the source
    // parameter, while KeyActive takes the engine parameter numbered like KeyRoute.
    case ci::dynamics::KeyRoute:
      SetBand(Header, kKeyBand);
      Header.Parameter = kKeySource;
      break;
    case ci::dynamics::KeyActive:
      SetBand(Header, kKeyBand);
      Header.Parameter = kKeyWord;
      break;
    default: break;
  }
}

void tGateModule::ResultSignalID(tEngineHeader& Header) const {
  tModule::GetEngineHeader(ID, 0, Header);
  if (Header.IsZero()) return;
  Header.Parameter = kResultSignal;
  // Keeps the top four bits and clears the rest, so 0x2003 becomes 0x2000.
  Header.Band &= 0xF000;
}

// The routed key is used only when there is a route and its switch is on. Otherwise the word for
// the module's own signal depends on the mode, so it has to be sent again when the mode changes.
int tGateModule::KeyWord() const {
  if (FloatBits(KeyRouteControl ? KeyRouteControl->OutputValue : 0.0f) > 0 && IsOn(KeyOnControl)) return kKeyRouted;
  return Mode() == gmCompressor ? kKeyNoneCompressor : kKeyNone;
}

void tGateModule::SendIn() {
  if (!OnControl) return;
  const int word = (!IsOn(OnControl) || PivexBypass) ? kBandOut : kBandIn;
  tEngineHeader h;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(OnControl->ID, s, h);
    if (h.IsZero()) return;
    SendInt(h, word);
  }
}

// The values that the mode-changed timer holds back.
void tGateModule::SendTimed(tController* c) {
  if (!c) return;
  tEngineHeader h;
  float v = c->OutputValue;
  const uint8_t p = c->ID.Parameter;
  if (p == ci::dynamics::MakeUp) v = DBToGain(std::min(v, kMaxMakeUpDB));
  // The control holds the reduction as a positive number: 15 is sent as the gain for -15 dB.
  // Negative values count as 0.
  if (p == ci::dynamics::Range) v = DBToGain(-std::max(v, 0.0f));
  // The ducker's times are halved on sending only: a release of 0.4 goes out as 0.2 and the
  // control still shows 0.4.
  if ((p == ci::dynamics::Attack || p == ci::dynamics::Release) && Mode() == gmDucker) v /= 2;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(c->ID, s, h);
    if (h.IsZero()) return;
    SendFloat(h, v);
  }
}

void tGateModule::ProcessOutput(tController* Control) {
  if (!Control || !Control->Lib || Control->Lib->DataType == dtMeter) return;
  const uint8_t p = Control->ID.Parameter;
  const bool recall = FromRecall(Control);
  const bool update = UpdateOption(Control);
  const bool compressor = Mode() == gmCompressor;
  tEngineHeader h;
  switch (p) {
    case ci::dynamics::In:
      // While the mode timer runs the switch is held back; ModeChangedTimer ends with SendIn,
      // which reads the state of that moment.
      if (TimerRunning()) return;
      if (IsOn(KeyListenControl)) KeyListenControl->SetFromSurfaceNow(false, 0);
      SendIn();
      if (tChannel* ch = ChannelOf(this)) ch->UpdateProcessingModulesActive();
      return;
    case ci::dynamics::Frequency: {
      const int hp = Steps(HPFreqControl), lp = Steps(LPFreqControl);
      ShowLocal(FreqWidthControl, float(std::clamp(lp - hp, 0, 255)));
      ShowLocal(CentreFreqControl, float(std::clamp((lp + hp) / 2, 0, 255)));
      break;
    }
    case ci::dynamics::MakeUp:
    case ci::dynamics::Range:
    case ci::dynamics::Hold:
      if (TimerRunning()) return;
      SendTimed(Control);
      return;
    case ci::dynamics::KeySolo: {
      const bool on = IsOn(Control);
      for (int s = 0; s < nSignals; ++s) {
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) break;
        SendInt(h, on ? 1 : 0);
        tControlID id = ID;
        id.Parameter = kInState;
        // Solo takes every band up to and including kGateBand out, so that only the key is heard.
        // Ending it restores just the gate's own band here.
        for (int b = on ? 0 : kGateBand; b <= kGateBand; ++b) {
          id.Band = uint8_t(b);
          tEngineHeader l;
          GetEngineHeader(id, s, l);
          SendInt(l, on ? kBandOut : ((!IsOn(OnControl) || PivexBypass) ? kBandOut : kBandIn));
        }
      }
      // The compressor's bands were taken out by the solo too, and only that module can work out
      // their proper words.
      if (!on)
        if (tCompressorModule* comp = CompressorOf(ChannelOf(this)); comp && comp->OnControl)
          comp->ProcessOutput(comp->OnControl);
      return;
    }
    case ci::dynamics::GateMode: ProcessGateMode(); return;
    case ci::dynamics::Threshold: {
      const float thr = std::min(Control->OutputValue, 0.0f);
      for (int s = 0; s < nSignals; ++s) {
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) break;
        SendFloat(h, DBToGain(thr));
      }
      // The same sum as in the compressor: from -30 to -24 at ratio 3 gives -6 * 2 / 3, so make-up
      // drops by 4 dB.
      if (IsOn(AutoGainControl) && !Resending && !(Control->Changes & (chDriven | chRecall)) && GainMakeupControl &&
          RatioControl) {
        const float ratio = RatioControl->OutputValue;
        GainMakeupControl->Changes |= chDriven;
        GainMakeupControl->SetFromSurfaceNow(
            false, GainMakeupControl->OutputValue + (Control->PrevOutputValue - Control->OutputValue) * (ratio - 1) / ratio);
      }
      return;
    }
    case ci::dynamics::Attack:
    case ci::dynamics::Release:
      // The new time stays in the control meanwhile; the timer later sends the latest value.
      if (TimerRunning()) return;
      if (!Resending) {
        if (p == ci::dynamics::Attack)
          Control->RangeCheck(compressor ? 0.0005f : 0.00005f, 0.1f);
        else
          compressor ? Control->RangeCheck(0.01f, 10.0f) : Control->RangeCheck(0.005f, 5.0f);
      }
      SendTimed(Control);
      return;
    case ci::dynamics::KeyRoute: {
      const int32_t previous = FloatBits(Control->PrevOutputValue);
      const int32_t route = FloatBits(Control->OutputValue);
      if (previous != 0) DisconnectKey(previous);
      if (route != 0 && !ConnectKey(route)) ShowLocal(Control, 0);
      // ConnectKey sends a route whether it succeeds or not, so only the removal of a key needs a
      // message here.
      if (route == 0) SendKeyRoute(0);
      return;
    }
    // The key word depends on the switch and the route together, so both are sent again.
    case ci::dynamics::KeyActive: SendKeyRoute(FloatBits(KeyRouteControl ? KeyRouteControl->OutputValue : 0.0f)); return;
    case ci::dynamics::AutoGain: return;
    case ci::dynamics::Centre:
    case ci::dynamics::Width: {
      const double d = double(Control->OutputValue) - double(Control->PrevOutputValue);
      const bool centre = p == ci::dynamics::Centre;
      int k = centre ? RoundEven(d) : RoundEven(d / 2);
      if (!centre && k == 0 && d != 0) k = d > 0 ? 1 : -1;
      // Centre moves both filters the same way, width in opposite ways. A width going from 30 to
      // 24 gives k = -3: the high-pass goes up 3 steps and the low-pass down 3.
      const int hpSteps = centre ? k : -k;
      for (auto [c, steps] : {std::pair{HPFreqControl, hpSteps}, std::pair{LPFreqControl, k}})
        if (c && steps != 0) SetAtOnce(c, ValueAtStep(c, Steps(c) + steps), recall, update);
      return;
    }
    default: break;
  }
  tModule::ProcessOutput(Control);
}

void tGateModule::ProcessGateMode() {
  if (!GateModeControl) return;
  // A mode beyond the known ones falls back to gate, which is why the mode is read only after this
  // line.
  if (Mode() > gmCompressor) ShowLocal(GateModeControl, gmGate);
  const int mode = Mode();
  ShowMeters();
  ClearListens();
  tEngineHeader h;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(GateModeControl->ID, s, h);
    if (h.IsZero()) break;
    h.Parameter = kKeyWord;
    SendInt(h, KeyWord());
    h.Parameter = ci::dynamics::GateMode;
    SendInt(h, GateModeCode(mode));
  }
  // TimerRunning keeps a gate from entering the list twice. If the list is full, no count is set
  // either, so a gate never waits for a timer that does not know it.
  if (mode == gmCompressor && !TimerRunning()) {
    auto& pending = PendingGateModes();
    if (pending.size() < kMaxPendingGates) {
      pending.push_back(this);
      ModeChangedTimerCount = kModeChangeTicks;
    }
  }
  // The engine messages above are needed for every mode change, but the defaults below only for a
  // direct one.
  if (Resending || (GateModeControl->Changes & (kPresetChange | chRecall))) return;
  const bool update = UpdateOption(GateModeControl);
  switch (mode) {
    case gmGate:
      for (tController* c : {AttackControl, ReleaseControl, HoldControl, RangeControl})
        SetDependent(c, LibDefault(c), update);
      break;
    case gmDucker:
      SetDependent(AttackControl, 0.005f, update);
      SetDependent(ReleaseControl, 0.4f, update);
      SetDependent(HoldControl, 0.08f, update);
      SetDependent(RangeControl, 15.0f, update);
      break;
    default:
      SetDependent(AttackControl, 0.01f, update);
      SetDependent(ReleaseControl, 0.5f, update);
      SetDependent(RatioControl, 3.0f, update);
      SetDependent(GainMakeupControl, 0.0f, update);
      SetDependent(AutoGainControl, 0.0f, update);
      break;
  }
  // Comes after the switch so that, in compressor mode, automatic make-up is already off and the
  // threshold's move does not disturb the zeroed gain.
  SetDependent(ThresholdControl, LibDefault(ThresholdControl), update);
  CheckDynamicsLink();
}

// Applies ConnectLink's rule again after a mode change: the link is dropped if the partner is gone
// or its gate mode now differs.
void tGateModule::CheckDynamicsLink() {
  tChannel* ch = ChannelOf(this);
  tCompressorModule* comp = CompressorOf(ch);
  tController* link = comp ? comp->FindController(0, ci::dynamics::Link) : nullptr;
  if (!link || link->OutputValue == 0) return;
  const int32_t route = FloatBits(link->OutputValue);
  tChannel* partner = RouteChannelOrLeg(route);
  if (!partner || GateModeNext(partner) != GateModeNext(ch)) link->SetFromSurfaceNow(false, 0);
}

void tGateModule::ModeChangedTimer() {
  if (ModeChangedTimerCount > 0) --ModeChangedTimerCount;
  // With a count of 2, the first call returns here and the second sends the values.
  if (ModeChangedTimerCount > 0) return;
  auto& pending = PendingGateModes();
  // The gate takes itself off the shared list, so a caller walking that list must allow for it to
  // shrink.
  pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
  SendTimed(ReleaseControl);
  SendTimed(AttackControl);
  // The mode is read now, not when the wait began, so a gate switched back in the meantime sends
  // hold and range instead.
  if (Mode() == gmCompressor) {
    tModule::ProcessOutput(RatioControl);
    SendTimed(GainMakeupControl);
  } else {
    SendTimed(HoldControl);
    SendTimed(RangeControl);
  }
  SendIn();
}

bool tGateModule::ConnectKey(int32_t aRoute) {
  tChannel* key = FindChannel(RouteChannel(aRoute));
  // An unknown channel turns the route into 0, which is still stored and sent; the false result
  // tells the caller to clear the control.
  const int32_t route = key ? aRoute : 0;
  if (tChannel* ch = ChannelOf(this)) ch->DataRec.KeyRoute = route;
  // The key switch follows the route, except in a recall, which has its own value for it. This
  // must precede SendKeyRoute, since KeyWord reads the switch.
  if (KeyRouteControl && !FromRecall(KeyRouteControl)) ShowLocal(KeyOnControl, route > 0 ? 1.0f : 0.0f);
  SendKeyRoute(route);
  return key != nullptr;
}

void tGateModule::DisconnectKey(int32_t aRoute) {
  tChannel* ch = ChannelOf(this);
  // Clears the record only if it still holds the route being removed, so a newer one survives.
  if (ch && ch->DataRec.KeyRoute == aRoute) ch->DataRec.KeyRoute = 0;
}

void tGateModule::SendKeyRoute(int32_t aRoute) {
  tChannel* key = aRoute > 0 ? RouteChannelOrLeg(aRoute) : nullptr;
  tEngineHeader source;
  if (key) {
    const uint8_t type = uint8_t(key->ID() >> 8);
    // These channel types are tapped inside a module: its result signal gives the address, and
    // block, band and parameter are then replaced by those of the tap. Other types supply their
    // own result signal.
    if ((IsInputGroup(type) || IsBussOutputGroup(type)) || type == cgTalkbackInput || type == cgMatrixOutputs) {
      if (tModule* eq = key->FindFirstModule(DefaultKeySourceModule)) {
        eq->ResultSignalID(source);
        if (!source.IsZero()) {
          source.Module = kEQKeyTapBlock;
          SetBand(source, kEQKeyTapBand);
          source.Parameter = kEQKeyTap;
        }
      }
    } else {
      key->ResultSignalID(source);
    }
  }
  if (IsSocketChannel(RouteChannel(aRoute)) && !key) source = tEngineHeader();
  // KeyWord looks only at the controls, so a route whose channel cannot be found is caught here
  // and gets the word for no key.
  const int keyWord = key ? KeyWord() : (Mode() == gmCompressor ? kKeyNoneCompressor : kKeyNone);
  tEngineHeader h;
  for (int s = 0; s < nSignals; ++s) {
    // Without a mode control the header stays zero and nothing is sent.
    if (GateModeControl) GetEngineHeader(GateModeControl->ID, s, h);
    if (h.IsZero()) return;
    h.Parameter = kKeyWord;
    SendInt(h, keyWord);
    tEngineHeader target;
    GetEngineHeader(KeyRouteControl ? KeyRouteControl->ID : ID, s, target);
    tEngineHeader src = source;
    if (!key) src.Channel = uint16_t(s);
    SendHeaderAsData(target, src);
  }
}

void tGateModule::ResendControllers() {
  tModule::ResendControllers();
  SendKeyRoute(FloatBits(KeyRouteControl ? KeyRouteControl->OutputValue : 0.0f));
  Resending = true;
  for (int32_t i = 0; i < Count(); ++i) {
    const uint8_t p = Controller(i)->ID.Parameter;
    // The key route was sent above, and replaying its control would disconnect and connect it
    // again. Centre and width work on differences and would shift the filters.
    if (p == ci::dynamics::GRMeter || p == ci::dynamics::GateMeter || p == ci::dynamics::KeyRoute ||
        p == ci::dynamics::KeyActive || p == ci::dynamics::AutoGain || p == ci::dynamics::Centre ||
        p == ci::dynamics::Width)
      continue;
    // In compressor mode the replay of GateMode can start the wait; timed controls that come after
    // it are then sent by ModeChangedTimer.
    ProcessOutput(Controller(i));
  }
  Resending = false;
}

void tGateModule::ClearListens() {
  if (IsOn(KeyListenControl)) ShowLocal(KeyListenControl, 0);
}

void tGateModule::BypassPivexProcessor(bool IsBypassed) {
  PivexBypass = IsBypassed;
  // If the mode timer is running this sends nothing yet, but SendIn reads the flag when the wait
  // ends.
  if (OnControl) ProcessOutput(OnControl);
}

bool tGateModule::ProcessingActive() { return IsOn(OnControl); }
