// The strip screen of the talkback input on a fader bay: the output strip's
// processing below an input section (main and alternate source, analog
// gain or trim, phantom power and pad) in place of the trim section, and a
// tall talkback meter above the fader section, whose fader and mute are
// hidden: the talkback input is levelled by its gain and trim only.
// GUI thread only.
#pragma once

#include "screens/strips/OutputChannelForm.h"

class TInputFrame;
class tMeterScale;
class tVMeter32;
class tKXBevel32;

// The talkback meter above the strip's fader section (85 x 384 on a frame
// 140 wide): one tall meter with its scale and the two title lines.
class TTalkbackMeterFrame : public ui::TFrame {
public:
  explicit TTalkbackMeterFrame(ui::TComponent* Owner);
  void SetMeterStandard(int aStandard);

  tKXBevel32* BackgroundBevel = nullptr;
  tVMeter32* TalkbackChannelMeter = nullptr;
  tKXLabel32* TitleLabel1 = nullptr;
  tKXLabel32* TitleLabel2 = nullptr;
  tKXLabel32* ChannelLabel = nullptr;  // the strip's name label, hidden
  tMeterScale* MeterScale = nullptr;   // owned through the frame's components
};

class TTalkbackInputChannelForm : public TOutputChannelForm {
public:
  TTalkbackInputChannelForm(ui::TComponent* Owner, int aScreen);

  // The output strip's binding, then the input section on the selected
  // source.
  void SetChannel(tConsoleList* aChannel) override;
  tIndicator32* GetAssociatedButton(uint32_t Header) override;
  void SetMeterStandard(int aStandard) override;

  // The source key toggles main (0) and alternate (1); the input section
  // then shows that source's route, gain, trim, phantom and pad.
  void InputFrameAltInputButtonChange(ui::TObject* Sender);
  void InputFrameAltInputButtonValueChange(ui::TObject* Sender);
  // The source's route changed: the section shows the analog gain stage
  // (with the pad where the socket's gain has a range) or only a trim.
  void InputFrameInputRouteLabelValueChange(ui::TObject* Sender);

  TInputFrame* InputFrame = nullptr;
  TTalkbackMeterFrame* TalkbackMeterFrame = nullptr;
  // The gain readout and its name ("analog" or "trim") under the rotaries.
  tKXLabel32* InputGainReadout = nullptr;
  tKXLabel32* InputGainLabel = nullptr;
};
