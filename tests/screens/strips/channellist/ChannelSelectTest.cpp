// The channel list: its groups in order and folding, the meter cells that
// open floating meters up to twelve, the choice of a channel in select
// mode, renaming and the outputs panel in edit mode, and the panel command
// passed to the peers.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Grids.h"
#include "core/lib/KXList.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/monitoring/ChannelFeeds.h"
#include "screens/monitoring/NoSoloSetup.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/channellist/ChannelSelect.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/ChannelListFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/WarningForms.h"

namespace {

class ChannelList : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = uint8_t(MonoInputs());
    rec.nAuxes[0] = 2;
    rec.nGroups[1] = 1;
    BeforeBuild();
    Build(rec);
    TheConsole->CreateModules();
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    ScreenForms[0] = screen.get();
    InstallFloatingMeters();
    InstallChannelList();
    InstallChannelFeeds();
    InstallChannelSetupForms();
    // The location column reads the bays through the surface's hook.
    ModelSurfaceHooks.FormatChannelLocation = [](const tChannel* c) { return FormatChannelLocation(c); };
    UnfoldedChannelTypes.reset();
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool fwd) {
      sent.emplace_back(id, sub, index, value, fwd);
    };
  }
  void TearDown() override {
    if (ChannelSelectForm) delete ChannelSelectForm;
    FreeScreenPanels();
    StripPanelFactories = {};
    CloseFloatingMeters();
    sys::ProcessMessages();
    NetworkLayerHooks.SendPanelCommand = nullptr;
    ScreenForms[0] = nullptr;
    screen.reset();
    UnfoldedChannelTypes.reset();
    ConsoleWorld::TearDown();
  }
  virtual int MonoInputs() const { return 14; }
  virtual void BeforeBuild() {}
  TChannelSelectForm& Open() {
    CommandList->Execute(kChannelListCommand, clPanel, 0, 1, false);
    EXPECT_NE(ChannelSelectForm, nullptr);
    return *ChannelSelectForm;
  }
  // The grid row of a channel, 0 when it is not listed.
  static int RowOf(TChannelSelectForm& f, uint16_t ID) {
    for (int r = 1; r <= f.ItemCount(); ++r)
      if (f.RowChannel(r) && f.RowChannel(r)->ID() == ID) return r;
    return 0;
  }
  static TChannelOutputsForm* Outputs(TChannelSelectForm& f) {
    auto* o = dynamic_cast<TChannelOutputsForm*>(f.OutputsForm);
    EXPECT_NE(o, nullptr);
    return o;
  }
  // The meter cell's tick: dark pixels in the cell.
  static bool MeterTickShown(TChannelSelectForm& f, int Row) {
    f.PaintAll();
    const gfx::TRect cell = f.Grid->CellRect(TChannelSelectForm::colMeter, Row);
    for (int y = cell.Top + 2; y < cell.Bottom - 2; ++y)
      for (int x = cell.Left + 2; x < cell.Right - 2; ++x)
        if (const uint32_t c = gfx::WinColor(f.Surface().Pixel(f.Grid->Left() + x, f.Grid->Top() + y));
            (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) < 120)
          return true;
    return false;
  }
  static void Press(tKXButton32* Key) {
    Key->Touch(1, 1);
    Key->Release();
  }
  std::unique_ptr<ui::TForm> screen;
  std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t, bool>> sent;
};

// Groups in the list's order, headers only while folded; a header touch
// lists its channels and a second hides them; the choice outlives the
// panel.
TEST_F(ChannelList, GroupsFoldAndUnfold) {
  TChannelSelectForm& f = Open();
  std::vector<int> headers;
  for (int r = 1; r <= f.ItemCount(); ++r) headers.push_back(f.RowHeaderType(r));
  // Inputs, aux outputs, group outputs, solo where the console has them;
  // no multis on this console.
  ASSERT_GE(headers.size(), 3u);
  EXPECT_EQ(headers[0], 1);
  EXPECT_EQ(headers[1], cgAuxOutputs);
  EXPECT_EQ(headers[2], cgGroupOutputs);
  for (int h : headers) EXPECT_NE(h, cgMultis);
  EXPECT_EQ(f.Grid->Cells(TChannelSelectForm::colName, 1), ChannelGroupName(1));
  const int folded = f.ItemCount();
  f.SelectRow(0, 2);  // the aux header
  EXPECT_EQ(f.ItemCount(), folded + 2);
  EXPECT_EQ(f.RowChannel(3)->ID(), 0x500);
  EXPECT_EQ(f.Grid->Cells(TChannelSelectForm::colName, 3), TheConsole->FindChannelID(0x500)->Title());
  f.SelectRow(0, 2);
  EXPECT_EQ(f.ItemCount(), folded);
  f.SelectRow(0, 1);
  const int unfolded = f.ItemCount();
  EXPECT_EQ(unfolded, folded + 14);
  CommandList->Execute(kChannelListCommand, clPanel, 0, 0, false);
  sys::ProcessMessages();
  EXPECT_EQ(ChannelSelectForm, nullptr);
  EXPECT_EQ(Open().ItemCount(), unfolded);
}

// The meter cell opens a floating meter (here and at the peers), closes
// it again, and refuses the thirteenth with a message naming the channel.
TEST_F(ChannelList, MeterCellsUpToTwelve) {
  UnfoldedChannelTypes.set(1);
  TChannelSelectForm& f = Open();
  // Drawn as a window of its own, to see its ticks.
  f.SetParent(nullptr);
  f.Show();
  const int first = RowOf(f, 0x100);
  EXPECT_FALSE(MeterTickShown(f, first));
  f.SelectRow(TChannelSelectForm::colMeter, first);
  ASSERT_NE(FindFloatingMeter(TheConsole->FindChannelID(0x100)), nullptr);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(uint16_t(146), uint16_t(fmAdd), int32_t(0x100), 0, false));
  EXPECT_TRUE(MeterTickShown(f, first));
  f.SelectRow(TChannelSelectForm::colMeter, first);
  EXPECT_EQ(FindFloatingMeter(TheConsole->FindChannelID(0x100)), nullptr);
  EXPECT_EQ(std::get<1>(sent.back()), fmDelete);
  EXPECT_FALSE(MeterTickShown(f, first));
  for (uint16_t id = 0x100; id < 0x10C; ++id) f.SelectRow(TChannelSelectForm::colMeter, RowOf(f, id));
  ASSERT_EQ(MeterForms.size(), 12u);
  tChannel* thirteenth = TheConsole->FindChannelID(0x10C);
  f.SelectRow(TChannelSelectForm::colMeter, RowOf(f, 0x10C));
  EXPECT_EQ(MeterForms.size(), 12u);
  EXPECT_EQ(FindFloatingMeter(thirteenth), nullptr);
  EXPECT_LT(thirteenth->DataRec.FloatingMeterView, 64);
  std::string number;
  thirteenth->GetFormattedNumber(number);
  // The box's title is the first line of the message.
  std::vector<std::string> lines;
  std::string title;
  for (int i = 0; i < screen->ComponentCount(); ++i)
    if (auto* box = dynamic_cast<TWarningForm*>(screen->Components(i))) lines = box->Lines(), title = box->Title();
  EXPECT_EQ(title, "Cannot create meter");
  const std::vector<std::string> expected{"for Channel " + number + " " + thirteenth->Title(),
                                          "The maximum of 12 meters are already in use"};
  EXPECT_EQ(lines, expected);
}

// A floating meter opened elsewhere (a peer's command) marks the lists;
// filled again, the row shows its tick.
TEST_F(ChannelList, MeterFromElsewhereRefreshesTheList) {
  UnfoldedChannelTypes.set(1);
  TChannelSelectForm& f = Open();
  f.SetParent(nullptr);
  f.Show();
  const int row = RowOf(f, 0x103);
  RefreshChannelListsRequired = false;
  CommandList->Execute(kFloatingMeterCommand, fmAdd, 0x103, 0, false);
  EXPECT_TRUE(RefreshChannelListsRequired);
  OpenPanels().Find<IChannelListPanel>()->RefreshList();
  EXPECT_TRUE(MeterTickShown(f, row));
  RefreshChannelListsRequired = false;
  // No list open: nothing to mark.
  CommandList->Execute(kChannelListCommand, clPanel, 0, 0, false);
  sys::ProcessMessages();
  CommandList->Execute(kFloatingMeterCommand, fmDelete, 0x103, 0, false);
  EXPECT_FALSE(RefreshChannelListsRequired);
}

// Select mode: a channel touched is chosen through 1710/1 with its ID.
TEST_F(ChannelList, SelectModeChoosesTheChannel) {
  std::vector<int32_t> chosen;
  CommandList->CreateItem(kChannelListCommand, clSelectChannel, "Select Channel", 0,
                          [&](tCommandList*, uint16_t, int32_t Index, const tCommandValue&, bool) { chosen.push_back(Index); },
                          0, 0);
  UnfoldedChannelTypes.set(cgAuxOutputs);
  TChannelSelectForm& f = Open();
  f.SelectRow(TChannelSelectForm::colName, RowOf(f, 0x501));
  f.SelectRow(TChannelSelectForm::colOutputs, RowOf(f, 0x500));
  EXPECT_EQ(chosen, (std::vector<int32_t>{0x501, 0x500}));
  EXPECT_EQ(f.OutputsForm, nullptr);
  // An unknown ID chooses nothing and does no harm.
  SelectChannelCommand(0x7F00);
}

// Edit mode: the name keeps at most 31 characters; an output cell opens
// the outputs panel beside the row in its view, and the same cell again
// closes it.
TEST_F(ChannelList, EditModeRenamesAndOpensOutputs) {
  UnfoldedChannelTypes.set(1);
  TChannelSelectForm& f = Open();
  f.SwitchEditing(true);
  EXPECT_EQ(f.ChannelListEditButton->Value(), 1);
  EXPECT_EQ(f.ChannelListSelectButton->Value(), 0);
  const int row = RowOf(f, 0x101);
  f.Grid->Cells(TChannelSelectForm::colName, row) = std::string(40, 'n');
  f.EditorExit(TChannelSelectForm::colName, row);
  EXPECT_EQ(TheConsole->FindChannelID(0x101)->Title(), std::string(31, 'n'));
  // With the master surface's option key held the name is the channel's
  // alone.
  tChannel* renamed = TheConsole->FindChannelID(0x102);
  ASSERT_NE(renamed->LabelControl, nullptr);
  renamed->LabelControl->Changes = 0;
  ChannelFormHooks.OptionActive = [](int Surface) { return Surface == 0; };
  f.Grid->Cells(TChannelSelectForm::colName, RowOf(f, 0x102)) = "Kick";
  f.EditorExit(TChannelSelectForm::colName, RowOf(f, 0x102));
  ChannelFormHooks.OptionActive = nullptr;
  EXPECT_EQ(renamed->Title(), "Kick");
  EXPECT_NE(renamed->LabelControl->Changes & chNotGanged, 0);
  f.SelectRow(TChannelSelectForm::colInsertA, row);
  ASSERT_NE(f.OutputsForm, nullptr);
  EXPECT_EQ(f.OutputsForm->Channel, TheConsole->FindChannelID(0x101));
  EXPECT_EQ(Outputs(f)->RouteView, 1);
  EXPECT_EQ(f.RoutingCol, TChannelSelectForm::colInsertA);
  EXPECT_EQ(f.RoutingRow, row);
  int right = f.Grid->Left() + 1;
  for (int c = 0; c <= TChannelSelectForm::colOutputs; ++c) right += f.Grid->ColWidths(c);
  EXPECT_EQ(f.OutputsForm->Left(), right);
  f.SelectRow(TChannelSelectForm::colInsertA, row);
  EXPECT_EQ(f.OutputsForm, nullptr);
  // Back in select mode the panel stays closed.
  f.SelectRow(TChannelSelectForm::colOutputs, row);
  EXPECT_EQ(Outputs(f)->RouteView, 0);
  f.SwitchEditing(false);
  EXPECT_EQ(f.OutputsForm, nullptr);
}

// The panel command toggles, and goes to the peers with the value it
// resolved to.
TEST_F(ChannelList, PanelCommandToPeers) {
  CommandList->Execute(kChannelListCommand, clPanel, 0, -1, true);
  ASSERT_NE(ChannelSelectForm, nullptr);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(uint16_t(1710), uint16_t(clPanel), 0, 1, false));
  CommandList->Execute(kChannelListCommand, clPanel, 0, -1, true);
  sys::ProcessMessages();
  EXPECT_EQ(ChannelSelectForm, nullptr);
  EXPECT_EQ(std::get<3>(sent.back()), 0);
}

}  // namespace

namespace {

gfx::TColor ListRgb(int r, int g, int b) { return gfx::TColor(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16); }

// Cells in the channel type's colour: a group row at three quarters, a
// cell whose column does not apply to the type a little darker; the safe
// column's text red and bold, names and numbers bold.
TEST_F(ChannelList, CellColoursAndFonts) {
  UnfoldedChannelTypes.set(1);
  UnfoldedChannelTypes.set(cgAuxOutputs);
  TChannelSelectForm& f = Open();
  const int input = RowOf(f, 0x100), aux = RowOf(f, 0x500);
  ASSERT_GT(input, 1);
  ASSERT_GT(aux, 1);
  const gfx::TColor inputColour = ListRgb(168, 169, 194), auxColour = ListRgb(167, 134, 168);
  struct {
    int Col, Row;
    gfx::TColor Colour;
  } cases[] = {
      {TChannelSelectForm::colName, input - 1, ListRgb(126, 126, 145)},  // the inputs' group row
      {TChannelSelectForm::colName, input, inputColour},
      {TChannelSelectForm::colMainInput, input, inputColour},
      {TChannelSelectForm::colGroups, input, inputColour},
      {TChannelSelectForm::colName, aux, auxColour},
      {TChannelSelectForm::colAltInput, aux, auxColour},
      {TChannelSelectForm::colMainInput, aux, ListRgb(141, 113, 142)},  // no main input on an aux
      {TChannelSelectForm::colGroups, aux, ListRgb(141, 113, 142)},
  };
  for (const auto& c : cases) EXPECT_EQ(f.RowColour(c.Col, c.Row), c.Colour) << c.Col << " " << c.Row;
  struct {
    int Col, Row;
    gfx::TColor Colour;
    bool Bold;
    int Size;
  } fonts[] = {
      {TChannelSelectForm::colSafe, input, ListRgb(0xA0, 0, 0), true, 8},
      {TChannelSelectForm::colName, input, f.TextColour, true, 9},
      {TChannelSelectForm::colOutputs, input, f.TextColour, false, 9},
      {TChannelSelectForm::colSafe, 0, f.fDarkColour, false, 8},
  };
  for (const auto& c : fonts) {
    gfx::TFont font;
    f.SetCellFont(font, c.Col, c.Row);
    EXPECT_EQ(font.Color, c.Colour) << c.Col << " " << c.Row;
    EXPECT_EQ((font.Style & gfx::fsBold) != 0, c.Bold) << c.Col << " " << c.Row;
    EXPECT_EQ(font.Size, c.Size) << c.Col << " " << c.Row;
  }
  // The grid is drawn in those colours.
  f.SetParent(nullptr);
  f.Show();
  f.PaintAll();
  const gfx::TRect cell = f.Grid->CellRect(TChannelSelectForm::colOutputs, input);
  const gfx::TPoint at{f.Grid->Left() + cell.Left + 3, f.Grid->Top() + cell.Top + cell.Height() / 2};
  EXPECT_EQ(gfx::WinColor(f.Surface().Pixel(at.X, at.Y)), inputColour);
}

// In edit mode the listen-safe cells switch the listen safe of the main or
// the alternative input; an aux has only the alternative one.
TEST_F(ChannelList, ListenSafeCells) {
  UnfoldedChannelTypes.set(1);
  UnfoldedChannelTypes.set(cgAuxOutputs);
  TChannelSelectForm& f = Open();
  f.SwitchEditing(true);
  tChannel* in = TheConsole->FindChannelID(0x100);
  tChannel* aux = TheConsole->FindChannelID(0x500);
  auto safe = [](tChannel* c, uint8_t module, uint8_t band) {
    return c->FindController(tControlID(128, module, band, uint8_t(c->ID()), uint8_t(c->ID() >> 8)));
  };
  ASSERT_NE(safe(in, 1, 0), nullptr);
  ASSERT_NE(safe(aux, 11, 1), nullptr);
  // The controllers take what the cells ask for, as the console's service
  // of the surface's input does.
  auto serve = [](tController* c) { c->OutputValue = c->NextValue; };
  f.SelectRow(TChannelSelectForm::colMainSafe, RowOf(f, 0x100));
  EXPECT_EQ(safe(in, 1, 0)->NextValue, 1.0f);
  serve(safe(in, 1, 0));
  f.SelectRow(TChannelSelectForm::colMainSafe, RowOf(f, 0x100));
  EXPECT_EQ(safe(in, 1, 0)->NextValue, 0.0f);
  serve(safe(in, 1, 0));
  f.SelectRow(TChannelSelectForm::colAltSafe, RowOf(f, 0x500));
  EXPECT_EQ(safe(aux, 11, 1)->NextValue, 1.0f);
  serve(safe(aux, 11, 1));
  // An aux has no main input to keep safe.
  const float before = safe(aux, 11, 0) ? safe(aux, 11, 0)->NextValue : 0.0f;
  f.SelectRow(TChannelSelectForm::colMainSafe, RowOf(f, 0x500));
  if (safe(aux, 11, 0)) {
    EXPECT_EQ(safe(aux, 11, 0)->NextValue, before);
  }
  // In select mode the cell chooses the channel instead.
  f.SwitchEditing(false);
  f.SelectRow(TChannelSelectForm::colAltSafe, RowOf(f, 0x500));
  EXPECT_EQ(safe(aux, 11, 1)->NextValue, 1.0f);
}

}  // namespace

namespace {

// Edit mode: the input cells open the channel's setup panel beside the
// row, right of the listen-safe columns; another channel of the type moves
// it there, the same channel again closes it, and the cells that do not
// apply to a type open nothing.
TEST_F(ChannelList, SetupPanelBesideTheRow) {
  UnfoldedChannelTypes.set(1);
  UnfoldedChannelTypes.set(cgAuxOutputs);
  TChannelSelectForm& f = Open();
  f.SwitchEditing(true);
  int right = f.Grid->Left() + 1;
  for (int c = 0; c <= TChannelSelectForm::colAltSafe; ++c) right += f.Grid->ColWidths(c);
  const int in0 = RowOf(f, 0x100), in1 = RowOf(f, 0x101), aux = RowOf(f, 0x500);
  f.SelectRow(TChannelSelectForm::colMainInput, in0);
  TChannelForm* setup = f.SetupForm;
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->Channel, TheConsole->FindChannelID(0x100));
  EXPECT_EQ(setup->Owner(), &f);
  EXPECT_EQ(setup->Left(), right);
  EXPECT_GE(setup->Top(), 0);
  EXPECT_LE(setup->Top() + setup->Height(), f.Height());
  EXPECT_TRUE(setup->Visible());
  EXPECT_EQ(std::make_pair(f.RoutingCol, f.RoutingRow), std::make_pair(int(TChannelSelectForm::colMainInput), in0));
  EXPECT_TRUE(f.CellHighlighted(TChannelSelectForm::colMainInput, in0));
  EXPECT_FALSE(f.CellHighlighted(TChannelSelectForm::colName, in0));
  // The panel's own channel keys do not belong here.
  for (const char* name : {"ChannelLeftButton", "ChannelRightButton"}) {
    auto* key = dynamic_cast<tKXButton32*>(setup->FindComponent(name));
    ASSERT_NE(key, nullptr) << name;
    EXPECT_FALSE(key->Visible()) << name;
  }
  f.SelectRow(TChannelSelectForm::colAltInput, in1);
  EXPECT_EQ(f.SetupForm, setup);
  EXPECT_EQ(f.SetupForm->Channel, TheConsole->FindChannelID(0x101));
  f.SelectRow(TChannelSelectForm::colMainInput, in1);
  EXPECT_EQ(f.SetupForm, nullptr);
  EXPECT_EQ(f.RoutingRow, 0);
  // An aux has no main input to set up, but its alternative input.
  f.SelectRow(TChannelSelectForm::colMainInput, aux);
  EXPECT_EQ(f.SetupForm, nullptr);
  f.SelectRow(TChannelSelectForm::colAltInput, aux);
  ASSERT_NE(f.SetupForm, nullptr);
  EXPECT_EQ(f.SetupForm->Channel, TheConsole->FindChannelID(0x500));
  // An outputs cell takes the place of the setup panel.
  f.SelectRow(TChannelSelectForm::colOutputs, aux);
  EXPECT_EQ(f.SetupForm, nullptr);
  EXPECT_NE(f.OutputsForm, nullptr);
  f.SelectRow(TChannelSelectForm::colAltInput, aux);
  EXPECT_EQ(f.OutputsForm, nullptr);
  EXPECT_NE(f.SetupForm, nullptr);
  // Select mode closes it.
  f.SwitchEditing(false);
  EXPECT_EQ(f.SetupForm, nullptr);
}

// A panel closed by its own key is let go by the list: the strip panels
// free it later, and the list opens a new one without touching the old.
TEST_F(ChannelList, PanelsClosedByTheirOwnKeys) {
  UnfoldedChannelTypes.set(1);
  UnfoldedChannelTypes.set(cgAuxOutputs);
  TChannelSelectForm& f = Open();
  f.SwitchEditing(true);
  const int in = RowOf(f, 0x100), aux = RowOf(f, 0x500);
  f.SelectRow(TChannelSelectForm::colOutputs, aux);
  ASSERT_NE(Outputs(f), nullptr);
  TChannelForm* outputs = f.OutputsForm;
  Press(Outputs(f)->CloseButton);
  EXPECT_EQ(f.OutputsForm, nullptr);
  EXPECT_FALSE(outputs->Visible());
  EXPECT_EQ(f.RoutingRow, 0);
  FreeScreenPanels();
  f.SelectRow(TChannelSelectForm::colOutputs, aux);
  ASSERT_NE(f.OutputsForm, nullptr);
  f.SelectRow(TChannelSelectForm::colMainInput, in);
  ASSERT_NE(f.SetupForm, nullptr);
  EXPECT_EQ(f.OutputsForm, nullptr);
  auto* close = dynamic_cast<tKXButton32*>(f.SetupForm->FindComponent("CloseButton"));
  ASSERT_NE(close, nullptr);
  Press(close);
  EXPECT_EQ(f.SetupForm, nullptr);
  f.SelectRow(TChannelSelectForm::colMainInput, in);
  EXPECT_NE(f.SetupForm, nullptr);
  // The list goes with a panel closed by its key still waiting to be
  // freed.
  Press(dynamic_cast<tKXButton32*>(f.SetupForm->FindComponent("CloseButton")));
  CommandList->Execute(kChannelListCommand, clPanel, 0, 0, false);
  sys::ProcessMessages();
  EXPECT_EQ(ChannelSelectForm, nullptr);
  FreeScreenPanels();
}

// The panel kinds by type and cell: the feeds panel for inputs, the
// outputs panel for auxes, and for the solo buss the no-solo set-up from
// its main-input cell and its outputs from the outputs cell.
TEST_F(ChannelList, OutputsPanelKinds) {
  UnfoldedChannelTypes.set(1);
  UnfoldedChannelTypes.set(cgAuxOutputs);
  UnfoldedChannelTypes.set(cgSolo);
  TChannelSelectForm& f = Open();
  f.SwitchEditing(true);
  f.SelectRow(TChannelSelectForm::colInsertA, RowOf(f, 0x100));
  EXPECT_NE(dynamic_cast<TChannelFeedsForm*>(f.OutputsForm), nullptr);
  f.SelectRow(TChannelSelectForm::colOutputs, RowOf(f, 0x500));
  ASSERT_NE(f.OutputsForm, nullptr);
  EXPECT_EQ(dynamic_cast<TChannelFeedsForm*>(f.OutputsForm), nullptr);
  EXPECT_EQ(f.OutputsForm->Channel, TheConsole->FindChannelID(0x500));
  tGroup* solo = TheConsole->FindGroup(cgSolo);
  if (!solo || solo->Count() == 0) GTEST_SKIP() << "no solo buss on this console";
  const int row = RowOf(f, solo->Channel(0)->ID());
  f.SelectRow(TChannelSelectForm::colMainInput, row);
  EXPECT_NE(dynamic_cast<TNoSoloSetupForm*>(f.OutputsForm), nullptr);
  EXPECT_EQ(f.SetupForm, nullptr);
  f.SelectRow(TChannelSelectForm::colOutputs, row);
  EXPECT_EQ(dynamic_cast<TNoSoloSetupForm*>(f.OutputsForm), nullptr);
  ASSERT_NE(Outputs(f), nullptr);
  f.SelectRow(TChannelSelectForm::colMainInput, row);
  EXPECT_NE(dynamic_cast<TNoSoloSetupForm*>(f.OutputsForm), nullptr);
  f.SelectRow(TChannelSelectForm::colMainInput, row);
  EXPECT_EQ(f.OutputsForm, nullptr);
}

// The outputs panel's up and down keys move it to the row above or below
// in the same cell; its view keys move the routing cell with it.
TEST_F(ChannelList, OutputsPanelStepsAndFollowsItsView) {
  UnfoldedChannelTypes.set(cgAuxOutputs);
  TChannelSelectForm& f = Open();
  f.SwitchEditing(true);
  const int first = RowOf(f, 0x500), second = RowOf(f, 0x501);
  f.SelectRow(TChannelSelectForm::colOutputs, first);
  TChannelOutputsForm* o = Outputs(f);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->OutputFrame->ChannelDownButton33->Visible());
  EXPECT_FALSE(o->OutputFrame->FXPresetsButton->Visible());
  EXPECT_FALSE(o->OutputFrame->ChannelLeftButton33->Visible());
  Press(o->OutputFrame->ChannelDownButton33);
  ASSERT_EQ(f.OutputsForm, o);
  EXPECT_EQ(o->Channel, TheConsole->FindChannelID(0x501));
  EXPECT_EQ(std::make_pair(f.RoutingCol, f.RoutingRow), std::make_pair(int(TChannelSelectForm::colOutputs), second));
  // Below the last aux is no channel of the list: it stays.
  Press(o->OutputFrame->ChannelDownButton33);
  EXPECT_EQ(f.RoutingRow, second);
  EXPECT_EQ(o->Channel, TheConsole->FindChannelID(0x501));
  Press(o->OutputFrame->ChannelUpButton33);
  EXPECT_EQ(f.RoutingRow, first);
  // The panel's insert B view: the routing cell is insert B.
  Press(o->OutputFrame->SelectInsertBButton);
  EXPECT_EQ(o->RouteView, 2);
  EXPECT_EQ(f.RoutingCol, TChannelSelectForm::colInsertB);
  Press(o->OutputFrame->SelectDirectButton);
  EXPECT_EQ(f.RoutingCol, TChannelSelectForm::colOutputs);
}

// Select mode, outputs cell: a channel that feeds several channels shows
// them once each beside the cell; one feeding a single channel, or another
// cell, shows no list.
TEST_F(ChannelList, OutputsListInSelectMode) {
  UnfoldedChannelTypes.set(1);
  TChannelSelectForm& f = Open();
  tChannel* in = TheConsole->FindChannelID(0x100);
  auto sockets = [](tChannel* c, std::initializer_list<uint16_t> ids) {
    c->DataRec.OutputSockets = std::make_unique<tIntegerList>(8, "OutputSockets");
    for (uint16_t id : ids) c->DataRec.OutputSockets->AddInteger(int32_t(uint32_t(id) << 16 | 3));
  };
  sockets(in, {0x500, 0x501, 0x500});
  sockets(TheConsole->FindChannelID(0x101), {0x500});
  const int row = RowOf(f, 0x100);
  f.SelectRow(TChannelSelectForm::colOutputs, row);
  ASSERT_TRUE(f.OutputsPanel->Visible());
  std::vector<uint16_t> listed;
  for (const auto& l : f.ChannelListFrame->ListedChannels) listed.push_back(l.Key);
  EXPECT_EQ(listed, (std::vector<uint16_t>{0x500, 0x501}));
  int right = f.Grid->Left() + 1;
  for (int c = 0; c <= TChannelSelectForm::colOutputs; ++c) right += f.Grid->ColWidths(c);
  EXPECT_EQ(f.OutputsPanel->Left(), right);
  EXPECT_LE(f.OutputsPanel->Top() + f.OutputsPanel->Height(), f.Height());
  // The list stays through a refill of the panel.
  f.GetValues();
  EXPECT_TRUE(f.OutputsPanel->Visible());
  // The cell moved to another row: the list follows it; a group row is
  // not a cell to move to.
  tChannel* next = TheConsole->FindChannelID(0x101);
  next->DataRec.OutputSockets = std::make_unique<tIntegerList>(8, "OutputSockets");
  for (uint16_t id : {0x501, 0x100}) next->DataRec.OutputSockets->AddInteger(int32_t(uint32_t(id) << 16));
  EXPECT_TRUE(f.Grid->SelectCell(TChannelSelectForm::colOutputs, RowOf(f, 0x101)));
  listed.clear();
  for (const auto& l : f.ChannelListFrame->ListedChannels) listed.push_back(l.Key);
  EXPECT_EQ(listed, (std::vector<uint16_t>{0x100, 0x501}));
  EXPECT_FALSE(f.Grid->SelectCell(TChannelSelectForm::colOutputs, 1));
  f.SelectRow(TChannelSelectForm::colName, row);
  EXPECT_FALSE(f.OutputsPanel->Visible());
  sockets(TheConsole->FindChannelID(0x101), {0x500});
  f.SelectRow(TChannelSelectForm::colOutputs, RowOf(f, 0x101));
  EXPECT_FALSE(f.OutputsPanel->Visible());
  f.SelectRow(TChannelSelectForm::colOutputs, row);
  EXPECT_TRUE(f.OutputsPanel->Visible());
  f.SwitchEditing(true);
  EXPECT_FALSE(f.OutputsPanel->Visible());
}

// Panels waiting for a channel; each takes the choice while it waits.
class WaitingPanels : public IChannelMacroAssign, public IMasterFaderAssign, public ILISAMasterAssign {
public:
  bool AssigningChannelMacro() const override { return macro; }
  void AssignChannelMacro(uint16_t ID) override { got.push_back("macro " + std::to_string(ID)); }
  bool AssigningMasterFader() const override { return master; }
  void MasterChannelSelected(tConsoleList* c) override { got.push_back("master " + std::to_string(c->ChannelID())); }
  bool AssigningLISAMaster() const override { return lisa; }
  void LISAMasterSelected(tConsoleList* c) override {
    got.push_back(c ? "lisa " + std::to_string(c->ChannelID()) : "lisa cancelled");
  }
  bool macro = false, master = false, lisa = false;
  std::vector<std::string> got;
};

// The chosen channel goes to the first panel that waits, in the order
// macro editor, master fader, L-ISA master; closing the list cancels a
// waiting L-ISA master.
TEST_F(ChannelList, SelectChannelGoesToTheWaitingPanel) {
  WaitingPanels w;
  OpenPanels().Opened<IChannelMacroAssign>(&w);
  OpenPanels().Opened<IMasterFaderAssign>(&w);
  OpenPanels().Opened<ILISAMasterAssign>(&w);
  struct {
    bool Macro, Master, Lisa;
    const char* Got;
  } cases[] = {
      {true, true, true, "macro 256"},
      {false, true, true, "master 256"},
      {false, false, true, "lisa 256"},
  };
  for (const auto& c : cases) {
    w.macro = c.Macro, w.master = c.Master, w.lisa = c.Lisa;
    w.got.clear();
    CommandList->Execute(kChannelListCommand, clSelectChannel, 0x100, 0, false);
    EXPECT_EQ(w.got, std::vector<std::string>{c.Got});
  }
  w.got.clear();
  Open();
  CommandList->Execute(kChannelListCommand, clPanel, 0, 0, false);
  sys::ProcessMessages();
  EXPECT_EQ(w.got, std::vector<std::string>{"lisa cancelled"});
  w.lisa = false;
  w.got.clear();
  Open();
  CommandList->Execute(kChannelListCommand, clPanel, 0, 0, false);
  sys::ProcessMessages();
  EXPECT_TRUE(w.got.empty());
  OpenPanels().Closed<IChannelMacroAssign>(&w);
  OpenPanels().Closed<IMasterFaderAssign>(&w);
  OpenPanels().Closed<ILISAMasterAssign>(&w);
}

// While open the list is the one the surface finds to end its edit mode.
TEST_F(ChannelList, RegisteredWhileOpen) {
  TChannelSelectForm& f = Open();
  ASSERT_EQ(OpenPanels().Find<IChannelListPanel>(), static_cast<IChannelListPanel*>(&f));
  f.SwitchEditing(true);
  OpenPanels().Find<IChannelListPanel>()->SwitchEditing(false);
  EXPECT_FALSE(f.Editing());
  CommandList->Execute(kChannelListCommand, clPanel, 0, 0, false);
  sys::ProcessMessages();
  EXPECT_EQ(OpenPanels().Find<IChannelListPanel>(), nullptr);
}

}  // namespace

namespace {

// The panel as the operator sees it: inputs and auxes unfolded, one input
// with a floating meter, one snapshot-safe and one with its listen safe,
// and beside the outputs cell of one feeding two auxes the list of them.
TEST_F(ChannelList, Picture) {
  UnfoldedChannelTypes.set(1);
  UnfoldedChannelTypes.set(cgAuxOutputs);
  TChannelSelectForm& f = Open();
  f.SelectRow(TChannelSelectForm::colMeter, RowOf(f, 0x102));
  tChannel* in = TheConsole->FindChannelID(0x101);
  for (auto id : {tControlID(240, 12, 0, 1, 1), tControlID(128, 1, 0, 1, 1)})
    if (tController* k = in->FindController(id)) k->OutputValue = 1;
  tChannel* feeding = TheConsole->FindChannelID(0x104);
  feeding->DataRec.OutputSockets = std::make_unique<tIntegerList>(8, "OutputSockets");
  for (uint32_t id : {0x500u, 0x501u}) feeding->DataRec.OutputSockets->AddInteger(int32_t(id << 16));
  f.GetValues();
  f.SelectRow(TChannelSelectForm::colOutputs, RowOf(f, 0x104));
  f.SetParent(nullptr);
  f.Show();
  f.PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(f.Surface(), "tests/screens/strips/channellist/reference", "channel_list"));
}

}  // namespace

namespace {

// A console of more inputs than the grid shows at once.
class LongChannelList : public ChannelList {
protected:
  int MonoInputs() const override { return 40; }
};

// The surface's scroll keys, forwarded while the list wants them, move the
// grid a row back or forward within the list; releases and other keys do
// nothing.
TEST_F(LongChannelList, SurfaceScrollKeys) {
  UnfoldedChannelTypes.set(1);
  TChannelSelectForm& f = Open();
  ASSERT_TRUE(f.WantScrollButtons);
  const int first = f.Grid->TopRow();
  auto key = [&](int Control, int Pressed) {
    sys::SendMessage(f.Handle(), 1301, sys::WPARAM(Control), sys::LPARAM(Pressed << 16));
  };
  key(109, 1);
  EXPECT_EQ(f.Grid->TopRow(), first);
  key(110, 1);
  EXPECT_EQ(f.Grid->TopRow(), first + 1);
  key(110, 0);
  key(111, 1);
  EXPECT_EQ(f.Grid->TopRow(), first + 1);
  for (int i = 0; i < 60; ++i) key(110, 1);
  // The last rows show at the foot; no further.
  EXPECT_EQ(f.Grid->TopRow() - f.Grid->FixedRows, f.ItemCount() - f.PageSize());
  key(109, 1);
  EXPECT_EQ(f.Grid->TopRow() - f.Grid->FixedRows, f.ItemCount() - f.PageSize() - 1);
}

}  // namespace

namespace {

// A slide inside the outputs list scrolls it a row per 4 pixels, within
// the list; a press outside the list is the panel's as before.
TEST_F(LongChannelList, OutputsListSlides) {
  UnfoldedChannelTypes.set(1);
  TChannelSelectForm& f = Open();
  tChannel* in = TheConsole->FindChannelID(0x100);
  in->DataRec.OutputSockets = std::make_unique<tIntegerList>(16, "OutputSockets");
  for (uint32_t id = 0x110; id < 0x11C; ++id) in->DataRec.OutputSockets->AddInteger(int32_t(id << 16));
  f.SelectRow(TChannelSelectForm::colOutputs, RowOf(f, 0x100));
  ASSERT_TRUE(f.OutputsPanel->Visible());
  TChannelListFrame& list = *f.ChannelListFrame;
  ASSERT_EQ(list.ListedChannels.size(), 12u);
  ASSERT_LT(list.nVisible, 12);
  auto touch = [&](int State, int X, int Y) {
    sys::SendMessage(f.Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(State), sys::LPARAM((Y & 0xFFFF) << 16 | (X & 0xFFFF)));
  };
  const int x = f.OutputsPanel->Left() + list.Left() + 20, y = f.OutputsPanel->Top() + list.Top() + 60;
  touch(ui::tsTouch, x, y);
  touch(ui::tsMove, x, y - 3);  // not yet a slide
  EXPECT_EQ(list.ScrollIndex, 0);
  touch(ui::tsMove, x, y - 8);
  EXPECT_EQ(list.ScrollIndex, 2);
  touch(ui::tsMove, x, y - 60);
  EXPECT_EQ(list.ScrollIndex, 12 - list.nVisible);
  touch(ui::tsMove, x, y - 52);
  EXPECT_EQ(list.ScrollIndex, 12 - list.nVisible - 2);
  touch(ui::tsRelease, x, y - 52);
  // A slide that began outside the list (on the hint line) leaves the
  // list where it is.
  touch(ui::tsTouch, 500, f.Height() - 20);
  touch(ui::tsMove, 500, f.Height() - 80);
  touch(ui::tsRelease, 500, f.Height() - 80);
  ASSERT_TRUE(f.OutputsPanel->Visible());
  EXPECT_EQ(list.ScrollIndex, 12 - list.nVisible - 2);
}

}  // namespace

namespace {

// A console with two Pivex processors.
class PivexChannelList : public ChannelList {
protected:
  void BeforeBuild() override {
    ModelSnapshotHooks.CreatePivexProcessors = [](tConsole* c) { return tGroup::Create(c, cgPivex1, 2, "", ""); };
  }
  void TearDown() override {
    ModelSnapshotHooks.CreatePivexProcessors = nullptr;
    ChannelList::TearDown();
  }
};

// A processor is "SAFE" when its EQ and dynamics are safe and nothing
// else; its safe cell in edit mode switches both.
TEST_F(PivexChannelList, ProcessorSafes) {
  UnfoldedChannelTypes.set(cgPivex1);
  TChannelSelectForm& f = Open();
  tGroup* pivex = TheConsole->FindGroup(cgPivex1);
  ASSERT_NE(pivex, nullptr);
  ASSERT_EQ(pivex->Count(), 2);
  tChannel* p = pivex->Channel(0);
  const int row = RowOf(f, p->ID());
  ASSERT_GT(row, 0);
  const uint16_t eq = 1u << 4, dyn = 1u << 5;
  struct {
    uint16_t Safes;
    const char* Shown;
  } cases[] = {{0, ""}, {eq, ""}, {dyn, ""}, {uint16_t(eq | dyn), "SAFE"}, {uint16_t(eq | dyn | 1u), ""}};
  for (const auto& c : cases) {
    p->DataRec.SnapshotSafe = c.Safes;
    f.FillRow(row);
    EXPECT_EQ(f.Grid->Cells(TChannelSelectForm::colSafe, row), c.Shown) << c.Safes;
  }
  p->DataRec.SnapshotSafe = 0;
  auto control = [p](uint8_t Parameter, uint8_t Module) {
    return p->FindController(tControlID(Parameter, Module, 0, uint8_t(p->ID()), uint8_t(p->ID() >> 8)));
  };
  tController* eqSafe = control(244, 4);
  tController* dynSafe = control(245, 5);
  ASSERT_NE(eqSafe, nullptr);
  ASSERT_NE(dynSafe, nullptr);
  // Select mode chooses the processed channel instead.
  f.SelectRow(TChannelSelectForm::colSafe, row);
  EXPECT_EQ(eqSafe->NextValue, 0.0f);
  f.SwitchEditing(true);
  f.SelectRow(TChannelSelectForm::colSafe, row);
  EXPECT_EQ(eqSafe->NextValue, 1.0f);
  EXPECT_EQ(dynSafe->NextValue, 1.0f);
  for (tController* k : {eqSafe, dynSafe}) k->OutputValue = k->NextValue;
  f.SelectRow(TChannelSelectForm::colSafe, row);
  EXPECT_EQ(eqSafe->NextValue, 0.0f);
  EXPECT_EQ(dynSafe->NextValue, 0.0f);
}

// The setup panel's up and down keys, shown in place of its channel keys,
// move it to the channel of the row above or below in the same cell; a
// group row above stops it.
TEST_F(ChannelList, SetupPanelStepsThroughTheRows) {
  UnfoldedChannelTypes.set(1);
  TChannelSelectForm& f = Open();
  f.SwitchEditing(true);
  const int first = RowOf(f, 0x100), second = RowOf(f, 0x101);
  f.SelectRow(TChannelSelectForm::colAltInput, first);
  TChannelForm* setup = f.SetupForm;
  ASSERT_NE(setup, nullptr);
  auto* up = dynamic_cast<tKXButton32*>(setup->FindComponent("ChannelUpButton"));
  auto* down = dynamic_cast<tKXButton32*>(setup->FindComponent("ChannelDownButton"));
  ASSERT_NE(up, nullptr);
  ASSERT_NE(down, nullptr);
  EXPECT_TRUE(up->Visible());
  EXPECT_TRUE(down->Visible());
  Press(down);
  ASSERT_EQ(f.SetupForm, setup);
  EXPECT_EQ(setup->Channel, TheConsole->FindChannelID(0x101));
  EXPECT_EQ(std::make_pair(f.RoutingCol, f.RoutingRow), std::make_pair(int(TChannelSelectForm::colAltInput), second));
  EXPECT_TRUE(setup->Visible());
  Press(up);
  EXPECT_EQ(setup->Channel, TheConsole->FindChannelID(0x100));
  EXPECT_EQ(f.RoutingRow, first);
  Press(up);
  EXPECT_EQ(f.SetupForm, setup);
  EXPECT_EQ(f.RoutingRow, first);
  EXPECT_EQ(setup->Channel, TheConsole->FindChannelID(0x100));
}

// Hidden on a setup panel that no list holds.
TEST_F(ChannelList, SetupPanelUpDownHiddenElsewhere) {
  ASSERT_TRUE(StripPanelFactories.CreateChannelSetupForm);
  TChannelForm host(screen.get());
  std::unique_ptr<TChannelForm> setup(StripPanelFactories.CreateChannelSetupForm(host, 1));
  ASSERT_NE(setup, nullptr);
  for (const char* name : {"ChannelUpButton", "ChannelDownButton"}) {
    auto* key = dynamic_cast<tKXButton32*>(setup->FindComponent(name));
    ASSERT_NE(key, nullptr) << name;
    EXPECT_FALSE(key->Visible()) << name;
  }
}

// The changes the list shows beside routes and names, which mark it for
// refresh while it is open.
TEST(ChannelListChanges, ControlsTheListShows) {
  struct {
    tControlID ID;
    bool Shown;
  } cases[] = {
      {tControlID(128, 1, 0, 0, 1), true},    // an input's listen safe
      {tControlID(128, 11, 1, 0, 5), true},   // an aux's alternative listen safe
      {tControlID(240, 12, 0, 0, 1), true},   // snapshot safe
      {tControlID(240, 16, 0, 0, 10), true},  // a control group's safe
      {tControlID(5, 12, 0, 0, 1), true},
      {tControlID(10, 3, 0, 0, 1), true},     // group routing
      {tControlID(244, 4, 0, 0, 20), true},   // a Pivex processor's EQ safe
      {tControlID(245, 5, 0, 0, 23), true},
      {tControlID(244, 4, 0, 0, 1), false},   // an input's EQ safe: not shown
      {tControlID(128, 12, 0, 0, 1), false},
      {tControlID(241, 12, 0, 0, 1), false},
      {tControlID(1, 4, 0, 0, 1), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChannelListsShowChange(c.ID), c.Shown) << int(c.ID.Parameter) << "/" << int(c.ID.Module) << " group "
                                                     << int(c.ID.ChannelType);
}

// A route shown on a drawn control changed: the lists show routes, so
// they are marked for refresh; another kind of control does not mark them.
TEST_F(ChannelList, RouteShownOnAControlMarksTheLists) {
  tChannel* in = TheConsole->FindChannelID(0x100);
  tController* route = in->FindController(tControlID(0, 1, 0, 0, 1));
  tController* gain = nullptr;
  for (int p = 1; p < 128 && !gain; ++p)
    if (tController* k = in->FindController(tControlID(uint8_t(p), 1, 0, 0, 1)); k && k->Lib && k->Lib->DataType == dtContinuous)
      gain = k;
  ASSERT_NE(route, nullptr);
  ASSERT_NE(gain, nullptr);
  ASSERT_EQ(route->Lib->DataType, dtRoute);
  tKXLabel32 label(screen.get());
  struct {
    tController* Control;
    bool Marked;
  } cases[] = {{route, true}, {gain, false}};
  for (const auto& c : cases) {
    label.Tag = reinterpret_cast<intptr_t>(c.Control);
    RefreshChannelListsRequired = false;
    label.TallyChanged();
    EXPECT_EQ(RefreshChannelListsRequired, c.Marked);
  }
  RefreshChannelListsRequired = false;
}

}  // namespace
