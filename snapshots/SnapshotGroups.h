// The session's snapshot groups (cue groups in theatre mode): numbered
// 1..Count in list order, each with a name, its own section scopes for the
// channel sections A to D, and per section the module types that keep
// relative changes while a cue of the group is current. A cue names its
// group by number (tConsoleSnapshot.GroupNumber, 0 none). Made with the cue
// list, stored inside its section. GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "core/lib/KXList.h"

class tKXStream;

// One channel section's scopes: module types (bit t: type t in scope) and
// the fader module's parameters.
struct tSectionScopeRec {
  uint32_t ModuleRecallScope = 0;
  uint32_t ModuleUpdateScope = 0;
  std::bitset<256> ControllerRecallScope;
  std::bitset<256> ControllerUpdateScope;
};
using tSectionScope = std::array<tSectionScopeRec, 4>;

struct tSnapshotGroupRec {
  static constexpr size_t kStoredSize = 336;
  static constexpr size_t kNameSize = 32;
  std::string Name;  // at most 31 characters
  tSectionScope SectionScope;
  std::array<uint32_t, 4> RelativeChanges{};

  // A group of no name with the section scopes a new group starts with.
  static tSnapshotGroupRec Default();
  // The fixed record and back: a shorter record leaves its tail defaulted
  // as zero, a longer one is cut, as blocks are read.
  std::string Bytes() const;
  static tSnapshotGroupRec FromBytes(const std::string& Bytes);
};

class tSnapshotGroupsList : public tKXObjectList<tSnapshotGroupRec> {
public:
  static constexpr int kMaxGroups = 255;
  // Module types 1-5, 7-9, 12-14, 19, 22, 26-30.
  static constexpr uint32_t kDefaultModuleScope = 0x7C4873BE;
  // The first session format that stores a group's whole record; older
  // ones hold only the 32 name bytes.
  static constexpr uint16_t kWholeRecordVersion = 1503;

  tSnapshotGroupsList();
  ~tSnapshotGroupsList() override;

  // Appends a group, its name cut to 31 characters; CopyScopeFrom names a
  // group (1..Count) whose section scopes and relative changes it takes,
  // anything else gives the defaults. The new group's number, or 0 when
  // the list is full.
  int AddGroup(const std::string& Name, int CopyScopeFrom);
  tSnapshotGroupRec* Group(int GroupNumber) const;
  std::string GroupName(int GroupNumber) const;
  void SetGroupName(int GroupNumber, const std::string& Name);
  const tSectionScope* GroupSectionScope(int GroupNumber) const;
  void SetGroupRelativeChanges(int GroupNumber, int Section, uint32_t Value);
  uint32_t GetGroupRelativeChanges(int GroupNumber, int Section) const;
  bool ModuleMaintainsRelativeChanges(int GroupNumber, int SectionNumber, int ModuleID) const;
  bool RelativeChangesInGroup(int GroupNumber) const;
  // Frees group n; the groups above move down one.
  void DeleteGroup(int GroupNumber);

  // Stored form inside the cue list section: the count, then one block of
  // the whole record per group (older formats: the bare name bytes). A
  // count outside 0..255 raises EInOutError.
  void Load(tKXStream& S) override { Load(S, kWholeRecordVersion); }
  void Load(tKXStream& S, uint16_t FileVersion);
  void Store(tKXStream& S) override;
  void* LoadItem(tKXStream& S) override;
  void StoreItem(tKXStream& S, void* Item) override;

  // The groups as the stored cue list holds them: each block with its
  // length word.
  std::vector<std::string> Blocks() const;
  void SetFromBlocks(const std::vector<std::string>& Blocks);
};

// The session's groups list.
tSnapshotGroupsList& SnapshotGroups();
