/*
 * Checks how the console's settings are read from its ini file and written back. A test puts lines
 * into a file in its own temporary folder, reads them with ReadConsoleIni and looks at the
 * settings record; the tests of WriteConsoleIni then save the record and open the file again.
 * Reading also sets global run mode flags such as NoEngine and OptocoreEnabled, which outlive the
 * record, so they are put back around each test and between reads that must not affect each other.
 */
#include "console/ConsoleSettings.h"

#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include "core/engine/EngineHooks.h"
#include "platform/ini/IniFile.h"
#include "support/TempDir.h"

namespace {
// Must be the same name as in the section line that Read writes, or the reader would find none of
// the test's keys.
const std::string kSection = "Tarsine5";

class ConsoleIni : public ::testing::Test {
protected:
  void SetUp() override { ResetRunMode(); }
  void TearDown() override { ResetRunMode(); }
  // Gives the run mode flags a known start. Some of them are results of a read, and NoSurface also
  // decides what a read accepts, so a value left from an earlier read could change the next one.
  static void ResetRunMode() {
    NoEngine = false;
    NoSurface = 0;
    NoSurfaceHardware = false;
    OptocoreEnabled = true;
    DualPSUMonitoring = true;
  }
  // Replaces the whole file with the given lines and reads it into a fresh record, so no key
  // survives from an earlier call. The stream is closed by its own block, which puts the text on
  // disk before TIniFile opens the file. The last argument, 24, is the upper limit for
  // SoftChannels.
  tConsoleIniSettings Read(const std::string& lines) {
    {
      std::ofstream f(dir.file("Tarsine5.ini"));
      f << "[Tarsine5]\n" << lines;
    }
    ini::TIniFile f(dir.file("Tarsine5.ini"));
    tConsoleIniSettings s;
    ReadConsoleIni(f, kSection, s, 24);
    return s;
  }
  testsupport::TempDir dir;
};
}  // namespace

TEST_F(ConsoleIni, AMissingFileGivesEveryDefault) {
  // No file of this name is made in the folder. A missing file is no error and gives the same
  // result as a file without keys.
  ini::TIniFile f(dir.file("none.ini"));
  tConsoleIniSettings s;
  ReadConsoleIni(f, kSection, s, 24);
  EXPECT_EQ(s.PhotonsEnabled, 3);
  EXPECT_TRUE(OptocoreEnabled);
  EXPECT_EQ(s.OptocoreVersion, 221);
  EXPECT_EQ(s.OptocoreFibre1Speed, 1) << "speed index 2, kept 0-based";
  EXPECT_EQ(s.InputChannelDelays, 128);
  EXPECT_EQ(s.OperatingLevel, 22);
  EXPECT_TRUE(s.Network);
  EXPECT_EQ(s.NetworkID, 0);
  EXPECT_EQ(s.BussingMode, 1);
  EXPECT_EQ(s.DefaultSampleRate, 48000);
  EXPECT_TRUE(s.SaveOnExit);
  EXPECT_TRUE(s.LoadStartup);
  EXPECT_EQ(s.AutoSaveTime, 10);
  EXPECT_EQ(s.RecoveryStorageInterval, 5);
  EXPECT_EQ(s.MessagePopupTime, 2);
  EXPECT_EQ(s.MirroringMode, 0);
  EXPECT_EQ(s.TransportFormDivider, 368);
  EXPECT_EQ(s.FaderStartUp, 3);
  EXPECT_EQ(s.FaderStartDown, 1);
  EXPECT_EQ(s.Backstop, 6);
  EXPECT_EQ(s.BackstopTrigger, 3);
  EXPECT_EQ(s.WavesKeepAliveInterval, 3000);
  EXPECT_EQ(s.WavesMulticastGroup, "ff12::7776");
  EXPECT_EQ(s.WavesMulticastPort, 40123);
  EXPECT_EQ(s.WavesTcpListenPort, 667);
  EXPECT_EQ(s.SessionFileDate, 0);
  EXPECT_FALSE(NoEngine);
}

TEST_F(ConsoleIni, ClampsAndConversions) {
  // Each row reads its own lines and turns one field into an int, so flags and text lengths fit
  // the same table. A keep-alive of 0 or 100 falls back to 3000, while -5 and 4500 are kept.
  // BussingMode 5 is held to 4 and gives a rate of 96000, where 3 gives 48000. SessionModified=1
  // counts as off once LoadStartup is 0, and text that is no number gives the default.
  struct Case {
    std::string line;
    std::function<int(const tConsoleIniSettings&)> value;
    int expected;
  } cases[] = {
      {"OperatingLevel=16", [](const auto& s) { return s.OperatingLevel; }, 15},
      {"OperatingLevel=18", [](const auto& s) { return s.OperatingLevel; }, 18},
      {"WavesKeepAliveInterval=100", [](const auto& s) { return s.WavesKeepAliveInterval; }, 3000},
      {"WavesKeepAliveInterval=0", [](const auto& s) { return s.WavesKeepAliveInterval; }, 3000},
      {"WavesKeepAliveInterval=-5", [](const auto& s) { return s.WavesKeepAliveInterval; }, -5},
      {"WavesKeepAliveInterval=4500", [](const auto& s) { return s.WavesKeepAliveInterval; }, 4500},
      {"SoftChannels=40", [](const auto& s) { return s.SoftChannels; }, 24},
      {"VessikMessageRate=0", [](const auto& s) { return s.VessikMessageRate; }, 1},
      {"DanteMessageRate=-3", [](const auto& s) { return s.DanteMessageRate; }, 1},
      {"BussingMode=5", [](const auto& s) { return s.BussingMode; }, 4},
      {"BussingMode=5", [](const auto& s) { return s.DefaultSampleRate; }, 96000},
      {"BussingMode=3", [](const auto& s) { return s.DefaultSampleRate; }, 48000},
      {"EngineUDP=2", [](const auto& s) { return int(s.EngineUDP); }, 0},
      {"SessionModified=3", [](const auto& s) { return int(s.SessionModified); }, 1},
      {"SessionModified=1\nLoadStartup=0", [](const auto& s) { return int(s.SessionModified); }, 0},
      {"OperatingLevel=abc", [](const auto& s) { return s.OperatingLevel; }, 22},
      {"EngineIPAddress=" + std::string(40, '1'), [](const auto& s) { return int(s.EngineIPAddress.size()); }, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ResetRunMode();
    EXPECT_EQ(c.value(Read(c.line + "\n")), c.expected);
  }
}

TEST_F(ConsoleIni, DerivedRunModeFlags) {
  // PhotonsEnabled=0 would switch the optical network off, as the second read shows; NoEngine
  // overrides that, and also replaces network number 3 by 255.
  tConsoleIniSettings s = Read("NoEngine=1\nNetworkID=3\nPhotonsEnabled=0\n");
  EXPECT_TRUE(NoEngine);
  EXPECT_TRUE(OptocoreEnabled) << "no engine: the optical network is assumed";
  EXPECT_FALSE(DualPSUMonitoring);
  EXPECT_EQ(s.NetworkID, 255) << "no engine: no console network number";

  // The first read has left NoEngine on in the global flag, so it is cleared before the case with
  // an engine.
  ResetRunMode();
  s = Read("PhotonsEnabled=0\nNetworkID=3\n");
  EXPECT_FALSE(OptocoreEnabled);
  EXPECT_EQ(s.NetworkID, 3);

  // MouseWheelTouchTurn is read only without a surface.
  ResetRunMode();
  EXPECT_FALSE(Read("MouseWheelTouchTurn=1\n").MouseWheelTouchTurn);
  ResetRunMode();
  // NoSurface has to be set after the reset, which clears it, and before the read, which asks for
  // it.
  NoSurface = 1;
  EXPECT_TRUE(Read("MouseWheelTouchTurn=1\n").MouseWheelTouchTurn);
}

TEST_F(ConsoleIni, ThePluginLinkNeedsTheInternalCardOfType1AndIsSavedSwitchedOff) {
  // The card type is judged after the protocol: type 2 switches the link off, also in the value
  // kept for saving, but the protocol already read stays 1. In the second read the link is off
  // from the start, so the working protocol becomes 0 and the saved one alone keeps the 1.
  tConsoleIniSettings s = Read("WavesEnabled=1\nWavesProtocol=1\nInternalCardType=2\n");
  EXPECT_FALSE(s.WavesEnabled);
  EXPECT_FALSE(s.SavedWavesEnabled);
  EXPECT_EQ(s.WavesProtocol, 1) << "read while the link was still on";
  EXPECT_EQ(s.SavedWavesProtocol, 1);
  EXPECT_EQ(s.SavedInternalCardType, 2);
  s = Read("WavesEnabled=0\nWavesProtocol=1\n");
  EXPECT_EQ(s.WavesProtocol, 0) << "the bridge protocol only with the link on";
  EXPECT_EQ(s.SavedWavesProtocol, 1) << "the saved value keeps what was read";
}

TEST_F(ConsoleIni, WritesItsKeysBackAndLeavesTheOthers) {
  // HandEdited is a key the console doesn't know; it stands for whatever a user has added, which a
  // save must leave alone.
  tConsoleIniSettings s = Read("HandEdited=7\nNetworkID=255\nBussingMode=2\nSaveOnExit=1\n");
  s.SaveOnExit = false;
  s.OptocoreID = 255;
  // The array counts from 0 and the keys from 1, so the 6 at index 2 is looked for below as
  // LayersOmitted3.
  s.LayersOmitted = {1, 0, 6};
  s.JoinGroupsCancelOnClose = true;  // as the Join Groups panel leaves it
  tSessionIniState session;
  // The console's folder tells the save which drive is its own. The session lies below it, so its
  // name is remembered; the name is just text here, and no such session file is made.
  session.ConsoleFolder = dir.path();
  const std::string show = dir.file("shows/Matinee.ses");
  session.SessionFileName = show;
  session.SessionOrSnapshotsChanged = true;
  // Differs from the 2 read from the file, so the check below can tell which of the two modes was
  // saved.
  session.BussingMode = 3;
  {
    ini::TIniFile f(dir.file("Tarsine5.ini"));
    // 109 is stored as PreviousShutdown and 1210 as SoftwareVersion. The block ends the life of
    // this TIniFile before the file is opened again for the checks.
    WriteConsoleIni(f, kSection, s, session, 109, 1210, 24);
  }
  ini::TIniFile f(dir.file("Tarsine5.ini"));
  EXPECT_EQ(f.ReadInteger(kSection, "HandEdited", 0), 7);
  EXPECT_EQ(f.ReadString(kSection, "SessionFileName", ""), show);
  EXPECT_EQ(f.ReadInteger(kSection, "SessionModified", -1), 1);
  EXPECT_EQ(f.ReadInteger(kSection, "PreviousShutdown", -1), 109);
  EXPECT_EQ(f.ReadInteger(kSection, "SoftwareVersion", -1), 1210);
  EXPECT_EQ(f.ReadInteger(kSection, "SaveOnExit", -1), 0);
  EXPECT_EQ(f.ReadInteger(kSection, "BussingMode", -1), 3) << "the session's mode becomes the new default";
  EXPECT_EQ(f.ReadInteger(kSection, "NetworkID", -1), 255) << "255 is not written: the old value stays";
  // -1 is the fallback given to the read, so getting it back means the key isn't in the file: an
  // OptocoreID of 255 is left out, and there was no old value to stay.
  EXPECT_EQ(f.ReadInteger(kSection, "OptocoreID", -1), -1);
  EXPECT_EQ(f.ReadInteger(kSection, "LayersOmitted3", -1), 6);
  EXPECT_EQ(f.ReadInteger(kSection, "JoinGroupsCancelOnClose", -1), 1);
  EXPECT_EQ(f.ReadInteger(kSection, "MouseWheelTouchTurn", -1), -1) << "written only without a surface";

  // A session of another drive (here the process file system), or a
  // recovery session, is not remembered.
  for (const std::string& name : {std::string("/proc/usb/Show.ses"), dir.file("_Session.ses")}) {
    session.SessionFileName = name;
    ini::TIniFile g(dir.file("Tarsine5.ini"));
    WriteConsoleIni(g, kSection, s, session, 0, 1210, 24);
    EXPECT_EQ(g.ReadString(kSection, "SessionFileName", ""), show) << name;
  }
  // What was written reads back as it was.
  tConsoleIniSettings again;
  ReadConsoleIni(f, kSection, again, 24);
  // The default is true, so false can only have come from the file.
  EXPECT_FALSE(again.SaveOnExit);
  EXPECT_EQ(again.LayersOmitted[0], 1);
  EXPECT_TRUE(again.JoinGroupsCancelOnClose);
}

// Values far outside what the console can take (hand edits, a damaged file)
// are held to their ranges: the timers multiply them into milliseconds and
// tenths of a second, and a negative auto-save countdown would never save.
TEST_F(ConsoleIni, ValuesAreHeldToTheirRanges) {
  // Limits are tried from both sides where they matter: MessagePopupTime ends at 15 above and 0
  // below. An AutoSaveTime of 35791395 fits an int, but times 60 it is 2147483700, past the 32-bit
  // limit of 2147483647, so it must be cut to 99 before it is multiplied. The fibre speeds are
  // kept one lower than written, and taking 1 from -2147483648 would overflow as well.
  struct Case {
    std::string line;
    std::function<int(const tConsoleIniSettings&)> value;
    int expected;
  } cases[] = {
      {"MessagePopupTime=2147483647", [](const auto& s) { return s.MessagePopupTime; }, 15},
      {"MessagePopupTime=-1", [](const auto& s) { return s.MessagePopupTime; }, 0},
      {"MessagePopupTime=0", [](const auto& s) { return s.MessagePopupTime; }, 0},
      {"OptocoreFibre1Speed=-2147483648", [](const auto& s) { return s.OptocoreFibre1Speed; }, 0},
      {"OptocoreFibre2Speed=9", [](const auto& s) { return s.OptocoreFibre2Speed; }, 1},
      {"AutoSaveTime=-5", [](const auto& s) { return s.AutoSaveTime; }, 1},
      {"AutoSaveTime=99999999999", [](const auto& s) { return s.AutoSaveTime; }, 99},
      {"AutoSaveTime=35791395", [](const auto& s) { return s.AutoSaveTime; }, 99},
      {"AutoSaveTime=45", [](const auto& s) { return s.AutoSaveTime; }, 45},
      {"StartupDelay=5000000", [](const auto& s) { return s.StartupDelay; }, kMaxStartupDelay},
      {"StartupDelay=-3", [](const auto& s) { return s.StartupDelay; }, 0},
      {"RecoveryStorageInterval=-1", [](const auto& s) { return s.RecoveryStorageInterval; }, 0},
      {"ModulePopupTime=0", [](const auto& s) { return s.ModulePopupTime; }, 1},
      {"AutoCancelTime=1000000", [](const auto& s) { return s.AutoCancelTime; }, 15},
      {"SoftChannels=-4", [](const auto& s) { return s.SoftChannels; }, 0},
      {"Backstop=99\nBackstopTrigger=99", [](const auto& s) { return s.BackstopTrigger; }, 14},
      {"OperatingLevel=4000", [](const auto& s) { return s.OperatingLevel; }, 24},
      {"NetworkID=-7", [](const auto& s) { return s.NetworkID; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ResetRunMode();
    EXPECT_EQ(c.value(Read(c.line + "\n")), c.expected);
  }
}

// The save writes the ini file once, however many keys it sets: with a
// large value (a hand-edited or damaged file) a write per key made the
// console's close take many seconds. What is stored is as before.
TEST_F(ConsoleIni, TheSaveWritesTheFileOnce) {
  // 4 << 20 is 4194304 characters, enough to make the cost of each extra write plain.
  const std::string big(4 << 20, 'x');
  tConsoleIniSettings s = Read("Huge=" + big + "\nHandEdited=7\n");
  s.AutoSaveTime = 42;
  // Non-blocking, so the reading loop below ends when no event is left instead of waiting for
  // another.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch starts after Read has made the file, so the test's own writing isn't counted. It is
  // set on the folder because a save that moves a new file over the old one shows up there under
  // the file's name.
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  tSessionIniState session;
  session.ConsoleFolder = dir.path();
  {
    ini::TIniFile f(dir.file("Tarsine5.ini"));
    // The events are read after this block, when the ini object is gone and whatever it writes at
    // its end has been written.
    WriteConsoleIni(f, kSection, s, session, 108, 1210, 24);
  }
  int replaced = 0;
  // The buffer is read as inotify_event records, so it needs their alignment.
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
    for (char* p = events; p < events + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      if ((e->mask & IN_MOVED_TO) && e->len && std::string(e->name) == "Tarsine5.ini") ++replaced;
      // One read can return several events. Each is a fixed head followed by e->len bytes of name,
      // so the step to the next differs from event to event.
      p += sizeof(inotify_event) + e->len;
    }
  ::close(watch);
  // More than 1 means a write for each key or group of keys; 0 means the file wasn't replaced by a
  // move at all.
  EXPECT_EQ(replaced, 1);
  ini::TIniFile f(dir.file("Tarsine5.ini"));
  EXPECT_EQ(f.ReadString(kSection, "Huge", "").size(), big.size());
  EXPECT_EQ(f.ReadInteger(kSection, "HandEdited", 0), 7);
  EXPECT_EQ(f.ReadInteger(kSection, "AutoSaveTime", 0), 42);
  EXPECT_EQ(f.ReadInteger(kSection, "PreviousShutdown", 0), 108);
}
