/*
 * Builds the sorted list of automation tracks and carries mode and safe changes between tracks,
 * controls and the two scopes. Create adds the snapshot track, the section headings and the
 * channel tracks, then numbers them; the model objects keep that number in AutoChannel, which is
 * how a change in a control finds its track. Presses go down through SwitchMode, and changes come
 * back through ControlModeChanged to IndicateMode. Safe flags are gathered from controls to
 * channels, sections and the global button. The tracks hold bare pointers into the console, so the
 * list must be freed before the modules it names.
 */
#include "automation/AutomationTracks.h"

#include <new>

#include "automation/AutomationHooks.h"
#include "automation/AutomationState.h"
#include "automation/EventsList.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "ui/kit/Indicators32.h"

// Fader levels and on switches of the inputs.
std::array<uint32_t, 24> AutoRecPlayScope = {0x1001};
// Starts like the scope above: bits 0 and 12 in the word of channel type 1, the other words empty.
std::array<uint32_t, 24> AutoSafeScope = {0x1001};
tControlID LastRecPlayScopeKey;
tControlID LastSafeScopeKey;
tAutoChannels* AutoChannels = nullptr;

namespace {

// The snapshot track's mode goes to the cue list, and to the peers, as
// this command.

// The pan tracks' display styles and controllers.
constexpr uint8_t kPanLR = 35, kPanFB = 22, kPanLCRBlend = 7, kPanLFELevel = 23, kPanLFEMode = 24;
// Takes the place of the module type in a pan track's key, where the fader tracks use 1 and up.
constexpr uint8_t kPanTrackSubIndex = 6;

// Index = mode 1 to 6.
constexpr uint8_t kRecOfMode[7] = {0, 0, 0, 3, 1, 1, 1};
// Button value 3 marks a flashing button (see IndicateMode), so mode 3 flashes the rec button and
// mode 6 the play button.
constexpr uint8_t kPlayOfMode[7] = {0, 0, 1, 1, 0, 1, 3};
// Next mode after a press of the rec button: from 1 it gives 4, and from 4 it goes back to 1.
constexpr uint8_t kAfterRec[7] = {0, 4, 3, 5, 1, 4, 5};
// Next mode after a press of the play button: 1 and 2 change places, while 4 goes to 2.
constexpr uint8_t kAfterPlay[7] = {0, 2, 1, 2, 2, 6, 3};
// The way back from SafeValueOfFlags. It is not exact: no flags at all also give value 0, which
// reads back as flag 1.
constexpr uint8_t kFlagsOfSafeValue[6] = {1, 3, 2, 5, 7, 6};

// The sections that have a heading.
constexpr uint8_t kHeadingGroups[] = {1, 2, 3, 4, 5, 6, 16};
bool HasHeading(uint8_t Group) {
  for (uint8_t g : kHeadingGroups)
    if (g == Group) return true;
  return false;
}

// The scope bit of the cell: bit 0 for the on switch of fader and
// control-group fader modules, else the module type's bit; none for
// module types above 31 or channel types outside 1 to 24.
bool ScopeBit(const tControlID& Key, size_t& Word, uint32_t& Bit) {
  // On a false return Word and Bit are left unset, so callers must test the result before using
  // them. Channel type 3 with module type 5 gives word 2 and bit 0x20.
  if (Key.ChannelType < 1 || Key.ChannelType > 24) return false;
  Word = size_t(Key.ChannelType - 1);
  // The on switch is tested first, or it would fall to its module type's bit and could not be
  // scoped apart from the fader level.
  if ((Key.Module == mtFader || Key.Module == mtControlGroup) && Key.Parameter == ci::fader::Mute)
    Bit = 1;
  else if (Key.Module <= 31)
    Bit = 1u << Key.Module;
  else
    return false;
  return true;
}

void SetScopeBit(std::array<uint32_t, 24>& Scope, const tControlID& Key, bool On) {
  size_t w;
  uint32_t b;
  // A key that has no scope bit leaves the scope as it is.
  if (!ScopeBit(Key, w, b)) return;
  Scope[w] = On ? Scope[w] | b : Scope[w] & ~b;
}

bool ScopeHas(const std::array<uint32_t, 24>& Scope, const tControlID& Key) {
  size_t w;
  uint32_t b;
  return ScopeBit(Key, w, b) && (Scope[w] & b) != 0;
}

int CompareTracks(const void* A, const void* B) {
  const auto& a = *static_cast<const tControlID*>(A);
  const auto& b = *static_cast<const tControlID*>(B);
  // The channel type decides first, so a section's tracks stand together. A heading's key carries
  // the type alone and so comes ahead of them, and the empty key of the snapshot track comes first
  // in the list.
  if (a.ChannelType != b.ChannelType) return a.ChannelType < b.ChannelType ? -1 : 1;
  if (a.IDhi() != b.IDhi()) return a.IDhi() < b.IDhi() ? -1 : 1;
  if (a.IDlo() != b.IDlo()) return a.IDlo() < b.IDlo() ? -1 : 1;
  return 0;
}

tChannel* ChannelOf(const tRTControl* Control) {
  // Goes up two parents, from controller to module to channel. Controls that are no tController,
  // or that stand in no module, give null.
  const auto* c = dynamic_cast<const tController*>(Control);
  return c && c->Parent ? dynamic_cast<tChannel*>(c->Parent->Parent) : nullptr;
}

tChannel* ChannelOfModule(const tConsoleList* Module) {
  return Module ? dynamic_cast<tChannel*>(Module->Parent) : nullptr;
}

tGroup* GroupOf(const tChannel* Channel) { return Channel ? dynamic_cast<tGroup*>(Channel->Parent) : nullptr; }

// A leg of a multi-leg output counts with its main channel's type.
uint8_t ScopeTypeOf(const tConsoleList* Channel, uint8_t ChannelType) {
  // The high byte of the buss ID is the main channel's type: 0x0502 gives 5. Without a channel the
  // leg type is kept.
  if (ChannelType == cgBussLegs && Channel) return uint8_t(Channel->BussID() >> 8);
  return ChannelType;
}

bool ControlInScope(const tRTControl* Control, const std::array<uint32_t, 24>& Scope) {
  if (!Control) return false;
  // A copy is changed for the test, so the control's own ID keeps its leg type.
  tControlID id = Control->ID;
  id.ChannelType = ScopeTypeOf(ChannelOf(Control), id.ChannelType);
  return ControlIDInScope(id, Scope);
}

// For a fader module either bit is enough, the module's or the on switch's. A true result
// therefore does not mean that every control in it is in the scope.
bool ModuleInScope(const tModule* Module, const std::array<uint32_t, 24>& Scope) {
  const uint8_t type = ScopeTypeOf(Module->Parent, Module->ID.ChannelType);
  if (type < 1 || type > 24) return false;
  const uint32_t word = Scope[size_t(type - 1)];
  if (Module->ID.Module <= 31 && (word >> Module->ID.Module & 1)) return true;
  return (Module->ID.Module == mtFader || Module->ID.Module == mtControlGroup) && (word & 1);
}

uint8_t ControlSafeFlags(const tRTControl* Control) {
  if (!Control) return 0;
  // A control in the scope reports one of two flags, safe or not safe, while one outside it
  // reports only when it is safe. That is how mixed sections can be told from uniform ones.
  if (ControlInSafeScope(Control)) return Control->AutoSafe() ? sfInScopeSafe : sfInScopeNotSafe;
  return Control->AutoSafe() ? sfOutOfScopeSafe : 0;
}

void ShowSafe(tAutoChannelRec& Track, uint8_t Value) {
  // The value is kept even without a button, because GlobalSafeFlags reads it from the track.
  Track.SafeValue = Value;
  if (Track.SafeButton) Track.SafeButton->SetValue(Value);
}

tRTControl* SnapshotControl() { return EventsList.SnapshotAutomationControl(); }
bool CueListAutoSafe() { return AutomationConsoleHooks.CueListAutoSafe && AutomationConsoleHooks.CueListAutoSafe(); }
uint8_t CueListAutoMode() {
  // An answer of -1 means no cue list; the snapshot control's own mode then stands in, and 0 if
  // there is no such control.
  if (AutomationConsoleHooks.CueAutoMode)
    if (const int32_t mode = AutomationConsoleHooks.CueAutoMode(); mode >= 0) return uint8_t(mode);
  const tRTControl* s = SnapshotControl();
  return s ? s->AutoMode : 0;
}

// The display side of a mode change: the track, the editor's buttons and,
// for a control in the scope, the channel's and the section's tracks. The
// module's count of its controls' modes is kept by the controls' own mode
// changes (tController::ChangeMode), which every switch goes through.
void ModeChanged(tRTControl* Control, uint8_t PreviousMode, uint8_t NewMode, bool InScope) {
  // The end of an auto-null is reported to the editor as a mode update at the current time, for
  // controls in the scope only.
  if (InScope && PreviousMode == amNulling && AutomationConsoleHooks.EditorUpdateTrack)
    AutomationConsoleHooks.EditorUpdateTrack(Control, CurrentTimecode.load(), uint8_t(1u << rkMode));
  if (AutoChannels && Control->AutoChannel >= 0) AutoChannels->IndicateMode(Control->AutoChannel, NewMode);
  if (AutomationConsoleHooks.EditorWriteButtonsChanged) AutomationConsoleHooks.EditorWriteButtonsChanged();
  // The tracks above the control show the nominal mode of their channel or section rather than
  // NewMode, since one control's change need not move the mode of the whole.
  if (!InScope || !AutoChannels) return;
  if (tChannel* ch = ChannelOf(Control)) {
    if (ch->AutoChannel >= 0) AutoChannels->IndicateMode(ch->AutoChannel, ch->NominalAutoMode);
    if (tGroup* g = GroupOf(ch); g && g->AutoChannel >= 0) AutoChannels->IndicateMode(g->AutoChannel, g->NominalAutoMode);
  }
}

// The mode that a scope switched on brings to a channel's controls.
uint8_t ScopeTargetMode(const tChannel* Channel) {
  if (!Channel || Channel->NominalAutoMode == amOff) return amOff;
  // The lowest mode in use wins: with one control in amPlay and another in amUpdate the result is
  // amPlay. A nulling control counts as playing.
  for (uint8_t m = amPlay; m <= amUpdate; ++m)
    for (int32_t i = 0; i < Channel->Count(); ++i) {
      const tModule* mod = Channel->Module(i);
      for (int32_t k = 0; k < mod->Count(); ++k) {
        const uint8_t mode = mod->Controller(k)->AutoMode;
        if (mode == m || (m == amPlay && mode == amNulling)) return m;
      }
    }
  return amOff;
}

void ClearControlTrack(tRTControl* Control) {
  if (Control) Control->AutoChannel = -1;
}

}  // namespace

// ---- the mode and safe tables

uint8_t RecButtonOfMode(uint8_t Mode) { return Mode <= 6 ? kRecOfMode[Mode] : 0; }
uint8_t PlayButtonOfMode(uint8_t Mode) { return Mode <= 6 ? kPlayOfMode[Mode] : 0; }
// Button 1 is rec and 2 is play. The result 0 stands for no change, and SwitchMode then stops.
uint8_t ModeAfterPress(uint8_t Mode, int Button) {
  if (Mode > 6) return 0;
  return Button == 1 ? kAfterRec[Mode] : Button == 2 ? kAfterPlay[Mode] : 0;
}

uint8_t SafeValueOfFlags(uint8_t Flags) {
  // In-scope controls give 0 for none safe, 1 for some and 2 for all; safe controls outside the
  // scope add 3. Some safe in the scope together with one safe outside it gives 1 + 3 = 4.
  uint8_t v = 0;
  if (Flags & sfInScopeSafe) v = (Flags & sfInScopeNotSafe) ? 1 : 2;
  if (Flags & sfOutOfScopeSafe) v = uint8_t(v + 3);
  return v;
}

uint8_t SafeFlagsOfValue(uint8_t Value) { return Value < 6 ? kFlagsOfSafeValue[Value] : 0; }

// ---- the track list

tAutoChannels::tAutoChannels(int32_t aCapacity) : tSortedList(aCapacity, CompareTracks, "AutoChannels") {
  // The list owns its records, which AddItem makes with new.
  Deleter = [](void* p) { delete static_cast<tAutoChannelRec*>(p); };
}

tAutoChannels::~tAutoChannels() {
  // Clearing has to happen here, while this class's FreeItem is still in force; in the base
  // destructor the track numbers in the model would no longer be taken back.
  Clear();
  // Create deletes an old list while a new one already exists, so the global is reset only if it
  // names this list.
  if (AutoChannels == this) AutoChannels = nullptr;
}

const void* tAutoChannels::KeyOf(const void* Item) const { return &static_cast<const tAutoChannelRec*>(Item)->ID; }

void tAutoChannels::FreeItem(void* Item) {
  auto* t = static_cast<tAutoChannelRec*>(Item);
  // The track number is taken back from the model before the record goes, or a control would go on
  // pointing at a place that another track may hold. The module and the controls must still exist
  // at this point.
  if (t->AutoViewType == avHeading) {
    if (auto* g = dynamic_cast<tGroup*>(t->Module)) g->AutoChannel = -1;
  } else if (t->AutoViewType == avChannel) {
    if (tChannel* ch = ChannelOfModule(t->Module)) ch->AutoChannel = -1;
  }
  for (tRTControl* c : t->Controls) ClearControlTrack(c);
  tKXList::FreeItem(Item);
}

int32_t tAutoChannels::AddItem(const tControlID& ID, tConsoleList* Module, uint8_t Indent, bool ThickLine,
                               uint8_t Style2, uint8_t Style1, tRTControl* Control2, tRTControl* Control1,
                               const std::string& Name, uint8_t Kind) {
  // Styles are set even when the key already has a track and nothing is added.
  if (Control1) Control1->DisplayStyle = Style1;
  if (Control2) Control2->DisplayStyle = Style2;
  int32_t at;
  // A key that is present keeps its track unchanged. Otherwise the search leaves in at the place
  // where the new record keeps the list sorted.
  if (Search(&ID, at)) return at;
  auto* t = new (std::nothrow) tAutoChannelRec;
  // Without memory the track is left out, and -1 reads as no track wherever AutoChannel is used.
  if (!t) return -1;
  t->ID = ID;
  t->AutoViewType = Kind;
  t->Module = Module;
  t->Indent = Indent;
  t->ThickLine = ThickLine;
  t->Name = Name.substr(0, tAutoChannelRec::kMaxNameLength);
  t->Controls = {Control1, Control2};
  Insert(at, t);
  return at;
}

void tAutoChannels::AddSectionHeading(tGroup* Group) {
  if (!Group || !HasHeading(Group->ID)) return;
  tControlID key;
  key.ChannelType = Group->ID;
  // This number is provisional: each later insertion ahead of the heading shifts it, until
  // Index_Controllers sets the final one.
  Group->AutoChannel = AddItem(key, Group, 1, true, 0, 0, nullptr, nullptr, "", avHeading);
}

// Has to run after the last insertion, since a sorted insertion moves the tracks behind it. Member
// and pan tracks number only their controls, not the channel.
void tAutoChannels::Index_Controllers() {
  for (int32_t i = 0; i < Count(); ++i) {
    tAutoChannelRec* t = AutoChannel(i);
    for (tRTControl* c : t->Controls)
      if (c) c->AutoChannel = int16_t(i);
    if (t->AutoViewType == avChannel) {
      if (tChannel* ch = ChannelOfModule(t->Module)) ch->AutoChannel = i;
    } else if (t->AutoViewType == avHeading) {
      if (auto* g = dynamic_cast<tGroup*>(t->Module)) g->AutoChannel = i;
    }
  }
}

tAutoChannelRec* tAutoChannels::AutoChannel(int32_t n) const {
  // Numbers outside the list, -1 among them, give null, so callers may pass an AutoChannel without
  // testing it first.
  return n >= 0 && n < Count() ? static_cast<tAutoChannelRec*>(Items(n)) : nullptr;
}

// Counts from 1, so that 0 can mean that the control has no track or is not on it.
int tAutoChannels::ControllerIndex(const tRTControl* Control) const {
  const tAutoChannelRec* t = Control ? AutoChannel(Control->AutoChannel) : nullptr;
  if (!t) return 0;
  if (t->Controls[0] == Control) return 1;
  if (t->Controls[1] == Control) return 2;
  return 0;
}

int tAutoChannels::FirstControllerIndex(const tAutoChannelRec& Track) {
  return Track.Controls[0] ? 1 : Track.Controls[1] ? 2 : 0;
}

void tAutoChannels::AddChannelTracks(tModule* Module) {
  auto* ch = dynamic_cast<tChannel*>(Module->Parent);
  // Legs get no tracks of their own here; the fader case adds them through their main output. View
  // bit 0x02 must be set for a channel to have any track.
  if (!ch || Module->ID.ChannelType == cgBussLegs || !(ch->DataRec.AutomationView & 0x02)) return;
  const uint8_t type = ChannelTypeOf(ch->ID());
  const uint8_t view = ch->DataRec.AutomationView;
  tControlID key = Module->ID;
  switch (Module->ID.Module) {
    case mtFader: {
      const bool buss = type == cgAuxOutputs || type == cgGroupOutputs;
      const bool linked = buss && ch->DataRec.StereoMode == 1;
      // An avChannel track stands for the whole channel and shows its nominal mode, while an
      // avMember track shows the modes of its own two controls.
      const uint8_t kind = linked || (view & 0x80) ? avMember : avChannel;
      key.Module = 1;
      AddItem(key, Module, linked ? 1 : 0, false, 1, 0, Module->FindController(0, ci::fader::Mute),
              Module->FindController(0, ci::fader::Fader), "", kind);
      // Only outputs with several members go on, and only when their first track is a member
      // track.
      if (kind != avMember || !buss || ch->DataRec.StereoMode < 2) break;
      const int signals = StereoModeSignals(ch->DataRec.StereoMode);
      // Member 0 is this output, already added above, so the count starts at 1.
      for (int k = 1; k < signals; ++k) {
        tChannel* member = ch->GetMultiMember(k);
        tModule* fader = member ? member->FindFirstModule(mtFader) : nullptr;
        if (!fader || !(member->DataRec.AutomationView & 0x80)) continue;
        // The key stays that of the main output except for this number, which keeps the members
        // apart and in order: member 1 gets 2, member 2 gets 3.
        key.Module = uint8_t(1 + k);
        AddItem(key, fader, 1, false, 1, 0, fader->FindController(0, ci::fader::Mute),
                fader->FindController(0, ci::fader::Fader), "", avMember);
      }
      break;
    }
    case mtPanner: {
      // Below 192 at least one of the two top view bits is off; pan tracks need both.
      if (view < 192) break;
      // Each name carries its end marks after the characters 1 and 2.
      static const char* const kPanNames[] = {"Pan\x01L\x02R", "Balance\x01L\x02R", "Pan\x01L\x02R", "Pan\x01F\x02B"};
      auto pan = [&](uint8_t Parameter, uint8_t Style1, uint8_t Parameter2, uint8_t Style2, const std::string& Name) {
        AddItem(key, Module, 1, false, Style2, Style1, Parameter2 ? Module->FindController(0, Parameter2) : nullptr,
                Module->FindController(0, Parameter), Name, avPan);
        // Each track takes the next parameter number in its key, so the tracks stay distinct and
        // sort in the order of the calls. With kPanLR as the start these are 35, 36, 37 and so on,
        // whichever controller is shown.
        ++key.Parameter;
      };
      key.Module = kPanTrackSubIndex;
      key.Parameter = kPanLR;
      const int surround = TheConsole ? TheConsole->MaxSurroundMode() : 0;
      if (surround < 4) {
        const uint8_t mode = ch->ChannelStereoMode();
        // Modes 1 to 4 pick a name, so 2 gives the balance; other values fall back to the first.
        pan(kPanLR, 2, 0, 0, kPanNames[mode >= 1 && mode <= 4 ? mode - 1 : 0]);
      } else {
        pan(kPanLR, 2, 0, 0, kPanNames[0]);
        pan(kPanFB, 3, 0, 0, kPanNames[3]);
        pan(kPanLCRBlend, 27, 0, 0, "LCR Blend");
        // This track carries two controls, the level and the mode, and comes only above surround
        // mode 4.
        if (surround > 4) pan(kPanLFELevel, 28, kPanLFEMode, 29, "LFE Level (off/only/all)");
      }
      break;
    }
    case mtControlGroup:
      // The group's on switch, as on a channel: its first controller is
      // the fader itself.
      AddItem(key, Module, 0, true, 1, 0, Module->FindController(0, ci::fader::Mute),
              Module->FindController(0, ci::fader::Fader), "", avMember);
      break;
    default:
      break;
  }
}

tAutoChannels* tAutoChannels::Create() {
  int32_t channels = 0;
  if (TheConsole) TheConsole->ForEachChannel([&](tChannel*) { ++channels; });
  auto* list = new tAutoChannels(channels);
  // The old list must go before the new one is numbered, because freeing its tracks sets
  // AutoChannel to -1 in the same controls. Its destructor also clears the global, so the new list
  // is stored afterwards.
  delete AutoChannels;
  AutoChannels = list;
  // The cue list holds the snapshot track's safe and mode; the snapshot control gets a copy before
  // its track is made.
  if (tRTControl* s = SnapshotControl()) {
    s->SwitchAutoSafe(CueListAutoSafe());
    s->AutoMode = CueListAutoMode();
  }
  list->AddItem(tControlID(), nullptr, 0, true, 0, 0, nullptr, nullptr, SnapshotTerm + "s", avSnapshot);
  if (TheConsole) {
    for (int32_t g = 0; g < TheConsole->Count(); ++g) list->AddSectionHeading(TheConsole->Group(g));
    TheConsole->ForEachModule([list](tModule* m) { list->AddChannelTracks(m); });
  }
  list->Index_Controllers();
  return list;
}

void tAutoChannels::Flash(bool On) {
  // Called in turn with true and false, this switches the buttons marked in Flash between 3 and 0.
  // The marks come from IndicateMode and are not changed here.
  const int32_t value = On ? 3 : 0;
  for (int32_t i = 0; i < Count(); ++i) {
    tAutoChannelRec* t = AutoChannel(i);
    if ((t->Flash & 1) && t->RecButton) t->RecButton->SetValue(value);
    if ((t->Flash & 2) && t->PlayButton) t->PlayButton->SetValue(value);
  }
}

uint8_t tAutoChannels::TrackMode(int32_t n) const {
  const tAutoChannelRec* t = AutoChannel(n);
  if (!t) return 0;
  switch (t->AutoViewType) {
    case avHeading: return t->Module ? t->Module->NominalAutoMode : 0;
    case avChannel: {
      const tChannel* ch = ChannelOfModule(t->Module);
      return ch ? ch->NominalAutoMode : 0;
    }
    case avSnapshot: return CueListAutoMode();
    default: {
      // A track of single controls shows the higher mode number of the two: a fader in mode 4
      // beside a switch in mode 1 gives 4.
      uint8_t mode = 0;
      for (const tRTControl* c : t->Controls)
        if (c && c->AutoMode > mode) mode = c->AutoMode;
      return mode;
    }
  }
}

void tAutoChannels::SwitchMode(int32_t n, int Button) {
  tAutoChannelRec* t = AutoChannel(n);
  if (!t) return;
  // The next mode follows from what the track shows, so two controls in different modes both go to
  // the mode reached from the higher one.
  const uint8_t mode = ModeAfterPress(TrackMode(n), Button);
  if (mode == 0) return;
  tChannel* ch = ChannelOfModule(t->Module);
  auto throughModule = [&] {
    if (ch && ch->AutoModule) ch->AutoModule->ChangeMode(mode);
  };
  switch (t->AutoViewType) {
    case avHeading:
      if (auto* g = dynamic_cast<tGroup*>(t->Module)) g->SwitchAutoMode(mode);
      return;
    case avChannel: throughModule(); return;
    case avSnapshot:
      // The snapshot track is expected in the first place. Its mode is not set here but sent to
      // the cue list as a command, unless the list is safe.
      if (n == 0 && !CueListAutoSafe() && AutomationConsoleHooks.ExecuteCommand)
        AutomationConsoleHooks.ExecuteCommand(autocmd::kSnapshots, autocmd::kSnapshotAutomationMode, 0, mode, true);
      return;
    default: break;
  }
  // Control groups have a member track, yet their mode goes through the module like that of a
  // channel track.
  if (ch && ChannelTypeOf(ch->ID()) == cgControlGroups && ch->AutoModule) {
    throughModule();
    return;
  }
  for (tRTControl* c : t->Controls) {
    if (!c) continue;
    // A control that cannot change records its mode again, so that the
    // track shows it unchanged.
    if (c->AutoSafe() || !ControlRoomAutomationOn()) {
      // Times 257 puts the same mode in both bytes, the former and the new one: mode 4 gives 1028,
      // which StoreRecordedAutomation splits into 4 and 4.
      c->StoreDBOutput(CurrentTimecode.load(), rkMode, float(c->AutoMode * 257));
      continue;
    }
    c->ModeInput(mode);
    if (auto* controller = dynamic_cast<tController*>(c); controller && ModelNetworkHooks.MirrorModeInput)
      ModelNetworkHooks.MirrorModeInput(controller, mode);
  }
}

void tAutoChannels::IndicateMode(int32_t n, uint8_t Mode) {
  tAutoChannelRec* t = AutoChannel(n);
  if (!t) return;
  if (t->AutoViewType == avSnapshot) {
    // Keeps the control's copy in step, which CueListAutoMode falls back on when the cue list
    // gives no answer.
    if (tRTControl* s = SnapshotControl()) s->AutoMode = Mode;
  } else {
    // A nulling control on the track overrides the mode passed in, so the track shows the null
    // until it ends.
    for (const tRTControl* c : t->Controls)
      if (c && c->AutoMode == amNulling) Mode = amNulling;
  }
  if (!t->RecButton || !t->PlayButton) return;
  t->RecButton->SetValue(RecButtonOfMode(Mode));
  t->PlayButton->SetValue(PlayButtonOfMode(Mode));
  // Read back from the buttons just after both were set, so the marks fit the new mode and not a
  // phase of the flashing. Bit 1 is rec, bit 2 is play.
  t->Flash = uint8_t((t->RecButton->Value() == 3 ? 1 : 0) | (t->PlayButton->Value() == 3 ? 2 : 0));
}

// ---- modes

void ControlModeChanged(tRTControl* Control, uint8_t PreviousMode, uint8_t NewMode) {
  if (!Control) return;
  ModeChanged(Control, PreviousMode, NewMode, ControlInRecPlayScope(Control));
}

bool InRecPlayScope(const tControlID& Key) { return ScopeHas(AutoRecPlayScope, Key); }
bool InSafeScope(const tControlID& Key) { return ScopeHas(AutoSafeScope, Key); }
bool ControlInRecPlayScope(const tRTControl* Control) { return ControlInScope(Control, AutoRecPlayScope); }
bool ControlInSafeScope(const tRTControl* Control) { return ControlInScope(Control, AutoSafeScope); }

void SetRecPlayScope(const tControlID& Key, bool On) {
  // The scope changes before the modes do, so whatever asks for it during the changes below sees
  // the new state.
  SetScopeBit(AutoRecPlayScope, Key, On);
  LastRecPlayScopeKey = Key;
  if (!TheConsole) return;
  // On faders and control groups the level and the on switch have scope bits of their own, so only
  // the parameter named by Key is touched. In other modules the whole module follows.
  const bool oneParameter = Key.Module == mtFader || Key.Module == mtControlGroup;
  TheConsole->ForEachModule([&](tModule* m) {
    if (m->ID.Module != Key.Module || ScopeTypeOf(m->Parent, m->ID.ChannelType) != Key.ChannelType) return;
    // Taken once before the loop, as the loop changes the very modes it is found from.
    const uint8_t target = On ? ScopeTargetMode(dynamic_cast<tChannel*>(m->Parent)) : uint8_t(amOff);
    for (int32_t i = 0; i < m->Count(); ++i) {
      tController* c = m->Controller(i);
      if (!c || (oneParameter && c->ID.Parameter != Key.Parameter)) continue;
      const uint8_t former = c->AutoMode;
      if (On) {
        // Straight to isolate, without a mode record: the control then
        // joins the channel's mode as one change.
        if (former > amOff) {
          c->AutoMode = amOff;
          // Setting AutoMode directly passes by ChangeMode, so the module's count of modes has to
          // be told here.
          if (c->Parent) c->Parent->ChildModeChanged(former, amOff);
          ModeChanged(c, former, amOff, true);
        }
        // If the channel has no mode to join, the control stays isolated.
        if (c->AutoMode == amOff && target != amOff) c->ChangeMode(target);
      } else if (former >= amPlay) {
        c->ChangeMode(amOff);
        // In scope is passed as true although the bit is already off; asking the scope would give
        // false and leave the channel's and section's tracks showing the old mode.
        ModeChanged(c, former, amOff, true);
      }
    }
  });
}

// ---- safes

void SetControlSafe(tRTControl* Control, bool Safe, bool ScopeOnly, bool Send) {
  // The safe can change only while the control is off or playing; in the other modes the call does
  // nothing.
  if (!Control || (Control->AutoMode != amOff && Control->AutoMode != amPlay)) return;
  if (ScopeOnly && !ControlInSafeScope(Control)) return;
  Control->SwitchAutoSafe(Safe);
  // Above 0 leaves out both -1, no track, and 0, the snapshot track.
  if (AutoChannels && Control->AutoChannel > 0) {
    UpdateTrackSafe(Control->AutoChannel);
    if (AutomationConsoleHooks.EditorRepaintTrack) AutomationConsoleHooks.EditorRepaintTrack(Control->AutoChannel);
  }
  if (auto* c = dynamic_cast<tController*>(Control); Send && c && ModelNetworkHooks.MirrorModeInput)
    ModelNetworkHooks.MirrorModeInput(c, c->AutoMode);
}

uint8_t TrackSafeFlags(const tAutoChannelRec& Track) {
  uint8_t flags = 0;
  for (const tRTControl* c : Track.Controls) flags |= ControlSafeFlags(c);
  return flags;
}

void UpdateTrackSafe(int32_t n) {
  tAutoChannelRec* t = AutoChannels ? AutoChannels->AutoChannel(n) : nullptr;
  if (!t) return;
  switch (t->AutoViewType) {
    // A heading also refreshes the channel tracks of its section and the global button.
    case avHeading: UpdateSectionSafe(dynamic_cast<tGroup*>(t->Module), n); break;
    case avChannel: UpdateChannelSafe(ChannelOfModule(t->Module)); break;
    case avSnapshot: {
      const tRTControl* s = SnapshotControl();
      ShowSafe(*t, s && s->AutoSafe() ? 2 : 0);
      break;
    }
    default: ShowSafe(*t, SafeValueOfFlags(TrackSafeFlags(*t))); break;
  }
}

uint8_t UpdateChannelSafe(tChannel* Channel) {
  if (!Channel) return 0;
  uint8_t flags = 0;
  // Both loops end early once every flag is set, since nothing more can be added.
  for (int32_t i = 0; i < Channel->Count() && flags != sfAll; ++i) {
    const tModule* m = Channel->Module(i);
    const bool inScope = ModuleInScope(m, AutoSafeScope);
    for (int32_t k = 0; k < m->Count() && flags != sfAll; ++k) {
      const tController* c = m->Controller(k);
      // ControlSafeFlags tests the scope again for the single control, so a fader level still
      // counts as outside when only the on switch is in the scope. Controls that are not automated
      // are left out.
      if (inScope && c->AutoMode != amNotAutomated)
        flags |= ControlSafeFlags(c);
      else if (!inScope && c->AutoSafe())
        flags |= sfOutOfScopeSafe;
    }
  }
  // A channel without a track shows nothing, but its flags still count for the section.
  if (tAutoChannelRec* t = AutoChannels ? AutoChannels->AutoChannel(Channel->AutoChannel) : nullptr)
    ShowSafe(*t, SafeValueOfFlags(flags));
  return flags;
}

void UpdateSectionSafe(tGroup* Group, int32_t Track) {
  if (!Group || !AutoChannels) return;
  uint8_t flags = 0;
  // The channels are refreshed even when the section has no heading to show the sum.
  for (int32_t i = 0; i < Group->Count(); ++i) flags |= UpdateChannelSafe(Group->Channel(i));
  if (Track < 0) {
    tControlID key;
    key.ChannelType = Group->ID;
    // For an unknown track the search gives the heading's place or, if it is missing, the place
    // where it would stand; the walk then goes up to the nearest heading.
    AutoChannels->Search(&key, Track);
    while (Track >= 0 && (!AutoChannels->AutoChannel(Track) || AutoChannels->AutoChannel(Track)->AutoViewType != avHeading))
      --Track;
  }
  // A section without a heading shows nowhere: the nearest heading above
  // belongs to another section.
  if (tAutoChannelRec* t = AutoChannels->AutoChannel(Track); t && t->AutoViewType == avHeading && t->Module == Group)
    ShowSafe(*t, SafeValueOfFlags(flags));
  // Comes last because the global flags are read from the value just stored in the heading.
  if (AutomationConsoleHooks.EditorShowGlobalSafe) AutomationConsoleHooks.EditorShowGlobalSafe(GlobalSafeFlags());
}

uint8_t GlobalSafeFlags() {
  uint8_t flags = 0;
  if (!AutoChannels || !TheConsole) return 0;
  for (uint8_t id : kHeadingGroups) {
    const tGroup* g = tConsole::FindGroup(id);
    const tAutoChannelRec* t = g ? AutoChannels->AutoChannel(g->AutoChannel) : nullptr;
    // Reads the values that the headings hold, so they must be up to date. Sections with nothing
    // in the safe scope do not count.
    if (t && AutoSafeScope[size_t(id - 1)] != 0) flags |= SafeFlagsOfValue(t->SafeValue);
  }
  return flags;
}

void UpdateControlSectionSafe(const tRTControl* Control) {
  tChannel* ch = ChannelOf(Control);
  if (!ch) return;
  // A leg refreshes the section of its main output, not one of its own.
  const uint8_t type = ScopeTypeOf(ch, ChannelTypeOf(ch->ID()));
  UpdateSectionSafe(tConsole::FindGroup(type));
}

void SetSafeScope(const tControlID& Key, bool On) {
  SetScopeBit(AutoSafeScope, Key, On);
  LastSafeScopeKey = Key;
  // Only the display follows the scope here; no control's safe is switched.
  if (!AutoChannels) return;
  for (int32_t i = 0; i < AutoChannels->Count(); ++i) {
    tAutoChannelRec* t = AutoChannels->AutoChannel(i);
    // No scope bit governs the snapshot track, so it is left as it is.
    if (t->AutoViewType != avSnapshot) UpdateTrackSafe(i);
  }
}

// ---- the program's list

void FreeAutomationTracks() {
  // The editor lets go first, while the records it refers to still exist.
  if (AutomationConsoleHooks.EditorDropTracks) AutomationConsoleHooks.EditorDropTracks();
  delete AutoChannels;
  AutoChannels = nullptr;
}

void RebuildAutomationTracks() {
  // The old tracks go even when there is no console, which leaves AutoChannels null.
  FreeAutomationTracks();
  if (!TheConsole) return;
  tAutoChannels::Create();
  // Called only after Create has numbered the tracks, so the editor finds them complete.
  if (AutomationConsoleHooks.EditorTracksMade) AutomationConsoleHooks.EditorTracksMade();
}
