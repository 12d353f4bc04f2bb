// The "Aux Nodes" panel: the sends of one input or group channel to every
// aux, or the sends of every input or group to one aux, with the range of
// auxes or channels shown, a touch-turn selection of nodes with its "single"
// and "clear" keys, and typed gain for every selected node. Command 2105/0
// opens, closes and brings it to the front; the mode, range, remembered
// channels and selection outlive the panel for the program's run (none of
// it is stored). GUI thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/kit/TouchForms.h"

class tChannel;
class tKXButton32;
class tKXLabel32;

namespace auxnodescmd {
constexpr uint16_t kGroup = 2105;
constexpr uint16_t kPanel = 0;
}  // namespace auxnodescmd

enum class TSendDisplayMode { DisplayPerChannel, DisplayPerAux };
enum class TRangeDisplayMode { Display128, Display256, DisplayGroups };

// The panel's size and range switches for a mode, range and console.
struct tAuxNodesLayout {
  static constexpr int kNoRowsHeight = 98, kRowHeight = 58, kNodesPerRow = 12;
  TRangeDisplayMode Range = TRangeDisplayMode::Display128;  // after a disabled range falls back
  bool Range256Enabled = false, GroupsEnabled = false;
  int DisplayAuxCount = 0, Rows = 1, Height = kNoRowsHeight + kRowHeight;
  static tAuxNodesLayout For(TSendDisplayMode Mode, TRangeDisplayMode Range, int nAuxes, int nInputs, int nGroups);
};

// Typed gain: "off" (any case) is -150 dB, a number is limited to -150..10
// dB; anything else is no value.
std::optional<double> ParseAuxNodeGain(const std::string& Text);

class TAuxNodesForm : public TTouchForm {
public:
  static constexpr int kWidth = 1024, kTopMost = 33;
  explicit TAuxNodesForm(ui::TComponent* Owner);
  ~TAuxNodesForm() override;
  void FormCreate() override;

  bool OpenedManually = false;
  int DisplayAuxCount = 0;
  tChannel* Channel = nullptr;  // the channel or aux the panel shows

  tKXLabel32* SelectChannelPromptLabel = nullptr;
  tKXButton32* AssignSingleButton = nullptr;
  tKXButton32* AssignClearButton = nullptr;
  tKXButton32* Display128AuxButton = nullptr;
  tKXButton32* Display256AuxButton = nullptr;
  tKXButton32* DisplayGroupsAuxButton = nullptr;
  tKXButton32* DisplayInputButton = nullptr;
  tKXButton32* DisplayAuxBussButton = nullptr;
  tKXButton32* FollowSelection = nullptr;

  void SetChannel(tChannel* aChannel);
  void SetDisplayMode(TSendDisplayMode NewMode);
  void SetRangeMode(TRangeDisplayMode NewRange);
  void ConfigureForMode();
  void RestoreLastChannel();
  void ClearNodeAssignments();
  void CheckAssignClear();
  // Called by the main form's repeat timer: "clear" blinks while nodes are
  // selected.
  void Flash(bool Toggle);

private:
  void ShowDisplayModeButtons();
  void ShowRangeButtons();
};

extern TAuxNodesForm* AuxNodesPanel;
// Program-wide panel state, kept while the panel is closed.
extern TSendDisplayMode AuxNodesDisplayMode;
extern TRangeDisplayMode AuxNodesRange;
extern std::bitset<256> AuxNodesSelection;
extern bool AuxNodesFollowSelection, AuxNodesSingle;
// Forgets the program-wide state (a new console run, or a test).
void ResetAuxNodesState();

// 2105/0: -1 toggles, 0 closes (a close naming a channel leaves a panel
// opened by hand), 1 opens (at Index's channel when it names one), 2 closes
// the panel on top or brings it to the front.
void AuxNodesPanelCommand(int32_t Index, int32_t Value, bool ToNetwork);
// Registers 2105/0 and lets the work surface's assigned channel reach the
// panel (set where the program starts).
void RegisterAuxNodesCommands();
// The channel assigned on the work surface: an input, aux or group (a multi
// by its member on top) goes to the open panel.
void ShowAuxNodesChannel(tChannel* aChannel);
