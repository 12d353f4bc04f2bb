// Commands 1780: the MIDI control panel and the cues' MIDI control
// numbers, the one way the panel, macros and peers change them.
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleTypes.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/panels/MIDIControlPanel.h"
#include "ui/kit/TouchForms.h"

namespace {

// The cue list views open today; the panel is the one that shows the
// numbers.
void RefreshMIDIControlViews() {
  if (IMIDIControlPanel* view = OpenPanels().Find<IMIDIControlPanel>()) view->RefreshValues();
}

void SetMIDIcontrolNumberCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  tSnapshotList& list = SnapshotList();
  if (Index < 0 || Index >= list.Count()) return;
  list.Cue(Index).MIDIcontrolNumber = uint16_t(Value);
  SetSessionChanged(true);
  SetSnapshotsChanged(true);
  // The panel's button list follows the row of the selected cue.
  if (IMIDIControlPanel* view = OpenPanels().Find<IMIDIControlPanel>()) view->RefreshCue(Index);
  if (ToNetwork && NetworkLayerHooks.SendCommand)
    NetworkLayerHooks.SendCommand(kMIDIControlCommand, SubID, Index, Value);
}

}  // namespace

void ShowMIDIcontrolPanel(int32_t, int32_t Value) {
  TMIDIcontrolForm*& f = MIDIcontrolForm;
  const tPanelRequest request = PanelRequest(Value, f);
  if (request == tPanelRequest::Front) {
    f->BringToFront();
  } else if (request == tPanelRequest::Close) {
    if (f) {
      // It goes on the next message: the views leave it out from now.
      TMIDIcontrolForm* closing = f;
      f = nullptr;
      OpenPanels().Closed<IMIDIControlPanel>(closing);
      closing->FormClose();
    }
  } else {
    if (!f) {
      f = new TMIDIcontrolForm(ScreenForms[0]);
      if (ScreenForms[0]) f->SetParent(ScreenForms[0]);
      f->SetVarPointer(&MIDIcontrolForm);
      f->Show();
    }
    f->BringToFront();
  }
  RefreshMIDIControlViews();
}

void RegisterMIDIControlCommands() {
  EnsureCommandList();
  auto panel = [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
    ShowMIDIcontrolPanel(Index, v.Int);
    if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
      NetworkLayerHooks.SendPanelCommand(kMIDIControlCommand, mcPanel, Index, v.Int, false);
  };
  auto number = [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
    SetMIDIcontrolNumberCommand(Sub, Index, v.Int, ToNetwork);
  };
  CommandList->CreateItem(kMIDIControlCommand, mcPanel, "Snapshot Control by MIDI", mgSnapshotScope, panel, 0, 1);
  CommandList->CreateItem(kMIDIControlCommand, mcChange, "Change Snapshot Control by MIDI", 0, number, 0, 0);
  CommandList->CreateItem(kMIDIControlCommand, mcClear, "Clear Snapshot Control by MIDI", 0, number, 0, 0);
}
