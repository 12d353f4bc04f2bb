// Session files: the header and its table, the writer and the loader, and
// what happens to the old file and the running console when either fails.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "console/sessions/SessionFile.h"
#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/model/IODevices.h"
#include "links/io/OptocoreMaps.h"
#include "core/model/RackTable.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/PivexProcessors.h"
#include "core/modules/SendModules.h"
#include "platform/sys/Sys.h"
#include "support/FileSizeLimit.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestSeams.h"
#include "support/PatternControllers.h"
#include "SessionStores.h"

using consoletest::ResetConsoleWorld;
using consoletest::ReadFileBytes;
using consoletest::WriteFileBytes;

namespace {

class SessionFiles : public sessiontest::SessionWorld {
protected:
  void SetUp() override {
    SessionWorld::SetUp();
    // Plain modules: the values set below are arbitrary, and what the
    // processing modules make of them is not what a session file keeps.
    ModuleFactoryOverride = [](tChannel* c, const tControlID& id) -> tModule* { return NewModule(c, id); };
  }

  // A small console with a few values away from their defaults.
  void BuildSmallConsole(float SampleFrequency = 96000) {
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    rec.nInputs[1] = 2;
    rec.nAuxes[0] = 4;
    rec.nGroups[1] = 2;
    rec.SampleFrequency = SampleFrequency;
    rec.OscLevel = -18.5f;
    rec.MeterPeakHold = 1234;
    rec.Archive = 2;
    ConsoleRec = rec;
    Build(rec);
    TheConsole->BuildBanks();
    ConsoleLayout.MasterFlipped = 1;
    ConsoleLayout.MasterFaderChannelIDs[0] = 0x0601;
    DropDuplicateSocketGroups();
    int n = 0;
    TheConsole->ForEachModule([&n](tModule* m) {
      for (int32_t i = 0; i < m->Count(); ++i)
        if (tController* c = m->Controller(i); c && (++n % 7) == 0) c->SetOutputValue(true, true, float(n % 100) / 4.0f);
    });
  }

  // A console built at 96 kHz holds the socket groups of rack 3 twice;
  // every load keeps only the first, so a console compared across a load
  // is taken without the second.
  static void DropDuplicateSocketGroups() {
    std::set<uint8_t> seen;
    for (int32_t g = 0; g < TheConsole->Count();) {
      tGroup* group = TheConsole->Group(g);
      if (group->ID > 27 && !seen.insert(group->ID).second) {
        TheConsole->FreeItem(group);
        continue;
      }
      ++g;
    }
  }

  tFileHeaderRec Header(const std::string& path, int* result = nullptr, uint8_t kind = fkind::Detect,
                        uint8_t* type = nullptr) {
    tKXStream s(path, kxRead);
    tFileHeaderRec h;
    uint8_t t = 0;
    const int r = ReadFileHeader(s, kind, t, h);
    if (result) *result = r;
    if (type) *type = t;
    return h;
  }

  int HeaderResult(const std::vector<uint8_t>& bytes, uint8_t kind = fkind::Detect, uint8_t* type = nullptr) {
    const std::string path = dir.file("probe" + std::to_string(++probes) + ".ses");
    WriteFileBytes(path, bytes);
    int r = -1;
    Header(path, &r, kind, type);
    return r;
  }

  // A minimal valid file: header, one 4-byte section, end entry.
  static std::vector<uint8_t> MinimalFile(const tFileSignature& sig, uint16_t build = 1200) {
    tFileHeaderRec h;
    h.Signature = sig;
    h.BuildNumber = build;
    h.Offsets[0] = 456;
    h.Offsets[1] = 456;
    h.Tags[1] = 201;
    h.Offsets[2] = 460;
    const auto b = h.ToBytes();
    std::vector<uint8_t> v(b.begin(), b.end());
    v.insert(v.end(), {1, 2, 3, 4});
    return v;
  }

  static void PutI32(std::vector<uint8_t>& v, size_t at, int32_t x) { std::memcpy(&v[at], &x, 4); }

  // Every controller's value, in console order.
  // The times a snapshot is stamped with are set to 0: two snapshots of
  // the same console compare equal.
  std::vector<uint8_t> StoreValues() {
    return StoreBytes([](tKXStream& s) {
      tConsoleSnapshot snap = tConsoleSnapshot::Create(*TheConsole);
      snap.TimeStored = 0;
      for (tChannelSnapshot& c : snap.Channels)
        for (tModuleSnapshot& m : c.ModuleSnapshots) m.TimeStored = 0;
      snap.Store(s);
    });
  }

  int probes = 0;
};

TEST_F(SessionFiles, ConsoleRecordStoresEveryFieldInItsPlace) {
  tConsoleRec r;
  r.StereoMode = 3;
  r.nInputs[7] = 0x1234;
  r.nGroups[0] = 0x0102;
  r.OscSurroundIDLevel = 1.5f;
  r.SampleFrequency = 44100;
  r.Archive = 1;
  r.FaderDetents = {9, 8, 7, 6};
  r.FennikRackDisplayOptions = 0xA5;
  const auto b = ConsoleRecToBytes(r);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[16], 0x34);
  EXPECT_EQ(b[17], 0x12);
  EXPECT_EQ(b[34], 0x02);
  float f;
  std::memcpy(&f, &b[65], 4);
  EXPECT_EQ(f, 1.5f);
  std::memcpy(&f, &b[83], 4);
  EXPECT_EQ(f, 44100.0f);
  EXPECT_EQ(b[101], 1);
  EXPECT_EQ(b[116], 9);
  EXPECT_EQ(b[122], 0xA5);
  EXPECT_EQ(ConsoleRecToBytes(ConsoleRecFromBytes(b)), b);
}

TEST_F(SessionFiles, SavedSessionLoadsBackEqualWithHeaderAndTable) {
  BuildSmallConsole();
  SessionState.ConsoleTitle = "Main Hall";
  SessionState.SessionName = "Matinee";
  const std::vector<uint8_t> consoleBefore = StoreConsole();
  const std::vector<uint8_t> valuesBefore = StoreValues();
  const tConsoleRec recBefore = ConsoleRec;
  const std::vector<uint8_t> banksBefore = StoreBytes([](tKXStream& s) { ChannelBanks->Store(s); });
  const std::string path = dir.file("show.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  // Archive 2 is never written; the extension bits always are.
  EXPECT_EQ(ConsoleRec.Archive, 0);
  EXPECT_EQ(ConsoleRec.ExtensionsUsed, 8 + 16);
  EXPECT_TRUE(SessionState.IsSession);

  const std::vector<uint8_t> file = ReadFileBytes(path);
  ASSERT_GT(file.size(), 456u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 27), std::string("Kelvra     Tr5 .SES vJ   \r\0", 27));
  int r = -1;
  uint8_t kind = fkind::Detect, type = 0;
  const tFileHeaderRec h = Header(path, &r, kind, &type);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(h.HeaderSize, 456);
  EXPECT_EQ(h.BuildNumber, sys::BuildNumber());
  EXPECT_EQ(h.ConsoleRecBytes, ConsoleRecToBytes(ConsoleRec));
  EXPECT_EQ(type, kTarsine5ConsoleType);
  EXPECT_EQ(h.Offsets[0], 456);
  EXPECT_EQ(h.Tags[0], 0);
  // Without dynamic automation, notes, custom names or the plug-in link
  // the optional sections are left out; the rest keep the format's order.
  const std::vector<uint8_t> want = {219, 246, 252, 201, 210, 211, 243, 212, 228, 217, 232, 234, 236,
                                     237, 221, 207, 248, 249, 250, 226, 208, 227, 229, 225, 0};
  const std::vector<uint8_t> tags(h.Tags.begin() + 1, h.Tags.begin() + 1 + int(want.size()));
  EXPECT_EQ(tags, want);
  const size_t end = want.size();
  EXPECT_EQ(h.Offsets[end], int32_t(file.size()));
  // The rack table is one block of 50 records of 210 bytes.
  EXPECT_EQ(SectionSize(246, h), 2 + 2 + 10500);
  for (size_t i = end + 1; i < 40; ++i) EXPECT_EQ(h.Offsets[i], 0) << i;
  EXPECT_EQ(SectionSize(212, h), 2 + 807);
  EXPECT_EQ(SectionIndex(243, h), 7);
  EXPECT_EQ(SectionIndex(219, h), 1);

  // Change everything, then load the file back.
  ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, dir.path());
  tConsoleRec other;
  other.nInputs[0] = 2;
  ConsoleRec = other;
  Build(other);
  SessionState = tSessionState();
  std::string error;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  ProcessQueuedInputs();
  EXPECT_EQ(StoreConsole(), consoleBefore);
  EXPECT_EQ(StoreValues(), valuesBefore);
  EXPECT_EQ(StoreBytes([](tKXStream& s) { ChannelBanks->Store(s); }), banksBefore);
  EXPECT_EQ(ConsoleLayout.MasterFlipped, 1);
  EXPECT_EQ(ConsoleLayout.MasterFaderChannelIDs[0], 0x0601);
  EXPECT_EQ(ConsoleRec.MeterPeakHold, recBefore.MeterPeakHold);
  EXPECT_EQ(ConsoleRec.SampleFrequency, 96000.0f);
  EXPECT_EQ(SessionState.ConsoleTitle, "Main Hall");
  EXPECT_EQ(SessionState.SessionName, "Matinee");
  EXPECT_EQ(SessionFileVersion, sys::BuildNumber());

  std::string text;
  tFileHeaderRec th;
  uint8_t k = fkind::Detect;
  EXPECT_EQ(ReadSessionTitle(path, k, type, 31, text, th), 0);
  EXPECT_EQ(text, "Main Hall Matinee");
  EXPECT_EQ(ReadSessionTitle(dir.file("none.ses"), k, type, 31, text, th), sesres::CannotOpen);
}

TEST_F(SessionFiles, ConsoleFileHasOneTitleAndItsOwnSignature) {
  BuildSmallConsole();
  SessionState.ConsoleTitle = "Desk";
  SessionState.SessionName = "never stored";
  const std::string path = dir.file("desk.con");
  ASSERT_EQ(SaveSessionFile(path, fkind::Console), 0);
  EXPECT_FALSE(SessionState.IsSession);
  int r = -1;
  uint8_t kind = fkind::Detect;
  Header(path, &r, kind);
  EXPECT_EQ(r, 0);
  SessionState = tSessionState();
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect), 0);
  EXPECT_EQ(SessionState.ConsoleTitle, "Desk");
  EXPECT_EQ(SessionState.SessionName, "");
  EXPECT_FALSE(SessionState.IsSession);
  // Asked for as a session, a console file is refused.
  EXPECT_EQ(LoadSessionFile(path, fkind::Session), sesres::NotTaken);
}

TEST_F(SessionFiles, TableFaultsAreRefused) {
  const std::vector<uint8_t> good = MinimalFile(SessionFileSignature);
  EXPECT_EQ(HeaderResult(good), 0);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int want;
  };
  const std::vector<Case> cases = {
      {"one byte after the end entry", [](auto& v) { v.push_back(0); }, 13},
      {"cut inside the section", [](auto& v) { v.pop_back(); }, 13},
      {"cut inside the header", [](auto& v) { v.resize(300); }, 13},
      {"empty file", [](auto& v) { v.clear(); }, 13},
      {"decreasing offset",
       [](auto& v) {
         v[416 + 2] = 243;
         PutI32(v, 256 + 8, 450);
         PutI32(v, 256 + 12, 460);
       },
       13},
      {"empty section at the same offset",
       [](auto& v) {
         v[416 + 2] = 243;
         PutI32(v, 256 + 8, 456);
         PutI32(v, 256 + 12, 460);
       },
       0},
      {"39 tags and no end entry",
       [](auto& v) {
         for (int i = 1; i < 40; ++i) {
           v[size_t(416 + i)] = 201;
           PutI32(v, size_t(256 + 4 * i), 456);
         }
       },
       13},
      {"header size 300", [](auto& v) { v[32] = 44; v[33] = 1; }, 13},
      {"no section at all", [](auto& v) { PutI32(v, 256 + 4, 0); v[417] = 0; PutI32(v, 256, 460); }, 13},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> v = good;
    c.damage(v);
    EXPECT_EQ(HeaderResult(v), c.want) << c.what;
  }
}

TEST_F(SessionFiles, FormatLetterBuildNumberAndConsoleCodeDecide) {
  struct Case {
    const char* what;
    char letter;
    uint16_t build;
    const char* code;
    int want;
    uint8_t type;
  };
  const std::vector<Case> cases = {
      {"current", 'J', 1200, "Tr5", 0, 24},   {"older letter", 'I', 1200, "Tr5", 0, 24},
      {"newer letter", 'K', 1200, "Tr5", 14, 0}, {"letter 3", '3', 1200, "Tr5", 14, 0},
      {"build 256", 'J', 256, "Tr5", 14, 0},  {"build 257", 'J', 257, "Tr5", 0, 24},
      {"build 752", 'J', 752, "Tr5", 13, 24}, {"build 1101", 'J', 1101, "Tr5", 0, 24},
      {"build 1102", 'J', 1102, "Tr5", 14, 0}, {"MV5 taken", 'J', 1200, "MV5", 0, 19},
      {"MVC refused", 'J', 1200, "MVC", 14, 22}, {"unknown code", 'J', 1200, "XYZ", 13, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> v = MinimalFile(SessionFileSignature, c.build);
    v[21] = uint8_t(c.letter);
    std::memcpy(&v[11], c.code, 3);
    uint8_t type = 0;
    EXPECT_EQ(HeaderResult(v, fkind::Detect, &type), c.want) << c.what;
    if (c.type) {
      EXPECT_EQ(type, c.type) << c.what;
    }
  }
  // Early builds that claim the later extensions are refused.
  std::vector<uint8_t> early = MinimalFile(SessionFileSignature, 450);
  early[37] = 8;
  EXPECT_EQ(HeaderResult(early), 14);
  early[37] = 0;
  EXPECT_EQ(HeaderResult(early), 0);
  // Library and mix pass files are read whatever their console code.
  std::vector<uint8_t> lib = MinimalFile(LibraryFileSignature);
  std::memcpy(&lib[11], "XYZ", 3);
  EXPECT_EQ(HeaderResult(lib, fkind::Library), 0);
  EXPECT_EQ(HeaderResult(lib, fkind::Mix), 14);
  EXPECT_EQ(HeaderResult(MinimalFile(MixFileSignature), fkind::Mix), 0);
  EXPECT_EQ(HeaderResult(lib, 9), 13);
}

TEST_F(SessionFiles, OldHeaderOf328BytesIsConvertedToTheCurrentLayout) {
  std::vector<uint8_t> v(328, 0);
  std::memcpy(v.data(), SessionFileSignature.data(), 27);
  v[32] = 328 & 0xFF;
  v[33] = 328 >> 8;
  v[34] = 500 & 0xFF;
  v[35] = 500 >> 8;
  v[36] = 2;  // StereoMode
  for (int i = 0; i < 8; ++i) {
    v[size_t(38 + i)] = uint8_t(10 + i);  // inputs
    v[size_t(46 + i)] = uint8_t(20 + i);  // auxes
    v[size_t(54 + i)] = uint8_t(30 + i);  // groups
  }
  v[62] = 7;                     // MeterStandard, record offset 26 in the old layout
  // SampleFrequency, 24 bytes lower in the old record: 48000 as a float.
  v[36 + 83 - 24 + 1] = 0x80;
  v[36 + 83 - 24 + 2] = 0x3B;
  v[36 + 83 - 24 + 3] = 0x47;
  v[36 + 110 - 24] = 5;          // nSoftChannels, the old record's last field
  PutI32(v, 128, 328);           // entry 0
  PutI32(v, 132, 328);
  v[288 + 1] = 201;
  PutI32(v, 136, 332);
  v.insert(v.end(), {1, 2, 3, 4});
  uint8_t kind = fkind::Detect;
  const std::string path = dir.file("old.ses");
  WriteFileBytes(path, v);
  int r = -1;
  const tFileHeaderRec h = Header(path, &r, kind);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(h.HeaderSize, 328);
  EXPECT_EQ(h.Offsets[1], 328);
  EXPECT_EQ(h.Tags[1], 201);
  EXPECT_EQ(h.Offsets[2], 332);
  const tConsoleRec rec = ConsoleRecFromBytes(h.ConsoleRecBytes);
  EXPECT_EQ(rec.StereoMode, 2);
  EXPECT_EQ(rec.nInputs[0], 10);
  EXPECT_EQ(rec.nInputs[7], 17);
  EXPECT_EQ(rec.nAuxes[3], 23);
  EXPECT_EQ(rec.nGroups[7], 37);
  EXPECT_EQ(rec.MeterStandard, 7);
  EXPECT_EQ(rec.SampleFrequency, 48000.0f);
  EXPECT_EQ(rec.nSoftChannels, 5);
  // Nothing of the old table lingers in the fields the old record lacked.
  EXPECT_EQ(rec.FaderDetents, (std::array<uint8_t, 4>{}));
  EXPECT_EQ(rec.DisableOptions, 0);
  const auto b = h.ToBytes();
  for (int i = 152; i < 256; ++i) EXPECT_EQ(b[size_t(i)], 0) << i;
}

TEST_F(SessionFiles, OldestHeaderOf256BytesSplitsItsPackedTable) {
  std::vector<uint8_t> v(256, 0);
  std::memcpy(v.data(), SessionFileSignature.data(), 27);
  v[32] = 0;
  v[33] = 1;
  v[34] = 300 & 0xFF;
  v[35] = 300 >> 8;
  std::vector<uint8_t> words(128, 0);
  auto word = [&](int i, uint32_t w) { std::memcpy(&words[size_t(4 * i)], &w, 4); };
  word(0, 384);
  word(1, (201u << 24) | 384);
  word(2, 388);
  v.insert(v.end(), words.begin(), words.end());
  v.insert(v.end(), {1, 2, 3, 4});
  const std::string path = dir.file("oldest.ses");
  WriteFileBytes(path, v);
  int r = -1;
  const tFileHeaderRec h = Header(path, &r);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(h.Tags[1], 201);
  EXPECT_EQ(h.Offsets[1], 384);
  EXPECT_EQ(h.Offsets[2], 388);
}

// A session snapshot cut short (the table mended to match, so only the
// snapshot's reading fails) is refused as the loader refuses any damaged
// section, and the running console keeps its tree and its values.
TEST_F(SessionFiles, ACutSessionSnapshotIsRefusedAndTheRunningConsoleStaysWhole) {
  BuildSmallConsole();
  const std::string path = dir.file("snapshot.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  const std::vector<uint8_t> file = ReadFileBytes(path);
  tFileHeaderRec h;
  {
    tKXStream s(path, kxRead);
    uint8_t k = 0, t = 0;
    ASSERT_EQ(ReadFileHeader(s, k, t, h), 0);
  }
  const int si = SectionIndex(211, h);
  ASSERT_GT(si, 0);
  SessionState.ConsoleTitle = "running";
  const std::vector<uint8_t> before = StoreConsole();
  const std::vector<uint8_t> valuesBefore = StoreValues();
  // Cut inside the first channel snapshot and after its first module's head.
  for (const int32_t keep : {6, 80, 200}) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + h.Offsets[size_t(si)] + keep);
    PutI32(cut, size_t(256 + 4 * (si + 1)), int32_t(cut.size()));
    cut[size_t(416 + si + 1)] = 0;
    const std::string bad = dir.file("cut" + std::to_string(keep) + ".ses");
    WriteFileBytes(bad, cut);
    std::string error;
    EXPECT_NE(LoadSessionFile(bad, fkind::Detect, &error), 0) << keep;
    EXPECT_FALSE(error.empty()) << keep;
    ASSERT_NE(TheConsole, nullptr);
    EXPECT_EQ(StoreConsole(), before) << keep;
    EXPECT_EQ(StoreValues(), valuesBefore) << keep;
    EXPECT_EQ(SessionState.ConsoleTitle, "running") << keep;
  }
  // The whole file loads.
  EXPECT_EQ(LoadSessionFile(path, fkind::Detect), 0);
}

TEST_F(SessionFiles, DamagedSessionLeavesTheRunningConsoleWhole) {
  BuildSmallConsole();
  const std::string path = dir.file("show.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  std::vector<uint8_t> file = ReadFileBytes(path);

  // The running console is now a different one.
  ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, dir.path());
  tConsoleRec other;
  other.nInputs[0] = 3;
  other.nAuxes[0] = 2;
  ConsoleRec = other;
  Build(other);
  TheConsole->BuildBanks();
  SessionState.ConsoleTitle = "running";
  const std::vector<uint8_t> before = StoreConsole();
  const auto recBefore = ConsoleRecToBytes(ConsoleRec);

  // A wrong object ID at the console section.
  tFileHeaderRec h;
  {
    tKXStream s(path, kxRead);
    uint8_t k = 0, t = 0;
    ASSERT_EQ(ReadFileHeader(s, k, t, h), 0);
  }
  const int ci = SectionIndex(201, h);
  ASSERT_GT(ci, 0);
  std::vector<uint8_t> badID = file;
  badID[size_t(h.Offsets[size_t(ci)])] = 0x99;
  const std::string bad = dir.file("bad.ses");
  WriteFileBytes(bad, badID);
  std::string error;
  EXPECT_EQ(LoadSessionFile(bad, fkind::Detect, &error), 201 + 1000);
  EXPECT_NE(error.find("Invalid Console object"), std::string::npos);
  ASSERT_NE(TheConsole, nullptr);
  EXPECT_EQ(StoreConsole(), before);
  EXPECT_EQ(SessionState.ConsoleTitle, "running");

  // A console section cut short, the table mended to match the cut.
  std::vector<uint8_t> cut(file.begin(), file.begin() + h.Offsets[size_t(ci)] + 40);
  PutI32(cut, size_t(256 + 4 * (ci + 1)), int32_t(cut.size()));
  cut[size_t(416 + ci + 1)] = 0;
  WriteFileBytes(bad, cut);
  EXPECT_NE(LoadSessionFile(bad, fkind::Detect, &error), 0);
  ASSERT_NE(TheConsole, nullptr);
  EXPECT_EQ(StoreConsole(), before);
  EXPECT_EQ(ConsoleRecToBytes(ConsoleRec), recBefore);

  // A cut file fails at its header: nothing is touched at all.
  file.resize(file.size() - 1);
  WriteFileBytes(bad, file);
  EXPECT_EQ(LoadSessionFile(bad, fkind::Detect, &error), 13);
  EXPECT_EQ(StoreConsole(), before);
  EXPECT_EQ(LoadSessionFile(dir.file("missing.ses"), fkind::Detect, &error), ENOENT);
}

// The stored values are read back whole, and a value list that runs past
// the end of the stream, or claims more values than the stream holds, is
// refused rather than taken short or allocated for.
namespace {
// The file with one section's bytes after its tag replaced by Body, the
// table moved to match.
std::vector<uint8_t> WithSectionBody(const std::vector<uint8_t>& file, const tFileHeaderRec& h, int index,
                                     const std::vector<uint8_t>& body, size_t keepFront = 2) {
  const size_t from = size_t(h.Offsets[size_t(index)]) + keepFront, to = size_t(h.Offsets[size_t(index + 1)]);
  std::vector<uint8_t> out(file.begin(), file.begin() + std::ptrdiff_t(from));
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), file.begin() + std::ptrdiff_t(to), file.end());
  const int32_t shift = int32_t(out.size()) - int32_t(file.size());
  for (int j = index + 1; j < tFileHeaderRec::kEntries && h.Offsets[size_t(j)] != 0; ++j) {
    const int32_t moved = h.Offsets[size_t(j)] + shift;
    std::memcpy(&out[size_t(256 + 4 * j)], &moved, 4);
  }
  return out;
}

std::vector<uint8_t> LE32(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> v;
  for (int32_t x : values)
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
  return v;
}
}  // namespace

// Every count and length is held to the bytes of its own section: a console
// section whose last fields run into the next section, and a cue list that
// counts records it does not hold, are refused with their file, and the
// running console stays as it was.
TEST_F(SessionFiles, ACountOrLengthPastItsSectionIsRefused) {
  BuildSmallConsole();
  const std::string path = dir.file("counts.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  const std::vector<uint8_t> file = ReadFileBytes(path);
  const tFileHeaderRec h = Header(path);
  const int ci = SectionIndex(201, h), qi = SectionIndex(210, h);
  ASSERT_GT(ci, 0);
  ASSERT_GT(qi, 0);
  SessionState.ConsoleTitle = "running";
  const std::vector<uint8_t> before = StoreConsole();

  // A cue list as the format gives it, with nothing in it: two object IDs
  // of 210, four empty lists and three empty blocks.
  std::vector<uint8_t> emptyList = {210, 0};
  for (uint8_t b : LE32({0, 0, 0, 0})) emptyList.push_back(b);
  for (int i = 0; i < 3; ++i) emptyList.insert(emptyList.end(), {0, 0});
  std::vector<uint8_t> countedCues = emptyList;
  countedCues[2 + 12] = 0xD1;  // 977 cues, no record
  countedCues[2 + 13] = 0x03;
  std::vector<uint8_t> longBlock = emptyList;
  longBlock[longBlock.size() - 2] = 40;  // a block of 40 bytes at the list's end

  const std::string whole201(file.begin() + h.Offsets[size_t(ci)] + 2, file.begin() + h.Offsets[size_t(ci) + 1]);
  struct tCase {
    const char* What;
    int Section;
    std::vector<uint8_t> Body;
    bool Loads;
  };
  const std::vector<tCase> cases = {
      {"an empty cue list as this program writes it", qi, LE32({0}), true},
      {"an empty cue list as the format gives it", qi, emptyList, true},
      {"a cue count of 977 without records", qi, LE32({977}), false},
      {"977 cues counted in the format's list", qi, countedCues, false},
      {"a block longer than the list", qi, longBlock, false},
      {"a console section whose last byte lies in the next section", ci,
       std::vector<uint8_t>(whole201.begin(), whole201.end() - 1), false},
      {"a console section whose last ten bytes lie in the next section", ci,
       std::vector<uint8_t>(whole201.begin(), whole201.end() - 10), false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string bad = dir.file("damaged.ses");
    WriteFileBytes(bad, WithSectionBody(file, h, c.Section, c.Body));
    std::string error;
    const int result = LoadSessionFile(bad, fkind::Detect, &error);
    if (c.Loads) {
      EXPECT_EQ(result, 0) << error;
      // What was loaded goes back out as it came.
      ASSERT_EQ(SaveSessionFile(dir.file("again.ses"), fkind::Session), 0);
      EXPECT_EQ(LoadSessionFile(dir.file("again.ses"), fkind::Detect, &error), 0) << error;
      SessionState.ConsoleTitle = "running";
      continue;
    }
    EXPECT_NE(result, 0);
    EXPECT_FALSE(error.empty());
    ASSERT_NE(TheConsole, nullptr);
    EXPECT_EQ(StoreConsole(), before);
    EXPECT_EQ(SessionState.ConsoleTitle, "running");
  }
}

TEST_F(SessionFiles, SnapshotValuesReadBackWholeAndAShortListIsRefused) {
  BuildSmallConsole();
  const std::vector<uint8_t> bytes = StoreBytes([](tKXStream& s) { tConsoleSnapshot::StoreConsole(*TheConsole, s); });
  auto read = [this](const std::vector<uint8_t>& b) {
    const std::string path = dir.file("snap" + std::to_string(++probes) + ".bin");
    WriteFileBytes(path, b);
    tKXStream s(path, kxRead);
    return tConsoleSnapshot(s);
  };
  const tConsoleSnapshot whole = read(bytes);
  // What was read is written back byte for byte.
  EXPECT_EQ(StoreBytes([&whole](tKXStream& s) { whole.Store(s); }), bytes);
  const tConsoleSnapshot taken = tConsoleSnapshot::Create(*TheConsole);
  ASSERT_EQ(whole.Channels.size(), taken.Channels.size());
  size_t records = 0;
  for (size_t i = 0; i < taken.Channels.size(); ++i) {
    const tChannelSnapshot& w = whole.Channels[i];
    const tChannelSnapshot& t = taken.Channels[i];
    ASSERT_EQ(w.ChannelID, t.ChannelID);
    ASSERT_EQ(w.ModuleSnapshots.size(), t.ModuleSnapshots.size());
    for (size_t m = 0; m < t.ModuleSnapshots.size(); ++m) {
      ASSERT_EQ(w.ModuleSnapshots[m].TypeID, t.ModuleSnapshots[m].TypeID);
      ASSERT_EQ(w.ModuleSnapshots[m].Data.size(), t.ModuleSnapshots[m].Data.size());
      for (size_t k = 0; k < t.ModuleSnapshots[m].Data.size(); ++k, ++records) {
        const tControllerSnapshot& a = w.ModuleSnapshots[m].Data[k];
        const tControllerSnapshot& b = t.ModuleSnapshots[m].Data[k];
        EXPECT_EQ(a.ParameterID, b.ParameterID);
        EXPECT_EQ(a.ModuleID, b.ModuleID);
        EXPECT_EQ(a.BandID, b.BandID);
        EXPECT_EQ(a.Value, b.Value);
      }
    }
  }
  EXPECT_GT(records, 0u);

  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3);
  EXPECT_THROW(read(cut), sys::EInOutError);
  // The first module snapshot's record count: after the channel count, the
  // channel's object ID, its own-module-snapshots block, its module count,
  // the module's object ID, the head's length and 44 bytes of the head.
  std::vector<uint8_t> tooMany = bytes;
  PutI32(tooMany, 4 + 2 + 3 + 4 + 2 + 2 + 44, 1 << 24);
  EXPECT_THROW(read(tooMany), sys::EInOutError);
}

TEST_F(SessionFiles, SaveThatFailsMidwayLeavesTheOldFileAndReportsTheCause) {
  BuildSmallConsole();
  const std::string path = dir.file("show.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  const std::vector<uint8_t> old = ReadFileBytes(path);
  TheConsole->ForEachModule([](tModule* m) {
    if (m->Count() > 0) m->Controller(0)->Value += 1;
  });
  std::string error;
  int r;
  {
    testsupport::FileSizeLimit full(old.size() / 2);
    r = SaveSessionFile(path, fkind::Session, &error);
  }
  EXPECT_EQ(r, EFBIG);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFileBytes(path), old);
  // No temporary file is left beside it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // A folder that cannot be made: the error reaches the caller.
  WriteFileBytes(dir.file("plain"), {1});
  EXPECT_EQ(SaveSessionFile(dir.file("plain/show.ses"), fkind::Session, &error), ENOTDIR);

  // An image that is dropped unwritten leaves no file.
  {
    auto image = BuildSessionImage(dir.file("dropped.ses"), fkind::Session);
    EXPECT_GT(image->Bytes().size(), 456u);
  }
  EXPECT_FALSE(sys::FileExists(dir.file("dropped.ses")));
}

}  // namespace

namespace {

class SessionRacks : public SessionFiles {
protected:
  void SetUp() override {
    SessionFiles::SetUp();
    ClearRackTable();
    SessionIODevices.reset();
  }
  void TearDown() override {
    ClearRackTable();
    SessionIODevices.reset();
    SessionFiles::TearDown();
  }
  static std::vector<uint8_t> Racks() {
    std::vector<uint8_t> b(kRackTableBytes);
    for (int r = 0; r < kRackCount; ++r) PackRackRec(RackTable[r], b.data() + r * kRackRecBytes);
    return b;
  }
  static tIODevice* Device(int Port, int Inputs) {
    auto* d = new tIODevice(kVessikDevice);
    d->fData.PortType = EnginePortType(Port);
    d->fData.PortNumber = EnginePortNumber(Port);
    d->SetInputCount(Inputs);
    d->SetOutputCount(2);
    d->SetInputSocketTypes(0, Inputs, 22);
    d->SetOutputSocketType(1, 1);
    return d;
  }
};

TEST_F(SessionRacks, TheRackTableAndDevicesTravelWithTheSession) {
  // The console builds its default racks for its rate; the whole table,
  // default racks and all, must come back as it was stored.
  BuildSmallConsole(48000);
  RackTable[5].RackType = 10;
  RackTable[5].EnginePort = 130;
  RackTable[5].PortType = 6;
  RackTable[5].PortNumber = 2;
  RackTable[5].ConnectState = 2;
  RackTable[5].Slots[3][0] = 21;
  RackTable[5].NetworkID = 7;
  SessionDeviceList().Add(Device(130, 16));
  const std::vector<uint8_t> racks = Racks();
  const std::string path = dir.file("racks.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);

  ClearRackTable();
  SessionIODevices.reset();
  SessionDeviceList().Add(Device(3, 4));
  std::string error;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  EXPECT_EQ(Racks(), racks);
  ASSERT_EQ(SessionIODevices->Count(), 1);
  EXPECT_EQ(SessionIODevices->IODevice(0)->EnginePortID(), 130);
  EXPECT_EQ(SessionIODevices->IODevice(0)->InputCount(), 16);
  // The rack's sockets take their types from the loaded device.
  EXPECT_EQ(SocketType((28 + 5) << 8 | 15), 22);
}

// The Optocore channel map that a remap builds sits in the rack records
// (where each card's channels lie on the loop) and comes back with the
// session, not zeros.
TEST_F(SessionRacks, TheOptocoreChannelMapOfARemapTravelsWithTheSession) {
  BuildSmallConsole(48000);
  tRackRec& r = RackTable[6];
  r.RackType = 23;
  r.ChannelMode = 64;
  r.EnginePort = 128 + 12;  // loop 1, device 12
  r.PortType = 6;
  r.PortNumber = 12;
  r.ConnectState = 2;
  for (int s : {1, 2, 4}) r.Slots[s][0] = 22;
  for (int s : {9, 10}) {
    r.Slots[s][0] = 1;
    r.Slots[s][5] = 2;  // fed by engine 2
  }
  Optocore_Remap(0, 255);
  // Device 12's channels come after the two blocks its output cards take
  // from engine 2; the output cards take engine 2's channels from 0.
  const std::array<uint16_t, 8> inputs{16, 24, 0, 32, 0, 0, 0, 0}, outputs{0, 8, 0, 0, 0, 0, 0, 0};
  auto positions = [](const uint16_t* p) {
    std::array<uint16_t, 8> a;
    std::copy(p, p + 8, a.begin());
    return a;
  };
  ASSERT_EQ(positions(RackTable[6].InputChannelPositions), inputs);
  ASSERT_EQ(positions(RackTable[6].OutputChannelPositions), outputs);
  const std::vector<uint8_t> racks = Racks();
  const std::string path = dir.file("optocore.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  ClearRackTable();
  std::string error;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  EXPECT_EQ(positions(RackTable[6].InputChannelPositions), inputs);
  EXPECT_EQ(positions(RackTable[6].OutputChannelPositions), outputs);
  EXPECT_EQ(Racks(), racks);
}

// The console's own files are not taken for an earlier build's: at a high
// rate a session of a build before 1423 has every rack marked on load
// (flag bit 7 where bit 4 is clear); this console's own session keeps its
// rack table byte for byte at any rate.
TEST_F(SessionRacks, TheConsolesOwnSessionIsNotConvertedAsAnEarlierBuilds) {
  BuildSmallConsole(96000);
  RackTable[5].RackType = 10;
  RackTable[5].Flags = 0;
  const std::vector<uint8_t> racks = Racks();
  const std::string path = dir.file("own.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  ClearRackTable();
  std::string error;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  EXPECT_EQ(RackTable[5].Flags, 0);
  EXPECT_EQ(Racks(), racks);

  // The same file as an earlier build wrote it is converted.
  std::vector<uint8_t> file = ReadFileBytes(path);
  file[34] = uint8_t(1422 & 0xFF);
  file[35] = uint8_t(1422 >> 8);
  WriteFileBytes(path, file);
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  EXPECT_EQ(RackTable[5].Flags & 0x80, 0x80);
}

// Sessions of builds before 1250 stored no device for a Nerida card's rack:
// the load gives such a rack its card's device; a rack that has one keeps
// it, and later sessions are taken as they are.
TEST_F(SessionRacks, ANeridaCardRackOfAnEarlierBuildGetsItsDevice) {
  BuildSmallConsole(48000);
  const auto nerida = [](int r, uint8_t port) {
    RackTable[r].RackType = kNeridaDevice;
    RackTable[r].ChannelMode = 64;
    RackTable[r].PortType = PortType::CardSlot;
    RackTable[r].PortNumber = port;
    RackTable[r].EnginePort = MakeEnginePortID(PortType::CardSlot, port);
  };
  nerida(6, 0);
  nerida(7, 1);
  // Rack 7's card has its device, with a socket layout of its own.
  auto* own = new tIODevice(kNeridaDevice);
  own->fData.PortType = PortType::CardSlot;
  own->fData.PortNumber = 1;
  own->SetInputCount(16);
  SessionDeviceList().Add(own);
  const std::string path = dir.file("nerida.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  const std::vector<uint8_t> saved = ReadFileBytes(path);

  struct Case {
    uint16_t Build;
    bool Created;
  };
  for (const Case& c : {Case{1249, true}, Case{1250, false}}) {
    SCOPED_TRACE(c.Build);
    std::vector<uint8_t> file = saved;
    file[34] = uint8_t(c.Build & 0xFF);
    file[35] = uint8_t(c.Build >> 8);
    WriteFileBytes(path, file);
    SessionIODevices.reset();
    std::string error;
    ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
    ASSERT_EQ(SessionIODevices->Count(), c.Created ? 2 : 1);
    const tIODevice* kept = SessionIODevices->IODeviceOnPort(PortType::CardSlot, 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->InputCount(), 16);
    const tIODevice* made = SessionIODevices->IODeviceOnPort(PortType::CardSlot, 0);
    if (!c.Created) {
      EXPECT_EQ(made, nullptr);
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->fData.DeviceType, kNeridaDevice);
    EXPECT_EQ(made->InputCount(), 64);
    EXPECT_EQ(made->OutputCount(), 64);
    EXPECT_EQ(made->GetInputSocketType(63), kNeridaDevice);
  }
}

TEST_F(SessionRacks, ADamagedRackTableOrDeviceListLeavesTheConsoleAsItWas) {
  BuildSmallConsole();
  RackTable[2].RackType = 1;
  SessionDeviceList().Add(Device(130, 16));
  const std::string path = dir.file("racks.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  const std::vector<uint8_t> file = ReadFileBytes(path);
  const tFileHeaderRec h = Header(path);

  // The running console and its racks are now different ones. A new
  // console defines its default racks and empties the device list, and
  // its socket channels take their names from the racks there are: the
  // operator's racks and devices come after the build, and the console
  // that runs is the one its own session gives.
  ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, dir.path());
  tConsoleRec other;
  other.nInputs[0] = 3;
  ConsoleRec = other;
  Build(other);
  TheConsole->BuildBanks();
  ClearRackTable();
  RackTable[7].RackType = 33;
  RackTable[7].EnginePort = 3;
  RackTable[7].PortType = 2;
  RackTable[7].PortNumber = 2;
  SessionIODevices.reset();
  SessionDeviceList().Add(Device(5, 8));
  const std::string running = dir.file("running.ses");
  ASSERT_EQ(SaveSessionFile(running, fkind::Session), 0);
  auto loadRunning = [&] {
    std::string error;
    ASSERT_EQ(LoadSessionFile(running, fkind::Detect, &error), 0) << error;
  };
  loadRunning();
  const std::vector<uint8_t> before = StoreConsole();
  const std::vector<uint8_t> racksBefore = Racks();
  // The same session whole loads its own racks (so the damages below are
  // what keeps the running ones).
  {
    std::string error;
    ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
    EXPECT_NE(Racks(), racksBefore);
    EXPECT_EQ(SessionIODevices->IODevice(0)->EnginePortID(), 130);
    loadRunning();
    ASSERT_EQ(StoreConsole(), before);
    ASSERT_EQ(Racks(), racksBefore);
  }

  struct Damage {
    const char* What;
    uint8_t Tag;
    size_t Offset;  // within the section
    uint8_t Byte;
    int Code;
  };
  const Damage damages[] = {
      {"rack table object ID", 246, 0, 0x11, 246 + 1000},
      {"device list object ID", 252, 0, 0x11, 252 + 1000},
      {"device object ID", 252, 6, 0x11, 251 + 1000},
      {"socket count beyond the file", 252, 13, 0x7F, 0},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.What);
    std::vector<uint8_t> bad = file;
    bad[size_t(h.Offsets[size_t(SectionIndex(d.Tag, h))]) + d.Offset] = d.Byte;
    const std::string badPath = dir.file("bad.ses");
    WriteFileBytes(badPath, bad);
    std::string error;
    const int code = LoadSessionFile(badPath, fkind::Detect, &error);
    EXPECT_NE(code, 0);
    if (d.Code) {
      EXPECT_EQ(code, d.Code);
    }
    ASSERT_NE(TheConsole, nullptr);
    EXPECT_EQ(StoreConsole(), before);
    EXPECT_EQ(Racks(), racksBefore);
    ASSERT_EQ(SessionIODevices->Count(), 1);
    EXPECT_EQ(SessionIODevices->IODevice(0)->EnginePortID(), 5);
  }
}

}  // namespace

namespace {

// A multi's membership and a channel's sets are integers in the fader
// module's float bits: saved with the session and loaded into a console
// built anew, every pattern comes back as it was, denormals and NaNs alike.
class SessionPatterns : public sessiontest::SessionStoresWorld {};

TEST_F(SessionPatterns, MultiMembershipAndChannelSetsComeBackBitForBit) {
  for (const patterntest::tPatternCase& k : patterntest::PatternCases()) {
    ResetConsoleWorld();
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nMultiGroups = 1;
    ConsoleRec = rec;
    Build(rec);
    TheConsole->CreateModules();
    const tGroup* multis = tConsole::FindGroup(cgMultis);
    ASSERT_TRUE(multis && multis->Count() == 1);
    const uint16_t multi = multis->Channel(0)->ID();
    const uint32_t membership = k.Membership(multi);
    patterntest::SetPatterns(TheConsole->FindChannelID(0x0100), membership, k.Sets);
    ProcessQueuedInputs();
    ASSERT_TRUE(patterntest::HoldsPatterns(TheConsole->FindChannelID(0x0100), membership, k.Sets)) << k.Name;
    const std::string path = dir.file("patterns.ses");
    ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0) << k.Name;

    patterntest::SetPatterns(TheConsole->FindChannelID(0x0100), 0, 0);
    ProcessQueuedInputs();
    std::string error;
    ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
    ProcessQueuedInputs();
    tChannel* ch = TheConsole->FindChannelID(0x0100);
    ASSERT_NE(ch, nullptr);
    EXPECT_TRUE(patterntest::HoldsPatterns(ch, membership, k.Sets)) << k.Name;
    EXPECT_EQ(ch->DataRec.ChannelSets, k.Sets) << k.Name;
    EXPECT_EQ(ch->DataRec.MultiChannelID, multi) << k.Name;
    EXPECT_EQ(ch->DataRec.MultiChannelIndex, k.Member) << k.Name;
  }
}

class SessionPivex : public sessiontest::SessionWorld {
protected:
  void SetUp() override {
    SessionWorld::SetUp();
    InstallPivexProcessors();
  }
};

// Which send a processor serves is not in the processor group's stored form:
// the session's snapshot of the console holds them, and its recall gives
// each send its processor back with the processor's own settings.
TEST_F(SessionPivex, ASendKeepsItsProcessorAndItsSettingsThroughASavedSession) {
  tConsoleRec rec;
  rec.nInputs[0] = 4;
  rec.nAuxes[0] = 4;
  ConsoleRec = rec;
  Build(rec);
  TheConsole->CreateModules();
  tPivexProcessors* group = tPivexProcessors::Find();
  ASSERT_NE(group, nullptr);
  ASSERT_TRUE(group->AddProcessor(PivexSendOf(0x101, 2)));
  tChannel* processor = group->ProcessorOf(PivexSendOf(0x101, 2));
  ASSERT_NE(processor, nullptr);
  // A setting of the processor's EQ away from its default.
  tController* eq = nullptr;
  float set = 0;
  if (tModule* m = processor->FindFirstModule(mtEQ))
    for (int k = 0; k < m->Count() && !eq; ++k)
      if (tController* c = m->Controller(k)) {
        const float was = c->OutputValue;
        c->SetOutputValue(true, true, was + 3);
        if (c->OutputValue != was) {
          eq = c;
          set = c->OutputValue;
        }
      }
  ASSERT_NE(eq, nullptr);
  const tControlID eqID = eq->ID;
  const std::string title = processor->Title();
  const uint16_t id = processor->ChannelID();
  const std::string path = dir.file("pivex.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);

  ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, dir.path());
  InstallPivexProcessors();
  tConsoleRec other;
  other.nInputs[0] = 2;
  ConsoleRec = other;
  Build(other);
  SessionState = tSessionState();
  std::string error;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  ProcessQueuedInputs();
  group = tPivexProcessors::Find();
  ASSERT_NE(group, nullptr);
  tAuxSendModule* send = PivexSendOf(0x101, 2);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->PivexProcessorID, id);
  EXPECT_EQ(send->PivexInsertControl->OutputValue, 2) << "the insert is in";
  processor = group->ProcessorOf(send);
  ASSERT_NE(processor, nullptr);
  EXPECT_GE(processor->nAudioChannel, 0);
  EXPECT_LT(processor->nAudioChannel, 256) << "the half of the pool of an input below engine channel 256";
  EXPECT_EQ(processor->DataRec.InputRoute, int32_t(0x0101u << 16 | 2u << 8 | mtAuxSend));
  EXPECT_EQ(processor->Title(), title);
  EXPECT_EQ(send->GetPivexChannel(), processor->nAudioChannel) << "what the engine is sent";
  const tController* back = processor->FindController(eqID);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->OutputValue, set);
  for (uint16_t c : {uint16_t(0x100), uint16_t(0x102), uint16_t(0x103)})
    for (int a = 0; a < 4; ++a) EXPECT_EQ(PivexSendOf(c, a)->PivexProcessorID, 0) << c << " " << a;
}

}  // namespace
