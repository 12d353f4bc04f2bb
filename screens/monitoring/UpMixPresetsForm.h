// The up-mix presets panel: the preset library as a list with its type and
// name, beside the panel whose source it serves (the group-to-group, solo
// mix or Sources panel). A touch recalls a preset of the source's width at
// once; " new", " update", "  edit name" and " delete" take, overwrite,
// rename and remove presets. The panel changes nothing itself: every
// change is a command of group 1640, so mirrored consoles and macros
// follow. One panel at a time (UpMixPresets.h opens and closes it). GUI
// thread only.
#pragma once

#include <string>

#include "ui/kit/ListForms.h"

class tConfirmForm;
class tKXButton32;

class TUpMixPresetsForm : public TListForm {
public:
  // Beside a group-to-group panel (664 wide) on a 1024 screen.
  static constexpr int kWidth = 360, kHeight = 293;
  static constexpr size_t kNameLength = 15;

  explicit TUpMixPresetsForm(ui::TComponent* Owner);
  ~TUpMixPresetsForm() override;

  // ---- Controls ----
  tKXButton32* NewButton = nullptr;     // " new"
  tKXButton32* UpdateButton = nullptr;  // " update"
  tKXButton32* EditButton = nullptr;    // "  edit name"
  tKXButton32* DeleteButton = nullptr;  // " delete"
  tKXButton32* MessageLabel = nullptr;  // a key that only shows the prompt

  // ---- Fields ----
  tConfirmForm* UpdateConfirmForm = nullptr;  // the open update question
  int StereoMode = 0;     // the width of the command source
  int CommandSource = 0;  // what presets are taken from and recalled onto

  void FormCreate() override;
  // Ends the action and any open question, lets go of the calling key,
  // then closes.
  void ClosePanel();
  // The source the panel serves from now on; its width decides which
  // presets fit.
  void SetCommandSource(int x);

  void FillRow(int Row) override;
  void SetCellFont(gfx::TFont& Font, int Col, int Row) override;
  void SetAction(int NewAction) override;
  void SelectRow(int Col, int Row) override;
  void EditorExit(int Col, int Row) override;
  void UpdateConfirm(bool Confirmed, int Row);

  void NewButtonChange();
  void UpdateButtonChange();
  void EditButtonChange();
  void DeleteButtonChange();
  void SelectConfirmButtonChange();

private:
  // The preset width of a grid row; 0 outside the library.
  int RowWidth(int Row) const;
  void CloseUpdateConfirm();
  bool closed_ = false;
};
