/*
 * Makes the feed buttons, paints them from a leg's node gains, and converts between node gains and
 * trims in dB. Each button carries its own address in its Tag, packed when its row is made and
 * unpacked wherever a node is read, so the functions need no table of buttons and keep nothing
 * between calls. Trimming is a round trip: a reference level is chosen first, a gain is turned
 * into a trim against it, and a trim is turned back into a gain against the same reference.
 */
#include "screens/monitoring/FeedButtons.h"

#include <cmath>
#include <cstdio>

#include "console/ConfirmForms.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/response/ResponseCurves.h"
#include "core/modules/FeedMatrix.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr gfx::TColor kFeedWhite = 0xFFFFFF, kFeedBlack = 0x000000;

// Trim in dB relative to the node's default: -18 to +18 around a flat
// 0 dB centre, in half-dB steps.
constexpr tResponsePoint kFeedTrimPoints[] = {{0, -18.0f},  {1, -18.0f},  {127, 0.0f},
                                              {128, 0.0f},  {254, 18.0f}, {255, 18.0f}};
constexpr tResponseSeed kFeedTrimSeed{cv_Lin, "dB", 6, kFeedTrimPoints};
constexpr int kFeedTrimCentre = 127;

// Below any level a node can hold: an off node, or a gain no log fits.
float FeedDB(float Gain) { return Gain > 0 ? GainToDB(Gain) : -150.0f; }

// The right stereo button has the Tag 2 * 256 + 1 = 513, which splits again into width 2 and
// signal 1.
int FeedMode(const tKXButton32* Button) { return int(Button->Tag >> 8); }
int FeedSignal(const tKXButton32* Button) { return int(Button->Tag & 0xFF); }

}  // namespace

tKXButton32* NewFeedPanelKey(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Left,
                             int Top, int Width, int Height, bool Latching) {
  auto* b = NewControl<tKXButton32>(Parent, Name, Left, Top, Width, Height);
  b->SetLatching(Latching);
  b->SetCurveMax(1);
  b->SetCaption(Text);
  b->Font.Color = kFeedWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

void NewFeedButtonRow(ui::TWinControl* Parent, const tFeedButtonRow& Row, int Left, int Top, int Pitch, int Width,
                      int Height, const std::function<void(tKXButton32*)>& OnPress,
                      std::array<std::array<tKXButton32*, 6>, 7>& Buttons) {
  for (int s = 0; s < Row.Width; ++s) {
    // At a pitch of 62, column 3.5 lands 217 from Left, midway between column 3 at 186 and column
    // 4 at 248.
    const int left = Left + int(std::lround(Row.Columns[s] * float(Pitch)));
    tKXButton32* b =
        NewFeedPanelKey(Parent, std::string(Row.Names[s]) + "FeedButton", "OFF", left, Top, Width, Height, true);
    b->Tag = Row.Width * 256 + s;
    // The handler holds its own copy of OnPress, so the caller's function may be a temporary.
    b->OnChange = [OnPress, b](ui::TObject*) { OnPress(b); };
    // Indexed by width itself, which is why there are seven rows; a width without a row leaves its
    // entries as they were.
    Buttons[size_t(Row.Width)][size_t(s)] = b;
  }
}

void ShowFeedNode(tKXButton32* Button, const tFeedMatrix* Leg) {
  if (!Button) return;
  if (!Leg) {
    Button->SetValue(0);
    Button->Font.Color = kFeedWhite;
    Button->SetCaption("OFF");
    Button->Repaint();
    return;
  }
  const float g = Leg->GetNodeGain(FeedMode(Button), FeedSignal(Button));
  bool listed = false;
  const std::string text = TGroupToGroupForm::GainCaption(g, listed);
  Button->Font.Color = listed ? kFeedWhite : kFeedBlack;
  Button->SetCaption(text);
  // Written from the model, so a latching key that a press has just toggled falls back to what the
  // node really is.
  Button->SetValue(g != 0 ? 1 : 0);
  Button->Repaint();
}

bool ShownLegPressed(tKXButton32* Sender, int CurrentSignal) {
  if (Sender->HelpContext != CurrentSignal) return false;
  Sender->SetValue(1);
  return true;
}

void ShowFeedTrim(bool Visible, tRotary32* Gain, tKXBevel32* Frame, tKXLabel32* Readout, tKXLabel32* Units,
                  tKXButton32* Defaults) {
  Gain->SetVisible(Visible);
  Frame->SetVisible(Visible);
  Readout->SetVisible(Visible);
  Units->SetVisible(Visible);
  Defaults->SetCaption(Visible ? "default" : "defaults");
}

void FrameFeedButton(tKXBevel32* Frame, const tKXButton32* Button) {
  // The frame keeps its size, so it must be 6 wider and higher than the button to stand out 3 on
  // every side.
  Frame->SetBounds(Button->Left() - 3, Button->Top() - 3, Frame->Width(), Frame->Height());
}

std::string FeedTrimText(float Trim) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-2.1f", double(Trim));
  return buf;
}

void SetUpFeedTrim(tRotary32* Rotary) {
  Rotary->SetResponseCurve(kFeedTrimSeed);
  Rotary->RoundResponseCurve(0.5f);
  // This is a position on the curve, not a level: 127 is where the curve reads 0 dB.
  Rotary->SetValue(kFeedTrimCentre);
}

float FeedTrimReference(const tFeedMatrix* Leg, const tKXButton32* Button, bool Solo) {
  if (!Leg || !Button) return 0;
  const int mode = FeedMode(Button);
  float d = Leg->DefaultNodeGain(mode, FeedSignal(Button), Solo);
  // An off default would put the reference at -150 dB, where 18 dB of trim could not make the node
  // audible.
  if (d == 0) d = tFeedMatrix::WidthDefaultGain(Leg->DefaultMode, mode);
  return d;
}

float FeedTrimOf(float Gain, float Reference) {
  if (Gain == 0) Gain = Reference;
  // Doubling, rounding and halving gives half-dB steps: a gain 3.1 dB under the reference gives
  // -6.2, then -6, and so a trim of -3.0.
  return std::round((FeedDB(Gain) - FeedDB(Reference)) * 2.0f) / 2.0f;
}

float FeedGainOf(float Trim, float Reference) { return DBToGain(Trim + FeedDB(Reference)); }

int FeedLegIndex(const tAudioSource* Source, const tFeedMatrix* Leg) {
  if (!Source || !Leg) return -1;
  for (int i = 0; i < Source->Count(); ++i)
    if (Source->GetFeedMatrix(i) == Leg) return i;
  return -1;
}

std::string FeedsDefaultAllQuestion(const std::string& What) {
  return "This will cancel any changes to " + What + " for all signals,\r\nrestoring default levels. Continue?";
}

void CloseFeedConfirm(tConfirmForm*& Box) {
  if (!Box) return;
  // The caller's pointer is cleared and the answer handler removed before the box closes, so
  // closing neither answers the question nor leaves a pointer to a closed box.
  tConfirmForm* box = Box;
  Box = nullptr;
  box->ConfirmEvent = nullptr;
  box->FormClose();
}
