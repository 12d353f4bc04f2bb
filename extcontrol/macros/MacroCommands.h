// The macro commands of groups 510 and 511 that make, name, colour, fill,
// assign and recall macros, and the firing of a macro from its trigger.
// Every change goes through these commands, so peers follow it. GUI
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class tCommandList;
struct tCommandValue;

enum : uint16_t { cmdMacros = 510, cmdMacroEditor = 511 };
enum : uint16_t {
  subRecallMacro = 200,
  subNewMacro = 201,
  subRenameMacro = 205,
  subAssignMacro = 206,
  subMacroColour = 207,
  subInsertMacroCommand = 201,
};

// Registers the macro commands (program start).
void RegisterMacroCommands();

// 510/200 and 510/201: Index the list position.
void MacroCommand(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value, bool Local);
// 510/205: the name cut to 31 characters.
void RenameMacroCommand(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value, bool Local);
// 510/206: Value kind * 256 + number.
void AssignMacroCommand(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value, bool Local);
// 510/207: Value the colour.
void SetMacroColourCommand(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value, bool Local);
// 511/201: Index macro * 65536 + step position; the value's text holds the
// step record's bytes, or nothing for an empty step.
void EditMacroCommandsCommand(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value,
                              bool Local);

// Passes an inserted step's record to the mirrored consoles as a command
// with a data block; set where the console network starts.
extern std::function<void(uint16_t ID, uint16_t SubID, int32_t Index, const std::string& Data)> SendMacroStepToPeers;
