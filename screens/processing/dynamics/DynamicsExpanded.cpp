/*
 * Builds and runs the expanded dynamics screen of one channel strip. The constructor makes the
 * fixed controls; SetChannel then fits the compressor and gate sections to the channel's type and
 * mode, binds through the base class and takes the fader-bay rows. A new type or mode reaches the
 * bound readouts, which post a message so that the rebuild happens after the controller has
 * finished telling its screen objects. Frames, meters and filter graphs point into one another, so
 * graphs go before frames, and meter pointers are taken again after frames change. FormClose and
 * the destructor share the clean-up through the Closed flag.
 */
#include "screens/processing/dynamics/DynamicsExpanded.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/OpenPanels.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/DynamicsModules.h"
#include "platform/sys/Messages.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/processing/dynamics/DynamicsGraphs.h"
#include "screens/processing/dynamics/DynamicsMultiband.h"
#include "screens/processing/dynamics/ExpDynamicsFrames.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripUndo.h"
#include "screens/io/routing/LinkRouting.h"
#include "screens/io/routing/Routing.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/NewControl.h"

namespace {

constexpr uint8_t kDyn = mtDynamics;
// Parameter numbers inside the dynamics module. They serve both to build message headers for the
// controls and to look controllers up directly with DynController.
constexpr uint8_t kTypeParameter = 58, kGateModeParameter = 11, kListenParameter = 24, kKeyListenParameter = 23;
constexpr uint8_t kGateBand = 3, kDesserBand = 2;
constexpr uint8_t kLinkParameter = 20;
// Where a leg's gain-reduction bar takes its single colour.
constexpr uint8_t kLegGRColourPosition = 220;
// The fader-bay surfaces whose rows the screen can hold.
constexpr int kBaySurfaces[] = {1, 2};
// The low byte is red and the high one blue, so 0x0000FF is red; the pointer colours below follow
// the same order.
constexpr gfx::TColor kScreenWhite = 0xFFFFFF, kScreenSilver = 0xC0C0C0, kScreenRed = 0x0000FF;
// The compressor's pointer and the gate's, told apart where they meet.
constexpr gfx::TColor kCompPointer = 0x00D0FF, kGatePointer = 0x40E040;

// Makes a small borderless label of fixed height 12. With the default Header of 0 the label is
// bound to no controller and is plain lettering.
tKXLabel32* ScreenText(ui::TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top, int Width,
                       uint32_t Header = 0) {
  auto* l = NewControl<tKXLabel32>(Parent, Name, Left, Top, Width, 12, Header);
  l->SetCaption(Caption);
  l->Font.Size = 7;
  l->Font.Color = kScreenWhite;
  l->SetBorderSize(0);
  return l;
}

// Makes a latching key whose value is 0 or 1, so handlers can read Value() as on or off. Keys that
// merely trigger an action have latching switched off again by the constructor.
tKXButton32* ScreenKey(ui::TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top, int Width,
                       int Height) {
  auto* b = NewControl<tKXButton32>(Parent, Name, Left, Top, Width, Height);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetCaption(Caption);
  b->Font.Color = kScreenWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

// Makes an invisible one-pixel button that stands in for a controller with more than two values. A
// visible key steps the tally's value and calls its Change(), and the tally's own handler passes
// the value on; Maximum is the highest value it can hold.
tKXButton32* ScreenTally(ui::TWinControl* Parent, const char* Name, uint32_t Header, int Maximum) {
  auto* b = NewControl<tKXButton32>(Parent, Name, 0, 0, 1, 1, Header);
  b->SetVisible(false);
  b->SetCurveMax(float(Maximum));
  return b;
}

gfx::TRect Grown(const gfx::TRect& r, int dx, int dy) { return {r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy}; }

// Steps past one end of the range come back at the other: Wrap(3, 0, 2) gives 0 and Wrap(-1, 0, 2)
// gives 2. A value far outside lands on the opposite end too, not on a remainder.
int Wrap(int v, int Minimum, int Maximum) {
  if (v < Minimum) return Maximum;
  if (v > Maximum) return Minimum;
  return v;
}

// Gives null when the list is null or no tChannel, when the module is absent, or when it lacks the
// parameter. Callers therefore test the result or fall back to a default.
tController* DynController(tConsoleList* aChannel, uint8_t ModuleBand, uint8_t Band, uint8_t Parameter) {
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  tModule* m = ch ? ch->FindModule(kDyn, ModuleBand) : nullptr;
  return m ? m->FindController(Band, Parameter) : nullptr;
}

// A rebuild for a new type or mode waits until the change that asked for
// it has been shown to every control bound to it: the sections are freed
// then, not while the controller is telling its screen objects.
constexpr sys::UINT kDynamicsRebuildMessage = sys::WM_USER + 0x4A;
// Made on the first PostRebuild and shared by the screens; the message's WParam says which screen
// is meant.
sys::HWND RebuildWindow = 0;

// Looks the panel up again by screen number, since the screen may have closed or lost its channel
// between the posting and the arrival of the message; then nothing is done.
void RebuildDynamicsScreen(int Screen) {
  auto* panel = dynamic_cast<TDynamicsForm*>(ScreenPanel(Screen, tStripPanel::Dynamics));
  if (!panel || !panel->Channel) return;
  const bool multi = TDynamicsForm::CompressorType(panel->TypeSource(panel->Channel)) == dmMultiband;
  if (multi != panel->IsMultiBand) {
    // The other kind of screen opens in its place.
    TChannelForm* strip = panel->MainChannelForm;
    // With this off, FormClose clears the bay rows without handing them back to the strips,
    // because the screen opened next takes them over.
    panel->ReassignToChannels = false;
    panel->FormClose();
    if (strip) strip->DisplayDynamicsForm(multi ? 1 : 0);
    return;
  }
  // Setting the same channel again swaps the sections that no longer fit. As the channel is
  // unchanged, its listens stay on and an open copy panel is kept.
  panel->SetChannel(panel->Channel);
}

// Returns at once; the rebuild runs when the message is delivered. Two posts in a row do no more
// than show the channel twice, since the second finds the sections already right.
void PostRebuild(int Screen) {
  if (!RebuildWindow)
    RebuildWindow = sys::AllocateHWnd([](sys::TMessage& m) {
      if (m.Msg == kDynamicsRebuildMessage) RebuildDynamicsScreen(int(m.WParam));
    });
  sys::PostMessage(RebuildWindow, kDynamicsRebuildMessage, sys::WPARAM(Screen), 0);
}

}  // namespace

// Makes what does not depend on the channel; the sections wait for SetChannel, which knows type
// and mode. The input meters have to exist before the scale and the threshold pointers, which take
// their place and height from MonoInputMeter.
TDynamicsForm::TDynamicsForm(ui::TComponent* Owner) : TChannelForm(Owner, nullptr, 0) {
  Name = "DynamicsForm";
  SetBounds(kScreenWidth - kWidth, kScreenHeight - kHeight, kWidth, kHeight);
  SetColor(0x181818);
  AllowButtonTouch = true;
  BackgroundBevel = NewControl<tKXBevel32>(this, "BackgroundBevel", 0, 0, kWidth, kHeight);
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->SetColor(0x282420);
  MVLabel = ScreenText(this, "MVLabel", "MV", 6, 8, 24);
  Label1 = ScreenText(this, "Label1", "dynamics", 34, 6, 120);
  Label1->Font.Size = 11;
  Label1->SetHeight(18);
  EQChannelLabel = ScreenText(this, "EQChannelLabel", "", 172, 8, 92);
  ChannelLabel = EQChannelLabel;
  DynUndoButton = ScreenKey(this, "DynUndoButton", "undo", 270, 4, 49, 22);
  SafeExpButton = ScreenKey(this, "SafeExpButton", "   safe", 357, 4, 49, 22);
  SafeExpButton->SetMessageHeader(StripHeader(245, mtFader));
  PresetsButton = ScreenKey(this, "PresetsButton", "presets", 443, 4, 49, 22);
  PresetsButton->SetLatching(false);
  ExpCopyToButton = ScreenKey(this, "ExpCopyToButton", "copy to", 528, 4, 49, 22);
  ViewGraphButton = ScreenKey(this, "ViewGraphButton", "graph", 612, 4, 49, 22);
  CloseButton = ScreenKey(this, "CloseButton", "CLOSE", 699, 4, 60, 22);
  CloseButton->SetLatching(false);
  // Touch areas reach 20 pixels beyond the key at either side and 8 above and below: CLOSE, at 699
  // to 759 across, answers from 679 to 779. They are computed from the bounds, so a key moved
  // later needs its area set again.
  for (tKXButton32* b : {CloseButton, SafeExpButton, PresetsButton}) b->TouchRect = Grown(b->BoundsRect(), 20, 8);

  // The tally and CompTypeReadout carry the same header: the tally sends a new type, the readout
  // hears of it and starts the rebuild.
  CompTypeTallyButton = ScreenTally(this, "CompTypeTallyButton", StripHeader(kTypeParameter, kDyn, 0), 2);
  CompTypeButton = ScreenKey(this, "CompTypeButton", "type", kTypeKeyLeft, kTypeKeyTop, 32, 16);
  CompTypeReadout = ScreenText(this, "CompTypeReadout", "comp", 49, 44, 44, StripHeader(kTypeParameter, kDyn, 0));
  MultiTypeReadout = ScreenText(this, "MultiTypeReadout", "multi", 49, 56, 44);
  DesserTypeReadout = ScreenText(this, "DesserTypeReadout", "desser", 49, 68, 44);
  CompTypeIndicator = NewControl<tKXBevel32>(this, "CompTypeIndicator", 43, 47, 4, 6);
  // The range goes up to 3, though the mode key steps through 0 to 2, because the expander mode
  // can arrive from elsewhere and has to be held.
  GateModeTallyButton = ScreenTally(this, "GateModeTallyButton", StripHeader(kGateModeParameter, kDyn, kGateBand), 3);
  GateModeButton = ScreenKey(this, "GateModeButton", "mode", 8, 115, 32, 16);
  GateModeReadout =
      ScreenText(this, "GateModeReadout", "gate", 49, 106, 44, StripHeader(kGateModeParameter, kDyn, kGateBand));
  // Unlike GateModeReadout this has no header; it is lettering whose colour
  // GateModeReadoutValueChange sets. The same holds for the other names below the first in both
  // selectors.
  DuckModeReadout = ScreenText(this, "DuckModeReadout", "duck", 49, 118, 44);
  CompModeReadout = ScreenText(this, "CompModeReadout", "comp", 49, 130, 44);
  ExpModeReadout = ScreenText(this, "ExpModeReadout", "exp", 49, 142, 44);
  ExpModeReadout->SetVisible(false);
  GateModeIndicator = NewControl<tKXBevel32>(this, "GateModeIndicator", 43, 109, 4, 6);
  for (tKXBevel32* p : {CompTypeIndicator, GateModeIndicator}) {
    p->SetNumGlyphs(1);
    p->SetColor(kScreenRed);
  }
  // The compressor link below the gate selector.
  CompLinkButtonLabel = ScreenText(this, "CompLinkButtonLabel", "link", 106, 117, 24);
  CompLinkButton = ScreenKey(this, "CompLinkButton", "", kLinkLeft, kLinkTop, 32, 14);
  LinkRouteLabel = ScreenText(this, "LinkRouteLabel", "none", 101, 145, 46, StripHeader(kLinkParameter, kDyn, 0));
  // The caption is the name of the linked source, written by LinkRouteLabelValueChange; the raw
  // value would mean nothing to a reader, as it is an identifier stored in the bits of a float.
  LinkRouteLabel->ValueAltersText = false;
  for (tKXLabel32* w : {CompTypeReadout, MultiTypeReadout, DesserTypeReadout, GateModeReadout, DuckModeReadout,
                        CompModeReadout, ExpModeReadout}) {
    // The labels are disabled on purpose: the selection is shown by giving the chosen one a red
    // disabled colour and the others a silver one, so enabling a label would lose the marking.
    w->SetEnabled(false);
    w->SetDisabledColour(kScreenSilver);
    w->ValueAltersText = false;
  }

  // The input meters beside the selectors, "INPUT" under them.
  const uint32_t in = StripHeader(48, kDyn), right = StripHeader(52, kDyn);
  // The single meter and the stereo pair share the place at 107; PositionMeters shows one set and
  // hides the other. The pair is 4 wide each, so the right one starts at 111.
  MonoInputMeter = NewControl<tVMeter32>(this, "DynamicsInMeter51", 107, 47, 6, 53, in);
  LeftInputMeter = NewControl<tVMeter32>(this, "LeftDynamicsInMeter51", 107, 47, 4, 53, in);
  RightInputMeter = NewControl<tVMeter32>(this, "RightDynamicsInMeter51", 111, 47, 4, 53, right);
  // Only the first leg is made here. PositionMeters copies the others from it when a channel with
  // more than two legs is first shown.
  SurroundInputMeters[0] = NewControl<tVMeter32>(this, "SurroundDynamicsInMeter", 107, 47, 3, 53);
  SurroundInputMeters[0]->SetVisible(false);
  // Three pixels leave no room for marks beside the bar: with them it would
  // draw nothing. The legs after it are copies of it.
  SurroundInputMeters[0]->SetGradPositions({});
  InputLabel = ScreenText(this, "InputLabel", "INPUT", 98, 102, 40);
  InputLabel->Font.Size = 6;
  MeterScale = CreateMeterScale(MonoInputMeter, false);
  MeterScale->SetLeft(MeterScale->Left() - 1);
  MeterScale->Font.Color = kScreenSilver;
  // Two pointers serve the compressor section, on bands 0 and 2, and two the gate section, both on
  // the gate's band. ShowThresholdPointers lets at most one of either pair be seen.
  CompExpIndicator = NewThresholdPointer("CompExpIndicator", 0, kCompPointer);
  DesserExpIndicator = NewThresholdPointer("DesserExpIndicator", kDesserBand, kCompPointer);
  GateExpIndicator = NewThresholdPointer("GateExpIndicator", kGateBand, kGatePointer);
  CompSCExpIndicator = NewThresholdPointer("CompSCExpIndicator", kGateBand, kGatePointer);

  // Not bound to a controller: the header of the key route is kept in HelpContext, and the
  // button's value tells whether the key's routing window is open. It is handed to the base class
  // as the sender that opens or closes that window.
  KeyRoutingButton = ScreenTally(this, "KeyRoutingButton", 0, 1);
  KeyRoutingButton->HelpContext = int(StripHeader(22, kDyn, 0));

  CloseButton->OnChange = [this](ui::TObject*) { FormClose(); };
  SafeExpButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  DynUndoButton->OnChange = [this](ui::TObject* s) { DynUndoButtonChange(s); };
  PresetsButton->OnChange = [this](ui::TObject* s) { PresetsButtonChange(s); };
  ExpCopyToButton->OnChange = [this](ui::TObject* s) { CopyToButtonChange(s); };
  ViewGraphButton->OnChange = [this](ui::TObject* s) { ViewGraphButtonChange(s); };
  CompTypeButton->OnChange = [this](ui::TObject* s) { CompTypeButtonChange(s); };
  GateModeButton->OnChange = [this](ui::TObject* s) { GateModeButtonChange(s); };
  CompTypeTallyButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  GateModeTallyButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  CompTypeReadout->OnValueChange = [this](ui::TObject* s) { CompTypeReadoutValueChange(s); };
  GateModeReadout->OnValueChange = [this](ui::TObject* s) { GateModeReadoutValueChange(s); };
  // The link key and the key-source label come in through the same handler, which tells them apart
  // by Sender.
  CompLinkButton->OnChange = [this](ui::TObject* s) { RoutingButtonChange(s); };
  LinkRouteLabel->OnValueChange = [this](ui::TObject* s) { RouteLabelValueChange(s); };
  AssignMouseHandlerAndVisualProperties(this);
}

// Does the work of FormClose when the screen is deleted without it. After a FormClose the presets
// slot of this screen number has been emptied, so a list found there now was opened later and is
// left alone.
TDynamicsForm::~TDynamicsForm() {
  // Closed by its strip: the surface rows go back.
  if (!Closed && Channel) UnassignModuleControllers(Screen);
  if (!Closed) ClosePresetsList();
  ReleaseCopyPanel();
  CloseGraphWindow();
  CloseRoutingWindow();
  FreeFilterGraphs();
  ForgetScreenPanel(this);
}

// The channel whose type and mode pick the sections. With CopyToFolded set that is the member on
// top of the fold; if there is none, or the list is no tChannel, it is the channel given.
tConsoleList* TDynamicsForm::TypeSource(tConsoleList* aChannel) const {
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  if (ch && CopyToFolded)
    if (tChannel* m = ch->GetMultiMember(ch->DataRec.OnTopIndex)) return m;
  return aChannel;
}

// Reads NextValue, the value on its way, so that a rebuild asked for by a change sees the new
// type. A channel without the controller counts as a single-band compressor.
int TDynamicsForm::CompressorType(tConsoleList* aChannel) {
  tController* c = DynController(aChannel, 0, 0, kTypeParameter);
  return c ? int(std::lround(c->NextValue)) : dmSingle;
}

// The gate sits in module band 1 while the compressor is in module band 0. Modes run 0 gate, 1
// ducker, 2 compressor, 3 expander; without the controller the answer is gate.
int TDynamicsForm::GateMode(tConsoleList* aChannel) {
  tController* c = DynController(aChannel, 1, kGateBand, kGateModeParameter);
  return c ? int(std::lround(c->NextValue)) : gmGate;
}

// Covers the three band listens of the compressor module and the key listen of the gate module.
// Those missing or already at 0 are passed over, so no needless update goes out.
void TDynamicsForm::ListensOff(tConsoleList* aChannel) {
  std::vector<tController*> listens;
  for (uint8_t band = 0; band < 3; ++band) listens.push_back(DynController(aChannel, 0, band, kListenParameter));
  listens.push_back(DynController(aChannel, 1, 0, kKeyListenParameter));
  for (tController* c : listens)
    if (c && c->OutputValue != 0) UpdateController(c, 0);
}

// Has to run while the frames still exist, because the graphs were made on an indicator inside
// them and the loop below makes those indicators visible again. LastControlPressed is cleared if
// it points at a graph about to be deleted.
void TDynamicsForm::FreeFilterGraphs() {
  for (tEQGraph** g : {&GateEQGraph, &DesserEQGraph}) {
    if (!*g) continue;
    if (LastControlPressed == *g) LastControlPressed = nullptr;
    delete *g;
    *g = nullptr;
  }
  for (TExpDynamicsFrame* f : std::initializer_list<TExpDynamicsFrame*>{DesserFrame, GateFrame, CompSCFrame})
    if (f && f->FiltersGraphIndicator) f->FiltersGraphIndicator->SetVisible(true);
}


// The control starts one pixel above the meter and is 56 high: the meter's 53 rows of travel plus
// the knob's 3. Its header names the threshold of the band given, so binding moves the knob.
tVSlider32* TDynamicsForm::NewThresholdPointer(const char* aName, uint8_t Band, gfx::TColor Colour) {
  auto* p = NewControl<tVSlider32>(this, aName, MonoInputMeter->Left() + 6, MonoInputMeter->Top() - 1, 6, 56,
                                   StripHeader(14, kDyn, Band));
  p->ControlType = ctVSlider;
  // A small tick that travels the input meter's height, so that it points
  // at the level the meter shows for the threshold; no track, no marks.
  p->SetAutoSize(false);
  p->SetTrackWidth(0);
  p->SetKnobWidth(5);
  p->SetKnobHeight(3);
  p->TrackLength = MonoInputMeter->Height();
  p->Resize();  // the knob placed for that travel
  p->Mark1Pos = 0;
  p->Mark2Pos = 0;
  p->SetColor(Colour);
  // It shows the threshold; the knobs set it.
  p->SetControlEnabled(false);
  // Kept together so that SetMeterStandard can change their curve and PlaceThresholdPointers their
  // position in one pass.
  ThresholdPointers.push_back(p);
  return p;
}

// From meter standard 2 upwards no pointer is shown. Below that, a gate mode of 0 or 1 shows the
// gate's pointer and 2 or 3 the side-chain compressor's; both read the same band.
void TDynamicsForm::ShowThresholdPointers(int Standard, int Type, int Mode) {
  const bool scaled = Standard < 2;
  CompExpIndicator->SetVisible(scaled && Type < dmDeEsser);
  DesserExpIndicator->SetVisible(scaled && Type == dmDeEsser);
  GateExpIndicator->SetVisible(scaled && Mode < gmCompressor);
  CompSCExpIndicator->SetVisible(scaled && Mode > gmDucker);
}

void TDynamicsForm::SetMeterStandard(int aStandard) {
  MeterScale->SwitchMeterStandard(aStandard);
  // The pointers read the threshold on the meters' law.
  if (MeterScale->MeterSpec)
    for (tVSlider32* p : ThresholdPointers) {
      // A new curve alone would leave the knob where the old one put it, so the bound value is
      // shown again straight after.
      p->SetResponseCurve(MeterScale->MeterSpec->ResponseSeed);
      ShowControllerValue(p, BoundController(p), false);
    }
  for (tVMeter32* m : {MonoInputMeter, LeftInputMeter, RightInputMeter}) SetMeterStandardColours(m, aStandard);
  for (tVMeter32* m : SurroundInputMeters) SetMeterStandardColours(m, aStandard);
  // Gives 0 for a tally not yet bound. It reads the output value, which can lag behind a change
  // under way; SetChannel therefore calls ShowThresholdPointers once more with the type and mode
  // it built for.
  auto output = [](const tIndicator32* Tally) {
    const tController* c = BoundController(Tally);
    return c ? int(std::lround(c->OutputValue)) : 0;
  };
  ShowThresholdPointers(aStandard, output(CompTypeTallyButton), output(GateModeTallyButton));
}

// Reads the meters' final places and visibility, so PositionMeters calls it last but for the
// labels. With the single meter at 107 the pointers stand at 113; with a pair, whose right meter
// spans 111 to 115, they move to 115.
void TDynamicsForm::PlaceThresholdPointers(int Legs) {
  // Right of the input meters: of the single one, of the rightmost leg,
  // and never over the right one of a pair.
  int left = MonoInputMeter->Left() + 6;
  for (int k = 0; k < Legs; ++k)
    if (tVMeter32* in = SurroundInputMeters[size_t(k)]) left = std::max(left, in->Left() + 5);
  if (RightInputMeter->Visible()) left = std::max(left, RightInputMeter->Left() + RightInputMeter->Width());
  for (tVSlider32* p : ThresholdPointers) p->SetLeft(left);
}

// Puts a new section on the screen and wires its controls in bulk. The frame keeps its own size
// and is given only its place.
void TDynamicsForm::PlaceFrame(TExpDynamicsFrame* Frame, int Top) {
  Frame->SetBounds(kSectionLeft, Top, Frame->Width(), Frame->Height());
  Frame->SetParent(this);
  for (int i = 0; i < Frame->ComponentCount(); ++i) {
    auto* c = dynamic_cast<tIndicator32*>(Frame->Components(i));
    // A control without a header drives nothing, and one that already has a handler keeps the one
    // its frame gave it.
    if (!c || c->MessageHeader() == 0 || c->OnChange) continue;
    c->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    if (dynamic_cast<tRotary32*>(c)) c->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
  }
  // The loop above gave the readouts a ControllerChange as well; it is taken off since they show
  // values and do not set them. The handler with a unit holds its own copy of r, because it is
  // called long after this loop has ended.
  for (const tDynReadout& r : Frame->Readouts) {
    r.Readout->OnChange = nullptr;
    if (r.Unit)
      r.Readout->OnValueChange = [this, r](ui::TObject*) { SetReadout(r.Readout, r.Unit); };
    else
      r.Readout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  }
  AssignMouseHandlerAndVisualProperties(Frame);
}

// Works on bound rotaries, so SetChannel calls it after the base class has connected the channel.
// Rotaries without a controller, or whose library entry has no curve, keep the curve they have.
void TDynamicsForm::FollowControllerCurves() {
  for (TExpDynamicsFrame* f : std::initializer_list<TExpDynamicsFrame*>{
           CompFrame, DesserFrame, GateFrame, CompSCFrame, BandFrames[0], BandFrames[1], BandFrames[2]}) {
    if (!f) continue;
    for (int i = 0; i < f->ComponentCount(); ++i) {
      auto* r = dynamic_cast<tRotary32*>(f->Components(i));
      tController* c = r ? BoundController(r) : nullptr;
      if (!c || !c->Lib || !c->Lib->ResponseSeed) continue;
      r->SetResponseCurve(*c->Lib->ResponseSeed);
      // Shown again because the position drawn before was worked out on the previous curve.
      ShowControllerValue(r, c, true);
    }
  }
}

// The order matters: leave the old channel, free the graphs, release the rows, swap frames, set
// the meters' headers, then let the base class take the channel, and only afterwards do what needs
// bound controllers. A null channel skips the building steps but still goes to the base class.
void TDynamicsForm::SetChannel(tConsoleList* aChannel) {
  ClearTouchTurn();
  // A copy from the channel left is over; the same channel shown again
  // (the bays redraw as the copy panel opens) keeps it.
  if (aChannel && aChannel != ShownBefore && ExpCopyToButton->Value() != 0)
    if (auto* copy = OpenPanels().Find<IChannelCopyPanel>()) copy->CloseCopyPanel();
  // The listens of the channel the screen leaves go off.
  if (ShownBefore && ShownBefore != aChannel) ListensOff(ShownBefore);
  // Set this early because PositionMeters reads the leg identifiers from ShownBefore; Channel
  // still holds the previous channel until the base call further down.
  ShownBefore = aChannel;
  // Before a frame is dropped below: the graphs draw on indicators that belong to the frames.
  FreeFilterGraphs();
  if (aChannel) {
    tConsoleList* source = TypeSource(aChannel);
    DropEnlargedReadouts(this);
    // The rows are cleared now and taken again by AssignModuleControllers below, so the strips are
    // not given them in between. The flag goes back on at the end, for the real closing.
    ReassignToChannels = false;
    if (Channel) UnassignModuleControllers(Screen);
    DisconnectComponents(this);
    // The compressor section: the de-esser or the compressor; a multiband
    // type leaves the section as it is.
    const int type = CompressorType(source);
    // A frame that already fits is kept and merely bound to the new channel. Otherwise the wrong
    // one is dropped first, so the compressor and de-esser frames are not on the screen together.
    if (type == dmDeEsser) {
      DropDynamicsFrame(CompFrame);
      if (!DesserFrame) PlaceFrame(DesserFrame = new TExpDesserFrame(this), kCompTop);
    } else if (type == dmSingle) {
      DropDynamicsFrame(DesserFrame);
      if (!CompFrame) PlaceFrame(CompFrame = new TExpCompressorFrame(this), kCompTop);
    }
    // The gate section: the side-chain compressor (or expander) from mode
    // 2 on, else the gate.
    const int mode = GateMode(source);
    if (mode > gmDucker) {
      DropDynamicsFrame(GateFrame);
      if (!CompSCFrame) {
        PlaceFrame(CompSCFrame = new TExpSCCompressorFrame(this), GateTop);
        // After PlaceFrame, which would otherwise give the route label the general handler;
        // WireKey replaces what was set there.
        WireKey(CompSCFrame->SideChainButton, CompSCFrame->SCRouteLabel);
      }
      // Modes 2 and 3 share this frame, so a frame kept from one to the other needs its gain
      // control shown or hidden here and not just when it is made.
      CompSCFrame->ShowGain(mode != 3);
      CompSCFrame->SCRouteLabel->SetCaption("self");
    } else {
      DropDynamicsFrame(CompSCFrame);
      if (!GateFrame) {
        PlaceFrame(GateFrame = new TExpGateFrame(this), GateTop);
        WireKey(GateFrame->GateKeyButton, GateFrame->KeyRouteLabel);
      }
      // A kept frame may still show the previous channel's source; the name comes back through
      // RouteLabelValueChange when a route is set.
      GateFrame->KeyRouteLabel->SetCaption("self");
    }
    if (aChannel->Count() > 0)
      if (auto* first = static_cast<tModule*>(aChannel->Items(0)))
        EQChannelLabel->SetMessageHeader(StripHeader(255, first->ID.Module));
    // A stereo aux or group edited as one leg meters as one.
    int width = aChannel->ChannelStereoMode();
    const int group = aChannel->ChannelID() >> 8;
    if (width > 1 && (group == cgAuxOutputs || group == cgGroupOutputs) && !CopyToFolded) width = 1;
    // Before PositionMeters, since the frames may just have been replaced and the old meter
    // pointers would lead to freed controls.
    TakeFrameMeters();
    PositionMeters(width);
    LinkRouteLabel->SetCaption("none");
    // A talkback channel has no presets.
    PresetsButton->SetVisible(aChannel->ChannelID() >> 8 != cgTalkbackInput);
    ExpCopyToButton->SetVisible(PresetsButton->Visible() && group != cgPivex1);
    // Also before the rows are assigned, because AssignGateRow offers the link key to the bay only
    // if it is visible.
    ShowLinkControls(aChannel, width);
  }
  TChannelForm::SetChannel(aChannel);
  if (Channel) {
    FollowControllerCurves();
    AssignModuleControllers(Screen);
    auto* ch = dynamic_cast<tChannel*>(Channel);
    // Makes no graph when the filter module or the drawing area is missing. The graph stays one
    // pixel inside the area's edges.
    auto graph = [](tModule* Filters, tIndicator32* Area) -> tEQGraph* {
      if (!Filters || !Area) return nullptr;
      return new tEQGraph(Filters, gfx::TRect{1, 1, Area->Width() - 1, Area->Height() - 1}, Area, nullptr);
    };
    if (ch && DesserFrame) DesserEQGraph = graph(ch->FindModule(kDyn, 0), DesserFrame->FiltersGraphIndicator);
    TExpDynamicsFrame* gate = GateFrame ? static_cast<TExpDynamicsFrame*>(GateFrame) : CompSCFrame;
    if (ch && gate) GateEQGraph = graph(ch->FindModule(kDyn, 1), gate->FiltersGraphIndicator);
    FollowRoutingWindow();
    CheckLinkButton();
    // The pointers by the type and mode the sections were built for.
    SetMeterStandard(CurrentMeterStandard);
    tConsoleList* source = TypeSource(Channel);
    ShowThresholdPointers(CurrentMeterStandard, CompressorType(source), GateMode(source));
  }
  // On again for a null channel too, so that a later close hands the bay rows back to the strips.
  ReassignToChannels = true;
  // The window wanted on this screen follows to the channel shown.
  if (Channel && Screen >= 0 && Screen < int(ViewDynamicsGraphFlags.size()) && ViewDynamicsGraphFlags[size_t(Screen)]) {
    if (!DynamicsGraphForm) {
      // Setting the value does not open the window by itself here; the handler is called directly
      // and reads the 1 just set.
      ViewGraphButton->SetValue(1);
      ViewGraphButtonChange(ViewGraphButton);
    }
    if (DynamicsGraphForm) DynamicsGraphForm->SetChannel(Channel);
  }
}

// Collects pointers to the meters inside the current frames; they are borrowed, not owned. Band 0
// comes from the compressor or the de-esser, the three-band screen fills 0 to 2, and row 3 is the
// side-chain compressor's.
void TDynamicsForm::TakeFrameMeters() {
  MonoGRMeters = {};
  MonoGRHeaders = {};
  for (auto& row : SurroundGRMeters) row[0] = nullptr;
  auto take = [this](TExpDynamicsFrame* f, int band) {
    if (!f) return;
    MonoGRMeters[size_t(band)] = f->DynamicsGRMeter38;
    MonoGRHeaders[size_t(band)] = f->GRMeterHeader;
    SurroundGRMeters[size_t(band)][0] = f->SurroundGRMeter38;
  };
  take(CompFrame, 0);
  take(DesserFrame, 0);
  for (int band = 0; band < 3; ++band) take(BandFrames[size_t(band)], band);
  take(CompSCFrame, 3);
  // Legs 1 to 5 of a row whose section went go with it (they belong to
  // the screen, not the frame).
  for (auto& row : SurroundGRMeters)
    if (!row[0])
      for (size_t k = 1; k < row.size(); ++k) {
        // Emptied after the delete so that PositionMeters makes new copies from the first meter of
        // the section that comes next.
        delete row[k];
        row[k] = nullptr;
      }
}

// The copy stands 4 pixels right of its model in the same parent, but is owned by the screen.
// Names stay distinct because callers pass band * 10 + leg for reduction meters: band 3, leg 2
// ends in 32.
tVMeter32* TDynamicsForm::LegCopy(tVMeter32* Previous, const char* Name, int Leg) {
  auto* m = new tVMeter32(this);
  m->Name = std::string(Name) + std::to_string(Leg);
  CopyIndicatorProperties(Previous, m);
  m->SetBounds(Previous->Left() + 4, Previous->Top(), Previous->Width(), Previous->Height());
  m->SetParent(Previous->Parent());
  m->HelpContext = Previous->HelpContext;
  return m;
}

// Chooses between one meter, a pair and a row of legs. StereoMode up to 1 is single, 2 is a pair,
// and higher values give that many legs, at most 6. It sets the headers as well as the visibility,
// so it runs before the base class binds the channel.
void TDynamicsForm::PositionMeters(int StereoMode) {
  const int m = StereoMode;
  const int legs = m > 2 ? std::min(m, 6) : 0;
  // Where the labels go without legs: 8 pixels right of the start of the single reduction meter.
  // PlaceLegs gives another position when legs are shown.
  int labels = (MonoGRMeters[0] ? MonoGRMeters[0]->Left() : 32) + 8;
  auto hide = [](tVMeter32* v) {
    if (!v) return;
    v->SetVisible(false);
    v->SetMessageHeader(0);
  };
  auto show = [](tVMeter32* v, uint32_t Header) {
    v->SetMessageHeader(Header);
    v->SetVisible(true);
  };
  for (int band = 0; band < 4; ++band) {
    // Hidden behind the legs' meters, the single one is bound to nothing
    // and never refreshed.
    if (tVMeter32* mono = MonoGRMeters[size_t(band)]) {
      if (m < 3)
        show(mono, MonoGRHeaders[size_t(band)]);
      else
        hide(mono);
    }
    if (SurroundGRMeters[size_t(band)][0]) SurroundGRMeters[size_t(band)][0]->SetVisible(m > 2);
  }
  if (m <= 2) {
    for (tVMeter32* v : SurroundInputMeters) hide(v);
    for (auto& row : SurroundGRMeters)
      for (size_t k = 1; k < row.size(); ++k) hide(row[k]);
    for (auto& row : SurroundGRMeters) hide(row[0]);
  }
  if (m <= 1) {
    show(MonoInputMeter, StripHeader(48, kDyn));
    hide(LeftInputMeter);
    hide(RightInputMeter);
    // The scale's right edge comes out at the meter's left plus its width minus 9: for a meter at
    // 107 that is 6 wide, at 104, so 3 pixels stay free between them.
    MeterScale->SetLeft(MonoInputMeter->Left() - 9 - MeterScale->Width() + MonoInputMeter->Width());
  } else if (m == 2) {
    hide(MonoInputMeter);
    show(LeftInputMeter, StripHeader(48, kDyn));
    RightInputMeter->SetLeft(LeftInputMeter->Left() + 4);
    show(RightInputMeter, StripHeader(52, kDyn));
    MeterScale->SetLeft(LeftInputMeter->Left() - 9 - MeterScale->Width() + LeftInputMeter->Width());
  } else {
    hide(MonoInputMeter);
    hide(LeftInputMeter);
    hide(RightInputMeter);
    auto* ch = dynamic_cast<tChannel*>(ShownBefore);
    const uint16_t own = ch ? uint16_t(ch->ChannelID()) : 0, buss = ch ? ch->BussID() : 0;
    // Leg 0 is the channel itself; the others have consecutive identifiers starting at the buss,
    // so leg 3 is buss + 2.
    auto legID = [&](int k) { return k == 0 ? own : uint16_t(buss + k - 1); };
    for (int k = 0; k < 6; ++k) {
      if (k >= legs) {
        hide(SurroundInputMeters[size_t(k)]);
        continue;
      }
      // The loop goes upwards and leg 0 comes from the constructor, so the model for a missing leg
      // exists by now.
      if (!SurroundInputMeters[size_t(k)]) {
        SurroundInputMeters[size_t(k)] = LegCopy(SurroundInputMeters[size_t(k - 1)], "SurroundDynamicsInMeter", k);
        SurroundInputMeters[size_t(k)]->SetGradPositions({});
      }
      // The leg's channel identifier fills the upper 16 bits, so the meter follows that leg and
      // not the channel shown.
      show(SurroundInputMeters[size_t(k)], uint32_t(legID(k)) << 16 | StripHeader(48, kDyn));
    }
    for (int band = 0; band < 4; ++band) {
      auto& row = SurroundGRMeters[size_t(band)];
      if (!row[0]) continue;
      for (int k = 0; k < 6; ++k) {
        if (k >= legs) {
          hide(row[size_t(k)]);
          continue;
        }
        if (!row[size_t(k)]) row[size_t(k)] = LegCopy(row[size_t(k - 1)], "SurroundGRMeter", band * 10 + k);
        // By the leg's own compressor type: on the single-band screen a
        // de-esser leg shows the de-esser's band; on the three-band screen
        // a leg with a plain compressor meters it on the mid row alone.
        uint8_t b = uint8_t(band);
        // Here band is the row drawn on, while b is the band whose reduction is asked for; they
        // differ in the two cases below. A leg whose type cannot be found counts as a plain
        // compressor.
        int legType = dmSingle;
        if (band < 3 && TheConsole) {
          tControlID id(58, kDyn, 0, 0, 0);
          id.SetIDhi(legID(k));
          if (tController* t = TheConsole->FindControllerID(id)) legType = int(std::lround(t->OutputValue));
        }
        if (IsMultiBand && band < 3 && legType == dmSingle) {
          if (band != 2) {
            hide(row[size_t(k)]);
            continue;
          }
          b = 0;
        } else if (!IsMultiBand && band == 0 && legType != dmSingle) {
          b = 2;
        }
        // A leg's reduction bar is lit in one colour and, three pixels
        // wide, carries no marks (they would leave no bar).
        row[size_t(k)]->SetColourPositions(tNumberString(1, char(kLegGRColourPosition)));
        row[size_t(k)]->SetGradPositions({});
        show(row[size_t(k)], PackedGRHeader(legID(k), b));
      }
    }
    labels = PlaceLegs(legs);
    MeterScale->SetLeft(SurroundInputMeters[0]->Left() - 9 - MeterScale->Width() + SurroundInputMeters[0]->Width());
  }
  PlaceThresholdPointers(legs);
  SetGRMeterLabels(labels);
}

// Returns the position for the reduction labels, just right of the last leg's column, whether or
// not the legs were moved.
int TDynamicsForm::PlaceLegs(int Legs) {
  // The legs left to right as the channel's speakers stand: three in
  // order, four as 0 2 1 3, six as 0 2 1 5 3 4. The legs keep the single
  // meters' pitch: the sections' first column leaves no room for wider
  // gaps. Other widths keep the legs where their copies put them.
  static constexpr std::array<int, 6> kThree = {0, 1, 2}, kFour = {0, 2, 1, 3}, kSix = {0, 2, 1, 4, 5, 3};
  // The tables are indexed by leg and give its column, the reverse of the order listed above: with
  // six legs, leg 3 goes to column 4, leg 4 to column 5 and leg 5 to column 3. Five legs have no
  // table and stay where LegCopy put them.
  const std::array<int, 6>* slots = Legs == 3 ? &kThree : Legs == 4 ? &kFour : Legs == 6 ? &kSix : nullptr;
  const int grLeft = MonoGRMeters[0] ? MonoGRMeters[0]->Left() : 32;
  if (!slots) return grLeft + 1 + kLegPitch * Legs;
  for (int k = 0; k < Legs; ++k) {
    const int offset = kLegPitch * (*slots)[size_t(k)];
    if (tVMeter32* in = SurroundInputMeters[size_t(k)]) in->SetLeft(MonoInputMeter->Left() + offset);
    for (int band = 0; band < 4; ++band) {
      // Column 0 of a row stands where the band's single meter does.
      const int g0 = MonoGRMeters[size_t(band)] ? MonoGRMeters[size_t(band)]->Left() : grLeft;
      if (tVMeter32* g = SurroundGRMeters[size_t(band)][size_t(k)]) g->SetLeft(g0 + offset);
    }
  }
  return grLeft + 1 + kLegPitch * Legs;
}

// Labels 3 and 4 stand one pixel further left than 1 and 2. A frame without one of these labels is
// passed over for it.
void TDynamicsForm::SetGRMeterLabels(int Value) {
  for (TExpDynamicsFrame* f : std::initializer_list<TExpDynamicsFrame*>{CompFrame, CompSCFrame, DesserFrame,
                                                                         BandFrames[0], BandFrames[1], BandFrames[2]}) {
    if (!f) continue;
    for (int i = 1; i <= 4; ++i)
      if (auto* l = dynamic_cast<tKXLabel32*>(f->FindComponent("GRMeterLabel" + std::to_string(i))))
        l->SetLeft(i <= 2 ? Value : Value - 1);
  }
}

// Handles the reduction headers, which hold the parameter in the low byte, the band in the next
// and a channel identifier above: 0x0304020C is parameter 12, band 2, channel 0x0304. Other
// headers go to the base class.
tController* TDynamicsForm::GetMessageHeaderController(uint32_t aMessageHeader) const {
  const uint8_t parameter = uint8_t(aMessageHeader), band = uint8_t(aMessageHeader >> 8);
  if (parameter != 12 || band > 3) return TChannelForm::GetMessageHeaderController(aMessageHeader);
  tControlID id(12, kDyn, band, 0, 0);
  // A header with a non-zero top byte names its channel in full and is looked up even when no
  // channel is shown. Otherwise the channel's identifier fills in where the header has none.
  if (aMessageHeader >> 24) {
    id.SetIDhi(uint16_t(aMessageHeader >> 16));
    return TheConsole ? TheConsole->FindControllerID(id) : nullptr;
  }
  if (!Channel) return nullptr;
  id.SetIDhi(uint16_t(aMessageHeader >> 16 ? aMessageHeader >> 16 : Channel->ChannelID()));
  return TheConsole ? TheConsole->FindControllerID(id) : nullptr;
}

void TDynamicsForm::AssignChannelStrip(int aWS, int aStrip) {
  Screen = aWS;
  nStrip = uint8_t(aStrip);
  // Such a screen takes no fader-bay rows: AssignModuleControllers and UnassignModuleControllers
  // both return at once.
  if (aWS == 3) UsesTouchTurn = true;
}

// Row 1 holds the type key, an empty place and the compressor section from the third strip on; row
// 2 is the gate's. Null controls clear a place that another screen may have filled.
void TDynamicsForm::AssignModuleControllers(int aWS) {
  if (UsesTouchTurn || !ChannelFormHooks.AssignRowControls) return;
  const int S = StartStrip;
  const auto& assign = ChannelFormHooks.AssignRowControls;
  assign(aWS, 1, S, nullptr, CompTypeButton);
  assign(aWS, 1, S + 1, nullptr, nullptr);
  if (CompFrame)
    CompFrame->AssignRow(aWS, 1, S + 2);
  else if (DesserFrame)
    DesserFrame->AssignRow(aWS, 1, S + 2);
  AssignGateRow(aWS, 2);
  AssignedToRotaries = true;
}

void TDynamicsForm::AssignGateRow(int aWS, int aRow) {
  const int S = StartStrip;
  const auto& assign = ChannelFormHooks.AssignRowControls;
  assign(aWS, aRow, S, nullptr, GateModeButton);
  // The second place of the row is where CheckLinkButton looks for the key's light, so the two
  // have to change together.
  assign(aWS, aRow, S + 1, nullptr, CompLinkButton->Visible() ? CompLinkButton : nullptr);
  if (GateFrame)
    GateFrame->AssignRow(aWS, aRow, S + 2);
  else if (CompSCFrame)
    CompSCFrame->AssignRow(aWS, aRow, S + 2);
}

// Clears three rows over the screen's strips. The strips get their own controls back only with
// ReassignToChannels on; SetChannel and a change of screen kind turn it off because the rows are
// taken again at once.
void TDynamicsForm::UnassignModuleControllers(int aWS) {
  if (UsesTouchTurn) return;
  AssignedToRotaries = false;
  const auto& h = ChannelFormHooks;
  std::vector<TChannelForm*> strips;
  if (ReassignToChannels && h.SurfaceStripForms) strips = h.SurfaceStripForms(aWS);
  for (int s = StartStrip; s < StartStrip + kStrips; ++s)
    for (int row = 1; row <= 3; ++row) {
      // Cleared before the strip's AssignRow, which would otherwise have its controls wiped.
      // Strips count from 1 and the list from 0, hence s - 1.
      if (h.AssignRowControls) h.AssignRowControls(aWS, row, s, nullptr, nullptr);
      // The strip screen shown there puts its own controls of the row back.
      if (size_t(s - 1) < strips.size() && strips[size_t(s - 1)]) strips[size_t(s - 1)]->AssignRow(row);
    }
}

void TDynamicsForm::DisplayDynamicsForm(int) { AssignModules(); }

void TDynamicsForm::CheckAutoExpandFunctions(int, int) {
  // Sets the count only while the strip's popup timer runs: a ModulePopupTime of 5 gives 11. A
  // touch on this screen puts it back to 0 in WndProc.
  if (MainChannelForm && MainChannelForm->PopupTimerEnabled())
    MainChannelForm->DynamicsPopupTimerCount = 2 * IniSettings.ModulePopupTime + 1;
}

void TDynamicsForm::WndProc(sys::TMessage& msg) {
  // Noted before the base class handles the message, which it gets by reference and may change.
  const bool touch = msg.Msg == ui::UM_TOUCHSCREEN;
  TChannelForm::WndProc(msg);
  if (touch && MainChannelForm) MainChannelForm->DynamicsPopupTimerCount = 0;
}

// Finds the button that goes with a parameter. The band is read from bits 16 to 23 here, unlike
// the reduction headers, which have it in bits 8 to 15. On the gate, 10 or 126 and up lead to the
// key solo button and the rest to the on button.
tIndicator32* TDynamicsForm::GetAssociatedButton(uint32_t Header) {
  if (!Channel) return TChannelForm::GetAssociatedButton(Header);
  const uint8_t parameter = uint8_t(Header), band = uint8_t(Header >> 16);
  if (band == kGateBand) {
    if (GateFrame)
      return parameter == 10 || parameter >= 126 ? static_cast<tIndicator32*>(GateFrame->GateKeySoloButton)
                                                  : GateFrame->GateOnRoundButton;
    if (CompSCFrame) {
      if (parameter == 9 || parameter == 126 || parameter == 127) return CompSCFrame->GateKeySoloButton;
      if (parameter == 16) return CompSCFrame->AutoGainButton;
      return CompSCFrame->CompOnRoundButton;
    }
    return TChannelForm::GetAssociatedButton(Header);
  }
  if (CompFrame)
    return parameter == 9 || parameter == 16 ? CompFrame->AutoGainButton : CompFrame->CompOnRoundButton;
  if (DesserFrame)
    return parameter == 126 || parameter == 127 ? DesserFrame->DesserListenButton : DesserFrame->CompOnRoundButton;
  return TChannelForm::GetAssociatedButton(Header);
}

// Closed stops a second run and tells the destructor what is already done. The panel is not
// deleted here, since the call can come from the CLOSE key's own handler, which still has to
// return.
void TDynamicsForm::FormClose() {
  if (Closed) return;
  Closed = true;
  ReleaseCopyPanel();
  CloseGraphWindow();
  CloseRoutingWindow();
  if (MainChannelForm) MainChannelForm->DynamicsPopupTimerCount = 0;
  ClosePresetsList();
  UnassignModuleControllers(Screen);
  ClosePanelLater(this);
}

void TDynamicsForm::CompTypeButtonChange(ui::TObject*) {
  // Goes 0, 1, 2 and back to 0. SetValue moves the tally and Change then runs its handler, which
  // sends the new type to the controller.
  CompTypeTallyButton->SetValue(Wrap(CompTypeTallyButton->Value() + 1, 0, 2));
  CompTypeTallyButton->Change();
}

void TDynamicsForm::GateModeButtonChange(ui::TObject*) {
  // The expander is set elsewhere; from it the key goes to the gate.
  GateModeTallyButton->SetValue(Wrap(GateModeTallyButton->Value() + 1, 0, 2));
  GateModeTallyButton->Change();
}

void TDynamicsForm::CompTypeReadoutValueChange(ui::TObject*) {
  tController* c = BoundController(CompTypeReadout);
  if (!c) return;
  const int a = int(std::lround(CompTypeReadout->CurveValue()));
  // The flag marks a value shown because the control was just bound. Without this test the binding
  // done by a rebuild could ask for the next rebuild.
  if (!(c->Changes & chBindingEcho)) {
    const bool sectionWanted = a == dmDeEsser ? DesserFrame == nullptr : a == dmSingle ? CompFrame == nullptr : false;
    if ((a == dmMultiband) != IsMultiBand || sectionWanted) PostRebuild(Screen);
  }
  SetCompTypeReadouts();
}

void TDynamicsForm::SetCompTypeReadouts() {
  if (!BoundController(CompTypeReadout)) return;
  const int a = int(std::lround(CompTypeReadout->CurveValue()));
  tKXLabel32* selected = a == dmMultiband ? MultiTypeReadout : a == dmDeEsser ? DesserTypeReadout : CompTypeReadout;
  for (tKXLabel32* w : {CompTypeReadout, MultiTypeReadout, DesserTypeReadout}) {
    w->SetDisabledColour(w == selected ? kScreenRed : kScreenSilver);
    w->Invalidate();
  }
  // Three pixels below the label's top centres the mark on the text: labels at 44, 56 and 68 put
  // it at 47, 59 and 71.
  CompTypeIndicator->SetTop(selected->Top() + 3);
  // The key latches, so a press may have turned it off; setting 1 keeps it lit whatever the type.
  CompTypeButton->SetValue(1);
}

void TDynamicsForm::GateModeReadoutValueChange(ui::TObject*) {
  tController* c = BoundController(GateModeReadout);
  if (!c) return;
  const int m = int(std::lround(GateModeReadout->CurveValue()));
  const bool gateWanted = m < gmCompressor;
  // Only a change between the gate frame (modes 0 and 1) and the side-chain frame (2 and 3) needs
  // a rebuild. Going from 2 to 3 is settled on the spot by ShowGain below.
  if (gateWanted != (GateFrame != nullptr) && !(c->Changes & chBindingEcho)) PostRebuild(Screen);
  if (CompSCFrame) CompSCFrame->ShowGain(m != 3);
  tKXLabel32* selected = m == 1 ? DuckModeReadout : m == 2 ? CompModeReadout : m == 3 ? ExpModeReadout : GateModeReadout;
  for (tKXLabel32* w : {GateModeReadout, DuckModeReadout, CompModeReadout, ExpModeReadout}) {
    w->SetDisabledColour(w == selected ? kScreenRed : kScreenSilver);
    w->Invalidate();
  }
  GateModeIndicator->SetTop(selected->Top() + 3);
  GateModeButton->SetValue(1);
}

void TDynamicsForm::CloseGraphWindow() {
  TDynamicsGraphForm* w = DynamicsGraphForm;
  if (!w) return;
  // The member and the window's link to the key are cleared before Close, so that closing the
  // window finds neither to act on.
  DynamicsGraphForm = nullptr;
  w->CallingButton = nullptr;
  w->Close();
}

void TDynamicsForm::ViewGraphButtonChange(ui::TObject*) {
  CloseGraphWindow();
  if (ViewGraphButton->Value() != 0 && Channel) {
    auto* w = new TDynamicsGraphForm(Parent(), ViewGraphButton, this);
    // The window holds the address of this screen's member, so it has to be closed before the
    // screen goes; the destructor sees to that.
    w->SetVarPointer(&DynamicsGraphForm);
    DynamicsGraphForm = w;
    w->SetChannel(Channel);
    w->Show();
    w->BringToFront();
  }
  ViewDynamicsGraph(nullptr, 0, Screen, ViewGraphButton->Value(), true);
}

// Replaces the handlers PlaceFrame set: the key must first check for a source, and a touch on the
// route label opens the routing window instead of sending a value.
void TDynamicsForm::WireKey(tKXButton32* Key, tKXLabel32* Route) {
  Key->OnChange = [this](ui::TObject* s) { KeyButtonChange(s); };
  Route->OnChange = nullptr;
  Route->OnTouch = [this](ui::TObject* s) { RoutingButtonChange(s); };
  Route->OnValueChange = [this](ui::TObject* s) { RouteLabelValueChange(s); };
  Route->TouchRect = Grown(Route->BoundsRect(), 2, 2);
}

tKXLabel32* TDynamicsForm::KeyRouteLabelShown() const {
  if (GateFrame) return GateFrame->KeyRouteLabel;
  return CompSCFrame ? CompSCFrame->SCRouteLabel : nullptr;
}

void TDynamicsForm::CloseRoutingWindow() {
  if (RoutingForm) RoutingForm->Close();
  KeyRoutingButton->SetValue(0);
}

// A null Sender means the call comes from the code: the window is then opened or renewed, not
// toggled. A touch by the operator drops a key press that was waiting for a source.
void TDynamicsForm::RoutingButtonChange(ui::TObject* Sender) {
  if (Sender && Sender == CompLinkButton) {
    LinkButtonChange(Sender);
    return;
  }
  if (Sender) KeyButtonPressed = nullptr;
  if (Sender && RoutingForm && KeyRoutingButton->Value() != 0) {
    // A second touch on the label closes the window.
    KeyRoutingButton->SetValue(0);
    TChannelForm::RoutingButtonChange(KeyRoutingButton);
    return;
  }
  // The link window gives way to the key's.
  if (dynamic_cast<TLinkRoutingForm*>(RoutingForm)) CloseRoutingWindow();
  KeyRoutingButton->SetValue(1);
  TChannelForm::RoutingButtonChange(KeyRoutingButton);
  if (RoutingForm) {
    RoutingForm->fOnRouteChange = [this] { RouteChange(nullptr); };
    RoutingForm->SetLeft(Left());
    // The window stands directly above the screen; if it is taller than the room there, it starts
    // at 0 and overlaps.
    RoutingForm->SetTop(std::max(0, Top() - RoutingForm->Height()));
  } else {
    KeyRoutingButton->SetValue(0);
  }
}

void TDynamicsForm::RouteLabelValueChange(ui::TObject* Sender) {
  if (Sender && Sender == LinkRouteLabel) {
    LinkRouteLabelValueChange(Sender);
    return;
  }
  tKXLabel32* label = KeyRouteLabelShown();
  tController* c = label ? BoundController(label) : nullptr;
  if (!c) return;
  // The route is an integer carried in the float's bits, so it has to be cast back and not
  // rounded: a route of 1 is about 1.4e-45 as a float and would round to 0.
  const int32_t route = std::bit_cast<int32_t>(c->OutputValue);
  std::string text;
  if (route != 0) c->GetStringValue(false, text, c->OutputValue);
  label->SetCaption(route != 0 && !text.empty() ? text : "self");
  // The key pressed before a source was set goes on once one is.
  if (route != 0)
    if (tKXButton32* b = KeyButtonPressed) {
      // Forgotten before the key is switched, so that a further change of route does not switch it
      // on again.
      KeyButtonPressed = nullptr;
      b->SetValue(1);
      ControllerChange(b);
    }
}

void TDynamicsForm::KeyButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  tKXLabel32* label = KeyRouteLabelShown();
  if (!b || !label) return;
  tController* route = BoundController(label);
  if (route && std::bit_cast<int32_t>(route->OutputValue) > 0) {
    ControllerChange(b);
    return;
  }
  // No key source yet: the operator picks one first (an open link window
  // gives way).
  if (!RoutingForm || dynamic_cast<TLinkRoutingForm*>(RoutingForm)) RoutingButtonChange(nullptr);
  // The key goes back off until a source is chosen; RouteLabelValueChange then switches on the key
  // remembered here.
  b->SetValue(0);
  KeyButtonPressed = b;
}

// A stereo channel outside the busses gets neither key nor label; a stereo buss leg gets the key
// alone, as it links to its own partner. Other widths get both, except in the cgPivex1 group,
// which has none.
void TDynamicsForm::ShowLinkControls(tConsoleList* aChannel, int EffectiveStereoMode) {
  const int group = aChannel ? aChannel->ChannelID() >> 8 : 0;
  const bool pivex = group == cgPivex1;
  const bool legsOfABuss = IsBussOutputGroup(group) || group == cgBussLegs;
  const bool button = !pivex && (EffectiveStereoMode != 2 || legsOfABuss);
  CompLinkButton->SetVisible(button);
  CompLinkButton->SetEnabled(button);
  CompLinkButtonLabel->SetVisible(button);
  CompLinkButtonLabel->SetEnabled(button);
  LinkRouteLabel->SetVisible(EffectiveStereoMode != 2 && !pivex);
}

namespace {

// The link button links the two legs of the channel itself: a stereo
// channel, or a leg of a stereo buss.
bool LinksOwnLegs(tChannel* ch) {
  if (!ch) return false;
  tChannel* main = (ch->ChannelID() >> 8) == cgBussLegs ? ch->GetMainChannel() : nullptr;
  return ch->StereoMode() == 2 || (main && main->StereoMode() == 2);
}

}  // namespace

void TDynamicsForm::LinkButtonChange(ui::TObject*) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  tController* link = ch ? DynController(ch, 0, 0, kLinkParameter) : nullptr;
  // A second press closes the link window; the key window, when open,
  // gives way to the link.
  const bool linkWindowOpen = dynamic_cast<TLinkRoutingForm*>(RoutingForm) != nullptr;
  CloseRoutingWindow();
  if (ch && link && !linkWindowOpen) {
    if (!LinksOwnLegs(ch)) {
      OpenLinkWindow(link);
    } else if (!IsInputGroup(ch->ChannelID() >> 8)) {
      // A stereo input's legs are linked by the engine whatever is written.
      const uint32_t route = CompLinkButton->Value() != 0 ? uint32_t(ch->BussID()) << 16 : 0u;
      const bool option = ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
      link->SetFromSurface(option, std::bit_cast<float>(route));
    }
  }
  // Brings the key back in line with the controller, as a press that merely opened or closed the
  // window has latched it without a link being made or removed.
  CheckLinkButton();
}

bool TDynamicsForm::ForceMonoRoute(const tController* Route) const {
  const int group = Route ? Route->ID.ChannelType : 0;
  return (group == cgAuxOutputs || group == cgGroupOutputs) && !CopyToFolded;
}

void TDynamicsForm::OpenLinkWindow(tController* Link) {
  // Owned by the screen's owner and not by the screen, so it does not go with it by itself;
  // FormClose and the destructor close it.
  auto* w = new TLinkRoutingForm(Owner());
  w->FormCreate();
  w->nSurface = uint8_t(Screen);
  // On the bay beside the screen: inside the screen it would be clipped
  // to the screen's own area.
  if (ui::TWinControl* bay = Parent()) {
    w->SetParent(bay);
    w->SetParentRect();
  }
  w->SetVarPointer(&RoutingForm);
  RoutingForm = w;
  w->fOnRouteChange = [this] { RouteChange(nullptr); };
  w->SetRouteController(Link, ForceMonoRoute(Link));
  w->FixedTop = true;
  w->SetLeft(Left());
  w->SetTop(std::max(0, Top() - w->Height()));
  w->Show();
}

// Runs after a channel change. The key's window is opened afresh for the new channel; the link
// window stays if the new channel links to another source and is closed if its key is hidden or it
// links its own legs.
void TDynamicsForm::FollowRoutingWindow() {
  if (!RoutingForm) return;
  if (!dynamic_cast<TLinkRoutingForm*>(RoutingForm)) {
    if (KeyRoutingButton->Value() != 0) {
      KeyRoutingButton->SetValue(0);
      RoutingButtonChange(nullptr);
    }
    return;
  }
  auto* ch = dynamic_cast<tChannel*>(Channel);
  tController* link = ch && CompLinkButton->Visible() && !LinksOwnLegs(ch) ? DynController(ch, 0, 0, kLinkParameter)
                                                                           : nullptr;
  if (link)
    RoutingForm->SetRouteController(link, ForceMonoRoute(RoutingForm->RouteController));
  else
    CloseRoutingWindow();
}

void TDynamicsForm::RouteChange(ui::TObject*) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  tController* route = RoutingForm ? RoutingForm->RouteController : nullptr;
  if (!ch || !route) return;
  const bool option = Screen <= 15 && ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
  // Sends the route just chosen, still on its way in NextValue, to the channel and, with
  // CopyToFolded, for the fold as well.
  ch->CopyControllerUpdate(route->ID, route->NextValue, false, false, false, option, false, CopyToFolded);
  if (Screen >= 1 && Screen <= kSurfaceCount) EnableChannelUndo(Screen, Channel, CopyToFolded);
}

void TDynamicsForm::LinkRouteLabelValueChange(ui::TObject*) {
  tController* c = BoundController(LinkRouteLabel);
  if (!c) return;
  const int32_t route = std::bit_cast<int32_t>(c->OutputValue);
  std::string text;
  if (route != 0) c->GetStringValue(false, text, c->OutputValue);
  LinkRouteLabel->SetCaption(route != 0 && !text.empty() ? text : "none");
  // Left out while binding, since SetChannel calls CheckLinkButton itself once the channel is
  // connected.
  if (!(c->Changes & chBindingEcho)) CheckLinkButton();
}

// Sets the key on the screen and then its light on the fader bay. Screens with touch-turn hold no
// rows, and a missing hook means no bay to light, so both stop after the first part.
void TDynamicsForm::CheckLinkButton() {
  tController* c = Channel ? DynController(Channel, 0, 0, kLinkParameter) : nullptr;
  // The value on its way counts: a press shows at once, not a tick later.
  const bool on = c && std::bit_cast<int32_t>(c->NextValue) > 0;
  CompLinkButton->SetValue(on ? 1 : 0);
  const auto& h = ChannelFormHooks;
  if (UsesTouchTurn || !h.RowControlNumbers || !h.SurfaceSwitchControl || !h.SetSwitchLED) return;
  for (int surface : kBaySurfaces)
    for (int row = 1; row <= 3; ++row) {
      int rotary = 0, sw = 0;
      // Lights a switch only if it is assigned to this screen's own link key; the same place may
      // belong to a strip or another screen by now.
      if (h.RowControlNumbers(row, StartStrip + 1, rotary, sw) && h.SurfaceSwitchControl(surface, sw) == CompLinkButton)
        h.SetSwitchLED(surface, sw, on);
    }
}

void TDynamicsForm::ClosePresetsList() {
  // The presets list of the screen's surface goes with the screen.
  if (Screen < 0 || Screen >= int(PresetsForms.size())) return;
  if (TPresetsForm* presets = PresetsForms[size_t(Screen)]) {
    // The slot is emptied first, so nothing that runs during the close finds the list there.
    PresetsForms[size_t(Screen)] = nullptr;
    presets->FormClose();
  }
}

void TDynamicsForm::PresetsButtonChange(ui::TObject*) {
  if (Channel && StripPanelFactories.DisplayPresetsForm) StripPanelFactories.DisplayPresetsForm(*this, kDyn, Top());
}

void TDynamicsForm::ReleaseCopyPanel() {
  // The copy panel may outlive this screen, so it must let go of the key before the key is freed.
  if (auto* copy = OpenPanels().Find<IChannelCopyPanel>()) copy->ForgetCallingButton(ExpCopyToButton);
}

void TDynamicsForm::CopyToButtonChange(ui::TObject*) {
  if (auto* open = OpenPanels().Find<IChannelCopyPanel>()) {
    // The key pressed again stays as the operator left it.
    open->ForgetCallingButton(ExpCopyToButton);
    open->CloseCopyPanel();
  }
  if (ExpCopyToButton->Value() != 0 && Channel && StripPanelFactories.OpenChannelCopyForm)
    StripPanelFactories.OpenChannelCopyForm(*this, ExpCopyToButton, kDyn);
}

void TDynamicsForm::DynUndoButtonChange(ui::TObject*) { ToggleChannelUndo(Screen, Channel, CopyToFolded, true); }

// Makes the strips able to open these screens; until it has run, this factory is not in place. The
// new screen belongs to the strip's owner, and the strip gets it as a plain TChannelForm.
void InstallDynamicsForms() {
  RegisterDynamicsGraphCommands();
  StripPanelFactories.CreateDynamicsForm = [](TChannelForm& Strip, bool Multiband,
                                              int RowAssigned) -> TChannelForm* {
    TDynamicsForm* f = Multiband ? new TDynamicsMultibandForm(Strip.Owner()) : new TDynamicsForm(Strip.Owner());
    f->RowAssigned = RowAssigned;
    return f;
  };
}
