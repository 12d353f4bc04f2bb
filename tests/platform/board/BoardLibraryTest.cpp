/*
 * Checks how a board library name becomes a file name, is loaded from one configured folder and
 * has its functions bound by name. The folder is state shared by the whole process, so the tests
 * that change it hold a FolderGuard while they run. Small fake libraries under kRoot are loaded,
 * and their FakeBoard_Set decides what a bound call returns.
 */
#include "platform/board/BoardLibrary.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/sys/Sys.h"
#include "support/TempDir.h"

namespace {

const std::string kRoot = FAKE_BOARD_ROOT;

// Resets the folder in its destructor, so that happens even when a failed ASSERT leaves the test
// early.
struct FolderGuard {
  ~FolderGuard() { board::SetLibraryFolder(""); }
};

using SetFn = void (*)(const char*, long);
using LogFn = const char* (*)();
using ResetFn = void (*)();
using GetValueFn = uint32_t (*)(uint32_t, uint32_t*);

}  // namespace

TEST(BoardLibrary, FileNames) {
  EXPECT_EQ(board::LibraryFileName("EApi_1"), "EApi_1.so");
  EXPECT_EQ(board::LibraryFileName("CongatecLib.dll"), "CongatecLib.so");
  EXPECT_EQ(board::LibraryFileName("SUSI4.DLL"), "SUSI4.so");
}

TEST(BoardLibrary, TheFolderDefaultsToTheProgramFolder) {
  FolderGuard g;
  EXPECT_EQ(board::LibraryFolder(), sys::ProgramFolder());
  board::SetLibraryFolder("/opt/boards");
  EXPECT_EQ(board::LibraryFolder(), "/opt/boards");
}

TEST(BoardLibrary, LoadsFromTheConfiguredFolderAndBindsFunctions) {
  FolderGuard g;
  board::SetLibraryFolder(kRoot + "/susi");
  board::TBoardLibrary lib;
  ASSERT_TRUE(lib.Load("SUSI4.dll"));
  EXPECT_EQ(lib.Path(), kRoot + "/susi/SUSI4.so");
  auto set = reinterpret_cast<SetFn>(lib.Symbol("FakeBoard_Set"));
  auto get = reinterpret_cast<GetValueFn>(lib.Symbol("SusiBoardGetValue"));
  ASSERT_NE(set, nullptr);
  ASSERT_NE(get, nullptr);
  set("value:21004", 5010);
  uint32_t v = 0;
  // The fake looks values up by hex digits without a prefix, so ID 0x21004 finds the key
  // "value:21004" set above; with no result set for it, the call returns 0.
  EXPECT_EQ(get(0x21004, &v), 0u);
  EXPECT_EQ(v, 5010u);
  EXPECT_EQ(lib.Symbol("NoSuchFunction"), nullptr);
  lib.Unload();
  EXPECT_FALSE(lib.Loaded());
  EXPECT_EQ(lib.Symbol("SusiBoardGetValue"), nullptr);
}

TEST(BoardLibrary, StandardCallNamesAreFoundUnderTheirPlainNames) {
  FolderGuard g;
  board::SetLibraryFolder(kRoot + "/eapi");
  board::TBoardLibrary lib;
  ASSERT_TRUE(lib.Load("EApi_1"));
  // Standard call decoration is a leading underscore and a trailing @ with the argument bytes;
  // both must be stripped to find the plain export.
  EXPECT_NE(lib.Symbol("_EApiLibInitialize@0"), nullptr);
  EXPECT_NE(lib.Symbol("_EApiBoardGetValue@8"), nullptr);
  EXPECT_EQ(lib.Symbol("_EApiNothing@4"), nullptr);
}

TEST(BoardLibrary, AMissingFileLoadsNothing) {
  FolderGuard g;
  board::SetLibraryFolder(kRoot + "/eapi");
  board::TBoardLibrary lib;
  EXPECT_FALSE(lib.Load("SUSI4.dll"));
  EXPECT_FALSE(lib.Loaded());
}

TEST(BoardLibrary, NeverLoadsFromARelativeFolderOrAPathInTheName) {
  FolderGuard g;
  board::TBoardLibrary lib;
  board::SetLibraryFolder("fakeboard/eapi");
  EXPECT_FALSE(lib.Load("EApi_1"));
  board::SetLibraryFolder(kRoot);
  // The library does exist at this path below kRoot, so it is the slash in the name that is
  // refused.
  EXPECT_FALSE(lib.Load("eapi/EApi_1"));
  EXPECT_FALSE(lib.Load("../board/fakeboard/eapi/EApi_1"));
  EXPECT_FALSE(lib.Load(""));
}

TEST(BoardLibrary, AFileThatIsNoLibraryLoadsNothing) {
  FolderGuard g;
  testsupport::TempDir dir;
  std::ofstream(dir.file("EApi_1.so")) << "not a library";
  board::SetLibraryFolder(dir.path());
  board::TBoardLibrary lib;
  EXPECT_FALSE(lib.Load("EApi_1"));
}
