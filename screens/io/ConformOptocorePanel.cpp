/*
 * Lists the racks on both Optocore loops in a grid, with their slots, the engine feeding each
 * output slot and the capacity totals, and offers three actions that change output routing.
 * ShowConformOptocorePanel makes the form on first use, and GetValues refreshes it from the global
 * rack and loop tables. The form remembers the number of rows in use and the open confirm box.
 * Each action button goes through ActionButtonChange, which wants a security check and a
 * confirmation before the action runs. CloseForm also puts out the details button of the audio I/O
 * panel.
 */
#include "screens/io/ConformOptocorePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/ConfirmForms.h"
#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "links/io/SystemStatus.h"
#include "links/metering/Metering.h"
#include "platform/ui/Grids.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/OptocoreMessages.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

TConformOptocoreForm* ConformOptocoreForm = nullptr;

namespace {

constexpr int kConformLeft = 133, kConformTop = 33 + 38;
constexpr int kConformWidth = 728, kConformHeight = 640;
constexpr int kAnnounceOwnOutputEngineID = 21;
// In field 5 of a slot this means that no engine feeds it; other values are engine device IDs
// counted from 0.
constexpr uint8_t kNoFeed = 255;
constexpr gfx::TColor kMaroon = 0x000080;
// Dual-port devices whose second half shows after the first.
bool SecondHalf(int Type) { return Type == 9 || Type == 32 || Type == 38; }

const char* const kClearMessage =
    "This will unroute all outputs to Optocore devices on all consoles\r\n"
    "and prevent further routing to them until the output cards are re-enabled.\r\nContinue?";
const char* const kBroadcastAllMessage =
    "This will set all other consoles to match this one\r\n"
    "for which consoles are supplying the outputs to racks.\r\n"
    "This may cause outputs to become unrouted on other consoles.\r\nContinue?";
const char* const kBroadcastMineMessage =
    "This will set all other consoles to match this one\r\n"
    "for which rack outputs are supplied by this console.\r\n"
    "This may cause outputs to become unrouted on other consoles.\r\nContinue?";

}  // namespace

// Gives loop, point and the device ID counted from 1 in two digits: ID 4 on loop 2 reads "2.05".
// The remainder by 100 keeps the figure within the small buffer.
std::string ConformDeviceText(int Port) {
  char id[4];
  std::snprintf(id, sizeof id, "%02d", (OptocoreDeviceID(Port) + 1) % 100);
  return std::to_string(IsOptocoreLoop2(Port) ? 2 : 1) + "." + id;
}

TConformOptocoreForm::TConformOptocoreForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "ConformOptocoreForm", kConformLeft, kConformTop, kConformWidth, kConformHeight) {
  SetTitle("Optocore Details");
  auto label = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width) {
    auto* l = new tKXLabel32(this);
    l->Name = Name;
    l->SetBounds(Left, Top, Width, 18);
    l->SetCaption(Caption);
    l->SetColor(gfx::clNone);
    l->SetBorderSize(0);
    l->Font.Color = gfx::clBlack;
    l->SetParent(this);
    return l;
  };
  auto button = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width, int Height) {
    auto* b = new tKXButton32(this);
    b->Name = Name;
    b->SetBounds(Left, Top, Width, Height);
    b->SetCaption(Caption);
    b->SetCurveMax(1);
    b->SetParent(this);
    return b;
  };
  label("InputCardsCaption", "input cards", 200, 26, 200);
  label("OutputCardsCaption", "engine ID \xC2\xBB output cards", 460, 26, 220);
  IOGrid = new ui::TStringGrid(this);
  IOGrid->Name = "IOGrid";
  IOGrid->SetBounds(6, 44, kConformWidth - 12, 430);
  IOGrid->SetColCount(kColumns);
  IOGrid->SetRowCount(1);
  IOGrid->SetDefaultRowHeight(17);
  IOGrid->SetColWidths(0, 40);
  IOGrid->SetColWidths(1, 118);
  IOGrid->SetColWidths(2, 26);
  for (int c = 3; c < kColumns; ++c) IOGrid->SetColWidths(c, 33);
  IOGrid->SetParent(this);
  IOGrid->Font.Size = 7;
  // Cells are painted entirely here, row 0 in grey as the heading.
  IOGrid->OnDrawCell = [this](ui::TObject*, int Col, int Row, gfx::TRect Rect, ui::TGridDrawState) {
    gfx::TCanvas& c = IOGrid->Canvas;
    c.Brush.Color = Row == 0 ? 0xC0C0C0 : 0xFFFFFF;
    c.FillRect(Rect);
    c.Pen.Color = 0x808080;
    // Only the bottom and right edges are drawn; the neighbours above and to the left supply the
    // other two, so lines are not doubled.
    c.MoveTo(Rect.Left, Rect.Bottom - 1);
    c.LineTo(Rect.Right - 1, Rect.Bottom - 1);
    c.LineTo(Rect.Right - 1, Rect.Top);
    c.Font = IOGrid->Font;
    c.Font.Color = gfx::clBlack;
    // The clear brush lets the text go over the filled cell without a block behind it. It is set
    // back to solid for whatever is filled next on this canvas.
    c.Brush.Style = gfx::TBrushStyle::bsClear;
    c.TextOut(Rect.Left + 2, Rect.Top + 2, IOGrid->Cells(Col, Row));
    c.Brush.Style = gfx::TBrushStyle::bsSolid;
  };
  IOGrid->OnTopLeftChanged = [this](ui::TObject*) { IOGridTopLeftChanged(); };
  IOScroller = new tVScroller32(this);
  IOScroller->Name = "IOScroller";
  IOScroller->SetBounds(IOGrid->Left() + IOGrid->Width() + 1, IOGrid->Top(), 4, IOGrid->Height());
  IOScroller->SetParent(this);
  IOScroller->OnValueChange = [this](ui::TObject*) { IOScrollerChange(); };
  IOGrid->Cells(0, 0) = " ID";
  IOGrid->Cells(1, 0) = "  name";
  IOGrid->Cells(2, 0) = "ok";
  // Slots 1 to 8 take columns 3 to 10 as inputs and slots 9 to 16 take columns 11 to 18 as
  // outputs, both headed 1 to 8. FillConformRow relies on the same layout when it writes slot s to
  // column 2 + s.
  for (int i = 0; i < 8; ++i) IOGrid->Cells(3 + i, 0) = IOGrid->Cells(11 + i, 0) = "  " + std::to_string(i + 1);
  // Totals: a column per figure, a row per loop.
  const int top = 482;
  label("InputsCaption", "inputs", 90, top, 70);
  label("OutputsCaption", "outputs", 160, top, 70);
  label("AvailableCaption", "available (fibre)", 230, top, 120);
  label("Loop1Caption", "Loop 1:", 6, top + 18, 80);
  label("Loop2Caption", "Loop 2:", 6, top + 36, 80);
  label("TotalsCaption", "totals:", 6, top + 54, 80);
  TotalInputs1Label = label("TotalInputs1Label", "", 90, top + 18, 60);
  TotalOutputs1Label = label("TotalOutputs1Label", "", 160, top + 18, 60);
  TotalAvailable1Label = label("TotalAvailable1Label", "", 230, top + 18, 60);
  TotalInputs2Label = label("TotalInputs2Label", "", 90, top + 36, 60);
  TotalOutputs2Label = label("TotalOutputs2Label", "", 160, top + 36, 60);
  TotalAvailable2Label = label("TotalAvailable2Label", "", 230, top + 36, 60);
  label("EngineAvailableCaption", "available (engine):", 6, top + 72, 140);
  EngineInputsLabel = label("EngineInputsLabel", "", 150, top + 72, 60);
  EngineOutputsLabel = label("EngineOutputsLabel", "", 210, top + 72, 60);
  label("SpeedCaption", "speed", 360, top, 60);
  label("MaxLengthCaption", "max length", 420, top, 80);
  Fibre1SpeedLabel = label("Fibre1SpeedLabel", "", 360, top + 18, 60);
  Fibre2SpeedLabel = label("Fibre2SpeedLabel", "", 360, top + 36, 60);
  MaxLength1Label = label("MaxLength1Label", "", 420, top + 18, 60);
  MaxLength2Label = label("MaxLength2Label", "", 420, top + 36, 60);
  SampleRateLabel = label("SampleRateLabel", "", 360, top + 54, 60);
  label("HzCaption", "Hz", 420, top + 54, 30);
  MessageLabel = label("MessageLabel", "", 6, top + 94, 500);
  MessageLabel->Font.Color = kMaroon;
  CancelButton = button("CancelButton", "Close ", kConformWidth - 86, top, 80, 30);
  CancelButton->DownNotify = false;
  CancelButton->OnChange = [this](ui::TObject*) { CloseForm(); };
  ClearAllOutputsButton = button("ClearAllOutputsButton", "Clear All_Outputs", 520, top + 40, 96, 40);
  // Latching keeps the button lit while its confirm box is open, so a second press can be read as
  // a cancel.
  ClearAllOutputsButton->SetLatching(true);
  ClearAllOutputsButton->OnChange = [this](ui::TObject*) { ClearAllOutputsButtonChange(); };
  BroadcastAllOutputsButton = button("BroadcastAllOutputsButton", "Broadcast All_Output IDs", 520, top + 84, 96, 40);
  BroadcastAllOutputsButton->SetLatching(true);
  BroadcastAllOutputsButton->OnChange = [this](ui::TObject*) { BroadcastAllOutputsButtonChange(); };
  BroadcastMyOutputsButton = button("BroadcastMyOutputsButton", "Broadcast Only_My Output IDs", 622, top + 84, 100, 40);
  BroadcastMyOutputsButton->SetLatching(true);
  BroadcastMyOutputsButton->OnChange = [this](ui::TObject*) { BroadcastMyOutputsButtonChange(); };
}

TConformOptocoreForm::~TConformOptocoreForm() {
  // The confirm box's callback holds a pointer to this form, so the box has to be shut before the
  // form is gone.
  CloseConfirm();
  // Done here as well as in CloseForm, for a form that is destroyed without having been closed
  // through it.
  if (AudioIOForm && AudioIOForm->OptocoreDetailsButton) AudioIOForm->OptocoreDetailsButton->SetValue(0);
  if (ConformOptocoreForm == this) ConformOptocoreForm = nullptr;
}

void TConformOptocoreForm::CloseForm() {
  CloseConfirm();
  if (AudioIOForm && AudioIOForm->OptocoreDetailsButton) AudioIOForm->OptocoreDetailsButton->SetValue(0);
  FormClose();
}

void TConformOptocoreForm::CloseConfirm() {
  if (ClearConfirmForm) {
    tConfirmForm* f = ClearConfirmForm;
    // The member and the callback are both cleared before the close, so closing the box can
    // neither run the action nor come back to this box through the member.
    ClearConfirmForm = nullptr;
    f->ConfirmEvent = nullptr;
    f->FormClose();
  }
}

void TConformOptocoreForm::GetValues() {
  SampleRateLabel->SetCaption(std::to_string(int(std::lround(ConsoleSampleFrequency))));
  tKXLabel32* speed[2] = {Fibre1SpeedLabel, Fibre2SpeedLabel};
  tKXLabel32* length[2] = {MaxLength1Label, MaxLength2Label};
  for (int l = 0; l < kOptocoreLoops; ++l) {
    // The speed index counts from 0: 0 shows as 1Gb with 700m, 1 as 2Gb with 350m. Any index other
    // than 0 gets the shorter length.
    const int index = OptocoreLoopSetup[l][0];
    speed[l]->SetCaption(std::to_string(index + 1) + "Gb");
    length[l]->SetCaption(index == 0 ? "700m" : "350m");
  }
  FillIOGrid();
  // The actions are open only with no lock bit set on either loop and an engine present. This is
  // judged at each refresh, not while the panel simply stays open.
  const bool free = OptocoreLockMask[0] == 0 && OptocoreLockMask[1] == 0 && !NoEngine;
  ClearAllOutputsButton->SetEnabled(free);
  BroadcastAllOutputsButton->SetEnabled(free);
  BroadcastMyOutputsButton->SetEnabled(free);
}

// Writes every column of the row, blanks included, so a row that showed another rack before keeps
// nothing of it.
void TConformOptocoreForm::FillConformRow(int Row, int r) {
  const tRackRec& rec = RackTable[r];
  IOGrid->Cells(0, Row) = ConformDeviceText(rec.EnginePort);
  IOGrid->Cells(1, Row) = tConsole::GetRackNumberName(r);
  IOGrid->Cells(2, Row) = RackStatus(r) == 1 ? "ok" : "";
  for (int s = 1; s <= kRackSlots; ++s) {
    std::string name = SocketTypeShortName(rec.Slots[s][0]);
    // On racks of type 10 a fitted slot shows the device type's name in place of its socket type,
    // and a slot of type 0 stays blank.
    if (rec.RackType == 10) name = rec.Slots[s][0] == 0 ? "" : OptocoreDeviceTypeName(10);
    // Output slots with a feed get the engine's number in front, counted from 1: a field value of
    // 2 puts "3" and the arrow before the name. Blank slots get no number even if a feed is
    // stored.
    if (s >= 9 && !name.empty() && rec.Slots[s][5] != kNoFeed)
      name = std::to_string(rec.Slots[s][5] + 1) + "\xC2\xBB " + name;
    IOGrid->Cells(2 + s, Row) = name;
  }
}

int TConformOptocoreForm::GridPage() const {
  int h = IOGrid->Height();
  for (int r = 0; r < IOGrid->FixedRows && r < IOGrid->RowCount(); ++r) h -= IOGrid->RowHeights(r) + IOGrid->GridLineWidth;
  return std::max(1, h / (IOGrid->DefaultRowHeight() + IOGrid->GridLineWidth));
}

// The scroller counts from the first row below the heading, so its 0 is TopRow equal to FixedRows.
// Setting it only on a difference stops the two handlers from calling each other without end.
void TConformOptocoreForm::IOGridTopLeftChanged() {
  if (IOScroller->Value() != IOGrid->TopRow() - IOGrid->FixedRows) IOScroller->SetValue(IOGrid->TopRow() - IOGrid->FixedRows);
}

void TConformOptocoreForm::IOScrollerChange() {
  const int rows = std::max(rowsUsed_, IOGrid->FixedRows + 1);
  // rowsUsed_ includes the heading. With 40 rows used, one fixed and a page of 22, the last top
  // row is 18, which shows rows 18 to 39; a scroller value of 30 is held to that. The lower bound
  // also keeps the clamp's limits in order when everything fits.
  const int lastTop = std::max(IOGrid->FixedRows, rows - GridPage());
  IOGrid->SetTopRow(std::clamp(IOGrid->FixedRows + IOScroller->Value(), IOGrid->FixedRows, lastTop));
}

void TConformOptocoreForm::FillIOGrid() {
  // Position: device ID, plus 24 on loop 2; second halves of dual-port
  // devices follow their first halves.
  int first[48], second[48];
  // -1 marks a position without a rack; rack 0 is never listed, as the scan starts at 1.
  for (int i = 0; i < 48; ++i) first[i] = second[i] = -1;
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    if (rec.ChannelMode == 0 || !IsOptocorePort(rec.EnginePort)) continue;
    // ID 3 is position 3 on loop 1 and 27 on loop 2, so walking the positions in order lists loop
    // 1 first and each loop by ID.
    const int pos = OptocoreDeviceID(rec.EnginePort) + (IsOptocoreLoop2(rec.EnginePort) ? 24 : 0);
    if (pos < 0 || pos >= 48) continue;
    (SecondHalf(rec.RackType) ? second : first)[pos] = r;
  }
  // Starts below the heading, so after the loop it equals the rows in use with the heading
  // counted, which is what rowsUsed_ holds.
  int row = 1;
  for (int pos = 0; pos < 48; ++pos)
    for (int r : {first[pos], second[pos]}) {
      if (r < 0) continue;
      if (IOGrid->RowCount() <= row) IOGrid->SetRowCount(row + 1);
      FillConformRow(row++, r);
    }
  // The grid grows but is not shrunk here, so rows left from a longer list are blanked. This needs
  // the old rowsUsed_ and must come before it is updated.
  for (int old = row; old < rowsUsed_ && old < IOGrid->RowCount(); ++old)
    for (int c = 0; c < kColumns; ++c) IOGrid->Cells(c, old).clear();
  rowsUsed_ = row;
  IOGrid->Invalidate();
  // A page is the rows the grid shows; the last rack row can always be
  // scrolled into view.
  const int page = GridPage();
  IOScroller->SetPageSize(page);
  // The range covers at least one page: 39 rack rows with a page of 22 give 38, while 5 rack rows
  // give 21.
  IOScroller->SetCurveMax(float(std::max(rowsUsed_ - IOGrid->FixedRows, page) - 1));
  IOGridTopLeftChanged();
  // The capacity totals.
  tEngineIOLimits x;
  CheckEngineIOLimits(x);
  // Only the "available" figures can warn: below zero they turn maroon. The colour is set on every
  // call, so a label goes back to black once the figure recovers.
  auto figure = [](tKXLabel32* l, int v, bool warn) {
    l->SetCaption(std::to_string(v));
    l->Font.Color = warn && v < 0 ? kMaroon : gfx::clBlack;
  };
  figure(TotalInputs1Label, x.LoopInputs[0], false);
  figure(TotalOutputs1Label, x.LoopOutputs[0], false);
  figure(TotalAvailable1Label, x.FreeLoop[0], true);
  figure(TotalInputs2Label, x.LoopInputs[1], false);
  figure(TotalOutputs2Label, x.LoopOutputs[1], false);
  figure(TotalAvailable2Label, x.FreeLoop[1], true);
  figure(EngineInputsLabel, x.FreeEngineInputs, true);
  figure(EngineOutputsLabel, x.FreeEngineOutputs, true);
  MessageLabel->SetCaption(x.Message);
}

// ---- Actions ----

void TConformOptocoreForm::ActionButtonChange(tKXButton32* Button, const std::string& Message,
                                              void (TConformOptocoreForm::*Action)()) {
  // Switching the lit button off withdraws the question, and the action does not run.
  if (Button->Value() == 0) {
    CloseConfirm();
    return;
  }
  // A refused security check puts the button out again before any box is opened.
  if (!CheckLiveSecurity(Button, kIOChangesClass, 0)) {
    Button->SetValue(0);
    return;
  }
  // One member serves all three actions, so an open box is closed before its pointer is replaced.
  CloseConfirm();
  // The button's place is relative to the form, so the form's own position is added to get the
  // area the box is given.
  const gfx::TRect area(Left() + Button->Left(), Top() + Button->Top(), Left() + Button->Left() + Button->Width(),
                        Top() + Button->Top() + Button->Height());
  ClearConfirmForm = ConfirmBox(
      this, area, Message,
      [this, Button, Action](tConfirmForm*, bool Confirmed) {
        // Cleared first, so a CloseConfirm reached through the action or the button's change no
        // longer sees this box. The button goes out whether or not the answer was yes.
        ClearConfirmForm = nullptr;
        if (Confirmed) (this->*Action)();
        Button->SetValue(0);
      },
      0);
}

void TConformOptocoreForm::ClearAllOutputsButtonChange() {
  ActionButtonChange(ClearAllOutputsButton, kClearMessage, &TConformOptocoreForm::ClearAllOutputs);
}
void TConformOptocoreForm::BroadcastAllOutputsButtonChange() {
  ActionButtonChange(BroadcastAllOutputsButton, kBroadcastAllMessage, &TConformOptocoreForm::BroadcastAllOutputs);
}
void TConformOptocoreForm::BroadcastMyOutputsButtonChange() {
  ActionButtonChange(BroadcastMyOutputsButton, kBroadcastMineMessage, &TConformOptocoreForm::BroadcastMyOutputs);
}

// Sends 255, the value the grid reads as "no feed", in a single command for all outputs.
void TConformOptocoreForm::ClearAllOutputs() {
  if (CommandList)
    CommandList->Execute(uint16_t(kAudioIOCommand), uint16_t(kSetAllOutputEngineIDs), 0, tCommandValue(255), true);
}

void TConformOptocoreForm::BroadcastAllOutputs() {
  // Each answer goes to the engine on its rack's loop.
  for (int id = 0; id < kOptocoreEngines; ++id)
    if (id != OwnOptocoreID[0]) SendRackOutputEngineIDs(id, 0, 255);
}

void TConformOptocoreForm::BroadcastMyOutputs() {
  if (!CommandList) return;
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    if (!IsOptocorePort(rec.EnginePort)) continue;
    // The own device ID is looked up for the loop the rack is on, since it can differ between the
    // loops.
    const int own = OwnOptocoreDevice(IsOptocoreLoop2(rec.EnginePort) ? 1 : 0);
    // Only fitted output slots that this console feeds are announced, one command each. The index
    // has 78 + r above the low byte and the output's offset in steps of 8 within it: rack 2, slot
    // 11 gives 80 * 256 + 16 = 20496. Offsets run from 0 to 56 for slots 9 to 16, so they do not
    // reach into the rack part.
    for (int s = 9; s <= kRackSlots; ++s)
      if (rec.Slots[s][0] != 0 && rec.Slots[s][5] == own)
        CommandList->Execute(uint16_t(kAudioIOCommand), uint16_t(kAnnounceOwnOutputEngineID),
                             (78 + r) << 8 | (s - 9) * 8, tCommandValue(own), true);
  }
}

void ShowConformOptocorePanel() {
  if (!ConformOptocoreForm) {
    ConformOptocoreForm = new TConformOptocoreForm(ScreenForms[0]);
    ConformOptocoreForm->SetVarPointer(&ConformOptocoreForm);
    ConformOptocoreForm->FormCreate();
  }
  // Filled before it is shown, and again on each call, so a panel that is already open is
  // refreshed too.
  ConformOptocoreForm->GetValues();
  ConformOptocoreForm->Show();
  ConformOptocoreForm->BringToFront();
  if (AudioIOForm && AudioIOForm->OptocoreDetailsButton) AudioIOForm->OptocoreDetailsButton->SetValue(1);
}

void CloseConformOptocorePanel() {
  // Does nothing when the panel has not been made.
  if (ConformOptocoreForm) ConformOptocoreForm->CloseForm();
}
