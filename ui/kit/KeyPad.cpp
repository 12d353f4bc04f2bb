/*
 * Puts an on-screen keypad or keyboard beside the field being edited and turns touches into
 * editing. ShowKeyPad picks the kind and the place, then reuses the form's keypad from KeyPads or
 * makes a new one, which lays out its keys and lists itself. A touch runs through ButtonTouch to
 * ProcessKeyPress, which changes the editor's selection or posts a character; Next, OK and Can act
 * on release. One timer and DelayCount serve both key repeat and the wait before an unused keypad
 * closes, so Editor being null decides which is meant. InitKeyPad must run first to install the
 * hooks.
 */
#include "ui/kit/KeyPad.h"

#include <algorithm>

#include "platform/ui/Grids.h"
#include "ui/kit/Indicators32.h"

uint8_t KeyPadMode = 1;
std::vector<TKeyPadForm*> KeyPads;

namespace {

constexpr gfx::TColor kKeyPadColour = 3289650;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kPadSize = 228, kWidePadWidth = 296;
constexpr int kKeyboardWidth = 800, kKeyboardHeight = 280;
// The pitch is a 48-pixel key and a gap of 4; kHalfKey is half of it, for the row indents.
constexpr int kKeyPitch = 52, kHalfKey = 26, kKeyOffset = 11, kRowOffset = 12;
// The top of the fourth row: 3 * 52 + 12 = 168.
constexpr int kNumericLastRowTop = 168;
constexpr size_t kKeyPadsCapacity = 4;

// The keyboard: four rows of twelve, normal and shifted; a zero makes no
// key. Rows are indented by 0, 1, 2 and 1 half keys.
struct tKeyRow {
  const char* Normal;
  const char* Shifted;
  int Indent;
};
const tKeyRow kKeyboard[4] = {
    {"1234567890-=", "!\"\xA3$%^&*()_+", 0},
    {"qwertyuiop[]", "QWERTYUIOP{}", 1},
    {"asdfghjkl;'#", "ASDFGHJKL:@~", 2},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 1},
};
// The numeric pads: rows of four positions; a blank makes no key.
const char* const kIntegerPad[4] = {"123 ", "456 ", "789 ", " 0  "};
const char* const kDecimalPad[4] = {"123 ", "456 ", "789 ", " 0. "};

// Keys that act once per touch: never repeated.
bool Repeats(int code) {
  switch (code) {
    case kcNext: case kcReturn: case kcShift: case kcCaps: case kcCut: case kcCopy: case kcPaste: case kcSelect:
    case kcCancel:
      return false;
    default:
      return true;
  }
}

// Captions are drawn as UTF-8; key codes are the console's 8-bit characters.
std::string CharText(uint8_t c) {
  if (c < 0x80) return std::string(1, char(c));
  return {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
}

// Next, OK and Can (9, 13, 27) fall outside, so a touch posts nothing for them and ButtonRelease
// does the work. Delete-right, 127, is left out too, as it is done through the selection.
bool Typed(int code) { return code == kcBackspace || (code >= 32 && code <= 126) || (code >= 128 && code <= 255); }

tKXLabel32* LabelOf(ui::TEdit* editor) { return editor ? dynamic_cast<tKXLabel32*>(editor->Owner()) : nullptr; }

TKeyPadForm* ServingKeyPad(ui::TEdit* editor) {
  for (TKeyPadForm* k : KeyPads)
    if (k->Editor == editor) return k;
  return nullptr;
}

// Walks up the owners starting with the component itself, so a form counts as owned by itself and
// a null component by nothing.
bool OwnedBy(ui::TComponent* c, ui::TComponent* form) {
  for (ui::TComponent* o = c; o; o = o->Owner())
    if (o == form) return true;
  return false;
}

}  // namespace

// ---- The form ------------------------------------------------------------------------------

TKeyPadForm::TKeyPadForm(ui::TComponent* Owner, uint8_t aDataType, ui::TEdit* aEditor, gfx::TPoint aRequestedPos)
    : TTouchForm(Owner, "KeyPadForm", aRequestedPos.X, aRequestedPos.Y, kKeyboardWidth, kKeyboardHeight),
      Editor(aEditor), DataType(aDataType), RequestedPos(aRequestedPos), repeatTimer_(std::make_unique<sys::TTimer>()) {
  SetColor(kKeyPadColour);
  StayOnTop = true;
  EnableFocus = false;
  CloseButton->SetVisible(false);
  TitleLabel1->SetVisible(false);
  TitleLabel2->SetVisible(false);
  if (ResizeButton) ResizeButton->SetVisible(false);
  if (ResizeLeftButton) ResizeLeftButton->SetVisible(false);
  repeatTimer_->SetInterval(kRepeatMs);
  repeatTimer_->SetOnTimer([this] { RepeatTimerEvent(); });

  // These tags fill the low byte alone. With a zero second byte, Shift leaves the key's code as it
  // is. The '_' in a caption is the line break, so "Del_<" stands on two lines.
  auto key = [this](const char* name, int code, const char* caption, int l, int t, int w, int h, bool latching) {
    auto* b = new tKXButton32(this);
    b->Name = name;
    b->Tag = code;
    b->SetBounds(l, t, w, h);
    b->SetLatching(latching);
    b->SetCurveMax(1);
    b->SetBorderSize(2);
    b->SetColor(0xC0C0C0);
    b->SetAlignment(ui::TAlignment::taCenter);
    b->CRchar = '_';
    if (caption) b->SetCaption(caption);
    b->OnTouch = [this](ui::TObject* s) { ButtonTouch(s); };
    b->OnRelease = [this](ui::TObject* s) { ButtonRelease(s); };
    b->SetParent(this);
    return b;
  };
  CanButton = key("CanButton", kcCancel, "Can", 12, 12, 48, 48, false);
  NextButton = key("NextButton", kcNext, "Next", 12, 64, 74, 48, false);
  CapsButton = key("CapsButton", kcCaps, "Caps", 12, 116, 100, 48, true);
  ShiftLButton = key("ShiftLButton", kcShift, "Shift", 12, 168, 74, 48, true);
  CutButton = key("CutButton", kcCut, "Cut", 12, 220, 74, 48, false);
  CopyButton = key("CopyButton", kcCopy, "Copy", 90, 220, 74, 48, false);
  PasteButton = key("PasteButton", kcPaste, "Paste", 168, 220, 74, 48, false);
  SpaceButton = key("SpaceButton", kcSpace, nullptr, 246, 220, 360, 48, false);
  LeftButton = key("LeftButton", kcLeft, "<", 610, 220, 48, 48, false);
  RightButton = key("RightButton", kcRight, ">", 662, 220, 48, 48, false);
  SelectButton = key("SelectButton", kcSelect, "Select", 714, 220, 74, 48, true);
  ShiftRButton = key("ShiftRButton", kcShift, "Shift", 662, 168, 126, 48, true);
  ReturnButton = key("ReturnButton", kcReturn, " OK_", 714, 64, 74, 100, false);
  NumReturnButton = key("NumReturnButton", kcReturn, " OK_", 167, 116, 48, 100, false);
  NumReturnButton->SetVisible(false);
  DelLeftButton = key("DelLeftButton", kcBackspace, "Del_<", 688, 12, 48, 48, false);
  DelRightButton = key("DelRightButton", kcDeleteRight, "Del_>", 740, 12, 48, 48, false);
  // The number goes in the message header, not the tag, and no touch or release handler is set, so
  // these keys never reach ProcessKeyPress. They stay hidden until mode 3 or ShowKeyPadDelayUnits
  // shows them.
  auto unit = [this](const char* name, const char* caption, int number, int top) {
    auto* b = new tKXButton32(this);
    b->Name = name;
    b->SetBounds(234, top, 55, 25);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->SetCaption(caption);
    b->SetMessageHeader(uint32_t(number));
    b->SetVisible(false);
    b->SetParent(this);
    return b;
  };
  SecondsButton = unit("SecondsButton", "seconds", 0, 28);
  FeetButton = unit("FeetButton", "feet", 1, 64);
  MetresButton = unit("MetresButton", "metres", 2, 100);
  // The numbers do not follow the order on screen: frames is 4 and stands above bpm, which is 3.
  FramesButton = unit("FramesButton", "frames", 4, 136);
  BPMButton = unit("BPMButton", "bpm", 3, 172);
  DecBPBButton = unit("DecBPBButton", "-", 10, 226);
  DecBPBButton->SetBounds(234, 226, 25, 25);
  IncBPBButton = unit("IncBPBButton", "+", 11, 226);
  IncBPBButton->SetBounds(264, 226, 25, 25);
  BPBReadout = new tKXLabel32(this);
  BPBReadout->Name = "BPBReadout";
  BPBReadout->SetBounds(234, 204, 55, 20);
  BPBReadout->SetCaption("4");
  BPBReadout->SetVisible(false);
  BPBReadout->SetParent(this);
  BPBLabel = new tKXLabel32(this);
  BPBLabel->Name = "BPBLabel";
  BPBLabel->SetBounds(234, 190, 55, 14);
  BPBLabel->SetCaption("per bar");
  BPBLabel->SetVisible(false);
  BPBLabel->SetParent(this);
  // Must come last, since it moves and hides the keys made above. Called from a constructor, it
  // runs this class's version even if a class is derived from this one.
  FormCreate();
}

TKeyPadForm::~TKeyPadForm() {
  repeatTimer_->SetEnabled(false);
  // Finds nothing when ShowKeyPad has already taken the keypad off the list; the erase is then
  // empty.
  KeyPads.erase(std::remove(KeyPads.begin(), KeyPads.end(), this), KeyPads.end());
}

void TKeyPadForm::FormCreate() {
  TTouchForm::FormCreate();
  // The Can key keeps its text whatever its value.
  CanButton->ValueAltersText = false;
  if (DataType == kpKeyboard) {
    CreateAlphaPanel();
  } else {
    SetBounds(Left(), Top(), KeyPadMode == 3 ? kWidePadWidth : kPadSize, kPadSize);
    CreateNumericPanel();
  }
  EnlargeTouchRects(this, 3);
  // The touch areas of "-" and "+" begin at the readout's top, 204, instead of the keys' own 226,
  // which makes the small 25-pixel keys easier to hit.
  for (tKXButton32* b : {DecBPBButton, IncBPBButton}) b->TouchRect.Top = BPBReadout->Top();
  SetBounds(std::max(0, RequestedPos.X), RequestedPos.Y, Width(), Height());
  KeyPads.push_back(this);
}

tKXButton32* TKeyPadForm::CreateButton(int Left, int Top, int Code, const std::string& Caption) {
  auto* b = new tKXButton32(this);
  // The copy comes first so that the lines below can override what was taken from the Can key.
  // Code holds the plain character in the low byte and the shifted one, if there is one, in the
  // second.
  CopyButtonProperties(CanButton, b);
  b->SetLatching(false);
  b->SetBounds(Left, Top, CanButton->Width(), CanButton->Height());
  b->Font.Color = gfx::clBlue;
  b->SetCaption(Caption);
  b->Tag = Code;
  b->SetParent(this);
  CharKeys.push_back(b);
  return b;
}

void TKeyPadForm::CreateAlphaPanel() {
  for (int r = 0; r < 4; ++r) {
    const tKeyRow& row = kKeyboard[r];
    for (int p = 1; p <= 12; ++p) {
      const uint8_t normal = uint8_t(row.Normal[p - 1]);
      // The last row has eleven characters, so the twelfth step reads the string's closing zero
      // and stops there.
      if (normal == 0) break;
      const uint8_t shifted = uint8_t(row.Shifted[p - 1]);
      std::string caption;
      // A letter key shows just its capital; another shows the shifted character over the plain
      // one, as "!_1". The underscore key needs a different break character, because '_' would be
      // taken as the break and not drawn.
      if (shifted >= 'A' && shifted <= 'Z')
        caption = CharText(shifted);
      else if (shifted == '_')
        caption = "_&-";
      else
        caption = CharText(shifted) + "_" + CharText(normal);
      // The first key of the second row lies at 1 * 26 + 52 + 11 = 89 across and 52 + 12 = 64
      // down. The "a" key's tag is 97 + 256 * 65 = 16737.
      tKXButton32* b = CreateButton(row.Indent * kHalfKey + p * kKeyPitch + kKeyOffset, r * kKeyPitch + kRowOffset,
                                    normal + 256 * shifted, caption);
      if (shifted == '_') b->CRchar = '&';  // "_" and "-" stand on two lines
    }
  }
}

void TKeyPadForm::CreateNumericPanel() {
  NumReturnButton->SetVisible(true);
  // The cursor, Select, right Shift and large OK keys need no hiding: they start at 610 or beyond,
  // past the pad's width of 228 or 296.
  for (tKXButton32* b : {CapsButton, ShiftLButton, CutButton, CopyButton, PasteButton, SpaceButton})
    b->SetVisible(false);
  // The whole-number pad has no point key, and Next takes that place: column 2 is at 2 * 52 + 11 =
  // 115, the left set below.
  NextButton->SetVisible(DataType == kpInteger);
  const char* const* pad = DataType == kpDecimal ? kDecimalPad : kIntegerPad;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const char ch = pad[r][c];
      if (ch == ' ') continue;
      CreateButton(c * kKeyPitch + kKeyOffset, r * kKeyPitch + kRowOffset, uint8_t(ch), std::string(1, ch));
    }
  CanButton->SetTop(kNumericLastRowTop);
  if (DataType == kpInteger) {
    NextButton->SetBounds(115, kNumericLastRowTop, 48, NextButton->Height());
    NextButton->SetGlyphs(CanButton->Glyphs());
  }
  DelLeftButton->SetLeft(167);
  DelRightButton->SetBounds(167, 64, DelRightButton->Width(), DelRightButton->Height());
  if (KeyPadMode == 3)
    for (tKXButton32* b : {SecondsButton, FeetButton, MetresButton, FramesButton, BPMButton}) b->SetVisible(true);
}

void TKeyPadForm::AllowNegative() {
  CanButton->SetCaption("-");
  CanButton->Font.Color = gfx::clBlack;
  // With this tag the key is typed on touch like any character, and its release no longer posts a
  // cancel.
  CanButton->Tag = kcMinus;
}

// Caps counts for the letters a to z alone, so it leaves digits and signs unshifted. Passing 0
// asks about the Shift keys only.
bool TKeyPadForm::IsShifted(int Code) const {
  return ShiftLButton->Value() != 0 || ShiftRButton->Value() != 0 ||
         (CapsButton->Value() != 0 && Code >= 'a' && Code <= 'z');
}

tKXButton32* TKeyPadForm::KeyFor(char c) const {
  const uint8_t u = uint8_t(c);
  for (tKXButton32* b : CharKeys)
    if ((b->Tag & 0xFF) == u || ((b->Tag >> 8) & 0xFF) == u) return b;
  return nullptr;
}

// Not null when the editor is a string grid's in-place editor. Next with Shift, OK and Can then go
// to the grid rather than to the editor.
ui::TWinControl* TKeyPadForm::EditorGrid() const {
  return Editor ? dynamic_cast<ui::TStringGrid*>(Editor->Parent()) : nullptr;
}

// Posted, so the key is handled after the current touch handler has returned. The Shift state
// travels in the message, as no real Shift key is down.
void TKeyPadForm::PostKeyDown(ui::TWinControl* target, int key, bool shifted) {
  sys::PostMessage(target->Handle(), ui::WM_KEYDOWN, sys::WPARAM(key), shifted ? ui::kKeyShifted : 0);
}

void TKeyPadForm::PostChar(ui::TWinControl* target, int c) {
  sys::PostMessage(target->Handle(), ui::WM_CHAR, sys::WPARAM(uint8_t(c)), 0);
}

void TKeyPadForm::ProcessKeyPress(int Code) {
  if (!Editor) return;
  ui::TEdit& e = *Editor;
  const bool selecting = SelectButton->Value() != 0;
  switch (Code) {
    case kcCut:
      e.CutToClipboard();
      SelectButton->SetValue(0);
      return;
    case kcCopy:
      e.CopyToClipboard();
      SelectButton->SetValue(0);
      return;
    case kcPaste:
      e.PasteFromClipboard();
      SelectButton->SetValue(0);
      return;
    case kcLeft:
      // With Select on, the selection shrinks from its right end. Otherwise the caret goes to one
      // before that end: start 2 and length 3 give 4. With nothing selected it steps left and
      // stops at 0.
      if (selecting && e.SelLength() > 0) {
        e.SetSelLength(e.SelLength() - 1);
      } else if (e.SelLength() > 0) {
        e.SetSelStart(e.SelStart() + e.SelLength() - 1);
      } else if (e.SelStart() > 0) {
        e.SetSelStart(e.SelStart() - 1);
      }
      return;
    case kcRight:
      // With Select on, the selection grows by one. Otherwise the caret lands one past the
      // selection's end: start 2 and length 3 give 6.
      if (selecting) {
        e.SetSelLength(e.SelLength() + 1);
      } else if (e.SelLength() == 0) {
        e.SetSelStart(e.SelStart() + 1);
      } else {
        e.SetSelStart(e.SelStart() + e.SelLength() + 1);
      }
      return;
    case kcDeleteRight:
      // With nothing selected, the character after the caret is selected first, so one call clears
      // either that character or the selection.
      if (e.SelLength() == 0) e.SetSelLength(1);
      e.ClearSelection();
      SelectButton->SetValue(0);
      return;
    default:
      // Shift, Caps, Select, Next, OK and Can also arrive here and do nothing; the latching keys
      // are read through their Value.
      if (Typed(Code)) PostChar(&e, Code);
      return;
  }
}

void TKeyPadForm::ButtonTouch(ui::TObject* Sender) {
  auto* key = dynamic_cast<tKXButton32*>(Sender);
  if (!Editor || !key) return;
  int code = int(key->Tag & 0xFF);
  if (IsShifted(code)) {
    const int shifted = int((key->Tag >> 8) & 0xFF);
    if (shifted != 0) code = shifted;
    // Next has no shifted code, so it is still 9 here. In a grid, Shift with Next moves up at
    // once, and ButtonRelease leaves out its Tab for the same case.
    if (code == kcNext) {
      if (ui::TWinControl* grid = EditorGrid()) {
        PostKeyDown(grid, ui::VK_UP, false);
        return;
      }
    }
  }
  ProcessKeyPress(code);
  // A second key touched while one is repeating types once and does not take over the repeat.
  // Eight ticks are counted down and the ninth repeats, about 9 * 55 = 495 ms after the touch.
  if (!RepeatKey && Repeats(code)) {
    RepeatKey = key;
    DelayCount = kFirstRepeatDelay;
    repeatTimer_->SetEnabled(true);
  }
  if (Editor) Editor->SetFocus();
}

void TKeyPadForm::ButtonRelease(ui::TObject* Sender) {
  auto* key = dynamic_cast<tKXButton32*>(Sender);
  if (!key) return;
  // The release of any key ends the repeat, whichever key was repeating.
  if (RepeatKey) {
    RepeatKey = nullptr;
    repeatTimer_->SetEnabled(false);
  }
  const int code = int(key->Tag & 0xFF);
  if (code == kcNext) {
    if (!Editor) return;
    const bool shifted = IsShifted(code);
    // Shifted in a grid the touch already moved up.
    if (!(shifted && EditorGrid())) PostKeyDown(Editor, ui::VK_TAB, shifted);
  } else if (code == kcReturn || code == kcCancel) {
    if (!Editor) return;
    // A grid takes OK and Can as characters 13 and 27; a plain editor takes the same numbers as
    // key-downs, where they are the Return and Escape keys.
    if (ui::TWinControl* grid = EditorGrid())
      PostChar(grid, code);
    else
      PostKeyDown(Editor, code, false);
  } else if ((code >= 32 && code <= 126) || code >= 128) {
    // A typed character releases a latched Shift; Caps stays.
    ShiftLButton->SetValue(0);
    ShiftRButton->SetValue(0);
  }
}

void TKeyPadForm::RepeatTimerEvent() {
  // Counts down both the pause before the first repeat and the wait after the last field. After
  // EditorExit, five ticks count and the sixth closes the form: 6 * 55 = 330 ms.
  if (DelayCount > 0) {
    --DelayCount;
    return;
  }
  // No editor came back during the wait. The timer stops before the form closes, and nothing of
  // the form is used after that.
  if (!Editor) {
    repeatTimer_->SetEnabled(false);
    FormClose();
    return;
  }
  // Shift is read again at each tick, so a change while the key is held alters what it repeats.
  if (RepeatKey && RepeatKey->TouchCount > 0) {
    int code = int(RepeatKey->Tag & 0xFF);
    if (IsShifted(code) && (RepeatKey->Tag >> 8) != 0) code = int((RepeatKey->Tag >> 8) & 0xFF);
    ProcessKeyPress(code);
  } else {
    repeatTimer_->SetEnabled(false);
    RepeatKey = nullptr;
  }
}

void TKeyPadForm::EditorEnter(ui::TEdit* aEditor) {
  Editor = aEditor;
  // Stops a running wait, so a keypad moved to the next field in time is not closed.
  repeatTimer_->SetEnabled(false);
  DelayCount = 0;
}

void TKeyPadForm::EditorExit(ui::TEdit* aEditor) {
  // When the next field has already taken the keypad, a late exit from the old one is ignored.
  if (aEditor != Editor) return;
  Editor = nullptr;
  RepeatKey = nullptr;
  DelayCount = kLingerTicks;
  repeatTimer_->SetEnabled(true);
  if (CallingButton) {
    CallingButton->SetValue(0);
    CallingButton = nullptr;
  }
}

// ---- Unit routines -------------------------------------------------------------------------

void ShowKeyPad(ui::TEdit* Editor, const gfx::TRect& Rect, bool Above) {
  if (!Editor || !Editor->Parent()) return;
  tKXLabel32* label = LabelOf(Editor);
  const bool numeric = label && label->Numeric();
  // An editor that no label owns, or whose label is not numeric, gets the full keyboard. Modes 2
  // and 3 then show nothing for it.
  const uint8_t wanted = numeric ? (label->Decimal ? kpDecimal : kpInteger) : kpKeyboard;
  const bool show = KeyPadMode == 1 || ((KeyPadMode == 2 || KeyPadMode == 3) && numeric);
  if (!show) return;
  ui::TWinControl* parent = Editor->Parent();
  // A label's editor lies on the label's parent; the field is the label.
  TRect r = Rect;
  // Inside a parent smaller than the pad, the whole parent counts as the field in that direction,
  // so the pad is placed clear of the parent and not just of the label.
  if (numeric) {
    if (parent->Width() < kPadSize) {
      r.Left = 0;
      r.Right = parent->Width();
    }
    if (parent->Height() < kPadSize) {
      r.Top = 0;
      r.Bottom = parent->Height();
    }
  }
  ui::TCustomForm* top = parent->ParentForm();
  if (!top) return;
  const gfx::TPoint o = parent->FormOrigin();
  r = r.Offset(o.X, o.Y);
  const int L = std::min(kScreenWidth, top->Width());
  const int H0 = std::min(kScreenHeight, top->Height());
  int W, H, left;
  if (wanted != kpKeyboard) {
    W = KeyPadMode == 3 ? kWidePadWidth : kPadSize;
    H = kPadSize;
    // Centred on the field but kept on the form: a field from 100 to 160 gives (260 - 228) / 2 =
    // 16.
    left = std::max(0, (r.Left + r.Right - W) / 2);
    if (left + W > L) left = L - W;
  } else {
    W = kKeyboardWidth;
    H = kKeyboardHeight;
    left = (L - kKeyboardWidth) / 2;
  }
  int topPos;
  // Below the field is preferred. With a height of 768, a field from 570 to 600 and a pad of 228,
  // 600 + 228 + 2 does not fit, so the pad goes to 570 - 228 - 3 = 339.
  if (Above || H0 < r.Bottom + H + 2) {
    topPos = r.Top - H - 3;
    // With no room above either, the pad goes to the top edge if the field has more space above it
    // than below, else to the bottom edge.
    if (topPos < 0) topPos = std::abs(H0 - r.Bottom) < r.Top ? 0 : H0 - H;
  } else {
    topPos = r.Bottom + 2;
  }
  TKeyPadForm* pad = nullptr;
  for (TKeyPadForm* k : KeyPads)
    if (k->Owner() == top) pad = k;
  // Taken off the list before closing, so that the list never holds two keypads for this form.
  if (pad && pad->DataType != wanted) {
    // A keypad of another kind goes; its editor, if any, is left as it is.
    KeyPads.erase(std::remove(KeyPads.begin(), KeyPads.end(), pad), KeyPads.end());
    pad->FormClose();
    pad = nullptr;
  }
  if (pad) {
    pad->SetBounds(left, topPos, pad->Width(), pad->Height());
    pad->EditorEnter(Editor);
  } else {
    pad = new TKeyPadForm(top, wanted, Editor, {left, topPos});
  }
  // Sets the width again for a reused pad too, as KeyPadMode may have changed between 228 and 296
  // since it was made.
  pad->SetBounds(left, topPos, W, H);
  pad->Show();
  pad->BringToFront();
  Editor->SetFocus();
}

// Starts the closing wait rather than closing at once; an editor that no keypad serves is ignored.
void HideKeyPad(ui::TEdit* Editor) {
  if (TKeyPadForm* k = ServingKeyPad(Editor)) k->EditorExit(Editor);
}

void HideKeyPadsOfForm(ui::TComponent* Form) {
  // The test comes before the decrement, so index 0 is still visited and the unsigned counter ends
  // the loop correctly.
  for (size_t i = KeyPads.size(); i-- > 0;) {
    TKeyPadForm* k = KeyPads[i];
    if (k->Editor && OwnedBy(k->Editor, Form)) HideKeyPad(k->Editor);
  }
}

// Reaches only keypads that already exist, so call it after ShowKeyPad. EditorExit sets the button
// back to 0 and forgets it.
void SetKeyPadCallingButton(tKXButton32* Button) {
  if (!Button) return;
  ui::TCustomForm* top = Button->ParentForm();
  for (TKeyPadForm* k : KeyPads)
    if (k->Owner() == top) k->CallingButton = Button;
}

void KeyPadAllowNegative(ui::TEdit* Editor) {
  if (TKeyPadForm* k = ServingKeyPad(Editor)) k->AllowNegative();
}

bool KeyPadShifted(ui::TEdit* Editor) {
  if (ui::KeyboardShiftState() & ui::ssShift) return true;
  TKeyPadForm* k = ServingKeyPad(Editor);
  return k && k->IsShifted(0);
}

void ShowKeyPadDelayUnits(ui::TEdit* Editor, int Unit, int BeatsPerBar, ui::TNotifyEvent Handler) {
  TKeyPadForm* k = ServingKeyPad(Editor);
  if (!k) return;
  const std::pair<tKXButton32*, int> units[] = {
      {k->SecondsButton, 0}, {k->FeetButton, 1}, {k->MetresButton, 2}, {k->BPMButton, 3}, {k->FramesButton, 4}};
  for (auto [b, n] : units) {
    // The value is set before the handler, so marking the current unit on a new keypad cannot call
    // Handler.
    b->SetValue(n == Unit ? 1 : 0);
    b->SetVisible(true);
    b->OnChange = Handler;
  }
  k->DecBPBButton->OnChange = Handler;
  k->IncBPBButton->OnChange = Handler;
  k->BPBReadout->SetCaption(std::to_string(BeatsPerBar));
  // The whole number is selected, so the first key typed replaces it.
  Editor->SelectAll();
}

int DelayUnitKeyNumber(const tKXButton32* Key) { return Key ? int(Key->MessageHeader() & 0xFF) : -1; }

void InitKeyPad() {
  KeyPadMode = 1;
  KeyPads.reserve(kKeyPadsCapacity);
  KeyPadShowHook = ShowKeyPad;
  KeyPadHideHook = HideKeyPad;
}
