// The send and return section of the channel outputs panel: the route keys
// and names, the gain rotaries and readouts, the meters of every signal of
// the send and the return for the channel's width, the socket option keys
// and the choice between the direct output and the two inserts. GUI thread
// only.
#pragma once

#include <array>

#include "platform/ui/Forms.h"

class tIndicator32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tMeterScale;
class tRotary32;
class tVMeter32;
class TChannelForm;

class TOutputFrame : public ui::TFrame {
public:
  static constexpr int kWidth = 163, kHeight = 380;
  // The meters' row: the send meters from x 5, the return meters from 79.
  static constexpr int kMeterTop = 268, kMeterHeight = 104;
  explicit TOutputFrame(ui::TComponent* Owner);

  // The frame shows stMode signals: the first meter of each row is the
  // narrow surround meter for six, the mono one otherwise; the others are
  // made or freed for the width, and placed with their scales.
  void SetStereoMode(int stMode);
  void SetMeterStandard(int aMeterStandard);
  // The form that binds the frame's controls (meters freed with a width
  // change are let go there first).
  TChannelForm* OwnerForm = nullptr;

  tKXButton32 *SendRoutingButton, *ReturnRoutingButton, *PadButton, *SRButton, *StereoLinkButton, *PhantomButton,
      *LineMicButton, *SRCButton, *SelectDirectButton, *SelectInsertAButton, *SelectInsertBButton, *FXPresetsButton,
      *ChannelLeftButton33, *ChannelRightButton33, *ChannelUpButton33, *ChannelDownButton33, *InputPadButton,
      *ListenSafeButton, *PostFadeInsertButton, *InsertPositionButton, *ExternalControlButton, *ExternalViewButton;
  tKXLabel32 *SendRouteLabel, *ReturnRouteLabel;
  tKXBevel32* AssignableImage;
  tRotary32 *SendGainTrim, *SendGainBroadcast;
  tKXLabel32 *SendReadout, *SendReadoutLabel;
  tRotary32 *ReturnGain, *MV9ReturnGain, *ReturnTrim;
  tKXLabel32 *ReturnReadout, *ReturnReadoutLabel;
  tKXButton32 *DirectRoundButton, *InsertRoundButton, *ReturnPhaseButton, *ReturnPhaseLabel;
  tKXLabel32* InsertOnLabel;
  tKXButton32* PrePostButton;
  tKXLabel32* PrePostReadout;
  tVMeter32 *MonoSendMeter, *SurroundSendMeter, *MonoReturnMeter, *SurroundReturnMeter;
  tRotary32* SendGain = nullptr;
  int StereoMode = 1;
  std::array<tVMeter32*, 6> SendMeters{}, ReturnMeters{};
  tMeterScale* SendMeterScale = nullptr;
  tMeterScale* ReturnMeterScale = nullptr;

private:
  void PlaceMeters();
};
