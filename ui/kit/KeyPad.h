// The touch keypad: the on-screen numeric pad (228 by 228 pixels, 296 with
// the delay-unit column) placed beside the field being edited, or the full
// keyboard (800 by 280) centred on the screen. It never takes the input
// focus: touches on its keys become key messages posted to the editor that
// has the focus (a drawn label's or a list form's in-place editor),
// clipboard operations and caret moves. Each top-level form has at most one
// keypad, a child of that form, moved from field to field and freed about
// 330 ms after the last field is left. GUI thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "platform/ui/StdCtrls.h"
#include "ui/kit/TouchForms.h"

class tKXButton32;
class tKXLabel32;
class tKXBevel32;

// 0 no keypads; 1 a keypad for every editor; 2 for numeric editors only;
// 3 as 2 with the wide numeric pad that has the delay-unit column.
extern uint8_t KeyPadMode;

// Key codes of the keypad's own keys (the low byte of a key's tag).
enum : uint8_t {
  kcBackspace = 8,
  kcNext = 9,
  kcReturn = 13,
  kcShift = 16,
  kcCaps = 17,
  kcCut = 20,
  kcCopy = 21,
  kcPaste = 22,
  kcSelect = 23,
  kcLeft = 24,
  kcRight = 25,
  kcCancel = 27,
  kcSpace = 32,
  kcMinus = 45,
  kcDeleteRight = 127,
};

// What a keypad serves.
enum : uint8_t { kpInteger = 0, kpDecimal = 1, kpKeyboard = 4 };

class TKeyPadForm : public TTouchForm {
public:
  static constexpr uint32_t kRepeatMs = 55;
  static constexpr int kFirstRepeatDelay = 8;  // the first repeat comes on the ninth tick
  static constexpr int kLingerTicks = 5;       // ticks a keypad waits for the next field

  TKeyPadForm(ui::TComponent* Owner, uint8_t DataType, ui::TEdit* Editor, gfx::TPoint RequestedPos);
  ~TKeyPadForm() override;

  // ---- Designed keys ----
  tKXButton32 *CanButton, *NextButton, *CapsButton, *ShiftLButton, *CutButton, *CopyButton, *PasteButton,
      *SpaceButton, *LeftButton, *RightButton, *SelectButton, *ShiftRButton, *ReturnButton, *NumReturnButton,
      *DelLeftButton, *DelRightButton;
  // ---- Delay-unit column ----
  tKXButton32 *SecondsButton, *FeetButton, *MetresButton, *BPMButton, *FramesButton, *DecBPBButton, *IncBPBButton;
  tKXLabel32 *BPBReadout, *BPBLabel;
  // The character keys made at run time.
  std::vector<tKXButton32*> CharKeys;

  // ---- Fields ----
  ui::TEdit* Editor = nullptr;
  tKXButton32* RepeatKey = nullptr;
  tKXButton32* CallingButton = nullptr;
  int DelayCount = 0;
  uint8_t DataType = kpKeyboard;
  gfx::TPoint RequestedPos;

  void FormCreate() override;
  tKXButton32* CreateButton(int Left, int Top, int Code, const std::string& Caption);
  void CreateAlphaPanel();
  void CreateNumericPanel();
  // The Can key types "-" instead.
  void AllowNegative();
  bool IsShifted(int Code) const;
  void ProcessKeyPress(int Code);
  void ButtonTouch(ui::TObject* Key);
  void ButtonRelease(ui::TObject* Key);
  void EditorEnter(ui::TEdit* aEditor);
  void EditorExit(ui::TEdit* aEditor);
  // One tick of the 55 ms repeat timer (the timer calls it).
  void RepeatTimerEvent();
  bool RepeatTimerRunning() const { return repeatTimer_->Enabled(); }
  // The key whose tag holds this character (low or second byte), or none.
  tKXButton32* KeyFor(char c) const;

private:
  void AllKeys(const std::function<void(tKXButton32*)>& f) const;
  void PostKeyDown(ui::TWinControl* target, int key, bool shifted);
  void PostChar(ui::TWinControl* target, int c);
  ui::TWinControl* EditorGrid() const;
  std::unique_ptr<sys::TTimer> repeatTimer_;
};

// Every keypad that exists (at most one per top-level form).
extern std::vector<TKeyPadForm*> KeyPads;

// Shows or moves the keypad of the editor's top-level form for this editor
// (when KeyPadMode wants one) and gives the editor the focus. Rect: the
// field, in the editor's parent's client coordinates.
void ShowKeyPad(ui::TEdit* Editor, const gfx::TRect& Rect, bool Above);
void HideKeyPad(ui::TEdit* Editor);
// Ends editing on every keypad whose editor the form owns (directly or
// through a component it owns); a closing touch form calls it.
void HideKeyPadsOfForm(ui::TComponent* Form);
void SetKeyPadCallingButton(tKXButton32* Button);
void KeyPadAllowNegative(ui::TEdit* Editor);
bool KeyPadShifted(ui::TEdit* Editor);
void ShowKeyPadDelayUnits(ui::TEdit* Editor, int Unit, int BeatsPerBar, ui::TNotifyEvent Handler);
// What a touched delay-unit key stands for: its unit (0 to 4), or 10 and
// 11 for one beat a bar fewer or more. Every reader of the keys asks here:
// the keypad keeps the number in the key's message header, the tag being
// the character keys' own.
int DelayUnitKeyNumber(const tKXButton32* Key);
// Unit start-up: KeyPadMode 1, ShowKeyPad and HideKeyPad as the editors'
// keypad entries. Idempotent.
void InitKeyPad();
