// The options panel as 600/0 opens it from the main form: the page
// buttons, each switch running its option for the panel (the stored bit,
// the peers told), the panel following options changed through the
// registry, and each page as the operator sees it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/OptionCommands.h"
#include "console/OptionsPanel.h"
#include "console/commands/CommandManager.h"
#include "console/DelayUnitOptions.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/EngineAddressing.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Messages.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "core/model/Channel.h"
#include "core/lib/ISAserial.h"
#include "core/lib/NetAdapters.h"
#include "platform/ini/IniFile.h"
#include "support/TempDir.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

struct tSentPanelCommand {
  uint16_t SubID;
  int32_t Value;
  bool PassOn;
};

class OptionsPanelForm : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t, int32_t value, bool passOn) {
      if (id == kOptionsGroup) sent.push_back({sub, value, passOn});
    };
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      if (id == kOptionsGroup) sentCommands.push_back({sub, index, value});
    };
    for (int g = 1; g <= 24; ++g) savedGangScope[size_t(g)] = ModuleGangScope(g);
    savedIni = IniSettings;
  }
  void TearDown() override {
    NetworkLayerHooks.SendPanelCommand = nullptr;
    NetworkLayerHooks.SendCommand = nullptr;
    for (int g = 1; g <= 24; ++g) ModuleGangScope(g) = savedGangScope[size_t(g)];
    CloseOptionsPanel();
    sys::ProcessMessages();
    IniSettings = savedIni;
    MasterFormWorld::TearDown();
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  TOptionsForm& Open() {
    CommandList->Execute(kOptionsGroup, 0, 0, 1, true);
    EXPECT_NE(OptionsForm, nullptr);
    return *OptionsForm;
  }
  struct tSentCommand {
    uint16_t SubID;
    int32_t Index;
    int32_t Value;
  };
  std::vector<tSentPanelCommand> sent;
  std::vector<tSentCommand> sentCommands;
  std::array<uint16_t, 25> savedGangScope{};
  tConsoleIniSettings savedIni;
};

TEST_F(OptionsPanelForm, TheCommandOpensClosesAndTogglesThePanel) {
  struct tStep {
    int32_t Value;
    bool OpenAfter;
  };
  const tStep steps[] = {{-1, true}, {-1, false}, {1, true}, {1, true}, {0, false}, {0, false}, {1, true}};
  for (const tStep& s : steps) {
    CommandList->Execute(kOptionsGroup, 0, 0, s.Value, true);
    sys::ProcessMessages();
    EXPECT_EQ(OptionsForm != nullptr, s.OpenAfter) << "value " << s.Value;
    EXPECT_EQ(OpenPanels().Find<IOptionsPanel>() != nullptr, s.OpenAfter) << "value " << s.Value;
  }
  // The peers hear of it without being asked to pass it on.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().SubID, 0);
  EXPECT_FALSE(sent.front().PassOn);
  // The panel's close key closes it through the same command; a later
  // option change finds no panel.
  Press(OptionsForm->CloseButton);
  sys::ProcessMessages();
  EXPECT_EQ(OptionsForm, nullptr);
  EXPECT_EQ(OpenPanels().Find<IOptionsPanel>(), nullptr);
  CommandList->Execute(kOptionsGroup, 26, 0, 1, false);
  EXPECT_TRUE(SwitchOptionOn(26));
}

TEST_F(OptionsPanelForm, PageButtonsShowOnePageAndStayLit) {
  TOptionsForm& p = Open();
  ASSERT_EQ(p.PageButtons.size(), 10u);
  // The panel opens on the Console page.
  EXPECT_EQ(p.ActivePage(), 8);
  EXPECT_EQ(p.PageButtons[8]->Value(), 1);
  EXPECT_TRUE(p.Button("LoadStartupButton")->Visible());
  EXPECT_FALSE(p.SwitchButton(15)->Visible());
  Press(p.PageButtons[0]);
  EXPECT_FALSE(p.Button("LoadStartupButton")->Visible());
  EXPECT_EQ(p.ActivePage(), 0);
  EXPECT_TRUE(p.SwitchButton(15)->Visible());
  EXPECT_FALSE(p.SwitchButton(24)->Visible());
  EXPECT_FALSE(p.SwitchButton(70)->Visible());
  Press(p.PageButtons[1]);
  EXPECT_EQ(p.ActivePage(), 1);
  EXPECT_TRUE(p.SwitchButton(70)->Visible());
  EXPECT_TRUE(p.SwitchButton(14)->Visible());
  EXPECT_FALSE(p.SwitchButton(15)->Visible());
  Press(p.PageButtons[2]);
  EXPECT_EQ(p.ActivePage(), 2);
  EXPECT_FALSE(p.SwitchButton(15)->Visible());
  EXPECT_FALSE(p.SwitchButton(70)->Visible());
  EXPECT_TRUE(p.SwitchButton(24)->Visible());
  EXPECT_EQ(p.PageButtons[0]->Value(), 0);
  EXPECT_EQ(p.PageButtons[1]->Value(), 0);
  EXPECT_EQ(p.PageButtons[2]->Value(), 1);
  // Pressing the lit page's button leaves it lit and the page shown.
  Press(p.PageButtons[2]);
  EXPECT_EQ(p.ActivePage(), 2);
  EXPECT_EQ(p.PageButtons[2]->Value(), 1);
  EXPECT_TRUE(p.SwitchButton(24)->Visible());
  // The Gangs page shows its controller keys and nothing of the others.
  EXPECT_FALSE(p.GangButton(1 * 256 + 0)->Visible());
  Press(p.PageButtons[3]);
  EXPECT_EQ(p.ActivePage(), 3);
  EXPECT_TRUE(p.GangButton(1 * 256 + 0)->Visible());
  EXPECT_TRUE(p.GangButton(16 * 256 + 12)->Visible());
  EXPECT_FALSE(p.SwitchButton(24)->Visible());
  EXPECT_FALSE(p.SwitchButton(15)->Visible());
  EXPECT_FALSE(p.DelayUnitButton(90, 0)->Visible());
  Press(p.PageButtons[4]);
  EXPECT_TRUE(p.DelayUnitButton(90, 0)->Visible());
  EXPECT_TRUE(p.DelayUnitButton(92, 4)->Visible());
  EXPECT_FALSE(p.GangButton(1 * 256 + 0)->Visible());
  Press(p.PageButtons[0]);
  EXPECT_FALSE(p.GangButton(1 * 256 + 0)->Visible());
  EXPECT_FALSE(p.DelayUnitButton(91, 2)->Visible());
}

TEST_F(OptionsPanelForm, ASwitchSetsItsOptionAndTellsThePeers) {
  TOptionsForm& p = Open();
  sent.clear();
  Press(p.PageButtons[2]);
  Press(p.SwitchButton(26));
  EXPECT_TRUE(ConsoleRec.MiscOptions & (1u << 4));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].SubID, 26);
  EXPECT_EQ(sent[0].Value, 1);
  EXPECT_TRUE(sent[0].PassOn);
  Press(p.SwitchButton(26));
  EXPECT_FALSE(ConsoleRec.MiscOptions & (1u << 4));
  EXPECT_EQ(p.SwitchButton(26)->Value(), 0);
}

TEST_F(OptionsPanelForm, TheLargeNameSwitchesClearEachOtherOnThePanel) {
  TOptionsForm& p = Open();
  Press(p.PageButtons[0]);
  Press(p.SwitchButton(15));
  EXPECT_EQ(p.SwitchButton(15)->Value(), 1);
  Press(p.SwitchButton(19));
  // The handler leaves the panel to its own refresh: both keys show the
  // stored bits, the first one off.
  EXPECT_EQ(p.SwitchButton(19)->Value(), 1);
  EXPECT_EQ(p.SwitchButton(15)->Value(), 0);
  EXPECT_EQ(ConsoleRec.LCDoptions & 0x11u, 0x10u);
}

TEST_F(OptionsPanelForm, ChangesFromTheRegistryRelightTheOpenPanel) {
  TOptionsForm& p = Open();
  struct tCase {
    uint16_t SubID;
    int32_t Value;
    int32_t Lit;
  };
  const tCase cases[] = {{24, 1, 1}, {24, -1, 0}, {130, 1, 1}, {27, 1, 1}, {27, 0, 0}};
  for (const tCase& c : cases) {
    CommandList->Execute(kOptionsGroup, c.SubID, 0, c.Value, false);
    EXPECT_EQ(p.SwitchButton(c.SubID)->Value(), c.Lit) << c.SubID << " " << c.Value;
  }
}

TEST_F(OptionsPanelForm, DualSoloOnTheSoloPageTakesTheLowestRowFromAuxToMasters) {
  TOptionsForm& p = Open();
  Press(p.PageButtons[2]);
  ASSERT_NE(p.SwitchButton(100), nullptr);
  ASSERT_NE(p.SwitchButton(46), nullptr);
  EXPECT_TRUE(p.SwitchButton(100)->Visible());
  EXPECT_TRUE(p.SwitchButton(46)->Visible());
  ConsoleRec.InputAssignment = uint8_t(ConsoleRec.InputAssignment | (1u << 6));
  sent.clear();
  Press(p.SwitchButton(100));
  EXPECT_TRUE(ConsoleRec.ExtraOptions & (1u << 3));
  EXPECT_FALSE(ConsoleRec.InputAssignment & (1u << 6));
  Press(p.SwitchButton(46));
  EXPECT_TRUE(ConsoleRec.MiscOptions & (1u << 5));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].SubID, 100);
  EXPECT_EQ(sent[1].SubID, 46);
  // Both follow the registry while the panel is open.
  CommandList->Execute(kOptionsGroup, 100, 0, -1, false);
  CommandList->Execute(kOptionsGroup, 46, 0, 0, false);
  EXPECT_EQ(p.SwitchButton(100)->Value(), 0);
  EXPECT_EQ(p.SwitchButton(46)->Value(), 0);
}

uint32_t DetentWord() {
  uint32_t w = 0;
  for (int b = 0; b < 4; ++b) w |= uint32_t(ConsoleRec.FaderDetents[size_t(b)]) << (8 * b);
  return w;
}

TEST_F(OptionsPanelForm, TheDetentKeysSetTheirFamiliesOfFaders) {
  TOptionsForm& p = Open();
  Press(p.PageButtons[1]);
  struct tCase {
    uint16_t SubID;
    uint32_t Bits;
  };
  const tCase cases[] = {{70, (1u << 0) | (1u << 17)},
                         {71, (1u << 4) | (1u << 5) | (1u << 6) | (1u << 10) | (1u << 15)},
                         {72, 1u << 16},
                         {73, 1u << 9}};
  for (const tCase& c : cases) {
    for (int b = 0; b < 4; ++b) ConsoleRec.FaderDetents[size_t(b)] = 0;
    p.GetValues();
    sent.clear();
    Press(p.SwitchButton(c.SubID));
    EXPECT_EQ(DetentWord(), c.Bits) << c.SubID;
    EXPECT_EQ(p.SwitchButton(c.SubID)->Value(), 1) << c.SubID;
    ASSERT_EQ(sent.size(), 1u) << c.SubID;
    EXPECT_EQ(sent[0].SubID, c.SubID);
    EXPECT_EQ(sent[0].Value, 1);
    // Off again clears the whole family and leaves the others' bits.
    ConsoleRec.FaderDetents[3] = 0x80;
    Press(p.SwitchButton(c.SubID));
    EXPECT_EQ(DetentWord(), 0x80000000u) << c.SubID;
    EXPECT_EQ(p.SwitchButton(c.SubID)->Value(), 0) << c.SubID;
  }
}

TEST_F(OptionsPanelForm, TheFadersPageFollowsTheRegistry) {
  TOptionsForm& p = Open();
  struct tCase {
    uint16_t SubID;
    int32_t Value;
    int32_t Lit;
  };
  const tCase cases[] = {{14, 1, 1}, {14, -1, 0}, {64, 1, 1}, {72, 1, 1}, {72, -1, 0}, {73, 1, 1}, {70, 1, 1}};
  for (const tCase& c : cases) {
    CommandList->Execute(kOptionsGroup, c.SubID, 0, c.Value, false);
    EXPECT_EQ(p.SwitchButton(c.SubID)->Value(), c.Lit) << c.SubID << " " << c.Value;
  }
  EXPECT_FALSE(ConsoleRec.InputAssignment & 1u);
  EXPECT_TRUE(ConsoleRec.MoreMiscOptions & 1u);
  // An outputs family with only some of its types at a detent shows off.
  for (int b = 0; b < 4; ++b) ConsoleRec.FaderDetents[size_t(b)] = 0;
  ConsoleRec.FaderDetents[0] = 1u << 4;
  CommandList->Execute(kOptionsGroup, 73, 0, 0, false);
  EXPECT_EQ(p.SwitchButton(71)->Value(), 0);
  EXPECT_EQ(p.SwitchButton(73)->Value(), 0);
}

// Every key of the Gangs page, by group type and controller bit.
struct tGangKeyCase {
  int GroupType;
  std::vector<int> Bits;
};
const tGangKeyCase kGangKeyCases[] = {{1, {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13}},
                                      {5, {0, 4, 5, 8, 9, 11, 12}},
                                      {6, {0, 2, 3, 4, 5, 8, 9, 11, 12}},
                                      {16, {0, 4, 5, 8, 9, 11, 12}}};

TEST_F(OptionsPanelForm, EachGangKeySetsItsOwnBitAndTellsThePeers) {
  TOptionsForm& p = Open();
  Press(p.PageButtons[3]);
  for (const tGangKeyCase& c : kGangKeyCases) {
    for (int bit : c.Bits) {
      for (int g : {1, 5, 6, 16}) ModuleGangScope(g) = 0;
      p.SetGangScopeButtons();
      sentCommands.clear();
      const int32_t index = c.GroupType * 256 + bit;
      tKXButton32* key = p.GangButton(index);
      ASSERT_NE(key, nullptr) << index;
      Press(key);
      // Only this bit of this group type's word, no other word touched.
      for (int g : {1, 5, 6, 16})
        EXPECT_EQ(ModuleGangScope(g), g == c.GroupType ? uint16_t(1u << bit) : 0u) << index << " word " << g;
      EXPECT_EQ(key->Value(), 1) << index;
      ASSERT_EQ(sentCommands.size(), 1u) << index;
      EXPECT_EQ(sentCommands[0].SubID, 104);
      EXPECT_EQ(sentCommands[0].Index, index);
      EXPECT_EQ(sentCommands[0].Value, 1);
      // Pressed again, the bit goes and the others stay.
      ModuleGangScope(c.GroupType) = uint16_t(ModuleGangScope(c.GroupType) | 0x8000u);
      Press(key);
      EXPECT_EQ(ModuleGangScope(c.GroupType), 0x8000u) << index;
      EXPECT_EQ(key->Value(), 0) << index;
      ASSERT_EQ(sentCommands.size(), 2u) << index;
      EXPECT_EQ(sentCommands[1].Value, 0);
    }
  }
  // The filters of the output rows are not offered.
  for (int g : {5, 6, 16}) EXPECT_EQ(p.GangButton(g * 256 + 7), nullptr) << g;
}

TEST_F(OptionsPanelForm, TheGangsPageFollowsTheTableAndTheRegistry) {
  ModuleGangScope(1) = uint16_t(1u << 4 | 1u << 13);
  ModuleGangScope(6) = uint16_t(1u << 11);
  // Opening reads the table.
  TOptionsForm& p = Open();
  EXPECT_EQ(p.GangButton(1 * 256 + 4)->Value(), 1);
  EXPECT_EQ(p.GangButton(1 * 256 + 13)->Value(), 1);
  EXPECT_EQ(p.GangButton(1 * 256 + 5)->Value(), 0);
  EXPECT_EQ(p.GangButton(6 * 256 + 11)->Value(), 1);
  EXPECT_EQ(p.GangButton(5 * 256 + 11)->Value(), 0);
  struct tCase {
    int32_t Index;
    int32_t Value;
    int32_t Lit;
  };
  // A macro or a peer through the registry; a bit out of range or a group
  // type out of range changes no key.
  const tCase cases[] = {{5 * 256 + 9, 1, 1},  {5 * 256 + 9, -1, 0}, {1 * 256 + 4, 0, 0},
                         {16 * 256 + 0, -1, 1}, {1 * 256 + 13, -1, 0}, {6 * 256 + 11, 1, 1}};
  for (const tCase& c : cases) {
    CommandList->Execute(kOptionsGroup, 104, c.Index, c.Value, false);
    EXPECT_EQ(p.GangButton(c.Index)->Value(), c.Lit) << c.Index << " " << c.Value;
    EXPECT_EQ((ModuleGangScope(c.Index >> 8) >> (c.Index & 0xFF)) & 1u, uint32_t(c.Lit)) << c.Index;
  }
  const uint16_t before = ModuleGangScope(1);
  CommandList->Execute(kOptionsGroup, 104, 25 * 256 + 3, 1, false);
  CommandList->Execute(kOptionsGroup, 104, 1 * 256 + 16, 1, false);
  EXPECT_EQ(ModuleGangScope(1), before);
  EXPECT_TRUE(sentCommands.empty());
}

// The delay-unit rows: their command and the groups each one sets.
struct tDelayRowCase {
  uint16_t SubID;
  std::vector<uint8_t> GroupTypes;
};
const tDelayRowCase kDelayRowCases[] = {{90, {1, 12}}, {91, {5, 6, 7, 11, 16}}, {92, {14}}};

std::vector<int> DelayUnitsOf(const std::vector<uint8_t>& types) {
  std::vector<int> units;
  for (uint8_t t : types)
    if (tGroup* g = tConsole::FindGroup(t)) units.push_back(g->DelayUnits);
  return units;
}

TEST_F(OptionsPanelForm, EachDelayUnitKeySetsItsFamilyAndLightsAloneInItsRow) {
  TOptionsForm& p = Open();
  Press(p.PageButtons[4]);
  for (const tDelayRowCase& c : kDelayRowCases) {
    ASSERT_FALSE(DelayUnitsOf(c.GroupTypes).empty()) << c.SubID;
    for (int unit : {1, 4, 0, 3, 2}) {
      // The other rows keep their units.
      std::vector<std::vector<int>> others;
      for (const tDelayRowCase& o : kDelayRowCases) others.push_back(DelayUnitsOf(o.GroupTypes));
      sentCommands.clear();
      Press(p.DelayUnitButton(c.SubID, unit));
      for (int u : DelayUnitsOf(c.GroupTypes)) EXPECT_EQ(u, unit) << c.SubID;
      for (size_t o = 0; o < std::size(kDelayRowCases); ++o) {
        if (kDelayRowCases[o].SubID != c.SubID) {
          EXPECT_EQ(DelayUnitsOf(kDelayRowCases[o].GroupTypes), others[o]) << c.SubID;
        }
      }
      for (int k = 0; k < 5; ++k) EXPECT_EQ(p.DelayUnitButton(c.SubID, k)->Value(), k == unit ? 1 : 0) << c.SubID;
      ASSERT_EQ(sentCommands.size(), 1u) << c.SubID;
      EXPECT_EQ(sentCommands[0].SubID, c.SubID);
      EXPECT_EQ(sentCommands[0].Value, unit);
    }
    // The lit key pressed again stays lit and sends nothing.
    sentCommands.clear();
    Press(p.DelayUnitButton(c.SubID, 2));
    EXPECT_EQ(p.DelayUnitButton(c.SubID, 2)->Value(), 1) << c.SubID;
    for (int u : DelayUnitsOf(c.GroupTypes)) EXPECT_EQ(u, 2) << c.SubID;
    EXPECT_TRUE(sentCommands.empty()) << c.SubID;
  }
}

TEST_F(OptionsPanelForm, TheDelaysPageFollowsTheRegistry) {
  TOptionsForm& p = Open();
  struct tCase {
    uint16_t SubID;
    int32_t Value;
    int LitUnit;
  };
  // A unit the page has no key for, or out of range, lights no wrong key.
  const tCase cases[] = {{90, 3, 3}, {91, 4, 4}, {92, 1, 1}, {91, 7, 4}, {90, -1, 3}, {92, 5, -1}, {92, 0, 0}};
  for (const tCase& c : cases) {
    CommandList->Execute(kOptionsGroup, c.SubID, 0, c.Value, false);
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(p.DelayUnitButton(c.SubID, k)->Value(), k == c.LitUnit ? 1 : 0) << c.SubID << " " << c.Value;
  }
}

TEST_F(OptionsPanelForm, TheOptionsMenuKeyOpensAndClosesIt) {
  tKXButton32* key = form->MenuButton("OptionsMenuButton");
  ASSERT_NE(key, nullptr);
  // The menu keys act once the engine has answered (the world's reset
  // puts the flag back).
  Initialising = false;
  // The key lit runs its command with 1, unlit with 2 (close when in front).
  for (const int32_t lit : {1, 0}) {
    auto handler = key->OnChange;
    key->OnChange = nullptr;
    key->SetValue(lit);
    key->OnChange = handler;
    form->MenuCommandButtonChange(key);
    sys::ProcessMessages();
    EXPECT_EQ(OptionsForm != nullptr, lit == 1);
  }
}

TEST_F(OptionsPanelForm, EachPageLooksAsDesigned) {
  // The adapter row names one adapter whatever the computer has.
  IniSettings.NetworkAdapterName = "eth0";
  TOptionsForm& p = Open();
  CommandList->Execute(kOptionsGroup, 15, 0, 1, false);
  CommandList->Execute(kOptionsGroup, 24, 0, 1, false);
  CommandList->Execute(kOptionsGroup, 71, 0, 1, false);
  for (int g : {1, 5, 6, 16}) ModuleGangScope(g) = 0;
  ModuleGangScope(1) = uint16_t(1u << 0 | 1u << 1 | 1u << 12 | 1u << 13);
  ModuleGangScope(16) = uint16_t(1u << 11 | 1u << 8);
  p.SetGangScopeButtons();
  CommandList->Execute(kOptionsGroup, 90, 0, 1, false);
  CommandList->Execute(kOptionsGroup, 91, 0, 2, false);
  CommandList->Execute(kOptionsGroup, 92, 0, 4, false);
  CommandList->Execute(kOptionsGroup, 38, 0, 4, false);
  CommandList->Execute(kOptionsGroup, 35, 0, 3, false);
  CommandList->Execute(kOptionsGroup, 60, 2, 1, false);
  const char* names[] = {"options_panel_surface",    "options_panel_faders",     "options_panel_solo",
                         "options_panel_gangs",      "options_panel_delays",     "options_panel_disable",
                         "options_panel_brightness", "options_panel_meters",     "options_panel_console",
                         "options_panel_status"};
  for (int page = 0; page < 10; ++page) {
    Press(p.PageButtons[size_t(page)]);
    form->PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(p.Width(), p.Height());
    shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
    EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/console/reference", names[page]));
  }
}

TEST_F(OptionsPanelForm, DisablingAllMutesAsksFirstAndTakesTheHardMutesWithIt) {
  TOptionsForm& p = Open();
  Press(p.PageButtons[5]);
  ConsoleRec.DisableOptions = 0;
  p.GetValues();
  tKXButton32* allMutes = p.Button("DisableButton6");
  ASSERT_NE(allMutes, nullptr);
  EXPECT_TRUE(allMutes->Visible());
  // The first press only asks; a second press closes the question.
  Press(allMutes);
  ASSERT_NE(p.ConfirmForm, nullptr);
  EXPECT_EQ(allMutes->Value(), 0);
  EXPECT_EQ(ConsoleRec.DisableOptions, 0);
  Press(allMutes);
  EXPECT_EQ(p.ConfirmForm, nullptr);
  EXPECT_EQ(ConsoleRec.DisableOptions, 0);
  // Changing the page closes it too, unanswered.
  Press(allMutes);
  ASSERT_NE(p.ConfirmForm, nullptr);
  Press(p.PageButtons[6]);
  EXPECT_EQ(p.ConfirmForm, nullptr);
  EXPECT_EQ(ConsoleRec.DisableOptions, 0);
  Press(p.PageButtons[5]);
  // Yes: all mutes and the hard mutes go, and the peers hear both.
  sent.clear();
  Press(allMutes);
  ASSERT_NE(p.ConfirmForm, nullptr);
  Press(p.ConfirmForm->YesButton);
  sys::ProcessMessages();
  EXPECT_EQ(p.ConfirmForm, nullptr);
  EXPECT_EQ(ConsoleRec.DisableOptions, (1u << 6) | (1u << 3));
  EXPECT_EQ(allMutes->Value(), 1);
  EXPECT_EQ(p.Button("DisableButton3")->Value(), 1);
  EXPECT_FALSE(p.Button("DisableButton3")->Enabled());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].SubID, 60);
  // Giving the mutes back gives back the hard and master mutes.
  CommandList->Execute(kOptionsGroup, 60, 9, 1, false);
  Press(allMutes);
  EXPECT_EQ(p.ConfirmForm, nullptr);
  EXPECT_EQ(ConsoleRec.DisableOptions, 0);
  EXPECT_TRUE(p.Button("DisableButton3")->Enabled());
  // Any other key acts at once.
  Press(p.Button("DisableButton2"));
  EXPECT_EQ(ConsoleRec.DisableOptions, 1u << 2);
}

TEST_F(OptionsPanelForm, OptocoreLoopsChangeOnlyOnceConfirmed) {
  TOptionsForm& p = Open();
  IniSettings.PhotonsEnabled = 3;
  Press(p.PageButtons[8]);
  tKXButton32* loop2 = p.Button("OptocoreButton2");
  ASSERT_NE(loop2, nullptr);
  EXPECT_EQ(p.Button("OptocoreButton3")->Value(), 1);
  sent.clear();
  Press(loop2);
  ASSERT_NE(p.ConfirmForm, nullptr);
  EXPECT_EQ(IniSettings.PhotonsEnabled, 3);
  EXPECT_EQ(loop2->Value(), 0);
  Press(loop2);
  EXPECT_EQ(p.ConfirmForm, nullptr);
  Press(loop2);
  ASSERT_NE(p.ConfirmForm, nullptr);
  Press(p.ConfirmForm->YesButton);
  sys::ProcessMessages();
  EXPECT_EQ(IniSettings.PhotonsEnabled, 2);
  EXPECT_EQ(loop2->Value(), 1);
  EXPECT_EQ(p.Button("OptocoreButton3")->Value(), 0);
  // Kept on this console: nothing goes to the peers.
  EXPECT_TRUE(sent.empty());
  // Closing the panel closes an open question.
  Press(p.Button("OptocoreButton0"));
  ASSERT_NE(p.ConfirmForm, nullptr);
  CommandList->Execute(kOptionsGroup, 0, 0, 0, false);
  sys::ProcessMessages();
  EXPECT_EQ(ActiveConfirmForm, nullptr);
  EXPECT_EQ(IniSettings.PhotonsEnabled, 2);
}

TEST_F(OptionsPanelForm, BrightnessKnobsRunTheirLevelsAndShowTheStoredOnes) {
  TOptionsForm& p = Open();
  Press(p.PageButtons[6]);
  struct tCase {
    uint16_t SubID;
    int32_t Raw;
    int32_t Stored;
  };
  // Each knob's travel spans its option's range.
  const tCase cases[] = {{1, 255, 255}, {1, 0, 0}, {2, 255, 255}, {3, 0, 1}, {4, 255, 15}, {4, 0, 1}};
  for (const tCase& c : cases) {
    tRotary32* knob = p.Knob(c.SubID);
    ASSERT_NE(knob, nullptr);
    EXPECT_TRUE(knob->Visible());
    sent.clear();
    knob->SetValue(c.Raw);
    const int32_t stored = c.SubID == 1   ? ConsoleRec.BridgeLightBrightness
                           : c.SubID == 2 ? ConsoleRec.BridgeScreenBrightness
                           : c.SubID == 3 ? ConsoleRec.TouchScreenBrightness
                                          : ConsoleRec.SurfaceLEDBrightness & 0x0F;
    EXPECT_EQ(stored, c.Stored) << c.SubID;
    EXPECT_EQ(p.Readout(c.SubID)->Caption(), std::to_string(c.Stored));
  }
  // From anywhere else the knob and its readout follow.
  CommandList->Execute(kOptionsGroup, 1, 0, 128, false);
  EXPECT_EQ(p.Readout(1)->Caption(), "128");
  EXPECT_EQ(std::lround(p.Knob(1)->CurveValue()), 128);
}

TEST_F(OptionsPanelForm, TheMetersPageSetsStandardsPickOffsAndLevels) {
  TOptionsForm& p = Open();
  Press(p.PageButtons[7]);
  sentCommands.clear();
  Press(p.Button("PPMButton4"));
  EXPECT_EQ(ConsoleRec.MeterStandard, 4);
  EXPECT_EQ(ConsoleRec.MeterRelease, 4667);
  EXPECT_EQ(p.Readout(31)->Caption(), "4667");
  EXPECT_EQ(p.Readout(30)->Caption(), "7");
  EXPECT_EQ(p.Button("PPMButton4")->Value(), 1);
  EXPECT_EQ(p.Button("PPMButton0")->Value(), 0);
  ASSERT_EQ(sentCommands.size(), 1u);
  EXPECT_EQ(sentCommands[0].SubID, 38);
  // A lit standard pressed again stays lit and sends nothing.
  Press(p.Button("PPMButton4"));
  EXPECT_EQ(p.Button("PPMButton4")->Value(), 1);
  EXPECT_EQ(sentCommands.size(), 1u);
  // A standard from a macro or a peer lights its key.
  CommandList->Execute(kOptionsGroup, 38, 0, 2, false);
  EXPECT_EQ(p.Button("PPMButton2")->Value(), 1);
  EXPECT_EQ(p.Button("PPMButton4")->Value(), 0);
  // Pick-offs: the output channels post-fader, every output family, the
  // peers told the code; the key lights when the console has outputs.
  sent.clear();
  Press(p.Button("OutputsBridgeButton" + std::to_string(0xE40)));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().SubID, 35);
  EXPECT_EQ(sent.back().Value, 0xE40);
  bool outputs = false;
  for (uint8_t type : {5, 6, 7, 16}) {
    if (tGroup* g = tConsole::FindGroup(type); g && g->Count() > 0 && g->Channel(0)) {
      outputs = true;
      EXPECT_EQ(g->Channel(0)->DataRec.BridgeMeterID, 0xE40);
    }
  }
  EXPECT_EQ(p.Button("OutputsBridgeButton" + std::to_string(0xE40))->Value(), outputs ? 1 : 0);
  sent.clear();
  Press(p.Button("InputsBridgeButton" + std::to_string(0x130)));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().Value, 0x130);
  // The operating level, kept for the console.
  Press(p.Button("OpLevelButton18"));
  EXPECT_EQ(IniSettings.OperatingLevel, 18);
  EXPECT_EQ(p.Button("OpLevelButton18")->Value(), 1);
  EXPECT_EQ(p.Button("OpLevelButton22")->Value(), 0);
  // The overs hold knob: 0 never clears.
  p.Knob(33)->SetValue(0);
  EXPECT_EQ(ConsoleRec.MeterOversHold, 0);
  EXPECT_EQ(p.Readout(33)->Caption(), "0");
  // Overview sizes.
  Press(p.Button("InputsOverviewButton1"));
  if (tGroup* inputs = tConsole::FindGroup(1)) {
    EXPECT_EQ(inputs->OverviewOptions & 1u, 1u);
  }
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().SubID, 36);
  EXPECT_EQ(sent.back().Value, 1);
}

TEST_F(OptionsPanelForm, TheStatusAndConsolePagesKeepTheirIniOptions) {
  TOptionsForm& p = Open();
  Press(p.PageButtons[9]);
  IniSettings.MessagePopupTime = 5;
  p.GetValues();
  EXPECT_EQ(p.Button("MessageDisplayButton")->Value(), 0);
  EXPECT_EQ(p.Readout(52)->Caption(), "5");
  // Until acknowledged: 0, the knob resting at 1 and running nothing.
  Press(p.Button("MessageDisplayButton"));
  EXPECT_EQ(IniSettings.MessagePopupTime, 0);
  EXPECT_EQ(p.Readout(52)->Caption(), "0");
  EXPECT_EQ(std::lround(p.Knob(52)->CurveValue()), 1);
  p.Knob(52)->SetValue(200);
  EXPECT_EQ(IniSettings.MessagePopupTime, 0);
  EXPECT_EQ(p.Readout(52)->Caption(), "0");
  Press(p.Button("MessageDisplayButton"));
  EXPECT_EQ(IniSettings.MessagePopupTime, 2);
  Press(p.Button("StatusButton49"));
  EXPECT_TRUE(IniSettings.OversAlerts);
  Press(p.PageButtons[8]);
  // Mirroring stays on this console.
  sent.clear();
  Press(p.Button("MirrorModeButton2"));
  EXPECT_EQ(IniSettings.MirroringMode, 2);
  EXPECT_TRUE(sent.empty());
  Press(p.Button("LoadStartupButton"));
  EXPECT_EQ(IniSettings.LoadStartup, false);
  // The card choices wait for the next start.
  if (tKXButton32* fourier = p.Button("InternalCardButton2")) {
    IniSettings.SavedInternalCardType = 1;
    IniSettings.SavedWavesEnabled = true;
    IniSettings.WavesLoopbackDisabled = true;
    const int runCard = IniSettings.InternalCardType;
    p.GetValues();
    Press(fourier);
    EXPECT_EQ(IniSettings.SavedInternalCardType, 2);
    EXPECT_EQ(IniSettings.InternalCardType, runCard);
    EXPECT_FALSE(IniSettings.SavedWavesEnabled);
    EXPECT_FALSE(IniSettings.WavesLoopbackDisabled);
    EXPECT_EQ(p.Button("WavesButton")->Value(), 0);
    EXPECT_FALSE(p.Button("WavesButton")->Enabled());
  }
}

// Both adapter rows name the chosen adapter and open the one list of the
// computer's adapters under their list key; an empty name takes the first
// network adapter, and a chosen entry is kept for the next start.
TEST_F(OptionsPanelForm, TheAdapterRowsChooseFromTheComputersAdapters) {
  const tNetAdaptersList adapters;
  ASSERT_GT(adapters.Count(), 0) << "the loopback adapter at least";
  ASSERT_NE(NoSurface, 0) << "the adapter row is offered without a surface";
  IniSettings.Network = true;
  IniSettings.NetworkAdapterName.clear();
  IniSettings.SavedWavesEnabled = false;
  IniSettings.SavedInternalCardType = 1;
  IniSettings.WavesNetworkName.clear();
  TOptionsForm& p = Open();
  EXPECT_EQ(IniSettings.NetworkAdapterName, adapters.DefaultAdapter().Description);
  EXPECT_EQ(IniSettings.WavesNetworkName, adapters.DefaultAdapter().Description);
  Press(p.PageButtons[8]);
  tKXButton32* adapterList = p.Button("NetworkAdapterButton");
  tKXButton32* wavesList = p.Button("WavesNetworkButton");
  ASSERT_NE(adapterList, nullptr);
  ASSERT_NE(wavesList, nullptr);
  EXPECT_TRUE(adapterList->Visible());
  EXPECT_FALSE(wavesList->Visible()) << "shown only while the plug-in server is chosen";

  IniSettings.NetworkAdapterName = "elsewhere";
  Press(adapterList);
  ASSERT_NE(p.NetworkListFrame, nullptr);
  EXPECT_TRUE(p.NetworkListFrame->Visible());
  ASSERT_EQ(p.NetworkListFrame->SelectList.size(), size_t(adapters.Count()));
  const int last = adapters.Count() - 1;
  EXPECT_EQ(p.NetworkListFrame->SelectList[size_t(last)].Caption, adapters.Adapter(last).Description);
  EXPECT_EQ(IniSettings.NetworkAdapterName, "elsewhere") << "a chosen name is not replaced";
  Press(p.NetworkListFrame->SelectButtons[size_t(last)]);
  EXPECT_EQ(IniSettings.NetworkAdapterName, adapters.Adapter(last).Description);
  EXPECT_EQ(adapterList->Value(), 0);
  EXPECT_FALSE(p.NetworkListFrame->Visible()) << "a choice closes the list";

  // The plug-in server chosen: its row shows and takes the same list.
  Press(p.Button("WavesButton"));
  ASSERT_TRUE(IniSettings.SavedWavesEnabled);
  EXPECT_TRUE(wavesList->Visible());
  Press(wavesList);
  EXPECT_TRUE(p.NetworkListFrame->Visible());
  Press(wavesList);
  EXPECT_FALSE(p.NetworkListFrame->Visible()) << "the list key pressed again closes the list";
  // The console network off: its adapter row goes.
  Press(p.Button("NetworkButton"));
  EXPECT_FALSE(IniSettings.Network);
  EXPECT_FALSE(adapterList->Visible());
}

// On a redundant engine the Surface page offers the fader pod: its key runs
// 600/107 through the registry, giving surface port 0 to the pod or taking
// it back, kept in Serial.ini.
TEST_F(OptionsPanelForm, ARedundantEnginesFaderPodKeyGivesItPortZero) {
  EXPECT_EQ(Open().Button("FaderPodButton"), nullptr) << "offered only on a redundant engine";
  CloseOptionsPanel();
  sys::ProcessMessages();
  testsupport::TempDir dir;
  const std::string savedFile = SerialIniFile;
  SerialIniFile = dir.file("Serial.ini");
  SetSurfacePortEnabled(0, true);
  RedundantEngine = true;
  TOptionsForm& p = Open();
  Press(p.PageButtons[0]);
  tKXButton32* pod = p.Button("FaderPodButton");
  ASSERT_NE(pod, nullptr);
  EXPECT_TRUE(pod->Visible());
  EXPECT_EQ(pod->Value(), 1);
  sent.clear();
  Press(pod);
  EXPECT_FALSE(SurfacePortEnabled(0));
  EXPECT_EQ(ini::TIniFile(SerialIniFile).ReadInteger("SerialPorts", "EnabledMask", -1) & 1, 0);
  EXPECT_EQ(pod->Value(), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].SubID, 107);
  Press(pod);
  EXPECT_TRUE(SurfacePortEnabled(0));
  EXPECT_EQ(ini::TIniFile(SerialIniFile).ReadInteger("SerialPorts", "EnabledMask", -1) & 1, 1);
  RedundantEngine = false;
  SerialIniFile = savedFile;
}

// The mouse wheel as touch turn is offered only where no surface stands;
// on a console with its bays the row is not there at all, nor its adapter
// row for the console network.
TEST_F(OptionsPanelForm, TheWheelAndAdapterRowsAreOfferedOnlyWithoutASurface) {
  const uint8_t savedNoSurface = NoSurface;
  IniSettings.Network = true;
  for (const uint8_t noSurface : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(int(noSurface));
    NoSurface = noSurface;
    TOptionsForm& p = Open();
    Press(p.PageButtons[8]);
    EXPECT_EQ(p.Button("MouseWheelButton")->Visible(), noSurface != 0);
    EXPECT_EQ(p.Button("MouseWheelButton")->Enabled(), noSurface != 0);
    EXPECT_EQ(p.Button("NetworkAdapterButton")->Visible(), noSurface != 0);
    Press(p.PageButtons[9]);
    EXPECT_FALSE(p.Button("MouseWheelButton")->Visible()) << "nor on another page";
    CloseOptionsPanel();
    sys::ProcessMessages();
  }
  NoSurface = savedNoSurface;
}

}  // namespace
