// The chat panel: operators of consoles that share the Optocore loops send
// each other one line at a time, as engine chat through the engines, to the
// consoles they pick with the recipient buttons; what arrives shows in a
// running history with its sender. A link test sends a running character
// and checks that the same sequence comes back. Command 2410/0 shows and
// hides the panel. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Types.h"
#include "platform/ui/StdCtrls.h"
#include "ui/kit/TouchForms.h"

namespace sys {
class TTimer;
}
namespace ui {
class TMemo;
}
class tKXButton32;
class tKXLabel32;
class tVScroller32;
class TChatForm;

// The line being typed; Enter and Escape reach the panel before the edit.
class tChatEditor : public ui::TEdit {
public:
  tChatEditor(ui::TComponent* Owner, TChatForm* Form);
  void KeyDown(int Key, ui::TShiftState Shift) override;
  void KeyPress(char& Key) override;

private:
  TChatForm* form_;
};

// The longest line that goes out or is shown: what engine chat carries.
constexpr size_t kChatLineBytes = 224;
constexpr int kMaxChatRecipients = 16;

// A line as it is sent or shown: cut to what engine chat carries, control
// characters taken out.
std::string CleanChatText(const std::string& Text);

class TChatForm : public TTouchForm {
public:
  explicit TChatForm(ui::TComponent* Owner);
  ~TChatForm() override;

  // One piece of the history with its style.
  struct tRun {
    std::string Text;
    bool Bold = false;
    gfx::TColor Colour = gfx::clBlack;
  };

  ui::TMemo* History = nullptr;
  // Its value is the history's first line shown.
  tVScroller32* Scroller = nullptr;
  tKXButton32* ClearButton = nullptr;
  tChatEditor* Editor = nullptr;
  tKXLabel32* ToLabel = nullptr;
  tKXButton32* ConsoleButton = nullptr;
  tKXLabel32* NoEnginesLabel = nullptr;
  tKXButton32* KeyboardButton = nullptr;
  tKXButton32* ChatTestButton = nullptr;
  std::unique_ptr<sys::TTimer> Timer1;
  // The recipient buttons; each one's Tag holds its console's engine port.
  std::vector<tKXButton32*> ConsoleButtons;
  uint8_t testtxchar = 32;
  uint8_t testrxchar = 31;

  void BuildConsoleButtons();
  // "to " and the captions of the lit recipients, ", " between, ": " at
  // the end; empty with none lit.
  std::string GetToString() const;
  void AddText(const std::string& Text, bool Bold, gfx::TColor Colour);
  void ReceiveChat(int Port, const std::string& Text);
  // Enter in the editor: sends the typed line to the lit recipients.
  void SendLine();
  void EditorKeyDown(int Key);
  void ConsoleButtonChange();
  void ClearButtonChange();
  void KeyboardButtonChange();
  void ChatTestButtonChange();
  void Timer1Timer();
  // The history from its line First on.
  void ScrollHistory(int First);
  // The scroller's page, range and place follow the history.
  void FormResize() override;
  void ScrollerChange();
  void SyncScroller();
  const std::vector<tRun>& Runs() const { return runs_; }

private:
  tKXButton32* AddConsoleButton(const std::string& Caption, int Port);
  std::vector<tRun> runs_;
  std::string pendingLine_;
  size_t used_ = 0;
};

// The panel; null until it is first needed (shown, or a line arrives).
extern TChatForm* ChatForm;
// 2410/0: -1 toggles, 0 hides, 1 shows, 2 hides it when it is on top and
// shows it otherwise. A local change is passed on as a panel command.
void ChatPanelCommand(int32_t Value, bool Local);
// Registers 2410/0 "Chat panel" and fills the engine chat's entries for
// received lines and the recipients; the program does this once at start.
void InstallChatPanel();
