// The row keys of an output strip: the texts and colour of each row
// function the output serves, the lock mark, the Pellark dynamics shown as
// the console's own, a function the strip cannot show leaving the key dark,
// and nothing on surfaces 0 and 3.
#include <gtest/gtest.h>

#include <string>

#include "OutputStripWorld.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FaderModule.h"
#include "core/modules/SoloModule.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripRows.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Rotary32.h"

namespace {

// The hook set in SetUp reports this port for each strip, and the tests read the glyphs back from
// it, so both sides must use the same number.
constexpr int kRowKeyPort = 1;

// Swaps the global form hooks for ones that route every row key to one port and record its colour.
// A test calls DisplayRowLCD, copies the glyph queued in PendingLCDGlyphs and compares it with the
// one Drawn makes from the expected texts, so no picture is stored here.
class OutputRowKeys : public tOutputStripWorld {
protected:
  void SetUp() override {
    tOutputStripWorld::SetUp();
    InitLCDGlyphs();
    // Surfaces 0 and 3 get a port here too, so a key left empty on them is the strip's own
    // decision. With Key at 0, a row's glyph lands at index RowLCDKey(row).
    ChannelFormHooks.StripLCDKey = [](int Surface, int, int& Port, int& Key) {
      Port = kRowKeyPort;
      Key = 0;
      return Surface >= 0;
    };
    ChannelFormHooks.SetLCDKeyColours = [this](int, int, int Off, int) { colour = Off; };
    ClearKeys();
  }
  void TearDown() override {
    ClearKeys();
    // The hooks capture the fixture and, in one test, a local variable of the test body, so they
    // are dropped before the base class tears down its world.
    ChannelFormHooks = tChannelFormHooks();
    tOutputStripWorld::TearDown();
  }
  static void ClearKeys() {
    for (auto& port : PendingLCDGlyphs)
      for (std::string& key : port) key.clear();
  }
  // What the key would carry with these texts.
  static std::string Drawn(int Key, const char* Name, const char* Parameter, const char* Footer, int Colour) {
    // Clears every port, before and after drawing, so the glyph under test must be copied out
    // before this is called.
    ClearKeys();
    ShowLCDValue(kRowKeyPort, Key, Name, Parameter, Footer, false, Colour, 16);
    std::string glyph = PendingLCDGlyphs[kRowKeyPort][size_t(Key)];
    ClearKeys();
    return glyph;
  }
  int colour = -1;
};

TEST_F(OutputRowKeys, EachRowFunctionShowsItsTextsAndColour) {
  auto* strip = Strip<TOutputChannelForm>(Of(cgAuxOutputs, 1));
  ASSERT_NE(strip, nullptr);
  // Trim and delay colours come from the strip's own knobs, so the expectation follows a change of
  // knob colour.
  const int trim = NearestLCDColourIndex(gfx::Color32(strip->BussTrimFrame->TrimGain->Color()));
  const int delay = NearestLCDColourIndex(gfx::Color32(strip->BussTrimFrame->InputDelay->Color()));
  // Several functions share a text: 9 and 56 both read GAIN, 14 and 57 both THRESH. Index 3 or the
  // gate module turns DYN 1 into DYN 2, and the THRESH colour from 5 into 21.
  struct {
    uint32_t ID;
    const char *Name, *Parameter, *Footer;
    int Colour;  // -1 the trim's, -2 the delay's
  } cases[] = {
      {StripHeader(1, mtBussTrim), "INPUT", "TRIM", "PHASE", -1},
      {StripHeader(9, mtDynamics), "DYN 1", "GAIN", "ON/OFF", 22},
      {StripHeader(56, mtDynamics), "DYN 1", "GAIN", "ON/OFF", 22},
      {StripHeader(57, mtDynamics), "DYN 1", "THRESH", "ON/OFF", 5},
      {StripHeader(14, mtVorneCompressor), "DYN 1", "THRESH", "ON/OFF", 5},
      {StripHeader(14, mtDynamics, 3), "DYN 2", "THRESH", "ON/OFF", 21},
      {StripHeader(14, mtVorneGate), "DYN 2", "THRESH", "ON/OFF", 21},
      {StripHeader(8, mtDelay), "DELAY", "COARSE", "ON/OFF", -2},
      {StripHeader(23, mtDelay), "DELAY", "FINE", "ON/OFF", -2},
  };
  for (const auto& k : cases) {
    const int want = k.Colour == -1 ? trim : k.Colour == -2 ? delay : k.Colour;
    // Reset for each case, so a colour left from the case before cannot pass: if the hook is not
    // called, -1 is compared with, say, 22.
    colour = -1;
    strip->DisplayRowLCD(k.ID, 1, 1);
    const std::string shown = PendingLCDGlyphs[kRowKeyPort][size_t(RowLCDKey(1))];
    // Two empty strings would compare equal below, so an undrawn key is caught here.
    EXPECT_FALSE(shown.empty()) << k.Name << " " << k.Parameter;
    EXPECT_EQ(shown, Drawn(RowLCDKey(1), k.Name, k.Parameter, k.Footer, want)) << k.Name << " " << k.Parameter;
    EXPECT_EQ(colour, want) << k.Name << " " << k.Parameter;
  }
  // A locked row is marked.
  strip->AssignedRowLocked[2] = true;
  strip->DisplayRowLCD(StripHeader(57, mtDynamics), 1, 2);
  const std::string locked = PendingLCDGlyphs[kRowKeyPort][size_t(RowLCDKey(2))];
  EXPECT_EQ(locked, Drawn(RowLCDKey(2), "*DYN 1", "THRESH", "ON/OFF", 5));
}

TEST_F(OutputRowKeys, RowTwoTellsTheAlternateSolosBussAndModeUnlessShiftIsHeld) {
  auto* strip = Strip<TOutputChannelForm>(Of(cgAuxOutputs, 1));
  ASSERT_NE(strip, nullptr);
  const auto* fader = dynamic_cast<const tFaderModule*>(Of(cgAuxOutputs, 1)->FindModule(mtFader, 0));
  ASSERT_TRUE(fader && fader->AlternateSoloControl) << "the aux has no alternate solo";
  // Restored on the last line. Only EXPECTs follow, which do not leave the function; an ASSERT
  // added in between could skip the restore.
  const uint32_t saved = ConsoleRec.ExtraOptions;
  ConsoleRec.ExtraOptions |= 1u << 3;
  bool shift = false;
  ChannelFormHooks.Function2Active = [&shift](int) { return shift; };
  const uint32_t threshold = StripHeader(57, mtDynamics);
  strip->DisplayRowLCD(threshold, 1, 2);
  std::string shown = PendingLCDGlyphs[kRowKeyPort][size_t(RowLCDKey(2))];
  EXPECT_EQ(shown, Drawn(RowLCDKey(2), "DYN 1", "THRESH", "PFL 1", 5));
  // Without a solo module or its AFL control, the AFL footer goes unchecked.
  if (tSoloModule* solo = SoloModules[0]; solo && solo->SoloAFLControl) {
    const float before = solo->SoloAFLControl->OutputValue;
    solo->SoloAFLControl->OutputValue = 1;
    strip->DisplayRowLCD(threshold, 1, 2);
    shown = PendingLCDGlyphs[kRowKeyPort][size_t(RowLCDKey(2))];
    EXPECT_EQ(shown, Drawn(RowLCDKey(2), "DYN 1", "THRESH", "AFL 1", 5));
    solo->SoloAFLControl->OutputValue = before;
  }
  // Row 1 and a held shift keep the row's own footer.
  strip->DisplayRowLCD(threshold, 1, 1);
  shown = PendingLCDGlyphs[kRowKeyPort][size_t(RowLCDKey(1))];
  EXPECT_EQ(shown, Drawn(RowLCDKey(1), "DYN 1", "THRESH", "ON/OFF", 5));
  // The hook holds this variable by reference, so the next draw sees the change while the option
  // bit stays set.
  shift = true;
  strip->DisplayRowLCD(threshold, 1, 2);
  shown = PendingLCDGlyphs[kRowKeyPort][size_t(RowLCDKey(2))];
  EXPECT_EQ(shown, Drawn(RowLCDKey(2), "DYN 1", "THRESH", "ON/OFF", 5));
  ConsoleRec.ExtraOptions = saved;
}

TEST_F(OutputRowKeys, SurfacesZeroAndThreeGetNoTextAndAnUnknownFunctionLeavesTheKeyDark) {
  auto* strip = Strip<TOutputChannelForm>(Of(cgAuxOutputs, 1));
  ASSERT_NE(strip, nullptr);
  for (int surface : {0, 3}) {
    strip->DisplayRowLCD(StripHeader(57, mtDynamics), surface, 1);
    EXPECT_TRUE(PendingLCDGlyphs[kRowKeyPort][size_t(RowLCDKey(1))].empty()) << surface;
  }
  // A send level the strip has no row for: the key is blanked, not left
  // with the row before's texts.
  strip->DisplayRowLCD(StripHeader(57, mtDynamics), 1, 1);
  ASSERT_FALSE(PendingLCDGlyphs[kRowKeyPort][size_t(RowLCDKey(1))].empty());
  // Removes the threshold glyph, so what is read next comes from the send call alone.
  ClearKeys();
  strip->DisplayRowLCD(StripHeader(1, mtMatrixSend, 2), 1, 1);
  const std::string shown = PendingLCDGlyphs[kRowKeyPort][size_t(RowLCDKey(1))];
  ClearKeys();
  BlankLCDKey(kRowKeyPort, RowLCDKey(1));
  EXPECT_EQ(shown, PendingLCDGlyphs[kRowKeyPort][size_t(RowLCDKey(1))]);
}

}  // namespace
