// The touch replacement for a list box: a column of drawn buttons, one per
// visible entry, with a scroller beside it. Panels let the operator pick one
// entry, or several in multi-select mode. Entries are captions with an
// integer ID each and may be disabled. The frame grows its column of
// buttons to fill its height, up to 64 buttons, and scrolls the rest.
// GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

class tKXBevel32;
class tKXButton32;
class tVScroller32;

using tSet256 = std::bitset<256>;

class TButtonListFrame : public ui::TFrame {
public:
  static constexpr int kMaxButtons = 64;
  static constexpr int kDesignedButtons = 6;
  static constexpr int kButtonPitch = 24;

  explicit TButtonListFrame(ui::TComponent* owner);
  ~TButtonListFrame() override;

  // ---- Designed controls ----
  tKXBevel32* Bevel = nullptr;
  std::array<tKXButton32*, kDesignedButtons> SelectButtonN{};  // SelectButton1..6
  tVScroller32* SelectScroller = nullptr;

  // ---- Fields ----
  std::array<tKXButton32*, kMaxButtons> SelectButtons{};  // rows; the first six designed
  int ButtonCount = kDesignedButtons;
  struct tEntry {
    std::string Caption;
    int ID;
    // The entry's own caption colour; none: the list's.
    std::optional<gfx::TColor> FontColor{};
  };
  std::vector<tEntry> SelectList;
  int SelectIndex = -1;
  tSet256 DisabledSet;
  tSet256 MultiSelectSet;
  bool MultiSelect = false;
  // After every selection change, with the touched button as sender.
  ui::TNotifyEvent SelectChangeEvent;

  // ---- Operations ----
  // Appends an entry and makes a button for it when there is room below.
  void AddToList(const std::string& Caption, int ID, bool Enabled = true);
  // Fits the frame to MinButtons..MaxButtons rows of entries.
  void OptimiseHeight(int MinButtons, int MaxButtons);
  // Selects the first entry of that ID (or caption), sets the change event,
  // scrolls the selection into view as the last visible row, refreshes.
  void SetList(int SelectedID, ui::TNotifyEvent ChangeEvent);
  void SetList(const std::string& SelectedCaption, ui::TNotifyEvent ChangeEvent);
  void RefreshList();
  void SelectButtonChange(ui::TObject* Sender);
  void SelectScrollerChange(ui::TObject* Sender);
  // The ID of the selected entry, 0 when none.
  int SelectedID() const;
  void RenameButton(const std::string& Caption, int ID);
  // The caption colour of the entry of that ID (none: the list's own),
  // shown at once when its button is in view.
  void SetEntryFontColor(int ID, std::optional<gfx::TColor> Color);
  void ClearList();
  // The first visible entry (the scroller's value).
  int ScrollPosition() const;

private:
  void AddButtonsFor(int usedHeight);
  gfx::TColor designedFontColor_ = 0;
  void ApplySelection();
};
