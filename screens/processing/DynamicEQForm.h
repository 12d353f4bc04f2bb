// The dynamic EQ panel of one EQ band, opened beside the expanded EQ panel
// from the band's "eq" key: the band's threshold, attack, release and
// ratio with their readouts, its over/under choice, "dynamic on", "band
// on" and CLOSE, every one a controller of the channel's EQ module for the
// panel's band. On the work surface the panel takes one of the rows the EQ
// panel shares out: its four knobs on that row's rotaries of four strips
// from its own strip position (never past strip 12), its switches on the
// same strips' row switches. It remembers the strips it took and gives
// exactly those back, when it lets go of the row, closes or is freed.
// GUI thread only.
#pragma once

#include <cstdint>

#include "screens/strips/EQExpandedForm.h"

class tKXButton32;
class tKXLabel32;
class tRotary32;

namespace ui {
class TImage32;
}

class TDynamicEQForm : public TDynamicEQBandForm {
public:
  static constexpr int kImageWidth = 160, kWidth = 174, kHeight = 124;
  // The row of keys on the picture, and its "dynamic on" key.
  static constexpr int kKeyTop = 28, kKeyHeight = 18, kDynamicOnLeft = 3, kDynamicOnWidth = 68;
  // The surface strips a panel may put its controls on.
  static constexpr int kLastSurfaceStrip = 12;
  explicit TDynamicEQForm(ui::TComponent* Owner);
  // Gives back the row it holds.
  ~TDynamicEQForm() override;

  // Every bound control (non-zero header) gets aBand as its header's
  // upper 16 bits; parameter and module stay. Rebinds when a channel is
  // shown.
  void SetBand(int aBand) override;

  // ---- Surface rows.
  // Gives the row held back (RestoreAssignment), keeps nRow in
  // AssignedRow and, for rows 1 to 3, puts the panel on that row through
  // the strip screens' row assignment (AssignRowControllers). Other rows
  // (-1 lets go) take nothing.
  void AssignRow(int nRow) override;
  // Row nRow of surface aWS from the panel's strip on, in this order:
  // threshold with over/under, attack with "dynamic on", release with its
  // switch cleared, ratio with "band on". Strips past 12 are left alone.
  // Nothing while the screen works by touch-turn.
  void AssignRowControllers(int aWS, int nRow) override;
  // The strips the panel took on its row get their own controls back: an
  // open aux sends panel takes them, else the strip screens shown there
  // assign that row again. Nothing when no row 1 to 3 is held.
  void RestoreAssignment();
  // The operator asks for this band on the surface: the opening EQ panel
  // shares out its rows again (TouchAssignProc).
  void AssignModules() override;
  // The switch of a knob for the touch-turn rotary: over/under for the
  // threshold, "band on" for the ratio, "dynamic on" for attack and
  // release; otherwise, or without a channel, the strip's own answer.
  tIndicator32* GetAssociatedButton(uint32_t Header) override;

  // A touch on a Pivex processor's panel: a key takes it, anything else
  // asks for the band on the surface. Other channels' panels take touches
  // as every strip screen does.
  void WndProc(sys::TMessage& msg) override;

  int BackgroundImageWidth() const override { return kImageWidth; }
  void SetBackgroundImageLeft(int Left) override;

  // ---- Handlers.
  // Attack and release in the strip's delay format with their unit.
  void CompAttackReadoutValueChange(ui::TObject* Sender);
  void CompReleaseReadoutValueChange(ui::TObject* Sender);
  // The choice lit red: "over" while the controller is 0, else "under".
  void ThreshOverLabelValueChange(ui::TObject* Sender);

  ui::TImage32* BackgroundImage = nullptr;
  tKXLabel32 *DynamicEQLabel = nullptr, *MVLabel = nullptr, *EQLabel = nullptr;
  tIndicator32* DynamicEQIndicator = nullptr;
  tKXButton32 *CloseButton = nullptr, *CompOnRoundButton = nullptr, *BandOnButton = nullptr,
              *OverUnderButton = nullptr;
  tKXLabel32 *ThreshOverLabel = nullptr, *ThreshUnderLabel = nullptr;
  tRotary32 *CompThreshold = nullptr, *CompAttack = nullptr, *CompRelease = nullptr, *CompRatio = nullptr;
  tKXLabel32 *CompThreshReadout = nullptr, *CompAttackReadout = nullptr, *CompReleaseReadout = nullptr,
             *CompRatioReadout = nullptr;
  tKXLabel32 *CompAttackReadoutLabel = nullptr, *CompReleaseReadoutLabel = nullptr;

private:
  // Every control of the panel moved together with the picture.
  int ImageLeft = 0;
  // The surface and strips (bit per strip 1 to 12) the panel's row took.
  int TakenScreen = 0;
  uint16_t TakenStrips = 0;
};

// Fills StripPanelFactories.CreateDynamicEQForm (the program's start).
void InstallDynamicEQForm();
