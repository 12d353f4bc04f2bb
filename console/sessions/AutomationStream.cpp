/*
 * Writes timed control events as a chain of fixed-size records and reads them back. Times stand in
 * records of their own, and the reader applies the latest one to the events that follow, so record
 * order carries the timing.
 */
#include "console/sessions/AutomationStream.h"

#include <cstring>

#include "core/lib/KXStream.h"

namespace {
void WriteRecord(tKXStream& S, uint32_t first, uint8_t type, uint8_t flags, float value) {
  S.WriteValue<uint32_t>(first);
  S.WriteValue<uint8_t>(type);
  S.WriteValue<uint8_t>(0);
  S.WriteValue<uint16_t>(flags);
  S.WriteValue<float>(value);
}
}  // namespace

void WriteAutomationEvents(tKXStream& S, const std::vector<tStreamEvent>& Events) {
  int32_t lastTime = 0;
  bool first = true;
  uint8_t lastType = 0;
  for (const tStreamEvent& e : Events) {
    // Events at times 0, 0 and 40 make six records: time 0, two events, time 40, one event and the
    // end. The first flag is needed because lastTime starts at 0.
    if (first || e.Time != lastTime) {
      WriteRecord(S, uint32_t(e.Time), lastType, 0, 0);
      lastTime = e.Time;
      first = false;
    }
    WriteRecord(S, e.ID.ID32(), e.ID.ChannelType, e.Flags, e.Value);
    lastType = e.ID.ChannelType;
  }
  WriteRecord(S, 0, 0, evflag::End, 0);
}

bool LoadAutomationEvents(tKXStream& S, const std::function<bool(const tStreamEvent&)>& Store) {
  bool complete = true;
  int32_t time = 0;
  uint8_t b[kEventRecordSize];
  while (S.Read(b, kEventRecordSize) == kEventRecordSize) {
    const uint32_t first = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    const uint8_t flags = b[6];
    if (flags & evflag::End) break;
    if (!(flags & evflag::Event)) {
      time = int32_t(first);
      continue;
    }
    // Reading goes on after a refusal so that the stream still ends up behind the end record.
    if (!complete) continue;
    tStreamEvent e;
    e.Time = time;
    e.ID.SetID32(first);
    e.ID.ChannelType = b[4];
    e.Flags = uint8_t(flags | evflag::Loaded);
    float v;
    std::memcpy(&v, b + 8, 4);
    e.Value = v;
    if (!Store(e)) complete = false;
  }
  return complete;
}
