// The small strips of the Audio I-O panel, 42 pixels wide: one per rack
// socket, bound to the socket's channel (group 28 + n inputs, 78 + n
// outputs of rack n). A strip shows the socket's number, name, meter and
// route, the options its card supports, and the split, gain-tracking,
// sample-rate and copy-audio tallies. Touching a strip selects the socket
// on the Audio I-O panel. GUI thread only.
#pragma once

#include <functional>

#include "screens/strips/ChannelForm.h"

class tIndicator32;
class tKXButton32;
class tKXLabel32;
class tVMeter32;

constexpr int kSocketStripWidth = 42;
constexpr int kSocketStripHeight = 80;

class TSocketChannelForm : public TChannelForm {
public:
  TSocketChannelForm(ui::TComponent* Owner, bool Outputs);

  tKXLabel32* NumberLabel = nullptr;
  tKXLabel32* SocketName = nullptr;
  tVMeter32* InMeter17 = nullptr;
  tKXLabel32* SRCLabel = nullptr;
  // A touch on the strip; the Audio I-O panel sets it.
  std::function<void(TSocketChannelForm& Strip)> OnStripTouched;
  bool Outputs = false;
  bool Highlighted = false;

  void SetChannel(tConsoleList* aChannel) override;
  // The panel owns its strips: a freed socket leaves the strip unbound
  // and hidden, never freed under the panel.
  void ChannelFreed() override;
  virtual void RefreshSocket() = 0;
  bool SocketMeterActive() const;
  // The socket number (group << 8 | index); 0 unbound.
  int SocketNumber() const;
  // The selected socket's look.
  void SetHighlight(bool On);
  // A touch anywhere on the strip selects it.
  void StripTouched();
  void WndProc(sys::TMessage& msg) override;

protected:
  void SwitchSocketMeter(bool On);
  void ShowNumber();
};

class TSocketInChannelForm : public TSocketChannelForm {
public:
  explicit TSocketInChannelForm(ui::TComponent* Owner);

  tKXButton32* Phantom48darkButton = nullptr;
  tKXLabel32* InputGainReadout = nullptr;
  tKXLabel32* dBLabel = nullptr;
  tKXButton32* LineMicButton = nullptr;
  tKXLabel32* RouteTallyLabel = nullptr;
  tKXButton32* InputPad20Button = nullptr;

  void RefreshSocket() override;
  void SRCLabelValueChange();
  // A gain typed on the readout goes to the socket's gain, held within its
  // range; the readout then shows the socket's gain again.
  void InputGainReadoutChange();
};

class TSocketOutChannelForm : public TSocketChannelForm {
public:
  explicit TSocketOutChannelForm(ui::TComponent* Owner);

  tKXButton32* Pad7Button = nullptr;
  tKXLabel32* SourceRouteLabel = nullptr;
  tIndicator32* GainTrackIndicator = nullptr;
  tKXLabel32* GainTrackLabel = nullptr;
  tIndicator32* SplitIndicator = nullptr;
  tKXLabel32* SplitLabel = nullptr;
  tKXLabel32* CopiedToByTallyLabel = nullptr;

  void RefreshSocket() override;
  // The sample-rate captions of the socket's rack: value 1 reads "SR 96k"
  // on racks of types 2, 5, 6 and 10, else "SR 32k".
  void SetSRLabel(int Socket);
  void SRCLabelValueChange();
  void CopiedToByTallyLabelValueChange();
};

// The output strip captions of its sample-rate values 0 to 11.
extern const char* const kOutputSRCaptions;
