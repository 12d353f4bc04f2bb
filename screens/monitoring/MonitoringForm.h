// The monitoring panel's form: the control-room monitor as views of the
// control room module's controllers on channel 0x0800 (source and speaker
// select, toggles, volume, mute, dim and its level, mono, single, insert,
// delay), the current speaker set's calibration keys, the keys that open
// the speaker check, the floating controls and the control room's floating
// meter, and the editor of the toggle table. The sources, speaker sets and
// toggles it shows belong to the model (MonitorSources.h); the panel owns
// only their display. Made once per console build (Monitoring.h) and
// hidden or shown by its panel command. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/OpenPanels.h"
#include "screens/monitoring/ControlRoomControls.h"
#include "ui/kit/TouchForms.h"

class tController;
class tIndicator32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tRotary32;

class TMonitoringForm : public TTouchForm, public IMonitoringPanel {
public:
  static constexpr int kWidth = 720, kHeight = 404;
  // The panel's commands: 0 shows or hides it, 1 sets a toggle entry.
  static constexpr uint16_t kCommand = 1600, kPanelSub = 0, kToggleEntrySub = 1;
  // The control room's channel and module.
  static constexpr uint16_t kCRChannelID = 0x0800;
  static constexpr uint8_t kCRModule = 24;
  // The control room's parameters the panel shows.
  static constexpr uint8_t kSpeakerDelay = 66, kSpeakerLevel = 72, kSpeakerMute = 73, kMono = 74, kSpeakerA = 75,
                           kDimOn = 78, kDimLevel = 79, kSpeakerInsert = 80, kFirstSource = 81, kFirstToggle = 95,
                           kSourceSingle = 101;
  static constexpr int kSources = 12, kToggles = 5, kSpeakers = 3, kToggleEntries = 14;
  // The master section's switches (surface 0) of sources 1 to 10, of
  // toggles one to four and of speakers a to c, mute and dim; the volume
  // on its motor fader.
  static constexpr int kSourceSwitches[10] = {75, 76, 77, 78, 79, 80, 81, 82, 83, 84};
  static constexpr int kToggleSwitches[4] = {87, 88, 89, 90};
  static constexpr int kSpeakerSwitches[3] = {92, 93, 94};
  static constexpr int kMuteSwitch = 95, kDimSwitch = 100, kVolumeFader = 15;
  // The toggle editor's highlight of the entry edited, and the others.
  static constexpr uint32_t kCurrentEntryColour = 0x5BCBDB, kEntryColour = 0x464646;

  explicit TMonitoringForm(ui::TComponent* Owner);
  ~TMonitoringForm() override;

  // ---- Controls bound to the control room ----
  std::array<tKXButton32*, kSources> SourceButtons{};     // Source1Button..Source12Button
  std::array<tKXLabel32*, kSources> SourceReadouts{};     // Source1Readout..
  std::array<tKXButton32*, kToggles> ToggleButtons{};     // Toggle1Button..Toggle5Button
  std::array<tKXButton32*, kSpeakers> SpeakerButtons{};   // SpeakerAButton..SpeakerCButton
  std::array<tKXLabel32*, kSpeakers> SpeakerLabels{};     // SpeakerALabel..SpeakerCLabel
  tRotary32* SpeakerVolume = nullptr;
  tKXLabel32* SpeakerVolumeReadout = nullptr;
  tKXButton32* SpeakerMuteButton = nullptr;
  tKXButton32* CRMonoButton = nullptr;  // "mono"
  tKXButton32* SpeakerDimButton = nullptr;
  tRotary32* SpeakerDimGain = nullptr;
  tKXLabel32* SpeakerDimLevelReadout = nullptr;
  tKXButton32* SpeakerInsertButton = nullptr;
  tKXButton32* SpeakerDelayButton = nullptr;  // "delay"
  tKXButton32* SourceSingleButton = nullptr;  // "single"

  // ---- Other controls ----
  tKXButton32* Cal1Button = nullptr;  // help context 1
  tKXButton32* Cal2Button = nullptr;  // help context 2
  tKXButton32* SpeakerCheckButton = nullptr;
  tKXButton32* FloatingMonitoringLabelsButton = nullptr;
  tKXButton32* FloatingMonitoringMetersButton = nullptr;
  // The toggle editor: the toggle edited, its entries (index = entry:
  // 0 insert, 1..12 sources, 13 delay) and the actions 0 to 4.
  std::array<tKXBevel32*, kToggles> ToggleSelectBevels{};
  std::array<tKXBevel32*, kToggleEntries> EntryBevels{};
  std::array<tKXButton32*, 5> ActionButtons{};

  // ---- State ----
  int CurrentToggleButton = 0;
  int CurrentSourceToggle = 0;

  // The controllers the controls are bound to follow on the panel; the
  // surface's switches and fader carry them.
  void BindControls();
  void UnbindControls();
  void AssignSurface();
  void ReleaseSurface();
  // The panel goes for good with its console: the panels it opened close,
  // the surface lets go of its controls and the controls of their
  // controllers.
  void ClosePanel();

  // ---- Displays ----
  void DisplayToggles();
  void DisplaySourceReadouts();
  void DisplaySpeakerLabels();
  void DisplayCalibrationButtons();
  void ShowSpeakerCheck(bool On);

  // ---- Changes ----
  // A bound control moved by the operator (here, on the surface or on the
  // floating controls).
  void AudioControllerChange(tIndicator32* Control);
  void CalButtonChange(tKXButton32* Sender);
  // A volume or dim level readout shows its controller's text.
  void ReadoutValueChange(tKXLabel32* Readout);
  void SourceReadoutTouch(int nSource);
  void SpeakerLabelTouch(int nSpeaker);
  void ToggleSelectTouch(int nToggle);
  void EntryTouch(int nEntry);
  void ActionButtonTouch(int Action);
  void SpeakerCheckButtonChange();
  void FloatingControlsButtonChange();
  void FloatingMetersButtonChange();
  void DimLevelTouch();
  // Hiding the panel lets go of the touch-turn encoder when it turns the
  // dim level.
  void HidePanel();

  // ---- IMonitoringPanel ----
  void RefreshLEDs() override;

private:
  TOpenPanelEntry<IMonitoringPanel> entry_{this};
  bool bound_ = false;
  bool closed_ = false;
};

// The panel's rules for a bound control of the control room moved by the
// operator (speaker keys only for assigned sets, single-source mode), with
// the panel's own display after it when there is one.
void ApplyMonitoringControlChange(tIndicator32* Control, TMonitoringForm* Panel);
// The text of a source button's readout: its sources' names in list
// order, an unnamed one as its width in brackets, joined by ", " and cut
// to 31 characters; empty for a button without sources.
std::string SourceButtonText(int nSource);
// A speaker button's set name, an unnamed set's width in brackets, or
// empty.
std::string SpeakerButtonText(int nSpeaker);
