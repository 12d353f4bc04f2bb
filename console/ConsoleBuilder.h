// Whole sessions around the console build: loading one after a fit check,
// recovering the latest one after a crash, and saving in the background,
// one save at a time.
//
// A save is split in two: SaveSession serialises the console into a memory
// image on the GUI thread, then tFileSaveThread writes those bytes and
// nothing else. Its result comes back to the GUI thread as a posted
// message: only then is the operator told, the last-session copy made,
// and, after a successful write only, the session marked unchanged and the
// crash-recovery record cleared.
//
// GUI thread only, except the body of the save thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/sys/Messages.h"

struct tFileHeaderRec;
class tSessionImage;

// The current session file and the one whose name the mix passes carry.
extern std::string SessionFileName;
extern std::string MixSessionFileName;
// The result of the last session load (0 success).
extern int LastLoadResult;

// What a finished save reports, on the GUI thread: the file, whether the
// write succeeded, and the text shown to the operator.
struct tSaveOutcome {
  std::string File;
  bool SaveFail = false;
  bool CopyFail = false;
  int Code = 0;
  std::string Message;
};

// Writes one session image in its own thread. Created on the GUI thread,
// which also receives the completion (a posted message) and runs it.
class tFileSaveThread {
public:
  tFileSaveThread(std::unique_ptr<tSessionImage> Image, const std::string& FileName, bool ShowProgress,
                  std::function<void(const tSaveOutcome&)> OnDone);
  ~tFileSaveThread();
  tFileSaveThread(const tFileSaveThread&) = delete;
  tFileSaveThread& operator=(const tFileSaveThread&) = delete;

  // True once the thread has written (or failed to write) the file.
  bool Terminated() const { return terminated_.load(); }
  // Waits for the write and runs the completion if it has not run yet.
  void WaitFor();
  // The save's progress box, shown at 0 before the session's image is
  // built, and a step it moves on by meanwhile. GUI thread.
  static void ShowImageProgress(const std::string& FileName);
  static void UpdateProgress(double Step);

  const std::string ThisSessionFilename;
  const bool ShowProgress;

private:
  void Execute();
  void Complete();
  std::unique_ptr<tSessionImage> image_;
  std::function<void(const tSaveOutcome&)> onDone_;
  tSaveOutcome outcome_;  // written by the thread, read after terminated_
  std::atomic<bool> terminated_{false};
  bool completed_ = false;
  sys::HWND wnd_ = 0;
  std::thread thread_;
};

// ---- Console build and close ----
// Closes the session-dependent panels (with AllPanels the system panels
// too; this console's panels are all on the main screen).
void CloseForms(bool AllPanels);
// Takes the running session down: waits for a running save, clears the
// solo busses, closes the panels, stops metering, empties the fader banks
// and bridge meters, tells the Optocore ring that the application stops,
// and (online, unless the console restarts) clears the engine.
void CloseSession();
// Builds the derived state of the console tree that exists and sends it to
// the engine: options, sync source and sample rate (or, while a crash
// recovery loads, the engine-wide settings only), every control unless
// recovering (the crash-recovery store puts the changed ones back), the
// console state message, metering, rack tallies, the Optocore ring, and
// the automatic-save countdown of 3 seconds.
void StartConsole();
// True from the start of StartConsole until the first empty changed queue
// after it (the main form then completes the build).
extern bool CompleteBuildPending;
// True while StartConsole runs.
extern bool StartConsoleRunning;

// ---- Drive arrival ----
// Looks for a removable drive holding a medium on a thread of its own and
// reports it to the GUI thread (RemovableDrive, then the open screens that
// care). One at a time: a new arrival while one looks is ignored.
void StartDeviceArrivalThread();
// No arrival thread is looking (tests wait for it).
bool DeviceArrivalIdle();
// Waits for a looking thread and frees it (program end).
void EndDeviceArrivalThread();
// The removable drive found by the last arrival ("" when none).
extern std::string RemovableDrive;

// True when no save is running any more; with Wait, waits for a running one.
bool FinishFileSave(bool Wait);
// Whether the header's console record fits this console type.
bool SessionFitsConsole(const tFileHeaderRec& Header);
// Loads a whole session: 0, 14 when it does not fit (nothing changed), or
// the reader's code. On a reader failure the previous console stays; when
// even that cannot be rebuilt, a default console takes its place and
// LoadKeptRunningConsole is false.
int LoadSession(const std::string& File);
extern bool LoadKeptRunningConsole;
// The operator's box text for a failed load of What ("Session", "Session
// Template"): the error, and whether the running session was kept.
std::string LoadFailureText(const std::string& What, int Result);
// Loads the newest of the session file and the last-session copy, and the
// working mix when it is newer than that session.
int RecoverSession();
// Loads mix pass Pass of the current session (MixSessionFileName) into the
// automation events, which keep what they held unless the file was read;
// LastLoadResult takes the result.
void LoadMixPass(int Pass, const std::string& Name);
// Takes from the file what the partial-load filter chooses: the chosen
// channels and IO, the chosen sections and (with 242) the file's mix
// passes; the running console stays and is started again. LastLoadResult
// takes the result; a failure leaves the running session's lists as they
// were.
void PartialLoadSession(const std::string& File);
// False, with "A file transfer is in progress. Please try again later",
// while another console copies a file to or from this one.
bool FileTransferIdle();
// Saves the session in the background; false when it could not start (the
// operator has been told why). OnSaved runs on the GUI thread once the
// write has ended, after the operator was told, with the real outcome.
bool SaveSession(const std::string& File, bool ShowProgress,
                 std::function<void(const tSaveOutcome&)> OnSaved = nullptr);
// Saves the session as a template in the background: neither the session's
// unsaved state, nor the crash-recovery record, nor the automatic-save
// countdown change.
bool SaveSessionAsTemplate(const std::string& File, bool ShowProgress,
                           std::function<void(const tSaveOutcome&)> OnSaved = nullptr);
