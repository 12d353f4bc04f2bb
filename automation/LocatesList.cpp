/*
 * Keeps the operator's locate points in time order and copies the time of a point on a locate key
 * into that key's transport slot. One static list lives as long as the program; a session's list
 * is read into an object of its own, and TakeLoadedLocates moves the points over and then fills
 * the slots. Slots are written through SetSlot alone, so the list also works without a transport
 * module. Timecode is the sort key, so it may change only while its point is out of the list.
 */
#include "automation/LocatesList.h"

#include <array>
#include <new>

#include "automation/Transport.h"
#include "core/lib/KXStream.h"

namespace {

constexpr size_t kStoredPointBlock = 5;

// The sign comes from comparisons because a subtraction could overflow for times far apart.
int CompareLocates(const void* A, const void* B) {
  const int32_t a = *static_cast<const int32_t*>(A), b = *static_cast<const int32_t*>(B);
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool IsLocateButton(uint8_t Key) { return Key >= lbRTZ && Key <= lbL4; }

void SetSlot(uint8_t Key, int32_t Time) {
  if (TransportModule && IsLocateButton(Key)) TransportModule->Slot(Key) = Time;
}

// Panels hold the list itself: a load fills it rather than replacing it.
tLocatesList& Held() {
  static tLocatesList list;
  return list;
}

}  // namespace

tLocatesList::tLocatesList() : tSortedList(kCapacity, CompareLocates, "LocatePoints") {
  Deleter = [](void* p) { delete static_cast<tLocateRec*>(p); };
}

tLocatesList::tLocatesList(tKXStream& S) : tLocatesList() { Load(S); }

const void* tLocatesList::KeyOf(const void* Item) const { return &static_cast<const tLocateRec*>(Item)->Timecode; }

void tLocatesList::Load(tKXStream& S) {
  tKXList::Load(S);
  Filler = S.ReadValue<uint8_t>();
}

void tLocatesList::Store(tKXStream& S) {
  tKXList::Store(S);
  S.WriteValue<uint8_t>(Filler);
}

// The unique_ptr holds the point until it is complete, so an exception from the stream frees it.
// The time is little-endian: bytes 10 27 00 00 (hex) give 10000.
void* tLocatesList::LoadItem(tKXStream& S) {
  S.CheckObjectID(kPointObjectID, Description());
  auto p = std::make_unique<tLocateRec>();
  p->Name = S.StrRead().substr(0, tLocateRec::kMaxNameLength);
  std::array<uint8_t, kStoredPointBlock> b{};
  S.ReadLen(b.data(), uint16_t(b.size()));
  p->Timecode = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  p->ncButton = b[4];
  return p.release();
}

void tLocatesList::StoreItem(tKXStream& S, void* Item) {
  const auto* p = static_cast<const tLocateRec*>(Item);
  S.WriteObjectID(kPointObjectID);
  S.StrWrite(p->Name.substr(0, tLocateRec::kMaxNameLength));
  const auto t = uint32_t(p->Timecode);
  const std::array<uint8_t, kStoredPointBlock> b = {uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24),
                                                    p->ncButton};
  S.WriteLen(b.data(), uint16_t(b.size()));
}

tLocateRec* tLocatesList::LocatePoint(int32_t Index) const {
  return Index >= 0 && Index < Count() ? static_cast<tLocateRec*>(Items(Index)) : nullptr;
}

int32_t tLocatesList::CreateLocatePoint(int32_t Time, uint8_t Key) {
  int32_t index = 0;
  // On a hit, index is the position of the point already there. It keeps its name and, when Key is
  // 0, its present key too, because the assignment is then skipped.
  if (!Search(&Time, index)) {
    auto* p = new (std::nothrow) tLocateRec;
    if (!p) return -1;
    p->Timecode = Time;
    index = Add(p);
  }
  if (Key != lbNone) AssignLocateToButton(index, Key);
  return index;
}

void tLocatesList::AssignLocateToButton(int32_t Index, uint8_t Key) {
  tLocateRec* p = LocatePoint(Index);
  if (!p) return;
  // Without this loop two points could claim one key, and PointOnKey would give only the earlier
  // one.
  if (Key != lbNone)
    for (int32_t i = 0; i < Count(); ++i)
      if (LocatePoint(i)->ncButton == Key) LocatePoint(i)->ncButton = lbNone;
  p->ncButton = Key;
  if (Key != lbNone) SetSlot(Key, p->Timecode);
}

int32_t tLocatesList::ChangeLocatePoint(int32_t Index, int32_t Time) {
  tLocateRec* p = LocatePoint(Index);
  if (!p) return -1;
  // Delete takes the point out without freeing it, so the new time is set while no search can meet
  // it out of order.
  Delete(Index);
  p->Timecode = Time;
  const int32_t at = Add(p);
  SetSlot(p->ncButton, Time);
  return at;
}

void tLocatesList::DeleteLocatePoint(int32_t Index) {
  if (tLocateRec* p = LocatePoint(Index)) FreeItem(p);
}

tLocateRec* tLocatesList::PointOnKey(uint8_t Key) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (LocatePoint(i)->ncButton == Key) return LocatePoint(i);
  return nullptr;
}

void tLocatesList::FillTransportSlots() const {
  for (int32_t i = 0; i < Count(); ++i) SetSlot(LocatePoint(i)->ncButton, LocatePoint(i)->Timecode);
}

tLocatesList& LocatesList() { return Held(); }

void TakeLoadedLocates(std::unique_ptr<tLocatesList> Loaded) {
  if (!Loaded) return;
  tLocatesList& list = Held();
  list.Clear();
  // The stored order is kept as it was read.
  while (Loaded->Count() > 0) {
    // The point leaves the loaded list before it joins the session's, so that one list at a time
    // owns it.
    void* p = Loaded->Items(0);
    Loaded->Delete(0);
    list.tKXList::Add(p);
  }
  list.Filler = Loaded->Filler;
  // Slots whose key no loaded point has keep their former times.
  list.FillTransportSlots();
}

std::string LocateButtonName(uint8_t Key) {
  static constexpr const char* kNames[] = {"rtz", "L1", "L2", "L3", "L4"};
  // The test guards the array: key 12 gives entry 2, "L2", while 9 or 15 gives an empty string.
  return IsLocateButton(Key) ? kNames[Key - lbRTZ] : "";
}
