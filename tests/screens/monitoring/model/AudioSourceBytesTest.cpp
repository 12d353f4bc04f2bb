// An audio source's stored form byte by byte, as older and newer builds of
// the console read it: the 32-bit leg count, each leg behind object ID 230
// with its route, defaults and switches as they lie and its 24 node gains
// as a block of 96 bytes, then the width, the name as a short string and
// the button. A leg read behind another object ID fails the whole read
// with the leg's help context.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/model/Console.h"
#include "core/modules/FeedMatrix.h"
#include "support/ConsoleFixture.h"

namespace {

void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutGain(std::vector<uint8_t>& b, float g) {
  uint32_t w;
  std::memcpy(&w, &g, 4);
  PutU32(b, w);
}

// The bytes of a stereo source named Name on button Button, its legs
// routed from Route and Route + 256, switches 3 and 4, at their defaults.
std::vector<uint8_t> StereoBytes(uint32_t Route, const std::string& Name, uint8_t Button) {
  const tAudioSource defaults(2);
  std::vector<uint8_t> b;
  PutU32(b, 2);
  for (uint8_t leg = 0; leg < 2; ++leg) {
    PutU16(b, 230);
    PutU32(b, Route + leg * 256u);
    b.push_back(2);
    b.push_back(leg);
    b.push_back(uint8_t(3 + leg));
    PutU16(b, 96);
    for (float g : defaults.GetFeedMatrix(leg)->Nodes) PutGain(b, g);
  }
  b.push_back(2);
  PutU16(b, uint16_t(Name.size()));
  b.insert(b.end(), Name.begin(), Name.end());
  b.push_back(Button);
  return b;
}

class AudioSourceBytes : public consoletest::ConsoleWorld {};

TEST_F(AudioSourceBytes, AStereoSourceIsWrittenAsTheSessionHoldsIt) {
  tAudioSource s(2);
  s.Name = "Stems";
  s.AssignedButton = 4;
  for (int leg = 0; leg < 2; ++leg) {
    s.GetFeedMatrix(leg)->SignalID = int32_t(0x05020000 + leg * 256);
    s.GetFeedMatrix(leg)->SocketSwitches = uint8_t(3 + leg);
    s.GetFeedMatrix(leg)->AssignedInput = 17;  // run time only: never written
  }
  const auto bytes = StoreBytes([&](tKXStream& st) { s.Store(st); });
  const auto want = StereoBytes(0x05020000, "Stems", 4);
  ASSERT_EQ(bytes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(int(bytes[i]), int(want[i])) << "byte " << i;
}

TEST_F(AudioSourceBytes, ReadsByTheBuildThatWroteIt) {
  struct Case {
    uint16_t Build;
    uint32_t Stored, Read;
  };
  // Before build 900, type 3 was the aux outputs (now 5); the rest of the
  // route stays as it was.
  const Case cases[] = {{899, 0x03020000, 0x05020000}, {900, 0x03020000, 0x03020000}, {1210, 0x06010000, 0x06010000}};
  const auto build = SessionFileVersion;
  for (const Case& c : cases) {
    SessionFileVersion = c.Build;
    auto s = std::make_unique<tAudioSource>(1);
    LoadBytes(StereoBytes(c.Stored, "A name longer than fifteen", 9), [&](tKXStream& st) { s->Load(st); });
    ASSERT_EQ(s->Count(), 2) << c.Build;
    EXPECT_EQ(uint32_t(s->GetFeedMatrix(0)->SignalID), c.Read) << c.Build;
    EXPECT_EQ(uint32_t(s->GetFeedMatrix(1)->SignalID), c.Read + 256) << c.Build;
    EXPECT_EQ(s->GetFeedMatrix(1)->SocketSwitches, 4);
    EXPECT_EQ(s->GetFeedMatrix(1)->DefaultSignal, 1);
    EXPECT_EQ(s->GetFeedMatrix(0)->AssignedInput, 0);
    EXPECT_EQ(s->Name, "A name longer t");
    EXPECT_EQ(s->AssignedButton, 9);
    EXPECT_EQ(s->StereoMode, 2);
  }
  SessionFileVersion = build;
}

TEST_F(AudioSourceBytes, ALegBehindAnotherObjectIDFailsWithTheLegsHelpContext) {
  for (size_t at : {size_t(4), size_t(4 + 2 + 7 + 2 + 96)}) {
    std::vector<uint8_t> bytes = StereoBytes(0, "", 0);
    bytes[at] = 231;
    auto s = std::make_unique<tAudioSource>(1);
    bool failed = false;
    LoadBytes(bytes, [&](tKXStream& st) {
      try {
        s->Load(st);
      } catch (const EInOutError& e) {
        failed = true;
        EXPECT_EQ(e.HelpContext, 1230);
        EXPECT_NE(std::string(e.what()).find("FeedMatrix"), std::string::npos) << e.what();
      }
    });
    EXPECT_TRUE(failed) << "a wrong leg ID at " << at << " was read";
  }
}

}  // namespace
