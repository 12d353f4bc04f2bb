// The strip screen of a control group: the group's name, the list of its
// members (buss legs left out, scrolled by a finger), its spill, join,
// clear, mode, auto-mute, aux-send, all-mute and safe keys, and the group
// fader and mute below. The bank builder makes one for every channel of
// the control-group type; on a fader bay it binds the group fader, the
// group mute and the SPILL key to the strip's fader, mute switch and first
// row switch.
//
// GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

class tChannel;
class tConfirmForm;
class tControlGroup;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;

// The group's name label: Tab in its editor goes to the strip, which moves
// the editing to the next control group's name.
class TCGNameLabel : public tKXLabel32 {
public:
  explicit TCGNameLabel(ui::TComponent* Owner) : tKXLabel32(Owner) {}
  void KeyPress(ui::TObject* Sender, char& Key) override;
  // True when the strip took the key.
  std::function<bool(char& Key)> TabHandler;
};

// The frame of a control group's keys and member list.
class TCGFrame : public ui::TFrame {
public:
  explicit TCGFrame(ui::TComponent* Owner);

  tKXLabel32* CGLabel = nullptr;
  TCGNameLabel* ChannelLabel = nullptr;
  tKXLabel32* MemberNumberLabel = nullptr;  // the hidden templates of a member row
  tKXLabel32* MemberTitleLabel = nullptr;
  tKXButton32* SpillButton = nullptr;
  tKXButton32* JoinLeaveButton = nullptr;
  tKXButton32* CGClearButton = nullptr;
  tKXButton32* CGModeButton = nullptr;
  tKXButton32* AutoMuteButton = nullptr;
  tKXButton32* AuxSendsButton = nullptr;
  tKXButton32* CGAllMuteButton = nullptr;
  tKXButton32* SafeButton = nullptr;
};

class TCGChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 85;
  static constexpr int kMemberRows = 36;
  static constexpr int kMemberRowHeight = 14;

  TCGChannelForm(ui::TComponent* Owner, int aScreen);
  ~TCGChannelForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void AssignChannelStrip(int aWS, int aStrip) override;
  // The strip's motor fader drives the group's aux send, as a trim of its
  // members' sends, while an aux's sends are on the faders and the group's
  // aux sends are on; the group fader otherwise.
  void AssignChannelFader(int aWS, int aStrip) override;
  bool UseAuxTrim = false;
  void SetBounds(int left, int top, int width, int height) override;
  void WndProc(sys::TMessage& msg) override;
  // The surface's row controls of the strip: row 1's switch is the SPILL
  // key on a fader bay, every other row is released.
  void AssignRowControllers(int aWS, int aRow) override;
  // Row 1's LCD key names the SPILL key the row switch carries; a control
  // group shows nothing on the master section and the centre bay.
  void DisplayRowLCD(uint32_t ControlID, int aWS, int nRow) override;
  // The strip becomes the assigned strip: a control group has no
  // processing, so the surface's selected-channel section lets go of the
  // channel shown before, and the screen's channel undo ends.
  void AssignModules() override;
  // The SPILL key (and its LED on a fader bay) shows whether this group is
  // the spilled one.
  void SetSpillButton(bool On);

  // The members list.
  void FillMembersList();
  void EmptyMembersList();
  // Scrolls by Rows (negative: up), held to the list.
  void ScrollMembers(int Rows);
  // The timer's check: a changed membership refills the list.
  void ListRefreshTimerEvent();
  const std::vector<tChannel*>& Members() const { return MembersList; }

  // The clear key: the question over the key when the group has members.
  void CGFrameClearButtonChange();
  // Tab in the name editor (Backwards with Shift): on a fader bay the
  // editing moves to the name of the control-group strip beside, when
  // there is one; true when the key was taken.
  virtual bool ChannelLabelEditorKeyPress(char& Key, bool Backwards);
  void ControlGroupFrameSpillButtonChange();
  // The group this strip shows (0 to 35), or -1.
  int GroupNumber() const;
  tControlGroup* Group() const;

  TCGFrame* CGFrame = nullptr;
  tKXBevel32* BackgroundBevel = nullptr;
  std::array<tKXLabel32*, kMemberRows + 1> MemberNumbers{};
  std::array<tKXLabel32*, kMemberRows + 1> MemberTitles{};
  int MaxMembersVisible = 35;
  int MembersScrollPos = 0;
  std::vector<tChannel*> MembersList;
  tConfirmForm* ClearConfirmForm = nullptr;
  int LastScrollTouchY = 0;

private:
  void ConnectRow(int Row, tChannel* Member);
  void DisconnectRow(int Row);
  std::vector<tChannel*> CurrentMembers() const;
  int ShownRows() const;
  sys::TTimer ListRefreshTimer;
};

// The same strip shortened to a 233-pixel panel strip without the fader
// section, six member rows and its keys in two columns.
class TMiniCGChannelForm : public TCGChannelForm {
public:
  static constexpr int kHeight = 233;
  TMiniCGChannelForm(ui::TComponent* Owner, int aScreen);
  void SetBounds(int left, int top, int width, int height) override;
  // Tab goes to the panel, which moves the editing to the next mini strip.
  bool ChannelLabelEditorKeyPress(char& Key, bool Backwards) override;
};

// The "Control Groups" panel: one mini strip per control group, twelve to
// a row, at the bottom of the main screen.
class TControlGroupsForm : public TTouchForm {
public:
  explicit TControlGroupsForm(ui::TComponent* Owner);
  ~TControlGroupsForm() override;
  std::array<TMiniCGChannelForm*, 36> CGForms{};
  int FormCount() const;
  // The editing moves from that mini strip's name to the next one's (the
  // one before, Backwards), when there is one.
  bool TabPressed(TMiniCGChannelForm* From, bool Backwards);
};
extern TControlGroupsForm* ControlGroupsForm;
// 2300/0 "View Control Groups": -1 toggles, 0 closes, 1 opens, 2 closes the
// panel when it is on top and brings it to the front otherwise; without
// control groups only a message.
void ViewControlGroupsCommand(int32_t Value);
// Registers the control groups' commands (the program's start).
void RegisterControlGroupCommands();

// Makes the strip screen of a control group for the bank builder.
TChannelForm* CreateCGChannelForm(ui::TComponent* Owner, int aScreen);
// Every control-group strip of the bays shows whether its group is the
// spilled one (-1: none).
void SetCGSpillButtons(int SpilledGroup);
