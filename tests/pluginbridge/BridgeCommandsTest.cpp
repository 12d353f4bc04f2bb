// The library's operations as the console calls them: loaded by path,
// opened with the console's records, with the stand-in plug-in server
// answering on the far side of its TCP port and decoding what it gets with
// liblo.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackPort.h"
#include "support/SanitizedBuild.h"
#include "core/lib/NetAdapters.h"
#include "platform/board/BoardLibrary.h"
#include "platform/net/Adapters.h"
#include "platform/net/Net.h"
#include "pluginbridge/KelvraWavesApi.h"
#include "pluginbridge/WavesBridge.h"
#include "tools/sim/pluginserver/PluginServerSim.h"
#include "BridgeLogSupport.h"

namespace {

using bridgetest::kWaitMs;

using pluginsim::tAnswer;
using pluginsim::tArg;
using pluginsim::tFrame;
using pluginsim::tPluginServerSim;
using pluginsim::tRack;
using pluginsim::tRequest;

// Loads the library for each test, opens it with a settings record and a callback record, and
// plays the plug-in server against it over loopback. A call to an export becomes a frame that the
// test takes from the simulator; the simulator's answer or notification comes back through a
// callback into Seen, where the test waits for it. Seen is global because the callbacks are plain
// functions without a context argument. The usual order is Open, NewServer, Admit, then the
// operations, whose frames have command number 5. Effects without a callback are looked for in the
// library's log.
const std::string kOpsRoot = "/waves.com/remote/";

// The first byte is the length and the characters follow without a terminator: 3, 'a', 'b', 'c'
// gives "abc".
std::string OpsShort(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Type is the number of the operation that finished, such as 1 for LoadSession, or 0 when the
// answer matched no waiting command.
struct tOpsCompletion {
  int32_t Type;
  std::string Text;
  int32_t Code;
};
struct tOpsMirrorStatus {
  std::string Id;
  int32_t Status;
  std::string Name;
};

// Everything the console's procedures were called with.
struct tOpsSeen {
  // Guards the lists below, which callbacks fill while the test's thread waits for them and reads
  // them.
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<tOpsCompletion> Completions;
  std::vector<std::string> Events;  // "SessionDirty 1", "SyncStatus 4", ...
  // Racks come as the answer to GetRacksInfo; RacksChanged are the sets the server sends unasked.
  // They are kept apart so that neither can be taken for the other.
  std::vector<WavesRacksInfo> Racks;
  std::vector<WavesRacksInfo> RacksChanged;
  std::vector<tOpsMirrorStatus> MirrorStatuses;
  std::vector<std::string> MirrorIds;
  std::vector<std::string> RackNames;
  // Connection states in the order they came. The reconnection test sees 1 after a first
  // admission, 0 after the loss and 3 when the same server id returns.
  std::vector<int32_t> Statuses;

  // A callback still on its way can add its entry after the lists are emptied, so a test that
  // counts entries first waits for what it has already set off.
  void Clear() {
    std::lock_guard<std::mutex> g(Lock);
    Completions.clear();
    Events.clear();
    Racks.clear();
    RacksChanged.clear();
    MirrorStatuses.clear();
    MirrorIds.clear();
    RackNames.clear();
    Statuses.clear();
  }
  // The condition runs with Lock held, so it must read the lists directly: calling
  // CompletionCount, StatusCount or LastCompletion from it would lock the same mutex twice. Gives
  // false when the time, stretched by kSlowFactor for slow builds, runs out with the condition
  // still unmet.
  template <class F>
  bool WaitFor(F condition, uint32_t ms = 3000) {
    std::unique_lock<std::mutex> g(Lock);
    return Changed.wait_for(g, std::chrono::milliseconds(ms * testsupport::kSlowFactor), condition);
  }
  // The change is made under the lock and followed by the wake-up. Without the lock an entry could
  // land between a waiter's check and its going to sleep, and the waiter would miss it.
  template <class F>
  void Note(F change) {
    std::lock_guard<std::mutex> g(Lock);
    change();
    Changed.notify_all();
  }
};
tOpsSeen Seen;

// Turns single-value notifications into one line of text, so that a table can compare them in
// order of arrival. A remote operation has two values and puts the first into the name: 3 and -4
// give "RemoteOperation 3 -4".
void OpsEvent(const std::string& name, int64_t v) { Seen.Note([&] { Seen.Events.push_back(name + " " + std::to_string(v)); }); }
void OnOpsSessionDirty(uint8_t v) { OpsEvent("SessionDirty", v); }
void OnOpsSnapshotDirty(uint8_t v) { OpsEvent("SnapshotDirty", v); }
void OnOpsRemote(const int32_t* p) { OpsEvent("RemoteOperation " + std::to_string(p[0]), p[1]); }
void OnOpsSGS(uint8_t v) { OpsEvent("SGSStatus", v); }
void OnOpsAudio(uint8_t v) { OpsEvent("AudioStatus", v); }
void OnOpsSync(int32_t v) { OpsEvent("SyncStatus", v); }
void OnOpsIOBox(uint8_t v) { OpsEvent("IOBoxStatus", v); }
void OnOpsDAW(uint8_t v) { OpsEvent("DAWStatus", v); }
void OnOpsMirrorProgress(int32_t v) { OpsEvent("MirrorProgress", v); }
void OnOpsTouchTurn(int32_t v) { OpsEvent("TouchAndTurn", v); }
void OnOpsInventory(const char* t) { OpsEvent(std::string("Inventory[") + t + "]", 0); }
void OnOpsReady(const char* t) { OpsEvent(std::string("ReadyToProcessAudio[") + t + "]", 0); }
// The whole record is copied during the call, so the test does not depend on how long the library
// keeps the memory behind the pointer.
void OnOpsRacksChanged(const WavesRacksInfo* r) { Seen.Note([&] { Seen.RacksChanged.push_back(*r); }); }
void OnOpsMirrorStatus(const uint8_t* id, int32_t status, const uint8_t* name) {
  Seen.Note([&] { Seen.MirrorStatuses.push_back({OpsShort(id), status, OpsShort(name)}); });
}
void OnOpsCompletion(int32_t type, const uint8_t* text, int32_t code) {
  Seen.Note([&] { Seen.Completions.push_back({type, OpsShort(text), code}); });
}
void OnOpsRacksInfo(int32_t, const WavesRacksInfo* r) { Seen.Note([&] { Seen.Racks.push_back(*r); }); }
void OnOpsRackName(int32_t, const uint8_t* name) { Seen.Note([&] { Seen.RackNames.push_back(OpsShort(name)); }); }
// This id comes as exactly 64 characters and is read by count, with no terminator expected. The
// mirror status callback gets its id as a length-prefixed string instead.
void OnOpsMirrorId(const char* id) { Seen.Note([&] { Seen.MirrorIds.push_back(std::string(id, 64)); }); }
void OnOpsStatus(const WavesConnectionStatusRec* r) { Seen.Note([&] { Seen.Statuses.push_back(r->Status); }); }

// Sixteen values, each written as four upper-case hexadecimal digits: 0x1234 gives "1234" and 0xA
// gives "000A", 64 characters in all. The literals of the text below are split in the middle of
// the group "000A".
const std::array<int32_t, 16> kOpsMirror = {0x1234, 0xABCD, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xB, 0xC, 0xFFFF};
const std::string kOpsMirrorText = "1234ABCD000000010002000300040005000600070008000900" "0A000B000C" "FFFF";

// Holds what one test needs: its own folder, the loaded library, both records and the simulated
// servers. SetUp fills the records but does not open the library, so a test can still change
// settings_ or callbacks_ before it calls Open.
class BridgeOps : public ::testing::Test {
protected:
  void SetUp() override {
    Seen.Clear();
    // The process id and the test's name keep the folders of tests running side by side apart, so
    // no test reads another's log. Removing the folder first takes away what an earlier run with
    // the same id may have left.
    folder_ = std::filesystem::temp_directory_path() /
              ("wavesops-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    board::SetLibraryFolder(KELVRAWAVES_LIBRARY_DIR);
    ASSERT_TRUE(library_.Load("libKelvraWavesDLL"));
    board::SetLibraryFolder("");

    std::memset(&settings_, 0, sizeof settings_);
    // With -1 the library does not watch for silence, so a server that sends nothing for a while
    // stays connected. The test of the silent server sets 500 instead.
    settings_.WavesKeepAliveInterval = -1;
    settings_.WavesConnectionTimeout = 1000;
    wavesbridge::SetShortString(settings_.WavesMulticastGroup, "ff12::7776");
    // Goes with the IPv6 group above. The IPv4 discovery tests set 1 together with an IPv4 group;
    // the two fields have to be changed as a pair.
    settings_.WavesIPType = 2;
    settings_.WavesMulticastPort = testsupport::FreeLoopbackPort(true);
    // Kept in port_ as well as in the settings, because the simulator connects to it and the
    // discovery replies must name it. Open replaces both when it has to try again.
    port_ = testsupport::FreeLoopbackPort(false);
    settings_.WavesTcpListenPort = port_;
    settings_.WavesLogLevel = 255;
    // The same folder is searched by Log and LogShows, so the log checks depend on this setting.
    wavesbridge::SetShortString(settings_.ConsoleProgramDirectory, folder_.string());
    wavesbridge::SetShortString(settings_.ConsoleAppName, "Tarsine");

    // A slot left at zero counts as not configured: its notification is then logged and no
    // procedure is called.
    std::memset(&callbacks_, 0, sizeof callbacks_);
    callbacks_.NotifySessionDirtyProc = OnOpsSessionDirty;
    callbacks_.NotifySnapshotDirtyProc = OnOpsSnapshotDirty;
    callbacks_.NotifyRemoteOperationProc = OnOpsRemote;
    callbacks_.NotifySGSStatusProc = OnOpsSGS;
    callbacks_.NotifyAudioStatusProc = OnOpsAudio;
    callbacks_.NotifySyncStatusProc = OnOpsSync;
    callbacks_.NotifyIOBoxStatusProc = OnOpsIOBox;
    callbacks_.NotifyDAWStatusProc = OnOpsDAW;
    callbacks_.NotifyRacksConfigChangedProc = OnOpsRacksChanged;
    callbacks_.NotifyMirrorStatusProc = OnOpsMirrorStatus;
    callbacks_.NotifyMirrorProgressProc = OnOpsMirrorProgress;
    callbacks_.NotifyTouchAndTurnControlOwnershipProc = OnOpsTouchTurn;
    callbacks_.NotifyInventoryChangedProc = OnOpsInventory;
    callbacks_.NotifyReadyToProcessAudioProc = OnOpsReady;
    callbacks_.NotifyConnectionStatusProc = OnOpsStatus;
    callbacks_.CompletionProc = OnOpsCompletion;
    callbacks_.RacksInfoProc = OnOpsRacksInfo;
    callbacks_.RackNameProc = OnOpsRackName;
    callbacks_.NotifyMirrorUUIDProc = OnOpsMirrorId;
  }

  void TearDown() override {
    // The servers go first, then the library is closed, then unloaded: unloading earlier would
    // take away the code that closing still has to run. The folder is removed last, after the
    // library has stopped using it.
    for (auto& s : servers_) {
      s->KeepAlive(-1);
      s->Close();
    }
    if (opened_) Sym<int32_t (*)()>("KelvraWavesClose")();
    library_.Unload();
    std::filesystem::remove_all(folder_);
  }

  // Finds an export by name and casts it to the given function type. Nothing checks that type, so
  // the signature written at the call must match the export exactly, down to the integer widths.
  template <class F>
  F Sym(const char* name) {
    auto f = reinterpret_cast<F>(library_.Symbol(name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  int32_t Open(const std::string& adapter = "lo") {
    using OpenFn = int32_t (*)(const char*, int32_t, const uint8_t*, uint8_t, const WavesConnectionSettings*,
                               const WavesCallbackRecord*);
    // Set before the call, so that TearDown also closes the library after an open that failed.
    opened_ = true;
    for (int attempt = 1;; ++attempt) {
      const int32_t result = Sym<OpenFn>("KelvraWavesOpen")(adapter.data(), static_cast<int32_t>(adapter.size()),
                                                            nullptr, 0, &settings_, &callbacks_);
      // A port found free a moment ago can be taken by another test's
      // connection before the library binds it: the open raises, and is
      // made again on fresh ports.
      if (result != 4 || attempt == 3) return result;
      // The failed open is closed before the next one. At most three are made: results 4, 4, 0
      // return 0, while a third 4 goes back to the test as it is.
      Sym<int32_t (*)()>("KelvraWavesClose")();
      port_ = testsupport::FreeLoopbackPort(false);
      settings_.WavesTcpListenPort = port_;
      settings_.WavesMulticastPort = testsupport::FreeLoopbackPort(true);
    }
  }
  int32_t Close() {
    // Cleared so that TearDown does not close a second time after a test that closes the library
    // itself.
    opened_ = false;
    return Sym<int32_t (*)()>("KelvraWavesClose")();
  }

  // Prepares the answer to the mirror id request, which the library sends by itself as soon as a
  // server is admitted. The reference stays valid when more servers are added, because the vector
  // holds pointers and the simulators themselves do not move.
  tPluginServerSim& NewServer() {
    servers_.push_back(std::make_unique<tPluginServerSim>());
    tPluginServerSim& s = *servers_.back();
    tAnswer id;
    id.Path = "GiveMirrorUUID";
    id.Args = pluginsim::MirrorIdArgs(kOpsMirror, true);
    s.SetAnswer("GetMirrorUUID", id);
    return s;
  }

  // Admitted and acknowledged, its first command (the mirror id request)
  // answered and taken off.
  bool Admit(tPluginServerSim& s, uint8_t id, int32_t keepAlive = -1) {
    tRequest r;
    // The id identifies the server: admitting with the same fill byte again counts as a
    // reconnection, so different servers need different bytes.
    r.Id.fill(id);
    r.KeepAlive = keepAlive;
    tFrame answer;
    s.AnswerCommands(true);
    // A reply with command 1 means the request was accepted. A console locked by its operation
    // mode answers 3 instead, and the admission fails here.
    if (!s.Connect("127.0.0.1", port_) || !s.SendRequest(r) || !s.NextFrame(answer, kWaitMs) || answer.Command != 1)
      return false;
    // Counted before the acknowledgement goes out; counted after it, a quick status callback could
    // already be included, and the wait would then look for one more that never comes.
    const size_t before = StatusCount();
    if (!s.SendAck() || !Seen.WaitFor([&] { return Seen.Statuses.size() > before; })) return false;
    // Taking this frame off the queue leaves the test's own first operation as the next frame of
    // command 5.
    tFrame first;
    return s.NextFrameOf(5, first, kWaitMs) && first.Path == kOpsRoot + "GetMirrorUUID";
  }

  size_t StatusCount() {
    std::lock_guard<std::mutex> g(Seen.Lock);
    return Seen.Statuses.size();
  }
  size_t CompletionCount() {
    std::lock_guard<std::mutex> g(Seen.Lock);
    return Seen.Completions.size();
  }
  // Needs at least one completion, since back() on an empty vector is undefined. Callers wait for
  // one through WaitFor first.
  tOpsCompletion LastCompletion() {
    std::lock_guard<std::mutex> g(Seen.Lock);
    return Seen.Completions.back();
  }

  std::string Log() { return bridgetest::BridgeLogText(folder_); }
  bool LogShows(const std::string& text, uint32_t ms = 3000) { return bridgetest::BridgeLogShows(folder_, text, ms); }

  std::filesystem::path folder_;
  board::TBoardLibrary library_;
  WavesConnectionSettings settings_;
  WavesCallbackRecord callbacks_;
  uint16_t port_ = 0;
  bool opened_ = false;
  std::vector<std::unique_ptr<tPluginServerSim>> servers_;
};

// Builds the variable-length record in storage: 4 bytes of count, then 68 for each entry, a 4-byte
// key and a 64-byte name. Two names take 4 + 2 * 68 = 140 bytes, and an empty list still gets room
// for one entry. Short names are padded with zeros, while one of 64 characters fills its field and
// has no terminator. The result points into storage and is stale once storage is assigned again.
WavesNameList* OpsNameList(std::vector<uint8_t>& storage, const std::vector<std::pair<int32_t, std::string>>& names) {
  storage.assign(4 + 68 * std::max<size_t>(names.size(), 1), 0);
  auto* list = reinterpret_cast<WavesNameList*>(storage.data());
  list->Count = static_cast<int32_t>(names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    list->Entries[k].Key = names[k].first;
    std::memcpy(list->Entries[k].Name, names[k].second.data(), std::min<size_t>(64, names[k].second.size()));
  }
  return list;
}

}  // namespace

// Goes through one table twice. Without a server each call must give 6; with one, the frame's
// path, type tags, arguments and id are checked, and then the completion the console gets.
TEST_F(BridgeOps, EveryExportSendsItsMessageAndItsResultReachesTheConsole) {
  std::vector<uint8_t> names1, names2;
  const std::string name64(64, 'N');
  WavesNameList* storeAs = OpsNameList(names1, {{11, "First"}, {12, name64}});
  // Seven bytes with a zero in the middle: the text ends at the zero, so the server must get
  // "Five" and not the "xx" behind it.
  WavesNameList* rename = OpsNameList(names2, {{7, std::string("Five\0xx", 7)}});
  const int32_t keys[] = {3, 9};
  uint8_t mirror[256] = {};
  wavesbridge::SetShortString(mirror, kOpsMirrorText);
  struct Case {
    std::function<int32_t()> call;
    // The tags include the command id as the first 'i'. T and F carry a truth value in the tag
    // itself, so "isT" means an id, a text and true.
    std::string path, types;
    std::vector<std::string> args;  // after the id
    int32_t type;                   // 0: no completion expected
  };
  const std::vector<Case> cases = {
      {[&] { return Sym<int32_t (*)(const char*, int32_t, uint8_t)>("KelvraWavesLoadSession")("Show\0", 5, 1); },
       "LoadSession", "isT", {"Show", "T"}, 1},
      {[&] { return Sym<int32_t (*)(const char*, int32_t, uint8_t)>("KelvraWavesSaveSession")("Show", 4, 0); },
       "SaveSession", "isF", {"Show", "F"}, 2},
      {[&] { return Sym<int32_t (*)()>("KelvraWavesNewSession")(); }, "NewSession", "i", {}, 3},
      {[&] {
         return Sym<int32_t (*)(const char*, int32_t, const char*, int32_t)>("KelvraWavesRenameSession")("A", 1, "B",
                                                                                                          1);
       },
       "RenameSession", "iss", {"A", "B"}, 4},
      {[&] { return Sym<int32_t (*)(const char*, int32_t)>("KelvraWavesDeleteSession")("Old", 3); }, "DeleteSession",
       "is", {"Old"}, 5},
      {[&] { return Sym<int32_t (*)(int32_t)>("KelvraWavesSetOperationMode")(0); }, "SetOperationMode", "ii", {"0"},
       6},
      {[&] { return Sym<int32_t (*)()>("KelvraWavesStoreSnapshot")(); }, "StoreSnapshot", "i", {}, 7},
      {[&] { return Sym<int32_t (*)(const WavesNameList*)>("KelvraWavesStoreSnapshotAs")(storeAs); },
       "StoreSnapshotAs", "iiisis", {"2", "11", "First", "12", name64}, 8},
      {[&] { return Sym<int32_t (*)(int32_t)>("KelvraWavesRecallSnapshot")(4); }, "RecallSnapshot", "ii", {"4"}, 9},
      {[&] { return Sym<int32_t (*)(const WavesNameList*)>("KelvraWavesSetSnapshotName")(rename); },
       "SetSnapshotName", "iiis", {"1", "7", "Five"}, 10},
      {[&] { return Sym<int32_t (*)(int32_t, const char*, int32_t)>("KelvraWavesInsertSnapshot")(2, "Cue", 3); },
       "InsertSnapshot", "iis", {"2", "Cue"}, 11},
      {[&] { return Sym<int32_t (*)(int32_t)>("KelvraWavesDuplicateSnapshot")(5); }, "DuplicateSnapshot", "ii", {"5"},
       12},
      {[&] { return Sym<int32_t (*)(int32_t, const int32_t*)>("KelvraWavesDeleteSnapshot")(2, keys); },
       "DeleteSnapshot", "iiii", {"2", "3", "9"}, 13},
      {[&] { return Sym<int32_t (*)(int32_t, int32_t)>("KelvraWavesMoveSnapshot")(1, 6); }, "MoveSnapshot", "iii",
       {"1", "6"}, 15},
      {[&] { return Sym<int32_t (*)(int32_t)>("KelvraWavesHighlightSnapshot")(8); }, "HighlightSnapshot", "ii", {"8"},
       17},
      {[&] { return Sym<int32_t (*)(int32_t)>("KelvraWavesSetTempo")(120); }, "SetTempo", "ii", {"120"}, 18},
      {[&] { return Sym<int32_t (*)(int32_t, const char*, int32_t)>("KelvraWavesSetRackName")(3, "Vox", 3); },
       "SetRackName", "iis", {"3", "Vox"}, 19},
      {[&] { return Sym<int32_t (*)(int32_t)>("KelvraWavesShowRack")(3); }, "ShowRack", "ii", {"3"}, 20},
      {[&] { return Sym<int32_t (*)(int32_t)>("KelvraWavesChangeControllerValue")(-2); }, "ChangeControllerValue",
       "ii", {"-2"}, 0},
      {[&] { return Sym<int32_t (*)(uint8_t)>("KelvraWavesSwitchControllerValue")(1); }, "SwitchControllerValue",
       "iT", {"T"}, 22},
      {[&] { return Sym<int32_t (*)()>("KelvraWavesOwnTouchAndTurnControl")(); }, "OwnTouchAndTurnControl", "i", {},
       23},
      {[&] { return Sym<int32_t (*)(int32_t)>("KelvraWavesGetSnapshotName")(6); }, "GetSnapshotName", "ii", {"6"}, 27},
      {[&] { return Sym<int32_t (*)(const uint8_t*)>("KelvraWavesSessionTransferForMirror")(mirror); },
       "SessionTransferForMirror", std::string(18, 'i'),
       {"16", "4660", "43981", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "65535"}, 31},
  };

  // No server: every operation gives 6 and sends nothing.
  ASSERT_EQ(Open(), 0);
  for (const Case& c : cases) EXPECT_EQ(c.call(), 6) << c.path;
  EXPECT_TRUE(LogShows("LoadSession not sent: no plug-in server is connected. Result 6"));

  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x21));
  // Id 1 went to the mirror id request at admission, so the first operation gets 2. The calls
  // refused without a server above used up no ids.
  int32_t lastId = 1;
  int32_t unawaitedId = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Taken before the call, so that a completion arriving before the wait begins still counts as
    // new.
    const size_t before = CompletionCount();
    EXPECT_EQ(c.call(), 0);
    tFrame f;
    ASSERT_TRUE(s.NextFrameOf(5, f, kWaitMs));
    ASSERT_TRUE(f.Decoded);
    EXPECT_EQ(f.Path, kOpsRoot + c.path);
    EXPECT_EQ(f.Types, c.types);
    const int32_t id = std::stoi(f.Args.at(0));
    EXPECT_EQ(id, lastId + 1);
    lastId = id;
    EXPECT_EQ(std::vector<std::string>(f.Args.begin() + 1, f.Args.end()), c.args);
    // No completion is waited for here; the id is kept for the log check after the loop.
    if (c.type == 0) {
      unawaitedId = id;
      continue;
    }
    ASSERT_TRUE(Seen.WaitFor([&] { return Seen.Completions.size() > before; }));
    const tOpsCompletion done = LastCompletion();
    EXPECT_EQ(done.Type, c.type);
    EXPECT_EQ(done.Text, "Waves Command Succeeded");
    EXPECT_EQ(done.Code, 0);
  }
  // The server keeps the one mode it was told, and names it when asked.
  EXPECT_EQ(s.OperationModes(), std::vector<int32_t>{0});
  EXPECT_EQ(pluginsim::RunCommand(s, "modes"), "modes 0");
  // The answer to the controller change, read before the answers that
  // followed it, found nothing waiting.
  EXPECT_TRUE(LogShows("Waves response : 0, Waves Command Succeeded, for commandId " + std::to_string(lastId)));
  EXPECT_EQ(Log().find("Cmd = " + kOpsRoot + "ResultCommand, ID = " + std::to_string(unawaitedId) + "\r\n"),
            std::string::npos);
  EXPECT_NE(Log().find("Cmd = " + kOpsRoot + "ResultCommand, ID = " + std::to_string(unawaitedId + 1) + "\r\n"),
            std::string::npos);
}

// Follows result codes from the server's answer to the console: resending on busy, codes that are
// changed on the way, and answers that fit no waiting command.
TEST_F(BridgeOps, ResultCodesAndBusyAnswers) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x22));
  auto newSession = Sym<int32_t (*)()>("KelvraWavesNewSession");

  // Four busy answers: sent again each time, after 200 ms, with the same bytes.
  tAnswer busy;
  busy.BusyTimes = 4;
  s.SetAnswer("NewSession", busy);
  ASSERT_EQ(newSession(), 0);
  // One first send and four repeats: the fifth frame is the one answered with success.
  std::vector<tFrame> sent(5);
  std::vector<std::chrono::steady_clock::time_point> at(5);
  for (size_t k = 0; k < 5; ++k) {
    ASSERT_TRUE(s.NextFrameOf(5, sent[k], kWaitMs)) << k;
    at[k] = std::chrono::steady_clock::now();
    // The id is part of the bytes, so a repeat goes out under the id of the first send and the
    // console still gets a single completion.
    EXPECT_EQ(sent[k].Bytes, sent[0].Bytes);
  }
  // The gaps are read where the frames arrive: a late look at one frame
  // shortens the next gap, the more so in a sanitized build.
  const auto least = std::chrono::milliseconds(testsupport::kSanitizedBuild ? 150 : 190);
  for (size_t k = 1; k < 5; ++k) EXPECT_GE(at[k] - at[k - 1], least);
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.Completions.empty(); }));
  EXPECT_EQ(LastCompletion().Type, 3);
  EXPECT_EQ(LastCompletion().Code, 0);
  EXPECT_TRUE(LogShows("because of Waves Response : System is Busy. Retry 4 of 5"));

  // A fifth busy answer reaches the console.
  busy.BusyTimes = 5;
  s.SetAnswer("NewSession", busy);
  Seen.Clear();
  ASSERT_EQ(newSession(), 0);
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.Completions.empty(); }, 5000));
  EXPECT_EQ(LastCompletion().Type, 3);
  EXPECT_EQ(LastCompletion().Code, 37);
  EXPECT_EQ(LastCompletion().Text, "Waves Failure. System is Busy");
  // These five frames were sent before the completion came. They are taken off the queue so that
  // the next check does not read one of them as its own.
  for (size_t k = 0; k < 5; ++k) ASSERT_TRUE(s.NextFrameOf(5, sent[k], kWaitMs)) << k;

  // Other commands are not sent again.
  busy.BusyTimes = 1;
  s.SetAnswer("StoreSnapshot", busy);
  Seen.Clear();
  ASSERT_EQ(Sym<int32_t (*)()>("KelvraWavesStoreSnapshot")(), 0);
  tFrame f;
  ASSERT_TRUE(s.NextFrameOf(5, f, kWaitMs));
  EXPECT_EQ(f.Path, kOpsRoot + "StoreSnapshot");
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.Completions.empty(); }));
  EXPECT_EQ(LastCompletion().Type, 7);
  EXPECT_EQ(LastCompletion().Code, 37);
  // 400 ms is twice the pause before a repeat, so a resend of StoreSnapshot would have shown up by
  // now.
  EXPECT_FALSE(s.NextFrameOf(5, f, 400));

  // Codes as the console gets them: 8 becomes 0; a result without its text
  // and code 0 becomes 3.
  struct Case {
    int32_t code;
    bool omitText;
    int32_t expected;
  } cases[] = {{8, false, 0}, {12, false, 12}, {0, true, 3}};
  for (const Case& c : cases) {
    tAnswer a;
    a.Code = c.code;
    a.OmitText = c.omitText;
    a.Text = "t";
    s.SetAnswer("ShowRack", a);
    Seen.Clear();
    ASSERT_EQ(Sym<int32_t (*)(int32_t)>("KelvraWavesShowRack")(1), 0);
    ASSERT_TRUE(Seen.WaitFor([] { return !Seen.Completions.empty(); }));
    EXPECT_EQ(LastCompletion().Type, 20);
    EXPECT_EQ(LastCompletion().Code, c.expected) << c.code;
  }

  // An answer that matches nothing: a failure reaches type 0, a success is quiet.
  Seen.Clear();
  // Neither 999 nor 998 belongs to a waiting command. The quiet success goes first and the failure
  // second: when the failure has arrived, a count of one shows that the success before it made no
  // completion.
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "ResultCommand", {tArg{'i', 999, ""}, tArg{'i', 0, ""}, tArg{'s', 0, "ok"}}));
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "ResultCommand", {tArg{'i', 998, ""}, tArg{'i', 27, ""}, tArg{'s', 0, "late"}}));
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.Completions.empty(); }));
  EXPECT_EQ(LastCompletion().Type, 0);
  EXPECT_EQ(LastCompletion().Code, 27);
  EXPECT_EQ(LastCompletion().Text, "late");
  EXPECT_EQ(CompletionCount(), 1u);
  EXPECT_TRUE(LogShows("not matched against list of pending responses) : result = 27, message = late"));
  // Any address whose first argument is a pending id completes it.
  tAnswer odd;
  odd.Path = "SomethingElse";
  // The first value, 5, is taken as the result code although the path is not ResultCommand; the
  // completion is still reported as type 15, the move that was waiting.
  odd.Args = {tArg{'i', 5, ""}, tArg{'s', 0, "x"}};
  s.SetAnswer("MoveSnapshot", odd);
  Seen.Clear();
  ASSERT_EQ(Sym<int32_t (*)(int32_t, int32_t)>("KelvraWavesMoveSnapshot")(1, 2), 0);
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.Completions.empty(); }));
  EXPECT_EQ(LastCompletion().Type, 15);
  EXPECT_EQ(LastCompletion().Code, 5);
}

// Sends each notification as the server would and checks what reaches the console, then the mirror
// id the library keeps between messages, and last the messages it merely logs.
TEST_F(BridgeOps, NotificationsReachTheirProcedures) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x23));
  // The answer to the admission's GetMirrorUUID gives the first mirror id;
  // it is awaited before the slate is wiped, so that it cannot come after.
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.MirrorIds.empty(); }));
  Seen.Clear();
  struct Case {
    std::string path;
    std::vector<tArg> args;
    std::string event;
  } cases[] = {
      {"NotifySessionDirty", {tArg{'T', 0, ""}}, "SessionDirty 1"},
      {"NotifySessionDirty", {tArg{'F', 0, ""}}, "SessionDirty 0"},
      {"NotifySnapshotDirty", {tArg{'T', 0, ""}}, "SnapshotDirty 1"},
      {"NotifyRemoteOperation", {tArg{'i', 3, ""}, tArg{'i', -4, ""}}, "RemoteOperation 3 -4"},
      {"NotifySGSStatus", {tArg{'T', 0, ""}}, "SGSStatus 1"},
      {"NotifyAudioStatus", {tArg{'F', 0, ""}}, "AudioStatus 0"},
      {"NotifySyncStatus", {tArg{'i', 4, ""}}, "SyncStatus 4"},
      {"NotifyIOBoxStatus", {tArg{'T', 0, ""}}, "IOBoxStatus 1"},
      {"NotifyDAWStatus", {tArg{'T', 0, ""}}, "DAWStatus 1"},
      {"NotifyMirrorProgress", {tArg{'i', 55, ""}}, "MirrorProgress 55"},
      {"NotifyTouchAndTurnControlOwnership", {tArg{'i', 2, ""}}, "TouchAndTurn 2"},
      {"NotifyInventoryChanged", {}, "Inventory[] 0"},
      {"NotifyReadyToProcessAudio", {tArg{'s', 0, "ignored"}}, "ReadyToProcessAudio[] 0"},
  };
  // The whole table is sent before anything is checked. The messages share one connection, so the
  // events must come in table order and can be compared by position.
  for (const auto& c : cases) ASSERT_TRUE(s.SendOsc(kOpsRoot + c.path, c.args));
  ASSERT_TRUE(Seen.WaitFor([&] { return Seen.Events.size() >= std::size(cases); }));
  {
    std::lock_guard<std::mutex> g(Seen.Lock);
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(Seen.Events.at(k), cases[k].event);
  }
  EXPECT_TRUE(LogShows("NotifySGSStatus = 1 where data received is T"));

  // The mirror id, then a mirror status carrying it.
  std::array<int32_t, 16> other = kOpsMirror;
  // The third value fills characters 8 to 11 of the text, so 0x77 turns "0000" there into "0077"
  // and the rest stays as it was.
  other[2] = 0x77;
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "NotifyMirrorUUID", pluginsim::MirrorIdArgs(other, true)));
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.MirrorIds.empty(); }));
  const std::string otherText = kOpsMirrorText.substr(0, 8) + "0077" + kOpsMirrorText.substr(12);
  // The message carries just the number 3. The library adds the id it stored from the message
  // before and the name that belongs to the number.
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "NotifyMirrorStatus", {tArg{'i', 3, ""}}));
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.MirrorStatuses.empty(); }));
  {
    std::lock_guard<std::mutex> g(Seen.Lock);
    EXPECT_EQ(Seen.MirrorIds.back(), otherText);
    EXPECT_EQ(Seen.MirrorStatuses.back().Id, otherText);
    EXPECT_EQ(Seen.MirrorStatuses.back().Status, 3);
    EXPECT_EQ(Seen.MirrorStatuses.back().Name, "MirrorStatus_SyncSessionSucceeded");
  }
  // A value beyond four hex characters: logged, the stored id stays.
  other[5] = 70000;
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "NotifyMirrorUUID", pluginsim::MirrorIdArgs(other, true)));
  EXPECT_TRUE(LogShows("NotifyMirrorUUID: mirror id value 70000 is out of range. Mirror id dropped"));
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "NotifyMirrorStatus", {tArg{'i', 8, ""}}));
  ASSERT_TRUE(Seen.WaitFor([] { return Seen.MirrorStatuses.size() >= 2; }));
  {
    std::lock_guard<std::mutex> g(Seen.Lock);
    // Still one entry since the lists were emptied: the id that was dropped must not reach the
    // console either.
    EXPECT_EQ(Seen.MirrorIds.size(), 1u);
    EXPECT_EQ(Seen.MirrorStatuses.back().Id, otherText);
    EXPECT_EQ(Seen.MirrorStatuses.back().Name, "Unknown");
  }
  // Unknown messages are logged in full.
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "Whatever", {}));
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "GiveVersion", {tArg{'i', 4242, ""}, tArg{'s', 0, "12.1"}}));
  EXPECT_TRUE(LogShows("Received OSC command from Waves. Cmd = " + kOpsRoot + "Whatever : [OSC in from " + kOpsRoot +
                       "Whatever]"));
  EXPECT_TRUE(LogShows("GiveVersion, id = 4242, version = 12.1"));
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "GiveVersion", {tArg{'i', 4243, ""}, tArg{'s', 0, std::string(300, 'v')}}));
  // The line end directly after 255 characters shows that the 300-character version was cut there;
  // without it, a longer text would match as well.
  EXPECT_TRUE(LogShows("GiveVersion, id = 4243, version = " + std::string(255, 'v') + "\r\n"));
}

TEST_F(BridgeOps, EmptySlotsOnlyLogThatTheyAreNotConfigured) {
  const WavesCallbackRecord full = callbacks_;
  std::memset(&callbacks_, 0, sizeof callbacks_);
  // Admit waits for a connection status, so this one slot has to stay filled or no server could be
  // admitted in this test.
  callbacks_.NotifyConnectionStatusProc = full.NotifyConnectionStatusProc;
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x24));
  const std::pair<std::string, std::string> cases[] = {
      {"NotifySessionDirty", "NotifySessionDirtyProc not configured"},
      {"NotifyRemoteOperation", "NotifyRemoteOperationProc not configured"},
      {"NotifySyncStatus", "NotifySyncStatusProc not configured"},
      {"NotifyRacksConfigChanged", "NotifyRacksConfigChangedProc not configured"},
      {"NotifyMirrorStatus", "NotifyMirrorStatusProc.  Not configured"},
      {"NotifyMirrorProgress", "NotifyMirrorProgressProc.  Not configured"},
      {"NotifyTouchAndTurnControlOwnership", "NotifyTouchAndTurnControlOwnershipProc not configured"},
      {"NotifyInventoryChanged", "NotifyInventoryChangedProc not configured"},
      {"NotifyReadyToProcessAudio", "NotifyReadyToProcessAudioProc not configured"},
      {"NotifyMirrorUUID", "NotifyMirrorUUIDProc not configured"},
      {"NotifySGSInfo", "NotifySGSInfo not currently supported"},
  };
  // The same single integer goes with each name, whether or not it suits the notification: an
  // empty slot has to be reported whatever the arguments are.
  for (const auto& c : cases) ASSERT_TRUE(s.SendOsc(kOpsRoot + c.first, {tArg{'i', 1, ""}}));
  for (const auto& c : cases) EXPECT_TRUE(LogShows(c.second)) << c.first;
}

TEST_F(BridgeOps, RacksAndSnapshotListsAreReadWithinTheirLimits) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x25));

  // The numeric fields all have different values, so two fields swapped while reading would show
  // in the checks below.
  tRack a;
  a.Index = 1;
  a.Name = "Vocals";
  a.InputChannelCount = 2;
  a.OutputChannelCount = 4;
  a.InputFormat = 5;
  a.OutputFormat = 6;
  a.InputChannelIndex = 7;
  a.OutputChannelIndex = 8;
  tRack b = a;
  b.Index = 2;
  b.Name = std::string(70, 'L');
  // Leaves out the closing bracket of the second rack. The library logs this for element 2 and
  // still delivers the rack, as the checks below expect.
  b.Closed = false;
  tAnswer racks;
  racks.Path = "GiveRacksInfo";
  racks.Args = pluginsim::RackArgs(2, {a, b});
  s.SetAnswer("GetRacksInfo", racks);
  ASSERT_EQ(Sym<int32_t (*)(int32_t, void*)>("KelvraWavesGetRacksInfo")(-1, nullptr), 0);
  tFrame asked;
  ASSERT_TRUE(s.NextFrameOf(5, asked, kWaitMs));
  EXPECT_EQ(asked.Path, kOpsRoot + "GetRacksInfo");
  EXPECT_EQ(asked.Types, "ii");
  EXPECT_EQ(asked.Args.at(1), "-1");
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.Racks.empty(); }));
  WavesRacksInfo got;
  {
    std::lock_guard<std::mutex> g(Seen.Lock);
    // Copied out under the lock, so that the many checks below run without holding up the
    // callbacks.
    got = Seen.Racks.back();
  }
  EXPECT_EQ(got.Count, 2);
  EXPECT_EQ(got.Racks[0].Index, 1);
  EXPECT_STREQ(got.Racks[0].Name, "Vocals");
  EXPECT_EQ(got.Racks[0].InputChannelCount, 2);
  EXPECT_EQ(got.Racks[0].OutputChannelCount, 4);
  EXPECT_EQ(got.Racks[0].InputFormat, 5);
  EXPECT_EQ(got.Racks[0].OutputFormat, 6);
  EXPECT_EQ(got.Racks[0].InputChannelIndex, 7);
  EXPECT_EQ(got.Racks[0].OutputChannelIndex, 8);
  EXPECT_EQ(got.Racks[1].Index, 2);
  // 70 characters are cut to 63, which leaves the last byte of the 64-byte field for the
  // terminator.
  EXPECT_EQ(std::string(got.Racks[1].Name), std::string(63, 'L'));
  // Entries behind the reported racks are marked with -1, up to the last one, index 63.
  EXPECT_EQ(got.Racks[2].Index, -1);
  EXPECT_EQ(got.Racks[63].InputChannelIndex, -1);
  EXPECT_EQ(got.Racks[63].OutputChannelIndex, -1);
  EXPECT_TRUE(LogShows("KelvraWavesGiveRacksInfo: Invalid data. No closing ] for rack element 2"));

  // The notification of a changed rack set, one too many racks.
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "NotifyRacksConfigChanged", pluginsim::RackArgs(65, {a})));
  ASSERT_TRUE(s.SendOsc(kOpsRoot + "NotifyRacksConfigChanged", pluginsim::RackArgs(1, {a})));
  ASSERT_TRUE(Seen.WaitFor([] { return Seen.RacksChanged.size() >= 2; }));
  {
    std::lock_guard<std::mutex> g(Seen.Lock);
    EXPECT_EQ(Seen.RacksChanged[0].Count, 0);
    EXPECT_EQ(Seen.RacksChanged[0].Racks[0].Index, -1);
    EXPECT_EQ(Seen.RacksChanged[1].Count, 1);
    EXPECT_EQ(Seen.RacksChanged[1].Racks[0].InputChannelIndex, 7);
  }
  EXPECT_TRUE(LogShows("Error in NotifyRacksConfigChanged. Invalid data in Rack Info, Number of Racks reported = 65"));

  // The snapshot list: waited for, names cut to 63, entries past the count kept.
  auto getList = Sym<int32_t (*)(WavesSnapshotList*)>("KelvraWavesGetListOfSnapshots");
  auto list = std::make_unique<WavesSnapshotList>();
  std::memset(list.get(), 0, sizeof *list);
  // A marker behind the two entries of the answer: it must survive, because the library writes no
  // more entries than it received.
  list->Keys[2] = 777;
  tAnswer snaps;
  snaps.Path = "GiveListOfSnapshot";
  snaps.Args = pluginsim::SnapshotListArgs(2, {{40, "Intro"}, {41, std::string(80, 'x')}});
  s.SetAnswer("GetListOfSnapshots", snaps);
  // This getter returns when the answer has been read, so the list can be checked straight away,
  // without waiting for a callback.
  EXPECT_EQ(getList(list.get()), 0);
  ASSERT_TRUE(s.NextFrameOf(5, asked, kWaitMs));
  EXPECT_EQ(asked.Path, kOpsRoot + "GetListOfSnapshots");
  EXPECT_EQ(asked.Types, "i");
  EXPECT_EQ(list->Count, 2);
  EXPECT_STREQ(list->Names[0], "Intro");
  EXPECT_EQ(list->Keys[0], 40);
  EXPECT_EQ(std::string(list->Names[1]), std::string(63, 'x'));
  EXPECT_EQ(list->Keys[1], 41);
  EXPECT_EQ(list->Keys[2], 777);
  // A count the answer does not carry gives the snapshots it does carry.
  snaps.Args = pluginsim::SnapshotListArgs(1000, {{50, "Only"}});
  s.SetAnswer("GetListOfSnapshots", snaps);
  EXPECT_EQ(getList(list.get()), 0);
  EXPECT_EQ(list->Count, 1);
  EXPECT_STREQ(list->Names[0], "Only");
  // A count above 1000 is no list.
  snaps.Args = pluginsim::SnapshotListArgs(1001, {{40, "Intro"}});
  s.SetAnswer("GetListOfSnapshots", snaps);
  EXPECT_EQ(getList(list.get()), 0);
  EXPECT_EQ(list->Count, 0);
  EXPECT_TRUE(LogShows("Error in GiveListOfSnapshot, Invalid data for Number of Snapshots."));

  // The rack name getter fills the caller's text and tells RackNameProc.
  tAnswer rackName;
  rackName.Path = "GiveRackName";
  rackName.Args = {tArg{'s', 0, "Drums"}};
  s.SetAnswer("GetRackName", rackName);
  // Filled beforehand, so that a getter that wrote nothing would be noticed.
  char name[64] = "stale";
  EXPECT_EQ(Sym<int32_t (*)(int32_t, char*, int32_t)>("KelvraWavesGetRackName")(3, name, sizeof name), 0);
  EXPECT_STREQ(name, "Drums");
  // Two list requests from the checks above are still in the queue, since their frames were not
  // taken off. The loop passes over them until the rack name request appears, or until none comes
  // for 200 ms.
  while (s.NextFrameOf(5, asked, 200) && asked.Path != kOpsRoot + "GetRackName") {
  }
  EXPECT_EQ(asked.Path, kOpsRoot + "GetRackName");
  EXPECT_EQ(asked.Types, "ii");
  EXPECT_EQ(asked.Args.at(1), "3");
  std::lock_guard<std::mutex> g(Seen.Lock);
  EXPECT_EQ(Seen.RackNames, std::vector<std::string>{"Drums"});
}

TEST_F(BridgeOps, GettersTimeOutAndEndAtOnceWhenTheServerGoes) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x26));
  tAnswer mute;
  // The simulator takes the request and gives no answer, so the getter is left to its own time
  // limit.
  mute.Silent = true;
  s.SetAnswer("GetListOfSnapshots", mute);
  s.SetAnswer("GetRackName", mute);
  auto list = std::make_unique<WavesSnapshotList>();
  auto getList = Sym<int32_t (*)(WavesSnapshotList*)>("KelvraWavesGetListOfSnapshots");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(getList(list.get()), 14);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(LogShows("GetListOfSnapshots : Timed out waiting for response from Waves"));
  EXPECT_TRUE(LogShows("GetListOfSnapshots: no answer within 5 seconds. Result 14"));

  // The server goes while a getter waits: it ends with 6 long before.
  std::thread leave([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.Close();
  });
  char name[64];
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(Sym<int32_t (*)(int32_t, char*, int32_t)>("KelvraWavesGetRackName")(1, name, sizeof name), 6);
  // Well under the five seconds of the limit, so the getter was ended by the lost connection and
  // not by its timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  leave.join();
  EXPECT_TRUE(LogShows("GetRackName: the plug-in server went while the answer was awaited. Result 6"));
}

TEST_F(BridgeOps, MirrorsAddAndRemoveWithTheirStatus) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x27));
  // The mirror id asked for at admission arrived.
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.MirrorIds.empty(); }));
  {
    std::lock_guard<std::mutex> g(Seen.Lock);
    EXPECT_EQ(Seen.MirrorIds.back(), kOpsMirrorText);
  }

  uint8_t mirror[256] = {};
  wavesbridge::SetShortString(mirror, kOpsMirrorText);
  auto add = Sym<int32_t (*)(const uint8_t*)>("KelvraWavesAddMirror");
  auto remove = Sym<int32_t (*)(const uint8_t*)>("KelvraWavesRemoveMirror");
  // Pairs the result code the server gives with the status the console should see. The two often
  // differ: success is 5 for adding and 6 for removing, and removing with code 23 also counts as
  // removed. Code 5 for adding gives no status at all.
  struct Case {
    bool add;
    int32_t code;
    int32_t status;  // -1: no status
    std::string name;
  } cases[] = {{true, 0, 5, "Mirror Established"},
               {true, 12, 12, "MirrorFailure_Incompatible"},
               {true, 5, -1, ""},
               {false, 0, 6, "Mirror Removed"},
               {false, 23, 6, "Mirror Removed"},
               {false, 22, 22, "MirrorFailure_AlreadyMirrored"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code));
    tAnswer a;
    a.Code = c.code;
    s.SetAnswer(c.add ? "AddMirror" : "RemoveMirror", a);
    Seen.Clear();
    ASSERT_EQ((c.add ? add : remove)(mirror), 0);
    tFrame f;
    ASSERT_TRUE(s.NextFrameOf(5, f, kWaitMs));
    // The command id, the count 16 and the sixteen values make eighteen integers. Argument 2 is
    // the first value, 0x1234, which is 4660 in decimal.
    EXPECT_EQ(f.Types, std::string(18, 'i'));
    EXPECT_EQ(f.Args.at(1), "16");
    EXPECT_EQ(f.Args.at(2), "4660");
    if (c.status < 0) {
      // The answer is awaited in the log first. Without that, the list would also be empty simply
      // because the answer had not arrived yet.
      EXPECT_TRUE(LogShows(std::string(c.add ? "AddMirror" : "RemoveMirror") + " - Waves response : " +
                           std::to_string(c.code)));
      std::lock_guard<std::mutex> g(Seen.Lock);
      EXPECT_TRUE(Seen.MirrorStatuses.empty());
      continue;
    }
    ASSERT_TRUE(Seen.WaitFor([] { return !Seen.MirrorStatuses.empty(); }));
    std::lock_guard<std::mutex> g(Seen.Lock);
    EXPECT_EQ(Seen.MirrorStatuses.back().Id, kOpsMirrorText);
    EXPECT_EQ(Seen.MirrorStatuses.back().Status, c.status);
    EXPECT_EQ(Seen.MirrorStatuses.back().Name, c.name);
  }

  // A text that is no mirror id goes as zeros.
  wavesbridge::SetShortString(mirror, "not-an-id");
  ASSERT_EQ(add(mirror), 0);
  tFrame f;
  ASSERT_TRUE(s.NextFrameOf(5, f, kWaitMs));
  // Skips the command id and the count, which leaves the sixteen values.
  EXPECT_EQ(std::vector<std::string>(f.Args.begin() + 2, f.Args.end()), std::vector<std::string>(16, "0"));
  EXPECT_TRUE(LogShows("AddMirror: mirror id \"not-an-id\" is not 64 hexadecimal characters. Sending zeros"));

  // Asked again: the caller's buffer is cleared and the id arrives later.
  char id[64];
  // Filled with 'x' so that the check can tell that all 64 bytes were cleared.
  std::memset(id, 'x', sizeof id);
  Seen.Clear();
  ASSERT_EQ(Sym<int32_t (*)(char*)>("KelvraWavesGetMirrorUUID")(id), 0);
  EXPECT_EQ(std::string(id, 64), std::string(64, '\0'));
  ASSERT_TRUE(Seen.WaitFor([] { return !Seen.MirrorIds.empty(); }));
}

// Runs one sequence in which each step depends on the tempo sent before it. The comparison is made
// after limiting to 5 to 500: 3 goes out as 5, so the 5 that follows is a repeat, and the same
// holds for 900 and 500.
TEST_F(BridgeOps, TempoIsClampedAndRepeatsAreNotSent) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x28));
  auto tempo = Sym<int32_t (*)(int32_t)>("KelvraWavesSetTempo");
  struct Case {
    int32_t asked;
    const char* sent;  // null: nothing sent
  } cases[] = {{3, "5"}, {5, nullptr}, {900, "500"}, {500, nullptr}, {120, "120"}, {120, nullptr}, {121, "121"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // A tempo that is held back as a repeat still gives 0, so the caller cannot tell it from one
    // that was sent.
    EXPECT_EQ(tempo(c.asked), 0);
    tFrame f;
    if (!c.sent) {
      EXPECT_TRUE(LogShows("Not sending tempo to Waves. New tempo = " + std::to_string(c.asked)));
      EXPECT_FALSE(s.NextFrameOf(5, f, 150));
      continue;
    }
    ASSERT_TRUE(s.NextFrameOf(5, f, kWaitMs));
    EXPECT_EQ(f.Path, kOpsRoot + "SetTempo");
    EXPECT_EQ(f.Args.at(1), c.sent);
  }
}

TEST_F(BridgeOps, AModeSetWithoutAServerStillLocksTheConsole) {
  ASSERT_EQ(Open(), 0);
  // The call reports 6 because nothing could be sent, yet the library keeps the mode, and the next
  // server to ask feels it.
  EXPECT_EQ(Sym<int32_t (*)(int32_t)>("KelvraWavesSetOperationMode")(1), 6);
  tPluginServerSim& s = NewServer();
  // Admit is not used here, because it takes any reply but command 1 as a failure, and this test
  // expects 3.
  tRequest r;
  r.Id.fill(0x29);
  tFrame answer;
  ASSERT_TRUE(s.Connect("127.0.0.1", port_));
  ASSERT_TRUE(s.SendRequest(r));
  ASSERT_TRUE(s.NextFrame(answer, kWaitMs));
  EXPECT_EQ(answer.Command, 3u);
}

// Works without Open: the text export needs nothing but the loaded library. Codes without a text
// of their own, such as 38, 40 and -1, come back as their decimal number.
TEST_F(BridgeOps, ResultTexts) {
  auto text = Sym<void (*)(int32_t, uint8_t*)>("KelvraWavesResultAsString");
  const std::pair<int32_t, std::string> cases[] = {{0, "Waves Command Succeeded"},
                                                   {6, "Waves Failure. Not Implemented"},
                                                   {13, "Waves Mirror Failure. Mot Connected"},
                                                   {30, "Mirroring Already Initiated By Other Host"},
                                                   {36, "Waves Mirror Failure. Send Session Generic Rtp Failure"},
                                                   {37, "Waves Failure. System is Busy"},
                                                   {38, "38"},
                                                   {39, "Waves Failure. Session File Not Found"},
                                                   {40, "40"},
                                                   {-1, "-1"}};
  for (const auto& c : cases) {
    // Room for the length byte and the 255 characters it can count at most.
    uint8_t t[256] = {};
    text(c.first, t);
    EXPECT_EQ(OpsShort(t), c.second) << c.first;
  }
}

TEST_F(BridgeOps, ACommandTooLargeForAPacketIsNotSent) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x2A));
  std::vector<std::pair<int32_t, std::string>> many;
  // OSC pads texts to multiples of four, terminator included. The address of 33 characters takes
  // 36 bytes, the 403 tags with their comma take 404, and a name of 60 takes 64. With 4 each for
  // id and count and 200 * 68 for the entries, this makes the 14048 bytes expected in the log.
  for (int32_t k = 0; k < 200; ++k) many.push_back({k, std::string(60, 'n')});
  std::vector<uint8_t> storage;
  EXPECT_EQ(Sym<int32_t (*)(const WavesNameList*)>("KelvraWavesSetSnapshotName")(OpsNameList(storage, many)), 9);
  // 36 bytes of address, 404 of tags, 4 + 4 + 200 * (4 + 64) of values.
  EXPECT_TRUE(LogShows("SetSnapshotName command 2 of 14048 bytes does not fit the 8032 data bytes"));
  tFrame f;
  EXPECT_FALSE(s.NextFrameOf(5, f, 300));
  // An empty list to store sends nothing and is no failure.
  EXPECT_EQ(Sym<int32_t (*)(const WavesNameList*)>("KelvraWavesStoreSnapshotAs")(OpsNameList(storage, {})), 0);
  EXPECT_TRUE(LogShows("KelvraWavesStoreSnapshotAs. Number of snapshots = 0. Nothing to store in Waves"));
  EXPECT_FALSE(s.NextFrameOf(5, f, 300));
  // The link carries on.
  EXPECT_EQ(Sym<int32_t (*)()>("KelvraWavesStoreSnapshot")(), 0);
  ASSERT_TRUE(s.NextFrameOf(5, f, kWaitMs));
  EXPECT_EQ(f.Path, kOpsRoot + "StoreSnapshot");
}

// Two threads call exports while a third sends notifications through the same connection. No call
// may fail, and no completion or event may be lost or doubled.
TEST_F(BridgeOps, ExportsFromTwoThreadsWhileAnswersAndNotificationsArrive) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x2B));
  Seen.Clear();
  auto recall = Sym<int32_t (*)(int32_t)>("KelvraWavesRecallSnapshot");
  auto highlight = Sym<int32_t (*)(int32_t)>("KelvraWavesHighlightSnapshot");
  auto tempo = Sym<int32_t (*)(int32_t)>("KelvraWavesSetTempo");
  constexpr int kEach = 20;
  // Atomic because both calling threads add to it; each call that does not return 0 adds one.
  std::atomic<int> failures{0};
  std::thread a([&] {
    for (int k = 0; k < kEach; ++k) failures += recall(k) != 0;
  });
  std::thread b([&] {
    // Odd steps highlight and even steps set the tempo, to 50, 52 and so on up to 68. The values
    // never repeat: a repeated tempo would not be sent, and its completion would be missing from
    // the 40 expected.
    for (int k = 0; k < kEach; ++k) failures += (k % 2 ? highlight(k) : tempo(50 + k)) != 0;
  });
  std::thread n([&] {
    for (int k = 0; k < kEach; ++k) s.SendOsc(kOpsRoot + "NotifySyncStatus", {tArg{'i', k, ""}});
  });
  a.join();
  b.join();
  n.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(Seen.WaitFor([&] { return Seen.Completions.size() == 2 * kEach && Seen.Events.size() == kEach; }, 10000))
      << Seen.Completions.size() << " " << Seen.Events.size();
}

TEST_F(BridgeOps, TheServerGetsKeepAlivesAtOnceAndThenAtItsInterval) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  // The admission is written out here instead of calling Admit, because the clock has to be read
  // just before the acknowledgement.
  s.AnswerCommands(true);
  tRequest r;
  r.Id.fill(0x31);
  r.KeepAlive = 300;
  tFrame answer;
  ASSERT_TRUE(s.Connect("127.0.0.1", port_));
  ASSERT_TRUE(s.SendRequest(r));
  ASSERT_TRUE(s.NextFrame(answer, kWaitMs));
  const auto acked = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.SendAck());
  std::vector<std::chrono::steady_clock::time_point> at;
  for (int k = 0; k < 3; ++k) {
    tFrame f;
    ASSERT_TRUE(s.NextFrameOf(4, f, kWaitMs)) << k;
    EXPECT_EQ(f.Bytes, (std::vector<uint8_t>{0, 0, 0, 1, 'W', 'a', 'v', 'e', 0, 0, 0, 4, 0, 0, 0, 0}));
    at.push_back(std::chrono::steady_clock::now());
  }
  // Less than the 300 ms interval, so the first keep-alive cannot have waited for a full period.
  EXPECT_LT(at[0] - acked, std::chrono::milliseconds(250));
  for (int k = 1; k < 3; ++k) {
    // The lower bound leaves 50 ms for a frame that was noticed late, which shortens the gap after
    // it; the upper one leaves room for a busy machine.
    EXPECT_GE(at[k] - at[k - 1], std::chrono::milliseconds(250));
    EXPECT_LT(at[k] - at[k - 1], std::chrono::milliseconds(700));
  }
  EXPECT_TRUE(LogShows("interval = 300 ms"));
}

TEST_F(BridgeOps, ASilentServerIsDroppedAndComesBackAsAReconnection) {
  settings_.WavesKeepAliveInterval = 500;
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x32));
  // Any frame restarts the watch: kept alive, the link holds.
  s.KeepAlive(200);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  {
    std::lock_guard<std::mutex> g(Seen.Lock);
    EXPECT_EQ(Seen.Statuses, std::vector<int32_t>{1});
  }
  s.KeepAlive(-1);
  // The watch waits its interval plus a second from the last frame it got,
  // which left the server no later than the server's last send.
  const auto quiet = s.LastSent();
  ASSERT_TRUE(s.WaitClosed(5000));
  EXPECT_GE(std::chrono::steady_clock::now() - quiet, std::chrono::milliseconds(1500));
  ASSERT_TRUE(Seen.WaitFor([] { return Seen.Statuses.back() == 0; }));
  EXPECT_TRUE(LogShows(">>>>>>>>>>>>*******Not received any keepalive or message from Waves in 500 ms. Disconnecting"));
  EXPECT_TRUE(LogShows("Detected receive keepalive failure for connection. Disconnecting"));
  // The same id as before: this is what makes the status 3, a reconnection, and not 1 as for a
  // server seen for the first time.
  ASSERT_TRUE(Admit(s, 0x32));
  std::lock_guard<std::mutex> g(Seen.Lock);
  EXPECT_EQ(Seen.Statuses.back(), 3);
}

TEST_F(BridgeOps, MinusOneLeavesTheKeepAliveThreadsOut) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  // The server asks for no keep-alives and the settings from SetUp ask for no watch, so both
  // directions are off.
  ASSERT_TRUE(Admit(s, 0x33, -1));
  tFrame f;
  EXPECT_FALSE(s.NextFrameOf(4, f, 500));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_TRUE(s.Connected());
  EXPECT_EQ(Log().find("SendKeepAliveThread.Create"), std::string::npos);
  EXPECT_EQ(Log().find("ReceiveAliveThread.Open"), std::string::npos);
}

namespace {

// Builds the discovery reply byte by byte, with ports high byte first: 0x1F90 goes out as 1F 90.
// The order is a 20-byte head, the active port, a 16-byte address field, the listening port, four
// fixed bytes, the console id, the length of the description, the description and a zero.
std::vector<uint8_t> OpsExpectedReply(uint16_t activePort, const std::array<uint8_t, 4>& peer, uint16_t listenPort,
                                      const std::string& description) {
  // The console id is made from the address of the first network adapter, so it is worked out on
  // the spot, in the network the test runs in, and cannot be a constant.
  const tNetAdaptersList adapters;
  const tIpAdapterInfo first = adapters.FirstNetworkAdapter();
  const std::string id = wavesbridge::MakeConsoleId(
      std::vector<uint8_t>(first.Address.begin(), first.Address.begin() + first.AddressLength));
  std::vector<uint8_t> r = {0, 0, 0, 1, 'W', 'a', 'v', 'e', 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0};
  r.push_back(static_cast<uint8_t>(activePort >> 8));
  r.push_back(static_cast<uint8_t>(activePort));
  std::vector<uint8_t> field(16, 0);
  // An IPv4 address takes bytes 11 to 14 of the field, counted from 0, and byte 15 stays zero: {1,
  // 2, 3, 4} puts 1 at byte 11 and 4 at byte 14.
  std::copy(peer.begin(), peer.end(), field.begin() + 11);
  r.insert(r.end(), field.begin(), field.end());
  r.push_back(static_cast<uint8_t>(listenPort >> 8));
  r.push_back(static_cast<uint8_t>(listenPort));
  r.insert(r.end(), {0, 0, 0, 1});
  r.insert(r.end(), id.begin(), id.end());
  // The length counts the characters without the closing zero. Just its lowest byte is written
  // here, so descriptions of up to 255 characters can be expected.
  r.insert(r.end(), {0, 0, 0, static_cast<uint8_t>(description.size())});
  r.insert(r.end(), description.begin(), description.end());
  r.push_back(0);
  return r;
}

}  // namespace

TEST_F(BridgeOps, DiscoveryRepliesNameTheConsoleAndItsServer) {
  settings_.WavesIPType = 1;
  wavesbridge::SetShortString(settings_.WavesMulticastGroup, "239.255.77.3");
  const std::string group = "239.255.77.3";
  const uint16_t mport = static_cast<uint16_t>(settings_.WavesMulticastPort);
  ASSERT_EQ(Open(), 0);
  // The request must not go out before the thread that answers it has started, so its log line is
  // awaited.
  ASSERT_TRUE(LogShows("Start Multicast thread..."));
  std::vector<uint8_t> reply;
  ASSERT_TRUE(pluginsim::Discover(group, mport, pluginsim::DiscoveryRequest(), net::LoopbackAddress, 3000, reply));
  // Without a server the active port and the address field are zero, while the listening port is
  // already named.
  EXPECT_EQ(reply, OpsExpectedReply(0, {0, 0, 0, 0}, port_, "Kelvra"));

  // With a server: its IPv4 address and the link's local port. A longer
  // datagram is read as its first 12 bytes.
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x34));
  // The 7 is the protocol version and does not stop the reply. The added 0xEE bytes would spoil
  // the request if the library read beyond its first 12.
  std::vector<uint8_t> longer = pluginsim::DiscoveryRequest(7);
  longer.resize(40, 0xEE);
  ASSERT_TRUE(pluginsim::Discover(group, mport, longer, net::LoopbackAddress, 3000, reply));
  EXPECT_EQ(reply, OpsExpectedReply(port_, {127, 0, 0, 1}, port_, "Kelvra"));

  // Anything but a discovery request: logged, unanswered.
  EXPECT_FALSE(
      pluginsim::Discover(group, mport, pluginsim::DiscoveryRequest(1, "Wavx", 1), net::LoopbackAddress, 400, reply));
  EXPECT_FALSE(
      pluginsim::Discover(group, mport, pluginsim::DiscoveryRequest(2, "Wave", 3), net::LoopbackAddress, 400, reply));
  EXPECT_TRUE(LogShows("Multicast thread: Receive UDP Multicast, but not a Discovery request, data = Wavx, protocol "
                       "version = 1, commandid = 1"));
  EXPECT_TRUE(LogShows("data = Wave, protocol version = 2, commandid = 3"));

  // Close waits for the thread at most about a second.
  s.Close();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Close(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1600));
}

TEST_F(BridgeOps, DiscoveryCarriesTheDescriptionAndKeepsOutsidersUnanswered) {
  settings_.WavesIPType = 1;
  wavesbridge::SetShortString(settings_.WavesMulticastGroup, "239.255.77.3");
  wavesbridge::SetShortString(settings_.ConsoleDescription, "Front of house");
  const uint16_t mport = static_cast<uint16_t>(settings_.WavesMulticastPort);
  ASSERT_EQ(Open(), 0);
  std::vector<uint8_t> reply;
  ASSERT_TRUE(
      pluginsim::Discover("239.255.77.3", mport, pluginsim::DiscoveryRequest(), net::LoopbackAddress, 3000, reply));
  EXPECT_EQ(reply, OpsExpectedReply(0, {0, 0, 0, 0}, port_, "Front of house"));
  // 65 bytes are there whatever the description, 16 of them the console id, and "Front of house"
  // adds 14.
  EXPECT_EQ(reply.size(), 65u + 14u);
  Close();
  ::setenv("KELVRAWAVES_ALLOW", "10.9.9.9", 1);
  // The variable exists just while this Open runs, and its list does not include the sender. The
  // same request that was answered before the reopening must now get no reply.
  ASSERT_EQ(Open(), 0);
  ::unsetenv("KELVRAWAVES_ALLOW");
  EXPECT_FALSE(
      pluginsim::Discover("239.255.77.3", mport, pluginsim::DiscoveryRequest(), net::LoopbackAddress, 500, reply));
}

namespace {

// Runs a program and waits for it. Gives its exit code, 127 when it could not be started, and -1
// when the fork or the wait failed or a signal ended it. The child belongs to the network
// namespace of the calling thread, so the ip commands below work on the private network.
int OpsRunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the call; execvp needs the null
  // pointer after them to find the end.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// IPv6 multicast does not loop back on lo: the library runs in a private
// network namespace (made on one thread) with a veth pair, never on the
// machine's own interfaces.
TEST_F(BridgeOps, DiscoveryOverIPv6CarriesTheServersWholeAddress) {
  // The reason is carried out of the thread because GTEST_SKIP returns from the function it stands
  // in: inside the lambda it would leave the thread's function but not the test.
  std::string skip;
  std::thread t([&] {
    // This moves the calling thread alone into the new namespace. Making the pair, opening the
    // library, connecting and closing must therefore all happen on this thread.
    if (::unshare(CLONE_NEWNET) != 0) {
      skip = std::string("no private network namespace: ") + std::strerror(errno);
      return;
    }
    // The library gets wv0 and the discovery requests leave through wv1. The nodad option makes
    // the addresses usable at once, without the usual check for duplicates on the link.
    const std::vector<std::vector<std::string>> setup = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", "wv0", "type", "veth", "peer", "name", "wv1"},
        {"ip", "-6", "addr", "add", "fd57::1/64", "dev", "wv0", "nodad"},
        {"ip", "-6", "addr", "add", "fd57::2/64", "dev", "wv1", "nodad"},
        {"ip", "link", "set", "wv0", "up"},
        {"ip", "link", "set", "wv1", "up"}};
    for (const auto& cmd : setup)
      if (OpsRunProgram(cmd) != 0) {
        skip = "cannot make a veth pair (" + cmd[1] + " " + cmd[2] + " failed)";
        return;
      }
    uint32_t index1 = 0;
    for (const auto& a : net::ReadAdapters())
      if (a.Name == "wv1") index1 = a.Index;
    ASSERT_EQ(Open("wv0"), 0);
    const uint16_t mport = static_cast<uint16_t>(settings_.WavesMulticastPort);
    std::vector<uint8_t> reply;
    // Until the pair's links are up a request may be lost, or refused at
    // once on a busy machine: asked again, for at most ten seconds.
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
      const auto asked = std::chrono::steady_clock::now();
      // Each attempt waits up to 250 ms for a reply. One that ends unanswered in less than 200 ms
      // was refused, not timed out, and without the pause after it the loop would spin.
      answered = pluginsim::Discover("ff12::7776", mport, pluginsim::DiscoveryRequest(), index1, 250, reply);
      // A request refused at once: the link is not up yet; give it a moment.
      if (!answered && std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(200))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(reply, OpsExpectedReply(0, {0, 0, 0, 0}, port_, "Kelvra"));

    tPluginServerSim& s = NewServer();
    // Admit connects through loopback, but here the server has to connect over the IPv6 address,
    // so the steps are written out.
    tRequest r;
    r.Id.fill(0x35);
    tFrame answer;
    ASSERT_TRUE(s.Connect("fd57::2", port_));
    ASSERT_TRUE(s.SendRequest(r) && s.NextFrame(answer, kWaitMs) && s.SendAck());
    ASSERT_TRUE(Seen.WaitFor([] { return !Seen.Statuses.empty(); }));
    ASSERT_TRUE(pluginsim::Discover("ff12::7776", mport, pluginsim::DiscoveryRequest(), index1, 2000, reply));
    std::vector<uint8_t> expected = OpsExpectedReply(port_, {0, 0, 0, 0}, port_, "Kelvra");
    uint8_t peer[16];
    net::ParseIPv6("fd57::2", peer);  // a local connection comes from the address it went to
    // The field starts at byte 22, after the 20-byte head and the 2-byte port. An IPv6 address
    // fills all 16 bytes, unlike the four that the helper places for IPv4.
    std::copy(peer, peer + 16, expected.begin() + 22);
    EXPECT_EQ(reply, expected);
    s.Close();
    // Closed here, while the thread and its network still exist; this also clears opened_, so
    // TearDown does not close again from outside the namespace.
    Close();
  });
  t.join();
  if (!skip.empty()) GTEST_SKIP() << skip;
}
