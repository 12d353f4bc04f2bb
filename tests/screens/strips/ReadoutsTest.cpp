// Readout texts in the operator's units, typed values read back, and the
// enlargement of readouts the operator changes.
#include "screens/strips/Readouts.h"

#include <gtest/gtest.h>

#include "core/model/ConsoleRoutines.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"

namespace {

// Drops only the leading padding. The text must hold a non-blank character, because substr throws
// when find_first_not_of returns npos.
std::string Trim(const std::string& s) { return s.substr(s.find_first_not_of(' ')); }

// Unit and decimals follow the value before rounding: 999.9 stays in Hz although it prints as
// 1000, and 9999 keeps two decimals and prints as 10.00 kHz.
TEST(Readouts, Frequencies) {
  struct Case {
    float Hz;
    const char* Text;
    const char* Unit;
  } cases[] = {{50, "50.0", "Hz"},       {440, "440", "Hz"},     {999.9f, "1000", "Hz"},
               {2500, "2.50", "kHz"},    {9999, "10.00", "kHz"}, {12000, "12.0", "kHz"}};
  ui::TForm owner(nullptr);
  auto* unit = new tKXLabel32(&owner);
  for (const Case& c : cases) {
    std::string text;
    FormatFrequency(unit, text, c.Hz);
    EXPECT_EQ(Trim(text), c.Text) << c.Hz;
    EXPECT_EQ(unit->Caption(), c.Unit) << c.Hz;
  }
}

TEST(Readouts, DelaysInEveryUnit) {
  // FrameRate is a global that other tests read too, so it is put back at the end.
  const int savedRate = FrameRate;
  FrameRate = 25;
  // Repeats matters only to the tempo rows here: 0.5 s is 60 / 0.5 = 120 bpm at 4 and 120 * 3 / 4
  // = 90 at 3. A zero delay shows 0 instead of dividing by it. At 25 frames, 0.2 s gives 5.0.
  struct Case {
    uint8_t Units;
    uint8_t Repeats;
    float Seconds;
    const char* Text;
    const char* Unit;
  } cases[] = {
      {duTime, 4, 0.0005f, "500", "uS"}, {duTime, 4, 0.02f, "20.0", "mS"},  {duTime, 4, 0.005f, "5.00", "mS"},
      {duTime, 4, 2.0f, "2.00", "S"},    {duFeet, 4, 0.01f, "11.3", "ft"},  {duFeet, 4, 0.5f, "563", "ft"},
      {duMetres, 4, 0.01f, "3.43", "M"}, {duMetres, 4, 1.0f, "343.2", "M"}, {duMetres, 4, 5.0f, "1716", "M"},
      {duTempo, 4, 0, "0", "bpm"},       {duTempo, 4, 0.5f, "120", "bpm"},  {duTempo, 3, 0.5f, "90", "bpm"},
      {duFrames, 4, 0.2f, "5.0", "fps"},
  };
  for (const Case& c : cases) {
    std::string unit, text;
    FormatDelayUnits(c.Units, c.Repeats, unit, text, c.Seconds);
    EXPECT_EQ(Trim(text), c.Text) << int(c.Units) << " " << c.Seconds;
    EXPECT_EQ(unit, c.Unit) << int(c.Units) << " " << c.Seconds;
  }
  std::string unit, text;
  FormatDelayUnits(duSamples, 4, unit, text, 0.01f);
  EXPECT_EQ(unit, "sam");
  EXPECT_EQ(text.size(), 6u);  // "%6.0f" of the samples at the console's rate
  FrameRate = savedRate;
}

TEST(Readouts, TypedValuesReadBackInTheBaseUnit) {
  const int savedRate = FrameRate;
  FrameRate = 25;
  // Min and Max are in the base unit, not the typed one. The last two rows clamp: 5 mS rises to
  // 0.01 s and 900 mS drops to 0.5 s.
  struct Case {
    const char* Text;
    const char* Units;
    float Min, Max, Expected;
  } cases[] = {
      {"20", "mS", 0, 1, 0.02f},    {"500", "uS", 0, 1, 0.0005f},  {"11.26", "ft", 0, 1, 0.01f},
      {"3.432", "M", 0, 1, 0.01f},  {"5", "fps", 0, 1, 0.2f},      {"120", "bpm", 0, 2, 0.5f},
      {" 7 ", "dB", -20, 20, 7},    {"5", "mS", 0.01f, 1, 0.01f},  {"900", "mS", 0, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    std::optional<float> v = ParseUnitValue(c.Text, c.Units, c.Min, c.Max);
    // Must stop the test here, as the next line dereferences the optional.
    ASSERT_TRUE(v) << c.Text;
    EXPECT_NEAR(*v, c.Expected, 1e-5) << c.Text << " " << c.Units;
  }
  FrameRate = savedRate;
}

// Trailing characters refuse the whole text, and so do nan and inf, which no range could clamp
// sensibly.
TEST(Readouts, TextThatIsNoNumberIsRefused) {
  for (const char* t : {"", "abc", "12x", "1,2,3", "nan", "inf"})
    EXPECT_FALSE(ParseUnitValue(t, "mS", 0, 1)) << t;
}

TEST(Readouts, LabelColours) {
  // Red sits in the lowest byte, then green, then blue.
  EXPECT_EQ(ChannelLabelColour(1), gfx::TColor(222 | 58 << 8 | 58 << 16));
  EXPECT_EQ(ChannelLabelColour(5), gfx::TColor(166 | 225 << 8 | 248 << 16));
  EXPECT_EQ(ChannelLabelColour(0), gfx::TColor(0xFFFFFF));
  EXPECT_EQ(ChannelLabelColour(9), gfx::TColor(0xFFFFFF));
  EXPECT_EQ(MeterLabelColour(true), gfx::TColor(0xFF0000));
  EXPECT_EQ(MeterLabelColour(false), gfx::TColor(0));
}

TEST(Readouts, EnlargedWhileChangingAndShrunkHalfASecondAfter) {
  ui::TForm form(nullptr);
  auto* r = new tKXLabel32(&form);
  r->SetBounds(10, 20, 40, 12);
  r->Font.Size = 7;
  EnlargeReadout(r);
  // The corner moves one pixel up and left while 40x12 grows to 44x14.
  EXPECT_EQ(r->BoundsRect(), TRect(9, 19, 9 + 44, 19 + 14));
  EXPECT_EQ(r->Font.Size, 8);
  EXPECT_TRUE(r->Font.Style & gfx::fsBold);
  // One tick short of the five that shrink it. The next call restarts the count; otherwise the
  // second run of four would already have shrunk it.
  for (int tick = 0; tick < 4; ++tick) ServiceEnlargedReadouts();
  EnlargeReadout(r);  // a further change keeps it enlarged, grown once
  EXPECT_EQ(r->Font.Size, 8);
  for (int tick = 0; tick < 4; ++tick) ServiceEnlargedReadouts();
  EXPECT_EQ(EnlargedReadoutCount(), 1);
  ServiceEnlargedReadouts();
  EXPECT_EQ(EnlargedReadoutCount(), 0);
  EXPECT_EQ(r->BoundsRect(), TRect(10, 20, 50, 32));
  EXPECT_EQ(r->Font.Size, 7);
  EXPECT_FALSE(r->Font.Style & gfx::fsBold);
}

TEST(Readouts, ClosingFormDropsItsReadouts) {
  ui::TForm form(nullptr);
  auto* r = new tKXLabel32(&form);
  EnlargeReadout(r);
  ASSERT_EQ(EnlargedReadoutCount(), 1);
  // Takes effect at once, without waiting for service ticks, so none is left to reach a label of a
  // closed form.
  DropEnlargedReadouts(&form);
  EXPECT_EQ(EnlargedReadoutCount(), 0);
}

}  // namespace
