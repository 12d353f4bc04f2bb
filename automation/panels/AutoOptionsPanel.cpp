/*
 * Carries out the console's automation option commands and shows the panel that edits them. A
 * touch on the panel does not write an option itself: it goes through RunOptionsCommand to the
 * command list, whose handlers change the scopes or ConsoleRec, mark the session changed, tell an
 * open panel to refresh and pass the result to the network. AutoOptionsPanelCommand opens, raises
 * and closes the single panel held in AutoOptionsForm. InstallAutoOptionsPanel has to run first,
 * as it registers the handlers.
 */
#include "automation/panels/AutoOptionsPanel.h"

#include <algorithm>

#include "automation/AutomationOptions.h"
#include "automation/AutomationTracks.h"
#include "automation/editor/TimecodeFrame.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControlID.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

// The one open panel, or null. AutoOptionsPanelCommand sets and clears it, the destructor clears
// it if it still names the dying form, and the menu state reads it.
TAutoOptionsForm* AutoOptionsForm = nullptr;

namespace {

// The operator lock's class of the automation scopes.
constexpr int kScopeLockClass = 11;
// The vertical sizes depend on each other: a grid of four rows ends at 30 + 32 + 4 * 28 + 2 = 176,
// above the buttons at 188, and the second button row ends at 188 + 50 + 44 = 282, where the names
// over the time fields begin.
constexpr int kGridLeft = 8, kGridTop = 30, kHeaderHeight = 32, kRowHeight = 28;
constexpr int kTypeColumnWidth = 124, kScopeColumnWidth = 52;
constexpr int kButtonsTop = 188, kButtonWidth = 104, kButtonHeight = 44, kButtonPitch = 110, kButtonRowPitch = 50;
constexpr int kFrameLeft = 124, kFrameTop = 300;
constexpr gfx::TColor kPanelColour = 0x403830, kGridColour = 0x504840, kCellColour = 0x605850;
constexpr gfx::TColor kHeadColour = 0x483C30, kTitleColour = 0xFFB050, kTextColour = 0xFFFFFF;
constexpr gfx::TColor kTickColour = 0x20C020, kCrossColour = 0x2020E0;
// The smaller text under the pair titles.
constexpr int kSubTitleSize = 8;

// The channel types shown as rows, in their order.
constexpr uint8_t kRowTypes[] = {cgInputs1, cgAuxOutputs, cgGroupOutputs, cgMatrixOutputs};

// The families of the scope columns, a pair (R/P, Safe) each.
constexpr struct {
  const char* Title;
  uint8_t Module;
  uint8_t Parameter;
} kFamilies[] = {{"fader", mtFader, ci::fader::Fader}, {"mute", mtFader, ci::fader::Mute}, {"panner", mtPanner, 0}};

// The option buttons in their order on the panel, with the sub-ID each runs.
constexpr struct {
  const char* Name;
  const char* Caption;
  // Ten above the option's bit number: touch_record, 16, is bit 6 of ConsoleRec.AutomationOptions.
  uint16_t SubID;
} kOptionButtons[] = {
    {"TouchRecordButton", "touch_record", 16},
    {"AutoNullingButton", "auto_nulling", 19},
    {"RelativeTrimButton", "relative_trim", 17},
    {"AutoNullOnReleaseButton", "auto-null_on release", 18},
    {"ReverseRecordingButton", "reverse_recording", 15},
    {"SwitchRecToPlayButton", "switch Rec to Play_on STOP", 12},
    {"WriteOnStopButton", "write to Start/End_on STOP", 13},
    {"CaptureStartButton", "capture Start time_on PLAY", 14},
};

// R/P stands on the odd column numbers, with its Safe partner on the column after it.
bool IsRecPlayColumn(int Col) { return Col >= TAutoOptionsForm::kFirstScopeColumn && (Col - 1) % 2 == 0; }
// Both columns of a pair give the same index into kFamilies: the first two scope columns give 0,
// the next two give 1.
int FamilyOf(int Col) { return (Col - TAutoOptionsForm::kFirstScopeColumn) / 2; }

// Scales the three colour bytes separately and caps each at 255, so a factor above 1 cannot spill
// into the neighbouring byte. For example 0x605850 times 1.5 is 0x908478.
gfx::TColor ScaledColour(gfx::TColor c, double f) {
  auto part = [&](int shift) { return uint32_t(std::min(255.0, double((c >> shift) & 0xFF) * f)) << shift; };
  return part(0) | part(8) | part(16);
}

// The reverse of ScopeEntry: parameter in the lowest byte, then module, band and channel type.
tControlID ScopeKeyOf(int32_t Entry) {
  const auto e = uint32_t(Entry);
  return tControlID(uint8_t(e), uint8_t(e >> 8), uint8_t(e >> 16), 0, uint8_t(e >> 24));
}

// The way in for the panel's own controls. It does nothing while there is no command list.
void RunOptionsCommand(uint16_t SubID, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kAutoOptionsCommand, SubID, Index, tCommandValue(Value), true);
}

// Without a network hook the change simply stays local.
void PassOptionsOn(uint16_t SubID, int32_t Index, int32_t Value) {
  if (NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kAutoOptionsCommand, SubID, Index, Value);
}

// Handlers call this after storing the new state, because the refreshed panel reads that state
// back.
void OptionsChanged() {
  SetSessionChanged(true);
  if (auto* panel = OpenPanels().Find<IAutoOptionsPanel>()) panel->RefreshOptions();
}

// A negative value toggles, 0 switches off and anything above switches on: with Present true, -1
// gives false.
bool ResolvedOn(bool Present, int32_t Value) { return Value < 0 ? !Present : Value != 0; }

void ScopeCommand(uint16_t SubID, int32_t Entry, int32_t Value, bool ToNetwork) {
  const tControlID key = ScopeKeyOf(Entry);
  // Also refuses an Entry of -1, whose top byte reads as channel type 255.
  if (key.ChannelType < 1 || key.ChannelType > 24) return;
  const bool recPlay = SubID == aosRecPlayScope;
  const bool on = ResolvedOn(recPlay ? InRecPlayScope(key) : InSafeScope(key), Value);
  if (recPlay)
    SetRecPlayScope(key, on);
  else
    SetSafeScope(key, on);
  OptionsChanged();
  // Sends the resolved state rather than the toggle, so a receiver whose own state differs still
  // ends up the same.
  if (ToNetwork) PassOptionsOn(SubID, Entry, on ? 1 : 0);
}

void AutoNullTimeCommand(int32_t Value, bool ToNetwork) {
  // A time out of range is dropped, not clamped, and nothing is stored or sent. The maximum is
  // asked for on each call because it follows the frame rate.
  if (Value < 0 || Value > MaxAutoNullPeriod()) return;
  ConsoleRec.AutoNullPeriod = uint16_t(Value);
  ApplyConsoleAutomationOptions();
  OptionsChanged();
  if (ToNetwork) PassOptionsOn(aosAutoNullTime, 0, Value);
}

void OptionCommand(uint16_t SubID, int32_t Value, bool ToNetwork) {
  const auto bit = uint8_t(SubID - 10);
  const bool on = ResolvedOn(AutomationOption(bit), Value);
  uint16_t& set = ConsoleRec.AutomationOptions;
  // Changes the one bit and leaves the others alone: sub-ID 16 gives bit 6, mask 0x40.
  set = uint16_t(on ? set | (1u << bit) : set & ~(1u << bit));
  // Options below aoReverseRecording are only stored here; the apply step runs from that bit
  // upwards.
  if (bit >= aoReverseRecording) ApplyConsoleAutomationOptions();
  // The mix editor keeps its own write-to-start and write-to-end arming
  // and its capture button; until it is built nothing holds them, so the
  // editor (when open) is only told that its write buttons may change.
  if (bit == aoWriteOnStop || bit == aoCaptureStart)
    if (auto* editor = OpenPanels().Find<IMixEditorPanel>()) editor->EnableWriteButtons();
  OptionsChanged();
  if (ToNetwork) PassOptionsOn(SubID, 0, on ? 1 : 0);
}

tKXButton32* OptionButton(TAutoOptionsForm* Form, const char* Name, const char* Caption, int Index) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  // Four buttons to a row: index 5 lands in column 1 of row 1, at left 118 and top 238.
  b->SetBounds(kGridLeft + (Index % 4) * kButtonPitch, kButtonsTop + (Index / 4) * kButtonRowPitch, kButtonWidth,
               kButtonHeight);
  b->SetCaption(Caption);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetLatching(true);
  b->SetCurveMax(1);
  // A chosen option is lit, dark text on both.
  b->SetColor(0xB4B4B4);
  b->SetActiveColour(gfx::clYellow);
  b->Font.Color = gfx::clBlack;
  b->SetBorderSize(2);
  b->SetParent(Form);
  return b;
}

void ScopeTick(gfx::TCanvas& cv, int cx, int cy) {
  cv.Pen.Color = kTickColour;
  cv.Pen.Width = 2;
  const gfx::TPoint p[3] = {{cx - 6, cy}, {cx - 2, cy + 5}, {cx + 6, cy - 6}};
  cv.Polyline(p, 3);
  // ScopeCellEdge sets no pen width, so the width is put back here to keep the next cell's edge
  // thin.
  cv.Pen.Width = 1;
}

void ScopeCross(gfx::TCanvas& cv, int cx, int cy) {
  cv.Pen.Color = kCrossColour;
  cv.Pen.Width = 2;
  const gfx::TPoint a[2] = {{cx - 5, cy - 5}, {cx + 5, cy + 5}};
  const gfx::TPoint b[2] = {{cx - 5, cy + 5}, {cx + 5, cy - 5}};
  cv.Polyline(a, 2);
  cv.Polyline(b, 2);
  cv.Pen.Width = 1;
}

// Draws a raised edge in one pen path: bright from the bottom left up and across the top, then
// dark down the right side and back. The dark half starts where the bright half stopped, so the
// order of the lines matters. Right and Bottom lie just outside the cell, hence the - 1.
void ScopeCellEdge(gfx::TCanvas& cv, const gfx::TRect& r, gfx::TColor Bright, gfx::TColor Dark) {
  cv.Pen.Color = Bright;
  cv.MoveTo(r.Left, r.Bottom - 1);
  cv.LineTo(r.Left, r.Top);
  cv.LineTo(r.Right - 1, r.Top);
  cv.Pen.Color = Dark;
  cv.LineTo(r.Right - 1, r.Bottom - 1);
  cv.LineTo(r.Left, r.Bottom - 1);
}

// Text centred in Span, drawn only within Clip.
void ScopeTitleText(gfx::TCanvas& cv, const std::string& Text, const gfx::TRect& Span, int Top, int Height,
                 const gfx::TRect& Clip) {
  const gfx::TRect saved = cv.IntersectClip(Clip);
  const int w = cv.TextWidth(Text), h = cv.TextHeight(Text);
  // Text wider than Span gets a negative offset and hangs over both ends, where the clip cuts it
  // off.
  cv.TextOut(Span.Left + (Span.Right - Span.Left - w) / 2, Top + (Height - h) / 2, Text);
  cv.RestoreClip(saved);
}

}  // namespace

// Packs one scope cell into a command index: type 1, module 2, parameter 3 and band 0 give
// 0x01000203. Channel types below 128 keep the result non-negative, which is what lets CellEntry
// use -1 for no entry.
int32_t ScopeEntry(uint8_t ChannelType, uint8_t Module, uint8_t Parameter, uint8_t Band) {
  return int32_t(uint32_t(Parameter) | uint32_t(Module) << 8 | uint32_t(Band) << 16 | uint32_t(ChannelType) << 24);
}

// ---- the panel -------------------------------------------------------------------------

TAutoOptionsForm::TAutoOptionsForm(ui::TComponent* Owner)
    : TListForm(Owner, nullptr, "AutoOptionsForm"), rows_(std::make_unique<tKXRefList>(12, "GlobalScopeList")) {
  // The base class works on this list through a plain pointer; rows_ stays its owner.
  List = rows_.get();
  BuildRows();
  SetTitle("Automation Options");
  SetColor(kPanelColour);
  ResetWidthsButton->SetVisible(false);
  Scroller->SetVisible(false);
  HeadColour = kHeadColour;
  CellColour = kCellColour;
  TextColour = kTextColour;
  fDarkColour = ScaledColour(kCellColour, 0.6);
  fBrightColour = ScaledColour(kCellColour, 1.5);

  Grid->SetColCount(kColumns);
  Grid->FixedRows = 1;
  Grid->FixedCols = 0;
  Grid->Options = 0;
  Grid->SetDefaultRowHeight(kRowHeight);
  Grid->SetRowHeights(0, kHeaderHeight);
  int gridWidth = 0;
  for (int c = 0; c < kColumns; ++c) {
    const int w = c == kTypeColumn ? kTypeColumnWidth : kScopeColumnWidth;
    Grid->SetColWidths(c, w);
    DefaultColWidths.push_back(w);
    gridWidth += w;
  }
  Grid->Cells(kTypeColumn, 0) = "channel types";
  for (int c = kFirstScopeColumn; c < kColumns; ++c) Grid->Cells(c, 0) = IsRecPlayColumn(c) ? "R/P" : "Safe";
  // The height is fixed for the four types of kRowTypes, even when BuildRows finds fewer groups.
  Grid->SetBounds(kGridLeft, kGridTop, gridWidth + 2, kHeaderHeight + 4 * kRowHeight + 2);
  Grid->SetColor(kGridColour);
  Grid->OnDrawCell = [this](ui::TObject*, int c, int r, gfx::TRect rect, ui::TGridDrawState) { DrawCell(c, r, rect); };

  for (size_t i = 0; i < optionButtons_.size(); ++i) {
    const auto& o = kOptionButtons[i];
    tKXButton32* b = OptionButton(this, o.Name, o.Caption, int(i));
    // The sub-ID is kept in Tag for two readers: OnChange runs it as a command, and GetValues
    // takes 10 off it to get the option's bit.
    b->Tag = o.SubID;
    // Sends the button's own state as 0 or 1, not as a toggle, so the option ends up as the button
    // shows it.
    b->OnChange = [b](ui::TObject*) { RunOptionsCommand(uint16_t(b->Tag), 0, b->Value() != 0 ? 1 : 0); };
    optionButtons_[i] = b;
  }
  // The named pointers are taken by position, so a change in the order of kOptionButtons has to be
  // repeated here.
  TouchRecordButton = optionButtons_[0];
  AutoNullingButton = optionButtons_[1];
  RelativeTrimButton = optionButtons_[2];
  AutoNullOnReleaseButton = optionButtons_[3];
  ReverseRecordingButton = optionButtons_[4];
  SwitchRecToPlayButton = optionButtons_[5];
  WriteOnStopButton = optionButtons_[6];
  CaptureStartButton = optionButtons_[7];

  AutoNullFrame = new TTimecodeFrame(this);
  AutoNullFrame->SetBounds(kFrameLeft, kFrameTop, TTimecodeFrame::kWidth, TTimecodeFrame::kHeight);
  AutoNullFrame->SetParent(this);
  // The frame raises this for an accepted field edit, not from SetValue, so GetValues can load the
  // time without running the command.
  AutoNullFrame->fOnChange = [this](ui::TObject*) { RunOptionsCommand(aosAutoNullTime, 0, AutoNullFrame->Value()); };
  AutoNullTimeLabel =
      NewPanelCaption(this, "AutoNullTimeLabel", "auto-null time:", kGridLeft, kFrameTop + 12, kFrameLeft - kGridLeft - 4,
                      kTextColour);
  // The field names above the seconds and frames of the time (fields 2
  // and 3 of the frame, 58 pixels apart, 44 wide).
  SecsLabel = NewPanelCaption(this, "SecsLabel", "secs", kFrameLeft + 4 + 2 * 58 - 6, kFrameTop - 18, 56, kTextColour);
  FramesLabel =
      NewPanelCaption(this, "FramesLabel", "frames", kFrameLeft + 4 + 3 * 58 - 6, kFrameTop - 18, 56, kTextColour);
  for (tKXLabel32* l : {SecsLabel, FramesLabel}) l->SetAlignment(ui::TAlignment::taCenter);
  AutoNullFrame->FramesHeaderLabel = FramesLabel;

  // Centres the form in an area of 1024 by 768.
  ui::TForm::SetBounds((1024 - kWidth) / 2, (768 - kHeight) / 2, kWidth, kHeight);
  CloseButton->SetLeft(kWidth - CloseButton->Width() - 2);
  // Runs the panel command instead of closing the form directly, so the pointer, the menu refresh
  // and the network message are dealt with in one place.
  CloseButton->OnChange = [](ui::TObject*) { RunOptionsCommand(aosPanel, 0, 0); };
  // Ends both title labels 2 pixels before the close button, so it has to follow the button's
  // move.
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  FormCreate();
  // Opened last, when the controls a refresh would touch exist; the destructor closes it first for
  // the same reason.
  entry_.Open();
}

TAutoOptionsForm::~TAutoOptionsForm() {
  entry_.Close();
  // The pointer may already be null, or name a newer panel, because AutoOptionsPanelCommand clears
  // it before it closes a form.
  if (AutoOptionsForm == this) AutoOptionsForm = nullptr;
}

// Collects the groups that exist now. A type without a group gets no row, and rows_ and rowTypes_
// are filled together so that grid row n is index n - 1 in both.
void TAutoOptionsForm::BuildRows() {
  rows_->Clear();
  rowTypes_.clear();
  for (uint8_t type : kRowTypes)
    if (tGroup* g = tConsole::FindGroup(type)) {
      rows_->Add(g);
      rowTypes_.push_back(type);
    }
  // One more than the types, for the heading row.
  Grid->SetRowCount(int(rowTypes_.size()) + 1);
}

// Returns 0 for the heading and for rows past the end, which CellEntry takes as no cell.
uint8_t TAutoOptionsForm::RowType(int Row) const {
  return Row >= 1 && Row <= int(rowTypes_.size()) ? rowTypes_[size_t(Row - 1)] : 0;
}

// Returns the command index of a cell, or -1 where there is nothing to switch: the type column,
// the heading, and the panner columns of types outside cgInputs1 to cgInputs4.
int32_t TAutoOptionsForm::CellEntry(int Col, int Row) const {
  const uint8_t type = RowType(Row);
  if (type == 0 || Col < kFirstScopeColumn || Col >= kColumns) return -1;
  const auto& f = kFamilies[FamilyOf(Col)];
  if (f.Module == mtPanner && (type < cgInputs1 || type > cgInputs4)) return -1;
  return ScopeEntry(type, f.Module, f.Parameter);
}

// An empty cell also gives false, so callers that must tell empty from off ask CellEntry first.
bool TAutoOptionsForm::CellOn(int Col, int Row) const {
  const int32_t entry = CellEntry(Col, Row);
  if (entry < 0) return false;
  const tControlID key = ScopeKeyOf(entry);
  return IsRecPlayColumn(Col) ? InRecPlayScope(key) : InSafeScope(key);
}

void TAutoOptionsForm::GetValues() {
  // The rows are built anew on each load, so groups that have come or gone since the last one are
  // followed.
  BuildRows();
  FillGrid();
  for (tKXButton32* b : optionButtons_) b->SetValue(AutomationOption(uint8_t(b->Tag - 10)) ? 1 : 0);
  // The limit goes in before the value because SetValue clamps to it; the frame itself starts with
  // a limit of a whole day.
  AutoNullFrame->MaxTimecode = MaxAutoNullPeriod();
  AutoNullFrame->SetValue(ConsoleRec.AutoNullPeriod);
  RepaintGrid();
}

// Only the type name is stored as text; DrawCell reads the state of the scope cells when it paints
// them.
void TAutoOptionsForm::FillRow(int Row) { Grid->Cells(kTypeColumn, Row) = GroupTypeName(RowType(Row)); }

// Passes over cells without an entry, so the loops over whole columns need no check of their own.
void TAutoOptionsForm::RunCell(int Col, int Row, int32_t Value) {
  const int32_t entry = CellEntry(Col, Row);
  if (entry >= 0) RunOptionsCommand(IsRecPlayColumn(Col) ? aosRecPlayScope : aosSafeScope, entry, Value);
}

// Gives a column one common state, the opposite of the reference cell's: if that cell is on, value
// is 0 and the column goes off. The value is worked out once before the loop, which may change the
// reference cell itself.
void TAutoOptionsForm::SetColumn(int Col, int ReferenceRow, int ReferenceCol) {
  // Without its reference cell a column's cells each toggle by themselves.
  const int32_t value = CellEntry(ReferenceCol, ReferenceRow) < 0 ? -1 : CellOn(ReferenceCol, ReferenceRow) ? 0 : 1;
  for (int r = 1; r <= int(rowTypes_.size()); ++r) RunCell(Col, r, value);
}

void TAutoOptionsForm::GridTouched(int X, int Y) {
  int col = -1, row = 0;
  if (!Grid->MouseToCell(X, 0, col, row) || col < 0 || col >= kColumns) return;
  // The row comes from the height alone: with TopRow 1, a touch at Y 95 gives (95 - 32) / 28 = 2,
  // so row 3.
  row = Y < kHeaderHeight ? 0 : (Y - kHeaderHeight) / kRowHeight + Grid->TopRow();
  if (row > int(rowTypes_.size())) return;
  // Asked only after the touch has hit a column and a possible row, and before any command runs.
  if (!CheckLiveSecurity(nullptr, kScopeLockClass, nScreen)) return;
  if (row > 0) {
    // -1 toggles the single cell.
    if (col >= kFirstScopeColumn) RunCell(col, row, -1);
    return;
  }
  // The second row's state decides, read before any cell changes.
  if (col >= kFirstScopeColumn) {
    SetColumn(col, 2, col);
    return;
  }
  // A touch on the type column's heading sets the whole grid from one cell, row 2 of the first
  // scope column. With fewer than two rows that cell does not exist, and each cell toggles by
  // itself.
  const int32_t value = CellEntry(kFirstScopeColumn, 2) < 0 ? -1 : CellOn(kFirstScopeColumn, 2) ? 0 : 1;
  for (int c = kFirstScopeColumn; c < kColumns; ++c)
    for (int r = 1; r <= int(rowTypes_.size()); ++r) RunCell(c, r, value);
}

void TAutoOptionsForm::DrawCell(int Col, int Row, gfx::TRect Rect) {
  gfx::TCanvas& cv = Grid->Canvas;
  const bool scope = Col >= kFirstScopeColumn;
  gfx::TColor fill = Row == 0 ? HeadColour : Col == kTypeColumn ? ScaledColour(Color(), 1.3) : CellColour;
  if (Row > 0 && IsRecPlayColumn(Col)) fill = ScaledColour(fill, 1.1);
  cv.Brush.Style = gfx::TBrushStyle::bsSolid;
  cv.Brush.Color = fill;
  cv.FillRect(Rect);
  // The edge is shaded from the fill just chosen, so headings, type names and both kinds of scope
  // column keep the same raised look.
  ScopeCellEdge(cv, Rect, ScaledColour(fill, 1.4), ScaledColour(fill, 0.6));
  cv.Font = Grid->Font;
  cv.Brush.Style = gfx::TBrushStyle::bsClear;
  if (Row == 0) {
    if (!scope) {
      cv.Font.Color = TextColour;
      ScopeTitleText(cv, Grid->Cells(Col, 0), Rect, Rect.Top, Rect.Bottom - Rect.Top, Rect);
    } else {
      // The pair's title spans both of its columns; each cell draws its half.
      const int w = Grid->ColWidths(Col);
      // Both halves work out the same span: at 52 pixels a column, R/P reaches 52 to the right and
      // Safe 52 to the left, giving 104. The cell's own width stands in for its partner's, so the
      // two columns must be equally wide for the halves to meet.
      const gfx::TRect span = IsRecPlayColumn(Col) ? gfx::TRect{Rect.Left, Rect.Top, Rect.Right + w, Rect.Bottom}
                                                   : gfx::TRect{Rect.Left - w, Rect.Top, Rect.Right, Rect.Bottom};
      const int half = (Rect.Bottom - Rect.Top) / 2;
      cv.Font.Color = kTitleColour;
      cv.Font.Style = gfx::fsBold;
      ScopeTitleText(cv, kFamilies[FamilyOf(Col)].Title, span, Rect.Top + 1, half, Rect);
      cv.Font.Style = 0;
      cv.Font.Size = kSubTitleSize;
      cv.Font.Color = TextColour;
      ScopeTitleText(cv, Grid->Cells(Col, 0), Rect, Rect.Top + half, half - 1, Rect);
    }
  } else if (!scope) {
    cv.Font.Color = TextColour;
    cv.Font.Style = gfx::fsBold;
    const gfx::TRect text{Rect.Left + 6, Rect.Top, Rect.Right, Rect.Bottom};
    const gfx::TRect saved = cv.IntersectClip(Rect);
    cv.TextOut(text.Left, Rect.Top + (Rect.Bottom - Rect.Top - cv.TextHeight(Grid->Cells(Col, Row))) / 2,
               Grid->Cells(Col, Row));
    cv.RestoreClip(saved);
  } else if (CellEntry(Col, Row) >= 0) {
    // Cells without an entry never get here and stay blank, which sets them apart from a cross for
    // off.
    const int cx = (Rect.Left + Rect.Right) / 2, cy = (Rect.Top + Rect.Bottom) / 2;
    if (CellOn(Col, Row))
      ScopeTick(cv, cx, cy);
    else
      ScopeCross(cv, cx, cy);
  }
  // The canvas is shared by the cells, so the clear brush and bold style are not left behind for
  // the next drawing.
  cv.Brush.Style = gfx::TBrushStyle::bsSolid;
  cv.Font.Style = 0;
}

void TAutoOptionsForm::ClosePanel() {
  // The keypad editor hangs on one of the frame's labels, so it is ended before the form closes.
  AutoNullFrame->FinishEditing();
  TListForm::FormClose();
}

void AutoOptionsPanelCommand(int32_t Value) {
  // A reference to the global pointer, so the assignments below change AutoOptionsForm itself.
  TAutoOptionsForm*& f = AutoOptionsForm;
  const tPanelRequest request = PanelRequest(Value, f);
  if (request == tPanelRequest::Front) {
    f->BringToFront();
  } else if (request == tPanelRequest::Close) {
    if (TAutoOptionsForm* closing = f) {
      // Cleared before closing, so code that runs during the close already sees the panel as gone.
      f = nullptr;
      closing->ClosePanel();
    }
  } else {
    if (!f) {
      // Without a first screen there is no parent for the panel, and the command ends with nothing
      // changed.
      if (!ScreenForms[0]) return;
      f = new TAutoOptionsForm(ScreenForms[0]);
      f->SetParent(ScreenForms[0]);
      f->SetVarPointer(&AutoOptionsForm);
      f->Show();
    }
    // Runs for a panel that was already open as well, so opening it again reloads its values.
    f->GetValues();
    f->BringToFront();
  }
  RefreshMenuRequired = true;
}

void InstallAutoOptionsPanel() {
  // CommandList is used without a check below, so it has to exist from here on.
  EnsureCommandList();
  CommandList->CreateItem(kAutoOptionsCommand, aosPanel, "Automation Options", kAutoOptionsCommand,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            // The panel changes here first; the value is then passed on as it
                            // came, not resolved as the option handlers do.
                            AutoOptionsPanelCommand(v.Int);
                            if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(kAutoOptionsCommand, aosPanel, Index, v.Int, false);
                          },
                          -1, 2);
  // One handler serves both scopes; ScopeCommand tells them apart by the sub-ID.
  auto scope = [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
    ScopeCommand(Sub, Index, v.Int, ToNetwork);
  };
  CommandList->CreateItem(kAutoOptionsCommand, aosRecPlayScope, "Global Auto Rec/Play Scope", 0, scope, 0, 1);
  CommandList->CreateItem(kAutoOptionsCommand, aosSafeScope, "Global Automation Safe Scope", 0, scope, 0, 1);
  // The limit follows the frame rate; the handler checks it.
  CommandList->CreateItem(kAutoOptionsCommand, aosAutoNullTime, "Auto-null Time", kAutoOptionsCommand,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool ToNetwork) {
                            AutoNullTimeCommand(v.Int, ToNetwork);
                          },
                          0, MaxAutoNullPeriod());
  // Indexed by sub-ID from aosFirstOption, not in the panel's order of kOptionButtons. A new
  // option needs its text at the matching place, as the loop below reads one for each sub-ID up to
  // aosLastOption.
  constexpr const char* kDescriptions[] = {"Switch Rec to Play on STOP", "Write to Start/End on STOP",
                                           "Capture Start time on PLAY", "Reverse Recording",
                                           "Touch Record",               "Relative Trim",
                                           "Auto-null on release",       "Auto-nulling enabled"};
  for (uint16_t sub = aosFirstOption; sub <= aosLastOption; ++sub)
    CommandList->CreateItem(kAutoOptionsCommand, sub, kDescriptions[sub - aosFirstOption], kAutoOptionsCommand,
                            [](tCommandList*, uint16_t Sub, int32_t, const tCommandValue& v, bool ToNetwork) {
                              OptionCommand(Sub, v.Int, ToNetwork);
                            },
                            0, 1);
  // The main menu's row is lit while the panel is open.
  TMasterForm::RegisterPanelState(kAutoOptionsCommand, [] { return AutoOptionsForm != nullptr; });
}
