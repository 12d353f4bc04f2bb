// The "Aux Sends to Faders" panel: every aux buss as a cell of a grid of
// twelve columns; a touch puts that aux's send levels on the channel faders
// or takes them off, and with "activate solo" solos the aux with them.
// The aux on the faders is the console model's (SendsToFaders, FaderModule.h)
// and the two settings are the console ini file's (IniSettings); the panel
// keeps no state of its own. It follows every aux's aux-to-faders, solo,
// alternate solo and status controllers and its name through one hidden
// tally key, and redraws once per burst of changes, 100 ms after the last.
// One panel at a time, made and closed by command 2100/0 (AuxToFaders.h).
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sys/Messages.h"
#include "ui/kit/ListForms.h"

class tChannel;
class tController;
class tGroup;
class tKXButton32;
class tKXRefList;

class TAuxToFadersForm : public TListForm {
public:
  static constexpr int kColumns = 12;
  static constexpr int kColumnWidth = 70, kRowHeight = 55;
  // The panel sized for this many rows at most; more scroll.
  static constexpr int kMostRowsShown = 11;
  static constexpr uint32_t kRefreshInterval = 100;  // ms after the last change of a burst

  explicit TAuxToFadersForm(ui::TComponent* Owner);
  ~TAuxToFadersForm() override;

  // ---- Components ----
  tKXButton32* FadersOnlyButton = nullptr;      // "faders only", radio, tag 0
  tKXButton32* ActivateSoloButton = nullptr;    // "activate solo", radio, tag 1
  tKXButton32* ClearButton = nullptr;           // "clear", momentary
  tKXButton32* BringToSurfaceButton = nullptr;  // "bring to surface", momentary
  tKXButton32* ClearOnCloseButton = nullptr;    // "clear on close", latching
  // Never shown: in the tallies of every aux's four controllers and name,
  // its value steps on each change they report (AuxTallyButtonValueChange).
  tKXButton32* AuxTallyButton = nullptr;
  // Runs RefreshTimerEvent 100 ms after the last change of a burst.
  sys::TTimer RefreshTimer;

  // ---- Fields ----
  tGroup* Auxes = nullptr;  // the console's aux busses; held, never owned
  // The redraws (GetValues) so far: what a burst of changes costs.
  int Refreshes = 0;

  // The aux of a grid cell, or null.
  tChannel* AuxAt(int Col, int Row) const;

  // ---- The list form's part ----
  // The radio pair, "clear on close" and "bring to surface" (enabled only
  // while an aux is on the faders) from the settings and the model; the
  // grid is redrawn.
  void GetValues() override;
  void FillRow(int) override {}
  // The touched aux's sends go on the faders, or off when they are on;
  // with activate solo its solo follows (and is copied to its gang and
  // multi members).
  void SelectRow(int Col, int Row) override;
  // The cell of the aux whose sends are on the faders.
  bool CellHighlighted(int Col, int Row) override;

  // ---- Event handlers ----
  void GridDrawCell(ui::TObject* Sender, int Col, int Row, gfx::TRect Rect, ui::TGridDrawState State);
  void GridSelectCell(ui::TObject* Sender, int Col, int Row, bool& CanSelect);
  // (Re)starts the refresh timer.
  void AuxTallyButtonValueChange(ui::TObject* Sender);
  // The timer's beat: one redraw, the tally key back at rest, the timer
  // stopped. Public so that a test drives the beat.
  void RefreshTimerEvent();
  // A radio key let go turns on again; one pressed runs 2100/1 with its tag
  // (passed to peers). "activate solo" also puts both solo busses in
  // single solo.
  void IncludeSoloButtonChange(tKXButton32* Sender);
  void ClearButtonChange(ui::TObject* Sender);
  void ClearButtonRelease(tKXButton32* Sender);
  void BringToSurfaceButtonChange(ui::TObject* Sender);
  void ClearOnCloseButtonChange(ui::TObject* Sender);
  // Brought to the front, then closed through 2100/0 (passed to peers).
  void CloseButtonChange(ui::TObject* Sender);
  // With "clear on close", 2100/2 first; every tally is left; the list
  // form's close.
  void FormClose();
  void FormResize() override;

private:
  // The close's work, once, whichever way the panel goes (its own close,
  // or the main form closing every panel).
  void Closing();
  void LeaveTallies();
  std::unique_ptr<tKXRefList> rows_;
  std::vector<tController*> tallied_;
  bool closed_ = false;
};
