// The session's macros: named, coloured lists of recorded console commands,
// each with at most one trigger, and the stored form the session keeps of
// them. What fires them and the commands that edit them live above the
// session layer (extcontrol/macros); this unit only holds the data.
// GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/ControlID.h"

class tKXStream;

// One step, stored exactly as recorded: the first 16-bit word is the size
// of the step in bytes (20, or 15 + text length for a text value).
struct tMacroCommandRec {
  static constexpr int kSize = 20;
  std::string Bytes = std::string(kSize, '\0');

  uint16_t Size() const { return Word(0); }
  uint16_t CommandGroup() const { return Word(2); }
  // A registry command keeps its sub-ID in bytes 4-5 and its ID in 7-8.
  uint16_t SubID() const { return Word(4); }
  uint16_t CommandID() const { return Word(7); }
  int32_t Index() const { return Long(9); }
  uint8_t DataType() const { return At(13); }
  int32_t IntValue() const { return Long(14); }
  float FloatValue() const;
  // The short string of a text value (data type 4).
  std::string StringValue() const;
  // Bytes 4-8: a controller command's controller.
  tControlID ControlID() const;

  void SetControlID(const tControlID& ID);
  void SetIndex(int32_t Value);
  void SetFloatValue(float Value);

  // A registry command step (integer value) of the stored 20-byte form.
  static tMacroCommandRec Registry(uint16_t MacroGroup, uint16_t ID, uint16_t SubID, int32_t Index, int32_t Value);
  // A controller command (group 1 to 24) with a real value, of 20 bytes.
  static tMacroCommandRec Controller(uint16_t Group, const tControlID& ID, int32_t Index, uint8_t DataType,
                                     float Value);
  // A command whose value is a text: 15 bytes and the text (cut to 255),
  // data type 4. A registry command gives ID and SubID in the control ID's
  // IDhi and IDlo.
  static tMacroCommandRec Text(uint16_t Group, const tControlID& ID, int32_t Index, const std::string& Value);

private:
  // A stored step shorter than a field reads it as zero.
  uint8_t At(size_t Offset) const { return Offset < Bytes.size() ? uint8_t(Bytes[Offset]) : 0; }
  uint16_t Word(size_t Offset) const { return uint16_t(At(Offset) | At(Offset + 1) << 8); }
  int32_t Long(size_t Offset) const {
    return int32_t(uint32_t(Word(Offset)) | uint32_t(Word(Offset + 2)) << 16);
  }
};

class tMacroCommandList {
public:
  // Inserts at Position (past the end: appends) a step of max(20, the
  // record's size) bytes, the record's bytes copied, the rest zero; none
  // gives an empty 20-byte step.
  void CreateItem(int Position, const tMacroCommandRec* Rec);
  int Count() const { return int(Items.size()); }
  const tMacroCommandRec& Item(int Position) const { return Items[size_t(Position)]; }
  void Load(tKXStream& S);
  void Store(tKXStream& S) const;
  std::vector<tMacroCommandRec> Items;
};

struct tMacroRec {
  uint16_t ID = 0;
  // The stored 32 bytes: length byte, then the characters; bytes past the
  // length are kept as they came so that a stored macro saves unchanged.
  std::array<uint8_t, 32> NameField{};
  uint8_t AssignedType = 0;
  uint8_t AssignedIndex = 0;
  int32_t Colour = 0;
  tMacroCommandList CommandList;

  std::string Name() const;
  // Cut to 31 characters.
  void SetName(const std::string& Text);
};

// Trigger kinds the spill panel and firing need by name.
enum : uint8_t { mkNone = 0, mkSmartKeyOn = 3, mkSmartKeyOff = 4 };

// LCD colour table entry 25, the colour of a new macro.
constexpr int32_t kDefaultMacroColour = 0xF2FFDF;

class tMacrosList {
public:
  static constexpr int kStoredRecordSize = 40;

  // The empty list a program or a new session starts with.
  void Clear();
  // The stored form (inside the section the session writer frames). Build
  // is the file's build number; End the end of the section: the transport
  // block is read only where the section still holds it, so an empty list
  // saved before the block was kept still loads.
  void Load(tKXStream& S, uint16_t Build, int64_t End);
  void Store(tKXStream& S) const;

  int Count() const { return int(Items.size()); }
  // Null outside the list.
  tMacroRec* Macro(int Index) const;
  // A new macro after the one at AfterIndex (at the end when AfterIndex is
  // not below the count): ID one above the highest, named "macro <ID>".
  tMacroRec* CreateItem(int AfterIndex);
  // The first macro, in list order, on trigger (Kind, Number); -1 none.
  int FindAssignedMacro(uint8_t Kind, uint8_t Number) const;

  // The trigger text of a macro, at most 31 characters. A fader-bank
  // trigger and the single-channel texts of the channel starts need the
  // console and the channel links, which are not here: the bank's text is
  // empty, a channel start reads by its any/all number.
  static std::string GetAssignedString(const tMacroRec& Macro);

  // Firing (defined with the macro commands): FireButton resolves a
  // trigger to its macro and fires it through "Recall Macro"; Fire
  // replays the steps unless FromNetwork, then keeps the trigger state.
  void FireButton(uint8_t Kind, uint8_t Number);
  // A key of the macro surface: the smart keys 14 to 23 fire the current
  // bank's macros (unless the bank carries the transport), 136 toggles
  // the Macros panel, 137 to 141 select the smart-key bank.
  void ButtonPress(uint8_t Key, bool Pressed);
  void Fire(int Index, bool FromNetwork);

  std::vector<std::unique_ptr<tMacroRec>> Items;
  uint16_t ReservedForTransport = 0;
  std::bitset<64> ButtonStates, GPIStates;
  std::bitset<256> ExtButtonStates;
  int32_t SmartKeyBank = 0;
  int32_t RecallIndex = -1;
  int32_t GlobalTapTempoButtonID = -1;
};
