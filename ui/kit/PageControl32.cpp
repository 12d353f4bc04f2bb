/*
 * Keeps a list of page frames and a parallel list of captions, with active_ as the index of the
 * one visible page, or -1 when there are none. A left click on the tab row goes through TabAt to
 * SetActivePageIndex and then fires OnChange; changes made from code skip the event. Both lists
 * must change together, since painting and lookups use one index for either.
 */
#include "ui/kit/PageControl32.h"

#include <algorithm>

tPageControl32::tPageControl32(ui::TComponent* owner) : ui::TWinControl(owner) {
  SetColor(ActiveTabColour);
  Font.Size = 8;
  Font.Style = gfx::fsBold;
}

ui::TFrame* tPageControl32::AddPage(const std::string& Caption) {
  auto* page = new ui::TFrame(this);
  page->Name = "Page" + std::to_string(pages_.size());
  page->SetBounds(0, kTabHeight, Width(), std::max(0, Height() - kTabHeight));
  page->SetParent(this);
  pages_.push_back(page);
  captions_.push_back(Caption);
  if (active_ < 0) active_ = 0;
  page->SetVisible(int(pages_.size()) - 1 == active_);
  Invalidate();
  return page;
}

void tPageControl32::RemovePage(ui::TFrame* Page) {
  const int i = IndexOf(Page);
  if (i < 0) return;
  // Remembered as a pointer, because erasing an earlier page shifts the indexes: with the third of
  // three pages shown, removing the first moves active_ from 2 to 1.
  ui::TFrame* shown = ActivePage();
  pages_.erase(pages_.begin() + i);
  captions_.erase(captions_.begin() + i);
  delete Page;
  if (shown == Page) {
    active_ = -1;
    // The page that moved into the gap is shown, or the new last one if the end was removed. With
    // no pages left, active_ stays -1.
    SetActivePageIndex(std::min(i, PageCount() - 1));
  } else {
    active_ = IndexOf(shown);
  }
  Invalidate();
}

int tPageControl32::IndexOf(const ui::TFrame* Page) const {
  auto it = std::find(pages_.begin(), pages_.end(), Page);
  return it == pages_.end() ? -1 : int(it - pages_.begin());
}

void tPageControl32::SetActivePageIndex(int i) {
  if (pages_.empty()) {
    active_ = -1;
    return;
  }
  active_ = std::clamp(i, 0, PageCount() - 1);
  for (int k = 0; k < PageCount(); ++k) pages_[size_t(k)]->SetVisible(k == active_);
  Invalidate();
}

gfx::TRect tPageControl32::TabRect(int i) const { return gfx::Bounds(i * TabWidth, 0, TabWidth, kTabHeight); }

int tPageControl32::TabAt(int x, int y) const {
  // x needs its own test, as -5 / 96 truncates to 0 and would hit the first tab.
  if (y < 0 || y >= kTabHeight || x < 0 || TabWidth <= 0) return -1;
  const int i = x / TabWidth;
  return i < PageCount() ? i : -1;
}

void tPageControl32::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  ui::TWinControl::MouseDown(button, shift, x, y);
  const int i = TabAt(x, y);
  if (button != ui::TMouseButton::mbLeft || i < 0 || i == active_) return;
  // The page is switched first, so that an OnChange handler already sees the new one.
  SetActivePageIndex(i);
  if (OnChange) OnChange(this);
}

void tPageControl32::SetBounds(int left, int top, int width, int height) {
  ui::TWinControl::SetBounds(left, top, width, height);
  for (ui::TFrame* p : pages_) p->SetBounds(0, kTabHeight, width, std::max(0, height - kTabHeight));
}

void tPageControl32::PaintBackground() {
  Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas.Brush.Color = ActiveTabColour;
  Canvas.FillRect(gfx::Bounds(0, kTabHeight, Width(), Height() - kTabHeight));
  // The frame's top line shares the tabs' last row, so the tabs have to be painted after it.
  gfx::TRect frame = gfx::Bounds(0, kTabHeight - 1, Width(), Height() - kTabHeight + 1);
  gfx::Frame3D(Canvas, frame, gfx::clGray, gfx::clBlack, 1);
  Canvas.Font = Font;
  for (int i = 0; i < PageCount(); ++i) {
    const bool active = i == active_;
    gfx::TRect r = TabRect(i);
    // The caption of the previous tab left the brush clear, so the style is set again on each
    // pass.
    Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas.Brush.Color = active ? ActiveTabColour : TabColour;
    // The shown page's tab runs into its page.
    Canvas.FillRect(gfx::Bounds(r.Left, r.Top, r.Width(), r.Height() + (active ? 1 : 0)));
    gfx::TRect edge = r;
    gfx::Frame3D(Canvas, edge, gfx::clGray, gfx::clBlack, 1);
    if (active) {
      Canvas.Brush.Color = ActiveTabColour;
      // Wipes the tab's bottom line and the row below it, leaving the side edges, so that tab and
      // page join.
      Canvas.FillRect(gfx::Bounds(r.Left + 1, r.Bottom - 1, r.Width() - 2, 2));
    }
    const std::string& text = captions_[size_t(i)];
    Canvas.Font.Color = active ? ActiveTabTextColour : TabTextColour;
    Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
    // The height comes from a fixed sample, so all captions sit on one line whatever their
    // letters. A caption wider than its tab starts 2 pixels in.
    const int w = Canvas.TextWidth(text), h = Canvas.TextHeight("Ag");
    Canvas.TextOut(r.Left + std::max(2, (r.Width() - w) / 2), r.Top + (r.Height() - h) / 2, text);
  }
}
