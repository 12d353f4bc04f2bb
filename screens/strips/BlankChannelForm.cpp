/*
 * Builds a strip with no channel behind it and clears the surface controls of the bay position it
 * takes. The constructor makes a backdrop and a fader section, sizes them, then wires the mouse
 * and paints. Placing the strip stores its screen and number first, because the LCD and row steps
 * read them, and then passes null controls to the surface hooks that are set.
 */
#include "screens/strips/BlankChannelForm.h"

#include "platform/ui/Forms.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"

namespace {
// The fader's second mark of an empty fader section.
constexpr int kBlankMark2 = 17;
// The strip's first switch: 23 for strip 1 on.
constexpr int kFirstStripSwitch = 23;
// Negative, so it passes the type range check in SwitchFrameBackground, which lets -1 through
// unchanged.
constexpr int kBlankType = -1;
}  // namespace

TBlankChannelForm::TBlankChannelForm(ui::TComponent* Owner, int aScreen) : TChannelForm(Owner, nullptr, aScreen) {
  Name = "BlankChannelForm";
  SetColor(gfx::clBlack);
  BackgroundBevel = new tKXBevel32(this);
  BackgroundBevel->Name = "BackgroundBevel";
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->SetParent(this);
  FaderMuteFrame = new TFaderMuteFrame(this);
  FaderMuteFrame->SetParent(this);
  if (FaderMuteFrame->Fader) FaderMuteFrame->Fader->Mark2Pos = kBlankMark2;
  MainFaderFrame = FaderMuteFrame;
  // With no controller bound, DisplayMuteChange puts a pressed mute key straight back to 0.
  FaderMuteFrame->MuteButton1->OnChange = [this](ui::TObject* s) { DisplayMuteChange(s); };
  FaderMuteFrame->LCDButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  SetBounds(0, 0, kWidth, 768);
  if (auto* p = dynamic_cast<ui::TWinControl*>(Owner)) SetParent(p);
  AssignMouseHandlerAndVisualProperties(this);
  // Comes last: it looks up pictures by the form's name and the heights set above, and visits just
  // the components that already exist.
  SwitchFrameBackground(this, kBlankType, false, false);
}

void TBlankChannelForm::SetBounds(int left, int top, int width, int height) {
  TChannelForm::SetBounds(left, top, width, height);
  // The bevel is created before the frame, so a non-null frame means both can be placed.
  if (!FaderMuteFrame) return;
  BackgroundBevel->SetBounds(0, 0, width, height);
  FaderMuteFrame->SetTop(height - FaderMuteFrame->Height());
}

// Replaces the base version without calling it. Strip 3, for example, releases switch 23 + 3 - 1 =
// 25.
void TBlankChannelForm::AssignChannelStrip(int aWS, int aStrip) {
  Screen = aWS;
  nStrip = uint8_t(aStrip);
  if (ChannelFormHooks.SetSurfaceStripForm) ChannelFormHooks.SetSurfaceStripForm(aWS, aStrip, this);
  FaderMuteFrame->LCDButton->SetValue(0);
  // Functions that need a channel clear the key here; others, such as creating a multi, keep it
  // working.
  AssignChannelLCD(aWS, aStrip);
  // What the strip shown here before had on the strip's switch and rows
  // goes.
  if (ChannelFormHooks.AssignSurfaceSwitch && aStrip >= 1 && aStrip <= 12)
    ChannelFormHooks.AssignSurfaceSwitch(aWS, kFirstStripSwitch + aStrip - 1, nullptr);
  // The all-aux view has no strip to start from.
  if (aStrip == 1 && ChannelFormHooks.SetAllAuxSwitch) ChannelFormHooks.SetAllAuxSwitch(aWS, false);
  for (int row = 0; row <= 3; ++row) AssignRowControllers(aWS, row);
}

void TBlankChannelForm::AssignRowControllers(int aWS, int nRow) {
  if (ChannelFormHooks.AssignRowControls) ChannelFormHooks.AssignRowControls(aWS, nRow, nStrip, nullptr, nullptr);
}
