// The strip screens' form base, as far as the console model needs it: the
// change handler through which a touch control's move reaches its
// controller. The screens, the solo rules and the channel's own passing on
// of a change plug in through the hooks.
#pragma once

#include <functional>

class tConsoleList;
class tController;
class TChannelForm;

struct tChannelFormHooks {
  // Whether the channel may solo (the solo module's maximum); unset: it may.
  std::function<bool(TChannelForm& Form, tController* Control, float Value)> MaySolo;
  std::function<void(int Screen)> ShowMaximumSolosWarning;
  // Passes the change on to the channel (and, with the copy-to-selected key
  // held, to the selected channels), which ends in SetFromSurface. Unset,
  // the controller alone takes it.
  std::function<void(TChannelForm& Form, tController* Control, float Value)> PassToChannel;
};
extern tChannelFormHooks ChannelFormHooks;

class TChannelForm {
public:
  TChannelForm(tConsoleList* aChannel, int aScreen) : Channel(aChannel), Screen(aScreen) {}
  virtual ~TChannelForm() = default;

  void UpdateController(tController* Control, float Value);

  tConsoleList* Channel;
  int Screen;  // the work-surface screen the form is shown on (nWS)
};
