// The setup panel of a group: the buss setup panel with the list of the
// channels routed to the group (kept up to date within 400 ms of any
// change of those routes), "join all" that routes every input whose fader
// is not being touched to the group, and "clear all" that, once confirmed,
// takes them off it. GUI thread only.
#pragma once

#include <memory>

#include "core/model/TallyObject.h"
#include "screens/io/setup/BussChannelSetup.h"

class TChannelListFrame;

class TGroupSetupForm : public TBussChannelSetupForm {
public:
  static constexpr uint32_t kListRefreshMs = 400, kJoinRefreshMs = 1000;
  explicit TGroupSetupForm(ui::TComponent* Owner);
  ~TGroupSetupForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void FormClose() override;
  // The hidden tally joins (or leaves) every input's and group's route to
  // this group, so that any change of them shows.
  void SetBussRouteTallies(bool Connect);
  void ClearChannelList();
  void FillChannelList();
  // Every input channel whose fader is untouched: routed to the group (or
  // not).
  void ConnectAllInputs(bool Connect);
  void ConnectAllButtonChange();
  void ClearAllButtonChange();
  void BussClearConfirm(bool Confirmed);
  void ListRefreshTimerEvent();
  uint32_t ListRefreshInterval() const;
  // The clear-all question for this group.
  std::string ClearAllText() const;

  TChannelListFrame* ChannelListFrame;
  tKXButton32 *ConnectAllButton, *ClearAllButton, *JoinButton, *ExternalSafeButton, *InputsTallyButton;
  int AutoScrollCount = 0;

private:
  // Sits in the tally list of every route to the group: any change of one
  // moves the hidden tally off its resting value.
  class tRouteWatch : public tTallyObject {
  public:
    tKXButton32* Tally = nullptr;
    void TallyChanged() override;
  };
  tRouteWatch routeWatch_;
  uint8_t GroupBand() const;
  std::unique_ptr<sys::TTimer> listTimer_;
  tConsoleList* tallied_ = nullptr;
};
