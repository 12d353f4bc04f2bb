// The partial-load panel: for the file chosen on the load screen, which
// channel groups (each with a from-to range) and which session sections a
// partial load takes; everything else stays as it is in the running
// session. It edits the console-wide filter, which outlives the panel.
//
// "add snapshots" lists the file's cues in the import list; the cues picked
// there join the running cue list at once, in number order, without a
// session load.
//
// GUI thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFileList.h"
#include "ui/kit/TouchForms.h"

class tIndicator32;
class tKXButton32;
class tKXLabel32;
class TImportSnapshotsForm;
class tSnapshotList;

class TPartialLoadForm : public TTouchForm {
public:
  explicit TPartialLoadForm(ui::TComponent* Owner);
  ~TPartialLoadForm() override;

  // ---- Controls ----
  tKXButton32* RevertButton = nullptr;
  tKXButton32* LoadButton = nullptr;
  // The channel rows: button, from and to labels (group order: inputs,
  // matrix inputs, matrix outputs, graphic EQs, audio i/o devices).
  struct tRow {
    tKXButton32* Button = nullptr;
    tKXLabel32* From = nullptr;
    tKXLabel32* To = nullptr;
    int Group = 0;
    int Maximum = 0;
  };
  std::array<tRow, 5> Rows;
  tKXButton32* LoadSnapshotsButton = nullptr;
  tKXButton32* AddSnapshotsButton = nullptr;
  tKXButton32* LoadPresetsButton = nullptr;
  tKXButton32* LoadMacrosButton = nullptr;
  tKXButton32* LoadBanksButton = nullptr;
  tKXButton32* LoadAutomationButton = nullptr;
  tKXButton32* LoadCustomNamesButton = nullptr;
  tKXButton32* LoadSourcesButton = nullptr;
  tKXButton32* LoadSpeakersButton = nullptr;

  // ---- Fields ----
  int CurrentInputs = 0, CurrentMatrixIns = 0, CurrentMatrixOuts = 0, CurrentGraphicEQs = 0,
      CurrentAudioIODevices = 0;
  bool Setting = false;
  tFileDisplayRec FileRec;
  std::string FileFolder;
  tSaveLoadFilter SavedFilter;  // as the panel opened, for REVERT
  // The file's cues while the import list shows them.
  std::unique_ptr<tSnapshotList> FileSnapshots;
  TImportSnapshotsForm* ImportList = nullptr;

  // ---- Operations ----
  void SetFile(const tFileDisplayRec& Rec, const std::string& Folder);
  void RowButtonChange(int Row);
  void SectionButtonChange(tKXButton32* Button);
  void RangeLabelChange(int Row, bool IsFrom);
  void LoadButtonChange(ui::TObject* Sender);
  void RevertButtonChange(ui::TObject* Sender);
  // Reads the file's cues and shows them in the import list; false (the
  // operator told, nothing changed) when the file's cues cannot be read.
  bool LoadSnapshots();
  // Drops the file's cues (and closes the import list when asked).
  void ClearSnapshots(bool CloseList);
  // The chosen cues join the running cue list in number order.
  void CopySelectedSnapshots();
  void UpdateSnapshotsSelected();
  // The chosen cues, as indexes into the file's cues.
  std::vector<int> SelectedSnapshots() const;
  void ClosePanel();

private:
  void SetRangeLimits(tRow& Row);
  void ShowFilterElements();
  void EnableRow(tRow& Row, bool Enabled);
  void SetButton(tKXButton32* b, bool On);
  bool closing_ = false;
};

// The panel while it is open; null otherwise.
extern TPartialLoadForm* PartialLoadForm;
// Command 415's handler: closes the panel when open, otherwise opens it for
// the record (a file of Folder).
void ShowPartialLoadPanel(const tFileDisplayRec& Rec, const std::string& Folder);
void ClosePartialLoadPanel();
// Registers 415 "Partial Load panel" (once per registry).
void RegisterPartialLoadCommands();
