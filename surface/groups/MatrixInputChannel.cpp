/*
 * Builds one matrix input's column and keeps its send blocks in step with the node choice. A touch
 * on a block flips a bit in the shared MatrixInputsState.NodeSets, while a change of a gain or on
 * switch goes to the owning screen, which decides whether one node or all chosen ones move. Value
 * changes come back through the controls' OnValueChange handlers, and CheckOpen turns them into
 * glyphs and colours. The constructor makes the controls without a channel; SetChannel binds them
 * later and may do so again and again as the screen scrolls.
 */
#include "surface/groups/MatrixInputChannel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "console/ConsoleSettings.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "screens/strips/StripPanels.h"
#include "surface/groups/MatrixInputs.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr uint8_t kSendModule = 6, kGain = 36, kOn = 37;
constexpr uint8_t kOutputLabelModule = 11, kLabel = 255;
constexpr gfx::TColor kTopColour = 0x303048;
constexpr gfx::TColor kSendsColour = 0x202030;
constexpr gfx::TColor kOnColour = 0x00C000;
constexpr gfx::TColor kSilver = 0xC0C0C0;

// Gives a borderless white text without a background; callers that need another look change it
// afterwards. Parent is both the owner and the visual parent.
tKXLabel32* StripText(ui::TWinControl* Parent, const std::string& Name, const std::string& Caption, int Left, int Top,
                      int Width, int Height = 13) {
  auto* l = new tKXLabel32(Parent);
  l->Name = Name;
  l->SetBounds(Left, Top, Width, Height);
  l->SetCaption(Caption);
  l->Font.Color = gfx::clWhite;
  l->Font.Size = 7;
  l->SetColor(gfx::clNone);
  l->SetBorderSize(0);
  l->SetParent(Parent);
  return l;
}

// Null while the control has no controller, as on a strip without a channel, so callers test the
// result.
tController* Bound(const tIndicator32* Control) { return TChannelForm::BoundController(Control); }

}  // namespace

TMatrixInputFrame::TMatrixInputFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "MatrixInputFrame";
  SetBounds(0, 0, TMatrixInputChannelForm::kWidth, TMatrixInputChannelForm::kTopHeight);
  BackgroundBevel = new tKXBevel32(this);
  BackgroundBevel->Name = "BackgroundBevel";
  BackgroundBevel->SetBounds(0, 0, Width(), Height());
  BackgroundBevel->SetColor(kTopColour);
  BackgroundBevel->SetParent(this);
  ChannelLabel = StripText(this, "ChannelLabel", "", 2, 3, TMatrixInputChannelForm::kWidth - 4, 15);
  ChannelLabel->SetColor(gfx::clWhite);
  ChannelLabel->SetBorderSize(1);
  ChannelLabel->Font.Color = gfx::clBlack;
  ChannelLabel->SetAlignment(ui::TAlignment::taCenter);
  ChannelLabel->SetMessageHeader(StripHeader(kLabel, 1));
  BussLabel = StripText(this, "BussLabel", "matrix in", 2, 22, 36);
  InputNumberLabel = StripText(this, "InputNumberLabel", "00", 38, 22, 18);
  // The "00" stands only until SetChannel writes the real number, or an empty text for a strip
  // without a channel.
  InputNumberLabel->SetAlignment(ui::TAlignment::taRightJustify);
}

// The height stays 0 until CreateSends knows the number of outputs. The top set here is the
// unscrolled position from which ScrollSendsTo counts.
TMatrixInSendsFrame::TMatrixInSendsFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "MatrixInSendsFrame";
  SetColor(kSendsColour);
  SetBounds(0, TMatrixInputChannelForm::kTopHeight, TMatrixInputChannelForm::kWidth, 0);
}

TMatrixInputChannelForm::TMatrixInputChannelForm(ui::TComponent* Owner, TMatrixInputsForm* aScreen)
    : TChannelForm(Owner, nullptr, 0), MatrixScreen(aScreen) {
  Name = "MatrixInputChannelForm";
  SetColor(kSendsColour);
  SendHeight = kSendHeight;
  MaxSendVisible = kMaxSendVisible;
  UsesTouchTurn = false;
  // The sends lie under the name: scrolled up, they pass beneath it.
  MatrixInSendsFrame = new TMatrixInSendsFrame(this);
  MatrixInSendsFrame->SetParent(this);
  MatrixInputFrame = new TMatrixInputFrame(this);
  MatrixInputFrame->SetParent(this);
  ChannelLabel = MatrixInputFrame->ChannelLabel;
  ChannelLabel->OnValueChange = [this](ui::TObject* s) { ChannelLabelValueChange(s); };
  // The send controls have to exist before the strip's mouse handlers and visual properties are
  // assigned below.
  CreateSends();
  AssignMouseHandlerAndVisualProperties(this);
}

// Takes the strip out of the screen's Channels so that no loop there meets a dead pointer. When
// the screen goes first, its destructor has already set MatrixScreen to null and this step is
// skipped.
TMatrixInputChannelForm::~TMatrixInputChannelForm() {
  if (MatrixScreen)
    for (auto*& c : MatrixScreen->Channels)
      if (c == this) c = nullptr;
}

void TMatrixInputChannelForm::CreateSends() {
  const tGroup* outs = tConsole::FindGroup(cgMatrixOutputs);
  // Held to 64 because a node set is one 64-bit word with a bit per output.
  const int n = outs ? std::min<int>(outs->Count(), 64) : 0;
  Sends.assign(size_t(n), {});
  // The frame is as tall as all blocks together, not just the visible eight: 12 outputs make 720
  // pixels. Without outputs it keeps the height of one block.
  MatrixInSendsFrame->SetHeight(std::max(1, n) * kSendHeight);
  tControllerLibrary* gainLib = ControllerLibraryEntry(tControlID(kGain, kSendModule, 0, 0, cgMatrixInputs));
  for (int b = 0; b < n; ++b) {
    const int y = b * kSendHeight;
    const std::string k = std::to_string(b);
    tMatrixSendRec& s = Sends[size_t(b)];
    s.SendLabel = StripText(MatrixInSendsFrame, "MatrixSendLabel" + k, "matrix " + std::to_string(b + 1), 2, y + 2,
                            kWidth - 4);
    s.SendLabel->SetAlignment(ui::TAlignment::taCenter);
    // The name comes from the matrix output's own label, not from this input, so the header
    // carries the output group; the caption given above is just the starting text.
    s.SendLabel->SetMessageHeader(StripHeader(kLabel, kOutputLabelModule, uint8_t(b), cgMatrixOutputs));
    s.SendGain = new tRotary32(MatrixInSendsFrame);
    s.SendGain->Name = "MatrixSendGain" + k;
    s.SendGain->SetBounds(2, y + 16, 30, 30);
    s.SendGain->SetCurveMax(255);
    // All send gains share the response curve of one library entry; without that entry the rotary
    // keeps the curve it was made with.
    if (gainLib && gainLib->ResponseSeed) s.SendGain->SetResponseCurve(*gainLib->ResponseSeed);
    // CheckOpen picks among the four: 0 closed, 1 open, 2 chosen while the screen holds the
    // rotary, 3 chosen while it does not.
    s.SendGain->SetNumGlyphs(4);
    s.SendGain->SetMessageHeader(StripHeader(kGain, kSendModule, uint8_t(b)));
    s.SendGain->HelpContext = b;
    s.SendGain->SetParent(MatrixInSendsFrame);
    s.OnButton = new tKXButton32(MatrixInSendsFrame);
    s.OnButton->Name = "MatrixOnButton" + k;
    s.OnButton->SetBounds(34, y + 21, 22, 20);
    s.OnButton->SetCaption("on");
    s.OnButton->SetCurveMax(1);
    s.OnButton->SetLatching(true);
    s.OnButton->SetActiveColour(kOnColour);
    s.OnButton->Font.Color = gfx::clWhite;
    s.OnButton->Font.Size = 7;
    s.OnButton->SetMessageHeader(StripHeader(kOn, kSendModule, uint8_t(b)));
    s.OnButton->HelpContext = b;
    s.OnButton->SetParent(MatrixInSendsFrame);
    s.SendReadout = StripText(MatrixInSendsFrame, "MatrixSendReadout" + k, "", 2, y + 46, 36);
    s.SendReadout->SetAlignment(ui::TAlignment::taRightJustify);
    // The readout has the same header as the gain rotary, so both belong to one controller.
    s.SendReadout->SetMessageHeader(StripHeader(kGain, kSendModule, uint8_t(b)));
    s.ReadoutdB = StripText(MatrixInSendsFrame, "ReadoutdB" + k, "dB", 40, y + 46, 16);
    // A change made here goes to the screen, which spreads it over every
    // chosen node.
    s.SendGain->OnChange = [this](ui::TObject* c) {
      if (MatrixScreen) MatrixScreen->NodeControllerChange(*this, static_cast<tIndicator32*>(c));
    };
    s.SendGain->OnValueChange = [this](ui::TObject* c) { RotaryValueChange(c); };
    s.OnButton->OnChange = [this](ui::TObject* c) {
      if (MatrixScreen) MatrixScreen->NodeControllerChange(*this, static_cast<tIndicator32*>(c));
    };
    s.OnButton->OnValueChange = [this, b](ui::TObject*) { CheckOpen(b); };
    // The text is renewed first, then the block's state, since the new gain may have crossed the
    // -150 dB limit between closed and open.
    s.SendReadout->OnValueChange = [this, b](ui::TObject* r) {
      ReadoutValueChange(r);
      CheckOpen(b);
    };
  }
}

// The ID holds the channel type above the low byte and the number in it. No channel, or one of
// another type, gives -1, which NodeChosen and SetAssignedSend both turn away.
int TMatrixInputChannelForm::InputNumber() const {
  return Channel && (Channel->ChannelID() >> 8) == cgMatrixInputs ? int(Channel->ChannelID() & 0xFF) : -1;
}

// The base class binds the controls first; the loops below read the controllers of the new channel
// through them. A null channel is allowed and leaves the number empty.
void TMatrixInputChannelForm::SetChannel(tConsoleList* aChannel) {
  TChannelForm::SetChannel(aChannel);
  ReadoutsActive = false;
  const auto* ch = dynamic_cast<const tChannel*>(Channel);
  char number[8];
  // The remainder keeps the number to two digits: channel 105 shows as 05.
  std::snprintf(number, sizeof number, "%02d", ch ? int(ch->DataRec.nLogicalChannel) % 100 : 0);
  MatrixInputFrame->InputNumberLabel->SetCaption(ch ? number : "");
  SwitchAssignHighlight(false);
  // The readouts are written here from the current values, so a newly bound strip does not wait
  // for a value to change.
  for (int b = 0; b < SendCount(); ++b)
    if (tController* c = Bound(Sends[size_t(b)].SendGain)) {
      std::string text;
      c->GetStringValue(false, text, c->Value);
      Sends[size_t(b)].SendReadout->SetCaption(text);
    }
  // The same blocks now stand for another input, whose chosen nodes differ, so glyphs and colours
  // are worked out anew.
  SetSendHighlights();
}

void TMatrixInputChannelForm::CheckOpen(int nSend) {
  if (nSend < 0 || nSend >= SendCount()) return;
  tMatrixSendRec& s = Sends[size_t(nSend)];
  const tController* gain = Bound(s.SendGain);
  const tController* on = Bound(s.OnButton);
  // A gain of exactly -150 dB counts as closed, and so does a block with either controller
  // unbound. A gain of -149.5 with the switch on is open.
  const bool open = gain && on && gain->OutputValue > -150.0f && on->OutputValue != 0;
  int glyph = open ? 1 : 0;
  // Being chosen outranks open or closed in the glyph; for a chosen node the readout's colour
  // below still tells the two apart.
  if (NodeChosen(InputNumber(), nSend)) glyph = MatrixInputsHoldTouchTurn() ? 2 : 3;
  s.SendGain->SetGlyphIndex(glyph);
  s.SendGain->Invalidate();
  s.SendReadout->Font.Color = open ? gfx::clWhite : kSilver;
  s.SendReadout->Invalidate();
  // A chosen node's name stands on the touch-turn ring's colour while the
  // screen holds the rotary, on silver otherwise.
  s.SendLabel->SetColor(glyph == 2 ? gfx::TColor(TMatrixInputsForm::kRingColour) : glyph == 3 ? kSilver : gfx::clNone);
  s.SendLabel->Font.Color = glyph >= 2 ? gfx::clBlack : open ? gfx::clWhite : gfx::clGray;
  s.SendLabel->Invalidate();
}

void TMatrixInputChannelForm::SetSendHighlights() {
  for (int b = 0; b < SendCount(); ++b) CheckOpen(b);
}

// Moves the whole sends frame instead of rebinding blocks. With 12 outputs First is held to 4,
// which puts the frame's top at 40 - 240 = -200 and block 4 right under the name. Eight outputs or
// fewer stay at 0.
void TMatrixInputChannelForm::ScrollSendsTo(int First) {
  First = std::clamp(First, 0, std::max(0, SendCount() - kMaxSendVisible));
  SendScrollIndex = First;
  MatrixInSendsFrame->SetTop(kTopHeight - First * kSendHeight);
  Invalidate();
}

int TMatrixInputChannelForm::SendOf(const tIndicator32* Control) const {
  for (int b = 0; b < SendCount(); ++b) {
    const tMatrixSendRec& s = Sends[size_t(b)];
    if (Control == s.SendGain || Control == s.OnButton || Control == s.SendReadout || Control == s.SendLabel ||
        Control == s.ReadoutdB)
      return b;
  }
  return -1;
}

// Flips one node's bit. The range checks keep both the array index and the shift below 64.
void TMatrixInputChannelForm::SetAssignedSend(int nSend) {
  const int input = InputNumber();
  if (input < 0 || input >= 64 || nSend < 0 || nSend >= SendCount() || nSend >= 64) return;
  uint64_t& set = MatrixInputsState.NodeSets[size_t(input)];
  const uint64_t bit = uint64_t(1) << nSend;
  if (set & bit) {
    set &= ~bit;
    CheckOpen(nSend);
    // Asked after the bit is cleared: when this was the last chosen node anywhere, the rotary is
    // let go too.
    if (!AnyNodeChosen() && MatrixInputsHoldTouchTurn()) SetMatrixInputTouchTurn(false);
  } else {
    // In single mode the earlier choice on all inputs is dropped and redrawn before the new bit is
    // set. Touching the chosen node itself takes the branch above, so single mode can also end
    // with no node chosen.
    if (ConsoleRec.InputAssignment & kSingleAssignment) {
      MatrixInputsState.NodeSets.fill(0);
      if (MatrixScreen) MatrixScreen->RefreshSendHighlights();
    }
    set |= bit;
    // The bit is already set, so the refresh inside this call shows the new node. When the rotary
    // is already held, the CheckOpen below redraws this one block.
    if (!MatrixInputsHoldTouchTurn()) SetMatrixInputTouchTurn(true);
    CheckOpen(nSend);
  }
  if (MatrixScreen) MatrixScreen->CheckAssignClear();
}

void TMatrixInputChannelForm::AssignModules() {
  if (TChannelForm* panel = ScreenPanel(Screen, tStripPanel::Setup))
    AssignSetupForm(*panel);
  else
    DisplaySetupForm();
}

void TMatrixInputChannelForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == ui::UM_TOUCHSCREEN && Channel && int(msg.WParam & 0xFF) == ui::tsTouch) {
    // The coordinates are signed 16-bit halves of LParam; the casts keep negative positions
    // negative.
    const int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
    // Tested before the sends, because a scrolled frame reaches up under the name. With its top at
    // -200, a touch at y 30 would otherwise count as block (30 + 200) / 60 = 3.
    if (y < kTopHeight) {
      // The input's name and number: the strip is selected.
      msg.Result = 0;
      AssignModules();
      if (IsMatrixInputTouchTurnActive() && !MatrixInputsHoldTouchTurn()) SetMatrixInputTouchTurn(true);
      return;
    }
    // A send block's gain area chooses the node; its on switch is its own.
    const int send = (y - MatrixInSendsFrame->Top()) / kSendHeight;
    const auto* control = dynamic_cast<tIndicator32*>(FindTouchControl(x, y));
    // The label and readout belong to the block's touch area as well. A touch on the on switch
    // falls through to the base class, which works the key as usual.
    if (send >= 0 && send < SendCount() && !(control && control == Sends[size_t(send)].OnButton)) {
      msg.Result = 0;
      SetAssignedSend(send);
      return;
    }
  }
  TChannelForm::WndProc(msg);
  // Reached by touches not used up above, such as one on an on switch. If nodes are chosen and no
  // other control holds the rotary, the screen takes it back.
  if (msg.Msg == ui::UM_TOUCHSCREEN && int(msg.WParam & 0xFF) == ui::tsTouch && IsMatrixInputTouchTurnActive() &&
      !MatrixInputsHoldTouchTurn())
    SetMatrixInputTouchTurn(true);
}
