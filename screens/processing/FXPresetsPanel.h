// The FX presets panel: the library of effects, filed in groups. Opened
// from the effects rack's "NEW" key it shows no channel and a touched
// preset makes a new FX channel running it; opened from an FX channel's
// panel it shows that channel, and a touched preset replaces its effect
// (the same preset touched again removes it, asking first while a channel
// still uses it). Presets whose effect cannot load now are grey; the grid
// follows the engine's resources every 500 ms. GUI thread only.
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
class tConfirmForm;
class tController;
class tKXButton32;
class tPreset;
class TChannelForm;
namespace sys {
class TTimer;
}

class TFXPresetsForm : public TListForm {
public:
  static constexpr int kWidth = 537, kHeight = 338;
  static constexpr int kGroupRows = 11;

  TFXPresetsForm(ui::TComponent* Owner, int Screen);
  ~TFXPresetsForm() override;

  ui::TStringGrid* GroupsGrid = nullptr;
  tKXButton32 *MessageLabel = nullptr, *StayOpenButton = nullptr;
  // The library keys: a new preset of the FX channel, a new group, a
  // preset updated from the FX channel, names, notes and locks edited, and
  // presets deleted.
  tKXButton32 *NewButton = nullptr, *NewGroupButton = nullptr, *UpdateButton = nullptr, *EditButton = nullptr,
              *DeleteButton = nullptr;

  TChannelForm* OwnerChannelForm = nullptr;
  tChannel* FXChannel = nullptr;
  // The send the panel was opened for: module 14 (the output) or 8 (an
  // insert, the band 0 or 1).
  uint8_t SendModule = 0, SendBand = 0;
  // The controllers that route channels into the effect's inputs 1 and 2.
  std::array<tController*, 2> SendRouteController{};
  // Every route change carries the single-signal mark (a buss, or a stereo
  // aux or group edited as one).
  bool ForceMono = false;
  tKXButton32* CallingButton = nullptr;
  std::string CurrentGroupName;
  std::vector<std::string> GroupsList;
  std::bitset<256> LastFXResourcesOK;
  tConfirmForm* ClearingConfirmForm = nullptr;
  bool ClearingConfirmed = false;

  // The FX channel shown (none: a new effect), or the channel whose send
  // the panel serves (with OwnerChannelForm), showing the effect it feeds.
  void SetChannel(tChannel* aChannel);
  // The route of the owner's send into an effect (0 none).
  int32_t FindSendRoute(tController* aRouteController) const;
  // The sends that feed the FX channel's two inputs.
  void FindSendRouteControllers();
  // Whether an effect of the FX type can load now in place of the shown
  // one.
  bool GetFXResourceAvailable(uint16_t aResourceID) const;
  // Loads the preset: a new FX channel, its effect replaced, or (the
  // current preset again) the effect removed.
  void RecallPreset(tPreset* aPreset);
  // The grid follows the engine's resources.
  void RefreshTimerEvent();
  // The grid row of a preset (0 when not shown) and the preset of a row.
  int RowOf(const tPreset* aPreset) const;
  tPreset* RowPreset(int Row) const;

  void FillGrid() override;
  void FillRow(int Row) override;
  void SetCellFont(gfx::TFont& Font, int Col, int Row) override;
  void SetAction(int NewAction) override;
  void SelectRow(int Col, int Row) override;
  void EditorExit(int Col, int Row) override;
  void DeleteSelection() override;
  void NewButtonChange(bool NewGroup);
  void UpdateConfirm(bool Confirmed, tPreset* aPreset);
  void FormClose();
  // A group chosen by its key: the list shows its presets; while names
  // are edited (edit name) a user group's name opens for editing. A
  // group being renamed takes its new name when another is chosen.
  void GroupTouched(int Row);
  // The groups grid's editor on a group row (limited to the groups); the
  // factory's groups, the first eight, keep their names.
  void ActivateGroupsEditor(int aRow);
  // Enter renames the group (all its presets), Escape keeps its name;
  // either ends the action.
  void GroupsGridKeyPress(char& Key);
  // A group row may be chosen; while a name is edited not a factory one.
  void GroupsGridSelectCell(int Row, bool& CanSelect);
  static constexpr int kFactoryGroups = 8;
  // Whether the preset's removal may go on now: asks first while a
  // channel takes its signal from the effect.
  bool ConfirmClearingPreset(tPreset* aPreset);

private:
  void SetGroup();
  void ClearingConfirm(bool Confirmed, tPreset* aPreset);
  void RunCommand(uint16_t Sub, int32_t Index, int32_t Value);
  void RunTextCommand(uint16_t Sub, int32_t Index, const std::string& Text);
  // The keys that need an FX channel.
  void EnableChannelKeys();
  // The groups editor's changed name goes to the group (438/207 with the
  // group's first listed preset); then the editor closes.
  void CommitGroupName();
  void CloseGroupsEditor();
  std::string editedGroup_;
  tConfirmForm* updateConfirm_ = nullptr;
  std::unique_ptr<tKXList> shown_;
  std::unique_ptr<sys::TTimer> refresh_;
  bool closed_ = false;
};

// The panel of each workstation screen, while open (the rack uses 0).
extern std::array<TFXPresetsForm*, 8> FXPresetsForms;
// Opens the panel of the screen for a channel (none: a new effect), or
// closes the one open.
TFXPresetsForm* ToggleFXPresetsForm(ui::TComponent* Owner, int Screen, tChannel* aChannel);
// From a strip panel's send: on the panel's screen, beside it.
TFXPresetsForm* ToggleFXPresetsForm(TChannelForm& Form, uint8_t Module, uint8_t Band, tKXButton32* CallingButton);
// The screen's open panel moves beside the form and serves its channel,
// the calling key lit (nil: none); nothing when none is open.
TFXPresetsForm* ShowFXPresetsForm(int Screen, tKXButton32* CallingButton, TChannelForm& Form);
// The strips' FX presets key reaches the panel (program start).
void InstallFXPresetsPanel();
void CloseFXPresetsForm(int Screen);
// The engine's FX availability: SHARC 0's resource types, then SHARC 1's
// from 128.
std::bitset<256> EngineFXAvailability();
