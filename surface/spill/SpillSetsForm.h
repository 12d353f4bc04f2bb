// The "Set Spill" panel: one column per channel set with its name, its
// member count and spill key and a key that adds a control group's members
// to the set; below, the console's channels grouped by channel type, with
// the set's colour where the channel is a member. A set is given a macro
// on a smart key from its "Assign Macro:" cell. A touch on a member cell
// toggles the membership, which is written to the channel's channel-set
// controllers. Names and spills go through the channel-set commands, as
// this console's own change. One panel at most, on the main screen.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Grids.h"
#include "ui/kit/ListForms.h"

class tChannel;
class tConfirmForm;
class tHScroller32;
class tKXButton32;
class tKXLabel32;
class TButtonListFrame;

class TSpillSetsForm : public TListForm {
public:
  // Columns of the list grid before the set columns: the fold or gang mark
  // and the name; set columns shown at once.
  static constexpr int kFixedCols = 2, kVisibleSets = 18;
  static constexpr int kMarkWidth = 20, kNameWidth = 110, kSetWidth = 46, kRowHeight = 22;
  static constexpr int kHeadingRows = 4;
  static constexpr int kBankKeys = 4, kSmartKeys = 10;

  explicit TSpillSetsForm(ui::TComponent* Owner);
  ~TSpillSetsForm() override;

  ui::TStringGrid* HeadingGrid = nullptr;
  tHScroller32* HorScroller = nullptr;
  tKXButton32* ScrollBothButton = nullptr;
  TButtonListFrame* CGButtonListFrame = nullptr;
  tKXLabel32* NameEditor = nullptr;

  ui::TPanel* MacroPanel = nullptr;
  std::array<tKXButton32*, kBankKeys> BankKeys{};
  std::array<tKXButton32*, kSmartKeys> SmartKeys{};

  int CurrentSetFromCG = -1;
  // The set whose macro panel is open (-1 none), and the smart-key bank
  // the panel shows.
  int CurrentMacroSet = -1;
  int SmartKeyBank = 0;
  // Per set, the list index of the macro that spills it; -1 none.
  std::array<int, 32> SetMacros{};
  int CurrentSpillSet = -1;
  int EditedSet = -1;
  std::array<uint32_t, 25> UsedSets{};  // per channel type 1 to 24
  std::array<int, 32> SetCounts{};
  tConfirmForm* ClearSetConfirmForm = nullptr;
  // Set by anything that changes what the panel shows; the 100 ms check
  // reloads once.
  bool RefreshRequired = false;

  // One row of the list: a channel-type heading (Channel none) or a member.
  struct tEntry {
    uint8_t ChannelType = 0;
    tChannel* Channel = nullptr;
  };
  const std::vector<tEntry>& Entries() const { return entries_; }

  void GetValues() override;
  void FillRow(int Row) override;
  void GridTouched(int X, int Y) override;
  // A touch on the heading grid (its own coordinates).
  void HeadingTouched(int X, int Y);
  // Finds each set's macro again and redraws its cell and the macro keys.
  void RefreshSetMacros();
  // A smart key of the macro panel touched: the set's macro takes that key
  // (made first when the set has none); its own key touched again gives
  // the key up.
  void SmartKeyTouched(int Key);
  void SelectSmartKeyBank(int Bank);
  // Marks the spilled set (-1 none) in the "Spill:" row.
  void DisplaySpilledSet(int Set);
  // The 100 ms check: reloads when asked to, or when a membership, a name
  // or the console's channels changed since the last load.
  void CheckRefresh();
  // The set shown in a column of the list grid (-1 for the fixed columns),
  // and the column of a set (-1 when scrolled out of view).
  int SetOfColumn(int Col) const;
  int ColumnOfSet(int Set) const;
  // The first set column's set.
  int FirstSet() const { return firstSet_; }
  void ScrollSets(int First);
  // The rectangle of a heading cell of a set, in panel coordinates.
  gfx::TRect HeadingCellRect(int Set, int Row) const;
  gfx::TRect ListCellRect(int Set, int Row) const;
  // The channel types shown unfolded, for the program's run.
  static uint32_t UnfoldedTypes;

private:
  void DrawHeadingCell(int Col, int Row, gfx::TRect Rect);
  void DrawListCell(int Col, int Row, gfx::TRect Rect);
  void ToggleMember(int Row, int Set);
  void ToggleFold(int Row);
  void StartNameEdit(int Set);
  void NameEdited();
  void ShowCGList(int Set);
  void CloseCGList();
  void ShowMacroPanel(int Set);
  void CloseMacroPanel();
  void ShowSmartKeys();
  void FindSetMacros();
  void AskClearSet(int Set);
  uint64_t ShownState() const;

  std::vector<tEntry> entries_;
  std::unique_ptr<tKXList> list_;
  int firstSet_ = 0;
  uint64_t shownState_ = 0;
  sys::TTimer refreshTimer_;
};

// The panel while it is open; null otherwise.
extern TSpillSetsForm* SpillSetsForm;
// 1720/0: -1 toggles, 0 closes, 1 opens, 2 closes the panel when it is on
// top and brings it to the front otherwise.
void SpillSetsPanelCommand(int32_t Value);
// Clears a set: a spilled set ends first, then every member leaves it.
void ClearChannelSet(int Set);
