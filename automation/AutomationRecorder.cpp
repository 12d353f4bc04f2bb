#include "automation/AutomationRecorder.h"

#include <cmath>
#include <cstring>

#include "automation/AutomationHooks.h"
#include "automation/AutomationState.h"
#include "automation/AutomationTracks.h"
#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "automation/Transport.h"
#include "core/lib/FiFo.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"

bool LastPlayReverse = false;

namespace {

// Any value but 0 keeps the recall from writing a snapshot event of its
// own: a played firing is no new firing.
constexpr int32_t kPlayedRecall = 1;

uint8_t RecordKindBit(uint8_t Kind) { return uint8_t(1u << Kind); }

bool TimeRunsAlone() { return TransportState & (tsRunningA | tsRunningB); }

// The cue the snapshot event names fires, when the cue list still has it.
void FireCue(const tEvent& E) {
  if (!AutomationConsoleHooks.CuePosition || !AutomationConsoleHooks.ExecuteCommand) return;
  const int32_t position = AutomationConsoleHooks.CuePosition(uint32_t(E.EventData.Value));
  if (position < 0) return;
  AutomationConsoleHooks.ExecuteCommand(autocmd::kSnapshots, autocmd::kRecallSnapshot, position, kPlayedRecall, false);
}

void MarkOverwritten(tEvent& E) {
  E.EventData.Flags |= uint8_t(kEventSupersededFlag | (AutomationRunning ? 0 : kEventStaticFlag));
}

void PlaySnapshotEvent(tEvent& E, tRTControl& C, bool Reverse) {
  if (C.AutoSafe()) return;
  if (C.AutoMode == amPlay || C.AutoMode == amUpdate) {
    const tEvent* cue = &E;
    // Going back past a firing brings back the cue in force before it.
    if (Reverse && E.Timecode > 0)
      if (const tEvent* before = EventsList.FindSnapshotEvent(C.EventIndex, E.Timecode - 1)) cue = before;
    if (C.AutoChannel == 0) FireCue(*cue);
  } else if (C.AutoMode == amRecord) {
    if (Reverse && !AutomationSwitches.ReverseRecording) return;
    MarkOverwritten(E);
    if (AutomationConsoleHooks.EditorRepaintTrack) AutomationConsoleHooks.EditorRepaintTrack(C.AutoChannel);
  }
}

void PlayEvent(tEvent& E, bool Reverse) {
  tRTControl* C = E.EventData.Controller;
  if (!C || (E.EventData.Flags & (kEventWhileRunningFlag | kEventSupersededFlag))) return;
  if (E.EventData.Flags & kSnapshotEventFlag) {
    PlaySnapshotEvent(E, *C, Reverse);
    return;
  }
  if (NotWinding && C->AutoMode >= amRecord && (!Reverse || AutomationSwitches.ReverseRecording)) {
    // The control records over this event: its own value stands instead.
    MarkOverwritten(E);
    EventsList.ResequenceDeletedEvent(E.Timecode, C, C->OutputValue);
    C->StoreDBOutput(E.Timecode, rkOverwrite, C->OutputValue);
  }
  C->DBInput(E.Timecode, uint32_t(FloatBits(Reverse ? E.OldValue : E.EventData.Value)));
}

constexpr int kPlayPointerWalk = 256;

// The last chain entry whose time is before Time (the first sentinel when
// none is). Each index gives its first event at or after Time by a binary
// search; the earliest of them, walked back over the events of its own
// time, is where Time starts in the chain. Events no index holds still lie
// in the chain and are passed over by that walk.
tEvent* LastEventBefore(int32_t Time) {
  tEvent* e = EventsList.LastEvent();
  for (int32_t position = 0; position < EventsList.IndexCount(); ++position) {
    const tEventIndex* index = EventsList.EventIndex(position);
    if (!index) continue;
    bool found = false;
    const int32_t at = index->Search(Time, found);
    if (at < index->Count() && index->Item(at)->Timecode < e->Timecode) e = index->Item(at);
  }
  while (e->prev && e->prev->Timecode >= Time) e = e->prev;
  return e->prev ? e->prev : e;
}

}  // namespace

bool StoreRecordedAutomation() {
  unsigned char element[32];
  tFiFo& queue = AutomationRecordQueue();
  static_assert(sizeof(tAutomationRecord) <= sizeof element);
  if (queue.ElementSize() > int32_t(sizeof element) || !queue.Retrieve(element)) return false;
  tAutomationRecord r;
  std::memcpy(&r, element, sizeof r);
  tRTControl* control = r.EventData.Controller;
  const uint8_t flags = r.EventData.Flags;
  if (flags & RecordKindBit(rkMode)) {
    const long v = std::lround(r.EventData.Value);
    ControlModeChanged(control, uint8_t(v / 256), uint8_t(v % 256));
    return true;
  }
  if (!(flags & (RecordKindBit(rkOverwrite) | RecordKindBit(rkLeaveRecord))))
    EventsList.CreateEvent(control, r.Timecode, r.EventData.Value,
                           AutomationRunning ? kEventWhileRunningFlag : uint8_t(kEventWhileRunningFlag | kEventStaticFlag),
                           (flags & kRecordReversing) != 0);
  if (AutomationRunning) {
    if (AutomationConsoleHooks.EditorUpdateTrack) AutomationConsoleHooks.EditorUpdateTrack(control, r.Timecode, flags);
  } else if (AutomationConsoleHooks.EditorRepaintTrack && control) {
    AutomationConsoleHooks.EditorRepaintTrack(control->AutoChannel);
  }
  return true;
}

void FlushRecordedAutomation() {
  if (!EventsList.StaticEventsChanged && !(AutomationRunning && EventsList.AutomationChanged)) return;
  while (StoreRecordedAutomation()) {
  }
  for (tEvent* e = EventsList.FirstEvent()->next; e && e != EventsList.LastEvent(); e = e->next)
    e->EventData.Flags &= uint8_t(~kEventWhileRunningFlag);
  EventsList.StaticEventsChanged = false;
}

void PlayAutomationEvents(int32_t Time) {
  if (!PlayPosition) return;
  const bool reverse = TransportState & tsReverse;
  if (reverse != LastPlayReverse) {
    // The event at the turning point is delivered again the other way.
    if (tEvent* step = reverse ? PlayPosition->next : PlayPosition->prev) PlayPosition = step;
  }
  LastPlayReverse = reverse;
  tPointerFiFo& input = InputQueue();
  if (!reverse) {
    for (tEvent* e = PlayPosition->next; e && e->Timecode <= Time; e = PlayPosition->next) {
      // What does not fit now plays on the next tick.
      if (input.Full()) return;
      PlayEvent(*e, false);
      PlayPosition = e;
    }
  } else {
    for (tEvent* e = PlayPosition->prev; e && e->Timecode >= Time; e = PlayPosition->prev) {
      if (input.Full()) return;
      PlayEvent(*e, true);
      PlayPosition = e;
    }
  }
}

void ServiceAutomation(int32_t Time) {
  if (!TimeRunsAlone()) FlushRecordedAutomation();
  if (TimeRunsAlone() && !(TransportState & tsLocateReached) && !(TransportModule && TransportModule->LocatePending)) {
    PlayAutomationEvents(Time);
    return;
  }
  if (AutomationConsoleHooks.CueAutoMode) {
    const int32_t mode = AutomationConsoleHooks.CueAutoMode();
    if (mode == amPlay || mode == amTrim || mode == amUpdate)
      if (const tEvent* e = EventsList.FindSnapshotEvent(0, Time); e && e->Timecode <= Time) FireCue(*e);
  }
  for (int32_t position = 0; position < EventsList.IndexCount(); ++position) {
    tRTControl* C = EventsList.EventIndex(position)->Controller;
    if (!C || C->ID.ID32() == 0) continue;
    if ((C->AutoMode == amUpdate || C->AutoMode == amNulling) && AutomationSwitches.RelativeTrim && C->RelTrim())
      C->ChangeMode(C->EndNullingMode);
    EventsList.SetControllerFromDB(Time, C);
  }
  SetPlayPointer(Time);
}

void SetPlayPointer(int32_t Time) {
  tEvent* p = PlayPosition;
  if (!p) return;
  // Jogging moves a few events; a locate across a long mix would walk the
  // chain for hundreds of thousands. Past a short walk the controls'
  // indexes find the place.
  int steps = kPlayPointerWalk;
  if (p->Timecode < Time) {
    while (p->next && p->next->Timecode < Time && steps-- > 0) p = p->next;
    if (p->next && p->next->Timecode < Time) p = LastEventBefore(Time);
  } else {
    while (p->prev && p->prev->Timecode >= Time && steps-- > 0) p = p->prev;
    if (p->prev && p->prev->Timecode >= Time) p = LastEventBefore(Time);
    else if (p->Timecode >= Time && p->prev) p = p->prev;
  }
  PlayPosition = p;
}

void StartAutomationPass(int32_t Time) {
  // The tracks are drawn from the pass's start on.
  if (AutoChannels)
    for (int32_t n = 0; n < AutoChannels->Count(); ++n)
      if (tAutoChannelRec* track = AutoChannels->AutoChannel(n)) track->LastRT = Time;
  // The index grows by none here: only controls that have events are asked.
  for (int32_t position = 2; position < EventsList.IndexCount(); ++position) {
    tRTControl* C = EventsList.EventIndex(position)->Controller;
    if (!C || C->AutoMode < amRecord) continue;
    float level = 0;
    const tEvent* defining = EventsList.GetControllerLevel(Time, C, level);
    if (C->OutputValue == level && C->NextDBValue == level && Time != 0 && !(defining && defining->Timecode == Time))
      continue;
    EventsList.CreateEvent(C, Time, TransportReversing ? C->NextDBValue : C->OutputValue,
                           uint8_t(kEventWhileRunningFlag | kEventStaticFlag), false);
  }
}

void ConvertEventStates(bool Keep) {
  tEvent* e = EventsList.FirstEvent()->next;
  while (e && e != EventsList.LastEvent()) {
    tEvent* next = e->next;
    uint8_t& flags = e->EventData.Flags;
    if (flags & kEventRealFlag) {
      bool drop;
      if (flags & kEventStaticFlag) {
        drop = flags & kEventSupersededFlag;
        if (!drop) flags &= uint8_t(~(kEventStaticFlag | kEventWhileRunningFlag));
      } else if (Keep) {
        drop = flags & kEventSupersededFlag;
        if (!drop) flags &= uint8_t(~kEventWhileRunningFlag);
      } else {
        drop = flags & kEventWhileRunningFlag;
        if (!drop && (flags & kEventSupersededFlag))
          flags &= uint8_t(~(kEventSupersededFlag | kEventWhileRunningFlag));
      }
      if (drop) EventsList.DeleteEvent(e);
    }
    e = next;
  }
  if (!Keep) EventsList.ResequenceValues();
  EventsList.AutomationChanged = false;
  EventsList.StaticEventsChanged = false;
  if (AutomationConsoleHooks.EditorRepaintEvents) AutomationConsoleHooks.EditorRepaintEvents();
}

void SetMixChanged(bool Value) {
  MixChanged = Value;
  if (AutomationConsoleHooks.PassStateChanged) AutomationConsoleHooks.PassStateChanged();
}

void InstallAutomationRecorder() {
  ModelAutomationHooks.AutomationScope = [] { return &AutoRecPlayScope; };
}
