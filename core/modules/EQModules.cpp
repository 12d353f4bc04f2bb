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

constexpr float kMaxEQGainDB = 18.0f;
constexpr float kMaxShelfQ = 0.85f;
constexpr float kCutQ = 0.7071f;

constexpr uint8_t kSafeEQBit = 4;

bool IsOutputEQGroup(uint8_t g) { return (g >= 5 && g <= 7) || g == 11 || g == 16; }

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
  if (p != 3 && p != 5) {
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
      if (p == 3)
        SendInt(l, Control->OutputValue == 0 ? 1 : 0);
      else
        SendFloat(l, Control->OutputValue);
    }
  }
}

void tFiltersModule::ResendControllers() {
  tModule::ResendControllers();
  for (int32_t i = 0; i < Count(); ++i) ProcessOutput(Controller(i));
}

bool tFiltersModule::ProcessingActive() {
  for (int32_t i = 0; i < Count(); ++i)
    if (Controller(i)->ID.Parameter == 3 && Controller(i)->OutputValue != 0) return true;
  return false;
}

// ---------------------------------------------------------------------------
// EQ curve rules

tEQBandCurves EQBandCurves(int Band) {
  switch (Band) {
    case 0:
    case 1: return {1, 4, -1};
    case 2:
    case 3: return {1, 3, -1};
    case 4: return {1, 0, 5};
    case 5: return {1, 0, 4};
    case 6: return {1, 2, 7};
    case 7: return {1, 2, 6};
    default: return {1, 1, -1};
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
    if (c->ID.Parameter == 2) {
      OnControl = c;
      continue;
    }
    if (b >= kBands) continue;
    auto& band = BandControls[size_t(b)];
    switch (c->ID.Parameter) {
      case 3: band[bcOn] = c; break;
      case 4: band[bcCurve] = c; break;
      case 5: band[bcFreq] = c; break;
      case 6: band[bcQ] = c; break;
      case 7: band[bcGain] = c; break;
      case 124: band[bcSymmQ] = c; break;
      default: break;
    }
    if (b >= kDynamicBands) continue;
    switch (c->ID.Parameter) {
      case 11: DynModeControls[size_t(b)] = c; break;
      case 12: DynamicMeters[size_t(b)] = c; break;
      case 17: AttackControls[size_t(b)] = c; break;
      case 18: ReleaseControls[size_t(b)] = c; break;
      case 125: DynamicEQ[size_t(b)] = c->OutputValue != 0; break;
      case 129: DynEQOrder = c->OutputValue != 0; break;
      default: break;
    }
  }
  if (tController* order = FindController(0, 129)) DynEQOrder = order->OutputValue != 0;
}

bool tEQModule::OutputEQ() const { return IsOutputEQGroup(ID.ChannelType); }

void tEQModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  const int b = anID.Band;
  if (anID.Parameter == 124) Header.Parameter = 4;
  if ((anID.Parameter == 17 || anID.Parameter == 18) && b < kDynamicBands && IsOn(DynModeControls[size_t(b)]))
    Header.Parameter = anID.Parameter == 17 ? 18 : 17;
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
  if (curve == 1 && band[bcSymmQ]) word += 8 * IntOf(band[bcSymmQ]);
  if (Band < kDynamicBands && DynamicEQ[size_t(Band)]) word += 256;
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
  if (curve == 0 || curve == 2 || curve == 9) {
    SetAtOnce(band[bcQ], kCutQ, recall, update);
    SetAtOnce(band[bcGain], 0.0f, recall, update);
  } else if ((curve == 3 || curve == 4) && band[bcQ] && band[bcQ]->OutputValue > kMaxShelfQ) {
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
    case 2: {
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
      return;
    }
    case 3:
      if (Control->OutputValue == 0 && !(b < kDynamicBands && DynamicEQ[size_t(b)]) &&
          !(Control->Changes & kBandOffAllowed))
        ShowLocal(Control, 1);
      break;
    case 4: ProcessCurve(Control); return;
    case 6:
      if (b < kBands) {
        const int curve = IntOf(BandControls[size_t(b)][bcCurve]);
        if ((curve == 3 || curve == 4) && Control->OutputValue > kMaxShelfQ) ShowLocal(Control, kMaxShelfQ);
      }
      break;
    case 7: {
      const float gain = std::clamp(Control->OutputValue, -kMaxEQGainDB, kMaxEQGainDB);
      for (int s = 0; s < nSignals; ++s) {
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) break;
        SendFloat(h, gain);
      }
      return;
    }
    case 11:
      for (int s = 0; s < nSignals; ++s) {
        GetEngineHeader(Control->ID, s, h);
        if (h.IsZero()) break;
        SendInt(h, IntOf(Control) * 16);
      }
      if (b < kDynamicBands) {
        if (AttackControls[size_t(b)]) tModule::ProcessOutput(AttackControls[size_t(b)]);
        if (ReleaseControls[size_t(b)]) tModule::ProcessOutput(ReleaseControls[size_t(b)]);
      }
      return;
    case 124:
      if (b < kBands && IntOf(BandControls[size_t(b)][bcCurve]) == 1) SendCurveWord(b);
      return;
    case 125: ProcessDynamicEQ(Control); return;
    case 129:
      if (ID.ChannelType != 20) SwitchEQDynamicsOrder(Control->OutputValue != 0);
      return;
    case 244:
      if (IsPivexGroup(ID.ChannelType)) ProcessSafe(Control->OutputValue != 0);
      return;
    case 123: return;
    default: break;
  }
  tModule::ProcessOutput(Control);
  // A cut band's frequency moves its partner along.
  if (p == 5 && b >= kFirstInputBlockBand && b < kBands) {
    const int curve = IntOf(BandControls[size_t(b)][bcCurve]);
    const int partner = EQBandCurves(b).Partner;
    if ((curve == 0 || curve == 2) && partner >= 0)
      SetAtOnce(BandControls[size_t(partner)][bcFreq], Control->OutputValue, FromRecall(Control), UpdateOption(Control));
  }
}

void tEQModule::ProcessDynamicEQ(tController* Control) {
  const int b = Control->ID.Band;
  if (b >= kDynamicBands) return;
  const bool on = Control->OutputValue != 0;
  DynamicEQ[size_t(b)] = on;
  tController* bandOn = BandControls[size_t(b)][bcOn];
  if (!on && bandOn && bandOn->OutputValue == 0) bandOn->SetFromSurfaceNow(false, 1);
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
  for (int32_t i = 0; i < Count(); ++i) ProcessOutput(Controller(i));
}
