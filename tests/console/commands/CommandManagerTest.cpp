/*
 * Drives the command registry through its global pointer, CommandList, with small records made on
 * the spot. A command is registered under a main ID and a sub-ID; Execute finds its record, hands
 * index and value to the handler and, for some macro groups, passes them to MacroCaptureProc as
 * well. The registry and the capture hook are global, so the fixture renews the one and clears the
 * other around each test. Handlers made by Record turn their arguments into a line of text, which
 * lets a test compare whole calls at once.
 */
#include "console/commands/CommandManager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lib/Log.h"

namespace {
class CommandRegistry : public ::testing::Test {
protected:
  // Freeing comes first because EnsureCommandList keeps a registry that already exists, and
  // records of an earlier test would stay in it.
  void SetUp() override {
    FreeCommandList();
    EnsureCommandList();
    MacroCaptureProc = nullptr;
  }
  // Handlers made by Record hold a pointer to this fixture, so the registry is freed before the
  // fixture goes.
  void TearDown() override {
    FreeCommandList();
    MacroCaptureProc = nullptr;
  }
  // The text is tag, sub-ID, index, integer, text and destination: sub-ID 1, index 7 and value 1
  // with toNetwork set give "new:1:7:1::net", the empty field being the text. The main ID is
  // absent because a handler is not given it.
  tCommandProc Record(const std::string& tag) {
    return [this, tag](tCommandList* sender, uint16_t sub, int32_t index, const tCommandValue& v, bool toNetwork) {
      EXPECT_EQ(sender, CommandList);
      calls.push_back(tag + ":" + std::to_string(sub) + ":" + std::to_string(index) + ":" + std::to_string(v.Int) +
                      ":" + v.Text + ":" + (toNetwork ? "net" : "local"));
    };
  }
  std::vector<std::string> calls;
};
}  // namespace

// Compared as signed 16-bit numbers, 65535 would be -1 and stand before 1. As a main ID it has to
// come last, and as a sub-ID after 0 and 7.
TEST_F(CommandRegistry, KeepsRecordsInIDThenSubIDOrderComparedUnsigned) {
  CommandList->CreateItem(65535, 0, "last", 0, nullptr, 0, 0);
  CommandList->CreateItem(600, 7, "b", 0, nullptr, 0, 0);
  CommandList->CreateItem(600, 65535, "c", 0, nullptr, 0, 0);
  CommandList->CreateItem(1, 2, "first", 0, nullptr, 0, 0);
  CommandList->CreateItem(600, 0, "a", 0, nullptr, 0, 0);
  std::vector<std::string> order;
  for (int i = 0; i < CommandList->Count(); ++i) order.push_back(CommandList->Command(i)->Description);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "a", "b", "c", "last"}));
  EXPECT_EQ(CommandList->Command(-1), nullptr);
  EXPECT_EQ(CommandList->Command(CommandList->Count()), nullptr);
  EXPECT_EQ(CommandList->Find(600, 1), nullptr);
  ASSERT_NE(CommandList->Find(600, 65535), nullptr);
  EXPECT_EQ(CommandList->Find(600, 65535)->Description, "c");
}

TEST_F(CommandRegistry, EnsureCreatesTheRegistryOnceAndItGrowsBeyondItsFirstCapacity) {
  tCommandList* first = CommandList;
  EnsureCommandList();
  EXPECT_EQ(CommandList, first);
  EXPECT_EQ(CommandList->Description(), "CommandList");
  for (int i = 0; i < 1500; ++i) CommandList->CreateItem(uint16_t(i), 0, "c", 0, nullptr, 0, 1);
  EXPECT_EQ(CommandList->Count(), 1500);
  EXPECT_NE(CommandList->Find(1499, 0), nullptr);
}

// The limits -1 and -1 make a plain item a string but leave a hidden item an integer. A string
// item is hidden from macros and gets 0 and 0 as its limits.
TEST_F(CommandRegistry, KindsOfRegistration) {
  struct Case {
    const char* what;
    // These pointers are taken while later records are still being registered, so a record has to
    // stay where it is as the list grows.
    tCommandRec* rec;
    uint8_t type;
    bool hidden;
  } cases[] = {
      {"item with both limits -1", CommandList->CreateItem(1, 0, "s", 0, nullptr, -1, -1), cdtString, false},
      {"item with a range", CommandList->CreateItem(1, 1, "i", 0, nullptr, 0, 10), cdtInteger, false},
      {"hidden item with both limits -1", CommandList->CreateHiddenItem(1, 2, "h", 0, nullptr, -1, -1), cdtInteger, true},
      {"string item", CommandList->CreateStringItem(1, 3, "t", 0, nullptr), cdtString, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.rec, nullptr);
    EXPECT_EQ(c.rec->DataType, c.type);
    EXPECT_EQ(c.rec->MacroHidden, c.hidden);
  }
  EXPECT_EQ(CommandList->Find(1, 3)->MinValue, 0);
  EXPECT_EQ(CommandList->Find(1, 3)->MaxValue, 0);
}

TEST_F(CommandRegistry, DescriptionsAndValueNamesAreCutTo31Characters) {
  const std::string forty(40, 'x');
  auto* rec = CommandList->CreateItem(5, 0, forty, 0, nullptr, 0, 2, {"a", forty});
  EXPECT_EQ(rec->Description, std::string(31, 'x'));
  ASSERT_EQ(rec->ValueNames.size(), 2u);
  EXPECT_EQ(rec->ValueNames[1].size(), 31u);
}

TEST_F(CommandRegistry, ExecuteReachesTheNewestRegistrationOnly) {
  CommandList->CreateItem(650, 1, "old", 0, Record("old"), 0, 1);
  CommandList->CreateItem(650, 1, "new", 0, Record("new"), 0, 1);
  CommandList->Execute(650, 1, 7, 1, true);
  EXPECT_EQ(calls, (std::vector<std::string>{"new:1:7:1::net"}));
}

TEST_F(CommandRegistry, UnknownCommandsAndRecordsWithoutHandlerAreIgnored) {
  // Group 200 is captured when a handler is present, so a count of 0 shows that a missing handler
  // stops the capture too.
  CommandList->CreateItem(10, 0, "no handler", 200, nullptr, 0, 1);
  int captured = 0;
  MacroCaptureProc = [&](const tCommandRec&, int32_t, const tCommandValue&) { ++captured; };
  CommandList->Execute(10, 0, 0, 1, false);
  CommandList->Execute(11, 0, 0, 1, false);
  EXPECT_EQ(captured, 0);
}

// The cases stand on both sides of the limits: 0 and 1, 205 and 206. The group decides about the
// capture alone; the handler runs whatever the group is.
TEST_F(CommandRegistry, OnlyMacroGroupsOneTo205AreCaptured) {
  struct Case {
    uint16_t group;
    bool recorded;
  } cases[] = {{0, false}, {1, true}, {200, true}, {205, true}, {206, false}, {207, false}, {600, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    FreeCommandList();
    EnsureCommandList();
    calls.clear();
    std::vector<std::string> macro;
    MacroCaptureProc = [&](const tCommandRec& r, int32_t index, const tCommandValue& v) {
      macro.push_back(r.Description + ":" + std::to_string(index) + ":" + std::to_string(v.Int));
    };
    CommandList->CreateItem(3410, 2, "MIDI", c.group, Record("run"), 0, 127);
    CommandList->Execute(3410, 2, 4, 99, true);
    EXPECT_EQ(calls.size(), 1u) << "executed in every case";
    EXPECT_EQ(macro.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_EQ(macro[0], "MIDI:4:99");
    }
  }
}

TEST_F(CommandRegistry, TextValuesAreOwnedStringsAndTheSourceIsKnownToTheHandler) {
  std::vector<tCommandSource> sources;
  CommandList->CreateStringItem(145, 2, "Session/Name", 206, [&](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool) {
    calls.push_back(v.Text);
    sources.push_back(CurrentCommandSource());
    // A command executed from a handler has its own source.
    CommandList->Execute(145, 3, 0, 0, false);
  });
  CommandList->CreateItem(145, 3, "inner", 0, [&](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {
    sources.push_back(CurrentCommandSource());
  }, 0, 0);
  CommandList->Execute(145, 2, 0, tCommandValue::OfText("Matinee"), false, tCommandSource::Network);
  EXPECT_EQ(calls, (std::vector<std::string>{"Matinee"}));
  // The outer handler notes Network before it runs the inner command, whose source is Console
  // because none was given; the inner call does not inherit the outer one's source.
  EXPECT_EQ(sources, (std::vector<tCommandSource>{tCommandSource::Network, tCommandSource::Console}));
  EXPECT_EQ(CurrentCommandSource(), tCommandSource::Console);
}

TEST_F(CommandRegistry, ListingShowsEachMainIDOnceWithLimitsAndValueNames) {
  CommandList->CreateItem(925, 0, "Switch Layer", 202, nullptr, 1, 3, {"left", "right", "centre"});
  CommandList->CreateItem(108, 0, "Quit to Windows", 200, nullptr, 0, 0);
  CommandList->CreateStringItem(925, 1, "Layer Name", 0, nullptr);
  const auto lines = CommandList->ListingLines();
  // Three heading lines, one line for 108, a blank line and two lines for 925 make seven. The main
  // ID is printed with its first record and left blank on the next, limits of 0 and 0 are left
  // out, and 108 comes first although it was registered second.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Main-ID   Sub-ID  Description                       DataType    Min    Max");
  EXPECT_EQ(lines[1], "-------   ------  -----------                       --------    ---    ---");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "    108        0  Quit to Windows                        int ");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "    925        0  Switch Layer                           int      1      3  (left, right, centre)");
  EXPECT_EQ(lines[6], "               1  Layer Name                          string ");
  std::vector<std::string> shown;
  MessageProc = [&](const std::string& s) { shown.push_back(s); };
  CommandList->ListCommands();
  MessageProc = nullptr;
  EXPECT_EQ(shown, lines);
}
