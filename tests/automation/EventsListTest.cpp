// The event list's own making and removing of events: a new event goes in
// time order after those already at its time, and a cue's snapshot events
// go by the cue's key, leaving every other event and the play position
// sound.
#include "automation/EventsList.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int32_t, float>> Chain(const tEventsList& List) {
  std::vector<std::pair<int32_t, float>> v;
  for (const tEvent* e = List.FirstEvent()->next; e != List.LastEvent(); e = e->next) {
    EXPECT_EQ(e->next->prev, e);
    v.emplace_back(e->Timecode, e->EventData.Value);
  }
  return v;
}

TEST(EventsList, CreatedEventsKeepTimeOrderAndDeletesTakeOnlyThatCuesSnapshotEvents) {
  tEventsList list;
  tRTControl other(nullptr);
  tRTControl* snap = list.SnapshotAutomationControl();
  struct tMade {
    tRTControl* Control;
    int32_t Time;
    float Value;
    uint8_t Flags;
  } made[] = {{snap, 400, 7, kSnapshotEventFlag},
              {snap, 100, 3, kSnapshotEventFlag | kEventWhileRunningFlag},
              {&other, 100, 7, 1},
              {snap, 400, 3, kSnapshotEventFlag},
              {snap, 250, 7, kSnapshotEventFlag}};
  for (const tMade& m : made) ASSERT_NE(list.CreateEvent(m.Control, m.Time, m.Value, m.Flags), nullptr);
  EXPECT_EQ(list.EventsCount, 5);
  EXPECT_EQ(Chain(list), (std::vector<std::pair<int32_t, float>>{{100, 3}, {100, 7}, {250, 7}, {400, 7}, {400, 3}}));
  // The play position on an event that goes moves on to the next one.
  PlayPosition = list.FirstEvent()->next->next->next;
  EXPECT_EQ(list.DeleteSnapshotEvents(7), 2);
  EXPECT_EQ(Chain(list), (std::vector<std::pair<int32_t, float>>{{100, 3}, {100, 7}, {400, 3}}));
  ASSERT_NE(PlayPosition, nullptr);
  EXPECT_EQ(PlayPosition->Timecode, 400);
  EXPECT_EQ(list.EventsCount, 3);
  EXPECT_EQ(list.DeleteSnapshotEvents(9), 0);
  // A full list takes no more.
  list.MaxEvents = 3;
  EXPECT_EQ(list.CreateEvent(snap, 10, 1, kSnapshotEventFlag), nullptr);
  list.ClearEvents();
  PlayPosition = nullptr;
}

}  // namespace
