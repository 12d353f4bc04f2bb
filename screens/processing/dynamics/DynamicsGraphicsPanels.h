// The dynamics graphics panels of the graph window: a channel's compressor,
// three-band compressor, de-esser, gate (or ducker) or side-chain
// compressor as touchable pictures. The values live in hidden knobs and
// keys bound to the channel's dynamics controllers; a knob's value change
// hands its curve value to its graph, and a drag on a graph moves the knob
// by the graph's drag distance in raw steps and writes the knob to its
// controller, which in turn shows on the graph. The key filters' two points
// never cross: each stops at the other's knob position. The make-up gain
// and range sliders, the readouts and the meters are bound as on any
// channel form; the meters follow the meter service. GUI thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/gfx/Bitmap32.h"
#include "screens/strips/ChannelForm.h"

class tCompressorGraph;
class tEnvelopeGraph;
class tFiltersInteractive;
class tGateGraph;
class tKXButton32;
class tKXLabel32;
class tRotary32;
class tVMeter32;
class tVSlider32;

enum class tDynamicsPanelKind : uint8_t { Compressor, DeEsser, Gate, SCCompressor, Multiband };

class TDynamicsGraphicsForm : public TChannelForm {
public:
  static constexpr int kWidth = 749, kHeight = 235;
  TDynamicsGraphicsForm(ui::TComponent* Owner, tDynamicsPanelKind aKind);
  ~TDynamicsGraphicsForm() override;

  // Binds the knobs, then draws the key filters of the channel's dynamics
  // (none on the compressor panel); the gate panel names its mode.
  void SetChannel(tConsoleList* aChannel) override;

  // ---- Graph change handlers: a drag step moves the knob it stands for ----
  void TransferGraphChanged(ui::TObject* Sender);
  void EnvelopeGraphChanged(ui::TObject* Sender);
  void FiltersGraphChanged(ui::TObject* Sender);

  // ---- Sliders and readouts ----
  // The operator's touch shows the touched knob; a release the normal one.
  void SliderTouch(ui::TObject* Sender);
  void SliderRelease(ui::TObject* Sender);
  // The readout stands on the row of the slider's knob.
  void MakeupGainSliderValueChange(ui::TObject* Sender);
  void MakeupGainReadoutValueChange(ui::TObject* Sender);
  // The slider shows the range downwards from 0; the range itself is the
  // hidden knob's, which the slider's change writes to its controller.
  void RangeSliderChange(ui::TObject* Sender);
  void RangeSliderValueChange(ui::TObject* Sender);
  void RangeReadoutValueChange(ui::TObject* Sender);
  void LoFilterFreqReadoutValueChange(ui::TObject* Sender);
  void HiFilterFreqReadoutValueChange(ui::TObject* Sender);

  tDynamicsPanelKind Kind;
  tKXLabel32* ModeLabel = nullptr;
  tKXButton32 *OnButton = nullptr, *KneeButton = nullptr;
  tRotary32 *ThresholdKnob = nullptr, *RatioKnob = nullptr, *AttackKnob = nullptr, *HoldKnob = nullptr,
            *ReleaseKnob = nullptr, *RangeKnob = nullptr, *LoFilterKnob = nullptr, *HiFilterKnob = nullptr;
  tCompressorGraph* CompressorGraph = nullptr;
  tGateGraph* GateGraph = nullptr;
  tEnvelopeGraph* EnvelopeGraph = nullptr;
  tFiltersInteractive* FiltersGraph = nullptr;
  tIndicator32* FiltersGraphIndicator = nullptr;
  tVSlider32 *MakeupGainSlider = nullptr, *RangeSlider = nullptr;
  tKXLabel32 *MakeupGainReadout = nullptr, *RangeReadout = nullptr, *LoFilterFreqReadout = nullptr,
             *HiFilterFreqReadout = nullptr, *FreqUnitLabel = nullptr;
  tVMeter32 *InputMeter = nullptr, *GRMeter = nullptr;

  // Where a readout beside its slider stands: on the knob's row.
  static void MoveReadoutToKnob(tKXLabel32* Readout, const tVSlider32* Slider);

protected:
  tRotary32* HiddenKnob(const char* Name, uint8_t Band, uint8_t Parameter);
  // A plain-track slider with the panel's two knob glyphs; its touch area
  // reaches over its readout, to the right or (ReadoutLeft) to the left.
  tVSlider32* PanelSlider(const std::string& Name, int Left, int Top, int Height, uint32_t Header, int ReadoutWidth,
                          bool ReadoutLeft);
  tKXLabel32* PanelReadout(const std::string& Name, int Left, int Top, int Width, uint32_t Header,
                           ui::TAlignment Alignment);
  tVMeter32* InputLevelMeter(const std::string& Name, int Left, int Top, int Width);
  tVMeter32* GainReductionMeter(const std::string& Name, int Left, int Top, int Height, uint8_t Band);
  void FrequencyReadout(tKXLabel32* Readout);
  // Moves a knob to a raw position and writes it to its controller.
  void MoveKnob(tRotary32* Knob, int Raw);
  gfx::TBitmap32 pointNormal_, pointTouched_, sliderKnob_;

private:
  void FreeFiltersGraph();
  void FollowControllerCurves();
  gfx::TBitmap32 loNormal_, loTouched_, hiNormal_, hiTouched_;
};

class TCompressorGraphicsForm : public TDynamicsGraphicsForm {
public:
  explicit TCompressorGraphicsForm(ui::TComponent* Owner)
      : TDynamicsGraphicsForm(Owner, tDynamicsPanelKind::Compressor) {}
};
class tDeEsserGraphicsForm : public TDynamicsGraphicsForm {
public:
  explicit tDeEsserGraphicsForm(ui::TComponent* Owner) : TDynamicsGraphicsForm(Owner, tDynamicsPanelKind::DeEsser) {}
};
class TGateGraphicsForm : public TDynamicsGraphicsForm {
public:
  explicit TGateGraphicsForm(ui::TComponent* Owner) : TDynamicsGraphicsForm(Owner, tDynamicsPanelKind::Gate) {}
};
class tCompressorSCGraphicsForm : public TDynamicsGraphicsForm {
public:
  explicit tCompressorSCGraphicsForm(ui::TComponent* Owner)
      : TDynamicsGraphicsForm(Owner, tDynamicsPanelKind::SCCompressor) {}
};

// The three-band compressor: a transfer and an envelope graph per band, lo
// on the left, mid in the middle, hi on the right, each band with its own
// "on" key. A band's graphs are lit while both the compressor and the band
// are on; the knee is the three bands' one.
class tMultibandCompGraphicsForm : public TDynamicsGraphicsForm {
public:
  explicit tMultibandCompGraphicsForm(ui::TComponent* Owner);

  void SetChannel(tConsoleList* aChannel) override;
  void IndicateBandsOn();
  // The operator's key: the graphs follow at once, the key goes to its
  // controller.
  void BandOnButtonChange(ui::TObject* Sender);

  struct tBand {
    tRotary32 *ThresholdKnob = nullptr, *RatioKnob = nullptr, *AttackKnob = nullptr, *ReleaseKnob = nullptr;
    tKXButton32* BandOnButton = nullptr;
    tVSlider32* MakeupGainSlider = nullptr;
    tKXLabel32* MakeupGainReadout = nullptr;
    tVMeter32 *InputMeter = nullptr, *GRMeter = nullptr;
    tCompressorGraph* CompressorGraph = nullptr;
    tEnvelopeGraph* EnvelopeGraph = nullptr;
  };
  // By panel column: 0 "hi", 1 "mid", 2 "lo" (the numbers of the knobs'
  // names); the compressor bands 1, 2 and 0.
  std::array<tBand, 3> Bands;

private:
  void CompressorGraphChanged(tBand& Band);
  void EnvelopeGraphChanged(tBand& Band);
};
