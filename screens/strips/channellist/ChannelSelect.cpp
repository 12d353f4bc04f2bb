/*
 * Shows the console's channels as a grid and lets the user pick, edit and route them from it.
 * GetValues fills an item list with group headers and, under unfolded headers, channels; FillRow
 * turns items into text and ChannelGridDrawCell paints them. SelectRow receives the touches: in
 * select mode it sends a command that ends in SelectChannelCommand, in edit mode it opens a name
 * editor or a panel beside the row, or switches a safe. RoutingCol and RoutingRow hold the cell an
 * open panel belongs to and are zero without one. InstallChannelList registers the commands that
 * open the list and select channels.
 */
#include "screens/strips/channellist/ChannelSelect.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "console/ConsoleStart.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "platform/ui/Grids.h"
#include "ui/kit/ChannelListFrame.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

// The commands read null as "the list is closed", so the destructor has to clear it.
TChannelSelectForm* ChannelSelectForm = nullptr;
// One bit per channel type number, set while that group shows its channels. It lives outside the
// form, so the groups stay open or folded when the list is closed and opened again.
std::bitset<32> UnfoldedChannelTypes;

namespace {

// Where a channel sits on the bays, as the surface tells it.
std::string LocationOf(const tChannel* Channel) {
  // Without the surface's hook the location is an empty text, and the cell stays blank.
  return ModelSurfaceHooks.FormatChannelLocation ? ModelSurfaceHooks.FormatChannelLocation(Channel) : std::string();
}

constexpr int kFormWidth = 1011, kFormHeight = 735, kFormLeft = 0, kFormTop = 120;
constexpr int kGridWidth = 960, kGridHeight = 668, kRowHeight = 26;
// Indexed by column like kHeadings, so the two tables must stay in step. The widths add up to 958,
// which just fits the grid's 960.
constexpr int kColWidths[TChannelSelectForm::kColumns] = {44, 130, 80, 36, 80, 36, 80, 80, 80, 80, 36, 80, 80, 36};
const char* const kHeadings[TChannelSelectForm::kColumns] = {
    "",       "channel name", "main input", "lis safe", "alt input",  "lis safe",   "insert A",
    "insert B", "groups",     "outputs",    "safe",     "last preset", "layer/bank", "meter"};
// The order of the groups in the list.
constexpr uint8_t kListOrder[] = {1, 20, 5, 6, 16, 10, 18, 13, 12, 11};
// Items below this are group headers (their channel type).
constexpr uintptr_t kHeaderLimit = 24;
constexpr uint16_t kPanelMacroGroup = 202;
// A surface control forwarded by the main form.
constexpr sys::UINT kWSControllerMessage = 1301;
// The list of channels an outputs cell feeds.
constexpr int kOutputsListWidth = 180, kOutputsListRows = 8;
constexpr const char* kSelectPrompt = "Select a channel to bring it to the surface, or to assign it during fader or bank assignment";
constexpr const char* kEditPrompt =
    "Select a channel name or route to edit; touch safe or meters to switch them; layer/bank brings it to the surface";

// The channel list's item list (not owning: its items are channels or
// header numbers).
class tChannelSelectList : public tKXList {
public:
  tChannelSelectList() : tKXList(256, "ChannelSelectList") {}
  // The items are channels owned elsewhere or header numbers cast to pointers, so there is nothing
  // here that may be freed.
  void FreeItem(void*) override {}
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

// Types 1 to 4 count as one kind and 20 to 23 as another; every other type stands for itself. Type
// 3 gives 1, type 22 gives 20.
int FoldedType(int Type) {
  if (Type >= 1 && Type <= 4) return 1;
  if (Type >= 20 && Type <= 23) return 20;
  return Type;
}

// The control ID takes the channel's ID in two bytes, low byte first: channel 0x0503 is passed as
// 0x03 and 0x05. A channel without that controller gives an empty cell.
std::string ControllerText(tChannel* c, uint8_t Parameter, uint8_t Module, uint8_t Band) {
  tController* k = c->FindController(tControlID(Parameter, Module, Band, uint8_t(c->ID()), uint8_t(c->ID() >> 8)));
  if (!k) return "";
  std::string text;
  k->GetStringValue(false, text, k->Value);
  return text;
}

// Accepts a null channel and then returns null, so callers need to test only the controller.
tController* FindControl(tChannel* c, uint8_t Parameter, uint8_t Module, uint8_t Band) {
  return c ? c->FindController(tControlID(Parameter, Module, Band, uint8_t(c->ID()), uint8_t(c->ID() >> 8))) : nullptr;
}

// A Pivex processor's snapshot safes that make it "SAFE": its EQ and
// dynamics (bits of elements 244 and 245).
constexpr uint16_t kPivexSafes =
    uint16_t(1u << (ci::EQSafe - kSafeWholeChannel) | 1u << (ci::DynamicsSafe - kSafeWholeChannel));

bool HasFloatingMeter(const tChannel* c) { return (c->DataRec.FloatingMeterView & (kMeterOnMain | kMeterOnOverview)) != 0; }

// The rows' colours by channel type (0x00BBGGRR) and the gangs' colours.
constexpr gfx::TColor Rgb(int r, int g, int b) { return gfx::TColor(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16); }
// Indexed by the folded channel type, 0 to 24; RowColour checks the range before it looks here.
constexpr gfx::TColor kTypeColours[25] = {
    Rgb(0, 0, 0),       Rgb(168, 169, 194), Rgb(168, 169, 194), Rgb(168, 169, 194), Rgb(168, 169, 194),
    Rgb(167, 134, 168), Rgb(178, 139, 138), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(128, 148, 200),
    Rgb(110, 136, 222), Rgb(109, 201, 107), Rgb(128, 148, 200), Rgb(189, 198, 168), Rgb(160, 56, 56),
    Rgb(197, 183, 135), Rgb(128, 166, 166), Rgb(114, 124, 174), Rgb(118, 118, 196), Rgb(128, 148, 200),
    Rgb(150, 136, 182), Rgb(123, 124, 133), Rgb(123, 124, 133), Rgb(123, 124, 133), Rgb(128, 64, 64)};
constexpr gfx::TColor kGangColours[15] = {
    Rgb(74, 196, 82),  Rgb(214, 74, 183), Rgb(189, 185, 80), Rgb(85, 121, 255), Rgb(216, 52, 52),
    Rgb(88, 205, 216), Rgb(213, 130, 75), Rgb(132, 41, 255), Rgb(53, 119, 44),  Rgb(152, 30, 102),
    Rgb(137, 111, 9),  Rgb(59, 70, 176),  Rgb(126, 0, 39),   Rgb(13, 121, 141), Rgb(182, 69, 24)};
constexpr gfx::TColor kSafeTextColour = Rgb(0xA0, 0, 0);
constexpr gfx::TColor kRedTickColour = Rgb(200, 0, 0);
constexpr gfx::TColor kTickColour = Rgb(0, 0, 0);

// Scales the three colour bytes separately. The cap at 255 keeps a brightened byte from spilling
// into its neighbour: 200 at 1.4 would be 280 and becomes 255.
gfx::TColor Brightness(gfx::TColor c, double f) {
  auto part = [&](int shift) { return uint32_t(std::min(255.0, double((c >> shift) & 0xFF) * f)) << shift; };
  return gfx::TColor(part(0) | part(8) | part(16));
}

// The listen-safe controller of a channel's main or alternative input.
tController* ListenSafeControl(tChannel* c, bool Alternative) {
  // The high byte of a channel ID is its type and the low byte its number within the type.
  const int t = c->ID() >> 8;
  const bool input = (t >= 1 && t <= 4) || t == cgTalkbackInput || t == cgMatrixInputs;
  const bool output = t == cgAuxOutputs || t == cgGroupOutputs || t == cgMatrixOutputs;
  // Output channels have a listen safe for the alternative input only; other types that are not
  // inputs have none, and the caller gets null.
  if (!input && !(output && Alternative)) return nullptr;
  return FindControl(c, 128, output ? 11 : 1, Alternative ? 1 : 0);
}

// A tick drawn with lines, centred in a cell.
void DrawTick(gfx::TCanvas& Canvas, const gfx::TRect& Cell, gfx::TColor Colour) {
  // The tick is 12 pixels wide, hence the 6 to the left of the centre: 4 down to the right, then 8
  // up. The second pass, one pixel lower, thickens the line.
  const int x = (Cell.Left + Cell.Right) / 2 - 6, y = (Cell.Top + Cell.Bottom) / 2;
  Canvas.Pen.Color = Colour;
  for (int d = 0; d < 2; ++d) {
    Canvas.MoveTo(x, y + d);
    Canvas.LineTo(x + 4, y + 4 + d);
    Canvas.LineTo(x + 12, y - 4 + d);
  }
}

}  // namespace

TChannelSelectForm::TChannelSelectForm(ui::TComponent* Owner) : TListForm(Owner, nullptr, "ChannelSelectForm") {
  ui::TForm::SetBounds(kFormLeft, kFormTop, kFormWidth, kFormHeight);
  items_ = std::make_unique<tChannelSelectList>();
  // items_ owns the list; List only points to it.
  List = items_.get();
  SetTitle("Channel List");
  CloseButton->SetLeft(kFormWidth - CloseButton->Width() - 2);
  // Closing goes through the panel command with value 0, so the key takes the same path as any
  // other sender of that command.
  CloseButton->OnChange = [](ui::TObject*) {
    if (CommandList) CommandList->Execute(kChannelListCommand, clPanel, 0, 0, true);
  };
  Grid->SetColCount(kColumns);
  for (int c = 0; c < kColumns; ++c) {
    Grid->SetColWidths(c, kColWidths[c]);
    Grid->Cells(c, 0) = kHeadings[c];
  }
  Grid->SetDefaultRowHeight(kRowHeight);
  Grid->SetBounds(4, 30, kGridWidth, kGridHeight);
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  TextOffset = {0, 2};
  WantScrollButtons = true;
  // Action 1 is the one SelectRow sets while a name is edited. It and the name column are the only
  // ones marked as editable.
  EditActions.reset();
  EditActions.set(1);
  EditColumns.reset();
  EditColumns.set(colName);
  DefaultEditColumn = colName;
  auto modeButton = [this](const std::string& name, const std::string& caption, int left) {
    auto* b = new tKXButton32(this);
    b->Name = name;
    b->SetCaption(caption);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->SetBounds(left, kFormHeight - 34, 60, 28);
    b->SetParent(this);
    return b;
  };
  ChannelListSelectButton = modeButton("ChannelListSelectButton", "Select", 4);
  ChannelListEditButton = modeButton("ChannelListEditButton", "Edit", 68);
  // Value 0 while not editing means the lit key was pressed again, and SwitchEditing lights it
  // anew. Value 0 while editing is this key being put out for the other mode, and nothing is done.
  // The Edit key mirrors this.
  ChannelListSelectButton->OnChange = [this](ui::TObject*) {
    if (ChannelListSelectButton->Value() != 0 || !editing_) SwitchEditing(false);
  };
  ChannelListEditButton->OnChange = [this](ui::TObject*) {
    if (ChannelListEditButton->Value() != 0 || editing_) SwitchEditing(true);
  };
  // Each row in its channel type's colours, with the fold marks, gang bars
  // and ticks drawn over the cells.
  Grid->OnDrawCell = [this](ui::TObject* s, int c, int r, gfx::TRect rect, ui::TGridDrawState st) {
    ChannelGridDrawCell(s, c, r, rect, st);
  };
  // Any cell of a channel row while nothing is being edited (only the name
  // while it is); the outputs list follows the row.
  Grid->OnSelectCell = [this](ui::TObject* s, int c, int r, bool& can) {
    // The base handler goes first, because the next line replaces whatever answer it left in can.
    TListForm::GridSelectCell(s, c, r, can);
    can = RowChannel(r) != nullptr && (Action == 0 || c == colName);
    if (can && OutputsPanel->Visible()) DisplayOutputsList(r);
  };
  // Kept before any cell is drawn, since ChannelGridDrawCell overwrites these fields for each row
  // and needs the defaults again for the heading.
  defaultColours_ = {CellColour, ActiveColour, fDarkColour};
  PromptLabel = new tKXLabel32(this);
  PromptLabel->Name = "PromptLabel";
  PromptLabel->SetBorderSize(0);
  PromptLabel->SetBounds(140, kFormHeight - 30, kFormWidth - 150, 20);
  PromptLabel->SetParent(this);
  OutputsPanel = new ui::TPanel(this);
  OutputsPanel->Name = "OutputsPanel";
  OutputsPanel->SetBounds(0, 0, kOutputsListWidth, kOutputsListRows * TChannelListFrame::kRowHeight + 4);
  OutputsPanel->SetVisible(false);
  OutputsPanel->SetParent(this);
  ChannelListFrame = new TChannelListFrame(this);
  ChannelListFrame->SetBounds(2, 2, kOutputsListWidth - 4, kOutputsListRows * TChannelListFrame::kRowHeight);
  ChannelListFrame->Resized();
  ChannelListFrame->SetParent(OutputsPanel);
  SetVarPointer(&ChannelSelectForm);
  FormCreate();
  // Writes to both mode keys, the prompt and the outputs list, so it has to come after all of them
  // are created.
  SwitchEditing(false);
  openEntry_.Open();
}

TChannelSelectForm::~TChannelSelectForm() {
  // Freed panels call back into this list through OnFreed, so they are closed while its members
  // still exist.
  CloseSetupForm();
  CloseOutputsForm();
  // items_ is destroyed once this body ends, so the plain pointer to it is dropped first.
  List = nullptr;
  if (ChannelSelectForm == this) ChannelSelectForm = nullptr;
}

// Rows count from 1 because row 0 is the heading, so row 1 is item 0. An item value below 24 is a
// header's channel type rather than an address, and such a row has no channel.
tChannel* TChannelSelectForm::RowChannel(int Row) const {
  if (Row < 1 || Row > ItemCount()) return nullptr;
  void* item = items_->Items(Row - 1);
  return reinterpret_cast<uintptr_t>(item) < kHeaderLimit ? nullptr : static_cast<tChannel*>(item);
}

// The counterpart of RowChannel: an item holding 5 gives 5, while a channel or a row outside the
// list gives 0. No group in kListOrder has type 0, so 0 can mean "not a header".
int TChannelSelectForm::RowHeaderType(int Row) const {
  if (Row < 1 || Row > ItemCount()) return 0;
  const uintptr_t item = reinterpret_cast<uintptr_t>(items_->Items(Row - 1));
  return item < kHeaderLimit ? int(item) : 0;
}

// Rebuilds the items from the console's groups in kListOrder. A missing or empty group gets no
// header, and without a console the list is empty.
void TChannelSelectForm::GetValues() {
  const int before = items_->Count();
  items_->Clear();
  if (TheConsole)
    for (uint8_t type : kListOrder) {
      tGroup* g = TheConsole->FindGroup(type);
      if (!g || g->Count() == 0) continue;
      items_->Add(reinterpret_cast<void*>(uintptr_t(type)));
      if (UnfoldedChannelTypes.test(type))
        for (int32_t i = 0; i < g->Count(); ++i)
          if (tChannel* c = g->Channel(i)) items_->Add(c);
    }
  // A different count means that rows have moved. The name editor and the open panels know their
  // place by row number only, so they are closed before the grid is filled again.
  if (items_->Count() != before) {
    SetAction(0);
    CloseSetupForm();
    CloseOutputsForm();
  }
  FillGrid();
  if (OutputsPanel->Visible()) DisplayOutputsList(ActiveRow);
}

// Blanks the whole row first, so a column that the code below does not fill for this type stays
// empty and shows nothing from the row's previous item.
void TChannelSelectForm::FillRow(int Row) {
  for (int c = 0; c < kColumns; ++c) Grid->Cells(c, Row).clear();
  if (const int header = RowHeaderType(Row)) {
    Grid->Cells(colName, Row) = ChannelGroupName(uint8_t(header));
    return;
  }
  tChannel* c = RowChannel(Row);
  if (!c) return;
  const int t = c->ID() >> 8;
  std::string number;
  c->GetFormattedNumber(number);
  Grid->Cells(colNumber, Row) = number;
  Grid->Cells(colName, Row) = c->Title();
  const bool pivex = t >= 20 && t <= 23;
  // The same input parameter is read twice: band 0 is the main input, band 1 the alternative.
  if ((t >= 1 && t <= 4) || t == cgTalkbackInput) {
    Grid->Cells(colMainInput, Row) = ControllerText(c, 0, 1, 0);
    Grid->Cells(colAltInput, Row) = ControllerText(c, 0, 1, 1);
  } else {
    // InputRoute packs two sources. The upper 16 bits are the processed channel's ID, and bits 8
    // to 15 are the number of an aux: 0x01030200 names channel 0x0103 and aux 0x0502. An ID that
    // is not found leaves its cells blank.
    if (pivex && c->DataRec.InputRoute != 0 && TheConsole) {
      if (tChannel* processed = TheConsole->FindChannelID(uint16_t(uint32_t(c->DataRec.InputRoute) >> 16))) {
        Grid->Cells(colMainInput, Row) = processed->Title();
        Grid->Cells(colLocation, Row) = LocationOf(processed);
      }
      if (tChannel* aux = TheConsole->FindChannelID(uint16_t(0x500 + ((uint32_t(c->DataRec.InputRoute) >> 8) & 0xFF))))
        Grid->Cells(colOutputs, Row) = aux->Title();
    }
    if (t == cgAuxOutputs || t == cgGroupOutputs || t == cgMatrixOutputs)
      Grid->Cells(colAltInput, Row) = ControllerText(c, 0, 11, 1);
  }
  if (t == cgControlGroups || pivex) {
    // Everything from the main listen safe rightwards is blanked, except the outputs and location
    // cells just filled for a processor. The main input lies left of the loop's start, so control
    // groups clear it separately.
    for (int col = colMainSafe; col < kColumns; ++col)
      if (!(pivex && (col == colMainInput || col == colOutputs || col == colLocation))) Grid->Cells(col, Row).clear();
    if (t == cgControlGroups) Grid->Cells(colMainInput, Row).clear();
  } else {
    Grid->Cells(colInsertA, Row) = ControllerText(c, 254, 8, 0);
    Grid->Cells(colInsertB, Row) = ControllerText(c, 254, 8, 1);
    Grid->Cells(colOutputs, Row) = ControllerText(c, 254, 14, 0);
    Grid->Cells(colGroups, Row) = ControllerText(c, 10, 3, 0);
  }
  // A Pivex processor already shows the location of the channel it processes, which must not be
  // overwritten with its own.
  if (!pivex) Grid->Cells(colLocation, Row) = LocationOf(c);
  if (pivex) {
    // A processor is safe when its EQ and dynamics are, and nothing else.
    if (c->DataRec.SnapshotSafe == kPivexSafes) Grid->Cells(colSafe, Row) = "SAFE";
  } else if (t != cgSolo && t != cgTalkbackInput) {
    // A multi shows the safe state of the member on top, the same one that SwitchChannelSafe
    // switches.
    tChannel* source = t == cgMultis ? c->GetMultiMember(c->DataRec.OnTopIndex) : c;
    // Control groups keep this controller in module 16, other channels in module 12. A multi with
    // no member on top gives a null source, and the cell stays blank.
    tController* safe = FindControl(source, 240, t == cgControlGroups ? 16 : 12, 0);
    if (safe && safe->OutputValue != 0) Grid->Cells(colSafe, Row) = "SAFE";
  }
}

// Tells whether a column means anything for a channel type; RowColour dims the cells where it does
// not. The lists hold folded types, so 1 covers 1 to 4 and 20 covers 20 to 23: the groups column
// applies to type 3, which folds to 1, but not to type 10.
bool TChannelSelectForm::CellApplies(int Col, int Type) {
  const int t = FoldedType(Type);
  auto in = [t](std::initializer_list<int> types) { return std::find(types.begin(), types.end(), t) != types.end(); };
  switch (Col) {
    case colMainInput: return !in({5, 6, 10, 13, 16, 18});
    case colMainSafe: return in({1, 12});
    case colAltInput:
    case colAltSafe: return in({1, 5, 6, 12, 16});
    case colInsertA: return !in({10, 13, 18, 20});
    case colInsertB:
    case colPreset: return !in({10, 11, 13, 18, 20});
    case colGroups: return in({1, 6});
    case colOutputs: return !in({10, 12, 13, 18});
    case colSafe: return !in({11, 12});
    case colMeter: return t != 20;
    default: return true;
  }
}

// Headers get their type's colour at 0.75, channel cells the full colour, or 0.85 where the column
// does not apply. The header of type 20 goes from (150, 136, 182) to (112, 102, 136). Rows past
// the end of the list take the default colour.
gfx::TColor TChannelSelectForm::RowColour(int Col, int Row) const {
  const int header = RowHeaderType(Row);
  const tChannel* c = RowChannel(Row);
  if (!header && !c) return defaultColours_[0];
  const int type = FoldedType(header ? header : c->ID() >> 8);
  const gfx::TColor colour = type >= 0 && type < 25 ? kTypeColours[type] : defaultColours_[0];
  if (header) return Brightness(colour, 0.75);
  return CellApplies(Col, c->ID() >> 8) ? colour : Brightness(colour, 0.85);
}

// The base class paints from colour and offset fields shared by all cells, so these are set for
// this cell before it is called. The marks, bars and ticks follow afterwards, or the base painting
// would cover them.
void TChannelSelectForm::ChannelGridDrawCell(ui::TObject* Sender, int Col, int Row, gfx::TRect Rect,
                                             ui::TGridDrawState State) {
  const int header = RowHeaderType(Row);
  tChannel* c = RowChannel(Row);
  if (Row >= Grid->FixedRows && (header || c)) {
    CellColour = RowColour(Col, Row);
    // A header's active colour equals its normal one, so only channel rows brighten when they are
    // active.
    ActiveColour = header ? CellColour : Brightness(CellColour, 1.1);
    fBrightColour = Brightness(CellColour, 1.4);
    fDarkColour = Brightness(CellColour, 0.4);
  } else {
    CellColour = defaultColours_[0];
    ActiveColour = defaultColours_[1];
    fDarkColour = defaultColours_[2];
  }
  // The text centred in its column.
  gfx::TFont font = Grid->Font;
  // Sets up this cell's font before measuring, because bold and size change the text's width.
  SetCellFont(font, Col, Row);
  const int textWidth = gfx::TextWidth(font, Grid->Cells(Col, Row));
  const int colWidth = Grid->ColWidths(Col);
  // A text 40 wide in a column of 80 starts at (80 - 40) / 2 - 2 = 18. A text as wide as its
  // column, or wider, starts at 0 so that its beginning stays visible.
  TextOffset = {textWidth < colWidth ? (colWidth - textWidth) / 2 - 2 : 0, Row >= Grid->FixedRows ? 2 : 0};
  TListForm::GridDrawCell(Sender, Col, Row, Rect, State);
  gfx::TCanvas& canvas = Grid->Canvas;
  if (header && Col == colNumber) {
    // The fold mark: up when the group is open.
    const bool open = UnfoldedChannelTypes.test(size_t(header));
    const int x = (Rect.Left + Rect.Right) / 2, y = (Rect.Top + Rect.Bottom) / 2;
    canvas.Pen.Color = fDarkColour;
    // Five lines, each a pixel shorter at both ends than the last, make a triangle. Open groups
    // draw the widest line at the bottom and work upwards, folded ones the reverse.
    for (int i = 0; i < 5; ++i) {
      const int row = open ? y + 2 - i : y - 2 + i;
      canvas.MoveTo(x - 5 + i, row);
      canvas.LineTo(x + 6 - i, row);
    }
    return;
  }
  if (!c) return;
  if (Col == colNumber && c->DataRec.GangMember != 0) {
    // Gang numbers count from 1, with 0 for no gang, and the 15 colours repeat: gang 16 has the
    // colour of gang 1.
    canvas.Pen.Color = kGangColours[(c->DataRec.GangMember - 1) % 15];
    for (int d : {3, 4}) {
      canvas.MoveTo(Rect.Right - d, Rect.Top + 2);
      canvas.LineTo(Rect.Right - d, Rect.Bottom - 2);
    }
  }
  if (Col == colMeter && HasFloatingMeter(c)) DrawTick(canvas, Rect, kTickColour);
  if (Col == colMainSafe || Col == colAltSafe)
    if (tController* k = ListenSafeControl(c, Col == colAltSafe); k && k->OutputValue != 0)
      DrawTick(canvas, Rect, kRedTickColour);
}

void TChannelSelectForm::SetCellFont(gfx::TFont& Font, int Col, int Row) {
  TListForm::SetCellFont(Font, Col, Row);
  const bool data = Row >= Grid->FixedRows;
  if (data && Col == colSafe) Font.Color = kSafeTextColour;
  // Bold is cleared as well as set, so a cell does not keep whatever style the base class left in
  // the font.
  if (Col == colNumber || Col == colName || (data && Col == colSafe))
    Font.Style = uint8_t(Font.Style | gfx::fsBold);
  else
    Font.Style = uint8_t(Font.Style & ~gfx::fsBold);
  Font.Size = data && Col != colSafe ? 9 : 8;
}

// Flips the listen safe to the opposite of its present output value; types without one are left
// alone. The tick is drawn from the controller and not held as cell text, so a repaint is enough
// and the row need not be filled again.
void TChannelSelectForm::SwitchListenSafe(int Row, bool Alternative) {
  tChannel* c = RowChannel(Row);
  if (!c) return;
  tController* k = ListenSafeControl(c, Alternative);
  if (!k) return;
  k->SetFromSurface(false, k->OutputValue == 0 ? 1.0f : 0.0f);
  Grid->Invalidate();
}

void TChannelSelectForm::FormClose() {
  // A LISA master assignment still waiting for a channel when the list closes is handed null in
  // place of one.
  if (auto* lisa = OpenPanels().Find<ILISAMasterAssign>(); lisa && lisa->AssigningLISAMaster())
    lisa->LISAMasterSelected(nullptr);
  CloseSetupForm();
  CloseOutputsForm();
  openEntry_.Close();
  TListForm::FormClose();
}

// In select mode the whole active row is lit, in edit mode only the cell whose panel is open.
// Header rows are not lit in either mode.
bool TChannelSelectForm::CellHighlighted(int Col, int Row) {
  if (!RowChannel(Row)) return false;
  if (!editing_) return Row == ActiveRow;
  return Col == RoutingCol && Row == RoutingRow;
}

void TChannelSelectForm::SwitchEditing(bool Editing) {
  // Set before the two keys, because their change handlers read editing_ to tell a press from a
  // key being put out.
  editing_ = Editing;
  ChannelListSelectButton->SetValue(Editing ? 0 : 1);
  ChannelListEditButton->SetValue(Editing ? 1 : 0);
  PromptLabel->SetCaption(Editing ? kEditPrompt : kSelectPrompt);
  CloseOutputsList();
  // The set-up and outputs panels are opened from edit mode only, so they go when it ends.
  if (!Editing) {
    CloseSetupForm();
    CloseOutputsForm();
  }
  SetAction(0);
  ActiveRow = 0;
  Grid->Invalidate();
}

// Decides what a touched cell does. Meter cells act the same in both modes; after them edit mode
// takes its own cells, and whatever is left selects the channel or folds a group.
void TChannelSelectForm::SelectRow(int Col, int Row) {
  if (Col != colOutputs || editing_) CloseOutputsList();
  if (Row < 1 || Row > ItemCount()) return;
  // A header acts as one cell, so a touch anywhere along it folds or unfolds the group.
  if (RowHeaderType(Row)) Col = colNumber;
  tChannel* c = RowChannel(Row);
  const int type = c ? FoldedType(c->ID() >> 8) : 0;
  if (Col == colMeter && c) {
    SwitchChannelMeters(Row);
    return;
  }
  // The number and location cells are left out here on purpose of the prompt: even in edit mode
  // they fall through to the selection below and bring the channel to the surface.
  if (editing_ && c && Col != colNumber && Col != colLocation) {
    // Touching another cell ends a name edit in progress. The name cell is spared, since it sets
    // its own action once the editor is open.
    if (Col != colName) SetAction(0);
    switch (Col) {
      case colName:
        SetActiveRow(Row);
        ActivateEditor(colName, Row);
        SetAction(1);
        break;
      case colMainInput:
        if (type == cgSolo)
          DisplayOutputsForm(Col, Row);
        else if (type != cgAuxOutputs && type != cgGroupOutputs && type != cgMatrixOutputs && type != 20)
          DisplaySetupForm(Col, Row);
        break;
      case colAltInput:
        if (type == 1 || type == cgAuxOutputs || type == cgGroupOutputs || type == cgTalkbackInput ||
            type == cgMatrixOutputs)
          DisplaySetupForm(Col, Row);
        break;
      case colInsertA:
      case colInsertB:
      case colGroups:
      case colOutputs:
        // The solo buss has panels only for its main input, insert A and outputs.
        if (type == cgSolo && (Col == colInsertB || Col == colGroups)) break;
        if (type != 20) DisplayOutputsForm(Col, Row);
        break;
      case colSafe:
        SwitchChannelSafe(Row);
        break;
      case colMainSafe:
      case colAltSafe:
        SwitchListenSafe(Row, Col == colAltSafe);
        break;
      default:
        break;
    }
    return;
  }
  TListForm::SelectRow(Col, Row);
  if (c) {
    uint16_t id = c->ID();
    // A Pivex processor stands for the channel it processes: an InputRoute of 0x01030200 selects
    // 0x0103. With no route the ID is 0, which SelectChannelCommand ignores.
    if (type == 20) id = uint16_t(uint32_t(c->DataRec.InputRoute) >> 16);
    if (CommandList) CommandList->Execute(kChannelListCommand, clSelectChannel, id, 0, false);
    Grid->Invalidate();
    if (Col == colOutputs) DisplayOutputsList(Row);
  } else if (const int header = RowHeaderType(Row)) {
    // Folding moves every row below the header, so the action and the active row, which refer to
    // row numbers, are reset before the list is rebuilt.
    UnfoldedChannelTypes.flip(size_t(header));
    SetAction(0);
    ActiveRow = 0;
    GetValues();
  }
}

void TChannelSelectForm::EditorExit(int Col, int Row) {
  tChannel* c = RowChannel(Row);
  if (c && Col == colName) {
    std::string text = Grid->Cells(colName, Row);
    // The option key held on the master surface changes this channel only.
    const bool option = ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(0);
    // The name is written only if it differs from the present title, and is cut to its first 31
    // characters. Leaving the editor without a change therefore sets nothing.
    if (text != c->Title()) c->SetChannelName(text.substr(0, 31), false, false, option);
  }
  TListForm::EditorExit(Col, Row);
}

void TChannelSelectForm::SwitchChannelMeters(int Row) {
  tChannel* c = RowChannel(Row);
  if (!c) return;
  const int t = c->ID() >> 8;
  if (t >= 20 && t <= 23) return;
  // A non-zero surface means that strips are still being built; the user is told to wait and no
  // meter is added or removed.
  if (StripBuildCursor.Surface != 0) {
    ShowInformation("Cannot create meter\r\nPlease wait until the console has finished building remaining screens", 0);
    return;
  }
  if (t == cgControlGroups || t == cgSoftChannels) return;
  // One touch removes an existing meter or adds a new one. The limit is tested only when adding,
  // so meters can still be removed when all are in use.
  if (HasFloatingMeter(c)) {
    if (CommandList) CommandList->Execute(kFloatingMeterCommand, fmDelete, c->ID(), 0, true);
  } else if (MeterForms.size() < kMaxFloatingMeters) {
    if (CommandList) CommandList->Execute(kFloatingMeterCommand, fmAdd, c->ID(), 0, true);
  } else {
    std::string number;
    c->GetFormattedNumber(number);
    ShowInformation("Cannot create meter\r\nfor Channel " + number + " " + c->Title() + "\r\n" +
                        "The maximum of 12 meters are already in use",
                    0);
  }
  FillRow(Row);
  Grid->Invalidate();
}

void TChannelSelectForm::SwitchChannelSafe(int Row) {
  tChannel* c = RowChannel(Row);
  if (!c) return;
  const int t = c->ID() >> 8;
  if (t == cgSolo || t == cgTalkbackInput) return;
  if (t >= 20 && t <= 23) {
    // The processor's two safes are flipped each from its own value. The row then reads "SAFE"
    // only if exactly these two are set in its snapshot safes.
    for (tController* k : {FindControl(c, ci::EQSafe, mtEQ, 0), FindControl(c, ci::DynamicsSafe, mtDynamics, 0)})
      if (k) k->SetFromSurface(false, k->OutputValue == 0 ? 1.0f : 0.0f);
    FillRow(Row);
    Grid->Invalidate();
    return;
  }
  tChannel* target = t == cgMultis ? c->GetMultiMember(c->DataRec.OnTopIndex) : c;
  tController* safe = FindControl(target, 240, t == cgControlGroups ? 16 : 12, 0);
  if (!safe) return;
  // Worked out before the controller is set, so the copies below receive the same value and not a
  // second flip.
  const float value = safe->OutputValue == 0 ? 1.0f : 0.0f;
  // A multi, and an aux or group whose stereo mode is 2 or more, passes the new state on through
  // CopyControllerUpdate; other channels change only themselves.
  const bool copy = t == cgMultis || ((t == cgAuxOutputs || t == cgGroupOutputs) && c->StereoMode() >= 2);
  safe->SetFromSurface(false, value);
  if (copy) target->CopyControllerUpdate(safe->ID, value, false, false, false, false, false, true);
  FillRow(Row);
  Grid->Invalidate();
}

TChannelForm* TChannelSelectForm::PanelHost() {
  // Never shown: it only hands its owner (this list) to the panel makers.
  if (!panelHost_) panelHost_ = new TChannelForm(this);
  return panelHost_;
}

namespace {

// Gives the right edge of a column in the form's coordinates. For column 5 that is 4 + 1 for the
// grid's left edge plus widths of 406, so 411.
int ColumnRight(ui::TStringGrid& Grid, int Col) {
  int x = Grid.Left() + 1;
  for (int c = 0; c <= Col; ++c) x += Grid.ColWidths(c);
  return x;
}

// The outputs panel has its close key as a member; in other panels it is looked up by name, and
// the result is null if there is none.
tKXButton32* CloseKeyOf(TChannelForm& Panel) {
  if (auto* outputs = dynamic_cast<TChannelOutputsForm*>(&Panel)) return outputs->CloseButton;
  return dynamic_cast<tKXButton32*>(Panel.FindComponent("CloseButton"));
}

}  // namespace

// Lines the panel up with its row but keeps its foot inside the grid. The 1 added is for the
// heading: with row 1 at the top, row 3 starts at 30 + 3 * 26 = 108. A panel too tall for the grid
// is set against the form's foot: one of 700 would start at -2, so it goes to 735 - 700 = 35.
// FloorAtZero keeps the top edge of a still taller panel on the form.
void TChannelSelectForm::PlaceBesideRow(TChannelForm& Panel, int Left, int Row, bool FloorAtZero) {
  const int rowTop = Grid->Top() + (Row - Grid->TopRow() + 1) * kRowHeight;
  int top = std::min(rowTop, Grid->Top() + Grid->Height() - Panel.Height());
  if (top < Grid->Top()) top = Height() - Panel.Height();
  if (FloorAtZero && top < 0) top = 0;
  Panel.SetBounds(Left, top, Panel.Width(), Panel.Height());
}

void TChannelSelectForm::PanelClosedByKey(TChannelForm*& Panel) {
  TChannelForm* f = Panel;
  if (!f) return;
  // Cleared before the panel is freed, so its OnFreed handler finds that the list has let go and
  // leaves the routing cell alone.
  Panel = nullptr;
  RoutingCol = RoutingRow = 0;
  // The key that closes it is still handling: the strip panels free it
  // later (or this list does, as its owner).
  ClosePanelLater(f);
  Grid->Invalidate();
}

// Takes a pointer to the member, so the handlers can check at the time they run whether the list
// still holds this very panel. It serves SetupForm and OutputsForm alike.
void TChannelSelectForm::WireCloseKey(TChannelForm* TChannelSelectForm::*Member) {
  TChannelForm* wired = this->*Member;
  // A console closed or a session loaded frees the panel's channel, and
  // the panel with it: the list must not hold it, or close it again.
  if (wired)
    wired->OnFreed = [this, wired, Member] {
      // The list may have closed this panel itself or hold a newer one by now, and then the
      // routing cell is no longer this panel's to reset.
      if (this->*Member != wired) return;
      this->*Member = nullptr;
      RoutingCol = RoutingRow = 0;
      if (Grid) Grid->Invalidate();
    };
  tKXButton32* key = wired ? CloseKeyOf(*wired) : nullptr;
  if (!key) return;
  // The panel's own close key still does its own closing; the list then
  // lets go of the panel and repaints the row.
  ui::TNotifyEvent own = key->OnChange;
  // The panel's own handler is kept as a copy, since this assignment replaces it. It may already
  // have freed the panel through OnFreed, so the member is compared again before it is used.
  key->OnChange = [this, own, wired, Member](ui::TObject* Sender) {
    if (own) own(Sender);
    if (this->*Member == wired) PanelClosedByKey(this->*Member);
  };
}

// Opens the input set-up beside a row, or moves an open one there. Only one of the two panels is
// up at a time, so the outputs panel goes first.
void TChannelSelectForm::DisplaySetupForm(int Col, int Row) {
  CloseOutputsForm();
  tChannel* c = RowChannel(Row);
  if (!c) return;
  const int t = c->ID() >> 8;
  // A set-up panel is made for one kind of channel. It is reused for another channel of the same
  // folded type and replaced for a different one.
  if (SetupForm && SetupForm->Channel && FoldedType(SetupForm->Channel->ChannelID() >> 8) != FoldedType(t))
    CloseSetupForm();
  // Touching an input cell of the channel already shown closes the panel.
  if (SetupForm && SetupForm->Channel == c) {
    CloseSetupForm();
    return;
  }
  if (t == cgControlGroups || t == cgSoftChannels || t == cgMultis) return;
  if (!SetupForm) {
    if (!StripPanelFactories.CreateChannelSetupForm) return;
    SetupForm = StripPanelFactories.CreateChannelSetupForm(*PanelHost(), t);
    if (!SetupForm) return;
    SetupForm->SetParent(this);
    SetupForm->UsesTouchTurn = true;
    SetupForm->nStrip = 0;
    // Sideways steps have no meaning in a list of rows, so those keys are hidden.
    for (const char* name : {"ChannelLeftButton", "ChannelRightButton"})
      if (auto* key = dynamic_cast<tKXButton32*>(SetupForm->FindComponent(name))) key->SetVisible(false);
    // Up and down step the panel through the list's rows instead.
    for (auto [name, step] : {std::pair{"ChannelUpButton", -1}, std::pair{"ChannelDownButton", 1}})
      if (auto* key = dynamic_cast<tKXButton32*>(SetupForm->FindComponent(name))) {
        key->SetVisible(true);
        key->OnChange = [this, step](ui::TObject*) { StepRoutingRow(step); };
      }
    WireCloseKey(&TChannelSelectForm::SetupForm);
  }
  SetupForm->CopyToFolded = (t == cgAuxOutputs || t == cgGroupOutputs) && c->StereoMode() >= 2;
  SetupForm->SetChannel(c);
  PlaceBesideRow(*SetupForm, ColumnRight(*Grid, colAltSafe), Row, true);
  SetupForm->Show();
  BringChildToFront(SetupForm);
  RoutingCol = Col;
  RoutingRow = Row;
  Grid->Invalidate();
}

void TChannelSelectForm::CloseSetupForm() {
  if (!SetupForm) return;
  TChannelForm* f = SetupForm;
  // Let go before the delete: OnFreed compares the member with the panel, finds them different and
  // does nothing, and the reset is done once, here.
  SetupForm = nullptr;
  delete f;
  RoutingCol = RoutingRow = 0;
  if (Grid) Grid->Invalidate();
}

namespace {
// The panel as an outputs panel whose views follow the row's cells: the
// solo buss's no-solo set-up (from its main-input cell) is built on the
// outputs panel too, but has no views of its own to report back.
TChannelOutputsForm* RoutingOutputsPanel(TChannelForm* Panel, int Type, int Col) {
  if (Type == cgSolo && Col == TChannelSelectForm::colMainInput) return nullptr;
  return dynamic_cast<TChannelOutputsForm*>(Panel);
}
}  // namespace

// Opens the panel for a solo, insert, groups or outputs cell, moves the open one to it, or closes
// it when the same cell is touched again.
void TChannelSelectForm::DisplayOutputsForm(int Col, int Row) {
  CloseSetupForm();
  tChannel* c = RowChannel(Row);
  if (!c) return;
  const int t = c->ID() >> 8;
  const int folded = FoldedType(t);
  // The view the panel opens with: 1 and 2 are the inserts, 0 the rest, and -1 a cell with nothing
  // to show. An insert B cell gives 2, the groups cell of an aux -1.
  int view = -1;
  if (Col == colMainInput && t == cgSolo) view = 0;
  if (Col == colInsertA) view = 1;
  if (Col == colInsertB) view = 2;
  if (Col == colGroups && t != cgAuxOutputs && t != cgTalkbackInput && t != cgMatrixOutputs) view = 0;
  if (Col == colOutputs && t != cgTalkbackInput) view = 0;
  // Comes after the column tests because it overrides them: these types have no routing panel in
  // any column.
  if (t == cgControlGroups || t == cgSoftChannels || t == cgMultis) view = -1;
  if (OutputsForm) {
    const bool otherType = OutputsForm->Channel && FoldedType(OutputsForm->Channel->ChannelID() >> 8) != folded;
    // The solo buss's main-input cell shows another panel than its outputs.
    const bool otherSoloPanel = t == cgSolo && ((RoutingCol == colMainInput) != (Col == colMainInput));
    // A panel is reused only for the same folded type. On the solo buss, going from the outputs
    // cell to the main-input cell also needs a new one.
    if (otherType || otherSoloPanel) CloseOutputsForm();
  }
  // The same cell again closes the panel.
  if (OutputsForm && OutputsForm->Channel == c && Col == RoutingCol) {
    CloseOutputsForm();
    return;
  }
  // Tested after the checks on the open panel, so a cell without a view can still close a panel of
  // another type, but leaves one of the same type as it is.
  if (view < 0) return;
  if (!OutputsForm) {
    TChannelForm* panel = nullptr;
    // Input channels and groups use the feeds panel, the solo buss's main input the no-solo
    // set-up, and the rest the plain outputs panel. The first two come from factories, and if one
    // is not installed nothing opens.
    if (folded == 1 || t == cgGroupOutputs) {
      if (StripPanelFactories.CreateChannelFeedsForm) panel = StripPanelFactories.CreateChannelFeedsForm(*PanelHost());
    } else if (t == cgSolo && Col == colMainInput) {
      if (StripPanelFactories.CreateNoSoloSetupForm) panel = StripPanelFactories.CreateNoSoloSetupForm(*PanelHost());
    } else {
      panel = new TChannelOutputsForm(this);
    }
    if (!panel) return;
    OutputsForm = panel;
    panel->SetParent(this);
    panel->UsesTouchTurn = true;
    panel->nStrip = 0;
    if (auto* outputs = RoutingOutputsPanel(panel, t, Col)) {
      TOutputFrame* frame = outputs->OutputFrame;
      for (tKXButton32* key : {frame->FXPresetsButton, frame->ChannelLeftButton33, frame->ChannelRightButton33})
        key->SetVisible(false);
      frame->ChannelUpButton33->SetVisible(true);
      frame->ChannelDownButton33->SetVisible(true);
      frame->ChannelUpButton33->OnChange = [this](ui::TObject*) { StepRoutingRow(-1); };
      frame->ChannelDownButton33->OnChange = [this](ui::TObject*) { StepRoutingRow(1); };
      // The panel has keys of its own for changing the view, so it reports back and the lit cell
      // can follow.
      outputs->OnOutputFrameSelectionChange = [this](ui::TObject*) { OutputFrameSelectionChange(); };
    }
    WireCloseKey(&TChannelSelectForm::OutputsForm);
  }
  auto* outputs = RoutingOutputsPanel(OutputsForm, t, Col);
  if (outputs) outputs->RouteView = uint8_t(view);
  OutputsForm->CopyToFolded = (t == cgAuxOutputs || t == cgGroupOutputs) && c->StereoMode() >= 2;
  // The routing cell first: the panel's view change reports back to it.
  RoutingCol = Col;
  RoutingRow = Row;
  OutputsForm->SetChannel(c);
  if (outputs) outputs->SetStereoMode();
  PlaceBesideRow(*OutputsForm, ColumnRight(*Grid, Col == colMainInput ? colMainInput : colOutputs), Row, false);
  OutputsForm->Show();
  BringChildToFront(OutputsForm);
  Grid->Invalidate();
}

void TChannelSelectForm::CloseOutputsForm() {
  if (!OutputsForm) return;
  TChannelForm* f = OutputsForm;
  OutputsForm = nullptr;
  delete f;
  RoutingCol = RoutingRow = 0;
  if (Grid) Grid->Invalidate();
}

void TChannelSelectForm::DisplayOutputsList(int Row) {
  tChannel* c = RowChannel(Row);
  const tIntegerList* sockets = c ? c->DataRec.OutputSockets.get() : nullptr;
  // The list opens only for a channel with two or more output sockets; otherwise one left over
  // from another row is closed.
  if (!sockets || sockets->Count() <= 1 || !TheConsole) {
    CloseOutputsList();
    return;
  }
  ChannelListFrame->Clear();
  // The upper 16 bits of a socket are the ID of the channel it feeds, so 0x06020000 stands for
  // channel 0x0602. Sockets whose channel is not found are skipped.
  for (int32_t i = 0; i < sockets->Count(); ++i)
    if (tChannel* fed = TheConsole->FindChannelID(uint16_t(uint32_t(sockets->Integers(i)) >> 16)))
      ChannelListFrame->AddChannel(fed, false);
  ChannelListFrame->BuildVisibleList();
  // At the row's top, or ending at its foot when it would pass the form's.
  const int rowTop = Grid->Top() + (Row - Grid->TopRow() + 1) * kRowHeight;
  int top = rowTop;
  // With a panel 200 high and a row at 628, the foot would be at 828 on a form of 735, so the
  // panel starts at 628 + 26 - 200 = 454 and ends with the row.
  if (top + OutputsPanel->Height() > Height()) top = rowTop + kRowHeight - OutputsPanel->Height();
  OutputsPanel->SetBounds(ColumnRight(*Grid, colOutputs), top, OutputsPanel->Width(), OutputsPanel->Height());
  OutputsPanel->SetVisible(true);
  BringChildToFront(OutputsPanel);
}

// Empties the list as well as hiding it, so it does not keep channels while out of sight.
void TChannelSelectForm::CloseOutputsList() {
  if (!OutputsPanel || !OutputsPanel->Visible()) return;
  OutputsPanel->SetVisible(false);
  ChannelListFrame->Clear();
}

// Moves the lit cell to match the view chosen on the panel. View 0 serves both groups and outputs,
// so either column is kept; coming from an insert, the outputs column is taken.
void TChannelSelectForm::OutputFrameSelectionChange() {
  auto* outputs = dynamic_cast<TChannelOutputsForm*>(OutputsForm);
  if (!outputs) return;
  if (outputs->RouteView == 1)
    RoutingCol = colInsertA;
  else if (outputs->RouteView == 2)
    RoutingCol = colInsertB;
  else if (RoutingCol != colGroups && RoutingCol != colOutputs)
    RoutingCol = colOutputs;
  Grid->Invalidate();
}

// Moves the open panel one row up or down. A header or the end of the list has no channel, so
// stepping stops at the edge of a group. A panel is open only in edit mode, so SelectRow takes its
// editing branch here.
void TChannelSelectForm::StepRoutingRow(int Step) {
  const int row = RoutingRow + Step;
  if (RoutingRow == 0 || !RowChannel(row)) return;
  // Copied first, because closing a panel on the way sets RoutingCol to 0.
  const int col = RoutingCol;
  SetActiveRow(row);
  // The same cell of the next row moves the open panel there.
  SelectRow(col, row);
}

void TChannelSelectForm::WndProc(sys::TMessage& msg) {
  // The control number is in the low word of WParam and the pressed state in the high word of
  // LParam.
  if (msg.Msg == kWSControllerMessage) {
    umWSController(int(msg.WParam & 0xFFFF), int((uint32_t(msg.LParam) >> 16) & 0xFFFF));
    return;
  }
  // X and Y are the two halves of LParam, read as signed 16-bit values so that positions left of
  // or above the form stay negative: 0xFFFE is -2. A touch used by the outputs list does not reach
  // the base class.
  if (msg.Msg == ui::UM_TOUCHSCREEN &&
      OutputsListTouch(int(msg.WParam & 0xFF), int16_t(msg.LParam & 0xFFFF), int16_t((msg.LParam >> 16) & 0xFFFF))) {
    msg.Result = 1;
    return;
  }
  TListForm::WndProc(msg);
}

// Lets a finger drag the outputs list. The result is true when the touch has been used up here.
bool TChannelSelectForm::OutputsListTouch(int State, int X, int Y) {
  if (State == ui::tsRelease || !OutputsPanel->Visible()) {
    // A release still goes on to the panel's own handling.
    listTouched_ = false;
    return false;
  }
  if (State == ui::tsTouch) {
    // From form coordinates to the list's own, through both the panel's and the frame's offsets.
    // The width tested is the list panel's, so touches beside it go on to the normal handling.
    const int x = X - OutputsPanel->Left() - ChannelListFrame->Left();
    const int y = Y - OutputsPanel->Top() - ChannelListFrame->Top();
    listTouched_ = x >= 0 && y >= 0 && x < ChannelListFrame->ListPanel->Width() && y < ChannelListFrame->Height();
    if (listTouched_) LastScrollTouchY = Y;
    return listTouched_;
  }
  if (State != ui::tsMove || !listTouched_) return false;
  // Movement of 4 pixels or less is not yet a drag, and the last position is kept, so slow
  // movement adds up. A drag from 100 up to 88 scrolls by (100 - 88) / 4 = 3.
  if (std::abs(Y - LastScrollTouchY) > 4) {
    ChannelListFrame->Scroll((LastScrollTouchY - Y) / 4, true);
    LastScrollTouchY = Y;
  }
  return true;
}

// Two surface controls scroll the list, 109 up and 110 down, one step for each press. Releases are
// ignored, and so is a step past either end of the scroller's range.
void TChannelSelectForm::umWSController(int Control, int Pressed) {
  if (Pressed == 0 || (Control != 109 && Control != 110)) return;
  const int value = Scroller->Value() + (Control == 109 ? -1 : 1);
  if (value < Scroller->MinValue() || value > Scroller->MaxValue()) return;
  Scroller->SetValue(value);
  ScrollerChange(Scroller);
}

// --- commands ---------------------------------------------------------------------------

void ChannelListPanelCommand(int32_t Value) {
  // A negative value toggles the list. Value 2 closes it only if it is on top, so a closed or
  // covered list comes to the front.
  if (Value < 0) Value = ChannelSelectForm ? 0 : 1;
  if (Value == 2) Value = ChannelSelectForm && ChannelSelectForm->IsOnTop() ? 0 : 1;
  if (Value == 0) {
    if (ChannelSelectForm) ChannelSelectForm->FormClose();
  } else if (!ChannelSelectForm) {
    ChannelSelectForm = new TChannelSelectForm(ScreenForms[0]);
    if (ScreenForms[0]) ChannelSelectForm->SetParent(ScreenForms[0]);
    // Filled before it is shown, so the list does not appear empty.
    ChannelSelectForm->GetValues();
    ChannelSelectForm->Show();
  } else {
    ChannelSelectForm->BringToFront();
  }
  RefreshMenuRequired = true;
}

// Hands the channel to the first taker that is waiting for one: a macro assignment, a fader
// assignment, the LISA master, then the surface's LCD function. Only when none takes it is the
// channel brought to the surface.
void SelectChannelCommand(int32_t ChannelID) {
  // The range is tested before the ID is narrowed to 16 bits, since 65537 would otherwise turn
  // into channel 1.
  tChannel* c = TheConsole && ChannelID > 0 && ChannelID <= 0xFFFF ? TheConsole->FindChannelID(uint16_t(ChannelID))
                                                                   : nullptr;
  if (!c) return;
  TOpenPanels& panels = OpenPanels();
  if (auto* macros = panels.Find<IChannelMacroAssign>(); macros && macros->AssigningChannelMacro()) {
    macros->AssignChannelMacro(c->ID());
    return;
  }
  if (auto* banks = panels.Find<IMasterFaderAssign>(); banks && banks->AssigningMasterFader()) {
    banks->MasterChannelSelected(c);
    return;
  }
  if (auto* lisa = panels.Find<ILISAMasterAssign>(); lisa && lisa->AssigningLISAMaster()) {
    lisa->LISAMasterSelected(c);
    return;
  }
  // The bays' own services are reached through the surface's hooks.
  if (ModelSurfaceHooks.LCDFunctionChannelSelected && ModelSurfaceHooks.LCDFunctionChannelSelected(c->ID())) return;
  if (ModelSurfaceHooks.BringChannelToSurface) ModelSurfaceHooks.BringChannelToSurface(c);
}

void InstallChannelList() {
  EnsureCommandList();
  CommandList->CreateItem(
      kChannelListCommand, clPanel, "Channel List panel", kPanelMacroGroup,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
        // Toggles are settled here, before the list changes, so what goes to the network is a
        // plain 0 or 1. Another console whose list is in a different state then opens or closes
        // with this one instead of flipping its own.
        int32_t value = v.Int;
        if (value < 0) value = ChannelSelectForm ? 0 : 1;
        if (value == 2) value = ChannelSelectForm && ChannelSelectForm->IsOnTop() ? 0 : 1;
        ChannelListPanelCommand(value);
        if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
          NetworkLayerHooks.SendPanelCommand(kChannelListCommand, clPanel, Index, value, false);
      },
      0, 1);
  // The channel ID travels as the command's index, and the network flag is not used: selecting a
  // channel is not passed on from here.
  CommandList->CreateItem(kChannelListCommand, clSelectChannel, "Select Channel", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue&, bool) {
                            SelectChannelCommand(Index);
                          },
                          0, 0);
  TMasterForm::RegisterPanelState(kChannelListCommand, [] { return ChannelSelectForm != nullptr; });
}
