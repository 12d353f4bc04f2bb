// The floating system status panel: one row per status item this console
// shows (a label and an indicator whose glyph shows the level), a column
// for this console and one for each connected console with the levels its
// last status block gave. It sits at the bottom right of its screen; a
// touch on an indicator opens the Diagnostics panel at the item's page.
// The checks run whether the panel exists or not; after each the panel,
// when open, shows the levels afresh. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/TouchForms.h"

class tIndicator32;
class tKXLabel32;

class TSystemStatusForm : public TTouchForm {
public:
  // Owned by the screen its ini parameter names (0 the main screen, 1 the
  // other console screen, 2 the overview; the main screen when that one
  // does not exist). The rows are fixed here.
  explicit TSystemStatusForm(ui::TComponent* Owner);

  // The items shown, top to bottom.
  const std::vector<int>& Items() const { return items_; }
  // Peer columns shown.
  int PeerColumns() const { return int(peerTitles_.size()); }
  // Every indicator takes its item's level; the peer columns follow the
  // connected consoles.
  void GetValues() override;
  // The indicator of an item in a column (0 this console, 1 on the peers);
  // null when not shown.
  tIndicator32* Indicator(int Item, int Column) const;
  // Opens the Diagnostics panel at the page of the touched indicator's item.
  void StatusIndicatorTouch(ui::TObject* Sender);
  // A press on the background, a label or the title drags the panel inside
  // its screen (a frame shows while it moves); the release drops it there
  // and remembers the screen for the next opening.
  void TouchForm(int touchState, int x, int y) override;
  void DropForm();
  void PaintBackground() override;

private:
  void BuildColumns(const std::vector<std::string>& Titles);
  void PlaceAtBottomRight();
  std::vector<int> items_;
  std::vector<tKXLabel32*> labels_;
  // indicators_[column][row]
  std::vector<std::vector<tIndicator32*>> indicators_;
  std::vector<tKXLabel32*> columnTitles_;
  std::vector<std::string> peerTitles_;
};

// The panel while it is open; null otherwise.
extern TSystemStatusForm* SystemStatusForm;
// Opens the panel (when absent) or closes it.
void ShowSystemStatusForm(bool Show);
// Connects the panel to the status checks and registers the options that
// open and close it ("Display status indicators", 600/50) and switch the
// alert pop-ups ("Display system alerts", 600/51); the main form does this
// once at its start.
void InstallSystemStatusPanel();
// The glyph strip of the status indicators: one frame per level 0 to 3.
const gfx::TBitmap32& StatusGlyphs();
