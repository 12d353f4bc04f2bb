/*
 * Keeps one slot per solo buss for its open panel and turns the panel command into opening,
 * raising or closing that panel. A new panel files itself in its slot while FormCreate runs, and
 * the slot is emptied when the panel goes, so a filled slot is what tells an open panel from a
 * closed one. InstallOmniSoloPanel has to run before the command can be executed by number.
 */
#include "screens/monitoring/OmniSolo.h"

#include <array>

#include "console/commands/CommandManager.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/OmniSoloForm.h"
#include "ui/kit/TouchForms.h"

namespace {

std::array<TOmniSoloForm*, omnisolocmd::kSoloBusses> OmniSoloPanels{};

bool OmniSoloValidNumber(int SoloNumber) { return SoloNumber >= 0 && SoloNumber < omnisolocmd::kSoloBusses; }

}  // namespace

TOmniSoloForm* OmniSoloPanel(int SoloNumber) {
  return OmniSoloValidNumber(SoloNumber) ? OmniSoloPanels[size_t(SoloNumber)] : nullptr;
}

void RememberOmniSoloPanel(int SoloNumber, TOmniSoloForm* Form) {
  if (!OmniSoloValidNumber(SoloNumber) || !Form) return;
  OmniSoloPanels[size_t(SoloNumber)] = Form;
  // However the panel closes (its key, the command, the main form closing
  // every panel), its slot is free again.
  Form->SetVarPointer(&OmniSoloPanels[size_t(SoloNumber)]);
}

// Compares before clearing, so a panel that goes late can't empty a slot that already holds a
// newer one. A second call for the same panel does nothing.
void ForgetOmniSoloPanel(int SoloNumber, const TOmniSoloForm* Form) {
  if (OmniSoloValidNumber(SoloNumber) && OmniSoloPanels[size_t(SoloNumber)] == Form)
    OmniSoloPanels[size_t(SoloNumber)] = nullptr;
}

void ShowOmniSoloPanel(int32_t Index, int32_t Value, bool ToNetwork) {
  // An index from a macro or a peer names no panel outside the two busses.
  if (!OmniSoloValidNumber(Index)) return;
  TOmniSoloForm* open = OmniSoloPanels[size_t(Index)];
  // The toggle is settled here as 0 or 1, before the value goes to the network: the peers are told
  // the resulting state and can't drift apart by toggling from different ones.
  if (Value < 0) Value = open ? 0 : 1;
  if (Value == 0) {
    if (open) open->ClosePanel();
  } else if (Value == 1) {
    if (!open) {
      if (ui::TCustomForm* main = ScreenForms[0]) {
        auto* p = new TOmniSoloForm(main, Index);
        p->FormCreate();
        p->Show();
        p->BringToFront();
      }
    } else if (!open->IsOnTop()) {
      open->BringToFront();
    }
  }
  if (ToNetwork) NetSendPanelCommand(omnisolocmd::kGroup, omnisolocmd::kPanelSub, Index, Value, false);
  RefreshMenuRequired = true;
}

void InstallOmniSoloPanel() {
  EnsureCommandList();
  CommandList->CreateItem(omnisolocmd::kGroup, omnisolocmd::kPanelSub, "Omni Solo", mgViewing,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ShowOmniSoloPanel(Index, v.Int, ToNetwork);
                          },
                          0, 1);
}
