// The crash-recovery store: what it records, the two files it writes in
// turn, the label it sends the engine host, which file it chooses after a
// crash, and the values it puts back.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "console/sessions/EngineNVRAM.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "platform/sys/Sys.h"
#include "support/ConsoleFixture.h"
#include "support/SimulatedEngine.h"

using consoletest::ConsoleWorld;
using consoletest::ReadFileBytes;
using consoletest::WriteFileBytes;

namespace {

// Drives the global NVRManager on a small built console and checks it through the recovery files'
// bytes. Tests of writing call Detect, set values on controllers, report them with
// UpdateController and then call StoreControllers. Tests of recovery first put files made with
// Check in place, so that Detect has something to choose from. As the manager is global, it is
// replaced by a fresh one before and after each test.
class RecoveryStore : public ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    NVRManager = tNVRManager();
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    ConsoleRec = rec;
    Build(rec);
  }
  void TearDown() override {
    NVRManager = tNVRManager();
    ConsoleWorld::TearDown();
  }

  // Collects the first n controllers in module order that have a Lib with DataType up to 2. The
  // console may hold fewer, so callers assert the size before indexing.
  std::vector<tController*> Controllers(size_t n) {
    std::vector<tController*> v;
    TheConsole->ForEachModule([&](tModule* m) {
      for (int32_t i = 0; i < m->Count() && v.size() < n; ++i)
        if (tController* c = m->Controller(i); c && c->Lib && c->Lib->DataType <= 2) v.push_back(c);
    });
    return v;
  }

  // Builds a valid check record stamped with the local time of when. The tm fields count years
  // from 1900 and months from 0, hence the additions. The snapshot index is fixed at 3, which the
  // layout and recovery tests expect back.
  static tNVRCheckRec Check(uint16_t sequence, std::time_t when) {
    std::tm lt{};
    localtime_r(&when, &lt);
    tNVRCheckRec r;
    r.Signature = "Kelvra ";
    r.Year = uint16_t(lt.tm_year + 1900);
    r.Month = uint16_t(lt.tm_mon + 1);
    r.Day = uint16_t(lt.tm_mday);
    r.Hour = uint16_t(lt.tm_hour);
    r.Min = uint16_t(lt.tm_min);
    r.Sec = uint16_t(lt.tm_sec);
    r.SequenceID = sequence;
    r.CurrentSnapshotIndex = 3;
    return r;
  }
  static void WriteCheck(const std::string& f, const tNVRCheckRec& r) { WriteFileBytes(f, tNVRManager::CheckToBytes(r)); }
};

TEST_F(RecoveryStore, CheckRecordHasItsFixedLayout) {
  tNVRCheckRec r = Check(0x1234, std::time(nullptr));
  r.Year = 2026;
  const auto b = tNVRManager::CheckToBytes(r);
  ASSERT_EQ(b.size(), 24u);
  // The signature is stored as a length byte and its 7 characters, filling bytes 0 to 7.
  // Little-endian 16-bit words follow: the year at 8, five more date and time words, the sequence
  // at 20 and the snapshot index at 22.
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 8), "Kelvra ");
  EXPECT_EQ(b[8] | b[9] << 8, 2026);
  EXPECT_EQ(b[20] | b[21] << 8, 0x1234);
  EXPECT_EQ(b[22], 3);
}

TEST_F(RecoveryStore, ChangesAreRecordedOnceAndWrittenToTheFilesInTurn) {
  NVRManager.Detect(0);
  auto c = Controllers(2);
  ASSERT_EQ(c.size(), 2u);
  c[0]->SetOutputValue(true, true, 1.5f);
  NVRManager.UpdateController(c[0]);
  c[1]->SetOutputValue(true, true, 2.5f);
  NVRManager.UpdateController(c[1]);
  c[0]->SetOutputValue(true, true, 3.5f);
  NVRManager.UpdateController(c[0]);
  // Three updates fill two places, because the second change of c[0] reuses the place it already
  // has.
  EXPECT_EQ(NVRManager.NextNVRAddress, 2u);
  NVRManager.StoreControllers();
  // With no file chosen, A stays the current one and the write goes to B.
  const auto a = ReadFileBytes(RecoveryFileB());
  // The 24-byte check record is followed by 12 bytes for each controller: five ID bytes, three of
  // padding, then the value. The first value is thus at 24 + 8 = 32.
  ASSERT_EQ(a.size(), 24u + 2 * 12);
  const tNVRCheckRec ca = tNVRManager::CheckFromBytes(a.data());
  EXPECT_EQ(ca.SequenceID, 2) << "the first write of a run";
  EXPECT_EQ(a[24], c[0]->ID.Parameter);
  EXPECT_EQ(a[28], c[0]->ID.ChannelType);
  // The value as a little-endian single, whatever the host's order.
  EXPECT_EQ(std::vector<uint8_t>(a.begin() + 32, a.begin() + 36), (std::vector<uint8_t>{0x00, 0x00, 0x60, 0x40}))
      << "one record, the later value 3.5";
  // Nothing changed: no write.
  NVRManager.StoreControllers();
  // The writes alternate, so a second one would have created file A; its absence shows that
  // nothing was written.
  EXPECT_FALSE(sys::FileExists(RecoveryFileA()));
  // A save clears the record: the next write is 24 bytes to the other file.
  NVRManager.ClearRecovery();
  // Places count from 1, and 0 means that the controller has none in the record.
  EXPECT_EQ(c[0]->NVRaddress, 0u);
  NVRManager.StoreControllers();
  const auto b = ReadFileBytes(RecoveryFileA());
  ASSERT_EQ(b.size(), 24u);
  EXPECT_EQ(tNVRManager::CheckFromBytes(b.data()).SequenceID, 3);
  // Stop removes both files, so a later Detect finds nothing to recover.
  NVRManager.Stop();
  EXPECT_FALSE(sys::FileExists(RecoveryFileA()));
  EXPECT_FALSE(sys::FileExists(RecoveryFileB()));
}

TEST_F(RecoveryStore, TheFileChosenAfterACrash) {
  const std::time_t now = std::time(nullptr);
  struct Case {
    const char* what;
    uint16_t a, b;
    long ageA, ageB;  // seconds
    int state;
    const char* chosen;  // "A", "B"
    bool recovery;
  };
  // In the first row label 7 picks A although B is five seconds newer. In the fourth the label
  // names A too, but its age rules it out. In the last, label 0 equals A's sequence and still must
  // not select it.
  const std::vector<Case> cases = {
      {"label names the older file", 7, 8, 10, 5, 7, "A", true},
      {"no label: the newer", 7, 8, 10, 5, 0, "B", true},
      {"label of neither: the newer", 7, 8, 5, 10, 99, "A", true},
      {"A three days old", 7, 8, 3 * 86400, 5, 7, "B", true},
      {"both three days old", 7, 8, 3 * 86400, 3 * 86400, 7, "A", false},
      {"sequence 0 never valid", 0, 8, 5, 5, 0, "B", true},
  };
  for (const Case& c : cases) {
    NVRManager = tNVRManager();
    WriteCheck(RecoveryFileA(), Check(c.a, now - c.ageA));
    WriteCheck(RecoveryFileB(), Check(c.b, now - c.ageB));
    NVRManager.Detect(c.state);
    // Detected only tells that Detect has run: it is true even where both files are too old and
    // Recovery stays false.
    EXPECT_TRUE(NVRManager.Detected) << c.what;
    EXPECT_EQ(NVRManager.Recovery, c.recovery) << c.what;
    EXPECT_EQ(sys::ExtractFileName(NVRManager.RecoveryFilename), std::string("_recovery") + c.chosen + ".dat")
        << c.what;
  }
  // Missing files: nothing to recover.
  NVRManager.Stop();
  NVRManager = tNVRManager();
  NVRManager.Detect(0);
  EXPECT_FALSE(NVRManager.Recovery);
}

TEST_F(RecoveryStore, LabelsGoOnAfterTheLargerNumberAndWrapAt32767) {
  const std::time_t now = std::time(nullptr);
  WriteCheck(RecoveryFileA(), Check(40, now));
  WriteCheck(RecoveryFileB(), Check(41, now - 5));
  NVRManager.Detect(40);
  EXPECT_EQ(sys::ExtractFileName(NVRManager.RecoveryFilename), "_recoveryA.dat");
  // Clearing counts as a change, so the store that follows writes even with no controller
  // recorded.
  NVRManager.ClearRecovery();
  NVRManager.StoreControllers();
  // The chosen file stays; the write goes to the other one with 42.
  EXPECT_EQ(tNVRManager::CheckFromBytes(ReadFileBytes(RecoveryFileB()).data()).SequenceID, 42);
  EXPECT_EQ(tNVRManager::CheckFromBytes(ReadFileBytes(RecoveryFileA()).data()).SequenceID, 40);

  // The number after 32767 is 1, not 0, since a file with sequence 0 is never valid.
  // ChangedSinceWrite is set by hand because a store without a change would write nothing and
  // leave the number as it is.
  NVRManager.CheckRecord.SequenceID = 32766;
  NVRManager.ChangedSinceWrite = true;
  NVRManager.StoreControllers();
  EXPECT_EQ(NVRManager.CheckRecord.SequenceID, 32767);
  NVRManager.ChangedSinceWrite = true;
  NVRManager.StoreControllers();
  EXPECT_EQ(NVRManager.CheckRecord.SequenceID, 1);
}

TEST_F(RecoveryStore, RecoveredValuesGoBackOntoTheControllers) {
  auto c = Controllers(4);
  ASSERT_EQ(c.size(), 4u);
  std::vector<uint8_t> file = tNVRManager::CheckToBytes(Check(5, std::time(nullptr)));
  // Appends one 12-byte controller record as the store lays it out, with the value's low byte
  // first on any host.
  auto record = [&file](const tControlID& id, float v) {
    const uint8_t b[8] = {id.Parameter, id.Module, id.Band, id.Channel, id.ChannelType, 0, 0, 0};
    file.insert(file.end(), b, b + 8);
    const uint32_t w = std::bit_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(w >> (8 * i)));
  };
  // Both the output and the next value already equal the recorded 0.25, so recovery has nothing to
  // change here.
  c[3]->SetOutputValue(true, true, 0.25f);
  c[3]->NextValue = 0.25f;
  record(c[0]->ID, 0.5f);
  record(c[1]->ID, 0.75f);
  record(c[3]->ID, 0.25f);  // already there: untouched
  record(tControlID(1, 2, 3, 200, 1), 9.0f);  // no such controller: skipped
  file.insert(file.end(), {1, 2, 3, 4, 5});  // a partial record is ignored
  WriteFileBytes(RecoveryFileA(), file);
  NVRManager.Detect(5);
  ASSERT_TRUE(NVRManager.Recovery);
  EXPECT_EQ(NVRManager.RecoverSnapshotIndex(), 3);
  NVRManager.RecoverControllers();
  // The output values are looked at only after the queued inputs have been processed.
  ProcessQueuedInputs();
  EXPECT_EQ(c[0]->OutputValue, 0.5f);
  EXPECT_EQ(c[1]->OutputValue, 0.75f);
  EXPECT_EQ(c[3]->OutputValue, 0.25f);
  EXPECT_EQ(c[3]->Changes & 8, 0) << "an equal value is left alone";
  // What came back stays in the record until a session file holds it: a
  // second crash before that recovers it again.
  EXPECT_EQ(NVRManager.NextNVRAddress, 3u) << "the three controllers that exist";
  NVRManager.EndRecovery();
  NVRManager.StoreControllers();
  // File A was the chosen one, so the write goes to B and A is kept. The recovered values are in
  // it without any new UpdateController call.
  const auto written = ReadFileBytes(RecoveryFileB());
  ASSERT_EQ(written.size(), 24u + 3 * 12);
  EXPECT_EQ(written[24], c[0]->ID.Parameter);
  float v;
  // The second record starts at 24 + 12 = 36 and its value 8 bytes later, at 44.
  std::memcpy(&v, &written[24 + 12 + 8], 4);
  EXPECT_EQ(v, 0.75f);
}

// A save takes its image, and only what the image held leaves the record
// when the file is on disk: a change made meanwhile stays.
TEST_F(RecoveryStore, OnlyWhatTheSavedImageHeldLeavesTheRecord) {
  NVRManager.Detect(0);
  auto c = Controllers(3);
  ASSERT_EQ(c.size(), 3u);
  c[0]->SetOutputValue(true, true, 1.5f);
  NVRManager.UpdateController(c[0]);
  c[1]->SetOutputValue(true, true, 2.5f);
  NVRManager.UpdateController(c[1]);
  // The mark separates the changes before it from those after: c[0] and c[1] are in the image, but
  // c[0] changes again below and so must outlive the save.
  const uint64_t image = NVRManager.ImageMark();
  c[2]->SetOutputValue(true, true, 3.5f);
  NVRManager.UpdateController(c[2]);
  c[0]->SetOutputValue(true, true, 4.5f);
  NVRManager.UpdateController(c[0]);
  NVRManager.ClearSaved(image);
  EXPECT_EQ(NVRManager.NextNVRAddress, 2u);
  EXPECT_EQ(c[1]->NVRaddress, 0u) << "held by the file";
  EXPECT_EQ(c[0]->NVRaddress, 1u) << "changed after the image";
  // When c[1] leaves, the record closes up: c[2] moves from place 3 to 2. Its stored address must
  // follow, or its next update would land in the wrong place.
  EXPECT_EQ(c[2]->NVRaddress, 2u);
  // A later change goes on in the record's new place.
  c[2]->SetOutputValue(true, true, 5.5f);
  NVRManager.UpdateController(c[2]);
  EXPECT_EQ(NVRManager.NextNVRAddress, 2u);
  NVRManager.StoreControllers();
  const auto written = ReadFileBytes(RecoveryFileB());
  ASSERT_EQ(written.size(), 24u + 2 * 12);
  float v0, v2;
  std::memcpy(&v0, &written[24 + 8], 4);
  std::memcpy(&v2, &written[24 + 12 + 8], 4);
  EXPECT_EQ(written[24], c[0]->ID.Parameter);
  EXPECT_EQ(v0, 4.5f);
  EXPECT_EQ(v2, 5.5f);
  // A save whose image holds everything empties the record.
  NVRManager.ClearSaved(NVRManager.ImageMark());
  EXPECT_EQ(NVRManager.NextNVRAddress, 0u);
  EXPECT_EQ(c[0]->NVRaddress, 0u);
}

TEST_F(RecoveryStore, EachWriteSendsItsLabelToTheEngineHost) {
  enginetest::tSimulatedEngine engine;
  ASSERT_TRUE(engine.Start());
  NVRManager.Detect(0);
  // Gives the store something to write, as it sends no label without a write.
  NVRManager.ClearRecovery();
  NVRManager.StoreControllers();
  ASSERT_TRUE(engine.Settle());
  engine.Stop();
  const uint16_t sequence = NVRManager.CheckRecord.SequenceID;
  bool seen = false;
  for (const auto& m : engine.arrived)
    if (m.ID() == 0x00FF) {
      // The label is the sequence number just written, the one Detect compares with the files'
      // numbers after a crash.
      EXPECT_EQ(m.Data(0), sequence);
      seen = true;
    }
  EXPECT_TRUE(seen);
}

}  // namespace
