/*
 * Builds one channel strip as a stack of section frames and ties their indicators to the
 * controllers of the channel shown. A message header names a controller by parameter, module and
 * band; binding tables and CreateSends set the headers, and SetChannel connects them to a channel.
 * User changes run through ControllerChange or UpdateController to the controller, and controller
 * values come back through OnValueChange handlers, which set captions, visibility and sometimes
 * new headers. The constructor must set headers first, then general handlers, then special ones.
 * Pellark sections, aux rows, panners and the external frame share the strip's height, so their
 * visibility and positions depend on each other.
 */
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"

#include "screens/strips/VorneFrames.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/lib/Globals.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ControlID.h"
#include "core/model/ModuleTypes.h"
#include "screens/strips/StripRows.h"
#include "ui/kit/ButtonList.h"
#include "core/modules/FaderModule.h"
#include "extcontrol/frames/ExternalFrames.h"
#include "extcontrol/frames/ObjectJoysticks.h"
#include "core/model/RackTable.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "screens/strips/SectionFrames.h"
#include "ui/kit/BitmapsUnit.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Joystick32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"

namespace {

// The Pellark processing's positions in the channel, as the list offers
// them, and the list's closing note, which is never chosen.
constexpr std::pair<const char*, int> kVornePositions[] = {
    {"pre-proc", 5}, {"pre-EQ/dyn", 4}, {"mid-EQ/dyn", 3}, {"pre-fader", 2}, {"post-fader", 0}};
constexpr int kVorneNoteEntry = 255;
// Used for the inserts, module mtInsert with band 0 or 1, to find which positions they occupy.
constexpr uint8_t kPositionParameter = 225;
constexpr gfx::TColor kVornePositionColour = 0x404040, kVornePositionOpenColour = 0xC55031;  // RGB 64,64,64; 49,80,197

// Makes a section with the form as both owner and parent, at the left edge. The name is given
// before the caller binds or wires anything.
template <class F>
F* Section(TInputChannelForm* form, const char* name, int top, int height, int width = TInputChannelForm::kWidth) {
  auto* f = new F(form);
  f->Name = name;
  f->SetBounds(0, top, width, height);
  f->SetParent(form);
  return f;
}

// The controllers the sections show, by control name: module, parameter,
// band (255: the section's own band).
struct tBinding {
  // Must equal the component's own Name inside the frame. Bind skips a name it can't find, so a
  // misspelt entry gives no error, just an indicator without a controller.
  const char* Name;
  uint8_t Module, Parameter, Band;
};
constexpr uint8_t kOwnBand = 255;

// Several indicators may share one controller: big trim, small trim and trim readout all show
// module 1, parameter 1, and the route decides which of the trims is seen. The bands start at 0,
// the main input; InputFrameAltInputButtonValueChange moves some of these entries to band 1.
constexpr tBinding kInputBindings[] = {
    {"InputRouteLabel", 1, 0, 0},      {"InputGain", 1, 134, 0},        {"BigInputTrim", 1, 1, 0},
    {"SmallInputTrim", 1, 1, 0},       {"TrimReadout", 1, 1, 0},        {"PhaseTallyButton", 1, 2, 0},
    {"AltInputButton", 1, 14, 0},      {"AltInputTallyButton", 1, 14, 0}, {"GainTrackButton", 1, 20, 0},
    {"Phantom48Button", 1, 131, 0},    {"InputPadChButton", 1, 137, 0}, {"InputTubeBias", 1, 17, 0},
    {"InputTubeDrive", 1, 18, 0},      {"InputTubeOnButton", 1, 19, 0}, {"InputMeter", 1, 48, 0},
    {"RightInputMeter", 1, 52, 0},     {"InputDelayOnButton", 9, 7, 0}, {"InputCoarseDelay", 9, 8, 0},
    {"InputFineDelay", 9, 23, 0},      {"InputSafeTallyButton", 12, 241, 0},
};
// Band 0 is the high filter and band 1 the low one; slider and readout of a filter share parameter
// 5.
constexpr tBinding kFilterBindings[] = {
    {"HiFilterButton", 7, 3, 0}, {"HiFilterFreq", 7, 5, 0}, {"HiFilterReadout", 7, 5, 0},
    {"LoFilterButton", 7, 3, 1}, {"LoFilterFreq", 7, 5, 1}, {"LoFilterReadout", 7, 5, 1},
};
// Serves both insert frames. The three entries with kOwnBand become band 0 for insert A and band 1
// for insert B, while the safe tally names the same controller in both.
constexpr tBinding kInsertBindings[] = {
    {"InsertButton", 8, 2, kOwnBand}, {"SendRouteLabel", 8, 254, kOwnBand}, {"ReturnRouteLabel", 8, 0, kOwnBand},
    {"InsertSafeTallyButton", 12, 248, 0},
};
constexpr tBinding kEQBindings[] = {
    {"EQOnButton", 4, 2, 0}, {"EQSafeTallyButton", 12, 244, 0},
};
constexpr tBinding kCompressorBindings[] = {
    {"CompOnButton", 5, 2, 0},       {"CompThreshold", 5, 57, 0},        {"CompThreshReadout", 5, 57, 0},
    {"CompGain", 5, 56, 0},          {"CompGainReadout", 5, 56, 0},      {"DynamicsGR1Meter", 5, 12, 0},
    {"CompIndicator", 5, 14, 0},     {"DynamicsInMeter", 5, 48, 0},      {"LeftDynamicsInMeter", 5, 48, 0},
    {"RightDynamicsInMeter", 5, 52, 0}, {"SurroundLDynamicsInMeter", 5, 48, 0}, {"SurroundCDynamicsInMeter", 5, 50, 0},
    {"SurroundRDynamicsInMeter", 5, 52, 0}, {"DynamicsMultiTallyButton", 5, 58, 0}, {"DesserThreshold", 5, 57, 0},
    {"DesserIndicator", 5, 14, 2},   {"Comp1Indicator", 5, 14, 1},       {"Comp2Indicator", 5, 14, 0},
    {"DynamicsSafeTallyButton", 12, 245, 0},
};
// The gate section shows dynamics band 3. The gate threshold and the side-chain compressor
// threshold are the same controller, parameter 14, because the section serves either use according
// to its mode.
constexpr tBinding kGateBindings[] = {
    {"GateOnButton", 5, 2, 3},     {"GateThreshold", 5, 14, 3},      {"GateThreshReadout", 5, 14, 3},
    {"SCCompThreshold", 5, 14, 3}, {"GateRedInd", 5, 13, 3},         {"GateModeTallyButton", 5, 11, 3},
    {"DynamicsGR4Meter", 5, 12, 3}, {"ExtKeyLabel", 5, 55, 0},       {"DynamicsSafeTallyButton", 12, 245, 0},
};
constexpr tBinding kRoutingBindings[] = {
    {"ChannelLabel", 1, 255, 0},        {"MuteButton", 12, 34, 0},          {"FaderTotReadout", 12, 8, 0},
    {"ControlGroupsLabel", 12, 27, 0},  {"CGMuteButton", 12, 28, 0},        {"GangButton", 12, 5, 0},
    {"SafeButton", 12, 240, 0},         {"KillButton", 12, 2, 0},           {"LinkButton", 12, 12, 0},
    {"Panner", 13, 35, 0},              {"PanReadout", 13, 35, 0},          {"LCRBlend", 13, 7, 0},
    {"PanPosButton", 13, 20, 0},        {"DirectRouteLabel", 14, 254, 0},   {"DirectButton", 14, 61, 0},
    {"BussRouteLabel", 3, 10, 0},       {"BussRouteTallyButton", 3, 10, 0}, {"BussSafeTallyButton", 12, 243, 0},
    {"FaderSafeTallyButton", 12, 246, 0}, {"PanSafeTallyButton", 12, 247, 0}, {"OutputSafeTallyButton", 12, 249, 0},
};
constexpr tBinding kFaderBindings[] = {
    {"Fader", 12, 33, 0},         {"MuteButton1", 12, 29, 0},         {"LCDButton", 12, 3, 0},
    {"RedInd", 12, 18, 0},        {"GreenInd", 12, 19, 0},            {"StatusLabel", 12, 253, 0},
    {"AuxToMastersButton", 12, 16, 0}, {"AlternateSoloButton", 12, 228, 0}, {"InputMeter", 1, 48, 0},
};

// The design positions of the sections that the strip moves.
constexpr int kAuxSendsTop = 385, kAuxSendsDesignHeight = 252, kAuxSendsWidth = 140;
// The talk section's 594 + 43 ends at 637, where the routing section begins.
// UpdateAuxSendsFrameHeight replaces this top before the constructor ends.
constexpr int kTalkDirectTop = 594, kSurroundPanTop = 595;
// Aux send level off, and the send's controls by parameter.
constexpr float kSendOff = -150.0f;
// These are the low byte of a send's header; the aux number sits in bits 16 to 23.
constexpr uint8_t kSendLevel = 1, kSendOn = 2;
// The headers of the two gain readouts: analog gain (M1 P134) and trim
// (M1 P1), the main or alternative input in the band byte.
constexpr uint32_t kAnalogGainHeader = 390, kTrimHeader = 257;
// Socket types whose inputs have an analog gain stage.
constexpr int kAnalogGainSocketTypes[] = {1, 2, 10, 21, 22, 24, 35, 80, 81, 84, 85};
// A press of the talk key shorter than this (ticks of 10 ms) latches.
constexpr uint32_t kTalkLatchTicks = 50;
// A send's KLANG level and unmute, in place of its level and on.
constexpr uint8_t kKlangLevel = 12, kKlangUnmute = 13;
// The pan slider's mark while the aux pan follows the channel pan.
constexpr gfx::TColor kLinkedPanMark = 255;
constexpr gfx::TColor kSafeLabelColour = 216;

// Goes by the end of the name: "TrimReadout" qualifies, "ReadoutdB" does not. The aux row copies
// end in their row number, as in "AuxSendReadout1", so they don't qualify either and WireHandlers
// gives them their handler itself.
bool IsReadout(const tIndicator32* c) {
  const std::string& n = c->Name;
  return dynamic_cast<const tKXLabel32*>(c) && c->MessageHeader() != 0 && n.size() > 7 &&
         n.compare(n.size() - 7, 7, "Readout") == 0;
}

// Sets headers and nothing more; controllers are connected later, when a channel is bound. It must
// run before WireChanges, which passes over indicators whose header is 0 when it hands out change
// handlers.
template <size_t N>
void Bind(ui::TComponent* Frame, const tBinding (&Table)[N], uint8_t OwnBand = 0) {
  for (const tBinding& b : Table)
    if (auto* c = dynamic_cast<tIndicator32*>(Frame->FindComponent(b.Name)))
      c->SetMessageHeader(StripHeader(b.Parameter, b.Module, b.Band == kOwnBand ? OwnBand : b.Band));
}

// Rounds to the nearest whole number, halves away from zero, so a state stored as a float such as
// 0.9999 still reads as 1.
int Rounded(float v) { return int(std::lround(v)); }

// A pan background of the bitmaps form (none before the form exists).
gfx::TBitmap32* PanBackground(const char* Name) {
  if (!BitmapsForm) return nullptr;
  auto* holder = dynamic_cast<tIndicator32*>(BitmapsForm->FindComponent(Name));
  return holder ? holder->Glyphs() : nullptr;
}

constexpr uint8_t kPanParameter = 35;

// Looks up the control in the library under the input channel type. Null means that there is no
// entry, and callers then keep the curve the control already has.
const tResponseSeed* LibrarySeed(uint8_t Parameter, uint8_t Module) {
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(Parameter, Module, 0, 0, cgInputs1));
  return lib ? lib->ResponseSeed : nullptr;
}

// A copy of a row control one row further down.
template <class T>
T* CopyRowControl(T* Model, const std::string& Name, int Row, int Top) {
  // Takes the model's owner, so a copied aux control belongs to the aux frame.
  // ChooseTouchTurnTarget relies on that owner to recognise a row control.
  auto* c = new T(Model->Owner());
  // The copy keeps a glyph strip of its own: the model's may still go
  // when the form's controls are loaded.
  c->SetGlyphShared(false);
  CopyIndicatorProperties(Model, c);
  c->Tag = 0;  // the model's binding is not the copy's
  c->Name = Name + std::to_string(Row);
  // The row number is what SendRowOf reads back from the sender of an event, so a copy without it
  // would act on the wrong row.
  c->HelpContext = Row;
  c->SetBounds(Model->Left(), Top, Model->Width(), Model->Height());
  c->SetCurveMin(Model->CurveMin());
  c->SetCurveMax(Model->CurveMax());
  c->SetCurveType(Model->CurveType());
  c->TouchRect = Model->TouchRect;
  // The touch area moves by the same distance as the control. An area that the caller emptied
  // stays empty, since its top and bottom move together.
  c->TouchRect.Top += Top - Model->Top();
  c->TouchRect.Bottom += Top - Model->Top();
  return c;
}

// Replaces bits 16 to 23 and keeps the rest: header 0x00000201 with aux 3 becomes 0x00030201.
uint32_t RowHeader(const tIndicator32* Model, uint8_t AuxNumber) {
  return (Model->MessageHeader() & 0xFF00FFFFu) | uint32_t(AuxNumber) << 16;
}

}  // namespace

TInputChannelForm::TInputChannelForm(ui::TComponent* Owner, int aScreen) : TChannelForm(Owner, nullptr, aScreen) {
  Name = "InputChannelForm";
  SetBounds(0, 0, kWidth, kHeight);
  // The strip's own background lies under every section.
  auto* background = new ui::TImage32(this);
  background->Name = "BackgroundImage";
  background->SetBounds(0, 0, kWidth, kHeight);
  background->SetParent(this);
  // The meter section takes the same place as the input and filter sections together, 85 + 52 =
  // 137 high. It therefore starts hidden, and DisplayChannelMeterFrame shows either it or those
  // two.
  InputFrame = Section<TInputFrame>(this, "InputFrame", 0, 85);
  ChannelMeterFrame = Section<TChannelMeterFrame>(this, "ChannelMeterFrame", 0, 137);
  ChannelMeterFrame->SetVisible(false);
  FiltersFrame = Section<TFiltersFrame>(this, "FiltersFrame", 85, 52);
  InsertAFrame = Section<TInsertFrame>(this, "InsertAFrame", 137, 27);
  EQFrame = Section<TEQFrame>(this, "EQFrame", 164, 76);
  CompressorFrame = Section<TCompressorFrame>(this, "CompressorFrame", 240, 71);
  GateFrame = Section<TGateFrame>(this, "GateFrame", 311, 47);
  InsertBFrame = Section<TInsertFrame>(this, "InsertBFrame", 358, 27);
  InsertBFrame->InsertLabel->SetCaption("insert B");
  AuxSendsFrame = Section<TAuxSendsFrame>(this, "AuxSendsFrame", kAuxSendsTop, kAuxSendsDesignHeight, kAuxSendsWidth);
  TalkDirectFrame = Section<TTalkDirectFrame>(this, "TalkDirectFrame", kTalkDirectTop, 43);
  TalkDirectFrame->SetVisible(false);
  SurroundPanFrame = Section<TSurroundPanFrame>(this, "SurroundPanFrame", kSurroundPanTop, 76);
  SurroundPanFrame->SetVisible(false);
  BussRoutingFrame = Section<TBussRoutingFrame>(this, "BussRoutingFrame", 637, 132);
  FaderMuteFrame = Section<TFaderMuteFrame>(this, "FaderMuteFrame", 769, 338);
  Bind(InputFrame, kInputBindings);
  Bind(FiltersFrame, kFilterBindings);
  // The last argument fills in kOwnBand, which makes the two frames built from one table show
  // different inserts.
  Bind(InsertAFrame, kInsertBindings, 0);
  Bind(InsertBFrame, kInsertBindings, 1);
  Bind(EQFrame, kEQBindings);
  // The band tallies are reached by index instead of by name, with the EQ band in the header.
  // Entries may be null, hence the tests.
  for (uint8_t b = 0; b < 4; ++b) {
    if (tKXButton32* t = EQFrame->BandOnTallyButtons[b]) t->SetMessageHeader(StripHeader(3, 4, b));
    if (tKXButton32* t = EQFrame->DynamicTallyButtons[b]) t->SetMessageHeader(StripHeader(125, 4, b));
  }
  Bind(CompressorFrame, kCompressorBindings);
  Bind(GateFrame, kGateBindings);
  Bind(BussRoutingFrame, kRoutingBindings);
  Bind(FaderMuteFrame, kFaderBindings);
  MainFaderFrame = FaderMuteFrame;
  ChannelLabel = BussRoutingFrame->ChannelLabel;
  EQGraphIndicator = EQFrame->EQGraphIndicator;
  if (VorneAvailable) {
    DisplayVorneViewFrame();
    CreateVorneFrames();
  }
  // Has to come before the wiring below, so that the copied rows exist when handlers are handed
  // out.
  CreateSends();
  // The general wiring must precede WireHandlers. WireHandlers deliberately leaves some OnChange
  // handlers empty, such as that of the talk key; run the other way round, WireChanges would fill
  // an empty one again on any control with a header.
  WireChanges(this);
  WireHandlers();
  SetSectionKinds();
  // The surface rows: input gain, the first two aux levels and the pan,
  // the pan row keeping its own control.
  AssignedRowIDs = {kAnalogGainHeader, StripHeader(kSendLevel, mtAuxSend), StripHeader(kSendLevel, mtAuxSend, 1),
                    StripHeader(kPanParameter, mtPanner)};
  AssignedRowLocked[3] = true;
  AssignMouseHandlerAndVisualProperties(this);
  SetFaderResponse(ActiveBackstopOffset() != 0);
  // Set before SetMaxSendVisible, which chooses the number of aux rows from it. Without a console
  // it is 0, which counts as stereo.
  MaxBussMode = uint8_t(TheConsole ? TheConsole->MaxSurroundMode() : 0);
  SetMaxSendVisible();
  ui::NotifyLoaded(this);
}

// Walks the container and the frames nested in it, and fills in handlers where none is set, so a
// handler given earlier survives. A readout gets the text handler first, and the rotary test after
// it then finds the slot taken.
void TInputChannelForm::WireChanges(ui::TComponent* Container) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c)) {
      if (ind->MessageHeader() != 0 && !ind->OnChange)
        ind->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
      // Readouts show their controller's value as text.
      if (IsReadout(ind) && !ind->OnValueChange)
        ind->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
      // A rotary that the touch-turn encoder moves writes its controller.
      if (dynamic_cast<tRotary32*>(ind) && ind->MessageHeader() != 0 && !ind->OnValueChange)
        ind->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
    } else if (dynamic_cast<ui::TFrame*>(c)) {
      WireChanges(c);
    }
  }
}

void TInputChannelForm::SetSectionKinds() {
  // What a touch on a section opens: the module type the section shows,
  // with the insert's and the dynamics band's own number above it.
  const std::pair<ui::TFrame*, int> kinds[] = {
      {InputFrame, mtInput},           {ChannelMeterFrame, mtInput},   {FiltersFrame, mtInputFilters},
      {InsertAFrame, mtInsert},        {InsertBFrame, mtInsert | 1 << 8}, {EQFrame, mtEQ},
      {CompressorFrame, mtDynamics},   {GateFrame, mtDynamics | 1 << 8}, {AuxSendsFrame, mtAuxSend},
      {TalkDirectFrame, mtFader},      {SurroundPanFrame, mtPanner},  {BussRoutingFrame, mtOutputRouting},
      {FaderMuteFrame, mtFader},
  };
  for (const auto& [frame, kind] : kinds) frame->HelpContext = kind;
  // These frames exist only when the Pellark processing is available, so null ones are skipped.
  // The filters open the same panel as the pre-amp.
  const std::pair<ui::TFrame*, int> vorne[] = {
      {VornePreAmpFrame, mtVornePreAmp},          {VorneFiltersFrame, mtVornePreAmp}, {VorneEQFrame, mtVorneEQ},
      {VorneCompressorFrame, mtVorneCompressor}, {VorneGateFrame, mtVorneGate},
  };
  for (const auto& [frame, kind] : vorne)
    if (frame) frame->HelpContext = kind;
}

void TInputChannelForm::OutputTouched(int X, int Y, int RouteView) {
  // With an external processor placing the channel and no surround panner
  // shown, the stereo panner's area stands for the processor's panel.
  auto* ch = dynamic_cast<tChannel*>(Channel);
  // The comparison below uses heights in the strip's own coordinates: the routing section's top
  // plus the panner's bottom edge within it. X plays no part, so the whole width above that edge
  // counts as the panner's area.
  tIndicator32* panner = BussRoutingFrame->Panner;
  if (RouteView == 0 && !SurroundPanFrame->Visible() && ch && ch->DataRec.ExternalControllers != 0 && panner &&
      Y < BussRoutingFrame->Top() + panner->Top() + panner->Height()) {
    PannerTouched();
    return;
  }
  TChannelForm::OutputTouched(X, Y, RouteView);
}

// Works as a toggle: an open external panel on this screen is closed whatever the channel is, and
// it is opened only for a channel with an external controller.
void TInputChannelForm::PannerTouched() {
  if (ScreenPanel(Screen, tStripPanel::External)) {
    CloseScreenPanel(Screen, tStripPanel::External);
    return;
  }
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (ch && ch->DataRec.ExternalControllers != 0) DisplayExternalForm();
}

void TInputChannelForm::WireHandlers() {
  // Called for both filter sections, though the second is null without Pellark processing.
  WireFilterReadouts(FiltersFrame);
  WireFilterReadouts(VorneFiltersFrame);
  if (VorneGateFrame) {
    tKXButton32* position = VorneGateFrame->VornePositionButton;
    position->OnTouch = [this](ui::TObject* s) { VornePositionButtonTouch(s); };
    // The touch handler opens the list, and the choice from the list writes the controller, so the
    // press itself must not write the button's value.
    position->OnChange = nullptr;
    position->OnValueChange = [this](ui::TObject* s) { VornePositionButtonValueChange(s); };
  }
  FaderMuteFrame->MuteButton1->OnChange = [this](ui::TObject* s) { DisplayMuteChange(s); };
  FaderMuteFrame->Fader->OnTouch = [this](ui::TObject* s) { FaderMuteFrameFaderTouch(s); };
  FaderMuteFrame->Fader->OnRelease = [this](ui::TObject* s) { FaderMuteFrameFaderTouch(s); };
  InputFrame->InputRouteLabel->OnValueChange = [this](ui::TObject* s) { InputFrameInputRouteLabelValueChange(s); };
  InputFrame->AltInputButton->OnChange = [this](ui::TObject* s) { InputFrameAltInputButtonChange(s); };
  InputFrame->AltInputTallyButton->OnValueChange = [this](ui::TObject* s) { InputFrameAltInputButtonValueChange(s); };
  // The right phase button may be missing, hence the test. Both buttons run the same handler,
  // which steps one shared state.
  for (tKXButton32* b : {InputFrame->PhaseButton, InputFrame->RightPhaseButton})
    if (b) b->OnChange = [this](ui::TObject* s) { InputFramePhaseButtonChange(s); };
  InsertAFrame->InsertButton->OnChange = [this](ui::TObject* s) { InsertButtonChange(s, 0); };
  InsertBFrame->InsertButton->OnChange = [this](ui::TObject* s) { InsertButtonChange(s, 1); };
  for (TInsertFrame* f : {InsertAFrame, InsertBFrame})
    for (tKXLabel32* l : {f->SendRouteLabel, f->ReturnRouteLabel})
      l->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  GateFrame->ExtKeyLabel->OnValueChange = [this](ui::TObject* s) { GateFrameExtKeyLabelValueChange(s); };
  WireDynamicsHandlers();
  BussRoutingFrame->LinkButton->OnChange = [this](ui::TObject* s) { BussRoutingFrameLinkButtonChange(s); };
  BussRoutingFrame->LinkButton->OnValueChange = [this](ui::TObject* s) { BussRoutingFrameLinkButtonValueChange(s); };
  BussRoutingFrame->GangButton->OnValueChange = [this](ui::TObject* s) { BussRoutingFrameGangButtonValueChange(s); };
  ChannelLabel->OnChange = [this](ui::TObject* s) { ChannelLabelChange(s); };
  ChannelLabel->OnValueChange = [this](ui::TObject* s) { ChannelLabelValueChange(s); };
  BussRoutingFrame->FaderTotReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  BussRoutingFrame->BussRouteLabel->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  SurroundPanFrame->Joystick->OnChange = [this](ui::TObject* s) { SurroundPanFrameJoystickChange(s); };
  SurroundPanFrame->PanFBSlider->OnValueChange = [this](ui::TObject* s) { SurroundPanFramePanFBSliderValueChange(s); };
  SurroundPanFrame->SubRouteButton->OnChange = [this](ui::TObject* s) {
    ControllerChange(s);
    SetPanBackground();
  };
  SurroundPanFrame->SubRouteButton->OnValueChange = [this](ui::TObject*) { SetPanBackground(); };
  tKXButton32* talk = TalkDirectFrame->TalkToDirectButton;
  talk->OnTouch = [this](ui::TObject* s) { TalkDirectFrameTalkToDirectButtonTouch(s); };
  talk->OnRelease = [this](ui::TObject* s) { TalkDirectFrameTalkToDirectButtonRelease(s); };
  talk->OnChange = nullptr;  // the touch and the release send it
  AuxSendsFrame->AuxSafeTallyButton->OnValueChange = [this](ui::TObject* s) {
    AuxSendsFrameAuxSafeTallyButtonValueChange(s);
  };
  // Replaces what WireChanges gave the rows. The handlers are shared by all rows and find theirs
  // through SendRowOf; with no aux outputs Sends is empty and nothing is wired.
  for (tSendRow& r : Sends) {
    r.On->OnChange = [this](ui::TObject* s) { AuxSendsFrameAuxOnButtonChange(s); };
    r.On->OnValueChange = [this](ui::TObject* s) { AuxSendsFrameAuxOnButtonValueChange(s); };
    r.NodeSolo->OnValueChange = [this](ui::TObject* s) { AuxSendsFrameAuxOnButtonValueChange(s); };
    for (tKXButton32* t : {r.MixSafe, r.NodeSafe})
      t->OnValueChange = [this](ui::TObject* s) { AuxSendsFrameAuxSafeTallyButtonValueChange(s); };
    r.LinkPan->OnValueChange = [this](ui::TObject* s) { AuxSendsFrameAuxLinkPanTallyButtonValueChange(s); };
    r.Pivex->OnValueChange = [this](ui::TObject* s) { AuxSendsFrameAuxPivexProcessingIndicatorValueChange(s); };
    r.Klang->OnChange = [this](ui::TObject* s) { AuxSendsFrameKlangIndicatorButtonChange(s); };
    r.Klang->OnValueChange = [this](ui::TObject* s) { AuxSendsFrameKlangIndicatorButtonValueChange(s); };
    r.KlangSolo->OnValueChange = [this](ui::TObject* s) { AuxSendsFrameKlangIndicatorButtonValueChange(s); };
    r.Readout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  }
}

// --- aux sends -------------------------------------------------------------------------------

void TInputChannelForm::CreateSends() {
  // Builds one row for each aux output, in the order of the group, so Sends[i] belongs to
  // auxes->Channel(i). SwitchKlangAssignment depends on that match. Row 0 uses the controls
  // designed into the frame and the later rows are copies. The frame brings the parameter and
  // module of its headers, and this method adds the aux number.
  TAuxSendsFrame* f = AuxSendsFrame;
  tGroup* auxes = TheConsole ? TheConsole->FindGroup(cgAuxOutputs) : nullptr;
  const int count = auxes ? auxes->Count() : 0;
  Sends.clear();
  if (count > 6) f->BackgroundBevel->SetBounds(0, 0, kWidth, SendHeight * count);
  if (count == 0) {
    // No aux: the designed row goes.
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{
             f->AuxSendGain, f->AuxOnButton, f->AuxPivexProcessingIndicator, f->AuxSendPan, f->AuxPrePostButton,
             f->AuxSendReadout, f->ReadoutdB, f->AuxSendLabel, f->AuxMixSafeTallyButton, f->AuxNodeSafeTallyButton})
      delete c;
    // Cleared after the deletion so that no member of the frame points at a destroyed control. The
    // return leaves Sends empty.
    f->AuxSendGain = nullptr;
    f->AuxOnButton = nullptr;
    f->AuxPivexProcessingIndicator = nullptr;
    f->AuxSendPan = nullptr;
    f->AuxPrePostButton = nullptr;
    f->AuxSendReadout = nullptr;
    f->ReadoutdB = nullptr;
    f->AuxSendLabel = nullptr;
    f->AuxMixSafeTallyButton = nullptr;
    f->AuxNodeSafeTallyButton = nullptr;
    return;
  }
  auto auxOf = [&](int i) { return auxes->Channel(i); };
  // Row 0: the frame's own controls.
  tSendRow row0;
  row0.Gain = f->AuxSendGain;
  row0.On = f->AuxOnButton;
  row0.Readout = f->AuxSendReadout;
  row0.dB = f->ReadoutdB;
  row0.Label = f->AuxSendLabel;
  row0.Pan = f->AuxSendPan;
  row0.PrePost = f->AuxPrePostButton;
  row0.Pivex = f->AuxPivexProcessingIndicator;
  row0.NodeSolo = f->AuxNodeSoloTallyButton;
  row0.MixSafe = f->AuxMixSafeTallyButton;
  row0.NodeSafe = f->AuxNodeSafeTallyButton;
  row0.Klang = f->KlangIndicatorButton;
  row0.KlangSolo = f->KlangSoloTallyButton;
  row0.LinkPan = f->AuxLinkPanTallyButton;
  row0.Gain->Name = "AuxSendGain0";
  row0.Pan->Name = "AuxSendPan0";
  row0.Gain->TouchRect.Left = 0;
  row0.Pan->Mark1Pos = 4;
  row0.Pan->Mark2Pos = 7;
  // Only the level rotary takes touches in a row.
  for (tIndicator32* c : {static_cast<tIndicator32*>(row0.On), static_cast<tIndicator32*>(row0.Readout),
                          static_cast<tIndicator32*>(row0.dB), static_cast<tIndicator32*>(row0.Label),
                          static_cast<tIndicator32*>(row0.Pan), static_cast<tIndicator32*>(row0.PrePost),
                          static_cast<tIndicator32*>(row0.Pivex), static_cast<tIndicator32*>(row0.Klang)})
    c->TouchRect = {};
  {
    tChannel* aux = auxOf(0);
    // ID() carries the channel type in its upper byte and the number in its lower one; the
    // header's band byte takes the number alone.
    const uint8_t n = uint8_t(aux->ID());
    for (tIndicator32* c : {static_cast<tIndicator32*>(row0.Gain), static_cast<tIndicator32*>(row0.On),
                            static_cast<tIndicator32*>(row0.Readout), static_cast<tIndicator32*>(row0.Pan),
                            static_cast<tIndicator32*>(row0.PrePost), static_cast<tIndicator32*>(row0.Pivex),
                            static_cast<tIndicator32*>(row0.NodeSolo), static_cast<tIndicator32*>(row0.NodeSafe),
                            static_cast<tIndicator32*>(row0.Klang), static_cast<tIndicator32*>(row0.KlangSolo),
                            static_cast<tIndicator32*>(row0.LinkPan), static_cast<tIndicator32*>(row0.Label)})
      c->SetMessageHeader(RowHeader(c, n));
    // The mix safe tally keeps parameter and module but takes the whole ID, type included, in the
    // upper half. Aux number 3 of type 5 gives 0x0503 there, where the other controls of the row
    // have just the 3.
    row0.MixSafe->SetMessageHeader((row0.MixSafe->MessageHeader() & 0xFFFF) | uint32_t(aux->ID()) << 16);
    // Modes 0 and 1 both count as mono. A mono aux shows the unit label, a wider one the pan
    // slider in its stead.
    const bool mono = aux->StereoMode() <= 1;
    row0.Pan->SetVisible(!mono);
    row0.dB->SetVisible(mono);
  }
  Sends.push_back(row0);
  for (int i = 1; i < count; ++i) {
    // This reference is used up to the push_back at the end of the pass and no further, because
    // push_back may move the vector's storage and leave it dangling.
    const tSendRow& above = Sends.back();
    tChannel* aux = auxOf(i);
    const uint8_t n = uint8_t(aux->ID());
    const bool mono = aux->StereoMode() <= 1;
    const int dy = SendHeight;
    // A copy of a control of the row above (or of the frame's own, for the
    // tallies that stand a row height apart from the first), with this
    // row's aux in its header.
    auto copy = [&](auto* Model, const char* Name, int Top) {
      auto* c = CopyRowControl(Model, Name, i, Top);
      c->SetMessageHeader(RowHeader(Model, n));
      return c;
    };
    tSendRow r;
    r.Gain = copy(above.Gain, "AuxSendGain", above.Gain->Top() + dy);
    r.On = copy(above.On, "AuxOnButton", above.On->Top() + dy);
    r.On->SetLatching(above.On->Latching());
    r.Readout = copy(above.Readout, "AuxSendReadout", above.Readout->Top() + dy);
    r.dB = copy(above.dB, "ReadoutdB", above.dB->Top() + dy);
    r.Label = copy(above.Label, "AuxSendLabel", above.Label->Top() + dy);
    r.PrePost = copy(above.PrePost, "AuxPrePostButton", above.PrePost->Top() + dy);
    r.PrePost->SetLatching(above.PrePost->Latching());
    r.PrePost->SetCurveMax(5);
    r.PrePost->SetCaption(above.PrePost->Caption());
    r.Label->SetCaption(above.Label->Caption());
    r.Pivex = copy(above.Pivex, "AuxPivexProcessingIndicator", above.Pivex->Top() + dy);
    r.Klang = copy(above.Klang, "KlangIndicatorButton", above.Klang->Top() + dy);
    // Counted from row 0, so the offset is the full i rows; the controls taken from the row above
    // move by a single row.
    r.NodeSolo = copy(row0.NodeSolo, "AuxNodeSoloTallyButton", row0.NodeSolo->Top() + dy * i);
    r.MixSafe = copy(row0.MixSafe, "AuxMixSafeTallyButton", row0.MixSafe->Top() + dy * i);
    // The copy helper changed the aux number alone, so the upper half is written again with the
    // full ID, as for row 0.
    r.MixSafe->SetMessageHeader((row0.MixSafe->MessageHeader() & 0xFFFF) | uint32_t(aux->ID()) << 16);
    r.NodeSafe = copy(row0.NodeSafe, "AuxNodeSafeTallyButton", row0.NodeSafe->Top() + dy * i);
    r.KlangSolo = copy(row0.KlangSolo, "KlangSoloTallyButton", row0.KlangSolo->Top() + dy * i);
    r.LinkPan = copy(row0.LinkPan, "AuxLinkPanTallyButton", row0.LinkPan->Top() + dy * i);
    // A mono row gets no pan slider at all and its pointer stays null, so users of Pan must test
    // it. Row 0 differs: its slider exists and is merely hidden.
    if (!mono) {
      r.Pan = copy(row0.Pan, "AuxSendPan", row0.Pan->Top() + dy * i);
      r.Pan->SetAutoSize(false);
      r.Pan->TrackColour = row0.Pan->TrackColour;
      r.Pan->SetTrackWidth(4);
      r.Pan->Mark1Pos = 3;
      r.Pan->Mark2Pos = 7;
      r.Pan->SetVisible(true);
      if (const tResponseSeed* seed = LibrarySeed(kPanParameter, mtPanner)) r.Pan->SetResponseCurve(*seed);
    }
    if (const tResponseSeed* seed = LibrarySeed(kSendLevel, mtAuxSend)) r.Gain->SetResponseCurve(*seed);
    r.dB->SetVisible(mono);
    Sends.push_back(r);
  }
  // Runs last because it replaces the gain areas that the copying carried down from the row above.
  SetAuxTouchRects();
}

// Each area starts one pixel above its gain and is one row high. As the gains stand SendHeight
// apart, one row's area ends exactly where the next begins, with neither gap nor overlap.
void TInputChannelForm::SetAuxTouchRects() {
  // Touching anywhere in a row touches its level.
  for (const tSendRow& r : Sends)
    r.Gain->TouchRect = gfx::TRect{0, r.Gain->Top() - 1, kWidth, r.Gain->Top() - 1 + SendHeight};
}

// Gives five rows with stereo busses and four with surround, less one when the Pellark view switch
// needs the room. A surround console with Pellark processing therefore shows three.
void TInputChannelForm::SetMaxSendVisible() {
  MaxSendVisible = MaxBussMode <= 3 ? 5 : 4;
  if (VorneAvailable) --MaxSendVisible;
  UpdateAuxSendsFrameHeight();
}

// Lays out the block from the aux sends down: the height follows MaxSendVisible, the view switch
// comes directly below, then the talk section with one pixel of overlap. Whoever changes
// MaxSendVisible must call this, or the sections below stay where they were.
void TInputChannelForm::UpdateAuxSendsFrameHeight() {
  AuxSendsFrame->SetBounds(AuxSendsFrame->Left(), AuxSendsFrame->Top(), AuxSendsFrame->Width(),
                           SendHeight * MaxSendVisible);
  int below = AuxSendsFrame->Top() + AuxSendsFrame->Height();
  // The Pellark view switch takes the row that the aux sends gave up.
  if (VorneViewFrame) {
    VorneViewFrame->SetBounds(0, below, kWidth, TVorneViewFrame::kHeight);
    // The position list opens upwards from just above the view switch.
    if (VornePositionFrame)
      VornePositionFrame->SetBounds(0, below - VornePositionFrame->Height() - 2, kWidth, VornePositionFrame->Height());
    below += TVorneViewFrame::kHeight;
  }
  TalkDirectFrame->SetBounds(TalkDirectFrame->Left(), below - 1, TalkDirectFrame->Width(), TalkDirectFrame->Height());
}

// --- Pellark processing -----------------------------------------------------------------------

void TInputChannelForm::DisplayVorneViewFrame() {
  // The top given here is provisional; UpdateAuxSendsFrameHeight moves the switch below the aux
  // rows before the constructor ends.
  VorneViewFrame = Section<TVorneViewFrame>(this, "VorneViewFrame", kAuxSendsTop, TVorneViewFrame::kHeight);
  VorneViewFrame->MVProcViewButton->OnChange = [this](ui::TObject* s) { MVProcViewButtonChange(s); };
  VorneViewFrame->VorneProcViewButton->OnChange = [this](ui::TObject* s) { VorneProcViewButtonChange(s); };
  VorneViewFrame->MVProcViewButton->SetValue(1);
  VornePositionFrame = new TButtonListFrame(this);
  VornePositionFrame->Name = "VornePositionFrame";
  VornePositionFrame->SetParent(this);
  VornePositionFrame->SetVisible(false);
  for (const auto& [caption, value] : kVornePositions) VornePositionFrame->AddToList(caption, value);
  // The list's own note: the inserts' positions are what it leaves out.
  VornePositionFrame->AddToList("inserted position_in Input/Trim_Snapshot Scope", kVorneNoteEntry, false);
  // The list's bottom edge lies two pixels above the view switch. The later layout keeps that gap
  // and reuses this height.
  const int height = 8 * TButtonListFrame::kButtonPitch;
  VornePositionFrame->SetBounds(0, VorneViewFrame->Top() - height - 2, kWidth, height);
}

void TInputChannelForm::CreateVorneFrames() {
  // From the filters' top down: pre-amp, filters, EQ, compressor and gate
  // with the Pellark position, down to where insert B ends.
  int top = FiltersFrame->Top();
  // Every call moves the shared top down by the frame's height, so the order of the calls below is
  // the order on the strip. The frames start hidden until DisplayVorneProcessing shows them.
  auto place = [&](auto* Frame, int Height) {
    Frame->SetBounds(0, top, kWidth, Height);
    Frame->SetParent(this);
    Frame->SetVisible(false);
    BindVorneFrame(Frame);
    top += Height;
    return Frame;
  };
  VornePreAmpFrame = place(new TVornePreAmpFrame(this), TVornePreAmpFrame::kHeight);
  VorneFiltersFrame = place(new TVorneFiltersFrame(this), TVorneFiltersFrame::kHeight);
  VorneEQFrame = place(new TVorneEQFrame(this), TVorneEQFrame::kHeight);
  VorneCompressorFrame = place(new TVorneCompressorFrame(this), TVorneCompressorFrame::kHeight);
  VorneGateFrame = place(new TVorneGateFrame(this), TVorneGateFrame::kHeight);
}

// Opens the list, or closes it when it is open. Nothing is written to the controller here; that
// happens when an entry is chosen.
void TInputChannelForm::VornePositionButtonTouch(ui::TObject*) {
  if (!VorneGateFrame || !VornePositionFrame) return;
  tKXButton32* button = VorneGateFrame->VornePositionButton;
  // Puts the controller's value back on the button, so that a press which moved the button doesn't
  // alter what the list marks as chosen.
  if (tController* c = BoundController(button)) button->SetValue(int(std::lround(c->OutputValue)));
  const bool open = !VornePositionFrame->Visible();
  VornePositionFrame->SetVisible(open);
  if (open) {
    BringChildToFront(VornePositionFrame);
    // Worked out at each opening, since the inserts may have moved while the list was closed.
    DisableVornePositionsInUse();
    VornePositionButtonValueChange(button);
  }
  button->SetColor(open ? kVornePositionOpenColour : kVornePositionColour);
  button->SetActiveColour(button->Color());
}

// Blocks the positions that inserts A and B occupy, read from the channel on top. With insert A at
// 4, "pre-EQ/dyn" can't be chosen. A missing channel or controller yields -1, which matches no
// entry. The closing note is blocked in every case.
void TInputChannelForm::DisableVornePositionsInUse() {
  auto* ch = dynamic_cast<tChannel*>(GetOnTopChannel());
  auto insertPosition = [&](uint8_t Band) {
    if (!ch) return -1;
    tControlID id(kPositionParameter, mtInsert, Band, 0, 0);
    id.SetIDhi(ch->ChannelID());
    const tController* c = ch->FindController(id);
    return c ? int(std::lround(c->OutputValue)) : -1;
  };
  const int a = insertPosition(0), b = insertPosition(1);
  for (size_t i = 0; i < VornePositionFrame->SelectList.size(); ++i) {
    const int value = VornePositionFrame->SelectList[i].ID;
    VornePositionFrame->DisabledSet.set(i, value == kVorneNoteEntry || value == a || value == b);
  }
  VornePositionFrame->RefreshList();
}

// Hands the list the button's present value and the handler for a choice. It runs on opening and
// whenever the value changes, so an open list follows a change made elsewhere.
void TInputChannelForm::VornePositionButtonValueChange(ui::TObject*) {
  if (!VorneGateFrame || !VornePositionFrame) return;
  VornePositionFrame->SetList(VorneGateFrame->VornePositionButton->Value(),
                              [this](ui::TObject* s) { VornePositionFrameSelectButtonChange(s); });
}

void TInputChannelForm::VornePositionFrameSelectButtonChange(ui::TObject*) {
  if (!VorneGateFrame || !VornePositionFrame) return;
  tKXButton32* button = VorneGateFrame->VornePositionButton;
  const int value = VornePositionFrame->SelectedID();
  tController* c = BoundController(button);
  // Writes nothing for the note, for an unbound button or for the value already shown. The list
  // closes below in all these cases too.
  if (c && value != kVorneNoteEntry && value != button->Value()) {
    const bool option = ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
    c->SetFromSurface(option, float(value));
    if (auto* ch = dynamic_cast<tChannel*>(Channel))
      ch->CopyControllerUpdate(c->ID, float(value), false, false, false, option, false, CopyToFolded);
  }
  button->SetColor(kVornePositionColour);
  button->SetActiveColour(kVornePositionColour);
  VornePositionFrame->SetVisible(false);
}

// Makes the graph once per channel: it is built on the modules of the channel on top, so
// SetChannel deletes it and calls this again. One of the two modules is enough. The graph lies
// over the section's graph area and takes over that area's mouse handlers, which must therefore be
// set by then.
void TInputChannelForm::CreateVorneEQGraph() {
  if (!VorneEQFrame || VorneEQGraph) return;
  const auto* top = dynamic_cast<const tChannel*>(GetOnTopChannel());
  if (!top) return;
  tModule* filters = top->FindModule(mtVorneFilters, 0);
  tModule* eq = top->FindModule(mtVorneEQ, 0);
  if (!filters && !eq) return;
  tIndicator32* area = VorneEQFrame->EQGraphIndicator;
  VorneEQGraph = new tEQGraph(filters, gfx::TRect{10, 2, 78, 47}, area, eq);
  VorneEQGraph->SetParent(area->Parent());
  VorneEQGraph->OnMouseDown = area->OnMouseDown;
  VorneEQGraph->OnMouseUp = area->OnMouseUp;
}

void TInputChannelForm::MVProcViewButtonChange(ui::TObject*) { ProcessingViewKeyPressed(*this, VorneViewFrame, false); }

void TInputChannelForm::VorneProcViewButtonChange(ui::TObject*) {
  ProcessingViewKeyPressed(*this, VorneViewFrame, true);
}

// Swaps the two sets of processing sections. The order matters: the surface rows are released
// while their controls are still in view, then visibility changes, and the same rows are assigned
// again at the end so that they find the controls of the new view.
void TInputChannelForm::DisplayVorneProcessing(bool Vorne) {
  if (!VorneAvailable || !VorneViewFrame) return;
  // The rows and the section hold controls of the sections about to go.
  const std::vector<int> held = ReleaseDynamicsRows();
  ViewingVorne = Vorne;
  // One of the two is always lit.
  VorneViewFrame->MVProcViewButton->SetValue(Vorne ? 0 : 1);
  VorneViewFrame->VorneProcViewButton->SetValue(Vorne ? 1 : 0);
  // The filter section has a second condition: it stays hidden while the channel meters are shown,
  // because they take its place.
  for (ui::TFrame* f : std::initializer_list<ui::TFrame*>{FiltersFrame, InsertAFrame, EQFrame, CompressorFrame,
                                                          GateFrame, InsertBFrame})
    f->SetVisible(!Vorne && (f != FiltersFrame || !ChannelMetersVisible));
  for (ui::TFrame* f : std::initializer_list<ui::TFrame*>{VornePreAmpFrame, VorneFiltersFrame, VorneEQFrame,
                                                          VorneCompressorFrame, VorneGateFrame})
    f->SetVisible(Vorne);
  if (Channel) SwitchFrameBackground(this, Channel->ChannelID() >> 8, false, Highlighted);
  for (int r : held) AssignRow(r);
  Invalidate();
}

void TInputChannelForm::ShowProcessingActive(bool SDActive, bool VorneActive) {
  if (!VorneViewFrame) return;
  VorneViewFrame->MVProcActiveLabel->SetVisible(SDActive);
  VorneViewFrame->VorneProcActiveLabel->SetVisible(VorneActive);
}

// Gives the aux row of a control, or -1 for anything else. The row comes from HelpContext alone,
// so a control outside the aux frame with a small HelpContext would also yield a row; callers that
// may receive such controls check the owner as well.
int TInputChannelForm::SendRowOf(ui::TObject* Sender) const {
  auto* c = dynamic_cast<tIndicator32*>(Sender);
  if (!c || c->HelpContext < 0 || size_t(c->HelpContext) >= Sends.size()) return -1;
  return c->HelpContext;
}

// --- binding --------------------------------------------------------------------------------

int TInputChannelForm::ShownStereoMode() const {
  // A multi has no width of its own here: the mode is that of its member on top, or 1 when there
  // is none. Mode 0 is reported as 1, so callers can count on at least one leg for a tChannel.
  if (!Channel) return 1;
  if (auto* ch = dynamic_cast<tChannel*>(Channel)) {
    if ((ch->ID() >> 8) == cgMultis) {
      tChannel* top = ch->GetMultiMember(ch->DataRec.OnTopIndex);
      return top && top != ch ? top->StereoMode() : 1;
    }
    return ch->StereoMode() ? ch->StereoMode() : 1;
  }
  return Channel->ChannelStereoMode();
}

void TInputChannelForm::SetChannel(tConsoleList* aChannel) {
  if (auto* ch = dynamic_cast<tChannel*>(aChannel)) CopyToFolded = (ch->ID() >> 8) == cgMultis && !UnfoldedMulti;
  // The meter section lets go of the old channel's member routes first.
  ChannelMeterFrame->SetRouteTallies(this, nullptr);
  // The graph refers to the old channel's modules and must go before the new channel is bound. The
  // plain graph area is shown again in case the new channel gets no graph.
  if (VorneEQGraph) {
    delete VorneEQGraph;
    VorneEQGraph = nullptr;
    if (VorneEQFrame) VorneEQFrame->EQGraphIndicator->SetVisible(true);
  }
  TChannelForm::SetChannel(aChannel);
  if (!Channel) return;
  CreateVorneEQGraph();
  ChannelMeterFrame->SetRouteTallies(this, Channel);
  // Needs the new channel in place, since the shown width is derived from it.
  SetStereoMode();
  if (auto* ch = dynamic_cast<tChannel*>(Channel)) {
    char number[8];
    // Pads to two digits, so channel 7 reads "07"; longer numbers are kept whole.
    std::snprintf(number, sizeof number, "%02d", int(ch->DataRec.nLogicalChannel));
    InputFrame->NumberLabel->SetCaption(number);
    ChannelMeterFrame->NumberLabel->SetCaption(number);
  }
  SwitchMulti();
  SetSectionLabel();
  SwitchAssignHighlight(false);
  // A readout whose raw value the binding left as it was still shows the
  // new channel's text.
  const bool active = ReadoutsActive;
  ReadoutsActive = false;
  RefreshReadouts(this);
  ReadoutsActive = active;
  // The reactions below are called by hand because binding raises no event where the raw value
  // stays the same, while their results also depend on the channel, for instance on its gang
  // number or its socket.
  InputFrameInputRouteLabelValueChange(InputFrame->InputRouteLabel);
  AuxSendsFrameAuxSafeTallyButtonValueChange(AuxSendsFrame->AuxSafeTallyButton);
  BussRoutingFrameGangButtonValueChange(BussRoutingFrame->GangButton);
  GateFrameExtKeyLabelValueChange(GateFrame->ExtKeyLabel);
  SetDynamicsIndicators();
  for (size_t r = 0; r < Sends.size(); ++r) {
    AuxSendsFrameAuxOnButtonValueChange(Sends[r].On);
    AuxSendsFrameAuxLinkPanTallyButtonValueChange(Sends[r].LinkPan);
    AuxSendsFrameKlangIndicatorButtonValueChange(Sends[r].Klang);
  }
}

void TInputChannelForm::RefreshReadouts(ui::TComponent* Container) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c)) {
      if (!IsReadout(ind)) continue;
      // The filter readouts set their units as well.
      if (dynamic_cast<TFiltersFrame*>(ind->Parent()) && ind->OnValueChange)
        ind->OnValueChange(ind);
      else
        ReadoutValueChange(ind);
    } else if (dynamic_cast<ui::TFrame*>(c)) {
      RefreshReadouts(c);
    }
  }
}

// Spreads the shown width over the sections. The fader section must be set before the loop over
// its meters, since it may make new meters for a wider channel, and the over indicators come last,
// after the meters are bound.
void TInputChannelForm::SetStereoMode() {
  const int m = ShownStereoMode();
  ChannelMeterFrame->PositionMeters(this, Channel);
  InputFrame->SetStereoMode(m);
  CompressorFrame->SetStereoMode(m);
  FaderMuteFrame->SetStereoMode(m);
  if (ExternalFrame) ExternalFrame->SetStereoMode(uint8_t(m));
  // Meters made for a wider channel copy the input meter, binding and all;
  // each is bound afresh to its own leg.
  for (tVMeter32* meter : FaderMuteFrame->Meters)
    if (meter) ReconnectControl(meter, meter->MessageHeader());
  if (Channel) ChannelMeterFrame->ShowOverIndicators(this, Channel);
}

// Exchanges the input and filter sections for the meter section. The flag is kept because
// DisplayVorneProcessing consults it before it shows the filters again.
void TInputChannelForm::DisplayChannelMeterFrame(bool IsVisible) {
  ChannelMetersVisible = IsVisible;
  // The frames are transparent: the sections under the meter section are
  // hidden rather than covered.
  ChannelMeterFrame->SetVisible(IsVisible);
  InputFrame->SetVisible(!IsVisible);
  FiltersFrame->SetVisible(!IsVisible);
  // A frame that comes into view takes its background.
  SwitchAssignHighlight(Highlighted);
}

void TInputChannelForm::SwitchMulti() {
  TChannelForm::SwitchMulti();
  CheckPannerType();
  auto* ch = dynamic_cast<tChannel*>(Channel);
  // A member of a multi shows the link button and any other strip the gang button, never both, and
  // an unfolded multi counts as a member.
  const bool member = UnfoldedMulti || (ch && ch->DataRec.MultiChannelID != 0);
  BussRoutingFrame->LinkButton->SetVisible(member);
  BussRoutingFrame->GangButton->SetVisible(!member);
  BussRoutingFrame->MultiMemberBevel->SetValue(ch ? ch->DataRec.MultiChannelID : 0);
}

void TInputChannelForm::SetSectionLabel() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  const int section = ch ? ch->DataRec.Section : 0;
  // Section 1 is "A", section 3 is "C"; 0 means no section and hides the label.
  BussRoutingFrame->SectionLabel->SetCaption(section ? std::string(1, char('A' + section - 1)) : std::string());
  BussRoutingFrame->SectionLabel->SetVisible(section != 0);
}

void TInputChannelForm::SwitchAssignHighlight(bool Assigned) {
  Highlighted = Assigned;
  if (Channel) SwitchFrameBackground(this, Channel->ChannelID() >> 8, false, Assigned);
  // A strip without touch-turn marks both filter knobs along with the highlight. With touch-turn a
  // single knob is marked elsewhere, so a change of highlight just clears the old marks.
  if (!UsesTouchTurn) {
    SetFilterMarks(Assigned, false);
    return;
  }
  // A strip turned by touch marks the knob touched instead.
  for (tRotary32* knob : FilterFreqRotaries())
    if (knob && knob->GlyphIndex() != 0) knob->SetGlyphIndex(0);
}

// Picks the knobs of the filter section in view, so marks go to the Pellark ones while that view
// is on. Entries can be null, and callers test them.
std::array<tRotary32*, 2> TInputChannelForm::FilterFreqRotaries() const {
  const TFiltersFrame* f = ViewingVorne && VorneFiltersFrame ? VorneFiltersFrame : FiltersFrame;
  if (!f) return {};
  return {f->HiFilterFreq, f->LoFilterFreq};
}

// --- panners ----------------------------------------------------------------------------------

void TInputChannelForm::CheckPannerType() {
  // Bus modes above 3 are surround. The mode is read first because both the pan picture and the
  // number of aux rows are taken from it.
  MaxBussMode = uint8_t(TheConsole ? TheConsole->MaxSurroundMode() : 0);
  const bool surround = MaxBussMode > 3;
  if (surround) SetPanBackground();
  SetMaxSendVisible();
  auto* ch = dynamic_cast<tChannel*>(Channel);
  const int type = Channel ? Channel->ChannelID() >> 8 : 0;
  TalkDirectFrame->SetVisible(type == cgInputs1);
  TBussRoutingFrame* r = BussRoutingFrame;
  auto showStereo = [&](bool on) {
    for (tIndicator32* c : {static_cast<tIndicator32*>(r->Panner), static_cast<tIndicator32*>(r->PanLabel),
                            static_cast<tIndicator32*>(r->PanReadout), static_cast<tIndicator32*>(r->LCRBlend)})
      if (c->Visible() != on) c->SetVisible(on);
  };
  // A folded multi gets neither panner. Otherwise one of the two is shown: the stereo one up to
  // mode 3, the surround one above.
  if (type == cgMultis && !UnfoldedMulti) {
    showStereo(false);
    SurroundPanFrame->SetVisible(false);
  } else if (!surround) {
    showStereo(true);
    SurroundPanFrame->SetVisible(false);
  } else {
    showStereo(false);
    // The sub level controls need a mode above 4; mode 4 has the surround panner without them.
    const bool lfe = MaxBussMode > 4;
    for (tIndicator32* c :
         {static_cast<tIndicator32*>(SurroundPanFrame->SubLevel), static_cast<tIndicator32*>(SurroundPanFrame->SubLevelReadout),
          static_cast<tIndicator32*>(SurroundPanFrame->SubRouteButton), static_cast<tIndicator32*>(SurroundPanFrame->SubLevelLabel)})
      c->SetVisible(lfe);
    SurroundPanFrame->SetVisible(true);
  }
  // The object frame of an external spatial processor.
  const tExternalType kind = FirstExternalFrameKind(ConsoleRec.ExternalOptions);
  // Holds one bit for each kind of processor, at the position of its number, besides the flag that
  // allows the view. The flag decides whether the frame is considered at all, and the processor's
  // bit whether it is shown.
  const uint8_t external = ch ? ch->DataRec.ExternalControllers : 0;
  if (kind != etNone && (external & kExternalViewShown))
    DisplayExternalFrame((external & (1u << kind)) != 0, false);
  else if (ExternalFrame)
    // A channel without the spatial view keeps no frame of the channel
    // shown before it.
    DisplayExternalFrame(false, false);
}

// --- external spatial processors --------------------------------------------------------------

void TInputChannelForm::DisplayExternalFrame(bool IsVisible, bool Reassign) {
  (void)Reassign;  // the surface joystick follows the assigned strip with the surface rows
  // The frame is created when shown and destroyed when hidden, not just made visible. A call that
  // asks for the present state falls through both branches and does nothing.
  if (IsVisible && !ExternalFrame) {
    const tExternalType kind = FirstExternalFrameKind(ConsoleRec.ExternalOptions);
    ExternalFrame = CreateExternalFrame(kind, this);
    if (!ExternalFrame) return;
    ExternalFrame->SetBounds(0, SurroundPanFrame->Top(), kWidth, ExternalFrame->Height());
    ExternalFrame->SetParent(this);
    if (kind == etMeyer) {
      // The processor tells its SpaceMap names and states again.
      if (CommandList) CommandList->Execute(extcmd::kMeyer, extcmd::kResendAll, 0, 0, false);
      static_cast<TMeyerExternalFrame*>(ExternalFrame)->InitMeyerSpaceMapData(Channel);
    }
    const int m = ShownStereoMode();
    if (m > 1) ExternalFrame->SetStereoMode(uint8_t(m));
    // Gives the joysticks their own handler and bound controls the general one, before the frame
    // is connected below.
    for (int i = 0; i < ExternalFrame->ComponentCount(); ++i) {
      auto* c = dynamic_cast<tIndicator32*>(ExternalFrame->Components(i));
      if (!c) continue;
      if (c->ControlType == ctJoystick)
        c->OnChange = [this](ui::TObject* s) { ExternalFrameJoystickChange(s); };
      else if (c->MessageHeader() != 0)
        c->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    }
    if (Channel) SwitchFrameBackground(ExternalFrame, Channel->ChannelID() >> 8, false, Highlighted);
    ConnectComponents(ExternalFrame);
    // The picture takes the object's values from the controls just bound,
    // also where a control's value happened to stand already.
    for (int i = 0; i < ExternalFrame->ComponentCount(); ++i)
      if (auto* c = dynamic_cast<tIndicator32*>(ExternalFrame->Components(i)); c && c->Tag && c->OnValueChange)
        c->OnValueChange(c);
    AssignMouseHandlerAndVisualProperties(ExternalFrame);
    SetMaxSendVisible();
  } else if (!IsVisible && ExternalFrame) {
    // The touch-turn encoder lets go of a control of the frame.
    if (ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.SetTouchTurnControl)
      if (tIndicator32* t = ChannelFormHooks.TouchTurnTarget(Screen); t && t->Owner() == ExternalFrame)
        ChannelFormHooks.SetTouchTurnControl(Screen, nullptr, nullptr);
    if (LastControlPressed && LastControlPressed->Owner() == ExternalFrame) LastControlPressed = nullptr;
    // Disconnected before deletion, so that no controller keeps a control that is gone. The
    // touch-turn target and the last control pressed were let go above for the same reason.
    DisconnectComponents(ExternalFrame);
    delete ExternalFrame;
    ExternalFrame = nullptr;
    SetMaxSendVisible();
  }
}

void TInputChannelForm::ExternalFrameJoystickChange(ui::TObject* Sender) {
  auto* stick = dynamic_cast<tObjectJoystick*>(Sender);
  TExternalFrame* f = ExternalFrame;
  if (!f || !stick) return;
  f->ExtJoystickChange(stick);
  // A control's own response is its controller's: its curve at a raw value
  // is the controller's value there.
  auto put = [this](tIndicator32* c, int raw) {
    // Skips a control that is missing or unbound, so the callers below can pass optional sliders
    // without testing them.
    if (tController* k = c ? BoundController(c) : nullptr) UpdateController(k, c->FindCurveValue(raw));
  };
  const bool afm = dynamic_cast<tAFMJoystick*>(stick) != nullptr;
  if (!afm) {
    if (tController* c = BoundController(stick)) UpdateController(c, stick->CurveValue());
    // The stick counts front to back the opposite way from the controller, so the value is
    // mirrored: 0 becomes 255 and 200 becomes 55.
    put(f->GetFBControl(), 255 - stick->ValueFB());
    // The right object of a stereo L-ISA source.
    if (dynamic_cast<tLISAJoystick*>(stick) && stick->IsStereo()) {
      put(f->RightPanSlider, stick->fRightPan);
      put(f->RightDistanceSlider, 255 - stick->fRightDistance);
    }
    return;
  }
  // Setting 0 sends the two axes as they stand; any other setting goes on to the polar form below.
  if (ConsoleOptions.AFMXYDAValue == 0) {
    put(f->ExtJoystickSlider, stick->Value());
    put(f->ExtJoystickFBSlider, 255 - stick->ValueFB());
    put(f->RightPanSlider, stick->fRightPan);
    put(f->RightDistanceSlider, 255 - stick->fRightDistance);
    return;
  }
  // Polar: the distance from the centre (1 at the circle) and the angle
  // as a part of the full turn, 0 straight down.
  auto polar = [this](tIndicator32* distance, tIndicator32* angle, int x, int fb) {
    // Takes the centre as 127 on both axes. With x = 255 and fb = 127, c is 0.01 and d is 128.01:
    // the distance comes to about 1.004 and the angle to about 90 degrees, sent as 0.25. The small
    // offsets give the exact centre a fixed angle of 135 degrees, sent as 0.375.
    const double c = 127 - fb + 0.01, d = x - 127 + 0.01;
    if (tController* k = BoundController(distance)) UpdateController(k, float(std::sqrt(c * c + d * d) * 2 / 255));
    double theta = std::atan2(c, d) * 180 / M_PI + 90;
    // After the quarter turn the angle lies above -90 and up to 270, so one added turn is enough
    // to bring it into 0 to 360.
    if (theta < 0) theta += 360;
    if (tController* k = angle ? BoundController(angle) : nullptr) UpdateController(k, float(theta / 360));
  };
  polar(f->ExtJoystickSlider, f->ExtJoystickFBSlider, stick->Value(), stick->ValueFB());
  polar(f->RightPanSlider, f->RightDistanceSlider, stick->fRightPan, stick->fRightDistance);
}

void TInputChannelForm::UpdateMeyerControls(int Index) {
  if (ExternalFrame) ExternalFrame->updatecontrols(Index, Channel);
}

// Mode 4 has a fixed picture; above it the sub routing picks one of three. An unbound button, an
// unexpected value or a missing bitmap leaves the present picture in place.
void TInputChannelForm::SetPanBackground() {
  const char* name = nullptr;
  if (MaxBussMode == 4) {
    name = "PanBackground40";
  } else if (tController* c = BoundController(SurroundPanFrame->SubRouteButton)) {
    switch (Rounded(c->OutputValue)) {
      case 0: name = "PanBackground50"; break;
      case 1: name = "PanBackground01"; break;
      case 2: name = "PanBackground51"; break;
      default: break;
    }
  }
  if (!name) return;
  if (gfx::TBitmap32* picture = PanBackground(name)) SurroundPanFrame->Joystick->SetBackGlyph(*picture);
}

void TInputChannelForm::SurroundPanFrameJoystickChange(ui::TObject*) {
  tJoystick32* stick = SurroundPanFrame->Joystick;
  if (tController* c = BoundController(stick)) UpdateController(c, stick->CurveValue());
  tVSlider32* fb = SurroundPanFrame->PanFBSlider;
  // The front-back value has no curve on the stick, so it goes through the slider: the slider
  // takes the stick's position and its CurveValue is what the controller receives.
  if (tController* c = BoundController(fb)) {
    fb->SetValue(stick->ValueFB());
    UpdateController(c, fb->CurveValue());
  }
  // The flag keeps this write from coming back: without it the slider's handler would set the
  // stick again while the user is moving it.
  SurroundPanFramePanFBSliderChanging = true;
  fb->SetValue(stick->ValueFB());
  SurroundPanFramePanFBSliderChanging = false;
}

// Carries changes that don't come from the stick, such as a new value from the controller, over to
// it.
void TInputChannelForm::SurroundPanFramePanFBSliderValueChange(ui::TObject*) {
  if (SurroundPanFramePanFBSliderChanging) return;
  SurroundPanFrame->Joystick->SetValueFB(SurroundPanFrame->PanFBSlider->Value());
}

// --- changes ------------------------------------------------------------------------------------

void TInputChannelForm::ControllerChange(ui::TObject* Sender) {
  TChannelForm::ControllerChange(Sender);
  tController* c = BoundController(dynamic_cast<tIndicator32*>(Sender));
  if (!c || c->ID.Module != mtAuxSend || c->ID.Parameter != kSendLevel) return;
  // Raising a send from off switches it on.
  if (c->OutputValue != kSendOff || !(c->NextValue > kSendOff)) return;
  tModule* send = dynamic_cast<tModule*>(c->Parent);
  tController* on = send ? send->FindController(c->ID.Band, kSendOn) : nullptr;
  if (on && on->OutputValue == 0) UpdateController(on, 1);
}

void TInputChannelForm::InputFrameAltInputButtonChange(ui::TObject* Sender) {
  tKXButton32* b = InputFrame->AltInputButton;
  // The button may count past its two states; 2 becomes 0 before the value is sent, so the
  // controller receives 0 or 1.
  if (b->Value() > 1) b->SetValue(0);
  ControllerChange(Sender);
}

// The phase state lives in the hidden tally, not in the buttons, so either button advances the
// same cycle. A stereo input goes 0, 1, 2, 3, 0 and a mono one 0, 1, 0. Comparing with >= brings a
// mono input back to 0 even from a leftover 2 or 3.
void TInputChannelForm::InputFramePhaseButtonChange(ui::TObject*) {
  tKXButton32* tally = InputFrame->PhaseTallyButton;
  // A stereo input steps none, left, right, both; a mono one none, left.
  const bool stereo = InputFrame->RightPhaseButton && InputFrame->RightPhaseButton->Visible();
  const int last = stereo ? 3 : 1;
  const int next = tally->Value() >= last ? 0 : tally->Value() + 1;
  tally->SetValue(next);
  ControllerChange(tally);
  InputFrame->PhaseTallyButtonValueChange(tally);
}

// The route carries the socket number in its upper half, so 0x00120003 means socket 18, and 0
// means no socket. Both tests must hold: the type is in the list and the socket really has
// parameter 134.
bool TInputChannelForm::AnalogGainSocket(int32_t Route) const {
  const int socket = int(uint32_t(Route) >> 16);
  if (socket == 0) return false;
  const int type = SocketType(socket);
  bool listed = false;
  for (int t : kAnalogGainSocketTypes) listed |= t == type;
  return listed && SocketHasParameter(socket, 134);
}

// Refreshes all that depends on the chosen input: the two route captions, the socket keys, and
// whether the strip shows gain with a small trim or one big trim. Without a controller the route
// counts as 0, which gives the layout without analog gain.
void TInputChannelForm::InputFrameInputRouteLabelValueChange(ui::TObject*) {
  tKXLabel32* label = InputFrame->InputRouteLabel;
  int32_t route = 0;
  if (tController* c = BoundController(label)) {
    std::string text;
    c->GetStringValue(false, text, c->Value);
    label->SetCaption(text);
    ChannelMeterFrame->InputRouteLabel->SetCaption(text);
    // The route is an integer kept in the float's bits, so the bits are read; converting the
    // float's value would give a wrong number.
    route = FloatBits(c->Value);
  }
  if (Channel) ChannelMeterFrame->ShowOverIndicators(this, Channel);
  ShowSocketKeys(route);
  InputFrame->AltInputButton->SetEnabled(route > 0);
  const uint32_t alt = uint32_t(InputFrame->AltInputTallyButton->Value() != 0 ? 1 : 0) << 16;
  const bool analog = AnalogGainSocket(route);
  if (analog) {
    // A socket with an analog stage offers its pad where its gain has a
    // range of its own.
    float minimum = 0;
    // Must follow ShowSocketKeys, which also sets the pad key, so that this stricter test has the
    // last word.
    InputFrame->InputPadChButton->SetVisible(SocketGainRange(int(uint32_t(route) >> 16), minimum));
  }
  // Picks the controller for the meter section's gain readout: 390 or 257 for the main input,
  // 65926 or 65793 for the alternative one. It is connected again only when the header really
  // differs.
  const uint32_t gain = alt + (analog ? kAnalogGainHeader : kTrimHeader);
  if (ChannelMeterFrame->InputGainReadout->MessageHeader() != gain)
    ReconnectControl(ChannelMeterFrame->InputGainReadout, gain);
  // The trim-and-gain layout of a socket with an analog stage.
  InputFrame->InputGain->SetVisible(analog);
  InputFrame->SmallInputTrim->SetVisible(analog);
  InputFrame->GainTrackButton->SetVisible(analog);
  InputFrame->BigInputTrim->SetVisible(!analog);
}

void TInputChannelForm::ShowSocketKeys(int32_t Route) {
  SetSocketButtons(Route, InputFrame->Phantom48Button, InputFrame->InputPadChButton, nullptr, nullptr);
  // The meter section shows phantom power for an input channel, or for a
  // multi whose input section is on top.
  auto* ch = dynamic_cast<tChannel*>(Channel);
  const bool input = ch && (ch->ChannelGroup() == cgInputs1 ||
                            (ch->ChannelGroup() == cgMultis && (ch->DataRec.MultiModulesOnTop & (1u << mtInput))));
  if (input)
    SetSocketButtons(Route, ChannelMeterFrame->Phantom48Button, nullptr, nullptr, nullptr);
  else
    ChannelMeterFrame->Phantom48Button->SetVisible(false);
}

// Turns the input controls to the main or alternative input by changing the upper half of their
// headers. Gain goes from 390 to 65926 when the alternative input is chosen. Controls without a
// header are left out.
void TInputChannelForm::InputFrameAltInputButtonValueChange(ui::TObject*) {
  const uint32_t b = uint32_t(InputFrame->AltInputTallyButton->Value() != 0 ? 1 : 0) << 16;
  tKXLabel32* label = InputFrame->InputRouteLabel;
  // Moves the label off its old raw value before it is connected to the other input's route.
  label->SetValue(65535);
  for (tIndicator32* c : {static_cast<tIndicator32*>(label), static_cast<tIndicator32*>(InputFrame->InputGain),
                          static_cast<tIndicator32*>(InputFrame->Phantom48Button),
                          static_cast<tIndicator32*>(InputFrame->InputPadChButton),
                          static_cast<tIndicator32*>(InputFrame->SmallInputTrim),
                          static_cast<tIndicator32*>(InputFrame->BigInputTrim)})
    if (c && c->MessageHeader() != 0) ReconnectControl(c, (c->MessageHeader() & 0xFFFF) + b);
  ChannelMeterFrame->InputRouteLabel->SetValue(65535);
  ReconnectControl(ChannelMeterFrame->InputRouteLabel, (ChannelMeterFrame->InputRouteLabel->MessageHeader() & 0xFFFF) + b);
  ReconnectControl(ChannelMeterFrame->Phantom48Button, (ChannelMeterFrame->Phantom48Button->MessageHeader() & 0xFFFF) + b);
  // Comes last because it reads the route from the controller just connected, and the new input
  // may need another gain layout.
  InputFrameInputRouteLabelValueChange(label);
}

// Switching off needs permission alone; switching on also needs a return that is routed. When
// either is lacking the button goes back to 0, and the feeds form opens just where the insert is
// permitted, numbered 1 for A and 2 for B.
void TInputChannelForm::InsertButtonChange(ui::TObject* Sender, int Insert) {
  TInsertFrame* f = Insert == 0 ? InsertAFrame : InsertBFrame;
  tKXButton32* b = f->InsertButton;
  tController* ret = BoundController(f->ReturnRouteLabel);
  const bool permitted = InsertPermitted(Insert);
  if (permitted && (b->Value() == 0 || (ret && ret->Value > 0))) {
    ControllerChange(Sender);
    return;
  }
  b->SetValue(0);
  // Switching an insert on without a return opens its feeds.
  if (permitted) DisplayFeedsForm(Insert + 1);
}

// Empty without a key source, otherwise worded for the section's present use. It depends on the
// gate mode as well as on its own controller, so the mode's handler calls it too.
void TInputChannelForm::GateFrameExtKeyLabelValueChange(ui::TObject*) {
  tKXLabel32* label = GateFrame->ExtKeyLabel;
  tController* c = BoundController(label);
  std::string caption;
  if (c && c->OutputValue != 0) caption = GateFrame->IsCompressor() ? "s/c" : "ext";
  label->SetCaption(caption);
}

void TInputChannelForm::BussRoutingFrameGangButtonValueChange(ui::TObject*) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  tKXButton32* b = BussRoutingFrame->GangButton;
  const int member = ch ? ch->DataRec.GangMember : 0;
  // At least 2, so that the modulo below never divides by zero. Glyph 0 is kept for no gang and
  // the others repeat: with four glyphs, gangs 1 to 3 show 1 to 3, and gang 4 shows 1 again.
  const int glyphs = std::max(2, int(b->NumGlyphs()));
  const int shown = member == 0 ? 0 : (member - 1) % (glyphs - 1) + 1;
  if (b->Value() != shown) b->SetValue(shown);
}

void TInputChannelForm::TalkDirectFrameTalkToDirectButtonTouch(ui::TObject*) {
  // The time is noted only when the press switched talk on. A press that switches it off leaves 0
  // on the button, and the release then does nothing.
  if (TalkDirectFrame->TalkToDirectButton->Value() != 0) TalkPressedTime = TickCount.load();
  ControllerChange(TalkDirectFrame->TalkToDirectButton);
}

void TInputChannelForm::TalkDirectFrameTalkToDirectButtonRelease(ui::TObject*) {
  tKXButton32* b = TalkDirectFrame->TalkToDirectButton;
  // A short press latches talk; a long one talks while held.
  if (b->Value() != 0 && TickCount.load() - TalkPressedTime > kTalkLatchTicks) {
    b->SetValue(0);
    ControllerChange(b);
  }
}

// --- aux row reactions --------------------------------------------------------------------------

void TInputChannelForm::AuxSendsFrameAuxOnButtonChange(ui::TObject* Sender) {
  const int row = SendRowOf(Sender);
  if (row < 0) return;
  tController* on = BoundController(Sends[size_t(row)].On);
  if (!on) return;
  // Toggles from the controller's pending value and not from the button, whose value is a glyph
  // number from 0 to 3 that also includes the solo.
  UpdateController(on, 1 - on->NextValue);
  // Reported for the surface bays alone; a strip on another screen leaves the hook out.
  if (Screen >= 1 && Screen <= kSurfaceCount && ChannelFormHooks.ChannelControllerChange)
    ChannelFormHooks.ChannelControllerChange(Screen, on);
  AuxSendsFrameAuxOnButtonValueChange(Sender);
}

void TInputChannelForm::AuxSendsFrameAuxOnButtonValueChange(ui::TObject* Sender) {
  const int row = SendRowOf(Sender);
  if (row < 0) return;
  const tSendRow& r = Sends[size_t(row)];
  tController* on = BoundController(r.On);
  tController* solo = BoundController(r.NodeSolo);
  if (!on || !solo) return;
  // One glyph each for off, on, node solo and both.
  const int shown = Rounded(on->NextValue) + 2 * Rounded(solo->NextValue);
  if (r.On->Value() != shown) r.On->SetValue(shown);
}

void TInputChannelForm::AuxSendsFrameAuxSafeTallyButtonValueChange(ui::TObject*) {
  const tController* safe = BoundController(AuxSendsFrame->AuxSafeTallyButton);
  // A safe on the whole aux section colours all labels. A row's own mix or node safe colours that
  // one even when the section's safe is off, so all rows are worked out again whichever tally
  // changed.
  const gfx::TColor c = safe && safe->Value != 0 ? kSafeLabelColour : gfx::clBlack;
  for (const tSendRow& r : Sends) {
    const bool own = (r.MixSafe && r.MixSafe->Value() != 0) || (r.NodeSafe && r.NodeSafe->Value() != 0);
    r.Label->Font.Color = own ? kSafeLabelColour : c;
    r.Label->Invalidate();
  }
}

void TInputChannelForm::AuxSendsFrameAuxLinkPanTallyButtonValueChange(ui::TObject* Sender) {
  const int row = SendRowOf(Sender);
  // Rows of a mono aux above row 0 have no pan slider, hence the second test.
  if (row < 0 || !Sends[size_t(row)].Pan) return;
  const tSendRow& r = Sends[size_t(row)];
  r.Pan->MarkColour = r.LinkPan->Value() != 0 ? kLinkedPanMark : gfx::clWhite;
  r.Pan->Invalidate();
}

void TInputChannelForm::AuxSendsFrameAuxPivexProcessingIndicatorValueChange(ui::TObject* Sender) {
  const int row = SendRowOf(Sender);
  if (row < 0) return;
  tKXButton32* p = Sends[size_t(row)].Pivex;
  auto* ch = dynamic_cast<tChannel*>(Channel);
  // The engine channels from 256 on show the second state's own glyph.
  if (p->Value() == 2 && ch && ch->nAudioChannel >= 256) p->SetValue(3);
}

void TInputChannelForm::AuxSendsFrameKlangIndicatorButtonChange(ui::TObject* Sender) {
  const int row = SendRowOf(Sender);
  if (row < 0) return;
  const tSendRow& r = Sends[size_t(row)];
  // Touching shows the assignment; it does not change it.
  r.Klang->SetValue(r.KlangSolo && r.KlangSolo->Value() != 0 ? 2 : 1);
}

// --- touch-turn ---------------------------------------------------------------------------------

tIndicator32* TInputChannelForm::GetAssociatedButton(uint32_t Header) {
  // Takes the header apart by bytes: 0x030201 is parameter 1, module 2, band 3. For most modules
  // the band or parameter then picks among the switches of the matching section.
  const uint8_t parameter = uint8_t(Header), module = uint8_t(Header >> 8), band = uint8_t(Header >> 16);
  auto find = [](ui::TComponent* frame, const char* name) { return dynamic_cast<tIndicator32*>(frame->FindComponent(name)); };
  switch (module) {
    case mtInput: {
      const bool smallTrim = InputFrame->SmallInputTrim->Visible();
      if (parameter == 1 && smallTrim) return InputFrame->GainTrackButton;
      return InputFrame->PhaseButton;
    }
    case mtAuxSend:
      for (const tSendRow& r : Sends)
        if (r.On && r.On->MessageHeader() == ((Header & ~0xFFu) | kSendOn)) return r.On;
      return nullptr;
    case mtEQ: return EQFrame->EQOnButton;
    case mtDynamics:
    // Dynamics band 3 lives in the gate section, the other bands in the compressor section.
    case mtVorneCompressor: return band == 3 ? GateFrame->GateOnButton : CompressorFrame->CompOnButton;
    case mtVorneGate: return GateFrame->GateOnButton;
    case mtInputFilters: return find(FiltersFrame, band != 0 ? "LoFilterButton" : "HiFilterButton");
    case mtFader:
      // Of the fader module's parameters, these two alone have a switch, the talk key.
      if (parameter == 30 || parameter == 32) return TalkDirectFrame->TalkToDirectButton;
      return nullptr;
    case mtPanner: return BussRoutingFrame->PanPosButton;
    default: return TChannelForm::GetAssociatedButton(Header);
  }
}

// Any touched control of an aux row stands for the row's level, with the row's switch beside it.
// The owner is tested because other controls use HelpContext too; for those the choice stays as it
// was.
void TInputChannelForm::ChooseTouchTurnTarget(tIndicator32*& Control, tIndicator32*& Switch) {
  const int row = SendRowOf(Control);
  if (row < 0 || Control->Owner() != AuxSendsFrame) return;
  Control = Sends[size_t(row)].Gain;
  Switch = Sends[size_t(row)].On;
}

// --- KLANG ------------------------------------------------------------------------------------

void TInputChannelForm::AuxSendsFrameKlangIndicatorButtonValueChange(ui::TObject* Sender) {
  // Decides between a small and a full update. When the indicator's visibility already matches the
  // assignment, just the glyph for solo changes; otherwise SwitchKlangAssignment binds the row
  // anew.
  const int row = SendRowOf(Sender);
  if (row < 0) return;
  const tSendRow& r = Sends[size_t(row)];
  tController* mode = BoundController(r.Klang);
  if (!BoundController(dynamic_cast<tIndicator32*>(Sender)) || !mode) return;
  const bool enabled = TheConsole && TheConsole->IsKlangEnabled();
  // With KLANG disabled on the console a row counts as unassigned whatever its controller says,
  // which returns it to the normal send.
  const bool assigned = enabled && Rounded(mode->OutputValue) != 0;
  const bool solo = r.KlangSolo && r.KlangSolo->Value() != 0;
  if (r.Klang->Visible() == assigned) {
    const int shown = solo ? 2 : 1;
    if (r.Klang->Value() != shown) r.Klang->SetValue(shown);
    return;
  }
  SwitchKlangAssignment(row, assigned);
}

// Moves a row between the normal send and the KLANG send. The indicator takes the pan's place, so
// the pan is shown only for an unassigned row with a wide aux.
void TInputChannelForm::SwitchKlangAssignment(int Row, bool Assigned) {
  if (Row < 0 || size_t(Row) >= Sends.size() || !Sends[size_t(Row)].Klang) return;
  tSendRow& r = Sends[size_t(Row)];
  const bool bypassed = TheConsole && TheConsole->IsKlangBypassed();
  const bool solo = r.KlangSolo && r.KlangSolo->Value() != 0;
  r.Klang->SetVisible(Assigned);
  r.Klang->SetEnabled(!bypassed);
  const int shown = (solo ? 1 : 0) + (Assigned ? 1 : 0);
  if (r.Klang->Value() != shown) r.Klang->SetValue(shown);
  tGroup* auxes = TheConsole ? TheConsole->FindGroup(cgAuxOutputs) : nullptr;
  const bool wide = auxes && Row < auxes->Count() && auxes->Channel(Row)->StereoMode() > 1;
  if (r.Pan) r.Pan->SetVisible(!Assigned && wide);
  // A bypassed assignment still shows its indicator, disabled, but the level and the switch act on
  // the normal send.
  const bool klang = Assigned && !bypassed;
  auto rebind = [this](tIndicator32* c, uint8_t Parameter) {
    // Changes the low byte alone, so module and aux number stay: a level header 0x030201 becomes
    // 0x03020C. An unchanged header isn't connected again.
    const uint32_t h = (c->MessageHeader() & ~0xFFu) | Parameter;
    if (c->MessageHeader() != h) ReconnectControl(c, h);
  };
  rebind(r.Gain, klang ? kKlangLevel : kSendLevel);
  rebind(r.Readout, klang ? kKlangLevel : kSendLevel);
  rebind(r.On, klang ? kKlangUnmute : kSendOn);
}

// --- dynamics sections ------------------------------------------------------------------------

namespace {
// The multi's modules on top: bit 5 the dynamics.
constexpr uint32_t kDynamicsOnTop = 1u << 5;
// A gain-reduction value that lights no LED of the surface.
constexpr int kNoGainReduction = 255;
// The centre bay's screen, which shows another bay's strips.
constexpr int kCentreScreen = 3;
// Reads 0 for a control without a controller, so the sections can ask at any time, even before a
// channel is bound.
float OutputOf(const tIndicator32* Control) {
  const tController* c = TChannelForm::BoundController(Control);
  return c ? c->OutputValue : 0.0f;
}
}  // namespace

void TInputChannelForm::WireDynamicsHandlers() {
  // The sections' own reactions first, then the strip's.
  GateFrame->GateOutputValue = [this] { return OutputOf(GateFrame->GateRedInd); };
  GateFrame->ModeOutputValue = [this] { return OutputOf(GateFrame->GateModeTallyButton); };
  GateFrame->GateModeTallyButton->OnValueChange = [this](ui::TObject* s) { GateFrameGateModeTallyButtonValueChange(s); };
  GateFrame->GateRedInd->OnValueChange = [this](ui::TObject* s) { GateFrameGateRedIndValueChange(s); };
  CompressorFrame->DynamicsMultiTallyButton->OnValueChange = [this](ui::TObject* s) {
    DynamicsMultiTallyButtonValueChange(s);
  };
  for (tVMeter32* m : {CompressorFrame->DynamicsGR1Meter, GateFrame->DynamicsGR4Meter})
    if (m) m->OnValueChange = [this](ui::TObject* s) { CompressorFrameDynamicsGRMeterValueChange(s); };
}

// Chooses the threshold marks from the two modes. Dynamics mode 0 shows the plain mark, mode 1
// adds the marks of both bands, and mode 2 leaves the de-esser's alone. A gate mode above 1 swaps
// the gate mark for the side-chain compressor's. With a meter standard above 1 all of them are
// hidden.
void TInputChannelForm::SetDynamicsIndicators() {
  TCompressorFrame* c = CompressorFrame;
  const int dynamicsMode = c->DynamicsMultiTallyButton->Value();
  const int gateMode = GateFrame->GateModeTallyButton->Value();
  // The threshold marks belong to the plain meter scales.
  const bool marks = c->MeterStandard <= 1;
  const std::pair<tVSlider32*, bool> shown[] = {
      {c->CompIndicator, marks && dynamicsMode <= 1}, {c->Comp1Indicator, marks && dynamicsMode == 1},
      {c->Comp2Indicator, marks && dynamicsMode == 1}, {c->DesserIndicator, marks && dynamicsMode == 2},
      {c->GateIndicator, marks && gateMode <= 1},     {c->CompSCIndicator, marks && gateMode > 1},
  };
  for (const auto& [indicator, on] : shown) {
    if (!indicator) continue;
    indicator->SetVisible(on);
    indicator->SetTrackWidth(0);
    indicator->Mark2Pos = 0;
  }
}

// The section reacts first, since the key caption and the marks that follow depend on the mode it
// has just taken.
void TInputChannelForm::GateFrameGateModeTallyButtonValueChange(ui::TObject* Sender) {
  GateFrame->GateModeTallyButtonValueChange(Sender);
  GateFrameExtKeyLabelValueChange(GateFrame->ExtKeyLabel);
  SetDynamicsIndicators();
}

void TInputChannelForm::DynamicsMultiTallyButtonValueChange(ui::TObject* Sender) {
  CompressorFrame->DynamicsMultiTallyButtonValueChange(Sender);
  SetDynamicsIndicators();
}

// Both LED handlers ask this first, so strips that aren't assigned never overwrite the lights of
// the one that is.
bool TInputChannelForm::ShowsDynamicsOnSurface() const {
  // Only the bay's assigned strip lights the selected-channel section, and
  // not while the aux-node panel covers it or on the centre bay.
  if (!Channel || Screen == kCentreScreen || !IsAssignedStrip()) return false;
  return !ScreenPanel(Screen, tStripPanel::AuxNode);
}

// True only for a folded multi whose dynamics section isn't on top. The lights are then sent as
// dark, not left alone, so nothing from an earlier state remains lit.
bool TInputChannelForm::DynamicsHiddenOnSurface() const {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  return ch && (ch->ID() >> 8) == cgMultis && !(ch->DataRec.MultiModulesOnTop & kDynamicsOnTop);
}

void TInputChannelForm::GateFrameGateRedIndValueChange(ui::TObject* Sender) {
  GateFrame->GateRedIndValueChange(Sender);
  if (!ShowsDynamicsOnSurface() || !ChannelFormHooks.SendGateLEDs) return;
  if (DynamicsHiddenOnSurface() || GateFrame->IsCompressor()) {
    ChannelFormHooks.SendGateLEDs(Screen, false, 0, 0);
    return;
  }
  // The first light is on when the red indicator's value is 0, so the sense is turned round here;
  // the yellow value is sent doubled, 1 as 2.
  ChannelFormHooks.SendGateLEDs(Screen, GateFrame->GateRedInd->Value() == 0, GateFrame->GateYellowInd->Value() * 2,
                                GateFrame->GateGreenInd->Value());
}

void TInputChannelForm::CompressorFrameDynamicsGRMeterValueChange(ui::TObject* Sender) {
  // The gate's gain reduction has no LEDs of its own.
  if (Sender != CompressorFrame->DynamicsGR1Meter) return;
  if (!ShowsDynamicsOnSurface() || !ChannelFormHooks.SendGainReductionLEDs) return;
  // A hidden section sends 255, the value without light, in place of the meter's reading.
  const int value = DynamicsHiddenOnSurface() ? kNoGainReduction : CompressorFrame->DynamicsGR1Meter->Value();
  ChannelFormHooks.SendGainReductionLEDs(Screen, 1, value);
}

// --- multi links -------------------------------------------------------------------------------

namespace {
bool OnABay(int Screen) { return Screen >= 1 && Screen <= kSurfaceCount; }
}  // namespace

// Links apply to an input channel strip on one of the surface bays, and not to one that copies to
// a folded multi. False also stands for a hook that isn't set.
bool TInputChannelForm::MultiLinkSelected() {
  if (!Channel || !OnABay(Screen) || CopyToFolded || (Channel->ChannelID() >> 8) != cgInputs1) return false;
  return ChannelFormHooks.SetMultiLink && ChannelFormHooks.SetMultiLink(*this);
}

// The result is not needed: the button is set afterwards from the actual link state, which also
// undoes a press that linked nothing.
void TInputChannelForm::BussRoutingFrameLinkButtonChange(ui::TObject*) {
  MultiLinkSelected();
  SetMultiLinkButton(BussRoutingFrame->LinkButton);
}

void TInputChannelForm::BussRoutingFrameLinkButtonValueChange(ui::TObject*) {
  SetMultiLinkButton(BussRoutingFrame->LinkButton);
}

// On an unfolded multi a touch is first offered to the linking. When the hook takes it, the
// message ends here and no control under the finger reacts; otherwise, and for other kinds of
// touch message, the normal handling follows. The kind is the low byte of WParam.
void TInputChannelForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == ui::UM_TOUCHSCREEN && Channel && OnABay(Screen) && UnfoldedMulti &&
      int(msg.WParam & 0xFF) == ui::tsTouch && ChannelFormHooks.SetMultiLink && ChannelFormHooks.SetMultiLink(*this)) {
    msg.Result = 0;
    return;
  }
  TChannelForm::WndProc(msg);
}
