// A card slot against the card simulator on a loopback TCP port, as the
// console reaches a card through the engine host's bridge.
#include "DeviceFixture.h"

#include "core/lib/FiFo.h"
#include "links/devices/DeviceIDs.h"
#include "links/devices/KCICore.h"
#include "links/devices/KCIMessenger.h"
#include "links/devices/RackVoltages.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "core/model/RackTable.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/card/CardSimTransport.h"

using cardsim::TCardSim;
using cardsim::TCardSimServer;

namespace {

// Each test gets a simulated card behind a real loopback connection and looks at the first slot.
// The tests drive the slots themselves through Ticks or ServiceKCISlots, so slot state changes
// when a test lets it.
class CardSlotTest : public DeviceFixture {
protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    // Port 0 lets the system pick a free port. The number is known only after Start and must be in
    // KCIBasePort before the slots are created, because they connect to it.
    ASSERT_TRUE(server.Start(0));
    KCIBasePort = server.Port();
    EngineIPAddress = "127.0.0.1";
    NoEngine = false;
    Engine_InitialiseState();
    ClearRackTable();
    CreateKCISlots();
    slot = KCISlots[0];
    ASSERT_NE(slot->Messenger(), nullptr);
  }
  // The slots go first, while the server is still running. The globals set in SetUp are then put
  // back so that the next test does not inherit the port, the address or the racks.
  void TearDown() override {
    FreeKCISlots();
    server.Stop();
    ClearRackTable();
    KCIBasePort = 52001;
    EngineIPAddress.clear();
    DeviceFixture::TearDown();
  }
  // Services the slots until done gives true or the time is up; a false result means time-out. A
  // done that always gives false simply runs the slots for the whole time.
  bool Ticks(const std::function<bool()>& done, uint32_t timeoutMs = 5000) {
    return Pump([] { ServiceKCISlots(); }, done, timeoutMs);
  }
  // A slot counts as online once a status has given it a card type other than 0. On a time-out the
  // messenger's memo is added to the failure, since it tells how far the connection got.
  bool CardOnline() {
    bool ok = Ticks([this] { return slot->CardType != 0; });
    if (!ok)
      for (const auto& line : slot->Messenger()->MessageMemo) ADD_FAILURE() << line;
    return ok;
  }

  // The card must be declared before the server: members are built in this order, and the server
  // is built from the card. They are destroyed in the reverse order.
  TCardSim card;
  TCardSimServer server{card};
  tKCISlot* slot = nullptr;
};

}  // namespace

TEST_F(CardSlotTest, KeepAliveBringsTheCardStatus) {
  ASSERT_TRUE(CardOnline());
  EXPECT_EQ(slot->CardType, 20);
  EXPECT_EQ(slot->CardVersion, 160);
  EXPECT_EQ(slot->Temperature, 41);
  EXPECT_EQ(slot->FPGAVersion, "0102030405");
  EXPECT_EQ(slot->CardSampleRate, 48000u);
  EXPECT_TRUE(slot->ClearToSend);
  EXPECT_GE(card.CountReceived(KCIMsg::KCIStatus), 1u);
  // A new card is asked for its card status.
  EXPECT_TRUE(card.WaitFor([this] { return card.CountReceived(KCIMsg::CardStatus) >= 1; }, 2000));
  EXPECT_EQ(slot->Messenger()->Caption, "Ethernet KCI 1 communication");
  // Exactly one such line means that the connection was made once and not lost and renewed on the
  // way.
  EXPECT_EQ(std::count(slot->Messenger()->MessageMemo.begin(), slot->Messenger()->MessageMemo.end(),
                       "KCI 1 Connected to server"),
            1);
}

TEST_F(CardSlotTest, NetworkMessagesBothWays) {
  // The rack is entered before the card comes online, so that the slot finds it by its engine port
  // and reports it as nRack.
  RackTable[1].RackType = 25;
  RackTable[1].EnginePort = 32;
  ASSERT_TRUE(CardOnline());
  EXPECT_EQ(slot->nRack, 1);
  // An engine message for module 11 on port 32 goes to the card instead.
  tEngineHeader h;
  Engine_SetHeader(0x0B81, 32, 5, 0, h);
  Engine_SendIDValue(h, 0x00C80064u);
  ASSERT_TRUE(Ticks([this] { return !card.NetworkMessages().empty(); }));
  // After the network code come the number of data bytes, 4, and the value as two half words, low
  // half first: 0x00C80064 becomes 0x0064, 0x00C8.
  EXPECT_EQ(card.NetworkMessages().front(), (std::vector<uint16_t>{0x4206, 4, 0x0064, 0x00C8}));
  // The card's own network message comes back as the engine message.
  std::vector<std::string> got;
  slot->fOnMADIMessageReceived = [&got](int rack, int s, const std::string& m) {
    EXPECT_EQ(rack, 1);
    EXPECT_EQ(s, 0);
    got.push_back(m);
  };
  // The same code on the way back must give the same ID and channel. The half words are joined low
  // half first, so 0x1234, 0x0001 becomes 0x00011234.
  card.SendNetworkMessage(0x4206, {0x1234, 0x0001});
  ASSERT_TRUE(Ticks([&got] { return !got.empty(); }));
  tEngineMessage m;
  UnpackKCIEngineMessage(got.front(), m);
  EXPECT_EQ(m.ID(), 0x0B81);
  EXPECT_EQ(m.Channel(), 5);
  EXPECT_EQ(m.Words[3], 0x00011234u);
  // A rack's transfer check carries its checksum and file type in the
  // second data word; an odd half word at the end makes no data word.
  got.clear();
  // Five half words: 0x0342 and 0x0000 join to 0x342, 0xBEEF and 0x0001 to 0x0001BEEF, and 0x0777
  // has no partner. Words[3] is the first data word, so Words[5] stays 0.
  card.SendNetworkMessage(0x202A, {0x0342, 0x0000, 0xBEEF, 0x0001, 0x0777});
  ASSERT_TRUE(Ticks([&got] { return !got.empty(); }));
  UnpackKCIEngineMessage(got.front(), m);
  EXPECT_EQ(m.ID(), 0x0BCA);
  EXPECT_EQ(m.Words[3], 0x342u);
  EXPECT_EQ(m.Words[4], 0x0001BEEFu);
  EXPECT_EQ(m.Words[5], 0u);
  // Nothing for an ID without a network code, nor for too much data.
  size_t before = card.CountReceived(KCIMsg::KelvraControl);
  Engine_SetHeader(0x0B70, 32, 0, 0, h);
  Engine_SendIDValue(h, 1);
  // 61 words are 244 bytes, so the 242 bytes named in the call are really there; the message is
  // refused for its length alone.
  uint32_t data[61] = {};
  Engine_SetHeader(0x0B81, 32, 0, 0, h);
  SendEngineMessageToKCISlot(h, data, 242);
  // That nothing was sent cannot be waited for directly. Further status requests reaching the card
  // give a wrongly sent message time to arrive before the count is compared.
  ASSERT_TRUE(Ticks([this] { return card.CountReceived(KCIMsg::KCIStatus) >= 3; }));
  EXPECT_EQ(card.CountReceived(KCIMsg::KelvraControl), before);
}

TEST_F(CardSlotTest, RackVoltageReportIsShownAndStored) {
  // The "from KCI 1" and "to KCI 1" lines checked below are shown only with this logging switched
  // on.
  Logging.CardSlots = true;
  ASSERT_TRUE(CardOnline());
  // The rail is sent as one byte, so -15 is shown as 241 (256 - 15). The reading is in tenths of a
  // volt: 152 is stored as 15.2.
  card.SendRackVoltage(1, -15, 152);
  ASSERT_TRUE(Ticks([this] { return Shown("from KCI 1: Rack Voltage 0 1 241 152") == 1; }));
  EXPECT_FLOAT_EQ(RackVoltages.GetVoltage(5, 0, 1, -15), 15.2f);
  EXPECT_TRUE(slot->IODeviceDataChanged);
  EXPECT_GE(ShownStartingWith("  to KCI 1: KCI Status 0"), 1u);
}

TEST_F(CardSlotTest, MessageErrorFlushesTheCard) {
  ASSERT_TRUE(CardOnline());
  size_t before = card.RawBytesReceived();
  card.SendMessage({KCIMsg::MessageError, 0});
  // The flush is seen as at least 250 more raw bytes at the card. They are counted raw because
  // filler does not arrive as messages.
  ASSERT_TRUE(Ticks([this, before] { return card.RawBytesReceived() >= before + 250; }));
  const auto& memo = slot->Messenger()->MessageMemo;
  EXPECT_NE(std::find(memo.begin(), memo.end(), "KCI 1 reports message error"), memo.end());
}

TEST_F(CardSlotTest, SilentCardIsClearedEverySecondFromTheSixth) {
  Logging.CardSlots = true;
  ASSERT_TRUE(CardOnline());
  cardsim::TCardConfig silent;
  silent.AnswerStatus = false;
  card.SetConfig(silent);
  // Whatever the card said last is taken first.
  ASSERT_TRUE(Ticks([] { return false; }, 200) == false);
  // With both counters at 0 the silence starts at a known point, and the seconds below can be
  // counted exactly.
  slot->AYTQFCount = 0;
  slot->AYTFailCount = 0;
  // (The fresh slot's first second ended with one already.)
  const size_t before = ShownStartingWith("KCI 1 response timeout");
  // Counts only the time-outs since this point, without those from before the card was online.
  auto timeouts = [this, before] { return ShownStartingWith("KCI 1 response timeout") - before; };
  // The slots are called directly, without waiting, so a second here is kTicksPerSecond calls and
  // not clock time. Five such seconds pass without a time-out and the card type stays.
  for (int i = 0; i < 5 * tKCISlot::kTicksPerSecond; ++i) ServiceKCISlots();
  EXPECT_EQ(timeouts(), 0u);
  EXPECT_EQ(slot->CardType, 20);
  // The sixth second brings the first time-out, which clears the card type.
  for (int i = 0; i < tKCISlot::kTicksPerSecond; ++i) ServiceKCISlots();
  EXPECT_EQ(timeouts(), 1u);
  EXPECT_EQ(slot->CardType, 0);
  // From then on each further second adds one: two more seconds bring the total to three.
  for (int i = 0; i < 2 * tKCISlot::kTicksPerSecond; ++i) ServiceKCISlots();
  EXPECT_EQ(timeouts(), 3u);
  EXPECT_EQ(Shown("KCI 1 response timeout, cts 1, bl 0"), before + 3);
}

TEST_F(CardSlotTest, CodeUpdateOf64KiBThroughTheBootLoaderWithNaksAndATimeOut) {
  ASSERT_TRUE(CardOnline());
  std::vector<uint8_t> image = CodeImage(64 * 1024);
  WriteFile("KCI_MADI.bin", image);
  // The simulator refuses every 40th data packet and ignores the first auto-baud, so the update
  // must repeat both kinds of step to get through.
  cardsim::TCardFaults faults;
  faults.NakEveryDataPacket = 40;
  faults.IgnoreAutoBauds = 1;  // the loader misses the first auto-baud
  card.SetFaults(faults);
  bool finished = false;
  float finishProgress = -1;
  // Starts as an error, and finishProgress as -1, so that the good values checked below can only
  // have come from the finish callback.
  tTivaUpdateError result = tu_LengthError;
  float lastProgress = 0;
  ASSERT_TRUE(slot->UpdateCode(
      "KCI_MADI.bin",
      [&](float p, tTivaUpdateError e) {
        finished = true;
        finishProgress = p;
        result = e;
      },
      [&](float p, tTivaUpdateError) { lastProgress = p; }));
  // UpdateCode returns with the card already in its boot loader; the transfer itself happens in
  // the ticks that follow.
  EXPECT_TRUE(card.InBootLoader());
  EXPECT_TRUE(slot->CodeUpdateRunning());
  ASSERT_TRUE(Ticks([&finished] { return finished; }, 60000));
  EXPECT_EQ(result, tu_Ack);
  EXPECT_FLOAT_EQ(finishProgress, 1.0f);
  EXPECT_FLOAT_EQ(lastProgress, 1.0f);
  EXPECT_TRUE(card.ImageVerified());
  // Compares the flash with the image byte by byte, so a packet lost or written twice after a
  // refusal would show.
  EXPECT_EQ(card.Flash(), image);
  // One auto-baud that was ignored and one that was answered.
  EXPECT_EQ(card.AutoBaudCount(), 2);
  // Packets carry 240 bytes, so 65536 bytes need 274 of them, rounded up. One refusal in 40
  // packets makes 274 / 40 = 6, and each is expected to need a single retry.
  int expectedNaks = static_cast<int>((image.size() + 239) / 240) / 40;
  EXPECT_EQ(card.NaksSent(), expectedNaks);
  EXPECT_EQ(Shown("TivaUpdater.ReceiveNak 1 retries"), static_cast<size_t>(expectedNaks));
  EXPECT_FALSE(slot->CodeUpdateRunning());
  EXPECT_FALSE(slot->InBootLoader);
  // The card runs its new code and reports again.
  EXPECT_FALSE(card.InBootLoader());
  ASSERT_TRUE(CardOnline());
}

TEST_F(CardSlotTest, ImagesTheLoaderCannotTakeAreRefusedBeforeAnythingIsSent) {
  ASSERT_TRUE(CardOnline());
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    const char* reason;
  };
  // 4096 bytes of 0xFF look like erased flash and hold no usable vector table at the start, so the
  // size is acceptable but the content is not.
  std::vector<uint8_t> noVectors(4096, 0xFF);
  // One case for each reason. The last image is a single byte over 256 KiB: 262144 + 1 = 262145.
  const Case cases[] = {
      {"empty.bin", {}, "the image is empty"},
      {"data.bin", noVectors, "the image is not a code image"},
      {"huge.bin", CodeImage(256 * 1024 + 1), "the image of 262145 bytes is larger than the flash"},
  };
  for (const Case& c : cases) {
    WriteFile(c.name, c.image);
    // Starts as success, so the size error must have been delivered through the finish callback
    // although the update never began.
    tTivaUpdateError result = tu_Ack;
    EXPECT_FALSE(slot->UpdateCode(c.name, [&result](float, tTivaUpdateError e) { result = e; }, nullptr)) << c.name;
    EXPECT_EQ(result, tu_SizeError) << c.name;
    EXPECT_EQ(Shown(std::string("Cannot Update Code: ") + c.reason + " (" + dir.file(c.name) + ")"), 1u) << c.name;
  }
  // For a missing file the reason is checked by the line shown to the operator; no callbacks are
  // given here.
  EXPECT_FALSE(slot->UpdateCode("absent.bin", nullptr, nullptr));
  EXPECT_EQ(Shown("Cannot Update Code: file " + dir.file("absent.bin") + " not found"), 1u);
  EXPECT_FALSE(slot->CodeUpdateRunning());
  // More status requests must reach the card first. A boot loader command sent by mistake would
  // have had time to arrive by then.
  ASSERT_TRUE(Ticks([this] { return card.CountReceived(KCIMsg::KCIStatus) >= 3; }));
  EXPECT_EQ(card.CountReceived(KCIMsg::EnterBootLoader), 0u);
  EXPECT_FALSE(card.InBootLoader());
}

TEST_F(CardSlotTest, LoaderSilentAfterDataAbortsOnceAndTellsTheOperator) {
  ASSERT_TRUE(CardOnline());
  // 2400 bytes make ten packets of 240, so the loader falls silent after the third with most of
  // the image still to come.
  WriteFile("code.bin", CodeImage(2400));
  cardsim::TCardFaults faults;
  faults.SilentAfterDataPackets = 3;
  card.SetFaults(faults);
  // Calls are counted, not just noted, because the test is about the abort being reported once to
  // each callback.
  int finishes = 0, failedProgress = 0;
  tTivaUpdateError result = tu_Ack;
  ASSERT_TRUE(slot->UpdateCode(
      "code.bin",
      [&](float, tTivaUpdateError e) {
        ++finishes;
        result = e;
      },
      [&](float, tTivaUpdateError e) { failedProgress += e != tu_Ack; }));
  ASSERT_TRUE(Ticks([&finishes] { return finishes > 0; }, 10000));
  // The time-out reaches the callback as the number 190 (254 - 64), so the result is compared by
  // value.
  EXPECT_EQ(result, static_cast<tTivaUpdateError>(254 - 64));
  EXPECT_EQ(Shown("KCI 1 code update aborted: Timeout"), 1u);
  EXPECT_FALSE(slot->CodeUpdateRunning());
  // Further seconds bring no further abort.
  Ticks([] { return false; }, 1500);
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(failedProgress, 1);
  EXPECT_EQ(Shown("KCI 1 code update aborted: Timeout"), 1u);
}

TEST_F(CardSlotTest, CardFpgaImageGoesOverThroughTheSlot) {
  ASSERT_TRUE(CardOnline());
  std::vector<uint8_t> image(2000);
  // The values advance by 5 modulo 256 and repeat only after 256 bytes, so blocks that are swapped
  // or shifted by another distance do not match the image.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5 + 1);
  WriteFile("MADI_Card.bit", image);
  float finished = -1, progress = -1;
  tTivaUpdateError result = tu_LengthError;
  ASSERT_TRUE(slot->UpdateFPGA(
      "MADI_Card.bit",
      [&](float p, tTivaUpdateError e) {
        finished = p;
        result = e;
      },
      [&progress](float p, tTivaUpdateError) { progress = p; }));
  // finished starts at -1 and is written only by the finish callback, so any progress from 0 up
  // means that the update has ended, well or badly.
  ASSERT_TRUE(Ticks([&finished] { return finished >= 0; }, 10000));
  EXPECT_EQ(result, tu_Ack);
  EXPECT_FLOAT_EQ(progress, 1.0f);
  EXPECT_TRUE(card.FPGAVerified());
  EXPECT_EQ(card.FPGAImage(), image);
  // An empty image is refused before the card hears of it.
  size_t before = card.CountReceived(KCIMsg::UpdateFPGA);
  WriteFile("fpga.bit", {});
  EXPECT_FALSE(slot->UpdateFPGA("fpga.bit", nullptr, nullptr));
  EXPECT_EQ(Shown("Cannot Update FPGA: the image is empty (" + dir.file("fpga.bit") + ")"), 1u);
  EXPECT_EQ(card.CountReceived(KCIMsg::UpdateFPGA), before);
}

TEST_F(CardSlotTest, FillerBytesGarbageAndEmptyCardTypes) {
  Logging.CardSlots = true;
  ASSERT_TRUE(CardOnline());
  // A filler byte, then a whole message; then garbage before another.
  card.SendRaw({0x00, 0x03, KCIMsg::AVBSampleRate, 0x01, 0x55});
  // These two bytes belong to no message. The receiver has to get past them and still take the
  // message that follows whole.
  card.SendRaw({0x09, 0x07});
  card.SendMessage({KCIMsg::AVBNetworkMode, 3});
  // Bytes arrive in the order they were sent, so once the network mode is 3 the earlier sample
  // rate message has been dealt with too.
  ASSERT_TRUE(Ticks([this] { return slot->AVBNetworkMode == 3; }));
  EXPECT_EQ(slot->AVBSampleRate, avb_48);
  EXPECT_EQ(Shown("from KCI 1: AVB Sample Rate 1"), 1u);
  // Card type 28 counts as no card.
  cardsim::TCardConfig config;
  config.CardType = 28;
  card.SetConfig(config);
  ASSERT_TRUE(Ticks([this] { return slot->CardType == 0; }, 3000));
  // Only the card type is taken back to 0; the version last reported stays in the slot.
  EXPECT_EQ(slot->CardVersion, 160);
}

TEST_F(CardSlotTest, BootLoaderBytesPileUpOnlyToTheCap) {
  ASSERT_TRUE(CardOnline());
  // The card answers from its loader: nothing is parsed from then on.
  // (Well inside the six seconds after which a silent card is cleared.)
  std::vector<uint8_t> flood(tKCISlot::kReceiveBufferCap + 4000, 0x33);
  // This first byte tells the slot that the card is in its loader. The rest then piles up
  // unparsed, and there are 4000 bytes more than the buffer may hold.
  flood[0] = KCILink::InBootLoader;
  card.SendRaw(flood);
  // Bytes must have come in, the messenger's queue must be empty and the buffer must be full. Only
  // together do they show that the slot has met the cap and is not still filling up.
  ASSERT_TRUE(Ticks([this] { return slot->Messenger()->RXcount > 0 && slot->Messenger()->InQueue->Count() == 0 &&
                                    slot->ReceiveBuffer.size() >= tKCISlot::kReceiveBufferCap; },
                    20000));
  // Further ticks must neither let the buffer grow nor parse and remove what it holds.
  for (int i = 0; i < 20; ++i) ServiceKCISlots();
  EXPECT_TRUE(slot->InBootLoader);
  EXPECT_EQ(slot->ReceiveBuffer.size(), tKCISlot::kReceiveBufferCap);
  const auto& memo = slot->Messenger()->MessageMemo;
  // The drop is noted once in the memo, not for each piece that did not fit.
  EXPECT_EQ(std::count(memo.begin(), memo.end(), "** KCI 1 Rx buffer full, bytes dropped"), 1);
}

TEST_F(CardSlotTest, CardOnARackSetsTheRackFlagsAndTellsTheScreens) {
  RackTable[1].RackType = 25;
  RackTable[1].EnginePort = 32;
  RackTable[1].ChannelMode = 64;
  EngineSampleRates[32] = 48000.0f;
  // Collects the rack number from each call, so the list shows both how often the screens were
  // told and for which rack.
  std::vector<int> online;
  slot->fOnKCIcardOnLine = [&online](int rack) { online.push_back(rack); };
  ASSERT_TRUE(CardOnline());
  EXPECT_EQ(RackTable[1].Flags & (RackFlag::Present | RackFlag::Answers), RackFlag::Present | RackFlag::Answers);
  EXPECT_EQ(online, std::vector<int>{1});
  EXPECT_TRUE(slot->HoldsDeviceType(25));
  EXPECT_EQ(slot->GetIODeviceType(), 33);  // a MADI card without a connection report
  // The engine's MADI transmit mode for the slot becomes the card's settings.
  tEngineHeader h;
  Engine_SetHeader(engineid::MADITransmitMode, 32, 0, 0, h);
  Engine_SendIDValue(h, madi96kHispeed);
  // The second MADISMUX message is the last of the five settings, so once it is there the others
  // can be compared as well.
  ASSERT_TRUE(Ticks([this] { return card.CountReceived(KCIMsg::MADISMUX) == 2; }));
  // Other traffic, such as the status requests, is left out. The five payloads are then compared
  // in the order in which the card received them.
  std::vector<std::vector<uint8_t>> settings;
  for (const auto& m : card.Received())
    if (m.Code() == KCIMsg::MADIMode || m.Code() == KCIMsg::InputSRC || m.Code() == KCIMsg::MADISMUX)
      settings.push_back(m.Payload);
  EXPECT_EQ(settings, (std::vector<std::vector<uint8_t>>{
                          {35, 0, 0, 160}, {35, 1, 0, 160}, {45, 0, 1}, {55, 0, 0}, {55, 1, 0}}));
  // The sync source goes to the slot that is it, and away from the other.
  Engine_SetSyncSource(32);
  ASSERT_TRUE(Ticks([this] { return card.CountReceived(KCIMsg::SyncSource) == 1; }));
  EXPECT_TRUE(slot->SyncSourceActive);
  // The source is chosen by engine port. The second slot is not on port 32, so it must not be
  // marked.
  EXPECT_FALSE(KCISlots[1]->SyncSourceActive);
  // The card leaves: the rack no longer answers.
  cardsim::TCardConfig empty;
  empty.CardType = 0;
  card.SetConfig(empty);
  ASSERT_TRUE(Ticks([this] { return slot->CardType == 0; }, 3000));
  EXPECT_EQ(RackTable[1].Flags & RackFlag::Answers, 0);
  // The callback comes with the same rack again when the card leaves, so it reports a change and
  // not that a card is present.
  EXPECT_EQ(online, (std::vector<int>{1, 1}));
}

TEST_F(CardSlotTest, KlangAndDanteMessagesFromTheCard) {
  RackTable[2].RackType = 51;
  RackTable[2].EnginePort = 32;
  RackTable[2].ConnectState = RackConnect::FullControl;
  // The address the slot must hand to the card when asked; it is seen again as the bytes 10, 1, 2,
  // 3 in the reply.
  LocalIPAddress = "10.1.2.3";
  ASSERT_TRUE(CardOnline());
  // The card asks for the console's address and names itself.
  std::vector<int> klang;
  // Only the number of calls matters here: each of the three messages below must bring one.
  slot->fOnKlangMessageReceived = [&klang](int, int type, int) { klang.push_back(type); };
  card.SendMessage({KCIMsg::KlangIPAddress, 0, 0});
  card.SendMessage({KCIMsg::KlangDeviceName, 0, 'D', 'M', 'I'});
  card.SendMessage({KCIMsg::KlangExternalControlPort, 0, 7, 0x12, 0x34, 0x56, 0x78});
  ASSERT_TRUE(Ticks([&klang] { return klang.size() >= 3; }));
  ASSERT_NE(slot->KlangData, nullptr);
  EXPECT_EQ(slot->KlangData->DeviceName, "DMI");
  EXPECT_EQ(slot->KlangData->ExternalDeviceCode, 7);
  // The two ports come high byte first: 0x12, 0x34 is 0x1234. The gain in the Dante message below
  // is sent low byte first instead.
  EXPECT_EQ(slot->KlangData->ExternalControlPorts, (std::array<uint16_t, 2>{0x1234, 0x5678}));
  ASSERT_TRUE(Ticks([this] { return card.CountReceived(KCIMsg::KlangIPAddress) == 1; }));
  for (const auto& m : card.Received()) {
    if (m.Code() == KCIMsg::KlangIPAddress) {
      // The four address bytes follow the first four bytes of the payload, and the rest is filled
      // with zeros.
      EXPECT_EQ(m.Payload, (std::vector<uint8_t>{96, 0, 2, 0, 10, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
  }
  // A Dante socket report: gain +12 dB, phantom on, pad off, first message.
  std::vector<tNeridaSocketDataRec> sockets;
  // Both start as false, so the true values checked below must have come from the callback.
  bool first = false, full = false;
  slot->fOnKciNeridaSocketDataReceived = [&](int s, int socket, const tNeridaSocketDataRec& r, bool f, bool c) {
    EXPECT_EQ(s, 0);
    EXPECT_EQ(socket, 9);
    sockets.push_back(r);
    first = f;
    full = c;
  };
  // The gain is in steps of 1/256 dB around 32768, which stands for 0 dB. +12 dB is 32768 + 3072 =
  // 35840, or 0x8C00, sent as 0x00, 0x8C.
  const uint16_t gain = 32768 + 12 * 256;
  card.SendMessage({KCIMsg::DanteMessage, 0, 'D', 'N', 'T', 'E', 0, 8, 1, 0, 2, '!', 9, 0x80 | 47,
                    static_cast<uint8_t>(gain & 0xFF), static_cast<uint8_t>(gain >> 8), 2, 0});
  ASSERT_TRUE(Ticks([&sockets] { return !sockets.empty(); }));
  EXPECT_FLOAT_EQ(sockets[0].Gain, 12.0f);
  EXPECT_TRUE(sockets[0].Phantom);
  EXPECT_FALSE(sockets[0].Pad);
  EXPECT_EQ(sockets[0].SocketType, 51);
  EXPECT_TRUE(first);
  EXPECT_TRUE(full);
  // The console's mic settings for a socket go out the same way.
  slot->SetDanteIoGain(9, -6.5f);
  // The setters only change the stored socket data and mark it dirty; nothing goes to the card
  // until SendDanteMicPreMessage, which also clears the mark.
  slot->SetDanteIoPad(9, true);
  EXPECT_TRUE(slot->GetNeridaSocketData(9)->DataDirty);
  slot->SendDanteMicPreMessage(9);
  EXPECT_FALSE(slot->GetNeridaSocketData(9)->DataDirty);
  // Socket 64 is outside the range the slot keeps, and the answer is a null pointer, so callers
  // have to check before using it.
  EXPECT_EQ(slot->GetNeridaSocketData(64), nullptr);
  ASSERT_TRUE(Ticks([this] { return card.CountReceived(KCIMsg::DanteMessage) == 1; }));
  // -6.5 dB in steps of 1/256 dB: 6 * 256 + 128 = 1664 below 32768 gives 31104, or 0x7980, sent as
  // 0x80, 0x79.
  const uint16_t sent = 32768 - 6 * 256 - 128;
  for (const auto& m : card.Received()) {
    if (m.Code() == KCIMsg::DanteMessage) {
      EXPECT_EQ(m.Payload, (std::vector<uint8_t>{65, 0, 'D', 'N', 'T', 'E', 0, 8, 1, 2, 0x20, 9, 47,
                                                 static_cast<uint8_t>(sent & 0xFF), static_cast<uint8_t>(sent >> 8), 1,
                                                 0}));
    }
  }
  // This global was set by the test itself and is not among those that the TearDown of
  // CardSlotTest resets.
  LocalIPAddress.clear();
}
