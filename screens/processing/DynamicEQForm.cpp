#include "screens/processing/DynamicEQForm.h"

#include <string>

#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr uint8_t kDynEQModule = 4;
constexpr uint8_t pDynOverUnder = 11, pDynThreshold = 14, pDynRatio = 16, pDynAttack = 17, pDynRelease = 18,
                  pDynOn = 125;
constexpr gfx::TColor kDynEQWhite = 0xFFFFFF;

// The panel's controls stand on its background picture, and move with
// it: drawn on the form they would lie under the picture.
ui::TWinControl* DynEQParent(ui::TWinControl* F) {
  auto* image = dynamic_cast<ui::TImage32*>(F->FindComponent("BackgroundImage"));
  return image ? static_cast<ui::TWinControl*>(image) : F;
}

template <class T>
T* DynEQMake(ui::TWinControl* F, const char* Name, int L, int T_, int W, int H, uint32_t Header = 0) {
  auto* c = new T(F);
  c->Name = Name;
  c->SetBounds(L, T_, W, H);
  c->SetParent(DynEQParent(F));
  if constexpr (requires { c->SetMessageHeader(Header); })
    if (Header) c->SetMessageHeader(Header);
  return c;
}

tKXButton32* DynEQKey(ui::TWinControl* F, const char* Name, const char* Caption, int L, int T_, int W,
                      uint32_t Header = 0) {
  auto* b = DynEQMake<tKXButton32>(F, Name, L, T_, W, 18, Header);
  b->SetLatching(Header != 0);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  b->SetCaption(Caption);
  return b;
}

tRotary32* DynEQKnob(ui::TWinControl* F, const char* Name, const char* Caption, int L, uint8_t Parameter) {
  auto* r = DynEQMake<tRotary32>(F, Name, L, 46, 36, 36, StripHeader(Parameter, kDynEQModule));
  r->SetCurveMax(255);
  auto* label = DynEQMake<tKXLabel32>(F, "", L - 2, 86, 40, 12);
  label->SetCaption(Caption);
  label->SetAlignment(ui::TAlignment::taCenter);
  label->Font.Color = kDynEQWhite;
  return r;
}

bool DynEQRowNumbers(int Row, int Strip, int& Rotary, int& Switch) {
  Rotary = Switch = -1;
  return Strip >= 1 && Strip <= 12 && ChannelFormHooks.RowControlNumbers &&
         ChannelFormHooks.RowControlNumbers(Row, Strip, Rotary, Switch);
}

}  // namespace

TDynamicEQForm::TDynamicEQForm(ui::TComponent* Owner) : TDynamicEQBandForm(Owner, nullptr, 0) {
  Name = "DynamicEQForm";
  SetBounds(0, 0, kWidth, kHeight);
  SetColor(0x202020);
  AllowButtonTouch = true;
  BackgroundImage = new ui::TImage32(this);
  BackgroundImage->Name = "BackgroundImage";
  BackgroundImage->SetBounds(0, 0, kImageWidth, kHeight);
  BackgroundImage->SetParent(this);
  // Our own picture: the panel's colour.
  BackgroundImage->Bitmap.SetSize(kImageWidth, kHeight);
  BackgroundImage->Bitmap.Clear(gfx::Color32(0x20, 0x20, 0x20));
  BandLabel = DynEQMake<tKXLabel32>(this, "BandLabel", 6, 6, 100, 12);
  BandLabel->Font.Color = kDynEQWhite;
  CloseButton = DynEQKey(this, "CloseButton", "CLOSE", 110, 2, 46);
  DynamicEQOnButton = DynEQKey(this, "DynamicEQOnButton", "dyn on", 6, 22, 70, StripHeader(pDynOn, kDynEQModule));
  OverUnderButton = DynEQKey(this, "OverUnderButton", "below|above", 84, 22, 70,
                             StripHeader(pDynOverUnder, kDynEQModule));
  OverUnderButton->ValueAltersText = true;
  ThresholdRotary = DynEQKnob(this, "ThresholdRotary", "thresh", 4, pDynThreshold);
  RatioRotary = DynEQKnob(this, "RatioRotary", "ratio", 43, pDynRatio);
  AttackRotary = DynEQKnob(this, "AttackRotary", "attack", 82, pDynAttack);
  ReleaseRotary = DynEQKnob(this, "ReleaseRotary", "release", 121, pDynRelease);
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* c = dynamic_cast<tIndicator32*>(Components(i));
    if (!c || c->MessageHeader() == 0) continue;
    c->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    if (dynamic_cast<tRotary32*>(c)) c->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
  }
  CloseButton->OnChange = [this](ui::TObject*) {
    if (CloseProc) CloseProc(Band);
  };
  AssignMouseHandlerAndVisualProperties(this);
  SetBand(0);
  SetVisible(false);
}

TDynamicEQForm::~TDynamicEQForm() { AssignRow(-1); }

void TDynamicEQForm::SetBand(int aBand) {
  Band = aBand;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* c = dynamic_cast<tIndicator32*>(Components(i)); c && c->MessageHeader() != 0)
      c->SetMessageHeader((c->MessageHeader() & 0xFF00FFFFu) | uint32_t(uint8_t(aBand)) << 16);
  BandLabel->SetCaption("dyn eq band " + std::to_string(aBand + 5));
  if (Channel) SetChannel(Channel);
}

void TDynamicEQForm::SetBackgroundImageLeft(int Left) {
  const int dx = Left - ImageLeft;
  ImageLeft = Left;
  if (dx == 0) return;
  for (int i = 0; i < ControlCount(); ++i) {
    ui::TControl* c = Controls(i);
    c->SetBounds(c->Left() + dx, c->Top(), c->Width(), c->Height());
  }
}

void TDynamicEQForm::AssignRow(int aRowSet) {
  const auto& h = ChannelFormHooks;
  const bool surface = !UsesTouchTurn && Screen != 0 && Screen != 3 && h.AssignSurfaceRotary && h.AssignSurfaceSwitch;
  if (aRowSet == -1) {
    const int held = RowSet;
    RowSet = -1;
    if (held < 1 || !surface) return;
    // The strips under the panel take their own rows again.
    std::vector<TChannelForm*> strips;
    if (h.SurfaceStripForms) strips = h.SurfaceStripForms(Screen);
    for (int i = 0; i < 4; ++i) {
      const int strip = nStrip + i;
      int rot = -1, sw = -1;
      if (!DynEQRowNumbers(held, strip, rot, sw)) continue;
      h.AssignSurfaceRotary(Screen, rot, nullptr);
      h.AssignSurfaceSwitch(Screen, sw, nullptr);
      if (strip <= int(strips.size()) && strips[size_t(strip - 1)]) strips[size_t(strip - 1)]->AssignRow(held);
    }
    return;
  }
  if (aRowSet != 1 && aRowSet != 2) return;
  if (RowSet >= 1 && RowSet != aRowSet) AssignRow(-1);
  RowSet = aRowSet;
  if (!surface) return;
  tIndicator32* const rotaries[4] = {ThresholdRotary, RatioRotary, AttackRotary, ReleaseRotary};
  tIndicator32* const switches[4] = {DynamicEQOnButton, OverUnderButton, nullptr, nullptr};
  for (int i = 0; i < 4; ++i) {
    int rot = -1, sw = -1;
    if (!DynEQRowNumbers(aRowSet, nStrip + i, rot, sw)) continue;
    h.AssignSurfaceRotary(Screen, rot, rotaries[i]);
    h.AssignSurfaceSwitch(Screen, sw, switches[i]);
  }
}

void TDynamicEQForm::WndProc(sys::TMessage& msg) {
  // A touch anywhere on the panel gives it a row set.
  if (msg.Msg == ui::UM_TOUCHSCREEN && msg.WParam == sys::WPARAM(ui::tsTouch) && TouchAssignProc) TouchAssignProc(Band);
  TDynamicEQBandForm::WndProc(msg);
}

void InstallDynamicEQForm() {
  StripPanelFactories.CreateDynamicEQForm = [](TChannelForm& EQPanel) -> TDynamicEQBandForm* {
    return new TDynamicEQForm(EQPanel.Owner());
  };
}
