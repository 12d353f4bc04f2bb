// The feed buttons of one leg of a source, as the group-to-group and
// Sources panels show them: a row of buttons per destination width (mono,
// stereo, LCR, LCRS, 5.1), each showing and switching the leg's node into
// one destination signal, with a trim rotary setting the picked node in dB
// relative to its default. The panels keep their own commands, sources
// and layout; what a button shows and what a trim means is here, so the
// two panels cannot drift apart. GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "ui/kit/Indicators32.h"

class tAudioSource;
class tConfirmForm;
class tFeedMatrix;
class tKXBevel32;
class tKXButton32;
class tRotary32;

// A destination row: its width, its caption, its buttons' names and the
// column of each signal (a column between two: the surround of LCRS).
struct tFeedButtonRow {
  int Width;
  const char* Caption;
  const char* Names[6];
  float Columns[6];
};
// The rows from mono to 5.1, and the captions of the six columns.
inline constexpr tFeedButtonRow kFeedButtonRows[] = {
    {1, "Mono", {"Mono"}, {1}},
    {2, "Stereo", {"L_Stereo", "R_Stereo"}, {0, 2}},
    {3, "LCR", {"L_LCR", "C_LCR", "R_LCR"}, {0, 1, 2}},
    {4, "LCRS", {"L_LCRS", "C_LCRS", "R_LCRS", "S_LCRS"}, {0, 1, 2, 3.5f}},
    {6, "5.1", {"L_51", "C_51", "R_51", "SL_51", "SR_51", "Sub_51"}, {0, 1, 2, 3, 4, 5}},
};
inline constexpr const char* kFeedColumnCaptions[6] = {"L", "C", "R", "Sl", "Sr", "LFE"};

// A centred key in white, latching or momentary, with values 0 and 1.
tKXButton32* NewFeedPanelKey(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Left,
                             int Top, int Width, int Height, bool Latching);
// The buttons of one row, at Left + column * Pitch, each tagged width * 256
// + signal, into Buttons[width][signal]; a press calls OnPress with the
// button.
void NewFeedButtonRow(ui::TWinControl* Parent, const tFeedButtonRow& Row, int Left, int Top, int Pitch, int Width,
                      int Height, const std::function<void(tKXButton32*)>& OnPress,
                      std::array<std::array<tKXButton32*, 6>, 7>& Buttons);

// ---- Showing ----
// Whether a leg key pressed is the one already shown: it stays lit, and
// nothing changes.
bool ShownLegPressed(tKXButton32* Sender, int CurrentSignal);
// The trim's rotary, frame, readout and units shown or hidden, and the
// defaults key named for one node ("default") or the whole leg
// ("defaults").
void ShowFeedTrim(bool Visible, tRotary32* Gain, tKXBevel32* Frame, tKXLabel32* Readout, tKXLabel32* Units,
                  tKXButton32* Defaults);
// The button as its node of Leg stands: the gain's caption (a listed
// level in white, any other in black) and lit while the node is on; "OFF",
// unlit, without a leg. Repaints the button.
void ShowFeedNode(tKXButton32* Button, const tFeedMatrix* Leg);
// Frames the button being trimmed.
void FrameFeedButton(tKXBevel32* Frame, const tKXButton32* Button);
// A trim as its readout shows it, one decimal.
std::string FeedTrimText(float Trim);

// ---- Trimming ----
// Gives the rotary the trim's curve (-18 to +18 dB in half-dB steps) and
// sets it to its flat centre.
void SetUpFeedTrim(tRotary32* Rotary);
// The gain a trim of Button's node is relative to: the node's default, or
// the width level where the default is off.
float FeedTrimReference(const tFeedMatrix* Leg, const tKXButton32* Button, bool Solo);
// The trim a node's gain stands at, to the half dB; an off node reads as
// the reference, so it stands at 0.
float FeedTrimOf(float Gain, float Reference);
// The node gain of a trim.
float FeedGainOf(float Trim, float Reference);
// The index of a leg in its source, or -1.
int FeedLegIndex(const tAudioSource* Source, const tFeedMatrix* Leg);

// ---- "default all" ----
// The question before every leg's nodes go back to their defaults, naming
// What is lost.
std::string FeedsDefaultAllQuestion(const std::string& What);
// Closes an open confirmation without its answer and forgets it; nothing
// when none is open.
void CloseFeedConfirm(tConfirmForm*& Box);
