// The headphones panel on the master screen of a console started as the
// program starts: command 1620/0 and its values, the page of auxes or
// groups that opens on the current source, what each source key sets, the
// lit key touched again, the operator lock's refusal, a renamed buss, the
// peers, and the panel as the operator sees it.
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
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "network/ConsoleNetwork.h"
#include "network/NetConsoleWorld.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/Headphones.h"
#include "screens/monitoring/HeadphonesForm.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

// A named namespace: the test files of this program share unity units.
namespace headphonespaneltest {

// Checks the headphones panel against the controller that holds the headphones' source, a channel
// ID in the upper 16 bits of a float's bit pattern. The structure set here must be in place before
// the console starts: 24 auxes overflow the panel's twelve buss keys and need scrolling, while 8
// groups leave keys hidden. One fixture opens the panel by command, touches its keys through
// screen messages and then services the controllers so that the keys catch up. The other puts a
// simulated peer beside the console and looks at which commands cross between them.
void HeadphonesTestStructure() {
  ConsoleRec = tConsoleRec();
  ConsoleRec.nInputs[0] = 2;
  ConsoleRec.nAuxes[0] = 24;
  ConsoleRec.nGroups[0] = 8;
}

// A finger on a control of the panel, as the screen hands it over.
void HeadphonesTap(TTouchForm& Panel, const ui::TControl* c) {
  // Aims at the middle of the control. The message carries nothing but a position, so the panel
  // has to find the control there itself, as it does for a real finger.
  const int x = c->Left() + c->Width() / 2, y = c->Top() + c->Height() / 2;
  for (int state : {ui::tsTouch, ui::tsRelease}) {
    // The position is packed with y in the upper 16 bits and x in the lower: x 100 and y 40 become
    // 40 * 65536 + 100 = 2621540.
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), sys::LPARAM(uint32_t(y) << 16 | uint32_t(x)), 0};
    Panel.WndProc(m);
  }
}

class HeadphonesPanelTests : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallHeadphonesPanel();
  }
  void TearDown() override {
    // The panel is looked up anew here, because a test may have closed it, or closed and reopened
    // it, since it first got a reference.
    if (THeadphonesForm* p = HeadphonesPanel()) p->ClosePanel();
    sys::ProcessMessages();
    MasterFormWorld::TearDown();
  }
  // Kept apart from SetUp, so the tests wrap it in ASSERT_NO_FATAL_FAILURE: a failed ASSERT in a
  // helper ends just the helper, and the test would carry on with source still null.
  void Start() {
    HeadphonesTestStructure();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_NE(ControlRoomModule, nullptr);
    source = ControlRoomModule->HeadphonesSourceControl;
    ASSERT_NE(source, nullptr);
  }
  static void Exec(int32_t Value) {
    CommandList->Execute(headphonescmd::kGroup, headphonescmd::kPanelSub, 0, Value, false);
    sys::ProcessMessages();
  }
  // A changed controller reaches the panel's keys through this servicing, so it has to run between
  // a change and a look at the keys. The loop goes on until the form reports nothing left to
  // service.
  void Service() {
    ServiceRTControls();
    while (form->ServiceChangedControllers()) {
    }
  }
  // May be called while the panel is open, as value 1 then keeps the existing one.
  THeadphonesForm& Open() {
    Exec(1);
    EXPECT_NE(HeadphonesPanel(), nullptr);
    return *HeadphonesPanel();
  }
  void SetSource(uint16_t ChannelID) {
    // Takes the path of a change made on the surface. The ID travels as raw bits and not as a
    // number: 0x0800 becomes the float whose bits are 0x08000000.
    source->SetFromSurface(false, BitsFloat(int32_t(uint32_t(ChannelID) << 16)));
    Service();
  }
  // Compares bit patterns, because the float made from a channel ID has no useful meaning as a
  // number.
  uint32_t SourceBits() const { return uint32_t(FloatBits(source->OutputValue)); }
  // Index counts from 0, so aux 20 is Buss(cgAuxOutputs, 19).
  static tChannel* Buss(uint8_t Type, int Index) { return tConsole::FindGroup(Type)->Channel(Index); }

  // Belongs to the control room module and is valid once Start has run.
  tController* source = nullptr;
};

TEST_F(HeadphonesPanelTests, TheCommandOpensClosesAndBringsThePanelForward) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const tCommandRec* rec = CommandList->Find(headphonescmd::kGroup, headphonescmd::kPanelSub);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Description, "Headphones panel");
  EXPECT_EQ(rec->MacroGroup, 203);
  EXPECT_EQ(rec->MinValue, 0);
  EXPECT_EQ(rec->MaxValue, 1);
  // The rows build on one another. -1 toggles, so the first two open and close; 2 and 0 leave a
  // closed panel closed; 1 opens and, repeated, keeps it open; 2 closes a panel that is already in
  // front; 0 closes an open one.
  const struct {
    int32_t Value;
    bool Open;
  } steps[] = {{-1, true}, {-1, false}, {2, false}, {0, false}, {1, true}, {1, true}, {2, false}, {1, true}, {0, false}};
  THeadphonesForm* last = nullptr;
  for (const auto& s : steps) {
    Exec(s.Value);
    EXPECT_EQ(HeadphonesPanel() != nullptr, s.Open) << s.Value;
    if (s.Value == 1 && last && s.Open) {
      EXPECT_EQ(HeadphonesPanel(), last) << "one panel at a time";
    }
    last = HeadphonesPanel();
  }

  // Behind another panel: 2 brings it forward, a second 2 closes it.
  THeadphonesForm& p = Open();
  EXPECT_EQ(p.Title(), "Headphones");
  EXPECT_EQ(p.Left(), 1006 - p.Width());
  EXPECT_EQ(p.Top(), 36);
  // A second form is put in front, because value 2 acts differently on a covered panel than on one
  // that is on top. The ASSERT below makes sure that it really is covered.
  auto* other = new TTouchForm(form.get(), "OtherForm", 700, 20, 200, 200);
  other->FormCreate();
  other->Show();
  other->BringToFront();
  ASSERT_FALSE(p.IsOnTop());
  Exec(2);
  EXPECT_EQ(HeadphonesPanel(), &p);
  EXPECT_TRUE(p.IsOnTop());
  Exec(2);
  EXPECT_EQ(HeadphonesPanel(), nullptr);
  other->FormClose();
  sys::ProcessMessages();

  // The Setup menu's "Headphones" row opens and closes it, lit while it is open.
  Initialising = false;
  tKXButton32* row = form->MenuButton("SetupMenuPanelItem8");
  ASSERT_NE(row, nullptr);
  // The upper 16 bits of a button's message header hold the command group it sends.
  EXPECT_EQ(row->MessageHeader() >> 16, headphonescmd::kGroup);
  for (const int32_t lit : {1, 0}) {
    TouchMenuRow(row, lit);
    EXPECT_EQ(HeadphonesPanel() != nullptr, lit == 1);
    // The row's lit state is read after a refresh of the menu buttons, which brings it in line
    // with whether the panel is open.
    form->RefreshMenuButtons();
    EXPECT_EQ(row->Value(), lit);
  }

  // Its close key runs the command.
  THeadphonesForm& again = Open();
  HeadphonesTap(again, again.CloseButton);
  sys::ProcessMessages();
  EXPECT_EQ(HeadphonesPanel(), nullptr);
}

TEST_F(HeadphonesPanelTests, OnAux20ThePanelOpensOnTheAuxesWithAux20OnTheLastKey) {
  ASSERT_NO_FATAL_FAILURE(Start());
  tChannel* aux20 = Buss(cgAuxOutputs, 19);
  ASSERT_EQ(aux20->DataRec.nLogicalChannel, 20);
  // The source is set before the panel opens, since opening is what chooses between auxes and
  // groups and scrolls to the current source.
  SetSource(aux20->ID());
  THeadphonesForm& p = Open();
  EXPECT_EQ(p.AuxesButton->Value(), 1);
  EXPECT_EQ(p.GroupsButton->Value(), 0);
  // The scroller holds the index of the buss on the first key. Aux 20 has index 19 and sits on the
  // last key, 11, so the first key has index 19 - 11 = 8, which is aux 9.
  EXPECT_EQ(p.Scroller->Value(), 8);
  THeadphonesBussButton* lastKey = p.BussButtons[11];
  // A buss key carries its channel's ID in its message header, so this shows which buss the key
  // would select, whatever its caption says.
  EXPECT_EQ(lastKey->MessageHeader(), aux20->ID());
  EXPECT_EQ(lastKey->Value(), 1);
  EXPECT_EQ(lastKey->Caption(), "20." + aux20->Title());
  EXPECT_EQ(p.BussButtons[0]->Caption(), "9." + Buss(cgAuxOutputs, 8)->Title());
  for (int i = 0; i < 11; ++i) EXPECT_EQ(p.BussButtons[size_t(i)]->Value(), 0) << i;
  for (tKXButton32* b : {p.Solo1Button, p.Solo2Button, p.SpeakersButton}) EXPECT_EQ(b->Value(), 0);

  // The groups: eight, from the first, none lit; the rest of the page hidden.
  HeadphonesTap(p, p.GroupsButton);
  EXPECT_EQ(p.GroupsButton->Value(), 1);
  EXPECT_EQ(p.AuxesButton->Value(), 0);
  EXPECT_EQ(p.Scroller->Value(), 0);
  EXPECT_EQ(p.BussButtons[7]->MessageHeader(), Buss(cgGroupOutputs, 7)->ID());
  EXPECT_TRUE(p.BussButtons[7]->Visible());
  // Eight groups fill keys 0 to 7, so key 8 is the first without a buss.
  EXPECT_FALSE(p.BussButtons[8]->Visible());
  // The lit type key again stays lit.
  HeadphonesTap(p, p.GroupsButton);
  EXPECT_EQ(p.GroupsButton->Value(), 1);
  // A renamed buss shows its new name at once.
  Buss(cgGroupOutputs, 1)->SetChannelName("DRUMS", false, false, false);
  Service();
  EXPECT_EQ(p.BussButtons[1]->Caption(), "2.DRUMS");
  // Back to the auxes: scrolled to aux 20 again.
  HeadphonesTap(p, p.AuxesButton);
  EXPECT_EQ(p.Scroller->Value(), 8);
  EXPECT_EQ(p.BussButtons[11]->Value(), 1);
  // Scrolled back a page: aux 20 is off the keys and none is lit.
  p.Scroller->ScrollPage(-1);
  EXPECT_EQ(p.Scroller->Value(), 0);
  EXPECT_EQ(p.BussButtons[0]->MessageHeader(), Buss(cgAuxOutputs, 0)->ID());
  EXPECT_EQ(p.BussButtons[11]->Caption(), "12." + Buss(cgAuxOutputs, 11)->Title());
  for (THeadphonesBussButton* b : p.BussButtons) EXPECT_EQ(b->Value(), 0) << b->Name;
  p.Scroller->ScrollPage(1);
  // 24 auxes less 12 keys gives 12 as the furthest position, and aux 20 with index 19 then falls
  // on key 19 - 12 = 7.
  EXPECT_EQ(p.Scroller->Value(), 12) << "the last page ends at aux 24";
  EXPECT_EQ(p.BussButtons[7]->Value(), 1) << "aux 20";
}

TEST_F(HeadphonesPanelTests, EachSourceKeySetsItsChannelAndTheLitOneTouchedAgainSetsNone) {
  ASSERT_NO_FATAL_FAILURE(Start());
  THeadphonesForm& p = Open();
  EXPECT_EQ(p.Solo1Button->Caption(), "Solo 1");
  EXPECT_EQ(p.Solo2Button->Caption(), "Solo 2");
  EXPECT_EQ(p.SpeakersButton->Caption(), "Speakers");
  EXPECT_EQ(p.AuxesButton->Caption(), "auxes");
  EXPECT_EQ(p.GroupsButton->Caption(), "groups");
  // The rows run in order and depend on the one before: the same key twice in a row first selects
  // its channel and then clears the source to 0. The third buss key stands for a group, because
  // without an aux as source the panel opens on the groups.
  const struct {
    tKXButton32* Key;
    uint32_t Source;
  } touches[] = {
      {p.Solo1Button, 0x0B00u << 16},
      {p.Solo2Button, 0x0B01u << 16},
      {p.SpeakersButton, 0x0800u << 16},
      {p.BussButtons[2], uint32_t(Buss(cgGroupOutputs, 2)->ID()) << 16},
      {p.BussButtons[2], 0},  // the lit key again: no source
      {p.Solo2Button, 0x0B01u << 16},
      {p.Solo2Button, 0},
  };
  for (const auto& t : touches) {
    HeadphonesTap(p, t.Key);
    Service();
    EXPECT_EQ(SourceBits(), t.Source) << t.Key->Name;
    // A key should be lit when it is the one just touched and the source is not 0, so after a
    // clearing touch all four are expected dark. The cast gives the list a single element type.
    for (tKXButton32* b : {p.Solo1Button, p.Solo2Button, p.SpeakersButton, static_cast<tKXButton32*>(p.BussButtons[2])})
      EXPECT_EQ(b->Value(), t.Source && b == t.Key ? 1 : 0) << t.Key->Name << " then " << b->Name;
  }
  // A change from elsewhere lights its key.
  SetSource(0x0B00);
  EXPECT_EQ(p.Solo1Button->Value(), 1);
}

TEST_F(HeadphonesPanelTests, TheOperatorLocksRefusalLeavesTheSourceAndTheKeysAsTheyWere) {
  ASSERT_NO_FATAL_FAILURE(Start());
  SetSource(0x0800);
  THeadphonesForm& p = Open();
  ASSERT_EQ(p.SpeakersButton->Value(), 1);
  auto* room = dynamic_cast<tChannel*>(ControlRoomModule->Parent);
  ASSERT_NE(room, nullptr);
  // The lock takes two things: the control room's bit among the channel's secured modules, and a
  // security mode other than Setup, set on the next line.
  room->DataRec.SecureModules |= uint64_t(1) << mtControlRoom;
  ModelConsoleHooks.SecurityMode = [] { return 1; };
  // The lit Speakers key is among those tried, since touching it would normally clear the source,
  // and that has to be refused as well.
  for (tKXButton32* key : {p.Solo1Button, p.SpeakersButton, static_cast<tKXButton32*>(p.BussButtons[0])}) {
    HeadphonesTap(p, key);
    Service();
    EXPECT_EQ(SourceBits(), 0x0800u << 16) << key->Name;
    EXPECT_EQ(p.SpeakersButton->Value(), 1) << key->Name;
    EXPECT_EQ(p.Solo1Button->Value(), 0) << key->Name;
    EXPECT_EQ(p.BussButtons[0]->Value(), 0) << key->Name;
  }
  // In Setup again the key acts.
  ModelConsoleHooks.SecurityMode = [] { return 0; };
  HeadphonesTap(p, p.Solo1Button);
  Service();
  EXPECT_EQ(SourceBits(), 0x0B00u << 16);
  room->DataRec.SecureModules = 0;
}

TEST_F(HeadphonesPanelTests, ThePanelAsTheOperatorSeesIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // With aux 20 as source the picture shows a scrolled page with its last key lit.
  SetSource(Buss(cgAuxOutputs, 19)->ID());
  THeadphonesForm& p = Open();
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "headphones_panel"));
}

// ---- Mirrored consoles ----

class HeadphonesPanelMirroring : public nettest::NetConsoleWorld {
protected:
  void SetUp() override {
    NetConsoleWorld::SetUp();
    InstallHeadphonesPanel();
  }
  void TearDown() override {
    if (THeadphonesForm* p = HeadphonesPanel()) p->ClosePanel();
    sys::ProcessMessages();
    NetConsoleWorld::TearDown();
  }
  // Keeps just the headphones commands from what the peer received, each as category, command
  // within the group, list index and value, in order of arrival.
  std::vector<std::tuple<int, int, int, int>> Sent() const {
    std::vector<std::tuple<int, int, int, int>> out;
    for (auto& m : PeerSim->Received())
      if (m.IDhi() == headphonescmd::kGroup) out.emplace_back(m.Category(), m.IDlo(), m.ListIndex(), m.IntValue());
    return out;
  }
};

TEST_F(HeadphonesPanelMirroring, LocalOpeningsGoToThePeerAndThePeersOpenHereWithoutComingBack) {
  HeadphonesTestStructure();
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  MirroringMode = 2;
  netsim::tNetPeerSim& peer = MirroringPeer();
  // Whatever the peer received while the console was starting is dropped, so that the comparison
  // at the end covers this test's commands alone.
  peer.ClearReceived();
  peer.Send(netsim::CommandMessage(11, headphonescmd::kGroup, 0, 0, 1));
  ASSERT_TRUE(TickUntil([] { return HeadphonesPanel() != nullptr; }));
  // With the last argument false the command closes the panel here without telling the peer, so it
  // has no entry in the expected list.
  CommandList->Execute(headphonescmd::kGroup, 0, 0, 0, false);
  // The toggle reaches the peer as its outcome: the panel was closed, so -1 opens it and 1 is
  // sent. A raw -1 could leave the two consoles in opposite states.
  CommandList->Execute(headphonescmd::kGroup, 0, 0, -1, true);
  CommandList->Execute(headphonescmd::kGroup, 0, 0, 0, true);
  const std::vector<std::tuple<int, int, int, int>> want = {{11, 0, 0, 1}, {11, 0, 0, 0}};
  EXPECT_TRUE(TickUntil([&] { return Sent().size() >= want.size(); }));
  // The exact list also rules out an echo, since sending the peer's own opening back would add a
  // third entry.
  EXPECT_EQ(Sent(), want);
  EXPECT_EQ(HeadphonesPanel(), nullptr);
}

}  // namespace headphonespaneltest
