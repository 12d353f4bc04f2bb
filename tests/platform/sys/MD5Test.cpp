/*
 * Compares MD5 digests of byte strings with known upper-case hex texts, then the digest of a file
 * with that of the same bytes in memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/sys/MD5.h"

namespace {

// The test suite of RFC 1321, and a text longer than one block.
TEST(MD5, DigestsOfTheStandardSuite) {
  const struct {
    const char* Text;
    const char* Hex;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) EXPECT_EQ(sys::MD5Hex(sys::MD5OfBytes(c.Text)), c.Hex) << c.Text;
}

TEST(MD5, FileDigestEqualsTheBytesDigestAcrossChunks) {
  const std::string path = ::testing::TempDir() + "md5_chunks.bin";
  std::string bytes;
  // The cast keeps the low eight bits, and as 7 is odd all 256 byte values occur. The length is
  // exactly 3125 blocks of 64 bytes.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
  // The unnamed stream closes at the end of this statement, so the file is complete before it is
  // digested.
  std::ofstream(path, std::ios::binary) << bytes;
  sys::tMD5Digest d{};
  ASSERT_TRUE(sys::MD5OfFile(path, d));
  EXPECT_EQ(d, sys::MD5OfBytes(bytes));
  std::remove(path.c_str());
  EXPECT_FALSE(sys::MD5OfFile(path, d));
}

}  // namespace
