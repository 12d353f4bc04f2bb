// The board library of the upgrade program: which one resets the surface
// and what the start says when there is none, the overload reports on the
// status label, and the power-off screen after a host image update that
// shuts the computer down.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "UpgradeWorld.h"
#include "core/lib/Overload.h"
#include "core/lib/Utils.h"
#include "platform/sys/MD5.h"
#include "support/TreePaths.h"

namespace {

using upgradetest::tUpgradeWorld;

const std::string kFakeBoards = testsupport::BinaryDir() + "/tests/platform/board/fakeboard";

// The test's own handle on a fake board library: the file the program
// loaded, so the calls the program made are in its log.
class tFakeBoardLog {
 public:
  tFakeBoardLog(const std::string& folder, const std::string& name) {
    board::SetLibraryFolder(kFakeBoards + "/" + folder);
    if (!lib_.Load(name)) return;
    log_ = reinterpret_cast<const char* (*)()>(lib_.Symbol("FakeBoard_Log"));
    reinterpret_cast<void (*)()>(lib_.Symbol("FakeBoard_Reset"))();
  }
  bool Loaded() const { return log_ != nullptr; }
  std::string Log() const { return log_(); }

 private:
  board::TBoardLibrary lib_;
  const char* (*log_)() = nullptr;
};

TEST(UpgradeBoardLibrary, TheStartNamesTheLibraryOrSaysWhyThereIsNoSurfaceReset) {
  const struct {
    std::string Folder;  // empty: the program folder, which has none
    std::string Name;
    std::string Warning;
  } cases[] = {
      {"", "unknown", "Surface Reset not available\r\nThe EAPI, CGOS or SUSI library was not found"},
      {"congatec", "Congatec", ""},
      {"susi", "Advantech", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!c.Folder.empty()) board::SetLibraryFolder(kFakeBoards + "/" + c.Folder);
    tUpgradeWorld w;
    w.WithEngine = false;
    w.Start();
    EXPECT_EQ(w.Form->BoardKindName, c.Name);
    const bool warned = std::any_of(w.Form->Messages.begin(), w.Form->Messages.end(),
                                    [](const std::string& m) { return m.rfind("Surface Reset not available", 0) == 0; });
    EXPECT_EQ(warned, !c.Warning.empty());
    if (!c.Warning.empty()) {
      EXPECT_TRUE(w.Said(c.Warning));
    }
  }
}

TEST(UpgradeBoardLibrary, OverloadsGoThroughTheStatusProcedure) {
  tUpgradeWorld w;
  w.WithEngine = false;
  w.Start();
  ClearOverload(138);
  PostOverload(138, 2);
  w.RunUntil([&] { return !w.Form->StatusLabel->Caption().empty(); }, 2000);
  EXPECT_EQ(w.Form->StatusLabel->Caption(), "WorkSurface 2 NAK received");
  // Re-armed: the next report of the code is shown again.
  w.Form->StatusLabel->SetText("");
  PostOverload(138, 3);
  w.RunUntil([&] { return !w.Form->StatusLabel->Caption().empty(); }, 2000);
  EXPECT_EQ(w.Form->StatusLabel->Caption(), "WorkSurface 3 NAK received");
  // Once the window is gone its status line is no longer the target.
  w.Form->FormClose();
  w.Form.reset();
  std::string boxed;
  auto savedBox = AttentionBoxProc;
  AttentionBoxProc = [&](const std::string& text, const std::string&) { boxed = text; };
  StatusProc("after");
  AttentionBoxProc = savedBox;
  EXPECT_EQ(boxed, "after");
}

// Counts the board's frames that begin with the bytes.
size_t FramesBeginning(const surfacesim::TSurfaceBoard& b, const std::string& head) {
  size_t n = 0;
  for (const auto& f : b.Frames())
    if (std::string(f.Payload.begin(), f.Payload.end()).rfind(head, 0) == 0) ++n;
  return n;
}

TEST(UpgradeBoardLibrary, AShutDownAfterTheHostImageResetsTheSurfaceAndShowsThePowerOffScreen) {
  const struct {
    uint8_t Version;
    bool Shown;
  } cases[] = {{120, true}, {100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Version));
    tFakeBoardLog fake("congatec", "CongatecLib.dll");
    ASSERT_TRUE(fake.Loaded());
    tUpgradeWorld w;
    surfacesim::TBoardConfig board;
    board.Version1 = c.Version;
    w.Boards = {{0, board}};
    const std::string image(3000, 'r');
    w.Folder.Write("Host/rootfs.img", image);
    w.Folder.Write("Host/rootfs.md5", "V15," + sys::MD5Hex(sys::MD5OfBytes(image)) + "\r\n");
    w.Folder.Write("Host/write_rootfs.txt", "open sftp://root@10.0.0.9/\r\nput rootfs.img\r\nexit\r\n");
    w.AnswerYes = true;
    setenv("TARSINE_SHUTDOWN_CMD", (std::string(FAKECOPY_PROGRAM) + " shut-down-asked").c_str(), 1);
    w.WithHost = true;
    w.HostConfig.FirmwareVersion = 14;
    w.Start();
    TMainForm& f = *w.Form;
    ASSERT_TRUE(w.RunUntil([&] { return f.Cell(6, 9) == "  update" && SurfaceCodeVersion[0] == c.Version; }));
    const std::string before = fake.Log();
    w.BoardOf[0]->ClearReceived();
    f.ClickUpdate(9);
    unsetenv("TARSINE_SHUTDOWN_CMD");
    ASSERT_TRUE(f.ShuttingDown);
    EXPECT_FALSE(SurfacePortsOpen.load());  // closed again once the screen is out
    const std::string strobe = "setGpoState(0,FFFFFFFF);setGpoState(0,0);";
    EXPECT_EQ(fake.Log().substr(before.size()).find(strobe) != std::string::npos, c.Shown) << fake.Log();
    if (c.Shown) {
      // Keys 4 to 7 in the please-wait colour, the shut-down start, then the delay value 12.
      ASSERT_TRUE(w.RunUntil([&] { return FramesBeginning(*w.BoardOf[0], std::string("\x3A\x0C", 2)) == 1; }, 5000));
      EXPECT_EQ(FramesBeginning(*w.BoardOf[0], std::string("\x3B\x04", 2)), 1u);
      for (char key = 4; key <= 7; ++key)
        EXPECT_EQ(FramesBeginning(*w.BoardOf[0], std::string{'\x35', key, char(25)}), 1u) << int(key);
    } else {
      w.Run(300);
      EXPECT_EQ(FramesBeginning(*w.BoardOf[0], std::string("\x3B", 1)), 0u);
    }
    w.Form.reset();
  }
}

}  // namespace
