// The memo as the notes panel edits it: the whole text in and out, typing
// at the caret (line breaks, backspace across lines, 8-bit characters kept
// as UTF-8), the length limit, and the caret put at a touched character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace {

class MemoEditing : public ::testing::Test {
protected:
  MemoEditing() {
    memo = new ui::TMemo(&form);
    memo->SetBounds(0, 0, 300, 200);
    memo->SetParent(&form);
    form.Show();
  }
  void Type(const std::string& keys) {
    for (char k : keys) {
      char c = k;
      memo->KeyPress(c);
    }
  }
  ui::TForm form{nullptr};
  ui::TMemo* memo = nullptr;
};

TEST_F(MemoEditing, TypingEditsAtTheCaret) {
  const struct {
    const char* Start;
    int Line, Column;
    std::string Keys;
    const char* After;
    int CaretLine, CaretColumn;
  } cases[] = {
      {"", 0, 0, "ab", "ab", 0, 2},
      {"ab", 0, 1, "\r", "a\r\nb", 1, 0},
      {"a\r\nb", 1, 0, "\b", "ab", 0, 1},
      {"ab\r\ncd", 0, 0, "\b", "ab\r\ncd", 0, 0},
      {"ab", 0, 2, "\xE9", "ab\xC3\xA9", 0, 4},
      {"ab\xC3\xA9", 0, 4, "\b", "ab", 0, 2},
      {"one\ntwo\rthree", 2, 5, "!", "one\r\ntwo\r\nthree!", 2, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Start);
    memo->SetText(c.Start);
    EXPECT_FALSE(memo->Modified);
    memo->SetCaret(c.Line, c.Column);
    Type(c.Keys);
    EXPECT_EQ(memo->Text(), c.After);
    EXPECT_EQ(memo->CaretLine(), c.CaretLine);
    EXPECT_EQ(memo->CaretColumn(), c.CaretColumn);
    EXPECT_EQ(memo->Modified, std::string(c.Start) != c.After);
  }
}

TEST_F(MemoEditing, TheLengthLimitHoldsForTextAndTyping) {
  memo->MaxLength = 4;
  memo->SetText("abcdefg");
  EXPECT_EQ(memo->Text(), "abcd");
  memo->SetText("abc");
  memo->SetCaret(0, 3);
  Type("\r");
  EXPECT_EQ(memo->Text(), "abc") << "a line break counts two and would pass the limit";
  Type("de");
  EXPECT_EQ(memo->Text(), "abcd");
}

TEST_F(MemoEditing, ATouchPutsTheCaretAtTheTouchedCharacter) {
  memo->SetText("abcd\r\nxy");
  const int line = gfx::FontMetrics(memo->Font).Height;
  const int ab = gfx::TextWidth(memo->Font, "ab"), c = gfx::TextWidth(memo->Font, "c");
  const struct {
    int X, Y, Line, Column;
  } cases[] = {
      {3 + ab + 1, 2 + line / 2, 0, 2},          // on the left half of "c"
      {3 + ab + c - 1, 2 + line / 2, 0, 3},      // its right half
      {250, 2 + line + line / 2, 1, 2},          // past the end of "xy"
      {0, 150, 1, 0},                            // below the last line
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.X << "," << t.Y);
    memo->MouseDown(ui::TMouseButton::mbLeft, {}, t.X, t.Y);
    EXPECT_EQ(memo->CaretLine(), t.Line);
    EXPECT_EQ(memo->CaretColumn(), t.Column);
    EXPECT_TRUE(memo->Focused());
  }
}

}  // namespace
