// The strip shown where a bank holds no channel, or a channel of a kind
// without a strip screen of its own: an empty fader section. Placed on the
// surface it releases everything the strip shown there before had bound
// (mute, rows, LCD key). It never has a channel. GUI thread only.
#pragma once

#include "screens/strips/ChannelForm.h"

class tKXBevel32;

class TBlankChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 85;
  TBlankChannelForm(ui::TComponent* Owner, int aScreen);

  // A blank strip keeps no channel.
  void SetChannel(tConsoleList*) override { TChannelForm::SetChannel(nullptr); }
  void AssignChannelStrip(int aWS, int aStrip) override;
  // The fader section stands at the bottom of whatever height the bay gives.
  void SetBounds(int left, int top, int width, int height) override;
  // The strip's row controls on the surface are released.
  void AssignRowControllers(int aWS, int nRow) override;

  TFaderMuteFrame* FaderMuteFrame = nullptr;
  tKXBevel32* BackgroundBevel = nullptr;
};
