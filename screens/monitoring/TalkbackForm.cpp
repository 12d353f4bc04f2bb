/*
 * Builds the talkback panel and links its controls to three talkback channels and one talkback
 * input. The constructor makes the controls, places the panel and wires the events; SetChannel
 * then binds a channel, sets up the input's gain and gives the talk keys and gain knob to the
 * control surface. Touches on the labels open one of three pop-ups, and each opening first closes
 * the others through ClosePopups, which also clears RoutingChannelID. The talk keys combine
 * latching with press-and-hold, and the title drags the panel. The destructor stores the position,
 * frees the pop-ups and releases the surface controls.
 */
#include "screens/monitoring/TalkbackForm.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "console/commands/CommandManager.h"
#include "core/lib/Globals.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "screens/monitoring/TalkToAuxSetup.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/TalkbackInputChannel.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KnobCaps.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr uint8_t kTalkbackTrim = 33, kControlRoom = 24, kInputModule = 1;
constexpr uint8_t pTalkOn = 61, pTalkAuto = 227, pName = 255, pDestinations = 10;
constexpr uint8_t pInputRoute = 0, pInputMeter = 32, pAltInput = 14, pTalkDim = 32;
constexpr uint8_t kControlRoomType = 8;
constexpr int kTalkbackChannels = 3;
constexpr gfx::TColor kTalkbackWhite = 0xFFFFFF, kTalkbackPanel = 0x202020, kTalkbackKey = 0x606060,
                      kTalkbackLit = 0x2030C0, kTalkbackSection = 0x303030;
// Pop-ups stay on the 1024 x 768 screen, below the main form's top bar.
constexpr int kScreenTop = 32, kScreenFoot = 768, kScreenRight = 1024;
// A label's touch area reaches this far beyond it on every side.
constexpr int kLabelTouchMargin = 8;
// A chosen value no route has: rebinding the input label always redraws.
constexpr int kForcedRouteValue = 65535;

// A header packs the parameter in its lowest byte, then the module, the channel and, in the top
// byte, the channel type. GetMessageHeaderController takes it apart in the same order.
constexpr uint32_t TalkbackHeader(uint8_t Parameter, uint8_t Channel) {
  return StripHeader(Parameter, kTalkbackTrim, Channel, cgTalkbackOutputs);
}
constexpr uint32_t InputHeader(uint8_t Parameter, uint8_t Channel) {
  return StripHeader(Parameter, kInputModule, Channel, cgTalkbackInput);
}

// The response curve for a parameter of the input module, or null when the library has no entry or
// the entry has no seed. Callers then keep the curve the knob has.
const tResponseSeed* TalkbackGainSeed(uint8_t Parameter) {
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(Parameter, kInputModule, 0, 0, cgTalkbackInput));
  return lib ? lib->ResponseSeed : nullptr;
}

// Widens the touch area and leaves the drawn bounds alone: with a margin of 8, a label 16 pixels
// high answers over 32.
void TalkbackTouchMargin(tIndicator32* Control, int Margin) {
  const gfx::TRect r = Control->BoundsRect();
  Control->TouchRect = {r.Left - Margin, r.Top - Margin, r.Right + Margin, r.Bottom + Margin};
}

// A label that tells the panel each time its controller shows: a name's
// text, and a route's (whose raw value may stand), are shown without a
// value change of their own.
class tTalkbackTallyLabel : public tKXLabel32 {
public:
  using tKXLabel32::tKXLabel32;
  void TallyChanged() override {
    tKXLabel32::TallyChanged();
    if (OnValueChange) OnValueChange(this);
  }
};

}  // namespace

TTalkbackForm::TTalkbackForm(ui::TComponent* Owner) : TChannelForm(Owner) {
  Name = "TalkbackForm";
  // There are always the three talkback channels "a", "b" and "c": a
  // session that has fewer gets the missing ones, which it then stores.
  tGroup* group = TheConsole ? TheConsole->FindGroup(cgTalkbackOutputs) : nullptr;
  // Without the group no control is made and valid_ stays false. Whoever creates the panel must
  // test Valid() before using it, and the destructor skips placement and surface work on the same
  // flag.
  if (!group) return;
  // The count serves as the next channel's number, so a group holding "a" alone gets numbers 1 and
  // 2. This relies on the existing channels being numbered from 0 without gaps.
  while (group->Count() < kTalkbackChannels)
    group->Add(tChannel::Create(group, ChannelIDOf(cgTalkbackOutputs, uint8_t(group->Count())), 0, 1));
  valid_ = true;

  SetColor(kTalkbackPanel);
  SetBounds(0, 0, kWidth, kHeight);
  auto caption = [this](const char* Name, const char* Text, int L, int T, int W) {
    return NewPanelCaption(this, Name, Text, L, T, W, kTalkbackWhite);
  };
  // Makes a readout whose text is not rewritten by its value; the name, destination and input
  // labels turn ValueAltersText back on afterwards. Tallied selects the label class that also
  // reports displays without a value change. On is the parent, and the position is relative to it.
  auto readout = [this](const char* Name, int L, int T, int W, uint32_t Header, ui::TWinControl* On = nullptr,
                        bool Tallied = false) {
    tKXLabel32* l = Tallied ? NewControl<tTalkbackTallyLabel>(this, On ? On : this, Name, L, T, W, 16, Header)
                              : NewControl<tKXLabel32>(this, On ? On : this, Name, L, T, W, 16, Header);
    l->Font.Color = kTalkbackWhite;
    l->ValueAltersText = false;
    l->SetAlignment(ui::TAlignment::taCenter);
    l->SetColor(kTalkbackSection);
    return l;
  };
  // Makes a key that latches between 0 and 1. With a header of 0, as for CLOSE, it stands for no
  // strip controller.
  auto key = [this](const std::string& Name, const char* Text, int L, int T, int W, int H, uint32_t Header,
                    ui::TWinControl* On = nullptr) {
    auto* b = NewControl<tKXButton32>(this, On ? On : this, Name, L, T, W, H, Header);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->SetCaption(Text);
    b->Font.Color = kTalkbackWhite;
    b->SetAlignment(ui::TAlignment::taCenter);
    b->SetTextLeft(0);
    b->SetColor(kTalkbackKey);
    b->SetActiveColour(kTalkbackLit);
    return b;
  };

  TalkPanelImage = NewControl<ui::TImage32>(this, this, "TalkPanelImage", 2, 24, 3 * kColumnPitch, 150);
  TalkPanelImage->SetColor(kTalkbackSection);
  // The title twice, a pixel apart, reads as bold.
  TitleLabel2 = caption("TitleLabel2", "Talkback", 4, 3, 120);
  TitleLabel1 = caption("TitleLabel1", "Talkback", 5, 3, 120);
  CloseButton = key("CloseButton", "CLOSE", kWidth - 48, 2, 44, 18, 0);
  CloseButton->SetLatching(false);

  static const char* const kLetters[kTalkbackChannels] = {"A", "B", "C"};
  static const char* const kTalkCaptions[kTalkbackChannels] = {"talk a", "talk b", "talk c"};
  // The talk section: a column per talkback channel.
  ui::TImage32* section = TalkPanelImage;
  for (int k = 0; k < kTalkbackChannels; ++k) {
    const std::string letter = kLetters[k];
    const int left = 4 + k * kColumnPitch, width = kColumnPitch - 8;
    const uint8_t ch = uint8_t(k);
    tKXLabel32* name =
        readout(("Talk" + letter + "Label").c_str(), left, 6, width, TalkbackHeader(pName, ch), section, true);
    name->ValueAltersText = true;
    TalkLabels[size_t(k)] = name;
    tKXButton32* talk =
        key("Talk" + letter + "Button", kTalkCaptions[k], left, 28, width, 44, TalkbackHeader(pTalkOn, ch), section);
    TalkButtons[size_t(k)] = talk;
    tKXButton32* autoTalk =
        key("AutoTalk" + letter + "Button", "auto", left, 78, width, 20, TalkbackHeader(pTalkAuto, ch), section);
    AutoTalkButtons[size_t(k)] = autoTalk;
    tKXLabel32* to = readout(("TalkToAux" + letter + "Label").c_str(), left, 106, width,
                             TalkbackHeader(pDestinations, ch), section);
    to->ValueAltersText = true;
    to->HelpContext = k;
    TalkToAuxLabels[size_t(k)] = to;
  }

  // The talkback input: its source, gain and meter.
  const int inputLeft = 3 * kColumnPitch + 8;
  InputCaption = caption("InputCaption", "input", inputLeft, 26, 60);
  TalkInputLabel =
      readout("TalkInputLabel", inputLeft, 42, kWidth - inputLeft - 4, InputHeader(pInputRoute, 0), nullptr, true);
  TalkInputLabel->ValueAltersText = true;
  TalkGain = NewControl<tRotary32>(this, this, "TalkGain", inputLeft + 2, 70, 40, 40, InputHeader(kTrimParameter, 0));
  MicLabel = caption("MicLabel", "trim", inputLeft, 114, 26);
  GainLabel = caption("GainLabel", "gain", inputLeft + 26, 114, 26);
  // The readout carries the same header as the knob, so both show one controller.
  // TalkInputLabelValueChange must therefore rebind the two together.
  TalkGainReadout = readout("TalkGainReadout", inputLeft, 130, 34, InputHeader(kTrimParameter, 0));
  TalkGainReadout->SetCaption("0.0");
  TalkGainUnits = caption("TalkGainUnits", "dB", inputLeft + 36, 132, 16);
  TalkMeter51 = NewControl<tVMeter32>(this, this, "TalkMeter51", kWidth - 14, 66, 9, 104, InputHeader(pInputMeter, 0));
  // A hidden, disabled key that serves as a listener: its value follows the alternate-input
  // controller, ActiveInput reads it, and its value change moves the input controls to the other
  // input.
  TBAltTallyButton = key("TBAltTallyButton", "", inputLeft, 150, 10, 10, InputHeader(pAltInput, 0));
  TBAltTallyButton->SetVisible(false);
  TBAltTallyButton->SetEnabled(false);

  // How far talk dims the speakers.
  SpeakerDimBevel = NewControl<tKXBevel32>(this, this, "SpeakerDimBevel", 2, 180, 3 * kColumnPitch, 52);
  SpeakerDimBevel->SetColor(kTalkbackSection);
  SpeakerDimLabel = caption("SpeakerDimLabel", "talk dims speakers", 8, 186, 130);
  SpeakerDimReadout =
      readout("SpeakerDimReadout", 130, 206, 44, StripHeader(pTalkDim, kControlRoom, 0, kControlRoomType));
  SpeakerDimReadout->SetCaption("0.0");
  SpeakerDimUnits = caption("SpeakerDimUnits", "dB", 176, 208, 18);
  SpeakerDimGain = NewControl<tRotary32>(this, this, "SpeakerDimGain", 204, 184, 44, 44,
                                         StripHeader(pTalkDim, kControlRoom, 0, kControlRoomType));
  for (tRotary32* r : {TalkGain, SpeakerDimGain}) AssignRotaryKnobCap(r);
  if (tControllerLibrary* lib = ControllerLibraryEntry(tControlID(pTalkDim, kControlRoom, 0, 0, kControlRoomType)))
    if (lib->ResponseSeed) SpeakerDimGain->SetResponseCurve(*lib->ResponseSeed);

  // Placement: right of the main screen, under its top bar, or where the
  // operator left it.
  int left = 1006 - kWidth, top = 52, width = kWidth, height = kHeight, state = 0;
  if (UseSavedFormPositions && ReadFormPlacement(Name, left, top, width, height, state)) {
    // A saved position may lie outside the screen, so it is brought back to where the whole panel
    // fits between the top bar and the screen's foot.
    left = std::clamp(left, 0, kScreenRight - kWidth);
    top = std::clamp(top, kScreenTop, kScreenFoot - kHeight);
  }
  // The height is the panel's own, whatever was saved.
  SetBounds(left, top, kWidth, kHeight);

  // A white scale a pixel left of the meter.
  MeterScale = CreateMeterScale(TalkMeter51, false);
  if (MeterScale) {
    MeterScale->SetLeft(MeterScale->Left() - 1);
    MeterScale->SetColor(kTalkbackWhite);
    MeterScale->Font.Color = kTalkbackWhite;
  }
  // The dim readout is where the dim level is touched: from ten pixels
  // left of the knob's readout to the knob, ten pixels taller each way;
  // the knob itself takes no touch.
  {
    // The readout stands at 130, 206 and is 44 by 16, so the area runs from 120, 180 to 248, 232.
    // The extra 16 at the top takes it up to the top edge of the section, whose foot it also
    // meets.
    const gfx::TRect r = SpeakerDimReadout->BoundsRect();
    SpeakerDimReadout->TouchRect = {r.Left - 10, r.Top - 10 - 16, SpeakerDimGain->Left() + SpeakerDimGain->Width(),
                                    r.Bottom + 10};
    SpeakerDimGain->TouchRect = {};
  }
  if (AutoTalkRemoved)
    for (tKXButton32* b : AutoTalkButtons) b->SetVisible(false);

  // The knob starts on the trim's curve, matching the header it was made with;
  // TalkInputLabelValueChange exchanges both when the source calls for the mic gain.
  if (const tResponseSeed* seed = TalkbackGainSeed(kTrimParameter)) TalkGain->SetResponseCurve(*seed);
  for (tKXLabel32* l : TalkLabels) TalkbackTouchMargin(l, kLabelTouchMargin);
  for (tKXLabel32* l : TalkToAuxLabels) TalkbackTouchMargin(l, kLabelTouchMargin);
  TalkbackTouchMargin(TalkInputLabel, kLabelTouchMargin);
  AllowButtonTouch = true;
  UsesTouchTurn = true;
  ChannelLabel = nullptr;

  // The events are wired after all the controls exist, because several handlers reach beyond their
  // sender: the input label's, for one, changes the gain knob, its readout and the "trim" caption.
  CloseButton->OnChange = [this](ui::TObject*) { CloseButtonChange(); };
  for (int k = 0; k < kTalkbackChannels; ++k) {
    tKXButton32* talk = TalkButtons[size_t(k)];
    // A talk key needs all three events: touch and release work out whether the press latches, and
    // change carries the resulting state to the strip.
    talk->OnTouch = [this, talk](ui::TObject*) { TalkButtonTouch(talk); };
    talk->OnRelease = [this, talk](ui::TObject*) { TalkButtonRelease(talk); };
    talk->OnChange = [this, talk](ui::TObject*) { TalkControllerChange(talk); };
    AutoTalkButtons[size_t(k)]->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    tKXLabel32* name = TalkLabels[size_t(k)];
    name->OnTouch = [this, k](ui::TObject*) { TalkLabelTouch(k); };
    name->OnValueChange = [this, name](ui::TObject*) { TalkLabelValueChange(name); };
    TalkToAuxLabels[size_t(k)]->OnTouch = [this, k](ui::TObject*) { TalkToAuxLabelTouch(k); };
  }
  TalkInputLabel->OnTouch = [this](ui::TObject*) { TalkInputLabelTouch(); };
  TalkInputLabel->OnValueChange = [this](ui::TObject*) { TalkInputLabelValueChange(); };
  TBAltTallyButton->OnValueChange = [this](ui::TObject*) { TBAltTallyButtonValueChange(); };
  TalkGain->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  TalkGain->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
  SpeakerDimGain->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  SpeakerDimGain->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
  SpeakerDimReadout->OnTouch = [this](ui::TObject*) { SpeakerDimGainTouch(); };
  for (tKXLabel32* r : {TalkGainReadout, SpeakerDimReadout})
    r->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  OnPaint = [this](ui::TObject*) { PaintFormBorder(this, 1); };
  FitCaptions(this);
  AssignMouseHandlerAndVisualProperties(this);
  // The mouse drags the panel by its title as a finger does.
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) {
    // Mouse positions are relative to the label, while TitleTouch expects them relative to the
    // panel as WndProc delivers them, hence the added label origin.
    t->OnMouseDown = [this, t](ui::TObject*, ui::TMouseButton, ui::TShiftState, int X, int Y) {
      TitleTouch(ui::tsTouch, t->Left() + X, t->Top() + Y);
    };
    t->OnMouseMove = [this, t](ui::TObject*, ui::TShiftState, int X, int Y) {
      if (TouchMoving) TitleTouch(ui::tsMove, t->Left() + X, t->Top() + Y);
    };
    t->OnMouseUp = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int, int) {
      TitleTouch(ui::tsRelease, 0, 0);
    };
  }
  // The knob takes no touch itself, so a mouse moving over it selects it for turning in the way a
  // touch on the readout does.
  SpeakerDimGain->OnMouseMove = [this](ui::TObject*, ui::TShiftState, int, int) { SpeakerDimGainTouch(); };
  if (auto* main = dynamic_cast<ui::TWinControl*>(Owner)) SetParent(main);
  ui::NotifyLoaded(this);
}

TTalkbackForm::~TTalkbackForm() {
  // A panel that was never built has no placement worth keeping, and writing it would replace the
  // operator's stored one.
  if (valid_) WriteFormPlacement(Name, Left(), Top(), Width(), Height(), 0);
  // The pop-ups go now, not later: they work for this panel.
  if (TTalkbackInputChannelForm* p = std::exchange(SetupForm, nullptr)) {
    p->OnFreed = nullptr;
    delete p;
  }
  if (TChannelOutputsForm* p = std::exchange(FeedsForm, nullptr)) {
    p->OnFreed = nullptr;
    delete p;
  }
  if (TTalkToAuxSetupForm* p = std::exchange(TalkToAuxForm, nullptr)) {
    p->OnClosed = nullptr;
    delete p;
  }
  // The surface was given pointers to these keys and to the gain knob in AssignChannelStrip; they
  // are withdrawn before the controls go.
  if (valid_ && ChannelFormHooks.AssignSurfaceSwitch)
    for (int s : kTalkSwitches) ChannelFormHooks.AssignSurfaceSwitch(0, s, nullptr);
  if (valid_ && ChannelFormHooks.AssignSurfaceRotary)
    ChannelFormHooks.AssignSurfaceRotary(0, kTalkGainEncoder, nullptr);
}

bool TTalkbackForm::MicCapableSocketKind(int Kind) {
  static constexpr int kMic[] = {1, 2, 10, 21, 22, 24, 35, 80, 81, 84, 85};
  return std::find(std::begin(kMic), std::end(kMic), Kind) != std::end(kMic);
}

// Finds the controller a header names. Headers of other channel types go to the base form. For the
// talkback input, channel 1 has two possible homes: a channel of its own in the console, or the
// second band of channel 0.
tController* TTalkbackForm::GetMessageHeaderController(uint32_t aMessageHeader) const {
  if (uint8_t(aMessageHeader >> 24) != cgTalkbackInput || !TheConsole)
    return TChannelForm::GetMessageHeaderController(aMessageHeader);
  const uint8_t channel = uint8_t(aMessageHeader >> 16);
  tControlID id(uint8_t(aMessageHeader), uint8_t(aMessageHeader >> 8), 0, 0, 0);
  id.Channel = channel;
  id.ChannelType = cgTalkbackInput;
  if (TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, channel))) return TheConsole->FindControllerID(id);
  // The alternate input as the second band of the one talkback input.
  tChannel* input = TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0));
  // Only channel 1 has this fallback. Header channel 1 with the trim parameter thus yields band 1
  // of the same module in input 0; any other absent channel yields null.
  if (!input || channel != 1) return nullptr;
  tModule* m = input->FindModule(id.Module, 0);
  return m ? m->FindController(1, id.Parameter) : nullptr;
}

// Once a channel is bound, the input's source is read at once to choose trim or mic gain, and the
// surface controls are assigned. With no channel the panel stays unassigned.
void TTalkbackForm::SetChannel(tConsoleList* aChannel) {
  TChannelForm::SetChannel(aChannel);
  if (!Channel) return;
  TalkInputLabelValueChange();
  AssignChannelStrip(0, 1);
}

void TTalkbackForm::SetMeterStandard(int aStandard) {
  if (MeterScale) MeterScale->SwitchMeterStandard(aStandard);
  SetMeterStandardColours(TalkMeter51, aStandard);
}

// Records the screen and strip in every case, but the talk switches and the gain encoder are
// handed over for screen 0 alone, the screen the destructor releases them from.
void TTalkbackForm::AssignChannelStrip(int aWS, int aStrip) {
  Screen = aWS;
  nStrip = aStrip;
  if (aWS != 0) return;
  if (ChannelFormHooks.AssignSurfaceSwitch)
    for (int k = 0; k < kTalkbackChannels; ++k)
      ChannelFormHooks.AssignSurfaceSwitch(0, kTalkSwitches[k], TalkButtons[size_t(k)]);
  if (ChannelFormHooks.AssignSurfaceRotary) ChannelFormHooks.AssignSurfaceRotary(0, kTalkGainEncoder, TalkGain);
}

uint8_t TTalkbackForm::ActiveInput() const { return TBAltTallyButton->Value() == 1 ? 1 : 0; }

// Gives the top of a pop-up that should open at Top. If it would pass the screen's foot it goes
// above instead: Top 700, Height 200 and Above 18 give 700 - 218 = 482. With Clamp, Height 700
// gives -18, which is over the top bar, so the pop-up is set on the foot at 768 - 700 = 68.
int TTalkbackForm::PopupTop(int Top, int Height, int Above, bool Clamp) {
  int top = Top;
  if (top + Height > kScreenFoot) {
    top -= Height + Above;
    if (Clamp && top < kScreenTop) top = kScreenFoot - Height;
  }
  return top;
}

// ---- Talk switches ----

void TTalkbackForm::TalkButtonTouch(tKXButton32* Button) {
  // The touch has already stepped the switch: on, it starts the press; off,
  // it is put back on, for only the release ends talk.
  if (Button->Value() != 0)
    TalkPressedTime = TickCount.load();
  else
    Button->SetValue(1);
}

// The time is measured from the press that switched talk on, since a touch on a lit key does not
// renew TalkPressedTime. A short first tap returns here and leaves talk on; at a later tap the old
// press time is long past, so its release goes on to switch off.
void TTalkbackForm::TalkButtonRelease(tKXButton32* Button) {
  // A tap leaves talk latched; the release of a long press or of the next
  // tap ends it.
  if (TickCount.load() - TalkPressedTime <= kMomentaryTicks) return;
  // The key is set to 0 first, because TalkControllerChange passes on the sender's state.
  Button->SetValue(0);
  TalkControllerChange(Button);
}

void TTalkbackForm::TalkControllerChange(tKXButton32* Button) {
  // As a solo key: the strip's change drops the echo of a display update
  // and switches a flashing talk off whatever the key shows.
  ControllerChange(Button);
}

// ---- The input ----

void TTalkbackForm::TalkInputLabelValueChange() {
  // Everything below follows the input in use: 0 for the normal one, 1 while the alternate tally
  // is lit.
  const uint8_t input = ActiveInput();
  tController* route = GetMessageHeaderController(InputHeader(pInputRoute, input));
  // Stays 0 when the route has no controller. That reads as socket 0, so the gain falls back to
  // the trim.
  int32_t bits = 0;
  if (route) {
    std::string text;
    route->GetStringValue(false, text, route->Value);
    TalkInputLabel->SetCaption(text);
    // The route is kept in the bit pattern of the float, not in its numeric value, so the bits are
    // taken as they are. The upper 16 hold the socket: a pattern of 0x00050002 gives socket 5.
    bits = FloatBits(route->Value);
  }
  const int socket = int(uint32_t(bits) >> 16);
  const bool mic = socket != 0 && MicCapableSocketKind(SocketType(socket));
  const uint8_t p = mic ? kMicGainParameter : kTrimParameter;
  // This handler runs at each display of the route, so the knob is rebound only when the parameter
  // in the header's low byte or the input in its third byte differs, or when the knob has no
  // controller yet.
  if (uint8_t(TalkGain->MessageHeader()) != p || uint8_t(TalkGain->MessageHeader() >> 16) != input ||
      !BoundController(TalkGain)) {
    // The curve goes in before the rebinding, so that the new controller's value meets the curve
    // that belongs to it.
    if (const tResponseSeed* seed = TalkbackGainSeed(p)) TalkGain->SetResponseCurve(*seed);
    ReconnectControl(TalkGain, InputHeader(p, input));
    ReconnectControl(TalkGainReadout, InputHeader(p, input));
  }
  MicLabel->SetCaption(mic ? "mic" : "trim");
}

void TTalkbackForm::TBAltTallyButtonValueChange() {
  // The other input came into use: the source, gain and readout follow it.
  TalkInputLabel->SetValue(kForcedRouteValue);
  // With the alternate tally at 1, the label moves to the header of input 1. The call after it
  // reads the same ActiveInput and brings the gain knob and readout to that input too.
  ReconnectControl(TalkInputLabel, InputHeader(pInputRoute, ActiveInput()));
  TalkInputLabelValueChange();
}

void TTalkbackForm::TalkInputLabelTouch() {
  // A touch while the set-up is open just closes it, so the label works as a toggle.
  if (SetupForm) {
    ClosePopups();
    return;
  }
  ClosePopups();
  tChannel* input = TheConsole ? TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0)) : nullptr;
  if (!input) return;
  // The set-up is owned by this panel's owner, not by this panel. OnFreed therefore clears the
  // pointer if the set-up goes by another way, and the destructor deletes it explicitly.
  auto* panel = new TTalkbackInputChannelForm(Owner(), 0);
  SetupForm = panel;
  panel->OnFreed = [this] { SetupForm = nullptr; };
  if (Parent()) panel->SetParent(Parent());
  panel->nStrip = 0;
  AssignSetupForm(*panel);
}

void TTalkbackForm::AssignSetupForm(TChannelForm& Panel) {
  Panel.MainChannelForm = this;
  Panel.UsesTouchTurn = true;
  Panel.LeftButtonTouch = false;
  Panel.SetChannel(TheConsole ? TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0)) : nullptr);
  // Four pixels above the foot of the talk section: a panel at top 52 gives 52 + 24 + 150 - 4 =
  // 222. The set-up's right edge lines up with the panel's.
  const int top = Top() + TalkPanelImage->Top() + TalkPanelImage->Height() - 4;
  Panel.SetBounds(Left() + Width() - Panel.Width(), PopupTop(top, Panel.Height(), 18, true), Panel.Width(),
                  Panel.Height());
  Panel.Show();
  // Leaving the parent and joining it again puts the pop-up last among its siblings, and so in
  // front of them.
  if (ui::TWinControl* p = Parent()) {
    Panel.SetParent(nullptr);
    Panel.SetParent(p);
  }
}

// ---- A talkback channel's outputs and talk-to busses ----

void TTalkbackForm::TalkLabelTouch(int Index) {
  const uint16_t id = ChannelIDOf(cgTalkbackOutputs, uint8_t(Index));
  // Must be worked out before ClosePopups, which clears both FeedsForm and RoutingChannelID. If
  // this channel's outputs were open, the touch only closes them.
  const bool shown = FeedsForm && RoutingChannelID == id;
  ClosePopups();
  if (shown) return;
  tChannel* ch = TheConsole ? TheConsole->FindChannelID(id) : nullptr;
  if (!ch) return;
  // Set after ClosePopups, which zeroes it, and before AssignFeedsForm, which looks the channel up
  // by it.
  RoutingChannelID = id;
  auto* panel = new TChannelOutputsForm(this);
  FeedsForm = panel;
  panel->OnFreed = [this, panel] {
    if (FeedsForm == panel) {
      FeedsForm = nullptr;
      RoutingChannelID = 0;
    }
  };
  if (Parent()) panel->SetParent(Parent());
  panel->OwnerChannelForm = this;
  panel->CallingButton = nullptr;
  // Carries the column to AssignFeedsForm, which places the pop-up that many column pitches from
  // the panel's left edge.
  panel->HelpContext = Index;
  AssignFeedsForm(*panel);
}

void TTalkbackForm::AssignFeedsForm(TChannelForm& Panel) {
  const int index = Panel.HelpContext;
  Panel.MainChannelForm = this;
  Panel.UsesTouchTurn = true;
  Panel.LeftButtonTouch = false;
  Panel.nStrip = 0;
  Panel.SetChannel(TheConsole ? TheConsole->FindChannelID(RoutingChannelID) : nullptr);
  const int top = Top() + TalkPanelImage->Top() + TalkPanelImage->Height() - 4;
  Panel.SetBounds(Left() + kColumnPitch * index, PopupTop(top, Panel.Height(), 18, false), Panel.Width(),
                  Panel.Height());
  Panel.Show();
  if (ui::TWinControl* p = Parent()) {
    Panel.SetParent(nullptr);
    Panel.SetParent(p);
  }
}

void TTalkbackForm::TalkLabelValueChange(tKXLabel32* Label) {
  // Talkback channels carry no name until the operator gives one: only a
  // name of "a" that is taken away counts as cleared, not every redraw of
  // the empty label while a pop-up of "a" is open.
  const bool cleared = Label == TalkLabels[0] && Label->Caption().empty() && !talkANamed_.empty();
  if (Label == TalkLabels[0]) talkANamed_ = Label->Caption();
  if (cleared) RoutingChannelID = 0;
}

void TTalkbackForm::TalkToAuxLabelTouch(int Index) {
  // The index is compared as well as the form: a second touch on the same column closes the
  // set-up, while a touch on another column closes it and opens that channel's.
  if (TalkToAuxForm && TalkToAuxIndex == Index) {
    ClosePopups();
    return;
  }
  ClosePopups();
  const uint16_t id = ChannelIDOf(cgTalkbackOutputs, uint8_t(Index));
  tChannel* ch = TheConsole ? TheConsole->FindChannelID(id) : nullptr;
  if (!ch) return;
  RoutingChannelID = id;
  TalkToAuxIndex = Index;
  if (!TalkToAuxForm) {
    TalkToAuxForm = new TTalkToAuxSetupForm(Owner());
    TalkToAuxForm->OnClosed = [this] { TalkToAuxSetupFormClose(); };
    if (Parent()) TalkToAuxForm->SetParent(Parent());
  }
  TTalkToAuxSetupForm* panel = TalkToAuxForm;
  panel->MainChannelForm = this;
  panel->SetChannel(ch);
  const tKXLabel32* label = TalkToAuxLabels[size_t(Index)];
  // The label's top is relative to the section, so three offsets add up: 52 + 24 + 106 = 182 for a
  // panel at top 52. The set-up then opens at 198, directly under the 16-pixel label, or above the
  // label if the foot of the screen is too near.
  const int labelTop = Top() + TalkPanelImage->Top() + label->Top();
  int top = labelTop + label->Height();
  if (top + panel->Height() > kScreenFoot) {
    top = labelTop - panel->Height();
    if (top < kScreenTop) top = kScreenFoot - panel->Height();
  }
  panel->SetBounds(Left() + kColumnPitch * Index, top, panel->Width(), panel->Height());
  panel->AssignChannelStrip(0, 0);
  panel->Show();
  if (ui::TWinControl* p = Parent()) {
    panel->SetParent(nullptr);
    panel->SetParent(p);
  }
}

// Runs from the set-up's own destructor, so it forgets the pointer and must not delete the form.
void TTalkbackForm::TalkToAuxSetupFormClose() {
  TalkToAuxForm = nullptr;
  TalkToAuxIndex = -1;
  RoutingChannelID = 0;
}

// ---- Pop-ups, hiding, closing ----

void TTalkbackForm::CloseSetupForm() {
  // The panel itself goes later, so the pointer and callback are dropped now. A new set-up can
  // then be opened meanwhile without the old one's end clearing its pointer.
  if (TTalkbackInputChannelForm* p = std::exchange(SetupForm, nullptr)) {
    p->OnFreed = nullptr;
    ClosePanelLater(p);
  }
}

void TTalkbackForm::CloseFeedsForm() {
  if (TChannelOutputsForm* p = std::exchange(FeedsForm, nullptr)) {
    p->OnFreed = nullptr;
    ClosePanelLater(p);
  }
}

void TTalkbackForm::CloseTalkToAuxForm() {
  if (TTalkToAuxSetupForm* p = std::exchange(TalkToAuxForm, nullptr)) {
    p->OnClosed = nullptr;
    ClosePanelLater(p);
  }
  // With OnClosed dropped, TalkToAuxSetupFormClose does not run, so the index is reset here.
  TalkToAuxIndex = -1;
}

void TTalkbackForm::ClosePopups() {
  CloseSetupForm();
  CloseFeedsForm();
  CloseTalkToAuxForm();
  RoutingChannelID = 0;
}

// Ends what depends on the visible panel before hiding it: the pop-ups placed around it, a drag
// under way and the touch-turn selection.
void TTalkbackForm::FormHide() {
  ClosePopups();
  TouchMoving = false;
  ClearTouchTurn();
  Hide();
}

void TTalkbackForm::CloseButtonChange() {
  // Closing goes through the panel's own command with value 0 and the network flag set, so the
  // hiding itself takes the same path as one from the menu and peers are told.
  if (CommandList) CommandList->Execute(2400, 0, 0, 0, true);
}

void TTalkbackForm::SpeakerDimGainTouch() {
  // Selects the dim knob for turning unless it already is the target. Repeated mouse moves over
  // the knob thus do not select it afresh; where the target cannot be asked for, it is selected
  // each time.
  if (ChannelFormHooks.SetTouchTurnControl &&
      (!ChannelFormHooks.TouchTurnTarget || ChannelFormHooks.TouchTurnTarget(Screen) != SpeakerDimGain))
    ChannelFormHooks.SetTouchTurnControl(Screen, SpeakerDimGain, nullptr);
}

void TTalkbackForm::TitleTouch(int State, int X, int Y) {
  if (State == ui::tsTouch) {
    TouchMoving = true;
    TouchPoint = {X, Y};
    // The pop-ups were placed from the panel's old position and would be left behind by the drag.
    ClosePopups();
    if (ui::TWinControl* p = Parent()) {
      SetParent(nullptr);
      SetParent(p);
    }
    return;
  }
  if (!TouchMoving) return;
  if (State == ui::tsRelease) {
    TouchMoving = false;
    return;
  }
  // Positions are relative to the panel, so the difference from the fixed grab point is the step
  // still to make. Grabbed at X 20 with the panel at 500, a move to X 35 gives 515, after which
  // the finger is at 20 again.
  const int left = std::clamp(Left() + X - TouchPoint.X, 0, kScreenRight - Width());
  const int top = std::clamp(Top() + Y - TouchPoint.Y, kScreenTop, kScreenFoot - Height());
  SetBounds(left, top, Width(), Height());
}

void TTalkbackForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == ui::UM_TOUCHSCREEN && Channel) {
    const int state = int(msg.WParam & 0xFF);
    // The position is packed as two signed 16-bit halves, x in the low one. The sign matters in a
    // drag, when the finger may pass the left or top edge: 0x0003FFFB is x = -5, y = 3.
    const int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
    const int px = x, py = y;
    auto onTitle = [&] {
      for (tKXLabel32* t : {TitleLabel1, TitleLabel2})
        if (t->BoundsRect().Contains(px, py)) return true;
      return false;
    };
    // A drag must begin on the title, but once begun it keeps its moves and release wherever the
    // finger is. These messages stop here; the others go on to the base form.
    if ((state == ui::tsTouch && onTitle()) || (TouchMoving && state != ui::tsTouch)) {
      msg.Result = 0;
      TitleTouch(state, px, py);
      return;
    }
  }
  TChannelForm::WndProc(msg);
}
