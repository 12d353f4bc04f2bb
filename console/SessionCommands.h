// The session file commands of the registry: loading a session, saving it
// under a name or its own, saving a template, and the session's name and
// file name as the command relay asks for them. File screens, macros,
// external controllers, the command relay and mirrored consoles all reach
// the session files through these commands.
//
// A path that does not come from this console's own operator (a network
// peer, a remote screen, the command relay) is taken only by name under
// this console's project and template folders (MapPeerPath); anything
// else is refused and logged. Peers are told of a load or save only once
// it has succeeded: a save tells them from its completion on the GUI
// thread, after the file is on disk.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

// The path handed between the file screens and the file commands.
extern std::string FileCommandPath;
// Sets SessionFileName and the ini file's copy of it, with the file's
// modification time (0 when it does not exist).
void SetSessionFileName(const std::string& File);

// Registers 410, 411, 430, 144/0, 144/2 and 420, 421, 422, 435, 419,
// 145/0, 145/2 (once per registry).
void RegisterSessionLoadCommands();
void RegisterSessionSaveCommands();

// The question before unsaved changes are dropped; it warns of the mix
// passes too while the session has no file of its own to keep them by.
std::string UnsavedSessionQuestion();

// The warning after a failed load, with LastLoadResult and the text.
void ShowSessionLoadError(const std::string& Text);

// What both file command units (sessions and libraries) share.
namespace filecommand {
bool PeerConnected();
void SendToPeers(uint16_t ID, int32_t Index, const std::string& Text);
void CancelMirroring();
// The path a command names, as this console may use it: a path from
// outside only by name under the project and template folders; false
// (logged with What, e.g. "session") otherwise.
bool TakePath(const std::string& Given, std::string& Path, const char* What);
}  // namespace filecommand

// Texts the operator sees.
extern const char* const SaveToInternalText;  // before the console drive
