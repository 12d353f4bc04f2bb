// The Pellark section of a strip screen: the switch between the standard
// ("MV") and the Pellark processing view, and the pre-amp, filters, EQ,
// compressor and gate frames that the Pellark view shows. The frames hold
// no processing logic: each control carries the message header of its
// Pellark controller and the strip binds it like any other section.
// GUI thread only.
#pragma once

#include <cstdint>

#include "ui/kit/StripFrames.h"

class tKXBevel32;
class TChannelForm;
class tKXButton32;
class tKXLabel32;
class tRotary32;

class TVorneViewFrame : public ui::TFrame {
public:
  static constexpr int kHeight = 42;
  explicit TVorneViewFrame(ui::TComponent* Owner);

  tKXBevel32* VorneViewBackgroundBevel = nullptr;
  tKXButton32* MVProcViewButton = nullptr;
  tKXButton32* VorneProcViewButton = nullptr;
  tKXLabel32* MVProcActiveLabel = nullptr;
  tKXLabel32* VorneProcActiveLabel = nullptr;
};

// A view key of the strip pressed: the other view is asked for; the key of
// the view already shown stays lit and the strip becomes the assigned one.
void ProcessingViewKeyPressed(TChannelForm& Strip, TVorneViewFrame* Frame, bool VorneKey);

class TVornePreAmpFrame : public ui::TFrame {
public:
  static constexpr int kHeight = 27;
  explicit TVornePreAmpFrame(ui::TComponent* Owner);
  void PreAmpSafeTallyButtonValueChange(ui::TObject* Sender);
  void PreAmpTypeTallyButtonValueChange(ui::TObject* Sender);

  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32* TubeLabel = nullptr;
  tKXButton32* PreAmpOnButton = nullptr;
  tKXButton32* PreAmpTypeTallyButton = nullptr;
  tKXButton32* PreAmpSafeTallyButton = nullptr;
};

class TVorneFiltersFrame : public TFiltersFrame {
public:
  static constexpr int kHeight = 52;
  explicit TVorneFiltersFrame(ui::TComponent* Owner);
};

class TVorneEQFrame : public TEQFrame {
public:
  static constexpr int kHeight = 76;
  explicit TVorneEQFrame(ui::TComponent* Owner);
};

class TVorneCompressorFrame : public TCompressorFrame {
public:
  static constexpr int kHeight = 71;
  explicit TVorneCompressorFrame(ui::TComponent* Owner);
  // The compressor type: the FET limiter shows its input and output gains
  // in place of threshold and gain; the mode bevel wears the type's colour.
  void DynamicsModeTallyButtonValueChange(ui::TObject* Sender);
  static gfx::TColor TypeColour(int Type);

  tKXButton32* DynamicsModeTallyButton = nullptr;
  tKXBevel32* DynamicsModeBevel = nullptr;
  tKXLabel32* CompThreshLabel = nullptr;
  tRotary32* LimiterInputGain = nullptr;
  tKXLabel32* LimiterInputGainReadout = nullptr;
  tRotary32* LimiterOutputGain = nullptr;
  tKXLabel32* LimiterOutputGainReadout = nullptr;
};

class TVorneGateFrame : public TGateFrame {
public:
  static constexpr int kHeight = 74;
  explicit TVorneGateFrame(ui::TComponent* Owner);

  tKXButton32* VornePositionButton = nullptr;
};

// The message headers of the Pellark frames' controls, by control name:
// module type, controller ID, band.
struct tVorneBinding {
  const char* Name;
  uint8_t Module, Parameter, Band;
};
// Sets the headers of a Pellark frame's controls (the frame named by its
// class's Name).
void BindVorneFrame(ui::TFrame* Frame);
