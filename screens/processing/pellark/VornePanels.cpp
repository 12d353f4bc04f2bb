/*
 * Builds the expanded panels for a channel's Pellark pre-amp, dynamics and EQ, and the small list
 * from which a model is picked. Controls carry message headers naming a parameter and a module,
 * and the base form's SetChannel connects them to the channel's controllers, so code that changes
 * headers or swaps frames runs before that call. Afterwards the pre-amp and dynamics panels put
 * their controls on the surface strips and give them back on closing. A model change travels from
 * the list to the controller, back through a hidden tally button, and ends in a posted message
 * that closes the panel and opens one for the new model. The strips reach the panels through
 * factories set at the end.
 */
#include "screens/processing/pellark/VornePanels.h"

#include <algorithm>
#include <cmath>

#include "core/lib/KXList.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "console/OpenPanels.h"
#include "core/model/response/ResponseCurves.h"
#include "platform/sys/Messages.h"
#include "screens/io/routing/Routing.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripUndo.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/NewControl.h"

namespace {

constexpr uint8_t kPanelPreAmp = mtVornePreAmp, kPanelComp = mtVorneCompressor, kPanelGate = mtVorneGate;
constexpr gfx::TColor kPanelWhite = 0xFFFFFF, kPanelSilver = 0xC0C0C0, kPanelRed = 0x0000FF;
// Red sits in the low byte, so PanelRgb(255, 80, 80) gives 0x5050FF. The parts are not clamped: a
// value above 255 would spill into the next colour.
constexpr gfx::TColor PanelRgb(int R, int G, int B) { return gfx::TColor(R | G << 8 | B << 16); }

// The output level of both pre-amp models: -24 dB at the bottom, -6 dB a
// little below the middle, 0 dB at the middle steps, +18 dB at the top.
constexpr tResponsePoint kOutputLevelPoints[] = {{0, -24}, {109, -6}, {145, 0}, {146, 0.0000001f}, {255, 18}};
// The points give a nearly even slope: 18 dB over steps 0 to 109, 6 dB over 109 to 145 and 18 dB
// over 146 to 255, each about 0.17 dB a step on average.
constexpr tResponseSeed kOutputLevelSeed{cv_Lin, "dB", 5, kOutputLevelPoints};

// The number in a record is the value sent to the type controller, while the order of the records
// is the order shown, so the two are independent. A new record needs a number the module knows.
const std::vector<tVorneTypeRec> kPreAmpTypes = {{1, "Tubes", "simple with multiple modes"},
                                                 {0, "Pre-Amp Modeller", "advanced with multiple parameters"}};
// Types 1 and 2 are not offered, yet a channel may hold them: the dynamics panel then shows the
// frame of type 0 and the list opens without moving its highlight to a row.
const std::vector<tVorneTypeRec> kCompressorTypes = {{0, "Ostrel", "Classic"},
                                                     {3, "Vanter", "Vintage VCA"},
                                                     {5, "Lumic", "Optical Compressor"},
                                                     {4, "Farrow", "FET Limiter"}};
const std::vector<tVorneTypeRec> kRackTypes = {{0, "Torvel 6", "Classic 6-band compressor"},
                                               {1, "Quilla 6", "6-band dynamic equaliser"}};
// VorneTypeTable returns a reference, so the empty answer for an unknown module must outlive the
// call too.
const std::vector<tVorneTypeRec> kNoTypes;

tKXLabel32* PanelText(ui::TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top, int Width,
                      int Height = 14, uint32_t Header = 0) {
  // With the default header of 0 the label is mere text, which WireControls passes over. A header
  // given here makes it a readout of that parameter.
  auto* l = NewControl<tKXLabel32>(Parent, Name, Left, Top, Width, Height, Header);
  l->SetCaption(Caption ? Caption : "");
  l->Font.Color = kPanelWhite;
  l->SetBorderSize(0);
  return l;
}

tKXButton32* PanelButton(ui::TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top, int Width,
                         int Height, bool Latching = true) {
  auto* b = NewControl<tKXButton32>(Parent, Name, Left, Top, Width, Height);
  b->SetLatching(Latching);
  b->SetCurveMax(1);
  b->SetCaption(Caption);
  b->Font.Color = kPanelWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

tKXButton32* PanelTally(ui::TWinControl* Parent, const char* Name, uint32_t Header) {
  // A tally is a hidden button that stands in for a parameter without a visible control of its
  // own. It is bound like other controls, and its OnValueChange tells the panel of changes from
  // elsewhere. The range of 255 lets it hold a type or mode number instead of just on and off.
  auto* b = NewControl<tKXButton32>(Parent, Name, 0, 0, 1, 1, Header);
  b->SetVisible(false);
  b->SetCurveMax(255);
  return b;
}

gfx::TRect PanelGrown(const gfx::TRect& r, int dx, int dy) {
  return {r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
}

// A stereo aux or group edited as one leg meters as mono.
int PanelMeterMode(const tConsoleList* aChannel, bool Folded) {
  // The result selects the meter layout: 1 is a single meter, 2 a left and right pair, and higher
  // values one meter per signal. Without a channel the panel falls back to the single meter.
  if (!aChannel) return 1;
  const int mode = aChannel->ChannelStereoMode();
  const int id = aChannel->ChannelID();
  // The range covers high bytes 5 and 6. Channel 0x0512 gives 1 when not folded, whatever its own
  // mode, and its own mode when folded.
  if (id >= 0x0500 && id <= 0x06FF && !Folded) return 1;
  return mode;
}

// A meter that shows another channel carries its ID in the header's high
// half.
uint32_t LegHeader(uint8_t Parameter, uint8_t Module, uint16_t ChannelID) {
  // The parameter is the low byte, the module the next one. LegHeader(48, 29, 0x0702) gives
  // 0x07021D30.
  return uint32_t(Parameter) | uint32_t(Module) << 8 | uint32_t(ChannelID) << 16;
}

// The copy shares the template's owner, parent and place, but not its header: SetupMeters must
// give it one before the channel is bound, and PositionMeters moves it off the template.
tVMeter32* CopyMeter(tVMeter32* Template, const std::string& Name) {
  auto* m = new tVMeter32(Template->Owner());
  m->Name = Name;
  m->SetBounds(Template->Left(), Template->Top(), Template->Width(), Template->Height());
  m->SetParent(Template->Parent());
  return m;
}

// Surround positions of meters 0..5 from the mono meter's left m.
void PlaceSurround(std::array<tVMeter32*, 6>& Meters, int Mode, int m, const std::array<int, 6>& Steps,
                   const std::array<int, 6>& Order) {
  (void)Mode;
  // Steps add up from left to right, and Order says which meter stands at each place; a -1 ends
  // the row. With m = 100 and the six-signal layout of the dynamics panel (-17, 4, 5, 4, 5, 4 for
  // meters 0, 2, 1, 5, 3, 4) the lefts are 83, 87, 92, 96, 101 and 105. A missing meter still
  // takes up its step.
  int x = m + Steps[0];
  if (Meters[size_t(Order[0])]) Meters[size_t(Order[0])]->SetLeft(x);
  for (size_t k = 1; k < Order.size() && Order[k] >= 0; ++k) {
    x += Steps[k];
    if (Meters[size_t(Order[k])]) Meters[size_t(Order[k])]->SetLeft(x);
  }
}

// The reopening of a panel for another type waits until the change that
// asked for it has been shown everywhere: the panel is freed then, not
// while its own control is handling the change.
constexpr sys::UINT kVorneReopenMessage = sys::WM_USER + 0x49;
// One hidden window serves the panels of every screen. It is made at the first request and kept
// from then on.
sys::HWND ReopenWindow = 0;

// The panel is looked up again when the message arrives, so one that was closed in the meantime
// simply ends the request.
void ReopenVornePanel(int Screen, int KindValue) {
  const auto kind = tStripPanel(KindValue);
  auto* panel = dynamic_cast<TVorneExpandedForm*>(ScreenPanel(Screen, kind));
  if (!panel) return;
  // The strip and the block to show are read before the panel is closed, since the panel must not
  // be touched after CloseScreenPanel.
  TChannelForm* strip = panel->MainChannelForm;
  const int touched = panel->RowAssigned == 1 ? kPanelGate : kPanelComp;
  // Without this the strips would get their own controls back on the surface just before the new
  // panel takes the rows again.
  panel->ReassignToChannels = false;
  CloseScreenPanel(Screen, kind);
  if (!strip) return;
  if (kind == tStripPanel::VornePreAmp)
    strip->DisplayVornePreAmpForm();
  else
    strip->DisplayVorneDynamicsForm(touched);
}

// The message carries the screen and the panel kind rather than a pointer, so nothing in the queue
// can refer to a freed panel.
void PostReopen(int Screen, tStripPanel Kind) {
  if (!ReopenWindow)
    ReopenWindow = sys::AllocateHWnd([](sys::TMessage& m) {
      if (m.Msg == kVorneReopenMessage) ReopenVornePanel(int(m.WParam), int(m.LParam));
    });
  sys::PostMessage(ReopenWindow, kVorneReopenMessage, sys::WPARAM(Screen), sys::LPARAM(Kind));
}

// The items point into the form's own Rows vector, so the list must not free them; that is why
// AutoFree is off. The rows come from fixed tables, hence loading and storing do nothing.
class tVorneTypeList : public tKXList {
public:
  tVorneTypeList() : tKXList(8, "Pellark Types") { AutoFree = false; }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

}  // namespace

// ---- Types list ----

const std::vector<tVorneTypeRec>& VorneTypeTable(int aModuleType) {
  switch (aModuleType) {
    case 26: return kPreAmpTypes;
    case 29: return kCompressorTypes;
    case 31: return kRackTypes;
    default: return kNoTypes;
  }
}

std::string VorneTypeTitle(int aModuleType) {
  switch (aModuleType) {
    case 26: return "Pellark Pre-Amplifier Models";
    case 29: return "Pellark Compressor Types";
    case 31: return "FennikRack Types";
    default: return "";
  }
}

TVorneTypesForm::TVorneTypesForm(ui::TComponent* Owner) : TListForm(Owner, nullptr, "VorneTypesForm") {
  ui::TForm::SetBounds(0, 0, 380, 150);
  RowList = std::make_unique<tVorneTypeList>();
  List = RowList.get();
  HeadColour = PanelRgb(147, 138, 125);
  ActiveColour = PanelRgb(64, 56, 48);
  ResetWidthsButton->SetVisible(false);
  Grid->SetColCount(2);
  Grid->SetColWidths(0, 150);
  Grid->SetColWidths(1, 214);
  Grid->SetBounds(6, 30, 368, 112);
  Grid->Cells(0, 0) = "name";
  Grid->Cells(1, 0) = "description";
  CloseButton->SetLeft(380 - CloseButton->Width() - 4);
  // The titles end two pixels short of the close key, so this has to follow the move of that key.
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  FormCreate();
}

// RowList is destroyed before the base class destructor runs. Clearing the base's plain pointer
// first keeps that destructor from seeing a list that is already freed.
TVorneTypesForm::~TVorneTypesForm() { List = nullptr; }

void TVorneTypesForm::SetVorneModuleType(int aModuleType) {
  // Rows is a copy, so the trimming below leaves the shared table alone. RowList keeps the
  // addresses of its elements: whatever refills or resizes Rows must also rebuild RowList, as is
  // done here.
  Rows = VorneTypeTable(aModuleType);
  RowList->Clear();
  for (tVorneTypeRec& r : Rows) {
    r.Name = r.Name.substr(0, 32);
    r.Description = r.Description.substr(0, 40);
    RowList->Add(&r);
  }
  SetTitle(VorneTypeTitle(aModuleType));
  if (aModuleType == 31) TitleLabel1->Font.Color = PanelRgb(255, 80, 80);
  FillGrid();
}

const tVorneTypeRec* TVorneTypesForm::Record(int Index) const {
  // Callers pass the grid row less one, so the heading row 0 becomes -1 and gives null, as does a
  // row past the end.
  return Index >= 0 && Index < int(Rows.size()) ? &Rows[size_t(Index)] : nullptr;
}

void TVorneTypesForm::FillRow(int Row) {
  const tVorneTypeRec* r = Record(Row - 1);
  Grid->Cells(0, Row) = r ? r->Name : "";
  Grid->Cells(1, Row) = r ? r->Description : "";
}

void TVorneTypesForm::SelectRow(int, int Row) {
  // Clicks on the heading, below the last record or on a disabled row change nothing. DisabledSet
  // may be shorter than the list; rows beyond its end count as enabled. Selecting the row that is
  // already active still calls OnTypeSelected.
  if (Row < 1 || Row > RecordCount()) return;
  if (Row - 1 < int(DisabledSet.size()) && DisabledSet[size_t(Row - 1)]) return;
  SetActiveRow(Row);
  RepaintGrid();
  if (OnTypeSelected) OnTypeSelected();
}

void TVorneTypesForm::SetCellFont(gfx::TFont& Font, int Col, int Row) {
  // The base sets the font first; the grey of a disabled row has to come after it or it would be
  // overwritten.
  TListForm::SetCellFont(Font, Col, Row);
  if (Row >= 1 && Row - 1 < int(DisabledSet.size()) && DisabledSet[size_t(Row - 1)]) Font.Color = kPanelSilver;
}

// With no row active the result is 0, which is also the number of a real type, so a caller cannot
// tell the two apart.
int TVorneTypesForm::TypeSelected() const {
  const tVorneTypeRec* r = Record(ActiveRow - 1);
  return r ? r->Type : 0;
}

void TVorneTypesForm::SetTypeSelected(int aType) {
  // Only the highlight moves here; OnTypeSelected is not called, so opening the list sends nothing
  // to the channel. A type that is not in the list leaves the highlight where it was.
  for (int i = 0; i < RecordCount(); ++i)
    if (Rows[size_t(i)].Type == aType) {
      SetActiveRow(i + 1);
      return;
    }
}

// ---- Panel base ----

TVorneExpandedForm::TVorneExpandedForm(ui::TComponent* Owner, int aWidth, int aHeight)
    : TChannelForm(Owner, nullptr, 0) {
  // The panel sits in the bottom right corner of the screen, whatever its size.
  SetBounds(kScreenWidth - aWidth, kScreenHeight - aHeight, aWidth, aHeight);
  SetColor(0x181818);
  AllowButtonTouch = true;
  BackgroundBevel = NewControl<tKXBevel32>(this, "BackgroundBevel", 0, 0, aWidth, aHeight);
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->SetColor(0x282420);
  VorneTypeLabel = PanelText(this, "VorneTypeLabel", "Pellark Amp Model", 6, 6, 200, 18);
  VorneTypeLabel->Font.Size = 11;
  VorneChannelLabel = PanelText(this, "VorneChannelLabel", "", 220, 8, 140, 16);
  ChannelLabel = VorneChannelLabel;
  const int top = aHeight - 30, w = 70;
  // The keys are placed in the order of the calls below, 74 pixels apart: 6, 80, 154, 228 and 302.
  // Inserting a call shifts the keys after it, while CLOSE is placed from the right edge.
  int x = 6;
  auto bottom = [&](const char* name, const char* caption) {
    tKXButton32* b = PanelButton(this, name, caption, x, top, w, 26);
    x += w + 4;
    return b;
  };
  VorneTypeButton = bottom("VorneTypeButton", "type");
  PresetsButton = bottom("PresetsButton", "presets");
  ExpCopyToButton = bottom("ExpCopyToButton", "copy to");
  VorneUndoButton = bottom("VorneUndoButton", "undo");
  SafeExpButton = bottom("SafeExpButton", "   safe");
  // The safe key and the type tally start with the pre-amp's headers; the dynamics panel replaces
  // both in its constructor, before a channel is bound.
  SafeExpButton->SetMessageHeader(StripHeader(241, kPanelPreAmp));
  CloseButton = PanelButton(this, "CloseButton", "CLOSE", aWidth - 76, top, 70, 26, false);
  VorneTypeTallyButton = PanelTally(this, "VorneTypeTallyButton", StripHeader(59, kPanelPreAmp));

  // Handlers set here stay, because WireControls leaves a control that already has an OnChange
  // alone.
  VorneTypeButton->OnChange = [this](ui::TObject* s) { VorneTypeButtonChange(s); };
  PresetsButton->OnChange = [this](ui::TObject* s) { PresetsButtonChange(s); };
  ExpCopyToButton->OnChange = [this](ui::TObject* s) { ExpCopyToButtonChange(s); };
  VorneUndoButton->OnChange = [this](ui::TObject* s) { VorneUndoButtonChange(s); };
  SafeExpButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  CloseButton->OnChange = [this](ui::TObject*) { FormClose(); };
  VorneTypeTallyButton->OnValueChange = [this](ui::TObject* s) { VorneTypeTallyButtonValueChange(s); };
}

TVorneExpandedForm::~TVorneExpandedForm() {
  // An open copy panel keeps no key of a panel gone.
  if (auto* open = OpenPanels().Find<IChannelCopyPanel>()) open->ForgetCallingButton(ExpCopyToButton);
  CloseVorneTypesForm();
  // Closed by its strip: the surface strips go back.
  if (!Closed && Channel) TVorneExpandedForm::UnassignModuleControllers(Screen);
  // The entry of this screen's panel has to go, or a later ScreenPanel lookup, such as the one in
  // ReopenVornePanel, would find a freed form.
  ForgetScreenPanel(this);
}

// Gives the general handlers to controls that have a header and no OnChange yet, and goes down
// into frames. Headers and special handlers must therefore be set before it, or replaced
// afterwards as is done for the gate frame. Calling it twice does no harm, since a wired control
// is skipped the second time.
void TVorneExpandedForm::WireControls(ui::TComponent* Container) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c)) {
      if (ind->MessageHeader() == 0 || ind->OnChange) continue;
      ind->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
      if (dynamic_cast<tRotary32*>(ind)) ind->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
    } else if (dynamic_cast<ui::TFrame*>(c)) {
      WireControls(c);
    }
  }
}

void TVorneExpandedForm::WireReadouts(const std::vector<tVorneReadout>& Readouts) {
  // This must follow WireControls, which gives readouts with a header an OnChange; it is removed
  // here because a readout shows a value and does not send one. The handlers that write a unit
  // hold a copy of the record, so the vector may go, but the labels it points to must outlive the
  // handlers.
  for (const tVorneReadout& r : Readouts) {
    r.Readout->OnChange = nullptr;
    if (r.WritesUnit)
      r.Readout->OnValueChange = [this, r](ui::TObject*) { SetReadout(r.Readout, r.Unit); };
    else
      r.Readout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  }
}

tConsoleList* TVorneExpandedForm::ShownChannel(tConsoleList* aChannel) const {
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  // While folded, a multi is shown through its member on top. If that member is not found the
  // multi itself is shown, so the result is null only for a null channel.
  if (ch && CopyToFolded && (ch->ChannelID() >> 8) == cgMultis) {
    if (tChannel* m = ch->GetMultiMember(ch->DataRec.OnTopIndex)) return m;
  }
  return aChannel;
}

void TVorneExpandedForm::SetChannel(tConsoleList* aChannel) {
  // The channel label takes the module of the channel's first item in its header, and must have it
  // before the base class binds the controls. An empty channel leaves the old header in place.
  if (aChannel && aChannel->Count() > 0)
    if (auto* first = static_cast<tModule*>(aChannel->Items(0)))
      VorneChannelLabel->SetMessageHeader(StripHeader(255, first->ID.Module));
  TChannelForm::SetChannel(aChannel);
}

void TVorneExpandedForm::AssignChannelStrip(int aWS, int aStrip) {
  Screen = aWS;
  nStrip = uint8_t(aStrip);
}

void TVorneExpandedForm::UnassignModuleControllers(int aWS) {
  // In touch-turn use the panel has put nothing on the surface rows, so there is nothing to take
  // off.
  if (UsesTouchTurn) return;
  const auto& h = ChannelFormHooks;
  std::vector<TChannelForm*> strips;
  // When the rows are about to be filled again, ReassignToChannels is false and the list stays
  // empty: the rows are then cleared without the strips taking them back. Strips count from 1,
  // hence s - 1 as the index below.
  if (ReassignToChannels && h.SurfaceStripForms) strips = h.SurfaceStripForms(aWS);
  for (int s = kFirstStrip; s <= kLastStrip; ++s)
    for (int row : AssignedRows) {
      if (h.AssignRowControls) h.AssignRowControls(aWS, row, s, nullptr, nullptr);
      // The strip shown there puts its own control of the row back.
      if (size_t(s - 1) < strips.size() && strips[size_t(s - 1)]) strips[size_t(s - 1)]->AssignRow(row);
    }
}

void TVorneExpandedForm::DisplayVorneTypesForm() {
  // An earlier list, even one that is merely hidden, is freed first, so there is at most one.
  // Below, the module type must be set before the selected type, because SetTypeSelected searches
  // the rows the former fills in.
  CloseVorneTypesForm();
  VorneTypesForm = new TVorneTypesForm(this);
  VorneTypesForm->nScreen = uint16_t(Screen);
  VorneTypesForm->SetVorneModuleType(ModuleType);
  VorneTypesForm->OnTypeSelected = [this] { VorneTypeChange(); };
  VorneTypesForm->CloseButton->OnChange = [this](ui::TObject* s) { VorneTypesFormCloseButtonChange(s); };
  VorneTypesForm->SetTypeSelected(ModelType);
  VorneTypesForm->SetLeft(Left());
  VorneTypesForm->SetTop(Top() - VorneTypesForm->Height());
  if (Parent()) VorneTypesForm->SetParent(Parent());
  VorneTypesForm->Show();
}

void TVorneExpandedForm::CloseVorneTypesForm() {
  TVorneTypesForm* list = VorneTypesForm;
  if (!list) return;
  // The member is cleared before the form is taken down, so a call that comes back here during
  // hiding or deletion finds nothing left to free.
  VorneTypesForm = nullptr;
  list->Hide();
  list->SetParent(nullptr);
  delete list;
}

void TVorneExpandedForm::VorneTypeChange() {
  if (!VorneTypesForm) return;
  // The choice goes to the controller and not to the panel. The tally sees the new value come back
  // and asks for the reopening, so a type changed from elsewhere takes the same path.
  tController* c = BoundController(VorneTypeTallyButton);
  if (!c) return;
  UpdateController(c, float(VorneTypesForm->TypeSelected()));
}

void TVorneExpandedForm::VorneTypeButtonChange(ui::TObject*) {
  if (VorneTypeButton->Value() == 0 || VorneTypesForm) {
    CloseVorneTypesForm();
    VorneTypeButton->SetValue(0);
    return;
  }
  DisplayVorneTypesForm();
}

void TVorneExpandedForm::VorneTypesFormCloseButtonChange(ui::TObject*) {
  // The list's own key is handling: the list goes when the panel does, or
  // at the next opening.
  if (TVorneTypesForm* list = VorneTypesForm) list->Hide();
  VorneTypeButton->SetValue(0);
}

void TVorneExpandedForm::VorneTypeTallyButtonValueChange(ui::TObject*) {
  tController* c = BoundController(VorneTypeTallyButton);
  // A change flagged as a binding echo comes from connecting the control, not from a new type, and
  // must not reopen the panel. Nor does a value equal to the shown type: with ModelType 3, a 3
  // does nothing and a 5 posts the request.
  if (!c || (c->Changes & chBindingEcho)) return;
  if (VorneTypeTallyButton->Value() == ModelType) return;
  PostReopen(Screen, PanelKind);
}

void TVorneExpandedForm::VorneUndoButtonChange(ui::TObject*) {
  ToggleChannelUndo(Screen, Channel, CopyToFolded, ModuleType == kPanelComp);
}

void TVorneExpandedForm::PresetsButtonChange(ui::TObject*) {
  // The screen's presets panel above the panel for its module type; again
  // closes it.
  if (Channel && StripPanelFactories.DisplayPresetsForm) StripPanelFactories.DisplayPresetsForm(*this, ModuleType, Top());
  PresetsButton->SetValue(0);
}

void TVorneExpandedForm::ExpCopyToButtonChange(ui::TObject*) {
  if (auto* open = OpenPanels().Find<IChannelCopyPanel>()) {
    // Its closing would let this key go too: the key keeps what was pressed.
    open->ForgetCallingButton(ExpCopyToButton);
    open->CloseCopyPanel();
  }
  // By now an open copy panel has been closed, whichever panel opened it. A key going off has thus
  // done its work, and a key going on continues to open a new one.
  if (ExpCopyToButton->Value() == 0) return;
  if (!Channel || !StripPanelFactories.OpenChannelCopyForm) {
    ExpCopyToButton->SetValue(0);
    return;
  }
  StripPanelFactories.OpenChannelCopyForm(*this, ExpCopyToButton, ModuleType);
}

void TVorneExpandedForm::CloseChannelCopyForm() {
  // The key being on means the copy panel was opened from here, so one opened from another panel
  // is left alone. The key is not forgotten first, so closing also lets it go.
  if (ExpCopyToButton->Value() == 0) return;
  if (auto* open = OpenPanels().Find<IChannelCopyPanel>()) open->CloseCopyPanel();
}

void TVorneExpandedForm::FormClose() {
  if (Closed) return;
  // Set before the rest so that a second call returns at once, and so that the destructor does not
  // clear the surface rows again after another panel may have taken them.
  Closed = true;
  if (auto* open = OpenPanels().Find<IChannelCopyPanel>()) open->ForgetCallingButton(ExpCopyToButton);
  // The screen's presets panel goes with the panel.
  if (StripPanelFactories.HandOverPresetsForm)
    StripPanelFactories.HandOverPresetsForm(*this, [](const tConsoleList*) { return false; });
  CloseVorneTypesForm();
  UnassignModuleControllers(Screen);
  // This can run inside the CLOSE key's own handler, so the panel is handed to ClosePanelLater
  // instead of being deleted here.
  ClosePanelLater(this);
}

// ---- Dynamics panel ----

TVorneDynamicsForm::TVorneDynamicsForm(ui::TComponent* Owner) : TVorneExpandedForm(Owner, kWidth, kHeight) {
  Name = "VorneDynamicsForm";
  ModuleType = kPanelComp;
  PanelKind = tStripPanel::VorneDynamics;
  AssignedRows = {1, 2, 3};
  VorneTypeLabel->SetCaption("Pellark Dynamics");
  // Replaces the pre-amp headers the base constructor gave the safe key and the type tally with
  // the compressor's own parameters, 245 and 11.
  SafeExpButton->SetMessageHeader(StripHeader(245, kPanelComp));
  VorneTypeTallyButton->SetMessageHeader(StripHeader(11, kPanelComp));
  // The touch areas reach 20 pixels past the key at each side and 8 above and below, so a key of
  // 70 by 26 answers to 110 by 42.
  for (tKXButton32* b : {CloseButton, SafeExpButton, PresetsButton}) b->TouchRect = PanelGrown(b->BoundsRect(), 20, 8);
  KeyRoutingButton = PanelTally(this, "KeyRoutingButton", 0);
  KeyRoutingButton->SetCurveMax(1);
  // The button has no header, so it is not bound. It hands the routing code its target, the gate's
  // key route, in HelpContext and uses its value to mark whether the key routing is open.
  KeyRoutingButton->HelpContext = int(StripHeader(22, kPanelGate));
  AssignMouseHandlerAndVisualProperties(this);
}

TVorneDynamicsForm::~TVorneDynamicsForm() {
  // The graphs lie inside the frames' filter areas, so they are freed while the frames still
  // exist.
  FreeFilterGraphs();
  if (RoutingForm) RoutingForm->Close();
}

void TVorneDynamicsForm::FreeFilterGraphs() {
  for (tEQGraph** g : {&CompEQGraph, &GateEQGraph}) {
    if (!*g) continue;
    // A graph may be the last control touched; that pointer must not outlive it. Afterwards the
    // frames' plain filter areas are shown again, until SetChannel draws new graphs.
    if (LastControlPressed == *g) LastControlPressed = nullptr;
    delete *g;
    *g = nullptr;
  }
  if (CompFrame && CompFrame->FiltersGraph) CompFrame->FiltersGraph->SetVisible(true);
  if (GateFrame) GateFrame->FiltersGraphVorneIndicator->SetVisible(true);
}

int TVorneDynamicsForm::MeterMode(const tConsoleList* aChannel) const { return PanelMeterMode(aChannel, CopyToFolded); }

void TVorneDynamicsForm::ForgetFrameMeters() {
  // These pointers lead into the compressor frame or to things placed by it, so this must directly
  // follow the deletion of that frame. SetChannel then fetches the meters and sliders from the new
  // frame, and a null MeterScale makes it create a new one.
  MonoInputMeter = LeftInputMeter = RightInputMeter = MonoGRMeter = nullptr;
  SurroundInputMeters = {};
  SurroundGRMeters = {};
  CompIndicator = GateIndicator = nullptr;
  MeterScale = nullptr;
}

void TVorneDynamicsForm::WireWordRows(const std::vector<tVorneWordRow>& Rows) {
  for (const tVorneWordRow& r : Rows) {
    r.Control->OnValueChange = [r](ui::TObject*) { SetMultipleTextReadout(r); };
  }
}

// The steps depend on their order: the old channel's listens go off, the controls are unbound, the
// compressor frame is swapped if the type needs it, the meters get their headers, and only then
// does the base class bind the new channel. The surface rows and the filter graphs come last, as
// they need both the frames and the channel.
void TVorneDynamicsForm::SetChannel(tConsoleList* aChannel) {
  ClearTouchTurn();
  // A copy from the channel the panel leaves ends; the same channel shown
  // again (the bays' LCD keys turning to picking redraw the strips) keeps it.
  if (aChannel && ShownChannel(aChannel) != ShownBefore) CloseChannelCopyForm();
  CloseVorneTypesForm();
  // Listens of the channel the panel leaves go off.
  if (ShownBefore && ShownBefore != ShownChannel(aChannel)) {
    // An update is sent only for a listen that is on, so leaving a channel without one causes no
    // change on it.
    if (auto* old = dynamic_cast<tChannel*>(ShownBefore)) {
      if (tModule* comp = old->FindModule(kPanelComp, 0))
        if (tController* c = comp->FindController(0, 23); c && c->OutputValue != 0) UpdateController(c, 0);
      if (tModule* gate = old->FindModule(kPanelGate, 0))
        if (tController* c = gate->FindController(0, 23); c && c->OutputValue != 0) UpdateController(c, 0);
    }
  }
  ShownBefore = nullptr;
  FreeFilterGraphs();
  int mode = 1;
  if (aChannel) {
    tConsoleList* shown = ShownChannel(aChannel);
    ShownBefore = shown;
    // From here on the panel works with the member that is shown, so binding, meters and graphs
    // all follow it and not the folded multi.
    aChannel = shown;
    tController* type = nullptr;
    if (auto* ch = dynamic_cast<tChannel*>(shown))
      if (tModule* comp = ch->FindModule(kPanelComp, 0)) type = comp->FindController(0, 11);
    ModelType = type ? int(std::lround(type->NextValue)) : 0;
    // The rows are cleared without going back to the strips, as this panel fills them again
    // further down. The unbinding with a null channel must come before the frame is deleted, so
    // that no binding leads to controls inside it. The flag is set again at the end.
    ReassignToChannels = false;
    if (Channel) UnassignModuleControllers(Screen);
    TChannelForm::SetChannel(nullptr);
    mode = MeterMode(shown);
    // The compressor frame of the type.
    if (CompFrame && CompFrame->CompressorType != (ModelType == 1 || ModelType == 2 ? 0 : ModelType)) {
      // Types 1 and 2 count as 0 in this test: going from 0 to 2 keeps the frame, going from 0 to
      // 3 replaces it.
      delete CompFrame;
      CompFrame = nullptr;
      ForgetFrameMeters();
    }
    if (!CompFrame) {
      CompFrame = CreateVorneCompressorFrame(this, ModelType);
      CompFrame->SetBounds(0, 34, CompFrame->Width(), CompFrame->Height());
      CompFrame->SetParent(this);
      // The order matters: WireControls gives the general handlers, and the two calls after it
      // replace those of the readouts and word rows.
      WireControls(CompFrame);
      WireReadouts(CompFrame->Readouts);
      WireWordRows(CompFrame->WordRows);
      AssignMouseHandlerAndVisualProperties(CompFrame);
    }
    tVMeter32* surround = nullptr;
    CompFrame->GetMeters(MonoInputMeter, LeftInputMeter, surround, RightInputMeter);
    // The frame supplies just the first surround meter; SetupMeters copies the others from it when
    // a channel needs them.
    SurroundInputMeters[0] = surround;
    tVMeter32* grSurround = nullptr;
    CompFrame->GetGRMeters(MonoGRMeter, grSurround);
    SurroundGRMeters[0] = grSurround;
    CompFrame->GetThresholdIndicators(CompIndicator, GateIndicator);
    for (tVSlider32* s : {CompIndicator, GateIndicator}) s->SetVisible(mode <= 3);
    if (!MeterScale) {
      MeterScale = CreateMeterScale(MonoInputMeter, false);
      MeterScale->Font.Color = kPanelSilver;
    }
    if (!GateFrame) {
      GateFrame = new TVorneExpGateFrame(this);
      GateFrame->SetBounds(0, 94, GateFrame->Width(), GateFrame->Height());
      GateFrame->SetParent(this);
      WireControls(GateFrame);
      WireReadouts(GateFrame->Readouts);
      WireWordRows(GateFrame->WordRows);
      // WireControls has just given these controls the general handler. The two key buttons need
      // their own, because a key without a source must first ask for one, and the route label
      // sends nothing itself: a touch on it opens the routing panel.
      GateFrame->CompSCButton->OnChange = [this](ui::TObject* s) { KeyButtonChange(s); };
      GateFrame->GateKeyButton->OnChange = [this](ui::TObject* s) { KeyButtonChange(s); };
      GateFrame->KeyRouteLabel->OnChange = nullptr;
      GateFrame->KeyRouteLabel->OnTouch = [this](ui::TObject* s) { RoutingButtonChange(s); };
      GateFrame->KeyRouteLabel->OnValueChange = [this](ui::TObject* s) { RouteLabelValueChange(s); };
      AssignMouseHandlerAndVisualProperties(GateFrame);
    }
    GateFrame->KeyRouteLabel->SetCaption("self");
    // The compressor's side-chain key is shown for types 0, 3 and 5 and hidden for the rest, such
    // as 4.
    const bool keyed = ModelType == 0 || ModelType == 3 || ModelType == 5;
    GateFrame->CompSCButton->SetVisible(keyed);
    GateFrame->CompSCLabel->SetVisible(keyed);
    SetupMeters(shown, mode);
    // The link shows on a stereo aux or group, or a leg of one.
    const int typeOf = shown->ChannelID() >> 8;
    bool link = (typeOf == cgAuxOutputs || typeOf == cgGroupOutputs) && shown->ChannelStereoMode() == 2;
    if (typeOf == cgBussLegs)
      if (auto* ch = dynamic_cast<tChannel*>(shown); ch && TheConsole)
        if (tChannel* main = TheConsole->FindChannelID(ch->BussID())) link = main->ChannelStereoMode() == 2;
    CompFrame->StereoLinkButton->SetVisible(link);
    CompFrame->StereoLinkLabel->SetVisible(link);
  }
  if (MeterScale) {
    // The scale stands beside the leftmost meter in use, so it is moved only after SetupMeters has
    // placed the meters. Its right edge ends 9 pixels left of that meter's right edge.
    tVMeter32* first = mode == 1 ? MonoInputMeter : mode == 2 ? LeftInputMeter : SurroundInputMeters[0];
    if (first) MeterScale->SetLeft(first->Left() - 9 - MeterScale->Width() + first->Width());
  }
  TVorneExpandedForm::SetChannel(aChannel);
  if (aChannel) {
    AssignModuleControllers(Screen);
    // The side-chain filters drawn in their frames' filter areas.
    if (auto* ch = dynamic_cast<tChannel*>(aChannel)) {
      auto curve = [](tModule* Filters, tIndicator32* Area) -> tEQGraph* {
        if (!Filters || !Area) return nullptr;
        return new tEQGraph(Filters, gfx::TRect{1, 1, Area->Width() - 1, Area->Height() - 1}, Area, nullptr);
      };
      CompEQGraph = curve(ch->FindModule(kPanelComp, 0), CompFrame->FiltersGraph);
      GateEQGraph = curve(ch->FindModule(kPanelGate, 0), GateFrame->FiltersGraphVorneIndicator);
    }
    // An open key routing panel follows to the new channel. The null sender marks a call by the
    // panel itself; with the label as sender the same call would close it.
    if (RoutingForm && KeyRoutingButton->Value() != 0) RoutingButtonChange(nullptr);
  }
  ReassignToChannels = true;
}

void TVorneDynamicsForm::SetupMeters(tConsoleList* aChannel, int StereoMode) {
  if (!CompFrame) return;
  // Hiding alone would leave the meter bound. It is disconnected and its header cleared, so that
  // the binding that follows passes it over; a layout that needs it again must set the header
  // anew.
  auto hide = [this](tVMeter32* m) {
    if (!m) return;
    m->SetVisible(false);
    DisconnectControl(m);
    m->SetMessageHeader(0);
  };
  const uint32_t in = StripHeader(48, kPanelComp), right = StripHeader(52, kPanelComp), gr = StripHeader(12, kPanelComp);
  if (StereoMode <= 2) {
    for (size_t i = 0; i < 6; ++i) {
      if (SurroundInputMeters[i]) SurroundInputMeters[i]->SetVisible(false);
      if (SurroundGRMeters[i]) SurroundGRMeters[i]->SetVisible(false);
    }
    CompFrame->MoveMeterLabels(MonoGRMeter->Left() + 8);
    if (StereoMode == 2) {
      hide(MonoInputMeter);
      LeftInputMeter->SetMessageHeader(in);
      LeftInputMeter->SetVisible(true);
      RightInputMeter->SetMessageHeader(right);
      RightInputMeter->SetVisible(true);
    } else {
      MonoInputMeter->SetMessageHeader(in);
      MonoInputMeter->SetVisible(true);
      hide(LeftInputMeter);
      hide(RightInputMeter);
    }
  }
  MonoGRMeter->SetVisible(StereoMode < 3);
  if (StereoMode > 2) {
    hide(MonoInputMeter);
    hide(LeftInputMeter);
    hide(RightInputMeter);
    // The number of meters follows from the mode. Meter 0 reads the shown channel itself and the
    // others read legs, counted from the channel's buss ID: with 0x0701, meter 1 takes 0x0701 and
    // meter 3 takes 0x0703.
    const int legs = StereoModeSignals(uint8_t(StereoMode));
    const uint16_t buss = aChannel ? aChannel->BussID() : 0;
    for (int i = 0; i < 6; ++i) {
      tVMeter32*& m = SurroundInputMeters[size_t(i)];
      tVMeter32*& g = SurroundGRMeters[size_t(i)];
      if (i >= legs) {
        if (m) m->SetVisible(false);
        if (g) g->SetVisible(false);
        continue;
      }
      // Going upwards guarantees that meter i - 1 exists to copy from. Copies stay for later
      // channels and are merely hidden when fewer are needed, until the compressor frame is
      // replaced.
      if (!m) m = CopyMeter(SurroundInputMeters[size_t(i - 1)], "SurroundInputMeter" + std::to_string(i));
      if (!g) {
        g = CopyMeter(SurroundGRMeters[size_t(i - 1)], "SurroundGRMeter" + std::to_string(i));
        g->SetValue(255);
      }
      const uint16_t leg = uint16_t(buss + i - 1);
      // The old binding goes before the header changes, since a kept copy may still be tied to a
      // leg of the channel shown before.
      DisconnectControl(m);
      DisconnectControl(g);
      m->SetMessageHeader(i == 0 ? in : LegHeader(48, kPanelComp, leg));
      g->SetMessageHeader(i == 0 ? gr : LegHeader(12, kPanelComp, leg));
      g->SetColourPositions(std::string(1, char(220)));
      for (tVMeter32* x : {m, g}) {
        if (i > 0) x->SetGradSize(0);
        x->SetVisible(true);
      }
    }
    SurroundGRMeters[0]->SetLeft(MonoGRMeter->Left());
    PositionMeters(StereoMode);
  }
}

void TVorneDynamicsForm::PositionMeters(int StereoMode) {
  if (!CompFrame || !MonoInputMeter) return;
  // Meter order left to right and the steps between them.
  std::array<int, 6> order{}, steps{};
  // This is the number of the meter standing furthest right, not its place: in the six-signal
  // layout it is meter 4. The labels are set from its left edge, so a new layout must name its
  // last meter here too.
  int last = -1;
  switch (StereoMode) {
    case 3: order = {0, 1, 2, -1, -1, -1}; steps = {-7, 5, 5, 0, 0, 0}; last = 2; break;
    case 4: order = {0, 2, 1, 3, -1, -1}; steps = {-10, 5, 5, 5, 0, 0}; last = 3; break;
    case 6: order = {0, 2, 1, 5, 3, 4}; steps = {-17, 4, 5, 4, 5, 4}; last = 4; break;
    default: CompFrame->MoveMeterLabels(MonoGRMeter->Left() + 8); return;
  }
  PlaceSurround(SurroundInputMeters, StereoMode, MonoInputMeter->Left(), steps, order);
  PlaceSurround(SurroundGRMeters, StereoMode, MonoGRMeter->Left(), steps, order);
  if (SurroundGRMeters[size_t(last)]) CompFrame->MoveMeterLabels(SurroundGRMeters[size_t(last)]->Left() + 7);
}

void TVorneDynamicsForm::SetMeterStandard(int aStandard) {
  if (MeterScale) MeterScale->SwitchMeterStandard(aStandard);
  for (tVMeter32* m : {MonoInputMeter, LeftInputMeter, RightInputMeter}) SetMeterStandardColours(m, aStandard);
  for (tVMeter32* m : SurroundInputMeters) SetMeterStandardColours(m, aStandard);
}

void TVorneDynamicsForm::AssignModuleControllers(int aWS) {
  if (UsesTouchTurn || !CompFrame || !GateFrame) return;
  CompFrame->AssignRow(aWS, 1, StartStrip);
  GateFrame->AssignRow(aWS, 2, StartStrip);
}

tIndicator32* TVorneDynamicsForm::GetAssociatedButton(uint32_t Header) {
  if (!Channel || !CompFrame || !GateFrame) return TChannelForm::GetAssociatedButton(Header);
  // The two low bytes are enough to choose the button; the upper half of the header is not looked
  // at. For the gate, parameters 17, 18 and 19 all lead to the on button.
  const uint8_t module = uint8_t(Header >> 8), parameter = uint8_t(Header);
  if (module == kPanelComp) return CompFrame->GetAssociatedButton(Header);
  if (module == kPanelGate) {
    switch (parameter) {
      case 5: return GateFrame->FiltersOnButton;
      case 10: return GateFrame->GateKeySoloButton;
      case 14: return GateFrame->GateKeyButton;
      case 17: case 18: case 19: return GateFrame->VorneOnButton;
      default: break;
    }
  }
  return TChannelForm::GetAssociatedButton(Header);
}

void TVorneDynamicsForm::RoutingButtonChange(ui::TObject* Sender) {
  // A touch on the label drops a key button still waiting for a source; a call with a null sender
  // leaves the waiting button alone.
  if (Sender) KeyButtonPressed = nullptr;
  if (Sender && RoutingForm && KeyRoutingButton->Value() != 0) {
    // A second touch on the label closes the routing panel.
    KeyRoutingButton->SetValue(0);
    TChannelForm::RoutingButtonChange(KeyRoutingButton);
    return;
  }
  KeyRoutingButton->SetValue(1);
  TChannelForm::RoutingButtonChange(KeyRoutingButton);
  if (RoutingForm) {
    RoutingForm->SetLeft(Left());
    // The routing panel goes directly above this one, but not off the top of the screen. If none
    // was opened, the mark is taken back below so that the next touch tries again.
    RoutingForm->SetTop(std::max(0, Top() - RoutingForm->Height()));
  } else {
    KeyRoutingButton->SetValue(0);
  }
}

void TVorneDynamicsForm::RouteLabelValueChange(ui::TObject*) {
  if (!GateFrame) return;
  tController* c = BoundController(GateFrame->KeyRouteLabel);
  // The controller stores the route as the bits of a 32-bit integer inside a float. Converting the
  // number instead of the bits would be wrong: route 1 read as a float is about 1.4e-45 and would
  // round to 0.
  const int32_t route = c ? std::bit_cast<int32_t>(c->OutputValue) : 0;
  std::string text;
  if (c && route != 0) c->GetStringValue(false, text, c->OutputValue);
  GateFrame->KeyRouteLabel->SetCaption(route != 0 && !text.empty() ? text : "self");
  if (route > 0) {
    // A key button pressed while there was no source is completed now: it goes on and is sent. The
    // pointer is cleared first, so it acts once and a nested call does not repeat it.
    if (tKXButton32* b = KeyButtonPressed) {
      KeyButtonPressed = nullptr;
      b->SetValue(1);
      ControllerChange(b);
    }
    return;
  }
  // With the route gone a key has nothing to listen to, so both are switched off and sent. A
  // button already off sends nothing.
  for (tKXButton32* b : {GateFrame->CompSCButton, GateFrame->GateKeyButton})
    if (b->Value() != 0) {
      b->SetValue(0);
      ControllerChange(b);
    }
}

void TVorneDynamicsForm::KeyButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b || !GateFrame) return;
  tController* route = BoundController(GateFrame->KeyRouteLabel);
  if (route && std::bit_cast<int32_t>(route->OutputValue) != 0) {
    ControllerChange(b);
    return;
  }
  // No key source yet: the operator picks one first.
  if (!RoutingForm) RoutingButtonChange(nullptr);
  // The button goes back to off until a route arrives; RouteLabelValueChange then switches it on.
  // It is remembered after the routing panel is opened, and the null sender above keeps that call
  // from touching the pointer.
  b->SetValue(0);
  KeyButtonPressed = b;
}

void TVorneDynamicsForm::FormClose() {
  if (Closed) return;
  if (MainChannelForm) MainChannelForm->DynamicsPopupTimerCount = 0;
  // The routing panel belongs to this panel's key route, so it is closed before the base class
  // starts taking the panel down.
  if (RoutingForm) RoutingForm->Close();
  TVorneExpandedForm::FormClose();
}

// ---- Pre-amp panels ----

TVornePreAmpPanel::TVornePreAmpPanel(ui::TComponent* Owner, int aModel) : TVorneExpandedForm(Owner, kWidth, kHeight) {
  ModuleType = kPanelPreAmp;
  ModelType = aModel;
  PanelKind = tStripPanel::VornePreAmp;
  const uint32_t in = StripHeader(48, kPanelPreAmp), inR = StripHeader(52, kPanelPreAmp),
                 out = StripHeader(64, kPanelPreAmp), outR = StripHeader(68, kPanelPreAmp);
  PanelText(this, "InputLabel", "input", 4, 30, 40, 12)->Font.Size = 7;
  // The mono, stereo and surround meters are laid over one another on purpose: SetupMeters shows
  // one set and hides the others. Mono takes 6 pixels, the pair 4 each side by side, and surround
  // meters 3.
  MonoPreAmpInMeter = NewControl<tVMeter32>(this, "MonoPreAmpInMeter", 30, 44, 6, 90, in);
  LeftPreAmpInMeter = NewControl<tVMeter32>(this, "LeftPreAmpInMeter", 30, 44, 4, 90, in);
  RightPreAmpInMeter = NewControl<tVMeter32>(this, "RightPreAmpInMeter", 34, 44, 4, 90, inR);
  SurroundPreAmpInMeter = NewControl<tVMeter32>(this, "SurroundPreAmpInMeter", 30, 44, 3, 90, in);
  PanelText(this, "OutputMeterLabel", "output", 486, 30, 40, 12)->Font.Size = 7;
  MonoPreAmpOutMeter = NewControl<tVMeter32>(this, "MonoPreAmpOutMeter", 520, 44, 6, 90, out);
  LeftPreAmpoutMeter = NewControl<tVMeter32>(this, "LeftPreAmpoutMeter", 520, 44, 4, 90, out);
  RightPreAmpOutMeter = NewControl<tVMeter32>(this, "RightPreAmpOutMeter", 524, 44, 4, 90, outR);
  SurroundPreAmpOutMeter = NewControl<tVMeter32>(this, "SurroundPreAmpOutMeter", 520, 44, 3, 90, out);
  SurroundInputMeters[0] = SurroundPreAmpInMeter;
  SurroundOutputMeters[0] = SurroundPreAmpOutMeter;
  VorneOnButton = PanelKey("VorneOnButton", "on", 60, 28, 40, 2);
  PreAmpOutputLevel = PanelKnob("PreAmpOutputLevel", "output", 5, 60, "dB");
  PreAmpOutputLevel->SetResponseCurve(kOutputLevelSeed);
  // The safe key also keeps the Pellark position.
  PanelText(this, "SafeIncludesLabel", "SAFE includes", 360, 4, 120, 12)->Font.Size = 7;
  PanelText(this, "PositionLabel", "Pellark insert position", 360, 16, 120, 12)->Font.Size = 7;
  InMeterScale = CreateMeterScale(MonoPreAmpInMeter, false);
  OutMeterScale = CreateMeterScale(MonoPreAmpOutMeter, false);
  for (tMeterScale* s : {InMeterScale, OutMeterScale}) s->Font.Color = kPanelSilver;
}

tRotary32* TVornePreAmpPanel::PanelKnob(const char* aName, const char* Caption, int Column, uint8_t Parameter,
                                        const char* Unit) {
  // Columns are 70 pixels apart, so column 5 starts at 410 and its knob at 418. Knob and readout
  // share one header and are thus bound to the same parameter.
  const int x = 60 + Column * 70;
  PanelText(this, "", Caption, x, 84, 60, 12)->Font.Size = 7;
  auto* r = NewControl<tRotary32>(this, aName, x + 8, 96, 36, 36, StripHeader(Parameter, kPanelPreAmp));
  r->SetCurveMax(255);
  r->SetCurvedTrack(true);
  r->TouchRect = PanelGrown(r->BoundsRect(), 6, 6);
  auto* readout = PanelText(this, "", "", x - 4, 134, 40, 12, StripHeader(Parameter, kPanelPreAmp));
  readout->Name = std::string(aName) + "Readout";
  readout->SetAlignment(ui::TAlignment::taRightJustify);
  tKXLabel32* unit = Unit ? PanelText(this, "", Unit, x + 37, 134, 22, 12) : nullptr;
  // The newest record is last, which lets a constructor rename its readout through
  // KnobReadouts.back() straight after the call. The records take effect when that constructor
  // calls WireReadouts.
  KnobReadouts.push_back({readout, unit, false});
  return r;
}

tKXButton32* TVornePreAmpPanel::PanelKey(const char* aName, const char* Caption, int aLeft, int aTop, int aWidth,
                                         uint8_t Parameter) {
  tKXButton32* b = PanelButton(this, aName, Caption, aLeft, aTop, aWidth, 18);
  b->SetMessageHeader(StripHeader(Parameter, kPanelPreAmp));
  return b;
}

void TVornePreAmpPanel::SetChannel(tConsoleList* aChannel) {
  if (aChannel) {
    ReassignToChannels = false;
    if (Channel) UnassignModuleControllers(Screen);
    aChannel = ShownChannel(aChannel);
  }
  // The meter headers must be in place before the base class binds the channel. A null channel is
  // passed on as well and gives the mono layout.
  SetupMeters(aChannel);
  TVorneExpandedForm::SetChannel(aChannel);
  if (!aChannel) return;
  tController* type = nullptr;
  if (auto* ch = dynamic_cast<tChannel*>(aChannel))
    if (tModule* pre = ch->FindModule(kPanelPreAmp, 0)) type = pre->FindController(0, 59);
  const bool tubes = type && std::lround(type->NextValue) != 0;
  // Any non-zero type counts as tubes. A panel of model 0 given a channel of type 1 posts a
  // reopening and leaves without taking the surface rows, which the new panel will fill;
  // ReassignToChannels stays false for the same reason.
  if (tubes != (ModelType != 0)) {
    // The other model's panel takes the channel.
    PostReopen(Screen, PanelKind);
    return;
  }
  ReassignToChannels = true;
  AssignModuleControllers(Screen);
}

void TVornePreAmpPanel::SetupMeters(tConsoleList* aChannel) {
  const int mode = PanelMeterMode(aChannel, CopyToFolded);
  // A hidden meter loses its binding and its header, so the base class does not connect it again.
  // The show function below therefore has to set the header each time.
  auto hide = [this](tVMeter32* m) {
    m->SetVisible(false);
    DisconnectControl(m);
    m->SetMessageHeader(0);
  };
  auto show = [](tVMeter32* m, uint32_t h) {
    m->SetMessageHeader(h);
    m->SetVisible(true);
  };
  const uint32_t in = StripHeader(48, kPanelPreAmp), inR = StripHeader(52, kPanelPreAmp),
                 out = StripHeader(64, kPanelPreAmp), outR = StripHeader(68, kPanelPreAmp);
  if (mode <= 2) {
    for (size_t i = 0; i < 6; ++i) {
      if (SurroundInputMeters[i]) SurroundInputMeters[i]->SetVisible(false);
      if (SurroundOutputMeters[i]) SurroundOutputMeters[i]->SetVisible(false);
    }
    if (mode == 1) {
      show(MonoPreAmpInMeter, in);
      show(MonoPreAmpOutMeter, out);
      for (tVMeter32* m : {LeftPreAmpInMeter, RightPreAmpInMeter, LeftPreAmpoutMeter, RightPreAmpOutMeter}) hide(m);
    } else {
      hide(MonoPreAmpInMeter);
      hide(MonoPreAmpOutMeter);
      show(LeftPreAmpInMeter, in);
      show(RightPreAmpInMeter, inR);
      show(LeftPreAmpoutMeter, out);
      show(RightPreAmpOutMeter, outR);
    }
  } else {
    for (tVMeter32* m : {MonoPreAmpInMeter, MonoPreAmpOutMeter, LeftPreAmpInMeter, RightPreAmpInMeter,
                         LeftPreAmpoutMeter, RightPreAmpOutMeter})
      hide(m);
    const int legs = StereoModeSignals(uint8_t(mode));
    const uint16_t buss = aChannel ? aChannel->BussID() : 0;
    for (int i = 0; i < 6; ++i) {
      tVMeter32*& m = SurroundInputMeters[size_t(i)];
      tVMeter32*& o = SurroundOutputMeters[size_t(i)];
      if (i >= legs) {
        if (m) m->SetVisible(false);
        if (o) o->SetVisible(false);
        continue;
      }
      if (!m) m = CopyMeter(SurroundInputMeters[size_t(i - 1)], "SurroundPreAmpInMeter" + std::to_string(i));
      if (!o) o = CopyMeter(SurroundOutputMeters[size_t(i - 1)], "SurroundPreAmpOutMeter" + std::to_string(i));
      // Meter 1 reads the first leg, whose ID is the buss ID itself; meter 0 reads the shown
      // channel and does not use this number.
      const uint16_t leg = uint16_t(buss + i - 1);
      DisconnectControl(m);
      DisconnectControl(o);
      m->SetMessageHeader(i == 0 ? in : LegHeader(48, kPanelPreAmp, leg));
      o->SetMessageHeader(i == 0 ? out : LegHeader(64, kPanelPreAmp, leg));
      for (tVMeter32* x : {m, o}) {
        if (i > 0) x->SetGradSize(0);
        x->SetVisible(true);
      }
    }
    PositionMeters(mode);
  }
  tVMeter32* firstIn = mode == 1 ? MonoPreAmpInMeter : mode == 2 ? LeftPreAmpInMeter : SurroundInputMeters[0];
  tVMeter32* firstOut = mode == 1 ? MonoPreAmpOutMeter : mode == 2 ? LeftPreAmpoutMeter : SurroundOutputMeters[0];
  // The scale's right edge ends 9 pixels left of the first meter's right edge. The mono meter at
  // 30, 6 wide, puts it at 27; with six signals the first meter is at 13, 3 wide, and puts it at
  // 7. So the meters must be placed first.
  if (InMeterScale) InMeterScale->SetLeft(firstIn->Left() - 9 - InMeterScale->Width() + firstIn->Width());
  if (OutMeterScale) OutMeterScale->SetLeft(firstOut->Left() - 9 - OutMeterScale->Width() + firstOut->Width());
}

void TVornePreAmpPanel::PositionMeters(int StereoMode) {
  std::array<int, 6> order{}, steps{};
  switch (StereoMode) {
    case 3: order = {0, 1, 2, -1, -1, -1}; steps = {-7, 7, 7, 0, 0, 0}; break;
    case 4: order = {0, 2, 1, 3, -1, -1}; steps = {-10, 7, 8, 7, 0, 0}; break;
    case 6: order = {0, 2, 1, 5, 3, 4}; steps = {-17, 7, 8, 7, 8, 7}; break;
    default: return;
  }
  // With four signals the input meters 0, 2, 1 and 3 stand at 20, 27, 35 and 42, counted from the
  // mono meter at 30; the outputs have the same spacing from 520. A mode without a layout returned
  // above and leaves the meters where they are.
  PlaceSurround(SurroundInputMeters, StereoMode, MonoPreAmpInMeter->Left(), steps, order);
  PlaceSurround(SurroundOutputMeters, StereoMode, MonoPreAmpOutMeter->Left(), steps, order);
}

void TVornePreAmpPanel::AssignModuleControllers(int aWS) {
  if (UsesTouchTurn) return;
  AssignVorneRow(RowControls(), aWS, 1, kFirstStrip);
}

TVorneTubesForm::TVorneTubesForm(ui::TComponent* Owner) : TVornePreAmpPanel(Owner, 1) {
  Name = "VorneTubesForm";
  VorneTypeLabel->SetCaption("Pellark Tubes");
  PreAmpTubeDrive = PanelKnob("PreAmpTubeDrive", "drive", 1, 27, nullptr);
  KnobReadouts.back().Readout->Name = "TubeDriveReadout";
  static const char* const kModes[] = {"odd harm", "even harm", "overdrive", "distortion", "crunch", "hi distortion"};
  for (int i = 0; i < 6; ++i) {
    const std::string name = "Mode" + std::to_string(i + 1) + "Button";
    tKXButton32* b = PanelButton(this, "", kModes[i], 130 + (i % 3) * 82, 30 + (i / 3) * 22, 78, 18);
    b->Name = name;
    // HelpContext holds the mode number the key stands for. The keys have no header, so they are
    // not bound themselves; TubeModeButton carries the parameter for all six.
    b->HelpContext = i;
    b->OnChange = [this](ui::TObject* s) { ModeButtonChange(s); };
    ModeButtons[size_t(i)] = b;
  }
  TubeModeButton = PanelTally(this, "TubeModeButton", StripHeader(69, kPanelPreAmp));
  TubeModeButton->OnValueChange = [this](ui::TObject* s) { ModeButtonValueChange(s); };
  WireControls(this);
  WireReadouts(KnobReadouts);
  AssignMouseHandlerAndVisualProperties(this);
}

TVorneTubesForm::~TVorneTubesForm() = default;

tVorneRow TVorneTubesForm::RowControls() const {
  tVorneRow r{};
  r[0].Switch = VorneOnButton;
  r[2] = {PreAmpTubeDrive, ModeButtons[0]};
  // Modes 1 to 5 take places 3 to 7, so the last key shares place 7 with the output level: the
  // switch is one, the rotary the other.
  for (size_t i = 1; i < 6; ++i) r[2 + i].Switch = ModeButtons[i];
  r[7].Rotary = PreAmpOutputLevel;
  return r;
}

tIndicator32* TVorneTubesForm::GetAssociatedButton(uint32_t Header) {
  if (!Channel) return TChannelForm::GetAssociatedButton(Header);
  return TubeModeButton;
}

void TVorneTubesForm::ModeButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b) return;
  TubeModeButton->SetValue(b->HelpContext);
  ControllerChange(TubeModeButton);
  // The pressed key latches by itself, so pressing the lit one again would put it out while the
  // mode stays the same. Setting the keys from the tally here lights it again, even if the tally's
  // value did not change.
  ModeButtonValueChange(TubeModeButton);
}

void TVorneTubesForm::ModeButtonValueChange(ui::TObject*) {
  const int v = TubeModeButton->Value();
  // One key is lit for values 0 to 5; another value leaves them all dark.
  for (size_t i = 0; i < ModeButtons.size(); ++i) ModeButtons[i]->SetValue(int(i) == v ? 1 : 0);
  // While the panel holds the surface its mode keys light the same way.
  if (!ChannelFormHooks.SetSwitchLED || UsesTouchTurn || !Channel || Closed) return;
  for (int i = 0; i < 6; ++i) ChannelFormHooks.SetSwitchLED(Screen, 74 + i, i == v);
}

TVornePreAmpForm::TVornePreAmpForm(ui::TComponent* Owner) : TVornePreAmpPanel(Owner, 0) {
  Name = "VornePreAmpForm";
  VorneTypeLabel->SetCaption("Pellark Amp Model");
  PreAmpDrive = PanelKnob("PreAmpDrive", "drive", 1, 56, "dB");
  KnobReadouts.back().Readout->Name = "PreAmpDriveReadout";
  PreAmpBias = PanelKnob("PreAmpBias", "bias", 2, 26, nullptr);
  KnobReadouts.back().Readout->Name = "BiasReadout";
  PreAmpHiBoost = PanelKnob("PreAmpHiBoost", "hf boost", 4, 5, "dB");
  KnobReadouts.back().Readout->Name = "HiBoostReadout";
  auto words = [this](tKXButton32* Key, std::initializer_list<std::pair<const char*, const char*>> Words) {
    tVorneWordRow row;
    row.Control = Key;
    // The words start 19 pixels below the top of the 18-pixel key and go down in steps of 11. For
    // a key at 30 they stand at 49, 60 and 71. Their order is that of the key's values, starting
    // with 0.
    int top = Key->Top() + 19;
    for (auto [name, caption] : Words) {
      tKXLabel32* w = PanelText(this, name, caption, Key->Left(), top, Key->Width(), 11);
      w->Font.Size = 7;
      w->SetEnabled(false);
      w->SetDisabledColour(kPanelSilver);
      row.Words.push_back(w);
      top += 11;
    }
    // The handler keeps its own copy of the row, so it must be made after the last word is added.
    Key->OnValueChange = [row](ui::TObject*) { SetMultipleTextReadout(row); };
    WordRows.push_back(row);
  };
  PreAmpDriveTypeButton = PanelKey("PreAmpDriveTypeButton", "drive type", 130, 30, 60, 55);
  PreAmpDriveTypeButton->ValueAltersText = false;
  words(PreAmpDriveTypeButton, {{"DriveOddHarmReadout", "even harm"}, {"DriveEvenHarmReadout", "odd harm"}});
  SaturateButton = PanelKey("SaturateButton", "saturate", 200, 30, 60, 58);
  SaturateButton->ValueAltersText = false;
  words(SaturateButton, {{"SaturateOffReadout", "off"}, {"SaturateOnReadout", "saturate"}});
  BiasTypeButton = PanelKey("BiasTypeButton", "bias type", 270, 30, 60, 57);
  BiasTypeButton->SetCurveMax(2);
  BiasTypeButton->ValueAltersText = false;
  words(BiasTypeButton, {{"BiasOffReadout", "off"}, {"BiasOddReadout", "even harm"}, {"BiasEvenReadout", "odd harm"}});
  // The bias type steps through its three values.
  BiasTypeButton->SetLatching(false);
  BiasTypeButton->OnChange = [this](ui::TObject*) {
    // Letting go of the key also arrives here, with no touch left; ignoring it makes one press one
    // step.
    if (BiasTypeButton->TouchCount == 0) return;
    tController* c = BoundController(BiasTypeButton);
    // The next value is worked out from the controller and not from the button: 0 goes to 1, 1 to
    // 2, and 2 back to 0. Since this handler is set before WireControls, the general one does not
    // replace it.
    if (c) UpdateController(c, float((std::lround(c->OutputValue) + 1) % 3));
  };
  WireControls(this);
  WireReadouts(KnobReadouts);
  AssignMouseHandlerAndVisualProperties(this);
}

TVornePreAmpForm::~TVornePreAmpForm() = default;

tVorneRow TVornePreAmpForm::RowControls() const {
  tVorneRow r{};
  r[0].Switch = VorneOnButton;
  r[2] = {PreAmpDrive, PreAmpDriveTypeButton};
  r[3] = {PreAmpBias, SaturateButton};
  r[4].Switch = BiasTypeButton;
  r[5].Rotary = PreAmpHiBoost;
  r[6].Rotary = PreAmpOutputLevel;
  return r;
}

tIndicator32* TVornePreAmpForm::GetAssociatedButton(uint32_t Header) {
  if (!Channel) return TChannelForm::GetAssociatedButton(Header);
  // The button returned for bias and drive is the one that shares a strip with that knob in
  // RowControls; other parameters fall to the bias type key.
  switch (uint8_t(Header)) {
    case 26: return SaturateButton;
    case 56: return PreAmpDriveTypeButton;
    default: return BiasTypeButton;
  }
}

// ---- Pellark EQ panel ----

TVorneEQExpandedForm::TVorneEQExpandedForm(ui::TComponent* Owner, int aScreen) : TEQExpandedForm(Owner, aScreen) {
  Name = "VorneEQExpandedForm";
  FiltersModuleID = mtVorneFilters;
  EQModuleID = mtVorneEQ;
  // Every control of the channel's EQ and filters works on the Pellark
  // blocks; the EQ/dynamics order is the Pellark compressor's.
  for (int i = 0; i < ControlCount(); ++i) {
    // The base constructor has already made these controls with the headers of the normal EQ and
    // filters. Only direct children of the form are visited.
    auto* c = dynamic_cast<tIndicator32*>(Controls(i));
    if (!c) continue;
    const uint32_t h = c->MessageHeader();
    const uint8_t module = uint8_t(h >> 8), parameter = uint8_t(h);
    // Headers that use the top byte are left as they are. For the others just the module byte is
    // replaced, so parameter and upper half stay. Parameter 129 of module 4 is tested before the
    // general rule for that module, which would otherwise send it to the EQ.
    if ((h >> 24) != 0) continue;
    if (module == 4 && parameter == 129)
      c->SetMessageHeader(StripHeader(75, kPanelComp));
    else if (module == 4)
      c->SetMessageHeader((h & 0xFFFF00FFu) | uint32_t(mtVorneEQ) << 8);
    else if (module == 7)
      c->SetMessageHeader((h & 0xFFFF00FFu) | uint32_t(mtVorneFilters) << 8);
  }
  EQExpSafeButton->SetMessageHeader(StripHeader(244, mtVorneEQ));
  for (tBand& b : Bands) {
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{b.DynamicEQButton, b.SymmQReadout, b.SymmSlashLabel,
                                                                b.RecipQReadout}) {
      // Hiding is not enough for controls the Pellark EQ does not use: the cleared header also
      // keeps them from being bound.
      c->SetVisible(false);
      c->SetEnabled(false);
      c->SetMessageHeader(0);
    }
    b.CurveReadout->OnValueChange = [this, &b](ui::TObject*) {
      static const char* const kCurves[] = {"lopass", "bell", "hipass", "loshelf", "hishelf", "", "", "", "", "allpass"};
      // The value is the index into the names, so 9 shows allpass and 5 to 8 show an empty
      // caption; a value outside the table shows as its number. The capture of b by reference
      // holds because Bands is part of the form that owns the label.
      const int v = b.CurveReadout->Value();
      b.CurveReadout->SetCaption(v >= 0 && v < 10 ? kCurves[v] : std::to_string(v));
      SetPreInsertFilters();
    };
  }
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{EQPrecisionButton, EQClassicButton}) {
    c->SetVisible(false);
    c->SetEnabled(false);
    c->SetMessageHeader(0);
  }
  // The title names the Pellark EQ beside the channel.
  EQChannelLabel->SetWidth(60);
  MVLabel = PanelText(this, "MVLabel", "Pellark", 66, 4, 48, 12);
  MVLabel->Font.Color = PanelRgb(255, 200, 120);
}

bool TVorneEQExpandedForm::FiltersVisible(const tConsoleList*) const { return true; }

void TVorneEQExpandedForm::SetPreInsertFilters() {
  tConsoleList* top = GetOnTopChannel();
  auto* ch = dynamic_cast<tChannel*>(top);
  tModule* eq = ch ? ch->FindModule(mtVorneEQ, 0) : nullptr;
  // The middle bands (the second and third) are the ones that can pass all.
  for (int band = 1; band <= 2; ++band) {
    tController* curve = eq ? eq->FindController(uint8_t(band), 4) : nullptr;
    // Curve 9, allpass, has no use for a gain, so the knob and its labels go. Without a channel or
    // curve controller the gain stays visible. The curve readouts call this on each change, which
    // brings the gain back when another curve is chosen.
    const bool gain = !curve || std::lround(curve->OutputValue) != 9;
    const tBand& b = Bands[size_t(band)];
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{b.EQGain, b.GainLabel, b.GainReadout, b.dBLabel})
      c->SetVisible(gain);
  }
}

// ---- Start ----

void InstallVornePanels() {
  StripPanelFactories.CreateVorneDynamicsForm = [](TChannelForm& Strip, int RowAssigned) -> TChannelForm* {
    // The panel is owned by the strip's owner and not by the strip. RowAssigned is stored before
    // the panel gets a channel, and a reopening reads it to decide which block to show.
    auto* f = new TVorneDynamicsForm(Strip.Owner());
    f->RowAssigned = RowAssigned;
    return f;
  };
  StripPanelFactories.CreateVornePreAmpForm = [](TChannelForm& Strip, bool Tubes) -> TChannelForm* {
    // Tubes should match the channel's type. If it does not, the panel's SetChannel notices and
    // posts a reopening with the other model.
    if (Tubes) return new TVorneTubesForm(Strip.Owner());
    return new TVornePreAmpForm(Strip.Owner());
  };
  StripPanelFactories.CreateVorneEQForm = [](TChannelForm& Strip) -> TChannelForm* {
    return new TVorneEQExpandedForm(Strip.Owner(), Strip.Screen);
  };
}
