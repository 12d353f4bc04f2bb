// One column of the Matrix Inputs screen: a matrix input's name and number
// on top and below it one send block per matrix output, the gain and on
// switch of the node from this input to that output. Eight blocks show at
// a time; the screen scrolls them alike on every strip. A touch on a
// block's gain chooses or lets go of that node for the touch-turn rotary;
// the chosen nodes move together (the screen spreads a change made on one
// of them over all).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sys/Messages.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"

class tRotary32;
class tKXBevel32;
class TMatrixInputsForm;

// The input's name and number.
class TMatrixInputFrame : public ui::TFrame {
public:
  explicit TMatrixInputFrame(ui::TComponent* Owner);
  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32* ChannelLabel = nullptr;
  tKXLabel32* BussLabel = nullptr;
  tKXLabel32* InputNumberLabel = nullptr;
};

// The send blocks, 60 pixels each.
class TMatrixInSendsFrame : public ui::TFrame {
public:
  explicit TMatrixInSendsFrame(ui::TComponent* Owner);
};

// The controls of one send block.
struct tMatrixSendRec {
  tKXLabel32* SendLabel = nullptr;
  tRotary32* SendGain = nullptr;
  tKXLabel32* SendReadout = nullptr;
  tKXLabel32* ReadoutdB = nullptr;
  tKXButton32* OnButton = nullptr;
};

class TMatrixInputChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 58;
  static constexpr int kTopHeight = 40;
  static constexpr int kSendHeight = 60;
  static constexpr int kMaxSendVisible = 8;
  static constexpr int kHeight = kTopHeight + kSendHeight * kMaxSendVisible;

  TMatrixInputChannelForm(ui::TComponent* Owner, TMatrixInputsForm* aScreen);
  ~TMatrixInputChannelForm() override;

  // One send block per matrix output of the console.
  void CreateSends();
  void SetChannel(tConsoleList* aChannel) override;
  // The strip was selected: the setup panel of the master screen follows
  // it, or opens for it.
  void AssignModules() override;
  // A touch on send block n: the node is chosen, or let go.
  void SetAssignedSend(int nSend) override;
  int SendCount() const override { return int(Sends.size()); }
  void WndProc(sys::TMessage& msg) override;

  // Send n is open when its gain is above -150 dB and it is on; its gain's
  // glyph and its texts show that and whether the node is chosen.
  void CheckOpen(int nSend);
  void SetSendHighlights();
  // The first send row shown (0-based), held to the sends.
  void ScrollSendsTo(int First);
  // The send block of a control of the strip, or -1.
  int SendOf(const tIndicator32* Control) const;
  // The matrix input's number (low byte of its ID), or -1.
  int InputNumber() const;

  TMatrixInputFrame* MatrixInputFrame = nullptr;
  TMatrixInSendsFrame* MatrixInSendsFrame = nullptr;
  std::vector<tMatrixSendRec> Sends;
  TMatrixInputsForm* MatrixScreen = nullptr;
};
