/*
 * Keeps lists of untyped pointers and streams them as a count followed by the items. The base list
 * does the storage, ownership and load/store loops and leaves the format of one item to LoadItem
 * and StoreItem. On top of it come a list held in key order by binary search, a list of malloc'd
 * size-and-key records, and a list that carries integers in the pointer slots. AutoFree and
 * Deleter together decide whether removed items are freed, so an owning list must hold a pointer
 * only once.
 */
#include "core/lib/KXList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"

// --- tKXList -------------------------------------------------------------------

tKXList::tKXList(int32_t aCapacity, const std::string& aDescription) : FDescription(aDescription.substr(0, 15)) {
  SetCapacity(aCapacity);
}

// Frees directly rather than through Clear, because overrides in derived classes can no longer be
// reached from here.
tKXList::~tKXList() {
  if (AutoFree && Deleter)
    for (void* p : FList)
      if (p) Deleter(p);
}

void tKXList::SetCapacity(int32_t aCapacity) {
  if (aCapacity > Count()) FList.reserve(static_cast<size_t>(aCapacity));
}

// The old contents go first, so after any failure the list is empty, not restored.
void tKXList::Load(tKXStream& stream) {
  Clear();
  int32_t n = stream.ReadValue<int32_t>();
  if (n < 0) throw EInOutError("Invalid " + FDescription + " list: count " + std::to_string(n));
  // A damaged count must not allocate the world before the read fails.
  SetCapacity(std::min(n, 65536));
  // Set before the first read so that the Clear in the handler below frees the items already
  // loaded.
  AutoFree = true;
  try {
    for (int32_t i = 0; i < n; ++i) {
      void* item = LoadItem(stream);
      // An item read but not stored would be lost: free it before passing
      // the failure on.
      try {
        // Keeps stream order and bypasses Add: a sorted list must have been stored in key order,
        // or Search will miss items.
        FList.push_back(item);
      } catch (...) {
        if (item && Deleter) Deleter(item);
        throw;
      }
    }
  } catch (...) {
    Clear();
    throw;
  }
}

void tKXList::Store(tKXStream& stream) {
  stream.WriteValue<int32_t>(Count());
  for (void* item : FList) StoreItem(stream, item);
}

// Deletes the item even when it was not in the list; Remove's result is not checked.
void tKXList::FreeItem(void* item) {
  Remove(item);
  if (item && AutoFree && Deleter) Deleter(item);
}

void tKXList::Clear() {
  while (!FList.empty()) {
    size_t before = FList.size();
    FreeItem(FList.front());
    // An override that does not remove its item must not loop for ever.
    if (FList.size() == before) FList.erase(FList.begin());
  }
  FList.clear();
}

std::string tKXList::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string r = (status == 0 && d) ? d : mangled;
  std::free(d);
  return r;
}

// Does not return: the callers' range checks rely on the throw. Only the first %d is replaced, so
// index 7 gives "(7)".
void tKXList::Error(const std::string& msg, intptr_t data) const {
  std::string text = msg;
  auto p = text.find("%d");
  if (p != std::string::npos) text.replace(p, 2, std::to_string(data));
  throw EListError(text + " [" + ClassName() + "]");
}

void tKXList::IndexError(int32_t index) const { Error("List index out of bounds (%d)", index); }

// The pointer overwritten is not freed; the caller still has to deal with it.
void tKXList::SetItem(int32_t index, void* item) {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  FList[static_cast<size_t>(index)] = item;
}

void tKXList::Pack() { FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end()); }

int32_t tKXList::Add(void* item) {
  FList.push_back(item);
  return Count() - 1;
}

void tKXList::Insert(int32_t index, void* item) {
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  FList.insert(FList.begin() + index, item);
}

// Only takes the entry out, whatever AutoFree says; FreeItem is the way to remove and free.
void tKXList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  FList.erase(FList.begin() + index);
}

int32_t tKXList::Remove(void* item) {
  int32_t i = IndexOf(item);
  if (i >= 0) FList.erase(FList.begin() + i);
  return i;
}

int32_t tKXList::IndexOf(const void* item) const {
  auto it = std::find(FList.begin(), FList.end(), item);
  return it == FList.end() ? -1 : static_cast<int32_t>(it - FList.begin());
}

// The qualified call appends in this list's order even if the target sorts. Both lists then share
// the items, so only one may free them.
void tKXList::CopyTo(tKXList& aList) const {
  for (void* p : FList) aList.tKXList::Add(p);
}

// Compares the pointers and their order, not what they point to.
bool tKXList::SameAs(const tKXList* aList) const { return aList && aList->FList == FList; }

// --- tSortedList ----------------------------------------------------------------

tSortedList::tSortedList(int32_t aCapacity, TKeyCompare aCompare, const std::string& aDescription)
    : tKXList(aCapacity, aDescription), Compare(aCompare) {}

// Goes on searching to the left after a match, so anIndex is the first item not below the key.
// With keys 3, 5, 5, 9, key 5 gives index 1 and true, key 7 gives index 3 and false; an empty list
// gives 0 and false.
bool tSortedList::Search(const void* aKey, int32_t& anIndex) const {
  int32_t lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int r = Compare(KeyOf(FList[static_cast<size_t>(mid)]), aKey);
    if (r < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (r == 0) found = true;
    }
  }
  anIndex = lo;
  return found;
}

// An item with a key already present lands before its equals.
int32_t tSortedList::Add(void* item) {
  int32_t index;
  Search(KeyOf(item), index);
  Insert(index, item);
  return index;
}

// --- tDataList ------------------------------------------------------------------

namespace {
// i counts 16-bit words, low byte first; the copy by bytes allows unaligned records.
uint16_t Word(const void* p, int i) {
  unsigned char b[2];
  std::memcpy(b, static_cast<const unsigned char*>(p) + 2 * i, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
void SetWord(void* p, int i, uint16_t v) {
  unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
  std::memcpy(static_cast<unsigned char*>(p) + 2 * i, b, 2);
}
int CompareKeys(const void* a, const void* b) {
  uint16_t x = Word(a, 0), y = Word(b, 0);
  return x < y ? -1 : x > y ? 1 : 0;
}
void FreeBlock(void* p) { std::free(p); }
}  // namespace

tDataList::tDataList(int32_t aCapacity, const std::string& aDescription)
    : tSortedList(aCapacity, CompareKeys, aDescription) {
  // Records come from calloc, so they must go back through free, not delete.
  Deleter = FreeBlock;
}

// Clears while this class's overrides still apply; the base destructor then finds an empty list.
tDataList::~tDataList() { Clear(); }

// A record starts with its total size in bytes 0 and 1 and its key in bytes 2 and 3; data follows.
uint16_t tDataList::RecordSize(const void* record) { return Word(record, 0); }
uint16_t tDataList::RecordKey(const void* record) { return Word(record, 1); }

const void* tDataList::KeyOf(const void* item) const { return static_cast<const unsigned char*>(item) + 2; }

void tDataList::Load(tKXStream& stream) {
  tSortedList::Load(stream);
  Compare = CompareKeys;
}

// Size includes the four header bytes: 10 leaves 6 zeroed data bytes. The list keeps the record,
// so the caller must not free it while it is listed.
void* tDataList::CreateItem(uint16_t Size, uint16_t Key) {
  if (Size < 4) Size = 4;
  void* p = std::calloc(Size, 1);
  if (!p) throw EInOutError("Out of memory for a " + Description() + " record");
  SetWord(p, 0, Size);
  SetWord(p, 1, Key);
  tSortedList::Add(p);
  return p;
}

// Search wants a pointer to a key, so the number is laid out as in a record. Among equal keys the
// first in the list is returned, null if there is none.
void* tDataList::FindItem(uint16_t Key) const {
  unsigned char k[2] = {static_cast<unsigned char>(Key & 0xFF), static_cast<unsigned char>(Key >> 8)};
  int32_t i;
  return Search(k, i) ? FList[static_cast<size_t>(i)] : nullptr;
}

void* tDataList::LoadItem(tKXStream& stream) {
  uint16_t z = stream.ReadValue<uint16_t>();
  if (z < 2) throw EInOutError("Invalid " + Description() + " record size " + std::to_string(z));
  // Never smaller than size and key, so that a short record still has a key.
  void* p = std::calloc(std::max<uint16_t>(z, 4), 1);
  if (!p) throw EInOutError("Out of memory for a " + Description() + " record");
  SetWord(p, 0, z);
  try {
    // The size counts its own two bytes, already read. A size of 2 reads nothing more and leaves
    // key 0.
    stream.ReadBuffer(static_cast<unsigned char*>(p) + 2, z - 2);
  } catch (...) {
    // The block is not in the list yet, so the cleanup in Load would not reach it.
    std::free(p);
    throw;
  }
  return p;
}

void tDataList::StoreItem(tKXStream& stream, void* item) { stream.WriteBuffer(item, RecordSize(item)); }

// --- tIntegerList ---------------------------------------------------------------

tIntegerList::tIntegerList(int32_t aCapacity, const std::string& aDescription) : tKXList(aCapacity, aDescription) {
  // The slots hold numbers, not blocks, so there is nothing to free.
  AutoFree = false;
}

void tIntegerList::Load(tKXStream& stream) {
  tKXList::Load(stream);
  // The base Load has switched AutoFree on.
  AutoFree = false;
}

void* tIntegerList::LoadItem(tKXStream& stream) { return AsItem(stream.ReadValue<int32_t>()); }

void tIntegerList::StoreItem(tKXStream& stream, void* item) { stream.WriteValue<int32_t>(AsInteger(item)); }

int32_t tIntegerList::Integers(int32_t index) const { return AsInteger(Items(index)); }

int32_t tIntegerList::AddInteger(int32_t value) { return Add(AsItem(value)); }
