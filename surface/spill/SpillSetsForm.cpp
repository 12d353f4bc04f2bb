/*
 * Shows channel sets as columns against channel types and their channels as rows, under heading
 * rows for each set's name, spill, control-group add and macro. Both grids share one horizontal
 * window that starts at firstSet_, and SetOfColumn turns a screen column into a set for drawing
 * and touch alike. GetValues reads the model into rows, per-type masks and counts, and the draw
 * handlers paint from these and from the live channels. A touch on a member cell changes the
 * channel's set mask directly, while names, spills and macros go out as commands. A timer compares
 * a fingerprint of the model with the last one shown and reloads on a difference, or when
 * RefreshRequired asks for it.
 */
#include "surface/spill/SpillSetsForm.h"

#include <algorithm>
#include <string>

#include "console/ConfirmForms.h"
#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Group.h"
#include "extcontrol/macros/MacroCommands.h"
#include "extcontrol/model/ExtControlStore.h"
#include "surface/banks/Spiller.h"
#include "surface/spill/ChannelSets.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

TSpillSetsForm* SpillSetsForm = nullptr;
// One bit per channel type, set while the type's channels are listed. Being static, it outlives
// the panel, so a reopened panel shows the same types unfolded.
uint32_t TSpillSetsForm::UnfoldedTypes = 0;

namespace {

constexpr uint16_t cmdSpillSets = 1910, subSpillSetName = 200, subSpill = 220;
constexpr int kPanelLeft = 0, kPanelTop = 120, kPanelHeight = 520;
constexpr int kGridLeft = 4, kHeadingTop = 44;
constexpr int kScrollerHeight = 20;
constexpr int kRefreshInterval = 100;
constexpr gfx::TColor kHeadingColour = 0x403830;
constexpr gfx::TColor kLabelColumnColour = 0x803010;  // column 0 is blue
constexpr gfx::TColor kUsedLighten = 0x181820;
constexpr gfx::TColor kPanelColour = 0x282420;
constexpr gfx::TColor kSpillTick = 0x00E000;

// The colour of a channel type's rows (0x00BBGGRR).
gfx::TColor TypeRowColour(int Type) {
  switch (Type) {
    case cgInputs1: return 0x705030;
    case cgAuxOutputs: return 0x307050;
    case cgGroupOutputs: return 0x305070;
    case cgMatrixOutputs: return 0x603060;
    case cgControlGroups: return 0x206868;
    case cgMultis: return 0x685820;
    case cgSoftChannels: return 0x505050;
    case cgTalkbackInput: return 0x304090;
    default: return 0x404040;
  }
}

constexpr int kMacroKeyWidth = 60, kMacroKeyHeight = 40, kMacroGap = 4;
// A new spill macro's colour: LCD colour table entry 6.
constexpr int kSpillMacroLCDColour = 6;
constexpr uint8_t kTriggerSmartKeyOn = 3;

// An LCD table colour as a macro keeps it (red in the low byte).
int32_t MacroColourOf(gfx::TColor32 Colour) {
  // The three channels are placed one by one, so the result does not depend on the byte order of
  // TColor32: red 0x12, green 0x34 and blue 0x56 give 0x563412.
  return int32_t(gfx::RedOf(Colour) | gfx::GreenOf(Colour) << 8 | gfx::BlueOf(Colour) << 16);
}

// Tells whether AssignedIndex may be read as a smart key number (bank times keys per bank, plus
// key). For other trigger types the index must not be compared with a key.
bool SmartKeyMacro(const tMacroRec& m) { return m.AssignedType == 3 || m.AssignedType == 4; }

// A set's macro cell: the trigger text without its final " on" or " off".
std::string SetMacroText(const tMacroRec& m) {
  // At most one ending is cut, because the loop stops at the first match: "Key 5 on" becomes "Key
  // 5". A text with neither ending comes back whole.
  std::string t = tMacrosList::GetAssignedString(m);
  for (const char* end : {" off", " on"}) {
    const std::string e = end;
    if (t.size() >= e.size() && t.compare(t.size() - e.size(), e.size(), e) == 0) {
      t.resize(t.size() - e.size());
      break;
    }
  }
  return t;
}

// Multiplies each colour byte by f, drops the fraction and caps it at 255 so that no byte spills
// into its neighbour. The heading colour 0x403830 times 1.4 gives 0x594E43.
gfx::TColor Scale(gfx::TColor c, double f) {
  auto ch = [&](int shift) { return std::min(255, int(((c >> shift) & 0xFF) * f)) << shift; };
  return gfx::TColor(ch(0) | ch(8) | ch(16));
}

// Adds byte by byte with a cap of 255, where a plain sum of the two numbers could carry from one
// colour into the next. 0x403830 lightened by 0x181820 gives 0x585050.
gfx::TColor Lighten(gfx::TColor c, gfx::TColor by) {
  auto ch = [&](int shift) { return std::min(255, int((c >> shift) & 0xFF) + int((by >> shift) & 0xFF)) << shift; };
  return gfx::TColor(ch(0) | ch(8) | ch(16));
}

std::string TypeHeading(int Type) {
  switch (Type) {
    case cgInputs1: return "Inputs";
    case cgAuxOutputs: return "Auxes";
    case cgGroupOutputs: return "Groups";
    case cgMatrixOutputs: return "Matrix";
    case cgControlGroups: return "Control Groups";
    case cgMultis: return "Multis";
    case cgSoftChannels: return "Soft";
    case cgTalkbackInput: return "Talkback In";
    default: return GroupTypeName(Type);
  }
}

// A channel's formatted number ("Ch 3") and its row text.
std::string ChannelNumberText(const tChannel& Channel) {
  // The second byte of the channel's ID selects the prefix; the number after it is the logical
  // channel from the data record, not the low byte of the ID.
  return ChannelPrefix(uint8_t(Channel.ID() >> 8)) + " " + std::to_string(Channel.DataRec.nLogicalChannel);
}
std::string ChannelRowText(const tChannel& Channel) {
  return Channel.Title().empty() ? ChannelNumberText(Channel) : Channel.Title();
}

// The list handed to the base list form. Its items are pointers into entries_, which owns the
// rows, so AutoFree is off: freeing them here would release memory inside a vector. The rows are
// rebuilt from the model, so loading and storing do nothing.
class tSpillSetsList : public tKXList {
public:
  tSpillSetsList() : tKXList(256, "SpillSetsList") { AutoFree = false; }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

// The index counts sets from 1, except that ClearChannelSet passes -1 when it ends a spill.
// Without a command list the call does nothing.
void RunSpillSetCommand(int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(cmdSpillSets, subSpill, Index, Value, true);
}

}  // namespace

TSpillSetsForm::TSpillSetsForm(ui::TComponent* Owner) : TListForm(Owner, nullptr, "SpillSetsForm") {
  // The base was constructed with no list, so the panel's own is attached here, before FormCreate
  // and before anything can call GetValues, which uses list_ unchecked.
  list_ = std::make_unique<tSpillSetsList>();
  List = list_.get();
  SetTitle("Set Spill");
  SetColor(kPanelColour);
  ResetWidthsButton->SetVisible(false);
  FixedWidth = true;
  const int width = kGridLeft + kMarkWidth + kNameWidth + kVisibleSets * kSetWidth + 2 + 20 + 6;
  ui::TForm::SetBounds(kPanelLeft, kPanelTop, width, kPanelHeight);
  CloseButton->SetLeft(width - CloseButton->Width() - 2);
  CloseButton->OnChange = [](ui::TObject*) { SpillSetsPanelCommand(0); };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());

  const int gridWidth = kMarkWidth + kNameWidth + kVisibleSets * kSetWidth;
  // The heading has one label column where the list below has two, mark and name. Its column 0 is
  // as wide as both together, so the set columns line up; heading column 1 stands over list column
  // 2.
  HeadingGrid = new ui::TStringGrid(this);
  HeadingGrid->Name = "HeadingGrid";
  HeadingGrid->SetColCount(1 + kVisibleSets);
  HeadingGrid->SetRowCount(kHeadingRows);
  HeadingGrid->FixedRows = 0;
  HeadingGrid->FixedCols = 0;
  HeadingGrid->SetDefaultRowHeight(kRowHeight);
  HeadingGrid->GridLineWidth = 0;
  HeadingGrid->SetColWidths(0, kMarkWidth + kNameWidth);
  for (int c = 1; c <= kVisibleSets; ++c) HeadingGrid->SetColWidths(c, kSetWidth);
  HeadingGrid->SetBounds(kGridLeft, kHeadingTop, gridWidth + 2, kHeadingRows * kRowHeight + 2);
  HeadingGrid->SetColor(kHeadingColour);
  HeadingGrid->OnDrawCell = [this](ui::TObject*, int c, int r, gfx::TRect rect, ui::TGridDrawState) {
    DrawHeadingCell(c, r, rect);
  };
  HeadingGrid->OnMouseDown = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) {
    HeadingTouched(x, y);
  };
  HeadingGrid->SetParent(this);
  HeadingGrid->SetTopRow(0);

  const int listTop = kHeadingTop + HeadingGrid->Height() + 2;
  Grid->SetColCount(kFixedCols + kVisibleSets);
  Grid->FixedRows = 1;
  Grid->SetColWidths(0, kMarkWidth);
  Grid->SetColWidths(1, kNameWidth);
  for (int c = kFixedCols; c < kFixedCols + kVisibleSets; ++c) Grid->SetColWidths(c, kSetWidth);
  Grid->Options = ui::goFixedVertLine | ui::goFixedHorzLine;
  Grid->SetDefaultRowHeight(kRowHeight);
  Grid->SetBounds(kGridLeft, listTop, gridWidth + 2, kPanelHeight - listTop - kScrollerHeight - 10);
  Grid->OnDrawCell = [this](ui::TObject*, int c, int r, gfx::TRect rect, ui::TGridDrawState) { DrawListCell(c, r, rect); };
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  DefaultColWidths.assign(size_t(Grid->ColCount()), kSetWidth);

  HorScroller = new tHScroller32(this);
  HorScroller->Name = "HorScroller";
  HorScroller->SetBounds(kGridLeft + kMarkWidth + kNameWidth, Grid->Top() + Grid->Height() + 4,
                         kVisibleSets * kSetWidth, kScrollerHeight);
  HorScroller->SetCurveType(cv_Int);
  HorScroller->SetCurveMin(0);
  HorScroller->SetCurveMax(float(kChannelSetCount - 1));
  HorScroller->SetPageSize(kVisibleSets);
  HorScroller->SetValue(0);
  // Attached after the range and the first value are set. ScrollSets closes the drop-down list and
  // the macro panel, which do not exist yet at this point of the construction, so a change
  // reported earlier would reach null pointers.
  HorScroller->OnChange = [this](ui::TObject*) { ScrollSets(HorScroller->Value()); };
  HorScroller->SetParent(this);

  ScrollBothButton = new tKXButton32(this);
  ScrollBothButton->Name = "ScrollBothButton";
  ScrollBothButton->SetBounds(kGridLeft, Grid->Top() + Grid->Height() + 4, kMarkWidth + kNameWidth - 4, kScrollerHeight);
  ScrollBothButton->SetCaption("scroll");
  ScrollBothButton->SetCurveMax(1);
  ScrollBothButton->Font.Color = gfx::clWhite;
  // Jumps both ways to the far end, or back to the start when both are already there. The last top
  // row is rows plus the fixed row less a page: 30 rows with a page of 12 give 30 + 1 - 12 = 19.
  // The start is row 1, since row 0 is fixed.
  ScrollBothButton->OnTouch = [this](ui::TObject*) {
    const int lastSet = std::max(0, kChannelSetCount - kVisibleSets);
    const int lastRow = std::max(1, ItemCount() + Grid->FixedRows - PageSize());
    // Decided before either direction moves, because ScrollSets changes firstSet_ and reloads the
    // grid, which would spoil the test for the rows.
    const bool atEnds = firstSet_ == lastSet && Grid->TopRow() >= lastRow;
    ScrollSets(atEnds ? 0 : lastSet);
    ScrollGrid(atEnds ? 1 : lastRow);
    SetScroller();
  };
  ScrollBothButton->SetParent(this);

  NameEditor = new tKXLabel32(this);
  NameEditor->Name = "NameEditor";
  NameEditor->SetEditable(true);
  NameEditor->MaxLength = 15;
  NameEditor->SetColor(gfx::clWhite);
  NameEditor->SetVisible(false);
  NameEditor->OnChange = [this](ui::TObject*) { NameEdited(); };
  NameEditor->SetParent(this);

  CGButtonListFrame = new TButtonListFrame(this);
  CGButtonListFrame->Name = "CGButtonListFrame";
  CGButtonListFrame->SetVisible(false);
  CGButtonListFrame->SetParent(this);

  // The macro panel: the smart-key bank keys over the ten smart keys.
  MacroPanel = new ui::TPanel(this);
  MacroPanel->Name = "MacroPanel";
  MacroPanel->SetColor(kLabelColumnColour);
  // Half the smart keys make one row. With ten keys the panel is 5 * 64 + 4 = 324 wide.
  const int macroWidth = kSmartKeys / 2 * (kMacroKeyWidth + kMacroGap) + kMacroGap;
  MacroPanel->SetBounds(0, 0, macroWidth, kMacroGap + kScrollerHeight + 2 * (kMacroKeyHeight + kMacroGap) + kMacroGap);
  for (int b = 0; b < kBankKeys; ++b) {
    tKXButton32* k = new tKXButton32(this);
    k->Name = "MacroBankKey" + std::to_string(b + 1);
    k->SetBounds(kMacroGap + b * (kMacroKeyWidth + kMacroGap), kMacroGap, kMacroKeyWidth, kScrollerHeight);
    k->SetCaption("bank " + std::to_string(b + 1));
    k->Font.Color = gfx::clWhite;
    k->OnTouch = [this, b](ui::TObject*) { SelectSmartKeyBank(b); };
    k->SetParent(MacroPanel);
    BankKeys[size_t(b)] = k;
  }
  for (int key = 0; key < kSmartKeys; ++key) {
    tKXButton32* k = new tKXButton32(this);
    k->Name = "SmartKey" + std::to_string(key + 1);
    // Five keys to a row, below the bank keys. Key 7 is in column 2 of the second row: left 4 + 2
    // * 64 = 132, top 28 + 44 = 72.
    k->SetBounds(kMacroGap + key % 5 * (kMacroKeyWidth + kMacroGap),
                 2 * kMacroGap + kScrollerHeight + key / 5 * (kMacroKeyHeight + kMacroGap), kMacroKeyWidth,
                 kMacroKeyHeight);
    k->Font.Color = gfx::clBlack;
    k->OnTouch = [this, key](ui::TObject*) { SmartKeyTouched(key); };
    k->SetParent(MacroPanel);
    SmartKeys[size_t(key)] = k;
  }
  MacroPanel->SetVisible(false);
  MacroPanel->SetParent(this);
  // -1 marks a set without a macro; FindSetMacros fills in the others on each load.
  SetMacros.fill(-1);

  // The panel may open while a set is already spilled, so the tick starts from the spiller's own
  // state.
  CurrentSpillSet = Spiller().SetSpilled();
  refreshTimer_.SetInterval(kRefreshInterval);
  refreshTimer_.SetOnTimer([this] { CheckRefresh(); });
  refreshTimer_.SetEnabled(true);
  FormCreate();
}

TSpillSetsForm::~TSpillSetsForm() {
  // The timer's handler holds this panel, so it is stopped before anything is taken down.
  refreshTimer_.SetEnabled(false);
  // The question box's answer handler also captured this panel and would call into a destroyed
  // object if it were answered later.
  if (ClearSetConfirmForm) ClearSetConfirmForm->ConfirmEvent = nullptr;
  // list_ is destroyed before the base class's destructor runs, so the base must not be left
  // pointing at it.
  List = nullptr;
  if (SpillSetsForm == this) SpillSetsForm = nullptr;
}

// Counts from the list grid's columns; heading columns must be raised by one first. With two fixed
// columns and firstSet_ 8, column 4 is set 4 - 2 + 8 = 10. Fixed columns and columns past the last
// set give -1, which callers must test before shifting or indexing by it.
int TSpillSetsForm::SetOfColumn(int Col) const {
  const int set = Col - kFixedCols + firstSet_;
  return Col >= kFixedCols && set < kChannelSetCount ? set : -1;
}

// The reverse of SetOfColumn: -1 for a set scrolled out of view as well as for one out of range.
int TSpillSetsForm::ColumnOfSet(int Set) const {
  const int col = Set - firstSet_ + kFixedCols;
  return Set >= 0 && Set < kChannelSetCount && col >= kFixedCols && col < kFixedCols + kVisibleSets ? col : -1;
}

// Gives the cell in the form's coordinates, not the grid's, as the editor and the drop-downs are
// children of the form. A set out of view gives an empty rectangle.
gfx::TRect TSpillSetsForm::HeadingCellRect(int Set, int Row) const {
  const int col = ColumnOfSet(Set);
  if (col < 0) return {};
  return HeadingGrid->CellRect(col - 1, Row).Offset(HeadingGrid->Left(), HeadingGrid->Top());
}

gfx::TRect TSpillSetsForm::ListCellRect(int Set, int Row) const {
  const int col = ColumnOfSet(Set);
  if (col < 0) return {};
  return Grid->CellRect(col, Row).Offset(Grid->Left(), Grid->Top());
}

// The drop-downs and the question box are placed by a set's column, so they are closed before the
// columns move, and even when the position turns out to be unchanged.
void TSpillSetsForm::ScrollSets(int First) {
  First = std::clamp(First, 0, std::max(0, kChannelSetCount - kVisibleSets));
  CloseCGList();
  CloseMacroPanel();
  if (ClearSetConfirmForm) ClearSetConfirmForm->FormClose();
  if (First == firstSet_) return;
  // Stored before the scroller is set: should the scroller report its new value, the nested call
  // finds nothing to change and returns.
  firstSet_ = First;
  if (HorScroller->Value() != First) HorScroller->SetValue(First);
  // The columns' captions follow their sets.
  GetValues();
}

// Whatever the panel draws from the model has to be mixed in here, or a change made elsewhere
// would stay unseen until some other reload. It runs on each timer tick, so it reads without
// building anything.
uint64_t TSpillSetsForm::ShownState() const {
  // A cheap fingerprint of everything the panel shows: channels, their
  // memberships and titles, and the set names.
  uint64_t h = 1469598103934665603ull;
  // Multiplying after each xor makes the order count, so two channels that swap titles alter the
  // result although the same characters are mixed.
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  // The macros a set or a macro key shows, changed by the macro commands
  // from anywhere.
  for (const auto& m : ExtControlStore.Macros.Items) {
    mix(uint64_t(m->AssignedType) << 40 | uint64_t(m->AssignedIndex) << 32 | uint32_t(m->Colour));
    mix(std::hash<std::string>()(m->Name()) ^ uint64_t(m->CommandList.Count()));
  }
  for (uint8_t type : kChannelSetTypes) {
    const tGroup* g = tConsole::FindGroup(type);
    if (!g) continue;
    mix(uint64_t(type) << 32 | uint32_t(g->Count()));
    for (int32_t i = 0; i < g->Count(); ++i)
      if (const tChannel* ch = g->Channel(i)) {
        mix(uint64_t(ch->ID()) << 32 | ch->DataRec.ChannelSets);
        for (char c : ch->Title()) mix(uint8_t(c));
      }
  }
  for (const tChannelSetRec& s : ChannelSetNames) {
    for (char c : s.Name) mix(uint8_t(c));
    mix(s.Colour);
  }
  return h;
}

// Methods set RefreshRequired instead of reloading in the middle of a touch; several requests
// between two ticks then cost one reload. The flag is cleared before loading, and GetValues itself
// stores the new fingerprint.
void TSpillSetsForm::CheckRefresh() {
  const uint64_t now = ShownState();
  if (!RefreshRequired && now == shownState_) return;
  RefreshRequired = false;
  GetValues();
}

// Rebuilds the rows from the model. A type with no channels gets no heading row, and its mask
// stays 0. A folded type still adds to masks and counts, so the headings are right whatever is
// unfolded.
void TSpillSetsForm::GetValues() {
  entries_.clear();
  list_->Clear();
  SetCounts.fill(0);
  for (uint8_t type : kChannelSetTypes) {
    // Cleared before the early exit, so a type that has lost its channels does not keep its old
    // mask.
    UsedSets[type] = 0;
    const tGroup* g = tConsole::FindGroup(type);
    if (!g || g->Count() == 0) continue;
    entries_.push_back({type, nullptr});
    for (int32_t i = 0; i < g->Count(); ++i) {
      tChannel* ch = g->Channel(i);
      if (!ch) continue;
      UsedSets[type] |= ch->DataRec.ChannelSets;
      if ((UnfoldedTypes >> type) & 1u) entries_.push_back({type, ch});
    }
    CountSetMembersOfType(type, SetCounts);
  }
  // The pointers are taken only after entries_ is complete: a push_back can move the vector's
  // storage and would leave earlier pointers dangling. For the same reason each rebuild empties
  // the list along with the rows.
  for (tEntry& e : entries_) list_->Add(&e);
  // The fixed row.
  Grid->Cells(1, 0) = "Clear:";
  for (int c = kFixedCols; c < Grid->ColCount(); ++c) {
    const int set = SetOfColumn(c);
    Grid->Cells(c, 0) = set >= 0 ? "clear " + std::to_string(set + 1) : std::string();
  }
  FindSetMacros();
  // Taken after the macros are found and before the repaint, so that the next timer check compares
  // with what is being shown.
  shownState_ = ShownState();
  FillGrid();
  HeadingGrid->Invalidate();
}

// Fills text for the name column only; the fold mark and the member marks are drawn by
// DrawListCell. The set cells are cleared because a grid row may have held something else before.
void TSpillSetsForm::FillRow(int Row) {
  const int i = Row - Grid->FixedRows;
  if (i < 0 || i >= int(entries_.size())) return;
  const tEntry& e = entries_[size_t(i)];
  Grid->Cells(0, Row).clear();
  Grid->Cells(1, Row) = e.Channel ? ChannelRowText(*e.Channel) : TypeHeading(e.ChannelType);
  for (int c = kFixedCols; c < Grid->ColCount(); ++c) Grid->Cells(c, Row).clear();
}

void TSpillSetsForm::DrawHeadingCell(int Col, int Row, gfx::TRect Rect) {
  gfx::TCanvas& cv = HeadingGrid->Canvas;
  cv.Font.Color = gfx::clWhite;
  cv.Font.Size = 8;
  if (Col == 0) {
    static const char* const kLabels[kHeadingRows] = {"Set Name:", "Spill:", "Add from CG:", "Assign Macro:"};
    cv.Brush.Color = kLabelColumnColour;
    cv.FillRect(Rect);
    cv.TextOut(Rect.Left + 4, Rect.Top + 4, kLabels[Row]);
    return;
  }
  // One more than the heading column, since SetOfColumn counts list columns.
  const int set = SetOfColumn(Col + 1);
  gfx::TColor colour = kHeadingColour;
  bool used = false;
  for (uint8_t type : kChannelSetTypes)
    if (set >= 0 && ((UsedSets[type] >> set) & 1u)) used = true;
  if (Row == 1 && used) colour = Lighten(colour, kUsedLighten);
  // A cell looks pressed while its drop-down or editor is open, so the state variables must go
  // back to -1 when those close.
  const bool pressed = (Row == 2 && set == CurrentSetFromCG) || (Row == 3 && set == CurrentMacroSet) ||
                       (Row == 0 && set == EditedSet);
  if (pressed) colour = Scale(colour, 1.4);
  cv.Brush.Color = colour;
  cv.FillRect(Rect);
  if (pressed) {
    cv.Brush.Color = Scale(colour, 0.4);
    cv.FrameRect(Rect);
  }
  if (set < 0) return;
  std::string text;
  if (Row == 0) {
    text = ChannelSetNames[size_t(set)].Name;
    DrawChannelSetColour(cv, Rect, set);
    // The clip keeps a long name inside its own cell and off the colour drawn at the left. The old
    // clip must be restored before leaving, or later cells would be cut to this one.
    const gfx::TRect old = cv.IntersectClip({Rect.Left + 12, Rect.Top, Rect.Right - 1, Rect.Bottom});
    cv.Brush.Style = gfx::TBrushStyle::bsClear;
    cv.TextOut(Rect.Left + 13, Rect.Top + 4, text);
    cv.Brush.Style = gfx::TBrushStyle::bsSolid;
    cv.RestoreClip(old);
    return;
  }
  if (Row == 1 && SetCounts[size_t(set)] > 0) text = "[" + std::to_string(SetCounts[size_t(set)]) + "]";
  if (Row == 2) text = "add";
  if (Row == 3)
    if (const tMacroRec* m = ExtControlStore.Macros.Macro(SetMacros[size_t(set)])) text = SetMacroText(*m);
  cv.Brush.Style = gfx::TBrushStyle::bsClear;
  cv.TextOut(Rect.Left + 3, Rect.Top + 4, text);
  cv.Brush.Style = gfx::TBrushStyle::bsSolid;
  if (Row == 1 && set == CurrentSpillSet) {
    // The tick of the spilled set, at the cell's right, vertically centred.
    const int cy = Rect.Top + Rect.Height() / 2;
    cv.Pen.Color = kSpillTick;
    cv.Pen.Width = 2;
    cv.MoveTo(Rect.Right - 14, cy);
    cv.LineTo(Rect.Right - 10, cy + 4);
    cv.LineTo(Rect.Right - 3, cy - 5);
    // The canvas is shared by all the cells, so the pen goes back to its usual width.
    cv.Pen.Width = 1;
  }
}

void TSpillSetsForm::DrawListCell(int Col, int Row, gfx::TRect Rect) {
  gfx::TCanvas& cv = Grid->Canvas;
  cv.Font.Color = gfx::clWhite;
  cv.Font.Size = 8;
  if (Row == 0) {
    cv.Brush.Color = Col < kFixedCols ? kLabelColumnColour : kHeadingColour;
    cv.FillRect(Rect);
    cv.Brush.Style = gfx::TBrushStyle::bsClear;
    cv.TextOut(Rect.Left + 3, Rect.Top + 4, Grid->Cells(Col, Row));
    cv.Brush.Style = gfx::TBrushStyle::bsSolid;
    return;
  }
  const int i = Row - Grid->FixedRows;
  // The grid can have more rows than there are entries; those are painted in the grid's own colour
  // and index nothing.
  if (i < 0 || i >= int(entries_.size())) {
    cv.Brush.Color = Grid->Color();
    cv.FillRect(Rect);
    return;
  }
  const tEntry& e = entries_[size_t(i)];
  const gfx::TColor base = TypeRowColour(e.ChannelType);
  // A type's heading row is a darker shade of its channels' rows: the inputs' 0x705030 becomes
  // 0x543C24.
  cv.Brush.Color = e.Channel ? base : Scale(base, 0.75);
  cv.FillRect(Rect);
  if (Col == 0) {
    if (!e.Channel) {
      // The fold mark: up when the type is shown unfolded.
      const bool open = (UnfoldedTypes >> e.ChannelType) & 1u;
      const int cx = Rect.Left + Rect.Width() / 2, cy = Rect.Top + Rect.Height() / 2;
      const gfx::TPoint up[3] = {{cx - 5, cy + 3}, {cx + 5, cy + 3}, {cx, cy - 3}};
      const gfx::TPoint down[3] = {{cx - 5, cy - 3}, {cx + 5, cy - 3}, {cx, cy + 3}};
      cv.Brush.Color = gfx::clWhite;
      cv.Pen.Color = gfx::clWhite;
      cv.Polygon(open ? up : down, 3);
    }
    return;
  }
  if (Col == 1) {
    cv.Brush.Style = gfx::TBrushStyle::bsClear;
    cv.TextOut(Rect.Left + 3, Rect.Top + 4, Grid->Cells(Col, Row));
    cv.Brush.Style = gfx::TBrushStyle::bsSolid;
    return;
  }
  const int set = SetOfColumn(Col);
  if (set < 0) return;
  // On a channel row the channel's own bit decides. On a type row the mark means that at least one
  // channel of the type is in the set, which stays visible while the type is folded.
  const bool member = e.Channel ? ((e.Channel->DataRec.ChannelSets >> set) & 1u) != 0
                                : ((UsedSets[e.ChannelType] >> set) & 1u) != 0;
  const gfx::TRect inner{Rect.Left + (Rect.Width() - 10) / 2, Rect.Top, Rect.Right, Rect.Bottom};
  if (member)
    DrawChannelSetColour(cv, inner, set);
  else if (e.Channel)
    DrawChannelSetColour(cv, inner, -1);
}

// A touch on the fixed row asks to clear a set, on a type row folds or unfolds whichever column
// was hit, and on a channel row switches one membership. The mark and name columns of a channel
// row do nothing.
void TSpillSetsForm::GridTouched(int X, int Y) {
  // The drop-down lies over this grid, and a touch meant for it must not also change the cell
  // beneath.
  if (LastControlPressed == CGButtonListFrame) return;
  int col = 0, row = 0;
  if (!Grid->MouseToCell(X, Y, col, row)) return;
  const int set = SetOfColumn(col);
  if (row == 0) {
    if (set >= 0) AskClearSet(set);
    return;
  }
  const int i = row - Grid->FixedRows;
  if (i < 0 || i >= int(entries_.size())) return;
  if (!entries_[size_t(i)].Channel) {
    ToggleFold(i);
    return;
  }
  if (set >= 0) ToggleMember(i, set);
}

void TSpillSetsForm::HeadingTouched(int X, int Y) {
  int col = 0, row = 0;
  if (!HeadingGrid->MouseToCell(X, Y, col, row)) return;
  const int set = SetOfColumn(col + 1);
  if (set < 0) return;
  switch (row) {
    case 0:
      StartNameEdit(set);
      break;
    case 1:
      CurrentSpillSet = set;
      // The command counts sets from 1: the set at index 4 is sent as 5. A touch on the set
      // already spilled sends 0 to end it, another set sends 1.
      RunSpillSetCommand(set + 1, Spiller().SetSpilled() == set ? 0 : 1);
      break;
    case 2:
      CloseMacroPanel();
      ShowCGList(set);
      break;
    case 3:
      CloseCGList();
      ShowMacroPanel(set);
      break;
    default:
      break;
  }
}

void TSpillSetsForm::DisplaySpilledSet(int Set) {
  CurrentSpillSet = Set;
  HeadingGrid->Invalidate();
}

// Index must be a valid row and Set a valid set, which GridTouched has checked. The flipped bit is
// sent out at once; the type masks and the counts follow at the next timer check, as
// RefreshRequired is set.
void TSpillSetsForm::ToggleMember(int Index, int Set) {
  tChannel* ch = entries_[size_t(Index)].Channel;
  if (!ch) return;
  ch->DataRec.ChannelSets ^= 1u << Set;
  SendChannelSetsControllers(ch);
  RefreshRequired = true;
  Grid->Invalidate();
}

void TSpillSetsForm::ToggleFold(int Index) {
  const uint8_t type = entries_[size_t(Index)].ChannelType;
  if (type >= 24) return;
  // An open name edit is ended first, before the rows are rebuilt.
  if (NameEditor->Editor) NameEditor->EditorExit(NameEditor->Editor);
  UnfoldedTypes ^= 1u << type;
  GetValues();
}

void TSpillSetsForm::StartNameEdit(int Set) {
  CloseCGList();
  // Set before the editor opens, because NameEdited learns from it which set the new name belongs
  // to.
  EditedSet = Set;
  const gfx::TRect r = HeadingCellRect(Set, 0);
  NameEditor->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  NameEditor->SetCaption(ChannelSetNames[size_t(Set)].Name);
  NameEditor->SetVisible(true);
  NameEditor->Edit();
  // Leaving the editor, with a change or without, ends the edit.
  if (tKXEdit32* editor = NameEditor->Editor) {
    auto exit = editor->OnExit;
    editor->OnExit = [this, exit](ui::TObject* Sender) {
      // The label drops this handler while it runs: only locals from here.
      TSpillSetsForm* self = this;
      const auto run = exit;
      // The label's own exit handling runs first, while EditedSet still names the set, so a change
      // it reports reaches NameEdited with the right set. Only then is the edit marked as over.
      if (run) run(Sender);
      self->EditedSet = -1;
      self->NameEditor->SetVisible(false);
      self->HeadingGrid->Invalidate();
    };
  }
  HeadingGrid->Invalidate();
}

void TSpillSetsForm::NameEdited() {
  const int set = EditedSet;
  // This command takes the set counted from 0, unlike the spill command, which counts from 1.
  if (set >= 0 && CommandList)
    CommandList->Execute(cmdSpillSets, subSpillSetName, set, tCommandValue::OfText(NameEditor->Caption()), true);
  HeadingGrid->Invalidate();
}

void TSpillSetsForm::ShowCGList(int Set) {
  // A second touch on the same "add" cell closes the list; a touch on another set's cell refills
  // it and moves it there.
  if (CurrentSetFromCG == Set) {
    CloseCGList();
    return;
  }
  CurrentSetFromCG = Set;
  TButtonListFrame* f = CGButtonListFrame;
  f->ClearList();
  if (const tGroup* cgs = tConsole::FindGroup(cgControlGroups))
    for (int32_t i = 0; i < cgs->Count(); ++i)
      if (const tChannel* ch = cgs->Channel(i))
        f->AddToList(ch->Title().empty() ? ChannelNumberText(*ch) : ch->Title(), i + 1);
  f->OptimiseHeight(1, 12);
  const gfx::TRect cell = HeadingCellRect(Set, 2);
  // Centred under the cell but kept within the panel: a cell at 600, 60 wide, with a list 200 wide
  // gives 600 + 30 - 100 = 530.
  const int left = std::clamp(cell.Left + cell.Width() / 2 - f->Width() / 2, 0, std::max(0, Width() - f->Width()));
  f->SetBounds(left, cell.Bottom, f->Width(), f->Height());
  f->SetList(-1, [this](ui::TObject*) {
    const int picked = CGButtonListFrame->SelectedID();
    // Read before CloseCGList, which sets CurrentSetFromCG back to -1.
    const int set = CurrentSetFromCG;
    CloseCGList();
    if (picked > 0 && set >= 0) AddControlGroupToChannelSet(set, picked - 1);
    RefreshRequired = true;
  });
  f->SetVisible(true);
  BringChildToFront(f);
  HeadingGrid->Invalidate();
}

void TSpillSetsForm::CloseCGList() {
  // Called from several places as a precaution, so it returns without a repaint when nothing is
  // open.
  if (CurrentSetFromCG < 0 && !CGButtonListFrame->Visible()) return;
  CurrentSetFromCG = -1;
  CGButtonListFrame->SetVisible(false);
  HeadingGrid->Invalidate();
}

void TSpillSetsForm::AskClearSet(int Set) {
  // An earlier question is closed first, so one box at most is open and ClearSetConfirmForm refers
  // to the newest.
  if (ClearSetConfirmForm) ClearSetConfirmForm->FormClose();
  const gfx::TRect cell = ListCellRect(Set, 0);
  // The box stands on its own: screen coordinates.
  gfx::TPoint at{cell.Left, cell.Top};
  // ListCellRect is relative to this form, so the walk starts with the form's own position and
  // adds each parent's. A cell at (200, 140) in a form at (0, 120) without a parent gives (200,
  // 260).
  for (const ui::TControl* c = this; c; c = c->Parent()) {
    at.X += c->Left();
    at.Y += c->Top();
  }
  ClearSetConfirmForm = ConfirmBox(this, {at.X, at.Y, at.X + cell.Width(), at.Y + cell.Height()},
                                   "Clear set " + std::to_string(Set + 1) + "?",
                                   [this, Set](tConfirmForm*, bool Confirmed) {
                                     // Forgotten before the set is cleared, so neither a later
                                     // scroll nor the destructor reaches for a box that has been
                                     // answered.
                                     ClearSetConfirmForm = nullptr;
                                     if (Confirmed) ClearChannelSet(Set);
                                   },
                                   0);
}

// Works on the model and does not need the panel to be open. A number outside the slots is
// ignored, which also keeps the shifts below in range.
void ClearChannelSet(int Set) {
  if (Set < 0 || Set >= kChannelSetSlots) return;
  // A spilled set is released while it still has its members, before the loop empties it.
  if (Spiller().SetSpilled() == Set) RunSpillSetCommand(-1, 0);
  for (uint8_t type : kChannelSetTypes) {
    const tGroup* g = tConsole::FindGroup(type);
    if (!g) continue;
    for (int32_t i = 0; i < g->Count(); ++i) {
      tChannel* ch = g->Channel(i);
      if (!ch || !((ch->DataRec.ChannelSets >> Set) & 1u)) continue;
      // Only this set's bit goes: for set 3 a mask of 0x0B becomes 0x03. Channels that were not
      // members were skipped above, so nothing is sent for them.
      ch->DataRec.ChannelSets &= ~(1u << Set);
      SendChannelSetsControllers(ch);
    }
  }
  if (SpillSetsForm) SpillSetsForm->RefreshRequired = true;
}

void SpillSetsPanelCommand(int32_t Value) {
  const bool open = SpillSetsForm != nullptr;
  if (Value == 2 && open) {
    if (SpillSetsForm->IsOnTop())
      SpillSetsForm->FormClose();
    else
      SpillSetsForm->BringToFront();
    return;
  }
  // -1 and 2 open the panel only when it is closed, and 1 asks for it in either case. Other
  // values, such as 0, close it. An open panel given 1 is left as it is.
  const bool show = Value == 1 || ((Value == -1 || Value == 2) && !open);
  if (!show) {
    if (open) SpillSetsForm->FormClose();
    return;
  }
  // Without the main screen's form there is nothing to own the panel, so the command is dropped.
  if (open || !ScreenForms[0]) return;
  SpillSetsForm = new TSpillSetsForm(ScreenForms[0]);
  SpillSetsForm->SetVarPointer(&SpillSetsForm);
  RefreshMenuRequired = true;
  SpillSetsForm->Show();
}

// A macro belongs to a set when one of its steps is the spill command for that set; neither its
// name nor its trigger counts. A step with index 5 makes it the macro of SetMacros[4]. If several
// macros spill one set, the last in the list wins.
void TSpillSetsForm::FindSetMacros() {
  SetMacros.fill(-1);
  const tMacrosList& list = ExtControlStore.Macros;
  for (int i = 0; i < list.Count(); ++i)
    for (const tMacroCommandRec& step : list.Macro(i)->CommandList.Items)
      if (step.CommandGroup() == mgLayout && step.CommandID() == cmdSpillSets && step.SubID() == subSpill &&
          step.Index() >= 1 && step.Index() <= kChannelSetCount)
        SetMacros[size_t(step.Index() - 1)] = i;
}

void TSpillSetsForm::RefreshSetMacros() {
  FindSetMacros();
  if (CurrentMacroSet >= 0) ShowSmartKeys();
  // The fingerprint is retaken so that the next timer check does not reload for macro changes
  // already drawn here.
  shownState_ = ShownState();
  HeadingGrid->Invalidate();
}

void TSpillSetsForm::ShowMacroPanel(int Set) {
  if (CurrentMacroSet == Set) {
    CloseMacroPanel();
    return;
  }
  CurrentMacroSet = Set;
  if (const tMacroRec* m = ExtControlStore.Macros.Macro(SetMacros[size_t(Set)]); m && SmartKeyMacro(*m))
    SmartKeyBank = std::clamp(m->AssignedIndex / 10, 0, kBankKeys - 1);
  const gfx::TRect cell = HeadingCellRect(Set, 3);
  const int left = std::clamp(cell.Left + cell.Width() / 2 - MacroPanel->Width() / 2, 0,
                              std::max(0, Width() - MacroPanel->Width()));
  MacroPanel->SetBounds(left, cell.Bottom, MacroPanel->Width(), MacroPanel->Height());
  ShowSmartKeys();
  MacroPanel->SetVisible(true);
  BringChildToFront(MacroPanel);
  HeadingGrid->Invalidate();
}

void TSpillSetsForm::CloseMacroPanel() {
  if (CurrentMacroSet < 0 && !MacroPanel->Visible()) return;
  CurrentMacroSet = -1;
  MacroPanel->SetVisible(false);
  HeadingGrid->Invalidate();
}

void TSpillSetsForm::SelectSmartKeyBank(int Bank) {
  if (Bank < 0 || Bank >= kBankKeys) return;
  SmartKeyBank = Bank;
  ShowSmartKeys();
}

void TSpillSetsForm::ShowSmartKeys() {
  const tMacrosList& list = ExtControlStore.Macros;
  // A bank that carries the transport holds no macros: the panel moves on.
  if ((list.ReservedForTransport >> SmartKeyBank) & 1u) SmartKeyBank = SmartKeyBank == 0 ? 1 : SmartKeyBank - 1;
  for (int b = 0; b < kBankKeys; ++b) {
    BankKeys[size_t(b)]->SetEnabled(((list.ReservedForTransport >> b) & 1u) == 0);
    BankKeys[size_t(b)]->SetColor(b == SmartKeyBank ? Scale(kHeadingColour, 2.0) : kHeadingColour);
  }
  // Kept as a pointer so that the frame marks this very macro, not another with the same name or
  // colour.
  const tMacroRec* own = CurrentMacroSet >= 0 ? list.Macro(SetMacros[size_t(CurrentMacroSet)]) : nullptr;
  for (int key = 0; key < kSmartKeys; ++key) {
    tKXButton32* k = SmartKeys[size_t(key)];
    const tMacroRec* shown = nullptr;
    // The first macro in list order assigned to the key is the one shown on it.
    for (const auto& m : list.Items)
      if (SmartKeyMacro(*m) && m->AssignedIndex == SmartKeyBank * kSmartKeys + key) {
        shown = m.get();
        break;
      }
    k->SetColor(shown ? gfx::TColor(shown->Colour) : gfx::TColor(LCDColours[0] & 0xFFFFFF));
    k->SetCaption(shown ? shown->Name() : std::string());
    // The set's own key is framed.
    const gfx::TColor frame = shown && shown == own ? gfx::clWhite : gfx::clBlack;
    k->SetBorderColour1(frame);
    k->SetBorderColour2(frame);
  }
}

// A touch on the set's own key takes the macro off it but does not delete the macro. On another
// key the set's macro is moved there, or first made if the set has none.
void TSpillSetsForm::SmartKeyTouched(int Key) {
  const int set = CurrentMacroSet;
  if (set < 0 || !CommandList) return;
  tMacrosList& list = ExtControlStore.Macros;
  int index = SetMacros[size_t(set)];
  // Keys are numbered through all the banks: with ten keys to a bank, key 3 of bank 2 is 23.
  const int number = SmartKeyBank * kSmartKeys + Key;
  const tMacroRec* m = list.Macro(index);
  if (m && SmartKeyMacro(*m) && m->AssignedIndex == number) {
    CommandList->Execute(cmdMacros, subAssignMacro, index, 0, true);
  } else {
    if (!m) {
      // The new macro is expected at the end of the list, so its index is the count before it is
      // made. The commands that follow all address it by that index, so creation must come first.
      index = list.Count();
      CommandList->Execute(cmdMacros, subNewMacro, index, 0, true);
      CommandList->Execute(cmdMacros, subRenameMacro, index,
                           tCommandValue::OfText("Spill," + ChannelSetNames[size_t(set)].Name), true);
      CommandList->Execute(cmdMacros, subMacroColour, index, MacroColourOf(LCDColours[kSpillMacroLCDColour]), true);
      const tMacroCommandRec step = tMacroCommandRec::Registry(mgLayout, cmdSpillSets, subSpill, set + 1, -1);
      // The macro's index goes into the upper half of the command index and the lower half stays
      // 0: macro 2 gives 0x20000. The step itself travels as its raw bytes in a text value.
      CommandList->Execute(cmdMacroEditor, subInsertMacroCommand, index << 16, tCommandValue::OfText(step.Bytes),
                           true);
    }
    // Trigger type and key share one value, the type in the second byte: key 23 gives 3 * 256 + 23
    // = 791. This comes after the step is inserted, so the key never starts an empty new macro.
    CommandList->Execute(cmdMacros, subAssignMacro, index, kTriggerSmartKeyOn * 256 + number, true);
  }
  // SetMacros still holds the old indices here; the new search finds a macro just made by its
  // spill step and redraws the keys.
  RefreshSetMacros();
}
