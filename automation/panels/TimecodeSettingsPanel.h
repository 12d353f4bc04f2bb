// The Timecode & Transport panel and its command group 1300, the one way
// the panel, macros and mirrored consoles change the timecode settings
// (automation/TimecodeSettings.h). Each command changes the settings, sends
// what changed to the timecode section, refreshes the panel, marks the
// session changed where the setting is stored, and passes itself on to the
// mirrored consoles when asked; peers execute it with the send flag clear.
// Bit-valued commands take the bit as the index and 1 on, 0 off or a
// negative value to toggle; bits above 7 are ignored. One panel at most.
// GUI thread only.
#pragma once

#include <cstdint>

#include "ui/kit/TouchForms.h"

class tKXButton32;
class tKXLabel32;

enum : uint16_t { kTimecodeSettingsCommand = 1300 };
enum : uint16_t {
  tssPanel = 0,
  tssMachineControl = 1,
  tssSource = 2,
  tssFrameRate = 3,
  tssTimecodeOutputs = 4,
  tssOffline = 5,
  tssOfflineLinks = 6,
  tssAllOffline = 7,
};

class TTimecodeTransportForm : public TTouchForm {
public:
  static constexpr int kWidth = 600, kHeight = 336;
  explicit TTimecodeTransportForm(ui::TComponent* Owner);

  // Every button shows the settings as they stand.
  void GetValues() override;
  // "received" and "mismatch" show the rate the section reports.
  void UpdateReceivedFrameRate();

  // ---- frame rate
  tKXButton32* Rate24Button = nullptr;
  tKXButton32* Rate25Button = nullptr;
  tKXButton32* Rate2997Button = nullptr;
  tKXButton32* Rate30Button = nullptr;
  tKXButton32* DropFrameButton = nullptr;
  tKXLabel32* ReceivedLabel = nullptr;
  tKXLabel32* MismatchLabel = nullptr;
  // ---- timecode source, by source number 1 to 5
  tKXButton32* SourceButtons[5] = {};
  // ---- outputs
  tKXButton32* SendSMPTEButton = nullptr;
  tKXButton32* SendMIDIButton = nullptr;
  tKXButton32* ControlMIDIButton = nullptr;
  tKXButton32* ControlNinePinButton = nullptr;
  tKXButton32* ControlMirroredButton = nullptr;
  // ---- off-line machines and their links to "ALL", by source 2 to 5
  tKXButton32* OfflineButtons[4] = {};
  tKXButton32* LinkButtons[4] = {};
  tKXButton32* AllOfflineButton = nullptr;

private:
  void FrameRateButtonChange(tKXButton32* Sender);
  void DropFrameButtonChange();
  // Runs a settings command once the operator lock allows it; a refused
  // touch shows the settings unchanged.
  void Setting(tKXButton32* Sender, uint16_t SubID, int32_t Index, int32_t Value);
  void Run(uint16_t SubID, int32_t Index, int32_t Value);
  // The 9-pin machines are not on this console (types 16, 18 and 25, or
  // the fader pod of a redundant engine).
  bool NinePinAbsent() const;
};

// The panel while it is open.
extern TTimecodeTransportForm* TimecodeTransportForm;

// Registers group 1300 and offers the settings to the console
// (ITimecodeSettings of the open-panel registry). At the program's start.
void InstallTimecodeSettings();
// The section's outputs and source, then 1300/3 with the stored frame-rate
// choice (without echo): after a session load and a surface reset.
void SendTimecodeSettings();
