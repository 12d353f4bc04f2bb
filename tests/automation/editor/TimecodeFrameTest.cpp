// The time editor: its limits, refused entries, the hundredths mode and
// the encoder, and the "Enter Time" window as an operator sees it.
#include <gtest/gtest.h>

#include <string>

#include "automation/editor/TimecodeFrame.h"
#include "core/model/ConsoleRoutines.h"
#include "platform/ui/Forms.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

// Drives the time editor through its edit form, which Frame() creates on first use, and compares
// three views of one time: the count in quarter frames, the captions of the fields, and the change
// callback. Entries go in as captions followed by Change, as whole values through SetValue, or
// through SetCurveValue. FrameRate is a global that sets the size of a second in the count, so a
// test that needs another rate sets it before asking for the frame.
constexpr const char* kReferences = "tests/automation/editor/reference";

class TimecodeFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    FrameRate = 25;
    main.SetBounds(0, 0, 1024, 768);
  }
  // Deletes the form while main, which it was constructed with, still exists; if no test made a
  // form the pointer is null and the delete does nothing. The global frame rate is put back for
  // later tests.
  void TearDown() override {
    delete form;
    sys::ProcessMessages();
    FrameRate = 25;
  }
  TTimecodeFrame& Frame() {
    if (!form) form = new TTimecodeEditForm(&main);
    return *form->TimecodeFrame;
  }
  // A field edited on the keypad: the text it ends with.
  static void Type(tKXLabel32* Field, const std::string& Text) {
    Field->SetCaption(Text);
    Field->Change();
  }
  // Reads the captions and not the value, so it also covers padding and the separator, which is a
  // colon or a point depending on the mode.
  static std::string Shown(const TTimecodeFrame& f) {
    return f.HoursLabel->Caption() + ":" + f.MinutesLabel->Caption() + ":" + f.SecondsLabel->Caption() +
           f.DecimalPointLabel->Caption() + f.FramesLabel->Caption();
  }
  ui::TForm main{nullptr};
  TTimecodeEditForm* form = nullptr;
};

TEST_F(TimecodeFrameTest, TheValueIsHeldWithinItsLimits) {
  // Counts are quarter frames: at 25 fps a second is 100, so 01:02:03 is 372300 and the extra 16
  // are 4 frames. A day is 24 * 3600 * 4 = 345600 times the rate.
  const struct {
    int Rate;
    int32_t Written, Held;
    const char* Shown;
  } rows[] = {
      {25, 9000000, 8640003, "00:00:00:00"},  // 24 hours and 3 quarter frames show as 0
      {25, -5, 0, "00:00:00:00"},
      {25, ((1 * 60 + 2) * 60 + 3) * 100 + 16, ((1 * 60 + 2) * 60 + 3) * 100 + 16, "01:02:03:04"},
      {30, 30 * 345600, 30 * 345600, "00:00:00:00"},
  };
  for (auto r : rows) {
    FrameRate = r.Rate;
    // Clearing the pointer after the delete makes Frame() build a new form under this row's rate.
    delete form;
    form = nullptr;
    Frame().SetValue(r.Written);
    EXPECT_EQ(Frame().Value(), r.Held) << r.Written;
    EXPECT_EQ(Shown(Frame()), r.Shown) << r.Written;
    EXPECT_EQ(Frame().MaxTimecode, r.Rate * 345600 + 3);
  }
}

TEST_F(TimecodeFrameTest, EntriesOutsideAFieldsRangeAreRefused) {
  int changes = 0;
  Frame().fOnChange = [&](ui::TObject*) { ++changes; };
  Frame().SetValue(((0 * 60 + 12) * 60 + 30) * 100);  // 00:12:30:00
  // The rows build on one another: a refused entry must leave the time that the rows before it
  // reached.
  const struct {
    int Field;
    const char* Typed;
    const char* Shown;
    int Changes;
  } rows[] = {
      {1, "60", "00:12:30:00", 0},  // minutes end at 59
      {1, "x7", "00:12:30:00", 0},  // no number
      {3, "25", "00:12:30:00", 0},  // frames end at FrameRate - 1
      {3, "24", "00:12:30:24", 1},
      {0, "23", "23:12:30:24", 1},
      {0, "24", "23:12:30:24", 0},
      {2, "7", "23:12:07:24", 1},   // shown in two places
      {2, "07", "23:12:07:24", 0},  // the same number changes nothing
  };
  // Indexed by the Field column of the rows: hours, minutes, seconds, frames.
  tKXLabel32* fields[4] = {Frame().HoursLabel, Frame().MinutesLabel, Frame().SecondsLabel, Frame().FramesLabel};
  for (auto r : rows) {
    changes = 0;
    Type(fields[r.Field], r.Typed);
    EXPECT_EQ(Shown(Frame()), r.Shown) << r.Typed;
    EXPECT_EQ(changes, r.Changes) << r.Typed;
  }
  EXPECT_EQ(Frame().Value(), TimecodeToCount(23, 12, 7, false, 24));
}

TEST_F(TimecodeFrameTest, HundredthsModeCountsHundredthsOfASecond) {
  FrameRate = 30;
  Frame().SetDecimal(true);
  EXPECT_EQ(Frame().DecimalPointLabel->Caption(), ".");
  EXPECT_EQ(form->FieldNames[3]->Caption(), "1/100th");
  Type(Frame().SecondsLabel, "01");
  Type(Frame().FramesLabel, "50");
  // At 30 fps a second is 120 quarter frames, and 50 hundredths are 60, which gives 180.
  EXPECT_EQ(Frame().Value(), 4 * 30 + 60);
  Type(Frame().FramesLabel, "99");
  // 99 hundredths are 118.8 quarter frames, not a whole count, yet the field must keep showing
  // what was typed.
  EXPECT_EQ(Frame().FramesLabel->Caption(), "99");
  // Back to frames: the same time, its last field in frames.
  Frame().SetValue(4 * 30 + 60);
  Frame().SetDecimal(false);
  // The 60 quarter frames beyond the full second are 15 frames.
  EXPECT_EQ(Shown(Frame()), "00:00:01:15");
  EXPECT_EQ(form->FieldNames[3]->Caption(), "frames");
  EXPECT_EQ(Frame().Value(), 180);
  Frame().SetDecimal(true);
  EXPECT_EQ(Shown(Frame()), "00:00:01.50");
}

TEST_F(TimecodeFrameTest, TurningAFieldEntersItsValue) {
  Frame().SetValue(0);
  Frame().MinutesLabel->SetCurveValue(12);
  EXPECT_EQ(Frame().MinutesLabel->Caption(), "12");
  EXPECT_EQ(Frame().Value(), TimecodeToCount(0, 12, 0, false, 0));
  // 24 is the highest frame number at 25 fps.
  Frame().FramesLabel->SetCurveValue(24);
  EXPECT_EQ(Frame().Frames, 24);
}

TEST_F(TimecodeFrameTest, TheEnterTimeWindow) {
  Frame().SetValue(TimecodeToCount(1, 23, 45, false, 12));
  // The form is painted as a child of main, so the picture is cut out of main's surface at the
  // form's bounds.
  form->SetParent(&main);
  form->Show();
  main.PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(form->Width(), form->Height());
  shot.CopyPixels(0, 0, form->BoundsRect(), main.Surface());
  EXPECT_EQ(form->Title(), "Enter Time");
  EXPECT_EQ(form->CloseButton->Caption(), "OK");
  EXPECT_EQ(form->UndoButton->Caption(), "CANCEL");
  EXPECT_TRUE(testsupport::MatchesReference(shot, kReferences, "enter-time"));
}

}  // namespace
