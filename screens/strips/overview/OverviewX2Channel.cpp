/*
 * Builds the double-size overview tile out of the base tile: the constructor enlarges the
 * inherited controls, replaces the fader, meters and lamps with larger ones and adds four
 * threshold marks. The replacements go into the base class's own pointers, so inherited code works
 * on them unchanged. For a group buss wider than stereo, SetChannel makes one dynamics input and
 * one gain-reduction meter per leg before the base class binds the channel.
 * ReconnectDynamicsMeters then gives these meters their headers, and ShowDynamics shows them
 * instead of the ordinary ones. Whether the two lists of per-leg meters are empty decides which
 * set is in use.
 */
#include <algorithm>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "screens/strips/overview/OverviewChannel.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"

namespace {

constexpr uint8_t kX2Dynamics = 5;
// These headers name only the control within a strip; ReconnectDynamicsMeters puts a channel ID
// into the upper 16 bits.
constexpr uint32_t kX2DynInLeft = StripHeader(48, kX2Dynamics), kX2DynInRight = StripHeader(52, kX2Dynamics);
constexpr uint32_t kX2DynGR = StripHeader(12, kX2Dynamics);

// Makes a hidden meter owned by the form. One of three pixels or less gets no border, which would
// take up most of its width.
tVMeter32* X2Meter(ui::TForm* f, const char* name, uint32_t header, int l, int t, int w, int h) {
  auto* m = new tVMeter32(f);
  m->Name = name;
  m->ControlType = ctMeter;
  if (w <= 3) m->SetBorderSize(0);
  m->SetMessageHeader(header);
  m->SetBounds(l, t, w, h);
  m->SetVisible(false);
  m->SetParent(f);
  return m;
}

tIndicator32* X2Lamp(ui::TForm* f, const char* name, uint32_t header, int l, gfx::TColor c, int glyphs = 2) {
  auto* i = new tIndicator32(f);
  i->Name = name;
  i->SetNumGlyphs(uint16_t(glyphs));
  i->SetActiveColour(c);
  i->SetMessageHeader(header);
  i->SetBounds(l, 238, 7, 7);
  i->SetVisible(false);
  i->SetParent(f);
  return i;
}

// A threshold mark: a slider that draws only its knob.
tVSlider32* ThresholdMark(ui::TForm* f, const char* name, uint32_t header) {
  auto* s = new tVSlider32(f);
  s->Name = name;
  s->ControlType = ctVSlider;
  s->SetCurveType(cv_Lin);
  // The mark stands between the dynamics meters: x 9 to 15, with the input meter ending at 10 and
  // the gain-reduction meter starting at 17. It reaches two pixels above and one below their span
  // of 170 to 223.
  s->SetBounds(9, 168, 6, 56);
  s->SetGradPositions({});
  s->SetTrackWidth(0);
  s->Mark1Pos = 0;
  s->Mark2Pos = 0;
  s->SetMessageHeader(header);
  s->SetVisible(false);
  s->SetParent(f);
  return s;
}

void Move(ui::TControl* c, int l, int t, int w, int h) {
  if (c) c->SetBounds(l, t, w, h);
}

}  // namespace

// The base constructor has already made the ordinary controls when this body runs, so they are
// moved, or deleted and made again, here. The order matters: the old control goes first, then the
// new one takes over the base pointer.
TOverviewX2ChannelForm::TOverviewX2ChannelForm(ui::TComponent* Owner) : TOverviewChannelForm(Owner) {
  doubleSize_ = true;
  Name = "OverviewX2ChannelForm";
  SetBounds(0, 0, kWidth, kHeight);
  BackgroundBevel->SetBounds(0, 0, kWidth, kHeight);
  // The inherited controls, enlarged and moved.
  Move(NumberLabel, 0, 2, kWidth, 11);
  NumberLabel->Font.SetHeight(-9);
  Move(OvInsertAButton, 7, 154, 13, 11);
  Move(InsertALabel, 21, 154, 7, 11);
  Move(OvInsertBButton, 7, 255, 13, 11);
  Move(InsertBLabel, 21, 255, 7, 11);
  Move(OvChannelLabel, 1, 273, 25, 12);
  OvChannelLabel->Font.SetHeight(-9);
  Move(OvMuteButton, 7, 295, 13, 13);
  Move(OvSoloButton, 5, 316, 17, 13);
  Move(DynamicsMeterLabel, 2, 225, 24, 10);
  Move(OvLargeOverIndicator, 10, 11, 9, 6);
  // The whole width of the tile answers for the keys.
  auto across = [](tIndicator32* c, int above, int below) {
    // The rectangle is relative to the key's own corner, so subtracting Left makes it span the
    // tile from 0 to 28. Mute at top 295 answers from 285 to 312 and solo at 316 from 312 to 333,
    // so the two areas meet without overlapping.
    c->TouchRect = {-c->Left(), -above, kWidth - c->Left(), below};
  };
  across(OvInsertAButton, 10, 16);
  across(OvInsertBButton, 10, 16);
  across(OvMuteButton, 10, 17);
  across(OvSoloButton, 4, 17);
  // 3. The long fader.
  delete OvFader;
  Ov2Fader = new tVSlider32(this);
  Ov2Fader->Name = "Ov2Fader";
  Ov2Fader->ControlType = ctVSlider;
  Ov2Fader->SetCurveType(cv_Custom);
  Ov2Fader->SetBounds(3, 334, 20, 140);
  if (const tResponseSeed* seed = NormalFaderSeed()) Ov2Fader->SetResponseCurve(*seed);
  Ov2Fader->Mark1Pos = 6;
  Ov2Fader->Mark2Pos = 15;
  Ov2Fader->SetMessageHeader(StripHeader(33, 12));
  Ov2Fader->SetParent(this);
  Ov2Fader->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  Ov2Fader->OnTouch = [this](ui::TObject* s) { OvFaderTouch(s); };
  // Both names now point to one object; the base class reaches the long fader through OvFader,
  // which dangled since the delete above.
  OvFader = Ov2Fader;
  // 4. The large meters and lamps take the small ones' places.
  auto drop = [](auto*& c) {
    delete c;
    c = nullptr;
  };
  // The first three stay null on this tile, and the other seven are made again below.
  // OvLargeOverIndicator is kept because OverTemplate hands it out as the model for the leg overs.
  drop(OvLargeMeter);
  drop(OvSmallMeter);
  drop(OvSmallOverIndicator);
  drop(OvDynamicsInMeter);
  drop(OvLeftDynamicsInMeter);
  drop(OvRightDynamicsInMeter);
  drop(OvDynamicsGRMeter);
  drop(OvGateRedInd);
  drop(OvGateYellowInd);
  drop(OvGateGreenInd);
  // A hidden model with no header, which MeterTemplate returns for the leg meters to copy.
  OvX2Meter = X2Meter(this, "OvX2Meter", 0, 10, 19, 9, 125);
  OvDynamicsInMeter = X2Meter(this, "OvX2DynamicsInMeter", kX2DynInLeft, 4, 170, 6, 53);
  // The left and right meters split the single meter's six pixels, 4 to 7 and 7 to 10; the bar
  // area of each is then widened by one pixel towards the other.
  OvLeftDynamicsInMeter = X2Meter(this, "OvX2LeftDynamicsInMeter", kX2DynInLeft, 4, 170, 3, 53);
  OvRightDynamicsInMeter = X2Meter(this, "OvX2RightDynamicsInMeter", kX2DynInRight, 7, 170, 3, 53);
  OvDynamicsGRMeter = X2Meter(this, "OvX2DynamicsGRMeter", kX2DynGR, 17, 170, 6, 53);
  OvLeftDynamicsInMeter->MeterRect.Right += 1;
  OvRightDynamicsInMeter->MeterRect.Left -= 1;
  OvGateRedInd = X2Lamp(this, "OvX2GateRedInd", StripHeader(13, kX2Dynamics, 3), 3, gfx::clRed);
  OvGateYellowInd = X2Lamp(this, "OvX2GateYellowInd", 0, 10, gfx::clYellow, 8);
  OvGateGreenInd = X2Lamp(this, "OvX2GateGreenInd", 0, 17, gfx::clLime);
  OvGateRedInd->OnValueChange = [this](ui::TObject* s) { OvGateRedIndValueChange(s); };
  // 5.
  CompOvIndicator = ThresholdMark(this, "CompOvIndicator", StripHeader(14, kX2Dynamics));
  // The gate and side-chain marks share one header and one place. Only the gate mode, read in
  // ShowDynamicsIndicators, decides which of them shows.
  GateOvIndicator = ThresholdMark(this, "GateOvIndicator", StripHeader(14, kX2Dynamics, 3));
  CompSCOvIndicator = ThresholdMark(this, "CompSCOvIndicator", StripHeader(14, kX2Dynamics, 3));
  DesserOvIndicator = ThresholdMark(this, "DesserOvIndicator", StripHeader(14, kX2Dynamics, 2));
  AssignMouseHandlerAndVisualProperties(this);
}

tVMeter32* TOverviewX2ChannelForm::MeterTemplate() const { return OvX2Meter; }
tIndicator32* TOverviewX2ChannelForm::OverTemplate() const { return OvLargeOverIndicator; }

std::string TOverviewX2ChannelForm::LegName(const char* Kind, int Count, int Index) const {
  return std::string("OverviewX2") + Kind + "_" + std::to_string(Count) + "_" + std::to_string(Index);
}

// Modes other than 1, 2, 3, 4 and 6 have no layout and return false, leaving P untouched.
bool TOverviewX2ChannelForm::LegPlace(int Mode, int Count, int Index, bool Multi, tLegPlace& P) const {
  const int tileWidth = BackgroundBevel->Width();
  auto set = [&P](int left, int width, const std::string& meter, const std::string& over, char piece = 0) {
    P.Left = left;
    P.Width = width;
    P.Meter = meter;
    P.Over = over;
    P.Piece = piece;
  };
  switch (Mode) {
    case 1:
      if (Count <= 1) {
        set(9, 9, "Meter123x7", "LargeOver9");
      } else if (Count <= 6) {
        set((tileWidth - 4 * Count) / 2 + 4 * Index, 4, "Meter123x2", "LargeOver2");
      } else {
        // From seven legs on, each gets two pixels and the outer two a third one on the outside.
        // With 11 legs on 28 pixels r is 3: the first covers 2 to 5, the second starts at 5, and
        // the last covers 23 to 26.
        const int r = (tileWidth - 2 * Count) / 2;
        const bool first = Index == 0, last = Index == Count - 1;
        const char p = first ? 'L' : last ? 'R' : 'C';
        set(first ? r - 1 : r + 2 * Index, first || last ? 3 : 2, std::string("Meter123x2") + p,
            std::string("LargeOver2") + p, p);
      }
      return true;
    case 2:
      set(4 + 11 * Index, 9, "Meter123x7", "LargeOver9");
      return true;
    case 3:
      set(2 + 8 * Index, 7, "Meter123x5", "LargeOver7");
      return true;
    case 4: {
      // Legs 0 and 2 form the left pair and legs 1 and 3 the right. A multi's members stand in
      // index order instead, so only the table needs the bound on Index.
      static constexpr int kLefts[] = {4, 15, 9, 20};
      if (!Multi && Index >= 4) return false;
      set(Multi ? 4 + 5 * Index : kLefts[Index], 4, "Meter123x2", "LargeOver2");
      return true;
    }
    case 6: {
      // From left to right the legs stand in the order 0, 2, 1, 5, 3, 4, as three pairs of
      // touching meters.
      static constexpr int kLefts[] = {1, 10, 5, 19, 23, 14};
      if (!Multi && Index >= 6) return false;
      set(Multi ? 2 + 4 * Index : kLefts[Index], 4, "Meter123x2", "LargeOver2");
      return true;
    }
    default:
      return false;
  }
}

void TOverviewX2ChannelForm::SetChannel(tConsoleList* aChannel) {
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  const int t = ch ? ch->ID() >> 8 : 0;
  // Only a group buss wider than stereo has dynamics per leg; a tile
  // rebound to anything else drops them.
  if (ch && t == cgGroupOutputs && ch->StereoMode() > 2)
    BuildSurroundDynamicsMeters(ch->StereoMode());
  else
    FreeSurroundMeters();
  TOverviewChannelForm::SetChannel(aChannel);
  // ShowDynamicsIndicators returns early without a channel, so the marks of the previous channel
  // have to be hidden here.
  if (!ch || t == cgControlGroups || t == cgMultis)
    for (tVSlider32* m : {CompOvIndicator, GateOvIndicator, CompSCOvIndicator, DesserOvIndicator}) m->SetVisible(false);
  if (ch && t != cgControlGroups && t != cgMultis) ShowDynamicsIndicators();
}

// Each meter is disconnected before it is deleted, so that no controller keeps a pointer to it.
// The emptied lists switch the tile back to its ordinary dynamics meters.
void TOverviewX2ChannelForm::FreeSurroundMeters() {
  for (auto* list : {&DynamicsInMeters, &DynamicsGRMeters}) {
    for (tVMeter32* m : *list) {
      DisconnectControl(m);
      delete m;
    }
    list->clear();
  }
}

// Makes m pairs of meters side by side in the room of the ordinary ones, hidden and without
// headers until ReconnectDynamicsMeters runs. Zero or fewer legs just frees the old ones.
void TOverviewX2ChannelForm::BuildSurroundDynamicsMeters(int m) {
  // 1.
  FreeSurroundMeters();
  if (m <= 0) return;
  // 2.
  auto copy = [this](tVMeter32* model, const std::string& name) {
    auto* c = new tVMeter32(this);
    CopyIndicatorProperties(model, c);
    c->Name = name;
    c->ControlType = ctMeter;
    c->SetColourPositions(OvDynamicsInMeter->ColourPositions());
    c->HelpContext = 1;
    c->SetMessageHeader(0);
    c->OnValueChange = nullptr;
    c->SetParent(this);
    c->SetVisible(false);
    return c;
  };
  // 3.
  const int w = m == 3 ? 2 : 1;
  // Three or six legs need eight pixels instead of six, so the input group starts two pixels
  // further left. For m = 3 the legs cover 2 to 5, 5 to 7 and 7 to 10.
  const int inBase = OvDynamicsInMeter->Left() - (m == 3 || m == 6 ? 2 : 0);
  const int grBase = OvDynamicsGRMeter->Left();
  // The leg furthest right, not the last index, gets the extra pixel and the right-hand piece.
  // With six legs that is leg 4, at offset 6.
  int rightmost = m - 1;
  if (m == 4) rightmost = 3;
  if (m == 6) rightmost = 4;
  for (int i = 0; i < m; ++i) {
    const std::string suffix = std::to_string(m) + "_" + std::to_string(i);
    tVMeter32* in = copy(OvDynamicsInMeter, "OverviewX2DynInMeter_" + suffix);
    tVMeter32* gr = copy(OvDynamicsGRMeter, "OverviewX2DynGRMeter_" + suffix);
    if (i == 0) {
      // 4.
      in->SetBounds(inBase, in->Top(), w + 1, in->Height());
      gr->SetBounds(grBase, gr->Top(), w + 1, gr->Height());
      if (w == 2) {
        in->SetGlyphs(OvLeftDynamicsInMeter->Glyphs());
        UsePiece(gr, "GRMeter51x2L");
      } else {
        UsePiece(in, "Meter51x1L");
        UsePiece(gr, "GRMeter51x1L");
      }
      // Bar areas grow by a pixel on sides that adjoin another leg: the first leg to the right,
      // the rightmost to the left, those between both ways.
      in->MeterRect.Right += 1;
      gr->MeterRect.Right += 1;
    } else {
      // 5.
      static constexpr int kOffsets4[] = {3, 2, 4}, kOffsets6[] = {3, 2, 5, 6, 4};
      // The tables keep the leg order of LegPlace: 0, 2, 1, 3 for four legs and 0, 2, 1, 5, 3, 4
      // for six. Other counts run in index order.
      const int offset = m == 4 ? kOffsets4[i - 1] : m == 6 ? kOffsets6[i - 1] : w * i + 1;
      const int width = w + (i == rightmost ? 1 : 0);
      in->SetBounds(inBase + offset, in->Top(), width, in->Height());
      gr->SetBounds(grBase + offset, gr->Top(), width, gr->Height());
      if (i == rightmost) {
        if (w == 2) {
          in->SetGlyphs(OvRightDynamicsInMeter->Glyphs());
          UsePiece(gr, "GRMeter51x2R");
        } else {
          UsePiece(in, "Meter51x1R");
          UsePiece(gr, "GRMeter51x1R");
        }
        in->MeterRect.Left -= 1;
      } else {
        UsePiece(in, w == 2 ? "Meter51x2C" : "Meter51x1C");
        UsePiece(gr, w == 2 ? "GRMeter51x2C" : "GRMeter51x1C");
        in->MeterRect.Left -= 1;
        in->MeterRect.Right += 1;
        gr->MeterRect.Right += 1;
      }
      gr->MeterRect.Left -= 1;
    }
    DynamicsInMeters.push_back(in);
    DynamicsGRMeters.push_back(gr);
  }
}

void TOverviewX2ChannelForm::ReconnectDynamicsMeters() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch || DynamicsInMeters.empty()) {
    TOverviewChannelForm::ReconnectDynamicsMeters();
    return;
  }
  for (tVMeter32* c : {OvDynamicsInMeter, OvLeftDynamicsInMeter, OvRightDynamicsInMeter, OvDynamicsGRMeter})
    ReconnectControl(c, 0);
  for (size_t i = 0; i < DynamicsInMeters.size(); ++i) {
    // Leg 0 is the channel itself; the others are consecutive IDs from BussID, so with BussID 40
    // legs 1 and 2 read 40 and 41.
    const uint32_t c = i == 0 ? ch->ID() : uint32_t(ch->DataRec.BussID + i - 1);
    ReconnectControl(DynamicsInMeters[i], c << 16 | kX2DynInLeft);
    ReconnectControl(DynamicsGRMeters[i], c << 16 | kX2DynGR);
  }
  ShowDynamics();
}

// The base class runs first and may show the ordinary meters, so they are hidden again afterwards
// when per-leg meters exist.
void TOverviewX2ChannelForm::ShowDynamics() {
  TOverviewChannelForm::ShowDynamics();
  if (!Channel || Closing) return;
  if (!DynamicsInMeters.empty()) {
    for (tVMeter32* c : {OvDynamicsInMeter, OvLeftDynamicsInMeter, OvRightDynamicsInMeter, OvDynamicsGRMeter})
      c->SetVisible(false);
    const int t = ChannelType();
    const bool on = t != cgControlGroups && t != cgMultis && Output(OvCompInButton) != 0;
    for (auto* list : {&DynamicsInMeters, &DynamicsGRMeters})
      for (tVMeter32* m : *list) m->SetVisible(on);
  }
  ShowDynamicsIndicators();
}

void TOverviewX2ChannelForm::ShowDynamicsIndicators() {
  if (!Channel || !CompOvIndicator) return;
  const int s = MeterStandard;
  const int t = ChannelType();
  const float c = Output(OvCompInButton), g = Output(OvGateInButton);
  // Adding a half before truncating rounds to the nearest mode, so 1.9 counts as 2.
  const int mm = int(Output(MultiModeTallyButton) + 0.5f), gm = int(Output(GateModeTallyButton) + 0.5f);
  // The compressor's state decides the gate marks too, whether or not the
  // mode control is bound.
  const bool on = c != 0 && t != cgControlGroups && t != cgMultis;
  // A pair of marks whose mode control is unbound keeps its present visibility. With the
  // compressor in, a standard of 0 or 1 and mode 2, the de-esser mark replaces the compressor's;
  // above mode 2 neither shows.
  if (BoundController(MultiModeTallyButton)) {
    CompOvIndicator->SetVisible(on && s <= 1 && mm < 2);
    DesserOvIndicator->SetVisible(on && s <= 1 && mm == 2);
  }
  if (BoundController(GateModeTallyButton)) {
    const bool on2 = on && g != 0;
    GateOvIndicator->SetVisible(on2 && s <= 1 && gm < 2);
    CompSCOvIndicator->SetVisible(on2 && s <= 1 && gm > 1);
  }
}

void TOverviewX2ChannelForm::SetMeterStandard(int Standard) {
  TOverviewChannelForm::SetMeterStandard(Standard);
  // Stored before ShowDynamicsIndicators reads it, since standards above 1 hide the marks.
  MeterStandard = Standard;
  for (tVMeter32* m : DynamicsInMeters) SetMeterStandardColours(m, Standard);
  ShowDynamicsIndicators();
}
