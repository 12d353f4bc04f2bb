// The channel-names panel: its grid of built-in or custom names in the
// console's case setting, a name built from picks and figures, the custom
// names edited through 130/1.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "platform/ui/Forms.h"
#include "screens/io/ChannelNamesForm.h"
#include "screens/io/CustomChannelNames.h"
#include "screens/io/model/IOStore.h"
#include "screens/strips/StripPanels.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"

namespace {

class ChannelNamesPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    FreeCommandList();
    RegisterChannelNamesCommands();
    IOStore.CustomChannelNames.assign(kCustomChannelNames, std::string());
    form = new TChannelNamesForm(nullptr);
    form->Channel = TheConsole->FindChannelID(0x100);
    form->Channel->DataRec.Title.clear();
    form->FormCreate();
    // The list last shown stays for the next panel: start on the built-in one.
    form->CustomListButton->SetValue(0);
    form->CustomListButtonChange();
  }
  void TearDown() override {
    delete form;
    FreeCommandList();
    IOStore.CustomChannelNames.assign(kCustomChannelNames, std::string());
    ConsoleWorld::TearDown();
  }
  int CellOf(const std::string& shown) const {
    for (int i = 0; i < 120; ++i)
      if (form->Grid[size_t(i)]->Caption() == shown) return i;
    return -1;
  }
  TChannelNamesForm* form = nullptr;
};

TEST_F(ChannelNamesPanel, TheGridShowsTheNamesColumnByColumnInTheCaseChosen) {
  EXPECT_EQ(form->Title(), "Channel Name");
  EXPECT_EQ(form->Grid[0]->Caption(), "12 string");
  EXPECT_EQ(form->Grid[2]->Caption(), "acoustic");
  EXPECT_EQ(form->Grid[12]->Caption(), "booth") << "column 1 starts with the 13th name";
  EXPECT_EQ(form->Grid[119]->Caption(), "xylophone");
  form->InitialCapsButton->SetValue(1);
  form->InitialCapsButtonChange();
  EXPECT_EQ(ConsoleRec.Capitals, 1);
  EXPECT_EQ(form->Grid[2]->Caption(), "Acoustic");
  EXPECT_EQ(form->Grid[0]->Caption(), "12 string");
  form->CapitalsButton->SetValue(1);
  form->CapitalsButtonChange();
  EXPECT_EQ(form->Grid[2]->Caption(), "ACOUSTIC");
  EXPECT_EQ(form->InitialCapsButton->Value(), 0);
  // The custom names are shown the same way.
  IOStore.CustomChannelNames[3] = "lead vox";
  form->CustomListButton->SetValue(1);
  form->CustomListButtonChange();
  EXPECT_EQ(form->Grid[3]->Caption(), "LEAD VOX");
  EXPECT_TRUE(form->CustomEditButton->Enabled());
  ConsoleRec.Capitals = 0;
}

TEST_F(ChannelNamesPanel, PicksAndFiguresBuildTheName) {
  form->GridClick(CellOf("kick"));
  EXPECT_EQ(form->Channel->Title(), "kick");
  form->GridClick(CellOf("top"));
  EXPECT_EQ(form->Channel->Title(), "kick top");
  form->NumberButtonChange(form->NumberButtons[1]);
  EXPECT_EQ(form->Channel->Title(), "kick top 1");
  form->NumberButtonChange(form->NumberButtons[2]);
  EXPECT_EQ(form->Channel->Title(), "kick top 12");
  form->NumberButtonChange(form->NumberButtons[10]);
  EXPECT_EQ(form->Channel->Title(), "kick top 12R");
  form->ClearButtonChange();
  EXPECT_EQ(form->Channel->Title(), "");
  EXPECT_FALSE(form->NameFirstClicked);
}

TEST_F(ChannelNamesPanel, EditingACustomCellIssuesTheCommandWithItsIndex) {
  std::vector<int32_t> indexes;
  CommandList->CreateStringItem(130, 1, "Custom Channel Name", 0,
                                [&](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
                                  indexes.push_back(Index);
                                  CustomChannelNameCommand(Index, Value.Text, Local);
                                });
  form->CustomListButton->SetValue(1);
  form->CustomListButtonChange();
  // Row 3, column 2.
  form->EditCustomName(3 + 2 * 12, "bass di");
  ASSERT_EQ(indexes, std::vector<int32_t>{27});
  EXPECT_EQ(IOStore.CustomChannelNames[27], "bass di");
  EXPECT_EQ(form->Grid[27]->Caption(), "bass di");
  form->EditCustomName(27, "bass di");
  EXPECT_EQ(indexes.size(), 1u) << "unchanged text issues nothing";
}

// The console's case setting changed behind the panels (a session recalled,
// a peer's setting), then an input is renamed: every open panel, the one
// naming that input and any other, shows its names in the new case, with
// the case buttons to match. What the program installs at start does it.
TEST_F(ChannelNamesPanel, RenamingAnInputRefreshesEveryOpenPanel) {
  InstallChannelNamesPanel();
  auto* other = new TChannelNamesForm(nullptr);
  other->FormCreate();
  IOStore.CustomChannelNames[2] = "lead vox";
  other->CustomListButton->SetValue(1);
  other->CustomListButtonChange();
  ASSERT_EQ(ChannelNamesForms().size(), 2u);
  ConsoleRec.Capitals = 2;
  EXPECT_EQ(form->Grid[2]->Caption(), "acoustic") << "no refresh of its own";
  for (const uint16_t id : {uint16_t(0x100), uint16_t(0x101)}) {
    SCOPED_TRACE(id);
    ConsoleRec.Capitals = id == 0x100 ? 2 : 1;
    TheConsole->FindChannelID(id)->SetChannelName("kick", false, false, false);
    const bool all = ConsoleRec.Capitals == 2;
    EXPECT_EQ(form->Grid[2]->Caption(), all ? "ACOUSTIC" : "Acoustic");
    EXPECT_EQ(form->CapitalsButton->Value() != 0, all);
    EXPECT_EQ(form->InitialCapsButton->Value() != 0, !all);
    EXPECT_EQ(other->Grid[2]->Caption(), all ? "LEAD VOX" : "Lead vox");
  }
  delete other;
  EXPECT_EQ(ChannelNamesForms().size(), 1u);
  StripPanelFactories = tStripPanelFactories();
  ConsoleRec.Capitals = 0;
}

}  // namespace

namespace {

// The names list a strip's panel opens through the factory set at start:
// owned by the panel's owner, on the panel's screen and channel with the
// name's controller, placed at the calling key; its close key tells the
// panel, and the panel can close it.
TEST(ChannelNamesFactory, APanelsNamesListOpensOnItsScreenAndChannelAndClosesEitherWay) {
  consoletest::ResetConsoleWorld();
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  StripPanelFactories = tStripPanelFactories();
  InstallChannelNamesPanel();
  ASSERT_TRUE(StripPanelFactories.CreateChannelNamesForm);
  {
    ui::TForm screen(nullptr);
    screen.SetBounds(0, 0, 1024, 768);
    auto* panel = new TChannelForm(&screen);
    panel->SetParent(&screen);
    panel->SetBounds(300, 400, 163, 300);
    panel->Screen = 2;
    tChannel* channel = TheConsole->FindChannelID(0x100);
    panel->SetChannel(channel);
    auto* key = new tKXButton32(panel);
    key->SetBounds(112, 22, 24, 20);
    key->SetParent(panel);
    tController* name = channel->FindController(tControlID(255, 1, 0, 0, 0));
    ASSERT_NE(name, nullptr);
    for (const bool byItsOwnKey : {true, false}) {
      SCOPED_TRACE(byItsOwnKey ? "closed by its own key" : "closed by the panel");
      const size_t before = ChannelNamesForms().size();
      int closedCalls = 0;
      std::function<void()> close =
          StripPanelFactories.CreateChannelNamesForm(*panel, name, *key, [&] { ++closedCalls; });
      ASSERT_TRUE(close);
      ASSERT_EQ(ChannelNamesForms().size(), before + 1);
      TChannelNamesForm* list = ChannelNamesForms().back();
      EXPECT_EQ(list->Owner(), &screen);
      EXPECT_EQ(list->nWS, 2);
      EXPECT_EQ(list->Channel, channel);
      EXPECT_EQ(list->LabelController, name);
      EXPECT_TRUE(list->Visible());
      // Above the key (in its panel) and centred on the screen.
      EXPECT_EQ(list->Top() + list->Height() + 3, panel->Top() + key->Top());
      EXPECT_EQ(list->Left(), (1024 - list->Width()) / 2);
      if (byItsOwnKey) {
        list->CloseButton->OnChange(list->CloseButton);
        EXPECT_EQ(closedCalls, 1);
        close();  // nothing more: the list has gone
      } else {
        close();
        EXPECT_EQ(closedCalls, 0);
      }
      EXPECT_FALSE(list->Visible());
    }
  }
  StripPanelFactories = tStripPanelFactories();
  consoletest::ResetConsoleWorld();
}

}  // namespace
