/*
 * Builds and holds the meter bridge windows of surfaces 1 and 2, with a form for each layer, bank
 * row and strip. A cell's channel comes from the console layout and the channel banks; the layer's
 * style and the channel's group and width then pick the form class. The shown bank is built at
 * once and the rest strip by strip in idle time, so emptying the cells also resets the idle
 * cursors and AllBuilt. Queued strips wait in RedrawPending and are redrawn one per call. An
 * unfolded multi has its own set of cells, and RedrawMeterForms keeps the bank's forms hidden
 * while it is open. InstallMeterBridges puts these entry points into ScreenLayerHooks.
 */
#include "screens/strips/meters/BridgeUnit.h"

#include <algorithm>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleTypes.h"
#include "platform/sys/Messages.h"
#include "screens/strips/meters/BridgeForms.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

// Indexed by surface number, so slot 0 stays empty; a slot is null while its bridge does not
// exist.
std::array<TBridgeForm*, 3> BridgeForms{};
// Top edge of the first row in pixels. CreateMeterBridges replaces it from the settings before any
// form is placed.
int MeterBridgeTop = 15;

namespace {

// Set only when an idle pass over all layers finds no row left. While it is set the idle builder
// returns at once, so whatever empties cells for later building must clear it.
bool AllBuilt = false;
// Strips still to be shown after a bank switch, per surface (bit s for
// strip s).
std::array<uint16_t, 3> RedrawPending{};

// The LayerBridgeFlip value whose rows stand one below the other. Styles 0 and 2 give full-height
// forms; another value leaves the cells empty.
constexpr int kSmallStyle = 1;
constexpr uint8_t kViewVorne = 1u << 1;

bool BridgeBussOutput(int RawGroup) { return RawGroup == cgAuxOutputs || RawGroup == cgGroupOutputs; }

// Width used to pick a small form: a multi counts its members, any other channel its stereo mode,
// and null gives 0.
int MemberCount(const tChannel* c) {
  if (!c) return 0;
  if ((c->ID() >> 8) == cgMultis) return c->GetMultiCount();
  return c->StereoMode();
}

// Keyboard, mouse or posted messages wait: the idle work gives way.
bool BridgeInputWaiting() { return sys::MessagesWaiting() || ui::DisplayInputPending(); }

}  // namespace

TBridgeForm::TBridgeForm(ui::TComponent* Owner, int aSurface) : ui::TForm(Owner), nSurface(uint8_t(aSurface)) {
  Name = "MeterBridge" + std::to_string(aSurface);
  SetText(ConsoleName + " MeterBridge " + std::to_string(aSurface));
  SetColor(gfx::clBlack);
  BorderStyle = ui::TFormBorderStyle::bsNone;
  StripRebuilt = 1;
  RowRebuilt.fill(1);
  // The display above the surface's bay; the first bridge stands above the
  // master screen when the console has no surface hardware.
  gfx::TRect place = gfx::Bounds(aSurface == 1 ? -1024 : 1024, -768, kBridgeWidth, 768);
  // Only the left, top and height of the place are used below; the width stays kBridgeWidth,
  // whatever display is found.
  ui::FindVirtualMonitor("Bridge " + std::to_string(aSurface), place);
  if (aSurface == 1 && NoSurfaceHardware) ui::FindVirtualMonitor("Overview", place);
  SetBounds(place.Left, place.Top, kBridgeWidth, place.Height());
  // On a desktop the bridge shows beside the bays' windows, not above them
  // off the display.
  ui::AddSideScreenWindow(this);
  LightPanel = new ui::TPanel(this);
  LightPanel->Name = "LightPanel";
  LightPanel->SetColor(gfx::clBlack);
  LightPanel->SetBounds(0, Height() - kLightPanelHeight, kBridgeWidth, kLightPanelHeight);
  LightPanel->SetParent(this);
  LightPanel->OnMouseMove = [this](ui::TObject*, ui::TShiftState, int x, int y) { LightPanelMouseMove(x, y); };
}

// The cells are emptied while the arrays still exist, then the global slot is cleared, so that a
// bridge deleted by another route than FreeMeterBridges leaves no dangling pointer there.
TBridgeForm::~TBridgeForm() {
  ClearMeterForms();
  for (TBridgeForm*& b : BridgeForms)
    if (b == this) b = nullptr;
}

// A layer out of range reads as style 0, full height, instead of indexing past the layout.
int TBridgeForm::LayerStyle(int Layer) const {
  if (Layer < 0 || Layer >= kBridgeLayers) return 0;
  return ConsoleLayout.Section(nSurface).LayerBridgeFlip[size_t(Layer)];
}

// Strips are 85 apart with a wider gap after each fourth. With the top at 15, strip 5 in row 2 of
// a small layer lies at 4 * 85 + 2 = 342, 15 + 1 + 55 = 71; in a full layer it lies at 341, 15 for
// every row, because those rows share one place.
gfx::TRect TBridgeForm::CellBounds(int Layer, int Row, int Strip) const {
  const int s = Strip - 1;
  if (LayerStyle(Layer) == kSmallStyle)
    return gfx::Bounds(s * 85 + 2 * (s / 4), MeterBridgeTop + 1 + (Row - 1) * 55, kBridgeSmallWidth,
                       kBridgeSmallHeight);
  return gfx::Bounds(s * 85 + s / 4, MeterBridgeTop, kBridgeFullWidth, kBridgeFullHeight);
}

// Null means an empty strip: no banks yet, a row or strip outside the bank, a cleared bank, or an
// ID of 0 or one the console doesn't find. ViewOptions is zeroed first, so each early return
// leaves it defined. Layer isn't checked here and must be valid.
tChannel* TBridgeForm::CellChannel(int Layer, int Row, int Strip, uint8_t* ViewOptions) const {
  if (ViewOptions) *ViewOptions = 0;
  if (!ChannelBanks || Row < 1 || Row > kBridgeBankRows || Strip < 1 || Strip > kBridgeBankStrips) return nullptr;
  const tChannelBankRec* bank =
      ChannelBanks->Bank(ConsoleLayout.Section(nSurface).BankSlots[size_t(Layer)][size_t(Row - 1)]);
  if (!bank || bank->BankLocked == kBankCleared) return nullptr;
  if (ViewOptions) *ViewOptions = bank->ChannelViewOptions[size_t(Strip - 1)];
  const uint16_t id = bank->ChannelIDs[size_t(Strip - 1)];
  return id && TheConsole ? TheConsole->FindChannelID(id) : nullptr;
}

// The cell is emptied before the delete, so code run by the form's destructor finds no
// half-destroyed form in it. An empty cell is fine.
void TBridgeForm::CloseCell(TBridgeChannelForm*& Cell) {
  TBridgeChannelForm* f = Cell;
  Cell = nullptr;
  delete f;
}

// Counts the bank cells only; forms of the unfolded view are not included.
int TBridgeForm::FormCount() const {
  int n = 0;
  for (const auto& layer : MeterForms)
    for (const auto& row : layer)
      for (const TBridgeChannelForm* f : row) n += f != nullptr;
  return n;
}

// --- making forms -----------------------------------------------------------------------

TBridgeChannelForm* TBridgeForm::CreateBridgeFormFull(tChannel* Channel, int Layer, int Strip, int Row) {
  // Row 0 stands for the unfolded view, where an aux or group output counts as one channel
  // whatever its stereo mode.
  const int raw = Channel ? Channel->ID() >> 8 : 0;
  const bool unfolded = Row == 0 && BridgeBussOutput(raw);
  // This width picks the class: none gives the blank form, 6 or more the eleven-meter form, and 1
  // or 2 the dynamics form unless it is a control group or a multi. So a stereo input gets the
  // dynamics form, but a multi of two gets the five-meter form, as does a width of 5.
  const int c = raw == cgMultis ? Channel->GetMultiCount() : unfolded ? 1 : Channel ? Channel->StereoMode() : 0;
  TBridgeChannelForm* f = nullptr;
  if (!Channel)
    f = new TBridgeBlankForm(this);
  else if (c >= 6)
    f = new TBridgeFull5Form(this);
  else if (c < 3 && raw != cgControlGroups && raw != cgMultis)
    f = new TBridgeFullDynForm(this);
  else
    f = new TBridgeFull1Form(this);
  f->Unfolded = unfolded;
  uint8_t view = 0;
  // View options belong to a bank strip, so a form of the unfolded view, having no bank, keeps 0
  // and the standard processing view.
  if (Row > 0) CellChannel(Layer, Row, Strip, &view);
  if (auto* dyn = dynamic_cast<TBridgeFullDynForm*>(f)) dyn->SwitchProcessingView((view & kViewVorne) != 0);
  f->Screen = nSurface;
  f->nLayer = uint8_t(Layer);
  f->nRow = uint8_t(Row);
  f->nStrip = uint8_t(Strip);
  f->SetVisible(false);
  f->SetParent(this);
  f->CopyToFolded = c == 2 && !unfolded;
  const gfx::TRect r = CellBounds(0, 1, Strip);
  f->SetBounds(r.Left, r.Top, kBridgeFullWidth, kBridgeFullHeight);
  // The handler reads nStrip from the form, so the strip is set before this. It is in place before
  // SetChannel so that an over found while binding is reported.
  f->OnOverChange = [this](TBridgeChannelForm& form) { CheckOtherOvers(form.nStrip); };
  // Bound last, when the form already has its parent, bounds, cell numbers and over handler.
  f->SetChannel(Channel);
  return f;
}

// An empty strip gets a blank form here, so a full-style cell is filled even without a channel.
void TBridgeForm::CreateBridgeFull(int Layer, int Row, int Strip) {
  Cell(Layer, Row, Strip) = CreateBridgeFormFull(CellChannel(Layer, Row, Strip), Layer, Strip, Row);
}

// Unlike the full style, a strip without a channel leaves its cell null, and callers have to test
// for that. The small form has four meters, so a width of 5 already takes the eleven-meter one,
// while the full style waits until 6.
void TBridgeForm::CreateBridgeSmall(int Layer, int Row, int Strip) {
  tChannel* ch = CellChannel(Layer, Row, Strip);
  if (!ch) return;
  const int c = MemberCount(ch);
  TBridgeChannelForm* f = nullptr;
  if ((ch->ID() >> 8) == cgControlGroups)
    f = new TBridgeSmallCForm(this);
  else if (c > 4)
    f = new TBridgeSmall5Form(this);
  else
    f = new TBridgeSmallForm(this);
  f->Screen = nSurface;
  f->nLayer = uint8_t(Layer);
  f->nRow = uint8_t(Row);
  f->nStrip = uint8_t(Strip);
  f->SetVisible(false);
  const gfx::TRect r = CellBounds(Layer, Row, Strip);
  f->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  f->SetParent(this);
  f->OnOverChange = [this](TBridgeChannelForm& form) { CheckOtherOvers(form.nStrip); };
  f->SetChannel(ch);
  Cell(Layer, Row, Strip) = f;
}

// Replaces one cell's form; any pointer to the old form is dead afterwards. Numbers out of range
// are ignored.
void TBridgeForm::CreateMeterForm(int Layer, int Row, bool Show, int Strip) {
  if (Layer < 0 || Layer >= kBridgeLayers || Row < 1 || Row > kBridgeRows || Strip < 1 || Strip > kBridgeStrips)
    return;
  // A reference, not a copy: the Create calls below store the new form through Cell, and it is
  // seen here.
  TBridgeChannelForm*& cell = Cell(Layer, Row, Strip);
  CloseCell(cell);
  const int style = LayerStyle(Layer);
  if (style == kSmallStyle) {
    CreateBridgeSmall(Layer, Row, Strip);
    if (cell && Show) {
      cell->SetVisible(true);
      // Sets the row highlight and hides the form again if an unfolded view is open. It may in
      // turn build the selected row's missing form, but with Show false, so the two methods don't
      // call each other endlessly.
      RedrawMeterForms(Strip);
    }
  } else if (style == 0 || style == 2) {
    CreateBridgeFull(Layer, Row, Strip);
    if (cell && Show) cell->SetVisible(true);
  }
  // The address stays valid because the cell is an element of the bridge's own array, not a local.
  if (cell) cell->VarPointer = &cell;
  // A form made while its channel is over told of it before it held its
  // cell: the strip's report is made again now that it does.
  if (cell && cell->OverActive) CheckOtherOvers(Strip);
}

// Rows count from 1. A stored 0 or a row past the bank rows gives 1, so the result can index the
// cells directly.
int TBridgeForm::SelectedRow(int Layer) const {
  if (Layer < 0 || Layer >= kBridgeLayers) return 1;
  // A layer with no row chosen yet shows its first, as the surface does.
  const int row = ConsoleLayout.Section(nSurface).CurrentRows[size_t(Layer)];
  return row >= 1 && row <= kBridgeBankRows ? row : 1;
}

// True for the one bank that the surface has selected on its current layer.
bool TBridgeForm::IsCurrentButton(int Layer, int Row) const {
  const tBankLayoutRec& l = ConsoleLayout.Section(nSurface);
  return Layer == l.CurrentLayer && Layer >= 0 && Layer < kBridgeLayers && Row == SelectedRow(Layer);
}

// Rebuilds the current layer after closing the unfolded view. Only the selected row is made at
// once; its other rows are left to the idle builder. Other layers keep their forms, and the idle
// pass fills just their empty cells.
void TBridgeForm::RebuildMeterForms() {
  ClearUnfolded();
  const tBankLayoutRec& l = ConsoleLayout.Section(nSurface);
  const int layer = std::min<int>(l.CurrentLayer, kBridgeLayers - 1);
  for (int row = 1; row <= kBridgeBankRows; ++row)
    for (int s = 1; s <= kBridgeBankStrips; ++s) CloseCell(Cell(layer, row, s));
  const int selected = SelectedRow(layer);
  for (int s = 1; s <= kBridgeBankStrips; ++s) {
    CreateMeterForm(layer, selected, true, s);
    CheckOtherOvers(s);
  }
  StripRebuilt = 1;
  RowRebuilt.fill(1);
  // Row 1 needs no second pass if it was the one just built. With row 3 selected the cursor starts
  // at 1, and the idle builder steps over the filled cells of row 3.
  RowRebuilt[size_t(layer)] = selected == 1 ? 2 : 1;
  AllBuilt = false;
}

void TBridgeForm::RebuildMeterBank(int Layer, int Row) {
  if (Layer < 0 || Layer >= kBridgeLayers || Row < 1 || Row > kBridgeBankRows) return;
  for (int s = 1; s <= kBridgeBankStrips; ++s) {
    CreateMeterForm(Layer, Row, IsCurrentButton(Layer, Row), s);
    // CreateMeterForm reports only when the new form is over, so this call is what removes the
    // report of an old form that was.
    CheckOtherOvers(s);
  }
}

void TBridgeForm::RebuildMeterForm(TBridgeChannelForm* Form) {
  if (!Form) return;
  // Copied first, because both paths below delete Form.
  const int layer = Form->nLayer, row = Form->nRow, strip = Form->nStrip;
  if (row == 0) {
    // A form of the unfolded view: the view's channel is unfolded again,
    // so that its members show their new widths.
    for (int s = 1; s <= kBridgeStrips; ++s)
      if (UnfoldMeterForms[size_t(s)] == Form) {
        tChannel* member = dynamic_cast<tChannel*>(Form->Channel);
        tChannel* main = member ? member->GetMainChannel() : nullptr;
        // The main channel is looked up by ID when the member has no direct link to it. If that
        // fails too, the member itself is passed on, and with no more than one member of its own
        // it just closes the view.
        if (!main && member && member->DataRec.MultiChannelID && TheConsole)
          main = TheConsole->FindChannelID(member->DataRec.MultiChannelID);
        UnfoldChannels(main ? main : member);
        return;
      }
    return;
  }
  // Nothing is shown beneath an unfolded view. Otherwise a small layer shows all its rows and a
  // full one only the selected row.
  bool show = !UnfoldOpen();
  if (show) show = LayerStyle(layer) == kSmallStyle ? layer == ConsoleLayout.Section(nSurface).CurrentLayer
                                                    : IsCurrentButton(layer, row);
  CreateMeterForm(layer, row, show, strip);
}

// Brings one strip in line with the current layer, the selected row and the unfolded view: builds
// what is missing, then sets visibility in every layer and row.
void TBridgeForm::RedrawMeterForms(int Strip) {
  if (Strip < 1 || Strip > kBridgeBankStrips) return;
  const tBankLayoutRec& l = ConsoleLayout.Section(nSurface);
  const int current = l.CurrentLayer;
  const bool small = LayerStyle(current) == kSmallStyle;
  // With a current layer beyond the bridge's layers this is 0: nothing is built, and the loop
  // below hides all the strip's forms.
  const int selected = current < kBridgeLayers ? SelectedRow(current) : 0;
  // The shown bank's form may not have been built yet: it is made now, or
  // the strip would go on showing the bank before.
  if (!UnfoldOpen() && current < kBridgeLayers && selected >= 1 && selected <= kBridgeBankRows &&
      !Cell(current, selected, Strip) && (!small || CellChannel(current, selected, Strip)))
    CreateMeterForm(current, selected, false, Strip);
  for (int layer = 0; layer < kBridgeLayers; ++layer)
    for (int row = 1; row <= kBridgeBankRows; ++row) {
      TBridgeChannelForm* f = Cell(layer, row, Strip);
      if (!f) continue;
      if (layer != current) {
        f->SetVisible(false);
      } else if (small) {
        f->SetVisible(!UnfoldOpen());
        f->SwitchAssignHighlight(row == selected);
      } else {
        // The rows of a full-style layer share one place: only the
        // selected row's form is shown there.
        f->SetVisible(row == selected && !UnfoldOpen());
      }
    }
  // The shown form may have changed, and with it both the label to write on and the forms that
  // count as hidden.
  CheckOtherOvers(Strip);
}

// Binds forms to the channel they already have, so that their meters are set up afresh. Outputs
// selects the output groups, otherwise the inputs, talkback and multis; a group in neither set is
// left alone. Hidden forms are included, as they are shown later without being bound again.
void TBridgeForm::ReprogramMeters(bool Outputs) {
  auto redo = [Outputs](TBridgeChannelForm* f) {
    if (!f || !f->Channel) return;
    const int g = f->Channel->ChannelID() >> 8;
    const bool output = g == cgAuxOutputs || g == cgGroupOutputs || g == cgBussLegs || g == cgMatrixOutputs;
    const bool input = (g >= 1 && g <= 4) || g == cgTalkbackInput || g == cgMultis;
    if (Outputs ? output : input) f->SetChannel(f->Channel);
  };
  for (auto& layer : MeterForms)
    for (auto& row : layer)
      for (TBridgeChannelForm* f : row) redo(f);
  for (TBridgeChannelForm* f : UnfoldMeterForms) redo(f);
}

void TBridgeForm::SetMeterStandard(int Standard) {
  for (auto& layer : MeterForms)
    for (auto& row : layer)
      for (TBridgeChannelForm* f : row)
        if (f) f->SetMeterStandard(Standard);
  for (TBridgeChannelForm* f : UnfoldMeterForms)
    if (f) f->SetMeterStandard(Standard);
}

// Empties the bank cells and the unfolded view without building anything. The cursors go back to
// the start with them, or the idle builder would take the emptied rows for finished.
void TBridgeForm::ClearMeterForms() {
  for (auto& layer : MeterForms)
    for (auto& row : layer)
      for (TBridgeChannelForm*& f : row) CloseCell(f);
  for (TBridgeChannelForm*& f : UnfoldMeterForms) CloseCell(f);
  StripRebuilt = 1;
  RowRebuilt.fill(1);
  AllBuilt = false;
}

// Tells the operator of an over on a form that isn't the selected one. The text goes on the
// unfolded view's form if the strip has one, otherwise on the selected row's form.
void TBridgeForm::CheckOtherOvers(int Strip) {
  if (Strip < 1 || Strip > kBridgeStrips) return;
  const tBankLayoutRec& l = ConsoleLayout.Section(nSurface);
  tKXLabel32* label = nullptr;
  if (TBridgeChannelForm* u = UnfoldMeterForms[size_t(Strip)]) label = u->OtherOverLabel;
  TBridgeChannelForm* visible = nullptr;
  if (l.CurrentLayer < kBridgeLayers) visible = Cell(l.CurrentLayer, SelectedRow(l.CurrentLayer), Strip);
  if (!label && visible) label = visible->OtherOverLabel;
  bool found = false;
  int overLayer = 0, overRow = 0;
  // Every layer, the spill layer too.
  for (int layer = 0; layer < kBridgeLayers && !found; ++layer)
    for (int row = 1; row <= kBridgeRows && !found; ++row) {
      TBridgeChannelForm* f = Cell(layer, row, Strip);
      // The selected form is left out, since the label speaks of the others. The search stops at
      // the first hit, so the lowest layer, then the lowest row, is named.
      if (!f || f == visible || !f->OverActive) continue;
      found = true;
      overLayer = layer;
      overRow = row;
    }
  if (!label) return;
  // Layers count from 0 but are shown from 1: layer 1, row 3 reads "OVER L 2 B 3". With no over
  // the caption is emptied, which wipes the previous report.
  label->SetCaption(found ? "OVER L " + std::to_string(overLayer + 1) + " B " + std::to_string(overRow) : "");
  label->SetVisible(true);
  label->Invalidate();
}

// The first twelve cells are enough to test, because an open view fills them all, with blanks
// where there is no member.
bool TBridgeForm::UnfoldOpen() const {
  for (int s = 1; s <= kBridgeBankStrips; ++s)
    if (UnfoldMeterForms[size_t(s)]) return true;
  return false;
}

// Spreads a multi's members over the strips, with blank forms around them. A null channel or one
// with no more than one member only closes the view and leaves the bank showing.
void TBridgeForm::UnfoldChannels(tChannel* Channel) {
  ClearUnfolded();
  for (int s = kBridgeBankStrips + 1; s <= kBridgeStrips; ++s) CloseCell(UnfoldMeterForms[size_t(s)]);
  const int n = Channel ? Channel->GetMultiCount() : 0;
  if (n <= 1) return;
  // Blanks to the left: 2 members stand on strips 6 and 7, 6 members on 5 to 10, 8 members on 5 to
  // 12. With 12 members only strip 1 is blank, and the last member goes to strip 13, which is made
  // but not shown.
  const int blanks = n <= 3 ? 5 : n <= 8 ? 4 : 1;
  auto place = [this](int Strip, TBridgeChannelForm* f) {
    f->VarPointer = &UnfoldMeterForms[size_t(Strip)];
    UnfoldMeterForms[size_t(Strip)] = f;
  };
  for (int s = 1; s <= blanks; ++s) place(s, CreateBridgeFormFull(nullptr, 0, s, 0));
  // Members that would go past the last cell get no form.
  for (int k = 0; k < n && blanks + k + 1 <= kBridgeStrips; ++k)
    place(blanks + k + 1, CreateBridgeFormFull(Channel->GetMultiMember(k), 0, blanks + k + 1, 0));
  for (int s = blanks + n + 1; s <= kBridgeBankStrips; ++s) place(s, CreateBridgeFormFull(nullptr, 0, s, 0));
  // The bank's forms give way to the view.
  for (auto& layer : MeterForms)
    for (auto& row : layer)
      for (TBridgeChannelForm* f : row)
        if (f) f->SetVisible(false);
  for (int s = 1; s <= kBridgeBankStrips; ++s) {
    // No null test is needed: blanks and members together have filled strips 1 to 12.
    UnfoldMeterForms[size_t(s)]->SetVisible(true);
  }
}

void TBridgeForm::ClearUnfolded() {
  // All fourteen cells: the hidden forms beyond strip 12 of a wide multi go
  // with the view.
  const bool wasOpen = UnfoldOpen();
  for (int s = 1; s <= kBridgeStrips; ++s) CloseCell(UnfoldMeterForms[size_t(s)]);
  // Done only after the last cell is closed, because RedrawMeterForms keeps the bank's forms
  // hidden for as long as UnfoldOpen finds one. Without an open view nothing was hidden, so
  // nothing is redrawn.
  if (wasOpen)
    for (int s = 1; s <= kBridgeBankStrips; ++s) RedrawMeterForms(s);
}

void TBridgeForm::LightPanelMouseMove(int X, int Y) {
  // The position passed on lies just past the panel's far edge. On a panel 20 high, Y = 5 gives
  // 20, below it, and Y = 15 gives -1, above it.
  const int y = Y < LightPanel->Height() / 2 ? LightPanel->Height() : -1;
  (void)X;
  ui::TPoint p = LightPanel->FormOrigin();
  ui::WindowSystemMouseMove(this, p.X + X, p.Y + y);
}

// --- idle building ----------------------------------------------------------------------

bool BridgeMeterFormsAllBuilt() { return AllBuilt; }

// Fills empty cells until input waits or no row is left, and returns whether it did any step. The
// cursors live in the bridge, so the next call goes on where this one stopped. With
// CurrentLayersOnly just the layer now shown on each surface is built.
bool BuildBridgeMeterFormsWhenIdle(bool CurrentLayersOnly) {
  if (!BridgeForms[1] || AllBuilt) return false;
  bool stepped = false;
  int surface = 1, layer = 0;
  for (;;) {
    // The (surface, layer) with rows still to build.
    TBridgeForm* b = nullptr;
    if (CurrentLayersOnly) {
      for (surface = 1; surface <= 2; ++surface) {
        TBridgeForm* cand = BridgeForms[size_t(surface)];
        if (!cand) continue;
        const int current = ConsoleLayout.Section(surface).CurrentLayer;
        // A row cursor past the last bank row means that this layer is done.
        if (current < kBridgeLayers && cand->RowRebuilt[size_t(current)] <= kBridgeBankRows) {
          b = cand;
          layer = current;
          break;
        }
      }
    } else {
      // Surfaces before layers.
      for (int l = 0; l < kBridgeLayers && !b; ++l)
        for (int s = 1; s <= 2 && !b; ++s)
          if (TBridgeForm* cand = BridgeForms[size_t(s)]; cand && cand->RowRebuilt[size_t(l)] <= kBridgeBankRows) {
            b = cand;
            surface = s;
            layer = l;
          }
    }
    if (!b) {
      // Only a pass over all layers proves that everything is built; the current layers being done
      // says nothing of the others.
      if (!CurrentLayersOnly) AllBuilt = true;
      return stepped;
    }
    stepped = true;
    const int row = b->RowRebuilt[size_t(layer)];
    // A cell filled meanwhile, by a redraw for example, is kept and just stepped over.
    if (!b->Cell(layer, row, b->StripRebuilt)) {
      // Only small rows are shown as they are made. Full-style rows share one place, so showing
      // each would cover the selected one.
      const bool show = layer == ConsoleLayout.Section(surface).CurrentLayer && b->LayerStyle(layer) == kSmallStyle &&
                        !b->UnfoldOpen();
      b->CreateMeterForm(layer, row, show, b->StripRebuilt);
    }
    if (++b->StripRebuilt > kBridgeBankStrips) {
      b->StripRebuilt = 1;
      ++b->RowRebuilt[size_t(layer)];
    }
    // Asked after the step, not before, so every call with work left gets at least one strip
    // further even under constant input.
    if (BridgeInputWaiting()) return stepped;
  }
}

// Marks strips 1 to 12, that is bits 1 to 12, or 0x1FFE. Queuing again before the strips are drawn
// simply marks them all anew.
void QueueBridgeRedraw(int Surface) {
  if (Surface < 1 || Surface > 2 || !BridgeForms[size_t(Surface)]) return;
  RedrawPending[size_t(Surface)] = uint16_t(((1u << kBridgeBankStrips) - 1) << 1);
}

// Redraws the lowest waiting strip and returns true, or false when none waits. Surface 1 is
// emptied before surface 2 gets its turn.
bool RedrawOneMeterForm() {
  for (int surface = 1; surface <= 2; ++surface) {
    uint16_t& pending = RedrawPending[size_t(surface)];
    TBridgeForm* b = BridgeForms[size_t(surface)];
    if (!pending) continue;
    if (!b) {
      // The bridge has gone, so its marks are dropped instead of waiting for the next one.
      pending = 0;
      continue;
    }
    for (int s = 1; s <= kBridgeBankStrips; ++s)
      if (pending & (1u << s)) {
        // Cleared before the redraw, so a mark set again during it is kept.
        pending = uint16_t(pending & ~(1u << s));
        b->RedrawMeterForms(s);
        return true;
      }
  }
  return false;
}

// --- the program's bridges --------------------------------------------------------------

void CreateMeterBridges(ui::TComponent* Owner) {
  // Read before the bridges are made, as CellBounds uses it for each form. Bridges that already
  // exist are kept, so a second call adds only missing ones.
  MeterBridgeTop = IniSettings.MeterBridgeTop;
  for (int s = 1; s <= 2; ++s)
    if (!BridgeForms[size_t(s)]) {
      BridgeForms[size_t(s)] = new TBridgeForm(Owner, s);
      BridgeForms[size_t(s)]->Show();
    }
}

void FreeMeterBridges() {
  for (int s = 1; s <= 2; ++s) {
    TBridgeForm* b = BridgeForms[size_t(s)];
    // Emptied before the delete, so nothing run by the destructor can reach the dying bridge
    // through the array.
    BridgeForms[size_t(s)] = nullptr;
    delete b;
  }
  RedrawPending.fill(0);
  AllBuilt = false;
}

// Only fills in the hooks; no window appears until CreateMeterBridges is called through its own.
void InstallMeterBridges() {
  ScreenLayerHooks.BuildBridgeMeterFormsWhenIdle = [](bool currentLayers) {
    return BuildBridgeMeterFormsWhenIdle(currentLayers);
  };
  ScreenLayerHooks.RedrawOneMeterForm = [] { return RedrawOneMeterForm(); };
  // The bridges are windows of their own on their displays, not boxes over
  // the master screen: no form owns them.
  ScreenLayerHooks.CreateMeterBridges = [] { CreateMeterBridges(nullptr); };
  ScreenLayerHooks.FreeMeterBridges = [] { FreeMeterBridges(); };
  ScreenLayerHooks.RebuildMeterBridges = [] {
    for (TBridgeForm* b : BridgeForms)
      if (b) b->RebuildMeterForms();
  };
  ScreenLayerHooks.SetBridgeMeterStandards = [](int Standard) {
    for (TBridgeForm* b : BridgeForms)
      if (b) b->SetMeterStandard(Standard);
    // Outside the class this name means the floating meters' global array, not a bridge's cells.
    // They aren't handed the standard but rebuild their meters.
    for (TMeterForm* m : MeterForms)
      if (m) m->RebuildMeters();
  };
  ScreenLayerHooks.ReprogramMeters = [](bool Outputs) {
    for (TBridgeForm* b : BridgeForms)
      if (b) b->ReprogramMeters(Outputs);
    // Floating meters are rebuilt for inputs and outputs alike; the Outputs choice applies to the
    // bridges only.
    for (TMeterForm* m : MeterForms)
      if (m) m->RebuildMeters();
  };
  ScreenLayerHooks.ClearMeterForms = [] {
    for (TBridgeForm* b : BridgeForms)
      if (b) b->ClearMeterForms();
    // Waiting redraws go too, because RedrawMeterForms builds a missing form of the shown bank and
    // would start refilling the cells just emptied.
    RedrawPending.fill(0);
  };
}
