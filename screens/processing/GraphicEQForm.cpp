/*
 * Builds and runs the panel that edits one graphic EQ, and lends a window of twelve of its bands
 * to the centre bay. SetChannel binds the controls to a graphic EQ; their changes go through
 * ControllerChange, which repeats them on the other graphic EQs while "all" is on. Touches arrive
 * in WndProc, which either toggles gang membership or moves the window through AssignFaders.
 * AssignedFader is the state these paths share: -1 means the bay is not held, otherwise it is the
 * first band of the window. StartClosing must run before the panel goes, so that the bay gets its
 * bank back.
 */
#include "screens/processing/GraphicEQForm.h"

#include <algorithm>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/SessionLoad.h"
#include "core/lib/ISAserial.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/MeterLists.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/model/response/ResponseCurves.h"
#include "core/modules/GangBuilding.h"
#include "screens/processing/GraphicEQsPanel.h"
#include "screens/strips/StripPanels.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/NewControl.h"

// Each text ends in a space or in "k", because ShowBandLCD appends "Hz" directly: "15 " becomes
// "15 Hz" and "1.25 k" becomes "1.25 kHz". The index is the band number, so the order must match
// kBandLabels.
const std::array<const char*, 32> GraphicEQBandTexts = {
    "15 ",   "19 ",   "24 ",   "31 ",    "40 ",  "52 ",  "63 ",    "80 ",  "100 ",  "125 ",  "163 ",
    "200 ",  "250 ",  "315 ",  "400 ",   "500 ", "630 ", "800 ",   "1.0 k", "1.25 k", "1.6 k", "2.0 k",
    "2.5 k", "3.15 k", "4.0 k", "5.0 k", "6.3 k", "8.0 k", "10 k", "12.5 k", "16 k",  "20 k"};

namespace {

constexpr uint8_t kGEQ = mtGraphicEQ;
constexpr uint8_t kGEQSource = 0, kGEQOn = 2, kGEQGang = 5, kGEQBand = 7, kGEQInMeter = 48, kGEQOutMeter = 64,
                  kGEQTrim = 60, kGEQSafe = 240;
constexpr int kGEQLCDColour = 11;
// The operator-lock class of building a gang.
constexpr int kGangBuildingLock = 3;
constexpr int kGEQTop = 24, kGEQFaderHeight = 132;
constexpr gfx::TColor kGEQWhite = 0xFFFFFF, kGEQRed = 0x0000FF, kGEQLabelColour = 0xFFFED7;

constexpr std::array<const char*, 32> kBandLabels = {
    "15",  "19",  "24",  "31",  "40",  "52",   "63",   "80",   "100", "125", "163",
    "200", "250", "315", "400", "500", "630",  "800",  "1k",   "1.25", "1.6", "2k",
    "2.5", "3.15", "4k", "5k",  "6.3", "8k",   "10k",  "12.5", "16k", "20k"};

// Two straight lines meet around the middle: 127 raw steps cover -12 to 0 dB, the next step adds
// 0.1 dB, and the last 127 steps cover the remaining 11.9 dB. Raw 127 is also the detent that
// AssignGraphicEQStrips gives the motor faders, so the two must change together.
constexpr tResponsePoint kBandPoints[] = {{0, -12.0f}, {127, 0.0f}, {128, 0.1f}, {255, 12.0f}};
constexpr tResponseSeed kBandSeed{cv_Lin, "dB", 4, kBandPoints};
constexpr tResponsePoint kTrimPoints[] = {{0, -18.0f}, {255, 18.0f}};
constexpr tResponseSeed kTrimSeed{cv_Lin, "dB", 2, kTrimPoints};

tKXButton32* GEQButton(ui::TWinControl* Parent, const char* Name, const std::string& Caption, int Left, int Width,
                       bool Latching = true, int Top = 2, int Height = 20) {
  auto* b = NewControl<tKXButton32>(Parent, Name, Left, Top, Width, Height);
  b->SetLatching(Latching);
  b->SetCurveMax(1);
  b->SetCaption(Caption);
  b->Font.Color = kGEQWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

tKXLabel32* GEQText(ui::TWinControl* Parent, const char* Name, const std::string& Caption, int Left, int Top,
                    int Width, int Height = 16) {
  auto* l = NewControl<tKXLabel32>(Parent, Name, Left, Top, Width, Height);
  l->SetCaption(Caption);
  l->Font.Color = kGEQWhite;
  l->SetBorderSize(0);
  return l;
}

// Null while there is no console; callers test for it before walking the group.
tGroup* GEQGroup() { return TheConsole ? tConsole::FindGroup(cgGraphicEQs) : nullptr; }

// The panel built last, or null. GraphicEQFadersAssigned reads it, so the destructor has to clear
// it.
TGraphicEQForm* ThePanel = nullptr;

// Null if there is no channel, or if the channel has no graphic EQ module or that module has no
// gang controller.
tController* GangController(tChannel* ch) {
  tModule* m = ch ? ch->FindFirstModule(kGEQ) : nullptr;
  return m ? m->FindController(0, kGEQGang) : nullptr;
}

}  // namespace

const tResponseSeed& GraphicEQBandSeed() { return kBandSeed; }

bool GraphicEQFadersAssigned() { return ThePanel && ThePanel->AssignedFader >= 0; }

// Does nothing for a null channel or one without modules. It works on module 0 and picks the band
// gains out of its controllers by parameter number, so the trim and the switches keep their
// values.
void FlattenGraphicEQ(tChannel* aChannel) {
  tModule* m = aChannel && aChannel->Count() > 0 ? aChannel->Module(0) : nullptr;
  if (!m) return;
  // The whole gang follows the flattening band for band.
  const uint8_t saved = m->GangFlag;
  // Set for the length of the loop and put back afterwards, so that later changes gang as they did
  // before.
  m->GangFlag = 2;
  for (int32_t i = 0; i < m->Count(); ++i)
    if (tController* c = m->Controller(i); c && c->ID.Parameter == kGEQBand) c->SetFromSurface(false, 0.0f);
  m->GangFlag = saved;
}

// Band 10 gives 5, so the window is bands 5 to 16. Near the ends the clamp holds it inside the 32
// bands: band 3 gives 0 and band 31 gives 20, the last start that leaves twelve bands.
int32_t TGraphicEQForm::FaderWindowStart(int Band) { return std::clamp(Band - 5, 0, kBands - kWindow); }

TGraphicEQForm::TGraphicEQForm(ui::TComponent* Owner, int nGraphicEQs) : TChannelForm(Owner, nullptr, kCentreBay) {
  Name = "GraphicEQForm";
  ui::TForm::SetBounds(0, 0, kWidth, kHeight);
  SetColor(0x302824);
  AllowButtonTouch = true;
  AllowFaderTouch = true;
  // Shown on the master screen: its pointer touches as that screen's
  // strips' does.
  LeftButtonTouch = IniSettings.SurfacesUsingLeftButtonTouch & 1;

  // The highlight lies behind the twelve bands on the bay.
  AssignedImage = NewControl<tKXBevel32>(this, "AssignedImage", 0, 0, kWindow * kFaderPitch, kHeight);
  AssignedImage->SetNumGlyphs(1);
  AssignedImage->SetColor(0x6A5A40);
  AssignedImage->SetVisible(false);

  NumberLabel = GEQText(this, "NumberLabel", "graphic eq", 4, 4, 100);
  SignalSourceLabel = GEQText(this, "SignalSourceLabel", "", 108, 4, 177);
  SignalSourceLabel->SetMessageHeader(StripHeader(kGEQSource, kGEQ));

  // The six keys move left on a console of 48 to make room for a second
  // expand key.
  const bool two = nGraphicEQs == 48;
  // With 48 graphic EQs the gang key moves from 370 to 294, still clear of the source label, which
  // ends at 285. The first expand key then fits at 688 and the second at 760.
  const int shift = two ? 76 : 0;
  GEQgangButton = GEQButton(this, "GEQgangButton", "GANG", 370 - shift, 56, false);
  GEQgangButton->SetMessageHeader(StripHeader(kGEQGang, kGEQ));
  GEQgangButton->SetNumGlyphs(16);
  BuildGangButton = GEQButton(this, "BuildGangButton", "build gang", 430 - shift, 80);
  GEQAllButton = GEQButton(this, "GEQAllButton", "all", 514 - shift, 40);
  FlatButton = GEQButton(this, "FlatButton", "flat", 558 - shift, 40);
  SafeExpButton = GEQButton(this, "SafeExpButton", "   safe", 602 - shift, 50);
  SafeExpButton->SetMessageHeader(StripHeader(kGEQSafe, kGEQ));
  PresetsButton = GEQButton(this, "PresetsButton", "presets", 656 - shift, 60, false);
  ExpandButton = GEQButton(this, "ExpandButton", "1-" + std::to_string(nGraphicEQs) + " ", 760, 56);
  ExpandButton->SetNumGlyphs(2);
  if (two) {
    Expand2Button = GEQButton(this, "Expand2Button", "25-48", 760, 56);
    Expand2Button->SetNumGlyphs(2);
    Expand2Button->SetGlyphLeft(3);
    ExpandButton->SetLeft(760 - 72);
    ExpandButton->SetCaption("1-24 ");
  }
  GEQText(this, "FadersLabel", "faders:", 822, 4, 44);
  LeftFadersButton = GEQButton(this, "LeftFadersButton", "left", 868, 36, false);
  RightFadersButton = GEQButton(this, "RightFadersButton", "right", 906, 36, false);
  // Shown, never in use.
  for (tKXButton32* b : {LeftFadersButton, RightFadersButton}) b->SetEnabled(false);
  CloseButton = GEQButton(this, "CloseButton", "CLOSE", 944, 50, false);

  InMeter51 = NewControl<tVMeter32>(this, "InMeter51", 22, 30, 6, 66, StripHeader(kGEQInMeter, kGEQ));
  OutMeter51 = NewControl<tVMeter32>(this, "OutMeter51", 54, 30, 6, 66, StripHeader(kGEQOutMeter, kGEQ));
  InMeterScale = CreateMeterScale(InMeter51, false);
  OutMeterScale = CreateMeterScale(OutMeter51, false);
  for (tMeterScale* s : {InMeterScale, OutMeterScale}) {
    s->SetLeft(s->Left() - 1);
    s->Font.Color = kGEQWhite;
  }
  GEQTrimGain = NewControl<tRotary32>(this, "GEQTrimGain", 34, 100, 30, 30, StripHeader(kGEQTrim, kGEQ));
  GEQTrimGain->SetResponseCurve(kTrimSeed);
  TrimLeftReadout = GEQText(this, "TrimLeftReadout", "", 24, 131, 50, 14);
  TrimLeftReadout->SetAlignment(ui::TAlignment::taCenter);
  EQOnRoundButton = GEQButton(this, "EQOnRoundButton", "on", 32, 34, true, 150, 22);
  EQOnRoundButton->SetMessageHeader(StripHeader(kGEQOn, kGEQ));
  EQOnRoundButton->SetNumGlyphs(2);

  for (int b = 0; b < kBands; ++b) {
    const int x = kFirstFaderLeft + b * kFaderPitch;
    const std::string name = "Fader" + std::to_string(b + 1);
    tVSlider32* f = NewControl<tVSlider32>(this, name.c_str(), x, kGEQTop + 4, kFaderWidth, kGEQFaderHeight - 22,
                                        StripHeader(kGEQBand, kGEQ, uint8_t(b)));
    // The touch area is 30 pixels wide on a pitch of 28, so neighbours overlap by two pixels: band
    // 0 reaches from 96 to 126 and band 1 starts at 124. Downwards it ends at 155, one pixel above
    // the band label at 156.
    f->TouchRect = {f->Left() - 4, f->Top(), f->Left() + f->Width() + 4, f->Top() + f->Height() + 17};
    f->SetGradStart(6);
    f->SetGradEnd(15);
    f->SetResponseCurve(kBandSeed);
    // Faders go through FaderChange instead of straight to ControllerChange, because the gang mark
    // must be set before the change is passed on.
    f->OnChange = [this](ui::TObject* s) { FaderChange(s); };
    Faders[size_t(b)] = f;
    const std::string label = "Label" + std::to_string(b + 4);
    tKXButton32* l = GEQButton(this, label.c_str(), kBandLabels[size_t(b)], x - 3, kFaderPitch, false,
                               kGEQTop + kGEQFaderHeight, 20);
    // One-based, while the band captured by the two handlers below counts from 0.
    l->HelpContext = b + 1;
    l->Font.Color = kGEQLabelColour;
    l->OnTouch = [this, b](ui::TObject*) { BandLabelTouch(b); };
    l->OnRelease = [this, b](ui::TObject*) { BandLabelRelease(b); };
    Buttons[size_t(b)] = l;
  }
  const char* scale[] = {"+12", "+9", "+6", "+3", "0", "-3", "-6", "-9", "-12"};
  for (int i = 0; i < 9; ++i) {
    // Multiplying before dividing keeps the rounding from adding up: the nine marks run from 28 to
    // 126, with the 0 dB mark at 77, 49 pixels below the first.
    tKXLabel32* t = GEQText(this, "ScaleLabel", scale[i], 76, kGEQTop + 4 + i * (kGEQFaderHeight - 34) / 8, 20, 12);
    t->Font.Size = 7;
    t->SetAlignment(ui::TAlignment::taRightJustify);
  }

  for (tIndicator32* c : std::initializer_list<tIndicator32*>{EQOnRoundButton, SafeExpButton, GEQTrimGain})
    c->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  // The base handling runs first; the readout then takes its text from the bound controller's
  // output value. Without a bound controller the old text stays.
  GEQTrimGain->OnValueChange = [this](ui::TObject* s) {
    RotaryValueChange(s);
    if (tController* c = BoundController(GEQTrimGain)) {
      std::string text;
      c->GetStringValue(false, text, c->OutputValue);
      TrimLeftReadout->SetCaption(text);
    }
  };
  GEQgangButton->OnChange = [this](ui::TObject*) { GangButtonValueChange(); };
  GEQgangButton->OnValueChange = [this](ui::TObject*) { GangButtonValueChange(); };
  FlatButton->OnChange = [this](ui::TObject*) { FlatButtonChange(); };
  // "all" and "build gang" toggle on every touch.
  BuildGangButton->OnChange = [this](ui::TObject*) { BuildGangButtonChange(); };
  PresetsButton->OnChange = [this](ui::TObject*) {
    // The key is set back to 0 below once the presets panel has been asked for, so a change to 0
    // must not open it again.
    if (PresetsButton->Value() == 0) return;
    if (StripPanelFactories.DisplayPresetsForm) StripPanelFactories.DisplayPresetsForm(*this, kGEQ, Top());
    PresetsButton->SetValue(0);
  };
  ExpandButton->OnChange = [this](ui::TObject* s) { ExpandButtonChange(s); };
  if (Expand2Button) Expand2Button->OnChange = [this](ui::TObject* s) { ExpandButtonChange(s); };
  // Closes the whole graphic EQs panel, not just this strip, and passes the command on to the
  // network.
  CloseButton->OnChange = [](ui::TObject*) { ViewGraphicEQs(0, 0, true); };
  AssignMouseHandlerAndVisualProperties(this);
  SetMeterStandard(CurrentMeterStandard);
  // The panel makes itself known last, when its controls exist, since others can reach it through
  // ThePanel and the open panels list from here on.
  ThePanel = this;
  registered_.Open();
}

TGraphicEQForm::~TGraphicEQForm() {
  // The confirm box holds a callback that captures this panel, so it must not outlive it.
  if (FlatConfirmForm) FlatConfirmForm->FormClose();
  if (ThePanel == this) ThePanel = nullptr;
  registered_.Close();
}

// Null both when no channel is set and when the channel is not a tChannel; callers check it.
tChannel* TGraphicEQForm::GraphicEQ() const { return dynamic_cast<tChannel*>(Channel); }

// A null channel closes an open confirm box and unbinds, and leaves the captions and the window
// index alone. With a real channel the window stays on the same bands but is bound again, so that
// the bay shows the gains of the new graphic EQ.
void TGraphicEQForm::SetChannel(tConsoleList* aChannel) {
  if (!aChannel) {
    if (FlatConfirmForm) FlatConfirmForm->FormClose();
    TChannelForm::SetChannel(nullptr);
    return;
  }
  SignalSourceLabel->SetCaption("");
  TChannelForm::SetChannel(aChannel);
  if (tChannel* ch = GraphicEQ()) NumberLabel->SetCaption("graphic eq " + std::to_string(ch->DataRec.nLogicalChannel));
  GangButtonValueChange();
  if (AssignedFader >= 0) AssignFaders(AssignedFader, true, true);
}

void TGraphicEQForm::SetMeterStandard(int aMeterStandard) {
  for (tMeterScale* s : {InMeterScale, OutMeterScale})
    if (s) s->SwitchMeterStandard(aMeterStandard);
  for (tVMeter32* m : {InMeter51, OutMeter51}) SetMeterStandardColours(m, aMeterStandard);
}

// The highlight starts half a gap left of its first fader. The gap is (28 - 22) / 2 = 3 pixels, so
// a window from band 5 starts at 100 + 5 * 28 - 3 = 237.
int TGraphicEQForm::HighlightLeft(int32_t FirstBand) const {
  const int gap = (kFaderPitch - kFaderWidth) / 2;
  return Faders[0]->Left() + FirstBand * kFaderPitch - gap;
}

void TGraphicEQForm::TouchTurnToTrim() {
  if (ChannelFormHooks.SetTouchTurnControl) ChannelFormHooks.SetTouchTurnControl(Screen, GEQTrimGain, EQOnRoundButton);
}

// The base class handles the message first and LastControlPressed is read after that. Trim and the
// on key just take over the touch-turn control; for the faders, a touch or slide moves the window
// on the bay or, with "build gang" on, a touch puts this graphic EQ into the gang or takes it out.
void TGraphicEQForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == ui::UM_TOUCHSCREEN && Closing) {
    msg.Result = 0;
    return;
  }
  TChannelForm::WndProc(msg);
  if (msg.Msg != ui::UM_TOUCHSCREEN || !Channel) return;
  const int state = int(msg.WParam & 0xFF);
  tIndicator32* last = LastControlPressed;
  if (last == GEQTrimGain || last == EQOnRoundButton) {
    TouchTurnToTrim();
    return;
  }
  auto isFader = [this](const tIndicator32* c) {
    return c && std::find(Faders.begin(), Faders.end(), c) != Faders.end();
  };
  if (!isFader(last)) return;
  tIndicator32* fader = last;
  // After the first touch the finger may have slid to another band, so the fader is looked up by
  // position. The coordinates are read as signed 16-bit values, since a slide can leave the panel
  // to the left or top. In the two pixels where areas overlap the right-hand fader wins, as the
  // loop keeps the last match.
  if (state != ui::tsTouch) {
    const int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
    fader = nullptr;
    for (tVSlider32* f : Faders)
      if (f->TouchRect.Contains(x, y)) fader = f;
    if (!fader) return;
  }
  // The band number sits in bits 16 to 23 of the message header that StripHeader built for the
  // fader.
  const int band = int((fader->MessageHeader() >> 16) & 0xFF);
  if (BuildGangButton->Value() != 0) {
    // A slide or a release must not count here, or one gesture would toggle the gang membership
    // several times.
    if (state == ui::tsTouch)
      if (tChannel* ch = GraphicEQ())
        if (tController* g = GangController(ch))
          g->SetFromSurface(false, ch->DataRec.GangMember == 0 ? 1.0f : 0.0f);
  } else {
    const int32_t first = FaderWindowStart(band);
    // Nothing is sent to the bay while the window stays the same, for instance for bands 0 to 5,
    // which share window 0. A touch inside the current window can still move it: with window 5,
    // touching band 12 gives window 7.
    if (first != AssignedFader) {
      const bool firstTime = AssignedFader < 0;
      tSurfaceForm* bay = SurfaceFormOf(kCentreBay);
      if (firstTime && bay && (bay->LCDFunction == 0 || (bay->LCDFunction >= 4 && bay->LCDFunction <= 19)))
        bay->SwitchSurfaceLCDFunction(1);
      AssignFaders(first, firstTime, true);
      // Comes after AssignFaders, so that the bay's keys are redrawn with the bands already in
      // place.
      if (firstTime && bay) bay->DisplayBankLCDs();
    }
  }
  if (state == ui::tsTouch) TouchTurnToTrim();
}

void TGraphicEQForm::AssignFaders(int32_t FaderIndex, bool FirstTime, bool AssignSurface) {
  // Must run before the index is stored: ClearOtherAssignment looks at the old index and makes a
  // rack let go only if this panel did not hold the bay yet.
  if (FaderIndex >= 0) ClearOtherAssignment();
  AssignedFader = FaderIndex;
  // The small panel of the graphic EQ shows the same window.
  if (tChannel* ch = GraphicEQ(); ch && GraphicEQsPanel && GraphicEQsPanel->MainForm == this)
    GraphicEQsPanel->ShowAssignedMini(ch->DataRec.nLogicalChannel, Channel ? AssignedFader : -1);
  // Without a channel there is nothing to bind, so even an index of 0 or more hides the highlight
  // and clears the strips.
  if (AssignedFader >= 0 && Channel) {
    AssignedImage->SetLeft(HighlightLeft(AssignedFader));
    AssignedImage->SetVisible(true);
    if (AssignSurface) AssignGraphicEQStrips(AssignedFader, FirstTime);
  } else {
    AssignedImage->SetVisible(false);
    ClearGraphicEQStrips(AssignSurface);
  }
  Invalidate();
}

void TGraphicEQForm::ClearOtherAssignment() {
  if (AssignedFader >= 0) return;
  // A rack's row lets go of the bay; the bank's strips simply give way and
  // come back when the panel lets go.
  if (auto* rack = OpenPanels().Find<IFennikRackFaders>(); rack && rack->FadersAssigned()) rack->ReleaseFaders();
}

// Strip counts from 0 on the bay and Band from 0 on the graphic EQ; the key lookup wants the strip
// from 1. With window 5, band 8 is shown on strip 3. A band without a bound controller shows an
// empty value.
void TGraphicEQForm::ShowBandLCD(int Strip, int Band) {
  tChannel* ch = GraphicEQ();
  const int key = StripLCDKey(Strip + 1);
  if (!ch || key < 0) return;
  std::string value;
  if (tController* c = BoundController(Faders[size_t(Band)])) c->GetStringValue(true, value, c->OutputValue);
  ShowLCDValue(SurfacePort(kCentreBay), key, "GEQ " + std::to_string(ch->DataRec.nLogicalChannel), value,
               std::string(GraphicEQBandTexts[size_t(Band)]) + "Hz", false, kGEQLCDColour, 0);
}

// Binds twelve strips to the bands from FirstBand on. On each strip the fader, the third LCD field
// and the LCD key's switch go to the band's slider, and switch A goes to its label key, which
// keeps a change off the gang while held.
void TGraphicEQForm::AssignGraphicEQStrips(int32_t FirstBand, bool FirstTime) {
  tChannel* ch = GraphicEQ();
  tSurfaceAssignRec* rec = SurfaceRecord(kCentreBay);
  if (!ch || !rec) return;
  // A window moved along: the board is asked whether it is there before
  // twelve strips of messages go to it.
  if (!FirstTime) SendAYT(SurfacePort(kCentreBay));
  // The motors move to the new bands: their reports meanwhile are no input.
  InvalidateFaderPositions(kCentreBay, kWindow - 1);
  SuspendSurfaceFaderInput(kCentreBay);
  // Raw 127 is 0 dB in the band law, so the detent sits at the flat position; 0 is passed when the
  // channel does not use one.
  const int detent = ch->UseFaderDetent() ? 127 : 0;
  for (int i = 0; i < kWindow; ++i) {
    const int n = FirstBand + i;
    tVSlider32* f = Faders[size_t(n)];
    AssignSurfaceFader(kCentreBay, i, detent, f);
    // A finger still on the motor fader holds the new band.
    if (rec->FaderTouched(i)) f->Touch(0, 0);
    const int key = StripLCDKey(i + 1);
    // The key number indexes the colour arrays, so a strip without a key, or a key past their end,
    // must be left out.
    if (key >= 0 && key < kSurfaceColourKeys) {
      rec->LCDColourOff[size_t(key)] = kGEQLCDColour;
      rec->LCDColourOn[size_t(key)] = kGEQLCDColour;
    }
    AssignSurfaceLCD(kCentreBay, key, 1, nullptr);
    AssignSurfaceLCD(kCentreBay, key, 2, nullptr);
    AssignSurfaceLCD(kCentreBay, key, 3, f);
    ShowBandLCD(i, n);
    AssignSurfaceSwitch(kCentreBay, key, f);
    AssignSurfaceSwitch(kCentreBay, StripSwitchA(i + 1), Buttons[size_t(n)]);
    BridgeList.ClearMeter(SurfacePort(kCentreBay), i + 1);
  }
}

// Undoes the fader, LCD and switch bindings made by AssignGraphicEQStrips on the same twelve
// strips; a binding added there needs its counterpart here.
void TGraphicEQForm::ClearGraphicEQStrips(bool AssignSurface) {
  for (int i = 0; i < kWindow; ++i) {
    const int key = StripLCDKey(i + 1);
    AssignSurfaceFader(kCentreBay, i, 0, nullptr);
    AssignSurfaceLCD(kCentreBay, key, 3, nullptr);
    if (AssignSurface) {
      UnassignSurfaceSwitch(kCentreBay, key);
      UnassignSurfaceSwitch(kCentreBay, StripSwitchA(i + 1));
    } else {
      AssignSurfaceSwitch(kCentreBay, key, nullptr);
      AssignSurfaceSwitch(kCentreBay, StripSwitchA(i + 1), nullptr);
    }
  }
}

// Can be called twice, as happens when CloseGraphicEQsPanel runs and the panel is destroyed later:
// the second call finds AssignedFader at -1 and leaves the bay to whoever holds it by then.
void TGraphicEQForm::StartClosing() {
  Closing = true;
  if (FlatConfirmForm) FlatConfirmForm->FormClose();
  if (AssignedFader < 0) return;
  AssignFaders(-1, false, false);
  // The centre bay shows its bank again.
  if (tSurfaceForm* bay = SurfaceFormOf(kCentreBay)) bay->RefreshBank();
}

// The base class changes the bound controller first. With "all" on, the same controller ID is then
// looked up on each other graphic EQ and given NextValue. Channels without that controller, or
// that fail their own security check, are skipped one by one.
void TGraphicEQForm::ControllerChange(ui::TObject* Sender) {
  TChannelForm::ControllerChange(Sender);
  if (GEQAllButton->Value() == 0) return;
  tController* c = BoundController(dynamic_cast<tIndicator32*>(Sender));
  tChannel* own = GraphicEQ();
  tGroup* g = GEQGroup();
  if (!c || !own || !g) return;
  // The channel's own gang copies the change itself.
  const uint8_t gang = own->DataRec.GangMember;
  for (int32_t i = 0; i < g->Count(); ++i) {
    tChannel* ch = g->Channel(i);
    if (!ch || ch == own || (gang != 0 && ch->DataRec.GangMember == gang)) continue;
    tController* other = FindChannelControl(ch, c->ID);
    if (!other || !other->SecurityCheck(Screen)) continue;
    other->SetFromSurface(false, c->NextValue);
  }
}

void TGraphicEQForm::FaderChange(ui::TObject* Sender) {
  auto* f = dynamic_cast<tIndicator32*>(Sender);
  tController* c = BoundController(f);
  // A held band label keeps this change off the gang; the mark of an
  // earlier isolated change must not outlive its label.
  if (c && c->ID.Band < kBands) {
    if (GangIsolate >> c->ID.Band & 1)
      c->Changes |= chNotGanged;
    else
      c->Changes &= uint16_t(~chNotGanged);
  }
  // Passed on after the mark is set or cleared, because the change is carried out in this call.
  // The LCD key is refreshed afterwards to show the result.
  ControllerChange(Sender);
  if (c && AssignedFader >= 0 && c->ID.Band >= AssignedFader && c->ID.Band < AssignedFader + kWindow)
    ShowBandLCD(c->ID.Band - AssignedFader, c->ID.Band);
}

// Holding a label sets its band's bit in GangIsolate, which FaderChange tests. Each band has its
// own bit, so several labels can be held at once. The LED is lit only if the band lies in the
// window on the bay.
void TGraphicEQForm::BandLabelTouch(int Band) {
  tKXButton32* l = Buttons[size_t(Band)];
  l->SetValue(1);
  GangIsolate |= 1u << Band;
  l->Font.Color = kGEQRed;
  l->Invalidate();
  if (AssignedFader >= 0 && Band >= AssignedFader && Band < AssignedFader + kWindow)
    SetSwitchLED(kCentreBay, StripSwitchA(Band - AssignedFader + 1), true);
}

void TGraphicEQForm::BandLabelRelease(int Band) {
  tKXButton32* l = Buttons[size_t(Band)];
  l->SetValue(0);
  GangIsolate &= ~(1u << Band);
  l->Font.Color = kGEQLabelColour;
  l->Invalidate();
  if (AssignedFader >= 0 && Band >= AssignedFader && Band < AssignedFader + kWindow)
    SetSwitchLED(kCentreBay, StripSwitchA(Band - AssignedFader + 1), false);
}

// The key stays on while the confirm box is open, so a second press arrives with value 0 and
// closes the box. A press that is refused, or that has nothing to flatten, sets the key back to 0
// without asking.
void TGraphicEQForm::FlatButtonChange() {
  tChannel* ch = GraphicEQ();
  tModule* m = ch && ch->Count() > 0 ? ch->Module(0) : nullptr;
  if (FlatButton->Value() != 0 && !FlatConfirmForm) {
    if (!m || !m->SecurityCheck(m->ID, Screen)) {
      FlatButton->SetValue(0);
      return;
    }
    // In a gang or with "all" on, other graphic EQs are affected, so the question comes up even if
    // every band here is at 0 dB. Otherwise one band off 0 dB is enough to ask.
    bool ask = ch->DataRec.GangMember != 0 || GEQAllButton->Value() != 0;
    for (int32_t i = 0; i < m->Count() && !ask; ++i)
      if (tController* c = m->Controller(i); c && c->ID.Parameter == kGEQBand && c->OutputValue != 0.0f) ask = true;
    if (!ask) {
      FlatButton->SetValue(0);
      return;
    }
    const std::string text =
        GEQAllButton->Value() != 0 ? "Flatten all bands on all Graphic EQs?" : "Flatten all bands?";
    FlatConfirmForm = ConfirmBox(FlatButton, ScreenArea(FlatButton), text,
                                 [this](tConfirmForm* s, bool yes) { FlatConfirm(s, yes); }, 0);
    // The box is given the address of the pointer, because the tests of FlatConfirmForm in this
    // class take a non-null value to mean that the box is still open.
    if (FlatConfirmForm) FlatConfirmForm->SetVarPointer(&FlatConfirmForm);
    return;
  }
  if (FlatButton->Value() == 0 && FlatConfirmForm) FlatConfirmForm->FormClose();
  FlatButton->SetValue(0);
}

void TGraphicEQForm::FlatConfirm(tConfirmForm*, bool Confirmed) {
  if (Confirmed) {
    if (GEQAllButton->Value() != 0) {
      if (tGroup* g = GEQGroup())
        for (int32_t i = 0; i < g->Count(); ++i) FlattenGraphicEQ(g->Channel(i));
    } else {
      FlattenGraphicEQ(GraphicEQ());
    }
  }
  // Either answer releases the key that opened the box.
  FlatButton->SetValue(0);
}

// Glyph 0 means no gang; gangs share the other 15 pictures in turn, so gang 1 and gang 16 both
// show glyph 1. At least two glyphs are assumed, or the remainder would divide by zero.
void TGraphicEQForm::GangButtonValueChange() {
  tChannel* ch = GraphicEQ();
  const int member = ch ? ch->DataRec.GangMember : 0;
  const int glyphs = std::max(2, int(GEQgangButton->NumGlyphs()));
  GEQgangButton->SetGlyphIndex(member != 0 ? (member - 1) % (glyphs - 1) + 1 : 0);
}

// Switching off, having no channel, or failing the lock check ends the building and resets the
// key. Switching on continues the gang this graphic EQ is in, or else turns its gang controller on
// to start one.
void TGraphicEQForm::BuildGangButtonChange() {
  tChannel* ch = GraphicEQ();
  if (BuildGangButton->Value() == 0 || !ch || !CheckLiveSecurity(BuildGangButton, kGangBuildingLock, Screen)) {
    BuildGangButton->SetValue(0);
    GangBeingBuilt = 0;
    return;
  }
  if (ch->DataRec.GangMember != 0) {
    GangBeingBuilt = ch->DataRec.GangMember;
  } else if (tController* g = GangController(ch)) {
    g->SetFromSurface(false, 1.0f);
  }
}

void TGraphicEQForm::ExpandButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  const int page = !b || b->Value() == 0 ? 0 : b == Expand2Button ? 2 : 1;
  ExpandGraphicEQs(0, page, true);
  // Sets both keys from the page actually shown, since the call above may have changed nothing and
  // pressing one expand key has to put the other out.
  SetExpandButtons();
}

void TGraphicEQForm::SetExpandButtons() {
  const int page = GraphicEQExpandPage;
  ExpandButton->SetValue(page == 1 ? 1 : 0);
  if (Expand2Button) Expand2Button->SetValue(page == 2 ? 1 : 0);
}

// The gang number is cleared even when no panel is open.
void StopGraphicEQGangBuilding() {
  if (GraphicEQsPanel && GraphicEQsPanel->MainForm && GraphicEQsPanel->MainForm->BuildGangButton)
    GraphicEQsPanel->MainForm->BuildGangButton->SetValue(0);
  GangBeingBuilt = 0;
}
