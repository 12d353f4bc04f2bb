// The Audio I-O panel's controls: what its drop-down lists offer for each
// kind of rack and socket, the commands a pick, a release or a button
// sends, the confirmations that stand before a lost setting, and the arrow
// keys that move the selected socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/RackTable.h"
#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/devices/KCICore.h"
#include "links/io/CardBoxMessages.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/HDSDIPanel.h"
#include "screens/io/SocketExpanded.h"
#include "screens/io/model/IOStore.h"
#include "links/metering/LinkHooks.h"
#include "core/model/ModelHooks.h"
#include "screens/io/SocketStrips.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestTree.h"
#include "support/ReferenceImage.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

// Rack 1 a stage rack of type 1 on MADI port 3 with a Tdif card in slot 2,
// rack 2 a CompactCrate on port 5, rack 3 a MADI card rack on port 2,
// rack 4 a stage rack of type 2 on port 7 (a shared rack, isolated).
constexpr int kStageRack = 1, kCrateRack = 2, kMadiRack = 3, kSharedRack = 4;

int CtlIn(int Rack, int Index) { return (28 + Rack) << 8 | Index; }
int CtlOut(int Rack, int Index) { return (78 + Rack) << 8 | Index; }

class AudioIOControls : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    saved = {OptocoreEnabled, OptocoreVersion, PhotonsEnabled, ConsoleSampleFrequency, IniSettings.OptocoreDevices};
    OptocoreEnabled = false;
    OptocoreVersion = 221;
    ConsoleSampleFrequency = 48000.0f;
    IniSettings.OptocoreDevices = true;
    tConsole::BuildSocketGroups(true);
    Rack(kStageRack, 1, 3);
    for (int s = 1; s <= 7; ++s) {
      RackTable[kStageRack].Slots[s][0] = 22;
      RackTable[kStageRack].Slots[s + 8][0] = 1;
    }
    RackTable[kStageRack].Slots[2][0] = 5;  // Tdif, 16 bit, no skew
    RackTable[kStageRack].Slots[2][2] = 0x02;
    RackTable[kStageRack].Slots[10][0] = 5;
    RackTable[kStageRack].Slots[3][0] = 0;  // an empty slot
    Rack(kCrateRack, 5, 5);
    Rack(kMadiRack, 25, 2);
    Rack(kSharedRack, 2, 7);
    RackTable[kSharedRack].Slots[1][0] = 22;
    RackTable[kSharedRack].Slots[9][0] = 1;
    SetRackShared(kSharedRack, true);
    RackTable[kSharedRack].ConnectState = 0;
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
    EnsureCommandList();
    for (uint16_t sub : {1, 2, 3, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 21, 22, 24, 26, 28, 32, 33})
      CommandList->CreateItem(2000, sub, "rack " + std::to_string(sub), 0,
                              [this, sub](tCommandList*, uint16_t, int32_t Index, const tCommandValue& V, bool Local) {
                                commands.push_back(std::to_string(sub) + " " + std::to_string(Index) + " " +
                                                   std::to_string(V.Int) + (Local ? "" : " peer"));
                                Apply(sub, Index, V.Int);
                              },
                              -1, 0x7FFFFFFF);
    form = new TAudioIOForm(nullptr);
    form->FormCreate();
  }
  void TearDown() override {
    OperatorLockHooks = {};
    delete ActiveConfirmForm;
    delete form;
    // The boxes the panel closed (the conform's "please wait") free
    // themselves on a posted message.
    sys::ProcessMessages();
    FreeCommandList();
    std::tie(OptocoreEnabled, OptocoreVersion, PhotonsEnabled, ConsoleSampleFrequency, IniSettings.OptocoreDevices) =
        saved;
    ConsoleWorld::TearDown();
  }
  static void Rack(int r, int type, int port) {
    RackTable[r].RackType = uint8_t(type);
    RackTable[r].EnginePort = uint8_t(port);
    RackTable[r].ChannelMode = 57;
    RackTable[r].PortType = 2;
  }
  // What the recorded commands change, so that the panel shows it again.
  static void Apply(uint16_t sub, int32_t Index, int32_t Value) {
    const int group = Index >> 8;
    const bool in = group < 78;
    const int rack = in ? group - 28 : group - 78;
    const int slot = (Index & 0xFF) / 8 + (in ? 1 : 9);
    if (sub == 1 && rack >= 0 && rack < kRackCount) RackTable[rack].Slots[slot][0] = uint8_t(Value);
    if (sub == 6 && rack >= 0 && rack < kRackCount) RackTable[rack].Slots[slot][2] = uint8_t(Value);
    if (sub == 8) RackTable[Index].ConnectState = uint8_t(Value);
    if (sub == 18 && rack >= 0 && rack < kRackCount)
      RackTable[rack].Slots[slot][4] = uint8_t(Value ? RackTable[rack].Slots[slot][4] | 0x02 : 0);
    if (sub == 19 && rack >= 0 && rack < kRackCount)
      RackTable[rack].Slots[slot][4] = uint8_t(Value ? RackTable[rack].Slots[slot][4] | 0x04 : RackTable[rack].Slots[slot][4] & ~0x04);
    if (sub == 14 || sub == 15) {
      const uint8_t bit = sub == 14 ? 0x04 : 0x08;
      RackTable[Index].Flags = uint8_t(Value ? RackTable[Index].Flags | bit : RackTable[Index].Flags & ~bit);
    }
  }
  // A finger on the panel at the middle of the control: down and up, as
  // the screen reports them, so that the control on top takes it.
  void Tap(const ui::TControl* c) {
    int x = c->Left() + c->Width() / 2, y = c->Top() + c->Height() / 2;
    for (const ui::TWinControl* p = c->Parent(); p && p != form; p = p->Parent()) {
      x += p->Left();
      y += p->Top();
    }
    form->MouseInput(ui::TCustomForm::TMouseAction::Down, ui::TMouseButton::mbLeft, ui::ssLeft, x, y);
    form->MouseInput(ui::TCustomForm::TMouseAction::Up, ui::TMouseButton::mbLeft, {}, x, y);
  }
  static void Press(tKXButton32* b, bool On) {
    b->SetValue(On ? 1 : 0);
    if (b->OnChange) b->OnChange(b);
  }
  std::vector<std::string> ListCaptions() const {
    std::vector<std::string> v;
    for (const auto& e : form->SelectFrame->SelectList) v.push_back(e.Caption);
    return v;
  }
  void Pick(const std::string& Caption) {
    auto& list = form->SelectFrame->SelectList;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].Caption == Caption) {
        form->SelectFrame->SelectIndex = int(i);
        form->SelectFrame->SelectChangeEvent(form->SelectFrame);
        return;
      }
    ADD_FAILURE() << "no entry " << Caption;
  }
  void Answer(bool Yes) {
    ASSERT_NE(form->ConfirmForm, nullptr);
    tConfirmForm* f = form->ConfirmForm;
    f->ButtonChange(Yes ? f->YesButton : f->NoButton);
  }
  void Select(int Rack, int Slot, int Channel, bool Output = false) {
    form->ChangePort(Rack);
    TSocketChannelForm* s = Output ? static_cast<TSocketChannelForm*>(form->OutputSocketForms[size_t(Slot)][size_t(Channel)])
                                   : form->InputSocketForms[size_t(Slot)][size_t(Channel)];
    form->ChannelTouched(*s);
  }
  // The operator lock keeps every change in the live state.
  static void LockEverything(bool On) {
    OperatorLockHooks.SecurityState = On ? std::function<int()>([] { return int(lsLive); }) : nullptr;
    OperatorLockHooks.LiveRestrictions = On ? std::function<uint32_t()>([] { return ~0u; }) : nullptr;
  }
  // The gain offsets cleared on the engine: the channels of the rack slot
  // state messages that carry the reset.
  static std::vector<int> ResetChannels(modeltest::tEngineCapture& Engine) {
    std::vector<int> v;
    for (const auto& m : Engine.Take())
      if (m.Module() == 11 && m.Parameter() == 40 && m.Data() == 4) v.push_back(m.Channel());
    return v;
  }
  std::tuple<bool, int, int, float, bool> saved;
  TAudioIOForm* form = nullptr;
  std::vector<std::string> commands;
};

TEST(AudioIOLists, CardTypesFollowTheRackTypeTheSideAndTheRate) {
  struct Case {
    int rack;
    bool input;
    int index;
    bool mode96k;
    std::vector<int> want;
  };
  const Case cases[] = {
      {3, true, 0, false, {21, 22, 1, 4, 3, 7, 6, 8, 5, 9}},
      {5, false, 0, true, {21, 22, 1, 4, 3, 7, 6, 10, 12, 11}},
      {4, true, 0, false, {22, 4}},
      {4, false, 0, true, {1, 3}},
      {7, true, 10, false, {}},
      {7, true, 30, false, {22, 4}},
      {7, false, 20, false, {1, 3, 8}},
      {7, false, 40, false, {}},
      {10, true, 0, false, {21, 22, 84, 4, 7, 80, 82, 85}},
      {10, false, 0, false, {1, 3, 7, 81, 83}},
      {23, false, 0, false, {3}},
      {31, true, 0, false, {25}},
      {51, true, 0, false, {51, 85, 22}},
      {1, true, 0, false, {21, 22, 4, 7, 6, 5}},
      {1, false, 0, false, {1, 3, 7, 6, 8, 5, 9}},
      {1, false, 0, true, {1, 3, 7, 6}},
      {2, true, 0, true, {21, 22, 4, 7, 6, 10, 12, 11}},
      {2, false, 0, false, {1, 3, 7, 6, 8, 12, 11}},
      {8, true, 0, false, {20, 21, 22, 23, 25, 26, 27, 29, 30, 31, 34, 36, 37}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CardTypeChoices(c.rack, c.input, c.index, c.mode96k), c.want) << c.rack << " " << c.input << " " << c.index;
  // The card-slot racks name a card family like its rack type.
  EXPECT_EQ(CardTypeChoiceName(8, 21), RackTypeName(41));
  EXPECT_EQ(CardTypeChoiceName(1, 22), "Mic");
}

TEST_F(AudioIOControls, DeviceTypesDependOnThePortAndTheOptocoreSettings) {
  // A MADI port: the wired types; the rack's port type 2 adds 10 and 20.
  EXPECT_EQ(DeviceTypeChoices(kStageRack, false), (std::vector<int>{1, 3, 2, 4, 7, 5, 11, 8, 25, 33, 26, 10, 20}));
  EXPECT_EQ(DeviceTypeChoices(kStageRack, true), (std::vector<int>{2, 4, 7, 5, 11, 8, 25, 33, 26, 10, 20}));
  // An Optocore port: no wired types; the Optocore devices while offered.
  RackTable[kStageRack].EnginePort = 140;
  RackTable[kStageRack].PortType = 3;
  EXPECT_EQ(DeviceTypeChoices(kStageRack, true), (std::vector<int>{2, 4, 5, 8, 9, 6, 24, 23, 31, 35, 36, 37}));
  IniSettings.OptocoreDevices = false;
  OptocoreVersion = kOptocoreOldVersion;
  EXPECT_EQ(DeviceTypeChoices(kStageRack, false), (std::vector<int>{1, 3, 2, 4, 5, 8, 9, 6}));
  // A card slot: the card families as rack types; 53 only at 48 kHz.
  RackTable[kStageRack].EnginePort = 32;
  const auto slot48 = DeviceTypeChoices(kStageRack, false);
  EXPECT_NE(std::find(slot48.begin(), slot48.end(), 53), slot48.end());
  EXPECT_EQ(std::find(slot48.begin(), slot48.end(), 40), slot48.end());
  ConsoleSampleFrequency = 96000.0f;
  const auto slot96 = DeviceTypeChoices(kStageRack, false);
  EXPECT_EQ(std::find(slot96.begin(), slot96.end(), 53), slot96.end());
}

TEST_F(AudioIOControls, AddPortOffersOnlyTypesWithAFreePortAndOneOfEachSingleDevice) {
  const auto listed = AddPortChoices(false);
  ASSERT_FALSE(listed.empty());
  for (int t : listed) EXPECT_NE(FirstFreeEnginePort(t), 0) << t;
  EXPECT_EQ(listed.front(), FirstFreeEnginePort(1) ? 1 : listed.front());
  const bool had28 = std::find(listed.begin(), listed.end(), 28) != listed.end();
  RackTable[kMadiRack].RackType = 28;
  const auto after = AddPortChoices(false);
  EXPECT_EQ(std::find(after.begin(), after.end(), 28), after.end());
  (void)had28;
  // 96 kHz: no types 1 and 3.
  const auto high = AddPortChoices(true);
  EXPECT_EQ(std::find(high.begin(), high.end(), 1), high.end());
  EXPECT_EQ(std::find(high.begin(), high.end(), 3), high.end());
}

TEST_F(AudioIOControls, ConnectionsLeaveOutPortsOtherRacksHold) {
  // Racks hold MADI ports 2, 5 and 7; rack 1 sits on 3. A dual-port entry
  // needs the port above free as well.
  for (int r = 1; r <= 4; ++r) RackTable[r].Flags = 0;
  EXPECT_EQ(ConnectionChoices(kStageRack, false), (std::vector<int32_t>{1, 3, 3 | 0x20000, 4, 6, 8, 32, 33}));
  EXPECT_EQ(ConnectionChoices(kStageRack, true), (std::vector<int32_t>{3 | 0x10000, 32, 33}));
  // A rack marked for the second port of its pair holds the port above
  // its own: rack 3 on port 2 holds 3 as well.
  RackTable[kMadiRack].Flags = 0x40;
  EXPECT_EQ(ConnectionChoices(kStageRack, false), (std::vector<int32_t>{1, 4, 6, 8, 32, 33}));
  // A rack of type 6 goes on the loops only: devices 10 to 23 of both,
  // less the one another rack holds.
  OptocoreEnabled = true;
  OptocoreVersion = 221;
  PhotonsEnabled = 3;
  RackTable[kStageRack].RackType = 6;
  RackTable[kCrateRack].EnginePort = 128 + 12;
  const auto loops = ConnectionChoices(kStageRack, false);
  ASSERT_EQ(loops.size(), 27u);
  EXPECT_EQ(loops.front(), 138);
  EXPECT_EQ(std::count(loops.begin(), loops.end(), 140), 0);
  EXPECT_EQ(loops.back(), 215);
  EXPECT_EQ(ConnectionChoiceName(140), "Opto 1.13");
  EXPECT_EQ(ConnectionChoiceName(192 + 3), "Opto 2.04");
  EXPECT_EQ(ConnectionChoiceName(48), "Opto 1.30");
  EXPECT_EQ(ConnectionChoiceName(83), "Opto 2.33");
}

TEST_F(AudioIOControls, ReleasingTheConnectionListDisconnectsOnlyAfterAYes) {
  form->ChangePort(kStageRack);
  Press(form->ConnectionButton, true);
  ASSERT_TRUE(form->SelectFrame->Visible());
  Pick(ConnectionChoiceName(4));
  EXPECT_EQ(commands, std::vector<std::string>{"3 1 4"});
  commands.clear();
  for (bool yes : {false, true}) {
    Press(form->ConnectionButton, true);
    Press(form->ConnectionButton, false);
    Answer(yes);
  }
  EXPECT_EQ(commands, std::vector<std::string>{"3 1 0"});
  // A rack without a port: the release asks nothing and changes nothing.
  RackTable[kStageRack].EnginePort = 0;
  commands.clear();
  Press(form->ConnectionButton, true);
  Press(form->ConnectionButton, false);
  EXPECT_EQ(form->ConfirmForm, nullptr);
  EXPECT_TRUE(commands.empty());
}

TEST_F(AudioIOControls, CopyTargetsAreOtherCopyableRacksNotTakenByAnother) {
  const auto all = CopyToChoices(kStageRack);
  EXPECT_EQ(std::find(all.begin(), all.end(), kStageRack), all.end());
  for (int r : all) EXPECT_TRUE(RackCopyable(r) || RackTable[r].EnginePort == 15 || RackTable[r].EnginePort == 20);
  ASSERT_NE(std::find(all.begin(), all.end(), kSharedRack), all.end());
  // Rack 4 taken by rack 2's copy: not offered to rack 1, still to rack 2.
  RackTable[kCrateRack].CopyToRack = kSharedRack;
  const auto taken = CopyToChoices(kStageRack);
  EXPECT_EQ(std::find(taken.begin(), taken.end(), kSharedRack), taken.end());
  const auto own = CopyToChoices(kCrateRack);
  EXPECT_NE(std::find(own.begin(), own.end(), kSharedRack), own.end());
  // Type 4 racks are never targets.
  RackTable[kSharedRack].RackType = 4;
  RackTable[kCrateRack].CopyToRack = 0;
  const auto noPCrate = CopyToChoices(kStageRack);
  EXPECT_EQ(std::find(noPCrate.begin(), noPCrate.end(), kSharedRack), noPCrate.end());
}

TEST_F(AudioIOControls, ACardPickedFromTheListGoesToItsSideOfTheSlotPair) {
  Select(kStageRack, 0, 0);  // slot 1, Mic
  Press(form->CardTypeButton, true);
  ASSERT_TRUE(form->SelectFrame->Visible());
  EXPECT_EQ(ListCaptions(), (std::vector<std::string>{"Line in", "Mic", "AES in", "AES i/o", "Adat", "Tdif"}));
  // The list offers the input side; "Line in" for slot 1.
  Pick("Line in");
  EXPECT_EQ(commands, std::vector<std::string>{"1 " + std::to_string(CtlIn(kStageRack, 0)) + " 21"});
  EXPECT_FALSE(form->SelectFrame->Visible());
  EXPECT_EQ(form->CardTypeButton->Value(), 0);
  EXPECT_EQ(form->CardTypeLabel->Caption(), "Line in");
  // A two-way card fills both slots of the pair.
  commands.clear();
  Press(form->CardTypeButton, true);
  Pick("AES i/o");
  EXPECT_EQ(commands, (std::vector<std::string>{"1 " + std::to_string(CtlIn(kStageRack, 0)) + " 7",
                                                "1 " + std::to_string(CtlOut(kStageRack, 0)) + " 7"}));
  // Replaced by a one-way card: the pair's other half is cleared first.
  commands.clear();
  Press(form->CardTypeButton, true);
  Pick("Mic");
  EXPECT_EQ(commands, (std::vector<std::string>{"1 " + std::to_string(CtlOut(kStageRack, 0)) + " 0",
                                                "1 " + std::to_string(CtlIn(kStageRack, 0)) + " 22"}));
  // An output-only card chosen on the input side moves to the output slot.
  commands.clear();
  form->ChangeCardType(CtlIn(kStageRack, 8), 1);
  EXPECT_EQ(commands, (std::vector<std::string>{"1 " + std::to_string(CtlIn(kStageRack, 8)) + " 0",
                                                "1 " + std::to_string(CtlOut(kStageRack, 8)) + " 1"}));
}

TEST_F(AudioIOControls, ReleasingTheListEmptiesACardOnlyAfterAYes) {
  // An empty slot: the release changes nothing and asks nothing.
  Select(kStageRack, 2, 0);
  Press(form->CardTypeButton, true);
  Press(form->CardTypeButton, false);
  EXPECT_FALSE(form->SelectFrame->Visible());
  EXPECT_EQ(form->ConfirmForm, nullptr);
  EXPECT_TRUE(commands.empty());
  // A slot with a card: asked; No keeps it, Yes empties it.
  Select(kStageRack, 0, 0);
  for (bool yes : {false, true}) {
    Press(form->CardTypeButton, true);
    Press(form->CardTypeButton, false);
    ASSERT_NE(form->ConfirmForm, nullptr);
    EXPECT_EQ(form->ConfirmForm->MessageLines(),
              (std::vector<std::string>{"This will lose all current settings for this device.", "Continue?"}));
    Answer(yes);
    EXPECT_EQ(commands.size(), yes ? 1u : 0u);
  }
  EXPECT_EQ(commands, std::vector<std::string>{"1 " + std::to_string(CtlIn(kStageRack, 0)) + " 0"});
  // Without a selected socket the card button does nothing.
  form->ChangePort(kStageRack);
  Press(form->CardTypeButton, true);
  EXPECT_FALSE(form->SelectFrame->Visible());
  EXPECT_EQ(form->CardTypeButton->Value(), 0);
}

TEST_F(AudioIOControls, TheDeviceTypeChangesAfterTheWarningOnly) {
  form->ChangePort(kStageRack);
  Press(form->DeviceTypeButton, true);
  ASSERT_TRUE(form->SelectFrame->Visible());
  EXPECT_EQ(ListCaptions().size(), DeviceTypeChoices(kStageRack, false).size());
  Pick(RackTypeName(5));
  Answer(false);
  EXPECT_TRUE(commands.empty());
  Press(form->DeviceTypeButton, true);
  Pick(RackTypeName(5));
  EXPECT_EQ(form->ConfirmForm->MessageLines().front(), "This will lose all current settings for this device.");
  Answer(true);
  EXPECT_EQ(commands, std::vector<std::string>{"2 1 5"});
  // One list at a time: opening the copy-to list closes the device list.
  Press(form->DeviceTypeButton, true);
  Press(form->RackCopyToButton, true);
  EXPECT_EQ(form->DeviceTypeButton->Value(), 0);
  EXPECT_EQ(form->ActiveDropDownButton, form->RackCopyToButton);
  // Released without a pick while nothing is copied: nothing.
  Press(form->RackCopyToButton, false);
  EXPECT_EQ(commands, std::vector<std::string>{"2 1 5"});
}

TEST_F(AudioIOControls, TDIFWordAndSkewKeepTheOtherHalfOfTheParameter) {
  Select(kStageRack, 1, 0);  // slot 2, Tdif 0x02
  ASSERT_TRUE(form->TDIFWordButtons[1]->Visible());
  EXPECT_EQ(form->TDIFWordButtons[0]->Value(), 1);
  EXPECT_EQ(form->TDIFSkewButtons[2]->Value(), 1);
  Press(form->TDIFWordButtons[1], true);
  Press(form->TDIFSkewButtons[3], true);
  const std::string socket = std::to_string(CtlIn(kStageRack, 8));
  EXPECT_EQ(commands, (std::vector<std::string>{"6 " + socket + " 18", "6 " + socket + " 19"}));
  EXPECT_EQ(form->TDIFWordButtons[1]->Value(), 1);
  EXPECT_EQ(form->TDIFSkewButtons[3]->Value(), 1);
  EXPECT_EQ(form->TDIFSkewButtons[2]->Value(), 0);
  // Other cards show no TDIF buttons.
  Select(kStageRack, 0, 0);
  EXPECT_FALSE(form->TDIFWordButtons[0]->Visible());
}

TEST_F(AudioIOControls, AnHDSDICardsKeyOpensItsPanelWhichFollowsTheSelectedCard) {
  IOStore.HDSDIList = NewHDSDIList();
  InstallHDSDICardLink();
  for (int s : {4, 5}) RackTable[kStageRack].Slots[s][0] = RackTable[kStageRack].Slots[s + 8][0] = 11;
  Select(kStageRack, 0, 0);
  EXPECT_FALSE(form->HDSDISetupButton->Visible());
  Select(kStageRack, 3, 2);
  ASSERT_TRUE(form->HDSDISetupButton->Visible());
  Press(form->HDSDISetupButton, true);
  THDSDIForm* panel = HDSDIForm;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Rack, kStageRack);
  EXPECT_EQ(panel->Slot, 3);
  EXPECT_EQ(form->HDSDISetupButton->Value(), 1);
  // The other card's output socket: the open panel moves to that card.
  Select(kStageRack, 4, 0, true);
  EXPECT_EQ(panel->Slot, 4);
  EXPECT_EQ(form->HDSDISetupButton->Value(), 1);
  // Released, the key closes it.
  Press(form->HDSDISetupButton, false);
  EXPECT_EQ(HDSDIForm, nullptr);
  delete panel;
  LinkScreenHooks.ReceiveHDSDIMessage = nullptr;
  ModelScreenHooks.SendHDSDISettings = nullptr;
  ModelScreenHooks.ResetHDSDISettings = nullptr;
  IOStore = tIOStore();
}

TEST_F(AudioIOControls, LeavingIsolationAsksAndOtherStatesSwitchAtOnce) {
  form->ChangePort(kSharedRack);
  EXPECT_TRUE(form->RackIsolateButton->Value());
  Press(form->RackReceiveOnlyButton, true);
  EXPECT_EQ(form->RackReceiveOnlyButton->Value(), 0);
  ASSERT_NE(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->ConfirmForm->MessageLines().front(),
            "You are about to overwrite this port's audio settings on this console");
  Answer(false);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(form->RackIsolateButton->Value(), 1);
  Press(form->RackFullControlButton, true);
  EXPECT_EQ(form->ConfirmForm->MessageLines().back(), "This may affect live audio.  Is this OK?");
  Answer(true);
  EXPECT_EQ(commands, std::vector<std::string>{"8 4 2"});
  EXPECT_EQ(form->RackFullControlButton->Value(), 1);
  // From full control to receive only: no question.
  Press(form->RackReceiveOnlyButton, true);
  EXPECT_EQ(form->ConfirmForm, nullptr);
  EXPECT_EQ(commands.back(), "8 4 1");
}

TEST_F(AudioIOControls, MADIModeSplitAndSlotEnableButtonsSendTheirCommands) {
  // The MADI frame of a MADI card rack at 96 kHz.
  ConsoleSampleFrequency = 96000.0f;
  form->ChangePort(kMadiRack);
  ASSERT_TRUE(form->SmuxButton->Visible());
  Press(form->SmuxButton, true);
  Press(form->HispeedButton, true);
  EXPECT_EQ(commands, (std::vector<std::string>{"28 3 2", "28 3 3"}));
  commands.clear();
  // A card split: the button stays as it is until the warning is accepted.
  Select(kSharedRack, 0, 0);
  ASSERT_TRUE(form->SplitCardButton->Visible());
  Press(form->SplitCardButton, true);
  EXPECT_EQ(form->SplitCardButton->Value(), 0);
  ASSERT_NE(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->ConfirmForm->MessageLines(),
            (std::vector<std::string>{"This changes the audio outputs for this rack",
                                      "and will unroute anything already routed to this output card.", "Continue?"}));
  Answer(false);
  EXPECT_TRUE(commands.empty());
  Press(form->SplitCardButton, true);
  Answer(true);
  const std::string socket = std::to_string(CtlIn(kSharedRack, 0));
  EXPECT_EQ(commands, std::vector<std::string>{"18 " + socket + " 1"});
  EXPECT_EQ(form->SplitCardButton->Value(), 1);
  Press(form->SplitCardButton, false);
  EXPECT_EQ(form->ConfirmForm->MessageLines()[1], "and clears all gain offsets on the split outputs,");
  Answer(true);
  EXPECT_EQ(commands.back(), "18 " + socket + " 0");
  commands.clear();
  // A card's place on the loops: an input card takes 0, an output card
  // this console's own ID, either 255 when switched off.
  const uint8_t own = OwnOptocoreID[0];
  OwnOptocoreID[0] = 6;
  form->ChangePort(kStageRack);
  Press(form->SlotEnableButtons[0], true);
  Press(form->SlotEnableButtons[9], true);
  Press(form->SlotEnableButtons[9], false);
  OwnOptocoreID[0] = own;
  EXPECT_EQ(commands, (std::vector<std::string>{"21 " + std::to_string(CtlIn(kStageRack, 0)) + " 0",
                                                "21 " + std::to_string(CtlOut(kStageRack, 8)) + " 6",
                                                "21 " + std::to_string(CtlOut(kStageRack, 8)) + " 255"}));
}

TEST_F(AudioIOControls, EnableAllSendsOneSeriesEndingWithTheRefreshingCommand) {
  tRackRec& r = RackTable[kStageRack];
  for (int s = 4; s <= 7; ++s) r.Slots[s][0] = 0;
  r.Slots[1][5] = 0;    // enabled
  r.Slots[2][5] = 255;  // disabled
  r.Slots[4][0] = 22;
  r.Slots[4][5] = 255;  // disabled
  form->ChangePort(kStageRack);
  Press(form->EnableAllInputsButton, true);
  EXPECT_EQ(commands, (std::vector<std::string>{"22 " + std::to_string(CtlIn(kStageRack, 8)) + " 0",
                                                "21 " + std::to_string(CtlIn(kStageRack, 24)) + " 0"}));
  commands.clear();
  // Outputs: only cards that no other console feeds and that no split
  // holds take this console's ID.
  const uint8_t own = OwnOptocoreID[0];
  OwnOptocoreID[0] = 6;
  for (int s = 9; s <= 15; ++s) r.Slots[s][5] = 3;  // fed by another console
  r.Slots[9][5] = 255;
  r.Slots[11][5] = 6;
  r.Slots[12][5] = 255;
  r.Slots[4][4] = 0x02;  // slot 12 is a split card's output
  Press(form->EnableAllOutputsButton, true);
  OwnOptocoreID[0] = own;
  EXPECT_EQ(commands, std::vector<std::string>{"21 " + std::to_string(CtlOut(kStageRack, 0)) + " 6"});
}

TEST_F(AudioIOControls, ConformCardTakesTheCardTheHardwareReports) {
  RackTable[kStageRack].DeviceData.SlotData[0] = 4 << 8;
  ASSERT_EQ(RackSlotCardType(kStageRack, 1), 4);
  Select(kStageRack, 0, 3);
  ASSERT_TRUE(form->AutoConformCardButton->Visible());
  Press(form->AutoConformCardButton, true);
  EXPECT_EQ(commands, std::vector<std::string>{"1 " + std::to_string(CtlIn(kStageRack, 3)) + " 4"});
  EXPECT_EQ(form->AutoConformCardButton->Value(), 0);
}

TEST_F(AudioIOControls, TheGlobalKeysSwitchEverySharedRackAndAskOnlyWhenOneIsIsolated) {
  // Racks 4 (isolated) and 2 (receive only) shared; racks 1 and 3 not.
  SetRackShared(kStageRack, false);
  SetRackShared(kMadiRack, false);
  SetRackShared(kCrateRack, true);
  RackTable[kCrateRack].ConnectState = 1;
  form->ChangePort(kStageRack);
  Press(form->GlobalConnectStateButtons[2], true);
  EXPECT_EQ(form->GlobalConnectStateButtons[2]->Value(), 0);
  ASSERT_NE(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->ConfirmForm->MessageLines().front(),
            "You are about to update all shared devices with settings from this console.");
  Answer(false);
  EXPECT_TRUE(commands.empty());
  Press(form->GlobalConnectStateButtons[1], true);
  Answer(true);
  // Rack 2 is already receiving: only rack 4 is switched.
  EXPECT_EQ(commands, std::vector<std::string>{"8 4 1"});
  // None isolated now: full control switches at once.
  Press(form->GlobalConnectStateButtons[2], true);
  EXPECT_EQ(form->ConfirmForm, nullptr);
  EXPECT_EQ(commands, (std::vector<std::string>{"8 4 1", "8 2 2", "8 4 2"}));
  commands.clear();
  Press(form->GlobalConnectStateButtons[0], true);
  EXPECT_EQ(commands, (std::vector<std::string>{"8 2 0", "8 4 0"}));
}

TEST_F(AudioIOControls, ArrowKeysStepThroughTheVisibleStripsAndWrapRows) {
  form->ChangePort(kStageRack);
  form->FormKeyDown(39);  // nothing selected: nothing
  EXPECT_EQ(form->AssignedSocketForm, nullptr);
  Select(kStageRack, 0, 0);
  struct Step {
    int key;
    int socket;
  };
  // Right along the row of first sockets, Left back, Down to the second
  // row; Left from its first strip would wrap to the first row's last
  // strip, slot 16, which a rack of type 1 lacks: the selection stays;
  // Up to the first row.
  const Step steps[] = {{39, CtlIn(kStageRack, 8)}, {37, CtlIn(kStageRack, 0)}, {40, CtlIn(kStageRack, 1)},
                        {37, CtlIn(kStageRack, 1)}, {38, CtlIn(kStageRack, 0)}};
  for (const Step& s : steps) {
    form->FormKeyDown(s.key);
    ASSERT_NE(form->AssignedSocketForm, nullptr);
    EXPECT_EQ(form->AssignedSocketForm->SocketNumber(), s.socket) << s.key;
  }
  // Up from the first row: stays. Right from slot 7 meets the missing
  // slot 8: stays.
  Select(kStageRack, 3, 0);
  form->FormKeyDown(38);
  EXPECT_EQ(form->AssignedSocketForm->SocketNumber(), CtlIn(kStageRack, 24));
  Select(kStageRack, 6, 2);
  form->FormKeyDown(39);
  EXPECT_EQ(form->AssignedSocketForm->SocketNumber(), CtlIn(kStageRack, 50));
  // The key reaches the panel through the window system while a strip is
  // selected.
  form->KeyDownInput(37, 0);
  EXPECT_EQ(form->AssignedSocketForm->SocketNumber(), CtlIn(kStageRack, 42));
}

}  // namespace

namespace {

// The card list open under the card row of a selected Tdif socket.
TEST_F(AudioIOControls, LooksAsDesignedWithTheCardList) {
  Select(kStageRack, 1, 0);
  Press(form->CardTypeButton, true);
  form->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/screens/io/reference", "audio_io_card_list"));
}

}  // namespace

namespace {

tController* SocketControl(int Socket, uint8_t Parameter) {
  tChannel* ch = TheConsole->FindChannelID(uint16_t(Socket));
  if (!ch) return nullptr;
  if ((Socket >> 8) < 78) {
    tInputSocketModule* m = InputSocketOf(ch);
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  tOutputSocketModule* m = OutputSocketOf(ch);
  return m ? m->FindController(0, Parameter) : nullptr;
}

// "default rack" asks first, and only a yes puts every socket option of
// the selected rack back to its default; another rack keeps its own.
TEST_F(AudioIOControls, DefaultRackPutsTheRacksSocketOptionsBackWhenTheOperatorAgrees) {
  struct tOption {
    int Socket;
    uint8_t Parameter;
    float Set;
  } options[] = {{CtlIn(kStageRack, 0), 134, 20.0f}, {CtlIn(kStageRack, 9), 131, 1.0f},
                 {CtlIn(kStageRack, 4), 137, 1.0f},  {CtlOut(kStageRack, 0), 144, 1.0f},
                 {CtlOut(kStageRack, 3), 147, 3.0f}};
  tController* other = SocketControl(CtlIn(kCrateRack, 0), 134);
  ASSERT_NE(other, nullptr);
  const auto set = [&] {
    for (const tOption& o : options) {
      tController* c = SocketControl(o.Socket, o.Parameter);
      ASSERT_NE(c, nullptr) << o.Socket << "/" << int(o.Parameter);
      c->SetFromSurfaceNow(false, o.Set);
    }
    other->SetFromSurfaceNow(false, 20.0f);
  };
  ASSERT_NO_FATAL_FAILURE(set());
  form->ChangePort(kStageRack);
  form->RefreshCardValues();
  ASSERT_TRUE(form->DefaultRackButton->Visible());
  Press(form->DefaultRackButton, true);
  Answer(false);
  EXPECT_EQ(form->DefaultRackButton->Value(), 0);
  for (const tOption& o : options) EXPECT_EQ(SocketControl(o.Socket, o.Parameter)->NextValue, o.Set) << int(o.Parameter);
  Press(form->DefaultRackButton, true);
  Answer(true);
  EXPECT_EQ(form->DefaultRackButton->Value(), 0);
  for (const tOption& o : options) {
    tController* c = SocketControl(o.Socket, o.Parameter);
    EXPECT_EQ(c->NextValue, c->Lib->DefaultValue) << o.Socket << "/" << int(o.Parameter);
    EXPECT_NE(c->NextValue, o.Set) << o.Socket << "/" << int(o.Parameter);
  }
  EXPECT_EQ(other->NextValue, 20.0f) << "another rack's socket";
  // The key stands only for the racks whose sockets it knows.
  form->ChangePort(kMadiRack);
  form->RefreshCardValues();
  EXPECT_FALSE(form->DefaultRackButton->Visible());
}

// "unroute all outputs" and "clear all copies" ask only when there is
// something to clear; agreed, the rack's outputs lose their sources, its
// outputs stop being copy destinations and racks copying into it stop.
TEST_F(AudioIOControls, TheRacksOutputsLoseTheirRoutesAndCopiesWhenTheOperatorAgrees) {
  std::vector<int32_t> clearedCopies;
  CommandList->CreateItem(2010, 1, "Copy Audio signal", 0,
                          [&](tCommandList*, uint16_t, int32_t Index, const tCommandValue& V, bool Local) {
                            if (V.Int == 0 && Local) clearedCopies.push_back(Index);
                          },
                          -1, 0x7FFFFFFF);
  form->ChangePort(kStageRack);
  form->RefreshCardValues();
  // Nothing routed or copied: the keys only go back up.
  for (tKXButton32* b : {form->UnrouteAllOutputsButton, form->ClearAllCopiesButton}) {
    Press(b, true);
    EXPECT_EQ(form->ConfirmForm, nullptr) << b->Name;
    EXPECT_EQ(b->Value(), 0) << b->Name;
  }
  // The first output of slot 9 (a card) is fed by the first input channel.
  tController* source = SocketControl(CtlOut(kStageRack, 0), 0);
  ASSERT_NE(source, nullptr);
  source->DirectInput(CurrentAutomationTime(), modsupport::RouteValue(int32_t(0x0100u << 16)));
  ASSERT_NE(modsupport::RouteOf(source->OutputValue), 0);
  Press(form->UnrouteAllOutputsButton, true);
  Answer(false);
  EXPECT_NE(modsupport::RouteOf(source->OutputValue), 0) << "refused";
  Press(form->UnrouteAllOutputsButton, true);
  Answer(true);
  EXPECT_EQ(modsupport::RouteOf(source->OutputValue), 0);
  EXPECT_EQ(form->UnrouteAllOutputsButton->Value(), 0);
  // The CompactCrate copies its inputs into this rack; an output is shown
  // as copied to.
  RackTable[kCrateRack].CopyToRack = kStageRack;
  tController* copied = SocketControl(CtlOut(kStageRack, 1), 226);
  ASSERT_NE(copied, nullptr);
  copied->DirectInput(CurrentAutomationTime(), modsupport::RouteValue(int32_t(uint32_t(CtlIn(kCrateRack, 1)) << 16)));
  ASSERT_GT(modsupport::RouteOf(copied->OutputValue), 0);
  // Only outputs of slots holding a card count: slot 11 (outputs 16 to
  // 23) is emptied.
  RackTable[kStageRack].Slots[11][0] = 0;
  commands.clear();
  Press(form->ClearAllCopiesButton, true);
  Answer(true);
  EXPECT_EQ(form->ClearAllCopiesButton->Value(), 0);
  EXPECT_TRUE(std::find(clearedCopies.begin(), clearedCopies.end(), CtlOut(kStageRack, 16)) == clearedCopies.end());
  EXPECT_TRUE(std::find(clearedCopies.begin(), clearedCopies.end(), CtlOut(kStageRack, 0)) != clearedCopies.end());
  EXPECT_TRUE(std::find(clearedCopies.begin(), clearedCopies.end(), CtlOut(kStageRack, 55)) != clearedCopies.end());
  EXPECT_EQ(commands, (std::vector<std::string>{"11 " + std::to_string(kCrateRack) + " 0 peer"}));
}

}  // namespace

namespace {

// A rack on a card slot follows its card only between a Nerida card and
// the others; a card of the same kind keeps the type chosen for it.
TEST_F(AudioIOControls, ACardSlotRackTakesTheTypeItsCardReportsOnlyAcrossNerida) {
  ASSERT_EQ(KCISlots[0], nullptr);
  KCISlots[0] = new tKCISlot(0);
  struct tCase {
    int RackType;
    uint8_t Card;
    int Retyped;  // 0: kept
  } cases[] = {{40, 21, 0}, {51, 22, 42}, {40, 31, 51}, {79, 31, 0}, {51, 31, 0}, {41, 0, 0}};
  constexpr int kSlotRack = 5;
  for (const tCase& c : cases) {
    Rack(kSlotRack, c.RackType, 32);
    RackTable[kSlotRack].Flags = 0x03;
    KCISlots[0]->CardType = c.Card;
    commands.clear();
    form->AutoConformKCI(kSlotRack);
    if (c.Retyped) {
      EXPECT_EQ(commands, (std::vector<std::string>{"2 5 " + std::to_string(c.Retyped)})) << c.RackType << "/" << int(c.Card);
      EXPECT_EQ(RackTable[kSlotRack].Flags & 0x03, 0) << c.RackType << "/" << int(c.Card);
    } else {
      EXPECT_TRUE(commands.empty()) << c.RackType << "/" << int(c.Card);
      EXPECT_EQ(RackTable[kSlotRack].Flags & 0x03, 0x03) << c.RackType << "/" << int(c.Card);
    }
  }
  // "conform rack" on a card-slot rack conforms it to its card first.
  Rack(kSlotRack, 40, 32);
  KCISlots[0]->CardType = 31;
  commands.clear();
  form->AutoConformRack(kSlotRack);
  EXPECT_EQ(commands, (std::vector<std::string>{"2 5 51"}));
  RackTable[kSlotRack] = tRackRec();
  delete KCISlots[0];
  KCISlots[0] = nullptr;
}

// "Conform All Ports" gives a card in a slot without a rack its rack on
// the slot's port, conforms a slot's rack that exists, and adds the
// plug-in server's rack when the console has one and no rack serves it.
TEST_F(AudioIOControls, ConformAllPortsGivesCardSlotsAndThePlugInServerTheirRacks) {
  const bool savedWaves = IniSettings.WavesEnabled;
  ASSERT_EQ(KCISlots[0], nullptr);
  ASSERT_EQ(KCISlots[1], nullptr);
  KCISlots[0] = new tKCISlot(0);
  KCISlots[1] = new tKCISlot(1);
  KCISlots[0]->CardType = 31;  // a Nerida card under a rack of another card
  KCISlots[1]->CardType = 21;  // a card without a rack
  constexpr int kSlotRack = 5;
  Rack(kSlotRack, 40, 32);
  IniSettings.WavesEnabled = true;
  commands.clear();
  form->AutoConformAll();
  EXPECT_TRUE(std::find(commands.begin(), commands.end(), "9 0 15") != commands.end()) << "no plug-in server rack";
  EXPECT_TRUE(std::find(commands.begin(), commands.end(), "2 5 51") != commands.end()) << "the slot's rack kept its type";
  EXPECT_TRUE(std::find(commands.begin(), commands.end(), "9 41 33") != commands.end()) << "no rack for the second slot";
  // A console without the plug-in server, or one whose rack serves it,
  // adds none; an empty slot gets no rack.
  for (bool waves : {false, true}) {
    IniSettings.WavesEnabled = waves;
    if (waves) Rack(6, 28, 15);
    KCISlots[1]->CardType = 0;
    commands.clear();
    form->AutoConformAll();
    EXPECT_TRUE(std::find(commands.begin(), commands.end(), "9 0 15") == commands.end()) << waves;
    EXPECT_TRUE(std::find(commands.begin(), commands.end(), "9 0 33") == commands.end()) << waves;
  }
  form->ConformTimer.reset();
  RackTable[kSlotRack] = tRackRec();
  RackTable[6] = tRackRec();
  IniSettings.WavesEnabled = savedWaves;
  for (tKCISlot*& k : KCISlots) {
    delete k;
    k = nullptr;
  }
}

}  // namespace

namespace {

// The box card family on an interface box rack: its slots take the
// family's cards, and the box behind the card hears the channel names and
// is asked for its names and status; another family asks the box nothing.
TEST_F(AudioIOControls, TheBoxCardFamilyAsksTheBoxForItsNamesAndStatus) {
  constexpr int kBoxRack = 5;
  for (int family : {21, 29}) {
    Rack(kBoxRack, 8, 4);
    FreeBoxSendQueues();
    form->ChangePort(kBoxRack);
    commands.clear();
    form->ChangeKCIType(kBoxRack, 1, family);
    EXPECT_FALSE(commands.empty()) << family;
    tKCIBoxSendFiFo* queue = ExistingBoxSendQueue(kBoxRack);
    if (family == 29) {
      ASSERT_NE(queue, nullptr);
      EXPECT_FALSE(queue->CurrentMessage.empty());
      EXPECT_GE(queue->WaitingCount(), 1) << "the names request and the status request";
    } else {
      EXPECT_TRUE(queue == nullptr || (queue->CurrentMessage.empty() && queue->WaitingCount() == 0)) << family;
    }
  }
  FreeBoxSendQueues();
  RackTable[kBoxRack] = tRackRec();
}

TEST_F(AudioIOControls, MADISplitGainTrackingSwitchesAndItsResetAsksFirst) {
  form->ChangePort(kSharedRack);
  ASSERT_TRUE(form->MadiGainTrackButtons[0]->Visible());
  ASSERT_TRUE(form->MadiGainTrackResetButtons[1]->Visible());
  EXPECT_FALSE(form->MadiGainTrackResetButtons[0]->Enabled()) << "nothing tracks, nothing to reset";
  Press(form->MadiGainTrackButtons[0], true);
  Press(form->MadiGainTrackButtons[1], true);
  EXPECT_EQ(commands, (std::vector<std::string>{"14 4 1", "15 4 1"}));
  EXPECT_TRUE(form->MadiGainTrackResetButtons[0]->Enabled());
  EXPECT_TRUE(form->MadiGainTrackResetButtons[1]->Enabled());
  struct Case {
    int tag;
    bool yes;
    std::vector<std::string> want;
  };
  const Case cases[] = {{0, false, {}}, {0, true, {"16 4 0"}}, {1, true, {"17 4 0"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tag) + (c.yes ? " yes" : " no"));
    commands.clear();
    Press(form->MadiGainTrackResetButtons[size_t(c.tag)], true);
    ASSERT_NE(form->ConfirmForm, nullptr);
    EXPECT_EQ(form->ConfirmForm->MessageLines(),
              (std::vector<std::string>{std::string("This clears all gain offsets on the MADI Split ") +
                                            (c.tag == 0 ? "Main" : "Aux") + " outputs",
                                        "for this rack, and may affect audio levels. Continue?"}));
    Answer(c.yes);
    EXPECT_EQ(commands, c.want);
    for (tKXButton32* b : form->MadiGainTrackResetButtons) EXPECT_EQ(b->Value(), 0);
  }
  // A reset asked and then overtaken by another question goes back up.
  Press(form->MadiGainTrackResetButtons[0], true);
  Press(form->MadiGainTrackResetButtons[1], true);
  EXPECT_EQ(form->MadiGainTrackResetButtons[0]->Value(), 0);
  Answer(false);
  // The operator lock refuses: nothing is sent and the key shows the rack.
  commands.clear();
  LockEverything(true);
  Press(form->MadiGainTrackButtons[0], false);
  EXPECT_EQ(form->MadiGainTrackButtons[0]->Value(), 1);
  Press(form->MadiGainTrackResetButtons[0], true);
  EXPECT_EQ(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->MadiGainTrackResetButtons[0]->Value(), 0);
  LockEverything(false);
  EXPECT_TRUE(commands.empty());
  // Racks without MADI split outputs show none of it.
  form->ChangePort(kMadiRack);
  EXPECT_FALSE(form->MadiGainTrackButtons[0]->Visible());
  EXPECT_FALSE(form->MadiGainTrackResetButtons[1]->Visible());
}

TEST_F(AudioIOControls, ACardSplitsGainTrackingNeedsTheSplitAndItsResetClearsTheCardsOffsets) {
  modeltest::tEngineCapture engine;
  Select(kSharedRack, 0, 0);
  ASSERT_TRUE(form->SlotGainTrackButton->Visible());
  EXPECT_FALSE(form->SlotGainTrackButton->Enabled()) << "no split, nothing to track";
  Press(form->SplitCardButton, true);
  Answer(true);
  EXPECT_TRUE(form->SlotGainTrackButton->Enabled());
  EXPECT_FALSE(form->SlotGainTrackResetButton->Enabled());
  commands.clear();
  Press(form->SlotGainTrackButton, true);
  const std::string socket = std::to_string(CtlIn(kSharedRack, 0));
  EXPECT_EQ(commands, std::vector<std::string>{"19 " + socket + " 1"});
  EXPECT_EQ(form->SlotGainTrackButton->Value(), 1);
  EXPECT_TRUE(form->SlotGainTrackResetButton->Enabled());
  engine.Take();
  for (bool yes : {false, true}) {
    Press(form->SlotGainTrackResetButton, true);
    ASSERT_NE(form->ConfirmForm, nullptr);
    EXPECT_EQ(form->ConfirmForm->MessageLines(),
              (std::vector<std::string>{"This clears all gain offsets on the Split output",
                                        "for this card, and may affect audio levels. Continue?"}));
    Answer(yes);
    EXPECT_EQ(ResetChannels(engine), yes ? std::vector<int>{0} : std::vector<int>{});
    EXPECT_EQ(form->SlotGainTrackResetButton->Value(), 0);
  }
  // Ending the split ends its tracking: the keys follow.
  Press(form->SplitCardButton, false);
  Answer(true);
  RackTable[kSharedRack].Slots[1][4] = 0;
  form->GetCardValues();
  EXPECT_EQ(form->SlotGainTrackButton->Value(), 0);
  EXPECT_FALSE(form->SlotGainTrackButton->Enabled());
}

TEST_F(AudioIOControls, SplitAllCardsSplitsEveryCardThatCanAndShowsPressedOnceTheyAre) {
  modeltest::tEngineCapture engine;
  tRackRec& r = RackTable[kSharedRack];
  for (int s = 1; s <= 8; ++s) {
    r.Slots[s][0] = 22;
    r.Slots[s + 8][0] = 1;
  }
  r.Slots[3][0] = r.Slots[11][0] = 11;  // HD-SDI and Dante cards never split
  r.Slots[5][0] = r.Slots[13][0] = 12;
  r.Slots[7][0] = 0;  // an empty slot
  form->ChangePort(kSharedRack);
  ASSERT_TRUE(form->AllSlotsSplitButton->Visible());
  EXPECT_EQ(form->AllSlotsSplitButton->Value(), 0);
  EXPECT_FALSE(form->AllSlotsGainTrackButton->Enabled()) << "nothing split yet";
  Press(form->AllSlotsSplitButton, true);
  EXPECT_EQ(form->AllSlotsSplitButton->Value(), 0) << "the splits as they are until the operator agrees";
  ASSERT_NE(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->ConfirmForm->MessageLines(),
            (std::vector<std::string>{"This changes the audio outputs for this rack",
                                      "and will unroute anything already routed to this rack.", "Continue?"}));
  Answer(true);
  // Slot 8 is never split; slots 3 and 5 cannot be.
  auto each = [this](const std::string& Sub, int Value) {
    std::vector<std::string> v;
    for (int s : {1, 2, 4, 6})
      v.push_back(Sub + " " + std::to_string(CtlIn(kSharedRack, (s - 1) * 8)) + " " + std::to_string(Value));
    return v;
  };
  EXPECT_EQ(commands, each("18", 1));
  EXPECT_EQ(form->AllSlotsSplitButton->Value(), 1) << "HD-SDI and Dante cards do not hold it up";
  commands.clear();
  Press(form->AllSlotsGainTrackButton, true);
  EXPECT_EQ(commands, each("19", 1));
  EXPECT_EQ(form->AllSlotsGainTrackButton->Value(), 1);
  ASSERT_TRUE(form->AllSlotsGainTrackResetButton->Enabled());
  engine.Take();
  Press(form->AllSlotsGainTrackResetButton, true);
  ASSERT_NE(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->ConfirmForm->MessageLines(),
            (std::vector<std::string>{"This clears the gain offsets on all the card split outputs",
                                      "and may affect audio levels. Continue?"}));
  Answer(true);
  EXPECT_EQ(ResetChannels(engine), (std::vector<int>{0, 8, 24, 40}));
  EXPECT_EQ(form->AllSlotsGainTrackResetButton->Value(), 0);
  // The rack's sharing and the MADI, all-cards and selected card's rows in
  // their view.
  Select(kSharedRack, 0, 0);
  ASSERT_TRUE(form->SlotGainTrackButton->Visible());
  Press(form->SplitsSharingButton, true);
  form->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/screens/io/reference", "audio_io_splits"));
  // The lock refuses: the key shows the splits as they are.
  commands.clear();
  LockEverything(true);
  Press(form->AllSlotsSplitButton, false);
  EXPECT_EQ(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->AllSlotsSplitButton->Value(), 1);
  LockEverything(false);
  EXPECT_TRUE(commands.empty());
  Press(form->AllSlotsSplitButton, false);
  ASSERT_NE(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->ConfirmForm->MessageLines()[1], "and clears the gain offsets on all the card split outputs,");
  EXPECT_EQ(form->ConfirmForm->MessageLines()[2], "so restoring the splits may be at different audio levels.");
  Answer(true);
  EXPECT_EQ(commands, each("18", 0));
  EXPECT_EQ(form->AllSlotsSplitButton->Value(), 0);
}

TEST_F(AudioIOControls, ListenToCopiedAudioFollowsTheKeyTheLockAndThePeers) {
  std::vector<std::string> peers;
  NetworkLayerHooks.SendPanelCommand = [&peers](uint16_t, uint16_t Sub, int32_t, int32_t Value, bool) {
    peers.push_back(std::to_string(Sub) + " " + std::to_string(Value));
  };
  CommandList->CreateItem(2000, 12, "Listen to Copied Audio", 0,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& V, bool Local) {
                            SetListenToCopiedAudio(V.Int, Local);
                          },
                          -1, 1);
  const bool was = ListenToCopiedAudio;
  ListenToCopiedAudio = false;
  form->GetValues();
  tKXButton32* key = form->ListenToCopiedButton;
  ASSERT_TRUE(key->Visible());
  EXPECT_EQ(key->Caption(), "listen to_copied audio|listening to_copied audio");
  Press(key, true);
  EXPECT_TRUE(ListenToCopiedAudio);
  // The lock keeps the switch: the key shows the console's state again.
  LockEverything(true);
  Press(key, false);
  LockEverything(false);
  EXPECT_TRUE(ListenToCopiedAudio);
  EXPECT_EQ(key->Value(), 1);
  EXPECT_EQ(peers, std::vector<std::string>{"12 1"}) << "only the change made here reaches the peers";
  // A peer's change shows on the open panel's key and goes no further.
  AudioIOForm = form;
  SetListenToCopiedAudio(0, false);
  AudioIOForm = nullptr;
  EXPECT_EQ(key->Value(), 0);
  EXPECT_EQ(peers.size(), 1u);
  NetworkLayerHooks.SendPanelCommand = nullptr;
  ListenToCopiedAudio = was;
}

TEST_F(AudioIOControls, ANetworkedBoxTakesATypedIDFromOneTo255UnlessItOnlySends) {
  constexpr int kBoxRack = 5;
  Rack(kBoxRack, 8, 4);
  RackTable[kBoxRack].Slots[1][0] = 34;
  RackTable[kBoxRack].NetworkID = 7;
  FreeBoxSendQueues();
  form->ChangePort(kBoxRack);
  tKXLabel32* id = form->NetworkIDLabel;
  ASSERT_TRUE(id->Visible());
  EXPECT_TRUE(form->NetworkIDCaption->Visible());
  EXPECT_EQ(form->NetworkIDCaption->Caption(), "Network ID");
  EXPECT_EQ(id->Caption(), "7");
  EXPECT_TRUE(id->Enabled());
  auto type = [id](const std::string& Text) {
    id->Edit();
    ASSERT_NE(id->Editor, nullptr);
    id->Editor->SetText(Text);
    id->Editor->Modified = true;
    id->EditorExit(id->Editor);
    sys::ProcessMessages();  // the editor frees itself on a posted message
  };
  auto sent = [] {
    tKCIBoxSendFiFo* q = ExistingBoxSendQueue(kBoxRack);
    return q && !q->CurrentMessage.empty();
  };
  struct Case {
    std::string text;
    int stored;
    bool sent;
  };
  const Case cases[] = {{"0", 7, false}, {"256", 7, false}, {"12a", 7, false}, {"", 7, false},
                        {"1", 1, true},  {"255", 255, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.text + "\"");
    FreeBoxSendQueues();
    type(c.text);
    EXPECT_EQ(RackTable[kBoxRack].NetworkID, c.stored);
    EXPECT_EQ(id->Caption(), std::to_string(c.stored)) << "the field shows the rack's ID";
    EXPECT_EQ(sent(), c.sent);
  }
  // A receive-only box: the field shows its ID and takes none.
  RackTable[kBoxRack].ConnectState = 1;
  form->GetCardValues();
  EXPECT_FALSE(id->Enabled());
  // Another card in the box, or another kind of rack: no field.
  RackTable[kBoxRack].Slots[1][0] = 21;
  form->GetCardValues();
  EXPECT_FALSE(id->Visible());
  form->ChangePort(kStageRack);
  EXPECT_FALSE(id->Visible());
  FreeBoxSendQueues();
  RackTable[kBoxRack] = tRackRec();
}

TEST_F(AudioIOControls, TheRemapKeysAskFirstAndASecondPressTakesTheQuestionAndTheMarkBack) {
  OptocoreEnabled = true;
  const bool noEngine = NoEngine;
  NoEngine = false;
  form->GetValues();
  ASSERT_TRUE(form->ConformOptocoreButton->Visible());
  ASSERT_TRUE(form->ConformRemapAllButton->Visible());
  commands.clear();
  Press(form->RemapInputsButton, true);
  EXPECT_EQ(commands, std::vector<std::string>{"26 0 0"});
  EXPECT_EQ(form->RemapInputsButton->Value(), 0);
  struct Case {
    tKXButton32* key;
    bool* mark;
    std::vector<std::string> question;
  };
  const Case cases[] = {
      {form->ConformOptocoreButton,
       &form->ConformOptocoreActive,
       {"This may affect all connected Optocore devices and will cause a short gap in audio.", "Continue?"}},
      {form->ConformRemapAllButton,
       &form->ConformRemapAllActive,
       {"This may affect routing for all connected devices", "and will cause a short gap in audio.", "Continue?"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key->Name);
    commands.clear();
    Press(c.key, true);
    ASSERT_NE(form->ConfirmForm, nullptr);
    EXPECT_EQ(form->ConfirmForm->MessageLines(), c.question);
    EXPECT_TRUE(*c.mark);
    EXPECT_EQ(c.key->Value(), 1) << "marked while asked";
    // The second press takes the question back and the mark with it.
    Press(c.key, false);
    EXPECT_EQ(form->ConfirmForm, nullptr);
    EXPECT_FALSE(*c.mark);
    EXPECT_EQ(c.key->Value(), 0);
    // Refused: nothing runs and nothing stays marked.
    Press(c.key, true);
    Answer(false);
    EXPECT_FALSE(*c.mark);
    EXPECT_EQ(c.key->Value(), 0);
    // The lock refuses: nothing is asked.
    LockEverything(true);
    Press(c.key, true);
    LockEverything(false);
    EXPECT_EQ(form->ConfirmForm, nullptr);
    EXPECT_FALSE(*c.mark);
    EXPECT_TRUE(commands.empty());
  }
  // Accepted: the remap runs as this console's own and tells the others
  // itself, so the command is not passed on.
  Press(form->ConformOptocoreButton, true);
  Answer(true);
  EXPECT_EQ(commands, std::vector<std::string>{"24 0 0 peer"});
  EXPECT_FALSE(form->ConformOptocoreActive);
  EXPECT_FALSE(form->DontClearConformActive);
  // "Single Console" conforms every port first, its mark kept meanwhile.
  Press(form->ConformRemapAllButton, true);
  Answer(true);
  EXPECT_TRUE(form->ConformRemapAllActive);
  EXPECT_TRUE(form->DontClearConformActive);
  form->ConformTimer.reset();
  NoEngine = noEngine;
}

TEST_F(AudioIOControls, PortAndSocketGroupNamesAreTypedAndABlankGroupNameIsRefused) {
  for (uint16_t sub : {4, 5})
    CommandList->CreateItem(2000, sub, "rename " + std::to_string(sub), 0,
                            [this, sub](tCommandList*, uint16_t, int32_t Index, const tCommandValue& V, bool) {
                              commands.push_back(std::to_string(sub) + " " + std::to_string(Index) + " " + V.Text);
                            },
                            -1, -1);
  auto type = [](tKXLabel32* Label, const std::string& Text) {
    ASSERT_EQ(ActiveEditLabel, Label);
    Label->Editor->SetText(Text);
    Label->Editor->Modified = true;
    Label->EditorExit(Label->Editor);
    sys::ProcessMessages();  // the editor frees itself on a posted message
  };
  // The port: edited without its number, shown with it again.
  form->ChangePort(kStageRack);
  const std::string shown = form->PortNameLabel->Caption();
  Press(form->PortNameButton, true);
  ASSERT_NE(form->PortNameLabel->Editor, nullptr);
  EXPECT_EQ(form->PortNameLabel->Editor->Text().rfind("1:", 0), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(type(form->PortNameLabel, "Stage Left"));
  EXPECT_EQ(commands, std::vector<std::string>{"4 1 Stage Left"});
  EXPECT_EQ(form->PortNameButton->Value(), 0);
  EXPECT_EQ(form->PortNameLabel->Caption(), shown) << "the recorded command renamed nothing";
  // The selected socket's group.
  commands.clear();
  Select(kStageRack, 0, 0);
  const int socket = CtlIn(kStageRack, 0);
  const std::string group = form->GroupNameLabel->Caption();
  ASSERT_FALSE(group.empty());
  EXPECT_TRUE(form->GroupNameButton->Enabled());
  Press(form->GroupNameButton, true);
  ASSERT_NO_FATAL_FAILURE(type(form->GroupNameLabel, "Drums"));
  EXPECT_EQ(commands, std::vector<std::string>{"5 " + std::to_string(socket) + " Drums"});
  // A blank name: refused with a warning, the old name shown again.
  commands.clear();
  Press(form->GroupNameButton, true);
  ASSERT_NO_FATAL_FAILURE(type(form->GroupNameLabel, "   "));
  EXPECT_TRUE(commands.empty());
  ASSERT_NE(form->BlankGroupNameWarning, nullptr);
  const auto& lines = form->BlankGroupNameWarning->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Socket Group name must not be blank"), lines.end());
  EXPECT_EQ(form->GroupNameLabel->Caption(), group);
  EXPECT_EQ(form->GroupNameButton->Value(), 0);
  delete form->BlankGroupNameWarning;
  EXPECT_EQ(form->BlankGroupNameWarning, nullptr);
  // The operator lock keeps the names: nothing opens for typing.
  LockEverything(true);
  Press(form->PortNameButton, true);
  Press(form->GroupNameButton, true);
  LockEverything(false);
  EXPECT_EQ(ActiveEditLabel, nullptr);
  // Another selection ends an edit without taking what was typed.
  Press(form->GroupNameButton, true);
  ASSERT_NE(form->GroupNameLabel->Editor, nullptr);
  form->GroupNameLabel->Editor->SetText("half typed");
  form->GroupNameLabel->Editor->Modified = true;
  Select(kStageRack, 0, 1);
  EXPECT_EQ(ActiveEditLabel, nullptr);
  EXPECT_TRUE(commands.empty());
  sys::ProcessMessages();
}

// Tab in the group name's editor takes the name and goes on to type the
// next slot's group; Shift+Tab the slot before.
TEST_F(AudioIOControls, TabInTheGroupNameTakesItAndTypesOnTheNextSlotsGroup) {
  CommandList->CreateItem(2000, 5, "rename group", 0,
                          [this](tCommandList*, uint16_t, int32_t Index, const tCommandValue& V, bool) {
                            commands.push_back(std::to_string(Index) + " " + V.Text);
                          },
                          -1, -1);
  auto typeAndTab = [](tKXLabel32* Label, const std::string& Text, bool Shift) {
    ASSERT_EQ(ActiveEditLabel, Label);
    Label->Editor->SetText(Text);
    Label->Editor->Modified = true;
    ui::SetKeyboardShiftState(Shift ? ui::TShiftState(ui::ssShift) : ui::TShiftState());
    char key = 9;
    Label->Editor->OnKeyPress(Label->Editor, key);
    ui::SetKeyboardShiftState(ui::TShiftState());
    EXPECT_EQ(key, 0) << "the Tab went on to the editor";
    sys::ProcessMessages();  // the old editor frees itself on a posted message
  };
  Select(kStageRack, 0, 0);
  Press(form->GroupNameButton, true);
  ASSERT_NO_FATAL_FAILURE(typeAndTab(form->GroupNameLabel, "Drums", false));
  EXPECT_EQ(form->AssignedSocketForm, form->InputSocketForms[1][0]) << "Tab did not move to the next slot";
  ASSERT_EQ(ActiveEditLabel, form->GroupNameLabel) << "the next slot's group is not being typed";
  ASSERT_NO_FATAL_FAILURE(typeAndTab(form->GroupNameLabel, "Keys", true));
  EXPECT_EQ(form->AssignedSocketForm, form->InputSocketForms[0][0]) << "Shift+Tab did not move back a slot";
  EXPECT_EQ(commands, (std::vector<std::string>{std::to_string(CtlIn(kStageRack, 0)) + " Drums",
                                                std::to_string(CtlIn(kStageRack, 8)) + " Keys"}));
  // Escape ends the edit there, taking nothing; the rename key comes up.
  ASSERT_EQ(ActiveEditLabel, form->GroupNameLabel);
  char escape = 27;
  form->GroupNameLabel->Editor->OnKeyPress(form->GroupNameLabel->Editor, escape);
  EXPECT_EQ(ActiveEditLabel, nullptr);
  EXPECT_EQ(form->GroupNameButton->Value(), 0);
  EXPECT_EQ(commands.size(), 2u);
  EXPECT_FALSE(form->GroupNameLabel->Caption().empty());
  // So does it on the port's name, which shows its number again.
  const std::string port = form->PortNameLabel->Caption();
  Press(form->PortNameButton, true);
  ASSERT_EQ(ActiveEditLabel, form->PortNameLabel);
  form->PortNameLabel->Editor->SetText("half typed");
  form->PortNameLabel->Editor->Modified = true;
  escape = 27;
  form->PortNameLabel->Editor->OnKeyPress(form->PortNameLabel->Editor, escape);
  EXPECT_EQ(ActiveEditLabel, nullptr);
  EXPECT_EQ(form->PortNameButton->Value(), 0);
  EXPECT_EQ(form->PortNameLabel->Caption(), port);
  EXPECT_EQ(commands.size(), 2u);
  sys::ProcessMessages();
}

// The lower area shows one view at a time: each key shows its view, under
// the arrow, and a touch there reaches the keys of the view on top only.
TEST_F(AudioIOControls, TheViewKeysShowOneViewAtATimeUnderTheirArrow) {
  OptocoreEnabled = true;
  Select(kSharedRack, 0, 0);
  using View = TAudioIOForm::tLowerView;
  struct Case {
    tKXButton32* key;
    View view;
    ui::TPanel* overlay;
  };
  const Case cases[] = {{form->SplitsSharingButton, View::SplitsSharing, form->SplitsSharingPanel},
                        {form->SetupOptocoreButton, View::SetupOptocore, form->SetupOptocorePanel},
                        {form->CardsSocketsButton, View::CardsSockets, nullptr}};
  auto shows = [&](const Case& c) {
    EXPECT_EQ(form->LowerView(), c.view);
    for (const Case& other : cases) {
      EXPECT_EQ(other.key->Value(), &other == &c ? 1 : 0) << other.key->Name;
      if (other.overlay) {
        EXPECT_EQ(other.overlay->Visible(), &other == &c) << other.overlay->Name;
      }
    }
    EXPECT_EQ(form->SocketExpandedForm->Visible(), c.view == View::CardsSockets);
    EXPECT_EQ(form->BottomPanelArrow->Top(), c.key->Top() - 7);
    EXPECT_EQ(form->BottomPanelArrow->Left() * 2 + form->BottomPanelArrow->Width(), c.key->Left() * 2 + c.key->Width());
  };
  shows(cases[2]);
  for (const Case& c : cases) {
    Tap(c.key);
    shows(c);
  }
  // "Cards & Sockets" cannot be released; releasing another returns to it.
  Tap(form->CardsSocketsButton);
  shows(cases[2]);
  Tap(form->SplitsSharingButton);
  Tap(form->SplitsSharingButton);
  shows(cases[2]);
  // The sharing keys lie over the expanded socket and take the touch.
  Tap(form->SplitsSharingButton);
  Tap(form->RackSharedButton);
  EXPECT_EQ(commands, std::vector<std::string>{"7 4 0"});
  // Each overlay's "CLOSE" returns to the cards.
  for (const Case& c : {cases[0], cases[1]}) {
    Tap(c.key);
    Tap(c.key == form->SplitsSharingButton ? form->SplitsSharingCloseButton : form->SetupOptocoreCloseButton);
    shows(cases[2]);
  }
  // A console that leaves the loops has no Optocore set-up to show.
  Tap(form->SetupOptocoreButton);
  OptocoreEnabled = false;
  form->GetValues();
  EXPECT_FALSE(form->SetupOptocoreButton->Visible());
  shows(cases[2]);
}

// Each key stands in the view that holds it.
TEST_F(AudioIOControls, EachKeyStandsInItsView) {
  for (tKXButton32* b : {form->LockOptocoreButton, form->RemapInputsButton, form->ConformOptocoreButton,
                         form->ConformRemapAllButton, form->OptocoreDetailsButton})
    EXPECT_EQ(b->Parent(), form->SetupOptocorePanel) << b->Name;
  for (tKXButton32* b : {form->RackSharedButton, form->RackIsolateButton, form->RackReceiveOnlyButton,
                         form->RackFullControlButton, form->GlobalConnectStateButtons[0], form->MadiGainTrackButtons[1],
                         form->AllSlotsSplitButton, form->SplitCardButton, form->SlotGainTrackResetButton})
    EXPECT_EQ(b->Parent(), form->SplitsSharingPanel) << b->Name;
  for (tKXButton32* b : {form->CardTypeButton, form->HDSDISetupButton, form->TDIFWordButtons[0], form->AMMControlButton,
                         form->ConformAllButton, form->RackCopyToButton})
    EXPECT_EQ(b->Parent(), form) << b->Name;
}

// A view switch ends what the operator had begun: the open list without a
// pick, the question without an answer, the name being typed.
TEST_F(AudioIOControls, SwitchingTheViewEndsAnOpenListQuestionAndNameEdit) {
  Select(kStageRack, 0, 0);
  Press(form->CardTypeButton, true);
  ASSERT_TRUE(form->SelectFrame->Visible());
  Tap(form->SplitsSharingButton);
  EXPECT_FALSE(form->SelectFrame->Visible());
  EXPECT_EQ(form->CardTypeButton->Value(), 0);
  EXPECT_EQ(form->ActiveDropDownButton, nullptr);
  Tap(form->CardsSocketsButton);
  Press(form->DefaultRackButton, true);
  ASSERT_NE(form->ConfirmForm, nullptr);
  Tap(form->SplitsSharingButton);
  EXPECT_EQ(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->DefaultRackButton->Value(), 0);
  Tap(form->CardsSocketsButton);
  Press(form->ConformAllButton, true);
  ASSERT_NE(form->ConfirmForm, nullptr);
  Tap(form->SplitsSharingButton);
  EXPECT_EQ(form->ConfirmForm, nullptr);
  EXPECT_EQ(form->ConformAllButton->Value(), 0) << "\"Conform All Ports\" stayed down without its question";
  Tap(form->CardsSocketsButton);
  Press(form->GroupNameButton, true);
  ASSERT_EQ(ActiveEditLabel, form->GroupNameLabel);
  form->GroupNameLabel->Editor->SetText("half typed");
  form->GroupNameLabel->Editor->Modified = true;
  Tap(form->SplitsSharingButton);
  EXPECT_EQ(ActiveEditLabel, nullptr);
  sys::ProcessMessages();
  EXPECT_TRUE(commands.empty()) << commands.front();
}

// The card-slot racks' converter key: hidden on every rack, as the Audio
// I-O values have it; pressed, it would switch the converter through the
// operator lock.
TEST_F(AudioIOControls, TheConverterKeyIsHiddenOnEveryRackAndSwitchesThroughTheLock) {
  Rack(5, 51, 32);
  Rack(6, 25, 33);
  for (int rack : {0, kStageRack, kMadiRack, 5, 6}) {
    form->ChangePort(rack);
    EXPECT_FALSE(form->KCISRCButton->Visible()) << rack;
  }
  LockEverything(true);
  Press(form->KCISRCButton, true);
  LockEverything(false);
  EXPECT_TRUE(commands.empty());
  Press(form->KCISRCButton, true);
  EXPECT_EQ(commands, std::vector<std::string>{"32 6 1"});
}

}  // namespace
