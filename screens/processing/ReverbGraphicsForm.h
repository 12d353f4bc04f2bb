// The reverb graph panel of a table reverb's parameter panel: the graph
// with its filter slider, an early-reflection slider, a dry/wet slider and
// the time-scale slider. It draws from the reverb's FX parameter table and
// from the reverb panel's own knobs, which it finds by their controllers;
// a drag on the graph or a slider turns the matching knob and writes its
// controller through the reverb panel, as turning the knob would. The
// panel stands above its reverb panel (below it near the screen's top) and
// there is at most one per screen. GUI thread only.
#pragma once

#include <array>

#include "platform/gfx/Bitmap32.h"
#include "ui/kit/TouchForms.h"

class tChannel;
class tFilterSlider;
class tHSlider32;
class tIndicator32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tModule;
class tReverbGraph;
class tVSlider32;
class TFXfReverbForm;

class TReverbGraphicsForm : public TTouchForm {
public:
  static constexpr int kWidth = 681, kHeight = 279;
  TReverbGraphicsForm(ui::TComponent* aOwner, TFXfReverbForm* aReverbForm, tKXButton32* aCallingButton);
  ~TReverbGraphicsForm() override;

  ui::TPanel* ReverbGraphPanel = nullptr;
  tKXBevel32* ReverbGraphBevel = nullptr;
  tKXBevel32* ReverbFilterBevel = nullptr;
  tKXLabel32* HiFilterFreqReadout = nullptr;
  tKXLabel32* LoFilterFreqReadout = nullptr;
  tVSlider32* ERSlider = nullptr;
  tHSlider32* DryWetSlider = nullptr;
  tHSlider32* ScaleSlider = nullptr;

  TFXfReverbForm* ReverbForm = nullptr;
  tIndicator32 *DryWetknob = nullptr, *PreDelayKnob = nullptr, *DecayKnob = nullptr, *ERKnob = nullptr,
               *LoFilterKnob = nullptr, *HiFilterKnob = nullptr;
  tKXButton32* CallingButton = nullptr;
  tReverbGraph* ReverbGraph = nullptr;
  int32_t DecayDragAccumulator = 0;
  tFilterSlider* ReverbFilter = nullptr;
  // The reverb panel's screen.
  int Screen = 0;

  // Placement beside the reverb panel, the sliders, the graph and its
  // filter slider.
  void FormCreate() override;
  // Releases the calling key and lets go of the channel.
  void FormClose();
  // The channel's reverb: its table, its response tables and the reverb
  // panel's knobs (none: nothing).
  void SetChannel(tChannel* aChannel);
  // The table of that FX type; none leaves the list the graph has.
  void LoadParameterList(uint16_t aResourceID);
  void SetFrequencyLUTs(tModule* FXModule);
  void SetVariables();
  void UpdateFrequencies();
  // A control of the reverb panel changed (by the operator or its
  // controller).
  void ControllerChange(tIndicator32* aControl);
  void TouchForm(int TouchState, int x, int y) override;

  void ReverbGraphChange();
  void ReverbFilterChange();
  void ScaleSliderChange();
  void DryWetSliderChange();
  void ERSliderChange();

private:
  // The knob moved by the graph or a slider: its controller through the
  // reverb panel, and the graph takes the value.
  void KnobMoved(tIndicator32* Knob);
  gfx::TBitmap32 decayPoint_, decayTouched_, preDelayPoint_, preDelayTouched_, loKnob_, hiKnob_;
};

// The graph panel open on each screen 0 .. 7, none when none.
extern std::array<TReverbGraphicsForm*, 8> ReverbGraphicsForms;
