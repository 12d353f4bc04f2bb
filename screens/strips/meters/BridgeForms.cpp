/*
 * Builds the concrete meter strips of the bridge: full-height, dynamics, small-row, control-fader,
 * mid-height and blank. Each constructor sets its name and bounds, adds its controls with the base
 * class's builders or the local helpers, and ends with FinishCreate. Slot controls are created
 * without an x position, which the layout supplies later; the dynamics form instead fixes x itself
 * and replaces the layout with its own PositionMeters. From then on controller values drive the
 * display: a label's value change runs a handler that shows, hides or recaptions its section. On
 * the dynamics form those handlers share DisplayMode and ViewingVorne, so both have to be current
 * before a handler runs.
 */
#include "screens/strips/meters/BridgeForms.h"

#include <cmath>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "screens/strips/MeterLayout.h"
#include "ui/kit/Curves.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"

namespace {

using gfx::Bounds;

// Tops of the full-height forms: the over lamps, the meters under them,
// the leg labels under the meters, then number and name.
constexpr int kFullOverTop = 40, kFullMeterTop = 48, kFullMeterHeight = 237;
// 48 + 237 + 2 = 287, which leaves 13 pixels down to the number at 300. The number and name tops
// are fixed, so a taller meter pushes the labels into them.
constexpr int kFullLabelTop = kFullMeterTop + kFullMeterHeight + 2;
constexpr int kFullNumberTop = 300, kFullNameTop = 316;
// The small rows: meters on the right, names and keys on the left.
constexpr int kSmallOverTop = 3, kSmallMeterTop = 8, kSmallMeterHeight = 40;
// The mid-height forms.
constexpr int kMidOverTop = 22, kMidMeterTop = 28, kMidMeterHeight = 96;
// 28 + 96 + 1 = 125, again 13 pixels above the fixed number top of 138.
constexpr int kMidLabelTop = kMidMeterTop + kMidMeterHeight + 1;
constexpr int kMidNumberTop = 138, kMidNameTop = 151;

// The keys on the meter forms: dark, and red while on.
constexpr gfx::TColor kKeyColour = 0x303030, kKeyLitColour = 0x2020C0;

// Runs in parallel with kFiveSlots: the caption at index i belongs to the slot at index i, so
// index 3 puts "S" under slot 6. Both arrays must change together.
const char* const kFive[] = {"L", "C", "R", "S", "5"};
const int kFiveSlots[] = {1, 3, 5, 6, 7};
// Indexed by slot minus one, so slot 5 takes index 4, "R". The loops that read it run to
// kMeterSlots, which must not exceed the eleven entries.
const char* const kEleven[] = {"L", "2", "C", "4", "R", "Sl", "Sr", "8", "9", "10", "11"};

// Creates a latching key owned by the form. Its change handler captures the form by raw pointer
// and passes the press to ControllerChange, so the key must not outlive the form.
tKXButton32* AddButton(TBridgeChannelForm* f, const std::string& Name, const std::string& Caption, uint32_t Header,
                       const gfx::TRect& r) {
  auto* b = new tKXButton32(f);
  b->Name = Name;
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetCaption(Caption);
  b->SetMessageHeader(Header);
  b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  b->SetColor(kKeyColour);
  b->SetActiveColour(kKeyLitColour);
  b->Font.Color = gfx::clSilver;
  b->SetParent(f);
  b->OnChange = [f](ui::TObject* s) { f->ControllerChange(s); };
  return b;
}

// The header doubles as the switch between live and static text: captions that follow no
// controller, such as the scale figures, are created with 0.
tKXLabel32* AddLabel(TBridgeChannelForm* f, const std::string& Name, const std::string& Caption, uint32_t Header,
                     const gfx::TRect& r) {
  auto* l = new tKXLabel32(f);
  l->Name = Name;
  l->SetBorderSize(0);
  l->Font.Color = gfx::clSilver;
  l->SetCaption(Caption);
  l->SetMessageHeader(Header);
  l->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  l->SetParent(f);
  return l;
}

// The meter gets no help context, so it stays outside the slot layout: its place, its binding and
// its visibility are managed by the form that creates it.
tVMeter32* AddFreeMeter(TBridgeChannelForm* f, const std::string& Name, uint32_t Header, const gfx::TRect& r) {
  auto* m = new tVMeter32(f);
  m->Name = Name;
  m->ControlType = ctMeter;
  m->SetMessageHeader(Header);
  m->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  m->SetParent(f);
  return m;
}

}  // namespace

// --- full-height forms -----------------------------------------------------------------

TBridgeFull1Form::TBridgeFull1Form(ui::TComponent* Owner) : TBridgeChannelForm(Owner) {
  Name = "BridgeFull1Form";
  SetBounds(0, 0, kBridgeFullWidth, kBridgeFullHeight);
  AddCommonControls(Bounds(2, kFullNameTop, 82, 13), Bounds(2, kFullNumberTop, 60, 13), Bounds(2, 4, 82, 11), true);
  MeterLabelOffset = 1;
  // Slots 2 and 4 and those above 7 have no controls on this form, so SlotMeter and its siblings
  // have nothing to return for them.
  for (int i = 0; i < 5; ++i) {
    AddOver(kFiveSlots[i], kFullOverTop, 9, 6);
    AddMeter(kFiveSlots[i], kFullMeterTop, 9, kFullMeterHeight);
    AddLegLabel(kFiveSlots[i], kFive[i], kFullLabelTop, 8);
  }
  // The scale overhangs the meters by 4 pixels at each end: it runs from 44 to 289, the meters
  // from 48 to 285. Changing one without the other shifts the graduations against the bars.
  AddScale(0, kFullMeterTop - 4, 16, kFullMeterHeight + 8);
  BridgeKillButton = AddButton(this, "BridgeKillButton", "|HARD", 0x0C02, Bounds(20, 18, 46, 16));
  ChannelNumberLabel->SetCaption("Input");
  FinishCreate();
}

// The wide variant of the full-height form: every slot from 1 to kMeterSlots gets its controls, in
// 7 pixel bars instead of 9 so that more of them fit the same form width.
TBridgeFull5Form::TBridgeFull5Form(ui::TComponent* Owner) : TBridgeChannelForm(Owner) {
  Name = "BridgeFull5Form";
  SetBounds(0, 0, kBridgeFullWidth, kBridgeFullHeight);
  AddCommonControls(Bounds(2, kFullNameTop, 82, 13), Bounds(2, kFullNumberTop, 60, 13), Bounds(2, 4, 82, 11), true);
  for (int s = 1; s <= kMeterSlots; ++s) {
    AddOver(s, kFullOverTop, 7, 6);
    AddMeter(s, kFullMeterTop, 7, kFullMeterHeight);
    // Slots 10 and 11 have two-digit captions and get 10 pixels; the others make do with 7.
    AddLegLabel(s, kEleven[s - 1], kFullLabelTop, s >= 10 ? 10 : 7);
  }
  LFEMeterSymbol = new tIndicator32(this);
  LFEMeterSymbol->Name = "LFEMeterSymbol";
  // Sharing help context 8 makes the symbol a slot control that is laid out with slot 8. It also
  // has the over type, so a search for that slot's over by type and slot alone can meet this
  // control as well.
  LFEMeterSymbol->HelpContext = 8;
  LFEMeterSymbol->ControlType = kOverControlType;
  LFEMeterSymbol->SetNumGlyphs(2);
  LFEMeterSymbol->SetActiveColour(MeterLabelColours[1]);
  LFEMeterSymbol->SetColor(MeterLabelColours[0]);
  LFEMeterSymbol->SetBounds(0, kFullLabelTop + 2, 6, 5);
  LFEMeterSymbol->SetParent(this);
  AddScale(0, kFullMeterTop - 4, 16, kFullMeterHeight + 8);
  MeterScale->Font.Size = 6;
  BridgeKillButton = AddButton(this, "BridgeKillButton", "|HARD", 0x0C02, Bounds(20, 18, 46, 16));
  ChannelNumberLabel->SetCaption("Input");
  FinishCreate();
}

// --- the dynamics form ------------------------------------------------------------------

namespace {
// The direct-out controls are told apart by their help type.
constexpr int kDirectOutGroup = 1;
// With 9 pixel bars the left meter covers 23 to 32 and the right one starts at 35, a gap of 3
// pixels.
constexpr int kDynLeftX = 23, kDynRightX = 35;
}  // namespace

// Creates every dynamics, tube, delay and direct-out control up front but hidden. Each section
// appears later, when the handler of its leading label sees a non-zero value. Handlers are
// attached after the controls exist because one handler touches several of them.
TBridgeFullDynForm::TBridgeFullDynForm(ui::TComponent* Owner) : TBridgeChannelForm(Owner) {
  Name = "BridgeFullDynForm";
  SetBounds(0, 0, kBridgeFullWidth, kBridgeFullHeight);
  AddCommonControls(Bounds(2, kFullNameTop, 82, 13), Bounds(2, kFullNumberTop, 60, 13), Bounds(2, 4, 82, 11), false);
  // The x position is set here because this form's PositionMeters never moves a control. Slots 1
  // and 5 serve as left and right.
  for (int s : {1, 5}) {
    const int x = s == 1 ? kDynLeftX : kDynRightX;
    AddOver(s, kFullOverTop, 9, 6)->SetLeft(x);
    AddMeter(s, kFullMeterTop, 9, kFullMeterHeight)->SetLeft(x);
    AddLegLabel(s, s == 1 ? "L" : "R", kFullLabelTop, 8)->SetLeft(x + 1);
  }
  // 23 - 17 = 6, so the 16 pixel scale ends at 22, one pixel before the left meter.
  AddScale(kDynLeftX - 17, kFullMeterTop - 4, 16, kFullMeterHeight + 8);
  // The dynamics beside the meters: compressor at the top, gate below.
  const char* const comp[] = {"0-", "6-", "12-", "18-"};
  // Index 2, for example, gives "Comp12Label" with the caption "12-" at top 58 + 24 = 82.
  for (int i = 0; i < 4; ++i)
    CompScaleLabels[size_t(i)] = AddLabel(this, "Comp" + std::to_string(i * 6) + "Label", comp[i], 0,
                                          Bounds(54, 58 + i * 12, 12, 9));
  // More than a caption: its value selects which gain reduction meters ShowCompControls shows, so
  // it must stay bound even while it is hidden.
  CompGRLabel = AddLabel(this, "CompGRLabel", "GR", 0x053A, Bounds(64, 48, 18, 9));
  CompLabel = AddLabel(this, "CompLabel", "comp", 0x0502, Bounds(50, 110, 34, 9));
  // The three compressor meters share the low half 0x050C and differ in the upper half, 0, 1 and
  // 2; the gate's meter below uses 3 there.
  BridgeGRMeter51 = AddFreeMeter(this, "BridgeGRMeter51", 0x050C, Bounds(65, 58, 5, 51));
  BridgeGR1Meter51 = AddFreeMeter(this, "BridgeGR1Meter51", 0x1050C, Bounds(67, 58, 5, 51));
  BridgeGR2Meter51 = AddFreeMeter(this, "BridgeGR2Meter51", 0x2050C, Bounds(67, 58, 5, 51));
  GateRedInd = new tIndicator32(this);
  GateRedInd->Name = "GateRedInd";
  GateRedInd->SetMessageHeader(0x3050D);
  GateRedInd->SetActiveColour(gfx::clRed);
  GateRedInd->SetBounds(54, 130, 8, 8);
  GateRedInd->SetParent(this);
  GateYellowInd = new tIndicator32(this);
  GateYellowInd->Name = "GateYellowInd";
  // Eight glyphs match the range 0 to 7 that YellowLampGlyph returns. The yellow and green lamps
  // have no header of their own: GateRedIndValueChange sets both from the red lamp's controller.
  GateYellowInd->SetNumGlyphs(8);
  GateYellowInd->SetActiveColour(gfx::clYellow);
  GateYellowInd->SetBounds(64, 130, 8, 8);
  GateYellowInd->SetParent(this);
  GateGreenInd = new tIndicator32(this);
  GateGreenInd->Name = "GateGreenInd";
  GateGreenInd->SetActiveColour(gfx::clLime);
  GateGreenInd->SetBounds(74, 130, 8, 8);
  for (tIndicator32* lamp : {GateRedInd, GateYellowInd, GateGreenInd}) lamp->SetColor(0x202020);
  GateGreenInd->SetParent(this);
  GateLabel = AddLabel(this, "GateLabel", "gate", 0x30502, Bounds(50, 170, 34, 9));
  const char* const gate[] = {"0-", "6-", "12-", "18-"};
  // The first figure alone carries a header. Its value is the gate's kind, which the gate handlers
  // read, so this label is a data source as well as a scale mark.
  for (int i = 0; i < 4; ++i)
    GateScaleLabels[size_t(i)] = AddLabel(this, "Gate" + std::to_string(i * 6) + "Label", gate[i],
                                          i == 0 ? 0x3050B : 0, Bounds(54, 142 + i * 7, 12, 7));
  BridgeGR3Meter29 = AddFreeMeter(this, "BridgeGR3Meter29", 0x3050C, Bounds(67, 140, 5, 29));
  BridgeDirLeftMeter = AddFreeMeter(this, "BridgeDirLeftMeter", 0x0E28, Bounds(4, 190, 5, 60));
  BridgeDirRightMeter = AddFreeMeter(this, "BridgeDirRightMeter", 0x0E2C, Bounds(11, 190, 5, 60));
  DirOutLabel = AddLabel(this, "DirOutLabel", "dir out", 0x0E3D, Bounds(0, 252, 22, 9));
  MeterScale60Label = AddLabel(this, "MeterScale60Label", "60-", 0, Bounds(0, 180, 14, 9));
  // The mark lets PositionMeters hide these controls together for channels without direct-out
  // display; DirMeterScale gets the same mark below.
  for (tIndicator32* c : {static_cast<tIndicator32*>(BridgeDirLeftMeter), static_cast<tIndicator32*>(BridgeDirRightMeter),
                          static_cast<tIndicator32*>(DirOutLabel), static_cast<tIndicator32*>(MeterScale60Label)})
    c->ControlFlags = kDirectOutGroup;
  BridgeTubeMeterLeft = AddFreeMeter(this, "BridgeTubeMeterLeft", 0x0158, Bounds(54, 190, 5, 40));
  BridgeTubeMeterRight = AddFreeMeter(this, "BridgeTubeMeterRight", 0x015C, Bounds(61, 190, 5, 40));
  TubeLabel = AddLabel(this, "TubeLabel", "tube", 0x0113, Bounds(52, 232, 30, 9));
  DelayLabel = AddLabel(this, "DelayLabel", "delay", 0x0907, Bounds(48, 246, 36, 9));
  BridgeDelayMeter = new tHMeter32(this);
  BridgeDelayMeter->Name = "BridgeDelayMeter";
  BridgeDelayMeter->ControlType = ctMeter;
  // The readout below uses the same header, 0x0918, so the bar and the digits follow one
  // controller.
  BridgeDelayMeter->SetMessageHeader(0x0918);
  BridgeDelayMeter->FullDraw = true;
  BridgeDelayMeter->SetBounds(48, 257, 36, 5);
  BridgeDelayMeter->SetParent(this);
  DelayReadout = AddLabel(this, "DelayReadout", "000.0", 0x0918, Bounds(48, 264, 26, 9));
  DelayReadoutLabel = AddLabel(this, "DelayReadoutLabel", "uS", 0, Bounds(74, 264, 10, 9));
  TalkToAuxBridgeButton = AddButton(this, "TalkToAuxBridgeButton", "|TALK", 0x0C1F, Bounds(20, 18, 46, 16));
  View = AddButton(this, "View", "MV", 0, Bounds(62, kFullNumberTop, 22, 13));
  DirMeterScale = new tMeterScale(this);
  DirMeterScale->Name = "DirMeterScale";
  DirMeterScale->SetBounds(17, 186, 14, 68);
  DirMeterScale->Font.Color = gfx::clSilver;
  DirMeterScale->ControlFlags = kDirectOutGroup;
  DirMeterScale->SetParent(this);
  // The base class knows MeterScale but not this second scale, so it takes the current standard
  // here and later changes through SetMeterStandard.
  DirMeterScale->SwitchMeterStandard(CurrentMeterStandard);
  // Hides the controls outside the slots, apart from the listed common ones. It has to run after
  // the last control is created, or a later one would stay visible before its handler has decided.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* c = dynamic_cast<tIndicator32*>(Components(i));
        c && c->HelpContext == 0 && c != ChannelLabel && c != ChannelNumberLabel && c != BackgroundBevel &&
        c != OtherOverLabel && c != MeterViewButton && c != MeterScale)
      c->SetVisible(false);
  CompLabel->OnValueChange = [this](ui::TObject* s) { DynamicsCompLabelValueChange(s); };
  CompGRLabel->OnValueChange = [this](ui::TObject* s) { CompGRLabelValueChange(s); };
  GateLabel->OnValueChange = [this](ui::TObject* s) { DynamicsGateLabelValueChange(s); };
  // The kind changes caption, lamps and meter just as the gate's on state does, so both labels run
  // the same handler.
  GateScaleLabels[0]->OnValueChange = [this](ui::TObject* s) { DynamicsGateLabelValueChange(s); };
  GateRedInd->OnValueChange = [this](ui::TObject* s) { GateRedIndValueChange(s); };
  DirOutLabel->OnValueChange = [this](ui::TObject* s) { DirOutLabelValueChange(s); };
  TubeLabel->OnValueChange = [this](ui::TObject* s) { TubeLabelValueChange(s); };
  DelayLabel->OnValueChange = [this](ui::TObject* s) { DelayLabelValueChange(s); };
  DelayReadout->OnValueChange = [this](ui::TObject* s) { DelayReadoutValueChange(s); };
  TalkToAuxBridgeButton->SetVisible(false);
  FinishCreate();
}

// Compares for equality, not for a bit: giving a marked control any further flag would take it out
// of the group.
bool TBridgeFullDynForm::InDirectOutGroup(const tIndicator32* c) const { return c->ControlFlags == kDirectOutGroup; }

// Replaces the base layout without calling it, so it must record DisplayMode itself; the section
// handlers read it to keep everything hidden in mode 0. A channel may be nil in mode 0 but not in
// any other mode, because the meter binding reads its record.
void TBridgeFullDynForm::PositionMeters(tChannel* aChannel, int Mode) {
  DisplayMode = Mode;
  // The group is the ID without its low byte: 0x0203 gives 2, which counts as input-like.
  // DirOutLabelValueChange repeats this test, and the two must agree.
  const int raw = aChannel ? aChannel->ID() >> 8 : 0;
  const bool inputLike = (raw >= 1 && raw <= 4) || raw == cgTalkbackInput;
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* c = dynamic_cast<tIndicator32*>(Components(i));
    if (!c || c == MouseMaskBevel || c == OtherOverLabel) continue;
    const int slot = c->HelpContext;
    if (Mode == 0) {
      if (c != ChannelLabel && c != ChannelNumberLabel && c != BackgroundBevel) c->SetVisible(false);
      continue;
    }
    // A table position of 0 means the mode does not use that slot. The slot > 0 check comes first
    // so that controls outside the slots are never looked up.
    if ((InDirectOutGroup(c) && !inputLike) || (slot > 0 && MeterPositionOf(kFullMeters, Mode, slot) == 0)) {
      c->SetVisible(false);
      continue;
    }
    // Controls outside the slots keep the visibility their own handlers gave them; input-like
    // channels get their direct-out section from DirOutLabelValueChange, not here.
    if (slot == 0) continue;
    // The left and right meters and their labels keep their designed x.
    if (c->ControlType == ctMeter && dynamic_cast<tVMeter32*>(c)) {
      // Aux and group outputs tell the right leg by the buss number in the upper half: BussID 3
      // with meter ID 0x0E10 gives 0x30E10. Monitoring counts from 6255, so slots 1 and 5 give
      // 6256 and 6260; solo likewise gives 5936 and 5940. Other channels add slot - 1, so slot 5
      // is meterID + 4.
      uint32_t header = 0;
      const uint32_t meterID = aChannel->DataRec.BridgeMeterID;
      if (raw == cgAuxOutputs || raw == cgGroupOutputs)
        header = slot == 1 ? meterID : (uint32_t(aChannel->DataRec.BussID) << 16) | meterID;
      else if (raw == cgMonitoring)
        header = 6255 + uint32_t(slot);
      else if (raw == cgSolo)
        header = 5935 + uint32_t(slot);
      else
        header = meterID + uint32_t(slot) - 1;
      ReconnectControl(c, header);
      c->SetVisible(slot == 1 || Mode > 1);
    } else if (dynamic_cast<tKXLabel32*>(c)) {
      // A single meter needs no leg name, so in mode 1 the "L" is hidden too.
      c->SetVisible(Mode > 1);
    }
  }
  // The route label, the tube meters and the tube label: the input module's
  // for inputs and talkback inputs, the buss trim's for the rest.
  const uint32_t tubeModule = inputLike ? 0x01 : 0x0B;
  // Replaces just the second byte of the header: 0x0158 becomes 0x0B58 for a buss and returns to
  // 0x0158 for an input. Masking first keeps repeated calls from mixing the two values. This runs
  // in mode 0 too, where a nil channel selects 0x0B.
  for (tIndicator32* c : {static_cast<tIndicator32*>(BridgeTubeMeterLeft),
                          static_cast<tIndicator32*>(BridgeTubeMeterRight), static_cast<tIndicator32*>(TubeLabel)})
    ReconnectControl(c, (c->MessageHeader() & ~0xFF00u) | tubeModule << 8);
  TalkToAuxBridgeButton->SetVisible(raw == cgAuxOutputs);
  if (MeterScale) MeterScale->SetVisible(Mode >= 1);
  Invalidate();
}

void TBridgeFullDynForm::SetMeterStandard(int Standard) {
  TBridgeChannelForm::SetMeterStandard(Standard);
  DirMeterScale->SwitchMeterStandard(Standard);
}

// Points the same controls at another set of modules, so one group of labels, lamps and meters
// serves both views. ViewingVorne is set first because the value handlers choose their branch by
// it.
void TBridgeFullDynForm::SwitchProcessingView(bool Vorne) {
  ViewingVorne = Vorne;
  if (Vorne) {
    ReconnectControl(CompLabel, 0x1D02);
    ReconnectControl(GateLabel, 0x1E02);
    ReconnectControl(GateScaleLabels[0], 0x1E0B);
    ReconnectControl(GateRedInd, 0x1E0D);
    ReconnectControl(BridgeGRMeter51, 0x1D0C);
    // This view has no counterpart for the gain reduction type, so the label is left without a
    // controller, and CompGRLabelValueChange ignores it meanwhile.
    ReconnectControl(CompGRLabel, 0);
    View->SetColor(gfx::clYellow);
    View->SetActiveColour(gfx::clYellow);
    View->Font.Color = gfx::clBlack;
    View->SetCaption("P");
  } else {
    ReconnectControl(CompLabel, 0x0502);
    ReconnectControl(GateLabel, 0x30502);
    ReconnectControl(GateScaleLabels[0], 0x3050B);
    ReconnectControl(CompGRLabel, 0x053A);
    ReconnectControl(GateRedInd, 0x3050D);
    ReconnectControl(BridgeGRMeter51, 0x050C);
    constexpr gfx::TColor kViewBlue = 0xD2501E;  // RGB (0x1E, 0x50, 0xD2)
    View->SetColor(kViewBlue);
    View->SetActiveColour(kViewBlue);
    View->Font.Color = gfx::clWhite;
    View->SetCaption("MV");
  }
  // Run directly so that captions and visibility match the new view even if the newly bound
  // controllers hold the same values as the old ones.
  DynamicsCompLabelValueChange(CompLabel);
  DynamicsGateLabelValueChange(GateLabel);
}

void TBridgeFullDynForm::DynamicsCompLabelValueChange(ui::TObject* Sender) {
  if (ViewingVorne)
    PellarkCompLabelValueChange(Sender);
  else
    CompLabelValueChange(Sender);
  // The view key is offered while either section is in. The gate handler repeats the test because
  // either value may be the last to change.
  View->SetVisible(CompLabel->Value() != 0 || GateLabel->Value() != 0);
}

void TBridgeFullDynForm::DynamicsGateLabelValueChange(ui::TObject* Sender) {
  if (ViewingVorne)
    PellarkGateLabelValueChange(Sender);
  else
    GateLabelValueChange(Sender);
  View->SetVisible(CompLabel->Value() != 0 || GateLabel->Value() != 0);
}

// The type t decides the meters: 0 shows the main one alone, 1 shows all three, 2 shows just
// BridgeGR2Meter51. With the compressor out or in mode 0 everything here is hidden.
void TBridgeFullDynForm::ShowCompControls() {
  const bool on = CompLabel->Value() != 0 && DisplayMode != 0;
  const int t = CompGRLabel->Value();
  CompGRLabel->SetVisible(on);
  for (tKXLabel32* l : CompScaleLabels) l->SetVisible(on);
  CompLabel->SetVisible(on);
  BridgeGRMeter51->SetVisible(on && t != 2);
  BridgeGR1Meter51->SetVisible(on && t == 1);
  BridgeGR2Meter51->SetVisible(on && (t == 1 || t == 2));
}

void TBridgeFullDynForm::CompLabelValueChange(ui::TObject*) { ShowCompControls(); }

// Type 2 changes the caption and moves BridgeGR2Meter51 to 65, the place of the main meter it
// stands in for. Type 1 shifts the figures and the main meter 5 pixels left to make room. The
// early return keeps the other view's arrangement from being overwritten.
void TBridgeFullDynForm::CompGRLabelValueChange(ui::TObject*) {
  if (ViewingVorne) return;
  const int t = CompGRLabel->Value();
  CompLabel->SetCaption(t == 2 ? "desser" : "comp");
  for (tKXLabel32* l : CompScaleLabels) l->SetLeft(t == 1 ? 49 : 54);
  BridgeGRMeter51->SetLeft(t == 1 ? 60 : 65);
  BridgeGR2Meter51->SetLeft(t == 2 ? 65 : 67);
  ShowCompControls();
}

// This view has one gain reduction meter, so the two extra ones go dark whatever the type was.
// CompLabel is hidden, but its value still switches the section.
void TBridgeFullDynForm::PellarkCompLabelValueChange(ui::TObject*) {
  const bool on = CompLabel->Value() != 0 && DisplayMode != 0;
  CompGRLabel->SetVisible(on);
  for (tKXLabel32* l : CompScaleLabels) l->SetVisible(on);
  BridgeGRMeter51->SetVisible(on);
  CompLabel->SetVisible(false);
  BridgeGR1Meter51->SetVisible(false);
  BridgeGR2Meter51->SetVisible(false);
}

// Kinds 0 and 1 show the three lamps, kinds 2 and 3 the meter with its figures: kind 1 reads
// "duck" with lamps, kind 3 "exp" with the meter. The range check guards the array, and a value
// outside it is captioned "gate".
void TBridgeFullDynForm::GateLabelValueChange(ui::TObject*) {
  const bool on = GateLabel->Value() != 0 && DisplayMode != 0;
  const int k = GateScaleLabels[0]->Value();
  static const char* const kinds[] = {"gate", "duck", "comp", "exp"};
  GateLabel->SetCaption(k >= 0 && k <= 3 ? kinds[k] : "gate");
  GateLabel->SetVisible(on);
  for (tIndicator32* lamp : {GateRedInd, GateYellowInd, GateGreenInd}) lamp->SetVisible(on && k < 2);
  BridgeGR3Meter29->SetVisible(on && k > 1);
  for (tKXLabel32* l : GateScaleLabels) l->SetVisible(on && k > 1);
}

// Here the lamps are used for every kind, never the meter. Kind 1 reads "duck" and all others
// "gate"; the caption is left alone while the section is out.
void TBridgeFullDynForm::PellarkGateLabelValueChange(ui::TObject*) {
  const bool on = GateLabel->Value() != 0 && DisplayMode != 0;
  const int k = GateScaleLabels[0]->Value();
  if (on) GateLabel->SetCaption(k == 1 ? "duck" : "gate");
  GateLabel->SetVisible(on);
  for (tIndicator32* lamp : {GateRedInd, GateYellowInd, GateGreenInd}) lamp->SetVisible(on);
  BridgeGR3Meter29->SetVisible(false);
  for (tKXLabel32* l : GateScaleLabels) l->SetVisible(false);
}

// Maps 0 to 255 onto eight glyphs by the logarithm of the distance to full, so steps get finer
// near the top. Input 127 leaves 128, log 7, glyph 0; 128 leaves 127, log 6, glyph 1; 192 leaves
// 63, glyph 2; 253 leaves 2, glyph 6. The early return also keeps 255 from taking the logarithm of
// zero, and negative input counts as 0.
int TBridgeFullDynForm::YellowLampGlyph(int a) {
  if (a >= 254) return 7;
  const int gap = 255 - std::max(a, 0);
  return std::max(0, 7 - int(std::floor(std::log2(double(gap)))));
}

void TBridgeFullDynForm::GateRedIndValueChange(ui::TObject*) {
  tController* c = BoundController(GateRedInd);
  if (!c) return;
  // Rounds before clamping: an output of 0.5 gives 127.5, which becomes 128 and yellow glyph 1.
  // Green lights at 255 alone, and an output outside 0 to 1 is held to the ends.
  const int a = std::clamp(int(std::lround(c->OutputValue * 255.0f)), 0, 255);
  GateGreenInd->SetValue(a == 255 ? 1 : 0);
  GateYellowInd->SetGlyphIndex(YellowLampGlyph(a));
  GateYellowInd->SetValue(YellowLampGlyph(a));
}

void TBridgeFullDynForm::DirOutLabelValueChange(ui::TObject*) {
  const int raw = Channel ? Channel->ChannelID() >> 8 : 0;
  // Leaves the group hidden, as PositionMeters set it, when a value arrives for another kind of
  // channel or with no channel bound.
  if (!((raw >= 1 && raw <= 4) || raw == cgTalkbackInput)) return;
  const bool on = DirOutLabel->Value() != 0 && DisplayMode != 0;
  BridgeDirLeftMeter->SetVisible(on);
  DirMeterScale->SetVisible(on);
  MeterScale60Label->SetVisible(on);
  DirOutLabel->SetVisible(on);
  BridgeDirRightMeter->SetVisible(on && DisplayMode > 1);
}

// Needs no test of the channel kind, unlike the direct outs: PositionMeters has already pointed
// the label at the module that fits the channel.
void TBridgeFullDynForm::TubeLabelValueChange(ui::TObject*) {
  const bool on = TubeLabel->Value() != 0 && DisplayMode != 0;
  BridgeTubeMeterLeft->SetVisible(on);
  TubeLabel->SetVisible(on);
  BridgeTubeMeterRight->SetVisible(on && DisplayMode > 1);
}

void TBridgeFullDynForm::DelayLabelValueChange(ui::TObject*) {
  const bool on = DelayLabel->Value() != 0 && DisplayMode != 0;
  for (tIndicator32* c : {static_cast<tIndicator32*>(DelayLabel), static_cast<tIndicator32*>(BridgeDelayMeter),
                          static_cast<tIndicator32*>(DelayReadout), static_cast<tIndicator32*>(DelayReadoutLabel)})
    c->SetVisible(on);
}

void TBridgeFullDynForm::DelayReadoutValueChange(ui::TObject*) { SetReadout(DelayReadout, DelayReadoutLabel); }

// --- small rows --------------------------------------------------------------------------

TBridgeSmallForm::TBridgeSmallForm(ui::TComponent* Owner, bool ElevenMeters) : TBridgeChannelForm(Owner) {
  Name = ElevenMeters ? "BridgeSmall5Form" : "BridgeSmallForm";
  SetBounds(0, 0, kBridgeSmallWidth, kBridgeSmallHeight);
  AddCommonControls(Bounds(1, 1, 54, 12), Bounds(1, 13, 54, 11), Bounds(1, 40, 54, 10), true);
  ChannelNumberLabel->SetCaption("input 999");
  // Eleven 3 pixel meters leave out the scale, so MeterScale stays nil in that variant and users
  // must test it. Neither variant has leg labels.
  if (ElevenMeters) {
    for (int s = 1; s <= kMeterSlots; ++s) {
      AddOver(s, kSmallOverTop, 3, 4);
      AddMeter(s, kSmallMeterTop, 3, kSmallMeterHeight);
    }
  } else {
    for (int s : {1, 3, 5, 6}) {
      AddOver(s, kSmallOverTop, 6, 4);
      AddMeter(s, kSmallMeterTop, 6, kSmallMeterHeight);
    }
    AddScale(0, kSmallMeterTop - 2, 12, kSmallMeterHeight + 4);
    MeterScale->GradSize = 2;
  }
  BridgeChanMuteButton = AddButton(this, "BridgeChanMuteButton", "M", 0x0C22, Bounds(1, 25, 17, 13));
  BridgeCGMuteButton = AddButton(this, "BridgeCGMuteButton", "CG", 0x0C1C, Bounds(19, 25, 17, 13));
  BridgeHardMuteButton = AddButton(this, "BridgeHardMuteButton", "H", 0x0C02, Bounds(37, 25, 17, 13));
  MuteButton = BridgeChanMuteButton;
  FinishCreate();
}

// The multi's rewiring comes before the base call because that call binds controls by the headers
// they hold at that moment.
void TBridgeSmallForm::SetChannel(tConsoleList* aChannel) {
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  if (ch && ch->ChannelGroup() == cgMultis) {
    // A multi shows its members' mutes; its keys switch nothing.
    DisconnectControl(ChannelNumberLabel);
    ChannelNumberLabel->SetMessageHeader(0x101C);
    ChannelNumberLabel->OnValueChange = [this](ui::TObject* s) { MultiGroupMuteValueChange(s); };
    // Each key is released from its controller before its header is cleared, so the base call
    // finds nothing to bind. MultiGroupMuteValueChange then sets their values, and MuteButton is
    // cleared since no single mute stands for the multi.
    for (tKXButton32* b : {BridgeChanMuteButton, BridgeCGMuteButton, BridgeHardMuteButton}) {
      DisconnectControl(b);
      b->SetMessageHeader(0);
    }
    MuteButton = nullptr;
  }
  TBridgeChannelForm::SetChannel(aChannel);
}

// Each key lights if at least one member has that mute on: with three members and one hard-muted,
// just H lights. Members that are nil or lack a fader module are skipped, a missing controller
// counts as off, and an empty multi clears all three.
void TBridgeSmallForm::MultiGroupMuteValueChange(ui::TObject*) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  bool chan = false, hard = false, cg = false;
  auto out = [](tModule* m, uint8_t p) {
    tController* c = m ? m->FindController(0, p) : nullptr;
    return c && c->OutputValue != 0;
  };
  for (int k = 0; k < ch->GetMultiCount(); ++k) {
    tChannel* m = ch->GetMultiMember(k);
    if (!m || !m->FaderModule) continue;
    // 34, 2 and 28 are the low bytes 0x22, 0x02 and 0x1C of the headers the keys get in the
    // constructor, so a change there must be made here too.
    chan |= out(m->FaderModule, 34);
    hard |= out(m->FaderModule, 2);
    cg |= out(m->FaderModule, 28);
  }
  BridgeChanMuteButton->SetValue(chan);
  BridgeHardMuteButton->SetValue(hard);
  BridgeCGMuteButton->SetValue(cg);
}

// A strip without meters, overs or scale: the space on the right holds the fader instead, so slot
// lookups find nothing on this form.
TBridgeSmallCForm::TBridgeSmallCForm(ui::TComponent* Owner) : TBridgeChannelForm(Owner) {
  Name = "BridgeSmallCForm";
  SetBounds(0, 0, kBridgeSmallWidth, kBridgeSmallHeight);
  AddCommonControls(Bounds(1, 1, 60, 12), Bounds(1, 13, 60, 11), Bounds(1, 40, 60, 10), false);
  ChannelLabel->SetMessageHeader(0x10FF);
  BridgeMuteButton = AddButton(this, "BridgeMuteButton", "ALL MUTE|ALL MUTED", 0x1022, Bounds(1, 25, 60, 13));
  MuteButton = BridgeMuteButton;
  CGFader = new tVSlider32(this);
  CGFader->Name = "CGFader";
  CGFader->SetMessageHeader(0x1021);
  CGFader->SetBounds(70, 0, 11, 51);
  CGFader->SetParent(this);
  CGFader->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  // Without a seed the fader keeps the curve it was created with.
  if (const tResponseSeed* seed = NormalFaderSeed()) CGFader->SetResponseCurve(*seed);
  FinishCreate();
}

// --- mid-height forms -------------------------------------------------------------------

TBridgeMaster1Form::TBridgeMaster1Form(ui::TComponent* Owner) : TBridgeChannelForm(Owner) {
  Name = "BridgeMaster1Form";
  SetBounds(0, 0, kBridgeMasterWidth, kBridgeMasterHeight);
  AddCommonControls(Bounds(1, kMidNameTop, 67, 12), Bounds(1, kMidNumberTop, 44, 12), Bounds(1, 2, 67, 10), true);
  for (int i = 0; i < 5; ++i) {
    AddOver(kFiveSlots[i], kMidOverTop, 7, 5);
    AddMeter(kFiveSlots[i], kMidMeterTop, 7, kMidMeterHeight);
    AddLegLabel(kFiveSlots[i], kFive[i], kMidLabelTop, 7);
  }
  // Runs from 24 to 128 around meters at 28 to 124, the same 4 pixel overhang as on the
  // full-height forms.
  AddScale(0, kMidMeterTop - 4, 14, kMidMeterHeight + 8);
  ChannelNumberLabel->SetCaption("Group");
  TalkToAuxMasterBridgeButton = AddButton(this, "TalkToAuxMasterBridgeButton", "|TALK", 0x0C1F, Bounds(18, 10, 34, 11));
  TalkToAuxMasterBridgeButton->SetVisible(false);
  FinishCreate();
}

// The base layout runs first because it sets the labels' visibility; the correction would be lost
// the other way round. It hides the "L" when there is just one meter, and a nil channel hides the
// talk key.
void TBridgeMaster1Form::PositionMeters(tChannel* aChannel, int Mode) {
  TBridgeChannelForm::PositionMeters(aChannel, Mode);
  if (tKXLabel32* l = SlotLabel(1)) l->SetVisible(Mode > 1);
  TalkToAuxMasterBridgeButton->SetVisible(aChannel && (aChannel->ID() >> 8) == cgAuxOutputs);
}

// The mid-height counterpart of the eleven-slot form, with 5 pixel bars and the same slot 8
// symbol.
TBridgeMaster5Form::TBridgeMaster5Form(ui::TComponent* Owner) : TBridgeChannelForm(Owner) {
  Name = "BridgeMaster5Form";
  SetBounds(0, 0, kBridgeMasterWidth, kBridgeMasterHeight);
  AddCommonControls(Bounds(1, kMidNameTop, 67, 12), Bounds(1, kMidNumberTop, 44, 12), Bounds(1, 2, 67, 10), true);
  for (int s = 1; s <= kMeterSlots; ++s) {
    AddOver(s, kMidOverTop, 5, 5);
    AddMeter(s, kMidMeterTop, 5, kMidMeterHeight);
    AddLegLabel(s, kEleven[s - 1], kMidLabelTop, s >= 10 ? 8 : 6);
  }
  LFEMeterSymbol = new tIndicator32(this);
  LFEMeterSymbol->Name = "LFEMeterSymbol";
  LFEMeterSymbol->HelpContext = 8;
  LFEMeterSymbol->ControlType = kOverControlType;
  LFEMeterSymbol->SetActiveColour(MeterLabelColours[1]);
  LFEMeterSymbol->SetBounds(0, kMidLabelTop + 2, 5, 5);
  LFEMeterSymbol->SetParent(this);
  AddScale(0, kMidMeterTop - 4, 14, kMidMeterHeight + 8);
  MeterScale->Font.Size = 5;
  ChannelNumberLabel->SetCaption("Group");
  FinishCreate();
}

// Does not call AddCommonControls, so it makes the background itself. OtherOverLabel is placed but
// not created here, which means the base constructor must already have made it.
TBridgeBlankForm::TBridgeBlankForm(ui::TComponent* Owner) : TBridgeChannelForm(Owner) {
  Name = "BridgeBlankForm";
  SetBounds(0, 0, kBridgeFullWidth, kBridgeFullHeight);
  BackgroundBevel = new tKXBevel32(this);
  BackgroundBevel->Name = "BackgroundBevel";
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->ControlType = ctBevel;
  BackgroundBevel->SetBounds(0, 0, Width(), Height());
  SetDarkFrame(BackgroundBevel);
  BackgroundBevel->SetParent(this);
  OtherOverLabel->SetBounds(2, 4, 82, 11);
  OtherOverLabel->SetParent(this);
  FinishCreate();
}
