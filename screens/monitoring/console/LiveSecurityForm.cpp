/*
 * Builds the panel's grid from the console's groups and turns touches into commands of group 655.
 * GetValues lists the groups and unfolded channels in display order and gathers each type's cell
 * states; the drawing code then reads those states cell by cell through GetColState. A touch on a
 * cell, row, header or area key is first put to CheckLiveSecurity, then collected as a list of
 * changes and run through CommandList; nothing here writes a channel's restrictions directly.
 * Folding is only a matter of view, so it needs neither the check nor a command.
 */
#include "screens/monitoring/console/LiveSecurityForm.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "screens/monitoring/console/LiveSecurity.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

TLiveSecurityForm* LiveSecurityForm = nullptr;
std::bitset<256> LiveSecurityUnfolded;

namespace {


constexpr int kLiveSecGridLeft = 4, kLiveSecGridTop = 26, kLiveSecScrollWidth = 27;
constexpr int kLiveSecNameWidth = 130, kLiveSecLabelWidth = 44, kLiveSecModuleWidth = 55;
constexpr int kLiveSecKeyWidth = 456, kLiveSecKeyHeight = 26, kLiveSecKeyGap = 4;
constexpr int kLiveSecLockArea = 0;  // the grid and the keys themselves are never changed in Live
constexpr gfx::TColor kLiveSecHeaderText = 0xA00000;
constexpr gfx::TColor kLiveSecKeyColour = 0x606060, kLiveSecKeyLit = 0x2030C0;  // a refused area stands out in red
constexpr gfx::TColor kLiveSecTickColour = 0x108010, kLiveSecCrossColour = 0x1010C0;

// Indexed by grid column. The module columns, from 2 on, must stay in step with the tables in
// ColumnModuleID, where entry 0 stands for column 2.
const char* const kLiveSecHeaders[TLiveSecurityForm::kColumns] = {
    "",       "channel name", "input/trim", "delay",  "filters", "eq",        "dynamics", "inserts",
    "sends",  "fader",        "mute",       "panner", "to groups", "outputs", "external"};

// Area is the bit number in OperatorLock.LiveRestrictions and the index of 655/3, unrelated to the
// key's place on the panel. It travels in the button's Tag.
struct tLiveSecAreaKey {
  const char* Name;
  int Area;
  const char* Caption;
};
// In the panel's order: two columns of five.
constexpr tLiveSecAreaKey kLiveSecAreaKeys[10] = {
    {"CGsLiveButton", 4, "change Control Group members"},
    {"GangsLiveButton", 3, "change Gang members"},
    {"BanksLiveButton", 2, "change Bank Layouts"},
    {"SnapshotsLiveButton", 5, "change Snapshots"},
    {"PresetsLiveButton", 6, "change Channel Presets"},
    {"FXLiveButton", 7, "change FX Presets or types in use"},
    {"FilesLiveButton", 1, "change Session Structure or overwrite files"},
    {"AudioIOLiveButton", 9, "change Audio I/O devices"},
    {"AudioSyncLiveButton", 8, "change Audio Sync"},
    {"QuitLiveButton", 10, "Quit to Windows"},
};

// The list only points at groups and channels that belong to the console, so AutoFree is off:
// refilling or freeing it must leave them alone. It is never streamed, hence the empty load and
// store.
class tLiveSecRowList : public tKXList {
public:
  explicit tLiveSecRowList(int32_t Capacity) : tKXList(Capacity, "SecurityList") { AutoFree = false; }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

// Scales each of the three colour bytes by itself and stops at 255, so that a bright channel
// cannot spill into its neighbour. 0x606060 times 1.4 gives 96 * 1.4 = 134 per byte, which is
// 0x868686. The factor must not be negative.
gfx::TColor LiveSecScaled(gfx::TColor c, double f) {
  auto ch = [&](int shift) { return std::min(255, int(((c >> shift) & 0xFF) * f)) << shift; };
  return gfx::TColor(ch(0) | ch(8) | ch(16));
}

// Both ends are inclusive, so the internal sources and, below, the internal outputs count as rack
// types here. GetValues and SwitchCol leave those two out by name.
bool LiveSecRackInput(int t) { return t >= cgInternalSources && t <= cgLastInputSockets; }
bool LiveSecRackOutput(int t) { return t >= cgInternalOutputs && t <= cgLastOutputSockets; }

// Whether sockets of the type have anything the console sets remotely.
bool LiveSecRemoteControlled(int SocketTypeCode) {
  // Filled once, on the first call, by trying the parameters of each type until one is found.
  // Later calls cost a single bit test, which matters because GetValues asks for every rack
  // socket.
  static const std::bitset<256> controlled = [] {
    std::bitset<256> b;
    for (int t = 0; t < 256; ++t)
      for (int p = 0; p < 256 && !b.test(size_t(t)); ++p)
        if (SocketTypeHasParameter(t, p)) b.set(size_t(t));
    return b;
  }();
  // The range is tested first because std::bitset::test throws for a position outside the set.
  return SocketTypeCode >= 0 && SocketTypeCode < 256 && controlled.test(size_t(SocketTypeCode));
}

// The console's display order of channel types 1 to 24.
constexpr int kLiveSecTypeOrder[25] = {0, 1, 2, 3, 4, 9, 10, 11, 24, 19, 17, 20, 18, 23, 14, 12, 13, 15, 22, 21, 5, 6, 7, 8, 16};

// Gives the sort key of a type. Rack inputs move below the keys 1 to 24 and so come first: type 30
// gets -47. Types 1 to 24 go through the table, which holds each key once, so no two of them mix:
// type 20 gets 5 and stands ahead of type 5, which gets 9. Other types keep their number.
int LiveSecRowKey(int Type) {
  if (LiveSecRackInput(Type)) return Type - 77;
  if (Type >= 1 && Type <= 24) return kLiveSecTypeOrder[Type];
  return Type;
}

// These casts give null for a null item, so callers may pass what RowItem returns for the header
// or an empty row.
tGroup* LiveSecGroup(tConsoleList* Item) { return dynamic_cast<tGroup*>(Item); }
tChannel* LiveSecChannel(tConsoleList* Item) { return dynamic_cast<tChannel*>(Item); }
int LiveSecRowType(tConsoleList* Item) {
  if (tGroup* g = LiveSecGroup(Item)) return g->ID;
  if (tChannel* c = LiveSecChannel(Item)) return ChannelTypeOf(c->ID());
  return 0;
}

// Orders by type key, then the group ahead of its channels, then channels by logical number. Two
// groups with the same key must compare as equal, since std::stable_sort needs a strict ordering.
// The last line may use both channels unchecked because only groups and channels are ever listed.
bool CompareSecurityRows(tConsoleList* A, tConsoleList* B) {
  const int ka = LiveSecRowKey(LiveSecRowType(A)), kb = LiveSecRowKey(LiveSecRowType(B));
  if (ka != kb) return ka < kb;
  const bool ga = LiveSecGroup(A) != nullptr, gb = LiveSecGroup(B) != nullptr;
  if (ga != gb) return ga;
  if (ga) return false;
  return LiveSecChannel(A)->DataRec.nLogicalChannel < LiveSecChannel(B)->DataRec.nLogicalChannel;
}

// The tick, the cross and the fold marks, drawn at their centre.
void LiveSecTick(gfx::TCanvas& cv, int cx, int cy) {
  cv.Pen.Color = kLiveSecTickColour;
  cv.Pen.Width = 2;
  const gfx::TPoint p[3] = {{cx - 5, cy}, {cx - 2, cy + 4}, {cx + 5, cy - 5}};
  cv.Polyline(p, 3);
  // LiveSecEdge sets the pen's colour but not its width, so without this the edges of the next
  // cell would be drawn two pixels wide.
  cv.Pen.Width = 1;
}
void LiveSecCross(gfx::TCanvas& cv, int cx, int cy) {
  cv.Pen.Color = kLiveSecCrossColour;
  cv.Pen.Width = 2;
  const gfx::TPoint a[2] = {{cx - 4, cy - 4}, {cx + 4, cy + 4}};
  const gfx::TPoint b[2] = {{cx - 4, cy + 4}, {cx + 4, cy - 4}};
  cv.Polyline(a, 2);
  cv.Polyline(b, 2);
  cv.Pen.Width = 1;
}
// 11 by 12 pixels on the panel colour scaled by 1.1: pointing up when the
// type is unfolded (a touch folds it), down when folded.
void LiveSecFold(gfx::TCanvas& cv, int cx, int cy, bool Unfolded, gfx::TColor Back) {
  const gfx::TRect box{cx - 5, cy - 6, cx + 6, cy + 6};
  cv.Brush.Color = Back;
  cv.FillRect(box);
  cv.Pen.Color = 0x202020;
  cv.Brush.Color = 0x202020;
  const int top = cy - 3, bottom = cy + 3;
  gfx::TPoint p[3];
  if (Unfolded) {
    p[0] = {cx - 4, bottom};
    p[1] = {cx + 4, bottom};
    p[2] = {cx, top};
  } else {
    p[0] = {cx - 4, top};
    p[1] = {cx + 4, top};
    p[2] = {cx, bottom};
  }
  cv.Polygon(p, 3);
}

// The second colour is drawn last and so takes the two corners that both strokes share, upper
// right and lower left.
void LiveSecEdge(gfx::TCanvas& cv, const gfx::TRect& r, gfx::TColor TopLeft, gfx::TColor BottomRight) {
  cv.Pen.Color = TopLeft;
  cv.MoveTo(r.Left, r.Bottom - 1);
  cv.LineTo(r.Left, r.Top);
  cv.LineTo(r.Right, r.Top);
  cv.Pen.Color = BottomRight;
  cv.MoveTo(r.Right - 1, r.Top);
  cv.LineTo(r.Right - 1, r.Bottom - 1);
  cv.LineTo(r.Left - 1, r.Bottom - 1);
}

// Switches run as 655/5 and only the last as 655/4 when the panel is to
// refresh, so that one touch redraws the panel (here and on peers) once.
struct tLiveSecChange {
  // Either a channel type, for all its channels, or the ID of one channel, 256 or more. Both fit
  // the high word of the command's index.
  int Target;
  int ModuleID;
  int32_t Value;
};
// Adds the change and, with Vorne enabled, the same change for the matching Vorne modules, so that
// a module cannot stay open through its twin. A change to mtDynamics becomes three entries:
// itself, the compressor and the gate.
void LiveSecAddWithTwins(std::vector<tLiveSecChange>& Out, int Target, int ModuleID, int32_t Value) {
  Out.push_back({Target, ModuleID, Value});
  if (!ChannelGlobals.VorneEnabled) return;
  auto twin = [&](int m) { Out.push_back({Target, m, Value}); };
  switch (ModuleID) {
    case mtInput:
    case mtBussTrim: twin(mtVornePreAmp); break;
    case mtInputFilters: twin(mtVorneFilters); break;
    case mtEQ: twin(mtVorneEQ); break;
    case mtDynamics:
      twin(mtVorneCompressor);
      twin(mtVorneGate);
      break;
    default: break;
  }
}
// Runs the changes in order. Three changes with Refresh go out as 655/5, 655/5, 655/4; without it
// all three are 655/5. An empty list runs nothing and so refreshes nothing either.
void LiveSecRun(const std::vector<tLiveSecChange>& Changes, bool Refresh) {
  if (!CommandList) return;
  for (size_t i = 0; i < Changes.size(); ++i) {
    const tLiveSecChange& c = Changes[i];
    const uint16_t sub = Refresh && i + 1 == Changes.size() ? livesecurity::kChannels : livesecurity::kChannelsNoRefresh;
    // Target 1 with module 4 packs to 0x10004. The shift is done unsigned because an ID of 0x8000
    // or more would otherwise run into the sign bit of an int.
    CommandList->Execute(livesecurity::kGroup, sub, int32_t(uint32_t(c.Target) << 16 | uint32_t(c.ModuleID)), c.Value, true);
  }
}

}  // namespace

// Picks the table row for the type and reads the entry for the column: column 5 ("eq") of an input
// type is entry 3, module 4. A result of -1 means no cell, and drawing, state and switching all
// rely on that one answer. A new channel type needs a table and a case here, or its row stays
// without cells.
int TLiveSecurityForm::ColumnModuleID(int Type, int Col) {
  if (Col < kFirstModuleColumn || Col >= kColumns) return -1;
  const int i = Col - kFirstModuleColumn;
  constexpr int X = -1;
  // Columns 2 to 14 of each row of the table.
  static constexpr int kInputs[13] = {1, 9, 7, 4, 5, 8, 2, 12, 0, 13, 3, 14, 19};
  static constexpr int kAuxes[13] = {11, 9, 7, 4, 5, 8, 2, 12, 0, X, X, 14, X};
  static constexpr int kGroups[13] = {11, 9, 7, 4, 5, 8, 2, 12, 0, X, 3, 14, X};
  static constexpr int kTalkbackIn[13] = {1, 9, 7, 4, 5, 8, X, X, X, X, X, X, X};
  static constexpr int kMatrixOut[13] = {11, 9, 7, 4, 5, 8, X, 12, 0, X, X, 14, X};
  static constexpr int kTalkbackOut[13] = {X, X, X, X, X, X, 33, X, X, X, X, 14, X};
  static constexpr int kCGs[13] = {X, X, X, X, X, X, X, 16, X, X, X, X, X};
  static constexpr int kSoft[13] = {X, X, X, X, X, X, X, 20, X, X, X, X, X};
  static constexpr int kSolo[13] = {23, X, X, X, X, 8, X, 12, X, X, X, 14, X};
  static constexpr int kFX[13] = {21, X, X, X, X, X, X, X, X, X, X, X, X};
  // Module 6 stands in two columns, "delay" and "sends", so both cells show and switch the same
  // restriction. The delay one is dropped further down unless the console has the extended delay
  // settings.
  static constexpr int kMatrixIn[13] = {1, 6, X, X, X, X, 6, X, X, X, X, X, X};
  static constexpr int kGraphicEQ[13] = {X, X, X, 15, X, X, X, X, X, X, X, X, X};
  static constexpr int kVideo[13] = {25, X, X, X, X, X, X, X, X, X, X, X, X};
  static constexpr int kPivex[13] = {X, X, X, 4, 5, X, X, X, X, X, X, X, X};
  static constexpr int kFennik[13] = {X, X, X, X, 31, X, X, X, X, X, X, X, X};
  static constexpr int kRackIn[13] = {17, X, X, X, X, X, X, X, X, X, X, X, X};
  static constexpr int kRackOut[13] = {X, X, X, X, X, X, X, X, X, X, X, 18, X};
  const int* row = nullptr;
  if (IsInputGroup(Type)) row = kInputs;
  else if (IsPivexGroup(Type)) row = kPivex;
  else if (LiveSecRackInput(Type)) row = kRackIn;
  else if (LiveSecRackOutput(Type)) row = kRackOut;
  else
    switch (Type) {
      case cgAuxOutputs: row = kAuxes; break;
      case cgGroupOutputs: row = kGroups; break;
      case cgTalkbackInput: row = kTalkbackIn; break;
      case cgMatrixOutputs: row = kMatrixOut; break;
      case cgTalkbackOutputs: row = kTalkbackOut; break;
      case cgControlGroups:
      case cgMultis: row = kCGs; break;
      case cgSoftChannels: row = kSoft; break;
      case cgSolo: row = kSolo; break;
      case cgFX: row = kFX; break;
      case cgMatrixInputs: row = kMatrixIn; break;
      case cgGraphicEQs: row = kGraphicEQ; break;
      case cgVideoLinks: row = kVideo; break;
      case cgFennikRack: row = kFennik; break;
      default: return -1;
    }
  const int m = row[i];
  // The tables are shared by types that may lack this module, so the cell appears only where the
  // type's own module list, a string of module IDs, contains it.
  if (m == mtInputFilters && ChannelModuleTypes(uint8_t(Type)).find(char(mtInputFilters)) == std::string::npos)
    return -1;
  if (Type == cgMatrixInputs && Col == 3 && !LiveSecurityExtendedDelays) return -1;
  return m;
}

TLiveSecurityForm::TLiveSecurityForm(ui::TComponent* Owner) : TListForm(Owner, nullptr, "LiveSecurityForm") {
  int channels = 0;
  if (TheConsole)
    for (int32_t i = 0; i < TheConsole->Count(); ++i) channels += TheConsole->Group(i)->Count();
  // Room for everything unfolded at once: a row per group and a row per channel, and at least one
  // when there is no console.
  rows_ = std::make_unique<tLiveSecRowList>(std::max(1, channels + (TheConsole ? TheConsole->Count() : 0)));
  List = rows_.get();
  SetTitle("Live Security Restrictions");

  Grid->SetColCount(kColumns);
  Grid->FixedRows = 1;
  Grid->FixedCols = 0;
  Grid->Options = 0;
  Grid->SetDefaultRowHeight(kRowHeight);
  Grid->SetRowHeights(0, kRowHeight);
  // The columns add up to 44 + 130 + 13 * 55 = 889 pixels; the grid gets two more, 891.
  int gridWidth = 0;
  for (int c = 0; c < kColumns; ++c) {
    const int w = c == 0 ? kLiveSecLabelWidth : c == 1 ? kLiveSecNameWidth : kLiveSecModuleWidth;
    Grid->SetColWidths(c, w);
    gridWidth += w;
    Grid->Cells(c, 0) = kLiveSecHeaders[c];
  }
  // One row more than the page, for the fixed header.
  Grid->SetRowCount(kRowsFolded + 1);
  Grid->SetBounds(kLiveSecGridLeft, kLiveSecGridTop, gridWidth + 2, kRowHeight * (kRowsFolded + 1) + 2);
  Grid->OnDrawCell = [this](ui::TObject*, int c, int r, gfx::TRect rect, ui::TGridDrawState) { GridDrawCell(c, r, rect); };
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), kLiveSecScrollWidth, Grid->Height());

  // 8 + 891 + 27 = 926 pixels. Two columns of keys with their gap take 916, which leaves a margin
  // of 5 on either side.
  const int width = kLiveSecGridLeft * 2 + Grid->Width() + kLiveSecScrollWidth;
  const int keysTop = Grid->Top() + Grid->Height() + 6;
  const int keysLeft = (width - 2 * kLiveSecKeyWidth - kLiveSecKeyGap) / 2;
  for (size_t k = 0; k < 10; ++k) {
    auto* b = new tKXButton32(this);
    b->Name = kLiveSecAreaKeys[k].Name;
    b->Tag = kLiveSecAreaKeys[k].Area;
    b->SetCaption(kLiveSecAreaKeys[k].Caption);
    b->SetCurveMax(1);
    b->SetLatching(true);
    b->SetColor(kLiveSecKeyColour);
    b->SetActiveColour(kLiveSecKeyLit);
    b->SetAlignment(ui::TAlignment::taCenter);
    b->Font.Color = gfx::clWhite;
    // The keys fill the left column first: key 7 lands in column 1, row 2.
    const int col = int(k) / 5, row = int(k) % 5;
    b->SetBounds(keysLeft + col * (kLiveSecKeyWidth + kLiveSecKeyGap), keysTop + row * (kLiveSecKeyHeight + kLiveSecKeyGap), kLiveSecKeyWidth,
                 kLiveSecKeyHeight);
    b->OnChange = [this, b](ui::TObject*) { AreaButtonTouched(b); };
    b->SetParent(this);
    areaButtons_[k] = b;
  }
  // The named members are only further pointers to the same ten keys, matched by position.
  // Reordering kLiveSecAreaKeys means reordering these lines too.
  CGsLiveButton = areaButtons_[0];
  GangsLiveButton = areaButtons_[1];
  BanksLiveButton = areaButtons_[2];
  SnapshotsLiveButton = areaButtons_[3];
  PresetsLiveButton = areaButtons_[4];
  FXLiveButton = areaButtons_[5];
  FilesLiveButton = areaButtons_[6];
  AudioIOLiveButton = areaButtons_[7];
  AudioSyncLiveButton = areaButtons_[8];
  QuitLiveButton = areaButtons_[9];

  // The keys start at 26 + 262 + 6 = 294, so the height is 294 + 5 * 30 + 4 = 448 and the panel's
  // top lies at 768 - 448 = 320. Grow uses the space above.
  const int height = keysTop + 5 * (kLiveSecKeyHeight + kLiveSecKeyGap) + 4;
  ui::TForm::SetBounds(0, 768 - height, width, height);
  DefaultPosition = gfx::TRect{0, 768 - height, width, height};
  CloseButton->SetLeft(width - CloseButton->Width() - 2);
  // Closes by way of 655/0 with value 0 instead of closing the form here, so that the key takes
  // the same path as a command from elsewhere.
  CloseButton->OnChange = [](ui::TObject*) {
    if (CommandList) CommandList->Execute(livesecurity::kGroup, livesecurity::kPanel, 0, 0, true);
  };
  // Has to follow the placing of the close key, because the titles end two pixels to its left.
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  // The edge colours of the module cells, worked out once as they depend on CellColour alone. The
  // other cells scale their own fill as they are drawn.
  fDarkColour = LiveSecScaled(CellColour, 0.5);
  fBrightColour = LiveSecScaled(CellColour, 1.4);
  FormCreate();
}

TLiveSecurityForm::~TLiveSecurityForm() {
  // The base class outlives this destructor body and must not be left pointing at freed rows.
  List = nullptr;
  rows_.reset();
  // Cleared before the listeners are told, so that one that looks at LiveSecurityForm already
  // finds the panel gone. The comparison keeps another panel's pointer intact.
  if (LiveSecurityForm == this) LiveSecurityForm = nullptr;
  if (LiveSecurityPanelChanged) LiveSecurityPanelChanged();
}

// Row 0 is the header, so row 1 is item 0. The header and rows past the end give null.
tConsoleList* TLiveSecurityForm::RowItem(int Row) const {
  return Row >= 1 && Row <= rows_->Count() ? static_cast<tConsoleList*>(rows_->Items(Row - 1)) : nullptr;
}

// Adds the group's row, its channels if unfolded, and the group's summary state. The states are
// combined by OR, so one free channel (1) and one secured (2) give 3, csMixed. That holds only if
// GetValues has cleared GroupColStates first.
void TLiveSecurityForm::AddGroupSecurityRows(tGroup* Group, std::vector<tConsoleList*>& Rows) {
  const int type = Group->ID;
  Rows.push_back(Group);
  for (int32_t i = 0; i < Group->Count(); ++i) {
    tChannel* ch = Group->Channel(i);
    if (!ch) continue;
    // A socket without remote settings gets no row and does not count in the summary. The group's
    // row is already in; if all its sockets are skipped, its cells stay at csNone and are drawn
    // empty.
    if (type >= cgInternalSources && !LiveSecRemoteControlled(SocketType(ch->ID()))) continue;
    if (LiveSecurityUnfolded.test(size_t(type))) Rows.push_back(ch);
    // GroupColStates has 127 entries. Higher types still get their rows, but no summary.
    if (type > 126) continue;
    for (int c = kFirstModuleColumn; c < kColumns; ++c) {
      const int m = ColumnModuleID(type, c);
      if (m < 0) continue;
      GroupColStates[size_t(type)][size_t(c)] |= ch->ModuleLocked(uint8_t(m)) ? int(csSecured) : int(csFree);
    }
  }
}

// Rebuilds rows and states from the model. The rows are plain pointers into the console, so this
// has to run again after groups or channels have been removed and before the grid is next drawn.
void TLiveSecurityForm::GetValues() {
  rows_->Clear();
  for (auto& t : GroupColStates) t.fill(0);
  // FillRow sets it again when it meets the cgInputs1 group. It stays 0 if that group has no row,
  // and a header touch then finds the state csNone.
  InputGroupRow = 0;
  std::vector<tConsoleList*> rows;
  if (TheConsole)
    for (int32_t i = 0; i < TheConsole->Count(); ++i) {
      tGroup* g = TheConsole->Group(i);
      if (!g || g->Count() == 0) continue;
      // SwitchCol skips the same four types and empty groups; keep the two lists alike, or a
      // header would switch types that have no row.
      if (g->ID == cgBussLegs || g->ID == cgMonitoring || g->ID == cgInternalSources || g->ID == cgInternalOutputs) continue;
      AddGroupSecurityRows(g, rows);
    }
  // The list must be sorted and filled before FillGrid, since FillRow finds its item by row
  // number.
  std::stable_sort(rows.begin(), rows.end(), CompareSecurityRows);
  for (tConsoleList* r : rows) rows_->Add(r);
  FillGrid();
  Grid->Invalidate();
  GetButtonValues();
}

// Sets each key from its area's bit: the key with Tag 4 is lit when LiveRestrictions has 0x10. The
// array is empty until the constructor fills it, hence the null test.
void TLiveSecurityForm::GetButtonValues() {
  for (tKXButton32* b : areaButtons_)
    if (b) b->SetValue((OperatorLock.LiveRestrictions >> b->Tag) & 1u ? 1 : 0);
}

// Writes a row's label and name; a row without an item gets empty texts, which wipes what an
// earlier, longer list left there. Rack sockets are labelled by rack and socket number: input type
// 30 with logical channel 5 reads "2-5".
void TLiveSecurityForm::FillRow(int Row) {
  tConsoleList* item = RowItem(Row);
  std::string label, name;
  if (tGroup* g = LiveSecGroup(item)) {
    name = g->Name;
    if (g->ID == cgInputs1) InputGroupRow = Row;
  } else if (tChannel* ch = LiveSecChannel(item)) {
    const int type = ChannelTypeOf(ch->ID());
    const std::string number = std::to_string(ch->DataRec.nLogicalChannel);
    if (type >= 1 && type <= 24)
      label = ChannelShortName(uint8_t(type)) + number;
    else if (LiveSecRackInput(type))
      label = std::to_string(type - 28) + "-" + number;
    else if (LiveSecRackOutput(type))
      label = std::to_string(type - 78) + "-" + number;
    name = ch->Title();
  }
  Grid->Cells(0, Row) = label;
  Grid->Cells(1, Row) = name;
  // The module cells carry no text, because GridDrawCell draws their marks from GetColState.
  for (int c = kFirstModuleColumn; c < kColumns; ++c) Grid->Cells(c, Row).clear();
}

// A group's state is the summary from the last GetValues, while a channel's is read from the
// channel at each call. After a change, group rows therefore stay as they were until GetValues
// runs again.
int TLiveSecurityForm::GetColState(int Col, int Row) const {
  tConsoleList* item = RowItem(Row);
  if (!item) return csNone;
  const int type = LiveSecRowType(item);
  const int m = ColumnModuleID(type, Col);
  if (m < 0) return csNone;
  if (LiveSecGroup(item)) return type <= 126 ? int(GroupColStates[size_t(type)][size_t(Col)]) : int(csNone);
  // The limit is tested before the channel is asked; modules of 40 and more count as free, since
  // they are never secured.
  return m < livesecurity::kSecurableModules && LiveSecChannel(item)->ModuleLocked(uint8_t(m)) ? int(csSecured) : int(csFree);
}

// Needs no open panel: it takes the wanted value, adds the twins and runs the commands.
void TLiveSecurityForm::SwitchModuleSecurity(int Target, int ModuleID, int32_t Value, bool Refresh) {
  std::vector<tLiveSecChange> changes;
  LiveSecAddWithTwins(changes, Target, ModuleID, Value);
  LiveSecRun(changes, Refresh);
}

namespace {
// The command a cell's switch runs, added to Out; nothing for no cell.
void LiveSecCellChange(const TLiveSecurityForm& Form, int Col, int Row, int State, std::vector<tLiveSecChange>& Out) {
  tConsoleList* item = Form.RowItem(Row);
  if (!item) return;
  const int type = LiveSecRowType(item);
  const int m = TLiveSecurityForm::ColumnModuleID(type, Col);
  if (m < 0 || State == TLiveSecurityForm::csNone) return;
  // A group's row sends the type alone, so one command covers all its channels, folded or not.
  const int target = LiveSecGroup(item) ? type : LiveSecChannel(item)->ID();
  // Only a free cell is secured. Secured and mixed ones are freed, so a mixed group needs a second
  // touch to be secured as a whole.
  LiveSecAddWithTwins(Out, target, m, State == TLiveSecurityForm::csFree ? livesecurity::kSecure : livesecurity::kFree);
}
}  // namespace

// ForcedState stands in for the state the cell shows, not for the one wanted: csFree secures the
// cell, csSecured frees it.
void TLiveSecurityForm::SwitchCell(int Col, int Row, int ForcedState, bool Refresh) {
  std::vector<tLiveSecChange> changes;
  LiveSecCellChange(*this, Col, Row, ForcedState >= 0 ? ForcedState : GetColState(Col, Row), changes);
  LiveSecRun(changes, Refresh);
}

void TLiveSecurityForm::SwitchRow(int Row) {
  // A row without an "input/trim" cell takes the state of its first cell.
  int state = GetColState(kFirstModuleColumn, Row);
  // The search goes on until some cell has a state; a cgTalkbackOutputs row, for example, has its
  // first one in column 8. That state then decides for the whole row, so cells that differed end
  // up alike.
  for (int c = kFirstModuleColumn + 1; state == csNone && c < kExternalColumn; ++c) state = GetColState(c, Row);
  std::vector<tLiveSecChange> changes;
  // The "external" column is left out of row switching and changes only by its own cell or its
  // header. All changes share one list, so the panel refreshes once.
  for (int c = kFirstModuleColumn; c < kExternalColumn; ++c) LiveSecCellChange(*this, c, Row, state, changes);
  LiveSecRun(changes, true);
}

// Switches one column for all listed types, one command per type and twin. State is the one the
// header touch found: none or free secures, secured or mixed frees.
void TLiveSecurityForm::SwitchCol(int Col, int State) {
  if (Col < kFirstModuleColumn || Col >= kColumns || !TheConsole) return;
  const int32_t value = State == csNone || State == csFree ? livesecurity::kSecure : livesecurity::kFree;
  std::vector<tLiveSecChange> changes;
  for (int32_t i = 0; i < TheConsole->Count(); ++i) {
    const tGroup* g = TheConsole->Group(i);
    if (!g || g->Count() == 0) continue;
    if (g->ID == cgBussLegs || g->ID == cgMonitoring || g->ID == cgInternalSources || g->ID == cgInternalOutputs) continue;
    const int m = ColumnModuleID(g->ID, Col);
    if (m >= 0) LiveSecAddWithTwins(changes, g->ID, m, value);
  }
  LiveSecRun(changes, true);
}

// Makes the panel taller upwards, its bottom edge staying put: ten more rows are 260 pixels, so
// from a top of 320 it goes to 60. With less space above it grows by what there is, and at the top
// of the screen not at all. The keys move down by the amount the grid gains.
void TLiveSecurityForm::Grow() {
  const int grow = (kRowsGrown - kRowsFolded) * kRowHeight;
  const int top = std::max(0, Top() - grow);
  const int added = Top() - top;
  if (added <= 0) return;
  ui::TForm::SetBounds(Left(), top, Width(), Height() + added);
  Grid->SetHeight(Grid->Height() + added);
  Scroller->SetHeight(Grid->Height());
  for (tKXButton32* b : areaButtons_) b->SetTop(b->Top() + added);
  FormResize();
}

void TLiveSecurityForm::GridTouched(int X, int Y) {
  int col = -1, row = 0;
  // MouseToCell is asked for the column only, with a Y inside the header. The row is worked out
  // below from the row height and the scroll position.
  if (!Grid->MouseToCell(X, 0, col, row) || col < 0 || col >= kColumns) return;
  const int header = Grid->RowHeights(0);
  // With a header of 26 and TopRow 1, a touch at Y 60 gives (60 - 26) / 26 + 1 = row 2.
  row = Y < header ? 0 : (Y - header) / kRowHeight + Grid->TopRow();
  if (row > rows_->Count()) return;
  if (row == 0) {
    if (col < kFirstModuleColumn) return;
    // The inputs' summary row decides for the column: if the inputs are free there, or have no
    // cell, all types are secured, otherwise all are freed.
    const int state = GetColState(col, InputGroupRow);
    if (CheckLiveSecurity(nullptr, kLiveSecLockArea, nScreen)) SwitchCol(col, state);
    return;
  }
  tConsoleList* item = RowItem(row);
  if (col == 0 && LiveSecGroup(item)) {
    LiveSecurityUnfolded.flip(size_t(LiveSecGroup(item)->ID));
    bool all = true;
    for (int32_t i = 0; TheConsole && i < TheConsole->Count(); ++i)
      if (!LiveSecurityUnfolded.test(size_t(TheConsole->Group(i)->ID))) all = false;
    // The page test keeps a panel that has already grown from growing again.
    if (PageSize() == kRowsFolded && !all) Grow();
    // The fold bits decide which channels are listed, so the rows have to be built anew.
    GetValues();
    return;
  }
  if (!CheckLiveSecurity(nullptr, kLiveSecLockArea, nScreen)) return;
  if (col <= 1)
    SwitchRow(row);
  else
    SwitchCell(col, row);
}

void TLiveSecurityForm::AreaButtonTouched(tKXButton32* Button) {
  // The touch has already changed the latching key, so on a refusal it is set back from the
  // restrictions in force.
  if (!CheckLiveSecurity(nullptr, kLiveSecLockArea, nScreen)) {
    GetButtonValues();
    return;
  }
  // Sends the key's new value, 1 or 0, and not a toggle, so the outcome does not depend on the
  // state found when the command runs.
  if (CommandList) CommandList->Execute(livesecurity::kGroup, livesecurity::kChangeRestriction, Button->Tag, Button->Value(), true);
}

// Paints a cell in layers: fill, edges, then a fold mark, state marks or text. Row 0 and rows past
// the end have no item; the null goes through the casts and leaves group, channel and data false.
void TLiveSecurityForm::GridDrawCell(int Col, int Row, gfx::TRect Rect) {
  gfx::TCanvas& cv = Grid->Canvas;
  tConsoleList* item = Row >= 1 ? RowItem(Row) : nullptr;
  const bool group = LiveSecGroup(item) != nullptr, channel = LiveSecChannel(item) != nullptr;
  const bool data = item && Col >= kFirstModuleColumn;
  const gfx::TColor panel = Color();
  gfx::TColor fill = CellColour;
  if (item && Col < kFirstModuleColumn) {
    fill = LiveSecScaled(panel, channel ? 1.3 : 1.1);
  } else if (data) {
    // The two steps add up: in an odd column of a channel's row, a colour byte of 100 becomes 110
    // and then 121.
    if (Col % 2 == 1) fill = LiveSecScaled(fill, 1.1);
    if (channel) fill = LiveSecScaled(fill, 1.1);
  }
  cv.Brush.Style = gfx::TBrushStyle::bsSolid;
  cv.Brush.Color = fill;
  cv.FillRect(Rect);
  if (data) {
    LiveSecEdge(cv, Rect, fBrightColour, fDarkColour);
  } else {
    LiveSecEdge(cv, Rect, LiveSecScaled(fill, 1.4), LiveSecScaled(fill, 0.5));
    // Rows below the last item get the outer edge only, which sets them apart from listed ones.
    if (Row == 0 || item)
      LiveSecEdge(cv, {Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1}, LiveSecScaled(fill, 1.2), LiveSecScaled(fill, 0.75));
  }
  const int cx = (Rect.Left + Rect.Right) / 2, cy = (Rect.Top + Rect.Bottom) / 2;
  if (group && Col == 0) {
    LiveSecFold(cv, cx, cy, LiveSecurityUnfolded.test(size_t(LiveSecGroup(item)->ID)), LiveSecScaled(panel, 1.1));
    return;
  }
  if (data) {
    switch (GetColState(Col, Row)) {
      case csFree: LiveSecTick(cv, cx, cy); break;
      case csSecured: LiveSecCross(cv, cx, cy); break;
      case csMixed:
        // Seven pixels to either side keep the tick and the cross apart while both still fit in a
        // 55 pixel column.
        LiveSecTick(cv, cx - 7, cy);
        LiveSecCross(cv, cx + 7, cy);
        break;
      default: break;
    }
    return;
  }
  const std::string& text = Grid->Cells(Col, Row);
  if (text.empty()) return;
  cv.Font = Grid->Font;
  cv.Font.Color = Row == 0 && Col >= kFirstModuleColumn ? kLiveSecHeaderText : TextColour;
  cv.Font.Style = Row > 0 ? gfx::fsBold : 0;
  cv.Brush.Style = gfx::TBrushStyle::bsClear;
  const gfx::TRect saved = cv.IntersectClip(Rect);
  const int w = cv.TextWidth(text), h = cv.TextHeight(text);
  // Text is centred while it leaves four pixels over: 100 pixels in the 130 wide name column start
  // 15 in. Longer text starts at the left, so that the clipping cuts its end and not its
  // beginning.
  const int x = w <= Rect.Right - Rect.Left - 4 ? Rect.Left + (Rect.Right - Rect.Left - w) / 2 : Rect.Left + 2;
  cv.TextOut(x, Rect.Top + (Rect.Bottom - Rect.Top - h) / 2, text);
  cv.RestoreClip(saved);
  // All cells share the canvas, so the brush and font styles are put back for the next one.
  cv.Brush.Style = gfx::TBrushStyle::bsSolid;
  cv.Font.Style = 0;
}
