// The engine host bench against the host board simulator on a
// pseudo-terminal behind COM 9, named in Serial.ini beside the program as
// the bench finds its ports off the hardware.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/model/ConsoleTypes.h"
#include "links/devices/HestorHost.h"
#include "platform/ini/IniFile.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "support/ReferenceImage.h"
#include "support/TempDir.h"
#include "tools/hostbench/ChangeAddress.h"
#include "tools/hostbench/HostBenchUnit.h"
#include "tools/sim/hostboard/HostBoardSim.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"
#include "tools/sim/hostboard/HostBoardSimReplug.h"

using hostboardsim::THostBoardConfig;
using hostboardsim::THostBoardReplug;
using hostboardsim::THostBoardSim;
using hostboardsim::THostBoardSimPty;

namespace {
// Runs the bench form inside the test process against a simulated board, the two joined by a
// pseudo-terminal that Serial.ini names as a COM port. The fixture lays out a program folder, and
// Start then configures the board, links its port, stores a port number and creates the form, in
// that order. A test presses the form's buttons and compares two records: the messages the board
// received, and the labels and log lines the form shows. What takes time is awaited through
// sys::RunUntil with a limit, and messages are told apart by their header byte.
constexpr int kBenchCom = 9;

class HostBenchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Remembered before the program folder is set and put back in TearDown, so a changed working
    // directory does not carry over into the next test.
    cwd = std::filesystem::current_path();
    sys::SetProgramFolder(dir.path());
    link = dir.file("hostboard");
    // An empty file is enough for the bench to find a console here; without it no port is opened,
    // as the last test shows.
    std::ofstream(dir.file("Tarsine5")) << "";
    std::ofstream(dir.file("Serial.ini")) << "[ComDevices]\nCOM" << kBenchCom << "=" << link << "\n";
  }
  void TearDown() override {
    // The form goes first, while the board's end of the line still exists. The replug helper was
    // made from the board and the port, so it goes before the port stops.
    bench.reset();
    replug.reset();
    port.Stop();
    serial::ClearComDevices();
    std::filesystem::current_path(cwd);
  }
  void StoredPort(int com) {
    // Opening the stream truncates the file, so each call replaces the port stored before. -1 is
    // written as it is and means no port.
    std::ofstream(dir.file("Tarsine5.ini")) << "[Tarsine5]\nEngineComPort=" << com << "\n";
  }
  // The board plugged in and the bench started on its stored port.
  void Start(THostBoardConfig config = THostBoardConfig(), int stored = kBenchCom) {
    // Set before the port starts, so that the board's first answer already follows this
    // configuration.
    board.SetConfig(config);
    ASSERT_TRUE(port.Start(link));
    // Has to be on disk before the form is made: the tests find the stored port applied as soon as
    // Start returns.
    StoredPort(stored);
    bench = std::make_unique<THostBenchForm>();
  }
  void StartAnswering(THostBoardConfig config = THostBoardConfig()) {
    Start(config);
    ASSERT_TRUE(bench->EngineHost);
    // The ID comes from the board, so "7" in the label proves a full exchange. Tests that start
    // here can rely on the first status having arrived.
    ASSERT_TRUE(sys::RunUntil([&] { return bench->IDLabel->Caption() == "7"; }, 5000));
  }
  // Compares whole lines. A message with more text around it is not found this way and needs a
  // search within the lines.
  bool Logged(const std::string& line) const {
    const auto& lines = bench->MessageMemo->Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // A line left from an earlier step satisfies this too, so tests clear the memo before they wait
  // for wording that may already be there.
  bool AwaitLog(const std::string& line, uint32_t ms = 5000) {
    return sys::RunUntil([&] { return Logged(line); }, ms);
  }
  // The messages of one header the board received, data only.
  std::vector<std::vector<uint8_t>> Sent(uint8_t header) {
    std::vector<std::vector<uint8_t>> out;
    // Keeps the order of arrival, so index n is the nth message with this header since the board
    // was made.
    for (const auto& m : board.Received())
      if (m.Header == header) out.push_back(m.Data);
    return out;
  }
  // The count is a running total, not the number of new messages. To wait for one more, take
  // board.Count first and pass that plus one.
  bool AwaitSent(uint8_t header, size_t count, uint32_t ms = 3000) {
    return sys::RunUntil([&] { return board.Count(header) >= count; }, ms);
  }

  std::filesystem::path cwd;
  testsupport::TempDir dir;
  std::string link;
  // The order of these members matters. The port is built from the board and, as members are
  // destroyed in reverse, goes before it; the temporary folder outlasts them all.
  THostBoardSim board;
  THostBoardSimPty port{board};
  std::unique_ptr<THostBoardReplug> replug;
  std::unique_ptr<THostBenchForm> bench;
};
}  // namespace

TEST_F(HostBenchTest, FirstStatusFillsTheLabelsAndTheStatusIsAskedOnce) {
  StartAnswering();
  // Finding the prefix at position 0 is a "starts with" check; the version after it is left open.
  EXPECT_EQ(bench->Caption().rfind("HostBench v ", 0), 0u);
  EXPECT_EQ(bench->ComPortComboBox->Text(), std::to_string(kBenchCom) + " hostboard");
  EXPECT_EQ(bench->VersionLabel->Caption(), "12");
  EXPECT_EQ(bench->TemperatureLabel->Caption(), "41");
  EXPECT_EQ(bench->IPAddressLabel->Caption(), "192.168.1.201");
  EXPECT_EQ(bench->SubnetLabel->Caption(), "255.255.255.0");
  EXPECT_TRUE(bench->UDPCheckBox->Checked());
  EXPECT_FALSE(bench->TCPCheckBox->Checked());
  EXPECT_TRUE(bench->ResetHostButton->Enabled());
  // The bench sends the are-you-there itself, once a second; the status
  // is asked once.
  ASSERT_TRUE(AwaitSent(0, 3, 4000));
  // The third are-you-there has arrived by now, so a status request repeated at that pace would
  // have been counted.
  EXPECT_EQ(board.Count(60), 1u);
  // Header 70 carries the protocol choice. Filling the boxes from the first status must not send
  // that choice back to the board.
  EXPECT_EQ(board.Count(70), 0u);
  bench->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(bench->Surface(), "tests/tools/hostbench/reference", "hostbench_window"));
  bench->ChangeAddressButton->Click();
  bench->ChangeAddressDlg->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(bench->ChangeAddressDlg->Surface(), "tests/tools/hostbench/reference",
                                            "hostbench_address_dialog"));
}

TEST_F(HostBenchTest, StoredPortNoneOrUnlistedOpensNothing) {
  for (int stored : {-1, 5}) {
    SCOPED_TRACE(stored);
    Start(THostBoardConfig(), stored);
    EXPECT_EQ(bench->ComPortComboBox->Text(), "<none>");
    EXPECT_EQ(bench->ComPortComboBox->Items.size(), 2u);
    EXPECT_FALSE(bench->EngineHost);
    EXPECT_FALSE(bench->EchoButton->Enabled());
    // Start runs once per pass on the same link, so the form and the port of this pass are taken
    // down first.
    bench.reset();
    port.Stop();
  }
}

TEST_F(HostBenchTest, ChoosingPortsOpensClosesAndRefusesText) {
  Start(THostBoardConfig(), -1);
  bench->ComPortComboBox->Choose(1);
  ASSERT_TRUE(bench->EngineHost);
  EXPECT_EQ(bench->ComPort, kBenchCom);
  ASSERT_TRUE(sys::RunUntil([&] { return bench->IDLabel->Caption() == "7"; }, 5000));
  bench->ComPortComboBox->Choose(0);
  EXPECT_FALSE(bench->EngineHost);
  EXPECT_EQ(bench->ComPort, -1);
  ASSERT_TRUE(sys::RunUntil([&] { return bench->IDLabel->Caption().empty(); }, 3000));
  bench->ComPortComboBox->SetText("COM9");
  bench->ComPortComboBox->OnChange(bench->ComPortComboBox);
  EXPECT_TRUE(Logged("Invalid COM port"));
  EXPECT_FALSE(bench->EngineHost);
}

TEST_F(HostBenchTest, TheProtocolBoxesShowOppositeStatesAndSendTheCheckedOne) {
  StartAnswering();
  // Checking one box also clears the other, yet the board may get only one message for the pair:
  // data 1 for TCP, 0 for UDP.
  bench->TCPCheckBox->SetChecked(true);
  EXPECT_FALSE(bench->UDPCheckBox->Checked());
  ASSERT_TRUE(AwaitSent(70, 1));
  bench->UDPCheckBox->SetChecked(true);
  EXPECT_FALSE(bench->TCPCheckBox->Checked());
  ASSERT_TRUE(AwaitSent(70, 2));
  EXPECT_EQ(Sent(70), (std::vector<std::vector<uint8_t>>{{1}, {0}}));
  // The board turns out to be on TCP: the refresh switches the boxes and
  // sends TCP once.
  board.Send(70, {1});
  ASSERT_TRUE(sys::RunUntil([&] { return bench->TCPCheckBox->Checked(); }, 3000));
  EXPECT_FALSE(bench->UDPCheckBox->Checked());
  // The condition is never true, so this just keeps the bench running for 1.2 seconds. A refresh
  // that kept sending would add entries to the list below.
  sys::RunUntil([] { return false; }, 1200);
  EXPECT_EQ(Sent(70), (std::vector<std::vector<uint8_t>>{{1}, {0}, {1}}));
}

TEST_F(HostBenchTest, SendHexSendsOneBytePerPairAndNothingForLessThanAPair) {
  StartAnswering();
  struct Case {
    const char* text;
    std::vector<uint8_t> payload;  // header and data; empty: nothing sent
  };
  // The first pair is the header, the rest is data: "0102" sends header 1 with data 2. "123" sends
  // only 0x12, its odd last digit dropped. In "4g41" the g counts as zero, giving 0x40 and 0x41.
  const Case cases[] = {{"0102", {0x01, 0x02}}, {"123", {0x12}}, {"", {}}, {"7", {}}, {"4g41", {0x40, 0x41}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Everything from this index on was received during the present case.
    const size_t before = board.Received().size();
    bench->SendMessageEdit->SetText(c.text);
    bench->SendHexButton->Click();
    // The echo that follows marks the end of what this case sent.
    bench->EchoTextEdit->SetText("end");
    const size_t echoes = board.Count(5);
    bench->EchoButton->Click();
    ASSERT_TRUE(AwaitSent(5, echoes + 1));
    auto got = board.Received();
    std::vector<std::vector<uint8_t>> sent;
    for (size_t i = before; i < got.size(); ++i) {
      // Header 0 is the are-you-there the bench sends on its own and 5 is the marker echo; neither
      // comes from the hex field.
      if (got[i].Header == 0 || got[i].Header == 5) continue;
      // The header is put back in front of the data, so the result compares directly with the
      // bytes typed.
      std::vector<uint8_t> p{got[i].Header};
      p.insert(p.end(), got[i].Data.begin(), got[i].Data.end());
      sent.push_back(p);
    }
    if (c.payload.empty())
      EXPECT_TRUE(sent.empty());
    else
      EXPECT_EQ(sent, std::vector<std::vector<uint8_t>>{c.payload});
  }
  EXPECT_EQ(board.ChecksumErrors(), 0);
}

TEST_F(HostBenchTest, EchoSendsTheTextAndTooLongATextIsRefused) {
  StartAnswering();
  bench->EchoButton->Click();
  ASSERT_TRUE(AwaitSent(5, 1));
  // The field's initial text goes out as its nine characters, with no terminating zero.
  EXPECT_EQ(Sent(5)[0], std::vector<uint8_t>({'E', 'c', 'h', 'o', ' ', 'T', 'e', 'x', 't'}));
  bench->EchoTextEdit->SetText(std::string(254, 'x'));
  bench->EchoButton->Click();
  EXPECT_TRUE(sys::RunUntil([&] {
    const auto& l = bench->MessageMemo->Lines();
    return std::any_of(l.begin(), l.end(), [](const std::string& s) {
      return s.find("Velmont Host Tx error: max message length exceeded") != std::string::npos;
    });
  }, 1000));
  // 253 text bytes and the header would need the length byte 255, which
  // the board refuses: the bench refuses it first.
  bench->MessageMemo->Clear();
  bench->EchoTextEdit->SetText(std::string(253, 'z'));
  bench->EchoButton->Click();
  EXPECT_TRUE(std::any_of(bench->MessageMemo->Lines().begin(), bench->MessageMemo->Lines().end(),
                          [](const std::string& s) { return s.find("max message length exceeded") != std::string::npos; }));
  // One byte less than the refused text: 252 bytes give a length byte of 254, the largest the
  // bench lets through.
  bench->EchoTextEdit->SetText(std::string(252, 'y'));
  bench->EchoButton->Click();
  ASSERT_TRUE(AwaitSent(5, 2));
  // This is only the second echo the board has seen, so neither refused text reached it.
  EXPECT_EQ(Sent(5)[1].size(), 252u);
  bench->SetDateTimeButton->Click();
  ASSERT_TRUE(sys::RunUntil([&] { return board.DateTime().size() == 7; }, 3000));
}

TEST_F(HostBenchTest, AddressChangeChecksBothAndSendsAddressMaskAndStatus) {
  StartAnswering();
  bench->ChangeAddressButton->Click();
  ASSERT_TRUE(bench->ChangeAddressDlg);
  // A refused entry leaves this dialog open, so the pointer serves the whole table. It is not used
  // again once an accepted OK has closed the dialog.
  TChangeAddressDlg* dlg = bench->ChangeAddressDlg;
  EXPECT_EQ(dlg->IPAddressEdit->Text(), "192.168.1.201");
  EXPECT_EQ(dlg->SubnetEdit->Text(), "255.255.255.0");
  struct Bad {
    const char* address;
    const char* mask;
    bool addressBad, maskBad;
  };
  // Refused are the all-ones address, the all-zero and the all-ones mask, a missing fourth part
  // and a part above 255. The third row expects both errors from one click, so a bad address does
  // not keep the mask from being checked.
  const Bad bad[] = {{"255.255.255.255", "255.255.0.0", true, false},
                     {"10.0.0.5", "0.0.0.0", false, true},
                     {"10.0.0", "255.255.255.255", true, true},
                     {"10.0.0.256", "255.255.0.0", true, false}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.address);
    bench->MessageMemo->Clear();
    dlg->IPAddressEdit->SetText(b.address);
    dlg->SubnetEdit->SetText(b.mask);
    dlg->OKBtn->Click();
    EXPECT_EQ(Logged("Error: Invalid IP Address"), b.addressBad);
    EXPECT_EQ(Logged("Error: Invalid Subnet Mask"), b.maskBad);
    EXPECT_EQ(bench->ChangeAddressDlg, dlg);
  }
  dlg->IPAddressEdit->SetText("10.0.0.5");
  dlg->SubnetEdit->SetText("255.255.0.0");
  // The start has already asked for one status, so the wait below is for one more than this.
  const size_t statusBefore = board.Count(60);
  dlg->OKBtn->Click();
  EXPECT_FALSE(bench->ChangeAddressDlg);
  // The status request is the last of the three messages; once it is here, the address and the
  // mask can be read without waiting.
  ASSERT_TRUE(AwaitSent(60, statusBefore + 1));
  EXPECT_EQ(Sent(68), std::vector<std::vector<uint8_t>>({{10, 0, 0, 5}}));
  EXPECT_EQ(Sent(69), std::vector<std::vector<uint8_t>>({{255, 255, 0, 0}}));
  auto all = board.Received();
  auto at = [&all](uint8_t h) {
    // Gives the position of the first message with this header, or the number of messages if there
    // is none.
    return std::find_if(all.begin(), all.end(), [h](const auto& m) { return m.Header == h; }) - all.begin();
  };
  EXPECT_LT(at(68), at(69));
  ASSERT_TRUE(sys::RunUntil([&] { return bench->IPAddressLabel->Caption() == "10.0.0.5"; }, 3000));
  EXPECT_EQ(bench->SubnetLabel->Caption(), "255.255.0.0");
  // The same values again: nothing is sent; "Change" twice closes.
  bench->ChangeAddressButton->Click();
  bench->ChangeAddressDlg->OKBtn->Click();
  bench->ChangeAddressButton->Click();
  ASSERT_TRUE(bench->ChangeAddressDlg);
  bench->ChangeAddressButton->Click();
  EXPECT_FALSE(bench->ChangeAddressDlg);
  sys::RunUntil([] { return false; }, 300);
  EXPECT_EQ(board.Count(68), 1u);
}

TEST_F(HostBenchTest, FPGAUpgradesRunInOrderAndAllStopsAtAnError) {
  THostBoardConfig config;
  StartAnswering(config);
  bench->UpgradeFPGAAllButton->Click();
  ASSERT_TRUE(AwaitLog("All Engine FPGAs upgraded"));
  for (const char* line : {"Upgrading all Engine FPGAs", "Please wait - upgrading engine FPGA 1",
                           "Engine FPGA 1 upgrade completed OK.", "Engine FPGA 2 upgrade completed OK.",
                           "Engine FPGA 3 upgrade completed OK."})
    EXPECT_TRUE(Logged(line)) << line;
  // The data byte is the FPGA's number, and one click sends all three in turn.
  EXPECT_EQ(Sent(63), std::vector<std::vector<uint8_t>>({{1}, {2}, {3}}));

  config.FailingFPGA = 2;
  // The board works from the configuration handed to it, so a change to the local copy counts only
  // after this call.
  board.SetConfig(config);
  bench->MessageMemo->Clear();
  bench->UpgradeFPGAAllButton->Click();
  ASSERT_TRUE(AwaitLog("FPGA upgrade stopped"));
  EXPECT_TRUE(Logged("Engine FPGA 2 upgrade reports error = 225"));
  sys::RunUntil([] { return false; }, 300);
  // Three from the first run and two from this one, for FPGA 1 and the failing FPGA 2. The wait
  // before it leaves time for a third to show up.
  EXPECT_EQ(board.Count(63), 5u);
  EXPECT_FALSE(Logged("Please wait - upgrading engine FPGA 3"));

  // A single FPGA; a completion naming another FPGA counts as an error.
  bench->MessageMemo->Clear();
  bench->UpgradeFPGA3Button->Click();
  ASSERT_TRUE(AwaitLog("Engine FPGA 3 upgrade completed OK."));
  // The bench last upgraded FPGA 3, so a completion carrying 1 does not match and the 1 is
  // reported as the error number.
  board.Send(63, {1});
  ASSERT_TRUE(AwaitLog("Engine FPGA 3 upgrade reports error = 1"));
  // The "stopped" line belongs to the run over all FPGAs and must not follow a single upgrade.
  EXPECT_FALSE(Logged("FPGA upgrade stopped"));
}

TEST_F(HostBenchTest, XMOSUpgradeReportsTheBoardsAnswer) {
  THostBoardConfig config;
  StartAnswering(config);
  bench->UpgradeXMOSButton->Click();
  // Checked without a wait: the line is in the log by the time the click returns.
  EXPECT_TRUE(Logged("Please wait - upgrading XMOS"));
  ASSERT_TRUE(AwaitLog("XMOS upgrade completed OK."));
  config.XMOSResult = 5;
  board.SetConfig(config);
  bench->UpgradeXMOSButton->Click();
  ASSERT_TRUE(AwaitLog("XMOS upgrade reports error = 5"));
}

TEST_F(HostBenchTest, RestartIsSeenAsThePortVanishingAndReturning) {
  StartAnswering();
  replug = std::make_unique<THostBoardReplug>(board, port, link, 1500);
  bench->RestartPollMs = 500;
  bench->ResetHostButton->Click();
  // The click returns only after the restart has run its course, so this line and the next are
  // checked without waiting.
  EXPECT_TRUE(Logged("Please wait while the host is restarted"));
  EXPECT_TRUE(Logged("Host restarted OK"));
  EXPECT_EQ(board.Restarts(), 1u);
  ASSERT_TRUE(bench->EngineHost);
  EXPECT_EQ(bench->ComPortComboBox->ItemIndex(), 1);
  // The new port's board answers again.
  const size_t status = board.Count(60);
  // Counts from after the restart, so requests sent over the old port do not satisfy it.
  ASSERT_TRUE(AwaitSent(60, status + 1, 4000));
  ASSERT_TRUE(sys::RunUntil([&] { return bench->IDLabel->Caption() == "7"; }, 3000));
}

TEST_F(HostBenchTest, RestartNotDetectedWhenThePortStays) {
  StartAnswering();
  // No replug helper is used here, so the link never goes away. The short poll interval lets the
  // bench give up quickly.
  bench->RestartPollMs = 20;
  bench->ResetHostButton->Click();
  EXPECT_TRUE(Logged("Host restart not detected"));
  // The port was given up for the restart and is not reopened when none is seen.
  EXPECT_FALSE(bench->EngineHost);
  EXPECT_FALSE(bench->ResetHostButton->Enabled());
}

TEST_F(HostBenchTest, UnpluggingClosesThePortAndPluggingInReopensIt) {
  StartAnswering();
  replug = std::make_unique<THostBoardReplug>(board, port, link, 0);
  replug->Unplug();
  ASSERT_TRUE(AwaitLog("DeviceRemoval COM9", 3000));
  // By the time the removal is logged the port is already closed, so no further wait is needed.
  EXPECT_FALSE(bench->EngineHost);
  EXPECT_EQ(bench->ComPortComboBox->Text(), "<none>");
  ASSERT_TRUE(replug->Plug());
  ASSERT_TRUE(AwaitLog("DeviceArrival COM9", 3000));
  // The arrival alone reopens COM 9; nothing was chosen in the list.
  ASSERT_TRUE(bench->EngineHost);
  ASSERT_TRUE(sys::RunUntil([&] { return bench->IDLabel->Caption() == "7"; }, 5000));
}

TEST_F(HostBenchTest, ClosingStoresThePortOnlyOnceTheHostAnswered) {
  for (bool answers : {false, true}) {
    SCOPED_TRACE(answers);
    THostBoardConfig config;
    // A silent board still lets the port open, which separates "opened" from "answered".
    config.Answer = answers;
    Start(config, -1);
    bench->ComPortComboBox->Choose(1);
    if (answers) {
      // The device ID stays 0 until the host has answered, and that answer is what allows the port
      // to be stored.
      ASSERT_TRUE(sys::RunUntil([&] { return bench->EngineHost->DeviceID != 0; }, 5000));
    } else {
      sys::RunUntil([] { return false; }, 1200);
    }
    bench->FormClose();
    EXPECT_FALSE(bench->EngineHost);
    // The default -7 tells a missing key from a stored -1. Start wrote -1, which must survive a
    // silent board, while an answering one replaces it with 9.
    EXPECT_EQ(ini::TIniFile(dir.file("Tarsine5.ini")).ReadInteger("Tarsine5", "EngineComPort", -7),
              answers ? kBenchCom : -1);
    bench.reset();
    port.Stop();
  }
}

TEST_F(HostBenchTest, NoConsoleInTheFolderIsReportedInTheLog) {
  std::filesystem::remove(dir.file("Tarsine5"));
  // The stored port is a valid one, so only the removed console file can keep it from opening.
  Start(THostBoardConfig(), kBenchCom);
  EXPECT_TRUE(Logged("Cannot find Brennick or Kelvra console."));
  EXPECT_FALSE(bench->EngineHost);
}
