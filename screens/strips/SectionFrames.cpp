/*
 * Four small frames are built here for strip screens: an aux send row, a trim and delay section, a
 * talk section and a surround panner. Each constructor names and sizes its frame, creates the
 * controls with their message headers through the shared helpers, then adds looks and response
 * curves and calls FitCaptions last. Controls with the same header stand for the same controller,
 * which is how a readout follows its rotary. Only the trim frame has behaviour after construction:
 * it recolours its labels from a hidden tally and switches between two delay rotaries that share
 * one place.
 */
#include "screens/strips/SectionFrames.h"

#include <string>

#include "core/model/ChannelTypes.h"
#include "core/model/ControlID.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModuleTypes.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Joystick32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

// Controllers whose libraries hold the laws the frames' controls follow.
constexpr uint8_t kPanParameter = 35, kTrimParameter = 1;
// Console-wide headers of an aux send row: the aux channel's own controls.
constexpr uint32_t kAuxWide = uint32_t(cgAuxOutputs) << 24;
constexpr gfx::TColor kSendPanTrackColour = 0x505050;
constexpr gfx::TColor kJoystickTrackColour = 0xC0C0C0;
// The hidden tallies of an aux row stand right of the strip's width.
constexpr int kTallyLeft = 90;

// Looks the law up by parameter, module and channel type, with the other parts of the control ID
// left at zero. The result is null when the library has no entry or the entry has no seed, so
// callers test it and otherwise leave the control with the curve it was built with.
const tResponseSeed* SeedOf(uint8_t Parameter, uint8_t Module, uint8_t ChannelType) {
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(Parameter, Module, 0, 0, ChannelType));
  return lib ? lib->ResponseSeed : nullptr;
}

// Frame is passed to the constructor and is also set as the parent, so the bounds are in the
// frame's coordinates. A Header of 0 means that no header is set, as for labels with a fixed text.
template <class T>
T* Make(ui::TWinControl* Frame, const char* Name, int L, int T_, int W, int H, uint32_t Header = 0) {
  auto* c = new T(Frame);
  c->Name = Name;
  c->SetBounds(L, T_, W, H);
  c->SetParent(Frame);
  if (Header) c->SetMessageHeader(Header);
  return c;
}

// A null caption leaves the text unset, which suits readouts that get a header instead.
tKXLabel32* Label(ui::TWinControl* F, const char* Name, const char* Caption, int L, int T_, int W, int H = 12,
                  uint32_t Header = 0) {
  auto* c = Make<tKXLabel32>(F, Name, L, T_, W, H, Header);
  if (Caption) c->SetCaption(Caption);
  return c;
}

// Maximum is the highest value the key can take, not the number of states: an on/off key has 1,
// and the pre/post key with its six captions passes 5 for the values 0 to 5.
tKXButton32* Button(ui::TWinControl* F, const char* Name, const char* Caption, int L, int T_, int W, int H,
                    uint32_t Header, int Maximum = 1) {
  auto* b = Make<tKXButton32>(F, Name, L, T_, W, H, Header);
  b->SetLatching(true);
  b->SetCurveMax(float(Maximum));
  if (Caption) b->SetCaption(Caption);
  return b;
}

// A tally button is never seen: it only carries a controller's value.
tKXButton32* Tally(ui::TWinControl* F, const char* Name, int L, int T_, uint32_t Header) {
  // Made through Make and not Button, so latching is not set. The curve maximum of 255 lets the
  // tally hold a whole byte and not just on or off.
  auto* b = Make<tKXButton32>(F, Name, L, T_, 1, 1, Header);
  b->SetVisible(false);
  b->SetCurveMax(255);
  return b;
}

// Call this before the frame's other controls are made: later children are drawn over earlier
// ones, and a background added last would cover the row.
tKXBevel32* Background(ui::TWinControl* F, int W, int H) {
  auto* b = Make<tKXBevel32>(F, "BackgroundBevel", 0, 0, W, H);
  b->SetNumGlyphs(1);
  return b;
}

}  // namespace

// --- aux sends ---------------------------------------------------------------------------

TAuxSendsFrame::TAuxSendsFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "AuxSendsFrame";
  // The frame is 140 wide although the drawn row ends at 85, so the tallies at 90 still lie inside
  // the frame.
  SetBounds(0, 0, 140, 252);
  // The background lies under the row.
  BackgroundBevel = Background(this, 85, 252);
  AuxOnButton = Button(this, "AuxOnButton", "on", 32, 14, 22, 13, StripHeader(2, mtAuxSend));
  AuxOnButton->SetNumGlyphs(4);
  AuxSendPan = Make<tHSlider32>(this, "AuxSendPan", 2, 32, 28, 9, StripHeader(3, mtAuxSend));
  AuxPrePostButton = Button(this, "AuxPrePostButton", "POST_FADE|PRE_FADE|PRE_MUTE|MID_EQ/DYN|PRE_EQ/DYN|PRE_PROC", 55,
                            12, 29, 16, StripHeader(4, mtAuxSend), 5);
  AuxPrePostButton->Font.Size = 5;
  // Has the header of AuxSendGain, so it shows the level which that rotary sets.
  AuxSendReadout = Label(this, "AuxSendReadout", nullptr, 32, 28, 30, 12, StripHeader(1, mtAuxSend));
  ReadoutdB = Label(this, "ReadoutdB", "dB", 64, 28, 19);
  AuxSendGain = Make<tRotary32>(this, "AuxSendGain", 2, 2, 26, 26, StripHeader(1, mtAuxSend));
  AuxSendLabel = Label(this, "AuxSendLabel", "Aux", 32, 1, 42, 11, StripHeader(255, mtBussTrim));
  // Starts with the same header as AuxMixSafeTallyButton. Only that one is rewritten below, so
  // this tally stays with the strip's own channel.
  AuxSafeTallyButton = Tally(this, "AuxSafeTallyButton", kTallyLeft, 2, StripHeader(242, mtFader));
  AuxLinkPanTallyButton = Tally(this, "AuxLinkPanTallyButton", kTallyLeft, 4, StripHeader(5, mtAuxSend));
  AuxMixSafeTallyButton = Tally(this, "AuxMixSafeTallyButton", kTallyLeft, 6, StripHeader(242, mtFader));
  AuxNodeSoloTallyButton = Tally(this, "AuxNodeSoloTallyButton", kTallyLeft, 8, StripHeader(10, mtAuxSend));
  // Made without the Button helper because it is an indicator and needs no latching. Its four
  // glyphs go with the four values 0 to 3.
  AuxPivexProcessingIndicator = Make<tKXButton32>(this, "AuxPivexProcessingIndicator", 76, 3, 8, 8,
                                                  StripHeader(8, mtAuxSend));
  AuxPivexProcessingIndicator->SetNumGlyphs(4);
  AuxPivexProcessingIndicator->SetCurveMax(3);
  KlangIndicatorButton = Button(this, "KlangIndicatorButton", nullptr, 22, 29, 8, 8, StripHeader(11, mtAuxSend), 3);
  KlangIndicatorButton->SetNumGlyphs(4);
  KlangSoloTallyButton = Tally(this, "KlangSoloTallyButton", kTallyLeft, 10, StripHeader(17, mtAuxSend));
  AuxNodeSafeTallyButton = Tally(this, "AuxNodeSafeTallyButton", kTallyLeft, 12, StripHeader(242, mtAuxSend));

  // Create.
  if (const tResponseSeed* seed = SeedOf(1, mtAuxSend, cgInputs1)) AuxSendGain->SetResponseCurve(*seed);
  // The send's pan takes its law from the panner module and not from the aux send module, so it
  // feels the same as the channel's own pan.
  if (const tResponseSeed* seed = SeedOf(kPanParameter, mtPanner, cgInputs1)) AuxSendPan->SetResponseCurve(*seed);
  AuxSendPan->SetAutoSize(false);
  AuxSendPan->TrackColour = kSendPanTrackColour;
  AuxSendPan->SetGradPositions(tNumberString(1, char(127)));
  AuxSendPan->TrackEndMark = 0;
  AuxSendPan->SetTrackWidth(4);
  AuxSendPan->Mark1Pos = 3;
  AuxSendPan->Mark2Pos = 7;
  AuxSendPan->FlashPos = 0;
  // The low 16 bits, parameter and module, are kept and the upper half is replaced by the aux
  // channel type with a zero number. With channel type 5, a low half of 0x1234 becomes 0x05001234,
  // and byte 2 is free for the strip to fill in.
  AuxSendLabel->SetMessageHeader((AuxSendLabel->MessageHeader() & 0xFFFF) + kAuxWide);
  AuxMixSafeTallyButton->SetMessageHeader((AuxMixSafeTallyButton->MessageHeader() & 0xFFFF) + kAuxWide);
  AuxSendReadout->SetColor(gfx::clWhite);
  // Comes after the captions are set, since it works on the texts present.
  FitCaptions(this);
}

// --- buss trim ---------------------------------------------------------------------------

TBussTrimFrame::TBussTrimFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "BussTrimFrame";
  SetBounds(0, 0, 85, 85);
  BackgroundBevel = Background(this, 85, 85);
  TrimGain = Make<tRotary32>(this, "TrimGain", 2, 14, 30, 30, StripHeader(1, mtBussTrim));
  PhaseButton = Button(this, "PhaseButton", "ø", 34, 14, 20, 13, StripHeader(2, mtBussTrim));
  TrimGainReadout = Label(this, "TrimGainReadout", nullptr, 34, 30, 30, 12, StripHeader(1, mtBussTrim));
  DelayButton = Button(this, "DelayButton", "dly", 56, 14, 26, 13, StripHeader(7, mtDelay));
  DelayLabel = Label(this, "DelayLabel", "delay", 2, 46, 30);
  InputDelay = Make<tRotary32>(this, "InputDelay", 2, 56, 26, 26, StripHeader(8, mtDelay));
  // Shares its header with InputDelayFine, while the coarse InputDelay has a controller of its
  // own.
  DelaySamplesReadout = Label(this, "DelaySamplesReadout", nullptr, 30, 58, 28, 12, StripHeader(23, mtDelay));
  SamplesLabel = Label(this, "SamplesLabel", "samples", 58, 58, 26);
  TrimLabel = Label(this, "TrimLabel", "trim", 2, 1, 24);
  BussLabel = Label(this, "BussLabel", "group", 28, 1, 30);
  BussNumberLabel = Label(this, "BussNumberLabel", "999", 60, 1, 22);
  DelayTotalReadoutLabel = Label(this, "DelayTotalReadoutLabel", "uS", 64, 71, 20);
  DelayTotalReadout = Label(this, "DelayTotalReadout", nullptr, 30, 71, 34, 12, StripHeader(24, mtDelay));
  // Lies exactly on InputDelay. SwitchDelayAssignment keeps the two from showing together.
  InputDelayFine = Make<tRotary32>(this, "InputDelayFine", 2, 56, 26, 26, StripHeader(23, mtDelay));
  InputSafeTallyButton = Tally(this, "InputSafeTallyButton", 84, 84, StripHeader(241, mtFader));
  // The tube controls lie over others: the drive has the bounds of TrimGain and the bias overlaps
  // PhaseButton. They are hidden below so that the section starts with its plain trim look.
  InputTubeDrive = Make<tRotary32>(this, "InputTubeDrive", 2, 14, 30, 30, StripHeader(18, mtBussTrim));
  InputTubeBias = Make<tRotary32>(this, "InputTubeBias", 34, 14, 20, 20, StripHeader(17, mtBussTrim));
  InputTubeOnButton = Button(this, "InputTubeOnButton", "tube", 56, 30, 26, 13, StripHeader(19, mtBussTrim));
  // An initializer list needs one element type, so the rotary and button pointers are cast to
  // their common base.
  for (tIndicator32* c : {static_cast<tIndicator32*>(InputTubeDrive), static_cast<tIndicator32*>(InputTubeBias),
                          static_cast<tIndicator32*>(InputTubeOnButton)})
    c->SetVisible(false);
  ExpandedBevel = Make<tKXBevel32>(this, "ExpandedBevel", 0, 0, 85, 85);
  ExpandedBevel->SetVisible(false);
  TrimdBLabel = Label(this, "TrimdBLabel", "dB", 64, 30, 18);
  // The assigned look of a delay readout.
  DelaySamplesReadout->SetBorderColour1(gfx::clBlack);
  // The two readouts act as samples of the two looks: the samples readout wears the normal black
  // and white, the total readout the assigned yellow. Both are read back further down, so changing
  // a colour here changes that look for both readouts.
  DelaySamplesReadout->SetBorderColour2(gfx::clWhite);
  DelayTotalReadout->SetBorderColour1(gfx::clYellow);
  DelayTotalReadout->SetBorderColour2(gfx::clYellow);

  // Create.
  if (const tResponseSeed* seed = SeedOf(kTrimParameter, mtBussTrim, cgGroupOutputs)) TrimGain->SetResponseCurve(*seed);
  InputSafeTallyButton->OnValueChange = [this](ui::TObject* s) { InputSafeTallyButtonValueChange(s); };
  // After construction.
  AssignedBorder1 = {DelaySamplesReadout->BorderColour1(), DelayTotalReadout->BorderColour1()};
  // The looks must be stored before the first SwitchDelayAssignment, which overwrites the borders
  // from these arrays. Called earlier, it would paint both readouts with the arrays' zero colours.
  AssignedBorder2 = {DelaySamplesReadout->BorderColour2(), DelayTotalReadout->BorderColour2()};
  SwitchDelayAssignment(0);
  FitCaptions(this);
}

// Assigned 1 shows the coarse rotary and gives the total readout look 1 and the samples readout
// look 0. Assigned 2 shows the fine rotary and swaps the looks. With 0 the coarse rotary shows and
// neither readout is marked; another value hides both rotaries.
void TBussTrimFrame::SwitchDelayAssignment(int Assigned) {
  InputDelay->SetVisible(Assigned == 0 || Assigned == 1);
  InputDelayFine->SetVisible(Assigned == 2);
  const size_t total = Assigned == 1 ? 1 : 0, samples = Assigned == 2 ? 1 : 0;
  DelayTotalReadout->SetBorderColour1(AssignedBorder1[total]);
  DelayTotalReadout->SetBorderColour2(AssignedBorder2[total]);
  DelaySamplesReadout->SetBorderColour1(AssignedBorder1[samples]);
  DelaySamplesReadout->SetBorderColour2(AssignedBorder2[samples]);
}

void TBussTrimFrame::InputSafeTallyButtonValueChange(ui::TObject*) {
  // Any value other than zero counts as safe. Black is the normal colour and is written back when
  // the tally clears, and the Invalidate calls ask for the repaint that shows the new font colour.
  const gfx::TColor c = InputSafeTallyButton->Value() != 0 ? kSafeColour : gfx::clBlack;
  BussLabel->Font.Color = c;
  BussNumberLabel->Font.Color = c;
  BussLabel->Invalidate();
  BussNumberLabel->Invalidate();
}

// --- talk direct -------------------------------------------------------------------------

TTalkDirectFrame::TTalkDirectFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "TalkDirectFrame";
  SetBounds(0, 0, 83, 43);
  BackgroundBevel = Background(this, 83, 43);
  TalkDirectGain = Make<tRotary32>(this, "TalkDirectGain", 2, 1, 28, 28, StripHeader(32, mtFader));
  TalkToDirectButton = Button(this, "TalkToDirectButton", "TALK", 34, 2, 46, 16, StripHeader(31, mtFader));
  TalkSendReadout = Label(this, "TalkSendReadout", nullptr, 34, 22, 28, 12, StripHeader(32, mtFader));
  TalkLabel = Label(this, "TalkLabel", "talk", 2, 30, 28, 12);
  ReadoutdB = Label(this, "ReadoutdB", "dB", 62, 22, 18);
  // Create: the gain takes touches from the frame's corner.
  TalkDirectGain->TouchRect.Left = 0;
  // The rotary is drawn at 2, 1, so a touch zone starting at 0, 0 also takes the two pixels to its
  // left and the one above.
  TalkDirectGain->TouchRect.Top = 0;
  FitCaptions(this);
}

// --- surround pan ------------------------------------------------------------------------

TSurroundPanFrame::TSurroundPanFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "SurroundPanFrame";
  SetBounds(0, 0, 85, 76);
  BackgroundBevel = Background(this, 85, 76);
  Joystick = Make<tJoystick32>(this, "Joystick", 2, 2, 50, 50, StripHeader(kPanParameter, mtPanner));
  PanReadout = Label(this, "PanReadout", nullptr, 2, 53, 24, 11, StripHeader(kPanParameter, mtPanner));
  PanFBReadout = Label(this, "PanFBReadout", nullptr, 28, 53, 24, 11, StripHeader(22, mtPanner));
  LrLcrLabel = Label(this, "LrLcrLabel", "lr  lcr", 54, 1, 30, 11);
  LCRBlend = Make<tRotary32>(this, "LCRBlend", 57, 13, 22, 22, StripHeader(7, mtPanner));
  SubLevel = Make<tRotary32>(this, "SubLevel", 57, 38, 22, 22, StripHeader(23, mtPanner));
  SubLevelReadout = Label(this, "SubLevelReadout", nullptr, 54, 62, 30, 12, StripHeader(23, mtPanner));
  // The slider is hidden and one pixel wide. It holds the front-back controller, whose header it
  // shares with PanFBReadout, beside the joystick, which has the left-right header.
  PanFBSlider = Make<tVSlider32>(this, "PanFBSlider", 84, 0, 1, 50, StripHeader(22, mtPanner));
  PanFBSlider->SetVisible(false);
  // A maximum of 2 gives the route key three states, 0 to 2.
  SubRouteButton = Button(this, "SubRouteButton", "LFE", 2, 65, 24, 11, StripHeader(24, mtPanner), 2);
  SubLevelLabel = Label(this, "SubLevelLabel", "-18  +18", 27, 65, 27, 11);

  // Create.
  SetWidth(85);
  if (const tResponseSeed* seed = SeedOf(kPanParameter, mtPanner, cgInputs1)) Joystick->SetResponseCurve(*seed);
  Joystick->TrackColour = kJoystickTrackColour;
  Joystick->MarkColour = gfx::clWhite;
  // The slider stays enabled although it is invisible, since it still carries the front-back
  // value.
  PanFBSlider->SetEnabled(true);
  // After construction.
  PanReadout->SetColor(PanFBReadout->Color());
  FitCaptions(this);
}
