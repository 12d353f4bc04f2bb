#include "screens/monitoring/Talkback.h"

#include <utility>

#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/TalkbackForm.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/TouchForms.h"

namespace {

TTalkbackForm* TheTalkbackPanel = nullptr;

void FreeTalkbackPanel() {
  if (TTalkbackForm* p = std::exchange(TheTalkbackPanel, nullptr)) {
    p->OnFreed = nullptr;
    delete p;
  }
  RefreshMenuRequired = true;
}

// The console is built: its panel, hidden until asked for, on the talkback
// channel "a".
void CreateTalkbackPanel() {
  FreeTalkbackPanel();
  ui::TCustomForm* main = ScreenForms[0];
  if (!main || !TheConsole) return;
  auto* panel = new TTalkbackForm(main);
  if (!panel->Valid()) {
    delete panel;
    return;
  }
  TheTalkbackPanel = panel;
  // A freed channel takes the panel with it; it is not ours to free then.
  panel->OnFreed = [panel] {
    if (TheTalkbackPanel == panel) TheTalkbackPanel = nullptr;
  };
  panel->SetVisible(false);
  panel->SetChannel(TheConsole->FindChannelID(ChannelIDOf(cgTalkbackOutputs, 0)));
  panel->SetMeterStandard(CurrentMeterStandard);
}

void RegisterTalkbackCommands() {
  EnsureCommandList();
  CommandList->CreateItem(
      kTalkbackCommand, 0, "Talkback panel", mgViewing,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
        TalkbackPanelCommand(Index, v.Int, ToNetwork);
      },
      0, 1);
  // The menu's "Talkback" row is lit while the panel shows.
  TMasterForm::RegisterPanelState(kTalkbackCommand, [] { return TheTalkbackPanel && TheTalkbackPanel->Visible(); });
}

}  // namespace

void TalkbackPanelCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  TTalkbackForm* p = TheTalkbackPanel;
  const bool shown = p && p->Visible();
  int32_t v = Value < 0 ? (shown ? 0 : 1) : Value;
  if (v == 2) v = 0;
  const bool show = v != 0;
  if (!p || show == shown) return;
  if (show) {
    p->Show();
    if (ui::TWinControl* parent = p->Parent()) {
      p->SetParent(nullptr);
      p->SetParent(parent);
    }
  } else {
    p->FormHide();
  }
  RefreshMenuRequired = true;
  // Peers are given the state reached, so that a toggle cannot leave them
  // the other way round.
  if (ToNetwork) NetSendPanelCommand(kTalkbackCommand, 0, Index, show ? 1 : 0, false);
}

TTalkbackForm* TalkbackPanel() { return TheTalkbackPanel; }

void InstallTalkbackPanel() {
  RegisterTalkbackCommands();
  ScreenLayerHooks.CreateTalkbackPanel = CreateTalkbackPanel;
  ScreenLayerHooks.FreeTalkbackPanel = FreeTalkbackPanel;
}
