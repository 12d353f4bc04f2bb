/*
 * Builds and runs a touch panel for a channel's equaliser and filters, one panel per screen. Build
 * lays out the controls and gives many of them a message header naming module, band and parameter;
 * Wire then attaches handlers, and SetChannel points the panel at a channel. Four rows of band
 * controls serve eight bands: a page switch rewrites the band number in their headers.
 * PreInsertBandsAssigned holds the current page and must be set before the refresh steps that read
 * it. Edits go to the channel's controllers, and value changes come back to recolour, relabel,
 * show or hide controls.
 */
#include "screens/strips/EQExpandedForm.h"

#include <algorithm>
#include <cmath>

#include "console/OpenPanels.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "platform/gfx/Bitmap32.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripUndo.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace {

// Module types and parameters the panel reads.
constexpr uint8_t kEQ = 4, kFilters = 7, kFader = 12;
constexpr uint8_t pBandOn = 3, pType = 4, pFreq = 5, pQ = 6, pGain = 7, pEQOn = 2, pResponse = 124,
                  pPage = 123, pClassic = 122, pFlat = 128, pOrder = 129, pSafe = 244,
                  pDynamicMeter = 12, pDynamicEQ = 125;
// The band type that makes a pre-insert end band a bell, not a filter.
constexpr int kBell = 1;
// The surface switches that light the EQ/dynamics order.
constexpr int kEQDynLED = 1806, kDynEQLED = 1805;

constexpr gfx::TColor kRed = 0x0000FF, kGrey = 0x808080, kSilver = 0xC0C0C0, kYellow = 0x00FFFF,
                      kWhite = 0xFFFFFF, kBlack = 0x000000;
// Indexed by the band type's value, so the order is fixed: entry 1 has to stay the bell that kBell
// tests for, and the type key in Wire steps through 0 to 4.
const char* const kBandTypes[] = {"lopass", "bell", "hipass", "loshelf", "hishelf"};

// The form is both owner and parent, so a new control turns up in the component list that Wire
// walks and among the child controls that BandControls walks. A Header of 0 is not set, and Wire
// leaves a control without a header out of its general handlers.
template <class T>
T* EQMake(ui::TWinControl* F, const char* Name, int L, int T_, int W, int H, uint32_t Header = 0) {
  auto* c = new T(F);
  c->Name = Name;
  c->SetBounds(L, T_, W, H);
  c->SetParent(F);
  if (Header) c->SetMessageHeader(Header);
  return c;
}
tKXLabel32* EQText(ui::TWinControl* F, std::string Name, const char* Caption, int L, int T_, int W,
                 uint32_t Header = 0) {
  auto* c = EQMake<tKXLabel32>(F, "", L, T_, W, 12, Header);
  c->Name = std::move(Name);
  if (Caption) c->SetCaption(Caption);
  c->Font.Color = kWhite;
  return c;
}
// A dynamic-EQ meter of a band, 220 (18 dB) to 255 (none) across its
// width: a bar that adds grows right from 0 dB, one that takes away grows
// left to it. Its two frames: right of the level, then left of it.
tHMeter32* EQDynamicMeter(ui::TWinControl* F, std::string Name, int L, int T_, int W, bool Adds) {
  auto* m = EQMake<tHMeter32>(F, "", L, T_, W, 4);
  m->Name = std::move(Name);
  m->SetBorderSize(0);
  m->SetColourPositions(tNumberString{char(220)});
  auto* frames = new gfx::TBitmap32(2 * W, 4);
  const gfx::TColor32 dark = gfx::Color32(48, 48, 48), bar = Adds ? gfx::Color32(0, 200, 0) : gfx::Color32(255, 200, 0);
  frames->FillRect({0, 0, W, 4}, Adds ? dark : bar);
  frames->FillRect({W, 0, 2 * W, 4}, Adds ? bar : dark);
  // The level's last place is 0 dB itself: a bar that takes away starts
  // left of it.
  if (!Adds) frames->FillRect({W - 1, 0, W, 4}, dark);
  m->SetGlyphShared(false);
  m->SetGlyphs(frames);
  m->SetNumGlyphs(2);
  // Both kinds start with no bar: the adding meter at its left end, 220, and the other at its
  // right end, 255.
  m->SetValue(Adds ? 220 : 255);
  m->SetVisible(false);
  return m;
}
tKXButton32* EQKey(ui::TWinControl* F, std::string Name, const char* Caption, int L, int T_, int W, int H,
                 uint32_t Header = 0, int Maximum = 1) {
  auto* b = EQMake<tKXButton32>(F, "", L, T_, W, H, Header);
  b->Name = std::move(Name);
  b->SetLatching(true);
  b->SetCurveMax(float(Maximum));
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  if (Caption) b->SetCaption(Caption);
  return b;
}
tRotary32* EQKnob(ui::TWinControl* F, std::string Name, int L, int T_, uint32_t Header) {
  auto* r = EQMake<tRotary32>(F, "", L, T_, 36, 36, Header);
  r->Name = std::move(Name);
  r->SetCurveMax(255);
  return r;
}

// A header holds the parameter in bits 0 to 7, the module in 8 to 15 and the band in 16 to 23, and
// the top byte must be 0. 0x00020407, the gain of band 2, passes. The dynamic-EQ parameters 12 and
// 125 do not, so a page switch leaves those labels on bands 0 to 3.
bool EQBandHeader(uint32_t h) {
  const uint8_t p = uint8_t(h), m = uint8_t(h >> 8);
  return (h >> 24) == 0 && m == kEQ && ((p >= pBandOn && p <= pGain) || p == pResponse);
}
uint8_t BandOf(uint32_t h) { return uint8_t(h >> 16); }
// Only the band byte is replaced: WithBand(0x00020407, 6) gives 0x00060407.
uint32_t WithBand(uint32_t h, int Band) { return (h & 0xFF00FFFFu) | uint32_t(uint8_t(Band)) << 16; }

tController* EQControlOf(const tConsoleList* List, uint8_t Parameter, uint8_t Module, uint8_t Band) {
  auto* ch = dynamic_cast<const tChannel*>(List);
  if (!ch) return nullptr;
  tControlID id(Parameter, Module, Band, 0, 0);
  id.SetIDhi(ch->ChannelID());
  return ch->FindController(id);
}

// Takes the first module of the type whose band is 0. The unchecked cast relies on the list
// holding modules directly, so do not pass a module's own list of controllers.
tModule* EQModuleOf(const tConsoleList* List, int Type) {
  if (!List) return nullptr;
  for (int i = 0; i < List->Count(); ++i) {
    auto* m = static_cast<tModule*>(List->Items(i));
    if (m && m->ID.Module == Type && m->ID.Band == 0) return m;
  }
  return nullptr;
}

// A screen's entry is null until EQPanelFor creates its panel, and the panel's destructor sets it
// back to null, so a lookup does not return a deleted panel.
std::array<TEQExpandedForm*, kPanelScreens> EQPanels{};

gfx::TRect EQGrown(const gfx::TRect& r, int d) { return {r.Left - d, r.Top - d, r.Right + d, r.Bottom + d}; }

}  // namespace

TEQExpandedForm* EQPanelOfScreen(int Screen) {
  if (Screen < 0 || Screen >= kPanelScreens) return nullptr;
  return EQPanels[size_t(Screen)];
}

// Creates the screen's panel when there is none and otherwise returns the one it has. The
// reference p writes straight into the table. Registration through SetScreenPanel has its
// counterpart, ForgetScreenPanel, in the destructor.
TEQExpandedForm* EQPanelFor(int Screen, ui::TComponent* Owner) {
  if (Screen < 0 || Screen >= kPanelScreens) return nullptr;
  TEQExpandedForm*& p = EQPanels[size_t(Screen)];
  if (!p) {
    p = new TEQExpandedForm(Owner, Screen);
    SetScreenPanel(Screen, tStripPanel::EQ, p);
  }
  return p;
}

TEQExpandedForm::TEQExpandedForm(ui::TComponent* Owner, int aScreen) : TChannelForm(Owner, nullptr, aScreen) {
  Name = "EQExpandedForm";
  Build();
  SetBounds(0, 1, kWidth, kHeight);
  SetColor(0x202020);
  AllowButtonTouch = true;
  ChannelLabel = EQChannelLabel;
  PreInsertEQButton->SetCaption("eq bands 1-4");
  PostInsertEQButton->SetCaption("eq bands 5-8");
  // Rotaries take a finger a little beside them.
  for (const tBand& b : Bands)
    for (tRotary32* r : {b.EQGain, b.EQFreq, b.EQQ}) r->TouchRect = EQGrown(r->BoundsRect(), 8);
  for (tRotary32* r : {HiFilterFreq1, LoFilterFreq1}) r->TouchRect = EQGrown(r->BoundsRect(), 8);
  // Has to follow Build: Wire finds the controls by walking the component list and uses the member
  // pointers Build fills in.
  Wire(this);
  AssignMouseHandlerAndVisualProperties(this);
  SetVisible(false);
}

TEQExpandedForm::~TEQExpandedForm() {
  // An open copy panel keeps no key of a panel gone.
  if (auto* open = OpenPanels().Find<IChannelCopyPanel>()) open->ForgetCallingButton(EQCopyToButton);
  CloseDynamicEQForms(-1);
  CloseEQGraph();
  if (UndoButton(Screen) == EQUndoButton) UndoButton(Screen) = nullptr;
  for (TEQExpandedForm*& p : EQPanels)
    if (p == this) p = nullptr;
  ForgetScreenPanel(this);
}

// Positions are fixed. The band rows start at y = 146 and are 84 apart, so they begin at 146, 230,
// 314 and 398, and the common keys below them start at 482. The headers given here are for bands 0
// to 3, the post-insert page.
void TEQExpandedForm::Build() {
  BackgroundBevel = EQMake<tKXBevel32>(this, "BackgroundBevel", 0, 0, kWidth, kHeight);
  BackgroundBevel->SetNumGlyphs(1);
  EQChannelLabel = EQText(this, "EQChannelLabel", "", 4, 4, 110);
  CloseButton = EQKey(this, "CloseButton", "CLOSE", 117, 2, 46, 20);
  CloseButton->SetLatching(false);
  EQGraphIndicator1 = EQMake<tIndicator32>(this, "EQGraphIndicator1", 14, 26, 140, 58);
  // Filters, or the page keys where a channel has none.
  HiFilterRoundButton = EQKey(this, "HiFilterRoundButton", "hi", 6, 92, 24, 16, StripHeader(pBandOn, kFilters));
  HiFilterFreq1 = EQKnob(this, "HiFilterFreq1", 34, 90, StripHeader(pFreq, kFilters));
  HiFilterReadout = EQText(this, "HiFilterReadout", "", 30, 128, 32, StripHeader(pFreq, kFilters));
  HiFilterReadoutLabel = EQText(this, "HiFilterReadoutLabel", "kHz", 62, 128, 22);
  LoFilterRoundButton = EQKey(this, "LoFilterRoundButton", "lo", 86, 92, 24, 16, StripHeader(pBandOn, kFilters, 1));
  LoFilterFreq1 = EQKnob(this, "LoFilterFreq1", 114, 90, StripHeader(pFreq, kFilters, 1));
  LoFilterReadout = EQText(this, "LoFilterReadout", "", 110, 128, 32, StripHeader(pFreq, kFilters, 1));
  LoFilterReadoutLabel = EQText(this, "LoFilterReadoutLabel", "Hz", 142, 128, 22);
  PreInsertEQButton = EQKey(this, "PreInsertEQButton", "", 1, 100, 82, 24, StripHeader(pPage, kEQ));
  PostInsertEQButton = EQKey(this, "PostInsertEQButton", "", 84, 100, 82, 24);
  PreInsertEQButton->SetVisible(false);
  PostInsertEQButton->SetVisible(false);
  for (int i = 0; i < 4; ++i) {
    tBand& b = Bands[size_t(i)];
    const int y = 146 + i * 84;
    const std::string n = std::to_string(i + 1);
    b.EQCurveButton = EQKey(this, "EQCurve" + n + "Button", "type", 4, y, 40, 16, StripHeader(pType, kEQ, uint8_t(i)), 255);
    b.EQCurveButton->SetLatching(false);
    b.CurveReadout = EQText(this, "Curve" + n + "Readout", "bell", 48, y + 2, 46, StripHeader(pType, kEQ, uint8_t(i)));
    b.RecipQReadout = EQText(this, "RecipQ" + n + "Readout", "prec", 98, y + 2, 26, StripHeader(pResponse, kEQ, uint8_t(i)));
    b.SymmSlashLabel = EQText(this, "SymmSlash" + n + "Label", "/", 124, y + 2, 8);
    b.SymmQReadout = EQText(this, "SymmQ" + n + "Readout", "class", 132, y + 2, 30, StripHeader(pResponse, kEQ, uint8_t(i)));
    b.FreqLabel = EQText(this, "Freq" + n + "Label", "freq", 8, y + 18, 36);
    b.QLabel = EQText(this, "Q" + n + "Label", "width", 56, y + 18, 40);
    b.GainLabel = EQText(this, "Gain" + n + "Label", "gain", 106, y + 18, 36, StripHeader(pBandOn, kEQ, uint8_t(i)));
    b.DynamicEQButton = EQKey(this, "DynamicEQ" + n + "Button", "eq", 144, y + 40, 21, 16);
    b.DynamicEQButton->HelpContext = i;
    b.EQFreq = EQKnob(this, "EQFreq" + n, 8, y + 30, StripHeader(pFreq, kEQ, uint8_t(i)));
    b.EQQ = EQKnob(this, "EQQ" + n, 58, y + 30, StripHeader(pQ, kEQ, uint8_t(i)));
    b.EQGain = EQKnob(this, "EQGain" + n, 106, y + 30, StripHeader(pGain, kEQ, uint8_t(i)));
    // The third row has no such label, so MeterLabel can be null and needs a test before each use.
    b.MeterLabel = i == 2 ? nullptr : EQText(this, "Band" + n + "MeterLabel", "band gain", 2, y + 16, 52);
    static const char* const kScale[7] = {"18", "12", "6", "0", "6", "12", "18"};
    for (int k = 0; k < 7; ++k) {
      // Two of the seven scale labels double as value carriers: the first takes the meter's level
      // and the middle one, captioned 0, the dynamic-EQ switch. The middle label starts at 98 and
      // is 13 wide, so it sits over x = 104, where the two meters meet.
      const uint32_t header = k == 0 ? StripHeader(pDynamicMeter, kEQ, uint8_t(i))
                              : k == 3 ? StripHeader(pDynamicEQ, kEQ, uint8_t(i))
                                       : 0;
      tKXLabel32* l = EQText(this, "Band" + n + "MeterLabel" + std::to_string(k + 1), kScale[k], 56 + k * 14, y + 15,
                             13, header);
      l->SetBounds(l->Left(), l->Top(), l->Width(), 10);
      l->SetBorderSize(0);
      l->SetAlignment(ui::TAlignment::taCenter);
      l->Font.Color = kSilver;
      l->SetVisible(false);
      b.MeterScale[size_t(k)] = l;
    }
    if (b.MeterLabel) {
      b.MeterLabel->SetBounds(2, y + 17, 52, 12);
      b.MeterLabel->SetBorderSize(0);
      b.MeterLabel->SetVisible(false);
    }
    b.GRLeftMeter = EQDynamicMeter(this, "GR" + n + "LeftMeter", 62, y + 26, 42, false);
    b.GRRightMeter = EQDynamicMeter(this, "GR" + n + "RightMeter", 104, y + 26, 42, true);
    b.FreqReadout = EQText(this, "Freq" + n + "Readout", "", 2, y + 68, 32, StripHeader(pFreq, kEQ, uint8_t(i)));
    b.FreqReadoutLabel = EQText(this, "Freq" + n + "ReadoutLabel", "kHz", 35, y + 68, 22);
    b.QReadout = EQText(this, "Q" + n + "Readout", "", 58, y + 68, 44, StripHeader(pQ, kEQ, uint8_t(i)));
    b.GainReadout = EQText(this, "Gain" + n + "Readout", "", 104, y + 68, 38, StripHeader(pGain, kEQ, uint8_t(i)));
    b.dBLabel = EQText(this, "dB" + n + "Label", "dB", 144, y + 68, 20);
  }
  const int y = 146 + 4 * 84;
  EQOnRoundButton = EQKey(this, "EQOnRoundButton", "", 6, y, 16, 16, StripHeader(pEQOn, kEQ));
  EQOnLabel = EQText(this, "EQOnLabel", "eq on", 26, y + 2, 40);
  EQDynamicsButton = EQKey(this, "EQDynamicsButton", "", 84, y, 78, 18, StripHeader(pOrder, kEQ));
  EQDynamicsReadout = EQText(this, "EQDynamicsReadout", "eq-dyn", 86, y + 22, 36, StripHeader(pOrder, kEQ));
  DynamicsEQReadout = EQText(this, "DynamicsEQReadout", "dyn-eq", 124, y + 22, 36, StripHeader(pOrder, kEQ));
  EQFlatButton = EQKey(this, "EQFlatButton", "flat", 2, y + 40, 53, 24, StripHeader(pFlat, kEQ));
  EQExpSafeButton = EQKey(this, "EQExpSafeButton", "   safe", 57, y + 40, 53, 24, StripHeader(pSafe, kFader));
  EQPresetsButton = EQKey(this, "EQPresetsButton", "presets", 112, y + 40, 53, 24);
  EQCopyToButton = EQKey(this, "EQCopyToButton", "copy to", 2, y + 66, 81, 24);
  EQUndoButton = EQKey(this, "EQUndoButton", "undo", 84, y + 66, 81, 24);
  EQPrecisionButton = EQKey(this, "EQPrecisionButton", "precision", 2, y + 92, 81, 24);
  EQClassicButton = EQKey(this, "EQClassicButton", "classic", 84, y + 92, 81, 24, StripHeader(pClassic, kEQ));
}

// Collected afresh on each call from the headers as they are now. A page switch changes only the
// band byte, which the header test does not look at, so the same controls are found on both pages.
std::vector<tIndicator32*> TEQExpandedForm::BandControls() const {
  std::vector<tIndicator32*> all;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* c = dynamic_cast<tIndicator32*>(Controls(i)); c && EQBandHeader(c->MessageHeader())) all.push_back(c);
  return all;
}

// The first loop gives each indicator with a header the general handlers, and the lines after it
// replace or remove them where a control needs something else. An event holds one handler, so
// moving that loop further down would wipe out the special ones.
void TEQExpandedForm::Wire(ui::TComponent* Container) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    auto* c = dynamic_cast<tIndicator32*>(Container->Components(i));
    if (!c || c->MessageHeader() == 0) continue;
    c->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    if (dynamic_cast<tRotary32*>(c)) c->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
  }
  // A band's gain lights its ring on the surface.
  for (tBand& b : Bands)
    b.EQGain->OnValueChange = [this](ui::TObject* s) {
      // Assigning here drops the general handler set by the loop above, so its work is called
      // first by hand.
      RotaryValueChange(s);
      EQGainValueChange(s);
    };
  CloseButton->OnChange = [this](ui::TObject*) { FormClose(); };
  for (tBand& b : Bands) {
    b.GainLabel->OnChange = nullptr;
    b.GainLabel->OnValueChange = [this](ui::TObject* s) { GainLabelValueChange(s); };
    b.FreqReadout->OnValueChange = [this, &b](ui::TObject*) { SetReadout(b.FreqReadout, b.FreqReadoutLabel); };
    for (tKXLabel32* r : {b.QReadout, b.GainReadout}) r->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
    for (tKXLabel32* r : {b.FreqReadout, b.QReadout, b.GainReadout}) {
      r->OnChange = nullptr;
      r->SetAlignment(ui::TAlignment::taRightJustify);
    }
    b.CurveReadout->OnValueChange = [this, &b](ui::TObject* s) {
      const int v = b.CurveReadout->Value();
      b.CurveReadout->SetCaption(v >= 0 && v < 5 ? kBandTypes[v] : std::to_string(v));
      CurveReadoutValueChange(s);
    };
    b.DynamicEQButton->OnChange = [this](ui::TObject* s) { DynamicEQButtonChange(s); };
    const int band = int(&b - Bands.data());
    // The scale's labels only carry the values: the panel shows them.
    b.MeterScale[0]->OnChange = b.MeterScale[3]->OnChange = nullptr;
    b.MeterScale[0]->OnValueChange = [this, band](ui::TObject*) { DynamicEQMeterValueChange(band); };
    b.MeterScale[3]->OnValueChange = [this, band](ui::TObject*) { DynamicEQSwitchValueChange(band); };
    b.CurveReadout->OnChange = nullptr;
    for (tKXLabel32* r : {b.RecipQReadout, b.SymmQReadout}) {
      r->OnChange = nullptr;
      r->OnValueChange = [this](ui::TObject* s) { RecipQReadoutValueChange(s); };
    }
    // A band type key steps through the types.
    b.EQCurveButton->OnChange = [this, &b](ui::TObject* s) {
      // The controller is looked up at each press because SetCurveSwitches moves this key between
      // the type and the response style.
      tController* c = BoundController(b.EQCurveButton);
      if (!c) return;
      // The style key has two values, the type key the five types.
      const int top = c->ID.Parameter == pResponse ? 1 : 4;
      const int now = int(std::lround(c->OutputValue));
      // One step up with a wrap: hishelf, 4, goes on to lopass, 0, and style 1 goes back to 0. A
      // value below 0 or past the top also restarts at 0.
      const int next = now >= top || now < 0 ? 0 : now + 1;
      UpdateController(c, float(next));
      (void)s;
    };
  }
  HiFilterReadout->OnValueChange = [this](ui::TObject*) { SetReadout(HiFilterReadout, HiFilterReadoutLabel); };
  LoFilterReadout->OnValueChange = [this](ui::TObject*) { SetReadout(LoFilterReadout, LoFilterReadoutLabel); };
  for (tKXLabel32* r : {HiFilterReadout, LoFilterReadout}) r->OnChange = nullptr;
  PreInsertEQButton->OnChange = [this](ui::TObject* s) { PrePostInsertEQButtonChange(s); };
  PostInsertEQButton->OnChange = [this](ui::TObject* s) { PrePostInsertEQButtonChange(s); };
  PreInsertEQButton->OnValueChange = [this](ui::TObject* s) { PreInsertEQButtonValueChange(s); };
  EQPrecisionButton->OnChange = [this](ui::TObject* s) { EQClassicButtonChange(s); };
  EQClassicButton->OnChange = [this](ui::TObject* s) { EQClassicButtonChange(s); };
  EQClassicButton->OnValueChange = nullptr;
  EQFlatButton->OnChange = [this](ui::TObject* s) { EQFlatButtonChange(s); };
  for (tKXLabel32* r : {EQDynamicsReadout, DynamicsEQReadout}) {
    r->OnChange = nullptr;
    r->OnValueChange = [this](ui::TObject* s) { DynamicsEQReadoutValueChange(s); };
  }
  EQUndoButton->OnChange = [this](ui::TObject* s) { EQUndoButtonChange(s); };
  // The presets panel of the panel's EQ, above the panel.
  EQPresetsButton->OnChange = [this](ui::TObject*) {
    if (StripPanelFactories.DisplayPresetsForm) StripPanelFactories.DisplayPresetsForm(*this, EQModuleID, Top());
    EQPresetsButton->SetValue(0);
  };
  EQGraphIndicator1->OnTouch = [this](ui::TObject* s) { EQGraphTouch(s); };
  // The channel copy panel copying the channel's EQ to others.
  EQCopyToButton->OnChange = [this](ui::TObject*) {
    if (auto* open = OpenPanels().Find<IChannelCopyPanel>()) {
      // The open panel gives up the key before it is closed, and the key's own value then decides:
      // 0 means the press was only to close, anything else opens a new copy panel if there is a
      // channel.
      open->ForgetCallingButton(EQCopyToButton);
      open->CloseCopyPanel();
    }
    if (EQCopyToButton->Value() == 0) return;
    if (Channel && StripPanelFactories.OpenChannelCopyForm)
      StripPanelFactories.OpenChannelCopyForm(*this, EQCopyToButton, EQModuleID);
    else
      EQCopyToButton->SetValue(0);
  };
}

bool TEQExpandedForm::ShiftHeld() const { return ShiftPressed; }

void TEQExpandedForm::SwitchShiftIndicators(bool Pressed) {
  // Stored first, since both refresh steps below read it: one rebinds the type keys, the other
  // recolours the style readouts.
  ShiftPressed = Pressed;
  SetCurveSwitches();
  for (tBand& b : Bands) RecipQReadoutValueChange(b.RecipQReadout);
}

void TEQExpandedForm::TakeStrip(TChannelForm& Strip) {
  // Compared before the members are overwritten below, as the strip and the panel agree
  // afterwards. The same channel with a changed folded setting also counts as another one.
  const bool another = Strip.Channel != Channel || Strip.CopyToFolded != CopyToFolded;
  // Set ahead of SetChannel, which can reach SwitchPrePostBands, and that reads this form's
  // ViewingVorne to decide whether it may switch.
  MainChannelForm = &Strip;
  CopyToFolded = Strip.CopyToFolded;
  UsesTouchTurn = Strip.UsesTouchTurn;
  SetChannel(Strip.Channel);
  if (Strip.nStrip) AssignChannelStrip(Strip.Screen, Strip.nStrip);
  // The screen's undo key is this panel's; another channel edited here
  // starts a new undo period.
  UndoButton(Screen) = EQUndoButton;
  if (another) ClearChannelUndo(Screen, Channel, CopyToFolded);
}

// A multi also counts as showing its member on top, so a strip holding that member matches. The
// reverse does not hold: a strip with the multi does not match a panel showing the member.
bool TEQExpandedForm::ShowsChannelOf(const TChannelForm& Strip) const {
  if (!Channel || !Strip.Channel) return false;
  if (Channel == Strip.Channel) return true;
  auto* multi = dynamic_cast<tChannel*>(Channel);
  return multi && (multi->ChannelID() >> 8) == cgMultis && multi->GetMultiMember(multi->DataRec.OnTopIndex) == Strip.Channel;
}

bool TEQExpandedForm::FiltersVisible(const tConsoleList* aChannel) const {
  return EQModuleOf(aChannel, FiltersModuleID) != nullptr;
}

// Headers, page and visibility are settled before the base class takes the channel; the graph and
// the states read from controllers follow after it. A null channel hides the filters and page
// keys, asks for the post-insert page and ends right after the base call.
void TEQExpandedForm::SetChannel(tConsoleList* aChannel) {
  // The band panels edit the channel shown: another channel closes them.
  if (aChannel != Channel) CloseDynamicEQForms(-1);
  EQGraphIndicator = nullptr;
  tConsoleList* top = aChannel;
  AssignFilters = AssignEQ = aChannel != nullptr;
  if (auto* ch = dynamic_cast<tChannel*>(aChannel); ch && (ch->ChannelID() >> 8) == cgMultis) {
    // The bit number equals the module type: bit 7 for the filters, bit 4 for the EQ. 0x90 assigns
    // both, 0x10 only the EQ. A channel that is no multi has both assigned.
    AssignFilters = (ch->DataRec.MultiModulesOnTop >> 7) & 1;
    AssignEQ = (ch->DataRec.MultiModulesOnTop >> 4) & 1;
    if (tChannel* m = ch->GetMultiMember(ch->DataRec.OnTopIndex)) top = m;
  }
  if (top && top->Count() > 0)
    if (auto* first = static_cast<tModule*>(top->Items(0)))
      EQChannelLabel->SetMessageHeader(StripHeader(255, first->ID.Module));
  const bool talkbackInput = top && (top->ChannelID() >> 8) == cgTalkbackInput;
  EQPresetsButton->SetVisible(!talkbackInput);
  EQCopyToButton->SetVisible(!talkbackInput);
  const bool filters = FiltersVisible(top);
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{HiFilterRoundButton, HiFilterFreq1, HiFilterReadout,
                                                              HiFilterReadoutLabel, LoFilterRoundButton, LoFilterFreq1,
                                                              LoFilterReadout, LoFilterReadoutLabel})
    c->SetVisible(filters);
  PreInsertEQButton->SetVisible(!filters && top);
  PostInsertEQButton->SetVisible(!filters && top);
  if (!filters && top) {
    tController* page = EQControlOf(top, pPage, uint8_t(EQModuleID), 0);
    // A channel without filters keeps its page in a controller; a missing one counts as the
    // post-insert page.
    const bool pre = page && page->OutputValue != 0;
    if (pre != PreInsertBandsAssigned) SwitchPrePostBands(pre);
  } else if (PreInsertBandsAssigned) {
    // With filters shown, or no channel, the page keys are hidden and could not switch back, so it
    // is done here.
    SwitchPrePostBands(false);
  }
  TChannelForm::SetChannel(aChannel);
  if (!Channel) return;
  EQGraphIndicator = EQGraphIndicator1;
  tConsoleList* onTop = GetOnTopChannel();
  tModule* f = EQModuleOf(onTop, FiltersModuleID);
  tModule* eq = EQModuleOf(onTop, EQModuleID);
  if (f || eq) {
    EQGraph = new tEQGraph(f, gfx::TRect{10, 2, 128, 55}, EQGraphIndicator1, eq);
    EQGraph->SetParent(this);
    EQGraph->OnTouch = [this](ui::TObject* s) { EQGraphTouch(s); };
    EQGraph->OnMouseDown = [this](ui::TObject* s, ui::TMouseButton, ui::TShiftState, int, int) { EQGraphTouch(s); };
  }
  PostInsertEQButton->SetValue(PreInsertEQButton->Value() ? 0 : 1);
  // Needed again although a page switch above may have run it: Channel was still the previous one
  // then, and these steps read the new channel's values.
  SetCurveSwitches();
  SetPreInsertFilters();
  SetPrecisionClassic();
  DynamicsEQReadoutValueChange(nullptr);
}

// Moves the controls between bands 0 to 3 and 4 to 7 by rewriting headers, for example the third
// row's gain between bands 2 and 6. The band tests keep a repeated call from moving a control
// twice. Connecting the moved controls is left to the caller, as in AssignPrePostBands. While the
// main form has ViewingVorne set nothing changes, the page flag included.
void TEQExpandedForm::SwitchPrePostBands(bool Pre) {
  if (MainChannelForm && MainChannelForm->ViewingVorne) return;
  // The band panels belong to the post-insert page.
  CloseDynamicEQForms(-1);
  for (tIndicator32* c : BandControls()) {
    const uint8_t band = BandOf(c->MessageHeader());
    if (Pre && band < 4) c->SetMessageHeader(WithBand(c->MessageHeader(), band + 4));
    if (!Pre && band >= 4) c->SetMessageHeader(WithBand(c->MessageHeader(), band - 4));
  }
  PreInsertBandsAssigned = Pre;
  SetCurveSwitches();
  for (const tBand& b : Bands) b.DynamicEQButton->SetVisible(!Pre);
  for (int b = 0; b < 4; ++b) DynamicEQSwitchValueChange(b);
}

void TEQExpandedForm::DynamicEQSwitchValueChange(int aBand) {
  if (aBand < 0 || aBand > 3) return;
  tBand& b = Bands[size_t(aBand)];
  const bool shown = b.MeterScale[3]->Value() != 0 && !PreInsertBandsAssigned;
  // Read before the meters are switched. Only a display that goes away brings the names back, so a
  // call with it already hidden skips that refresh.
  const bool was = b.GRLeftMeter->Visible();
  if (b.MeterLabel) b.MeterLabel->SetVisible(shown);
  for (tKXLabel32* l : b.MeterScale) l->SetVisible(shown);
  b.GRLeftMeter->SetVisible(shown);
  b.GRRightMeter->SetVisible(shown);
  b.DynamicEQButton->Font.Color = shown ? kRed : kWhite;
  b.DynamicEQButton->Invalidate();
  // The display takes the row of the knobs' names; gone, the names come
  // back as the page shows them.
  if (shown)
    for (tKXLabel32* l : {b.FreqLabel, b.QLabel, b.GainLabel}) l->SetVisible(false);
  else if (was)
    SetPreInsertFilters();
}

void TEQExpandedForm::DynamicEQMeterValueChange(int aBand) {
  if (aBand < 0 || aBand > 3) return;
  tBand& b = Bands[size_t(aBand)];
  if (!b.EQGain->Tag) return;
  // The gain of the post-insert band the meter belongs to.
  const tController* gain = EQControlOf(GetOnTopChannel(), pGain, uint8_t(EQModuleID), uint8_t(aBand));
  TallyGRMeter(gain, b.GRLeftMeter, b.MeterScale[0]->Value(), b.GRRightMeter);
}

void TEQExpandedForm::TallyGRMeter(const tController* GainControl, tHMeter32* LeftMeter, int aValue,
                                   tHMeter32* RightMeter) {
  if (!GainControl || !LeftMeter || !RightMeter) return;
  if (GainControl->OutputValue >= 0.0f) {
    LeftMeter->SetValue(255);
    // The scale runs backwards for a boost, and 475 is 220 + 255, so the value is mirrored: 255
    // (none) gives 220, no bar, 220 (18 dB) gives 255, a full one, and 240 gives 235. For a cut
    // the left meter takes the value as it is.
    RightMeter->SetValue(475 - aValue);
  } else {
    LeftMeter->SetValue(aValue);
    RightMeter->SetValue(0);
  }
}

void TEQExpandedForm::SetCurveSwitches() {
  // With shift held every band type key switches the response style; the
  // middle keys of the pre-insert page only have the style to switch.
  const bool shift = ShiftHeld();
  for (int i = 0; i < 4; ++i) {
    tBand& b = Bands[size_t(i)];
    const bool middle = i == 1 || i == 2;
    const bool style = shift || (middle && PreInsertBandsAssigned);
    const uint32_t h = b.EQCurveButton->MessageHeader();
    // Only the parameter byte changes, so module and band stay: 0x00010404, the type of band 1,
    // becomes 0x0001047C for its style.
    const uint32_t want = (h & 0xFFFFFF00u) | (style ? pResponse : pType);
    if (want != h) {
      if (Channel)
        ReconnectControl(b.EQCurveButton, want);
      else
        b.EQCurveButton->SetMessageHeader(want);
    }
    b.CurveReadout->SetDisabledColour(style ? kGrey : kYellow);
  }
}

void TEQExpandedForm::AssignPrePostBands(bool Pre) {
  if (!MainChannelForm || MainChannelForm->ViewingVorne) return;
  // The controls are let go first, then moved, then connected under their new headers; moving them
  // earlier would change headers under live bindings. Visibility is worked out after that, because
  // it depends on the band types.
  DisconnectComponents(this);
  SwitchPrePostBands(Pre);
  SetPrecisionClassic();
  ConnectComponents(this);
  SetPreInsertFilters();
  SetPrecisionClassic();
}

void TEQExpandedForm::PrePostInsertEQButtonChange(ui::TObject* Sender) {
  auto* b = static_cast<tKXButton32*>(Sender);
  if (b->Value() == 0) {
    // A page key is not let go by a press: the other one switches.
    b->SetValue(1);
    return;
  }
  if (b == PreInsertEQButton)
    PreInsertEQButtonValueChange(PreInsertEQButton);
  else
    PreInsertEQButton->SetValue(0);  // its value change switches the page
}

void TEQExpandedForm::PreInsertEQButtonValueChange(ui::TObject*) {
  PostInsertEQButton->SetValue(PreInsertEQButton->Value() ? 0 : 1);
  tController* c = BoundController(PreInsertEQButton);
  // A change marked chBindingEcho only keeps the two keys opposite; it is neither written back nor
  // switches the page. The comparison below also ends a repeat call, such as one set off while
  // AssignPrePostBands connects the keys again.
  if (!c || (c->Changes & chBindingEcho)) return;
  const bool pre = PreInsertEQButton->Value() != 0;
  if (pre == PreInsertBandsAssigned) return;
  UpdateController(c, pre ? 1.0f : 0.0f);
  AssignPrePostBands(pre);
}

void TEQExpandedForm::SetPreInsertFilters() {
  tConsoleList* top = GetOnTopChannel();
  // A missing type controller counts as a bell, which leaves the controls of its bands shown.
  auto isBell = [&](int Band) {
    tController* t = EQControlOf(top, pType, uint8_t(EQModuleID), uint8_t(Band));
    return !t || std::lround(t->OutputValue) == kBell;
  };
  const bool bellLow = isBell(4), bellHigh = isBell(7);
  for (tIndicator32* c : BandControls()) {
    const uint8_t band = BandOf(c->MessageHeader()), p = uint8_t(c->MessageHeader());
    const bool typeOrFreq = p == pType || p == pFreq;
    bool shown = true;
    // An end band that is no bell works as a filter: it keeps only its type and frequency and
    // takes its inner neighbour out of view. With band 4 at type 2, hipass, its gain, width and
    // style vanish, and so does the whole of band 5. Band 7 does the same to band 6, while bands 0
    // to 3 stay shown.
    if (band == 4) shown = bellLow || typeOrFreq;
    if (band == 5) shown = bellLow;
    if (band == 6) shown = bellHigh;
    if (band == 7) shown = bellHigh || typeOrFreq;
    c->SetVisible(shown);
  }
  // The labels of a band that works as a filter go with its controls.
  const bool pre = PreInsertBandsAssigned;
  // These labels have no header, so the loop above misses them. The first two rows follow the type
  // of band 4, the last two that of band 7. The outer rows keep their frequency labels because a
  // filter still has a frequency.
  for (int i = 0; i < 4; ++i) {
    tBand& b = Bands[size_t(i)];
    const bool low = i < 2, shownBand = !pre || (low ? bellLow : bellHigh);
    const bool outer = i == 0 || i == 3;
    for (tKXLabel32* l : {b.dBLabel, b.QLabel, b.SymmSlashLabel}) l->SetVisible(shownBand);
    for (tKXLabel32* l : {b.FreqReadoutLabel, b.FreqLabel}) l->SetVisible(outer || shownBand);
  }
  // A band's dynamic-EQ display keeps the row of the knobs' names.
  for (tBand& b : Bands)
    if (b.GRLeftMeter->Visible())
      for (tKXLabel32* l : {b.FreqLabel, b.QLabel, b.GainLabel}) l->SetVisible(false);
}

void TEQExpandedForm::RecipQReadoutValueChange(ui::TObject* Sender) {
  auto* r = static_cast<tKXLabel32*>(Sender);
  for (tBand& b : Bands) {
    if (r != b.RecipQReadout && r != b.SymmQReadout) continue;
    const uint8_t band = BandOf(b.RecipQReadout->MessageHeader());
    // Silver marks a style that the row's type key can switch now, in the same cases as in
    // SetCurveSwitches: shift held, or a middle band of the pre-insert page. Otherwise the
    // inactive word is grey. Red marks the active one, 0 for the left word and anything else for
    // the right.
    const gfx::TColor base = (PreInsertBandsAssigned && (band == 5 || band == 6)) || ShiftHeld() ? kSilver : kGrey;
    const bool precision = r->Value() == 0;
    b.RecipQReadout->Font.Color = precision ? kRed : base;
    b.SymmQReadout->Font.Color = precision ? base : kRed;
    b.RecipQReadout->Invalidate();
    b.SymmQReadout->Invalidate();
  }
  SetPrecisionClassic();
}

// Lights a key only when all four bands of the page shown agree. Styles 0, 0, 0, 0 light precision
// and 1, 1, 1, 1 classic; 0, 0, 1, 0 light neither, and so does a missing channel or controller.
void TEQExpandedForm::SetPrecisionClassic() {
  tConsoleList* top = GetOnTopChannel();
  int first = -1;
  bool same = top != nullptr;
  const int offset = PreInsertBandsAssigned ? 4 : 0;
  for (int i = 0; i < 4 && same; ++i) {
    tController* c = EQControlOf(top, pResponse, uint8_t(EQModuleID), uint8_t(i + offset));
    if (!c) {
      same = false;
      break;
    }
    const int v = int(std::lround(c->OutputValue));
    if (first < 0) first = v;
    same = v == first;
  }
  EQPrecisionButton->SetValue(same && first == 0);
  EQClassicButton->SetValue(same && first == 1);
}

void TEQExpandedForm::EQClassicButtonChange(ui::TObject* Sender) {
  auto* b = static_cast<tKXButton32*>(Sender);
  // A press on the lit key would latch it off, so it is set back to 1 and the style stays as it
  // is.
  if (b->Value() == 0) {
    b->SetValue(1);
    return;
  }
  SwitchSymmetricalQ(b == EQClassicButton ? 1 : 0);
}

void TEQExpandedForm::SwitchSymmetricalQ(int aValue) {
  tConsoleList* top = GetOnTopChannel();
  const int offset = PreInsertBandsAssigned ? 4 : 0;
  for (int i = 0; i < 4; ++i)
    if (tController* c = EQControlOf(top, pResponse, uint8_t(EQModuleID), uint8_t(i + offset))) {
      UpdateController(c, float(aValue));
      if (Screen >= 1 && ChannelFormHooks.ChannelControllerChange) ChannelFormHooks.ChannelControllerChange(Screen, c);
    }
  SetPrecisionClassic();
}

void TEQExpandedForm::EQFlatButtonChange(ui::TObject*) {
  tConsoleList* top = GetOnTopChannel();
  tModule* eq = EQModuleOf(top, EQModuleID);
  tControlID id(pGain, uint8_t(EQModuleID), 0, 0, 0);
  if (top) id.SetIDhi(top->ChannelID());
  // The check is made once, with the ID of band 0's gain, and stands for all gains that
  // EQFlatConfirm resets. A refused or released press only puts the key back to 0.
  if (EQFlatButton->Value() != 0 && eq && eq->SecurityCheck(id, Screen))
    EQFlatConfirm(true);
  else
    EQFlatButton->SetValue(0);
}

void TEQExpandedForm::EQFlatConfirm(bool Confirmed) {
  if (Confirmed)
    if (tModule* eq = EQModuleOf(GetOnTopChannel(), EQModuleID)) {
      // Every band's gain to 0 dB, the page not shown too, copied to the
      // channels the gain is ganged with; each gain's library gang flag is
      // put back as it was.
      const uint8_t moduleFlag = eq->GangFlag;
      eq->GangFlag = 2;
      for (tConsoleList* m : {static_cast<tConsoleList*>(eq)}) {
        for (int i = 0; i < m->Count(); ++i) {
          auto* c = static_cast<tController*>(m->Items(i));
          if (!c || c->ID.Parameter != pGain) continue;
          uint8_t saved = c->Lib ? c->Lib->GangFlag : 0;
          // Both flags have to be 2 while UpdateController runs. Each is saved first and restored
          // after, since a flag left at 2 would stay in force for later edits. A gain without a
          // Lib has just the module's flag.
          if (c->Lib) c->Lib->GangFlag = 2;
          UpdateController(c, 0);
          if (c->Lib) c->Lib->GangFlag = saved;
        }
      }
      eq->GangFlag = moduleFlag;
    }
  EQFlatButton->SetValue(0);
}

// Sender is not used, so SetChannel can call this with null to refresh. A value of 0 marks eq-dyn
// as the active order and anything else dyn-eq. Without a bound controller both lamps go out and
// the readouts keep their colours.
void TEQExpandedForm::DynamicsEQReadoutValueChange(ui::TObject*) {
  tController* c = BoundController(EQDynamicsButton);
  const auto led = [this](int Switch, bool On) {
    if (ChannelFormHooks.SetSwitchLED) ChannelFormHooks.SetSwitchLED(Screen, Switch, On);
  };
  if (!c) {
    led(kEQDynLED, false);
    led(kDynEQLED, false);
    return;
  }
  const int v = int(std::lround(c->OutputValue));
  EQDynamicsReadout->Font.Color = v == 0 ? kRed : kBlack;
  DynamicsEQReadout->Font.Color = v == 0 ? kBlack : kRed;
  EQDynamicsReadout->Invalidate();
  DynamicsEQReadout->Invalidate();
  led(kEQDynLED, v == 0);
  led(kDynEQLED, v != 0);
}

void TEQExpandedForm::GainLabelValueChange(ui::TObject* Sender) {
  auto* l = static_cast<tKXLabel32*>(Sender);
  // The gain label's value is the band's on/off parameter, not its gain: white means the band is
  // on, grey off.
  l->Font.Color = l->Value() != 0 ? kWhite : kGrey;
  l->Invalidate();
}

void TEQExpandedForm::CloseEQGraph() {
  TChannelForm* window = EQGraphForm;
  if (!window) return;
  // Both links are cut before the window is closed: this panel forgets the window at once, and the
  // window, which may exist a little longer, no longer points back to the panel.
  EQGraphForm = nullptr;
  window->MainChannelForm = nullptr;
  ClosePanelLater(window);
}

void TEQExpandedForm::EQGraphTouch(ui::TObject*) {
  if (EQGraphForm) {
    CloseEQGraph();
    return;
  }
  if (StripPanelFactories.PointEQGraphForm) StripPanelFactories.PointEQGraphForm(*this);
}

void TEQExpandedForm::EQUndoButtonChange(ui::TObject*) {
  ToggleChannelUndo(Screen, Channel, CopyToFolded, false);
  // The key shows whether edits are pending, also when there was nothing
  // to undo or redo.
  tConsoleList* top = GetOnTopChannel();
  // With folded copying the undo state is read from the channel on top, otherwise from the panel's
  // channel, which may be the multi itself. A null channel or one without an undo controller shows
  // the key off.
  auto* ch = dynamic_cast<tChannel*>(CopyToFolded ? top : Channel);
  EQUndoButton->SetValue(ch && ch->UndoControl && ch->UndoControl->OutputValue != 0);
}

tIndicator32* TEQExpandedForm::GetAssociatedButton(uint32_t Header) {
  if (!Channel) return nullptr;
  const uint8_t m = uint8_t(Header >> 8), p = uint8_t(Header), band = uint8_t(Header >> 16);
  // Modules 28 and 27 are answered like the EQ and the filters. The band test below keeps the
  // index within the four rows: 0x00020406, the width of band 2, gives that row's type key if it
  // is visible, while 0x00060406 falls through to the EQ on key.
  if (m == kEQ || m == 28) {
    if (p == pQ && band < 4 && Bands[band].EQCurveButton->Visible()) return Bands[band].EQCurveButton;
    return EQOnRoundButton;
  }
  if (m == kFilters || m == 27) return band ? LoFilterRoundButton : HiFilterRoundButton;
  return nullptr;
}

void TEQExpandedForm::WndProc(sys::TMessage& msg) {
  TChannelForm::WndProc(msg);
  // A panel that opened by itself stays while the operator uses it.
  if (msg.Msg == ui::UM_TOUCHSCREEN && MainChannelForm) MainChannelForm->EQPopupTimerCount = 0;
}

// Hides the panel instead of deleting it, so EQPanelFor returns the same one next time with its
// controls and handlers in place. The graph window is likewise only hidden and stays linked.
void TEQExpandedForm::FormClose() {
  CloseDynamicEQForms(-1);
  if (EQGraphForm) EQGraphForm->Hide();
  // The screen's presets panel goes with the panel.
  if (StripPanelFactories.HandOverPresetsForm)
    StripPanelFactories.HandOverPresetsForm(*this, [](const tConsoleList*) { return false; });
  ClearTouchTurn();
  Hide();
}
