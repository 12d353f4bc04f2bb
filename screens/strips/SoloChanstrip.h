// The strip screen of a solo buss on a fader bay: a title with the buss's
// number on top, the solo output frame with a meter per leg, and the fader
// section. It shows the solo buss's level and meters; it has no
// processing, takes no surface rows and has no mute. A width change of the
// buss lays the same strip out again (the frame hides meters rather than
// freeing them). GUI thread only.
#pragma once

#include "screens/strips/ChannelForm.h"

class TMatrixOutputFrame;
class tKXBevel32;

// The solo strip's title: "solo" and the buss's number (85 x 385).
class TSoloDummyFrame : public ui::TFrame {
public:
  explicit TSoloDummyFrame(ui::TComponent* Owner);
  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32* SoloLabel = nullptr;
  tKXLabel32* SoloNumberLabel = nullptr;
};

class TSoloChanstripForm : public TChannelForm {
public:
  static constexpr int kWidth = 85;
  static constexpr int kHeight = 1107;
  TSoloChanstripForm(ui::TComponent* Owner, int aScreen);

  // Binds the buss (nil unbinds): the fader section's legs first, the
  // number, then the meter layout of the buss's width.
  void SetChannel(tConsoleList* aChannel) override;
  // Lays the meters out for the buss's present width; the fader section's
  // leg meters follow.
  void SetStereoMode();
  void SetMeterStandard(int aStandard) override;

  // The mute key does nothing: a solo buss has no mute.
  void FaderMuteFrameMuteButton1Change(ui::TObject* Sender);
  // The key writes its controller and stays lit.
  void FaderMuteFrameLCDButtonChange(ui::TObject* Sender);

  TSoloDummyFrame* SoloDummyFrame = nullptr;
  TMatrixOutputFrame* SoloOutputFrame = nullptr;
  TFaderMuteFrame* FaderMuteFrame = nullptr;
};
