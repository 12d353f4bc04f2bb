/*
 * Builds the panel of labels, keys and knobs for one band's dynamics, ties them to controllers
 * through message headers, and lends the knobs and keys to a row of the work surface. The
 * constructor makes the controls for band 0; SetBand rewrites the band in the bound headers, so
 * the same panel can be pointed at another band. AssignRowControllers notes the screen and strips
 * it takes, and RestoreAssignment reads that note to hand them back before another row is taken or
 * the panel is freed.
 */
#include "screens/processing/DynamicEQForm.h"

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Controller.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

// This module number goes into the headers built here. The parameter numbers below end up in the
// header's low byte, which GetAssociatedButton switches on.
constexpr uint8_t kDynEQModule = 4;
constexpr uint8_t pDynBandOn = 3, pDynOverUnder = 11, pDynThreshold = 14, pDynRatio = 16, pDynAttack = 17,
                  pDynRelease = 18, pDynOn = 125;
constexpr gfx::TColor kDynEQWhite = 0xFFFFFF;
// The close key is small beside the knobs: a finger a little off it still
// closes the panel.
constexpr int kCloseTouchX = 8, kCloseTouchY = 7;

// The panel's controls stand on its background picture, and move with
// it: drawn on the form they would lie under the picture.
ui::TWinControl* DynEQParent(ui::TWinControl* F) {
  // A null result of the lookup passes through the cast as null, and the form itself then becomes
  // the parent.
  auto* image = dynamic_cast<ui::TImage32*>(F->FindComponent("BackgroundImage"));
  return image ? static_cast<ui::TWinControl*>(image) : F;
}

// The form is the owner and the picture the parent: the loops over Components still find each
// control, while its position is measured from the picture.
template <class T>
T* DynEQMake(ui::TWinControl* F, const char* Name, int L, int T_, int W, int H, uint32_t Header = 0) {
  auto* c = new T(F);
  c->Name = Name;
  c->SetBounds(L, T_, W, H);
  c->SetParent(DynEQParent(F));
  // The requires test compiles the call only for types that have a message header. A zero header
  // leaves the control unbound, and both SetBand and the wiring loop in the constructor pass it
  // over.
  if constexpr (requires { c->SetMessageHeader(Header); })
    if (Header) c->SetMessageHeader(Header);
  return c;
}

tKXLabel32* DynEQText(ui::TWinControl* F, const char* Name, const char* Caption, int L, int T_, int W,
                      ui::TAlignment Align = ui::TAlignment::taCenter, uint32_t Header = 0) {
  auto* label = DynEQMake<tKXLabel32>(F, Name, L, T_, W, 12, Header);
  label->SetCaption(Caption);
  label->SetAlignment(Align);
  label->Font.Color = kDynEQWhite;
  label->Font.Size = 7;
  label->SetBorderSize(0);
  return label;
}

// A key with a header latches, because it shows the state of a controller; one without, like
// CLOSE, does not.
tKXButton32* DynEQKey(ui::TWinControl* F, const char* Name, const char* Caption, int L, int T_, int W,
                      uint32_t Header = 0) {
  auto* b = DynEQMake<tKXButton32>(F, Name, L, T_, W, TDynamicEQForm::kKeyHeight, Header);
  b->SetLatching(Header != 0);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  b->SetCaption(Caption);
  b->Font.Size = 7;
  return b;
}

// A knob with its caption above and its readout below.
tRotary32* DynEQKnob(ui::TWinControl* F, const char* Name, const char* Caption, int L, uint8_t Parameter) {
  // The caption is 40 wide against the knob's 36, so it starts 2 pixels further left to stay
  // centred: a knob at 4 to 40 has its caption at 2 to 42.
  DynEQText(F, "", Caption, L - 2, 48, 40);
  auto* r = DynEQMake<tRotary32>(F, Name, L, 61, 36, 36, StripHeader(Parameter, kDynEQModule));
  r->SetCurveMax(255);
  return r;
}

}  // namespace

TDynamicEQForm::TDynamicEQForm(ui::TComponent* Owner) : TDynamicEQBandForm(Owner, nullptr, 0) {
  Name = "DynamicEQForm";
  SetBounds(0, 0, kWidth, kHeight);
  SetColor(0x202020);
  AllowButtonTouch = true;
  // The picture has to be made and named before the first DynEQMake call, since DynEQParent finds
  // it by that name.
  BackgroundImage = new ui::TImage32(this);
  BackgroundImage->Name = "BackgroundImage";
  BackgroundImage->SetBounds(0, 0, kImageWidth, kHeight);
  BackgroundImage->SetParent(this);
  // Our own picture: the panel's colour.
  BackgroundImage->Bitmap.SetSize(kImageWidth, kHeight);
  BackgroundImage->Bitmap.Clear(gfx::Color32(0x20, 0x20, 0x20));

  // The heading: what the panel is, beside the band's dynamic mark.
  DynamicEQIndicator = DynEQMake<tIndicator32>(this, "DynamicEQIndicator", 6, 6, 8, 8);
  DynamicEQIndicator->SetActiveColour(gfx::clRed);
  DynamicEQLabel = DynEQText(this, "DynamicEQLabel", "dynamic EQ", 18, 5, 52, ui::TAlignment::taLeftJustify);
  MVLabel = DynEQText(this, "MVLabel", "MV", 72, 5, 16);
  EQLabel = DynEQText(this, "EQLabel", "eq", 89, 5, 12);
  CloseButton = DynEQKey(this, "CloseButton", "CLOSE", 106, 2, 44);

  // The band's switches and the over/under choice.
  CompOnRoundButton = DynEQKey(this, "CompOnRoundButton", "dynamic on", kDynamicOnLeft, kKeyTop,
                               kDynamicOnWidth, StripHeader(pDynOn, kDynEQModule));
  BandOnButton = DynEQKey(this, "BandOnButton", "band on", 73, kKeyTop, 46, StripHeader(pDynBandOn, kDynEQModule));
  OverUnderButton = DynEQKey(this, "OverUnderButton", "", 122, 30, 10, StripHeader(pDynOverUnder, kDynEQModule));
  // DynEQKey gives its keys a height of 18; this one is cut to 14 to stand beside the two words.
  OverUnderButton->SetBounds(122, 30, 10, 14);
  // This label carries the same header as the key, so a change of the over/under controller
  // reaches its handler, which colours both words. The "under" label has no header and depends on
  // that handler.
  ThreshOverLabel = DynEQText(this, "ThreshOverLabel", "over", 134, 26, 26, ui::TAlignment::taLeftJustify,
                              StripHeader(pDynOverUnder, kDynEQModule));
  ThreshUnderLabel = DynEQText(this, "ThreshUnderLabel", "under", 134, 37, 26, ui::TAlignment::taLeftJustify);

  // The knobs in the order they take the surface strips, each readout
  // beside its unit.
  CompThreshold = DynEQKnob(this, "CompThreshold", "thresh", 4, pDynThreshold);
  CompAttack = DynEQKnob(this, "CompAttack", "attack", 43, pDynAttack);
  CompRelease = DynEQKnob(this, "CompRelease", "release", 82, pDynRelease);
  CompRatio = DynEQKnob(this, "CompRatio", "ratio", 121, pDynRatio);
  constexpr int kReadoutTop = 98, kUnitTop = 110;
  CompThreshReadout = DynEQText(this, "CompThreshReadout", "", 1, kReadoutTop, 40, ui::TAlignment::taCenter,
                                StripHeader(pDynThreshold, kDynEQModule));
  DynEQText(this, "CompThreshReadoutLabel", "dB", 1, kUnitTop, 40);
  CompAttackReadout = DynEQText(this, "CompAttackReadout", "", 40, kReadoutTop, 40, ui::TAlignment::taCenter,
                                StripHeader(pDynAttack, kDynEQModule));
  // The attack and release units are kept in members because SetReadout is handed them together
  // with the readout.
  CompAttackReadoutLabel = DynEQText(this, "CompAttackReadoutLabel", "mS", 40, kUnitTop, 40);
  CompReleaseReadout = DynEQText(this, "CompReleaseReadout", "", 79, kReadoutTop, 40, ui::TAlignment::taCenter,
                                 StripHeader(pDynRelease, kDynEQModule));
  CompReleaseReadoutLabel = DynEQText(this, "CompReleaseReadoutLabel", "mS", 79, kUnitTop, 40);
  CompRatioReadout = DynEQText(this, "CompRatioReadout", "", 118, kReadoutTop, 40, ui::TAlignment::taCenter,
                               StripHeader(pDynRatio, kDynEQModule));
  DynEQText(this, "CompRatioReadoutLabel", ":1", 118, kUnitTop, 40);

  // Bound keys and knobs get the common change handlers here. CLOSE has no header, so the loop
  // skips it and it gets its own handler below.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* c = dynamic_cast<tIndicator32*>(Components(i));
    // Readouts and the over/under label only show their controllers.
    const bool readout = dynamic_cast<tKXLabel32*>(c) && !dynamic_cast<tKXButton32*>(c);
    // The null test has to come first, as the picture and other components that are not indicators
    // leave c null. Leaving out keys in the readout test keeps them wired even if a key is also a
    // kind of label.
    if (!c || c->MessageHeader() == 0 || readout) continue;
    c->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    if (dynamic_cast<tRotary32*>(c)) c->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
  }
  CompThreshReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  CompRatioReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  CompAttackReadout->OnValueChange = [this](ui::TObject* s) { CompAttackReadoutValueChange(s); };
  CompReleaseReadout->OnValueChange = [this](ui::TObject* s) { CompReleaseReadoutValueChange(s); };
  ThreshOverLabel->OnValueChange = [this](ui::TObject* s) { ThreshOverLabelValueChange(s); };
  // The panel does not close itself: CloseProc is told the band, and with no CloseProc set the key
  // does nothing.
  CloseButton->OnChange = [this](ui::TObject*) {
    if (CloseProc) CloseProc(Band);
  };
  AssignMouseHandlerAndVisualProperties(this);
  const gfx::TRect close = CloseButton->BoundsRect();
  // The key at 106 to 150 across and 2 to 20 down answers from 98 to 158 and from -5 to 27, which
  // ends just above the key row at 28.
  CloseButton->TouchRect = {close.Left - kCloseTouchX, close.Top - kCloseTouchY, close.Right + kCloseTouchX,
                            close.Bottom + kCloseTouchY};
  // SetBand walks the component list, so it has to run after the last control is made.
  SetBand(0);
  // Called by hand so that the two words have their colours before any value change arrives.
  ThreshOverLabelValueChange(ThreshOverLabel);
  SetVisible(false);
}

// The surface must not keep pointers to knobs and keys that are about to be freed, so the row is
// given back while they still exist.
TDynamicEQForm::~TDynamicEQForm() { RestoreAssignment(); }

void TDynamicEQForm::SetBand(int aBand) {
  Band = aBand;
  // The low half of the header is kept and the band replaces the high half: band 2 makes the high
  // half 0x0002. The cast through uint16_t keeps a negative band within its 16 bits. Zero headers
  // are skipped, because a band number written into one would make an unbound control look bound.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* c = dynamic_cast<tIndicator32*>(Components(i)); c && c->MessageHeader() != 0)
      c->SetMessageHeader((c->MessageHeader() & 0xFFFFu) | uint32_t(uint16_t(aBand)) << 16);
  if (Channel) SetChannel(Channel);
}

void TDynamicEQForm::SetBackgroundImageLeft(int Left) {
  // Controls move by the difference from the last position, so their layout is kept. ImageLeft
  // starts at 0, where the constructor puts the picture; going to 14 shifts by 14, and going back
  // shifts by -14.
  const int dx = Left - ImageLeft;
  ImageLeft = Left;
  if (dx == 0) return;
  for (int i = 0; i < ControlCount(); ++i) {
    ui::TControl* c = Controls(i);
    c->SetBounds(c->Left() + dx, c->Top(), c->Width(), c->Height());
  }
}

void TDynamicEQForm::AssignRow(int nRow) {
  // This must come before AssignedRow changes, since the old row number is needed to find the
  // surface controls being given back.
  RestoreAssignment();
  AssignedRow = nRow;
  if (nRow >= 1 && nRow <= 3) TChannelForm::AssignRow(nRow);
}

void TDynamicEQForm::AssignRowControllers(int aWS, int nRow) {
  const auto& h = ChannelFormHooks;
  // All three hooks are required up front, so a strip is not left with its rotary taken and its
  // switch forgotten.
  if (UsesTouchTurn || nRow < 1 || nRow > 3 || !h.RowControlNumbers || !h.AssignSurfaceRotary ||
      !h.AssignSurfaceSwitch)
    return;
  // The two arrays run in parallel, and the index is the distance from the panel's own strip. The
  // null entry clears the switch over the release knob.
  tIndicator32* const rotaries[4] = {CompThreshold, CompAttack, CompRelease, CompRatio};
  tIndicator32* const switches[4] = {OverUnderButton, CompOnRoundButton, nullptr, BandOnButton};
  TakenScreen = aWS;
  for (int i = 0; i < 4; ++i) {
    // A panel on strip 10 puts threshold, attack and release on 10, 11 and 12; ratio would fall on
    // 13 and is skipped.
    const int strip = nStrip + i;
    int rotary = -1, sw = -1;
    if (strip < 1 || strip > kLastSurfaceStrip || !h.RowControlNumbers(nRow, strip, rotary, sw)) continue;
    h.AssignSurfaceRotary(aWS, rotary, rotaries[i]);
    h.AssignSurfaceSwitch(aWS, sw, switches[i]);
    // Bit n stands for strip n, so bit 0 stays unused: strips 10 to 12 give 0x1C00. Only strips
    // really assigned are marked, and only those are given back.
    TakenStrips |= uint16_t(1u << strip);
  }
}

void TDynamicEQForm::RestoreAssignment() {
  const int row = AssignedRow;
  const uint16_t taken = TakenStrips;
  // Cleared before any hook is called, so a repeated or nested call finds nothing left to give
  // back.
  TakenStrips = 0;
  if (row < 1 || row > 3 || taken == 0) return;
  const auto& h = ChannelFormHooks;
  // The first pass takes the panel's controls off the surface, even on strips that have no form
  // below to replace them.
  for (int strip = 1; strip <= kLastSurfaceStrip; ++strip) {
    int rotary = -1, sw = -1;
    if (!(taken & (1u << strip)) || !h.RowControlNumbers || !h.RowControlNumbers(row, strip, rotary, sw)) continue;
    if (h.AssignSurfaceRotary) h.AssignSurfaceRotary(TakenScreen, rotary, nullptr);
    if (h.AssignSurfaceSwitch) h.AssignSurfaceSwitch(TakenScreen, sw, nullptr);
  }
  // An aux sends panel open on the screen holds the rows while it is
  // open: it takes them again rather than the strips below.
  if (TChannelForm* sends = ScreenPanel(TakenScreen, tStripPanel::AuxSends); sends && sends->Visible()) {
    sends->AssignModuleControllers(TakenScreen);
    return;
  }
  std::vector<TChannelForm*> strips;
  if (h.SurfaceStripForms) strips = h.SurfaceStripForms(TakenScreen);
  // The list is counted from 0 and the strips from 1. A short list or an empty place in it leaves
  // that strip cleared.
  for (int strip = 1; strip <= kLastSurfaceStrip; ++strip)
    if ((taken & (1u << strip)) && size_t(strip) <= strips.size() && strips[size_t(strip - 1)])
      strips[size_t(strip - 1)]->AssignRow(row);
}

void TDynamicEQForm::AssignModules() {
  if (TouchAssignProc) TouchAssignProc(Band);
}

tIndicator32* TDynamicEQForm::GetAssociatedButton(uint32_t Header) {
  if (!Channel) return TDynamicEQBandForm::GetAssociatedButton(Header);
  // Only the parameter byte is looked at, so the band in the header makes no difference. Release
  // shares the "dynamic on" key with attack here, though its switch on a surface row is cleared.
  switch (Header & 0xFF) {
    case pDynThreshold: return OverUnderButton;
    case pDynRatio: return BandOnButton;
    case pDynAttack:
    case pDynRelease: return CompOnRoundButton;
    default: return TDynamicEQBandForm::GetAssociatedButton(Header);
  }
}

void TDynamicEQForm::WndProc(sys::TMessage& msg) {
  const bool pivex = Channel && (Channel->ChannelID() >> 8) == cgPivex1;
  if (pivex && msg.Msg == ui::UM_TOUCHSCREEN && msg.WParam == sys::WPARAM(ui::tsTouch)) {
    // Both coordinates are signed 16-bit halves of LParam; without the casts a position of -5
    // would read as 65531.
    const int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
    if (auto* key = dynamic_cast<tKXButton32*>(FindTouchControl(x, y))) {
      LastControlPressed = key;
      TDynamicEQBandForm::WndProc(msg);
      return;
    }
    // A touch on a knob or on bare background ends here and does not reach the base class.
    msg.Result = 0;
    AssignModules();
    return;
  }
  TDynamicEQBandForm::WndProc(msg);
}

void TDynamicEQForm::CompAttackReadoutValueChange(ui::TObject*) { SetReadout(CompAttackReadout, CompAttackReadoutLabel); }

void TDynamicEQForm::CompReleaseReadoutValueChange(ui::TObject*) {
  SetReadout(CompReleaseReadout, CompReleaseReadoutLabel);
}

void TDynamicEQForm::ThreshOverLabelValueChange(ui::TObject*) {
  // With no controller bound, the choice is shown as "over".
  const tController* c = BoundController(ThreshOverLabel);
  const bool under = c && c->OutputValue != 0;
  ThreshOverLabel->Font.Color = under ? gfx::clSilver : gfx::clRed;
  ThreshUnderLabel->Font.Color = under ? gfx::clRed : gfx::clSilver;
  ThreshOverLabel->Invalidate();
  ThreshUnderLabel->Invalidate();
}

// The new panel belongs to the EQ panel's owner, not to the EQ panel itself.
void InstallDynamicEQForm() {
  StripPanelFactories.CreateDynamicEQForm = [](TChannelForm& EQPanel) -> TDynamicEQBandForm* {
    return new TDynamicEQForm(EQPanel.Owner());
  };
}
