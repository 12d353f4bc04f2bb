// The "Signal Overs" list of the sockets that clipped, and group 115.
//
// The console model tells the panel of every socket whose over state
// changed (tConsole::SignalOver, through ModelScreenHooks); a socket that
// went over is appended once and stays listed until "  clear list" finds it
// no longer over. The list lives only while the panel is open. One panel at
// most, kept in SignalsOverForm while open. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/kit/ListForms.h"

class tChannel;
class tKXButton32;
class tKXRefList;

// The group and its commands.
enum : uint16_t {
  kSignalsOverCommand = 115,
  kSignalsOverPanelSubID = 0,
  kClearOverIndicatorsSubID = 1,
  kClearOversListSubID = 2,
};

class TSignalsOverForm : public TListForm {
public:
  static constexpr int kWidth = 559, kHeight = 340;
  // The colour of a row whose socket is over now (red 0xCF, green and blue
  // 0x87), and of its selected cells.
  static constexpr gfx::TColor kOverColour = 0x8787CF;

  // Fill: every socket of the socket groups that is over now goes in.
  TSignalsOverForm(ui::TComponent* Owner, bool Fill);
  ~TSignalsOverForm() override;

  tKXButton32* ClearIndicatorsButton = nullptr;
  tKXButton32* ClearListButton = nullptr;

  // ---- The list ----
  // The listed sockets' channel IDs in the order they went over.
  int SocketCount() const;
  uint16_t SocketAt(int Index) const;
  // The socket changed its over state: appended (and the grid refilled)
  // when it is over and not listed yet; a listed socket's row is redrawn.
  void UpdateSocket(uint16_t Socket);
  // Every listed socket that is no longer over leaves; the grid is refilled.
  void ClearOversList();

  // ---- The list form's part ----
  void FillRow(int Row) override;
  // Brings the row's user channel to the surface, selected.
  void SelectRow(int Col, int Row) override;
  // The row's socket is over now.
  bool RowOver(int Row) const;

private:
  std::unique_ptr<tKXRefList> overs_;
  gfx::TColor gridColour_ = 0;
};

// The socket's over indicator is not 0 (the socket module's over control).
bool SocketOver(uint16_t Socket);
// The channel that uses the socket (an input socket's first user, an output
// socket's source), a buss leg given as its buss; null when none.
tChannel* SocketUserChannel(uint16_t Socket);

// The open panel, or null.
extern TSignalsOverForm* SignalsOverForm;

// 115/0: a negative value toggles, 2 closes, another opens (index 0 fills
// the list with the sockets over now). Nothing happens, nothing is passed
// on, when the panel already is as asked.
void ShowSignalsOverPanel(int32_t Index, int32_t Value, bool ToNetwork);
// 115/1: the engine clears its over latches (message 0x0C13 with 1).
void ClearOverIndicatorsCommand(int32_t Index, bool ToNetwork);
// 115/2: the open panel drops the sockets no longer over.
void ClearOversListCommand(int32_t Index, bool ToNetwork);

// Registers group 115 and gives the console model the panel's hooks
// (ModelScreenHooks.SignalsOverPanelOpen, ShowSignalsOverPanel,
// UpdateSignalsOverPanel).
void InstallSignalsOverPanel();
