// The IO device manager's devices for racks: the default sockets by device
// type, one device per port in a list, a rack's configured device and the
// on-line state it takes from a device heard on its port.
#include "links/io/IODeviceManager.h"

#include <gtest/gtest.h>

#include "core/model/IODevices.h"
#include "core/model/RackTable.h"

namespace {

class IODeviceManagerTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ClearRackTable();
    SessionIODevices.reset();
    DiscoveredIODevices.reset();
  }
  // A rack of the table set up for a device of the type on the port.
  static tRackRec& ConfigureRack(int rack, uint8_t type, uint8_t portType, uint8_t portNumber) {
    tRackRec& r = RackTable[rack];
    r.RackType = type;
    r.PortType = portType;
    r.PortNumber = portNumber;
    r.EnginePort = MakeEnginePortID(portType, portNumber);
    return r;
  }
  // A device of the type heard on the port: on line.
  static tIODevice* Hear(uint8_t type, uint8_t portType, uint8_t portNumber) {
    auto* heard = new tIODevice(type);
    heard->fData.PortType = portType;
    heard->fData.PortNumber = portNumber;
    heard->fOnLine = true;
    DiscoveredDeviceList().Add(heard);
    return heard;
  }
};

TEST_F(IODeviceManagerTest, ANewDeviceHasTheSocketsOfItsType) {
  struct Case {
    uint8_t Type, PortType;
    int Inputs, Outputs;
    uint8_t FirstIn, LastIn, FirstOut, LastOut;
  };
  const Case cases[] = {
      {1, PortType::MADI, 56, 56, 0, 0, 0, 0},
      {4, PortType::MADI, 48, 16, 22, 22, 1, 0},
      {7, PortType::MADI, 48, 32, 22, 22, 1, 0},
      {kVessikDevice, PortType::MADI, 56, 56, 0, 0, 0, 0},
      {kVessikDevice, PortType::OptocoreLoop1, 64, 64, 0, 0, 0, 0},
      {14, PortType::PlugInServer, 64, 64, 14, 14, 14, 14},
      {29, PortType::OptocoreLoop1, 0, 56, 0, 0, 26, 0},
      {30, PortType::MADI, 56, 56, 26, 26, 26, 26},
      {30, PortType::CardSlot, 56, 56, 0, 0, 0, 0},
      {33, PortType::MADI, 64, 64, 33, 33, 33, 33},
      {41, PortType::CardSlot, 16, 0, 21, 21, 0, 0},
      {46, PortType::CardSlot, 0, 16, 0, 0, 8, 8},
      {50, PortType::CardSlot, 8, 0, 22, 22, 0, 0},
      {kNeridaDevice, PortType::CardSlot, 64, 64, 51, 51, 51, 51},
      {79, PortType::CardSlot, 64, 64, 79, 79, 79, 79},
      {54, PortType::CardSlot, 0, 48, 0, 0, 54, 54},
      {9, PortType::MADI, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Type));
    tIODevice d(c.Type);
    d.fData.PortType = c.PortType;
    tIODeviceManager::SetDefaultSockets(d);
    ASSERT_EQ(d.InputCount(), c.Inputs);
    ASSERT_EQ(d.OutputCount(), c.Outputs);
    if (c.Inputs > 0) {
      EXPECT_EQ(d.GetInputSocketType(0), c.FirstIn);
      EXPECT_EQ(d.GetInputSocketType(c.Inputs - 1), c.LastIn);
    }
    if (c.Outputs > 0) {
      EXPECT_EQ(d.GetOutputSocketType(0), c.FirstOut);
      EXPECT_EQ(d.GetOutputSocketType(c.Outputs - 1), c.LastOut);
    }
  }
}

TEST_F(IODeviceManagerTest, ADeviceCreatedOnAPortTakesThePlaceOfTheOneThere) {
  tIODeviceList list;
  IODeviceManager.CreateDevice(list, 1, 2, PortType::MADI);
  tIODevice* second = IODeviceManager.CreateDevice(list, 33, 2, PortType::MADI);
  tIODevice* other = IODeviceManager.CreateDevice(list, 4, 3, PortType::MADI);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IODeviceOnPort(PortType::MADI, 2), second);
  EXPECT_EQ(second->InputCount(), 64);
  EXPECT_EQ(list.IODeviceOnPort(PortType::MADI, 3), other);
}

TEST_F(IODeviceManagerTest, ARacksDeviceGoesToTheSessionAndTakesTheOnLineStateOfItsPort) {
  tRackRec& r = ConfigureRack(6, kNeridaDevice, PortType::CardSlot, 1);
  r.Flags = 0;
  // The card has been heard on its port.
  tIODevice* heard = Hear(kNeridaDevice, PortType::CardSlot, 1);

  tIODevice* d = IODeviceManager.CreateDevice(6);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(SessionDeviceList().IODeviceOnPort(PortType::CardSlot, 1), d);
  EXPECT_EQ(d->fData.DeviceType, kNeridaDevice);
  EXPECT_EQ(d->InputCount(), 64);
  EXPECT_EQ(r.Flags & (RackFlag::Present | RackFlag::Answers), RackFlag::Present | RackFlag::Answers);

  // Off line, the rack no longer answers but stays present.
  heard->fOnLine = false;
  IODeviceManager.CheckRackOnline(PortType::CardSlot, 1);
  EXPECT_EQ(r.Flags & (RackFlag::Present | RackFlag::Answers), RackFlag::Present);

  // The local IO and racks beyond the table have no configured device.
  EXPECT_EQ(IODeviceManager.CreateDevice(0), nullptr);
  EXPECT_EQ(IODeviceManager.CreateDevice(kRackCount), nullptr);
  EXPECT_EQ(SessionDeviceList().Count(), 1);
}

TEST_F(IODeviceManagerTest, AVessikDeviceNamesItsRacksReportedType) {
  tRackRec& r = ConfigureRack(2, kVessikDevice, PortType::MADI, 4);
  tIODevice* heard = Hear(kVessikDevice, PortType::MADI, 4);
  IODeviceManager.CheckRackOnline(PortType::MADI, 4);
  EXPECT_EQ(r.DeviceData.RackType, 8);
  heard->fOnLine = false;
  IODeviceManager.CheckRackOnline(PortType::MADI, 4);
  EXPECT_EQ(r.DeviceData.RackType, 0);
}

}  // namespace
