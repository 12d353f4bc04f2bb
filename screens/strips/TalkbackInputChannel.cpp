/*
 * Turns the output strip into one for the talkback input: the constructor hides and unbinds what
 * the input does not use, then adds an input section and a tall meter. Two events drive the
 * section afterwards. The source key rebinds its controls to the band of the chosen source, and a
 * change of route decides whether the analog gain controls or the single large trim are shown. The
 * source handler forces the route label's value so that the second follows the first.
 * GetAssociatedButton later reads the resulting visibility of the small trim.
 */
#include "screens/strips/TalkbackInputChannel.h"

#include <cmath>
#include <string>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "screens/strips/OutputFrames.h"
#include "screens/strips/SectionFrames.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/StripFrames.h"

namespace {

// Socket types with an analog gain stage.
constexpr int kTalkbackGainSocketTypes[] = {1, 2, 10, 21, 22, 24, 35, 80, 81, 84, 85};
// Parameters of the input module. Those that exist per source are addressed with the source as
// band: 0 for main, 1 for alternate. The source key and gain tracking stay on band 0.
constexpr uint8_t kSourceRoute = 0, kTrim = 1, kAltInput = 14, kGainTrack = 20, kPhantom = 131, kAnalogGain = 134,
                  kPad = 137;
// Rebinding the route label always runs its handler: no route has this
// raw value.
constexpr int kForcedRouteValue = 65535;

// The upper 16 bits of a route are the socket: 0x00050002 is socket 5. Socket 0 is no socket and
// is turned away before its type is looked up.
bool TalkbackAnalogSocket(int32_t Route) {
  const int socket = int(uint32_t(Route) >> 16);
  if (socket == 0) return false;
  const int type = SocketType(socket);
  for (int t : kTalkbackGainSocketTypes)
    if (t == type) return true;
  return false;
}

}  // namespace

TTalkbackMeterFrame::TTalkbackMeterFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "TalkbackMeterFrame";
  SetBounds(0, 0, 140, 384);
  // Takes any control type and returns the same pointer type, so each member is assigned without a
  // cast. The control is created with the frame as owner before it gets here.
  auto make = [this](auto* c, const char* Name, int L, int T, int W, int H) {
    c->Name = Name;
    c->SetBounds(L, T, W, H);
    c->SetParent(this);
    return c;
  };
  BackgroundBevel = make(new tKXBevel32(this), "BackgroundBevel", 0, 0, 85, 384);
  BackgroundBevel->SetNumGlyphs(1);
  TitleLabel1 = make(new tKXLabel32(this), "TitleLabel1", 4, 4, 77, 12);
  TitleLabel1->SetCaption("talkback");
  TitleLabel1->SetAlignment(ui::TAlignment::taCenter);
  TitleLabel2 = make(new tKXLabel32(this), "TitleLabel2", 4, 16, 77, 12);
  TitleLabel2->SetCaption("input");
  TitleLabel2->SetAlignment(ui::TAlignment::taCenter);
  TalkbackChannelMeter = make(new tVMeter32(this), "TalkbackChannelMeter", 37, 32, 9, 237);
  TalkbackChannelMeter->SetMessageHeader(StripHeader(48, mtFader));
  ChannelLabel = make(new tKXLabel32(this), "ChannelLabel", 4, 280, 77, 14);
  ChannelLabel->SetMessageHeader(StripHeader(255, mtInput));
  // Hidden and disabled, but needed: the strip's constructor makes it the form's ChannelLabel.
  ChannelLabel->SetVisible(false);
  ChannelLabel->SetEnabled(false);
  MeterScale = CreateMeterScale(TalkbackChannelMeter, false);
  if (MeterScale) MeterScale->SetLeft(MeterScale->Left() - 1);
  FitCaptions(this);
}

void TTalkbackMeterFrame::SetMeterStandard(int aStandard) {
  if (MeterScale) MeterScale->SwitchMeterStandard(aStandard);
  SetMeterStandardColours(TalkbackChannelMeter, aStandard);
}

TTalkbackInputChannelForm::TTalkbackInputChannelForm(ui::TComponent* Owner, int aScreen)
    : TOutputChannelForm(Owner, aScreen, 1) {
  Name = "TalkbackInputChannelForm";
  // The input section takes the trim section's place; the trim section
  // goes with every binding of its controls.
  BussTrimFrame->SetVisible(false);
  // Header 0 binds a control to nothing. The hidden frame stays alive with its controls, so
  // without this they would remain bound out of sight.
  for (int i = 0; i < BussTrimFrame->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<tIndicator32*>(BussTrimFrame->Components(i))) c->SetMessageHeader(0);
  InputFrame = new TInputFrame(this);
  InputFrame->SetBounds(0, 0, kWidth, 85);
  InputFrame->SetParent(this);
  InputFrame->NumberLabel->SetCaption("TB");
  InputFrame->SetStereoMode(1);
  FiltersPFrame->SetVisible(false);
  FiltersFrame->SetVisible(true);
  TalkbackMeterFrame = new TTalkbackMeterFrame(this);
  TalkbackMeterFrame->SetBounds(0, kOutputFrameTop - 42, 140, 384);
  TalkbackMeterFrame->SetParent(this);

  // The input section's controls on the main source (band 0).
  TInputFrame* in = InputFrame;
  // Both trims carry the same parameter; the route handler shows the small one beside the analog
  // gain or the big one alone.
  const std::pair<tIndicator32*, uint8_t> inputs[] = {
      {in->InputRouteLabel, kSourceRoute}, {in->InputGain, kAnalogGain}, {in->BigInputTrim, kTrim},
      {in->SmallInputTrim, kTrim},         {in->Phantom48Button, kPhantom}, {in->InputPadChButton, kPad},
      {in->AltInputButton, kAltInput},     {in->GainTrackButton, kGainTrack}, {in->InputMeter, 48},
  };
  for (const auto& [c, p] : inputs) c->SetMessageHeader(StripHeader(p, mtInput));
  in->InputPadChButton->SetVisible(false);
  in->InputPadChButton->SetEnabled(false);
  // Gives the key the steps 0, 1 and 2, although there are two sources;
  // InputFrameAltInputButtonChange turns step 2 into 0.
  in->AltInputButton->SetCurveMax(2);
  in->AltInputButton->SetNumGlyphs(3);
  InputGainLabel = new tKXLabel32(in);
  InputGainLabel->Name = "InputGainLabel";
  InputGainLabel->SetBounds(2, 77, 28, 8);
  InputGainLabel->SetBorderSize(0);
  InputGainLabel->SetCaption("trim");
  InputGainLabel->SetParent(in);
  InputGainReadout = new tKXLabel32(in);
  InputGainReadout->Name = "InputGainReadout";
  InputGainReadout->SetBounds(32, 76, 28, 9);
  // The readout shares the section's last row with its name: a small face
  // keeps its figures whole.
  InputGainReadout->Font.Size = 6;
  InputGainReadout->SetBorderSize(0);
  InputGainReadout->SetMessageHeader(StripHeader(kTrim, mtInput));
  InputGainReadout->SetParent(in);
  FitCaption(InputGainLabel);

  // The fader section only meters: no fader, mute or lamps.
  TFaderMuteFrame* fm = FaderMuteFrame;
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{fm->Fader, fm->MuteButton1, fm->RedInd, fm->GreenInd}) {
    c->SetVisible(false);
    c->SetMessageHeader(0);
  }
  fm->LCDButton->SetMessageHeader(0);
  fm->AuxToMastersButton->SetMessageHeader(0);
  fm->GradLabel->SetVisible(false);
  fm->InputMeter->SetMessageHeader(StripHeader(48, mtInput));
  ChannelLabel = TalkbackMeterFrame->ChannelLabel;
  // Row identities of the strip's rows. The first names the analog gain even when the route has
  // just a trim; the last is on band 3 of the dynamics.
  AssignedRowIDs = {StripHeader(kAnalogGain, mtInput), StripHeader(57, mtDynamics), StripHeader(56, mtDynamics),
                    StripHeader(14, mtDynamics, 3)};

  // Attached once InputGainLabel and InputGainReadout exist, because the route handler writes to
  // both.
  in->InputRouteLabel->OnValueChange = [this](ui::TObject* s) { InputFrameInputRouteLabelValueChange(s); };
  in->AltInputButton->OnChange = [this](ui::TObject* s) { InputFrameAltInputButtonChange(s); };
  InputGainReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  WireChanges(this);
  AssignMouseHandlerAndVisualProperties(this);
  ui::NotifyLoaded(this);
}

// The base binding comes first, since the source handler works from the key's value and the bound
// route. It calls the ValueChange handler, not the Change handler, so showing a channel does not
// send the key's value back through ControllerChange.
void TTalkbackInputChannelForm::SetChannel(tConsoleList* aChannel) {
  TOutputChannelForm::SetChannel(aChannel);
  if (Channel) InputFrameAltInputButtonValueChange(InputFrame->AltInputButton);
}

void TTalkbackInputChannelForm::InputFrameAltInputButtonChange(ui::TObject* Sender) {
  // Two sources: the third step of the key comes back to main.
  tKXButton32* b = InputFrame->AltInputButton;
  // Wraps before ControllerChange, so step 2 is not passed on: pressing the key on alternate takes
  // it from 1 to 2, and this line makes it 0, main.
  if (b->Value() > 1) b->SetValue(0);
  ControllerChange(Sender);
  InputFrameAltInputButtonValueChange(Sender);
}

void TTalkbackInputChannelForm::InputFrameAltInputButtonValueChange(ui::TObject*) {
  TInputFrame* in = InputFrame;
  tKXButton32* key = in->AltInputButton;
  // Has to come before the rebinding below: the label then differs from any real route, and the
  // value it receives counts as a change even if both sources have the same route.
  in->InputRouteLabel->SetValue(kForcedRouteValue);
  const uint8_t b = uint8_t(key->Value() > 1 ? 0 : key->Value());
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{in->InputRouteLabel, in->InputGain, in->Phantom48Button,
                                                             in->InputPadChButton, in->SmallInputTrim,
                                                             in->BigInputTrim}) {
    // Parameter and module are kept from the control's present header and just the band is
    // replaced, so the phantom key on main (131, band 0) becomes 131 on band 1. The gain readout
    // is not in this list because its parameter also depends on the route.
    const uint32_t h = c->MessageHeader();
    ReconnectControl(c, StripHeader(uint8_t(h), uint8_t(h >> 8), b));
  }
  tController* routeControl = BoundController(in->InputRouteLabel);
  // The route is an integer carried in the bits of the controller's float, so it is read with
  // FloatBits; a numeric conversion would give a different number.
  const int32_t route = routeControl ? FloatBits(routeControl->Value) : 0;
  const uint8_t p = TalkbackAnalogSocket(route) ? kAnalogGain : kTrim;
  ReconnectControl(InputGainReadout, StripHeader(p, mtInput, b));
  key->SetEnabled(route > 0);
}

void TTalkbackInputChannelForm::InputFrameInputRouteLabelValueChange(ui::TObject*) {
  TInputFrame* in = InputFrame;
  tKXLabel32* label = in->InputRouteLabel;
  tController* c = BoundController(label);
  // Stays 0 without a bound controller, which leads to the trim layout below.
  int32_t route = 0;
  if (c) {
    std::string text;
    c->GetStringValue(false, text, c->Value);
    label->SetCaption(text);
    route = FloatBits(c->Value);
  }
  SetSocketButtons(route, in->Phantom48Button, in->InputPadChButton, nullptr, nullptr);
  float minimum = 0;
  // Just the yes or no of the range counts here; minimum is filled because the call asks for it.
  // Route 0 skips the lookup.
  const bool hasGain = route != 0 && SocketGainRange(int(uint32_t(route) >> 16), minimum);
  // The band is taken from the source key's controller, rounded to a whole number; without a
  // controller the section falls back to main.
  tController* alt = GetMessageHeaderController(StripHeader(kAltInput, mtInput));
  const uint8_t b = uint8_t(alt ? std::lround(alt->OutputValue) : 0);
  const bool analog = TalkbackAnalogSocket(route);
  if (analog) {
    ReconnectControl(InputGainReadout, StripHeader(kAnalogGain, mtInput, b));
    // Pad and label take turns: a socket with a gain range shows the pad key, an analog one
    // without a range shows the word "analog".
    in->InputPadChButton->SetVisible(hasGain);
    in->InputPadChButton->SetEnabled(hasGain);
    InputGainLabel->SetVisible(!hasGain);
    InputGainLabel->SetCaption("analog");
  } else {
    ReconnectControl(InputGainReadout, StripHeader(kTrim, mtInput, b));
    InputGainLabel->SetVisible(true);
    InputGainLabel->SetCaption("trim");
  }
  // These four settings keep the small and the big trim from showing together. GetAssociatedButton
  // relies on that to tell an analog route from a trim-only one.
  in->GainTrackButton->SetVisible(analog);
  in->InputGain->SetVisible(analog);
  in->SmallInputTrim->SetVisible(analog);
  in->BigInputTrim->SetVisible(!analog);
  in->AltInputButton->SetEnabled(route > 0);
}

// With the small trim showing, a trim row gets the gain tracking key; other input parameters get
// the phase key. For example, the first row (analog gain) gets the phase key on either kind of
// route. Other modules, or a strip without a channel, go to the output strip.
tIndicator32* TTalkbackInputChannelForm::GetAssociatedButton(uint32_t Header) {
  if (Channel && uint8_t(Header >> 8) == mtInput) {
    uint8_t p = uint8_t(Header);
    if (p == kAnalogGain && !InputFrame->SmallInputTrim->Visible()) p = kTrim;
    if (p == kTrim && InputFrame->SmallInputTrim->Visible()) return InputFrame->GainTrackButton;
    return InputFrame->PhaseButton;
  }
  return TOutputChannelForm::GetAssociatedButton(Header);
}

void TTalkbackInputChannelForm::SetMeterStandard(int aStandard) {
  TOutputChannelForm::SetMeterStandard(aStandard);
  TalkbackMeterFrame->SetMeterStandard(aStandard);
}
