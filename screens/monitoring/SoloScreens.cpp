/*
 * Makes, frees and shows the pair of solo strips, and passes program-wide requests on to both.
 * InstallSoloScreens sets the hooks, through which the strips are made with a console and freed
 * again. ViewSolosCommand and the ISoloStrips entry reach the strips through two global pointers,
 * which are null while no strips stand. Calls that come before creation or after freeing therefore
 * find nothing to do.
 */
#include "screens/monitoring/SoloScreens.h"

#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ModelHooks.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/SoloChannelForm.h"
#include "ui/kit/TouchForms.h"

TSoloChannelForm* SoloChannelForm1 = nullptr;
TSoloChannelForm* SoloChannelForm2 = nullptr;

namespace {

// Holds no strip itself but reads the global pointers at each call, so the same object serves each
// new pair of strips.
class TSoloStripsEntry : public ISoloStrips {
public:
  void SwitchDelayWholeMilliseconds() override {
    for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2})
      if (f) f->SwitchDelayWholeMilliseconds();
  }
  void SetDualSoloButtons() override {
    for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2})
      if (f) f->SetDualSoloButton();
  }
  void SetFloatingMetersButtons() override {
    for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2})
      if (f) f->SetFloatingMetersButton();
  }
  void SetAssignButtons() override {
    for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2})
      if (f) f->SetAssignButtons();
  }
};
TSoloStripsEntry SoloStripsEntry;

// Strip 1 answers for both, which holds as long as they are shown and hidden together.
bool SoloStripsShown() { return SoloChannelForm1 && SoloChannelForm1->Visible(); }

}  // namespace

void ViewSolosCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  // A negative value becomes the opposite of the present state: -1 with the strips shown gives 0.
  int32_t v = Value < 0 ? (SoloStripsShown() ? 0 : 1) : Value;
  if (v == 2) v = 0;
  // Nothing to change means no menu refresh and no message to the peers either.
  if ((v != 0) == SoloStripsShown()) return;
  if (v == 1) {
    for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2})
      if (f) f->ShowStrip();
  } else {
    for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2})
      if (f) f->HideStrip();
  }
  RefreshMenuRequired = true;
  // The peer is told the state it is to take, not a toggle.
  if (ToNetwork) NetSendPanelCommand(kViewSolosCommand, 0, Index, v, false);
}

void RegisterViewSolosCommands() {
  EnsureCommandList();
  CommandList->CreateItem(
      kViewSolosCommand, 0, "View Solos", mgViewing,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
        ViewSolosCommand(Index, v.Int, ToNetwork);
      },
      0, 1);
  TMasterForm::RegisterPanelState(kViewSolosCommand, [] { return SoloStripsShown(); });
}

void CreateSoloStrips() {
  // Frees an earlier pair first, so a second call cannot leave two pairs standing.
  FreeSoloStrips();
  ui::TCustomForm* main = ScreenForms[0];
  if (!main || !TheConsole) return;
  // Solo 1 must be made first, because a strip takes its buss from the order of making.
  auto* solo1 = new TSoloChannelForm(main);
  auto* solo2 = new TSoloChannelForm(main);
  for (TSoloChannelForm* f : {solo1, solo2}) f->SetParent(main);
  solo1->SetChannel(TheConsole->FindChannelID(ChannelIDOf(cgSolo, 0)));
  solo2->SetChannel(TheConsole->FindChannelID(ChannelIDOf(cgSolo, 1)));
  // Registered last, when both strips are bound to their channels.
  OpenPanels().Opened<ISoloStrips>(&SoloStripsEntry);
}

void FreeSoloStrips() {
  // Unregistered before the deletes, so no request arrives through the entry while the strips go.
  // The deletes accept null, so this also runs when no strips were made.
  OpenPanels().Closed<ISoloStrips>(&SoloStripsEntry);
  delete SoloChannelForm2;
  delete SoloChannelForm1;
  SoloChannelForm1 = SoloChannelForm2 = nullptr;
}

void InstallSoloScreens() {
  RegisterViewSolosCommands();
  // The hook's flag is not passed on, as SetMetersVisible takes no argument.
  ModelScreenHooks.ShowSoloMeters = [](bool) {
    for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2})
      if (f) f->SetMetersVisible();
  };
  ScreenLayerHooks.CreateSoloStrips = CreateSoloStrips;
  ScreenLayerHooks.FreeSoloStrips = FreeSoloStrips;
}
