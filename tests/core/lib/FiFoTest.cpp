/*
 * Exercises the ring buffers: the untyped tFiFo, which copies elements of a given byte size, and
 * the word, long and pointer variants. Sizes must come out as powers of two, and one slot always
 * stays free, which sets the capacity that the tests count on. Store and Retrieve report a full or
 * empty buffer by returning false, not by throwing; only a bad size at construction throws.
 */
#include "core/lib/FiFo.h"

#include <cstring>
#include <vector>
#include <gtest/gtest.h>

#include "core/lib/Exceptions.h"

TEST(FiFo, ByteFifoKeepsOneSlotFree) {
  tFiFo f(1, 4096);
  // 4096 one-byte slots hold 4095 elements. The next Store fails and changes nothing, and taking
  // one element out makes room for one more.
  for (int i = 0; i < 4095; ++i) {
    uint8_t b = static_cast<uint8_t>(i);
    ASSERT_TRUE(f.Store(&b)) << i;
  }
  uint8_t extra = 0xEE;
  EXPECT_TRUE(f.Full());
  EXPECT_FALSE(f.Store(&extra));
  EXPECT_EQ(f.Count(), 4095);
  EXPECT_EQ(f.SpaceFree(), 0);
  uint8_t b;
  ASSERT_TRUE(f.Retrieve(&b));
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(f.Store(&extra));
}

TEST(FiFo, ConstructorRejectsBadSizes) {
  struct Case {
    int32_t element, size;
  } bad[] = {{3, 8}, {1, 100}, {4, 0}, {0, 16}, {4, -16}};
  for (auto c : bad) {
    try {
      tFiFo f(c.element, c.size);
      ADD_FAILURE() << c.element << "," << c.size << " accepted";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "tFiFo.Create failed");
    }
  }
}

TEST(FiFo, WordAndLongSizesRoundUpToPowersOfTwo) {
  // Three words take 6 bytes, rounded up to 8: four slots, three usable. 1024 longs fill 4096
  // bytes exactly, so nothing is added and only 1023 fit.
  tWordFiFo w(3);
  EXPECT_EQ(w.BufferSize(), 8);
  for (uint16_t i = 1; i <= 3; ++i) EXPECT_TRUE(w.Store(i));
  EXPECT_FALSE(w.Store(uint16_t(4)));

  tLongFiFo l(1024);
  EXPECT_EQ(l.BufferSize(), 4096);
  int stored = 0;
  while (l.Store(uint32_t(stored))) ++stored;
  EXPECT_EQ(stored, 1023);

  tLongFiFo l6(3);  // 12 bytes become 16
  EXPECT_EQ(l6.BufferSize(), 16);
}

TEST(FiFo, ElementsComeOutInOrderAcrossTheWrap) {
  tFiFo f(16, 64);  // three 16-byte records usable
  uint8_t rec[16], out[16];
  // Twenty records pass through four slots, so the positions wrap several times. The first and
  // last bytes show that each record stays whole.
  for (int round = 0; round < 10; ++round) {
    for (int k = 0; k < 2; ++k) {
      std::memset(rec, round * 2 + k, sizeof rec);
      ASSERT_TRUE(f.Store(rec));
    }
    for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(f.Retrieve(out));
      EXPECT_EQ(out[0], round * 2 + k);
      EXPECT_EQ(out[15], round * 2 + k);
    }
  }
  EXPECT_TRUE(f.Empty());
}

TEST(FiFo, StoreBufferStopsAtTheFirstThatDoesNotFit) {
  tLongFiFo f(5);  // 32 bytes: 7 usable
  for (uint32_t i = 0; i < 3; ++i) f.Store(i);
  uint32_t src[10];
  for (uint32_t i = 0; i < 10; ++i) src[i] = 100 + i;
  // Three of the seven usable slots are taken, so four of the ten values fit. The result is in
  // bytes: 4 * 4 = 16.
  EXPECT_EQ(f.StoreBuffer(src, 10), 4 * 4);
  uint32_t v;
  std::vector<uint32_t> got;
  while (f.Retrieve(v)) got.push_back(v);
  EXPECT_EQ(got, (std::vector<uint32_t>{0, 1, 2, 100, 101, 102, 103}));
}

TEST(FiFo, RetrieveAndPeekOnEmptyLeaveTheVariable) {
  tLongFiFo f(4);
  uint32_t v = 0xDEADBEEF;
  EXPECT_FALSE(f.Retrieve(v));
  EXPECT_EQ(v, 0xDEADBEEF);
  EXPECT_FALSE(f.Peek(v));
  EXPECT_EQ(v, 0xDEADBEEF);
  f.Store(uint32_t(7));
  EXPECT_TRUE(f.Peek(v));
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(f.Count(), 1);
}

TEST(FiFo, SpaceUsedIsAByteOfTheFillLevel) {
  tFiFo f(1, 256);
  EXPECT_EQ(f.SpaceUsed(), 0);
  uint8_t b = 0;
  for (int i = 0; i < 128; ++i) f.Store(&b);
  // With 256 one-byte slots the fill level equals the count, so a full buffer gives 255 and still
  // fits in a byte.
  EXPECT_EQ(f.SpaceUsed(), 128);
  EXPECT_EQ(f.SpaceFree(), 127);
  for (int i = 0; i < 127; ++i) f.Store(&b);
  EXPECT_EQ(f.SpaceUsed(), 255);
  f.Clear();
  EXPECT_TRUE(f.Empty());
  EXPECT_EQ(f.Count(), 0);
  EXPECT_EQ(f.SpaceFree(), 255);
}

TEST(FiFo, PointerFifoSkipsFilteredReferences) {
  tPointerFiFo f(8);
  int a = 1, x = 2, b = 3;
  f.Store(&a);
  f.Store(&x);
  f.Store(&x);
  f.Store(&b);
  // Matching entries are blanked in place, so Count still includes them. Retrieve passes over both
  // and gives &b second; the third call fails and leaves p alone.
  f.FilterOut(&x);
  EXPECT_EQ(f.Count(), 4);  // order and count stay
  int* p = nullptr;
  ASSERT_TRUE(f.Retrieve(p));
  EXPECT_EQ(p, &a);
  ASSERT_TRUE(f.Retrieve(p));
  EXPECT_EQ(p, &b);
  EXPECT_FALSE(f.Retrieve(p));
  EXPECT_EQ(p, &b);
  EXPECT_TRUE(f.Empty());
}

TEST(FiFo, PointerFifoGivesFalseWhenOnlyNoneRemains) {
  tPointerFiFo f(4);
  int x = 0;
  f.Store(&x);
  f.Store(nullptr);
  f.FilterOut(&x);
  void* p = &x;
  // The filtered entry and the stored nullptr are both skipped, so this call empties the buffer
  // although it returns false and leaves p unchanged.
  EXPECT_FALSE(f.Retrieve(p));
  EXPECT_EQ(p, &x);
  EXPECT_TRUE(f.Empty());
}
