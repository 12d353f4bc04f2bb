/*
 * Sends typed lines to the engines of other consoles and shows what arrives, through one form that
 * is made on first need. The recipient buttons are a reused pool: the first used_ entries of
 * ConsoleButtons are live, and each Tag carries an engine port. BuildConsoleButtons refills the
 * pool from the rack and Optocore device tables; sending, sender lookup and the link test all read
 * it. Typed lines and ordinary received ones pass CleanChatText and end in AddText, which feeds
 * the memo that the scroller follows. InstallChatPanel must run before the command or the link
 * hooks can reach the form.
 */
#include "screens/io/ChatPanel.h"

#include <algorithm>
#include <set>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "links/io/Optocore.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/Scrollers32.h"

TChatForm* ChatForm = nullptr;

namespace {

constexpr uint16_t kChatPanelCommand = 2410;
constexpr uint16_t kChatMacroGroup = 203;
constexpr int kConsoleRackType = 26;
constexpr int kOpticalReceiveRackType = 30;
constexpr int kChatWidth = 560, kChatHeight = 310;
constexpr int kChatScrollerRoom = 8;
constexpr int kButtonLeft = 34, kButtonTop = 222, kButtonPitch = 74, kButtonWidth = 72;
constexpr int kKeyboardLeft = 476;
constexpr gfx::TColor kSentColour = gfx::clBlack;
constexpr gfx::TColor kReceivedColour = gfx::clBlue;
constexpr uint8_t kFirstTestChar = 32, kLastTestChar = 127;

// Runs through 32 to 127 and wraps: 126 gives 127, 127 gives 32. The sending and checking sides of
// the link test both step with it, so they predict the same sequence.
uint8_t NextTestChar(uint8_t c) { return c >= kLastTestChar ? kFirstTestChar : uint8_t(c + 1); }

}  // namespace

tChatEditor::tChatEditor(ui::TComponent* Owner, TChatForm* Form) : ui::TEdit(Owner), form_(Form) {}

// The panel acts first, so Enter sends the line as typed; after a send the base class handles the
// key on an emptied line.
void tChatEditor::KeyDown(int Key, ui::TShiftState Shift) {
  form_->EditorKeyDown(Key);
  ui::TEdit::KeyDown(Key, Shift);
}

void tChatEditor::KeyPress(char& Key) {
  // Enter and Escape were handled as keys; they never go into the line.
  if (Key == '\r' || Key == 27) return;
  ui::TEdit::KeyPress(Key);
}

std::string CleanChatText(const std::string& Text) {
  // The cut comes before the filter, so 230 bytes with one tab among the first 224 give 223, not
  // 224.
  std::string out;
  for (char c : Text.substr(0, kChatLineBytes)) {
    // Without the unsigned cast, bytes from 128 up could be negative where char is signed and
    // would be dropped with the control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u != 127) out += c;
  }
  return out;
}

TChatForm::TChatForm(ui::TComponent* Owner) : TTouchForm(Owner, "ChatForm", 232, 240, kChatWidth, kChatHeight) {
  SetTitle("Chat");
  SetResizable(true);
  History = new ui::TMemo(this);
  History->Name = "History";
  History->SetBounds(8, 32, kChatWidth - 16 - kChatScrollerRoom, 182);
  History->SetParent(this);
  Scroller = new tVScroller32(this);
  Scroller->Name = "Scroller";
  Scroller->SetBounds(History->Left() + History->Width() + 2, History->Top(), kChatScrollerRoom - 2, History->Height());
  Scroller->SetParent(this);
  // Scroller and memo drive each other. Both handlers compare the two positions before setting
  // anything, which ends the round trip.
  Scroller->OnValueChange = [this](ui::TObject*) { ScrollerChange(); };
  History->OnScroll = [this](ui::TObject*) { SyncScroller(); };
  auto button = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width) {
    auto* b = new tKXButton32(this);
    b->Name = Name;
    b->SetBounds(Left, Top, Width, 24);
    b->SetCaption(Caption);
    b->SetCurveMax(1);
    b->SetParent(this);
    return b;
  };
  auto label = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width) {
    auto* l = new tKXLabel32(this);
    l->Name = Name;
    l->SetBounds(Left, Top, Width, 20);
    l->SetCaption(Caption);
    l->SetColor(gfx::clNone);
    l->SetBorderSize(0);
    l->Font.Color = gfx::clBlack;
    l->SetParent(this);
    return l;
  };
  ToLabel = label("ToLabel", "To:", 8, kButtonTop + 2, 26);
  ConsoleButton = button("ConsoleButton", "", kButtonLeft, kButtonTop, kButtonWidth);
  ConsoleButton->SetLatching(true);
  ConsoleButton->OnChange = [this](ui::TObject*) { ConsoleButtonChange(); };
  NoEnginesLabel = label("NoEnginesLabel", "there are no other engines connected to chat with", kButtonLeft, kButtonTop + 2, 400);
  ClearButton = button("ClearButton", "CLEAR", kKeyboardLeft, 250, 76);
  ClearButton->OnChange = [this](ui::TObject*) { ClearButtonChange(); };
  Editor = new tChatEditor(this, this);
  Editor->Name = "Editor";
  Editor->SetBounds(8, 252, kKeyboardLeft - 16, 22);
  Editor->SetParent(this);
  KeyboardButton = button("KeyboardButton", "keyboard", kKeyboardLeft, kButtonTop, 76);
  KeyboardButton->SetLatching(true);
  KeyboardButton->OnChange = [this](ui::TObject*) { KeyboardButtonChange(); };
  ChatTestButton = button("ChatTestButton", "Test", kKeyboardLeft, 280, 76);
  ChatTestButton->SetLatching(true);
  ChatTestButton->SetVisible(IniSettings.EnableChatTest);
  ChatTestButton->OnChange = [this](ui::TObject*) { ChatTestButtonChange(); };
  Timer1 = std::make_unique<sys::TTimer>();
  Timer1->SetInterval(1);
  Timer1->SetEnabled(false);
  Timer1->SetOnTimer([this] { Timer1Timer(); });
  // Has to come after the controls above, since it uses ConsoleButton and NoEnginesLabel.
  BuildConsoleButtons();
}

TChatForm::~TChatForm() {
  if (Timer1) Timer1->SetEnabled(false);
  // The keypad types into Editor, so it is put away while Editor still exists.
  HideKeyPad(Editor);
  if (ChatForm == this) ChatForm = nullptr;
}

tKXButton32* TChatForm::AddConsoleButton(const std::string& Caption, int Port) {
  // At 16 recipients further ones are silently left out; the callers ignore the null result.
  if (used_ >= size_t(kMaxChatRecipients)) return nullptr;
  tKXButton32* b = nullptr;
  // Slot 0 is always ConsoleButton, put there by BuildConsoleButtons, so new buttons start at
  // index 1, with left edge 34 + 74 = 108.
  if (used_ < ConsoleButtons.size()) {
    b = ConsoleButtons[used_];
  } else {
    // A copy of the one before, anchored alike, one place to its right.
    b = new tKXButton32(this);
    b->Name = "ConsoleButton" + std::to_string(used_);
    b->SetBounds(kButtonLeft + int(used_) * kButtonPitch, kButtonTop, kButtonWidth, 24);
    b->SetCurveMax(1);
    b->SetLatching(true);
    b->OnChange = [this](ui::TObject*) { ConsoleButtonChange(); };
    b->SetParent(this);
    ConsoleButtons.push_back(b);
  }
  b->SetCaption(Caption);
  b->Tag = Port;
  b->SetVisible(true);
  ++used_;
  return b;
}

void TChatForm::BuildConsoleButtons() {
  if (ConsoleButtons.empty()) ConsoleButtons.push_back(ConsoleButton);
  ConsoleButton->SetVisible(true);
  NoEnginesLabel->SetVisible(false);
  used_ = 0;
  // Device IDs, per loop, that the second pass must not offer: this console's own, its pair
  // partner (ID ^ 1, so 4 and 5 exclude each other), and those already offered as racks.
  std::set<int> offered[kOptocoreLoops];
  for (int l = 0; l < kOptocoreLoops; ++l) {
    offered[l].insert(OwnOptocoreID[l]);
    offered[l].insert(OwnOptocoreID[l] ^ 1);
  }
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    if ((rec.RackType != kConsoleRackType && rec.RackType != kOpticalReceiveRackType) || rec.EnginePort == 0) continue;
    AddConsoleButton(tConsole::GetRackNumberName(r), rec.EnginePort);
    if (IsOptocorePort(rec.EnginePort))
      offered[IsOptocoreLoop2(rec.EnginePort) ? 1 : 0].insert(OptocoreDeviceID(rec.EnginePort));
  }
  for (int l = 0; l < kOptocoreLoops; ++l)
    for (int id = 0; id <= 8; id += 2) {
      // The insert both tests and marks the ID. Only even IDs are visited, each standing for a
      // pair: ID 4 on the first loop is captioned "Opto 1.5/6".
      if (!offered[l].insert(id).second) continue;
      const tOptocoreDeviceRec& d = OptocoreDevices[l][id];
      if (d.DeviceType == kOptocoreConsoleEngine && (d.Flags & ofPresent))
        AddConsoleButton("Opto " + std::to_string(l + 1) + "." + std::to_string(id + 1) + "/" + std::to_string(id + 2),
                         OptocoreDeviceIndex(l, id));
    }
  // Surplus buttons of an earlier build go.
  while (ConsoleButtons.size() > std::max<size_t>(used_, 1)) {
    delete ConsoleButtons.back();
    ConsoleButtons.pop_back();
  }
  if (used_ == 0) {
    ConsoleButton->SetVisible(false);
    ConsoleButton->SetValue(0);
    NoEnginesLabel->SetVisible(true);
  }
  // The panel widens when the buttons pass the keyboard button.
  const int right = kButtonLeft + int(used_) * kButtonPitch;
  // The last term keeps 84 pixels for the right-hand column. Five buttons need 404 + 8 + 84 = 496,
  // so the width stays 560; six need 570 and widen the panel.
  const int width = std::max(kChatWidth, right + 8 + (kChatWidth - kKeyboardLeft));
  if (width != Width()) SetBounds(Left(), Top(), width, Height());
}

// An empty result also serves as the test for "no recipient lit" in SendLine, KeyboardButtonChange
// and ChatPanelCommand. Bounding the loop by used_ leaves out the spare ConsoleButton when there
// are no recipients.
std::string TChatForm::GetToString() const {
  std::string to;
  for (size_t i = 0; i < std::min(used_, ConsoleButtons.size()); ++i) {
    const tKXButton32* b = ConsoleButtons[i];
    if (!b->Visible() || b->Value() == 0) continue;
    to += (to.empty() ? "to " : ", ") + b->Caption();
  }
  return to.empty() ? to : to + ": ";
}

void TChatForm::AddText(const std::string& Text, bool Bold, gfx::TColor Colour) {
  runs_.push_back({Text, Bold, Colour});
  // The history shows whole lines: a run without a line break waits for
  // the one that ends its line.
  pendingLine_ += Text;
  // The last break counts, so several finished lines go in together and only the tail stays
  // pending.
  const size_t br = pendingLine_.rfind("\r\n");
  if (br == std::string::npos) return;
  History->Add(pendingLine_.substr(0, br));
  pendingLine_.erase(0, br + 2);
  // A new line is always shown.
  History->ScrollTo(-1);
  History->Invalidate();
}

void TChatForm::ScrollHistory(int First) { History->ScrollTo(First); }

void TChatForm::FormResize() {
  TTouchForm::FormResize();
  SyncScroller();
}

void TChatForm::SyncScroller() {
  if (!Scroller || !History) return;
  const int page = History->VisibleLineCount();
  const int lines = int(History->Lines().size());
  Scroller->SetPageSize(page);
  // The range is never shorter than a page: 20 lines with 8 visible give 19, 3 lines give 7. Page
  // and range are set before the value, which belongs to the new range.
  Scroller->SetCurveMax(float(std::max(page, lines) - 1));
  if (Scroller->Value() != History->FirstVisibleLine()) Scroller->SetValue(History->FirstVisibleLine());
}

void TChatForm::ScrollerChange() {
  if (Scroller->Value() != History->FirstVisibleLine()) ScrollHistory(Scroller->Value());
}

void TChatForm::SendLine() {
  const std::string to = GetToString();
  const std::string text = CleanChatText(Editor->Text());
  // With no recipient or nothing left after cleaning, nothing is sent and the typed text stays in
  // the editor.
  if (to.empty() || text.empty()) return;
  for (size_t i = 0; i < std::min(used_, ConsoleButtons.size()); ++i) {
    const tKXButton32* b = ConsoleButtons[i];
    if (!b->Visible() || b->Value() == 0) continue;
    // Both engines of the console's pair.
    Engine_SendChat(int(b->Tag), chatkind::Text, text);
    Engine_SendChat(int(b->Tag) + 1, chatkind::Text, text);
  }
  // The two pieces make one history line, since only the second ends with a break.
  AddText(to, true, kSentColour);
  AddText(text + "\r\n", false, kSentColour);
  Editor->SetText("");
}

void TChatForm::EditorKeyDown(int Key) {
  if (Key == ui::VK_RETURN) {
    SendLine();
  } else if (Key == ui::VK_ESCAPE) {
    Editor->SetText("");
  }
}

void TChatForm::ReceiveChat(int Port, const std::string& Text) {
  // While the test runs, every received line counts as a test character and none is shown. The
  // text is read raw, because CleanChatText would remove 127.
  if (Timer1->Enabled()) {
    // The link test: the characters come back in the order sent.
    testrxchar = NextTestChar(testrxchar);
    const uint8_t got = Text.empty() ? 0 : uint8_t(Text[0]);
    if (got != testrxchar) {
      MessageProc("Received " + std::to_string(got) + ", expected " + std::to_string(testrxchar));
      Logging.CardSlots = false;
    }
    // Takes up the received character, so one loss is reported once: if 66 was expected and 68
    // came, the next one expected is 69.
    testrxchar = got;
    return;
  }
  if (!Visible()) Show();
  std::string sender = "Unknown";
  for (size_t i = 0; i < std::min(used_, ConsoleButtons.size()); ++i) {
    const int tag = int(ConsoleButtons[i]->Tag);
    // A line may come from either engine of a pair, so Tag 4 matches ports 4 and 5. With no match
    // the line is still shown, from "Unknown".
    if (tag == Port || tag == (Port ^ 1)) {
      sender = ConsoleButtons[i]->Caption();
      break;
    }
  }
  AddText(sender + ": ", true, kReceivedColour);
  AddText(CleanChatText(Text) + "\r\n", false, kReceivedColour);
}

void TChatForm::ConsoleButtonChange() {
  // A touch on a recipient goes on with the typing.
  if (Visible()) Editor->SetFocus();
}

void TChatForm::ClearButtonChange() {
  runs_.clear();
  // An unfinished line is dropped too, or its start would be joined to the next message.
  pendingLine_.clear();
  History->Clear();
  History->Invalidate();
}

void TChatForm::KeyboardButtonChange() {
  if (KeyboardButton->Value() != 0) {
    // No keyboard without someone to write to.
    if (GetToString().empty()) {
      KeyboardButton->SetValue(0);
      return;
    }
    SetKeyPadCallingButton(KeyboardButton);
    ShowKeyPad(Editor, gfx::TRect{Editor->Left(), Editor->Top(), Editor->Left() + Editor->Width(),
                                  Editor->Top() + Editor->Height()},
               true);
  } else {
    HideKeyPad(Editor);
  }
}

void TChatForm::ChatTestButtonChange() {
  if (ChatTestButton->Value() != 0) {
    testtxchar = kFirstTestChar;
    // One below the first character, because ReceiveChat steps before it compares: 31 becomes 32.
    testrxchar = kFirstTestChar - 1;
    Timer1->SetEnabled(true);
  } else {
    Timer1->SetEnabled(false);
  }
}

// Sends to the Tag port alone, not to the pair as SendLine does. The character advances on each
// tick even with no recipient lit, so lighting one midway starts its receiver in mid-sequence.
void TChatForm::Timer1Timer() {
  const std::string line(1, char(testtxchar));
  for (size_t i = 0; i < std::min(used_, ConsoleButtons.size()); ++i) {
    const tKXButton32* b = ConsoleButtons[i];
    if (b->Visible() && b->Value() != 0) Engine_SendChat(int(b->Tag), chatkind::Text, line);
  }
  testtxchar = NextTestChar(testtxchar);
}

// ---- The command and the engine chat's entries ----

namespace {

// Makes the form without showing it; ReceiveChat and ChatPanelCommand test Visible() and decide
// that themselves.
TChatForm* EnsureChatForm() {
  if (!ChatForm) {
    ChatForm = new TChatForm(ScreenForms[0]);
    ChatForm->SetVarPointer(&ChatForm);
    ChatForm->FormCreate();
  }
  return ChatForm;
}

}  // namespace

void ChatPanelCommand(int32_t Value, bool Local) {
  TChatForm* f = EnsureChatForm();
  // -1 and 2 are settled to 0 or 1 here, so what is passed on below is a plain show or hide, not a
  // toggle that depends on the other side's state. A visible panel behind others turns 2 into 1.
  if (Value < 0) Value = f->Visible() ? 0 : 1;
  if (Value == 2) Value = f->Visible() && f->IsOnTop() ? 0 : 1;
  if (Value == 0) {
    HideKeyPad(f->Editor);
    f->KeyboardButton->SetValue(0);
    f->Hide();
  } else {
    f->Show();
    f->BringToFront();
    if (!f->GetToString().empty()) f->Editor->SetFocus();
  }
  RefreshMenuRequired = true;
  // The Local test keeps a change that came from elsewhere from being sent out again.
  if (Local && NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(kChatPanelCommand, 0, 0, Value, false);
}

void InstallChatPanel() {
  EnsureCommandList();
  CommandList->CreateItem(kChatPanelCommand, 0, "Chat panel", kChatMacroGroup,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool Local) {
                            ChatPanelCommand(Value.Int, Local);
                          },
                          0, 1);
  // A line that arrives before anyone opened the panel shows it.
  LinkScreenHooks.ReceiveChat = [](int Port, const std::string& Text) { EnsureChatForm()->ReceiveChat(Port, Text); };
  // Does not make the form: the constructor builds the buttons itself, so a later first use starts
  // up to date.
  LinkScreenHooks.BuildConsoleButtons = [] {
    if (ChatForm) ChatForm->BuildConsoleButtons();
  };
}
