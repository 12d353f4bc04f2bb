/*
 * Builds the send and return panel of fixed controls, then fits its meters to the number of
 * signals. The constructor places the controls in frame coordinates, with one mono meter in each
 * row. SetStereoMode picks the first meter of both rows, makes or frees the others and hands over
 * to PlaceMeters, which positions the two rows and their scales. SendMeters and ReturnMeters are
 * the shared state: a null entry means no meter for that signal, and a hidden one is a spare kept
 * for a later, wider mode. Set OwnerForm before a width change if the form has bound the meters.
 */
#include "screens/strips/OutputFrame.h"

#include <algorithm>
#include <string>

#include "core/model/response/ResponseCurves.h"

#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace {

// Meter widths: five pixels, four for the narrow meters of six signals.
constexpr int kMonoMeterWidth = 5, kSurroundMeterWidth = 4;
// kScaleDistance is the difference of the two lefts, 79 - 5 = 74, and PlaceMeters uses it for the
// return meters as well as the scale. Change the three together.
constexpr int kSendMeterLeft = 5, kReturnMeterLeft = 79, kScaleDistance = 74;

// Makes a control with F as both owner and parent. Name and bounds are set before the parent, so
// the control joins the frame already in its place. The parameter T_ is the top, as T is the
// control type.
template <class T>
T* OFMake(ui::TWinControl* F, const char* Name, int L, int T_, int W, int H) {
  auto* c = new T(F);
  c->Name = Name;
  c->SetBounds(L, T_, W, H);
  c->SetParent(F);
  return c;
}
// Gives a latching two-state key, 0 or 1, with centred text. Keys that need more states or no
// latch are changed by the constructor after this call.
tKXButton32* OFKey(ui::TWinControl* F, const char* Name, const char* Caption, int L, int T_, int W, int H = 18) {
  auto* b = OFMake<tKXButton32>(F, Name, L, T_, W, H);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  b->SetCaption(Caption);
  return b;
}
tKXLabel32* OFText(ui::TWinControl* F, const char* Name, const char* Caption, int L, int T_, int W) {
  auto* l = OFMake<tKXLabel32>(F, Name, L, T_, W, 13);
  l->SetCaption(Caption);
  l->Font.Color = 0xFFFFFF;
  return l;
}
tVMeter32* OFMeter(ui::TWinControl* F, const char* Name, int L, int W) {
  auto* m = OFMake<tVMeter32>(F, Name, L, TOutputFrame::kMeterTop, W, TOutputFrame::kMeterHeight);
  m->SetCurveMax(255);
  return m;
}

}  // namespace

TOutputFrame::TOutputFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "OutputFrame";
  SetBounds(0, 0, kWidth, kHeight);
  // The bevel spans y 172 to 264, so the rotaries, readouts and round keys made below, from 178 to
  // 256, lie within it. It is made before them.
  AssignableImage = OFMake<tKXBevel32>(this, "AssignableImage", 0, 172, kWidth, 92);
  AssignableImage->SetNumGlyphs(1);
  SelectDirectButton = OFKey(this, "SelectDirectButton", "direct", 2, 0, 52, 20);
  SelectInsertAButton = OFKey(this, "SelectInsertAButton", "insert A", 56, 0, 52, 20);
  SelectInsertBButton = OFKey(this, "SelectInsertBButton", "insert B", 110, 0, 51, 20);
  SendRoutingButton = OFKey(this, "SendRoutingButton", "outputs", 2, 24, 78, 20);
  ReturnRoutingButton = OFKey(this, "ReturnRoutingButton", "ins A return", 82, 24, 79, 20);
  SendRouteLabel = OFText(this, "SendRouteLabel", "none", 2, 46, 78);
  ReturnRouteLabel = OFText(this, "ReturnRouteLabel", "none", 82, 46, 79);
  PadButton = OFKey(this, "PadButton", "-10dB", 2, 64, 38);
  SRButton = OFKey(this, "SRButton", "SR sys", 42, 64, 38);
  SRButton->SetCommands({"SR sys", "SR 32k", "SR 44.1k", "SR 48k", "SR in1,2", "SR in3,4", "SR in5,6", "SR in7,8"});
  // Eight captions go with the values 0 to 7; a caption added to the list needs this maximum
  // raised too.
  SRButton->SetCurveMax(7);
  StereoLinkButton = OFKey(this, "StereoLinkButton", "St Link", 2, 84, 38);
  ListenSafeButton = OFKey(this, "ListenSafeButton", "listen safe", 82, 104, 79);
  PhantomButton = OFKey(this, "PhantomButton", "+48V", 82, 64, 38);
  LineMicButton = OFKey(this, "LineMicButton", "Line", 122, 64, 39);
  SRCButton = OFKey(this, "SRCButton", "SRC off", 82, 84, 38);
  InputPadButton = OFKey(this, "InputPadButton", "-20dB", 122, 84, 39);
  InsertPositionButton = OFKey(this, "InsertPositionButton", "post-fader", 2, 104, 78);
  InsertPositionButton->SetCurveMax(5);
  InsertPositionButton->SetLatching(false);
  // Takes the same rectangle as InsertPositionButton and starts hidden, so the two must not be
  // shown together.
  PostFadeInsertButton = OFKey(this, "PostFadeInsertButton", "post-fader insert", 2, 104, 78);
  PostFadeInsertButton->SetVisible(false);
  ExternalControlButton = OFKey(this, "ExternalControlButton", "External Control", 2, 126, 118);
  ExternalViewButton = OFKey(this, "ExternalViewButton", "view", 122, 126, 39);
  FXPresetsButton = OFKey(this, "FXPresetsButton", "     presets", 2, 150, 78);
  ChannelLeftButton33 = OFKey(this, "ChannelLeftButton33", "<", 82, 150, 18);
  ChannelRightButton33 = OFKey(this, "ChannelRightButton33", ">", 102, 150, 18);
  ChannelUpButton33 = OFKey(this, "ChannelUpButton33", "^", 122, 150, 18);
  ChannelDownButton33 = OFKey(this, "ChannelDownButton33", "v", 142, 150, 19);
  for (tKXButton32* b : {ChannelLeftButton33, ChannelRightButton33, ChannelUpButton33, ChannelDownButton33})
    b->SetLatching(false);
  // The assignable controls.
  SendGainTrim = OFMake<tRotary32>(this, "SendGainTrim", 10, 178, 36, 36);
  // Shares its rectangle with SendGainTrim. SendGain, set below, points to the trim, the one of
  // the pair that starts visible.
  SendGainBroadcast = OFMake<tRotary32>(this, "SendGainBroadcast", 10, 178, 36, 36);
  SendGainBroadcast->SetVisible(false);
  SendReadout = OFText(this, "SendReadout", "-99.9", 2, 218, 40);
  SendReadout->SetAlignment(ui::TAlignment::taRightJustify);
  SendReadoutLabel = OFText(this, "SendReadoutLabel", "dB", 44, 218, 18);
  DirectRoundButton = OFKey(this, "DirectRoundButton", "", 52, 180, 16, 16);
  InsertRoundButton = OFKey(this, "InsertRoundButton", "", 52, 180, 16, 16);
  InsertOnLabel = OFText(this, "InsertOnLabel", "on", 52, 198, 20);
  ReturnGain = OFMake<tRotary32>(this, "ReturnGain", 92, 178, 36, 36);
  MV9ReturnGain = OFMake<tRotary32>(this, "MV9ReturnGain", 92, 178, 36, 36);
  MV9ReturnGain->SetVisible(false);
  ReturnTrim = OFMake<tRotary32>(this, "ReturnTrim", 92, 178, 36, 36);
  ReturnReadout = OFText(this, "ReturnReadout", "-99.9", 84, 218, 40);
  ReturnReadout->SetAlignment(ui::TAlignment::taRightJustify);
  ReturnReadoutLabel = OFText(this, "ReturnReadoutLabel", "dB", 126, 218, 18);
  ReturnPhaseButton = OFKey(this, "ReturnPhaseButton", "", 136, 180, 16, 16);
  ReturnPhaseLabel = OFKey(this, "ReturnPhaseLabel", "\xC3\x98", 136, 198, 16, 14);
  PrePostButton = OFKey(this, "PrePostButton", "", 2, 240, 16, 16);
  PrePostReadout = OFText(this, "PrePostReadout", "post", 20, 242, 40);
  // The raw range has to reach 255 because the response tables below end at that raw value.
  for (tRotary32* r : {SendGainTrim, SendGainBroadcast, ReturnGain, MV9ReturnGain, ReturnTrim}) r->SetCurveMax(255);
  MonoSendMeter = OFMeter(this, "MonoSendMeter", kSendMeterLeft, kMonoMeterWidth);
  SurroundSendMeter = OFMeter(this, "SurroundSendMeter", 2, kSurroundMeterWidth);
  MonoReturnMeter = OFMeter(this, "MonoReturnMeter", kReturnMeterLeft, kMonoMeterWidth);
  SurroundReturnMeter = OFMeter(this, "SurroundReturnMeter", 76, kSurroundMeterWidth);
  SurroundSendMeter->SetVisible(false);
  SurroundReturnMeter->SetVisible(false);
  SendGain = SendGainTrim;
  // The return gain: -20 dB at raw 0, 0 dB from raw 63 to 64, +60 dB at
  // 255, linear in dB between; the trim keeps 0 dB to raw 65.
  static const tResponsePoint kGainPoints[] = {{0, -20}, {63, 0}, {64, 0}, {255, 60}};
  // The tables are static so that a pointer kept from the seed stays valid after the constructor
  // returns. Above the flat part the trim climbs 60 dB over 190 steps, the gain over 191, so raw
  // 160 gives about 30.0 dB on the trim and 30.2 dB on the gain.
  static const tResponsePoint kTrimPoints[] = {{0, -20}, {63, 0}, {64, 0}, {65, 0}, {255, 60}};
  // The number in the seed is the count of points in its table, 4 here and 5 for the trim; keep it
  // equal to the array length.
  ReturnGain->SetResponseCurve(tResponseSeed{cv_Lin, "dB", 4, kGainPoints});
  ReturnTrim->SetResponseCurve(tResponseSeed{cv_Lin, "dB", 5, kTrimPoints});
  SendMeterScale = CreateMeterScale(MonoSendMeter, true);
  ReturnMeterScale = CreateMeterScale(MonoReturnMeter, true);
  // Entry 0 of both rows must be filled before PlaceMeters, which skips null entries and would
  // otherwise leave the scales hidden.
  SendMeters[0] = MonoSendMeter;
  ReturnMeters[0] = MonoReturnMeter;
  PlaceMeters();
}

void TOutputFrame::SetStereoMode(int stMode) {
  // Out-of-range widths are clamped, so 0 becomes 1 and 12 becomes 8. Modes 7 and 8 still show six
  // meters, the size of the arrays.
  StereoMode = std::max(1, std::min(stMode, 8));
  const bool wide = StereoMode == 6;
  const int width = wide ? kSurroundMeterWidth : kMonoMeterWidth;
  for (auto* row : {&SendMeters, &ReturnMeters}) {
    const bool send = row == &SendMeters;
    tVMeter32* mono = send ? MonoSendMeter : MonoReturnMeter;
    tVMeter32* surround = send ? SurroundSendMeter : SurroundReturnMeter;
    (*row)[0] = wide ? surround : mono;
    (wide ? mono : surround)->SetVisible(false);
    (*row)[0]->SetVisible(true);
    // Starts at 1 because entry 0 points to one of the constructor's own meters, which are swapped
    // and hidden but not deleted here.
    for (size_t i = 1; i < row->size(); ++i) {
      tVMeter32*& m = (*row)[i];
      // Only a change of pixel width frees a meter. Going from 2 to 6 replaces meter 1 (5 pixels
      // by 4), while going from 3 to 2 keeps meter 2 and just hides it. The form must let go of
      // the meter before the delete, or it would hold a dangling pointer.
      if (m && m->Width() != width) {
        if (OwnerForm) OwnerForm->DisconnectControl(m);
        delete m;
        m = nullptr;
      }
      // The row is filled from left to right, so the previous entry exists to copy top, height and
      // range from. The copied left is provisional; PlaceMeters sets the real one.
      if (!m && int(i) < StereoMode) {
        tVMeter32* prev = (*row)[i - 1];
        m = new tVMeter32(this);
        m->Name = std::string(send ? "SendMeter" : "ReturnMeter") + std::to_string(i);
        m->SetBounds(prev->Left(), prev->Top(), width, prev->Height());
        m->SetCurveMax(prev->CurveMax());
        m->SetColourPositions((*row)[0]->ColourPositions());
        m->SetParent(this);
      }
      if (m) m->SetVisible(int(i) < StereoMode);
    }
  }
  PlaceMeters();
}

void TOutputFrame::PlaceMeters() {
  // Left positions of the send row; the return row is the same 74 pixels
  // to the right. Each step is from the meter named before it.
  auto at = [this](int i, int x) {
    if (SendMeters[size_t(i)]) SendMeters[size_t(i)]->SetLeft(x);
    if (ReturnMeters[size_t(i)]) ReturnMeters[size_t(i)]->SetLeft(x + kScaleDistance);
  };
  // Reads back the position just set, so the order of the at() calls in a case matters: a meter
  // has to be placed before another is measured from it.
  auto left = [this](int i) { return SendMeters[size_t(i)] ? SendMeters[size_t(i)]->Left() : 0; };
  int scale = -1;
  switch (StereoMode) {
    case 1: at(0, 5); scale = left(0) + 5; break;
    case 2: at(0, 5); at(1, 11); scale = left(1) + 5; break;
    case 3: at(0, 3); at(1, left(0) + 6); at(2, left(0) + 12); scale = left(2) + 5; break;
    // On screen the order is 0, 2, 1, 3, at 3, 9, 16 and 22. No scale position is set, so both
    // scales are hidden.
    case 4: at(0, 3); at(2, left(0) + 6); at(1, left(0) + 13); at(3, left(1) + 6); break;
    case 6:
      // Gives the screen order 0, 2, 1, 5, 3, 4 at 2, 6, 11, 15, 20 and 24, with four-pixel meters
      // touching in pairs and a one-pixel gap between pairs.
      at(0, 2); at(2, left(0) + 4); at(1, left(0) + 9); at(5, left(1) + 4); at(3, left(5) + 5); at(4, left(3) + 4);
      break;
    default:
      // Other widths: side by side, six pixels apart.
      for (int i = 0; i < StereoMode && i < 6; ++i) at(i, 3 + 6 * i);
      break;
  }
  // Scales show for one to three signals, five pixels right of the last meter's left: at 10, 16 or
  // 20. The return scale follows the send meter's visibility too.
  const bool shown = scale >= 0 && SendMeters[0] && SendMeters[0]->Visible();
  if (SendMeterScale) {
    if (scale >= 0) SendMeterScale->SetLeft(scale);
    SendMeterScale->SetVisible(shown);
  }
  if (ReturnMeterScale) {
    if (scale >= 0) ReturnMeterScale->SetLeft(scale + kScaleDistance);
    ReturnMeterScale->SetVisible(shown);
  }
}

void TOutputFrame::SetMeterStandard(int aMeterStandard) {
  if (SendMeterScale) SendMeterScale->SwitchMeterStandard(aMeterStandard);
  if (ReturnMeterScale) ReturnMeterScale->SwitchMeterStandard(aMeterStandard);
  // Both first meters of each row are recoloured, the hidden one included, so that a later switch
  // between mono and surround shows the right colours. New meters copy their colour positions from
  // the first.
  for (tVMeter32* m : {MonoSendMeter, SurroundSendMeter, MonoReturnMeter, SurroundReturnMeter})
    SetMeterStandardColours(m, aMeterStandard);
  for (size_t i = 1; i < SendMeters.size(); ++i) {
    if (SendMeters[i]) SetMeterStandardColours(SendMeters[i], aMeterStandard);
    if (ReturnMeters[i]) SetMeterStandardColours(ReturnMeters[i], aMeterStandard);
  }
}
