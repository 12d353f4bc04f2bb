// The meter bridge screen: which forms it makes for a bank, where they
// stand in each style, the idle build that gives way to input, the bank
// switch, the over report of hidden forms and the unfolded view.
#include <gtest/gtest.h>

#include "console/MainFormHooks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "platform/sys/Messages.h"
#include "screens/strips/meters/BridgeForms.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/meters/BridgeWorld.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"

namespace {

class BridgeScreen : public tBridgeWorld {
protected:
  void SetUp() override {
    tBridgeWorld::SetUp();
    MeterBridgeTop = 15;
    for (int s = 1; s <= 2; ++s) {
      BridgeForms[size_t(s)] = new TBridgeForm(nullptr, s);
    }
  }
  void TearDown() override {
    FreeMeterBridges();
    tBridgeWorld::TearDown();
  }
  TBridgeForm& Bridge(int s) { return *BridgeForms[size_t(s)]; }
  // Every cell of both bridges' layers 0..6, rows 1..6.
  int Built(int s) { return Bridge(s).FormCount(); }
};

TEST_F(BridgeScreen, PlacesAboveTheBays) {
  EXPECT_EQ(Bridge(1).Left(), -1024);
  EXPECT_EQ(Bridge(1).Top(), -768);
  EXPECT_EQ(Bridge(2).Left(), 1024);
  EXPECT_EQ(Bridge(1).Width(), 1024);
  EXPECT_EQ(Bridge(1).Caption(), ConsoleName + " MeterBridge 1");
  EXPECT_EQ(Bridge(1).LightPanel->Height(), 368);
  EXPECT_EQ(Bridge(1).LightPanel->Top() + 368, Bridge(1).Height());
  // Another arrangement of monitors moves them.
  ui::SetVirtualMonitors({{"Bridge 1", gfx::Bounds(0, 0, 1024, 768)}, {"Bridge 2", gfx::Bounds(100, 200, 1024, 600)}});
  TBridgeForm other1(nullptr, 1), other2(nullptr, 2);
  ui::SetVirtualMonitors({});
  EXPECT_EQ(other1.Left(), 0);
  EXPECT_EQ(other1.Top(), 0);
  EXPECT_EQ(other2.Left(), 100);
  EXPECT_EQ(other2.Top(), 200);
  EXPECT_EQ(other2.Height(), 600);
}

// The options' meter standard reaches every form of both bridges through
// the hook the bridges fill where the program starts.
TEST_F(BridgeScreen, AMeterStandardRescalesEveryBuiltForm) {
  const tScreenLayerHooks saved = ScreenLayerHooks;
  InstallMeterBridges();
  PutBank(1, 0, 1, {Input(1)->ID(), Input(2)->ID()});
  PutBank(2, 0, 1, {Input(3)->ID()});
  ConsoleLayout.Section(1).CurrentRows[0] = 1;
  ConsoleLayout.Section(2).CurrentRows[0] = 1;
  Bridge(1).RebuildMeterForms();
  Bridge(2).RebuildMeterForms();
  ASSERT_TRUE(ScreenLayerHooks.SetBridgeMeterStandards);
  ScreenLayerHooks.SetBridgeMeterStandards(4);
  int scales = 0;
  for (int b = 1; b <= 2; ++b)
    for (int s = 1; s <= 12; ++s)
      if (TBridgeChannelForm* f = Bridge(b).Cell(0, 1, s); f && f->MeterScale) {
        EXPECT_EQ(f->MeterScale->MeterStandard, 4) << "bridge " << b << " strip " << s;
        ++scales;
      }
  EXPECT_GE(scales, 3);
  ScreenLayerHooks = saved;
}

// A rebuild makes only the selected row's forms, shown, at the full-style
// places; the others come in idle time, hidden.
TEST_F(BridgeScreen, RebuildThenIdleBuild) {
  PutBank(1, 0, 1, {Input(1)->ID(), Input(2)->ID()});
  PutBank(1, 0, 2, {Input(3)->ID()});
  PutBank(1, 1, 1, {Input(6)->ID()});
  ConsoleLayout.Section(1).CurrentRows[0] = 1;
  Bridge(1).RebuildMeterForms();
  EXPECT_EQ(Built(1), 12);
  for (int s = 1; s <= 12; ++s) {
    TBridgeChannelForm* f = Bridge(1).Cell(0, 1, s);
    ASSERT_NE(f, nullptr) << s;
    EXPECT_TRUE(f->Visible()) << s;
    EXPECT_EQ(f->Left(), (s - 1) * 85 + (s - 1) / 4) << s;
    EXPECT_EQ(f->Top(), 15);
    EXPECT_EQ(f->Width(), 86);
    EXPECT_EQ(f->Height(), 332);
  }
  // The form by the channel's width: mono dynamics, stereo dynamics, blank.
  EXPECT_NE(dynamic_cast<TBridgeFullDynForm*>(Bridge(1).Cell(0, 1, 1)), nullptr);
  EXPECT_NE(dynamic_cast<TBridgeFullDynForm*>(Bridge(1).Cell(0, 1, 2)), nullptr);
  EXPECT_NE(dynamic_cast<TBridgeBlankForm*>(Bridge(1).Cell(0, 1, 3)), nullptr);
  EXPECT_FALSE(BridgeMeterFormsAllBuilt());
  // Current layers first: the rest of layer 0 of both bridges.
  while (BuildBridgeMeterFormsWhenIdle(true)) {
  }
  EXPECT_EQ(Built(1), 6 * 12);
  EXPECT_EQ(Built(2), 6 * 12);
  EXPECT_FALSE(Bridge(1).Cell(0, 2, 1)->Visible());
  EXPECT_NE(dynamic_cast<TBridgeFull1Form*>(Bridge(1).Cell(0, 2, 1)), nullptr);  // three legs
  // Then every layer, until all are built.
  while (BuildBridgeMeterFormsWhenIdle(false)) {
  }
  EXPECT_TRUE(BridgeMeterFormsAllBuilt());
  EXPECT_EQ(Built(1), 7 * 6 * 12);
  EXPECT_NE(dynamic_cast<TBridgeFull5Form*>(Bridge(1).Cell(1, 1, 1)), nullptr);  // six legs
  EXPECT_FALSE(Bridge(1).Cell(1, 1, 1)->Visible());
  EXPECT_FALSE(BuildBridgeMeterFormsWhenIdle(false));
}

// The idle build gives way as soon as a message waits: one form per call
// then.
TEST_F(BridgeScreen, IdleBuildPausesWhileInputWaits) {
  Bridge(1).RebuildMeterForms();
  const int before = Built(1) + Built(2);
  sys::HWND wnd = sys::AllocateHWnd([](sys::TMessage&) {});
  ASSERT_TRUE(sys::PostMessage(wnd, sys::WM_USER, 0, 0));
  ASSERT_TRUE(sys::MessagesWaiting());
  EXPECT_TRUE(BuildBridgeMeterFormsWhenIdle(true));
  EXPECT_EQ(Built(1) + Built(2), before + 1);
  EXPECT_TRUE(BuildBridgeMeterFormsWhenIdle(false));
  EXPECT_EQ(Built(1) + Built(2), before + 2);
  sys::ProcessMessages();
  sys::DeallocateHWnd(wnd);
  EXPECT_FALSE(sys::MessagesWaiting());
  EXPECT_TRUE(BuildBridgeMeterFormsWhenIdle(true));
  EXPECT_EQ(Built(1), 6 * 12);
}

// The small style: all six rows of the layer at top + 1 + (row - 1) * 55,
// the selected row highlighted; an empty strip gets no form.
TEST_F(BridgeScreen, SmallStyleShowsSixRows) {
  for (int row = 1; row <= 6; ++row) PutBank(1, 0, row, {Input(1, 0)->ID(), Input(2)->ID()});
  ConsoleLayout.Section(1).LayerBridgeFlip[0] = 1;
  ConsoleLayout.Section(1).CurrentRows[0] = 3;
  Bridge(1).RebuildMeterForms();
  while (BuildBridgeMeterFormsWhenIdle(true)) {
  }
  for (int row = 1; row <= 6; ++row) {
    TBridgeChannelForm* f = Bridge(1).Cell(0, row, 2);
    ASSERT_NE(f, nullptr) << row;
    EXPECT_NE(dynamic_cast<TBridgeSmallForm*>(f), nullptr);
    EXPECT_TRUE(f->Visible()) << row;
    EXPECT_EQ(f->Top(), 15 + 1 + (row - 1) * 55) << row;
    EXPECT_EQ(f->Left(), 85);
    EXPECT_EQ(Bridge(1).Cell(0, row, 3), nullptr) << row;
  }
  EXPECT_EQ(Bridge(1).CellBounds(0, 6, 5).Left, 4 * 85 + 2);
  EXPECT_EQ(Bridge(1).Cell(0, 6, 2)->Top(), 15 + 276);
}

// A bank switch shows the new row's form of every strip in idle steps,
// even before the idle build reached that row.
TEST_F(BridgeScreen, BankSwitchShowsTheNewRow) {
  PutBank(1, 0, 1, {Input(1, 0)->ID()});
  PutBank(1, 0, 4, {Input(2)->ID()});
  Bridge(1).RebuildMeterForms();
  ConsoleLayout.Section(1).CurrentRows[0] = 4;
  QueueBridgeRedraw(1);
  int steps = 0;
  while (RedrawOneMeterForm()) ++steps;
  EXPECT_EQ(steps, 12);
  ASSERT_NE(Bridge(1).Cell(0, 4, 1), nullptr);
  EXPECT_TRUE(Bridge(1).Cell(0, 4, 1)->Visible());
  EXPECT_EQ(Bridge(1).Cell(0, 4, 1)->Channel, Input(2));
  EXPECT_FALSE(Bridge(1).Cell(0, 1, 1)->Visible());
  // And back.
  ConsoleLayout.Section(1).CurrentRows[0] = 1;
  QueueBridgeRedraw(1);
  while (RedrawOneMeterForm()) {
  }
  EXPECT_TRUE(Bridge(1).Cell(0, 1, 1)->Visible());
  EXPECT_FALSE(Bridge(1).Cell(0, 4, 1)->Visible());
}

// An over on a hidden form, on any layer the spill layer included, shows
// its layer and bank on the visible form of the strip.
TEST_F(BridgeScreen, OversOfHiddenFormsOnEveryLayer) {
  tChannel* in = Input(2);
  in->DataRec.InputRoute = int32_t(29u << 24 | 3u << 16);
  for (int layer = 0; layer < 7; ++layer)
    for (int row = 1; row <= 6; ++row) {
      std::vector<uint16_t> ids(12, 0);
      ids[6] = in->ID();
      PutBank(1, layer, row, {});
      ChannelBanks->Bank(ConsoleLayout.Section(1).BankSlots[size_t(layer)][size_t(row - 1)])->ChannelIDs[6] = in->ID();
    }
  Bridge(1).RebuildMeterForms();
  while (BuildBridgeMeterFormsWhenIdle(false)) {
  }
  tKXLabel32* report = Bridge(1).Cell(0, 1, 7)->OtherOverLabel;
  for (int layer = 0; layer < 7; ++layer)
    for (int row = 1; row <= 6; ++row) {
      if (layer == 0 && row == 1) continue;
      tIndicator32* over = Bridge(1).Cell(layer, row, 7)->SlotOver(1);
      ASSERT_NE(over, nullptr);
      over->SetValue(1);
      EXPECT_EQ(report->Caption(), "OVER L " + std::to_string(layer + 1) + " B " + std::to_string(row));
      over->SetValue(0);
      EXPECT_EQ(report->Caption(), "");
    }
  // The visible form's own over is no report of a hidden one.
  Bridge(1).Cell(0, 1, 7)->SlotOver(1)->SetValue(1);
  EXPECT_EQ(report->Caption(), "");
}

// A hidden form built in idle time for a channel that is over already
// reports it on the visible form of its strip.
TEST_F(BridgeScreen, AHiddenFormBuiltWhileItsChannelIsOverReportsIt) {
  tChannel* in = Input(2);
  in->DataRec.InputRoute = int32_t(29u << 24 | 3u << 16);
  for (int row = 1; row <= 2; ++row) {
    PutBank(1, 0, row, {});
    ChannelBanks->Bank(ConsoleLayout.Section(1).BankSlots[0][size_t(row - 1)])->ChannelIDs[6] = in->ID();
  }
  Bridge(1).RebuildMeterForms();
  ASSERT_EQ(Bridge(1).Cell(0, 2, 7), nullptr);
  // The socket's over, lit before the hidden form is made.
  tController* over = TChannelForm::BoundController(Bridge(1).Cell(0, 1, 7)->SlotOver(1));
  ASSERT_NE(over, nullptr);
  over->Value = over->OutputValue = over->NextValue = 1;
  while (BuildBridgeMeterFormsWhenIdle(true)) {
  }
  ASSERT_NE(Bridge(1).Cell(0, 2, 7), nullptr);
  EXPECT_EQ(Bridge(1).Cell(0, 1, 7)->OtherOverLabel->Caption(), "OVER L 1 B 2");
}

// Unfolding a multi of two members: blanks on strips 1 to 5, the members
// on 6 and 7, blanks on 8 to 12; the bank's forms give way and return.
TEST_F(BridgeScreen, UnfoldAMulti) {
  JoinMulti({Input(1, 0), Input(2)});
  PutBank(1, 0, 1, {Multi()->ID()});
  Bridge(1).RebuildMeterForms();
  Bridge(1).UnfoldChannels(Multi());
  for (int s = 1; s <= 12; ++s) {
    TBridgeChannelForm* f = Bridge(1).Unfold(s);
    ASSERT_NE(f, nullptr) << s;
    EXPECT_TRUE(f->Visible());
    const bool member = s == 6 || s == 7;
    EXPECT_EQ(dynamic_cast<TBridgeBlankForm*>(f) == nullptr, member) << s;
  }
  EXPECT_EQ(Bridge(1).Unfold(6)->Channel, Input(1, 0));
  EXPECT_EQ(Bridge(1).Unfold(7)->Channel, Input(2));
  EXPECT_FALSE(Bridge(1).Cell(0, 1, 1)->Visible());
  Bridge(1).ClearUnfolded();
  for (int s = 1; s <= 14; ++s) EXPECT_EQ(Bridge(1).Unfold(s), nullptr);
  EXPECT_TRUE(Bridge(1).Cell(0, 1, 1)->Visible());
}

// A multi wider than the bridge: one blank leads, the members beyond
// strip 12 get hidden forms on strips 13 and 14, and those go with the
// view too.
TEST_F(BridgeScreen, WideMultiUsesFourteenCells) {
  for (int k = 0; k < 12; ++k) {
    tChannel* m = Input(1, k);
    m->DataRec.MultiChannelID = Multi()->ID();
    m->DataRec.MultiChannelIndex = uint8_t(k);
  }
  tChannel* last = Input(2);
  last->DataRec.MultiChannelID = Multi()->ID();
  last->DataRec.MultiChannelIndex = 12;
  ASSERT_EQ(Multi()->GetMultiCount(), 13);
  Bridge(1).UnfoldChannels(Multi());
  EXPECT_NE(dynamic_cast<TBridgeBlankForm*>(Bridge(1).Unfold(1)), nullptr);
  EXPECT_EQ(Bridge(1).Unfold(2)->Channel, Input(1, 0));
  EXPECT_EQ(Bridge(1).Unfold(12)->Channel, Input(1, 10));
  ASSERT_NE(Bridge(1).Unfold(13), nullptr);
  EXPECT_FALSE(Bridge(1).Unfold(13)->Visible());
  EXPECT_EQ(Bridge(1).Unfold(14)->Channel, last);
  EXPECT_FALSE(Bridge(1).Unfold(14)->Visible());
  Bridge(1).ClearUnfolded();
  for (int s = 1; s <= 14; ++s) EXPECT_EQ(Bridge(1).Unfold(s), nullptr);
}

}  // namespace

namespace {

// A bank's strips changed: its row is made again, shown only where it is
// the row on view.
TEST_F(BridgeScreen, RebuildOneBankRow) {
  tChannelBankRec* shown = PutBank(1, 0, 1, {Input(1, 0)->ID()});
  tChannelBankRec* hidden = PutBank(1, 0, 3, {Input(1, 1)->ID()});
  Bridge(1).RebuildMeterForms();
  while (BuildBridgeMeterFormsWhenIdle(true)) {
  }
  shown->ChannelIDs[0] = Input(2)->ID();
  hidden->ChannelIDs[0] = Input(3)->ID();
  Bridge(1).RebuildMeterBank(0, 1);
  Bridge(1).RebuildMeterBank(0, 3);
  EXPECT_EQ(Bridge(1).Cell(0, 1, 1)->Channel, Input(2));
  EXPECT_TRUE(Bridge(1).Cell(0, 1, 1)->Visible());
  EXPECT_EQ(Bridge(1).Cell(0, 3, 1)->Channel, Input(3));
  EXPECT_FALSE(Bridge(1).Cell(0, 3, 1)->Visible());
  // A form that goes clears its cell.
  delete Bridge(1).Cell(0, 3, 1);
  EXPECT_EQ(Bridge(1).Cell(0, 3, 1), nullptr);
}

}  // namespace
