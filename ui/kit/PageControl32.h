// The touch forms' page control: a row of tabs over a stack of pages, of
// which only the selected one is shown. A page is a transparent container
// (its controls stand on the form's own colour), so touches reach the
// controls on the shown page and a touch on the tab row falls to the page
// control itself, which a form passes on as mouse input (a click on a tab
// selects it).
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Forms.h"

class tPageControl32 : public ui::TWinControl {
public:
  explicit tPageControl32(ui::TComponent* owner);
  bool IsTouchContainer() const override { return true; }

  static constexpr int kTabHeight = 24;
  int TabWidth = 96;
  gfx::TColor TabColour = gfx::TColor(0x303030);
  gfx::TColor ActiveTabColour = gfx::TColor(0x505050);
  gfx::TColor TabTextColour = gfx::TColor(0xC0C0C0);
  gfx::TColor ActiveTabTextColour = gfx::clWhite;

  // A new last page with its tab; the first page added is the one shown.
  ui::TFrame* AddPage(const std::string& Caption);
  // Takes the page, its tab and the controls on it away; the shown page
  // stays shown where it is not the one removed.
  void RemovePage(ui::TFrame* Page);
  int PageCount() const { return int(pages_.size()); }
  ui::TFrame* Page(int i) const { return pages_[size_t(i)]; }
  const std::string& PageCaption(int i) const { return captions_[size_t(i)]; }
  int IndexOf(const ui::TFrame* Page) const;
  int ActivePageIndex() const { return active_; }
  ui::TFrame* ActivePage() const { return active_ < 0 ? nullptr : pages_[size_t(active_)]; }
  // Shows page i (clamped to the pages there are), from code: no OnChange.
  void SetActivePageIndex(int i);
  // The operator chose another page.
  ui::TNotifyEvent OnChange;

  // The tab of page i, in the control's own coordinates.
  gfx::TRect TabRect(int i) const;
  // The page under a point of the tab row, or -1.
  int TabAt(int x, int y) const;
  void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
  void SetBounds(int left, int top, int width, int height) override;

protected:
  void PaintBackground() override;

private:
  std::vector<ui::TFrame*> pages_;
  std::vector<std::string> captions_;
  int active_ = -1;
};
