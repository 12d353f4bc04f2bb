// The feed matrix's three constant tables cell by cell, as the operator's
// manual lists them (normal defaults, solo defaults, width-to-width
// levels), and the rules that read them: a new leg takes its row, switching
// a node on falls back to the width level only where the normal row is 0
// (also on a solo leg), defaulting never falls back, and a copy between
// sources of different widths takes only the legs both have.
#include <gtest/gtest.h>

#include <array>

#include "core/modules/FeedMatrix.h"

namespace {

using tRows = std::array<std::array<float, 24>, 24>;

// Row = the leg's row (source width and leg), column = the node; rows and
// columns in the order 1.0, 2.0-2.1, 3.0-3.2, 4.0-4.3, 6.0-6.5, 8.0-8.7.
constexpr tRows kNormal = {{
    {1.0f, 0.7079f, 0.7079f, 0.7079f, 0, 0.7079f, 0.7079f, 0, 0.7079f, 0, 0.7079f, 0, 0.7079f, 0, 0, 0, 0.7079f, 0, 0, 0, 0.7079f, 0, 0, 0},
    {0.5012f, 1.0f, 0, 0.8913f, 0.3981f, 0, 0.8913f, 0.3981f, 0, 0.2511f, 0.8913f, 0.3981f, 0, 0.3548f, 0, 0.5012f, 0.8913f, 0, 0.3981f, 0, 0, 0.3548f, 0, 0.5012f},
    {0.5012f, 0, 1.0f, 0, 0.3981f, 0.8913f, 0, 0.3981f, 0.8913f, 0.2511f, 0, 0.3981f, 0.8913f, 0, 0.3548f, 0.5012f, 0, 0, 0.3981f, 0, 0.8913f, 0, 0.3548f, 0.5012f},
    {0.2511f, 0.4467f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0},
    {0.2511f, 0.3162f, 0.3162f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0},
    {0.2511f, 0, 0.4467f, 0, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0},
    {0.2511f, 0.4467f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0},
    {0.2511f, 0.3162f, 0.3162f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0},
    {0.2511f, 0, 0.4467f, 0, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0},
    {0.2511f, 0.2371f, 0.2371f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0.7079f, 0.7079f, 0.5012f, 0, 0, 0, 0, 0, 0.7079f, 0.7079f, 0.5012f},
    {0.1778f, 0.3162f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0},
    {0.1778f, 0.2239f, 0.2239f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0},
    {0.1778f, 0, 0.3162f, 0, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0},
    {0.1778f, 0.1585f, 0, 0, 0, 0, 0, 0, 0, 0.5012f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0},
    {0.1778f, 0, 0.1585f, 0, 0, 0, 0, 0, 0, 0.5012f, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0},
    {0.1778f, 0.3162f, 0.3162f, 0.3548f, 0.3548f, 0.3548f, 0.3548f, 0.3548f, 0.3548f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f},
    {0.1259f, 0.3162f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0},
    {0.1259f, 0.3162f, 0, 0.7079f, 0.7079f, 0, 0.7079f, 0.7079f, 0, 0, 0.7079f, 0.7079f, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0},
    {0.1259f, 0.2239f, 0.2239f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0},
    {0.1259f, 0, 0.3162f, 0, 0.7079f, 0.7079f, 0, 0.7079f, 0.7079f, 0, 0, 0.7079f, 0.7079f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0},
    {0.1259f, 0, 0.3162f, 0, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0},
    {0.1259f, 0.1585f, 0, 0, 0, 0, 0, 0, 0, 0.5012f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0},
    {0.1259f, 0, 0.1585f, 0, 0, 0, 0, 0, 0, 0.5012f, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0},
    {0.1259f, 0.3162f, 0.3162f, 0.3548f, 0.3548f, 0.3548f, 0.3548f, 0.3548f, 0.3548f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f},
}};

// Solo keeps a stereo leg on its own sides and a surround leg off the
// back centre; its rows 2.0, 2.1 and 4.3.
constexpr std::array<float, 24> kSolo20 =
    {0.5012f, 1.0f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0};
// Against normal row 2, the nodes at 0.8913 (3.2, 4.2, 6.2 and 8.4) rise to 1.0, and the weaker
// shares, such as 0.3981 on 3.1 and 0.2511 on 4.3, drop to 0.
constexpr std::array<float, 24> kSolo21 =
    {0.5012f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0};
// Differs from normal row 9 in two cells: nodes 15 (6.5) and 23 (8.7) are 0 here and 0.5012 there.
constexpr std::array<float, 24> kSolo43 =
    {0.2511f, 0.2371f, 0.2371f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0.7079f, 0.7079f, 0, 0, 0, 0, 0, 0, 0.7079f, 0.7079f, 0};

// Source width (row) on destination width (column), both 1..8.
constexpr float kWidth[8][8] = {
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {0.5012f, 1.0f, 0.8913f, 0.8913f, 0.8913f, 0.8913f, 0.8913f, 0.8913f},
    {0.2511f, 0.4467f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {0.2511f, 0.4467f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {0.1778f, 0.3162f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {0.1778f, 0.3162f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {0.1259f, 0.3162f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {0.1259f, 0.3162f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
};

// The first node (and row) of a width; 5.0 shares 5.1's, 6.1 shares 7.1's.
constexpr int kBase[9] = {0, 0, 1, 3, 6, 10, 10, 16, 16};
// The signals a width's slots hold.
constexpr int kSlots[9] = {0, 1, 2, 3, 4, 6, 6, 8, 8};

// Leg counts from 0 and must be below Width. Width 5, leg 4 reads row 10 + 4 = 14, the same row as
// width 6, leg 4; the last row, 23, is width 8, leg 7.
const std::array<float, 24>& NormalRow(int Width, int Leg) { return kNormal[size_t(kBase[Width] + Leg)]; }

// Three rows have a solo form of their own and the rest fall through to the normal table. Row 9 is
// reached by width 4, leg 3 alone (6 + 3), since width 3 ends at row 5 and width 5 starts at row
// 10.
std::array<float, 24> SoloRow(int Width, int Leg) {
  const int r = kBase[Width] + Leg;
  if (r == 1) return kSolo20;
  if (r == 2) return kSolo21;
  if (r == 9) return kSolo43;
  return kNormal[size_t(r)];
}

// Walks each source leg over each destination node and checks the stored gain, then both default
// rows. The gains are compared exactly, so the tables here and in the model must hold the same
// float values.
TEST(FeedMatrixTables, EveryLegOfEveryWidthStartsAtItsNormalRowAndDefaultsToEitherRow) {
  for (int w = 1; w <= 8; ++w) {
    tAudioSource s(static_cast<uint8_t>(w));
    ASSERT_EQ(s.Count(), w);
    for (int leg = 0; leg < w; ++leg) {
      tFeedMatrix* m = s.GetFeedMatrix(leg);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->DefaultMode, w);
      EXPECT_EQ(m->DefaultSignal, leg);
      EXPECT_EQ(m->SignalID, 0);
      EXPECT_EQ(m->AssignedInput, 0);
      // A destination is walked by its slots and not by its width: width 5 has six slots and width
      // 7 has eight, because they share the nodes of widths 6 and 8. Those nodes are therefore
      // visited twice.
      for (int d = 1; d <= 8; ++d)
        for (int k = 0; k < kSlots[d]; ++k) {
          const size_t n = size_t(kBase[d] + k);
          // The node number is the width's base plus the slot, for example 8.7 is 16 + 7 = 23.
          ASSERT_EQ(tFeedMatrix::NodeIndex(d, k), n);
          EXPECT_EQ(m->GetNodeGain(d, k), NormalRow(w, leg)[n]) << w << "." << leg << " -> " << d << "." << k;
          EXPECT_EQ(m->DefaultNodeGain(d, k, false), NormalRow(w, leg)[n]) << w << "." << leg << " -> " << d << "." << k;
          EXPECT_EQ(m->DefaultNodeGain(d, k, true), SoloRow(w, leg)[n]) << w << "." << leg << " -> " << d << "." << k;
        }
      // Solo comes first, so that the return to normal must really overwrite the row; a new leg
      // already holds the normal values and would hide a call that did nothing.
      m->SetDefaults(true);
      EXPECT_EQ(m->Nodes, SoloRow(w, leg)) << w << "." << leg;
      m->SetDefaults(false);
      EXPECT_EQ(m->Nodes, NormalRow(w, leg)) << w << "." << leg;
    }
  }
}

TEST(FeedMatrixTables, TheWidthLevelsStandCellByCell) {
  // Widths count from 1 in the call and from 0 in the table. The order of the arguments matters: 2
  // on 1 gives 0.5012, while 1 on 2 gives 1.0.
  for (int w = 1; w <= 8; ++w)
    for (int d = 1; d <= 8; ++d) EXPECT_EQ(tFeedMatrix::WidthDefaultGain(w, d), kWidth[w - 1][d - 1]) << w << " on " << d;
}

// A node switched on takes its level from the tables, not from what it held before. Source 2.0 on
// node 3.2 has 0 in its normal row, so it gets the level of width 2 on width 3, 0.8913.
TEST(FeedMatrixTables, SwitchingOnTakesTheNormalRowAndTheWidthLevelOnlyWhereTheRowIsOff) {
  for (bool solo : {false, true})
    for (int w = 1; w <= 8; ++w) {
      tAudioSource s(static_cast<uint8_t>(w));
      for (int leg = 0; leg < w; ++leg) {
        tFeedMatrix* m = s.GetFeedMatrix(leg);
        // The solo pass starts from solo gains, yet the expected levels below still come from the
        // normal row. Leg 2.0 on node 3.1 starts at 0 in solo and is switched on at 0.3981.
        m->SetDefaults(solo);
        for (int d = 1; d <= 8; ++d)
          for (int k = 0; k < kSlots[d]; ++k) {
            const float table = NormalRow(w, leg)[size_t(kBase[d] + k)];
            // Switched off first, so that the gain found after switching on cannot be one left
            // from the defaults.
            m->SwitchNode(d, k, false);
            EXPECT_EQ(m->GetNodeGain(d, k), 0.0f);
            m->SwitchNode(d, k, true);
            // A solo leg is switched on at the normal level, too.
            EXPECT_EQ(m->GetNodeGain(d, k), table != 0 ? table : kWidth[w - 1][d - 1])
                << (solo ? "solo " : "") << w << "." << leg << " -> " << d << "." << k;
            // Defaulting reads the chosen row alone: an off default stays off.
            m->SetNodeGain(d, k, m->DefaultNodeGain(d, k, solo));
            // Here solo does count: leg 2.0 on node 3.1 goes back to 0 in solo and to 0.3981 in
            // normal. Each node thus ends at its default, ready for a width that shares it.
            EXPECT_EQ(m->GetNodeGain(d, k), solo ? SoloRow(w, leg)[size_t(kBase[d] + k)] : table);
          }
      }
    }
}

TEST(FeedMatrixTables, ACopyBetweenWidthsTakesTheLegsBothHaveAndNothingButTheirGains) {
  struct Case {
    uint8_t From, To;
  };
  // Covers a narrow source into a wide one, wide into narrow, two widths that share their rows,
  // the widest gap and equal widths.
  const Case cases[] = {{2, 6}, {6, 2}, {8, 7}, {1, 8}, {4, 4}};
  for (const Case& c : cases) {
    tAudioSource from(c.From), to(c.To);
    // Each source leg gets one gain of its own, from 0.01 for leg 0 to 0.08 for leg 7. None of
    // these values stands in the tables, so a copied leg cannot be mistaken for a default one or
    // for another leg.
    for (int leg = 0; leg < from.Count(); ++leg)
      for (float& g : from.GetFeedMatrix(leg)->Nodes) g = 0.01f * float(leg + 1);
    for (int leg = 0; leg < to.Count(); ++leg) {
      // The target gets its own routes and inputs before the copy, so that the checks below show
      // whether the copy touched them.
      to.GetFeedMatrix(leg)->SignalID = 0x06010000 + leg;
      to.GetFeedMatrix(leg)->AssignedInput = uint8_t(leg + 1);
    }
    to.CopyNodesFrom(&from);
    for (int leg = 0; leg < to.Count(); ++leg) {
      const tFeedMatrix* m = to.GetFeedMatrix(leg);
      // Legs beyond the source keep the defaults of the target's width. With 2 into 6, legs 0 and
      // 1 hold 0.01 and 0.02, while legs 2 to 5 still hold rows 12 to 15.
      if (leg < from.Count())
        EXPECT_EQ(m->Nodes, from.GetFeedMatrix(leg)->Nodes) << int(c.From) << " into " << int(c.To) << " leg " << leg;
      else
        EXPECT_EQ(m->Nodes, NormalRow(c.To, leg)) << int(c.From) << " into " << int(c.To) << " leg " << leg;
      // Route, input and default fields belong to the target leg and must outlast the copy, also
      // on legs whose gains were replaced.
      EXPECT_EQ(m->SignalID, 0x06010000 + leg);
      EXPECT_EQ(m->AssignedInput, leg + 1);
      EXPECT_EQ(m->DefaultMode, c.To);
      EXPECT_EQ(m->DefaultSignal, leg);
    }
  }
  tAudioSource s(2);
  // A null source is accepted and leaves the gains as they were, here the normal row of leg 2.0.
  s.CopyNodesFrom(nullptr);
  EXPECT_EQ(s.GetFeedMatrix(0)->Nodes, NormalRow(2, 0));
}

}  // namespace
