// The dynamic-EQ panel of one EQ band, opened beside the expanded EQ panel
// from the band's "eq" key: the band's dynamic switch, its over/under mode,
// threshold, ratio, attack and release. On the work surface the panel takes
// one of the two row sets the EQ panel shares out: its four encoders on the
// row's encoders of four strips from its own strip position, its switch and
// mode on the first two of those strips' row switches. Letting go of the
// rows gives them back to the strips below. GUI thread only.
#pragma once

#include "screens/strips/EQExpandedForm.h"

class tKXButton32;
class tKXLabel32;
class tRotary32;

namespace ui {
class TImage32;
}

class TDynamicEQForm : public TDynamicEQBandForm {
public:
  static constexpr int kImageWidth = 160, kWidth = 174, kHeight = 112;
  explicit TDynamicEQForm(ui::TComponent* Owner);
  ~TDynamicEQForm() override;

  void SetBand(int aBand) override;
  void AssignRow(int aRowSet) override;
  int BackgroundImageWidth() const override { return kImageWidth; }
  void SetBackgroundImageLeft(int Left) override;
  void WndProc(sys::TMessage& msg) override;

  ui::TImage32* BackgroundImage = nullptr;
  tKXLabel32* BandLabel = nullptr;
  tKXButton32 *CloseButton = nullptr, *DynamicEQOnButton = nullptr, *OverUnderButton = nullptr;
  tRotary32 *ThresholdRotary = nullptr, *RatioRotary = nullptr, *AttackRotary = nullptr, *ReleaseRotary = nullptr;

private:
  // Every control of the panel moved together with the picture.
  int ImageLeft = 0;
};

// Fills StripPanelFactories.CreateDynamicEQForm (the program's start).
void InstallDynamicEQForm();
