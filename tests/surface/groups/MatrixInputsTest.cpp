// The Matrix Inputs screen: the node grid of matrix input strips, nodes
// chosen on it and moved together by the work surface's touch-turn
// rotary (which the screen takes when nothing else holds it), by its key,
// by a change on one chosen node and by a typed gain; group 1650 opening,
// refusing, setting every input safe and moving the screen between the
// screens and the desktop; the strips' send blocks, their scrolling and how
// an open or chosen node is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/RTControl.h"
#include "core/modules/SendModules.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/io/setup/MatrixInSetup.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/groups/MatrixInputChannel.h"
#include "surface/groups/MatrixInputs.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

// Packs each int into one byte of a std::string, which keeps zero bytes instead of ending at them.
std::string MatrixMsg(std::initializer_list<int> bytes) {
  std::string m;
  for (int b : bytes) m.push_back(char(uint8_t(b)));
  return m;
}

// One record serves both network hooks, and Panel tells which of them was called. The hooks' third
// argument is not kept.
struct tSentCommand {
  uint16_t ID, Sub;
  int32_t Value;
  bool Panel;
};

// Builds a console of 20 matrix inputs by 12 outputs for each test. The helpers count inputs and
// outputs from 1 as the operator does, while Channels, Sends, NodeSets and NodeChosen count from
// 0.
class MatrixInputs : public consoletest::ConsoleWorld {
protected:
  void SetUp() override { Make(20, 12); }
  // Runs the base SetUp itself, so it is meant to be called once per test. The network hooks go in
  // last, so sent starts with what the test itself does.
  void Make(int Inputs, int Outputs) {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    RegisterMatrixInputsCommands();
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    rec.nMatrixInputs = uint8_t(Inputs);
    rec.nMatrixOutputs = uint8_t(Outputs);
    Build(rec);
    // The screen's commands read this global record as well as the built console; the refusal test
    // changes only this copy after the build.
    ConsoleRec = rec;
    TheConsole->CreateModules();
    // The global pointers refer to members of this fixture, so TearDown has to clear them before
    // the fixture goes away.
    for (size_t i = 0; i < 3; ++i) {
      screens[i].SetBounds(0, 0, 1024, 768);
      ScreenForms[i] = &screens[i];
    }
    // The ini setting and the node state are globals that outlive a test, so both start from zero
    // here and are put back in TearDown.
    IniSettings.MatrixInputsScreen = 0;
    ResetMatrixInputs();
    // The hook captures this, so it must be unset in TearDown or a later command would write into
    // a destroyed fixture.
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t, int32_t v) {
      sent.push_back({id, sub, v, false});
    };
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t, int32_t v, bool) {
      sent.push_back({id, sub, v, true});
    };
  }
  // The rotary is released first, so that its global target does not point at a control while the
  // forms below are deleted. The matrix form goes before the screens, which may be its parent.
  void TearDown() override {
    SetTouchTurnControl(nullptr, nullptr, nullptr);
    FreeScreenPanels();
    StripPanelFactories = tStripPanelFactories();
    // Deleting null does nothing, so tests that closed the screen need no special case. The bank
    // switch test deletes the form itself, which relies on the form clearing this pointer when it
    // dies.
    delete MatrixInputsForm;
    for (auto*& s : ScreenForms) s = nullptr;
    // Deletes from the last child backwards. The loop ends only because a deleted control leaves
    // its parent's list and lowers ControlCount.
    for (auto& s : screens)
      while (s.ControlCount() > 0) delete s.Controls(s.ControlCount() - 1);
    ResetMatrixInputs();
    IniSettings.MatrixInputsScreen = 0;
    ConsoleRec.InputAssignment = 0;
    NetworkLayerHooks.SendCommand = nullptr;
    NetworkLayerHooks.SendPanelCommand = nullptr;
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // Local tells a change made at this console from one sent by a peer; the tests expect only local
  // ones to reach the network hooks.
  static void Run(uint16_t Sub, int32_t Value, bool Local) {
    CommandList->Execute(kMatrixCommand, Sub, 0, Value, Local);
  }
  // Returns null when the command refuses to open, so a test that depends on the form should check
  // it. For kMatrixView, 1 opens, 0 closes and -1 toggles.
  TMatrixInputsForm* Open() {
    Run(kMatrixView, 1, true);
    return MatrixInputsForm;
  }
  // The channel ID holds the group in its high byte and the zero-based number in its low byte, so
  // In(5) looks up number 4 of the group.
  static tChannel* In(int n) { return TheConsole->FindChannelID(uint16_t(cgMatrixInputs << 8 | (n - 1))); }
  // Null if the channel has no such send module. Gain and On use the result unchecked, so the
  // input and output must lie within the built size.
  static tMatrixSendModule* Node(int Input, int Output) {
    return dynamic_cast<tMatrixSendModule*>(In(Input)->FindModule(6, uint8_t(Output - 1)));
  }
  static tController* Gain(int Input, int Output) { return Node(Input, Output)->GainControl; }
  static tController* On(int Input, int Output) { return Node(Input, Output)->OnControl; }
  // The surface change waits in a queue, and running the queue here lets the caller read
  // OutputValue straight away.
  static void Set(tController* c, float v) {
    c->SetFromSurface(false, v);
    ProcessQueuedInputs();
  }
  // Expected gains are taken from the controller's own response table, so the tests count in table
  // steps rather than in fixed decibel amounts.
  static float Table(const tController* c, int Index) { return (*c->Lib->ResponseLUT)[size_t(Index)]; }
  // Writes the bit straight into the shared state: Choose(3, 5) sets bit 4 of NodeSets[2]. The
  // form is not told, so neither its buttons nor the rotary follow, unlike a choice made through
  // SetAssignedSend.
  static void Choose(int Input, int Output) {
    MatrixInputsState.NodeSets[size_t(Input - 1)] |= uint64_t(1) << (Output - 1);
  }
  // One step of the board's touch-turn rotary, as the surface sends it.
  static void TurnRotary(int Steps) {
    // The step count travels as one two's complement byte: -2 is sent as 0xFE and has to be read
    // back as two steps down.
    ProcessSurfaceMessage(0, MatrixMsg({'7', 0, Steps & 0xFF}));
    ProcessQueuedInputs();
  }
  // Held by value and without an owner: index 0 is the master screen, 1 and 2 are the bays. They
  // are never to be deleted through ScreenForms.
  std::array<ui::TForm, 3> screens{ui::TForm(nullptr), ui::TForm(nullptr), ui::TForm(nullptr)};
  std::vector<tSentCommand> sent;
};

TEST_F(MatrixInputs, ARotaryStepMovesEveryChosenGainOneTableStepAndAnOffNodeComesOnAtTheSecondStep) {
  TMatrixInputsForm* f = Open();
  ASSERT_NE(f, nullptr);
  // Nodes of inputs 1 and 3 to outputs 2 and 5; input 3's node to output 5 off.
  for (int in : {1, 3})
    for (int out : {2, 5}) {
      Set(Gain(in, out), -10.0f);
      Set(On(in, out), 1.0f);
    }
  // Overrides the loop's -10 dB and on for this one node, so the chosen set mixes three open nodes
  // with one that is off at the bottom of the range.
  Set(Gain(3, 5), -150.0f);
  Set(On(3, 5), 0.0f);
  // The node left out shares output 2 with two chosen ones, so a step applied to a whole output
  // would show up here.
  Set(Gain(2, 2), -10.0f);
  for (int in : {1, 3})
    for (int out : {2, 5}) Choose(in, out);
  // Choose only set the bits, so the form is asked to bring its buttons into line. This does not
  // take the rotary, as the next check confirms.
  f->CheckAssignClear();
  const tController* g = Gain(1, 2);
  const int at = g->ResponseLUTIndex(-10.0f);

  // Nothing holds the rotary: the open screen takes it at the first step.
  ASSERT_EQ(TouchTurnTarget(), nullptr);
  TurnRotary(1);
  EXPECT_EQ(TouchTurnTarget(), f->TouchTurnRotary);
  EXPECT_TRUE(MatrixInputsHoldTouchTurn());
  for (auto [in, out] : {std::pair{1, 2}, {1, 5}, {3, 2}})
    EXPECT_FLOAT_EQ(Gain(in, out)->OutputValue, Table(g, at + 1)) << in << "->" << out;
  EXPECT_FLOAT_EQ(Gain(3, 5)->OutputValue, Table(g, 2)) << "off comes on at the second step, not the first";
  EXPECT_EQ(On(3, 5)->OutputValue, 1.0f) << "the node that came on is switched on";
  EXPECT_FLOAT_EQ(Gain(2, 2)->OutputValue, -10.0f) << "a node not chosen stays";
  // The gain stood at index at + 1 after the first step, so two steps down end at at - 1.
  TurnRotary(-2);
  EXPECT_FLOAT_EQ(Gain(1, 2)->OutputValue, Table(g, at - 1));
}

// Calls NodeControl directly, without the rotary. Only the direction is checked: from exactly 0 dB
// one step down must give a gain below zero, however large the step.
TEST_F(MatrixInputs, SteppingDownFromZeroDecibelsNeverStaysAtZero) {
  TMatrixInputsForm* f = Open();
  Set(Gain(2, 1), 0.0f);
  Set(On(2, 1), 1.0f);
  Choose(2, 1);
  f->NodeControl(-1);
  ProcessQueuedInputs();
  EXPECT_LT(Gain(2, 1)->OutputValue, 0.0f);
}

TEST_F(MatrixInputs, TheRotaryKeySetsEveryChosenSwitchOppositeToTheFirstInChannelThenOutputOrder) {
  Open();
  Set(On(1, 3), 1.0f);
  Set(On(1, 4), 0.0f);
  Set(On(2, 1), 1.0f);
  Set(On(5, 1), 0.0f);
  // The nodes are chosen in scrambled order on purpose. If the order of choosing counted, input
  // 5's send to output 1, which is off, would lead and all four would come on instead.
  for (auto [in, out] : {std::pair{5, 1}, {1, 4}, {2, 1}, {1, 3}}) Choose(in, out);
  // Choose does not take the rotary, so the screen is given it here; the key press and release
  // then go to the screen.
  SetMatrixInputTouchTurn(true);
  TouchTurnKey(true);
  TouchTurnKey(false);
  ProcessQueuedInputs();
  // Input 1's send to output 3 comes first and was on: all go off.
  for (auto [in, out] : {std::pair{5, 1}, {1, 4}, {2, 1}, {1, 3}})
    EXPECT_EQ(On(in, out)->OutputValue, 0.0f) << in << "->" << out;
}

// Typed values are held to -150 to +10 dB: 12 becomes 10, 8 plus 4 becomes 10, and -148 minus 3
// becomes -150. Text that is not a gain, the empty string included, returns false and leaves the
// gains alone.
TEST_F(MatrixInputs, ATypedGainSetsEveryChosenNodeAbsoluteOrRelative) {
  struct tCase {
    bool Relative;
    std::string Text;
    float Before, After;
    // The expected return of ApplyNodeEntry: whether the text was understood, not whether the gain
    // changed.
    bool Read;
  };
  const tCase cases[] = {
      {false, "off", -5.0f, -150.0f, true},  {false, "OFF", -5.0f, -150.0f, true}, {false, "12", -5.0f, 10.0f, true},
      {false, "-20.5", -5.0f, -20.5f, true}, {true, "-3", -5.0f, -8.0f, true},     {true, "-3", -148.0f, -150.0f, true},
      {true, "4", 8.0f, 10.0f, true},        {false, "abc", -5.0f, -5.0f, false},  {false, "", -5.0f, -5.0f, false},
  };
  TMatrixInputsForm* f = Open();
  Choose(1, 1);
  // The last output is chosen along with the first, so the entry is checked at both ends of the
  // output range.
  Choose(4, 12);
  for (const tCase& c : cases) {
    // All three gains are set afresh for each case, so no case depends on the result of the one
    // before it.
    Set(Gain(1, 1), c.Before);
    Set(Gain(4, 12), c.Before);
    Set(Gain(2, 1), c.Before);
    (c.Relative ? f->RelativeButton : f->AbsoluteButton)->Change();
    EXPECT_EQ(f->ApplyNodeEntry(c.Text), c.Read) << c.Text;
    ProcessQueuedInputs();
    EXPECT_FLOAT_EQ(Gain(1, 1)->OutputValue, c.After) << (c.Relative ? "rel " : "abs ") << c.Text;
    EXPECT_FLOAT_EQ(Gain(4, 12)->OutputValue, c.After) << (c.Relative ? "rel " : "abs ") << c.Text;
    EXPECT_FLOAT_EQ(Gain(2, 1)->OutputValue, c.Before) << "not chosen";
  }
  EXPECT_EQ(f->AbsoluteButton->Value() + f->RelativeButton->Value(), 1) << "abs and rel are exclusive";
}

TEST_F(MatrixInputs, AChangeOnAChosenNodeMovesAllChosenNodesAndOneNotChosenMovesOnlyItself) {
  TMatrixInputsForm* f = Open();
  for (int in : {1, 2}) Set(Gain(in, 1), -20.0f);
  Set(Gain(3, 1), -20.0f);
  Choose(1, 1);
  Choose(2, 1);
  TMatrixInputChannelForm* strip = f->Channels[0];
  ASSERT_NE(strip, nullptr);
  // Index 0 is output 1, and column 0 shows input 1 while nothing is scrolled.
  tRotary32* knob = strip->Sends[0].SendGain;
  const tController* g = Gain(1, 1);
  const int at = g->ResponseLUTIndex(-20.0f);
  // The knob's value is an index into the response table, so at + 3 is three table steps above -20
  // dB. Change then passes it on as an operator's turn would.
  knob->SetValue(at + 3);
  knob->Change();
  ProcessQueuedInputs();
  EXPECT_FLOAT_EQ(Gain(1, 1)->OutputValue, Table(g, at + 3));
  EXPECT_FLOAT_EQ(Gain(2, 1)->OutputValue, Table(g, at + 3)) << "the other chosen node follows";
  EXPECT_FLOAT_EQ(Gain(3, 1)->OutputValue, -20.0f);

  // Input 3's own knob moves input 3 only.
  tRotary32* third = f->Channels[2]->Sends[0].SendGain;
  third->SetValue(at - 4);
  third->Change();
  ProcessQueuedInputs();
  EXPECT_FLOAT_EQ(Gain(3, 1)->OutputValue, Table(g, at - 4));
  // The chosen nodes keep their earlier value, so a move on a node outside the set does not reach
  // into it.
  EXPECT_FLOAT_EQ(Gain(1, 1)->OutputValue, Table(g, at + 3));
}

TEST_F(MatrixInputs, NodesAreChosenOneByOneOrAllAndSingleKeepsOnlyTheLast) {
  TMatrixInputsForm* f = Open();
  EXPECT_FALSE(f->AssignClearButton->Enabled());
  EXPECT_FALSE(f->NumKeyboardButton->Visible());
  // Goes through the strip, so the choice also updates the buttons and the glyphs and takes the
  // rotary.
  f->Channels[0]->SetAssignedSend(2);
  f->Channels[1]->SetAssignedSend(0);
  EXPECT_TRUE(NodeChosen(0, 2));
  EXPECT_TRUE(NodeChosen(1, 0));
  EXPECT_TRUE(f->AssignClearButton->Enabled());
  EXPECT_TRUE(f->NumKeyboardButton->Visible()) << "the gain entry shows while nodes are chosen";
  EXPECT_TRUE(MatrixInputsHoldTouchTurn());
  EXPECT_EQ(f->Channels[0]->Sends[2].SendGain->GlyphIndex(), 2) << "chosen while the screen holds the rotary";

  // Switching single on empties the sets and gives up the rotary. After that each choice replaces
  // the one before, so only input 5's send to output 6 remains.
  f->AssignSingleButton->SetValue(1);
  f->AssignSingleButton->Change();
  EXPECT_FALSE(AnyNodeChosen()) << "single empties the sets";
  EXPECT_EQ(TouchTurnTarget(), nullptr);
  f->Channels[3]->SetAssignedSend(1);
  f->Channels[4]->SetAssignedSend(5);
  EXPECT_FALSE(NodeChosen(3, 1));
  EXPECT_TRUE(NodeChosen(4, 5));

  f->AssignAllButton->Touch(0, 0);
  EXPECT_EQ(f->AssignSingleButton->Value(), 0) << "all ends single";
  // Twelve outputs fill bits 0 to 11, which is 0xFFF. The set after the 20th input must stay
  // empty, since all reaches only the inputs that exist.
  for (int in = 0; in < 20; ++in) EXPECT_EQ(MatrixInputsState.NodeSets[size_t(in)], 0xFFFu) << in;
  EXPECT_EQ(MatrixInputsState.NodeSets[20], 0u);
  f->Channels[0]->SetAssignedSend(0);
  EXPECT_FALSE(NodeChosen(0, 0)) << "a chosen node touched again is let go";
  f->AssignClearButton->Touch(0, 0);
  EXPECT_FALSE(AnyNodeChosen());
  EXPECT_FALSE(f->AssignClearButton->Enabled());
  EXPECT_EQ(TouchTurnTarget(), nullptr) << "clear gives up the rotary";
}

TEST_F(MatrixInputs, AnotherControlTakingTheRotaryLeavesTheNodesChosenButNotHeld) {
  TMatrixInputsForm* f = Open();
  f->Channels[0]->SetAssignedSend(0);
  // A control on the stack, so it must not remain the rotary's target when the test ends.
  tKXButton32 other(nullptr);
  SetTouchTurnControl(&other, nullptr, nullptr);
  EXPECT_FALSE(MatrixInputsHoldTouchTurn());
  EXPECT_FALSE(IsMatrixInputTouchTurnActive()) << "another form holds the rotary";
  // Glyph 3 marks a chosen node while another control has the rotary; 2 marks it while the screen
  // holds it.
  EXPECT_EQ(f->Channels[0]->Sends[0].SendGain->GlyphIndex(), 3);
  TurnRotary(1);
  EXPECT_EQ(TouchTurnTarget(), &other) << "the screen takes the rotary only when none holds it";
  // The other control lets go: with nodes chosen the screen takes it back.
  SetTouchTurnControl(nullptr, nullptr, nullptr);
  EXPECT_TRUE(MatrixInputsHoldTouchTurn());
  EXPECT_EQ(f->Channels[0]->Sends[0].SendGain->GlyphIndex(), 2);
  // Closed, the screen gives the rotary up for good.
  Run(kMatrixView, 0, true);
  // The node was not let go before closing, so a remaining choice must not make the closed screen
  // take the rotary back.
  EXPECT_EQ(TouchTurnTarget(), nullptr);
}

TEST_F(MatrixInputs, OpeningWithoutMatrixOutputsIsRefusedWithItsMessage) {
  // Changed after the build, so the console still has its send modules; the refusal comes from the
  // count in this record when the command runs.
  ConsoleRec.nMatrixOutputs = 0;
  Run(kMatrixView, 1, true);
  EXPECT_EQ(MatrixInputsForm, nullptr);
  bool told = false;
  // The warning is owned by the master screen, so it is looked for among that form's components
  // and recognised by its text.
  for (int i = 0; i < screens[0].ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWarningForm*>(screens[0].Components(i)))
      for (const std::string& l : w->Lines()) told |= l.find("No output matrix is configured") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(MatrixInputs, ViewTogglesAndOnlyALocalChangeIsPassedOn) {
  Run(kMatrixView, -1, false);
  ASSERT_NE(MatrixInputsForm, nullptr);
  EXPECT_TRUE(sent.empty()) << "a peer's view is not sent back";
  EXPECT_TRUE(OpenPanels().Find<IMatrixInputsScreen>() != nullptr);
  Run(kMatrixView, -1, true);
  EXPECT_EQ(MatrixInputsForm, nullptr);
  EXPECT_EQ(OpenPanels().Find<IMatrixInputsScreen>(), nullptr);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].Panel);
  // The value is passed on as given, -1 for toggle, not as the state that resulted from it.
  EXPECT_EQ(sent[0].Value, -1);
}

TEST_F(MatrixInputs, MatrixSafeSetsEveryInputAndIsPassedOnOnlyWhenLocal) {
  TMatrixInputsForm* f = Open();
  // Opening the screen was itself a local command and was passed on, so the list is emptied before
  // counting.
  sent.clear();
  Run(kMatrixSafe, 1, false);
  for (int in = 1; in <= 20; ++in) EXPECT_EQ(In(in)->DataRec.SnapshotSafe & 1, 1) << in;
  // Besides bit 0 of each input's SnapshotSafe, the setting is kept as bit 0x800 of the console
  // record.
  EXPECT_TRUE(ConsoleRec.MiscOptions & 0x800);
  EXPECT_EQ(f->AllSafeButton->Value(), 1);
  EXPECT_EQ(f->AllSafeButton->Font.Color, gfx::clRed);
  EXPECT_TRUE(sent.empty()) << "a peer's change is not passed on again";
  Run(kMatrixSafe, 0, true);
  for (int in = 1; in <= 20; ++in) EXPECT_EQ(In(in)->DataRec.SnapshotSafe & 1, 0) << in;
  EXPECT_FALSE(ConsoleRec.MiscOptions & 0x800);
  ASSERT_EQ(sent.size(), 1u);
  // Safe goes out through the plain command hook, whereas view and screen changes use the panel
  // hook.
  EXPECT_FALSE(sent[0].Panel);
  EXPECT_EQ(sent[0].Sub, kMatrixSafe);
}

TEST_F(MatrixInputs, TheScreenMovesToABayAndFloatsAboveEverythingWhereItStood) {
  TMatrixInputsForm* f = Open();
  EXPECT_EQ(f->Parent(), &screens[0]);
  const int l = f->Left(), t = f->Top();
  Run(kMatrixScreen, 1, true);
  EXPECT_EQ(IniSettings.MatrixInputsScreen, 1);
  EXPECT_EQ(f->Parent(), &screens[1]);
  EXPECT_EQ(f->Left(), l);
  EXPECT_EQ(f->Top(), t);
  EXPECT_EQ(f->ScreenButtons[1]->Value(), 1);
  EXPECT_EQ(f->ScreenButtons[0]->Value(), 0);

  // The bay is placed left of the master on the desktop, so floating has to turn a position inside
  // the bay into a desktop one: l becomes l - 1024.
  screens[1].SetBounds(-1024, 0, 1024, 768);
  Run(kMatrixScreen, 3, true);
  EXPECT_EQ(f->Parent(), nullptr);
  EXPECT_TRUE(f->Topmost());
  EXPECT_TRUE(f->Visible());
  EXPECT_EQ(f->Left(), l - 1024) << "the same place on the desktop";
  EXPECT_EQ(f->Top(), t);

  Run(kMatrixScreen, 0, true);
  EXPECT_EQ(f->Parent(), &screens[0]);
  EXPECT_FALSE(f->Topmost());
  // The floating position l - 1024 may lie left of the master screen, so coming back must limit it
  // rather than copy it.
  EXPECT_GE(f->Left(), 0) << "kept inside the master screen";
  ASSERT_GE(sent.size(), 3u);
  EXPECT_TRUE(sent.back().Panel);
  EXPECT_EQ(sent.back().Value, 0);
}

TEST_F(MatrixInputs, TheScreenOpensWhereTheIniSays) {
  IniSettings.MatrixInputsScreen = 2;
  EXPECT_EQ(Open()->Parent(), &screens[2]);
  // The setting is read on opening, so the screen is closed before the next value is tried. Value
  // 3 stands for the desktop, with no parent and on top.
  Run(kMatrixView, 0, true);
  IniSettings.MatrixInputsScreen = 3;
  TMatrixInputsForm* f = Open();
  EXPECT_EQ(f->Parent(), nullptr);
  EXPECT_TRUE(f->Topmost());
}

TEST_F(MatrixInputs, ABankSwitchOnItsBayKeepsTheScreenAboveTheNewBank) {
  InstallSurfaceForms();
  auto* bay = new tSurfaceForm(&screens[0], 1);
  // A real surface form stands in for the plain bay, because only it can switch banks.
  ScreenForms[1] = bay;
  bay->InitialAssignment();
  IniSettings.MatrixInputsScreen = 1;
  TMatrixInputsForm* f = Open();
  ASSERT_EQ(f->Parent(), bay);
  bay->SwitchBank(1, 2);
  // The last control in the list lies on top, so the matrix screen must still be last after the
  // switch.
  EXPECT_EQ(bay->Controls(bay->ControlCount() - 1), f) << "the new bank's screen went under it";
  // The screen goes before the bay that is its parent, and the global pointer goes back to the
  // fixture's own form so that it does not point at the deleted bay.
  delete MatrixInputsForm;
  delete bay;
  ScreenForms[1] = &screens[1];
}

TEST_F(MatrixInputs, TouchingAStripsNameOpensTheMatrixInputSetupPanelWhichFollowsTheNextStripTouched) {
  InstallChannelSetupForms();
  TMatrixInputsForm* f = Open();
  // Sends touch and release to the strip's window as messages, so the strip's own touch handling
  // decides what the point at 20, 10 hits.
  auto touch = [&](int Column) {
    TMatrixInputChannelForm* s = f->Channels[size_t(Column)];
    sys::SendMessage(s->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(20, 10));
    sys::SendMessage(s->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsRelease), ui::TouchPoint(20, 10));
  };
  touch(1);
  TChannelForm* panel = ScreenPanel(0, tStripPanel::Setup);
  ASSERT_NE(dynamic_cast<TMatrixInSetupForm*>(panel), nullptr);
  EXPECT_EQ(panel->Channel, In(2));
  touch(3);
  EXPECT_EQ(ScreenPanel(0, tStripPanel::Setup), panel) << "the one panel moves on";
  EXPECT_EQ(panel->Channel, In(4));
  Run(kMatrixView, 0, true);
  EXPECT_EQ(ScreenPanel(0, tStripPanel::Setup), nullptr) << "the panel closes with the screen";
}

TEST_F(MatrixInputs, EachStripHasASendBlockPerOutputAndScrollingMovesAllStripsAlike) {
  TMatrixInputsForm* f = Open();
  TMatrixInputChannelForm* a = f->Channels[0];
  TMatrixInputChannelForm* b = f->Channels[15];
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(f->Channels.size(), 16u);
  ASSERT_EQ(a->SendCount(), 12);
  // Blocks are 60 pixels apart, the same measure by which one step of send scrolling moves the
  // frame.
  for (int s = 1; s < 12; ++s) EXPECT_EQ(a->Sends[size_t(s)].SendGain->Top() - a->Sends[size_t(s - 1)].SendGain->Top(), 60);
  const int top = a->MatrixInSendsFrame->Top();
  // Six steps are asked for but only four are taken: with 12 sends, a limit of 4 leaves eight
  // blocks on the last page.
  f->ScrollSends(6);
  EXPECT_EQ(a->MatrixInSendsFrame->Top(), top - 4 * 60) << "held to the last page";
  EXPECT_EQ(b->MatrixInSendsFrame->Top(), a->MatrixInSendsFrame->Top());
  EXPECT_EQ(MatrixInputsState.SendScroll, 4);

  // Inputs: 20 in 16 columns; scroll-both goes to the ends and back.
  f->ScrollBoth();
  EXPECT_EQ(MatrixInputsState.InputScroll, 4);
  // 20 inputs less 16 columns gives a scroll of 4, so the first column now shows input 5. The
  // strips stay in place and change channel.
  EXPECT_EQ(a->Channel, In(5));
  f->ScrollBoth();
  EXPECT_EQ(MatrixInputsState.InputScroll, 0);
  EXPECT_EQ(MatrixInputsState.SendScroll, 0);
  EXPECT_EQ(a->Channel, In(1));
  EXPECT_EQ(a->MatrixInSendsFrame->Top(), top);
}

TEST_F(MatrixInputs, ASendOffOrAtMinus150IsDrawnClosedAndRaisingTheGainOpensIt) {
  TMatrixInputsForm* f = Open();
  TMatrixInputChannelForm* s = f->Channels[1];
  Set(Gain(2, 3), -150.0f);
  Set(On(2, 3), 1.0f);
  // Redraws the one send at index 2, output 3. Open needs both the switch on and a gain above -150
  // dB.
  s->CheckOpen(2);
  EXPECT_EQ(s->Sends[2].SendGain->GlyphIndex(), 0) << "closed at -150 dB though on";
  EXPECT_EQ(s->Sends[2].SendReadout->Font.Color, gfx::TColor(0xC0C0C0));
  Set(Gain(2, 3), -6.0f);
  s->CheckOpen(2);
  EXPECT_EQ(s->Sends[2].SendGain->GlyphIndex(), 1);
  EXPECT_EQ(s->Sends[2].SendReadout->Font.Color, gfx::clWhite);
  EXPECT_EQ(s->Sends[2].SendLabel->Font.Color, gfx::clWhite);
}

// Runs without the form open, so the hook has to work on the shared state alone.
TEST_F(MatrixInputs, AConsoleBuildScrollsBackAndLetsGoOfEveryNode) {
  Choose(3, 3);
  MatrixInputsState.InputScroll = 2;
  MatrixInputsState.SendScroll = 1;
  ASSERT_TRUE(SurfaceLayerHooks.ResetMatrixInputs);
  SurfaceLayerHooks.ResetMatrixInputs();
  EXPECT_FALSE(AnyNodeChosen());
  EXPECT_EQ(MatrixInputsState.InputScroll, 0);
  EXPECT_EQ(MatrixInputsState.SendScroll, 0);
}

TEST_F(MatrixInputs, TheScreenAsTheOperatorSeesIt) {
  TMatrixInputsForm* f = Open();
  Set(Gain(1, 1), 0.0f);
  Set(On(1, 1), 1.0f);
  Set(Gain(2, 2), -12.0f);
  Set(On(2, 2), 1.0f);
  f->SetChannels();
  // The picture covers a chosen node that is on, an unchosen one that is on, and a chosen one
  // still as the console built it.
  f->Channels[0]->SetAssignedSend(0);
  f->Channels[2]->SetAssignedSend(3);
  f->RefreshSendHighlights();
  screens[0].PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(f->Width(), f->Height());
  // The shot is cut out of the master screen's surface at the form's own position, so the screen
  // must be painted first.
  const ui::TPoint o = f->FormOrigin();
  shot.CopyPixels(0, 0, gfx::Bounds(o.X, o.Y, f->Width(), f->Height()), screens[0].Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/groups/reference", "matrix_inputs_screen"));
}

}  // namespace
