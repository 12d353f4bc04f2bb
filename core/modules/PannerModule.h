// The panner of a channel (module type 13): one gain coefficient per pan
// destination and source leg, 17 destinations covering stereo, LCR, LCR
// with front gain, surround, 5.1 with LFE and 7-front layouts, all sent to
// the engine's mixing block (engine module 4, parameter 35, band = the
// destination) whenever pan, front/back, LCR blend, LFE level or LFE route
// change. It also steps the pan through its "pan pos" positions, moves the
// aux send pans linked to it, and has the output module resend its direct
// output gains on stereo channels.
//
// The gains and coefficients are caches of the controllers, rebuilt on
// every change and on a resend. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "core/model/Module.h"

namespace ci::panner {
constexpr uint8_t GangPan = 6;
constexpr uint8_t LCRBlend = 7;
constexpr uint8_t PanPos = 20;
constexpr uint8_t FrontBack = 22;
constexpr uint8_t LFELevel = 23;
constexpr uint8_t LFERoute = 24;  // 0 off, 1 LFE only, 2 all
constexpr uint8_t Pan = 35;
}  // namespace ci::panner

class tController;
class tOutputModule;

// Pan destinations (the band of a coefficient message).
enum : int {
  kPanStereoL = 1,
  kPanStereoR = 2,
  kPanLCR_L = 3,
  kPanLCR_C = 4,
  kPanLCR_R = 5,
  kPanFrontL = 6,
  kPanFrontC = 7,
  kPanFrontR = 8,
  kPanSurround = 9,
  kPanRearL = 10,
  kPanRearR = 11,
  kPanLFE = 12,
  kPan7L = 13,
  kPan7LC = 14,
  kPan7C = 15,
  kPan7RC = 16,
  kPan7R = 17,
  kPanDestinations = 17,
};

class tPannerModule : public tModule {
public:
  // Chooses MaxPanCoeff from the widest group busses of the console.
  tPannerModule(tConsoleList* aParent, const tControlID& anID);

  void CreateControllers() override;
  // Rebuilds the caches from the controllers and sends every coefficient.
  void ResendControllers() override;
  void ProcessOutput(tController* Control) override;

  // ---- Steps ----
  void ObtainStereoCoefficients();
  void ObtainFrontCoefficients();
  void ObtainRearCoefficients();
  void ApplyDivergence();
  void ApplySubandDivergence();
  // "pan pos" pressed: the pan steps to its next position (surface input).
  void GeneratePanPosition();
  // Sets every linked aux send pan at once (change bit 4 on each).
  void ProcessLinkedPans(bool UpdateOption);
  void SetPanPosControl();

  float Coeff(int Leg, int Destination) const { return PanCoeffs[size_t(Leg)][size_t(Destination)]; }

  // ---- Gains of the pan position ----
  float LeftGain = 0, CentreGain = 1, RightGain = 0;
  float L7Gain = 0, LC7Gain = 0, C7Gain = 1, RC7Gain = 0, R7Gain = 0;
  float FrontGain = 1, BackGain = 0;
  float DivergeGainInc = 0;
  float DivergeGainDec = 0;
  float SubGain = 0;
  // [source leg 0 left or mono, 1 right][destination 1..17]; entry 0 unused.
  std::array<std::array<float, kPanDestinations + 1>, 2> PanCoeffs{};
  float WidthCoefficient = 0;
  int MaxPanCoeff = 5;

  tController* PanLRControl = nullptr;     // 35
  tController* PanFBControl = nullptr;     // 22
  tController* PanPosControl = nullptr;    // 20
  tController* LCRControl = nullptr;       // 7
  tController* SubLevelControl = nullptr;  // 23
  tController* SubRouteControl = nullptr;  // 24
  tOutputModule* OutputModule = nullptr;   // set by the output module on inputs
  bool GangPans = false;

private:
  void TakeFrontBack();
  void SendCoefficients();
  bool Stereo() const;
};
