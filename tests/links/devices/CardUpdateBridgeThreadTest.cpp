// A card update end to end, as on the console: the card slot connects to
// the engine host program's card-slot bridge (TCP 52001), which passes the
// bytes to its UART, where the card simulator plays the card on a
// pseudo-terminal.
#include "DeviceFixture.h"

#include "../../host/Tr7EHA/HostProcess.h"
#include "links/devices/DeviceIDs.h"
#include "links/devices/KCICore.h"
#include "links/devices/KCIMessenger.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/model/RackTable.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/card/CardSimTransport.h"

TEST_F(DeviceFixture, CardCodeUpdateThroughTheEngineHostBridge) {
  tr7test::HostProcess host({.uart0 = false});
  cardsim::TCardSim card;
  cardsim::TCardSimPty uart(card);
  ASSERT_TRUE(uart.Start(host.path("/dev/ttymxc0")));
  ASSERT_TRUE(host.start());
  KCIBasePort = static_cast<uint16_t>(host.port(52001));
  EngineIPAddress = "127.0.0.1";
  NoEngine = false;
  Engine_InitialiseState();
  ClearRackTable();
  CreateKCISlots();
  tKCISlot* slot = KCISlots[0];
  auto tick = [] { ServiceKCISlots(); };
  ASSERT_TRUE(Pump(tick, [slot] { return slot->CardType != 0; }, 10000));
  EXPECT_EQ(slot->CardType, 20);

  std::vector<uint8_t> image = CodeImage(64 * 1024);
  WriteFile("KCI_MADI.bin", image);
  cardsim::TCardFaults faults;
  faults.NakEveryDataPacket = 50;
  faults.IgnoreAutoBauds = 1;
  card.SetFaults(faults);
  bool finished = false;
  tTivaUpdateError result = tu_LengthError;
  ASSERT_TRUE(slot->UpdateCode("KCI_MADI.bin",
                               [&](float, tTivaUpdateError e) {
                                 finished = true;
                                 result = e;
                               },
                               nullptr));
  ASSERT_TRUE(Pump(tick, [&finished] { return finished; }, 90000));
  EXPECT_EQ(result, tu_Ack);
  EXPECT_TRUE(card.ImageVerified());
  EXPECT_EQ(card.Flash(), image);
  EXPECT_EQ(card.AutoBaudCount(), 2);
  EXPECT_GE(card.NaksSent(), 5);
  // The card is back in its application and reports through the bridge.
  ASSERT_TRUE(Pump(tick, [slot] { return slot->CardType == 20; }, 10000));

  FreeKCISlots();
  uart.Stop();
  host.stop();
  KCIBasePort = 52001;
  EngineIPAddress.clear();
}
