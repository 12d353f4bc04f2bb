/*
 * Runs the one monitoring panel from outside its form: ThePanel holds it from
 * CreateMonitoringPanel to CloseMonitoringPanel. Two commands reach it, one to show or hide the
 * panel and one to write an entry of the toggle table, and both pass on to the network when asked.
 * The remaining functions hand display refreshes from other panels to the form.
 * InstallMonitoringPanel has to run before a console is built, since the build and close calls
 * arrive through the hooks it sets.
 */
#include "screens/monitoring/Monitoring.h"

#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleRec.h"
#include "core/modules/MonitorSources.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/MonitoringForm.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr uint16_t kMonitoringCommands = TMonitoringForm::kCommand;
constexpr uint16_t subMonitoringPanel = TMonitoringForm::kPanelSub, subMonitoringToggle = TMonitoringForm::kToggleEntrySub;
constexpr uint16_t kFloatingControlsCommand = 1609;
// ExtraOptions bit 1: the floating monitoring controls were left open.
constexpr uint8_t kFloatingControlsOpenBit = 0x02;

// Shared by the commands, the hooks and the outward calls. It is null while no console is built,
// so a use either tests it first or passes the null on.
TMonitoringForm* ThePanel = nullptr;

void ShowPanel(TMonitoringForm& Panel) {
  Panel.Show();
  Panel.BringToFront();
}

// A negative Value flips the panel between shown and hidden. 0 hides it, 1 shows it and brings it
// to the front, and 2 hides it only when it is already on top, so a covered panel comes forward
// first. The network gets Value as it came in, not the resolved state.
void MonitoringPanelCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  if (TMonitoringForm* p = ThePanel) {
    const bool shown = p->Visible();
    const int32_t v = Value < 0 ? (shown ? 0 : 1) : Value;
    if (v == 0) {
      p->HidePanel();
    } else if (v == 1) {
      ShowPanel(*p);
    } else if (v == 2) {
      if (shown && p->IsOnTop())
        p->HidePanel();
      else
        ShowPanel(*p);
    }
  }
  if (ToNetwork) NetSendPanelCommand(kMonitoringCommands, subMonitoringPanel, Index, Value, false);
  RefreshMenuRequired = true;
}

// Index carries the toggle in its high 16 bits and the entry in the low 16: 131075 is 2 * 65536 +
// 3, toggle 2 and entry 3, both counted from 0. Anything out of range is dropped before the table
// is written and is not sent on.
void MonitoringToggleCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  const int32_t toggle = Index >> 16, entry = Index & 0xFFFF;
  if (toggle < 0 || toggle >= kToggles || entry < 0 || entry >= kToggleEntries || Value < taNone || Value > taTogOff)
    return;
  MonitoringToggles[size_t(toggle)][size_t(entry)] = uint8_t(Value);
  // The editor shows one toggle at a time, so a change to another toggle needs no redraw.
  if (ThePanel && ThePanel->CurrentToggleButton == toggle) ThePanel->DisplayToggles();
  if (ToNetwork) NetSendCommand(kMonitoringCommands, subMonitoringToggle, Index, Value);
}

void RegisterMonitoringCommands() {
  EnsureCommandList();
  CommandList->CreateItem(
      kMonitoringCommands, subMonitoringPanel, "Monitoring panel", mgViewing,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
        MonitoringPanelCommand(Index, v.Int, ToNetwork);
      },
      0, 1);
  CommandList->CreateItem(
      kMonitoringCommands, subMonitoringToggle, "Monitoring Source Toggle", 0,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
        MonitoringToggleCommand(Index, v.Int, ToNetwork);
      },
      taNone, taTogOff, {"none", "on", "off", "tog-on", "tog-off"});
  // The Setup menu's "Monitoring" row is lit while the panel shows.
  TMasterForm::RegisterPanelState(kMonitoringCommands, [] { return ThePanel && ThePanel->Visible(); });
}

// The console is built: its panel, hidden until asked for.
void CreateMonitoringPanel() {
  if (ThePanel) ThePanel->ClosePanel();
  ui::TCustomForm* main = ScreenForms[0];
  if (!main) return;
  ThePanel = new TMonitoringForm(main);
  ThePanel->SetVarPointer(&ThePanel);
  // The form's constructor has already bound its controls and taken its surface keys, so those
  // work while the panel is still hidden.
  ThePanel->SetVisible(false);
  if ((ConsoleRec.ExtraOptions & kFloatingControlsOpenBit) && CommandList)
    CommandList->Execute(kFloatingControlsCommand, 0, 0, 1, false);
}

void CloseMonitoringPanel() {
  if (ThePanel) ThePanel->ClosePanel();
  ThePanel = nullptr;
}

}  // namespace

void InstallMonitoringPanel() {
  RegisterMonitoringCommands();
  ScreenLayerHooks.CreateMonitoringPanel = CreateMonitoringPanel;
  ScreenLayerHooks.CloseMonitoringPanel = CloseMonitoringPanel;
}

TTouchForm* MonitoringPanel() { return ThePanel; }

void DisplaySourceReadouts() {
  if (ThePanel) ThePanel->DisplaySourceReadouts();
}

void DisplaySpeakerLabels() {
  if (ThePanel) ThePanel->DisplaySpeakerLabels();
}

void DisplayCalibrationButtons() {
  if (ThePanel) ThePanel->DisplayCalibrationButtons();
}

void MonitoringAudioControllerChange(tIndicator32* Control) { ApplyMonitoringControlChange(Control, ThePanel); }

void SetSpeakerCheckButton(bool On) {
  if (ThePanel) ThePanel->ShowSpeakerCheck(On);
}
