/*
 * Runs the graphic EQs panel: a main strip for one graphic EQ, a grid of small panels above it,
 * and a scroller that steps through them. The scroller, its keys, the surface switches and touches
 * on small panels all lead to DisplayGraphicEQ, which opens the panel if needed and calls
 * SetMainChannel. That binds the main strip, turns the page and moves the highlight.
 * GraphicEQShown and GraphicEQExpandPage are globals, so a reopened panel can return to the same
 * place. View, display and expand are registered as commands and passed on to the network on
 * request.
 */
#include "screens/processing/GraphicEQsPanel.h"

#include <algorithm>
#include <string>

#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "platform/sys/Messages.h"
#include "screens/processing/GraphicEQForm.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/strips/StripRows.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/Sliders32.h"

// Null while the panel is closed; its value is what the view commands and the menu key go by.
TGraphicEQsForm* GraphicEQsPanel = nullptr;
// 0 is collapsed, 1 and 2 are pages of small panels. FormCreate reads it, so reopening restores
// the page, except that DisplayGraphicEQ sets it to 0 before it opens the panel itself.
int32_t GraphicEQExpandPage = 0;
// Counts from 1, so the group index is one less. SetMainChannel clamps it to the graphic EQs that
// exist.
int32_t GraphicEQShown = 1;

namespace {

constexpr uint16_t kGraphicEQsMacroGroup = 203;
// Up to 32 graphic EQs have a small panel each; more page 24 at a time
// (the grid has room for 32 small panels, no more).
constexpr int32_t kMostOnOnePage = 32, kPageOfMinis = 24;
// A small panel's background and its thin faders' marks, normal and
// current (the graphic EQ being edited).
constexpr uint32_t kNormalColour = 0x5A2A2A, kCurrentColour = 0x7A5048;
constexpr uint32_t kNormalGrad = 0xAE4242, kCurrentGrad = 0xBC7972, kMiniWhite = 0xFFFFFF, kAssignedColour = 0x8A7A60;
// The small panel's controllers of the graphic EQ module, and where its
// thin faders start.
constexpr uint8_t kMiniSource = 0, kMiniOn = 2, kMiniGang = 5, kMiniBand = 7, kMiniInMeter = 48, kMiniOutMeter = 64,
                  kMiniSafe = 240;
constexpr int kFirstMiniFader = 46;
// The scroller's column at the right of the main graphic EQ panel.
constexpr int kScrollerWidth = 27, kScrollKeyHeight = 24;
// Scroll timer beats (100 ms) before a held key repeats, and the master
// section's switch that makes a surface step a row of small panels.
constexpr int32_t kScrollRepeatStart = 12;
constexpr int kRowStepSwitch = 112;

tGroup* GraphicEQGroup() { return TheConsole ? tConsole::FindGroup(cgGraphicEQs) : nullptr; }

int32_t GraphicEQCount() {
  tGroup* g = GraphicEQGroup();
  return g ? g->Count() : 0;
}

void PassOnGraphicEQs(uint16_t SubID, int32_t Index, int32_t Value) {
  if (NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(geqcmd::kGroup, SubID, Index, Value, false);
}

}  // namespace

// 32 graphic EQs give 32 small panels, but 33 or 48 give 24, with the rest on the second page. A
// negative count gives 0.
int32_t MiniGraphicEQCount(int32_t nGraphicEQs) {
  return nGraphicEQs <= kMostOnOnePage ? std::max(nGraphicEQs, 0) : kPageOfMinis;
}

// The designed height holds eight rows of four small panels. With 24 small panels there are six
// rows, so the panel is two small-panel heights lower.
int32_t ExpandedGraphicEQsHeight(int32_t nGraphicEQs) {
  return TGraphicEQsForm::kDesignedHeight - (8 - MiniGraphicEQCount(nGraphicEQs) / 4) * TMiniGraphicEQForm::kHeight;
}

// Builds one small panel. Its controls carry the same headers as those of the main panel, so both
// follow the same controllers once a channel is set. The panel starts in the normal colours and
// without a channel; SetChannels gives it one.
TMiniGraphicEQForm::TMiniGraphicEQForm(ui::TCustomForm* Panel, int x, int y) : TChannelForm(Panel, nullptr, 0) {
  Name = "MiniGraphicEQForm";
  ui::TForm::SetBounds(x, y, kWidth + 1, kHeight);
  AllowButtonTouch = true;
  auto text = [this](const char* Name, const std::string& Caption, int Left, int Top, int Width, int Height) {
    auto* l = NewControl<tKXLabel32>(this, Name, Left, Top, Width, Height);
    l->SetCaption(Caption);
    l->Font.Color = kMiniWhite;
    l->Font.Size = 7;
    l->SetBorderSize(0);
    l->SetColor(kNormalColour);
    return l;
  };
  auto key = [this](const char* Name, const char* Caption, int Top, uint8_t Parameter, bool Latching) {
    auto* b = NewControl<tKXButton32>(this, Name, kWidth - 40, Top, 38, 16, StripHeader(Parameter, mtGraphicEQ));
    b->SetLatching(Latching);
    b->SetCurveMax(1);
    b->SetCaption(Caption);
    b->Font.Size = 7;
    b->Font.Color = kMiniWhite;
    b->SetAlignment(ui::TAlignment::taCenter);
    b->SetTextLeft(0);
    return b;
  };
  // The window lies behind the twelve thin faders on the bay.
  AssignedMini = NewControl<tKXBevel32>(this, "AssignedMini", 0, 17, TGraphicEQForm::kWindow * kFaderPitch, 39);
  AssignedMini->SetNumGlyphs(1);
  AssignedMini->SetColor(kAssignedColour);
  AssignedMini->SetVisible(false);
  NumberLabel = text("NumberLabel", "", 2, 2, 24, 14);
  NumberLabel->Font.Size = 9;
  NumberLabel->Font.Style = gfx::fsBold;
  SourceLabel = text("SourceLabel", "source", 28, 3, 34, 13);
  SignalSourceLabel = text("SignalSourceLabel", "", 62, 3, 148, 13);
  SignalSourceLabel->SetMessageHeader(StripHeader(kMiniSource, mtGraphicEQ));
  GEQInMeter17 = NewControl<tVMeter32>(this, "GEQInMeter17", 30, 19, 4, 34, StripHeader(kMiniInMeter, mtGraphicEQ));
  GEQOutMeter17 = NewControl<tVMeter32>(this, "GEQOutMeter17", 36, 19, 4, 34, StripHeader(kMiniOutMeter, mtGraphicEQ));
  for (int band = 0; band < kBands; ++band) {
    const std::string name = "MiniFader" + std::to_string(band + 1);
    tVSlider32* f = NewControl<tVSlider32>(this, name.c_str(), kFirstMiniFader + band * kFaderPitch, 18, kFaderWidth,
                                           36,
                                           StripHeader(kMiniBand, mtGraphicEQ, uint8_t(band)));
    f->SetResponseCurve(GraphicEQBandSeed());
    f->SetGradStart(2);
    f->SetGradEnd(4);
    f->TouchRect = {f->Left() - 1, f->Top(), f->Left() + f->Width() + 1, f->Top() + f->Height() + 3};
    // Changes made here do not pass through the main panel's handlers, so its "all" key and held
    // band labels have no effect on them.
    f->OnChange = [this](ui::TObject* Sender) { ControllerChange(Sender); };
    // Touching a thin fader also makes this graphic EQ the main one, or toggles its gang
    // membership while a gang is being built.
    f->OnTouch = [this](ui::TObject*) { Touched(); };
    Faders[size_t(band)] = f;
  }
  SmallOnRoundButton = key("SmallOnRoundButton", "on", 2, kMiniOn, true);
  SafeButton12 = key("SafeButton12", "SAFE", 20, kMiniSafe, true);
  GEQGangButton12 = key("GEQGangButton12", "GANG", 38, kMiniGang, false);
  GEQGangButton12->SetNumGlyphs(16);
  // The gang key shows the gang; a gang is built from the main panel.
  GEQGangButton12->TouchRect = {};
  for (tKXButton32* b : {SmallOnRoundButton, SafeButton12})
    b->OnChange = [this](ui::TObject* Sender) { ControllerChange(Sender); };
  const gfx::TRect safe = SafeButton12->BoundsRect();
  // The area reaches 8 pixels below the key, from 36 to 44, over the top of the gang key at 38.
  // That takes nothing away, because the gang key has an empty touch area.
  SafeButton12->TouchRect = {safe.Left - 8, safe.Top, safe.Right + 8, safe.Bottom + 8};
  GEQGangButton12->OnValueChange = [this](ui::TObject*) {
    const tChannel* ch = GraphicEQ();
    const int member = ch ? ch->DataRec.GangMember : 0;
    // The 16 glyphs are "no gang" plus 15 pictures that repeat: gang 15 shows glyph 15 and gang 16
    // shows glyph 1 again. The 15 must follow the glyph count set above.
    GEQGangButton12->SetGlyphIndex(member != 0 ? (member - 1) % 15 + 1 : 0);
  };
  // A touch on the panel beside its controls picks the graphic EQ too.
  NumberLabel->OnTouch = [this](ui::TObject*) { Touched(); };
  AssignMouseHandlerAndVisualProperties(this);
  SetMeterStandard(CurrentMeterStandard);
  SetParent(Panel);
  ShowCurrentChannel(false);
  Show();
}

tChannel* TMiniGraphicEQForm::GraphicEQ() const { return dynamic_cast<tChannel*>(Channel); }

// A null channel leaves the panel blank, as happens for places past the last graphic EQ. The
// window mark is taken off here; HighlightMini puts it back on the panel that shows the main
// graphic EQ.
void TMiniGraphicEQForm::SetChannel(tConsoleList* aChannel) {
  TChannelForm::SetChannel(aChannel);
  const tChannel* ch = GraphicEQ();
  NumberLabel->SetCaption(ch ? std::to_string(ch->DataRec.nLogicalChannel) : std::string());
  if (!ch) SignalSourceLabel->SetCaption("");
  ShowAssignedFaders(-1);
  // Called by hand so that the gang glyph fits the new channel even if no value change is
  // reported.
  if (GEQGangButton12->OnValueChange) GEQGangButton12->OnValueChange(GEQGangButton12);
  Invalidate();
}

void TMiniGraphicEQForm::SetMeterStandard(int aMeterStandard) {
  for (tVMeter32* m : {GEQInMeter17, GEQOutMeter17}) SetMeterStandardColours(m, aMeterStandard);
}

// The labels paint their own background, so they have to take the panel's new colour as well.
void TMiniGraphicEQForm::ShowCurrentChannel(bool IsCurrent) {
  Current = IsCurrent;
  SetColor(IsCurrent ? kCurrentColour : kNormalColour);
  for (tKXLabel32* l : {NumberLabel, SourceLabel, SignalSourceLabel}) l->SetColor(Color());
  for (tVSlider32* f : Faders) f->SetGradColour(IsCurrent ? kCurrentGrad : kNormalGrad);
  Invalidate();
}

void TMiniGraphicEQForm::ShowAssignedFaders(int32_t FaderIndex) {
  AssignedFader = FaderIndex;
  const int gap = (kFaderPitch - kFaderWidth) / 2;
  // The same placing as on the main panel, with the small pitch: half a gap to the left of the
  // first fader of the window.
  if (FaderIndex >= 0) AssignedMini->SetLeft(Faders[0]->Left() + FaderIndex * kFaderPitch - gap);
  AssignedMini->SetVisible(FaderIndex >= 0);
  Invalidate();
}

// While "build gang" is on in the main panel, a touch puts this graphic EQ into the gang or takes
// it out, and the main panel stays where it is. Otherwise the touch runs the display command with
// the channel number.
void TMiniGraphicEQForm::Touched() {
  tChannel* ch = GraphicEQ();
  if (!ch) return;
  const TGraphicEQForm* main = GraphicEQsPanel ? GraphicEQsPanel->MainForm : nullptr;
  if (main && main->BuildGangButton && main->BuildGangButton->Value() != 0) {
    tModule* m = ch->FindModule(mtGraphicEQ, 0);
    if (tController* gang = m ? m->FindController(0, kMiniGang) : nullptr)
      gang->SetFromSurface(false, ch->DataRec.GangMember == 0 ? 1.0f : 0.0f);
    return;
  }
  if (CommandList) CommandList->Execute(geqcmd::kGroup, geqcmd::kDisplay, 0, ch->DataRec.nLogicalChannel, true);
}

TGraphicEQsForm::TGraphicEQsForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "GraphicEQsForm", 0, kScreenBottom - kDesignedHeight, kWidth, kDesignedHeight) {
  SetTitle("Graphic Equalisers");
  // Closing by hand closes the mirrored consoles' panels too.
  CloseButton->OnChange = [this](ui::TObject*) {
    BringToFront();
    ViewGraphicEQs(0, 0, true);
  };
  Scroller = NewControl<tVScroller32>(this, "Scroller", kWidth - kScrollerWidth, kTitleHeight + kScrollKeyHeight,
                                      kScrollerWidth, kMainHeight - 2 * kScrollKeyHeight);
  Scroller->AutoSize = false;
  Scroller->SetPageSize(1);
  Scroller->SetCurveMin(1);
  // A placeholder range; FormCreate sets the real maximum from the number of graphic EQs.
  Scroller->SetCurveMax(1);
  // Code that moves the scroller sets showingValue_ through ShowScrollerValue, so that just the
  // user's movements select a graphic EQ. Without the test SetMainChannel would call itself
  // through the scroller.
  Scroller->OnValueChange = [this](ui::TObject*) {
    if (!showingValue_) ScrollerChange();
  };
  Scroller->OnRelease = [this](ui::TObject*) { ScrollerRelease(); };
  auto key = [this](const char* Name, const char* Caption) {
    // Both keys are made in the same place; LayOutScroller moves them to the two ends of the
    // scroller.
    auto* b =
        NewControl<tKXButton32>(this, Name, kWidth - kScrollerWidth, kTitleHeight, kScrollerWidth, kScrollKeyHeight);
    b->SetCurveMax(1);
    b->SetCaption(Caption);
    b->Font.Size = 7;
    b->SetAlignment(ui::TAlignment::taCenter);
    b->SetTextLeft(0);
    b->OnTouch = [this, b](ui::TObject*) { ScrollerButtonTouch(b); };
    b->OnRelease = [this, b](ui::TObject*) { ScrollerButtonRelease(b); };
    return b;
  };
  ScrollerUpButton = key("ScrollerUpButton", "up");
  ScrollerDnButton = key("ScrollerDnButton", "dn");
  ScrollTimer = std::make_unique<sys::TTimer>();
  ScrollTimer->SetInterval(100);
  ScrollTimer->SetEnabled(false);
  ScrollTimer->SetOnTimer([this] { ScrollTimerEvent(); });
}

TGraphicEQsForm::~TGraphicEQsForm() {
  // The timer's handler uses this object, so it is stopped before anything else is taken down.
  if (ScrollTimer) ScrollTimer->SetEnabled(false);
  if (MainForm) MainForm->StartClosing();
  if (GraphicEQsPanel == this) GraphicEQsPanel = nullptr;
}

// Sizes the panel for this console, makes the main strip once, and restores the page. The page
// comes before SetMainChannel, so that the small panels exist when the main graphic EQ is
// highlighted.
void TGraphicEQsForm::FormCreate() {
  TTouchForm::FormCreate();
  // The master section's scroll switches step the main graphic EQ.
  WantScrollButtons = true;
  const int32_t n = GraphicEQCount();
  MiniEQCount = MiniGraphicEQCount(n);
  ExpandedHeight = ExpandedGraphicEQsHeight(n);
  SetBounds(0, kScreenBottom - ExpandedHeight, kWidth, ExpandedHeight);
  if (!MainForm) {
    MainForm = new TGraphicEQForm(this, n);
    MainForm->SetParent(this);
    MainForm->Show();
  }
  MainForm->SetBounds(0, ExpandedHeight - kMainHeight, kWidth - kScrollerWidth, kMainHeight);
  Scroller->SetCurveMax(float(std::max(1, n)));
  HighlightedIndex = -1;
  if (GraphicEQExpandPage != 0)
    ExpandView(GraphicEQExpandPage, false);
  else
    ExpandView(0, false);
  SetMainChannel(GraphicEQShown);
}

// Fills the grid column by column. With 32 small panels there are eight rows, so index 9 goes to
// column 1, row 1; with 24 there are six rows and it goes to column 1, row 3. At least one row is
// assumed, to avoid dividing by zero.
void TGraphicEQsForm::CreateMiniEQForms() {
  const int rows = std::max(1, MiniEQCount / 4);
  for (int i = 0; i < MiniEQCount; ++i)
    MiniEQForms[size_t(i)] = new TMiniGraphicEQForm(
        this, (i / rows) * TMiniGraphicEQForm::kWidth, kTitleHeight + (i % rows) * TMiniGraphicEQForm::kHeight);
  // Must be set before SetChannels, which returns at once while it is false.
  miniCreated_ = true;
  SetChannels();
}

void TGraphicEQsForm::ExpandView(int32_t ExpandPage, bool ToNetwork) {
  // The bottom edge is kept and the panel grows or shrinks at the top, so the main strip stays in
  // its place on the screen.
  const int bottom = Top() + Height();
  if (ExpandPage == 0) {
    // The small panels are hidden, not freed; the next expansion shows them again.
    for (auto& m : MiniEQForms)
      if (m) m->SetVisible(false);
    const int h = kMainHeight + kTitleHeight;
    SetBounds(Left(), bottom - h, Width(), h);
    if (MainForm) MainForm->SetBounds(0, kTitleHeight, kWidth - kScrollerWidth, kMainHeight);
    GraphicEQExpandPage = 0;
  } else {
    SetBounds(Left(), std::max(0, bottom - ExpandedHeight), Width(), ExpandedHeight);
    if (MainForm) MainForm->SetBounds(0, ExpandedHeight - kMainHeight, kWidth - kScrollerWidth, kMainHeight);
    const bool pageChanged = GraphicEQExpandPage != ExpandPage;
    // Stored before SetChannels runs, because that reads the page to find the first graphic EQ to
    // show.
    GraphicEQExpandPage = ExpandPage;
    if (miniCreated_) {
      if (pageChanged) SetChannels();
      for (auto& m : MiniEQForms)
        if (m) m->SetVisible(true);
    } else {
      CreateMiniEQForms();
    }
  }
  // Follows the resizing, since the scroller is placed from the panel's current height.
  LayOutScroller();
  if (ToNetwork) PassOnGraphicEQs(geqcmd::kExpand, 0, ExpandPage);
  if (MainForm) MainForm->SetExpandButtons();
  Invalidate();
}

// Gives each small panel its graphic EQ for the current page. The old highlight is taken off
// first, because the same small panel may stand for another graphic EQ afterwards.
void TGraphicEQsForm::SetChannels() {
  tGroup* g = GraphicEQGroup();
  if (!g || !miniCreated_) return;
  if (HighlightedIndex >= 0 && MiniEQForms[size_t(HighlightedIndex)])
    MiniEQForms[size_t(HighlightedIndex)]->ShowCurrentChannel(false);
  HighlightedIndex = -1;
  // Past 32 graphic EQs the second page starts at the 25th.
  const int32_t first = (g->Count() > kMostOnOnePage && GraphicEQExpandPage == 2) ? kPageOfMinis : 0;
  for (int32_t i = 0; i < MiniEQCount; ++i) {
    const int32_t k = first + i;
    // Places past the end of the group get a null channel: with 33 graphic EQs the second page has
    // 9 filled panels and 15 blank ones.
    MiniEQForms[size_t(i)]->SetChannel(k < g->Count() ? g->Channel(k) : nullptr);
  }
  if (MainChannel) HighlightMini(MainChannel->DataRec.nLogicalChannel, true);
}

void TGraphicEQsForm::HighlightMini(int32_t ChannelNumber, bool IsCurrent) {
  if (!miniCreated_ || !MiniEQForms[0] || !MiniEQForms[0]->GraphicEQ()) return;
  // The place is counted from the number in the first small panel: on a second page that starts at
  // 25, graphic EQ 30 is place 5. A number that is not on this page falls outside the range and is
  // ignored.
  const int32_t k = ChannelNumber - MiniEQForms[0]->GraphicEQ()->DataRec.nLogicalChannel;
  if (k < 0 || k >= MiniEQCount || !MiniEQForms[size_t(k)]) return;
  MiniEQForms[size_t(k)]->ShowCurrentChannel(IsCurrent);
  HighlightedIndex = IsCurrent ? k : -1;
  const int32_t window = MainForm ? MainForm->AssignedFader : -1;
  MiniEQForms[size_t(k)]->ShowAssignedFaders(IsCurrent ? window : -1);
}

void TGraphicEQsForm::ShowAssignedMini(int32_t ChannelNumber, int32_t FaderIndex) {
  if (!miniCreated_ || !MiniEQForms[0] || !MiniEQForms[0]->GraphicEQ()) return;
  const int32_t k = ChannelNumber - MiniEQForms[0]->GraphicEQ()->DataRec.nLogicalChannel;
  if (k >= 0 && k < MiniEQCount && MiniEQForms[size_t(k)]) MiniEQForms[size_t(k)]->ShowAssignedFaders(FaderIndex);
}

// Makes one graphic EQ the main one. The old highlight goes first, while the page it belongs to is
// still shown; then the scroller, the main strip, the page and the new highlight follow. A number
// outside the group is clamped, and an empty group leaves the main strip without a channel.
void TGraphicEQsForm::SetMainChannel(int32_t Shown) {
  tGroup* g = GraphicEQGroup();
  const int32_t n = g ? g->Count() : 0;
  GraphicEQShown = std::clamp(Shown, 1, std::max(1, n));
  if (MainChannel) HighlightMini(MainChannel->DataRec.nLogicalChannel, false);
  ShowScrollerValue(GraphicEQShown);
  MainChannel = n > 0 ? g->Channel(GraphicEQShown - 1) : nullptr;
  // While a finger drags the scroller the centre bay keeps still: only the
  // window on the screen follows, and the bay takes the bands on release
  // rather than twelve strips of messages for every graphic EQ passed.
  const int32_t window = MainForm ? MainForm->AssignedFader : -1;
  if (window >= 0 && ScrollerHeld()) {
    // The window is dropped first because the main strip's SetChannel would otherwise bind the bay
    // again. It is put back below without the surface, which restores the index and the highlight.
    MainForm->AssignFaders(-1, false, false);
    MainForm->SetChannel(MainChannel);
    MainForm->AssignFaders(window, true, false);
  } else if (MainForm) {
    MainForm->SetChannel(MainChannel);
  }
  // The page follows the main graphic EQ.
  if (GraphicEQExpandPage != 0 && n > kMostOnOnePage) {
    // With 48 graphic EQs the first page holds 1 to 24, so stepping from 24 to 25 turns to page 2
    // and stepping back turns to page 1.
    const bool onSecond = GraphicEQShown > MiniEQCount;
    if (onSecond != (GraphicEQExpandPage == 2)) ExpandView(onSecond ? 2 : 1, true);
  }
  // Done after the page may have turned, so that the place is worked out from the small panels now
  // showing.
  if (MainChannel) HighlightMini(MainChannel->DataRec.nLogicalChannel, true);
  // A presets panel of graphic EQs on the panel's screen follows it.
  if (MainForm && MainChannel && MainForm->Screen >= 0 && size_t(MainForm->Screen) < PresetsForms.size())
    if (TPresetsForm* presets = PresetsForms[size_t(MainForm->Screen)];
        presets && presets->Channel && presets->Channel->ChannelID() >> 8 == cgGraphicEQs &&
        presets->Channel != MainChannel)
      presets->SetChannel(MainChannel, false);
}

// The column stands beside the main strip at the bottom. When collapsed, the height is title plus
// main strip, so the column starts right under the title.
void TGraphicEQsForm::LayOutScroller() {
  const int top = Height() - kMainHeight;
  ScrollerUpButton->SetBounds(kWidth - kScrollerWidth, top, kScrollerWidth, kScrollKeyHeight);
  ScrollerDnButton->SetBounds(kWidth - kScrollerWidth, Height() - kScrollKeyHeight, kScrollerWidth, kScrollKeyHeight);
  Scroller->SetBounds(kWidth - kScrollerWidth, top + kScrollKeyHeight, kScrollerWidth,
                      kMainHeight - 2 * kScrollKeyHeight);
}

void TGraphicEQsForm::ShowScrollerValue(int32_t Value) {
  showingValue_ = true;
  Scroller->SetValue(Value);
  showingValue_ = false;
}

// Index 0 also clears a non-zero SoloedChannelOpened, so once the user has stepped the panel a
// later display command with value 0 and the old index leaves it open.
void TGraphicEQsForm::ScrollerChange() { DisplayGraphicEQ(0, Scroller->Value(), true); }

bool TGraphicEQsForm::ScrollerHeld() const { return Scroller->TouchCount > 0; }

// The bay catches up here with the graphic EQ the scroller stopped at, after SetMainChannel kept
// it out of the way during the drag.
void TGraphicEQsForm::ScrollerRelease() {
  if (MainForm && MainForm->AssignedFader >= 0) MainForm->AssignFaders(MainForm->AssignedFader, true, true);
}

// Steps by one in the direction of the key that is down. A step past either end is dropped; the
// list does not wrap round.
void TGraphicEQsForm::Scroll() {
  const int32_t step = ScrollerDnButton->Value() != 0 ? 1 : ScrollerUpButton->Value() != 0 ? -1 : 0;
  const int32_t next = Scroller->Value() + step;
  if (step == 0 || next < Scroller->MinValue() || next > Scroller->MaxValue()) return;
  ShowScrollerValue(next);
  ScrollerChange();
}

// The first step comes at once; the timer then takes care of repeating while the key is held.
void TGraphicEQsForm::ScrollerButtonTouch(tKXButton32* Button) {
  Button->SetValue(1);
  Scroll();
  ScrollCount = kScrollRepeatStart;
  ScrollTimer->SetEnabled(true);
}

void TGraphicEQsForm::ScrollerButtonRelease(tKXButton32* Button) {
  ScrollTimer->SetEnabled(false);
  Button->SetValue(0);
}

// Counting down from 12, the first repeat comes on the fourth beat, when the count is 8. It then
// repeats on every second beat until the count reaches 0 on the twelfth, where it stays, so from
// then on each 100 ms beat is a step.
void TGraphicEQsForm::ScrollTimerEvent() {
  if (ScrollCount > 0) --ScrollCount;
  if (ScrollCount < 9 && ScrollCount % 2 == 0) Scroll();
}

void TGraphicEQsForm::umWSController(int Control, int State) {
  // State 0 is ignored, so one press makes one step; 109 steps back and 110 steps forward.
  if (State == 0 || (Control != 109 && Control != 110)) return;
  const tSurfaceAssignRec* master = SurfaceRecord(0);
  // The grid is filled by columns, so adding the number of rows moves to the small panel beside
  // the current one: 8 with 32 graphic EQs, 6 with 48. A step that would pass an end is ignored as
  // a whole, not shortened.
  const int32_t step = master && master->SwitchPressed(kRowStepSwitch) ? std::max(1, MiniEQCount / 4) : 1;
  const int32_t next = Scroller->Value() + (Control == 109 ? -step : step);
  if (next < Scroller->MinValue() || next > Scroller->MaxValue()) return;
  ShowScrollerValue(next);
  ScrollerChange();
}

void TGraphicEQsForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == sys::UM_SURFACE_INPUT) {
    // The high word of WParam tells the kind of control and the low word its number; LParam is the
    // state. Other kinds of surface input are dropped here and do not reach the base class.
    if (uint32_t(msg.WParam) >> 16 == kWSSwitch) umWSController(int(msg.WParam & 0xFFFF), int(msg.LParam));
    return;
  }
  TTouchForm::WndProc(msg);
}

// The order matters: the presets panel is found through the main strip's screen, so it is closed
// while that strip is still there.
void CloseGraphicEQsPanel() {
  if (!GraphicEQsPanel) return;
  // The presets panel of the panel's screen goes with it.
  const TGraphicEQForm* main = GraphicEQsPanel->MainForm;
  if (main && main->Screen >= 0 && size_t(main->Screen) < PresetsForms.size())
    if (TPresetsForm* presets = PresetsForms[size_t(main->Screen)]) presets->FormClose();
  // The centre bay gets its bank back at once, not when the panel is freed.
  if (GraphicEQsPanel->MainForm) GraphicEQsPanel->MainForm->StartClosing();
  GraphicEQsPanel->FormClose();
}

// Value 1 opens, 0 closes, 2 raises the panel or closes it if it is already on top, and a negative
// value toggles. Opening a panel that is already open changes nothing.
void ViewGraphicEQs(int32_t Index, int32_t Value, bool ToNetwork) {
  if (Value < 0) Value = GraphicEQsPanel ? 0 : 1;
  if (Value == 1) {
    if (!GraphicEQsPanel && ScreenForms[0]) {
      GraphicEQsPanel = new TGraphicEQsForm(ScreenForms[0]);
      // Registered before FormCreate and Show, so the global pointer is tied to the panel for as
      // long as it is open.
      GraphicEQsPanel->SetVarPointer(&GraphicEQsPanel);
      GraphicEQsPanel->FormCreate();
      GraphicEQsPanel->Show();
    }
  } else if (Value == 2) {
    if (GraphicEQsPanel) {
      if (GraphicEQsPanel->IsOnTop())
        CloseGraphicEQsPanel();
      else
        GraphicEQsPanel->BringToFront();
    }
  } else if (Value == 0 && GraphicEQsPanel) {
    CloseGraphicEQsPanel();
  }
  // A toggle has been turned into 0 or 1 by now, so the consoles that receive it end in the same
  // state as this one, whatever theirs was before.
  if (ToNetwork) PassOnGraphicEQs(geqcmd::kView, Index, Value);
  RefreshMenuRequired = true;
}

// Value is the number of the graphic EQ, from 1; 0 withdraws an earlier request. The withdrawal
// closes the panel only if Index matches SoloedChannelOpened: after opening for index 3, a 0 with
// index 3 closes it and a 0 with index 4 does not.
void DisplayGraphicEQ(int32_t Index, int32_t Value, bool ToNetwork) {
  if (Value == 0) {
    if (GraphicEQsPanel && GraphicEQsPanel->SoloedChannelOpened == uint16_t(Index)) {
      GraphicEQsPanel->BringToFront();
      ViewGraphicEQs(Index, 0, true);
    }
    return;
  }
  // The command is registered for the largest console: a number past this
  // console's graphic EQs names none.
  if (Value < 0 || Value > GraphicEQCount()) return;
  if (!GraphicEQsPanel) {
    GraphicEQExpandPage = 0;
    // Opened without telling the network, because the display command sent at the end makes the
    // receiving consoles open their own panel.
    ViewGraphicEQs(Index, 1, false);
    if (!GraphicEQsPanel) return;
    GraphicEQsPanel->SoloedChannelOpened = uint16_t(Index);
  } else if (GraphicEQsPanel->SoloedChannelOpened != 0) {
    GraphicEQsPanel->SoloedChannelOpened = uint16_t(Index);
  }
  GraphicEQsPanel->SetMainChannel(Value);
  if (ToNetwork) PassOnGraphicEQs(geqcmd::kDisplay, Index, Value);
}

// A negative value toggles between collapsed and page 1. If the page is already shown, is above 2,
// or no panel is open, nothing happens and nothing is passed on.
void ExpandGraphicEQs(int32_t, int32_t Value, bool ToNetwork) {
  if (Value < 0) Value = GraphicEQExpandPage == 0 ? 1 : 0;
  if (Value > 2 || Value == GraphicEQExpandPage || !GraphicEQsPanel) return;
  GraphicEQsPanel->ExpandView(Value, ToNetwork);
}

void RegisterGraphicEQCommands() {
  // Has to come first, since the registrations below use CommandList without testing it.
  EnsureCommandList();
  // Each handler hands ToNetwork through unchanged, so whoever runs a command decides whether it
  // goes on to other consoles.
  CommandList->CreateItem(geqcmd::kGroup, geqcmd::kView, "View Graphic EQs", kGraphicEQsMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ViewGraphicEQs(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  CommandList->CreateItem(geqcmd::kGroup, geqcmd::kDisplay, "Display Graphic EQ", kGraphicEQsMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            DisplayGraphicEQ(Index, v.Int, ToNetwork);
                          },
                          0, geqcmd::kMostGraphicEQs);
  CommandList->CreateItem(geqcmd::kGroup, geqcmd::kExpand, "Expand Graphic EQs", kGraphicEQsMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ExpandGraphicEQs(Index, v.Int, ToNetwork);
                          },
                          0, 2);
  // The menu's "Graphic EQs" key lights while the panel is open.
  TMasterForm::RegisterPanelState(geqcmd::kGroup, [] { return GraphicEQsPanel != nullptr; });
}
