/*
 * Turns the console's event list into a stream of records and back, and takes pass files along
 * when a session changes its name. Reading turns stored control IDs into controls of the running
 * console, through a temporary index where it applies and a console search otherwise, and fills a
 * list the caller supplies. LoadMixFile fills a list of its own and then moves the events into
 * EventsList. Copying has two steps: PlanMixPassCopy notes the pass numbers, and
 * CopyPlannedMixPasses works from those notes without touching the pass list.
 */
#include "console/sessions/MixFiles.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "console/sessions/AutomationStream.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionHooks.h"
#include "core/lib/KXStream.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "platform/sys/Sys.h"

namespace {

constexpr int kProgressRecords = 100;
constexpr uint16_t kNewChannelTypesBuild = 900;
constexpr uint8_t kNotAutomated = 0x01;  // AutoFlags bit of a control never automated
constexpr const char* kLastSessionName = "_session.ses";
constexpr const char* kAutomationNotLoaded =
    "Warning\r\nSome Automation not loaded due to\r\ninsufficient memory or changed Console Structure";

// The controls of the console by the first four bytes of their IDs, for a
// stream written by this console type: a channel per (type, number) and,
// per (type, stereo mode), the places of each module type's parameters in
// the first such channel. The band is not part of the key, so a place is
// taken only when the control found there has the stream's whole ID.
class tControllerIndex {
public:
  // One walk over the console fills both maps. A channel ID of 0x0203 is type 2, number 3: the
  // vector for type 2 grows to at least four slots, and slots without a channel stay null. Where
  // two channels share type and number, the first one stays.
  explicit tControllerIndex(const tConsole& Console) {
    Console.ForEachChannel([this](tChannel* ch) {
      const uint8_t type = uint8_t(ch->ID() >> 8);
      if (!Indexed(type)) return;
      auto& byNumber = channels_[type];
      const size_t n = uint8_t(ch->ID());
      if (byNumber.size() <= n) byNumber.resize(n + 1, nullptr);
      if (!byNumber[n]) byNumber[n] = ch;
      // The layout is taken from the first channel of a type and stereo mode that has controls. It
      // is stored as positions, not pointers, so it serves the other channels of that kind too.
      auto& places = modules_[Key(type, ch->StereoMode())];
      if (!places.empty()) return;
      // Module 12, parameter 231 gets the key 11 * 256 + 231 = 3047. Controls that differ in band
      // alone share a key, and try_emplace keeps the first.
      for (int32_t m = 0; m < ch->Count(); ++m)
        if (tModule* mod = ch->Module(m))
          for (int32_t k = 0; k < mod->Count(); ++k)
            if (tController* c = mod->Controller(k))
              places.try_emplace((c->ID.Module - 1) * 256 + c->ID.Parameter, std::make_pair(m, k));
    });
  }

  tController* Find(const tControlID& ID) const {
    if (!Indexed(ID.ChannelType)) return nullptr;
    auto byNumber = channels_.find(ID.ChannelType);
    if (byNumber == channels_.end() || ID.Channel >= byNumber->second.size()) return nullptr;
    tChannel* ch = byNumber->second[ID.Channel];
    if (!ch) return nullptr;
    auto places = modules_.find(Key(ID.ChannelType, ch->StereoMode()));
    if (places == modules_.end()) return nullptr;
    auto at = places->second.find((ID.Module - 1) * 256 + ID.Parameter);
    if (at == places->second.end()) return nullptr;
    tModule* mod = ch->Module(at->second.first);
    // The position may come from another channel, so it is checked against this module's count
    // before use.
    tController* c = mod && at->second.second < mod->Count() ? mod->Controller(at->second.second) : nullptr;
    return c && c->ID == ID ? c : nullptr;
  }

private:
  static bool Indexed(uint8_t Type) { return (Type >= 1 && Type <= 6) || Type == 16; }
  static int Key(uint8_t Type, uint8_t Mode) { return Type * 16 + Mode; }
  // Channels by type, then by the low byte of their ID. The pointers are borrowed, so an index
  // must not outlive the console's channels; the loader builds one for a single call.
  std::unordered_map<uint8_t, std::vector<tChannel*>> channels_;
  std::unordered_map<int, std::unordered_map<int, std::pair<int32_t, int32_t>>> modules_;
};

void ShowWarningText(const std::string& Text) {
  if (ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning(Text, 0, nullptr);
}

std::string FilePart(const std::string& Path) { return sys::ExtractFileName(Path); }

}  // namespace

void WriteConsoleAutomationEvents(tKXStream& S) {
  std::vector<tStreamEvent> events;
  events.reserve(size_t(EventsList.EventsCount));
  // The first and last events are end markers and are not written; the walk runs strictly between
  // them.
  for (tEvent* e = EventsList.FirstEvent()->next; e && e != EventsList.LastEvent(); e = e->next) {
    tStreamEvent r;
    r.Time = e->Timecode;
    if (e->EventData.Controller) r.ID = e->EventData.Controller->ID;
    r.Flags = e->EventData.Flags;
    // A snapshot event carries the number of the cue it fires.
    r.Value = e->EventData.Value;
    events.push_back(r);
  }
  WriteAutomationEvents(S, events);
}

bool LoadConsoleAutomationEvents(tKXStream& S, tEventsList& Into, uint8_t FileConsoleType, uint16_t FileBuild) {
  std::unique_ptr<tControllerIndex> index;
  // Built once for the whole stream, so the console is not walked again for each event. Without an
  // index the controls are found by FindControllerID.
  if (TheConsole && FileConsoleType == ConsoleType) index = std::make_unique<tControllerIndex>(*TheConsole);
  tRTControl* previous = nullptr;
  tControlID previousID;
  int records = 0;
  return LoadAutomationEvents(S, [&](const tStreamEvent& e) {
    if (++records % kProgressRecords == 0 && SessionKitHooks.MoveProgress) SessionKitHooks.MoveProgress(int(S.Position()));
    tEventData data;
    data.Flags = e.Flags;
    data.Value = e.Value;
    if (e.Flags & evflag::Snapshot) {
      // Only the snapshot automation control fires cues.
      if (e.ID.ChannelType != kSnapshotAutomationType) return true;
      data.Controller = EventsList.SnapshotAutomationControl();
    } else {
      tControlID id = e.ID;
      if (FileBuild < kNewChannelTypesBuild) id.ChannelType = ConvertOldChannelType(id.ChannelType);
      // Successive events of one control reuse the last result. IDs are compared after the type
      // conversion, and a control that was not found is looked up again, since previous is then
      // null.
      if (previous && id.ID32() == previousID.ID32() && id.ChannelType == previousID.ChannelType) {
        data.Controller = previous;
      } else {
        tController* c = index ? index->Find(id) : nullptr;
        if (!c && TheConsole) c = TheConsole->FindControllerID(id);
        previous = c;
        previousID = id;
        data.Controller = c;
      }
      // True skips the event and goes on, so a missing control does not make the load count as
      // incomplete.
      if (!data.Controller) return true;
      if (data.Controller->Lib && (data.Controller->Lib->AutoFlags & kNotAutomated)) return true;
    }
    return Into.LoadEvent(data, e.Time) != nullptr;
  });
}

int SaveMixFile(const std::string& FileName) {
  try {
    WriteSingleSectionFile(FileName, fkind::Mix, stag::AutoEvents, [](tKXStream& S) { WriteConsoleAutomationEvents(S); });
    return sesres::Ok;
  } catch (const std::exception& e) {
    ShowWarningText(e.what());
    return FileErrorCode(e);
  }
}

int LoadMixFile(const std::string& FileName, const std::string& PassName) {
  bool complete = true;
  try {
    tKXStream S(FileName, kxRead);
    uint8_t kind = fkind::Mix, type = 0;
    tFileHeaderRec H;
    if (const int r = ReadFileHeader(S, kind, type, H); r != sesres::Ok) return r;
    SessionFileVersion = H.BuildNumber;
    SessionFileConsoleType = ConsoleTypeOfCode(std::string(reinterpret_cast<const char*>(&H.Signature[11]), 3));
    SessionState.IsSession = true;
    if (SessionKitHooks.ShowProgress) SessionKitHooks.ShowProgress(PassName.substr(0, 31), int(S.Size()));
    S.Seek(H.Offsets[1], sys::TSeekOrigin::soBeginning);
    tEventsList events(tEventsList::kAside);
    events.MaxEvents = EventsList.MaxEvents;
    complete = LoadConsoleAutomationEvents(S, events, SessionFileConsoleType, H.BuildNumber);
    // Reached when the stream was read without an exception, even if complete is false: the events
    // that were taken are then used and the warning follows. An earlier exception leaves
    // EventsList untouched.
    EventsList.TakeEventsFrom(events);
    if (SessionKitHooks.CloseProgress) SessionKitHooks.CloseProgress();
  } catch (const std::exception& e) {
    if (SessionKitHooks.CloseProgress) SessionKitHooks.CloseProgress();
    ShowWarningText(e.what());
    return FileErrorCode(e);
  }
  SessionState.AutomationComplete = complete;
  if (!complete) ShowWarningText(kAutomationNotLoaded);
  return sesres::Ok;
}

std::optional<tMixPassCopy> PlanMixPassCopy(const std::string& PreviousSession, const std::string& NewSession) {
  if (!MixPassList) return std::nullopt;
  tMixPassCopy plan;
  plan.PreviousSession = PreviousSession;
  plan.NewSession = NewSession;
  // Numbers are copied out so that the plan holds no pointers into the list, which may change
  // before the files are copied.
  for (int32_t i = 0; i < MixPassList->Count(); ++i) plan.Passes.push_back(MixPassList->Item(i)->Number);
  plan.WorkingMix = MixChanged;
  return plan;
}

void CopyPlannedMixPasses(const tMixPassCopy& Plan) {
  const std::string previous = FilePart(Plan.PreviousSession).empty() ? LastSessionFile : Plan.PreviousSession;
  const bool fromLastSession = FilePart(previous) == kLastSessionName;
  // Without this return a pass of the last session would be copied onto itself and then deleted.
  if (SameFileName(previous, Plan.NewSession)) return;
  auto copy = [](const std::string& from, const std::string& to) {
    // An exception becomes a log line and false, so one failed pass does not stop the others and
    // its source is kept.
    try {
      return CopyFileViaStreams(from, to, false);
    } catch (const std::exception& e) {
      LogLine("Mix pass " + from + " not copied: " + e.what());
      return false;
    }
  };
  for (int pass : Plan.Passes) {
    const std::string from = MixPassFileName(previous, pass);
    if (!sys::FileExists(from)) continue;
    // The passes of the last-session copy move with the session; a source
    // goes only once its copy is safely written.
    if (copy(from, MixPassFileName(Plan.NewSession, pass)) && fromLastSession) sys::DeleteFile(from);
  }
  // This step copies and deletes nothing, so the working mix of the last session also stays where
  // it was.
  if (Plan.WorkingMix) {
    const std::string from = MixPassFileName(previous, 0);
    if (sys::FileExists(from)) copy(from, MixPassFileName(Plan.NewSession, 0));
  }
}

void CopyMixPassFiles(const std::string& PreviousSession, const std::string& NewSession) {
  if (const auto plan = PlanMixPassCopy(PreviousSession, NewSession)) CopyPlannedMixPasses(*plan);
}
