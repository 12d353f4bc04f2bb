// The touch-form base: every window an operator touches on a screen (panels,
// pop-ups, lists, message and confirmation boxes) is a TTouchForm. It lives
// inside the screen form that owns it (a child of that 1024 by 768 form),
// keeps itself inside it, is dragged by its title and sized by two corner
// handles with a finger or the mouse, remembers where the operator left it
// (section "Windows" of the console ini file, "left,top,width,height,
// parameter" under the form name up to its first "_"), paints a raised
// border, and hands touch points (window message 1315) to the drawn control
// under the finger.
//
// Also here: the screen-form table, the operator-lock test that every
// panel asks before acting, the information and warning boxes, the
// synthesised mouse of touch points on ordinary window controls, and the
// flag that asks the main form to relight its menu.
//
// GUI thread only. The kit's own boxes and lists derive from this base,
// which is why it lives with the kit rather than with the main form.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/ui/Forms.h"

class tKXButton32;
class tRotary32;
class tKXLabel32;
class TWarningForm;

class TTouchForm : public ui::TForm {
public:
  // Owner: a screen form, another touch form, or none. The designed bounds
  // are the placement used until the operator moves the form.
  TTouchForm(ui::TComponent* owner, const std::string& name, int left, int top, int width, int height);
  ~TTouchForm() override;

  // ---- Components ----
  tKXButton32* CloseButton = nullptr;      // "CLOSE", top right, acts on release
  tKXLabel32* TitleLabel2 = nullptr;       // title shadow, never touchable
  tKXLabel32* TitleLabel1 = nullptr;       // title; touching it drags the form
  tKXButton32* ResizeButton = nullptr;     // bottom-right sizing handle
  tKXButton32* ResizeLeftButton = nullptr; // bottom-left sizing handle

  // ---- Fields ----
  gfx::TRect DefaultPosition;  // designed (left, top, width, height) as a rectangle
  gfx::TRect ParentRect;       // area to stay inside, parent client coordinates; empty = none
  bool EnableFocus = false;
  bool FloatOnDesktop = false;
  bool StayOnTop = false;
  uint8_t AutoBorderSize = 0;
  gfx::TPoint TouchPoint;
  bool TouchMoving = false;
  bool TouchSizing = false;
  bool WantScrollButtons = false;
  // Stays when the main form closes every panel (a session load, a cleared
  // screen): the lock screen of Unattended must outlive them.
  bool KeepOnCloseAll = false;
  ui::TControl* LastControlPressed = nullptr;
  int32_t IniParameter = 0;
  int MinWidth = 136, MinHeight = 55;  // size constraints; 0 = none
  int MaxWidth = 0;

  // The owner's variable that refers to this form; cleared when it closes.
  // Called once the form is whole: the cast is made here, since by the
  // time the variable is cleared the form is being destroyed and is no
  // longer a T.
  template <class T>
  void SetVarPointer(T** var) {
    T* self = static_cast<T*>(this);
    clearVar_ = [var, self] {
      if (*var == self) *var = nullptr;
    };
  }

  // Creation: placement (stored or designed), components laid out, parent
  // rectangle and restriction, then GetValues. Descendants call it once
  // after their own set-up.
  virtual void FormCreate();
  // Stores the placement under the form's key.
  virtual void FormDestroy();
  // Ends the form: clears the owner's variable, sets RefreshMenuRequired,
  // hides it and frees it from the message loop (never inside the caller).
  void FormClose();
  virtual void FormResize();
  virtual void GetValues() {}
  virtual void SetParentRect();
  void RestrictPosition();
  bool Resizable() const { return fResizable; }
  void SetResizable(bool v);
  void SetTitle(const std::string& title);
  std::string Title() const;
  bool IsOnTop() const;
  void CloseButtonChange(ui::TObject* sender);
  // A drawn control with a non-zero message header executes its command
  // (header >> 16, header & 0xFFFF) with index 0, its value, to peers.
  void CommandButtonChange(ui::TObject* sender);
  // The control under a client point, or the container hit, or null.
  ui::TControl* FindTouched(int x, int y) const;
  // Touch on the form's surface: drag, size, focus, bring to front.
  void TouchForm(int touchState, int x, int y) override;
  // A touch point on an ordinary window control becomes mouse input.
  void PassToMouse(int touchState, int x, int y);
  // Brings the form above its sister forms (last child of its parent).
  void BringToFront();
  void WndProc(sys::TMessage& msg) override;
  void PaintBackground() override;
  void SetBounds(int left, int top, int width, int height) override;

protected:
  void umTouchScreen(sys::TMessage& msg);
  bool fResizable = false;
  bool TouchSizingLeft = false;
  bool created_ = false;

private:
  // A control the mouse drags or sizes the form by; Start marks which.
  void FollowMouse(ui::TControl* Grip, std::function<void()> Start);
  std::function<void()> clearVar_;
  bool closing_ = false;
  bool mouseHeld_ = false;
};

// The main screen and the work-surface screens: index 0 the main form, 1 to
// N each surface's screen form. Filled by the console's start-up.
constexpr int kMaxScreenForms = 4;
extern std::array<ui::TCustomForm*, kMaxScreenForms> ScreenForms;
// One step of a floating form dragged across the console's screens, the
// pointer at (X, Y) of the form that was grabbed at (GrabX, GrabY) of it.
// Within its parent the form follows the pointer. Beyond it the form goes
// to the first of Screens (null ones and its own passed over) that the
// display shows under the pointer, else to the master screen
// (ScreenForms[0]), placed under the pointer within that screen's area; it
// then takes the rest of the press (SetCaptureControl), since the control
// pressed went with it. Nothing without a parent.
void DragFormAcrossScreens(TTouchForm* Form, int X, int Y, int GrabX, int GrabY,
                           std::initializer_list<ui::TCustomForm*> Screens);
// The raised frame a dragged floating form shows while it moves: light
// top and left, dark bottom and right, on its own canvas.
constexpr gfx::TColor kDragFrameLight = 0x808080, kDragFrameDark = 0x404040;
void PaintDragFrame(TTouchForm* Form);
// A dropped floating form among its screen's windows: in front of them on
// a secondary screen, under them on the master screen; it repaints.
void SettleDroppedForm(TTouchForm* Form, bool OnMaster);
// Where a control stands on its screen, in the screen's own pixels: a
// screen form's place among the displays (a bay's screen left of the
// master's) does not count. Boxes that stay on top as windows of their
// own are placed by it.
gfx::TPoint ScreenOrigin(const ui::TControl* c);

// Set when a touch form opens or closes; the main form's repeat timer then
// relights the menu and clears it.
extern bool RefreshMenuRequired;
// Set when what the channel lists show changed under them; the main form's
// idle time fills the open lists again and clears it.
extern bool RefreshChannelListsRequired;
// Saved placements are used (the main form switches this off with the ini
// key "DefaultPositions" = 1).
extern bool UseSavedFormPositions;
// The message display time in seconds ("MessagePopupTime"); 0: boxes stay
// until touched.
extern int MessageDisplayTime;

// Every drawn button owned by the component (recursing into frames and
// forms) gets its touch rectangle grown by m - 1 left and top and by m right
// and bottom.
void EnlargeTouchRects(ui::TComponent* component, int margin);

// What a panel command's value asks of the panel Open (null while it is
// closed): 1 show, -1 the other of shown and closed, 2 bring it to the
// front where others cover it and else the other of the two; any other
// value closes it.
enum class tPanelRequest { Show, Close, Front };
tPanelRequest PanelRequest(int32_t Value, const TTouchForm* Open);

// Carries out a panel command's value on the panel Form refers to (null
// while closed), for the panels that open plainly on the main screen.
// Front brings it forward. Close clears Form before Close(closing) runs, so
// that what the closing sets off sees the panel gone; closed already, nothing
// happens. Show runs BeforeOpen and makes the form (parented to
// ScreenForms[0] where there is one, Form kept up to date by the form
// itself) when it is closed, then brings it forward.
template <class TForm, class CloseFn, class BeforeOpenFn>
void RunPanelRequest(int32_t Value, TForm*& Form, CloseFn Close, BeforeOpenFn BeforeOpen) {
  const bool open = Form != nullptr;
  const tPanelRequest request = PanelRequest(Value, Form);
  if (request == tPanelRequest::Front) {
    Form->BringToFront();
    return;
  }
  if (request == tPanelRequest::Close) {
    if (!open) return;
    TForm* closing = Form;
    Form = nullptr;
    Close(closing);
    return;
  }
  if (!open) {
    BeforeOpen();
    Form = new TForm(ScreenForms[0]);
    if (ScreenForms[0]) Form->SetParent(ScreenForms[0]);
    Form->SetVarPointer(&Form);
    Form->Show();
  }
  Form->BringToFront();
}

template <class TForm, class CloseFn>
void RunPanelRequest(int32_t Value, TForm*& Form, CloseFn Close) {
  RunPanelRequest(Value, Form, Close, [] {});
}

// The hidden rotary, key and indicator through which the work surface's
// touch-turn rotary and key drive a form: never shown, yet enabled, since
// the surface takes only enabled controls. The rotary's curve runs CurveMin
// to CurveMax and it rests at the raw value Rest; the indicator is a plain
// on/off.
void MakeTouchTurnTargets(TTouchForm* Form, int CurveMin, int CurveMax, int Rest, tRotary32*& Rotary,
                          tKXButton32*& Switch, tKXButton32*& Indicator);
// The raised border of n lines (1 to 3) on the form's client area.
void PaintFormBorder(ui::TCustomForm* form, int n);

// Synthesised mouse at an absolute screen point. The point is scaled to the
// 0..65535 range of absolute mouse input ((x + 1) << 16) / monitor size and
// clamped there; state 1 moves and presses the left button, 0 releases, 3
// moves. The scaled point is what the platform receives.
struct tMousePoint {
  int X, Y;
};
tMousePoint ScaleMousePoint(int x, int y, int monitorWidth, int monitorHeight);
void SimulateMouse(int state, int x, int y, int monitorWidth = 1024, int monitorHeight = 768);
// Where synthesised mouse input goes (the platform's absolute mouse); unset:
// the form under the point receives it as mouse input.
extern std::function<void(int state, tMousePoint scaled)> SimulateMouseProc;

// Information and warning boxes on screen 0 to 3 (outside: screen 0).
TWarningForm* ShowInformation(const std::string& message, int screen);
TWarningForm* ShowWarning(const std::string& message, int screen);

// The operator lock. The monitoring layer's console security fills these;
// unset, the console is in the Setup state and nothing is restricted.
struct tOperatorLockHooks {
  std::function<int()> SecurityState;         // 0 setup, 1 live, 2 unattended
  std::function<uint32_t()> LiveRestrictions;  // bit k: operation class k restricted in Live
};
extern tOperatorLockHooks OperatorLockHooks;
enum : int { lsSetup = 0, lsLive = 1, lsUnattended = 2 };
// Operation classes used by the main form.
constexpr int kSecurityExitClass = 10;

bool SecurityAllows(int operationClass);
// SecurityAllows; when refused, the "Live Security" warning opens on the
// screen (one at a time) and a sender control springs back to 0.
bool CheckLiveSecurity(ui::TObject* sender, int operationClass, int screen);

// What the kit asks of the console program, set where the main form starts
// (KitHookOwners names the unit). Unset: a command button does nothing, as in
// a console without a command registry.
struct tKitConsoleHooks {
  // The command registry runs (ID, SubID) for an item index with a value, as
  // this console's own operator's command that is passed on to its peers.
  std::function<void(uint16_t anID, uint16_t aSubID, int32_t anIndex, int32_t aValue)> ExecuteCommand;
};
extern tKitConsoleHooks KitConsoleHooks;

// Executes a command of the registry: what command buttons on touch forms do.
void ExecuteButtonCommand(uint32_t header, int32_t value);
