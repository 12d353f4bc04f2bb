/*
 * Keeps timed level changes and snapshot firings in one chain, linked both ways in time order
 * between two sentinels, and files the same events in a sorted index per control. The chain serves
 * walks over time, the indexes serve questions about one control. Positions 0 and 1 belong to two
 * reserved controls for snapshots; level indexes start at 2 and go when their last event is
 * deleted. New events pass through CreateEvent, Place and AddEvent, loaded ones through LoadEvent
 * and AppendEvent. When the console tree is rebuilt, Begin_Renumbering_Events,
 * End_Renumbering_Events and Delete_Unnumbered_Events must run in that order.
 */
#include "automation/EventsList.h"

#include <algorithm>
#include <new>

#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/model/response/ResponseCurves.h"

// The running list. The code compares this with its address before setting the play position to a
// list's head, so that other lists leave playback alone.
tEventsList EventsList;

namespace {

bool Superseded(const tEvent* E) { return E->EventData.Flags & kEventSupersededFlag; }
bool IsSnapshotEvent(const tEvent* E) { return E->EventData.Flags & kSnapshotEventFlag; }
bool IsControllerEvent(const tEvent* E) {
  return (E->EventData.Flags & kEventRealFlag) && !(E->EventData.Flags & kSnapshotEventFlag);
}

// The level that holds where a control has no event yet; 0 without a library entry.
float LibraryDefault(const tRTControl* Control) { return Control && Control->Lib ? Control->Lib->DefaultValue : 0.0f; }

// The range of a control's values: the first and last points of its
// response curve; unbounded when it has none.
std::pair<float, float> ValueRange(const tRTControl* Control) {
  const tResponseSeed* seed = Control && Control->Lib ? Control->Lib->ResponseSeed : nullptr;
  if (!seed || seed->nPoints == 0 || !seed->ResponsePoints)
    return {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max()};
  // A curve may fall as well as rise, so the two ends are put in order: ends of 10 and -90 give
  // the range -90 to 10.
  const float a = seed->ResponsePoints[0].Value, b = seed->ResponsePoints[seed->nPoints - 1].Value;
  return {std::min(a, b), std::max(a, b)};
}

// Quarter frames in 24 hours at the frame rate now in force.
int32_t DayOfQuarterFrames() { return int32_t(FrameRate > 0 ? FrameRate : 30) * 345600; }

}  // namespace

// tEventIndex ---------------------------------------------------------------

int32_t tEventIndex::Search(int32_t Time, bool& Found) const {
  // Finds the first event at or after Time, which is also the insertion place. With events at 10,
  // 20, 20 and 30, a search for 20 gives 1 and Found, 25 gives 3 and not Found, and 40 gives
  // Count().
  auto it = std::lower_bound(items_.begin(), items_.end(), Time,
                             [](const tEvent* e, int32_t t) { return e->Timecode < t; });
  Found = it != items_.end() && (*it)->Timecode == Time;
  return int32_t(it - items_.begin());
}

void tEventIndex::UpdateChangeRange(const tEvent* E) {
  // The changed range is half open: a single event at 100 gives 100 to 101.
  ChangedFrom = std::min(ChangedFrom, E->Timecode);
  if (E->Timecode >= ChangedTo) ChangedTo = E->Timecode + 1;
}

void tEventIndex::AddEvent(tEvent* E, bool Reverse) {
  // Snapshot firings keep the order they were made; a level event goes in
  // front of the events at its time, as in the chain.
  auto key = [](const tEvent* e) { return e->Timecode; };
  auto at = IsSnapshotEvent(E)
                ? std::upper_bound(items_.begin(), items_.end(), E->Timecode,
                                   [&](int32_t t, const tEvent* e) { return t < key(e); })
                : std::lower_bound(items_.begin(), items_.end(), E->Timecode,
                                   [&](const tEvent* e, int32_t t) { return key(e) < t; });
  const int32_t i = int32_t(at - items_.begin());
  items_.insert(at, E);
  // Level events carry the level before them in OldValue, so an insertion must also mend a
  // neighbour. Superseded events carry no level and are passed over on both sides.
  if (!IsSnapshotEvent(E)) {
    tEvent* p = nullptr;
    for (int32_t k = i - 1; k >= 0 && !p; --k)
      if (!Superseded(items_[size_t(k)])) p = items_[size_t(k)];
    tEvent* n = nullptr;
    for (int32_t k = i + 1; k < Count() && !n; ++k)
      if (!Superseded(items_[size_t(k)])) n = items_[size_t(k)];
    if (!Reverse) {
      // Between a live -10 and a later event, a new -5 gets the old value -10 and the later event
      // gets the old value -5. With nothing live before it, the event takes its own value, so it
      // shows no jump.
      E->OldValue = p ? p->EventData.Value : E->EventData.Value;
      if (n) n->OldValue = E->EventData.Value;
    } else {
      // Recorded while the transport ran backward: the recorded value is the
      // level before the event, which takes over the level that followed.
      E->OldValue = E->EventData.Value;
      // With -10 before and a recorded -5, the earlier event now holds -5 and the new event
      // returns to -10, the old value of its successor, which therefore needs no change. OldValue
      // has to be taken first, since the event's own value is overwritten here.
      if (p) p->EventData.Value = E->EventData.Value;
      if (n) E->EventData.Value = n->OldValue;
    }
  }
  UpdateChangeRange(E);
}

void tEventIndex::AppendEvent(tEvent* E) {
  // No search is made: events must arrive in time order, or the binary searches fail later. The
  // last live value is carried along as the next event's old value; a superseded event does not
  // advance it.
  E->OldValue = LastAppendedValue;
  if (!Superseded(E)) LastAppendedValue = E->EventData.Value;
  items_.push_back(E);
  UpdateChangeRange(E);
}

void tEventIndex::RemoveEvent(tEvent* E) {
  bool found = false;
  // Search gives the first event at this time, and several may share it, so the walk goes on to
  // the very event asked for. An event that is not in this index changes nothing.
  int32_t p = Search(E->Timecode, found);
  if (!found) return;
  while (p < Count() && items_[size_t(p)] != E && items_[size_t(p)]->Timecode == E->Timecode) ++p;
  if (p >= Count() || items_[size_t(p)] != E) return;
  items_.erase(items_.begin() + p);
  // A superseded event never gave its successor a level, so its removal needs no mending.
  if (!Superseded(E) && !IsSnapshotEvent(E)) {
    // The first live event after the gap takes the level before it, the
    // first event of the index included.
    int32_t pos = p;
    tEvent* n = nullptr;
    for (int32_t k = p; k < Count() && !n; ++k)
      if (!Superseded(items_[size_t(k)])) {
        n = items_[size_t(k)];
        pos = k;
      }
    if (n) {
      tEvent* prev = nullptr;
      for (int32_t k = pos - 1; k >= 0 && !prev; --k)
        if (!Superseded(items_[size_t(k)])) prev = items_[size_t(k)];
      // Of the values 0, -5 and -10, removing the middle one changes the old value of the last
      // from -5 to 0.
      n->OldValue = prev ? prev->EventData.Value : n->EventData.Value;
    }
  }
  UpdateChangeRange(E);
}

// Sets the level across a gap at Time from both sides: the first live event from Time on gets
// Value as its old value, and the last live event before Time gets it as its value. With no event
// at or after Time, neither side is touched.
void tEventIndex::ResequenceDeletion(int32_t Time, float Value) {
  bool found = false;
  const int32_t p = Search(Time, found);
  if (p >= Count()) return;
  for (int32_t k = p; k < Count(); ++k)
    if (!Superseded(items_[size_t(k)])) {
      items_[size_t(k)]->OldValue = Value;
      break;
    }
  for (int32_t k = p - 1; k >= 0; --k)
    if (!Superseded(items_[size_t(k)])) {
      items_[size_t(k)]->EventData.Value = Value;
      break;
    }
}

// Gives the event in force at Time: the first live one at that very time, else the latest live one
// before it. Null means that no live event stands there or earlier.
tEvent* tEventIndex::FindEvent(int32_t Time) const {
  bool found = false;
  const int32_t p = Search(Time, found);
  if (found)
    for (int32_t k = p; k < Count() && items_[size_t(k)]->Timecode <= Time; ++k)
      if (!Superseded(items_[size_t(k)])) return items_[size_t(k)];
  for (int32_t k = p - 1; k >= 0; --k)
    if (!Superseded(items_[size_t(k)])) return items_[size_t(k)];
  return nullptr;
}

tEvent* tEventIndex::GetNextEvent(int32_t& Position) const {
  if (Position >= Count()) return nullptr;
  // Position moves before it is read, so a walk begins one place before the first event wanted, -1
  // for the whole index. After the last event it stands at Count().
  while (++Position < Count())
    if (!Superseded(items_[size_t(Position)])) return items_[size_t(Position)];
  return nullptr;
}

tEvent* tEventIndex::GetPrevEvent(int32_t& Position) const {
  if (Position >= Count()) return nullptr;
  // Moves down before reading, so the event at Position itself is not returned; from 0 there is
  // nothing to give.
  while (Position > 0)
    if (!Superseded(items_[size_t(--Position)])) return items_[size_t(Position)];
  return nullptr;
}

// tEventsList ---------------------------------------------------------------

tEventsList::tEventsList() : tEventsList(false) {}

tEventsList::tEventsList(tAside) : tEventsList(true) {}

tEventsList::tEventsList(bool Aside)
    : aside_(Aside), first_(std::make_unique<tEvent>()), last_(std::make_unique<tEvent>()) {
  // The control queues that a control leaves when it goes are made before
  // this list is complete, so that they outlive it at the program's end.
  InputQueue();
  FaderQueue();
  ChangedQueue();
  for (int16_t position = 0; position < 2; ++position) {
    reserved_[position] = std::make_unique<tRTControl>(nullptr);
    // The reserved controls carry their own index position, which IndexOf reads to tell the two
    // snapshot indexes apart.
    reserved_[position]->EventIndex = position;
    reserved_[position]->AutoChannel = position;
  }
  reserved_[0]->ID.ChannelType = kSnapshotAutomationType;
  ClearEvents();
}

tEventsList::~tEventsList() {
  // At the program's end the controls may have gone before the list.
  aside_ = true;
  ClearEvents();
  // For the running list ClearEvents has just set the play position to the head sentinel, which is
  // freed with this object.
  if (PlayPosition == first_.get()) PlayPosition = nullptr;
}

void tEventsList::ClearEvents() {
  renumbered_.clear();
  renumbering_ = false;
  tEvent* e = last_->prev;
  while (e && e != first_.get()) {
    tEvent* prev = e->prev;
    if (PlayPosition == e) PlayPosition = nullptr;
    delete e;
    e = prev;
  }
  // A control that has gone with the console tree before the list is
  // cleared must not be written; one the tree still has learns it has no
  // events any more.
  if (!aside_ && TheConsole)
    for (size_t i = 2; i < indexes_.size(); ++i)
      if (tRTControl* c = indexes_[i]->Controller; c && TheConsole->FindControllerID(indexes_[i]->ControlID) == c)
        c->EventIndex = -1;
  // The indexes go after the loop above, which needs their saved identities to ask the console
  // whether a control still stands without reading the control itself.
  indexes_.clear();
  positions_.clear();
  // The reserved indexes must come first, since positions 0 and 1 are taken for snapshots
  // throughout.
  for (auto& control : reserved_) indexes_.push_back(std::make_unique<tEventIndex>(control.get()));
  *first_ = tEvent{};
  *last_ = tEvent{};
  first_->next = last_.get();
  last_->prev = first_.get();
  // The tail stands at the end of the day, where forward searches stop: at 25 frames a second that
  // is 25 * 345600 = 8640000 quarter frames.
  last_->Timecode = DayOfQuarterFrames();
  timecodeEvent_ = first_.get();
  EventsCount = 0;
  AutomationChanged = StaticEventsChanged = false;
  // The play position is the running list's.
  if (this == &EventsList) PlayPosition = first_.get();
}

tEventIndex* tEventsList::EventIndex(int32_t Position) const {
  return Position >= 0 && Position < IndexCount() ? indexes_[size_t(Position)].get() : nullptr;
}

// Looks in this list's own map and not at the control's EventIndex, because a list held aside does
// not write that field. -1 means that the control has no events here.
int32_t tEventsList::PositionOf(const tRTControl* Control) const {
  if (!Control) return -1;
  for (int32_t position = 0; position < 2; ++position)
    if (Control == reserved_[position].get()) return position;
  auto it = positions_.find(Control);
  return it == positions_.end() ? -1 : it->second;
}

tEventIndex* tEventsList::IndexOf(const tRTControl* Control, bool Snapshot) const {
  // A snapshot event read aside names the running list's reserved control.
  if (Snapshot) return indexes_[Control && Control->EventIndex == 1 ? 1 : 0].get();
  return EventIndex(PositionOf(Control));
}

tEventIndex* tEventsList::MakeIndex(tRTControl* Control) {
  const int32_t position = IndexCount();
  indexes_.push_back(std::make_unique<tEventIndex>(Control));
  // The identity is copied so that the index can be matched to a control again after the console
  // tree has been replaced.
  indexes_.back()->ControlID = Control->ID;
  positions_[Control] = position;
  if (!aside_) Control->EventIndex = int16_t(position);
  return indexes_.back().get();
}

void tEventsList::Publish(int32_t From) {
  // Run after positions have shifted, to bring the map and the controls' EventIndex back in step.
  // Indexes without a control, as during renumbering, are passed over.
  for (int32_t position = std::max(From, 2); position < IndexCount(); ++position) {
    tRTControl* c = indexes_[size_t(position)]->Controller;
    if (!c) continue;
    positions_[c] = position;
    if (!aside_) c->EventIndex = int16_t(position);
  }
}

void tEventsList::FreeIndex(int32_t Position) {
  if (Position < 2 || Position >= IndexCount()) return;
  tRTControl* c = indexes_[size_t(Position)]->Controller;
  if (c) {
    positions_.erase(c);
    if (!aside_) c->EventIndex = -1;
  }
  // Later indexes move down by one: freeing position 3 of 0 to 5 turns 4 and 5 into 3 and 4.
  // Positions above it noted before this call no longer hold.
  indexes_.erase(indexes_.begin() + Position);
  Publish(Position);
}

// Links the event at the tail without a search, so the caller must load in time order. Null is
// returned when the list is full, no controller is named or no memory is to be had.
tEvent* tEventsList::LoadEvent(const tEventData& Data, int32_t Time) {
  if (EventsCount >= MaxEvents || !Data.Controller) return nullptr;
  tEvent* e = AllocateEvent ? AllocateEvent() : new (std::nothrow) tEvent;
  if (!e) return nullptr;
  e->Timecode = Time;
  e->EventData = Data;
  e->OldValue = Data.Value;
  e->prev = last_->prev;
  e->next = last_.get();
  last_->prev->next = e;
  last_->prev = e;
  ++EventsCount;
  tEventIndex* index = IndexOf(Data.Controller, IsSnapshotEvent(e));
  if (!index) {
    index = MakeIndex(Data.Controller);
    // Seeds the running value so that the control's first event gets its own value as old value
    // and shows no jump.
    index->LastAppendedValue = Data.Value;
  }
  index->AppendEvent(e);
  return e;
}

void tEventsList::TakeEventsFrom(tEventsList& Other) {
  ClearEvents();
  // The events are relinked, not copied. With an empty chain, head and tail would be the other
  // list's sentinels, which must stay there.
  if (Other.EventsCount > 0) {
    tEvent* head = Other.first_->next;
    tEvent* tail = Other.last_->prev;
    first_->next = head;
    head->prev = first_.get();
    last_->prev = tail;
    tail->next = last_.get();
  }
  EventsCount = Other.EventsCount;
  // The reserved indexes stay this list's own, with the other's events.
  for (int32_t position = 0; position < 2; ++position)
    indexes_[size_t(position)]->items_ = std::move(Other.indexes_[size_t(position)]->items_);
  for (size_t i = 2; i < Other.indexes_.size(); ++i) indexes_.push_back(std::move(Other.indexes_[i]));
  // Fills this list's map and, unless it is held aside, gives the controls their positions in it.
  Publish(2);
  Other.indexes_.resize(2);
  for (auto& index : Other.indexes_) index->items_.clear();
  Other.positions_.clear();
  Other.first_->next = Other.last_.get();
  Other.last_->prev = Other.first_.get();
  // The other list's search cursor may point at an event that now belongs to this chain.
  Other.timecodeEvent_ = Other.first_.get();
  Other.EventsCount = 0;
}

// Gives the first event of the chain at or after Time, which may be the tail sentinel; null when
// Time lies past the tail. The search starts at the last result, so successive nearby times cost
// few steps.
tEvent* tEventsList::FindTimecodeEvent(int32_t Time) {
  tEvent* e = timecodeEvent_ ? timecodeEvent_ : first_->next;
  while (e && e->Timecode >= Time) e = e->prev;
  if (!e) e = first_->next;
  while (e && e->Timecode < Time) e = e->next;
  timecodeEvent_ = e;
  return e;
}

tEvent* tEventsList::FindSnapshotEvent(int32_t Position, int32_t Time) const {
  tEventIndex* index = EventIndex(Position);
  return index ? index->FindEvent(Time) : nullptr;
}

tEvent* tEventsList::FindControllerEvent(const tRTControl* Control, int32_t Time) const {
  tEventIndex* index = EventIndex(PositionOf(Control));
  return index ? index->FindEvent(Time) : nullptr;
}

tEvent* tEventsList::GetEventIndexRange(const tRTControl* Control, int32_t T1, int32_t& Position,
                                        tEventIndex*& Index, int32_t T2) const {
  Index = EventIndex(PositionOf(Control));
  Position = -1;
  if (!Index) return nullptr;
  bool found = false;
  // One place early, because GetNextEvent steps before it reads. With events at 10, 20 and 30 and
  // T1 at 15, the search gives 1, Position starts at 0 and the step lands on 20. Position and
  // Index then let the caller continue the walk.
  Position = Index->Search(T1, found) - 1;
  tEvent* e = Index->GetNextEvent(Position);
  return e && e->Timecode <= T2 ? e : nullptr;
}

tEvent* tEventsList::GetControllerLevel(int32_t T, const tRTControl* Control, float& Level) const {
  tEvent* e = FindControllerEvent(Control, T);
  // Before the first live event the library default holds.
  Level = e ? e->EventData.Value : LibraryDefault(Control);
  return e;
}

void tEventsList::SetControllerFromDB(int32_t T, tRTControl* Control) const {
  if (!Control) return;
  float level = 0;
  GetControllerLevel(T, Control, level);
  // An unchanged level is not sent again. DBInput gets the bit pattern of the float, not a number
  // converted to an integer.
  if (level != Control->NextDBValue) Control->DBInput(T, uint32_t(FloatBits(level)));
}

void tEventsList::Refused() {
  // Warns once for a run of refusals; the next event created arms the warning again.
  if (warned_) return;
  warned_ = true;
  if (ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning(kAutomationMemoryWarning, 0, nullptr);
}

tEvent* tEventsList::ChainPositionNear(const tRTControl* Control, int32_t Time) {
  // The control's own events stand next to the place in the chain: from
  // there the walk passes only the other controls' events in between, where
  // the search cursor may lie anywhere in a long list.
  const tEventIndex* index = EventIndex(PositionOf(Control));
  // Without events of its own the control gives no starting point, and the list's cursor is used.
  if (!index || index->Count() == 0) return FindTimecodeEvent(Time);
  bool found = false;
  const int32_t p = index->Search(Time, found);
  tEvent* e;
  if (p < index->Count()) {
    // The control's event is at or after Time, but other controls' events from Time on may stand
    // before it, so the walk goes back to the first of them.
    e = index->Item(p);
    while (e->prev && e->prev->Timecode >= Time) e = e->prev;
  } else {
    // All of the control's events lie before Time, so the walk goes forward from the last one.
    e = index->Item(p - 1);
    while (e && e->Timecode < Time) e = e->next;
  }
  return e;
}

void tEventsList::Place(tEvent* E, int32_t Time, tRTControl* Control, float Value, uint8_t Flags, bool Reverse) {
  const bool snapshot = PositionOf(Control) == 0 || PositionOf(Control) == 1;
  tEvent* after;
  tEvent* last = last_->prev;
  if (snapshot) {
    // A firing goes behind the events at its time, a level event in front of them. In a chain of
    // 10, 20a, 20b and 30, a firing at 20 lands after 20b and a level event at 20 between 10 and
    // 20a.
    after = last;
    while (after != first_.get() && after->Timecode > Time) after = after->prev;
  } else if (last->Timecode <= Time) {
    // The common case of recording at the end, without a search; it still steps back over events
    // at the same time.
    after = last;
    while (after->Timecode == Time && after->prev) after = after->prev;
  } else if (Time == 0) {
    after = first_.get();
  } else {
    tEvent* at = ChainPositionNear(Control, Time);
    after = at && at->prev ? at->prev : first_.get();
  }
  // The control's older events at this time stay in the chain but lose their say. They must be
  // marked before AddEvent runs, which would otherwise take one of them for the next live
  // neighbour.
  if (!snapshot)
    for (tEvent* s = FindControllerEvent(Control, Time); s && s->Timecode == Time; s = s->next)
      if (s->EventData.Controller == Control) s->EventData.Flags |= kEventSupersededFlag;
  E->Timecode = Time;
  E->EventData = tEventData{};
  E->EventData.Controller = Control;
  E->EventData.Value = Value;
  E->EventData.Flags = uint8_t(Flags | kEventRealFlag | kEventCreatedFlag | (snapshot ? kSnapshotEventFlag : 0));
  E->OldValue = Value;
  E->prev = after;
  E->next = after->next;
  after->next->prev = E;
  after->next = E;
  ++EventsCount;
  tEventIndex* index = IndexOf(Control, snapshot);
  // Just a level event can lack an index here; the snapshot indexes always stand.
  if (!index) index = MakeIndex(Control);
  index->AddEvent(E, Reverse);
  AutomationChanged = true;
  if (Flags & kEventStaticFlag) StaticEventsChanged = true;
}

tEvent* tEventsList::CreateEvent(tRTControl* Control, int32_t Time, float Value, uint8_t Flags, bool Reverse) {
  if (!Control) return nullptr;
  // Every event this needs is had before anything is marked or linked, so
  // that a refusal leaves the list as it was.
  const bool atZeroToo = PositionOf(Control) < 0 && Time != 0;
  // The first event of a control gets a companion at time 0 with the same value, so that its level
  // is defined from the start of the time line. Snapshot controls have a position already and get
  // none.
  const int32_t needed = atZeroToo ? 2 : 1;
  // With room for 100 events and 99 in the list, a single event still fits but a pair is refused
  // as a whole.
  if (EventsCount > MaxEvents - needed) {
    Refused();
    return nullptr;
  }
  tEvent* made[2] = {nullptr, nullptr};
  for (int32_t i = 0; i < needed; ++i)
    if (!(made[i] = AllocateEvent ? AllocateEvent() : new (std::nothrow) tEvent)) {
      // If the second allocation fails, the first event is given back; if the first fails, this
      // deletes null, which does nothing.
      delete made[0];
      Refused();
      return nullptr;
    }
  warned_ = false;
  // The event at 0 goes in first, so that the recorded event finds it as its predecessor.
  if (atZeroToo) Place(made[1], 0, Control, Value, Flags, false);
  Place(made[0], Time, Control, Value, Flags, Reverse);
  return made[0];
}

void tEventsList::Unlink(tEvent* E) {
  // The sentinels guarantee a neighbour on both sides, so neither end needs a special case.
  E->prev->next = E->next;
  E->next->prev = E->prev;
  if (timecodeEvent_ == E) timecodeEvent_ = first_.get();
}

void tEventsList::DeleteEvent(tEvent* E) {
  if (!E || E == first_.get() || E == last_.get()) return;
  // The play position stays on the side already played.
  if (PlayPosition == E) PlayPosition = TransportReversing ? E->next : E->prev;
  Unlink(E);
  // While renumbering, the events have lost their controllers and cannot be traced to an index, so
  // the indexes are left alone.
  if ((E->EventData.Flags & kEventRealFlag) && !renumbering_) {
    const int32_t position = IsSnapshotEvent(E) ? (E->EventData.Controller == reserved_[1].get() ? 1 : 0)
                                                : PositionOf(E->EventData.Controller);
    if (tEventIndex* index = EventIndex(position)) {
      // The index reads the event's time and flags, so it must let go before the event is freed.
      index->RemoveEvent(E);
      // An emptied level index is freed here, which leaves any pointer to it that a caller holds
      // dangling.
      if (position >= 2 && index->Count() == 0) FreeIndex(position);
    }
  }
  delete E;
  --EventsCount;
  AutomationChanged = true;
}

void tEventsList::DeleteControllerEvent(int32_t Time, tRTControl* Control) {
  int32_t position = -1;
  tEventIndex* index = nullptr;
  tEvent* e = GetEventIndexRange(Control, Time, position, index, Time);
  while (e && e->Timecode == Time) {
    const bool last = index->Count() == 1;
    DeleteEvent(e);
    if (last) return;  // the index went with its last event
    // The erased entry's successor has moved into its slot; one step back lets GetNextEvent land
    // on it.
    --position;
    e = index->GetNextEvent(position);
  }
}

int32_t tEventsList::DeleteSnapshotEvents(uint32_t CueKey) {
  // The firings are gathered first, since DeleteEvent erases from the very vectors being searched.
  // A firing's value holds its cue key.
  std::vector<tEvent*> firing;
  for (const auto& index : {indexes_[0].get(), indexes_[1].get()})
    for (tEvent* e : index->items_)
      if (uint32_t(e->EventData.Value) == CueKey) firing.push_back(e);
  for (tEvent* e : firing) DeleteEvent(e);
  return int32_t(firing.size());
}

void tEventsList::DeleteEvents(int32_t T1, int32_t T2, const tControlID& Lo, const tControlID& Hi) {
  tEvent* e = FindTimecodeEvent(T1);
  if (!e) e = first_->next;
  // Both ends of the range are included. Snapshot firings stay; superseded events of matching
  // controls go too.
  while (e && e != last_.get() && e->Timecode >= T1 && e->Timecode <= T2) {
    // Taken before the deletion frees the event.
    tEvent* next = e->next;
    if (IsControllerEvent(e) && e->EventData.Controller &&
        tController::ControlIDInRange(e->EventData.Controller->ID, Lo, Hi))
      DeleteEvent(e);
    e = next;
  }
}

void tEventsList::ForEachEventInRange(int32_t T1, int32_t T2, const tEventProc& Proc, const tControlID& Lo,
                                      const tControlID& Hi) {
  // The step to the next event follows Proc, so Proc must not delete the event it is given.
  for (tEvent* e = FindTimecodeEvent(T1); e && e != last_.get() && e->Timecode <= T2; e = e->next)
    if ((e->EventData.Flags & kEventRealFlag) && !Superseded(e) && e->EventData.Controller &&
        tController::ControlIDInRange(e->EventData.Controller->ID, Lo, Hi))
      Proc(e->Timecode, e->EventData.Controller, e->EventData.Value);
}

void tEventsList::ForEachControllerEvent(int32_t T1, int32_t T2, const tEventProc& Proc,
                                         const tRTControl* Control) const {
  int32_t position = -1;
  tEventIndex* index = nullptr;
  for (tEvent* e = GetEventIndexRange(Control, T1, position, index, T2); e && e->Timecode <= T2;
       e = index->GetNextEvent(position))
    Proc(e->Timecode, e->EventData.Controller, e->EventData.Value);
}

void tEventsList::TrimControllerEvents(int32_t T1, int32_t T2, tRTControl* Control, float Trim) {
  if (!Control || T2 < T1) return;
  int32_t position = -1;
  tEventIndex* index = nullptr;
  tEvent* e = GetEventIndexRange(Control, T1, position, index, T2);
  // The trim must begin exactly at T1, so the level in force there is pinned with an event of its
  // own when none stands there.
  if (!e || e->Timecode > T1) {
    float level = 0;
    GetControllerLevel(T1, Control, level);
    if (!CreateEvent(Control, T1, level, 0)) return;
    // The insertion has shifted positions and may have made the index, so both are fetched anew.
    e = GetEventIndexRange(Control, T1, position, index, T2);
  }
  const auto [lo, hi] = ValueRange(Control);
  while (e && e->Timecode <= T2) {
    const float untrimmed = e->EventData.Value;
    const float trimmed = std::clamp(untrimmed + Trim, lo, hi);
    e->EventData.Value = trimmed;
    const int32_t t = e->Timecode;
    tEvent* next = index->GetNextEvent(position);
    if (next) {
      // With -10 at 0 and -20 at 50, a trim of +3 from 10 to 30 makes an event at 10, raises it to
      // -7 and finds the next event past T2. An event of -10 at 30, taken from that event's old
      // value, restores the former level.
      if (t < T2 && T2 < next->Timecode) {
        // The untrimmed level resumes at T2; the new event is the next one.
        CreateEvent(Control, T2, next->OldValue, 0);
        return;
      }
      // The next event follows directly on the trimmed level, so its old value moves along.
      next->OldValue = trimmed;
    } else if (t < T2) {
      // Nothing follows: without an event at T2 the trim would hold to the
      // end of the time line.
      CreateEvent(Control, T2, untrimmed, 0);
      return;
    }
    e = next;
  }
}

void tEventsList::ResequenceValues() {
  for (int32_t position = 2; position < IndexCount(); ++position) {
    tEventIndex& index = *indexes_[size_t(position)];
    // Rebuilds the old values of the level events from the start: with a default of 0 and events
    // of -5 and -10, they become 0 and -5. Superseded events keep theirs.
    float v = LibraryDefault(index.Controller);
    for (tEvent* e : index.items_)
      if (!Superseded(e)) {
        e->OldValue = v;
        v = e->EventData.Value;
      }
  }
}

void tEventsList::ResequenceDeletedEvent(int32_t Time, tRTControl* Control, float Value) {
  const int32_t position = PositionOf(Control);
  // Leaves out both a control without events and the snapshot controls.
  if (position <= 1) return;
  indexes_[size_t(position)]->ResequenceDeletion(Time, Value);
  AutomationChanged = true;
}

void tEventsList::Begin_Renumbering_Events() {
  renumbered_.clear();
  for (tEvent* e = first_->next; e != last_.get(); e = e->next) {
    tRTControl* c = e->EventData.Controller;
    if (!c || IsSnapshotEvent(e)) continue;
    // The identity is saved with the event, the one link left once the control is gone.
    renumbered_.emplace_back(e, c->ID);
    // The control goes with the tree: until End nothing may reach it.
    e->EventData.Controller = nullptr;
  }
  for (size_t i = 2; i < indexes_.size(); ++i) {
    tEventIndex& index = *indexes_[i];
    if (index.Controller) index.ControlID = index.Controller->ID;
    index.Controller = nullptr;
  }
  // The map is keyed by control addresses, which a new control might happen to reuse.
  positions_.clear();
  renumbering_ = true;
  if (this == &EventsList) PlayPosition = first_.get();
}

void tEventsList::End_Renumbering_Events(const std::function<tRTControl*(const tControlID&)>& Find) {
  if (!renumbering_) return;
  // Find gives the new control for a saved identity; a null result marks the event for
  // Delete_Unnumbered_Events.
  for (auto& [e, id] : renumbered_) e->EventData.Controller = Find ? Find(id) : nullptr;
  for (size_t i = 2; i < indexes_.size(); ++i) indexes_[i]->Controller = Find ? Find(indexes_[i]->ControlID) : nullptr;
  Publish(2);
}

void tEventsList::Delete_Unnumbered_Events() {
  if (!renumbering_) return;
  // Each index holds one control's events, so an index whose control is
  // gone goes whole, with every one of its events.
  for (auto& [e, id] : renumbered_)
    if (!e->EventData.Controller) {
      // The play position steps back to the event before, so it does not point at a freed one.
      if (PlayPosition == e) PlayPosition = e->prev;
      Unlink(e);
      delete e;
      --EventsCount;
      AutomationChanged = true;
    }
  renumbered_.clear();
  // Runs from the end, so that an erasure does not shift indexes still to be looked at.
  for (int32_t position = IndexCount() - 1; position >= 2; --position)
    if (!indexes_[size_t(position)]->Controller) indexes_.erase(indexes_.begin() + position);
  // Positions may have moved down, so the map is built again from the remaining indexes.
  positions_.clear();
  Publish(2);
  // From here on DeleteEvent keeps the indexes up to date again.
  renumbering_ = false;
}
