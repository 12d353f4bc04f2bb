// The dynamics graphics panels of the graph window: a channel's compressor,
// three-band compressor, de-esser, gate (or ducker) or side-chain
// compressor as touchable pictures. The values live in hidden knobs and
// keys bound to the channel's dynamics controllers; a knob's value change
// hands its curve value to its graph, and a drag on a graph moves the knob
// by the graph's drag distance in raw steps and writes the knob to its
// controller, which in turn shows on the graph. The key filters' two points
// never cross: each stops at the other's knob position. GUI thread only.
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

protected:
  tRotary32* HiddenKnob(const char* Name, uint8_t Band, uint8_t Parameter);
  // Moves a knob to a raw position and writes it to its controller.
  void MoveKnob(tRotary32* Knob, int Raw);
  gfx::TBitmap32 pointNormal_, pointTouched_;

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
