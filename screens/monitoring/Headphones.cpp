/*
 * Holds the one pointer to the open headphones panel and serves its open, close, toggle and raise
 * command. The form enters itself here from its FormCreate and is dropped when it closes or is
 * destroyed, so a null pointer stands for "closed", both for the command and for the menu's lit
 * row. GUI code reaches the panel through this pointer alone.
 */
#include "screens/monitoring/Headphones.h"

#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/HeadphonesForm.h"
#include "ui/kit/TouchForms.h"

namespace {

THeadphonesForm* TheHeadphonesPanel = nullptr;

}  // namespace

THeadphonesForm* HeadphonesPanel() { return TheHeadphonesPanel; }

void RememberHeadphonesPanel(THeadphonesForm* Form) {
  if (!Form) return;
  TheHeadphonesPanel = Form;
  // However the panel closes, the program no longer holds it.
  Form->SetVarPointer(&TheHeadphonesPanel);
}

void ForgetHeadphonesPanel(const THeadphonesForm* Form) {
  // The comparison keeps a form that goes late from wiping the entry of a newer one.
  if (TheHeadphonesPanel == Form) TheHeadphonesPanel = nullptr;
}

void HeadphonesPanelCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  THeadphonesForm* open = TheHeadphonesPanel;
  // A toggle becomes a plain 0 or 1 before it is sent below, so peers open or close as this
  // console did instead of flipping their own state.
  if (Value < 0) Value = open ? 0 : 1;
  if (Value == 0) {
    if (open) open->ClosePanel();
  } else if (Value == 1) {
    if (!open) {
      if (ui::TCustomForm* main = ScreenForms[0]) {
        auto* p = new THeadphonesForm(main);
        p->FormCreate();
        p->Show();
        p->BringToFront();
      }
    }
  } else if (Value == 2 && open) {
    if (open->IsOnTop())
      open->ClosePanel();
    else
      open->BringToFront();
  }
  if (ToNetwork) NetSendPanelCommand(headphonescmd::kGroup, headphonescmd::kPanelSub, Index, Value, false);
  RefreshMenuRequired = true;
}

void InstallHeadphonesPanel() {
  EnsureCommandList();
  CommandList->CreateItem(headphonescmd::kGroup, headphonescmd::kPanelSub, "Headphones panel", mgViewing,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            HeadphonesPanelCommand(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  // The Setup menu's "Headphones" row is lit while the panel shows.
  TMasterForm::RegisterPanelState(headphonescmd::kGroup, [] { return TheHeadphonesPanel != nullptr; });
}
