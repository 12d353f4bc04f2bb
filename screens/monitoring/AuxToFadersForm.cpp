/*
 * Builds a grid of aux cells with a row of keys beneath, turns touches into controller changes and
 * commands, and redraws itself when the auxes change. A touch on a cell goes through SelectRow to
 * the aux's controllers, while the radio, clear and close keys run command 2100. Changes come back
 * through the tallies of the controllers: each steps the hidden tally key, which restarts
 * RefreshTimer, and the timer's beat calls GetValues once. The tallies must be left before the
 * auxes are freed, which Closing and the destructor both see to.
 */
#include "screens/monitoring/AuxToFadersForm.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FaderModule.h"
#include "platform/gfx/Canvas.h"
#include "screens/monitoring/AuxToFaders.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

namespace {

constexpr int kAuxToFadersGridLeft = 4, kAuxToFadersGridTop = 26;
constexpr int kAuxToFadersScrollerWidth = 27;
// The panel as designed shows two rows of auxes; it grows and shrinks by
// whole rows from there.
constexpr int kAuxToFadersDesignRows = 2;
constexpr int kAuxToFadersButtonHeight = 36, kAuxToFadersButtonGap = 8;
// Below the keys: room for the sizing handles.
constexpr int kAuxToFadersBottomMargin = 22;
// Two rows of 55 and 2 more pixels make 112. The width comes to 4 + 12 * 70 + 2 + 27 + 6 = 879 and
// the height to 26 + 112 + 8 + 36 + 22 = 204. FormResize uses the same margins, so a change here
// moves the keys there as well.
constexpr int kAuxToFadersGridHeight = TAuxToFadersForm::kRowHeight * kAuxToFadersDesignRows + 2;
constexpr int kAuxToFadersWidth = kAuxToFadersGridLeft + TAuxToFadersForm::kColumns * TAuxToFadersForm::kColumnWidth +
                                  2 + kAuxToFadersScrollerWidth + 6;
constexpr int kAuxToFadersHeight = kAuxToFadersGridTop + kAuxToFadersGridHeight + kAuxToFadersButtonGap +
                                   kAuxToFadersButtonHeight + kAuxToFadersBottomMargin;
constexpr int kAuxToFadersScreenWidth = 1024, kAuxToFadersScreenHeight = 768;
constexpr gfx::TColor kAuxToFadersFormColour = 0x504840, kAuxToFadersKeyColour = 0x787068;
constexpr gfx::TColor kAuxToFadersKeyActive = 0x30A0E0;
// The status line starts after the channel text's marker character and is
// at most this long; characters of code 128 and up are marks of the surface
// LCDs that the grid's face has no glyph for.
constexpr size_t kAuxToFadersStatusLength = 30;
constexpr unsigned char kAuxToFadersFirstMark = 128, kAuxToFadersTick = 131;
// The solo key's text is drawn in the cell's colour, darker.
constexpr double kAuxToFadersSoloTextScale = 0.5;
constexpr int kAuxToFadersTickWidth = 9, kAuxToFadersTickHeight = 7;

// The radio keys carry their setting in the help context: 0 faders only,
// 1 activate solo.
constexpr int kAuxToFadersFadersOnly = 0, kAuxToFadersActivateSolo = 1;

tFaderModule* AuxToFadersFaderOf(const tChannel* Aux) {
  return Aux ? dynamic_cast<tFaderModule*>(Aux->FaderModule) : nullptr;
}

// A key of the panel's row of keys.
tKXButton32* AuxToFadersKey(TAuxToFadersForm* Form, const char* Name, const char* Caption, int Left, int Width,
                            bool Latching) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, 0, Width, kAuxToFadersButtonHeight);
  b->SetCaption(Caption);
  b->SetLatching(Latching);
  b->SetCurveMax(1);
  b->SetColor(kAuxToFadersKeyColour);
  b->SetActiveColour(kAuxToFadersKeyActive);
  b->SetBorderSize(2);
  b->Font.Color = gfx::clWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  b->SetParent(Form);
  return b;
}

// The hidden tally key: each change of a controller it follows steps its
// value, so that every change reaches its value-change handler.
class tAuxToFadersTally : public tKXButton32 {
public:
  using tKXButton32::tKXButton32;
  // Two changes in one burst take the value from 0 to 1 to 2; setting it to a fixed 1 would leave
  // the second without a value change.
  void TallyChanged() override { SetValue(Value() + 1); }
};

// Going through the command list with the network flag set, rather than calling the functions
// directly, lets the subcommands that pass themselves on reach the peers. Without a command list a
// key does nothing here.
void AuxToFadersRun(uint16_t SubID, int32_t Value) {
  if (CommandList) CommandList->Execute(kAuxToFadersCommand, SubID, 0, Value, true);
}

// A tick mark whose centre stands at (X, Y), in the pen's colour.
void AuxToFadersDrawTick(gfx::TCanvas& Canvas, int X, int Y) {
  // For a centre of (100, 50) the box starts at (96, 47), and the stroke runs from (96, 50) down
  // to (99, 53) and up to (105, 47).
  const int l = X - kAuxToFadersTickWidth / 2, t = Y - kAuxToFadersTickHeight / 2;
  const gfx::TPoint points[] = {{l, t + 3}, {l + 3, t + kAuxToFadersTickHeight - 1}, {l + kAuxToFadersTickWidth, t}};
  const int width = Canvas.Pen.Width;
  Canvas.Pen.Width = 2;
  Canvas.Polyline(points, 3);
  Canvas.Pen.Width = width;
}

}  // namespace

TAuxToFadersForm::TAuxToFadersForm(ui::TComponent* Owner)
    : TListForm(Owner, nullptr, "AuxToFadersForm") {
  SetTitle("Aux Sends to Faders");
  SetColor(kAuxToFadersFormColour);
  Auxes = TheConsole ? TheConsole->FindGroup(cgAuxOutputs) : nullptr;
  const int auxCount = Auxes ? int(Auxes->Count()) : 0;
  // Rounds up: 12 auxes give one row, 13 give (13 + 11) / 12 = 2, and none gives 0, which the list
  // and the grid raise to one row.
  const int rows = (auxCount + kColumns - 1) / kColumns;
  rows_ = std::make_unique<tKXRefList>(std::max(rows, 1), "AuxToFadersFormList");
  List = rows_.get();

  Grid->SetColCount(kColumns);
  Grid->FixedRows = 0;
  Grid->FixedCols = 0;
  Grid->SetRowCount(std::max(rows, 1));
  Grid->SetDefaultRowHeight(kRowHeight);
  // A grid of keys: no column sizing and no stored widths.
  Grid->Options = ui::goTabs;
  for (int c = 0; c < kColumns; ++c) Grid->SetColWidths(c, kColumnWidth);
  Grid->SetBounds(kAuxToFadersGridLeft, kAuxToFadersGridTop, kColumns * kColumnWidth + 2, kAuxToFadersGridHeight);
  Grid->OnDrawCell = [this](ui::TObject* s, int c, int r, gfx::TRect rect, ui::TGridDrawState st) {
    GridDrawCell(s, c, r, rect, st);
  };
  Grid->OnSelectCell = [this](ui::TObject* s, int c, int r, bool& can) { GridSelectCell(s, c, r, can); };
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), kAuxToFadersScrollerWidth, Grid->Height());
  fDarkColour = ScaleColour(Grid->Color(), 0.4);
  fBrightColour = ScaleColour(Grid->Color(), 1.6);

  FadersOnlyButton = AuxToFadersKey(this, "FadersOnlyButton", "faders only", 4, 100, true);
  FadersOnlyButton->HelpContext = kAuxToFadersFadersOnly;
  ActivateSoloButton = AuxToFadersKey(this, "ActivateSoloButton", "activate solo", 108, 100, true);
  ActivateSoloButton->HelpContext = kAuxToFadersActivateSolo;
  for (tKXButton32* b : {FadersOnlyButton, ActivateSoloButton})
    b->OnChange = [this, b](ui::TObject*) { IncludeSoloButtonChange(b); };
  ClearButton = AuxToFadersKey(this, "ClearButton", "clear", 240, 90, false);
  ClearButton->OnChange = [this](ui::TObject* s) { ClearButtonChange(s); };
  ClearButton->OnRelease = [this](ui::TObject*) { ClearButtonRelease(ClearButton); };
  BringToSurfaceButton = AuxToFadersKey(this, "BringToSurfaceButton", "bring to surface", 336, 120, false);
  BringToSurfaceButton->OnChange = [this](ui::TObject* s) { BringToSurfaceButtonChange(s); };
  BringToSurfaceButton->OnRelease = [this](ui::TObject*) { ClearButtonRelease(BringToSurfaceButton); };
  ClearOnCloseButton = AuxToFadersKey(this, "ClearOnCloseButton", "clear on close", 490, 110, true);
  ClearOnCloseButton->OnChange = [this](ui::TObject* s) { ClearOnCloseButtonChange(s); };

  AuxTallyButton = new tAuxToFadersTally(this);
  AuxTallyButton->Name = "AuxTallyButton";
  AuxTallyButton->SetBounds(0, 0, 1, 1);
  // The value climbs by one per change until the timer's beat sets it back to 0, so its range has
  // to hold a whole burst.
  AuxTallyButton->SetCurveMax(1 << 30);
  AuxTallyButton->SetVisible(false);
  AuxTallyButton->SetParent(this);
  AuxTallyButton->OnValueChange = [this](ui::TObject* s) { AuxTallyButtonValueChange(s); };
  RefreshTimer.SetEnabled(false);
  RefreshTimer.SetInterval(kRefreshInterval);
  RefreshTimer.SetOnTimer([this] { RefreshTimerEvent(); });

  CloseButton->OnChange = [this](ui::TObject* s) { CloseButtonChange(s); };
  // However the panel goes, the close's work is done before the console
  // that the tallies belong to can go.
  OnHide = [this](ui::TObject*) { Closing(); };

  // Sized for its rows, at most kMostRowsShown of them, centred on the
  // screen. It stays a panel of the main form rather than a window of the
  // desktop: the main form's close of every panel (a session going) must
  // reach it before the auxes it follows are freed.
  const int height = kRowHeight * (std::clamp(rows, 1, kMostRowsShown) - kAuxToFadersDesignRows) + kAuxToFadersHeight;
  // Two rows give 204 pixels, one gives 149 and 11 or more give 699. A 204 pixel panel stands at
  // left (1024 - 879) / 2 = 72 and top (768 - 204) / 2 = 282.
  ui::TForm::SetBounds((kAuxToFadersScreenWidth - kAuxToFadersWidth) / 2, (kAuxToFadersScreenHeight - height) / 2,
                       kAuxToFadersWidth, height);
  SetResizable(true);

  // The controllers to follow are collected first, so that LeaveTallies can later remove the key
  // from exactly those it was added to. An aux without a fader module still has its name followed.
  for (int i = 0; i < auxCount; ++i) {
    tChannel* aux = Auxes->Channel(i);
    if (!aux) continue;
    if (tFaderModule* fm = AuxToFadersFaderOf(aux))
      for (tController* c : {fm->AuxToFadersControl, fm->SoloControl, fm->AlternateSoloControl, fm->StatusControl})
        if (c) tallied_.push_back(c);
    if (aux->LabelControl) tallied_.push_back(aux->LabelControl);
    if (i % kColumns == 0) rows_->Add(aux);
  }
  for (tController* c : tallied_) c->Tallys.AddObject(AuxTallyButton);
  FormCreate();
}

TAuxToFadersForm::~TAuxToFadersForm() {
  // Covers a panel destroyed without its close having run, since the timer and the tallies refer
  // to this object. After Closing the tally list is already empty.
  RefreshTimer.SetEnabled(false);
  LeaveTallies();
  // rows_ is destroyed before the base class's destructor runs, which would otherwise be left
  // holding a pointer to a list that is gone.
  List = nullptr;
}

tChannel* TAuxToFadersForm::AuxAt(int Col, int Row) const {
  if (!Auxes || Col < 0 || Col >= kColumns || Row < 0) return nullptr;
  // Cells run left to right, then down: column 3 of row 2 is aux 2 * 12 + 3 = 27, counted from 0.
  // Cells past the last aux give null.
  const int i = Row * kColumns + Col;
  return i < int(Auxes->Count()) ? Auxes->Channel(i) : nullptr;
}

void TAuxToFadersForm::GetValues() {
  ++Refreshes;
  TListForm::GetValues();
  const bool solo = IniSettings.AuxToFadersIncludesSolo;
  // Both keys are set from the one setting, so exactly one of the pair is lit whatever was
  // touched.
  FadersOnlyButton->SetValue(solo ? 0 : 1);
  ActivateSoloButton->SetValue(solo ? 1 : 0);
  ClearOnCloseButton->SetValue(IniSettings.AuxToFadersClearOnClose ? 1 : 0);
  BringToSurfaceButton->SetEnabled(SendsToFaders.AuxOutput != nullptr);
  BringToSurfaceButton->Repaint();
  RepaintGrid();
}

void TAuxToFadersForm::SelectRow(int Col, int Row) {
  tChannel* aux = AuxAt(Col, Row);
  tFaderModule* fm = AuxToFadersFaderOf(aux);
  tController* c = fm ? fm->AuxToFadersControl : nullptr;
  // A cell with no aux, an aux with no such controller or a refused security check ends the touch
  // before anything has changed.
  if (!c || !c->SecurityCheck(nScreen)) return;
  // Read before the solo is changed, since that change can itself take the aux off the faders and
  // the touch would then be judged by the wrong state.
  const bool wasOn = c == SendsToFaders.AuxOutput;
  const float v = wasOn ? 0.0f : 1.0f;
  const bool solo = IniSettings.AuxToFadersIncludesSolo;
  if (solo && fm->SoloControl) {
    tController* s = fm->SoloControl;
    s->Changes &= uint16_t(~chDriven);
    s->SetFromSurface(false, v);
    aux->CopyControllerUpdate(s->ID, v, false, false, false, false, false, false);
  }
  // The solo's own rule takes the aux off the faders when its solo goes
  // off: that change here is the panel's, and says so.
  if (solo && wasOn)
    c->Changes |= chDriven;
  else
    c->Changes &= uint16_t(~chDriven);
  // On a first touch v is 1 and on a touch of the lit cell 0. The solo above got the same number,
  // so aux and solo go on and off together.
  c->DirectInput(CurrentAutomationTime(), v);
}

bool TAuxToFadersForm::CellHighlighted(int Col, int Row) {
  const tChannel* aux = AuxAt(Col, Row);
  return aux && SendsToFaders.AuxOutput && SendsToFaders.AuxOutput->Channel() == aux;
}

void TAuxToFadersForm::GridDrawCell(ui::TObject* Sender, int Col, int Row, gfx::TRect Rect,
                                    ui::TGridDrawState State) {
  TListForm::GridDrawCell(Sender, Col, Row, Rect, State);
  tChannel* aux = AuxAt(Col, Row);
  if (!aux) return;
  gfx::TCanvas& canvas = Grid->Canvas;
  const gfx::TColor background = CellHighlighted(Col, Row) ? ActiveColour : CellColour;
  canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  canvas.Font = Grid->Font;
  const gfx::TRect saved = canvas.IntersectClip(Rect);

  std::string status;
  aux->GetStatus(status);
  // The first character is the marker, so a status of "xAB" shows "AB", and one of a single
  // character or none gives an empty line.
  status = status.size() > 1 ? status.substr(1, kAuxToFadersStatusLength) : std::string();
  for (char& ch : status)
    if (static_cast<unsigned char>(ch) >= kAuxToFadersFirstMark) ch = ' ';
  canvas.Font.Size = 8;
  canvas.Font.Color = TextColour;
  canvas.TextOut(Rect.Left + 4, Rect.Top + 2, status);

  tFaderModule* fm = AuxToFadersFaderOf(aux);
  if (IniSettings.AuxToFadersIncludesSolo && fm && fm->SoloControl && ChannelFormHooks.GetLCDButtonText) {
    std::string key = ChannelFormHooks.GetLCDButtonText(fm->SoloControl);
    // The tick arrives as the last character of the key's text. It becomes a space, which keeps
    // room for it in the measured width, and is then drawn by hand at the right end.
    const bool tick = !key.empty() && static_cast<unsigned char>(key.back()) == kAuxToFadersTick;
    if (tick) key.back() = ' ';
    canvas.Font.Size = 7;
    canvas.Font.Color = ScaleColour(background, kAuxToFadersSoloTextScale);
    const int w = canvas.TextWidth(key);
    const int x = (Rect.Left + Rect.Right - w) / 2;
    canvas.TextOut(x, Rect.Top + 41, key);
    if (tick) {
      canvas.Pen.Color = canvas.Font.Color;
      AuxToFadersDrawTick(canvas, x + w, Rect.Top + 43);
    }
  }

  std::string title = aux->DataRec.Title;
  if (title.empty()) aux->GetDefaultChannelName(title);
  canvas.Font.Size = 9;
  canvas.Font.Style = gfx::fsBold;
  canvas.Font.Color = TextColour;
  const int w = canvas.TextWidth(title);
  // A title that fits is centred; one wider than the cell less 4 pixels starts at the left edge
  // instead, so that its beginning is what stays readable.
  const int x = w > Rect.Width() - 4 ? Rect.Left + 2 : (Rect.Left + Rect.Right - w) / 2;
  // The two clips are used one after the other, not nested: the cell's own is undone first, then
  // the title gets a narrower band between the status line and the solo text.
  canvas.RestoreClip(saved);
  const gfx::TRect titleSaved = canvas.IntersectClip({Rect.Left + 2, Rect.Top + 18, Rect.Right - 2, Rect.Bottom - 17});
  canvas.TextOut(x, Rect.Top + 20, title);
  canvas.RestoreClip(titleSaved);
  canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
}

void TAuxToFadersForm::GridSelectCell(ui::TObject*, int Col, int Row, bool& CanSelect) {
  CanSelect = AuxAt(Col, Row) != nullptr;
}

void TAuxToFadersForm::AuxTallyButtonValueChange(ui::TObject*) {
  // The key going back to rest is no change of an aux.
  if (AuxTallyButton->Value() == 0) return;
  // Switching off and on starts the interval again, so changes at 0, 60 and 120 ms give one redraw
  // at about 220 ms.
  RefreshTimer.SetEnabled(false);
  RefreshTimer.SetEnabled(true);
}

void TAuxToFadersForm::RefreshTimerEvent() {
  RefreshTimer.SetEnabled(false);
  GetValues();
  // Going back to 0 is itself a value change of the key; AuxTallyButtonValueChange ignores it, as
  // otherwise each redraw would start the next.
  AuxTallyButton->SetValue(0);
}

void TAuxToFadersForm::IncludeSoloButtonChange(tKXButton32* Sender) {
  if (Sender->Value() == 0) {
    // A radio key stays on until the other is pressed.
    Sender->SetValue(1);
    return;
  }
  const int setting = Sender->HelpContext;
  // The command's handler calls GetValues on the open panel, which puts the other radio key out.
  AuxToFadersRun(kAuxToFadersSoloSub, setting);
  if (setting == kAuxToFadersActivateSolo)
    for (tSoloModule* m : SoloModules)
      if (m && m->SoloSingleControl) m->SoloSingleControl->SetFromSurface(false, 1);
}

void TAuxToFadersForm::ClearButtonChange(ui::TObject*) {
  if (ClearButton->Value() != 0) AuxToFadersRun(kAuxToFadersClearSub, 0);
}

void TAuxToFadersForm::ClearButtonRelease(tKXButton32* Sender) { Sender->SetValue(0); }

void TAuxToFadersForm::BringToSurfaceButtonChange(ui::TObject*) {
  if (BringToSurfaceButton->Value() == 0 || !SendsToFaders.AuxOutput) return;
  auto* aux = dynamic_cast<tChannel*>(SendsToFaders.AuxOutput->Channel());
  if (aux && ModelSurfaceHooks.BringChannelToSurface) ModelSurfaceHooks.BringChannelToSurface(aux);
}

void TAuxToFadersForm::ClearOnCloseButtonChange(ui::TObject*) {
  IniSettings.AuxToFadersClearOnClose = ClearOnCloseButton->Value() != 0;
}

void TAuxToFadersForm::CloseButtonChange(ui::TObject*) {
  BringToFront();
  AuxToFadersRun(kAuxToFadersPanelSub, 0);
}

void TAuxToFadersForm::FormClose() {
  Closing();
  TListForm::FormClose();
}

void TAuxToFadersForm::Closing() {
  // FormClose and OnHide can both come here for one close; the flag keeps the clear command from
  // running twice.
  if (closed_) return;
  closed_ = true;
  RefreshTimer.SetEnabled(false);
  if (IniSettings.AuxToFadersClearOnClose) AuxToFadersRun(kAuxToFadersClearSub, 0);
  LeaveTallies();
}

void TAuxToFadersForm::LeaveTallies() {
  for (tController* c : tallied_) c->Tallys.RemoveObject(AuxTallyButton);
  // Emptying the list lets the destructor call this again after Closing without touching
  // controllers that may be gone by then.
  tallied_.clear();
}

void TAuxToFadersForm::FormResize() {
  TListForm::FormResize();
  if (!Grid || !FadersOnlyButton) return;
  const int keysTop = Height() - kAuxToFadersBottomMargin - kAuxToFadersButtonHeight;
  // At the designed height of 204 the keys stand at 204 - 22 - 36 = 146 and the grid gets 146 - 8
  // - 26 = 112 pixels. The floor of 57 keeps one whole row however small the panel is made.
  const int gridHeight = std::max(kRowHeight + 2, keysTop - kAuxToFadersButtonGap - kAuxToFadersGridTop);
  Grid->SetBounds(Grid->Left(), Grid->Top(), Grid->Width(), gridHeight);
  Scroller->SetBounds(Scroller->Left(), Grid->Top(), Scroller->Width(), gridHeight);
  for (tKXButton32* b :
       {FadersOnlyButton, ActivateSoloButton, ClearButton, BringToSurfaceButton, ClearOnCloseButton})
    b->SetBounds(b->Left(), keysTop, b->Width(), b->Height());
  // The title runs up to the close key.
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  SetScroller();
}
