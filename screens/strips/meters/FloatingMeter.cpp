/*
 * Keeps the floating meter windows in step with the view byte and position in the channel records.
 * The panel keys and the end of a drag run command 146, whose handler writes the record; a change
 * of size or screen then closes the window and opens a new one built from that record. SetChannel
 * does the building: it picks the hosted form from the size bits and the member count, sizes the
 * window round it and finds a grid place when none is stored. The windows share the MeterForms
 * list, the snap flag, the default view and the one window whose view panel is open.
 */
#include "screens/strips/meters/FloatingMeter.h"

#include <algorithm>

#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Group.h"
#include "platform/gfx/Canvas.h"
#include "screens/strips/meters/BridgeForms.h"
#include "ui/kit/Indicators32.h"

std::vector<TMeterForm*> MeterForms;
bool MeterSnapToGrid = true;
uint8_t DefaultMeterView = kMeterOnMain;
ui::TCustomForm* OverviewScreenForm = nullptr;

namespace {

// The window whose view panel is open (at most one).
TMeterForm* ViewPanelOwner = nullptr;
constexpr int kMeterBorder = 3;
constexpr int kViewPanelWidth = 64, kViewPanelHeight = 130;
constexpr int kFullPanelTop = 167, kMidPanelTop = 4;
// The frame drawn round a meter while it moves.
constexpr gfx::TColor kMovingLight = 0x808080, kMovingDark = 0x404040;

// A multi counts its members, another channel its stereo mode; the high byte of the channel ID
// tells the two apart. SetChannel compares the result with 2 and 6 to choose the hosted form.
int MeterMemberCount(const tChannel* c) { return (c->ID() >> 8) == cgMultis ? c->GetMultiCount() : c->StereoMode(); }

// The keys and the drag go through the command list instead of changing the record themselves, so
// FloatingMeterCommand is the one place that carries out the change. Without a command list
// nothing happens.
void Run(uint16_t Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kFloatingMeterCommand, Sub, Index, Value, true);
}

// The strip view options of the surface strip that shows the channel;
// 0 when it is on none.
uint8_t SurfaceStripView(const tChannel* Channel) {
  // Walks surfaces 1 to 3 and looks in the bank that the current layer's current row selects. Rows
  // count from 1 and slots from 0, so row 3 reads slot 2, and a row outside 1 to kLayoutSlots
  // skips the surface. The first strip with the channel's ID decides.
  if (!ChannelBanks) return 0;
  for (int surface = 1; surface <= 3; ++surface) {
    const tBankLayoutRec& l = ConsoleLayout.Section(surface);
    if (l.CurrentLayer >= kLayoutLayers) continue;
    const int row = l.CurrentRows[l.CurrentLayer];
    if (row < 1 || row > kLayoutSlots) continue;
    const tChannelBankRec* bank = ChannelBanks->Bank(l.BankSlots[l.CurrentLayer][size_t(row - 1)]);
    if (!bank) continue;
    for (int s = 0; s < kBankStrips; ++s)
      if (bank->ChannelIDs[size_t(s)] == Channel->ID()) return bank->ChannelViewOptions[size_t(s)];
  }
  return 0;
}

// Makes a latching key with a top value of 1, so it holds an on or off state. Callers whose key
// starts an action instead turn latching off again. The window owns the key; the panel is its
// parent on screen.
tKXButton32* PanelButton(TMeterForm* f, ui::TPanel* panel, const std::string& name, const std::string& caption, int top) {
  auto* b = new tKXButton32(f);
  b->Name = name;
  b->SetCaption(caption);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->DownNotify = false;
  b->SetBounds(2, top, kViewPanelWidth - 4, 18);
  b->SetParent(panel);
  return b;
}

}  // namespace

TMeterForm::TMeterForm(ui::TComponent* Owner) : TTouchForm(Owner, "MeterForm", 0, 0, 90, 170) {
  // A meter window has no title, close key or sizing handles: it is moved
  // by touching it anywhere.
  for (ui::TControl* c : {static_cast<ui::TControl*>(TitleLabel1), static_cast<ui::TControl*>(TitleLabel2),
                          static_cast<ui::TControl*>(CloseButton), static_cast<ui::TControl*>(ResizeButton),
                          static_cast<ui::TControl*>(ResizeLeftButton)})
    if (c) c->SetVisible(false);
  // No lower limit, so that the size SetChannel works out from the hosted form can be taken as it
  // is.
  MinWidth = 0;
  MinHeight = 0;
  AutoBorderSize = kMeterBorder;
  MeterViewPanel = new ui::TPanel(this);
  MeterViewPanel->Name = "MeterViewPanel";
  MeterViewPanel->SetColor(gfx::clBlack);
  MeterViewPanel->SetBounds(0, 0, kViewPanelWidth, kViewPanelHeight);
  MeterViewPanel->SetVisible(false);
  MeterViewPanel->SetParent(this);
  SnapToGridButton = PanelButton(this, MeterViewPanel, "SnapToGridButton", "snap to grid", 2);
  FloatingMeterSizeButton = PanelButton(this, MeterViewPanel, "FloatingMeterSizeButton", "larger", 22);
  FloatingMeterSizeButton->SetLatching(false);
  ScreenLabel = new tKXLabel32(this);
  ScreenLabel->Name = "ScreenLabel";
  ScreenLabel->SetCaption("screen");
  ScreenLabel->SetBorderSize(0);
  ScreenLabel->SetBounds(2, 44, kViewPanelWidth - 4, 12);
  ScreenLabel->SetParent(MeterViewPanel);
  MasterMeterButton = PanelButton(this, MeterViewPanel, "MasterMeterButton", "master", 58);
  OverviewMeterButton = PanelButton(this, MeterViewPanel, "OverviewMeterButton", "overview", 78);
  RemoveMeterButton = PanelButton(this, MeterViewPanel, "RemoveMeterButton", "remove", 106);
  RemoveMeterButton->SetLatching(false);
  SnapToGridButton->OnChange = [this](ui::TObject* s) { SnapToGridButtonChange(s); };
  FloatingMeterSizeButton->OnChange = [this](ui::TObject* s) { FloatingMeterSizeButtonChange(s); };
  RemoveMeterButton->OnChange = [this](ui::TObject* s) { RemoveMeterButtonChange(s); };
  MasterMeterButton->OnChange = [this](ui::TObject* s) { MeterScreenButtonChange(s); };
  OverviewMeterButton->OnChange = [this](ui::TObject* s) { MeterScreenButtonChange(s); };
  // The window is listed from here on, but its channel stays null until SetChannel, so
  // FindFloatingMeter does not yet find it.
  MeterForms.push_back(this);
  FormCreate();
}

// The hosted form lets go of its channel first. Erasing from the list does no harm when
// CloseMeterForm has already taken the window out, and clearing ViewPanelOwner keeps the next
// press of a view key from reaching a window that is gone.
TMeterForm::~TMeterForm() {
  if (BridgeChannelForm) BridgeChannelForm->SetChannel(nullptr);
  MeterForms.erase(std::remove(MeterForms.begin(), MeterForms.end(), this), MeterForms.end());
  if (ViewPanelOwner == this) ViewPanelOwner = nullptr;
}

tChannel* TMeterForm::Channel() const { return channel_; }

// Builds the window's content anew from the channel record, also when the channel is the same as
// before. With null it drops the hosted form and stops there, which is how CloseMeterForm releases
// the channel.
void TMeterForm::SetChannel(tChannel* aChannel) {
  // 1. The hosted form for the view.
  if (BridgeChannelForm) {
    TBridgeChannelForm* old = BridgeChannelForm;
    // Cleared before the delete, so that code reached while the form goes finds null, which
    // TouchForm and MeterViewButtonChange test for.
    BridgeChannelForm = nullptr;
    delete old;
  }
  channel_ = aChannel;
  if (!aChannel) return;
  const uint8_t view = aChannel->DataRec.FloatingMeterView;
  const int c = MeterMemberCount(aChannel);
  const bool multi = (aChannel->ID() >> 8) == cgMultis;
  int innerW = 0, innerH = 0;
  // The small bit wins if both size bits are set; with neither set the meter takes the middle size
  // in the last branch. The small forms are chosen by stereo mode alone, not by the member count.
  if (view & kMeterSmall) {
    BridgeChannelForm = aChannel->StereoMode() > 4 ? static_cast<TBridgeChannelForm*>(new TBridgeSmall5Form(this))
                                                   : new TBridgeSmallForm(this);
    innerW = kBridgeSmallWidth;
    innerH = BridgeChannelForm->Height();
  } else if (view & kMeterFull) {
    // Six or more members take the first form, three to five members or a multi the second, and a
    // plain channel of up to two the third. So a channel with stereo mode 2 gets the dyn form with
    // CopyToFolded set, while a multi of two members gets TBridgeFull1Form.
    if (c >= 6)
      BridgeChannelForm = new TBridgeFull5Form(this);
    else if (c > 2 || multi)
      BridgeChannelForm = new TBridgeFull1Form(this);
    else {
      auto* dyn = new TBridgeFullDynForm(this);
      dyn->CopyToFolded = c == 2;
      // Bit 1 of the strip's view options picks the view; a channel on no surface strip yields 0
      // and so false.
      dyn->SwitchProcessingView((SurfaceStripView(aChannel) & (1u << 1)) != 0);
      BridgeChannelForm = dyn;
    }
    innerW = kBridgeFullWidth;
    innerH = BridgeChannelForm->Height() - 2;
    MeterViewPanel->SetBounds((innerW + 4 - kViewPanelWidth) / 2, kFullPanelTop, kViewPanelWidth, kViewPanelHeight);
  } else {
    BridgeChannelForm = c < 6 ? static_cast<TBridgeChannelForm*>(new TBridgeMaster1Form(this))
                              : new TBridgeMaster5Form(this);
    innerW = kBridgeMasterWidth;
    innerH = BridgeChannelForm->Height() - 2;
    MeterViewPanel->SetBounds(MeterViewPanel->Left(), kMidPanelTop, kViewPanelWidth, kViewPanelHeight);
  }
  // 2. The window round it, at the stored place when there is one.
  const auto& pos = aChannel->DataRec.FloatingMeterPosition;
  // A stored top of 0 means not placed, and the add and screen commands write 0 there to ask for a
  // new place. The grid starts its first row one pixel below the parent's top, so with a parent at
  // 0 the first row's top is worked out as 1 and not 0.
  const bool placed = pos[1] != 0;
  SetBounds(placed ? pos[0] : Left(), placed ? pos[1] : Top(), innerW + 4, innerH + 4);
  // 3. The hosted form inside; its touches reach the window.
  BridgeChannelForm->nStrip = 0;
  BridgeChannelForm->SetBounds(1, 1, innerW, innerH);
  BridgeChannelForm->SetParent(this);
  BridgeChannelForm->LeftButtonTouch = true;
  // 4. Its controls: the view key shown; the rest leave the touch to the
  // window, so that touching a meter drags it.
  BridgeChannelForm->MeterViewButton->SetVisible(true);
  BridgeChannelForm->MeterViewButton->OnChange = [this](ui::TObject* s) { MeterViewButtonChange(s); };
  for (int i = 0; i < BridgeChannelForm->ComponentCount(); ++i)
    if (auto* ind = dynamic_cast<tIndicator32*>(BridgeChannelForm->Components(i));
        ind && ind != BridgeChannelForm->MeterViewButton) {
      ind->OnMouseMove = [this](ui::TObject* s, ui::TShiftState Shift, int x, int y) { FormMouseMove(s, Shift, x, y); };
      if (ind == BridgeChannelForm->BackgroundBevel)
        ind->SetBounds(ind->Left(), -1, ind->Width(), ind->Height());
      else
        ind->TouchRect = {};
    }
  // 5.
  BridgeChannelForm->SetChannel(aChannel);
  // 6. Not placed yet: the first free grid cell, kept in the channel.
  if (!placed) {
    // Needs the window's size and parent, both set by now. The place found goes straight into the
    // record, without a move command.
    AutoPosition();
    aChannel->DataRec.FloatingMeterPosition = {int16_t(Left()), int16_t(Top())};
  }
  // 7.
  BridgeChannelForm->SetVisible(true);
  tKXButton32* v = BridgeChannelForm->MeterViewButton;
  // The view key's touch area is far larger than the key: from 12 pixels above its top down to the
  // window's height, over the full width. A touch that lands on the key does not start a drag, see
  // TouchForm.
  v->TouchRect = {0, v->Top() - 12, Width(), Height()};
  // 8. The panel's keys show the state.
  settingButtons_ = true;
  // settingButtons_ is set around these calls so that the handlers do not take the values for
  // presses. Without it, switching a screen key on here could run the screen command, which closes
  // and reopens this window.
  SnapToGridButton->SetValue(MeterSnapToGrid);
  FloatingMeterSizeButton->SetCaption(Height() > 200 ? "smaller" : "larger");
  MasterMeterButton->SetValue((view & kMeterOnMain) != 0);
  OverviewMeterButton->SetValue((view & kMeterOnOverview) != 0);
  settingButtons_ = false;
  // 9.
  SetBounds(Left(), Top(), Width() - 3, Height() - 2);
  Invalidate();
}

// The record still holds the place, so the rebuilt window stays where the record puts it.
void TMeterForm::RebuildMeters() { SetChannel(channel_); }

// Lays a grid over the parent with cells of this window's height and at most 85 pixels of width,
// then takes the first free cell row by row from the top left. A window 89 wide on a 1024-pixel
// parent gets cells of 85 and 1024 / 85 = 12 columns.
void TMeterForm::AutoPosition() {
  SetParentRect();
  const gfx::TRect p = ParentRect.IsEmpty() ? gfx::TRect{0, 0, 1024, 768} : ParentRect;
  const int w = std::min(Width(), kMeterGridWidth);
  const int h = std::max(Height(), 1);
  const int columns = p.Width() / w;
  const int rows = p.Height() / h;
  const uint8_t screen = channel_ ? channel_->DataRec.FloatingMeterView & kMeterScreenBits : 0;
  std::vector<uint32_t> taken(size_t(std::max(rows, 0)), 0);
  // Another meter blocks the one cell that holds its centre. With cells 85 wide, a meter at left
  // 171 and 80 wide has its centre at 211 and blocks column 2. Meters with other screen bits or
  // another parent do not count.
  for (TMeterForm* other : MeterForms) {
    if (other == this || !other->channel_ ||
        (other->channel_->DataRec.FloatingMeterView & kMeterScreenBits) != screen || other->Parent() != Parent())
      continue;
    const int col = (other->Left() + other->Width() / 2) / w;
    const int row = (other->Top() + other->Height() / 2) / h;
    // Each row has a 32-bit mask with one bit per column; the limit on col keeps the shift within
    // the width of the mask.
    if (col >= 0 && col < 32 && row >= 0 && row < rows && row < 32) taken[size_t(row)] |= 1u << col;
  }
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < columns; ++col) {
      if (col < 32 && (taken[size_t(row)] >> col) & 1u) continue;
      // A window narrower than 85 stands one pixel in from the left of its cell.
      const int left = p.Left + (Width() < kMeterGridWidth ? 1 : 0) + col * w;
      const int top = p.Top + row * h + 1;
      // A bank's overview window on the same screen keeps its place.
      bool covered = false;
      // An ordinary rectangle overlap test with strict comparisons: windows whose edges merely
      // touch do not cover each other.
      if (ChannelBanks)
        for (int i = 0; i < ChannelBanks->Count() && !covered; ++i)
          if (ui::TForm* o = ChannelBanks->Bank(i)->BankOverviewForm; o && o->Parent() == Parent() && o->Visible())
            covered = left < o->Left() + o->Width() && o->Left() < left + Width() && top < o->Top() + o->Height() &&
                      o->Top() < top + Height();
      if (covered) continue;
      SetBounds(left, top, Width(), Height());
      RestrictPosition();
      return;
    }
  // No cell is free: the window's top left corner goes to the middle of the parent, and
  // RestrictPosition has the last word.
  SetBounds(p.Left + p.Width() / 2, p.Top + p.Height() / 2, Width(), Height());
  RestrictPosition();
}

// Takes the cell in which the window's centre lies. At width 89 the cells are 85 wide: left 120
// gives (120 + 42) / 85 = 1 and snaps to 85, left 130 gives 2 and snaps to 170. Other meters are
// not looked at, so two can end up in the same cell.
void TMeterForm::SnapToGrid() {
  SetParentRect();
  const gfx::TRect p = ParentRect.IsEmpty() ? gfx::TRect{0, 0, 1024, 768} : ParentRect;
  const int w = std::min(Width(), kMeterGridWidth);
  const int h = std::max(Height(), 1);
  const int col = (Left() + w / 2) / w;
  const int row = (Top() + Height() / 2) / h;
  SetBounds((Width() < kMeterGridWidth ? 1 : 0) + p.Left + w * col, p.Top + row * h + 1, Width(), Height());
  RestrictPosition();
}

// Has an effect in the full size with the dyn form alone; the other hosted forms ignore it.
void TMeterForm::SwitchProcessingView(bool Vorne) {
  if (!channel_ || !(channel_->DataRec.FloatingMeterView & kMeterFull)) return;
  if (auto* dyn = dynamic_cast<TBridgeFullDynForm*>(BridgeChannelForm)) dyn->SwitchProcessingView(Vorne);
}

void TMeterForm::TouchForm(int touchState, int x, int y) {
  // Handled before the base method gets the release, while TouchMoving still tells of the drag.
  // Snapping comes before the command, so the snapped place is the one stored.
  if (touchState == ui::tsRelease && TouchMoving) {
    if (MeterSnapToGrid) SnapToGrid();
    // Left goes into the low 16 bits and top into the high 16: left 170 and top 1 travel as 65536
    // + 170 = 65706. The move command takes them apart again.
    if (channel_) Run(fmMove, channel_->ID(), int32_t(uint32_t(Left() & 0xFFFF) | uint32_t(Top()) << 16));
  }
  TTouchForm::TouchForm(touchState, x, y);
  // LastControlPressed is read after the base method has handled the touch. A touch on the view
  // key does not start a move.
  if (touchState == ui::tsTouch && (!BridgeChannelForm || LastControlPressed != BridgeChannelForm->MeterViewButton))
    TouchMoving = true;
  // PaintBackground draws its frame by TouchMoving, so the window is repainted at the start and
  // end of a touch.
  if (touchState == ui::tsTouch || touchState == ui::tsRelease) Invalidate();
}

void TMeterForm::FormMouseMove(ui::TObject* Sender, ui::TShiftState Shift, int x, int y) {
  if (!(Shift & ui::ssLeft)) return;
  // The sender's offset in its form: the press came as a touch at the
  // hosted form's point, and the slide is measured from it.
  if (auto* c = dynamic_cast<ui::TControl*>(Sender); c && c != this)
    for (ui::TControl* p = c; p && !dynamic_cast<ui::TCustomForm*>(p); p = p->Parent()) {
      x += p->Left();
      y += p->Top();
    }
  TouchForm(ui::tsMove, x, y);
}

void TMeterForm::PaintBackground() {
  TTouchForm::PaintBackground();
  if (!TouchMoving) return;
  gfx::TRect r = ClientRect();
  gfx::Frame3D(Canvas, r, kMovingLight, kMovingDark, 1);
}

void TMeterForm::MeterViewButtonChange(ui::TObject*) {
  if (!BridgeChannelForm) return;
  tKXButton32* v = BridgeChannelForm->MeterViewButton;
  if (v->Value() != 0) {
    if (ViewPanelOwner && ViewPanelOwner != this && ViewPanelOwner->BridgeChannelForm) {
      ViewPanelOwner->MeterViewPanel->SetVisible(false);
      ViewPanelOwner->BridgeChannelForm->MeterViewButton->SetValue(0);
      ViewPanelOwner->BridgeChannelForm->MeterViewButton->Font.Color = gfx::clGray;
    }
    // Over the hosted form, which was made after it: its keys take the
    // touches.
    BringChildToFront(MeterViewPanel);
    MeterViewPanel->SetVisible(true);
    v->Font.Color = gfx::clSilver;
    ViewPanelOwner = this;
  } else {
    MeterViewPanel->SetVisible(false);
    // Cleared when it names this window and left alone otherwise, so closing one panel does not
    // lose track of a panel open elsewhere.
    if (ViewPanelOwner == this) ViewPanelOwner = nullptr;
    v->Font.Color = gfx::clGray;
  }
  Invalidate();
}

void TMeterForm::SnapToGridButtonChange(ui::TObject*) {
  // The flag is shared by the meter windows and is read at the end of a drag; switching it on
  // moves nothing by itself.
  if (!settingButtons_) MeterSnapToGrid = SnapToGridButton->Value() != 0;
}

void TMeterForm::FloatingMeterSizeButtonChange(ui::TObject*) {
  if (settingButtons_ || !channel_) return;
  // The key goes between two sizes: from middle (no size bit) to full, and from small or full to
  // middle. It does not ask for the small size.
  const uint8_t size = channel_->DataRec.FloatingMeterView & kMeterSizeBits;
  Run(fmResize, channel_->ID(), size != 0 ? 1 : 2);
}

void TMeterForm::RemoveMeterButtonChange(ui::TObject*) {
  if (!settingButtons_ && channel_) Run(fmDelete, channel_->ID(), 0);
}

// Makes the two latching keys act as a pair. Switching on the dark key runs the screen command,
// and the reopened window then shows the new state on both keys.
void TMeterForm::MeterScreenButtonChange(ui::TObject* Sender) {
  if (settingButtons_ || !channel_) return;
  auto* b = static_cast<tKXButton32*>(Sender);
  const bool overview = b == OverviewMeterButton;
  const bool current = (channel_->DataRec.FloatingMeterView & (overview ? kMeterOnOverview : kMeterOnMain)) != 0;
  if (b->Value() == 0) {
    // The pair keeps one of them on.
    if (current) {
      // Pressing the lit key would switch it off, so it is put back on, with the flag set to keep
      // that from counting as a press.
      settingButtons_ = true;
      b->SetValue(1);
      settingButtons_ = false;
    }
    return;
  }
  Run(fmScreen, channel_->ID(), overview ? 1 : 0);
}

// --- the unit ---------------------------------------------------------------------------

TMeterForm* FindFloatingMeter(const tChannel* Channel) {
  // A null channel finds nothing, although a window without a channel holds null too.
  for (TMeterForm* f : MeterForms)
    if (Channel && f->Channel() == Channel) return f;
  return nullptr;
}

namespace {
// Takes the window out of the list at once, whether or not FormClose destroys it straight away, so
// a reopened meter is the one found and the loop in CloseFloatingMeters comes to an end. Null is
// accepted because the commands pass the result of FindFloatingMeter unchecked.
void CloseMeterForm(TMeterForm* f) {
  if (!f) return;
  f->SetChannel(nullptr);
  MeterForms.erase(std::remove(MeterForms.begin(), MeterForms.end(), f), MeterForms.end());
  f->FormClose();
}
}  // namespace

void OpenFloatingMeter(tChannel* Channel) {
  // A view below 64 has no screen bit and asks for no window: 2 opens nothing, 66 a full meter on
  // the main screen, 130 one on the overview.
  if (!Channel || Channel->DataRec.FloatingMeterView < kMeterOnMain) return;
  ui::TCustomForm* screen = (Channel->DataRec.FloatingMeterView & kMeterOnOverview) && OverviewScreenForm
                                ? OverviewScreenForm
                                : ScreenForms[0];
  auto* f = new TMeterForm(screen);
  if (screen) f->SetParent(screen);
  // Comes after SetParent, because the grid search measures the parent and compares the other
  // meters' parents with it.
  f->SetChannel(Channel);
  f->Show();
}

// The records keep their view bytes, so OpenConsoleFloatingMeters can bring the same meters back.
void CloseFloatingMeters() {
  while (!MeterForms.empty()) CloseMeterForm(MeterForms.back());
}

// Channels that already have a window are passed over, so a second call makes no duplicates.
void OpenConsoleFloatingMeters() {
  if (!TheConsole) return;
  for (int32_t g = 0; g < TheConsole->Count(); ++g)
    if (tGroup* group = TheConsole->Group(g))
      for (int32_t i = 0; i < group->Count(); ++i)
        if (tChannel* ch = group->Channel(i); ch && ch->DataRec.FloatingMeterView >= kMeterOnMain && !FindFloatingMeter(ch))
          OpenFloatingMeter(ch);
}

void FloatingMeterCommand(uint16_t SubID, int32_t ChannelID, int32_t Value, bool ToNetwork) {
  tChannel* ch = TheConsole ? TheConsole->FindChannelID(uint16_t(ChannelID)) : nullptr;
  // The range is tested on the full number because the lookup cuts it to 16 bits: 65537 would
  // otherwise act on channel 1.
  if (!ch || ChannelID < 0 || ChannelID > 0xFFFF) return;
  uint8_t& view = ch->DataRec.FloatingMeterView;
  switch (SubID) {
    case fmAdd:
      view = DefaultMeterView;
      // Sends SetChannel to the grid search instead of an old place.
      ch->DataRec.FloatingMeterPosition[1] = 0;
      OpenFloatingMeter(ch);
      break;
    case fmResize:
      // Value 0 means small, 2 full and anything else middle, while the screen bits stay: view
      // 0x42 with value 1 becomes 0x40.
      view = uint8_t(view & ~kMeterSizeBits);
      if (Value == 0) view |= kMeterSmall;
      if (Value == 2) view |= kMeterFull;
      // The next meter added takes over this size and screen.
      DefaultMeterView = view;
      CloseMeterForm(FindFloatingMeter(ch));
      OpenFloatingMeter(ch);
      break;
    case fmMove: {
      // The casts to int16_t bring back the sign, so 0xFFFF in the high half is a top of -1.
      const int16_t x = int16_t(uint32_t(Value) & 0xFFFF), y = int16_t(uint32_t(Value) >> 16);
      ch->DataRec.FloatingMeterPosition = {x, y};
      // After a drag the window already stands there and is left alone; a window that stands
      // elsewhere is moved.
      if (TMeterForm* f = FindFloatingMeter(ch); f && (f->Left() != x || f->Top() != y))
        f->SetBounds(x, y, f->Width(), f->Height());
      break;
    }
    case fmScreen:
      view = uint8_t(view & ~kMeterScreenBits);
      // The default keeps the size but gets the main screen bit, even when this meter goes to the
      // overview: 0x42 with value 1 leaves 0x42 as the default and 0x82 in the record.
      DefaultMeterView = uint8_t(view | kMeterOnMain);
      view |= Value == 1 ? kMeterOnOverview : kMeterOnMain;
      // The old place belongs to the screen being left, so a free cell is looked for on the new
      // one.
      ch->DataRec.FloatingMeterPosition[1] = 0;
      CloseMeterForm(FindFloatingMeter(ch));
      OpenFloatingMeter(ch);
      break;
    case fmDelete:
      // The size bits and the place stay in the record; without a screen bit the meter is not
      // opened again after a console build.
      view = uint8_t(view & ~kMeterScreenBits);
      CloseMeterForm(FindFloatingMeter(ch));
      break;
    default:
      // An unknown sub ID leaves here, before the refresh and before anything is sent to peers.
      return;
  }
  // The channel list's meter cells follow in idle time.
  if (OpenPanels().Find<IChannelListPanel>()) RefreshChannelListsRequired = true;
  if (auto* solos = OpenPanels().Find<ISoloStrips>(); solos && (ChannelID >> 8) == cgSolo)
    solos->SetFloatingMetersButtons();
  if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kFloatingMeterCommand, SubID, ChannelID, Value, false);
}

// The five sub IDs share one procedure, which hands the sub ID on to FloatingMeterCommand. The
// command list has to exist before the items are added, hence the first call.
void InstallFloatingMeters() {
  EnsureCommandList();
  auto proc = [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
    FloatingMeterCommand(Sub, Index, v.Int, ToNetwork);
  };
  CommandList->CreateItem(kFloatingMeterCommand, fmAdd, "Add floating meter", 0, proc, 0, 0);
  CommandList->CreateItem(kFloatingMeterCommand, fmResize, "Resize floating meter", 0, proc, 0, 2);
  CommandList->CreateItem(kFloatingMeterCommand, fmMove, "Move floating meter", 0, proc, 0, 0);
  CommandList->CreateItem(kFloatingMeterCommand, fmScreen, "Floating meter screen", 0, proc, 0, 1);
  CommandList->CreateItem(kFloatingMeterCommand, fmDelete, "Delete floating meter", 0, proc, 0, 0);
  MeterSnapToGrid = true;
  DefaultMeterView = kMeterOnMain;
  ScreenLayerHooks.OpenFloatingMeters = [] { OpenConsoleFloatingMeters(); };
  ScreenLayerHooks.CloseFloatingMeters = [] { CloseFloatingMeters(); };
}
