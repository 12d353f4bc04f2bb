/*
 * Builds the small object picture and bars for one of four spatial processors and keeps the
 * picture and the hidden sliders in step. FirstExternalFrameKind picks the kind,
 * CreateExternalFrame makes the frame, and each constructor places the joystick first, because the
 * markers and the slider handlers reach through it. A slider's OnValueChange moves the knobs;
 * ExtJoystickChange goes the other way and writes the knobs' front-back values into the sliders.
 * JoystickFBSliderChanging is set during that write so that the position handlers do not answer
 * it. Front-back values are turned over on the way, 255 less the value, since the picture counts
 * from the top.
 */
#include "extcontrol/frames/ExternalFrames.h"

#include <cmath>
#include <string>

#include "console/sessions/ConsoleOptions.h"
#include "core/model/Channel.h"
#include "core/model/ControlID.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModuleTypes.h"
#include "extcontrol/frames/ObjectJoysticks.h"
#include "platform/gfx/Canvas.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"

namespace {

// Controllers of the external module that the frames show (parameters).
namespace ext {
// These numbers go into the message headers and into the controller library lookup, so a change
// here binds a control to another controller.
constexpr uint8_t StereoLink = 6;
constexpr uint8_t Pan = 10;       // rotary A: left-right, AFM X or distance
constexpr uint8_t Distance = 12;  // rotary B: front-back, AFM Y or azimuth
constexpr uint8_t Width = 14;     // rotary C (AFM render width, Meyer crossfade)
constexpr uint8_t Elevation = 16; // rotary D (AFM layer level, Meyer spread)
constexpr uint8_t SubLevel = 18;  // rotary E (AFM reverb, d&b En-Space, Meyer rate)
constexpr uint8_t RightPan = 20;
constexpr uint8_t RightDistance = 22;
constexpr uint8_t RightWidth = 24;
constexpr uint8_t RightElevation = 26;
constexpr uint8_t RightSubLevel = 28;
// Shares 22 with RightDistance, as SpaceMapB shares 24 with RightWidth. The Meyer frame has no
// right object, so one frame never carries both meanings.
constexpr uint8_t SpaceMapA = 22;  // Meyer texts
constexpr uint8_t SpaceMapB = 24;
}  // namespace ext

// The Meyer reports that change a SpaceMap name.
constexpr int kMeyerSpaceMapAReport = 22, kMeyerSpaceMapBReport = 23;

// Geometry inside the frame's 85-pixel column, 76 high.
constexpr int kStick = 64;  // the object picture, square
// With these values the bars below the picture start at row 67 (2 + 64 + 1) and the bars beside it
// at column 69 (2 + 64 + 3).
constexpr int kStickLeft = 2, kStickTop = 2;
constexpr int kBarTop = kStickTop + kStick + 1;
constexpr int kBarsLeft = kStickLeft + kStick + 3;
constexpr gfx::TColor kFieldColour = 0x302820;  // 0x00BBGGRR
constexpr gfx::TColor kGridColour = 0x605040;
constexpr gfx::TColor kCircleColour = 0x908070;
constexpr gfx::TColor kLISAMark = 0xC17100, kDnBMark = 0x4CB122;

// The parameter fills the low byte and the module the next one: Pan (10) in module 19 gives 10 +
// 19 * 256 = 4874.
uint32_t ExtHeader(uint8_t Parameter) { return uint32_t(Parameter) | uint32_t(mtExternal) << 8; }

// Returns nil when the library has no entry for the parameter or the entry has no seed; callers
// then leave the control's own curve alone.
const tResponseSeed* SeedOf(uint8_t Parameter) {
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(Parameter, mtExternal, 0, 0, 1));
  return lib ? lib->ResponseSeed : nullptr;
}

// Parameter 0 means a control without a controller, such as the background bevel: it gets neither
// a header nor a response curve.
template <class T>
T* Make(ui::TWinControl* Frame, const char* Name, int L, int T_, int W, int H, uint8_t Parameter = 0) {
  auto* c = new T(Frame);
  c->Name = Name;
  c->SetBounds(L, T_, W, H);
  c->SetParent(Frame);
  if (Parameter) {
    c->SetMessageHeader(ExtHeader(Parameter));
    if (const tResponseSeed* seed = SeedOf(Parameter)) c->SetResponseCurve(*seed);
  }
  return c;
}

// The object picture's back: a dark field with a grid, and the circle of
// reach where positions are distances.
gfx::TBitmap32 ObjectField(int W, int H, bool Circle) {
  gfx::TBitmap32 b(W, H);
  gfx::TCanvas c;
  c.SetTarget(&b);
  c.Brush.Style = gfx::TBrushStyle::bsSolid;
  c.Brush.Color = kFieldColour;
  c.FillRect(gfx::Bounds(0, 0, W, H));
  c.Pen.Color = kGridColour;
  // The lines lie at the quarters: 16, 32 and 48 for a 64-pixel field.
  for (int i = 1; i < 4; ++i) {
    c.MoveTo(W * i / 4, 0);
    c.LineTo(W * i / 4, H);
    c.MoveTo(0, H * i / 4);
    c.LineTo(W, H * i / 4);
  }
  if (Circle) {
    // With the solid brush still set, the ellipse would be filled and hide the grid.
    c.Brush.Style = gfx::TBrushStyle::bsClear;
    c.Pen.Color = kCircleColour;
    c.Ellipse(gfx::Bounds(0, 0, W, H));
  }
  return b;
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

tExternalType FirstExternalFrameKind(uint16_t ExternalOptions) {
  // The order of this list is the priority, not the order of the bits' arrival: options 0x50 hold
  // bits 4 and 6, and d&b (4) wins over Meyer (6).
  for (tExternalType k : {etLISA, etDnB, etAFM, etMeyer})
    if (ExternalOptions & (1u << k)) return k;
  return etNone;
}

TExternalFrame* CreateExternalFrame(tExternalType Kind, ui::TComponent* Owner) {
  switch (Kind) {
    case etLISA: return new TLISAExternalFrame(Owner);
    case etDnB: return new TDnBExternalFrame(Owner);
    case etAFM: return new TAFMExternalFrame(Owner);
    case etMeyer: return new TMeyerExternalFrame(Owner);
    // etNone, etOSC and etKlang end here, so the caller must be ready for nil.
    default: return nullptr;
  }
}

// --- TExternalFrame ------------------------------------------------------------------------

TExternalFrame::TExternalFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  SetBounds(0, 0, kDesignWidth, kDesignHeight);
  HelpContext = kHelpContext;
  BackgroundBevel = Make<tKXBevel32>(this, "BackgroundBevel", 0, 0, kDesignWidth, kDesignHeight);
  BackgroundBevel->SetColor(gfx::clBlack);
}

// Nil until the derived constructor has made its front-back carrier; the base constructor makes
// none.
tIndicator32* TExternalFrame::GetFBControl() { return ExtJoystickFBSlider; }

// The 4 by 4 size has no meaning, as the slider is hidden. It exists to receive a controller's
// value and to run OnValueChange.
tVSlider32* TExternalFrame::Carrier(const char* Name, uint8_t Parameter) {
  auto* s = Make<tVSlider32>(this, Name, 0, 0, 4, 4, Parameter);
  s->SetVisible(false);
  return s;
}

// Sets Joystick, which CustomRescale and the slider handlers use unchecked, so it has to come
// before them in a constructor. The stick's own header is that of Pan, so left-right needs no
// carrier unless the frame takes the header away again, as the AFM frame does.
tObjectJoystick* TExternalFrame::PlaceJoystick(tObjectJoystick* Stick, const char* Name, bool Circle) {
  Stick->Name = Name;
  Stick->SetBounds(kStickLeft, kStickTop, kStick, kStick);
  Stick->SetParent(this);
  Stick->SetMessageHeader(ExtHeader(ext::Pan));
  if (const tResponseSeed* seed = SeedOf(ext::Pan)) Stick->SetResponseCurve(*seed);
  Stick->SetBackGlyph(ObjectField(kStick, kStick, Circle));
  // Runs after the bounds are set, because the knob rectangles are worked out from the control's
  // measures.
  Stick->Resize();
  Stick->FlashColour = gfx::clWhite;
  Joystick = Stick;
  return Stick;
}

tWidthSlider* TExternalFrame::Bar(const char* Name, uint8_t Parameter, int Top, int Height) {
  return Make<tWidthSlider>(this, Name, kStickLeft, Top, kStick, Height, Parameter);
}

void TExternalFrame::ExtJoystickFBSliderValueChange(ui::TObject*) {
  // Without the flag, a value just written by the joystick would come straight back to it as a new
  // move.
  if (JoystickFBSliderChanging || !ExtJoystickFBSlider) return;
  Joystick->SetValueFB(255 - ExtJoystickFBSlider->Value());
}

void TExternalFrame::FBFromJoystick() {
  JoystickFBSliderChanging = true;
  // The exact inverse of the slider's handler: slider 200 puts the joystick at 55, and 55 writes
  // 200 back, so a round trip does not drift.
  ExtJoystickFBSlider->SetValue(255 - Joystick->ValueFB());
  JoystickFBSliderChanging = false;
}

// --- TStereoObjectFrame --------------------------------------------------------------------

void TStereoObjectFrame::PlaceObjectPair(const char* FrameName) {
  // The carriers are made here but the position handlers are not: L-ISA and AFM turn positions
  // into knob places differently and attach their own after this call.
  RightPanSlider = Carrier("RightPanSlider", ext::RightPan);
  RightDistanceSlider = Carrier("RightDistanceSlider", ext::RightDistance);
  SubLevelSlider = Carrier("SubLevelSlider", ext::SubLevel);
  RightSubLevelSlider = Carrier("RightSubLevelSlider", ext::RightSubLevel);
  StereoLinkButton = Make<tKXButton32>(this, "StereoLinkButton", 0, 0, 4, 4, ext::StereoLink);
  StereoLinkButton->SetVisible(false);
  StereoLinkButton->SetCurveMax(3);
  ElevationSlider = Make<tVSlider32>(this, "ElevationSlider", kBarsLeft, kStickTop, 8, kStick, ext::Elevation);
  // Starts 6 columns right of the left bar. At its mono width of 8 the left bar would cover
  // columns 69 to 76 and run into this one at 75; ShowStereo cuts it to 5, columns 69 to 73.
  RightElevationSlider =
      Make<tVSlider32>(this, "RightElevationSlider", kBarsLeft + 6, kStickTop, 5, kStick, ext::RightElevation);
  RightElevationSlider->SetVisible(false);
  WidthSlider = Bar((std::string(FrameName) + "WidthSlider").c_str(), ext::Width, kBarTop, 8);
  RightWidthSlider = Bar((std::string(FrameName) + "RightWidthSlider").c_str(), ext::RightWidth, kBarTop + 4, 5);
  RightWidthSlider->SetVisible(false);

  // Sub levels have no bar in these frames: they appear as the ring round each knob. The handler
  // looks up Joystick when it runs, so it must be set by then.
  SubLevelSlider->OnValueChange = [this](ui::TObject*) { Joystick->SetLeftSubLevel(SubLevelSlider->Value()); };
  RightSubLevelSlider->OnValueChange = [this](ui::TObject*) {
    Joystick->SetRightSubLevel(RightSubLevelSlider->Value());
  };
}

void TStereoObjectFrame::ShowStereo(bool Stereo, bool RightElevation) {
  Joystick->SetIsStereo(Stereo);
  WidthSlider->SetBounds(WidthSlider->Left(), WidthSlider->Top(), WidthSlider->Width(), Stereo ? 5 : 8);
  RightWidthSlider->SetVisible(Stereo);
  // Both conditions count: a kind without a right elevation bar passes false and keeps it hidden
  // in stereo too, though the slider still carries its controller.
  RightElevationSlider->SetVisible(RightElevation && Stereo);
  ElevationSlider->SetBounds(ElevationSlider->Left(), ElevationSlider->Top(), Stereo ? 5 : 8, ElevationSlider->Height());
}

void TStereoObjectFrame::DistancesFromJoystick() {
  // One hold covers both writes. The AFM handler reads all four position sliders at once, so if it
  // ran after the first write it would put the right knob back to its old distance.
  JoystickFBSliderChanging = true;
  ExtJoystickFBSlider->SetValue(255 - Joystick->ValueFB());
  RightDistanceSlider->SetValue(255 - Joystick->fRightDistance);
  JoystickFBSliderChanging = false;
}

// The frame's constructor calls this too, so Joystick must already be set. Mark2Pos is the mono
// value; the joystick makes it equal to Mark1Pos while it shows two objects.
void TStereoObjectFrame::CustomRescale() {
  Joystick->Mark1Pos = 5;
  Joystick->Mark2Pos = 10;
}

// --- L-ISA -----------------------------------------------------------------------------------

TLISAExternalFrame::TLISAExternalFrame(ui::TComponent* Owner) : TStereoObjectFrame(Owner) {
  // The name is set before PlaceObjectPair, which puts it in front of the bars' names, as in
  // "LISAExternalFrameWidthSlider".
  Name = "LISAExternalFrame";
  PlaceJoystick(new tLISAJoystick(this), "LISAExternalFrameJoystick", false);
  CustomRescale();
  Joystick->MarkColour = kLISAMark;
  Joystick->SetValue(127);
  ExtJoystickFBSlider = Carrier("ExtJoystickFBSlider", ext::Distance);
  PlaceObjectPair(Name.c_str());

  ExtJoystickFBSlider->OnValueChange = [this](ui::TObject* s) { ExtJoystickFBSliderValueChange(s); };
  RightDistanceSlider->OnValueChange = [this](ui::TObject*) {
    // Turned over like the left object's distance, and held off by the same flag, because
    // DistancesFromJoystick writes this slider too.
    if (!JoystickFBSliderChanging) Joystick->SetRightDistance(255 - RightDistanceSlider->Value());
  };
  // Needs no flag: ExtJoystickChange writes the distance carriers and not this one, so nothing
  // comes back. Left-right is not turned over.
  RightPanSlider->OnValueChange = [this](ui::TObject*) { Joystick->SetRightPan(RightPanSlider->Value()); };
  // A linked stereo source (3) moves its right object with the left one.
  StereoLinkButton->OnValueChange = [this](ui::TObject*) {
    // Link values 0 and 1 enable the right knob, 2 and 3 disable it. While the button's Tag is
    // zero the knob's state is left as it is.
    if (StereoLinkButton->Tag) Joystick->SetRightEnabled(StereoLinkButton->CurveValue() < 2);
  };
}

void TLISAExternalFrame::SetStereoMode(uint8_t aStereoMode) {
  ShowStereo(aStereoMode > 1, true);
}

void TLISAExternalFrame::ExtJoystickChange(ui::TObject*) {
  DistancesFromJoystick();
}

// --- d&b -------------------------------------------------------------------------------------

TDnBExternalFrame::TDnBExternalFrame(ui::TComponent* Owner) : TExternalFrame(Owner) {
  Name = "DnBExternalFrame";
  PlaceJoystick(new tDnBJoystick(this), "DnBExternalFrameJoystick", false);
  // Called within the constructor, this reaches the class's own override, so the markers are 4 and
  // 9 from the start.
  CustomRescale();
  Joystick->MarkColour = kDnBMark;
  ExtJoystickFBSlider = Carrier("ExtJoystickFBSlider", ext::Distance);
  WidthSlider = Bar("DnBExternalFrameWidthSlider", ext::Width, kBarTop, 8);
  // Stands where the stereo frames have their elevation bar and is visible, unlike their sub level
  // carriers. The joystick therefore gets no sub level here and draws no ring.
  EnSpaceSlider = Make<tVSlider32>(this, "EnSpaceSlider", kBarsLeft, kStickTop, 8, kStick, ext::SubLevel);
  ExtJoystickFBSlider->OnValueChange = [this](ui::TObject* s) { ExtJoystickFBSliderValueChange(s); };
}

void TDnBExternalFrame::ExtJoystickChange(ui::TObject*) {
  FBFromJoystick();
}

void TDnBExternalFrame::CustomRescale() {
  Joystick->Mark1Pos = 4;
  Joystick->Mark2Pos = 9;
}

// --- AFM -------------------------------------------------------------------------------------

TAFMExternalFrame::TAFMExternalFrame(ui::TComponent* Owner) : TStereoObjectFrame(Owner) {
  Name = "AFMExternalFrame";
  PlaceJoystick(new tAFMJoystick(this), "AFMExternalFrameJoystick", ConsoleOptions.AFMXYDAValue == 1);
  CustomRescale();
  Joystick->MarkColour = kLISAMark;
  ExtJoystickSlider = Carrier("ExtJoystickSlider", ext::Pan);
  ExtJoystickFBSlider = Carrier("ExtJoystickFBSlider", ext::Distance);
  PlaceObjectPair(Name.c_str());
  // The joystick itself carries no controller: the sliders do.
  Joystick->SetMessageHeader(0);

  // One handler serves all four sliders, since in distance and azimuth mode a change of either
  // value moves the knob on both axes. PlaceObjectPair must have run, as it makes the two right
  // sliders.
  for (tVSlider32* s : {ExtJoystickSlider, ExtJoystickFBSlider, RightPanSlider, RightDistanceSlider})
    s->OnValueChange = [this](ui::TObject*) {
      if (!JoystickFBSliderChanging) PositionFromSliders();
    };
  StereoLinkButton->OnValueChange = [this](ui::TObject*) {
    // Tests the button's raw value, where the L-ISA frame tests the curve value: here a value of 1
    // already disables the right knob.
    Joystick->SetRightEnabled(StereoLinkButton->Value() < 1);
  };
}

void TAFMExternalFrame::SetStereoMode(uint8_t aStereoMode) {
  ShowStereo(aStereoMode > 1, false);
}

void TAFMExternalFrame::PositionFromSliders() {
  // Distance and azimuth: distance 255 reaches the circle; azimuth 0 points
  // down and grows counter-clockwise.
  auto place = [](int first, int second, int& x, int& y) {
    if (ConsoleOptions.AFMXYDAValue == 1) {
      // Azimuth 0 to 255 spans the full circle, less 90 degrees so that 0 points down. Distance
      // 255 with azimuth 0 gives x 127, y 255, the bottom centre; azimuth 64 gives about 0.35
      // degrees, x 254, y 126, the right edge.
      const double b = (second * 360.0 / 255.0 - 90.0) * M_PI / 180.0;
      x = int(std::nearbyint(std::cos(b) * first / 2.0)) + 127;
      y = 127 - int(std::nearbyint(std::sin(b) * first / 2.0));
    } else {
      x = first;
      y = 255 - second;
    }
  };
  int x, y;
  place(ExtJoystickSlider->Value(), ExtJoystickFBSlider->Value(), x, y);
  Joystick->MoveStickTo(Clamp255(x), Clamp255(y));
  place(RightPanSlider->Value(), RightDistanceSlider->Value(), x, y);
  // MoveRightKnob takes steps, not a place, so the present values are subtracted: from 100 to 130
  // is a step of 30.
  Joystick->MoveRightKnob(Clamp255(x) - Joystick->fRightPan, Clamp255(y) - Joystick->fRightDistance);
}

void TAFMExternalFrame::ExtJoystickChange(ui::TObject*) {
  // The front-back carrier holds an azimuth in this mode, and writing 255 less the knob's Y into
  // it would replace an angle with a coordinate.
  if (ConsoleOptions.AFMXYDAValue == 1) return;  // the strip converts distance and azimuth itself
  DistancesFromJoystick();
}

// Mode decides only whether the circle is drawn. The two calls that follow read
// ConsoleOptions.AFMXYDAValue, so the option must hold the new mode before this is called.
void TAFMExternalFrame::XYDAValueUpdate(int Mode) {
  Joystick->SetBackGlyph(ObjectField(kStick, kStick, Mode == 1));
  PositionFromSliders();
  ExtJoystickChange(Joystick);
}

// --- Meyer SpaceMap ----------------------------------------------------------------------------

TMeyerExternalFrame::TMeyerExternalFrame(ui::TComponent* Owner) : TExternalFrame(Owner) {
  Name = "MeyerExternalFrame";
  PlaceJoystick(new tMeyerJoystick(this), "MeyerExternalFrameJoystick", false);
  CustomRescale();
  Joystick->MarkColour = kDnBMark;
  ExtJoystickFBSlider = Carrier("ExtJoystickFBSlider", ext::Distance);
  // Spread rides on the Elevation parameter and the crossfade on Width, so the constants' names do
  // not match the bars here. The two 4-pixel bars share the 8 rows that one width bar takes in
  // other frames.
  SpreadSlider = Bar("MeyerExternalFrameWidthSlider", ext::Elevation, kBarTop, 4);
  CrossfadeSlider = Make<tHSlider32>(this, "CrossfadeSlider", kStickLeft, kBarTop + 4, kStick, 4, ext::Width);
  // Shortened to rows 14 to 53 to leave room for the name labels, which take rows 2 to 11 above
  // and 56 to 65 below.
  RateSlider = Make<tVSlider32>(this, "RateSlider", kBarsLeft, kStickTop + 12, 8, kStick - 24, ext::SubLevel);
  MeyerSpaceMapNameA = Make<tKXLabel32>(this, "MeyerSpaceMapNameA", kBarsLeft - 2, kStickTop, 16, 10, ext::SpaceMapA);
  MeyerSpaceMapNameB =
      Make<tKXLabel32>(this, "MeyerSpaceMapNameB", kBarsLeft - 2, kStickTop + kStick - 10, 16, 10, ext::SpaceMapB);
  // The names are the processor's: shown whole, whatever they hold.
  MeyerSpaceMapNameA->ValueAltersText = false;
  MeyerSpaceMapNameB->ValueAltersText = false;
  ExtJoystickFBSlider->OnValueChange = [this](ui::TObject* s) { ExtJoystickFBSliderValueChange(s); };
}

void TMeyerExternalFrame::ExtJoystickChange(ui::TObject*) {
  FBFromJoystick();
}

void TMeyerExternalFrame::CustomRescale() {
  Joystick->Mark1Pos = 4;
  Joystick->Mark2Pos = 9;
}

void TMeyerExternalFrame::InitMeyerSpaceMapData(tConsoleList* Channel) {
  // A nil list or one that is not a channel yields nil here, and the labels keep their captions.
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  MeyerSpaceMapNameA->SetCaption(ch->DataRec.MeyerExternalControlRec.SpaceMapAName);
  MeyerSpaceMapNameB->SetCaption(ch->DataRec.MeyerExternalControlRec.SpaceMapBName);
}

void TMeyerExternalFrame::updatecontrols(int Index, tConsoleList* Channel) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  // The index is a report number, not a parameter: name B is reported as 23 although its label
  // carries parameter 24. Other indexes, and labels whose Tag is zero, are passed over.
  if (Index == kMeyerSpaceMapAReport && MeyerSpaceMapNameA->Tag)
    MeyerSpaceMapNameA->SetCaption(ch->DataRec.MeyerExternalControlRec.SpaceMapAName);
  else if (Index == kMeyerSpaceMapBReport && MeyerSpaceMapNameB->Tag)
    MeyerSpaceMapNameB->SetCaption(ch->DataRec.MeyerExternalControlRec.SpaceMapBName);
}
