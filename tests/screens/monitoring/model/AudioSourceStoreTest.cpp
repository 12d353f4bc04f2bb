// An audio source's stored form as a session keeps it (a group output's
// feed matrix behind its channel, a monitoring source in its list): the
// legs behind object ID 230, then the width, the name and the button, read
// back field for field; routes of sessions before build 900 take today's
// channel types.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/lib/KXStream.h"
#include "core/model/Console.h"
#include "core/modules/FeedMatrix.h"
#include "support/ConsoleFixture.h"

namespace {

using consoletest::ConsoleWorld;

constexpr int32_t kAfter = 0x5A5A5A5A;

class AudioSourceStore : public ConsoleWorld {
protected:
  // The source's stored form, then a marker that must be the next thing
  // read.
  std::vector<uint8_t> Stored(tAudioSource& Source) {
    return StoreBytes([&](tKXStream& s) {
      Source.Store(s);
      s.WriteValue<int32_t>(kAfter);
    });
  }
  std::unique_ptr<tAudioSource> Read(const std::vector<uint8_t>& bytes, uint16_t Build) {
    SessionFileVersion = Build;
    auto source = std::make_unique<tAudioSource>(1);
    LoadBytes(bytes, [&](tKXStream& s) {
      source->Load(s);
      EXPECT_EQ(s.ReadValue<int32_t>(), kAfter) << "read too much or too little";
    });
    return source;
  }
};

TEST_F(AudioSourceStore, EveryLegAndFieldComesBackAsStored) {
  tAudioSource source(6);
  source.Name = "Surround stem and more";
  source.AssignedButton = 7;
  for (int leg = 0; leg < 6; ++leg) {
    tFeedMatrix* f = source.GetFeedMatrix(leg);
    f->SignalID = int32_t(0x06020000 + leg * 0x100);
    f->SocketSwitches = uint8_t(leg + 1);
    f->SetNodeGain(2, leg % 2, 0.125f * float(leg + 1));
    f->SetNodeGain(8, 7, 0.5f);
  }
  const std::vector<uint8_t> bytes = Stored(source);
  // Count, six legs of 2 + 7 + 2 + 96 bytes, width, name (2 + 15), button.
  EXPECT_EQ(bytes.size(), 4u + 6u * 107u + 1u + 17u + 1u + 4u);
  EXPECT_EQ(bytes[4], 230) << "each leg behind its object ID";

  const auto loaded = Read(bytes, 1210);
  ASSERT_EQ(loaded->Count(), 6);
  EXPECT_EQ(loaded->StereoMode, 6);
  EXPECT_EQ(loaded->Name, "Surround stem a") << "cut to 15 characters";
  EXPECT_EQ(loaded->AssignedButton, 7);
  EXPECT_EQ(loaded->Description(), "AudioSource");
  for (int leg = 0; leg < 6; ++leg) {
    const tFeedMatrix* a = source.GetFeedMatrix(leg);
    const tFeedMatrix* b = loaded->GetFeedMatrix(leg);
    EXPECT_EQ(b->SignalID, a->SignalID) << leg;
    EXPECT_EQ(b->DefaultMode, 6) << leg;
    EXPECT_EQ(b->DefaultSignal, leg) << leg;
    EXPECT_EQ(b->SocketSwitches, a->SocketSwitches) << leg;
    EXPECT_EQ(std::memcmp(b->Nodes.data(), a->Nodes.data(), sizeof a->Nodes), 0) << leg;
    EXPECT_EQ(b->AssignedInput, 0) << leg;
  }
  EXPECT_EQ(Stored(*loaded), Stored(source)) << "stored again, the same bytes";
}

TEST_F(AudioSourceStore, LegRoutesOfBuildsBefore900TakeTodaysChannelTypes) {
  tAudioSource source(2);
  // Old type 3 is today's aux outputs (5); the leg number stays.
  source.GetFeedMatrix(0)->SignalID = int32_t(0x03010000);
  source.GetFeedMatrix(1)->SignalID = int32_t(0x03010100);
  const auto bytes = Stored(source);
  const auto old = Read(bytes, 899);
  EXPECT_EQ(old->GetFeedMatrix(0)->SignalID, int32_t(0x05010000));
  EXPECT_EQ(old->GetFeedMatrix(1)->SignalID, int32_t(0x05010100));
  const auto now = Read(bytes, 900);
  EXPECT_EQ(now->GetFeedMatrix(0)->SignalID, int32_t(0x03010000));
  EXPECT_EQ(now->GetFeedMatrix(1)->SignalID, int32_t(0x03010100));
}

TEST_F(AudioSourceStore, ALegWithAnotherObjectIDFailsTheRead) {
  tAudioSource source(2);
  std::vector<uint8_t> bytes = Stored(source);
  bytes[4] = 229;
  auto loaded = std::make_unique<tAudioSource>(1);
  LoadBytes(bytes, [&](tKXStream& s) {
    try {
      loaded->Load(s);
      ADD_FAILURE() << "a wrong leg ID was read";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("FeedMatrix"), std::string::npos) << e.what();
    }
  });
}

}  // namespace
