// The restructure the Session Structure panel's "Restructure" runs: channels
// that stay keep their settings, names, snapshot data and automation by
// channel ID, new ones take the lowest free numbers at their defaults,
// cleared sections lose theirs; the tick and the cursor come back on every
// way out, and the save screen opens with "Session Restructured".
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/EventsList.h"
#include "console/ConfirmForms.h"
#include "console/SessionSave.h"
#include "console/sessions/SessionFile.h"
#include "console/Structure.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SendModules.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/GroupToGroup.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/PivexProcessors.h"
#include "snapshots/SnapshotList.h"
#include "support/MasterFormWorld.h"
#include "ui/kit/Indicators32.h"

namespace {

// The console is rebuilt by a run, so controller and channel pointers taken before it are stale
// afterwards. Tests keep the control ID, or ask for the channel again, and look up the new object
// once OK has been pressed.
class Restructure : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    // The record is set before the windowed start so that every test begins from the default
    // structure. Many numbers below rest on its 108 inputs, numbered 0 to 107.
    DefaultConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
    ConsoleRec = DefaultConsoleRec;
    // Groups get their group-to-group mix as the program's start gives it.
    InstallGroupToGroupSources();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    // Each cursor change is recorded in order, true for the wait cursor. The lambda holds this
    // fixture, so TearDown must clear the hook before the fixture goes.
    CursorProc = [this](bool wait) { cursors.push_back(wait); };
  }
  void TearDown() override {
    ShowStructurePanel(0);
    if (FileScreen) FileScreen->CloseScreen();
    sys::ProcessMessages();
    // Events hold plain controller pointers, so they are cleared before the base class takes the
    // world down.
    EventsList.ClearEvents();
    SnapshotList().Clear();
    CursorProc = nullptr;
    MirrorConnected = false;
    MasterFormWorld::TearDown();
    ModelScreenHooks.CreateAudioSource = nullptr;
  }
  TStructureForm& Open() {
    CommandList->Execute(401, 0, 0, 1, false);
    EXPECT_NE(StructureForm, nullptr);
    return *StructureForm;
  }
  static void Type(tKXLabel32* l, const std::string& text) {
    l->SetCaption(text);
    if (l->OnChange) l->OnChange(l);
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // A control of the channel that a session keeps, at its default of 0.
  static tController* KeptControl(uint16_t ChannelID) {
    tChannel* c = TheConsole->FindChannelID(ChannelID);
    if (!c) return nullptr;
    // The first control in module order whose default and present value are both 0 is taken, so a
    // test can set it to 1 and tell a kept value from a reset one. Once it is set, a second call
    // finds a different control, so callers store the ID.
    for (int32_t m = 0; m < c->Count(); ++m)
      for (int32_t i = 0; i < c->Module(m)->Count(); ++i)
        if (tController* k = c->Module(m)->Controller(i);
            k && k->Lib && k->Lib->SnapshotType == 1 && k->Lib->DefaultValue == 0 && k->OutputValue == 0)
          return k;
    return nullptr;
  }
  static tController* Find(const tControlID& id) { return TheConsole->FindControllerID(id); }
  // The run ended as every run must: tick on, arrow cursor.
  void ExpectRestored() const {
    EXPECT_FALSE(TimerMessagesAreSuspended());
    // An empty list must stop here, since front and back of an empty vector are undefined. The
    // list is not cleared between runs, so after several runs in one test the front is still the
    // first run's.
    ASSERT_FALSE(cursors.empty());
    EXPECT_TRUE(cursors.front());
    EXPECT_FALSE(cursors.back());
  }
  std::vector<bool> cursors;
};

// The number counts from 0, so with 110 inputs the last one is RestructuredInput(109).
constexpr uint16_t RestructuredInput(int n) { return ChannelIDOf(cgInputs1, uint8_t(n)); }

TEST_F(Restructure, TwoMoreInputsKeepEveryChannelAndStartTheNewOnesAtDefaults) {
  tController* kept = KeptControl(RestructuredInput(3));
  ASSERT_NE(kept, nullptr);
  const tControlID keptID = kept->ID;
  kept->SetOutputValue(true, true, 1);
  TheConsole->FindChannelID(RestructuredInput(5))->SetChannelName("Vox", false, true, false);
  SnapshotList().Add(tConsoleSnapshot::Create(*TheConsole, 100));
  SnapshotList().Add(tConsoleSnapshot::Create(*TheConsole, 200));
  // The second argument is the event's timecode, here 10.
  ASSERT_NE(EventsList.LoadEvent(tEventData{kept, 0, 0, 1}, 10), nullptr);
  tChannel* three = TheConsole->FindChannelID(RestructuredInput(3));
  three->DataRec.StoredPlayerIndex = 4;
  three->DataRec.FloatingMeterView = 2;
  three->DataRec.FloatingMeterPosition = {120, 340};
  tChannel* group = TheConsole->FindChannelID(ChannelIDOf(cgGroupOutputs, 7));
  ASSERT_TRUE(group && group->BussToBussMatrix);
  // The gain 0.25 has an exact float value, so the check after the rebuild can ask for equality.
  group->BussToBussMatrix->GetFeedMatrix(0)->SetNodeGain(2, 0, 0.25f);
  ::SessionFileName = dir.path() + "/shows/friday.ses";
  TStructureForm& s = Open();
  Type(s.InputsLabel, "110");
  s.SessionTitleLabel->SetCaption("Matinee");
  Press(s.OKButton);

  ASSERT_NE(TheConsole, nullptr);
  // The session is the same one, but has no file of its own any more.
  EXPECT_EQ(SessionState.SessionName, "Matinee");
  // Only the file's name is cut off. The folder stays, with its closing slash.
  EXPECT_EQ(::SessionFileName, dir.path() + "/shows/");
  // The rebuild shows in the new record (a rebuilt console may stand where
  // the old one stood).
  EXPECT_EQ(ConsoleRec.nInputs[0], 110);
  tController* after = Find(keptID);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->OutputValue, 1);
  EXPECT_EQ(TheConsole->FindChannelID(RestructuredInput(5))->Title(), "Vox");
  three = TheConsole->FindChannelID(RestructuredInput(3));
  EXPECT_EQ(three->DataRec.StoredPlayerIndex, 4);
  EXPECT_EQ(three->DataRec.FloatingMeterView, 2);
  EXPECT_EQ(three->DataRec.FloatingMeterPosition[1], 340);
  group = TheConsole->FindChannelID(ChannelIDOf(cgGroupOutputs, 7));
  ASSERT_TRUE(group && group->BussToBussMatrix);
  EXPECT_EQ(group->BussToBussMatrix->GetFeedMatrix(0)->GetNodeGain(2, 0), 0.25f);
  // The default 108 inputs end at number 107, so raising the count to 110 creates exactly 108 and
  // 109.
  for (int n : {108, 109}) {
    ASSERT_NE(TheConsole->FindChannelID(RestructuredInput(n)), nullptr) << n;
    // Changing only the channel byte of the kept control's ID gives the same control on the new
    // channel. It must stand at its default and not at the 1 set on input 3.
    tControlID same = keptID;
    same.Channel = uint8_t(n);
    if (tController* c = Find(same)) {
      EXPECT_EQ(c->OutputValue, c->Lib->DefaultValue) << n;
    }
  }
  // The cues now know the new channels; the event found its control again.
  for (int k = 0; k < SnapshotList().Count(); ++k)
    EXPECT_GE(SnapshotList().Cue(k).FindChannelIndex(RestructuredInput(109)), 0) << k;
  ASSERT_EQ(EventsList.EventsCount, 1);
  // FirstEvent is the head of the list and not an event of its own, so the loaded event is the one
  // after it.
  EXPECT_EQ(EventsList.FirstEvent()->next->EventData.Controller, after);
  EXPECT_EQ(StructureForm, nullptr);
  EXPECT_NE(SaveSessionForm, nullptr);
  EXPECT_TRUE(Shown("Session Restructured"));
  EXPECT_TRUE(SessionChanged);
  ExpectRestored();
}

TEST_F(Restructure, RemovedChannelsTakeTheirSnapshotsAndEventsWithThem) {
  // Input 104 falls outside the 100 inputs that remain (0 to 99), while input 2 stays. Each gets
  // one event, at timecodes 20 and 10, so the survivor can be told by its timecode.
  tController* gone = KeptControl(RestructuredInput(104));
  tController* stays = KeptControl(RestructuredInput(2));
  ASSERT_TRUE(gone && stays);
  EventsList.LoadEvent(tEventData{stays, 0, 0, 1}, 10);
  EventsList.LoadEvent(tEventData{gone, 0, 0, 1}, 20);
  SnapshotList().Add(tConsoleSnapshot::Create(*TheConsole, 100));
  TStructureForm& s = Open();
  Type(s.InputsLabel, "100");
  Press(s.OKButton);
  EXPECT_EQ(TheConsole->FindChannelID(RestructuredInput(104)), nullptr);
  EXPECT_LT(SnapshotList().Cue(0).FindChannelIndex(RestructuredInput(104)), 0);
  ASSERT_EQ(EventsList.EventsCount, 1);
  EXPECT_EQ(EventsList.FirstEvent()->next->Timecode, 10);
  ExpectRestored();
}

TEST_F(Restructure, ClearedSectionsLoseTheirSettingsAndTheRestKeepTheirs) {
  tController* aux = KeptControl(ChannelIDOf(cgAuxOutputs, 0));
  tController* input = KeptControl(RestructuredInput(0));
  ASSERT_TRUE(aux && input);
  const tControlID auxID = aux->ID, inputID = input->ID;
  // Both controls are moved from their default of 0 to 1, so a 0 after the run means cleared and a
  // 1 means kept.
  aux->SetOutputValue(true, true, 1);
  input->SetOutputValue(true, true, 1);
  SnapshotList().Add(tConsoleSnapshot::Create(*TheConsole, 100));
  TStructureForm& s = Open();
  Press(s.ClearAuxesButton);
  Press(s.ClearSnapshotsButton);
  Press(s.OKButton);
  EXPECT_EQ(Find(auxID)->OutputValue, 0);
  EXPECT_EQ(Find(inputID)->OutputValue, 1);
  EXPECT_EQ(SnapshotList().Count(), 0);
  ExpectRestored();
}

TEST_F(Restructure, ClearedInputsGiveTheirPivexProcessorsBackAndKeptOnesKeepTheirs) {
  // The processor group as the program makes it, with the console the
  // first restructure builds.
  InstallPivexProcessors();
  // OK with nothing changed still rebuilds the console, which is what brings the newly installed
  // processor group into being.
  Press(Open().OKButton);
  // The keeping round comes first and leaves its processor assigned, so the clearing round starts
  // with one already there. That is why a processor is added only when the send has none.
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "inputs cleared" : "inputs kept");
    tPivexProcessors* pivex = tPivexProcessors::Find();
    ASSERT_NE(pivex, nullptr);
    tAuxSendModule* send = PivexSendOf(RestructuredInput(0), 0);
    ASSERT_TRUE(send && send->PivexInsertControl);
    if (send->PivexProcessorID == 0) {
      ASSERT_TRUE(pivex->AddProcessor(send));
    }
    const int32_t route = pivex->ProcessorOf(send)->DataRec.InputRoute;
    // The route must not be 0 here, because 0 is what a cleared processor shows below.
    ASSERT_NE(route, 0);
    TStructureForm& s = Open();
    if (clear) Press(s.ClearInputsButton);
    Press(s.OKButton);
    // The processor group and the send are looked up again because the rebuild replaced both.
    pivex = tPivexProcessors::Find();
    ASSERT_NE(pivex, nullptr);
    send = PivexSendOf(RestructuredInput(0), 0);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->PivexProcessorID != 0, !clear);
    // Clearing the inputs does not remove the processor itself. It stays in the group without a
    // route, with a negative audio channel and with an empty title, ready for another send.
    ASSERT_GE(pivex->Count(), 1);
    EXPECT_EQ(pivex->Channel(0)->DataRec.InputRoute, clear ? 0 : route);
    EXPECT_EQ(pivex->Channel(0)->nAudioChannel >= 0, !clear);
    EXPECT_EQ(pivex->Channel(0)->Title().empty(), clear);
    ExpectRestored();
  }
}

TEST_F(Restructure, DefaultAllAsksAndBuildsTheDefaultStructureKeepingTheMasterGroup) {
  const uint8_t master = ConsoleRec.MasterGroupID;
  TStructureForm& s = Open();
  // The typed 150 must lose to Default All, so the run ends with 108 inputs.
  Type(s.InputsLabel, "150");
  Press(s.DefaultAllButton);
  Press(s.OKButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  EXPECT_NE(ActiveConfirmForm->MessageLines()[0].find("All settings will return to defaults"), std::string::npos);
  // The answer is given through the form's own handler, and the restructure is checked only after
  // the messages have been processed.
  ActiveConfirmForm->ButtonChange(ActiveConfirmForm->YesButton);
  sys::ProcessMessages();
  EXPECT_EQ(ConsoleRec.nInputs[0], 108);
  EXPECT_EQ(ConsoleRec.nAuxes[0], 6);
  EXPECT_EQ(ConsoleRec.nGroups[1], 6);
  EXPECT_EQ(ConsoleRec.MasterGroupID, master);
  EXPECT_TRUE(DefaultStructure);
  EXPECT_TRUE(ClearSettings.none());
  EXPECT_TRUE(Shown("Session Restructured"));
  ExpectRestored();
}

TEST_F(Restructure, Going96kHzDoublesTheMADIRacksAndMovesTheSecondToPort3) {
  // The rack table is a plain global array, so a copy is kept and written back at the end of the
  // test.
  const auto saved = std::to_array(RackTable);
  // Racks are numbered from 1 and the number is the index, so entry 0 is left alone.
  for (int r = 1; r < kRackCount; ++r) RackTable[r] = tRackRec();
  struct {
    int Rack, Type, Port;
  } racks[] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 1, 5}, {5, 1, 6}, {6, 32, 20}};
  for (const auto& r : racks) {
    RackTable[r.Rack].RackType = uint8_t(r.Type);
    RackTable[r.Rack].EnginePort = uint8_t(r.Port);
  }
  TStructureForm& s = Open();
  Press(s.SR96AButton);
  Press(s.OKButton);
  EXPECT_EQ(ConsoleRec.SampleFrequency, 96000.0f);
  // Rack 1 stays on port 1 and takes the next port too, so rack 2 moves from 2 to 3 and rack 3
  // loses port 3. Rack 4 on port 5 likewise takes 6 from rack 5. Rack 6 keeps its type 32 but
  // loses port 20. A port of 0 means the rack has none.
  struct {
    int Rack, Type, Port;
    bool Doubled;
  } expected[] = {{1, 2, 1, true}, {2, 2, 3, true}, {3, 1, 0, false}, {4, 2, 5, true}, {5, 1, 0, false},
                  {6, 32, 0, false}};
  for (const auto& e : expected) {
    const tRackRec& r = RackTable[e.Rack];
    EXPECT_EQ(r.RackType, e.Type) << e.Rack;
    EXPECT_EQ(r.EnginePort, e.Port) << e.Rack;
    EXPECT_EQ((r.Flags & RackFlag::NextMADIPort) != 0, e.Doubled) << e.Rack;
  }
  ExpectRestored();
  std::copy(saved.begin(), saved.end(), RackTable);
}

// The master group's first insert return, as a route.
tController* RestructuredMasterInsertReturn() {
  // The master group is found through the console record on each call, so the result belongs to
  // the console that stands now. Null means there is no master group or it has no first insert.
  tChannel* master = TheConsole->FindChannelID(ChannelIDOf(cgGroupOutputs, ConsoleRec.MasterGroupID));
  if (!master) return nullptr;
  for (int32_t m = 0; m < master->Count(); ++m)
    if (master->Module(m)->ID.Module == mtInsert && master->Module(m)->ID.Band == 0)
      return master->Module(m)->FindController(0, 0);
  return nullptr;
}

TEST_F(Restructure, TheMasterGroupLosesItsRoutesOnlyWhenTheWidestGroupWidthChanges) {
  // A route carries the source's channel ID in its upper 16 bits, here the first socket of rack 1.
  // The cast to unsigned comes before the shift so that a high bit in the ID does not overflow a
  // signed int.
  const int32_t route = int32_t(uint32_t(ChannelIDOf(uint8_t(cgRackInputs + 1), 0)) << 16);
  struct {
    const char* Label;
    bool Kept;
  } cases[] = {{"inputs", true}, {"lcr", false}};
  for (const auto& c : cases) {
    tController* ret = RestructuredMasterInsertReturn();
    ASSERT_NE(ret, nullptr);
    // The route is set again in each round, on the console the previous round built, and read back
    // at once to make sure that it took.
    ret->SetFromSurfaceNow(false, modsupport::RouteValue(route));
    ASSERT_EQ(modsupport::RouteOf(ret->OutputValue), route);
    TStructureForm& s = Open();
    // One more input leaves the group widths as they were, so the route must stay. One LCR group
    // changes the widest width, so the route must go to 0.
    if (std::string(c.Label) == "inputs")
      Type(s.InputsLabel, "109");
    else
      Type(s.GroupLabels[3], "1");  // an LCR group: the master becomes LCR
    Press(s.OKButton);
    // Each run leaves the save screen open. It is closed here so that the next round can open the
    // structure panel without it.
    if (FileScreen) FileScreen->CloseScreen();
    ASSERT_NE(RestructuredMasterInsertReturn(), nullptr) << c.Label;
    EXPECT_EQ(modsupport::RouteOf(RestructuredMasterInsertReturn()->OutputValue), c.Kept ? route : 0) << c.Label;
  }
  EXPECT_EQ(TheConsole->FindChannelID(ChannelIDOf(cgGroupOutputs, ConsoleRec.MasterGroupID))->StereoMode(), 3);
}

TEST_F(Restructure, TheProgressCountsTheCuesToMatchElseTheChannels) {
  for (int k = 0; k < 40; ++k) SnapshotList().Add(tConsoleSnapshot::Create(*TheConsole, (k + 1) * 100));
  TStructureForm& s = Open();
  EXPECT_EQ(s.ProgressRange(), 40);
  // With the snapshots to be cleared there are no cues left to match, so the range changes from
  // the 40 cues to the 192 channels of the default structure.
  Press(s.ClearSnapshotsButton);
  // 108 inputs, 12 auxes, 12 groups, 36 matrix outputs, 24 control groups.
  EXPECT_EQ(s.ProgressRange(), 108 + 12 + 12 + 36 + 24);
}

// The first input route of an input channel.
int32_t RestructuredInputRoute(int n) {
  // The result is -1 when the channel or its first input module is missing, which keeps that case
  // apart from 0, an input without a route.
  tChannel* c = TheConsole->FindChannelID(RestructuredInput(n));
  for (int32_t m = 0; c && m < c->Count(); ++m)
    if (c->Module(m)->ID.Module == mtInput && c->Module(m)->ID.Band == 0)
      if (tController* r = c->Module(m)->FindController(0, 0)) return modsupport::RouteOf(r->OutputValue);
  return -1;
}

TEST_F(Restructure, ClearedInputsAutoRoutedTakeRackOnesSocketsInOrder) {
  TStructureForm& s = Open();
  Press(s.ClearInputsButton);
  Press(s.AutoRouteInputsButton);
  Press(s.OKButton);
  const uint8_t rackOne = uint8_t(cgRackInputs + 1);
  EXPECT_EQ(RestructuredInputRoute(0), int32_t(uint32_t(ChannelIDOf(rackOne, 0)) << 16));
  EXPECT_EQ(RestructuredInputRoute(5), int32_t(uint32_t(ChannelIDOf(rackOne, 5)) << 16));
  // Sockets go to the inputs in order, so the input whose number equals the socket count is the
  // first to get none. The check that follows makes sure such an input exists.
  const int sockets = tConsole::FindGroup(rackOne)->Count();
  ASSERT_LT(sockets, 108);
  EXPECT_EQ(RestructuredInputRoute(sockets), 0);  // the sockets ran out
}

// A controller of an input's module of that type.
float RestructuredInputModuleValue(int n, uint8_t module, uint8_t band, uint8_t parameter) {
  // The band is used twice, to pick the module and then to pick the controller inside it. A result
  // of -1 means nothing matched.
  tChannel* c = TheConsole->FindChannelID(RestructuredInput(n));
  for (int32_t m = 0; c && m < c->Count(); ++m)
    if (c->Module(m)->ID.Module == module && c->Module(m)->ID.Band == band)
      if (tController* k = c->Module(m)->FindController(band, parameter)) return k->OutputValue;
  return -1;
}

TEST_F(Restructure, ClearedSectionsStartTheirSendsAtTheChosenPositions) {
  TStructureForm& s = Open();
  // The send position buttons are enabled only when the sections they act on are to be cleared,
  // since kept sections bring their own settings.
  EXPECT_FALSE(s.DirectPrePostButton->Enabled());
  Press(s.ClearInputsButton);
  Press(s.ClearAuxesButton);
  ASSERT_TRUE(s.DirectPrePostButton->Enabled() && s.AuxSendPrePostButton->Enabled());
  Press(s.DirectPrePostButton);  // pre-fader
  Press(s.AuxSendPrePostButton);
  // Each press moves on one position. One press gives 1 for the direct sends and two give 2 for
  // the aux sends, and these are the values read back from input 7 after the run.
  Press(s.AuxSendPrePostButton);  // pre-mute
  EXPECT_EQ(s.AuxSendPrePostButton->Caption(), "Pre-Mute");
  EXPECT_EQ(DirectSendPrePost, 1);
  Press(s.OKButton);
  EXPECT_EQ(RestructuredInputModuleValue(7, mtOutputRouting, 0, 62), 1);
  EXPECT_EQ(RestructuredInputModuleValue(7, mtAuxSend, 3, 4), 2);
}

TEST_F(Restructure, ClearedChannelSetsLeaveNoChannelInASet) {
  tController* sets = nullptr;
  tChannel* c = TheConsole->FindChannelID(RestructuredInput(4));
  // The search stops at the first module of the channel that has the set control, whichever module
  // that is.
  for (int32_t m = 0; !sets && m < c->Count(); ++m) sets = c->Module(m)->FindController(0, 239);
  ASSERT_NE(sets, nullptr);
  const tControlID id = sets->ID;
  // The first round shows that a set number of 5 survives a run, so the 0 of the second round must
  // come from the clear button.
  for (bool cleared : {false, true}) {
    Find(id)->SetFromSurfaceNow(false, 5);
    TStructureForm& s = Open();
    if (cleared) Press(s.ClearSetsButton);
    Press(s.OKButton);
    if (FileScreen) FileScreen->CloseScreen();
    EXPECT_EQ(Find(id)->OutputValue, cleared ? 0 : 5) << cleared;
  }
}

TEST_F(Restructure, ATransferInProgressRefusesAndTheConsoleStays) {
  NetworkLayerHooks.FileTransferRunning = [] { return true; };
  tConsole* before = TheConsole;
  TStructureForm& s = Open();
  Type(s.InputsLabel, "110");
  Press(s.OKButton);
  EXPECT_TRUE(Shown("A file transfer is in progress. Please try again later"));
  // The refusal comes before anything is taken down: the console is the same object, the panel
  // stays open with its entries and the tick was not left suspended.
  EXPECT_EQ(TheConsole, before);
  EXPECT_EQ(StructureForm, &s);
  EXPECT_FALSE(TimerMessagesAreSuspended());
}

TEST_F(Restructure, AFailedBuildResumesTheTickAndKeepsTheEvents) {
  tController* stays = KeptControl(RestructuredInput(2));
  ASSERT_NE(stays, nullptr);
  EventsList.LoadEvent(tEventData{stays, 0, 0, 1}, 10);
  // The hook throws while the restructure is under way, which stands for any failure during the
  // build. It is taken out again right after the press so that later closing does not throw as
  // well.
  SurfaceLayerHooks.CloseSession = [] { throw std::runtime_error("surface gone"); };
  TStructureForm& s = Open();
  Type(s.InputsLabel, "110");
  Press(s.OKButton);
  SurfaceLayerHooks.CloseSession = nullptr;
  EXPECT_TRUE(Shown("Session not restructured"));
  ASSERT_NE(TheConsole, nullptr);
  EXPECT_EQ(ConsoleRec.nInputs[0], 108);
  ASSERT_EQ(EventsList.EventsCount, 1);
  // The event still points at the very same controller, so the old console was kept and not
  // rebuilt under the same IDs. The record is back at 108 inputs to match it.
  EXPECT_EQ(EventsList.FirstEvent()->next->EventData.Controller, stays);
  ExpectRestored();
}

TEST_F(Restructure, AMirroringConsoleStopsMirroringFirst) {
  bool cancelled = false;
  MirrorConnected = true;
  NetworkLayerHooks.CancelMirroring = [&cancelled] { cancelled = true; };
  TStructureForm& s = Open();
  // No structure change is needed for this: pressing OK alone must cancel the mirroring and show
  // both messages.
  Press(s.OKButton);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(Shown("Mirroring Cancelled"));
  EXPECT_TRUE(Shown("Session will need transferring when complete"));
}

}  // namespace
