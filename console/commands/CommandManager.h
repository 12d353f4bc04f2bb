// The one command registry of the program. Every panel and service
// publishes what an operator can do as numbered commands (main ID, sub ID);
// buttons, menus, keyboard accelerators, macros, console-network peers,
// remote screens and the command relay all act through Execute. The
// registry also feeds the macro recorder while the macro editor captures.
//
// A command's value is typed: an integer, or (for text commands) an owned
// string; a handler never receives an address to dereference.
//
// GUI thread only: registration happens in the units' start-up work and in
// form creation; other threads hand their commands to the GUI thread first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/KXList.h"

// Value types of a command (the shared value type names: 0 "int", 4 "string").
enum : uint8_t { cdtInteger = 0, cdtString = 4 };

// Where a command comes from. Exit, shut-down and reset handlers treat
// anything other than this console's own screens and surface as remote.
enum class tCommandSource : uint8_t {
  Console,       // this console's screens, menus, keys, surface and macros
  Network,       // a console-network peer
  RemoteScreen,  // a remote screen of the hub
  Relay,         // the command relay (OSC, MIDI, external controllers)
};

struct tCommandValue {
  int32_t Int = 0;
  std::string Text;  // text commands only
  tCommandValue() = default;
  tCommandValue(int32_t v) : Int(v) {}  // NOLINT: integers read as values
  static tCommandValue OfText(std::string text) {
    tCommandValue v;
    v.Text = std::move(text);
    return v;
  }
};

class tCommandList;
// Sender (the registry when called through Execute), the command's sub ID,
// the index (channel, item or row; 0 when none), the value, and whether the
// command started here and should be passed on to network peers.
using tCommandProc = std::function<void(tCommandList* aSender, uint16_t anID, int32_t anIndex,
                                        const tCommandValue& aValue, bool ToNetwork)>;

struct tCommandRec {
  uint16_t ID = 0;
  uint16_t SubID = 0;
  std::string Description;  // at most 31 characters
  uint16_t MacroGroup = 0;  // 0: never offered or recorded
  uint8_t DataType = cdtInteger;
  bool MacroHidden = false;
  tCommandProc Process;
  int32_t MinValue = 0;
  int32_t MaxValue = 0;
  std::vector<std::string> ValueNames;  // each at most 31 characters
};

// Macro groups with fixed names in the macro editor.
enum : uint16_t {
  mgSystem = 200,
  mgFiling = 201,
  mgLayout = 202,
  mgViewing = 203,
  mgSnapshotScope = 204,
  mgMIDI = 205,
  mgExternalEndpoints = 206,
  mgExternalValues = 207,
  mgCopyAudioPresets = 208,
};

class tCommandList : public tSortedList {
public:
  tCommandList();
  ~tCommandList() override;
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}

  // Registration. A record goes before any earlier one with the same
  // (ID, SubID), so Find and Execute reach the newest registration.
  // CreateItem: a text command exactly when both limits are -1.
  tCommandRec* CreateItem(uint16_t anID, uint16_t aSubID, const std::string& aDescription,
                          uint16_t aMacroGroup, tCommandProc aProcess, int32_t aMinValue,
                          int32_t aMaxValue, const std::vector<std::string>& aValueNames = {});
  // Hidden from the macro editor's lists; always an integer command.
  tCommandRec* CreateHiddenItem(uint16_t anID, uint16_t aSubID, const std::string& aDescription,
                                uint16_t aMacroGroup, tCommandProc aProcess, int32_t aMinValue,
                                int32_t aMaxValue);
  // A hidden text command with limits 0.
  tCommandRec* CreateStringItem(uint16_t anID, uint16_t aSubID, const std::string& aDescription,
                                uint16_t aMacroGroup, tCommandProc aProcess);

  // The newest record of (ID, SubID), or null.
  tCommandRec* Find(uint16_t anID, uint16_t aSubID) const;
  // The record at a list position, or null outside 0..Count-1.
  tCommandRec* Command(int32_t anIndex) const;

  // Runs the handler of (ID, SubID) with this registry as sender; an
  // unknown pair or a record without a handler is ignored silently. After
  // the handler, a command of macro group 1 to 205 goes to the macro
  // editor's capture (MacroCaptureProc) when one is set. The source is
  // readable by the handler through CurrentCommandSource.
  void Execute(uint16_t anID, uint16_t aSubID, int32_t anIndex, const tCommandValue& aValue,
               bool ToNetwork, tCommandSource Source = tCommandSource::Console);

  // One listing line of a record.
  static std::string CommandToString(const tCommandRec& aCommand);
  // The whole registry through MessageProc, with the two header lines, an
  // empty line before each new main ID and the ID shown once per group.
  void ListCommands() const;
  std::vector<std::string> ListingLines() const;

private:
  tCommandRec* Insert(std::unique_ptr<tCommandRec> rec);
};

// The registry; null until EnsureCommandList.
extern tCommandList* CommandList;
void EnsureCommandList();
// Frees the registry (program end, tests).
void FreeCommandList();

// The source of the command whose handler runs now (Console outside Execute).
tCommandSource CurrentCommandSource();
// Whether the command running now came from this console's own operator.
inline bool CommandFromThisConsole() { return CurrentCommandSource() == tCommandSource::Console; }

// The macro editor's capture entry (external control layer). Called after a
// recordable command ran; unset while there is no macro editor.
extern std::function<void(const tCommandRec& aCommand, int32_t anIndex, const tCommandValue& aValue)>
    MacroCaptureProc;
