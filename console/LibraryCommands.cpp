/*
 * Loads and saves preset libraries and starts a new session from a template, each in a handler
 * that the command registry calls with the path as the command's text. A handler works only with
 * the path TakePath hands back. Loads check the file first, then tell the peers, then load; a save
 * tells them only after it has succeeded. The outcome of the load or save is kept in
 * LastLoadResult.
 */
#include "console/LibraryCommands.h"

#include "console/ConsoleBuilder.h"
#include "console/MainFormHooks.h"
#include "console/SessionCommands.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/LibraryFiles.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFolders.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleTypes.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Sys.h"
#include "ui/kit/TouchForms.h"

std::string TemplateFolder;

namespace {

// Peers are sent these same numbers, so a changed value would no longer reach the matching handler
// on a mirrored console. 420 is only executed here, not registered.
enum : uint16_t {
  cmdLoadTemplate = 418,
  cmdSaveSessionView = 420,
  cmdLoadPresetsFile = 431,
  cmdSavePresetsFile = 436,
};
constexpr size_t kMaxPath = 255;
constexpr size_t kMaxTitle = 255;

using filecommand::CancelMirroring;
using filecommand::PeerConnected;
using filecommand::SendToPeers;
bool FromThisConsole() { return CommandFromThisConsole(); }
bool TakePath(const std::string& given, std::string& path) { return filecommand::TakePath(given, path, "library"); }

// Searching backwards from position 0 can match only at the very start, so this is a prefix test.
bool OnConsoleDrive(const std::string& path) { return path.rfind(ConsoleDrive, 0) == 0; }

void LoadPresetsFileCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  std::string path;
  if (!TakePath(v.Text, path)) {
    ShowWarning("Presets not loaded\r\nCannot read from " + v.Text.substr(0, kMaxPath), 0);
    return;
  }
  FileCommandPath = path;
  tFileHeaderRec header;
  uint8_t kind = fkind::Library, type = 0;
  std::string title;
  // Only the result counts here: an unreadable file is refused before the peers are told or any
  // preset is touched.
  if (ReadSessionTitle(path, kind, type, kMaxTitle, title, header) != sesres::Ok) {
    ShowWarning("Presets not loaded\r\nCannot read from " + path, 0);
    return;
  }
  // A peer's load may ask to replace the presets; for that load only.
  const bool kept = SessionState.LoadClearsPresets;
  // With the option off, a peer's command with Index 1 gives true, but the same Index from this
  // console gives false. With the option on it stays true whatever the Index. Peers are sent this
  // result, not the Index received.
  SessionState.LoadClearsPresets = kept || (!FromThisConsole() && Index != 0);
  if (ToNetwork) SendToPeers(cmdLoadPresetsFile, SessionState.LoadClearsPresets ? 1 : 0, path);
  LastLoadResult = LoadPresetsLibrary(path);
  SessionState.LoadClearsPresets = kept;
  if (LastLoadResult == sesres::Ok && OnConsoleDrive(path)) PresetFile = path;
}

void SavePresetsFileCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool ToNetwork) {
  std::string path;
  if (!TakePath(v.Text, path)) {
    ShowWarning("Presets Not Saved\r\nCannot save to " + v.Text.substr(0, kMaxPath), 0);
    return;
  }
  // Saves to removable media are not copied to peers.
  const bool passOn = ToNetwork && !sys::DriveOf(path).Removable;
  sys::ForceDirectories(sys::ExtractFilePath(path));
  LastLoadResult = SaveLibraryFile(path);
  if (LastLoadResult != sesres::Ok) return;
  if (OnConsoleDrive(path)) PresetFile = path;
  if (passOn && PeerConnected()) SendToPeers(cmdSavePresetsFile, 0, PresetFile);
}

void LoadTemplateCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool ToNetwork) {
  if (!FileTransferIdle()) return;
  std::string path;
  if (!TakePath(v.Text, path)) {
    ShowWarning("Session Template not loaded\r\nCannot read from " + v.Text.substr(0, kMaxPath), 0);
    return;
  }
  TemplateFolder = path;
  tFileHeaderRec header;
  uint8_t kind = fkind::Detect, type = 0;
  std::string title;
  const int r = ReadSessionTitle(path, kind, type, kMaxTitle, title, header);
  if (r != sesres::Ok) {
    CancelMirroring();
    ShowWarning("Session Template not loaded\r\nCannot read from " + path +
                    (r == sesres::CannotOpen ? std::string(". File not found") : " (error " + std::to_string(r) + ")"),
                0);
    return;
  }
  // The last refusal before CloseSession; up to here the running session is untouched.
  if (!SessionFitsConsole(header)) {
    ShowInformation("Session Template not loaded\r\n" + sys::ExtractFileName(path) + " cannot be used on this console", 0);
    return;
  }
  if (ToNetwork) SendToPeers(cmdLoadTemplate, 0, path);
  CloseSession();
  PartialLoadPending = false;
  LastLoadResult = LoadSession(path);
  if (LastLoadResult != sesres::Ok) {
    // The running console was kept whole (or, failing that, a default one
    // built); nothing to rebuild.
    CancelMirroring();
    ShowWarning(LoadFailureText("Session Template", LastLoadResult), 0);
  } else {
    // A template's session has no file of its own: the next save asks for
    // a name.
    SetSessionFileName(sys::ExtractFilePath(SessionFileName));
    // A session name of /data/show.ses has just become /data/. FormClose deletes the passes under
    // MixSessionFileName when the session name has no file part, so the two names must agree.
    MixSessionFileName = SessionFileName;
  }
  // Reached after a failed load too, which is why the return on failure stands below this block.
  if (PeerConnected()) {
    if (NetworkLayerHooks.UpdateNetworkFlags) NetworkLayerHooks.UpdateNetworkFlags();
    if (NetworkLayerHooks.TransmitFileStatus) NetworkLayerHooks.TransmitFileStatus();
  }
  if (LastLoadResult != sesres::Ok) return;
  if (CommandList) CommandList->Execute(cmdSaveSessionView, 0, 0, 1, false);
  ShowInformation("Session Template Loaded\r\nPlease save your new session", 0);
}

}  // namespace

void RegisterLibraryCommands() {
  // The calls below use CommandList without a null check, so it must exist first.
  EnsureCommandList();
  CommandList->CreateItem(cmdLoadPresetsFile, 0, "Load Presets file", 0, LoadPresetsFileCommand, -1, -1);
  CommandList->CreateItem(cmdSavePresetsFile, 0, "Save Presets file", 0, SavePresetsFileCommand, -1, -1);
  CommandList->CreateItem(cmdLoadTemplate, 0, "Load Template", 0, LoadTemplateCommand, -1, -1);
}
