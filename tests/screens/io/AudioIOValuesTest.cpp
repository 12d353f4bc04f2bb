// What the Audio I-O panel shows of the selected rack, read from a live
// rack table: card labels and their colours on the loops, detected cards
// beside configured ones, the loop locks and speeds, the shared state of
// all racks, the MADI mode controls and the card split captions; and the
// panel as the operator sees it on three kinds of rack with live values.
#include <gtest/gtest.h>

#include <string>

#include "console/ConsoleSettings.h"
#include "core/model/Console.h"
#include "core/model/RackTable.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "platform/ui/Forms.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/SocketStrips.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

// Racks: an Optocore rack on loop 1 device 12, an interface box on MADI
// port 3, a MADI rack on port 2, a split-capable stage rack on port 5.
constexpr int kOpto = 1, kBox = 2, kMadi = 3, kStage = 4;
constexpr uint8_t kOptoPort = 128 + 12;

class AudioIOValues : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    saved = {OptocoreEnabled, OptocoreVersion, PhotonsEnabled, NoEngine, ConsoleSampleFrequency};
    savedOwn[0] = OwnOptocoreID[0];
    savedOwn[1] = OwnOptocoreID[1];
    OptocoreEnabled = true;
    OptocoreVersion = 221;
    PhotonsEnabled = 3;
    NoEngine = false;
    ConsoleSampleFrequency = 48000.0f;
    OwnOptocoreID[0] = 2;
    OwnOptocoreID[1] = 2;
    OptocoreLockMask[0] = OptocoreLockMask[1] = 0;
    OptocoreRemapPending[0] = OptocoreRemapPending[1] = 0;
    OptocoreInputRemapPending = false;
    OptocoreLoopSetup[0][0] = 1;
    OptocoreLoopSetup[1][0] = 0;
    tConsole::BuildSocketGroups(true);
    Rack(kOpto, 24, kOptoPort, 57, 0);
    for (int s = 1; s <= 16; ++s) RackTable[kOpto].Slots[s][0] = 0;
    Card(kOpto, 1, 22, 0);
    Card(kOpto, 2, 22, 255);
    Card(kOpto, 9, 1, 4);
    Card(kOpto, 10, 1, 255);
    Card(kOpto, 11, 1, 2);
    Rack(kBox, 8, 3, 56, 2);
    Rack(kMadi, 25, 2, 64, 2);
    for (int s = 1; s <= 16; ++s) RackTable[kMadi].Slots[s][0] = 25;
    Rack(kStage, 2, 5, 57, 2);
    for (int s = 1; s <= 7; ++s) {
      RackTable[kStage].Slots[s][0] = 22;
      RackTable[kStage].Slots[s + 8][0] = 1;
    }
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
    form = new TAudioIOForm(nullptr);
    form->FormCreate();
  }
  void TearDown() override {
    delete form;
    std::tie(OptocoreEnabled, OptocoreVersion, PhotonsEnabled, NoEngine, ConsoleSampleFrequency) = saved;
    OwnOptocoreID[0] = savedOwn[0];
    OwnOptocoreID[1] = savedOwn[1];
    OptocoreLockMask[0] = OptocoreLockMask[1] = 0;
    OptocoreRemapPending[0] = OptocoreRemapPending[1] = 0;
    OptocoreInputRemapPending = false;
    OptocoreSkipUnmapped = false;
    OptocoreLoopSetup[0][0] = OptocoreLoopSetup[1][0] = 0;
    ConsoleWorld::TearDown();
  }
  static void Rack(int r, int type, int port, int mode, int portType) {
    RackTable[r].RackType = uint8_t(type);
    RackTable[r].EnginePort = uint8_t(port);
    RackTable[r].ChannelMode = uint8_t(mode);
    RackTable[r].PortType = uint8_t(portType);
    for (int s = 1; s <= kRackSlots; ++s) RackTable[r].Slots[s][0] = s <= 7 ? 22 : (s == 8 || s == 16 ? 0 : 1);
  }
  static void Card(int r, int slot, int type, int engineID) {
    RackTable[r].Slots[slot][0] = uint8_t(type);
    RackTable[r].Slots[slot][5] = uint8_t(engineID);
  }
  static void Detected(int r, int slot, int card) {
    // The device reports a card's kind in the high byte of its slot word.
    const int i = slot <= 7 ? slot - 1 : slot - 2;
    RackTable[r].DeviceData.SlotData[size_t(i)] = uint16_t(card << 8);
  }
  static void Press(tKXButton32* b, bool On) {
    b->SetValue(On ? 1 : 0);
    if (b->OnChange) b->OnChange(b);
  }
  tKXLabel32* SlotLabel(int slot) { return form->SlotTypeLabels[size_t(slot - 1)]; }
  tKXLabel32* HWLabel(int slot) { return form->HWSlotTypeLabels[size_t(slot - 1)]; }
  TAudioIOForm* form = nullptr;
  std::tuple<bool, int, int, bool, float> saved;
  uint8_t savedOwn[2] = {};
};

TEST_F(AudioIOValues, CardLabelsOnTheLoopsShowTheirFeedAndOwner) {
  struct Case {
    int slot;
    uint8_t changed;  // the slot's changed mark
    const char* text;
    gfx::TColor colour;
  } cases[] = {
      {1, 0, "MIC", gfx::clWhite},         // an enabled input card
      {2, 0, "X  MIC", gfx::clGray},       // not enabled for this console
      {2, 0x80, "X  MIC", gfx::clRed},     // changed since the last remap
      {9, 0, "5» DAC", gfx::clGray},       // fed by engine 4, not this console
      {10, 0, "X  DAC", gfx::clGray},      // fed by no engine
      {11, 0, "3» DAC", gfx::clWhite},     // fed by this console (device 2)
      {11, 0x80, "3» DAC", gfx::clRed},
  };
  for (const Case& c : cases) {
    RackTable[kOpto].Slots[c.slot][4] = c.changed;
    form->ChangePort(kOpto);
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(SlotLabel(c.slot)->Caption(), c.text);
    EXPECT_EQ(SlotLabel(c.slot)->Font.Color, c.colour);
    RackTable[kOpto].Slots[c.slot][4] = 0;
  }
  // Off the loops the configured card shows plain, in silver.
  form->ChangePort(kStage);
  EXPECT_EQ(SlotLabel(1)->Caption(), "MIC");
  EXPECT_EQ(SlotLabel(1)->Font.Color, gfx::clSilver);
  EXPECT_EQ(SlotLabel(9)->Caption(), "DAC");
}

TEST_F(AudioIOValues, EnableButtonsShowOnlyOnTheLoopsAndFollowTheSetupAndLocks) {
  form->ChangePort(kOpto);
  auto button = [&](int slot) { return form->SlotEnableButtons[size_t(slot - 1)]; };
  EXPECT_TRUE(button(1)->Visible());
  EXPECT_EQ(button(1)->Value(), 1);  // enabled input card
  EXPECT_EQ(button(2)->Value(), 0);
  EXPECT_FALSE(button(3)->Visible());  // empty slot
  EXPECT_FALSE(button(1)->Enabled());  // "Setup Optocore" is not pressed
  Press(form->SetupOptocoreButton, true);
  EXPECT_TRUE(button(1)->Enabled());
  // Output cards: only those this console may feed can be switched.
  EXPECT_FALSE(button(9)->Enabled());  // engine 4's
  EXPECT_TRUE(button(10)->Enabled());  // nobody's
  EXPECT_EQ(button(10)->Value(), 0);
  EXPECT_TRUE(button(11)->Enabled());  // this console's
  EXPECT_EQ(button(11)->Value(), 1);
  OptocoreLockMask[1] = 1u << 5;  // an engine locked on loop 2
  form->GetValues();
  EXPECT_FALSE(button(11)->Enabled());
  // Leaving the set-up locks the cards' places again.
  OptocoreLockMask[1] = 0;
  Press(form->SetupOptocoreCloseButton, false);
  EXPECT_EQ(form->SetupOptocoreButton->Value(), 0);
  EXPECT_FALSE(button(1)->Enabled());
  EXPECT_FALSE(button(11)->Enabled());
  form->ChangePort(kStage);
  EXPECT_FALSE(button(1)->Visible());
}

// A remap that the loops wait for opens the panel on the Optocore set-up;
// offline, or with nothing to remap, it opens on the cards.
TEST_F(AudioIOValues, AWaitingRemapOpensThePanelOnTheOptocoreSetup) {
  using View = TAudioIOForm::tLowerView;
  EXPECT_EQ(form->LowerView(), View::CardsSockets);
  struct Case {
    uint32_t pending;
    bool inputs;
    bool noEngine;
    View view;
  };
  for (const Case& c : {Case{1u << 3, false, false, View::SetupOptocore}, Case{1u << 3, false, true, View::CardsSockets},
                        Case{0, true, false, View::SetupOptocore}, Case{0, false, false, View::CardsSockets}}) {
    delete form;
    OptocoreRemapPending[1] = c.pending;
    OptocoreInputRemapPending = c.inputs;
    NoEngine = c.noEngine;
    form = new TAudioIOForm(nullptr);
    form->FormCreate();
    EXPECT_EQ(form->LowerView(), c.view) << c.pending << " " << c.inputs << " " << c.noEngine;
    EXPECT_EQ(form->SetupOptocorePanel->Visible(), c.view == View::SetupOptocore);
  }
}

// An input card enabled or disabled on the loops wants "Remap Inputs": the
// key shows pressed with its own "remap required" until the inputs are
// remapped. With the inputs left out of the remap the key is hidden and
// the change shows as the loop's remap required.
TEST_F(AudioIOValues, AChangedInputSlotWantsRemapInputsUntilTheInputsAreRemapped) {
  const int slot2 = (cgRackInputs + kOpto) << 8 | 8;  // its engine ID is 255
  RackCardOutputEngineIDCommand(21, slot2, 0, true);
  EXPECT_TRUE(OptocoreInputRemapPending);
  EXPECT_EQ(OptocoreRemapPending[0] | OptocoreRemapPending[1], 0u) << "an input slot marked a device for the whole remap";
  form->GetValues();
  EXPECT_EQ(form->RemapInputsButton->Value(), 1);
  EXPECT_TRUE(form->InputRemapLabel->Visible());
  EXPECT_FALSE(form->OptocoreMismatchLabel->Visible());
  OptocoreSkipUnmapped = true;
  form->GetValues();
  EXPECT_FALSE(form->RemapInputsButton->Visible());
  EXPECT_FALSE(form->InputRemapLabel->Visible());
  EXPECT_TRUE(form->OptocoreMismatchLabel->Visible());
  OptocoreSkipUnmapped = false;
  // Remapping the inputs ends it; the same engine ID again then leaves
  // nothing to remap.
  Optocore_SendRackMaps();
  EXPECT_FALSE(OptocoreInputRemapPending);
  RackCardOutputEngineIDCommand(21, slot2, 0, true);
  EXPECT_FALSE(OptocoreInputRemapPending);
  form->GetValues();
  EXPECT_EQ(form->RemapInputsButton->Value(), 0);
  EXPECT_FALSE(form->InputRemapLabel->Visible());
  // A whole remap of the loop takes the inputs with it.
  RackCardOutputEngineIDCommand(21, slot2, 255, true);
  EXPECT_TRUE(OptocoreInputRemapPending);
  Optocore_Remap(0, OwnOptocoreID[0]);
  EXPECT_FALSE(OptocoreInputRemapPending);
}

TEST_F(AudioIOValues, DetectedCardsShowBesideTheConfiguredOnes) {
  // An interface box whose device reports itself as a box (detected type
  // 7) shows what the slots hold; reporting another type it shows nothing.
  RackTable[kBox].Flags = 0x02;
  RackTable[kBox].DeviceData.RackType = 7;
  Detected(kBox, 2, 2);  // a mic/line card, the configured card is a mic
  RackTable[kBox].Slots[2][0] = 22;
  form->ChangePort(kBox);
  EXPECT_EQ(HWLabel(2)->Caption(), "MIC");
  EXPECT_EQ(HWLabel(2)->Font.Color, gfx::clLime);
  EXPECT_EQ(HWLabel(1)->Caption(), "---");  // nothing detected in slot 1
  EXPECT_EQ(HWLabel(1)->Font.Color, gfx::clRed);
  EXPECT_FALSE(form->AllMatch);
  EXPECT_TRUE(form->MismatchLabel->Visible());
  RackTable[kBox].DeviceData.RackType = 3;
  form->GetValues();
  EXPECT_EQ(HWLabel(2)->Caption(), "");
  EXPECT_TRUE(form->AllMatch);
  EXPECT_FALSE(form->MismatchLabel->Visible());
  // Not connected: no detected labels.
  RackTable[kBox].DeviceData.RackType = 7;
  RackTable[kBox].Flags = 0;
  form->GetValues();
  EXPECT_EQ(HWLabel(2)->Caption(), "");
}

TEST_F(AudioIOValues, HardwareMismatchFollowsTheDetectedDeviceType) {
  struct Case {
    int rackType;
    int detected;
    bool mismatch;
  } cases[] = {
      {1, 0, false}, {3, 0, false}, {2, 0, true},  {2, 2, false}, {4, 3, false}, {5, 4, false}, {6, 5, false},
      {7, 6, false}, {7, 7, false}, {1, 8, true},  {11, 9, false}, {2, 9, true}, {1, 77, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rackType) + "/" + std::to_string(c.detected));
    tRackRec& r = RackTable[kStage];
    r.RackType = uint8_t(c.rackType);
    r.Flags = 0x02;
    r.DeviceData.RackType = uint16_t(c.detected);
    // Every slot detected as configured: only the type can differ.
    for (int s = 1; s <= 16; ++s) r.Slots[s][0] = uint8_t(RackSlotCardType(kStage, s));
    EXPECT_EQ(RackHardwareMismatch(kStage), c.mismatch);
    r.Flags = 0;  // not connected: never a mismatch
    EXPECT_FALSE(RackHardwareMismatch(kStage));
  }
  // A card that differs from the detected one is a mismatch.
  tRackRec& r = RackTable[kStage];
  r.RackType = 2;
  r.Flags = 0x02;
  r.DeviceData.RackType = 2;
  for (int s = 1; s <= 16; ++s) r.Slots[s][0] = uint8_t(RackSlotCardType(kStage, s));
  EXPECT_FALSE(RackHardwareMismatch(kStage));
  r.Slots[3][0] = 22;
  EXPECT_TRUE(RackHardwareMismatch(kStage));
}

TEST_F(AudioIOValues, LoopLocksAndSpeedsShowTheLoopState) {
  OptocoreLockMask[0] = (1u << 2) | (1u << 9);
  OptocoreLockMask[1] = 1u << 0;
  form->ChangePort(kOpto);
  EXPECT_EQ(form->LockIndicators[0][2]->Value(), 1);
  EXPECT_EQ(form->LockIndicators[0][9]->Value(), 1);
  EXPECT_EQ(form->LockIndicators[0][0]->Value(), 0);
  EXPECT_EQ(form->LockIndicators[1][0]->Value(), 1);
  EXPECT_EQ(form->LockIndicators[0][9]->Caption(), "10");
  EXPECT_EQ(form->LockIndicators[0][0]->Caption(), " 1");
  EXPECT_EQ(form->LockOptocoreButton->Value(), 1);  // own ID 2 is locked on loop 1
  EXPECT_EQ(form->Loop1SpeedLabel->Caption(), "Loop1: 2Gb");
  EXPECT_EQ(form->Loop2SpeedLabel->Caption(), "Loop2: 1Gb");
  EXPECT_FALSE(form->OptocoreMismatchLabel->Visible());
  // Only loop 2 in use: the lock button shows loop 2's mask, and loop 1's
  // indicators go.
  PhotonsEnabled = 2;
  form->GetValues();
  EXPECT_EQ(form->LockOptocoreButton->Value(), 0);
  EXPECT_FALSE(form->LockIndicators[0][0]->Visible());
  EXPECT_TRUE(form->LockIndicators[1][0]->Visible());
  OptocoreRemapPending[1] = 1u << 12;
  form->GetValues();
  EXPECT_TRUE(form->OptocoreMismatchLabel->Visible());
  // Version 220: no Optocore controls.
  OptocoreVersion = 220;
  form->GetValues();
  EXPECT_FALSE(form->LockOptocoreButton->Visible());
  EXPECT_FALSE(form->LockIndicators[1][0]->Visible());
  EXPECT_FALSE(form->OptocoreMismatchLabel->Visible());
}

TEST_F(AudioIOValues, GlobalSharedStateNeedsEveryRackToAgree) {
  struct Case {
    int a, b;  // connect states of two shared racks; -1 not shared
    int expected;
  } cases[] = {{-1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 0, -1}, {2, 2, 2}, {0, -1, 0}};
  for (int r = 0; r < kRackCount; ++r) SetRackShared(r, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
    SetRackShared(kBox, c.a >= 0);
    RackTable[kBox].ConnectState = uint8_t(std::max(c.a, 0));
    SetRackShared(kMadi, c.b >= 0);
    RackTable[kMadi].ConnectState = uint8_t(std::max(c.b, 0));
    EXPECT_EQ(TAudioIOForm::GetGlobalSharedState(), c.expected);
  }
}

TEST_F(AudioIOValues, MADIModeShowsAtHighRatesOnMADIRacks) {
  form->ChangePort(kMadi);
  EXPECT_FALSE(form->MADIModeLabel->Visible());
  EXPECT_FALSE(form->SmuxButton->Visible());
  ConsoleSampleFrequency = 96000.0f;
  RackTable[kMadi].Flags = 0x10;
  form->GetValues();
  EXPECT_TRUE(form->MADIModeLabel->Visible());
  EXPECT_EQ(form->MADIModeLabel->Caption(), "96k MADI mode:");
  EXPECT_TRUE(form->SmuxButton->Visible());
  EXPECT_TRUE(form->HispeedButton->Visible());
  EXPECT_FALSE(form->MADI48kButton->Visible());
  EXPECT_EQ(form->HispeedButton->Value(), 1);
  EXPECT_EQ(form->SmuxButton->Value(), 0);
  // Not a MADI rack: nothing, whatever the rate.
  form->ChangePort(kStage);
  EXPECT_FALSE(form->MADIModeLabel->Visible());
}

TEST_F(AudioIOValues, SplitCaptionsNameTheCardAndItsOutputSlot) {
  const std::pair<int, const char*> cases[] = {
      {1, "split card 1 > 8"}, {2, "split card 2 > 9"}, {3, "split card 3 >10"}, {7, "split card 7 >14"}};
  for (auto [slot, text] : cases) EXPECT_EQ(SplitCardCaption(slot), text);
  // Touching a socket of slot 2's card on a stage rack shows its split.
  form->ChangePort(kStage);
  TSocketChannelForm* strip = form->InputSocketForms[1][0];
  ASSERT_TRUE(strip && strip->Visible());
  form->ChannelTouched(*strip);
  EXPECT_TRUE(form->SplitCardButton->Visible());
  EXPECT_EQ(form->SplitCardButton->Caption(), "split card 2 > 9");
  EXPECT_EQ(form->SplitCardButton->Value(), 0);
  RackTable[kStage].Slots[2][4] = 0x02;
  form->GetCardValues();
  EXPECT_EQ(form->SplitCardButton->Value(), 1);
  // An interface box has no card splits.
  form->ChangePort(kBox);
  form->ChannelTouched(*form->InputSocketForms[1][0]);
  EXPECT_FALSE(form->SplitCardButton->Visible());
}

// Three kinds of rack with live values, as the operator sees them.
TEST_F(AudioIOValues, LooksAsDesignedWithLiveValues) {
  RackTable[kOpto].Slots[2][4] = 0x80;
  OptocoreLockMask[0] = 1u << 2;
  OptocoreRemapPending[0] = 1u << 12;
  OptocoreInputRemapPending = true;
  RackTable[kBox].Flags = 0x02;
  RackTable[kBox].DeviceData.RackType = 7;
  Detected(kBox, 1, 2);
  Detected(kBox, 2, 2);
  Detected(kBox, 9, 1);
  ConsoleSampleFrequency = 96000.0f;
  RackTable[kMadi].Flags = 0x80;
  const std::pair<int, const char*> views[] = {
      {kOpto, "audio_io_values_optocore"}, {kBox, "audio_io_values_box"}, {kMadi, "audio_io_values_madi"}};
  for (auto [rack, name] : views) {
    form->ChangePort(rack);
    // The loops' rack with its set-up open, the others with their cards.
    Press(rack == kOpto ? form->SetupOptocoreButton : form->CardsSocketsButton, true);
    form->PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/screens/io/reference", name)) << name;
  }
}

}  // namespace
