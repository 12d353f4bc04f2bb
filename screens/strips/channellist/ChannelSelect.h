// The "Channel List" panel: every channel of the console in a grid, grouped
// by channel type (each group folds), with its number, name, inputs,
// inserts, groups, outputs, snapshot safe, last preset, place on the
// surface and whether it has a floating meter. In select mode touching a
// channel brings it to the surface (or hands it to a running LCD function);
// in edit mode the name is edited in place, the output cells open the
// outputs panel beside the row, and the safe and meter cells switch those.
// Command 1710: the panel (sub 0) and a channel chosen (sub 1).
// GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "console/OpenPanels.h"
#include "ui/kit/ListForms.h"

class tChannel;
class TChannelForm;
class TChannelListFrame;
class tKXButton32;
class tKXLabel32;
class TChannelOutputsForm;

constexpr uint16_t kChannelListCommand = 1710;
enum : uint16_t { clPanel = 0, clSelectChannel = 1 };
// The most floating meters open at once.
constexpr size_t kMaxFloatingMeters = 12;

class TChannelSelectForm : public TListForm, public IChannelListPanel {
public:
  enum : int {
    colNumber, colName, colMainInput, colMainSafe, colAltInput, colAltSafe, colInsertA, colInsertB,
    colGroups, colOutputs, colSafe, colPreset, colLocation, colMeter, kColumns
  };
  explicit TChannelSelectForm(ui::TComponent* Owner);
  ~TChannelSelectForm() override;

  void GetValues() override;
  void FillRow(int Row) override;
  void SelectRow(int Col, int Row) override;
  void EditorExit(int Col, int Row) override;
  bool CellHighlighted(int Col, int Row) override;

  // Cancels a pending L-ISA master assignment and closes the panels beside
  // the rows with the list.
  void FormClose();

  // Select mode (false) or edit mode (true).
  void SwitchEditing(bool Editing) override;
  void RefreshList() override { GetValues(); }
  bool Editing() const { return editing_; }
  void SwitchChannelMeters(int Row);
  void SwitchChannelSafe(int Row);
  // The listen safe of the main or alternative input.
  void SwitchListenSafe(int Row, bool Alternative);
  // Cells in their channel type's colours (dimmer where the column does not
  // apply to the type, dimmer still on group rows), with the fold marks,
  // gang bars and listen-safe ticks.
  void ChannelGridDrawCell(ui::TObject* Sender, int Col, int Row, gfx::TRect Rect, ui::TGridDrawState State);
  void SetCellFont(gfx::TFont& Font, int Col, int Row) override;
  gfx::TColor RowColour(int Col, int Row) const;
  static bool CellApplies(int Col, int Type);
  // The channel's setup panel beside the row (routing cells of the inputs);
  // the same channel again closes it.
  void DisplaySetupForm(int Col, int Row);
  void CloseSetupForm();
  // The outputs panel (the feeds panel of inputs and groups, the no-solo
  // set-up from the solo buss's main-input cell) beside the row in the
  // cell's view; the same cell again closes it.
  void DisplayOutputsForm(int Col, int Row);
  void CloseOutputsForm();
  // Select mode, outputs cell: the channels fed by the row's channel's
  // output sockets in a list beside the cell, when it feeds more than one.
  void DisplayOutputsList(int Row);
  void CloseOutputsList();
  // The outputs panel moved to another view: the routing cell follows it.
  void OutputFrameSelectionChange();
  // The outputs panel's up and down keys: the routing cell of the row above
  // or below, when that is a channel.
  void StepRoutingRow(int Step);

  // The surface's scroll keys (109 back, 110 forward) forwarded by the
  // main form while this is the topmost panel that wants them.
  void WndProc(sys::TMessage& msg) override;
  void umWSController(int Control, int Pressed);
  // A press and slide inside the outputs list scroll it a row per 4
  // pixels; true when the touch was the list's.
  bool OutputsListTouch(int State, int X, int Y);

  // The item of a grid row: a channel, or (a header row) its type.
  tChannel* RowChannel(int Row) const;
  int RowHeaderType(int Row) const;  // 0 on channel rows

  tKXButton32* ChannelListSelectButton = nullptr;
  tKXButton32* ChannelListEditButton = nullptr;
  tKXLabel32* PromptLabel = nullptr;
  ui::TPanel* OutputsPanel = nullptr;
  TChannelListFrame* ChannelListFrame = nullptr;
  TChannelForm* SetupForm = nullptr;
  TChannelForm* OutputsForm = nullptr;
  int RoutingCol = 0, RoutingRow = 0;
  int32_t LastScrollTouchY = 0;

private:
  // Places a panel beside the row, right of Left, ending at the grid's foot
  // when the row is low.
  void PlaceBesideRow(TChannelForm& Panel, int Left, int Row, bool FloorAtZero);
  // A panel's own close key: hidden now (the key is still handling), freed
  // later by the strip panels' closing.
  void PanelClosedByKey(TChannelForm*& Panel);
  void WireCloseKey(TChannelForm* TChannelSelectForm::*Member);
  // The strip the panel makers take: the panels they make are ours.
  TChannelForm* PanelHost();
  TChannelForm* panelHost_ = nullptr;
  bool listTouched_ = false;
  TOpenPanelEntry<IChannelListPanel> openEntry_{this};
  std::unique_ptr<tKXList> items_;
  bool editing_ = false;
  std::array<gfx::TColor, 3> defaultColours_{};
};

// The panel while it is open.
extern TChannelSelectForm* ChannelSelectForm;
// The channel types whose channels are listed (kept across openings).
extern std::bitset<32> UnfoldedChannelTypes;
// The panel command: -1 toggle, 0 close, 1 open, 2 to the front or close.
void ChannelListPanelCommand(int32_t Value);
// A channel chosen from the list: a panel waiting for one (macro editor,
// Fader Banks master fader, L-ISA master) or a running LCD function takes
// it, else the surface brings it onto a fader.
void SelectChannelCommand(int32_t ChannelID);
// Registers command 1710 and the menu key's state.
void InstallChannelList();
