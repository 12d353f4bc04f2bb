// The texts a controller shows for a value, across controller kinds: the
// exact words, units and rounding the operator reads.
#include "core/model/ControllerTexts.h"

#include <gtest/gtest.h>

#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModuleTypes.h"
#include "support/ModelTestTree.h"

using modeltest::tHooksScope;
using modeltest::tTestChannel;

namespace {

// Value is handed to the text function and not stored in the controller, so rows do not affect
// each other. What only labels a failure.
struct tTextCase {
  const char* What;
  uint8_t Module, Band, Parameter;
  float Value;
  const char* Text;
};

class ControllerTexts : public ::testing::Test {
protected:
  // Tests here write display options into the global ConsoleRec, which would change the texts of
  // later tests.
  void TearDown() override { ConsoleRec = tConsoleRec(); }
  // Reuses a module of the wanted type and adds one only when there is none. The loop has no early
  // exit, so with two modules of one type the later one is taken. The result may be null when the
  // module lacks the parameter.
  tController* Control(uint8_t Module, uint8_t Band, uint8_t Parameter) {
    tModule* m = nullptr;
    for (int32_t i = 0; i < channel.Count(); ++i) {
      auto* x = static_cast<tModule*>(channel.Items(i));
      if (x->ID.Module == Module) m = x;
    }
    if (!m) m = channel.AddModule(Module);
    return m->FindController(Band, Parameter);
  }
  std::string Text(uint8_t Module, uint8_t Band, uint8_t Parameter, float Value, bool WithUnits = false) {
    tController* c = Control(Module, Band, Parameter);
    // A row with a wrong number then fails with a readable text and does not dereference null.
    if (!c) return "<no controller>";
    std::string t;
    c->GetStringValue(WithUnits, t, Value);
    return t;
  }
  tHooksScope hooks;
  tTestChannel channel{1, 0, 10};
};

// Short numbers are filled with blanks, so 0.25 as pan is "25 " and 0 is "0  ". The filters scale
// before they print: 100 reads 80.0 with the factor 0.8 and 125 with 1.25. In a word list an
// unused place gives an empty text, while a value past its end is printed as a number.
TEST_F(ControllerTexts, ValuesShowWithTheirKindsWordsAndRounding) {
  const tTextCase cases[] = {
      // gain: the fader's off end, whole decibels from 100 on, tenths below
      {"fader off", mtFader, 0, 33, -150, "OFF"},
      {"fader nearly off", mtFader, 0, 33, -149.5f, "OFF"},
      {"fader just above off", mtFader, 0, 33, -148, "-148"},
      {"fader", mtFader, 0, 33, -5.5f, "-5.5"},
      {"fader top", mtFader, 0, 33, 10, "10.0"},
      {"eq gain (no unit of its own)", mtEQ, 1, 7, 3, "3.00"},
      {"eq gain", mtEQ, 1, 7, -12.5f, "-12.5"},
      // frequency
      {"eq freq", mtEQ, 0, 5, 1000, "1000"},
      {"eq freq low", mtEQ, 0, 5, 50, "50.0"},
      {"high filter shown at 0.8", mtInputFilters, 0, 5, 100, "80.0"},
      {"low filter shown at 1.25", mtInputFilters, 1, 5, 100, "125"},
      // Q
      {"eq Q", mtEQ, 0, 6, 0.71f, "0.71"},
      {"eq Q wide", mtEQ, 0, 6, 12, "12.0"},
      // time
      {"comp attack", mtDynamics, 0, 17, 0.001f, "0.00100"},
      {"comp release", mtDynamics, 0, 18, 1.5f, "1.50000"},
      {"delay", mtDelay, 0, 8, 0.5f, "0.50000"},
      // ratio
      {"comp ratio", mtDynamics, 0, 16, 4, "4.00"},
      {"comp ratio top", mtDynamics, 0, 16, 50, "50.0"},
      // pan, in percent
      {"pan left", mtPanner, 0, 35, -1, "-100"},
      {"pan", mtPanner, 0, 35, 0.25f, "25 "},
      {"pan centre", mtPanner, 0, 35, 0, "0  "},
      // on/off and toggle
      {"mute off", mtFader, 0, 34, 0, "off"},
      {"mute on", mtFader, 0, 34, 1, "on"},
      {"eq in toggle", mtEQ, 0, 2, -1, "toggle"},
      {"delay on", mtDelay, 0, 7, 1, "on"},
      // words of their own
      {"eq curve bell", mtEQ, 0, 4, 1, "bell"},
      {"eq curve allpass", mtEQ, 0, 4, 9, "allpass"},
      {"eq curve unused", mtEQ, 0, 4, 6, ""},
      {"eq curve beyond", mtEQ, 0, 4, 12, "12"},
      {"input phase", mtInput, 0, 2, 3, "out/in"},
      {"comp knee", mtDynamics, 0, 15, 2, "soft"},
      {"solo busses", mtFader, 0, 11, 2, "1+2"},
      {"comp link self", mtDynamics, 0, 20, 0, "self"},
  };
  for (const tTextCase& c : cases) EXPECT_EQ(Text(c.Module, c.Band, c.Parameter, c.Value), c.Text) << c.What;
}

TEST_F(ControllerTexts, WholeDecibelOptionRoundsDecibelControls) {
  // Bit 2 turns on whole decibels: -12.4 becomes -12 and 3.2 becomes "3 ", padded to two
  // characters. The bit is looked up when a text is made, and TearDown removes it.
  ConsoleRec.LCDoptions = 1u << 2;
  EXPECT_EQ(Text(mtEQ, 1, 7, -12.4f), "-12");
  EXPECT_EQ(Text(mtEQ, 1, 7, 3.2f), "3 ");
  // Not a decibel curve: unchanged.
  EXPECT_EQ(Text(mtEQ, 0, 6, 0.71f), "0.71");
  // The fader's off end still reads OFF.
  EXPECT_EQ(Text(mtFader, 0, 33, -150), "OFF");
}

TEST_F(ControllerTexts, TheGeneralTextOfALibraryEntry) {
  static const tResponsePoint pts[] = {{0, 0}, {255, 1}};
  static const tResponseSeed percent{cv_Lin, "%", 2, pts}, whole{cv_Int, "", 2, pts}, unknown{cv_Lin, "?", 2, pts};
  struct {
    uint8_t Type;
    const char* Units;
    const tResponseSeed* Seed;
    float Value;
    const char* Text;
  } const cases[] = {
      {dtSwitch, "", nullptr, 2, "2"},        {dtSwitch, "", &whole, 1, "1"},
      {dtSwitch, "", &whole, -1, "-1"},       {dtContinuous, "%", &percent, 0.5f, "50 "},
      {dtContinuous, "", nullptr, 3.3f, "3  "}, {dtContinuous, "", &whole, 3.3f, "3  "},
      {dtContinuous, "", &unknown, 3.3f, "3  "}, {dtContinuous, "dB", &percent, -151, "OFF"},
      {dtRoute, "", nullptr, 1, ""},          {dtText, "", nullptr, 1, ""},
  };
  for (const auto& c : cases) {
    tControllerLibrary lib;
    lib.DataType = c.Type;
    lib.Units = c.Units;
    lib.ResponseSeed = c.Seed;
    // Starts filled, so the empty results show that the function replaces the text and does not
    // append to it or leave it.
    std::string t = "x";
    ControllerValueToText(&lib, t, c.Value);
    EXPECT_EQ(t, c.Text) << int(c.Type) << " " << c.Units << " " << c.Value;
  }
}

TEST_F(ControllerTexts, FennikRackValuesCarryTheirUnitsWhenAsked) {
  // Moves the channel to group 24, held in the high byte, before the first module is added to it.
  channel.ID = uint16_t(24 << 8);
  EXPECT_EQ(Text(mtFennikRack, 0, 14, -25.412f, true), "-25.4 dB");
  EXPECT_EQ(Text(mtFennikRack, 0, 14, -25.412f, false), "-25.4");
  EXPECT_EQ(Text(mtFennikRack, 1, 7, 2.5f, true), "2.50 dB");
  // The unit may scale the number too: 2417.592 is divided by 1000 and shown with three digits as
  // 2.42 kHz.
  EXPECT_EQ(Text(mtFennikRack, 4, 5, 2417.592f, true), "2.42 kHz");
  EXPECT_EQ(Text(mtFennikRack, 0, 22, 0), "none");
}

TEST_F(ControllerTexts, StepControlsOfferTheirValidValues) {
  // One set serves all four calls, so each call has to clear what the one before put in. The last
  // check, which expects no bits at all, depends on that.
  std::bitset<256> v;
  Control(mtEQ, 0, 4)->GetValidValues(v);
  // Fewer values are offered than have a text: 9 is worded allpass in band 0, but only 1 and 4 can
  // be chosen there.
  EXPECT_TRUE(v.test(1) && v.test(4));
  EXPECT_EQ(v.count(), 2u);
  Control(mtInput, 0, 2)->GetValidValues(v);
  EXPECT_EQ(v.count(), 4u);
  Control(mtFader, 0, 34)->GetValidValues(v);
  EXPECT_TRUE(v.test(0) && v.test(1));
  EXPECT_EQ(v.count(), 2u);
  // A continuous level has no steps to choose from, so the set comes back empty.
  Control(mtFader, 0, 33)->GetValidValues(v);
  EXPECT_TRUE(v.none());
}

TEST_F(ControllerTexts, NamesMarkRoutesAndNameTheInsert) {
  std::string n;
  // Called only for its side effect of adding a first insert module when there is none. The next
  // one is then the second and is named B.
  Control(mtInsert, 1, 0);
  tModule* insertB = channel.AddModule(mtInsert, 1);
  tController* send = nullptr;
  // Searches by entry name and route type and stops at the first match. Entries without a library
  // are skipped.
  for (int32_t i = 0; i < insertB->Count() && !send; ++i)
    if (insertB->Controller(i)->Lib && insertB->Controller(i)->Lib->DataType == dtRoute &&
        insertB->Controller(i)->Lib->Name == "send route")
      send = insertB->Controller(i);
  ASSERT_NE(send, nullptr);
  send->GetName(false, n);
  // The name is put together from the module with its letter, the entry name and a star that marks
  // a route.
  EXPECT_EQ(n, "insert B send route *");
}

}  // namespace

namespace {

// An external control module words its rotaries itself; the other controls
// keep the general texts.
class tWordyModule : public tModule {
public:
  using tModule::tModule;
  // Returning true tells the caller that Text is final. The factor 100 turns 0.5 into 50, so the
  // expected text shows that parameter and value both arrive here.
  bool GetControllerString(const tController* Control, float Value, std::string& Text) const override {
    Text = "ext " + std::to_string(Control->ID.Parameter) + ":" + std::to_string(int(Value * 100));
    return true;
  }
};

// The module would word any control it is asked about. That button 11 still reads "on" shows that
// the caller asks it for the rotaries only.
TEST_F(ControllerTexts, ExternalControlsAreWordedByTheirModule) {
  tModule* m = NewModule<tWordyModule>(&channel, tControlID(0, mtExternal, 0, 0, 1));
  // The module must be in place before FindController, whose result is checked for null for each
  // rotary.
  channel.Add(m);
  for (uint8_t p : {10, 16, 28}) {
    tController* c = m->FindController(0, p);
    ASSERT_NE(c, nullptr) << int(p);
    std::string t;
    c->GetStringValue(false, t, 0.5f);
    EXPECT_EQ(t, "ext " + std::to_string(p) + ":50");
  }
  // The buttons between the rotaries are plain switches.
  std::string t;
  m->FindController(0, 11)->GetStringValue(false, t, 1);
  EXPECT_EQ(t, "on");
}

}  // namespace
