/*
 * Shows a long list through a short column of buttons: row r displays the entry at the scroll
 * position plus r. Each button carries its row in its message header, and SelectButtonChange adds
 * the scroll position to find the entry again. RefreshList copies captions, colours and states
 * from the entries to the rows. AddToList and ClearList leave captions and scroller range as they
 * are, so a caller clears, adds, fits the height if wanted and then calls SetList, which updates
 * both.
 */
#include "ui/kit/ButtonList.h"

#include <algorithm>

#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

namespace {
constexpr int kFrameWidth = 140, kFrameHeight = 150;
constexpr gfx::TColor kFrameColour = 6444629;
constexpr int kButtonLeft = 4, kButtonTop = 4, kButtonWidth = 70, kButtonHeight = 21;
constexpr int kScrollerLeft = 78, kScrollerTop = 4, kScrollerWidth = 27, kScrollerHeight = 141;
// A new button needs this much room below the last one.
constexpr int kRoomForButton = 26;
}  // namespace

TButtonListFrame::TButtonListFrame(ui::TComponent* owner) : ui::TFrame(owner) {
  Name = "ButtonListFrame";
  SetBounds(0, 0, kFrameWidth, kFrameHeight);
  SetColor(kFrameColour);
  Bevel = new tKXBevel32(this);
  Bevel->Name = "Bevel";
  Bevel->SetBounds(0, 0, kScrollerLeft, kFrameHeight);
  Bevel->SetParent(this);
  for (int i = 0; i < kDesignedButtons; ++i) {
    auto* b = new tKXButton32(this);
    b->Name = "SelectButton" + std::to_string(i + 1);
    b->SetBounds(kButtonLeft, kButtonTop + i * kButtonPitch, kButtonWidth, kButtonHeight);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->SetMessageHeader(uint32_t(i));
    b->CRchar = char(0xFF);
    b->OnChange = [this](ui::TObject* s) { SelectButtonChange(s); };
    b->SetParent(this);
    SelectButtonN[size_t(i)] = b;
    SelectButtons[size_t(i)] = b;
  }
  // Read before any entry colour is applied; RefreshList returns to it for entries with no colour
  // of their own.
  designedFontColor_ = SelectButtons[0]->Font.Color;
  SelectScroller = new tVScroller32(this);
  SelectScroller->Name = "SelectScroller";
  SelectScroller->SetBounds(kScrollerLeft, kScrollerTop, kScrollerWidth, kScrollerHeight);
  SelectScroller->SetCurveMin(0);
  SelectScroller->SetCurveMax(kDesignedButtons - 1);
  SelectScroller->SetPageSize(kDesignedButtons);
  SelectScroller->OnChange = [this](ui::TObject* s) { SelectScrollerChange(s); };
  SelectScroller->SetParent(this);
}

TButtonListFrame::~TButtonListFrame() = default;

int TButtonListFrame::ScrollPosition() const { return SelectScroller->Value(); }

// Adds rows until each entry has one, 64 exist or the room runs out; rows are not taken away
// again. At height 150 the sixth button's top is 124, and 150 - 124 - 24 = 2 is under 26, so no
// seventh is made.
void TButtonListFrame::AddButtonsFor(int usedHeight) {
  while (int(SelectList.size()) > ButtonCount && ButtonCount < kMaxButtons) {
    tKXButton32* last = SelectButtons[size_t(ButtonCount - 1)];
    if (usedHeight - last->Top() - kButtonPitch < kRoomForButton) break;
    auto* b = new tKXButton32(this);
    CopyButtonProperties(last, b);
    b->Name = "SelectButton" + std::to_string(ButtonCount + 1);
    b->SetBounds(last->Left(), last->Top() + kButtonPitch, last->Width(), last->Height());
    // Set after the copy, so that the new button's own row stands whatever came over from the last
    // one.
    b->SetMessageHeader(uint32_t(ButtonCount));
    b->SetCurveMax(1);
    b->OnChange = [this](ui::TObject* s) { SelectButtonChange(s); };
    b->SetParent(this);
    SelectButtons[size_t(ButtonCount++)] = b;
  }
}

void TButtonListFrame::AddToList(const std::string& Caption, int ID, bool Enabled) {
  SelectList.push_back({Caption, ID});
  const size_t index = SelectList.size() - 1;
  // Only the first 256 entries can be disabled; set would throw past the end of the bitset.
  if (!Enabled && index < DisabledSet.size()) DisabledSet.set(index);
  AddButtonsFor(Height());
}

void TButtonListFrame::OptimiseHeight(int MinButtons, int MaxButtons) {
  // std::clamp needs a lower limit not above the upper one, hence the inner max.
  const int n = std::clamp(int(SelectList.size()), MinButtons, std::max(MinButtons, MaxButtons));
  const int h = n * kButtonPitch + 4;
  int top = Top();
  auto* owner = dynamic_cast<ui::TControl*>(Owner());
  // Moves the frame up when it would pass its owner's bottom, leaving 2 pixels: with an owner 400
  // high and 8 rows, the top goes to 202 and the bottom to 398.
  if (owner && top + h > owner->Height()) top = owner->Height() - (n * kButtonPitch + 6);
  SetBounds(Left(), top, Width(), h);
  SelectScroller->SetPageSize((n * kButtonPitch + 6) / kButtonPitch);
  // 2 more than the frame's height, or the last row would fail the room test: for 8 rows, 198 -
  // 148 - 24 = 26 passes, while 196 would leave 24.
  AddButtonsFor(n * kButtonPitch + 6);
}

void TButtonListFrame::ApplySelection() {
  const int page = SelectScroller->PageSize();
  SelectScroller->SetCurveMax(float(std::max(page - 1, int(SelectList.size()) - 1)));
  if (SelectIndex >= 0) {
    const int pos = ScrollPosition();
    // Entry 10 with a page of 6 gives position 5, which shows 5..10. An entry within the first
    // page gives 0.
    if (SelectIndex < pos || SelectIndex >= pos + page) SelectScroller->SetValue(std::max(0, SelectIndex - (page - 1)));
  }
  RefreshList();
}

void TButtonListFrame::SetList(int SelectedID, ui::TNotifyEvent ChangeEvent) {
  // Stays -1 when no ID matches, and then no entry counts as selected.
  SelectIndex = -1;
  for (size_t i = 0; i < SelectList.size(); ++i)
    if (SelectList[i].ID == SelectedID) {
      SelectIndex = int(i);
      break;
    }
  SelectChangeEvent = std::move(ChangeEvent);
  ApplySelection();
}

void TButtonListFrame::SetList(const std::string& SelectedCaption, ui::TNotifyEvent ChangeEvent) {
  SelectIndex = -1;
  for (size_t i = 0; i < SelectList.size(); ++i)
    if (SelectList[i].Caption == SelectedCaption) {
      SelectIndex = int(i);
      break;
    }
  SelectChangeEvent = std::move(ChangeEvent);
  ApplySelection();
}

void TButtonListFrame::RefreshList() {
  const int entries = int(SelectList.size());
  const int page = SelectScroller->PageSize();
  // A list that got shorter may leave the position too far down: with 10 entries and a page of 6,
  // position 7 goes back to 4.
  if (ScrollPosition() > entries - page) SelectScroller->SetValue(std::max(0, entries - page));
  const int pos = ScrollPosition();
  // The last row to visit, not a count. It covers the six designed buttons even when the page is
  // smaller.
  const int rows = std::max(kDesignedButtons - 1, page - 1);
  for (int row = 0; row <= rows && row < ButtonCount; ++row) {
    tKXButton32* b = SelectButtons[size_t(row)];
    const int i = pos + row;
    if (i >= entries) {
      b->SetVisible(false);
      continue;
    }
    b->SetVisible(true);
    b->SetCaption(SelectList[size_t(i)].Caption);
    const gfx::TColor color = SelectList[size_t(i)].FontColor.value_or(designedFontColor_);
    if (b->Font.Color != color) {
      b->Font.Color = color;
      b->Invalidate();
    }
    b->SetEnabled(!(size_t(i) < DisabledSet.size() && DisabledSet.test(size_t(i))));
    const bool on = MultiSelect ? (size_t(i) < MultiSelectSet.size() && MultiSelectSet.test(size_t(i)))
                                : i == SelectIndex;
    b->SetValue(on ? 1 : 0);
  }
}

void TButtonListFrame::SelectButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b) return;
  const int row = int(b->MessageHeader());
  const int index = ScrollPosition() + row;
  if (!MultiSelect) {
    // Only one entry is on: the one selected before goes off when it shows.
    const int pos = ScrollPosition();
    if (b->Value() != 0 && SelectIndex != index && SelectIndex >= pos && SelectIndex - pos < ButtonCount) {
      tKXButton32* previous = SelectButtons[size_t(SelectIndex - pos)];
      if (previous && previous->IsVisible()) previous->SetValue(0);
    }
    SelectIndex = index;
  } else if (size_t(index) < MultiSelectSet.size()) {
    MultiSelectSet.set(size_t(index), b->Value() != 0);
  }
  // Called last, so the handler already sees the new selection.
  if (SelectChangeEvent) SelectChangeEvent(Sender);
}

void TButtonListFrame::SelectScrollerChange(ui::TObject*) { RefreshList(); }

int TButtonListFrame::SelectedID() const {
  // ClearList leaves SelectIndex as it was, so it can lie past the end here.
  if (SelectIndex < 0 || SelectIndex >= int(SelectList.size())) return 0;
  return SelectList[size_t(SelectIndex)].ID;
}

void TButtonListFrame::RenameButton(const std::string& Caption, int ID) {
  for (size_t i = 0; i < SelectList.size(); ++i)
    if (SelectList[i].ID == ID) {
      SelectList[i].Caption = Caption;
      // The button that shows the entry now, if one does: while the list
      // is scrolled, the button of the entry's own row number shows another
      // entry.
      const int row = int(i) - ScrollPosition();
      if (row >= 0 && row < ButtonCount && SelectButtons[size_t(row)]->IsVisible())
        SelectButtons[size_t(row)]->SetCaption(Caption);
      return;
    }
}

void TButtonListFrame::SetEntryFontColor(int ID, std::optional<gfx::TColor> Color) {
  // Applies to every entry of that ID, where RenameButton stops at the first.
  for (tEntry& e : SelectList)
    if (e.ID == ID) e.FontColor = Color;
  RefreshList();
}

void TButtonListFrame::ClearList() {
  SelectList.clear();
  // The bits go by position, so left alone they would carry over to the entries added next.
  DisabledSet.reset();
  MultiSelectSet.reset();
}
