// The channel order panel beside the Session Structure panel: the inputs,
// auxes or groups of the structure being edited in strip order, where the
// operator adds channels of a width, moves a channel up or down and deletes
// channels. Every edit is made by commands 406/1 to 406/3, so that a macro
// reaches the same checks as the panel's buttons: an add is refused when no
// channel of that width fits the structure or the order is full, and a
// position is held to the order's length.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sys/Messages.h"
#include "ui/kit/ListForms.h"

class tKXButton32;
class tKXList;

enum : uint16_t { kChannelOrderCommand = 406 };
// The most entries an order holds.
constexpr size_t kMaxOrderEntries = 255;

class TChannelOrderForm : public TListForm {
public:
  explicit TChannelOrderForm(ui::TComponent* Owner);
  ~TChannelOrderForm() override;

  tKXButton32* AddMonoButton = nullptr;
  tKXButton32* AddStereoButton = nullptr;
  tKXButton32* AddLCRButton = nullptr;
  tKXButton32* AddLCRSButton = nullptr;
  tKXButton32* Add51Button = nullptr;
  tKXButton32* ChannelMoveUpButton = nullptr;
  tKXButton32* ChannelMoveDownButton = nullptr;
  tKXButton32* ChannelDeleteButton = nullptr;

  uint8_t ChannelType = 1;
  std::string IDs;
  std::string StereoModes;
  int RepeatingCount = 0;

  void SetChannels(uint8_t acType);
  void GetValues() override;
  void FillRow(int Row) override;
  void MoveChannel(int Direction);
  // One 100 ms step of the move auto-repeat.
  void RepeatTimerEvent();
  bool Repeating() const { return RepeatTimer.Enabled(); }

private:
  void AddButtonChange(tKXButton32* Button);
  void DeleteButtonChange();
  void MoveButtonTouch(tKXButton32* Button);
  void ButtonRelease(tKXButton32* Button);
  std::unique_ptr<tKXList> OrderList;
  sys::TTimer RepeatTimer;
};

// The panel while it is open; null otherwise.
extern TChannelOrderForm* ChannelOrderForm;
void CloseChannelOrderPanel();
// Whether the structure can take one more channel of the width in the
// order of the type (the panel's add buttons and 406/1 both ask).
bool ChannelOrderAddFits(uint8_t acType, uint8_t Width);
// Registers 406/0 to 406/3 (once per registry).
void RegisterChannelOrderCommands();
