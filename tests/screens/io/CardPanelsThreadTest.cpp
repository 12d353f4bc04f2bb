// The KLANG and AVB card panels against the card simulator in card slot 0
// over loopback: opened by the Audio I-O panel's keys and their commands,
// filled from the card's answers, the KLANG settings applied (the IP record
// only when it changed, then the name) and its log written, the AVB sample
// rate changed only after the question is answered yes and the network
// mode at once, the slot keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "links/devices/KCICore.h"
#include "links/devices/KCIMessenger.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "links/io/CardBoxMessages.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "platform/sys/Sys.h"
#include "screens/io/AVBPanel.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/KlangPanel.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestSeams.h"
#include "support/ReferenceImage.h"
#include "support/TempDir.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/card/CardSimTransport.h"
#include "ui/kit/Indicators32.h"

namespace {

// The rack table row that holds the card rack in these tests. The panel commands carry the same
// number as their index, so the command check in the first KLANG test compares against it.
constexpr int kCardRack = 1;

// Runs the real card slot code against a simulated card behind a loopback server. A test first
// calls StartCard with the card and rack type it needs, then drives the panels through Press and
// Type, and waits with Ticks for the answers. What the card received is read back from card;
// information boxes and panel commands are caught in boxes and peers.
class CardPanelsThreadTest : public consoletest::ConsoleWorld {
protected:
  // Builds the whole set-up in order: simulator and server, engine address and port, rack row,
  // console, commands and hooks, slot handler, and last the Audio I-O panel. It takes the place of
  // a fixed SetUp because the card and its settings differ from test to test.
  void StartCard(uint8_t CardType, int RackType, const std::function<void(cardsim::TCardConfig&)>& Setup = nullptr) {
    ConsoleWorld::SetUp();
    SetLogConsoleFolder([this] { return logDir.path(); });
    cardsim::TCardConfig config;
    config.CardType = CardType;
    config.KlangIP[1].Address = {10, 0, 0, 7};
    config.KlangIP[1].Mask = {255, 0, 0, 0};
    // Setup runs after the defaults, so it can override them or build on them, and before the card
    // takes the configuration.
    if (Setup) Setup(config);
    card.SetConfig(config);
    ASSERT_TRUE(server.Start(0));
    // The server is started with port 0 and then asked for its port, so this has to follow Start
    // and precede the creation of the slot handler. TearDown puts 52001 back.
    KCIBasePort = server.Port();
    EngineIPAddress = "127.0.0.1";
    NoEngine = false;
    Engine_InitialiseState();
    RackTable[kCardRack].RackType = uint8_t(RackType);
    RackTable[kCardRack].EnginePort = 32;
    RackTable[kCardRack].PortType = 5;
    RackTable[kCardRack].PortNumber = 0;
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    {
      tKeepTestRacks keepRacks;
      Build(rec);
    }
    TheConsole->CreateModules();
    FreeCommandList();
    RegisterCardPanelCommands();
    // Both hooks capture this fixture and outlive it unless they are cleared, which is why
    // TearDown sets them to null.
    ModelConsoleHooks.ShowInformation = [this](const std::string& t, int, std::function<void()>) { boxes.push_back(t); };
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t, int32_t index, int32_t value, bool) {
      peers.emplace_back(id, index, value);
    };
    CreateKCISlotMessageHandler();
    ASSERT_NE(KCISlots[0], nullptr);
    // A card type other than 0 shows that the card has answered. The panel is created only after
    // that, so ChangePort finds a slot whose card is known.
    ASSERT_TRUE(Ticks([] { return KCISlots[0]->CardType != 0; }));
    io = new TAudioIOForm(nullptr);
    AudioIOForm = io;
    io->FormCreate();
    io->Show();
    io->ChangePort(kCardRack);
  }
  void TearDown() override {
    // The card panels close first, while the Audio I-O panel they stand on and the slots still
    // exist, and pending messages are then run. The slots are freed before the server stops, and
    // the globals and hooks are reset for the next test.
    if (KlangControlForm) KlangControlForm->ClosePanel();
    if (AVBControlForm) AVBControlForm->ClosePanel();
    sys::ProcessMessages();
    // Cleared before the delete, so the global does not point at a deleted form.
    AudioIOForm = nullptr;
    delete io;
    FreeKCISlots();
    server.Stop();
    KCIBasePort = 52001;
    EngineIPAddress.clear();
    SetLogConsoleFolder(nullptr);
    NetworkLayerHooks.SendPanelCommand = nullptr;
    ModelConsoleHooks.ShowInformation = nullptr;
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // Services the slots before each look at the condition, so done() sees what that pass took in.
  // Waiting on the condition alone would not run ServiceKCISlots. The result has to be checked by
  // the caller, since the wait ends at the time limit too.
  static bool Ticks(const std::function<bool()>& done, uint32_t timeoutMs = 5000) {
    return sys::RunUntil(
        [&] {
          ServiceKCISlots();
          return done();
        },
        timeoutMs);
  }
  // Sets the value first because the handler may read it, then calls the handler by hand, even if
  // the key already had that value. Enabled and Visible are not looked at, so tests check those
  // separately.
  static void Press(tKXButton32* key, int value) {
    key->SetValue(value);
    if (key->OnChange) key->OnChange(key);
  }
  // A label edited by the operator.
  static void Type(tKXLabel32* label, const std::string& text) {
    label->SetCaption(text);
    if (label->OnChange) label->OnChange(label);
  }
  // A panel as the Audio I-O panel it stands on shows it.
  gfx::TBitmap32 Painted(const ui::TForm& Panel) {
    // Paints the whole Audio I-O panel and cuts out the rectangle of the card panel, which must
    // lie inside that surface. With a surface 1000 wide and a panel at left 10, top 20, its pixel
    // x 3, y 2 comes from index 22 * 1000 + 13 = 22013.
    io->PaintAll();
    const gfx::TBitmap32& all = io->Surface();
    gfx::TBitmap32 out(Panel.Width(), Panel.Height());
    for (int y = 0; y < Panel.Height(); ++y)
      for (int x = 0; x < Panel.Width(); ++x)
        out.Bits()[y * Panel.Width() + x] = all.Bits()[(Panel.Top() + y) * all.Width() + Panel.Left() + x];
    return out;
  }
  // The codes of what the card took since `from`.
  std::vector<uint8_t> CodesSince(size_t from) {
    // The caller notes card.Received().size() before an action and passes it as from, so index 0
    // here is the first message after that action. If nothing has arrived since, the list is
    // empty.
    std::vector<uint8_t> codes;
    const auto got = card.Received();
    for (size_t i = from; i < got.size(); ++i) codes.push_back(got[i].Code());
    return codes;
  }
  // Opens the KLANG panel with the Audio I-O panel's key and waits for the
  // card's answers.
  TKlangControlForm& OpenKlang() {
    // Waits for the simulator's own name and port, so a test that uses this must leave both
    // unchanged in its configuration. The checks are EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    Press(io->KlangControlButton, 1);
    EXPECT_NE(KlangControlForm, nullptr);
    EXPECT_TRUE(Ticks([] { return KlangControlForm->DeviceNameLabel->Caption() == "KLANG"; }));
    EXPECT_TRUE(Ticks([] { return KlangControlForm->ExternalInPortLabel->Caption() == "9111"; }));
    return *KlangControlForm;
  }
  testsupport::TempDir logDir;
  cardsim::TCardSim card;
  // Holds a reference to card, so it must be declared after it: members are destroyed in reverse
  // order, and the server then goes first.
  cardsim::TCardSimServer server{card};
  TAudioIOForm* io = nullptr;
  std::vector<std::string> boxes;
  // Command id, index and value of each panel command handed to the network hook, in the order
  // sent.
  std::vector<std::tuple<uint16_t, int32_t, int32_t>> peers;
};

TEST_F(CardPanelsThreadTest, TheKlangPanelFillsInFromTheCardsAnswers) {
  StartCard(36, 56, [](cardsim::TCardConfig& c) {
    c.KlangIP[0].Address = {192, 168, 1, 50};
    c.KlangIP[0].Mask = {255, 255, 255, 0};
    c.KlangIP[0].Gateway = {192, 168, 1, 1};
  });
  ASSERT_TRUE(io->KlangControlButton->Visible());
  EXPECT_FALSE(io->AMMControlButton->Visible());
  TKlangControlForm& f = OpenKlang();
  EXPECT_EQ(f.SerialNumberLabel->Caption(), "KL-0001");
  EXPECT_EQ(f.VersionLabel->Caption(), "2.0.7");
  EXPECT_EQ(f.ExternalOutPortLabel->Caption(), "9110");
  ASSERT_TRUE(Ticks([&] { return f.DynamicIPAddressLabel->Caption() == "10.0.0.7"; }));
  EXPECT_EQ(f.DynamicSubnetMaskLabel->Caption(), "255.0.0.0");
  EXPECT_EQ(f.FixedIPAddressLabel->Caption(), "192.168.1.50");
  EXPECT_EQ(f.FixedGatewayLabel->Caption(), "192.168.1.1");
  EXPECT_EQ(f.NoDHCPButton->Value(), 1);
  EXPECT_FALSE(f.ConfirmButton->Enabled()) << "nothing edited yet";
  Type(f.FixedGatewayLabel, "192.168.1.254");
  EXPECT_TRUE(f.ConfirmButton->Enabled()) << "valid fixed settings";
  // Opening the panel with its key sent command 2025 for rack 1 with value 1, ahead of any other
  // command.
  EXPECT_EQ(peers.front(), std::make_tuple(uint16_t(2025), int32_t(kCardRack), int32_t(1)));
  EXPECT_TRUE(testsupport::MatchesReference(Painted(f), "tests/screens/io/reference", "klang_panel"));
  // The command with value 1 while the panel is open closes it.
  CommandList->Execute(2025, 0, kCardRack, 1, true);
  EXPECT_EQ(KlangControlForm, nullptr);
  // The key follows the panel even when a command closed it and not the key itself.
  EXPECT_EQ(io->KlangControlButton->Value(), 0);
  // A close that finds no panel opens none.
  CommandList->Execute(2025, 0, kCardRack, 0, true);
  EXPECT_EQ(KlangControlForm, nullptr);
}

TEST_F(CardPanelsThreadTest, KlangVersionsAndTheAddressInUse) {
  struct Case {
    std::array<uint8_t, 3> version;
    const char* shown;
  };
  // StartCard has already filled KlangIP[1] when this runs, so the copy makes both records
  // 10.0.0.7.
  StartCard(36, 56, [](cardsim::TCardConfig& c) { c.KlangIP[0] = c.KlangIP[1]; });
  TKlangControlForm& f = OpenKlang();
  ASSERT_TRUE(Ticks([&] { return f.DynamicIPAddressLabel->Caption() == "10.0.0.7"; }));
  EXPECT_EQ(f.FixedIPAddressLabel->Caption(), "192.168.") << "a fixed address like the one in use is asked anew";
  for (const Case& c : {Case{{0, 5, 1}, ""}, Case{{2, 0, 7}, "2.0.7"}, Case{{10, 12, 255}, "10.12.255"}}) {
    // The version is written straight into the slot's data, past the card, and the message call
    // makes the panel show it. A version of 0.5.1 shows as empty text, while 10.12.255 shows in
    // full.
    KCISlots[0]->KlangData->Version = c.version;
    f.ProcessKCIMessage(99);
    EXPECT_EQ(f.VersionLabel->Caption(), c.shown);
  }
}

TEST_F(CardPanelsThreadTest, ApplySendsTheIPRecordOnlyWhenChangedThenTheName) {
  StartCard(36, 56, [](cardsim::TCardConfig& c) {
    c.KlangIP[0].Address = {192, 168, 1, 50};
    c.KlangIP[0].Mask = {255, 255, 255, 0};
  });
  TKlangControlForm& f = OpenKlang();
  ASSERT_TRUE(Ticks([&] { return f.FixedIPAddressLabel->Caption() == "192.168.1.50"; }));
  // Nothing changed: the card is only asked again.
  size_t from = card.Received().size();
  Press(f.ConfirmButton, 1);
  // Waiting for five messages gives a record time to arrive: when one is sent, it is the first
  // message after Apply, as the codes at the end of this test show. Only then does an empty record
  // list mean that none was sent.
  ASSERT_TRUE(Ticks([&] { return card.Received().size() >= from + 5; }));
  EXPECT_TRUE(card.KlangIPRecords().empty());
  EXPECT_FALSE(f.ConfirmButton->Enabled());
  // A new name only.
  Type(f.DeviceNameLabel, "Stage Left");
  EXPECT_TRUE(f.ConfirmButton->Enabled());
  Press(f.ConfirmButton, 1);
  ASSERT_TRUE(Ticks([&] { return card.KlangName() == "Stage Left"; }));
  EXPECT_TRUE(card.KlangIPRecords().empty());
  // A new address and a new name: the record first, then the name.
  ASSERT_TRUE(Ticks([&] { return f.DeviceNameLabel->Caption() == "Stage Left"; }));
  Type(f.FixedIPAddressLabel, "172.16.4.9");
  Type(f.DeviceNameLabel, "FOH");
  from = card.Received().size();
  Press(f.ConfirmButton, 1);
  ASSERT_TRUE(Ticks([&] { return card.KlangName() == "FOH"; }));
  ASSERT_EQ(card.KlangIPRecords().size(), 1u);
  EXPECT_EQ(card.KlangIPRecords()[0],
            (std::vector<uint8_t>{0, 172, 16, 4, 9, 255, 255, 255, 0, 0, 0, 0, 0, 0}));
  const std::vector<uint8_t> codes = CodesSince(from);
  ASSERT_GE(codes.size(), 2u);
  // Code 96 carries the IP record and 98 the name, so these two lines pin the order of sending.
  EXPECT_EQ(codes[0], 96);
  EXPECT_EQ(codes[1], 98);
  // The card's answer shows the new settings.
  ASSERT_TRUE(Ticks([&] { return f.DynamicIPAddressLabel->Caption() == "172.16.4.9"; }));
}

TEST_F(CardPanelsThreadTest, InvalidFixedSettingsKeepApplyDisabledAndDHCPSendsTheTypedAddresses) {
  StartCard(36, 56, [](cardsim::TCardConfig& c) {
    c.KlangIP[0].Address = {192, 168, 1, 50};
    c.KlangIP[0].Mask = {255, 255, 255, 0};
  });
  TKlangControlForm& f = OpenKlang();
  ASSERT_TRUE(Ticks([&] { return f.FixedIPAddressLabel->Caption() == "192.168.1.50"; }));
  struct Case {
    tKXLabel32* label;
    const char* text;
    bool enabled, warned;
  };
  const Case cases[] = {
      {f.FixedSubnetMaskLabel, "255.255.255.255", false, true},
      {f.FixedSubnetMaskLabel, "255.255.0.0", true, false},
      {f.FixedGatewayLabel, "", true, false},
      {f.FixedGatewayLabel, "10.1", false, true},
      {f.FixedGatewayLabel, "10.0.0.1", true, false},
      {f.FixedIPAddressLabel, "192.168.", false, true},
  };
  // The cases build on each other, since each edit stays in its field for the next. The mask must
  // be valid again before the gateway cases can enable Apply, and an empty gateway is accepted
  // where "10.1" is not.
  for (const Case& c : cases) {
    boxes.clear();
    Type(c.label, c.text);
    EXPECT_EQ(f.ConfirmButton->Enabled(), c.enabled) << c.text;
    // A warning counts only if exactly one box with this text came up, so the list is cleared
    // before each edit.
    EXPECT_EQ(boxes == std::vector<std::string>{"Invalid IP Address"}, c.warned) << c.text;
  }
  // DHCP: the record carries DHCP and what the fixed fields hold then,
  // "192.168." (no address: 0) and "255.255.0.0".
  Press(f.UseDHCPButton, 1);
  EXPECT_EQ(f.NoDHCPButton->Value(), 0);
  EXPECT_FALSE(f.FixedIPAddressLabel->Visible());
  // The last case left "192.168." in the address field and Apply disabled. Choosing DHCP enables
  // it again, as the fixed address need not be valid then.
  EXPECT_TRUE(f.ConfirmButton->Enabled());
  Press(f.ConfirmButton, 1);
  ASSERT_TRUE(Ticks([&] { return card.KlangIPRecords().size() == 1; }));
  EXPECT_EQ(card.KlangIPRecords()[0], (std::vector<uint8_t>{0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(CardPanelsThreadTest, WriteLogShowsTheCardsAnswer) {
  struct Case {
    int ack;
    const char* text;
  };
  const Case cases[] = {{0, "Log written to USB drive"},
                        {1, "Log not written: USB drive not found"},
                        {2, "Log not written: no space on USB drive"},
                        {3, "Log not written: unknown failure"},
                        {7, "please wait"}};
  StartCard(36, 56);
  TKlangControlForm& f = OpenKlang();
  for (const Case& c : cases) {
    // A fresh configuration replaces the one from StartCard while the card is running, so the card
    // type has to be set again along with the answer for this case.
    cardsim::TCardConfig config;
    config.CardType = 36;
    config.KlangWriteLogAck = c.ack;
    card.SetConfig(config);
    // Emptied so that the "please wait" below must come from this press and not from an earlier
    // case.
    f.WriteLogMessageLabel->SetCaption("");
    Press(f.WriteLogButton, 1);
    EXPECT_EQ(f.WriteLogMessageLabel->Caption(), "please wait");
    // The key springs back when the answer is in, also for a code without a text of its own.
    // Answer 7 therefore ends the wait but leaves "please wait" standing.
    ASSERT_TRUE(Ticks([&] { return f.WriteLogButton->Value() == 0; })) << c.ack;
    EXPECT_EQ(f.WriteLogMessageLabel->Caption(), c.text);
  }
}

TEST_F(CardPanelsThreadTest, TheAVBRateAsksFirstAndARefusalKeepsTheOldChoice) {
  StartCard(37, 57);
  ASSERT_TRUE(io->AVBControlButton->Visible());
  Press(io->AVBControlButton, 1);
  ASSERT_NE(AVBControlForm, nullptr);
  TAVBControlForm& f = *AVBControlForm;
  f.GetValues();
  EXPECT_EQ(f.SampleRateReadout->Caption(), "48000");
  // The readout and the chosen rate are separate: the readout says 48000 while the 96 key is
  // pressed. The card's setting is 0 for this choice and becomes 1 once 48 is confirmed.
  EXPECT_EQ(f.SampleRate96Button->Value(), 1);
  EXPECT_EQ(f.NetworkRedundantButton->Value(), 1);
  EXPECT_TRUE(testsupport::MatchesReference(Painted(f), "tests/screens/io/reference", "avb_panel"));
  // The refusal has to come first, because it expects the card's rate still at 0, and a confirmed
  // change sets it to 1.
  for (bool yes : {false, true}) {
    const size_t from = card.Received().size();
    Press(f.SampleRate48Button, 1);
    ASSERT_NE(f.SampleRateConfirmForm, nullptr);
    EXPECT_EQ(f.SampleRateConfirmForm->Title(), "Warning");
    EXPECT_EQ(f.SampleRateConfirmForm->MessageLines().front(), "Audio will be interrupted while the AVB module reboots, continue?");
    // The pointer is kept in a local so that the answer can be given without reading the panel's
    // member again while the box closes.
    tConfirmForm* box = f.SampleRateConfirmForm;
    box->ButtonChange(yes ? box->YesButton : box->NoButton);
    sys::ProcessMessages();
    if (!yes) {
      EXPECT_EQ(f.SampleRate48Button->Value(), 0);
      EXPECT_EQ(f.SampleRate96Button->Value(), 1);
      // A marker the AVB card ignores: once it is in, a rate sent before
      // it would be too.
      KCISlots[0]->Send(std::string{char(99), char(0)});
      ASSERT_TRUE(Ticks([&] {
        const auto codes = CodesSince(from);
        return std::find(codes.begin(), codes.end(), 99) != codes.end();
      }));
      const auto codes = CodesSince(from);
      // Code 81 is the rate change. It is looked for only after the marker has arrived, so its
      // absence is not just a matter of timing.
      EXPECT_EQ(std::find(codes.begin(), codes.end(), 81), codes.end()) << "a refusal sends nothing";
      EXPECT_EQ(card.AVBSampleRate(), 0);
    }
  }
  ASSERT_TRUE(Ticks([&] { return card.AVBSampleRate() == 1; }));
  // The panel's keys are refilled by GetValues, so it is called on each pass until the card's new
  // rate has come back.
  ASSERT_TRUE(Ticks([&] {
    f.GetValues();
    return f.SampleRate48Button->Value() == 1 && f.SampleRate96Button->Value() == 0;
  }));
  // The network mode goes at once.
  Press(f.NetworkBridgedButton, 1);
  ASSERT_TRUE(Ticks([&] { return card.AVBNetworkMode() == 2; }));
  EXPECT_EQ(f.NetworkBridgedButton->Value(), 1);
  EXPECT_EQ(f.NetworkRedundantButton->Value(), 0);
  // Slot 1 holds no AVB card: its key goes dark.
  EXPECT_EQ(f.KCI1Button->Value(), 1);
  EXPECT_FALSE(f.KCI2Button->Enabled());
  // Enabled by hand, so that the disabled state checked below is the work of the press and not
  // left over from before.
  f.KCI2Button->SetEnabled(true);
  Press(f.KCI2Button, 1);
  EXPECT_EQ(f.KCI2Button->Value(), 0);
  EXPECT_FALSE(f.KCI2Button->Enabled());
  // The Audio I-O panel's key closes it.
  Press(io->AVBControlButton, 0);
  EXPECT_EQ(AVBControlForm, nullptr);
}

}  // namespace
