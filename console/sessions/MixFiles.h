// Mix pass files and the console's automation event stream: the event list
// written as the stream of 12-byte records (session section 241 and the one
// section of a mix pass file) and read back onto the controls of the
// running console, the mix pass file writer and loader, and the copying of
// a session's mix pass files when it is saved under another name.
//
// Every file is written through a new file beside the target that replaces
// it only when all was written and flushed: a failure leaves the old file.
// GUI thread, except CopyMixPassFiles, which the save thread runs after the
// session it belongs to was written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class tKXStream;
class tEventsList;

// Writes the console's event list (EventsList) as an event stream.
void WriteConsoleAutomationEvents(tKXStream& S);
// Reads a stream onto the controls of the running console into Into (read
// aside; the caller puts it in place). FileConsoleType and FileBuild are
// those of the file: a file of this console type looks its controls up
// through an index of the console; one of a build before 900 numbers its
// channel types the old way. Events of controls the console lacks or that
// are never automated are skipped. True when the list took every event.
bool LoadConsoleAutomationEvents(tKXStream& S, tEventsList& Into, uint8_t FileConsoleType, uint16_t FileBuild);

// Writes the console's event list as a mix pass file. Result 0 or an
// error code (103 when the failure carried none); a failure is shown.
int SaveMixFile(const std::string& FileName);
// Reads a mix pass file into the console's event list, which takes the
// file's events only when the whole file was read; PassName (at most 31
// characters) is shown in the progress box. Result 0, a header result
// (13, 14) or an error code; a failure is shown, and so is a warning when
// some events found no room or no control.
int LoadMixFile(const std::string& FileName, const std::string& PassName);
// Copies the mix pass files of the previous session name to the new one
// when the two differ (a previous name without a file part stands for the
// last-session copy). Passes of the last-session copy move: each source is
// deleted once its copy was written. The working mix (pass 0) is copied
// when it has unsaved changes. Nothing happens without a mix pass list;
// copy errors are not reported.
void CopyMixPassFiles(const std::string& PreviousSession, const std::string& NewSession);

// What CopyMixPassFiles copies, taken on the GUI thread so that another
// thread (the session save thread) can do the copying without reading the
// mix pass list: the pass numbers, and whether the working mix goes too.
struct tMixPassCopy {
  std::string PreviousSession, NewSession;
  std::vector<int> Passes;
  bool WorkingMix = false;
};
// None when nothing is to be copied (no mix pass list).
std::optional<tMixPassCopy> PlanMixPassCopy(const std::string& PreviousSession, const std::string& NewSession);
// Copies the files of the plan; any thread.
void CopyPlannedMixPasses(const tMixPassCopy& Plan);
