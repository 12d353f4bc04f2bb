// The board libraries against fake libraries built by the tests
// (tests/platform/board), each variant in its own folder.
#include "core/lib/BoardLibraries.h"

#include <string>

#include <gtest/gtest.h>

#include "core/lib/ISAserial.h"
#include "platform/board/BoardLibrary.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"
#include "support/TreePaths.h"

namespace {

const std::string kFakes = testsupport::BinaryDir() + "/tests/platform/board/fakeboard";

// The test's own handle on a fake library: the same loaded file, so the
// same state as the program's handle.
class FakeControl {
public:
  // Must be built before Start, because it resets the fake's state and log, and the settings made
  // through it have to be there when the program initialises the library. If the load fails, set_
  // stays null and Loaded() gives false, so tests assert Loaded() before calling Set or Log.
  FakeControl(const std::string& folder, const std::string& name) {
    board::SetLibraryFolder(kFakes + "/" + folder);
    if (!lib_.Load(name)) return;
    set_ = reinterpret_cast<void (*)(const char*, long)>(lib_.Symbol("FakeBoard_Set"));
    log_ = reinterpret_cast<const char* (*)()>(lib_.Symbol("FakeBoard_Log"));
    reinterpret_cast<void (*)()>(lib_.Symbol("FakeBoard_Reset"))();
  }
  bool Loaded() const { return set_ != nullptr; }
  void Set(const std::string& key, long value) { set_(key.c_str(), value); }
  // The text is copied into a string, so a log taken earlier stays as it was while the fake goes
  // on recording.
  std::string Log() const { return log_(); }

private:
  // Keeps the fake loaded for the life of this object. The two function pointers depend on that,
  // and the log can still be read after the program has freed its own handle.
  board::TBoardLibrary lib_;
  void (*set_)(const char*, long) = nullptr;
  const char* (*log_)() = nullptr;
};

// Gives each test an empty program folder and undoes the process-wide state afterwards. The link
// unit is finalised first, while the libraries it may call are still loaded; then the libraries
// are freed and both folders are reset.
class BoardLibraries : public ::testing::Test {
protected:
  void SetUp() override { sys::SetProgramFolder(dir.path()); }
  void TearDown() override {
    FinaliseSurfaceLinkUnit();
    FreeBoardLibraries();
    board::SetLibraryFolder("");
    sys::SetProgramFolder("");
  }
  // The console's start-up order.
  void Start(const std::string& folder) {
    board::SetLibraryFolder(kFakes + "/" + folder);
    // A later library is tried only if the ones before it are not present. With the "all" folder
    // EAPI is found and the other two are never loaded; with "susi" the first two are missing, so
    // the third is reached.
    LoadEApiLibrary();
    if (!EApiPresent) LoadCongatecLibrary();
    if (!EApiPresent && !CongatecPresent) LoadSusiLibrary();
  }
  testsupport::TempDir dir;
};

// Shown when a library was loaded but its board or driver would not open; kNotFound is for when no
// usable library was loaded.
const char* kNotInstalled = "Surface Reset not available\r\nThe EAPI, CGOS or SUSI driver is not installed";
const char* kNotFound = "Surface Reset not available\r\nThe EAPI, CGOS or SUSI library was not found";

}  // namespace

TEST_F(BoardLibraries, WithoutAnyLibraryThereAreNoReadings) {
  Start("none");
  EXPECT_FALSE(EApiPresent || CongatecPresent || SusiPresent);
  EXPECT_EQ(BoardName(), "unknown");
  EXPECT_EQ(BoardLibraryWarning(), kNotFound);
  EXPECT_EQ(BoardVoltage5V(), 0);
  EXPECT_EQ(BoardVoltage12V(), 0);
  EXPECT_EQ(BoardCurrent(), 0);
  EXPECT_EQ(SusiVoltage5V(), 0);
  ResetSurfaceHardware();  // nothing to call, nothing fails
  // A reading of 0 here means that there is none, so it does not count as a low supply, unlike the
  // 4.4 V in the Congatec test.
  EXPECT_TRUE(Board5VInOrder());
}

TEST_F(BoardLibraries, EApiDrivesTheResetLineAndGivesTheSupplies) {
  FakeControl fake("eapi", "EApi_1");
  ASSERT_TRUE(fake.Loaded());
  // The key names the call's result and the value ID in hex, as the ID appears in the log; the
  // value is in millivolts.
  fake.Set("value:21018", 5123);
  fake.Set("value:2101C", 11987);
  Start("eapi");
  ASSERT_TRUE(EApiPresent);
  EXPECT_EQ(BoardName(), "MSC");
  EXPECT_EQ(BoardLibraryWarning(), "");
  InitialiseSurfaceLinkUnit();  // the link's start initialises EAPI
  EXPECT_TRUE(EApiPresent);
  EXPECT_EQ(EApiStatus, 0u);
  ReadEApiSupplyVoltages();
  EXPECT_EQ(EApiVoltage1, 5123u);
  EXPECT_FLOAT_EQ(BoardVoltage5V(), 5.1f);  // millivolts / 100 truncated, then / 10
  // 11987 becomes 119 and then 11.9; rounding would have given 12.0.
  EXPECT_FLOAT_EQ(BoardVoltage12V(), 11.9f);
  ResetSurfaceHardware();
  // Each ID is read once, by ReadEApiSupplyVoltages; the two voltage functions use the stored
  // values and add no calls. The reset is a pulse, level 1 and then 0.
  EXPECT_EQ(fake.Log(),
            "EApiLibInitialize;EApiBoardGetValue(21018);EApiBoardGetValue(2101C);"
            "EApiGPIOSetLevel(4,1,1);EApiGPIOSetLevel(4,1,0);");
  FreeBoardLibraries();
  EXPECT_NE(fake.Log().find("EApiLibUnInitialize"), std::string::npos);
}

TEST_F(BoardLibraries, AFailedEApiInitialisationLeavesNoResetAndNoWarning) {
  FakeControl fake("all", "EApi_1");
  ASSERT_TRUE(fake.Loaded());
  fake.Set("init", 1);
  Start("all");
  ASSERT_TRUE(EApiPresent);
  // The warning is decided before the link initialises EAPI.
  EXPECT_EQ(BoardLibraryWarning(), "");
  InitialiseSurfaceLinkUnit();
  // A failed initialisation clears EApiPresent, so the later reset makes no library call and the
  // log ends with the attempt to initialise.
  EXPECT_FALSE(EApiPresent);
  EXPECT_EQ(EApiStatus, 1u);
  // Congatec and SUSI were not tried, though their files are there.
  EXPECT_FALSE(CongatecPresent);
  EXPECT_FALSE(SusiPresent);
  ResetSurfaceHardware();
  EXPECT_EQ(fake.Log(), "EApiLibInitialize;");
}

TEST_F(BoardLibraries, ALibraryLackingOneFunctionCountsAsMissing) {
  Start("eapi_partial");
  EXPECT_FALSE(EApiPresent);
  // The second Start switches folders within the same test; the partial EAPI library must not have
  // left anything that keeps SUSI from being tried.
  Start("susi_partial");
  EXPECT_FALSE(SusiPresent);
  EXPECT_EQ(BoardLibraryWarning(), kNotFound);
  EXPECT_EQ(BoardName(), "unknown");
}

TEST_F(BoardLibraries, CongatecGivesSuppliesCurrentAndTheResetStrobe) {
  FakeControl fake("congatec", "CongatecLib.dll");
  ASSERT_TRUE(fake.Loaded());
  fake.Set("5V", 4400);
  Start("congatec");
  ASSERT_TRUE(CongatecPresent);
  EXPECT_FALSE(CongatecOpenFailed);
  EXPECT_EQ(BoardName(), "Congatec");
  EXPECT_NEAR(BoardVoltage5V(), 4.4f, 1e-4);
  // Only the 5 V value was set by the test; 12.1 V and 1.5 A are what the fake gives by itself.
  EXPECT_NEAR(BoardVoltage12V(), 12.1f, 1e-4);
  EXPECT_NEAR(BoardCurrent(), 1.5f, 1e-4);
  EXPECT_FALSE(Board5VInOrder());  // 4.4 V
  // The changed value shows without a new Start, so the 5 V check reads the board afresh on each
  // call.
  fake.Set("5V", 5000);
  EXPECT_TRUE(Board5VInOrder());
  ResetSurfaceHardware();  // the surface link's reset
  EXPECT_NE(fake.Log().find("openBoard;setGpoState(0,FFFFFFFF);setGpoState(0,0);"), std::string::npos);
}

TEST_F(BoardLibraries, ACongatecBoardThatWillNotOpenKeepsSusiOutAndWarns) {
  FakeControl fake("congatec_susi", "CongatecLib.dll");
  ASSERT_TRUE(fake.Loaded());
  fake.Set("open", 0);
  Start("congatec_susi");
  EXPECT_TRUE(CongatecPresent);
  EXPECT_TRUE(CongatecOpenFailed);
  EXPECT_FALSE(SusiPresent);  // Congatec was present when the start-up looked
  EXPECT_EQ(BoardLibraryWarning(), kNotInstalled);
  EXPECT_EQ(BoardName(), "unknown");
  EXPECT_EQ(BoardVoltage5V(), 0);
  // The library is loaded but its board is not open, so the strobe must stay away from it: the log
  // holds nothing after openBoard.
  StrobeSurfaceResetLine();
  EXPECT_EQ(fake.Log(), "openBoard;");
}

TEST_F(BoardLibraries, SusiFallsBackToTheSecondFiveVoltID) {
  FakeControl fake("susi", "SUSI4.dll");
  ASSERT_TRUE(fake.Loaded());
  // A non-zero result makes the read of the first ID fail during start-up, which then tries 21006
  // and keeps it for later 5 V reads.
  fake.Set("result:21004", -769);
  fake.Set("value:21006", 5030);
  fake.Set("value:21005", 12040);
  fake.Set("value:23000", 2100);
  Start("susi");
  ASSERT_TRUE(SusiPresent);
  EXPECT_FALSE(SusiInitFailed);
  EXPECT_EQ(Susi5VValueID, 0x21006u);
  EXPECT_TRUE(Susi5VAvailable);
  EXPECT_EQ(BoardName(), "Advantech");
  EXPECT_NEAR(SusiVoltage5V(), 5.03f, 1e-4);
  EXPECT_NEAR(BoardVoltage12V(), 12.04f, 1e-4);
  EXPECT_NEAR(BoardCurrent(), 2.1f, 1e-4);
  EXPECT_TRUE(Board5VInOrder());
  // A failing read gives 0.
  fake.Set("result:21005", 5);
  EXPECT_EQ(SusiVoltage12V(), 0);
  const std::string before = fake.Log();
  // The first four calls come from Start: initialise, set the direction, and probe both 5 V IDs.
  // The next three are the 5 V, 12 V and current readings, then comes the read by Board5VInOrder,
  // and last the failed 12 V read.
  EXPECT_EQ(before,
            "SusiLibInitialize;SusiGPIOSetDirection(4,0,0);SusiBoardGetValue(21004);SusiBoardGetValue(21006);"
            "SusiBoardGetValue(21006);SusiBoardGetValue(21005);SusiBoardGetValue(23000);"
            "SusiBoardGetValue(21006);SusiBoardGetValue(21005);");
  // Both calls with level 1 come before both with level 0, so the two pulses overlap.
  StrobeSurfaceResetLine();
  EXPECT_EQ(fake.Log().substr(before.size()),
            "SusiGPIOSetLevel(0,0,1);SusiGPIOSetLevel(4,0,1);SusiGPIOSetLevel(0,0,0);SusiGPIOSetLevel(4,0,0);");
}

TEST_F(BoardLibraries, SusiKeepsTheFirstFiveVoltIDWhereItWorks) {
  FakeControl fake("susi", "SUSI4.dll");
  ASSERT_TRUE(fake.Loaded());
  // The first ID answers, so the fallback is not used and 4990 mV reads as 4.99 V.
  fake.Set("value:21004", 4990);
  Start("susi");
  EXPECT_EQ(Susi5VValueID, 0x21004u);
  EXPECT_NEAR(BoardVoltage5V(), 4.99f, 1e-4);
}

TEST_F(BoardLibraries, AFailedSusiInitialisationWarnsThatTheDriverIsMissing) {
  FakeControl fake("susi", "SUSI4.dll");
  ASSERT_TRUE(fake.Loaded());
  fake.Set("init", 7);
  Start("susi");
  // Unlike EAPI, SUSI stays present after a failed initialisation. SusiInitFailed is what stops
  // the readings: the 5 V value is 0 and no read reaches the log.
  EXPECT_TRUE(SusiPresent);
  EXPECT_TRUE(SusiInitFailed);
  EXPECT_EQ(BoardLibraryWarning(), kNotInstalled);
  EXPECT_EQ(SusiVoltage5V(), 0);
  EXPECT_EQ(fake.Log(), "SusiLibInitialize;");
}
