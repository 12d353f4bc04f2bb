// The touch strip of one solo buss: width, AFL/PFL, single or multi solo,
// solo in place held for a second, delay with its keypad, trim and level,
// the no-source route, OmniSolo, inserts and direct outputs, the auto-solo
// list, the up/down mix and the solo meters. The two strips (solo 1 and
// solo 2) stand side by side and move together. GUI thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/sys/Messages.h"
#include "screens/strips/ChannelForm.h"

class tMeterScale;
class tVMeter32;
class tSoloModule;

class TSoloChannelForm : public TChannelForm {
public:
  static constexpr int kLeft = 183, kTop = 52, kWidth = 285, kHeight = 430;
  // The meters by column, in the order of the solo module's meter
  // parameters 48 to 55.
  enum tMeter { mL, mLC, mC, mRC, mR, mSl, mSr, mLFE, kMeters };

  // The first strip made is solo 1's, the second solo 2's.
  explicit TSoloChannelForm(ui::TComponent* Owner);
  ~TSoloChannelForm() override;

  // Solo 1 (false: solo 2), fixed at creation.
  bool IsSolo1() const { return Solo1; }
  // The buss's solo module, none while unbound.
  tSoloModule* SoloModule() const;

  void SetChannel(tConsoleList* aChannel) override;
  // The strip's keys and encoder on the master section (surface 0); Strip
  // is the buss number, 0 or 1.
  void AssignChannelStrip(int aWS, int aStrip) override;
  // The outputs panel under the routing key that opened it.
  void AssignFeedsForm(TChannelForm& Panel) override;
  void SetMeterStandard(int aStandard) override;

  void SetStereoMode();
  void SetMetersVisible();
  void PositionMeters();
  void SetAssignButtons();
  void SetFloatingMetersButton();
  void SetDualSoloButton();
  void SwitchDelayWholeMilliseconds();
  void ClosePopups();

  // Shown and hidden together by "View Solos".
  void ShowStrip();
  void HideStrip();

  // ---- Handlers.
  void MonoStereoButtonChange(tKXButton32* Sender);
  void SoloSurroundButtonChange();
  void SoloControllerChange(ui::TObject* Sender);
  // The afl/pfl and single/multi readouts' colours and the clear key's
  // LED after a change of their controller.
  void SoloReadouts(tIndicator32* Control);
  void SIPButtonTouch();
  void SIPButtonRelease();
  // One beat of the SIP hold timer (500 ms); public so that a test beats
  // it with its own clock.
  void SIPTimerBeat();
  bool SIPTimerRunning() const;
  void ClearSafesButtonChange();
  void ToMonitorsButtonChange();
  void OmniSoloButtonChange();
  void OmniSoloButtonValueChange();
  void RoutingButtonChange(tKXButton32* Sender, int RouteView);
  void NoSoloRouteLabelValueChange();
  void RouteLabelValueChange(tKXLabel32* Label);
  void SoloDelayReadoutValueChange();
  void NumKeyboardButtonChange();
  void DelayEntered();
  void DelayUnitsButtonChange(tKXButton32* Button);
  void SoloMixButtonChange();
  void FloatingMetersButtonChange();
  void AssignButtonChange(tKXButton32* Sender);
  void ChannelListChanged();
  void WndProc(sys::TMessage& msg) override;
  void FormPaint();
  // Touch states on a title label: 1 down, 3 moved, 0 up (screen points).
  void TouchForm(int State, int X, int Y);

  // ---- Controls.
  tKXLabel32* TitleLabel1 = nullptr;
  tKXLabel32* TitleLabel2 = nullptr;
  tKXLabel32* TitleLabel3 = nullptr;
  tKXLabel32* TitleLabel4 = nullptr;
  tKXLabel32* TitleLabel5 = nullptr;
  tKXButton32* CloseButton = nullptr;
  tKXLabel32* NoSoloRouteLabel = nullptr;
  tKXButton32* SoloModeButton = nullptr;
  tKXButton32* SoloClearButton = nullptr;
  tKXButton32* AFLRoundButton = nullptr;
  tKXLabel32* AFLReadout1 = nullptr;
  tKXLabel32* AFLReadout0 = nullptr;
  tKXButton32* SoloSingleButton = nullptr;
  tKXLabel32* SoloSingleReadout1 = nullptr;
  tKXLabel32* SoloSingleReadout0 = nullptr;
  tKXButton32* SIPButton = nullptr;
  tKXButton32* DelayOnButton = nullptr;
  tRotary32* SoloDelay = nullptr;
  tKXLabel32* SoloDelayReadout = nullptr;
  tKXLabel32* SoloDelayUnitLabel = nullptr;
  tKXButton32* NumKeyboardButton = nullptr;
  tKXButton32* AutoSoloEnabledButton = nullptr;
  tKXLabel32* ChannelListFrame = nullptr;  // the auto-solo list
  tKXButton32* ClearSafesButton = nullptr;
  tKXButton32* HeadphonesButton = nullptr;
  tKXButton32* SoloOffButton = nullptr;
  tKXButton32* ToMonitorsButton = nullptr;
  tKXButton32* DualSoloLCDButton = nullptr;
  tKXLabel32* OmniSoloRouteLabel = nullptr;
  tKXButton32* OmniSoloButton = nullptr;
  std::array<tVMeter32*, kMeters> Meters{};
  std::array<tKXLabel32*, kMeters> MeterLabels{};  // LFE: the symbol
  tMeterScale* MeterScale = nullptr;
  tRotary32* SoloTrim = nullptr;
  tKXLabel32* SoloTrimReadout = nullptr;
  tRotary32* SoloLevel = nullptr;
  tKXLabel32* SoloLevelReadout = nullptr;
  tKXLabel32* SendRouteLabel = nullptr;
  tKXLabel32* ReturnRouteLabel = nullptr;
  tKXLabel32* DirectOutsLabel = nullptr;
  tKXButton32* SoloMonoButton = nullptr;
  tKXButton32* SoloStereoButton = nullptr;
  tKXButton32* SoloSurroundButton = nullptr;
  ui::TPanel* SurroundButtonListFrame = nullptr;
  tKXButton32* LCRButton = nullptr;
  tKXButton32* LCRSButton = nullptr;
  tKXButton32* Surround51Button = nullptr;
  tKXButton32* Surround71Button = nullptr;
  tKXButton32* NoSoloInputButton = nullptr;
  tKXButton32* InsertRoutingButton = nullptr;
  tKXButton32* DirectRoutingButton = nullptr;
  tKXButton32* FloatingSoloMetersButton = nullptr;
  tKXButton32* SoloMixButton = nullptr;
  tKXLabel32* OutputsAFLOnlyLabel = nullptr;
  std::array<tKXButton32*, 4> AssignButtons{};  // L upper, R upper, L lower, R lower
  tKXButton32* MasterFaderButton = nullptr;
  tKXButton32* SpeakerVolumeButton = nullptr;
  tKXButton32* AssignToMasterLevelButton = nullptr;
  tKXLabel32* AssignLevelToLabel = nullptr;

  int SIPTimeCount = 0;
  bool TouchMoving = false;
  ui::TPoint TouchPoint{};

protected:
  void ChooseTouchTurnTarget(tIndicator32*& Control, tIndicator32*& Switch) override;

private:
  void FormCreate();
  void ReleaseSurface();
  void SetDelayReadoutLarge(bool Large);
  void SetDelayCurve();
  void ShowWidthButtons(int Mode);
  int CurrentMode() const;
  bool OpenedOutputsPanel() const;
  void TitleTouch(tKXLabel32* Label, int State);
  TSoloChannelForm* Other() const;

  bool Solo1 = true;
  tKXButton32* RoutingCaller = nullptr;
  std::unique_ptr<sys::TTimer> SIPTimer;
};
