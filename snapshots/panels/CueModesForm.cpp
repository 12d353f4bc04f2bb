/*
 * Shows a small indicator panel with two cue modes, auto-update and relative changes, which the
 * operator can drag between the main, bridge and overview windows. SetDisplayCueModes makes or
 * closes the one instance, and RefreshCueModes has it read the modes again. Mouse and touch both
 * lead into StartDrag, DragTo and EndDrag, with positions counted from the panel's own corner.
 * During a drag the parent window alone tells where the panel is; the drop turns it back into
 * IniParameter, the host number that PlaceOnHost reads.
 */
#include <algorithm>
#include <string>

#include "console/ConsoleSettings.h"
#include "core/model/ModelHooks.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/panels/SnapshotGroupPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

TCueModesForm* CueModesForm = nullptr;

namespace {

// The bevels are 150 - 12 = 138 wide, which leaves 6 free on either side.
constexpr int kModesWidth = 150, kModesHeight = 132, kBevelLeft = 6, kBevelWidth = kModesWidth - 12;
constexpr int kMainTopLimit = 33, kFootLine = 766;
enum : int { hostMain = 0, hostBridge = 1, hostOverview = 2 };

tKXLabel32* ModeCaption(ui::TWinControl* Parent, TCueModesForm* Form, const std::string& Text, int Top, bool Bold) {
  auto* l = new tKXLabel32(Form);
  l->SetBounds(2, Top, kBevelWidth - 4, 14);
  l->SetCaption(Text);
  l->Font.Color = gfx::clWhite;
  if (Bold) l->Font.Style = gfx::fsBold;
  l->SetParent(Parent);
  return l;
}

ui::TPanel* Bevel(TCueModesForm* Form, int Top, int Height) {
  auto* p = new ui::TPanel(Form);
  p->SetBounds(kBevelLeft, Top, kBevelWidth, Height);
  p->SetParent(Form);
  return p;
}

}  // namespace

// A hook that is not set counts as off. The result is also the index into kAuto in GetValues, so
// it must stay 0 or 1.
int AutoUpdateMode() { return ModelSnapshotHooks.AutoUpdateCues && ModelSnapshotHooks.AutoUpdateCues() ? 1 : 0; }

// Gives 0 when bit 2 of GroupOptions is clear, 2 when the current cue's group has relative
// changes, and 1 when the option is on but that group has not. With no valid current cue, group 0
// is asked about.
int RelativeChangesMode() {
  tSnapshotList& list = SnapshotList();
  if ((list.GroupOptions & 2) == 0) return 0;
  const int current = list.CurrentSnapshotIndex;
  const int group = current >= 0 && current < list.Count() ? list.Cue(current).GroupNumber : 0;
  return SnapshotGroups().RelativeChangesInGroup(group) ? 2 : 1;
}

// Stored as 0x00BBGGRR.
gfx::TColor AutoUpdateColour(int Mode) { return Mode ? 0x00B000 : 0x4F4FFF; }

gfx::TColor RelativeChangesColour(int Mode) {
  switch (Mode) {
    case 0: return 0x808080;
    case 1: return 0x0AA1D2;
    default: return 0x00B000;
  }
}

// Can return null when the window does not exist, so callers test the result. A number outside the
// enum falls to the main window.
ui::TCustomForm* CueModesHost(int Host) {
  switch (Host) {
    case hostBridge: return BridgeForms[1];
    case hostOverview: return OverviewScreenForm;
    default: return ScreenForms[0];
  }
}

TCueModesForm::TCueModesForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "CueModesForm", 0, kFootLine - kModesHeight, kModesWidth, kModesHeight) {
  SetTitle("CUE MODES");
  CloseButton->SetVisible(false);
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(kModesWidth - 2 * t->Left());
  AutoUpdateBevel = Bevel(this, 30, 40);
  AutoUpdateLabel = ModeCaption(AutoUpdateBevel, this, "auto-update", 4, false);
  AutoUpdateState = ModeCaption(AutoUpdateBevel, this, "OFF", 21, true);
  RelativeBevel = Bevel(this, 76, 52);
  RelativeLabel1 = ModeCaption(RelativeBevel, this, "relative changes", 3, false);
  RelativeLabel2 = ModeCaption(RelativeBevel, this, "in cue groups", 17, false);
  RelativeState = ModeCaption(RelativeBevel, this, "DISABLED", 33, true);
  // The qualified call goes straight to the TForm version, past any override in the classes
  // between.
  ui::TForm::SetBounds(0, kFootLine - kModesHeight, kModesWidth, kModesHeight);
  // Every control drags the panel with the mouse, the title too (in place of
  // the base's drag, which would keep the panel inside its window).
  OnMouseDown = [this](ui::TObject*, ui::TMouseButton b, ui::TShiftState, int x, int y) {
    if (b == ui::TMouseButton::mbLeft) FormMouseDown(x, y);
  };
  OnMouseMove = [this](ui::TObject*, ui::TShiftState, int x, int y) { FormMouseMove(x, y); };
  OnMouseUp = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) { FormMouseUp(x, y); };
  // Bevels and captions were created with the form as owner, so this loop finds them whichever
  // bevel they sit in. It has to run after they are made: a control added later would not drag the
  // panel. The close and resize buttons keep their own handlers.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* c = dynamic_cast<ui::TControl*>(Components(i));
    if (!c || c == CloseButton || c == ResizeButton || c == ResizeLeftButton) continue;
    // Where the control stands in the panel, through the bevel that holds it.
    const auto origin = [this, c] {
      gfx::TPoint o{0, 0};
      for (const ui::TControl* p = c; p && p != this; p = p->Parent()) {
        o.X += p->Left();
        o.Y += p->Top();
      }
      return o;
    };
    c->OnMouseDown = [this, origin](ui::TObject*, ui::TMouseButton b, ui::TShiftState, int x, int y) {
      if (b == ui::TMouseButton::mbLeft) FormMouseDown(origin().X + x, origin().Y + y);
    };
    c->OnMouseMove = [this, origin](ui::TObject*, ui::TShiftState, int x, int y) {
      FormMouseMove(origin().X + x, origin().Y + y);
    };
    c->OnMouseUp = [this, origin](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) {
      FormMouseUp(origin().X + x, origin().Y + y);
    };
  }
  FormCreate();
}

TCueModesForm::~TCueModesForm() {
  // SetDisplayCueModes clears the pointer before closing, so by now it may already hold a newer
  // panel, which must stay.
  if (CueModesForm == this) CueModesForm = nullptr;
}

void TCueModesForm::GetValues() {
  // The order of the words must match the numbers from AutoUpdateMode and RelativeChangesMode.
  static const char* const kAuto[] = {"OFF", "ON"};
  static const char* const kRelative[] = {"DISABLED", "ENABLED", "ACTIVE"};
  const int a = AutoUpdateMode(), r = RelativeChangesMode();
  // The mode last shown is kept, so a refresh that changes nothing repaints nothing.
  if (a != AutoUpdateShown) {
    AutoUpdateShown = a;
    AutoUpdateBevel->SetColor(AutoUpdateColour(a));
    AutoUpdateState->SetCaption(kAuto[a]);
    AutoUpdateBevel->Invalidate();
  }
  if (r != RelativeShown) {
    RelativeShown = r;
    RelativeBevel->SetColor(RelativeChangesColour(r));
    RelativeState->SetCaption(kRelative[r]);
    RelativeBevel->Invalidate();
  }
}

void TCueModesForm::KeepOrder() {
  // On the main window the indicator lies under every panel.
  if (IniParameter == hostMain && Parent())
    Parent()->SendChildToBack(this);
  else
    BringToFront();
}

void TCueModesForm::PlaceOnHost() {
  ui::TCustomForm* host = CueModesHost(IniParameter);
  // The wanted window is not there: the panel goes to the main one, and IniParameter is rewritten
  // so that KeepOrder treats it as such.
  if (!host) {
    IniParameter = hostMain;
    host = CueModesHost(hostMain);
  }
  if (host && Parent() != host) SetParent(host);
  SetBounds(0, kFootLine - Height(), Width(), Height());
  KeepOrder();
}

void TCueModesForm::DropOn(int Host, int Left, int Top) {
  ui::TCustomForm* host = CueModesHost(Host);
  if (!host) return;
  IniParameter = Host;
  if (Parent() != host) SetParent(host);
  // On the main window the top 33 points stay free.
  const int top = Host == hostMain ? kMainTopLimit : 0;
  // The inner max keeps the upper bound from falling below the lower, which std::clamp does not
  // allow. In a host 1024 wide, a Left of 950 becomes 874; in one narrower than the panel it
  // becomes 0.
  const int left = std::clamp(Left, 0, std::max(0, host->Width() - Width()));
  SetBounds(left, std::clamp(Top, top, std::max(top, host->Height() - Height())), Width(), Height());
  KeepOrder();
}

int TCueModesForm::HostOfParent() const {
  for (int host : {hostOverview, hostBridge})
    if (ui::TCustomForm* f = CueModesHost(host); f && f == Parent()) return host;
  return hostMain;
}

void TCueModesForm::StartDrag(int X, int Y) {
  // The point of the panel under the pointer, which DragTo keeps there.
  grip_ = {X, Y};
  TouchMoving = Dragging = true;
  BringToFront();
  Invalidate();
}

void TCueModesForm::DragTo(int X, int Y) {
  auto* from = dynamic_cast<ui::TCustomForm*>(Parent());
  if (!from) return;
  // The pointer in the window's own points.
  const int px = Left() + X, py = Top() + Y;
  ui::TCustomForm* target = from;
  // While the pointer is inside the present window the panel stays with it, even if another window
  // lies there too.
  if (!from->ClientRect().Contains(px, py)) {
    // The window the display shows under the pointer takes the panel,
    // which need not be the one beside it on the desktop.
    const auto under = [&](ui::TCustomForm* f) {
      const ui::TPoint at = ui::FormPointOnForm(from, {px, py}, f);
      return f->ClientRect().Contains(at.X, at.Y);
    };
    // The main window is the answer when neither of the others holds the pointer.
    target = CueModesHost(hostMain);
    for (int host : {hostOverview, hostBridge})
      if (ui::TCustomForm* f = CueModesHost(host); f && f != from && under(f)) {
        target = f;
        break;
      }
  }
  if (!target || target == from) {
    // Not clamped here, so the panel can hang over the edge until DropOn pulls it back. At Left
    // 100, gripped at 20, a move reporting X 35 gives 135 - 20 = 115.
    ui::TForm::SetBounds(px - grip_.X, py - grip_.Y, Width(), Height());
    return;
  }
  const ui::TPoint at = ui::FormPointOnForm(from, {px, py}, target);
  SetParent(target);
  BringToFront();
  // The control pressed went with the panel: the panel itself takes the rest
  // of the press from the window that holds it.
  if (mouseHeld_) ui::SetCaptureControl(this);
  const gfx::TRect area = target->ClientRect();
  const int l = std::clamp(at.X - grip_.X, area.Left, std::max(area.Left, area.Right - Width()));
  const int t = std::clamp(at.Y - grip_.Y, area.Top, std::max(area.Top, area.Bottom - Height()));
  ui::TForm::SetBounds(l, t, Width(), Height());
  Invalidate();
}

void TCueModesForm::EndDrag() {
  TouchMoving = Dragging = false;
  DropOn(HostOfParent(), Left(), Top());
  Invalidate();
}

void TCueModesForm::TouchForm(int touchState, int x, int y) {
  // Moves of a running drag do not reach the base class; every other touch does, before the drag
  // starts or ends.
  if (touchState == ui::tsMove && Dragging) {
    DragTo(x, y);
    return;
  }
  TTouchForm::TouchForm(touchState, x, y);
  if (touchState == ui::tsTouch) StartDrag(x, y);
  // With the mouse held the end is left to FormMouseUp, which still has a last move to make.
  if (touchState == ui::tsRelease && Dragging && !mouseHeld_) EndDrag();
}

void TCueModesForm::FormMouseDown(int X, int Y) {
  mouseHeld_ = true;
  StartDrag(X, Y);
}

void TCueModesForm::FormMouseMove(int X, int Y) {
  if (mouseHeld_) DragTo(X, Y);
}

void TCueModesForm::FormMouseUp(int X, int Y) {
  if (!mouseHeld_) return;
  // Runs while mouseHeld_ is still set, since a change of window in this last step hands over the
  // capture by that flag.
  DragTo(X, Y);
  mouseHeld_ = false;
  EndDrag();
}

void TCueModesForm::PaintBackground() {
  TTouchForm::PaintBackground();
  // StartDrag and EndDrag both invalidate the panel, which makes this frame appear and go.
  if (Dragging) DrawFrame3D(Canvas, ClientRect(), 0x808080, 2, 0x404040);
}

void SetDisplayCueModes(bool On) {
  if (!On) {
    if (TCueModesForm* f = CueModesForm) {
      // Cleared first, so RefreshCueModes no longer reaches the closing panel and a new one can be
      // made at once.
      CueModesForm = nullptr;
      f->FormClose();
    }
    return;
  }
  if (CueModesForm) return;
  auto* f = new TCueModesForm(ScreenForms[0]);
  CueModesForm = f;
  f->SetVarPointer(&CueModesForm);
  f->PlaceOnHost();
  f->Show();
  f->GetValues();
}

void RefreshCueModes() {
  if (CueModesForm) CueModesForm->GetValues();
}
