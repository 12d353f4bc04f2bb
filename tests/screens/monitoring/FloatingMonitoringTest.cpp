// The floating monitoring controls on a console started as the program
// starts, opened by their command through the registry: the command's
// values and the console option flag, the keys bound to the control room,
// the texts the monitoring panel writes, and the drag by the mouse or a
// finger across the master screen, the overview and the first meter
// bridge, with the screen kept in the ini for the next opening. The two
// other screens stand above the master screen as windows of their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/modules/ControlRoomModule.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/MonitoringLabels.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace floatingmonitoringtest {

using floatingmonitoring::kOpenFlag;
// The master screen's main menu row, which no panel covers.
constexpr int kMenuBarHeight = 33;

class FloatingMonitoring : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallFloatingMonitoring();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    cr = ControlRoomModule;
    ASSERT_NE(cr, nullptr);
    ScreenLayerHooks.DockScreen = [this](int Dock) -> ui::TCustomForm* {
      return Dock == 2 ? &overview : Dock == 1 ? &bridge : nullptr;
    };
    const gfx::TRect master = form->BoundsRect();
    overview.SetBounds(master.Left, master.Top - 768, 1024, 768);
    bridge.SetBounds(master.Left + 2048, master.Top - 768, 1024, 768);
    // A window of each screen's own, which a panel docked there stands in
    // front of.
    overviewWindow.SetBounds(0, 0, 10, 10);
    overviewWindow.SetParent(&overview);
    bridgeWindow.SetBounds(0, 0, 10, 10);
    bridgeWindow.SetParent(&bridge);
  }
  void TearDown() override {
    CloseFloatingMonitoring();
    sys::ProcessMessages();
    overviewWindow.SetParent(nullptr);
    bridgeWindow.SetParent(nullptr);
    ScreenLayerHooks.DockScreen = nullptr;
    MasterFormWorld::TearDown();
  }
  static void Exec(int32_t Value, bool ToNetwork = false) {
    CommandList->Execute(floatingmonitoring::kGroup, floatingmonitoring::kPanelSub, 0, Value, ToNetwork);
    sys::ProcessMessages();
  }
  TMonitoringLabelsForm& Open() {
    Exec(1);
    EXPECT_NE(FloatingMonitoringPanel(), nullptr);
    return *FloatingMonitoringPanel();
  }
  void Service() {
    ServiceRTControls();
    while (form->ServiceChangedControllers()) {
    }
  }
  // A mouse drag by the "monitoring" label, the pointer moved by (dx, dy)
  // and let go there (the points in the panel's pixels where it stands at
  // each step, as the mouse reports them).
  static void Drag(TMonitoringLabelsForm& p, int dx, int dy) {
    const int x = p.MonitoringLabel->Left() + 10, y = p.MonitoringLabel->Top() + 5;
    p.FormMouseDown(x, y);
    EXPECT_TRUE(p.MouseMoving);
    EXPECT_TRUE(InFront(*p.Parent(), p)) << "in front while it moves";
    p.FormMouseMove(x + dx, y + dy);
    p.FormMouseUp(x, y);
    EXPECT_FALSE(p.MouseMoving);
  }
  static bool InFront(const ui::TWinControl& Screen, const TMonitoringLabelsForm& p) {
    return Screen.ControlCount() > 0 && Screen.Controls(Screen.ControlCount() - 1) == &p;
  }
  static bool Behind(const ui::TWinControl& Screen, const TMonitoringLabelsForm& p) {
    return Screen.ControlCount() > 0 && Screen.Controls(0) == &p;
  }

  tCRModule* cr = nullptr;
  ui::TForm overview{nullptr};
  ui::TForm bridge{nullptr};
  ui::TForm overviewWindow{nullptr};
  ui::TForm bridgeWindow{nullptr};
};

TEST_F(FloatingMonitoring, TheCommandOpensClosesAndTogglesAndKeepsTheConsoleOptionFlag) {
  const tCommandRec* rec = CommandList->Find(floatingmonitoring::kGroup, floatingmonitoring::kPanelSub);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Description, "Floating Monitoring panel");
  EXPECT_EQ(rec->MacroGroup, 203);
  EXPECT_EQ(rec->MinValue, 0);
  EXPECT_EQ(rec->MaxValue, 1);
  // Other option bits stay as they are.
  ConsoleRec.ExtraOptions = 1u << 3;
  const struct {
    int32_t Value;
    bool Open;
    bool Same;  // the panel open before is the one open now
  } steps[] = {{0, false, true}, {1, true, false}, {1, true, true}, {-1, false, false},
               {-1, true, false}, {2, false, false}, {2, false, true}, {0, false, true}};
  TMonitoringLabelsForm* before = nullptr;
  for (const auto& s : steps) {
    RefreshMenuRequired = false;
    const bool changes = (FloatingMonitoringPanel() != nullptr) != s.Open;
    // Read before the messages run: the main form's repeat timer relights
    // the menu and clears the request.
    CommandList->Execute(floatingmonitoring::kGroup, floatingmonitoring::kPanelSub, 0, s.Value, false);
    EXPECT_EQ(RefreshMenuRequired, changes) << "value " << s.Value;
    sys::ProcessMessages();
    EXPECT_EQ(FloatingMonitoringOpen(), s.Open) << "value " << s.Value;
    EXPECT_EQ((ConsoleRec.ExtraOptions & kOpenFlag) != 0, s.Open) << "value " << s.Value;
    EXPECT_TRUE(ConsoleRec.ExtraOptions & (1u << 3)) << "value " << s.Value;
    if (s.Open && s.Same) {
      EXPECT_EQ(FloatingMonitoringPanel(), before) << "value " << s.Value << " made it again";
    }
    before = FloatingMonitoringPanel();
  }
  // The console closing takes the panel and leaves the flag, so that the
  // next build opens it again.
  Open();
  CloseFloatingMonitoring();
  EXPECT_FALSE(FloatingMonitoringOpen());
  EXPECT_TRUE(ConsoleRec.ExtraOptions & kOpenFlag);
}

TEST_F(FloatingMonitoring, ItOpensFramelessAtTheFootOfTheMasterScreenBehindItsWindows) {
  TMonitoringLabelsForm& p = Open();
  EXPECT_EQ(p.Parent(), form.get());
  EXPECT_EQ(p.Left(), 0);
  EXPECT_EQ(p.Top(), 768 - p.Height());
  EXPECT_EQ(p.IniParameter, 0);
  EXPECT_TRUE(Behind(*form, p));
  EXPECT_TRUE(p.Visible());
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{p.TitleLabel1, p.TitleLabel2, p.CloseButton})
    EXPECT_FALSE(c->Visible()) << c->Name;
  const std::vector<std::pair<tKXLabel32*, const char*>> captions = {
      {p.MonitoringLabel, "monitoring"}, {p.VolumeLabel, "volume"}, {p.MuteLabel, "mute"}, {p.DimLabel, "dim"},
      {p.SpeakerLetters[0], "a"},        {p.SpeakerLetters[1], "b"}, {p.SpeakerLetters[2], "c"},
      {p.SourceNumbers[0], "1"},         {p.SourceNumbers[9], "10"}, {p.SourceNumbers[11], "12"}};
  for (const auto& [label, text] : captions) EXPECT_EQ(label->Caption(), text);
}

TEST_F(FloatingMonitoring, ItsControlsAreViewsOfTheControlRoomsControllers) {
  TMonitoringLabelsForm& p = Open();
  struct tBinding {
    tIndicator32* Control;
    tController* Controller;
  };
  std::vector<tBinding> bindings;
  for (size_t i = 0; i < 12; ++i) bindings.push_back({p.SourceButtons[i], cr->SourceControls[i + 1]});
  for (size_t i = 0; i < 3; ++i) bindings.push_back({p.SpeakerButtons[i], cr->SpeakerControls[i]});
  bindings.push_back({p.SpeakerVolumeSmall, cr->SpeakerLevelControl});
  bindings.push_back({p.SpeakerVolumeReadout, cr->SpeakerLevelControl});
  bindings.push_back({p.SpeakerMuteButton, cr->SpeakerMuteControl});
  bindings.push_back({p.SpeakerDimButton, cr->DimSwitchControl});
  for (const tBinding& b : bindings) {
    ASSERT_NE(b.Controller, nullptr) << b.Control->Name;
    EXPECT_EQ(reinterpret_cast<tController*>(b.Control->Tag), b.Controller) << b.Control->Name;
    EXPECT_EQ(b.Control->MessageHeader(), 0x08001800u | b.Controller->ID.Parameter) << b.Control->Name;
  }
  for (size_t i = 10; i < 12; ++i) {
    EXPECT_FALSE(p.SourceButtons[i]->Visible());
    EXPECT_FALSE(p.SourceButtons[i]->Enabled());
    EXPECT_FALSE(p.SourceReadouts[i]->Visible());
  }
  EXPECT_EQ(p.SpeakerVolumeSmall->MarkColour, TMonitoringLabelsForm::kVolumeMarkColour);
  // What the controllers do shows here: keys light, the readout reads the
  // controller's text.
  cr->SpeakerMuteControl->SetFromSurface(false, 1);
  cr->DimSwitchControl->SetFromSurface(false, 1);
  cr->SpeakerLevelControl->SetFromSurface(false, -12);
  Service();
  EXPECT_EQ(p.SpeakerMuteButton->Value(), 1);
  EXPECT_EQ(p.SpeakerDimButton->Value(), 1);
  std::string text;
  cr->SpeakerLevelControl->GetStringValue(true, text, cr->SpeakerLevelControl->Value);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(p.SpeakerVolumeReadout->Caption(), text);
  // Closed, the controls leave the controllers' tallies.
  const int tallies = cr->SpeakerLevelControl->Tallys.Count();
  Exec(0);
  EXPECT_EQ(cr->SpeakerLevelControl->Tallys.Count(), tallies - 2);
}

TEST_F(FloatingMonitoring, TheMonitoringPanelsTextsShowWhileItIsOpen) {
  SetFloatingSourceReadout(1, "lost");
  TMonitoringLabelsForm& p = Open();
  EXPECT_EQ(p.SourceReadouts[0]->Caption(), "") << "nothing is kept while it is closed";
  const struct {
    bool Source;
    int Button;
    const char* Text;
    tKXLabel32* Label;
  } cases[] = {{true, 1, "Desk", p.SourceReadouts[0]},
               {true, 3, "Desk, Rec", p.SourceReadouts[2]},
               {true, 12, "(5.1)", p.SourceReadouts[11]},
               {false, 1, "Near", p.SpeakerLabels[0]},
               {false, 3, "(5.1)", p.SpeakerLabels[2]},
               {true, 3, "", p.SourceReadouts[2]}};
  for (const auto& c : cases) {
    if (c.Source)
      SetFloatingSourceReadout(c.Button, c.Text);
    else
      SetFloatingSpeakerLabel(c.Button, c.Text);
    EXPECT_EQ(c.Label->Caption(), c.Text) << c.Button;
  }
  // Buttons that do not exist write nothing.
  for (int n : {0, 13, -1}) SetFloatingSourceReadout(n, "x");
  for (int n : {0, 4}) SetFloatingSpeakerLabel(n, "x");
  for (tKXLabel32* l : p.SourceReadouts) EXPECT_NE(l->Caption(), "x") << l->Name;
  for (tKXLabel32* l : p.SpeakerLabels) EXPECT_NE(l->Caption(), "x") << l->Name;
}

TEST_F(FloatingMonitoring, DraggedOntoEmptyDesktopItStaysOnTheMasterScreenInsideIt) {
  TMonitoringLabelsForm& p = Open();
  const int foot = 768 - p.Height(), right = 1024 - p.Width();
  // From the screen's foot at left 0; the panel is nearly as wide as the
  // screen.
  const struct {
    int Dx, Dy;
    int Left, Top;
  } cases[] = {{-1500, 0, 0, foot},      {10, -300, 10, foot - 300},        {1500, 200, right, foot},
               {0, -2000, 0, kMenuBarHeight}, {-400, -700, 0, kMenuBarHeight}, {2500, 300, right, foot}};
  for (const auto& c : cases) {
    p.SetBounds(0, foot, p.Width(), p.Height());
    Drag(p, c.Dx, c.Dy);
    EXPECT_EQ(p.Parent(), form.get()) << c.Dx << "," << c.Dy;
    EXPECT_EQ(p.Left(), c.Left) << c.Dx << "," << c.Dy;
    EXPECT_EQ(p.Top(), c.Top) << c.Dx << "," << c.Dy;
    EXPECT_EQ(p.IniParameter, 0);
    EXPECT_TRUE(Behind(*form, p)) << "on the master screen it goes under its windows";
  }
}

// A pointer whose screen y comes as 0xFFFF (one above the top edge as
// 16-bit coordinates carry it) is read as the line below it: the panel
// follows as if the pointer stood at 0xFFFE, and nowhere else.
TEST_F(FloatingMonitoring, APointerAtTheWrappedHeightIsReadAsTheLineBelow) {
  TMonitoringLabelsForm& p = Open();
  const int foot = 768 - p.Height();
  const int x = p.MonitoringLabel->Left() + 10, y = p.MonitoringLabel->Top() + 5;
  const struct {
    int ScreenY, ReadY;
  } cases[] = {{0xFFFD, 0xFFFD}, {0xFFFE, 0xFFFE}, {0xFFFF, 0xFFFE}, {0x10000, 0x10000}};
  for (const auto& c : cases) {
    p.SetBounds(0, foot, p.Width(), p.Height());
    p.FormMouseDown(x, y);
    p.FormMouseMove(x, c.ScreenY - form->Top() - p.Top());
    EXPECT_EQ(p.Parent(), form.get()) << c.ScreenY;
    EXPECT_EQ(p.Top(), c.ReadY - form->Top() - y) << c.ScreenY;
    p.FormMouseUp(x, y);
  }
}

// Dropped on the overview (or the first meter bridge) the panel stays there
// in front of the screen's windows, keeps the screen with its placement,
// and opens there again at the screen's foot, as a console build opens it
// by the option flag; dragged back down it lands on the master screen.
TEST_F(FloatingMonitoring, DroppedOnAnotherScreenItStaysThereAndOpensThereAgain) {
  const struct {
    const char* Screen;
    ui::TForm* Form;
    ui::TForm* Window;
    int Dx, Dy;
    int32_t IniParameter;
  } cases[] = {{"overview", &overview, &overviewWindow, 0, -800, 2},
               {"meter bridge", &bridge, &bridgeWindow, 2060, -800, 1}};
  for (const auto& c : cases) {
    TMonitoringLabelsForm& p = Open();
    ASSERT_EQ(p.Parent(), form.get());
    const int left = p.Left();
    Drag(p, c.Dx, c.Dy);
    EXPECT_EQ(p.Parent(), c.Form) << c.Screen;
    EXPECT_EQ(p.IniParameter, c.IniParameter) << c.Screen;
    EXPECT_TRUE(InFront(*c.Form, p)) << c.Screen;
    // Where the pointer let it go, inside the screen.
    EXPECT_EQ(p.Left(), left + c.Dx - (c.Form == &bridge ? 2048 : 0)) << c.Screen;
    EXPECT_EQ(p.Top(), 768 + (768 - p.Height()) - 800) << c.Screen;
    // The console closes; its build opens the panel again since the flag
    // is set, on the screen kept in the ini.
    CloseFloatingMonitoring();
    int l = 0, t = 0, w = 0, h = 0, where = -1;
    ASSERT_TRUE(ReadFormPlacement("MonitoringLabelsForm", l, t, w, h, where)) << c.Screen;
    EXPECT_EQ(where, c.IniParameter) << c.Screen;
    ASSERT_TRUE(ConsoleRec.ExtraOptions & kOpenFlag);
    TMonitoringLabelsForm& again = Open();
    EXPECT_EQ(again.Parent(), c.Form) << c.Screen;
    EXPECT_EQ(again.IniParameter, c.IniParameter) << c.Screen;
    EXPECT_EQ(again.Left(), 0) << c.Screen;
    EXPECT_EQ(again.Top(), 768 - again.Height()) << c.Screen;
    EXPECT_TRUE(InFront(*c.Form, again)) << c.Screen;
    // Back down past the screen's foot: on the master screen again.
    Drag(again, 100, 200);
    EXPECT_EQ(again.Parent(), form.get()) << c.Screen;
    EXPECT_EQ(again.IniParameter, 0) << c.Screen;
    EXPECT_TRUE(Behind(*form, again)) << c.Screen;
    EXPECT_GE(again.Top(), kMenuBarHeight) << c.Screen;
    EXPECT_LE(again.Top() + again.Height(), 768) << c.Screen;
    Exec(0);
  }
  // A stored screen this console lacks gives the master screen.
  WriteFormPlacement("MonitoringLabelsForm", 0, 0, TMonitoringLabelsForm::kWidth, TMonitoringLabelsForm::kHeight, 2);
  ScreenLayerHooks.DockScreen = nullptr;
  TMonitoringLabelsForm& p = Open();
  EXPECT_EQ(p.Parent(), form.get());
  EXPECT_EQ(p.IniParameter, 0);
  EXPECT_EQ(p.Top(), 768 - p.Height());
}

TEST_F(FloatingMonitoring, AFingerReleasedOnThePanelDropsItAndItFramesItselfWhileMoving) {
  TMonitoringLabelsForm& p = Open();
  const int top = p.Top();
  p.TouchForm(ui::tsTouch, 300, 10);
  EXPECT_TRUE(p.TouchMoving);
  EXPECT_TRUE(InFront(*form, p)) << "in front while it moves";
  p.TouchForm(ui::tsMove, 300, 10 - 200);
  EXPECT_EQ(p.Top(), top - 200);
  p.TouchForm(ui::tsRelease, 0, 0);
  EXPECT_FALSE(p.TouchMoving);
  EXPECT_EQ(p.IniParameter, 0);
  EXPECT_TRUE(Behind(*form, p)) << "dropped, it goes under the master screen's windows";
  // The frame shows only while it moves.
  form->PaintAll();
  const auto corner = [&] { return form->Surface().Pixel(p.Left(), p.Top()) & 0xFFFFFF; };
  EXPECT_NE(corner(), TMonitoringLabelsForm::kFrameLight);
  p.FormMouseDown(5, 5);
  form->PaintAll();
  EXPECT_EQ(corner(), TMonitoringLabelsForm::kFrameLight);
  p.FormMouseUp(5, 5);
}

TEST_F(FloatingMonitoring, TheFloatingControlsAsTheOperatorSeesThem) {
  TMonitoringLabelsForm& p = Open();
  const char* const sources[] = {"Desk", "DAW", "Rec", "5.1 Main", "(LCR)"};
  for (int i = 0; i < 5; ++i) SetFloatingSourceReadout(i + 1, sources[i]);
  SetFloatingSpeakerLabel(1, "Near");
  SetFloatingSpeakerLabel(2, "Main 5.1");
  cr->SourceControls[1]->SetFromSurface(false, 1);
  cr->SpeakerLevelControl->SetFromSurface(false, -20);
  cr->DimSwitchControl->SetFromSurface(false, 1);
  Service();
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "floating_monitoring"));
}

}  // namespace floatingmonitoringtest
