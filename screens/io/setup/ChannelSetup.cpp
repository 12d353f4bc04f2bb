/*
 * Builds and runs the channel setup panel of a screen: label, safes, solo, start macros, delay,
 * tube stage and the copy keys. The constructor lays out and wires the controls, then SetChannel
 * ties them to a channel and refreshes what is worked out rather than bound directly. The solo,
 * auto solo and typed delay handlers write to controllers after a security check, and the
 * ValueChange handlers redraw the keys and readouts from the controllers. AuxRotaryAssignedTo says
 * which rotary pair, delay or tube, holds the surface row; UnassignRow has to run while Screen and
 * nStrip still name the old strip. InstallChannelSetupForms hands the makers to the strip panel
 * factories, which pick a panel class by channel type.
 */
#include "screens/io/setup/ChannelSetup.h"
#include "screens/io/setup/SetupSupport.h"

#include <algorithm>
#include <cstdio>

#include "console/DelayUnitOptions.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "screens/io/ChannelNamesForm.h"
#include "screens/io/setup/AuxSetup.h"
#include "screens/io/setup/ChannelCopy.h"
#include "screens/io/setup/GroupSetup.h"
#include "screens/io/setup/InputSetup.h"
#include "screens/io/setup/MatrixInSetup.h"
#include "screens/io/setup/MatrixOutSetup.h"
#include "screens/strips/Readouts.h"
#include "screens/strips/StripPanels.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr uint8_t kLabelModule = 11, kFaderModule = 12, kDelayModule = 9;
// A parameter number means something only together with its module: 17 is the auto solo in the
// fader module and the tube bias in the label module.
constexpr uint8_t pLabel = 255, pSoloChoice = 11, pAutoSolo = 17, pAutoPFL = 26;
constexpr uint8_t pDelayOn = 7, pCoarseDelay = 8, pFineDelay = 23, pTotalDelay = 24;
constexpr uint8_t pTubeOn = 19, pTubeDrive = 18, pTubeBias = 17, pWarmth = 30, pWarmthTally = 31, pTubeMeter = 88, pTubeMeterRight = 92;
// The upper limit, in seconds, for a typed delay; DelayTotalReadoutEntered passes it to the
// parser.
constexpr float kMaxDelay = 1.3f;
// ExtraOptions bit 3: the console has no solo-buss choice.
constexpr uint8_t kNoSoloChoiceBit = 1u << 3;
// LCDoptions bit 5: the delay entry takes the narrow numeric pad.
constexpr uint8_t kNarrowDelayPadBit = 1u << 5;
// Switch numbers for ProcessStripSelectSwitch; StripSelect sends them as a press and a release.
constexpr int kStripSelectPrevious = 66, kStripSelectNext = 67;
// The longest start macro text in bytes; StartMacroText cuts anything beyond it.
constexpr int kMaxReadoutText = 31;
// The delay total readout: its resting size and its size while typed in.
constexpr gfx::TRect kDelaySmall{38, 17, 38 + 33, 17 + 13};
// Offsets from the delay image's corner, like the small one. It is 3 pixels wider on each side and
// 4 taller at the top; the bottom edge stays at 30.
constexpr gfx::TRect kDelayLarge{35, 13, 35 + 39, 13 + 17};

// Looks up the response seed of a parameter in the controller library. Null when the library has
// no such entry, so callers must test it before setting a curve.
const tResponseSeed* SetupSeed(uint8_t Parameter, uint8_t Module, uint8_t ChannelType = 1) {
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(Parameter, Module, 0, 0, ChannelType));
  return lib ? lib->ResponseSeed : nullptr;
}



// A rotary inside an image: the image's readouts take its touches.
template <class T>
T* Place(ui::TWinControl* Parent, ui::TComponent* Owner, const char* Name, int L, int T_, int W, int H) {
  auto* c = new T(Owner);
  c->Name = Name;
  c->SetBounds(L, T_, W, H);
  c->SetParent(Parent);
  return c;
}

}  // namespace

// Declared ahead because FormClose and SetChannel call it before its definition near the copy key
// handler.
TChannelCopyForm* OpenCopyPanel();

// Gives the new solo choice: 0 is solo 1 alone, 1 is solo 2 alone, 2 is both. On is the pressed
// key's state after the press. With solo 1 lit, pressing solo 2 on gives 2, and pressing it off
// again gives 0. Switching off a key that was lit alone passes the choice to the other key, so one
// of the two always stays chosen.
int SoloChoiceAfterPress(bool Solo2, bool On, bool OtherLit) {
  if (!Solo2) return On ? (OtherLit ? 2 : 0) : 1;
  return On ? (OtherLit ? 2 : 1) : 0;
}

// Joins the names of two macros: "Play" and "Stop" give "+ Play  - Stop", and "Stop" alone as Down
// gives "- Stop". Two empty names give an empty text, which DisplayChannelMacros takes as no
// macros.
std::string StartMacroText(const std::string& Up, const std::string& Down) {
  std::string text;
  if (!Up.empty()) text = "+ " + Up;
  if (!Down.empty()) text += (text.empty() ? "- " : "  - ") + Down;
  if (text.size() > size_t(kMaxReadoutText)) text.resize(size_t(kMaxReadoutText));
  return text;
}

// Builds the panel title from the type's short name and a logical channel number of at least two
// digits: a short name of "Ch" and channel 7 give "Ch07 Setup". A buss leg is titled after its
// main channel, with the leg's name added. Something that is not a tChannel gets the number 00.
std::string SetupTitle(const tConsoleList* Channel) {
  if (!Channel) return "Ch00 Setup";
  auto* ch = dynamic_cast<const tChannel*>(Channel);
  const tChannel* main = ch;
  if (ch && SetupChannelType(ch) == cgBussLegs)
    if (tChannel* m = ch->GetMainChannel()) main = m;
  std::string name = ChannelShortName(uint8_t(SetupChannelType(main ? main : Channel)));
  // A short name made of several words gets a space before the number; a single word is joined to
  // it.
  if (name.find(' ') != std::string::npos) name += ' ';
  char number[8];
  std::snprintf(number, sizeof number, "%02d", main ? int(main->DataRec.nLogicalChannel) : 0);
  name += number;
  if (ch && main != ch && SetupChannelType(ch) == cgBussLegs) {
    // Counts from the first further leg: a leg whose ID equals the main channel's BussID gives 0
    // and is named as leg 1.
    const int leg = int(ch->ChannelID()) - int(main->DataRec.BussID);
    // The further legs follow the main channel's own, the first.
    name += BussLegName(main->ChannelStereoMode(), leg + 1);
  }
  return name + " Setup";
}

// --- construction ----------------------------------------------------------------------

tKXButton32* TChannelSetupForm::Key(const char* Name, const char* Caption, int L, int T, int W, uint32_t Header) {
  // Makes a latching two-state key, 18 pixels high. With a header it is bound to a parameter and
  // its changes go to ControllerChange; with header 0 the caller has to set OnChange itself, or
  // the key does nothing when pressed. Callers that need a momentary key switch latching off
  // afterwards.
  auto* b = new tKXButton32(this);
  b->Name = Name;
  b->SetBounds(L, T, W, 18);
  b->SetParent(this);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  b->SetCaption(Caption);
  if (Header) {
    b->SetMessageHeader(Header);
    b->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  }
  return b;
}

// Makes a white text, 14 pixels high. A header ties it to a parameter, but no handler is set here:
// readouts get theirs later in the constructor.
tKXLabel32* TChannelSetupForm::Text(const char* Name, const char* Caption, int L, int T, int W, uint32_t Header) {
  auto* l = new tKXLabel32(this);
  l->Name = Name;
  l->SetBounds(L, T, W, 14);
  l->SetParent(this);
  l->Font.Color = 0xFFFFFF;
  l->SetCaption(Caption);
  if (Header) l->SetMessageHeader(Header);
  return l;
}

// The order matters: the controls are made first, then the touch areas are worked out from their
// final positions, then the handlers are attached. A control that is moved inside the images has
// to be moved before the touch areas are computed.
TChannelSetupForm::TChannelSetupForm(ui::TComponent* Owner) : TChannelForm(Owner) {
  Name = "ChannelSetupForm";
  SetColor(0x202020);
  // The title twice, one pixel apart, reads as bold.
  TitleLabel2 = Text("TitleLabel2", "Ch00 Setup", 4, 4, 110);
  TitleLabel1 = Text("TitleLabel1", "Ch00 Setup", 5, 4, 110);
  CloseButton = Key("CloseButton", "CLOSE", 117, 2, 44);
  CloseButton->SetLatching(false);
  SetupChannelLabel = Text("SetupChannelLabel", "", 2, 24, 108, StripHeader(pLabel, kLabelModule));
  SetupChannelLabel->SetHeight(16);
  SetupChannelLabel->SetEditable(true);
  SetupChannelLabel->SetColor(0x404040);
  LabelListButton = Key("LabelListButton", "list", 112, 22, 24);
  KeyboardButton = Key("KeyboardButton", "kbd", 138, 22, 23);

  SafesLabel = Text("SafesLabel", "channel safes", 2, 44, 100);
  const int col[] = {2, 56, 110};
  InputSafeButton = Key("InputSafeButton", "trim", col[0], 60, 51, StripHeader(241, kFaderModule));
  EQsafeButton = Key("EQsafeButton", "eq", col[1], 60, 51, StripHeader(244, kFaderModule));
  DynamicsSafeButton = Key("DynamicsSafeButton", "dyn", col[2], 60, 51, StripHeader(245, kFaderModule));
  SendSafeButton = Key("SendSafeButton", "sends", col[0], 80, 51, StripHeader(242, kFaderModule));
  PanSafeButton = Key("PanSafeButton", "pan", col[1], 80, 51, StripHeader(247, kFaderModule));
  FaderMuteSafeButton = Key("FaderMuteSafeButton", "fad/mute", col[2], 80, 51, StripHeader(246, kFaderModule));
  InsertSafeButton = Key("InsertSafeButton", "inserts", col[0], 100, 51, StripHeader(248, kFaderModule));
  BussRouteSafeButton = Key("BussRouteSafeButton", "buss", col[1], 100, 51, StripHeader(243, kFaderModule));
  OutputSafeButton = Key("OutputSafeButton", "outputs", col[2], 100, 51, StripHeader(249, kFaderModule));
  // These three start hidden. PlaceSafeButtons skips hidden keys and closes the gaps they would
  // leave in the grid.
  for (tKXButton32* b : {SendSafeButton, PanSafeButton, BussRouteSafeButton}) b->SetVisible(false);
  PellarkSafesLabel = Text("PellarkSafesLabel", "pellark safes", 2, 122, 100);
  PellarkEQSafeButton = Key("PellarkEQSafeButton", "eq", col[0], 138, 51, StripHeader(244, 28));
  PellarkDynamicsSafeButton = Key("PellarkDynamicsSafeButton", "dyn", col[1], 138, 51, StripHeader(245, 29));
  PellarkTubesSafeButton = Key("PellarkTubesSafeButton", "tubes", col[2], 138, 51, StripHeader(241, 26));

  // The solo and auto solo keys get no header: a single controller stands behind each pair, so
  // neither key can show its controller's value directly.
  Solo1Button = Key("Solo1Button", "solo 1", col[0], 162, 51);
  Solo2Button = Key("Solo2Button", "solo 2", col[1], 162, 51);
  AutoPFLButton = Key("AutoPFLButton", "fader PFL", col[2], 162, 51, StripHeader(pAutoPFL, kFaderModule));
  Solo1SafeButton = Key("Solo1SafeButton", "auto solo1", col[0], 182, 51);
  Solo2SafeButton = Key("Solo2SafeButton", "auto solo2", col[1], 182, 51);
  // The solo controllers show through hidden tallies: the keys' own values
  // are worked out from them.
  SoloChoiceTally = Key("SoloChoiceTally", "", 0, 0, 1, StripHeader(pSoloChoice, kFaderModule));
  SoloSafeTally = Key("SoloSafeTally", "", 0, 0, 1, StripHeader(pAutoSolo, kFaderModule));
  for (tKXButton32* t : {SoloChoiceTally, SoloSafeTally}) {
    t->SetVisible(false);
    // Key sets a maximum of 1, but the solo choice goes up to 2 and the auto solo bits up to 3.
    t->SetCurveMax(3);
    // Key has wired these to ControllerChange because they have a header. The tallies only listen;
    // the visible keys do the writing.
    t->OnChange = nullptr;
  }
  SoloChoiceTally->OnValueChange = [this](ui::TObject*) { SoloChoiceButtonValueChange(); };
  SoloSafeTally->OnValueChange = [this](ui::TObject*) { SoloSafeButtonValueChange(); };
  for (tKXButton32* b : {Solo1Button, Solo2Button})
    b->OnChange = [this](ui::TObject* s) { SoloChoiceButtonChange(static_cast<tKXButton32*>(s)); };
  for (tKXButton32* b : {Solo1SafeButton, Solo2SafeButton})
    b->OnChange = [this](ui::TObject* s) { SoloSafeButtonChange(static_cast<tKXButton32*>(s)); };

  StartMacrosLabel = Text("StartMacrosLabel", "start macros", 2, 204, 159);
  FaderStartLabel = Text("FaderStartLabel", "fader", 2, 220, 34);
  MuteStartLabel = Text("MuteStartLabel", "mute", 2, 236, 34);
  // Each readout has a row of its own: a whole macro name stays readable.
  FaderStartMacroReadout = Text("FaderStartMacroReadout", "(no start macros)", 38, 220, 123);
  MuteStartMacroReadout = Text("MuteStartMacroReadout", "(no start macros)", 38, 236, 123);

  // The delay image: its readouts take the rotaries' touches.
  DelayImage = Place<tKXBevel32>(this, this, "DelayImage", 2, 256, 159, 46);
  DelayImage->SetNumGlyphs(1);
  // The controls on the image are children of the form, not of the image, so their positions are
  // the image's corner plus an offset. The same goes for the tube stage below.
  const int dl = DelayImage->Left(), dt = DelayImage->Top();
  DelayOnButton = Key("DelayOnButton", "delay", dl + 2, dt + 2, 34, StripHeader(pDelayOn, kDelayModule));
  DelayOnButton->SetHeight(14);
  CoarseDelay = Place<tRotary32>(this, this, "CoarseDelay", dl + 4, dt + 17, 28, 28);
  CoarseDelay->SetMessageHeader(StripHeader(pCoarseDelay, kDelayModule));
  FineDelay = Place<tRotary32>(this, this, "FineDelay", dl + 127, dt + 17, 28, 28);
  FineDelay->SetMessageHeader(StripHeader(pFineDelay, kDelayModule));
  DelayTotalReadout = Text("DelayTotalReadout", "0.00", dl + kDelaySmall.Left, dt + kDelaySmall.Top, kDelaySmall.Width(),
                           StripHeader(pTotalDelay, kDelayModule));
  DelayTotalReadout->SetAlignment(ui::TAlignment::taRightJustify);
  DelayTotalUnitLabel = Text("DelayTotalUnitLabel", "mS", dl + 38, dt + 31, 33);
  DelayTotalUnitLabel->SetAlignment(ui::TAlignment::taRightJustify);
  // Has the same header as the FineDelay rotary, so both follow one controller: the rotary sets it
  // and this shows it.
  DelaySamplesReadout = Text("DelaySamplesReadout", "0", dl + 90, dt + 17, 34, StripHeader(pFineDelay, kDelayModule));
  DelaySamplesReadout->SetAlignment(ui::TAlignment::taRightJustify);
  DelaySamplesLabel = Text("DelaySamplesLabel", "samples", dl + 84, dt + 31, 40);
  DelaySamplesLabel->SetAlignment(ui::TAlignment::taRightJustify);
  NumKeyboardButton = Key("NumKeyboardButton", "123", dl + 50, dt + 2, 26);
  NumKeyboardButton->SetHeight(14);
  // Text made the readout 14 pixels high with its own font; this gives it the resting size and
  // font it returns to after each entry.
  SetDelaySmallLayout();
  for (tKXLabel32* r : {DelayTotalReadout, DelaySamplesReadout}) r->SetColor(0x101010);
  DelayTotalReadout->Decimal = true;
  // Numeric: the keypad modes that serve numbers alone serve it too.
  DelayTotalReadout->SetNumeric(true);

  // The tube stage.
  TubeImage = Place<tKXBevel32>(this, this, "TubeImage", 2, 306, 159, 62);
  TubeImage->SetNumGlyphs(1);
  const int tl = TubeImage->Left(), tt = TubeImage->Top();
  TubeTitleLabel = Text("TubeTitleLabel", "tube", tl + 4, tt + 2, 30);
  TubeOnButton = Key("TubeOnButton", "on", tl + 36, tt + 2, 30, StripHeader(pTubeOn, kLabelModule));
  TubeOnButton->SetHeight(14);
  TubeDrive = Place<tRotary32>(this, this, "TubeDrive", tl + 4, tt + 18, 28, 28);
  TubeDrive->SetMessageHeader(StripHeader(pTubeDrive, kLabelModule));
  TubeBias = Place<tRotary32>(this, this, "TubeBias", tl + 70, tt + 18, 28, 28);
  TubeBias->SetMessageHeader(StripHeader(pTubeBias, kLabelModule));
  TubeDriveReadout = Text("TubeDriveReadout", "", tl + 34, tt + 20, 32, StripHeader(pTubeDrive, kLabelModule));
  TubeBiasReadout = Text("TubeBiasReadout", "", tl + 100, tt + 20, 32, StripHeader(pTubeBias, kLabelModule));
  TubeDriveLabel = Text("TubeDriveLabel", "drive", tl + 34, tt + 34, 32);
  TubeBiasLabel = Text("TubeBiasLabel", "bias", tl + 100, tt + 34, 32);
  WarmthButton = Key("WarmthButton", "warmth", tl + 70, tt + 2, 50, StripHeader(pWarmth, kLabelModule));
  WarmthButton->SetHeight(14);
  WarmthLabel = Text("WarmthLabel", "warmth", tl + 4, tt + 48, 50);
  TubeWarmthTallyButton = Key("TubeWarmthTallyButton", "", 0, 0, 1, StripHeader(pWarmthTally, kLabelModule));
  TubeWarmthTallyButton->SetVisible(false);
  // A tally that only listens: the value change below re-arranges the tube stage, and nothing is
  // sent from here.
  TubeWarmthTallyButton->OnChange = nullptr;
  TubeWarmthTallyButton->OnValueChange = [this](ui::TObject*) { TubeWarmthTallyButtonValueChange(); };
  TubeMeterLeft = Place<tVMeter32>(this, this, "TubeMeterLeft", tl + 140, tt + 4, 5, 54);
  TubeMeterRight = Place<tVMeter32>(this, this, "TubeMeterRight", tl + 147, tt + 4, 5, 54);
  // The warmth meters lie exactly on top of the tube meters and have the same headers.
  // SetTubeWarmthVisible never shows both pairs together.
  WarmthMeterLeft = Place<tVMeter32>(this, this, "WarmthMeterLeft", tl + 140, tt + 4, 5, 54);
  WarmthMeterRight = Place<tVMeter32>(this, this, "WarmthMeterRight", tl + 147, tt + 4, 5, 54);
  TubeMeterLeft->SetMessageHeader(StripHeader(pTubeMeter, kLabelModule));
  TubeMeterRight->SetMessageHeader(StripHeader(pTubeMeterRight, kLabelModule));
  WarmthMeterLeft->SetMessageHeader(StripHeader(pTubeMeter, kLabelModule));
  WarmthMeterRight->SetMessageHeader(StripHeader(pTubeMeterRight, kLabelModule));
  for (tVMeter32* m : {TubeMeterLeft, TubeMeterRight, WarmthMeterLeft, WarmthMeterRight}) m->SetCurveMax(255);

  CopyFromButton = Key("CopyFromButton", "copy from", col[0], 374, 51);
  CopyToButton = Key("CopyToButton", "copy to", col[1], 374, 51);
  PresetsButton1 = Key("PresetsButton1", "presets", col[2], 374, 51);
  for (tKXButton32* b : {CopyFromButton, CopyToButton})
    b->OnChange = [this](ui::TObject* s) { CopyButtonChange(static_cast<tKXButton32*>(s)); };
  ChannelLeftButton = Key("ChannelLeftButton", "<", col[0], 396, 51);
  ChannelRightButton = Key("ChannelRightButton", ">", col[1], 396, 51);
  // In the left and right keys' place, for a list that steps the panel
  // through its rows; hidden elsewhere.
  ChannelUpButton = Key("ChannelUpButton", "^", col[0], 396, 51);
  ChannelDownButton = Key("ChannelDownButton", "v", col[1], 396, 51);
  for (tKXButton32* b : {ChannelLeftButton, ChannelRightButton, ChannelUpButton, ChannelDownButton})
    b->SetLatching(false);
  for (tKXButton32* b : {ChannelUpButton, ChannelDownButton}) b->SetVisible(false);

  for (tRotary32* r : {CoarseDelay, FineDelay, TubeDrive, TubeBias}) {
    r->SetCurveMax(255);
    r->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    r->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
    // The image's readouts take the rotaries' touches.
    r->TouchRect = gfx::TRect{0, 0, 0, 0};
  }
  // Without a library entry the rotary keeps the curve it already has; the same holds for the
  // three below.
  if (const tResponseSeed* s = SetupSeed(pCoarseDelay, kDelayModule)) CoarseDelay->SetResponseCurve(*s);
  if (const tResponseSeed* s = SetupSeed(pFineDelay, kDelayModule)) FineDelay->SetResponseCurve(*s);
  if (const tResponseSeed* s = SetupSeed(pTubeDrive, kLabelModule)) TubeDrive->SetResponseCurve(*s);
  if (const tResponseSeed* s = SetupSeed(pTubeBias, kLabelModule)) TubeBias->SetResponseCurve(*s);

  // Touch areas inside the images: the delay image's left part up to 2
  // pixels before the keypad key the coarse delay, its right half the
  // fine delay, the keypad key from 2 pixels left of it to the middle.
  const gfx::TRect di = DelayImage->BoundsRect();
  // With the image from 2 to 161 and the key at 52, the keypad area starts at 50 and the middle is
  // 81: coarse takes 2 to 50, the keypad key 50 to 81 and fine 81 to 161. The min and max below
  // keep the areas from overlapping if the key is ever placed beyond the middle.
  const int keyLeft = NumKeyboardButton->Left() - 2;
  const int middle = di.Left + di.Width() / 2;
  // (Below the delay key's row: the key keeps its own touches.)
  DelayTotalReadout->TouchRect =
      gfx::TRect{di.Left, DelayOnButton->Top() + DelayOnButton->Height() + 1, std::min(keyLeft, middle), di.Bottom};
  DelaySamplesReadout->TouchRect = gfx::TRect{middle, di.Top, di.Right, di.Bottom};
  NumKeyboardButton->TouchRect = gfx::TRect{keyLeft, di.Top, std::max(keyLeft, middle), di.Bottom};
  DelayOnButton->TouchRect = DelayOnButton->BoundsRect();
  const gfx::TRect ti = TubeImage->BoundsRect();
  // Starts 16 pixels down, just under the row of the on and warmth keys (2 down, 14 high), so
  // those keep their own touches. The two readouts share the rest, half each.
  TubeDriveReadout->TouchRect = gfx::TRect{ti.Left, ti.Top + 16, ti.Left + ti.Width() / 2, ti.Bottom};
  TubeBiasReadout->TouchRect = gfx::TRect{ti.Left + ti.Width() / 2, ti.Top + 16, ti.Right, ti.Bottom};

  DelayTotalReadout->OnTouch = [this](ui::TObject*) { DelayTouch(CoarseDelay); };
  DelaySamplesReadout->OnTouch = [this](ui::TObject*) { DelayTouch(FineDelay); };
  TubeDriveReadout->OnTouch = [this](ui::TObject*) { TubeTouch(TubeDrive); };
  TubeBiasReadout->OnTouch = [this](ui::TObject*) { TubeTouch(TubeBias); };
  // Two different events: a value change redraws the total and, during an entry, the unit keys,
  // while OnChange brings the typed text to be sent to the controllers.
  DelayTotalReadout->OnValueChange = [this](ui::TObject*) { DelayTotalReadoutValueChange(); };
  DelayTotalReadout->OnChange = [this](ui::TObject*) { DelayTotalReadoutEntered(); };
  DelaySamplesReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  for (tKXLabel32* r : {TubeDriveReadout, TubeBiasReadout})
    r->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  NumKeyboardButton->OnChange = [this](ui::TObject*) { NumKeyboardButtonChange(); };
  NumKeyboardButton->OnValueChange = [this](ui::TObject*) { NumKeyboardButtonValueChange(); };
  CloseButton->OnChange = [this](ui::TObject*) { CloseButtonChange(); };
  LabelListButton->OnChange = [this](ui::TObject*) { LabelListButtonChange(); };
  KeyboardButton->OnChange = [this](ui::TObject*) { KeyboardButtonChange(); };
  SetupChannelLabel->OnRelease = [this](ui::TObject*) { SetupChannelLabelRelease(); };
  SetupChannelLabel->OnChange = [this](ui::TObject* s) { ChannelLabelChange(s); };
  SetupChannelLabel->OnValueChange = [this](ui::TObject* s) { ChannelLabelValueChange(s); };
  // Acts only while the key is lit, so the change back to unlit does not step a second time.
  ChannelLeftButton->OnChange = [this](ui::TObject*) {
    if (SetupLit(ChannelLeftButton)) StripSelect(kStripSelectPrevious);
  };
  ChannelRightButton->OnChange = [this](ui::TObject*) {
    if (SetupLit(ChannelRightButton)) StripSelect(kStripSelectNext);
  };

  SetBounds(0, kTop, kWidth, kHeight);
  AllowButtonTouch = true;
  ChannelLabel = SetupChannelLabel;
  AutoPFLButton->SetVisible(true);
  // Without a solo-buss choice the busses' keys go.
  if (ConsoleRec.ExtraOptions & kNoSoloChoiceBit)
    for (tKXButton32* b : {Solo1Button, Solo2Button}) b->SetVisible(false);
  AssignMouseHandlerAndVisualProperties(this);
}

// FormClose may have run before; its closed_ flag makes the second call do nothing. By now the
// parts added by a derived panel are already destroyed, so nothing called from here may rely on
// them.
TChannelSetupForm::~TChannelSetupForm() {
  Closing = true;
  FormClose();
}

void TChannelSetupForm::SetDelaySmallLayout() {
  const int dl = DelayImage->Left(), dt = DelayImage->Top();
  DelayTotalReadout->SetBounds(dl + kDelaySmall.Left, dt + kDelaySmall.Top, kDelaySmall.Width(), kDelaySmall.Height());
  DelayTotalReadout->Font.Size = 7;
  DelayTotalReadout->Font.Style = 0;
}

// Takes back everything outside the panel that still refers to it: editors, touch turn, surface
// row, the screen's panel entry, the copy panel's key and the names list. It does its work once,
// and needs the controls to be still alive.
void TChannelSetupForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (SetupChannelLabel->Editor) SetupChannelLabel->EditorExit(SetupChannelLabel->Editor);
  if (DelayTotalReadout->Editor) {
    // The label's editor exits with its mark as it is, but an unfinished delay entry is marked
    // unmodified first.
    DelayTotalReadout->Editor->Modified = false;
    DelayTotalReadout->EditorExit(DelayTotalReadout->Editor);
  }
  ClearTouchTurn();
  UnassignRow();
  // Only clears the entry while it still names this panel; another setup panel may have taken the
  // screen's place in the meantime.
  if (ScreenPanel(Screen, tStripPanel::Setup) == this) SetScreenPanel(Screen, tStripPanel::Setup, nullptr);
  // The copy panel may outlive this one. Its CallingButton would then point to a destroyed key, so
  // it is cleared if it is one of ours.
  if (TChannelCopyForm* copy = OpenCopyPanel())
    if (copy->CallingButton == CopyToButton || copy->CallingButton == CopyFromButton) copy->CallingButton = nullptr;
  delete ChannelNamesForm;
  ChannelNamesForm = nullptr;
}

// --- showing a channel ---------------------------------------------------------------------

void TChannelSetupForm::SetChannel(tConsoleList* aChannel) {
  // First lets go of what belongs to the previous channel: the surface row, the names list and an
  // open copy panel. These steps come before the base class takes the new channel. A null channel
  // is passed on too, but then the title, macros, solo keys and tube stage are left as they were.
  if (AuxRotaryAssignedTo != raNothing) UnassignRow();
  AuxRotaryAssignedTo = raNothing;
  LabelListButton->SetValue(0);
  delete ChannelNamesForm;
  ChannelNamesForm = nullptr;
  if (aChannel && (SetupLit(CopyToButton) || SetupLit(CopyFromButton)))
    if (TChannelCopyForm* copy = OpenCopyPanel()) copy->Close();
  if (aChannel) {
    // The label and the tube stage belong to the channel's input module:
    // the inputs' own, the busses' trim.
    const uint8_t m = SetupInputModule(SetupChannelType(aChannel));
    // Replaces the module byte, bits 8 to 15, of each header and keeps the rest: a header ending
    // in 0B13 (tube on, 19, in module 11) ends in 0C13 if the input module is 12. This is done
    // before the base call, so that it already finds the new headers.
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{
             SetupChannelLabel, TubeOnButton, TubeDrive, TubeBias, TubeDriveReadout, TubeBiasReadout, WarmthButton,
             TubeWarmthTallyButton, TubeMeterLeft, TubeMeterRight, WarmthMeterLeft, WarmthMeterRight})
      c->SetMessageHeader((c->MessageHeader() & 0xFFFF00FFu) | uint32_t(m) << 8);
  }
  TChannelForm::SetChannel(aChannel);
  SetStereoMode();
  if (!aChannel) return;
  // A talkback input keeps the title the panel already has.
  if (SetupChannelType(aChannel) != cgTalkbackInput) {
    const std::string title = SetupTitle(aChannel);
    TitleLabel1->SetCaption(title);
    TitleLabel2->SetCaption(title);
  }
  // The solo keys have no header of their own, so they are worked out again for the new channel;
  // this call refreshes the auto solo keys as well.
  SoloChoiceButtonValueChange();
  DisplayRotaryAssignment();
  const int type = SetupChannelType(aChannel);
  // Other types are skipped: their start macro readouts keep the text they have.
  if (type == 1 || type == 5 || type == 6 || type == 7 || type == 16) DisplayChannelMacros();
  SetTubeWarmthVisible();
  // Comes after the base call and SetStereoMode, since it lays out whatever keys are visible at
  // that point.
  PlaceSafeButtons();
  // ReadoutsActive is off just for this refresh, and has to be on again afterwards;
  // NumKeyboardButtonValueChange does the same.
  ReadoutsActive = false;
  DelayTotalReadoutValueChange();
  ReadoutsActive = true;
}

// Does nothing here. SetChannel calls it after each binding, also for a null channel, so an
// override has to cope with having no channel.
void TChannelSetupForm::SetStereoMode() {}

void TChannelSetupForm::PlaceSafeButtons() {
  // The shown safes fill three columns from the top left, without gaps.
  int n = 0;
  for (tKXButton32* b : {InputSafeButton, EQsafeButton, DynamicsSafeButton, SendSafeButton, PanSafeButton,
                         FaderMuteSafeButton, InsertSafeButton, BussRouteSafeButton, OutputSafeButton}) {
    if (!b->Visible()) continue;
    // The fifth visible key has n = 4: column 1, row 1, so it goes to left 56 and top 80.
    b->SetBounds(2 + (n % 3) * 54, 60 + (n / 3) * 20, 51, 18);
    ++n;
  }
}

// A missing macro, a missing name hook or an object that is not a tChannel all give empty names. A
// readout with no names shows the placeholder and is disabled.
void TChannelSetupForm::DisplayChannelMacros() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  auto name = [](const tMacro* m) -> std::string {
    if (!m || !ModelExtControlHooks.MacroName) return {};
    return ModelExtControlHooks.MacroName(m);
  };
  const std::string fader = ch ? StartMacroText(name(ch->DataRec.FaderUpMacro), name(ch->DataRec.FaderDownMacro)) : "";
  const std::string mute = ch ? StartMacroText(name(ch->DataRec.MuteOnMacro), name(ch->DataRec.MuteOffMacro)) : "";
  for (auto [readout, text] : {std::pair{FaderStartMacroReadout, fader}, std::pair{MuteStartMacroReadout, mute}}) {
    readout->SetCaption(text.empty() ? "(no start macros)" : text);
    readout->SetEnabled(!text.empty());
  }
}

// --- solo ------------------------------------------------------------------------------

void TChannelSetupForm::SoloChoiceButtonChange(tKXButton32* Button) {
  // The pressed key has already toggled when this runs, so its lit state is the wanted one. The
  // other key's state decides between one solo and both.
  const bool solo2 = Button == Solo2Button;
  const int choice = SoloChoiceAfterPress(solo2, SetupLit(Button), SetupLit(solo2 ? Solo1Button : Solo2Button));
  tController* c = BoundController(SoloChoiceTally);
  if (c && c->SecurityCheck(Screen)) UpdateController(c, float(choice));
  // Lights both keys from the controller again. This also puts the pressed key back when the
  // security check refused the change or no controller is bound.
  SoloChoiceButtonValueChange();
}

// The tally's controller is the one source for both keys: 0 or 2 lights solo 1, 1 or 2 lights solo
// 2. Without a controller it counts as 0, so solo 1 is lit. The auto solo keys are refreshed last
// because they depend on which solo keys are lit.
void TChannelSetupForm::SoloChoiceButtonValueChange() {
  tController* c = BoundController(SoloChoiceTally);
  const int choice = c ? int(c->NextValue) : 0;
  Solo1Button->SetValue(choice == 0 || choice == 2 ? 1 : 0);
  Solo2Button->SetValue(choice == 1 || choice == 2 ? 1 : 0);
  SoloSafeButtonValueChange();
}

void TChannelSetupForm::SoloSafeButtonChange(tKXButton32* Button) {
  tController* c = BoundController(SoloSafeTally);
  if (c && c->SecurityCheck(Screen)) {
    const int bit = Button == Solo2SafeButton ? 2 : 1;
    // Bit 1 is auto solo 1 and bit 2 is auto solo 2; the press flips just its own. From 1,
    // pressing auto solo 2 gives 3, and pressing it again gives 1.
    const int bits = int(c->NextValue) ^ bit;
    const bool option = ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
    c->SetFromSurface(option, float(bits));
  }
  // Runs after a refusal too, so a key that toggled without effect goes back to the controller's
  // value.
  SoloSafeButtonValueChange();
}

// An auto solo key can be used only while its solo key is lit, or when the console has no solo
// choice at all. A disabled key is shown unlit, but its bit stays in the controller and shows
// again once the solo key is lit.
void TChannelSetupForm::SoloSafeButtonValueChange() {
  const bool noChoice = (ConsoleRec.ExtraOptions & kNoSoloChoiceBit) != 0;
  tController* c = BoundController(SoloSafeTally);
  const int bits = c ? int(c->NextValue) : 0;
  Solo1SafeButton->SetEnabled(SetupLit(Solo1Button) || noChoice);
  Solo2SafeButton->SetEnabled(SetupLit(Solo2Button) || noChoice);
  Solo1SafeButton->SetValue(Solo1SafeButton->Enabled() && (bits == 1 || bits == 3) ? 1 : 0);
  Solo2SafeButton->SetValue(Solo2SafeButton->Enabled() && (bits == 2 || bits == 3) ? 1 : 0);
}

// --- label -----------------------------------------------------------------------------

void TChannelSetupForm::LabelListButtonChange() {
  // An open list is closed by any change of the key, whatever its state. Otherwise the list opens
  // only for a lit key, with a bound label on a real channel that passes the security check; a
  // refusal puts the key out.
  if (ChannelNamesForm) {
    delete ChannelNamesForm;
    ChannelNamesForm = nullptr;
    LabelListButton->SetValue(0);
    return;
  }
  if (!SetupLit(LabelListButton)) return;
  // An edit of the label is ended first, so the list and an editor do not work on the same label
  // together.
  if (SetupChannelLabel->Editor) SetupChannelLabel->EditorExit(SetupChannelLabel->Editor);
  tController* label = BoundController(SetupChannelLabel);
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!label || !ch || !label->SecurityCheck(Screen)) {
    LabelListButton->SetValue(0);
    return;
  }
  ChannelNamesForm = OpenChannelNames(Owner(), Screen, ch, label, LabelListButton);
}

void TChannelSetupForm::KeyboardButtonChange() {
  // Ends a running edit before deciding whether to start a new one.
  if (SetupChannelLabel->Editor) SetupChannelLabel->EditorExit(SetupChannelLabel->Editor);
  tController* label = BoundController(SetupChannelLabel);
  if (SetupLit(KeyboardButton) && label && label->SecurityCheck(Screen)) {
    delete ChannelNamesForm;
    ChannelNamesForm = nullptr;
    LabelListButton->SetValue(0);
    // KeyPadMode is borrowed for this one edit and put back, so that later edits of other fields
    // keep their own mode.
    const uint8_t mode = KeyPadMode;
    KeyPadMode = 1;
    SetupChannelLabel->Edit();
    SetKeyPadCallingButton(KeyboardButton);
    KeyPadMode = mode;
  }
  // Reached on success and on refusal alike: the key starts the edit and does not stay lit for it.
  KeyboardButton->SetValue(0);
}

// Starts editing on release, but not while another touch still rests on the label or an editor is
// already open.
void TChannelSetupForm::SetupChannelLabelRelease() {
  if (!SetupChannelLabel->Enabled() || SetupChannelLabel->TouchCount > 0 || !SetupChannelLabel->Editable() ||
      SetupChannelLabel->Editor)
    return;
  SetupChannelLabel->Edit();
  // Tab moves to the next strip (Shift: the previous one).
  if (tKXEdit32* e = SetupChannelLabel->Editor) {
    // The editor's own key handler is kept and gets each key but Tab, so normal typing works as
    // before.
    auto own = e->OnKeyPress;
    e->OnKeyPress = [this, own](ui::TObject* s, char& k) {
      if (k != 9) {
        if (own) own(s, k);
        return;
      }
      // Swallows the Tab. The editor is then ended before the strip step, while the panel still
      // shows the channel the text was typed for.
      k = 0;
      SetupChannelLabel->EditorExit(SetupChannelLabel->Editor);
      StripSelect((ui::KeyboardShiftState() & ui::ssShift) ? kStripSelectPrevious : kStripSelectNext);
    };
  }
}

// Plays a full press and release of the surface switch, so it is not left held down. Screens
// outside 1 to 7 have no effect.
void TChannelSetupForm::StripSelect(int Switch) {
  if (Screen >= 1 && Screen <= 7) {
    ProcessStripSelectSwitch(Screen, Switch, true);
    ProcessStripSelectSwitch(Screen, Switch, false);
  }
}

// --- delay -----------------------------------------------------------------------------

void TChannelSetupForm::DelayTotalReadoutValueChange() {
  // Redraws the total and its unit. While the number is being typed it also updates the keypad's
  // unit keys; without a group these fall back to unit 0 and 4 repeats per bar.
  SetReadout(DelayTotalReadout, DelayTotalUnitLabel);
  if (!DelayTotalReadout->Editor) return;
  const tGroup* g = tConsole::FindGroup(uint8_t(SetupChannelType(Channel)));
  ShowKeyPadDelayUnits(DelayTotalReadout->Editor, g ? g->DelayUnits : 0, g ? g->RepeatsPerBar : 4,
                       [this](ui::TObject* s) { DelayUnitsButtonChange(static_cast<tKXButton32*>(s)); });
}

void TChannelSetupForm::NumKeyboardButtonChange() {
  // Ends any running edit, then opens the keypad only for a lit key and a coarse delay that passes
  // the security check. The readout is enlarged for the entry and KeyPadMode is put back once the
  // editor is open.
  if (SetupChannelLabel->Editor) SetupChannelLabel->EditorExit(SetupChannelLabel->Editor);
  if (DelayTotalReadout->Editor) DelayTotalReadout->EditorExit(DelayTotalReadout->Editor);
  tController* coarse = BoundController(CoarseDelay);
  if (SetupLit(NumKeyboardButton) && coarse && coarse->SecurityCheck(Screen)) {
    const int dl = DelayImage->Left(), dt = DelayImage->Top();
    DelayTotalReadout->SetBounds(dl + kDelayLarge.Left, dt + kDelayLarge.Top, kDelayLarge.Width(), kDelayLarge.Height());
    DelayTotalReadout->Font.Size = 9;
    DelayTotalReadout->Font.Style = gfx::fsBold;
    const uint8_t mode = KeyPadMode;
    KeyPadMode = (ConsoleRec.LCDoptions & kNarrowDelayPadBit) ? 2 : 3;
    DelayTotalReadout->Edit();
    SetKeyPadCallingButton(NumKeyboardButton);
    KeyPadMode = mode;
    // Called now because it adds the unit keys only when the editor exists, which is the case
    // after Edit.
    DelayTotalReadoutValueChange();
    return;
  }
  // The key was switched off or the entry refused: put the key out and go back to the small
  // readout.
  NumKeyboardButton->SetValue(0);
  NumKeyboardButtonValueChange();
}

// Does nothing while the key is lit, so the large layout lasts as long as the entry. Afterwards
// the readout shows the controller's value again in place of any typed text.
void TChannelSetupForm::NumKeyboardButtonValueChange() {
  if (SetupLit(NumKeyboardButton)) return;
  SetDelaySmallLayout();
  DelayTotalReadout->Invalidate();
  ReadoutsActive = false;
  SetReadout(DelayTotalReadout, DelayTotalUnitLabel);
  ReadoutsActive = true;
}

void TChannelSetupForm::DelayTotalReadoutEntered() {
  // The typed text, read in the unit shown beside it.
  const std::optional<float> seconds =
      ParseUnitValue(DelayTotalReadout->Caption(), DelayTotalUnitLabel->Caption(), 0.0f, kMaxDelay);
  // Must follow the parsing above: restoring the readout overwrites the typed caption. It happens
  // even if the text could not be read, so a bad entry just brings the old value back.
  NumKeyboardButton->SetValue(0);
  NumKeyboardButtonValueChange();
  if (!seconds) return;
  tController* coarse = BoundController(CoarseDelay);
  tController* fine = BoundController(FineDelay);
  if (!coarse || !coarse->SecurityCheck(Screen)) return;
  // The typed total goes wholly into the coarse delay. The fine delay is set to zero first, since
  // what it held would otherwise be added on top.
  if (fine && fine->NextValue != 0) UpdateController(fine, 0.0f);
  if (coarse->NextValue != *seconds) UpdateController(coarse, *seconds);
}

// Keys numbered up to 5 choose the delay unit, 10 and 11 take one repeat per bar off or add one.
// The repeats stay within 2 to 32: from 4, key 11 gives 5, while at 32 it does nothing. These are
// console options sent as commands, not settings of this one channel.
void TChannelSetupForm::DelayUnitsButtonChange(tKXButton32* Button) {
  if (!Button || !CommandList) return;
  const int type = SetupChannelType(Channel);
  const int tag = DelayUnitKeyNumber(Button);
  const tGroup* g = tConsole::FindGroup(uint8_t(type));
  const int repeats = g ? g->RepeatsPerBar : 4;
  if (tag <= 5) {
    // The same types that count as outputs here write the output unit option; all others write the
    // input one.
    const bool output = (type >= 5 && type <= 7) || type == 16;
    CommandList->Execute(kOptionsCommandGroup, output ? optOutputDelayUnits : optInputDelayUnits, 0, tag, true);
  } else if (tag == 10 && repeats > 2) {
    CommandList->Execute(kOptionsCommandGroup, optRepeatsPerBar, 0, repeats - 1, true);
  } else if (tag == 11 && repeats < 32) {
    CommandList->Execute(kOptionsCommandGroup, optRepeatsPerBar, 0, repeats + 1, true);
  }
  // Shows the delay again at once in the unit just chosen.
  DelayTotalReadoutValueChange();
}

// --- tube ------------------------------------------------------------------------------

bool TChannelSetupForm::RightTubeMeterVisible() const {
  // The right meter needs its left one visible and a stereo mode of 2 or more. For channel IDs
  // 0x500 to 0x6FF it also needs CopyToFolded to be set.
  if (!TubeMeterLeft->Visible() || !Channel || Channel->ChannelStereoMode() < 2) return false;
  const int id = Channel->ChannelID();
  return !(id >= 0x500 && id <= 0x6FF && !CopyToFolded);
}

// The same rule for the warmth pair, tied to the visibility of the left warmth meter.
bool TChannelSetupForm::RightWarmthMeterVisible() const {
  if (!WarmthMeterLeft->Visible() || !Channel || Channel->ChannelStereoMode() < 2) return false;
  const int id = Channel->ChannelID();
  return !(id >= 0x500 && id <= 0x6FF && !CopyToFolded);
}

// Tube and warmth exclude each other on the panel. With both off, the tube controls and the warmth
// key show; with the tube on, the warmth key goes; with warmth on, the tube controls give way to
// the warmth label and meters. If either controller is not bound, nothing changes.
void TChannelSetupForm::SetTubeWarmthVisible() {
  tController* tube = BoundController(TubeOnButton);
  tController* warmth = BoundController(WarmthButton);
  if (!tube || !warmth) return;
  const bool warmthOn = warmth->NextValue != 0;
  const bool tubeOn = tube->NextValue != 0;
  const bool tubeShown = !warmthOn;
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{TubeTitleLabel, TubeDrive, TubeBias, TubeDriveReadout,
                                                              TubeBiasReadout, TubeDriveLabel, TubeBiasLabel,
                                                              TubeOnButton, TubeMeterLeft})
    c->SetVisible(tubeShown);
  if (tubeShown)
    for (tKXLabel32* r : {TubeDriveReadout, TubeBiasReadout}) r->SetColor(0x101010);
  const bool warmthShown = !tubeOn;
  WarmthButton->SetVisible(warmthShown);
  WarmthLabel->SetVisible(warmthShown && !tubeShown);
  WarmthMeterLeft->SetVisible(warmthShown && !tubeShown);
  // Both right meters are decided after the left ones, because their rules read the left meters'
  // visibility.
  TubeMeterRight->SetVisible(RightTubeMeterVisible());
  WarmthMeterRight->SetVisible(RightWarmthMeterVisible());
  // Warmth alone: the whole image switches it.
  WarmthButton->TouchRect = warmthOn && !tubeShown ? TubeImage->BoundsRect() : WarmthButton->BoundsRect();
}

void TChannelSetupForm::TubeWarmthTallyButtonValueChange() {
  // Refreshes the setup panel of every screen, since another screen may be showing a tube stage
  // too. The cast passes over screens with no setup panel.
  for (int s = 0; s < kPanelScreens; ++s)
    if (auto* p = dynamic_cast<TChannelSetupForm*>(ScreenPanel(s, tStripPanel::Setup))) p->SetTubeWarmthVisible();
  // Follows the refresh: AssignRowControllers hands out only visible tube controls, so the row has
  // to be assigned again when they come or go.
  if (AuxRotaryAssignedTo == raTubePair) AssignRow(1);
  tController* warmth = BoundController(WarmthButton);
  if (warmth && warmth->NextValue != 0 && ChannelFormHooks.TouchTurnTarget) {
    // With warmth on the tube rotaries are hidden. A touch turn still aimed at one of them is let
    // go, so that the user does not turn a control that cannot be seen.
    tIndicator32* t = ChannelFormHooks.TouchTurnTarget(Screen);
    if ((t == TubeDrive || t == TubeBias) && ChannelFormHooks.SetTouchTurnControl)
      ChannelFormHooks.SetTouchTurnControl(Screen, nullptr, nullptr);
  }
}

// --- the surface -----------------------------------------------------------------------

void TChannelSetupForm::AssignChannelStrip(int aWS, int aStrip) {
  // Must come before Screen and nStrip change: UnassignRow uses them to find the strips whose rows
  // it lets go.
  if (AuxRotaryAssignedTo != raNothing && (aWS != Screen || aStrip != nStrip)) UnassignRow();
  Screen = aWS;
  nStrip = uint8_t(aStrip);
  // Screens 0 and 3 aim a single touch-turn control at the touched rotary; the others give the
  // rotary pair to a surface row.
  UsesTouchTurn = aWS == 0 || aWS == 3;
  // Elsewhere only the surface rotaries move the panel's rotaries.
  for (tRotary32* r : {CoarseDelay, FineDelay, TubeDrive, TubeBias})
    r->OnValueChange = UsesTouchTurn ? ui::TNotifyEvent([this](ui::TObject* s) { RotaryValueChange(s); }) : nullptr;
}

// Handles a touch in one of three ways. On touch-turn screens it aims the turn at the touched
// rotary, or lets it go if it was already held. In a row assign mode the rotary is handed to that
// row. Otherwise the whole delay pair takes row 1, whichever half was touched, and a second touch
// releases it.
void TChannelSetupForm::DelayTouch(tRotary32* Sender) {
  const auto& h = ChannelFormHooks;
  if (UsesTouchTurn) {
    if (!h.SetTouchTurnControl) return;
    const bool held = h.TouchTurnTarget && h.TouchTurnTarget(Screen) == Sender;
    h.SetTouchTurnControl(Screen, held ? nullptr : Sender, held ? nullptr : DelayOnButton);
    return;
  }
  if (h.RowAssignMode && h.RowAssignMode(Screen) != 0) {
    if (h.SetRowAssignment) h.SetRowAssignment(*this, h.RowAssignMode(Screen), Sender);
    return;
  }
  if (AuxRotaryAssignedTo == raDelayPair) {
    UnassignRow();
  } else {
    // Only one pair can hold the row, so the tube pair is released first.
    if (AuxRotaryAssignedTo != raNothing) UnassignRow();
    AuxRotaryAssignedTo = Screen == 3 ? raNothing : raDelayPair;
    AssignRow(1);
  }
  DisplayRotaryAssignment();
}

// Works like DelayTouch for the tube pair, with the tube's on key as the companion key. A touch
// turn is refused while the tube controls are hidden by warmth.
void TChannelSetupForm::TubeTouch(tRotary32* Sender) {
  const auto& h = ChannelFormHooks;
  if (UsesTouchTurn) {
    if (!h.SetTouchTurnControl || !TubeDrive->Visible()) return;
    const bool held = h.TouchTurnTarget && h.TouchTurnTarget(Screen) == Sender;
    h.SetTouchTurnControl(Screen, held ? nullptr : Sender, held ? nullptr : TubeOnButton);
    return;
  }
  if (h.RowAssignMode && h.RowAssignMode(Screen) != 0) {
    if (h.SetRowAssignment) h.SetRowAssignment(*this, h.RowAssignMode(Screen), Sender);
    return;
  }
  if (AuxRotaryAssignedTo == raTubePair) {
    UnassignRow();
  } else {
    if (AuxRotaryAssignedTo != raNothing) UnassignRow();
    AuxRotaryAssignedTo = Screen == 3 ? raNothing : raTubePair;
    AssignRow(1);
  }
  DisplayRotaryAssignment();
}

// Puts the held pair on row 1, on this strip and the next: strip 5 uses 5 and 6, strip 12 uses 11
// and 12. Other rows, and a panel with strip 0, are left alone.
void TChannelSetupForm::AssignRowControllers(int aWS, int nRow) {
  const auto& h = ChannelFormHooks;
  if (nRow != 1 || !h.AssignRowControls || nStrip == 0) return;
  // Strip 12 has no row of its own: it uses strip 11's controls.
  const int s = nStrip == 12 ? 11 : nStrip;
  if (AuxRotaryAssignedTo == raDelayPair) {
    h.AssignRowControls(aWS, 1, s, CoarseDelay, DelayOnButton);
    h.AssignRowControls(aWS, 1, s + 1, FineDelay, nullptr);
  } else if (AuxRotaryAssignedTo == raTubePair) {
    // Hidden controls are passed as null, so the surface cannot move what the panel does not show.
    // The warmth key sits on the second strip and is there only while the tube is off.
    const bool tube = TubeDrive->Visible();
    h.AssignRowControls(aWS, 1, s, tube ? TubeDrive : nullptr, tube ? TubeOnButton : nullptr);
    h.AssignRowControls(aWS, 1, s + 1, tube ? TubeBias : nullptr, WarmthButton->Visible() ? WarmthButton : nullptr);
  }
  DisplayRotaryAssignment();
}

void TChannelSetupForm::UnassignRow() {
  const uint8_t had = AuxRotaryAssignedTo;
  // Cleared before the calls below, so that a call coming back into this panel finds nothing
  // assigned and returns at once. It is cleared even where there is no row to release.
  AuxRotaryAssignedTo = raNothing;
  if (had == raNothing || Screen == 0 || IsMasterOrCentreSurface(Screen) || nStrip == 0) return;
  const int s = nStrip == 12 ? 11 : nStrip;
  // The rows are let go; the strips shown there put their own rows back
  // when the surface rows are next assigned.
  if (ChannelFormHooks.AssignRowControls)
    for (int strip : {s, s + 1})
      if (strip >= 1 && strip <= 12) ChannelFormHooks.AssignRowControls(Screen, 1, strip, nullptr, nullptr);
  if (ChannelFormHooks.SurfaceStripForms)
    for (TChannelForm* f : ChannelFormHooks.SurfaceStripForms(Screen))
      if (f && (f->nStrip == s || f->nStrip == s + 1)) f->AssignChannelStrip(Screen, f->nStrip);
}

// Marks the rotaries and readouts of the pair that holds the surface row. A touch-turn target is
// not marked here, because it does not change AuxRotaryAssignedTo.
void TChannelSetupForm::DisplayRotaryAssignment() {
  const bool delay = AuxRotaryAssignedTo == raDelayPair, tube = AuxRotaryAssignedTo == raTubePair;
  CoarseDelay->SetGlyphIndex(delay ? 1 : 0);
  FineDelay->SetGlyphIndex(delay ? 1 : 0);
  TubeDrive->SetGlyphIndex(tube ? 1 : 0);
  TubeBias->SetGlyphIndex(tube ? 1 : 0);
  const gfx::TColor marked = 0x00FFFF, plain = 0x101010;
  DelayTotalReadout->SetBorderColour1(delay ? marked : plain);
  DelaySamplesReadout->SetBorderColour1(delay ? marked : plain);
  TubeDriveReadout->SetBorderColour1(tube ? marked : plain);
  TubeBiasReadout->SetBorderColour1(tube ? marked : plain);
}

// Finds the copy panel through the list of open panels; null when none is open. This panel keeps
// no pointer of its own to it.
TChannelCopyForm* OpenCopyPanel() { return dynamic_cast<TChannelCopyForm*>(OpenPanels().Find<IChannelCopyPanel>()); }

void TChannelSetupForm::CopyButtonChange(tKXButton32* Button) {
  // An open copy panel is closed first, whichever key was pressed. If the pressed key is now lit,
  // a new one opens; pressing the lit key of the open panel therefore just closes it.
  if (TChannelCopyForm* open = OpenCopyPanel()) {
    // The key is taken from the old panel before it closes, so closing has no hold on the key's
    // new state, which is tested below.
    if (open->CallingButton == Button) open->CallingButton = nullptr;
    open->Close();
  }
  if (SetupLit(Button) && Channel) new TChannelCopyForm(*this, Button, Button == CopyToButton);
}

void TChannelSetupForm::CloseButtonChange() {
  // The surface rows go back at once: the panel itself goes later.
  ClearTouchTurn();
  UnassignRow();
  // Runs inside a handler of the panel's own key, so the panel must not be destroyed on the spot.
  ClosePanelLater(this);
}

// --- the makers ------------------------------------------------------------------------

void InstallChannelSetupForms() {
  // Has to run before a strip can open a setup or copy panel through the factories it fills.
  RegisterBussIdentButtons();
  StripPanelFactories.CreateChannelSetupForm = [](TChannelForm& Strip, int Type) -> TChannelForm* {
    TChannelSetupForm* panel = nullptr;
    if (Type >= cgInputs1 && Type <= 4)
      panel = new TInputSetupForm(Strip.Owner());
    else if (Type == cgAuxOutputs)
      panel = new TAuxSetupForm(Strip.Owner());
    else if (Type == cgGroupOutputs)
      panel = new TGroupSetupForm(Strip.Owner());
    else if (Type == cgMatrixOutputs)
      panel = new TMatrixOutSetupForm(Strip.Owner());
    else if (Type == cgMatrixInputs)
      panel = new TMatrixInSetupForm(Strip.Owner());
    else
      panel = new TChannelSetupForm(Strip.Owner());
    // Set for each kind of panel, so the panel can find the strip it was opened from.
    panel->ParentChannelForm = &Strip;
    return panel;
  };
  // Opens the panel in the copy-to direction with the scope keys preset for the given module.
  // Without a channel there is nothing to copy and no panel is made.
  StripPanelFactories.OpenChannelCopyForm = [](TChannelForm& Panel, tKXButton32* CallingButton, int ModuleID) {
    if (!Panel.Channel) return;
    auto* copy = new TChannelCopyForm(Panel, CallingButton, true);
    copy->SetScopeButtons(ModuleID);
  };
  RegisterMonoStereoCommand();
}
