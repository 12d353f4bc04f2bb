// The OmniSolo panels of the two solo busses on the master screen of a
// console started as the program starts: command 3201/0 and its values per
// solo buss, what reaches a mirroring peer, the grid of busses twelve to a
// row, the touches that choose a buss and switch OmniSolo, the cells'
// texts, the solo channel taking the chosen buss's processing and giving
// it back, and the panel as the operator sees it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SoloModule.h"
#include "network/ConsoleNetwork.h"
#include "network/NetConsoleWorld.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/OmniSolo.h"
#include "screens/monitoring/OmniSoloForm.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

// A named namespace: the test files of this program share unity units.
namespace omnisolopaneltest {

// The console of the panel's own edge cases: 24 auxes, 16 groups and 8
// matrices, all mono.
void OmniSoloTestStructure(int Auxes = 24) {
  ConsoleRec = tConsoleRec();
  ConsoleRec.nInputs[0] = 2;
  ConsoleRec.nAuxes[0] = uint16_t(Auxes);
  ConsoleRec.nGroups[0] = 16;
  ConsoleRec.nMatrixOutputs = 8;
}

// A finger on a point of the panel, as the screen hands it over.
void OmniSoloTouch(TTouchForm& Panel, int X, int Y) {
  for (int state : {ui::tsTouch, ui::tsRelease}) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), sys::LPARAM(uint32_t(Y) << 16 | uint32_t(X)), 0};
    Panel.WndProc(m);
  }
}

void OmniSoloTouchControl(TTouchForm& Panel, const ui::TControl* c) {
  OmniSoloTouch(Panel, c->Left() + c->Width() / 2, c->Top() + c->Height() / 2);
}

class OmniSoloPanelTests : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallOmniSoloPanel();
  }
  void TearDown() override {
    for (int n = 0; n < 2; ++n)
      if (TOmniSoloForm* p = OmniSoloPanel(n)) p->ClosePanel();
    sys::ProcessMessages();
    MasterFormWorld::TearDown();
  }
  void Start(int Auxes = 24) {
    OmniSoloTestStructure(Auxes);
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_NE(SoloModules[0], nullptr);
  }
  static void Exec(int32_t Index, int32_t Value) {
    CommandList->Execute(omnisolocmd::kGroup, omnisolocmd::kPanelSub, Index, Value, false);
  }
  // The controllers' queued changes processed and shown, as the main loop
  // does.
  void Service() {
    ServiceRTControls();
    while (form->ServiceChangedControllers()) {
    }
  }
  TOmniSoloForm& Open(int SoloNumber = 0) {
    Exec(SoloNumber, 1);
    EXPECT_NE(OmniSoloPanel(SoloNumber), nullptr);
    return *OmniSoloPanel(SoloNumber);
  }
  void Close(int SoloNumber = 0) {
    Exec(SoloNumber, 0);
    sys::ProcessMessages();
  }
  // A touch on the cell of a grid row and column (rows counted from the top
  // of the list).
  void TouchCell(TOmniSoloForm& p, int Col, int Row) {
    const gfx::TRect cell = p.Grid->CellRect(Col, Row);
    ASSERT_FALSE(cell.IsEmpty()) << Col << "," << Row << " is not on the page";
    OmniSoloTouch(p, p.Grid->Left() + cell.Left + 10, p.Grid->Top() + cell.Top + 10);
    Service();
  }
  static tChannel* Buss(uint8_t Type, int Index) { return tConsole::FindGroup(Type)->Channel(Index); }
  static int32_t RouteBits(int SoloNumber = 0) { return FloatBits(SoloModules[size_t(SoloNumber)]->OmniSoloRouteControl->OutputValue); }
  static float OnValue(int SoloNumber = 0) { return SoloModules[size_t(SoloNumber)]->OmniSoloOnControl->OutputValue; }
};

TEST_F(OmniSoloPanelTests, TheCommandOpensClosesAndRaisesEachSoloBussesPanel) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(SoloModules[1], nullptr) << "the console has both solo busses";
  const tCommandRec* rec = CommandList->Find(omnisolocmd::kGroup, omnisolocmd::kPanelSub);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Description, "Omni Solo");
  EXPECT_EQ(rec->MacroGroup, 203);
  EXPECT_EQ(rec->MinValue, 0);
  EXPECT_EQ(rec->MaxValue, 1);

  const struct {
    int32_t Index, Value;
    bool Open0, Open1;
  } steps[] = {
      {0, -1, true, false},  // toggles a closed panel open
      {1, -1, true, true},   // each buss has its own
      {0, 2, true, true},    // other values open or close nothing
      {1, 2, true, true},    {0, 7, true, true},   {0, -1, false, true},  // toggles an open one closed
      {0, 2, false, true},   // nor open one
      {2, 1, false, true},   // no third solo buss
      {-1, 1, false, true},  {1, 0, false, false}, {1, 0, false, false},  // closing a closed one is nothing
      {1, 1, false, true},
  };
  for (const auto& s : steps) {
    Exec(s.Index, s.Value);
    sys::ProcessMessages();
    EXPECT_EQ(OmniSoloPanel(0) != nullptr, s.Open0) << s.Index << "/" << s.Value;
    EXPECT_EQ(OmniSoloPanel(1) != nullptr, s.Open1) << s.Index << "/" << s.Value;
  }
  EXPECT_EQ(OmniSoloPanel(1)->SoloNumber, 1);
  EXPECT_EQ(OmniSoloPanel(1)->Title(), "Solo 2: Select Omni Solo Processing");

  // Value 1 on an open panel behind another only brings it forward.
  TOmniSoloForm& first = Open(0);
  TOmniSoloForm* second = OmniSoloPanel(1);
  second->BringToFront();
  ASSERT_FALSE(first.IsOnTop());
  Exec(0, 1);
  EXPECT_EQ(OmniSoloPanel(0), &first);
  EXPECT_TRUE(first.IsOnTop());
  EXPECT_EQ(OmniSoloPanel(1), second);
  EXPECT_EQ(first.Title(), "Solo 1: Select Omni Solo Processing");

  // Its close key runs the command: that buss's panel goes, the other stays.
  OmniSoloTouchControl(first, first.CloseButton);
  sys::ProcessMessages();
  EXPECT_EQ(OmniSoloPanel(0), nullptr);
  EXPECT_EQ(OmniSoloPanel(1), second);

  // A session load closes every panel: the slots are free at once and the
  // command opens a new one.
  Open(0);
  CloseAllPanels();
  EXPECT_EQ(OmniSoloPanel(0), nullptr);
  EXPECT_EQ(OmniSoloPanel(1), nullptr);
  sys::ProcessMessages();
  Exec(1, -1);
  EXPECT_NE(OmniSoloPanel(1), nullptr);
}

TEST_F(OmniSoloPanelTests, TheGridHoldsTheBussesTwelveToARowAndOpensOnTheChosenType) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TOmniSoloForm& p = Open();
  const int designHeight = p.Height();
  // Nothing chosen: the auxes.
  EXPECT_EQ(p.ViewBussGroup, tConsole::FindGroup(cgAuxOutputs));
  EXPECT_EQ(p.AuxesButton->Value(), 1);
  EXPECT_EQ(p.GroupsButton->Value(), 0);
  EXPECT_EQ(p.MatrixButton->Value(), 0);
  EXPECT_EQ(p.Grid->ColCount(), 12);
  EXPECT_EQ(p.Grid->ColWidths(0), 70);
  EXPECT_EQ(p.Grid->DefaultRowHeight(), 36);
  ASSERT_NE(p.List, nullptr);
  EXPECT_EQ(p.List->Count(), 2) << "every 12th aux";
  EXPECT_EQ(p.List->Items(1), Buss(cgAuxOutputs, 12));
  EXPECT_EQ(p.Left(), (1024 - p.Width()) / 2);
  EXPECT_EQ(p.Top(), 500);
  const struct {
    int Col, Row;
    tChannel* Buss;
  } cells[] = {{0, 0, Buss(cgAuxOutputs, 0)},
               {11, 0, Buss(cgAuxOutputs, 11)},
               {0, 1, Buss(cgAuxOutputs, 12)},
               {11, 1, Buss(cgAuxOutputs, 23)},
               {0, 2, nullptr},
               {12, 0, nullptr}};
  for (const auto& c : cells) EXPECT_EQ(p.CellBuss(c.Col, c.Row), c.Buss) << c.Col << "," << c.Row;

  // The type keys: the groups fill two rows too, the matrices one.
  OmniSoloTouchControl(p, p.MatrixButton);
  EXPECT_EQ(p.ViewBussGroup, tConsole::FindGroup(cgMatrixOutputs));
  EXPECT_EQ(p.List->Count(), 1);
  EXPECT_EQ(p.CellBuss(7, 0), Buss(cgMatrixOutputs, 7));
  EXPECT_EQ(p.CellBuss(8, 0), nullptr);
  OmniSoloTouchControl(p, p.GroupsButton);
  EXPECT_EQ(p.List->Count(), 2);
  EXPECT_EQ(p.GroupsButton->Value(), 1);
  EXPECT_EQ(p.MatrixButton->Value(), 0);
  // The lit key again keeps its type.
  OmniSoloTouchControl(p, p.GroupsButton);
  EXPECT_EQ(p.GroupsButton->Value(), 1);
  EXPECT_EQ(p.ViewBussGroup, tConsole::FindGroup(cgGroupOutputs));

  // Group 3 chosen: the next opening shows the groups from row 0.
  TouchCell(p, 2, 0);
  EXPECT_EQ(SoloModules[0]->OmniSoloBussID(), Buss(cgGroupOutputs, 2)->ID());
  Close();
  TOmniSoloForm& again = Open();
  EXPECT_EQ(again.ViewBussGroup, tConsole::FindGroup(cgGroupOutputs));
  EXPECT_EQ(again.GroupsButton->Value(), 1);
  EXPECT_EQ(again.AuxesButton->Value(), 0);
  EXPECT_EQ(again.ActiveRow, 0);
  EXPECT_EQ(again.Grid->TopRow(), 0);
  EXPECT_EQ(again.Height(), designHeight) << "two rows: the panel's own size";
}

TEST_F(OmniSoloPanelTests, ManyBussesGrowThePanelToSixRowsAndTheChosenOneIsScrolledTo) {
  // 100 auxes: nine rows, six shown.
  ASSERT_NO_FATAL_FAILURE(Start(100));
  tChannel* aux = Buss(cgAuxOutputs, 95);
  SoloModules[0]->OmniSoloRouteControl->SetFromSurface(false, BitsFloat(int32_t(uint32_t(aux->ID()) << 16)));
  Service();
  TOmniSoloForm& p = Open();
  EXPECT_EQ(p.List->Count(), 9);
  EXPECT_EQ(p.Grid->Height(), 6 * 36 + 2) << "six rows show";
  EXPECT_GE(p.MaxHeight, p.Height() + 3 * 36) << "sized up, every row shows";
  EXPECT_EQ(p.ActiveRow, 7);
  EXPECT_LE(p.Grid->TopRow(), 7);
  EXPECT_GT(p.Grid->TopRow() + p.PageSize(), 7) << "the chosen aux's row is on the page";
  EXPECT_TRUE(p.CellHighlighted(11, 7));
  EXPECT_FALSE(p.CellHighlighted(10, 7));
  EXPECT_EQ(p.Top() + p.Height() <= 768, true) << "kept on the screen";
  // The operator sizes it no taller than all nine rows.
  p.SetBounds(p.Left(), 32, p.Width(), 2000);
  EXPECT_EQ(p.Height(), p.MaxHeight);
  EXPECT_GE(p.Grid->Height(), 9 * 36);
  EXPECT_EQ(p.PageSize(), 9);
}

TEST_F(OmniSoloPanelTests, TouchesChooseTheBussSwitchOmniSoloAndASecondTouchClearsBoth) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TOmniSoloForm& p = Open();
  // With no buss chosen the "omni solo" key cannot switch OmniSolo on.
  OmniSoloTouchControl(p, p.OmniSoloButton);
  Service();
  EXPECT_EQ(OnValue(), 0);
  EXPECT_EQ(p.OmniSoloButton->Value(), 0) << "the key shows the controller";
  auto bits = [](uint8_t Type, int Index) { return int32_t(uint32_t(Buss(Type, Index)->ID()) << 16); };
  const struct {
    tKXButton32* TypeKey;
    int Col, Row;
    int32_t Route;
    float On;
  } touches[] = {
      {nullptr, 2, 0, bits(cgAuxOutputs, 2), 1},       // a buss: chosen, OmniSolo on
      {nullptr, 4, 1, bits(cgAuxOutputs, 16), 1},      // another: the route moves, OmniSolo stays on
      {nullptr, 4, 1, 0, 0},                           // the chosen one again: cleared and off
      {nullptr, 11, 1, bits(cgAuxOutputs, 23), 1},     // and chosen once more
      {p.MatrixButton, 9, 0, bits(cgAuxOutputs, 23), 1},  // an empty cell: nothing
      {nullptr, 5, 0, bits(cgMatrixOutputs, 5), 1},    // a matrix
  };
  for (const auto& t : touches) {
    if (t.TypeKey) OmniSoloTouchControl(p, t.TypeKey);
    TouchCell(p, t.Col, t.Row);
    EXPECT_EQ(RouteBits(), t.Route) << t.Col << "," << t.Row;
    EXPECT_EQ(OnValue(), t.On) << t.Col << "," << t.Row;
    EXPECT_EQ(p.OmniSoloButton->Value(), int(t.On));
    if (t.Route) {
      EXPECT_EQ(p.OmniSoloRouteLabel->Caption(), TheConsole->FindChannelID(uint16_t(uint32_t(t.Route) >> 16))->Title());
    }
  }
  EXPECT_TRUE(p.CellHighlighted(5, 0));
  EXPECT_FALSE(p.CellHighlighted(4, 0));
  // A choice made elsewhere (the solo strip, a peer, a recall) shows here.
  SoloModules[0]->OmniSoloRouteControl->SetFromSurface(false, BitsFloat(bits(cgMatrixOutputs, 1)));
  Service();
  EXPECT_EQ(p.OmniSoloRouteLabel->Caption(), Buss(cgMatrixOutputs, 1)->Title());
  EXPECT_TRUE(p.CellHighlighted(1, 0));
  EXPECT_FALSE(p.CellHighlighted(5, 0));

  // The "omni solo" key switches OmniSolo and keeps the buss.
  OmniSoloTouchControl(p, p.OmniSoloButton);
  Service();
  EXPECT_EQ(OnValue(), 0);
  EXPECT_EQ(RouteBits(), bits(cgMatrixOutputs, 1));
  OmniSoloTouchControl(p, p.OmniSoloButton);
  Service();
  EXPECT_EQ(OnValue(), 1);

  // Two touches on one buss before a tick take each other back.
  OmniSoloTouchControl(p, p.AuxesButton);
  const gfx::TRect cell = p.Grid->CellRect(0, 0);
  OmniSoloTouch(p, p.Grid->Left() + cell.Left + 10, p.Grid->Top() + cell.Top + 10);
  OmniSoloTouch(p, p.Grid->Left() + cell.Left + 10, p.Grid->Top() + cell.Top + 10);
  Service();
  EXPECT_EQ(RouteBits(), 0);
  EXPECT_EQ(OnValue(), 0);
  EXPECT_EQ(SoloModules[1]->OmniSoloRouteControl->OutputValue, 0) << "solo buss 2 keeps its own choice";
}

TEST_F(OmniSoloPanelTests, ACellsStatusLineStartsAtItsSecondCharacterAndShowsNoCodeAbove127) {
  const struct {
    std::string Status, Shown;
  } cases[] = {
      {"A1  Mo", "1  Mo"},
      {"G16  St", "16  St"},
      {"", ""},
      {"A", ""},
      {std::string("M3\x80x\xFF"), "3 x "},
      {std::string("A\x7F"), "\x7F"},
      {"A" + std::string(40, 'n'), std::string(30, 'n')},
  };
  for (const auto& c : cases) EXPECT_EQ(TOmniSoloForm::CellStatusText(c.Status), c.Shown) << c.Status;
}

TEST_F(OmniSoloPanelTests, TheSoloChannelTakesTheChosenBussesProcessingWhileOmniSoloIsOn) {
  ASSERT_NO_FATAL_FAILURE(Start());
  tChannel* group = Buss(cgGroupOutputs, 2);
  tChannel* solo = AsChannel(SoloModules[0]->Parent);
  ASSERT_NE(solo, nullptr);
  // A level of the EQ that the buss carries over.
  auto eqLevel = [](tChannel* ch) -> tController* {
    tModule* eq = ch->FindModule(mtEQ, 0);
    for (int32_t i = 0; eq && i < eq->Count(); ++i)
      if (tController* c = eq->Controller(i); c->Lib && c->Lib->DataType == dtContinuous && c->Lib->SnapshotType == 1)
        return c;
    return nullptr;
  };
  tController* busLevel = eqLevel(group);
  tController* ownLevel = eqLevel(solo);
  ASSERT_NE(busLevel, nullptr);
  ASSERT_NE(ownLevel, nullptr);
  ASSERT_EQ(busLevel->ID.Parameter, ownLevel->ID.Parameter);
  const float standard = ownLevel->Lib->DefaultValue;
  busLevel->SetFromSurface(false, standard + 6);
  Service();
  ASSERT_NE(busLevel->OutputValue, ownLevel->OutputValue);

  TOmniSoloForm& p = Open();
  OmniSoloTouchControl(p, p.GroupsButton);
  TouchCell(p, 2, 0);
  Service();
  EXPECT_EQ(OnValue(), 1);
  EXPECT_EQ(ownLevel->OutputValue, busLevel->OutputValue) << "the solo channel hears group 3's EQ";
  // Off again: the solo channel's own settings.
  TouchCell(p, 2, 0);
  Service();
  EXPECT_EQ(OnValue(), 0);
  EXPECT_EQ(ownLevel->OutputValue, standard);
  EXPECT_EQ(busLevel->OutputValue, standard + 6) << "the buss keeps its own";
}

TEST_F(OmniSoloPanelTests, ThePanelAsTheOperatorSeesIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TOmniSoloForm& p = Open();
  TouchCell(p, 4, 1);
  ASSERT_TRUE(p.CellHighlighted(4, 1));
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "omnisolo_panel"));
}

// ---- Mirrored consoles ----

class OmniSoloPanelMirroring : public nettest::NetConsoleWorld {
protected:
  void SetUp() override {
    NetConsoleWorld::SetUp();
    InstallOmniSoloPanel();
  }
  void TearDown() override {
    for (int n = 0; n < 2; ++n)
      if (TOmniSoloForm* p = OmniSoloPanel(n)) p->ClosePanel();
    sys::ProcessMessages();
    NetConsoleWorld::TearDown();
  }
  // (category, sub-ID, index, value) of every 3201 message the peer got.
  std::vector<std::tuple<int, int, int, int>> Sent() const {
    std::vector<std::tuple<int, int, int, int>> out;
    for (auto& m : PeerSim->Received())
      if (m.IDhi() == omnisolocmd::kGroup) out.emplace_back(m.Category(), m.IDlo(), m.ListIndex(), m.IntValue());
    return out;
  }
};

TEST_F(OmniSoloPanelMirroring, LocalOpeningsGoToThePeerAndThePeersOpenHereWithoutComingBack) {
  OmniSoloTestStructure();
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  MirroringMode = 2;
  netsim::tNetPeerSim& peer = MirroringPeer();
  peer.ClearReceived();
  // The peer opens solo buss 2's panel here.
  peer.Send(netsim::CommandMessage(11, omnisolocmd::kGroup, 0, 1, 1));
  ASSERT_TRUE(TickUntil([] { return OmniSoloPanel(1) != nullptr; }));
  // Local ones go out, a toggle as what it became; without the flag, nothing.
  CommandList->Execute(omnisolocmd::kGroup, 0, 0, -1, true);
  CommandList->Execute(omnisolocmd::kGroup, 0, 0, 0, false);
  CommandList->Execute(omnisolocmd::kGroup, 0, 1, 0, true);
  const std::vector<std::tuple<int, int, int, int>> want = {{11, 0, 0, 1}, {11, 0, 1, 0}};
  EXPECT_TRUE(TickUntil([&] { return Sent().size() >= want.size(); }));
  EXPECT_EQ(Sent(), want);
  EXPECT_EQ(OmniSoloPanel(0), nullptr);
  EXPECT_EQ(OmniSoloPanel(1), nullptr);
}

}  // namespace omnisolopaneltest
