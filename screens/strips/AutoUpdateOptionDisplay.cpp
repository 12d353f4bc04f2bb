#include "screens/strips/AutoUpdateOptionDisplay.h"

#include <string>

#include "platform/gfx/Canvas.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"

namespace {
// The badge's designed client area.
constexpr int kDesignWidth = 104, kDesignHeight = 39;
// The bottom edge of a screen's area as the badge is placed.
constexpr int kScreenBottom = 769;

// A picture: a lit plate with the mode's two words, on black (black is the
// badge's transparent colour).
void DrawBadge(ui::TImage32& Image, gfx::TColor Plate, const std::string& Top, const std::string& Bottom) {
  using TBadge = TAutoUpdateOptionDisplayForm;
  Image.Bitmap.SetSize(TBadge::kImageWidth, TBadge::kImageHeight);
  gfx::TCanvas c;
  c.SetTarget(&Image.Bitmap);
  c.Brush.Color = gfx::clBlack;
  c.FillRect({0, 0, TBadge::kImageWidth, TBadge::kImageHeight});
  c.Brush.Color = Plate;
  c.Pen.Color = gfx::clWhite;
  c.Rectangle({1, 1, TBadge::kImageWidth - 1, TBadge::kImageHeight - 1});
  c.Brush.Style = gfx::TBrushStyle::bsClear;
  c.Font.Name = "Arial";
  c.Font.Size = 9;
  c.Font.Style = gfx::fsBold;
  c.Font.Color = gfx::clBlack;
  c.TextOut((TBadge::kImageWidth - c.TextWidth(Top)) / 2, 3, Top);
  c.TextOut((TBadge::kImageWidth - c.TextWidth(Bottom)) / 2, 19, Bottom);
}

ui::TImage32* MakeImage(TAutoUpdateOptionDisplayForm* Form, const char* Name, bool Visible) {
  auto* image = new ui::TImage32(Form);
  image->Name = Name;
  image->SetBounds(0, 0, TAutoUpdateOptionDisplayForm::kImageWidth, TAutoUpdateOptionDisplayForm::kImageHeight);
  image->SetVisible(Visible);
  image->SetParent(Form);
  return image;
}
}  // namespace

TAutoUpdateOptionDisplayForm::TAutoUpdateOptionDisplayForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "AutoUpdateOptionDisplayForm", 0, 0, kDesignWidth, kDesignHeight) {
  SetColor(gfx::clBlack);
  MinWidth = kImageWidth;
  MinHeight = 38;
  StayOnTop = true;
  // The badge stands over the bottom of the first strip, which must stay
  // workable while a mode is latched.
  InputTransparent = true;
  TitleLabel1->SetVisible(false);
  TitleLabel1->SetEnabled(false);
  TitleLabel2->SetVisible(false);
  TitleLabel2->SetEnabled(false);
  CloseButton->SetVisible(false);
  CloseButton->SetEnabled(false);
  SecondFunctionImage = MakeImage(this, "SecondFunctionImage", true);
  AutoUpdateImage = MakeImage(this, "AutoUpdateImage", false);
  PlayerUpdateImage = MakeImage(this, "PlayerUpdateImage", false);
  // Amber for the second function, green for the option mode.
  DrawBadge(*SecondFunctionImage, gfx::TColor(0x0080FF), "2nd", "FUNCTION");
  DrawBadge(*AutoUpdateImage, gfx::TColor(0x40C040), "AUTO", "UPDATE");
  DrawBadge(*PlayerUpdateImage, gfx::TColor(0xC0C040), "PLAYER", "UPDATE");
}

void TAutoUpdateOptionDisplayForm::FormCreate() {
  TTouchForm::FormCreate();
  AutoBorderSize = 0;
  SetBounds(Left(), Top(), AutoUpdateImage->Width(), kImageHeight);
  // The bottom-left corner of the owner's screen area, on the owner.
  if (auto* owner = dynamic_cast<ui::TWinControl*>(Owner())) SetParent(owner);
  SetBounds(0, kScreenBottom - Height(), Width(), Height());
}
