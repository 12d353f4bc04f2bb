// The graphic EQ panel: the bottom strip of the graphic EQs panel that edits
// one graphic EQ with 32 band faders, its on switch, trim, meters, gang and
// safe keys, "flat", "all" and "build gang". A band touched on the screen
// puts a window of twelve bands around it on the centre bay's motor faders,
// LCD keys and switches; the window follows the panel to another graphic EQ
// and the bay's bank comes back when the panel lets go. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/OpenPanels.h"
#include "screens/strips/ChannelForm.h"

class tChannel;
class tConfirmForm;
class tKXBevel32;
class tMeterScale;
class tRotary32;
class tVMeter32;
class tVSlider32;
struct tResponseSeed;

// Every band fader's law: -12 dB at the bottom, raw 127 exactly 0 dB,
// raw 128 +0.1 dB, +12 dB at the top.
const tResponseSeed& GraphicEQBandSeed();
// The band names the centre bay's LCD keys show (without "Hz").
extern const std::array<const char*, 32> GraphicEQBandTexts;

class TGraphicEQForm : public TChannelForm, public IGraphicEQFaders {
public:
  static constexpr int kBands = 32, kWindow = 12, kFaderPitch = 28, kFaderWidth = 22, kFirstFaderLeft = 100;
  static constexpr int kWidth = 997, kHeight = 184;
  // The centre bay, whose faders, switches and LCD keys the panel takes.
  static constexpr int kCentreBay = 3;

  TGraphicEQForm(ui::TComponent* Owner, int nGraphicEQs);
  ~TGraphicEQForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void SetMeterStandard(int aMeterStandard);
  // FaderIndex >= 0 puts bands FaderIndex .. +11 on the centre bay
  // (FirstTime: the bay had no bands before); -1 takes them off. Without
  // AssignSurface only the highlight and the index move, or (with -1) the
  // bindings go without the LEDs, as another owner takes the bay next.
  void AssignFaders(int32_t FaderIndex, bool FirstTime, bool AssignSurface);
  void ClearOtherAssignment();
  void SetExpandButtons();
  void FlatConfirm(tConfirmForm* Sender, bool Confirmed);
  void WndProc(sys::TMessage& msg) override;
  void ControllerChange(ui::TObject* Sender) override;
  void FaderChange(ui::TObject* Sender);
  void BandLabelTouch(int Band);
  void BandLabelRelease(int Band);
  void FlatButtonChange();
  void BuildGangButtonChange();
  void GangButtonValueChange();
  void ExpandButtonChange(ui::TObject* Sender);
  // The panel starts to close: touches are ignored from now on and the
  // centre bay gets its bank back.
  void StartClosing();

  // IGraphicEQFaders.
  bool FadersAssigned() const override { return AssignedFader >= 0; }
  void ReleaseFaders() override { AssignFaders(-1, false, false); }

  // The first band of the window of twelve around a touched band: the
  // band is the sixth, the window never passes band 31.
  static int32_t FaderWindowStart(int Band);

  std::array<tVSlider32*, kBands> Faders{};
  std::array<tKXButton32*, kBands> Buttons{};
  tKXButton32 *EQOnRoundButton = nullptr, *SafeExpButton = nullptr, *GEQgangButton = nullptr, *FlatButton = nullptr,
              *GEQAllButton = nullptr, *BuildGangButton = nullptr, *PresetsButton = nullptr, *ExpandButton = nullptr,
              *Expand2Button = nullptr, *CloseButton = nullptr, *LeftFadersButton = nullptr,
              *RightFadersButton = nullptr;
  tRotary32* GEQTrimGain = nullptr;
  tKXLabel32 *TrimLeftReadout = nullptr, *SignalSourceLabel = nullptr, *NumberLabel = nullptr;
  tVMeter32 *InMeter51 = nullptr, *OutMeter51 = nullptr;
  tMeterScale *InMeterScale = nullptr, *OutMeterScale = nullptr;
  tKXBevel32* AssignedImage = nullptr;
  uint32_t GangIsolate = 0;
  int32_t AssignedFader = -1;
  tConfirmForm* FlatConfirmForm = nullptr;

private:
  void AssignGraphicEQStrips(int32_t FirstBand, bool FirstTime);
  void ClearGraphicEQStrips(bool AssignSurface);
  void ShowBandLCD(int Strip, int Band);
  void TouchTurnToTrim();
  int HighlightLeft(int32_t FirstBand) const;
  tChannel* GraphicEQ() const;
  TOpenPanelEntry<IGraphicEQFaders> registered_{this};
};

// True while the graphic EQ panel holds the centre bay's faders.
bool GraphicEQFadersAssigned();
// Every band gain of one graphic EQ to 0 dB, its gang following.
void FlattenGraphicEQ(tChannel* aChannel);
// Live entry with gang building restricted: the panel's build key goes off
// and no gang is being built any more.
void StopGraphicEQGangBuilding();
