// The Matrix Inputs screen: the output matrix's node grid, one matrix input
// strip per column (16 at a time) with its sends to the matrix outputs in
// rows (8 at a time). Nodes chosen on the strips move together from the
// work surface's touch-turn rotary, from a change made on any of them, or
// from a gain typed on the keypad. The screen sits on the master screen,
// on a fader bay's screen or floats above everything (the ini value
// "MatrixInputsScreen"); command group 1650 opens it, sets every matrix
// input safe and moves it.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/OpenPanels.h"
#include "platform/sys/Messages.h"
#include "ui/kit/TouchForms.h"

class tController;
class tIndicator32;
class tKXButton32;
class tKXLabel32;
class tHScroller32;
class tRotary32;
class tVScroller32;
class TMatrixInputChannelForm;

enum : uint16_t { kMatrixCommand = 1650, kMatrixView = 0, kMatrixSafe = 1, kMatrixScreen = 2 };
// Bit 7 of the console's InputAssignment: choosing a node lets go of the others.
constexpr uint8_t kSingleAssignment = 0x80;
enum : int { kMatrixOnMaster = 0, kMatrixOnLeft = 1, kMatrixOnRight = 2, kMatrixFloating = 3 };

// What outlives the screen (not the session): the scroll positions and the
// chosen nodes, bit b of set c being the node from matrix input c (the low
// byte of its ID) to matrix output b. The placement is the ini value.
struct tMatrixInputsState {
  int InputScroll = 0;
  int SendScroll = 0;
  std::array<uint64_t, 64> NodeSets{};
};
extern tMatrixInputsState MatrixInputsState;

bool NodeChosen(int Input, int Output);
bool AnyNodeChosen();

class TMatrixInputsForm : public TTouchForm, public IMatrixInputsScreen {
public:
  static constexpr int kColumns = 16;
  static constexpr int kStripsLeft = 30;
  static constexpr int kStripsTop = 84;
  static constexpr int kRingColour = 0xA0FF1E;

  explicit TMatrixInputsForm(ui::TComponent* Owner);
  ~TMatrixInputsForm() override;

  // The strips of the shown inputs, then every value shown.
  void CreateChannelForms();
  void SetChannels();
  void GetValues() override;
  void RefreshSendHighlights();
  // "clear" lit exactly while some node is chosen; the entry follows.
  void CheckAssignClear();
  void SetNodeEditVisible();
  void CancelNodeEdit();
  // Every node chosen (true) or none.
  void SetAllNodeAssignments(bool Assigned);
  // Every chosen node's gain moved by dPos table steps, or (0) their on
  // switches all set opposite to the first one's.
  void NodeControl(int dPos);
  // A send control of a strip changed on the screen.
  void NodeControllerChange(TMatrixInputChannelForm& Strip, tIndicator32* Control);
  // A gain typed for every chosen node: "off", a number in dB (absolute)
  // or a change in dB (relative); false when the text is no number.
  bool ApplyNodeEntry(const std::string& Text);
  void SetScreenButtons();
  // The screen's strips scroll to these first input and send.
  void ScrollInputs(int First);
  void ScrollSends(int First);
  void ScrollBoth();
  void Flash(bool Toggle);
  void WndProc(sys::TMessage& msg) override;
  bool MouseWheelHandler(ui::TShiftState shift, int wheelDelta, int x, int y) override;
  void Close();

  // IMatrixInputsScreen.
  bool TakeTouchTurn() override;
  void TouchTurn(int Steps) override;
  int Placement() const override;
  void Raise() override { BringToFront(); }
  void ShowValues() override { GetValues(); }

  int InputCount() const;
  int OutputCount() const;
  int MaxInputScroll() const;
  int MaxSendScroll() const;

  std::array<TMatrixInputChannelForm*, kColumns> Channels{};
  tVScroller32* SendScroller = nullptr;
  tHScroller32* InputScroller = nullptr;
  tKXButton32* ScrollBothButton = nullptr;
  tKXLabel32* TouchPromptLabel = nullptr;
  tKXButton32* PresetsButton = nullptr;
  tKXLabel32* CurrentPresetLabel = nullptr;
  tKXButton32* AllSafeButton = nullptr;
  tKXButton32* AssignAllButton = nullptr;
  tKXButton32* AssignClearButton = nullptr;
  tKXButton32* AssignSingleButton = nullptr;
  tKXButton32* NumKeyboardButton = nullptr;
  tKXLabel32* NodeEditReadout = nullptr;
  tKXLabel32* NodeEditReadoutLabel = nullptr;
  tKXLabel32* EnterValueLabel = nullptr;
  tKXButton32* AbsoluteButton = nullptr;
  tKXButton32* RelativeButton = nullptr;
  std::array<tKXButton32*, 4> ScreenButtons{};  // MASTER, LEFT, RIGHT, FLOAT
  tRotary32* TouchTurnRotary = nullptr;
  tKXButton32* TouchTurnSwitch = nullptr;
  tKXButton32* TouchTurnIndicator = nullptr;

private:
  void OpenNodeEdit();
  void CheckOnSwitch(tController* Gain);
  TOpenPanelEntry<IMatrixInputsScreen> registered_{this};
  bool closing_ = false;
};
extern TMatrixInputsForm* MatrixInputsForm;

// The touch-turn hooks: the screen may take the rotary (open, some node
// chosen, no other touch form holding it); holds it; takes it or gives it
// up.
bool IsMatrixInputTouchTurnActive();
bool MatrixInputsHoldTouchTurn();
void SetMatrixInputTouchTurn(bool On);

// 1650/0: opens, closes, toggles (-1) or raises (2) the screen; refused
// with a message without matrix inputs or outputs.
void ViewOutputMatrix(int32_t Value);
// 1650/1: every matrix input safe, or none.
void SetMatrixSafe(bool On);
// 1650/2: where the screen sits (0 master, 1 left bay, 2 right bay, 3
// floating above everything at the same place on the desktop).
void SetMatrixInputsScreen(int32_t Placement);
// A console build: scrolled to the start, no node chosen.
void ResetMatrixInputs();
// Registers group 1650 (the program's start).
void RegisterMatrixInputsCommands();
