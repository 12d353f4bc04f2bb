/*
 * Turns pan, front/back, LCR blend and LFE settings into a table of gains, one per source leg and
 * destination, and sends that table to the engine's mixing block. The steps build on each other:
 * the stereo coefficients come first, the front gains start from them, then the LCR blend mixes
 * the two, and the rear and LFE entries close the table. A pan change runs the whole chain, while
 * other settings refresh their own cached gain and run only the blending, rear and LFE steps.
 * Linked aux send pans and a stereo channel's direct output gains follow from here.
 */
#include "core/modules/PannerModule.h"

#include <algorithm>

#include "core/model/ConsoleRec.h"
#include "core/modules/AudioModules.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SendModules.h"

using namespace modules;

namespace {

constexpr uint8_t kPanParameter = ci::panner::Pan;
// LFE routes.
constexpr int kLFEOff = 0, kLFEOnly = 1;
// The widest surround mode with the 7-front positions.
constexpr int kSevenFrontSurround = sm71;

// The highest destination a console uses, by the legs of its widest group
// busses.
int MaxPanCoeffOfConsole() {
  // Only widths of which the console has at least one group buss count. The result is a
  // destination number, not a number of legs: a widest buss of six legs gives 12, which includes
  // the LFE entry, and anything below four legs stops at 5, the last LCR entry.
  int legs = 0;
  for (int w = 1; w <= 8; ++w)
    if (ConsoleRec.nGroups[size_t(w - 1)] > 0) legs = std::max(legs, int(StereoModeSignals(uint8_t(w))));
  if (legs >= 8) return 17;
  if (legs >= 6) return 12;
  if (legs >= 4) return 9;
  return 5;
}

float Law(int i) { return PanLawTable[size_t(std::clamp(i, 0, 255))]; }

// a at pan -1, b at pan 0, c at pan +1, straight between.
float Piecewise(float pan, float a, float b, float c) {
  // With b = 1 and c = 0, a pan of 0.5 gives 1 + 0.5 * (0 - 1) = 0.5. Both branches meet at b, so
  // there is no jump at the centre.
  return pan >= 0 ? b + pan * (c - b) : a + (b - a) * (pan + 1);
}

}  // namespace

tPannerModule::tPannerModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {
  MaxPanCoeff = MaxPanCoeffOfConsole();
}

void tPannerModule::CreateControllers() {
  tModule::CreateControllers();
  PanLRControl = FindController(0, ci::panner::Pan);
  PanFBControl = FindController(0, ci::panner::FrontBack);
  PanPosControl = FindController(0, ci::panner::PanPos);
  LCRControl = FindController(0, ci::panner::LCRBlend);
  SubLevelControl = FindController(0, ci::panner::LFELevel);
  SubRouteControl = FindController(0, ci::panner::LFERoute);
  // Comes after the lookups because it reads the front/back, LFE level and blend controllers just
  // found.
  TakeFrontBack();
}

bool tPannerModule::Stereo() const { return StereoModeOf(ChannelOf(this)) == smStereo; }

void tPannerModule::TakeFrontBack() {
  // Front and back use opposite ends of one law table: a front/back value of 0 reads index 0 for
  // the back and 255 for the front. A missing controller counts as 0, fully front.
  const int i = std::clamp(RoundEven(double(PanFBControl ? PanFBControl->OutputValue : 0.0f) * 255.0), 0, 255);
  BackGain = Law(i);
  FrontGain = Law(255 - i);
  SubGain = SubLevelControl ? DBToGain(SubLevelControl->OutputValue) : 0.0f;
  if (LCRControl) DivergeGainInc = LCRControl->OutputValue;
}

// A mono source is split by the pan law with mirrored indexes. A stereo source keeps its legs
// apart at the centre: with a width coefficient of 0, leg 0 goes to the left at 1 and leg 1 to the
// right at 1. At pan -1 both legs feed the left at 0.7071 and the right gets nothing. Other widths
// leave the table as it was.
void tPannerModule::ObtainStereoCoefficients() {
  const float pan = PanLRControl ? PanLRControl->OutputValue : 0.0f;
  const int mode = StereoModeOf(ChannelOf(this));
  if (mode == smMono) {
    const int p = PanIndex(pan);
    PanCoeffs[0][kPanStereoL] = Law(255 - p);
    PanCoeffs[0][kPanStereoR] = Law(p);
  } else if (mode == smStereo) {
    const float W = WidthCoefficient;
    PanCoeffs[0][kPanStereoL] = Piecewise(pan, 0.7071f, 1 - W, 0);
    PanCoeffs[0][kPanStereoR] = Piecewise(pan, 0, W, 0.7071f);
    PanCoeffs[1][kPanStereoL] = Piecewise(pan, 0.7071f, W, 0);
    PanCoeffs[1][kPanStereoR] = Piecewise(pan, 0, 1 - W, 0.7071f);
  }
}

void tPannerModule::ObtainFrontCoefficients() {
  const int p = PanIndex(PanLRControl ? PanLRControl->OutputValue : 0.0f);
  LeftGain = PanCoeffs[0][kPanStereoL];
  RightGain = PanCoeffs[0][kPanStereoR];
  L7Gain = PanCoeffs[0][kPanStereoL];
  R7Gain = PanCoeffs[0][kPanStereoR];
  LC7Gain = RC7Gain = 0;
  // Each half of the pan range is a complete crossfade between one side and the centre. Index 64
  // gives k = 128, so the left reads Law(127) and the centre Law(128). Index 128 starts the right
  // half with the centre at Law(255).
  if (p < 128) {
    const int k = 2 * p;
    LeftGain = Law(255 - k);
    CentreGain = Law(k);
    RightGain = 0;
  } else {
    const int k = 2 * (p - 128);
    LeftGain = 0;
    RightGain = Law(k);
    CentreGain = Law(255 - k);
  }
  if (MaxPanCoeff <= 12) return;
  L7Gain = LC7Gain = C7Gain = RC7Gain = R7Gain = 0;
  // The five front positions lie 64 index steps apart, and just the two neighbours of the pan
  // position get a gain. Index 100 falls in quarter 1 with k = 4 * 36 = 144: LC7Gain reads
  // Law(111) and C7Gain Law(144).
  const int quarter = p / 64;
  const int k = 4 * (p - 64 * quarter);
  switch (quarter) {
    case 0: L7Gain = Law(255 - k); LC7Gain = Law(k); break;
    case 1: LC7Gain = Law(255 - k); C7Gain = Law(k); break;
    case 2: C7Gain = Law(255 - k); RC7Gain = Law(k); break;
    default: RC7Gain = Law(255 - k); R7Gain = Law(k); break;
  }
}

// A blend of 0 leaves the plain stereo coefficients and a silent centre, while 1 uses the left,
// centre and right gains alone. The front and 7-front entries are also scaled by the front gain;
// the LCR entries are not, so front/back does not move them.
void tPannerModule::ApplyDivergence() {
  const float B = DivergeGainInc, F = FrontGain;
  const int legs = Stereo() ? 2 : 1;
  for (int s = 0; s < legs; ++s) {
    auto& c = PanCoeffs[size_t(s)];
    c[kPanLCR_L] = LeftGain * B + (1 - B) * c[kPanStereoL];
    c[kPanLCR_C] = B * CentreGain;
    c[kPanLCR_R] = B * RightGain + (1 - B) * c[kPanStereoR];
    if (MaxPanCoeff > 6) {
      c[kPanFrontL] = c[kPanLCR_L] * F;
      c[kPanFrontC] = c[kPanLCR_C] * F;
      c[kPanFrontR] = c[kPanLCR_R] * F;
    }
    if (MaxPanCoeff > 12) {
      c[kPan7L] = F * (L7Gain * B + (1 - B) * c[kPanStereoL]);
      c[kPan7LC] = F * B * LC7Gain;
      c[kPan7C] = F * B * C7Gain;
      c[kPan7RC] = F * B * RC7Gain;
      c[kPan7R] = F * (B * R7Gain + (1 - B) * c[kPanStereoR]);
    }
  }
}

void tPannerModule::ObtainRearCoefficients() {
  const int legs = Stereo() ? 2 : 1;
  for (int s = 0; s < legs; ++s) {
    auto& c = PanCoeffs[size_t(s)];
    if (MaxPanCoeff > 9) {
      c[kPanRearL] = BackGain * c[kPanStereoL];
      c[kPanRearR] = BackGain * c[kPanStereoR];
    }
    // The single surround destination takes the back gain alone, whatever the pan position,
    // whereas the rear pair above keeps the stereo placing.
    c[kPanSurround] = BackGain;
  }
}

void tPannerModule::ApplySubandDivergence() {
  ApplyDivergence();
  const int route = IntOf(SubRouteControl);
  // LFE only silences destinations 6 to 17 but leaves the stereo and LCR entries sounding. The
  // range includes the LFE entry itself, so the LFE gain has to be written after this loop.
  // Leaving this route needs no special step, because the front and rear entries are calculated
  // again on each pass.
  if (route == kLFEOnly) {
    for (auto& c : PanCoeffs)
      for (int d = kPanFrontL; d <= kPan7R; ++d) c[size_t(d)] = 0;
  } else {
    ObtainRearCoefficients();
  }
  for (auto& c : PanCoeffs) c[kPanLFE] = route != kLFEOff ? SubGain : 0.0f;
}

void tPannerModule::SendCoefficients() {
  if (!PanLRControl) return;
  tEngineHeader h;
  GetEngineHeader(PanLRControl->ID, 0, h);
  if (h.IsZero()) return;
  h.Parameter = kPanParameter;
  const int legs = Stereo() ? 2 : 1;
  for (int s = 0; s < legs; ++s) {
    tEngineHeader l = h;
    l.Channel = uint16_t(h.Channel + s);
    for (int d = 1; d <= kPanDestinations; ++d) {
      SetBand(l, d);
      SendFloat(l, PanCoeffs[size_t(s)][size_t(d)]);
    }
  }
  // The direct output's socket legs are scaled by this panner's left and right coefficients on
  // stereo channels, so they go stale unless sent again here.
  if (Stereo()) {
    tChannel* ch = ChannelOf(this);
    if (auto* out = dynamic_cast<tOutputModule*>(ch ? ch->OutputModule : nullptr)) out->SendOutputGains();
  }
}

void tPannerModule::SetPanPosControl() {
  const bool centred = PanLRControl && PanLRControl->OutputValue == 0 && BackGain == 0;
  ShowLocal(PanPosControl, centred ? 1.0f : 0.0f);
}

void tPannerModule::ProcessLinkedPans(bool Update) {
  tChannel* ch = ChannelOf(this);
  if (!ch || !PanLRControl) return;
  const float pan = PanLRControl->OutputValue;
  for (int32_t i = 0; i < ch->Count(); ++i) {
    auto* send = dynamic_cast<tAuxSendModule*>(ch->Module(i));
    if (!send || !send->PanControl) continue;
    const int link = IntOf(send->PanLinkControl);
    if (link == 0) continue;
    // The mark tells the send's own processing that this pan came from the panner. Without it the
    // send would pass the value back to the pan controller and the two would drive each other.
    // Link 2 mirrors: a pan of 0.25 arrives as -0.25.
    send->PanControl->Changes |= chDriven;
    send->PanControl->SetFromSurfaceNow(Update, link == 2 ? -pan : pan);
  }
}

void tPannerModule::GeneratePanPosition() {
  if (!PanLRControl || PanLRControl->AutoMode == amPlay) return;
  const int p = PanIndex(PanLRControl->OutputValue);
  const int M = TheConsole ? TheConsole->MaxSurroundMode() : 2;
  const bool update = UpdateOption(PanPosControl);
  const int32_t now = CurrentAutomationTime();
  int next;
  // From fully right the pan wraps to fully left, and on consoles with a surround mode above 3 the
  // same press also swaps front and back. Repeated presses therefore walk along the front, then
  // along the back.
  if (p == 255) {
    next = 0;
    if (M > 3 && PanFBControl) {
      PanFBControl->TouchModeChange();
      if (update) PanFBControl->Changes |= chUpdateCues;
      PanFBControl->SurfaceInput(now, PanFBControl->OutputValue == 1 ? 0.0f : 1.0f);
    }
  } else if (M == kSevenFrontSurround) {
    next = p < 64 ? 64 : p < 128 ? 128 : p < 192 ? 192 : 255;
  } else {
    next = p < 127 ? 127 : 255;
  }
  PanLRControl->TouchModeChange();
  if (update) PanLRControl->Changes |= chUpdateCues;
  // The next position is a table index and must become a controller value: through the
  // controller's response table if it has one, otherwise linearly, where 0 gives -1 and 255 gives
  // +1.
  const float v = PanLRControl->Lib && PanLRControl->Lib->ResponseLUT ? (*PanLRControl->Lib->ResponseLUT)[size_t(next)]
                                                                     : float(next) * 2 / 255 - 1;
  PanLRControl->SurfaceInput(now, v);
  SetPanPosControl();
}

void tPannerModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  switch (Control->ID.Parameter) {
    case ci::panner::LCRBlend: DivergeGainInc = Control->OutputValue; break;
    case ci::panner::PanPos: GeneratePanPosition(); return;
    case ci::panner::FrontBack:
      TakeFrontBack();
      SetPanPosControl();
      break;
    case ci::panner::LFELevel: SubGain = DBToGain(Control->OutputValue); break;
    case ci::panner::Pan:
      // The stereo step must run before the front step, which starts from its leg 0 results. A
      // recalled pan does not move the linked aux sends.
      ObtainStereoCoefficients();
      ObtainFrontCoefficients();
      if (!FromRecall(Control)) ProcessLinkedPans(UpdateOption(Control));
      SetPanPosControl();
      break;
    case ci::panner::GangPan: GangPans = Control->OutputValue != 0; break;
    default: break;
  }
  ApplySubandDivergence();
  SendCoefficients();
}

void tPannerModule::ResendControllers() {
  tModule::ResendControllers();
  // The front, back, LFE and blend gains must be current before the pan is processed, since that
  // step multiplies them into the table and sends it. Without a pan controller nothing is sent.
  TakeFrontBack();
  if (PanLRControl) ProcessOutput(PanLRControl);
}
