/*
 * Keeps commands as owned records sorted by ID and sub ID, and runs them by that pair. The Create
 * functions fill a record and hand it to Insert. Execute looks the pair up through Find, sets the
 * running source while the handler works and then offers the command to macro capture. The running
 * source is one variable shared by the whole program, which CurrentCommandSource reads.
 * EnsureCommandList has to run before code uses CommandList, and FreeCommandList leaves it null
 * again.
 */
#include "console/commands/CommandManager.h"

#include <cstdio>

#include "core/lib/Log.h"

tCommandList* CommandList = nullptr;
std::function<void(const tCommandRec&, int32_t, const tCommandValue&)> MacroCaptureProc;

namespace {
constexpr size_t kDescriptionLength = 31;
constexpr int32_t kInitialCapacity = 1024;
tCommandSource RunningSource = tCommandSource::Console;

// Records compare by ID, then sub ID, both unsigned.
int CompareCommands(const void* a, const void* b) {
  // Only the pair is compared, so Find can search with a record that has nothing else filled in,
  // and two registrations of one pair count as equal.
  const auto* x = static_cast<const tCommandRec*>(a);
  const auto* y = static_cast<const tCommandRec*>(b);
  if (x->ID != y->ID) return x->ID < y->ID ? -1 : 1;
  if (x->SubID != y->SubID) return x->SubID < y->SubID ? -1 : 1;
  return 0;
}

std::string Cut(const std::string& s) { return s.substr(0, kDescriptionLength); }

std::string TypeName(uint8_t dataType) { return dataType == cdtString ? "string" : "int"; }
}  // namespace

tCommandList::tCommandList() : tSortedList(kInitialCapacity, CompareCommands, "CommandList") {
  // The list holds untyped pointers, so the deleter has to cast back to tCommandRec for the
  // record's strings and handler to be destroyed.
  Deleter = [](void* p) { delete static_cast<tCommandRec*>(p); };
}

tCommandList::~tCommandList() { Clear(); }

tCommandRec* tCommandList::Insert(std::unique_ptr<tCommandRec> rec) {
  // Ownership passes from the unique_ptr to the list here. The pointer given back to the caller
  // does not own the record and must not be deleted.
  tCommandRec* raw = rec.release();
  tSortedList::Add(raw);
  return raw;
}

tCommandRec* tCommandList::CreateItem(uint16_t anID, uint16_t aSubID, const std::string& aDescription,
                                      uint16_t aMacroGroup, tCommandProc aProcess, int32_t aMinValue,
                                      int32_t aMaxValue, const std::vector<std::string>& aValueNames) {
  auto rec = std::make_unique<tCommandRec>();
  rec->ID = anID;
  rec->SubID = aSubID;
  rec->Description = Cut(aDescription);
  rec->MacroGroup = aMacroGroup;
  // Both limits have to be -1 for a text command: -1 and -1 give cdtString, while -1 and 5 give an
  // integer command whose range starts at -1.
  rec->DataType = (aMinValue == -1 && aMaxValue == -1) ? cdtString : cdtInteger;
  rec->Process = std::move(aProcess);
  rec->MinValue = aMinValue;
  rec->MaxValue = aMaxValue;
  for (const auto& n : aValueNames) rec->ValueNames.push_back(Cut(n));
  return Insert(std::move(rec));
}

tCommandRec* tCommandList::CreateHiddenItem(uint16_t anID, uint16_t aSubID, const std::string& aDescription,
                                            uint16_t aMacroGroup, tCommandProc aProcess, int32_t aMinValue,
                                            int32_t aMaxValue) {
  auto rec = std::make_unique<tCommandRec>();
  rec->ID = anID;
  rec->SubID = aSubID;
  rec->Description = Cut(aDescription);
  rec->MacroGroup = aMacroGroup;
  rec->DataType = cdtInteger;
  rec->MacroHidden = true;
  rec->Process = std::move(aProcess);
  rec->MinValue = aMinValue;
  rec->MaxValue = aMaxValue;
  return Insert(std::move(rec));
}

tCommandRec* tCommandList::CreateStringItem(uint16_t anID, uint16_t aSubID, const std::string& aDescription,
                                            uint16_t aMacroGroup, tCommandProc aProcess) {
  auto rec = std::make_unique<tCommandRec>();
  rec->ID = anID;
  rec->SubID = aSubID;
  rec->Description = Cut(aDescription);
  rec->MacroGroup = aMacroGroup;
  // The type is set directly because the limits stay at their default of 0, which the -1 rule of
  // CreateItem would read as an integer command.
  rec->DataType = cdtString;
  rec->MacroHidden = true;
  rec->Process = std::move(aProcess);
  return Insert(std::move(rec));
}

tCommandRec* tCommandList::Find(uint16_t anID, uint16_t aSubID) const {
  tCommandRec key;
  key.ID = anID;
  key.SubID = aSubID;
  int32_t index = 0;
  if (!Search(&key, index)) return nullptr;
  return static_cast<tCommandRec*>(Items(index));
}

tCommandRec* tCommandList::Command(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) return nullptr;
  return static_cast<tCommandRec*>(Items(anIndex));
}

void tCommandList::Execute(uint16_t anID, uint16_t aSubID, int32_t anIndex, const tCommandValue& aValue,
                           bool ToNetwork, tCommandSource Source) {
  tCommandRec* rec = Find(anID, aSubID);
  if (!rec || !rec->Process) return;
  // A handler may execute further commands; each sees its own source.
  const tCommandSource outer = RunningSource;
  // A nested Execute does not inherit this source but takes its own argument, Console by default.
  // If a Network command's handler runs a second command as Console, the inner handler reads
  // Console and the rest of the outer one reads Network again.
  RunningSource = Source;
  // The destructor puts the outer source back, so it is restored even when the handler throws.
  struct Restore {
    tCommandSource s;
    ~Restore() { RunningSource = s; }
  } restore{outer};
  // The record may be replaced by a later registration while its handler
  // runs; the handler and the group are taken first.
  const tCommandProc process = rec->Process;
  process(this, aSubID, anIndex, aValue, ToNetwork);
  if (MacroCaptureProc && rec->MacroGroup >= 1 && rec->MacroGroup <= mgMIDI)
    MacroCaptureProc(*rec, anIndex, aValue);
}

std::string tCommandList::CommandToString(const tCommandRec& c) {
  char buf[160];
  // The limit columns appear for a real range only: 0 and 1 are printed, while 0 and 0 or -1 and
  // -1 leave them out.
  if (c.MinValue < c.MaxValue)
    std::snprintf(buf, sizeof buf, "%7d %8d  %-32s %9s %6d %6d ", c.ID, c.SubID, c.Description.c_str(),
                  TypeName(c.DataType).c_str(), c.MinValue, c.MaxValue);
  else
    std::snprintf(buf, sizeof buf, "%7d %8d  %-32s %9s ", c.ID, c.SubID, c.Description.c_str(),
                  TypeName(c.DataType).c_str());
  std::string line = buf;
  if (c.ValueNames.size() >= 2) {
    line += " (";
    for (size_t i = 0; i < c.ValueNames.size(); ++i) {
      if (i) line += ", ";
      line += c.ValueNames[i];
    }
    line += ")";
  }
  return line;
}

std::vector<std::string> tCommandList::ListingLines() const {
  std::vector<std::string> lines = {
      "Main-ID   Sub-ID  Description                       DataType    Min    Max",
      "-------   ------  -----------                       --------    ---    ---"};
  // No 16-bit ID equals -1, so the first record also starts a group and gets its empty line.
  int lastID = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    const tCommandRec& c = *Command(i);
    std::string line = CommandToString(c);
    if (c.ID != lastID) {
      lines.emplace_back();
      lastID = c.ID;
    } else {
      // The ID is printed seven characters wide at the start of the line, so blanking exactly
      // seven keeps the other columns aligned.
      line.replace(0, 7, 7, ' ');
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void tCommandList::ListCommands() const {
  if (!MessageProc) return;
  for (const auto& line : ListingLines()) MessageProc(line);
}

void EnsureCommandList() {
  if (!CommandList) CommandList = new tCommandList();
}

void FreeCommandList() {
  delete CommandList;
  // Without the null, a later EnsureCommandList would keep the freed pointer instead of making a
  // new registry.
  CommandList = nullptr;
}

tCommandSource CurrentCommandSource() { return RunningSource; }
