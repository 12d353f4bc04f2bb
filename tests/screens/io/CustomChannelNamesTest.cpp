// Command 130/1: one custom name changed by its line, cut to 31
// characters, passed on to the mirrored consoles only when made here, and
// lines outside the list ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "screens/io/CustomChannelNames.h"
#include "screens/io/model/IOStore.h"

namespace {

class CustomNamesCommand : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCommandList();
    RegisterChannelNamesCommands();
    IOStore.CustomChannelNames.assign(kCustomChannelNames, std::string());
    NetworkLayerHooks.SendCommandString = [this](uint16_t id, uint16_t sub, int32_t index, const std::string& text) {
      sent.push_back(std::to_string(id) + "/" + std::to_string(sub) + " " + std::to_string(index) + " " + text);
    };
  }
  void TearDown() override {
    NetworkLayerHooks.SendCommandString = nullptr;
    IOStore.CustomChannelNames.assign(kCustomChannelNames, std::string());
    FreeCommandList();
  }
  std::vector<std::string> sent;
};

TEST_F(CustomNamesCommand, ALineTakesTheTextAndLocalChangesArePassedOn) {
  const tCommandRec* rec = CommandList->Find(130, 1);
  ASSERT_NE(rec, nullptr);
  CommandList->Execute(130, 1, 27, tCommandValue::OfText("Snare top"), true);
  EXPECT_EQ(IOStore.CustomChannelNames[27], "Snare top");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "130/1 27 Snare top");
  // From a peer: taken, cut, not passed on again.
  CustomChannelNameCommand(119, std::string(40, 'p'), false);
  EXPECT_EQ(IOStore.CustomChannelNames[119], std::string(31, 'p'));
  EXPECT_EQ(sent.size(), 1u);
  // The local change passes on the name as kept.
  CustomChannelNameCommand(0, std::string(33, 'q'), true);
  EXPECT_EQ(sent.back(), "130/1 0 " + std::string(31, 'q'));
}

TEST_F(CustomNamesCommand, LinesOutsideTheListAreIgnored) {
  for (int32_t index : {-1, 120, 1 << 20}) CustomChannelNameCommand(index, "x", true);
  EXPECT_EQ(IOStore.CustomChannelNames, std::vector<std::string>(kCustomChannelNames));
  EXPECT_TRUE(sent.empty());
}

}  // namespace
