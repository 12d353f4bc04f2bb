/*
 * Shows the session's title and notes for editing and sends accepted edits out as commands. Typing
 * stays in the memo with Modified set until the focus leaves it or the panel closes;
 * CheckNotesStored then passes it to SessionNotesTextCommand, which updates SessionNotes and the
 * network. Opening and closing run through ShowSessionNotesPanel, which InstallSessionNotesPanel
 * registers as a command, so that must run before the close key can work.
 */
#include "screens/monitoring/console/SessionNotesForm.h"

#include <algorithm>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/model/ConsoleTypes.h"
#include "network/ConsoleNetwork.h"
#include "platform/ui/StdCtrls.h"
#include "screens/monitoring/model/SessionNotes.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

TSessionNotesForm* SessionNotesForm = nullptr;

namespace {

// The session title's command (the session layer's, with the pass-on flag).
constexpr uint16_t kNotesTitleCommand = 145;
constexpr int kNotesMemoLeft = 8, kNotesMemoTop = 62, kNotesMargin = 8;
constexpr gfx::TColor kNotesFormColour = 0x404838, kNotesTitleColour = 0x202418;
const char* const kNotesRefusal = "Live Security\r\nReturn to Setup state to store these changes";

}  // namespace

TSessionNotesForm::TSessionNotesForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "SessionNotesForm", 0, 33, kWidth, kHeight) {
  SetTitle("Session Notes");
  SetColor(kNotesFormColour);
  SetResizable(true);
  FloatOnDesktop = NoSurface != 0;
  TitleCaption = NewPanelCaption(this, "TitleCaption", "session title", 8, 34, 80, gfx::clWhite);
  SessionTitleLabel = new tKXLabel32(this);
  SessionTitleLabel->Name = "SessionTitleLabel";
  SessionTitleLabel->SetBounds(90, 30, 240, 24);
  SessionTitleLabel->SetColor(kNotesTitleColour);
  SessionTitleLabel->Font.Color = gfx::clYellow;
  SessionTitleLabel->Font.Style = gfx::fsBold;
  SessionTitleLabel->SetEditable(true);
  SessionTitleLabel->MaxLength = 255;
  SessionTitleLabel->OnChange = [this](ui::TObject*) { SessionTitleLabelChange(); };
  SessionTitleLabel->SetParent(this);

  ClearButton = new tKXButton32(this);
  ClearButton->Name = "ClearButton";
  ClearButton->SetBounds(kWidth - 8 - 64, 28, 64, 28);
  ClearButton->SetCaption("CLEAR");
  ClearButton->SetAlignment(ui::TAlignment::taCenter);
  ClearButton->SetColor(0x505848);
  ClearButton->SetActiveColour(0x30A0E0);
  ClearButton->SetBorderSize(2);
  ClearButton->Font.Color = gfx::clWhite;
  ClearButton->OnChange = [this](ui::TObject*) {
    if (ClearButton->Value()) ClearButtonChange();
  };
  ClearButton->SetParent(this);

  NotesMemo = new ui::TMemo(this);
  NotesMemo->Name = "NotesMemo";
  NotesMemo->VerticalScrollBar = true;
  NotesMemo->MaxLength = int(kMaxSessionNotes);
  NotesMemo->Font.Name = "Arial";
  NotesMemo->Font.Size = 10;
  NotesMemo->OnExit = [this](ui::TObject*) { CheckNotesStored(); };
  NotesMemo->SetParent(this);

  // Closing goes through the panel command, where 2 means close, so the open state and the network
  // are handled in ShowSessionNotesPanel.
  CloseButton->OnChange = [](ui::TObject*) {
    if (CommandList)
      CommandList->Execute(kSessionNotesCommand, kSessionNotesPanelSubID, 0, tCommandValue(2), true);
  };
  MinWidth = 240;
  MinHeight = 140;
  FormCreate();
}

TSessionNotesForm::~TSessionNotesForm() {
  if (SessionNotesForm == this) SessionNotesForm = nullptr;
}

void TSessionNotesForm::FormResize() {
  TTouchForm::FormResize();
  // The memo is the last control the constructor makes, so once it is set the others used below
  // exist too.
  if (!NotesMemo) return;
  const int w = Width(), h = Height();
  // At the minimum size of 240 by 140 the memo gets 240 - 8 - 8 = 224 by 140 - 62 - 8 - 16 = 54;
  // CLEAR moves to 168, leaving the title 168 - 12 - 90 = 66, just above its floor of 60.
  NotesMemo->SetBounds(kNotesMemoLeft, kNotesMemoTop, w - kNotesMemoLeft - kNotesMargin,
                       h - kNotesMemoTop - kNotesMargin - 16);
  ClearButton->SetLeft(w - kNotesMargin - ClearButton->Width());
  SessionTitleLabel->SetWidth(std::max(60, ClearButton->Left() - 12 - SessionTitleLabel->Left()));
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
}

void TSessionNotesForm::GetValues() {
  SessionTitleLabel->SetCaption(SessionState.SessionName);
  SessionTitleLabel->SetEnabled(SecurityAllows(kNotesSecurityArea));
  NotesMemo->SetText(SessionNotes);
}

void TSessionNotesForm::CheckNotesStored() {
  if (!NotesMemo->Modified) return;
  // Cleared before storing or warning, so a repeated call, from OnExit and then ClosePanel,
  // neither stores nor warns twice.
  NotesMemo->Modified = false;
  // Passing this form as sender keeps the command from reloading the memo that the text came from.
  // A refused edit stays in the memo but does not reach SessionNotes.
  if (SecurityAllows(kNotesSecurityArea))
    SessionNotesTextCommand(0, NotesMemo->Text(), true, this);
  else
    ShowWarning(kNotesRefusal, 0);
}

void TSessionNotesForm::ClearButtonChange() {
  ClearButton->SetValue(0);
  if (!CheckLiveSecurity(ClearButton, kNotesSecurityArea, 0)) return;
  NotesMemo->SetText("");
  // Set by hand, as CheckNotesStored skips a memo that is not marked changed.
  NotesMemo->Modified = true;
  CheckNotesStored();
}

void TSessionNotesForm::SessionTitleLabelChange() {
  if (!SecurityAllows(kNotesSecurityArea)) {
    SessionTitleLabel->SetCaption(SessionState.SessionName);
    return;
  }
  if (CommandList)
    CommandList->Execute(kNotesTitleCommand, 0, 0, tCommandValue::OfText(SessionTitleLabel->Caption()), true);
}

void TSessionNotesForm::ClosePanel() {
  // Takes in text still being edited, whether or not closing moves the focus.
  CheckNotesStored();
  FormClose();
}

void TSessionNotesForm::TouchForm(int touchState, int x, int y) {
  const gfx::TRect memo = NotesMemo->BoundsRect();
  switch (touchState) {
    case ui::tsTouch:
      memoTouched_ = memo.Contains(x, y);
      if (!memoTouched_) break;
      BringToFront();
      // The position is passed relative to the memo: with its corner at 8, 62, a touch at 20, 100
      // arrives as 12, 38.
      NotesMemo->MouseDown(ui::TMouseButton::mbLeft, {}, x - memo.Left, y - memo.Top);
      // The start position and top line are kept so a move scrolls from where the drag began;
      // adding to the current line instead would count the same distance repeatedly.
      dragY_ = y;
      dragTopLine_ = NotesMemo->FirstVisibleLine();
      return;
    case ui::tsMove:
      if (!memoTouched_) break;
      // A finger moved up shows the lines further down.
      if (std::abs(y - dragY_) >= kDragScrollPixels)
        NotesMemo->ScrollTo(std::max(0, dragTopLine_ + (dragY_ - y) / kDragPixelsPerLine));
      return;
    case ui::tsRelease:
      if (!memoTouched_) break;
      memoTouched_ = false;
      return;
    default:
      break;
  }
  TTouchForm::TouchForm(touchState, x, y);
}

void ShowSessionNotesPanel(int32_t Index, int32_t Value, bool ToNetwork) {
  const bool open = SessionNotesForm != nullptr;
  // A negative value toggles, 0 and 2 close, and the rest open: with the panel open, -1 closes it
  // and 1 changes nothing, returning below without a network message.
  const bool wanted = Value < 0 ? !open : Value != 0 && Value != 2;
  if (wanted == open) return;
  if (wanted) {
    SessionNotesForm = new TSessionNotesForm(ScreenForms[0]);
    SessionNotesForm->SetVarPointer(&SessionNotesForm);
    SessionNotesForm->Show();
    SessionNotesForm->BringToFront();
    if (SessionNotesForm->NotesMemo->CanFocus()) SessionNotesForm->NotesMemo->SetFocus();
  } else {
    TSessionNotesForm* closing = SessionNotesForm;
    // Cleared before ClosePanel, so the notes stored on the way out find no open panel to refresh.
    SessionNotesForm = nullptr;
    closing->ClosePanel();
  }
  RefreshMenuRequired = true;
  if (ToNetwork) NetSendPanelCommand(kSessionNotesCommand, kSessionNotesPanelSubID, Index, Value, false);
}

void SessionNotesTextCommand(int32_t Index, const std::string& Text, bool ToNetwork, const TSessionNotesForm* Sender) {
  // Text beyond kMaxSessionNotes is cut here, and the shortened text is what is sent on.
  SessionNotes = Text.substr(0, kMaxSessionNotes);
  if (SessionNotesForm && SessionNotesForm != Sender) SessionNotesForm->GetValues();
  SetSessionChanged(true);
  if (ToNetwork) NetSendCommandString(kSessionNotesCommand, kSessionNotesTextSubID, Index, SessionNotes);
}

void InstallSessionNotesPanel() {
  EnsureCommandList();
  CommandList->CreateItem(kSessionNotesCommand, kSessionNotesPanelSubID, "Session Notes panel", mgViewing,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ShowSessionNotesPanel(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  CommandList->CreateItem(kSessionNotesCommand, kSessionNotesTextSubID, "Session Notes text", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            // No sender is given, so an open panel reloads with the new text.
                            SessionNotesTextCommand(Index, v.Text, ToNetwork);
                          },
                          -1, -1);
  TMasterForm::RegisterPanelState(kSessionNotesCommand, [] { return SessionNotesForm != nullptr; });
}
