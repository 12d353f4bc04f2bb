// The setup panel of one channel: its label, its channel safes, the solo
// buss it solos to with auto-solo, its fader-start and mute-start macros,
// the channel delay in the operator's delay units and the tube stage of
// the input. A strip's setup section opens it on its screen (one setup
// panel per work-surface section, in the screen's setup slot); the input
// and buss setup panels grow from it. On a fader bay it can put its delay
// or tube pair on row 1 of the surface; on the master and centre sections
// those go to the touch-turn encoder instead. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "screens/strips/ChannelForm.h"

class tKXBevel32;
class tRotary32;
class tVMeter32;
class tMacro;
class TChannelNamesForm;

class TChannelSetupForm : public TChannelForm {
public:
  static constexpr int kWidth = 163;
  static constexpr int kTop = 75;
  static constexpr int kHeight = 420;
  explicit TChannelSetupForm(ui::TComponent* Owner);
  ~TChannelSetupForm() override;

  // ---- Channel-form operations.
  void SetChannel(tConsoleList* aChannel) override;
  void AssignChannelStrip(int aWS, int aStrip) override;
  // Row 1 of the surface: the delay pair (AuxRotaryAssignedTo 8) or the
  // tube pair (18) on the panel's strip.
  void AssignRowControllers(int aWS, int nRow) override;
  void AssignRow(int nRow) override { AssignRowControllers(Screen, nRow); }
  virtual void SetStereoMode();
  virtual void UnassignRow();
  // The four rotaries marked where the surface carries them.
  virtual void DisplayRotaryAssignment();
  virtual void FormClose();

  // ---- Own operations.
  // The start-macro readouts from the channel's four start macros.
  void DisplayChannelMacros();
  void SetTubeWarmthVisible();
  // The shown channel safes, packed.
  void PlaceSafeButtons();
  bool RightTubeMeterVisible() const;
  bool RightWarmthMeterVisible() const;
  // A delay or tube readout touched: touch-turn target, row assignment or
  // row 1 toggled.
  void DelayTouch(tRotary32* Sender);
  void TubeTouch(tRotary32* Sender);
  void LabelListButtonChange();
  void KeyboardButtonChange();
  void NumKeyboardButtonChange();
  void NumKeyboardButtonValueChange();
  void CloseButtonChange();
  // "copy to" or "copy from": the channel copy panel opens from the key
  // (an open one closes first).
  void CopyButtonChange(tKXButton32* Button);
  void SoloChoiceButtonChange(tKXButton32* Button);
  void SoloChoiceButtonValueChange();
  void SoloSafeButtonChange(tKXButton32* Button);
  void SoloSafeButtonValueChange();
  void SetupChannelLabelRelease();
  void DelayTotalReadoutValueChange();
  // The edited total delay entered: read in the unit shown.
  void DelayTotalReadoutEntered();
  void DelayUnitsButtonChange(tKXButton32* Button);
  void TubeWarmthTallyButtonValueChange();
  // The previous (66) or next (67) strip of the section.
  void StripSelect(int Switch);

  // ---- Controls.
  tKXLabel32 *TitleLabel1, *TitleLabel2;
  tKXButton32* CloseButton;
  tKXLabel32* SetupChannelLabel;
  tKXButton32 *LabelListButton, *KeyboardButton;
  tKXLabel32* SafesLabel;
  tKXButton32 *InputSafeButton, *EQsafeButton, *DynamicsSafeButton, *SendSafeButton, *PanSafeButton,
      *FaderMuteSafeButton, *InsertSafeButton, *BussRouteSafeButton, *OutputSafeButton;
  tKXLabel32* PellarkSafesLabel;
  tKXButton32 *PellarkEQSafeButton, *PellarkDynamicsSafeButton, *PellarkTubesSafeButton;
  tKXButton32 *Solo1Button, *Solo2Button, *Solo1SafeButton, *Solo2SafeButton, *AutoPFLButton;
  // Hidden tallies of the solo choice and auto-solo controllers.
  tKXButton32 *SoloChoiceTally, *SoloSafeTally;
  tKXButton32 *CopyFromButton, *CopyToButton, *PresetsButton1;
  tKXButton32 *ChannelLeftButton, *ChannelRightButton;
  // Hidden unless a panel that holds this one shows and wires them.
  tKXButton32 *ChannelUpButton, *ChannelDownButton;
  tKXLabel32 *StartMacrosLabel, *FaderStartLabel, *MuteStartLabel, *FaderStartMacroReadout, *MuteStartMacroReadout;
  tKXBevel32* DelayImage;
  tKXButton32* DelayOnButton;
  tRotary32 *CoarseDelay, *FineDelay;
  tKXLabel32 *DelayTotalReadout, *DelayTotalUnitLabel, *DelaySamplesReadout, *DelaySamplesLabel;
  tKXButton32* NumKeyboardButton;
  tKXBevel32* TubeImage;
  tKXLabel32 *TubeTitleLabel, *TubeDriveLabel, *TubeBiasLabel, *TubeDriveReadout, *TubeBiasReadout, *WarmthLabel;
  tKXButton32 *TubeOnButton, *WarmthButton, *TubeWarmthTallyButton;
  tRotary32 *TubeDrive, *TubeBias;
  tVMeter32 *TubeMeterLeft, *TubeMeterRight, *WarmthMeterLeft, *WarmthMeterRight;

  // ---- Fields.
  TChannelForm* ParentChannelForm = nullptr;
  TChannelNamesForm* ChannelNamesForm = nullptr;
  uint8_t TopRotaryAssignedTo = 0;
  uint8_t AuxRotaryAssignedTo = 0;

protected:
  // Creates a latching key bound to a controller of the channel.
  tKXButton32* Key(const char* Name, const char* Caption, int L, int T, int W, uint32_t Header = 0);
  tKXLabel32* Text(const char* Name, const char* Caption, int L, int T, int W, uint32_t Header = 0);
  // The panel's closing work, once.
  bool closed_ = false;

private:
  void SetDelaySmallLayout();
};

// Row-1 contents of a setup panel.
enum : uint8_t { raNothing = 0, raMergePair = 1, raDelayPair = 8, raStereoPair = 10, raTubePair = 18 };

// The solo-buss choice after a press of "solo 1" (Solo2 false) or "solo 2"
// that lit (On) or darkened the key, the other key lit or not: one buss
// always stays chosen. Values: 0 solo 1, 1 solo 2, 2 both.
int SoloChoiceAfterPress(bool Solo2, bool On, bool OtherLit);
// The start-macro readout's text from the names of a pair (empty: none).
std::string StartMacroText(const std::string& Up, const std::string& Down);
// The title of a setup panel for a channel.
std::string SetupTitle(const tConsoleList* Channel);

// The setup panels of the channel types, made for the strips; filled where
// the program starts.
void InstallChannelSetupForms();
