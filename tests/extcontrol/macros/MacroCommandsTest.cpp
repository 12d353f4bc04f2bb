// The macro commands and firing: a macro made, named, coloured, filled and
// assigned through the commands as the Set Spill panel makes its "Spill,"
// macro, stored byte for byte; its steps replayed through the command
// registry; smart-key toggling; and the stored form read back, refused
// when damaged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "extcontrol/macros/MacroCommands.h"
#include "extcontrol/model/ExtControlStore.h"
#include "support/TempDir.h"

namespace {

// The low n bytes of v, least significant first: Le(300, 2) is 2C 01. A negative number is passed
// as uint32_t, so -1 in four bytes is FF four times.
std::string Le(uint32_t v, int n) {
  std::string b;
  for (int i = 0; i < n; ++i) b += char((v >> (8 * i)) & 0xFF);
  return b;
}

// A registry step of the stored 20-byte form.
std::string Step(uint16_t Group, uint16_t ID, uint16_t Sub, int32_t Index, int32_t Value) {
  // The leading size word counts itself: 2 + 2 + 2 + 1 + 2 + 4 + 1 + 4 + 2 = 20. Sub stands before
  // ID, and the zero byte ahead of the value is where a text step has 4.
  return Le(20, 2) + Le(Group, 2) + Le(Sub, 2) + '\0' + Le(ID, 2) + Le(uint32_t(Index), 4) + '\0' +
         Le(uint32_t(Value), 4) + Le(0, 2);
}

// The commands and the macro store are the real ones; sent notes what would go to peers and ran
// what a replayed step ran, so a test can check the two apart.
class Macros : public ::testing::Test {
protected:
  void SetUp() override {
    ExtControlStore.Macros.Clear();
    RegisterMacroCommands();
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      sent.push_back(std::to_string(id) + "/" + std::to_string(sub) + " " + std::to_string(index) + " " +
                     std::to_string(value));
    };
    NetworkLayerHooks.SendCommandString = [this](uint16_t id, uint16_t sub, int32_t index, const std::string& t) {
      sent.push_back(std::to_string(id) + "/" + std::to_string(sub) + " " + std::to_string(index) + " " + t);
    };
    // Only the length of a step's data is noted; its bytes are checked through the stored form.
    SendMacroStepToPeers = [this](uint16_t id, uint16_t sub, int32_t index, const std::string& d) {
      sent.push_back(std::to_string(id) + "/" + std::to_string(sub) + " " + std::to_string(index) + " data " +
                     std::to_string(d.size()));
    };
    // A command the steps run: it notes what reached it.
    CommandList->CreateItem(1910, 220, "Spill Set", mgLayout,
                            [this](tCommandList*, uint16_t, int32_t index, const tCommandValue& v, bool local) {
                              ran.push_back(std::to_string(index) + " " + std::to_string(v.Int) +
                                            (local ? " local" : " peer"));
                            },
                            0, 1);
  }
  void TearDown() override {
    // The hooks and the probe command hold this fixture's address, so they must be gone before it
    // is.
    NetworkLayerHooks = {};
    SendMacroStepToPeers = nullptr;
    FreeCommandList();
    ExtControlStore.Macros.Clear();
  }
  // The last argument marks the command as local, as if the operator gave it; a peer's command
  // passes false.
  static void Run(uint16_t ID, uint16_t Sub, int32_t Index, const tCommandValue& Value) {
    CommandList->Execute(ID, Sub, Index, Value, true);
  }
  // The "Spill," macro of a set as the Set Spill panel makes it on smart
  // key (bank, key).
  static void MakeSpillMacro(int Set, const std::string& SetName, int Bank, int Key) {
    // Taken before the macro is made, so it is the index the new macro gets at the end of the list
    // and the one the later commands address.
    const int at = ExtControlStore.Macros.Count();
    Run(cmdMacros, subNewMacro, at, 0);
    Run(cmdMacros, subRenameMacro, at, tCommandValue::OfText("Spill," + SetName));
    Run(cmdMacros, subMacroColour, at, 0x0080FF);
    // The index holds the macro in its high word and the step's position in its low word, here 0.
    // The step's own index counts sets from 1, so set 2 is stored as 3.
    Run(cmdMacroEditor, subInsertMacroCommand, at << 16, tCommandValue::OfText(Step(202, 1910, 220, Set + 1, -1)));
    // The trigger's kind is the high byte and its number the low one: bank 1, key 2 is 3 * 256 +
    // 12 = 780.
    Run(cmdMacros, subAssignMacro, at, 3 * 256 + Bank * 10 + Key);
  }
  std::string Stored() {
    const std::string path = dir.file("macros.bin");
    {
      // The stream is closed in its own block, so all its bytes are in the file before it is read
      // back.
      tKXStream s(path, kxCreate);
      ExtControlStore.Macros.Store(s);
      s.Close();
    }
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The section is the whole file, so its length is the end that the counts and step sizes are
  // held against.
  void Load(const std::string& Bytes, uint16_t Build = 1300) {
    const std::string path = dir.file("load.bin");
    {
      std::ofstream f(path, std::ios::binary);
      f << Bytes;
    }
    tKXStream s(path, kxRead);
    ExtControlStore.Macros.Load(s, Build, int64_t(Bytes.size()));
  }
  testsupport::TempDir dir;
  std::vector<std::string> sent, ran;
};

TEST_F(Macros, TheSpillMacroIsStoredByteForByte) {
  MakeSpillMacro(2, "Drums", 1, 2);
  std::string name(32, '\0');
  name[0] = 11;
  name.replace(1, 11, "Spill,Drums");
  // In order: the macro count, then ID, 32-byte name, kind, number, colour, step count and the
  // steps, and last the transport block, a size word of 2 and a mask of 0. The name is a length
  // byte, 11, its text and zeros.
  const std::string expected = Le(1, 4) + Le(1, 2) + name + '\x03' + '\x0C' + Le(0x0080FF, 4) + Le(1, 4) +
                               Step(202, 1910, 220, 3, -1) + Le(2, 2) + Le(0, 2);
  EXPECT_EQ(Stored(), expected);
  // Peers are told each change as it was made.
  EXPECT_EQ(sent, (std::vector<std::string>{"510/201 0 0", "510/205 0 Spill,Drums", "510/207 0 33023",
                                            "511/201 0 data 20", "510/206 0 780"}));
}

TEST_F(Macros, ANewMacroTakesTheNextIDAndItsDefaultName) {
  Run(cmdMacros, subNewMacro, 0, 0);
  // The next ID follows from those in the list, not from the count, and the default name is made
  // from it: 7 leads to "macro 8".
  ExtControlStore.Macros.Macro(0)->ID = 7;
  Run(cmdMacros, subNewMacro, 0, 0);
  // An index past the end is not refused; the macro is added as the last one, at 2.
  Run(cmdMacros, subNewMacro, 99, 0);
  ASSERT_EQ(ExtControlStore.Macros.Count(), 3);
  EXPECT_EQ(ExtControlStore.Macros.Macro(1)->Name(), "macro 8");
  EXPECT_EQ(ExtControlStore.Macros.Macro(2)->Name(), "macro 9");
  EXPECT_EQ(ExtControlStore.Macros.Macro(2)->Colour, kDefaultMacroColour);
}

TEST_F(Macros, FiringTheSmartKeyReplaysTheStepAndTurnsTheKeyOn) {
  MakeSpillMacro(4, "Horns", 0, 3);
  tMacrosList& list = ExtControlStore.Macros;
  list.FireButton(3, 3);
  EXPECT_EQ(ran, (std::vector<std::string>{"5 -1 local"}));
  EXPECT_TRUE(list.ButtonStates.test(3));
  EXPECT_EQ(list.RecallIndex, 0);
  // With only an "on" macro the key fires it on every press.
  list.FireButton(3, 3);
  EXPECT_EQ(ran.size(), 2u);
  // A firing that came from a peer only keeps the state.
  list.ButtonStates.reset();
  CommandList->Execute(cmdMacros, subRecallMacro, 0, 0, false);
  EXPECT_EQ(ran.size(), 2u);
  // The bit was cleared just above, so the peer's firing has set it without running a step.
  EXPECT_TRUE(list.ButtonStates.test(3));
}

TEST_F(Macros, TheSurfaceSmartKeysFireTheCurrentBanksMacros) {
  MakeSpillMacro(6, "Keys", 1, 2);
  tMacrosList& list = ExtControlStore.Macros;
  // Surface key 16 is the third smart key, number 2 in its bank. The macro sits on 1 * 10 + 2 =
  // 12, so it is found only once SmartKeyBank is 1.
  list.ButtonPress(16, true);
  EXPECT_TRUE(ran.empty()) << "bank 0 holds no macro on the third key";
  list.SmartKeyBank = 1;
  list.ButtonPress(16, false);
  EXPECT_TRUE(ran.empty()) << "a release fires nothing";
  list.ButtonPress(16, true);
  EXPECT_EQ(ran, (std::vector<std::string>{"7 -1 local"}));
  // A bank that carries the transport fires no macro.
  list.ReservedForTransport = 1u << 1;
  list.ButtonPress(16, true);
  EXPECT_EQ(ran.size(), 1u);
}

TEST_F(Macros, AnOnAndAnOffMacroAlternateOnOneKey) {
  MakeSpillMacro(0, "A", 0, 1);
  MakeSpillMacro(1, "B", 0, 2);
  // Moves B from key 2 to the "off" trigger, kind 4, of key 1, where A holds the "on" trigger,
  // kind 3.
  Run(cmdMacros, subAssignMacro, 1, 4 * 256 + 1);
  tMacrosList& list = ExtControlStore.Macros;
  // The key's state picks the macro: off fires A and turns it on, on fires B and turns it off, so
  // four presses end with it off.
  for (int press = 0; press < 4; ++press) list.FireButton(3, 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"1 -1 local", "2 -1 local", "1 -1 local", "2 -1 local"}));
  EXPECT_FALSE(list.ButtonStates.test(1));
  // A trigger that no other macro may share is taken from its holder.
  Run(cmdMacros, subAssignMacro, 1, 3 * 256 + 1);
  // Kind 0 is no trigger: A stays in the list but no key fires it.
  EXPECT_EQ(list.Macro(0)->AssignedType, 0);
  EXPECT_EQ(list.Macro(1)->AssignedType, 3);
}

TEST_F(Macros, ALoadSessionStepEndsTheReplay) {
  MakeSpillMacro(0, "A", 0, 5);
  std::string load = Le(0, 2) + Le(201, 2) + Le(0, 2) + '\0' + Le(411, 2) + Le(0, 4) + '\x04';
  load += char(3) + std::string("abc");
  // The size word is filled in last, once the text is on: 14 bytes up to the type byte, then a
  // length byte and "abc", 18 in all.
  load.replace(0, 2, Le(uint32_t(load.size()), 2));
  // Index 0 is macro 0, position 0, so the load goes in ahead of the spill step, which is then
  // never reached.
  Run(cmdMacroEditor, subInsertMacroCommand, 0, tCommandValue::OfText(load));
  ExtControlStore.Macros.FireButton(3, 5);
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(ExtControlStore.Macros.ButtonStates.test(5));
  EXPECT_EQ(ExtControlStore.Macros.RecallIndex, -1);
}

TEST_F(Macros, AStepWhoseSizeRunsPastItsBytesIsRefused) {
  Run(cmdMacros, subNewMacro, 0, 0);
  std::string bad = Step(202, 1910, 220, 1, 1);
  // The step still has 20 bytes but now claims 40.
  bad.replace(0, 2, Le(40, 2));
  Run(cmdMacroEditor, subInsertMacroCommand, 0, tCommandValue::OfText(bad));
  EXPECT_EQ(ExtControlStore.Macros.Macro(0)->CommandList.Count(), 0);
  // Without a record the step is an empty one of 20 bytes.
  Run(cmdMacroEditor, subInsertMacroCommand, 0, 0);
  ASSERT_EQ(ExtControlStore.Macros.Macro(0)->CommandList.Count(), 1);
  EXPECT_EQ(ExtControlStore.Macros.Macro(0)->CommandList.Item(0).Bytes, Le(20, 2) + std::string(18, '\0'));
}

TEST_F(Macros, AStoredListLoadsAndStoresUnchanged) {
  // The filler after "Mix" is not zero, so the round trip also shows that the unused bytes of a
  // name are kept.
  std::string name(32, '\x5A');
  name.replace(0, 4, "\x03" "Mix");
  // The literal is split because "a" is a hex digit and would be read as part of the \x07 escape.
  // The size is 14 + 1 + 7 = 22.
  const std::string text = Le(22, 2) + Le(300, 2) + Le(3, 2) + '\0' + Le(913, 2) + Le(0, 4) + '\x04' + "\x07" "a,b,c,d";
  // The second macro has no trigger and no steps, and the mask 0x0008 reserves bank 3 for the
  // transport.
  const std::string image = Le(2, 4) + Le(4, 2) + name + '\x09' + '\x02' + Le(0x112233, 4) + Le(2, 4) +
                            Step(202, 1910, 220, 1, -1) + text + Le(12, 2) + name + '\0' + '\0' + Le(0, 4) +
                            Le(0, 4) + Le(2, 2) + Le(0x0008, 2);
  Load(image);
  ASSERT_EQ(ExtControlStore.Macros.Count(), 2);
  EXPECT_EQ(ExtControlStore.Macros.Macro(0)->Name(), "Mix");
  EXPECT_EQ(ExtControlStore.Macros.Macro(0)->CommandList.Item(1).StringValue(), "a,b,c,d");
  EXPECT_EQ(ExtControlStore.Macros.ReservedForTransport, 8);
  EXPECT_EQ(Stored(), image);
}

TEST_F(Macros, OldAndDamagedSectionsAreReadAsTheyCan) {
  // An empty list stored without its transport block still loads.
  Load(Le(0, 4));
  EXPECT_EQ(ExtControlStore.Macros.Count(), 0);
  // Files of build 600 and before hold no transport block.
  Load(Le(0, 4) + Le(2, 2) + Le(1, 2), 600);
  // The block is there with a mask of 1, yet the build number alone decides that it is not read.
  EXPECT_EQ(ExtControlStore.Macros.ReservedForTransport, 0);
  struct tCase {
    const char* What;
    std::string Bytes;
  };
  // The 40 zero bytes are one macro up to its step count: 2 + 32 + 1 + 1 + 4. The last two rows
  // therefore fail on the step's size word and not earlier.
  const std::vector<tCase> damaged = {
      {"negative count", Le(0xFFFFFFFFu, 4)},
      {"count past the end", Le(1000, 4) + std::string(40, '\0')},
      {"step shorter than its size word", Le(1, 4) + std::string(40, '\0') + Le(1, 4) + Le(1, 2)},
      {"step running past the section", Le(1, 4) + std::string(40, '\0') + Le(1, 4) + Le(200, 2) + "xx"},
  };
  for (const tCase& c : damaged) EXPECT_THROW(Load(c.Bytes), sys::EInOutError) << c.What;
}

TEST(MacroTriggerText, EachKindReadsAsTheOperatorKnowsIt) {
  struct tCase {
    uint8_t Kind, Number;
    const char* Text;
  };
  // Numbers are stored from 0 and shown from 1. A smart key's number is bank * 10 + key, so 12
  // reads M2-3; kinds 128 to 143 are MIDI channels 1 to 16 with the program as number. A kind
  // without a meaning, such as 11, gives an empty text.
  const tCase cases[] = {
      {0, 0, ""},           {1, 2, "GPI 3 on"},       {2, 63, "GPI 64 off"},    {3, 12, "M2-3 on"},
      {4, 0, "M1-1 off"},   {5, 7, "F8 key"},         {7, 0, "prev"},           {7, 1, "next"},
      {8, 1, "audio mast B"}, {9, 255, "OSC 256 on"}, {10, 0, "OSC 1 off"},     {20, 0, "any fader up"},
      {40, 1, "all faders down"}, {60, 1, "all mutes on"}, {80, 0, "any mute off"}, {143, 0, "MIDI 16 PC 1"},
      {128, 127, "MIDI 1 PC 128"}, {11, 0, ""},
  };
  for (const tCase& c : cases) {
    tMacroRec m;
    m.AssignedType = c.Kind;
    m.AssignedIndex = c.Number;
    EXPECT_EQ(tMacrosList::GetAssignedString(m), c.Text) << int(c.Kind) << "/" << int(c.Number);
  }
}

}  // namespace
