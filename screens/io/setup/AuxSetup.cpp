/*
 * Builds the setup panel of an aux buss on top of the common buss panel and carries out its bulk
 * edits on the sends feeding that aux. The aux's own settings are keys bound to controllers. Send
 * position, level copies and KLANG copies instead run through ForEachDestination, which visits the
 * channels of the types set in AuxSendDestinations and hands each to a small function. That
 * function finds the channel's send to this aux by AuxBand and writes it after a security check.
 * The destination set is shared by the panels of all screens, so changing it relabels the other
 * open ones too.
 */
#include "screens/io/setup/AuxSetup.h"

#include <cstdio>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "screens/io/setup/SetupSupport.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"

// One bit per channel type, so a type's number must stay below 32 to fit.
std::bitset<32> AuxSendDestinations = (1u << cgInputs1) | (1u << cgGroupOutputs);

namespace {

constexpr uint8_t kAuxSend = 2, kAuxFader = 12;
// A number means something only together with its module: 13 is pKlangUnmute within kAuxSend but
// pAuxToRotary within kAuxFader.
constexpr uint8_t pSendLevel = 1, pSendOn = 2, pPrePost = 4, pKlangGain = 12, pKlangMode = 11, pKlangUnmute = 13, pLinkPans = 15, pAuxToFader = 16, pAuxToRotary = 13;
// A send level at or below this counts as off.
constexpr float kOff = -150.0f;

// The positions of the list, top to bottom.
struct tPosition {
  const char* Caption;
  // The value written to the send's position controller; the list itself holds it plus one.
  int Value;
};
constexpr tPosition kPositions[] = {{"pre-processing", 5}, {"pre-EQ/dynamics", 4}, {"mid-EQ/dynamics", 3},
                                    {"pre-mute", 2},       {"pre-fader", 1},       {"post-fader", 0}};

// Finds one channel's send to one aux: the band picks the aux, the high part of the ID the
// channel. Callers must expect null where the channel has no such controller.
tController* SendControl(tChannel* Ch, uint8_t Parameter, uint8_t Band) {
  tControlID id(Parameter, kAuxSend, Band, 0, 0);
  id.SetIDhi(Ch->ChannelID());
  return Ch->FindController(id);
}

tController* ChannelControl(tChannel* Ch, uint8_t Parameter, uint8_t Module) {
  tControlID id(Parameter, Module, 0, 0, 0);
  id.SetIDhi(Ch->ChannelID());
  return Ch->FindController(id);
}

// The further legs of a multi-signal group follow its own sends.
std::vector<tChannel*> WithLegs(tChannel* Ch) {
  // The channel itself comes first. With a stereo mode of 3 and a BussID of 40, legs 1 and 2 are
  // looked up as IDs 40 and 41; an ID that finds no channel is skipped.
  std::vector<tChannel*> all{Ch};
  if (SetupChannelType(Ch) != cgGroupOutputs || Ch->ChannelStereoMode() < 2 || !TheConsole) return all;
  // The further legs' IDs run on from the buss's BussID.
  for (int leg = 1; leg < Ch->ChannelStereoMode(); ++leg)
    if (tChannel* l = TheConsole->FindChannelID(uint16_t(Ch->DataRec.BussID + leg - 1))) all.push_back(l);
  return all;
}

}  // namespace

TAuxSetupForm::TAuxSetupForm(ui::TComponent* Owner) : TBussChannelSetupForm(Owner) {
  Name = "AuxSetupForm";
  // The base panel's height is where the rows added here begin, so it is read before SetHeight
  // changes it.
  const int y = Height();
  LinkPansButton = Key("LinkPansButton", "link pans", 2, y, 78);
  ReverseLinkPansButton = Key("ReverseLinkPansButton", "rev link pans", 82, y, 79);
  // The link controller shows through a hidden tally: the two keys light
  // by its value.
  LinkPansTally = Key("LinkPansTally", "", 0, 0, 1, StripHeader(pLinkPans, kAuxFader));
  LinkPansTally->SetVisible(false);
  LinkPansTally->SetCurveMax(2);
  // The tally only reports the controller's value; writing is left to the two visible keys, which
  // check security first.
  LinkPansTally->OnChange = nullptr;
  LinkPansTally->OnValueChange = [this](ui::TObject*) { LinkPansButtonValueChange(); };
  LinkPansButton->OnChange = [this](ui::TObject*) { LinkPansButtonChange(); };
  ReverseLinkPansButton->OnChange = [this](ui::TObject*) { ReverseLinkPansButtonChange(); };
  AssignFaderButton = Key("AssignFaderButton", "aux to fader", 2, y + 20, 78, StripHeader(pAuxToFader, kAuxFader));
  AssignRotaryButton = Key("AssignRotaryButton", "aux to rotary", 82, y + 20, 79, StripHeader(pAuxToRotary, kAuxFader));
  DestTypeButton = Key("DestTypeButton", "inputs & groups", 2, y + 40, 159);
  DestTypeButton->SetLatching(false);
  DestTypeButton->SetCommands({"inputs & groups", "inputs only", "groups only"});
  DestTypeButton->SetCurveMax(2);
  DestTypeButton->OnChange = [this](ui::TObject*) { DestTypeButtonChange(); };
  PositionButton = Key("PositionButton", "position", 2, y + 60, 78);
  CopyLevelsButton = Key("CopyLevelsButton", "copy levels", 82, y + 60, 79);
  CopyToKlangButton = Key("CopyToKlangButton", "copy to KLANG", 82, y + 80, 79);
  CopyToKlangButton->SetLatching(false);
  CopyToKlangButton->SetVisible(false);
  // Acts as a momentary key: a press copies once, then the value goes back to 0 for the next
  // press.
  CopyToKlangButton->OnChange = [this](ui::TObject*) {
    if (SetupLit(CopyToKlangButton)) SetKlangLevels();
    CopyToKlangButton->SetValue(0);
  };

  PrePostListFrame = new TButtonListFrame(this);
  PrePostListFrame->SetParent(this);
  PrePostListFrame->SetBounds(2, y + 80, 120, 6 * TButtonListFrame::kButtonPitch);
  PrePostListFrame->SetVisible(false);
  // IDs are the position plus one because the handler takes only IDs above 0 as a choice.
  // "post-fader", position 0, is listed as 1 and turned back into 0 before it is applied.
  for (const tPosition& p : kPositions) PrePostListFrame->AddToList(p.Caption, p.Value + 1);
  PrePostListFrame->SetList(-1, [this](ui::TObject*) {
    const int id = PrePostListFrame->SelectedID();
    if (id > 0) SetAuxPrePost(id - 1);
    PrePostListFrame->SetVisible(false);
    PositionButton->SetValue(0);
  });
  PositionButton->OnChange = [this](ui::TObject*) { PrePostListFrame->SetVisible(SetupLit(PositionButton)); };
  CopyLevelsButton->OnChange = [this](ui::TObject*) {
    CopyButtonListFrame->SetVisible(SetupLit(CopyLevelsButton));
    CopyToKlangButton->SetVisible(SetupLit(CopyLevelsButton) && TheConsole && TheConsole->IsKlangEnabled());
  };
  // Must come before SetHeight: the copy list is placed at the current height plus 80, which
  // matches y + 80 only while the height is still the base panel's.
  CreateCopyLevelButtons();
  SetHeight(y + 80 + 6 * TButtonListFrame::kButtonPitch + 4);
  // A new panel takes up the destination set already in force, which another screen may have
  // changed.
  SetDestTypeButton();
  AssignMouseHandlerAndVisualProperties(this);
}

void TAuxSetupForm::CreateCopyLevelButtons() {
  CopyButtonListFrame = new TButtonListFrame(this);
  CopyButtonListFrame->SetParent(this);
  CopyButtonListFrame->SetBounds(2, Height() + 102 - 22, 159, 6 * TButtonListFrame::kButtonPitch);
  CopyButtonListFrame->SetVisible(false);
}

// The low byte of the aux's channel ID is its band in every send: an ID ending in 0x03 gives band
// 3. Without a channel it is 0.
uint8_t TAuxSetupForm::AuxBand() const { return Channel ? uint8_t(Channel->ChannelID() & 0xFF) : 0; }

template <class F>
void TAuxSetupForm::ForEachDestination(F&& Each) {
  if (!TheConsole) return;
  for (uint8_t type : {uint8_t(cgInputs1), uint8_t(cgGroupOutputs)}) {
    if (!AuxSendDestinations.test(type)) continue;
    tGroup* g = tConsole::FindGroup(type);
    if (!g) continue;
    for (int i = 0; i < g->Count(); ++i)
      if (tChannel* ch = g->Channel(i))
        for (tChannel* c : WithLegs(ch)) Each(c);
  }
}

// The copy list is rebuilt for each channel because it names the other auxes and leaves out the
// edited one. With a null channel only the base class's part runs.
void TAuxSetupForm::SetChannel(tConsoleList* aChannel) {
  TBussChannelSetupForm::SetChannel(aChannel);
  if (!aChannel) return;
  // The level sources: off, 0 dB, the fader, KLANG, and every other aux.
  CopyButtonListFrame->ClearList();
  CopyButtonListFrame->AddToList("off", lsOff);
  CopyButtonListFrame->AddToList("0dB", ls0dB);
  CopyButtonListFrame->AddToList("fader", lsFader);
  if (TheConsole && TheConsole->IsKlangEnabled()) CopyButtonListFrame->AddToList("KLANG level", lsKlang);
  if (tGroup* auxes = tConsole::FindGroup(cgAuxOutputs))
    for (int i = 0; i < auxes->Count(); ++i) {
      tChannel* a = auxes->Channel(i);
      if (!a || a == aChannel) continue;
      std::string text = std::to_string(a->DataRec.nLogicalChannel) + "." + a->Title();
      if (text.size() > 31) text.resize(31);
      // Aux entries carry their channel ID in the same number space as the ls commands, so the two
      // must not overlap: SetSendLevels tests for the commands first and takes anything else as an
      // aux.
      CopyButtonListFrame->AddToList(text, a->ChannelID());
    }
  CopyButtonListFrame->SetList(-1, [this](ui::TObject*) {
    const int id = CopyButtonListFrame->SelectedID();
    if (id > 0) SetSendLevels(id);
    CopyButtonListFrame->SetVisible(false);
    CopyLevelsButton->SetValue(0);
  });
  const bool wide = aChannel->ChannelStereoMode() >= 2;
  LinkPansButton->SetVisible(wide);
  ReverseLinkPansButton->SetVisible(wide);
  LinkPansButtonValueChange();
}

// One controller drives both keys: 0 lights neither, 1 "link pans", 2 "rev link pans", so they are
// never lit together.
void TAuxSetupForm::LinkPansButtonValueChange() {
  tController* c = BoundController(LinkPansTally);
  const int v = c ? int(c->NextValue) : 0;
  LinkPansButton->SetValue(v == 1 ? 1 : 0);
  ReverseLinkPansButton->SetValue(v == 2 ? 1 : 0);
}

void TAuxSetupForm::LinkPansButtonChange() {
  tController* c = BoundController(LinkPansTally);
  if (c && c->SecurityCheck(Screen)) UpdateController(c, SetupLit(LinkPansButton) ? 1.0f : 0.0f);
  // Run even when the security check refuses, so that the key falls back to what the controller
  // really holds.
  LinkPansButtonValueChange();
}

void TAuxSetupForm::ReverseLinkPansButtonChange() {
  tController* c = BoundController(LinkPansTally);
  // Releasing the key writes 0, which ends linking altogether rather than going back to plain
  // linking.
  if (c && c->SecurityCheck(Screen)) UpdateController(c, SetupLit(ReverseLinkPansButton) ? 2.0f : 0.0f);
  LinkPansButtonValueChange();
}

void TAuxSetupForm::DestTypeButtonChange() {
  // Steps through both, inputs only, groups only and round again. From 0 the next is 1, which sets
  // the inputs bit and leaves groups clear; no step leaves the set empty.
  const int next = (DestTypeButton->Value() + 1) % 3;
  AuxSendDestinations.reset();
  if (next != 2) AuxSendDestinations.set(cgInputs1);
  if (next != 1) AuxSendDestinations.set(cgGroupOutputs);
  for (int s = 0; s < 8; ++s)
    if (auto* p = dynamic_cast<TAuxSetupForm*>(ScreenPanel(s, tStripPanel::Setup))) p->SetDestTypeButton();
  SetDestTypeButton();
}

void TAuxSetupForm::SetDestTypeButton() {
  const bool inputs = AuxSendDestinations.test(cgInputs1), groups = AuxSendDestinations.test(cgGroupOutputs);
  // The value doubles as the index into the captions given to SetCommands and into the colours
  // below, so all three must keep the same order.
  const int v = inputs && groups ? 0 : inputs ? 1 : 2;
  DestTypeButton->SetValue(v);
  static const gfx::TColor kColours[] = {6316128, 11110019, 6514613};
  DestTypeButton->SetColor(kColours[v]);
}

void TAuxSetupForm::SetAuxPrePost(int Position) {
  // Read once, so every send in the run is treated alike; without the hook it counts as not held.
  const bool option = ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
  ForEachDestination([&](tChannel* ch) {
    tController* c = SendControl(ch, pPrePost, AuxBand());
    // A refused or absent send is passed over and the rest are still changed.
    if (!c || !c->SecurityCheck(Screen)) return;
    c->SetFromSurface(option, float(Position));
    ch->CopyControllerUpdate(c->ID, float(Position), false, false, false, option, false, CopyToFolded);
  });
}

void TAuxSetupForm::SetSendLevels(int Command) {
  // One time for the whole run, so that all the moves carry the same automation time.
  const int32_t now = CurrentAutomationTime();
  ForEachDestination([&](tChannel* ch) {
    tController* gain = SendControl(ch, pSendLevel, AuxBand());
    // Returning here, as in the cases below, leaves out only this channel; the walk goes on.
    if (!gain || !gain->SecurityCheck(Screen)) return;
    float level = kOff;
    if (Command == ls0dB) {
      level = 0.0f;
    } else if (Command == lsFader) {
      tController* fader = ChannelControl(ch, pFaderLevel, kAuxFader);
      if (!fader) return;
      level = fader->NextValue;
    } else if (Command == lsKlang) {
      tController* mode = SendControl(ch, pKlangMode, AuxBand());
      tController* klang = SendControl(ch, pKlangGain, AuxBand());
      // Channels whose KLANG mode is 0 keep their send level.
      if (!mode || mode->NextValue == 0 || !klang) return;
      level = klang->NextValue;
    } else if (Command != lsOff) {
      // The low byte of the chosen aux's ID is its band, as in AuxBand, so the level comes from
      // the same channel's send to that other aux.
      tController* other = SendControl(ch, pSendLevel, uint8_t(Command & 0xFF));
      if (!other) return;
      level = other->NextValue;
    }
    // A send that was off comes on when it gets a level.
    if (gain->NextValue <= kOff && level > kOff)
      if (tController* on = SendControl(ch, pSendOn, AuxBand()); on && on->NextValue == 0) on->SurfaceInput(now, 1.0f);
    // Written last because the check above needs the old level. A send at -150 given 0 dB is
    // switched on first; one switched off at -20 gets the level but stays off. Copying "off"
    // leaves the switch alone.
    gain->SurfaceInput(now, level);
  });
  ReturnToAudio();
}

void TAuxSetupForm::SetKlangLevels() {
  const int32_t now = CurrentAutomationTime();
  ForEachDestination([&](tChannel* ch) {
    // The send's level goes to the KLANG gain and its on state to the KLANG unmute, each pair
    // handled alone. Values that already agree are not written again.
    for (auto [from, to] : {std::pair{pSendLevel, pKlangGain}, std::pair{pSendOn, pKlangUnmute}}) {
      tController* f = SendControl(ch, from, AuxBand());
      tController* t = SendControl(ch, to, AuxBand());
      if (f && t && t->SecurityCheck(Screen) && t->NextValue != f->NextValue) t->SurfaceInput(now, f->NextValue);
    }
  });
  ReturnToAudio();
}

void TAuxSetupForm::ReturnToAudio() {
  // In the engine's offline mode a change of levels asks for audio back.
  tCRModule* cr = ControlRoomModule;
  // The request is made only while it still reads 0, so one already standing is not repeated.
  if (cr && cr->EngineOfflineControl && cr->EngineOfflineControl->NextValue != 0 && cr->ReturnToAudioControl &&
      cr->ReturnToAudioControl->NextValue == 0)
    cr->ReturnToAudioControl->SetFromSurface(false, 1.0f);
}
