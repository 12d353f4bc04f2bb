// The remote screen hub made by the console's own start-up, with remote
// screen clients over loopback: subscriptions and what they bring, values
// sent back and applied as surface changes, reassembly of what a client
// sends, the bulk queue, meter entries, and the bounds on a client.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/model/Channel.h"
#include "core/model/ControllerLibrary.h"
#include "core/modules/AudioModules.h"
#include "network/NetConsoleWorld.h"
#include "network/remotehub/RemoteGUIHub.h"
#include "support/SimulatedEngine.h"
#include "tools/sim/remotescreen/RemoteScreenClient.h"

namespace remotehub {

using remotesim::tHubMessage;
using remotesim::tRemoteScreenClient;

// These tests drive the hub from both ends: clients send raw frames over loopback while the test
// ticks the console, then look at the controls, at the hub's messengers and at what came back. A
// test calls StartWithHub first, since Client needs the hub's port and waits until the hub has
// counted the new connection. ValueControl picks a control to work on, and IdOf and SameIdentity
// translate between its ID and the five identity bytes on the wire. Settings, addresses and the
// hub itself are global, so TearDown puts back what SetUp changed.
class RemoteHubTest : public nettest::NetConsoleWorld {
protected:
  void SetUp() override {
    nettest::NetConsoleWorld::SetUp();
    InstallRemoteGUIHub();
    // Set before the console starts, because StartWithHub expects the hub at 2030 plus this
    // offset.
    setenv("TARSINE_NET_PORT_OFFSET", std::to_string(Net.Offset).c_str(), 1);
    LocalIPAddress = "127.0.0.1";
  }
  void TearDown() override {
    // The clients go first, while the hub they are connected to still exists. The base comes last
    // because the hub runs on its console.
    clients.clear();
    if (NetworkLayerHooks.StopRemoteHub) NetworkLayerHooks.StopRemoteHub();
    unsetenv("TARSINE_NET_PORT_OFFSET");
    LocalIPAddress.clear();
    nettest::NetConsoleWorld::TearDown();
  }
  // A windowed console whose start-up made the hub, as "EnableRemoteGUI" asks.
  void StartWithHub() {
    StartWindowed();
    // Both settings have to be in place before ContinueInitialisation, which is the step that
    // makes the hub.
    IniSettings.EnableRemoteGUI = true;
    IniSettings.Network = false;
    form->ContinueInitialisation();
    ASSERT_NE(RemoteGUIHub, nullptr);
    ASSERT_TRUE(RemoteGUIHub->Listening());
    ASSERT_EQ(RemoteGUIHub->Port(), 2030 + Net.Offset);
  }
  tRemoteScreenClient& Client() {
    clients.push_back(std::make_unique<tRemoteScreenClient>());
    EXPECT_TRUE(clients.back()->Connect(nettest::kConsoleAddress, RemoteGUIHub->Port()));
    // The hub must count exactly as many clients as this list holds. A test that closes a client
    // therefore has to clear the list before it calls this again, or the wait runs out.
    const size_t want = clients.size();
    EXPECT_TRUE(TickUntil([&] { return size_t(RemoteGUIHub->ClientCount()) == want; }));
    return *clients.back();
  }
  static void IdOf(const tControlID& id, uint8_t (&out)[5]) {
    // This is the byte order of an identity on the wire, and SameIdentity reads it back in the
    // same order.
    out[0] = id.Parameter;
    out[1] = id.Module;
    out[2] = id.Band;
    out[3] = id.Channel;
    out[4] = id.ChannelType;
  }
  static bool SameIdentity(const uint8_t* e, const tControlID& id) {
    return e[0] == id.Parameter && e[1] == id.Module && e[2] == id.Band && e[3] == id.Channel &&
           e[4] == id.ChannelType;
  }
  // A mirrored value control of an input channel, and its channel.
  static tController* ValueControl(tChannel** channel = nullptr) {
    tController* found = nullptr;
    // ForEachChannel is not stopped at the first hit, so both inner loops test found to keep later
    // channels from replacing it. With no match the result is null and channel is left as it was.
    TheConsole->ForEachChannel([&](tChannel* ch) {
      for (int32_t i = 0; !found && i < ch->Count(); ++i) {
        tModule* m = ch->Module(i);
        for (int32_t k = 0; m && !found && k < m->Count(); ++k) {
          tController* c = m->Controller(k);
          // The control has to be one that a client may change, or the tests that send values
          // would wait for nothing. Parameter 255 is left out because the hub's text messages
          // carry it.
          if (c && c->Lib && c->Lib->DataType == 0 && c->Lib->SnapshotType == 1 && IsMirroredController(c) &&
              c->ID.Parameter != 255 && c->SecurityCheck(0)) {
            found = c;
            if (channel) *channel = ch;
          }
        }
      }
    });
    return found;
  }
  static int ValueEntriesFor(const std::vector<tHubMessage>& got, const tControlID& id, float* value = nullptr) {
    int n = 0;
    // A bulk entry is 12 bytes: identity in 0 to 4, data type in 5, change flags in 6 and 7, value
    // from 8. Type 1 marks a float value. With several matches, value ends up with the last one.
    for (const auto& m : got)
      for (int k = 0; k < m.Entries(); ++k)
        if (SameIdentity(m.Entry(k), id) && m.Entry(k)[5] == 1) {
          ++n;
          if (value) std::memcpy(value, m.Entry(k) + 8, 4);
        }
    return n;
  }
  static int SinglesFor(const std::vector<tHubMessage>& got, const tControlID& id) {
    int n = 0;
    // Category 8 is a message for one control, with the identity in its own header, while category
    // 9 carries many entries.
    for (const auto& m : got)
      if (m.Category() == 8 && SameIdentity(m.Identity(), id)) ++n;
    return n;
  }
  bool MemoHas(const std::string& text) const {
    for (const auto& l : RemoteGUIHub->MessageMemo)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Held by pointer so that the references Client returns stay good when the list grows. They end
  // when the list is cleared.
  std::vector<std::unique_ptr<tRemoteScreenClient>> clients;
};

TEST_F(RemoteHubTest, AClientGetsNothingUntilItSubscribesYetItsValuesApply) {
  StartWithHub();
  tRemoteScreenClient& c = Client();
  tController* v = ValueControl();
  ASSERT_NE(v, nullptr);
  uint8_t id[5];
  IdOf(v->ID, id);
  // The value must differ from the present one, or the wait below would pass without the message:
  // a control at 0.25 is sent 0.5, any other 0.25.
  const float there = v->NextValue == 0.25f ? 0.5f : 0.25f;
  c.SendRaw(remotesim::ValueMessage(id, 0, there));
  ASSERT_TRUE(TickUntil([&] { return v->OutputValue == there; }));
  // A condition that stays false makes TickUntil run for its full time, which gives the hub the
  // chance to send something it should not.
  TickUntil([] { return false; }, 60);
  EXPECT_TRUE(c.Received().empty()) << "no subscription, no traffic";
}

TEST_F(RemoteHubTest, ASubscriptionBringsTheStateThenChangesOfThatChannelOrModuleOnly) {
  StartWithHub();
  tChannel* ch = nullptr;
  tController* v = ValueControl(&ch);
  ASSERT_NE(v, nullptr);
  for (const bool wholeChannel : {true, false}) {
    tRemoteScreenClient& c = Client();
    uint8_t id[5];
    IdOf(v->ID, id);
    // Zero in a field of the key means it is not narrowed by that field. Parameter and band are
    // zero in both rounds; the module is zero too when the whole channel is wanted.
    id[0] = 0;
    id[2] = 0;
    if (wholeChannel) id[1] = 0;
    c.SendRaw(remotesim::SubscribeMessage(id, true));
    // Exactly one entry is asked for, so a state that lists the control twice fails here.
    ASSERT_TRUE(TickUntil([&] { return ValueEntriesFor(c.Received(), v->ID) == 1; }));
    // Every entry is of the channel, and of the module for a module key.
    for (const auto& m : c.Received()) {
      // Texts (the channel's name) go on their own; everything else in bulk.
      if (m.Category() == 8) {
        EXPECT_EQ(m.Identity()[0], 255);
        EXPECT_EQ(m.Identity()[3], v->ID.Channel);
        continue;
      }
      ASSERT_EQ(m.Category(), 9);
      // 1362 is a full bulk message: an 18-byte header and 112 entries of 12 bytes, 18 + 1344.
      EXPECT_LE(m.Size(), 1362);
      for (int k = 0; k < m.Entries(); ++k) {
        EXPECT_EQ(m.Entry(k)[3], v->ID.Channel);
        EXPECT_EQ(m.Entry(k)[4], v->ID.ChannelType);
        if (!wholeChannel) {
          EXPECT_EQ(m.Entry(k)[1], v->ID.Module);
        }
      }
    }
    // A change goes as one 22-byte value; one of another channel does not.
    c.ClearReceived();
    const float there = v->NextValue == 0.25f ? 0.75f : 0.25f;
    // This sets the value as the console's own surface would, so the change starts on the console
    // and not at a client.
    v->SetFromSurface(false, there);
    ASSERT_TRUE(TickUntil([&] { return SinglesFor(c.Received(), v->ID) == 1; }));
    for (const auto& m : c.Received())
      if (m.Category() == 8 && SameIdentity(m.Identity(), v->ID)) {
        // The same 18-byte header followed by one 4-byte float.
        EXPECT_EQ(m.Size(), 22);
        EXPECT_EQ(m.FloatValue(), there);
      }
    // Unsubscribed: nothing more, though the subscription stays active.
    c.SendRaw(remotesim::SubscribeMessage(id, false));
    // The unsubscribe needs time to arrive, and what was already on its way has to be in before
    // the list is cleared.
    TickUntil([] { return false; }, 60);
    c.ClearReceived();
    // The control stands at 0.25 or 0.75 by now, so 0.125 is a real change that a live
    // subscription would report.
    v->SetFromSurface(false, 0.125f);
    TickUntil([] { return false; }, 80);
    EXPECT_EQ(SinglesFor(c.Received(), v->ID), 0);
    c.Close();
    ASSERT_TRUE(TickUntil([&] { return RemoteGUIHub->ClientCount() == 0; })) << "a disconnect frees its messenger";
    // The next round's Client expects a count of one, so both the hub and this list have to be
    // empty again.
    clients.clear();
  }
}

TEST_F(RemoteHubTest, TheBulkQueueGoesAtOneHundredAndTwelveOrOnTheNextTick) {
  StartWithHub();
  tRemoteScreenClient& c = Client();
  tController* v = ValueControl();
  ASSERT_NE(v, nullptr);
  tGUIMessenger& g = *RemoteGUIHub->Messengers[0];
  // The mask keeps the upper 16 bits of the subscription ID, the channel's part, and clears the
  // rest. Called directly on the messenger, this must leave the queue empty, or the count of 111
  // below would be off.
  g.SubscribeChannel(tGUIMessenger::SubscriptionID(v->ID) & 0xFFFF0000u);
  // The same control is queued over and over on purpose: repeats are not merged, so 111 calls make
  // 111 entries.
  for (int k = 0; k < 111; ++k) g.QueueController(v);
  EXPECT_EQ(g.BulkQueueIndex, 111);
  TickUntil([] { return false; }, 30);  // the next tick sends the 111
  ASSERT_TRUE(c.WaitFor([](const auto& got) { return !got.empty(); }, 3000));
  EXPECT_EQ(c.Received()[0].Entries(), 111);
  c.ClearReceived();
  // The 112th entry fills the message, and the index is back at 0 before any tick has run.
  for (int k = 0; k < 112; ++k) g.QueueController(v);
  EXPECT_EQ(g.BulkQueueIndex, 0) << "sent at once";
  ASSERT_TRUE(c.WaitFor([](const auto& got) { return !got.empty(); }, 3000));
  EXPECT_EQ(c.Received()[0].Size(), 1362);
  EXPECT_EQ(c.Received()[0].Entries(), 112);
}

TEST_F(RemoteHubTest, MeterEntriesFollowTheMeterKind) {
  StartWithHub();
  Client();
  tController* meter = nullptr;
  TheConsole->ForEachModule([&](tModule* m) {
    for (int32_t k = 0; !meter && k < m->Count(); ++k)
      if (tController* c = m->Controller(k); c && c->Lib && c->Lib->DataType == 3) meter = c;
  });
  ASSERT_NE(meter, nullptr);
  tGUIMessenger& g = *RemoteGUIHub->Messengers[0];
  g.SubscribeChannel(tGUIMessenger::SubscriptionID(meter->ID) & 0xFFFF0000u);
  // The loop writes other kinds into the library entry, so the real one is kept and put back at
  // the end.
  const float kind = meter->Lib->DefaultValue;
  struct Case {
    float kind, peak, level;
    uint16_t first, second;
  };
  // Kind 9 sends level then peak, 100 and 200; kind 4 sends peak then level, 200 and 100. Kind 11
  // sends 0 and then 255 or 0 by the level alone: level 7 gives 255, while level 0 gives 0 even
  // with a peak of 200.
  for (const Case& k : {Case{9, 200, 100, 100, 200}, Case{11, 200, 0, 0, 0}, Case{11, 0, 7, 0, 255},
                        Case{4, 200, 100, 200, 100}}) {
    meter->Lib->DefaultValue = k.kind;
    meter->RestoreValue = k.peak;
    meter->OutputValue = k.level;
    // With all flags set, the zero expected in bytes 6 and 7 shows that they were left out and not
    // merely clear.
    meter->Changes = 0xFFFF;
    g.QueueController(meter);
    // BulkQueueIndex is the next free entry, so the one just queued is 12 bytes before it. No tick
    // may come between, since a tick sends the queue.
    const uint8_t* e = g.BulkQueue + (g.BulkQueueIndex - 1) * 12;
    EXPECT_EQ(e[5], 3);
    EXPECT_EQ(e[6] | e[7] << 8, 0) << "a meter carries no change flags";
    EXPECT_EQ(uint16_t(e[8] | e[9] << 8), k.first) << k.kind;
    EXPECT_EQ(uint16_t(e[10] | e[11] << 8), k.second) << k.kind;
  }
  meter->Lib->DefaultValue = kind;
  meter->Changes = 0;
  // Drops the queued test entries so that they are not sent later.
  g.BulkQueueIndex = 0;
}

TEST_F(RemoteHubTest, WhatAClientSendsIsReassembledSkippingGarbageAndCuttingTheOverLong) {
  StartWithHub();
  tRemoteScreenClient& c = Client();
  tController* v = ValueControl();
  ASSERT_NE(v, nullptr);
  uint8_t id[5];
  IdOf(v->ID, id);
  // Three bytes of garbage before a value.
  std::vector<uint8_t> bytes = {0xEE, 0x01, 0x02};
  const auto value = remotesim::ValueMessage(id, 0, 0.375f);
  bytes.insert(bytes.end(), value.begin(), value.end());
  // Three bytes of garbage and a value of 22 make the 25 that the log line names.
  c.SendRaw(bytes);
  ASSERT_TRUE(TickUntil([&] { return v->OutputValue == 0.375f; }));
  EXPECT_TRUE(MemoHas("Rx data error: discarded first 3 bytes of 25"));
  // A message split in two arrives whole.
  const auto split = remotesim::ValueMessage(id, 0, 0.625f);
  // Nine bytes end inside the 18-byte header, so the hub cannot know the length yet and has to
  // hold on to them.
  c.SendRaw(std::vector<uint8_t>(split.begin(), split.begin() + 9));
  // Ticking between the two sends lets the hub read the first part by itself; otherwise both could
  // arrive together.
  TickUntil([] { return false; }, 40);
  EXPECT_EQ(v->OutputValue, 0.375f);
  c.SendRaw(std::vector<uint8_t>(split.begin() + 9, split.end()));
  ASSERT_TRUE(TickUntil([&] { return v->OutputValue == 0.625f; }));
  // A bulk message of 2000 bytes: the first 1408 are taken, all consumed.
  std::vector<uint8_t> payload(2000 - 18, 0);
  float f = 0.875f;
  // 1982 payload bytes hold 165 entries with 2 bytes over, and about 115 of them lie within the
  // 1408 bytes taken. All carry the same value, so it does not matter which entry the cut falls
  // in.
  for (size_t at = 0; at + 12 <= payload.size(); at += 12) {
    std::memcpy(&payload[at], id, 5);
    std::memcpy(&payload[at + 8], &f, 4);
  }
  const uint8_t none[5] = {0, 0, 0, 0, 0};
  c.SendRaw(remotesim::HubFrame(9, none, 0, payload));
  ASSERT_TRUE(TickUntil([&] { return v->OutputValue == 0.875f; }));
  EXPECT_TRUE(MemoHas("Rx data error: message length of 2000 exceeds maximum of 1408"));
  // The next message is read from a clean start.
  c.SendRaw(remotesim::ValueMessage(id, 0, 0.5f));
  ASSERT_TRUE(TickUntil([&] { return v->OutputValue == 0.5f; }));
  // An empty buffer shows that the 592 bytes past the cut were dropped and not kept as the start
  // of a next message.
  EXPECT_TRUE(RemoteGUIHub->Messengers[0]->ReceiveBuffer.empty());
}

TEST_F(RemoteHubTest, ChangesPassTheMirroringAndLockRulesAndFlagsAreMasked) {
  StartWithHub();
  tRemoteScreenClient& c = Client();
  tController* v = ValueControl();
  ASSERT_NE(v, nullptr);
  uint8_t id[5];
  IdOf(v->ID, id);
  // An equal value changes nothing; a new one adds only the client's bits.
  v->Changes = 0;
  c.SendRaw(remotesim::ValueMessage(id, 0xFFFF, v->NextValue));
  TickUntil([] { return false; }, 40);
  const float there = v->NextValue == 0.25f ? 0.5f : 0.25f;
  uint16_t seen = 0;
  c.SendRaw(remotesim::ValueMessage(id, 0xFFFF, there));
  ASSERT_TRUE(TickUntil([&] {
    // The flags are gathered on every poll, before the value is tested, so that the last poll
    // counts too and bits cleared in between are not lost.
    seen |= v->Changes;
    return v->OutputValue == there;
  }));
  EXPECT_EQ(seen & 0xE0C0, 0xE0C0);
  // A control the network does not mirror is refused, and logged once.
  tController* unmirrored = nullptr;
  TheConsole->ForEachModule([&](tModule* m) {
    for (int32_t k = 0; !unmirrored && k < m->Count(); ++k)
      if (tController* x = m->Controller(k); x && x->Lib && !IsMirroredController(x) && x->Lib->DataType == 0)
        unmirrored = x;
  });
  ASSERT_NE(unmirrored, nullptr);
  uint8_t uid[5];
  IdOf(unmirrored->ID, uid);
  const float kept = unmirrored->NextValue;
  // Three different values, each away from the present one, so none can be passed over as no
  // change. They still have to make a single line in the log.
  for (int k = 0; k < 3; ++k) c.SendRaw(remotesim::ValueMessage(uid, 0, kept + 1 + float(k)));
  TickUntil([] { return false; }, 60);
  EXPECT_EQ(unmirrored->NextValue, kept);
  int refusals = 0;
  for (const auto& l : RemoteGUIHub->MessageMemo) refusals += l.find("refused") != std::string::npos;
  EXPECT_EQ(refusals, 1);
}

TEST_F(RemoteHubTest, AClientPastItsBufferCapIsClosed) {
  StartWithHub();
  tRemoteScreenClient& c = Client();
  // Bytes that never make a message, more than the hub holds for a client.
  const std::vector<uint8_t> zeros(256 * 1024, 0);
  // Four sends make exactly 1 MiB and the fifth goes past it. The loop ends early if the hub has
  // closed the connection by then.
  for (int k = 0; k < 5 && !c.ClosedByHub(); ++k) {
    c.SendRaw(zeros);
    TickUntil([] { return false; }, 20);
  }
  ASSERT_TRUE(TickUntil([&] { return RemoteGUIHub->ClientCount() == 0; }));
  EXPECT_TRUE(MemoHas("more than 1 MiB held"));
  // The hub's count drops before the client has noticed, so the close is waited for on the
  // client's side as well.
  EXPECT_TRUE(c.WaitFor([&](const auto&) { return c.ClosedByHub(); }, 5000));
}

TEST_F(RemoteHubTest, OnlyClientsTheNetworkAllowsAreTaken) {
  StartWithHub();
  NetworkAllow = {nettest::kThirdAddress};
  tRemoteScreenClient refused;
  // Connecting works even from an address that is not allowed; the hub turns the client away by
  // closing the connection afterwards, which is what the next line waits for.
  ASSERT_TRUE(refused.Connect(nettest::kConsoleAddress, RemoteGUIHub->Port(), nettest::kPeerAddress));
  ASSERT_TRUE(refused.WaitFor([&](const auto&) { return refused.ClosedByHub(); }, 5000));
  TickUntil([] { return false; }, 30);
  EXPECT_EQ(RemoteGUIHub->ClientCount(), 0);
  tRemoteScreenClient allowed;
  ASSERT_TRUE(allowed.Connect(nettest::kConsoleAddress, RemoteGUIHub->Port(), nettest::kThirdAddress));
  EXPECT_TRUE(TickUntil([&] { return RemoteGUIHub->ClientCount() == 1; }));
  // The list is global and would shut out clients of later tests.
  NetworkAllow.clear();
}

TEST_F(RemoteHubTest, AValueFromAClientReachesTheEngine) {
  StartWithHub();
  enginetest::tSimulatedEngine engine;
  ASSERT_TRUE(engine.Start());
  tRemoteScreenClient& c = Client();
  tController* fader = nullptr;
  TheConsole->ForEachChannel([&](tChannel* ch) {
    // The cast gives null for a channel whose fader module is missing or of another type. A
    // channel with a negative nAudioChannel is passed over.
    if (auto* f = dynamic_cast<tFaderModule*>(ch->FaderModule); f && f->FaderControl && ch->nAudioChannel >= 0 && !fader)
      fader = f->FaderControl;
  });
  ASSERT_NE(fader, nullptr);
  TickUntil([] { return false; }, 50);
  ASSERT_TRUE(engine.Settle());
  uint8_t id[5];
  IdOf(fader->ID, id);
  const float there = fader->OutputValue == -6.0f ? -12.0f : -6.0f;
  c.SendRaw(remotesim::ValueMessage(id, 0, there));
  ASSERT_TRUE(TickUntil([&] { return fader->OutputValue == there; }));
  // The control has its new value already; these ticks give the console time to pass it on to the
  // engine.
  TickUntil([] { return false; }, 60);
  ASSERT_TRUE(engine.Settle());
  EXPECT_FALSE(engine.arrived.empty());
  engine.Stop();
}

}  // namespace remotehub
