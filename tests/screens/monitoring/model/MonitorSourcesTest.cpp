// The monitoring sources and speaker sets as the session keeps them, byte
// for byte (names and set heads padded with zeros past their text, the
// speaker-set list closed by its last given ID), the IDs of new sets, and
// the clearing of every route that uses a channel or socket that goes:
// which route command runs for which leg or speaker, in which order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorSources.h"
#include "support/ConsoleFixture.h"

namespace {

using consoletest::ConsoleWorld;

// Little-endian pieces of an expected record.
struct tBytes {
  std::vector<uint8_t> v;
  template <class T>
  tBytes& Add(T value) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    v.insert(v.end(), b, b + sizeof(T));
    return *this;
  }
  // A short string field: length byte, the text, zeros to 16 bytes.
  tBytes& Name(const std::string& Text) {
    v.push_back(uint8_t(Text.size()));
    v.insert(v.end(), Text.begin(), Text.end());
    v.insert(v.end(), 15 - Text.size(), 0);
    return *this;
  }
  tBytes& Append(const std::vector<uint8_t>& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
};

class MonitoringLists : public ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    Reset();
  }
  void TearDown() override {
    Reset();
    ConsoleWorld::TearDown();
  }
  static void Reset() {
    SourcesList().Clear();
    SpeakersList().Clear();
    SpeakersList().LastAssignedID = 0;
  }
};

TEST_F(MonitoringLists, ASpeakerSetListIsStoredAsItsSetsThenItsLastID) {
  auto* gone = new tSpeakers(1);
  SpeakersList().Add(gone);
  auto* set = new tSpeakers(2);
  SpeakersList().Add(set);
  SpeakersList().FreeItem(gone);
  set->Name = "Near field monitors";  // cut to 15
  set->OnFlags = 0xC2;
  set->CalibratedLabel = {"Ref", ""};
  set->CalibratedLevel = {-20, -40};
  set->AssignedButton = 3;
  set->SpeakerData[0] = {0x4E000000, 0x4E010000, 0x1C020000, -1.5f, 7, 9};
  set->SpeakerData[1] = {0x4E030000, 0, 0, 2, 0, 0};
  set->SpeakerDelays = {0.001f, 0.25f};
  set->PreOutputRoutes = {0, 0x4E050000};

  tBytes want;
  want.Add<int32_t>(1).Add<uint16_t>(233);
  want.Name("Near field moni").Add<uint8_t>(2).Add<uint16_t>(2).Add<uint8_t>(0xC2).Name("Ref").Name("");
  want.Add<float>(-20).Add<float>(-40).Add<uint8_t>(3);
  ASSERT_EQ(want.v.size(), 4u + 2u + 61u);
  for (const tSpeakerRec& r : set->SpeakerData)
    want.Add(r.OutputRoute).Add(r.SendRoute).Add(r.ReturnRoute).Add(r.TrimLevel).Add(r.SendSwitches).Add(r.ReturnSwitches);
  for (float d : set->SpeakerDelays) want.Add(d);
  for (int32_t r : set->PreOutputRoutes) want.Add(r);
  want.Add<uint16_t>(2).Add<uint16_t>(2);  // the last ID as a block of 2

  const std::vector<uint8_t> stored = StoreBytes([](tKXStream& s) { SpeakersList().Store(s); });
  EXPECT_EQ(stored, want.v);

  // Read back into a list of its own, the console's numbering untouched,
  // and stored again: the same bytes.
  SpeakersList().LastAssignedID = 40;
  tSpeakersList loaded;
  LoadBytes(stored, [&](tKXStream& s) { loaded.Load(s); });
  EXPECT_EQ(SpeakersList().LastAssignedID, 40);
  EXPECT_EQ(loaded.LastAssignedID, 2);
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.Item(0)->Name, "Near field moni");
  EXPECT_EQ(StoreBytes([&](tKXStream& s) { loaded.Store(s); }), want.v);
}

// Sets made, one freed, one made again: no ID comes twice, and after a
// list is read the next set goes on after the highest it held.
TEST_F(MonitoringLists, SpeakerSetIDsAreNeverGivenTwice) {
  struct Case {
    uint16_t StoredLast;
    std::vector<uint16_t> StoredIDs;
    uint16_t Next;
  };
  for (const Case& c : {Case{5, {2, 5}, 6}, {0, {}, 1}, {3, {9}, 10}}) {
    tBytes b;
    b.Add<int32_t>(int32_t(c.StoredIDs.size()));
    for (uint16_t id : c.StoredIDs) {
      b.Add<uint16_t>(233).Name("").Add<uint8_t>(0).Add<uint16_t>(id).Add<uint8_t>(0).Name("").Name("");
      b.Add<float>(-40).Add<float>(-40).Add<uint8_t>(0);
    }
    b.Add<uint16_t>(2).Add<uint16_t>(c.StoredLast);
    auto loaded = std::make_unique<tSpeakersList>();
    LoadBytes(b.v, [&](tKXStream& s) { loaded->Load(s); });
    SpeakersList().LastAssignedID = loaded->LastAssignedID;
    EXPECT_EQ(tSpeakers(1).ID, c.Next) << c.StoredLast;
  }
  Reset();
  std::vector<uint16_t> ids;
  auto* first = new tSpeakers(2);
  SpeakersList().Add(first);
  ids.push_back(first->ID);
  auto* second = new tSpeakers(1);
  SpeakersList().Add(second);
  ids.push_back(second->ID);
  SpeakersList().FreeItem(first);
  auto* third = new tSpeakers(6);
  SpeakersList().Add(third);
  ids.push_back(third->ID);
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(MonitoringLists, ASourcesListIsStoredAsItsSourcesBehindObjectID231) {
  auto* source = new tAudioSource(1);
  source->Name = "Playback one two";
  source->AssignedButton = 12;
  source->GetFeedMatrix(0)->SignalID = 0x01020000;
  source->GetFeedMatrix(0)->SocketSwitches = 5;
  SourcesList().Add(source);

  tBytes want;
  want.Add<int32_t>(1).Add<uint16_t>(231);
  want.Add<int32_t>(1).Add<uint16_t>(230).Add<int32_t>(0x01020000).Add<uint8_t>(1).Add<uint8_t>(0).Add<uint8_t>(5);
  want.Add<uint16_t>(96);
  for (float g : source->GetFeedMatrix(0)->Nodes) want.Add(g);
  want.Add<uint8_t>(1).Add<uint16_t>(15);
  const std::string cut = "Playback one tw";
  want.v.insert(want.v.end(), cut.begin(), cut.end());
  want.Add<uint8_t>(12);

  const std::vector<uint8_t> stored = StoreBytes([](tKXStream& s) { SourcesList().Store(s); });
  EXPECT_EQ(stored, want.v);
  tSourcesList loaded;
  LoadBytes(stored, [&](tKXStream& s) { loaded.Load(s); });
  ASSERT_NE(loaded.AudioSource(0), nullptr);
  EXPECT_EQ(loaded.AudioSource(0)->Name, cut);
  EXPECT_EQ(loaded.AudioSource(1), nullptr);
  EXPECT_EQ(loaded.AudioSource(-1), nullptr);
  EXPECT_EQ(StoreBytes([&](tKXStream& s) { loaded.Store(s); }), want.v);
}

// An item behind another object ID fails the read with the item's
// description and its ID + 1000 as help context.
TEST_F(MonitoringLists, AnItemBehindAnotherObjectIDFailsTheRead) {
  SourcesList().Add(new tAudioSource(2));
  SpeakersList().Add(new tSpeakers(2));
  struct Case {
    const char* Description;
    int HelpContext;
    std::function<void(tKXStream&)> Store, Load;
  };
  const std::vector<Case> cases = {
      {"AudioSource", 1231, [](tKXStream& s) { SourcesList().Store(s); }, [](tKXStream& s) { tSourcesList().Load(s); }},
      {"Speakers", 1233, [](tKXStream& s) { SpeakersList().Store(s); }, [](tKXStream& s) { tSpeakersList().Load(s); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = StoreBytes(c.Store);
    bytes[4] = 0x77;
    bool raised = false;
    LoadBytes(bytes, [&](tKXStream& s) {
      try {
        c.Load(s);
      } catch (const EInOutError& e) {
        raised = true;
        EXPECT_NE(std::string(e.what()).find(c.Description), std::string::npos) << e.what();
        EXPECT_EQ(e.HelpContext, c.HelpContext) << c.Description;
      }
    });
    EXPECT_TRUE(raised) << c.Description;
  }
}

// Every route that uses the channel goes through its command with route 0:
// per set and speaker the insert send, the insert return, the output and
// the pre-output, each addressed as set x 65536 + speaker.
TEST_F(MonitoringLists, ClearingRoutesRunsTheRouteCommandOfEachUse) {
  constexpr uint16_t kGoing = 0x0502;
  constexpr int32_t kUse = int32_t(uint32_t(kGoing) << 16), kLeg1 = kUse | 0x100, kOther = 0x05030000;
  for (int i = 0; i < 3; ++i) SpeakersList().Add(new tSpeakers(2));
  tSpeakers* third = SpeakersList().Speakers(2);
  third->SpeakerData[1].SendRoute = kUse;
  third->SpeakerData[0].OutputRoute = kUse;
  tSpeakers* first = SpeakersList().Speakers(0);
  first->SpeakerData[1] = {kLeg1, kUse, kUse, 0, 0, 0};
  first->PreOutputRoutes[1] = kUse;
  first->SpeakerData[0].OutputRoute = kOther;

  std::vector<std::pair<std::string, int32_t>> ran;
  auto command = [&](const char* Kind) {
    return [&ran, Kind](int32_t anIndex, int32_t aRoute) {
      EXPECT_EQ(aRoute, 0);
      ran.emplace_back(Kind, anIndex);
    };
  };
  const tSpeakerRouteCommands commands{command("send"), command("return"), command("output"), command("pre")};
  EXPECT_TRUE(SpeakersList().ClearRoutes(kGoing, commands));
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, int32_t>>{{"send", 0x00000001},
                                                                 {"return", 0x00000001},
                                                                 {"output", 0x00000001},
                                                                 {"pre", 0x00000001},
                                                                 {"output", 0x00020000},
                                                                 {"send", 0x00020001}}));
  ran.clear();
  EXPECT_FALSE(SpeakersList().ClearRoutes(0x0504, commands));
  // Route 0 is no route: a socket ID of 0 matches nothing.
  EXPECT_FALSE(SpeakersList().ClearRoutes(0, commands));
  EXPECT_TRUE(ran.empty());

  auto* mono = new tAudioSource(1);
  auto* wide = new tAudioSource(6);
  wide->GetFeedMatrix(0)->SignalID = kUse;
  wide->GetFeedMatrix(1)->SignalID = kLeg1;
  wide->GetFeedMatrix(4)->SignalID = kOther;
  SourcesList().Add(mono);
  SourcesList().Add(wide);
  EXPECT_TRUE(SourcesList().ClearRoutes(kGoing, command("input")));
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, int32_t>>{{"input", 0x00010000}, {"input", 0x00010001}}));
  ran.clear();
  EXPECT_FALSE(SourcesList().ClearRoutes(0, command("input")));
  EXPECT_FALSE(SourcesList().ClearRoutes(0x0504, command("input")));
  EXPECT_TRUE(ran.empty());
}

TEST_F(MonitoringLists, InsertsAreValidOnlyWithASendAndAReturnOnEverySpeaker) {
  struct Case {
    uint8_t Width;
    std::vector<std::pair<int32_t, int32_t>> SendReturn;
    bool Valid;
  };
  for (const Case& c : {Case{0, {}, true},
                        {2, {{1, 1}, {0, 0}}, false},
                        {2, {{1, 1}, {1, 0}}, false},
                        {2, {{1, 1}, {0, 1}}, false},
                        {2, {{1, 1}, {2, 2}}, true},
                        {1, {{0, 0}}, false}}) {
    tSpeakers set(c.Width);
    for (size_t i = 0; i < c.SendReturn.size(); ++i) {
      set.SpeakerData[i].SendRoute = c.SendReturn[i].first;
      set.SpeakerData[i].ReturnRoute = c.SendReturn[i].second;
    }
    EXPECT_EQ(set.InsertValid(), c.Valid) << int(c.Width);
  }
}

}  // namespace
