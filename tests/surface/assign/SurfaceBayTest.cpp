// A fader bay end to end: its bank's strips take the bay's motor faders, a
// fader moved on the section moves its strip's controller through the main
// form's tick, and a fader moved on the screen drives the motor.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "console/ConsoleSettings.h"
#include "console/ConsoleBuilder.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "core/model/ModelHooks.h"
#include "core/lib/Globals.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "core/modules/FaderModule.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SoloModule.h"
#include "automation/AutomationState.h"
#include "core/engine/EngineHooks.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "surface/assign/SurfaceBoards.h"
#include "surface/assign/SurfaceInput.h"
#include "core/modules/ControlGroup.h"
#include "surface/banks/FaderBankCommands.h"
#include "surface/banks/LCDMenu.h"
#include "surface/banks/SurfaceUnit.h"
#include "support/ReferenceImage.h"
#include "platform/gfx/Bitmap32.h"
#include "console/commands/CommandManager.h"
#include "ui/kit/LCDbuttons.h"
#include <algorithm>
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/TouchForms.h"

namespace {

using surfacetest::Bytes;

// The fixture stands up a master form with bays 1 and 2 beside it. Tests act as the hardware
// through boards[n], whose key and fader messages take effect only once the main form has ticked,
// and read back with Drain what the console sent to a board. State carries over between steps, so
// most tests drain right before the action they measure.
class SurfaceBay : public surfacetest::SurfaceBoards {
protected:
  // The order matters: Configure may still change the console record because it runs before Build,
  // and each bay is entered in ScreenForms before InitialAssignment runs. The closing DrainAll
  // throws away the frames of that first assignment, so a test's first Drain holds only what the
  // test itself caused.
  void SetUp() override {
    SurfaceBoards::SetUp();
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = true;
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    // A bank has 12 strips, so 30 inputs fill row 1 of bay 1 with inputs 1 to 12, row 1 of bay 2
    // with 13 to 24, and leave 25 to 30 for row 2 of bay 1, whose strips 7 to 12 stay empty.
    // Several tests below count on this split.
    rec.nInputs[0] = 30;
    Configure(rec);
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = form.get();
    bay = new tSurfaceForm(form.get(), 1);
    ScreenForms[1] = bay;
    right = new tSurfaceForm(form.get(), 2);
    ScreenForms[2] = right;
    InitLCDGlyphs();
    bay->InitialAssignment();
    right->InitialAssignment();
    DrainAll();
  }
  // Much of what the tests change is global, so it is put back here even when an ASSERT ended the
  // test halfway; otherwise the next test in the same process would start from it. A test that
  // sets a global not listed here has to restore it itself.
  void TearDown() override {
    ClearLCDFunctionSelection();
    // What a test may leave set when it stops early.
    ScreenSwapFacility = ScreenSwapped = false;
    // A bit mask in which bit n stands for bay n: bay 1 in this mode gives 1 << 1, that is 2.
    AllAuxBays = 0;
    LinkedSurfaces = tLinkedSurfaces();
    OperatorLockHooks = {};
    ModelAutomationHooks.AutomationScope = nullptr;
    JoiningControlGroup = kNoJoiningGroup;
    InputModuleGlobals.JoinLeaveSet.reset();
    InputModuleGlobals.JoinLeaveName.clear();
    // The bays are raw pointers built on top of the master form, so they are deleted while it
    // still exists; form.reset() follows further down.
    delete bay;
    delete right;
    ScreenForms[0] = ScreenForms[1] = ScreenForms[2] = nullptr;
    IniSettings = tConsoleIniSettings();
    form.reset();
    ClearRTControlQueues();
    NoEngine = false;
    Initialising = true;
    SurfaceBoards::TearDown();
  }
  // A console of other channels for a test.
  virtual void Configure(tConsoleRec&) {}
  // Ticks of the main form until the controls the tick processed are shown.
  void Ticks(int n) {
    // All n timer events run first and the changed controls are serviced afterwards in one go. The
    // loop below goes on until a pass reports that nothing is left, so on return the screen and
    // the motors have caught up with the controllers.
    for (int i = 0; i < n; ++i) form->QFTimerEvent();
    while (form->ServiceChangedControllers()) {
    }
  }
  // Ticks until the condition holds (bounded): the section's message has
  // been read and dispatched.
  bool TickUntil(const std::function<bool()>& Done) {
    // Gives up at the bound of 5000 and then returns false, which is why callers wrap it in
    // ASSERT_TRUE. One that ignores the result must check afterwards what it waited for.
    return sys::RunUntil(
        [&] {
          // The tick comes before the check, so Done sees the state after a message has been
          // dispatched, and at least one tick passes even if the condition already held.
          Ticks(1);
          return Done();
        },
        5000);
  }
  // Strip numbers start at 1 while ChannelForms is indexed from 0, so Strip(3) reads element 2; 0
  // is not a valid argument. It looks only at bay 1's current bank and yields null when the strip
  // has no input form. Ask again after a bank switch, since the forms belong to the bank that was
  // current at the time.
  TInputChannelForm* Strip(int s) {
    return dynamic_cast<TInputChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[size_t(s - 1)]);
  }
  // Frames of a kind among those sent.
  static std::vector<Bytes> OfKind(const std::vector<Bytes>& Sent, uint8_t Code) {
    // The first byte of a frame is its kind. Frames keep the order in which they were sent, and
    // empty ones are skipped before that byte is read.
    std::vector<Bytes> out;
    for (const Bytes& m : Sent)
      if (!m.empty() && m[0] == Code) out.push_back(m);
    return out;
  }
  std::unique_ptr<TMasterForm> form;
  // Owned by the fixture although raw: SetUp creates both bays and TearDown deletes them, so a
  // test must not.
  tSurfaceForm* bay = nullptr;
  tSurfaceForm* right = nullptr;
};

TEST_F(SurfaceBay, ABankSwitchGivesTheBaysFadersToTheBanksStrips) {
  // SwitchBank takes the bay and the row, and rows count from 1.
  bay->SwitchBank(1, 1);
  TInputChannelForm* strip = Strip(3);
  ASSERT_NE(strip, nullptr);
  tVSlider32* fader = strip->FaderMuteFrame->Fader;
  EXPECT_EQ(SurfaceAssignments[1].Faders[2], fader);
  EXPECT_EQ(SurfaceAssignments[1].StripForms[2], strip);
  const std::vector<Bytes> sent = Drain(1);
  // A motor frame has three bytes: '2', the fader's index from 0 and the position. Counting them
  // shows that the switch sends one for each of the 12 strips, not only for those whose position
  // changed.
  int positions = 0;
  for (const Bytes& m : sent)
    if (m.size() == 3 && m[0] == '2') ++positions;
  EXPECT_EQ(positions, 12) << "every strip's motor fader is sent where its fader stands";
  // The strip's mute is on the strip's first switch, its LED on the bay's
  // map.
  EXPECT_EQ(SurfaceAssignments[1].Switches[25], strip->FaderMuteFrame->MuteButton1);
}

TEST_F(SurfaceBay, AFaderMovedOnTheBayMovesItsStripsController) {
  bay->SwitchBank(1, 1);
  TInputChannelForm* strip = Strip(1);
  ASSERT_NE(strip, nullptr);
  auto* fm = dynamic_cast<tFaderModule*>(dynamic_cast<tChannel*>(strip->Channel)->FaderModule);
  ASSERT_NE(fm, nullptr);
  Ticks(20);  // the bank switch's fader hold runs out
  // Fader index 0 on the board is strip 1.
  ASSERT_TRUE(boards[1]->SendFader(0, 200));
  ASSERT_TRUE(TickUntil([&] { return strip->FaderMuteFrame->Fader->Value() == 200; }));
  // Two further ticks give any feedback the chance to pull the fader back; the value must still be
  // 200 after them.
  Ticks(2);
  EXPECT_EQ(strip->FaderMuteFrame->Fader->Value(), 200);
  // The controller holds the fader's position put through its curve, not the raw 200, so the
  // comparison is with CurveValue().
  EXPECT_FLOAT_EQ(fm->FaderControl->Value, strip->FaderMuteFrame->Fader->CurveValue());
}

TEST_F(SurfaceBay, AFaderDraggedOnTheScreenDrivesTheMotor) {
  bay->SwitchBank(1, 1);
  TInputChannelForm* strip = Strip(2);
  ASSERT_NE(strip, nullptr);
  Ticks(1);  // what the build changed is shown
  // Clears the motor frames left by the bank switch and the first tick, so that the exact
  // comparison at the end sees the drag alone.
  Drain(1);
  tVSlider32* fader = strip->FaderMuteFrame->Fader;
  // SetValue only places the fader; the Change call after it reports the move the way a drag does.
  fader->SetValue(120);
  fader->Change();
  Ticks(2);
  // Comparing the whole list proves more than that the motor moved: strip 2 (index 1) gets
  // position 120 once, no other motor is touched and the second tick does not repeat the frame.
  EXPECT_EQ(Drain(1), (std::vector<Bytes>{{'2', 1, 120}}));
}

TEST_F(SurfaceBay, ABankKeyPressedOnTheBaySwitchesItsScreenAndItsFaders) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  DrainAll();
  // Row key n sits on switch 12 + n, so row 2 is switch 14, while BankButtons counts from 0 and
  // holds the same key at index 1.
  ASSERT_EQ(SurfaceAssignments[1].Switches[14], bay->BankButtons[1]);
  ASSERT_TRUE(boards[1]->SendKey(14, true));  // the second row key
  ASSERT_TRUE(TickUntil([] { return SurfaceAssignments[1].SwitchPressed(14); }));
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentRows[0], 2);
  // BankForms is indexed by layer from 0 and then by row from 1, the same numbering that
  // CurrentRows uses.
  EXPECT_EQ(bay->ActiveBankForm, bay->BankForms[0][2]);
  const tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  ASSERT_NE(bank, nullptr);
  auto* strip = dynamic_cast<TInputChannelForm*>(bank->ChannelForms[0]);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(SurfaceAssignments[1].Faders[0], strip->FaderMuteFrame->Fader) << "the new bank's strips take the faders";
  // The bank's keys and LEDs go out with the ticks after the switch: what
  // the board gets is gathered until the last of them is there.
  std::vector<Bytes> sent;
  const auto got = [&](const Bytes& b) { return std::find(sent.begin(), sent.end(), b) != sent.end(); };
  // The result is left unchecked on purpose: if a frame never comes, the expectations below say
  // which one it was. Each poll empties the board, so the frames have to be collected in sent or
  // earlier ones would be lost.
  TickUntil([&] {
    const std::vector<Bytes> more = Drain(1);
    sent.insert(sent.end(), more.begin(), more.end());
    return OfKind(sent, '2').size() >= 6 && got(Bytes{smLCDColour, 14, 21}) && got(Bytes{'4', 12, 15, 0});
  });
  // The wait ends at six or more, so the exact count is checked separately: row 2 of bay 1 holds
  // inputs 25 to 30, and its six empty strips send no motor frame.
  EXPECT_EQ(OfKind(sent, '2').size(), 6u) << "every motor of the new bank's six inputs";
  const std::vector<Bytes> colours = OfKind(sent, smLCDColour);
  EXPECT_NE(std::find(colours.begin(), colours.end(), Bytes{smLCDColour, 14, 21}), colours.end())
      << "the pressed row's key is marked as the current bank";
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{'4', 12, 15, 0}), sent.end()) << "the layer key's LED: layer 1";
}

// The picture a key's glyph frame carries, row by row (bit i = pixel i
// white), as the key's display unpacks it; rows outside the frame's band
// stay white.
tLCDRows GlyphRows(const Bytes& Frame) {
  // A glyph frame holds the kind, the key, an offset byte and then nine bytes for each pair of
  // rows. The offset divided by 9 gives the first pair: offset 18 starts at pair 2, that is at
  // rows 4 and 5. The result is in the same form as ReadLCDRows gives for an image, so the two can
  // be compared row by row.
  tLCDRows rows;
  // Sets the low kLCDWidth bits of each row, which is a fully white row; bits above the width stay
  // 0 so that rows compare equal as plain numbers.
  rows.fill((uint64_t(1) << kLCDWidth) - 1);
  if (Frame.size() < 3) return rows;
  size_t at = 3;
  // 255 stands for an offset of -1. Integer division rounds toward zero, so -1 / 9 is still pair 0
  // and never a negative row.
  int offset = Frame[2] == 255 ? -1 : Frame[2];
  // An odd count of row pairs starts a byte early with a filler.
  if ((Frame.size() - 3) % 18 == 9) {
    ++at;
    ++offset;
  }
  // Two limits end the loop: fewer than nine bytes left in the frame, or the last row pair of the
  // display, so that a long frame cannot write past the rows.
  for (int pair = offset / 9; at + 9 <= Frame.size() && pair < kLCDHeight / 2; ++pair, at += 9) {
    uint64_t first = 0, second = 0;
    for (int b = 0; b < 72; ++b) {
      // The nine bytes are read from last to first, and each byte from its highest bit down. Bit 0
      // is therefore 0x80 of the ninth byte and bit 71 is 0x01 of the first.
      const bool white = (Frame[at + size_t(8 - b / 8)] & (0x80 >> (b % 8))) != 0;
      if (!white) continue;
      if (b < kLCDWidth)
        second |= uint64_t(1) << b;
      else
        first |= uint64_t(1) << (b - kLCDWidth);
    }
    // The bits read first belong to the lower row of the pair: those below kLCDWidth went into
    // second, the rest into first.
    rows[size_t(2 * pair)] = first;
    rows[size_t(2 * pair + 1)] = second;
  }
  return rows;
}

// Lit pixels in rows First .. Last of a key's picture.
int LitPixels(const tLCDRows& Rows, int First, int Last) {
  // A set bit is a white pixel, so the count is of the clear ones. Both row limits are included
  // and must lie inside the display. Rows that a frame did not carry stay white in GlyphRows and
  // add nothing.
  int lit = 0;
  for (int r = First; r <= Last; ++r)
    for (int x = 0; x < kLCDWidth; ++x) lit += ((Rows[size_t(r)] >> x) & 1) ? 0 : 1;
  return lit;
}

TEST_F(SurfaceBay, ABankKeyPressedMovesTheCurrentBankArrowToItsKey) {
  constexpr int kBandRows = 6;  // the arrow's band above the bank's name
  // Only bit 3 of the options picks the arrow. 0x7D is 0111 1101 with bit 3 set, so it is thin;
  // 0x75 is 0111 0101 with bit 3 clear, so it is normal although other bits are set.
  struct tCase {
    uint8_t LCDoptions;
    const char* Arrow;
  } cases[] = {{0, "normal"}, {1u << 3, "thin"}, {0x7D, "thin"}, {0x75, "normal"}};
  int normalLit = 0, thinLit = 0;
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string("LCD options ") + std::to_string(c.LCDoptions));
    ConsoleRec.LCDoptions = c.LCDoptions;
    bay->SwitchBank(1, 1);
    tChannelBankRec* previous = ChannelBanks->CurrentBank(1);
    ASSERT_NE(previous, nullptr);
    // Gives the first bank a colour of its own, so that at the end its key (7) can be told from
    // the key of the current bank (21).
    previous->LCDColour = LCDColours[7];
    Ticks(1);
    // The condition does work of its own: each poll calls SendPendingLCDGlyphs, which pushes
    // queued pictures out. It holds only once no glyph is pending and the port has nothing left to
    // send; checking one of the two would let late frames slip into the next Drain.
    ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
    DrainAll();
    ASSERT_TRUE(boards[1]->SendKey(14, true));  // the second row key
    ASSERT_TRUE(TickUntil([] { return SurfaceAssignments[1].SwitchPressed(14); }));
    // The key is let go, and the release is seen, before the pass ends. With the key still down,
    // the next pass would have no new press to send.
    ASSERT_TRUE(boards[1]->SendKey(14, false));
    ASSERT_TRUE(TickUntil([] { return !SurfaceAssignments[1].SwitchPressed(14); }));
    ASSERT_EQ(ConsoleLayout.Section(1).CurrentRows[0], 2);
    // Everything the switch drew, queued glyphs too, has reached the bay.
    ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
    const std::vector<Bytes> sent = Drain(1);
    // The last picture and colour each row key got.
    std::map<int, Bytes> glyphs;
    std::map<int, int> colours;
    for (const Bytes& m : sent) {
      // A key may be drawn several times during the switch. Writing into the map by key number
      // keeps the last frame, which is the one left showing.
      if (m.size() >= 3 && m[0] == smLCDGlyph) glyphs[m[1]] = m;
      if (m.size() == 3 && m[0] == smLCDColour) colours[m[1]] = m[2];
    }
    ASSERT_TRUE(glyphs.count(13) && glyphs.count(14)) << "both keys drawn again";
    const tLCDRows now = GlyphRows(glyphs[14]), before = GlyphRows(glyphs[13]);
    const gfx::TBitmap32& arrow = std::string(c.Arrow) == "thin" ? bay->LCDThinArrowImage : bay->LCDArrowImage;
    // The expected band comes from the bay's own arrow image, so the test follows a changed image
    // without new constants.
    const tLCDRows expected = ReadLCDRows(arrow);
    for (int r = 0; r < kBandRows; ++r)
      EXPECT_EQ(now[size_t(r)], expected[size_t(r)])
          << "row " << r << " of the current bank's key: the " << c.Arrow << " arrow";
    const int lit = LitPixels(now, 0, kBandRows - 1);
    // Without this an arrow image with a blank band would match a key that shows nothing.
    EXPECT_GT(lit, 0) << "an arrow is there to be seen";
    (std::string(c.Arrow) == "thin" ? thinLit : normalLit) = lit;
    EXPECT_GT(LitPixels(now, kBandRows, kLCDHeight - 1), 0) << "the bank's name below the arrow";
    EXPECT_EQ(LitPixels(before, 0, kBandRows - 1), 0) << "the previous bank's key has lost its arrow";
    EXPECT_GT(LitPixels(before, kBandRows, kLCDHeight - 1), 0) << "and keeps its name";
    EXPECT_EQ(colours[14], 21) << "the current bank's colour";
    EXPECT_EQ(colours[13], 7) << "the previous bank's key in its bank's own colour";
  }
  EXPECT_LT(thinLit, normalLit) << "the thin arrow lights fewer pixels";
  // ConsoleRec is not among the things this fixture's TearDown sets back, so the test does it.
  ConsoleRec.LCDoptions = 0;
}

TEST_F(SurfaceBay, AHeldRowKeyMovesTheOtherOuterBayToTheSameRow) {
  bay->SwitchBank(1, 1);
  right->SwitchBank(2, 1);
  ASSERT_TRUE(boards[1]->SendKey(14, true));
  ASSERT_TRUE(TickUntil([] { return SurfaceAssignments[1].SwitchPressed(14); }));
  // BankButtonPressed holds the row number counted from 1, not the switch number: switch 14 gives
  // 2. It has to outlast the press, since the timer uses it for the other bay.
  EXPECT_EQ(bay->BankButtonPressed, 2);
  EXPECT_TRUE(bay->BankButtonTimer.Enabled());
  // Called directly instead of waiting for the timer to run down. The key has not been released,
  // so the event counts as a hold and takes bay 2 to row 2 as well. It must also stop the timer,
  // or the hold would repeat.
  bay->BankButtonTimerEvent();  // the key is still held when the timer fires
  EXPECT_EQ(ConsoleLayout.Section(2).CurrentRows[0], 2);
  EXPECT_FALSE(bay->BankButtonTimer.Enabled());
}

TEST_F(SurfaceBay, TheLinkedBayAssignsAndClearsItsStripWhereTheOtherBayDoes) {
  bay->SwitchBank(1, 1);
  right->SwitchBank(2, 1);
  tChannelBankRec* left = ChannelBanks->CurrentBank(1);
  tChannelBankRec* linked = ChannelBanks->CurrentBank(2);
  ASSERT_TRUE(left && linked && left != linked);
  ASSERT_NE(linked->ChannelForms[1], nullptr);
  // The board's next-strip key, or the two strip keys pressed together
  // (the second with the first held) to let the selection go.
  auto keys = [&](std::vector<std::pair<int, bool>> Keys) {
    for (const auto& [key, down] : Keys) {
      ASSERT_TRUE(boards[1]->SendKey(uint8_t(key), down));
      // key and down are copied into the capture by name because C++17 does not let a lambda
      // capture structured bindings directly.
      ASSERT_TRUE(TickUntil([&, key = key, down = down] { return SurfaceAssignments[1].SwitchPressed(key) == down; }));
    }
  };
  struct tCase {
    const char* Name;
    uint8_t First, Second;  // the pair, 255 none
    std::vector<std::pair<int, bool>> Keys;
    int Left, Linked;  // the banks' assigned strips after the keys
  };
  // The cases run on from one another. The left and linked strips go 0, 0 to 1, 1 to 2, 2, then
  // back to 0, 0 with both keys, then 1, 1 with the pair named in reverse. Without a pair only the
  // left bank steps on, giving 2 and 1. Reordering them changes the numbers expected.
  const tCase cases[] = {
      {"next strip", 1, 2, {{67, true}, {67, false}}, 1, 1},
      {"next strip again", 1, 2, {{67, true}, {67, false}}, 2, 2},
      {"both keys", 1, 2, {{67, true}, {66, true}, {66, false}, {67, false}}, 0, 0},
      {"the pair named the other way", 2, 1, {{67, true}, {67, false}}, 1, 1},
      {"no pair", 255, 255, {{67, true}, {67, false}}, 2, 1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LinkedSurfaces = tLinkedSurfaces{c.First, c.Second};
    keys(c.Keys);
    EXPECT_EQ(left->AssignedStrip, c.Left);
    EXPECT_EQ(linked->AssignedStrip, c.Linked);
  }
  // Without its surface form the other bay is no partner.
  LinkedSurfaces = tLinkedSurfaces{1, 3};
  // The fixture builds forms for bays 1 and 2 only, so a partner numbered 3 has none. The left
  // bank steps from 2 to 3 and the bank on bay 2 stays at 1.
  keys({{67, true}, {67, false}});
  EXPECT_EQ(left->AssignedStrip, 3);
  EXPECT_EQ(linked->AssignedStrip, 1);
}

TEST_F(SurfaceBay, TheLayerKeyStepsOverOmittedLayers) {
  // A bank on layer 1 of the left bay.
  tBankLayoutRec& layout = ConsoleLayout.Section(1);
  // BankSlots is indexed by layer and row, both from 0, and a slot holds a bank's key. Layer 1 had
  // nothing the keys could reach before this; with one bank in it, GetMaxLayer becomes 1.
  tChannelBankRec* extra = ChannelBanks->CreateBank(ChannelBanks->Bank(layout.BankSlots[0][0]));
  layout.BankSlots[1][0] = int16_t(extra->Key);
  bay->SwitchBank(1, 1);
  EXPECT_EQ(bay->GetMaxLayer(), 1);
  // Argument 0 is the layer key; the row keys pass their row number from 1 up. The step has taken
  // effect once the key is released.
  bay->BankButtonTouch(0);
  bay->BankButtonRelease();
  EXPECT_EQ(layout.CurrentLayer, 1);
  bay->BankButtonTouch(0);
  bay->BankButtonRelease();
  EXPECT_EQ(layout.CurrentLayer, 0) << "past the highest layer in use the keys wrap";
  // Bit n omits the layer with index n: 0x06 has bits 1 and 2 set, the second and third layers.
  // Index 1 was the only other layer in use, so the key finds nowhere to go and stays on 0.
  IniSettings.LayersOmitted[0] = 0x06;  // layers 2 and 3 omitted
  bay->BankButtonTouch(0);
  bay->BankButtonRelease();
  EXPECT_EQ(layout.CurrentLayer, 0) << "no other layer qualifies";
}

TEST_F(SurfaceBay, AfterDroppedOutputTheBayGetsAllItShowsAgain) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  SetSwitchLED(1, 44, true);
  // From here on whatever the board receives comes from the refresh. No tick runs between the
  // refresh and the Drain, so the frames have to be sent by the call itself.
  DrainAll();
  // The main form's answer to an overflow of the bay's output queue.
  SurfaceLayerHooks.RefreshSurfaceBank(1);
  const std::vector<Bytes> sent = Drain(1);
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{'4', 8, 15, 15}), sent.end()) << "the lit LED again";
  EXPECT_EQ(OfKind(sent, '2').size(), 12u) << "every motor fader again";
  const std::vector<Bytes> colours = OfKind(sent, smLCDColour);
  EXPECT_NE(std::find(colours.begin(), colours.end(), Bytes{smLCDColour, 13, 21}), colours.end()) << "the bank keys again";
}

TEST_F(SurfaceBay, TheLCDFunctionKeyOpensTheMenuAndAKeyChoosesAFunction) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  DrainAll();
  ASSERT_TRUE(boards[1]->SendKey(38, true));
  // LCDFunction is 0 exactly while the menu is up; the menu remembers the function it was opened
  // from, here 1, in CurrentLCDFunction.
  ASSERT_TRUE(TickUntil([&] { return bay->LCDFunction == 0; }));
  ASSERT_NE(bay->LCDMenu, nullptr);
  EXPECT_EQ(bay->LCDMenu->CurrentLCDFunction, 1);
  EXPECT_EQ(SurfaceAssignments[1].Switches[4], bay->LCDMenu->Keys[4]) << "the strip keys answer to the menu";
  // The items' pictures go out as the port's output queue empties.
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  const std::vector<Bytes> sent = Drain(1);
  // Keys 0 to 11 are the strips' LCD keys. One key may take more than one frame, so the total is
  // checked as a lower bound.
  size_t pictures = 0;
  for (const Bytes& m : OfKind(sent, smLCDGlyph))
    if (m.size() > 2 && m[1] < 12) ++pictures;
  EXPECT_GE(pictures, 12u);
  ASSERT_TRUE(boards[1]->SendKey(38, false));
  // Item numbers are not function numbers. Switch 4 is item 5, and item 5 starts function 4;
  // likewise item 6 starts function 5, item 8 function 17 and item 12 function 16.
  ASSERT_TRUE(boards[1]->SendKey(4, true));  // item 5, "ASSIGN_FADERS"
  ASSERT_TRUE(TickUntil([&] { return bay->LCDFunction != 0; }));
  EXPECT_EQ(bay->LCDFunction, 4);
  EXPECT_EQ(bay->PrevLCDFunction, 4);
  EXPECT_EQ(bay->LCDMenu, nullptr);
  EXPECT_EQ(SurfaceAssignments[1].Switches[4], Strip(5)->FaderMuteFrame->LCDButton)
      << "the menu gives the keys back to their strips";
}

TEST_F(SurfaceBay, TheOperatorLockRefusesAFunctionItGuards) {
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  // Bit n of the restrictions forbids lock class n while the state is live. 1 << 2 therefore
  // refuses item 5 of class 2 and lets item 3 of class 3 through, which shows that the refusal
  // goes by class and not for the whole menu.
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 2); };
  bay->SwitchSurfaceLCDFunction(0);
  ASSERT_NE(bay->LCDMenu, nullptr) << "the menu itself is never refused";
  bay->LCDMenu->ButtonAction(5);  // ASSIGN_FADERS, lock class 2
  // A refused choice leaves the menu open, so the next ButtonAction still has a menu to act on.
  EXPECT_EQ(bay->LCDFunction, 0);
  bay->LCDMenu->ButtonAction(3);  // GANG, lock class 3
  EXPECT_EQ(bay->LCDFunction, 3);
  OperatorLockHooks = {};
}

TEST_F(SurfaceBay, TheLCDMenuAsTheOperatorSeesIt) {
  bay->SwitchBank(1, 1);
  bay->SwitchSurfaceLCDFunction(0);
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  // The form is painted in full first, because the picture is copied from its surface and not from
  // what a screen shows. Only the top 60 rows, at the form's full width, are compared with the
  // reference.
  bay->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(bay->Width(), 60);
  shot.CopyPixels(0, 0, gfx::TRect{0, 0, bay->Width(), 60}, bay->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/assign/reference", "lcd_menu"));
}

TEST_F(SurfaceBay, ClosingTheSessionLeavesTheBaysShowingNothing) {
  bay->SwitchBank(1, 1);
  SetSwitchLED(1, 44, true);
  Ticks(1);
  DrainAll();
  // The LED set above makes sure there is something to put out; without a lit LED the later check
  // on LEDStates would hold from the start.
  CloseSession();
  for (tIndicator32* f : SurfaceAssignments[1].Faders) EXPECT_EQ(f, nullptr);
  EXPECT_EQ(SurfaceAssignments[1].LEDStates[8], 0);
  const std::vector<Bytes> sent = Drain(1);
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{'=', 13, 0}), sent.end());
  // The frame is '4', the index 8 and then zeros up to 19 bytes. The comparison covers the whole
  // frame, so one byte left lit would make it fail.
  Bytes darkRow{'4', 8, 0};
  darkRow.resize(19, 0);
  EXPECT_NE(std::find(sent.begin(), sent.end(), darkRow), sent.end()) << "every LED goes out";
}

// --- the strips' LCD keys ---

TEST_F(SurfaceBay, EachStripsLCDKeyIsItsSoloKeyWithItsChannelsColours) {
  bay->SwitchBank(1, 1);
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  TInputChannelForm* strip = Strip(3);
  ASSERT_NE(strip, nullptr);
  const tSurfaceAssignRec& r = SurfaceAssignments[1];
  // A strip's LCD key has the strip's index as its switch number, so strip 3 is switch 2, and the
  // same index finds its picture parts and colours. The parts run from top to bottom: status,
  // channel name, then the key's own label.
  EXPECT_EQ(r.Switches[2], strip->FaderMuteFrame->LCDButton);
  EXPECT_EQ(r.LCDParts[2][0], strip->FaderMuteFrame->StatusLabel);
  EXPECT_EQ(r.LCDParts[2][1], strip->ChannelLabel);
  EXPECT_EQ(r.LCDParts[2][2], strip->FaderMuteFrame->LCDButton);
  EXPECT_EQ(r.LCDColourOff[2], ChannelTypeLCDColour(1)) << "off: the channel type's colour";
  EXPECT_EQ(r.LCDColourOn[2], 3) << "on: the solo colour";
  const std::vector<Bytes> sent = Drain(1);
  size_t keys = 0;
  for (const Bytes& m : OfKind(sent, smLCDGlyph))
    if (m.size() > 2 && m[1] == 2) ++keys;
  EXPECT_GE(keys, 1u) << "strip 3's key is drawn";
}

TEST_F(SurfaceBay, ASoloPressedOnTheLCDKeyLightsTheKeyAndRelabelsItsBottomBand) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  DrainAll();
  // The controller is looked up before the press, since the key is bound to whatever the current
  // LCD function gives it.
  tController* solo = TInputChannelForm::BoundController(Strip(3)->FaderMuteFrame->LCDButton);
  ASSERT_NE(solo, nullptr);
  ASSERT_TRUE(boards[1]->SendKey(2, true));
  ASSERT_TRUE(TickUntil([&] { return solo->Value != 0; }));
  ASSERT_TRUE(boards[1]->SendKey(2, false));
  Ticks(2);
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  const std::vector<Bytes> sent = Drain(1);
  const std::vector<Bytes> colours = OfKind(sent, smLCDColour);
  EXPECT_NE(std::find(colours.begin(), colours.end(), Bytes{smLCDColour, 2, 3}), colours.end()) << "the solo colour";
  size_t bands = 0;
  for (const Bytes& m : OfKind(sent, smLCDGlyph))
    if (m.size() > 2 && m[1] == 2) ++bands;
  EXPECT_GE(bands, 1u) << "the bottom band shows the marked solo word";
  // The mark \x83 after two spaces is added to the label of a channel that is soloed; the text
  // before it is the same as in the unlit state.
  EXPECT_EQ(GetLCDButtonText(solo), std::string("PFL 1  \x83"));
}

TEST_F(SurfaceBay, InUnassignFadersAStripsKeyTakesItsChannelOffTheBank) {
  bay->SwitchBank(1, 1);
  bay->SwitchSurfaceLCDFunction(5);
  tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  ASSERT_NE(bank->ChannelIDs[3], 0);
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[3], 23);
  // In this function the key is no longer bound to a controller. Pressing it runs the bay's own
  // action on the strip, and soloing is not possible until the function ends.
  EXPECT_EQ(TInputChannelForm::BoundController(Strip(4)->FaderMuteFrame->LCDButton), nullptr)
      << "the key is the strip's own, not the solo";
  ASSERT_TRUE(boards[1]->SendKey(3, true));
  ASSERT_TRUE(TickUntil([&] {
    // The poll also pumps the message queue besides ticking, so that work put off to a message
    // gets done while waiting.
    sys::ProcessMessages();
    return bank->ChannelIDs[3] == 0;
  }));
  EXPECT_NE(bank->ChannelIDs[2], 0) << "only the pressed strip";
  ASSERT_TRUE(boards[1]->SendKey(3, false));
  Ticks(1);
  sys::ProcessMessages();
  // The function stays on after use, so several strips can be taken off one after the other.
  EXPECT_EQ(bay->LCDFunction, 5);
}

TEST_F(SurfaceBay, InMoveFadersAStripsKeyOpensAGapThere) {
  bay->SwitchBank(1, 1);
  tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  // Room at the end of the bank for the channels to move into.
  CommandList->Execute(1700, 11, BankSlotIndex(1, 0, 1), 12, true);
  // Read before the function runs, because the move empties this strip.
  const uint16_t fifth = bank->ChannelIDs[4];
  bay->SwitchSurfaceLCDFunction(14);
  ASSERT_TRUE(boards[1]->SendKey(4, true));
  ASSERT_TRUE(TickUntil([&] {
    sys::ProcessMessages();
    return bank->ChannelIDs[4] == 0;
  }));
  EXPECT_EQ(bank->ChannelIDs[5], fifth) << "strip 5's channel moved one strip on";
}

// --- the two-step functions ---

// Presses and lets go of a key of a board, the console taking both.
#define PRESS(Board, Key, Done)                                  \
  do {                                                           \
    ASSERT_TRUE(boards[Board]->SendKey(Key, true));              \
    ASSERT_TRUE(TickUntil([&] {                                  \
      sys::ProcessMessages();                                    \
      return (Done);                                             \
    }));                                                         \
    ASSERT_TRUE(boards[Board]->SendKey(Key, false));             \
    Ticks(1);                                                    \
    sys::ProcessMessages();                                      \
  } while (0)

TEST_F(SurfaceBay, AssignFadersChosenOnOneBayTakesAChannelPickedOnAnother) {
  bay->SwitchBank(1, 1);
  right->SwitchBank(2, 1);
  tChannelBankRec* left = ChannelBanks->CurrentBank(1);
  tChannelBankRec* other = ChannelBanks->CurrentBank(2);
  ASSERT_NE(left, other);
  // Channel and strips travel in one value: the first channel's ID in the high 16 bits and a strip
  // mask in the low 16, where bit n is strip n. 0x1FFE has bits 1 to 12 set, so the whole bank is
  // filled with channels from 0x0114 on. It runs only if the other bank starts empty.
  if (other->ChannelIDs[0] == 0)
    CommandList->Execute(1700, 10, BankSlotIndex(2, 0, 1), int32_t(uint32_t(0x0114) << 16 | 0x1FFE), true);
  const uint16_t picked = other->ChannelIDs[0];
  ASSERT_NE(picked, 0);
  bay->SwitchSurfaceLCDFunction(4);
  // The first strip chosen already turns the other bay to function 11, where its keys offer
  // channels instead of their usual action.
  PRESS(1, 2, right->LCDFunction == 11);
  // Switches 2 and 3 are strips 3 and 4. PendingStrips uses bit n for strip n, so the mask is 0x08
  // + 0x10 = 0x18.
  PRESS(1, 3, PendingStrips == 0x0018);
  EXPECT_EQ(right->LCDFunction, 11) << "the other bay shows TO BANK";
  // One pick fills all pending strips: the lowest, strip 3, takes the picked channel and strip 4
  // the one with the next ID.
  PRESS(2, 0, left->ChannelIDs[2] == picked);
  EXPECT_EQ(left->ChannelIDs[3], picked + 1) << "the picked channel and the next of its group";
  EXPECT_EQ(right->LCDFunction, 1) << "the other bay returns to what it did";
  EXPECT_EQ(bay->LCDFunction, 4);
  // With the assignment done both halves of the selection are dropped, so the next strip key
  // starts a new one. -1 means that no bank is chosen.
  EXPECT_EQ(PendingStrips, 0);
  EXPECT_EQ(ChosenBank, -1);
}

TEST_F(SurfaceBay, ABayWithStripsChosenPicksChannelsOnItsOtherBanks) {
  bay->SwitchBank(1, 1);
  // Row 2 gets a full set of channels so that the bay has something to offer when it leaves the
  // chosen bank.
  CommandList->Execute(1700, 10, BankSlotIndex(1, 0, 2), int32_t(uint32_t(0x0114) << 16 | 0x1FFE), true);
  bay->SwitchSurfaceLCDFunction(4);
  PRESS(1, 2, right->LCDFunction == 11);
  PRESS(1, 3, PendingStrips == 0x0018);
  // A strip key toggles its bit: 0x18 without bit 4 leaves 0x08.
  PRESS(1, 3, PendingStrips == 0x0008);  // pressed again: unmarked
  PRESS(1, 14, ConsoleLayout.Section(1).CurrentRows[0] == 2);  // row key 2
  // The chosen strips belong to row 1. On another row the same bay takes the part of the picking
  // bay, and on returning to row 1 it goes back to function 4 with the pending strips kept.
  EXPECT_EQ(bay->LCDFunction, 11);
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[0], 24) << "the strips offer their channels";
  PRESS(1, 13, ConsoleLayout.Section(1).CurrentRows[0] == 1);
  EXPECT_EQ(bay->LCDFunction, 4) << "back on the chosen bank";
  EXPECT_EQ(PendingStrips, 0x0008);
}

TEST_F(SurfaceBay, SwapFadersExchangesTwoStripsChannels) {
  bay->SwitchBank(1, 1);
  tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  const uint16_t second = bank->ChannelIDs[1], fifth = bank->ChannelIDs[4];
  // Only strip 2 gets a view option other than 0, so after the swap it can be followed to strip 5,
  // and strip 5's 0 to strip 2.
  bank->ChannelViewOptions[1] = 2;
  bay->SwitchSurfaceLCDFunction(12);
  PRESS(1, 1, right->LCDFunction == 12);
  // Pressing the chosen strip a second time cancels the choice instead of swapping the strip with
  // itself, and the other bay returns to function 1.
  PRESS(1, 1, right->LCDFunction == 1);  // the chosen strip again: forgotten
  EXPECT_EQ(ChosenStrip(), nullptr);
  PRESS(1, 1, right->LCDFunction == 12);
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[1], 23);
  PRESS(1, 4, bank->ChannelIDs[1] == fifth);
  EXPECT_EQ(bank->ChannelIDs[4], second);
  EXPECT_EQ(bank->ChannelViewOptions[4], 2) << "the processing view travels with its channel";
  EXPECT_EQ(bank->ChannelViewOptions[1], 0);
  EXPECT_EQ(right->LCDFunction, 1);
  // The swap clears the chosen strip but not the function, so the bay is ready for another pair.
  EXPECT_EQ(bay->LCDFunction, 12);
}

TEST_F(SurfaceBay, CopyBankFromTheNextBankKeyPressed) {
  bay->SwitchBank(1, 1);
  CommandList->Execute(1700, 10, BankSlotIndex(1, 0, 2), int32_t(uint32_t(0x0114) << 16 | 0x1FFE), true);
  const int32_t saved = BankSlotIndex(1, 0, 1);
  bay->SwitchSurfaceLCDFunction(6);
  // The bank shown when the function starts is the target and is remembered by its row. The next
  // bank key then names the source and does not switch the bay.
  EXPECT_EQ(bay->SavedBankRow, 1);
  PRESS(1, 14, bay->LCDFunction == 1);  // row key 2
  // The target is looked up through its slot again instead of through a pointer taken earlier, so
  // the check holds even if the copy puts another bank into the slot.
  const tChannelBankRec* copy = ChannelBanks->Bank(LayoutBankAt(saved));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ChannelIDs[0], 0x0114) << "the pressed bank copied onto the saved one";
}

TEST_F(SurfaceBay, CopyBankToALockedBankIsRefused) {
  bay->SwitchBank(1, 1);
  CommandList->Execute(1700, 10, BankSlotIndex(1, 0, 2), int32_t(uint32_t(0x0114) << 16 | 0x1FFE), true);
  tChannelBankRec* locked = ChannelBanks->Bank(LayoutBankAt(BankSlotIndex(1, 0, 2)));
  // Here the bank that is pressed is the target, and its lock is what stops the copy. The bay
  // keeps function 7, so another bank can still be pressed.
  locked->BankLocked = 1;
  bay->SwitchSurfaceLCDFunction(7);
  ASSERT_TRUE(boards[1]->SendKey(14, true));
  // A refusal changes nothing that could be waited for, so the wait is for the key itself to be
  // seen; the expectations then confirm that all is as before.
  ASSERT_TRUE(TickUntil([&] { return SurfaceAssignments[1].SwitchPressed(14); }));
  EXPECT_EQ(bay->LCDFunction, 7) << "the bay waits for another bank";
  EXPECT_EQ(locked->ChannelIDs[0], 0x0114);
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentRows[0], 1) << "no bank switch either";
  ASSERT_TRUE(boards[1]->SendKey(14, false));
  // The bank the copy began on is an ordinary bank switch.
  EXPECT_FALSE(BankPressRequired(1, 1));
}

TEST_F(SurfaceBay, ClearBankAsksAndYesClears) {
  bay->SwitchBank(1, 1);
  tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  bay->SwitchSurfaceLCDFunction(8);
  // The strip keys lose their switches while the question is up. Switch 9 answers YES and switch
  // 10 NO, and either answer returns the bay to function 1.
  EXPECT_EQ(SurfaceAssignments[1].Switches[0], nullptr) << "only YES and NO are keys";
  PRESS(1, 10, bay->LCDFunction == 1);  // NO
  EXPECT_NE(bank->ChannelIDs[0], 0);
  bay->SwitchSurfaceLCDFunction(8);
  PRESS(1, 9, bay->LCDFunction == 1);  // YES
  // Clearing counts as done in either of two forms: the slot's bank is empty, or the bank record
  // is marked with kBankCleared in BankLocked.
  EXPECT_TRUE(ChannelBanks->BankEmpty(LayoutBankAt(BankSlotIndex(1, 0, 1))) || bank->BankLocked == kBankCleared);
}

TEST_F(SurfaceBay, AMenuBankEditOnALockedBankIsRefused) {
  bay->SwitchBank(1, 1);
  // The lock is checked when an item that edits the bank is chosen, so the function does not start
  // at all. Items that leave the bank's channels alone work as usual.
  ChannelBanks->CurrentBank(1)->BankLocked = 1;
  bay->SwitchSurfaceLCDFunction(0);
  ASSERT_NE(bay->LCDMenu, nullptr);
  bay->LCDMenu->ButtonAction(6);  // UNASSIGN_FADERS
  EXPECT_EQ(bay->LCDFunction, 0) << "the menu stays";
  bay->LCDMenu->ButtonAction(3);  // GANG is no bank edit
  EXPECT_EQ(bay->LCDFunction, 3);
}

TEST_F(SurfaceBay, WhileOptionIsHeldTheStripKeysAreTheirIncludeKeys) {
  bay->SwitchBank(1, 1);
  bay->OptionButtonTouch();
  EXPECT_EQ(bay->LCDFunction, 18);
  tKXButton32* key = Strip(3)->FaderMuteFrame->LCDButton;
  EXPECT_EQ(SurfaceAssignments[1].Switches[2], key);
  // The header is the module in the high byte and the parameter in the low one: 12 << 8 | 223 is
  // 3295, and the solo key's 12 << 8 | 3 is 3075. The button stays the same object; only what it
  // controls changes.
  EXPECT_EQ(key->MessageHeader(), uint32_t(12 << 8 | 223));
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[2], 8);
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOn[2], 10);
  bay->OptionButtonRelease();
  EXPECT_EQ(bay->LCDFunction, 1) << "back to the function before";
  EXPECT_EQ(key->MessageHeader(), uint32_t(12 << 8 | 3)) << "the solo key again";
}

TEST_F(SurfaceBay, TheOptionKeyOnTheBayLatchesItsModeAndLightsIt) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  DrainAll();
  ASSERT_TRUE(boards[1]->SendKey(108, true));
  ASSERT_TRUE(TickUntil([&] { return bay->LCDFunction == 18; }));
  ASSERT_TRUE(boards[1]->SendKey(108, false));
  // Two things end differently on a short press: the keys' function 18 lasts only while the key is
  // down, but the button's value stays 1 after the release.
  ASSERT_TRUE(TickUntil([&] { return bay->LCDFunction == 1; })) << "a short press: back to the function before on release";
  EXPECT_EQ(bay->OptionButton->Value(), 1) << "and the mode latched";
  Ticks(1);
  const std::vector<Bytes> sent = Drain(1);
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{'4', 5, 7, 15}), sent.end()) << "switch 108's LED";
  PRESS(1, 111, bay->Function2Button->Value() == 1);
  CommandList->Execute(904, 0, 1, 0, true);
  CommandList->Execute(905, 0, 1, 0, true);
}

// --- the screen and spill commands ---

TEST_F(SurfaceBay, SwitchScreenPutsABayOnTheCentreScreenOrTheMasterScreenBack) {
  bay->SwitchBank(1, 1);
  SetTouchTurnControl(Strip(2)->FaderMuteFrame->Fader, nullptr, nullptr);
  std::vector<std::pair<int, int>> passed;
  // The hook captures a local vector by reference, so it has to be cleared before the test
  // returns; TearDown does not do it.
  NetworkLayerHooks.SendCommand = [&](uint16_t id, uint16_t, int32_t, int32_t value) { passed.emplace_back(id, value); };
  CommandList->Execute(920, 0, 0, 2, true);
  EXPECT_EQ(CentreFollow.Bay, 2);
  EXPECT_FALSE(CentreFollow.Faders);
  EXPECT_EQ(right->ScreenAssignButton->Value(), 1);
  EXPECT_EQ(bay->ScreenAssignButton->Value(), 0);
  EXPECT_EQ(TouchTurnTarget(), nullptr) << "the encoder lets go";
  // The last argument tells a local command from one that came from a peer. Only local ones are
  // passed on, so a change received from a peer is carried out but not sent back.
  CommandList->Execute(920, 0, 0, 0, false);
  EXPECT_EQ(CentreFollow.Bay, 0);
  EXPECT_EQ(right->ScreenAssignButton->Value(), 0);
  ASSERT_EQ(passed.size(), 1u) << "only the local change goes to the peers";
  EXPECT_EQ(passed[0], std::make_pair(920, 2));
  NetworkLayerHooks.SendCommand = nullptr;
  CentreFollow = tCentreFollow();
}

TEST_F(SurfaceBay, APanelTakesTheCentreScreenFromItsBayAndGivesItBack) {
  tKXButton32* master = form->MenuButton("MasterScreenButton");
  ASSERT_NE(master, nullptr);
  CommandList->Execute(920, 0, 0, 2, false);
  ASSERT_EQ(CentreFollow.Bay, 2);
  EXPECT_EQ(master->Value(), 0);
  // Opening a panel stores the bay that has the centre screen and shows the master screen; closing
  // gives it back and forgets it, so a second close changes nothing.
  TakeCentreScreenForPanel(true);
  EXPECT_EQ(CentreFollow.Bay, 0) << "the master screen on the centre";
  EXPECT_EQ(master->Value(), 1);
  EXPECT_EQ(right->ScreenAssignButton->Value(), 0);
  TakeCentreScreenForPanel(false);
  EXPECT_EQ(CentreFollow.Bay, 2) << "the bay has it back";
  EXPECT_EQ(right->ScreenAssignButton->Value(), 1);
  EXPECT_EQ(master->Value(), 0);
  TakeCentreScreenForPanel(false);
  EXPECT_EQ(CentreFollow.Bay, 2) << "given back once";
  // A master screen key already lit: nothing to give back.
  master->SetValue(1);
  // CentreFollow still names bay 2 here. The lit master screen key alone decides that there is
  // nothing to keep for later.
  TakeCentreScreenForPanel(true);
  EXPECT_EQ(CentreScreenToRestore, 0);
  // Brings CentreFollow in line with the key again, so that the following pair starts with the
  // master screen really showing.
  CommandList->Execute(920, 0, 0, 0, false);
  TakeCentreScreenForPanel(true);
  TakeCentreScreenForPanel(false);
  EXPECT_EQ(CentreFollow.Bay, 0) << "the master screen showed before";
  // The bay's own "Screen" key.
  bay->ScreenAssignButton->SetValue(1);
  bay->ScreenAssignButton->OnChange(bay->ScreenAssignButton);
  EXPECT_EQ(CentreFollow.Bay, 1);
  EXPECT_EQ(master->Value(), 0);
  CentreFollow = tCentreFollow();
  CentreScreenToRestore = 0;
}

TEST_F(SurfaceBay, SpillControlGroupIsPassedOnOnlyForAGroupThatExists) {
  std::vector<std::pair<int32_t, int32_t>> passed;
  NetworkLayerHooks.SendCommand = [&](uint16_t, uint16_t, int32_t index, int32_t value) { passed.emplace_back(index, value); };
  CommandList->Execute(1920, 0, 0, 0, true);  // clear
  CommandList->Execute(1920, 0, 37, 1, true);
  // Looks for the first unused place in the table. Group numbers in the command count from 1 and
  // the table from 0, so place n is asked for as n + 1; with a full table the step is left out.
  int missing = 0;
  while (missing < kControlGroupCount && ControlGroupTable[size_t(missing)]) ++missing;
  if (missing < kControlGroupCount) CommandList->Execute(1920, 0, missing + 1, 1, true);
  CommandList->Execute(1920, 0, 0, 1, false);  // a peer's
  // Of the commands above only the clear, index 0 and value 0, goes out. Groups that do not exist
  // are dropped, and the peer's command is not sent on.
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(passed[0], std::make_pair(0, 0));
  NetworkLayerHooks.SendCommand = nullptr;
}

TEST_F(SurfaceBay, SoloLabelsFollowTheSoloModulesAndTheStripsChoice) {
  bay->SwitchBank(1, 1);
  ASSERT_NE(SoloModules[0], nullptr);
  ASSERT_NE(SoloModules[1], nullptr);
  auto* fader = dynamic_cast<tFaderModule*>(TheConsole->FindChannelID(0x0101)->FaderModule);
  ASSERT_NE(fader, nullptr);
  tController* solo = fader->FindController(0, 3);
  tController* alternate = fader->FindController(0, 228);
  ASSERT_NE(solo, nullptr);
  // Choice 0 is solo 1, 1 is solo 2 and 2 is both. With both, equal modes merge into "PFL 1 & 2"
  // and different ones are named one by one. The alternate key shows the opposite mode: AFL1 set
  // gives "PFL 1", and "PFL 1 AFL 2" turns into "AFL 1 PFL 2". Solo in place replaces the text
  // altogether.
  struct Case {
    float Choice, AFL1, AFL2, SIP;
    bool Alternate;
    const char* Text;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false, "PFL 1"},        {1, 0, 1, 0, false, "AFL 2"},
      {2, 0, 0, 0, false, "PFL 1 & 2"},    {2, 0, 1, 0, false, "PFL 1 AFL 2"},
      {2, 1, 0, 0, false, "AFL 1 PFL 2"},  {0, 0, 0, 1, false, "SIP"},
      {0, 1, 0, 0, true, "PFL 1"},         {2, 0, 1, 0, true, "AFL 1 PFL 2"},
  };
  for (const Case& c : cases) {
    fader->SoloChoiceControl->Value = c.Choice;
    SoloModules[0]->SoloAFLControl->Value = c.AFL1;
    SoloModules[1]->SoloAFLControl->Value = c.AFL2;
    SoloModules[0]->SoloInPlaceControl->Value = c.SIP;
    tController* key = c.Alternate ? alternate : solo;
    if (!key) continue;
    EXPECT_EQ(GetLCDButtonText(key), c.Text) << c.Choice << " " << c.AFL1 << c.AFL2 << c.SIP << c.Alternate;
  }
  SoloModules[0]->SoloInPlaceControl->Value = 0;
  fader->SoloChoiceControl->Value = 0;
  // The mark follows OutputValue; Value is left alone here, so the label shows the state that is
  // in force.
  solo->OutputValue = 1;
  EXPECT_EQ(GetLCDButtonText(solo), std::string("PFL 1  \x83")) << "a soloed channel is marked";
  solo->OutputValue = 0;
}

TEST_F(SurfaceBay, OtherKeysLabelsByModuleAndParameter) {
  auto* fader = dynamic_cast<tFaderModule*>(TheConsole->FindChannelID(0x0101)->FaderModule);
  ASSERT_NE(fader, nullptr);
  // The parameter picks the word. Parameter 11 has a word for values 0 to 2 and an empty label for
  // 3. Parameter 223 works the other way round and carries the mark while its value is 0.
  // Parameter 23 stays empty as long as no control group is joining.
  struct Case {
    uint8_t Parameter;
    float Value, Output;
    const char* Text;
  };
  const Case cases[] = {
      {5, 0, 0, "GANG"},      {5, 1, 1, "GANG  \x83"}, {11, 0, 0, "SOLO 1"},     {11, 1, 0, "SOLO 2"},
      {11, 2, 0, "SOLO 1 + 2"}, {11, 3, 0, ""},         {223, 0, 0, "INCLUDE \x83"}, {223, 1, 1, "EXCLUDE"},
      {238, 1, 1, "COPY"},     {240, 1, 1, "SAFE  \x83"}, {23, 1, 1, ""},
  };
  for (const Case& c : cases) {
    tController* k = fader->FindController(0, c.Parameter);
    if (!k) continue;
    // Both values are saved and written back, so that a case cannot affect the label of a later
    // one.
    const float v = k->Value, o = k->OutputValue;
    k->Value = c.Value;
    k->OutputValue = c.Output;
    EXPECT_EQ(GetLCDButtonText(k), c.Text) << int(c.Parameter);
    k->Value = v;
    k->OutputValue = o;
  }
  EXPECT_EQ(GetLCDButtonText(nullptr), "");
}

// --- a cue's layout and a channel's place -----------------------------------------------

// A bank of its own for input n (1-based) on strip Strip of (bay, layer, row).
void PlaceInput(int Bay, int Layer, int Row, int Input, int Strip) {
  // The ID of input n is 0x100 + n - 1, and the strip is one bit of the mask. Input 30 on strip 12
  // gives 0x011D in the high half and 0x1000 in the low half, together 0x011D1000.
  AssignFaders(BankSlotIndex(Bay, Layer, Row), int32_t(uint32_t(0x100 + Input - 1) << 16 | 1u << Strip), false);
}

TEST_F(SurfaceBay, ARecalledLayoutShowsItsLayerAndRowOnEachBay) {
  PlaceInput(1, 1, 2, 3, 1);
  bay->SwitchBank(1, 1);
  right->SwitchBank(2, 1);
  struct Case {
    const char* what;
    uint8_t layer, row;     // the recalled layout's current layer and its row
    uint8_t shownLayer, shownRow;
  };
  const Case cases[] = {
      {"the row shown already: nothing", 0, 1, 0, 1},
      {"another row of the layer", 0, 2, 0, 2},
      {"another layer, its row taken", 1, 2, 1, 2},
      {"no row chosen on the layer counts as row 1", 0, 255, 0, 1},
  };
  // The cases build on each other: the bay starts each one where the last left it. The fourth
  // therefore also covers the way back from layer 1 to layer 0.
  for (const Case& c : cases) {
    tConsoleLayoutRec recalled = ConsoleLayout;
    tBankLayoutRec& r = recalled.Section(1);
    r.CurrentLayer = c.layer;
    r.CurrentRows[c.layer] = c.row;
    // Where the banks sit is not the cue's business.
    r.BankSlots[0][0] = r.BankSlots[0][1];
    const auto slots = ConsoleLayout.Section(1).BankSlots;
    ASSERT_TRUE(ModelSurfaceHooks.RecallLayout) << "installed where the surface starts";
    ModelSurfaceHooks.RecallLayout(recalled);
    const tBankLayoutRec& now = ConsoleLayout.Section(1);
    EXPECT_EQ(now.CurrentLayer, c.shownLayer) << c.what;
    EXPECT_EQ(now.CurrentRows[c.shownLayer], c.shownRow) << c.what;
    EXPECT_EQ(now.BankSlots, slots) << c.what;
    EXPECT_EQ(bay->ActiveBankForm, bay->BankForms[c.shownLayer][c.shownRow]) << c.what;
    EXPECT_EQ(ConsoleLayout.Section(2).CurrentRows[0], 1) << c.what << ": the right bay keeps its bank";
  }
}

TEST_F(SurfaceBay, ARecalledLayoutShowingTheSameRowLeavesTheBayAlone) {
  bay->SwitchBank(1, 2);
  TChannelForm* before = ChannelBanks->CurrentBank(1)->ChannelForms[0];
  tConsoleLayoutRec recalled = ConsoleLayout;
  recalled.Section(1).BankSlots[0][1] = recalled.Section(1).BankSlots[0][0];
  // Drops the record of where the motors stand, so that a bank switch would have to send them
  // again. Without this a needless switch might send nothing and go unnoticed.
  InvalidateFaderPositions(1, 11);
  DrainAll();
  ModelSurfaceHooks.RecallLayout(recalled);
  EXPECT_EQ(ChannelBanks->CurrentBank(1)->ChannelForms[0], before);
  EXPECT_TRUE(OfKind(Drain(1), '2').empty()) << "no bank switch, so no motor moves";
}

TEST_F(SurfaceBay, ARecalledRowMovesTheArrowAtOnceAndLeavesTheOtherBankKeysAlone) {
  bay->SwitchBank(1, 1);
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  DrainAll();
  tConsoleLayoutRec recalled = ConsoleLayout;
  recalled.Section(1).CurrentRows[0] = 2;
  // No tick runs and no glyph is pushed before the Drain, so only frames sent by the recall itself
  // are found there.
  ModelSurfaceHooks.RecallLayout(recalled);
  ASSERT_EQ(ConsoleLayout.Section(1).CurrentRows[0], 2);
  // Nothing queued has gone out yet: what the bay got was sent at once.
  std::map<int, Bytes> glyphs;
  for (const Bytes& m : OfKind(Drain(1), smLCDGlyph))
    if (m.size() >= 3) glyphs[m[1]] = m;
  ASSERT_TRUE(glyphs.count(13) && glyphs.count(14)) << "the two bank keys go out ahead of the strips' keys";
  EXPECT_EQ(LitPixels(GlyphRows(glyphs[13]), 0, 5), 0) << "the first row's key unmarked";
  const tLCDRows arrow = ReadLCDRows(bay->LCDArrowImage), now = GlyphRows(glyphs[14]);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(now[size_t(r)], arrow[size_t(r)]) << "row " << r << " of the second row's key";
  for (int key = 15; key <= 17; ++key) EXPECT_EQ(glyphs.count(key), 0u) << "bank key " << key << " is not drawn again";
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  // With the queue emptied as well, keys 13 to 17 must not turn up a second time. Both steps
  // together show that the two changed keys are drawn once and the other bank keys not at all.
  for (const Bytes& m : OfKind(Drain(1), smLCDGlyph))
    EXPECT_TRUE(m.size() < 2 || m[1] < 13 || m[1] > 17) << "bank key " << int(m[1]) << " queued as well";
}

TEST_F(SurfaceBay, AChannelsPlaceIsTheFirstBankHoldingItByLayerThenRowThenBay) {
  // Input 3 also on layer 0, row 3 of the right bay; input 30 only on
  // layer 2, row 4 of the right bay.
  PlaceInput(2, 0, 3, 3, 9);
  const uint16_t last = 0x100 + 29;
  // Takes the channel off every bank of every bay so that the single place given to it below is
  // the only one that can be found. Slots without a bank give null and are skipped.
  for (int s = 1; s <= kSurfaceCount; ++s)
    for (auto& layer : ConsoleLayout.Section(s).BankSlots)
      for (int16_t index : layer)
        if (tChannelBankRec* b = ChannelBanks->Bank(index))
          for (uint16_t& id : b->ChannelIDs)
            if (id == last) id = 0;
  PlaceInput(2, 2, 4, 30, 12);
  tChannel* solo = nullptr;
  TheConsole->ForEachChannel([&](tChannel* c) {
    if (!solo && c->ChannelGroup() == cgSolo) solo = c;
  });
  ASSERT_TRUE(ModelSurfaceHooks.FormatChannelLocation);
  auto text = [](tChannel* c) { return ModelSurfaceHooks.FormatChannelLocation(c); };
  EXPECT_EQ(text(TheConsole->FindChannelID(0x102)), "L: L1 B1") << "the left bay's row 1 comes before row 3";
  // The text counts layers from 1 while the code counts from 0: layer index 2 and row 4 on bay 2
  // read "R: L3 B4".
  EXPECT_EQ(text(TheConsole->FindChannelID(last)), "R: L3 B4");
  tSurfaceLocation at;
  ASSERT_TRUE(FindChannelOnSurface(TheConsole->FindChannelID(last), at));
  EXPECT_EQ(at.Strip, 12);
  // Empties the bank that held the channel. The channel itself still exists, so it reads
  // "unassigned", unlike a solo channel, which gives an empty text.
  for (uint16_t& id : ChannelBanks->Bank(LayoutBankAt(BankSlotIndex(2, 2, 4)))->ChannelIDs) id = 0;
  EXPECT_EQ(text(TheConsole->FindChannelID(last)), "unassigned");
  ASSERT_NE(solo, nullptr);
  EXPECT_EQ(text(solo), "") << "a solo channel has no place";
}

class ChannelListStandIn : public IChannelListPanel {
public:
  // Starts as true, so that a false at the end can only come from a call.
  void SwitchEditing(bool On) override { editing = On; }
  bool editing = true;
};

TEST_F(SurfaceBay, BringingAChannelToTheSurfaceSwitchesItsBayAndSelectsItsStrip) {
  // 0x106 is input 7. The search takes layers in order, so the channel must leave layer 0 of both
  // bays; otherwise it would be found there and not on layer 1, row 3.
  PlaceInput(2, 1, 3, 7, 5);
  for (int16_t index : ConsoleLayout.Section(2).BankSlots[0])
    if (tChannelBankRec* b = ChannelBanks->Bank(index))
      for (uint16_t& id : b->ChannelIDs)
        if (id == 0x106) id = 0;
  for (int16_t index : ConsoleLayout.Section(1).BankSlots[0])
    if (tChannelBankRec* b = ChannelBanks->Bank(index))
      for (uint16_t& id : b->ChannelIDs)
        if (id == 0x106) id = 0;
  bay->SwitchBank(1, 1);
  right->SwitchBank(2, 1);
  std::vector<std::pair<uint16_t, int32_t>> passed;
  NetworkLayerHooks.SendPanelCommand = [&](uint16_t id, uint16_t sub, int32_t index, int32_t, bool) {
    // Command and sub number are packed into one key of 16 bits, which wraps: 92500 becomes 26964
    // and 170012 becomes 38940. The expected pairs are converted to the same type and wrap the
    // same way, so they still match.
    passed.emplace_back(uint16_t(id * 100 + sub), index);
  };
  ChannelListStandIn list;
  OpenPanels().Opened<IChannelListPanel>(&list);
  tChannel* channel = TheConsole->FindChannelID(0x106);
  ASSERT_TRUE(ModelSurfaceHooks.BringChannelToSurface);
  ModelSurfaceHooks.BringChannelToSurface(channel);
  OpenPanels().Closed<IChannelListPanel>(&list);
  NetworkLayerHooks.SendPanelCommand = nullptr;
  const tBankLayoutRec& layout = ConsoleLayout.Section(2);
  EXPECT_EQ(layout.CurrentLayer, 1);
  EXPECT_EQ(layout.CurrentRows[1], 3);
  const tChannelBankRec* bank = ChannelBanks->CurrentBank(2);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->AssignedStrip, 5);
  ASSERT_NE(bank->ChannelForms[4], nullptr);
  EXPECT_EQ(bank->ChannelForms[4]->Channel, channel);
  EXPECT_EQ(TheConsole->GetLastAssignedChannel(cgInputs1), channel);
  EXPECT_FALSE(list.editing) << "the channel list leaves its editing mode";
  EXPECT_NE(std::find(passed.begin(), passed.end(), std::pair<uint16_t, int32_t>{92500, 1}), passed.end())
      << "the layer switch reaches the peers";
  EXPECT_NE(std::find(passed.begin(), passed.end(), std::pair<uint16_t, int32_t>{170012, BankSlotIndex(2, 1, 3)}),
            passed.end())
      << "and the bank switch";
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentRows[0], 1) << "the left bay keeps its bank";
}

TEST_F(SurfaceBay, AHeldBankKeyInAllAuxModeFlashesTheAllAuxKey) {
  bay->SwitchBank(1, 1);
  right->SwitchBank(2, 1);
  ChannelFormHooks.SetAllAuxSwitch(1, true);
  EXPECT_EQ(AllAuxBays, 1u << 1);
  bay->BankButtonTouch(2);
  // Switching the bank by its key takes the bay out of the mode first, so the test has to turn it
  // on again before the timer event.
  EXPECT_EQ(bay->AllAuxButton->Value(), 0) << "the new bank's first strip leaves the key dark";
  EXPECT_EQ(SurfaceAssignments[1].Switches[129], nullptr);
  bay->SetAllAuxSwitch(true);
  // In this mode the held key's timer does two things: it puts the flashing key on switch 129,
  // bound to the control room's control, and it still moves the other bay to the same row.
  bay->BankButtonTimerEvent();
  EXPECT_EQ(SurfaceAssignments[1].Switches[129], bay->AllAuxButton) << "switch 129 answers to the flashing key";
  EXPECT_EQ(TChannelForm::BoundController(bay->AllAuxButton), ControlRoomModule->AllAuxControl);
  EXPECT_EQ(ConsoleLayout.Section(2).CurrentRows[0], 2) << "the other bay still follows";
  bay->AssignAllAuxSwitch(false);
  EXPECT_EQ(SurfaceAssignments[1].Switches[129], nullptr);
  EXPECT_EQ(AllAuxBays, 0);
  // Letting go of the key ends a held bank key's wait.
  bay->BankButtonTouch(1);
  ASSERT_TRUE(bay->BankButtonTimer.Enabled());
  bay->AllAuxButton->Touch(0, 0);
  bay->AllAuxButton->Release();
  EXPECT_FALSE(bay->BankButtonTimer.Enabled());
}

// --- the join, pick and automation functions -------------------------------------------

class SurfaceBayFunctions : public SurfaceBay {
protected:
  void Configure(tConsoleRec& Rec) override {
    Rec.nControlGroups = 2;
    Rec.nGroups[0] = 4;
    Rec.nMultiGroups = 2;
  }
  // A controller changed as the surface changes it, taken by the tick.
  void Press(tController* Control, float Value) {
    // SurfaceInput only hands the change over with its time; the tick after it carries it out, so
    // the effects can be checked on return.
    Control->SurfaceInput(CurrentAutomationTime(), Value);
    Ticks(1);
  }
  // Returns null if the channel, the module or the parameter is not there, so a test can check the
  // result once instead of every step.
  static tController* Parameter(tChannel* Channel, uint8_t Module, uint8_t Parameter) {
    tModule* m = Channel ? Channel->FindModule(Module, 0) : nullptr;
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  // Ask again after a change of function: the button stays, but the controller it is bound to is
  // replaced. The strip must exist.
  tController* KeyControl(int StripNumber) { return TChannelForm::BoundController(Strip(StripNumber)->FaderMuteFrame->LCDButton); }
};

TEST_F(SurfaceBayFunctions, AControlGroupsJoinTurnsEveryBaysKeysIntoJoinKeysUntilItEnds) {
  bay->SwitchBank(1, 1);
  right->SwitchBank(2, 1);
  // The two bays start from different functions, 1 and 3, so that the end of the test can show
  // each returning to its own.
  right->SwitchSurfaceLCDFunction(3);  // the right bay builds gangs
  tControlGroup* cg = ControlGroupTable[0];
  ASSERT_TRUE(cg && cg->JoinControl);
  Press(cg->JoinControl, 1);
  // Groups are held by index from 0 while the label counts from 1, so index 0 reads "to CG 1".
  ASSERT_EQ(JoiningControlGroup, 0);
  EXPECT_EQ(bay->LCDFunction, 9);
  EXPECT_EQ(right->LCDFunction, 9);
  tController* key = KeyControl(3);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ID.Module, 12);
  EXPECT_EQ(key->ID.Parameter, 23) << "the strip's key is its join key";
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[2], 14);
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOn[2], 15);
  EXPECT_EQ(GetLCDButtonText(key), "to CG 1");
  // The key joins its strip's channel to the group.
  ASSERT_TRUE(boards[1]->SendKey(2, true));
  ASSERT_TRUE(TickUntil([&] { return cg->GroupMembers.Count() == 1; }));
  ASSERT_TRUE(boards[1]->SendKey(2, false));
  Press(cg->JoinControl, 0);
  EXPECT_EQ(JoiningControlGroup, kNoJoiningGroup);
  EXPECT_EQ(bay->LCDFunction, 1) << "back to what the bay did before";
  EXPECT_EQ(right->LCDFunction, 3);
  EXPECT_EQ(KeyControl(3)->ID.Parameter, 3) << "the solo key again";
}

TEST_F(SurfaceBayFunctions, AMixGroupJoiningTurnsTheInputKeysIntoJoinKeysWhileAnyGroupJoins) {
  bay->SwitchBank(1, 1);
  tChannel* first = TheConsole->FindChannelID(0x600);
  tChannel* second = TheConsole->FindChannelID(0x601);
  tController* joinA = Parameter(first, 11, 221);
  tController* joinB = Parameter(second, 11, 221);
  ASSERT_TRUE(joinA && joinB);
  Press(joinA, 1);
  EXPECT_EQ(bay->LCDFunction, 19);
  EXPECT_EQ(right->LCDFunction, 19);
  tController* key = KeyControl(1);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ID.Module, 3);
  EXPECT_EQ(key->ID.Parameter, 222);
  // rfind with position 0 can match only at the very start, so this tests for the prefix "to "
  // whatever the group is called.
  EXPECT_EQ(GetLCDButtonText(key).rfind("to ", 0), 0u) << GetLCDButtonText(key);
  Press(joinB, 1);
  // The first group ends while the second still joins. The bays may leave function 19 only when
  // the last one has ended, which the next step shows.
  Press(joinA, 0);
  EXPECT_EQ(bay->LCDFunction, 19) << "one group still joins";
  EXPECT_EQ(GetLCDButtonText(key).rfind("to ", 0), 0u);
  Press(joinB, 0);
  EXPECT_EQ(bay->LCDFunction, 1);
  EXPECT_EQ(right->LCDFunction, 1);
  EXPECT_EQ(GetLCDButtonText(key), "");
}

TEST_F(SurfaceBayFunctions, TheOperatorLockGoingLiveSendsForbiddenFunctionsBackToSolo) {
  bay->SwitchSurfaceLCDFunction(4);   // ASSIGN_FADERS, lock class 2
  right->SwitchSurfaceLCDFunction(3); // GANG, lock class 3
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 2); };
  ASSERT_TRUE(SurfaceLayerHooks.RecheckLCDFunctions) << "for the lock's change of state";
  // Called by hand in place of the lock's own change of state. It applies the test used when a
  // function is chosen to those already running, and moves the forbidden ones to function 1.
  SurfaceLayerHooks.RecheckLCDFunctions();
  EXPECT_EQ(bay->LCDFunction, 1);
  EXPECT_EQ(right->LCDFunction, 3);
  OperatorLockHooks.SecurityState = [] { return int(lsUnattended); };
  right->SwitchSurfaceLCDFunction(4);
  SurfaceLayerHooks.RecheckLCDFunctions();
  EXPECT_EQ(right->LCDFunction, 4) << "only the live state restricts";
  OperatorLockHooks = {};
}

TEST_F(SurfaceBayFunctions, AutoRecPlayKeysStepTheStripsAutomationMode) {
  IniSettings.DynAutoActive = 1;
  bay->SwitchBank(1, 1);
  bay->SwitchSurfaceLCDFunction(0);
  ASSERT_NE(bay->LCDMenu, nullptr);
  EXPECT_EQ(LCDMenuItems()[7], "AUTO_REC PLAY");
  bay->LCDMenu->ButtonAction(8);
  ASSERT_EQ(bay->LCDFunction, 17);
  tController* mode = KeyControl(2);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->ID.Module, 10);
  EXPECT_EQ(mode->ID.Parameter, 3);
  // The mode the key asks for reaches the channel's automated controls.
  static std::array<uint32_t, 24> everything;
  // The scope array is static so that its address stays valid for the hook; all bits set puts
  // every control in scope.
  everything.fill(~0u);
  ModelAutomationHooks.AutomationScope = [] { return &everything; };
  ControlRoomModule->AutoOnControl->OutputValue = 1;
  auto* channel = dynamic_cast<tChannel*>(Strip(2)->Channel);
  auto* automation = dynamic_cast<tAutomationModule*>(channel->FindModule(10, 0));
  tController* level = dynamic_cast<tFaderModule*>(channel->FaderModule)->FaderControl;
  ASSERT_TRUE(automation && level);
  const struct {
    int From;
    bool Second;
    int To;
  } steps[] = {{1, false, 2}, {1, true, 4}, {2, true, 1}, {3, false, 5}, {4, false, 2}, {6, false, 2}};
  for (const auto& st : steps) {
    // The automation is first sent to another mode and then to the wanted one, so the second call
    // is a real change even when that mode was already set.
    automation->UpdateMode(uint8_t(st.From == 1 ? 2 : 1));
    automation->UpdateMode(uint8_t(st.From));
    ASSERT_EQ(int(std::lround(mode->OutputValue)), st.From);
    // 0 serves as "nothing asked for yet"; the wait below ends as soon as the key's release writes
    // a mode here.
    level->TouchedAutoMode = 0;
    bay->Switch2ndFunction(st.Second);
    // The key acts as it is let go.
    ASSERT_TRUE(boards[1]->SendKey(1, true));
    ASSERT_TRUE(boards[1]->SendKey(1, false));
    ASSERT_TRUE(TickUntil([&] { return level->TouchedAutoMode != 0; })) << st.From;
    EXPECT_EQ(int(level->TouchedAutoMode), st.To) << st.From << (st.Second ? " with 2nd function" : "");
    // The release must have been read before the next step presses the same key, or the two
    // presses could run together.
    ASSERT_TRUE(TickUntil([&] { return !SurfaceAssignments[1].SwitchPressed(1); }));
  }
  bay->Switch2ndFunction(false);
  ModelAutomationHooks.AutomationScope = nullptr;
  ControlRoomModule->AutoOnControl->OutputValue = 0;
}

class MultiSetupStandIn : public IMultiSetupPanel {
public:
  const tConsoleList* BuildingMulti() const override { return nullptr; }
  // Refuses the one channel set in refused, which lets a test have a usable and an unusable strip
  // side by side.
  bool CanSelectChannel(const tConsoleList* Channel) const override { return Channel != refused; }
  void SelectChannelForm(TChannelForm& Form) override { picked.push_back(Form.Channel); }
  const tConsoleList* refused = nullptr;
  std::vector<const tConsoleList*> picked;
};

class ChannelCopyStandIn : public IChannelCopyPanel {
public:
  const tConsoleList* CopySource() const override { return source; }
  const tConsoleList* source = nullptr;
};

TEST_F(SurfaceBayFunctions, ThePickingPanelsTakeTheStripsTheyCanUse) {
  bay->SwitchBank(1, 1);
  MultiSetupStandIn multi;
  multi.refused = Strip(4)->Channel;
  // The panel is registered before the function starts, because the strips are sorted at that
  // point into those it can take and those it cannot.
  OpenPanels().Opened<IMultiSetupPanel>(&multi);
  bay->SwitchSurfaceLCDFunction(15);
  ASSERT_EQ(bay->LCDFunction, 15);
  EXPECT_EQ(KeyControl(3)->ID.Parameter, 238) << "a strip the panel can take: its copy key";
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[2], 17);
  // The function is applied strip by strip: where the panel refuses the channel the key keeps
  // parameter 3, its solo, although the bay as a whole is in function 15.
  EXPECT_EQ(KeyControl(4)->ID.Parameter, 3) << "one it cannot keeps the bay's previous function";
  ASSERT_TRUE(boards[1]->SendKey(2, true));
  ASSERT_TRUE(TickUntil([&] { return !multi.picked.empty(); }));
  ASSERT_TRUE(boards[1]->SendKey(2, false));
  EXPECT_EQ(multi.picked, std::vector<const tConsoleList*>{Strip(3)->Channel});
  OpenPanels().Closed<IMultiSetupPanel>(&multi);

  ChannelCopyStandIn copy;
  copy.source = Strip(1)->Channel;
  OpenPanels().Opened<IChannelCopyPanel>(&copy);
  bay->SwitchSurfaceLCDFunction(10);
  EXPECT_EQ(KeyControl(2)->ID.Parameter, 238) << "an input like the source";
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[1], 16);
  // The source is of the right kind but is left out, so that a channel cannot be copied onto
  // itself.
  EXPECT_EQ(KeyControl(1)->ID.Parameter, 3) << "the source itself is not a destination";
  OpenPanels().Closed<IChannelCopyPanel>(&copy);
  bay->SwitchSurfaceLCDFunction(1);
}

TEST_F(SurfaceBayFunctions, CreateMultiOnAnEmptyStripMakesAMultiThere) {
  std::vector<std::pair<uint16_t, int32_t>> ran;
  // The command is given a handler that only records its calls, so no multichannel is really made.
  // That is also why GetNewMultiID still names the same ID after the press.
  CommandList->CreateItem(407, 10, "Create MultiChannel", 0,
                          [&](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool) {
                            ran.emplace_back(uint16_t(Index), v.Int);
                          },
                          0, 10);
  bay->SwitchBank(1, 2);  // inputs 25 to 30 and six empty strips
  bay->SwitchSurfaceLCDFunction(0);
  bay->LCDMenu->ButtonAction(12);
  ASSERT_EQ(bay->LCDFunction, 16);
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[9], 0);
  // Switch 9 is strip 10, one of the empty strips. In this function such a strip has a key of its
  // own, since it has no channel form to lend one.
  ASSERT_NE(SurfaceAssignments[1].Switches[9], nullptr) << "the empty strip's key";
  ASSERT_TRUE(boards[1]->SendKey(9, true));
  ASSERT_TRUE(boards[1]->SendKey(9, false));
  ASSERT_TRUE(TickUntil([&] { return bay->LCDFunction == 1; }));
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].first, TheConsole->GetNewMultiID());
  EXPECT_EQ(ran[0].second, 0);
}

TEST_F(SurfaceBay, AShortRotaryResPressOnTheLeftBaySwapsTheScreen) {
  ScreenSwapFacility = true;
  ScreenSwapped = false;
  DrainAll();
  ASSERT_EQ(SurfaceAssignments[1].Switches[112], bay->RotaryResButton);
  ASSERT_TRUE(boards[1]->SendKey(112, true));
  ASSERT_TRUE(boards[1]->SendKey(112, false));
  ASSERT_TRUE(TickUntil([] { return ScreenSwapped; }));
  const std::vector<Bytes> sent = Drain(1);
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{'9', 0}), sent.end()) << "the section is told while held";
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{'9', 1}), sent.end());
  // A long press only tells the section.
  bay->RotaryResButtonTouch();
  // The tick count runs in steps of 10 ms, so 51 ticks back makes the press 510 ms old. That
  // counts as long: the release leaves ScreenSwapped at true, where a short press would have
  // turned it back.
  bay->RotaryResPressTime = TickCount.load() - 51;  // pressed 510 ms ago
  bay->RotaryResButtonRelease();
  EXPECT_TRUE(ScreenSwapped);
  ScreenSwapFacility = false;
  ScreenSwapped = false;
}

TEST_F(SurfaceBayFunctions, AMultiMemberOffTheBaysIsFoundThroughItsMulti) {
  tChannel* member = TheConsole->FindChannelID(0x107);
  tChannel* multi = TheConsole->FindChannelID(0x1200);
  ASSERT_TRUE(member && multi);
  // Both the member and its multi are removed from all banks. A place left to the member would be
  // found first, and one left to the multi would be reported in its stead.
  for (int s = 1; s <= kSurfaceCount; ++s)
    for (auto& layer : ConsoleLayout.Section(s).BankSlots)
      for (int16_t index : layer)
        if (tChannelBankRec* b = ChannelBanks->Bank(index))
          for (uint16_t& id : b->ChannelIDs)
            if (id == member->ID() || id == multi->ID()) id = 0;
  member->DataRec.MultiChannelID = multi->ID();
  // With neither of them on a bay the text is the multi's title in brackets. Once the multi has a
  // strip, bringing the member to the surface leads to that strip.
  EXPECT_EQ(ModelSurfaceHooks.FormatChannelLocation(member), "(" + multi->Title() + ")");
  // The value is 0x1200 in the high half and bit 4 in the low half, 0x12000010, which places the
  // multi on strip 4.
  AssignFaders(BankSlotIndex(2, 2, 1), int32_t(uint32_t(multi->ID()) << 16 | 1u << 4), false);
  EXPECT_EQ(ModelSurfaceHooks.FormatChannelLocation(multi), "R: L3 B1");
  right->SwitchBank(2, 1);
  ModelSurfaceHooks.BringChannelToSurface(member);
  EXPECT_EQ(ConsoleLayout.Section(2).CurrentLayer, 2);
  const tChannelBankRec* bank = ChannelBanks->CurrentBank(2);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->AssignedStrip, 4) << "the multi's strip is selected";
  member->DataRec.MultiChannelID = 0;
}

}  // namespace

namespace {
// The Aux Nodes panel as the bay reaches it through the open-panel
// registry: what it is told.
class TAuxNodesSide : public IAuxNodesPanel {
public:
  std::vector<bool> Function2;
  bool AuxNodesTouchTurnActive() const override { return false; }
  void AssignAuxNodesTouchTurn() override {}
  void Function2Changed(bool On) override { Function2.push_back(On); }
};
}  // namespace

TEST_F(SurfaceBay, The2ndFunctionModeIsToldToTheOpenAuxNodesPanel) {
  // This change comes before the panel is open and must not appear in its list.
  bay->Switch2ndFunction(true);
  TAuxNodesSide side;
  {
    // The entry keeps the panel registered for the length of this block and takes it out when the
    // block ends, so the changes made after it go unheard.
    TOpenPanelEntry<IAuxNodesPanel> entry{&side};
    entry.Open();
    bay->Switch2ndFunction(false);
    bay->Switch2ndFunction(true);
    bay->Switch2ndFunction(false);
  }
  bay->Switch2ndFunction(true);
  bay->Switch2ndFunction(false);
  // The panel hears only the three changes made inside the block, in their order; the ones before
  // and after are missing.
  EXPECT_EQ(side.Function2, (std::vector<bool>{false, true, false})) << "only while the panel is open";
}
