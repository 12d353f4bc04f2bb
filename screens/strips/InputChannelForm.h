// The strip screen of an input channel: one 85-pixel column with the
// channel's input, filters, inserts, EQ, dynamics, routing and pan, fader
// and mute sections, every drawn control bound to its controller. The strip
// adapts the sections to the channel's width. GUI thread only.
#pragma once

#include "screens/strips/ChannelForm.h"

class TInputFrame;
class TFiltersFrame;
class TInsertFrame;
class TEQFrame;
class TCompressorFrame;
class TGateFrame;
class TBussRoutingFrame;
class TChannelMeterFrame;

class TInputChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 85;
  static constexpr int kHeight = 1105;
  explicit TInputChannelForm(ui::TComponent* Owner, int aScreen = 0);

  void SetChannel(tConsoleList* aChannel) override;
  // Lays the sections out for the channel's width.
  void SetStereoMode();
  // The meter section in place of the input and filter sections.
  void DisplayChannelMeterFrame(bool IsVisible);
  bool ChannelMetersVisible = false;
  // The channel's width as the strip shows it.
  int ShownStereoMode() const;

  TInputFrame* InputFrame = nullptr;
  TChannelMeterFrame* ChannelMeterFrame = nullptr;  // over input and filters while channel meters are on
  TFiltersFrame* FiltersFrame = nullptr;
  TInsertFrame* InsertAFrame = nullptr;
  TEQFrame* EQFrame = nullptr;
  TCompressorFrame* CompressorFrame = nullptr;
  TGateFrame* GateFrame = nullptr;
  TInsertFrame* InsertBFrame = nullptr;
  TBussRoutingFrame* BussRoutingFrame = nullptr;
  TFaderMuteFrame* FaderMuteFrame = nullptr;

private:
  void WireChanges(ui::TComponent* Container);
  void RefreshReadouts(ui::TComponent* Container);
};
