/*
 * Builds the channel strips of the output busses and their legs and keeps them in step with the
 * console's controllers. The base constructor stacks the sections and gives their controls message
 * headers by name; a derived strip then attaches its output frame, sets its special handlers and
 * lets WireChanges fill the handlers still empty. SetChannel connects the strip to a channel and
 * then points the leg meters, over lamps and labels at the channels of the single legs. A user's
 * change reaches the console through ControllerChange, and values come back through the
 * OnValueChange handlers. CreateOutputStripForm picks the strip class for a channel, and
 * DisplayVorneProcessing swaps the processing sections between two views.
 */
#include "screens/strips/OutputChannelForm.h"

#include "screens/strips/StripPanels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/lib/Globals.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FaderModule.h"
#include "core/modules/SoloModule.h"
#include "screens/strips/OutputFrames.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/SoloChanstrip.h"
#include "screens/strips/TalkbackInputChannel.h"
#include "screens/strips/VorneFrames.h"
#include "screens/strips/StripRows.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"

namespace {

// The controllers the output strip's sections show, by control name.
struct tOutputBinding {
  // The component name that FindComponent looks for in the section's frame. The table order is
  // module, parameter, band, whereas StripHeader takes the parameter first, so BindOutputSection
  // swaps the two.
  const char* Name;
  uint8_t Module, Parameter, Band;
};

// A rotary and its readout share one controller, as TrimGain and TrimGainReadout do with parameter
// 1, so the text follows the knob without code that links them.
constexpr tOutputBinding kTrimBindings[] = {
    {"TrimGain", mtBussTrim, 1, 0},        {"TrimGainReadout", mtBussTrim, 1, 0},
    {"PhaseButton", mtBussTrim, 2, 0},     {"InputTubeDrive", mtBussTrim, 18, 0},
    {"InputTubeBias", mtBussTrim, 17, 0},  {"InputTubeOnButton", mtBussTrim, 19, 0},
    {"BussLabel", mtBussTrim, 0, 1},       {"InputSafeTallyButton", mtFader, 241, 0},
    {"DelayButton", mtDelay, 7, 0},        {"InputDelay", mtDelay, 8, 0},
    {"InputDelayFine", mtDelay, 23, 0},    {"DelaySamplesReadout", mtDelay, 23, 0},
    {"DelayTotalReadout", mtDelay, 24, 0},
};
// The filters are told apart by band alone: band 0 is the Hi filter and band 1 the Lo filter,
// which is also how GetAssociatedButton chooses between their buttons.
constexpr tOutputBinding kFilterBindings[] = {
    {"HiFilterButton", mtInputFilters, 3, 0}, {"HiFilterFreq", mtInputFilters, 5, 0},
    {"HiFilterReadout", mtInputFilters, 5, 0}, {"LoFilterButton", mtInputFilters, 3, 1},
    {"LoFilterFreq", mtInputFilters, 5, 1},   {"LoFilterReadout", mtInputFilters, 5, 1},
};
constexpr tOutputBinding kEQBindings[] = {{"EQOnButton", mtEQ, 2, 0}, {"EQSafeTallyButton", mtFader, 244, 0}};
// These headers carry no channel, so they address the strip's own one. From three legs up,
// SetChannel replaces those of the surround meters with console-wide headers, and the parameters
// 50 and 52 given here to the centre and right input meters give way to parameter 48 on each leg's
// own channel.
constexpr tOutputBinding kCompressorBindings[] = {
    {"CompOnButton", mtDynamics, 2, 0},          {"CompThreshold", mtDynamics, 57, 0},
    {"CompThreshReadout", mtDynamics, 57, 0},    {"DesserThreshold", mtDynamics, 57, 0},
    {"CompGain", mtDynamics, 56, 0},             {"CompGainReadout", mtDynamics, 56, 0},
    {"DynamicsGR1Meter", mtDynamics, 12, 0},     {"SurroundLGRMeter", mtDynamics, 12, 0},
    {"SurroundCGRMeter", mtDynamics, 12, 0},     {"SurroundRGRMeter", mtDynamics, 12, 0},
    {"DynamicsInMeter", mtDynamics, 48, 0},      {"LeftDynamicsInMeter", mtDynamics, 48, 0},
    {"RightDynamicsInMeter", mtDynamics, 52, 0}, {"SurroundLDynamicsInMeter", mtDynamics, 48, 0},
    {"SurroundCDynamicsInMeter", mtDynamics, 50, 0}, {"SurroundRDynamicsInMeter", mtDynamics, 52, 0},
    {"CompIndicator", mtDynamics, 14, 0},        {"Comp2Indicator", mtDynamics, 14, 0},
    {"Comp1Indicator", mtDynamics, 14, 1},       {"DesserIndicator", mtDynamics, 14, 2},
    {"GateIndicator", mtDynamics, 14, 3},        {"CompSCIndicator", mtDynamics, 14, 3},
    {"DynamicsMultiTallyButton", mtDynamics, 58, 0}, {"DynamicsSafeTallyButton", mtFader, 245, 0},
};
constexpr tOutputBinding kGateBindings[] = {
    {"GateOnButton", mtDynamics, 2, 3},       {"GateThreshold", mtDynamics, 14, 3},
    {"GateThreshReadout", mtDynamics, 14, 3}, {"SCCompThreshold", mtDynamics, 14, 3},
    {"GateRedInd", mtDynamics, 13, 3},        {"GateModeTallyButton", mtDynamics, 11, 3},
    {"DynamicsGR4Meter", mtDynamics, 12, 3},  {"ExtKeyLabel", mtDynamics, 55, 0},
    {"DynamicsSafeTallyButton", mtFader, 245, 0},
};
// A marker rather than a real band: BindOutputSection puts its OwnBand argument in its place. One
// insert table can thus serve insert A with band 0 and insert B with band 1.
constexpr uint8_t kOutputOwnBand = 255;
constexpr tOutputBinding kInsertBindings[] = {
    {"InsertButton", mtInsert, 2, kOutputOwnBand}, {"SendRouteLabel", mtInsert, 254, kOutputOwnBand},
    {"ReturnRouteLabel", mtInsert, 0, kOutputOwnBand}, {"InsertSafeTallyButton", mtFader, 248, 0},
};
constexpr tOutputBinding kFaderBindings[] = {
    {"Fader", mtFader, 33, 0},       {"MuteButton1", mtFader, 29, 0},        {"LCDButton", mtFader, 3, 0},
    {"RedInd", mtFader, 18, 0},      {"GreenInd", mtFader, 19, 0},           {"StatusLabel", mtFader, 253, 0},
    {"AuxToMastersButton", mtFader, 16, 0}, {"AlternateSoloButton", mtFader, 228, 0},
    {"InputMeter", mtOutputRouting, 64, 0},
};

template <size_t N>
void BindOutputSection(ui::TComponent* Frame, const tOutputBinding (&Table)[N], uint8_t OwnBand = 0) {
  // A name that the frame lacks, or that belongs to something other than a tIndicator32, is passed
  // over silently. A misspelt name in a table therefore shows up as a control without a header,
  // not as an error.
  for (const tOutputBinding& b : Table)
    if (auto* c = dynamic_cast<tIndicator32*>(Frame->FindComponent(b.Name)))
      c->SetMessageHeader(StripHeader(b.Parameter, b.Module, b.Band == kOutputOwnBand ? OwnBand : b.Band));
}

template <class F>
F* OutputSection(TOutputChannelForm* Form, const char* Name, int Top, int Height) {
  // The form becomes both owner and parent of the section. Being owned is what lets WireChanges
  // and RefreshReadouts reach it when they walk the form's components.
  auto* f = new F(Form);
  f->Name = Name;
  f->SetBounds(0, Top, TOutputChannelForm::kWidth, Height);
  f->SetParent(Form);
  return f;
}

bool IsOutputReadout(const tIndicator32* c) {
  // A readout is recognised by its name: a label with a header whose name ends in Readout and has
  // something before it. TrimGainReadout passes; BussLabel and SendRouteLabel do not and need
  // their handlers set by hand.
  const std::string& n = c->Name;
  return dynamic_cast<const tKXLabel32*>(c) && c->MessageHeader() != 0 && n.size() > 7 &&
         n.compare(n.size() - 7, 7, "Readout") == 0;
}

// The signal (1-based; 0 none) each fader meter shows, by the strip's width
// and the meter's header offset from the first meter.
constexpr uint8_t kFaderMeterSignals[8][11] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, {1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0},
    {1, 0, 2, 0, 3, 4, 0, 0, 0, 0, 0}, {1, 0, 2, 0, 3, 4, 5, 0, 0, 0, 0}, {1, 0, 2, 0, 3, 4, 5, 6, 0, 0, 0},
    {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0},
};

}  // namespace

int FaderMeterSignal(int Mode, int Offset) {
  // Width 6 at offset 5 gives signal 4, while width 2 at offset 2 gives 0 because that meter has
  // no leg there. Signal 1 is the buss itself and signal 2 its first leg.
  if (Mode < 1 || Mode > 8 || Offset < 0 || Offset > 10) return 0;
  return kFaderMeterSignals[Mode - 1][Offset];
}

namespace {

// A console-wide header: the channel's ID above a header's low 16 bits.
uint32_t ConsoleWide(uint16_t ChannelID, uint32_t Header) { return uint32_t(ChannelID) << 16 | (Header & 0xFFFF); }

// The first output socket group: routes from it up are output sockets.
constexpr uint32_t kStripFirstOutputRoute = uint32_t(cgRackOutputs) << 24;
// The over tally of an output socket: module 18, parameter 72.
constexpr uint32_t kSocketOverHeader = uint32_t(mtOutputSocket) << 8 | 72;
constexpr uint8_t kMeterParameter = 64;
// A multiband compressor shows band 2's gain reduction.
constexpr uint8_t kGainReduction = 12, kMultiband = 58;
// The delay rotary's whole-millisecond law: square, up to 1.3.
constexpr float kWholeMsDelayTop = 1.3f;
// The external partners that give the "ext" key its caption, in order.
struct tPartner {
  // A bit number, not a mask: SwitchExternalVisible shifts 1 by it before testing
  // ConsoleRec.ExternalOptions.
  uint8_t Bit;
  const char* Caption;
};
constexpr tPartner kPartners[] = {{2, "L-ISA"}, {4, "d&b"}, {5, "AFM"}, {6, "Meyer"}};
// Channel external-controller bits that earn the key.
constexpr uint8_t kExternalKeyBits = 1u << 1 | 1u << 2 | 1u << 4 | 1u << 5 | 1u << 6;

// Gives null for a null list and for a list that is not a channel, so callers test the result once
// for both cases.
tChannel* OutputChannelOf(tConsoleList* l) { return dynamic_cast<tChannel*>(l); }

}  // namespace

// --- the output strip --------------------------------------------------------------------

TOutputChannelForm::TOutputChannelForm(ui::TComponent* Owner, int aScreen, uint8_t aDisplayStereoMode)
    : TChannelForm(Owner, nullptr, aScreen), DisplayStereoMode(std::clamp<uint8_t>(aDisplayStereoMode, 1, 8)) {
  Name = "OutputChannelForm";
  SetBounds(0, 0, kWidth, kHeight);
  auto* background = new ui::TImage32(this);
  background->Name = "BackgroundImage";
  background->SetBounds(0, 0, kWidth, kHeight);
  background->SetParent(this);
  // The sections are stacked by fixed numbers, each top being the previous top plus the previous
  // height: 85 + 52 = 137 for insert A, and 358 + 27 = 385 for the foot of insert B. A changed
  // height means moving the sections below it as well. The two filter frames share one place, and
  // SetChannel swaps them for a channel type that has input filters.
  BussTrimFrame = OutputSection<TBussTrimFrame>(this, "BussTrimFrame", 0, 85);
  FiltersPFrame = OutputSection<TEQPrePostFrame>(this, "FiltersPFrame", 85, 52);
  FiltersFrame = OutputSection<TFiltersFrame>(this, "FiltersFrame", 85, 52);
  FiltersFrame->SetVisible(false);
  InsertAFrame = OutputSection<TInsertFrame>(this, "InsertAFrame", 137, 27);
  EQFrame = OutputSection<TEQFrame>(this, "EQFrame", 164, 76);
  CompressorFrame = OutputSection<TCompressorFrame>(this, "CompressorFrame", 240, 71);
  GateFrame = OutputSection<TGateFrame>(this, "GateFrame", 311, 47);
  InsertBFrame = OutputSection<TInsertFrame>(this, "InsertBFrame", 358, 27);
  InsertBFrame->InsertLabel->SetCaption("insert B");
  FaderMuteFrame = OutputSection<TFaderMuteFrame>(this, "FaderMuteFrame", kFaderTop, 338);
  // The headers must be in place before WireChanges runs, since it passes over controls whose
  // header is 0. The derived constructors call it later, through WireOutputFrame.
  BindOutputSection(BussTrimFrame, kTrimBindings);
  BindOutputSection(FiltersFrame, kFilterBindings);
  BindOutputSection(InsertAFrame, kInsertBindings, 0);
  BindOutputSection(InsertBFrame, kInsertBindings, 1);
  BindOutputSection(EQFrame, kEQBindings);
  for (uint8_t b = 0; b < 4; ++b) {
    // An entry without a button is null and skipped. The loop index doubles as the EQ band in the
    // header, so the order of the buttons in the frame's arrays has to match the bands.
    if (tKXButton32* t = EQFrame->BandOnTallyButtons[b]) t->SetMessageHeader(StripHeader(3, mtEQ, b));
    if (tKXButton32* t = EQFrame->DynamicTallyButtons[b]) t->SetMessageHeader(StripHeader(125, mtEQ, b));
  }
  BindOutputSection(CompressorFrame, kCompressorBindings);
  BindOutputSection(GateFrame, kGateBindings);
  // What a touch on a section opens: the dynamics screen at the
  // compressor's row or at the gate's (band 3).
  CompressorFrame->HelpContext = mtDynamics;
  GateFrame->HelpContext = mtDynamics | 1 << 8;
  BindOutputSection(FaderMuteFrame, kFaderBindings);
  MainFaderFrame = FaderMuteFrame;
  EQGraphIndicator = EQFrame->EQGraphIndicator;
  FaderMuteFrame->Fader->Mark2Pos = 17;
  // The two band-page keys meet without a gap: the first takes touches
  // from its top edge one pixel further down, the second from a pixel
  // higher to the frame's foot.
  tKXButton32* pre = FiltersPFrame->EQPreInsertButton;
  tKXButton32* post = FiltersPFrame->EQPostInsertButton;
  pre->TouchRect = {0, 0, pre->Width(), pre->Height() + 1};
  post->TouchRect = {0, -1, post->Width(), FiltersPFrame->Height() - post->Top()};
  WireHandlers();
}

// Walks the container and its nested frames and gives bound controls the general handlers. A
// handler that is already set stays, so a control with special behaviour must get its own before
// this runs; afterwards the general one would already be in place.
void TOutputChannelForm::WireChanges(ui::TComponent* Container) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c)) {
      if (ind->MessageHeader() != 0 && !ind->OnChange) ind->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
      if (IsOutputReadout(ind) && !ind->OnValueChange)
        ind->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
      if (dynamic_cast<tRotary32*>(ind) && ind->MessageHeader() != 0 && !ind->OnValueChange)
        ind->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
    } else if (dynamic_cast<ui::TFrame*>(c)) {
      WireChanges(c);
    }
  }
}

// Calls the readouts' handlers by hand, so their texts are rebuilt even where the controller's
// value has not changed, as after a change of channel.
void TOutputChannelForm::RefreshReadouts(ui::TComponent* Container) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c)) {
      if (IsOutputReadout(ind) && ind->OnValueChange) ind->OnValueChange(ind);
    } else if (dynamic_cast<ui::TFrame*>(c)) {
      RefreshReadouts(c);
    }
  }
}

void TOutputChannelForm::WireHandlers() {
  WireFilterReadouts(FiltersFrame);
  TBussTrimFrame* t = BussTrimFrame;
  t->BussLabel->OnValueChange = [this](ui::TObject* s) { BussTrimFrameBussLabelValueChange(s); };
  t->DelayTotalReadout->OnValueChange = [this](ui::TObject* s) { BussTrimFrameDelayTotalReadoutValueChange(s); };
  // The band-page pair writes its controller itself.
  for (tKXButton32* b : {FiltersPFrame->EQPreInsertButton, FiltersPFrame->EQPostInsertButton})
    b->OnChange = [this](ui::TObject* s) { FiltersPFrameEQPrePostInsertButtonChange(s); };
  // Just the first key of the pair follows the controller; its handler sets the second key to the
  // opposite.
  FiltersPFrame->EQPreInsertButton->OnValueChange = [this](ui::TObject* s) {
    FiltersPFrameEQPreInsertButtonValueChange(s);
  };
  // Setting this now keeps WireChanges from installing ControllerChange, which would switch the
  // insert on without the check for a return route. The captured 0 or 1 tells the shared handler
  // which insert was pressed.
  InsertAFrame->InsertButton->OnChange = [this](ui::TObject* s) { InsertButtonChange(s, 0); };
  InsertBFrame->InsertButton->OnChange = [this](ui::TObject* s) { InsertButtonChange(s, 1); };
  // The names of the route labels do not end in Readout, so WireChanges would not give them this
  // handler.
  for (TInsertFrame* f : {InsertAFrame, InsertBFrame})
    for (tKXLabel32* l : {f->SendRouteLabel, f->ReturnRouteLabel})
      l->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  GateFrame->ExtKeyLabel->OnValueChange = [this](ui::TObject* s) { GateFrameExtKeyLabelValueChange(s); };
  GateFrame->GateModeTallyButton->OnValueChange = [this](ui::TObject* s) {
    GateFrameGateModeTallyButtonValueChange(s);
  };
  // The gate's lamps and mode read the bound controllers' outputs.
  GateFrame->GateOutputValue = [this] {
    const tController* c = BoundController(GateFrame->GateRedInd);
    return c ? c->OutputValue : 0.0f;
  };
  GateFrame->ModeOutputValue = [this] {
    const tController* c = BoundController(GateFrame->GateModeTallyButton);
    return c ? c->OutputValue : 0.0f;
  };
  GateFrame->GateRedInd->OnValueChange = [this](ui::TObject* s) { GateFrameGateRedIndValueChange(s); };
  CompressorFrame->DynamicsMultiTallyButton->OnValueChange = [this](ui::TObject* s) {
    DynamicsMultiTallyButtonValueChange(s);
  };
  FaderMuteFrame->MuteButton1->OnChange = [this](ui::TObject* s) { DisplayMuteChange(s); };
  FaderMuteFrame->Fader->OnTouch = [this](ui::TObject* s) { FaderMuteFrameFaderTouch(s); };
  FaderMuteFrame->Fader->OnRelease = [this](ui::TObject* s) { FaderMuteFrameFaderTouch(s); };
}

// Prepares the sections for the new channel, lets the base take it, and then overrides the
// connections of controls that belong to single legs. A null channel, or a list that is not a
// channel, still goes to the base but skips the work on both sides of that call.
void TOutputChannelForm::SetChannel(tConsoleList* aChannel) {
  CopyToFolded = DisplayStereoMode > 1;
  tChannel* ch = OutputChannelOf(aChannel);
  if (ch) {
    BussTrimFrame->InputTubeOnButton->SetEnabled(true);
    // The phase key is hidden when a strip wider than one leg shows a channel that is not mono.
    BussTrimFrame->PhaseButton->SetVisible(!(CopyToFolded && ch->StereoMode() != 1));
    // This has to come before the loop below, because the frame may create meters for the width
    // here, and those need the handler too.
    CompressorFrame->SetStereoMode(DisplayStereoMode);
    // The width's gain-reduction meters (some made just now) light the
    // section's LEDs.
    TCompressorFrame* c = CompressorFrame;
    for (tVMeter32* m : {c->DynamicsGR1Meter, c->SurroundLGRMeter, c->SurroundCGRMeter, c->SurroundRGRMeter,
                         c->SurroundSLGRMeter, c->SurroundSRGRMeter, c->SurroundLFEGRMeter})
      if (m) m->OnValueChange = [this](ui::TObject* s) { CompressorFrameDynamicsGRMeterValueChange(s); };
    // The high byte of a channel ID is its type and the low byte its number within that type.
    // ChannelModuleTypes gives the type's modules as a string of module numbers, hence the search
    // for a single character.
    const uint8_t type = uint8_t(ch->ID() >> 8);
    if (ChannelModuleTypes(type).find(char(mtInputFilters)) != std::string::npos) {
      FiltersPFrame->SetVisible(false);
      FiltersFrame->SetVisible(true);
    }
    // The buss number: a leg shows its buss's.
    uint8_t prefixType = type;
    int number = ch->DataRec.nLogicalChannel;
    // For a leg, BussID is the ID of its buss, so the prefix comes from that ID's type byte and
    // the number from the buss's record. If the buss cannot be found the number is 0.
    if (type == cgBussLegs) {
      prefixType = uint8_t(ch->BussID() >> 8);
      const tChannel* buss = TheConsole ? TheConsole->FindChannelID(ch->BussID()) : nullptr;
      number = buss ? buss->DataRec.nLogicalChannel : 0;
    } else if (ch->StereoMode() > 1 && !CopyToFolded && ChannelLabel) {
      ChannelLabelValueChange(ChannelLabel);
    }
    const std::string text = ChannelPrefix(prefixType) + std::to_string(number);
    BussTrimFrame->BussNumberLabel->SetCaption(text);
    BussTrimFrame->BussLabel->SetCaption(text);
  }
  // The reconnections to single legs come after this call so that they have the last word on their
  // meters.
  TChannelForm::SetChannel(aChannel);
  if (!ch) return;
  FaderMuteFrame->SetStereoMode(DisplayStereoMode);

  // The compressor's meters: the mono and stereo ones below three legs, the
  // surround ones from three up, each surround meter on its leg's channel.
  // The frame keeps every meter it made (it lays them out again for a
  // width); the ones not in use let go of their controllers and hide.
  TCompressorFrame* c = CompressorFrame;
  // Lets go of the controller before the header is cleared, and sets the value to 0 so that no old
  // level stays in the meter. The meter itself is kept, because the compressor frame still refers
  // to it.
  auto retire = [this](tVMeter32* m) {
    if (!m) return;
    DisconnectControl(m);
    m->SetMessageHeader(0);
    m->SetValue(0);
    m->SetVisible(false);
  };
  if (DisplayStereoMode < 3) {
    for (tVMeter32* m : {c->SurroundLDynamicsInMeter, c->SurroundCDynamicsInMeter, c->SurroundRDynamicsInMeter,
                         c->SurroundLGRMeter, c->SurroundCGRMeter, c->SurroundRGRMeter})
      retire(m);
  } else {
    for (tVMeter32* m : {c->DynamicsInMeter, c->LeftDynamicsInMeter, c->RightDynamicsInMeter, c->DynamicsGR1Meter})
      retire(m);
    // For a buss, unlike for a leg, BussID is the ID of its first leg. The left meter therefore
    // takes the channel's own ID, centre takes BussID, right BussID + 1 and so on up to BussID + 4
    // for LFE.
    const uint16_t buss = ch->BussID();
    const std::pair<tVMeter32*, uint16_t> in[] = {
        {c->SurroundLDynamicsInMeter, ch->ID()},        {c->SurroundCDynamicsInMeter, buss},
        {c->SurroundRDynamicsInMeter, uint16_t(buss + 1)}, {c->SurroundSLDynamicsInMeter, uint16_t(buss + 2)},
        {c->SurroundSRDynamicsInMeter, uint16_t(buss + 3)}, {c->SurroundLFEDynamicsInMeter, uint16_t(buss + 4)},
    };
    const std::pair<tVMeter32*, uint16_t> gr[] = {
        {c->SurroundLGRMeter, ch->ID()},        {c->SurroundCGRMeter, buss},
        {c->SurroundRGRMeter, uint16_t(buss + 1)}, {c->SurroundSLGRMeter, uint16_t(buss + 2)},
        {c->SurroundSRGRMeter, uint16_t(buss + 3)}, {c->SurroundLFEGRMeter, uint16_t(buss + 4)},
    };
    // A meter the frame has not made for this width is null and is left out. The header now names
    // a channel as well, so the meter shows that leg and not the strip's own channel.
    for (const auto& [m, id] : in)
      if (m) ReconnectControl(m, ConsoleWide(id, StripHeader(48, mtDynamics)));
    for (const auto& [m, id] : gr)
      if (m) ReconnectControl(m, ConsoleWide(id, StripHeader(kGainReduction, mtDynamics)));
  }

  // The fader section's leg meters: the ones the width does not use go,
  // the others show their legs.
  constexpr int kNeededFrom[6] = {0, 2, 3, 4, 6, 6};
  tVMeter32* first = FaderMuteFrame->Meters[0];
  for (int i = 1; i <= 5; ++i) {
    tVMeter32*& m = FaderMuteFrame->Meters[size_t(i)];
    if (!m) continue;
    // With width 4 the entries 2, 3 and 4 keep meters 1 to 3, while the two entries of 6 remove
    // meters 4 and 5.
    if (DisplayStereoMode < kNeededFrom[i]) {
      DisconnectControl(m);
      delete m;
      // m is a reference into the frame's array, so this clears the slot itself. Without it the
      // array would keep a pointer to the deleted meter.
      m = nullptr;
      continue;
    }
    // The distance between the two parameters tells which leg the meter stands for. An offset of 4
    // at width 6 gives signal 3, which lies on channel BussID + 1. Signal 1 is the buss itself and
    // needs no other channel, so the reconnection begins at signal 2.
    const int offset = int(m->MessageHeader() & 0xFF) - int(first->MessageHeader() & 0xFF);
    const int signal = FaderMeterSignal(DisplayStereoMode, offset);
    if (signal >= 2)
      ReconnectControl(m, ConsoleWide(uint16_t(ch->BussID() + signal - 2), first->MessageHeader()));
  }
  SwitchAssignHighlight(false);
  SetMeterStandard(CurrentMeterStandard);
  // The handlers are fired by hand with ReadoutsActive off, and the flag then gets its former
  // value back instead of a plain true, so a strip whose readouts were inactive stays that way.
  const bool active = ReadoutsActive;
  ReadoutsActive = false;
  RefreshReadouts(this);
  ReadoutsActive = active;
  // These three controls are not readouts by name, so RefreshReadouts has passed them over; their
  // handlers are called here to match the new channel.
  BussTrimFrameBussLabelValueChange(BussTrimFrame->BussLabel);
  GateFrameExtKeyLabelValueChange(GateFrame->ExtKeyLabel);
  FiltersPFrameEQPreInsertButtonValueChange(FiltersPFrame->EQPreInsertButton);
}

// Finds the controller for a header, with one exception to the base's lookup: the gain reduction
// of bands 0 to 2 is taken from band 2 while the compressor is multiband. If that does not apply,
// or the channel has no such band 2 controller, the base's lookup decides.
tController* TOutputChannelForm::GetMessageHeaderController(uint32_t aMessageHeader) const {
  const uint8_t module = uint8_t(aMessageHeader >> 8), parameter = uint8_t(aMessageHeader);
  const uint8_t band = uint8_t(aMessageHeader >> 16);
  if (Channel && module == mtDynamics && parameter == kGainReduction && band <= 2) {
    // A multiband compressor's bands share one gain reduction: band 2's.
    tConsoleList* source = Channel->ChannelStereoMode() == 2 ? GetOnTopChannel() : Channel;
    tChannel* ch = OutputChannelOf(source);
    tModule* dynamics = ch ? ch->FindModule(mtDynamics, 0) : nullptr;
    tController* multi = dynamics ? dynamics->FindController(0, kMultiband) : nullptr;
    if (multi && multi->OutputValue != 0) {
      // A non-zero top byte means the header names a channel: bits 16 to 23 are then the channel
      // number and no band. The band is set apart in the ID, and the controller is sought through
      // the whole console.
      if (aMessageHeader >> 24) {
        tControlID id(kGainReduction, mtDynamics, 2, 0, 0);
        id.Channel = uint8_t(aMessageHeader >> 16);
        id.ChannelType = uint8_t(aMessageHeader >> 24);
        id.Band = 2;
        return TheConsole ? TheConsole->FindControllerID(id) : nullptr;
      }
      if (tModule* band2 = OutputChannelOf(Channel)->FindModule(mtDynamics, 0))
        if (tController* c = band2->FindController(2, kGainReduction)) return c;
    }
  }
  return TChannelForm::GetMessageHeaderController(aMessageHeader);
}

// Finds the on/off key that goes with a control, so that a row showing the control can offer its
// switch too. Dynamics band 3 belongs to the gate and the other bands to the compressor. The delay
// answers for its two rotaries, parameters 8 and 23, and trim offers the phase key just for a mono
// channel. Null means there is no key to offer.
tIndicator32* TOutputChannelForm::GetAssociatedButton(uint32_t Header) {
  if (!Channel) return nullptr;
  const uint8_t module = uint8_t(Header >> 8), parameter = uint8_t(Header), band = uint8_t(Header >> 16);
  switch (module) {
    case mtEQ: return EQFrame->EQOnButton;
    case mtDynamics:
    case mtVorneCompressor: return band == 3 ? GateFrame->GateOnButton : CompressorFrame->CompOnButton;
    case mtInputFilters:
      return dynamic_cast<tIndicator32*>(FiltersFrame->FindComponent(band ? "LoFilterButton" : "HiFilterButton"));
    case mtDelay: return parameter == 8 || parameter == 23 ? BussTrimFrame->DelayButton : nullptr;
    case mtBussTrim:
      return parameter == 1 && Channel->ChannelStereoMode() == 1 ? BussTrimFrame->PhaseButton : nullptr;
    case mtVorneGate: return GateFrame->GateOnButton;
    default: return nullptr;
  }
}

// nSignal counts legs from 1, one less than the signal numbers of FaderMeterSignal. At width 6,
// nSignal 2 is channel BussID + 1. Values outside 1 to 5, such as the -1 that ProgramMeters passes
// for an unused column, let the meter go by connecting it to header 0.
void TOutputChannelForm::ProgramMeter(int nSignal, tIndicator32* aMeter) {
  if (!aMeter) return;
  auto* ch = OutputChannelOf(Channel);
  if (ch && nSignal >= 1 && nSignal <= DisplayStereoMode - 1)
    ReconnectControl(aMeter, ConsoleWide(uint16_t(ch->BussID() + nSignal - 1),
                                         StripHeader(kMeterParameter, mtOutputRouting)));
  else
    ReconnectControl(aMeter, 0);
}

// Here nSignal 0 is the strip's own channel and 1 upward its legs. The lamp is shown if that
// channel's first output route leads to an output socket, and then follows the over tally of that
// socket.
void TOutputChannelForm::ProgramOver(int nSignal, tIndicator32* anOver) {
  if (!anOver) return;
  auto* ch = OutputChannelOf(Channel);
  tChannel* source = ch;
  if (ch && nSignal >= 1 && nSignal <= DisplayStereoMode - 1)
    source = TheConsole ? TheConsole->FindChannelID(uint16_t(ch->BussID() + nSignal - 1)) : nullptr;
  const uint32_t route = source ? uint32_t(source->FindFirstOutputRoute()) : 0;
  // The range is tested again because an nSignal of -1 leaves source at the strip's own channel;
  // without this test an unused column would light for the buss itself.
  const bool shown = nSignal >= 0 && nSignal <= DisplayStereoMode - 1 && source && route >= kStripFirstOutputRoute;
  anOver->SetVisible(shown);
  // The route has the socket's type in its top byte, so adding the module and parameter addresses
  // the tally on that very socket.
  ReconnectControl(anOver, shown ? route + kSocketOverHeader : 0);
  if (!shown) anOver->SetValue(0);
}

void TOutputChannelForm::SetMeterStandard(int aStandard) {
  // The frame goes first, since SetDynamicsIndicators reads the standard from it.
  CompressorFrame->SetMeterStandard(aStandard);
  SetDynamicsIndicators();
}

// Picks the threshold markers by meter standard, multiband key and gate mode. With standard 0,
// multi 1 and gate mode 2 the markers Comp, Comp1, Comp2 and CompSC show; with multi 2 and gate
// mode 0 it is Desser and Gate. From standard 2 up none shows. It must run again after a change of
// any of the three values.
void TOutputChannelForm::SetDynamicsIndicators() {
  TCompressorFrame* c = CompressorFrame;
  const int s = c->MeterStandard;
  const int m = c->DynamicsMultiTallyButton->Value();
  const int g = GateFrame->GateModeTallyButton->Value();
  const std::pair<tVSlider32*, bool> shown[] = {
      {c->CompIndicator, s <= 1 && m <= 1}, {c->Comp1Indicator, s < 2 && m == 1}, {c->Comp2Indicator, s < 2 && m == 1},
      {c->DesserIndicator, s < 2 && m == 2}, {c->GateIndicator, s <= 1 && g <= 1}, {c->CompSCIndicator, s < 2 && g > 1},
  };
  for (const auto& [indicator, on] : shown) {
    if (!indicator) continue;
    indicator->SetVisible(on);
    indicator->SetTrackWidth(0);
    indicator->Mark2Pos = 0;
  }
}

void TOutputChannelForm::SwitchDelayWholeMilliseconds() {
  ReadoutsActive = false;
  tRotary32* delay = BussTrimFrame->InputDelay;
  // The range first: a law without one is not taken.
  delay->SetCurveMin(0);
  delay->SetCurveMax(kWholeMsDelayTop);
  delay->SetCurveType(cv_Sqr);
  // The new range and law do not move the knob to the right place by themselves, so the value is
  // set again from the controller.
  if (tController* c = BoundController(delay)) delay->SetCurveValue(c->OutputValue);
  BussTrimFrameDelayTotalReadoutValueChange(BussTrimFrame->DelayTotalReadout);
  // Readouts are on after this call whatever they were before, unlike in SetChannel, which
  // restores the earlier state.
  ReadoutsActive = true;
}

void TOutputChannelForm::BussTrimFrameDelayTotalReadoutValueChange(ui::TObject*) {
  SetReadout(BussTrimFrame->DelayTotalReadout, BussTrimFrame->DelayTotalReadoutLabel);
}

void TOutputChannelForm::BussTrimFrameBussLabelValueChange(ui::TObject*) {
  tKXLabel32* label = BussTrimFrame->BussLabel;
  tController* c = BoundController(label);
  // Without a controller the caption stays as SetChannel left it, which is the plain buss number.
  if (!c) return;
  std::string name;
  c->GetStringValue(false, name, c->OutputValue);
  // The name is cut to 31 characters before the number is put in front, so the caption may be
  // longer than that. A number text of G2 and the name Drums give G2 + Drums; an empty name gives
  // G2 alone.
  name = name.substr(0, 31);
  const std::string& number = BussTrimFrame->BussNumberLabel->Caption();
  label->SetCaption(name.empty() ? number : number + " + " + name);
}

// The key has already toggled when this runs, so a value of 0 means the lit key was pressed.
void TOutputChannelForm::FiltersPFrameEQPrePostInsertButtonChange(ui::TObject* Sender) {
  tKXButton32* pre = FiltersPFrame->EQPreInsertButton;
  tKXButton32* post = FiltersPFrame->EQPostInsertButton;
  auto* pressed = dynamic_cast<tKXButton32*>(Sender);
  if (!pressed) return;
  if (pressed->Value() == 0) {
    // A pair of radio keys: the lit one cannot be put out.
    pressed->SetValue(1);
    return;
  }
  (pressed == pre ? post : pre)->SetValue(0);
  // The first key is sent whichever was pressed, as its value stands for the pair. Pressing the
  // second key sets the first to 0, and that 0 is what is sent.
  ControllerChange(pre);
}

void TOutputChannelForm::FiltersPFrameEQPreInsertButtonValueChange(ui::TObject*) {
  FiltersPFrame->EQPostInsertButton->SetValue(FiltersPFrame->EQPreInsertButton->Value() ? 0 : 1);
}

// Switching off goes straight through. Switching on needs a return route, a controller value above
// 0; a label without a controller counts as having no return.
void TOutputChannelForm::InsertButtonChange(ui::TObject* Sender, int Insert) {
  TInsertFrame* f = Insert == 0 ? InsertAFrame : InsertBFrame;
  tKXButton32* b = f->InsertButton;
  tController* ret = BoundController(f->ReturnRouteLabel);
  if (b->Value() == 0 || (ret && ret->OutputValue > 0)) {
    ControllerChange(Sender);
    return;
  }
  // On without a return: nothing comes back yet, so the insert stays off
  // and its feeds open for the operator to route one.
  b->SetValue(0);
  // The feeds panel counts the inserts from 1, so insert B, which is 1 here, is passed as 2.
  DisplayFeedsForm(Insert + 1);
}

void TOutputChannelForm::GateFrameExtKeyLabelValueChange(ui::TObject*) {
  tKXLabel32* label = GateFrame->ExtKeyLabel;
  tController* c = BoundController(label);
  std::string caption;
  // The label is blank while no external key is in use. Otherwise the wording depends on whether
  // the section works as a compressor or as a gate.
  if (c && c->OutputValue != 0) caption = GateFrame->IsCompressor() ? "s/c" : "ext";
  label->SetCaption(caption);
}

void TOutputChannelForm::GateFrameGateModeTallyButtonValueChange(ui::TObject* Sender) {
  // The frame's own handler comes first, because the caption set next asks the frame whether it is
  // a compressor. The markers and the assigned rows follow from the new mode after that.
  GateFrame->GateModeTallyButtonValueChange(Sender);
  GateFrameExtKeyLabelValueChange(GateFrame->ExtKeyLabel);
  SetDynamicsIndicators();
  RefreshDynamicsAssignment();
}

void TOutputChannelForm::DynamicsMultiTallyButtonValueChange(ui::TObject* Sender) {
  CompressorFrame->DynamicsMultiTallyButtonValueChange(Sender);
  SetDynamicsIndicators();
  RefreshDynamicsAssignment();
}

// Makes room for the ext key or takes it away. With it, the output key shrinks from 70 to 35
// pixels, moves from 7 to 43 and loses its caption. A strip without both keys is left alone.
void TOutputChannelForm::SwitchExternalVisible(bool IsVisible) {
  if (!ExtButton || !FXButton) return;
  if (IsVisible) {
    std::string caption = "ext";
    // The first partner in table order whose bit is set wins: with bits 4 and 6 both set, the key
    // takes the caption of bit 4. With no partner bit set it reads ext.
    for (const tPartner& p : kPartners)
      if (ConsoleRec.ExternalOptions & (1u << p.Bit)) {
        caption = p.Caption;
        break;
      }
    ExtButton->SetCaption(caption);
    ExtButton->SetVisible(true);
    ExtButton->SetEnabled(true);
    FXButton->SetBounds(43, FXButton->Top(), 35, FXButton->Height());
    FXButton->SetCaption("");
    FXButton->SetGlyphLeft(10);
    return;
  }
  ExtButton->SetVisible(false);
  FXButton->SetBounds(7, FXButton->Top(), 70, FXButton->Height());
  FXButton->SetCaption("    output");
  FXButton->SetGlyphLeft(5);
  auto* ch = OutputChannelOf(Channel);
  // The panel closes just when it shows this very channel and the channel has no external
  // controller left; a panel opened for another strip on the same screen stays.
  if (ch && ch->DataRec.ExternalControllers == 0)
    if (TChannelForm* panel = ScreenPanel(Screen, tStripPanel::External); panel && panel->Channel == Channel)
      CloseScreenPanel(Screen, tStripPanel::External);
}

void TOutputChannelForm::ExternalButtonChange(ui::TObject*) {
  auto* ch = OutputChannelOf(Channel);
  const auto& h = ChannelFormHooks;
  const bool open = ScreenPanel(Screen, tStripPanel::External) != nullptr;
  const bool hasExternal = ch && ch->DataRec.ExternalControllers != 0;
  // On the assigned strip the key toggles the panel. On another strip it first assigns that strip,
  // and an open panel then stays open instead of being closed by the press.
  if (IsAssignedStrip()) {
    if (open) {
      CloseScreenPanel(Screen, tStripPanel::External);
    } else if (hasExternal) {
      DisplayExternalForm();
    }
  } else {
    if (h.ManualAssignment) h.ManualAssignment(*this);
    if (!open && hasExternal) DisplayExternalForm();
  }
  // The key is a push button, so it is put out after the press whatever was done.
  if (ExtButton) ExtButton->SetValue(0);
}

// --- the aux and matrix strips -------------------------------------------------------------

namespace {

// The leg index (0 the buss, k the leg BussID + k - 1) of the leg that is
// on top, by the buss's width and its OnTopIndex.
constexpr int8_t kOnTopLegs[8][8] = {
    {0, -1, -1, -1, -1, -1, -1, -1}, {0, 1, -1, -1, -1, -1, -1, -1}, {0, 1, 2, -1, -1, -1, -1, -1},
    {0, 2, 1, 3, -1, -1, -1, -1},    {0, 2, 1, 0, 3, 4, -1, -1},     {0, 2, 1, 5, 3, 4, -1, -1},
    {0, 4, 2, 0, 5, 6, 1, 3},        {0, 4, 2, 7, 5, 6, 1, 3},
};
// Turns the buss's OnTopIndex into a leg index comparable with LegIndex. At width 4, index 1 gives
// leg 2, the channel BussID + 1. An index the width does not use gives -1, which matches no leg,
// and a width of 0 counts as mono.
int OnTopLeg(const tChannel* Buss) {
  const int mode = Buss->StereoMode() ? Buss->StereoMode() : 1;
  const int t = Buss->DataRec.OnTopIndex;
  if (mode < 1 || mode > 8 || t < 0 || t >= 8) return -1;
  return kOnTopLegs[mode - 1][t];
}

// The signal (1-based, 0 none) each output-frame column shows, by width:
// centre, right, surround left, surround right, sub. Up to 5.1 these are
// the fader-meter table's entries at offsets 2, 4, 5, 6 and 7; the two
// widest layouts place six named columns, and each column shows the leg
// its label names (7.0 has no sub).
int ColumnSignal(int Mode, int Column) {
  // At width 2 the centre column reads offset 2 and gets 0, and the right column reads offset 4
  // and gets 2. At width 6 the five columns get 2 to 6.
  constexpr int kOffsets[5] = {2, 4, 5, 6, 7};
  if (Mode == 7) return Column < 4 ? Column + 2 : 0;
  if (Mode == 8) return Column < 4 ? Column + 2 : 8;
  return FaderMeterSignal(Mode, kOffsets[Column]);
}

constexpr gfx::TColor kOnTopColour = 0xFF0000;  // pure blue
// Hard mute from the surface is switched off by the options.
constexpr uint16_t kHardMuteSurfaceOff = 1u << 3;  // DisableOptions
// A leg's link key stands in the meter block beside the leg's one meter: the
// rows under the label hold the leg's mute and hard mute, which it must not
// cover.
constexpr int kLegLinkLeft = 35, kWideLegLinkLeft = 44;
// A talk key held longer than this (ticks of 10 ms) was momentary.
constexpr uint32_t kTalkLatchTicks = 50;

}  // namespace

TBussOutputChannelForm::TBussOutputChannelForm(ui::TComponent* Owner, int aScreen, uint8_t aDisplayStereoMode)
    : TOutputChannelForm(Owner, aScreen, aDisplayStereoMode) {
  // The functions the rows start with: trim gain, compressor threshold, gate threshold and
  // parameter 30 of the fader module. The matrix strip replaces this list in its own constructor.
  AssignedRowIDs = {StripHeader(1, mtBussTrim), StripHeader(57, mtDynamics), StripHeader(14, mtDynamics, 3),
                    StripHeader(30, mtFader)};
}

// Has to run before WireOutputFrame, which uses the pointers set here. ExtButton and FXButton are
// also what SwitchExternalVisible tests before it changes the two keys.
void TBussOutputChannelForm::AttachOutputFrame(TOutputSectionFrame* Frame) {
  OutputFrame = Frame;
  Frame->SetBounds(0, kOutputFrameTop, TOutputSectionFrame::kWidth, Frame->Height());
  Frame->SetParent(this);
  ChannelLabel = Frame->ChannelLabel;
  ExtButton = Frame->ExternalButton;
  FXButton = Frame->FXOutputButton;
  // The unfold key takes touches a little around it; the aux-sends key in
  // its place the same.
  for (tKXButton32* b : {Frame->UnfoldButton, Frame->AuxSendsButton})
    b->TouchRect = {-6, -4, b->Width() + 6, b->Height() + 10};
  // The unfold key reports on its release.
  Frame->UnfoldButton->DownNotify = false;
}

TBussOutputChannelForm::~TBussOutputChannelForm() {
  // The base lets go of the channel after this strip is gone; the legs'
  // routes must not keep the route label as their tally.
  if (Channel) SetRouteTallies(false);
}

// The last wiring step of a derived strip's constructor. The handlers set by hand come first, and
// WireChanges then fills in the rest.
void TBussOutputChannelForm::WireOutputFrame() {
  TOutputSectionFrame* f = OutputFrame;
  ChannelLabel->OnChange = [this](ui::TObject* s) { ChannelLabelChange(s); };
  ChannelLabel->OnValueChange = [this](ui::TObject* s) { ChannelLabelValueChange(s); };
  f->FaderTotReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  f->OutputRouteLabel->OnValueChange = [this](ui::TObject* s) { OutputRouteLabelValueChange(s); };
  // Both events lead to the same handler, which sets the key back to the channel's gang set. A
  // press therefore cannot leave the key in a state the channel does not have.
  f->GangButton->OnChange = [this](ui::TObject* s) { GangButtonChange(s); };
  f->GangButton->OnValueChange = [this](ui::TObject* s) { GangButtonChange(s); };
  f->ControlGroupsLabel->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  f->AuxSendsButton->OnChange = [this](ui::TObject* s) { AuxSendsButtonChange(s); };
  f->ExternalButton->OnChange = [this](ui::TObject* s) { ExternalButtonChange(s); };
  // "unfold": a fader bay unfolds the buss's legs, or shows its bank again.
  f->UnfoldButton->OnChange = [this, f](ui::TObject*) {
    // Without a hook, or on a screen number below 1, nothing can unfold, so the key goes out
    // again.
    if (ChannelFormHooks.UnfoldChannels && Screen >= 1)
      ChannelFormHooks.UnfoldChannels(*this, f->UnfoldButton);
    else
      f->UnfoldButton->SetValue(0);
  };
  WireChanges(this);
  AssignMouseHandlerAndVisualProperties(this);
  SetFaderResponse(ActiveBackstopOffset() != 0);
  ui::NotifyLoaded(this);
}

void TBussOutputChannelForm::SetChannel(tConsoleList* aChannel) {
  // The tallies are taken off while Channel is still the old one, because SetRouteTallies finds
  // the legs through it. After the base call they could no longer be reached, and their routes
  // would keep pointing at this strip's label.
  if (Channel) SetRouteTallies(false);
  LegView = false;
  ParentBuss = nullptr;
  LegIndex = 0;
  TOutputChannelForm::SetChannel(aChannel);
  auto* ch = OutputChannelOf(Channel);
  if (!ch) return;
  TOutputSectionFrame* f = OutputFrame;
  SetRouteTallies(true);
  f->UnfoldButton->SetVisible(DisplayStereoMode > 1);
  const uint8_t type = uint8_t(ch->ID() >> 8);
  const int mode = ch->StereoMode() ? ch->StereoMode() : 1;
  // A strip shows a single leg if its channel is a leg, or if its width differs from the
  // channel's, as when a wide buss stands on a mono strip.
  LegView = type == cgBussLegs || DisplayStereoMode != mode;
  f->PositionMeters(DisplayStereoMode, LegView);
  ProgramMeters();
  ProgramOvers();
  bool auxSends = false;
  if (type == cgAuxOutputs || type == cgGroupOutputs) {
    f->FXOutputButton->SetVisible(DisplayStereoMode < 3);
    if (DisplayStereoMode == mode) SwitchExternalVisible((ch->DataRec.ExternalControllers & kExternalKeyBits) != 0);
    // An aux or group buss is its own parent with LegIndex 0, so the leg code below handles the
    // buss's first signal in the same way as a real leg.
    ParentBuss = ch;
    auxSends = type == cgGroupOutputs && DisplayStereoMode == 1;
  } else if (type == cgBussLegs) {
    ParentBuss = TheConsole ? TheConsole->FindChannelID(ch->BussID()) : nullptr;
    // BussID of the parent is its first leg, so the difference of the low bytes plus 1 counts legs
    // from 1. With the first leg at number 20, channel 22 is leg 3. The same count is used in
    // kOnTopLegs.
    if (ParentBuss) LegIndex = int(uint8_t(ch->ID())) - int(uint8_t(ParentBuss->BussID())) + 1;
    auxSends = (ch->BussID() >> 8) == cgGroupOutputs;
  }
  if (LegView && ParentBuss) {
    if (tKXLabel32* l = f->LeftLabel()) {
      l->SetCaption(StereoLegName(ParentBuss->StereoMode(), LegIndex));
      l->Font.Color = OnTopLeg(ParentBuss) == LegIndex ? kOnTopColour : gfx::clBlack;
      l->Invalidate();
    }
    // In leg view the gang key gives way to the link key, which is moved to the height of the left
    // meter, or keeps its own height if that meter does not exist.
    f->GangButton->SetVisible(false);
    const tVMeter32* meter = f->Meters[TOutputSectionFrame::colLeft];
    f->MultiLinkButton->SetBounds(Width() > kWidth ? kWideLegLinkLeft : kLegLinkLeft,
                                  meter ? meter->Top() : f->MultiLinkButton->Top(), f->MultiLinkButton->Width(),
                                  f->MultiLinkButton->Height());
    f->MultiLinkButton->SetVisible(true);
    f->MultiLinkButton->SetEnabled(true);
  } else if (mode > 1) {
    SetOnTopMeterLabel();
  }
  f->AuxSendsButton->SetVisible(auxSends);
  f->AuxSendsButton->SetEnabled(auxSends);
  // The gang key and the safe tally are brought up to date by hand, so they match the new channel
  // without waiting for a change of value.
  GangButtonChange(f->GangButton);
  f->OutputSafeTallyButtonValueChange(f->OutputSafeTallyButton);
}

void TBussOutputChannelForm::ProgramMeters() {
  TOutputSectionFrame* f = OutputFrame;
  const TOutputSectionFrame::tColumn columns[5] = {TOutputSectionFrame::colCentre, TOutputSectionFrame::colRight,
                                                   TOutputSectionFrame::colSurround, TOutputSectionFrame::colSurroundR,
                                                   TOutputSectionFrame::colSub};
  // The left meter is left out, since it belongs to the strip's own channel. ColumnSignal counts
  // from 1 and ProgramMeter from 0, hence the - 1; an unused column becomes -1 and its meter is
  // released.
  for (int i = 0; i < 5; ++i)
    if (tVMeter32* m = f->Meters[columns[i]]) ProgramMeter(ColumnSignal(DisplayStereoMode, i) - 1, m);
}

void TBussOutputChannelForm::ProgramOvers() {
  TOutputSectionFrame* f = OutputFrame;
  // Unlike the left meter, the left lamp is programmed here too, because its source depends on the
  // channel's output route and not on the channel alone.
  ProgramOver(0, f->Overs[TOutputSectionFrame::colLeft]);
  const TOutputSectionFrame::tColumn columns[5] = {TOutputSectionFrame::colCentre, TOutputSectionFrame::colRight,
                                                   TOutputSectionFrame::colSurround, TOutputSectionFrame::colSurroundR,
                                                   TOutputSectionFrame::colSub};
  for (int i = 0; i < 5; ++i)
    if (tIndicator32* o = f->Overs[columns[i]]) ProgramOver(ColumnSignal(DisplayStereoMode, i) - 1, o);
}

// Adds the route label to the route controllers of the channel's other members, or removes it
// again, so the label also hears of a leg's new route. Calls with true and false must pair up for
// the same Channel. Member 0 is not touched.
void TBussOutputChannelForm::SetRouteTallies(bool Active) {
  auto* ch = OutputChannelOf(Channel);
  if (!ch || !TheConsole) return;
  tKXLabel32* label = OutputFrame->OutputRouteLabel;
  for (int k = 1; k < ch->GetMultiCount(); ++k) {
    tChannel* member = ch->GetMultiMember(k);
    if (!member) continue;
    tControlID id(254, mtOutputRouting, 0, 0, 0);
    id.Channel = uint8_t(member->ID());
    id.ChannelType = uint8_t(member->ID() >> 8);
    tController* route = TheConsole->FindControllerID(id);
    if (!route) continue;
    if (Active)
      route->Tallys.AddObject(label);
    else
      route->Tallys.RemoveObject(label);
  }
}

void TBussOutputChannelForm::OutputRouteLabelValueChange(ui::TObject* Sender) {
  // The over lamps depend on the output routes, so a new route, of the buss or of a leg, has them
  // programmed again after the text is updated.
  ReadoutValueChange(Sender);
  ProgramOvers();
}

void TBussOutputChannelForm::SetOnTopMeterLabel() {
  auto* ch = OutputChannelOf(Channel);
  if (!ch) return;
  TOutputSectionFrame* f = OutputFrame;
  auto paint = [](tKXLabel32* l, bool onTop) {
    if (!l) return;
    l->Font.Color = onTop ? kOnTopColour : gfx::clBlack;
    l->Invalidate();
  };
  // A leg's strip has one label to paint, and it is blue if that leg is the one on top in its
  // parent buss.
  if ((ch->ID() >> 8) == cgBussLegs) {
    if (ParentBuss) paint(f->LeftLabel(), OnTopLeg(ParentBuss) == LegIndex);
    return;
  }
  const int t = ch->DataRec.OnTopIndex;
  const int m = ch->StereoMode();
  paint(f->MeterLabels[TOutputSectionFrame::colLeft], t == 0);
  // The numbering of OnTopIndex depends on the width: with three legs 1 is centre and 2 right,
  // otherwise 1 is right and 2 centre. In the same way the left surround is 4 above four legs and
  // 3 up to there. At width 6, index 4 thus paints the surround label.
  paint(f->MeterLabels[TOutputSectionFrame::colCentre], t == (m == 3 ? 1 : 2));
  paint(f->MeterLabels[TOutputSectionFrame::colRight], t == (m == 3 ? 2 : 1));
  paint(f->MeterLabels[TOutputSectionFrame::colSurround], t == (m > 4 ? 4 : 3));
  paint(f->MeterLabels[TOutputSectionFrame::colSurroundR], t == 5);
  if (f->SubMeterSymbol) f->SubMeterSymbol->SetValue(t == 3 ? 1 : 0);
}

void TBussOutputChannelForm::SetMeterStandard(int aStandard) {
  TOutputChannelForm::SetMeterStandard(aStandard);
  OutputFrame->SetMeterStandard(aStandard);
}

void TBussOutputChannelForm::AssignChannelMute(int aWS, int aStrip) {
  // Strips 1 to 14 use surface switches 23 to 36. A strip without a channel passes null, so its
  // switch is not tied to this mute button.
  if (ChannelFormHooks.AssignSurfaceSwitch && aStrip >= 1 && aStrip <= 14)
    ChannelFormHooks.AssignSurfaceSwitch(aWS, 22 + aStrip, Channel ? FaderMuteFrame->MuteButton1 : nullptr);
  const bool shift = ChannelFormHooks.Function2Active && ChannelFormHooks.Function2Active(aWS);
  // The hard mute frame shows while the shift function is active, unless the options have switched
  // off hard mute from the surface.
  OutputFrame->HardMuteBevel->SetVisible(shift && !(ConsoleRec.DisableOptions & kHardMuteSurfaceOff));
}

void TBussOutputChannelForm::GangButtonChange(ui::TObject*) {
  auto* ch = OutputChannelOf(Channel);
  tKXButton32* b = OutputFrame->GangButton;
  const int member = ch ? ch->DataRec.GangMember : 0;
  // At least two glyphs are assumed, so the remainder below is not taken by 0. Glyph 0 is for no
  // gang and the others repeat: with 5 glyphs, members 1 to 4 show 1 to 4 and member 5 shows 1
  // again.
  const int glyphs = std::max(2, int(b->NumGlyphs()));
  b->SetValue(member == 0 ? 0 : (member - 1) % (glyphs - 1) + 1);
}

void TBussOutputChannelForm::AuxSendsButtonChange(ui::TObject*) {
  const auto& h = ChannelFormHooks;
  // With an aux sends panel open on this screen the request is -1. Otherwise the strip is assigned
  // first, so that the panel opens for this strip's channel.
  if (ScreenPanel(Screen, tStripPanel::AuxSends)) {
    DisplayAuxSendsForm(-1);
  } else {
    if (h.ManualAssignment) h.ManualAssignment(*this);
    DisplayAuxSendsForm(1);
  }
  OutputFrame->AuxSendsButton->SetValue(0);
}

TAuxChannelVorneForm::TAuxChannelVorneForm(ui::TComponent* Owner, int aScreen, uint8_t aDisplayStereoMode)
    : TBussOutputChannelForm(Owner, aScreen, aDisplayStereoMode) {
  Name = "AuxChannelVorneForm";
  AuxOutputFrame = new TAuxOutputVorneFrame(this);
  AttachOutputFrame(AuxOutputFrame);
  TAuxOutputVorneFrame* f = AuxOutputFrame;
  // The talk key works on touch and release rather than on change, because the length of the hold
  // decides whether talk latches.
  f->TalkToAuxButton->OnTouch = [this](ui::TObject* s) { TalkToAuxButtonTouch(s); };
  f->TalkToAuxButton->OnRelease = [this](ui::TObject* s) { TalkToAuxButtonRelease(s); };
  f->MultiLinkButton->OnChange = [this](ui::TObject* s) { MultiLinkButtonChange(s); };
  f->MultiLinkButton->OnValueChange = [this](ui::TObject* s) { MultiLinkButtonChange(s); };
  f->TalkSendReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  f->TalkDimReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  WireOutputFrame();
  // WireOutputFrame may just have given the key the general handler. Left in place, it would send
  // a press a second time.
  f->TalkToAuxButton->OnChange = nullptr;  // the touch and the release send it
  if (VorneAvailable) DisplayVorneViewFrame();
}

tIndicator32* TAuxChannelVorneForm::GetAssociatedButton(uint32_t Header) {
  const uint8_t module = uint8_t(Header >> 8), parameter = uint8_t(Header);
  if (Channel && module == mtFader && (parameter == 30 || parameter == 32)) return AuxOutputFrame->TalkToAuxButton;
  return TOutputChannelForm::GetAssociatedButton(Header);
}

void TAuxChannelVorneForm::TalkToAuxButtonTouch(ui::TObject* Sender) {
  // The key toggled as it was touched; talk follows at once.
  if (AuxOutputFrame->TalkToAuxButton->Value() != 0) TalkPressedTime = TickCount.load();
  ControllerChange(Sender);
}

void TAuxChannelVorneForm::TalkToAuxButtonRelease(ui::TObject* Sender) {
  // A hold that switched talk on was momentary: talk goes off again.
  tKXButton32* b = AuxOutputFrame->TalkToAuxButton;
  // Touched at tick 1000 and released at 1040, the key stays on; released at 1051, it goes off
  // again. Exactly 50 ticks still latch.
  if (b->Value() != 0 && TickCount.load() > TalkPressedTime + kTalkLatchTicks) {
    b->SetValue(0);
    ControllerChange(Sender);
  }
}

void TAuxChannelVorneForm::MultiLinkButtonChange(ui::TObject*) {
  // The key only shows the link set; linking is the strip's touch.
  auto* ch = OutputChannelOf(Channel);
  tKXButton32* b = AuxOutputFrame->MultiLinkButton;
  const int linked = ch ? ch->DataRec.MultiLinked : 0;
  const int glyphs = std::max(2, int(b->NumGlyphs()));
  // The glyphs are counted downward. With 5 of them, link set 1 shows glyph 4, set 4 shows glyph 1
  // and set 5 starts again at glyph 4. Glyph 0 means not linked.
  b->SetValue(linked == 0 ? 0 : (glyphs - 1) - (linked - 1) % (glyphs - 1));
}

TMatrixChannelVorneForm::TMatrixChannelVorneForm(ui::TComponent* Owner, int aScreen, uint8_t aDisplayStereoMode)
    : TBussOutputChannelForm(Owner, aScreen, aDisplayStereoMode) {
  Name = "MatrixChannelVorneForm";
  MatrixOutputFrame = new TMatrixOutputVorneFrame(this);
  AttachOutputFrame(MatrixOutputFrame);
  // Takes the place of the base's list, with compressor gain in the third entry and the gate
  // threshold moved to the fourth. This strip has no use for the talk row.
  AssignedRowIDs = {StripHeader(1, mtBussTrim), StripHeader(57, mtDynamics), StripHeader(56, mtDynamics),
                    StripHeader(14, mtDynamics, 3)};
  MatrixOutputFrame->MultiLinkButton->OnChange = [this](ui::TObject* s) { MultiLinkButtonChange(s); };
  MatrixOutputFrame->MultiLinkButton->OnValueChange = [this](ui::TObject*) {
    SetMultiLinkButton(MatrixOutputFrame->MultiLinkButton);
  };
  WireOutputFrame();
  if (VorneAvailable) DisplayVorneViewFrame();
}

void TMatrixChannelVorneForm::MultiLinkButtonChange(ui::TObject*) {
  // Here a press does change the link set, through the hook. The key is then set from the channel,
  // so it shows the outcome and not the press.
  if (Channel && ChannelFormHooks.SetMultiLink) ChannelFormHooks.SetMultiLink(*this);
  SetMultiLinkButton(MatrixOutputFrame->MultiLinkButton);
}

// Chooses the strip class by channel type and hands back null for a type without an output strip,
// so callers have to test the result.
TChannelForm* CreateOutputStripForm(ui::TComponent* Owner, int aScreen, tChannel* aChannel, bool Unfolded) {
  if (!aChannel) return nullptr;
  const uint8_t type = uint8_t(aChannel->ID() >> 8);
  if (Unfolded) {
    // An unfolded strip shows one leg at width 1, whatever the buss's width. The test relies on
    // the output types being numbered in one run from cgAuxOutputs to cgBussLegs.
    if (type < cgAuxOutputs || type > cgBussLegs) return nullptr;
    return new TMatrixChannelVorneForm(Owner, aScreen, 1);
  }
  if (type == cgSolo) return new TSoloChanstripForm(Owner, aScreen);
  if (type == cgTalkbackInput) return new TTalkbackInputChannelForm(Owner, aScreen);
  if (type != cgAuxOutputs && type != cgGroupOutputs && type != cgMatrixOutputs) return nullptr;
  const uint8_t mode = aChannel->StereoMode() ? aChannel->StereoMode() : 1;
  auto* fader = dynamic_cast<tFaderModule*>(aChannel->FindFirstModule(mtFader));
  // The aux strip, with its talk key, is chosen by whether the fader module offers talk and not by
  // the channel type, so a group or matrix with valid talk gets it too.
  if (fader && fader->IsTalkValid()) return new TAuxChannelVorneForm(Owner, aScreen, mode);
  return new TMatrixChannelVorneForm(Owner, aScreen, mode);
}

// --- the row keys ---------------------------------------------------------------------------------

namespace {
int OutputRowColour(const tIndicator32* Control) {
  return Control ? NearestLCDColourIndex(gfx::Color32(Control->Color())) : 0;
}
bool OutputSoloAFL(const tSoloModule* Solo) {
  return Solo && Solo->SoloAFLControl && std::lround(Solo->SoloAFLControl->OutputValue) != 0;
}
}  // namespace

// Writes the name, parameter and footer of a row's function on its LCD key. The header is first
// reduced to band, module and parameter, the dynamics of the other view are mapped to the
// console's own, and a chain of tests then picks texts and colour. An empty row or an unknown
// function blanks the key.
void TOutputChannelForm::DisplayRowLCD(uint32_t ControlID, int aWS, int nRow) {
  if (nRow < 1 || nRow > 3) return;
  const auto& h = ChannelFormHooks;
  int port = 0, key = 0;
  if (!h.StripLCDKey || !h.StripLCDKey(aWS, 1, port, key)) return;
  // The port found for the strip is kept, but the key number is replaced by the one for this row.
  key = RowLCDKey(nRow);
  uint32_t id = ControlID & 0xFFFFFFu;
  // The Pellark dynamics show as the console's own.
  if (RowModule(id) == mtVorneCompressor) id = StripHeader(RowParameter(id), mtDynamics, RowBand(id));
  // The Vorne gate is given band 3 whatever its own band, because the tests below tell DYN 2 from
  // DYN 1 by that band.
  if (RowModule(id) == mtVorneGate) id = StripHeader(RowParameter(id), mtDynamics, 3);
  const uint8_t module = RowModule(id), p = RowParameter(id), band = RowBand(id);
  // A row without a function is blanked before the test of aWS, so that also happens for values 0
  // and 3, which get no texts.
  if (module == 0) {
    BlankLCDKey(port, key);
    SetLCDKeyColour(port, key, 0);
    return;
  }
  if (aWS == 0 || aWS == 3) return;
  std::string name, parameter, footer = "ON/OFF";
  int colour = 0;
  if ((module == mtInput || module == mtBussTrim) && (p == 1 || p == 134)) {
    name = "INPUT";
    parameter = "TRIM";
    footer = "PHASE";
    colour = OutputRowColour(BussTrimFrame ? BussTrimFrame->TrimGain : nullptr);
  } else if (module == mtDynamics && band != 3 && (p == 9 || p == 56)) {
    name = "DYN 1";
    parameter = "GAIN";
    colour = 22;
  } else if (module == mtDynamics && band != 3 && (p == 14 || p == 57)) {
    name = "DYN 1";
    parameter = "THRESH";
    colour = 5;
  } else if (module == mtDynamics && band == 3 && p == 14) {
    name = "DYN 2";
    parameter = "THRESH";
    colour = 21;
  } else if (module == mtInputFilters && p == 5) {
    name = "FILTERS";
    parameter = band == 1 ? "LO FREQ" : "HI FREQ";
    colour = OutputRowColour(RowRotaryControl(id, false));
  } else if (module == mtDelay && (p == 8 || p == 23)) {
    name = "DELAY";
    parameter = p == 8 ? "COARSE" : "FINE";
    colour = OutputRowColour(BussTrimFrame ? BussTrimFrame->InputDelay : nullptr);
  } else {
    // A function this strip cannot show leaves the key dark.
    BlankLCDKey(port, key);
    SetLCDKeyColour(port, key, 0);
    return;
  }
  // The star marks a locked row. It is added before the cut, so it counts toward the 31
  // characters.
  if (AssignedRowLocked[size_t(nRow)]) name = "*" + name;
  // Row 2's switch may be the alternate solo: the footer tells its buss
  // and mode.
  const bool shift = h.Function2Active && h.Function2Active(aWS);
  auto* ch = dynamic_cast<tChannel*>(Channel);
  const auto* fader = ch ? dynamic_cast<const tFaderModule*>(ch->FindModule(mtFader, 0)) : nullptr;
  // The solo footer needs row 2, no shift, a function other than the fader's talk parameters, the
  // option bit and a fader module with an alternate solo. If one is missing, the footer chosen
  // above stays.
  if (nRow == 2 && !shift && p != 30 && p != 32 && (ConsoleRec.ExtraOptions & (1u << 3)) && fader &&
      fader->AlternateSoloControl) {
    const tSoloModule* first = SoloModules[0];
    const bool dual = first && first->DualSoloLCDControl && std::lround(first->DualSoloLCDControl->OutputValue) != 0;
    // The first solo module tells whether the second buss is selected. The mode is then read from
    // the module of the buss in use, so a dual setting with AFL on the second module gives AFL 2.
    if (!dual)
      footer = OutputSoloAFL(first) ? "AFL 1" : "PFL 1";
    else
      footer = OutputSoloAFL(SoloModules[1]) ? "AFL 2" : "PFL 2";
  }
  auto cut = [](std::string& s) {
    if (s.size() > 31) s.resize(31);
  };
  cut(name);
  cut(parameter);
  cut(footer);
  ShowLCDValue(port, key, name, parameter, footer, false, colour, 16);
  if (h.SetLCDKeyColours) h.SetLCDKeyColours(aWS, key, colour, colour);
}

// --- the processing view ----------------------------------------------------------------------------

void TBussOutputChannelForm::DisplayVorneViewFrame() {
  // Creates the view keys and the Vorne sections, which start hidden. Since it runs after
  // WireOutputFrame, the new frames need their own calls to bind, wire and set mouse handlers. The
  // strips call it just when VorneAvailable is set, so elsewhere these pointers have to be tested
  // before use.
  VorneViewFrame = new TVorneViewFrame(this);
  VorneViewFrame->SetBounds(0, InsertBFrame->Top() + InsertBFrame->Height(), kWidth, TVorneViewFrame::kHeight);
  VorneViewFrame->SetParent(this);
  VorneViewFrame->MVProcViewButton->OnChange = [this](ui::TObject* s) { MVProcViewButtonChange(s); };
  VorneViewFrame->VorneProcViewButton->OnChange = [this](ui::TObject* s) { VorneProcViewButtonChange(s); };
  VorneViewFrame->MVProcViewButton->SetValue(1);
  // The Pellark sections stand where the band-page keys to insert B do.
  int top = FiltersPFrame->Top();
  auto place = [&](auto* Frame, int Height) {
    Frame->SetBounds(0, top, kWidth, Height);
    Frame->SetParent(this);
    Frame->SetVisible(false);
    // Binding comes before WireChanges, which ignores controls without a header. The running top
    // then moves down by the height, so the order of the calls to place is the order on screen.
    BindVorneFrame(Frame);
    WireChanges(Frame);
    top += Height;
    return Frame;
  };
  VornePreAmpFrame = place(new TVornePreAmpFrame(this), TVornePreAmpFrame::kHeight);
  VorneFiltersFrame = place(new TVorneFiltersFrame(this), TVorneFiltersFrame::kHeight);
  WireFilterReadouts(VorneFiltersFrame);
  VorneEQFrame = place(new TVorneEQFrame(this), TVorneEQFrame::kHeight);
  VorneCompressorFrame = place(new TVorneCompressorFrame(this), TVorneCompressorFrame::kHeight);
  VorneGateFrame = place(new TVorneGateFrame(this), TVorneGateFrame::kHeight);
  // The limiter type trades threshold and gain for its input and output
  // gains: the rows and the section take the encoders now shown.
  tKXButton32* type = VorneCompressorFrame->DynamicsModeTallyButton;
  // The handler the frame had set is kept in the closure and called first, so its own update is
  // done before the rows are refreshed.
  type->OnValueChange = [this, own = type->OnValueChange](ui::TObject* s) {
    if (own) own(s);
    RefreshDynamicsAssignment();
  };
  AssignMouseHandlerAndVisualProperties(VorneViewFrame);
  for (ui::TFrame* f : std::initializer_list<ui::TFrame*>{VornePreAmpFrame, VorneFiltersFrame, VorneEQFrame,
                                                          VorneCompressorFrame, VorneGateFrame})
    AssignMouseHandlerAndVisualProperties(f);
}

// Makes the same decision as LegView, but works it out from the current channel instead of the
// state left by the last SetChannel. Without a channel the answer is false.
bool TBussOutputChannelForm::ShowsLeg() const {
  if (!Channel) return false;
  if ((Channel->ChannelID() >> 8) == cgBussLegs) return true;
  const int mode = Channel->ChannelStereoMode() ? Channel->ChannelStereoMode() : 1;
  return DisplayStereoMode != mode;
}

void TBussOutputChannelForm::MVProcViewButtonChange(ui::TObject*) {
  ProcessingViewKeyPressed(*this, VorneViewFrame, false);
}

void TBussOutputChannelForm::VorneProcViewButtonChange(ui::TObject*) {
  ProcessingViewKeyPressed(*this, VorneViewFrame, true);
}

void TBussOutputChannelForm::DisplayVorneProcessing(bool Vorne) {
  if (!VorneAvailable || !VorneViewFrame) return;
  // The dynamics rows are let go while the old view is still current, and the released row numbers
  // are kept. They are assigned again at the end, when ViewingVorne and the visible frames belong
  // to the new view; the other way round they would hold on to the controls of the view being
  // left.
  const std::vector<int> held = ReleaseDynamicsRows();
  ViewingVorne = Vorne;
  // The two keys are set from the view and not from the press, so one of them is lit at a time
  // even when the view is changed by other code.
  VorneViewFrame->MVProcViewButton->SetValue(Vorne ? 0 : 1);
  VorneViewFrame->VorneProcViewButton->SetValue(Vorne ? 1 : 0);
  // The standard view shows the band-page keys where the filters were.
  for (ui::TFrame* f : std::initializer_list<ui::TFrame*>{FiltersPFrame, InsertAFrame, EQFrame, CompressorFrame,
                                                          GateFrame, InsertBFrame})
    f->SetVisible(!Vorne);
  FiltersFrame->SetVisible(false);
  for (ui::TFrame* f : std::initializer_list<ui::TFrame*>{VornePreAmpFrame, VorneFiltersFrame, VorneEQFrame,
                                                          VorneCompressorFrame, VorneGateFrame})
    f->SetVisible(Vorne);
  // Just the rows that were released get assigned again; if none was held, the list is empty and
  // nothing happens here.
  for (int r : held) AssignRow(r);
  Invalidate();
}
