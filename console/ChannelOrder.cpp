/*
 * Edits the order of input, aux and group channels for a new console structure and shows it in a
 * panel beside the structure panel. An order is two strings of equal length, one byte per channel:
 * its number in one and its width code at the same position in the other. The panel's buttons do
 * not change these strings themselves; they execute commands, and ProcessChannelOrderCommand edits
 * the structure panel's strings and the counts in NewConsoleRec, then copies the result back into
 * the open panel. Without a structure panel neither the commands nor the order panel do anything.
 */
#include "console/ChannelOrder.h"

#include <algorithm>
#include <array>

#include "console/Structure.h"
#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

// Null while no panel is open; at most one exists at a time.
TChannelOrderForm* ChannelOrderForm = nullptr;

namespace {

constexpr int kOrderPanelWidth = 340, kOrderPanelHeight = 420;
// Together 135 pixels, which leaves room for the scroller before the buttons start at 340 - 100 =
// 240.
constexpr std::array<int, 3> kOrderColWidths = {27, 67, 41};
constexpr uint32_t kRepeatIntervalMs = 100;
// The width names of the order's rows, by width code 1..8.
const char* const StereoModeNames[] = {"mono", "stereo", "LCR", "LCRS", "5.0", "5.1", "6.1", "7.1"};
// Ticks before the second move, and the counts at which the first moves
// repeat: 400, 600, 800 and 1000 ms, then every tick.
constexpr int kRepeatStartCount = 10;

// The rows of the list: the positions of the order, not owned.
class tChannelOrderList : public tKXList {
public:
  // The items are row numbers cast to pointers, not objects, so the list must not free them.
  tChannelOrderList() : tKXList(128, "ChannelOrderList") { AutoFree = false; }
  // Row numbers are made anew from the order by GetValues, so loading and storing have nothing to
  // do.
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

// The tag tells the press handler what to do: a width code for the add buttons, a direction of -1
// or 1 for the move buttons.
tKXButton32* OrderButton(ui::TWinControl* parent, const char* name, const char* caption, int tag, int top) {
  auto* b = new tKXButton32(parent);
  b->Name = name;
  b->SetBounds(kOrderPanelWidth - 100, top, 92, 28);
  b->SetCaption(caption);
  b->SetCurveMax(1);
  b->Tag = tag;
  b->SetParent(parent);
  return b;
}

// Adds by, 1 or -1, to the count for this type and width; width code 1 is at index 0. Inputs of
// both widths share nInputs[0], and a stereo one also changes InputStereoCount. The counts are
// unsigned, so -1 is only right for a channel that was counted before.
void GrowCount(uint8_t type, uint8_t width, int by) {
  if (width < 1 || width > 8) return;
  const size_t w = size_t(width - 1);
  switch (type) {
    case 1:
      NewConsoleRec.nInputs[0] = uint16_t(NewConsoleRec.nInputs[0] + by);
      if (width == 2 && StructureForm) StructureForm->InputStereoCount += by;
      break;
    case 5: NewConsoleRec.nAuxes[w] = uint16_t(NewConsoleRec.nAuxes[w] + by); break;
    case 6: NewConsoleRec.nGroups[w] = uint16_t(NewConsoleRec.nGroups[w] + by); break;
    default: break;
  }
}

// Commands 406/1 to 406/3: add, move and delete by position and number.
void ProcessChannelOrderCommand(uint16_t SubID, int32_t Index, int32_t Value) {
  TStructureForm* s = StructureForm;
  if (!s) return;
  // Bits 8-15 hold the type; the low byte is a width when adding and a channel number otherwise.
  // So 0x0602 adds a stereo group with sub-ID 1 but deletes group number 2 with sub-ID 3.
  const uint8_t type = uint8_t((Value >> 8) & 0xFF), low = uint8_t(Value & 0xFF);
  if (type != 1 && type != 5 && type != 6) return;
  // References to the structure panel's own strings: each insert or erase must be made in both, or
  // numbers and widths no longer match.
  std::string& ids = s->OrderIDs(type);
  std::string& modes = s->OrderModes(type);
  if (SubID == 1) {
    // Checked again here, since a command need not come from an enabled button.
    if (!ChannelOrderAddFits(type, low)) return;
    // A new channel takes the lowest number free in both the running console and the order. If the
    // console uses 0, 1 and 2 and the order holds 0, 2 and 3, the new number is 4: number 1 still
    // belongs to a channel of the console.
    tSet256 used = TheConsole ? TheConsole->GetUsedIDs(type) : tSet256();
    // The cast keeps numbers above 127 from turning negative where char is signed.
    for (char c : ids) used.set(uint8_t(c));
    int number = 0;
    while (number < 256 && used.test(size_t(number))) ++number;
    if (number > 255) return;
    // Index counts from 1, and the new entry goes in front of the one standing there. With five
    // entries, 2 inserts at offset 1, while 9 is clamped to 6 and appends at offset 5.
    const size_t at = size_t(std::clamp<int32_t>(Index, 1, int32_t(ids.size()) + 1) - 1);
    ids.insert(at, 1, char(number));
    modes.insert(at, 1, char(low));
    GrowCount(type, low, 1);
    if (type == 6) {
      // The master group must be at least as wide as a group being added: a stereo master becomes
      // 5.1 when a 5.1 group arrives.
      const size_t m = ids.find(char(NewConsoleRec.MasterGroupID));
      if (NewConsoleRec.MasterGroupID != kNoMasterGroup && m != std::string::npos && uint8_t(modes[m]) < low)
        s->ChangeMasterGroupMode(low);
    }
  } else if (SubID == 2 || SubID == 3) {
    // The channel is found by its number, so Index matters only as the target of a move.
    const size_t p = ids.find(char(low));
    if (p == std::string::npos) return;
    // Read before the erase, because both the move and the delete still need it.
    const uint8_t width = uint8_t(modes[p]);
    ids.erase(p, 1);
    modes.erase(p, 1);
    if (SubID == 2) {
      // The target is a position in the finished order. Moving A to 3 in A B C D leaves B C D,
      // then inserts at offset 2 and gives B C A D.
      const size_t at = size_t(std::clamp<int32_t>(Index, 1, int32_t(ids.size()) + 1) - 1);
      ids.insert(at, 1, char(low));
      modes.insert(at, 1, char(width));
    } else {
      GrowCount(type, width, -1);
      if (type == 6 && low == NewConsoleRec.MasterGroupID) {
        // With the master gone, its mode becomes the widest among the groups that remain, or mono
        // if there are none.
        uint8_t widest = 1;
        for (char m : modes) widest = std::max(widest, uint8_t(m));
        s->ChangeMasterGroupMode(widest);
      }
    }
  } else {
    return;
  }
  // Only a command that changed the order gets this far.
  ClearSettings.set(csRebuildBanks);
  // Comes before the order panel's refresh, which judges its add buttons by the structure panel's
  // count labels.
  s->GetValues();
  // The panel works on copies, so they are replaced here, but only if it shows the type that
  // changed.
  if (ChannelOrderForm && ChannelOrderForm->ChannelType == type) {
    ChannelOrderForm->IDs = ids;
    ChannelOrderForm->StereoModes = modes;
    ChannelOrderForm->GetValues();
  }
}

void ShowChannelOrderPanel(int Value) {
  // A negative value toggles the panel, and opening it that way shows the inputs.
  if (Value < 0) Value = ChannelOrderForm ? 0 : 1;
  if (Value == 0) {
    CloseChannelOrderPanel();
    return;
  }
  // An open panel is left as it is, even when another type is asked for; it has to be closed
  // first.
  if (ChannelOrderForm || !StructureForm) return;
  const uint8_t type = uint8_t(Value == 1 || Value == 5 || Value == 6 ? Value : 1);
  // A panel of the main screen beside the structure panel, closed with it.
  ChannelOrderForm = new TChannelOrderForm(ScreenForms[0] ? static_cast<ui::TComponent*>(ScreenForms[0]) : StructureForm);
  ChannelOrderForm->SetVarPointer(&ChannelOrderForm);
  ChannelOrderForm->SetChannels(type);
}

}  // namespace

// Whether one more channel of this width can be added: the order must be below its entry limit,
// and the label for the width must exist, be enabled and have room. Inputs can only be mono or
// stereo.
bool ChannelOrderAddFits(uint8_t acType, uint8_t Width) {
  TStructureForm* s = StructureForm;
  if (!s || s->OrderIDs(acType).size() >= kMaxOrderEntries) return false;
  const bool stereoInput = acType == 1 && Width == 2;
  // Stereo inputs draw on the mono label's count, so that label decides for both widths.
  tKXLabel32* label = s->CountLabel(acType, stereoInput ? 1 : Width);
  if (!label || !label->Enabled() || (acType == 1 && Width > 2)) return false;
  // A stereo input takes two processing paths.
  const int need = stereoInput ? 2 : 1;
  // With a maximum of 48 and a value of 47, a mono input still fits but a stereo one does not.
  return int(label->CurveMax()) - label->Value() >= need;
}

TChannelOrderForm::TChannelOrderForm(ui::TComponent* Owner) : TListForm(Owner, nullptr, "ChannelOrderForm") {
  ui::TForm::SetBounds(0, 0, kOrderPanelWidth, kOrderPanelHeight);
  OrderList = std::make_unique<tChannelOrderList>();
  // The base form works through this plain pointer, while OrderList keeps the ownership.
  List = OrderList.get();
  CloseButton->SetLeft(kOrderPanelWidth - CloseButton->Width() - 2);
  // Goes through the common close function, so the order buttons on the structure panel are
  // released too.
  CloseButton->OnChange = [](ui::TObject*) { CloseChannelOrderPanel(); };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  // The three columns have fixed widths.
  ResetWidthsButton->SetVisible(false);
  Grid->SetColCount(int(kOrderColWidths.size()));
  int width = 0;
  for (size_t c = 0; c < kOrderColWidths.size(); ++c) {
    Grid->SetColWidths(int(c), kOrderColWidths[c]);
    width += kOrderColWidths[c];
  }
  // The grid is 135 + 2 = 137 wide from 4, so the scroller starts at 141.
  Grid->SetBounds(4, 44, width + 2, kOrderPanelHeight - 52);
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  const char* heads[] = {"no", "name", "width"};
  for (int c = 0; c < 3; ++c) Grid->Cells(c, 0) = heads[c];

  // Tops run 44, 76, 108, 140 and 172 for adding, 220 and 252 for moving and 300 for deleting; the
  // steps of 48 set the groups apart.
  int top = 44;
  AddMonoButton = OrderButton(this, "AddMonoButton", "   add mono", 1, top);
  AddStereoButton = OrderButton(this, "AddStereoButton", "   add stereo", 2, top += 32);
  AddLCRButton = OrderButton(this, "AddLCRButton", "  add LCR", 3, top += 32);
  AddLCRSButton = OrderButton(this, "AddLCRSButton", "   add LCRS", 4, top += 32);
  Add51Button = OrderButton(this, "Add51Button", "  add 5.1", 6, top += 32);
  ChannelMoveUpButton = OrderButton(this, "ChannelMoveUpButton", "    move up", -1, top += 48);
  ChannelMoveDownButton = OrderButton(this, "ChannelMoveDownButton", "    move dn", 1, top += 32);
  ChannelDeleteButton = OrderButton(this, "ChannelDeleteButton", "  delete", 0, top += 48);
  for (tKXButton32* b : {AddMonoButton, AddStereoButton, AddLCRButton, AddLCRSButton, Add51Button}) {
    // Acts on the press only; a change back to 0 is ignored.
    b->OnChange = [this, b](ui::TObject*) {
      if (b->Value() != 0) AddButtonChange(b);
    };
    b->OnRelease = [this, b](ui::TObject*) { ButtonRelease(b); };
  }
  for (tKXButton32* b : {ChannelMoveUpButton, ChannelMoveDownButton}) {
    b->OnChange = [this, b](ui::TObject*) {
      if (b->Value() != 0) MoveButtonTouch(b);
    };
    b->OnRelease = [this, b](ui::TObject*) { ButtonRelease(b); };
  }
  ChannelDeleteButton->OnChange = [this](ui::TObject*) {
    if (ChannelDeleteButton->Value() != 0) DeleteButtonChange();
  };
  ChannelDeleteButton->OnRelease = [this](ui::TObject*) { ButtonRelease(ChannelDeleteButton); };
  RepeatTimer.SetInterval(kRepeatIntervalMs);
  // Runs only while a move button is held: MoveButtonTouch starts it and ButtonRelease stops it.
  RepeatTimer.SetEnabled(false);
  RepeatTimer.SetOnTimer([this] { RepeatTimerEvent(); });
}

TChannelOrderForm::~TChannelOrderForm() {
  RepeatTimer.SetEnabled(false);
  // OrderList is destroyed before the base class's destructor runs, so the base must not be left
  // pointing at it.
  List = nullptr;
  // CloseChannelOrderPanel may have cleared the global already and a newer panel may stand there;
  // that one is left alone.
  if (ChannelOrderForm == this) ChannelOrderForm = nullptr;
}

// Expects an open structure panel, which ShowChannelOrderPanel has checked.
void TChannelOrderForm::SetChannels(uint8_t acType) {
  ChannelType = acType;
  SetTitle(acType == 5 ? "Order of Aux Busses" : acType == 6 ? "Order of Group Busses" : "Order of Input Channels");
  TStructureForm* s = StructureForm;
  tKXButton32* caller = acType == 5 ? s->AuxOrderButton : acType == 6 ? s->GroupOrderButton : s->InputOrderButton;
  // Places the panel 16 pixels left of the button that opens it: a button at 500 gives 500 - 340 -
  // 16 = 144. Where that would be negative it starts at 0.
  const int left = std::max(0, s->Left() + caller->Left() - kOrderPanelWidth - 16);
  SetBounds(left, s->Top() + caller->Top(), kOrderPanelWidth, kOrderPanelHeight);
  // Both strings are cut to the same length so that they stay in step.
  IDs = s->OrderIDs(acType).substr(0, kMaxOrderEntries);
  StereoModes = s->OrderModes(acType).substr(0, kMaxOrderEntries);
  // Only groups offer LCR, LCRS and 5.1; inputs and auxes keep mono and stereo.
  const bool wide = acType == 6;
  for (tKXButton32* b : {AddLCRButton, AddLCRSButton, Add51Button}) b->SetVisible(wide);
  FormCreate();
  GetValues();
  Show();
}

void TChannelOrderForm::GetValues() {
  OrderList->Clear();
  // Counting from 1 matches the grid's rows below the headings and keeps the items from being
  // null.
  for (size_t k = 0; k < IDs.size(); ++k) OrderList->Add(reinterpret_cast<void*>(uintptr_t(k + 1)));
  FillGrid();
  for (tKXButton32* b : {AddMonoButton, AddStereoButton, AddLCRButton, AddLCRSButton, Add51Button}) {
    // Judged anew at each refresh, as every channel added or deleted changes the room left.
    b->SetEnabled(ChannelOrderAddFits(ChannelType, uint8_t(b->Tag)));
    b->SetValue(0);
  }
}

void TChannelOrderForm::FillRow(int Row) {
  // Cleared first, so a row past the end of the order shows nothing.
  for (int c = 0; c < 3; ++c) Grid->Cells(c, Row).clear();
  if (Row < 1 || Row > int(IDs.size())) return;
  Grid->Cells(0, Row) = std::to_string(Row);
  // Type and number form the channel's ID: group 3 is 0x0603. A channel just added is not yet in
  // the running console, so its name stays blank.
  const uint16_t id = uint16_t(ChannelType << 8 | uint8_t(IDs[size_t(Row - 1)]));
  if (tChannel* c = TheConsole ? TheConsole->FindChannelID(id) : nullptr) Grid->Cells(1, Row) = c->Title();
  const uint8_t mode = uint8_t(StereoModes[size_t(Row - 1)]);
  if (mode >= 1 && mode <= 8) Grid->Cells(2, Row) = StereoModeNames[mode - 1];
}

void TChannelOrderForm::AddButtonChange(tKXButton32* Button) {
  // Without a valid row the last one is taken, or 1 for an empty order. The new channel takes the
  // active row and pushes the old one down.
  if (ActiveRow < 1 || ActiveRow > ItemCount()) SetActiveRow(std::max(1, ItemCount()));
  if (CommandList)
    CommandList->Execute(kChannelOrderCommand, 1, ActiveRow, int32_t(ChannelType) << 8 | int32_t(Button->Tag), false);
  // The new entry is where the operator looks.
  if (ActiveRow >= 1 && ActiveRow <= ItemCount()) SetActiveRow(ActiveRow);
}

void TChannelOrderForm::DeleteButtonChange() {
  if (ActiveRow < 1 || ActiveRow > int(IDs.size())) return;
  const uint8_t number = uint8_t(IDs[size_t(ActiveRow - 1)]);
  if (ChannelType == 6) {
    const uint8_t width = uint8_t(StereoModes[size_t(ActiveRow - 1)]);
    // Counts the groups wider than mono in the new structure. With one stereo group and no other
    // wide one, deleting it is refused; with a 5.1 group beside it the count is 2 and the check
    // passes.
    int wide = 0;
    for (int w : {2, 3, 4, 6, 8}) wide += NewConsoleRec.nGroups[size_t(w - 1)];
    if (number == ConsoleRec.MasterGroupID) {
      ShowInformation("Session Structure\r\nCannot Delete Master Group", 0);
      return;
    }
    if (width >= 2 && wide == 1) {
      ShowInformation("Session Structure\r\nCannot delete - at least one stereo or surround group is required", 0);
      return;
    }
  }
  // The channel is named by its number; the handler does not use the row for a delete.
  if (CommandList)
    CommandList->Execute(kChannelOrderCommand, 3, ActiveRow, int32_t(ChannelType) << 8 | int32_t(number), false);
}

// A move past either end does nothing, so a held button can go on repeating there.
void TChannelOrderForm::MoveChannel(int Direction) {
  const int target = ActiveRow + Direction;
  if (ActiveRow < 1 || ActiveRow > int(IDs.size()) || target < 1 || target > int(IDs.size())) return;
  const uint8_t number = uint8_t(IDs[size_t(ActiveRow - 1)]);
  if (CommandList)
    CommandList->Execute(kChannelOrderCommand, 2, target, int32_t(ChannelType) << 8 | int32_t(number), false);
  // The selection follows the channel, so the next repeat moves the same one again.
  SetActiveRow(target);
}

// The first move is made at once; the full count then delays the repeats.
void TChannelOrderForm::MoveButtonTouch(tKXButton32* Button) {
  MoveChannel(int(Button->Tag));
  RepeatingCount = kRepeatStartCount;
  RepeatTimer.SetEnabled(true);
}

void TChannelOrderForm::RepeatTimerEvent() {
  // Starting from 10, the fourth tick brings the count to 6 and the tenth to 0. It stays at 0, so
  // each later tick moves the channel.
  if (RepeatingCount > 0) --RepeatingCount;
  if (RepeatingCount == 0 || RepeatingCount == 2 || RepeatingCount == 4 || RepeatingCount == 6)
    MoveChannel(ChannelMoveUpButton->TouchCount > 0 ? -1 : 1);
}

// Serves the add and delete buttons as well, for which stopping the timer changes nothing.
void TChannelOrderForm::ButtonRelease(tKXButton32* Button) {
  RepeatTimer.SetEnabled(false);
  Button->SetValue(0);
}

void CloseChannelOrderPanel() {
  // The order buttons are released even if no panel is open.
  if (StructureForm)
    for (tKXButton32* b : {StructureForm->InputOrderButton, StructureForm->AuxOrderButton, StructureForm->GroupOrderButton})
      b->SetValue(0);
  if (ChannelOrderForm) {
    TChannelOrderForm* p = ChannelOrderForm;
    // Cleared before the form closes, so code that runs during the close finds no open panel.
    ChannelOrderForm = nullptr;
    p->FormClose();
  }
}

void RegisterChannelOrderCommands() {
  EnsureCommandList();
  CommandList->CreateItem(kChannelOrderCommand, 0, "Channel Order panel", 0,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool) { ShowChannelOrderPanel(v.Int); },
                          0, 0);
  // The names follow the sub-IDs 1 to 3 that ProcessChannelOrderCommand tells apart. The handlers
  // ignore the network flag, so they pass no edit on to peers.
  const char* names[] = {"Add Channel", "Move Channel", "Delete Channel"};
  for (uint16_t sub = 1; sub <= 3; ++sub)
    CommandList->CreateItem(kChannelOrderCommand, sub, names[sub - 1], 0,
                            [](tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& v, bool) {
                              ProcessChannelOrderCommand(SubID, Index, v.Int);
                            },
                            0, 0);
}
