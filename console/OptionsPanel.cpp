/*
 * Builds the console's options panel as one form that holds the controls of every page at once and
 * shows a page by switching visibility. A press runs the option's handler, and GetValues then
 * copies the stored values back into the controls, so a key ends up showing what was stored and
 * not what was pressed. The constructor only lays out and wires the controls; FormCreate has to
 * follow it to enter the panel in the open-panels registry and show the first page.
 * ShowOptionsPanel opens, raises and closes the single instance, which the global OptionsForm
 * points to while it is open.
 */
#include "console/OptionsPanel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/DelayUnitOptions.h"
#include "console/OptionCommands.h"
#include "console/SessionLoad.h"
#include "console/SurfaceOptions.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/response/ResponseCurves.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KnobCaps.h"
#include "ui/kit/Rotary32.h"

TOptionsForm* OptionsForm = nullptr;

namespace {

// The form is centred on a 1024 x 768 screen: left (1024 - 780) / 2 = 122, top (768 - 440) / 2 =
// 164.
constexpr int kPanelWidth = 780, kPanelHeight = 440;
// Ten tabs at a pitch of 75 + 2 end at 4 + 9 * 77 + 75 = 772, just inside the 780 wide panel, so
// an eleventh page needs narrower tabs.
constexpr int kTabTop = 24, kTabHeight = 24, kTabWidth = 75;
// Rows start at 24 + 24 + 10 = 58. The two columns span 8 to 292 and 308 to 592.
constexpr int kRowTop = kTabTop + kTabHeight + 10, kRowHeight = 36, kRowWidth = 284;

// What fills one place of a page: an on/off option, one family of the
// fader detents, a heading over the keys below or beside it, or nothing.
enum class tItem : uint8_t { Switch, Detent, Heading, Gap };

// One place of a page; its position in the list decides where it stands, even indexes in the left
// column and odd ones in the right. Headings and gaps carry sub-ID 0, which is not used because
// the constructor leaves them before it wires a key.
struct tPageSwitch {
  uint16_t SubID;
  const char* Caption;
  tItem Kind = tItem::Switch;
};

struct tPage {
  const char* Caption;
  std::vector<tPageSwitch> Switches;
};

// The pages built so far, each a column pair of places filled row by row.
const std::vector<tPage>& Pages() {
  // The order here is the page index used by the tabs, by ShowPage and by the k...Page constants
  // below. On the Faders page the two gaps fill left places, so that the four detent keys at
  // indexes 3, 5, 7 and 9 stay in the right column under their heading at index 1.
  static const std::vector<tPage> pages = {
      {"Surface",
       {{15, "Large LCD names with dBs"},
        {19, "Large LCD names only"},
        {5, "Dim LCD Buttons"},
        {27, "Round dB readouts"},
        {18, "Bank Switch Assigns Screen"},
        {28, "Auto-Cancel 2nd Function"},
        {65, "Global 2nd Function"},
        {101, "Global Quick Select"},
        {11, "Auto expand EQ"},
        {12, "Auto expand Dynamics"}}},
      {"Faders",
       {{14, "Fader Assigns Channel"},
        {0, "Fader 0dB Detent", tItem::Heading},
        {0, "Fader Response During Snapshot Recall", tItem::Heading},
        {70, "Inputs", tItem::Detent},
        {64, "Fast"},
        {71, "Outputs", tItem::Detent},
        {0, nullptr, tItem::Gap},
        {72, "Graphic_EQ", tItem::Detent},
        {0, nullptr, tItem::Gap},
        {73, "CGs", tItem::Detent}}},
      {"Solo",
       {{24, "Solo assigns Channel"},
        {26, "Solo assigns Screen"},
        {21, "Solo assigns aux to faders"},
        {22, "Solo assigns aux to rotaries"},
        {23, "Aux to rotaries includes pans"},
        {20, "Solo displays inserts"},
        {105, "Solo displays outputs"},
        {130, "Solo displays all aux sends"},
        {25, "Solo reverts to Output"},
        {150, "Auto-Revert LCD Solo"},
        {100, "Dual AFL/PFL"},
        {46, "AutoPFL Mode"}}},
      // Laid out by CreateGangsPage: a row of controller keys per group type.
      {"Gangs", {}},
      // Laid out by CreateDelaysPage: a row of unit keys per channel family.
      {"Delays", {}},
      // Laid out by their own Create...Page.
      {"Disable", {}},
      {"Brightness", {}},
      {"Meters", {}},
      {"Console", {}},
      {"Status", {}},
  };
  return pages;
}

// Positions in Pages: a page inserted or moved there must be renumbered here, and the panel's
// start page, fActivePage = 8, is such a position too.
constexpr int kGangsPage = 3, kDelaysPage = 4, kDisablePage = 5, kBrightnessPage = 6, kMetersPage = 7,
              kConsolePage = 8, kStatusPage = 9;

struct tDelayRow {
  uint16_t SubID;
  const char* Caption;
  const char* Caption2;
  // The group types whose units the row shows, the first one present.
  std::initializer_list<uint8_t> Shown;
};

const tDelayRow kDelayRows[] = {{optInputDelayUnits, "Input channels", nullptr, {1, 12}},
                                {optOutputDelayUnits, "Output channels", nullptr, {5, 6, 7, 11, 16}},
                                {optFXDelayUnits, " fx", "channels", {14}}};
// The index is the unit value itself: it is handed to SetGroupDelayUnits and compared with a
// group's DelayUnits, so the order cannot be changed for looks.
const char* const kDelayUnitCaptions[] = {"seconds", "feet", "metres", "bpm", "frames"};

// The units a row shows: those of the first of its groups the console has.
int ShownDelayUnits(const tDelayRow& Row) {
  // The order in Shown is a preference: for the inputs, group type 12 is asked only when the
  // console has no type 1. With none of them present the result is -1, which equals no unit, and
  // the row shows no lit key.
  for (uint8_t type : Row.Shown)
    if (tGroup* g = tConsole::FindGroup(type)) return g->DelayUnits;
  return -1;
}

// Bit is the controller's bit in the gang scope of the row's group type, Column only its place on
// the screen; the two differ, as with the outputs' trim, bit 11 in column 1.
struct tGangKey {
  uint8_t Bit;
  const char* Caption;
  // Column of the key, so that one controller lines up across the rows
  // (the trims of the outputs stand under the inputs' gain and trim).
  uint8_t Column;
};

struct tGangRow {
  uint8_t GroupType;
  const char* Caption;
  std::vector<tGangKey> Keys;
};

// Columns 0 to 10. CreateGangsPage divides the width by this: (780 - 16 + 2) / 11 = 69 per column,
// which makes the keys 67 wide.
constexpr int kGangColumns = 11;

const std::vector<tGangRow>& GangRows() {
  static const std::vector<tGangRow> rows = {
      {1,
       "Input Channels",
       {{0, "mute", 0},
        {1, "gain,trim_& tube", 1},
        {2, "aux_sends", 2},
        {3, "to_groups", 3},
        {4, "eq", 4},
        {5, "dyn", 5},
        {7, "filters", 6},
        {8, "insert_on/off", 7},
        {9, "delay", 8},
        {12, "fader", 9},
        {13, "panner", 10}}},
      {5,
       "Aux Outputs",
       {{0, "mute", 0},
        {11, "trim_& tube", 1},
        {4, "eq", 4},
        {5, "dyn", 5},
        {8, "insert_on/off", 7},
        {9, "delay", 8},
        {12, "fader", 9}}},
      {6,
       "Group Outputs",
       {{0, "mute", 0},
        {11, "trim_& tube", 1},
        {2, "aux_sends", 2},
        {3, "to_groups", 3},
        {4, "eq", 4},
        {5, "dyn", 5},
        {8, "insert_on/off", 7},
        {9, "delay", 8},
        {12, "fader", 9}}},
      {16,
       "Matrix Outputs",
       {{0, "mute", 0},
        {11, "trim_& tube", 1},
        {4, "eq", 4},
        {5, "dyn", 5},
        {8, "insert_on/off", 7},
        {9, "delay", 8},
        {12, "fader", 9}}},
  };
  return rows;
}

// Makes a key that latches between 0 and 1 and has no handler yet. The caller sets OnChange and
// enters the key in one of the lists, without which ShowPage would not hide it with its page.
tKXButton32* OptionButton(ui::TWinControl* parent, const char* caption, gfx::TRect r) {
  auto* b = new tKXButton32(parent);
  b->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->InvertOuterBorder = true;
  b->DownNotify = false;
  b->SetParent(parent);
  return b;
}

}  // namespace

TOptionsForm::TOptionsForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "OptionsForm", (1024 - kPanelWidth) / 2, (768 - kPanelHeight) / 2, kPanelWidth,
                 kPanelHeight) {
  OptionsForm = this;
  SetTitle("Options");
  CloseButton->OnChange = [](ui::TObject*) {
    // Closing goes through command 600/0 with Forward set, so the command's handler also calls
    // ForwardOption; calling CloseOptionsPanel directly would skip that.
    if (CommandList) CommandList->Execute(kOptionsGroup, 0, 0, 0, true);
  };
  const std::vector<tPage>& pages = Pages();
  for (size_t p = 0; p < pages.size(); ++p) {
    const int left = 4 + int(p) * (kTabWidth + 2);
    tKXButton32* tab = OptionButton(this, pages[p].Caption, {left, kTabTop, left + kTabWidth, kTabTop + kTabHeight});
    tab->OnChange = [this, p](ui::TObject*) { ShowPage(int(p)); };
    PageButtons.push_back(tab);
    for (size_t i = 0; i < pages[p].Switches.size(); ++i) {
      const tPageSwitch& sw = pages[p].Switches[i];
      const int left2 = 8 + int(i % 2) * (kRowWidth + 16), top = kRowTop + int(i / 2) * kRowHeight;
      // A gap makes no control but has used up its index, which is what keeps the following places
      // in their columns.
      if (sw.Kind == tItem::Gap) continue;
      if (sw.Kind == tItem::Heading) {
        tKXLabel32* l = NewPanelCaption(this, "OptionHeading", sw.Caption, left2, top + 8, kRowWidth, gfx::clWhite, true);
        fHeadings.push_back({int(p), l});
        continue;
      }
      tKXButton32* b = OptionButton(this, sw.Caption, {left2, top, left2 + kRowWidth, top + kRowHeight - 6});
      const uint16_t sub = sw.SubID;
      const bool detent = sw.Kind == tItem::Detent;
      // The panel's own switch: the handler leaves the panel alone, so the
      // panel shows what the handler made of the press (a switch that
      // clears another, as the two large-names options do) itself.
      b->OnChange = [this, b, sub, detent](ui::TObject*) {
        // The latching key has already turned over when this runs, so its value is the state being
        // asked for.
        const int32_t v = b->Value() != 0 ? 1 : 0;
        if (detent)
          FaderDetentCommand(tOptionSender::Panel, sub, v, true);
        else
          ProcessOptionCommand(tOptionSender::Panel, sub, 0, v, true);
        GetValues();
      };
      fSwitches.push_back({int(p), sub, b, detent});
    }
  }
  // A redundant engine may have a fader pod on its first surface port.
  if (RedundantEngine) {
    // The first free row below the page's switches, rounded up for an odd count: ten switches take
    // five rows, so the pod key stands at 58 + 5 * 36 = 238.
    const int top = kRowTop + int((pages[0].Switches.size() + 1) / 2) * kRowHeight;
    AddSwitch(
        0, "FaderPodButton", "RE Fader Pod (requires restart)", 8, top, kRowWidth, [] { return SurfacePortEnabled(0); },
        [](int32_t v) { CommandList->Execute(kOptionsGroup, 107, 0, v, true); });
    AddCaption(0, "IniMark", "*", 8 + kRowWidth + 4, top + 6, 12, true);
  }
  CreateGangsPage(kGangsPage);
  CreateDelaysPage(kDelaysPage);
  CreateDisablePage(kDisablePage);
  CreateBrightnessPage(kBrightnessPage);
  CreateMetersPage(kMetersPage);
  CreateConsolePage(kConsolePage);
  CreateStatusPage(kStatusPage);
  // The footer is in none of the page lists, so ShowPage leaves it alone and it stays on view
  // whichever page is chosen.
  FooterLabel = new tKXLabel32(this);
  FooterLabel->SetBounds(8, kPanelHeight - 26, kPanelWidth - 16, 18);
  FooterLabel->SetCaption("Options marked * are not saved in session files, but remain set on the console");
  FooterLabel->SetParent(this);
}

// The confirmation box's event captures this panel, so the box is closed and its event cleared
// first. The global is reset only if it still points here, since CloseOptionsPanel clears it
// before the form closes.
TOptionsForm::~TOptionsForm() {
  CloseConfirmForm();
  if (OptionsForm == this) OptionsForm = nullptr;
}

// Lays out one row per entry of GangRows, each 52 high: a caption of 16, keys of 34 and a gap of
// 2. Columns a group type has no controller for stay empty.
void TOptionsForm::CreateGangsPage(int Page) {
  constexpr int kRowStep = 52, kCaptionHeight = 16, kKeyHeight = 34;
  constexpr int kKeyStep = (kPanelWidth - 16 + 2) / kGangColumns;
  fHeadings.push_back({Page, NewPanelCaption(this, "OptionHeading", "Choose which channel controllers are copied to all gang members",
                                             8, kRowTop, kPanelWidth - 16, gfx::clWhite, true)});
  const std::vector<tGangRow>& rows = GangRows();
  for (size_t r = 0; r < rows.size(); ++r) {
    const int top = kRowTop + 18 + int(r) * kRowStep;
    fHeadings.push_back({Page, NewPanelCaption(this, "GangRowCaption", rows[r].Caption, 8, top, kPanelWidth - 16,
                                               gfx::clWhite, false)});
    for (const tGangKey& k : rows[r].Keys) {
      const int left = 8 + k.Column * kKeyStep, keyTop = top + kCaptionHeight;
      tKXButton32* b = OptionButton(this, k.Caption, {left, keyTop, left + kKeyStep - 2, keyTop + kKeyHeight});
      // Group type in the upper part, bit in the low byte: the aux outputs' trim is 5 * 256 + 11 =
      // 1291. SetGangScopeButtons takes the same number apart again.
      const int32_t index = int32_t(rows[r].GroupType) * 256 + k.Bit;
      b->OnChange = [b, index](ui::TObject*) { GangScopeCommand(index, b->Value() != 0 ? 1 : 0, true); };
      fGangButtons.push_back({Page, index, b});
    }
  }
}

void TOptionsForm::CreateDelaysPage(int Page) {
  constexpr int kCaptionWidth = 136, kKeyWidth = 88, kRowStep = 44;
  int row = 0;
  for (const tDelayRow& r : kDelayRows) {
    const int top = kRowTop + 8 + row++ * kRowStep;
    if (r.Caption2) {
      tKXLabel32* l = NewPanelCaption(this, "DelayRowCaption", r.Caption, 8, top, 20, gfx::clWhite, true);
      fHeadings.push_back({Page, l});
      fHeadings.push_back({Page, NewPanelCaption(this, "DelayRowCaption", r.Caption2, 8 + 20, top, kCaptionWidth - 20,
                                                 gfx::clWhite, true)});
    } else {
      fHeadings.push_back({Page, NewPanelCaption(this, "DelayRowCaption", r.Caption, 8, top, kCaptionWidth,
                                                 gfx::clWhite, true)});
    }
    fHeadings.push_back({Page, NewPanelCaption(this, "DelayRowCaption", "delay units", 8, top + 16, kCaptionWidth,
                                               gfx::clWhite, false)});
    for (int u = 0; u < int(std::size(kDelayUnitCaptions)); ++u) {
      const int left = 8 + kCaptionWidth + u * (kKeyWidth + 2);
      tKXButton32* b = OptionButton(this, kDelayUnitCaptions[u], {left, top, left + kKeyWidth, top + kRowHeight - 6});
      fDelayButtons.push_back({Page, r.SubID, u, b});
    }
  }
  // The handlers hold an index and not a reference, because fDelayButtons grows while the rows are
  // built and growth can move its elements.
  for (size_t i = 0; i < fDelayButtons.size(); ++i)
    fDelayButtons[i].Button->OnChange = [this, i](ui::TObject*) { DelayUnitsButtonChange(fDelayButtons[i]); };
}

// One choice of units per row: the lit key lights again when pressed, an
// unlit one runs its command and the row follows the stored units.
void TOptionsForm::DelayUnitsButtonChange(const tDelayUnitButton& Key) {
  // The key has latched over before this runs, so 0 means that the lit key was pressed.
  if (Key.Button->Value() == 0) {
    Key.Button->SetValue(1);
    return;
  }
  SetGroupDelayUnits(Key.SubID, Key.Unit, true);
  // This puts out the key of the former unit. If the console has none of the row's groups, it puts
  // out the pressed key as well, since ShownDelayUnits then gives -1.
  GetValues();
}

void TOptionsForm::FormCreate() {
  // The adapter rows name an adapter from the start.
  if (IniSettings.SavedWavesEnabled || IniSettings.Network) GetNetworkList();
  // From here on a change made elsewhere can reach GetValues through the registry, so the controls
  // must all exist by now.
  fEntry.Open();
  TTouchForm::FormCreate();
  ShowPage(fActivePage);
}

void TOptionsForm::ShowPage(int Page) {
  if (Page < 0 || Page >= int(PageButtons.size())) return;
  // Set before the refresh below, because several refreshers compare fActivePage with their own
  // page to decide whether their row shows.
  fActivePage = Page;
  // A page button cannot be switched off: the page shown stays lit.
  for (size_t p = 0; p < PageButtons.size(); ++p) PageButtons[p]->SetValue(int(p) == Page ? 1 : 0);
  for (const tSwitchRow& r : fSwitches) r.Button->SetVisible(r.Page == Page);
  for (const tHeading& h : fHeadings) h.Label->SetVisible(h.Page == Page);
  for (const tGangButton& g : fGangButtons) g.Button->SetVisible(g.Page == Page);
  for (const tDelayUnitButton& d : fDelayButtons) d.Button->SetVisible(d.Page == Page);
  // This pass goes by page alone. The refreshers that GetValues runs afterwards may hide some of
  // these again, such as an adapter row whose option is off, so the refresh has to come second.
  for (const tPageControl& c : fPageControls) {
    // A drawn control hidden is disabled with it.
    if (auto* drawn = dynamic_cast<tIndicator32*>(c.Control))
      drawn->SetVisible(c.Page == Page);
    else
      c.Control->SetVisible(c.Page == Page);
  }
  // A question asked on one page is not answered on another.
  CloseConfirmForm();
  // The keys that are only enabled while others allow them say so again.
  GetValues();
  Invalidate();
}

// Brings every control into line with the stored values, reading the model afresh on each call.
// Option handlers may change more than the option pressed, so the whole panel is read and not just
// one key.
void TOptionsForm::GetValues() {
  for (const tSwitchRow& r : fSwitches) {
    const int32_t v = (r.Detent ? FaderDetentOn(r.SubID) : SwitchOptionOn(r.SubID)) ? 1 : 0;
    if (r.Button->Value() != v) r.Button->SetValue(v);
  }
  for (const tDelayUnitButton& d : fDelayButtons) {
    int shown = -1;
    for (const tDelayRow& r : kDelayRows)
      if (r.SubID == d.SubID) shown = ShownDelayUnits(r);
    const int32_t v = shown == d.Unit ? 1 : 0;
    if (d.Button->Value() != v) d.Button->SetValue(v);
  }
  SetGangScopeButtons();
  // Only the outermost call clears the flag. If a refresher led back into this method, the inner
  // call would otherwise clear it early and the knobs written after that would run their options.
  const bool outer = !fRefreshing;
  fRefreshing = true;
  for (const auto& refresh : fRefreshers) refresh();
  if (outer) fRefreshing = false;
}

// Shows the stored gang scopes on the Gangs page. For index 1291 the group type is 1291 >> 8 = 5
// and the bit 1291 & 0xFF = 11; a bit of 16 or more reads as off without shifting.
void TOptionsForm::SetGangScopeButtons() {
  for (const tGangButton& g : fGangButtons) {
    const int bit = g.Index & 0xFF;
    const int32_t v = bit < 16 && (ModuleGangScope(g.Index >> 8) >> bit) & 1u ? 1 : 0;
    if (g.Button->Value() != v) g.Button->SetValue(v);
  }
}

tKXButton32* TOptionsForm::DelayUnitButton(uint16_t SubID, int Unit) const {
  for (const tDelayUnitButton& d : fDelayButtons)
    if (d.SubID == SubID && d.Unit == Unit) return d.Button;
  return nullptr;
}

tKXButton32* TOptionsForm::GangButton(int32_t Index) const {
  for (const tGangButton& g : fGangButtons)
    if (g.Index == Index) return g.Button;
  return nullptr;
}

// Finds the keys made from Pages, the detent keys 70 to 73 included. Switches made by AddSwitch
// are not in this list and are found by name through Button.
tKXButton32* TOptionsForm::SwitchButton(uint16_t SubID) const {
  for (const tSwitchRow& r : fSwitches)
    if (r.SubID == SubID) return r.Button;
  return nullptr;
}

void CloseOptionsPanel() {
  if (OptionsForm) {
    TOptionsForm* p = OptionsForm;
    // Cleared before the form closes, so code that runs during closing already sees no panel and a
    // nested call does nothing.
    OptionsForm = nullptr;
    p->CloseConfirmForm();
    p->FormClose();
  }
}

void ShowOptionsPanel(int Value) {
  // A toggle is turned into 0 or 1 first, so the branches below deal with plain values; a value
  // above 2 falls through them and does nothing.
  if (Value < 0) Value = OptionsForm ? 0 : 1;
  if (Value == 0) {
    CloseOptionsPanel();
  } else if (Value == 1) {
    // An open panel is left where it is, not raised, and nothing opens before the first screen
    // form exists.
    if (OptionsForm || !ScreenForms[0]) return;
    OptionsForm = new TOptionsForm(ScreenForms[0]);
    OptionsForm->SetVarPointer(&OptionsForm);
    OptionsForm->FormCreate();
    OptionsForm->Show();
  } else if (Value == 2 && OptionsForm) {
    if (OptionsForm->IsOnTop())
      CloseOptionsPanel();
    else
      OptionsForm->BringToFront();
  }
}

void RegisterOptionsPanelCommand() {
  EnsureCommandList();
  CommandList->CreateItem(kOptionsGroup, 0, "Options panel", kOptionsGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Forward) {
                            ShowOptionsPanel(v.Int);
                            // The value goes on as it came in: a toggle is handed over as -1 and
                            // not as the open or closed state it led to here.
                            if (Forward) ForwardOption(0, Index, v.Int);
                          },
                          0, 1);
}
