/*
 * Runs the touch panel that lists the library's effect presets by group and recalls, stores,
 * renames, locks and deletes them. SetChannel ties the panel to an FX channel, to the send of
 * another channel, or to nothing yet, and FillGrid lists the current group. A touched row goes to
 * SelectRow, which acts by the current Action; with no action RecallPreset frees the sends, has
 * the FX commands change the effect and routes the sends in again. Touching the loaded preset
 * removes the effect instead, after a question if a channel uses it. FXPresetsForms holds the open
 * panel of each screen, and a timer redraws the list when engine room changes.
 */
#include "screens/processing/FXPresetsPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ModuleSupport.h"
#include "core/engine/AudioEngine.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Controls.h"
#include "screens/processing/EffectsRack.h"
#include "screens/processing/FXFactory.h"
#include "screens/processing/FXModules.h"
#include "screens/processing/FXPresets.h"
#include "screens/processing/FXResources.h"
#include "screens/processing/GraphicEQForm.h"
#include "screens/processing/PresetCommands.h"
#include "screens/processing/model/Presets.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

// One slot per screen, null while no panel is open there. The toggle functions fill a slot;
// FormClose and the destructor empty it.
std::array<TFXPresetsForm*, 8> FXPresetsForms{};

namespace {

constexpr int kFXGridLeft = 147, kFXGridTop = 32, kFXGridHeight = 298, kFXRowHeight = 28, kFXGroupsHeader = 16;
constexpr std::array<int, 3> kFXColWidths = {161, 70, 30};
constexpr gfx::TColor kFXActiveColour = 9737415;
constexpr int kEffectsOperationClass = 7, kLibraryOperationClass = 6;
constexpr int kKeyLeft = 450, kKeyWidth = 77, kKeyHeight = 30, kKeyTouchMargin = 8;
constexpr uint8_t kSendRouteParameter = 254, kSendFormatParameter = 232;
constexpr uint16_t kSingleSignalFlag = 0x2000;
constexpr gfx::TColor kUnavailableText = 0x808080, kWaitingKeyText = 0xC8C8C8;
// These must equal the numbers under which FXPresets.cpp registers its two commands.
constexpr uint16_t kRecallFXGroup = 439, kRecallFXSub = 200, kDeleteFXGroup = 440, kDeleteFXSub = 0;
const char* const kRecallText = "touch preset_to recall._touch again_to clear";
const char* const kNoRoomText = "Unable to recall FX\r\nToo many FX channels already in use";
// Stands for "no group chosen yet" until SetGroup puts the group of the first effect preset it
// meets in its place. It is a string of one NUL character, not an empty one.
const std::string kFXFirstGroup(1, '\0');

// The first channel that takes its signal from the FX channel.
tChannel* FirstUserOf(uint16_t FXID) {
  // The order of the types decides which user is found, and so named in the question, when several
  // channels take the effect.
  for (uint8_t type : {uint8_t(cgInputs1), uint8_t(5), uint8_t(6), uint8_t(7), uint8_t(15), uint8_t(16)}) {
    tGroup* g = tConsole::FindGroup(type);
    if (!g) continue;
    for (int32_t i = 0; i < g->Count(); ++i) {
      tChannel* c = g->Channel(i);
      // A route carries the source's channel ID in its upper 16 bits, and 0 means no route.
      auto from = [FXID](int32_t route) { return route != 0 && uint16_t(uint32_t(route) >> 16) == FXID; };
      if (from(c->DataRec.InputRoute) || from(c->DataRec.AltInputRoute) || from(c->DataRec.KeyRoute)) return c;
      if (tModule* ins = c->FindModule(mtInsert, 0))
        for (uint8_t band : {uint8_t(0), uint8_t(1)})
          if (tController* ret = ins->FindController(band, 0); ret && from(FloatBits(ret->NextValue))) return c;
    }
  }
  return nullptr;
}

}  // namespace

std::bitset<256> EngineFXAvailability() {
  std::bitset<256> set;
  // Flattens both SHARCs' masks into one set that can be compared as a whole. Resource 37 of SHARC
  // 1 is bit 5 of word 1 and becomes bit 1 * 128 + 37 = 165.
  for (int sharc = 0; sharc < 2; ++sharc)
    for (int r = 0; r < 128; ++r)
      if (FXResourceMasks[sharc][r / 32] >> (r % 32) & 1u) set.set(size_t(sharc * 128 + r));
  return set;
}

TFXPresetsForm::TFXPresetsForm(ui::TComponent* Owner, int Screen) : TListForm(Owner, nullptr, "FXPresetsForm") {
  nScreen = uint16_t(Screen);
  // The form owns the list through shown_, while the base form's List only points at it; the
  // destructor clears that pointer again.
  shown_ = std::make_unique<tKXRefList>(16, "FXPresetsForm List");
  List = shown_.get();
  ui::TForm::SetBounds(0, 0, kWidth, kHeight);
  CloseButton->SetLeft(kWidth - CloseButton->Width() - 2);
  CloseButton->OnChange = [this](ui::TObject*) { FormClose(); };
  Grid->Options &= ~ui::goColSizing;
  Grid->SetColCount(int(kFXColWidths.size()));
  int width = 0;
  for (size_t c = 0; c < kFXColWidths.size(); ++c) {
    Grid->SetColWidths(int(c), kFXColWidths[c]);
    width += kFXColWidths[c];
  }
  Grid->SetDefaultRowHeight(kFXRowHeight);
  // The columns add up to 161 + 70 + 30 = 261, and two more pixels make the grid 263 wide.
  Grid->SetBounds(kFXGridLeft, kFXGridTop, width + 2, kFXGridHeight);
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  const char* heads[] = {"name", "notes", "lock"};
  for (int c = 0; c < 3; ++c) Grid->Cells(c, 0) = heads[c];
  // Covers the lowest 30 pixels of the grid: its top is 32 + 298 - 30 = 300.
  SelectPanel->SetBounds(Grid->Left(), Grid->Top() + Grid->Height() - 30, Grid->Width(), 30);

  // Row 0 is the header, so row n shows GroupsList[n - 1]. The second function marks the current
  // row, but not a blank filler row below the last group.
  GroupsGrid = NewGroupsGrid(
      "groups", kGroupRows, kFXRowHeight, kFXGroupsHeader, {8, kFXGridTop, 8 + 120, kFXGridTop + kFXGridHeight},
      [this](int Row) { GroupTouched(Row); },
      [this](int Row) { return Row == GroupsGrid->Row() && Row <= int(GroupsList.size()); });
  GroupsGrid->OnKeyPressCell = [this](ui::TObject*, char& Key) { GroupsGridKeyPress(Key); };
  GroupsGrid->OnSelectCell = [this](ui::TObject*, int, int Row, bool& CanSelect) { GroupsGridSelectCell(Row, CanSelect); };

  MessageLabel = NewKey(this, "MessageLabel", kRecallText, 450, 276, 77, 52, false);
  MessageLabel->SetEnabled(false);
  MessageLabel->SetDisabledColour(gfx::clBlack);
  StayOpenButton = NewKey(this, "StayOpenButton", "STAY_OPEN", 51, 2, 48, 20, true);
  auto key = [this](const char* Name, const char* Caption, int Top) {
    tKXButton32* b = NewKey(this, Name, Caption, kKeyLeft, Top, kKeyWidth, kKeyHeight, true);
    // A key waiting for an effect still names itself, greyed.
    b->SetDisabledColour(kWaitingKeyText);
    const gfx::TRect r = b->BoundsRect();
    // The touch area reaches 8 pixels beyond the drawn key on each side, so the key drawn from 35
    // to 65 answers from 27 to 73.
    b->TouchRect = {r.Left - kKeyTouchMargin, r.Top - kKeyTouchMargin, r.Right + kKeyTouchMargin,
                    r.Bottom + kKeyTouchMargin};
    return b;
  };
  NewButton = key("NewButton", " new", 35);
  NewGroupButton = key("NewGroupButton", "  new group", 75);
  UpdateButton = key("UpdateButton", "  update", 115);
  EditButton = key("EditButton", "  edit name", 155);
  DeleteButton = key("DeleteButton", " delete", 195);
  // The library's keys pass the operator lock of the library.
  auto guarded = [this](tKXButton32* b, std::function<void()> Do) {
    // The key and the action are captured by copy because they are used long after the constructor
    // has ended. On refusal the key is put back to 0, since it has already changed by the time
    // this runs.
    b->OnChange = [this, b, Do](ui::TObject*) {
      if (!CheckLiveSecurity(b, kLibraryOperationClass, nScreen)) {
        b->SetValue(0);
        return;
      }
      Do();
    };
  };
  guarded(NewButton, [this] { NewButtonChange(false); });
  guarded(NewGroupButton, [this] { NewButtonChange(true); });
  guarded(UpdateButton, [this] {
    // The row of the loaded preset is deselected first, so that the action starts with no preset
    // picked.
    SetActiveRow(0);
    SetAction(UpdateButton->Value() ? presetcmd::kUpdate : 0);
  });
  guarded(EditButton, [this] {
    SetActiveRow(0);
    SetAction(presetcmd::kNotes);
  });
  guarded(DeleteButton, [this] { SetAction(DeleteButton->Value() ? presetcmd::kDelete : 0); });
  SelectConfirmButton->SetMessageHeader(uint32_t(presetcmd::kGroup) << 16 | presetcmd::kDelete);
  // The confirm key deletes the picked presets before the action ends.
  SelectConfirmButton->OnChange = [this](ui::TObject* s) {
    DeleteSelection();
    SelectConfirmButtonChange(s);
  };
  // New presets and notes are edited in the grid's first two columns, and deleting picks rows.
  // Naming a new group is in neither set, because that happens in the groups grid.
  EditActions.set(presetcmd::kNew);
  EditActions.set(presetcmd::kNotes);
  SelectActions.set(presetcmd::kDelete);
  DefaultEditColumn = 0;
  EditColumns.set(0);
  EditColumns.set(1);
  EnableChannelKeys();

  ActiveColour = kFXActiveColour;
  fBrightColour = ScaleColour(Grid->Color(), 1.3);
  refresh_ = std::make_unique<sys::TTimer>();
  refresh_->SetInterval(500);
  refresh_->SetOnTimer([this] { RefreshTimerEvent(); });
  refresh_->SetEnabled(true);
}

TFXPresetsForm::~TFXPresetsForm() {
  // The timer goes first, so that it cannot call into a form being taken down. The question's
  // event captures this form and is dropped for the same reason, and List is cleared because the
  // list it points to dies with the form.
  refresh_.reset();
  for (TFXPresetsForm*& slot : FXPresetsForms)
    if (slot == this) slot = nullptr;
  if (ClearingConfirmForm) ClearingConfirmForm->ConfirmEvent = nullptr;
  List = nullptr;
}

void TFXPresetsForm::SetChannel(tChannel* aChannel) {
  // An open question concerns the former channel. Its event is dropped before closing, so that
  // closing it cannot start a recall.
  if (ClearingConfirmForm) {
    ClearingConfirmForm->ConfirmEvent = nullptr;
    ClearingConfirmForm->FormClose();
    ClearingConfirmForm = nullptr;
  }
  std::string title = "          Presets:  ";
  // Cleared so that a later recall cannot reroute the sends of the channel shown before.
  SendRouteController = {};
  FXChannel = nullptr;
  if (aChannel && (aChannel->ID() >> 8) == cgFX) {
    const int n = aChannel->DataRec.nLogicalChannel;
    title += std::string("fx ") + (n < 10 ? "0" : "") + std::to_string(n);
    FXChannel = aChannel;
    FindSendRouteControllers();
  } else if (aChannel) {
    const int n = aChannel->DataRec.nLogicalChannel;
    title += ChannelShortName(uint8_t(aChannel->ID() >> 8)) + " " + (n < 10 ? "0" : "") + std::to_string(n) + " - " +
             aChannel->Title();
    // Insert bands are lettered from A: band 0 is A and band 1 is B.
    title += SendModule == mtOutputRouting ? std::string(" output") : std::string(" insert ") + char('A' + SendBand);
    if (tModule* m = aChannel->FindModule(SendModule, SendModule == mtInsert ? SendBand : 0))
      SendRouteController[0] = m->FindController(SendModule == mtInsert ? SendBand : 0, kSendRouteParameter);
    // The send leads to an effect only if the top byte of its route is the FX group. Otherwise
    // FXChannel stays null and the send found above remains in slot 0, ready to be routed to an
    // effect made later.
    const int32_t route = FindSendRoute(SendRouteController[0]);
    if ((uint32_t(route) >> 24) == cgFX) FXChannel = modules::FindChannel(uint16_t(uint32_t(route) >> 16));
    FindSendRouteControllers();
  } else {
    title += "new effect";
  }
  SetTitle(title);
  if (OwnerChannelForm) {
    auto* owner = dynamic_cast<tChannel*>(OwnerChannelForm->Channel);
    const uint8_t type = owner ? uint8_t(owner->ID() >> 8) : 0;
    // Buss legs always feed the effect with a single signal. Wider aux and group outputs do so
    // unless their form copies to the folded leg.
    ForceMono = owner && (type == cgBussLegs || ((type == cgAuxOutputs || type == cgGroupOutputs) &&
                                                 owner->StereoMode() > 1 && !OwnerChannelForm->CopyToFolded));
  }
  CurrentGroupName = kFXFirstGroup;
  // The loaded preset is looked up in the library before its group name is read, so a pointer to a
  // preset no longer listed is not followed.
  if (FXChannel && PresetsList)
    if (const tPreset* p = FXChannel->DataRec.Preset; p && PresetsList->IndexOf(p) >= 1) CurrentGroupName = p->GroupName;
  EnableChannelKeys();
  FillGrid();
}

// Gives the route now in force, or 0 without an owner form or controller. For output routing the
// owner is searched for a send into the FX group; for an insert the route is the bits of the
// controller's own value.
int32_t TFXPresetsForm::FindSendRoute(tController* aRouteController) const {
  if (!OwnerChannelForm || !aRouteController) return 0;
  if (SendModule == mtOutputRouting) {
    auto* owner = dynamic_cast<tChannel*>(OwnerChannelForm->Channel);
    return owner ? owner->FindSendRoute(tControlID(0, mtOutputRouting, 0, 0, 0), cgFX) : 0;
  }
  return FloatBits(aRouteController->OutputValue);
}

// Works backwards from the effect: the source of each of its two inputs names the channel, module
// and band that feed it, and the send controller there goes into the matching slot. A slot whose
// source cannot be resolved keeps what it had.
void TFXPresetsForm::FindSendRouteControllers() {
  if (!FXChannel) return;
  tModule* fx = FXChannel->FindModule(mtFX, 0);
  for (int i = 0; i < 2; ++i) {
    tController* source = fx ? fx->FindController(uint8_t(i), fxc::Source) : nullptr;
    if (!source) continue;
    const uint32_t route = uint32_t(FloatBits(source->NextValue));
    tChannel* from = modules::FindChannel(uint16_t(route >> 16));
    if (!from) continue;
    // Below the channel ID the route holds the band in its second byte and the module in its
    // lowest. Module 0 stands for output routing, and an insert's band sits in the upper half of
    // its byte, so 0x10 is band 1.
    uint8_t module = uint8_t(route & 0xFF), band = uint8_t(route >> 8);
    if (module == 0) module = mtOutputRouting;
    if (module == mtInsert) band = uint8_t(band >> 4);
    if (tModule* m = from->FindModule(module, module == mtInsert ? band : 0))
      SendRouteController[size_t(i)] = m->FindController(module == mtInsert ? band : 0, kSendRouteParameter);
  }
}

bool TFXPresetsForm::GetFXResourceAvailable(uint16_t aResourceID) const {
  // Always asks for width 2, even for the types that a recall may run in mono.
  return CanChangeFXType(aResourceID, 2, uint16_t(FXChannelType(FXChannel)));
}

// One pass over the library collects both the group names and the presets of the current group.
// Groups are compared without regard to case, so "Halls" and "halls" are one group, shown in the
// spelling met first.
void TFXPresetsForm::SetGroup() {
  shown_->Clear();
  GroupsList.clear();
  ActiveRow = 0;
  if (!PresetsList) return;
  for (int32_t i = 0; i < PresetsList->Count(); ++i) {
    tPreset* p = PresetsList->Item(i);
    if (!p->ApplicableChannelType(cgFX, false)) continue;
    const bool known = std::any_of(GroupsList.begin(), GroupsList.end(),
                                   [&](const std::string& g) { return LowerCase(g) == LowerCase(p->GroupName); });
    if (!known) GroupsList.push_back(p->GroupName);
    if (CurrentGroupName == kFXFirstGroup) CurrentGroupName = p->GroupName;
    if (LowerCase(p->GroupName) == LowerCase(CurrentGroupName)) {
      shown_->Add(p);
      // Rows count from 1 below the header, so the count just after adding is the preset's own
      // row.
      if (FXChannel && p == FXChannel->DataRec.Preset) ActiveRow = shown_->Count();
    }
  }
  const int groups = int(GroupsList.size());
  // One row more than there are groups, for the header, but not fewer than kGroupRows; the rows
  // left over are blanked below.
  GroupsGrid->SetRowCount(std::max(groups + 1, kGroupRows));
  for (int r = 1; r < GroupsGrid->RowCount(); ++r)
    GroupsGrid->Cells(0, r) = r <= groups ? GroupsList[size_t(r - 1)] : std::string();
  for (int r = 1; r <= groups; ++r)
    if (LowerCase(GroupsList[size_t(r - 1)]) == LowerCase(CurrentGroupName)) GroupsGrid->SetRow(r);
  GroupsGrid->Invalidate();
}

void TFXPresetsForm::FillGrid() {
  // Remembered with each filling, so that the timer compares against the state this list was drawn
  // for.
  LastFXResourcesOK = EngineFXAvailability();
  // The list must be rebuilt before the base form fills the grid, because FillRow reads the
  // presets from it.
  SetGroup();
  TListForm::FillGrid();
  if (ActiveRow > 0) SetActiveRow(ActiveRow);
}

// Row 1 is item 0. The header and rows past the end give null, which callers use to ignore touches
// there.
tPreset* TFXPresetsForm::RowPreset(int Row) const {
  return Row >= 1 && Row <= shown_->Count() ? static_cast<tPreset*>(shown_->Items(Row - 1)) : nullptr;
}

// Gives 0 for a preset outside the group now listed, and SetActiveRow(0) then leaves no row
// selected.
int TFXPresetsForm::RowOf(const tPreset* aPreset) const {
  for (int r = 1; r <= shown_->Count(); ++r)
    if (RowPreset(r) == aPreset) return r;
  return 0;
}

void TFXPresetsForm::FillRow(int Row) {
  const tPreset* p = RowPreset(Row);
  if (!p) return;
  Grid->Cells(0, Row) = p->Name;
  Grid->Cells(1, Row) = p->Notes;
  Grid->Cells(2, Row) = p->LockFlag == presetlock::Locked ? "L" : p->LockFlag == presetlock::Factory ? "F" : "";
}

void TFXPresetsForm::SetCellFont(gfx::TFont& Font, int Col, int Row) {
  TListForm::SetCellFont(Font, Col, Row);
  Font.Size = Col == 0 ? 9 : 8;
  if (Col == 0) Font.Style = gfx::fsBold;
  // Effects that cannot load now are grey.
  if (const tPreset* p = RowPreset(Row); p && !GetFXResourceAvailable(p->FXResource)) Font.Color = kUnavailableText;
}

void TFXPresetsForm::SetAction(int NewAction) {
  if (ClearingConfirmForm) {
    ClearingConfirmForm->ConfirmEvent = nullptr;
    ClearingConfirmForm->FormClose();
    ClearingConfirmForm = nullptr;
  }
  // The edit key asks for this action on each touch, so a second touch has to end it here.
  if (NewAction == presetcmd::kNotes && Action == presetcmd::kNotes) NewAction = 0;
  // The groups editor belongs only to editing names and to naming a new group; entering another
  // action closes it.
  if (NewAction != presetcmd::kNotes && NewAction != presetcmd::kNewGroup) CloseGroupsEditor();
  TListForm::SetAction(NewAction);
  switch (Action) {
    case 0:
      MessageLabel->SetCaption(kRecallText);
      // With no action running, the selected row is the loaded preset's, if its group is listed.
      SetActiveRow(FXChannel ? RowOf(FXChannel->DataRec.Preset) : 0);
      break;
    case presetcmd::kNew: MessageLabel->SetCaption("enter new_preset name"); break;
    case presetcmd::kNewGroup: MessageLabel->SetCaption("enter new_group name"); break;
    case presetcmd::kUpdate: MessageLabel->SetCaption("touch preset_to update"); break;
    case presetcmd::kNotes: MessageLabel->SetCaption("touch group_or preset to edit"); break;
    case presetcmd::kDelete: MessageLabel->SetCaption("__select presets_to delete"); break;
    default: break;
  }
  // The keys are set from the action and not from the touch, so at most one of them is down and a
  // refused or ended action releases its key.
  NewButton->SetValue(Action == presetcmd::kNew);
  NewGroupButton->SetValue(Action == presetcmd::kNewGroup);
  UpdateButton->SetValue(Action == presetcmd::kUpdate);
  EditButton->SetValue(Action == presetcmd::kNotes);
  DeleteButton->SetValue(Action == presetcmd::kDelete);
}

void TFXPresetsForm::EnableChannelKeys() {
  // These three store the settings of an effect and are of no use without one.
  for (tKXButton32* b : {NewButton, NewGroupButton, UpdateButton}) b->SetEnabled(FXChannel != nullptr);
}

void TFXPresetsForm::RunCommand(uint16_t Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(presetcmd::kGroup, Sub, Index, Value, true);
}

void TFXPresetsForm::RunTextCommand(uint16_t Sub, int32_t Index, const std::string& Text) {
  if (CommandList) CommandList->Execute(presetcmd::kGroup, Sub, Index, tCommandValue::OfText(Text), true);
}

void TFXPresetsForm::NewButtonChange(bool NewGroup) {
  tKXButton32* key = NewGroup ? NewGroupButton : NewButton;
  // A key that has gone up cancels its action.
  if (key->Value() == 0 || !FXChannel) {
    SetAction(0);
    return;
  }
  SetAction(0);
  if (NewGroup) {
    CurrentGroupName = FirstFreeGroupName(GroupsList);
    if (CommandList)
      CommandList->Execute(presetcmd::kGroup, presetcmd::kNewGroup, FXChannel->ChannelID(),
                           tCommandValue::OfText(CurrentGroupName), true);
  } else {
    // The preset takes the channel's name with the next free number; the
    // channel keeps its own.
    const std::string title = FXChannel->Title();
    // The changed title has to last until the command has run and is put back right after it.
    FXChannel->DataRec.Title = NextFXPresetName(title).substr(0, 31);
    if (CommandList)
      CommandList->Execute(presetcmd::kGroup, presetcmd::kNew, FXChannel->ChannelID(),
                           tCommandValue::OfText(CurrentGroupName), true);
    FXChannel->DataRec.Title = title;
  }
  FillGrid();
  // Selects the last row of the group, where a preset added at the end of the library shows.
  ActiveRow = shown_->Count();
  SetAction(NewGroup ? presetcmd::kNewGroup : presetcmd::kNew);
  // The new group is named on its own key.
  if (NewGroup) ActivateGroupsEditor(GroupsGrid->Row());
}

void TFXPresetsForm::UpdateConfirm(bool Confirmed, tPreset* aPreset) {
  updateConfirm_ = nullptr;
  // The preset may have left the library while the question was open, so its position is asked for
  // again and a negative one sends nothing.
  if (Confirmed && aPreset && FXChannel && PresetsList && PresetsList->IndexOf(aPreset) >= 0)
    RunCommand(presetcmd::kUpdate, PresetsList->IndexOf(aPreset),
               int32_t(uint32_t(std::max<int>(1, aPreset->ChannelCount) - 1) << 16 | FXChannel->ChannelID()));
  FillGrid();
  SetAction(0);
}

void TFXPresetsForm::EditorExit(int Col, int Row) {
  tPreset* p = RowPreset(Row);
  if (!p || !PresetsList) return;
  const std::string text = Grid->Cells(Col, Row);
  // The grid's row counts within one group, while commands need the position in the whole library.
  const int32_t position = PresetsList->IndexOf(p);
  // Only a changed text is sent, so leaving the editor untouched causes no command.
  if (Col == 0 && text != p->Name)
    RunTextCommand(presetcmd::kRename, position, text);
  else if (Col == 1 && text != p->Notes)
    RunTextCommand(presetcmd::kNotes, position, text);
}

void TFXPresetsForm::DeleteSelection() {
  if (!SelectList || !PresetsList) return;
  while (SelectList->Count() > 0) {
    void* item = SelectList->Items(0);
    // Taken off the selection before anything else, so the loop ends even when a preset is kept.
    SelectList->Delete(0);
    const auto* p = static_cast<const tPreset*>(item);
    // Asked for each preset in turn, since a deletion moves the ones behind it. A preset no longer
    // in the library gives a negative position, and its lock is then not read.
    const int32_t position = PresetsList->IndexOf(item);
    // Factory and locked presets stay.
    if (position >= 0 && p->LockFlag == presetlock::Free) RunCommand(presetcmd::kDelete, position, 0);
  }
  SelectConfirmButton->SetValue(0);
  SetActiveRow(0);
  FillGrid();
}

// A touch on a row means different things by Action: picking for deletion, asking before an
// update, editing or locking, or a recall when no action runs. While the question about clearing
// an effect is open, touches do nothing.
void TFXPresetsForm::SelectRow(int Col, int Row) {
  if (ClearingConfirmForm) return;
  tPreset* p = RowPreset(Row);
  if (Action == presetcmd::kDelete && (!p || p->LockFlag != presetlock::Free)) return;
  if (Action == presetcmd::kNew || Action == presetcmd::kNewGroup) return;
  if (Action == presetcmd::kUpdate) {
    TListForm::SelectRow(Col, Row);
    // Only free presets can be overwritten; for others the row is deselected and the action goes
    // on.
    if (!p || !FXChannel || p->LockFlag != presetlock::Free) {
      SetActiveRow(0);
      return;
    }
    const int row = RowOf(p);
    // Puts the question over the preset's row. Row 3 spans 32 + 3 * 28 = 116 to 144 within the
    // form, and the form's own position is added next.
    gfx::TRect area{Grid->Left(), Grid->Top() + row * kFXRowHeight, Grid->Left() + Grid->Width(),
                    Grid->Top() + (row + 1) * kFXRowHeight};
    area = {area.Left + Left(), area.Top + Top(), area.Right + Left(), area.Bottom + Top()};
    updateConfirm_ = ConfirmBox(this, area, "Replace contents of " + p->Name + "\r\nwith current channel settings?",
                                [this, p](tConfirmForm*, bool yes) { UpdateConfirm(yes, p); }, 0);
    return;
  }
  if (Action == presetcmd::kNotes) {
    if (!p || !PresetsList) return;
    // The lock column switches the lock directly instead of opening an editor; factory presets
    // keep theirs.
    if (Col == 2) {
      if (p->LockFlag != presetlock::Factory) {
        RunCommand(presetcmd::kLock, PresetsList->IndexOf(p), p->LockFlag ^ 1);
        FillGrid();
      }
      return;
    }
    TListForm::SelectRow(Col, Row);
    return;
  }
  if (Action != 0 || !p) {
    TListForm::SelectRow(Col, Row);
    return;
  }
  // A greyed preset cannot be recalled.
  if (!GetFXResourceAvailable(p->FXResource)) return;
  // Loading and removing effects is the effects' operator class.
  if (!CheckLiveSecurity(Grid, kEffectsOperationClass, nScreen)) return;
  TListForm::SelectRow(Col, Row);
  RecallPreset(p);
  // If the recall led to this panel being closed, the rest must not act on it again.
  if (closed_) return;
  // Stays open when the stay-open key is down, while a question waits for its answer, and when no
  // effect is loaded afterwards.
  if (StayOpenButton->Value() == 0 && !ClearingConfirmForm && FXChannel) FormClose();
}

bool TFXPresetsForm::ConfirmClearingPreset(tPreset* aPreset) {
  // Answers whether the effect may be removed now. While the question is open this gives false;
  // during the second pass started by ClearingConfirm the flag is set and gives true without
  // asking again.
  if (ClearingConfirmForm || ClearingConfirmed) return ClearingConfirmed;
  if (!FXChannel) return true;
  tChannel* user = FirstUserOf(FXChannel->ID());
  if (!user) return true;
  const int n = user->DataRec.nLogicalChannel;
  const bool own = OwnerChannelForm && OwnerChannelForm->Channel == user;
  const std::string message = own ? std::string("Are you sure you want to remove this effect?")
                                  : "This effect is in use by\r\n" + ChannelShortName(uint8_t(user->ID() >> 8)) + " " +
                                        std::to_string(n) + " " + user->Title() + "\r\nUnroute it and proceed?";
  const int row = RowOf(aPreset);
  gfx::TRect area = Grid->BoundsRect();
  // When the preset's row is not in the listed group, the question takes the whole grid's area
  // instead.
  if (row > 0) area = {Grid->Left(), Grid->Top() + row * kFXRowHeight, Grid->Left() + Grid->Width(),
                       Grid->Top() + (row + 1) * kFXRowHeight};
  area = {area.Left + Left(), area.Top + Top(), area.Right + Left(), area.Bottom + Top()};
  ClearingConfirmForm = ConfirmBox(this, area, message,
                                   [this, aPreset](tConfirmForm*, bool Confirmed) { ClearingConfirm(Confirmed, aPreset); },
                                   0);
  // Only the question has been put so far; a yes brings RecallPreset back through ClearingConfirm.
  return false;
}

void TFXPresetsForm::ClearingConfirm(bool Confirmed, tPreset* aPreset) {
  // Forgotten first, so that nothing called from here tries to close the box that has just been
  // answered.
  ClearingConfirmForm = nullptr;
  if (!Confirmed) return;
  // Holds for this one recall only, so the next removal asks again.
  ClearingConfirmed = true;
  RecallPreset(aPreset);
  ClearingConfirmed = false;
  if (StayOpenButton->Value() == 0) FormClose();
}

void TFXPresetsForm::RecallPreset(tPreset* aPreset) {
  tGroup* group = tConsole::FindGroup(cgFX);
  if (!group || !aPreset || !PresetsList) return;
  // Reverbs and the other effects run stereo; only the two delays keep a
  // mono FX channel mono.
  auto* owner = OwnerChannelForm ? dynamic_cast<tChannel*>(OwnerChannelForm->Channel) : nullptr;
  // The width follows the owner of the send, cut to 2, then the present effect, and is stereo when
  // there is neither. A mono owner thus gets type 20240 in stereo but 20254 in mono.
  uint8_t mode = owner ? uint8_t(std::min<int>(2, owner->StereoMode())) : FXChannel ? uint8_t(FXChannel->StereoMode()) : 2;
  if (mode == 1 && aPreset->FXResource < 20254) mode = 2;
  // Touching the preset that is already loaded means removing its effect.
  const bool same = FXChannel && FXChannel->DataRec.Preset == aPreset;
  if (same && !ConfirmClearingPreset(aPreset)) return;
  if (!SendRouteController[0] && !SendRouteController[1]) FindSendRouteControllers();
  // The sends into the old effect let go first.
  const auto setRoute = [this](tController* c, int32_t Route) {
    if (!c) return;
    if (ForceMono) c->Changes |= kSingleSignalFlag;
    c->SetFromSurfaceNow(false, BitsFloat(Route));
    // An insert's return is the controller at the same band with parameter 0. It gets the same
    // route as the send, so that the insert both feeds the effect and takes its signal back.
    if (c->ID.Module == mtInsert)
      if (tController* ret = c->Parent ? c->Parent->FindController(c->ID.Band, 0) : nullptr) {
        if (ForceMono) ret->Changes |= kSingleSignalFlag;
        ret->SetFromSurfaceNow(false, BitsFloat(Route));
      }
  };
  for (int i = 0; i < 2; ++i) {
    tController* c = SendRouteController[size_t(i)];
    if (!c) continue;
    // An insert is cleared with 0. An output routing gets the effect's own route negated, which
    // names the effect and the input being left; input 1 adds 256 to the route.
    if (c->ID.Module == mtInsert)
      setRoute(c, 0);
    else if (FXChannel)
      setRoute(c, -(int32_t(FXChannel->ID()) * 65536 + i * 256));
  }
  // New routes into the effect (none once it was removed).
  const auto routeIn = [&, this](tChannel* Effect) {
    if (tController* first = SendRouteController[0]) {
      if (tController* format = first->Parent ? first->Parent->FindController(first->ID.Band, kSendFormatParameter) : nullptr) {
        // The format is 2 for a stereo owner, 0 when a narrower source feeds a stereo effect, and
        // 1 when both are mono.
        const float v = owner && owner->StereoMode() > 1 ? 2.0f : mode > 1 ? 0.0f : 1.0f;
        format->SetFromSurfaceNow(false, v);
      }
    }
    for (int i = 0; i < 2; ++i) {
      tController* c = SendRouteController[size_t(i)];
      // When one controller fills both slots it is routed once, to input 0; a second pass would
      // overwrite that with input 1.
      if (!c || (i == 1 && c == SendRouteController[0])) continue;
      setRoute(c, Effect ? int32_t(Effect->ID()) * 65536 + i * 256 : 0);
    }
  };

  // Kept from the present effect, so that its replacement has the same number and channel ID.
  int32_t logical = -1, id = -1;
  if (FXChannel) {
    logical = FXChannel->DataRec.nLogicalChannel;
    id = FXChannel->ID();
  }
  if (same) {
    // The ID is copied and FXChannel dropped before the command runs, because the command deletes
    // the channel and the pointer would be left dangling.
    const uint16_t gone = FXChannel->ID();
    FXChannel = nullptr;
    // Removing unroutes every user of the effect; mirrored consoles follow.
    if (CommandList) CommandList->Execute(kDeleteFXGroup, kDeleteFXSub, 0, gone, true);
    routeIn(nullptr);
    SetActiveRow(0);
    FillGrid();
    return;
  }
  if (!FXChannel) {
    const tFactoryFXEntry* entry = FactoryFXEntryOf(aPreset->FXResource);
    const int signals = entry && entry->FixedSignals ? entry->Signals : mode;
    // A new effect needs both free engine channels and permission for its type. Testing before the
    // command lets the panel name the reason itself.
    if (FindFreeFXResource(signals, aPreset->FXResource, mode) < 0 ||
        !CanChangeFXType(aPreset->FXResource, mode, 0)) {
      SetActiveRow(0);
      ShowInformation(kNoRoomText, nScreen);
      return;
    }
    // Numbers run from 1 to 256, so entry 0 is unused; indexes are the low byte of the channel ID,
    // from 0 to 255.
    std::vector<bool> numbers(257), indexes(256);
    for (int32_t i = 0; i < group->Count(); ++i) {
      const tChannel* c = group->Channel(i);
      if (c->DataRec.nLogicalChannel >= 1 && c->DataRec.nLogicalChannel <= 256)
        numbers[size_t(c->DataRec.nLogicalChannel)] = true;
      indexes[size_t(c->ID() & 0xFF)] = true;
    }
    // The lowest free number and the lowest free index are found separately. With numbers 1, 2 and
    // 4 taken the new one is 3; with indexes 0, 1 and 3 taken it is 2.
    logical = 1;
    while (logical <= 256 && numbers[size_t(logical)]) ++logical;
    int index = 0;
    while (index < 256 && indexes[size_t(index)]) ++index;
    if (index >= 256 || group->Count() >= MaxEffects) {
      SetActiveRow(0);
      ShowInformation(kNoRoomText, nScreen);
      return;
    }
    id = (cgFX << 8) + index;
  }
  // The effect is made or replaced, recalled and passed on to mirrored
  // consoles as one FX recall.
  const int32_t position = PresetsList->IndexOf(aPreset);
  if (CommandList)
    CommandList->Execute(kRecallFXGroup, kRecallFXSub, position, int32_t(uint32_t(id) | uint32_t(mode) << 16), true);
  // Looked up only after the command, because a new effect's channel does not exist before it.
  FXChannel = modules::FindChannel(uint16_t(id));
  if (FXChannel) {
    if (FXChannel->DataRec.Preset != aPreset) {
      // The recall was refused: the old effect stays, fed as before.
      routeIn(FXChannel);
      FillGrid();
      return;
    }
    FXChannel->DataRec.nLogicalChannel = uint16_t(logical);
    FXChannel->DataRec.Title = aPreset->Name.substr(0, 31);
    routeIn(FXChannel);
  }
  if (OwnerChannelForm) {
    // The effect's panel opens beside the strip that feeds it, unless one
    // already shows it there.
    if (FXChannel && SendRouteController[0]) {
      const auto& beside = OwnerChannelForm->FXForms;
      const bool shown = std::any_of(beside.begin(), beside.end(), [this](const TChannelForm* f) { return f->Channel == FXChannel; });
      auto* owner = dynamic_cast<tChannel*>(OwnerChannelForm->Channel);
      // The send is named by its module in bits 8 to 15, its band in bits 16 to 23 and the owner's
      // group in the top byte.
      if (!shown && owner)
        OwnerChannelForm->DisplayEffect(uint32_t(SendModule) << 8 | uint32_t(SendBand) << 16 | uint32_t(owner->ID() >> 8) << 24,
                                        int32_t(uint32_t(FXChannel->ID()) << 16), 1);
    }
    // The panel keeps serving the owner's send, now feeding the effect.
    EnableChannelKeys();
    FillGrid();
    return;
  }
  // Without an owner form the panel turns to the effect itself, which renews the title, the sends
  // and the list.
  SetChannel(FXChannel);
}

void TFXPresetsForm::RefreshTimerEvent() {
  // A single | asks both SHARCs each time; || would skip the second whenever the first had
  // changed.
  const bool changed = SharcFXResourceManager(0).Changed() | SharcFXResourceManager(1).Changed();
  if ((EngineFXAvailability() != LastFXResourcesOK || changed) && Action != 205) FillGrid();
}

void TFXPresetsForm::GroupTouched(int Row) {
  if (Row < 1 || Row > int(GroupsList.size())) return;
  if (GroupsGrid->EditorMode()) {
    // While a name is being edited, touches on the factory groups and on the edited row itself are
    // ignored.
    if (Row <= kFactoryGroups || Row == GroupsGrid->Row()) return;
    // A name typed while editing is sent before moving on. GroupsList is not rebuilt in between,
    // so Row still points at the touched group.
    if (Action == presetcmd::kNotes) CommitGroupName();
    CloseGroupsEditor();
  }
  CurrentGroupName = GroupsList[size_t(Row - 1)];
  GroupsGrid->SetRow(Row);
  FillGrid();
  if (Action == presetcmd::kNotes && shown_->Count() > 0) ActivateGroupsEditor(Row);
}

void TFXPresetsForm::ActivateGroupsEditor(int aRow) {
  const int groups = int(GroupsList.size());
  if (aRow <= 0 || groups == 0 || GroupsGrid->EditorMode()) return;
  // A touch below the last group edits the last one.
  const int row = std::min(aRow, groups);
  // The first kFactoryGroups rows cannot be renamed.
  if (row <= kFactoryGroups) return;
  GroupsGrid->SetRow(row);
  // The old name is kept so that CommitGroupName can tell whether anything was changed.
  editedGroup_ = GroupsList[size_t(row - 1)];
  GroupsGrid->Options |= ui::goEditing | ui::goAlwaysShowEditor;
  GroupsGrid->SetEditorMode(true);
  if (auto* editor = GroupsGrid->InplaceEditor()) {
    editor->BorderSingle = false;
    if (KeyPadShowHook) KeyPadShowHook(editor, GroupsGrid->CellRect(0, row), KeypadAbove);
  }
}

void TFXPresetsForm::CommitGroupName() {
  if (!GroupsGrid->EditorMode() || !PresetsList) return;
  const auto* editor = GroupsGrid->InplaceEditor();
  // The editor holds what has been typed; the cell serves only if there is no editor.
  const std::string text = editor ? editor->Text() : GroupsGrid->Cells(0, GroupsGrid->Row());
  if (text.empty() || text == editedGroup_ || shown_->Count() == 0) return;
  // The group's first listed preset names it; the command renames them all.
  const int32_t position = PresetsList->IndexOf(shown_->Items(0));
  if (position < 0) return;
  RunTextCommand(presetcmd::kRenameGroup, position, text);
  // Cut to 31 characters like other names here, so that the next SetGroup looks for the group
  // under its new name.
  CurrentGroupName = text.substr(0, 31);
}

void TFXPresetsForm::CloseGroupsEditor() {
  if (!GroupsGrid->EditorMode()) return;
  // The keypad is hidden while the editor it serves is still there; after editor mode ends there
  // may be none to name.
  if (KeyPadHideHook && GroupsGrid->InplaceEditor()) KeyPadHideHook(GroupsGrid->InplaceEditor());
  GroupsGrid->SetEditorMode(false);
  GroupsGrid->Options &= ~(ui::goEditing | ui::goAlwaysShowEditor);
  editedGroup_.clear();
}

// Return sends the typed name and escape drops it; both end the action. The key is set to 0 so
// that it is not handled further, and the refill comes last to show the new names.
void TFXPresetsForm::GroupsGridKeyPress(char& Key) {
  if (Action == 0 || (Key != char(ui::VK_RETURN) && Key != char(ui::VK_ESCAPE))) return;
  if (GroupsGrid->EditorMode() && Key == char(ui::VK_RETURN)) CommitGroupName();
  CloseGroupsEditor();
  Key = 0;
  SetAction(0);
  FillGrid();
}

void TFXPresetsForm::GroupsGridSelectCell(int Row, bool& CanSelect) {
  CanSelect = Row >= 1 && Row <= int(GroupsList.size()) && !(GroupsGrid->EditorMode() && Row <= kFactoryGroups);
}

void TFXPresetsForm::FormClose() {
  // Several paths can close the panel, some from within its own handlers, so a second call must do
  // nothing.
  if (closed_) return;
  closed_ = true;
  refresh_.reset();
  // Emptied on closing and not only in the destructor, so that the next toggle opens a new panel
  // even if this object still exists.
  for (TFXPresetsForm*& slot : FXPresetsForms)
    if (slot == this) slot = nullptr;
  if (CallingButton) CallingButton->SetValue(0);
  // The rack's keys belong to a panel without an owner form; one opened from a strip leaves them
  // alone.
  if (EffectsForm && !OwnerChannelForm) {
    EffectsForm->ClearPresetsButtons();
    EffectsForm->NewEffectButton->SetValue(0);
  }
  TListForm::FormClose();
}

TFXPresetsForm* ToggleFXPresetsForm(ui::TComponent* Owner, int Screen, tChannel* aChannel) {
  if (Screen < 0 || Screen >= int(FXPresetsForms.size())) return nullptr;
  // A second call for the same screen closes the open panel and opens none, giving null.
  if (TFXPresetsForm* open = FXPresetsForms[size_t(Screen)]) {
    open->FormClose();
    return nullptr;
  }
  auto* f = new TFXPresetsForm(Owner, Screen);
  FXPresetsForms[size_t(Screen)] = f;
  f->FormCreate();
  if (EffectsForm && Screen == 0) {
    // At the rack's top right, left of its right ear.
    const ui::TControl* rack = EffectsForm->RackPanel;
    f->SetBounds(EffectsForm->Left() + rack->Left() + TEffectsForm::kRackWidth - TEffectsForm::kEarWidth - f->Width(),
                 EffectsForm->Top() + rack->Top(), f->Width(), f->Height());
  }
  f->SetChannel(aChannel);
  f->Show();
  f->BringToFront();
  return f;
}

TFXPresetsForm* ToggleFXPresetsForm(TChannelForm& Form, uint8_t Module, uint8_t Band, tKXButton32* CallingButton) {
  auto* channel = dynamic_cast<tChannel*>(Form.Channel);
  // The form of an FX channel uses the panel of screen 0, whichever screen the form is on.
  const int screen = channel && (channel->ID() >> 8) == cgFX ? 0 : Form.Screen;
  if (screen < 0 || screen >= int(FXPresetsForms.size())) return nullptr;
  if (TFXPresetsForm* open = FXPresetsForms[size_t(screen)]) {
    open->FormClose();
    if (CallingButton) CallingButton->SetValue(0);
    return nullptr;
  }
  auto* f = new TFXPresetsForm(Form.Owner() ? Form.Owner() : &Form, screen);
  FXPresetsForms[size_t(screen)] = f;
  f->FormCreate();
  // The owner form and the send have to be set before SetChannel, which reads them for the title,
  // the present route and the forced mono.
  f->OwnerChannelForm = &Form;
  f->SendModule = Module;
  f->SendBand = Band;
  f->CallingButton = CallingButton;
  // Beside the strip's panel, at the screen's top (insert A: its bottom).
  const int parentWidth = Form.Parent() ? Form.Parent()->Width() : 1024;
  int left = Form.Left();
  // When the panel would pass the right edge, its right side is lined up with the form's, but not
  // left of 0. A form at 700, 300 wide, with a panel 500 wide gives 700 + 300 - 500 = 500.
  if (left + f->Width() > parentWidth) left = std::max(0, Form.Left() + Form.Width() - f->Width());
  const int top = Module == mtInsert && Band == 0 ? 767 - f->Height() : 0;
  f->SetBounds(left, top, f->Width(), f->Height());
  f->SetChannel(channel);
  if (CallingButton) CallingButton->SetValue(1);
  f->Show();
  f->BringToFront();
  return f;
}

// Hands an open panel over to another form and never opens one, giving null if there is none. The
// send's module and band stay, so the panel now serves the same send of the new strip.
TFXPresetsForm* ShowFXPresetsForm(int Screen, tKXButton32* CallingButton, TChannelForm& Form) {
  if (Screen < 0 || Screen >= int(FXPresetsForms.size())) return nullptr;
  TFXPresetsForm* f = FXPresetsForms[size_t(Screen)];
  if (!f) return nullptr;
  // On screen 0 the panel keeps its owner form and its place; only the key and the channel change.
  if (Screen != 0) {
    f->OwnerChannelForm = &Form;
    // At the form's left edge, or its right edge where it would leave the
    // screen.
    const int parentWidth = f->Parent() ? f->Parent()->Width() : 1024;
    int left = Form.Left();
    if (left + f->Width() > parentWidth) left = std::max(0, Form.Left() + Form.Width() - f->Width());
    f->SetBounds(left, f->Top(), f->Width(), f->Height());
  }
  // The former key is released, unless it is the same one, before the new one is set.
  if (f->CallingButton && f->CallingButton != CallingButton) f->CallingButton->SetValue(0);
  f->CallingButton = CallingButton;
  f->SetChannel(dynamic_cast<tChannel*>(Form.Channel));
  if (CallingButton) CallingButton->SetValue(1);
  f->Show();
  f->BringToFront();
  return f;
}

namespace {
class tFXLiveEntry : public ILiveEntryProcessing {
public:
  void CloseFXPresetsPanels() override {
    // Runs over all the slots; CloseFXPresetsForm passes by the empty ones.
    for (int screen = 0; screen < int(FXPresetsForms.size()); ++screen) CloseFXPresetsForm(screen);
  }
  void StopGangBuilding() override { StopGraphicEQGangBuilding(); }
};
}  // namespace

void InstallFXPresetsPanel() {
  // Static because its address is handed out and must stay valid after this function returns.
  static tFXLiveEntry liveEntry;
  OpenPanels().Opened<ILiveEntryProcessing>(&liveEntry);
  StripPanelFactories.ToggleFXPresetsForm = [](TChannelForm& Panel, int Module, int Band, tKXButton32* Key) {
    ToggleFXPresetsForm(Panel, uint8_t(Module), uint8_t(Band), Key);
  };
  StripPanelFactories.HandOverFXPresetsForm = [](TChannelForm& Strip,
                                                 const std::function<bool(const tConsoleList*)>& Keeps) {
    const int screen = Strip.Screen;
    // Only panels on the strips' screens are handed over; screen 0 is left as it is.
    if (screen <= 0 || screen >= int(FXPresetsForms.size())) return;
    TFXPresetsForm* open = FXPresetsForms[size_t(screen)];
    if (!open) return;
    // Keeps judges by the channel list of the present owner form, or null without one. A no closes
    // the panel, a yes ties it to the new strip with no key held down.
    if (!Keeps(open->OwnerChannelForm ? open->OwnerChannelForm->Channel : nullptr)) {
      open->FormClose();
      return;
    }
    ShowFXPresetsForm(screen, nullptr, Strip);
  };
  // A panel serving a send of a form that goes closes with it: nothing is
  // left to route.
  StripPanelFactories.ChannelFormFreed = [](TChannelForm& Form) {
    for (TFXPresetsForm* open : FXPresetsForms)
      if (open && open->OwnerChannelForm == &Form) {
        // The key is forgotten first, because FormClose would otherwise set it while its form is
        // going. The owner is cleared only afterwards, since FormClose reads it to decide whether
        // the rack's keys are its concern.
        open->CallingButton = nullptr;
        open->FormClose();
        open->OwnerChannelForm = nullptr;
      }
  };
}

void CloseFXPresetsForm(int Screen) {
  if (Screen < 0 || Screen >= int(FXPresetsForms.size())) return;
  if (TFXPresetsForm* open = FXPresetsForms[size_t(Screen)]) open->FormClose();
}
