/*
 * Runs the panel that sets up a multi: the user picks a mode, fills its slots with channels from
 * the surface, and OK writes the result to the console. Until then the choices live only in
 * BuildingMode, BuildingChannels and BuildingChannelBankIDs, so Cancel leaves the memberships as
 * they were. SelectingIndex is the slot waiting for a channel; SelectChannelForm fills it and
 * moves on to the next. CreateMulti turns the choices into controller values and commands.
 * MultiSetupForm points to the open panel, which CloseMultiSetup shuts down at once but deletes
 * later through a posted message.
 */
#include "surface/multis/MultiSetup.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/FaderModule.h"
#include "core/modules/PannerModule.h"
#include "surface/banks/FaderBankCommands.h"
#include "surface/banks/LCDMenu.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/multis/MultiCommands.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

TMultiSetupForm* MultiSetupForm = nullptr;

namespace {

// Modes in key order, matched by index with kModeCaptions. Each is also its number of slots,
// except 1, which offers all kSlots.
constexpr int kModeButtons[4] = {3, 4, 6, 1};
constexpr const char* kModeCaptions[4] = {"LCR", "LCRS", "5.1", "multi-input"};
constexpr int kPanelWidth = 260, kPanelTop = 137;
constexpr uint16_t kAssignFader = 10, kUnassignFader = 11, kFaderBankCommand = 1700;
constexpr uint8_t kLabelModule = 1, kLabelParameter = 255, kControlGroupModule = 16;
constexpr uint8_t kTallyParameter = 238;
// Posted by CloseMultiSetup to the panel's own window, where WndProc answers it by deleting the
// panel.
constexpr sys::UINT kReleasePanel = 0xB001;

// The legs of a mode's slots in surface order, as indexes into the leg
// list of the mode's family.
struct tLeg {
  const char* Short;
  const char* Long;
};
constexpr tLeg kLCRLegs[3] = {{"L", "LEFT"}, {"C", "CENTRE"}, {"R", "RIGHT"}};
constexpr tLeg kLCRSLegs[4] = {{"L", "LEFT"}, {"R", "RIGHT"}, {"C", "CENTRE"}, {"S", "SURROUND"}};
constexpr tLeg k51Legs[6] = {{"L", "LEFT"},   {"R", "RIGHT"},    {"C", "CENTRE"},
                             {"LFE", "LFE"}, {"Sl", "S-LEFT"}, {"Sr", "S-RIGHT"}};

const tLeg* LegOf(int Mode, int Slot) {
  if (Slot < 0 || Slot >= MultiSlotCount(Mode)) return nullptr;
  switch (Mode) {
    case 3: return &kLCRLegs[Slot];
    case 4: return &kLCRSLegs[Slot];
    case 6: return &k51Legs[Slot];
    default: return nullptr;
  }
}

tFaderModule* FaderOf(tChannel* Channel) {
  return Channel ? dynamic_cast<tFaderModule*>(Channel->FaderModule) : nullptr;
}
// ID 0 marks an empty slot and gives no channel.
tChannel* ChannelOf(uint16_t ID) { return TheConsole && ID ? TheConsole->FindChannelID(ID) : nullptr; }

// A multi's membership is a 32-bit pattern carried in the float bits of the
// member's multi switch; never a converted number.
float MembershipValue(uint16_t Multi, int Index) {
  // The index fills the upper 16 bits and the multi's ID the lower: member 2 of multi 0x1203 is
  // 0x00021203.
  return std::bit_cast<float>(uint32_t(Index) << 16 | Multi);
}

tKXButton32* PanelButton(TMultiSetupForm* Form, const char* Name, const std::string& Caption, int Left, int Top,
                         int Width, bool Latching) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, 22);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(Latching);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form);
  return b;
}
tKXLabel32* PanelLabel(TMultiSetupForm* Form, const char* Name, const std::string& Text, int Left, int Top,
                       int Width) {
  return NewPanelCaption(Form, Name, Text, Left, Top, Width, gfx::clWhite);
}

std::string Ordinal(int Slot) {
  // Slot counts from 0 while the caption before it shows Slot + 1, so slot 1 reads "2nd".
  switch (Slot) {
    case 0: return "st";
    case 1: return "nd";
    case 2: return "rd";
    default: return "th";
  }
}

class tMultiSetupOpener : public IMultiSetupOpener {
public:
  // The leading :: reaches the free function; without it the name would mean this member.
  void OpenMultiSetup(TChannelForm& Strip, tConsoleList* Channel) override { ::OpenMultiSetup(Strip, Channel); }
  void CloseMultiSetup(const TChannelForm* From) override {
    // A null From closes whatever panel is open; otherwise the panel closes only if that form
    // opened it.
    if (MultiSetupForm && (!From || MultiSetupForm->SetupForm == From)) ::CloseMultiSetup();
  }
};

}  // namespace

int MultiSlotCount(int Mode) {
  // Mode 0 and a mode out of range give no slots, so loops over the slots do nothing for them.
  if (Mode == 1) return TMultiSetupForm::kSlots;
  return Mode >= 0 && Mode <= TMultiSetupForm::kSlots ? Mode : 0;
}

std::string MultiSlotCaption(int Mode, int Slot) {
  if (Slot < 0 || Slot >= MultiSlotCount(Mode)) return {};
  if (Mode == 1) return std::to_string(Slot + 1);
  const tLeg* leg = LegOf(Mode, Slot);
  if (!leg) return {};
  std::string caption = std::string(leg->Long).substr(0, 8);
  // Shortens the fourth LCRS caption from "SURROUND" to "SURR".
  if (Mode == 4 && Slot == 3) caption.resize(4);
  return caption;
}

std::string MultiSlotLeg(int Mode, int Slot) {
  // Multi-input slots have no leg and give an empty string, which matches none of the leg names
  // CreateMulti compares it with.
  const tLeg* leg = LegOf(Mode, Slot);
  return leg ? leg->Short : "";
}

// Builds every control before the panel gets its channel: OpenMultiSetup calls SetChannel
// afterwards, and that writes to the keys and labels made here.
TMultiSetupForm::TMultiSetupForm(TChannelForm* aSetupForm)
    : TChannelForm(aSetupForm && aSetupForm->Owner() ? aSetupForm->Owner() : ScreenForms[0], nullptr,
                   aSetupForm ? aSetupForm->Screen : 0),
      SetupForm(aSetupForm) {
  Name = "MultiSetupForm";
  if (aSetupForm) nStrip = aSetupForm->nStrip;
  SetColor(0x404040);
  TitleLabel = PanelLabel(this, "TitleLabel", "Setup Multi Channels", 8, 4, kPanelWidth - 16);
  TypeLabel = PanelLabel(this, "TypeLabel", "", 8, 24, kPanelWidth - 16);
  SelectTypeLabel = PanelLabel(this, "SelectTypeLabel", "Please select type of Multi", 8, 44, kPanelWidth - 16);
  for (int i = 0; i < 4; ++i) {
    ModeButtons[size_t(i)] = PanelButton(this, "ModeButton", kModeCaptions[i], 40, 66 + i * 28, 180, false);
    ModeButtons[size_t(i)]->HelpContext = kModeButtons[i];
    const int mode = kModeButtons[i];
    ModeButtons[size_t(i)]->OnTouch = [this, mode](ui::TObject*) { ModeButtonTouched(mode); };
  }
  for (int i = 0; i < kSlots; ++i) {
    auto* b = PanelButton(this, i ? "ChannelSelectButtonCopy" : "ChannelSelectButton", "", 8, 66 + i * kSlotSpacing,
                          80, true);
    b->HelpContext = i;
    b->OnTouch = [this, i](ui::TObject*) { SlotButtonTouched(i); };
    ChannelSelectButtons[size_t(i)] = b;
    auto* l = PanelLabel(this, i ? "ChannelSelectLabelCopy" : "ChannelSelectLabel", "", 94, 69 + i * kSlotSpacing,
                         kPanelWidth - 102);
    // The labels are disabled, yet drawn white like the other captions because the disabled colour
    // is set to match.
    l->SetEnabled(false);
    l->SetDisabledColour(gfx::clWhite);
    ChannelSelectLabels[size_t(i)] = l;
  }
  const int keysTop = 66 + kSlots * kSlotSpacing + 6;
  SelectMessageLabel = PanelLabel(this, "SelectMessageLabel", "channel using the LCD buttons", 8, keysTop,
                                  kPanelWidth - 16);
  ClearMultiButton = PanelButton(this, "ClearMultiButton", "clear all", 8, keysTop + 22, 76, false);
  ClearMultiMemberButton = PanelButton(this, "ClearMultiMemberButton", "clear", 92, keysTop + 22, 76, true);
  AutoPFLButton = PanelButton(this, "AutoPFLButton", "fader PFL", 176, keysTop + 22, 76, true);
  AutoPFLButton->SetMessageHeader(StripHeader(ci::fader::AutoPFL, kControlGroupModule));
  // Lies at the same place as the "fader PFL" key. ShowBuildMode shows this one only without a
  // mode and the other only with one, so they never show together.
  DeleteMultiButton = PanelButton(this, "DeleteMultiButton", "delete multi", 176, keysTop + 22, 76, true);
  LeaveRemoveLabel = PanelLabel(this, "LeaveRemoveLabel", "channels on surface", 8, keysTop + 50, 140);
  LeaveChannelsButton = PanelButton(this, "LeaveChannelsButton", "leave", 150, keysTop + 48, 50, true);
  RemoveChannelsButton = PanelButton(this, "RemoveChannelsButton", "remove", 202, keysTop + 48, 50, true);
  // Starts on "leave", so strips are emptied for every member only on request.
  LeaveChannelsButton->SetValue(1);
  SetupChannelLabel = PanelLabel(this, "SetupChannelLabel", "", 8, keysTop + 76, kPanelWidth - 16);
  SetupChannelLabel->SetMessageHeader(StripHeader(kLabelParameter, kLabelModule));
  OKButton = PanelButton(this, "OKButton", "OK      ", 8, keysTop + 100, 100, false);
  CancelButton = PanelButton(this, "CancelButton", "Cancel ", kPanelWidth - 108, keysTop + 100, 100, false);
  ClearMultiButton->OnRelease = [this](ui::TObject*) { ClearAllTouched(); };
  // Either key sets the pair from its own new state: letting "leave" up puts "remove" down, and
  // the other way round.
  LeaveChannelsButton->OnTouch = [this](ui::TObject*) { LeaveRemoveChanged(LeaveChannelsButton->Value() == 0); };
  RemoveChannelsButton->OnTouch = [this](ui::TObject*) { LeaveRemoveChanged(RemoveChannelsButton->Value() != 0); };
  OKButton->OnRelease = [this](ui::TObject*) { OKTouched(); };
  CancelButton->OnRelease = [this](ui::TObject*) { CancelTouched(); };
  AutoPFLButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  const int height = keysTop + 128;
  int left = 0;
  // Centres the panel on the opener's right edge, then keeps it within 1024 pixels: an opener at
  // 900 with width 85 gives 855, which is cut to 764.
  if (aSetupForm) left = aSetupForm->Left() + aSetupForm->Width() - kPanelWidth / 2;
  left = std::clamp(left, 0, 1024 - kPanelWidth);
  SetBounds(left, kPanelTop, kPanelWidth, height);
  if (aSetupForm && aSetupForm->Parent() && aSetupForm->Parent()->Parent())
    SetParent(aSetupForm->Parent()->Parent());
  else if (ScreenForms[0])
    SetParent(static_cast<ui::TWinControl*>(ScreenForms[0]));
  EnlargeTouchRects(this, 2);
  // The pointer works the keys as a finger does, as on the strip that
  // opened the panel: the right button always, the left one where the bay
  // takes it as a touch. A press goes by that road alone: taken by a key
  // directly, a key that hides itself (a mode key) never saw its release
  // and answered no press after.
  LeftButtonTouch = aSetupForm && aSetupForm->LeftButtonTouch;
  AssignMouseHandlerAndVisualProperties(this);
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* c = dynamic_cast<tIndicator32*>(Components(i))) c->UseMouse = false;
  OnPaint = [this](ui::TObject*) { PaintFormBorder(this, 1); };
}

void TMultiSetupForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == kReleasePanel) {
    // Nothing of the object may be touched after this, hence the return at once.
    delete this;
    return;
  }
  // A finger on the panel goes to the key under it: the panel has no
  // sections or rows of a strip to take it instead.
  if (msg.Msg == ui::UM_TOUCHSCREEN) {
    ui::TForm::WndProc(msg);
    return;
  }
  TChannelForm::WndProc(msg);
}

TMultiSetupForm::~TMultiSetupForm() {
  // Covers a panel destroyed without CloseMultiSetup; after a regular close closed_ makes this
  // call do nothing.
  ClosePanel();
  // A newer panel may have opened before the posted message arrived, and its pointer must stay.
  if (MultiSetupForm == this) MultiSetupForm = nullptr;
}

// The high byte of an ID is its channel group. The static casts of Channel to tChannel below rely
// on this test.
bool TMultiSetupForm::IsMulti() const { return Channel && (Channel->ChannelID() >> 8) == cgMultis; }

uint32_t TMultiSetupForm::StripPosition(const TChannelForm& Form) {
  int surface = Form.Screen;
  if (surface < 0 || surface > kSurfaceCount) surface = -1;
  const int32_t slot = surface >= 1 ? SurfaceCurrentSlot(surface) : int32_t(uint32_t(uint8_t(surface)) << 16);
  // Packs the slot above an 8-bit strip number: slot 0x010203 and strip 5 give 0x01020305.
  // CreateMulti takes the two apart again, and reads 0 as no known position.
  return uint32_t(slot) << 8 | uint32_t(Form.nStrip);
}

void TMultiSetupForm::SetChannel(tConsoleList* aChannel) {
  // Must run first, since IsMulti looks at the Channel it sets.
  TChannelForm::SetChannel(aChannel);
  BuildingChannels.fill(0);
  BuildingChannelBankIDs.fill(0);
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  if (IsMulti() && ch) {
    BuildingMode = ch->DataRec.StereoMode;
    // Each member goes to the slot of its own index, and an index without a member leaves its slot
    // at 0.
    for (int i = 0; i < std::min(ch->GetMultiCount(), int(kSlots)); ++i)
      if (tChannel* m = ch->GetMultiMember(i)) BuildingChannels[size_t(i)] = m->ID();
  } else {
    BuildingMode = 0;
    if (aChannel) {
      // Opened from an input, that input is the first member, and its strip's position is kept so
      // that the new multi can take the strip over.
      BuildingChannels[0] = aChannel->ChannelID();
      if (SetupForm) BuildingChannelBankIDs[0] = StripPosition(*SetupForm);
    }
  }
  ShowBuildMode();
}

const tConsoleList* TMultiSetupForm::BuildingMulti() const { return IsMulti() ? Channel : nullptr; }

bool TMultiSetupForm::CanSelectChannel(const tConsoleList* aChannel) const {
  const auto* ch = dynamic_cast<const tChannel*>(aChannel);
  // The panel's own channel is refused: an input already fills slot 0, and a multi cannot be its
  // own member.
  if (!ch || aChannel == Channel) return false;
  if (ch->ID() < 0x0100 || ch->ID() > 0x04FF) return false;
  const uint16_t own = Channel ? Channel->ChannelID() : 0;
  // A channel of another multi is refused, while members of the multi being edited may be picked
  // again for another slot.
  return ch->DataRec.MultiChannelID == 0 || ch->DataRec.MultiChannelID == own;
}

// Picking works as a toggle: a channel already in a slot is taken out, and any other goes into the
// waiting slot. CanSelectChannel is not asked here, so the caller has to do it.
void TMultiSetupForm::SelectChannelForm(TChannelForm& Form) {
  if (!Form.Channel) return;
  const uint16_t id = Form.Channel->ChannelID();
  const int slots = MultiSlotCount(BuildingMode);
  int already = -1;
  for (int i = 0; i < slots; ++i)
    if (BuildingChannels[size_t(i)] == id) already = i;
  if (already >= 0) {
    BuildingChannels[size_t(already)] = 0;
    BuildingChannelBankIDs[size_t(already)] = 0;
    // The emptied slot becomes the waiting one, so the next pick replaces the channel.
    ActivateChannelSelection(already);
  } else if (SelectingIndex >= 0 && SelectingIndex < slots) {
    BuildingChannels[size_t(SelectingIndex)] = id;
    BuildingChannelBankIDs[size_t(SelectingIndex)] = StripPosition(Form);
    // Moves on slot by slot and ends after the last: in mode 3, filling slot 1 leads to slot 2,
    // and filling slot 2 ends the selection with -1.
    ActivateChannelSelection(SelectingIndex + 1 < slots ? SelectingIndex + 1 : -1);
  }
  ShowMembers();
  CheckOKEnabled();
}

void TMultiSetupForm::ShowBuildMode() {
  std::string prefix;
  if (IsMulti()) {
    std::string name = ChannelShortName(cgMultis);
    // A name of several words gets a space before the number, while a single word has the number
    // joined to it.
    if (name.find(' ') != std::string::npos) name += ' ';
    const auto* ch = static_cast<const tChannel*>(Channel);
    std::string number = std::to_string(ch->DataRec.nLogicalChannel);
    if (number.size() < 2) number = "0" + number;
    prefix = name + number + " - ";
  }
  if (BuildingMode == 0) {
    TypeLabel->SetCaption(prefix + "(none)");
    SelectTypeLabel->SetCaption("Please select type of Multi");
    for (tKXButton32* b : ModeButtons) b->SetVisible(true);
    ClearMultiButton->SetVisible(false);
    ClearMultiMemberButton->SetVisible(false);
    AutoPFLButton->SetVisible(false);
    DeleteMultiButton->SetVisible(IsMulti());
  } else {
    TypeLabel->SetCaption(prefix + (BuildingMode == 1 ? std::string("multi-input") : MultiModeName(BuildingMode)));
    SelectTypeLabel->SetCaption("");
    for (tKXButton32* b : ModeButtons) b->SetVisible(false);
    // Let up here, so that a delete key pressed earlier is not still down if "clear all" brings it
    // back.
    DeleteMultiButton->SetValue(0);
    DeleteMultiButton->SetVisible(false);
    ClearMultiButton->SetVisible(SelectingIndex < 0);
    ClearMultiMemberButton->SetVisible(SelectingIndex < 0);
    AutoPFLButton->SetVisible(SelectingIndex < 0);
  }
  // The leave and remove keys give way to the delete key, which shows only for a multi without a
  // mode.
  const bool surfaceChoice = !DeleteMultiButton->Visible();
  LeaveChannelsButton->SetVisible(surfaceChoice);
  RemoveChannelsButton->SetVisible(surfaceChoice);
  LeaveRemoveLabel->SetVisible(surfaceChoice);
  SelectMessageLabel->SetVisible(SelectingIndex >= 0);
  ShowMembers();
}

void TMultiSetupForm::BindSlotLabel(int Slot) {
  tKXLabel32* l = ChannelSelectLabels[size_t(Slot)];
  // Drops the previous channel's controller first, as the slot may have changed hands or become
  // empty.
  DisconnectControl(l);
  const tChannel* ch = ChannelOf(BuildingChannels[size_t(Slot)]);
  if (!ch) {
    l->SetMessageHeader(0);
    l->SetCaption("");
    return;
  }
  // The header takes the low byte of the ID as channel and the high byte as group: 0x0103 gives
  // 0x03 and 0x01.
  ReconnectControl(l, StripHeader(kLabelParameter, kLabelModule, uint8_t(ch->ID()), uint8_t(ch->ID() >> 8)));
  // When no controller was found to feed the label, it shows the title as fixed text.
  if (!BoundController(l)) l->SetCaption(ch->Title());
}

void TMultiSetupForm::ShowMembers() {
  const int slots = MultiSlotCount(BuildingMode);
  for (int i = 0; i < kSlots; ++i) {
    tKXButton32* b = ChannelSelectButtons[size_t(i)];
    tKXLabel32* l = ChannelSelectLabels[size_t(i)];
    if (i < slots) {
      b->SetCaption(MultiSlotCaption(BuildingMode, i));
      b->SetVisible(true);
      // From an input's screen slot 0 is that input; a multi's own strip
      // may change every slot.
      b->SetEnabled(i != 0 || IsMulti());
      l->SetVisible(true);
      BindSlotLabel(i);
    } else {
      b->SetVisible(false);
      // A hidden label is unbound as well, so that it does not stay tied to a channel that is no
      // longer shown.
      DisconnectControl(l);
      l->SetMessageHeader(0);
      l->SetCaption("");
      l->SetVisible(false);
    }
  }
}

// Makes slot n the waiting one, or ends the selection when n is negative. Besides the panel's own
// keys this switches the input tallies and the LCD function of every surface form, so each way out
// of a selection has to come through here.
void TMultiSetupForm::ActivateChannelSelection(int n) {
  for (int i = 0; i < kSlots; ++i) ChannelSelectButtons[size_t(i)]->SetValue(i == n ? 1 : 0);
  // Set before SetCopyButtons, which reads it to decide whether any tally lights.
  SelectingIndex = n;
  SetCopyButtons();
  if (n < 0) {
    SelectTypeLabel->SetCaption(BuildingMode == 0 ? "Please select type of Multi" : "");
    SelectMessageLabel->SetVisible(false);
    const bool building = BuildingMode != 0;
    ClearMultiButton->SetVisible(building);
    ClearMultiMemberButton->SetVisible(building);
    AutoPFLButton->SetVisible(building);
    // Only surfaces still on function 15 go back; one that was switched elsewhere meanwhile keeps
    // its function.
    for (int s = 1; s <= kSurfaceCount; ++s)
      if (tSurfaceForm* f = SurfaceFormOf(s); f && f->LCDFunction == 15) f->SwitchSurfaceLCDFunction(f->PrevLCDFunction);
  } else {
    std::string text = "Please select the " + MultiSlotCaption(BuildingMode, n);
    if (BuildingMode == 1) text += Ordinal(n);
    SelectTypeLabel->SetCaption(text);
    SelectMessageLabel->SetVisible(true);
    ClearMultiButton->SetVisible(false);
    ClearMultiMemberButton->SetVisible(false);
    AutoPFLButton->SetVisible(false);
    // Surfaces already on 15 are skipped, so 15 is not recorded as the function to return to. The
    // earlier function is stored only when the switch took effect.
    for (int s = 1; s <= kSurfaceCount; ++s)
      if (tSurfaceForm* f = SurfaceFormOf(s); f && f->LCDFunction != 15) {
        const int back = f->LCDFunction;
        f->SwitchSurfaceLCDFunction(15);
        if (f->LCDFunction == 15) f->PrevLCDFunction = back;
      }
  }
}

// Lights the tally of the picked inputs while a slot is waiting and clears it otherwise. IDs are
// compared by their low byte alone, so a picked 0x0203 lights the channel of the first input group
// whose low byte is 0x03.
void TMultiSetupForm::SetCopyButtons() {
  const tGroup* inputs = tConsole::FindGroup(cgInputs1);
  if (!inputs) return;
  for (int32_t i = 0; i < inputs->Count(); ++i) {
    tChannel* ch = inputs->Channel(i);
    tFaderModule* fader = FaderOf(ch);
    tController* tally = fader ? fader->FindController(0, kTallyParameter) : nullptr;
    if (!tally) continue;
    bool picked = false;
    if (SelectingIndex >= 0)
      for (uint16_t id : BuildingChannels)
        if (id && uint8_t(id) == uint8_t(ch->ID())) picked = true;
    const float v = picked ? 1.0f : 0.0f;
    // Written only on a change, so that repeated calls send no output that is already there.
    if (tally->OutputValue != v) tally->SetOutputValue(true, true, v);
  }
}

// Without a mode OK makes sense only for a multi, which then loses its members. Multi-input needs
// the first two slots filled and the other modes need all of theirs, so 5.1 waits for six
// channels.
void TMultiSetupForm::CheckOKEnabled() {
  bool ok = false;
  if (BuildingMode == 0)
    ok = IsMulti();
  else if (BuildingMode == 1)
    ok = BuildingChannels[0] && BuildingChannels[1];
  else {
    ok = MultiSlotCount(BuildingMode) > 0;
    for (int i = 0; i < MultiSlotCount(BuildingMode); ++i) ok = ok && BuildingChannels[size_t(i)] != 0;
  }
  OKButton->SetEnabled(ok);
}

void TMultiSetupForm::RemoveBlankBuildingChannels() {
  // Moves the filled slots down in place and keeps their order: A, 0, B becomes A, B, 0.
  size_t to = 0;
  for (size_t from = 0; from < BuildingChannels.size(); ++from)
    if (BuildingChannels[from]) BuildingChannels[to++] = BuildingChannels[from];
  for (; to < BuildingChannels.size(); ++to) BuildingChannels[to] = 0;
}

// Releases the old members or creates the multi, then writes each new member, and sends the mode
// last. It returns false only before any membership has changed. With mode 0 there are no slots,
// so an existing multi simply loses its members, which a deletion afterwards requires.
bool TMultiSetupForm::CreateMulti() {
  if (!TheConsole || !CommandList) return false;
  const int slots = MultiSlotCount(BuildingMode);
  // Every channel that is to join is checked before anything changes: a
  // refused creation leaves the old members where they were, joins no one
  // and tells the peers nothing.
  for (int k = 0; k < slots; ++k)
    if (const uint16_t id = BuildingChannels[size_t(k)]) {
      tFaderModule* fader = FaderOf(ChannelOf(id));
      if (!fader || !fader->MultiChannelControl) return false;
    }
  const int maxMode = TheConsole->MaxSurroundMode();
  uint16_t kept = 0;
  uint16_t multiID = 0;
  const bool existing = IsMulti();
  if (existing) {
    auto* multi = static_cast<tChannel*>(Channel);
    multiID = multi->ID();
    // Goes from the last member down, so the indexes still to come lie below the one just
    // released.
    for (int i = multi->GetMultiCount() - 1; i >= 0; --i) {
      tChannel* m = multi->GetMultiMember(i);
      if (!m) continue;
      // Notes the members that keep both mode and slot, whose link and panner settings are then
      // left alone below. Members 0 and 2 unchanged give 5.
      if (multi->DataRec.StereoMode == BuildingMode && i < kSlots && BuildingChannels[size_t(i)] == m->ID() && i <= 15)
        kept = uint16_t(kept | 1u << i);
      if (tFaderModule* f = FaderOf(m); f && f->MultiChannelControl) f->MultiChannelControl->SetFromSurfaceNow(false, 0);
    }
  } else {
    multiID = TheConsole->GetNewMultiID();
    // An ID of 0 means that none is free.
    if (multiID == 0) {
      ShowWarning("Cannot create Multi\r\nThe maximum number of Multis are in use", Screen);
      return false;
    }
    CommandList->Execute(kMultiCommand, kMultiCreate, multiID, BuildingMode, true);
  }
  RemoveBlankBuildingChannels();
  // Read after the old members were released. The two lowest free numbers are taken: with 1 and 3
  // in use, linkA is 2 and linkB is 4.
  const tSet256 used = TheConsole->GetMultiChannelLinksUsed();
  int linkA = 0, linkB = 0;
  for (int n = 1; n <= 255 && !linkA; ++n)
    if (!used.test(size_t(n))) linkA = n;
  for (int n = linkA + 1; linkA && n <= 255 && !linkB; ++n)
    if (!used.test(size_t(n))) linkB = n;
  // With no free number left, 1 and 2 are shared with other multis; with just one free, linkB
  // falls back to 1.
  if (!linkA) linkA = 1, linkB = 2;
  else if (!linkB) linkB = 1;

  for (int k = 0; k < slots; ++k) {
    const uint16_t id = BuildingChannels[size_t(k)];
    if (!id) continue;
    tChannel* ch = ChannelOf(id);
    // Needs no null test, because the check at the top found a fader module with a multi switch
    // for each of these channels.
    tFaderModule* fader = FaderOf(ch);
    const std::string leg = MultiSlotLeg(BuildingMode, k);
    // A channel leaves its gang before it joins the multi.
    if (ch->DataRec.GangMember)
      if (tController* gang = fader->FindController(0, ci::fader::Gang)) gang->SetFromSurfaceNow(false, 0);
    if (!(kept & 1u << k)) {
      // LCR links all three legs. LCRS links only L with R, and 5.1 adds Sl with Sr on the second
      // number. Every other leg, and all of multi-input, gets 0, which is no link.
      int link = 0;
      if (BuildingMode == 1)
        link = 0;
      else if (BuildingMode < 4)
        link = linkA;
      else if (leg == "L" || leg == "R")
        link = linkA;
      else if (BuildingMode == 6 && (leg == "Sl" || leg == "Sr"))
        link = linkB;
      if (tController* c = fader->FindController(0, ci::fader::Link)) c->SetFromSurface(false, float(link));
      tModule* panner = BuildingMode > 1 ? ch->FindModule(mtPanner, 0) : nullptr;
      if (panner) {
        // With LibraryDefault the controller's own default replaces Value, provided it has a
        // library entry.
        auto set = [panner](uint8_t Parameter, float Value, bool LibraryDefault) {
          if (tController* c = panner->FindController(0, Parameter))
            c->SetFromSurface(false, LibraryDefault && c->Lib ? c->Lib->DefaultValue : Value);
        };
        // L and Sl are panned to -1, R and Sr to 1, and the remaining legs take the default.
        const bool left = leg == "L" || leg == "Sl", right = leg == "R" || leg == "Sr";
        set(ci::panner::Pan, left ? -1.0f : 1.0f, !left && !right);
        set(ci::panner::LCRBlend, 1.0f, false);
        // Front and back are set only if the console's surround mode allows them: L, C and R go to
        // 0, the surround legs to 1, and LFE takes the default.
        if (BuildingMode > 3 && maxMode > 3) {
          const bool front = leg == "L" || leg == "C" || leg == "R", back = !leg.empty() && leg[0] == 'S';
          set(ci::panner::FrontBack, back ? 1.0f : 0.0f, !front && !back);
        }
        if (BuildingMode > 4 && maxMode > 4) set(ci::panner::LFERoute, leg == "LFE" ? 1.0f : 0.0f, false);
      }
    }
    fader->MultiChannelControl->SetFromSurfaceNow(false, MembershipValue(multiID, k));

    // The strips on the surface: the first member's strip takes the new
    // multi; with "remove" every member's strip empties.
    const bool remove = RemoveChannelsButton->Value() != 0;
    const uint32_t pos = BuildingChannelBankIDs[size_t(k)];
    // A position of 0 belongs to no strip and is passed over.
    if (pos && ((k == 0 && !existing) || remove)) {
      const int32_t slot = int32_t(pos) >> 8;
      const int strip = int(pos & 0xFF);
      const int bank = LayoutBankAt(slot);
      const tChannelBankRec* rec = ChannelBanks ? ChannelBanks->Bank(bank) : nullptr;
      // The strip may have been given another channel since the pick, so it is emptied only if its
      // bank still holds this member.
      if (rec && strip >= 1 && strip <= kBankStrips && rec->ChannelIDs[size_t(strip - 1)] == id) {
        const uint32_t next = k + 1 < slots ? BuildingChannelBankIDs[size_t(k + 1)] : 0;
        // True for a member that is neither first nor last when the next one lies in the same
        // slot; strip 5 is then sent as 0x10005.
        const bool defer = k != 0 && k != slots - 1 && next && (next >> 8) == (pos >> 8);
        CommandList->Execute(kFaderBankCommand, kUnassignFader, slot, strip + (defer ? 0x10000 : 0), true);
      }
      // The value holds the multi's ID in the upper half and one bit for the strip: multi 0x1203
      // on strip 5 is 0x12030020.
      if (k == 0 && !existing)
        CommandList->Execute(kFaderBankCommand, kAssignFader, slot, int32_t((uint32_t(multiID) << 16) + (1u << strip)),
                             true);
    }
  }
  // Sent after the members have joined, because its handler checks the member on top against the
  // member count and binds the strips again.
  CommandList->Execute(kMultiCommand, kMultiMode, multiID, BuildingMode, true);
  return true;
}

void TMultiSetupForm::ModeButtonTouched(int Mode) {
  BuildingMode = uint8_t(Mode);
  ShowBuildMode();
  // An input's panel starts at slot 1, since slot 0 is the input itself; a multi's panel starts at
  // slot 0.
  ActivateChannelSelection(IsMulti() ? 0 : 1);
  CheckOKEnabled();
}

void TMultiSetupForm::SlotButtonTouched(int Slot) {
  tKXButton32* b = ChannelSelectButtons[size_t(Slot)];
  // Touching the waiting slot ends the selection. With "clear" down a touch empties the slot, and
  // otherwise the slot becomes the waiting one.
  if (Slot == SelectingIndex) {
    ActivateChannelSelection(-1);
  } else if (ClearMultiMemberButton->Value() != 0) {
    BuildingChannels[size_t(Slot)] = 0;
    BuildingChannelBankIDs[size_t(Slot)] = 0;
    // The key latched down with the touch, so it has to be let up by hand.
    b->SetValue(0);
    ShowMembers();
  } else {
    ActivateChannelSelection(Slot);
  }
  CheckOKEnabled();
}

void TMultiSetupForm::ClearAllTouched() {
  // Without a mode the panel has no slots. On a multi's panel OK then releases every member, while
  // on an input's panel it stays disabled until a mode is chosen.
  BuildingMode = 0;
  ActivateChannelSelection(-1);
  ShowBuildMode();
  CheckOKEnabled();
}

void TMultiSetupForm::LeaveRemoveChanged(bool RemoveOn) {
  RemoveChannelsButton->SetValue(RemoveOn ? 1 : 0);
  LeaveChannelsButton->SetValue(RemoveOn ? 0 : 1);
}

void TMultiSetupForm::OKTouched() {
  if (!OKButton->Enabled()) return;
  // A refused creation leaves the panel open with its choices intact.
  if (!CreateMulti()) return;
  // Worked out, like the ID below, before closing, because ClosePanel resets the mode and the
  // channel.
  const bool deleting = BuildingMode == 0 && DeleteMultiButton->Value() != 0 && IsMulti();
  const uint16_t id = Channel ? Channel->ChannelID() : 0;
  // The multi's own strip is about to close with it.
  if (deleting) SetupForm = nullptr;
  CloseMultiSetup();
  // Runs after the panel has let the channel go. The multi is empty by now, as DeleteMultiChannel
  // demands, since CreateMulti ran with mode 0.
  if (deleting && CommandList) CommandList->Execute(kMultiCommand, kMultiDelete, id, 0, true);
}

void TMultiSetupForm::CancelTouched() { CloseMultiSetup(); }

void TMultiSetupForm::ClosePanel() {
  if (closed_) return;
  // Set before the work starts, so a call that comes back here during the closing returns at once.
  closed_ = true;
  // Cleared before the selection ends, so that ActivateChannelSelection hides the clear and PFL
  // keys instead of showing them. That call also gives the surfaces their LCD function back and
  // puts the tallies out.
  BuildingMode = 0;
  for (tKXLabel32* l : ChannelSelectLabels) DisconnectControl(l);
  ActivateChannelSelection(-1);
  entry_.Close();
  SetChannel(nullptr);
}

TMultiSetupForm* OpenMultiSetup(TChannelForm& Opener, tConsoleList* Channel) {
  // Closes the panel that may be open, so that MultiSetupForm never has to stand for two.
  CloseMultiSetup();
  auto* form = new TMultiSetupForm(&Opener);
  if (form->Left() < 0) form->SetLeft(1);
  MultiSetupForm = form;
  form->SetChannel(Channel ? Channel : Opener.Channel);
  // SetChannel does not touch the OK key, so its first state is set here.
  form->CheckOKEnabled();
  OpenPanels().Opened<IMultiSetupPanel>(form);
  form->Show();
  return form;
}

void CloseMultiSetup() {
  TMultiSetupForm* form = MultiSetupForm;
  if (!form) return;
  // Cleared first, so that a nested close finds no panel and the one being closed no longer counts
  // as open.
  MultiSetupForm = nullptr;
  form->ClosePanel();
  form->Hide();
  // The panel may be closing from one of its own keys: it goes once that
  // key's handling is over.
  sys::PostMessage(form->Handle(), kReleasePanel, 0, 0);
}

void InstallMultiSetup() {
  // Static because the panel registry is handed its address, which has to stay valid after this
  // function returns.
  static tMultiSetupOpener opener;
  OpenPanels().Opened<IMultiSetupOpener>(&opener);
}
