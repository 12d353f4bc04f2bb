// Floating meters: the command group that adds, resizes, moves, moves to
// another screen and deletes them (the view byte exactly as stored with
// the channel), where a new one is placed, the snap to the grid, the form
// each size hosts, and what reaches the network peers.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "platform/sys/Messages.h"
#include "screens/strips/meters/BridgeForms.h"
#include "screens/strips/meters/BridgeWorld.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"

namespace {

// The top of the main screen's area below its menu bar.
constexpr int kMainAreaTop = 33;

class FloatingMeters : public tBridgeWorld {
protected:
  void SetUp() override {
    tBridgeWorld::SetUp();
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    ScreenForms[0] = screen.get();
    InstallFloatingMeters();
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool fwd) {
      sent.emplace_back(id, sub, index, value, fwd);
    };
  }
  void TearDown() override {
    CloseFloatingMeters();
    sys::ProcessMessages();
    NetworkLayerHooks.SendPanelCommand = nullptr;
    ScreenForms[0] = nullptr;
    screen.reset();
    tBridgeWorld::TearDown();
  }
  static void Cmd(uint16_t sub, const tChannel* c, int32_t value, bool toNetwork = false) {
    CommandList->Execute(kFloatingMeterCommand, sub, c->ID(), value, toNetwork);
  }
  std::unique_ptr<ui::TForm> screen;
  std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t, bool>> sent;
};

// A new meter with the default view: middle size on the main screen, at
// the first free cell of the grid, its place kept in the channel; the next
// one takes the next column.
TEST_F(FloatingMeters, AddPlacesAtTheFirstFreeCells) {
  tChannel* a = Input(2);
  tChannel* b = Input(1);
  Cmd(fmAdd, a, 0);
  TMeterForm* fa = FindFloatingMeter(a);
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(a->DataRec.FloatingMeterView, 64);
  EXPECT_NE(dynamic_cast<TBridgeMaster1Form*>(fa->BridgeChannelForm), nullptr);
  EXPECT_EQ(fa->Parent(), screen.get());
  // The middle form, the frame round it, less the trimmed border.
  EXPECT_EQ(fa->Width(), kBridgeMasterWidth + 4 - 3);
  EXPECT_EQ(fa->Height(), kBridgeMasterHeight - 2 + 4 - 2);
  EXPECT_EQ(fa->Left(), 1);
  EXPECT_EQ(fa->Top(), kMainAreaTop + 1);
  EXPECT_EQ(a->DataRec.FloatingMeterPosition[0], fa->Left());
  EXPECT_EQ(a->DataRec.FloatingMeterPosition[1], fa->Top());
  Cmd(fmAdd, b, 0);
  TMeterForm* fb = FindFloatingMeter(b);
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(fb->Top(), kMainAreaTop + 1);
  // The grid is laid by the window's size before its border is trimmed.
  EXPECT_EQ(fb->Left(), 1 + kBridgeMasterWidth + 4);
  EXPECT_EQ(MeterForms.size(), 2u);
  EXPECT_TRUE(sent.empty());
}

// The view byte through the commands, and the form each size hosts.
TEST_F(FloatingMeters, CommandsKeepTheViewByte) {
  tChannel* c = Input(2);
  c->DataRec.FloatingMeterView = 0x10;  // a bit the commands leave alone
  struct {
    uint16_t Sub;
    int32_t Value;
    uint8_t View, Default;
    bool Open;
  } steps[] = {
      {fmAdd, 0, 64, 64, true},          {fmResize, 0, 65, 65, true},  {fmResize, 2, 66, 66, true},
      {fmResize, 1, 64, 64, true},       {fmResize, 2, 66, 66, true},  {fmScreen, 1, 130, 66, true},
      {fmScreen, 0, 66, 66, true},       {fmDelete, 0, 2, 66, false},
  };
  for (const auto& s : steps) {
    Cmd(s.Sub, c, s.Value);
    EXPECT_EQ(c->DataRec.FloatingMeterView, s.View) << s.Sub << "/" << s.Value;
    EXPECT_EQ(DefaultMeterView, s.Default) << s.Sub << "/" << s.Value;
    EXPECT_EQ(FindFloatingMeter(c) != nullptr, s.Open) << s.Sub << "/" << s.Value;
  }
  // Sizes: small, full and middle forms.
  Cmd(fmAdd, c, 0);
  Cmd(fmResize, c, 0);
  EXPECT_NE(dynamic_cast<TBridgeSmallForm*>(FindFloatingMeter(c)->BridgeChannelForm), nullptr);
  Cmd(fmResize, c, 2);
  EXPECT_NE(dynamic_cast<TBridgeFullDynForm*>(FindFloatingMeter(c)->BridgeChannelForm), nullptr);
  EXPECT_GT(FindFloatingMeter(c)->Height(), 200);
  Cmd(fmResize, c, 2);
  tChannel* six = Input(6);
  Cmd(fmAdd, six, 0);
  EXPECT_NE(dynamic_cast<TBridgeFull5Form*>(FindFloatingMeter(six)->BridgeChannelForm), nullptr);
  Cmd(fmResize, six, 1);
  EXPECT_NE(dynamic_cast<TBridgeMaster5Form*>(FindFloatingMeter(six)->BridgeChannelForm), nullptr);
  Cmd(fmResize, six, 0);
  EXPECT_NE(dynamic_cast<TBridgeSmall5Form*>(FindFloatingMeter(six)->BridgeChannelForm), nullptr);
  // A channel ID that names no channel does nothing.
  CommandList->Execute(kFloatingMeterCommand, fmAdd, 0x7F7F, 0, true);
  EXPECT_TRUE(sent.empty());
}

// The size key: small and full go to middle, middle to full.
TEST_F(FloatingMeters, SizeKeySteps) {
  tChannel* c = Input(1);
  Cmd(fmAdd, c, 0);
  Cmd(fmResize, c, 0);
  const std::pair<uint8_t, uint8_t> steps[] = {{65, 64}, {64, 66}, {66, 64}};
  for (auto [before, after] : steps) {
    ASSERT_EQ(c->DataRec.FloatingMeterView, before);
    TMeterForm* f = FindFloatingMeter(c);
    f->FloatingMeterSizeButton->Touch(0, 0);
    f->FloatingMeterSizeButton->Release();
    sys::ProcessMessages();
    EXPECT_EQ(c->DataRec.FloatingMeterView, after);
  }
  // The key's steps went to the peers as well.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], std::make_tuple(uint16_t(146), uint16_t(fmResize), int32_t(c->ID()), 1, false));
  EXPECT_EQ(sent[1], std::make_tuple(uint16_t(146), uint16_t(fmResize), int32_t(c->ID()), 2, false));
}

// The move command: x in the low and y in the high half; an open window
// follows, a channel without one only keeps the place; with ToNetwork the
// peers get the same command.
TEST_F(FloatingMeters, MoveStoresAndMoves) {
  tChannel* open = Input(1, 0);
  tChannel* closed = Input(1, 1);
  Cmd(fmAdd, open, 0);
  Cmd(fmMove, open, 300 | 200 << 16, true);
  EXPECT_EQ(FindFloatingMeter(open)->Left(), 300);
  EXPECT_EQ(FindFloatingMeter(open)->Top(), 200);
  EXPECT_EQ(open->DataRec.FloatingMeterPosition[0], 300);
  EXPECT_EQ(open->DataRec.FloatingMeterPosition[1], 200);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(uint16_t(146), uint16_t(fmMove), int32_t(open->ID()), 300 | 200 << 16, false));
  Cmd(fmMove, closed, 40 | 500 << 16);
  EXPECT_EQ(FindFloatingMeter(closed), nullptr);
  EXPECT_EQ(closed->DataRec.FloatingMeterPosition[1], 500);
  // Opened later, it stands where it was put.
  closed->DataRec.FloatingMeterView = 64;
  OpenFloatingMeter(closed);
  EXPECT_EQ(FindFloatingMeter(closed)->Left(), 40);
  EXPECT_EQ(FindFloatingMeter(closed)->Top(), 500);
}

// A drag released with snapping on lands on the grid and its place goes
// to the channel and the peers.
TEST_F(FloatingMeters, DragReleaseSnapsAndSendsTheMove) {
  tChannel* c = Input(1);
  Cmd(fmAdd, c, 0);
  TMeterForm* f = FindFloatingMeter(c);
  f->TouchForm(ui::tsTouch, 10, 10);
  EXPECT_TRUE(f->TouchMoving);
  f->SetBounds(200, 300, f->Width(), f->Height());  // where the slides took it
  f->TouchForm(ui::tsRelease, 0, 0);
  const int w = f->Width();
  const int column = (200 + w / 2) / w, row = (300 + f->Height() / 2) / f->Height();
  EXPECT_EQ(f->Left(), 1 + w * column);
  EXPECT_EQ(f->Top(), kMainAreaTop + row * f->Height() + 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<1>(sent[0]), fmMove);
  EXPECT_EQ(std::get<3>(sent[0]), f->Left() | f->Top() << 16);
  EXPECT_EQ(c->DataRec.FloatingMeterPosition[0], f->Left());
  EXPECT_EQ(c->DataRec.FloatingMeterPosition[1], f->Top());
}

// On a desktop the left mouse button is the finger: pressed on the meter,
// moved and let go, it drags the window and snaps it as a touch does.
TEST_F(FloatingMeters, TheMouseDragsAsAFingerDoes) {
  tChannel* c = Input(1);
  Cmd(fmAdd, c, 0);
  TMeterForm* f = FindFloatingMeter(c);
  ASSERT_NE(f->BridgeChannelForm, nullptr);
  tVMeter32* meter = nullptr;
  for (int i = 0; i < f->BridgeChannelForm->ComponentCount() && !meter; ++i)
    if (auto* m = dynamic_cast<tVMeter32*>(f->BridgeChannelForm->Components(i)); m && m->Parent() == f->BridgeChannelForm)
      meter = m;
  ASSERT_NE(meter, nullptr);
  ASSERT_TRUE(meter->OnMouseMove);
  // The pointer's place on the screen, and the meter's origin there as the
  // window follows it.
  const int startLeft = f->Left(), startTop = f->Top();
  int x = startLeft + f->BridgeChannelForm->Left() + meter->Left() + 2;
  int y = startTop + f->BridgeChannelForm->Top() + meter->Top() + 20;
  auto local = [&](int& lx, int& ly) {
    lx = x - (f->Left() + f->BridgeChannelForm->Left() + meter->Left());
    ly = y - (f->Top() + f->BridgeChannelForm->Top() + meter->Top());
  };
  int lx = 0, ly = 0;
  local(lx, ly);
  meter->OnMouseDown(meter, ui::TMouseButton::mbLeft, {}, lx, ly);
  EXPECT_TRUE(f->TouchMoving);
  for (int step = 0; step < 10; ++step) {
    x += 15;
    y += 10;
    local(lx, ly);
    meter->OnMouseMove(meter, ui::ssLeft, lx, ly);
  }
  EXPECT_EQ(f->Left(), startLeft + 150);
  EXPECT_EQ(f->Top(), startTop + 100);
  meter->OnMouseUp(meter, ui::TMouseButton::mbLeft, {}, lx, ly);
  const int w = f->Width();
  const int column = (startLeft + 150 + w / 2) / w, row = (startTop + 100 + f->Height() / 2) / f->Height();
  EXPECT_EQ(f->Left(), 1 + w * column);
  EXPECT_EQ(f->Top(), kMainAreaTop + row * f->Height() + 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<3>(sent[0]), f->Left() | f->Top() << 16);
  // A mouse moved with no button held moves nothing.
  const int left = f->Left();
  meter->OnMouseMove(meter, ui::TShiftState{}, lx + 30, ly);
  EXPECT_EQ(f->Left(), left);
}

// While it moves the window shows a raised frame round its client area,
// and loses it when let go.
TEST_F(FloatingMeters, AMovingMeterShowsItsFrame) {
  tChannel* c = Input(1);
  Cmd(fmAdd, c, 0);
  TMeterForm* f = FindFloatingMeter(c);
  // The window is drawn on its screen's surface.
  ui::TCustomForm* screen = f->ParentForm();
  ASSERT_NE(screen, nullptr);
  screen->Show();
  f->Show();
  auto corner = [&] {
    screen->PaintAll();
    const gfx::TBitmap32& s = screen->Surface();
    return std::pair<uint32_t, uint32_t>{s.Pixel(f->Left(), f->Top()) & 0xFFFFFFu,
                                         s.Pixel(f->Left(), f->Top() + 1) & 0xFFFFFFu};
  };
  const auto still = corner();
  f->TouchForm(ui::tsTouch, 10, 10);
  ASSERT_TRUE(f->TouchMoving);
  EXPECT_EQ(corner(), (std::pair<uint32_t, uint32_t>{0x808080u, 0x808080u}));
  f->TouchForm(ui::tsRelease, 0, 0);
  EXPECT_EQ(corner(), still);
}

// Only one meter's view panel is open at a time.
TEST_F(FloatingMeters, OneViewPanelAtATime) {
  Cmd(fmAdd, Input(1, 0), 0);
  Cmd(fmAdd, Input(1, 1), 0);
  TMeterForm* a = FindFloatingMeter(Input(1, 0));
  TMeterForm* b = FindFloatingMeter(Input(1, 1));
  a->BridgeChannelForm->MeterViewButton->SetValue(1);
  a->MeterViewButtonChange(a->BridgeChannelForm->MeterViewButton);
  EXPECT_TRUE(a->MeterViewPanel->Visible());
  // Over the hosted form, so that its keys take the touches.
  EXPECT_EQ(a->Controls(a->ControlCount() - 1), a->MeterViewPanel);
  b->BridgeChannelForm->MeterViewButton->SetValue(1);
  b->MeterViewButtonChange(b->BridgeChannelForm->MeterViewButton);
  EXPECT_TRUE(b->MeterViewPanel->Visible());
  EXPECT_FALSE(a->MeterViewPanel->Visible());
  EXPECT_EQ(a->BridgeChannelForm->MeterViewButton->Value(), 0);
}

// A console built again: the channels whose records ask for a meter get
// their windows back, at their places; a session close closes them all.
TEST_F(FloatingMeters, ConsoleBuildReopensTheMeters) {
  tChannel* c = Input(2);
  c->DataRec.FloatingMeterView = 66;
  c->DataRec.FloatingMeterPosition = {170, 400};
  Input(1)->DataRec.FloatingMeterView = 2;  // no screen: no meter
  ScreenLayerHooks.OpenFloatingMeters();
  ASSERT_EQ(MeterForms.size(), 1u);
  EXPECT_EQ(FindFloatingMeter(c)->Left(), 170);
  EXPECT_EQ(FindFloatingMeter(c)->Top(), 400);
  ScreenLayerHooks.CloseFloatingMeters();
  EXPECT_TRUE(MeterForms.empty());
  EXPECT_EQ(c->DataRec.FloatingMeterView, 66);
}

}  // namespace
