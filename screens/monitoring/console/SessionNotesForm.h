// The Session Notes panel (the session title and the notes kept with the
// session) and group 114.
//
// The notes themselves are SessionNotes (the model band's, stored by the
// session writer as section 247 when not empty); the panel edits a copy in
// its memo and stores it back through 114/1 when the memo loses the focus,
// when the panel closes and after "CLEAR", refused while the operator lock
// guards files and session structure (area 1) in Live. One panel at most,
// kept in SessionNotesForm while open. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/kit/TouchForms.h"

class tKXButton32;
class tKXLabel32;
namespace ui {
class TMemo;
}

enum : uint16_t {
  kSessionNotesCommand = 114,
  kSessionNotesPanelSubID = 0,
  kSessionNotesTextSubID = 1,
};

class TSessionNotesForm : public TTouchForm {
public:
  static constexpr int kWidth = 424, kHeight = 258;
  // The notes' operation area of the operator lock (files and structure).
  static constexpr int kNotesSecurityArea = 1;
  // A touch in the memo that moves this far up or down scrolls it ...
  static constexpr int kDragScrollPixels = 5;
  // ... by the move divided by this, in lines.
  static constexpr int kDragPixelsPerLine = 4;

  explicit TSessionNotesForm(ui::TComponent* Owner);
  ~TSessionNotesForm() override;

  tKXLabel32* TitleCaption = nullptr;
  tKXLabel32* SessionTitleLabel = nullptr;
  tKXButton32* ClearButton = nullptr;
  ui::TMemo* NotesMemo = nullptr;

  // The title (editable only while area 1 is allowed) and the memo from
  // the session.
  void GetValues() override;
  // Stores a modified memo: 114/1 with its text when area 1 is allowed,
  // else the Live Security warning and nothing stored; the memo is no
  // longer modified either way.
  void CheckNotesStored();
  // "CLEAR", once the lock allows area 1: the memo emptied and stored.
  void ClearButtonChange();
  // The title edited: 145/0 with the new title, to peers.
  void SessionTitleLabelChange();
  // Stores the notes, then closes.
  void ClosePanel();
  // A touch in the memo focuses it with the caret at the touched character;
  // a vertical drag scrolls it. Elsewhere as any touch form.
  void TouchForm(int touchState, int x, int y) override;
  void FormResize() override;

private:
  bool memoTouched_ = false;
  int dragY_ = 0;
  int dragTopLine_ = 0;
};

extern TSessionNotesForm* SessionNotesForm;

// 114/0: a negative value toggles, 2 closes, another opens (the memo
// focused); nothing happens, nothing goes to peers, when the panel already
// is as asked.
void ShowSessionNotesPanel(int32_t Index, int32_t Value, bool ToNetwork);
// 114/1: SessionNotes becomes the text (empty clears them), an open panel
// shows it unless it is the Sender, the session is marked changed, and with
// ToNetwork the text goes to the mirrored consoles.
void SessionNotesTextCommand(int32_t Index, const std::string& Text, bool ToNetwork,
                             const TSessionNotesForm* Sender = nullptr);

void InstallSessionNotesPanel();
