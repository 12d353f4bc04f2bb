// The automation event list: every event of every control in one chain in
// time order, between two sentinels that are always there, and beside it
// one index per control, sorted by time, so that a control's level at any
// time is a binary search away. Recording, playback, the mix editor and the
// session and mix pass files all work on the list through these routines.
//
// Snapshot events (flag 0x10) belong to the list's own snapshot automation
// control (channel type 127, index position 0); they carry the event key of
// the cue they fire as their value, never its number or position, which
// change.
//
// One global list, created at program start; a session or a pass is read
// into a list aside, which takes the place of the global one only when the
// read is done. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "automation/AutomationState.h"

// Event flags.
constexpr uint8_t kEventWhileRunningFlag = 0x01;  // new: in the pass now recorded
constexpr uint8_t kEventCreatedFlag = 0x02;       // made by CreateEvent
constexpr uint8_t kEventStaticFlag = 0x08;        // written while automation stood
constexpr uint8_t kSnapshotEventFlag = 0x10;      // belongs to a reserved index
constexpr uint8_t kEventSupersededFlag = 0x40;    // overwritten: no search or playback sees it
constexpr uint8_t kEventRealFlag = 0x80;          // neither sentinel

// Channel type byte of the snapshot automation control.
constexpr uint8_t kSnapshotAutomationType = 127;

// The shown text when the list takes no more events.
inline constexpr const char* kAutomationMemoryWarning = "Insufficient memory for more Automation.\r\nData may be lost";

// The events of one control in time order; within one time the newest
// first, as in the chain. The index owns no events.
class tEventIndex {
public:
  explicit tEventIndex(tRTControl* Control) : Controller(Control) {}

  tRTControl* Controller;
  // The control's identity while the console tree is rebuilt and the
  // control itself may be gone.
  tControlID ControlID;
  // The time range touched since the index was made.
  int32_t ChangedFrom = std::numeric_limits<int32_t>::max(), ChangedTo = 0;
  // The value of the last event appended while loading.
  float LastAppendedValue = 0;

  int32_t Count() const { return int32_t(items_.size()); }
  tEvent* Item(int32_t Position) const { return items_[size_t(Position)]; }
  // The first position whose time is at or after Time, and whether an
  // event stands exactly at Time.
  int32_t Search(int32_t Time, bool& Found) const;

  void AddEvent(tEvent* E, bool Reverse);
  void AppendEvent(tEvent* E);
  void RemoveEvent(tEvent* E);
  // The recorded value v overwrote the level at Time during playback.
  void ResequenceDeletion(int32_t Time, float Value);
  // The event that gives the control its value at Time, none before its
  // first one.
  tEvent* FindEvent(int32_t Time) const;
  // Step Position to the next (previous) event that is not superseded.
  tEvent* GetNextEvent(int32_t& Position) const;
  tEvent* GetPrevEvent(int32_t& Position) const;
  void UpdateChangeRange(const tEvent* E);

private:
  friend class tEventsList;
  std::vector<tEvent*> items_;
};

class tEventsList {
public:
  // A list read aside leaves the controls' EventIndex alone until it takes
  // the place of the running list, so that a failed read changes nothing.
  enum tAside { kAside };
  tEventsList();
  explicit tEventsList(tAside);
  ~tEventsList();
  tEventsList(const tEventsList&) = delete;
  tEventsList& operator=(const tEventsList&) = delete;

  // Frees every real event and every control's index; the sentinels and the
  // two reserved indexes stay. The last sentinel moves to 24 hours at the
  // frame rate now in force.
  void ClearEvents();
  // Appends an event read from a stream after the last real one (stream
  // order is time order). None when the list holds all it may: the caller
  // stops storing and tells the operator.
  tEvent* LoadEvent(const tEventData& Data, int32_t Time);
  // Replaces this list's events by Other's, which is left empty: a list
  // read aside takes the place of the running one in one step.
  void TakeEventsFrom(tEventsList& Other);

  // An event of the control at Time, in front of the control's events
  // already at that time, which it supersedes. A control's first event
  // after time 0 brings one at time 0 with the same value. Snapshot events
  // supersede nothing and go after those at their time, so that every
  // recorded firing replays in the order made. None when the list is full
  // or an allocation fails; then nothing has changed, and the operator is
  // told once until an event is made again.
  tEvent* CreateEvent(tRTControl* Control, int32_t Time, float Value, uint8_t Flags, bool Reverse = false);
  void DeleteEvent(tEvent* E);
  void DeleteControllerEvent(int32_t Time, tRTControl* Control);
  // Removes every snapshot event that fires the cue of that key; gives how
  // many went.
  int32_t DeleteSnapshotEvents(uint32_t CueKey);
  // The controller events (not snapshot events) in [T1, T2] of the
  // controls whose identity lies in [Lo, Hi].
  void DeleteEvents(int32_t T1, int32_t T2, const tControlID& Lo, const tControlID& Hi);

  // Index positions: 0 the snapshot index, 1 a second reserved one, 2 and
  // up one per control with events, in the order made. None out of range.
  tEventIndex* EventIndex(int32_t Position) const;
  int32_t IndexCount() const { return int32_t(indexes_.size()); }
  // The index position of the control's events in this list, -1 when none.
  int32_t PositionOf(const tRTControl* Control) const;

  // The first event at or after Time (the last sentinel when only it is),
  // none past the last sentinel.
  tEvent* FindTimecodeEvent(int32_t Time);
  tEvent* FindSnapshotEvent(int32_t Position, int32_t Time) const;
  tEvent* FindControllerEvent(const tRTControl* Control, int32_t Time) const;
  // The control's first event at or after T1 that is not superseded, when
  // it is not after T2; Position and Index are left for GetNextEvent
  // (Index none and Position -1 when the control has no events).
  tEvent* GetEventIndexRange(const tRTControl* Control, int32_t T1, int32_t& Position, tEventIndex*& Index,
                             int32_t T2) const;
  // The control's level at T: its defining event's value, else its library
  // default. Gives that event.
  tEvent* GetControllerLevel(int32_t T, const tRTControl* Control, float& Level) const;
  // Feeds the level at T to the control when it differs from what the
  // control last took from automation.
  void SetControllerFromDB(int32_t T, tRTControl* Control) const;

  using tEventProc = std::function<void(int32_t Time, tRTControl* Control, float Value)>;
  void ForEachEventInRange(int32_t T1, int32_t T2, const tEventProc& Proc, const tControlID& Lo,
                           const tControlID& Hi);
  void ForEachControllerEvent(int32_t T1, int32_t T2, const tEventProc& Proc, const tRTControl* Control) const;
  // Adds Trim to the control's automation over [T1, T2], within the range
  // of its response curve; the untrimmed level resumes after T2.
  void TrimControllerEvents(int32_t T1, int32_t T2, tRTControl* Control, float Trim);
  // Rebuilds every control's OldValue chain from its library default.
  void ResequenceValues();
  void ResequenceDeletedEvent(int32_t Time, tRTControl* Control, float Value);

  // Around a rebuild of the console tree: each event and index keeps its
  // control's identity while the controls go (Begin), finds its control
  // again by that identity in the new tree (End), and the events and
  // indexes whose control is gone are deleted (Delete_Unnumbered_Events,
  // after End). Find answers null for a control the tree no longer has.
  // End and Delete_Unnumbered_Events without a Begin change nothing.
  void Begin_Renumbering_Events();
  void End_Renumbering_Events(const std::function<tRTControl*(const tControlID&)>& Find);
  void Delete_Unnumbered_Events();
  bool EventsRenumbering() const { return renumbering_; }

  tEvent* FirstEvent() const { return first_.get(); }
  tEvent* LastEvent() const { return last_.get(); }
  int32_t EventsCount = 0;
  // The most events the list takes; stands for the memory the console has.
  int32_t MaxEvents = 16 * 1024 * 1024;
  // An event was made or deleted since the last keep or discard.
  bool AutomationChanged = false;
  // A static event was made since the last flush.
  bool StaticEventsChanged = false;
  // Where events come from: the tests put a refusing one here to see that
  // a failed allocation leaves the list as it was. Null answers a failure.
  std::function<tEvent*()> AllocateEvent;

  // The control that snapshot events and the snapshot automation mode use.
  tRTControl* SnapshotAutomationControl() const { return reserved_[0].get(); }

private:
  explicit tEventsList(bool Aside);
  tEventIndex* IndexOf(const tRTControl* Control, bool Snapshot) const;
  tEventIndex* MakeIndex(tRTControl* Control);
  void FreeIndex(int32_t Position);
  void Publish(int32_t From);
  tEvent* ChainPositionNear(const tRTControl* Control, int32_t Time);
  void Place(tEvent* E, int32_t Time, tRTControl* Control, float Value, uint8_t Flags, bool Reverse);
  void Unlink(tEvent* E);
  void Refused();

  bool aside_ = false;
  bool renumbering_ = false;
  bool warned_ = false;
  std::unique_ptr<tEvent> first_, last_;
  tEvent* timecodeEvent_ = nullptr;
  std::unique_ptr<tRTControl> reserved_[2];
  std::vector<std::unique_ptr<tEventIndex>> indexes_;
  std::unordered_map<const tRTControl*, int32_t> positions_;
  std::vector<std::pair<tEvent*, tControlID>> renumbered_;
};

extern tEventsList EventsList;
