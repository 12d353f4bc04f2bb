// The feed matrix's node tables and the monitor matrix's input allocation:
// defaults by source and destination width, switching nodes on where the
// table has none, and the sources and speaker-set look-ups.
#include <gtest/gtest.h>

#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorMatrix.h"
#include "core/modules/MonitorSources.h"

namespace {

TEST(FeedMatrix, NewSourcesTakeTheDefaultNodeGainsOfTheirWidth) {
  struct Case {
    uint8_t Width;
    // Legs and destination signals count from 0. A leg must stay below Width, since GetFeedMatrix
    // returns null past the last one and the loop dereferences its result directly.
    int Leg, DestMode, DestSignal;
    // EXPECT_FLOAT_EQ allows four units in the last place, so the node table must hold these
    // four-decimal figures themselves; 0.31623 in place of 0.3162 would fail.
    float Gain;
  };
  const Case cases[] = {
      {6, 5, 6, 5, 1.0f},      {6, 5, 8, 7, 1.0f},      {6, 5, 2, 0, 0.3162f}, {6, 5, 2, 1, 0.3162f},
      {6, 5, 1, 0, 0.1778f},   {2, 0, 2, 0, 1.0f},      {2, 0, 3, 1, 0.3981f}, {2, 0, 6, 3, 0.3548f},
      {2, 0, 8, 1, 0.0f},      {1, 0, 2, 1, 0.7079f},   {4, 3, 6, 5, 0.5012f}, {8, 1, 4, 1, 0.7079f},
      // 5.0 reads the six-signal slots, 6.1 the eight-signal ones.
      {5, 0, 5, 0, 1.0f},      {7, 4, 7, 2, 0.0f},
  };
  for (const Case& c : cases) {
    tAudioSource s(c.Width);
    ASSERT_EQ(s.Count(), c.Width);
    EXPECT_FLOAT_EQ(s.GetFeedMatrix(c.Leg)->GetNodeGain(c.DestMode, c.DestSignal), c.Gain)
        << int(c.Width) << "." << c.Leg << " -> " << c.DestMode << "." << c.DestSignal;
  }
}

TEST(FeedMatrix, SwitchingANodeOnFallsBackToTheWidthLevel) {
  tAudioSource s(2);
  tFeedMatrix* left = s.GetFeedMatrix(0);
  left->SwitchNode(1, 0, true);
  EXPECT_FLOAT_EQ(left->GetNodeGain(1, 0), 0.5012f);
  left->SwitchNode(3, 1, true);
  EXPECT_FLOAT_EQ(left->GetNodeGain(3, 1), 0.3981f);
  // The table holds 0 for this node, as the case {2, 0, 8, 1} above shows, so there is no default
  // to return to and the level is 0.8913 instead. Node 3.1 has a default and comes on at it,
  // 0.3981.
  left->SwitchNode(8, 1, true);
  EXPECT_FLOAT_EQ(left->GetNodeGain(8, 1), 0.8913f);
  // Defaulting reads the table alone.
  EXPECT_FLOAT_EQ(left->DefaultNodeGain(8, 1, false), 0.0f);
  // Off means a gain of 0, even here where the table's default is 1.0.
  left->SwitchNode(2, 0, false);
  EXPECT_FLOAT_EQ(left->GetNodeGain(2, 0), 0.0f);
  // Solo keeps a stereo leg on its own side.
  left->SetDefaults(true);
  // Without solo these two nodes default to 0.3981 and 0.3548. The first was also switched on
  // above, so its 0 shows that SetDefaults overwrites earlier settings.
  EXPECT_FLOAT_EQ(left->GetNodeGain(3, 1), 0.0f);
  EXPECT_FLOAT_EQ(left->GetNodeGain(6, 3), 0.0f);
  EXPECT_FLOAT_EQ(left->GetNodeGain(1, 0), 0.5012f);
  EXPECT_EQ(s.GetFeedMatrix(2), nullptr);
  EXPECT_EQ(s.GetFeedMatrix(-1), nullptr);
}

TEST(FeedMatrix, CopyNodesTakesTheLegsBothSourcesHave) {
  tAudioSource stereo(2), wide(6);
  stereo.GetFeedMatrix(0)->SetNodeGain(1, 0, 0.25f);
  stereo.GetFeedMatrix(1)->SetNodeGain(1, 0, 0.5f);
  // Read before the copy, so the check holds whatever default this node has.
  const float untouched = wide.GetFeedMatrix(2)->GetNodeGain(1, 0);
  wide.CopyNodesFrom(&stereo);
  EXPECT_FLOAT_EQ(wide.GetFeedMatrix(0)->GetNodeGain(1, 0), 0.25f);
  EXPECT_FLOAT_EQ(wide.GetFeedMatrix(1)->GetNodeGain(1, 0), 0.5f);
  EXPECT_FLOAT_EQ(wide.GetFeedMatrix(2)->GetNodeGain(1, 0), untouched);
  EXPECT_EQ(wide.GetFeedMatrix(0)->DefaultMode, 6);
}

// Without an engine link the messages go nowhere; the allocation is the
// matrix's own.
TEST(MonitorMatrix, InputsGoToTheFirstFreeAndComeBack) {
  tMonitorMatrix m(nullptr);
  std::vector<std::unique_ptr<tAudioSource>> wide;
  for (int i = 0; i < 3; ++i) {
    wide.push_back(std::make_unique<tAudioSource>(6));
    m.ConnectSource(wide.back().get(), true);
  }
  tAudioSource s71(8);
  m.ConnectSource(&s71, true);
  // Inputs count from 1: three six-leg sources take 1 to 18 and the eight-leg one 19 to 26, which
  // leaves 64 - 26 = 38.
  EXPECT_EQ(m.UnusedInputs(), 38);
  EXPECT_EQ(s71.GetFeedMatrix(0)->AssignedInput, 19);
  EXPECT_EQ(s71.GetFeedMatrix(7)->AssignedInput, 26);
  m.ConnectSource(wide[0].get(), false);
  tAudioSource mono(1);
  m.ConnectSource(&mono, true);
  // Disconnecting the first source freed inputs 1 to 6, and the lowest free one is handed out, not
  // number 27 after the last used.
  EXPECT_EQ(mono.GetFeedMatrix(0)->AssignedInput, 1);
  EXPECT_EQ(wide[0]->GetFeedMatrix(0)->AssignedInput, 0);
  m.ClearMatrix();
  EXPECT_EQ(m.UnusedInputs(), 64);
  EXPECT_EQ(m.SourceCount(), 0);
}

TEST(MonitorMatrix, ASourceThatDoesNotFitTakesNothing) {
  tMonitorMatrix m(nullptr);
  std::vector<std::unique_ptr<tAudioSource>> sources;
  for (int i = 0; i < 63; ++i) {
    sources.push_back(std::make_unique<tAudioSource>(1));
    m.ConnectSource(sources.back().get(), true);
  }
  tAudioSource stereo(2), mono(1);
  // The 63 mono sources leave input 64 alone free. Two legs do not fit, so leg 0 must not take it
  // either; the mono source below proves it is still free.
  m.ConnectSource(&stereo, true);
  EXPECT_EQ(stereo.GetFeedMatrix(0)->AssignedInput, 0);
  EXPECT_EQ(m.SourceCount(), 63);
  m.ConnectSource(&mono, true);
  EXPECT_EQ(mono.GetFeedMatrix(0)->AssignedInput, 64);
  m.ClearMatrix();
}

TEST(SpeakerSets, IDsGrowAndButtonsFindTheirSets) {
  SpeakersList().Clear();
  SpeakersList().LastAssignedID = 0;
  auto* first = new tSpeakers(2);
  SpeakersList().Add(first);
  auto* second = new tSpeakers(2);
  second->AssignedButton = 2;
  SpeakersList().Add(second);
  // The freed set had ID 1. The next set still gets 3, because numbering goes on from
  // LastAssignedID and does not fill gaps.
  SpeakersList().FreeItem(first);
  auto* third = new tSpeakers(1);
  SpeakersList().Add(third);
  EXPECT_EQ(second->ID, 2);
  EXPECT_EQ(third->ID, 3);
  EXPECT_EQ(SpeakersList().FindAssignedSpeakers(2), second);
  EXPECT_EQ(SpeakersList().FindAssignedSpeakers(0), nullptr);
  EXPECT_EQ(SpeakersList().FindAssignedSpeakers(4), nullptr);
  // Insert routes on speaker 0 only do not make a valid insert.
  second->SpeakerData[0].SendRoute = 1 << 16;
  second->SpeakerData[0].ReturnRoute = 2 << 16;
  EXPECT_FALSE(second->InsertValid());
  // A set without speakers has none that lacks a route, so it counts as valid.
  EXPECT_TRUE(tSpeakers(0).InsertValid());
  SpeakersList().Clear();
}

}  // namespace
