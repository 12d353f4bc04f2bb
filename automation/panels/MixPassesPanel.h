// The mix passes: saving the automation as a numbered pass, recalling,
// discarding, commenting and deleting passes (command group 3100), and
// the Mix Passes panel that runs them.
//
// A pass's file lies beside the session (MixPassFileName of
// MixSessionFileName). Every file is read aside: a recall or discard that
// cannot read its file leaves the automation and the loaded pass as they
// were and tells the operator. A pass that cannot be written leaves the
// list as it was, is reported by the writer, and the session's automatic
// save is brought forward so that the recorded automation is kept at least
// in the last-session copy. The 3100 commands other than the panel's ask
// the operator lock first and pass themselves to mirrored consoles when
// asked to. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/lib/KXList.h"
#include "ui/kit/ListForms.h"

class tKXButton32;
class tKXLabel32;
class tConfirmForm;

enum : uint16_t { kMixPassesCommand = 3100 };
enum : uint16_t {
  kMixPassesPanelSubID = 0,
  kSaveMixPassSubID = 201,
  kRecallMixPassSubID = 202,
  kMixPassCommentSubID = 203,
  kDeleteMixPassSubID = 204,
  kDiscardMixPassSubID = 207,
};

// ---- The passes ----
// Keeps the automation recorded so far and writes it as the next pass:
// the new record's index, or -1 when the list is full (999 passes), there
// is no list, or the file could not be written (the list is unchanged).
int32_t CreateMixPass();
// Reads the pass at Index in place of the automation; on success it
// becomes the loaded pass and the controls take their levels now.
void RecallMixPass(int32_t Index);
// Reads the working mix back and drops the last pass from it, bringing
// back what the pass wrote over; nothing while automation runs.
void DiscardMixPass();
// Frees the pass at Index and deletes its file.
void DeleteMixPass(int32_t Index);
// Every pass with its file; numbering starts again from 1.
void DeleteMixPasses();
// The writer's result for the last pass written by CreateMixPass (0 ok).
extern int LastMixFileResult;

// ---- The panel ----
// The panel's actions.
enum : uint16_t { mpNone = 0, mpEditText = 1, mpDelete = 2 };

class TMixPassForm : public TListForm {
public:
  static constexpr int kWidth = 584, kHeight = 340;
  explicit TMixPassForm(ui::TComponent* Owner);
  ~TMixPassForm() override;

  tKXButton32* SaveButton = nullptr;
  tKXButton32* DiscardButton = nullptr;
  tKXButton32* EditButton = nullptr;
  tKXButton32* DeleteButton = nullptr;
  tKXButton32* RecallButton = nullptr;
  tKXButton32* CancelButton = nullptr;
  tKXLabel32* LoadedLabel = nullptr;
  tKXLabel32* LoadedName = nullptr;
  // "Discard last mix pass?" while it asks.
  tConfirmForm* DiscardConfirmForm = nullptr;

  // The grid from the session's list, the loaded pass's name, the buttons.
  void FillGrid() override;
  void FillRow(int Row) override;
  // Passes whose file is missing are grey.
  void SetCellFont(gfx::TFont& Font, int Col, int Row) override;
  // A pass without its file can only be chosen for deleting.
  void SelectRow(int Col, int Row) override;
  // An edited comment goes out as 3100/203.
  void EditorExit(int Col, int Row) override;
  void SetAction(int NewAction) override;
  // Recall needs a chosen pass, saving room for a pass, discarding a pass
  // to discard; none of them while automation runs.
  void EnableButtons();

  void SaveButtonChange();
  void DiscardButtonChange();
  void EditButtonChange();
  void DeleteButtonChange();
  void RecallButtonChange();

private:
  // What the grid shows: the session's passes, which a session load may
  // replace while the panel is open (held, never owned).
  tKXRefList rows_{16, "MixPassRows"};
};

extern TMixPassForm* MixPassForm;
// 3100/0: 1 opens (checking which pass files exist), 0 closes, 2 closes
// when on top else brings to front, negative toggles.
void MixPassesPanelCommand(int32_t Value);
// Registers the commands of group 3100 and the panel's open-panel entry
// (program start).
void InstallMixPassesPanel();
