// The automation options: the option bits, the auto-null time and the
// global Rec/Play and Safe scopes (command group 1200), and the Automation
// Options panel that sets them. Every change goes through a 1200 command,
// which changes the setting (the console record's AutomationOptions and
// AutoNullPeriod, or the scopes the automation tracks keep), marks the
// session changed, refreshes the open panel and, when asked, passes itself
// to the mirrored consoles with the value it resolved to, so that a toggle
// leaves both consoles alike. Peers execute it with the send flag clear.
// On/off values are 1, 0, or negative to toggle. One panel at most.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/OpenPanels.h"
#include "ui/kit/ListForms.h"

class tKXButton32;
class tKXLabel32;
class tKXRefList;
class tGroup;
class TTimecodeFrame;

enum : uint16_t { kAutoOptionsCommand = 1200 };
enum : uint16_t {
  aosPanel = 0,
  aosRecPlayScope = 1,  // index: the scope entry
  aosSafeScope = 2,     // index: the scope entry
  aosAutoNullTime = 9,  // value: quarter frames, 0 to one minute
  aosFirstOption = 12,  // 12 to 19: option bit sub-ID - 10
  aosLastOption = 19,
};

// A scope entry: the control family's Parameter, Module and Band in the
// low 24 bits (Parameter lowest), the channel type in the top byte.
int32_t ScopeEntry(uint8_t ChannelType, uint8_t Module, uint8_t Parameter, uint8_t Band = 0);

class TAutoOptionsForm : public TListForm, public IAutoOptionsPanel {
public:
  static constexpr int kWidth = 456, kHeight = 352;
  // The grid's columns: the channel types, then per family an R/P and a
  // Safe column.
  enum : int { kTypeColumn = 0, kFirstScopeColumn = 1, kColumns = 7 };

  explicit TAutoOptionsForm(ui::TComponent* Owner);
  ~TAutoOptionsForm() override;

  // ---- Components ----
  tKXButton32* TouchRecordButton = nullptr;
  tKXButton32* AutoNullingButton = nullptr;
  tKXButton32* RelativeTrimButton = nullptr;
  tKXButton32* AutoNullOnReleaseButton = nullptr;
  tKXButton32* ReverseRecordingButton = nullptr;
  tKXButton32* SwitchRecToPlayButton = nullptr;
  tKXButton32* WriteOnStopButton = nullptr;
  tKXButton32* CaptureStartButton = nullptr;
  tKXLabel32* AutoNullTimeLabel = nullptr;
  tKXLabel32* SecsLabel = nullptr;
  tKXLabel32* FramesLabel = nullptr;
  TTimecodeFrame* AutoNullFrame = nullptr;

  // The rows: the channel groups of types 1, 5, 6 and 16 that exist, in
  // that order ("GlobalScopeList"; held, never owned), made anew by
  // GetValues. A session load replaces the console under an open panel,
  // so drawing and touches go by the rows' channel types, never through
  // the groups.
  tKXRefList& GlobalScopeList() const { return *rows_; }
  // The row's channel type, 0 outside the rows (row 1 is the first).
  uint8_t RowType(int Row) const;
  // The scope entry of a cell, or -1 where the cell does not exist
  // (panner cells stand only in rows of channel types 1 to 4).
  int32_t CellEntry(int Col, int Row) const;
  // Whether the cell's family is in its column's scope.
  bool CellOn(int Col, int Row) const;

  // The rows of the console as it stands, the grid, the buttons and the
  // auto-null time as the settings stand.
  void GetValues() override;
  void RefreshOptions() override { GetValues(); }
  void FillRow(int Row) override;
  // A touch on the grid (X, Y within it), after the operator lock check:
  // a cell toggles; a column title sets the column, and the "channel
  // types" title every column, to the opposite of the second row's cell.
  void GridTouched(int X, int Y) override;
  // Finishes the time's field editing, then closes.
  void ClosePanel();

private:
  void BuildRows();
  void DrawCell(int Col, int Row, gfx::TRect Rect);
  void SetColumn(int Col, int ReferenceRow, int ReferenceCol);
  void RunCell(int Col, int Row, int32_t Value);
  std::unique_ptr<tKXRefList> rows_;
  std::vector<uint8_t> rowTypes_;
  std::array<tKXButton32*, 8> optionButtons_{};
  TOpenPanelEntry<IAutoOptionsPanel> entry_{this};
};

// The panel while it is open.
extern TAutoOptionsForm* AutoOptionsForm;

// 1200/0: 1 opens, 0 closes, 2 closes when on top else brings to front,
// negative toggles.
void AutoOptionsPanelCommand(int32_t Value);
// Registers the commands of group 1200 (program start).
void InstallAutoOptionsPanel();
