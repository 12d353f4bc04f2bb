/*
 * Checks the session stream, the lists that store themselves in it, and the file copy helpers,
 * mostly by writing a file in a temporary folder and then comparing its size or bytes and reading
 * it back. A stream opened for creation collects its data in memory and puts the file in place on
 * Close or in its destructor, so the tests close it, or end its scope, before they look at the
 * file. Lists write a four-byte count and then their items through StoreItem, and Load rebuilds
 * them through LoadItem in the same order.
 */
#include "core/lib/KXStream.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/lib/Exceptions.h"
#include "core/lib/KXList.h"
#include "core/lib/ObjectIDs.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"

namespace {
// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<unsigned char> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class KXStreamFixture : public ::testing::Test {
protected:
  std::string Path(const std::string& name = "Test.ses") { return dir.file(name); }
  testsupport::TempDir dir;
};
}  // namespace

TEST_F(KXStreamFixture, BlocksShorterAndLongerThanTheRecord) {
  // Covers a stored block that is shorter than the record, longer, empty and equal; 300 also needs
  // both bytes of the length.
  struct Case {
    uint16_t stored;
    uint16_t record;
  } cases[] = {{10, 16}, {20, 16}, {0, 16}, {16, 16}, {300, 4}};
  for (auto c : cases) {
    std::vector<unsigned char> data(c.stored);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i + 1);
    {
      tKXStream w(Path(), kxCreate);
      w.WriteLen(data.data(), c.stored);
      w.WriteObjectID(0xBEEF);  // what follows must still be found
      w.Close();
    }
    // Two bytes of length, the data and two bytes of ID: 24 for a block of 20.
    EXPECT_EQ(sys::FileSize(Path()), 2 + c.stored + 2);
    tKXStream r(Path(), kxRead);
    // Filled with 0xCC so that the zeros expected past the stored data can only come from ReadLen:
    // with 10 into 16, bytes 10 to 15 must have been cleared.
    std::vector<unsigned char> rec(c.record, 0xCC);
    r.ReadLen(rec.data(), c.record);
    for (uint16_t i = 0; i < c.record; ++i)
      EXPECT_EQ(rec[i], i < c.stored ? i + 1 : 0) << c.stored << " into " << c.record << " at " << i;
    // With 20 into 16 the four surplus bytes must be skipped too, or the ID would be read from
    // inside the block.
    EXPECT_EQ(r.ReadObjectID(), 0xBEEF);
    EXPECT_TRUE(r.Finished());
  }
}

TEST_F(KXStreamFixture, ShortStrings) {
  {
    tKXStream w(Path(), kxCreate);
    w.StrWrite("");
    w.StrWrite("Input 1");
    w.StrWrite(std::string(300, 'x'));  // a short string holds 255
    w.Close();
  }
  auto bytes = FileBytes(Path());
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 7);
  EXPECT_EQ(bytes[3], 0);
  // An empty string still costs its two length bytes, and the third is cut to 255 before it is
  // written: 2 + 9 + 257 = 268.
  EXPECT_EQ(bytes.size(), 2u + 2 + 7 + 2 + 255);
  tKXStream r(Path(), kxRead);
  EXPECT_EQ(r.StrRead(), "");
  EXPECT_EQ(r.Position(), 2);
  EXPECT_EQ(r.StrRead(), "Input 1");
  EXPECT_EQ(r.StrRead(), std::string(255, 'x'));
}

TEST_F(KXStreamFixture, OverlongStoredStringIsCutToAShortString) {
  // Builds by hand a string that StrWrite would have shortened, with an object ID behind it.
  std::vector<unsigned char> bytes;
  bytes.reserve(2 + 300 + 2);
  bytes.push_back(0x2C);  // 300
  bytes.push_back(0x01);
  bytes.insert(bytes.end(), 300, 'y');
  bytes.push_back(7);
  bytes.push_back(0);
  WriteBytes(Path(), bytes);
  tKXStream r(Path(), kxRead);
  EXPECT_EQ(r.StrRead(), std::string(255, 'y'));
  // Only 255 characters are returned, but the other 45 must be consumed as well, or this would
  // read two of the 'y' bytes as the ID.
  EXPECT_EQ(r.ReadObjectID(), 7);
}

TEST_F(KXStreamFixture, WrongObjectIdNamesBothIdsThePositionAndTheHelpContext) {
  {
    tKXStream w(Path(), kxCreate);
    w.StrWrite("abc");
    w.WriteObjectID(oid::Console);
    w.WriteObjectID(oid::ChannelBanks);
    w.Close();
  }
  tKXStream r(Path(), kxRead);
  // "abc" takes five bytes, so the first ID lies at 5 and the second at 7.
  r.StrRead();
  EXPECT_NO_THROW(r.CheckObjectID(oid::Console, "Console"));
  EXPECT_EQ(r.Position(), 7);  // a matching ID consumes exactly two bytes
  try {
    r.CheckObjectID(oid::IODeviceList, "IODeviceList");
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    // The position in the text is the one after the wrong ID was read: 7 + 2 = 9.
    EXPECT_STREQ(e.what(), "Invalid IODeviceList object: 243 read instead of 252 at position 00000009");
    // The help context is 1000 plus the ID that was expected, here 1000 + 252.
    EXPECT_EQ(e.HelpContext, 1252);
  }
}

TEST_F(KXStreamFixture, TruncatedDataIsAnErrorNotZeros) {
  WriteBytes(Path(), {10, 0, 1, 2, 3});  // a block of 10 with 3 bytes present
  tKXStream r(Path(), kxRead);
  unsigned char rec[10];
  EXPECT_THROW(r.ReadLen(rec, 10), EInOutError);
  tKXStream r2(Path(), kxRead);
  // One of the file's five bytes is left from here, half an object ID, which must raise as well.
  r2.SetPosition(4);
  EXPECT_THROW(r2.ReadObjectID(), EInOutError);
}

TEST_F(KXStreamFixture, LittleEndianFields) {
  {
    tKXStream w(Path(), kxCreate);
    w.WriteValue<int32_t>(-2);
    w.WriteValue<uint16_t>(0x1234);
    w.WriteValue<float>(1.0f);
    w.WriteValue<uint8_t>(9);
    w.Close();
  }
  // -2 is FE FF FF FF in two's complement and 1.0f is 3F800000, each with its lowest byte first;
  // no padding lies between the fields, so the file has 4 + 2 + 4 + 1 bytes.
  EXPECT_EQ(FileBytes(Path()), (std::vector<unsigned char>{0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0, 0, 0x80,
                                                           0x3F, 9}));
  tKXStream r(Path(), kxRead);
  EXPECT_EQ(r.ReadValue<int32_t>(), -2);
  EXPECT_EQ(r.ReadValue<uint16_t>(), 0x1234);
  EXPECT_EQ(r.ReadValue<float>(), 1.0f);
  EXPECT_EQ(r.ReadValue<uint8_t>(), 9);
  EXPECT_TRUE(r.Finished());
}

TEST_F(KXStreamFixture, WhileWritingTheSizeIsTheReservedMemoryInWholeMiB) {
  constexpr int64_t MiB = 1024 * 1024;
  struct tCase {
    int64_t End;       // the end of the data after a write
    int64_t Reserved;  // what Size reports then
  };
  // Once there is data, the reserve is the next whole MiB above its end, so an end exactly on a
  // boundary already takes one more: MiB gives 2 * MiB and 3 * MiB gives 4 * MiB.
  const tCase cases[] = {
      {0, 0}, {1, MiB}, {MiB - 1, MiB}, {MiB, 2 * MiB}, {MiB + 1, 2 * MiB}, {3 * MiB, 4 * MiB},
  };
  for (const auto& k : cases) {
    tKXStream w(Path("reserve.ses"), kxCreate);
    if (k.End > 0) {
      // Writing a single byte at End - 1 moves the end of the data to End without filling what
      // lies before it.
      w.Seek(k.End - 1, sys::TSeekOrigin::soBeginning);
      w.WriteValue<uint8_t>(7);
    }
    EXPECT_EQ(w.Size(), k.Reserved) << "end " << k.End;
    // Writing again inside what is reserved changes nothing; the file holds
    // the data only.
    w.Seek(0, sys::TSeekOrigin::soBeginning);
    w.WriteValue<uint8_t>(1);
    // For the case with End 0 this was the first write, so the reserve rises from 0 to one MiB and
    // the file gets one byte; the max covers that case.
    EXPECT_EQ(w.Size(), std::max<int64_t>(k.Reserved, MiB)) << "end " << k.End;
    w.Close();
    EXPECT_EQ(sys::FileSize(Path("reserve.ses")), std::max<int64_t>(k.End, 1)) << "end " << k.End;
  }
}

TEST_F(KXStreamFixture, FileAppearsOnlyWhenTheStreamIsClosed) {
  {
    tKXStream w(Path(), kxCreate);
    w.StrWrite("session");
    EXPECT_FALSE(sys::FileExists(Path()));
    EXPECT_EQ(w.Size(), 1024 * 1024);  // the memory reserved for it, not the data
    w.Close();
    // Two length bytes and the seven characters of "session".
    EXPECT_EQ(sys::FileSize(Path()), 9);
  }
  // Freed without Close: written by the destructor.
  { tKXStream w(Path("b.ses"), kxWrite); w.WriteObjectID(1); }
  EXPECT_EQ(sys::FileSize(Path("b.ses")), 2);
  // Freed after no writes: an empty file.
  { tKXStream w(Path("empty.ses"), kxCreate); }
  EXPECT_TRUE(sys::FileExists(Path("empty.ses")));
  EXPECT_EQ(sys::FileSize(Path("empty.ses")), 0);
  // Freed by an exception while it was being built: no file at all.
  try {
    tKXStream w(Path("broken.ses"), kxCreate);
    w.StrWrite("half");
    // The destructor saves on a normal exit from the scope, but here it runs while the exception
    // unwinds the stack and must drop the half-built data.
    throw std::runtime_error("save failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(sys::FileExists(Path("broken.ses")));
  // No stray temporary files are left beside the targets.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // Test.ses, b.ses and empty.ses.
  EXPECT_EQ(entries, 3);
}

TEST_F(KXStreamFixture, ExactlyOneMiBAndFoldersCreated) {
  // Neither folder exists yet; saving has to create both.
  std::string path = dir.path() + "/Sessions/Show/Big.ses";
  std::vector<unsigned char> chunk(4096);
  // The pattern repeats every 256 bytes, and the same chunk is written each time, so the last
  // chunk of the file can be compared with this one.
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i * 7);
  {
    tKXStream w(path, kxCreate);
    // 256 * 4096 is exactly one MiB, the point where the reserve already grows to two; the file
    // must still end at the data.
    for (int i = 0; i < 256; ++i) w.WriteBuffer(chunk.data(), 4096);
    w.Close();
  }
  EXPECT_EQ(sys::FileSize(path), 1024 * 1024);
  tKXStream r(path, kxRead);
  std::vector<unsigned char> back(4096);
  // Start of the last chunk, so reading 4096 bytes from here must end exactly at the end of the
  // file.
  r.SetPosition(4096 * 255);
  r.ReadBuffer(back.data(), 4096);
  EXPECT_EQ(back, chunk);
  EXPECT_TRUE(r.Finished());
}

TEST_F(KXStreamFixture, FailedSaveLeavesTheOldFileIntactAndRaises) {
  // Root is not held back by the folder's mode, so the save would succeed and the test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  std::string folder = dir.path() + "/ro";
  ASSERT_TRUE(sys::ForceDirectories(folder));
  std::string path = folder + "/Show.ses";
  // The old file has to be there before the folder is made read-only. After that no new entry can
  // be made beside it, although the file itself still has its own write permission.
  WriteBytes(path, {1, 2, 3});
  ::chmod(folder.c_str(), 0555);
  {
    tKXStream w(path, kxCreate);
    w.StrWrite("new contents");
    // The stream is destroyed right after this failed Close, so its destructor too must leave the
    // old file alone.
    EXPECT_THROW(w.Close(), EInOutError);
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(FileBytes(path), (std::vector<unsigned char>{1, 2, 3}));
}

TEST_F(KXStreamFixture, WriteErrorLeavesTheOldFileIntact) {
  // A file-size limit makes the data write fail even for root: a saver that
  // wrote in place would already have cut the old file.
  std::string path = Path();
  WriteBytes(path, {4, 5, 6});
  struct rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with EFBIG
  // instead.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, because a process without privileges can raise that again up
  // to the hard limit, but not the hard limit itself.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool raised = false;
  {
    tKXStream w(path, kxCreate);
    // 5000 bytes are well past the limit of 1000, while the old file of three bytes was written
    // before the limit applied.
    std::vector<unsigned char> data(5000, 7);
    w.WriteBuffer(data.data(), 5000);
    try {
      w.Close();
    } catch (const EInOutError& e) {
      raised = true;
      EXPECT_EQ(e.ErrorCode, EFBIG);
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The limit and the signal handler belong to the whole process, so both are put back before the
  // remaining checks and the tests that follow.
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(raised);
  EXPECT_EQ(FileBytes(path), (std::vector<unsigned char>{4, 5, 6}));
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);  // the partial new file is gone
}

TEST_F(KXStreamFixture, MissingFileCannotBeRead) {
  try {
    tKXStream r(Path("none.ses"), kxRead);
    FAIL();
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot access file " + Path("none.ses") + "\r\nPlease ensure drive is present and write-enabled");
  }
}

TEST_F(KXStreamFixture, UpdateInPlaceGrowsByHalf) {
  WriteBytes(Path(), std::vector<unsigned char>(100, 1));
  {
    tKXStream u(Path(), kxReadWrite);
    // Opened for update, the stream reports the size of its data, not that of the reserve as it
    // does while creating.
    EXPECT_EQ(u.Size(), 100);
    u.Seek(0, sys::TSeekOrigin::soEnd);
    std::vector<unsigned char> more(50, 2);
    u.WriteBuffer(more.data(), 50);  // room for half as much again
    // 100 bytes leave room up to 150; the write before this one filled it exactly, so a single
    // byte more has to raise.
    EXPECT_THROW(u.WriteBuffer(more.data(), 1), EInOutError);
    u.SetPosition(0);
    // The refused write leaves the stream usable: it can still be moved, read and closed.
    EXPECT_EQ(u.ReadValue<uint8_t>(), 1);
    u.Close();
  }
  auto bytes = FileBytes(Path());
  // The refused byte is not in the file, and the 50 appended ones are.
  ASSERT_EQ(bytes.size(), 150u);
  EXPECT_EQ(bytes[149], 2);
}

TEST_F(KXStreamFixture, MappedStreamCutsTheFileToItsData) {
  {
    TNonBufferedFileStream s(Path(), 4096, kxCreate);
    EXPECT_EQ(sys::FileSize(Path()), 4096);  // as large as the mapping while open
    s.WriteBuffer("abc", 3);
    EXPECT_EQ(static_cast<char*>(s.Memory())[1], 'b');
  }
  // On destruction the file shrinks from the 4096 bytes of the mapping to the three that were
  // written.
  EXPECT_EQ(sys::FileSize(Path()), 3);
  TNonBufferedFileStream r(Path(), kxRead);
  // A stream opened for reading can't change its size.
  EXPECT_THROW(r.SetSize(1), EInOutError);
  char buf[8] = {};
  // Asking for more than is left gives the count that was there; the zeros in buf then end the
  // string for the comparison below.
  EXPECT_EQ(r.Read(buf, 8), 3);
  EXPECT_EQ(std::string(buf), "abc");
}

TEST_F(KXStreamFixture, CopyFileViaStreams) {
  WriteBytes(Path("a"), {1, 2, 3, 4});
  WriteBytes(Path("b"), {9});
  // With true as the last argument an existing target is refused: the result is false and the
  // target keeps its bytes.
  EXPECT_FALSE(CopyFileViaStreams(Path("a"), Path("b"), true));
  EXPECT_EQ(FileBytes(Path("b")), (std::vector<unsigned char>{9}));
  EXPECT_TRUE(CopyFileViaStreams(Path("a"), Path("b"), false));
  EXPECT_EQ(FileBytes(Path("b")), (std::vector<unsigned char>{1, 2, 3, 4}));
  // A source without data must still produce a target file, not be taken for a failure.
  WriteBytes(Path("empty"), {});
  EXPECT_TRUE(CopyFileToNew(Path("empty"), Path("c")));
  EXPECT_EQ(sys::FileSize(Path("c")), 0);
  EXPECT_TRUE(CopyFileOverwrite(Path("a"), Path("c")));
  EXPECT_EQ(sys::FileSize(Path("c")), 4);
}

// --- lists -------------------------------------------------------------------------

namespace {
// List item that reports its own destruction: the destructor adds one to the counter behind Freed,
// so a test can tell a freed item from one merely taken off the list. A null Freed means it is not
// counted.
struct Entry {
  explicit Entry(int v, int* freed = nullptr) : Value(v), Freed(freed) {}
  ~Entry() {
    if (Freed) ++*Freed;
  }
  int Value;
  int* Freed;
};

// Stores each item as the ID 77 and a four-byte value, six bytes in all, and reads them back in
// that order. LoadItem checks the ID before it allocates, so a wrong ID leaves no half-made Entry
// behind. Loaded items take the list's own Freed, which therefore has to be set before Load.
class ItemList : public tKXObjectList<Entry> {
public:
  ItemList() : tKXObjectList<Entry>(4, "ItemListWithALongName") {}
  void* LoadItem(tKXStream& s) override {
    s.CheckObjectID(77, Description());
    return new Entry(s.ReadValue<int32_t>(), Freed);
  }
  void StoreItem(tKXStream& s, void* item) override {
    s.WriteObjectID(77);
    s.WriteValue<int32_t>(static_cast<Entry*>(item)->Value);
  }
  int* Freed = nullptr;
};
}  // namespace

TEST_F(KXStreamFixture, ListsStoreCountThenItemsAndOwnTheirItems) {
  int freed = 0;
  {
    ItemList l;
    EXPECT_EQ(l.Description(), "ItemListWithALo");  // 15 characters
    EXPECT_TRUE(l.AutoFree);
    for (int v : {5, 6, 7}) l.Add(new Entry(v, &freed));
    tKXStream w(Path(), kxCreate);
    l.Store(w);
    w.Close();
  }
  // The list has gone out of scope and, with AutoFree on, has deleted its three items.
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(sys::FileSize(Path()), 4 + 3 * 6);
  ItemList back;
  back.Freed = &freed;
  tKXStream r(Path(), kxRead);
  back.Load(r);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Item(2)->Value, 7);
  back.FreeItem(back.Items(0));
  EXPECT_EQ(freed, 4);
  // FreeItem deleted the item and also took it off the list, so 6 has moved up from index 1 to 0.
  EXPECT_EQ(back.Item(0)->Value, 6);
  back.AutoFree = false;
  Entry* keep = back.Item(0);
  // With AutoFree off FreeItem only takes the item off the list; the counter stays at 4 and the
  // test has to delete the entry itself.
  back.FreeItem(keep);
  EXPECT_EQ(freed, 4);
  delete keep;
  // Owning again, the list frees what it still holds when it goes.
  back.AutoFree = true;
}

TEST_F(KXStreamFixture, EmptyListLoadsWithItsDescriptionAndAutoFree) {
  { tKXStream w(Path(), kxCreate); w.WriteValue<int32_t>(0); }
  ItemList l;
  // Switched off first, so that the check below shows that Load itself turns it on, even when
  // there are no items.
  l.AutoFree = false;
  tKXStream r(Path(), kxRead);
  l.Load(r);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_TRUE(l.AutoFree);
  EXPECT_EQ(l.Description(), "ItemListWithALo");
}

TEST_F(KXStreamFixture, WrongIdInsideAListFreesWhatWasLoaded) {
  {
    tKXStream w(Path(), kxCreate);
    // Announces three items, but the second has the wrong ID, so loading stops there and never
    // misses the third.
    w.WriteValue<int32_t>(3);
    w.WriteObjectID(77);
    w.WriteValue<int32_t>(1);
    w.WriteObjectID(78);
    w.WriteValue<int32_t>(2);
  }
  int freed = 0;
  ItemList l;
  l.Freed = &freed;
  tKXStream r(Path(), kxRead);
  try {
    l.Load(r);
    FAIL();
  } catch (const EInOutError& e) {
    // 1000 plus the expected ID 77. The object's name in the text below is the list's description,
    // already cut to 15 characters.
    EXPECT_EQ(e.HelpContext, 1077);
    EXPECT_NE(std::string(e.what()).find("Invalid ItemListWithALo object: 78 read instead of 77"),
              std::string::npos);
  }
  EXPECT_EQ(l.Count(), 0);
  // Only the first item was ever created; the failed Load must free it and leave the list empty.
  EXPECT_EQ(freed, 1);
}

TEST_F(KXStreamFixture, BadIndexNamesTheListClass) {
  ItemList l;
  try {
    l.Items(3);
    FAIL();
  } catch (const EListError& e) {
    // The name in brackets is that of the derived class, in readable form and with its namespace,
    // though the index is checked on a plain ItemList object.
    EXPECT_STREQ(e.what(), "List index out of bounds (3) [(anonymous namespace)::ItemList]");
  }
}

TEST_F(KXStreamFixture, CopyToAndSameAs) {
  ItemList a, b;
  // The entries live on the stack and end up in both lists, so neither list may delete them.
  a.AutoFree = false;
  b.AutoFree = false;
  Entry x(1), y(2);
  a.Add(&x);
  a.Add(&y);
  EXPECT_FALSE(a.SameAs(&b));
  EXPECT_FALSE(a.SameAs(nullptr));
  a.CopyTo(b);
  EXPECT_TRUE(a.SameAs(&b));
  // Leaves b with y and x: the same items and the same count, but in another order, which SameAs
  // has to tell apart.
  b.Delete(0);
  b.Add(&x);
  EXPECT_FALSE(a.SameAs(&b));
}

namespace {
// Compares instead of subtracting, since x - y could overflow for values far apart.
int CompareInts(const void* a, const void* b) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
// Holds pointers to the test's own local integers, hence AutoFree off. Storing plays no part in
// the test, so both item methods are empty.
class IntRefList : public tSortedList {
public:
  IntRefList() : tSortedList(8, CompareInts, "Sorted") { AutoFree = false; }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};
}  // namespace

TEST(SortedList, SearchAndAddBeforeEqualKeys) {
  int a = 10, b = 20, c = 20, d = 30, e = 20;
  IntRefList l;
  l.Add(&d);
  l.Add(&a);
  l.Add(&b);
  l.Add(&c);
  // After the four calls the order is a, c, b, d.
  EXPECT_EQ(l.Items(0), &a);
  EXPECT_EQ(l.Items(1), &c);  // the later equal key goes first
  EXPECT_EQ(l.Items(2), &b);
  // Add returns the index the item went to: in front of the two other 20s, giving a, e, c, b, d.
  EXPECT_EQ(l.Add(&e), 1);
  int32_t index = -1;
  int key = 20;
  EXPECT_TRUE(l.Search(&key, index));
  // Among equal keys Search finds the first, which is the one added last.
  EXPECT_EQ(index, 1);
  key = 99;
  EXPECT_FALSE(l.Search(&key, index));
  // A key that is not found still sets index, to the place where it would be inserted: behind the
  // last item for 99, and between 10 and the first 20 for 15.
  EXPECT_EQ(index, l.Count());
  key = 15;
  EXPECT_FALSE(l.Search(&key, index));
  EXPECT_EQ(index, 1);
}

TEST_F(KXStreamFixture, DataListRecords) {
  {
    tDataList l(4, "Data");
    auto* empty = l.CreateItem(4, 300);
    // A record's size includes its four leading bytes, so one of size 4 has no data and the data
    // of a larger one starts at byte 4.
    EXPECT_EQ(tDataList::RecordSize(empty), 4);
    // Read as a signed 16-bit number, 0xFFFF would be -1 and sort before 5.
    auto* r1 = static_cast<unsigned char*>(l.CreateItem(8, 0xFFFF));  // unsigned key: last
    r1[4] = 0xAB;
    auto* first5 = l.CreateItem(6, 5);
    auto* second5 = l.CreateItem(6, 5);
    EXPECT_EQ(l.FindItem(5), second5);  // the one added last
    EXPECT_NE(first5, second5);
    EXPECT_EQ(l.FindItem(6), nullptr);
    EXPECT_EQ(tDataList::RecordKey(l.Items(0)), 5);
    EXPECT_EQ(tDataList::RecordKey(l.Items(3)), 0xFFFF);
    tKXStream w(Path(), kxCreate);
    l.Store(w);
    w.Close();
  }
  // The count and then the records in key order, 5, 5, 300 and 0xFFFF. Nothing else is stored, so
  // size and key travel inside the records themselves.
  EXPECT_EQ(sys::FileSize(Path()), 4 + 6 + 6 + 4 + 8);
  tDataList back(0, "Data");
  tKXStream r(Path(), kxRead);
  back.Load(r);
  ASSERT_EQ(back.Count(), 4);
  auto* rec = static_cast<unsigned char*>(back.FindItem(0xFFFF));
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(tDataList::RecordSize(rec), 8);
  EXPECT_EQ(rec[4], 0xAB);
  EXPECT_NE(back.FindItem(300), nullptr);
  // The comparison is back: new records still go in key order.
  back.CreateItem(4, 200);
  // 200 lands behind the two records with key 5 and before 300.
  EXPECT_EQ(tDataList::RecordKey(back.Items(2)), 200);
}

TEST_F(KXStreamFixture, IntegerListNeverFreesItsItems) {
  {
    tIntegerList l(4, "Ints");
    EXPECT_FALSE(l.AutoFree);
    for (int32_t v : {-1, 0, 123456789}) l.AddInteger(v);
    tKXStream w(Path(), kxCreate);
    l.Store(w);
    w.Close();
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
  }
  // The count 3 and then four bytes for each number, lowest byte first; 123456789 is 0x075BCD15.
  EXPECT_EQ(FileBytes(Path()), (std::vector<unsigned char>{3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x15,
                                                           0xCD, 0x5B, 0x07}));
  tIntegerList back(0, "Ints");
  tKXStream r(Path(), kxRead);
  back.Load(r);
  // Unlike ItemList, whose Load turns AutoFree on, this list must keep it off after loading.
  EXPECT_FALSE(back.AutoFree);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Integers(0), -1);
  EXPECT_EQ(back.Integers(2), 123456789);
}
