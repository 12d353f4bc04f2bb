// The strips on a fader bay's rows, with the bay played by the surface
// simulator on a pseudo-terminal: which control each row of encoders
// carries, kept in the bank; the send scroll and the row locks worked from
// the bay's keys; the assigned strip filling the selected-channel section;
// the row LCD keys and their timers; the LCD meters, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation/AutomationState.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/MasterForm.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/lib/ComPorts.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FaderModule.h"
#include "core/engine/EngineHooks.h"
#include "core/modules/SendModules.h"
#include "screens/monitoring/AuxNodeExpanded.h"
#include "screens/strips/AutoUpdateOptionDisplay.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripRows.h"
#include "screens/strips/StripScreens.h"
#include "surface/assign/SurfaceBoards.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/banks/LCDMenu.h"
#include "surface/banks/SurfaceUnit.h"
#include "support/ReferenceImage.h"
#include "platform/gfx/Bitmap32.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"
#include "ui/kit/TouchForms.h"

namespace {

using surfacetest::Bytes;

// The parameter number of a send's level; a row header made of it, mtAuxSend and a 0-based send
// index puts that send's Gain rotary on the row.
constexpr uint8_t kLevel = 1;

// The fixture builds a console of 24 inputs and six auxes and shows it on one bay, screen 1, whose
// board is boards[1]. Tests act through the board, the bay or a strip and then read
// SurfaceAssignments[1], the record of what each encoder, switch and key carries. In the helpers
// strips count from 1 and rows from 0.
class StripRowsBay : public surfacetest::SurfaceBoards {
protected:
  // The order matters: the strip screens are installed and the console built with its modules
  // before the bay is made, and the bay stands in ScreenForms before its initial assignment runs.
  void SetUp() override {
    SurfaceBoards::SetUp();
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    // No engine takes part in these tests; TearDown sets the flag back to false for whatever runs
    // next in the process.
    NoEngine = true;
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    rec.nInputs[0] = 24;
    rec.nAuxes[0] = 4;  // mono auxes 1 to 4
    rec.nAuxes[1] = 2;  // stereo auxes 5 and 6
    Configure(rec);
    // Configure has run by now, so a derived fixture's additions to the record are part of the
    // console built here.
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = form.get();
    bay = new tSurfaceForm(form.get(), 1);
    ScreenForms[1] = bay;
    InitLCDGlyphs();
    bay->InitialAssignment();
    // Takes off what the set-up itself sent, so that a later Drain shows a test its own messages.
    DrainAll();
  }
  // Puts back the globals a test may have changed, since they outlive the fixture. The bay goes
  // before the master form it was made with, and the base class, set up first, is torn down last.
  void TearDown() override {
    ClearLCDFunctionSelection();
    AllAuxBays = 0;
    delete bay;
    ScreenForms[0] = ScreenForms[1] = nullptr;
    IniSettings = tConsoleIniSettings();
    form.reset();
    ClearRTControlQueues();
    NoEngine = false;
    Initialising = true;
    SurfaceBoards::TearDown();
  }
  // Runs n timer events and then services changed controllers until none is left, so a check after
  // Ticks sees the changes already worked off.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) form->QFTimerEvent();
    while (form->ServiceChangedControllers()) {
    }
  }
  // Ticks once before each look at the condition, since what arrives from the board is acted on in
  // the form's timer work. Gives up after five seconds, so a condition that stays false fails the
  // test and does not hang it.
  bool TickUntil(const std::function<bool()>& Done) {
    return sys::RunUntil(
        [&] {
          Ticks(1);
          return Done();
        },
        5000);
  }
  // More of the console for a test.
  virtual void Configure(tConsoleRec&) {}
  // Looked up afresh on each call, because switching banks can change which record is current.
  tChannelBankRec* Bank() { return ChannelBanks->CurrentBank(1); }
  // The first bank shown with every strip's rows as the strip screens make
  // them (the gain, the first two sends and the pan, send rows unlocked).
  void ShowBankWithOwnRows() {
    // The bank's own row IDs and lock masks are emptied first, as they would otherwise take
    // precedence over the rows set on the strips. The final assignment is what carries the new
    // rows to the encoders.
    bay->SwitchBank(1, 1);
    for (auto& rows : Bank()->LockedRowIDs) rows = {};
    Bank()->LockedRows = {};
    for (int s = 1; s <= kBankStrips; ++s) {
      Strip(s)->AssignedRowIDs = {StripHeader(134, mtInput), StripHeader(kLevel, mtAuxSend, 0),
                                  StripHeader(kLevel, mtAuxSend, 1), StripHeader(35, mtPanner)};
      // Indexed by row: only row 3, the pan, is locked, which leaves rows 1 and 2 to follow the
      // sends.
      Strip(s)->AssignedRowLocked = {false, false, false, true};
    }
    bay->AssignBankToSurface(*Bank());
  }
  // An input section has two forms of gain knob. While the small trim is visible the row carries
  // InputGain, otherwise the big trim, so tests compare with whichever is in use.
  tIndicator32* GainRow(int S) {
    TInputChannelForm* f = Strip(S);
    return f->InputFrame->SmallInputTrim->Visible() ? static_cast<tIndicator32*>(f->InputFrame->InputGain)
                                                    : static_cast<tIndicator32*>(f->InputFrame->BigInputTrim);
  }
  // Null when the strip's form is not an input strip; the tests use it where the bank shows
  // inputs.
  TInputChannelForm* Strip(int s) {
    return dynamic_cast<TInputChannelForm*>(Bank()->ChannelForms[size_t(s - 1)]);
  }
  // RowRotary and RowSwitch turn a row and a strip into the board's own numbers, which index the
  // assignment record directly.
  tIndicator32* Rotary(int Row, int S) { return SurfaceAssignments[1].Rotaries[size_t(RowRotary(Row, S))]; }
  tIndicator32* Switch(int Row, int S) { return SurfaceAssignments[1].Switches[size_t(RowSwitch(Row, S))]; }
  // The level rotary of send row i (0-based) of a strip.
  tIndicator32* SendGain(int S, int Row) { return Strip(S)->Sends[size_t(Row)].Gain; }
  // The key the bay's board was last pressed and let go.
  void Press(uint8_t Key) {
    // The press must be seen before the release is sent, otherwise both could be handled in one
    // tick and the first wait would miss the key held down. A failed ASSERT here leaves Press
    // only; the calling test goes on.
    ASSERT_TRUE(boards[1]->SendKey(Key, true));
    ASSERT_TRUE(TickUntil([&] { return SurfaceAssignments[1].SwitchPressed(Key); }));
    ASSERT_TRUE(boards[1]->SendKey(Key, false));
    ASSERT_TRUE(TickUntil([&] { return !SurfaceAssignments[1].SwitchPressed(Key); }));
  }
  // Keeps the messages whose first byte is Code, in the order they were sent; empty ones are
  // passed over before that byte is read.
  static std::vector<Bytes> OfKind(const std::vector<Bytes>& Sent, uint8_t Code) {
    std::vector<Bytes> out;
    for (const Bytes& m : Sent)
      if (!m.empty() && m[0] == Code) out.push_back(m);
    return out;
  }

  std::unique_ptr<TMasterForm> form;
  // A plain pointer that TearDown deletes, so that the bay goes before the master form does.
  tSurfaceForm* bay = nullptr;
};

// Checks the numbering of encoders and switches first, because the other tests reach rows through
// the same two functions, and then which control each row of a freshly shown input bank carries.
TEST_F(StripRowsBay, TheBankSwitchPutsEachStripsRowsOnItsEncodersAndSwitches) {
  bay->SwitchBank(1, 1);
  // Encoders are numbered right to left within each group of four strips.
  struct Case {
    // The encoder numbers fit twelve encoders a row: strip 5 on row 1 is 12 for the row before, 4
    // for the group before and 3 for standing first in its group, which makes 19. Strip 12 on row
    // 1 is 12 + 8 + 0 = 20. The switch numbers follow no such sum and are listed as they are.
    int Strip, Row, Rotary, Switch;
  } cases[] = {{1, 0, 3, 116}, {5, 1, 19, 73}, {4, 2, 24, 84}, {12, 1, 20, 80}, {9, 3, 47, 101}};
  for (const Case& c : cases) {
    EXPECT_EQ(RowRotary(c.Row, c.Strip), c.Rotary) << "strip " << c.Strip << " row " << c.Row;
    EXPECT_EQ(RowSwitch(c.Row, c.Strip), c.Switch) << "strip " << c.Strip << " row " << c.Row;
  }
  // The console build gives an input bank the gain, the first send and the
  // pan, the pan row locked; the strip keeps the pan on row 3.
  for (int s : {1, 5, 12}) {
    // Strips 1, 5 and 12 lie in three different groups of four, so a slip in the group arithmetic
    // would show.
    TInputChannelForm* f = Strip(s);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Rotary(0, s), GainRow(s)) << "the top row carries the input gain, strip " << s;
    EXPECT_EQ(Rotary(1, s), SendGain(s, 0)) << "row 1 the first send, strip " << s;
    EXPECT_EQ(Switch(1, s), f->Sends[0].On);
    // The same pan knob stands on rows 2 and 3 here: row 2 has it from the bank, row 3 from the
    // strip. One control may thus be bound to two encoders.
    EXPECT_EQ(Rotary(2, s), f->BussRoutingFrame->Panner) << "row 2 the bank's pan, strip " << s;
    EXPECT_TRUE(f->AssignedRowLocked[2]);
    EXPECT_EQ(Rotary(3, s), f->BussRoutingFrame->Panner) << "row 3 keeps the pan";
    EXPECT_EQ(Switch(3, s), f->BussRoutingFrame->PanPosButton);
  }
  EXPECT_EQ(bay->AllAuxButton->Value(), 0) << "a locked send row: the All Aux lamp is out";
  // Both send rows following the sends light it.
  ShowBankWithOwnRows();
  // With rows 1 and 2 both unlocked, row 1 shows the assigned send and row 2 the one after it.
  EXPECT_EQ(Rotary(2, 5), SendGain(5, 1)) << "row 2 the next send";
  EXPECT_EQ(bay->AllAuxButton->Value(), 1) << "both send rows follow the sends: the All Aux lamp is lit";
}

// Three sources of a row are told apart: a locked entry in the strip's own bank record, an
// unlocked row that follows the assigned send, and the entries of another strip for a strip whose
// own are empty.
TEST_F(StripRowsBay, RowsComeFromTheBankOrFromTheFirstStripOfTheSameClass) {
  ShowBankWithOwnRows();
  tChannelBankRec* bank = Bank();
  const uint32_t aux3 = StripHeader(kLevel, mtAuxSend, 2);
  const uint32_t thresh = StripHeader(57, mtDynamics);
  // The bank's tables are indexed by strip less one and then by row, and LockedRows holds one bit
  // a row, so 1u << 1 locks row 1. An ID without its bit does not hold the row.
  bank->LockedRowIDs[2][1] = int32_t(aux3);  // strip 3 row 1: aux 3, locked
  bank->LockedRowIDs[2][2] = int32_t(StripHeader(kLevel, mtAuxSend, 0));  // row 2: a send, unlocked
  bank->LockedRows[2] = 1u << 1;
  bank->LockedRowIDs[0][2] = int32_t(thresh);  // strip 1 row 2: compressor threshold, locked
  bank->LockedRows[0] = 1u << 2;
  bay->AssignBankToSurface(*bank);
  TInputChannelForm* three = Strip(3);
  EXPECT_EQ(three->AssignedRowIDs[1], aux3);
  EXPECT_TRUE(three->AssignedRowLocked[1]);
  EXPECT_EQ(Rotary(1, 3), SendGain(3, 2)) << "the locked row keeps aux 3";
  // Row 1 is locked and takes no part in the sequence, so row 2 is the first unlocked send row and
  // shows the assigned send itself, send 0, not the one after it.
  EXPECT_EQ(Rotary(2, 3), SendGain(3, 0)) << "the unlocked row shows the assigned send";
  // Strip 2 has no rows of its own: strip 1, the first of its class, gives
  // them.
  TInputChannelForm* two = Strip(2);
  // The lock comes along with the ID: strip 2 gets both from strip 1, and the row then binds strip
  // 2's own threshold knob, not strip 1's.
  EXPECT_EQ(two->AssignedRowIDs[2], thresh);
  EXPECT_TRUE(two->AssignedRowLocked[2]);
  EXPECT_EQ(Rotary(2, 2), two->CompressorFrame->CompThreshold);
  EXPECT_EQ(Switch(2, 2), two->CompressorFrame->CompOnButton);
  EXPECT_EQ(bay->AllAuxButton->Value(), 0) << "a locked send row puts the All Aux lamp out";
}

// GetAssignableRowID translates a requested row into one the strip's channel can carry. It gives
// the request back where that fits, a substitute where the channel has an equivalent, and 0 where
// the row must stay empty.
TEST_F(StripRowsBay, WhichIdentityARowMayCarry) {
  bay->SwitchBank(1, 1);
  TInputChannelForm* input = Strip(1);
  tChannel* monoAux = TheConsole->FindGroup(cgAuxOutputs)->Channel(0);
  // The rules of a buss, asked through a plain strip screen bound to an aux.
  auto plainForm = std::make_unique<TChannelForm>(nullptr, nullptr, 1);
  TChannelForm& plain = *plainForm;
  // The answer depends on the channel the form is bound to, so a plain form bound to a buss is
  // enough to ask for the buss rules.
  plain.SetChannel(monoAux);
  struct Case {
    TChannelForm* Form;
    uint32_t Requested, Expected;
    const char* What;
  } cases[] = {
      {input, StripHeader(134, mtInput), StripHeader(134, mtInput), "an input's gain"},
      {input, StripHeader(kLevel, mtAuxSend, 3), StripHeader(kLevel, mtAuxSend, 3), "an input's send"},
      {input, StripHeader(1, mtBussTrim), 0, "no buss trim on an input"},
      {&plain, StripHeader(134, mtInput), StripHeader(1, mtBussTrim), "the input row of a buss is its trim"},
      {&plain, StripHeader(kLevel, mtAuxSend, 1), StripHeader(30, mtFader), "a mono aux's send row is its talk level"},
      {input, 0, 0, "nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Form->GetAssignableRowID(c.Requested), c.Expected) << c.What;
  // The form lets go of the channel before it is destroyed at the end of the test.
  plain.SetChannel(nullptr);
}

// A press moves the assigned send by the number of unlocked send rows and stops at either end. The
// steps build on one another, each press starting from the send the last one left.
TEST_F(StripRowsBay, TheSendScrollKeysMoveTheUnlockedRowsOnBySends) {
  ShowBankWithOwnRows();
  Ticks(1);
  Press(110);
  for (int s : {1, 7})
    EXPECT_EQ(Strip(s)->AssignedSend, 2) << "two unlocked rows: two sends a press, strip " << s;
  EXPECT_EQ(Rotary(1, 1), SendGain(1, 2));
  EXPECT_EQ(Rotary(2, 1), SendGain(1, 3));
  EXPECT_EQ(Bank()->AssignedSend, 2) << "the bank keeps the send";
  Press(110);
  Press(110);
  // There are six sends, four mono and two stereo, numbered 0 to 5. From 2 the first press gives
  // 4, and the second stays there, because rows 1 and 2 then already show sends 4 and 5.
  EXPECT_EQ(Strip(1)->AssignedSend, 4) << "no further than the last pair of sends";
  Press(109);
  EXPECT_EQ(Strip(1)->AssignedSend, 2);
  // With row 1 locked on aux 5 only row 2 follows, one send a press.
  Press(105);
  EXPECT_TRUE(Strip(1)->AssignedRowLocked[1]);
  // Bits 1 and 3 make a mask of 10: row 1 just locked by key 105, and row 3, locked from the
  // start.
  EXPECT_EQ(Bank()->LockedRows[0], 1u << 1 | 1u << 3) << "the lock is kept in the bank (row 3 keeps the pan)";
  Press(110);
  // One unlocked send row is left, so the step is one: from 2 to 3.
  EXPECT_EQ(Strip(1)->AssignedSend, 3);
  EXPECT_EQ(Rotary(1, 1), SendGain(1, 0)) << "the locked row keeps what it carried";
  EXPECT_EQ(Rotary(2, 1), SendGain(1, 3));
  // OPTION scrolls by the whole send count.
  bay->SwitchOptionAll(true);
  // From send 3 a step of six back would pass the start, so the scroll ends at 0.
  Press(109);
  bay->SwitchOptionAll(false);
  EXPECT_EQ(Strip(1)->AssignedSend, 0);
}

// Follows a turn from the board to the controller and on to the row's LCD key, whose timer is then
// run down by hand.
TEST_F(StripRowsBay, ARowEncoderTurnedOnTheBayMovesItsSend) {
  ShowBankWithOwnRows();
  Ticks(20);
  TInputChannelForm* f = Strip(2);
  tController* send = TChannelForm::BoundController(SendGain(2, 1));
  ASSERT_NE(send, nullptr);
  // The expected value is relative to where the knob stands, so the test does not rest on a send's
  // initial level.
  const int before = SendGain(2, 1)->Value();
  // Strip 2's row 2 is encoder 24 + 3 - 1 = 26. It carries send 1, the second send.
  ASSERT_TRUE(boards[1]->SendRotary(uint8_t(RowRotary(2, 2)), 5));
  ASSERT_TRUE(TickUntil([&] { return SendGain(2, 1)->Value() == before + 5; }));
  // The knob counts steps while the controller holds the value the knob's curve gives for them;
  // the two are compared in the controller's terms.
  EXPECT_FLOAT_EQ(send->NextValue, SendGain(2, 1)->CurveValue()) << "the send's controller follows";
  // Its row key names the strip and shows the value for 1.2 s.
  EXPECT_EQ(SurfaceAssignments[1].LCDParts[20][1], f->ChannelLabel);
  EXPECT_EQ(SurfaceAssignments[1].LCDParts[20][2], SendGain(2, 1));
  EXPECT_EQ(RowLCDTimer(1, 2), kRowLCDTicks);
  // One service short of the full count leaves the value on the key; the single call after the
  // loop takes it off. This pins the time exactly, where a longer loop would also accept one that
  // is too short.
  for (int i = 0; i < kRowLCDTicks - 1; ++i) ServiceChannelLCDTimers();
  EXPECT_EQ(SurfaceAssignments[1].LCDParts[20][2], SendGain(2, 1)) << "still within the 1.2 s";
  ServiceChannelLCDTimers();
  EXPECT_EQ(SurfaceAssignments[1].LCDParts[20][2], nullptr) << "back to the row's own display";
  EXPECT_EQ(SurfaceAssignments[1].LCDParts[20][1], nullptr);
}

// The second function exchanges both halves of a send row: the encoder goes from level to pan and
// the switch from on to pre/post. Releasing it must bring both back.
TEST_F(StripRowsBay, ShiftSwapsTheSendRowsToPanAndPosition) {
  ShowBankWithOwnRows();
  Press(110);
  Press(110);  // rows 1 and 2: auxes 5 and 6, both stereo
  TInputChannelForm* f = Strip(4);
  // Two presses take the assigned send from 0 to 2 and then 4, the first stereo send. A stereo
  // send is needed because the test looks for its pan knob.
  ASSERT_EQ(f->AssignedSend, 4);
  ASSERT_NE(f->Sends[4].Pan, nullptr);
  bay->Switch2ndFunction(true);
  EXPECT_EQ(Rotary(1, 4), f->Sends[4].Pan);
  EXPECT_EQ(Switch(1, 4), f->Sends[4].PrePost);
  bay->Switch2ndFunction(false);
  EXPECT_EQ(Rotary(1, 4), f->Sends[4].Gain);
  EXPECT_EQ(Switch(1, 4), f->Sends[4].On);
}

// The bank remembers one assigned strip, and the selected-channel section of the surface carries
// that strip's controls. The test selects a strip, moves on with the board's key and clears the
// selection.
TEST_F(StripRowsBay, TheAssignedStripFillsTheSelectedChannelSection) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  TInputChannelForm* f = Strip(6);
  // Next strip (switch 67) from none selected: strip 1; ManualAssignment
  // through the strip itself for strip 6.
  f->ManualAssignment();
  EXPECT_EQ(Bank()->AssignedStrip, 6);
  EXPECT_TRUE(f->Highlighted);
  // A reference to the live record, not a copy, so the checks further down see what each later
  // step assigned.
  const tSurfaceAssignRec& r = SurfaceAssignments[1];
  EXPECT_EQ(r.Switches[47], f->EQFrame->EQOnButton);
  EXPECT_EQ(r.Switches[53], f->CompressorFrame->CompOnButton);
  EXPECT_EQ(r.Switches[54], f->GateFrame->GateOnButton);
  EXPECT_EQ(r.Rotaries[60], f->CompressorFrame->CompGain);
  EXPECT_EQ(r.Rotaries[61], f->CompressorFrame->CompThreshold);
  EXPECT_EQ(r.Rotaries[67], f->GateFrame->GateThreshold);
  EXPECT_EQ(r.Switches[44], f->InputFrame->AltInputButton) << "a mono input has its alternative input";
  EXPECT_EQ(r.Switches[22], f->BussRoutingFrame->SafeButton);
  EXPECT_EQ(r.LCDParts[22][2], f->BussRoutingFrame->SafeButton);
  EXPECT_EQ(r.LCDColourOff[22], 25);
  EXPECT_EQ(r.LCDColourOn[22], 1);
  // The next strip's key moves the section on.
  Press(67);
  EXPECT_EQ(Bank()->AssignedStrip, 7);
  EXPECT_FALSE(f->Highlighted);
  // The section's switch must now point at strip 7's own button; a check of AssignedStrip alone
  // would not show that the surface was bound again.
  EXPECT_EQ(r.Switches[47], Strip(7)->EQFrame->EQOnButton);
  // Clearing the assigned strip puts the section out.
  Strip(7)->ClearAssignedStrip();
  // 0 stands for no assigned strip. The section's entries must become null as well, or its
  // encoders would go on turning strip 7.
  EXPECT_EQ(Bank()->AssignedStrip, 0);
  EXPECT_EQ(r.Switches[47], nullptr);
  EXPECT_EQ(r.Rotaries[61], nullptr);
}

// An aux renamed: the bay's row keys that carry its sends show the new name
// at once, as the rows drawn afresh show it; a row of another aux keeps its
// picture, and so do the rows when an aux no row carries is renamed.
TEST_F(StripRowsBay, AnAuxRenamedShowsItsNewNameOnTheRowKeysCarryingItsSends) {
  // The keys' pictures go out as the port's output queue empties.
  const auto shown = [&] {
    // Both conditions are needed: pictures may still wait to be put in the queue when the port is
    // idle, and bytes may still be leaving when no picture waits. A failure here ends this helper
    // only, not the test.
    ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
    Drain(1);
  };
  // Gives a copy of the picture, so row1 and row2 keep the old bytes while newer ones reach the
  // board.
  const auto picture = [&](int Row) { return boards[1]->State().LCDPictureBytes[size_t(RowLCDKey(Row))]; };
  ShowBankWithOwnRows();
  Ticks(1);
  DisplayRowLCDs(1);
  shown();
  const std::vector<uint8_t> row1 = picture(1), row2 = picture(2);
  // Without a picture to start with, the comparisons for an unchanged key would hold between two
  // empty vectors and prove nothing.
  ASSERT_FALSE(row1.empty());
  ASSERT_FALSE(row2.empty());
  // The ID's low byte is the aux's index from 0, so 0x0503 is aux 4 and 0x0500 further down is aux
  // 1. Rows 1 and 2 carry auxes 1 and 2.
  TheConsole->FindChannelID(0x0503)->SetChannelName("Wedges", false, false, false);
  Ticks(1);
  shown();
  EXPECT_EQ(picture(1), row1) << "aux 4 is on no row";
  EXPECT_EQ(picture(2), row2);
  TheConsole->FindChannelID(0x0500)->SetChannelName("Drums", false, false, false);
  Ticks(1);
  shown();
  const std::vector<uint8_t> renamed = picture(1);
  EXPECT_NE(renamed, row1) << "aux 1's row";
  EXPECT_EQ(picture(2), row2) << "aux 2's row";
  // Drawing the rows afresh must give the same bytes, which shows that the rename sent the full,
  // correct picture and not merely a different one.
  DisplayRowLCDs(1);
  shown();
  EXPECT_EQ(picture(1), renamed);
}

// The scaling is checked by itself first, then the messages on the wire: one for levels and one
// for peaks, each sent only when its own bytes differ from the last sent.
TEST_F(StripRowsBay, LCDMetersGoOutByteExactOnlyWhenTheyChanged) {
  struct Case {
    // The expected bytes fit (raw - 135) * 255 / 120, rounded and held within 0 to 255. Raw 200
    // gives 65 * 2.125 = 138.1 and so 138; raw 254 gives 252.9 and so 253; 135 and below give 0,
    // and 300 is held at 255.
    int Raw;
    uint8_t Byte;
  } bytes[] = {{0, 0}, {135, 0}, {136, 2}, {200, 138}, {254, 253}, {255, 255}, {300, 255}};
  for (const Case& c : bytes) EXPECT_EQ(LcdMeterByte(c.Raw), c.Byte) << "raw " << c.Raw;
  bay->SwitchBank(1, 1);
  Ticks(1);
  // A first service sends whatever is due and DrainAll discards it, so that the meters set below
  // are the only change left to send.
  ServiceChannelLCDTimers();
  DrainAll();
  TInputChannelForm* f = Strip(3);
  tVMeter32* meter = f->FaderMuteFrame->Meters[0];
  ASSERT_NE(meter, nullptr);
  meter->SetValue(200);
  meter->SetPeakValue(255);
  ServiceChannelLCDTimers();
  const std::vector<Bytes> sent = Drain(1);
  // The message is the code, the key's index from 0 and one level byte: strip 3 is index 2, and
  // raw 200 becomes 138.
  EXPECT_EQ(OfKind(sent, 0x8C), (std::vector<Bytes>{{0x8C, 2, 138}})) << "strip 3's key, one mono meter";
  EXPECT_EQ(OfKind(sent, 0x8D), (std::vector<Bytes>{{0x8D, 2, 255}}));
  ServiceChannelLCDTimers();
  EXPECT_TRUE(OfKind(Drain(1), 0x8C).empty()) << "nothing changed, nothing goes out";
  // Raw 135 is the highest value that still gives 0. Falling to 0 is a change like any other and
  // must be sent, or the key would keep showing 138.
  meter->SetValue(135);
  ServiceChannelLCDTimers();
  const std::vector<Bytes> again = Drain(1);
  EXPECT_EQ(OfKind(again, 0x8C), (std::vector<Bytes>{{0x8C, 2, 0}}));
  EXPECT_TRUE(OfKind(again, 0x8D).empty()) << "the peaks did not change";
  // The board's own state is read as well, so the test covers what the key ends up showing and not
  // just the bytes sent.
  EXPECT_EQ(boards[1]->State().LCDMeters[2], (std::vector<uint8_t>{0}));
}

// All Aux is a temporary state of the strip laid over the bank's record. The strip's locks are
// lifted while it is on, and the bank keeps the rows that are to return when it goes off.
TEST_F(StripRowsBay, AllAuxOnUnlocksTheRowsAndOffTakesTheBanksLocksBack) {
  ShowBankWithOwnRows();
  tChannelBankRec* bank = Bank();
  bank->LockedRowIDs[0][1] = int32_t(StripHeader(kLevel, mtAuxSend, 3));
  bank->LockedRows[0] = 1u << 1;
  bay->AssignBankToSurface(*bank);
  TInputChannelForm* f = Strip(1);
  ASSERT_TRUE(f->AssignedRowLocked[1]);
  // The message goes straight to the strip: the high half of WPARAM says that a switch is meant
  // and the low half which one, 129. An LPARAM of 1u << 16 turns All Aux on, 0 turns it off.
  sys::SendMessage(f->Handle(), sys::UM_SURFACE_INPUT, sys::WPARAM(kWSSwitch << 16 | 129), sys::LPARAM(1u << 16));
  EXPECT_TRUE(f->AllAuxAssigned);
  EXPECT_FALSE(f->AssignedRowLocked[1]);
  EXPECT_EQ(Rotary(1, 1), SendGain(1, 0)) << "the row follows the sends";
  // Writing the strip's rows back in this state must not store the lifted lock; otherwise
  // switching All Aux off would find nothing to restore.
  f->UpdateBankRec();
  EXPECT_EQ(bank->LockedRows[0], 1u << 1) << "All Aux leaves the bank's rows alone";
  sys::SendMessage(f->Handle(), sys::UM_SURFACE_INPUT, sys::WPARAM(kWSSwitch << 16 | 129), sys::LPARAM(0));
  EXPECT_FALSE(f->AllAuxAssigned);
  EXPECT_TRUE(f->AssignedRowLocked[1]);
  // Row 1 is back on send 3, the ID locked in the bank, after showing send 0 in between.
  EXPECT_EQ(Rotary(1, 1), SendGain(1, 3));
}

}  // namespace

namespace {
// Touches two strips in turn and turns the same encoder of the section after each. The second pass
// shows that the section moved on and does not still work the first strip.
TEST_F(StripRowsBay, AStripTouchedOnItsFirstSendBecomesTheAssignedStrip) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  for (int s : {5, 6}) {
    // The middle of the strip: the widths of the strips before it, one pixel at the left, one more
    // for each full group of four before it, and half a width. For strip 5 that is four widths + 1
    // + 1 + half a width.
    const int x = (s - 1) * tSurfaceForm::kStripWidth + 1 + (s - 1) / 4 + tSurfaceForm::kStripWidth / 2, y = 385 + 20;
    for (int state : {ui::tsTouch, ui::tsRelease}) {
      sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y), 0};
      bay->WndProc(m);
    }
    EXPECT_EQ(Bank()->AssignedStrip, s);
    EXPECT_EQ(SurfaceAssignments[1].Rotaries[61], Strip(s)->CompressorFrame->CompThreshold) << "strip " << s;
    tRotary32* threshold = Strip(s)->CompressorFrame->CompThreshold;
    // The direction of the turn below depends on this: at 128 or above the knob goes down by 4,
    // below that up by 4, so it has room to move wherever it stands.
    const int before = threshold->Value();
    // Turned away from the end it stands at.
    ASSERT_TRUE(boards[1]->SendRotary(61, before >= 128 ? -4 : 4));
    ASSERT_TRUE(TickUntil([&] { return threshold->Value() != before; }))
        << "the section's encoder turns strip " << s << " from " << before;
  }
}
}  // namespace

namespace {
// Two modes latched together give two badges side by side, each held by its own pointer on the
// bay. The pointer is null while its mode is off.
TEST_F(StripRowsBay, ALatchedModeShowsItsBadgeUntilItGoesOff) {
  bay->SwitchBank(1, 1);
  bay->Switch2ndFunction(true);
  TAutoUpdateOptionDisplayForm* second = bay->Function2Badge;
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->Visible());
  EXPECT_TRUE(second->SecondFunctionImage->Visible());
  EXPECT_FALSE(second->AutoUpdateImage->Visible()) << "the second-function picture only";
  EXPECT_FALSE(second->PlayerUpdateImage->Visible());
  EXPECT_EQ(second->Width(), TAutoUpdateOptionDisplayForm::kImageWidth);
  EXPECT_EQ(second->Left(), 0);
  EXPECT_EQ(second->Top() + second->Height(), 769) << "at the bottom-left corner of the screen";
  bay->SwitchOptionAll(true);
  TAutoUpdateOptionDisplayForm* option = bay->OptionBadge;
  ASSERT_NE(option, nullptr);
  EXPECT_TRUE(option->AutoUpdateImage->Visible()) << "the auto-update picture above the other";
  EXPECT_EQ(option->Position, 1) << "the second badge of the screen stands beside the first";
  // Position 1 is one badge width from the left edge, which puts the second badge directly beside
  // the first, at Left 0.
  EXPECT_EQ(option->Left(), option->Width());
  // The bay is painted before its surface is copied, since the shot is cut from what has been
  // drawn there.
  bay->PaintAll();
  gfx::TBitmap32 shot;
  // Wide enough for both badges. The height stops one row short of the badge, so with its bottom
  // at 769 the copied rows end at 768.
  shot.SetSize(second->Width() * 2, second->Height() - 1);
  shot.CopyPixels(0, 0, gfx::Bounds(0, second->Top(), second->Width() * 2, second->Height() - 1), bay->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/assign/reference", "surface_mode_badges"));
  // Switched off, the badge goes and its holder is cleared.
  bay->Switch2ndFunction(false);
  EXPECT_EQ(bay->Function2Badge, nullptr);
  EXPECT_FALSE(second->Visible());
  bay->SwitchOptionAll(false);
  EXPECT_EQ(bay->OptionBadge, nullptr);
}
}  // namespace

namespace {
// The 2nd FUNCTION badge stands over the bottom of strip 1's routing
// section; the strip's direct-out key beneath it still works by touch
// and by mouse.
TEST_F(StripRowsBay, TheBadgePassesTouchesAndMousePressesToTheStripBeneath) {
  bay->SwitchBank(1, 1);
  bay->Switch2ndFunction(true);
  TAutoUpdateOptionDisplayForm* badge = bay->Function2Badge;
  ASSERT_NE(badge, nullptr);
  tKXButton32* direct = Strip(1)->BussRoutingFrame->DirectButton;
  tController* routed = TChannelForm::BoundController(direct);
  ASSERT_NE(routed, nullptr);
  // The key's middle on the bay.
  const ui::TPoint o = direct->Parent()->FormOrigin(), b = bay->Parent() ? bay->FormOrigin() : ui::TPoint{};
  // The key's place is taken relative to its parent, whose origin is reduced by the bay's own, and
  // half the key's size is added. The bay's origin counts as zero when it has no parent.
  const int x = o.X - b.X + direct->Left() + direct->Width() / 2, y = o.Y - b.Y + direct->Top() + direct->Height() / 2;
  // Guards the test's premise: if the layout moved the key out from under the badge, the touches
  // would reach it anyway and show nothing.
  ASSERT_TRUE(badge->BoundsRect().Contains(x, y)) << "the key stands beneath the badge at " << x << "," << y;
  const float before = routed->NextValue;
  auto touch = [&](int State) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(State), ui::TouchPoint(x, y), 0};
    bay->WndProc(m);
  };
  touch(ui::tsTouch);
  EXPECT_EQ(bay->LastTouched, Strip(1)) << "the touch went to the strip, not the badge";
  touch(ui::tsRelease);
  // The key toggles, so one touch must leave a value different from the one before; the press
  // further down relies on that.
  EXPECT_NE(routed->NextValue, before) << "the direct-out key took the touch";
  // The right button acts as a finger on every strip.
  using TAction = ui::TCustomForm::TMouseAction;
  // Down and up at the same point make one full press. It toggles the key a second time, so the
  // value being back at its start shows that this press arrived too.
  bay->MouseInput(TAction::Down, ui::TMouseButton::mbRight, {}, x, y);
  bay->MouseInput(TAction::Up, ui::TMouseButton::mbRight, {}, x, y);
  EXPECT_EQ(routed->NextValue, before) << "the mouse press reached the key and switched it back";
  EXPECT_NE(bay->Function2Badge, nullptr) << "the badge stays while the mode is on";
  bay->Switch2ndFunction(false);
}

// The section's EQ encoders are bound to the controls of the screen's EQ panel even while the
// panel is hidden. The test checks the bindings, then the panel opening on a turn and closing by
// timer, then the LED ring.
TEST_F(StripRowsBay, TheSectionsEQKeysAndEncodersCarryTheEQPanelsBandsAndExpandIt) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  TInputChannelForm* f = Strip(6);
  f->ManualAssignment();
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  ASSERT_NE(eq, nullptr);
  EXPECT_FALSE(eq->Visible());
  EXPECT_EQ(eq->Channel, f->Channel) << "the hidden panel works for the assigned strip";
  const tSurfaceAssignRec& r = SurfaceAssignments[1];
  struct Case {
    // The encoder and key numbers of each band as they lie on the surface. They follow no regular
    // step from band to band, so each is listed.
    int Band, Frequency, Bandwidth, Gain, Key;
  } bands[] = {{0, 49, 55, 48, 48}, {1, 54, 52, 53, 49}, {2, 59, 57, 58, 50}, {3, 56, 62, 63, 51}};
  for (const Case& c : bands) {
    const auto& b = eq->Bands[size_t(c.Band)];
    EXPECT_EQ(r.Rotaries[size_t(c.Frequency)], b.EQFreq) << "band " << c.Band + 1;
    // A band that does not show its bandwidth or gain knob leaves that encoder empty, so the
    // expected entry is null and not the hidden knob.
    EXPECT_EQ(r.Rotaries[size_t(c.Bandwidth)], b.EQQ->Visible() ? b.EQQ : nullptr) << "band " << c.Band + 1;
    EXPECT_EQ(r.Rotaries[size_t(c.Gain)], b.EQGain->Visible() ? b.EQGain : nullptr) << "band " << c.Band + 1;
    EXPECT_EQ(r.Switches[size_t(c.Key)], b.EQCurveButton) << "band " << c.Band + 1;
  }
  EXPECT_EQ(r.Rotaries[51], eq->HiFilterFreq1);
  EXPECT_EQ(r.Rotaries[50], eq->LoFilterFreq1);
  // A band encoder turned on the bay moves the strip channel's band, and
  // with "Auto expand EQ" opens the panel, shut again after the time.
  ConsoleRec.InputAssignment = uint8_t(ConsoleRec.InputAssignment | 1u << 4);
  tController* freq = TChannelForm::BoundController(eq->Bands[0].EQFreq);
  ASSERT_NE(freq, nullptr);
  // The panel's knob and the strip's lookup by message header must lead to one and the same
  // controller, otherwise a turn on the bay would change something other than the strip's channel.
  EXPECT_EQ(freq, f->GetMessageHeaderController(eq->Bands[0].EQFreq->MessageHeader()));
  const float before = freq->NextValue;
  ASSERT_TRUE(boards[1]->SendRotary(49, 3));
  ASSERT_TRUE(TickUntil([&] { return freq->NextValue != before; }));
  EXPECT_TRUE(eq->Visible()) << "the turned encoder expanded the panel";
  // Calls the strip's timer by hand and stops once the panel has closed. The upper bound makes a
  // panel that stays open fail the check below and not loop for ever.
  for (int i = 0; i < 2 * IniSettings.ModulePopupTime + 1 && eq->Visible(); ++i) f->PopupTimerEvent();
  EXPECT_FALSE(eq->Visible()) << "closed after the expand time";
  // The gain ring lights while the band has gain.
  tRotary32* gain = eq->Bands[1].EQGain;
  ASSERT_TRUE(gain->Visible()) << "a bell shows its gain";
  {
    // Clears earlier messages, so that a lit ring found below comes from the gain set here.
    Drain(1);
    gain->SetCurveValue(6.0f);
    gain->Change();
    Ticks(2);
    bool lit = false;
    // Looks among the '4' messages for one with a value other than 0 after its first three bytes.
    // One lit LED is enough; the exact pattern is not compared.
    for (const Bytes& m : Drain(1))
      if (m.size() >= 4 && m[0] == '4' && std::any_of(m.begin() + 3, m.end(), [](uint8_t v) { return v != 0; })) lit = true;
    EXPECT_TRUE(lit) << "the gain ring's LEDs light";
  }
}
}  // namespace

namespace {
// A locked row 1 can carry a control that is no send; scrolling then steps through the controls of
// that control's own section. The table gives one step a case, including steps that have nowhere
// to go.
TEST_F(StripRowsBay, ALockedRowOneScrollsThroughItsSectionsControls) {
  ShowBankWithOwnRows();
  TInputChannelForm* f = Strip(2);
  struct Case {
    uint32_t From;
    int Dir;
    uint32_t To;
    const char* What;
  } cases[] = {
      {StripHeader(57, mtDynamics), 1, StripHeader(56, mtDynamics), "threshold on to gain"},
      {StripHeader(56, mtDynamics), -1, StripHeader(57, mtDynamics), "gain back to threshold"},
      {StripHeader(56, mtDynamics), 1, StripHeader(56, mtDynamics), "gain is the end"},
      {StripHeader(5, mtInputFilters, 0), 1, StripHeader(5, mtInputFilters, 1), "hi filter on to lo"},
      {StripHeader(5, mtInputFilters, 1), -1, StripHeader(5, mtInputFilters, 0), "lo filter back to hi"},
      {StripHeader(35, mtPanner), 1, StripHeader(35, mtPanner), "no centre or LFE busses: the pan stays"},
  };
  for (const Case& c : cases) {
    // SwitchAssignedRow puts the control on row 1 and locks the row, so every case starts from its
    // own From, whatever the case before left.
    f->SwitchAssignedRow(c.From);
    EXPECT_TRUE(f->AssignedRowLocked[1]) << c.What;
    f->ScrollAssignedRow(c.Dir);
    EXPECT_EQ(f->AssignedRowIDs[1], c.To) << c.What;
  }
  // The bay's row scroll key moves a locked row 1 that carries no send.
  f->SwitchAssignedRow(StripHeader(57, mtDynamics));
  EXPECT_EQ(Rotary(1, 2), f->CompressorFrame->CompThreshold);
  // Key 110 is the one that moves unlocked rows on by sends. Sent here to the strip itself while
  // row 1 is locked on the threshold, it steps to the section's next control, the gain.
  sys::SendMessage(f->Handle(), sys::UM_SURFACE_INPUT, sys::WPARAM(kWSSwitch << 16 | 110), sys::LPARAM(1));
  EXPECT_EQ(f->AssignedRowIDs[1], StripHeader(56, mtDynamics));
  EXPECT_EQ(Rotary(1, 2), f->CompressorFrame->CompGain);
  EXPECT_EQ(Bank()->LockedRowIDs[1][1], int32_t(StripHeader(56, mtDynamics))) << "kept in the bank";
  // A send on row 1 follows the sends again.
  f->SwitchAssignedRow(StripHeader(kLevel, mtAuxSend, 2));
  // A send put on row 1 releases the lock, while the other controls above set it.
  EXPECT_FALSE(f->AssignedRowLocked[1]);
}
}  // namespace

namespace {
// Places an aux at strip 9 of an input bank and checks that its rows reach the aux's own
// controllers, first through the knobs on the surface and then through the strip's lookup by
// header.
TEST_F(StripRowsBay, AnAuxStripsRowsCarryItsTrimAndDynamics) {
  bay->SwitchBank(1, 1);
  tChannelBankRec* bank = Bank();
  tChannel* aux = TheConsole->FindGroup(cgAuxOutputs)->Channel(0);
  // Index 8 is strip 9. The channel ID and its default rows must be in the bank before the strip's
  // form is made and the bank assigned, since both steps work from the bank record.
  bank->ChannelIDs[8] = aux->ID();
  // The console build's rows of an output strip.
  TheConsole->FindGroup(cgAuxOutputs)->SetBankDefaultRotaries(*bank, 9);
  CreateBankStripForms(1, 0, 1, 9);
  bay->AssignBankToSurface(*bank);
  TChannelForm* strip = bank->ChannelForms[8];
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->Channel, aux);
  struct Case {
    int Row;
    uint8_t Module, Parameter, Band;
  } rows[] = {{0, mtBussTrim, 1, 0}, {1, mtDynamics, 57, 0}, {2, mtDynamics, 14, 3}};
  for (const Case& c : rows) {
    // Goes from the encoder to the knob it carries and on to the controller bound to that knob, so
    // a row with the right knob but the wrong binding fails.
    const tController* control = TChannelForm::BoundController(Rotary(c.Row, 9));
    ASSERT_NE(control, nullptr) << "row " << c.Row;
    EXPECT_EQ(control->ID.Module, c.Module) << "row " << c.Row;
    EXPECT_EQ(control->ID.Parameter, c.Parameter) << "row " << c.Row;
    EXPECT_EQ(control->ID.Band, c.Band) << "row " << c.Row;
    EXPECT_EQ(strip->GetMessageHeaderController(StripHeader(c.Parameter, c.Module, c.Band)), control) << "row " << c.Row;
  }
  // An input's rows passed to an aux map to what it has: its input row is
  // its trim, a send row its talk level.
  EXPECT_EQ(strip->GetAssignableRowID(StripHeader(134, mtInput)), StripHeader(1, mtBussTrim));
}
}  // namespace

namespace {
// The same bay on a console that also has two control groups; SetUp calls Configure before it
// builds the console, so the groups exist from the start.
class StripRowsGroupsBay : public StripRowsBay {
protected:
  void Configure(tConsoleRec& Rec) override { Rec.nControlGroups = 2; }
};

// The fader's detent has to follow what the fader controls at the moment: the group's own level,
// or the sends to an aux that is laid on the faders.
TEST_F(StripRowsGroupsBay, AControlGroupCarryingAnAuxsSendsRestsItsFaderAtTheSendsUnity) {
  bay->SwitchBank(1, 1);
  tChannel* group = TheConsole->FindGroup(cgControlGroups)->Channel(0);
  // A strip screen of the group with a fader section, as a group's strip
  // class has, placed at strip 4.
  auto strip = std::make_unique<TChannelForm>(nullptr, nullptr, 1);
  strip->MainFaderFrame = new TFaderMuteFrame(strip.get());
  strip->MainFaderFrame->Fader->SetMessageHeader(StripHeader(33, 16));
  strip->SetChannel(group);
  auto* cg = dynamic_cast<tControlGroup*>(group->FaderModule);
  ASSERT_NE(cg, nullptr);
  auto* auxFader = dynamic_cast<tFaderModule*>(TheConsole->FindGroup(cgAuxOutputs)->Channel(0)->FaderModule);
  ASSERT_NE(auxFader, nullptr);
  ASSERT_NE(auxFader->AuxToFadersControl, nullptr);
  struct Case {
    bool SendsOnFaders, Enabled;
    // The detent moves to 127 only when the aux has its sends on the faders and the group's sends
    // are enabled. Each condition alone leaves it at 0, so the table tries all four combinations.
    int Detent;
  } cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 127}};
  for (const Case& c : cases) {
    auxFader->AuxToFadersControl->NextValue = c.SendsOnFaders ? 1 : 0;
    cg->AuxSendEnableControl->NextValue = c.Enabled ? 1 : 0;
    // Assigning the fader anew works the detent out again from the two controllers just set. Strip
    // 4 is index 3 in the record.
    strip->AssignChannelFader(1, 4);
    EXPECT_EQ(SurfaceAssignments[1].Faders[3], strip->MainFaderFrame->Fader);
    EXPECT_EQ(SurfaceAssignments[1].FaderDetentsSent[3], c.Detent)
        << "sends on the faders " << c.SendsOnFaders << ", the group's sends enabled " << c.Enabled;
  }
  // Both controllers go back to 0 and the strip lets go of the group before the local strip form
  // is destroyed.
  auxFader->AuxToFadersControl->NextValue = 0;
  cg->AuxSendEnableControl->NextValue = 0;
  strip->SetChannel(nullptr);
}
}  // namespace

namespace {
// Console options can replace the send's own key on row 2. Holding Shift goes before them, and row
// 1 is never affected; the last case has an option and Shift on together to show which wins.
TEST_F(StripRowsBay, RowTwosSwitchTakesTheConsolesRowTwoKeysUnlessShiftIsHeld) {
  ShowBankWithOwnRows();
  TInputChannelForm* f = Strip(3);
  struct Case {
    uint8_t InputAssignment, ExtraOptions;
    bool Shift;
    tIndicator32* Expected;
    const char* What;
  } cases[] = {
      {0, 0, false, f->Sends[1].On, "the send's own key"},
      {1u << 6, 0, false, f->FaderMuteFrame->AuxToMastersButton, "Aux to Masters"},
      {0, 1u << 3, false, f->FaderMuteFrame->AlternateSoloButton, "Dual AFL/PFL"},
      {1u << 6, 0, true, f->Sends[1].PrePost, "Shift: the send's position"},
  };
  for (const Case& c : cases) {
    // Both option bytes are written in every case, so an option from the case before cannot carry
    // over.
    ConsoleRec.InputAssignment = c.InputAssignment;
    ConsoleRec.ExtraOptions = c.ExtraOptions;
    bay->Switch2ndFunction(c.Shift);
    // The options are changed in the record directly, which binds nothing by itself; the row is
    // assigned again so that it reads them.
    f->AssignRow(2);
    EXPECT_EQ(Switch(2, 3), c.Expected) << c.What;
    EXPECT_EQ(Switch(1, 3), c.Shift ? f->Sends[0].PrePost : f->Sends[0].On) << c.What << ": row 1 keeps its send";
  }
  bay->Switch2ndFunction(false);
}
}  // namespace

namespace {
// A panel takes the strip's number and screen for its own work but must not replace the strip in
// the surface record, or the strip's mute and LCD key would be lost while a panel is open.
TEST_F(StripRowsBay, APanelOpenedFromAStripLeavesTheStripsKeysOnTheSurface) {
  ShowBankWithOwnRows();
  TInputChannelForm* f = Strip(5);
  const tSurfaceAssignRec& r = SurfaceAssignments[1];
  ASSERT_EQ(r.Switches[size_t(StripSwitchA(5))], f->FaderMuteFrame->MuteButton1);
  // A panel working for the strip (as the strip's panels are made) placed
  // at the strip.
  auto panel = std::make_unique<TChannelForm>(nullptr, nullptr, 1);
  // Naming the strip as the main form marks this form as a panel of it. It is set before the panel
  // is placed, because the placing has to tell a panel from a strip.
  panel->MainChannelForm = f;
  panel->SetChannel(f->Channel);
  panel->AssignChannelStrip(1, 5);
  EXPECT_EQ(panel->nStrip, 5);
  EXPECT_EQ(panel->Screen, 1);
  // StripForms counts from 0, so strip 5 is entry 4. It must still hold the strip and not the
  // panel.
  EXPECT_EQ(r.StripForms[4], f) << "the strip keeps its place";
  EXPECT_EQ(r.Switches[size_t(StripSwitchA(5))], f->FaderMuteFrame->MuteButton1) << "and its mute";
  EXPECT_EQ(r.Switches[size_t(StripLCDKey(5))], f->FaderMuteFrame->LCDButton) << "and its LCD key";
  EXPECT_EQ(r.LCDParts[size_t(StripLCDKey(5))][1], f->ChannelLabel);
  panel->SetChannel(nullptr);
}
}  // namespace

namespace {
// A filter knob is marked while some encoder turns it, either because its strip is the assigned
// one or because a row carries it. The test removes the two reasons one after the other.
TEST_F(StripRowsBay, TheAssignedStripsFilterKnobsShowTheirMarksAsDoesAKnobOnARow) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  auto marks = [this](int S) {
    const auto knobs = Strip(S)->FilterFreqRotaries();
    EXPECT_TRUE(knobs[0] && knobs[1]) << "strip " << S << " shows its filter knobs";
    // The pair is the hi knob's glyph and then the lo knob's, 0 for unmarked and 1 for marked. A
    // missing knob gives -1, so the comparison fails and no null pointer is followed.
    return std::make_pair(knobs[0] ? knobs[0]->GlyphIndex() : -1, knobs[1] ? knobs[1]->GlyphIndex() : -1);
  };
  EXPECT_EQ(marks(6), std::make_pair(0, 0));
  Strip(6)->ManualAssignment();
  EXPECT_EQ(marks(6), std::make_pair(1, 1)) << "the assigned strip's knobs are marked";
  EXPECT_EQ(marks(7), std::make_pair(0, 0));
  // Row 1 of strip 6 locked to its hi filter: that knob stays marked when
  // the next strip's key takes the section on.
  Strip(6)->AssignedRowIDs[1] = StripHeader(5, mtInputFilters, 0);
  Strip(6)->AssignedRowLocked[1] = true;
  // The ID and the lock are set on the strip first; AssignRow then binds the knob they name to the
  // encoder.
  Strip(6)->AssignRow(1);
  ASSERT_EQ(Rotary(1, 6), Strip(6)->FilterFreqRotaries()[0]);
  Press(67);
  ASSERT_EQ(Bank()->AssignedStrip, 7);
  EXPECT_EQ(marks(7), std::make_pair(1, 1));
  // Strip 6 is no longer assigned, so only the knob on row 1 keeps its mark: the pair goes from
  // (1, 1) to (1, 0).
  EXPECT_EQ(marks(6), std::make_pair(1, 0)) << "the hi knob turns on a row encoder, the lo knob went dark";
  // The row let go of the knob: unmarked, as the strip is no longer the
  // assigned one.
  Strip(6)->AssignedRowLocked[1] = false;
  Strip(6)->AssignRow(1);
  EXPECT_NE(Rotary(1, 6), Strip(6)->FilterFreqRotaries()[0]);
  EXPECT_EQ(marks(6), std::make_pair(0, 0));
}

// A panel of a feature not built here: a plain strip form that counts its
// surface bindings.
class TFollowingPanel : public TChannelForm {
public:
  TFollowingPanel() : TChannelForm(nullptr) { SetBounds(0, 0, 400, 300); }
  // Binds nothing and only counts the calls; a higher count after the next-strip key shows that
  // the panel was bound to the surface again.
  void AssignModuleControllers(int) override { ++Bound; }
  int Bound = 0;
};

// The KLANG and Pivex panels' side: the aux each shows and what the strips
// ask of them.
class TFakeAuxProcessing : public IAuxSendProcessing {
public:
  int KlangAux = -1, NodeAux = -1, Remembered = -1, Mode = 0;
  std::vector<std::string> Asked;
  int OpenKlangAux(int) const override { return KlangAux; }
  int OpenNodeAux(int) const override { return NodeAux; }
  int RememberedNodeAux() const override { return Remembered; }
  int NodeDisplayMode() const override { return Mode; }
  void ShowKlang(TChannelForm& Strip, int Aux) override { Say("klang", Strip.nStrip, Aux); }
  void CloseKlang(int Screen) override { Say("close klang", Screen, -1); }
  void ShowNode(TChannelForm& Strip, int Aux) override { Say("node", Strip.nStrip, Aux); }
  void CloseNode(int Screen) override { Say("close node", Screen, -1); }

private:
  // A text is the request, then the strip or screen number, then the aux if there is one. A
  // negative aux is left out, so showing gives "klang 7 1" and closing "close klang 1".
  void Say(const char* What, int A, int B) {
    Asked.push_back(std::string(What) + " " + std::to_string(A) + (B >= 0 ? " " + std::to_string(B) : ""));
  }
};

// The factories and the registry as the test found them, whatever ends it.
struct tPanelMakersKept {
  tStripPanelFactories Kept = StripPanelFactories;
  ~tPanelMakersKept() {
    FreeScreenPanels();
    StripPanelFactories = Kept;
  }
};

// Moving the assigned strip on must take the open panels along. Three stages cover panels that are
// kept and given a new channel, a panel exchanged for another kind, and the aux processing panels,
// which open or close by the new strip's sends.
TEST_F(StripRowsBay, TheNextStripsKeyHandsTheScreensPanelsToTheInputStripItSelects) {
  tPanelMakersKept kept;
  bay->SwitchBank(1, 1);
  Ticks(1);
  std::string made;
  // One maker serves factories with different parameters, as the inner lambda takes any arguments
  // and ignores them. Each panel made adds its letter to `made`, which gives both their number and
  // their order.
  auto maker = [&made](char Kind) {
    return [&made, Kind](auto&&...) -> TChannelForm* {
      made += Kind;
      return new TFollowingPanel();
    };
  };
  StripPanelFactories.CreateDynamicsForm = maker('d');
  StripPanelFactories.CreateVorneDynamicsForm = maker('v');
  StripPanelFactories.CreateAuxSendsForm = maker('s');
  StripPanelFactories.CreateChannelSetupForm = maker('u');
  std::vector<std::string> fx;
  // Records the strip number and what the Keeps test says of that strip's channel, so "6 kept"
  // means that the panel may stay open for strip 6.
  StripPanelFactories.HandOverFXPresetsForm = [&fx](TChannelForm& Strip, const auto& Keeps) {
    fx.push_back(std::to_string(Strip.nStrip) + (Keeps(Strip.Channel) ? " kept" : " closed"));
  };
  auto panel = [](tStripPanel Kind) { return dynamic_cast<TFollowingPanel*>(ScreenPanel(1, Kind)); };
  // Each panel opened from the assigned strip 5 works for strip 6 after the
  // bay's next-strip key, bound to the surface again.
  for (tStripPanel kind : {tStripPanel::Dynamics, tStripPanel::AuxSends, tStripPanel::Setup}) {
    SCOPED_TRACE(int(kind));
    made.clear();
    Strip(5)->ManualAssignment();
    if (kind == tStripPanel::Dynamics) Strip(5)->DisplayDynamicsForm(0);
    if (kind == tStripPanel::AuxSends) Strip(5)->DisplayAuxSendsForm(2);
    if (kind == tStripPanel::Setup) Strip(5)->DisplaySetupForm();
    TFollowingPanel* p = panel(kind);
    ASSERT_NE(p, nullptr);
    // Opening the panel may already have bound it, so the count is noted here and must have grown
    // after the key.
    const int bound = p->Bound;
    Press(67);
    ASSERT_EQ(Bank()->AssignedStrip, 6);
    EXPECT_EQ(panel(kind), p) << "kept, not made again";
    // One letter means that the panel was made when it was opened and not a second time on the
    // change of strip.
    EXPECT_EQ(made.size(), 1u) << made;
    EXPECT_EQ(p->Channel, Strip(6)->Channel);
    EXPECT_EQ(p->MainChannelForm, Strip(6));
    // The rebinding is required of the dynamics and sends panels only; for the setup panel the
    // change of channel and strip is checked.
    if (kind != tStripPanel::Setup) {
      EXPECT_GT(p->Bound, bound) << "bound to the surface again";
    }
    if (kind == tStripPanel::Dynamics) {
      EXPECT_EQ(p->nStrip, 6);
    }
    // Closed so that the next kind starts with no panel of this one on the screen to be handed
    // over.
    CloseScreenPanel(1, kind);
  }
  // The Pellark dynamics panel makes way for the standard one on a strip in
  // the standard view.
  made.clear();
  Strip(5)->ManualAssignment();
  Strip(5)->DisplayVorneDynamicsForm(0);
  ASSERT_NE(panel(tStripPanel::VorneDynamics), nullptr);
  Press(67);
  EXPECT_EQ(panel(tStripPanel::VorneDynamics), nullptr);
  ASSERT_NE(panel(tStripPanel::Dynamics), nullptr);
  EXPECT_EQ(panel(tStripPanel::Dynamics)->Channel, Strip(6)->Channel);
  // The letters show the order: the first panel made on opening, the standard one made by the key
  // press that took its place.
  EXPECT_EQ(made, "vd");
  CloseScreenPanel(1, tStripPanel::Dynamics);
  // The FX presets panel goes on for another input.
  EXPECT_EQ(fx.back(), "6 kept");

  // The KLANG and Pivex panels show the new strip's send to their aux
  // where that send has the processing on, and close where not; with none
  // open the node display's aux is shown by its mode.
  TFakeAuxProcessing processing;
  // The entry puts the fake in the registry of open panels, where the strips look for the aux
  // processing.
  TOpenPanelEntry<IAuxSendProcessing> entry(&processing);
  entry.Open();
  constexpr uint8_t kPivexInsert = 8, kKlangMode = 11;
  auto sendSwitch = [this](int S, uint8_t Parameter, uint8_t Aux, bool On) {
    tController* c = Strip(S)->GetMessageHeaderController(StripHeader(Parameter, mtAuxSend, Aux));
    ASSERT_NE(c, nullptr);
    c->NextValue = On ? 1.0f : 0.0f;
  };
  const uint16_t options = ConsoleRec.ExternalOptions;
  ConsoleRec.ExternalOptions = uint16_t(options | 1u << 3);  // KLANG enabled
  struct Case {
    const char* What;
    // An open panel settles which aux is meant. With none open the remembered aux is used, and the
    // mode says what is shown: 2 for KLANG, 1 for the node panel, 0 for neither.
    int KlangAux, NodeAux, Remembered, Mode;
    bool KlangOn, PivexOn;
    std::vector<std::string> Asked;
  } cases[] = {
      {"an open KLANG panel, its send on", 1, -1, -1, 0, true, false, {"klang 7 1"}},
      {"an open KLANG panel, its send off", 1, -1, -1, 0, false, false, {"close klang 1"}},
      {"an open node panel, its Pivex on", -1, 2, -1, 0, false, true, {"node 7 2"}},
      {"an open node panel, its Pivex off", -1, 2, -1, 0, false, false, {"close node 1"}},
      {"none open, the display asks for KLANG", -1, -1, 3, 2, true, true, {"klang 7 3"}},
      {"none open, the display asks for Pivex", -1, -1, 3, 1, true, true, {"node 7 3"}},
      {"none open, no display mode", -1, -1, 3, 0, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Overwrites the object in place, so the registry entry goes on pointing at it while its
    // answers and its log start afresh.
    processing = TFakeAuxProcessing();
    processing.KlangAux = c.KlangAux;
    processing.NodeAux = c.NodeAux;
    processing.Remembered = c.Remembered;
    processing.Mode = c.Mode;
    // All three auxes get the same switches, so the aux number expected in Asked can come only
    // from the panel or the remembered aux, not from which send happens to be on.
    for (uint8_t aux : {1, 2, 3}) {
      sendSwitch(7, kKlangMode, aux, c.KlangOn);
      sendSwitch(7, kPivexInsert, aux, c.PivexOn);
    }
    Strip(6)->ManualAssignment();
    // Selecting strip 6 may itself ask for panels. The log is cleared after it, so that only the
    // requests of the move to strip 7 are compared.
    processing.Asked.clear();
    Press(67);
    ASSERT_EQ(Bank()->AssignedStrip, 7);
    EXPECT_EQ(processing.Asked, c.Asked);
  }
  ConsoleRec.ExternalOptions = options;
}

// The node panel borrows the encoders and switches of rows at strips 11 and 12. What stood there
// is noted beforehand and must be the same pointers after closing; strip 10 beside it must not
// change at all.
TEST_F(StripRowsBay, TheNodePanelTakesStripsElevenAndTwelveAndGivesThemBackAsTheyWere) {
  tPanelMakersKept kept;
  InstallAuxNodeExpanded();
  ShowBankWithOwnRows();
  Ticks(1);
  std::map<std::pair<int, int>, std::pair<tIndicator32*, tIndicator32*>> before;
  for (int s : {10, 11, 12})
    for (int row = 1; row <= 3; ++row) before[{row, s}] = {Rotary(row, s), Switch(row, s)};
  struct {
    // Band 0 is a mono send without a pan knob, band 4 the first stereo send with one; the pan's
    // encoder is the only binding that differs between the two.
    int Band;
    bool Pan;
  } const cases[] = {{0, false}, {4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Band);
    auto* ch = dynamic_cast<tChannel*>(Strip(2)->Channel);
    ASSERT_NE(ch, nullptr);
    auto* send = dynamic_cast<tAuxSendModule*>(ch->FindModule(mtAuxSend, uint8_t(c.Band)));
    ASSERT_NE(send, nullptr);
    Strip(2)->DisplayAuxNodeExpanded(send);
    auto* p = dynamic_cast<TAuxNodeExpandedForm*>(ScreenPanel(1, tStripPanel::AuxNode));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Rotary(1, 11), p->AuxSendGain);
    EXPECT_EQ(Switch(1, 11), p->AuxOnExpButton);
    // For a mono send the encoder is empty. It must not keep the control the strip had there, or a
    // turn would move something the panel hides.
    EXPECT_EQ(Rotary(1, 12), c.Pan ? static_cast<tIndicator32*>(p->AuxSendPan) : nullptr);
    EXPECT_EQ(Switch(1, 12), p->AuxPrePostExpButton);
    EXPECT_EQ(Switch(2, 11), p->AuxNodeSoloButton);
    EXPECT_EQ(Switch(2, 12), p->AuxPivexProcBypassButton);
    // The panel has keys but no knobs for row 2, so its two encoders are cleared while their
    // switches are in use.
    EXPECT_EQ(Rotary(2, 11), nullptr);
    EXPECT_EQ(Rotary(2, 12), nullptr);
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(Rotary(row, 10), (before[{row, 10}].first)) << "strip 10 keeps its row " << row;
      EXPECT_EQ(Switch(row, 10), (before[{row, 10}].second)) << "strip 10 keeps its row " << row;
    }
    // Closed, the strip screens at 11 and 12 have exactly their rows back.
    p->FormClose();
    EXPECT_EQ(ScreenPanel(1, tStripPanel::AuxNode), nullptr);
    for (int s : {11, 12})
      for (int row = 1; row <= 3; ++row) {
        // Compared with what was noted before the first case, so the second case also shows that
        // opening and closing once left nothing behind.
        EXPECT_EQ(Rotary(row, s), (before[{row, s}].first)) << s << " " << row;
        EXPECT_EQ(Switch(row, s), (before[{row, s}].second)) << s << " " << row;
      }
  }
  // The registry outlives this test, so the entry for the aux processing is reported closed at the
  // end.
  OpenPanels().Closed<IAuxSendProcessing>(OpenPanels().Find<IAuxSendProcessing>());
}
}  // namespace
