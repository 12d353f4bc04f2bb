// Strip backgrounds: built once per name, number and state and shared; the
// bright number, the stock pictures found by a cut name, the decorations of
// a few frame kinds, and dropping a cached background so that it is built
// again at its next height.
#include <gtest/gtest.h>

#include "screens/strips/Backgrounds.h"

namespace {

TEST(StripBackgrounds, TitleAndMiniPicturesByChannelType) {
  struct {
    int Type;
    bool Bright, Assigned;
    const char* Title;
  } cases[] = {
      {0, false, false, "flat_unassigned"},     {-3, false, true, "flat_unassigned"},
      {1, false, true, "flat_assigned"},        {40, false, true, "SocketChannelAssigned"},
      {40, true, false, "SocketChannelDisabled"}, {3, true, false, "flat_input"},
      {5, false, false, "flat_aux"},            {6, false, false, "flat_group"},
      {10, false, false, "flat_cg"},            {11, false, false, "flat_solo"},
      {12, false, false, "flat_talkback"},      {13, false, false, "flat_soft"},
      {16, false, false, "flat_matrix"},        {18, false, false, "flat_multi"},
      {22, false, false, "flat_pivex"},         {7, false, false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleBackgroundOfType(c.Type, c.Bright, c.Assigned), c.Title) << c.Type;
  EXPECT_EQ(MiniBackgroundOfType(-1), "BlankMini");
  EXPECT_EQ(MiniBackgroundOfType(0), "AssignedMini");
  EXPECT_EQ(MiniBackgroundOfType(4), "InChanMini");
  EXPECT_EQ(MiniBackgroundOfType(6), "BussMini");
  EXPECT_EQ(MiniBackgroundOfType(7), "");
}

TEST(StripBackgrounds, TwoStripsOfOneKindShareOnePicture) {
  gfx::TBitmap32* a = GetStripBackground("SampleStripForm", 1, 300, false, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Height(), 300);
  EXPECT_EQ(a->Width(), 85);
  EXPECT_EQ(GetStripBackground("SampleStripForm", 1, 300, false, false), a);
  // The height is not part of the key: the first build stands.
  EXPECT_EQ(GetStripBackground("SampleStripForm", 1, 500, false, false), a);
  // Other states are pictures of their own.
  EXPECT_NE(GetStripBackground("SampleStripForm", 1, 300, true, false), a);
  EXPECT_NE(GetStripBackground("SampleStripForm", 1, 300, false, true), a);
}

TEST(StripBackgrounds, ANumberAbove255IsTheBrightVariant) {
  gfx::TBitmap32* bright = GetStripBackground("CompressorSampleFrame", 256 + 5, 71, false, false);
  ASSERT_NE(bright, nullptr);
  EXPECT_EQ(GetStripBackground("CompressorSampleFrame", 5, 71, false, true), bright);
  EXPECT_NE(BackgroundsForm().Cached("CompressorSampleFrame_bright5"), nullptr);
}

TEST(StripBackgrounds, ANameWithoutAPictureGivesNoneAndCachesNothing) {
  const int before = BackgroundsForm().CacheCount();
  EXPECT_EQ(GetStripBackground("NoSuchFrame", 7, 100, false, false), nullptr);
  EXPECT_EQ(BackgroundsForm().CacheCount(), before);
}

TEST(StripBackgrounds, StockPicturesAreFoundByTheNameCutBeforeFrame) {
  ui::TImage32* matrix = FindBackground("MatrixInputFrame", 15);
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(matrix->Name, "MatrixInput13");
  EXPECT_EQ(FindBackground("MatrixInputFrame", 16), nullptr) << "the ID must match too";
  ASSERT_NE(FindBackground("BridgeMasterStrip", 0), nullptr);
  EXPECT_EQ(FindBackground("BridgeMasterStrip", 0)->Name, "BridgeMaster");
  EXPECT_EQ(FindBackground("_103x256BridgeFullX", 0)->Name, "BridgeFull");
  // A stock picture is not tiled: its own height whatever is asked.
  gfx::TBitmap32* b = GetStripBackground("MatrixInputForm", 15, 400, false, false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Height(), matrix->Bitmap.Height());
}

TEST(StripBackgrounds, DecorationsOfTheFrameKinds) {
  // Talk direct: the colour band over the whole picture, with its edge lines.
  gfx::TBitmap32* talk = GetStripBackground("TalkDirectSampleFrame", 1, 43, false, false);
  ASSERT_NE(talk, nullptr);
  EXPECT_EQ(talk->Pixel(10, 0), 0xFF0B214Du);
  EXPECT_EQ(talk->Pixel(10, 20), 0xFF90A6D4u);
  // Aux sends: the last row repeated every 42 rows.
  gfx::TBitmap32* sends = GetStripBackground("AuxSendsSampleFrame", 1, 200, false, false);
  ASSERT_NE(sends, nullptr);
  gfx::TBitmap32* plain = GetStripBackground("GateSampleFrame", 1, 200, false, false);
  for (int x = 0; x < 85; ++x) {
    EXPECT_EQ(sends->Pixel(x, 41), sends->Pixel(x, 199));
    EXPECT_EQ(sends->Pixel(x, 83), sends->Pixel(x, 199));
  }
  EXPECT_EQ(sends->Pixel(40, 10), plain->Pixel(40, 10));
}

TEST(StripBackgrounds, ADroppedBackgroundIsBuiltAgainAtItsNewHeight) {
  // The cache lives for the whole run and a strip built by another test may
  // already have left this background at its own height: start from none.
  ResizeOrDropBackground("AuxSendsFrame", 18, 0, true);
  gfx::TBitmap32* first = GetStripBackground("AuxSendsFrame", 18, 252, false, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Height(), 252);
  ResizeOrDropBackground("AuxSendsFrame", 18, 0, true);
  EXPECT_EQ(BackgroundsForm().Cached("AuxSendsFrame18"), nullptr);
  gfx::TBitmap32* second = GetStripBackground("AuxSendsFrame", 18, 504, false, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Height(), 504);
}

TEST(StripBackgrounds, AStockPictureGrowsButNeverShrinks) {
  ui::TImage32* p = FindBackground("SocketInChannel40", 27);
  ASSERT_NE(p, nullptr);
  const int h = p->Bitmap.Height();
  ResizeBackground("SocketInChannel40", 27, h * 3);
  EXPECT_EQ(p->Bitmap.Height(), h * 3);
  EXPECT_EQ(p->Bitmap.Pixel(5, 2 * h + 3), p->Bitmap.Pixel(5, 3));
  ResizeBackground("SocketInChannel40", 27, h);
  EXPECT_EQ(p->Bitmap.Height(), h * 3);
}

}  // namespace
