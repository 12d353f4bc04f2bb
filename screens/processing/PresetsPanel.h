// The channel presets panel: the presets that fit one channel, filed in
// groups; a touch recalls one within the scope chosen on the panel's
// bottom row, and the keys create, group, update, rename, annotate, lock
// and delete presets and reset the channel. The panel changes nothing
// itself: every change is a preset command, so that mirrored consoles and
// external control follow. One panel per workstation screen. GUI thread
// only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Grids.h"
#include "ui/kit/ListForms.h"

class tChannel;
class tKXButton32;
class tPreset;

class TPresetsForm : public TListForm {
public:
  static constexpr int kWidth = 693, kHeight = 372, kVorneRow = 30, kScopeRow = 34;
  static constexpr int kGroupRows = 11;

  TPresetsForm(ui::TComponent* Owner, int Screen);
  ~TPresetsForm() override;

  ui::TStringGrid* GroupsGrid = nullptr;
  tKXButton32 *NewButton = nullptr, *NewGroupButton = nullptr, *UpdateButton = nullptr, *EditButton = nullptr,
              *DeleteButton = nullptr, *MessageLabel = nullptr, *DefaultButton = nullptr,
              *RecallScopeLabelButton = nullptr;
  tKXButton32 *InputRouteScopeButton = nullptr, *InputGainScopeButton = nullptr, *InputScopeButton = nullptr,
              *EQScopeButton = nullptr, *DynamicsScopeButton = nullptr, *AuxScopeButton = nullptr,
              *GroupScopeButton = nullptr, *AllScopeButton = nullptr;
  tKXButton32 *VorneScopeLabel = nullptr, *VornePreampScopeButton = nullptr, *VorneEQScopeButton = nullptr,
              *VorneCompScopeButton = nullptr, *VorneGateScopeButton = nullptr;

  uint8_t ModuleID = 0;
  int32_t RecallCommand = 200;
  tChannel* Channel = nullptr;
  bool CopyToFolded = false;
  bool SingleOnly = false;
  std::string CurrentGroupName;
  std::string TypeTitle;
  std::vector<std::string> GroupsList;
  // The open update confirmation, if any.
  void* UpdateConfirmForm = nullptr;

  void SetChannelType(uint8_t aTypeID, uint8_t aModuleID);
  void SetChannel(tChannel* aChannel, bool aCopyToFolded);

  void FillGrid() override;
  void FillRow(int Row) override;
  void SetCellFont(gfx::TFont& Font, int Col, int Row) override;
  void SetAction(int NewAction) override;
  void SelectRow(int Col, int Row) override;
  void SetSelectList(int Index1, int Index2, bool ToNetwork, bool Include) override;
  void EditorExit(int Col, int Row) override;
  void DeleteSelection() override;

  // The module types of the lit scope keys (and the panel's own module).
  void SetPresetScope();
  // A group chosen by its key: the list shows its presets.
  void GroupTouched(int Row);
  void UpdateConfirm(bool Confirmed, int Row);
  // The preset of a grid row, none outside the list.
  tPreset* RowPreset(int Row) const;
  bool AuxMixPanel() const;
  // The scope keys with the module types each adds.
  std::vector<std::pair<tKXButton32*, std::vector<int>>> ScopeKeys() const;

  void NewButtonChange(bool NewGroup);
  void DefaultButtonChange();
  void AllScopeButtonChange();

private:
  void SetGroup();
  void RunCommand(uint16_t Sub, int32_t Index, int32_t Value);
  void RunTextCommand(uint16_t Sub, int32_t Index, const std::string& Text);
  int32_t NewChannelValue() const;
  std::unique_ptr<tKXList> shown_;
};

// The panel of each workstation screen, while open.
extern std::array<TPresetsForm*, 8> PresetsForms;
// Opens the presets panel of a channel for a module (0 the whole channel,
// 2 aux sends, 4 EQ, 5 dynamics, 15 graphic EQ, 26 to 30 a Pellark module,
// 31 FennikRack) on a screen, or closes the screen's panel when one is
// open. Gives the panel opened, or none.
TPresetsForm* DisplayPresetsForm(ui::TComponent* Owner, int Screen, tChannel* Channel, uint8_t ModuleID,
                                 bool CopyToFolded, int Bottom);
// Every open panel that shows the channel (any channel: null) refills.
void RefreshPresetsPanels(const tChannel* Channel = nullptr);
// The strips' presets key opens the panel (program start).
void InstallPresetsPanel();
