// The owning pointer lists in which the stored objects live, with their
// load and store protocol on the persistence stream: the list base, the
// sorted list, the list of variable-size records and the integer list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class tKXStream;

// A list of item pointers. While AutoFree is set the list owns its items
// and frees each one it removes through FreeItem.
//
// Stored form: i32 count, then each item as StoreItem writes it.
class tKXList {
public:
  tKXList(int32_t aCapacity, const std::string& aDescription);
  // Frees what is still held (with the list's deleter while AutoFree is
  // set). A descendant that overrides FreeItem must Clear in its own
  // destructor, since the override no longer runs here.
  virtual ~tKXList();
  tKXList(const tKXList&) = delete;
  tKXList& operator=(const tKXList&) = delete;

  // Replaces the contents with the stored list. Items are appended in the
  // stored order (a sorted list is not re-sorted). On an error the items
  // loaded so far are freed and the exception goes on.
  virtual void Load(tKXStream& stream);
  virtual void Store(tKXStream& stream);
  virtual void* LoadItem(tKXStream& stream) = 0;
  virtual void StoreItem(tKXStream& stream, void* item) = 0;
  // Removes the item and, while AutoFree is set, frees it.
  virtual void FreeItem(void* item);
  // FreeItem on the first item until the list is empty.
  virtual void Clear();
  // Raises EListError with the message (its "%d" replaced by data) and
  // " [<class name>]".
  [[noreturn]] virtual void Error(const std::string& msg, intptr_t data) const;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  int32_t Capacity() const { return static_cast<int32_t>(FList.capacity()); }
  void SetCapacity(int32_t aCapacity);
  // Raise EListError when the index is out of range. Inline: the console's
  // walks over its millions of controllers go through here.
  void* Items(int32_t index) const {
    if (index < 0 || index >= Count()) IndexError(index);
    return FList[static_cast<size_t>(index)];
  }
  void SetItem(int32_t index, void* item);
  int32_t Add(void* item);
  void Insert(int32_t index, void* item);
  // Take the item out of the list without freeing it.
  void Delete(int32_t index);
  // Drops the empty entries, keeping the order of the others.
  void Pack();
  int32_t Remove(void* item);
  int32_t IndexOf(const void* item) const;
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }

  // Appends every item to aList (the same items, not copies).
  void CopyTo(tKXList& aList) const;
  // aList exists and holds the same items in the same order.
  bool SameAs(const tKXList* aList) const;

  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& aDescription) { FDescription = aDescription.substr(0, 15); }
  std::string ClassName() const;

  bool AutoFree = true;

protected:
  // How an owned item is freed; set by the typed descendants.
  using TDeleter = void (*)(void* item);
  TDeleter Deleter = nullptr;
  std::vector<void*> FList;

private:
  void IndexError(int32_t index) const;  // raises
  std::string FDescription;
};

// A list of objects of one class, freed with delete.
template <class T>
class tKXObjectList : public tKXList {
public:
  tKXObjectList(int32_t aCapacity, const std::string& aDescription) : tKXList(aCapacity, aDescription) {
    Deleter = [](void* p) { delete static_cast<T*>(p); };
  }
  T* Item(int32_t index) const { return static_cast<T*>(Items(index)); }
};

// Items owned elsewhere that a panel shows or picks: never freed, never
// stored, and emptied at once (a channel list holds hundreds).
class tKXRefList : public tKXList {
public:
  tKXRefList(int32_t aCapacity, const std::string& aDescription) : tKXList(aCapacity, aDescription) {
    AutoFree = false;
  }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
  void Clear() override { FList.clear(); }
};

// A list kept in the order of its items' keys (bisection search).
using TKeyCompare = int (*)(const void* key1, const void* key2);

class tSortedList : public tKXList {
public:
  tSortedList(int32_t aCapacity, TKeyCompare aCompare, const std::string& aDescription);

  // The key of an item: the item itself unless overridden.
  virtual const void* KeyOf(const void* item) const { return item; }
  // Gives whether the key is held; index is the first position whose key
  // is not below aKey (the first of equal keys).
  bool Search(const void* aKey, int32_t& anIndex) const;
  // Inserts before every item with an equal key; gives the index.
  int32_t Add(void* item);

  TKeyCompare Compare;
};

// Variable-size records: each a memory block whose first u16 is its size
// in bytes (the size word included) and whose second u16 is its key; the
// list stays in ascending order of the key (unsigned). Records are stored
// as they are.
class tDataList : public tSortedList {
public:
  tDataList(int32_t aCapacity, const std::string& aDescription);
  ~tDataList() override;

  void Load(tKXStream& stream) override;
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;
  const void* KeyOf(const void* item) const override;
  // A new zeroed record of Size bytes (at least 4) with its key, added
  // before any record with the same key.
  virtual void* CreateItem(uint16_t Size, uint16_t Key);
  // The first record with the key, or none.
  void* FindItem(uint16_t Key) const;

  static uint16_t RecordSize(const void* record);
  static uint16_t RecordKey(const void* record);
};

// 32-bit integers held in the item slots; never freed.
class tIntegerList : public tKXList {
public:
  tIntegerList(int32_t aCapacity, const std::string& aDescription);
  void Load(tKXStream& stream) override;
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;

  // Nothing to free: the slots go at once rather than one by one from the
  // front, which made emptying a list of thousands quadratic (the meter
  // index is rebuilt this way at every metering start).
  void Clear() override { FList.clear(); }

  int32_t Integers(int32_t index) const;
  int32_t AddInteger(int32_t value);
  static void* AsItem(int32_t value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }
  static int32_t AsInteger(const void* item) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(item));
  }
};
