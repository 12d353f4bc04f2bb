/*
 * Puts up a small bar of keys that bring the console's windows to the front, and the overview
 * screen on which meters and bank overviews can stand. A key holds its window's address in Tag, so
 * a window has to leave the bar before it is destroyed, as the overview does in its destructor.
 * NoSurface decides how both are placed: 0 for a console's own displays, other values for a
 * desktop. The hooks set by InstallFormSelect create the bar first and free it last.
 */
#include "screens/strips/overview/FormSelect.h"

#include <algorithm>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ConsoleTypes.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "ui/kit/Indicators32.h"

TFormSelectForm* FormSelectForm = nullptr;
TOverviewForm* OverviewForm = nullptr;

namespace {

constexpr gfx::TColor kBarColour = 0x3F3031;     // RGB (49, 48, 63)
constexpr gfx::TColor kButtonColour = 0x9D786F;  // RGB (111, 120, 157)
constexpr uint8_t kBarOpacity = 180;
constexpr int kKeyLeft = 8, kKeyTop = 8, kKeyWidth = 49, kKeyHeight = 33;
constexpr int kHandleTop = 27;

int DesktopWidth() {
  int w = 0, h = 0;
  ui::ScreenSize(w, h);
  return w;
}

}  // namespace

TFormSelectForm::TFormSelectForm(ui::TCustomForm* MainForm, int NoSurface)
    : TTouchForm(nullptr, "FormSelectForm", 0, 0, kMinWidth, kHeight), noSurface_(NoSurface) {
  SetColor(kBarColour);
  SetAlphaBlendValue(kBarOpacity);
  StayOnTop = true;
  MinWidth = kMinWidth;
  MinHeight = kHeight;
  for (tKXLabel32* l : {TitleLabel1, TitleLabel2}) {
    l->SetVisible(false);
    l->SetEnabled(false);
  }
  CloseButton->SetVisible(false);
  CloseButton->SetEnabled(false);
  for (tKXButton32* h : {ResizeButton, ResizeLeftButton})
    if (h) h->SetTop(kHandleTop);
  MasterButton = new tKXButton32(this);
  MasterButton->Name = "MasterButton";
  MasterButton->SetCaption("Master");
  MasterButton->SetBounds(kKeyLeft, kKeyTop, kKeyWidth, kKeyHeight);
  MasterButton->SetColor(kButtonColour);
  MasterButton->Font.Color = gfx::clYellow;
  MasterButton->Font.Name = "Arial";
  MasterButton->Font.SetHeight(-11);
  MasterButton->SetBorderSize(1);
  MasterButton->SetLatching(false);
  MasterButton->SetGlyphShared(false);
  MasterButton->SetParent(this);
  MasterButton->OnChange = [this](ui::TObject* s) { MasterButtonChange(s); };
  MasterButton->Tag = reinterpret_cast<intptr_t>(MainForm);
  // At the right edge; above the visible area on a console's own displays.
  const int top = NoSurface == 0 ? -kHeight : NoSurface == 1 ? 0 : 32;
  // Calls the base class by name, so an override in TTouchForm is not run. The bar starts at its
  // smallest width against the right edge of the desktop.
  ui::TForm::SetBounds(DesktopWidth() - kMinWidth, top, kMinWidth, kHeight);
  FormCreate();
  // Stays hidden until CreateScreenSelect shows it, which it does when NoSurface is not 0.
  SetVisible(false);
}

// The keys inherited from the touch form are left out of the search because their Tag names no
// window. MasterButton takes part, so AddForm refuses the main form as a duplicate.
tKXButton32* TFormSelectForm::FindFormButton(ui::TCustomForm* Form) const {
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* b = dynamic_cast<tKXButton32*>(Components(i));
        b && b != CloseButton && b != ResizeButton && b != ResizeLeftButton &&
        b->Tag == reinterpret_cast<intptr_t>(Form))
      return b;
  return nullptr;
}

void TFormSelectForm::AddForm(ui::TCustomForm* Form, const std::string& Caption) {
  if (!Form || FindFormButton(Form)) return;
  auto* b = new tKXButton32(this);
  b->SetGlyphShared(false);
  // Copies the look of the Master key first; name, handler, Tag, caption and bounds follow, so the
  // copy cannot overwrite them.
  CopyButtonProperties(MasterButton, b);
  b->Name = "FormButton" + std::to_string(ComponentCount());
  b->OnChange = [this](ui::TObject* s) { MasterButtonChange(s); };
  b->Tag = reinterpret_cast<intptr_t>(Form);
  b->SetCaption(Caption);
  b->SetBounds(Width(), kKeyTop, kKeyWidth, kKeyHeight);
  b->SetParent(this);
  // The new key starts at the old right edge and the bar grows by 49 + 8 = 57 pixels, the key and
  // a margin like the one before Master.
  int width = Width() + b->Width() + MasterButton->Left();
  int left = Left();
  // The left edge stays unless the wider bar would pass its right limit. On a 1920-pixel desktop a
  // bar at 1800 that grows to 177 would end at 1977, so it moves to 1743.
  if (noSurface_ == 2 && left + width > kNoSurfaceRight)
    left = kNoSurfaceRight - width;
  else if (left + width > DesktopWidth())
    left = DesktopWidth() - width;
  ui::TForm::SetBounds(left, Top(), width, Height());
  Invalidate();
}

// The Master key cannot be removed. The bar keeps its width and the other keys keep their places.
void TFormSelectForm::RemoveForm(ui::TCustomForm* Form) {
  if (tKXButton32* b = FindFormButton(Form); b && b != MasterButton) delete b;
  Invalidate();
}

// Finds the two keys by caption and exchanges their places if Left stands to the right of Right:
// with Left at 122 and Right at 65 they trade positions. If one is missing nothing changes.
void TFormSelectForm::SwopLeftRightButtons() {
  tKXButton32 *left = nullptr, *right = nullptr;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* b = dynamic_cast<tKXButton32*>(Components(i))) {
      if (b->Caption() == "Left") left = b;
      if (b->Caption() == "Right") right = b;
    }
  if (!left || !right || left->Left() <= right->Left()) return;
  const int l = left->Left();
  left->SetLeft(right->Left());
  right->SetLeft(l);
  Invalidate();
}

// Serves the added keys as well as Master: the window to raise comes from the sender's Tag, and an
// empty Tag does nothing.
void TFormSelectForm::MasterButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b) return;
  if (auto* form = reinterpret_cast<ui::TCustomForm*>(b->Tag)) ui::RaiseFormWindow(form);
}

// --- the overview screen ----------------------------------------------------------------

TOverviewForm::TOverviewForm(ui::TComponent* Owner, int NoSurface) : ui::TForm(Owner), noSurface_(NoSurface) {
  Name = "OverviewForm";
  SetText("Overview");
  SetColor(gfx::clBlack);
  Font.Name = "Arial";
  LogoImage = new ui::TImage32(this);
  LogoImage->Name = "LogoImage";
  LogoImage->SetBounds(0, 0, 510, 71);
  LogoImage->SetParent(this);
  OverviewLabel = new tKXLabel32(this);
  OverviewLabel->Name = "OverviewLabel";
  OverviewLabel->SetBorderSize(0);
  OverviewLabel->SetCaption("overview screen");
  OverviewLabel->Font.Color = gfx::clSilver;
  OverviewLabel->Font.SetHeight(-16);
  OverviewLabel->SetBounds(0, 0, 112, 18);
  OverviewLabel->SetParent(this);
  // The logo and label have to exist by now, since ResizeToMonitor calls FormResize, which places
  // both.
  if (NoSurface == 0) {
    BorderStyle = ui::TFormBorderStyle::bsNone;
    ResizeToMonitor();
    ui::AddSideScreenWindow(this);
  } else if (NoSurface == 1) {
    BorderStyle = ui::TFormBorderStyle::bsSingle;
    // Starting values handed to ReadFormPlacement: a 1024 by 768 window at the right edge, so left
    // 896 on a 1920-pixel desktop. KeepOnDisplays then gets the result, before it is used.
    int l = DesktopWidth() - 1024, t = 0, w = 1024, h = 768, state = 0;
    ReadFormPlacement(Caption(), l, t, w, h, state);
    ui::KeepOnDisplays(l, t, w, h);
    SetBounds(l, t, w, h);
  } else {
    BorderStyle = ui::TFormBorderStyle::bsNone;
    SetBounds(0, 0, 1024, 768);
  }
  FormResize();
  Show();
  // Gets a key if the bar already exists, which is why CreateScreenSelect makes the bar first.
  if (FormSelectForm) FormSelectForm->AddForm(this, "Overview");
}

TOverviewForm::~TOverviewForm() {
  if (noSurface_ != 0) WriteFormPlacement(Caption(), Left(), Top(), Width(), Height(), 0);
  // The key's Tag holds this window's address, so the key has to go along with the window.
  if (FormSelectForm) FormSelectForm->RemoveForm(this);
  if (OverviewForm == this) OverviewForm = nullptr;
}

// Tries a monitor named Overview first, then whichever monitor holds one of two test points, and
// at last a fixed area. The points are the centres of two 1024 by 768 areas stacked above the
// origin: -384 lies midway between -768 and 0, -1152 midway between -1536 and -768. The fixed area
// is the upper of the two.
gfx::TRect TOverviewForm::GetMonitorRect() {
  gfx::TRect r;
  if (ui::FindVirtualMonitor("Overview", r)) return r;
  auto onMonitor = [&r](int x, int y) {
    for (const ui::TVirtualMonitor& m : ui::VirtualMonitors())
      if (x >= m.Bounds.Left && x < m.Bounds.Right && y >= m.Bounds.Top && y < m.Bounds.Bottom) {
        r = m.Bounds;
        return true;
      }
    return false;
  };
  if (onMonitor(512, -384) || onMonitor(512, -1152)) return r;
  return gfx::TRect{0, -1536, 1024, -768};
}

void TOverviewForm::ResizeToMonitor() {
  const gfx::TRect r = GetMonitorRect();
  Invalidate();
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  FormResize();
  if (!ChannelBanks) return;
  for (int i = 0; i < ChannelBanks->Count(); ++i) {
    tChannelBankRec* b = ChannelBanks->Bank(i);
    // Bank overviews go back to their stored places once the screen has its new size; a negative
    // stored top leaves the window where it is.
    if (b && b->BankOverviewForm && b->OverviewPosition[1] >= 0)
      b->BankOverviewForm->SetBounds(b->OverviewPosition[0], b->OverviewPosition[1], b->BankOverviewForm->Width(),
                                     b->BankOverviewForm->Height());
  }
}

// Centres both across and sets the logo above the middle, the label below it. At 1024 by 768 the
// 510 by 71 logo lands at 257, 303 and the 112-wide label at 456, 445.
void TOverviewForm::FormResize() {
  LogoImage->SetBounds((Width() - LogoImage->Width()) / 2, Height() / 2 - LogoImage->Height() - 10, LogoImage->Width(),
                       LogoImage->Height());
  OverviewLabel->SetBounds((Width() - OverviewLabel->Width()) / 2, Height() / 2 + LogoImage->Height() - 10,
                           OverviewLabel->Width(), OverviewLabel->Height());
}

void InstallFormSelect() {
  ScreenLayerHooks.CreateScreenSelect = [] {
    // The two null tests let the hook run again without making a second bar or overview.
    if (!FormSelectForm) FormSelectForm = new TFormSelectForm(ScreenForms[0], NoSurface);
    if (!OverviewForm) OverviewForm = new TOverviewForm(nullptr, NoSurface);
    // Meters put on the overview stand on it.
    OverviewScreenForm = OverviewForm;
    static const char* const kBays[] = {"", "Left", "Right", "Centre"};
    for (int s = 1; s <= 3 && s < kMaxScreenForms; ++s)
      if (ScreenForms[size_t(s)]) FormSelectForm->AddForm(ScreenForms[size_t(s)], kBays[s]);
    // Comes after the bays are added, since it needs both keys in place.
    FormSelectForm->SwopLeftRightButtons();
    if (NoSurface != 0) FormSelectForm->Show();
  };
  ScreenLayerHooks.DockScreen = [](int Dock) -> ui::TCustomForm* {
    if (Dock == 1) return BridgeForms[1];
    if (Dock == 2) return OverviewForm;
    return nullptr;
  };
  ScreenLayerHooks.FreeScreenSelect = [] {
    // Cleared first, so that a meter opened from now on goes to the main screen. The overview is
    // deleted before the bar because its destructor takes its key off the bar.
    OverviewScreenForm = nullptr;
    delete OverviewForm;
    OverviewForm = nullptr;
    delete FormSelectForm;
    FormSelectForm = nullptr;
  };
}
