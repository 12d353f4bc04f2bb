/*
 * Connects the console to a Waves plug-in server through one of two libraries loaded at run time:
 * the bridge in Tessel mode, the agent in Legacy mode. Library callbacks copy their data into a
 * locked queue and post a window message; HandleWavesMessage takes the note back on the GUI thread
 * and updates WavesLink. Requests go the other way: many operations first wait in WaitForWaves,
 * clear WavesCommandDone and call the library, and a callback or a refused call sets the flag
 * again. InstallPluginLink has to run first, since its hooks start, feed and close the link.
 */
#include "network/PluginLink.h"

#include <algorithm>
#include <dlfcn.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/lib/NetAdapters.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/model/ModelHooks.h"
#include "links/io/SystemStatus.h"
#include "links/metering/LinkHooks.h"
#include "network/ConsoleNetwork.h"
#include "network/model/WavesRacks.h"
#include "network/NetConnections.h"
#include "network/PluginAgentApi.h"
#include "snapshots/SnapshotList.h"
#include "platform/board/BoardLibrary.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "ui/kit/ProgressForms.h"
#include "ui/kit/TouchForms.h"

tWavesLinkState WavesLink;
// Written by the library's threads and polled by WaitForWaves, hence atomic. The first says that
// no request is outstanding; the second lets a wait go on while the library still reports
// progress.
std::atomic<bool> WavesCommandDone{false}, WavesProgressSeen{false};
// The pointers stay null until LoadBridge resolves them and are null again after CloseWavesBridge,
// so each operation tests its own pointer before calling through it.
tWavesBridgeCalls WavesBridge;

namespace {

constexpr uint16_t kSwitchToWavesCommand = 3500;

// What a procedure of the library hands over, copied: the main form's
// handler takes it off the queue in the order the messages were posted.
struct tWavesNote {
  uint32_t Msg = 0;
  int32_t W = 0, L = 0;
  WavesConnectionStatusRec Status{};
  std::vector<WavesRackEntry> Racks;
  // True for the full table that answers Waves_GetRacksInfo, false for a notified change.
  // HandleRacks replaces by position in the first case and merges by each entry's Index in the
  // second.
  bool RacksAnswer = false;
  std::string Text;
};

// Guards gNotes, which library threads fill and the GUI thread empties. The mutex is not
// recursive, so nothing that posts or takes a note may be called while it is held.
std::mutex gNotesLock;
std::deque<tWavesNote> gNotes;

board::TBoardLibrary gBridgeLibrary;
// These two records are passed to the bridge by address, so they live as long as the program
// rather than on the stack of OpenWavesBridge.
WavesConnectionSettings gSettings{};
WavesCallbackRecord gCallbacks{};
TProgressForm* gProgressForm = nullptr;
std::unique_ptr<sys::TTimer> gFinishTimer;

tWavesNote Note(uint32_t Msg, int32_t W = 0, int32_t L = 0) {
  tWavesNote n;
  n.Msg = Msg;
  n.W = W;
  n.L = L;
  return n;
}

// The note goes in before the message is posted, and the lock is held over both, so the GUI thread
// cannot look for a note that is not there yet. If posting fails, the last note is still this one,
// and pop_back drops it; otherwise it would be handed to a later message of the same number.
void Post(tWavesNote n) {
  std::lock_guard<std::mutex> g(gNotesLock);
  const uint32_t msg = n.Msg;
  const int32_t w = n.W, l = n.L;
  gNotes.push_back(std::move(n));
  if (!sys::PostMessage(MainWindowHandle.load(), msg, sys::WPARAM(w), sys::LPARAM(l))) gNotes.pop_back();
}

// Takes the oldest note with this message number, so notes of one kind come out in the order they
// went in even when other kinds lie between them. False means that no note was left, as happens
// when the queue was cleared while its messages were still waiting.
bool TakeNote(uint32_t Msg, tWavesNote& n) {
  std::lock_guard<std::mutex> g(gNotesLock);
  for (auto it = gNotes.begin(); it != gNotes.end(); ++it)
    if (it->Msg == Msg) {
      n = std::move(*it);
      gNotes.erase(it);
      return true;
    }
  return false;
}

// An IPv4 text as the connections keep it (first octet lowest); 0 for
// anything else.
uint32_t StoredIPv4(const std::string& text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
      d > 255)
    return 0;
  return a | b << 8 | c << 16 | d << 24;
}
std::string StoredIPv4Text(uint32_t ip) {
  return std::to_string(ip & 0xFF) + "." + std::to_string(ip >> 8 & 0xFF) + "." + std::to_string(ip >> 16 & 0xFF) +
         "." + std::to_string(ip >> 24);
}

std::string Bool(bool b) { return b ? "TRUE" : "FALSE"; }

// Reads a fixed-width character field, which may fill its whole width without a terminator;
// strnlen stops at the width n in that case.
std::string FixedText(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// Reads a string whose first byte is its length, followed by that many characters with no
// terminator needed. A null pointer gives an empty text.
std::string ShortText(const uint8_t* s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : ""; }

// Writes the length byte and then the characters, cut at 255 because the length must fit one byte.
// The target needs room for the length byte plus the text, up to 256 bytes. No terminator is
// written, and bytes past the text keep their old content.
void SetShort(uint8_t* s, const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), 255);
  s[0] = uint8_t(n);
  std::memcpy(s + 1, text.data(), n);
}

// Asks the bridge for the wording of a result code. Without the bridge loaded, as in Legacy mode,
// the answer is empty, so callers must cope with an empty text.
std::string ResultText(int32_t r) {
  if (!WavesBridge.ResultAsString) return "";
  uint8_t text[256] = {};
  WavesBridge.ResultAsString(r, text);
  return ShortText(text);
}

void CloseWavesProgress() {
  if (gProgressForm) gProgressForm->FormClose();
}

void ShowWavesProgress(const std::string& Text) { ShowProgressForm(gProgressForm, Text, 101); }

// Copies the link's flags into PluginLinkStatus. Nothing refreshes that copy by itself, so code
// that changes one of these flags has to call this afterwards. AudioStatus is inverted: 0 stands
// for audio on and 1 for off.
void KeepSystemStatus() {
  tPluginLinkStatus& s = PluginLinkStatus;
  s.InUse = WavesLink.WavesEnabled;
  s.Initialising = WavesLink.WavesInitialising;
  s.Importing = WavesLink.WavesImporting;
  s.Loading = WavesLink.WavesLoading;
  s.Connected = WavesLink.WavesConnected;
  s.IOBoxStatus = WavesLink.WavesIOBoxState;
  s.AudioStatus = WavesLink.WavesAudioOn ? 0 : 1;
  s.AlertsOff = WavesLink.WavesAudioNotReady;
}

// ---- The bridge library's procedures (its threads) ----

void OnSessionDirty(uint8_t flag) {
  WavesDebugOutput("Waves Dirty: session=" + Bool(flag));
  Post(Note(wavesmsg::SessionDirty, flag ? 1 : 0));
}
void OnSnapshotDirty(uint8_t flag) {
  WavesDebugOutput("Waves Dirty: snapshot=" + Bool(flag));
  Post(Note(wavesmsg::SnapshotDirty, flag ? 1 : 0));
}
// The record is read as two integers, reason and parameter, which HandleRemoteOperation compares.
// A null record is posted as 0, 0, which matches none of its steps.
void OnRemoteOperation(const int32_t* rp) {
  WavesCommandDone = true;
  Post(Note(wavesmsg::RemoteOperation, rp ? rp[0] : 0, rp ? rp[1] : 0));
}
// Progress does not finish a request: it sets WavesProgressSeen but leaves WavesCommandDone alone,
// so a wait under way continues without using up its time.
void OnProgress(int32_t p) {
  WavesProgressSeen = true;
  WavesDebugOutput("Waves Progress: " + std::to_string(p));
  Post(Note(wavesmsg::Progress, p));
}
void OnSGS(uint8_t flag) {
  WavesCommandDone = true;
  WavesDebugOutput(std::string("Waves SGS Status: ") + Bool(flag));
  Post(Note(wavesmsg::SGSStatus, flag ? 1 : 0));
}
void OnAudio(uint8_t flag) {
  WavesCommandDone = true;
  Post(Note(wavesmsg::AudioStatus, flag ? 1 : 0));
}
void OnSync(int32_t v) {
  WavesCommandDone = true;
  WavesDebugOutput("Waves Sync Status: " + std::to_string(v));
  Post(Note(wavesmsg::SyncStatus, v));
}
void OnIOBox(uint8_t flag) {
  WavesCommandDone = true;
  WavesDebugOutput(std::string("Waves I/O Box Status: ") + Bool(flag));
  Post(Note(wavesmsg::IOBoxStatus, flag ? 1 : 0));
}
// Nothing in the console's state follows the DAW status, so no note is posted; the call still
// counts as an answer for a pending wait.
void OnDAW(uint8_t) { WavesCommandDone = true; }
// Copies the changed entries before returning, because the note is read later on another thread.
// The count comes from the library and is clamped to 0..64, the size of the table, so that the
// copy stays inside the array; the log line shows the count as it was given.
void OnRacksChanged(const WavesRacksInfo* racks) {
  if (!racks) return;
  WavesDebugOutput("Waves Racks Config Change: " + std::to_string(racks->Count) + " racks");
  tWavesNote n;
  n.Msg = wavesmsg::RacksConfigChanged;
  const int32_t given = racks->Count;
  const int count = std::clamp(given, 0, 64);
  n.Racks.assign(racks->Racks, racks->Racks + count);
  Post(std::move(n));
}
// The address travels in the note's text and the status in L. W is a fixed -1 and carries nothing.
void OnMirrorStatus(const uint8_t* address, int32_t status, const uint8_t* name) {
  WavesDebugOutput("Waves Mirror Status: " + ShortText(address) + ", " + std::to_string(status) + "(" +
                   ShortText(name) + ")");
  tWavesNote n;
  n.Msg = wavesmsg::KelvraMirrorStatus;
  n.W = -1;
  n.L = status;
  n.Text = ShortText(address);
  Post(std::move(n));
}
void OnMirrorProgress(int32_t p) {
  WavesDebugOutput("Waves Mirror Progress: " + std::to_string(p));
  Post(Note(wavesmsg::MirrorProgress, -1, 0));
}
void OnTouchTurn(int32_t o) {
  WavesCommandDone = true;
  WavesDebugOutput("Waves Touch&Turn Control Ownership: " + std::to_string(o));
  Post(Note(wavesmsg::TouchTurnOwnership, o != 0 ? 1 : 0));
}
void OnConnection(const WavesConnectionStatusRec* r) {
  if (!r) return;
  WavesDebugOutput("Waves Connection Status: machine=" + FixedText(r->MachineName, 128) +
                   ", Mirror UUID=" + FixedText(r->MirrorUUID, 64) + ", status=" + std::to_string(r->Status) +
                   ", port=" + std::to_string(r->Port));
  tWavesNote n;
  n.Msg = wavesmsg::ConnectionStatus;
  n.Status = *r;
  Post(std::move(n));
}
// W carries the result and L the request type, the order in which HandleCompletion reads them.
void OnCompletion(int32_t type, const uint8_t* text, int32_t result) {
  WavesCommandDone = true;
  WavesDebugOutput("Waves Completion: " + std::to_string(result) + ", RequestType : " + std::to_string(type));
  tWavesNote n;
  n.Msg = wavesmsg::Completion;
  n.W = result;
  n.L = type;
  n.Text = ShortText(text);
  Post(std::move(n));
}
// The answer to Waves_GetRacksInfo shares its message number with the change notice, and
// RacksAnswer tells them apart. All 64 entries are copied whatever the count says. A null table
// leaves the list empty, and HandleRacks then keeps the entries it has.
void OnRacksInfo(int32_t result, const WavesRacksInfo* racks) {
  WavesCommandDone = true;
  tWavesNote n;
  n.Msg = wavesmsg::RacksConfigChanged;
  n.W = 1;
  n.L = result;
  n.RacksAnswer = true;
  if (racks) n.Racks.assign(racks->Racks, racks->Racks + 64);
  Post(std::move(n));
}
// Shares the MirrorStatus message with the agent's mirror callback. W = -2 marks the note as an id
// to be stored, whereas the agent posts -1.
void OnMirrorUUID(const char* id) {
  if (!id) return;
  tWavesNote n;
  n.Msg = wavesmsg::MirrorStatus;
  n.W = -2;
  n.Text = FixedText(id, 64);
  Post(std::move(n));
}
void OnLog() {}

// ---- The handlers (GUI thread) ----

void LogHandler(const std::string& text) {
  if (Logging.PluginServer.load() && MessageProc) MessageProc(text);
}

void Warn(const std::string& text) {
  if (ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning(text, 0, nullptr);
}

// Ends the start-up or reconnection phase. WavesInitialising has to be cleared before the timer
// fires, because WaitForWaves reports not ready while it is set and Waves_GetRacksInfo would then
// give up.
void FinishInitialisation() {
  WavesLink.WavesInitialising = false;
  WavesLink.WavesReconnected = false;
  if (MasterForm) MasterForm->Show();
  KeepSystemStatus();
  // The plug-in server is given a second before the racks are asked for:
  // a timer step, so that the console keeps running meanwhile.
  if (!gFinishTimer) gFinishTimer = std::make_unique<sys::TTimer>();
  gFinishTimer->SetInterval(1000);
  gFinishTimer->SetOnTimer([] {
    // Switching the timer off in its first tick makes it a single shot; the object is kept and
    // used again after a reconnection.
    gFinishTimer->SetEnabled(false);
    Waves_GetRacksInfo();
    if (WavesLink.WavesLinkStarted) Waves_SetMirroringMode();
  });
  gFinishTimer->SetEnabled(true);
}

void FinishLoading() {
  // This has to be cleared before ServiceWavesStatus is called below, which returns at once while
  // a load is marked as running and would leave the loopback and the status as they were.
  WavesLink.WavesLoading = false;
  WavesLink.WavesTransferSource = 0;
  // A server that has just loaded knows nothing of the console's lock.
  Waves_SetOperationMode(ModelConsoleHooks.SecurityMode ? ModelConsoleHooks.SecurityMode() : 0);
  ServiceWavesStatus();
  KeepSystemStatus();
  MatchWavesSnapshots();
}

// The table index is the request type itself, so slot 0 is a null filler and the order of the
// texts must not change: type 9 gives Waves_RecallSnapshot. Types 24 to 28 and others outside the
// known ranges give null, and the completion is then not logged by name.
const char* CompletionTypeText(int32_t type) {
  static const char* const texts[] = {nullptr,
                                      "Waves_LoadSession. ",
                                      "Waves_SaveSession. ",
                                      "Waves_NewSession. ",
                                      "Waves_RenameSession. ",
                                      "Waves_DeleteSession .",
                                      "Waves_SetOperationMode. ",
                                      "Waves_StoreSnapshot. ",
                                      "Waves_StoreSnapshotAs. ",
                                      "Waves_RecallSnapshot. ",
                                      "Waves_SetSnapshotName. ",
                                      "Waves_InsertSnapshot. ",
                                      "Waves_DuplicateSnapshot. ",
                                      "Waves_DeleteSnapshot. ",
                                      "Waves_DeleteSnapshots. ",
                                      "Waves_MoveSnapshot. ",
                                      "Waves_GetSnapshotList. ",
                                      "Waves_HighlightSnapshot. ",
                                      "Waves_SetTempo. ",
                                      "Waves_SetRackName. ",
                                      "Waves_ShowRack. ",
                                      "Waves_ChangeControllerValue. ",
                                      "Waves_SwitchControllerValue. ",
                                      "Waves_OwnTouchAndTurnControl. "};
  if (type >= 1 && type <= 23) return texts[type];
  if (type == 29) return "Waves_AddMirror. ";
  if (type == 30) return "Waves_RemoveMirror. ";
  if (type == 31) return "Waves_SessionTransferForMirror. ";
  return nullptr;
}

// The Tessel completion's own steps, then the completion message's.
void HandleCompletion(const tWavesNote& n) {
  int32_t result = n.W;
  const int32_t type = n.L;
  WavesLink.WavesLastResult = result;
  if (WavesLink.WavesTesselMode) {
    if (const char* t = CompletionTypeText(type)) {
      std::string line = t + n.Text + " = " + std::to_string(result);
      if (type != 1) line += " (" + ResultText(result) + ")";
      WavesLog(line);
    }
    // The result of adding or removing a mirror is logged above and then dropped. Otherwise a
    // result of 13 for a mirror would be read below as "Waves not found" and mark the whole link
    // as disconnected.
    if (type == 29 || type == 30) result = 0;
    if (result != 0) {
      const std::string text = ResultText(result);
      WavesDebugOutput(text.empty() ? "Waves Needs Attention" : "Waves Needs Attention : " + text);
      // The alert is posted, not raised here, so it is handled in a later HandleWavesMessage call.
      // Its WavesNeedsAttention = true therefore comes after the clearing further down instead of
      // being wiped by it.
      Post(Note(wavesmsg::NeedsAttention, 0));
    }
    if (type == 31) return;
  }
  // The completion message.
  if (WavesLink.WavesListPending) {
    WavesLink.WavesListPending = false;
    return;
  }
  CloseWavesProgress();
  WavesLink.WavesNeedsAttention = false;
  if (WavesLink.WavesInitialising || WavesLink.WavesReconnected) FinishInitialisation();
  if (WavesLink.WavesCreatingSnapshots) {
    WavesLink.WavesCreatingSnapshots = false;
    Waves_HighlightSnapshot(SnapshotList().CurrentSnapshotIndex);
  }
  if (WavesLink.WavesSnapshotDeleted) {
    WavesLink.WavesSnapshotDeleted = false;
    Waves_HighlightSnapshot(SnapshotList().CurrentSnapshotIndex);
  }
  std::string text;
  // Results not named here, 0 among them, give no text and so no warning. Results 4 and 13, and 5
  // outside Tessel mode, also mark the link as disconnected. Result 37 just ends the loading
  // phase.
  switch (result) {
    case 2: text = "Waves has run out of memory"; break;
    case 4:
      text = "Waves initialisation has failed";
      WavesLink.WavesConnected = false;
      break;
    case 5:
      if (!WavesLink.WavesTesselMode) {
        text = "Waves initialisation has been cancelled";
        WavesLink.WavesConnected = false;
      }
      break;
    case 9: text = "Waves could not create a plug-in"; break;
    case 10: text = "Waves could not display a plug-in"; break;
    case 13:
      text = "Waves not found";
      WavesLink.WavesConnected = false;
      break;
    case 19: text = "Waves could not create a new session"; break;
    case 20: text = "Waves could not load the session"; break;
    case 21: text = "Waves could not save the session"; break;
    case 23: text = "Waves cannot create more snapshots"; break;
    case 37: WavesLink.WavesLoading = false; break;
    default: break;
  }
  KeepSystemStatus();
  if (text.empty()) return;
  // A fault reported while the network is mirrored also ends the mirroring, and the user sees both
  // facts in one warning.
  if (WavesLink.WavesLinkStarted && NetMirrored) {
    CancelMirroring();
    text = "Mirroring Cancelled\r\n" + text;
  }
  Warn(text);
}

void HandleConnection(const tWavesNote& n) {
  const WavesConnectionStatusRec& r = n.Status;
  // Has to be read before the new record overwrites the old one, because everything below depends
  // on the change from one status to the next and not on the status alone.
  const bool was = WavesLink.WavesConnectionStatus.Status != 0;
  WavesLink.WavesConnectionStatus = r;
  if (r.Status == 0 && !was) {
    WavesCommandDone = true;
    return;
  }
  // The link was up before this notice, so a running progress form is closed and WavesReconnected
  // is set. When the status next goes from 0 to connected, that flag sends the new connection
  // through FinishInitialisation again.
  if (was) {
    WavesLink.WavesMirrorState = 1;
    CloseWavesProgress();
    WavesLink.WavesReconnected = true;
  }
  WavesCommandDone = true;
  // The load handshake: a new connection asks the server for the session.
  if (WavesLink.WavesTesselMode) WavesLink.TesselLoadState = was ? 0 : 1;
  LogHandler("Waves Connection Status: machine=" + FixedText(r.MachineName, 128) + ", " +
             (WavesLink.WavesTesselMode ? "Mirror UUID" : "IPaddress") + "=" + FixedText(r.MirrorUUID, 64) +
             ", status=" + std::to_string(r.Status) + ", port=" + std::to_string(r.Port));
  WavesLink.WavesConnected = r.Status != 0;
  WavesCommandDone = WavesLink.WavesConnected;
  // Without a connection the link counts as loading, which makes WaitForWaves answer not ready and
  // ServiceWavesStatus leave the states alone. A connection clears the mark.
  WavesLink.WavesLoading = !WavesLink.WavesConnected;
  if (!WavesLink.WavesConnected && was) Warn("Waves Connection Status\r\nWaves is not connected");
  if (WavesLink.WavesConnected && !was) {
    if (WavesLink.WavesInitialising || WavesLink.WavesReconnected)
      FinishInitialisation();
    else if (r.Status == 2)
      MatchWavesSnapshots();
    const std::string file = SessionFileName;
    // This is the load in Legacy mode, where no handshake follows; in Tessel mode the remote
    // operation notices trigger it instead. A path ending in '/' names a folder and no session, so
    // nothing is loaded. Status 1 forces the load and status 3 does not.
    if (!WavesLink.WavesTesselMode && (r.Status == 1 || r.Status == 3) && !file.empty() && file.back() != '/')
      Waves_LoadSession(file, r.Status == 1);
  }
  if (r.Status == 1) ServiceWavesStatus();
  KeepSystemStatus();
}

// Moves the Tessel handshake on one step for each notice with reason 6 and parameter 602. After a
// new connection (state 1) the first one gives state 2 and asks for the session; the next one
// gives state 3 and reports the session as loaded. In states 0 and 3 the notice is logged and
// nothing more.
void HandleRemoteOperation(const tWavesNote& n) {
  WavesLog("Waves_RemoteOperation notification. Reason = " + std::to_string(n.W) + ", Param = " + std::to_string(n.L));
  if (n.W != 6 || n.L != 602) return;
  if (WavesLink.TesselLoadState == 1) {
    WavesLink.TesselLoadState = 2;
    Post(Note(wavesmsg::KelvraLoadSession, 0));
  } else if (WavesLink.TesselLoadState == 2) {
    WavesLink.TesselLoadState = 3;
    Post(Note(wavesmsg::SessionLoaded, 0));
  }
}

// With a session file the server is told to load it, forced when the connection status is 1.
// Without one, Tessel mode creates a new session, so that the handshake still gets its second
// notice and can reach state 3.
void HandleLoadSession() {
  const std::string file = SessionFileName;
  if (!file.empty() && file.back() != '/')
    Waves_LoadSession(file, WavesLink.WavesConnectionStatus.Status == 1);
  else if (WavesLink.WavesTesselMode)
    Waves_NewSession();
}

// Works on a copy of the current table and stores it back whole. An answer overwrites by position
// and sets the count to 64. A change overwrites entries by their own Index and ignores an Index
// that is negative, at or above the current count, or above 63.
void HandleRacks(const tWavesNote& n) {
  WavesRacksInfo racks = WavesRacks.Table();
  if (n.RacksAnswer) {
    for (size_t i = 0; i < n.Racks.size() && i < 64; ++i) racks.Racks[i] = n.Racks[i];
    racks.Count = 64;
    WavesLog("Waves_GetRacksInfo = " + std::to_string(n.L));
  } else {
    for (const WavesRackEntry& e : n.Racks)
      if (e.Index >= 0 && e.Index < racks.Count && e.Index < 64) racks.Racks[e.Index] = e;
  }
  WavesRacks.SetTable(racks);
  if (!n.RacksAnswer && Logging.PluginServer.load()) {
    LogHandler("Waves Racks Config Changed:");
    FormatWavesRackInfo();
  }
  // The new table has an effect on the console only through this call, so it must come after
  // SetTable.
  ApplyWavesRacksConfig();
}

}  // namespace

// ---- Settings, mode and identity ----

int WavesModeOf(bool Enabled, int Protocol, bool BridgePresent) {
  // Gives 0 for off, 1 for the bridge and 2 for the agent. Protocol 1 without the bridge library
  // falls back to 2, the same choice Waves_Initialise makes at run time.
  if (!Enabled) return 0;
  return Protocol == 1 && BridgePresent ? 1 : 2;
}

std::string WavesIdentityName(const std::string& ConsoleName, int NetworkId, const std::string& Suffix) {
  // The cut at 32 characters includes the dash and comes before the number is added, so the number
  // is never lost. "Desk" with network id 0 gives "Desk-1", while a name of 40 characters keeps
  // its first 32 and loses the dash.
  std::string name = (ConsoleName + "-").substr(0, 32);
  // Waves_Initialise passes 255 when there is no engine. The configured suffix, or "offline", then
  // takes the place of the number.
  if (NetworkId == 255) return name + (Suffix.empty() ? "offline" : Suffix);
  return name + std::to_string(NetworkId + 1);
}

// The suffix has five characters, so model names of up to 32 characters keep it whole within the
// 37; a longer name loses part of it.
std::string WavesModelText(const std::string& ModelName) { return (ModelName + "|Rev2").substr(0, 37); }

// An empty name stays empty instead of being given an extension, so the library is told that there
// is no session.
std::string WavesSessionWithExtension(const std::string& File, const std::string& Extension) {
  if (File.empty()) return "";
  return sys::ChangeFileExt(File, Extension);
}

// The name as the agent gets it: no folder, and the extension StartAgent may have changed to
// ".mrxs". The path "/shows/gig.ses" then becomes "gig.mrxs".
std::string WavesSessionFileName(const std::string& File) {
  return sys::ExtractFileName(sys::ChangeFileExt(File, WavesLink.WavesSessionExtension)).substr(0, 255);
}

// The name as the bridge gets it: neither folder nor extension, so "/shows/gig.ses" becomes "gig".
std::string TesselSessionName(const std::string& File) {
  return sys::ExtractFileName(sys::ChangeFileExt(File, "")).substr(0, 255);
}

void FillWavesSettings(const tConsoleIniSettings& Ini, WavesConnectionSettings& s) {
  // Clears the whole record, including the program directory and application name that
  // OpenWavesBridge fills in. This must therefore run before OpenWavesBridge, as Waves_Initialise
  // does.
  std::memset(&s, 0, sizeof s);
  s.WavesKeepAliveInterval = Ini.WavesKeepAliveInterval;
  s.WavesConnectionTimeout = Ini.WavesConnectionTimeout;
  SetShort(s.WavesMulticastGroup, Ini.WavesMulticastGroup);
  s.WavesMulticastPort = Ini.WavesMulticastPort;
  s.WavesTcpListenPort = Ini.WavesTcpListenPort;
  s.WavesLogLevel = Ini.WavesLogLevel;
  SetShort(s.ConsoleDescription, Ini.WavesConsoleDescription);
  s.WavesIPType = Ini.WavesIPType;
}

// ---- Logging ----

void WavesDebugOutput(const std::string& Text) { AppendToLogFile(FormatLogLine(Text, sys::GetTickCount())); }

// Writes to the log file whatever the settings are, and also to MessageProc when logging of the
// plug-in server is switched on.
void WavesLog(const std::string& Text) {
  WavesDebugOutput(Text);
  if (Logging.PluginServer.load() && MessageProc) MessageProc(Text);
}

// ---- Start-up and shut-down ----

void CheckWavesDLLPresent() {
  WavesLink.WavesBridgePresent = sys::FileExists(sys::ProgramFolder() + "/" + kWavesBridgeFile);
}

namespace {

// All null until StartAgent has accepted the library and again after it is unloaded. Release,
// SaveSession and LoadSessionEX may be missing from a library that is accepted, so their callers
// test them.
struct tAgentCalls {
  RMRInitExFn InitEx = nullptr;
  RMRReleaseFn Release = nullptr;
  RMRSaveSessionFn SaveSession = nullptr;
  RMRLoadSessionEXFn LoadSessionEX = nullptr;
};
board::TBoardLibrary gAgentLibrary;
tAgentCalls gAgent;
// The agent is given the address of this table, so it has to outlive the call that passes it.
AgentCallbackTable gAgentTable{};

const char* const kAgentIncompatible =
    "Waves is not enabled\r\nThe DivaduVazozEradED DLL is not compatible\r\nWaves must be running on another "
    "computer and its DLL installed on this console";

// The agent's callbacks (its threads): as the bridge's, with the agent's
// context first.
void OnAgentProgress(void*, int32_t p) { OnProgress(p); }
// The agent names no request type, so 0 is posted. Of the agent's callbacks this is the one that
// sets WavesCommandDone; the status callbacks here leave it alone, unlike several of the bridge's.
void OnAgentCompletion(void*, int32_t r) {
  WavesCommandDone = true;
  WavesDebugOutput("Waves Completion: " + std::to_string(r));
  Post(Note(wavesmsg::Completion, r, 0));
}
void OnAgentDirty(void*, int32_t session, int32_t snapshot) {
  WavesDebugOutput("Waves Dirty: session=" + std::to_string(session) + " snapshot=" + std::to_string(snapshot));
  Post(Note(wavesmsg::Dirty, session, snapshot));
}
void OnAgentSessionLoaded(void*, int32_t type) {
  WavesDebugOutput("Waves Session Loaded: optype=" + std::to_string(type));
  Post(Note(wavesmsg::SessionLoaded, type));
}
void OnAgentRecovery(void*, int32_t state, int32_t mode) {
  WavesDebugOutput("Waves Recovery: state=" + std::to_string(state) + " mode=" + std::to_string(mode));
  Post(Note(wavesmsg::Recovery, state, mode));
}
void OnAgentAudio(void*, int32_t b) {
  WavesDebugOutput("Waves Audio Status: " + std::to_string(b));
  Post(Note(wavesmsg::AudioStatus, b != 0));
}
void OnAgentIOBox(void*, int32_t b) {
  WavesDebugOutput("Waves I/O Box Status: " + std::to_string(b));
  Post(Note(wavesmsg::IOBoxStatus, b != 0));
}
void OnAgentSync(void*, int32_t v) {
  WavesDebugOutput("Waves Sync Status: " + std::to_string(v));
  Post(Note(wavesmsg::SyncStatus, v));
}
void OnAgentSGS(void*, int32_t b) {
  WavesDebugOutput("Waves SGS Status: " + std::to_string(b));
  Post(Note(wavesmsg::SGSStatus, b != 0));
}
void OnAgentCloseConsole(void*) {
  WavesDebugOutput("Waves Close Console");
  Post(Note(wavesmsg::CloseConsole));
}
void OnAgentNeedsAttention(void*) {
  WavesDebugOutput("Waves Needs Attention");
  Post(Note(wavesmsg::NeedsAttention));
}
void OnAgentImport(void*, int32_t state) {
  WavesDebugOutput("Waves Import Session: " + std::to_string(state));
  Post(Note(wavesmsg::ImportSession, state));
}
void OnAgentRequireSync(void*, const char* address, int32_t value) {
  WavesDebugOutput("Waves Session Require Sync: " + std::string(address ? address : "") + " " + std::to_string(value));
  tWavesNote n = Note(wavesmsg::SessionRequireSync, -1, value & 0xFF);
  n.Text = address ? address : "";
  Post(std::move(n));
}
void OnAgentMirrorStatus(void*, const char* address, int32_t status) {
  WavesDebugOutput("Waves Mirror Status: " + std::string(address ? address : "") + " " + std::to_string(status));
  tWavesNote n = Note(wavesmsg::MirrorStatus, -1, status);
  n.Text = address ? address : "";
  Post(std::move(n));
}
void OnAgentDAW(void*, int32_t b) { WavesDebugOutput("Waves DAW Status: " + std::to_string(b)); }
void OnAgentRacks(void*, const WavesRacksInfo* racks) { OnRacksChanged(racks); }
// The agent uses the same record as the bridge, but its MirrorUUID field is logged as an IP
// address here. As with the other callbacks, the record is copied before the call returns.
void OnAgentConnection(void*, const WavesConnectionStatusRec* r) {
  if (!r) return;
  WavesDebugOutput("Waves Connection Status: machine=" + FixedText(r->MachineName, 128) +
                   ", IPaddress=" + FixedText(r->MirrorUUID, 64) + ", status=" + std::to_string(r->Status) +
                   ", port=" + std::to_string(r->Port));
  tWavesNote n = Note(wavesmsg::ConnectionStatus);
  n.Status = *r;
  Post(std::move(n));
}
void OnAgentTempo(void*) {
  WavesDebugOutput("Waves Tempo Request");
  Post(Note(wavesmsg::TempoRequest));
}
void OnAgentTouchTurn(void*, int32_t o) {
  WavesDebugOutput("Waves Touch&Turn Control Ownership: " + std::to_string(o));
  Post(Note(wavesmsg::TouchTurnOwnership, o != 0));
}

const AgentCallbackTable& LegacyCallbacks() {
  AgentCallbackTable& t = gAgentTable;
  t.Progress = OnAgentProgress;
  t.Completion = OnAgentCompletion;
  t.Dirty = OnAgentDirty;
  t.SessionLoaded = OnAgentSessionLoaded;
  t.Recovery = OnAgentRecovery;
  t.AudioStatus = OnAgentAudio;
  t.IOBoxStatus = OnAgentIOBox;
  t.SyncStatus = OnAgentSync;
  t.SGSStatus = OnAgentSGS;
  t.CloseConsole = OnAgentCloseConsole;
  t.NeedsAttention = OnAgentNeedsAttention;
  t.ImportSession = OnAgentImport;
  t.SessionRequireSync = OnAgentRequireSync;
  t.MirrorStatus = OnAgentMirrorStatus;
  t.DAWStatus = OnAgentDAW;
  t.RacksChanged = OnAgentRacks;
  t.ConnectionStatus = OnAgentConnection;
  t.TempoRequest = OnAgentTempo;
  t.Unused = nullptr;
  t.TouchTurnOwnership = OnAgentTouchTurn;
  return t;
}

// Loads the agent from the program folder by its absolute path and checks
// it: interface version 23 with its initialisation entry. The file version
// it records decides the plug-in session files' extension.
bool StartAgent() {
  tWavesLinkState& w = WavesLink;
  const std::string folder = sys::ProgramFolder();
  if (!sys::FileExists(folder + "/" + kWavesAgentFile)) {
    Warn("Waves is not enabled\r\nThe DivaduVazozEradED DLL is not in the " + folder + " folder");
    return false;
  }
  board::SetLibraryFolder("");
  const std::string file = kWavesAgentFile;
  if (!gAgentLibrary.Load(file.substr(0, file.size() - 3))) {
    // dlerror hands out its message once and then clears it, so it is kept in a variable; a second
    // call for the same failure would return null.
    const char* why = dlerror();
    Warn(std::string("Waves DivaduVazozEradED DLL load error : ") + (why ? why : "unknown"));
    return false;
  }
  const auto query = reinterpret_cast<RMRQueryInterfaceVersionFn>(gAgentLibrary.Symbol("RMRQueryInterfaceVersion"));
  // A library without the query entry counts as version 0 and is refused below together with the
  // wrong versions.
  w.WavesAgentVersion = query ? query() : 0;
  gAgent.InitEx = reinterpret_cast<RMRInitExFn>(gAgentLibrary.Symbol("RMRInitEx"));
  // An agent of this version without its initialisation entry cannot be
  // started at all: it is refused like one of another version.
  if (w.WavesAgentVersion != 23 || !gAgent.InitEx) {
    Warn(kAgentIncompatible);
    // The pointers are cleared before the library goes, so that none is left pointing into
    // unloaded code.
    gAgent = tAgentCalls();
    gAgentLibrary.Unload();
    return false;
  }
  int major = 0, minor = 0;
  if (const char* v = static_cast<const char*>(gAgentLibrary.Symbol("FileVersion"))) {
    std::string text(v, strnlen(v, 64));
    // With the dots turned into spaces, "%d %d" reads the first two numbers: "9.5.1" gives 9 and 5
    // and keeps the session extension, "9.4" gives 9 and 4 and switches it to ".mrxs". A missing
    // or unreadable version stays 0, 0 and is treated like an old one.
    std::replace(text.begin(), text.end(), '.', ' ');
    std::sscanf(text.c_str(), "%d %d", &major, &minor);
  }
  if (major < 9 || (major == 9 && minor < 5)) w.WavesSessionExtension = ".mrxs";
  gAgent.Release = reinterpret_cast<RMRReleaseFn>(gAgentLibrary.Symbol("RMRRelease"));
  gAgent.SaveSession = reinterpret_cast<RMRSaveSessionFn>(gAgentLibrary.Symbol("RMRSaveSession"));
  gAgent.LoadSessionEX = reinterpret_cast<RMRLoadSessionEXFn>(gAgentLibrary.Symbol("RMRLoadSessionEX"));
  w.WavesLinkStarted = true;
  return true;
}

}  // namespace

// Prepares both modes but starts just the agent here; in Tessel mode it fills gSettings, and
// OpenWavesBridge must follow to open the link. On failure it clears WavesEnabled, which the
// caller checks before going on.
void Waves_Initialise(const std::string& SessionFile) {
  tWavesLinkState& w = WavesLink;
  if (IniSettings.WavesLoopbackDisabled) SetWavesLoopback(false);
  // Without the bridge library the mode falls back to Legacy, and the saved protocol setting is
  // changed too. The agent branch below then runs in the same call.
  if (w.WavesTesselMode && !w.WavesBridgePresent) {
    w.WavesTesselMode = false;
    IniSettings.SavedWavesProtocol = 0;
    Warn("Waves Tessel mode is not available\r\nThe " + std::string(kWavesBridgeFile) + " is not in the " +
         sys::ProgramFolder() + " folder." + " Reverting to Waves Legacy mode");
  }
  if (w.WavesTesselMode) {
    w.WavesLinkStarted = true;
  } else if (!StartAgent()) {
    w.WavesEnabled = false;
    KeepSystemStatus();
    return;
  }
  // Must come after StartAgent, because the agent's version decides which extension the name gets.
  w.PluginSessionName = WavesSessionWithExtension(SessionFile, w.WavesSessionExtension);
  const int networkId = NoEngine ? 255 : IniSettings.NetworkID;
  const std::string identity = WavesIdentityName(ConsoleName, networkId, IniSettings.WavesNetworkIDSuffix);
  if (w.WavesNetworked) {
    // With no adapter configured, the default adapter's description is used, cut at 132
    // characters. It is kept in IniSettings because OpenWavesBridge reads it from there.
    if (IniSettings.WavesNetworkName.empty()) {
      const tNetAdaptersList adapters;
      IniSettings.WavesNetworkName = adapters.DefaultAdapter().Description.substr(0, 132);
    }
    WavesLog("Waves network adapter = " + IniSettings.WavesNetworkName);
  }
  int32_t r = 0;
  if (w.WavesTesselMode) {
    FillWavesSettings(IniSettings, gSettings);
    // The first byte is the length, so 0 means that the settings gave no description, and the
    // console's identity name is used in its place.
    if (gSettings.ConsoleDescription[0] == 0) SetShort(gSettings.ConsoleDescription, identity);
  } else {
    const std::string adapter = w.WavesNetworked ? IniSettings.WavesNetworkName : "";
    const std::string folder = sys::ProgramFolder() + "/Waves";
    const std::string model = WavesModelText(ConsoleTypeNames(ConsoleType).ModelName);
    r = gAgent.InitEx(&w.WavesAgentHandle, &LegacyCallbacks(), uintptr_t(MainWindowHandle.load()), 10,
                      w.PluginSessionName.c_str(), 128, folder.c_str(), "Kelvra", model.c_str(), identity.c_str(), "",
                      adapter.c_str(), w.WavesNetworked ? 6 : 1);
  }
  WavesLog("Waves_Initialise(" + w.PluginSessionName + ") = " + std::to_string(r));
  // In Tessel mode r is still 0 at this point. WavesInitialising then stays set until a completion
  // or a connection leads to FinishInitialisation, and WavesAudioNotReady until ServiceWavesStatus
  // finds the I/O box, sync and SGS flags all good.
  if (r == 0) {
    w.WavesInitialising = true;
    w.WavesAudioNotReady = true;
  }
  KeepSystemStatus();
}

// Fills the one global record and returns a reference to it, so the address given to the bridge
// stays valid. The null entries are notifications for which the console has no procedure.
const WavesCallbackRecord& WavesCallbacks() {
  WavesCallbackRecord& c = gCallbacks;
  c.NotifySessionDirtyProc = OnSessionDirty;
  c.NotifySnapshotDirtyProc = OnSnapshotDirty;
  c.NotifyRemoteOperationProc = OnRemoteOperation;
  c.NotifyProgressProc = OnProgress;
  c.NotifySGSStatusProc = OnSGS;
  c.NotifyAudioStatusProc = OnAudio;
  c.NotifySyncStatusProc = OnSync;
  c.NotifyIOBoxStatusProc = OnIOBox;
  c.NotifyDAWStatusProc = OnDAW;
  c.NotifyRacksConfigChangedProc = OnRacksChanged;
  c.NotifyMirrorStatusProc = OnMirrorStatus;
  c.NotifyMirrorProgressProc = OnMirrorProgress;
  c.NotifyTouchAndTurnControlOwnershipProc = OnTouchTurn;
  c.NotifyInventoryChangedProc = nullptr;
  c.NotifyReadyToProcessAudioProc = nullptr;
  c.NotifyConnectionStatusProc = OnConnection;
  c.CompletionProc = OnCompletion;
  c.RacksInfoProc = OnRacksInfo;
  c.RackNameProc = nullptr;
  c.NotifyMirrorUUIDProc = OnMirrorUUID;
  c.LogProc = OnLog;
  return c;
}

namespace {
template <class F>
void Resolve(F& f, const char* name) {
  f = reinterpret_cast<F>(gBridgeLibrary.Symbol(name));
}
bool LoadBridge() {
  // A resolved Open means that the library is already loaded, so repeated calls change nothing.
  // Open is also the one entry that must exist: without it the result is false even though the
  // library was loaded.
  if (WavesBridge.Open) return true;
  board::SetLibraryFolder("");
  const std::string file = kWavesBridgeFile;
  if (!gBridgeLibrary.Load(file.substr(0, file.size() - 3))) return false;
  tWavesBridgeCalls& b = WavesBridge;
  Resolve(b.Open, "KelvraWavesOpen");
  Resolve(b.Close, "KelvraWavesClose");
  Resolve(b.SetOperationMode, "KelvraWavesSetOperationMode");
  Resolve(b.SetTempo, "KelvraWavesSetTempo");
  Resolve(b.LoadSession, "KelvraWavesLoadSession");
  Resolve(b.SaveSession, "KelvraWavesSaveSession");
  Resolve(b.NewSession, "KelvraWavesNewSession");
  Resolve(b.RenameSession, "KelvraWavesRenameSession");
  Resolve(b.DeleteSession, "KelvraWavesDeleteSession");
  Resolve(b.HighlightSnapshot, "KelvraWavesHighlightSnapshot");
  Resolve(b.GetRacksInfo, "KelvraWavesGetRacksInfo");
  Resolve(b.ShowRack, "KelvraWavesShowRack");
  Resolve(b.ChangeControllerValue, "KelvraWavesChangeControllerValue");
  Resolve(b.SwitchControllerValue, "KelvraWavesSwitchControllerValue");
  Resolve(b.OwnTouchAndTurnControl, "KelvraWavesOwnTouchAndTurnControl");
  Resolve(b.RemoveMirror, "KelvraWavesRemoveMirror");
  Resolve(b.StoreSnapshotAs, "KelvraWavesStoreSnapshotAs");
  Resolve(b.SetSnapshotName, "KelvraWavesSetSnapshotName");
  Resolve(b.InsertSnapshot, "KelvraWavesInsertSnapshot");
  Resolve(b.DeleteSnapshot, "KelvraWavesDeleteSnapshot");
  Resolve(b.MoveSnapshot, "KelvraWavesMoveSnapshot");
  Resolve(b.RecallSnapshot, "KelvraWavesRecallSnapshot");
  Resolve(b.DuplicateSnapshot, "KelvraWavesDuplicateSnapshot");
  Resolve(b.GetListOfSnapshots, "KelvraWavesGetListOfSnapshots");
  Resolve(b.ResultAsString, "KelvraWavesResultAsString");
  return b.Open != nullptr;
}
}  // namespace

// Returns at once in Legacy mode. Waves_Initialise must have run before, since the fields set here
// are added to the settings it filled. When loading or opening fails, WavesEnabled is cleared and
// the caller is not told in any other way.
void OpenWavesBridge(const std::string& SessionFile) {
  if (!WavesLink.WavesTesselMode || !WavesLink.WavesEnabled) return;
  SetShort(gSettings.ConsoleProgramDirectory, sys::ProgramFolder());
  SetShort(gSettings.ConsoleAppName, ConsoleName);
  gSettings.WavesIPType = IniSettings.WavesIPType;
  uint8_t session[256] = {};
  SetShort(session, SessionFile);
  if (!LoadBridge()) {
    WavesLog("Waves bridge library load error");
    Warn("Waves is not enabled\r\nThe " + std::string(kWavesBridgeFile) + " in the " + sys::ProgramFolder() +
         " folder could not be loaded");
    WavesLink.WavesEnabled = false;
    WavesLink.WavesInitialising = false;
    KeepSystemStatus();
    return;
  }
  {
    const std::string& adapter = IniSettings.WavesNetworkName;
    const int32_t r = WavesBridge.Open(adapter.data(), int32_t(adapter.size()), session,
                                       Logging.PluginServer.load() ? 1 : 0, &gSettings, &WavesCallbacks());
    // A bridge that cannot start says so and the link stays off; the
    // server's notifications would never come.
    if (r != 0) {
      WavesLog("KelvraWavesOpen = " + std::to_string(r));
      Warn("Waves is not enabled\r\nThe plug-in server link could not be opened (" + std::to_string(r) + ")");
      WavesLink.WavesEnabled = false;
      WavesLink.WavesInitialising = false;
      KeepSystemStatus();
      return;
    }
  }
  // Nothing is outstanding yet, so a first wait does not stall. The load state stays 0 until
  // HandleConnection sees the server connect.
  WavesCommandDone = true;
  WavesLink.TesselLoadState = 0;
}

// Close comes first, while the library is still loaded and its pointers are valid. Notes it left
// are then dropped, the delayed racks request is stopped, and the pointers are cleared before the
// library is unloaded. Messages still in the window's queue find no note and do nothing.
void CloseWavesBridge() {
  if (!WavesLink.WavesTesselMode || !WavesBridge.Close) return;
  const int32_t r = WavesBridge.Close();
  WavesLink.WavesShutDown = true;
  WavesLink.WavesConnected = false;
  WavesLog("Waves_Release = " + std::to_string(r));
  {
    std::lock_guard<std::mutex> g(gNotesLock);
    gNotes.clear();
  }
  if (gFinishTimer) gFinishTimer->SetEnabled(false);
  WavesBridge = {};
  gBridgeLibrary.Unload();
}

void ReleaseWavesAgent() {
  tWavesLinkState& w = WavesLink;
  // The handle and WavesShutDown keep the agent from being released twice. In Tessel mode
  // CloseWavesBridge does this work instead.
  if (w.WavesTesselMode || !w.WavesEnabled || w.WavesAgentHandle == 0 || w.WavesShutDown || !gAgent.Release) return;
  // Gives a running request up to five seconds without progress to finish. The result is ignored,
  // so the agent is released even when the wait runs out.
  WaitForWaves(5000, 3);
  WavesCommandDone = false;
  w.WavesConnected = false;
  w.WavesShutDown = true;
  const int32_t r = gAgent.Release(w.WavesAgentHandle);
  w.WavesAgentHandle = 0;
  WavesLog("Waves_Release = " + std::to_string(r));
  {
    std::lock_guard<std::mutex> g(gNotesLock);
    gNotes.clear();
  }
  gAgent = tAgentCalls();
  gAgentLibrary.Unload();
}

// The agent and the bridge must be closed before WavesLink is reset, because both routines read
// the mode, the enable flag or the handle from it. The lock is taken last, since both may take it
// themselves.
void ResetWavesLink() {
  ReleaseWavesAgent();
  CloseWavesProgress();
  CloseWavesSnapshotCheck();
  gAgent = tAgentCalls();
  gAgentLibrary.Unload();
  if (WavesBridge.Close) CloseWavesBridge();
  WavesLink = tWavesLinkState();
  WavesCommandDone = false;
  WavesProgressSeen = false;
  gFinishTimer.reset();
  std::lock_guard<std::mutex> g(gNotesLock);
  gNotes.clear();
}

// ---- Operations ----

bool WaitForWaves(int32_t TimeoutMs, uint8_t Kind) {
  tWavesLinkState& w = WavesLink;
  bool ready = !w.WavesInitialising && !w.WavesImporting && !w.WavesLoading;
  const bool applies = w.WavesTesselMode ? w.TesselLoadState == Kind : w.WavesConnected;
  if (ready && applies) {
    int count = 0;
    // One step lasts 100 ms, so 5000 allows 50 steps, and a timeout below 100 allows none. A step
    // in which progress arrived is not counted, so a long load can outlast the timeout as long as
    // it keeps reporting.
    while (!WavesCommandDone.load() && count < TimeoutMs / 100) {
      WavesProgressSeen = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!WavesProgressSeen.load()) ++count;
      if (w.WavesTesselMode) {
        // Runs the GUI's messages during the wait, so handlers can run inside it and change
        // WavesLink, the connection included. Code that calls a wait must not rely on flags it
        // read before.
        sys::ProcessMessages();
        if (!w.WavesConnected) break;
      }
    }
    // In Tessel mode a wait that ran out makes the answer false. In Legacy mode the answer stays
    // as the flags gave it, even after a timeout.
    if (w.WavesTesselMode) ready = WavesCommandDone.load();
  }
  if (!WavesCommandDone.load() && Logging.PluginServer.load() && MessageProc) MessageProc("Waves wait timeout");
  return ready;
}

// The result is reversed from what the name suggests: true means that Waves is not ready and the
// user has been told, so the caller should stop.
bool CheckWavesReady() {
  if (WaitForWaves(5000, 3)) return false;
  if (ModelConsoleHooks.ShowInformation)
    ModelConsoleHooks.ShowInformation("Waves not ready\r\nPlease try again", 0, nullptr);
  return true;
}

namespace {
bool Gate() { return WaitForWaves(5000, 3); }
std::string Num(int64_t v) { return std::to_string(v); }
// A nonzero result is taken as a refusal, with no completion to follow. Setting the flag here
// keeps the next operation from waiting for an answer that will not come.
int32_t Finish(int32_t r) {
  if (r != 0) WavesCommandDone = true;
  return r;
}
}  // namespace

// The result of the wait is ignored, so the load goes out even after a timeout. Force reaches the
// bridge as 1 and the agent as -1.
void Waves_LoadSession(const std::string& Name, bool Force) {
  const bool tessel = WavesLink.WavesTesselMode;
  if (tessel ? !WavesBridge.LoadSession : !gAgent.LoadSessionEX) return;
  WaitForWaves(5000, 2);
  // Cleared before the call and not after it, because the completion comes from another thread and
  // may arrive before the call returns; clearing later would lose it.
  WavesCommandDone = false;
  const std::string n = tessel ? TesselSessionName(Name) : WavesSessionFileName(Name);
  int32_t r = 0;
  if (tessel) {
    // Puts the handshake in state 2 for a load started by the user as well, so that the next 6/602
    // notice reports the session as loaded.
    WavesLink.TesselLoadState = 2;
    r = WavesBridge.LoadSession(n.data(), int32_t(n.size()), Force ? 1 : 0);
  } else {
    r = gAgent.LoadSessionEX(WavesLink.WavesAgentHandle, n.c_str(), Force ? -1 : 0);
  }
  Finish(r);
  if (r == 0) {
    // Holds back other requests and status changes until FinishLoading clears it. That happens
    // through a message handled on the GUI thread, so it cannot be cleared before it is set here.
    WavesLink.WavesLoading = true;
    ShowWavesProgress("Loading Waves session " + n);
  }
  WavesLog("Waves_LoadSession(" + n + ", " + (Force ? "1" : "0") + ") = " + Num(r));
  KeepSystemStatus();
}

void Waves_SaveSession(const std::string& Name) {
  const bool tessel = WavesLink.WavesTesselMode;
  if (tessel ? !WavesBridge.SaveSession : !gAgent.SaveSession) return;
  WaitForWaves(5000, 3);
  WavesCommandDone = false;
  const std::string n = tessel ? TesselSessionName(Name) : WavesSessionFileName(Name);
  const int32_t r = Finish(tessel ? WavesBridge.SaveSession(n.data(), int32_t(n.size()), 1)
                                  : gAgent.SaveSession(WavesLink.WavesAgentHandle, n.c_str()));
  // The start-up session is saved without a progress form on screen.
  if (r == 0 && Name != StartupSessionFile) ShowWavesProgress("Saving Waves session " + n);
  WavesLog("Waves_SaveSession (" + n + ") = " + Num(r));
}

// Follows the same course as a load: state 2 and WavesLoading are set, and the next 6/602 notice
// leads to FinishLoading.
void Waves_NewSession() {
  if (!WavesLink.WavesTesselMode || !WavesBridge.NewSession) return;
  WaitForWaves(5000, 2);
  WavesCommandDone = false;
  WavesLink.TesselLoadState = 2;
  const int32_t r = Finish(WavesBridge.NewSession());
  if (r == 0) {
    WavesLink.WavesLoading = true;
    ShowWavesProgress("Creating new Waves session");
  }
  WavesLog("Waves_NewSession = " + Num(r));
  KeepSystemStatus();
}

void Waves_RenameSession(const std::string& OldName, const std::string& NewName) {
  if (!WavesLink.WavesTesselMode || !WavesBridge.RenameSession) return;
  WaitForWaves(5000, 3);
  WavesCommandDone = false;
  const std::string o = TesselSessionName(OldName), n = TesselSessionName(NewName);
  const int32_t r = Finish(WavesBridge.RenameSession(o.data(), int32_t(o.size()), n.data(), int32_t(n.size())));
  WavesLog("Waves_RenameSession(" + o + ", " + n + ") = " + Num(r));
}

void Waves_DeleteSession(const std::string& Name) {
  if (!WavesLink.WavesTesselMode || !WavesBridge.DeleteSession) return;
  WaitForWaves(5000, 3);
  WavesCommandDone = false;
  const std::string n = TesselSessionName(Name);
  const int32_t r = Finish(WavesBridge.DeleteSession(n.data(), int32_t(n.size())));
  WavesLog("Waves_DeleteSession(" + n + ") = " + Num(r));
}

// Sent without waiting for an earlier request. FinishLoading calls it right after a load to give
// the server the console's lock mode again.
void Waves_SetOperationMode(int32_t Mode) {
  if (!WavesLink.WavesTesselMode || !WavesBridge.SetOperationMode) return;
  WavesCommandDone = false;
  const int32_t r = Finish(WavesBridge.SetOperationMode(Mode));
  WavesLog("Waves_SetOperationMode(" + Num(Mode) + ") = " + Num(r));
}

void Waves_GetRacksInfo() {
  if (!WavesLink.WavesTesselMode || !WavesBridge.GetRacksInfo || !Gate()) return;
  WavesCommandDone = false;
  const int32_t r = Finish(WavesBridge.GetRacksInfo(-1, nullptr));
  // The racks arrive later through OnRacksInfo as a note, so no other request has to wait for
  // them.
  WavesCommandDone = true;
  WavesLog("Waves_GetRacksInfo = " + Num(r));
}

void Waves_ShowRack(int32_t Rack) {
  if (!WavesLink.WavesTesselMode || !WavesBridge.ShowRack) return;
  const int32_t r = Finish(WavesBridge.ShowRack(Rack));
  WavesLog("Waves_ShowRack(" + Num(Rack) + ") = " + Num(r));
}

// Gives up without a log line when the link is not ready. The flag is set again straight after the
// call, so a highlight never holds up the next operation.
void Waves_HighlightSnapshot(int32_t Index) {
  if (!WavesLink.WavesTesselMode || !WavesBridge.HighlightSnapshot || !Gate()) return;
  WavesCommandDone = false;
  const int32_t r = WavesBridge.HighlightSnapshot(Index);
  WavesCommandDone = true;
  WavesLog("Waves_HighlightSnapshot(" + Num(Index) + ") = " + Num(r));
}

void Waves_SetMirroringMode() {
  // Tessel mode has no mirroring mode of its own.
  if (WavesLink.WavesTesselMode) return;
}

// Sent without a wait, so a turn of the control is not held up by an earlier request.
void Waves_ChangeControllerValue(int32_t Change) {
  if (!WavesLink.WavesTesselMode || !WavesBridge.ChangeControllerValue) return;
  const int32_t r = Finish(WavesBridge.ChangeControllerValue(Change));
  WavesLog("Waves_ChangeControllerValue(" + Num(Change) + ") = " + Num(r));
}

void Waves_SwitchControllerValue(bool Pressed) {
  if (!WavesLink.WavesTesselMode || !WavesBridge.SwitchControllerValue) return;
  const int32_t r = Finish(WavesBridge.SwitchControllerValue(Pressed ? 1 : 0));
  WavesLog("Waves_SwitchControllerValue(" + std::string(Pressed ? "1" : "0") + ") = " + Num(r));
}

void Waves_OwnTouchAndTurnControl() {
  if (!WavesLink.WavesTesselMode || !WavesBridge.OwnTouchAndTurnControl) return;
  const int32_t r = Finish(WavesBridge.OwnTouchAndTurnControl());
  // From here on PluginTouchTurn returns false, and turns and presses are no longer passed to the
  // server until it reports ownership again.
  WavesLink.WavesOwnsTouchTurn = false;
  WavesLog("Waves_OwnTouchAndTurnControl = " + Num(r));
}

void Waves_SetTempo(int32_t Tempo) {
  if (!WavesLink.WavesTesselMode || !WavesBridge.SetTempo) return;
  WavesBridge.SetTempo(Tempo);
}

// When the link is not ready, the removal is remembered as a bit at the connection's index, so
// connection 3 sets 0x8, and RemovePendingWavesMirror tries again later. An address that matches
// no connection has no bit and is not remembered.
void Waves_RemoveMirror(const std::string& Address) {
  if (!WavesLink.WavesTesselMode || !WavesBridge.RemoveMirror) return;
  const uint32_t ip = StoredIPv4(Address);
  const int c = NetConnections && ip != 0 ? NetConnections->FindAddr(ip) : -1;
  if (!Gate()) {
    if (c >= 0 && c <= 31) WavesLink.WavesPendingMirrorRemovals |= 1u << c;
    return;
  }
  WavesCommandDone = false;
  uint8_t address[256] = {};
  SetShort(address, Address);
  const int32_t r = WavesBridge.RemoveMirror(address);
  WavesCommandDone = true;
  // The bit is cleared only when the server accepted the call, so a refused removal is tried
  // again.
  if (r == 0 && c >= 0 && c <= 31) WavesLink.WavesPendingMirrorRemovals &= ~(1u << c);
  WavesLog("Waves_RemoveMirror(" + Address + ") = " + Num(r));
}

// Handles at most one removal per call, the lowest bit first: with 0x28 pending it takes
// connection 3 and leaves 5 for a later call. The test for a zero mask above the loop is what
// guarantees that the search for a set bit ends.
void RemovePendingWavesMirror() {
  const tWavesLinkState& w = WavesLink;
  if (!w.WavesConnected || !WavesCommandDone.load() || w.WavesLoading || w.WavesPendingMirrorRemovals == 0) return;
  int c = 0;
  while (!(w.WavesPendingMirrorRemovals & (1u << c))) ++c;
  const tNetConnection* r = NetConnections ? NetConnections->Connection(c) : nullptr;
  if (r && r->Connected && r->IPaddress != 0) Waves_RemoveMirror(StoredIPv4Text(r->IPaddress));
}

// ---- The console's side ----

void SwitchToWaves(tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tWavesLinkState& w = WavesLink;
  const int32_t value = Value.Int;
  int32_t rack = -1;
  if (Index >= 0) {
    const WavesRacksInfo racks = WavesRacks.Table();
    const int e = FindWavesRackBySocket(Index, racks);
    if (e >= 0 && e < 64) rack = racks.Racks[e].InputChannelIndex;
  }
  if (value != 0) {
    if (!w.WavesEnabled) return;
    // A busy server blocks the switch, unless it needs attention: the user must then be able to
    // reach its screen to answer it.
    if ((w.WavesInitialising || w.WavesLoading || w.WavesImporting) && !w.WavesNeedsAttention) return;
    if (rack >= 0) Waves_ShowRack(rack);
    // A value of -1 stands for Waves shown without a particular rack and is kept when a rack is
    // asked for later. Switching off with Index -1 sets -2, after which a rack's index can be
    // stored again. Switching off another rack than the one shown changes nothing here.
    if (w.WavesShownRack != -1) w.WavesShownRack = Index;
  } else if (Index < 0 || Index == w.WavesShownRack) {
    w.WavesShownRack = -2;
  }
  if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kSwitchToWavesCommand, SubID, Index, value, true);
}

void RegisterWavesCommands() {
  if (!CommandList) return;
  CommandList->CreateItem(kSwitchToWavesCommand, 0, "Switch to Waves", mgSystem, SwitchToWaves, 0, 1);
}

void SetWavesLoopback(bool On) {
  // With the loopback disabled in the settings, a request to switch it on becomes a request to
  // switch it off, so callers need not check the setting themselves.
  if (IniSettings.WavesLoopbackDisabled) On = false;
  if (NoEngine) return;
  tEngineHeader h{};
  Engine_SetHeader(0x0B00, 15, 0, 0, h);
  // The engine's value is the reverse of On: 0 is sent for on and 1 for off.
  Engine_SendValue(0, h, On ? 0 : 1);
}

void StopWavesAudio() {
  if (WavesLink.WavesConnected) SetWavesLoopback(true);
}

// Works out the displayed states and the loopback from the flags the server reported. During a
// load or an import it returns early, so the code that ends such a phase has to clear its flag
// first and then call this.
void ServiceWavesStatus() {
  tWavesLinkState& w = WavesLink;
  if (w.WavesImporting || w.WavesLoading) return;
  if (!w.WavesConnected) {
    // Without a connection a state of 2 is kept and anything lower becomes 1. With a connection
    // the state follows the flag alone: 0 for good, 1 for not.
    w.WavesIOBoxState = w.WavesIOBoxState >= 2 ? 2 : 1;
    w.WavesSGSState = w.WavesSGSState >= 2 ? 2 : 1;
  } else {
    w.WavesIOBoxState = w.WavesIOBoxOK ? 0 : 1;
    w.WavesSGSState = w.WavesSGSOK ? 0 : 1;
  }
  // The loopback is lifted only when the I/O box, sync and SGS are all good and audio is on. With
  // audio off nothing is sent here, because the AudioStatus case has already switched the loopback
  // on.
  if (w.WavesIOBoxOK && w.WavesSyncOK && w.WavesSGSOK) {
    w.WavesAudioNotReady = false;
    if (w.WavesAudioOn) SetWavesLoopback(false);
  } else if (w.WavesAudioOn) {
    SetWavesLoopback(true);
  }
  KeepSystemStatus();
}

// Returns false for messages outside the link's range, leaving them to the caller. A message in
// the range counts as handled even when its note is gone. The lock is released before the switch,
// so the handlers may post notes of their own.
bool HandleWavesMessage(uint32_t Msg) {
  if (Msg < wavesmsg::First || Msg > wavesmsg::Last) return false;
  tWavesNote n;
  if (!TakeNote(Msg, n)) return true;
  tWavesLinkState& w = WavesLink;
  switch (Msg) {
    case wavesmsg::Completion: HandleCompletion(n); break;
    case wavesmsg::Progress:
      if (gProgressForm) gProgressForm->UpdatePosition(n.W);
      break;
    case wavesmsg::SessionLoaded:
      LogHandler("Waves Session Loaded: optype=" + std::to_string(n.W));
      FinishLoading();
      break;
    case wavesmsg::AudioStatus:
      LogHandler("Waves Audio Status: " + std::to_string(n.W));
      w.WavesAudioOn = n.W != 0;
      // Audio going off switches the loopback on at once, even during a load; audio coming on
      // leaves the decision to the other three flags.
      if (w.WavesAudioOn)
        ServiceWavesStatus();
      else
        SetWavesLoopback(true);
      KeepSystemStatus();
      break;
    case wavesmsg::IOBoxStatus:
      LogHandler("Waves I/O Box Status: " + std::to_string(n.W));
      w.WavesIOBoxOK = n.W != 0;
      ServiceWavesStatus();
      break;
    case wavesmsg::SyncStatus:
      LogHandler("Waves Sync Status: " + std::to_string(n.W));
      w.WavesSyncOK = n.W != 0;
      ServiceWavesStatus();
      break;
    case wavesmsg::SGSStatus:
      LogHandler("Waves SGS Status: " + std::to_string(n.W));
      w.WavesSGSOK = n.W != 0;
      // During a load or an import ServiceWavesStatus returns early, and the state set here is
      // then the one that stays, with an existing 2 kept on a failure.
      if (n.W)
        w.WavesSGSState = 0;
      else if (w.WavesSGSState != 2)
        w.WavesSGSState = 1;
      ServiceWavesStatus();
      break;
    case wavesmsg::NeedsAttention:
      LogHandler("Waves Needs Attention");
      w.WavesNeedsAttention = true;
      if (ModelConsoleHooks.ShowWarning)
        ModelConsoleHooks.ShowWarning("Waves Needs Attention\r\nPlease check the Waves screen", 0, nullptr);
      break;
    case wavesmsg::RacksConfigChanged: HandleRacks(n); break;
    case wavesmsg::ConnectionStatus: HandleConnection(n); break;
    case wavesmsg::TouchTurnOwnership:
      w.WavesOwnsTouchTurn = n.W != 0;
      LogHandler("Waves Touch&Turn Control Ownership: " + std::to_string(n.W));
      break;
    case wavesmsg::SessionDirty:
      w.WavesSessionDirty = n.W != 0;
      LogHandler("Waves Session Dirty: session=" + std::to_string(n.W));
      break;
    case wavesmsg::SnapshotDirty:
      w.WavesSnapshotDirty = n.W != 0;
      LogHandler("Waves Snapshot Dirty: snapshot=" + std::to_string(n.W));
      break;
    case wavesmsg::MirrorProgress:
      LogHandler("Waves Session Require Sync: Unknown 0");
      w.WavesRequireSync = false;
      break;
    case wavesmsg::KelvraMirrorStatus: {
      LogHandler("Waves Mirror Status: " + n.Text + " " + std::to_string(n.L));
      const int s = n.L;
      // The order of the tests matters: 22 and 23 also lie within 10..36 and would otherwise give
      // the warning below. Status 4 sets state 2 and names the address, and a value such as 7
      // leaves the state unchanged.
      if (s == 5 || s == 22)
        w.WavesMirrorState = 0;
      else if (s == 6 || s == 23)
        w.WavesMirrorState = 1;
      else if (s == 4) {
        w.WavesMirrorState = 2;
        Warn("Waves Mirror Status\r\nWaves reports mirroring broken from " + n.Text);
      } else if (s >= 10 && s <= 36) {
        w.WavesMirrorState = 1;
        Warn("Waves Mirror Status\r\nWaves reports mirroring not established");
      }
      break;
    }
    case wavesmsg::MirrorStatus:
      // The mirror id the bridge reports: kept in the connection record.
      if (n.W == -2) {
        // The field is cleared first so that a shorter id leaves no tail of the old one. An id of
        // 64 characters fills it without a terminator, which FixedText allows for.
        std::memset(w.WavesConnectionStatus.MirrorUUID, 0, 64);
        std::memcpy(w.WavesConnectionStatus.MirrorUUID, n.Text.data(), std::min<size_t>(n.Text.size(), 64));
      }
      break;
    case wavesmsg::RemoteOperation: HandleRemoteOperation(n); break;
    case wavesmsg::Dirty:
      LogHandler("Waves Dirty: session=" + std::to_string(n.W) + " snapshot=" + std::to_string(n.L));
      w.WavesSessionDirty = n.W != 0;
      w.WavesSnapshotDirty = n.L != 0;
      break;
    case wavesmsg::Recovery:
      LogHandler("Waves Recovery: state=" + std::to_string(n.W) + " mode=" + std::to_string(n.L));
      // State 1 marks a load and switches the console away from Waves, 2 ends it and switches
      // back. The loading flag must be cleared first, because SwitchToWaves refuses to switch on
      // while it is set. Both switches stay on this console and are not sent to the network.
      if (n.W == 1) {
        w.WavesLoading = true;
        SwitchToWaves(CommandList, 0, -1, tCommandValue(0), false);
      } else if (n.W == 2) {
        w.WavesLoading = false;
        ServiceWavesStatus();
        MatchWavesSnapshots();
        SwitchToWaves(CommandList, 0, -1, tCommandValue(1), false);
      }
      KeepSystemStatus();
      break;
    case wavesmsg::CloseConsole:
      // The plug-in server asks the console to close: the ordinary quit,
      // with its lock check and its question, never a silent one.
      LogHandler("Waves Close Console");
      SwitchToWaves(CommandList, 0, -1, tCommandValue(0), true);
      if (CommandList) CommandList->Execute(108, 0, 0, 0, false);
      break;
    case wavesmsg::ImportSession:
      LogHandler("Waves Import Session: " + std::to_string(n.W));
      // An import runs from state 3 to state 4. The loopback goes on at its start, since
      // ServiceWavesStatus does nothing while importing, and is worked out again at its end.
      if (n.W == 3) {
        w.WavesImporting = true;
        SetWavesLoopback(true);
      } else if (n.W == 4) {
        w.WavesImporting = false;
        ServiceWavesStatus();
        MatchWavesSnapshots();
      }
      KeepSystemStatus();
      break;
    case wavesmsg::KelvraLoadSession: HandleLoadSession(); break;
    default: break;
  }
  return true;
}

// Connects the link to the rest of the program through function hooks. The link starts later, when
// StartPluginLink is called with the session file.
void InstallPluginLink() {
  CheckWavesDLLPresent();
  NetworkLayerHooks.StartPluginLink = [](const std::string& SessionFile) {
    WavesLink.WavesEnabled = IniSettings.WavesEnabled;
    WavesLink.WavesNetworked = IniSettings.WavesEnabled;
    WavesLink.WavesTesselMode = IniSettings.WavesEnabled && IniSettings.WavesProtocol == 1;
    if (!WavesLink.WavesEnabled) return;
    Waves_Initialise(SessionFile);
    // Waves_Initialise clears the flag when the agent cannot start, so it is checked a second
    // time. The bridge comes after, because it uses the settings and the adapter name prepared
    // there; in Legacy mode OpenWavesBridge returns at once.
    if (!WavesLink.WavesEnabled) return;
    OpenWavesBridge(SessionFile);
    RegisterWavesCommands();
  };
  NetworkLayerHooks.ClosePluginLink = [] { CloseWavesBridge(); };
  // A moved cue's server snapshot moves with it and takes its name.
  WavesMoveSnapshot = [](int32_t from, int32_t to, const std::string& name) {
    Waves_MoveSnapshot(from, to);
    // The name goes to the target index, so this has to follow the move; before it, that index
    // would still belong to another snapshot.
    Waves_SetSnapshotName(to, name);
  };
  ModelNetworkHooks.WavesSnapshotLink = WavesSnapshotLinkFlags;
  ModelNetworkHooks.WavesRecallSnapshot = Waves_RecallSnapshot;
  ModelNetworkHooks.WavesStoreSnapshotAs = Waves_StoreSnapshotAs;
  ModelNetworkHooks.WavesInsertSnapshot = Waves_InsertSnapshot;
  ModelNetworkHooks.WavesDuplicateSnapshot = Waves_DuplicateSnapshot;
  ModelNetworkHooks.WavesSetSnapshotName = Waves_SetSnapshotName;
  ModelNetworkHooks.WavesDeleteSnapshot = Waves_DeleteSnapshot;
  ModelNetworkHooks.WavesDeleteSnapshots = Waves_DeleteSnapshots;
  ModelNetworkHooks.WavesHighlightSnapshot = Waves_HighlightSnapshot;
  NetworkLayerHooks.ReleasePluginLink = [] { ReleaseWavesAgent(); };
  NetworkLayerHooks.PluginLinkMessage = [](uint32_t Msg) { return HandleWavesMessage(Msg); };
  NetworkLayerHooks.PluginSaveSession = [](const std::string& File) {
    if (!WavesLink.WavesEnabled || !WavesLink.WavesConnected) return;
    // The start-up session and "_session.ses" are skipped, here and when loading, so handling
    // these files leaves the server's session as it is.
    if (File == StartupSessionFile || sys::ExtractFileName(File) == "_session.ses") return;
    Waves_SaveSession(File);
  };
  NetworkLayerHooks.PluginLoadSession = [](const std::string& File) {
    if (!WavesLink.WavesEnabled || !WavesLink.WavesConnected) return;
    if (File == StartupSessionFile || sys::ExtractFileName(File) == "_session.ses") return;
    // A load from the console is always forced, unlike the one after a connection, where the
    // status decides.
    Waves_LoadSession(File, true);
  };
  NetworkLayerHooks.PluginRenameSession = [](const std::string& OldFile, const std::string& NewFile) {
    if (WavesLink.WavesEnabled && WavesLink.WavesConnected) Waves_RenameSession(OldFile, NewFile);
  };
  NetworkLayerHooks.PluginDeleteSession = [](const std::string& File) {
    if (WavesLink.WavesEnabled && WavesLink.WavesConnected) Waves_DeleteSession(File);
  };
  NetworkLayerHooks.StopPluginAudio = [] { StopWavesAudio(); };
  NetworkLayerHooks.RestorePluginAudio = [] {
    if (!WavesLink.WavesEnabled) return;
    // With the loopback disabled it is simply switched off; otherwise the server's last reported
    // flags decide whether it may be lifted.
    if (IniSettings.WavesLoopbackDisabled)
      SetWavesLoopback(false);
    else
      ServiceWavesStatus();
  };
  NetworkLayerHooks.ServicePluginLink = [] { RemovePendingWavesMirror(); };
  NetworkLayerHooks.PluginTouchTurn = [](bool Key, int Value) {
    // False tells the caller that the control was not used for Waves. That is the answer without a
    // connection or when the server does not own the control.
    if (!WavesLink.WavesConnected || !WavesLink.WavesOwnsTouchTurn) return false;
    if (Key)
      Waves_SwitchControllerValue(Value != 0);
    else
      Waves_ChangeControllerValue(Value);
    return true;
  };
  NetworkLayerHooks.PluginSetTempo = [](int32_t Tempo) {
    if (WavesLink.WavesEnabled) Waves_SetTempo(Tempo);
  };
  NetworkLayerHooks.PluginTouchTurnTaken = [] {
    if (WavesLink.WavesConnected) Waves_OwnTouchAndTurnControl();
  };
  NetworkPluginHooks.RemoveWavesMirror = [](const std::string& Address) { Waves_RemoveMirror(Address); };
  LinkNetworkHooks.ReturnFromPluginWindow = [] {
    if (WavesLink.WavesEnabled) SwitchToWaves(CommandList, 0, -1, tCommandValue(0), false);
  };
}
