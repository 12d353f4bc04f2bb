// The locate points: one point per time, keys moved between points and
// the slots they fill, a keyed point deleted, and the stored list read and
// written byte for byte (section 221), with a point of a wrong object ID
// refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TransportWorld.h"
#include "automation/LocatesList.h"
#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "support/TempDir.h"

namespace {

using transporttest::TransportWorld;

// A file that cannot be opened gives an empty vector rather than an error, so a missing file shows
// up as a mismatch in the caller's comparison.
std::vector<uint8_t> FileBytes(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
void WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream f(Path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// The list under test is one global object shared by every test, so the fixture empties it before
// and after each one. Without that, points left by one test would shift the indices the next one
// expects.
class LocatePoints : public TransportWorld {
protected:
  void SetUp() override {
    TransportWorld::SetUp();
    LocatesList().Clear();
  }
  void TearDown() override {
    LocatesList().Clear();
    TransportWorld::TearDown();
  }
  static tLocatesList& L() { return LocatesList(); }
  // The points as "time:key:name", in list order.
  static std::vector<std::string> Points() {
    std::vector<std::string> v;
    for (int32_t i = 0; i < L().Count(); ++i) {
      const tLocateRec* p = L().LocatePoint(i);
      v.push_back(std::to_string(p->Timecode) + ":" + std::to_string(p->ncButton) + ":" + p->Name);
    }
    return v;
  }
  // Writes the global list to a new file and returns its bytes. The stream is closed before the
  // file is read back, so nothing is still held in it.
  std::vector<uint8_t> Stored() {
    const std::string path = files.file("stored" + std::to_string(++n) + ".bin");
    {
      tKXStream s(path, kxCreate);
      L().Store(s);
      s.Close();
    }
    return FileBytes(path);
  }
  // Builds a separate list from the bytes; the global list stays untouched until a test hands the
  // result to TakeLoadedLocates. An exception thrown while loading passes straight through to the
  // caller.
  std::unique_ptr<tLocatesList> Read(const std::vector<uint8_t>& Bytes) {
    const std::string path = files.file("read" + std::to_string(++n) + ".bin");
    WriteBytes(path, Bytes);
    tKXStream s(path, kxRead);
    return std::make_unique<tLocatesList>(s);
  }
  testsupport::TempDir files;
  // Shared by Stored and Read and raised before each use, so no file name repeats within a test.
  int n = 0;
};

TEST_F(LocatePoints, CapturingTheSameTimeTwiceMakesOnePoint) {
  EXPECT_EQ(L().CreateLocatePoint(800, lbNone), 0);
  EXPECT_EQ(L().CreateLocatePoint(400, lbNone), 0);
  // The result is the point's index in time order: 400 went in ahead of 800, so the second capture
  // of 800 finds the existing point at 1.
  EXPECT_EQ(L().CreateLocatePoint(800, lbNone), 1);
  EXPECT_EQ(Points(), (std::vector<std::string>{"400:0:", "800:0:"}));
}

TEST_F(LocatePoints, KeysMoveBetweenPointsAndFillTheirSlots) {
  struct {
    const char* what;
    int32_t time;
    uint8_t key;
    std::vector<std::string> points;
    int slotKey;
    int32_t slot;
  } steps[] = {
      {"L2 on a first point", 1000, lbL2, {"1000:12:"}, lbL2, 1000},
      {"L2 on a second point takes it from the first", 2000, lbL2, {"1000:0:", "2000:12:"}, lbL2, 2000},
      {"RTZ on a point at 0", 0, lbRTZ, {"0:10:", "1000:0:", "2000:12:"}, lbRTZ, 0},
      {"the same time again with L4 keeps one point", 1000, lbL4, {"0:10:", "1000:14:", "2000:12:"}, lbL4, 1000},
  };
  // The rows build on each other, as the list is not cleared between them; each row's points are
  // the whole list after its step, so their order matters.
  for (const auto& s : steps) {
    L().CreateLocatePoint(s.time, s.key);
    EXPECT_EQ(Points(), s.points) << s.what;
    EXPECT_EQ(T().Slot(s.slotKey), s.slot) << s.what;
  }
  // Taking the key away leaves the slot as it was.
  L().AssignLocateToButton(1, lbNone);
  EXPECT_EQ(Points(), (std::vector<std::string>{"0:10:", "1000:0:", "2000:12:"}));
  EXPECT_EQ(T().Slot(lbL4), 1000);
}

TEST_F(LocatePoints, ChangingTheTimeOfAKeyedPointReSortsItAndSetsTheSlot) {
  L().CreateLocatePoint(100, lbRTZ);
  L().CreateLocatePoint(500, lbNone);
  // Index 0 is the point at 100. Moved to 900 it sorts behind 500, and the call returns its new
  // index, 1.
  EXPECT_EQ(L().ChangeLocatePoint(0, 900), 1);
  EXPECT_EQ(Points(), (std::vector<std::string>{"500:0:", "900:10:"}));
  EXPECT_EQ(T().Slot(lbRTZ), 900);
  // An index outside the list gives -1.
  EXPECT_EQ(L().ChangeLocatePoint(5, 1), -1);
}

TEST_F(LocatePoints, DeletingAKeyedPointLeavesTheSlotAtItsTime) {
  L().CreateLocatePoint(1200, lbL1);
  L().DeleteLocatePoint(0);
  EXPECT_EQ(L().Count(), 0);
  EXPECT_EQ(T().Slot(lbL1), 1200);
  EXPECT_EQ(L().PointOnKey(lbL1), nullptr);
  L().DeleteLocatePoint(3);  // outside the list: nothing
}

TEST_F(LocatePoints, TheStoredListIsReadAndWrittenByteForByteAndFillsTheSlots) {
  // Count 2; each point: object ID 220, the name, the 5-byte block; the
  // filler.
  const std::vector<uint8_t> image = {2, 0, 0, 0,                                  //
                                      220, 0, 5, 0, 'v', 'e', 'r', 's', 'e',       //
                                      5, 0, 0x90, 0x01, 0, 0, 11,                  // 400 on L1
                                      220, 0, 0, 0,                                //
                                      5, 0, 0x00, 0x7D, 0, 0, 0,                   // 32000, no key
                                      7};
  auto read = Read(image);
  ASSERT_EQ(read->Count(), 2);
  EXPECT_EQ(read->Filler, 7);
  // Ownership passes to the callee here, so the checks made through read have to come before this
  // line.
  TakeLoadedLocates(std::move(read));
  EXPECT_EQ(Points(), (std::vector<std::string>{"400:11:verse", "32000:0:"}));
  EXPECT_EQ(T().Slot(lbL1), 400);
  // The filler has to survive the round trip too, since the image ends with it.
  EXPECT_EQ(Stored(), image);
}

TEST_F(LocatePoints, ALongNameIsCutToThirtyCharactersAndAShortBlockReadsZero) {
  const std::string name(40, 'n');
  std::vector<uint8_t> image = {1, 0, 0, 0, 220, 0, 40, 0};
  image.insert(image.end(), name.begin(), name.end());
  // The block gives its length as 3, so only the low three bytes of the time are present: 0x10,
  // 0x20, 0x30 make 0x302010, and the key reads 0. The last 0 is the filler.
  image.insert(image.end(), {3, 0, 0x10, 0x20, 0x30, 0});
  auto read = Read(image);
  ASSERT_EQ(read->Count(), 1);
  // All 40 stored characters must be consumed though 30 are kept, or the block after the name
  // would be read from the wrong place.
  EXPECT_EQ(read->LocatePoint(0)->Name, std::string(30, 'n'));
  EXPECT_EQ(read->LocatePoint(0)->Timecode, 0x302010);
  EXPECT_EQ(read->LocatePoint(0)->ncButton, 0);
}

TEST_F(LocatePoints, APointWithAnotherObjectIDFailsToLoad) {
  // Complete apart from the ID: count 1, ID 221, an empty name, a full 5-byte block and the
  // filler, so the load cannot fail for being too short.
  const std::vector<uint8_t> image = {1, 0, 0, 0, 221, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
  try {
    Read(image);
    FAIL() << "read";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid LocatePoints object: 221 read instead of 220"), std::string::npos)
        << e.what();
  }
}

}  // namespace
