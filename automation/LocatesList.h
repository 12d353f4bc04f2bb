// The locate points of a session: named times the operator jumps to, kept
// in time order. A point may sit on one of the transport's locate keys
// (RTZ, L1 to L4); the point then fills that key's slot of the transport
// module, which is how the slots come back with a session (the slots
// themselves are never stored). The list travels as session section 221.
//
// Stored form (after the section's object ID): i32 count; per point the
// object ID 220, the name as a short string and a 5-byte block (i32
// Timecode, u8 ncButton); then the Filler byte. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/lib/KXList.h"

// The key a point is on: 0 none, else the transport key's controller ID.
enum : uint8_t { lbNone = 0, lbRTZ = 10, lbL1 = 11, lbL2 = 12, lbL3 = 13, lbL4 = 14 };

struct tLocateRec {
  static constexpr size_t kMaxNameLength = 30;
  int32_t Timecode = 0;  // quarter frames
  uint8_t ncButton = lbNone;
  std::string Name;
};

class tLocatesList : public tSortedList {
public:
  static constexpr int32_t kCapacity = 16;
  static constexpr uint16_t kPointObjectID = 220;

  tLocatesList();
  // Reads the stored list (after the section's object ID); a point with a
  // wrong object ID raises the persistence error naming "LocatePoints".
  explicit tLocatesList(tKXStream& S);
  ~tLocatesList() override { Clear(); }

  void Load(tKXStream& S) override;
  void Store(tKXStream& S) override;
  void* LoadItem(tKXStream& S) override;
  void StoreItem(tKXStream& S, void* Item) override;
  const void* KeyOf(const void* Item) const override;

  // The point at a list position, or null outside the list.
  tLocateRec* LocatePoint(int32_t Index) const;
  // A point at Time with an empty name, or the point already at that
  // time; put on Key when it is not 0. The point's position, -1 when no
  // memory was to be had.
  int32_t CreateLocatePoint(int32_t Time, uint8_t Key);
  // Key 0 takes the point's key away; any other key is first taken from
  // every point that has it, then the key's transport slot takes the
  // point's time.
  void AssignLocateToButton(int32_t Index, uint8_t Key);
  // The point takes a new time and moves to its place; a point on a key
  // sets that key's slot. The new position, -1 outside the list.
  int32_t ChangeLocatePoint(int32_t Index, int32_t Time);
  // Frees the point; its key goes with it, the key's slot keeps its time.
  void DeleteLocatePoint(int32_t Index);
  // The point on a key, or null.
  tLocateRec* PointOnKey(uint8_t Key) const;
  // Every point on a key fills that key's slot (after a load).
  void FillTransportSlots() const;

  uint8_t Filler = 0;
};

// The session's locate points: one list from the program's start.
tLocatesList& LocatesList();
// A loaded list takes the place of the session's and fills the keys' slots.
void TakeLoadedLocates(std::unique_ptr<tLocatesList> Loaded);

// "rtz", "L1" to "L4" for the keys 10 to 14; empty otherwise.
std::string LocateButtonName(uint8_t Key);
