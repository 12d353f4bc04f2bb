// The frames of the Pellark dynamics panel: one compressor frame per
// compressor type (classic, vintage VCA, FET limiter, optical) and the gate
// frame. A frame only lays out its controls, each carrying the message
// header of its Pellark controller, answers the panel's questions (meters,
// threshold marks, the surface row, the key that goes with a knob) and
// lights the word of a stepped value. GUI thread only.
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
class tVSlider32;

// A row of up to five words showing a stepped value: the word of the
// value is red, the others silver; an optional marker stands beside the
// lit word.
struct tVorneWordRow {
  tIndicator32* Control = nullptr;  // carries the controller
  std::vector<tKXLabel32*> Words;
  tIndicator32* Marker = nullptr;
};
// Lights the word of the value v of Words[0]'s controller (its Control);
// nothing for a value outside 0..4 or beyond the words given.
void SetMultipleTextReadout(const tVorneWordRow& Row);

// A frame's surface row: per column 0..8 the rotary and the switch (nil
// clears that control of the strip).
struct tVorneRowColumn {
  tIndicator32* Rotary = nullptr;
  tIndicator32* Switch = nullptr;
};
using tVorneRow = std::array<tVorneRowColumn, 9>;

// A readout and the label of its unit (nil: none). A frequency or time
// readout writes its unit itself (Hz or kHz, mS or S); the others keep a
// fixed unit.
struct tVorneReadout {
  tKXLabel32* Readout = nullptr;
  tKXLabel32* Unit = nullptr;
  bool WritesUnit = false;
};
// Puts a row's nine columns on surface row aRow of screen aWS, strips
// aStrip to aStrip + 8.
void AssignVorneRow(const tVorneRow& Row, int aWS, int aRow, int aStrip);

class TVorneExpCompressorFrame : public ui::TFrame {
public:
  static constexpr int kWidth = 720, kHeight = 60;
  static constexpr int kMeterArea = 90, kColumnWidth = 70;
  TVorneExpCompressorFrame(ui::TComponent* Owner, int aType);

  virtual tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) = 0;
  // The frame's row of the surface, column by column.
  virtual tVorneRow RowControls() const = 0;
  void AssignRow(int aWS, int aRow, int aStrip) const { AssignVorneRow(RowControls(), aWS, aRow, aStrip); }
  void GetMeters(tVMeter32*& Mono, tVMeter32*& Left, tVMeter32*& Surround, tVMeter32*& Right) const;
  void GetGRMeters(tVMeter32*& Mono, tVMeter32*& Surround) const;
  void GetThresholdIndicators(tVSlider32*& Comp, tVSlider32*& Gate) const;
  void MoveMeterLabels(int Value);
  // The word rows the frame lights (knee, detector, filters, ...).
  std::vector<tVorneWordRow> WordRows;
  std::vector<tVorneReadout> Readouts;

  int CompressorType = 0;
  tIndicator32* FiltersGraph = nullptr;
  tKXButton32* StereoLinkButton = nullptr;
  tKXLabel32* StereoLinkLabel = nullptr;

  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32* VorneCompTypeLabel = nullptr;
  tVMeter32 *DynamicsInMeter51, *LeftDynamicsInMeter51, *RightDynamicsInMeter51, *SurroundDynamicsInMeter;
  tVMeter32 *DynamicsGRMeter38, *SurroundGRMeter38x4;
  tVSlider32 *VorneCompExpIndicator, *VorneGateExpIndicator;
  tKXLabel32* InputMeterLabel = nullptr;
  std::array<tKXLabel32*, 4> GRScaleLabels{};
  tKXButton32* VorneOnButton = nullptr;
  tRotary32* CompMix = nullptr;
  tKXLabel32* CompMixReadout = nullptr;
  // Present on the types that have them (nil elsewhere).
  tRotary32 *CompThreshold = nullptr, *CompAttack = nullptr, *CompRelease = nullptr, *CompRatio = nullptr,
            *CompressorGain = nullptr, *HiFilterFreq = nullptr, *LoFilterFreq = nullptr, *Amp76InputGain = nullptr;
  tKXButton32 *VorneKneeButton = nullptr, *RMSButton = nullptr, *CompSCListenButton = nullptr,
              *FiltersOnButton = nullptr, *LimiterRatioButton = nullptr, *OptoAttackButton = nullptr,
              *OptoRecoveryButton = nullptr;
  tKXLabel32* CompRatioReadout = nullptr;

protected:
  // Column c of the knobs and keys (0..8).
  static int ColumnLeft(int c) { return kMeterArea + c * kColumnWidth; }
  tRotary32* Knob(const char* Name, const char* Caption, int Column, uint32_t Header, const char* Unit);
  tKXButton32* Key(const char* Name, const char* Caption, int Column, uint32_t Header, int Maximum = 1);
  // The words of a stepped key, under it in its column.
  void Words(tKXButton32* Key, std::initializer_list<const char*> Captions, bool WithMarker);
  // The link key and its label, hidden until the panel shows them.
  void LinkKey(int Column);
};

class TVorneExpCompRMSFrame : public TVorneExpCompressorFrame {
public:
  explicit TVorneExpCompRMSFrame(ui::TComponent* Owner);
  tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) override;
  tVorneRow RowControls() const override;
};

class TVorneExpCompVintageFrame : public TVorneExpCompressorFrame {
public:
  explicit TVorneExpCompVintageFrame(ui::TComponent* Owner);
  tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) override;
  tVorneRow RowControls() const override;
};

class TVorneExpCompLimiterFrame : public TVorneExpCompressorFrame {
public:
  explicit TVorneExpCompLimiterFrame(ui::TComponent* Owner);
  tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) override;
  tVorneRow RowControls() const override;
};

class TVorneExpCompOpticalFrame : public TVorneExpCompressorFrame {
public:
  explicit TVorneExpCompOpticalFrame(ui::TComponent* Owner);
  tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) override;
  tVorneRow RowControls() const override;
};

// The frame of a compressor type (3 vintage, 4 limiter, 5 optical, any
// other the classic one).
TVorneExpCompressorFrame* CreateVorneCompressorFrame(ui::TComponent* Owner, int aType);

class TVorneExpGateFrame : public ui::TFrame {
public:
  static constexpr int kWidth = 720, kHeight = 70;
  explicit TVorneExpGateFrame(ui::TComponent* Owner);
  tVorneRow RowControls() const;
  void AssignRow(int aWS, int aRow, int aStrip) const { AssignVorneRow(RowControls(), aWS, aRow, aStrip); }
  // The gate meter's value lights the green light at full scale and steps
  // the yellow one down as the gate closes.
  void GateRedIndValueChange(ui::TObject* Sender);
  static int YellowLevel(int GateMeter);
  std::vector<tVorneWordRow> WordRows;
  std::vector<tVorneReadout> Readouts;

  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32* GateTypeLabel = nullptr;
  tRotary32 *GateThreshold, *GateAttack, *GateHold, *GateRelease, *GateRange, *HiFilterFreq, *LoFilterFreq;
  tKXButton32 *VorneOnButton, *GateModeButton, *FiltersOnButton, *GateKeyButton, *GateKeySoloButton, *CompSCButton;
  tKXLabel32* CompSCLabel = nullptr;
  tKXLabel32* KeyRouteLabel = nullptr;
  tKXButton32 *GateRedInd, *GateYellowInd, *GateGreenInd;
  tIndicator32* FiltersGraphVorneIndicator = nullptr;
};
