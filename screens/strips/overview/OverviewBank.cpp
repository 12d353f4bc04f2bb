/*
 * Makes, fills, places and closes the windows that show one fader bank each as a row of twelve
 * tiles. UpdateBankOverviewForm compares a bank's overview mode with the window it has and drops,
 * keeps or makes one; a new window is filled by SetBank, which binds the tiles, looks for a free
 * grid cell if the bank has no place yet, and then shows the window. Bank and window point at each
 * other through BankOverviewForm and BankRec, so closing has to undo both ends. The place is
 * stored in the bank record and so outlives the window. InstallOverviewBanks connects these
 * functions to the hooks through which the model and the screen layer call them.
 */
#include "screens/strips/overview/OverviewBank.h"

#include <vector>

#include "console/MainFormHooks.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ModelHooks.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "screens/strips/overview/FormSelect.h"
#include "screens/strips/overview/OverviewChannel.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"

namespace {

constexpr gfx::TColor kWindowGrey = 0x606060;
constexpr int kDefaultBankColour = 20;
constexpr int kBevelTop = 18;

bool LargeMode(int Mode) { return Mode == 3 || Mode == 4; }
// Mode 0, no window, is even too and would pass for the master screen, so callers sort it out
// themselves.
bool OnOverviewScreen(int Mode) { return Mode % 2 == 1; }

// The screen a bank's window stands on: the overview screen for the odd
// modes (the master screen while there is none), the master screen else.
ui::TCustomForm* ScreenOfMode(int Mode) {
  if (OnOverviewScreen(Mode) && OverviewForm) return OverviewForm;
  return ScreenForms[0];
}

}  // namespace

// DoubleSize is fixed for the life of the window, and Owner is what UpdateBankOverviewForm later
// compares to notice a change of screen; a change of either therefore needs a new window.
TOverviewBankForm::TOverviewBankForm(ui::TComponent* Owner, bool isDoubleSize)
    : TTouchForm(Owner, "OverviewBankForm", 0, 0, isDoubleSize ? kLargeWidth : kCellWidth,
                 isDoubleSize ? kLargeHeight : kCellHeight),
      DoubleSize(isDoubleSize) {
  SetColor(kWindowGrey);
  MinWidth = 0;
  MinHeight = 0;
  for (tKXLabel32* l : {TitleLabel1, TitleLabel2})
    l->SetBounds(l->Left(), l->Top(), Width() - 4, 15);
  CloseButton->SetVisible(false);
  CloseButton->SetEnabled(false);
  CloseButton->OnChange = nullptr;
  for (tKXButton32* h : {ResizeButton, ResizeLeftButton})
    if (h) h->SetTop(228);
  const int tileWidth = DoubleSize ? TOverviewX2ChannelForm::kWidth : TOverviewChannelForm::kWidth;
  const int tileHeight = DoubleSize ? TOverviewX2ChannelForm::kHeight : TOverviewChannelForm::kHeight;
  BankBevel = new tKXBevel32(this);
  BankBevel->Name = "BankBevel";
  BankBevel->ControlType = ctBevel;
  // One pixel higher than the tiles, which RebuildChannels starts one pixel below the bevel's top,
  // so a black line stays visible above them.
  BankBevel->SetBounds(1, kBevelTop, 12 * tileWidth, tileHeight + 1);
  BankBevel->SetColor(gfx::clBlack);
  BankBevel->SetParent(this);
  FormCreate();
  // Hidden until SetBank has given it tiles and a place.
  SetVisible(false);
}

TOverviewBankForm::~TOverviewBankForm() {
  // A bank that still names this window forgets it.
  if (ChannelBanks)
    for (int i = 0; i < ChannelBanks->Count(); ++i)
      if (tChannelBankRec* b = ChannelBanks->Bank(i); b && b->BankOverviewForm == this) b->BankOverviewForm = nullptr;
}

void TOverviewBankForm::SetBank(int anIndex) {
  // 1.
  BankRec = ChannelBanks ? ChannelBanks->Bank(anIndex) : nullptr;
  // 2.
  if (!BankRec) {
    CloseWindow();
    return;
  }
  // 3.
  RebuildChannels();
  const uint32_t colour = BankRec->LCDColour;
  if (colour != 0 && colour != uint32_t(LCDColours[kDefaultBankColour]))
    TitleLabel2->Font.Color = gfx::WinColor(gfx::TColor32(colour));
  SetTitle(BankRec->Name);
  // A vertical place of -1 marks a bank without a place; the horizontal value is not looked at.
  if (BankRec->OverviewPosition[1] == -1) SetBankPosition();
  SetBounds(BankRec->OverviewPosition[0], BankRec->OverviewPosition[1], Width(), Height());
  SetParentRect();
  RestrictPosition();
  // RestrictPosition may have shifted the window, so the bank takes over where it really stands
  // rather than the place asked for.
  BankRec->OverviewPosition = {Left(), Top()};
  Show();
}

// Tiles are made on the first call and reused afterwards, so a refresh merely binds them again. A
// channel ID of 0, or one the console does not know, gives a null channel and an empty tile.
void TOverviewBankForm::RebuildChannels() {
  if (!BankRec) return;
  for (size_t i = 0; i < ChannelForms.size(); ++i) {
    const uint16_t id = BankRec->ChannelIDs[i];
    tConsoleList* channel = id && TheConsole ? TheConsole->FindChannelID(id) : nullptr;
    TOverviewChannelForm*& tile = ChannelForms[i];
    if (!tile) tile = DoubleSize ? new TOverviewX2ChannelForm(this) : new TOverviewChannelForm(this);
    tile->SetChannel(channel);
    const int w = tile->BackgroundBevel->Width();
    tile->SetBounds(int(i) * w + 1, BankBevel->Top() + 1, w, tile->Height());
    tile->SetParent(this);
    tile->Show();
  }
}

void TOverviewBankForm::SetBankPosition() {
  if (!BankRec) return;
  SetParentRect();
  const gfx::TRect p = ParentRect.IsEmpty() ? gfx::TRect{0, 0, 1024, 768} : ParentRect;
  // 1.
  const int columns = std::max(0, p.Right / kCellWidth);
  // Rounded up, so a row that is partly below the screen's edge still counts. On 1024 by 768 there
  // are 1024 / 170 = 6 columns and, for a window 250 high, (768 + 249) / 250 = 4 rows.
  const int rows = std::max(0, (p.Bottom + Height() - 1) / kCellHeight);
  std::vector<std::vector<bool>> taken(size_t(columns + 1), std::vector<bool>(size_t(rows + 1), false));
  // Cells outside the grid are ignored, so a large window at the edge can mark its neighbours
  // without a check.
  auto mark = [&](int c, int r) {
    if (c >= 0 && c <= columns && r >= 0 && r <= rows) taken[size_t(c)][size_t(r)] = true;
  };
  // 2. The extra column and row, and the cells under floating meters.
  for (int r = 0; r <= rows; ++r) mark(columns, r);
  // With the extra column and row taken, the two-by-two test of a large window fails at the edge:
  // with 6 columns it can start in column 4 at the furthest.
  for (int c = 0; c <= columns; ++c) mark(c, rows);
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      const gfx::TRect cell = gfx::Bounds(c * kCellWidth + 1, r * kCellHeight + 2, kCellWidth, kCellHeight);
      for (const TMeterForm* m : MeterForms)
        if (m->Parent() == Parent() && m->Left() < cell.Right && cell.Left < m->Left() + m->Width() &&
            m->Top() < cell.Bottom && cell.Top < m->Top() + m->Height())
          mark(c, r);
    }
  // 3. The windows of the banks on the same kind of screen.
  const bool overview = OnOverviewScreen(BankRec->OverviewVisible);
  for (int i = 0; ChannelBanks && i < ChannelBanks->Count(); ++i) {
    const tChannelBankRec* b = ChannelBanks->Bank(i);
    // The bank being placed skips itself here, since its own vertical place is still negative.
    if (!b || b->OverviewVisible == 0 || OnOverviewScreen(b->OverviewVisible) != overview || b->OverviewPosition[1] < 0)
      continue;
    // Rounds a dragged window to the nearest cell: a left of 84 gives (84 + 85) / 170 = 0, a left
    // of 85 gives column 1.
    const int c = (b->OverviewPosition[0] + kCellWidth / 2) / kCellWidth;
    const int r = (b->OverviewPosition[1] + kCellHeight / 2) / kCellHeight;
    const bool large = LargeMode(b->OverviewVisible);
    mark(c, r);
    if (large) {
      mark(c + 1, r);
      mark(c, r + 1);
      mark(c + 1, r + 1);
    }
    if (b->OverviewPosition[1] + Height() >= p.Bottom) {
      mark(c, rows);
      if (large) mark(c + 1, rows);
    }
  }
  // 4.
  auto isFree = [&](int c, int r) {
    return c >= 0 && c <= columns && r >= 0 && r <= rows && !taken[size_t(c)][size_t(r)];
  };
  // Row by row from the top, left to right within a row; the first fit wins.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      if (!isFree(c, r)) continue;
      if (DoubleSize && !(isFree(c + 1, r) && isFree(c, r + 1) && isFree(c + 1, r + 1))) continue;
      // 5.
      BankRec->OverviewPosition = {c * kCellWidth, r * kCellHeight};
      return;
    }
  // With no cell free, the window goes to the bottom left corner, over whatever stands there.
  BankRec->OverviewPosition = {0, p.Bottom - Height()};
}

void TOverviewBankForm::TouchForm(int touchState, int x, int y) {
  TTouchForm::TouchForm(touchState, x, y);
  if (touchState == ui::tsMove && BankRec && TouchMoving) BankRec->OverviewPosition = {Left(), Top()};
}

void TOverviewBankForm::CloseWindow() {
  // Closing is set before the channel is taken away, so that SetChannel skips showing, hiding and
  // repainting the backgrounds of tiles about to go.
  for (TOverviewChannelForm* tile : ChannelForms)
    if (tile) {
      tile->Closing = true;
      tile->SetChannel(nullptr);
    }
  if (BankRec && BankRec->BankOverviewForm == this) BankRec->BankOverviewForm = nullptr;
  BankRec = nullptr;
  // Comes last, once the bank and the tiles no longer refer to each other through this window.
  FormClose();
}

// --- the fader banks' side -------------------------------------------------------------------

void CloseBankOverviewForm(ui::TForm* Form) {
  // A null Form fails the cast and ends at delete, which does nothing with it.
  if (auto* w = dynamic_cast<TOverviewBankForm*>(Form))
    w->CloseWindow();
  else
    delete Form;
}

void UpdateBankOverviewForm(int BankIndex) {
  tChannelBankRec* b = ChannelBanks ? ChannelBanks->Bank(BankIndex) : nullptr;
  if (!b) return;
  const int mode = b->OverviewVisible;
  auto* window = dynamic_cast<TOverviewBankForm*>(b->BankOverviewForm);
  // Clears window as well, so the tests that follow see none and go on to make a new one where the
  // mode asks for it.
  auto drop = [&] {
    b->BankOverviewForm = nullptr;
    if (window) window->CloseWindow();
    window = nullptr;
  };
  // A window moved to the other screen takes a free cell there.
  if (window && mode != 0 && window->Owner() != ScreenOfMode(mode)) {
    drop();
    // The old place belongs to the other screen's grid; -1 makes SetBank search again. A mere
    // change of size keeps its place.
    b->OverviewPosition = {-1, -1};
  }
  if (window && window->DoubleSize != LargeMode(mode)) drop();
  if (window && mode == 0) drop();
  // A window that already fits is left as it is, without a refill; RefreshBankOverview does that.
  if (window || mode == 0) return;
  ui::TCustomForm* screen = ScreenOfMode(mode);
  if (!screen) return;
  window = new TOverviewBankForm(screen, LargeMode(mode));
  b->BankOverviewForm = window;
  window->SetBank(BankIndex);
}

void RefreshBankOverview(int BankIndex) {
  tChannelBankRec* b = ChannelBanks ? ChannelBanks->Bank(BankIndex) : nullptr;
  if (auto* window = b ? dynamic_cast<TOverviewBankForm*>(b->BankOverviewForm) : nullptr) window->SetBank(BankIndex);
}

void RefreshBankOverviews() {
  for (int i = 0; ChannelBanks && i < ChannelBanks->Count(); ++i) RefreshBankOverview(i);
}

void InstallOverviewBanks() {
  ModelScreenHooks.CloseOverviewForm = [](ui::TForm* Form) { CloseBankOverviewForm(Form); };
  // The hooks look at OverviewForm when called, so they can be installed before that screen
  // exists; until then 1024 by 768 stands in.
  ModelScreenHooks.OverviewScreenHeight = [] { return OverviewForm ? OverviewForm->ClientRect().Height() : 768; };
  ModelScreenHooks.OverviewScreenWidth = [] { return OverviewForm ? OverviewForm->ClientRect().Width() : 1024; };
  ScreenLayerHooks.UpdateBankOverviewForm = [](int Bank) { UpdateBankOverviewForm(Bank); };
}
