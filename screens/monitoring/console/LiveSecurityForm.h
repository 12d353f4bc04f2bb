// The "Live Security Restrictions" panel: a grid of every channel type
// (folded to one summary row, or unfolded to its channels) against the
// processing modules that Live can refuse, and a key per operation area.
// Every change goes through command group 655, so macros record it and
// peers follow. GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

#include "ui/kit/ListForms.h"

class tChannel;
class tConsoleList;
class tGroup;
class tKXButton32;

// Which types are unfolded: kept while the program runs, not stored.
extern std::bitset<256> LiveSecurityUnfolded;

class TLiveSecurityForm : public TListForm {
public:
  static constexpr int kColumns = 15, kFirstModuleColumn = 2, kExternalColumn = 14;
  static constexpr int kRowHeight = 26, kRowsFolded = 9, kRowsGrown = 19;
  // Cell states: 0 no cell, 1 free, 2 secured, 3 mixed (group rows).
  enum : uint8_t { csNone = 0, csFree = 1, csSecured = 2, csMixed = 3 };

  explicit TLiveSecurityForm(ui::TComponent* Owner);
  ~TLiveSecurityForm() override;

  // ---- Components ----
  tKXButton32* CGsLiveButton = nullptr;
  tKXButton32* GangsLiveButton = nullptr;
  tKXButton32* BanksLiveButton = nullptr;
  tKXButton32* SnapshotsLiveButton = nullptr;
  tKXButton32* PresetsLiveButton = nullptr;
  tKXButton32* FXLiveButton = nullptr;
  tKXButton32* FilesLiveButton = nullptr;
  tKXButton32* AudioIOLiveButton = nullptr;
  tKXButton32* AudioSyncLiveButton = nullptr;
  tKXButton32* QuitLiveButton = nullptr;

  // ---- Fields ----
  // Per channel type and column, bit 0 some channel free, bit 1 some secured.
  std::array<std::array<uint8_t, kColumns>, 127> GroupColStates{};
  int InputGroupRow = 0;

  // The module a column stands for on a channel type; -1 for no cell.
  static int ColumnModuleID(int ChannelType, int Col);

  void GetValues() override;
  void FillRow(int Row) override;
  void GridTouched(int X, int Y) override;
  void GetButtonValues();

  // The group or channel of a grid row (1 = the first), or null.
  tConsoleList* RowItem(int Row) const;
  int GetColState(int Col, int Row) const;
  void SwitchCell(int Col, int Row, int ForcedState = -1, bool Refresh = true);
  void SwitchRow(int Row);
  void SwitchCol(int Col, int State);
  // 655/4 (or 655/5) for the target and the module, and its Vorne twins.
  static void SwitchModuleSecurity(int Target, int ModuleID, int32_t Value, bool Refresh);
  void GridDrawCell(int Col, int Row, gfx::TRect Rect);

private:
  void AddGroupSecurityRows(tGroup* Group, std::vector<tConsoleList*>& Rows);
  void AreaButtonTouched(tKXButton32* Button);
  void Grow();
  std::unique_ptr<tKXList> rows_;
  std::array<tKXButton32*, 10> areaButtons_{};
};

extern TLiveSecurityForm* LiveSecurityForm;
