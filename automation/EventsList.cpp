#include "automation/EventsList.h"

#include "core/model/RTControl.h"


tEventsList EventsList;

namespace {
// The last sentinel stands at 24 hours of quarter frames at 30 frames.
constexpr int32_t kDayOfQuarterFrames = 30 * 345600;
}  // namespace

tEventsList::tEventsList()
    : first_(std::make_unique<tEvent>()),
      last_(std::make_unique<tEvent>()),
      snapshotControl_(std::make_unique<tRTControl>(nullptr)) {
  // The control queues that a control leaves when it goes are made before
  // this list is complete, so that they outlive it at the program's end.
  InputQueue();
  FaderQueue();
  ChangedQueue();
  first_->next = last_.get();
  last_->prev = first_.get();
  last_->Timecode = kDayOfQuarterFrames;
  snapshotControl_->ID.ChannelType = kSnapshotAutomationType;
  snapshotControl_->EventIndex = 0;
}

tEventsList::~tEventsList() { ClearEvents(); }

void tEventsList::ClearEvents() {
  renumbering_.clear();
  tEvent* e = first_->next;
  while (e != last_.get()) {
    tEvent* next = e->next;
    delete e;
    e = next;
  }
  first_->next = last_.get();
  last_->prev = first_.get();
  EventsCount = 0;
  PlayPosition = nullptr;
}

void tEventsList::Begin_Renumbering_Events() {
  renumbering_.clear();
  for (tEvent* e = first_->next; e != last_.get(); e = e->next) {
    tRTControl* c = e->EventData.Controller;
    if (!c || c == snapshotControl_.get()) continue;
    renumbering_.emplace_back(e, c->ID);
    // The control goes with the tree: until End nothing may reach it.
    e->EventData.Controller = nullptr;
  }
  PlayPosition = nullptr;
}

void tEventsList::End_Renumbering_Events(const std::function<tRTControl*(const tControlID&)>& Find) {
  for (auto& [e, id] : renumbering_) e->EventData.Controller = Find ? Find(id) : nullptr;
}

void tEventsList::Delete_Unnumbered_Events() {
  for (auto& [e, id] : renumbering_) {
    if (e->EventData.Controller) continue;
    e->prev->next = e->next;
    e->next->prev = e->prev;
    delete e;
    --EventsCount;
  }
  renumbering_.clear();
}

tEvent* tEventsList::LoadEvent(const tEventData& Data, int32_t Time) {
  if (EventsCount >= MaxEvents) return nullptr;
  auto* e = new tEvent;
  e->Timecode = Time;
  e->EventData = Data;
  e->OldValue = Data.Value;
  e->prev = last_->prev;
  e->next = last_.get();
  last_->prev->next = e;
  last_->prev = e;
  ++EventsCount;
  return e;
}

void tEventsList::TakeEventsFrom(tEventsList& Other) {
  ClearEvents();
  if (Other.EventsCount == 0) return;
  tEvent* head = Other.first_->next;
  tEvent* tail = Other.last_->prev;
  first_->next = head;
  head->prev = first_.get();
  last_->prev = tail;
  tail->next = last_.get();
  EventsCount = Other.EventsCount;
  Other.first_->next = Other.last_.get();
  Other.last_->prev = Other.first_.get();
  Other.EventsCount = 0;
}

tEvent* tEventsList::CreateEvent(tRTControl* Control, int32_t Time, float Value, uint8_t Flags) {
  if (EventsCount >= MaxEvents) return nullptr;
  tEvent* after = last_->prev;
  while (after != first_.get() && after->Timecode > Time) after = after->prev;
  auto* e = new tEvent;
  e->Timecode = Time;
  e->EventData.Controller = Control;
  e->EventData.Flags = Flags;
  e->EventData.Value = Value;
  e->OldValue = Value;
  e->prev = after;
  e->next = after->next;
  after->next->prev = e;
  after->next = e;
  ++EventsCount;
  return e;
}

int32_t tEventsList::DeleteSnapshotEvents(uint32_t CueKey) {
  int32_t removed = 0;
  tEvent* e = first_->next;
  while (e != last_.get()) {
    tEvent* next = e->next;
    if (e->EventData.Controller == snapshotControl_.get() && (e->EventData.Flags & kSnapshotEventFlag) &&
        uint32_t(e->EventData.Value) == CueKey) {
      if (PlayPosition == e) PlayPosition = next;
      e->prev->next = next;
      next->prev = e->prev;
      delete e;
      --EventsCount;
      ++removed;
    }
    e = next;
  }
  return removed;
}
