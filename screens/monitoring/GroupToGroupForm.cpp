/*
 * Shows one leg of a group's feed matrix as rows of buttons and turns presses and encoder moves
 * into commands. Choosing a channel runs down a chain: the source is taken, its first leg picked,
 * and every button repainted from that leg's nodes. Edits do not write the nodes here; they go
 * through the command list, whose handlers change the model and call the panel back to redraw. The
 * trim rotary serves whichever button is picked and may borrow a strip's encoder, which has to be
 * handed back when the panel closes or is destroyed.
 */
#include "screens/monitoring/GroupToGroupForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/ConfirmForms.h"
#include "console/SessionLoad.h"
#include "console/commands/CommandManager.h"
#include "core/engine/AudioEngine.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Group.h"
#include "core/model/response/ResponseCurves.h"
#include "core/modules/FeedMatrix.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/FeedButtons.h"
#include "screens/monitoring/UpMixPresets.h"
#include "screens/monitoring/UpMixPresetsForm.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr gfx::TColor kGroupToGroupWhite = 0xFFFFFF;
// The picked leg's marker and the adjusted node's frame (0x00BBGGRR).
constexpr gfx::TColor kGroupToGroupMarker = 0x00C0FF, kSelectColour = 0x00E0FF;
// The ring of the strip's encoder while it trims.
constexpr uint32_t kTrimRingColour = 0xFFFF;
// The encoder row of a strip that the trim takes.
constexpr int kTrimRow = 1;

// Leg buttons from the top: which leg each shows, by source width. Widths
// 5 and 7 show each of their legs once: 5.0 as 5.1 without its LFE, 6.1 as
// 7.1 with its back centre where 7.1 has the LFE.
constexpr int kLegOrder[9][6] = {{0},
                                 {0},
                                 {0, 1},
                                 {0, 1, 2},
                                 {0, 2, 1, 3},
                                 {0, 2, 1, 3, 4},
                                 {0, 2, 1, 5, 3, 4},
                                 {0, 4, 2, 3, 5, 6},
                                 {0, 4, 2, 7, 5, 6}};
// The legs' long names by source width (a mono group's one leg has none);
// the short ones are the channel's own.
const char* const kLongNames[9][8] = {{},
                                      {},
                                      {"LEFT", "RIGHT"},
                                      {"LEFT", "CENTRE", "RIGHT"},
                                      {"LEFT", "CENTRE", "RIGHT", "SURROUND"},
                                      {"LEFT", "CENTRE", "RIGHT", "S-LEFT", "S-RIGHT"},
                                      {"LEFT", "CENTRE", "RIGHT", "S-LEFT", "S-RIGHT", "LFE"},
                                      {"LEFT", "CENTRE", "RIGHT", "S-LEFT", "S-RIGHT", "B-LEFT", "B-RIGHT"},
                                      {"LEFT", "CENTRE", "RIGHT", "S-LEFT", "S-RIGHT", "B-LEFT", "B-RIGHT", "LFE"}};

// The gains a feed button names in white; any other shows its dB in black.
struct tNamedGain {
  // Compared for exact equality, so only this very value earns its text.
  float Gain;
  const char* Text;
};
constexpr tNamedGain kNamedGains[] = {
    {0.0f, "OFF"},     {1.0f, "0dB"},     {0.8913f, "-1"},  {0.8414f, "-1.5"}, {0.7943f, "-2"},   {0.7079f, "-3"},
    {0.5957f, "-4.5"}, {0.5012f, "-6"},   {0.4467f, "-7"},  {0.3981f, "-8"},   {0.3548f, "-9"},   {0.3162f, "-10"},
    {0.2511f, "-12"},  {0.2371f, "-12.5"}, {0.2239f, "-13"}, {0.1778f, "-15"},  {0.1585f, "-16"},  {0.1259f, "-18"},
};

// Layout.
constexpr int kLegLeft = 22, kLegTop = 76, kLegPitch = 42, kLegWidth = 56, kLegHeight = 34;
// A pitch of 62 leaves 6 between buttons 56 wide, just room for a frame that stands out 3 on each
// side.
constexpr int kRowLabelLeft = 100, kGridLeft = 170, kColumnPitch = 62, kFeedWidth = 56, kFeedHeight = 32;
constexpr int kGridTop = 100, kRowPitch = 40;
// Five rows from 100 at a pitch of 40 end at 100 + 160 + 32 = 292, which keeps the foot keys clear
// of them.
constexpr int kFootTop = 312;
constexpr int kListLeft = 548, kListTop = 76;

tKXLabel32* PanelText(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Left, int Top,
                    int Width, bool Centre = false) {
  auto* l = NewControl<tKXLabel32>(Parent, Name, Left, Top, Width, 16);
  l->SetCaption(Text);
  l->Font.Color = kGroupToGroupWhite;
  l->SetBorderSize(0);
  l->SetColor(gfx::clNone);
  if (Centre) {
    l->SetAlignment(ui::TAlignment::taCenter);
    l->SetTextLeft(0);
  }
  return l;
}

// Whether a control still stands on a form: a strip form may have made its
// controls anew since the trim took its encoder.
bool OwnsControl(const ui::TComponent* Form, const ui::TComponent* Control) {
  // Searches the form's components to any depth and compares addresses only. Control may already
  // be freed, so it must not be looked into; Form has to be alive, which FormStillStands settles
  // beforehand.
  if (!Form || !Control) return false;
  for (int i = 0; i < Form->ComponentCount(); ++i) {
    const ui::TComponent* c = Form->Components(i);
    if (c == Control || OwnsControl(c, Control)) return true;
  }
  return false;
}

// The strip screen or panel a control stands on.
TChannelForm* FormOwning(ui::TComponent* Control) {
  // Climbs the owners, so the control has to be alive; that is why it is asked when the encoder is
  // taken and not when it is given back. A null control gives null.
  for (ui::TComponent* c = Control; c; c = c->Owner())
    if (auto* f = dynamic_cast<TChannelForm*>(c)) return f;
  return nullptr;
}

}  // namespace

// Whether a form is one of the surface's strip screens or panels still
// open: only then may it be looked into, a closed one being gone.
bool TGroupToGroupForm::FormStillStands(const tSurfaceAssignRec& Surface, const TChannelForm* Form) const {
  // Compares addresses without looking into Form, which may be gone. The panels are looked up for
  // boundWS_, so this has to run before that is reset.
  if (!Form) return false;
  for (const TChannelForm* s : Surface.StripForms)
    if (s == Form) return true;
  for (int k = int(tStripPanel::Setup); k <= int(tStripPanel::VorneDynamics); ++k)
    if (ScreenPanel(boundWS_, tStripPanel(k)) == Form) return true;
  return false;
}

// ---- Creation ----

TGroupToGroupForm::TGroupToGroupForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "GroupToGroupForm", (1024 - kWidth) / 2, (768 - kHeight) / 2, kWidth, kHeight),
      GainUpdateTimer(std::make_unique<sys::TTimer>()),
      OutputQueueUsed([] { return int(Engine_OutputQueueUsed()); }) {
  SetTitle("Group to Group UpMix/DownMix");
  CloseButton->OnChange = [this](ui::TObject*) { ClosePanel(); };

  PanelText(this, "SignalHeading", "signal", 10, 40, 80, true);
  PanelText(this, "DestHeading", "dest", 10, 56, 80, true);
  SignalIndicator = NewControl<tKXBevel32>(this, "SignalIndicator", 10, kLegTop, 8, kLegHeight);
  SignalIndicator->SetColor(kGroupToGroupMarker);
  for (int p = 0; p < 6; ++p) {
    tKXButton32* b = NewFeedPanelKey(this, "SignalButton" + std::to_string(p + 1), "", kLegLeft,
                                     kLegTop + p * kLegPitch, kLegWidth, kLegHeight, true);
    // The key's position from the top, not its leg; LegAt turns one into the other.
    b->HelpContext = p;
    b->OnChange = [this, b](ui::TObject*) { SignalButtonChange(b); };
    SignalButtons[size_t(p)] = b;
  }

  FeedsLabel = PanelText(this, "FeedsLabel", "group feeds", kRowLabelLeft, 40, 120);
  SignalNameLabel = PanelText(this, "SignalNameLabel", "", kGridLeft + 2 * kColumnPitch, 40, 140);
  SignalNameLabel->Font.Style = 1;
  PanelText(this, "DestSignalHeading", "dest signal", kGridLeft, 58, 6 * kColumnPitch - 6, true);
  for (int c = 0; c < 6; ++c)
    PanelText(this, std::string("Column") + kFeedColumnCaptions[c], kFeedColumnCaptions[c],
              kGridLeft + c * kColumnPitch, 78, kFeedWidth, true);
  AdjustSelectBevel = NewControl<tKXBevel32>(this, "AdjustSelectBevel", 0, 0, kFeedWidth + 6, kFeedHeight + 6);
  AdjustSelectBevel->SetColor(kSelectColour);
  AdjustSelectBevel->SetVisible(false);
  for (size_t r = 0; r < std::size(kFeedButtonRows); ++r) {
    const tFeedButtonRow& row = kFeedButtonRows[r];
    const int top = kGridTop + int(r) * kRowPitch;
    PanelText(this, std::string(row.Caption) + "Label", row.Caption, kRowLabelLeft, top + 8, 64);
    NewFeedButtonRow(this, row, kGridLeft, top, kColumnPitch, kFeedWidth, kFeedHeight,
                     [this](tKXButton32* b) { FeedButtonChange(b); }, FeedButtons);
  }

  FeedDefaultsButton = NewFeedPanelKey(this, "FeedDefaultsButton", "defaults", kRowLabelLeft, kFootTop, 100, 30, false);
  FeedDefaultsButton->OnChange = [this](ui::TObject*) { FeedDefaultsButtonChange(); };
  FeedDefaultsButton->OnRelease = [this](ui::TObject*) { FeedDefaultsButton->SetValue(0); };
  FeedsDefaultAllButton =
      NewFeedPanelKey(this, "FeedsDefaultAllButton", "default all", kRowLabelLeft, kFootTop + 36, 100, 30, true);
  FeedsDefaultAllButton->OnChange = [this](ui::TObject*) { FeedsDefaultAllButtonChange(); };
  AdjustLevelsButton =
      NewFeedPanelKey(this, "AdjustLevelsButton", "adjust levels", kRowLabelLeft + 112, kFootTop, 100, 30, true);
  AdjustLevelsButton->OnChange = [this](ui::TObject*) { AdjustLevelsButtonChange(); };
  AdjustGain = NewControl<tRotary32>(this, "AdjustGain", kRowLabelLeft + 224, kFootTop - 2, 48, 48);
  // The curve and the centre are set before the handlers are attached, so setting up raises no
  // trim change.
  SetUpFeedTrim(AdjustGain);
  AdjustGain->OnChange = [this](ui::TObject*) { AdjustGainChange(); };
  AdjustGain->OnValueChange = [this](ui::TObject*) { AdjustGainChange(); };
  AdjustGain->OnTouch = [this](ui::TObject*) { AdjustGainTouch(); };
  AdjustGainReadout = PanelText(this, "AdjustGainReadout", "0.0", kRowLabelLeft + 276, kFootTop + 6, 44);
  AdjustGainUnits = PanelText(this, "AdjustGainUnits", "trim dB", kRowLabelLeft + 276, kFootTop + 24, 56);

  CopyFromGroupButton =
      NewFeedPanelKey(this, "CopyFromGroupButton", "    copy from", kListLeft - 118, kFootTop, 110, 30, true);
  CopyFromGroupButton->SetAlignment(ui::TAlignment::taLeftJustify);
  CopyFromGroupButton->OnChange = [this](ui::TObject*) { CopyFromGroupButtonChange(); };
  UpMixPresetsButton =
      NewFeedPanelKey(this, "UpMixPresetsButton", "presets", kListLeft - 118, kFootTop + 36, 110, 30, true);
  UpMixPresetsButton->OnChange = [this](ui::TObject*) { UpMixPresetsButtonChange(); };
  ButtonListFrame = new TButtonListFrame(this);
  ButtonListFrame->Name = "ButtonListFrame";
  ButtonListFrame->SetParent(this);
  ButtonListFrame->SetBounds(kListLeft, kListTop, 104, 6 * TButtonListFrame::kButtonPitch + 8);
  ButtonListFrame->SetVisible(false);

  GainUpdateTimer->SetInterval(kGainUpdateMs);
  GainUpdateTimer->SetEnabled(false);
  GainUpdateTimer->SetOnTimer([this] { GainUpdateTimerEvent(); });

  SetAdjustLevelsVisible(false);
  // Comes last, once every control that a redraw may touch exists.
  AddGroupToGroupView(this);
}

TGroupToGroupForm::~TGroupToGroupForm() {
  RemoveGroupToGroupView(this);
  // A presets panel this panel called must not keep its key.
  if (TUpMixPresetsForm* presets = UpMixPresetsForm(); presets && presets->CallingButton == UpMixPresetsButton) {
    presets->CallingButton = nullptr;
    presets->ClosePanel();
  }
  // A panel destroyed without ClosePanel gives back here what it holds; closed_ keeps that from
  // happening a second time.
  if (!closed_) {
    CloseFeedConfirm(DefaultConfirmForm);
    AssignAdjustGain(nWS, false);
    if (auto closed = std::move(OnClosed)) closed();
  }
}

// ---- Names and captions ----

int TGroupToGroupForm::LegAt(int Width, int Position) {
  // There are only six keys, so wider sources are cut to six positions. In a 5.1 source position 3
  // shows leg 5, the LFE, and position 4 shows leg 3, the left surround. The answer is -1 outside
  // the range.
  if (Width < 1 || Width > 8 || Position < 0 || Position >= std::min(Width, 6)) return -1;
  return kLegOrder[Width][Position];
}

std::string TGroupToGroupForm::ShortLegName(int Width, int Leg) {
  if (Width <= 1) return {};
  return StereoLegName(uint8_t(Width), Leg);
}

std::string TGroupToGroupForm::LongLegName(int Width, int Leg) {
  if (Width <= 1 || Width > 8 || Leg < 0 || Leg >= Width) return {};
  return kLongNames[Width][Leg];
}

// The match is exact: 0.5012 is listed and reads "-6" in white, while 0.5 is not and reads "-6.0"
// in black. Off is in the table too, so a gain of 0 is not turned into dB.
std::string TGroupToGroupForm::GainCaption(float Gain, bool& Listed) {
  for (const tNamedGain& n : kNamedGains)
    if (Gain == n.Gain) {
      Listed = true;
      return n.Text;
    }
  Listed = false;
  return FeedTrimText(GainToDB(Gain));
}

// ---- Showing ----

void TGroupToGroupForm::SetChannel(tChannel* aChannel) {
  if (!aChannel) return;
  // Set before the source, because SetGroupSource goes on to address the presets panel by this ID.
  ChannelID = aChannel->ID();
  if (ChannelTypeOf(aChannel->ID()) == cgGroupOutputs) {
    SetGroupSource(aChannel->BussToBussMatrix);
    SetTitle("Group " + std::to_string(aChannel->ChannelNumber() + 1) + " to Group UpMix/DownMix");
  }
  // A list left open would still offer the groups that suited the former channel's width.
  ButtonListFrame->SetVisible(false);
  CopyFromGroupButton->SetValue(0);
}

void TGroupToGroupForm::SetGroupSource(tAudioSource* aSource) {
  GroupSource = aSource;
  if (!aSource) return;
  const int w = aSource->Count();
  for (int p = 0; p < 6; ++p) {
    tKXButton32* b = SignalButtons[size_t(p)];
    b->SetCaption(ShortLegName(w, LegAt(w, p)));
    // A stereo source shows two keys; sources of six legs or more show all six.
    b->SetVisible(p < w);
  }
  PositionUpMixPresets();
  ChangeSignal(0);
}

void TGroupToGroupForm::ChangeSignal(int aSignal) {
  // The check covers the first call, when no key may be lit yet.
  if (CurrentSignal >= 0 && CurrentSignal < 6) SignalButtons[size_t(CurrentSignal)]->SetValue(0);
  CurrentSignal = aSignal;
  const bool shown = aSignal >= 0 && aSignal < 6 && GroupSource;
  SignalIndicator->SetVisible(shown);
  SignalNameLabel->SetVisible(shown);
  // Without a source or a valid position the matrix is cleared too, so every feed button reads
  // "OFF".
  if (!shown) {
    ChangeMatrix(nullptr);
    return;
  }
  tKXButton32* b = SignalButtons[size_t(aSignal)];
  b->SetValue(1);
  SignalIndicator->SetBounds(SignalIndicator->Left(), b->Top(), SignalIndicator->Width(), SignalIndicator->Height());
  const int w = GroupSource->Count();
  const int leg = LegAt(w, aSignal);
  SignalNameLabel->SetCaption(LongLegName(w, leg));
  ChangeMatrix(GroupSource->GetFeedMatrix(leg));
}

void TGroupToGroupForm::ChangeMatrix(tFeedMatrix* aMatrix) {
  CurrentMatrix = aMatrix;
  for (auto& row : FeedButtons)
    for (tKXButton32* b : row)
      if (b) UpdateFeedButton(b);
  // The picked button stays the same across legs, but its node now belongs to another leg, so the
  // rotary has to be set again to that node's trim.
  if (aMatrix) SetCurrentFeedButton(CurrentFeedButton);
}

void TGroupToGroupForm::UpdateFeedButton(tKXButton32* Button) {
  if (!Button) return;
  ShowFeedNode(Button, CurrentMatrix);
  // Only the adjusted button has a say in the readout; repainting any other leaves it alone.
  if (CurrentMatrix && Button == CurrentFeedButton)
    AdjustGainReadout->SetCaption(FeedTrimText(AdjustGain->CurveValue()));
}

float TGroupToGroupForm::TrimReference() const {
  return FeedTrimReference(CurrentMatrix, CurrentFeedButton, ForSolo());
}

void TGroupToGroupForm::SetCurrentFeedButton(tKXButton32* Button) {
  // The first node is the one adjusted until another is picked.
  if (!Button) Button = FeedButtons[1][0];
  FrameFeedButton(AdjustSelectBevel, Button);
  CurrentFeedButton = Button;
  if (CurrentMatrix) {
    // Moving the rotary raises its change event. Without this flag AdjustGainChange would send the
    // trim straight back as a command, and a node standing 3.1 dB under its reference would be
    // rewritten at 3.0 merely by being picked.
    SettingValues = true;
    LastGainValue = FeedTrimOf(CurrentMatrix->GetNodeGain(int(Button->Tag >> 8), int(Button->Tag & 0xFF)),
                               TrimReference());
    if (AdjustGain->CurveValue() != LastGainValue) AdjustGain->SetCurveValue(LastGainValue);
    SettingValues = false;
  }
  AdjustGainReadout->SetCaption(FeedTrimText(AdjustGain->CurveValue()));
}

void TGroupToGroupForm::SetAdjustLevelsVisible(bool Visible) {
  // Read before ShowFeedTrim changes it, as the encoder is given back only when the trim goes from
  // shown to hidden.
  const bool was = AdjustGain->Visible();
  ShowFeedTrim(Visible, AdjustGain, AdjustSelectBevel, AdjustGainReadout, AdjustGainUnits, FeedDefaultsButton);
  if (Visible) {
    SetCurrentFeedButton(CurrentFeedButton);
    // Also tries again when the trim is already showing but holds no encoder.
    if (!was || boundRotary_ < 0) AssignAdjustGain(nWS, true);
  } else if (was) {
    AssignAdjustGain(nWS, false);
  }
}

void TGroupToGroupForm::AssignAdjustGain(int aWS, bool Assigned) {
  // Any aWS but 0 borrows the encoder of the panel's strip from the surface; 0 uses the touch-turn
  // control instead. The two branches keep separate state, so each releases only what it took.
  if (aWS != 0) {
    const int rotary = RowRotary(kTrimRow, nStrip);
    tSurfaceAssignRec* r = SurfaceRecord(aWS);
    if (!r || rotary < 0) return;
    if (Assigned) {
      // Taking the same encoder twice would record AdjustGain as its own previous owner, and the
      // real one could no longer be restored.
      if (boundRotary_ == rotary && boundWS_ == aWS) return;
      // An encoder held elsewhere is given back first. This call also resets the bound fields, so
      // it has to come before they are filled in below.
      AssignAdjustGain(boundWS_ < 0 ? aWS : boundWS_, false);
      // The owner and its form are noted before AssignSurfaceRotary replaces the entry.
      previousOwner_ = r->Rotaries[size_t(rotary)];
      previousForm_ = FormOwning(previousOwner_);
      boundWS_ = aWS;
      boundRotary_ = rotary;
      AssignSurfaceRotary(aWS, rotary, AdjustGain);
      SendRotaryLEDs(aWS, rotary, kTrimRingColour);
    } else if (boundRotary_ >= 0) {
      tSurfaceAssignRec* bound = SurfaceRecord(boundWS_);
      // The encoder goes back to the control it was taken from, while that
      // still stands on the same strip screen or on a panel still open on
      // the surface (the feeds panel that opened this one holds the row
      // encoders beside it); one that another panel took meanwhile is left
      // to it.
      if (bound && bound->Rotaries[size_t(boundRotary_)] == AdjustGain) {
        tIndicator32* back = nullptr;
        // The order of these tests matters: the form is found among the open ones by address
        // before OwnsControl looks into it. If any test fails the encoder is left with no control
        // rather than a dead one.
        if (previousOwner_ && FormStillStands(*bound, previousForm_) && OwnsControl(previousForm_, previousOwner_))
          back = previousOwner_;
        AssignSurfaceRotary(boundWS_, boundRotary_, back);
      }
      // Forgotten even when another panel has taken the encoder meanwhile, so a later assignment
      // starts afresh.
      boundWS_ = boundRotary_ = -1;
      previousOwner_ = nullptr;
      previousForm_ = nullptr;
    }
    return;
  }
  // touchTurn_ records that this panel set the touch-turn control, so a release without an earlier
  // assignment clears nothing.
  if (Assigned && !touchTurn_) {
    SetTouchTurnControl(AdjustGain, FeedDefaultsButton, AdjustGain);
    touchTurn_ = true;
  } else if (!Assigned && touchTurn_) {
    SetTouchTurnControl(nullptr, nullptr, nullptr);
    touchTurn_ = false;
  }
}

void TGroupToGroupForm::UpdateGroupButtonList() {
  ButtonListFrame->ClearList();
  tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
  const int width = GroupSource ? GroupSource->Count() : 0;
  for (int i = 0; groups && i < groups->Count(); ++i) {
    tChannel* ch = groups->Channel(i);
    // Only groups of the same width are offered, since the copy command refuses sources with
    // different leg counts; copying a group onto itself is left out.
    if (ch->ID() == ChannelID || ch->StereoMode() != width) continue;
    ButtonListFrame->AddToList(ch->Title(), ch->ID());
  }
  ButtonListFrame->SetList(-1, [this](ui::TObject*) { ButtonListChange(); });
}

// ---- Events ----

int TGroupToGroupForm::LegIndexOf(const tFeedMatrix* Leg) const { return FeedLegIndex(GroupSource, Leg); }

void TGroupToGroupForm::Execute(uint16_t Sub, int32_t Index, int32_t Value) {
  // Without a command list an edit changes nothing.
  if (CommandList) CommandList->Execute(g2gcmd::kGroup, Sub, Index, Value, true);
}

void TGroupToGroupForm::SignalButtonChange(tKXButton32* Sender) {
  if (!ShownLegPressed(Sender, CurrentSignal)) ChangeSignal(Sender->HelpContext);
}

void TGroupToGroupForm::FeedButtonChange(tKXButton32* Sender) {
  if (!CurrentMatrix) {
    // The press has already latched the key, so it is painted back to "OFF".
    UpdateFeedButton(Sender);
    return;
  }
  if (AdjustLevelsButton->Value() != 0) {
    // While levels are adjusted a press only picks the node and does not switch it.
    SetCurrentFeedButton(Sender);
  } else {
    // Shifting the Tag up by 16 gives the layout of NodeValue: 0x0201 with the key on becomes
    // 0x02010001, width 2, signal 1, on.
    Execute(g2gcmd::kSwitch, g2gcmd::LegIndex(uint16_t(ChannelID), LegIndexOf(CurrentMatrix)),
            int32_t(uint32_t(Sender->Tag) << 16 | uint32_t(Sender->Value() != 0 ? 1 : 0)));
  }
  // Painted from the node as it now stands, which also undoes the latch of a press that only
  // picked the button.
  UpdateFeedButton(Sender);
  ClearCurrentPreset();
}

void TGroupToGroupForm::FeedDefaultsButtonChange() {
  // While adjusting, the value names the picked node alone, for example 0x02010000; otherwise it
  // is 0 and the whole leg goes to its defaults.
  const int32_t value =
      AdjustLevelsButton->Value() != 0 && CurrentFeedButton ? int32_t(uint32_t(CurrentFeedButton->Tag) << 16) : 0;
  if (CurrentMatrix)
    Execute(g2gcmd::kDefault, g2gcmd::LegIndex(uint16_t(ChannelID), LegIndexOf(CurrentMatrix)), value);
  ClearCurrentPreset();
}

void TGroupToGroupForm::FeedsDefaultAllButtonChange() {
  // A second press while the question is open withdraws it without an answer.
  if (DefaultConfirmForm) {
    CloseFeedConfirm(DefaultConfirmForm);
    FeedsDefaultAllButton->SetValue(0);
    return;
  }
  // The answer comes later through the callback; until then the pointer marks the question as
  // open.
  DefaultConfirmForm = ConfirmBox(FeedsDefaultAllButton, ScreenArea(FeedsDefaultAllButton),
                                  FeedsDefaultAllQuestion(FeedsLabel->Caption()),
                                  [this](tConfirmForm*, bool yes) { DefaultAllConfirm(yes); }, 0);
}

void TGroupToGroupForm::DefaultAllConfirm(bool Confirmed) {
  // The box has given its answer, so it is forgotten before anything else could try to close it
  // again.
  DefaultConfirmForm = nullptr;
  if (Confirmed && GroupSource)
    for (int leg = 0; leg < GroupSource->Count(); ++leg)
      Execute(g2gcmd::kDefault, g2gcmd::LegIndex(uint16_t(ChannelID), leg), 0);
  FeedsDefaultAllButton->SetValue(0);
  ClearCurrentPreset();
}

void TGroupToGroupForm::AdjustLevelsButtonChange() {
  // The trim needs a leg to work on and stays hidden without one, whatever the key shows.
  SetAdjustLevelsVisible(CurrentMatrix && AdjustLevelsButton->Value() != 0);
}

void TGroupToGroupForm::AdjustGainChange() {
  // SettingValues marks a move made by the panel itself, which must not become a command.
  if (!AdjustGain->Visible() || !GroupSource || SettingValues || !CurrentMatrix || !CurrentFeedButton) return;
  const float d = TrimReference();
  // With a reference of 0.7079, or -3 dB, a trim of +1.5 makes -1.5 dB, a gain of about 0.841.
  const float g = FeedGainOf(AdjustGain->CurveValue(), d);
  int32_t bits;
  // The gain's bit pattern goes into the integer value, and AdjustGroupNode turns it back the same
  // way.
  std::memcpy(&bits, &g, sizeof bits);
  // The sub-ID carries the leg, so leg 2 is sent as 13 + 2 = 15.
  const uint16_t sub = uint16_t(g2gcmd::kAdjustLeg0 + LegIndexOf(CurrentMatrix));
  const int32_t index = int32_t(uint32_t(ChannelID) << 16 | uint32_t(CurrentFeedButton->Tag & 0xFFFF));
  if (OutputQueueUsed() < kBusyQueue) {
    // A value still waiting is older than this one; left running, the timer would send it
    // afterwards and undo the newer trim.
    GainUpdateTimer->SetEnabled(false);
    Execute(sub, index, bits);
  } else {
    DeferGainUpdate(sub, index, bits);
  }
  // When the command was deferred the node still has its old gain, so the button shows that while
  // the readout already shows the new trim.
  UpdateFeedButton(CurrentFeedButton);
  ClearCurrentPreset();
}

void TGroupToGroupForm::AdjustGainTouch() {
  // Touching the rotary takes a control for it again when the panel holds neither an encoder nor
  // the touch-turn control.
  if (boundRotary_ < 0 && !touchTurn_) AssignAdjustGain(nWS, true);
}

void TGroupToGroupForm::DeferGainUpdate(int Command, int Index, int Value) {
  // There is one slot, so moves made while the queue is busy collapse into the latest value.
  DeferredCommand = Command;
  DeferredIndex = Index;
  DeferredValue = Value;
  GainUpdateTimer->SetEnabled(true);
}

void TGroupToGroupForm::GainUpdateTimerEvent() {
  // Stopped before the command runs, so each deferral is sent once.
  GainUpdateTimer->SetEnabled(false);
  if (DeferredCommand) Execute(uint16_t(DeferredCommand), DeferredIndex, DeferredValue);
  // Zero can mean that nothing waits, because the adjust commands start at 13.
  DeferredCommand = 0;
}

void TGroupToGroupForm::CopyFromGroupButtonChange() {
  const bool on = CopyFromGroupButton->Value() != 0;
  // Built anew at each opening, so it follows the groups' current titles and widths.
  if (on) UpdateGroupButtonList();
  ButtonListFrame->SetVisible(on);
}

void TGroupToGroupForm::ButtonListChange() {
  const int from = ButtonListFrame->SelectedID();
  // The index is the group copied into, this one, and the value is the group copied from; swapping
  // them would overwrite the other group.
  if (from > 0) Execute(g2gcmd::kCopy, ChannelID, from);
  ButtonListFrame->SetVisible(false);
  CopyFromGroupButton->SetValue(0);
  ClearCurrentPreset();
}

// ---- Up-mix presets ----

namespace {

// The screen a panel's owner stands for; 0 when it is no screen form.
int GroupToGroupScreenOf(const ui::TComponent* Owner) {
  for (int i = 0; i < kMaxScreenForms; ++i)
    if (Owner && ScreenForms[size_t(i)] == Owner) return i;
  return 0;
}

}  // namespace

void TGroupToGroupForm::UpMixPresetsButtonChange() {
  if (UpMixPresetsButton->Value() == 0) {
    // The presets panel may have been called by another key since, and then it is not this panel's
    // to close.
    if (TUpMixPresetsForm* presets = UpMixPresetsForm(); presets && presets->CallingButton == UpMixPresetsButton)
      CloseUpMixPresetsPanel();
    return;
  }
  OpenUpMixPresetsPanel(Owner(), UpMixPresetsButton, GroupToGroupScreenOf(Owner()),
                        upmixcmd::ChannelSource(uint16_t(ChannelID)));
  // Has to follow the opening, as it acts only on a presets panel that carries this panel's key.
  PositionUpMixPresets();
}

bool TGroupToGroupForm::CalledUpMixPresets() const {
  // Only the panel this one called: a presets panel of the Sources panel
  // on the same screen keeps its own source.
  const TUpMixPresetsForm* presets = UpMixPresetsForm();
  // The last test keeps two null pointers from passing as a match when the presets panel has no
  // calling key.
  return presets && presets->Owner() == Owner() && presets->CallingButton == UpMixPresetsButton &&
         UpMixPresetsButton;
}

void TGroupToGroupForm::SetBounds(int left, int top, int width, int height) {
  TTouchForm::SetBounds(left, top, width, height);
  // The presets panel moves along whenever this one is placed.
  PositionUpMixPresets();
}

void TGroupToGroupForm::PositionUpMixPresets() {
  if (!CalledUpMixPresets()) return;
  TUpMixPresetsForm* presets = UpMixPresetsForm();
  // Sent along with the position, so after a change of channel the presets act on the group now
  // shown.
  presets->SetCommandSource(upmixcmd::ChannelSource(uint16_t(ChannelID)));
  const int w = presets->Width();
  // The left side is preferred. With this panel at 100 and presets 300 wide that would be -200, so
  // they go to its right edge instead, pulled back if they would pass the owner's width.
  int left = Left() - w;
  if (left < 0) {
    left = Left() + Width();
    const auto* owner = dynamic_cast<const ui::TControl*>(Owner());
    if (owner && left + w > owner->Width()) left = owner->Width() - w;
  }
  presets->SetBounds(left, Top(), w, presets->Height());
}

void TGroupToGroupForm::ClearCurrentPreset() {
  // Nodes changed by hand no longer match the chosen preset, so its row loses its mark.
  if (CalledUpMixPresets()) ClearUpMixPresetsRow();
}

void TGroupToGroupForm::ClosePanel() {
  if (closed_) return;
  // Set before anything is undone, so a close that comes round again through one of the calls
  // below returns at once.
  closed_ = true;
  // A trim still waiting in the timer is dropped, not sent.
  GainUpdateTimer->SetEnabled(false);
  CloseFeedConfirm(DefaultConfirmForm);
  if (CallingButton) CallingButton->SetValue(0);
  CallingButton = nullptr;
  AssignAdjustGain(nWS, false);
  if (UpMixPresetsButton->Value() != 0) CloseUpMixPresetsPanel();
  RemoveGroupToGroupView(this);
  // Moved out before the call, so the callback runs once and stays alive while it runs. A
  // moved-from function is in an unspecified state, hence the explicit clearing after it.
  if (auto closed = std::move(OnClosed)) closed();
  OnClosed = nullptr;
  FormClose();
}

TGroupToGroupForm* OpenGroupToGroupPanel(ui::TComponent* Owner, tChannel* Channel, tKXButton32* Calling, int WS,
                                         int Strip, int FeedsLeft, int FeedsRight, int Top) {
  auto* p = new TGroupToGroupForm(Owner);
  // Shown on the owner's screen, as its other panels are: a form without a
  // parent is drawn nowhere.
  if (auto* screen = dynamic_cast<ui::TWinControl*>(Owner)) p->SetParent(screen);
  p->FormCreate();
  p->CallingButton = Calling;
  // The workspace and strip have to be known before the trim is first opened, because
  // AssignAdjustGain finds the encoder by them.
  p->nWS = WS;
  p->nStrip = Strip;
  // Placed to the right of the feeds if it fits up to 1023, otherwise to their left, and never
  // further left than 0.
  int left = FeedsRight;
  if (left + TGroupToGroupForm::kWidth > 1023) left = FeedsLeft - TGroupToGroupForm::kWidth;
  p->SetBounds(std::max(0, left), Top, p->Width(), p->Height());
  p->RestrictPosition();
  p->SetChannel(Channel);
  p->Show();
  return p;
}
