// The automation event list: every event of every control in one chain in
// time order, between two sentinels that are always there. This holds what
// the session and mix pass files need of it: clearing, appending events read
// from a stream, and walking the chain. Recording, playback and the
// per-control indexes grow here with the automation.
//
// Snapshot events (flag 0x10) belong to the list's own snapshot automation
// control (channel type 127); they carry the event key of the cue they
// fire as their value, never its number or position, which change.
//
// One global list, created at program start. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "automation/AutomationState.h"

class tEventsList {
public:
  tEventsList();
  ~tEventsList();
  tEventsList(const tEventsList&) = delete;
  tEventsList& operator=(const tEventsList&) = delete;

  // Frees every real event; the sentinels stay.
  void ClearEvents();
  // Appends an event read from a stream after the last real one (stream
  // order is time order). None when the list holds all it may: the caller
  // stops storing and tells the operator.
  tEvent* LoadEvent(const tEventData& Data, int32_t Time);
  // Replaces this list's events by Other's, which is left empty: a list
  // read aside takes the place of the running one in one step.
  void TakeEventsFrom(tEventsList& Other);
  // An event of the control at Time, after the events already at that
  // time (so a replay fires them in the order they were made). None when
  // the list holds all it may.
  tEvent* CreateEvent(tRTControl* Control, int32_t Time, float Value, uint8_t Flags);
  // Removes every snapshot event that fires the cue of that key; gives how
  // many went. A snapshot event names its cue by the cue's event key,
  // which the cue keeps through moves and renumbering.
  int32_t DeleteSnapshotEvents(uint32_t CueKey);

  // Around a rebuild of the console tree: each event keeps its control's
  // address while the controls go (Begin), finds its control again by that
  // address in the new tree (End), and the events whose control is gone are
  // deleted (Delete_Unnumbered_Events). Find answers null for a control the
  // tree no longer has.
  void Begin_Renumbering_Events();
  void End_Renumbering_Events(const std::function<tRTControl*(const tControlID&)>& Find);
  void Delete_Unnumbered_Events();
  tEvent* FirstEvent() const { return first_.get(); }
  tEvent* LastEvent() const { return last_.get(); }
  int32_t EventsCount = 0;
  // The most events the list takes; stands for the memory the console has.
  int32_t MaxEvents = 16 * 1024 * 1024;

  // The control that snapshot events and the snapshot automation mode use.
  tRTControl* SnapshotAutomationControl() const { return snapshotControl_.get(); }

private:
  std::unique_ptr<tEvent> first_, last_;
  std::vector<std::pair<tEvent*, tControlID>> renumbering_;
  std::unique_ptr<tRTControl> snapshotControl_;
};

extern tEventsList EventsList;

// Snapshot events: flag 0x10, and 0x01 besides while the transport ran.
constexpr uint8_t kSnapshotEventFlag = 0x10, kEventWhileRunningFlag = 0x01;

// Channel type byte of the snapshot automation control.
constexpr uint8_t kSnapshotAutomationType = 127;
