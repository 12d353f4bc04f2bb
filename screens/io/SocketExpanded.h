// The selected socket of the Audio I-O panel, shown large: its name with
// the naming tools (channel names, keyboard, naming a run of sockets), the
// options its card supports, its copy-audio state and, in line-check mode,
// its gain, meter, listen key and the channels that use it. The panel owns
// one and binds it to each socket the operator selects. GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "screens/strips/ChannelForm.h"

class TChannelListFrame;
class TChannelNamesForm;
class tIndicator32;
class tKXButton32;
class tKXLabel32;
class tMeterScale;
class tRotary32;
class tVMeter32;

constexpr int kSocketExpandedWidth = 156;
constexpr int kSocketExpandedHeight = 254;

class TSocketExpandedForm : public TChannelForm {
public:
  explicit TSocketExpandedForm(ui::TComponent* Owner);
  ~TSocketExpandedForm() override;

  tKXLabel32* SocketNameLabel = nullptr;
  tKXButton32* LabelListButton = nullptr;
  tKXButton32* KeyboardButton = nullptr;
  tKXButton32* LineMicButton = nullptr;
  tKXButton32* PhantomButton = nullptr;
  tKXButton32* SRCButton = nullptr;
  tKXButton32* StereoLinkButton = nullptr;
  tKXButton32* PadButton = nullptr;
  tKXButton32* InputPadButton = nullptr;
  tKXButton32* SRButton = nullptr;
  // "system", "32 kHz" ("96 kHz" on high-rate racks), "44.1 kHz",
  // "48 kHz", "in 1,2" to "in 7,8": button i stands for value i.
  std::array<tKXButton32*, 8> SRButtons{};
  tKXLabel32* SRLabel = nullptr;
  // "0dB", "-6dB", "-12dB", "-18dB": button i stands for value i.
  std::array<tKXButton32*, 4> AES42PadButtons{};
  tKXButton32* AES42PadTallyButton = nullptr;
  tKXLabel32* PreAttenuationLabel = nullptr;
  tKXButton32* ListenSafeButton = nullptr;
  tKXLabel32* CopiedToByLabel = nullptr;
  tKXLabel32* CopiedToByRouteLabel = nullptr;
  tIndicator32* CopiedToByIndicator = nullptr;
  tKXButton32* AutoNameButton = nullptr;
  tKXLabel32* AutoNameForLabel = nullptr;
  tIndicator32* AutonameNumberIndicator = nullptr;
  tKXLabel32* AutonameNumberLabel = nullptr;
  tKXLabel32* AutoNameSocketsLabel = nullptr;
  tRotary32* SocketInputGain = nullptr;
  tKXLabel32* InputGainReadout = nullptr;
  tKXLabel32* InputGainLabel = nullptr;
  tKXLabel32* InputGaindBLabel = nullptr;
  tVMeter32* SocketMeter = nullptr;
  tMeterScale* MeterScale = nullptr;
  tIndicator32* SocketOverIndicator = nullptr;
  tKXLabel32* SocketOverLabel = nullptr;
  tKXButton32* SocketListenButton = nullptr;
  tKXLabel32* RouteTallyLabel = nullptr;
  tKXLabel32* UsedByLabel = nullptr;
  tKXButton32* UsedByButton = nullptr;
  ui::TPanel* UsedByPanel = nullptr;
  TChannelListFrame* ChannelListFrame = nullptr;

  TChannelNamesForm* ChannelNamesForm = nullptr;
  int AutonameNumber = 1;
  // The sockets from the bound one to the end of its group.
  int AutonameMaximum = 1;
  bool LineCheckMode = false;
  int LastScrollTouchY = 0;
  // Tab on the name editor: the Audio I-O panel selects the next socket
  // (+1), or the previous one (-1) with Shift held, and editing goes on
  // there.
  std::function<void(int Direction)> NextSocket;

  // Binds the form to a socket channel, or to none.
  void SetChannel(tConsoleList* aChannel) override;
  // The form stays with the panel when its socket goes.
  void ChannelFreed() override;
  void SetMeterStandard(int Standard) override;
  void CancelSocketEditing();
  // The name may be changed: a socket with a card, other than a plug-in
  // server's, and the operator lock allows IO changes.
  void EnableRenaming();
  void SwitchLineCheckMode(bool On);
  void FillUsedByList();
  void UpdateSocketListenButton();
  // The socket's type (SocketType) while bound, 0 otherwise.
  int BoundSocketType() const;
  int SocketNumber() const;
  bool InputSocket() const;

  void LabelListButtonChange();
  void KeyboardButtonChange();
  void SRButtonChange(int Value);
  void SRButtonValueChange();
  void LineMicButtonChange();
  void AES42PadButtonChange(int Value);
  void AES42PadButtonValueChange();
  void CopiedToByRouteLabelValueChange();
  void SocketListenButtonChange();
  void RouteTallyLabelValueChange();
  void UsedByButtonChange();
  void AutoNameButtonChange();
  void AutonameNumberLabelChange();
  void AutonameNumberLabelValueChange();
  void SocketNameLabelRelease();
  // Tab moves to the next or previous socket (swallowed); other keys go
  // to the label.
  void SocketNameLabelEditorKeyPress(char& Key);

protected:
  void WndProc(sys::TMessage& msg) override;

private:
  void SetSocketOptionButtons();
  void CloseChannelNamesForm();
  void BindTouchTurn(tIndicator32* Control);
  void ReleaseTouchTurn(tIndicator32* Control);
};

// The base and first number of a run of names from a socket's title: the
// run of figures at its end is cut off and gives the number; without one
// (or with 0) the number is 1 and the base ends in a space.
struct tAutoNameStart {
  std::string Base;
  int Number = 1;
};
tAutoNameStart SplitNameNumber(const std::string& Title);
// Names Count sockets from the socket (group << 8 | index) on, as
// automatic naming does: plug-in server sockets go in pairs that share a
// number with their partners, sockets without a card keep their names but
// use up a number.
void AutoNameSockets(int Socket, int Count);
