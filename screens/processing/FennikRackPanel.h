// The FennikRack panel and the commands that open it and show a rack
// channel on it: "Fennik Rack" on the main menu toggles the panel, a
// channel's rack display opens it on that rack channel and closes it again
// when the same opener lets go. The panel lists the rack channels (or says
// there are none) and shows the chosen one with its type. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/OpenPanels.h"
#include "ui/kit/TouchForms.h"

class tChannel;
class tConfirmForm;
class tKXButton32;
class tKXLabel32;
class TButtonListFrame;
class TFennikRackChannelForm;
class TPresetsForm;
class TVorneTypesForm;

namespace fennikcmd {
constexpr uint16_t kView = 0;
constexpr uint16_t kDisplay = 1;
}  // namespace fennikcmd

class TFennikRackForm : public TTouchForm, public IFennikRackFaders {
public:
  static constexpr int kWidth = 1024, kHeight = 620, kListLeft = 4, kListTop = 30, kListWidth = 190;
  explicit TFennikRackForm(ui::TComponent* Owner);
  ~TFennikRackForm() override;

  void FormCreate() override;
  // Shows a rack channel (none: an empty panel) on the channel panel of
  // its type, made anew when the type differs from the one shown.
  void SetChannel(tChannel* aChannel);
  // Shows the rack channel at that place in the rack; a linked pair is
  // always shown through its even half. Outside the rack: nothing.
  void SetChannelIndex(int32_t anIndex);
  // The list caption of a rack channel: its number, ". " and its title,
  // then " - " and the title of the channel that feeds it, when one does.
  static std::string ListCaption(const tChannel& Channel);
  // A list entry pressed stays lit and shows its rack through command
  // 445/1, passed to the peers.
  void ButtonListChange(ui::TObject* Sender);
  // The list shows the shown rack chosen; a linked pair lights both its
  // entries.
  void SetButtonList();
  // Rewrites the list caption of the rack at that index (its name or its
  // source changed, here or anywhere).
  void ChannelLabelValueChange(int32_t anIndex);
  // List captions of racks with a snapshot safe stand out.
  void ColourSafes();
  // A band listen pressed on: a panel opened by a channel's display
  // command stays open when that opener lets go while a solo bus it
  // listens on holds a single solo.
  void BandSoloActivated();
  // Hidden test aid: the rack channels' engine channels, to the message
  // procedure.
  void TestButtonChange();
  // Either link key changing ends the shown rack's band listens.
  void MonoStereoButtonValueChange();
  // While the panel is dragged, an open rack presets panel stays above it.
  void TouchForm(int touchState, int x, int y) override;
  // Around a rack's type change: let go of the rack's list entry, then take
  // it again with the caption of the rack as it is now (its name may have
  // followed the type).
  void ConnectSocketLabel(int32_t anIndex, bool Connect);

  // Mono or stereo: a pair is the even rack and the odd one after it, of
  // one type; stereo on two types is refused with the reason. A press on
  // the lit key leaves it lit; a refused change shows the state as it is.
  void MonoButtonChange();
  void StereoButtonChange();
  void SwitchMonoStereo(int stMode);
  // Lights the key of the shown channel's link state.
  void MonoStereoTallyButtonValueChange();

  // Where the band listen of every rack is heard: destructively in the
  // main outputs (asked first), or on one or both solo buses, never on
  // none.
  void ListenDestTallyButtonValueChange();
  void SoloListenButtonChange(tKXButton32* Sender);
  void DestructiveListenButtonChange();
  void DestructiveListenConfirm(bool Confirmed);
  void SetListenDestination(int32_t v);
  // A touch on a rack control takes the centre bay's faders, or the
  // touch-turn knob; the choice is kept on the console.
  void TouchAssignButtonChange(tKXButton32* Sender);
  void SwitchTouchAssignment(bool UsingTouchTurn);
  // The panel's CLOSE: command 445/0 with 0, passed to the peers.
  void CloseButtonChange();
  // Closing: a row on the centre bay's faders leaves it and the bay shows
  // its bank again (otherwise the touch-turn knob lets go of the panel),
  // the centre screen goes back to the bay that had it, then the touch
  // form closes.
  void StartClosing();

  // IFennikRackFaders: the shown channel panel's row on the faders.
  bool FadersAssigned() const override;
  void ReleaseFaders() override;

  // The rack types: the list opens at the panel's right with the shown
  // channel's type chosen and the types it has no engine channel for
  // greyed; a chosen type rebuilds the channel (both halves of a pair,
  // even first) through the type-change command. The key closes it again.
  void VorneTypeButtonChange();
  void DisplayVorneTypesForm();
  void VorneTypeChange();
  void VorneTypesFormCloseButtonChange();
  // The rack presets of the shown channel, with their bottom at the
  // panel's bottom; a second press closes them.
  void PresetsButtonChange();
  // The shown channel's full safe, through the channel panel's controller
  // rules.
  void SafeExpButtonChange();
  void SafeTallyButtonValueChange();
  // The channel that feeds the shown rack: its group, number and the point
  // it is taken from ("out", or "ins A"/"ins B"), and its name, which
  // follows renames. Run again whenever the rack's source changes; a linked
  // odd rack shows its even half instead.
  void SetSendingChannel();
  void InputRouteReadoutValueChange();

  TButtonListFrame* ButtonListFrame = nullptr;
  tKXLabel32* TypeNameLabel = nullptr;
  tKXButton32* DestructiveListenButton = nullptr;
  tKXButton32* Solo1ListenButton = nullptr;
  tKXButton32* Solo2ListenButton = nullptr;
  // Follows the shown rack's listen destination.
  tKXButton32* ListenDestTallyButton = nullptr;
  tKXButton32* MonoButton = nullptr;
  tKXButton32* StereoButton = nullptr;
  // Follows the shown rack's link to its partner.
  tKXButton32* MonoStereoTallyButton = nullptr;
  tKXButton32* AssignFadersButton = nullptr;
  tKXButton32* AssignTouchTurnButton = nullptr;
  tConfirmForm* DestructiveConfirmForm = nullptr;
  tKXButton32* VorneTypeButton = nullptr;
  tKXButton32* PresetsButton = nullptr;
  tKXButton32* SafeExpButton = nullptr;
  tKXLabel32* SendChannelNumberLabel = nullptr;
  tKXLabel32* SendChannelLabel = nullptr;
  // Hidden: follows the shown rack's source route.
  tKXLabel32* InputRouteReadout = nullptr;
  // Hidden: follows the safe of every rack.
  tKXButton32* SafeTallyButton = nullptr;
  // Hidden, one per rack (by rack index): follow each rack's source route
  // and name for the list captions.
  std::vector<tKXButton32*> InputRouteTallyButtons;
  std::vector<tKXLabel32*> NameTallyLabels;
  // Hidden and disabled.
  tKXButton32* TestButton = nullptr;
  // The open types list, or null; owned by this panel.
  TVorneTypesForm* VorneTypesForm = nullptr;
  // The shown channel's panel, of its rack type; owned by this panel.
  TFennikRackChannelForm* ChannelForm = nullptr;
  tChannel* Channel = nullptr;
  // The opener named by the display command, 0 when opened otherwise.
  uint16_t SoloedChannelOpened = 0;

  // The presets panel of the channel panel's screen while it shows a rack
  // channel, or null.
  TPresetsForm* RackPresetsForm() const;

private:
  void ClosePresetsOfRacks();

  TOpenPanelEntry<IFennikRackFaders> registered_{this};
  // A list closed by its own key, freed once that key's handling is over
  // (at the next opening, or with the panel).
  TVorneTypesForm* SpentTypesList_ = nullptr;
};

// The open panel, or null.
extern TFennikRackForm* FennikRackForm;

// True while the open rack panel's channel panel has its row on the centre
// bay's faders.
bool FennikRackFadersAssigned();

// Command 445/0: -1 toggle, 0 close, 1 open, 2 raise or close.
void ViewFennikRack(int32_t Index, int32_t Value, bool ToNetwork);
// Command 445/1: Value the 1-based rack index to show, 0 to close; Index
// names the opener, and only that opener closes the panel.
void DisplayFennikRack(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork);


// Registers 445/0 and 445/1 and lights the menu key while the panel is open.
void RegisterFennikRackPanelCommands();
