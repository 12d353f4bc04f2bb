// The touch keypad on a headless screen: which pad a field gets and where,
// keys typed through the message loop, Shift and Caps, auto-repeat, the
// clipboard keys and the reuse of a keypad from field to field.
#include "ui/kit/KeyPad.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/sys/Messages.h"
#include "platform/ui/Clipboard.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

// Runs each test on a fresh 1024 by 768 form. Field makes an editable label, Open starts its edit
// and returns the newest keypad, Press works a key and Typed reads the result. The keypad mode,
// the shift state and KeyPads are global, so TearDown has to put them back for the next test.
class KeyPadTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    InitKeyPad();
    UseSavedFormPositions = false;
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    screen->SetColor(0x505050);
    screen->Show();
    ScreenForms = {};
    ScreenForms[0] = screen.get();
  }
  // The open edit ends first, while its label and pad still exist, and its messages are run before
  // anything is deleted. The pads are deleted through a copy of KeyPads, since a freed pad drops
  // out of that list.
  void TearDown() override {
    if (ActiveEditLabel && ActiveEditLabel->Editor) ActiveEditLabel->EditorExit(ActiveEditLabel->Editor);
    sys::ProcessMessages();
    for (TKeyPadForm* k : std::vector<TKeyPadForm*>(KeyPads)) delete k;
    screen.reset();
    ScreenForms = {};
    KeyPadMode = 1;
    ui::SetKeyboardShiftState(0);
  }
  // Fields span 400 to 520 across and are 24 high; the pad positions expected in the tests are
  // worked out from these numbers.
  tKXLabel32* Field(int top, bool numeric = false, bool decimal = false, ui::TWinControl* parent = nullptr) {
    auto* l = new tKXLabel32(parent ? static_cast<ui::TComponent*>(parent) : screen.get());
    l->SetBounds(400, top, 120, 24);
    l->SetEditable(true);
    l->SetNumeric(numeric);
    l->Decimal = decimal;
    l->SetParent(parent ? parent : screen.get());
    return l;
  }
  // Null means that no keypad exists at all; a pad left over from another field would be returned
  // too.
  TKeyPadForm* Open(tKXLabel32* l) {
    l->Edit();
    return KeyPads.empty() ? nullptr : KeyPads.back();
  }
  static void Press(tKXButton32* key) {
    key->Touch(1, 1);
    key->Release();
  }
  // Typed keys reach the editor through the message loop, so it has to run before the text is
  // read. Once the edit has ended there is no Editor and the caption holds the text.
  std::string Typed(tKXLabel32* l) {
    sys::ProcessMessages();
    return l->Editor ? l->Editor->Text() : l->Caption();
  }
  // The typed characters only: the pad's own repeat timer, due every 55 ms,
  // stays for the test to tick, however slowly the machine runs.
  std::string TypedWithoutTimers(tKXLabel32* l) {
    while (sys::MessagesWaiting()) sys::ProcessMessage();
    return l->Editor ? l->Editor->Text() : l->Caption();
  }
  std::unique_ptr<ui::TForm> screen;
};

}  // namespace

TEST_F(KeyPadTest, NumericOnlyModeOpensPadsForNumbersAlone) {
  KeyPadMode = 2;
  tKXLabel32* text = Field(100);
  EXPECT_EQ(Open(text), nullptr);
  text->EditorExit(text->Editor);
  tKXLabel32* number = Field(200, true);
  TKeyPadForm* pad = Open(number);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->DataType, kpInteger);
  EXPECT_EQ(pad->Width(), 228);
  EXPECT_EQ(pad->Height(), 228);
  // Below the field, centred on it.
  EXPECT_EQ(pad->Top(), 224 + 2);
  // Half of 400 + 520 - 228 puts the left edge at 346, so pad and field share the centre 460.
  EXPECT_EQ(pad->Left(), (400 + 520 - 228) / 2);
  EXPECT_TRUE(number->Editor && number->Editor->Focused());
  KeyPadMode = 0;
  number->EditorExit(number->Editor);
  tKXLabel32* none = Field(300, true);
  none->Edit();
  ASSERT_NE(none->Editor, nullptr);  // editing goes on without a keypad
  // The number field's pad may still be waiting in KeyPads, so the test looks for one bound to
  // this editor rather than for an empty list.
  for (TKeyPadForm* k : KeyPads) EXPECT_NE(k->Editor, none->Editor);
}

TEST_F(KeyPadTest, FieldsNearTheBottomGetTheirPadAbove) {
  TKeyPadForm* pad = Open(Field(700, true));
  ASSERT_NE(pad, nullptr);
  // Below the field the pad would end at 724 + 2 + 228 = 954, past 768, so it goes above with its
  // top at 469.
  EXPECT_EQ(pad->Top(), 700 - 228 - 3);
  // A short screen without room either side: the larger side's edge.
  auto* low = new ui::TForm(nullptr);
  low->SetBounds(0, 0, 1024, 400);
  low->Show();
  struct Case {
    int top, expected;
  };
  // At 150 there are 226 pixels below the field and 150 above, so the pad sits on the bottom edge
  // at 172. At 230 there are 230 above, but the gap of 3 leaves 227 for a pad 228 high, so it sits
  // at the top edge.
  for (Case c : {Case{150, 400 - 228}, Case{230, 0}}) {
    tKXLabel32* l = Field(c.top, true, false, low);
    l->Edit();
    TKeyPadForm* p = nullptr;
    for (TKeyPadForm* k : KeyPads)
      if (k->Owner() == low) p = k;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Top(), c.expected) << c.top;
    l->EditorExit(l->Editor);
  }
  // These pads belong to low, so they go before their owner is deleted.
  for (TKeyPadForm* k : std::vector<TKeyPadForm*>(KeyPads))
    if (k->Owner() == low) delete k;
  delete low;
}

TEST_F(KeyPadTest, TheKeyRightOfZeroIsNextOrThePoint) {
  TKeyPadForm* integer = Open(Field(100, true));
  ASSERT_NE(integer, nullptr);
  EXPECT_EQ(integer->NextButton->Left(), 115);
  EXPECT_EQ(integer->NextButton->Top(), 168);
  EXPECT_TRUE(integer->NextButton->Visible());
  EXPECT_EQ(integer->KeyFor('0')->Left(), 63);
  EXPECT_EQ(integer->KeyFor('.'), nullptr);
  ActiveEditLabel->EditorExit(ActiveEditLabel->Editor);
  tKXLabel32* d = Field(400, true, true);
  TKeyPadForm* decimal = Open(d);
  ASSERT_NE(decimal, nullptr);
  EXPECT_NE(decimal, integer);  // the other kind replaces it
  EXPECT_EQ(decimal->KeyFor('.')->Left(), 115);
  EXPECT_FALSE(decimal->NextButton->Visible());
  d->Editor->SetText("");
  Press(decimal->KeyFor('1'));
  Press(decimal->KeyFor('.'));
  Press(decimal->KeyFor('5'));
  EXPECT_EQ(Typed(d), "1.5");
  KeyPadAllowNegative(d->Editor);
  // With negatives allowed, CanButton types a minus at the caret, which therefore has to stand at
  // the start.
  d->Editor->SetSelStart(0);
  Press(decimal->CanButton);
  EXPECT_EQ(Typed(d), "-1.5");
}

TEST_F(KeyPadTest, HeldNumberKeyRepeatsOnTheNinthTickThenEveryTick) {
  tKXLabel32* l = Field(100, true);
  TKeyPadForm* pad = Open(l);
  l->Editor->SetText("");
  tKXButton32* five = pad->KeyFor('5');
  five->Touch(1, 1);
  EXPECT_EQ(TypedWithoutTimers(l), "5");
  for (int tick = 1; tick <= 8; ++tick) pad->RepeatTimerEvent();
  EXPECT_EQ(TypedWithoutTimers(l), "5");
  pad->RepeatTimerEvent();  // the ninth tick, about 495 ms
  EXPECT_EQ(TypedWithoutTimers(l), "55");
  pad->RepeatTimerEvent();
  EXPECT_EQ(TypedWithoutTimers(l), "555");
  five->Release();
  // The tick after the release stops the timer without typing.
  pad->RepeatTimerEvent();
  EXPECT_FALSE(pad->RepeatTimerRunning());
  EXPECT_EQ(TypedWithoutTimers(l), "555");
  // OK never repeats.
  pad->NumReturnButton->Touch(1, 1);
  EXPECT_EQ(pad->RepeatKey, nullptr);
  EXPECT_FALSE(pad->RepeatTimerRunning());
  pad->NumReturnButton->Release();
  sys::ProcessMessages();
  EXPECT_EQ(l->Caption(), "555");  // OK ended the edit with the typed text
}

TEST_F(KeyPadTest, ShiftTypesOneCapitalCapsStays) {
  tKXLabel32* l = Field(100);
  TKeyPadForm* pad = Open(l);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->DataType, kpKeyboard);
  EXPECT_EQ(pad->Left(), (1024 - 800) / 2);
  l->Editor->SetText("");
  Press(pad->ShiftLButton);
  Press(pad->KeyFor('q'));
  Press(pad->KeyFor('q'));
  EXPECT_EQ(Typed(l), "Qq");
  EXPECT_EQ(pad->ShiftLButton->Value(), 0);
  Press(pad->CapsButton);
  Press(pad->KeyFor('w'));
  Press(pad->KeyFor('1'));  // Caps shifts letters only
  Press(pad->KeyFor('e'));
  EXPECT_EQ(Typed(l), "QqW1E");
  EXPECT_NE(pad->CapsButton->Value(), 0);
  // Caps is still on here, yet Shift gives the upper sign of a digit key as usual.
  Press(pad->ShiftRButton);
  Press(pad->KeyFor('2'));
  EXPECT_EQ(Typed(l), "QqW1E\"");
  // The pound sign goes in as text that draws.
  Press(pad->ShiftLButton);
  Press(pad->KeyFor('3'));
  EXPECT_EQ(Typed(l), "QqW1E\"\xC2\xA3");
  EXPECT_EQ(pad->KeyFor('3')->Caption(), "\xC2\xA3_3");
  EXPECT_EQ(pad->KeyFor('-')->Caption(), "_&-");
  EXPECT_EQ(pad->KeyFor('1')->Caption(), "!_1");
}

TEST_F(KeyPadTest, ClipboardAndCaretKeys) {
  tKXLabel32* l = Field(100);
  TKeyPadForm* pad = Open(l);
  ui::TEdit* e = l->Editor;
  e->SetText("abcdef");
  e->SetSelStart(2);
  // With Select on, two steps right from caret 2 mark "cd". The cut leaves the caret at 2, Left
  // makes it 1 and the paste moves it to 3, so the two delete keys take the "b" after it and the
  // "d" before it.
  Press(pad->SelectButton);
  Press(pad->RightButton);
  Press(pad->RightButton);
  EXPECT_EQ(e->SelText(), "cd");
  Press(pad->CutButton);
  EXPECT_EQ(e->Text(), "abef");
  EXPECT_EQ(pad->SelectButton->Value(), 0);
  EXPECT_EQ(ui::ClipboardText(), "cd");
  Press(pad->LeftButton);
  Press(pad->PasteButton);
  EXPECT_EQ(e->Text(), "acdbef");
  Press(pad->DelRightButton);
  EXPECT_EQ(e->Text(), "acdef");
  Press(pad->DelLeftButton);
  EXPECT_EQ(Typed(l), "acef");
}

TEST_F(KeyPadTest, LeavingAndEnteringWithinFiveTicksReusesTheKeyPad) {
  tKXLabel32* a = Field(100, true);
  tKXLabel32* b = Field(140, true);
  TKeyPadForm* pad = Open(a);
  a->EditorExit(a->Editor);
  // The pad outlives the edit with a null Editor, and its timer ticks measure how long it waits
  // for another field.
  EXPECT_EQ(pad->Editor, nullptr);
  for (int tick = 0; tick < 5; ++tick) pad->RepeatTimerEvent();
  EXPECT_EQ(Open(b), pad);
  EXPECT_EQ(pad->Editor, b->Editor);
  EXPECT_EQ(pad->Top(), 164 + 2);
  // Left for good: freed on the sixth tick.
  b->EditorExit(b->Editor);
  // All six ticks are called on pad itself, so it must not be freed before the last of them.
  for (int tick = 0; tick < 6; ++tick) pad->RepeatTimerEvent();
  sys::ProcessMessages();
  EXPECT_TRUE(KeyPads.empty());
}

TEST_F(KeyPadTest, KeyboardAsTheScreenShowsIt) {
  TKeyPadForm* pad = Open(Field(100));
  ASSERT_NE(pad, nullptr);
  pad->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(pad->Surface(), "tests/ui/kit/reference", "kit_keypad"));
}
