// The four section frames of the expanded dynamics screen, each 612 by 58:
// the compressor or the de-esser above, the gate (or ducker) or the
// side-chain compressor (or expander) below. A frame only lays out drawn
// controls bound by message header to the channel's dynamics controllers
// (module type 5: compressor bands 0 to 2, gate band 3, the key on band 0),
// lights the word of the knee and the gate's state lights, and puts its
// controls on one row of surface strips when asked. The screen owning it
// wires the controls' changes to the channel and frees it. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/ui/Forms.h"

class tIndicator32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tRotary32;
class tVMeter32;

// A readout of a frame and the label of its unit (nil: a fixed unit). A
// time or frequency readout writes its unit itself.
struct tDynReadout {
  tKXLabel32* Readout = nullptr;
  tKXLabel32* Unit = nullptr;
};

// One column of a frame's surface row: the rotary and the switch (nil
// clears that control of the strip).
struct tDynRowColumn {
  tIndicator32* Rotary = nullptr;
  tIndicator32* Switch = nullptr;
};
constexpr int kDynRowColumns = 7;
using tDynRow = std::array<tDynRowColumn, kDynRowColumns>;

class TExpDynamicsFrame : public ui::TFrame {
public:
  static constexpr int kWidth = 612, kHeight = 58;
  explicit TExpDynamicsFrame(ui::TComponent* Owner);

  // The frame's row, strip by strip from the first; a hidden control is
  // given as none.
  virtual tDynRow RowControls() const = 0;
  // Binds the row to surface aWS, row aRow, strips aStrip to aStrip + 6.
  void AssignRow(int aWS, int aRow, int aStrip) const;

  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32* TitleLabel = nullptr;
  // Readouts the screen formats: plain ones through its readout handler,
  // those with a unit label through its unit-writing one.
  std::vector<tDynReadout> Readouts;
  // The key filter graph's place (nil on the compressor frame).
  tIndicator32* FiltersGraphIndicator = nullptr;
  // The frame's gain-reduction meters (nil on the gate frame).
  tVMeter32 *DynamicsGRMeter38 = nullptr, *SurroundGRMeter38 = nullptr;
  // The single gain-reduction meter's own header, given back to it when a
  // narrower channel shows it again.
  uint32_t GRMeterHeader = 0;
  // The knee key with its three words and pointer (nil on a frame without
  // a knee).
  tKXButton32* CompKneeButton = nullptr;
  tKXLabel32 *HardKneeReadout = nullptr, *MedKneeReadout = nullptr, *SoftKneeReadout = nullptr;
  tKXBevel32* KneeIndicator = nullptr;
  // Lights the word of the knee value and moves the pointer beside it;
  // nothing while the readout has no controller.
  void HardKneeReadoutValueChange(ui::TObject* Sender);

protected:
  static uint32_t Header(uint8_t Parameter, uint8_t Band);
  static constexpr int ColumnLeft(int Column) { return 64 + Column * 65; }
  tKXButton32* OnButton(const char* Name, uint8_t Band);
  tRotary32* Knob(const char* Name, const char* Caption, int Column, uint8_t Parameter, uint8_t Band, const char* Unit,
                  bool UnitWritten);
  tKXButton32* Key(const char* Name, const char* Caption, int Column, int Row, uint32_t MessageHeader,
                   int Maximum = 1);
  tKXLabel32* Text(const char* Name, const char* Caption, int Left, int Top, int Width, uint32_t MessageHeader = 0);
  void GRMeters(uint8_t Band);
  // The key filters' graph with its hidden frequency knobs and readouts.
  void KeyFilters(int Column, uint8_t LowBand, uint8_t HighBand);
  // The compressor's knee (band 0) in a column.
  void KneeKeys(int Column);
  tRotary32 *LoFilterFreq = nullptr, *HiFilterFreq = nullptr;
  static tIndicator32* Shown(tIndicator32* c);
};

class TExpCompressorFrame : public TExpDynamicsFrame {
public:
  explicit TExpCompressorFrame(ui::TComponent* Owner);
  tDynRow RowControls() const override;

  tKXButton32 *CompOnRoundButton, *AutoGainButton;
  tRotary32 *CompThreshold, *CompAttack, *CompRelease, *CompRatio, *CompressorGain;
};

// One band of the three-band compressor: "lo" (band 0), "hi" (band 1) or
// "mid" (band 2), each with its own band-in, listen and gain-reduction
// meter. The hi and lo bands carry the crossover above and below the mid
// band; the mid band the shared "all on" and knee of band 0. Its row is
// strips 3 to 9 of the screen's rows: the screen puts the type key and the
// crossover on the first two.
class TExpCompressorBandFrame : public TExpDynamicsFrame {
public:
  TExpCompressorBandFrame(ui::TComponent* Owner, uint8_t Band);
  tDynRow RowControls() const override;

  uint8_t Band;
  tKXButton32 *CompBandButton, *AutoGainButton, *SCsoloButton;
  tRotary32 *CompThreshold, *CompAttack, *CompRelease, *CompRatio, *CompressorGain;
  // The hi band's crossover (band 1) or the lo band's (band 0); nil on mid.
  tRotary32* CrossoverFreq = nullptr;
  // "all on" on the mid band; nil on the others.
  tKXButton32* CompOnRoundButton = nullptr;
};

class TExpDesserFrame : public TExpDynamicsFrame {
public:
  explicit TExpDesserFrame(ui::TComponent* Owner);
  tDynRow RowControls() const override;

  tKXButton32 *CompOnRoundButton, *DesserListenButton;
  tRotary32 *DesserThreshold, *DesserAttack, *DesserRelease, *DesserRatio, *CentreFreq, *FreqWidth;
};

class TExpGateFrame : public TExpDynamicsFrame {
public:
  explicit TExpGateFrame(ui::TComponent* Owner);
  // The key route label under the key, in the attack column: a touch on
  // it opens the key's routing window.
  static constexpr int kKeyRouteLeft = ColumnLeft(1) + 33, kKeyRouteTop = 32, kKeyRouteWidth = 36;
  tDynRow RowControls() const override;
  // A channel without a key source of its own: key, its label and the
  // route go.
  void HideGateKey();
  // The gate meter shows as three lights: red follows the meter, green is
  // lit when the gate is fully open, yellow steps down as it closes.
  void GateRedIndValueChange(ui::TObject* Sender);
  static int YellowLevel(int GateMeter);

  tKXButton32 *GateOnRoundButton, *GateKeyButton, *GateKeySoloButton;
  tKXLabel32 *GateKeyLabel, *KeyRouteLabel;
  tRotary32 *GateThreshold, *GateAttack, *GateHold, *GateRelease, *GateRange, *CentreFreq, *FreqWidth;
  tKXButton32 *GateRedInd, *GateYellowInd, *GateGreenInd;
};

class TExpSCCompressorFrame : public TExpDynamicsFrame {
public:
  explicit TExpSCCompressorFrame(ui::TComponent* Owner);
  tDynRow RowControls() const override;
  void HideSCSource();
  // The expander has no make-up gain: the gain controls show only for the
  // side-chain compressor.
  void ShowGain(bool Visible);

  tKXButton32 *CompOnRoundButton, *AutoGainButton, *SideChainButton, *GateKeySoloButton;
  tKXLabel32 *SCLabel, *SCRouteLabel, *AutoGainLabel, *SCCompGainLabel, *CompGainReadout, *CompGainReadoutLabel;
  tRotary32 *SCCompThreshold, *CompAttack, *CompRelease, *CompRatio, *CompressorGain, *CentreFreq, *FreqWidth;
};
