// The output-type switch of a KzRack output card on the Audio I-O panel:
// its line outputs or its AES outputs carry audio. The choice is asked
// first, then written to the card's first output socket; the strips of the
// chosen kind are enabled and the others disabled. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screens/strips/ChannelForm.h"

class tKXButton32;
class TSocketChannelForm;
class TSocketOutChannelForm;

constexpr int kSocketTypeSwitchWidth = 70, kSocketTypeSwitchHeight = 50;

enum class TSocketMode : uint8_t { LineOut, AES };

// What the switch needs of the Audio I-O panel.
class IClearSelectedSocket {
public:
  virtual ~IClearSelectedSocket() = default;
  // The panel drops its selection when the strip is the selected one.
  virtual void ClearSelectedSocket(const TSocketChannelForm* Strip) = 0;
  // The panel's confirmation over the switch's key.
  virtual void CallConfirm(const std::string& Message, std::function<void(bool Confirmed)> OnAnswer) = 0;
};

class TSocketTypeSwitchForm : public TChannelForm {
public:
  explicit TSocketTypeSwitchForm(ui::TComponent* Owner);

  tKXButton32* ButtonLineOut = nullptr;
  tKXButton32* ButtonAES = nullptr;
  // The card's mode controller: 1 AES, 0 line out.
  tKXButton32* SocketDisableSwitch = nullptr;
  TSocketMode activeSocket = TSocketMode::LineOut;
  tKXButton32* activeSocketButton = nullptr;
  std::vector<TSocketOutChannelForm*> lineButtons, aesButtons;
  IClearSelectedSocket* ClrSelSocket = nullptr;
  // Isolated shared racks switch without asking.
  bool SkipConfirmation = false;

  // Binds to the card's first output socket; nil empties both strip lists.
  void SetChannel(tConsoleList* aChannel) override;
  void ChannelFreed() override { SetChannel(nullptr); }
  void RegisterAESButton(TSocketOutChannelForm* Strip);
  void RegisterLineOutButton(TSocketOutChannelForm* Strip);
  void AskModeSwitch(tKXButton32* Button);
  void ConfirmModeSwitch(tKXButton32* Button, bool Confirmed);
  void ApplyModeSwitch(tKXButton32* Button);
  void ShowAESMode();
  void ShowLineOutMode();
  void UpdateOutputPanels();
  void ButtonAESChange();
  void ButtonLineOutChange();
  void SocketDisableSwitchValueChange();
};
