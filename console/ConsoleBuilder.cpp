#include "console/ConsoleBuilder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "console/MainFormHooks.h"
#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "console/sessions/EngineNVRAM.h"
#include "console/sessions/MixFiles.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/KXStream.h"
#include "core/lib/Log.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RTControl.h"
#include "core/engine/AudioEngine.h"
#include "platform/sys/Sys.h"
#include "ui/kit/ProgressForms.h"
#include "ui/kit/TouchForms.h"

std::string SessionFileName;
std::string MixSessionFileName;
int LastLoadResult = 0;

namespace {

// Buss signals the engine keeps back for itself at 96 kHz, below what the
// bussing mode gives (not the console's own busses, which the fit counts
// apart).
constexpr int kEngineBussesKeptBack96k = 4;

// The buss signals the engine gives a console of this record: 256, and at
// 96 kHz what its bussing mode leaves less the ones it keeps back.
int EngineBussSignals(const tConsoleRec& Rec) {
  if (Rec.SampleFrequency < 96000) return 256;
  return Engine_BussCount96k(ConsoleType, Rec.BussingMode) - kEngineBussesKeptBack96k;
}

// The one save thread, kept until FinishFileSave frees it.
std::unique_ptr<tFileSaveThread> SaveThread;
// The progress box of the save shown, if any.
TProgressForm* SaveProgressForm = nullptr;
// The session is serialised before the thread starts: while it is, the
// cue list's cues move the bar on by 50 in all (a large show's cues are
// most of the image); the image ends at 60, the rest is the write.
constexpr int kImageBuiltPercent = 60;
// Where the bar stands while the image is built, in fractions of a step.
double SaveProgressDone = 0;

std::string SaveProgressText(const std::string& FileName) {
  return "Saving Session to file " + sys::ExtractFileName(FileName);
}
constexpr int kWrittenPercent = 99;

// Posted by the save thread to its own window when the write is done.
constexpr sys::UINT UM_SAVE_DONE = sys::WM_USER + 1;

constexpr int kMaxControlGroups = 36;
constexpr int kGraphicEQRow = 17;
constexpr size_t kMessageLimit = 255;

bool SameFile(const std::string& a, const std::string& b) { return a == b; }

// The file's modification time; the oldest time for a missing file.
std::filesystem::file_time_type FileAge(const std::string& f) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(f, ec);
  return ec ? std::filesystem::file_time_type::min() : t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Save thread

tFileSaveThread::tFileSaveThread(std::unique_ptr<tSessionImage> Image, const std::string& FileName,
                                 bool aShowProgress, std::function<void(const tSaveOutcome&)> OnDone)
    : ThisSessionFilename(FileName),
      // The last-session copy is written quietly and never copied to itself.
      ShowProgress(aShowProgress && !SameFile(FileName, LastSessionFile)),
      image_(std::move(Image)),
      onDone_(std::move(OnDone)) {
  outcome_.File = FileName;
  if (ShowProgress) {
    // The box shown while the image was built goes on.
    if (!SaveProgressForm) ShowProgressForm(SaveProgressForm, SaveProgressText(FileName), 100);
    SaveProgressForm->UpdatePosition(kImageBuiltPercent);
  }
  wnd_ = sys::AllocateHWnd([this](sys::TMessage& m) {
    if (m.Msg == UM_SAVE_DONE) Complete();
  });
  thread_ = std::thread([this] { Execute(); });
}

tFileSaveThread::~tFileSaveThread() {
  if (thread_.joinable()) thread_.join();
  sys::DeallocateHWnd(wnd_);
}

void tFileSaveThread::ShowImageProgress(const std::string& FileName) {
  SaveProgressDone = 0;
  ShowProgressForm(SaveProgressForm, SaveProgressText(FileName), 100);
}

void tFileSaveThread::UpdateProgress(double Step) {
  SaveProgressDone += Step;
  if (SaveProgressForm) SaveProgressForm->UpdatePosition(int(std::nearbyint(SaveProgressDone)));
}

void tFileSaveThread::Execute() {
  sys::SetThreadName("Session save");
  if (!ThisSessionFilename.empty()) {
    std::string error;
    outcome_.Code = WriteSessionImage(*image_, &error);
    outcome_.SaveFail = outcome_.Code != 0;
    outcome_.Message = error;
    if (!outcome_.SaveFail && !SameFile(ThisSessionFilename, LastSessionFile)) {
      try {
        if (!CopyFileViaStreams(ThisSessionFilename, LastSessionFile, false)) outcome_.CopyFail = true;
      } catch (const std::exception&) {
        outcome_.CopyFail = true;
      }
    }
  }
  terminated_.store(true);
  sys::PostMessage(wnd_, UM_SAVE_DONE, 0, 0);
}

void tFileSaveThread::Complete() {
  if (completed_ || !terminated_.load()) return;
  completed_ = true;
  if (ShowProgress && SaveProgressForm) {
    if (!outcome_.SaveFail) SaveProgressForm->UpdatePosition(kWrittenPercent);
    SaveProgressForm->FormClose();
  }
  if (onDone_) onDone_(outcome_);
}

void tFileSaveThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
  Complete();
}

// ---------------------------------------------------------------------------

bool FinishFileSave(bool Wait) {
  if (!SaveThread) return true;
  if (!SaveThread->Terminated()) {
    if (!Wait) {
      ShowInformation("A session file is already being saved. Please try again later", 0);
      return false;
    }
    ShowInformation("Please wait while the session file finishes saving", 0);
  }
  SaveThread->WaitFor();
  SaveThread.reset();
  return true;
}

bool SessionFitsConsole(const tFileHeaderRec& Header) {
  const tConsoleRec r = ConsoleRecFromBytes(Header.ConsoleRecBytes);
  auto bussesFit = [&r] {
    if (ConsoleType == 14) return true;
    int used = 0;
    for (int j = 1; j <= 8; ++j) used += j * r.nAuxes[size_t(j - 1)] + j * r.nGroups[size_t(j - 1)];
    int room = MaxBusses(ConsoleType);
    int widest = 2;
    for (int w = 8; w >= 3; --w)
      if (r.nGroups[size_t(w - 1)] != 0) {
        widest = w;
        break;
      }
    if (room + widest < used) return false;
    // The type's limit leaves room over for its widest group; where the limit
    // is all the engine has, that room is not there. The engine's busses
    // also carry the console's own, as the structure panel counts them: a
    // session that needs more is refused here rather than built with auxes
    // or groups that find no buss.
    return kConsoleOwnBusses + used <= EngineBussSignals(r);
  };
  // Every input needs channels of the engine's input pool: a console never
  // builds one that cannot have them.
  return MaxChannelPaths(ConsoleType) >= r.nInputs[0] && r.nInputs[0] <= kEngineInputChannels && bussesFit() && r.nControlGroups <= kMaxControlGroups &&
         r.nMatrixOutputs <= MaxMatrixSize(ConsoleType) && r.nMatrixInputs <= MaxMatrixSize(ConsoleType) &&
         r.nGraphicEQs <= ConsoleTypeTableValue(kGraphicEQRow, ConsoleType);
}

int LoadSession(const std::string& File) {
  SetAutoSaveCountdown(false);
  LogLine("loading session " + File);
  tFileHeaderRec header;
  uint8_t kind = fkind::Detect, type = 0;
  std::string title;
  int result = ReadSessionTitle(File, kind, type, 255, title, header);
  if (result == sesres::Ok && !SessionFitsConsole(header)) return sesres::NotTaken;
  LoadKeptRunningConsole = true;
  const bool wasRunning = TheConsole != nullptr;
  if (result == sesres::Ok) {
    std::string error;
    result = LoadSessionFile(File, kind, &error, true);
    if (result != sesres::Ok) LogLine("Session load failed: " + error);
    if (result != sesres::Ok && !TheConsole) {
      // The running console could not be rebuilt from its image either (or
      // none ran yet, at start-up): the operator gets a default console
      // rather than none, and is told so.
      LogLine(wasRunning ? "The running console could not be kept; a default console is built"
                         : "No console was running; a default console is built");
      LoadKeptRunningConsole = false;
      ConsoleRec = DefaultConsoleRec;
      new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
      TheConsole->CreateModules();
    }
    // The console read, or the one kept whole after a failure, is built
    // and sent to the engine.
    StartConsole();
    ProcessQueuedInputs();
  }
  if (result == sesres::Ok) SetSessionChanged(false);
  if (!LoadKeptRunningConsole) SetSessionChanged(true);
  LastLoadResult = result;
  return result;
}

bool LoadKeptRunningConsole = true;

std::string LoadFailureText(const std::string& What, int Result) {
  return What + " not loaded\r\nError " + std::to_string(Result) + " was encountered\r\n" +
         (LoadKeptRunningConsole ? "The running session has been kept"
                                 : "The running session could not be kept; a default console has been built");
}

int RecoverSession() {
  SessionState.Recovering = true;
  MixSessionFileName = sys::ExtractFilePath(SessionFileName);
  std::string candidate = LastSessionFile;
  if (!sys::ExtractFileName(SessionFileName).empty()) {
    MixSessionFileName = SessionFileName;
    // The newer of the two is the one the operator last worked on.
    if (sys::FileExists(SessionFileName) && FileAge(SessionFileName) > FileAge(LastSessionFile))
      candidate = SessionFileName;
  }
  const int r = LoadSession(candidate);
  if (r == sesres::Ok) {
    // The working mix is newer than the session when automation was kept
    // after the last save: it comes back too. Its failure does not fail
    // the recovery.
    const std::string mix = MixPassFileName(MixSessionFileName, 0);
    if (sys::FileExists(mix) && FileAge(mix) > FileAge(candidate)) {
      tFileHeaderRec h;
      uint8_t kind = fkind::Mix, type = 0;
      bool readable = false;
      try {
        tKXStream s(mix, kxRead);
        readable = ReadFileHeader(s, kind, type, h) == sesres::Ok;
      } catch (const std::exception&) {
      }
      if (readable) {
        EventsList.ClearEvents();
        if (LoadMixFile(mix, "Recovering latest Mix") == sesres::Ok) MixChanged = true;
      }
    }
  }
  SessionState.Recovering = false;
  return r;
}

void LoadMixPass(int Pass, const std::string& Name) {
  const std::string file = MixPassFileName(MixSessionFileName, Pass);
  // The file is read aside: a pass that cannot be read leaves the
  // automation as it was.
  LastLoadResult = LoadMixFile(file, Name.substr(0, 31));
}

void PartialLoadSession(const std::string& File) {
  CloseSession();
  std::string error;
  int result = sesres::Ok;
  if (SaveLoadFilter.AnyOf(loadel::First, loadel::LastChannelElement) || SaveLoadFilter.Has(loadel::AudioIO))
    result = PartialLoadChannels(File, &error);
  if (result == sesres::Ok && (SaveLoadFilter.AnyOf(203, 245) || SaveLoadFilter.AnyOf(247, 252)))
    result = LoadSessionFile(File, fkind::Detect, &error, true);
  if (result == sesres::Ok && SaveLoadFilter.Has(stag::MixPasses)) CopyMixPassFiles(File, MixSessionFileName);
  if (result != sesres::Ok) LogLine("Partial load failed: " + error);
  StartConsole();
  if (result == sesres::Ok && SaveLoadFilter.Has(stag::FaderBanks) && ChannelBanks) ChannelBanks->CheckClearedBanks();
  LastLoadResult = result;
  SetSessionChanged(true);
}

bool FileTransferIdle() {
  if (NetworkLayerHooks.FileTransferRunning && NetworkLayerHooks.FileTransferRunning()) {
    ShowInformation("A file transfer is in progress. Please try again later", 0);
    return false;
  }
  return true;
}

namespace {

bool StartSave(const std::string& File, bool ShowProgress, bool AsTemplate,
               std::function<void(const tSaveOutcome&)> OnSaved) {
  if (!FinishFileSave(true) || !FileTransferIdle()) return false;
  if (!AsTemplate) SetAutoSaveCountdown(false);
  if (!AsTemplate && File != StartupSessionFile && File != LastSessionFile) LogLine("saving session " + File);
  std::unique_ptr<tSessionImage> image;
  // The recovery record as the image sees it: what changes after this is
  // not in the file and stays in the record.
  const uint64_t recorded = NVRManager.ImageMark();
  // The last-session copy is written quietly.
  const bool boxed = ShowProgress && !SameFile(File, LastSessionFile);
  if (boxed) tFileSaveThread::ShowImageProgress(File);
  try {
    image = BuildSessionImage(File, fkind::Session, SessionFileName,
                              boxed ? [](double Step) { tFileSaveThread::UpdateProgress(Step); }
                                    : std::function<void(double)>());
  } catch (const std::exception& e) {
    if (boxed && SaveProgressForm) SaveProgressForm->FormClose();
    ShowWarning("Session Not Saved\r\nAn error was encountered when trying to save " + File +
                    ". \r\nPlease ensure the drive has enough free space",
                0);
    LogLine(std::string("Session image failed: ") + e.what());
    tSaveOutcome failed;
    failed.File = File;
    failed.SaveFail = true;
    failed.Code = sesres::NoSystemCode;
    failed.Message = e.what();
    if (OnSaved) OnSaved(failed);
    return false;
  }
  const bool current = File == SessionFileName;
  SaveThread = std::make_unique<tFileSaveThread>(
      std::move(image), File, ShowProgress,
      [current, ShowProgress, AsTemplate, recorded, OnSaved = std::move(OnSaved)](const tSaveOutcome& o) {
        if (o.SaveFail) {
          ShowWarning("Session Not Saved\r\nAn error was encountered when trying to save " + o.File +
                          ". \r\nPlease ensure the drive has enough free space",
                      0);
        } else {
          // Only a file that is really on disk ends the unsaved state and
          // the crash-recovery records that it holds.
          if (!AsTemplate && current) SetSessionChanged(false);
          if (!AsTemplate && NVRManager.Detected) NVRManager.ClearSaved(recorded);
          if (o.File.rfind(ConsoleDrive, 0) == 0 && o.File != LastSessionFile && !AsTemplate) MixSessionFileName = o.File;
          if (ShowProgress && o.File != LastSessionFile) {
            std::string text = "Session Saved\r\nSession saved as " + o.File;
            if (o.CopyFail) text += "\r\nbut auto-recovery copy not created";
            if (text.size() > kMessageLimit) text.resize(kMessageLimit);
            ShowInformation(text, 0);
          }
        }
        if (OnSaved) OnSaved(o);
      });
  return true;
}

}  // namespace

bool SaveSession(const std::string& File, bool ShowProgress, std::function<void(const tSaveOutcome&)> OnSaved) {
  return StartSave(File, ShowProgress, false, std::move(OnSaved));
}

bool SaveSessionAsTemplate(const std::string& File, bool ShowProgress,
                           std::function<void(const tSaveOutcome&)> OnSaved) {
  return StartSave(File, ShowProgress, true, std::move(OnSaved));
}
