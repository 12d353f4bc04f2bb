// The filters (module type 7, a high-cut and a low-cut filter of two
// cascaded sections each, in the engine's input block) and the parametric
// EQ (module type 4: 4 bands on inputs, 8 on outputs, bands 1 to 4 with
// dynamic EQ). They map their controllers onto the engine's filter and EQ
// blocks and keep the curve, Q and gain of each band within what the band
// supports. The EQ also switches the order of EQ and dynamics in the
// channel path and follows the bypass of the Pivex processor it sits in.
//
// Changes arrive through ProcessOutput; corrections of curve, Q and gain are
// made on the controllers themselves, never refused. GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "core/model/Module.h"

namespace ci {
namespace filters {
constexpr uint8_t In = 3;    // band 0 the high-cut, band 1 the low-cut filter
constexpr uint8_t Freq = 5;
}  // namespace filters
namespace eq {
constexpr uint8_t In = 2;
constexpr uint8_t BandOn = 3;
constexpr uint8_t Curve = 4;
constexpr uint8_t Freq = 5;
constexpr uint8_t Q = 6;
constexpr uint8_t Gain = 7;
constexpr uint8_t OverUnder = 11;
constexpr uint8_t GRMeter = 12;
constexpr uint8_t Threshold = 14;
constexpr uint8_t Ratio = 16;
constexpr uint8_t Attack = 17;
constexpr uint8_t Release = 18;
constexpr uint8_t PreInsert = 123;
constexpr uint8_t SymmetricalQ = 124;
constexpr uint8_t DynamicOn = 125;
constexpr uint8_t DynamicsOrder = 129;
constexpr uint8_t Safe = 244;
}  // namespace eq
}  // namespace ci

class tController;

class tFiltersModule : public tModule {
public:
  using tModule::tModule;

  void ResendControllers() override;
  // The engine band is twice the filter's band: the high-cut filter uses
  // bands 0 and 1, the low-cut filter bands 2 and 3.
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  // "in" and "freq" go to both sections of their filter.
  void ProcessOutput(tController* Control) override;
  bool ProcessingActive() override;
};

// EQ curve rules of a band (counted from 0): its two curves, and the band
// it works with as a pair (-1 none).
struct tEQBandCurves {
  int Normal;
  int Alternative;
  int Partner;
};
tEQBandCurves EQBandCurves(int Band);
// The curve a band keeps for a requested value: an allowed value stays;
// another becomes the alternative, or the normal curve when the band was on
// the alternative already (so stepping toggles between the two).
int EQAllowedCurve(int Band, int Requested, int Previous);

class tEQModule : public tModule {
public:
  static constexpr int kBands = 8;
  static constexpr int kDynamicBands = 4;
  // Band controller slots of BandControls.
  enum { bcOn, bcCurve, bcFreq, bcQ, bcGain, bcSymmQ, bcSlots };

  tEQModule(tConsoleList* aParent, const tControlID& anID);
  // Stops asking for the meters the module asked for.
  ~tEQModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  // The channel path puts the EQ behind the dynamics while this is set.
  bool UsesDynEQOrder() const override { return DynEQOrder; }
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  bool ProcessingActive() override;

  // The order of EQ and dynamics in the channel path: the path is sent
  // again from the EQ on.
  void SwitchEQDynamicsOrder(bool DynEQ);
  // Dynamic EQ of one band on or off: curve word again, its gain-reduction
  // meter asked for or stopped.
  void ProcessDynamicEQ(tController* Control);
  bool DynamicEQActive() const;
  void ProcessSafe(bool IsSafed);
  // The Pivex processor this EQ sits in is bypassed: "eq in" is sent again.
  void BypassPivexProcessor(bool IsBypassed);
  // The curve word of a band: curve + 8 symmetrical Q + 256 dynamic EQ.
  int CurveWord(int Band) const;

  tController* OnControl = nullptr;
  std::array<std::array<tController*, bcSlots>, kBands> BandControls{};
  std::array<tController*, kDynamicBands> DynModeControls{};
  std::array<tController*, kDynamicBands> AttackControls{};
  std::array<tController*, kDynamicBands> ReleaseControls{};
  std::array<tController*, kDynamicBands> DynamicMeters{};
  std::array<bool, kDynamicBands> DynamicEQ{};
  bool DynEQOrder = false;
  bool PivexBypass = false;

private:
  bool OutputEQ() const;
  void SendCurveWord(int Band);
  void ProcessCurve(tController* Control);
  std::bitset<kDynamicBands> MetersAsked;
  bool Resending = false;
};
