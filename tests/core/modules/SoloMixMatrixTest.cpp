// The console-wide solo mix: its five default sources, the solo defaults
// they start at, its stored form byte by byte, and the node gains the solo
// busses read from it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/SoloMixMatrix.h"
#include "support/ConsoleFixture.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint32_t Word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// One stored source as this program writes it, written out by hand: the
// item's object ID, the legs (each behind 230: route, default width and
// signal, socket switches, the 24 node gains as a block of 96 bytes), then
// width, name and button.
void PutSource(Bytes& b, const tAudioSource& s) {
  Put16(b, 231);
  Put32(b, uint32_t(s.Count()));
  for (int leg = 0; leg < s.Count(); ++leg) {
    const tFeedMatrix* f = s.GetFeedMatrix(leg);
    Put16(b, 230);
    Put32(b, uint32_t(f->SignalID));
    b.push_back(f->DefaultMode);
    b.push_back(f->DefaultSignal);
    b.push_back(f->SocketSwitches);
    Put16(b, 96);
    for (float g : f->Nodes) Put32(b, Word(g));
  }
  b.push_back(s.StereoMode);
  Put16(b, uint16_t(s.Name.size()));
  b.insert(b.end(), s.Name.begin(), s.Name.end());
  b.push_back(s.AssignedButton);
}

class SoloMix : public ::testing::Test {
protected:
  void TearDown() override { ReplaceSoloMixMatrix(nullptr); }
  Bytes Stored(tSoloMixMatrix& m) {
    const std::string path = files.file("stored" + std::to_string(++n) + ".bin");
    {
      tKXStream s(path, kxCreate);
      m.Store(s);
      s.Close();
    }
    return consoletest::ReadFileBytes(path);
  }
  std::unique_ptr<tSoloMixMatrix> Read(const Bytes& b) {
    const std::string path = files.file("read" + std::to_string(++n) + ".bin");
    consoletest::WriteFileBytes(path, b);
    tKXStream s(path, kxRead);
    return tSoloMixMatrix::Read(s);
  }
  testsupport::TempDir files;
  int n = 0;
};

TEST_F(SoloMix, ANewMatrixHoldsFiveSourcesAtTheirSoloDefaults) {
  tSoloMixMatrix m;
  EXPECT_EQ(m.Description(), "SoloMixMatrix");
  ASSERT_EQ(m.Count(), 5);
  const uint8_t widths[] = {1, 2, 3, 4, 6};
  for (int i = 0; i < 5; ++i) {
    const tAudioSource* s = m.Item(i);
    EXPECT_EQ(s->StereoMode, widths[i]);
    EXPECT_EQ(s->Count(), widths[i]);
    EXPECT_EQ(s->Name, "");
    EXPECT_EQ(s->AssignedButton, 0);
    for (int leg = 0; leg < s->Count(); ++leg) {
      const tFeedMatrix* f = s->GetFeedMatrix(leg);
      EXPECT_EQ(f->SignalID, 0);
      for (int dm = 1; dm <= 8; ++dm)
        for (int ds = 0; ds < dm; ++ds)
          EXPECT_EQ(f->GetNodeGain(dm, ds), f->DefaultNodeGain(dm, ds, true)) << int(widths[i]) << " " << leg;
    }
  }
}

TEST_F(SoloMix, EachWidthFindsItsSourceAndTheWidthsWithoutOneFindNone) {
  tSoloMixMatrix m;
  const struct {
    uint8_t Width;
    int Item;  // -1 none
  } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, -1}, {6, 4}, {7, -1}, {8, -1}, {0, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(m.GetMatrix(c.Width), c.Item < 0 ? nullptr : m.Item(c.Item)) << int(c.Width);
}

TEST_F(SoloMix, TheStereoLeftLegStartsAtTheSoloDefaultsNotTheMonitoringOnes) {
  tSoloMixMatrix m;
  const tFeedMatrix* left = m.GetMatrix(2)->GetFeedMatrix(0);
  const struct {
    int DestMode, DestSignal;
    float Gain;
  } cases[] = {
      {1, 0, 0.5012f},                                                   // mono
      {2, 0, 1}, {2, 1, 0},                                              // stereo
      {3, 0, 1}, {3, 1, 0}, {3, 2, 0},                                   // LCR
      {4, 0, 1}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},                        // LCRS
      {6, 0, 1}, {6, 1, 0}, {6, 2, 0}, {6, 3, 0}, {6, 4, 0}, {6, 5, 0},  // 5.1
      {8, 0, 1}, {8, 1, 0}, {8, 2, 0}, {8, 7, 0},                        // 7.1
  };
  for (const auto& c : cases) EXPECT_NEAR(left->GetNodeGain(c.DestMode, c.DestSignal), c.Gain, 1e-4) << c.DestMode << "/" << c.DestSignal;
  // A monitoring source of the same width feeds the 5.1 centre.
  EXPECT_GT(tAudioSource(2).GetFeedMatrix(0)->GetNodeGain(6, 1), 0.0f);
}

TEST_F(SoloMix, TheStoredFormIsTheListOfSourcesEachBehindItsObjectID) {
  tSoloMixMatrix m;
  m.GetMatrix(6)->GetFeedMatrix(5)->SetNodeGain(2, 1, 0.25f);
  Bytes expected;
  Put32(expected, 5);
  for (int i = 0; i < m.Count(); ++i) PutSource(expected, *m.Item(i));
  // Five sources of 1+2+3+4+6 legs: 4 + 5 * (2+4+1+2+1) + 16 * (2+4+3+2+96).
  EXPECT_EQ(expected.size(), 4u + 5 * 10 + 16 * 107);
  EXPECT_EQ(Stored(m), expected);
}

TEST_F(SoloMix, AStoredImageReadsAndStoresBackUnchanged) {
  // An image as an earlier session held it: three sources, two of them
  // stereo, in an order of their own, with gains away from the defaults.
  tAudioSource lcr(3), stereoA(2), stereoB(2);
  lcr.GetFeedMatrix(2)->SetNodeGain(6, 4, 0.125f);
  stereoA.GetFeedMatrix(0)->SetNodeGain(1, 0, 0.75f);
  stereoB.GetFeedMatrix(1)->SetNodeGain(1, 0, 0.5f);
  stereoB.Name = "second";
  stereoB.AssignedButton = 3;
  Bytes image;
  Put32(image, 3);
  for (const tAudioSource* s : {&lcr, &stereoA, &stereoB}) PutSource(image, *s);
  auto read = Read(image);
  EXPECT_EQ(read->Description(), "SoloMixMatrix");
  ASSERT_EQ(read->Count(), 3);
  // The first stereo source in list order answers for the width.
  ASSERT_EQ(read->GetMatrix(2), read->Item(1));
  EXPECT_FLOAT_EQ(read->GetMatrix(2)->GetFeedMatrix(0)->GetNodeGain(1, 0), 0.75f);
  EXPECT_EQ(read->GetMatrix(1), nullptr);
  EXPECT_EQ(Stored(*read), image);
}

TEST_F(SoloMix, AnItemOrLegOfAnotherObjectIDFailsTheRead) {
  tSoloMixMatrix m;
  const Bytes good = Stored(m);
  const struct {
    size_t Offset;  // of the object ID spoiled
    const char* Text;
    int HelpContext;
  } cases[] = {
      {4, "Invalid AudioSource object: 232 read instead of 231", 1231},
      {4 + 2 + 4, "Invalid FeedMatrix object: 232 read instead of 230", 1230},
  };
  for (const auto& c : cases) {
    Bytes bad = good;
    bad[c.Offset] = 232;
    try {
      Read(bad);
      ADD_FAILURE() << "read " << c.Text;
    } catch (const EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos) << e.what();
      EXPECT_EQ(e.HelpContext, c.HelpContext);
    }
  }
}

TEST_F(SoloMix, TheNodeGainOfEachWidthComesFromTheCurrentMatrix) {
  ReplaceSoloMixMatrix(nullptr);
  tSoloMixMatrix& m = CurrentSoloMixMatrix();
  // A mark on the last leg of each source, on its 5.1 LFE.
  for (int i = 0; i < m.Count(); ++i) m.Item(i)->GetFeedMatrix(m.Item(i)->Count() - 1)->SetNodeGain(6, 5, 0.01f * float(i + 1));
  const struct {
    int SourceMode, SourceIndex, DestMode, DestLeg;
    std::optional<float> Gain;
  } cases[] = {
      {1, 0, 6, 5, 0.01f}, {2, 1, 6, 5, 0.02f}, {3, 2, 6, 5, 0.03f}, {4, 3, 6, 5, 0.04f}, {6, 5, 6, 5, 0.05f},
      {6, 0, 1, 0, 0.1778f},  // untouched: the solo default
      {5, 0, 6, 5, {}}, {7, 0, 6, 5, {}}, {8, 0, 6, 5, {}},  // no source of the width
      {2, 2, 6, 5, {}}, {2, -1, 6, 5, {}},                  // no such leg
      {2, 0, 6, 6, {}}, {2, 0, 9, 0, {}}, {2, 0, 0, 0, {}},  // no such node
  };
  for (const auto& c : cases) {
    float g = -1;
    const bool found = SoloMixNodeGain(c.SourceMode, c.SourceIndex, c.DestMode, c.DestLeg, g);
    EXPECT_EQ(found, c.Gain.has_value()) << c.SourceMode << " " << c.SourceIndex << " " << c.DestMode << " " << c.DestLeg;
    if (found && c.Gain) {
      EXPECT_NEAR(g, *c.Gain, 1e-4) << c.SourceMode << " " << c.SourceIndex;
    }
  }
  // A session's matrix replaces it whole.
  auto loaded = std::make_unique<tSoloMixMatrix>();
  loaded->GetMatrix(2)->GetFeedMatrix(1)->SetNodeGain(6, 5, 0.5f);
  ReplaceSoloMixMatrix(std::move(loaded));
  float g = 0;
  ASSERT_TRUE(SoloMixNodeGain(2, 1, 6, 5, g));
  EXPECT_FLOAT_EQ(g, 0.5f);
}

}  // namespace
