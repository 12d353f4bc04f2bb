/*
 * Draws and edits the copy-audio matrix, with inputs as rows and outputs as columns, and runs a
 * second panel for the presets. FillLists turns the rack groups into two entry lists, Refill
 * writes their names into the grid, and DrawCell paints the marks from the sockets' controls.
 * Touches go through TouchForm, SelectHeader and SelectRow, and changes to copies leave as
 * commands. A timer compares a hash of the shown state and refills when something changed
 * elsewhere. The presets panel lists what IOStore holds and sends its action numbers as
 * subcommands.
 */
#include "screens/io/CopyAudioPanel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "links/metering/Metering.h"
#include "screens/io/CopyAudio.h"
#include "screens/io/model/IOStore.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

TCopyAudioForm* CopyAudioForm = nullptr;
TCopyAudioPresetsForm* CopyAudioPresetsForm = nullptr;

namespace {

constexpr int kRacks = 49;
constexpr int kIOChangeClass = 9;
// Set means open: FillLists lists a rack's sockets while this bit is on and gives the rack's own
// entry alone while it is off. The bit lives in the group's OverviewOptions, so it outlasts the
// panel.
constexpr uint8_t kFoldMark = 0x80;
// Socket types that the grid leaves out: none and video.
constexpr int kNoSocket = 0, kVideoSocket = 27;
constexpr int kPanelWidth = 1024, kPanelHeight = 700, kGridTop = 64;
constexpr int kFixedWidths[] = {120, 90, 44};
constexpr gfx::TColor kHeadColour = 10526880, kSourceCellColour = 14737632, kSourceHeadColour = 12632256;
constexpr gfx::TColor kCellColour = 0xE8E8E8, kUnusableTint = 653302, kUnusableHeadText = 10502144;
constexpr gfx::TColor kPrimaryMark = 0x0000C0, kSecondaryMark = 0x8080E0, kRackMark = 0x606060;
constexpr gfx::TColor kListenSafePrimary = 9342634;
// The listen-to-copied-audio switch sits in the top of the fixed header.
constexpr int kListenSwitchHeight = 40;

class tCopyAudioRows : public tKXList {
public:
  // The items are pointers into the form's inputs_ vector, so the list must not free them. They
  // are not streamed either, hence the empty load and store.
  tCopyAudioRows() : tKXList(1024, "Inputs List") { AutoFree = false; }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

int32_t GridRouteOf(const tController* c) { return c ? modsupport::RouteOf(c->OutputValue) : 0; }

tChannel* SocketChannel(int Socket) {
  return TheConsole && Socket > 0 ? TheConsole->FindChannelID(uint16_t(Socket)) : nullptr;
}

void ToggleFold(int Group) {
  if (tGroup* g = tConsole::FindGroup(uint8_t(Group))) g->OverviewOptions ^= kFoldMark;
}

std::string RackName(int Group, int First) { return tConsole::GetRackNumberName(Group - First); }

// The low byte of a socket ID counts from 0, so socket 0x0A07 is captioned 8, followed by its
// title.
std::string SocketCaption(int Socket) {
  const tChannel* ch = SocketChannel(Socket);
  return std::to_string((Socket & 0xFF) + 1) + " " + (ch ? ch->Title() : std::string());
}

// An output with a source of its own, or switched off, takes no copy.
bool OutputUsable(int Socket) {
  // The same test as in CopyAudioSignal, and the two have to change together. A rack entry's
  // socket of -1 finds no channel and gives false, so DrawCell asks for Rack() first.
  const tOutputSocketModule* out = OutputSocketOf(SocketChannel(Socket));
  return out && out->Active && GridRouteOf(out->SourceRouteControl) == 0;
}

tKXButton32* PanelKey(TCopyAudioForm* Form, const char* Name, const char* Caption, int Left, int Width, bool Latching) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, 34, Width, 26);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(Latching);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form);
  return b;
}

// Local is true, so the handler passes the change on to the peers. Without a command list nothing
// happens.
void RunLocal(uint16_t ID, uint16_t Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(ID, Sub, Index, Value, true);
}

}  // namespace

TCopyAudioForm::TCopyAudioForm(ui::TComponent* Owner) : TListForm(Owner, nullptr, "CopyAudioForm") {
  rows_ = std::make_unique<tCopyAudioRows>();
  List = rows_.get();
  SetTitle("Copy Audio");
  ResetWidthsButton->SetVisible(false);
  ScrollButton = PanelKey(this, "ScrollButton", "scroll", 4, 70, true);
  EditButton = PanelKey(this, "EditButton", "edit", 78, 70, true);
  auto* touchTo = new tKXLabel32(this);
  touchTo->SetBounds(152, 40, 60, 16);
  touchTo->SetCaption("touch to");
  touchTo->Font.Color = gfx::clWhite;
  touchTo->SetParent(this);
  MoveButton = PanelKey(this, "MoveButton", "move outputs", 214, 110, true);
  CopyButton = PanelKey(this, "CopyButton", "copy outputs", 328, 110, true);
  CopyListenSourceButton = PanelKey(this, "CopyListenSourceButton", "as listen source", 442, 120, true);
  ScrollBothButton = PanelKey(this, "ScrollBothButton", "scroll", 4, 60, false);
  PresetsButton = PanelKey(this, "PresetsButton", "presets", 936, 80, true);
  PresetsButton->OnChange = [this](ui::TObject*) { PresetsButtonChange(); };
  SelectDestinationLabel = new tKXLabel32(this);
  SelectDestinationLabel->Name = "SelectDestinationLabel";
  SelectDestinationLabel->SetBounds(570, 40, 360, 16);
  SelectDestinationLabel->Font.Color = gfx::clYellow;
  SelectDestinationLabel->SetParent(this);
  ScrollButton->OnChange = [this](ui::TObject*) { EditButtonChange(ScrollButton, kScroll); };
  EditButton->OnChange = [this](ui::TObject*) { EditButtonChange(EditButton, kEdit); };
  MoveButton->OnChange = [this](ui::TObject*) { EditButtonChange(MoveButton, kMove); };
  CopyButton->OnChange = [this](ui::TObject*) { EditButtonChange(CopyButton, kCopy); };
  CopyListenSourceButton->OnChange = [this](ui::TObject*) {
    CopyAsListenSource = CopyListenSourceButton->Value() != 0;
  };

  Grid->FixedRows = 1;
  Grid->FixedCols = kFixedColumns;
  Grid->Options = 0;
  Grid->SetDefaultRowHeight(kRowHeight);
  const int gridWidth = kPanelWidth - 8 - 24;
  int fixed = 0;
  for (int w : kFixedWidths) fixed += w;
  // The grid is 992 pixels wide; less 2 and the 254 of the fixed columns, 736 are left for output
  // cells. The grid gets just the columns that fit, and moving sideways changes LeftColumn instead
  // of scrolling the grid.
  const int pageColumns = (gridWidth - 2 - fixed) / kCellWidth;
  Grid->SetColCount(kFixedColumns + pageColumns);
  for (int c = 0; c < kFixedColumns; ++c) Grid->SetColWidths(c, kFixedWidths[c]);
  for (int c = kFixedColumns; c < Grid->ColCount(); ++c) Grid->SetColWidths(c, kCellWidth);
  Grid->SetRowHeights(0, kHeaderHeight);
  Grid->SetBounds(4, kGridTop, gridWidth, kPanelHeight - kGridTop - 40);
  Grid->OnDrawCell = [this](ui::TObject*, int c, int r, gfx::TRect rect, ui::TGridDrawState) { DrawCell(c, r, rect); };
  // The pointer feeds the touch handling: down a touch, a move with the
  // button held a slide, up a release.
  Grid->OnMouseDown = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) {
    TouchForm(ui::tsTouch, Grid->Left() + x, Grid->Top() + y);
  };
  // A move counts while the left button is held and, outside scroll mode, after TouchForm has
  // accepted a cell. Adding the grid's position turns grid coordinates into the form coordinates
  // TouchForm works with.
  Grid->OnMouseMove = [this](ui::TObject*, ui::TShiftState Shift, int x, int y) {
    if ((Shift & ui::ssLeft) && (cellTouched_ || Action == kScroll))
      TouchForm(ui::tsMove, Grid->Left() + x, Grid->Top() + y);
  };
  Grid->OnMouseUp = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) {
    if (cellTouched_) TouchForm(ui::tsRelease, Grid->Left() + x, Grid->Top() + y);
  };
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  ScrollBothButton->SetTop(Grid->Top() + Grid->Height() + 6);
  ScrollBothButton->OnTouch = [this](ui::TObject*) { ScrollBothButtonChange(); };
  HeadColour = kHeadColour;
  CellColour = kCellColour;

  ui::TForm::SetBounds(0, 32, kPanelWidth, kPanelHeight);
  CloseButton->SetLeft(kPanelWidth - CloseButton->Width() - 2);
  CloseButton->OnChange = [](ui::TObject*) { RunLocal(kCopyAudioCommand, 0, 0, 0); };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  refreshTimer_.SetInterval(100);
  refreshTimer_.SetOnTimer([this] { CheckRefresh(); });
  refreshTimer_.SetEnabled(true);
  FormCreate();
  SetAction(kScroll);
}

// The presets panel has to close while this form's keys still exist, because its destructor
// switches off its CallingButton. List is cleared because rows_ is destroyed before the TListForm
// part, which would otherwise hold a dangling pointer.
TCopyAudioForm::~TCopyAudioForm() {
  refreshTimer_.SetEnabled(false);
  // The presets panel goes with the copy-audio panel.
  if (CopyAudioPresetsForm) CopyAudioPresetsForm->FormClose();
  List = nullptr;
  if (CopyAudioForm == this) CopyAudioForm = nullptr;
}

// A rack's own entry, with socket -1, comes before its sockets. Group numbers without a group are
// left out, so an entry's index says nothing about its rack number; the Group field does.
void TCopyAudioForm::FillLists() {
  const auto fill = [](std::vector<tEntry>& list, int first) {
    list.clear();
    for (int n = 0; n < kRacks; ++n) {
      const tGroup* g = tConsole::FindGroup(uint8_t(first + n));
      if (!g) continue;
      list.push_back({first + n, -1});
      if (!(g->OverviewOptions & kFoldMark)) continue;
      for (int32_t i = 0; i < g->Count(); ++i)
        if (const tChannel* ch = g->Channel(i)) {
          const int t = SocketType(ch->ChannelID());
          if (t != kNoSocket && t != kVideoSocket) list.push_back({first + n, ch->ChannelID()});
        }
    }
  };
  fill(inputs_, cgRackInputs);
  fill(outputs_, cgRackOutputs);
  rows_->Clear();
  // The pointers are taken once the vector is complete, since its growth could move the entries.
  // Pointers to entries from an earlier fill are no longer valid.
  for (tEntry& e : inputs_) rows_->Add(&e);
  const int page = Grid->ColCount() - kFixedColumns;
  // Folding can shorten the list under the current position: with 30 outputs and a page of 20 the
  // limit is 10, with 12 outputs it is 0.
  LeftColumn = std::clamp(LeftColumn, 0, std::max(0, int(outputs_.size()) - page));
}

// With three fixed columns and LeftColumn 10, grid column 5 shows entry 12. Fixed columns and
// columns past the last output give null.
const TCopyAudioForm::tEntry* TCopyAudioForm::OutputAt(int Col) const {
  const int i = LeftColumn + Col - kFixedColumns;
  return Col >= kFixedColumns && i >= 0 && i < int(outputs_.size()) ? &outputs_[size_t(i)] : nullptr;
}

// Returns 0 for no copy, 1 for the input's primary copy and 2 for a secondary one. The output's
// copied-to-by route decides whether there is a copy; the input's copy-to route then tells primary
// from secondary.
int TCopyAudioForm::CopyState(int Output, int Input) {
  const tOutputSocketModule* out = OutputSocketOf(SocketChannel(Output));
  if (!out || Input <= 0 || modsupport::RouteChannelID(GridRouteOf(out->CopiedToByControl)) != Input) return 0;
  const tInputSocketModule* in = InputSocketOf(SocketChannel(Input));
  return in && modsupport::RouteChannelID(GridRouteOf(in->CopyToRouteControl)) == Output ? 1 : 2;
}

// An xor-and-multiply hash, in which the order of the values counts. The timer refreshes the grid
// for what is mixed in here, so a newly drawn piece of model state needs a mix of its own. Two
// states with equal hashes would pass for unchanged.
uint64_t TCopyAudioForm::ShownState() const {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (int g = cgRackInputs; g <= cgLastOutputSockets; ++g) {
    const tGroup* group = tConsole::FindGroup(uint8_t(g));
    if (!group) continue;
    mix(uint64_t(g) << 32 | uint64_t(group->Count()) << 8 | group->OverviewOptions);
    for (int32_t i = 0; i < group->Count(); ++i) {
      tChannel* ch = group->Channel(i);
      // The route moves up one bit to leave the lowest for the flag: route 0x02030000 on a usable
      // output goes in as 0x04060001.
      if (const tOutputSocketModule* out = OutputSocketOf(ch))
        mix(uint64_t(uint32_t(GridRouteOf(out->CopiedToByControl))) << 1 | (OutputUsable(ch->ChannelID()) ? 1 : 0));
      else if (const tInputSocketModule* in = InputSocketOf(ch))
        mix(uint64_t(uint32_t(GridRouteOf(in->CopyToRouteControl))) << 1 |
            (in->ListenSafeControl && in->ListenSafeControl->OutputValue != 0 ? 1 : 0));
      if (ch) {
        mix(uint64_t(SocketType(ch->ChannelID())));
        for (char c : ch->Title()) mix(uint8_t(c));
      }
    }
  }
  return h;
}

// The state kept is the one from before the refill, so a change that arrives during it is still
// noticed at the next tick.
void TCopyAudioForm::CheckRefresh() {
  const uint64_t state = ShownState();
  if (state == shownState_) return;
  Refill();
  shownState_ = state;
}

void TCopyAudioForm::GetValues() {
  Refill();
  shownState_ = ShownState();
}

void TCopyAudioForm::Refill() {
  FillLists();
  for (int c = 0; c < Grid->ColCount(); ++c) {
    // Grid columns stay in place while LeftColumn moves the outputs beneath them, so the headers
    // are written again on each refill.
    const tEntry* e = OutputAt(c);
    Grid->Cells(c, 0) = !e ? std::string() : e->Rack() ? RackName(e->Group, cgRackOutputs) : SocketCaption(e->Socket);
  }
  Grid->Cells(0, 0) = "INPUTS";
  Grid->Cells(1, 0) = "CHANNEL";
  Grid->Cells(2, 0) = "LISTEN";
  // Every row at once: the list form would grow the grid row by row.
  Grid->SetRowCount(std::max(Grid->RowCount(), int(inputs_.size()) + 1));
  FillGrid();
}

void TCopyAudioForm::FillRow(int Row) {
  // Row 0 wraps to the largest size_t and so fails the range test, like a row past the end.
  const size_t i = size_t(Row - 1);
  if (i >= inputs_.size()) return;
  const tEntry& e = inputs_[i];
  Grid->Cells(0, Row) = e.Rack() ? RackName(e.Group, cgRackInputs) : SocketCaption(e.Socket);
  std::string user;
  if (const tInputSocketModule* in = e.Rack() ? nullptr : InputSocketOf(SocketChannel(e.Socket))) {
    int users = 0;
    // Solo and control room modules don't count as users. The first other one gives its channel's
    // title and further ones add dots: a solo module, Vox and Keys give "Vox...".
    for (const tModule* m : in->TallyModules) {
      if (!m || m->ID.Module == mtSolo || m->ID.Module == mtControlRoom) continue;
      if (users++ == 0)
        if (const auto* ch = dynamic_cast<const tChannel*>(m->Parent)) user = ch->Title();
    }
    if (users > 1) user += "...";
  }
  Grid->Cells(1, Row) = user;
  // Output cells hold no text; DrawCell paints them from the routes.
  for (int c = kFixedColumns; c < Grid->ColCount(); ++c) Grid->Cells(c, Row).clear();
}

// Paints in layers: fill, border lines, clipped text, then the marks. Fills and marks are read
// from the model at paint time, so Invalidate is enough to show a changed route, while the names
// come from the cells Refill wrote.
void TCopyAudioForm::DrawCell(int Col, int Row, gfx::TRect Rect) {
  gfx::TCanvas& canvas = Grid->Canvas;
  const tEntry* out = OutputAt(Col);
  const tEntry* in = Row >= 1 && size_t(Row - 1) < inputs_.size() ? &inputs_[size_t(Row - 1)] : nullptr;
  const bool source = out && out->Group == SourceOutputGroup;
  gfx::TColor fill = Row == 0 ? (source ? kSourceHeadColour : kHeadColour) : (source ? kSourceCellColour : kCellColour);
  const bool usable = !out || out->Rack() || OutputUsable(out->Socket);
  // The tint is added to the colour as one integer, with carries between its bytes: 0xE8E8E8
  // becomes 0xF2E0DE. A different cell colour therefore shifts in ways that have to be worked out
  // again.
  if (Row > 0 && !usable) fill = gfx::TColor(fill + kUnusableTint);
  if (Row > 0 && Col == 2 && in && !in->Rack())
    if (const tInputSocketModule* s = InputSocketOf(SocketChannel(in->Socket));
        s && modsupport::RouteChannelID(GridRouteOf(s->CopyToRouteControl)) != 0)
      fill = kListenSafePrimary;
  canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
  canvas.Brush.Color = fill;
  canvas.FillRect(Rect);
  canvas.Pen.Color = fDarkColour;
  canvas.MoveTo(Rect.Left, Rect.Bottom - 1);
  canvas.LineTo(Rect.Right, Rect.Bottom - 1);
  canvas.MoveTo(Rect.Right - 1, Rect.Top);
  canvas.LineTo(Rect.Right - 1, Rect.Bottom);
  // The font is copied anew for each cell because its colour, size and style are changed below.
  canvas.Font = Grid->Font;
  canvas.Font.Color = gfx::clBlack;
  if (Row > 0 && out && in && (out->Rack() || in->Rack())) canvas.Font.Style = gfx::fsBold;
  canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  const gfx::TRect saved = canvas.IntersectClip(Rect);
  const std::string& text = Grid->Cells(Col, Row);
  if (Row == 0 && out) {
    // Output names stand vertically, one character under the other; a
    // number stays whole on its line, as the column is wide enough for it.
    if (!usable) canvas.Font.Color = out->Rack() ? gfx::clGray : kUnusableHeadText;
    canvas.Font.Size = 6;
    std::vector<std::string> lines;
    // The cast is needed because isdigit is undefined for negative values, which the bytes of a
    // non-ASCII title can be.
    const auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
    for (size_t i = 0; i < text.size(); ++i) {
      if (i > 0 && digit(i) && digit(i - 1))
        lines.back() += text[i];
      else
        lines.emplace_back(text[i] == ' ' ? std::string() : std::string(1, text[i]));
    }
    // Ten lines fill the header's height; a longer name (a socket number
    // before a title ending in another) closes up so that it still ends
    // inside the header rather than losing its last letters. A space is
    // half a line.
    int halfSteps = 0;
    for (const std::string& line : lines) halfSteps += line.empty() ? 1 : 2;
    // The title "12 Kick" gives 12, a space and four letters: 2 + 1 + 8 = 11 half steps. Up to 20
    // half steps the upper limit, a tenth of the height, applies; 30 bring it down to two thirds
    // of that, though not below 6. std::clamp needs its lower limit to be no higher than the
    // upper, so kHeaderHeight must be at least 64.
    const int step = std::clamp(2 * (kHeaderHeight - 4) / std::max(halfSteps, 1), 6, (kHeaderHeight - 4) / 10);
    int y = Rect.Top;
    for (const std::string& line : lines) {
      if (line.empty()) {
        y += step / 2;
        continue;
      }
      canvas.TextOut(Rect.Left + (Rect.Right - Rect.Left - canvas.TextWidth(line)) / 2, y, line);
      y += step;
    }
  } else if (!text.empty()) {
    canvas.TextOut(Rect.Left + 3, Rect.Top + (Row == 0 ? 4 : 3), text);
  }
  if (Row == 0 && Col == 2) canvas.TextOut(Rect.Left + 3, Rect.Top + 20, "SAFE");
  if (Row == 0 && Col == 0) {
    canvas.TextOut(Rect.Left + 3, Rect.Top + 20, ListenToCopiedAudio ? "listen to copies: on" : "listen to copies: off");
    canvas.TextOut(Rect.Left + 3, Rect.Top + kListenSwitchHeight + 4,
                   SettingListenSource ? "set listen source: on" : "set listen source: off");
  }
  // Undone before the returns below, or the clip would still limit what is painted next.
  canvas.RestoreClip(saved);
  if (Row == 0 || !in) return;
  const gfx::TRect mark{Rect.Left + 5, Rect.Top + 5, Rect.Right - 6, Rect.Bottom - 6};
  if (Col == 2 && !in->Rack()) {
    const tInputSocketModule* s = InputSocketOf(SocketChannel(in->Socket));
    if (s && s->ListenSafeControl && s->ListenSafeControl->OutputValue != 0) {
      canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
      canvas.Brush.Color = gfx::clRed;
      canvas.FillRect(gfx::TRect{Rect.Left + 16, Rect.Top + 6, Rect.Left + 26, Rect.Bottom - 6});
    }
  }
  if (!out) return;
  if (!out->Rack() && !in->Rack()) {
    const int state = CopyState(out->Socket, in->Socket);
    if (state == 0) return;
    canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
    canvas.Brush.Color = state == 1 ? kPrimaryMark : kSecondaryMark;
    canvas.FillRect(mark);
    return;
  }
  // A cell crossing a rack: some output of the column carries a copy of an
  // input of the row.
  const auto sockets = [](const tEntry& e) {
    std::vector<int> ids;
    if (!e.Rack()) {
      ids.push_back(e.Socket);
    } else if (const tGroup* g = tConsole::FindGroup(uint8_t(e.Group))) {
      for (int32_t i = 0; i < g->Count(); ++i) ids.push_back(g->Channel(i)->ChannelID());
    }
    return ids;
  };
  // A socket entry stands for itself and a rack entry for its whole group, so one search serves
  // rack by rack, rack by socket and socket by rack. One match is enough, and the mark is two
  // pixels smaller on each side than a socket's.
  const std::vector<int> inputs = sockets(*in);
  for (int o : sockets(*out)) {
    const tOutputSocketModule* s = OutputSocketOf(SocketChannel(o));
    const int from = s ? modsupport::RouteChannelID(GridRouteOf(s->CopiedToByControl)) : 0;
    if (from != 0 && std::find(inputs.begin(), inputs.end(), from) != inputs.end()) {
      canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
      canvas.Brush.Color = kRackMark;
      canvas.FillRect(gfx::TRect{mark.Left + 2, mark.Top + 2, mark.Right - 2, mark.Bottom - 2});
      return;
    }
  }
}

bool TCopyAudioForm::EntryAt(int x, int y, int& Input, int& Output) const {
  const gfx::TRect r = Grid->BoundsRect();
  int col = -1, row = -1;
  if (!Grid->MouseToCell(x - r.Left, y - r.Top, col, row) || row < 1) return false;
  // TopRow counts the header row, so 1 is taken off: with TopRow 1 and rows 20 high, a touch 45
  // pixels below the header is entry 1 + 2 - 1 = 2. Both results are written before the range test
  // and mean nothing when the method returns false.
  Input = Grid->TopRow() + (y - r.Top - kHeaderHeight) / Grid->DefaultRowHeight() - 1;
  Output = LeftColumn + col - kFixedColumns;
  return Input >= 0 && size_t(Input) < inputs_.size() && col >= kFixedColumns && Output >= 0 &&
         size_t(Output) < outputs_.size();
}

// A touch records the starting point and goes on to the list form. A move then either stretches a
// line from the touched cell or scrolls the grid, and a release applies the line. cellTouched_
// tells a drag over cells from the rest.
void TCopyAudioForm::TouchForm(int touchState, int x, int y) {
  const gfx::TRect r = Grid->BoundsRect();
  const bool onBody = x >= r.Left && x < r.Right && y >= r.Top + kHeaderHeight && y < r.Bottom;
  if (touchState == ui::tsTouch) {
    scrollX_ = x;
    scrollY_ = y;
    cellTouched_ = false;
    int in = 0, out = 0;
    // A drag has to start where two sockets cross, and can't start while touches set the listen
    // source.
    if (Action == kEdit && !SettingListenSource && EntryAt(x, y, in, out) && !inputs_[size_t(in)].Rack() &&
        !outputs_[size_t(out)].Rack()) {
      cellTouched_ = true;
      touchedInput_ = draggedInput_ = in;
      touchedOutput_ = draggedOutput_ = out;
    }
    TListForm::TouchForm(touchState, x, y);
    return;
  }
  if (touchState == ui::tsMove && cellTouched_) {
    int in = 0, out = 0;
    if (!EntryAt(x, y, in, out)) return;
    const int dIn = in - touchedInput_, dOut = out - touchedOutput_;
    // The line is either level or a diagonal. 3 inputs down and 2 outputs to the left snap to 2
    // and 2, pairing sockets one to one. On the same input, the line runs along the outputs
    // freely. Straight down gives d = 0 and so no line, as an output carries one input at a time.
    const int d = std::min(std::abs(dIn), std::abs(dOut));
    draggedOutput_ = dIn == 0 ? out : touchedOutput_ + (dOut < 0 ? -d : d);
    draggedInput_ = dIn == 0 ? in : touchedInput_ + (dIn < 0 ? -d : d);
    return;
  }
  if (touchState == ui::tsMove && Action == kScroll && onBody) {
    const int page = Grid->ColCount() - kFixedColumns;
    // Each 11 pixels are one column: 30 pixels to the left move 2 columns on, and the other 8 are
    // dropped when scrollX_ is reset. GetValues is needed because the header names change with
    // LeftColumn.
    if (std::abs(scrollX_ - x) > 11) {
      LeftColumn = std::clamp(LeftColumn + (scrollX_ - x) / 11, 0, std::max(0, int(outputs_.size()) - page));
      scrollX_ = x;
      GetValues();
    }
    if (std::abs(scrollY_ - y) >= 12) {
      // ScrollGrid counts from the first row below the header, so the fixed row is taken off
      // TopRow. The texts stay in their rows, and a repaint is enough.
      ScrollGrid(Grid->TopRow() - Grid->FixedRows + (scrollY_ - y) / 11);
      scrollY_ = y;
      Grid->Invalidate();
    }
    return;
  }
  if (touchState == ui::tsRelease && cellTouched_) {
    cellTouched_ = false;
    const tEntry& first = inputs_[size_t(touchedInput_)];
    // The state the touched cell has at release is the one the rest of the line gets.
    const bool on = CopyState(outputs_[size_t(touchedOutput_)].Socket, first.Socket) != 0;
    const int steps = std::max(std::abs(draggedOutput_ - touchedOutput_), std::abs(draggedInput_ - touchedInput_));
    const int stepIn = draggedInput_ > touchedInput_ ? 1 : draggedInput_ < touchedInput_ ? -1 : 0;
    const int stepOut = draggedOutput_ > touchedOutput_ ? 1 : draggedOutput_ < touchedOutput_ ? -1 : 0;
    // Starts at 1 because the touched cell itself is left to SelectRow. A line from input 2,
    // output 5 to input 4, output 7 has two steps: 3 with 6 and 4 with 7. With the touched cell
    // off, the input sent is 0, which ends whatever copy an output carries.
    for (int i = 1; i <= steps; ++i) {
      const tEntry& in = inputs_[size_t(touchedInput_ + i * stepIn)];
      const tEntry& out = outputs_[size_t(touchedOutput_ + i * stepOut)];
      if (in.Rack() || out.Rack()) continue;
      RunLocal(kCopyAudioCommand, kCopyAudioSignalSub, out.Socket, on ? in.Socket : 0);
    }
    if (steps > 0) GetValues();
  }
  TListForm::TouchForm(touchState, x, y);
}

void TCopyAudioForm::GridTouched(int X, int Y) {
  // SelectHeader gets a column but no height; the one kept here tells it which of the two header
  // switches was touched.
  touchY_ = Y;
  TListForm::GridTouched(X, Y);
}

void TCopyAudioForm::SelectHeader(int Col) {
  // The upper switch, listening to copies, goes out as a command. The lower one just changes how
  // this panel reads later touches in the matrix.
  if (Col < 2) {
    if (!CheckLiveSecurity(this, kIOChangeClass, 0)) return;
    if (touchY_ < kListenSwitchHeight)
      RunLocal(kAudioIOCommand, kListenToCopiedAudioCommand, 0, ListenToCopiedAudio ? 0 : 1);
    else
      SettingListenSource = !SettingListenSource;
    Grid->Invalidate();
    return;
  }
  const tEntry* out = OutputAt(Col);
  if (!out) return;
  if (Action != kMove && Action != kCopy) {
    // GetValues rebuilds outputs_, so out must not be used after it.
    ToggleFold(out->Group);
    GetValues();
    return;
  }
  // In move or copy mode the first touch picks the source rack and the second one the destination.
  if (SourceOutputGroup == 0) {
    SetSourceOutputGroup(out->Group);
    return;
  }
  if (!CheckLiveSecurity(this, kIOChangeClass, 0)) return;
  PasteOutputCopies(Action == kCopy && CopyAsListenSource ? int(kCopyAsListenSource) : int(Action), SourceOutputGroup, out->Group);
  // Going back to scrolling also clears SourceOutputGroup, so the next move or copy begins with
  // picking a source.
  SetAction(kScroll);
  GetValues();
}

void TCopyAudioForm::SelectRow(int Col, int Row) {
  if (Row < 1 || size_t(Row - 1) >= inputs_.size()) return;
  const tEntry& in = inputs_[size_t(Row - 1)];
  // Folding works whatever the action, and on a socket's row it closes the rack the socket belongs
  // to.
  if (Col == 0) {
    ToggleFold(in.Group);
    GetValues();
    return;
  }
  if (Action != kEdit || in.Rack()) return;
  if (Col == 2) {
    SwitchListenSafe(in.Socket);
  } else if (const tEntry* out = OutputAt(Col); out && !out->Rack()) {
    // A plain touch toggles: a cell that shows a copy, primary or secondary, sends input 0 to end
    // it. In listen source mode there is no toggling, and touching again keeps the output as the
    // source.
    if (SettingListenSource)
      RunLocal(kCopyAudioCommand, kSetListenSourceSub, out->Socket, in.Socket);
    else
      RunLocal(kCopyAudioCommand, kCopyAudioSignalSub, out->Socket, CopyState(out->Socket, in.Socket) ? 0 : in.Socket);
  }
  GetValues();
}

// Goes to the control as input from the surface, not through a command of this panel.
void TCopyAudioForm::SwitchListenSafe(int Input) {
  tInputSocketModule* in = InputSocketOf(SocketChannel(Input));
  if (in && in->ListenSafeControl)
    in->ListenSafeControl->SurfaceInput(CurrentAutomationTime(), in->ListenSafeControl->OutputValue != 0 ? 0.0f : 1.0f);
}

void TCopyAudioForm::EditButtonChange(tKXButton32* Button, int Tag) {
  // Releasing the key of the running action returns to scrolling. A key that comes up because
  // another action was chosen finds Action already changed and does nothing.
  if (Button->Value() == 0) {
    if (Action == Tag) SetAction(kScroll);
    return;
  }
  if (Tag != kScroll && !CheckLiveSecurity(this, kIOChangeClass, 0)) {
    // Security refused, so the keys go back to showing the action that is still running.
    SetAction(Action);
    return;
  }
  SetAction(Tag);
}

void TCopyAudioForm::SetAction(int NewAction) {
  // Set before the keys are touched, because their handlers compare their tag with it.
  Action = uint16_t(NewAction);
  const std::pair<tKXButton32*, int> keys[] = {{ScrollButton, kScroll}, {EditButton, kEdit}, {MoveButton, kMove},
                                               {CopyButton, kCopy}};
  for (const auto& [button, tag] : keys)
    if (button && button->Value() != (tag == NewAction ? 1 : 0)) button->SetValue(tag == NewAction ? 1 : 0);
  if (CopyListenSourceButton) {
    CopyListenSourceButton->SetEnabled(NewAction == kCopy);
    CopyListenSourceButton->SetValue(NewAction == kCopy && CopyAsListenSource ? 1 : 0);
  }
  // Group 0 means no source is chosen, so a half-finished move or copy is dropped and the prompt
  // starts afresh.
  SetSourceOutputGroup(0);
}

void TCopyAudioForm::SetSourceOutputGroup(int Group) {
  SourceOutputGroup = Group;
  std::string prompt;
  const bool move = Action == kMove;
  if (Action == kMove || Action == kCopy)
    prompt = Group == 0 ? std::string("select source output device for ") + (move ? "moving from " : "copying from ")
                        : std::string("select destination device to ") + (move ? "move to from " : "copy to from ") +
                              RackName(Group, cgRackOutputs);
  if (SelectDestinationLabel) SelectDestinationLabel->SetCaption(prompt);
  Grid->Invalidate();
}

void TCopyAudioForm::ScrollBothButtonChange() {
  const int page = Grid->ColCount() - kFixedColumns;
  const int lastLeft = std::max(0, int(outputs_.size()) - page);
  const int lastTop = std::max(0, int(inputs_.size()) - PageSize());
  // Away from the far corner the key jumps there, and from the corner it goes back to the start.
  // When everything fits, both limits are 0 and the view stays where it is.
  const bool atEnd = LeftColumn >= lastLeft && Grid->TopRow() - Grid->FixedRows >= lastTop;
  LeftColumn = atEnd ? 0 : lastLeft;
  ScrollGrid(atEnd ? 0 : lastTop);
  GetValues();
}

void TCopyAudioForm::PresetsButtonChange() {
  // Whether the panel is open decides, not the key's value, and the key is then set to match.
  if (CopyAudioPresetsForm) {
    CopyAudioPresetsForm->FormClose();
    PresetsButton->SetValue(0);
    return;
  }
  CopyAudioPresetsForm = new TCopyAudioPresetsForm(Owner());
  CopyAudioPresetsForm->SetVarPointer(&CopyAudioPresetsForm);
  CopyAudioPresetsForm->CallingButton = PresetsButton;
  const gfx::TRect key = PresetsButton->BoundsRect();
  // The right edges of panel and key line up, and the panel hangs below the key.
  CopyAudioPresetsForm->SetLeft(Left() + key.Right - CopyAudioPresetsForm->Width());
  CopyAudioPresetsForm->SetTop(Top() + key.Bottom);
  CopyAudioPresetsForm->FillGrid();
  CopyAudioPresetsForm->SetAction(0);
  CopyAudioPresetsForm->Show();
  PresetsButton->SetValue(1);
}

// ---- The presets panel ----

namespace {

// The same number as kCopyAudioPresetCommand. The form's kNew, kUpdate, kEditName and kDelete are
// sent as its subcommands, so they have to keep the values of the enum in CopyAudio.h.
constexpr uint16_t kPresetsGroup = 2012;
constexpr int kPresetsWidth = 420, kPresetsHeight = 420;
// kRenameClass also guards making and updating presets.
constexpr int kRenameClass = 9, kDeleteClass = 6;

class tShownPresets : public tKXList {
public:
  // The presets belong to IOStore's list; this one just points to them and must not free them.
  tShownPresets() : tKXList(32, "CopyAudioPresetsList") { AutoFree = false; }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

tKXButton32* PresetsKey(TCopyAudioPresetsForm* Form, const char* Name, const char* Caption, int Left) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, kPresetsHeight - 34, 78, 28);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(true);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form);
  return b;
}

}  // namespace

TCopyAudioPresetsForm::TCopyAudioPresetsForm(ui::TComponent* Owner)
    : TListForm(Owner, nullptr, "CopyAudioPresetsForm") {
  shown_ = std::make_unique<tShownPresets>();
  List = shown_.get();
  SetTitle("Copy Audio Presets");
  ResetWidthsButton->SetVisible(false);
  Grid->SetColCount(2);
  Grid->SetColWidths(0, 40);
  // 420 less 40, 8, 24 and 2 leaves 346 for the name, so that both columns and 2 spare pixels fill
  // the grid's 388.
  Grid->SetColWidths(1, kPresetsWidth - 40 - 8 - 24 - 2);
  Grid->SetBounds(4, 30, kPresetsWidth - 8 - 24, kPresetsHeight - 30 - 40);
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  // Making and renaming open the name column for editing, while deleting lets rows be picked
  // before the confirm key is pressed.
  EditActions.set(kNew);
  EditActions.set(kEditName);
  EditColumns.set(1);
  DefaultEditColumn = 1;
  SelectActions.set(kDelete);
  // The command goes in the upper half and the action in the lower: 2012 is 0x07DC, so the header
  // is 0x07DC0000 plus kDelete.
  SelectConfirmButton->SetMessageHeader(uint32_t(kPresetsGroup) << 16 | kDelete);
  // The confirm key deletes the picked presets before the action ends.
  SelectConfirmButton->OnChange = [this](ui::TObject* s) {
    DeleteSelection();
    SelectConfirmButtonChange(s);
  };
  NewButton = PresetsKey(this, "NewButton", " new", 4);
  UpdateButton = PresetsKey(this, "UpdateButton", "  update", 86);
  EditButton = PresetsKey(this, "EditButton", "  edit name", 168);
  DeleteButton = PresetsKey(this, "DeleteButton", " delete", 250);
  DefaultButton = PresetsKey(this, "DefaultButton", "clear ALL", 332);
  NewButton->OnChange = [this](ui::TObject*) { NewButtonChange(); };
  UpdateButton->OnChange = [this](ui::TObject*) { KeyChange(UpdateButton, kUpdate, kRenameClass); };
  EditButton->OnChange = [this](ui::TObject*) { KeyChange(EditButton, kEditName, kRenameClass); };
  DeleteButton->OnChange = [this](ui::TObject*) { KeyChange(DeleteButton, kDelete, kDeleteClass); };
  DefaultButton->OnChange = [this](ui::TObject*) { DefaultButtonChange(); };
  ui::TForm::SetBounds(0, 0, kPresetsWidth, kPresetsHeight);
  CloseButton->SetLeft(kPresetsWidth - CloseButton->Width() - 2);
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  FormCreate();
}

TCopyAudioPresetsForm::~TCopyAudioPresetsForm() {
  // shown_ is destroyed before the TListForm part, which must not be left pointing to it.
  List = nullptr;
  if (CallingButton) CallingButton->SetValue(0);
  if (CopyAudioPresetsForm == this) CopyAudioPresetsForm = nullptr;
}

// The pointers are collected again on each call because a delete frees presets. PresetCommand
// calls this after a change while the panel is open, so the list also follows commands that come
// from peers.
void TCopyAudioPresetsForm::FillGrid() {
  shown_->Clear();
  for (const auto& p : IOStore.CopyAudioPresets.Items) shown_->Add(p.get());
  Grid->Cells(0, 0) = "";
  Grid->Cells(1, 0) = "Name";
  TListForm::FillGrid();
}

void TCopyAudioPresetsForm::FillRow(int Row) {
  // Row 1 shows preset 0. A row without a preset is blanked.
  const tCopyAudioPreset* p = IOStore.CopyAudioPresets.Preset(Row - 1);
  Grid->Cells(0, Row) = p ? std::to_string(Row) : std::string();
  Grid->Cells(1, Row) = p ? p->Name : std::string();
}

void TCopyAudioPresetsForm::SetAction(int NewAction) {
  // The pointer is cleared before the box closes, so if closing leads back here the box isn't
  // closed twice.
  if (tConfirmForm* box = UpdateConfirmForm) {
    UpdateConfirmForm = nullptr;
    box->FormClose();
  }
  TListForm::SetAction(NewAction);
  const std::pair<tKXButton32*, int> keys[] = {
      {NewButton, kNew}, {UpdateButton, kUpdate}, {EditButton, kEditName}, {DeleteButton, kDelete}};
  for (const auto& [key, action] : keys)
    if (key->Value() != (action == NewAction ? 1 : 0)) key->SetValue(action == NewAction ? 1 : 0);
  // With nothing recalled the index is -1, which gives row 0, the header.
  if (NewAction == 0) SetActiveRow(IOStore.CopyAudioPresets.LastRecalledIndex + 1);
  if (NewAction == kNew) {
    // The new preset is the last row, so FillGrid has to run before this action is set.
    SetActiveRow(ItemCount());
    ActivateEditor(1, ItemCount());
  }
}

void TCopyAudioPresetsForm::KeyChange(tKXButton32* Key, int KeyAction, int SecurityClass) {
  if (Key->Value() == 0) {
    if (Action == KeyAction) SetAction(0);
    return;
  }
  // A refusal sets action 0, which also lifts the key.
  SetAction(CheckLiveSecurity(this, SecurityClass, 0) ? KeyAction : 0);
}

void TCopyAudioPresetsForm::NewButtonChange() {
  if (NewButton->Value() == 0) {
    if (Action == kNew) SetAction(0);
    return;
  }
  if (!CheckLiveSecurity(this, kRenameClass, 0)) {
    SetAction(0);
    return;
  }
  // The order matters: the preset is created, then listed, and then SetAction opens the editor on
  // the last row. The preset exists before it is named, so leaving the editor without a change
  // keeps it under the name it was created with.
  RunLocal(kPresetsGroup, kNew, 0, 0);
  FillGrid();
  SetAction(kNew);
}

void TCopyAudioPresetsForm::SelectRow(int Col, int Row) {
  const tCopyAudioPreset* p = IOStore.CopyAudioPresets.Preset(Row - 1);
  if (!p) return;
  switch (Action) {
    case 0:
      // With no action chosen a touch recalls the preset at once, without a question.
      RunLocal(kPresetsGroup, kRecallCopyAudioPresetSub, Row - 1, 0);
      SetActiveRow(Row);
      break;
    case kUpdate: {
      // Over the row, from its first column to its last.
      const gfx::TRect cell = Grid->CellRect(0, Row);
      const int left = Left() + Grid->Left(), top = Top() + Grid->Top();
      // The answer comes through the callback, so Row is captured by value. The box is kept in
      // UpdateConfirmForm so that SetAction can close it when another action is chosen first.
      UpdateConfirmForm = ConfirmBox(this, gfx::TRect{left, top + cell.Top, left + Grid->Width(), top + cell.Bottom},
                                     "Replace contents of " + p->Name + "\r\nwith current settings?",
                                     [this, Row](tConfirmForm*, bool yes) {
                                       UpdateConfirmForm = nullptr;
                                       UpdateConfirm(yes, Row);
                                     },
                                     0);
      break;
    }
    case kEditName: ActivateEditor(1, Row); break;
    // Picking rows for deletion is left to the list form; DeleteSelection reads the result from
    // SelectList.
    default: TListForm::SelectRow(Col, Row);
  }
}

void TCopyAudioPresetsForm::UpdateConfirm(bool Confirmed, int Row) {
  if (Confirmed) RunLocal(kPresetsGroup, kUpdate, Row - 1, 0);
  FillGrid();
  SetAction(0);
}

void TCopyAudioPresetsForm::EditorExit(int Col, int Row) {
  TListForm::EditorExit(Col, Row);
  const tCopyAudioPreset* p = IOStore.CopyAudioPresets.Preset(Row - 1);
  // An unchanged name sends no command, so leaving the editor doesn't mark the session as changed.
  if (!p || Col != 1 || Grid->Cells(1, Row) == p->Name || !CommandList) return;
  CommandList->Execute(kPresetsGroup, kEditName, Row - 1, tCommandValue::OfText(Grid->Cells(1, Row)), true);
}

void TCopyAudioPresetsForm::DeleteSelection() {
  // Highest first, so that each index still names its preset.
  std::vector<int> rows;
  // The picked items become indexes before the first delete command runs, because that command
  // refills shown_ and frees the preset an item points to. SelectList is emptied along the way for
  // the same reason. Picks at 1 and 3 are then deleted as 3, 1.
  while (SelectList && SelectList->Count() > 0) {
    const int i = shown_->IndexOf(SelectList->Items(0));
    SelectList->Delete(0);
    if (i >= 0) rows.push_back(i);
  }
  std::sort(rows.rbegin(), rows.rend());
  for (int i : rows) RunLocal(kPresetsGroup, kDelete, i, 0);
  SelectConfirmButton->SetValue(0);
  FillGrid();
  SetAction(0);
}

void TCopyAudioPresetsForm::DefaultButtonChange() {
  if (DefaultButton->Value() == 0) return;
  // Shares UpdateConfirmForm with the update question, so SetAction closes whichever is open. The
  // box covers the whole panel because the question isn't about a single row.
  UpdateConfirmForm = ConfirmBox(this, gfx::TRect{Left(), Top(), Left() + Width(), Top() + Height()},
                                 "Clear all copied audio for all devices?", [this](tConfirmForm*, bool yes) {
                                   UpdateConfirmForm = nullptr;
                                   ClearConfirm(yes);
                                 },
                                 0);
}

void TCopyAudioPresetsForm::ClearConfirm(bool Confirmed) {
  if (Confirmed) RunLocal(kPresetsGroup, kClearAllCopiedAudioSub, 0, 0);
  // The key comes up after a no as well as a yes; DefaultButtonChange ignores a value of 0, so no
  // second question opens.
  DefaultButton->SetValue(0);
  SetAction(0);
}

void CopyAudioPanelCommand(int32_t Value) {
  // A negative value toggles, 0 closes and 1 opens unless the panel is already there. 2 closes the
  // panel when it is on top and brings it to the front otherwise, but opens nothing.
  if (Value < 0) Value = CopyAudioForm ? 0 : 1;
  if (Value == 0) {
    if (CopyAudioForm) CopyAudioForm->FormClose();
  } else if (Value == 1) {
    if (CopyAudioForm) return;
    CopyAudioForm = new TCopyAudioForm(ScreenForms[0]);
    CopyAudioForm->SetVarPointer(&CopyAudioForm);
    // Fills the grid before the panel is shown, without waiting for the first tick of the timer.
    CopyAudioForm->GetValues();
    CopyAudioForm->Show();
  } else if (Value == 2 && CopyAudioForm) {
    if (CopyAudioForm->IsOnTop())
      CopyAudioForm->FormClose();
    else
      CopyAudioForm->BringToFront();
  }
}
