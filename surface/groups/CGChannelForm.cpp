/*
 * Shows a control group as a channel strip: a frame with the group's name, a scrolling member list
 * and function keys, above the group's fader. Most keys and the fader pass operator changes to
 * ControllerChange, while spill and clear have handlers of their own. SetChannel chooses the group
 * and fills the list; a timer then compares the list with the group and rebuilds it when they
 * differ. A smaller variant with its fader hidden fills the Control Groups panel, which a console
 * command opens and closes.
 */
#include "surface/groups/CGChannelForm.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/FaderModule.h"
#include "core/modules/ModuleSupport.h"
#include "screens/strips/StripRows.h"
#include "screens/strips/StripUndo.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr uint16_t cmdSpillControlGroup = 1920;
// Controllers of the group (module 16): parameter numbers.
constexpr uint8_t kModule = mtControlGroup;
constexpr uint8_t pAuxSend = 0x1E;
constexpr uint8_t pClear = 0x15, pAutoMute = 0x16, pJoin = 0x17, pMode = 0x19, pAuxSends = 0x1D, pFader = 0x21,
                  pMute = 0x22, pLCD = 0x03, pRedInd = 0x12, pStatus = 0xFD, pSafe = 0xF0, pName = 0xFF;
constexpr int kFrameHeight = 600;
constexpr int kFirstRowTop = 40;
constexpr int kListRefreshInterval = 400;
// The threshold is above the step, so a drag that counts moves the list by at least one row: 5 / 4
// gives 1.
constexpr int kScrollStep = 4, kScrollThreshold = 5;
// The fader's second mark.
constexpr int kCGMark2 = 17;
constexpr int kLevel4 = 4;
// The rule under the row LCD key's "CG".
constexpr int kRowLCDRule = 16;
constexpr gfx::TColor kFrameColour = 0x404020;
constexpr gfx::TColor kKeyColour = 0x606030;

// Makes a two-state latching key. A Parameter of 0 leaves the message header unset, as for spill
// and clear, whose presses the form handles itself.
tKXButton32* FrameKey(TCGFrame* Frame, const char* Name, const char* Caption, int Top, uint8_t Parameter) {
  auto* b = new tKXButton32(Frame);
  b->Name = Name;
  b->SetBounds(3, Top, TCGChannelForm::kWidth - 6, 24);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(true);
  b->Font.Color = gfx::clWhite;
  b->SetColor(kKeyColour);
  if (Parameter) b->SetMessageHeader(StripHeader(Parameter, kModule));
  b->SetParent(Frame);
  return b;
}

tKXLabel32* FrameLabel(TCGFrame* Frame, const char* Name, const char* Caption, int Left, int Top, int Width) {
  auto* l = new tKXLabel32(Frame);
  l->Name = Name;
  l->SetBounds(Left, Top, Width, TCGChannelForm::kMemberRowHeight);
  l->SetCaption(Caption);
  l->Font.Color = gfx::clWhite;
  l->Font.Size = 7;
  l->SetParent(Frame);
  return l;
}

const char* const kModeCaptions[] = {"move fader", "vca style", "mute only"};

}  // namespace

// MemberNumberLabel and MemberTitleLabel stay hidden and disabled: they are the pattern from which
// ConnectRow takes the position and width of the visible rows.
TCGFrame::TCGFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "CGFrame";
  SetColor(kFrameColour);
  SetBounds(0, 0, TCGChannelForm::kWidth, kFrameHeight);
  CGLabel = FrameLabel(this, "CGLabel", "cg 99", 3, 2, 79);
  CGLabel->Font.Size = 9;
  ChannelLabel = new TCGNameLabel(this);
  ChannelLabel->Name = "ChannelLabel";
  ChannelLabel->SetBounds(3, 18, 79, TCGChannelForm::kMemberRowHeight);
  ChannelLabel->Font.Size = 7;
  ChannelLabel->SetParent(this);
  ChannelLabel->SetMessageHeader(StripHeader(pName, kModule));
  ChannelLabel->SetEditable(true);
  ChannelLabel->MaxLength = 15;
  ChannelLabel->SetColor(gfx::clWhite);
  ChannelLabel->Font.Color = gfx::clBlack;
  MemberNumberLabel = FrameLabel(this, "MemberNumberLabel", "999", 3, kFirstRowTop, 26);
  MemberTitleLabel = FrameLabel(this, "MemberTitleLabel", "XXXXXXX", 30, kFirstRowTop, 52);
  for (tKXLabel32* l : {MemberNumberLabel, MemberTitleLabel}) {
    l->SetVisible(false);
    l->SetEnabled(false);
  }
  // Eight keys at a pitch of 26 with 4 spare: 600 - 208 - 4 puts the first at 388 and the last at
  // 570. SetBounds repeats this sum, so both must change together.
  int top = kFrameHeight - 8 * 26 - 4;
  JoinLeaveButton = FrameKey(this, "JoinLeaveButton", "join / leave", top, pJoin);
  SpillButton = FrameKey(this, "SpillButton", "spill", top += 26, 0);
  CGClearButton = FrameKey(this, "CGClearButton", "clear", top += 26, 0);
  CGModeButton = FrameKey(this, "CGModeButton", kModeCaptions[0], top += 26, pMode);
  CGModeButton->SetCurveMax(2);
  CGModeButton->SetLatching(false);
  AutoMuteButton = FrameKey(this, "AutoMuteButton", "auto-mute", top += 26, pAutoMute);
  AuxSendsButton = FrameKey(this, "AuxSendsButton", "aux sends", top += 26, pAuxSends);
  CGAllMuteButton = FrameKey(this, "CGAllMuteButton", "all mute", top += 26, pMute);
  SafeButton = FrameKey(this, "SafeButton", "safe", top += 26, pSafe);
}

// Tab is offered to TabHandler first. A true result means it has been used up; false, or no
// handler, leaves it to the label's own key handling.
void TCGNameLabel::KeyPress(ui::TObject* Sender, char& Key) {
  if (Key == '\t' && TabHandler && TabHandler(Key)) return;
  tKXLabel32::KeyPress(Sender, Key);
}

// ---------------------------------------------------------------------------

TChannelForm* CreateCGChannelForm(ui::TComponent* Owner, int aScreen) { return new TCGChannelForm(Owner, aScreen); }

// The child frames are made before SetBounds runs, since the layout needs them, and the timer is
// enabled last. Even while a mini strip is being built, the SetBounds called here is this class's
// own, because the derived part does not exist yet.
TCGChannelForm::TCGChannelForm(ui::TComponent* Owner, int aScreen) : TChannelForm(Owner, nullptr, aScreen) {
  Name = "CGChannelForm";
  SetColor(gfx::clBlack);
  AllowButtonTouch = true;
  BackgroundBevel = new tKXBevel32(this);
  BackgroundBevel->Name = "BackgroundBevel";
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->SetParent(this);
  CGFrame = new TCGFrame(this);
  CGFrame->SetParent(this);
  ChannelLabel = CGFrame->ChannelLabel;
  MemberNumbers[0] = CGFrame->MemberNumberLabel;
  MemberTitles[0] = CGFrame->MemberTitleLabel;

  auto* fm = new TFaderMuteFrame(this);
  fm->SetParent(this);
  MainFaderFrame = fm;
  if (fm->Fader) {
    fm->Fader->Mark2Pos = kCGMark2;
    fm->Fader->SetMessageHeader(StripHeader(pFader, kModule));
    // The group's fader moves the group (and so its members) from the
    // screen and from the bay's motor fader alike; its touch is the group's.
    fm->Fader->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    fm->Fader->OnTouch = [this](ui::TObject* s) { FaderMuteFrameFaderTouch(s); };
    fm->Fader->OnRelease = [this](ui::TObject* s) { FaderMuteFrameFaderTouch(s); };
  }
  fm->MuteButton1->SetMessageHeader(StripHeader(pMute, kModule));
  fm->LCDButton->SetMessageHeader(StripHeader(pLCD, kModule));
  fm->RedInd->SetMessageHeader(StripHeader(pRedInd, kModule));
  fm->StatusLabel->SetMessageHeader(StripHeader(pStatus, kModule));
  fm->MuteButton1->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  fm->LCDButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };

  for (tKXButton32* b : {CGFrame->JoinLeaveButton, CGFrame->AutoMuteButton, CGFrame->AuxSendsButton,
                         CGFrame->CGAllMuteButton, CGFrame->SafeButton})
    b->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  CGFrame->CGModeButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  CGFrame->CGModeButton->OnValueChange = [this](ui::TObject*) {
    const int v = std::clamp(CGFrame->CGModeButton->Value(), 0, 2);
    CGFrame->CGModeButton->SetCaption(kModeCaptions[v]);
  };
  CGFrame->CGAllMuteButton->OnValueChange = [this](ui::TObject*) {
    CGFrame->CGAllMuteButton->SetCaption(CGFrame->CGAllMuteButton->Value() ? "all muted" : "all mute");
  };
  CGFrame->SafeButton->OnValueChange = [this](ui::TObject*) {
    CGFrame->SafeButton->SetCaption(CGFrame->SafeButton->Value() ? "safed" : "safe");
  };
  CGFrame->SpillButton->OnChange = [this](ui::TObject*) { ControlGroupFrameSpillButtonChange(); };
  CGFrame->CGClearButton->OnChange = [this](ui::TObject*) {
    if (CGFrame->CGClearButton->Value() != 0) CGFrameClearButtonChange();
  };
  ChannelLabel->OnChange = [this](ui::TObject* s) { ChannelLabelChange(s); };
  CGFrame->ChannelLabel->TabHandler = [this](char& Key) {
    ui::TEdit* editor = CGFrame->ChannelLabel->Editor;
    const bool backwards = (ui::KeyboardShiftState() & ui::ssShift) != 0 || (editor && KeyPadShifted(editor));
    return ChannelLabelEditorKeyPress(Key, backwards);
  };

  SetBounds(0, 0, kWidth, 768);
  if (auto* p = dynamic_cast<ui::TWinControl*>(Owner)) SetParent(p);
  AssignMouseHandlerAndVisualProperties(this);
  ListRefreshTimer.SetInterval(kListRefreshInterval);
  ListRefreshTimer.SetOnTimer([this] { ListRefreshTimerEvent(); });
  ListRefreshTimer.SetEnabled(true);
}

// An open confirm box holds a callback that captures this form, so its event is cut here;
// otherwise a later answer would run on a destroyed object.
TCGChannelForm::~TCGChannelForm() {
  ListRefreshTimer.SetEnabled(false);
  if (ClearConfirmForm) ClearConfirmForm->ConfirmEvent = nullptr;
  EmptyMembersList();
}

void TCGChannelForm::SetBounds(int left, int top, int width, int height) {
  TChannelForm::SetBounds(left, top, width, height);
  if (!MainFaderFrame) return;
  BackgroundBevel->SetBounds(0, 0, width, height);
  MainFaderFrame->SetTop(height - MainFaderFrame->Height());
  const int frameHeight = std::max(0, std::min(kFrameHeight, height - MainFaderFrame->Height()));
  CGFrame->SetHeight(frameHeight);
  // The rows that fit between the name and the keys; the join/leave key
  // keeps its place.
  const int keysTop = kFrameHeight - 8 * 26 - 4 - (kFrameHeight - frameHeight);
  int keyTop = kFrameHeight - 8 * 26 - 4;
  for (tKXButton32* b : {CGFrame->JoinLeaveButton, CGFrame->SpillButton, CGFrame->CGClearButton,
                         CGFrame->CGModeButton, CGFrame->AutoMuteButton, CGFrame->AuxSendsButton,
                         CGFrame->CGAllMuteButton, CGFrame->SafeButton}) {
    // The keys move up by as much as the frame was shortened. With a frame height of 500 the first
    // key lands at 388 - 100 = 288 and the last at 470.
    b->SetTop(keyTop - (kFrameHeight - frameHeight));
    keyTop += 26;
  }
  // For that frame the rows have 288 - 40 = 248 to share. The upper limit is kMemberRows - 1
  // because slot 0 of the label arrays holds the hidden pattern pair, so row r uses slot r + 1.
  MaxMembersVisible = std::clamp((keysTop - kFirstRowTop) / kMemberRowHeight, 0, kMemberRows - 1);
}

// --- the mini strip and the Control Groups panel ---------------------------------------

TControlGroupsForm* ControlGroupsForm = nullptr;

TMiniCGChannelForm::TMiniCGChannelForm(ui::TComponent* Owner, int aScreen) : TCGChannelForm(Owner, aScreen) {
  Name = "MiniCGChannelForm";
  MainFaderFrame->SetVisible(false);
  SetBounds(0, 0, kWidth, kHeight);
}

// Calls TChannelForm's version directly: the full strip's layout would put the keys back in one
// column and recompute MaxMembersVisible.
void TMiniCGChannelForm::SetBounds(int left, int top, int width, int height) {
  TChannelForm::SetBounds(left, top, width, height);
  if (!CGFrame) return;
  BackgroundBevel->SetBounds(0, 0, width, height);
  CGFrame->SetHeight(height);
  // Two columns of four keys under six member rows.
  const tKXButton32* const keys[] = {CGFrame->JoinLeaveButton, CGFrame->SpillButton,    CGFrame->CGClearButton,
                                     CGFrame->CGModeButton,    CGFrame->AutoMuteButton, CGFrame->AuxSendsButton,
                                     CGFrame->CGAllMuteButton, CGFrame->SafeButton};
  const int keyWidth = (kWidth - 8) / 2, keyTop = height - 4 * 24 - 4;
  for (int i = 0; i < 8; ++i) {
    auto* b = const_cast<tKXButton32*>(keys[i]);
    // i % 2 gives the column and i / 2 the row, so key 5, aux sends, goes to the right column of
    // the third row.
    b->SetBounds(3 + (i % 2) * (keyWidth + 2), keyTop + (i / 2) * 24, keyWidth, 22);
    b->Font.Size = 6;
  }
  CGFrame->SpillButton->SetCaption("spill");
  MaxMembersVisible = 6;
}

// Builds a mini strip per control group, up to the size of CGForms. The array keeps the group
// order, which TabPressed relies on to find a neighbour.
TControlGroupsForm::TControlGroupsForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "ControlGroupsForm", 0, 0, 400, 300) {
  SetTitle("Control Groups");
  SetColor(0x202020);
  const tGroup* cgs = tConsole::FindGroup(cgControlGroups);
  const int n = cgs ? std::min<int>(cgs->Count(), int(CGForms.size())) : 0;
  const int width = std::min(n * TCGChannelForm::kWidth + 4, 1024);
  // Rounds up to whole rows of twelve: 12 strips give 23 / 12 = 1 row, 13 give 24 / 12 = 2.
  const int height = ((n + 11) / 12) * TMiniCGChannelForm::kHeight + 30;
  ui::TForm::SetBounds(0, 768 - height, width, height);
  CloseButton->SetLeft(width - CloseButton->Width() - 2);
  // Closing goes through the view command with value 0 instead of calling FormClose, so the menu
  // refresh and the network hook are served as well.
  CloseButton->OnChange = [this](ui::TObject*) {
    BringToFront();
    if (CommandList) CommandList->Execute(2300, 0, 0, 0, true);
  };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(std::max(10, CloseButton->Left() - 2 - t->Left()));
  for (int i = 0; i < n; ++i) {
    auto* mini = new TMiniCGChannelForm(this, 0);
    mini->SetBounds((i % 12) * TCGChannelForm::kWidth + 2, (i / 12) * (TMiniCGChannelForm::kHeight + 1) + 26,
                    TCGChannelForm::kWidth, TMiniCGChannelForm::kHeight);
    mini->SetParent(this);
    mini->SetChannel(cgs->Channel(i));
    mini->SetVisible(true);
    CGForms[size_t(i)] = mini;
  }
  FormCreate();
}

TControlGroupsForm::~TControlGroupsForm() {
  if (ControlGroupsForm == this) ControlGroupsForm = nullptr;
}

int TControlGroupsForm::FormCount() const {
  return int(std::count_if(CGForms.begin(), CGForms.end(), [](const TMiniCGChannelForm* f) { return f != nullptr; }));
}

// Value 1 opens, 0 closes and -1 toggles. Value 2 opens a closed panel, raises one that is not on
// top and closes one that is. Opening needs ScreenForms[0] as owner and does nothing if the panel
// is already open.
void ViewControlGroupsCommand(int32_t Value) {
  const tGroup* cgs = tConsole::FindGroup(cgControlGroups);
  const bool open = ControlGroupsForm != nullptr;
  if (Value == 2 && open) {
    if (ControlGroupsForm->IsOnTop())
      ControlGroupsForm->FormClose();
    else
      ControlGroupsForm->BringToFront();
    return;
  }
  const bool show = Value == 1 || ((Value == -1 || Value == 2) && !open);
  if (!show) {
    if (open) ControlGroupsForm->FormClose();
    RefreshMenuRequired = true;
    return;
  }
  if (open || !ScreenForms[0]) return;
  if (!cgs || cgs->Count() == 0) {
    ShowInformation("No control groups are configured in this session structure", 0);
    return;
  }
  ControlGroupsForm = new TControlGroupsForm(ScreenForms[0]);
  ControlGroupsForm->SetVarPointer(&ControlGroupsForm);
  RefreshMenuRequired = true;
  ControlGroupsForm->Show();
}

// EnsureCommandList comes first because the item is created through CommandList. The handler
// passes the value to the network hook only when run locally, so a command run with Local false is
// not sent on again.
void RegisterControlGroupCommands() {
  EnsureCommandList();
  CommandList->CreateItem(2300, 0, "View Control Groups", mgViewing,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            ViewControlGroupsCommand(v.Int);
                            if (Local && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(2300, 0, Index, v.Int, false);
                          },
                          0, 1);
}

// A channel ID holds the group type above its low byte and the index in that byte. The result is
// the zero-based index, or -1 when the strip has no channel or shows one of another type.
int TCGChannelForm::GroupNumber() const {
  const auto* ch = dynamic_cast<const tChannel*>(Channel);
  return ch && (ch->ID() >> 8) == cgControlGroups ? (ch->ID() & 0xFF) : -1;
}

// Null for a strip without a control group, an index beyond the table or an empty table entry, so
// callers must test the result.
tControlGroup* TCGChannelForm::Group() const {
  const int n = GroupNumber();
  return n >= 0 && n < kControlGroupCount ? ControlGroupTable[size_t(n)] : nullptr;
}

// The old rows are hidden before the base class changes Channel, and the new list is filled
// afterwards because CurrentMembers works from Channel. Without a channel the list stays empty.
void TCGChannelForm::SetChannel(tConsoleList* aChannel) {
  EmptyMembersList();
  TChannelForm::SetChannel(aChannel);
  const auto* ch = dynamic_cast<const tChannel*>(Channel);
  if (!ch) return;
  CGFrame->CGLabel->SetCaption("cg " + std::to_string(ch->DataRec.nLogicalChannel));
  SwitchAssignHighlight(false);
  FillMembersList();
}

// Members are resolved to channels, so two that belong to the same channel yield one row; buss
// legs are left out. Sorting by group type and then logical number makes the order independent of
// how members were added, which lets the timer compare lists directly.
std::vector<tChannel*> TCGChannelForm::CurrentMembers() const {
  std::vector<tChannel*> members;
  const tControlGroup* g = Group();
  if (!g) return members;
  for (int32_t i = 0; i < g->GroupMembers.Count(); ++i) {
    tChannel* ch = modules::ChannelOf(g->GroupMembers.Member(i));
    if (ch && (ch->ID() >> 8) != cgBussLegs && std::find(members.begin(), members.end(), ch) == members.end())
      members.push_back(ch);
  }
  std::sort(members.begin(), members.end(), [](const tChannel* a, const tChannel* b) {
    if ((a->ID() >> 8) != (b->ID() >> 8)) return (a->ID() >> 8) < (b->ID() >> 8);
    return a->DataRec.nLogicalChannel < b->DataRec.nLogicalChannel;
  });
  return members;
}

int TCGChannelForm::ShownRows() const { return std::min<int>(MaxMembersVisible, int(MembersList.size())); }

// Shows rows but hides none, so EmptyMembersList must run first when the list may have become
// shorter. The scroll position survives a refill but is clamped: with 8 visible rows and a drop
// from 20 to 10 members, position 12 becomes 2.
void TCGChannelForm::FillMembersList() {
  MembersList = CurrentMembers();
  MembersScrollPos = std::clamp(MembersScrollPos, 0, std::max(0, int(MembersList.size()) - MaxMembersVisible));
  for (int row = 0; row < ShownRows(); ++row) ConnectRow(row, MembersList[size_t(MembersScrollPos + row)]);
}

// Rows are hidden before the list is cleared, since ShownRows gives 0 for an empty list and the
// labels would stay on screen.
void TCGChannelForm::EmptyMembersList() {
  for (int row = 0; row < ShownRows(); ++row) DisconnectRow(row);
  MembersList.clear();
}

// Labels are made the first time a row is needed and reused afterwards. Row is the visible
// position, not the index in MembersList.
void TCGChannelForm::ConnectRow(int Row, tChannel* Member) {
  const size_t i = size_t(Row + 1);
  if (!MemberTitles[i]) {
    const int top = CGFrame->MemberTitleLabel->Top() + Row * kMemberRowHeight;
    MemberNumbers[i] = FrameLabel(CGFrame, "", "", CGFrame->MemberNumberLabel->Left(), top,
                                  CGFrame->MemberNumberLabel->Width());
    MemberTitles[i] = FrameLabel(CGFrame, "", "", CGFrame->MemberTitleLabel->Left(), top,
                                 CGFrame->MemberTitleLabel->Width());
  }
  MemberNumbers[i]->SetCaption(ChannelPrefix(uint8_t(Member->ID() >> 8)) +
                               std::to_string(Member->DataRec.nLogicalChannel));
  MemberTitles[i]->SetCaption(Member->Title());
  MemberNumbers[i]->SetVisible(true);
  MemberTitles[i]->SetVisible(true);
}

void TCGChannelForm::DisconnectRow(int Row) {
  const size_t i = size_t(Row + 1);
  if (!MemberTitles[i]) return;
  MemberNumbers[i]->SetVisible(false);
  MemberTitles[i]->SetVisible(false);
}

// Positive Rows moves towards the end of the list. The clamp stops where the last member reaches
// the last row, so the count of shown rows stays the same and relabelling them is enough.
void TCGChannelForm::ScrollMembers(int Rows) {
  const int limit = std::max(0, int(MembersList.size()) - MaxMembersVisible);
  const int pos = std::clamp(MembersScrollPos + Rows, 0, limit);
  if (pos == MembersScrollPos) return;
  MembersScrollPos = pos;
  for (int row = 0; row < ShownRows(); ++row) ConnectRow(row, MembersList[size_t(MembersScrollPos + row)]);
}

// Rebuilds only on a difference. Titles are compared only once the lists match: the stored
// pointers are then the ones just read from the group, so no outdated one is followed.
void TCGChannelForm::ListRefreshTimerEvent() {
  if (!Channel) return;
  const std::vector<tChannel*> now = CurrentMembers();
  bool same = now == MembersList;
  // Titles shown follow their channels.
  for (int row = 0; same && row < ShownRows(); ++row)
    same = MemberTitles[size_t(row + 1)]->Caption() == MembersList[size_t(MembersScrollPos + row)]->Title();
  if (same) return;
  EmptyMembersList();
  FillMembersList();
}

// Turns vertical drags over the member rows into scrolling. The y position is the signed high word
// of LParam, made relative to CGFrame so that it compares with the label's Top.
void TCGChannelForm::WndProc(sys::TMessage& msg) {
  TChannelForm::WndProc(msg);
  if (msg.Msg != ui::UM_TOUCHSCREEN) return;
  const int state = int(msg.WParam & 0xFF);
  const int y = int16_t((msg.LParam >> 16) & 0xFFFF) - CGFrame->Top();
  const int top = CGFrame->MemberTitleLabel->Top();
  if (y < top || y > top + kMemberRowHeight * MaxMembersVisible) return;
  if (state == ui::tsTouch) {
    LastScrollTouchY = y;
  } else if (state == ui::tsMove && std::abs(y - LastScrollTouchY) >= kScrollThreshold) {
    // A drag from 200 up to 190 gives 10 / 4 = 2 rows further down the list. The reference point
    // stays put below the threshold, so a slow drag adds up over several small moves.
    const int rows = (LastScrollTouchY - y) / kScrollStep;
    if (rows != 0) ScrollMembers(rows);
    LastScrollTouchY = y;
  }
}

void TCGChannelForm::AssignChannelStrip(int aWS, int aStrip) {
  TChannelForm::AssignChannelStrip(aWS, aStrip);
  for (int row = 0; row <= 3; ++row) AssignRowControllers(aWS, row);
}

// Lets the fader serve either the group's level or its aux trim. The trim needs sends on faders
// with an aux output, an aux send control in the group and a nonzero enable control. The fader
// gets the matching header before the base class assigns it. aStrip is one-based, while the hooks
// take a zero-based strip.
void TCGChannelForm::AssignChannelFader(int aWS, int aStrip) {
  tControlGroup* g = Group();
  tIndicator32* fader = MainFaderFrame ? MainFaderFrame->Fader : nullptr;
  if (g && fader && aStrip >= 1) {
    // The motor lets go and its next position is sent whatever it was.
    if (ChannelFormHooks.AssignSurfaceFader) ChannelFormHooks.AssignSurfaceFader(aWS, aStrip - 1, 0, nullptr);
    if (SurfaceLayerHooks.SetLastFaderPosition) SurfaceLayerHooks.SetLastFaderPosition(aWS, aStrip - 1, -1);
    UseAuxTrim = SendsToFaders.AuxOutput && g->AuxSendControl && g->AuxSendEnableControl &&
                 g->AuxSendEnableControl->OutputValue != 0;
    ReconnectControl(fader, StripHeader(UseAuxTrim ? pAuxSend : pFader, kModule));
  }
  TChannelForm::AssignChannelFader(aWS, aStrip);
}

void TCGChannelForm::AssignRowControllers(int aWS, int aRow) {
  if (!ChannelFormHooks.AssignRowControls) return;
  tIndicator32* rowSwitch = aWS > 0 && aRow == 1 ? CGFrame->SpillButton : nullptr;
  ChannelFormHooks.AssignRowControls(aWS, aRow, nStrip, nullptr, rowSwitch);
}

// Row 1 shows the spill key in the control group colour; rows 2 and 3 are blanked. Other rows,
// screen 3 and screens of 0 or below are left alone, as is a strip for which the hook gives no LCD
// port.
void TCGChannelForm::DisplayRowLCD(uint32_t ControlID, int aWS, int nRow) {
  (void)ControlID;
  if (nRow < 1 || nRow > 3 || aWS <= 0 || aWS == 3) return;
  int port = 0, key = 0;
  if (!ChannelFormHooks.StripLCDKey || !ChannelFormHooks.StripLCDKey(aWS, 1, port, key)) return;
  if (nRow != 1) {
    // The strip carries nothing on its other rows: no row keeps what the
    // strip shown before put there.
    BlankLCDKey(port, RowLCDKey(nRow));
    SetLCDKeyColour(port, RowLCDKey(nRow), 0);
    return;
  }
  const int colour = ChannelTypeLCDColour(cgControlGroups);
  ShowLCDValue(port, RowLCDKey(nRow), "", "CG", "SPILL", false, colour, kRowLCDRule);
  if (ChannelFormHooks.SetLCDKeyColours) ChannelFormHooks.SetLCDKeyColours(aWS, RowLCDKey(nRow), colour, colour);
}

void TCGChannelForm::AssignModules() {
  SwitchAssignedStrip();
  if (Screen <= 0) return;
  if (ChannelFormHooks.ClearSelectedChannelSection) ChannelFormHooks.ClearSelectedChannelSection(Screen);
  ClearChannelUndo(Screen, nullptr, false);
}

void TCGChannelForm::SetSpillButton(bool On) {
  // Setting the value runs no spill: only a press does.
  CGFrame->SpillButton->SetValue(On ? 1 : 0);
}

// The command counts groups from 1, so index 4 is sent as 5, along with the key's present value.
void TCGChannelForm::ControlGroupFrameSpillButtonChange() {
  const int n = GroupNumber();
  if (n < 0 || !CommandList) return;
  CommandList->Execute(cmdSpillControlGroup, 0, n + 1, CGFrame->SpillButton->Value(), true);
}

// Clears the group only after a confirm box. The early exits and both answers call release, so the
// latching key does not stay down. A call while the box is open closes it and clears nothing. The
// security check comes last in its condition, so it runs only when there are members to clear.
void TCGChannelForm::CGFrameClearButtonChange() {
  tControlGroup* g = Group();
  const auto* ch = dynamic_cast<const tChannel*>(Channel);
  auto release = [this] { CGFrame->CGClearButton->SetValue(0); };
  if (!g || !ch || g->GroupMembers.Count() == 0 || !CheckLiveSecurity(nullptr, kLevel4, Screen)) {
    release();
    return;
  }
  if (ClearConfirmForm) {
    ClearConfirmForm->FormClose();
    ClearConfirmForm = nullptr;
    release();
    return;
  }
  const std::string name = ch->Title().empty() ? std::to_string(ch->DataRec.nLogicalChannel) : ch->Title();
  gfx::TPoint at{CGFrame->CGClearButton->Left(), CGFrame->CGClearButton->Top()};
  // The key's position is relative to its parent, so the offsets of CGFrame and its ancestors are
  // added to place the box over the key.
  for (const ui::TControl* c = CGFrame; c; c = c->Parent()) {
    at.X += c->Left();
    at.Y += c->Top();
  }
  ClearConfirmForm = ConfirmBox(this, gfx::Bounds(at.X, at.Y, CGFrame->CGClearButton->Width(), 24),
                                "Clear all members from Control Group \r\n" + name + "?",
                                [this, release](tConfirmForm*, bool Confirmed) {
                                  // The pointer is dropped first, so neither the destructor nor a
                                  // later press touches an answered box. After a clear the rows
                                  // are refilled at once instead of at the next timer tick.
                                  ClearConfirmForm = nullptr;
                                  if (Confirmed)
                                    if (tControlGroup* group = Group()) {
                                      group->ClearMembers();
                                      EmptyMembersList();
                                      FillMembersList();
                                    }
                                  release();
                                },
                                0);
}

// Returns true when Tab is used up. The target is one-based: Tab on strip 3 aims at 4, which is
// strips[3], and with Shift at 2, strips[1]. If there is no control group strip with a channel
// there, Tab is still swallowed and the present editor stays open.
bool TCGChannelForm::ChannelLabelEditorKeyPress(char& Key, bool Backwards) {
  // Off the bays the label's own Tab handling goes on.
  if (Screen <= 0) return false;
  Key = 0;
  const int target = nStrip + (Backwards ? -1 : 1);
  TCGChannelForm* next = nullptr;
  if (target >= 1 && target <= kBankStrips && ChannelFormHooks.SurfaceStripForms) {
    const std::vector<TChannelForm*> strips = ChannelFormHooks.SurfaceStripForms(Screen);
    if (size_t(target - 1) < strips.size()) next = dynamic_cast<TCGChannelForm*>(strips[size_t(target - 1)]);
  }
  if (!next || !next->Channel) return true;
  TCGNameLabel* label = CGFrame->ChannelLabel;
  if (label->Editor) label->EditorExit(label->Editor);
  next->CGFrame->ChannelLabel->Edit();
  return true;
}

// The panel's order decides the neighbour here, not the strip number. Tab is used up even when
// TabPressed finds none, so at either end the editor stays as it is.
bool TMiniCGChannelForm::ChannelLabelEditorKeyPress(char& Key, bool Backwards) {
  if (!ControlGroupsForm) return false;
  Key = 0;
  ControlGroupsForm->TabPressed(this, Backwards);
  return true;
}

// Returns false, leaving the editor alone, when From is not in the panel or has no neighbour on
// that side. The present editor is closed before the next one opens.
bool TControlGroupsForm::TabPressed(TMiniCGChannelForm* From, bool Backwards) {
  const auto at = std::find(CGForms.begin(), CGForms.end(), From);
  if (at == CGForms.end()) return false;
  const int i = int(at - CGForms.begin()) + (Backwards ? -1 : 1);
  if (i < 0 || i >= int(CGForms.size()) || !CGForms[size_t(i)]) return false;
  TCGNameLabel* label = From->CGFrame->ChannelLabel;
  if (label->Editor) label->EditorExit(label->Editor);
  CGForms[size_t(i)]->CGFrame->ChannelLabel->Edit();
  return true;
}

// Lights the spill key on bank strips that show SpilledGroup, a zero-based index, and puts out the
// other control group strips. The test for a negative value matters because a strip without a
// control group reports -1, which would otherwise match a SpilledGroup of -1.
void SetCGSpillButtons(int SpilledGroup) {
  if (!ChannelBanks) return;
  for (int32_t i = 0; i < ChannelBanks->Count(); ++i)
    if (const tChannelBankRec* b = ChannelBanks->Bank(i))
      for (TChannelForm* f : b->ChannelForms)
        if (auto* cg = dynamic_cast<TCGChannelForm*>(f)) cg->SetSpillButton(cg->GroupNumber() == SpilledGroup && SpilledGroup >= 0);
}
