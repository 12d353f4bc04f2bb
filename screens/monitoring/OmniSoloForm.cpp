/*
 * Shows the busses of one type in a grid and turns touches on it into two controller values of a
 * solo module: the chosen buss and the on switch. The constructor only builds the controls;
 * FormCreate picks the buss type, sizes the panel, takes the panel's slot and binds the route
 * label and the on key to their controllers. From then on a change of route reaches the label,
 * whose handler repaints the grid so that the lit cell follows. Bound controls stand in the
 * controllers' tallies, so they must be unbound before the panel goes.
 */
#include "screens/monitoring/OmniSoloForm.h"

#include <algorithm>

#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SoloModule.h"
#include "platform/gfx/Canvas.h"
#include "screens/monitoring/OmniSolo.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Scrollers32.h"

namespace {

constexpr int kOmniSoloGridLeft = 4, kOmniSoloGridTop = 56, kOmniSoloFootHeight = 26;
constexpr int kOmniSoloKeyTop = 28, kOmniSoloKeyWidth = 70, kOmniSoloKeyHeight = 24, kOmniSoloKeyPitch = 74;
constexpr int kOmniSoloRouteLeft = 600, kOmniSoloRouteWidth = 150, kOmniSoloOnLeft = 760, kOmniSoloOnWidth = 80;
// The panel's own size: the grid showing two rows.
constexpr int kOmniSoloDesignRows = 2;
// Twelve columns of 70 and 2 pixels more make 842; with the margins of 4 and the scroller's 27 the
// panel is 877 wide.
constexpr int kOmniSoloGridWidth = TOmniSoloForm::kColumns * TOmniSoloForm::kColumnWidth + 2;
constexpr int kOmniSoloScrollerWidth = 27;
constexpr int kOmniSoloWidth = kOmniSoloGridLeft + kOmniSoloGridWidth + kOmniSoloScrollerWidth + 4;
// 56 + 2 * 36 + 2 + 26 = 156. FormCreate adds or takes 36 for each row more or less than the two
// counted here.
constexpr int kOmniSoloHeight =
    kOmniSoloGridTop + kOmniSoloDesignRows * TOmniSoloForm::kRowHeight + 2 + kOmniSoloFootHeight;
// The three buss types a solo buss can be heard through.
constexpr uint8_t kOmniSoloTypes[] = {cgAuxOutputs, cgGroupOutputs, cgMatrixOutputs};
constexpr gfx::TColor kOmniSoloStatusColour = 0x404040;
// The keys and the readout as the monitoring panels draw theirs.
constexpr gfx::TColor kOmniSoloWhite = 0xFFFFFF, kOmniSoloKeyColour = 0x606060, kOmniSoloLit = 0x9A5A20,
                       kOmniSoloReadoutColour = 0x202020;

tKXButton32* OmniSoloKey(TOmniSoloForm* Form, const char* Name, const char* Caption, int Left, int Width) {
  tKXButton32* b = NewKey(Form, Name, Caption, Left, kOmniSoloKeyTop, Width, kOmniSoloKeyHeight, true);
  b->Font.Color = kOmniSoloWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  b->SetColor(kOmniSoloKeyColour);
  b->SetActiveColour(kOmniSoloLit);
  return b;
}

bool OmniSoloBussType(int Type) {
  return std::find(std::begin(kOmniSoloTypes), std::end(kOmniSoloTypes), Type) != std::end(kOmniSoloTypes);
}

}  // namespace

// Makes and places the controls without touching the solo module. The rows list, the shown group
// and the bindings come in FormCreate, which has to be called before the panel is of use.
TOmniSoloForm::TOmniSoloForm(ui::TComponent* Owner, int aSoloNumber)
    : TListForm(Owner, nullptr, "OmniSoloForm"), SoloNumber(aSoloNumber) {
  ResetWidthsButton->SetVisible(false);
  Grid->Options &= ~ui::goColSizing;
  Grid->Options |= ui::goVertLine;
  Grid->FixedRows = 0;
  Grid->SetColCount(kColumns);
  Grid->DefaultColWidth = kColumnWidth;
  for (int c = 0; c < kColumns; ++c) Grid->SetColWidths(c, kColumnWidth);
  Grid->SetDefaultRowHeight(kRowHeight);
  Grid->SetBounds(kOmniSoloGridLeft, kOmniSoloGridTop, kOmniSoloGridWidth,
                  kOmniSoloDesignRows * kRowHeight + 2);
  Grid->OnDrawCell = [this](ui::TObject* s, int c, int r, gfx::TRect rect, ui::TGridDrawState st) {
    GridDrawCell(s, c, r, rect, st);
  };
  Grid->OnSelectCell = [this](ui::TObject* s, int c, int r, bool& can) { GridSelectCell(s, c, r, can); };
  // Rows count from 0: the grid has no header.
  Scroller->SetCurveMin(0);
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), kOmniSoloScrollerWidth, Grid->Height());
  // Goes straight to TForm, past this class's own SetBounds and its height limit, which is set
  // just below.
  ui::TForm::SetBounds(Left(), Top(), kOmniSoloWidth, kOmniSoloHeight);
  DefaultPosition = gfx::Bounds(Left(), Top(), kOmniSoloWidth, kOmniSoloHeight);
  MaxHeight = kOmniSoloHeight;

  auto typeKey = [this](const char* Name, const char* Caption, int Index, int Type) {
    tKXButton32* b = OmniSoloKey(this, Name, Caption, kOmniSoloGridLeft + Index * kOmniSoloKeyPitch, kOmniSoloKeyWidth);
    // On these three keys Tag is a buss type, read by SetBussTypeTab and BussTypeButtonChange. On
    // a control given to Bind, Tag is a controller pointer instead, so a type key must not be
    // bound.
    b->Tag = Type;
    b->OnChange = [this, b](ui::TObject*) { BussTypeButtonChange(b); };
    return b;
  };
  AuxesButton = typeKey("AuxesButton", "Auxes", 0, cgAuxOutputs);
  GroupsButton = typeKey("GroupsButton", "Groups", 1, cgGroupOutputs);
  MatrixButton = typeKey("MatrixButton", "Matrix", 2, cgMatrixOutputs);
  OmniSoloRouteLabel = NewControl<tKXLabel32>(this, "OmniSoloRouteLabel", kOmniSoloRouteLeft, kOmniSoloKeyTop,
                                              kOmniSoloRouteWidth, kOmniSoloKeyHeight);
  // The route travels as a bit pattern: the label keeps it whole, so that
  // every change of buss reaches its value-change handler.
  OmniSoloRouteLabel->SetCurveMin(65535);
  OmniSoloRouteLabel->SetAlignment(ui::TAlignment::taCenter);
  OmniSoloRouteLabel->Font.Color = kOmniSoloWhite;
  OmniSoloRouteLabel->SetColor(kOmniSoloReadoutColour);
  OmniSoloRouteLabel->OnValueChange = [this](ui::TObject*) { OmniSoloRouteLabelValueChange(); };
  OmniSoloButton = OmniSoloKey(this, "OmniSoloButton", "omni solo", kOmniSoloOnLeft, kOmniSoloOnWidth);
  OmniSoloButton->OnChange = [this](ui::TObject*) { OmniSoloButtonChange(); };
  // Closes through the command, with the explicit value 0 and the network flag set, so that the
  // peers close their panel as well. Without a command list the same function is called directly.
  CloseButton->OnChange = [this](ui::TObject*) {
    if (CommandList)
      CommandList->Execute(omnisolocmd::kGroup, omnisolocmd::kPanelSub, SoloNumber, 0, true);
    else
      ShowOmniSoloPanel(SoloNumber, 0, true);
  };
}

// Repeats the release done by ClosePanel, for a panel that is destroyed without it. After
// ClosePanel these steps do nothing: Unbind has zeroed the tags and the slot no longer holds this
// form.
TOmniSoloForm::~TOmniSoloForm() {
  Unbind(OmniSoloRouteLabel);
  Unbind(OmniSoloButton);
  ForgetOmniSoloPanel(SoloNumber, this);
  // The base's grid outlives the rows list: it must not reach it.
  List = nullptr;
}

// ---- Creation and closing ----

void TOmniSoloForm::FormCreate() {
  // rows_ owns the list and List merely points to it, which is why the destructor has to clear
  // List.
  rows_ = std::make_unique<tKXRefList>(16, "OmniSoloFormList");
  List = rows_.get();
  SetResizable(true);
  const tSoloModule* solo = SoloModule();
  // The high byte of a buss ID is its type: 0x0503 >> 8 gives 5. With no buss chosen this is 0,
  // which is none of the three types, and the panel opens on the auxes.
  const int chosenType = solo ? solo->OmniSoloBussID() >> 8 : 0;
  ViewBussGroup = tConsole::FindGroup(uint8_t(OmniSoloBussType(chosenType) ? chosenType : cgAuxOutputs));
  SetBussTypeTab();
  TListForm::FormCreate();
  RememberOmniSoloPanel(SoloNumber, this);

  int busses = 0;
  // The fullest of the three groups sets the size, so the panel needn't change height when another
  // type is shown.
  for (uint8_t t : kOmniSoloTypes)
    if (const tGroup* g = tConsole::FindGroup(t)) busses = std::max(busses, int(g->Count()));
  // Rounds up to whole rows: 25 busses give (25 + 11) / 12 = 3. At least one row is counted even
  // when there are no busses.
  const int rows = std::max(1, (busses + kColumns - 1) / kColumns);
  // Sized up by the operator, the panel stops where every row shows.
  MaxHeight = std::max(kOmniSoloHeight, kOmniSoloHeight + kRowHeight * (rows - kOmniSoloDesignRows));
  // Three rows give 156 + 36 = 192 and one row gives 120. Nine rows open at six, 156 + 4 * 36 =
  // 300, while MaxHeight lets the operator go on to 408.
  const int height = kOmniSoloHeight + kRowHeight * (std::clamp(rows, 1, kMostRowsShown) - kOmniSoloDesignRows);
  // This is the class's own SetBounds, which cuts the height to MaxHeight, so MaxHeight has to be
  // worked out first.
  SetBounds((kScreenWidth - Width()) / 2, kTop, Width(), height);
  RestrictPosition();

  SetTitle("Solo " + std::to_string(SoloNumber + 1) + ": Select Omni Solo Processing");
  ScrollToCurrentBuss();
  Bind(OmniSoloRouteLabel, RouteController());
  // Called by hand so that the caption is right even if binding brought no change of value.
  OmniSoloRouteLabelValueChange();
  Bind(OmniSoloButton, OnController());
}

// Safe to enter twice: closed_ is set before anything is released, so a call that comes back here
// during closing returns at once. The controls leave the tallies and the slot is freed before
// FormClose, after which the form may no longer be relied on.
void TOmniSoloForm::ClosePanel() {
  if (closed_) return;
  closed_ = true;
  Unbind(OmniSoloRouteLabel);
  Unbind(OmniSoloButton);
  ForgetOmniSoloPanel(SoloNumber, this);
  FormClose();
}

// A MaxHeight of 0 stands for no limit, which covers calls made before the constructor has set it.
void TOmniSoloForm::SetBounds(int left, int top, int width, int height) {
  TListForm::SetBounds(left, top, width, MaxHeight > 0 ? std::min(height, MaxHeight) : height);
}

// At the design height of 156 the grid gets 156 - 56 - 26 = 74, two rows and 2 pixels. It never
// falls below one row, 38 pixels, however low the panel is made. The base resizes last, so that it
// works with the new grid height.
void TOmniSoloForm::FormResize() {
  // The grid takes the height the panel is given.
  const int gridHeight = std::max(kRowHeight + 2, Height() - kOmniSoloGridTop - kOmniSoloFootHeight);
  Grid->SetBounds(Grid->Left(), Grid->Top(), Grid->Width(), gridHeight);
  Scroller->SetBounds(Scroller->Left(), Grid->Top(), Scroller->Width(), gridHeight);
  TListForm::FormResize();
}

// ---- The solo module ----

tSoloModule* TOmniSoloForm::SoloModule() const {
  return SoloNumber >= 0 && SoloNumber < int(SoloModules.size()) ? SoloModules[size_t(SoloNumber)] : nullptr;
}

tController* TOmniSoloForm::RouteController() const {
  tSoloModule* m = SoloModule();
  return m ? m->OmniSoloRouteControl : nullptr;
}

tController* TOmniSoloForm::OnController() const {
  tSoloModule* m = SoloModule();
  return m ? m->OmniSoloOnControl : nullptr;
}

// Lets go of the former controller first, so a control stands in one controller's tallies at a
// time. The pointer kept in Tag is what Unbind later uses to find those tallies. A null controller
// leaves the control unbound.
void TOmniSoloForm::Bind(tIndicator32* Control, tController* c) {
  Unbind(Control);
  if (!Control || !c) return;
  Control->Tag = reinterpret_cast<intptr_t>(c);
  ShowControllerValue(Control, c, true);
  c->Tallys.AddObject(Control);
}

// Does nothing for a null control or a Tag of 0, so it may be called repeatedly.
void TOmniSoloForm::Unbind(tIndicator32* Control) {
  auto* c = Control ? reinterpret_cast<tController*>(Control->Tag) : nullptr;
  if (!c) return;
  c->Tallys.RemoveObject(Control);
  Control->Tag = 0;
}

// ---- The grid ----

tChannel* TOmniSoloForm::CellBuss(int Col, int Row) const {
  if (!ViewBussGroup || Col < 0 || Col >= kColumns || Row < 0) return nullptr;
  const int i = Row * kColumns + Col;
  return i < ViewBussGroup->Count() ? ViewBussGroup->Channel(i) : nullptr;
}

std::string TOmniSoloForm::CellStatusText(const std::string& Status) {
  std::string text = Status.size() > 1 ? Status.substr(1, kStatusLength) : std::string();
  // The face has no glyphs above 127.
  for (char& c : text)
    if (static_cast<unsigned char>(c) >= 128) c = ' ';
  return text;
}

void TOmniSoloForm::GetValues() {
  TListForm::GetValues();
  SetBussTypeTab();
  RepaintGrid();
}

// The list holds one entry per grid row, the row's first buss: 25 busses add entries 0, 12 and 24.
// The other cells don't come from the list; CellBuss finds them in the group. The list must be
// filled before the base fills the grid from it.
void TOmniSoloForm::FillGrid() {
  if (ViewBussGroup && rows_) {
    rows_->Clear();
    for (int32_t i = 0; i < ViewBussGroup->Count(); i += kColumns) rows_->Add(ViewBussGroup->Channel(i));
  }
  TListForm::FillGrid();
}

// Nothing to put in the cells as text: GridDrawCell reads the busses each time it paints.
void TOmniSoloForm::FillRow(int) {}

// Compares with the buss the solo module reports, not with a cell kept here, so a choice made
// elsewhere lights the right cell at the next repaint.
bool TOmniSoloForm::CellHighlighted(int Col, int Row) {
  const tChannel* buss = CellBuss(Col, Row);
  const tSoloModule* solo = SoloModule();
  return buss && solo && buss->ID() == solo->OmniSoloBussID();
}

// The base paints the cell first, and the status line and the bold title go over it. Each text is
// clipped to its part of the cell, and the former clip is put back before the next one.
void TOmniSoloForm::GridDrawCell(ui::TObject* Sender, int Col, int Row, gfx::TRect Rect, ui::TGridDrawState State) {
  TListForm::GridDrawCell(Sender, Col, Row, Rect, State);
  const tChannel* buss = CellBuss(Col, Row);
  if (!buss) return;
  gfx::TCanvas& canvas = Grid->Canvas;
  std::string status;
  buss->GetStatus(status);
  // A clear brush lets the highlight show behind the text. It is set back to solid at the end, as
  // the canvas is shared by the cells.
  canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  canvas.Font = Grid->Font;
  canvas.Font.Size = 8;
  canvas.Font.Style = 0;
  canvas.Font.Color = kOmniSoloStatusColour;
  gfx::TRect saved = canvas.IntersectClip(Rect);
  canvas.TextOut(Rect.Left + 4, Rect.Top + 2, CellStatusText(status));
  canvas.RestoreClip(saved);

  canvas.Font.Size = 9;
  canvas.Font.Style = gfx::fsBold;
  canvas.Font.Color = TextColour;
  const std::string& title = buss->Title();
  const int room = Rect.Width() - 4, width = canvas.TextWidth(title);
  // In a cell 70 wide the room is 66: a title of 40 starts 2 + 13 = 15 from the left. A title
  // wider than the room starts at the left margin, so that its beginning stays readable and its
  // end is clipped.
  const int x = width <= room ? Rect.Left + 2 + (room - width) / 2 : Rect.Left + 2;
  saved = canvas.IntersectClip({Rect.Left + 2, Rect.Top + 16, Rect.Right - 2, Rect.Bottom - 2});
  canvas.TextOut(x, Rect.Top + 16, title);
  canvas.RestoreClip(saved);
  canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
}

void TOmniSoloForm::GridSelectCell(ui::TObject*, int Col, int Row, bool& CanSelect) {
  CanSelect = CellBuss(Col, Row) != nullptr;
}

// Despite its name it acts on the touched cell, not the whole row. Both controllers are checked
// before either is set, so a refusal can't leave the route changed and the switch not.
void TOmniSoloForm::SelectRow(int Col, int Row) {
  const tChannel* buss = CellBuss(Col, Row);
  tController* route = RouteController();
  tController* on = OnController();
  if (!buss || !route || !on) return;
  if (!route->SecurityCheck(nScreen) || !on->SecurityCheck(nScreen)) {
    RepaintGrid();
    return;
  }
  // Buss 0x0503 becomes the pattern 0x05030000, which is passed on as the bits of a float, not as
  // a number. It has to be compared as bits too.
  const int32_t chosen = int32_t(uint32_t(buss->ID()) << 16);
  // The value asked for last counts, so that two touches between ticks
  // toggle as two touches.
  const bool again = FloatBits(route->NextValue) == chosen;
  route->SetFromSurface(false, again ? 0.0f : BitsFloat(chosen));
  on->SetFromSurface(false, again ? 0.0f : 1.0f);
  RepaintGrid();
}

void TOmniSoloForm::SetBussTypeTab() {
  const int shown = ViewBussGroup ? ViewBussGroup->ID : 0;
  for (tKXButton32* b : {AuxesButton, GroupsButton, MatrixButton}) b->SetValue(b->Tag == shown ? 1 : 0);
}

// Makes the chosen buss's row the active one: index 27 is row 2. The grid scrolls only if that row
// isn't already on the page. Nothing moves when no buss is chosen or when it is of another type
// than the one shown.
void TOmniSoloForm::ScrollToCurrentBuss() {
  const tSoloModule* solo = SoloModule();
  const uint16_t id = solo ? solo->OmniSoloBussID() : 0;
  if (!ViewBussGroup || !id || id >> 8 != ViewBussGroup->ID) return;
  const int index = ViewBussGroup->FindChannelIndex(id);
  if (index < 0) return;
  ActiveRow = index / kColumns;
  if (ActiveRow < Grid->TopRow() || ActiveRow >= Grid->TopRow() + PageSize()) ScrollGrid(ActiveRow);
  SetScroller();
  RepaintGrid();
}

// ---- Keys ----

void TOmniSoloForm::BussTypeButtonChange(tKXButton32* Sender) {
  // A type without a group leaves the former group in view. GetValues then sets the three keys
  // from that group, so the touched key doesn't stay lit by mistake.
  if (tGroup* g = tConsole::FindGroup(uint8_t(Sender->Tag))) ViewBussGroup = g;
  Grid->SetTopRow(0);
  ActiveRow = 0;
  GetValues();
  ScrollToCurrentBuss();
}

// A refused touch has already changed the key, so the controller's value is shown on it again.
void TOmniSoloForm::OmniSoloButtonChange() {
  tController* on = OnController();
  if (!on) return;
  if (on->SecurityCheck(nScreen))
    on->SetFromSurface(false, OmniSoloButton->Value() != 0 ? 1.0f : 0.0f);
  else
    ShowControllerValue(OmniSoloButton, on, true);
}

// The text comes from the value in force, and the grid is repainted because its lit cell depends
// on the same route.
void TOmniSoloForm::OmniSoloRouteLabelValueChange() {
  if (tController* route = RouteController()) {
    std::string text;
    route->GetStringValue(false, text, route->OutputValue);
    OmniSoloRouteLabel->SetCaption(text);
  }
  RepaintGrid();
}
