/*
 * Builds and refreshes a floating grid of status lights, with a row for each item and a column for
 * each console. The rows are chosen once at construction, while the columns are rebuilt whenever
 * the list of peer names changes. The status check calls back through a hook, and GetValues then
 * compares the peers with the columns shown, rebuilds if needed and gives each indicator its
 * level. The global SystemStatusForm tells the hook and the option command whether a panel is
 * open. Touches on labels are passed to the form for dragging, while touches on indicators run the
 * Diagnostics command.
 */
#include "console/SystemStatusForm.h"

#include <algorithm>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OptionCommands.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleTypes.h"
#include "core/engine/EngineHooks.h"
#include "links/io/SystemStatus.h"
#include "links/metering/LinkHooks.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "ui/kit/Indicators32.h"

TSystemStatusForm* SystemStatusForm = nullptr;

namespace {

using namespace statusitem;

// Layout: a label column, then 28-pixel level columns; rows 18 pixels apart
// below the title and the column titles.
constexpr int kLabelLeft = 4, kLabelWidth = 104, kColumnWidth = 28;
// A 14-pixel glyph in an 18-pixel row leaves 2 pixels above and below, which is the 2 added to an
// indicator's top in BuildColumns.
constexpr int kRowHeight = 18, kColumnTitleTop = 24, kFirstRowTop = 40, kBottomMargin = 6;
constexpr int kGlyphSize = 14, kTitleHeight = 20;
constexpr int kScreenWidth = 1024, kScreenBottom = 766;
constexpr gfx::TColor kPanelColour = 10594988;
// The frame the panel shows while it is dragged (0x00BBGGRR).
constexpr gfx::TColor kDragFrameColour = 0x0000FFFF;
constexpr int kDragFrameWidth = 2;
// Levels drawn dark, green, orange and red (0x00BBGGRR).
constexpr gfx::TColor kLevelColours[4] = {0x00404040, 0x0000C000, 0x000080FF, 0x000000FF};
// The Diagnostics panel (its page in the index, to peers too).
constexpr uint16_t kDiagnosticsCommand = 700;
// "Display status indicators" and "Display system alerts".
constexpr uint16_t kOptionsCommand = 600, kStatusIndicatorsOption = 50, kStatusAlertsOption = 51;
constexpr uint16_t kOptionsMacroGroup = 600;
// Console types whose panel has no "cpu" row.
bool ShowsCPURow(int ConsoleType) { return ConsoleType != 21 && ConsoleType != 24; }

// The order of the pushes is the order of the rows. PhotonsEnabled of 1 adds the first loop, 2 the
// second and 3 both; any other non-zero value adds the OptoDevices row alone.
std::vector<int> ShownItems() {
  std::vector<int> items = {PowerSupplies};
  if (ShowsCPURow(ConsoleType)) items.push_back(CPU);
  for (int i : {Computer, AudioEngine, LocalIO, MADIDevices, KCICards}) items.push_back(i);
  if (PhotonsEnabled != 0) {
    items.push_back(OptoDevices);
    if (PhotonsEnabled == 1 || PhotonsEnabled == 3) items.push_back(OptoLoop1);
    if (PhotonsEnabled == 2 || PhotonsEnabled == 3) items.push_back(OptoLoop2);
  }
  for (int i : {Surfaces, Timecode, Ethernet, Klang}) items.push_back(i);
  if (PluginLinkStatus.InUse)
    for (int i : {WavesIO, WavesAudio, WavesNetwork}) items.push_back(i);
  return items;
}

using tPeers = std::vector<std::pair<std::string, std::array<uint8_t, Count>>>;

// With no network hook set the list is empty, and the panel shows this console's column alone.
tPeers Peers() { return NetworkLayerHooks.PeerStatusLevels ? NetworkLayerHooks.PeerStatusLevels() : tPeers(); }

// Shortens a peer's name for its 28-pixel column: "Mon B 2" becomes "MonB2". The constructor and
// GetValues must both use it, because GetValues compares its result with the stored titles.
std::string WithoutBlanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// The screen the panel was last left on (its stored ini parameter: 0 the
// main screen, 1 the other console screen, 2 the overview); the main
// screen when that one is not there.
ui::TComponent* PanelParent() {
  // The parameter stays 0, and so selects the main screen, when saved positions are switched off.
  // A value of 1 counts only while that second screen exists.
  int l = 0, t = 0, w = 0, h = 0, parameter = 0;
  if (UseSavedFormPositions) ReadFormPlacement("SystemStatusForm", l, t, w, h, parameter);
  if (parameter == 1 && ScreenForms[1]) return ScreenForms[1];
  return ScreenForms[0];
}

}  // namespace

const gfx::TBitmap32& StatusGlyphs() {
  // Drawn once, at the first call, and kept until the program ends, so indicators can hold a
  // pointer to it.
  static gfx::TBitmap32 strip = [] {
    gfx::TBitmap32 b;
    b.SetSize(4 * kGlyphSize, kGlyphSize);
    b.Clear(0);
    gfx::TCanvas c;
    c.SetTarget(&b);
    c.Pen.Color = gfx::clBlack;
    c.Brush.Style = gfx::TBrushStyle::bsSolid;
    for (int level = 0; level < 4; ++level) {
      c.Brush.Color = kLevelColours[level];
      // Each disc keeps one pixel clear of its 14-pixel frame: the one for level 2 spans 29 to 41
      // within the frame 28 to 42.
      c.Ellipse({level * kGlyphSize + 1, 1, (level + 1) * kGlyphSize - 1, kGlyphSize - 1});
    }
    b.DrawMode = gfx::TDrawMode::dmBlend;
    return b;
  }();
  return strip;
}

// The size given to the base is provisional, as BuildColumns sets the real one from the number of
// rows and columns. The rows never change after this, which is why the labels are made here and
// not in BuildColumns.
TSystemStatusForm::TSystemStatusForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "SystemStatusForm", 0, 0, kLabelLeft + kLabelWidth + kColumnWidth + kBottomMargin, 100),
      items_(ShownItems()) {
  SetColor(kPanelColour);
  CloseButton->SetVisible(false);
  CloseButton->SetEnabled(false);
  SetTitle("System Status");
  for (size_t row = 0; row < items_.size(); ++row) {
    auto* l = new tKXLabel32(this);
    l->Name = "StatusLabel" + std::to_string(items_[row]);
    l->SetBounds(kLabelLeft, kFirstRowTop + int(row) * kRowHeight, kLabelWidth, kRowHeight);
    l->SetColor(gfx::clNone);
    l->SetCaption(" " + StatusItemLabel(items_[row]));
    // A label covers the form beneath it, so it hands its touches on; without this a drag could
    // not begin on the label column.
    l->OnTouch = [this](ui::TObject*) { TouchForm(ui::tsTouch, TouchPoint.X, TouchPoint.Y); };
    l->OnRelease = [this](ui::TObject*) { TouchForm(ui::tsRelease, 0, 0); };
    l->SetParent(this);
    labels_.push_back(l);
  }
  std::vector<std::string> titles;
  for (const auto& peer : Peers()) titles.push_back(WithoutBlanks(peer.first));
  BuildColumns(titles);
  FormCreate();
  // Comes last because it needs the width and height set by BuildColumns, and it settles the
  // opening position whatever FormCreate did.
  PlaceAtBottomRight();
}

// Replaces all the columns at once; column 0 is this console and column n shows Titles[n - 1].
// Pointers obtained earlier from Indicator() are dead after this call. With two peers and 11 rows
// the panel becomes 4 + 104 + 3 * 28 + 6 = 198 wide and 40 + 11 * 18 + 6 = 244 high.
void TSystemStatusForm::BuildColumns(const std::vector<std::string>& Titles) {
  // The vectors hold plain pointers, so clearing them alone would leave the old widgets on the
  // panel beneath the new ones.
  for (auto& column : indicators_)
    for (tIndicator32* i : column) delete i;
  for (tKXLabel32* t : columnTitles_) delete t;
  indicators_.clear();
  columnTitles_.clear();
  // Kept so that GetValues can tell whether the peers have changed since this build.
  peerTitles_ = Titles;
  const int columns = 1 + int(Titles.size());
  for (int col = 0; col < columns; ++col) {
    const int left = kLabelLeft + kLabelWidth + col * kColumnWidth;
    if (col > 0) {
      auto* t = new tKXLabel32(this);
      t->Name = "PeerTitle" + std::to_string(col);
      t->SetBounds(left, kColumnTitleTop, kColumnWidth, kRowHeight - 2);
      t->SetColor(gfx::clNone);
      t->SetAlignment(ui::TAlignment::taCenter);
      t->SetCaption(Titles[size_t(col - 1)]);
      t->SetParent(this);
      columnTitles_.push_back(t);
    }
    std::vector<tIndicator32*> column;
    for (size_t row = 0; row < items_.size(); ++row) {
      auto* i = new tIndicator32(this);
      i->Name = "StatusIndicator" + std::to_string(col) + "_" + std::to_string(items_[row]);
      i->SetBounds(left + (kColumnWidth - kGlyphSize) / 2, kFirstRowTop + int(row) * kRowHeight + 2, kGlyphSize,
                   kGlyphSize);
      // All indicators use the one static strip and none of them owns it, hence the shared mark.
      // The cast only satisfies SetGlyphs, which takes a pointer to a non-const bitmap.
      i->SetGlyphs(const_cast<gfx::TBitmap32*>(&StatusGlyphs()));
      i->SetGlyphShared(true);
      i->SetNumGlyphs(4);
      // The item number travels in Tag, which is how StatusIndicatorTouch knows what was touched.
      i->Tag = items_[row];
      i->OnTouch = [this](ui::TObject* sender) { StatusIndicatorTouch(sender); };
      i->SetParent(this);
      column.push_back(i);
    }
    indicators_.push_back(column);
  }
  const int width = kLabelLeft + kLabelWidth + columns * kColumnWidth + kBottomMargin;
  const int height = kFirstRowTop + int(items_.size()) * kRowHeight + kBottomMargin;
  // Equal limits pin the width to the number of columns, so they have to move with every rebuild.
  // The height gets a lower limit only.
  MinWidth = MaxWidth = width;
  MinHeight = height;
  // The top left corner stays put while the size changes, so callers place the panel again
  // afterwards.
  SetBounds(Left(), Top(), width, height);
  // The title centred over the panel as it is now.
  TitleLabel1->SetBounds(1, 1, width - 2, kTitleHeight);
  TitleLabel2->SetBounds(2, 2, width - 2, kTitleHeight);
}

// On a 1024 by 768 screen the corner is at 1024, 766; on 800 by 600 it is at 800, 598. An owner
// that is not a control gives the fixed limits.
void TSystemStatusForm::PlaceAtBottomRight() {
  // Inside its screen, whatever the screen's size.
  const auto* parent = dynamic_cast<const ui::TControl*>(Owner());
  const int right = parent ? std::min(kScreenWidth, parent->Width()) : kScreenWidth;
  const int bottom = parent ? std::min(kScreenBottom, parent->Height() - 2) : kScreenBottom;
  SetBounds(right - Width(), bottom - Height(), Width(), Height());
}

void TSystemStatusForm::GetValues() {
  const tPeers peers = Peers();
  std::vector<std::string> titles;
  for (const auto& peer : peers) titles.push_back(WithoutBlanks(peer.first));
  // A peer that joins, leaves, is renamed or changes place in the list causes a rebuild, which
  // also takes the panel back to its corner. Otherwise the widgets are kept and only their values
  // change.
  if (titles != peerTitles_) {
    BuildColumns(titles);
    PlaceAtBottomRight();
  }
  for (size_t row = 0; row < items_.size(); ++row) {
    indicators_[0][row]->SetValue(StatusLevel(items_[row]));
    // Peer p belongs in column p + 1, and the second test keeps that index inside the columns
    // built.
    for (size_t p = 0; p < peers.size() && p + 1 < indicators_.size(); ++p) {
      uint8_t block[Count];
      // GroupedStatusLevel is given a plain array, so the peer's block is copied out of its
      // std::array first.
      std::copy(peers[p].second.begin(), peers[p].second.end(), block);
      indicators_[p + 1][row]->SetValue(GroupedStatusLevel(items_[row], block));
    }
  }
  Invalidate();
}

// A linear search by item number, since an item's row depends on which optional rows this console
// shows. The pointer holds only until the next BuildColumns.
tIndicator32* TSystemStatusForm::Indicator(int Item, int Column) const {
  if (Column < 0 || Column >= int(indicators_.size())) return nullptr;
  for (size_t row = 0; row < items_.size(); ++row)
    if (items_[row] == Item) return indicators_[size_t(Column)][row];
  return nullptr;
}

void TSystemStatusForm::StatusIndicatorTouch(ui::TObject* Sender) {
  const auto* i = dynamic_cast<const tIndicator32*>(Sender);
  if (!i) return;
  const int page = StatusItemPage(int(i->Tag));
  // A negative page means that the item has none to open, and the touch then does nothing. The
  // page goes in as the command's index, with 1 as the value.
  if (page >= 0 && CommandList) CommandList->Execute(kDiagnosticsCommand, 0, page, 1, true);
}

// The base class handles every state first. A touch then marks the panel as moving, so that
// PaintBackground adds the frame, and a release drops it.
void TSystemStatusForm::TouchForm(int touchState, int x, int y) {
  TTouchForm::TouchForm(touchState, x, y);
  if (touchState == ui::tsTouch) {
    TouchMoving = true;
    Invalidate();
  } else if (touchState == ui::tsRelease) {
    DropForm();
  }
}

void TSystemStatusForm::DropForm() {
  RestrictPosition();
  // The same numbering is read back by PanelParent. The second test matters when there is no
  // second screen: a null owner would otherwise match the null entry and store 1.
  IniParameter = Owner() == ScreenForms[1] && ScreenForms[1] ? 1 : 0;
  if (IniParameter != 0) BringToFront();
  Invalidate();
}

void TSystemStatusForm::PaintBackground() {
  TTouchForm::PaintBackground();
  if (!TouchMoving) return;
  Canvas.Brush.Color = kDragFrameColour;
  // Two nested outlines make the thick frame: on a 198 by 244 panel they are 0, 0, 198, 244 and 1,
  // 1, 197, 243.
  for (int inset = 0; inset < kDragFrameWidth; ++inset)
    Canvas.FrameRect({inset, inset, Width() - inset, Height() - inset});
}

// Repeating a request is harmless: showing an open panel or closing an absent one does nothing.
// Nothing opens before the main screen exists.
void ShowSystemStatusForm(bool Show) {
  if (!Show) {
    if (SystemStatusForm) SystemStatusForm->FormClose();
    return;
  }
  if (SystemStatusForm || !ScreenForms[0]) return;
  SystemStatusForm = new TSystemStatusForm(PanelParent());
  SystemStatusForm->SetVarPointer(&SystemStatusForm);
  // The levels are filled in before Show, so the panel does not first appear with unset
  // indicators.
  SystemStatusForm->GetValues();
  SystemStatusForm->Show();
}

void InstallSystemStatusPanel() {
  LinkConsoleHooks.SystemStatusChecked = [](bool Changed) {
    if (!SystemStatusForm) return;
    const size_t peers = NetworkLayerHooks.PeerStatusLevels ? NetworkLayerHooks.PeerStatusLevels().size() : 0;
    // The count is compared as well because a console can join without any level changing: two
    // peers against one peer column still lead to a refresh, and GetValues then adds the column.
    if (Changed || SystemStatusForm->PeerColumns() < int(peers)) SystemStatusForm->GetValues();
  };
  EnsureCommandList();
  CommandList->CreateItem(kOptionsCommand, kStatusIndicatorsOption, "Display status indicators", kOptionsMacroGroup,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool Forward) {
                            const bool on = OptionSwitchValue(IniSettings.StatusIndicators, Value.Int);
                            // Stored before RefreshOptionsPanel runs, so that the options panel
                            // finds the new state.
                            IniSettings.StatusIndicators = on;
                            ShowSystemStatusForm(on);
                            RefreshOptionsPanel();
                            if (Forward) ForwardOption(kStatusIndicatorsOption, 0, on ? 1 : 0);
                          },
                          0, 1);
  CommandList->CreateItem(kOptionsCommand, kStatusAlertsOption, "Display system alerts", kOptionsMacroGroup,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool Forward) {
                            const bool on = OptionSwitchValue(IniSettings.StatusAlerts, Value.Int);
                            // The saved setting and the running flag are set together, so a change
                            // takes effect without a restart.
                            IniSettings.StatusAlerts = StatusAlertsShown = on;
                            RefreshOptionsPanel();
                            if (Forward) ForwardOption(kStatusAlertsOption, 0, on ? 1 : 0);
                          },
                          0, 1);
}
