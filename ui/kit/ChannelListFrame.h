// The channel list frame: a scrolling list of channels in channel-ID order,
// each row a number label ("Ch 3", "Aux 2"; a buss leg by its buss) and a
// title label that follows the channel's name and label colour. Panels
// embed it to show sets of channels. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/Forms.h"

class tChannel;
class tKXLabel32;
class tVScroller32;

class TChannelListFrame : public ui::TFrame {
public:
  explicit TChannelListFrame(ui::TComponent* Owner);
  ~TChannelListFrame() override;

  struct tListedChannel {
    uint16_t Key = 0;  // the channel ID
    tChannel* Channel = nullptr;
    tKXLabel32* NumberLabel = nullptr;
    tKXLabel32* TitleLabel = nullptr;
  };

  tVScroller32* Scroller = nullptr;
  ui::TPanel* ListPanel = nullptr;
  std::vector<tListedChannel> ListedChannels;
  int nVisible = 0;
  bool AutoScrollActive = true;
  bool AllowNonLeftLegs = false;
  uint8_t ValidTouchStates = 0xFF;  // bit n: title label value n acts
  int ScrollIndex = 0;
  std::vector<tKXLabel32*> Titles, Numbers;
  static constexpr int kRowHeight = 16;

  // A channel not listed yet joins in channel-ID order; without Redraw
  // nothing is drawn, so that callers add many and build once.
  void AddChannel(tChannel* aChannel, bool DoRedraw);
  void RemoveChannel(tChannel* aChannel);
  void Clear();
  void Scroll(int Amount, bool UpdateScroller);
  void ScrollToChannel(tChannel* aChannel);
  void BuildVisibleList();
  void DiscardVisibleList();
  tChannel* GetChannel(int Position) const;
  int GetChannelIndex(const tChannel* aChannel) const;
  int GetChannelIDIndex(uint16_t ChannelID) const;
  void TitleLabelValueChange(tKXLabel32* Label);
  // The frame's size changed: the rows that fit and the scroller's range.
  void Resized();

private:
  void CreateLabel(int Row);
  void ConnectLabel(int Row, tChannel* aChannel);
  // The channel each row's title label is connected to (its tallies).
  std::vector<tChannel*> rowChannels_;
  void SetScrollerRange();
};
