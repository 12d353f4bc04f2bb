/*
 * Checks the IO device model from the port IDs up. An engine port ID splits into a port type and
 * number, devices carry those with their typed sockets, and a device list keeps its devices in
 * port order and goes to and from a stream. The control queue is driven by hand: values are merged
 * per socket and parameter, then fetched one by one. Some tests change state shared by the whole
 * program (the session's list, the interface switch, the queue's allocator) and must put it back
 * for those that follow.
 */
#include "core/model/IODevices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/engine/EngineHooks.h"
#include "support/OverloadWindow.h"
#include "support/TempDir.h"

namespace {

tIODeviceControlRec Control(uint16_t Socket, uint8_t Parameter, int32_t Value) {
  tIODeviceControlRec r;
  r.SocketNumber = Socket;
  r.ParameterID = Parameter;
  r.IntValue = Value;
  return r;
}

TEST(EnginePortTest, IDsSplitAndJoinAsTheTableGives) {
  struct Case {
    int ID, Type, Number;
  };
  // Where a type has several ports the number counts from the first ID of its range: 151 is 128 +
  // 23, so type 6, number 23, and 8 is 1 + 7, so type 2, number 7.
  const Case cases[] = {{11, 1, 0}, {1, 2, 0}, {8, 2, 7}, {15, 3, 0}, {20, 4, 0}, {32, 5, 0}, {33, 5, 1},
                        {128, 6, 0}, {151, 6, 23}, {192, 7, 0}, {215, 7, 23}};
  for (const Case& c : cases) {
    EXPECT_EQ(EnginePortType(c.ID), c.Type) << c.ID;
    EXPECT_EQ(EnginePortNumber(c.ID), c.Number) << c.ID;
    EXPECT_EQ(MakeEnginePortID(c.Type, c.Number), c.ID) << c.ID;
  }
  // Apart from 0 and 16 these lie just outside a range: 9 follows 8, 34 follows 33, 152 follows
  // 151, and 191 and 216 enclose 192 to 215. Type 0 means no port.
  for (int id : {0, 9, 16, 34, 152, 191, 216}) EXPECT_EQ(EnginePortType(id), 0) << id;
  // The way back has the same limits: a number one past the last of its type gives ID 0, not the
  // first ID of the next range.
  EXPECT_EQ(MakeEnginePortID(2, 8), 0);
  EXPECT_EQ(MakeEnginePortID(5, 2), 0);
  EXPECT_EQ(MakeEnginePortID(6, 24), 0);
  EXPECT_EQ(MakeEnginePortID(0, 0), 0);
  // With the switch at 1, ID 15 belongs to type 8 instead of type 3. The switch is global, so it
  // goes back to 0 before the test ends.
  FourierInterface = 1;
  EXPECT_EQ(EnginePortType(15), 8);
  EXPECT_EQ(MakeEnginePortID(8, 0), 15);
  FourierInterface = 0;
}

TEST(IODeviceTest, MicOrLineKeepsLineInAndRunsStopAtTheCount) {
  tIODevice d(10);
  d.SetInputCount(8);
  d.SetInputSocketType(0, 21);
  // Type 2 asks for mic or line and is not stored as such: socket 0 keeps its 21, while the
  // untyped socket 1 and the mic socket 2 read 22.
  d.SetInputSocketType(0, 2);
  d.SetInputSocketType(1, 2);
  d.SetInputSocketType(2, 22);
  d.SetInputSocketType(2, 2);
  EXPECT_EQ(d.GetInputSocketType(0), 21);
  EXPECT_EQ(d.GetInputSocketType(1), 22);
  EXPECT_EQ(d.GetInputSocketType(2), 22);
  d.SetInputSocketType(8, 4);  // beyond the array: nothing
  EXPECT_EQ(d.GetInputSocketType(8), 0);

  tIODevice e(10);
  e.SetInputCount(8);
  // A run of four from socket 6 would reach socket 9; only 6 and 7 exist and are typed.
  e.SetInputSocketTypes(6, 4, 4);
  EXPECT_EQ(e.MaxInputSocketUsed(), 7);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(e.GetInputSocketType(n), n >= 6 ? 4 : 0) << n;
  EXPECT_TRUE(e.InputsEmpty(0, 5));
  EXPECT_FALSE(e.InputsEmpty(5, 6));
  EXPECT_TRUE(e.InputsEmpty(3, 2));
  // Without outputs the answer is -1. Four outputs, all still untyped, give 0, so 0 does not prove
  // that socket 0 has a type.
  EXPECT_EQ(e.MaxOutputSocketUsed(), -1);
  e.SetOutputCount(4);
  EXPECT_EQ(e.MaxOutputSocketUsed(), 0);
}

// The queue pointer is null for types 79 and 1, so code that queues values must test it first.
TEST(IODeviceTest, OnlyTheQueuedDeviceTypesHaveAQueue) {
  EXPECT_NE(tIODevice(10).OutputQueue, nullptr);
  EXPECT_NE(tIODevice(51).OutputQueue, nullptr);
  EXPECT_EQ(tIODevice(79).OutputQueue, nullptr);
  EXPECT_EQ(tIODevice(1).OutputQueue, nullptr);
}

TEST(IODeviceTest, GoesOffLineAfterTheMissedPollsItIsAllowed) {
  tIODevice fresh(10);
  fresh.fOnLine = true;
  int polls = 0;
  // The limit of 50 ends the loop should the device never go off line.
  while (fresh.fOnLine && polls < 50) {
    fresh.ServiceAYT(false);
    ++polls;
  }
  // A device that has never answered is given longer: the eleventh miss takes it off line, against
  // the sixth once it has answered.
  EXPECT_EQ(polls, 11);

  tIODevice answered(10);
  answered.fOnLine = true;
  answered.ServiceAYT(true);
  polls = 0;
  while (answered.fOnLine && polls < 50) {
    answered.ServiceAYT(false);
    ++polls;
  }
  EXPECT_EQ(polls, 6);
}

TEST(ControlQueueTest, OnlyTheLatestValueOfAPairIsSentOnce) {
  tIODeviceControlQueue q;
  // Three values for socket 4, parameter 134 share one entry, which ends up holding 3; parameter
  // 131 adds the second entry.
  for (int v : {1, 2, 3}) q.QueueControlMessage(Control(4, 134, v));
  q.QueueControlMessage(Control(4, 131, 1));
  ASSERT_EQ(q.Count(), 2);
  std::vector<std::pair<int, int>> sent;
  while (tIODeviceControlRec* r = q.GetNextQueuedMessage()) {
    EXPECT_EQ(r->MessageType, 0);
    sent.emplace_back(r->ParameterID, r->IntValue);
  }
  EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{131, 1}, {134, 3}}));
  EXPECT_EQ(q.GetNextQueuedMessage(), nullptr);
  EXPECT_EQ(q.Count(), 2);  // entries stay, their marks cleared
  uint8_t bytes[8];
  // Entry 1 is parameter 134, as 131 sorts before it. Its bytes start with message type, parameter
  // and the socket's low byte; the value begins at byte 4.
  q.Item(1)->Bytes(bytes);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 134);
  EXPECT_EQ(bytes[2], 4);
  EXPECT_EQ(bytes[4], 3);
}

TEST(ControlQueueTest, EntriesAreOrderedBySocketThenParameter) {
  tIODeviceControlQueue q;
  q.QueueControlMessage(Control(2, 131, 0));
  q.QueueControlMessage(Control(1, 134, 0));
  q.QueueControlMessage(Control(2, 129, 0));
  // Socket 0x100 has a low byte of 0, so it would come first if only that byte were compared.
  q.QueueControlMessage(Control(0x100, 128, 0));
  std::vector<std::pair<int, int>> order;
  for (int i = 0; i < q.Count(); ++i) order.emplace_back(q.Item(i)->SocketNumber, q.Item(i)->ParameterID);
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 134}, {2, 129}, {2, 131}, {0x100, 128}}));
}

// The index of the entry served, -1 for none.
int Served(tIODeviceControlQueue& q, tIODeviceControlRec* r) {
  if (!r) return -1;
  return q.IndexOf(r);
}

// A queue of Entries sockets, each served once; then entries 0 and 2
// pending again, the service index at 1.
void PendFirstAndThird(tIODeviceControlQueue& q, uint16_t Entries) {
  for (uint16_t s = 0; s < Entries; ++s) q.QueueControlMessage(Control(s, 128, 1));
  // Serving clears the marks but keeps the entries, so the two values queued next update entries 0
  // and 2 and add none.
  while (q.GetNextQueuedMessage()) {
  }
  q.QueueControlMessage(Control(0, 128, 2));
  q.QueueControlMessage(Control(2, 128, 2));
  q.ServiceIndex = 1;
}

TEST(ControlQueueTest, RoundRobinEndsTheSweepWithNoneWhenEntriesFollow) {
  tIODeviceControlQueue q;
  PendFirstAndThird(q, 4);
  EXPECT_EQ(Served(q, q.GetNextQueuedMessage()), 2);
  // None here does not mean an empty queue: entry 3 lay ahead, so this call ran to the end without
  // wrapping, and entry 0 has to wait for the next one.
  EXPECT_EQ(Served(q, q.GetNextQueuedMessage()), -1);
  EXPECT_EQ(Served(q, q.GetNextQueuedMessage()), 0);
  EXPECT_EQ(Served(q, q.GetNextQueuedMessage()), -1);
}

TEST(ControlQueueTest, WithThreeEntriesTheWrapServesTheFirstAtOnce) {
  tIODeviceControlQueue q;
  PendFirstAndThird(q, 3);
  EXPECT_EQ(Served(q, q.GetNextQueuedMessage()), 2);
  // The index is at the end: the next call wraps and finds entry 0.
  EXPECT_EQ(Served(q, q.GetNextQueuedMessage()), 0);
  EXPECT_EQ(Served(q, q.GetNextQueuedMessage()), -1);
}

TEST(ControlQueueTest, AValueThatCannotBeQueuedRaisesTheOverloadNotice) {
  testsupport::tOverloadWindow window;
  const auto& notices = window.Notices;
  auto allocate = tIODeviceControlQueue::Allocate;
  // The allocator is shared by all queues, so the real one is saved above and restored before
  // anything is checked.
  tIODeviceControlQueue::Allocate = []() -> tIODeviceControlRec* { return nullptr; };
  tIODeviceControlQueue q;
  q.QueueControlMessage(Control(3, 134, 7));
  tIODeviceControlQueue::Allocate = allocate;
  sys::ProcessMessages();
  EXPECT_EQ(q.Count(), 0);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].first, kOverloadIODeviceQueue);
  // The notice carries the socket above the parameter: 3 × 256 + 134 = 902.
  EXPECT_EQ(notices[0].second, 3 << 8 | 134);
}

class DeviceListTest : public ::testing::Test {
protected:
  void TearDown() override { SessionIODevices.reset(); }
  std::string Path() const { return dir.file("devices.kx"); }
  static tIODevice* Device(uint8_t Type, int Port, int Inputs, int Outputs) {
    auto* d = new tIODevice(Type);
    d->fData.PortType = EnginePortType(Port);
    d->fData.PortNumber = EnginePortNumber(Port);
    // The counts come before the types, since a type set beyond the count is ignored.
    d->SetInputCount(Inputs);
    d->SetOutputCount(Outputs);
    // Inputs 0, 3, 6 and so on are 22 and the others 21; mixed types let a shifted or lost socket
    // show up in a comparison.
    for (int n = 0; n < Inputs; ++n) d->SetInputSocketType(n, uint8_t(n % 3 ? 21 : 22));
    for (int n = 0; n < Outputs; ++n) d->SetOutputSocketType(n, uint8_t(n % 2 ? 1 : 3));
    return d;
  }
  testsupport::TempDir dir;
};

TEST_F(DeviceListTest, KeptInPortOrderAndFoundByPort) {
  tIODeviceList& list = SessionDeviceList();
  list.Add(Device(10, 130, 8, 8));
  list.Add(Device(1, 3, 16, 0));
  list.Add(Device(51, 32, 64, 64));
  EXPECT_EQ(list.IODevice(0)->EnginePortID(), 3);
  EXPECT_EQ(list.IODevice(1)->EnginePortID(), 32);
  EXPECT_EQ(list.IODevice(2)->EnginePortID(), 130);
  EXPECT_EQ(list.IODevice(3), nullptr);
  EXPECT_EQ(list.IODeviceOnPort(32)->fData.DeviceType, 51);
  EXPECT_EQ(list.IODeviceOnPort(6, 2)->fData.DeviceType, 10);
  EXPECT_EQ(list.IODeviceOnPort(4), nullptr);

  list.ChangeEnginePort(5, 1);  // nothing on port 5
  EXPECT_EQ(list.IODevice(0)->EnginePortID(), 3);
  // Moving the device from port 130 to 2 also re-sorts the list, so indexes held from before no
  // longer fit.
  list.ChangeEnginePort(130, 2);
  EXPECT_EQ(list.IODevice(0)->EnginePortID(), 2);
  EXPECT_EQ(list.IODevice(1)->EnginePortID(), 3);
  EXPECT_EQ(list.IODeviceOnPort(2)->fData.DeviceType, 10);
  EXPECT_EQ(list.IODeviceOnPort(130), nullptr);
}

TEST_F(DeviceListTest, StoredAndLoadedEqual) {
  tIODeviceList& list = SessionDeviceList();
  list.Add(Device(10, 130, 8, 6));
  list.Add(Device(1, 3, 16, 0));
  list.Add(Device(79, 33, 0, 0));
  {
    tKXStream w(Path(), kxCreate);
    StoreIODeviceList(w);
    w.Close();
  }
  std::vector<tIODevice*> before;
  for (int i = 0; i < 3; ++i) before.push_back(list.IODevice(i));
  // The old list is moved aside, not freed, because the pointers in before still refer to its
  // devices when the loaded ones are compared.
  auto stored = std::move(SessionIODevices);
  SessionDeviceList();
  tKXStream r(Path(), kxRead);
  LoadIODeviceList(r);
  EXPECT_TRUE(r.Finished());
  ASSERT_EQ(SessionIODevices->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SessionIODevices->IODevice(i)->SameAs(*before[size_t(i)])) << i;
  // The stream holds no queue, so loading has to give a device of type 10 a new one.
  EXPECT_NE(SessionIODevices->IODeviceOnPort(130)->OutputQueue, nullptr);
  stored.reset();
}

TEST_F(DeviceListTest, TheStoredDeviceHasTheGivenSize) {
  SessionDeviceList().Add(Device(10, 130, 8, 6));
  {
    tKXStream w(Path(), kxCreate);
    StoreIODeviceList(w);
    w.Close();
  }
  std::ifstream f(Path(), std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
  // ID 252, count, ID 251, block of 12, 8 + 6 socket types.
  ASSERT_EQ(b.size(), 2u + 4u + 2u + 2u + 12u + 14u);
  EXPECT_EQ(b[0] | b[1] << 8, 252);
  EXPECT_EQ(b[6] | b[7] << 8, 251);
  EXPECT_EQ(b[8] | b[9] << 8, 12);
  // The block of 12 starts at byte 10 with two four-byte counts, low byte first. Port 130 is
  // stored split, as number 2 and type 6.
  EXPECT_EQ(b[10], 8);       // InputCount
  EXPECT_EQ(b[14], 6);       // OutputCount
  EXPECT_EQ(b[18], 10);      // DeviceType
  EXPECT_EQ(b[20], 2);       // PortNumber
  EXPECT_EQ(b[21], 6);       // PortType
  EXPECT_EQ(b[22], 22);      // first input socket type
}

TEST_F(DeviceListTest, ADamagedListRaisesAndLeavesTheSessionsListAlone) {
  SessionDeviceList().Add(Device(10, 130, 8, 6));
  SessionDeviceList().Add(Device(1, 3, 16, 0));
  {
    tKXStream w(Path(), kxCreate);
    StoreIODeviceList(w);
    w.Close();
  }
  std::ifstream f(Path(), std::ios::binary);
  std::vector<char> whole((std::istreambuf_iterator<char>(f)), {});
  f.close();
  struct Damage {
    const char* What;
    std::vector<char> Bytes;
  };
  std::vector<Damage> damages;
  // The last 14 bytes are the socket types of the device on port 130, so the cut is met only after
  // the first device has been read whole. That one must not reach the session's list either.
  damages.push_back({"cut short", std::vector<char>(whole.begin(), whole.end() - 5)});
  auto wrongID = whole;
  wrongID[6] = 9;
  damages.push_back({"wrong device ID", wrongID});
  auto hugeCount = whole;
  // Byte 13 is the top byte of the first device's count: its 16 inputs become 0x40000010.
  hugeCount[13] = 0x40;  // InputCount of 1 GiB
  damages.push_back({"socket count beyond the stream", hugeCount});

  SessionIODevices.reset();
  tIODeviceList& kept = SessionDeviceList();
  kept.Add(Device(10, 200, 4, 4));
  // Comparing the pointer, not the contents, shows that the list was left untouched and not
  // rebuilt with an equal device.
  const tIODevice* only = kept.IODevice(0);
  for (const Damage& d : damages) {
    {
      std::ofstream o(Path(), std::ios::binary | std::ios::trunc);
      o.write(d.Bytes.data(), std::streamsize(d.Bytes.size()));
    }
    tKXStream r(Path(), kxRead);
    EXPECT_THROW(LoadIODeviceList(r), EInOutError) << d.What;
    ASSERT_EQ(SessionIODevices->Count(), 1) << d.What;
    EXPECT_EQ(SessionIODevices->IODevice(0), only) << d.What;
  }
}

TEST(SocketTypeNamesTest, NamesFollowTheTables) {
  EXPECT_EQ(SocketTypeName(0), "Misc");
  EXPECT_EQ(SocketTypeShortName(0), "");
  EXPECT_EQ(SocketTypeName(22), "Mic");
  EXPECT_EQ(SocketTypeShortName(41), "adc");
  EXPECT_EQ(SocketTypeName(57), "AVB");
  EXPECT_EQ(SocketTypeShortName(33), "madi64");
  EXPECT_EQ(SocketTypeName(86), "");
  // Code 85 is the last with a name. The limit of 8 for short names matters to the socket listing,
  // whose columns are eight characters wide.
  for (int c = 0; c <= 85; ++c) {
    EXPECT_LE(SocketTypeName(c).size(), 9u) << c;
    EXPECT_LE(SocketTypeShortName(c).size(), 8u) << c;
  }
}

}  // namespace

namespace {

TEST(IODeviceTextTest, ADeviceDescribesItselfOnOneLine) {
  tIODevice d(10);
  d.fData.PortType = PortType::MADI;
  d.fData.PortNumber = 2;
  d.SetInputCount(16);
  d.SetOutputCount(8);
  const std::string plain = d.AsString();
  // Port numbers count from 0 but are shown from 1, so number 2 reads MADI 3, padded to 13
  // characters.
  EXPECT_EQ(plain.substr(0, 13), "MADI 3       ");
  EXPECT_NE(plain.find(" 16 inputs,   8 outputs"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("version"), std::string::npos);
  d.fDeviceVersion = 312;
  EXPECT_EQ(d.DeviceVersionString(), "312");
  EXPECT_NE(d.AsString().find(". version 312"), std::string::npos);
  // Other devices report their build date in BCD.
  tIODevice rack(1);
  // The hex digits are the date itself, 2019 04 03, printed in reverse order. A number that is no
  // such date, like 77, is printed as plain decimal.
  rack.fDeviceVersion = int32_t(0x20190403);
  EXPECT_EQ(rack.DeviceVersionString(), "03/04/2019");
  rack.fDeviceVersion = 77;
  EXPECT_EQ(rack.DeviceVersionString(), "77");
}

TEST(IODeviceTextTest, SocketTypesAreListedEightToALine) {
  tIODevice d(10);
  d.CreateAllSockets(10, SocketTypeCode::Mic);
  d.SetOutputSocketType(9, SocketTypeCode::LineOut);
  std::vector<std::string> in, out;
  d.GetInputTypesAsStrings(in);
  d.GetOutputTypesAsStrings(out);
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0], std::string("mic     ") + "mic     mic     mic     mic     mic     mic     mic     ");
  EXPECT_EQ(in[1], "mic     mic     ");
  EXPECT_EQ(out[1], "mic     dac     ");
  // A whole number of lines leaves no short line.
  tIODevice eight(10);
  // Type 0 has an empty short name, so each socket is eight blanks and the one line is 64 spaces.
  eight.CreateAllSockets(8, 0);
  std::vector<std::string> lines;
  eight.GetInputTypesAsStrings(lines);
  EXPECT_EQ(lines, std::vector<std::string>{std::string(64, ' ')});
}

}  // namespace
