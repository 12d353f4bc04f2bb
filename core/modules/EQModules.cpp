#include "core/modules/EQModules.h"

#include <algorithm>

#include "core/modules/DynamicsModules.h"
#include "core/modules/InsertModule.h"
#include "core/modules/ModuleSupport.h"

using namespace modules;

namespace {

// Changes that may turn a band off: a preset or default load, a recall.
constexpr uint16_t kBandOffAllowed = (1u << 6) | chRecall;

// Engine module of the input block, which also carries bands 5 to 8 of an
// output channel's EQ.
constexpr uint8_t kInputBlock = 1;
constexpr int kFirstInputBlockBand = 4;

// The over-under mode travels in the upper half of its byte.
constexpr int kOverUnderStep = 16;

constexpr float kMaxEQGainDB = 18.0f;
constexpr float kMaxShelfQ = 0.85f;
constexpr float kCutQ = 0.7071f;

constexpr uint8_t kSafeEQBit = 4;

// Curves with rules of their own: the cuts (0, 2, 9) take a fixed Q and no
// gain, the shelves (3, 4) a Q of at most 0.85, the bell (1) a
// symmetrical Q.
constexpr int kCurveCutLow = 0, kCurveBell = 1, kCurveCutHigh = 2, kCurveShelf3 = 3, kCurveShelf4 = 4, kCurveNotch = 9;
constexpr bool IsCut(int c) { return c == kCurveCutLow || c == kCurveCutHigh || c == kCurveNotch; }
constexpr bool IsShelf(int c) { return c == kCurveShelf3 || c == kCurveShelf4; }
// Curve word: the symmetrical Q and dynamic EQ flags above the curve.
constexpr int kCurveSymmetricalQ = 8, kCurveDynamic = 256;

bool IsOutputEQGroup(uint8_t g) { return IsBussGroup(g) || g == cgSolo || g == cgMatrixOutputs; }

}  // namespace

// ---------------------------------------------------------------------------
// Filters

void tFiltersModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (!Header.IsZero()) SetBand(Header, 2 * anID.Band);
}

void tFiltersModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  const uint8_t p = Control->ID.Parameter;
  if (p != ci::filters::In && p != ci::filters::Freq) {
    tModule::ProcessOutput(Control);
    return;
  }
  tEngineHeader h;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(Control->ID, s, h);
    if (h.IsZero()) return;
    for (int section = 0; section < 2; ++section) {
      tEngineHeader l = h;
      SetBand(l, 2 * Control->ID.Band + section);
      if (p == ci::filters::In)
        SendInt(l, Control->OutputValue == 0 ? 1 : 0);
      else
        SendFloat(l, Control->OutputValue);
    }
  }
  if (p == ci::filters::In)
    if (tChannel* ch = ChannelOf(this)) ch->UpdateProcessingModulesActive();
}

void tFiltersModule::ResendControllers() {
  tModule::ResendControllers();
  for (int32_t i = 0; i < Count(); ++i) ProcessOutput(Controller(i));
}

bool tFiltersModule::ProcessingActive() {
  for (int32_t i = 0; i < Count(); ++i)
    if (Controller(i)->ID.Parameter == ci::filters::In && Controller(i)->OutputValue != 0) return true;
  return false;
}

// ---------------------------------------------------------------------------
// EQ curve rules

tEQBandCurves EQBandCurves(int Band) {
  switch (Band) {
    case 0:
    case 1: return {kCurveBell, kCurveShelf4, -1};
    case 2:
    case 3: return {kCurveBell, kCurveShelf3, -1};
    case 4: return {kCurveBell, kCurveCutLow, 5};
    case 5: return {kCurveBell, kCurveCutLow, 4};
    case 6: return {kCurveBell, kCurveCutHigh, 7};
    case 7: return {kCurveBell, kCurveCutHigh, 6};
    default: return {kCurveBell, kCurveBell, -1};
  }
}

int EQAllowedCurve(int Band, int Requested, int Previous) {
  const tEQBandCurves c = EQBandCurves(Band);
  if (Requested == c.Normal || Requested == c.Alternative) return Requested;
  return Previous == c.Alternative ? c.Normal : c.Alternative;
}

// ---------------------------------------------------------------------------
// EQ

tEQModule::tEQModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {}

tEQModule::~tEQModule() {
  for (int b = 0; b < kDynamicBands; ++b)
    if (MetersAsked.test(size_t(b))) StopMeter(DynamicMeters[size_t(b)]);
}

void tEQModule::CreateControllers() {
  tModule::CreateControllers();
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    const int b = c->ID.Band;
    if (c->ID.Parameter == ci::eq::In) {
      OnControl = c;
      continue;
    }
    if (b >= kBands) continue;
    auto& band = BandControls[size_t(b)];
    switch (c->ID.Parameter) {
      case ci::eq::BandOn: band[bcOn] = c; break;
      case ci::eq::Curve: band[bcCurve] = c; break;
      case ci::eq::Freq: band[bcFreq] = c; break;
      case ci::eq::Q: band[bcQ] = c; break;
      case ci::eq::Gain: band[bcGain] = c; break;
      case ci::eq::SymmetricalQ: band[bcSymmQ] = c; break;
      default: break;
    }
    if (b >= kDynamicBands) continue;
    switch (c->ID.Parameter) {
      case ci::eq::OverUnder: DynModeControls[size_t(b)] = c; break;
      case ci::eq::GRMeter: DynamicMeters[size_t(b)] = c; break;
      case ci::eq::Attack: AttackControls[size_t(b)] = c; break;
      case ci::eq::Release: ReleaseControls[size_t(b)] = c; break;
      case ci::eq::DynamicOn: DynamicEQ[size_t(b)] = c->OutputValue != 0; break;
      case ci::eq::DynamicsOrder: DynEQOrder = c->OutputValue != 0; break;
      default: break;
    }
  }
  if (tController* order = FindController(0, ci::eq::DynamicsOrder)) DynEQOrder = order->OutputValue != 0;
}

bool tEQModule::OutputEQ() const { return IsOutputEQGroup(ID.ChannelType); }

void tEQModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  const int b = anID.Band;
  if (anID.Parameter == ci::eq::SymmetricalQ) Header.Parameter = ci::eq::Curve;
  if ((anID.Parameter == ci::eq::Attack || anID.Parameter == ci::eq::Release) && b < kDynamicBands &&
      IsOn(DynModeControls[size_t(b)]))
    Header.Parameter = anID.Parameter == ci::eq::Attack ? ci::eq::Release : ci::eq::Attack;
  if (OutputEQ() && b >= kFirstInputBlockBand) {
    // Bands 5 to 8 are the input block's EQ, numbered from 1 there.
    Header.Module = kInputBlock;
    SetBand(Header, b - kFirstInputBlockBand + 1);
  }
}

int tEQModule::CurveWord(int Band) const {
  if (Band < 0 || Band >= kBands) return 0;
  const auto& band = BandControls[size_t(Band)];
  const int curve = IntOf(band[bcCurve]);
  int word = curve;
  if (curve == kCurveBell && band[bcSymmQ]) word += kCurveSymmetricalQ * IntOf(band[bcSymmQ]);
  if (Band < kDynamicBands && DynamicEQ[size_t(Band)]) word += kCurveDynamic;
  return word;
}

void tEQModule::SendCurveWord(int Band) {
  tController* curve = BandControls[size_t(Band)][bcCurve];
  if (!curve) return;
  const int word = CurveWord(Band);
  tEngineHeader h;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(curve->ID, s, h);
    if (h.IsZero()) return;
    SendInt(h, word);
  }
}

void tEQModule::ProcessCurve(tController* Control) {
  const int b = Control->ID.Band;
  if (b >= kBands) return;
  const bool recall = FromRecall(Control);
  const bool update = UpdateOption(Control);
  auto& band = BandControls[size_t(b)];
  const int requested = IntOf(Control);
  const int curve = EQAllowedCurve(b, requested, int(std::lround(Control->PrevOutputValue)));
  if (curve != requested) ShowLocal(Control, float(curve));
  const tEQBandCurves rules = EQBandCurves(b);
  if (rules.Partner >= 0) {
    auto& partner = BandControls[size_t(rules.Partner)];
    if (partner[bcCurve] && IntOf(partner[bcCurve]) != curve) {
      SetAtOnce(partner[bcCurve], float(curve), recall, update);
      if (!recall && partner[bcFreq] && band[bcFreq])
        partner[bcFreq]->SetFromSurfaceNow(update, band[bcFreq]->OutputValue);
    }
  }
  if (IsCut(curve)) {
    SetAtOnce(band[bcQ], kCutQ, recall, update);
    SetAtOnce(band[bcGain], 0.0f, recall, update);
  } else if (IsShelf(curve) && band[bcQ] && band[bcQ]->OutputValue > kMaxShelfQ) {
    SetAtOnce(band[bcQ], kMaxShelfQ, recall, update);
  }
  // A Q change still waiting on the queue goes out now, before the curve.
  if (band[bcQ] && (band[bcQ]->Changes & chValue) && band[bcQ]->NextValue != band[bcQ]->OutputValue)
    band[bcQ]->DirectInput(CurrentAutomationTime(), band[bcQ]->NextValue);
  SendCurveWord(b);
}

void tEQModule::ProcessOutput(tController* Control) {
  if (!Control || !Control->Lib || Control->Lib->DataType == dtMeter) return;
  const uint8_t p = Control->ID.Parameter;
  const int b = Control->ID.Band;
  tEngineHeader h;
  switch (p) {
    case ci::eq::In: {
      const int word = (Control->OutputValue == 0 || PivexBypass) ? 1 : 0;
      for (int s = 0; s < nSignals; ++s) {
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) break;
        SendInt(h, word);
        if (OutputEQ()) {
          // The second EQ block follows the first.
          h.Module = kInputBlock;
          SendInt(h, 1 - IntOf(Control));
        }
      }
      if (tChannel* ch = ChannelOf(this)) ch->UpdateProcessingModulesActive();
      return;
    }
    case ci::eq::BandOn:
      // A resend tells the engine what the band is: a band that a recall
      // turned off stays off.
      if (Control->OutputValue == 0 && !(b < kDynamicBands && DynamicEQ[size_t(b)]) && !Resending &&
          !(Control->Changes & kBandOffAllowed))
        ShowLocal(Control, 1);
      break;
    case ci::eq::Curve: ProcessCurve(Control); return;
    case ci::eq::Q:
      if (b < kBands) {
        const int curve = IntOf(BandControls[size_t(b)][bcCurve]);
        if (IsShelf(curve) && Control->OutputValue > kMaxShelfQ) ShowLocal(Control, kMaxShelfQ);
      }
      break;
    case ci::eq::Gain: {
      const float gain = std::clamp(Control->OutputValue, -kMaxEQGainDB, kMaxEQGainDB);
      for (int s = 0; s < nSignals; ++s) {
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) break;
        SendFloat(h, gain);
      }
      return;
    }
    case ci::eq::OverUnder:
      for (int s = 0; s < nSignals; ++s) {
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) break;
        SendInt(h, IntOf(Control) * kOverUnderStep);
      }
      if (b < kDynamicBands) {
        if (AttackControls[size_t(b)]) tModule::ProcessOutput(AttackControls[size_t(b)]);
        if (ReleaseControls[size_t(b)]) tModule::ProcessOutput(ReleaseControls[size_t(b)]);
      }
      return;
    case ci::eq::SymmetricalQ:
      if (b < kBands && IntOf(BandControls[size_t(b)][bcCurve]) == kCurveBell) SendCurveWord(b);
      return;
    case ci::eq::DynamicOn: ProcessDynamicEQ(Control); return;
    case ci::eq::DynamicsOrder:
      if (ID.ChannelType != cgPivex1) SwitchEQDynamicsOrder(Control->OutputValue != 0);
      return;
    case ci::eq::Safe:
      if (IsPivexGroup(ID.ChannelType)) ProcessSafe(Control->OutputValue != 0);
      return;
    case ci::eq::PreInsert: return;
    default: break;
  }
  tModule::ProcessOutput(Control);
  // A cut band's frequency moves its partner along.
  if (p == ci::eq::Freq && b >= kFirstInputBlockBand && b < kBands) {
    const int curve = IntOf(BandControls[size_t(b)][bcCurve]);
    const int partner = EQBandCurves(b).Partner;
    if ((curve == kCurveCutLow || curve == kCurveCutHigh) && partner >= 0)
      SetAtOnce(BandControls[size_t(partner)][bcFreq], Control->OutputValue, FromRecall(Control), UpdateOption(Control));
  }
}

void tEQModule::ProcessDynamicEQ(tController* Control) {
  const int b = Control->ID.Band;
  if (b >= kDynamicBands) return;
  const bool on = Control->OutputValue != 0;
  const bool wasOn = DynamicEQ[size_t(b)];
  DynamicEQ[size_t(b)] = on;
  // A band that dynamic EQ alone kept off comes back on when dynamic EQ is
  // switched off (not when a resend repeats that it is off).
  tController* bandOn = BandControls[size_t(b)][bcOn];
  if (!on && wasOn && bandOn && bandOn->OutputValue == 0) bandOn->SetFromSurfaceNow(false, 1);
  SendCurveWord(b);
  tController* meter = DynamicMeters[size_t(b)];
  if (!meter) return;
  if (on && !MetersAsked.test(size_t(b))) {
    AskMeter(meter);
    MetersAsked.set(size_t(b));
  } else if (!on && MetersAsked.test(size_t(b))) {
    StopMeter(meter);
    MetersAsked.reset(size_t(b));
  }
}

bool tEQModule::DynamicEQActive() const {
  return std::any_of(DynamicEQ.begin(), DynamicEQ.end(), [](bool on) { return on; });
}

void tEQModule::SwitchEQDynamicsOrder(bool DynEQ) {
  DynEQOrder = DynEQ;
  tChannel* ch = ChannelOf(this);
  if (!ch) return;
  ch->SetChannelPath(4);
  for (int32_t i = 0; i < ch->Count(); ++i) {
    tModule* m = ch->Module(i);
    if (dynamic_cast<tInsertModule*>(m)) m->nSignals = nSignals;
    if (!DynEQ)
      if (auto* gate = dynamic_cast<tGateModule*>(m))
        if (FloatBits(gate->KeyRouteControl ? gate->KeyRouteControl->OutputValue : 0.0f) == 0 ||
            !IsOn(gate->KeyOnControl))
          gate->SendKeyRoute(0);
  }
}

void tEQModule::ProcessSafe(bool IsSafed) {
  tChannel* ch = ChannelOf(this);
  if (!ch) return;
  if (IsSafed)
    ch->DataRec.SnapshotSafe |= uint16_t(1u << kSafeEQBit);
  else
    ch->DataRec.SnapshotSafe &= uint16_t(~(1u << kSafeEQBit));
}

void tEQModule::BypassPivexProcessor(bool IsBypassed) {
  PivexBypass = IsBypassed;
  if (OnControl) ProcessOutput(OnControl);
}

bool tEQModule::ProcessingActive() { return IsOn(OnControl); }

void tEQModule::ResendControllers() {
  tModule::ResendControllers();
  Resending = true;
  for (int32_t i = 0; i < Count(); ++i) ProcessOutput(Controller(i));
  Resending = false;
}
