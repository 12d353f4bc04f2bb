// "Optocore Details" and "Conform All Ports" over a built console, with the
// engine simulator's loops behind the engine link: the grid of racks on the
// loops with their cards and feeding engines, the totals, the actions and
// their confirmations; the conform retyping stage racks, adding racks for
// devices on the loops, asking the other consoles for their cards, and
// taking the detected cards in the conform timer's stages.
#include <gtest/gtest.h>

#include "ui/kit/Scrollers32.h"
#include "platform/ui/Grids.h"

#include <array>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/IODevices.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreRing.h"
#include "platform/ui/Grids.h"
#include "screens/io/AudioIOPanel.h"
#include "ui/kit/WarningForms.h"
#include "screens/io/ConformOptocorePanel.h"
#include "screens/io/OptocoreMessages.h"
#include "screens/io/OptocorePeer.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

using namespace optocorepeer;

class OptocoreConformThread : public tOptocorePeer {
protected:
  void SetUp() override {
    consoletest::ResetConsoleWorld();
    OptocoreCardListsRequested[0] = OptocoreCardListsRequested[1] = 0;
    tOptocorePeer::SetUp();
    tConsole::BuildSocketGroups(true);
    // Racks on the loops: a dual-port device on loop 1 device 12 (second
    // half entered first), a rack on loop 2 device 3, a MADI rack off the
    // loops.
    Rack(5, 9, 128 + 12);
    Rack(6, 8, 128 + 12);
    Rack(7, 24, 192 + 3);
    RackTable[7].Slots[1][0] = 22;
    RackTable[7].Slots[9][0] = 1;
    RackTable[7].Slots[9][5] = 2;
    RackTable[7].Slots[10][0] = 1;
    RackTable[7].Slots[10][5] = 255;
    Rack(3, 1, 3);
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
    EnsureCommandList();
    auto record = [this](uint16_t sub, auto apply) {
      CommandList->CreateItem(2000, sub, "rack " + std::to_string(sub), 0,
                              [this, sub, apply](tCommandList*, uint16_t, int32_t Index, const tCommandValue& V, bool) {
                                commands.push_back(std::to_string(sub) + " " + std::to_string(Index) + " " +
                                                   std::to_string(V.Int));
                                apply(Index, V.Int);
                              },
                              -1, 0x7FFFFFFF);
    };
    record(1, [](int32_t, int32_t) {});
    record(2, [](int32_t r, int32_t T) { RackTable[r].RackType = uint8_t(T); });
    record(9, [](int32_t T, int32_t P) {
      for (int r = 1; r < kRackCount; ++r)
        if (RackTable[r].RackType == 0 && RackTable[r].EnginePort == 0) {
          RackTable[r].RackType = uint8_t(T);
          RackTable[r].EnginePort = uint8_t(P);
          RackTable[r].ChannelMode = 57;
          return;
        }
    });
    record(10, [](int32_t r, int32_t) { RackTable[r] = tRackRec(); });
    record(23, [](int32_t, int32_t) {});
    record(33, [](int32_t, int32_t) {});
    record(34, [](int32_t, int32_t) {});
    ModelConsoleHooks.ShowInformation = [this](const std::string& t, int, std::function<void()>) { infos.push_back(t); };
    form = new TAudioIOForm(nullptr);
    form->FormCreate();
    AudioIOForm = form;
  }
  void TearDown() override {
    delete ActiveConfirmForm;
    delete ConformOptocoreForm;
    delete form;
    AudioIOForm = nullptr;
    tOptocorePeer::TearDown();
    FreeCommandList();
    ModelConsoleHooks.ShowInformation = nullptr;
    OptocoreLockMask[0] = OptocoreLockMask[1] = 0;
    OptocoreCardListsRequested[0] = OptocoreCardListsRequested[1] = 0;
    consoletest::ResetConsoleWorld();
  }
  static void Rack(int r, int type, int port) {
    RackTable[r].RackType = uint8_t(type);
    RackTable[r].EnginePort = uint8_t(port);
    RackTable[r].ChannelMode = 57;
  }
  static void Press(tKXButton32* b, bool On) {
    b->SetValue(On ? 1 : 0);
    if (b->OnChange) b->OnChange(b);
  }
  std::vector<std::string> Row(int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < TConformOptocoreForm::kColumns; ++c) cells.push_back(ConformOptocoreForm->IOGrid->Cells(c, r));
    return cells;
  }
  TAudioIOForm* form = nullptr;
  std::vector<std::string> commands;
  std::vector<std::string> infos;
};

TEST_F(OptocoreConformThread, DeviceIDsReadAsLoopAndTwoFigures) {
  const std::pair<int, const char*> cases[] = {{195, "2.04"}, {140, "1.13"}, {128, "1.01"}, {215, "2.24"}};
  for (auto [port, text] : cases) EXPECT_EQ(ConformDeviceText(port), text);
}

TEST_F(OptocoreConformThread, TheGridListsTheRacksOnTheLoopsWithTheirFeeds) {
  Press(form->OptocoreDetailsButton, true);
  ASSERT_NE(ConformOptocoreForm, nullptr);
  EXPECT_EQ(ConformOptocoreForm->Title(), "Optocore Details");
  EXPECT_EQ(Row(0)[0], " ID");
  EXPECT_EQ(Row(0)[3], "  1");
  EXPECT_EQ(Row(0)[18], "  8");
  // Loop 1 device 12: first half, then second; then loop 2 device 3.
  EXPECT_EQ(Row(1)[0], "1.13");
  EXPECT_EQ(Row(1)[1], tConsole::GetRackNumberName(6));
  EXPECT_EQ(Row(2)[1], tConsole::GetRackNumberName(5));
  EXPECT_EQ(Row(3)[0], "2.04");
  EXPECT_EQ(Row(3)[3], "mic");
  EXPECT_EQ(Row(3)[11], "3\xC2\xBB dac");  // fed by engine 2
  EXPECT_EQ(Row(3)[12], "dac");             // fed by none
  EXPECT_EQ(Row(4)[0], "");
  // Removed from the loops, its row goes.
  RackTable[7] = tRackRec();
  ConformOptocoreForm->GetValues();
  EXPECT_EQ(Row(3)[0], "");
  // Closing switches the Audio I-O panel's button off.
  Press(ConformOptocoreForm->CancelButton, true);
  EXPECT_EQ(ConformOptocoreForm, nullptr);
  EXPECT_EQ(form->OptocoreDetailsButton->Value(), 0);
}

// With more racks on the loops than the grid shows, its scroller moves it
// a row a step down to the last rack, and follows the grid moved itself.
TEST_F(OptocoreConformThread, TheGridScrollsToItsLastRack) {
  int r = 10;
  for (int id = 1; id <= 20; ++id)
    if (id != 12) Rack(r++, 24, 128 + id);
  for (int id = 4; id <= 20; ++id) Rack(r++, 24, 192 + id);
  Press(form->OptocoreDetailsButton, true);
  ASSERT_NE(ConformOptocoreForm, nullptr);
  ui::TStringGrid* grid = ConformOptocoreForm->IOGrid;
  tVScroller32* scroller = ConformOptocoreForm->IOScroller;
  ASSERT_NE(scroller, nullptr);
  const int racks = 3 + (r - 10);
  ASSERT_EQ(Row(racks)[0], "2.21");
  ASSERT_EQ(Row(racks + 1)[0], "");
  const int page = scroller->PageSize();
  ASSERT_GT(racks, page) << "the grid shows every rack without scrolling";
  EXPECT_EQ(scroller->MinValue(), 0);
  EXPECT_EQ(scroller->MaxValue(), racks - page);
  EXPECT_EQ(grid->TopRow(), 1);
  scroller->SetValue(scroller->MaxValue());
  EXPECT_EQ(grid->TopRow(), racks - page + 1);
  EXPECT_GE(grid->TopRow() + grid->VisibleRowCount() - 1, racks) << "the last rack stays out of view";
  scroller->SetValue(0);
  EXPECT_EQ(grid->TopRow(), 1);
  grid->SetTopRow(6);
  EXPECT_EQ(scroller->Value(), 5);
  for (int k = 10; k < r; ++k) RackTable[k] = tRackRec();
}

TEST_F(OptocoreConformThread, TheActionsWaitForNoLockAndAConfirmation) {
  ShowConformOptocorePanel();
  TConformOptocoreForm* f = ConformOptocoreForm;
  EXPECT_TRUE(f->ClearAllOutputsButton->Enabled());
  OptocoreLockMask[1] = 1;
  f->GetValues();
  EXPECT_FALSE(f->ClearAllOutputsButton->Enabled());
  EXPECT_FALSE(f->BroadcastAllOutputsButton->Enabled());
  EXPECT_FALSE(f->BroadcastMyOutputsButton->Enabled());
  OptocoreLockMask[1] = 0;
  f->GetValues();
  // Clear All Outputs: asked first; No does nothing, Yes clears.
  Press(f->ClearAllOutputsButton, true);
  ASSERT_NE(f->ClearConfirmForm, nullptr);
  EXPECT_EQ(f->ClearConfirmForm->MessageLines().front(),
            "This will unroute all outputs to Optocore devices on all consoles");
  f->ClearConfirmForm->ButtonChange(f->ClearConfirmForm->NoButton);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(f->ClearAllOutputsButton->Value(), 0);
  Press(f->ClearAllOutputsButton, true);
  f->ClearConfirmForm->ButtonChange(f->ClearConfirmForm->YesButton);
  EXPECT_EQ(commands, std::vector<std::string>{"23 0 255"});
  // Broadcast All Output IDs: each other console gets every rack's IDs.
  Console(0, 6);
  Press(f->BroadcastAllOutputsButton, true);
  f->ClearConfirmForm->ButtonChange(f->ClearConfirmForm->YesButton);
  auto sent = Sent();
  std::vector<std::string> got;
  for (const auto& c : sent) got.push_back(std::to_string(c.Band) + ":" + std::to_string(c.Kind) + ":" + std::to_string(c.Bytes.size()));
  // Devices 4 and 6 of loop 1 hear of the dual-port device (19 bytes);
  // loop 2 has no console to tell of its rack.
  EXPECT_EQ(got, (std::vector<std::string>{"132:12:19", "134:12:19"}));
}

TEST_F(OptocoreConformThread, ConformAllPortsRetypesAddsAndAsksInStages) {
  // Rack 3, type 1, reports a device of type 3: it becomes type 4.
  RackTable[3].Flags = 0x01;
  RackTable[3].DeviceData.RackType = 3;
  // A device on loop 1, ID 14, of type 0x22 (a dual-port device), with
  // its second port in use; one of type 0x32 (an interface box) at 15.
  OptocoreDevices[0][14].DeviceType = 0x22;
  OptocoreDevices[0][14].Flags = ofPresent;
  OptocoreDevices[0][14].SlotDescriptors[2] = 0x0800;
  OptocoreDevices[0][14].SlotDescriptors[3] = 0xFFFF;
  OptocoreDevices[0][15].DeviceType = 0x32;
  OptocoreDevices[0][15].Flags = ofPresent;
  Press(form->ConformAllButton, true);
  // Asked first; nothing changes until the operator agrees.
  ASSERT_NE(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->ConfirmForm->MessageLines().front(), "This may affect routing for all connected devices.");
  EXPECT_TRUE(commands.empty());
  form->ConfirmForm->ButtonChange(form->ConfirmForm->YesButton);
  EXPECT_TRUE(form->DontClearConformActive);
  EXPECT_EQ(commands, (std::vector<std::string>{"2 3 4", "9 31 142", "9 32 142", "9 8 143", "9 9 143"}));
  EXPECT_TRUE(form->RacksAdded.test(3));
  EXPECT_TRUE(form->RacksAdded.test(size_t(RackOnOptocoreDevice(0, 14))));
  // The operator waits for the whole conform: the box does not fade.
  ASSERT_NE(form->PleaseWaitForm, nullptr);
  EXPECT_EQ(form->PleaseWaitForm->Title(), "Conforming All Ports");
  EXPECT_EQ(form->PleaseWaitForm->Lines(), std::vector<std::string>{"Please wait while the hardware is checked and conformed"});
  EXPECT_FALSE(form->PleaseWaitForm->FadeTimerRunning());
  // The other console is asked for its card list; the box for its data.
  auto sent = Sent();
  bool asked = false;
  for (const auto& c : sent)
    if (c.Band == kOtherPort && c.Kind == 9) asked = c.Bytes == std::vector<uint8_t>{0, kOwnID};
  EXPECT_TRUE(asked);
  bool dataAsked = false;
  for (const auto& m : engine.arrived)
    if (m.ID() == 0x0B15 && m.Band() == 143) dataAsked = true;
  EXPECT_TRUE(dataAsked);
  // The timer runs the stages, one a second: stage 0 retypes the added
  // racks after the types their devices report, stage 4 conforms the
  // cards of every rack, stage 5 asks both loops for the output engine
  // IDs, stage 10 ends the conform.
  EXPECT_TRUE(form->ConformTimer->Enabled());
  EXPECT_EQ(form->ConformTimer->Interval(), 1000u);
  RackTable[3].DeviceData.RackType = 4;  // the stage rack now reports type 4
  commands.clear();
  form->ConformTimerEvent();
  // Then the interface boxes on the loops, which report no second port in
  // use, keep one half each: the box of racks 5 and 6 and the box just
  // added.
  EXPECT_EQ(commands, (std::vector<std::string>{"2 3 5", "10 6 0", "10 11 0"}));
  for (int stage = 1; stage <= 9; ++stage) form->ConformTimerEvent();
  EXPECT_EQ(form->ConformAllStage, 10);
  EXPECT_TRUE(form->ConformTimer->Enabled());
  EXPECT_EQ(form->ConformAllButton->Value(), 1);
  EXPECT_NE(form->PleaseWaitForm, nullptr) << "still conforming";
  form->ConformTimerEvent();
  EXPECT_FALSE(form->ConformTimer->Enabled());
  EXPECT_EQ(form->PleaseWaitForm, nullptr) << "the box closes with the conform";
  sys::ProcessMessages();
  EXPECT_FALSE(form->DontClearConformActive);
  EXPECT_TRUE(form->RacksAdded.none());
  EXPECT_EQ(form->ConformAllButton->Value(), 0);
}

// The conform timer's first stage fits the interface boxes on the loops to
// the MADI ports in use: a half is added when the box reports its second
// port in use (with the box's report and its connected mark), removed when
// it reports it unused, and a Vessik rack on a box's port takes it over.
TEST_F(OptocoreConformThread, TheFirstStageFitsTheInterfaceBoxHalvesToThePortsInUse) {
  constexpr int kPort = 128 + 22, kOffTheLoops = 40;
  struct Half {
    int rack, type, port;
    int card;                 // the high byte of the report's slot word 1
    std::array<int, 4> used;  // the report's slot words 2 to 5
  };
  struct Case {
    const char* what;
    std::vector<Half> racks;
    std::vector<std::string> commands;
  } cases[] = {
      {"a first half whose second port is in use gains the second half",
       {{10, 8, kPort, 20, {0, 0, 1, 0}}},
       {"9 9 150"}},
      {"a second half whose first port is in use gains the first half",
       {{11, 9, kPort, 24, {1, 0, 0, 0}}},
       {"9 8 150"}},
      {"a second port no longer in use loses its half",
       {{10, 8, kPort, 0, {0, 0, 0, 0}}, {11, 9, kPort, 0, {0, 0, 0, 0}}},
       {"10 11 0"}},
      {"both ports in use keep both halves", {{10, 8, kPort, 24, {0, 0, 0, 3}}, {11, 9, kPort, 24, {2, 0, 0, 0}}}, {}},
      {"a card other than MADI in the slot leaves the second port unused", {{10, 8, kPort, 22, {0, 0, 1, 1}}}, {}},
      {"a Vessik rack takes the port over from both halves, the second first",
       {{10, 8, kPort, 20, {0, 0, 1, 0}}, {11, 9, kPort, 20, {1, 0, 0, 0}}, {12, 10, kPort, 0, {0, 0, 0, 0}}},
       {"10 11 0"}},
      {"a box off the loops is left as it is", {{10, 8, kOffTheLoops, 20, {0, 0, 1, 0}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int r = 4; r < kRackCount; ++r) RackTable[r] = tRackRec();
    for (const Half& h : c.racks) {
      Rack(h.rack, h.type, h.port);
      RackTable[h.rack].DeviceData.SlotData[1] = uint16_t(h.card << 8);
      for (int w = 0; w < 4; ++w) RackTable[h.rack].DeviceData.SlotData[size_t(2 + w)] = uint16_t(h.used[size_t(w)]);
    }
    commands.clear();
    form->ConformAllStage = 0;
    form->ConformTimerEvent();
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(form->ConformAllStage, 1);
  }
  // The half added takes the box's report and counts as connected.
  for (int r = 4; r < kRackCount; ++r) RackTable[r] = tRackRec();
  Rack(10, 8, kPort);
  RackTable[10].DeviceData.SlotData[1] = 20 << 8;
  RackTable[10].DeviceData.SlotData[4] = 7;
  form->ConformAllStage = 0;
  form->ConformTimerEvent();
  // The second half, found as the first half's partner.
  const int added = FindRackByTypeAndPort(8, kPort);
  ASSERT_GT(added, 0);
  EXPECT_EQ(RackTable[added].DeviceData.SlotData[4], 7);
  EXPECT_EQ(RackTable[added].DeviceData.SlotData[1], 20 << 8);
  EXPECT_TRUE(RackTable[added].Flags & 0x02);
}

// The conform's card stage takes a remote device's sockets for its rack:
// the session's record of the device follows what the device reported,
// the sockets it no longer has emptied and each socket of another type
// changed by the batch command, then the panels told once.
TEST_F(OptocoreConformThread, ARemoteDevicesRackTakesTheSocketsItsDeviceReports) {
  constexpr int kPort = 128 + 22, kRackNo = 12, kInputs = (28 + kRackNo) << 8, kOutputs = (78 + kRackNo) << 8;
  for (int r = 4; r < kRackCount; ++r) RackTable[r] = tRackRec();
  Rack(kRackNo, 10, kPort);
  RackTable[kRackNo].PortType = EnginePortType(kPort);
  RackTable[kRackNo].PortNumber = EnginePortNumber(kPort);
  auto device = [](uint8_t type, int inputs, int outputs) {
    auto* d = new tIODevice(type);
    d->fData.PortType = EnginePortType(kPort);
    d->fData.PortNumber = EnginePortNumber(kPort);
    d->SetInputCount(inputs);
    d->SetOutputCount(outputs);
    for (int n = 0; n < inputs; ++n) d->SetInputSocketType(n, 22);
    for (int n = 0; n < outputs; ++n) d->SetOutputSocketType(n, 1);
    return d;
  };
  // Configured: eight inputs and four outputs; the device reports four
  // inputs, the second a line input, and the same outputs.
  tIODevice* configured = device(10, 8, 4);
  configured->fDeviceVersion = 3;
  SessionDeviceList().Add(configured);
  tIODevice* found = device(10, 4, 4);
  found->SetInputSocketType(1, 21);
  found->fDeviceVersion = 7;
  DiscoveredDeviceList().Add(found);
  const std::vector<std::string> conform = {
      "34 " + std::to_string(kInputs | 4) + " 0", "34 " + std::to_string(kInputs | 5) + " 0",
      "34 " + std::to_string(kInputs | 6) + " 0", "34 " + std::to_string(kInputs | 7) + " 0",
      "34 " + std::to_string(kInputs | 1) + " 21", "33 " + std::to_string(kInputs) + " 22"};
  commands.clear();
  form->ConformAllStage = 4;
  form->ConformTimerEvent();
  EXPECT_EQ(commands, conform);
  EXPECT_EQ(configured->InputCount(), 4);
  EXPECT_EQ(configured->fDeviceVersion, 7) << "the version the device reported";
  // The recorded commands left the socket types; the record already took
  // the device's counts. Made the same, nothing more is sent.
  configured->SetInputSocketType(1, 21);
  ASSERT_TRUE(configured->SameAs(*found));
  commands.clear();
  form->ConformAllStage = 4;
  form->ConformTimerEvent();
  EXPECT_TRUE(commands.empty());
  // A device that reports no inputs tells the panels through its first
  // output.
  found->SetInputCount(0);
  found->SetOutputCount(2);
  commands.clear();
  form->ConformAllStage = 4;
  form->ConformTimerEvent();
  EXPECT_EQ(commands, (std::vector<std::string>{"34 " + std::to_string(kInputs | 0) + " 0",
                                                "34 " + std::to_string(kInputs | 1) + " 0",
                                                "34 " + std::to_string(kInputs | 2) + " 0",
                                                "34 " + std::to_string(kInputs | 3) + " 0",
                                                "34 " + std::to_string(kOutputs | 2) + " 0",
                                                "34 " + std::to_string(kOutputs | 3) + " 0",
                                                "33 " + std::to_string(kOutputs) + " 1"}));
  SessionIODevices.reset();
  DiscoveredIODevices.reset();
}

TEST_F(OptocoreConformThread, LooksAsDesigned) {
  ShowConformOptocorePanel();
  ConformOptocoreForm->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(ConformOptocoreForm->Surface(), "tests/screens/io/reference",
                                            "optocore_details"));
}

}  // namespace
