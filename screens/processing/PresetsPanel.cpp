/*
 * Shows the presets that suit one channel and turns the operator's touches into commands of group
 * 438; the library itself is not written to here. DisplayPresetsForm keeps at most one panel per
 * screen and sets it up first by channel type, then by channel. The keys set the current action,
 * and SelectRow decides by that action what a touched row means; with no action running, a touch
 * recalls the preset. Rows are places in the filtered list of the current group, so they are
 * turned into library positions before a command is sent.
 */
#include "screens/processing/PresetsPanel.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "console/ConfirmForms.h"
#include "console/SessionLoad.h"
#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ModuleSupport.h"
#include "platform/ui/Controls.h"
#include "screens/processing/PresetCommands.h"
#include "screens/processing/model/Presets.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripUndo.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Scrollers32.h"

// One slot per screen, 0 to 7; null means that no panel is open there. DisplayPresetsForm fills a
// slot, and both closing paths and the destructor empty it.
std::array<TPresetsForm*, 8> PresetsForms{};

namespace {

using namespace presetcmd;

constexpr int kGridLeft = 148, kGridTop = 31, kGridHeight = 298, kRowHeight = 28, kGroupsHeader = 16;
constexpr std::array<int, 4> kColWidths = {156, 32, 199, 28};
constexpr int kKeyLeft = 604, kKeyWidth = 77, kKeyHeight = 25;
constexpr int kScopeTop = 338, kScopeWidth = 38;
constexpr int kPanelOperationClass = 6;
// Belongs to the high word of a recall's channel value, so after the shift by 16 it is 0x40000000.
constexpr int32_t kOptionFlag = 0x4000;
constexpr gfx::TColor kPanelActiveColour = 10409961;
// The marker of "the first group that has presets".
const std::string kFirstGroup(1, '\0');

// A hidden key counts as off even when its value is 1. SetChannelType relies on this, as it may
// switch on keys that the channel type does not show.
bool Lit(const tKXButton32* b) { return b && b->Visible() && b->Value() != 0; }

}  // namespace

TPresetsForm::TPresetsForm(ui::TComponent* Owner, int Screen) : TListForm(Owner, nullptr, "PresetsForm") {
  nScreen = uint16_t(Screen);
  // The panel owns this list through shown_, and List is only the base form's view of it. It holds
  // references to presets that belong to the library.
  shown_ = std::make_unique<tKXRefList>(16, "PresetsForm List");
  List = shown_.get();
  ui::TForm::SetBounds((1024 - kWidth) / 2, 100, kWidth, kHeight);
  CloseButton->SetLeft(kWidth - CloseButton->Width() - 2);
  CloseButton->OnChange = [this](ui::TObject*) { FormClose(); };

  Grid->Options &= ~ui::goColSizing;
  Grid->SetColCount(int(kColWidths.size()));
  int width = 0;
  for (size_t c = 0; c < kColWidths.size(); ++c) {
    Grid->SetColWidths(int(c), kColWidths[c]);
    width += kColWidths[c];
  }
  Grid->SetDefaultRowHeight(kRowHeight);
  // The columns add up to 156 + 32 + 199 + 28 = 415, so with 2 more the grid runs from 148 to 565.
  // The scroller starts there and has to fit before the keys at 604.
  Grid->SetBounds(kGridLeft, kGridTop, width + 2, kGridHeight);
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  const char* heads[] = {"name", "chs", "notes", "lock"};
  for (int c = 0; c < 4; ++c) Grid->Cells(c, 0) = heads[c];
  SelectPanel->SetBounds(Grid->Left(), Grid->Top() + Grid->Height() - 30, Grid->Width(), 30);
  // The confirm key carries group and sub ID in one number, group in the high word.
  // DeleteSelection takes it apart again to build its commands.
  SelectConfirmButton->SetMessageHeader(uint32_t(kGroup) << 16 | kDelete);

  // The groups grid may have more rows than there are groups, so the last function marks the
  // current row only when it really names a group.
  GroupsGrid = NewGroupsGrid(
      "group", kGroupRows, kRowHeight, kGroupsHeader, {8, kGridTop, 8 + 100, kGridTop + kGridHeight},
      [this](int Row) { GroupTouched(Row); },
      [this](int Row) { return Row == GroupsGrid->Row() && Row <= int(GroupsList.size()); });

  NewButton = NewKey(this, "NewButton", " new", kKeyLeft, 44, kKeyWidth, kKeyHeight, true);
  NewGroupButton = NewKey(this, "NewGroupButton", "  new group", kKeyLeft, 84, kKeyWidth, kKeyHeight, true);
  UpdateButton = NewKey(this, "UpdateButton", "  update", kKeyLeft, 124, kKeyWidth, kKeyHeight, true);
  EditButton = NewKey(this, "EditButton", "  edit name", kKeyLeft, 164, kKeyWidth, kKeyHeight, true);
  DeleteButton = NewKey(this, "DeleteButton", " delete", kKeyLeft, 204, kKeyWidth, kKeyHeight, true);
  MessageLabel = NewKey(this, "MessageLabel", "touch preset_to recall", kKeyLeft, 305, kKeyWidth, 29, false);
  MessageLabel->SetEnabled(false);
  MessageLabel->SetDisabledColour(gfx::clBlack);
  DefaultButton = NewKey(this, "DefaultButton", "default", kKeyLeft, kScopeTop, kKeyWidth, kKeyHeight, true);
  RecallScopeLabelButton = NewKey(this, "RecallScopeLabelButton", "recall scope", 83, 341, 62, 19, false);
  RecallScopeLabelButton->SetEnabled(false);
  RecallScopeLabelButton->SetDisabledColour(gfx::clBlack);
  auto scope = [this](const char* Name, const char* Caption, int Left, int Top = kScopeTop) {
    return NewKey(this, Name, Caption, Left, Top, kScopeWidth, kKeyHeight, true);
  };
  InputRouteScopeButton = scope("InputRouteScopeButton", "input_route", 150);
  InputGainScopeButton = scope("InputGainScopeButton", "gain &_trim", 194);
  InputScopeButton = scope("InputScopeButton", "input_proc", 238);
  EQScopeButton = scope("EQScopeButton", "eq", 282);
  DynamicsScopeButton = scope("DynamicsScopeButton", "dyn", 326);
  AuxScopeButton = scope("AuxScopeButton", "aux", 370);
  GroupScopeButton = scope("GroupScopeButton", "group", 414);
  AllScopeButton = NewKey(this, "AllScopeButton", "ALL", 458, kScopeTop, kScopeWidth, kKeyHeight, false);
  VorneScopeLabel = NewKey(this, "VorneScopeLabel", "Pellark:", 187, 373, 48, 19, false);
  VorneScopeLabel->SetEnabled(false);
  VorneScopeLabel->SetDisabledColour(gfx::clBlack);
  VornePreampScopeButton = scope("VornePreampScopeButton", "pre_amp", 238, 369);
  VorneEQScopeButton = scope("VorneEQScopeButton", "eq", 282, 369);
  VorneCompScopeButton = scope("VorneCompScopeButton", "comp", 326, 369);
  VorneGateScopeButton = scope("VorneGateScopeButton", "gate", 370, 369);
  for (tKXButton32* b : {VorneScopeLabel, VornePreampScopeButton, VorneEQScopeButton, VorneCompScopeButton,
                         VorneGateScopeButton})
    b->SetVisible(false);

  // Each key first asks the operator lock.
  auto guarded = [this](tKXButton32* b, std::function<void()> Do) {
    // Do is copied into the handler because the parameter is gone once guarded returns. On a
    // refusal the key is set back to 0, since the touch has already changed its value.
    b->OnChange = [this, b, Do](ui::TObject*) {
      if (!CheckLiveSecurity(b, kPanelOperationClass, nScreen)) {
        b->SetValue(0);
        return;
      }
      Do();
    };
  };
  guarded(NewButton, [this] { NewButtonChange(false); });
  guarded(NewGroupButton, [this] { NewButtonChange(true); });
  guarded(UpdateButton, [this] {
    SetActiveRow(0);
    SetAction(UpdateButton->Value() ? kUpdate : 0);
  });
  guarded(EditButton, [this] {
    SetActiveRow(0);
    SetAction(kNotes);
  });
  guarded(DeleteButton, [this] { SetAction(DeleteButton->Value() ? kDelete : 0); });
  guarded(DefaultButton, [this] { DefaultButtonChange(); });
  // This key sends no command, it just lights the scope keys, and therefore does not go through
  // guarded. Releasing it puts it back to 0, so DefaultButtonChange sees it lit only while it is
  // held.
  AllScopeButton->OnTouch = [this](ui::TObject*) { AllScopeButtonChange(); };
  AllScopeButton->OnRelease = [this](ui::TObject*) { AllScopeButton->SetValue(0); };

  // Actions are numbered by the sub IDs of the preset commands, so these sets are indexed by the
  // same constants that SetAction receives.
  EditActions.set(kNew);
  EditActions.set(kNewGroup);
  EditActions.set(kNotes);
  SelectActions.set(kDelete);
  // The confirm key deletes the picked presets before the action ends.
  SelectConfirmButton->OnChange = [this](ui::TObject* s) {
    DeleteSelection();
    SelectConfirmButtonChange(s);
  };
  DefaultEditColumn = 0;
  // Name and notes can be edited from the start. Column 1, the channel count, is opened or closed
  // by NewButtonChange for each new preset.
  EditColumns.set(0);
  EditColumns.set(2);
  ActiveColour = kPanelActiveColour;
  fBrightColour = ScaleColour(Grid->Color(), 1.3);
}

TPresetsForm::~TPresetsForm() {
  // The slot may already be empty or hold a newer panel, so it is cleared only if it still points
  // to this one.
  for (TPresetsForm*& slot : PresetsForms)
    if (slot == this) slot = nullptr;
  // Members are destroyed before the base class destructor runs, so the base must not be left with
  // a pointer to the list that shown_ is about to free.
  List = nullptr;
}

// The same module opened on another channel type is an ordinary channel panel. The result depends
// on Channel, so it is false until SetChannel has run.
bool TPresetsForm::AuxMixPanel() const {
  return ModuleID == mtAuxSend && Channel && modsupport::TypeOf(Channel) == cgAuxOutputs;
}

// The one table that ties scope keys to module types, used both to build a recall scope and to
// light all keys. A new scope key has to be entered here to have any effect. With just the eq key
// lit, members 4 and 7 are set, which makes byte 0 of the scope command 16 + 128 = 144.
std::vector<std::pair<tKXButton32*, std::vector<int>>> TPresetsForm::ScopeKeys() const {
  return {{InputRouteScopeButton, {128}},   {InputGainScopeButton, {17}},   {InputScopeButton, {1, 9, 11}},
          {EQScopeButton, {4, 7}},          {DynamicsScopeButton, {5}},     {AuxScopeButton, {2, 6}},
          {GroupScopeButton, {3, 12, 13}},  {VornePreampScopeButton, {26}}, {VorneEQScopeButton, {27, 28}},
          {VorneCompScopeButton, {29}},     {VorneGateScopeButton, {30}}};
}

// Fits title, keys and height to the channel type, then lights the scope keys that match the
// module the panel was opened from. It works on the layout made by the constructor and must run
// before SetChannel, which builds the title from TypeTitle and needs ModuleID to recognise an aux
// mix.
void TPresetsForm::SetChannelType(uint8_t aTypeID, uint8_t aModuleID) {
  ModuleID = aModuleID;
  // Worked out from the arguments and not through AuxMixPanel, because Channel is not set yet when
  // a panel is first opened.
  const bool auxMix = aTypeID == cgAuxOutputs && aModuleID == mtAuxSend;
  switch (aTypeID) {
    case cgInputs1:
    case cgTalkbackInput: TypeTitle = "Input Channel Presets"; break;
    case cgFX: TypeTitle = "Effects Presets"; break;
    case cgMatrixInputs: TypeTitle = "Matrix Input Presets"; break;
    case cgGraphicEQs: TypeTitle = "Graphic EQ Presets"; break;
    case cgPivex1: TypeTitle = "Pivex Processor Presets"; break;
    case cgFennikRack: TypeTitle = "FennikRack Presets"; break;
    default: TypeTitle = auxMix ? "Aux Mix Presets" : "Output Channel Presets"; break;
  }
  // Types 1 to 7 and the matrix outputs get a second row of scope keys, and the panel grows by
  // that row. An aux mix is left out, as it has no scope keys at all.
  if (!auxMix && ((aTypeID >= 1 && aTypeID <= 7) || aTypeID == cgMatrixOutputs)) {
    for (tKXButton32* b : {VorneScopeLabel, VornePreampScopeButton, VorneEQScopeButton, VorneCompScopeButton,
                           VorneGateScopeButton})
      b->SetVisible(true);
    SetBounds(Left(), Top(), Width(), Height() + kVorneRow);
  }
  auto hide = [](std::initializer_list<tKXButton32*> keys) {
    for (tKXButton32* b : keys) b->SetVisible(false);
  };
  if (auxMix || aTypeID == cgGraphicEQs || aTypeID == cgFennikRack) {
    hide({RecallScopeLabelButton, InputRouteScopeButton, InputGainScopeButton, InputScopeButton, EQScopeButton,
          DynamicsScopeButton, AuxScopeButton, GroupScopeButton, AllScopeButton});
    SetBounds(Left(), Top(), Width(), Height() - kScopeRow);
    // The default key would fall below the shortened panel: it and the
    // message move up by the scope row.
    MessageLabel->SetTop(MessageLabel->Top() - kScopeRow);
    DefaultButton->SetTop(DefaultButton->Top() - kScopeRow);
    SelectPanel->SetTop(DeleteButton->Top() - SelectPanel->Height() - 4);
  } else if (aTypeID == cgAuxOutputs || aTypeID == cgMatrixOutputs) {
    hide({InputRouteScopeButton, InputGainScopeButton, AuxScopeButton});
    // The scope keys stand 44 apart. With the aux key at 370 hidden, the group key moves from 414
    // to 370 and ALL from 458 to 414, which closes the gap.
    AllScopeButton->SetLeft(414);
    GroupScopeButton->SetLeft(370);
    GroupScopeButton->SetCaption("fader");
  } else if (aTypeID == cgGroupOutputs) {
    hide({InputRouteScopeButton, InputGainScopeButton});
  } else if (aTypeID == cgFX) {
    hide({AllScopeButton});
    SetBounds(Left(), Top(), Width(), kScopeTop);
  } else if (aTypeID == cgMatrixInputs) {
    hide({InputGainScopeButton, InputScopeButton, EQScopeButton, DynamicsScopeButton, GroupScopeButton, AllScopeButton});
    // The sends key takes the place of the hidden eq key at 282.
    AuxScopeButton->SetLeft(EQScopeButton->Left());
    AuxScopeButton->SetCaption("sends");
  } else if (aTypeID == cgPivex1) {
    hide({InputRouteScopeButton, InputGainScopeButton, InputScopeButton, AuxScopeButton, GroupScopeButton,
          AllScopeButton});
  }
  // These are only the starting values, which the operator can change before a recall. Opened for
  // the whole channel (module 0), the panel leaves input routing, gain and input processing out,
  // so a recall touches them only after their keys have been pressed.
  std::vector<tKXButton32*> on;
  switch (aModuleID) {
    case 0:
      on = {EQScopeButton, DynamicsScopeButton, AuxScopeButton, GroupScopeButton};
      for (tKXButton32* b : {VornePreampScopeButton, VorneEQScopeButton, VorneCompScopeButton, VorneGateScopeButton})
        if (b->Visible()) on.push_back(b);
      break;
    case mtAuxSend: on = {AuxScopeButton}; break;
    case mtEQ: on = {EQScopeButton}; break;
    case mtDynamics: on = {DynamicsScopeButton}; break;
    case 26: on = {VornePreampScopeButton}; break;
    case 27:
    case 28: on = {VorneEQScopeButton}; break;
    case 29:
    case 30: on = {VorneCompScopeButton, VorneGateScopeButton}; break;
    default: break;
  }
  for (tKXButton32* b : on) b->SetValue(1);
}

void TPresetsForm::SetChannel(tChannel* aChannel, bool aCopyToFolded) {
  // An open editor is finished first, while the rows and Channel still belong to the old channel.
  // Later its text would be sent for whatever preset then stands in that row.
  if (Grid->EditorMode()) EditorExit(Grid->Col(), Grid->Row());
  Channel = aChannel;
  CopyToFolded = aCopyToFolded;
  if (!Channel) return;
  const uint8_t type = modsupport::TypeOf(Channel);
  // Restricts the list to presets of one channel where just one leg can take them. An aux output
  // with a StereoMode of 2, for example, shows only single channel presets unless the panel copies
  // to folded channels. NewChannelValue uses the same flag to ask for a mono preset.
  SingleOnly = ((type == cgAuxOutputs || type == cgGroupOutputs) && Channel->StereoMode() > 1 && !CopyToFolded) ||
               type == cgBussLegs || (type == cgMultis && !CopyToFolded);
  std::string title = TypeTitle;
  if (type != cgMatrixInputs) {
    const int n = Channel->DataRec.nLogicalChannel;
    // The number gets at least two digits: channel 7 reads "07", channel 12 stays "12".
    title += ":  " + ChannelShortName(type) + " " + (n < 10 ? "0" : "") + std::to_string(n);
    if (type != cgGraphicEQs) title += " - " + Channel->Title();
  }
  SetTitle(title);
  if (type == cgFennikRack) RecallCommand = 212;
  // The marker is a single NUL character and so differs from an empty group name. SetGroup
  // replaces it with the group of the first preset that suits the channel; a current preset found
  // in the library overrides it here.
  CurrentGroupName = kFirstGroup;
  // A current preset at position 0 counts as one too.
  if (const tPreset* p = Channel->DataRec.Preset; p && PresetsList && PresetsList->IndexOf(p) >= 0)
    CurrentGroupName = p->GroupName;
  FillGrid();
}

// Builds the list of groups and the rows of the current group in one pass over the library,
// keeping library order in both. Presets that do not suit the channel are skipped before their
// group is looked at, so a group without a usable preset does not appear.
void TPresetsForm::SetGroup() {
  shown_->Clear();
  GroupsList.clear();
  ActiveRow = 0;
  if (!PresetsList || !Channel) return;
  const uint8_t type = modsupport::TypeOf(Channel);
  const bool mix = AuxMixPanel();
  for (int32_t i = 0; i < PresetsList->Count(); ++i) {
    tPreset* p = PresetsList->Item(i);
    if (!p->ApplicableChannelType(type, mix) || (SingleOnly && p->ChannelCount != 1)) continue;
    const bool known = std::any_of(GroupsList.begin(), GroupsList.end(),
                                   [&](const std::string& g) { return LowerCase(g) == LowerCase(p->GroupName); });
    if (!known) GroupsList.push_back(p->GroupName);
    // This must come before the comparison below, so that the preset which settles the group is
    // itself listed.
    if (CurrentGroupName == kFirstGroup) CurrentGroupName = p->GroupName;
    if (p->GroupName == CurrentGroupName) {
      shown_->Add(p);
      // Row 0 is the header, so the count after adding is the row of the preset just added: the
      // first one gets row 1.
      if (p == Channel->DataRec.Preset) ActiveRow = shown_->Count();
    }
  }
  const int groups = int(GroupsList.size());
  // One row more than there are groups, for the header, and not fewer than kGroupRows. Rows left
  // over are blanked, which also wipes names from a longer list shown before.
  GroupsGrid->SetRowCount(std::max(groups + 1, kGroupRows));
  for (int r = 1; r < GroupsGrid->RowCount(); ++r)
    GroupsGrid->Cells(0, r) = r <= groups ? GroupsList[size_t(r - 1)] : std::string();
  // The marker survives the pass only when no preset suits the channel. It is replaced by an empty
  // name so that it cannot end up as the group of a new preset.
  if (CurrentGroupName == kFirstGroup) CurrentGroupName.clear();
  for (int r = 1; r <= groups; ++r)
    if (LowerCase(GroupsList[size_t(r - 1)]) == LowerCase(CurrentGroupName)) GroupsGrid->SetRow(r);
  GroupsGrid->Invalidate();
}

// SetGroup has to run first, since it refills the list behind List and finds the row of the
// channel's current preset. That row is marked last, once the grid has its rows.
void TPresetsForm::FillGrid() {
  SetGroup();
  TListForm::FillGrid();
  if (ActiveRow > 0) SetActiveRow(ActiveRow);
}

// Turns a grid row into its preset: row 1 is item 0. The header and rows past the end give null,
// which callers use to tell blank rows from presets.
tPreset* TPresetsForm::RowPreset(int Row) const {
  return Row >= 1 && Row <= shown_->Count() ? static_cast<tPreset*>(shown_->Items(Row - 1)) : nullptr;
}

void TPresetsForm::FillRow(int Row) {
  const tPreset* p = RowPreset(Row);
  if (!p) return;
  Grid->Cells(0, Row) = p->Name;
  Grid->Cells(1, Row) = std::to_string(p->ChannelCount);
  Grid->Cells(2, Row) = p->Notes;
  Grid->Cells(3, Row) = p->LockFlag == presetlock::Locked ? "L" : p->LockFlag == presetlock::Factory ? "F" : "";
}

void TPresetsForm::SetCellFont(gfx::TFont& Font, int Col, int Row) {
  TListForm::SetCellFont(Font, Col, Row);
  Font.Size = Col <= 1 ? 9 : 8;
  if (Col == 0) Font.Style = gfx::fsBold;
}

void TPresetsForm::SetAction(int NewAction) {
  // The edit key has no separate off command; asking for editing while it is already running ends
  // it.
  if (NewAction == kNotes && Action == kNotes) NewAction = 0;
  TListForm::SetAction(NewAction);
  switch (Action) {
    case 0:
      MessageLabel->SetCaption("touch preset_to recall");
      // Back in recall mode, the highlight returns to the preset the channel is using, provided
      // that it is in the group shown.
      if (Channel)
        for (int r = 1; r <= shown_->Count(); ++r)
          if (RowPreset(r) == Channel->DataRec.Preset) SetActiveRow(r);
      break;
    case kNew:
      // Reads the state of column 1, so NewButtonChange has to set that column before it starts
      // the action.
      MessageLabel->SetCaption(EditColumns.test(1) && !AuxMixPanel() ? "enter number_of channels" : "enter name_and notes");
      break;
    case kNewGroup: MessageLabel->SetCaption("enter new_group name"); break;
    case kUpdate: MessageLabel->SetCaption("touch preset_to update"); break;
    case kNotes: MessageLabel->SetCaption("touch group_or preset to edit"); break;
    case kDelete: MessageLabel->SetCaption("select presets_to delete"); break;
    default: break;
  }
  // The keys are set from Action and not from the touch, so at most one is lit, and an action that
  // ends by itself also puts out its key.
  NewButton->SetValue(Action == kNew);
  NewGroupButton->SetValue(Action == kNewGroup);
  UpdateButton->SetValue(Action == kUpdate);
  EditButton->SetValue(Action == kNotes);
  DeleteButton->SetValue(Action == kDelete);
}

void TPresetsForm::RunCommand(uint16_t Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kGroup, Sub, Index, Value, true);
}

void TPresetsForm::RunTextCommand(uint16_t Sub, int32_t Index, const std::string& Text) {
  if (CommandList) CommandList->Execute(kGroup, Sub, Index, tCommandValue::OfText(Text), true);
}

// Collects the module types of the lit scope keys into the shared PresetRecallScope. Graphic EQ
// and FennikRack channels have no key for their own module, so it is added from the channel type.
void TPresetsForm::SetPresetScope() {
  std::bitset<256> scope;
  if (Channel && modsupport::TypeOf(Channel) == cgGraphicEQs) scope.set(mtGraphicEQ);
  if (Channel && modsupport::TypeOf(Channel) == cgFennikRack) scope.set(mtFennikRack);
  for (const auto& [key, members] : ScopeKeys())
    if (Lit(key))
      for (int m : members) scope.set(size_t(m));
  PresetRecallScope = scope;
}

void TPresetsForm::SelectRow(int Col, int Row) {
  tPreset* p = RowPreset(Row);
  // Checked before the base class sees the touch, so that a locked or factory preset or a blank
  // row is not picked for deletion.
  if (Action == kDelete && (!p || p->LockFlag != presetlock::Free)) return;
  TListForm::SelectRow(Col, Row);
  if (!p || !Channel || !PresetsList) return;
  // Commands name a preset by its place in the whole library, not by its row. Row 1 of a later
  // group may well be position 12.
  const int32_t position = PresetsList->IndexOf(p);
  switch (Action) {
    case 0: {
      EnableChannelUndo(nScreen, Channel, true);
      SetPresetScope();
      // The recall command has room for a position and a channel value but not for a module set,
      // so the scope goes ahead of it in a command of its own.
      RunTextCommand(kScope, 0, RecallScopeBytes(PresetRecallScope));
      int32_t flags = 0;
      if (ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(nScreen)) flags |= kOptionFlag;
      const uint8_t type = modsupport::TypeOf(Channel);
      if (!CopyToFolded && (type == cgAuxOutputs || type == cgGroupOutputs) && Channel->StereoMode() > 1)
        flags |= kRecallMonoBussTarget;
      // Flags fill the high word and the channel ID the low one: the option flag with channel ID 5
      // gives 0x40000005.
      if (CommandList)
        CommandList->Execute(kGroup, uint16_t(RecallCommand), position, int32_t(uint32_t(flags) << 16 | Channel->ChannelID()),
                             true);
      break;
    }
    case kNew:
    case kNewGroup:
      // The preset being created is in the last row. Touching any other row ends the action, while
      // touching that row lets its editing go on.
      if (Row != shown_->Count()) SetAction(0);
      break;
    case kUpdate: {
      // Locked and factory presets cannot be overwritten; the highlight is taken off, but the
      // action stays on so that another preset can be touched.
      if (p->LockFlag != presetlock::Free) {
        SetActiveRow(0);
        break;
      }
      // Over the row, from its first column to its last.
      const gfx::TRect cell = Grid->CellRect(0, Row);
      const gfx::TRect grid = ScreenArea(Grid);
      // The cell is measured from the grid's corner, so the grid's place on the screen is added.
      const gfx::TPoint at{grid.Left + cell.Left, grid.Top + cell.Top};
      const std::string text = "Replace contents of " + p->Name + "\r\nwith current " +
                               (p->MixPreset ? "mix" : "channel") + " settings?";
      UpdateConfirmForm = ConfirmBox(this, gfx::TRect{at.X, at.Y, at.X + Grid->Width(), at.Y + cell.Bottom - cell.Top}, text,
                                     [this, Row](tConfirmForm*, bool yes) {
                                       // The pointer is cleared before the answer is acted on, so
                                       // that it does not outlast the box.
                                       UpdateConfirmForm = nullptr;
                                       UpdateConfirm(yes, Row);
                                     },
                                     0);
      break;
    }
    case kNotes:
      // While editing, a touch in the lock column flips the lowest bit of the lock flag. Factory
      // presets keep theirs.
      if (Col == 3 && p->LockFlag != presetlock::Factory) {
        RunCommand(kLock, position, p->LockFlag ^ 1);
        FillGrid();
      }
      break;
    default: break;
  }
}

// Sends the update only after a yes, but refills the grid and ends the action for either answer.
// The high word holds the channel count less one: a preset of 2 channels with channel ID 5 gives
// 65536 + 5 = 65541. A count of 0 is treated as 1 so that the subtraction cannot go below zero.
void TPresetsForm::UpdateConfirm(bool Confirmed, int Row) {
  tPreset* p = RowPreset(Row);
  if (Confirmed && p && Channel && PresetsList)
    RunCommand(kUpdate, PresetsList->IndexOf(p), int32_t(uint32_t(std::max<int>(1, p->ChannelCount) - 1) << 16 |
                                                       Channel->ChannelID()));
  FillGrid();
  SetAction(0);
}

void TPresetsForm::SetSelectList(int Index1, int Index2, bool ToNetwork, bool Include) {
  // Locked presets never join the selection.
  for (int i = Index1; i <= Index2; ++i) {
    // Selection indexes start at 0 and rows at 1. The range is handed on one entry at a time: for
    // 0 to 2 with a locked preset in row 2, entries 0 and 2 are picked. Taking entries out is not
    // restricted.
    const tPreset* p = RowPreset(i + 1);
    if (!Include || (p && p->LockFlag == presetlock::Free)) TListForm::SetSelectList(i, i, ToNetwork, Include);
  }
}

// Sends the edited cell as a command chosen by its column; an unchanged name or note sends
// nothing. The channel count is taken only while a new preset is being made and travels as an
// update of that preset from the current channel.
void TPresetsForm::EditorExit(int Col, int Row) {
  tPreset* p = RowPreset(Row);
  if (!p || !PresetsList) return;
  const std::string text = Grid->Cells(Col, Row);
  const int32_t position = PresetsList->IndexOf(p);
  if (Col == 0 && text != p->Name) {
    RunTextCommand(kRename, position, text);
  } else if (Col == 1 && (Action == kNew || Action == kNewGroup) && Channel) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole cell must be a number of at least 1. "2x", " 2", "0" and an empty cell all end in
    // the warning, and no command is sent.
    if (ec != std::errc() || end != text.data() + text.size() || n < 1) {
      ShowWarning("Invalid number of channels", nScreen);
      return;
    }
    RunCommand(kUpdate, position, int32_t(uint32_t(n - 1) << 16 | Channel->ChannelID()));
  } else if (Col == 2 && text != p->Notes) {
    RunTextCommand(kNotes, position, text);
  }
}

void TPresetsForm::DeleteSelection() {
  if (!SelectList || !PresetsList) return;
  while (SelectList->Count() > 0) {
    void* item = SelectList->Items(0);
    // The entry leaves the selection before its command runs, so the loop always moves on and the
    // selection keeps no reference to a deleted preset.
    SelectList->Delete(0);
    // Looked up again for each preset, because a deletion shifts the positions behind it: after
    // deleting position 3, the former 5 is 4. A preset that is no longer in the library gives a
    // negative position and is skipped.
    const int32_t position = PresetsList->IndexOf(item);
    if (position >= 0 && CommandList)
      CommandList->Execute(uint16_t(SelectConfirmButton->MessageHeader() >> 16),
                           uint16_t(SelectConfirmButton->MessageHeader()), position, 0, true);
  }
  SelectConfirmButton->SetValue(0);
  SetActiveRow(0);
  FillGrid();
}

void TPresetsForm::GroupTouched(int Row) {
  // Touches on the header and on the blank filler rows are ignored.
  if (Row < 1 || Row > int(GroupsList.size())) return;
  CurrentGroupName = GroupsList[size_t(Row - 1)];
  GroupsGrid->SetRow(Row);
  FillGrid();
}

// Puts the kind of the new preset above the channel ID. For an aux mix on channel ID 5 this is 2 *
// 65536 + 5 = 131077. The aux mix is tested first and so wins over the single channel flag.
int32_t TPresetsForm::NewChannelValue() const {
  if (!Channel) return 0;
  int32_t options = 0;
  if (AuxMixPanel())
    options = kNewAuxMix;
  else if (SingleOnly)
    options = kNewMono;
  return int32_t(uint32_t(options) << 16 | Channel->ChannelID());
}

void TPresetsForm::NewButtonChange(bool NewGroup) {
  tKXButton32* key = NewGroup ? NewGroupButton : NewButton;
  if (key->Value() == 0 || !Channel) {
    SetAction(0);
    return;
  }
  // Ends a running action before the new one begins. The key's value had to be read before this,
  // since SetAction puts out both new keys.
  SetAction(0);
  if (NewGroup) {
    CurrentGroupName = FirstFreeGroupName(GroupsList);
  }
  if (CommandList)
    CommandList->Execute(kGroup, NewGroup ? kNewGroup : kNew, NewChannelValue(),
                         tCommandValue::OfText(CurrentGroupName), true);
  FillGrid();
  // The new preset is expected as the last row of its group, which is also the row SelectRow
  // compares with while the action runs.
  ActiveRow = shown_->Count();
  // The channel count can be entered only where a preset may span several channels. It is set
  // before SetAction, whose message depends on it.
  EditColumns.set(1, !SingleOnly && !AuxMixPanel());
  SetAction(NewGroup ? kNewGroup : kNew);
}

void TPresetsForm::DefaultButtonChange() {
  if (!Channel) return;
  SetPresetScope();
  const uint8_t type = modsupport::TypeOf(Channel);
  if (type == cgMatrixInputs) {
    RunTextCommand(kScope, 0, RecallScopeBytes(PresetRecallScope));
    // For matrix inputs the scope is sent once and then every channel of the group is reset, not
    // just the one the panel shows.
    if (tGroup* g = tConsole::FindGroup(cgMatrixInputs))
      for (int32_t i = 0; i < g->Count(); ++i) RunCommand(kDefault, 0, g->Channel(i)->ChannelID());
  } else {
    EnableChannelUndo(nScreen, Channel, true);
    // Inserts have no scope key of their own; they are reset only when default is touched while
    // ALL is held.
    if (AllScopeButton->Value() != 0) PresetRecallScope.set(mtInsert);
    RunTextCommand(kScope, 0, RecallScopeBytes(PresetRecallScope));
    if (AuxMixPanel()) {
      // An aux mix is reset in two commands, one for the sends of the input channels and one for
      // those of the groups. The index carries the source type in its high word and the module
      // type in its low word.
      RunCommand(kDefault, cgInputs1 << 16 | mtAuxSend, Channel->ChannelID());
      RunCommand(kDefault, cgGroupOutputs << 16 | mtAuxSend, Channel->ChannelID());
    } else {
      RunCommand(kDefault, 0, Channel->ChannelID());
    }
  }
  DefaultButton->SetValue(0);
  FillGrid();
}

void TPresetsForm::AllScopeButtonChange() {
  for (const auto& [key, members] : ScopeKeys())
    if (key->Visible()) key->SetValue(1);
}

// Opens the panel, or closes the one already open on this screen and returns null. The order of
// the calls matters: the type sets the layout and the height, the channel fills the grid, and only
// then can the panel be placed by its lower edge. If it is taller than Bottom allows, it starts at
// 0 and reaches further down.
TPresetsForm* DisplayPresetsForm(ui::TComponent* Owner, int Screen, tChannel* Channel, uint8_t ModuleID,
                                 bool CopyToFolded, int Bottom) {
  if (Screen < 0 || Screen >= int(PresetsForms.size()) || !Channel) return nullptr;
  if (TPresetsForm* open = PresetsForms[size_t(Screen)]) {
    // Opening again from the same screen closes it.
    PresetsForms[size_t(Screen)] = nullptr;
    open->FormClose();
    return nullptr;
  }
  auto* f = new TPresetsForm(Owner, Screen);
  PresetsForms[size_t(Screen)] = f;
  f->FormCreate();
  f->SetChannelType(modsupport::TypeOf(Channel), ModuleID);
  f->SetChannel(Channel, CopyToFolded);
  f->SetBounds(f->Left(), std::max(0, Bottom - f->Height()), f->Width(), f->Height());
  f->Show();
  return f;
}

// Refills the open panels that show this channel; null stands for all open panels, as after a
// change of the library itself.
void RefreshPresetsPanels(const tChannel* Channel) {
  for (TPresetsForm* f : PresetsForms)
    if (f && (!Channel || f->Channel == Channel)) f->FillGrid();
}

void InstallPresetsPanel() {
  StripPanelFactories.DisplayPresetsForm = [](TChannelForm& Panel, int ModuleID, int Bottom) {
    auto* channel = dynamic_cast<tChannel*>(Panel.Channel);
    DisplayPresetsForm(Panel.Owner() ? Panel.Owner() : &Panel, Panel.Screen, channel, uint8_t(ModuleID),
                       Panel.CopyToFolded, Bottom);
  };
  StripPanelFactories.HandOverPresetsForm = [](TChannelForm& Strip,
                                               const std::function<bool(const tConsoleList*)>& Keeps) {
    const int screen = Strip.Screen;
    if (screen < 0 || screen >= int(PresetsForms.size())) return;
    TPresetsForm* open = PresetsForms[size_t(screen)];
    if (!open) return;
    auto* channel = dynamic_cast<tChannel*>(Strip.Channel);
    // The open panel is carried over to the strip's new channel only if the caller's test accepts
    // the channel it shows now. Otherwise its slot is emptied and it closes.
    if (!channel || !Keeps(open->Channel)) {
      PresetsForms[size_t(screen)] = nullptr;
      open->FormClose();
      return;
    }
    open->SetChannelType(modsupport::TypeOf(channel), open->ModuleID);
    open->SetChannel(channel, Strip.CopyToFolded);
    open->FillGrid();
  };
}
