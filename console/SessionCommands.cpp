/*
 * Turns file commands into screens, loads and saves: the two Register functions bind handlers to
 * command numbers, and a handler gets a sub ID, an index, a value and whether peers should hear of
 * it. A load goes through TakePath, a reading of the file's header and the fit check before the
 * running session is closed, so a refusal up to there leaves the console running as it was. Saves
 * hand a completion to the save routine and tell peers from there. FileCommandPath has to be set
 * before a file screen is opened, because the screen starts from it. Peers and the relay are
 * reached through hooks that may be unset; then nothing is sent.
 */
#include "console/SessionCommands.h"

#include <cmath>
#include <filesystem>

#include "automation/MixPasses.h"
#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/SessionLoad.h"
#include "console/SessionSave.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/MixFiles.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "console/sessions/PartialLoad.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Sys.h"
#include "ui/kit/TouchForms.h"

// The load screen's constructor takes this string by non-const reference, so it is both the folder
// and name the screen starts from and the place for its answer.
std::string FileCommandPath;
const char* const SaveToInternalText = "Save to Internal\r\nPlease save the session on drive ";

namespace filecommand {

// An unset hook counts as no peer, so callers can use this as their one test before sending
// status.
bool PeerConnected() { return NetworkLayerHooks.PeerConnected && NetworkLayerHooks.PeerConnected(); }

void SendToPeers(uint16_t ID, int32_t Index, const std::string& Text) {
  if (NetworkLayerHooks.SendCommandString) NetworkLayerHooks.SendCommandString(ID, 0, Index, Text);
}

// Does nothing unless a mirror is connected, so failure paths can call it without testing first.
void CancelMirroring() {
  if (MirrorConnected && NetworkLayerHooks.CancelMirroring) NetworkLayerHooks.CancelMirroring();
}

// Path is written when the result is true. An empty name, or one longer than 255 characters, is
// refused before the origin is looked at and without a log line; a path that MapPeerPath turns
// down is logged.
bool TakePath(const std::string& Given, std::string& Path, const char* What) {
  constexpr size_t kMaxPath = 255;
  if (Given.empty() || Given.size() > kMaxPath) return false;
  // The operator's own path is used exactly as given; a path from elsewhere is replaced by what
  // MapPeerPath makes of it, so callers must go on with Path and not with Given.
  if (CommandFromThisConsole()) {
    Path = Given;
    return true;
  }
  if (MapPeerPath(Given, Path)) return true;
  LogLine(std::string("refused a ") + What + " path from outside the project and template folders: " + Given);
  return false;
}

}  // namespace filecommand

namespace {

// Command IDs of this unit.
enum : uint16_t {
  cmdSessionFilename = 144,
  cmdSessionName = 145,
  cmdLoadSessionView = 410,
  // OpenLoadScreen in console/SessionLoad.cpp passes this number as a plain 411 for the screen to
  // post back, so the two must change together.
  cmdLoadSessionFile = 411,
  cmdSaveTemplateFile = 419,
  cmdSaveSessionView = 420,
  cmdSaveSessionAs = 421,
  cmdSaveCurrentSession = 422,
  cmdLoadPresetsView = 430,
  cmdSavePresetsView = 435,
};
// Registered as a hidden second item of both the file name and the name command; the shared
// handlers compare their SubID with it to tell a question from a setting.
constexpr uint16_t kQuerySubID = 2;
// Operator-lock items.
constexpr int kLockSaveSession = 1;
constexpr int kLockPresetFiles = 6;
constexpr size_t kMaxPath = 255;
constexpr size_t kMaxTitle = 255;

bool ControlRelayAvailable() { return bool(ExternalLayerHooks.WriteCommandFromConsole); }
void ToRelay(uint16_t id, const std::string& text) {
  if (ControlRelayAvailable()) ExternalLayerHooks.WriteCommandFromConsole(id, mgFiling, text);
}
void ToRelay(uint16_t id, uint16_t group, const std::string& text) {
  if (ControlRelayAvailable()) ExternalLayerHooks.WriteCommandFromConsole(id, group, text);
}
void TransmitFileStatus() {
  if (NetworkLayerHooks.TransmitFileStatus) NetworkLayerHooks.TransmitFileStatus();
}
bool KlangRelay() { return TheConsole && TheConsole->IsKlangEnabled() && ControlRelayAvailable(); }

using filecommand::CancelMirroring;
using filecommand::PeerConnected;
using filecommand::SendToPeers;
bool FromThisConsole() { return CommandFromThisConsole(); }
bool TakePath(const std::string& given, std::string& path) { return filecommand::TakePath(given, path, "session"); }

bool OnRemovableDrive(const std::string& path) { return sys::DriveOf(path).Removable; }

// Gives seconds since the system clock's epoch, or 0 when the time cannot be read. The file clock
// may count from another epoch, hence to_sys. The name test is needed because a bare folder path
// also has a modification time, which must not pass for a session's date.
int64_t FileDate(const std::string& file) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(file, ec);
  if (ec || sys::ExtractFileName(file).empty()) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(t).time_since_epoch())
      .count();
}

// ---- view commands ----

// The screen of a view command: its kind (save or load) open for sessions
// or presets alike.
TLoadSessionForm* OpenScreenOfKind(bool Save) {
  if (Save) return SaveSessionForm;
  // FileScreen may hold a screen of either kind, and a save screen is also a TLoadSessionForm, so
  // a load screen is recognised by not being a save screen.
  return FileScreen && !dynamic_cast<TSaveSessionForm*>(FileScreen) ? FileScreen : nullptr;
}

// v < 0 toggles; 0 closes; 2 brings the open screen to the front, or
// closes it when it is in front already; 1 opens.
bool ViewCommandOpens(int32_t v, bool Save) {
  TLoadSessionForm* open = OpenScreenOfKind(Save);
  // After this line a toggle is an ordinary 0 or 1: with a screen open, -1 becomes 0 and closes
  // it; with none open it becomes 1 and the function returns true.
  if (v < 0) v = open ? 0 : 1;
  if (v == 0) {
    if (open) open->CloseScreen();
    return false;
  }
  if (v == 2) {
    if (open && open->IsOnTop())
      open->CloseScreen();
    else if (open)
      open->BringToFront();
    return false;
  }
  // True asks the caller to open the screen. A 1 while the screen is already open changes nothing,
  // and neither does a value above 2.
  return v == 1 && !open;
}

void ShowLoadSessionScreen(tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool) {
  if (!ViewCommandOpens(v.Int, false)) return;
  // Set before OpenLoadScreen, whose form splits it into the starting folder and the original file
  // name.
  FileCommandPath = SessionFileName;
  OpenLoadScreen(false);
}

// The path a save screen opens with: File itself when it names a file,
// otherwise the first free numbered name (Mask) in File's folder. With no
// free name left the operator is told and only the folder is proposed.
std::string ProposedSavePath(const std::string& File, const char* Mask) {
  const std::string folder = sys::ExtractFilePath(File);
  const std::string name = sys::ExtractFileName(File);
  if (!name.empty() && name.find('*') == std::string::npos) return File;
  std::string mask = Mask;
  // The mask is replaced in place by the free name, so on success the return below joins the
  // folder to a complete file name.
  if (!MakeUniqueFileName(mask, kMaxPath, ddlDirectory, folder)) {
    // Never propose a file that exists: the operator names it.
    ShowInformation(NoFreeNameText, 0);
    return folder;
  }
  return folder + mask;
}

void ShowSaveSessionScreen(tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool) {
  if (!ViewCommandOpens(v.Int, true)) return;
  FileCommandPath = ProposedSavePath(SessionFileName, "session*.ses");
  OpenSaveScreen(false);
}

// The presets screens open on any value, as far as the operator lock
// allows the preset files; an open screen of the kind closes instead.
void ShowLoadPresetsScreen(tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {
  // The lock is tested before the open screen is looked for, so while it refuses, this command
  // does not close a screen either.
  if (!CheckLiveSecurity(nullptr, kLockPresetFiles, 0)) return;
  if (TLoadSessionForm* open = OpenScreenOfKind(false)) {
    open->CloseScreen();
    return;
  }
  FileCommandPath = PresetFile;
  OpenLoadScreen(true);
}

void ShowSavePresetsScreen(tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {
  if (!CheckLiveSecurity(nullptr, kLockPresetFiles, 0)) return;
  if (TLoadSessionForm* open = OpenScreenOfKind(true)) {
    open->CloseScreen();
    return;
  }
  FileCommandPath = ProposedSavePath(PresetFile, "presets*.pre");
  OpenSaveScreen(true);
}

// ---- load ----

void LoadSessionFileCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  // A load that arrives while a file transfer is running is dropped without a message.
  if (!FileTransferIdle()) return;
  std::string path;
  if (!TakePath(v.Text, path)) {
    ShowWarning("Session not loaded\r\nCannot read from " + v.Text.substr(0, kMaxPath) +
                    " (only files under the Projects and templates folders)",
                0);
    return;
  }
  // A peer's load may ask to replace the presets; for that load only.
  const bool clearsPresets = !FromThisConsole() && Index != 0;
  FileCommandPath = path;
  tFileHeaderRec header;
  uint8_t kind = fkind::Detect, type = 0;
  std::string title;
  // The header is read while the old session still runs, so a missing or unreadable file is found
  // out before anything is closed.
  const int r = ReadSessionTitle(path, kind, type, kMaxTitle, title, header);
  if (r != sesres::Ok) {
    CancelMirroring();
    ShowWarning("Session not loaded\r\nCannot read from " + path +
                    (r == sesres::CannotOpen ? std::string(". File not found") : " (error " + std::to_string(r) + ")"),
                0);
    return;
  }
  // This branch comes before the fit check and returns before the peers are told, so a partial
  // load is neither tested against this console's size nor passed on.
  if (PartialLoadPending) {
    // The running console stays: only what the filter chooses is taken,
    // and mirrored consoles do not follow.
    CancelMirroring();
    PartialLoadSession(path);
    if (LastLoadResult != sesres::Ok)
      ShowWarning("Session not loaded\r\nError " + std::to_string(LastLoadResult) +
                      " was encountered\r\nThe running session has been kept",
                  0);
    return;
  }
  if (!SessionFitsConsole(header)) {
    ShowInformation("Session not loaded\r\n" + sys::ExtractFileName(path) + " cannot be used on this console", 0);
    return;
  }
  // Taken before CloseSession and LoadSession run, since the removable drive case below needs the
  // folder of the session being replaced.
  const std::string previousFolder = sys::ExtractFilePath(SessionFileName);
  const bool keptClearsPresets = SessionState.LoadClearsPresets;
  // The peer's wish is added for the length of LoadSession and the operator's own setting is put
  // back after it, whatever the result. With the setting off and a peer's Index of 1, the flag is
  // true during the load and false again afterwards.
  SessionState.LoadClearsPresets = keptClearsPresets || clearsPresets;
  if (NetworkLayerHooks.PluginLoadSession) NetworkLayerHooks.PluginLoadSession(path);
  CloseSession();
  LastLoadResult = LoadSession(path);
  SessionState.LoadClearsPresets = keptClearsPresets;

  if (LastLoadResult != sesres::Ok) {
    // The running console was kept whole (or, failing that, a default one
    // built); nothing to rebuild.
    CancelMirroring();
    ShowWarning(LoadFailureText("Session", LastLoadResult), 0);
  } else {
    // The operator's own setting travels as the Index, 1 or 0, and the receiving console reads it
    // back as clearsPresets above.
    if (ToNetwork) SendToPeers(cmdLoadSessionFile, keptClearsPresets ? 1 : 0, path);
    if (KlangRelay()) ToRelay(cmdLoadSessionFile, sys::ExtractFileName(path));
    // For example, "/media/stick/a.ses" loaded over a session in "/data/Projects/" becomes
    // "/data/Projects/a.ses". While no such file exists there, SetSessionFileName records the date
    // as 0.
    if (OnRemovableDrive(path)) {
      // The session takes its place in the previous session's folder, on
      // the console's own drive; the operator is asked to save it there.
      SetSessionFileName(previousFolder + sys::ExtractFileName(path));
      if (IniSettings.DynAutoActive) CopyMixPassFiles(path, SessionFileName);
      // Has to follow SetSessionFileName: the save screen proposes SessionFileName as it stands,
      // which is now the name on the console's own drive.
      if (CommandList) CommandList->Execute(cmdSaveSessionView, 0, 0, 1, false);
      ShowInformation(std::string(SaveToInternalText) + ConsoleDrive + "\r\nbefore removing media", 0);
    } else {
      SetSessionFileName(path);
    }
  }
  // Runs after a failed load as well, so the mix passes keep following whatever name the session
  // has now.
  MixSessionFileName = SessionFileName;
  if (PeerConnected()) {
    if (NetworkLayerHooks.UpdateNetworkFlags) NetworkLayerHooks.UpdateNetworkFlags();
    if (MirrorConnected && ToNetwork && NetworkLayerHooks.TransmitSessionVerify)
      NetworkLayerHooks.TransmitSessionVerify(255, 1);
    TransmitFileStatus();
  }
}

// ---- save ----

void SessionFilenameCommand(tCommandList*, uint16_t SubID, int32_t, const tCommandValue&, bool) {
  // The relay gets the file name without its folder. Any other sub ID is ignored: the file name
  // cannot be set through this command.
  if (SubID == kQuerySubID) ToRelay(cmdSessionFilename, mgExternalEndpoints, sys::ExtractFileName(SessionFileName));
}

void SaveSessionAsCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool ToNetwork) {
  std::string path;
  if (!TakePath(v.Text, path)) {
    ShowWarning("Session Not Saved\r\nCannot save to " + v.Text.substr(0, kMaxPath) +
                    " (only files under the Projects and templates folders)",
                0);
    return;
  }
  // Saves to removable media are not copied to peers.
  const bool passOn = ToNetwork && !OnRemovableDrive(path);
  sys::ForceDirectories(sys::ExtractFilePath(path));
  // A save to removable media leaves the session's own name alone, so it acts as an export.
  // Otherwise the name is set before SaveSession, because the completion compares the saved file
  // with it.
  if (!OnRemovableDrive(path)) SetSessionFileName(path);
  if (NetworkLayerHooks.PluginSaveSession) NetworkLayerHooks.PluginSaveSession(path);
  // The completion captures passOn by value and nothing that lives on this function's stack, so it
  // may run after the command has returned.
  SaveSession(path, true, [passOn](const tSaveOutcome& o) {
    // The session's date is that of the file now on disk.
    if (!o.SaveFail && o.File == SessionFileName) IniSettings.SessionFileDate = FileDate(o.File);
    if (!PeerConnected()) return;
    TransmitFileStatus();
    if (!o.SaveFail && passOn) SendToPeers(cmdSaveSessionAs, 0, SessionFileName);
  });
  if (KlangRelay()) ToRelay(cmdSaveSessionAs, sys::ExtractFileName(SessionFileName));
  SessionFilenameCommand(nullptr, kQuerySubID, 0, 0, ToNetwork);
}

void SaveCurrentSessionCommand(tCommandList* sender, uint16_t SubID, int32_t Index, const tCommandValue&,
                               bool ToNetwork) {
  if (!CheckLiveSecurity(nullptr, kLockSaveSession, 0)) return;
  // A session with a file name goes through the full Save As path, including the check on where
  // the command came from. With no name yet, the value 1 opens the save screen so that the
  // operator can give one.
  if (!sys::ExtractFileName(SessionFileName).empty())
    SaveSessionAsCommand(sender, SubID, Index, tCommandValue::OfText(SessionFileName), ToNetwork);
  else
    ShowSaveSessionScreen(sender, 0, 0, 1, ToNetwork);
}

void SaveTemplateFileCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool ToNetwork) {
  std::string given = v.Text;
  // Both separators are made alike first, so that a folder part in either style is cut off:
  // "x\y\a.ses" and "x/y/a.ses" both give "a.ses", which is then placed in the templates folder.
  for (char& c : given)
    if (c == '\\') c = '/';
  const std::string name = sys::ExtractFileName(given);
  if (!IsPlainFileName(name)) {
    LogLine("refused a template name: " + v.Text);
    return;
  }
  const std::string path = TemplatesFolder() + name;
  sys::ForceDirectories(TemplatesFolder());
  // The path is captured by value because the completion may need it after this function has
  // ended.
  SaveSessionAsTemplate(path, true, [ToNetwork, path](const tSaveOutcome& o) {
    if (!PeerConnected()) return;
    TransmitFileStatus();
    if (!o.SaveFail && ToNetwork) SendToPeers(cmdSaveTemplateFile, 0, path);
  });
}

void ProcessSessionNameCommand(tCommandList*, uint16_t SubID, int32_t, const tCommandValue& v, bool ToNetwork) {
  // A question skips this block and leaves the name as it is; both cases end by sending the relay
  // the current name. The name is cut to 255 characters before it is stored, so peers and relay
  // get the stored form.
  if (SubID != kQuerySubID) {
    SessionState.SessionName = v.Text.substr(0, kMaxTitle);
    if (ToNetwork && MirrorConnected) SendToPeers(cmdSessionName, 0, SessionState.SessionName);
    if (PeerConnected()) TransmitFileStatus();
  }
  ToRelay(cmdSessionName, mgExternalEndpoints, SessionState.SessionName);
}

}  // namespace

// Use this to change the session's file, so that the global name, the ini copy and the date change
// together.
void SetSessionFileName(const std::string& File) {
  SessionFileName = File;
  IniSettings.SessionFileName = File;
  IniSettings.SessionFileDate = FileDate(File);
}

std::string UnsavedSessionQuestion() {
  std::string text = "Session not saved. Continue without saving?";
  // ExtractFileName gives nothing when the session has only a folder, and that is the case in
  // which recorded passes have no session file beside which to stay.
  if (sys::ExtractFileName(SessionFileName).empty() && MixPassList && MixPassList->Count() > 0)
    text += "\r\n(any saved Mix Passes will be lost)";
  return text;
}

void ShowSessionLoadError(const std::string& Text) {
  CancelMirroring();
  ShowWarning("Session not loaded\r\nError " + std::to_string(LastLoadResult) + " was encountered\r\n" + Text +
                  "\r\nRecommend close down and restart as soon as possible",
              0);
}

void RegisterSessionLoadCommands() {
  // Must come first, as CommandList is used directly below. The items with sub ID 0 and with
  // kQuerySubID share one handler.
  EnsureCommandList();
  CommandList->CreateItem(cmdLoadSessionView, 0, "Load Session/view", mgFiling, ShowLoadSessionScreen, 0, 1);
  CommandList->CreateItem(cmdLoadSessionFile, 0, "Load Session file", mgFiling, LoadSessionFileCommand, -1, -1);
  CommandList->CreateItem(cmdLoadPresetsView, 0, "Load Presets/view", mgFiling, ShowLoadPresetsScreen, 0, 1);
  CommandList->CreateItem(cmdSessionFilename, 0, "Session/Filename", mgExternalEndpoints, SessionFilenameCommand, -1,
                          -1);
  CommandList->CreateHiddenItem(cmdSessionFilename, kQuerySubID, "Session/Filename/?", mgExternalEndpoints,
                                SessionFilenameCommand, 0, 0);
}

void RegisterSessionSaveCommands() {
  EnsureCommandList();
  CommandList->CreateItem(cmdSaveSessionView, 0, "Save Session/view", mgFiling, ShowSaveSessionScreen, 0, 1);
  CommandList->CreateItem(cmdSaveSessionAs, 0, "Save Session as", mgFiling, SaveSessionAsCommand, -1, -1);
  CommandList->CreateItem(cmdSaveCurrentSession, 0, "Save current Session", mgFiling, SaveCurrentSessionCommand, 0, 0);
  CommandList->CreateItem(cmdSavePresetsView, 0, "Save Presets/view", mgFiling, ShowSavePresetsScreen, 0, 1);
  CommandList->CreateItem(cmdSaveTemplateFile, 0, "Save Template file", 0, SaveTemplateFileCommand, -1, -1);
  CommandList->CreateItem(cmdSessionName, 0, "Session/Name", mgExternalEndpoints, ProcessSessionNameCommand, -1, -1);
  CommandList->CreateHiddenItem(cmdSessionName, kQuerySubID, "Session/Name/?", mgExternalEndpoints,
                                ProcessSessionNameCommand, 0, 0);
}
