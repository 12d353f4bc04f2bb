/*
 * Builds the output strips for aux and matrix channels, and a small frame with two equaliser keys.
 * The shared constructor lays out a strip from top to bottom around a meter block whose height the
 * derived frame passes in, creating six meter columns at once. PositionMeters then moves, narrows
 * or removes columns for the channel's width, so it works from the designed positions and runs
 * after construction. Meters, Overs and MeterLabels are indexed by the same column number, and an
 * entry can be null once its column has been removed. Derived constructors hide or add controls
 * and finish with FitCaptions.
 */
#include "screens/strips/OutputFrames.h"

#include <string>

#include "core/model/ChannelTypes.h"
#include "core/model/ControlID.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModuleTypes.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/Rotary32.h"

namespace {

// Header 0 means that the control gets no message header, so it is left without one rather than
// given an empty one.
template <class T>
T* FramePlace(ui::TWinControl* Frame, const std::string& Name, int L, int T_, int W, int H, uint32_t Header = 0) {
  auto* c = new T(Frame);
  c->Name = Name;
  c->SetBounds(L, T_, W, H);
  c->SetParent(Frame);
  if (Header) c->SetMessageHeader(Header);
  return c;
}

tKXLabel32* FrameText(ui::TWinControl* F, const std::string& Name, const char* Caption, int L, int T_, int W, int H = 12,
                 uint32_t Header = 0) {
  auto* c = FramePlace<tKXLabel32>(F, Name, L, T_, W, H, Header);
  if (Caption) c->SetCaption(Caption);
  return c;
}

// Maximum is the highest value, not the number of states: the keys made with 15 are given 16
// glyphs. A null Caption leaves the text unset.
tKXButton32* FrameKey(ui::TWinControl* F, const char* Name, const char* Caption, int L, int T_, int W, int H,
                 uint32_t Header = 0, int Maximum = 1) {
  auto* b = FramePlace<tKXButton32>(F, Name, L, T_, W, H, Header);
  b->SetLatching(true);
  b->SetCurveMax(float(Maximum));
  if (Caption) b->SetCaption(Caption);
  return b;
}

// Makes an invisible one-pixel control that exists for its header and its value, 0 to 255. Code
// reacts to it through OnValueChange or reads the value, not through anything drawn.
tKXButton32* HiddenTally(ui::TWinControl* F, const char* Name, int L, uint32_t Header) {
  auto* b = FramePlace<tKXButton32>(F, Name, L, 0, 1, 1, Header);
  b->SetVisible(false);
  b->SetCurveMax(255);
  return b;
}

// The meter block of the design: columns left to right, their lefts and
// widths, and the meter labels' captions.
struct tColumnDesign {
  // Despite its name this goes at the front of a component name: "Left" with the prefix "Aux"
  // gives "LeftAuxMeter", and the label is "LeftMeterLabel".
  const char* Suffix;
  // The whole component name of the over lamp; no prefix is added.
  const char* Over;
  int Left, Width;
  // Null for a column without a text label; the sub column has a small symbol in its place.
  const char* Label;
};
// The rows must stand in the order of tColumn, since the row number is used as the column index in
// the three control arrays.
constexpr tColumnDesign kColumnDesigns[TOutputSectionFrame::kColumns] = {
    {"Left", "LeftOverIndicator", 21, 9, "L"},           {"Centre", "CentreOverIndicator", 37, 9, "C"},
    {"Right", "RightOverIndicator", 53, 9, "R"},         {"Surround", "SurroundOverIndicator", 69, 9, "Sl"},
    {"SurroundR", "SurroundROverIndicator", 62, 7, "Sr"}, {"Sub", "SubOverIndicator", 78, 7, nullptr},
};
// Narrow columns of the surround layouts, and the column lefts of the
// surround widths: centre, right, surround left, surround right, sub.
constexpr int kNarrowColumn = 7;
// The left column is not listed because it stays at 21. With this table the screen order is left,
// right, centre, sub, surround left, surround right; with the next one it is left, centre, right,
// surround left, surround right, sub.
constexpr int kSurround6Lefts[5] = {42, 30, 62, 71, 50};
constexpr int kSurround8Lefts[5] = {34, 50, 58, 66, 74};
// Quad: the centre and right columns, each label a pixel right of its
// meter, and the single surround label.
constexpr int kQuadCentre = 55, kQuadRight = 35, kQuadSurroundLabel = 71;
// Rows of the frame: the over lamps above the meters, the labels below.
constexpr int kMeterTop = 92, kOverHeight = 6, kOverGap = 1, kLabelHeight = 10;
// An over lamp unlit.
constexpr gfx::TColor kOverUnlit = 0x00003F;
constexpr int kSubSymbolSize = 5;
// The output-safe colour of "Out:": dark red (R 216).
constexpr gfx::TColor kOutputSafeColour = 216;
// The talk dim's straight law.
constexpr float kTalkDimMin = -40, kTalkDimMax = 0;

// Looks up the response of the aux talk level in the controller library. Returns null when there
// is no entry, and the caller then leaves the rotary's curve as it is.
const tResponseSeed* TalkLevelSeed() {
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(30, mtFader, 0, 0, cgAuxOutputs));
  return lib ? lib->ResponseSeed : nullptr;
}

}  // namespace

// Talk marks the aux frame: it gives safe and gang a row of their own and selects the aux way of
// centring narrow meters in PositionMeters. MeterPrefix goes into the meters' component names.
TOutputSectionFrame::TOutputSectionFrame(ui::TComponent* Owner, const char* aName, int Height, int MeterHeight,
                                         bool Talk, const char* MeterPrefix)
    : ui::TFrame(Owner) {
  Name = aName;
  IsAuxFrame = Talk;
  SetBounds(0, 0, kWidth, Height);
  BackgroundBevel = FramePlace<tKXBevel32>(this, "BackgroundBevel", 0, 0, kBackgroundWidth, Height);
  BackgroundBevel->SetNumGlyphs(1);
  UnfoldButton = FrameKey(this, "UnfoldButton", "unfold", 7, 2, 70, 14);
  // Lies exactly over UnfoldButton, so a frame that wants the unfold key in view has to hide this
  // one, as the aux frame does.
  AuxSendsButton = FrameKey(this, "AuxSendsButton", "aux sends", 7, 2, 70, 14);
  MultiLinkButton = FrameKey(this, "MultiLinkButton", "LINK", 35, 40, 40, 14, StripHeader(12, mtFader), 15);
  MultiLinkButton->SetNumGlyphs(16);
  ChannelLabel = FrameText(this, "ChannelLabel", nullptr, 2, 18, 81, 14, StripHeader(255, mtBussTrim));
  ChannelLabel->SetAlignment(ui::TAlignment::taCenter);
  MuteButton = FrameKey(this, "MuteButton", "MUTE", 4, 35, 37, 16, StripHeader(34, mtFader));
  KillButton = FrameKey(this, "KillButton", "HARD", 44, 35, 37, 16, StripHeader(2, mtFader));
  HardMuteBevel = FramePlace<tKXBevel32>(this, "HardMuteBevel", 42, 33, 41, 20);
  FaderTotReadout = FrameText(this, "FaderTotReadout", "0.0", 16, 54, 36, 12, StripHeader(8, mtFader));
  FaderTotReadout->SetAlignment(ui::TAlignment::taRightJustify);
  FaderTotdBLabel = FrameText(this, "FaderTotdBLabel", "dB", 54, 54, 16);
  OutputLabel = FrameText(this, "OutputLabel", "Out:", 2, 68, 22);
  OutputRouteLabel = FrameText(this, "OutputRouteLabel", nullptr, 24, 68, 59, 12, StripHeader(254, mtOutputRouting));

  const std::string prefix = MeterPrefix;
  const int overTop = kMeterTop - kOverHeight - kOverGap;
  // The rows below hang from this value, so a taller meter pushes them down. A meter height of 125
  // gives labels at 92 + 125 + 1 = 218 and the first key row at 230; a height of 177 gives 270 and
  // 282.
  const int labelTop = kMeterTop + MeterHeight + 1;
  for (int c = 0; c < kColumns; ++c) {
    const tColumnDesign& d = kColumnDesigns[c];
    Meters[size_t(c)] = FramePlace<tVMeter32>(this, d.Suffix + prefix + "Meter", d.Left, kMeterTop, d.Width, MeterHeight);
    // A lamp drawn in its own colours, as the input strip's over lamps.
    auto* over = FramePlace<tKXButton32>(this, d.Over, d.Left, overTop, d.Width, kOverHeight);
    over->ControlType = ctIndicator;
    Overs[size_t(c)] = over;
    Overs[size_t(c)]->SetVisible(false);
    // The over lamps only show; a touch goes to what lies under them.
    Overs[size_t(c)]->TouchRect = {};
    Overs[size_t(c)]->SetNumGlyphs(2);
    Overs[size_t(c)]->SetCurveMax(1);
    // Unlit dark red, lit red, as the meters' top segment.
    Overs[size_t(c)]->SetColor(kOverUnlit);
    Overs[size_t(c)]->SetActiveColour(gfx::clRed);
    // The label pointer stays null for the sub column, so code that touches MeterLabels has to
    // test it even before a column is removed.
    if (d.Label) {
      MeterLabels[size_t(c)] = FrameText(this, std::string(d.Suffix) + "MeterLabel", d.Label, d.Left, labelTop, d.Width,
                                    kLabelHeight);
      MeterLabels[size_t(c)]->SetBorderSize(0);
    }
  }
  // The left column alone gets its headers here.
  Meters[colLeft]->SetMessageHeader(StripHeader(64, mtOutputRouting));
  Overs[colLeft]->SetMessageHeader(StripHeader(72, mtOutputRouting));
  // These two columns start hidden, since they overlap or crowd the designed four. PositionMeters
  // shows them for widths of five and more.
  for (tColumn c : {colSurroundR, colSub}) Meters[c]->SetVisible(false);
  MeterLabels[colSurroundR]->SetVisible(false);
  // One pixel in from the meter's left centres the five-pixel symbol under the seven-pixel sub
  // meter. MoveColumn keeps the same offset.
  SubMeterSymbol = FramePlace<tIndicator32>(this, "SubMeterBlackSymbol", kColumnDesigns[colSub].Left + 1, labelTop + 2,
                                       kSubSymbolSize, kSubSymbolSize);
  SubMeterSymbol->SetNumGlyphs(2);
  SubMeterSymbol->SetCurveMax(1);
  SubMeterSymbol->SetVisible(false);
  SubMeterSymbol->TouchRect = {};
  MeterScale = CreateMeterScale(Meters[colLeft], false);
  if (MeterScale) MeterScale->SetLeft(MeterScale->Left() - 1);

  // The rows under the meters: safe and gang (the aux frame's), control
  // groups, the effect keys.
  int row = labelTop + kLabelHeight + 2;
  SafeButton = FrameKey(this, "SafeButton", "SAFE|SAFED", 4, row, 37, 16, StripHeader(240, mtFader));
  GangButton = FrameKey(this, "GangButton", "GANG", 44, row, 37, 16, StripHeader(5, mtFader), 15);
  GangButton->SetNumGlyphs(16);
  // Without this step the control group texts share the row of the safe and gang keys, which is
  // why the matrix frames hide those two.
  if (Talk) row += 18;
  CGLabel = FrameText(this, "CGLabel", "CG:", 2, row, 18);
  ControlGroupsLabel = FrameText(this, "ControlGroupsLabel", nullptr, 20, row, 63, 12, StripHeader(27, mtFader));
  row += 14;
  CGMuteButton = FrameKey(this, "CGMuteButton", "CG mute", 4, row, 77, 14, StripHeader(28, mtFader));
  // The control groups mute it; the operator does not.
  CGMuteButton->UseMouse = false;
  CGMuteButton->TouchRect = {};
  row += 16;
  FXOutputButton = FrameKey(this, "FXOutputButton", "    output", 7, row, 70, 16);
  ExternalButton = FrameKey(this, "ExternalButton", "ext", 7, row, 35, 16);
  ExternalButton->SetVisible(false);
  ExternalButton->SetEnabled(false);
  FXOutputButton->OnRelease = [this](ui::TObject* s) { FXOutputButtonRelease(s); };
  ExternalButton->OnRelease = [this](ui::TObject* s) { FXOutputButtonRelease(s); };
  SectionLabel = FrameText(this, "SectionLabel", nullptr, 2, row, 81);
  SectionLabel->SetVisible(false);
  SectionLabel->SetEnabled(false);
  // Stays invisible; a change of its value recolours the "Out:" text through the handler set on
  // the next line.
  OutputSafeTallyButton = HiddenTally(this, "OutputSafeTallyButton", 90, StripHeader(249, mtFader));
  OutputSafeTallyButton->OnValueChange = [this](ui::TObject* s) { OutputSafeTallyButtonValueChange(s); };
  FaderSafeTallyButton = HiddenTally(this, "FaderSafeTallyButton", 92, StripHeader(246, mtFader));
  HardMuteBevel->SetVisible(false);
  MultiLinkButton->SetVisible(false);
  MultiLinkButton->SetEnabled(false);
}

// Takes a column out of use. With RetainUnusedMeters the controls are hidden and their pointers
// stay valid; otherwise they are deleted and the members set to null, which the null tests
// elsewhere rely on. The sub symbol goes with its column whatever Label says. Nothing here makes a
// deleted column again.
void TOutputSectionFrame::Remove(tColumn Column, bool Label) {
  auto drop = [this](auto*& Control) {
    // The parameter is a reference to the pointer, so that clearing it clears the array entry or
    // member itself. The early return makes a second removal harmless.
    if (!Control) return;
    if (RetainUnusedMeters) {
      Control->SetVisible(false);
    } else {
      delete Control;
      Control = nullptr;
    }
  };
  drop(Meters[Column]);
  drop(Overs[Column]);
  if (Label) drop(MeterLabels[Column]);
  if (Column == colSub) drop(SubMeterSymbol);
}

// Moves whatever is left of a column; the label has its own left because quad sets it a pixel to
// the right. Null entries are skipped.
void TOutputSectionFrame::MoveColumn(tColumn Column, int Left, int LabelLeft) {
  if (tVMeter32* m = Meters[Column]) m->SetLeft(Left);
  if (tIndicator32* o = Overs[Column]) o->SetLeft(Left);
  if (tKXLabel32* l = MeterLabels[Column]) l->SetLeft(LabelLeft);
  if (Column == colSub && SubMeterSymbol) SubMeterSymbol->SetLeft(Left + 1);
}

// Fits the columns to stMode signals. OffsetMono applies to frames other than aux with one or two
// signals and keeps the left meter at its designed place. RetainUnusedMeters must be set before
// the call, as the unused columns are dropped here.
void TOutputSectionFrame::PositionMeters(int stMode, bool OffsetMono) {
  // A repeat of the same mode has to do nothing because some moves are relative: a second pass
  // with mode 7 would shift the scale another three pixels.
  if (stMode == PositionedMetersToMode) return;
  PositionedMetersToMode = uint8_t(stMode);
  if (stMode >= 5) {
    // Six columns in the background's width: the four designed wide ones
    // narrow to the sub meter's width.
    for (tColumn c : {colLeft, colCentre, colRight, colSurround}) {
      if (tVMeter32* m = Meters[c]) m->SetWidth(kNarrowColumn);
      if (tIndicator32* o = Overs[c]) o->SetWidth(kNarrowColumn);
      // Labels are two pixels wider than their meters, 9 against 7, to leave room for two-letter
      // captions such as "Sl".
      if (tKXLabel32* l = MeterLabels[c]) l->SetWidth(kNarrowColumn + 2);
    }
    const int* lefts = stMode >= 7 ? kSurround8Lefts : kSurround6Lefts;
    const tColumn order[5] = {colCentre, colRight, colSurround, colSurroundR, colSub};
    for (int i = 0; i < 5; ++i) MoveColumn(order[i], lefts[i], lefts[i]);
    if (tKXLabel32* l = MeterLabels[colSurroundR]) l->SetWidth(kNarrowColumn + 2);
    if (stMode >= 7 && MeterScale) MeterScale->SetLeft(MeterScale->Left() - 3);
    // The casts give meters, labels and the symbol one common type for the list. The over lamps
    // are not in it and keep their own visibility.
    for (tIndicator32* c : {static_cast<tIndicator32*>(Meters[colSurroundR]),
                            static_cast<tIndicator32*>(MeterLabels[colSurroundR]),
                            static_cast<tIndicator32*>(Meters[colSub]), SubMeterSymbol})
      if (c) c->SetVisible(true);
    return;
  }
  // Quad runs left 21, right 35, centre 55 and surround 69. The surround meter does not move; its
  // label goes to 71 and reads "S", as one column now serves for the surround.
  if (stMode == 4) {
    MoveColumn(colCentre, kQuadCentre, kQuadCentre + 1);
    MoveColumn(colRight, kQuadRight, kQuadRight + 1);
    if (tKXLabel32* l = MeterLabels[colSurround]) {
      l->SetLeft(kQuadSurroundLabel);
      l->SetCaption("S");
    }
    Remove(colSurroundR, true);
    Remove(colSub, true);
    return;
  }
  // Widths up to three need no surround. The surround right and sub columns are not touched here
  // and remain as the constructor left them, hidden.
  Remove(colSurround, true);
  if (stMode < 3) {
    tVMeter32* left = Meters[colLeft];
    tVMeter32* centre = Meters[colCentre];
    tKXLabel32* leftLabel = MeterLabels[colLeft];
    if (IsAuxFrame) {
      if (left && centre) {
        // The shift is taken before the left meter moves, because scale and label must travel by
        // the same amount. From the design it is 37 - 21 = 16, so a stereo pair ends up at 37 and
        // 53.
        const int shift = centre->Left() - left->Left();
        if (MeterScale) MeterScale->SetLeft(MeterScale->Left() + shift);
        if (leftLabel) leftLabel->SetLeft(leftLabel->Left() + shift);
        left->SetLeft(centre->Left());
        if (Overs[colLeft] && Overs[colCentre]) Overs[colLeft]->SetLeft(Overs[colCentre]->Left());
      }
    } else {
      if (OffsetMono) {
        if (leftLabel) leftLabel->SetAlignment(ui::TAlignment::taCenter);
      } else if (left && centre) {
        if (leftLabel && MeterLabels[colCentre]) leftLabel->SetLeft(MeterLabels[colCentre]->Left());
        left->SetLeft(centre->Left());
        if (Overs[colLeft] && Overs[colCentre]) Overs[colLeft]->SetLeft(Overs[colCentre]->Left());
      }
      // The scale is placed from the meter's final left, with one pixel between them, so this
      // comes after the move above and holds for both the offset and the centred case.
      if (MeterScale && left) MeterScale->SetLeft(left->Left() - MeterScale->Width() - 1);
    }
    // The centre column goes last, since its position served as the target for the left one.
    Remove(colCentre, true);
  }
  // One signal has already been through the block above, so just the right column remains to be
  // dropped. The lone meter needs no letter.
  if (stMode == 1) {
    Remove(colRight, true);
    if (tKXLabel32* l = MeterLabels[colLeft]) l->SetCaption("");
  }
}

void TOutputSectionFrame::SetMeterStandard(int aStandard) {
  if (MeterScale) MeterScale->SwitchMeterStandard(aStandard);
  // Removed columns are null and skipped; columns kept hidden are recoloured with the rest.
  for (tVMeter32* m : Meters)
    if (m) SetMeterStandardColours(m, aStandard);
}

// Any value other than zero counts as safe and turns the text dark red; zero returns it to black.
// Invalidate requests the redraw that shows the new colour.
void TOutputSectionFrame::OutputSafeTallyButtonValueChange(ui::TObject*) {
  OutputLabel->Font.Color = OutputSafeTallyButton->Value() ? kOutputSafeColour : gfx::clBlack;
  OutputLabel->Invalidate();
}

// FrameKey makes keys latching, so a press would leave the value at 1; setting it to 0 on release
// undoes that. The external key's release comes here too, and the sender is not looked at.
void TOutputSectionFrame::FXOutputButtonRelease(ui::TObject*) {
  // The effect panel opens from the press; the key itself never stays lit.
  FXOutputButton->SetValue(0);
}

TAuxOutputVorneFrame::TAuxOutputVorneFrame(ui::TComponent* Owner)
    : TOutputSectionFrame(Owner, "AuxOutputFrame", kHeight, 125, true, "Aux") {
  AuxSendsButton->SetVisible(false);
  AuxSendsButton->SetEnabled(false);
  // The talk section at the foot of the frame: the key beside its title,
  // the level and dim rotaries at the sides with their readouts between
  // them, their names underneath.
  const int top = kHeight - 47;
  TalkLabel = FrameText(this, "TalkLabel", "talk", 2, top, 30, 12);
  TalkToAuxButton = FrameKey(this, "TalkToAuxButton", "TALK", 44, top, 38, 13, StripHeader(31, mtFader));
  TalkSendGain = FramePlace<tRotary32>(this, "TalkSendGain", 2, top + 14, 22, 22, StripHeader(30, mtFader));
  // The talk level follows the console's level law, the dim a straight
  // line.
  if (const tResponseSeed* seed = TalkLevelSeed()) TalkSendGain->SetResponseCurve(*seed);
  // Carries the same header as the rotary beside it, so knob and readout stand for one value; the
  // dim pair does likewise.
  TalkSendReadout = FrameText(this, "TalkSendReadout", "0.0", 25, top + 14, 22, 11, StripHeader(30, mtFader));
  tKXLabel32* dB = FrameText(this, "TalkSenddBLabel", "dB", 47, top + 14, 13, 11);
  TalkDimGain = FramePlace<tRotary32>(this, "TalkDimGain", 61, top + 14, 22, 22, StripHeader(32, mtFader));
  TalkDimGain->SetCurveMin(kTalkDimMin);
  TalkDimGain->SetCurveMax(kTalkDimMax);
  TalkDimGain->SetCurveType(cv_Lin);
  TalkDimReadout = FrameText(this, "TalkDimReadout", "0.0", 25, top + 26, 22, 11, StripHeader(32, mtFader));
  tKXLabel32* level = FrameText(this, "TalkLevelLabel", "level", 2, top + 37, 27, 10);
  tKXLabel32* dim = FrameText(this, "TalkDimLabel", "dim", 58, top + 37, 27, 10);
  // The names stand on the background without a box, so that their faces
  // can be as large as their room allows.
  for (tKXLabel32* l : {dB, level, dim}) l->SetBorderSize(0);
  // The rotaries share the background: the level takes the left half, the
  // dim the right half, both over the whole height of the two.
  const int half = kBackgroundWidth / 2;
  // Touch rectangles are relative to their own control, hence the subtraction of Left. With the
  // level rotary at 2 its area starts at -2, which is the frame's x 0. Both rotaries must have
  // their final bounds before this point.
  TalkSendGain->TouchRect = {0 - TalkSendGain->Left(), 0, half - TalkSendGain->Left(), TalkDimGain->Height()};
  TalkDimGain->TouchRect = {half - TalkDimGain->Left(), 0, kBackgroundWidth - TalkDimGain->Left(),
                            TalkSendGain->Height()};
  // The talk key is worked from the surface key, never from the screen.
  for (const char* n : {"TalkLabel", "TalkSendReadout", "TalkSenddBLabel", "TalkLevelLabel", "TalkDimReadout",
                        "TalkDimLabel", "TalkToAuxButton"})
    if (auto* c = dynamic_cast<tIndicator32*>(FindComponent(n))) c->TouchRect = {};
  // Runs last so that the talk controls, with their borders already removed, are there to be
  // fitted. The base constructor does not do this, so a new derived frame has to.
  FitCaptions(this);
}

TMatrixOutputVorneFrame::TMatrixOutputVorneFrame(ui::TComponent* Owner)
    : TOutputSectionFrame(Owner, "MatrixOutputFrame", kHeight, 177, false, "Matrix") {
  // Both keys would cover the control group row, as this frame passes false for Talk. They are
  // disabled as well as hidden.
  for (tKXButton32* b : {SafeButton, GangButton}) {
    b->SetVisible(false);
    b->SetEnabled(false);
  }
  FitCaptions(this);
}

// The tall form of the matrix strip: meters of 219 pixels put the labels at 312 and the control
// group row at 324. The frame name equals that of the shorter form, while the meters are told
// apart by their prefix, as in "LeftMatrixLargeMeter".
TMatrixOutputFrame::TMatrixOutputFrame(ui::TComponent* Owner)
    : TOutputSectionFrame(Owner, "MatrixOutputFrame", kHeight, 219, false, "MatrixLarge") {
  for (tKXButton32* b : {SafeButton, GangButton}) {
    b->SetVisible(false);
    b->SetEnabled(false);
  }
  FitCaptions(this);
}

TEQPrePostFrame::TEQPrePostFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "FiltersPFrame";
  SetBounds(0, 0, TOutputSectionFrame::kBackgroundWidth, 52);
  BackgroundBevel = FramePlace<tKXBevel32>(this, "BackgroundBevel", 0, 0, TOutputSectionFrame::kBackgroundWidth, 52);
  BackgroundBevel->SetNumGlyphs(1);
  // The two keys fill the 52 pixels as 4 to 25 and 27 to 48, leaving a margin of four. The first
  // carries a message header; the second is made without one.
  EQPreInsertButton = FrameKey(this, "EQPreInsertButton", "eq bands 1-4", 4, 4, 77, 21, StripHeader(123, mtEQ));
  EQPostInsertButton = FrameKey(this, "EQPostInsertButton", "eq bands 5-8", 4, 27, 77, 21);
  FitCaptions(this);
}
