// The safe button: the value its flags give, the colours each value paints
// in, and a touch that reports without changing the value.
#include <gtest/gtest.h>

#include "automation/AutomationTracks.h"
#include "automation/editor/SafeButton.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "support/ReferenceImage.h"

namespace {

// Builds six buttons on one form, so that button v can stand for value v, and checks them from
// both ends: flags in and value out, then value in and painted pixels out. The pixel checks read
// the form's own surface, so the values must be set and the form painted first. The last test
// calls Touch and Release directly and follows the touch count and the two callbacks.
constexpr const char* kSafeReferences = "tests/automation/editor/reference";

// The screen pixel of a class-library colour.
gfx::TColor32 SafePixel32(TColor c) { return gfx::Color32(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)); }

class SafeButtonWorld : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    // Buttons are 50 wide at a pitch of 60 starting at 10, so the last ends at 360 and a margin of
    // 10 remains.
    main.SetBounds(0, 0, 6 * 60 + 10, 50);
    main.SetColor(0x202020);
    for (int v = 0; v < 6; ++v) {
      buttons[v] = new tSafeButton(&main);
      buttons[v]->SetBounds(10 + 60 * v, 10, 50, 30);
      buttons[v]->SetColor(0x404040);
      buttons[v]->SetBorderSize(2);
      buttons[v]->SetText("safe");
      buttons[v]->SetParent(&main);
    }
  }
  void TearDown() override { sys::ProcessMessages(); }
  ui::TForm main{nullptr};
  tSafeButton* buttons[6] = {};
};

TEST_F(SafeButtonWorld, TheFlagsGiveTheValue) {
  struct tRow {
    uint8_t Flags, Value;
  } const rows[] = {{0, 0}, {sfInScopeNotSafe, 0}, {sfInScopeNotSafe | sfInScopeSafe, 1}, {sfInScopeSafe, 2},
                    {sfOutOfScopeSafe, 3}, {sfAll, 4}, {sfInScopeSafe | sfOutOfScopeSafe, 5}};
  // One button takes all the rows in turn, so a value left over from the previous flags would show
  // up as a failure.
  for (const tRow& r : rows) {
    buttons[0]->SetSafe(r.Flags);
    EXPECT_EQ(buttons[0]->Value(), r.Value) << int(r.Flags);
  }
}

TEST_F(SafeButtonWorld, EachValuePaintsInItsColours) {
  struct tRow {
    TColor Outer, Inner, Face, Text;
  } const rows[] = {
      {0xDE7F04, 0x301B00, 0x404040, gfx::clWhite},   // not safe: the face stays
      {0xFFC74D, 0x4B2B01, 0xDE7F04, gfx::clWhite},   // partly
      {0xFFEFCB, 0xDE7F04, 0xFFC74D, gfx::clBlack},   // safe
      {0xDE7F04, 0x301B00, 0x4B2B01, 0xFFFF00},       // outside the scope
      {0xFFC74D, 0x4B2B01, 0xDE7F04, 0xFFFF00},
      {0xFFEFCB, 0xDE7F04, 0xFFC74D, gfx::clBlue},
  };
  for (int v = 0; v < 6; ++v) buttons[v]->SetValue(v);
  main.PaintAll();
  for (int v = 0; v < 6; ++v) {
    const tSafeButton& b = *buttons[v];
    const int x = b.Left(), y = b.Top();
    EXPECT_EQ(main.Surface().Pixel(x, y), SafePixel32(rows[v].Outer)) << v;
    EXPECT_EQ(main.Surface().Pixel(x + b.Width() - 1, y + b.Height() - 1), SafePixel32(rows[v].Inner)) << v;
    // With a border size of 2, an offset of 4 is past the border and lands on the face.
    EXPECT_EQ(main.Surface().Pixel(x + 4, y + 4), SafePixel32(rows[v].Face)) << v;
    EXPECT_EQ(b.OnTextColour, rows[v].Text) << v;
    EXPECT_EQ(b.Font.Color, rows[v].Text) << v;
  }
  gfx::TBitmap32 shot;
  shot.SetSize(main.Width(), main.Height());
  shot.CopyPixels(0, 0, main.BoundsRect(), main.Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, kSafeReferences, "safe-buttons"));
}

TEST_F(SafeButtonWorld, ATouchReportsEveryTimeButLeavesTheValue) {
  tSafeButton& b = *buttons[0];
  // The value is set before the handlers are attached, so the counts below come from the touches
  // alone.
  b.SetValue(2);
  int touches = 0, changes = 0;
  b.OnTouch = [&](ui::TObject*) { ++touches; };
  b.OnChange = [&](ui::TObject*) { ++changes; };
  b.Touch(5, 5);
  b.Touch(5, 5);
  EXPECT_EQ(b.TouchCount, 2);
  // Two touches without a release between them: OnTouch runs for the first only, while OnChange
  // runs for both.
  EXPECT_EQ(touches, 1);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(b.Value(), 2);
  // It takes as many releases as touches to bring the count back to 0.
  b.Release();
  b.Release();
  EXPECT_EQ(b.TouchCount, 0);
  EXPECT_EQ(b.Value(), 2);
}

}  // namespace
