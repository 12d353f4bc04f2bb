/*
 * Drives the unfolded strip of a screen, which lays a multi channel or a buss of more than one leg
 * out member by member. SetChannel takes the channel and binds the member, link and buss controls,
 * and AssignModules then gives the selected-channel section its switches, encoders and LCD key.
 * Multi(), Buss() and Member() read the channel afresh on each call, so the keys work on whatever
 * channel the strip holds at that moment. Member keys choose the member on top, link keys give or
 * clear link numbers, and match keys copy settings from the member on top to the others. The forms
 * are found by screen through UnfoldStrips, which lets the hook set at the end pass a member
 * strip's link touch to the unfolded strip.
 */
#include "surface/groups/UnfoldChannel.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripRows.h"
#include "screens/strips/StripUndo.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/groups/MultiChannelForm.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/TouchForms.h"

namespace unfoldstrip {

constexpr uint8_t kUnfoldModule = mtControlGroup;
constexpr uint8_t upFader = 33, upMute = 34, upLCD = 3, upName = 255;
constexpr uint16_t cmdUnfoldMulti = 407, subUnfoldOnTop = 1;
constexpr int kMark2 = 17;
constexpr int kScreens = 8;
// Member rows start at 58 and repeat every 26, so the row of index 3 stands at 58 + 3 * 26 = 136.
// The member keys are 24 high, which leaves a gap of 2 between them.
constexpr int kMemberTop = 58, kMemberPitch = 26, kMatchPitch = 26;
constexpr gfx::TColor kUnfoldColour = 0x302840, kUnfoldKeyColour = 0x584870;
const char* const kNoFoldedControls =
    "Multi Channel Group\r\nNo channel controls are enabled for multiple control when folded.\r\nPress the Folded "
    "Controls button on the folded view to enable these";

// One slot for each screen 0 to 7, null while that screen has no unfolded strip. The pointers do
// not own: the constructor enters a form and the destructor takes it out.
std::array<TUnfoldChannelForm*, kScreens> UnfoldStrips{};

// The first member's key: the name it shows follows the member's label
// controller, and the form marks it once shown.
class tFirstMemberKey : public tKXButton32 {
public:
  using tKXButton32::tKXButton32;
  // The base runs first, so the callback works on the caption as the base leaves it. The other way
  // round, a name refreshed by the base could wipe the mark just added.
  void TallyChanged() override {
    tKXButton32::TallyChanged();
    if (OnNameShown) OnNameShown();
  }
  std::function<void()> OnNameShown;
};

// Makes a key with the form as both owner and parent. The curve maximum of 1 suits an on/off key;
// link and gang keys raise it afterwards to hold larger numbers. Callers attach their own handlers
// to the key returned.
template <class K = tKXButton32>
K* UnfoldKey(TUnfoldChannelForm* Form, const char* Name, const std::string& Caption, int Left, int Top, int Width,
             int Height, bool Latching) {
  auto* b = new K(Form);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, Height);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(Latching);
  b->Font.Color = gfx::clWhite;
  b->Font.Size = 7;
  b->SetColor(kUnfoldKeyColour);
  b->SetParent(Form);
  return b;
}

// Null for a null channel, or for one with no fader module or link controller, so callers can pass
// the result of Member() unchecked.
tController* LinkController(tChannel* Channel) {
  tModule* m = Channel ? Channel->FindModule(mtFader, 0) : nullptr;
  return m ? m->FindController(0, ci::fader::Link) : nullptr;
}

// The buss's section controls: (parameter, module, band).
struct tBussControl {
  uint8_t Parameter, Module, Band;
};
// The compressor and gate switches share parameter 2 of the dynamics module; only the band, 0 or
// 3, tells them apart.
constexpr tBussControl kCompOn{2, mtDynamics, 0}, kCompThreshold{57, mtDynamics, 0}, kCompGain{56, mtDynamics, 0},
    kGateOn{2, mtDynamics, 3}, kGateThreshold{14, mtDynamics, 3}, kKill{ci::fader::HardMute, mtFader, 0},
    kSafe{ci::FullSafe, mtFader, 0};
// The selected-channel section's switches and encoders.
constexpr int kAltInputSwitch = 44, kCompOnSwitch = 53, kGateOnSwitch = 54, kInsertASwitch = 55, kInsertBSwitch = 56,
              kDirectSwitch = 57, kSafeSwitch = 64, kKillSwitch = 65;
constexpr int kCompGainRotary = 60, kCompThresholdRotary = 61, kGateThresholdRotary = 67;
// Bit 3, mask 8. While it is set in ConsoleRec.DisableOptions, the kill switch is left unassigned
// even for a buss.
constexpr uint16_t kNoKill = 1u << 3;  // DisableOptions
// The section's LCD key shows the unfolded strip in its own colour.
constexpr int kUnfoldLCDColour = 25;

// Recall flags of a match: onto the given channel alone, with the
// Option/All state when it is carried.
constexpr uint16_t kMatchOneChannel = 0x2000, kMatchOptionAll = 0x4000;

// The link number of a channel, with 0 for no link, no channel or no controller. Rounding matters
// because the value is a float: 2.9999 gives 3, where a plain cast would give 2.
int LinkOf(tChannel* Channel) {
  const tController* c = LinkController(Channel);
  return c ? int(std::lround(c->OutputValue)) : 0;
}

}  // namespace unfoldstrip

using namespace unfoldstrip;

// Null for a screen outside 0 to 7 as well as for one without an unfolded strip, so the caller
// tests only the result.
TUnfoldChannelForm* UnfoldStripOfScreen(int Screen) {
  return Screen >= 0 && Screen < kScreens ? UnfoldStrips[size_t(Screen)] : nullptr;
}

// The base gets no channel, so the strip starts unbound. The controls for multis and busses are
// all made here once; SetChannel only shows, hides, moves and binds them.
TUnfoldChannelForm::TUnfoldChannelForm(ui::TComponent* Owner, int aScreen) : TChannelForm(Owner, nullptr, aScreen) {
  Name = "UnfoldChannelForm";
  SetColor(kUnfoldColour);
  AllowButtonTouch = true;
  auto* fm = new TFaderMuteFrame(this);
  fm->SetParent(this);
  MainFaderFrame = fm;
  // The fader may be missing from the frame, so it is tested here and again in SetChannel; the
  // mute and LCD keys are used without a test.
  if (fm->Fader) {
    fm->Fader->Mark2Pos = kMark2;
    fm->Fader->SetMessageHeader(StripHeader(upFader, kUnfoldModule));
  }
  fm->MuteButton1->SetMessageHeader(StripHeader(upMute, kUnfoldModule));
  fm->LCDButton->SetMessageHeader(StripHeader(upLCD, kUnfoldModule));
  for (tKXButton32* b : {fm->MuteButton1, fm->LCDButton}) b->OnChange = [this](ui::TObject* s) { ControllerChange(s); };

  FoldButton = UnfoldKey(this, "FoldButton", "FOLD", 3, 4, kWidth - 6, 30, false);
  // Only a nonzero value folds, so the key going back to 0 does not fold a second time.
  FoldButton->OnChange = [this](ui::TObject*) {
    if (FoldButton->Value() != 0 && OnFold) OnFold();
  };
  TypeLabel = new tKXLabel32(this);
  TypeLabel->Name = "TypeLabel";
  TypeLabel->SetBounds(2, 38, kWidth - 4, 14);
  TypeLabel->Font.Color = gfx::clWhite;
  TypeLabel->Font.Size = 7;
  TypeLabel->SetParent(this);
  for (int i = 0; i < kMembers; ++i) {
    const int top = kMemberTop + i * kMemberPitch;
    const std::string name = "Member" + std::to_string(i + 1) + "Button";
    tKXButton32* b = nullptr;
    if (i == 0) {
      // The first row alone gets the key type that reports a refreshed name, because it is the row
      // that carries the " L" mark of a buss.
      auto* first = UnfoldKey<tFirstMemberKey>(this, name.c_str(), "", 3, top, kWidth - 24, 24, false);
      first->OnNameShown = [this] { MarkLeftLeg(); };
      b = first;
    } else {
      b = UnfoldKey(this, name.c_str(), "", 3, top, kWidth - 24, 24, false);
    }
    b->HelpContext = i;
    b->OnChange = [this, i](ui::TObject*) { MemberButtonChange(i); };
    MemberButtons[size_t(i)] = b;
    tKXButton32* link = UnfoldKey(this, "", "", kWidth - 19, top + 2, 16, 20, false);
    link->HelpContext = i;
    // Link numbers run from 1 to 255, with 0 for none, so the key needs the full range. Its text
    // is written by OnValueChange below, which shows 0 as an empty caption.
    link->SetCurveMax(255);
    link->ValueAltersText = false;
    link->SetVisible(false);
    link->OnChange = [this, i](ui::TObject*) { SetLink(i); };
    link->OnValueChange = [this, link](ui::TObject*) {
      link->SetCaption(link->Value() ? std::to_string(link->Value()) : std::string());
      // A link changed while numbers are handed out: the set in use again,
      // the number handed out stays.
      if (SelectingLink != 0) RefreshLinksUsed();
    };
    MemberLinks[size_t(i)] = link;
  }
  const int linksTop = kMemberTop + kMembers * kMemberPitch + 6;
  SetLinksButton = UnfoldKey(this, "SetLinksButton", "set links", 3, linksTop, kWidth - 6, 24, true);
  // The key latches: going down picks a link number and holds it in SelectingLink, coming up sets
  // SelectingLink back to 0.
  SetLinksButton->OnChange = [this](ui::TObject*) {
    if (SetLinksButton->Value() != 0)
      StartSelectingLinks();
    else
      FinishSelectingLinks();
  };
  SetAllLinksButton = UnfoldKey(this, "SetAllLinksButton", "link all", 3, linksTop + 26, kWidth - 6, 24, false);
  SetAllLinksButton->OnChange = [this](ui::TObject*) {
    if (SetAllLinksButton->Value() != 0) SetAllLinks(true);
  };
  ClearAllLinksButton =
      UnfoldKey(this, "ClearAllLinksButton", "clear all links", 3, linksTop + 52, kWidth - 6, 24, false);
  ClearAllLinksButton->OnChange = [this](ui::TObject*) {
    if (ClearAllLinksButton->Value() != 0) SetAllLinks(false);
  };
  const int matchTop = linksTop + 84;
  MatchAllMessage = new tKXLabel32(this);
  MatchAllMessage->Name = "MatchAllMessage";
  MatchAllMessage->CRchar = '_';
  MatchAllMessage->SetBounds(2, matchTop, kWidth - 4, 40);
  MatchAllMessage->Font.Color = gfx::clWhite;
  MatchAllMessage->Font.Size = 7;
  MatchAllMessage->SetCaption("set all channels_to match Folded_View channel");
  MatchAllMessage->SetParent(this);
  // Key points at the form's own member, so the loop below can make each key and store it in the
  // right field.
  struct tMatchKey {
    tKXButton32** Key;
    const char* Name;
    const char* Caption;
    uint8_t Module;
  };
  const tMatchKey keys[] = {{&MatchTrimButton, "MatchTrimButton", "trim & delay", mtBussTrim},
                            {&MatchEQButton, "MatchEQButton", "filters & eq", mtEQ},
                            {&MatchDynamicsButton, "MatchDynamicsButton", "dynamics", mtDynamics},
                            {&MatchAuxSendsButton, "MatchAuxSendsButton", "aux sends", mtAuxSend},
                            {&MatchFaderButton, "MatchFaderButton", "fader & mute", mtFader}};
  int keyTop = matchTop + 44;
  for (const tMatchKey& k : keys) {
    tKXButton32* b = UnfoldKey(this, k.Name, k.Caption, 3, keyTop, kWidth - 6, 24, false);
    // The module type travels in HelpContext and picks the scope in MatchSettings, so one handler
    // serves all the match keys.
    b->HelpContext = k.Module;
    b->OnChange = [this, b](ui::TObject*) {
      if (b->Value() != 0) MatchSettings(uint8_t(b->HelpContext));
    };
    *k.Key = b;
    keyTop += kMatchPitch;
  }
  // A buss's own section.
  const int bussTop = keyTop + 6;
  CompOnButton = UnfoldKey(this, "CompOnButton", "OFF", 3, bussTop, 38, 20, true);
  GateOnButton = UnfoldKey(this, "GateOnButton", "OFF", 44, bussTop, 38, 20, true);
  auto rotary = [this](const char* Name, int Left, int Top) {
    auto* r = new tRotary32(this);
    r->Name = Name;
    r->SetBounds(Left, Top, 26, 26);
    r->SetParent(this);
    r->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    return r;
  };
  CompThreshold = rotary("CompThreshold", 3, bussTop + 24);
  CompGain = rotary("CompGain", 30, bussTop + 24);
  GateThreshold = rotary("GateThreshold", 57, bussTop + 24);
  KillButton = UnfoldKey(this, "KillButton", "HARD", 3, bussTop + 54, 38, 20, true);
  SafeButton = UnfoldKey(this, "SafeButton", "SAFE", 44, bussTop + 54, 38, 20, true);
  UnfoldGangButton = UnfoldKey(this, "UnfoldGangButton", "GANG", 3, bussTop + 78, kWidth - 6, 20, true);
  UnfoldGangButton->SetCurveMax(7);
  UnfoldGangButton->ValueAltersText = false;
  UnfoldGangButton->TouchRect = gfx::TRect{0, 0, 0, 0};  // shows the gang, sets none
  UnfoldGangButton->OnValueChange = [this](ui::TObject*) {
    const int gang = UnfoldGangButton->Value();
    UnfoldGangButton->SetCaption(gang ? "GANG " + std::to_string(gang) : std::string("GANG"));
  };
  UnfoldGangButton->SetVisible(false);
  for (tKXButton32* b : {CompOnButton, GateOnButton}) {
    b->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    b->OnValueChange = [b](ui::TObject*) { b->SetCaption(b->Value() ? "ON" : "OFF"); };
  }
  KillButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  SafeButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  SafeButton->OnValueChange = [this](ui::TObject*) { SafeButton->SetCaption(SafeButton->Value() ? "SAFED" : "SAFE"); };
  // The buss controls stay hidden until SetChannel finds a buss.
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{CompOnButton, GateOnButton, CompThreshold, CompGain,
                                                               GateThreshold, KillButton, SafeButton})
    c->SetVisible(false);
  // The action keys spring back when released.
  for (tKXButton32* b : {SetAllLinksButton, ClearAllLinksButton, MatchTrimButton, MatchEQButton, MatchDynamicsButton,
                         MatchAuxSendsButton, MatchFaderButton})
    b->OnRelease = [b](ui::TObject*) { b->SetValue(0); };
  // The first member's key doubles as the strip's label, and AssignModuleControllers puts this
  // same caption on the section's LCD key.
  ChannelLabel = MemberButtons[0];
  SetBounds(0, 0, kWidth, 1105);
  // The fader frame is set against the bottom edge, its top worked out from its own height.
  fm->SetBounds(0, 1105 - fm->Height(), kWidth, fm->Height());
  if (auto* p = dynamic_cast<ui::TWinControl*>(Owner)) SetParent(p);
  AssignMouseHandlerAndVisualProperties(this);
  // A later form for the same screen replaces the earlier one in the table.
  if (aScreen >= 0 && aScreen < kScreens) UnfoldStrips[size_t(aScreen)] = this;
}

TUnfoldChannelForm::~TUnfoldChannelForm() {
  // The slot is cleared only if it still holds this form. Otherwise an old form destroyed after
  // its replacement was made would take the new one out of the table.
  if (Screen >= 0 && Screen < kScreens && UnfoldStrips[size_t(Screen)] == this) UnfoldStrips[size_t(Screen)] = nullptr;
}

tChannel* TUnfoldChannelForm::Multi() const {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  return ch && ch->ChannelGroup() == cgMultis ? ch : nullptr;
}

// A buss counts as unfolded only with a stereo mode above 1, so a mono buss gives null here and
// the strip shows no members for it.
tChannel* TUnfoldChannelForm::Buss() const {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  return ch && IsBussOutputGroup(ch->ChannelGroup()) && ch->StereoMode() > 1 ? ch : nullptr;
}

// The channel whose members the strip shows, multi or buss, or null when it holds neither.
tChannel* TUnfoldChannelForm::Unfolded() const {
  tChannel* m = Multi();
  return m ? m : Buss();
}

// Null beyond the channel's own member count, so loops can run over all kMembers rows and treat
// null as an empty row.
tChannel* TUnfoldChannelForm::Member(int i) const {
  tChannel* m = Unfolded();
  return m && i >= 0 && i < m->GetMultiCount() ? m->GetMultiMember(i) : nullptr;
}

// Empty rows are skipped before the comparison, so a null argument gives -1 and does not match an
// empty row.
int TUnfoldChannelForm::MemberIndexOf(const tConsoleList* aChannel) const {
  for (int i = 0; i < kMembers; ++i)
    if (tChannel* m = Member(i); m && m == aChannel) return i;
  return -1;
}

// The old bindings are dropped and their headers zeroed before the base takes the new channel.
// Rows the new channel does not fill are not bound again, so they keep no tie to a former member.
void TUnfoldChannelForm::SetChannel(tConsoleList* aChannel) {
  for (int i = 0; i < kMembers; ++i) {
    DisconnectControl(MemberButtons[size_t(i)]);
    MemberButtons[size_t(i)]->SetMessageHeader(0);
    DisconnectControl(MemberLinks[size_t(i)]);
    MemberLinks[size_t(i)]->SetMessageHeader(0);
  }
  const std::pair<tIndicator32*, tBussControl> bussControls[] = {
      {CompOnButton, kCompOn}, {GateOnButton, kGateOn}, {CompThreshold, kCompThreshold}, {CompGain, kCompGain},
      {GateThreshold, kGateThreshold}, {KillButton, kKill}, {SafeButton, kSafe}};
  for (const auto& [c, id] : bussControls) {
    DisconnectControl(c);
    c->SetMessageHeader(0);
  }
  DisconnectControl(UnfoldGangButton);
  UnfoldGangButton->SetMessageHeader(0);
  // The fader section works a multi's own group controls, a buss's fader.
  auto* target = dynamic_cast<tChannel*>(aChannel);
  // The module comes from the argument, since Channel still holds the old channel until the base
  // call below, and Buss() would answer for that one. The fader frame's headers are not
  // reconnected further down, so they have to be in place before that call.
  const uint8_t module = target && IsBussOutputGroup(target->ChannelGroup()) ? uint8_t(mtFader) : kUnfoldModule;
  if (auto* fm = dynamic_cast<TFaderMuteFrame*>(MainFaderFrame)) {
    if (fm->Fader) fm->Fader->SetMessageHeader(StripHeader(upFader, module));
    fm->MuteButton1->SetMessageHeader(StripHeader(upMute, module));
    fm->LCDButton->SetMessageHeader(StripHeader(upLCD, module));
  }
  // Changes made here reach the members.
  CopyToFolded = true;
  TChannelForm::SetChannel(aChannel);
  tChannel* multi = Multi();
  for (int i = 0; i < kMembers; ++i) {
    tChannel* m = Member(i);
    tKXButton32* b = MemberButtons[size_t(i)];
    tKXButton32* link = MemberLinks[size_t(i)];
    b->SetVisible(m != nullptr);
    link->SetVisible(m != nullptr);
    if (!m) continue;
    // The group is in the high byte and the channel in the low byte: 0x0203 is channel 3 of group
    // 2. The header names the member itself, so the key follows that member and not the channel
    // the strip holds.
    const uint16_t id = m->ID();
    const uint8_t nameModule = IsInputGroup(id >> 8) ? mtInput : 11;
    // The value of a member key only marks the member on top, so it must not overwrite the name.
    b->ValueAltersText = false;
    b->SetCaption(m->Title());
    ReconnectControl(b, StripHeader(upName, nameModule, uint8_t(id), uint8_t(id >> 8)));
    ReconnectControl(link, StripHeader(ci::fader::Link, mtFader, uint8_t(id), uint8_t(id >> 8)));
    // Written here directly as well as in OnValueChange, so a reused row does not go on showing
    // the number of the member it had before.
    link->SetCaption(LinkOf(m) ? std::to_string(LinkOf(m)) : std::string());
  }
  std::string type;
  // Mode 1 reads "multi inputs" in place of the mode name "mono"; mode 8, for instance, gives "7.1
  // inputs".
  if (multi) type = multi->StereoMode() == 1 ? "multi inputs" : MultiModeName(multi->StereoMode()) + " inputs";
  tChannel* buss = Buss();
  if (buss) type = MultiModeName(buss->StereoMode()) + (buss->ChannelGroup() == cgAuxOutputs ? " aux" : " group");
  // "GANG" shows the gang of a buss's leg on top, console-wide.
  UnfoldGangButton->SetVisible(false);
  // An on-top index with no member behind it gives null, and the gang key then stays hidden.
  if (tChannel* top = buss ? Member(buss->DataRec.OnTopIndex) : nullptr) {
    const uint16_t id = top->ID();
    ReconnectControl(UnfoldGangButton, StripHeader(ci::fader::Gang, mtFader, uint8_t(id), uint8_t(id >> 8)));
    UnfoldGangButton->SetVisible(true);
  }
  for (const auto& [c, id] : bussControls) {
    c->SetVisible(buss != nullptr);
    if (buss)
      ReconnectControl(c, StripHeader(id.Parameter, id.Module, id.Band));
  }
  TypeLabel->SetCaption(type);
  MarkLeftLeg();
  // A buss sends to no aux: "fader & mute" takes the place of "aux sends".
  MatchAuxSendsButton->SetVisible(buss == nullptr);
  // The place is worked out from the aux sends key each time, not from the fader key's own
  // position, so switching between multis and busses does not make it drift. For a multi it stands
  // 26 below that key, for a buss level with it.
  MatchFaderButton->SetTop(buss ? MatchAuxSendsButton->Top() : MatchAuxSendsButton->Top() + kMatchPitch);
  SetOnTopButton();
}

// Adds " L" to the first leg's name: "Main" becomes "Main L", and a name already ending in " L"
// stays as it is. It can therefore run after every name refresh as well as from SetChannel.
void TUnfoldChannelForm::MarkLeftLeg() {
  tChannel* buss = Buss();
  tKXButton32* label = MemberButtons[0];
  if (!buss || !label->Visible()) return;
  const std::string& text = label->Caption();
  // The length is tested first because size() - 2 would wrap round for a shorter text and compare
  // would throw.
  if (text.size() < 2 || text.compare(text.size() - 2, 2, " L") != 0) label->SetCaption(text + " L");
}

void TUnfoldChannelForm::AssignModules() {
  const auto& h = ChannelFormHooks;
  ClearChannelUndo(Screen, Channel, CopyToFolded);
  if (Screen != 0 && h.ClearSelectedChannelSection) {
    h.ClearSelectedChannelSection(Screen);
    if (AssignedToCentre()) h.ClearSelectedChannelSection(kCentreSurface);
  }
  CloseOtherChannelScreens(Screen, nullptr);
  // A buss takes the base class's route and returns here, before the steps below that empty the EQ
  // panel and the bank's assigned strip.
  if (Buss()) {
    // The screen's EQ panel takes the buss from here, as a strip of the
    // view, and copies to the legs.
    TChannelForm::AssignModules();
    return;
  }
  // A multi has no processing of its own: the EQ panel and the bank's
  // selected strip are left to none.
  if (TEQExpandedForm* eq = EQPanelOfScreen(Screen); eq && eq->Channel) eq->SetChannel(nullptr);
  if (tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(Screen) : nullptr) bank->AssignedStrip = 0;
  // The strip's own surface is assigned first, then the centre surface as well when this screen is
  // assigned to it.
  AssignModuleControllers(Screen);
  if (AssignedToCentre()) AssignModuleControllers(kCentreSurface);
}

void TUnfoldChannelForm::AssignModuleControllers(int aWS) {
  const auto& h = ChannelFormHooks;
  // The switch and rotary hooks are both required; the joystick, colour and LCD hooks are tested
  // one by one and may be absent.
  if (!h.AssignSurfaceSwitch || !h.AssignSurfaceRotary) return;
  const bool buss = Buss() != nullptr;
  h.AssignSurfaceSwitch(aWS, kAltInputSwitch, nullptr);
  if (buss) {
    h.AssignSurfaceSwitch(aWS, kCompOnSwitch, CompOnButton);
    h.AssignSurfaceRotary(aWS, kCompThresholdRotary, CompThreshold);
    h.AssignSurfaceRotary(aWS, kCompGainRotary, CompGain);
    h.AssignSurfaceSwitch(aWS, kGateOnSwitch, GateOnButton);
    h.AssignSurfaceRotary(aWS, kGateThresholdRotary, GateThreshold);
  }
  for (int sw : {kInsertASwitch, kInsertBSwitch, kDirectSwitch}) h.AssignSurfaceSwitch(aWS, sw, nullptr);
  if (h.AssignSurfaceJoystick) h.AssignSurfaceJoystick(aWS, nullptr);
  // A multi has no hard mute or safe of its own here.
  h.AssignSurfaceSwitch(aWS, kKillSwitch, buss && !(ConsoleRec.DisableOptions & kNoKill) ? KillButton : nullptr);
  h.AssignSurfaceSwitch(aWS, kSafeSwitch, buss ? SafeButton : nullptr);
  // The section's LCD key: the first member's name, at once.
  if (h.SetLCDKeyColours) h.SetLCDKeyColours(aWS, kSelectedChannelKey, kUnfoldLCDColour, kUnfoldLCDColour);
  if (h.AssignSurfaceLCD) h.AssignSurfaceLCD(aWS, kSelectedChannelKey, 2, ChannelLabel);
  int port = 0, key = 0;
  // StripLCDKey gives back the port to write to. The key it returns is not used, as the text goes
  // to the selected-channel key.
  if (Channel && h.StripLCDKey && h.StripLCDKey(aWS, 1, port, key))
    ShowLCDValue(port, kSelectedChannelKey, "", ChannelLabel->Caption(), "", false, kUnfoldLCDColour, 0);
}

void TUnfoldChannelForm::AssignRowControllers(int aWS, int nRow) {
  if (ChannelFormHooks.AssignRowControls) ChannelFormHooks.AssignRowControls(aWS, nRow, nStrip, nullptr, nullptr);
}

// Sets the keys from the stored index and not from the touch, so it also puts back a key whose
// touch was refused. While no module types are chosen for the folded view, no key is lit.
void TUnfoldChannelForm::SetOnTopButton() {
  tChannel* multi = Unfolded();
  const bool folded = multi && multi->DataRec.MultiModulesOnTop != 0;
  for (int i = 0; i < kMembers; ++i)
    MemberButtons[size_t(i)]->SetValue(folded && i == multi->DataRec.OnTopIndex ? 1 : 0);
}

// Ignores a key going to 0, so releasing one chooses nothing.
void TUnfoldChannelForm::MemberButtonChange(int Member) {
  tChannel* multi = Unfolded();
  if (!multi || MemberButtons[size_t(Member)]->Value() == 0) return;
  // A buss picks its leg on top whatever it shows folded.
  if (!Buss() && multi->DataRec.MultiModulesOnTop == 0) {
    // The touched key has already changed its value, so the keys are set back before the message
    // is shown.
    SetOnTopButton();
    ShowInformation(kNoFoldedControls, Screen);
    return;
  }
  // The choice goes through the command list with the member's index as its value. The keys are
  // then read from the channel again, so a choice that did not take effect leaves the former
  // member lit.
  if (CommandList) CommandList->Execute(cmdUnfoldMulti, subUnfoldOnTop, multi->ID(), Member, true);
  SetOnTopButton();
}

// --- links --------------------------------------------------------------------------------

void TUnfoldChannelForm::RefreshLinksUsed() {
  // For a multi the numbers in use are gathered console-wide, so a new number does not join it to
  // another multi's link.
  if (!Buss()) {
    LinksUsed = TheConsole ? TheConsole->GetMultiChannelLinksUsed() : std::bitset<256>();
    return;
  }
  // A buss's links are its own legs'.
  LinksUsed.reset();
  // A leg without a link sets bit 0, which is cleared after the loop: legs with links 3, 3 and 0
  // leave only bit 3. The mask keeps the index inside the 256 bits.
  for (int k = 0; k < kMembers; ++k)
    if (tChannel* m = Member(k)) LinksUsed.set(size_t(LinkOf(m) & 0xFF));
  LinksUsed.reset(0);
}

// The lowest number not in use: with 1, 2 and 4 taken it gives 3. The search starts at 1 because 0
// means no link. It relies on LinksUsed, so RefreshLinksUsed has to run first.
int TUnfoldChannelForm::FreeLink() const {
  for (int n = 1; n <= 255; ++n)
    if (!LinksUsed.test(size_t(n))) return n;
  // Every number in use: the last one is shared.
  return 255;
}

// One number is picked for the whole session, so the unlinked members touched until the key is
// released all join the same link.
void TUnfoldChannelForm::StartSelectingLinks() {
  RefreshLinksUsed();
  SelectingLink = FreeLink();
}

// Only the handing out stops. Links already given stay, and touching a linked member still clears
// its link.
void TUnfoldChannelForm::FinishSelectingLinks() { SelectingLink = 0; }

// A touch toggles: a member without a link takes the number being handed out, or nothing happens
// if there is none; a linked member goes to 0, even while another number is being handed out.
void TUnfoldChannelForm::SetLink(int i) {
  tChannel* m = Member(i);
  tController* c = LinkController(m);
  if (!c) return;
  // Read before the write below, because the search for members left on the link needs the former
  // number.
  const int old = LinkOf(m);
  if (old == 0 && SelectingLink == 0) return;
  c->SetFromSurfaceNow(false, old != 0 ? 0.0f : float(SelectingLink));
  if (old == 0) return;
  // The member left its link: one left alone on it leaves too.
  int alone = -1, count = 0;
  for (int k = 0; k < kMembers; ++k)
    if (k != i && Member(k) && LinkOf(Member(k)) == old) {
      alone = k;
      ++count;
    }
  // A link needs two members. With two on link 5, touching one leaves a count of 1 and the other
  // is cleared too; with three, the remaining two stay linked. The controller needs no null test,
  // since a nonzero link was just read through it.
  if (count == 1) {
    LinkController(Member(alone))->SetFromSurfaceNow(false, 0.0f);
  }
}

// Linking all uses the number being handed out, or else a fresh one, and overwrites links the
// members already have. Clearing writes 0 only to members that have a link.
void TUnfoldChannelForm::SetAllLinks(bool On) {
  int number = 0;
  if (On) {
    if (SelectingLink != 0) {
      number = SelectingLink;
    } else {
      RefreshLinksUsed();
      number = FreeLink();
    }
  }
  for (int k = 0; k < kMembers; ++k)
    if (tController* c = LinkController(Member(k)); c && (On || LinkOf(Member(k)) != 0))
      c->SetFromSurfaceNow(false, float(number));
}

// --- match ------------------------------------------------------------------------------

std::bitset<256> TUnfoldChannelForm::MatchScope(uint8_t ModuleID) {
  // Each key covers a family of module types, so members whose processing sits in different
  // modules are matched by the same key. The arrays are static, so the span chosen in the switch
  // stays valid.
  static constexpr uint8_t trim[] = {mtInput, mtDelay, mtBussTrim, mtVornePreAmp};
  static constexpr uint8_t eq[] = {mtEQ, mtInputFilters, mtVorneFilters, mtVorneEQ};
  static constexpr uint8_t dynamics[] = {mtDynamics, mtVorneCompressor, mtVorneGate};
  static constexpr uint8_t sends[] = {mtAuxSend, mtMatrixSend};
  static constexpr uint8_t fader[] = {mtFader};
  std::span<const uint8_t> types;
  switch (ModuleID) {
    case mtBussTrim: types = trim; break;
    case mtEQ: types = eq; break;
    case mtDynamics: types = dynamics; break;
    case mtAuxSend: types = sends; break;
    case mtFader: types = fader; break;
    // An unknown module type leaves the span empty, and so the scope.
    default: break;
  }
  std::bitset<256> scope;
  for (uint8_t t : types) scope.set(t);
  return scope;
}

// Takes one preset of the member on top and recalls it, limited to the key's scope, onto the
// others. Without a source member, either preset hook or a preset, nothing is changed.
void TUnfoldChannelForm::MatchSettings(uint8_t ModuleID) {
  tChannel* multi = Unfolded();
  if (!multi) return;
  const int onTop = multi->DataRec.OnTopIndex;
  tChannel* source = Member(onTop);
  if (!source || !ModelSnapshotHooks.TakePreset || !ModelSnapshotHooks.RecallPreset) return;
  tPreset* preset = ModelSnapshotHooks.TakePreset(source);
  if (!preset) return;
  const std::bitset<256> scope = MatchScope(ModuleID);
  // Needs the Option key held on this screen and Option/All latched; a missing hook counts as no.
  // The flags are then 0x6000, otherwise 0x2000.
  const bool optionAll = ChannelFormHooks.OptionKeyHeld && ChannelFormHooks.OptionKeyHeld(Screen) &&
                         ChannelFormHooks.OptionAllLatched && ChannelFormHooks.OptionAllLatched();
  const uint16_t flags = uint16_t(kMatchOneChannel | (optionAll ? kMatchOptionAll : 0));
  // The recall leaves the scope set: the presets panel shows it from now on.
  if (onTop != 0) ModelSnapshotHooks.RecallPreset(preset, multi, scope, flags);
  // Skips the source, and also a member that is the unfolded channel itself, which the line above
  // deals with. With member 2 of four on top, members 0, 1 and 3 are the candidates here.
  for (int k = 0; k < multi->GetMultiCount(); ++k)
    if (tChannel* m = Member(k); m && k != onTop && m != multi) ModelSnapshotHooks.RecallPreset(preset, m, scope, flags);
  // Freed only after the last recall, as all of them read the same preset.
  if (ModelSnapshotHooks.FreePreset) ModelSnapshotHooks.FreePreset(preset);
}

void InstallUnfoldStrips() {
  // A member strip's link key touched while its screen's unfolded strip
  // hands out link numbers: that member's link.
  ChannelFormHooks.SetMultiLink = [](TChannelForm& Form) {
    TUnfoldChannelForm* u = UnfoldStripOfScreen(Form.Screen);
    // False tells the caller the touch was not taken here: the screen has no unfolded strip, no
    // number is being handed out, or, below, the channel is not one of its members.
    if (!u || u->SelectingLink == 0) return false;
    const int i = u->MemberIndexOf(Form.Channel);
    if (i < 0) return false;
    u->SetLink(i);
    return true;
  };
}
