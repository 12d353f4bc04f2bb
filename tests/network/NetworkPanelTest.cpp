// The Console Network panel and the commands of group 660 on a built
// console with scripted peers over loopback: rows, button enabling, the
// actions the buttons start, the audio master switch reaching the partner
// and the engine, and the network id asked for once.
#include <cstring>

#include "console/ConfirmForms.h"
#include "console/SessionCommands.h"
#include "console/sessions/SessionFolders.h"
#include "network/FileTransfer.h"
#include "network/NetConsoleWorld.h"
#include "links/io/SystemStatus.h"
#include "network/NetworkPanel.h"
#include "support/ReferenceImage.h"
#include "support/SimulatedEngine.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"

namespace networkpanel {

using nettest::kPeerAddress;
using nettest::kThirdAddress;

// Drives the network panel the way an operator does, by commands and button presses, and checks
// both what the panel shows and what a scripted peer receives. A test starts the windowed console,
// opens the panel and then joins the peer, whose record and received messages the helpers read.
// Console and peer meet only over loopback, so results that cross the network are awaited with
// TickUntil or WaitGot, which keep the console's timer running. Some tests write the peer's record
// directly instead and then refresh the panel.
class NetworkPanelTest : public nettest::NetConsoleWorld {
protected:
  // The panel closes first, while the network records it shows still exist. The messages must be
  // processed for the close to finish, and the third peer goes before the base class stops the
  // network.
  void TearDown() override {
    if (ConsoleNetworkForm) {
      ConsoleNetworkForm->FormClose();
      sys::ProcessMessages();
    }
    ActiveConfirmForm = nullptr;
    third.reset();
    nettest::NetConsoleWorld::TearDown();
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // Value 1 opens the panel or leaves an open one open, so this works in either state.
  TConsoleNetworkForm& OpenPanel() {
    CommandList->Execute(660, 0, 0, 1, false);
    EXPECT_NE(ConsoleNetworkForm, nullptr);
    return *ConsoleNetworkForm;
  }
  // The peer's file status as its status message brings it.
  void PeerFile(const std::string& file) {
    // Writes into the connection record without any message, so a peer must have joined, and the
    // panel shows the change only through the refresh.
    PeerRec()->Filename = file;
    PeerRec()->Session = "show";
    RefreshNetworkPanel();
  }
  // Counts what has arrived since the peer's list was last cleared. It does not run the console,
  // so a caller expecting a command has to wait with TickUntil.
  int CommandsTo(uint16_t sub, int32_t value) const {
    int n = 0;
    for (auto& m : GotOf(1))
      if (m.IDhi() == 660 && m.IDlo() == sub && m.IntValue() == value) ++n;
    return n;
  }
  std::unique_ptr<netsim::tNetPeerSim> third;
};

TEST_F(NetworkPanelTest, ThePanelCommandOpensClosesAndTogglesAndIsPassedOnAsAView) {
  StartWindowed();
  struct Step {
    int32_t value;
    bool openAfter;
  };
  // -1 toggles, 1 opens and 0 closes, the last two changing nothing when repeated. 2 leaves a
  // closed panel closed.
  for (const Step& s : {Step{-1, true}, Step{-1, false}, Step{1, true}, Step{1, true}, Step{0, false},
                        Step{0, false}, Step{2, false}, Step{1, true}}) {
    CommandList->Execute(660, 0, 0, s.value, false);
    // A closing form is gone only after its messages are processed, so the pointer is read after
    // this.
    sys::ProcessMessages();
    EXPECT_EQ(ConsoleNetworkForm != nullptr, s.openAfter) << s.value;
  }
  // In front, 2 closes it.
  ConsoleNetworkForm->BringToFront();
  CommandList->Execute(660, 0, 0, 2, false);
  sys::ProcessMessages();
  EXPECT_EQ(ConsoleNetworkForm, nullptr);
}

TEST_F(NetworkPanelTest, RowsShowThisConsoleAndItsPartnerAndTheButtonsFollowTheSelection) {
  StartWindowed();
  TConsoleNetworkForm& p = OpenPanel();
  // Alone (a remote here): A and B not found, no selection, Send and Receive enabled, mirroring not.
  EXPECT_TRUE(p.NotFoundLabels[0]->Visible());
  EXPECT_TRUE(p.NotFoundLabels[1]->Visible());
  EXPECT_EQ(p.SelectedPeer(), -1);
  EXPECT_TRUE(p.SendButton->Enabled());
  EXPECT_TRUE(p.ReceiveButton->Enabled());
  EXPECT_FALSE(p.MirrorToButton->Enabled());
  EXPECT_TRUE(p.UnmirrorSelfButton->Visible());

  JoinedPeer();
  SetSessionFileName(ProjectsFolder() + "Show/Main.ses");
  PeerFile("d:\\Projects\\Show\\Other.ses");
  // NoEngine: this console is a remote, its own row is the first remote row.
  EXPECT_EQ(p.SelfIndex, 2);
  // Rows 0 and 1 are chosen by the lowest bit of the network id. The scripted peer uses id 1, so
  // it lands in row 1.
  const int row = PeerRec()->EngineNetworkID & 1;
  EXPECT_EQ(p.NetConIndexes[size_t(row)], PeerIndex());
  // rfind from position 0 tests for a prefix, so the caption may carry more text after the name.
  EXPECT_EQ(p.Rows[size_t(row)].ConsoleLabel->Caption().rfind("Tarsine5 B", 0), 0u);
  EXPECT_EQ(p.Rows[size_t(row)].FilenameLabel->Caption(), "Other.ses");
  EXPECT_EQ(p.Rows[size_t(row)].NetIndicator->Value(), 1);
  // The one connected peer is selected by itself.
  EXPECT_EQ(p.Rows[size_t(row)].NetSelectButton->Value(), 1);
  EXPECT_EQ(p.SelectedPeer(), PeerIndex());
  EXPECT_TRUE(p.SendButton->Enabled());
  EXPECT_TRUE(p.ReceiveButton->Enabled());
  EXPECT_FALSE(p.MirrorToButton->Enabled()) << "different session files";
  EXPECT_FALSE(p.MirrorFromButton->Enabled());
  EXPECT_TRUE(p.UnmirrorButton->Visible());
  EXPECT_FALSE(p.UnmirrorButton->Enabled());
  PeerFile("d:\\Projects\\Show\\main.ses");
  // The two paths differ in drive, separators and letter case (Main.ses, main.ses) and still count
  // as the same session, which mirroring requires.
  EXPECT_TRUE(p.MirrorToButton->Enabled()) << "the same file part";
  EXPECT_TRUE(p.MirrorFromButton->Enabled());
  PeerFile("");
  EXPECT_FALSE(p.ReceiveButton->Enabled()) << "the peer has no session file";
}

TEST_F(NetworkPanelTest, TheOpenPanelFollowsAPeerThatJoinsSendsItsFileAndLeaves) {
  StartWindowed();
  TConsoleNetworkForm& p = OpenPanel();
  ASSERT_TRUE(p.NotFoundLabels[0]->Visible());
  ASSERT_TRUE(p.NotFoundLabels[1]->Visible());
  // Nothing here refreshes the panel: only what the peer sends.
  JoinedPeer();
  const size_t row = size_t(PeerRec()->EngineNetworkID & 1);
  // JoinedPeer returns once the connection stands; the panel may take further ticks to pick it up.
  ASSERT_TRUE(TickUntil([&] { return p.NetConIndexes[row] == PeerIndex(); })) << "the joined peer is not shown";
  EXPECT_EQ(p.Rows[row].ConsoleLabel->Caption().rfind("Tarsine5 B", 0), 0u);
  EXPECT_EQ(p.Rows[row].NetIndicator->Value(), 1);
  EXPECT_FALSE(p.NotFoundLabels[row]->Visible());

  // Its file status: the date, then the file and the session as short strings.
  std::vector<uint8_t> status(8, 0);
  // Each string goes as one length byte and its characters, here 26 and 4. With the 8 date bytes
  // the payload is 8 + 27 + 5 = 40 bytes.
  for (const std::string s : {"d:\\Projects\\Show\\Other.ses", "show"}) {
    status.push_back(uint8_t(s.size()));
    status.insert(status.end(), s.begin(), s.end());
  }
  const uint8_t fileStatus[5] = {2, 0, 0, 0, 0};
  ASSERT_TRUE(PeerSim->Send(netsim::Frame(0, fileStatus, 0, status)));
  EXPECT_TRUE(TickUntil([&] { return p.Rows[row].FilenameLabel->Caption() == "Other.ses"; }))
      << p.Rows[row].FilenameLabel->Caption();
  EXPECT_EQ(p.Rows[row].SessionLabel->Caption(), "show");

  // It leaves: its row goes off-line.
  ASSERT_TRUE(PeerSim->Send(netsim::ConnectMessage(sys::BuildNumber(), 0, 0, 1, "Tarsine5 B")));
  // Either outcome counts as gone: the row keeps the peer but shows it off-line, or the row no
  // longer points to it.
  EXPECT_TRUE(TickUntil([&] { return p.Rows[row].NetIndicator->Value() == 0 || p.NetConIndexes[row] != PeerIndex(); }));
}

TEST_F(NetworkPanelTest, TheButtonsSendReceiveMirrorAndUnmirrorTheSelectedPeer) {
  StartWindowed();
  TConsoleNetworkForm& p = OpenPanel();
  JoinedPeer();
  SetSessionFileName(ProjectsFolder() + "Show/Main.ses");
  PeerFile("d:\\Projects\\Show\\Main.ses");

  Press(p.ReceiveButton);
  // WaitGot counts all messages of that parameter so far, which is why the second mirror request
  // below waits for 2 and reads index 1.
  ASSERT_TRUE(WaitGot(1, 1));
  EXPECT_EQ(Got(1)[0].Bytes[8], 0) << "a session";
  EXPECT_EQ(p.ReceiveButton->Value(), 0);

  Press(p.MirrorToButton);
  ASSERT_TRUE(WaitGot(6, 1));
  EXPECT_EQ(Got(6)[0].Bytes[16], 1) << "mirror to: this console's state goes";
  Press(p.MirrorFromButton);
  ASSERT_TRUE(WaitGot(6, 2));
  EXPECT_EQ(Got(6)[1].Bytes[16], 0);

  // Unmirror acts once the peer shows as mirrored.
  PeerRec()->MirroredGroup = 1;
  RefreshNetworkPanel();
  ASSERT_TRUE(p.UnmirrorButton->Enabled());
  Press(p.UnmirrorButton);
  // Unmirroring the peer reaches it as command 660/3 with value 0.
  ASSERT_TRUE(TickUntil([&] { return CommandsTo(3, 0) == 1; }));

  Press(p.SendButton);
  ASSERT_TRUE(WaitGot(2, 1));
  EXPECT_EQ(Got(2)[0].Bytes[8], 0) << "the session goes as type 0";
  EXPECT_TRUE(FileTransferInProgress());
}

TEST_F(NetworkPanelTest, TheMirroringSwitchAsksThePeerAndIsNotPassedOn) {
  StartWindowed();
  // Without a connection nothing happens.
  CommandList->Execute(660, 3, 0, -1, true);
  JoinedPeer();
  // The third argument is the connection index and -1 toggles, so the result depends on whether
  // this console is mirrored now.
  CommandList->Execute(660, 3, PeerIndex(), -1, true);
  ASSERT_TRUE(WaitGot(6, 1));
  EXPECT_EQ(Got(6)[0].Bytes[16], 0) << "-1 unmirrored: mirror from the peer";
  CommandList->Execute(660, 3, PeerIndex(), 2, true);
  ASSERT_TRUE(WaitGot(6, 2));
  EXPECT_EQ(Got(6)[1].Bytes[16], 1);
  const uint8_t id[5] = {7, 0, 0, 0, 0};
  // The peer's parameter-7 message is what turns NetMirrored on; the requests above only asked for
  // it.
  PeerSim->Send(netsim::Frame(4, id, 0, {1, 1, 0, 0}));
  ASSERT_TRUE(TickUntil([] { return NetMirrored; }));
  // The same -1 now finds the console mirrored and switches mirroring off.
  CommandList->Execute(660, 3, 0, -1, true);
  ASSERT_TRUE(TickUntil([] { return !NetMirrored; }));
  EXPECT_TRUE(TickUntil([&] { return GotOf(0, 4).size() >= 1; })) << "mirroring off is told";
  // The switch works through its own messages, so none of its values may show up at the peer as a
  // 660 command.
  EXPECT_EQ(CommandsTo(3, 0) + CommandsTo(3, 1) + CommandsTo(3, 2) + CommandsTo(3, -1), 0);
}

TEST_F(NetworkPanelTest, TheAudioMasterSwitchTogglesAndReachesThePartnerAndTheEngine) {
  StartWindowed();
  enginetest::tSimulatedEngine engine;
  ASSERT_TRUE(engine.Start());  // a console with an engine
  JoinedPeer();
  ASSERT_EQ(FindPartnerConsole(), PeerIndex());
  IsAudioMaster = true;
  // The condition never holds, so this simply runs the console for 30 ms before the engine
  // settles; the false result is expected.
  TickUntil([] { return false; }, 30);
  ASSERT_TRUE(engine.Settle());
  // -1 toggles: this console was master, so it goes to standby and the partner is told to take
  // over with value 1.
  CommandList->Execute(660, 2, 1, -1, true);
  EXPECT_FALSE(IsAudioMaster);
  ASSERT_TRUE(TickUntil([&] { return CommandsTo(2, 1) == 1; })) << "the partner becomes master";
  ASSERT_TRUE(engine.Settle());
  int sides = 0;
  for (const auto& m : engine.arrived)
    if (m.ID() == 0x0B0C && m.Band() == 13) {
      ++sides;
      EXPECT_EQ(m.Data(0), 1u) << "standby on A shows side B";
    }
  EXPECT_EQ(sides, 1);
  ASSERT_TRUE(TickUntil([&] { return GotOf(0, 3).size() >= 1; })) << "the audio-master state is told";

  // A peer's command is applied and not passed back.
  PeerSim->ClearReceived();
  // The list was cleared just before, so the counts below see only what follows this command.
  PeerSim->Send(netsim::CommandMessage(1, 660, 2, 1, 1));
  ASSERT_TRUE(TickUntil([] { return IsAudioMaster; }));
  // A missing message cannot be waited for, so 50 ms of ticks give a wrongly returned command time
  // to arrive.
  TickUntil([] { return false; }, 50);
  EXPECT_EQ(CommandsTo(2, 0) + CommandsTo(2, 1), 0);
  // The switch of the main form's callers runs the same command.
  SwitchAudioMaster(false, false, false, false, "manual");
  EXPECT_FALSE(IsAudioMaster);
  engine.Stop();
}

TEST_F(NetworkPanelTest, TheFirstNetworkIDChangeIsConfirmedAndLaterOnesApplyAtOnce) {
  StartWindowed();
  NetworkID = 0;
  TConsoleNetworkForm& p = OpenPanel();
  EXPECT_EQ(p.NetworkIDReadout->Caption(), "A");
  p.NetworkIDButton->SetValue(1);
  p.NetworkIDButtonChange(p.NetworkIDButton);
  ASSERT_TRUE(p.ButtonListFrame->Visible());
  // The index in the list equals the network id: 0 is A, 1 is B.
  ASSERT_EQ(p.ButtonListFrame->SelectList.size(), 2u);
  // Choose B: asked first.
  p.ButtonListFrame->SelectIndex = 1;
  p.ButtonListFrameSelectButtonChange(p.ButtonListFrame);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  // Choosing only asks; the id changes after Yes is pressed and the messages are processed.
  EXPECT_EQ(NetworkID, 0);
  EXPECT_NE(ActiveConfirmForm->MessageLines()[0].find("Changing the Network ID"), std::string::npos);
  ActiveConfirmForm->ButtonChange(ActiveConfirmForm->YesButton);
  sys::ProcessMessages();
  EXPECT_EQ(NetworkID, 1);
  EXPECT_EQ(p.NetworkIDReadout->Caption(), "B");
  EXPECT_FALSE(p.ButtonListFrame->Visible());
  // Back to A: no question while the panel stays open.
  ActiveConfirmForm = nullptr;
  // The pointer was cleared first, so finding it null afterwards proves that no new question was
  // opened.
  p.NetworkIDButton->SetValue(1);
  p.NetworkIDButtonChange(p.NetworkIDButton);
  p.ButtonListFrame->SelectIndex = 0;
  p.ButtonListFrameSelectButtonChange(p.ButtonListFrame);
  EXPECT_EQ(ActiveConfirmForm, nullptr);
  EXPECT_EQ(NetworkID, 0);
}

TEST_F(NetworkPanelTest, LooksAsDesignedWithBothConsolesAndARemote) {
  StartWindowed();
  // With an engine and id 0 this console takes row 0; as a remote it would stand in row 2, where
  // the third console goes here.
  NoEngine = false;
  NetworkID = 0;
  IsAudioMaster = true;
  ConsoleName = "Tarsine5";
  TConsoleNetworkForm& p = OpenPanel();
  JoinedPeer();
  netsim::tPeerOptions o = Net.PeerOptions(kThirdAddress, "Tarsine5 remote");
  o.Flags = 2;
  o.NetworkID = 255;
  third = std::make_unique<netsim::tNetPeerSim>(o);
  // JoinedPeer waits only for the first peer, so the third needs its own wait.
  ASSERT_TRUE(TickUntil([&] { return nettest::NetworkWorld::PeerJoined(kThirdAddress) && third->Joined(); }));
  SetSessionFileName(ProjectsFolder() + "Show/Main.ses");
  PeerRec()->Filename = "d:\\Projects\\Show\\Main.ses";
  PeerRec()->Session = "Main";
  tNetConnection* remote = NetConnections->Connection(IndexOf(kThirdAddress));
  remote->Session = "Main";
  remote->Filename = "d:\\Projects\\Show\\Main.ses";
  // Addresses and dates vary from run to run: the picture shows none.
  LocalIPAddress.clear();
  PeerRec()->WinSocket = nullptr;
  remote->WinSocket = nullptr;
  std::filesystem::remove(SessionFileName);
  // The status checks run on the form's timer: a slow run would show
  // levels the picture does not hold.
  ResetSystemStatus();
  PeerRec()->StatusValues.fill(0);
  remote->StatusValues.fill(0);
  // Comes after all the edits by hand, and the console is not ticked again before the picture is
  // taken, so no incoming message can overwrite them.
  RefreshNetworkPanel();
  EXPECT_EQ(p.NetConIndexes[1], PeerIndex());
  EXPECT_EQ(p.NetConIndexes[2], IndexOf(kThirdAddress));
  EXPECT_EQ(p.Rows[0].StatusLabel->Caption(), "MASTER CONNECTED");
  EXPECT_EQ(p.Rows[1].StatusLabel->Caption(), "STANDBY CONNECTED");
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  // The panel is painted on the main form's surface, so its rectangle is cut out of there.
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/network/reference", "console_network_panel"));
  NetConnections->Disconnect(PeerIndex());
  NetConnections->Disconnect(IndexOf(kThirdAddress));
}

}  // namespace networkpanel
