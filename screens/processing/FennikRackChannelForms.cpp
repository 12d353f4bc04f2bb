/*
 * Builds the rack channel panel and its two variants, connects the controls to the rack's
 * controllers, and lends the panel's rows to the centre bay's faders. Each bound control carries a
 * header naming its parameter and band. Touches go from a control to its controller, and the
 * readouts' OnValueChange handlers pass values on to the response graph and the "all" knobs. The
 * derived constructors make the graph and the band frames; SetChannel then wires what has no
 * handler yet, binds the channel and refreshes the dependent state. AssignedRow and FadersAssigned
 * are the shared state of the bay.
 */
#include "screens/processing/FennikRackChannelForms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/OpenPanels.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/FennikRackModule.h"
#include "screens/processing/FennikRackC6Graph.h"
#include "screens/processing/FennikRackF6Graph.h"
#include "screens/io/routing/Routing.h"
#include "screens/processing/ReleaseShapeGraphs.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

constexpr gfx::TColor kPanelColour = 0x202020, kCaption = 0xC0C0C0, kReadout = gfx::clWhite;
// Colours are written blue, green, red with red in the lowest byte, so 0x6060FF is a light red.
constexpr gfx::TColor kSoloOnFont = 0x00FF00, kBypassOnFont = 0x6060FF;
constexpr int kKnob = 30, kPointDiameter = 14;
// Raw 219 of a band's control-voltage meter is no gain change; each raw
// step above it is half a dB.
constexpr int kCVZero = 219;
// A channel name is kept to this many characters.
constexpr int kNameLength = 31;
constexpr int kOutputScaleFontSize = 6, kOutputScaleWidth = 17;
// A route carries the source channel's ID in its upper 16 bits.
constexpr int kRouteSourceShift = 16;
// The side-chain routing panel's right edge stands this far left of its key.
constexpr int kRoutingGap = 6;
constexpr uint32_t kAudioLevelMs = 10;

// Indexed by band number, not by place on screen. These six match the start of
// tFennikRackC6Graph::kBandColours, so a band's knobs and its graph point share one colour.
constexpr std::array<gfx::TColor, 6> kC6Colours = {0x0101FF, 0x01E4FF, 0x01FF67, 0xFF9101, 0xFF10B0, 0xB810FF};
constexpr std::array<gfx::TColor, 6> kF6Colours = {0xFF10B0, 0x0101FF, 0x01E4FF, 0x01FF67, 0xFF9101, 0xB810FF};

// The centre bay: its strips 3 to 10 carry the row's eight columns; strip
// 2 names the rack. Upper strip switch s is switch s, lower 23 + s; the
// LEDs of switches 228 + s and 240 + s belong to a bank's strips and go out.
constexpr int kBay = kCentreSurface, kBayStrips = 12, kFirstRowStrip = 3, kNameStrip = 2;
constexpr int kLowerSwitch = 23, kStripLEDSwitchC = 228, kStripLEDSwitchD = 240;
constexpr int kNameColour = 2;
constexpr gfx::TColor kAssignedMark = 0x0000FF;  // red
// A selection function (4 to 19) or the LCD menu (0) would keep the keys
// from showing the row.
constexpr int kRowLCDFunction = 1, kFirstSelectionFunction = 4, kLastSelectionFunction = 19;
// The arrows stand this far below the top of the control they mark.
constexpr int kArrowDrop = 3, kArrowWidth = 9;

// A label with header 0 is a fixed caption, which WireControls passes over. With a header it is a
// readout, drawn in the readout colour and tied to a controller.
tKXLabel32* PanelText(ui::TComponent* Owner, ui::TWinControl* Parent, const std::string& Name, const std::string& Text,
                    int Left, int Top, int Width, uint32_t Header = 0) {
  auto* l = NewControl<tKXLabel32>(Owner, Parent, Name, Left, Top, Width, 12, Header);
  l->SetCaption(Text);
  l->SetBorderSize(0);
  l->Font.Color = Header ? kReadout : kCaption;
  l->Font.Size = 7;
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetTextLeft(0);
  return l;
}

// Keys latch between 0 and 1, so pressing a lit key brings it to 0. The handlers of paired keys
// below use that to recognise a press that must not switch anything off.
tKXButton32* PanelKey(ui::TComponent* Owner, ui::TWinControl* Parent, const std::string& Name, const std::string& Text,
                 int Left, int Top, int Width, int Height, uint32_t Header = 0) {
  auto* b = NewControl<tKXButton32>(Owner, Parent, Name, Left, Top, Width, Height, Header);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetCaption(Text);
  b->Font.Size = 7;
  return b;
}

tRotary32* PanelKnob(ui::TComponent* Owner, ui::TWinControl* Parent, const std::string& Name, int Left, int Top,
                uint32_t Header = 0) {
  auto* r = NewControl<tRotary32>(Owner, Parent, Name, Left, Top, kKnob, kKnob, Header);
  // Knob positions run from 0 to 255. SetChannel later lays the controller's response law over
  // this raw range, while the "all" knob arithmetic works on the raw values.
  r->SetCurveMax(255);
  r->SetCurvedTrack(true);
  // Lit (glyph 1) while its row is on the centre bay's faders.
  r->SetNumGlyphs(2);
  return r;
}

// A round control point: the colour mask shapes the band colour, the
// brightness masks light it, more when touched.
gfx::TBitmap32 Disc(uint8_t Level) {
  gfx::TBitmap32 b(kPointDiameter, kPointDiameter);
  const double r = kPointDiameter / 2.0;
  for (int y = 0; y < kPointDiameter; ++y)
    for (int x = 0; x < kPointDiameter; ++x) {
      // The distance is taken from the pixel's middle. Pixels more than 6 from the centre stay
      // black, which keeps the disc inside its 14 by 14 square; the light falls off towards the
      // rim by at most 30 percent.
      const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
      const uint8_t v = d <= r - 1 ? uint8_t(Level * (1.0 - 0.35 * d / r)) : 0;
      b.SetPixel(x, y, gfx::Color32(v, v, v));
    }
  return b;
}

bool Lit(const tKXButton32* b) { return b && b->Value() != 0; }

// A control without a controller reads as 0, so an unbound solo or bypass label counts as off.
float OutputOf(const tIndicator32* c) {
  const tController* k = TChannelForm::BoundController(c);
  return k ? k->OutputValue : 0.0f;
}

}  // namespace

// The parameter sits in the lowest byte and the band in bits 16 to 23, which is how WireControls
// and GetAssociatedButton take a header apart again.
uint32_t RackHeader(uint8_t Parameter, uint8_t Band) { return StripHeader(Parameter, mtFennikRack, Band); }

// ---------------------------------------------------------------------------
// Band frames

TFennikRackBandFrame::TFennikRackBandFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  // The frame is built with the headers of band 0. SetBandNumber writes the real band into them
  // when the panel places the frame, and that has to happen before the controls are wired.
  SetBounds(0, 0, kWidth, kHeight);
  BandNumberLabel = PanelText(this, this, "BandNumberLabel", "1", 2, 2, kWidth - 4);
  BandNumberLabel->Font.Size = 9;
  BandNumberLabel->Font.Style = gfx::fsBold;
  ThreshLabel = PanelText(this, this, "ThreshLabel", "Thresh", 2, 18, 44);
  BandThresholdReadout = PanelText(this, this, "BandThresholdReadout", "-20.0", 2, 30, 44, RackHeader(frp::Threshold));
  BandThresholdFader = NewControl<tVSlider32>(this, this, "BandThresholdFader", 8, 46, 28, 104, RackHeader(frp::Threshold));
  BandThresholdFader->SetCurveMax(255);
  BandThresholdFader->Mark1Pos = 6;
  BandThresholdFader->Mark2Pos = 15;
  BandThresholdFader->TrackColour = 0x404040;
  BandLevelMeter = NewControl<tVMeter32>(this, this, "BandLevelMeter", 38, 46, 6, 104, RackHeader(frp::BandMeter));
  BandBypassLabel = PanelText(this, this, "BandBypassLabel", "Byp", 48, 46, 34, RackHeader(fr::BandIn));
  BandBypassButton = PanelKey(this, this, "BandBypassButton", "", 52, 60, 26, 20, RackHeader(fr::BandIn));
  BandSoloLabel = PanelText(this, this, "BandSoloLabel", "Listen", 46, 96, 38, RackHeader(fr::BandSolo));
  BandSoloButton = PanelKey(this, this, "BandSoloButton", "", 52, 110, 26, 20, RackHeader(fr::BandSolo));
  // Rows 3 to 6 are filled here. Rows 1 and 2 stay empty for quality and frequency, which the
  // "Quilla 6" frame adds for each band and the "Torvel 6" panel fills with its bells and
  // crossovers.
  BandGainKnob = RowKnob("BandGain", 3, frp::Gain, BandGainReadout, nullptr, nullptr);
  BandRangeKnob = RowKnob("BandRange", 4, frp::Range, BandRangeReadout, nullptr, nullptr);
  BandAttackKnob = RowKnob("BandAttack", 5, frp::Attack, BandAttackReadout, &BandAttackReadoutLabel, "mS");
  BandReleaseKnob = RowKnob("BandRelease", 6, frp::Release, BandReleaseReadout, &BandReleaseReadoutLabel, "mS");
  const int scTop = kRowTop + 6 * kRowPitch + 2;
  InternalSCButton = PanelKey(this, this, "InternalSCButton", "Int", 2, scTop, 39, 17);
  ExternalSCButton = PanelKey(this, this, "ExternalSCButton", "Ext", 43, scTop, 39, 17, RackHeader(fr::ExternalSideChain));
  SplitSCButton = PanelKey(this, this, "SplitSCButton", "Split", 2, scTop + 20, 39, 17, RackHeader(frp::SideChainSplit));
  WideSCButton = PanelKey(this, this, "WideSCButton", "Wide", 43, scTop + 20, 39, 17);
  // SetBandNumber rewrites the headers of the controls in this list, so a new control with a band
  // parameter has to be added here or it stays on band 0.
  BandControls = {BandThresholdReadout, BandThresholdFader, BandLevelMeter, BandBypassLabel, BandBypassButton,
                  BandSoloLabel,        BandSoloButton,     BandGainKnob,   BandGainReadout, BandRangeKnob,
                  BandRangeReadout,     BandAttackKnob,     BandAttackReadout, BandReleaseKnob, BandReleaseReadout,
                  ExternalSCButton,     SplitSCButton};
}

tRotary32* TFennikRackBandFrame::RowKnob(const char* aName, int Row, uint8_t Parameter, tKXLabel32*& Readout,
                                         tKXLabel32** UnitLabel, const char* Unit) {
  // Rows count from 1, so row 3 lies two pitches below the first.
  const int top = kRowTop + (Row - 1) * kRowPitch;
  tRotary32* k = PanelKnob(this, this, std::string(aName) + "Knob", 4, top, RackHeader(Parameter));
  // The help context carries the row number: WndProc reads it to learn which row a touched control
  // puts on the centre bay.
  k->HelpContext = Row;
  // With a unit the readout is 28 wide and ends at 64, where the unit label begins; without one it
  // takes the whole width.
  Readout = PanelText(this, this, std::string(aName) + "Readout", "", 36, top + 4, Unit ? 28 : 46, RackHeader(Parameter));
  if (UnitLabel) {
    Readout->SetAlignment(ui::TAlignment::taRightJustify);
    *UnitLabel = PanelText(this, this, std::string(aName) + "ReadoutLabel", Unit, 64, top + 4, 20);
    (*UnitLabel)->SetAlignment(ui::TAlignment::taLeftJustify);
  }
  return k;
}

void TFennikRackBandFrame::SetKnobColours(gfx::TColor Value) {
  for (tRotary32* k : {BandGainKnob, BandRangeKnob, BandAttackKnob, BandReleaseKnob}) k->SetGradColour(Value);
}

void TFennikRackBandFrame::SetBandNumber(int32_t aBand) {
  Band = aBand;
  // Replaces bits 16 to 23 and keeps the rest, so band 4 puts 0x04 there without touching
  // parameter or module type.
  for (tIndicator32* c : BandControls)
    c->SetMessageHeader((c->MessageHeader() & 0xFF00FFFFu) | uint32_t(uint8_t(aBand)) << 16);
  // Bands 0 to 3 are shown as 1 to 4 and the bells as P1 and P2; the centre bay's key names take
  // over this caption.
  BandNumberLabel->SetCaption(aBand < 4 ? std::to_string(aBand + 1) : "P" + std::to_string(aBand - 3));
}

TFennikRackF6BandFrame::TFennikRackF6BandFrame(ui::TComponent* Owner) : TFennikRackBandFrame(Owner) {
  BandQKnob = RowKnob("BandQ", 1, frp::Q, BandQReadout, &BandQReadoutLabel, "Q");
  BandFrequencyKnob = RowKnob("BandFrequency", 2, frp::Frequency, BandFrequencyReadout, &BandFrequencyReadoutLabel, "Hz");
  // The quality and frequency controls join the base frame's list, so that the later SetBandNumber
  // reaches them as well.
  BandControls.insert(BandControls.end(), {BandQKnob, BandQReadout, BandFrequencyKnob, BandFrequencyReadout});
  // Each frame gets this arrow, but ShowAssignedRowArrow uses the one in the first frame, which
  // marks the start of the quality row.
  AssignedRow1bArrow = PanelText(this, this, "AssignedRow1bArrow", ">", 0, kRowTop + kArrowDrop, kArrowWidth);
  AssignedRow1bArrow->Font.Color = kAssignedMark;
  AssignedRow1bArrow->SetVisible(false);
}

void TFennikRackF6BandFrame::SetKnobColours(gfx::TColor Value) {
  TFennikRackBandFrame::SetKnobColours(Value);
  BandQKnob->SetGradColour(Value);
  BandFrequencyKnob->SetGradColour(Value);
}

void TFennikRackF6BandFrame::SetBandNumber(int32_t aBand) {
  TFennikRackBandFrame::SetBandNumber(aBand);
  // Every band of a "Quilla 6" is a parametric band of its own number.
  BandNumberLabel->SetCaption(std::to_string(aBand + 1));
}

// ---------------------------------------------------------------------------
// The channel panel

TFennikRackChannelForm::TFennikRackChannelForm(ui::TComponent* Owner) : TChannelForm(Owner, nullptr, 3) {
  // Builds the parts both rack types share. The graph and the band frames do not exist yet at this
  // point; the derived constructors add them, using the masks and the graph bevel made here.
  Name = "FennikRackChannelForm";
  SetBounds(0, 0, kWidth, kHeight);
  SetColor(kPanelColour);
  AllowButtonTouch = true;
  AllowFaderTouch = false;
  UsesTouchTurn = false;
  // Shown on the master screen: its pointer touches as that screen's
  // strips' does.
  LeftButtonTouch = IniSettings.SurfacesUsingLeftButtonTouch & 1;
  ColourMask_ = Disc(255);
  ScreenMask_ = Disc(200);
  TouchedMask_ = Disc(255);

  ChannelNumberLabel = PanelText(this, this, "ChannelNumberLabel", "", 4, 4, 30);
  ChannelNameLabel = PanelText(this, this, "ChannelNameLabel", "Name", 36, 4, 160, RackHeader(fr::Name));
  ChannelNameLabel->SetAlignment(ui::TAlignment::taLeftJustify);
  ChannelNameLabel->Font.Size = 9;
  ChannelLabel = ChannelNameLabel;
  // A release on the name starts its edit; the new name goes to the rack
  // and to the other half of a linked pair.
  ChannelNameLabel->SetEditable(true);
  ChannelNameLabel->MaxLength = kNameLength;
  // Handlers set in the constructors stay in force, because WireControls leaves a control alone
  // that already has one.
  ChannelNameLabel->OnChange = [this](ui::TObject* s) { ChannelNameLabelChange(s); };

  GraphBevel = NewControl<tIndicator32>(this, this, "GraphBevel", 4, 22, 510, 150);
  GraphBevel->SetColor(0x101010);

  // The rack-wide controls to the right of the graph.
  const int right = 524;
  ReleaseShapeBevel = NewControl<tIndicator32>(this, this, "ReleaseShapeBevel", right, 22, 120, 70);
  ReleaseShapeBevel->SetColor(0x101010);
  ReleaseShapeGraph = new tReleaseShapeGraph(ReleaseShapeBevel);
  PanelText(this, this, "ReleaseShapeLabel", "Release Shape", right + 124, 22, 80);
  ReleaseShapeKnob = PanelKnob(this, this, "ReleaseShapeKnob", right + 150, 36, RackHeader(frp::ReleaseShape));
  // Release shape and dynamics angle take rows 1 and 2 of the leftmost bay column, which have no
  // "all" knob.
  ReleaseShapeKnob->HelpContext = 1;
  ReleaseShapeReadout = PanelText(this, this, "ReleaseShapeReadout", "", right + 130, 70, 70, RackHeader(frp::ReleaseShape));
  PanelText(this, this, "KneeLabel", "Dyn Angle", right + 208, 22, 80);
  KneeKnob = PanelKnob(this, this, "KneeKnob", right + 234, 36, RackHeader(frp::DynAngle));
  KneeKnob->HelpContext = 2;
  KneeReadout = PanelText(this, this, "KneeReadout", "", right + 214, 70, 70, RackHeader(frp::DynAngle));

  PanelText(this, this, "ListenSourceLabel", "Listen Source", right, 100, 120);
  SCListenButton = PanelKey(this, this, "SCListenButton", "S/C Listen", right, 114, 68, 20);
  BandListenButton = PanelKey(this, this, "BandListenButton", "Band", right + 72, 114, 48, 20);
  // Never shown: it holds the listen source's controller, while the two keys above display the
  // state and change it.
  ListenSourceReadout = PanelText(this, this, "ListenSourceReadout", "", 0, 0, 1, RackHeader(fr::ListenSource));
  ListenSourceReadout->SetVisible(false);
  // The side-chain source: the key opens its routing panel.
  SCRouteButton = PanelKey(this, this, "SCRouteButton", "Source Route", right + 145, 96, 120, 20);
  // The readout carries the route's controller, and the key beside it borrows that controller when
  // it opens the routing panel.
  SCRouteReadout = PanelText(this, this, "SCRouteReadout", "none", right + 130, 118, 150, RackHeader(fr::SideChainRoute));
  SCRouteButton->OnChange = [this](ui::TObject*) { SCRouteButtonChange(); };

  // The "all" knobs stand beside the band rows they move.
  const int allLeft = right;
  auto allKnob = [&](const char* aName, const char* Text, int Row, int Top) {
    PanelText(this, this, std::string(aName) + "Label", Text, allLeft + 32, Top + 8, 50);
    // An "all" knob has no header and hence no controller. Its OnChange moves the band controls,
    // and its OnValueChange moves the bay's motor, which no controller would do for it.
    tRotary32* k = PanelKnob(this, this, aName, allLeft, Top);
    k->HelpContext = Row;
    k->OnChange = [this, k](ui::TObject*) { AllKnobChange(k); };
    k->OnValueChange = [this, k](ui::TObject*) { AllKnobValueChange(k); };
    return k;
  };
  // The top of row 1, so that row n starts n - 1 pitches further down and each "all" knob lines up
  // with the band knobs it moves.
  const int rows = kBandsTop + TFennikRackBandFrame::kRowTop;
  AllThresholdKnob = allKnob("AllThresholdKnob", "All Thresh", 0, kBandsTop + 60);
  AllGainKnob = allKnob("AllGainKnob", "All Gain", 3, rows + 2 * TFennikRackBandFrame::kRowPitch);
  AllRangeKnob = allKnob("AllRangeKnob", "All Range", 4, rows + 3 * TFennikRackBandFrame::kRowPitch);
  AllAttackKnob = allKnob("AllAttackKnob", "All Attack", 5, rows + 4 * TFennikRackBandFrame::kRowPitch);
  AllReleaseKnob = allKnob("AllReleaseKnob", "All Release", 6, rows + 5 * TFennikRackBandFrame::kRowPitch);
  PanelText(this, this, "AllBypassLabel", "All Bypass", allLeft, kBandsTop + 4, 80);
  AllBypassButton = PanelKey(this, this, "AllBypassButton", "", allLeft + 20, kBandsTop + 18, 40, 22, RackHeader(fr::AllBypass));
  const int scTop = kBandsTop + TFennikRackBandFrame::kRowTop + 6 * TFennikRackBandFrame::kRowPitch + 2;
  AllInternalSCButton = PanelKey(this, this, "AllInternalSCButton", "All Int", allLeft, scTop, 52, 17);
  AllExternalSCButton = PanelKey(this, this, "AllExternalSCButton", "All Ext", allLeft + 56, scTop, 52, 17);
  AllSplitSCButton = PanelKey(this, this, "AllSplitSCButton", "All Split", allLeft, scTop + 20, 52, 17);
  AllWideSCButton = PanelKey(this, this, "AllWideSCButton", "All Wide", allLeft + 56, scTop + 20, 52, 17);
  // These keys carry no controller either; their handler writes the setting to each band's own
  // controller.
  for (tKXButton32* b : {AllInternalSCButton, AllExternalSCButton, AllSplitSCButton, AllWideSCButton})
    b->OnChange = [this, b](ui::TObject*) { AllSideChainButtonChange(b); };

  // Output trim and meters.
  const int outLeft = right + 120;
  PanelText(this, this, "OutputLabel", "Output", outLeft, kBandsTop + 4, 60);
  OutputTrimFader = NewControl<tVSlider32>(this, this, "OutputTrimFader", outLeft + 4, kBandsTop + 34, 28, 150,
                                           RackHeader(frp::OutputTrim));
  OutputTrimFader->SetCurveMax(255);
  OutputTrimFader->Mark1Pos = 6;
  OutputTrimFader->Mark2Pos = 17;
  OutputTrimFader->HelpContext = 0;
  OutputTrimReadout = PanelText(this, this, "OutputTrimReadout", "", outLeft, kBandsTop + 18, 60, RackHeader(frp::OutputTrim));
  LeftFennikOutMeter = NewControl<tVMeter32>(this, this, "LeftFennikOutMeter", outLeft + 36, kBandsTop + 34, 8, 150,
                                             RackHeader(frp::LeftMeter));
  RightFennikOutMeter = NewControl<tVMeter32>(this, this, "RightFennikOutMeter", outLeft + 47, kBandsTop + 34, 8, 150,
                                              RackHeader(fr::RightMeter));
  RightFennikOutMeter->SetVisible(false);
  // The output's scale stands right of the right meter, whose place the
  // left meter takes while the rack is mono.
  MeterScale = CreateMeterScale(RightFennikOutMeter, true);
  MeterScale->SetColor(gfx::clSilver);
  MeterScale->Font.Size = kOutputScaleFontSize;
  MeterScale->SetBounds(MeterScale->Left() + 1, MeterScale->Top(), kOutputScaleWidth, MeterScale->Height());
  // The panel starts in the mono layout. This has to follow the making of the scale, which is
  // placed by the right meter.
  LeftFennikOutMeter->SetLeft(RightFennikOutMeter->Left());
  for (int b = 0; b < nBands; ++b) {
    // Hidden meters that take in each band's control voltage as a raw value. AudioLevelTimerEvent
    // polls them and hands the result to the graph.
    BandCVMeters[size_t(b)] = NewControl<tVMeter32>(this, this, "Band" + std::to_string(b + 1) + "CVMeter", 0, 0, 1, 1,
                                                    RackHeader(frp::CVMeter, uint8_t(b)));
    BandCVMeters[size_t(b)]->SetCurveMax(255);
    BandCVMeters[size_t(b)]->SetVisible(false);
  }

  SCListenButton->OnChange = [this](ui::TObject*) { ListenSourceButtonChange(SCListenButton); };
  BandListenButton->OnChange = [this](ui::TObject*) { ListenSourceButtonChange(BandListenButton); };
  ListenSourceReadout->OnValueChange = [this](ui::TObject*) { ListenSourceValueChange(); };
  SCRouteReadout->OnValueChange = [this](ui::TObject*) { SCRouteReadoutValueChange(); };
  // Needs a handler of its own because the value also shapes the release graph, besides the text.
  ReleaseShapeReadout->OnValueChange = [this](ui::TObject* s) {
    ReadoutValueChange(s);
    ReleaseShapeGraph->SetReleaseShape(OutputOf(ReleaseShapeReadout));
  };

  // This arrow moves with the assigned row, see PlaceRowArrow; the one made next has its fixed
  // place beside the release shape knob.
  AssignedRowArrow = NewRowArrow(this, "AssignedRowArrow", allLeft - kArrowWidth - 1, AllThresholdKnob->Top() + kArrowDrop);
  AssignedRow1aArrow = NewRowArrow(this, "AssignedRow1aArrow", ReleaseShapeKnob->Left() - kArrowWidth - 1,
                                   ReleaseShapeKnob->Top() + kArrowDrop);

  // The timer is prepared here, and SetChannel switches it on once there is both a channel and a
  // graph.
  AudioLevelTimer.SetInterval(kAudioLevelMs);
  AudioLevelTimer.SetOnTimer([this] { AudioLevelTimerEvent(); });
}

TFennikRackChannelForm::~TFennikRackChannelForm() {
  // The timer stops first, so that no tick reaches a panel being taken down. The base class's
  // SetChannel is then called by name: this class's own version would wire and refresh the panel
  // and assign the bay again.
  AudioLevelTimer.SetEnabled(false);
  if (Channel) TChannelForm::SetChannel(nullptr);
}

void TFennikRackChannelForm::AdoptGraph(tFennikRackGraph* Graph) {
  // The base panel works through GenericGraph while each derived form keeps a pointer of its own
  // type to the same graph. Drags on the graph come back through the virtual EQControlChange,
  // where the type decides which knobs follow.
  GenericGraph = Graph;
  Graph->OnEQControlChange = [this](int32_t Band, float Frequency, float Gain) { EQControlChange(Band, Frequency, Gain); };
}

void TFennikRackChannelForm::PlaceBandFrame(TFennikRackBandFrame* Frame, int32_t Band, int Place, gfx::TColor Colour) {
  // Place is the column on screen and Band the number used for headers and for BandFrames. They
  // differ on the "Torvel 6", where place 0 shows band 4.
  Frame->Name = "BandFrame" + std::to_string(Band);
  Frame->SetBounds(kBandsLeft + Place * TFennikRackBandFrame::kWidth, kBandsTop, TFennikRackBandFrame::kWidth,
                   TFennikRackBandFrame::kHeight);
  Frame->SetParent(this);
  Frame->SetKnobColours(Colour);
  Frame->SetBandNumber(Band);
  BandFrames[size_t(Band)] = Frame;
  // Int and Wide carry no controller of their own: they set Ext's and
  // Split's.
  for (tKXButton32* b : {Frame->InternalSCButton, Frame->ExternalSCButton})
    b->OnChange = [this, b](ui::TObject*) { BandFrameExternalSCButtonChange(b); };
  for (tKXButton32* b : {Frame->SplitSCButton, Frame->WideSCButton})
    b->OnChange = [this, b](ui::TObject*) { BandFrameSplitSCButtonChange(b); };
  Frame->ExternalSCButton->OnValueChange = [this, Frame](ui::TObject*) { BandFrameExternalSCButtonValueChange(*Frame); };
  Frame->SplitSCButton->OnValueChange = [this, Frame](ui::TObject*) { BandFrameSplitSCButtonValueChange(*Frame); };
}

TFennikRackBandFrame* TFennikRackChannelForm::FrameOf(const tIndicator32* Control) const {
  // Goes by owner and not by parent. The bell and crossover knobs of the "Torvel 6" stand inside
  // frames but belong to the panel, so they yield nullptr here and are not mistaken for band
  // controls.
  for (TFennikRackBandFrame* f : BandFrames)
    if (f && Control && Control->Owner() == f) return f;
  return nullptr;
}

void TFennikRackChannelForm::WireControls(ui::TComponent* Container) {
  // Walks the components and enters each frame. A second run changes nothing, since a wired
  // control is skipped, so SetChannel can call it for every channel.
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* comp = Container->Components(i);
    if (dynamic_cast<ui::TFrame*>(comp)) {
      WireControls(comp);
      continue;
    }
    auto* ind = dynamic_cast<tIndicator32*>(comp);
    if (!ind || ind->MessageHeader() == 0 || ind->OnChange || ind->OnValueChange) continue;
    // Parameter and band are captured by value in the handlers below. A SetBandNumber after this
    // would change the header but not the wired band.
    const uint8_t parameter = uint8_t(ind->MessageHeader());
    const int32_t band = int32_t((ind->MessageHeader() >> 16) & 0xFF);
    TFennikRackBandFrame* frame = FrameOf(ind);
    if (auto* b = dynamic_cast<tKXButton32*>(ind)) {
      if (frame && b == frame->BandSoloButton) {
        b->OnChange = [this, b](ui::TObject* s) {
          // The callback runs before the controller changes, and just for a solo being switched
          // on.
          if (b->Value() != 0 && fOnBandSoloActivated) fOnBandSoloActivated();
          ControllerChange(s);
        };
      } else {
        b->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
      }
    } else if (dynamic_cast<tRotary32*>(ind) || (dynamic_cast<tVSlider32*>(ind) && !dynamic_cast<tVMeter32*>(ind))) {
      // Meters pass the slider test as well and are left out by the condition above, because they
      // display a level and send nothing.
      ind->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    } else if (auto* l = dynamic_cast<tKXLabel32*>(ind)) {
      if (frame && l == frame->BandSoloLabel) {
        // Graph and label colour follow the controller and not the key, so a solo changed
        // elsewhere shows here too.
        l->OnValueChange = [this, l, band](ui::TObject*) {
          const bool on = OutputOf(l) != 0;
          l->Font.Color = on ? kSoloOnFont : kReadout;
          l->Invalidate();
          if (GenericGraph) GenericGraph->SetBandSoloed(band, on);
        };
      } else if (frame && l == frame->BandBypassLabel) {
        l->OnValueChange = [this, l, band](ui::TObject*) {
          const bool on = OutputOf(l) != 0;
          l->Font.Color = on ? kBypassOnFont : kReadout;
          l->Invalidate();
          if (GenericGraph) GenericGraph->SetBandBypassed(band, on);
        };
      } else if (l != ChannelNameLabel) {
        // The remaining readouts go through the virtual BandReadoutChange, where each rack type
        // feeds its own graph.
        l->OnValueChange = [this, l, parameter, band](ui::TObject*) { BandReadoutChange(l, parameter, band); };
      }
    }
  }
}

// Lists the band controls that one "all" knob stands for. A parameter without such a knob gives an
// empty list, on which SetAllPosition returns at once.
std::vector<tIndicator32*> TFennikRackChannelForm::BandControlsOf(uint8_t Parameter) const {
  std::vector<tIndicator32*> out;
  for (TFennikRackBandFrame* f : BandFrames) {
    if (!f) continue;
    switch (Parameter) {
      case frp::Gain: out.push_back(f->BandGainKnob); break;
      case frp::Range: out.push_back(f->BandRangeKnob); break;
      case frp::Attack: out.push_back(f->BandAttackKnob); break;
      case frp::Release: out.push_back(f->BandReleaseKnob); break;
      case frp::Threshold: out.push_back(f->BandThresholdFader); break;
      default: break;
    }
  }
  return out;
}

// Links an "all" knob to its parameter and to the position it was last set to. AllKnobChange needs
// that stored position to find out how far the knob was moved.
int32_t* TFennikRackChannelForm::AllPositionOf(tIndicator32* AllKnob, uint8_t& Parameter) {
  if (AllKnob == AllGainKnob) return Parameter = frp::Gain, &AllGainPosition;
  if (AllKnob == AllRangeKnob) return Parameter = frp::Range, &AllRangePosition;
  if (AllKnob == AllAttackKnob) return Parameter = frp::Attack, &AllAttackPosition;
  if (AllKnob == AllReleaseKnob) return Parameter = frp::Release, &AllReleasePosition;
  if (AllKnob == AllThresholdKnob) return Parameter = frp::Threshold, &AllThresholdPosition;
  return nullptr;
}

// Puts the "all" knob on the mean of the bands' raw positions, rounded down: five bands at 100 and
// one at 130 give 630 / 6 = 105. The empty list is turned away first, as it would divide by zero.
void TFennikRackChannelForm::SetAllPosition(tRotary32* AllKnob, int32_t& Position, uint8_t Parameter) {
  const auto bands = BandControlsOf(Parameter);
  if (bands.empty()) return;
  int32_t sum = 0;
  for (tIndicator32* c : bands) sum += c->Value();
  Position = sum / int32_t(bands.size());
  AllKnob->SetValue(Position);
}

void TFennikRackChannelForm::SetAllGainKnobPosition() { SetAllPosition(AllGainKnob, AllGainPosition, frp::Gain); }
void TFennikRackChannelForm::SetAllRangeKnobPosition() { SetAllPosition(AllRangeKnob, AllRangePosition, frp::Range); }
void TFennikRackChannelForm::SetAllAttackKnobPosition() { SetAllPosition(AllAttackKnob, AllAttackPosition, frp::Attack); }
void TFennikRackChannelForm::SetAllReleaseKnobPosition() {
  SetAllPosition(AllReleaseKnob, AllReleasePosition, frp::Release);
}
void TFennikRackChannelForm::SetAllThresholdKnobPosition() {
  SetAllPosition(AllThresholdKnob, AllThresholdPosition, frp::Threshold);
}

// Moves the bands of one row together, by the distance the "all" knob has gone from its stored
// position and not to the knob's own value.
void TFennikRackChannelForm::AllKnobChange(tIndicator32* AllKnob) {
  uint8_t parameter = 0;
  int32_t* position = AllPositionOf(AllKnob, parameter);
  if (!position) return;
  int32_t delta = AllKnob->Value() - *position;
  const auto bands = BandControlsOf(parameter);
  // The bands keep their spacing: the move stops where the first band
  // reaches an end.
  for (tIndicator32* c : bands) {
    // The distance can shrink here but not change sign. With bands at 90 and 220 and a move of
    // +60, the second band allows 35, so they go to 125 and 255.
    if (c->Value() + delta > 255) delta = 255 - c->Value();
    if (c->Value() + delta < 0) delta = -c->Value();
  }
  if (delta != 0)
    for (tIndicator32* c : bands) {
      c->SetValue(c->Value() + delta);
      ControllerChange(c);
    }
  *position += delta;
  // Draws the knob back to where the bands stopped, so that turning on past the end does not build
  // up a hidden offset.
  AllKnob->SetValue(*position);
}

void TFennikRackChannelForm::BandReadoutChange(tKXLabel32* Readout, uint8_t Parameter, int32_t Band) {
  TFennikRackBandFrame* frame = FrameOf(Readout);
  // Attack and release have a separate unit label that has to be updated with the number; the
  // other readouts are handled as plain text.
  if (frame && Readout == frame->BandAttackReadout) {
    SetReadout(Readout, frame->BandAttackReadoutLabel);
  } else if (frame && Readout == frame->BandReleaseReadout) {
    SetReadout(Readout, frame->BandReleaseReadoutLabel);
  } else {
    ReadoutValueChange(Readout);
  }
  // Rack-wide readouts end here. A band's value also changes the mean of its row, so the matching
  // "all" knob is placed again, whichever way the change came in.
  if (!frame) return;
  switch (Parameter) {
    case frp::Gain: SetAllGainKnobPosition(); break;
    case frp::Range: SetAllRangeKnobPosition(); break;
    case frp::Attack: SetAllAttackKnobPosition(); break;
    case frp::Release: SetAllReleaseKnobPosition(); break;
    case frp::Threshold: SetAllThresholdKnobPosition(); break;
    default: break;
  }
  (void)Band;
}

void TFennikRackChannelForm::ChannelNameLabelChange(ui::TObject* Sender) {
  // The base class deals with the name of the rack shown; what follows concerns the other half of
  // its pair.
  ChannelLabelChange(Sender);
  auto* rack = dynamic_cast<tChannel*>(Channel);
  if (!rack) return;
  // A linked pair carries one name.
  tController* name = BoundController(ChannelNameLabel);
  // Partners differ in the lowest ID bit, so rack 4 pairs with rack 5. The name's security check
  // has to pass before the partner is renamed as well; without a bound name controller there is
  // nothing to check.
  if (rack->DataRec.GangMember != 0 && TheConsole && (!name || name->SecurityCheck(Screen)))
    if (tChannel* partner = TheConsole->FindChannelID(uint16_t(rack->ID() ^ 1))) {
      const bool option = ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
      partner->SetChannelName(ChannelNameLabel->Caption(), false, false, option);
    }
  // The bay's keys carry the channel's name.
  if (FadersAssigned) AssignFaders(true);
}

// Switches the panel to another rack, or to none with nullptr. The order counts: release the bay
// while the old controls are still bound, wire, bind, set the laws, refresh readouts, and last
// derive the "all" controls and the graph state from what the bands then show.
void TFennikRackChannelForm::SetChannel(tConsoleList* aChannel) {
  // A name being typed belongs to the rack shown so far.
  if (ActiveEditLabel == ChannelNameLabel && ChannelNameLabel->Editor)
    ChannelNameLabel->EditorExit(ChannelNameLabel->Editor);
  // The bay lets go of the old channel's controls and takes the new one's.
  const bool assigned = FadersAssigned;
  if (assigned)
    AssignFaders(false);
  else
    HighlightAssignment(false);
  // Wiring comes before the binding, so that handlers are in place when the base class connects
  // the controllers.
  WireControls(this);
  // No audio refresh may run while the controls change from one rack to the other.
  AudioLevelTimer.SetEnabled(false);
  TChannelForm::SetChannel(aChannel);
  ReadoutsActive = true;
  OutputTrimFader->Mark2Pos = 17;
  // The knobs take their controllers' laws, the "all" knobs those of band 0.
  for (auto* f : BandFrames)
    if (f)
      for (int i = 0; i < f->ComponentCount(); ++i)
        if (auto* s = dynamic_cast<tVSlider32*>(f->Components(i)); s && !dynamic_cast<tVMeter32*>(s))
          if (tController* c = BoundController(s); c && c->Lib && c->Lib->ResponseSeed) {
            // The law decides which raw position a value has, so the value is shown again after
            // the law is set.
            s->SetResponseCurve(*c->Lib->ResponseSeed);
            ShowControllerValue(s, c, true);
          }
  // The same for the controls the panel itself owns, which include the bells and crossovers
  // standing inside the frames of the "Torvel 6".
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* s = dynamic_cast<tVSlider32*>(Components(i)); s && !dynamic_cast<tVMeter32*>(s))
      if (tController* c = BoundController(s); c && c->Lib && c->Lib->ResponseSeed) {
        s->SetResponseCurve(*c->Lib->ResponseSeed);
        ShowControllerValue(s, c, true);
      }
  if (BandFrames[0]) {
    // The "all" knobs have no controller to give them a law. Sharing band 0's keeps their raw
    // positions comparable with those of the bands they average.
    auto lawOf = [](tIndicator32* BandControl, tRotary32* AllKnob) {
      if (tController* c = BoundController(BandControl); c && c->Lib && c->Lib->ResponseSeed)
        AllKnob->SetResponseCurve(*c->Lib->ResponseSeed);
    };
    lawOf(BandFrames[0]->BandGainKnob, AllGainKnob);
    lawOf(BandFrames[0]->BandRangeKnob, AllRangeKnob);
    lawOf(BandFrames[0]->BandAttackKnob, AllAttackKnob);
    lawOf(BandFrames[0]->BandReleaseKnob, AllReleaseKnob);
    lawOf(BandFrames[0]->BandThresholdFader, AllThresholdKnob);
  }
  if (auto* ch = dynamic_cast<tChannel*>(Channel)) {
    SetStereoMode();
    ChannelNumberLabel->SetCaption(std::to_string(ch->DataRec.nLogicalChannel) + ".");
  } else {
    ChannelNumberLabel->SetCaption("");
  }
  // Every bound readout and label shows its controller again, and the
  // graph with it.
  auto refresh = [](ui::TComponent* Container) {
    // Calls the handlers by hand, since a controller whose value happens to equal the old one
    // might otherwise leave the graph with the previous rack's setting.
    for (int i = 0; i < Container->ComponentCount(); ++i)
      if (auto* l = dynamic_cast<tKXLabel32*>(Container->Components(i)); l && BoundController(l) && l->OnValueChange)
        l->OnValueChange(l);
  };
  refresh(this);
  for (auto* f : BandFrames)
    if (f) {
      refresh(f);
      // The side-chain keys are not labels, so the refresh above does not cover them.
      BandFrameExternalSCButtonValueChange(*f);
      BandFrameSplitSCButtonValueChange(*f);
    }
  // The means can be taken now that each band control shows the new rack.
  SetAllGainKnobPosition();
  SetAllRangeKnobPosition();
  SetAllAttackKnobPosition();
  SetAllReleaseKnobPosition();
  SetAllThresholdKnobPosition();
  SetAllSideChainButtonStates();
  // Copies the key states into the graph without a redraw; the calls after it update the graph.
  SetAllGraphSplitState();
  SetGraphListenState();
  if (GenericGraph) GenericGraph->UpdateChanges();
  AudioLevelTimer.SetEnabled(Channel != nullptr && GenericGraph != nullptr);
  // The bay is taken again if it was held before, but not for an empty panel.
  if (assigned) AssignFaders(Channel != nullptr);
}

// Shows one or two output meters according to the rack's stereo link. A missing channel, module or
// link counts as mono.
void TFennikRackChannelForm::SetStereoMode() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  auto* m = ch ? dynamic_cast<tFennikRackModule*>(ch->FindModule(mtFennikRack, 0)) : nullptr;
  tController* link = m ? m->FindController(0, fr::StereoLink) : nullptr;
  const bool stereo = link && link->NextValue != 0;
  RightFennikOutMeter->SetVisible(stereo);
  // In mono the left meter stands on the right one's place next to the scale; in stereo it moves
  // 11 to the left, back to its original position.
  LeftFennikOutMeter->SetLeft(stereo ? RightFennikOutMeter->Left() - 11 : RightFennikOutMeter->Left());
}

void TFennikRackChannelForm::SetMeterStandard(int aStandard) {
  // Scale and meter colours must change together, or the markings would no longer fit the bars.
  // The hidden control-voltage meters are not part of this.
  MeterScale->SwitchMeterStandard(aStandard);
  for (tVMeter32* m : {LeftFennikOutMeter, RightFennikOutMeter}) {
    SetMeterStandardColours(m, aStandard);
    m->Invalidate();
  }
  for (TFennikRackBandFrame* f : BandFrames)
    if (f && f->BandLevelMeter) {
      SetMeterStandardColours(f->BandLevelMeter, aStandard);
      f->BandLevelMeter->Invalidate();
    }
}

// ---- Side chains

void TFennikRackChannelForm::BandFrameExternalSCButtonChange(tKXButton32* Sender) {
  // The internal and external keys act as a pair on one controller, the external key's: Ext writes
  // 1 and Int writes 0.
  TFennikRackBandFrame* frame = FrameOf(Sender);
  if (!frame) return;
  const bool ext = Sender == frame->ExternalSCButton;
  // Pressing the lit key of the pair would leave none lit, so it is lit again and the controller
  // is not touched.
  if (Sender->Value() == 0) {
    Sender->SetValue(1);
    return;
  }
  UpdateController(BoundController(frame->ExternalSCButton), ext ? 1.0f : 0.0f);
  if (ext) frame->InternalSCButton->SetValue(0);
  BandFrameExternalSCButtonValueChange(*frame);
}

void TFennikRackChannelForm::BandFrameExternalSCButtonValueChange(TFennikRackBandFrame& Frame) {
  // The keys are set from the controller's next value and not from the key pressed, so they show
  // what the controller took. Without a controller the band counts as internal.
  tController* c = BoundController(Frame.ExternalSCButton);
  const bool ext = c && c->NextValue != 0;
  Frame.InternalSCButton->SetValue(ext ? 0 : 1);
  Frame.ExternalSCButton->SetValue(ext ? 1 : 0);
  SetAllSideChainButtonStates();
}

void TFennikRackChannelForm::BandFrameSplitSCButtonChange(tKXButton32* Sender) {
  TFennikRackBandFrame* frame = FrameOf(Sender);
  if (!frame) return;
  if (Sender->Value() == 0) {
    Sender->SetValue(1);
    return;
  }
  // Split and Wide share the Split key's controller in the same way, 1 for Split and 0 for Wide.
  UpdateController(BoundController(frame->SplitSCButton), Sender == frame->SplitSCButton ? 1.0f : 0.0f);
  BandFrameSplitSCButtonValueChange(*frame);
}

void TFennikRackChannelForm::BandFrameSplitSCButtonValueChange(TFennikRackBandFrame& Frame) {
  tController* c = BoundController(Frame.SplitSCButton);
  const bool split = c && c->NextValue != 0;
  Frame.SplitSCButton->SetValue(split ? 1 : 0);
  Frame.WideSCButton->SetValue(split ? 0 : 1);
  SetAllSideChainButtonStates();
  // The graph keeps a split flag for each band, so it has to be told and redrawn here; the
  // external key has no such counterpart.
  if (GenericGraph && Frame.Band >= 0 && Frame.Band < int32_t(GenericGraph->FilterBands.size())) {
    GenericGraph->FilterBands[size_t(Frame.Band)].Split = split;
    GenericGraph->UpdateChanges();
  }
}

// An "all" key lights when the bands agree. With five bands on Int and one on Ext both intLit and
// extLit are true, so neither All Int nor All Ext is lit.
void TFennikRackChannelForm::SetAllSideChainButtonStates() {
  bool intLit = false, extLit = false, splitLit = false, wideLit = false;
  for (TFennikRackBandFrame* f : BandFrames) {
    if (!f) continue;
    intLit |= Lit(f->InternalSCButton);
    extLit |= Lit(f->ExternalSCButton);
    splitLit |= Lit(f->SplitSCButton);
    wideLit |= Lit(f->WideSCButton);
  }
  AllInternalSCButton->SetValue(intLit && !extLit ? 1 : 0);
  AllExternalSCButton->SetValue(extLit && !intLit ? 1 : 0);
  AllSplitSCButton->SetValue(splitLit && !wideLit ? 1 : 0);
  AllWideSCButton->SetValue(wideLit && !splitLit ? 1 : 0);
}

void TFennikRackChannelForm::AllSideChainButtonChange(tKXButton32* Sender) {
  if (Sender->Value() == 0) {
    Sender->SetValue(1);
    return;
  }
  // Two pairs share this handler: the first choice picks the controller, external or split, and
  // the next line the value to write into it.
  const bool external = Sender == AllInternalSCButton || Sender == AllExternalSCButton;
  const float v = (Sender == AllExternalSCButton || Sender == AllSplitSCButton) ? 1.0f : 0.0f;
  for (TFennikRackBandFrame* f : BandFrames) {
    if (!f) continue;
    UpdateController(BoundController(external ? f->ExternalSCButton : f->SplitSCButton), v);
    if (external) {
      BandFrameExternalSCButtonValueChange(*f);
    } else {
      BandFrameSplitSCButtonValueChange(*f);
    }
  }
  // Each band's update has already placed these keys from a half-finished row; this call leaves
  // them showing the final state.
  SetAllSideChainButtonStates();
}

void TFennikRackChannelForm::EnableExternalButtons(bool IsEnabled) {
  auto enable = [IsEnabled](tKXButton32* b) {
    // A lit key goes dark before it is disabled. This changes the keys alone; the bands' external
    // controllers keep their setting.
    if (!IsEnabled && b->Value() != 0) b->SetValue(0);
    b->SetEnabled(IsEnabled);
    b->Invalidate();
  };
  for (TFennikRackBandFrame* f : BandFrames)
    if (f) enable(f->ExternalSCButton);
  enable(AllExternalSCButton);
}

void TFennikRackChannelForm::SCRouteReadoutValueChange() {
  tController* c = BoundController(SCRouteReadout);
  std::string text = "none";
  if (c) c->GetStringValue(false, text, c->Value);
  SCRouteReadout->SetCaption(text);
  int32_t route = 0;
  // The controller's value is a float whose bits hold the integer route, so the bits are copied
  // and not converted. A route of 0x00230001 has source ID 0x23 in its upper half. Routes above 0
  // make the external keys usable.
  if (c) std::memcpy(&route, &c->Value, sizeof route);
  EnableExternalButtons(route > 0);
  // An open routing panel follows a route changed elsewhere, provided it is showing this very
  // controller.
  if (RoutingForm && c && RoutingForm->RouteController == c)
    RoutingForm->SetRoute(int32_t(uint32_t(route) >> kRouteSourceShift));
}

void TFennikRackChannelForm::SCRouteButtonChange() {
  tController* c = BoundController(SCRouteReadout);
  // One panel at a time: another controller's goes first, this one's is
  // toggled off.
  const bool wasOnThis = RoutingForm && c && RoutingForm->RouteController == c;
  if (RoutingForm) {
    // The key is detached first, so the closing panel has no key to act on. Whether the panel
    // belonged to this controller was noted beforehand, since its pointer may not outlast the
    // close.
    RoutingForm->CallingButton = nullptr;
    RoutingForm->Close();
  }
  if (wasOnThis || !c) {
    SCRouteButton->SetValue(0);
    return;
  }
  // The channel-form routing key opens the panel on the controller named by
  // the key's help context (no row of the surface uses so large a number).
  SCRouteButton->HelpContext = int32_t(RackHeader(fr::SideChainRoute));
  SCRouteButton->SetValue(1);
  RoutingButtonChange(SCRouteButton);
  if (!RoutingForm) return;
  // Within the rack panel: beside the key, as low as the panel allows.
  RoutingForm->SetTop(Top() + std::max(0, Height() - RoutingForm->Height()));
  RoutingForm->SetLeft(Left() + SCRouteButton->Left() - kRoutingGap - RoutingForm->Width());
}

void TFennikRackChannelForm::ListenSourceButtonChange(tKXButton32* Sender) {
  if (Sender->Value() == 0) {
    Sender->SetValue(1);
    return;
  }
  // The two listen keys are a pair on the hidden readout's controller: 1 listens to the side
  // chain, 0 to the band.
  const bool sc = Sender == SCListenButton;
  UpdateController(BoundController(ListenSourceReadout), sc ? 1.0f : 0.0f);
  (sc ? BandListenButton : SCListenButton)->SetValue(0);
  SetGraphListenState();
}

void TFennikRackChannelForm::ListenSourceValueChange() {
  // The same pair set from the controller, for a change that did not come from these keys. Without
  // a controller the band is the source.
  tController* c = BoundController(ListenSourceReadout);
  const bool sc = c && c->NextValue != 0;
  SCListenButton->SetValue(sc ? 1 : 0);
  BandListenButton->SetValue(sc ? 0 : 1);
  SetGraphListenState();
}

// Takes the flags from the lit keys, so the keys have to be right first. It does not redraw by
// itself.
void TFennikRackChannelForm::SetAllGraphSplitState() {
  if (!GenericGraph) return;
  for (TFennikRackBandFrame* f : BandFrames)
    if (f && f->Band < int32_t(GenericGraph->FilterBands.size()))
      GenericGraph->FilterBands[size_t(f->Band)].Split = Lit(f->SplitSCButton);
}

void TFennikRackChannelForm::SetGraphListenState() {
  if (!GenericGraph) return;
  GenericGraph->BandListen = Lit(BandListenButton);
  GenericGraph->UpdateChanges();
}

void TFennikRackChannelForm::AudioLevelTimerEvent() {
  if (!GenericGraph) return;
  // Turns raw meter values into dB: 219 is 0, 225 is +3 and 207 is -6. The levels of all bands are
  // set before the single refresh, so the graph is drawn once per tick.
  for (int b = 0; b < nBands; ++b)
    GenericGraph->SetAudioControlLevel(b, float(BandCVMeters[size_t(b)]->Value() - kCVZero) / 2.0f);
  GenericGraph->RefreshAudio();
}

// ---------------------------------------------------------------------------
// "Torvel 6"

TFennikRackC6ChannelForm::TFennikRackC6ChannelForm(ui::TComponent* Owner) : TFennikRackChannelForm(Owner) {
  Name = "FennikRackC6ChannelForm";
  // The graph is adopted and the frames are made before the knobs below, which are placed inside
  // those frames.
  Graph = new tFennikRackC6Graph(nBands, GraphBevel, ColourMask_, ScreenMask_, TouchedMask_);
  AdoptGraph(Graph);
  CreateBandFrames();

  // The bells sit in the empty rows of their own bands, the crossovers
  // in those of the bands they start. They stand inside those frames, so
  // that a touch finds them, but are the panel's own.
  const int qTop = TFennikRackBandFrame::kRowTop, fTop = qTop + TFennikRackBandFrame::kRowPitch;
  auto rowKnob = [&](const char* aName, int Place, int Top, int Row, uint8_t Parameter, uint8_t Band, const char* Unit,
                     tKXLabel32*& Readout) {
    // Place counts from the left of the screen and picks the frame; the band in the header is
    // given separately and need not match that frame.
    TFennikRackBandFrame* frame = BandFrames[size_t(BandOnStrip(Place))];
    // The panel is the owner and the frame just the parent. FrameOf and BandReadoutChange rely on
    // this to tell these knobs from the frame's own.
    tRotary32* k = NewControl<tRotary32>(this, frame, std::string(aName) + "Knob", 4, Top, kKnob, kKnob,
                                         RackHeader(Parameter, Band));
    k->SetCurveMax(255);
    k->SetCurvedTrack(true);
    k->SetNumGlyphs(2);
    k->HelpContext = Row;
    Readout = PanelText(this, frame, std::string(aName) + "Readout", "", 36, Top + 4, 28, RackHeader(Parameter, Band));
    Readout->SetAlignment(ui::TAlignment::taRightJustify);
    tKXLabel32* unit = PanelText(this, frame, std::string(aName) + "ReadoutLabel", Unit, 64, Top + 4, 20);
    unit->SetAlignment(ui::TAlignment::taLeftJustify);
    // Remembers which unit belongs to which readout, as there is no frame member to find it by.
    UnitLabels_.emplace_back(Readout, unit);
    return k;
  };
  BellQ1Knob = rowKnob("BellQ1", 0, qTop, 1, frp::Q, 4, "Q", BellQ1Readout);
  BellFrequency1Knob = rowKnob("BellFrequency1", 0, fTop, 2, frp::Frequency, 4, "Hz", BellFrequency1Readout);
  BellQ2Knob = rowKnob("BellQ2", 5, qTop, 1, frp::Q, 5, "Q", BellQ2Readout);
  BellFrequency2Knob = rowKnob("BellFrequency2", 5, fTop, 2, frp::Frequency, 5, "kHz", BellFrequency2Readout);
  // The slope is kept under band 1 of the quality parameter and serves all three crossovers.
  // Crossover frequencies use header bands 1 to 3, one above the crossover's index in the graph,
  // although the knobs stand in the frames of bands 0 to 2.
  CrossoverQKnob = rowKnob("CrossoverQ", 1, qTop, 1, frp::Q, 1, "Slope", CrossoverQReadout);
  CrossoverLowKnob = rowKnob("CrossoverLow", 1, fTop, 2, frp::Frequency, 1, "Hz", CrossoverLowReadout);
  CrossoverMidKnob = rowKnob("CrossoverMid", 2, fTop, 2, frp::Frequency, 2, "Hz", CrossoverMidReadout);
  CrossoverHighKnob = rowKnob("CrossoverHigh", 3, fTop, 2, frp::Frequency, 3, "kHz", CrossoverHighReadout);
  PanelText(this, BandFrames[size_t(BandOnStrip(2))], "CrossoverLabel", "Crossover", 0, qTop + 6,
            TFennikRackBandFrame::kWidth);
  // These knobs get their handler here, before WireControls could give them the plain one, so that
  // each move passes the order check.
  for (tRotary32* k : {CrossoverLowKnob, CrossoverMidKnob, CrossoverHighKnob})
    k->OnChange = [this, k](ui::TObject*) { CrossoverKnobChange(k); };
  AssignedRow1bArrow = NewRowArrow(BandFrames[size_t(BandOnStrip(0))], "AssignedRow1bArrow", 0, qTop + kArrowDrop);
  AssignMouseHandlerAndVisualProperties(this);
}

void TFennikRackC6ChannelForm::CreateBandFrames() {
  // On screen: band 4 (P1), bands 0 to 3, band 5 (P2).
  for (int place = 0; place < nBands; ++place) {
    const int32_t band = BandOnStrip(place);
    PlaceBandFrame(new TFennikRackBandFrame(this), band, place, kC6Colours[size_t(band)]);
  }
}

// Maps strips 0 to 5 to bands 4, 0, 1, 2, 3, 5, so that the two bells stand outside the four
// ranges. Other numbers come back unchanged, so callers have to stay within the six strips.
int32_t TFennikRackC6ChannelForm::BandOnStrip(int32_t aStrip) const {
  if (aStrip == 0) return 4;
  if (aStrip >= 1 && aStrip <= 4) return aStrip - 1;
  return aStrip == 5 ? 5 : aStrip;
}

// Stops a crossover at its neighbour before the value is sent: a low crossover turned to 300 Hz
// with the middle one at 250 Hz is set to 250 Hz. The knob being turned gives way and its
// neighbours stay put.
void TFennikRackC6ChannelForm::CrossoverKnobChange(tRotary32* Knob) {
  const float low = CrossoverLowKnob->CurveValue(), mid = CrossoverMidKnob->CurveValue(),
              high = CrossoverHighKnob->CurveValue();
  if (Knob == CrossoverLowKnob && low > mid) {
    Knob->SetCurveValue(mid);
  } else if (Knob == CrossoverMidKnob) {
    if (mid > high)
      Knob->SetCurveValue(high);
    else if (mid < low)
      Knob->SetCurveValue(low);
  } else if (Knob == CrossoverHighKnob && high < mid) {
    Knob->SetCurveValue(mid);
  }
  ControllerChange(Knob);
}

// Brings a drag on the graph to the knobs and their controllers. Each drag carries both a gain and
// a frequency, and the gain goes to the band's own knob.
void TFennikRackC6ChannelForm::EQControlChange(int32_t Band, float Frequency, float Gain) {
  if (Band < 0 || Band >= nBands || !BandFrames[size_t(Band)]) return;
  tRotary32* gain = BandFrames[size_t(Band)]->BandGainKnob;
  gain->SetCurveValue(Gain);
  ControllerChange(gain);
  tRotary32* knob = nullptr;
  float to = Frequency;
  switch (Band) {
    // For a crossover band the frequency under the finger is not the crossover's. The graph has
    // already moved and limited the crossover, so its stored value is used; the bells take the
    // finger's frequency as it is.
    case 0: knob = CrossoverLowKnob, to = Graph->CrossoverFrequencies[0]; break;
    case 1:
    case 2: knob = CrossoverMidKnob, to = Graph->CrossoverFrequencies[1]; break;
    case 3: knob = CrossoverHighKnob, to = Graph->CrossoverFrequencies[2]; break;
    case 4: knob = BellFrequency1Knob; break;
    case 5: knob = BellFrequency2Knob; break;
    default: break;
  }
  if (!knob) return;
  knob->SetCurveValue(to);
  // Goes through the knob's own handler when it has one, so a crossover passes its order check
  // here as well.
  if (knob->OnChange)
    knob->OnChange(knob);
  else
    ControllerChange(knob);
}

void TFennikRackC6ChannelForm::BandReadoutChange(tKXLabel32* Readout, uint8_t Parameter, int32_t Band) {
  const float v = OutputOf(Readout);
  // The panel owns the bell and crossover readouts, while a frame owns its gain, range, attack,
  // release and threshold. The same parameter byte is thus told apart by owner.
  const bool own = Readout->Owner() == this;
  if (own && Parameter == frp::Frequency) {
    tKXLabel32* unit = nullptr;
    for (auto [r, u] : UnitLabels_)
      if (r == Readout) unit = u;
    SetReadout(Readout, unit);
    // Header bands 1 to 3 stand for crossovers 0 to 2; bands 4 and 5 are the bells and keep their
    // number.
    if (Band >= 1 && Band <= 3) Graph->SetCrossoverFrequency(Band - 1, v);
    if (Band >= 4) Graph->SetParametricFrequency(Band, v);
    return;
  }
  if (own && Parameter == frp::Q) {
    ReadoutValueChange(Readout);
    // Band 1 carries the common slope. The graph then rebuilds its weights and moves the
    // crossovers again.
    if (Band == 1) Graph->SetCrossoverQ(v);
    if (Band >= 4) Graph->SetParametricQ(Band, v);
    return;
  }
  // The graph gets its value first, then the base class updates the text and the "all" knob of the
  // row.
  if (Parameter == frp::Gain && FrameOf(Readout)) Graph->SetBandGain(Band, v);
  if (Parameter == frp::Range && FrameOf(Readout)) Graph->SetBandRange(Band, v);
  TFennikRackChannelForm::BandReadoutChange(Readout, Parameter, Band);
}

// ---------------------------------------------------------------------------
// "Quilla 6"

TFennikRackF6ChannelForm::TFennikRackF6ChannelForm(ui::TComponent* Owner) : TFennikRackChannelForm(Owner) {
  Name = "FennikRackF6ChannelForm";
  Graph = new tFennikRackF6Graph(nBands, GraphBevel, ColourMask_, ScreenMask_, TouchedMask_);
  AdoptGraph(Graph);
  CreateBandFrames();
  // The stored bits say what to hide, so an options byte of 0 shows all three displays.
  const uint8_t options = ConsoleRec.FennikRackDisplayOptions;
  Graph->DrawBandGain_user = (options & frp::HideBandGains) == 0;
  Graph->DrawSideChains_user = (options & frp::HideSideChains) == 0;
  Graph->DrawRange_user = (options & frp::HideRange) == 0;

  // The filter types are kept by the controllers; their keys stay hidden.
  Bell1Button = PanelKey(this, this, "Bell1Button", "Bell", 0, 0, 1, 1, RackHeader(fr::FilterType, 0));
  // The shelf keys have no header: like Int and Wide they are the second half of a pair, and the
  // bell key's controller holds the type for both. Bands 0 and 5 are the two with a choice of
  // type.
  LoShelfButton = PanelKey(this, this, "LoShelfButton", "LoShelf", 0, 0, 1, 1);
  Bell6Button = PanelKey(this, this, "Bell6Button", "Bell", 0, 0, 1, 1, RackHeader(fr::FilterType, 5));
  HiShelfButton = PanelKey(this, this, "HiShelfButton", "HiShelf", 0, 0, 1, 1);
  for (tKXButton32* b : {Bell1Button, LoShelfButton, Bell6Button, HiShelfButton}) {
    b->SetVisible(false);
    b->SetEnabled(false);
    // A filter type's controller runs 1 to 4.
    b->SetCurveMax(4);
  }
  Bell1Button->OnChange = [this](ui::TObject*) { FilterTypeButtonChange(0, Bell1Button); };
  LoShelfButton->OnChange = [this](ui::TObject*) { FilterTypeButtonChange(0, LoShelfButton); };
  Bell6Button->OnChange = [this](ui::TObject*) { FilterTypeButtonChange(5, Bell6Button); };
  HiShelfButton->OnChange = [this](ui::TObject*) { FilterTypeButtonChange(5, HiShelfButton); };
  // The type can also change from the controller's side, which then sets the knob limits, the
  // graph and the shelf key.
  Bell1Button->OnValueChange = [this](ui::TObject*) { FilterTypeValueChange(0); };
  Bell6Button->OnValueChange = [this](ui::TObject*) { FilterTypeValueChange(5); };

  const int left = 524 + 200, top = kBandsTop + 4;
  PanelText(this, this, "DisplayLabel", "Display", left, top, 90);
  ShowSideChainsButton = PanelKey(this, this, "ShowSideChainsButton", "Side Chains", left, top + 16, 90, 22);
  ShowBandGainsButton = PanelKey(this, this, "ShowBandGainsButton", "Band Gains", left, top + 42, 90, 22);
  ShowRangeButton = PanelKey(this, this, "ShowRangeButton", "Range", left, top + 68, 90, 22);
  for (tKXButton32* b : {ShowSideChainsButton, ShowBandGainsButton, ShowRangeButton})
    b->OnChange = [this, b](ui::TObject*) { DisplayButtonChange(b); };
  AssignMouseHandlerAndVisualProperties(this);
}

void TFennikRackF6ChannelForm::CreateBandFrames() {
  // Place and band number are the same on this type, from left to right.
  for (int band = 0; band < nBands; ++band)
    PlaceBandFrame(new TFennikRackF6BandFrame(this), band, band, kF6Colours[size_t(band)]);
}

void TFennikRackF6ChannelForm::SetChannel(tConsoleList* aChannel) {
  // The base class binds the controllers and refreshes the readouts first, as the filter types are
  // read from those controllers.
  TFennikRackChannelForm::SetChannel(aChannel);
  if (BoundController(Bell1Button) && BoundController(Bell6Button)) {
    FilterTypeValueChange(0);
    FilterTypeValueChange(5);
  }
  // The display options are one setting in the console record and not part of a rack, so the keys
  // are read again for each channel shown. A set bit means hidden, hence the reversed values.
  const uint8_t options = ConsoleRec.FennikRackDisplayOptions;
  ShowBandGainsButton->SetValue((options & frp::HideBandGains) ? 0 : 1);
  ShowSideChainsButton->SetValue((options & frp::HideSideChains) ? 0 : 1);
  ShowRangeButton->SetValue((options & frp::HideRange) ? 0 : 1);
}

void TFennikRackF6ChannelForm::EQControlChange(int32_t Band, float Frequency, float Gain) {
  if (Band < 0 || Band >= nBands) return;
  auto* f = dynamic_cast<TFennikRackF6BandFrame*>(BandFrames[size_t(Band)]);
  if (!f) return;
  // Each band has its own gain and frequency knob here, so no mapping is needed. The knobs are set
  // by value under their law and then sent to their controllers.
  f->BandGainKnob->SetCurveValue(Gain);
  ControllerChange(f->BandGainKnob);
  f->BandFrequencyKnob->SetCurveValue(Frequency);
  ControllerChange(f->BandFrequencyKnob);
}

// Gives the quality knob the limits of the filter type, 0.35 to 60 for a bell and 0.3 to 0.85 for
// a shelf. Bands other than 0 and 5, and other filter types, are left as they are.
void TFennikRackF6ChannelForm::UpdateQknobRange(int32_t Band, int FilterType) {
  if ((Band != 0 && Band != 5) || (FilterType != frp::Bell && FilterType != frp::LoShelf && FilterType != frp::HiShelf))
    return;
  auto* f = dynamic_cast<TFennikRackF6BandFrame*>(BandFrames[size_t(Band)]);
  if (!f) return;
  const bool bell = FilterType == frp::Bell;
  // The limits first: the logarithmic law has no room for a zero.
  f->BandQKnob->SetCurveMin(bell ? 0.35f : 0.3f);
  f->BandQKnob->SetCurveMax(bell ? 60.0f : 0.85f);
  f->BandQKnob->SetCurveType(cv_RevLog10);
  // Under new limits the same knob position means another quality. The knob is therefore placed
  // again from the controller, and the readout's handler is run to bring text and graph along.
  if (tController* c = BoundController(f->BandQKnob)) f->BandQKnob->SetCurveValue(c->OutputValue);
  if (BoundController(f->BandQReadout) && f->BandQReadout->OnValueChange) f->BandQReadout->OnValueChange(f->BandQReadout);
}

void TFennikRackF6ChannelForm::FilterTypeButtonChange(int32_t Band, tKXButton32* Sender) {
  if (Sender->Value() == 0) {
    Sender->SetValue(1);
    return;
  }
  const bool bell = Sender == Bell1Button || Sender == Bell6Button;
  // The shelf's direction follows from the band: the lowest band gets a low shelf, the highest a
  // high shelf.
  const int type = bell ? frp::Bell : Band == 0 ? frp::LoShelf : frp::HiShelf;
  UpdateQknobRange(Band, type);
  tKXButton32* typeKey = Band == 0 ? Bell1Button : Bell6Button;
  UpdateController(BoundController(typeKey), float(type));
  Graph->SetBandType(Band, float(type));
  // Choosing the bell puts out the shelf key. The shelf key needs no such step, as it lights
  // itself when pressed.
  if (bell) (Band == 0 ? LoShelfButton : HiShelfButton)->SetValue(0);
  // The type key holds the type asked for, so that a controller that comes
  // back with another type is seen as a change.
  typeKey->SetValue(type);
}

void TFennikRackF6ChannelForm::FilterTypeValueChange(int32_t Band) {
  tKXButton32* typeKey = Band == 0 ? Bell1Button : Bell6Button;
  tKXButton32* shelf = Band == 0 ? LoShelfButton : HiShelfButton;
  tController* c = BoundController(typeKey);
  // The type is stored as a float and rounded to the nearest whole number. Without a controller
  // the band is taken as a bell.
  const int type = c ? int(std::lround(c->NextValue)) : frp::Bell;
  UpdateQknobRange(Band, type);
  Graph->SetBandType(Band, float(type));
  // The shelf key lights for the one shelf its band can have.
  shelf->SetValue(type == (Band == 0 ? frp::LoShelf : frp::HiShelf) ? 1 : 0);
}

void TFennikRackF6ChannelForm::DisplayButtonChange(tKXButton32* Sender) {
  const bool lit = Sender->Value() != 0;
  uint8_t bit = 0;
  if (Sender == ShowBandGainsButton) {
    Graph->DrawBandGain_user = lit;
    bit = frp::HideBandGains;
  } else if (Sender == ShowRangeButton) {
    Graph->DrawRange_user = lit;
    bit = frp::HideRange;
  } else {
    Graph->DrawSideChains_user = lit;
    bit = frp::HideSideChains;
  }
  // The curves themselves have not changed, so the layer is painted again without computing them.
  Graph->DrawParameterCurves();
  Graph->Invalidate();
  uint8_t& options = ConsoleRec.FennikRackDisplayOptions;
  // Keeps the choice for the other racks and for the next SetChannel: a lit key clears its hide
  // bit and a dark one sets it.
  options = lit ? uint8_t(options & ~bit) : uint8_t(options | bit);
}

void TFennikRackF6ChannelForm::BandReadoutChange(tKXLabel32* Readout, uint8_t Parameter, int32_t Band) {
  const float v = OutputOf(Readout);
  auto* f = dynamic_cast<TFennikRackF6BandFrame*>(FrameOf(Readout));
  // Frequency and quality have no "all" knob, so both cases finish here without the base class.
  if (f && Readout == f->BandFrequencyReadout) {
    SetReadout(Readout, f->BandFrequencyReadoutLabel);
    Graph->SetBandFrequency(Band, v);
    return;
  }
  if (f && Readout == f->BandQReadout) {
    ReadoutValueChange(Readout);
    Graph->SetBandQ(Band, v);
    return;
  }
  // The other readouts still need the base class, which writes the text and places the row's "all"
  // knob; range and gain go to the graph in addition.
  if (f && Parameter == frp::Range) Graph->SetBandRange(Band, v);
  TFennikRackChannelForm::BandReadoutChange(Readout, Parameter, Band);
  if (f && Parameter == frp::Gain) Graph->SetBandGain(Band, v);
}

// ---------------------------------------------------------------------------
// The centre bay

tKXLabel32* TFennikRackChannelForm::NewRowArrow(ui::TWinControl* Parent, const std::string& aName, int Left, int Top) {
  // The arrow is owned by the panel even when it stands in a frame, and it stays hidden until its
  // row is on the bay.
  tKXLabel32* a = PanelText(this, Parent, aName, ">", Left, Top, kArrowWidth);
  a->Font.Color = kAssignedMark;
  a->Font.Size = 9;
  a->Font.Style = gfx::fsBold;
  a->SetVisible(false);
  return a;
}

// Touching a control has one of two effects, chosen by a console option: its row goes onto the
// bay's faders, or the control goes to touch-turn.
bool TFennikRackChannelForm::TouchAssignsFaders() { return !ConsoleOptions.FennikRackUsesTouchTurn; }

std::string TFennikRackChannelForm::LCDChannelText() const {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  return ch ? std::to_string(ch->DataRec.nLogicalChannel) + ". " + ch->Title() : std::string();
}

// The bay's map of the panel: column 0 holds the channel-wide controls, columns 1 to 6 the bands
// in screen order, and column 7 the output trim in every row. AssignFaders, the highlighting and
// the arrows all read the layout from here, so they stay in step. A null result means there is no
// control at that place.
tIndicator32* TFennikRackChannelForm::GetRowControl(int32_t aCol, int32_t aRow) const {
  if (aRow < 0 || aRow >= kRows || aCol < 0 || aCol >= kColumns) return nullptr;
  if (aCol == 7) return OutputTrimFader;
  if (aCol == 0) {
    // One entry per row. Rows 1 and 2 have no "all" knob and use release shape and dynamics angle
    // instead.
    const std::array<tIndicator32*, kRows> all = {AllThresholdKnob, ReleaseShapeKnob, KneeKnob,     AllGainKnob,
                                                  AllRangeKnob,     AllAttackKnob,    AllReleaseKnob};
    return all[size_t(aRow)];
  }
  // BandOnStrip counts the band strips from 0, so column 1 is strip 0; on the "Torvel 6" that is
  // band 4.
  const TFennikRackBandFrame* f = BandFrames[size_t(BandOnStrip(aCol - 1))];
  if (!f) return nullptr;
  switch (aRow) {
    case 0: return f->BandThresholdFader;
    case 3: return f->BandGainKnob;
    case 4: return f->BandRangeKnob;
    case 5: return f->BandAttackKnob;
    case 6: return f->BandReleaseKnob;
    default: return nullptr;  // rows 1 and 2 are the type's
  }
}

void TFennikRackChannelForm::SetFaderMarkColour(gfx::TColor aColour) {
  for (TFennikRackBandFrame* f : BandFrames)
    if (f) {
      f->BandThresholdFader->MarkColour = aColour;
      f->BandThresholdFader->Invalidate();
    }
}

// Marks or unmarks the controls of AssignedRow. Because it reads that field, the old row has to be
// unmarked before the field changes.
void TFennikRackChannelForm::HighlightAssignment(bool IsAssigned) {
  const gfx::TColor colour = IsAssigned ? kAssignedMark : gfx::clWhite;
  // Threshold and output marks are cleared whatever the row, since their faders are marked by
  // colour and not by glyph.
  if (!IsAssigned) {
    SetFaderMarkColour(gfx::clWhite);
    OutputTrimFader->MarkColour = gfx::clWhite;
    OutputTrimFader->Invalidate();
  }
  for (int col = 0; col < kColumns; ++col) {
    tIndicator32* c = GetRowControl(col, AssignedRow);
    // Knobs light through their second glyph. In the threshold row the bands have faders, and the
    // first one reached colours the marks of them all.
    if (dynamic_cast<tRotary32*>(c)) {
      c->SetGlyphIndex(IsAssigned ? 1 : 0);
    } else if (IsAssigned && col == 7) {
      OutputTrimFader->MarkColour = colour;
      OutputTrimFader->Invalidate();
    } else if (IsAssigned && c) {
      SetFaderMarkColour(colour);
    }
  }
  ShowAssignedRowArrow();
}

void TFennikRackChannelForm::PlaceRowArrow(bool Shown) {
  // The leftmost control of the row sets the arrow's place. A row without one gets no arrow.
  tIndicator32* c = GetRowControl(0, AssignedRow);
  if (!c) {
    AssignedRowArrow->SetVisible(false);
    return;
  }
  AssignedRowArrow->SetBounds(c->Left() - kArrowWidth - 1, c->Top() + kArrowDrop, AssignedRowArrow->Width(),
                              AssignedRowArrow->Height());
  AssignedRowArrow->SetVisible(Shown);
}

// Puts the eight controls of AssignedRow on the centre bay, with their names, values, colours and
// switches, or takes them off. Calling it again with true refreshes the bay, which is how a new
// row or a new name gets there.
void TFennikRackChannelForm::AssignFaders(bool Assigned) {
  tSurfaceForm* bay = SurfaceFormOf(kBay);
  tSurfaceAssignRec* rec = SurfaceRecord(kBay);
  const int port = SurfacePort(kBay);
  // One owner of the bay's faders at a time.
  if (Assigned)
    if (auto* geq = OpenPanels().Find<IGraphicEQFaders>(); geq && geq->FadersAssigned()) geq->ReleaseFaders();
  if (bay && (bay->LCDFunction == 0 ||
              (bay->LCDFunction >= kFirstSelectionFunction && bay->LCDFunction <= kLastSelectionFunction)))
    bay->SwitchSurfaceLCDFunction(kRowLCDFunction);
  // Set before the highlighting at the end, because the arrows look at this flag to decide whether
  // they show.
  FadersAssigned = Assigned;
  if (Assigned && rec) {
    // The motors move to the row: their reports meanwhile are no input.
    SuspendSurfaceFaderInput(kBay);
    const std::string channelText = LCDChannelText();
    for (int s = 0; s < kBayStrips; ++s) {
      const int key = StripLCDKey(s + 1);
      // Each strip lets go of its former fader and display parts before it gets anything new,
      // including the strips the row does not use.
      AssignSurfaceFader(kBay, s, 0, nullptr);
      for (int part = 1; part <= 3; ++part) AssignSurfaceLCD(kBay, key, part, nullptr);
      SetSwitchLED(kBay, kStripLEDSwitchC + s, false);
      SetSwitchLED(kBay, kStripLEDSwitchD + s, false);
      // Strips 0, 1, 2 and 11 lie outside the row. They lose their switches and their text, except
      // that strip 2 shows the rack's name.
      if (s < kFirstRowStrip || s >= kFirstRowStrip + kColumns) {
        UnassignSurfaceSwitch(kBay, s);
        UnassignSurfaceSwitch(kBay, kLowerSwitch + s);
        int colour = 0;
        if (s == kNameStrip) {
          ShowLCDScribble(port, key, "FENNIK_RACK", false);
          SetLCDKeyColour(port, key, kNameColour);
          colour = kNameColour;
        } else {
          ClearLCDKey(kBay, key);
        }
        // The colours are noted in the surface record too, the same for lit and unlit here, since
        // these keys have no solo to show.
        rec->LCDColourOff[size_t(key)] = rec->LCDColourOn[size_t(key)] = uint8_t(colour);
        continue;
      }
      // Strip 3 is column 0 and strip 10 is column 7.
      const int col = s - kFirstRowStrip;
      tIndicator32* control = GetRowControl(col, AssignedRow);
      AssignSurfaceFader(kBay, s, 0, control);
      AssignSurfaceLCD(kBay, key, 3, control);
      // The "all" knobs stand for several bands and show no value.
      std::string value;
      tController* c = BoundController(control);
      // In column 0 just release shape and dynamics angle have a value of their own. It is taken
      // from the controller's output value, as text for the key.
      if (c && (col != 0 || control == ReleaseShapeKnob || control == KneeKnob))
        c->GetStringValue(true, value, c->OutputValue);
      const int colour = GetLCDColour(col, AssignedRow);
      ShowLCDValue(port, key, GetLCDName(col, AssignedRow), value, channelText, false, colour, 0);
      rec->LCDColourOff[size_t(key)] = uint8_t(colour);
      // A key turns to the solo colour when lit; the output strip keeps its own colour.
      rec->LCDColourOn[size_t(key)] = uint8_t(col == 7 ? colour : GetSoloLCDColour());
      // The upper switch solos a band and the lower one bypasses it. Column 0 has no solo, and its
      // lower switch bypasses all bands; the output column has neither.
      if (col == 0) {
        UnassignSurfaceSwitch(kBay, s);
        AssignSurfaceSwitch(kBay, kLowerSwitch + s, AllBypassButton);
      } else if (col == 7) {
        UnassignSurfaceSwitch(kBay, s);
        UnassignSurfaceSwitch(kBay, kLowerSwitch + s);
      } else {
        // The frame is used without a null test, so all six frames must have been placed. The
        // constructors of both rack types do that.
        TFennikRackBandFrame* f = BandFrames[size_t(BandOnStrip(col - 1))];
        AssignSurfaceSwitch(kBay, s, f->BandSoloButton);
        AssignSurfaceSwitch(kBay, kLowerSwitch + s, f->BandBypassButton);
      }
    }
  } else if (!Assigned) {
    // Gives back the eight strips of the row: fader, the control on the display key, and both
    // switches.
    for (int s = kFirstRowStrip; s < kFirstRowStrip + kColumns; ++s) {
      AssignSurfaceFader(kBay, s, 0, nullptr);
      AssignSurfaceLCD(kBay, StripLCDKey(s + 1), 3, nullptr);
      UnassignSurfaceSwitch(kBay, s);
      UnassignSurfaceSwitch(kBay, kLowerSwitch + s);
    }
  }
  // Comes after the strips are done and applies to both directions; the bay's displays are then
  // drawn again.
  HighlightAssignment(Assigned);
  if (bay) bay->DisplayBankLCDs();
}

void TFennikRackChannelForm::AllKnobValueChange(tIndicator32* Knob) {
  // Just the "all" knob of the row now on the bay may move the motor of the first row strip. While
  // a finger holds that fader the motor is left alone, as it would pull against the hand.
  if (!FadersAssigned || !Knob || Knob->HelpContext != AssignedRow) return;
  const tSurfaceAssignRec* rec = SurfaceRecord(kBay);
  // The "all" knob has no controller whose tally would move the motor.
  if (rec && !rec->FaderTouched(kFirstRowStrip)) SendFaderPosition(kBay, kFirstRowStrip, Knob->Value());
}

// Finds the key that goes with a knob under touch-turn, usually the bypass of the knob's band.
// Header 0 belongs to the "all" knobs, whose counterpart is the bypass of all bands; nullptr means
// there is no key to offer.
tIndicator32* TFennikRackChannelForm::GetAssociatedButton(uint32_t aRotaryMessageHeader) {
  if (aRotaryMessageHeader == 0) return AllBypassButton;
  const uint8_t parameter = uint8_t(aRotaryMessageHeader);
  const int32_t band = int32_t((aRotaryMessageHeader >> 16) & 0xFF);
  TFennikRackBandFrame* f = band < nBands ? BandFrames[size_t(band)] : nullptr;
  switch (parameter) {
    case frp::Frequency:
    case frp::Q:
      // A crossover's frequency and slope belong to no one band.
      return f && GenericGraph && GenericGraph->IsParametric(band) ? f->BandBypassButton : AllBypassButton;
    // Threshold is the one band parameter paired with the solo key, so that the band can be heard
    // while its threshold is set.
    case frp::Threshold: return f ? f->BandSoloButton : nullptr;
    case frp::DynAngle:
    case frp::ReleaseShape: return AllBypassButton;
    case frp::OutputTrim: return nullptr;
    default: return f ? f->BandBypassButton : nullptr;
  }
}

void TFennikRackChannelForm::TouchTurnTouch(tIndicator32* Control) {
  if (!ChannelFormHooks.SetTouchTurnControl) return;
  const uint8_t parameter = uint8_t(Control->MessageHeader());
  // The touched control may be a readout. For threshold and output trim the fader takes its place
  // below, so touching the number or the fader selects the same target.
  tIndicator32* target = Control;
  tVSlider32* fader = nullptr;
  auto* slider = dynamic_cast<tVSlider32*>(Control);
  gfx::TColor colour = slider ? slider->GradColour() : gfx::clWhite;
  if (parameter == frp::Threshold) {
    const int32_t band = int32_t((Control->MessageHeader() >> 16) & 0xFF);
    if (TFennikRackBandFrame* f = band < nBands ? BandFrames[size_t(band)] : nullptr) {
      fader = f->BandThresholdFader;
      // The threshold fader shows the band's colour through the band's knobs, so the colour for
      // the ring is taken from the gain knob.
      colour = f->BandGainKnob->GradColour();
    }
  } else if (parameter == frp::OutputTrim) {
    fader = OutputTrimFader;
    colour = OutputTrimFader->GradColour();
  }
  if (fader) target = fader;
  // A repeated touch on the current target would just send the same assignment again.
  if (ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.TouchTurnTarget(Screen) == target) return;
  // One fader at a time carries the touch-turn mark. Going to a knob leaves fader null, which also
  // clears the old mark.
  if (TouchTurnFader_ && TouchTurnFader_ != fader) {
    TouchTurnFader_->MarkColour = gfx::clWhite;
    TouchTurnFader_->Invalidate();
  }
  TouchTurnFader_ = fader;
  if (fader) {
    fader->MarkColour = kAssignedMark;
    fader->Invalidate();
  }
  ChannelFormHooks.SetTouchTurnControl(Screen, target, GetAssociatedButton(target->MessageHeader()));
  SetTouchTurnRing(colour);
}

void TFennikRackChannelForm::WndProc(sys::TMessage& msg) {
  // The base class handles the message first, so that LastControlPressed names the control this
  // touch is on.
  TChannelForm::WndProc(msg);
  // Acts on the start of a touch, found in the low byte of WParam; moves and releases have been
  // dealt with by the base class.
  if (msg.Msg != ui::UM_TOUCHSCREEN || !Channel || int(msg.WParam & 0xFF) != ui::tsTouch) return;
  tIndicator32* c = LastControlPressed;
  if (!c) return;
  const uint8_t parameter = uint8_t(c->MessageHeader());
  // Knobs and faders can be taken over, meters cannot. Of the readouts, those of threshold and
  // output trim count as well, as they stand for their faders.
  const bool turnable = dynamic_cast<tVSlider32*>(c) && !dynamic_cast<tVMeter32*>(c);
  const bool readout = dynamic_cast<tKXLabel32*>(c) && c->MessageHeader() != 0 &&
                       (parameter == frp::Threshold || parameter == frp::OutputTrim);
  if (!turnable && !readout) return;
  if (!TouchAssignsFaders()) {
    TouchTurnTouch(c);
    return;
  }
  // The row comes from the control's help context. Numbers outside the rows are ignored, and so is
  // the row already on the bay, which spares the motors a needless new assignment.
  const int32_t row = c->HelpContext;
  if (row < 0 || row >= kRows || (row == AssignedRow && FadersAssigned)) return;
  // The old row loses its marks while AssignedRow still names it; the new row is marked by
  // AssignFaders.
  HighlightAssignment(false);
  AssignedRow = row;
  AssignFaders(true);
}

namespace {
// The name's band part: a blank and the band's number on the panel for the
// band strips, " All" for the channel-wide column.
std::string BandText(const TFennikRackChannelForm& Form, int32_t aCol) {
  // Takes the number from the frame's caption, so the key and the panel agree: the first band
  // strip reads " P1" on a "Torvel 6" and " 1" on a "Quilla 6".
  if (aCol < 1 || aCol > TFennikRackChannelForm::nBands) return " All";
  const TFennikRackBandFrame* f = Form.BandFrames[size_t(Form.BandOnStrip(aCol - 1))];
  return f ? " " + f->BandNumberLabel->Caption() : std::string(" All");
}

// The names every rack type shares: rows 0 and 3 to 6, and column 7.
bool CommonLCDName(const TFennikRackChannelForm& Form, int32_t aCol, int32_t aRow, std::string& Name) {
  // True means the name is settled, even if it is empty for a place outside the table. False
  // leaves rows 1 and 2 to the rack type.
  if (aRow < 0 || aRow >= TFennikRackChannelForm::kRows || aCol < 0 || aCol >= TFennikRackChannelForm::kColumns) {
    Name.clear();
    return true;
  }
  if (aCol == 7) {
    Name = "OUTPUT";
    return true;
  }
  static constexpr std::array<const char*, TFennikRackChannelForm::kRows> kRowNames = {"THR",   "",    "",   "GAIN",
                                                                                      "RANGE", "ATT", "REL"};
  if (aRow == 1 || aRow == 2) return false;
  // Row 3 gives "GAIN P1" for the first band strip of a "Torvel 6" and "GAIN All" for column 0.
  Name = kRowNames[size_t(aRow)] + BandText(Form, aCol);
  return true;
}
}  // namespace

tIndicator32* TFennikRackC6ChannelForm::GetRowControl(int32_t aCol, int32_t aRow) const {
  // Rows 1 and 2 of the band strips are special to this type: the outer columns hold the bells,
  // the four between them the crossovers and their slope. All else comes from the shared layout.
  if ((aRow != 1 && aRow != 2) || aCol < 1 || aCol > 6) return TFennikRackChannelForm::GetRowControl(aCol, aRow);
  // The crossovers have one knob each in both rows; the bells a Q and a
  // frequency.
  switch (aCol) {
    case 1: return aRow == 1 ? BellQ1Knob : BellFrequency1Knob;
    case 2: return CrossoverLowKnob;
    case 3: return CrossoverMidKnob;
    case 4: return CrossoverHighKnob;
    case 5: return CrossoverQKnob;
    default: return aRow == 1 ? BellQ2Knob : BellFrequency2Knob;
  }
}

std::string TFennikRackC6ChannelForm::GetLCDName(int32_t aCol, int32_t aRow) const {
  std::string name;
  if (CommonLCDName(*this, aCol, aRow, name)) return name;
  if (aCol == 0) return aRow == 1 ? "R.SHAPE" : "DYN ANGLE";
  static constexpr std::array<const char*, 4> kCrossovers = {"X LOW", "X MID", "X HIGH", "X SLOPE"};
  // The order has to match GetRowControl: low, mid, high and slope on columns 2 to 5, in both
  // rows.
  if (aCol >= 2 && aCol <= 5) return kCrossovers[size_t(aCol - 2)];
  return (aRow == 1 ? "Q" : "FREQ") + BandText(*this, aCol);
}

int TFennikRackC6ChannelForm::GetLCDColour(int32_t aCol, int32_t aRow) const {
  // Columns 2 to 5 hold crossover controls in rows 1 and 2, not bands, so those rows have colours
  // of their own.
  static constexpr std::array<int, kColumns> kRowsOneAndTwo = {7, 18, 10, 10, 10, 7, 16, 25};
  static constexpr std::array<int, kColumns> kOtherRows = {25, 17, 1, 21, 5, 12, 16, 25};
  if (aCol < 0 || aCol >= kColumns) return 0;
  return (aRow == 1 || aRow == 2 ? kRowsOneAndTwo : kOtherRows)[size_t(aCol)];
}

void TFennikRackC6ChannelForm::ShowAssignedRowArrow() {
  const bool shown = FadersAssigned && TouchAssignsFaders();
  // Row 1 starts at the release shape knob, which has its own fixed arrow; the movable arrow
  // serves the other rows. One of the two is hidden each time, so an earlier row leaves no mark
  // behind.
  if (AssignedRow == 1) {
    AssignedRowArrow->SetVisible(false);
    AssignedRow1aArrow->SetVisible(shown);
  } else {
    AssignedRow1aArrow->SetVisible(false);
    PlaceRowArrow(shown);
  }
}

void TFennikRackC6ChannelForm::HighlightAssignment(bool IsAssigned) {
  // The base class marks the row and calls ShowAssignedRowArrow; the second arrow of row 1, beside
  // the first bell, is set here.
  TFennikRackChannelForm::HighlightAssignment(IsAssigned);
  AssignedRow1bArrow->SetVisible(AssignedRow == 1 && FadersAssigned && TouchAssignsFaders());
}

tIndicator32* TFennikRackF6ChannelForm::GetRowControl(int32_t aCol, int32_t aRow) const {
  // In rows 1 and 2 each band strip has its own quality and frequency knob, so this type needs no
  // special columns. A frame of another kind gives nullptr.
  if ((aRow != 1 && aRow != 2) || aCol < 1 || aCol > 6) return TFennikRackChannelForm::GetRowControl(aCol, aRow);
  auto* f = dynamic_cast<TFennikRackF6BandFrame*>(BandFrames[size_t(BandOnStrip(aCol - 1))]);
  if (!f) return nullptr;
  // Both arms need a common pointer type, hence the cast on the first.
  return aRow == 1 ? static_cast<tIndicator32*>(f->BandQKnob) : f->BandFrequencyKnob;
}

std::string TFennikRackF6ChannelForm::GetLCDName(int32_t aCol, int32_t aRow) const {
  std::string name;
  if (CommonLCDName(*this, aCol, aRow, name)) return name;
  if (aCol == 0) return aRow == 1 ? "R. SHAPE" : "DYN ANGLE";
  // With CommonLCDName having dealt with the other rows, this is row 1 or 2 of a band strip, for
  // example "FREQ 3".
  return (aRow == 1 ? "Q" : "FREQ") + BandText(*this, aCol);
}

int TFennikRackF6ChannelForm::GetLCDColour(int32_t aCol, int32_t aRow) const {
  static constexpr std::array<int, kColumns> kColours = {7, 17, 1, 21, 5, 12, 16, 25};
  if (aCol < 0 || aCol >= kColumns) return 0;
  // The output trim takes the dynamics-angle colour in the Q row.
  if (aCol == 7 && aRow == 1) return 7;
  return kColours[size_t(aCol)];
}

void TFennikRackF6ChannelForm::ShowAssignedRowArrow() {
  // The movable arrow goes to the release shape knob by itself in row 1, because GetRowControl
  // returns that knob for column 0. The fixed one beside the knob is therefore kept hidden.
  AssignedRow1aArrow->SetVisible(false);
  PlaceRowArrow(FadersAssigned && TouchAssignsFaders());
  if (auto* f = dynamic_cast<TFennikRackF6BandFrame*>(BandFrames[0])) f->AssignedRow1bArrow->SetVisible(AssignedRow == 1);
}
