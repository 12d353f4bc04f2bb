/*
 * Keeps channels sorted by ID and gives each list position one row, with Titles, Numbers and
 * rowChannels_ running in parallel. Scrolling moves the labels instead of refilling them. A title
 * label joins the tally lists of its channel's label controls, and its value changes come in
 * through TitleLabelValueChange. After a change to the list, BuildVisibleList connects the rows
 * anew, reusing the labels it has. A listed channel must stay alive until its row is disconnected,
 * since that step reads its controls.
 */
#include "ui/kit/ChannelListFrame.h"

#include <algorithm>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Controller.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

namespace {
constexpr int kListScrollerWidth = 12;
constexpr int kListNumberWidth = 44;
constexpr gfx::TColor kListColour = 0x00404040;
constexpr gfx::TColor kListBlack = 0x00000000;
// The last group whose channels carry a number of their own.
constexpr int kLastNumberedGroup = 24;
}  // namespace

TChannelListFrame::TChannelListFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  SetBounds(0, 0, 200, 16 * kRowHeight);
  ListPanel = new ui::TPanel(this);
  ListPanel->SetBounds(0, 0, Width() - kListScrollerWidth, Height());
  ListPanel->SetColor(kListColour);
  ListPanel->SetParent(this);
  Scroller = new tVScroller32(this);
  Scroller->SetBounds(Width() - kListScrollerWidth, 0, kListScrollerWidth, Height());
  Scroller->SetCurveMax(15);
  Scroller->SetParent(this);
  // Passing false leaves the scroller alone, as it already stands at the new value. When Scroll
  // itself moves the scroller, ScrollIndex is already new, so the difference is 0 and the chain
  // ends.
  Scroller->OnValueChange = [this](ui::TObject*) { Scroll(Scroller->Value() - ScrollIndex, false); };
  nVisible = ListPanel->Height() / kRowHeight;
}

TChannelListFrame::~TChannelListFrame() {
  // Takes the title labels off the controllers' tally lists, which would otherwise keep pointers
  // to labels that go with the frame.
  DiscardVisibleList();
  ListedChannels.clear();
}

void TChannelListFrame::Resized() {
  ListPanel->SetBounds(0, 0, Width() - kListScrollerWidth, Height());
  Scroller->SetBounds(Width() - kListScrollerWidth, 0, kListScrollerWidth, Height());
  nVisible = ListPanel->Height() / kRowHeight;
  SetScrollerRange();
}

void TChannelListFrame::SetScrollerRange() {
  Scroller->SetPageSize(std::max(1, nVisible));
  // The highest index, never below a full page: 40 channels give 39, 5 channels with 16 visible
  // rows give 15.
  Scroller->SetCurveMax(float(std::max(nVisible, int(ListedChannels.size())) - 1));
  Scroller->SetValue(ScrollIndex);
}

int TChannelListFrame::GetChannelIDIndex(uint16_t ChannelID) const {
  for (size_t i = 0; i < ListedChannels.size(); ++i)
    if (ListedChannels[i].Key == ChannelID) return int(i);
  return -1;
}

int TChannelListFrame::GetChannelIndex(const tChannel* aChannel) const {
  return aChannel ? GetChannelIDIndex(aChannel->ChannelID()) : -1;
}

tChannel* TChannelListFrame::GetChannel(int Position) const {
  return Position >= 0 && Position < int(ListedChannels.size()) ? ListedChannels[size_t(Position)].Channel : nullptr;
}

void TChannelListFrame::AddChannel(tChannel* aChannel, bool DoRedraw) {
  // Matched by channel ID, so another channel object with a listed ID is ignored too.
  if (!aChannel || GetChannelIndex(aChannel) >= 0) return;
  tListedChannel rec;
  rec.Key = aChannel->ChannelID();
  rec.Channel = aChannel;
  const auto at = std::lower_bound(ListedChannels.begin(), ListedChannels.end(), rec.Key,
                                   [](const tListedChannel& r, uint16_t k) { return r.Key < k; });
  ListedChannels.insert(at, rec);
  if (!DoRedraw) return;
  DiscardVisibleList();
  BuildVisibleList();
  const int position = GetChannelIndex(aChannel);
  // The rebuild has gone back to the top, so with 16 visible rows a channel at position 20 is out
  // of view and the list scrolls by 5 to bring it in as the last row.
  if (AutoScrollActive && (position < ScrollIndex || position > ScrollIndex + nVisible - 1)) ScrollToChannel(aChannel);
}

void TChannelListFrame::RemoveChannel(tChannel* aChannel) {
  const int position = GetChannelIndex(aChannel);
  if (position < 0) return;
  DiscardVisibleList();
  ListedChannels.erase(ListedChannels.begin() + position);
  BuildVisibleList();
}

void TChannelListFrame::Clear() {
  DiscardVisibleList();
  ListedChannels.clear();
  BuildVisibleList();
}

void TChannelListFrame::Scroll(int Amount, bool UpdateScroller) {
  const int last = std::max(0, int(ListedChannels.size()) - nVisible);
  const int index = std::clamp(ScrollIndex + Amount, 0, last);
  if (index == ScrollIndex) return;
  // Going from index 0 to 5 shifts every label by -80, hidden ones included, so that reused rows
  // stay in line.
  const int shift = (ScrollIndex - index) * kRowHeight;
  ScrollIndex = index;
  for (size_t i = 0; i < Titles.size(); ++i) {
    if (Titles[i]) Titles[i]->SetTop(Titles[i]->Top() + shift);
    if (Numbers[i]) Numbers[i]->SetTop(Numbers[i]->Top() + shift);
  }
  if (UpdateScroller) Scroller->SetValue(ScrollIndex);
}

void TChannelListFrame::ScrollToChannel(tChannel* aChannel) {
  const int position = GetChannelIndex(aChannel);
  if (position < 0) return;
  if (position < ScrollIndex)
    Scroll(position - ScrollIndex, true);
  else if (position > ScrollIndex + nVisible - 1)
    Scroll(position - (ScrollIndex + nVisible - 1), true);
}

void TChannelListFrame::CreateLabel(int Row) {
  auto make = [this, Row](int Left, int Width) {
    auto* l = new tKXLabel32(ListPanel);
    l->SetBounds(Left, Row * kRowHeight, Width, kRowHeight - 1);
    l->SetColor(kListColour);
    l->Font.Size = 8;
    l->SetParent(ListPanel);
    return l;
  };
  Numbers[size_t(Row)] = make(0, kListNumberWidth);
  Titles[size_t(Row)] = make(kListNumberWidth + 1, ListPanel->Width() - kListNumberWidth - 1);
  Titles[size_t(Row)]->OnValueChange = [this, Row](ui::TObject*) { TitleLabelValueChange(Titles[size_t(Row)]); };
}

void TChannelListFrame::ConnectLabel(int Row, tChannel* aChannel) {
  tKXLabel32* Label = Titles[size_t(Row)];
  const bool autoScroll = AutoScrollActive;
  // Setting the label's value below can raise its value change, which would scroll the list in the
  // middle of a rebuild.
  AutoScrollActive = false;
  // Off the tallies of the channel it showed.
  if (tChannel* old = rowChannels_[size_t(Row)]) {
    // The channel must still have the controls the label was added to; a control swapped in the
    // meantime would keep the label.
    if (old->LabelControl) old->LabelControl->Tallys.RemoveObject(Label);
    if (old->LabelColourControl) old->LabelColourControl->Tallys.RemoveObject(Label);
  }
  rowChannels_[size_t(Row)] = aChannel;
  Label->Tag = 0;
  if (aChannel) {
    Label->SetCaption(aChannel->Title());
    if (aChannel->LabelControl) {
      aChannel->LabelControl->Tallys.AddObject(Label);
      Label->Tag = reinterpret_cast<intptr_t>(aChannel->LabelControl);
    }
    if (aChannel->LabelColourControl) {
      aChannel->LabelColourControl->Tallys.AddObject(Label);
      // Takes over the present colour at once instead of waiting for the next change.
      Label->SetValue(int32_t(aChannel->LabelColourControl->OutputValue));
    }
  } else {
    Label->SetCaption("");
    Label->SetColor(kListColour);
  }
  AutoScrollActive = autoScroll;
}

void TChannelListFrame::DiscardVisibleList() {
  for (size_t i = 0; i < Titles.size(); ++i)
    if (Titles[i] && rowChannels_[i]) ConnectLabel(int(i), nullptr);
  for (tListedChannel& r : ListedChannels) r.TitleLabel = nullptr;
}

void TChannelListFrame::BuildVisibleList() {
  // CreateLabel places rows as if the list were unscrolled, so it must stand at 0 before new
  // labels join the existing ones.
  Scroll(-ScrollIndex, false);
  const size_t count = ListedChannels.size();
  if (Titles.size() < count) {
    Titles.resize(count, nullptr);
    Numbers.resize(count, nullptr);
    rowChannels_.resize(count, nullptr);
  }
  for (size_t i = 0; i < Titles.size(); ++i) {
    tListedChannel* r = i < count ? &ListedChannels[i] : nullptr;
    // The high byte of the ID is the group: 0x0203 is in group 2.
    const int group = r ? r->Key >> 8 : 0;
    // A skipped leg leaves its row blank instead of closing the gap, since rows go by list
    // position.
    if (!r || (!AllowNonLeftLegs && group == cgBussLegs)) {
      if (r) r->TitleLabel = nullptr;
      if (Titles[i]) {
        ConnectLabel(int(i), nullptr);
        Titles[i]->SetVisible(false);
        Numbers[i]->SetCaption("");
      }
      continue;
    }
    if (!Titles[i]) CreateLabel(int(i));
    Titles[i]->SetVisible(true);
    // Recorded before ConnectLabel, because the value change it can raise finds the channel and
    // number label by this title label.
    r->TitleLabel = Titles[i];
    r->NumberLabel = Numbers[i];
    ConnectLabel(int(i), r->Channel);
    if (group <= kLastNumberedGroup) {
      tChannel* named = group == cgBussLegs ? r->Channel->MainChannel() : r->Channel;
      const int g = named->ChannelID() >> 8;
      Numbers[i]->SetCaption(ChannelShortName(uint8_t(g)).substr(0, 3) + " " +
                             std::to_string(named->DataRec.nLogicalChannel));
    }
  }
  SetScrollerRange();
}

void TChannelListFrame::TitleLabelValueChange(tKXLabel32* Label) {
  const int value = Label->Value();
  // The range test comes first and keeps the shift valid. With ValidTouchStates at 0xFE, value 0
  // would be ignored.
  if (value < 0 || value > 7 || !(ValidTouchStates & (1u << value))) return;
  tChannel* channel = nullptr;
  tKXLabel32* number = nullptr;
  for (tListedChannel& r : ListedChannels)
    if (r.TitleLabel == Label) channel = r.Channel, number = r.NumberLabel;
  const gfx::TColor numberFont = number ? number->Font.Color : kListColour;
  // The number label's font is not changed here, so it serves as the normal colour. White averages
  // 255, so the caption turns black on a coloured row and goes back at value 0. Without a number
  // label the list colour averages 64 and the caption's colour is left alone.
  const int bright = int((numberFont & 0xFF) + (numberFont >> 8 & 0xFF) + (numberFont >> 16 & 0xFF)) / 3;
  if (value != 0) {
    if (AutoScrollActive && channel) ScrollToChannel(channel);
    Label->SetColor(ChannelLabelColour(value));
    if (bright >= 192) Label->Font.Color = kListBlack;
  } else {
    Label->SetColor(kListColour);
    if (bright >= 192) Label->Font.Color = numberFont;
  }
  Label->Invalidate();
}
