/*
 * Exercises the file and memory streams against temporary files and in-memory buffers. Most tests
 * write known bytes, move the position and compare what comes back, so sizes and offsets are
 * checked along with content. Failures are expected as EInOutError, while a plain Read at the end
 * just returns fewer bytes.
 */
#include "platform/sys/Streams.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "platform/sys/Exceptions.h"
#include "support/TempDir.h"

using namespace sys;

TEST(Streams, ReadFailureIsAnErrorNotTheEnd) {
  // Reading address 0 of the process's own memory fails in the kernel.
  TFileStream s("/proc/self/mem", fmOpenRead);
  char buf[16];
  try {
    s.Read(buf, sizeof buf);
    FAIL() << "read of an unmapped address gave no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(e.ErrorCode, 0);
  }
}

TEST(Streams, ShortReadOnlyAtTheEndAndReadBufferRaises) {
  testsupport::TempDir dir;
  { std::ofstream(dir.file("f")) << "0123456789"; }
  TFileStream s(dir.file("f"), fmOpenRead);
  EXPECT_EQ(s.Size(), 10);
  char buf[8];
  EXPECT_EQ(s.Read(buf, 8), 8);
  // The first read took bytes 0 to 7, so two are left and buf[1] holds the byte at offset 9.
  EXPECT_EQ(s.Read(buf, 8), 2);
  EXPECT_EQ(buf[1], '9');
  s.SetPosition(5);
  // From position 5 five bytes remain, fewer than the 8 asked for; ReadBuffer raises where Read
  // would return 5.
  EXPECT_THROW(s.ReadBuffer(buf, 8), EInOutError);
}

TEST(Streams, FileStreamWritesAndKnowsItsSize) {
  testsupport::TempDir dir;
  TFileStream s(dir.file("g"), fmCreate);
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  s.SetPosition(2);
  char c[3] = {};
  s.ReadBuffer(c, 2);
  EXPECT_STREQ(c, "cd");
  s.SetSize(3);
  EXPECT_EQ(s.Size(), 3);
}

TEST(Streams, CannotOpenGivesTheOperatorText) {
  testsupport::TempDir dir;
  // The second name is an existing directory, which must fail with the same text.
  for (const std::string& name : {dir.file("missing"), dir.path()}) {
    try {
      TFileStream s(name, fmOpenRead);
      FAIL() << name;
    } catch (const EInOutError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot access file " + name + "\r\nPlease ensure drive is present and write-enabled");
    }
  }
}

TEST(Streams, MemoryStreamGrowsAcrossTheMappedSizeAndKeepsItsData) {
  TMemoryStream m;
  std::vector<unsigned char> chunk(300000);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i % 251);
  for (int i = 0; i < 10; ++i) m.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()));
  EXPECT_EQ(m.Size(), 3000000);
  // 2700000 is nine chunks of 300000, so this reads back the tenth.
  m.SetPosition(2700000);
  std::vector<unsigned char> back(chunk.size());
  m.ReadBuffer(back.data(), static_cast<int64_t>(back.size()));
  EXPECT_EQ(back, chunk);
  m.SetPosition(3000010);  // writing past the end fills the gap with zeros
  m.WriteBuffer("x", 1);
  EXPECT_EQ(static_cast<unsigned char*>(m.Memory())[3000005], 0);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
}

TEST(Streams, CopyFromCopiesTheWholeSource) {
  TMemoryStream a, b;
  a.WriteBuffer("hello", 5);
  // Writing left a at position 5, yet a count of 0 copies from its start.
  EXPECT_EQ(b.CopyFrom(a, 0), 5);
  EXPECT_EQ(b.Size(), 5);
  EXPECT_EQ(std::memcmp(b.Memory(), "hello", 5), 0);
}
