/*
 * Builds the part that board panels share: a fixed-size form with two identification read-outs,
 * whose values ClearReadouts blanks while their captions stay.
 */
#include "tools/surfacetest/TestPanel.h"

#include "ui/kit/Indicators32.h"

TSurfaceTestPanel::TSurfaceTestPanel(const std::string& name) : ui::TForm(nullptr) {
  Name = name;
  // Above the main window's own buttons, which stay reachable under every panel.
  SetBounds(0, 0, 1024, 480);
  HardwareIDLabel = MakeReadout("Hardware ID", 8, 8, 60);
  CodeVersionLabel = MakeReadout("Code Version", 160, 8, 60);
}

void TSurfaceTestPanel::ClearReadouts() {
  HardwareIDLabel->SetCaption("");
  CodeVersionLabel->SetCaption("");
}

tKXLabel32* TSurfaceTestPanel::MakeReadout(const std::string& caption, int left, int top, int width) {
  auto* title = new tKXLabel32(this);
  title->SetBounds(left, top, 80, 20);
  title->SetCaption(caption);
  title->SetParent(this);
  auto* l = new tKXLabel32(this);
  // The caption is 80 wide, so a value box starting at left + 82 leaves a gap of 2.
  l->SetBounds(left + 82, top, width, 20);
  l->SetBorderSize(1);
  l->SetCaption("");
  l->SetParent(this);
  return l;
}
