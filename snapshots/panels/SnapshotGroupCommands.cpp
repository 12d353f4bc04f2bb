// Commands 1860 (the groups) and 1884 (relative changes): the one way the
// panels, macros and peers change the groups.
#include <string>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleTypes.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/panels/SnapshotGroupPanels.h"

namespace {

// Views that show the groups follow every change; the session keeps them.
void GroupsChanged() {
  SetSessionChanged(true);
  SetSnapshotsChanged(true);
  // The pointer is null while the panel is closed. An open panel is refilled whole, so no handler
  // has to say which group changed.
  if (SnapshotGroupsForm) SnapshotGroupsForm->GetValues();
  RefreshCueModes();
}

// Does nothing while the hook is unset. It carries only an integer, so a rename goes out through
// SendCommandString instead.
void PassOn(uint16_t ID, uint16_t SubID, int32_t Index, int32_t Value) {
  if (NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(ID, SubID, Index, Value);
}

// The cases that change groups return early when a group they need is missing, so a refused
// command marks nothing as changed and is not passed on. A break leads to the shared PassOn at the
// end, while cases that send in their own way return. Index is a group number for merge but one
// less for rename and delete: Index 2 merges group 2 away, yet renames or deletes group 3.
void GroupsCommand(uint16_t SubID, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tSnapshotGroupsList& groups = SnapshotGroups();
  switch (SubID) {
    case sgPanel:
      SnapshotGroupsPanelCommand(Index, Value.Int);
      if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
        NetworkLayerHooks.SendPanelCommand(kSnapshotGroupsCommand, sgPanel, Index, Value.Int, false);
      return;
    case sgNew:
      if (groups.AddGroup("", Index) == 0) return;
      GroupsChanged();
      break;
    case sgRename:
      if (!groups.Group(Index + 1)) return;
      groups.SetGroupName(Index + 1, Value.Text);
      GroupsChanged();
      if (ToNetwork && NetworkLayerHooks.SendCommandString)
        NetworkLayerHooks.SendCommandString(kSnapshotGroupsCommand, sgRename, Index, Value.Text);
      return;
    case sgMerge:
      if (!groups.Group(Index) || !groups.Group(Value.Int) || Index == Value.Int) return;
      // The cue list is dealt with first, while both numbers still name the groups the command
      // meant. After DeleteGroup, Index no longer names the merged group.
      SnapshotList().MergeGroups(Index, Value.Int);
      groups.DeleteGroup(Index);
      GroupsChanged();
      break;
    case sgDelete:
      if (!groups.Group(Index + 1)) return;
      SnapshotList().RemoveGroup(Index + 1);
      groups.DeleteGroup(Index + 1);
      GroupsChanged();
      break;
    default:
      return;
  }
  if (ToNetwork) PassOn(kSnapshotGroupsCommand, SubID, Index, Value.Int);
}

void RelativeCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  tSnapshotGroupsList& groups = SnapshotGroups();
  switch (SubID) {
    case rcPanel:
      RelativeChangesPanelCommand(Index, Value);
      if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
        NetworkLayerHooks.SendPanelCommand(kRelativeChangesCommand, rcPanel, Index, Value, false);
      return;
    case rcModules: {
      // Index packs the group in its high 16 bits and the section in its low 16: 0x00030002 is
      // section 2 of group 3. The shift is unsigned so that a set top bit is not extended as a
      // sign.
      const int group = int(uint32_t(Index) >> 16), section = Index & 0xFFFF;
      if (!groups.Group(group) || section < 1 || section > 4) return;
      groups.SetGroupRelativeChanges(group, section, uint32_t(Value));
      SetSessionChanged(true);
      SetSnapshotsChanged(true);
      // Refreshes the panel only for a command with the send flag clear, as those from peers are,
      // and only if it shows this group. The copy below refreshes it either way.
      if (RelativeChangesForm && RelativeChangesForm->SnapshotGroupNumber == group && !ToNetwork)
        RelativeChangesForm->GetValues();
      RefreshCueModes();
      break;
    }
    case rcCopy: {
      tSnapshotGroupRec* target = groups.Group(Index);
      const tSnapshotGroupRec* source = groups.Group(Value);
      if (!target || !source) return;
      // Replaces the scope of all sections at once. Peers receive just the two group numbers and
      // copy from their own source group, so the result there depends on their groups matching.
      target->RelativeChanges = source->RelativeChanges;
      SetSessionChanged(true);
      SetSnapshotsChanged(true);
      if (RelativeChangesForm && RelativeChangesForm->SnapshotGroupNumber == Index) RelativeChangesForm->GetValues();
      RefreshCueModes();
      break;
    }
    default:
      return;
  }
  if (ToNetwork) PassOn(kRelativeChangesCommand, SubID, Index, Value);
}

// The cue group views as the options see them.
class tCueGroupViews : public ICueGroupViews {
public:
  void GroupOptionsChanged() override {
    if (SnapshotGroupsForm) SnapshotGroupsForm->GetValues();
    RefreshCueModes();
  }
  void DisplayCueModes(bool On) override { SetDisplayCueModes(On); }
};

}  // namespace

void InstallSnapshotGroupPanels() {
  EnsureCommandList();
  // Chosen once, at registration, so TheatreMode must have its value before this runs.
  const uint16_t panelGroup = TheatreMode ? mgSnapshotScope : mgLayout;
  auto groups = [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
    GroupsCommand(Sub, Index, v, ToNetwork);
  };
  auto relative = [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
    RelativeCommand(Sub, Index, v.Int, ToNetwork);
  };
  CommandList->CreateItem(kSnapshotGroupsCommand, sgPanel, "Snapshot Groups list", panelGroup, groups, 0, 1);
  CommandList->CreateHiddenItem(kSnapshotGroupsCommand, sgNew, "New Snapshot Group", 0, groups, 0, 255);
  CommandList->CreateStringItem(kSnapshotGroupsCommand, sgRename, "Rename Snapshot Group", 0, groups);
  CommandList->CreateHiddenItem(kSnapshotGroupsCommand, sgMerge, "Merge Snapshot Groups", 0, groups, 0, 255);
  CommandList->CreateHiddenItem(kSnapshotGroupsCommand, sgDelete, "Delete Snapshot Group", 0, groups, 0, 254);
  CommandList->CreateItem(kRelativeChangesCommand, rcPanel, "Maintain Relative Changes", mgSnapshotScope, relative, 0,
                          1);
  CommandList->CreateHiddenItem(kRelativeChangesCommand, rcModules, "Relative Changes Modules", 0, relative, 0, 0);
  CommandList->CreateHiddenItem(kRelativeChangesCommand, rcCopy, "Copy Relative Changes Scope", 0, relative, 0, 255);
  // Registered by address and not withdrawn here, so it is static and outlives this function.
  static tCueGroupViews views;
  OpenPanels().Opened<ICueGroupViews>(&views);
  // The option is read when the hook runs, not when it is installed.
  SnapshotLayerHooks.StartCueModes = [] {
    if (IniSettings.DisplayCueModes) SetDisplayCueModes(true);
  };
}
