/*
 * Draws and runs a control panel of ten keys, a time display and five labelled locate rows, and
 * keeps them in step with the transport module's controllers. Each key joins the tallies of one
 * controller: a changed value comes back through TallyChanged and lights, darkens or flashes the
 * key, while a press goes out through ButtonChange to that controller. The rest of the program
 * reaches the panel through an entry object, which can be called before the panel exists, and
 * through a command that shows, hides or toggles it. The global TransportForm holds the one
 * instance. FormResize works out every position, and GetValues refreshes texts, repeats a missed
 * binding and redoes the layout when a build starts or ends.
 */
#include "automation/panels/TransportPanel.h"

#include <algorithm>
#include <cmath>

#include "automation/AutomationState.h"
#include "automation/LocatesList.h"
#include "automation/Transport.h"
#include "console/AutomationCommands.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/SessionStatus.h"
#include "console/commands/CommandManager.h"
#include "core/engine/EngineHooks.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/LCDbuttons.h"

// Null until MakeTransportForm has finished constructing the panel, and set back to null by the
// panel's destructor, so callers test it before use.
TTransportForm* TransportForm = nullptr;

namespace {

// The panel is first placed at the foot of a screen of this height: its top is 768 - 210 = 558.
constexpr int kScreenHeight = 768;
constexpr int kTitleHeight = 24;
constexpr int kMargin = 6;
// The locate keys' panel beside the time area, and the splitter between.
constexpr int kLocatesWidth = 270, kSplitterWidth = 6;
constexpr int kMotionHeight = 44, kMotionBottomGap = 10;
constexpr gfx::TColor kTransportColour = 0x302820, kTimeColour = 0x100C08, kFigureColour = 0x40E0FF;
constexpr gfx::TColor kKeyColour = 0x605040, kLitColour = 0x30C0FF, kRecordLitColour = 0x3030E0;
constexpr gfx::TColor kLabelColour = 0x181410;
// The macro keys of the master section that take the keys: Rewind,
// FForward, Play, Stop, Record on 14 to 18; L1 to L4 and RTZ on 19 to 23.
constexpr int kFirstMotionMacroKey = 14, kFirstLocateMacroKey = 19, kLastMacroKey = 23;
// The panel's placement parameter: it was shown when the program ended.
constexpr int kShownAtEnd = 1;
// The flash phase turns every fourth call of the 100 ms repeat timer.
constexpr int kFlashTicks = 4;

// A motion key carries its value in ControlFlags, and FormResize uses it as the index into
// glyphs_. The values must therefore stay within that array's five places.
enum tGlyph { gRewind, gFForward, gPlay, gStop, gRecord };

// The motion keys' pictures, Colour on Ground, filled row by row: a
// square of two thirds of the smaller side, centred.
void DrawGlyph(gfx::TBitmap32& B, tGlyph Kind, int W, int H, gfx::TColor32 Colour, gfx::TColor32 Ground) {
  B.SetSize(W, H);
  B.Clear(Ground);
  // For a 59 by 36 bitmap the square's side s is 36 * 2 / 3 = 24, with its corner at x0 = 17, y0 =
  // 6. The floor of 2 keeps half above zero for the division below.
  const int s = std::max(2, std::min(W, H) * 2 / 3), x0 = (W - s) / 2, y0 = (H - s) / 2;
  const double half = s / 2.0;
  // A triangle pointing right (or left) from Left, Width wide, over the square's height.
  auto triangle = [&](int Left, int Width, bool Right) {
    for (int y = 0; y < s; ++y) {
      // The row's length falls off linearly from the middle row to the top and bottom. With s = 24
      // and Width = 20, row 0 reaches 0.83 and gets one pixel, and row 11 reaches 19.17 and gets
      // 19.
      const double reach = Width * (1.0 - std::abs(y + 0.5 - half) / half);
      const int n = int(std::lround(reach));
      for (int x = 0; x < n; ++x) B.SetPixelS(Right ? Left + x : Left + Width - 1 - x, y0 + y, Colour);
    }
  };
  switch (Kind) {
    case gRewind:
      triangle(x0, s / 2, false);
      triangle(x0 + s / 2, s / 2, false);
      break;
    case gFForward:
      triangle(x0, s / 2, true);
      triangle(x0 + s / 2, s / 2, true);
      break;
    case gPlay: triangle(x0 + s / 6, s * 5 / 6, true); break;
    case gStop: B.FillRect({x0 + s / 8, y0 + s / 8, x0 + s - s / 8, y0 + s - s / 8}, Colour); break;
    case gRecord:
      for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
          // The test uses the pixel's centre, hence the 0.5, so that the disc comes out
          // symmetrical about the square's middle.
          const double dx = x + 0.5 - half, dy = y + 0.5 - half;
          if (dx * dx + dy * dy <= half * half) B.SetPixelS(x0 + x, y0 + y, Colour);
        }
      break;
  }
}

// The form owns the key. Its place, size and glyph are left to FormResize, which finds the picture
// to draw through ControlFlags.
tTransportButton* MotionKey(TTransportForm* Form, const char* Name, tGlyph Kind, gfx::TColor Lit) {
  auto* b = new tTransportButton(Form);
  b->Name = Name;
  b->SetCurveMax(1);
  b->SetColor(kKeyColour);
  b->SetActiveColour(Lit);
  b->SetBorderSize(2);
  b->ControlFlags = uint8_t(Kind);
  b->SetParent(Form);
  return b;
}

// The font set here lasts until the first layout, which replaces it with one sized to the row. The
// caption stays and also serves as the name on the surface's LCD key when a locate point has none.
tTransportButton* LocateKey(ui::TPanel* Panel, const char* Name, const char* Caption) {
  auto* b = new tTransportButton(Panel);
  b->Name = Name;
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetColor(kKeyColour);
  b->SetActiveColour(kLitColour);
  b->SetBorderSize(2);
  b->Font.Color = gfx::clWhite;
  b->Font.Style = gfx::fsBold;
  b->SetParent(Panel);
  return b;
}

// The zero time is a placeholder until GetValues writes the slot's time or the locate point's time
// and name.
tKXLabel32* LocateLabel(ui::TPanel* Panel, const char* Name) {
  auto* l = new tKXLabel32(Panel);
  l->Name = Name;
  l->SetCaption("00:00:00:00");
  l->SetColor(kLabelColour);
  l->Font.Color = gfx::clWhite;
  l->SetTextLeft(4);
  l->SetParent(Panel);
  return l;
}

// A console build or a session load is under way.
bool Building() { return Initialising; }

// The panel as the rest of the program sees it: it answers before the
// panel is first made (the time and title then have nowhere to go).
class tTransportPanelEntry : public ITransportPanel {
public:
  // Times are dropped while the panel is hidden, which saves the work but leaves old figures
  // behind. TransportPanelCommand therefore sets the time itself before showing the panel.
  void Update_Timecode(int32_t Time) override {
    if (TransportForm && TransportForm->Visible()) TransportForm->Update_Timecode(Time);
  }
  void Update_Sync() override {
    if (TransportForm) TransportForm->Update_Sync();
  }
  void GetValues() override {
    if (TransportForm) TransportForm->GetValues();
  }
  // Giving the macro keys back needs no panel when none was made, but taking them does, because
  // the surface switches are assigned to the panel's own key objects.
  void AssignMacroButtons(bool Assigned) override {
    if (!TransportForm && !Assigned) return;
    if (!TransportForm) MakeTransportForm();
    TransportForm->AssignMacroButtons(Assigned);
  }
  void CreateAtStart() override {
    MakeTransportForm();
    int l = 0, t = 0, w = 0, h = 0, shown = 0;
    // Only the stored shown flag matters here. Showing goes through the command's function so that
    // values, time and menu are brought up to date as for any other showing.
    if (ReadFormPlacement(TransportForm->Name, l, t, w, h, shown) && shown == kShownAtEnd) TransportPanelCommand(1);
  }
};

}  // namespace

// --- the keys ------------------------------------------------------------------------------

tTransportButton::~tTransportButton() { Unbind(); }

// Leaves the former controller first, so binding again, even to the same controller, does not list
// the key twice. A null controller leaves the key unbound with its last look.
void tTransportButton::Bind(tController* Control) {
  Unbind();
  control_ = Control;
  if (!control_) return;
  Tag = reinterpret_cast<intptr_t>(control_);
  control_->Tallys.AddObject(this);
  TallyChanged();
}

// Must run before the key goes away, since the controller's tallies hold a plain pointer to it. A
// second call does nothing more, because control_ is already null.
void tTransportButton::Unbind() {
  if (control_) control_->Tallys.RemoveObject(this);
  control_ = nullptr;
  Tag = 0;
}

void tTransportButton::TallyChanged() {
  if (!control_) return;
  // Rounded, not cut, so that a float just under a whole number, such as 127.9999, still counts as
  // 128 and flashes.
  indication_ = int(std::lround(control_->Value));
  Show();
}

void tTransportButton::Flash(bool Phase) {
  // The phase is stored even when the key is not flashing, so a key that starts to flash later
  // falls in step with the others.
  phase_ = Phase;
  if (Flashing()) Show();
}

void tTransportButton::Show() {
  // The whole condition before the question mark decides: dark for 0, or for 128 in the off phase,
  // and lit for everything else. So 1 and 255 stay lit, while 128 follows the phase.
  const int32_t shown = indication_ == 0 || (Flashing() && !phase_) ? 0 : 1;
  // Without a change nothing is set or redrawn, which keeps repeated tallies and phase turns
  // cheap.
  if (Value() == shown) return;
  SetValue(shown);
  Invalidate();
}

// --- the time area -------------------------------------------------------------------------

void TTimeBevel::PaintBackground() {
  ui::TPanel::PaintBackground();
  Canvas.Font = TimeFont;
  // A clear brush lets the figures be written over the panel's background without filled boxes
  // behind them. It is set back to solid at the end for later drawing on this canvas.
  Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  for (int g = 0; g < 4; ++g) {
    char figures[3];
    // The remainder keeps the number to two digits, as the buffer holds two characters and the
    // closing zero, while a uint8_t could reach 255.
    std::snprintf(figures, sizeof figures, "%02d", int(Drawn[size_t(g)]) % 100);
    for (int f = 0; f < 2; ++f) {
      const std::string figure(1, figures[f]);
      const int w = Canvas.TextWidth(figure);
      // Each figure is centred in a cell of fixed width, so a narrow figure does not shift its
      // neighbours as the time runs.
      Canvas.TextOut(GroupLeft[size_t(g)] + f * FigureWidth + (FigureWidth - w) / 2, FiguresTop, figure);
    }
    if (g < 3) {
      const int w = Canvas.TextWidth(":");
      Canvas.TextOut(GroupLeft[size_t(g)] + 2 * FigureWidth + (ColonWidth - w) / 2, FiguresTop, ":");
    }
  }
  Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
}

// --- the panel -----------------------------------------------------------------------------

TTransportForm::TTransportForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "TransportForm", 0, kScreenHeight - kHeight, kWidth, kHeight) {
  SetTitle("Transport");
  SetColor(kTransportColour);
  TimeBevel = new TTimeBevel(this);
  TimeBevel->Name = "TimeBevel";
  TimeBevel->SetColor(kTimeColour);
  TimeBevel->TimeFont.Name = "Arial";
  TimeBevel->TimeFont.Style = gfx::fsBold;
  TimeBevel->TimeFont.Color = kFigureColour;
  TimeBevel->SetParent(this);
  RewindButton = MotionKey(this, "RewindButton", gRewind, kLitColour);
  FForwardButton = MotionKey(this, "FForwardButton", gFForward, kLitColour);
  PlayButton = MotionKey(this, "PlayButton", gPlay, kLitColour);
  StopButton = MotionKey(this, "StopButton", gStop, kLitColour);
  RecordButton = MotionKey(this, "RecordButton", gRecord, kRecordLitColour);
  const struct {
    ui::TImage32** Image;
    const char* Name;
    tGlyph Kind;
  } pictures[] = {{&RewindLCDImage, "RewindLCDImage", gRewind},
                  {&FForwardLCDimage, "FForwardLCDimage", gFForward},
                  {&PlayLCDimage, "PlayLCDimage", gPlay},
                  {&StopLCDimage, "StopLCDimage", gStop},
                  {&RecordLCDImage, "RecordLCDImage", gRecord}};
  // These bitmaps have the LCD's fixed size and so are drawn once here, unlike the panel keys'
  // glyphs, which are redrawn at each layout. AssignMacroButtons sends them to the surface.
  for (const auto& p : pictures) {
    auto* image = new ui::TImage32(this);
    image->Name = p.Name;
    // Black is lit on the LCD keys.
    DrawGlyph(image->Bitmap, p.Kind, kLCDWidth, kLCDHeight, 0xFF000000, 0xFFFFFFFF);
    image->SetBounds(0, 0, kLCDWidth, kLCDHeight);
    image->SetVisible(false);
    image->SetParent(this);
    *p.Image = image;
  }
  Splitter = new ui::TPanel(this);
  Splitter->Name = "Splitter";
  Splitter->SetColor(0x504438);
  Splitter->SetParent(this);
  LocatesPanel = new ui::TPanel(this);
  LocatesPanel->Name = "LocatesPanel";
  LocatesPanel->SetColor(kTransportColour);
  LocatesPanel->SetParent(this);
  Locate1Button = LocateKey(LocatesPanel, "Locate1Button", "L1");
  Locate2Button = LocateKey(LocatesPanel, "Locate2Button", "L2");
  Locate3Button = LocateKey(LocatesPanel, "Locate3Button", "L3");
  Locate4Button = LocateKey(LocatesPanel, "Locate4Button", "L4");
  RTZButton = LocateKey(LocatesPanel, "RTZButton", "RTZ");
  L1NameLabel = LocateLabel(LocatesPanel, "L1NameLabel");
  L2NameLabel = LocateLabel(LocatesPanel, "L2NameLabel");
  L3NameLabel = LocateLabel(LocatesPanel, "L3NameLabel");
  L4NameLabel = LocateLabel(LocatesPanel, "L4NameLabel");
  RTZNameLabel = LocateLabel(LocatesPanel, "RTZNameLabel");
  // RTZ comes first because the index is shared: BindButtons pairs it with LocateControls, and
  // GetValues adds it to lbRTZ to get the slot's key. Both arrays must keep the same order.
  LocateButtons = {RTZButton, Locate1Button, Locate2Button, Locate3Button, Locate4Button};
  LocateLabels = {RTZNameLabel, L1NameLabel, L2NameLabel, L3NameLabel, L4NameLabel};
  for (tTransportButton* b : {RewindButton, FForwardButton, PlayButton, StopButton, RecordButton, RTZButton,
                              Locate1Button, Locate2Button, Locate3Button, Locate4Button})
    b->OnChange = [this, b](ui::TObject*) { ButtonChange(b); };
  // The close key hides the panel, which is never closed.
  CloseButton->OnChange = [](ui::TObject*) {
    // Going through the command instead of hiding the form directly also clears the stored shown
    // flag and asks for a menu refresh.
    if (CommandList)
      CommandList->Execute(kTransportCommand, kTransportPanelSubID, 0, tCommandValue(0), true);
  };
  SetResizable(true);
  // 270 + 6 + 12 + 136 = 424, the width at which the time area still has its minimum beside the
  // locate keys.
  MinWidth = kLocatesWidth + kSplitterWidth + kMargin * 2 + kMinTimeWidth;
  MinHeight = kTitleHeight + kMotionHeight + kMotionBottomGap + 60;
  // A stored width outside the range is brought into it here. FormResize limits it further to what
  // fits beside the locate keys.
  divider_ = std::clamp(IniSettings.TransportFormDivider, kMinTimeWidth, kWidth);
  // Does nothing when the transport module is not there yet; GetValues then tries again.
  BindButtons();
  FormCreate();
  SetTitle(SyncTitle());
}

TTransportForm::~TTransportForm() {
  for (tTransportButton* b : {RewindButton, FForwardButton, PlayButton, StopButton, RecordButton, RTZButton,
                              Locate1Button, Locate2Button, Locate3Button, Locate4Button})
    b->Unbind();
  // The test keeps the destruction of some other instance from clearing the global that points to
  // the current one.
  if (TransportForm == this) TransportForm = nullptr;
}

void TTransportForm::BindButtons() {
  if (!TransportModule) return;
  tTransportModule& t = *TransportModule;
  StopButton->Bind(t.StopControl);
  PlayButton->Bind(t.PlayControl);
  RewindButton->Bind(t.RewindControl);
  FForwardButton->Bind(t.FForwardControl);
  RecordButton->Bind(t.RecordControl);
  for (size_t i = 0; i < LocateButtons.size(); ++i) LocateButtons[i]->Bind(t.LocateControls[i]);
}

void TTransportForm::SetDivider(int TimeWidth) {
  const int most = Width() - kLocatesWidth - kSplitterWidth - kMargin * 2;
  // A width out of range is ignored, not limited, so the splitter stays at its last accepted
  // place. In a panel 660 wide the most is 660 - 270 - 6 - 12 = 372, and 373 changes nothing.
  if (TimeWidth < kMinTimeWidth || TimeWidth > std::max(most, kMinTimeWidth)) return;
  divider_ = TimeWidth;
  IniSettings.TransportFormDivider = TimeWidth;
  FormResize();
  Invalidate();
}

// Lays out everything from the current size, from the top row down: the time area's width comes
// first, then the splitter, the locate panel and the motion keys, which all depend on it. It also
// notes whether a build was under way, so that GetValues can tell when the layout is out of date.
void TTransportForm::FormResize() {
  TTouchForm::FormResize();
  if (!TimeBevel) return;
  const int w = Width(), h = Height();
  // The title runs up to the close key.
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(std::max(10, CloseButton->Left() - 2 - t->Left()));
  // While a console is built the locate keys stand for nothing yet.
  laidOutBuilding_ = Building();
  const bool locates = !laidOutBuilding_;
  const int locatesWidth = locates ? kLocatesWidth : 0;
  const int most = w - locatesWidth - (locates ? kSplitterWidth : 0) - kMargin * 2;
  // The limit applies to this layout alone and leaves divider_ as it was, so a panel made narrow
  // and then wide again gets its chosen division back. During a build the time area takes the full
  // width, 660 - 12 = 648.
  const int timeWidth = locates ? std::clamp(divider_, kMinTimeWidth, std::max(kMinTimeWidth, most)) : w - 2 * kMargin;
  // The motion keys hang from the bottom edge and the time area takes the rest. At height 210 they
  // start at 156, and the time area is 156 - 24 - 6 = 126 high.
  const int motionTop = h - kMotionBottomGap - kMotionHeight;
  TimeBevel->SetBounds(kMargin, kTitleHeight, timeWidth, std::max(20, motionTop - kTitleHeight - 6));
  Splitter->SetVisible(locates);
  Splitter->SetBounds(kMargin + timeWidth, kTitleHeight, kSplitterWidth, h - kTitleHeight - kMargin);
  LocatesPanel->SetVisible(locates);
  LocatesPanel->SetBounds(kMargin + timeWidth + kSplitterWidth, kTitleHeight, std::max(0, w - kMargin * 2 - timeWidth - kSplitterWidth),
                          h - kTitleHeight - kMargin);
  // The figures: bold Arial as high as the area allows and narrow enough
  // for eight figures and three colons in its width.
  TTimeBevel& t = *TimeBevel;
  const int areaW = t.Width(), areaH = t.Height();
  int height = std::max(8, areaH - 10);
  // A twelfth of the width for each of eight figures leaves about four twelfths for the three
  // colons and the edges. An area 372 wide gives (372 - 14) / 12 = 29. The loop below shrinks the
  // font until a zero fits this, or the height reaches 8.
  const int cell = (areaW - 14) / 12;
  t.TimeFont.SetHeight(-height);
  while (height > 8 && gfx::TextWidth(t.TimeFont, "0") > cell) t.TimeFont.SetHeight(-(--height));
  t.FigureWidth = std::max(1, gfx::TextWidth(t.TimeFont, "0"));
  t.ColonWidth = std::max(1, gfx::TextWidth(t.TimeFont, ":"));
  const gfx::TFontMetrics m = gfx::FontMetrics(t.TimeFont);
  t.FiguresTop = std::max(0, (areaH - m.Height) / 2);
  // With figures 28 wide and colons 14, the whole is 224 + 42 = 266. In an area 372 wide it starts
  // at 53, and the groups stand at 53, 123, 193 and 263.
  const int whole = 8 * t.FigureWidth + 3 * t.ColonWidth;
  int left = (areaW - whole) / 2;
  for (int g = 0; g < 4; ++g) {
    t.GroupLeft[size_t(g)] = left;
    left += 2 * t.FigureWidth + t.ColonWidth;
  }
  // The motion keys under the time area, glyphs centred.
  const int keyWidth = std::max(20, (timeWidth - 14) / 5 - 4);
  int x = kMargin + 2;
  for (tTransportButton* b : {RewindButton, FForwardButton, PlayButton, StopButton, RecordButton}) {
    b->SetBounds(x, motionTop, keyWidth, kMotionHeight);
    gfx::TBitmap32& glyph = glyphs_[b->ControlFlags];
    DrawGlyph(glyph, tGlyph(b->ControlFlags), keyWidth - 8, kMotionHeight - 8, 0xFFFFFFFF, 0x00000000);
    glyph.DrawMode = gfx::TDrawMode::dmBlend;
    // The bitmap stays a member of the form and the key is given its address, so glyphs_ must
    // outlive the keys' use of it.
    b->SetGlyphShared(true);
    b->SetGlyphs(&glyph);
    b->SetGlyphLeft(4);
    b->SetGlyphTop(4);
    x += keyWidth + 4;
  }
  // The locate keys: five rows, L1 at the top and RTZ at the foot.
  const int rowHeight = std::max(12, (LocatesPanel->Height() - 4) / 5);
  gfx::TFont keyFont;
  keyFont.Style = gfx::fsBold;
  keyFont.SetHeight(-std::max(8, int(rowHeight / 2.5)));
  const int keyW = gfx::TextWidth(keyFont, " RTZ ") + 8;
  // Translates rows to the shared index, in which RTZ is 0 but is shown last.
  const int order[5] = {1, 2, 3, 4, 0};
  for (int row = 0; row < 5; ++row) {
    tTransportButton* b = LocateButtons[size_t(order[row])];
    tKXLabel32* l = LocateLabels[size_t(order[row])];
    b->Font = keyFont;
    b->Font.Color = gfx::clWhite;
    b->SetBounds(2, 2 + row * rowHeight, keyW, rowHeight - 4);
    l->Font = keyFont;
    l->Font.Style = 0;
    l->Font.Color = gfx::clWhite;
    l->SetBounds(keyW + 6, 2 + row * rowHeight, std::max(10, LocatesPanel->Width() - keyW - 8), rowHeight - 4);
  }
}

void TTransportForm::TouchForm(int touchState, int x, int y) {
  const gfx::TRect s = Splitter->BoundsRect();
  // The splitter is 6 wide, so 2 more pixels on either side make it easier to catch. It cannot be
  // caught while hidden during a build.
  if (touchState == 1 && Splitter->Visible() && x >= s.Left - 2 && x < s.Right + 2 && y >= s.Top && y < s.Bottom) {
    splitting_ = true;
    return;
  }
  if (splitting_) {
    // The offset keeps the splitter's middle under the finger: x = 300 gives a width of 291, and
    // the splitter then spans 297 to 303. Any state other than 3 ends the drag, and the base form
    // sees none of these touches.
    if (touchState == 3) SetDivider(x - kMargin - kSplitterWidth / 2);
    else splitting_ = false;
    return;
  }
  TTouchForm::TouchForm(touchState, x, y);
}

void TTransportForm::Update_Timecode(int32_t Time) {
  int h = 0, m = 0, s = 0, f = 0, q = 0;
  SplitTimecode(Time, h, m, s, f, false, q);
  const std::array<uint8_t, 4> now = {uint8_t(h), uint8_t(m), uint8_t(s), uint8_t(f)};
  for (size_t g = 0; g < 4; ++g) {
    // Comparing group by group means that most often just the frames are redrawn. The colons lie
    // outside the invalidated area, as they do not change.
    if (TimeBevel->Drawn[g] == now[g]) continue;
    TimeBevel->Drawn[g] = now[g];
    const int left = TimeBevel->GroupLeft[g];
    TimeBevel->InvalidateRect({left, 0, left + 2 * TimeBevel->FigureWidth, TimeBevel->Height()});
  }
}

std::string TTransportForm::SyncTitle() {
  static const char* const kSources[] = {"master", "master", "SMPTE", "MIDI", "9pin D", "9pin E"};
  const uint8_t source = ConsoleRec.TimecodeSource;
  int rate = ConsoleRec.FrameRateIndex;
  // An index outside 1 to 6 is replaced by one chosen from FrameRate: 24 gives 1, 30 gives 5, and
  // anything else, such as 25, gives 2.
  if (rate < 1 || rate > 6) rate = FrameRate == 24 ? 1 : FrameRate == 30 ? 5 : 2;
  // A received rate counts only when another machine gives the time.
  if (source > 1 && ReceivedFrameRate >= 1 && ReceivedFrameRate <= 6) rate = ReceivedFrameRate;
  return "Timecode " + FrameRateName(rate) + " fps " + (source <= 5 ? kSources[source] : "") + "  Audio " +
         AudioSyncDescription();
}

void TTransportForm::Update_Sync() {
  const std::string title = SyncTitle();
  if (title != Title()) SetTitle(title);
  // The count starts at 0, so the first call turns the phase at once and later turns come four
  // calls apart. At 100 ms a call, a flashing key is lit for 400 ms and dark for 400 ms.
  if (--flashCount_ > 0) return;
  flashCount_ = kFlashTicks;
  flashPhase_ = !flashPhase_;
  for (tTransportButton* b : {RewindButton, FForwardButton, PlayButton, StopButton, RecordButton, RTZButton,
                              Locate1Button, Locate2Button, Locate3Button, Locate4Button})
    b->Flash(flashPhase_);
}

// Safe to repeat: labels are written only when their text differs, and the binding is tried again
// only while the Stop key has none. The LCD keys are written last because they reuse the texts and
// points gathered in the loop.
void TTransportForm::GetValues() {
  if (!LocatesPanel) return;
  // The locate keys come back once a build is over.
  if (laidOutBuilding_ != Building()) FormResize();
  // A panel made before the transport (the macros may ask for it early)
  // takes its keys once the transport is there.
  if (!StopButton->Bound()) BindButtons();
  std::array<std::string, 5> texts;
  std::array<const tLocateRec*, 5> points{};
  for (size_t i = 0; i < 5; ++i) {
    const auto key = uint8_t(lbRTZ + i);
    // The slot's own time is the fallback, or zero without a transport module. A locate point
    // assigned to the key replaces it with its time and name.
    texts[i] = TimecodeToStr(TransportModule ? TransportModule->Slot(key) : 0, false);
    if (const tLocateRec* p = LocatesList().PointOnKey(key)) {
      points[i] = p;
      texts[i] = TimecodeToStr(p->Timecode, false) + " - " + p->Name;
    }
    if (LocateLabels[i]->Caption() != texts[i]) LocateLabels[i]->SetCaption(texts[i]);
  }
  SetTitle(SyncTitle());
  if (!MacrosAssigned || Building()) return;
  const int port = SurfacePort(MacroSurface);
  for (size_t i = 0; i < 5; ++i) {
    // Turns the shared index into macro keys: RTZ, index 0, goes to 23, and L1 to L4, indexes 1 to
    // 4, go to 19 to 22.
    const int key = i == 0 ? kLastMacroKey : kFirstLocateMacroKey + int(i) - 1;
    const std::string name = points[i] && !points[i]->Name.empty() ? points[i]->Name : LocateButtons[i]->Caption();
    // Eight characters keep hours, minutes and seconds and drop the frames and the name:
    // 01:02:03:04 - Verse is sent as 01:02:03,Verse.
    ShowLCDCommaText(port, key, texts[i].substr(0, 8) + "," + name);
  }
}

// Takes all ten macro keys, or gives them all back when Assigned is false. A request made during a
// build takes none and clears just the locate keys, 19 to 23, leaving 14 to 18 as they are.
void TTransportForm::AssignMacroButtons(bool Assigned) {
  const int port = SurfacePort(MacroSurface);
  const bool take = Assigned && !Building();
  if (take) {
    const std::array<tTransportButton*, 5> motion = {RewindButton, FForwardButton, PlayButton, StopButton, RecordButton};
    const std::array<ui::TImage32*, 5> pictures = {RewindLCDImage, FForwardLCDimage, PlayLCDimage, StopLCDimage,
                                                   RecordLCDImage};
    for (size_t i = 0; i < 5; ++i) {
      AssignSurfaceSwitch(MacroSurface, kFirstMotionMacroKey + int(i), motion[i]);
      SendLCDBitmap(port, kFirstMotionMacroKey + int(i), pictures[i]->Bitmap, 0, kLCDHeight, false);
    }
    // RTZ stands last here, unlike in LocateButtons, to match the order of macro keys 19 to 23.
    const std::array<tTransportButton*, 5> locates = {Locate1Button, Locate2Button, Locate3Button, Locate4Button,
                                                      RTZButton};
    for (size_t i = 0; i < 5; ++i) AssignSurfaceSwitch(MacroSurface, kFirstLocateMacroKey + int(i), locates[i]);
  } else {
    for (int key = kFirstMotionMacroKey; key <= kLastMacroKey; ++key) {
      if (!Assigned || key >= kFirstLocateMacroKey) {
        UnassignSurfaceSwitch(MacroSurface, key);
        ClearLCDKey(MacroSurface, key);
      }
    }
  }
  // Holds what was asked for, even during a build. It must be set before GetValues, which writes
  // the locate keys' LCD texts only when it is true.
  MacrosAssigned = Assigned;
  if (!Building()) GetValues();
}

void TTransportForm::ButtonChange(tTransportButton* Button) {
  // A key without a controller has nothing to act on, as happens before the transport module
  // exists.
  tController* c = Button->Bound();
  if (!c) return;
  c->SurfaceInput(CurrentTimecode.load(), float(Button->Value()));
  Button->Invalidate();
}

void MakeTransportForm() {
  if (TransportForm) return;
  // The first screen form may be null; the panel is then made without owner or parent.
  auto* f = new TTransportForm(ScreenForms[0]);
  if (ScreenForms[0]) f->SetParent(ScreenForms[0]);
  f->SetVarPointer(&TransportForm);
  TransportForm = f;
  f->SetVisible(false);
}

// Runs the show, hide and toggle requests, making the panel when it is first needed.
void TransportPanelCommand(int32_t Value) {
  // A request to hide a panel that was never made ends here, so it does not build one for nothing.
  // A negative value goes on, since toggling a missing panel shows it.
  if (!TransportForm && Value >= 0 && Value != 1) return;
  MakeTransportForm();
  TTransportForm& f = *TransportForm;
  const bool show = Value < 0 ? !f.Visible() : Value == 1;
  // Stored with the panel's placement when the program ends.
  f.IniParameter = show ? kShownAtEnd : 0;
  RefreshMenuRequired = true;
  if (!show) {
    f.SetVisible(false);
    return;
  }
  // Texts and time are refreshed before the form appears, so that it does not come up with what it
  // held when it was hidden.
  f.GetValues();
  f.Update_Timecode(CurrentTimecode.load());
  f.Show();
  f.BringToFront();
}

void InstallTransportPanel() {
  // The command list must exist before the item is created in it on the next line.
  EnsureCommandList();
  CommandList->CreateItem(kTransportCommand, kTransportPanelSubID, "Transport panel", kTransportCommand,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            // The command acts on this console first and is then passed on,
                            // provided the caller asked for that and a network hook is installed.
                            TransportPanelCommand(v.Int);
                            if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(kTransportCommand, kTransportPanelSubID, Index, v.Int,
                                                                 false);
                          },
                          -1, 2);
  // Static because its address is handed to the open-panel registry and must stay valid after this
  // function returns.
  static tTransportPanelEntry entry;
  OpenPanels().Opened<ITransportPanel>(&entry);
}
