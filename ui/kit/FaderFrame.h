// The sections of a channel strip screen: designed frames of drawn controls
// that the strip screen creates and binds to the channel's controllers
// through the controls' message headers. The frames add what a design
// cannot say: default curves and marks of their sliders, extra meters for
// stereo and surround channels made on demand, controls that swap with the
// section's mode, and "safe" tallies that colour a section label.
// GUI thread only.
#pragma once

#include <array>
#include <string>

#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"

class tVSlider32;
class tHSlider32;
class tRotary32;
class tVMeter32;
class tMeterScale;

// The console-wide switches the frames follow; the main form sets them at
// start-up from "NoSurface" and "DynAutoActive".
struct tStripFrameSettings {
  bool NoSurface = false;      // no work surface: the fader frame shows its scale numbers
  bool DynAutoActive = false;  // dynamic automation: the fader lamps show the automation state
};
extern tStripFrameSettings StripFrameSettings;

// The colour a safe tally gives its section label while it is on (red 216).
constexpr gfx::TColor kSafeColour = 216;
// Colours a section label by a safe tally's value.
void ShowSafeTally(tKXLabel32* Label, int32_t Value, gfx::TColor LabelColour);
// Every label and key of a container (through its frames) takes the
// largest face, up to the strips' 8 points, in which each part of its
// caption stands whole inside its border: the strips' small controls hold
// their captions without cutting them.
void FitCaptions(ui::TWinControl* Container);
void FitCaption(tKXLabel32* Control);

class TFaderMuteFrame : public ui::TFrame {
public:
  static constexpr int kMeters = 11;
  static constexpr int kGradLabels = 10;
  explicit TFaderMuteFrame(ui::TComponent* Owner);

  tKXBevel32* BackgroundBevel = nullptr;
  tKXButton32* RedInd = nullptr;
  tKXButton32* GreenInd = nullptr;
  tKXButton32* MuteButton1 = nullptr;
  tKXButton32* LCDButton = nullptr;
  tVSlider32* Fader = nullptr;
  tKXLabel32* StatusLabel = nullptr;
  tVMeter32* InputMeter = nullptr;
  tKXButton32* AuxToMastersButton = nullptr;
  tKXBevel32* ExpandedBevel = nullptr;
  tKXButton32* AlternateSoloButton = nullptr;
  tKXLabel32* GradLabel = nullptr;
  std::array<tVMeter32*, kMeters> Meters{};
  std::array<tKXLabel32*, kGradLabels> GradLabels{};

  // Label 0 is GradLabel; without a work surface the scale numbers 1..9 are
  // made from the fader's seed; then the frame lays itself out.
  void Loaded() override;
  void FrameResize();
  void ClearGradLabels(const std::string& Bottom, const std::string& Top);
  // Extra meters for the legs of a wider channel, bound to the input
  // meter's header plus the leg offset; placing them is the strip's.
  void SetStereoMode(int Mode);
};

// The main fader's laws: the console's normal law, and the backstop law
// (the normal law with its first three points moved up above the backstop
// position in force; the normal law itself at position 0).
const tResponseSeed* NormalFaderSeed();
const tResponseSeed& BackstopFaderSeed();
void SetBackstopFaderPosition(int ActiveBackstopPosition);

// The fader law's scale captions: the response curve's points from the fifth on,
// whole dB with "+" above 0, a point of exactly 0 dB passed over.
std::vector<std::string> FaderScaleCaptions(const tResponseSeed& Seed);
