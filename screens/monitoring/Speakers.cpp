/*
 * Runs the commands that make, change and delete speaker sets, and the command for the panel that
 * shows them. InstallSpeakersPanel registers the handlers; a typical one finds its set from the
 * index, checks the value, writes the model, redraws the open panel and tells peers when ToNetwork
 * is set. The control room gets level, delay and switch changes for the set it hears now, but
 * route changes for any set. The panel's Executing flag marks a change of its own, and some
 * redraws are held back while it is set.
 */
#include "screens/monitoring/Speakers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/MonitorSources.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/Monitoring.h"
#include "screens/monitoring/SpeakersForm.h"
#include "ui/kit/TouchForms.h"

namespace {


constexpr size_t kMaxSpeakersName = 15;

// The panel's route command as this console runs it; nothing while the
// panel has not registered it.
tRouteCommand SpeakerRouteCommand(uint16_t aSubID) {
  return [aSubID](int32_t anIndex, int32_t aRoute) {
    if (CommandList && CommandList->Find(spkcmd::kGroup, aSubID)) CommandList->Execute(spkcmd::kGroup, aSubID, anIndex, aRoute, false);
  };
}

// Commands carry a 32-bit integer, so levels and delays travel as the bits of a float: 0x3F800000
// comes out as 1.0, not as a large number. The handlers pass the same bits on to peers.
float SpeakersFloat(int32_t Bits) {
  float f;
  std::memcpy(&f, &Bits, 4);
  return f;
}

tSpeakers* SpeakersSet(int32_t Index) { return SpeakersList().Speakers(Index); }

// The set and speaker a speaker index names; false when either is missing.
bool SpeakersLeg(int32_t Index, tSpeakers*& Set, size_t& Speaker) {
  // The high word is the set, the low word the speaker, counted from 0: 0x00020003 is speaker 3 of
  // set 2. The unsigned shift keeps a negative index from giving a negative set number.
  Set = SpeakersSet(int32_t(uint32_t(Index) >> 16));
  Speaker = size_t(Index & 0xFFFF);
  return Set && Speaker < Set->SpeakerData.size();
}

// The calibration preset an index names (its low word 1 or 2), as 0 or 1.
bool SpeakersPreset(int32_t Index, tSpeakers*& Set, size_t& Preset) {
  Set = SpeakersSet(int32_t(uint32_t(Index) >> 16));
  const int n = Index & 0xFFFF;
  // A low word of 0 wraps Preset to a huge number, so it may be used only after a true result.
  // 0x00010002 gives set 1 and Preset 1.
  Preset = size_t(n - 1);
  return Set && (n == 1 || n == 2);
}

// The set the control room hears now.
bool SpeakersLive(const tSpeakers* Set) {
  // A true result implies that ControlRoomModule is there, which is why callers then use it
  // without a test of their own.
  return ControlRoomModule && Set && SpeakersList().FindAssignedSpeakers(ControlRoomModule->CurrentSpeaker) == Set;
}

// The open panel, when the change is not its own.
TSpeakersForm* SpeakersFromElsewhere() {
  TSpeakersForm* f = SpeakersPanel();
  return f && !f->Executing ? f : nullptr;
}

void SpeakersSwitchController(tController* Control, bool On) {
  if (Control) Control->SetFromSurfaceNow(false, On ? 1.0f : 0.0f);
}

void SpeakersListChanged() {
  if (TSpeakersForm* f = SpeakersPanel()) f->SpeakersChanged();
  DisplaySpeakerLabels();
  DisplayCalibrationButtons();
}

// ---- Handlers ----

void NewSpeakers(int32_t Value, bool ToNetwork) {
  if (Value < 1 || Value > 6) return;
  // The list holds the set from here until DeleteSpeakers ends it through FreeItem. Peers get the
  // width and make a set of their own.
  SpeakersList().Add(new tSpeakers(uint8_t(Value)));
  SpeakersListChanged();
  if (ToNetwork) NetSendCommand(spkcmd::kGroup, spkcmd::kNew, 0, Value);
}

// Puts a set on button 1, 2 or 3, or on none with 0, and keeps each button to one set. Say X moves
// from 1 to 2 while 2 is lit for set Y: Y drops to 0, button 2 goes off, X takes 2, the control
// room selects again, and button 2 comes on for X.
void AssignSpeakers(int32_t Index, int32_t Value, bool ToNetwork) {
  tSpeakers* set = SpeakersSet(Index);
  if (!set || Value < 0 || Value > 3) return;
  const int b = Value;
  tCRModule* cr = ControlRoomModule;
  auto select = [cr](int Button) { return cr && Button >= 1 ? cr->SpeakerControls[size_t(Button - 1)] : nullptr; };
  const int old = set->AssignedButton;
  if (old != 0 && old != b && modsupport::IsOn(select(old))) SpeakersSwitchController(select(old), false);
  bool wasOn = false;
  if (b != 0) {
    for (int i = 0; i < SpeakersList().Count(); ++i)
      if (tSpeakers* other = SpeakersList().Speakers(i); other != set && other->AssignedButton == b)
        other->AssignedButton = 0;
    wasOn = modsupport::IsOn(select(b));
    if (wasOn) SpeakersSwitchController(select(b), false);
  }
  set->AssignedButton = uint8_t(b);
  // The button number is the same, but the set behind it may have changed, so the current
  // selection is run again.
  if (cr) cr->SwitchSpeakers(cr->CurrentSpeaker);
  if (wasOn) SpeakersSwitchController(select(b), true);
  SpeakersListChanged();
  if (ToNetwork) NetSendCommand(spkcmd::kGroup, spkcmd::kAssign, Index, Value);
}

void DeleteSpeakers(int32_t Index, bool ToNetwork) {
  tSpeakers* set = SpeakersSet(Index);
  if (!set) return;
  // Not sent to peers: their own delete does the unassigning.
  if (set->AssignedButton != 0) AssignSpeakers(Index, 0, false);
  bool outputs = false, returns = false;
  for (size_t i = 0; i < set->SpeakerData.size(); ++i) {
    const tSpeakerRec& s = set->SpeakerData[i];
    // PreOutputRoutes can be shorter than SpeakerData, as SpeakerRoute grows it when first needed;
    // a missing entry counts as no route.
    outputs |= s.SendRoute != 0 || s.OutputRoute != 0 || (i < set->PreOutputRoutes.size() && set->PreOutputRoutes[i] != 0);
    returns |= s.ReturnRoute != 0;
  }
  // The routes are let go while the set still holds their numbers; after FreeItem nothing could
  // tell what to release.
  if (ControlRoomModule) {
    if (outputs) ControlRoomModule->DisconnectSpeakers(set);
    if (returns) ControlRoomModule->DisconnectReturns(set);
  }
  TSpeakersForm* f = SpeakersPanel();
  // The panel must drop the set before it is freed, or it would keep a pointer to freed memory.
  if (f && f->CurrentSpeakers == set) f->ChangeSpeaker(nullptr);
  SpeakersList().FreeItem(set);
  if (ControlRoomModule) ControlRoomModule->ResendCurrentSpeakerOutputs();
  SpeakersListChanged();
  if (ToNetwork) NetSendCommand(spkcmd::kGroup, spkcmd::kDelete, Index, 0);
}

void RenameSpeakers(int32_t Index, const std::string& Text, bool ToNetwork) {
  tSpeakers* set = SpeakersSet(Index);
  if (!set) return;
  // The shortened name is also what goes to peers, so the consoles agree on it.
  set->Name = Text.substr(0, kMaxSpeakersName);
  if (TSpeakersForm* f = SpeakersPanel()) {
    f->SpeakersChanged();
    if (!f->Executing && f->CurrentSpeakers == set) f->RefreshName();
  }
  DisplaySpeakerLabels();
  if (ToNetwork) NetSendCommandString(spkcmd::kGroup, spkcmd::kRename, Index, set->Name);
}

void SpeakerTrim(int32_t Index, int32_t Value, bool ToNetwork) {
  tSpeakers* set;
  size_t leg;
  if (!SpeakersLeg(Index, set, leg)) return;
  const float trim = SpeakersFloat(Value);
  // False for a NaN alone, which equals nothing, itself included. It is dropped before it reaches
  // the model or the engine.
  if (!(trim == trim)) return;
  // An equal value is still stored, drawn and sent to the engine for a live set, but not passed on
  // to peers.
  const bool changed = set->SpeakerData[leg].TrimLevel != trim;
  set->SpeakerData[leg].TrimLevel = trim;
  if (TSpeakersForm* f = SpeakersPanel(); f && f->CurrentSpeakers == set)
    for (int p = 0; p < 6; ++p)
      if (f->LegAt(p) == int(leg)) f->RefreshTrim(p, !f->Executing && p == f->CurrentSignal);
  if (SpeakersLive(set)) ControlRoomModule->SendSpeakerGains(set, true);
  if (ToNetwork && changed) NetSendCommand(spkcmd::kGroup, spkcmd::kTrim, Index, Value);
}

void SpeakerDelay(int32_t Index, int32_t Value, bool ToNetwork) {
  tSpeakers* set;
  size_t leg;
  if (!SpeakersLeg(Index, set, leg)) return;
  const float delay = SpeakersFloat(Value);
  if (!(delay == delay)) return;
  // SpeakerDelays may hold fewer entries than the set has speakers, so it must grow before the
  // lines below index it.
  if (set->SpeakerDelays.size() < set->SpeakerData.size()) set->SpeakerDelays.resize(set->SpeakerData.size());
  const bool changed = set->SpeakerDelays[leg] != delay;
  set->SpeakerDelays[leg] = delay;
  if (TSpeakersForm* f = SpeakersPanel(); f && f->CurrentSpeakers == set)
    for (int p = 0; p < 6; ++p)
      if (f->LegAt(p) == int(leg)) f->RefreshSpeakerDelay(p);
  if (SpeakersLive(set)) ControlRoomModule->SendSpeakerDelays(set);
  if (ToNetwork && changed) NetSendCommand(spkcmd::kGroup, spkcmd::kDelay, Index, Value);
}

// "Speaker Delay switch" and "Speaker Insert On": the set's flag, and the
// control room's key of a live set unless the key itself sent it.
void SpeakersFlag(uint16_t Sub, int32_t Index, int32_t Value, bool ToNetwork) {
  tSpeakers* set = SpeakersSet(Index);
  if (!set) return;
  const uint8_t bit = Sub == spkcmd::kDelaySwitch ? tSpeakers::kDelayOn : tSpeakers::kInsertOn;
  // A negative value flips the flag. Peers are sent the result as 1 or 0, so they match even if
  // their flag stood otherwise.
  const bool on = Value < 0 ? !(set->OnFlags & bit) : Value != 0;
  if (on)
    set->OnFlags |= bit;
  else
    set->OnFlags &= uint8_t(~bit);
  if (TSpeakersForm* f = SpeakersFromElsewhere(); f && f->CurrentSpeakers == set) f->RefreshSwitches();
  if (SpeakersLive(set)) {
    tController* key = ControlRoomModule->SourceControls[Sub == spkcmd::kDelaySwitch ? 13 : 0];
    // A key that sent the command already has this state, so the test keeps key and command from
    // calling each other in a circle.
    if (key && modsupport::IsOn(key) != on) SpeakersSwitchController(key, on);
  }
  if (ToNetwork) NetSendCommand(spkcmd::kGroup, Sub, Index, on ? 1 : 0);
}

void CalibrationLevel(int32_t Index, int32_t Value, bool ToNetwork) {
  tSpeakers* set;
  size_t n;
  if (!SpeakersPreset(Index, set, n)) return;
  const float level = SpeakersFloat(Value);
  if (!(level == level)) return;
  const bool changed = set->CalibratedLevel[n] != level;
  set->CalibratedLevel[n] = level;
  if (TSpeakersForm* f = SpeakersPanel(); f && f->CurrentSpeakers == set) f->RefreshCalibration(!f->Executing);
  if (SpeakersLive(set)) ControlRoomModule->SendSpeakerGains(set, true);
  if (ToNetwork && changed) NetSendCommand(spkcmd::kGroup, spkcmd::kCalibrationLevel, Index, Value);
}

void CalibrationOn(int32_t Index, int32_t Value, bool ToNetwork) {
  tSpeakers* set = SpeakersSet(Index);
  if (!set || Value < 0 || Value > 2) return;
  // Both presets go off first, so at most one is on: 1 sets bit 0x01, 2 sets bit 0x02, and 0
  // leaves neither. This needs kCalibrationMask to cover both bits.
  set->OnFlags &= uint8_t(~tSpeakers::kCalibrationMask);
  if (Value > 0) set->OnFlags |= uint8_t(1u << (Value - 1));
  if (SpeakersLive(set)) ControlRoomModule->SendSpeakerGains(set, true);
  if (TSpeakersForm* f = SpeakersPanel(); f && f->CurrentSpeakers == set) f->RefreshCalibration(false);
  DisplayCalibrationButtons();
  if (ToNetwork) NetSendCommand(spkcmd::kGroup, spkcmd::kCalibrationOn, Index, Value);
}

void CalibrationName(int32_t Index, const std::string& Text, bool ToNetwork) {
  tSpeakers* set;
  size_t n;
  if (!SpeakersPreset(Index, set, n)) return;
  set->CalibratedLabel[n] = Text.substr(0, kMaxSpeakersName);
  if (TSpeakersForm* f = SpeakersPanel(); f && f->CurrentSpeakers == set) {
    if (!f->Executing) f->RefreshName();
    f->RefreshCalibration(false);
  }
  DisplayCalibrationButtons();
  if (ToNetwork) NetSendCommandString(spkcmd::kGroup, spkcmd::kCalibrationName, Index, set->CalibratedLabel[n]);
}

// The four route commands: the control room lets go of the set's outputs
// (or returns) while the route changes, then takes them again.
void SpeakerRoute(uint16_t Sub, int32_t Index, int32_t Value, bool ToNetwork) {
  tSpeakers* set;
  size_t leg;
  if (!SpeakersLeg(Index, set, leg)) return;
  if (Sub == spkcmd::kPreOutputRoute && set->PreOutputRoutes.size() < set->SpeakerData.size())
    set->PreOutputRoutes.resize(set->SpeakerData.size());
  // A negative value is stored as 0, no route. Peers get the value as it came and do the same.
  const int32_t route = std::max(Value, 0);
  tCRModule* cr = ControlRoomModule;
  const bool returns = Sub == spkcmd::kInsertReturnRoute;
  // Disconnecting comes before the write because it is given the set alone and has to find the old
  // route in it; afterwards that number is gone. Without a control room the route is simply
  // stored.
  if (cr) {
    if (returns)
      cr->DisconnectReturns(set);
    else
      cr->DisconnectSpeakers(set);
  }
  tSpeakerRec& s = set->SpeakerData[leg];
  switch (Sub) {
    case spkcmd::kInsertSendRoute: s.SendRoute = route; break;
    case spkcmd::kInsertReturnRoute: s.ReturnRoute = route; break;
    case spkcmd::kOutputRoute: s.OutputRoute = route; break;
    default: set->PreOutputRoutes[leg] = route; break;
  }
  if (cr) {
    if (returns)
      cr->ConnectReturns(set);
    else
      cr->ConnectSpeakers(set);
    cr->ResendCurrentSpeakerOutputs();
  }
  if (TSpeakersForm* f = SpeakersPanel(); f && f->CurrentSpeakers == set)
    for (int p = 0; p < 6; ++p)
      if (f->LegAt(p) == int(leg)) f->RefreshRoutes(p);
  if (ToNetwork) NetSendCommand(spkcmd::kGroup, Sub, Index, Value);
}

// "Speakers panel": as the other panels' commands, -1 toggles, 0 closes, 1
// opens, 2 closes the panel on top and brings any other to the front.
void SpeakersPanelCommand(int32_t Index, int32_t Value, bool ToNetwork);

}  // namespace

// ---- The panel ----

namespace {
// Null while no panel is open. Nothing here resets it after a close; the form is given its address
// through SetVarPointer when it is made.
TSpeakersForm* TheSpeakersForm = nullptr;

void SpeakersPanelCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  TSpeakersForm* f = TheSpeakersForm;
  // With 2, a missing panel or one behind others gives wanted true, and the one on top gives
  // false. With 1, an open panel is raised, not made again.
  const bool wanted = Value < 0 ? !f : Value == 2 ? !(f && f->IsOnTop()) : Value != 0;
  if (wanted) {
    if (!f) {
      f = new TSpeakersForm(ScreenForms[0]);
      if (ScreenForms[0]) f->SetParent(ScreenForms[0]);
      f->SetVarPointer(&TheSpeakersForm);
      TheSpeakersForm = f;
      f->Show();
    }
    f->BringToFront();
  } else if (f) {
    f->ClosePanel();
  }
  RefreshMenuRequired = true;
  if (ToNetwork) NetSendPanelCommand(spkcmd::kGroup, spkcmd::kPanel, Index, Value, false);
}
}  // namespace

TSpeakersForm* SpeakersPanel() { return TheSpeakersForm; }

void InstallSpeakersPanel() {
  EnsureCommandList();
  const auto add = [](uint16_t Sub, const std::string& Text, uint16_t MacroGroup, int32_t Min, int32_t Max,
                      tCommandProc Proc, const std::vector<std::string>& Names = {}) {
    CommandList->CreateItem(spkcmd::kGroup, Sub, Text, MacroGroup, std::move(Proc), Min, Max, Names);
  };
  // Wraps a handler as a command procedure. Sub goes along so that one handler can serve several
  // commands: SpeakersFlag serves two, SpeakerRoute four.
  const auto integer = [](auto Handler) {
    return [Handler](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
      Handler(Sub, Index, v.Int, ToNetwork);
    };
  };
  const auto text = [](auto Handler) {
    return [Handler](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
      Handler(Index, v.Text, ToNetwork);
    };
  };
  add(spkcmd::kPanel, "Speakers panel", mgViewing, 0, 1,
      integer([](uint16_t, int32_t i, int32_t v, bool n) { SpeakersPanelCommand(i, v, n); }));
  add(spkcmd::kNew, "New Speakers", 0, 1, 6, integer([](uint16_t, int32_t, int32_t v, bool n) { NewSpeakers(v, n); }));
  add(spkcmd::kDelete, "Delete Speakers", 0, 0, 0, integer([](uint16_t, int32_t i, int32_t, bool n) { DeleteSpeakers(i, n); }));
  CommandList->CreateStringItem(spkcmd::kGroup, spkcmd::kRename, "Rename Speakers", 0, text(RenameSpeakers));
  // The names stand for the values 0 to 3: 0, no button, is blank, and 1 to 3 read A, B and C.
  add(spkcmd::kAssign, "Assign Speakers", 0, 0, 3,
      integer([](uint16_t, int32_t i, int32_t v, bool n) { AssignSpeakers(i, v, n); }), {"", "A", "B", "C"});
  add(spkcmd::kTrim, "Speaker Trim Level", 0, 0, 0, integer([](uint16_t, int32_t i, int32_t v, bool n) { SpeakerTrim(i, v, n); }));
  add(spkcmd::kDelay, "Speaker Delay", 0, 0, 0, integer([](uint16_t, int32_t i, int32_t v, bool n) { SpeakerDelay(i, v, n); }));
  add(spkcmd::kDelaySwitch, "Speaker Delay switch", 0, 0, 1, integer(SpeakersFlag));
  add(spkcmd::kCalibrationLevel, "Calibration Level", 0, 0, 0,
      integer([](uint16_t, int32_t i, int32_t v, bool n) { CalibrationLevel(i, v, n); }));
  add(spkcmd::kCalibrationOn, "Calibration On", 0, 0, 2,
      integer([](uint16_t, int32_t i, int32_t v, bool n) { CalibrationOn(i, v, n); }));
  add(spkcmd::kInsertOn, "Speaker Insert On", 0, 0, 1, integer(SpeakersFlag));
  add(spkcmd::kInsertSendRoute, "Speaker Insert Send Route", 0, 0, 0, integer(SpeakerRoute));
  add(spkcmd::kInsertReturnRoute, "Speaker Insert Return Route", 0, 0, 0, integer(SpeakerRoute));
  add(spkcmd::kOutputRoute, "Speaker Output Route", 0, 0, 0, integer(SpeakerRoute));
  add(spkcmd::kPreOutputRoute, "Speaker Pre Output Route", 0, 0, 0, integer(SpeakerRoute));
  CommandList->CreateStringItem(spkcmd::kGroup, spkcmd::kCalibrationName, "Calibration name", 0, text(CalibrationName));

  // Lets the model clear a channel's routes by way of the ordinary route commands, so that
  // SpeakerRoute's disconnecting and reconnecting takes place. The four go by position: send,
  // return, output, pre output.
  ModelScreenHooks.ClearSpeakerRoutes = [](uint16_t ChannelID) {
    return SpeakersList().ClearRoutes(ChannelID, {SpeakerRouteCommand(spkcmd::kInsertSendRoute),
                                                  SpeakerRouteCommand(spkcmd::kInsertReturnRoute),
                                                  SpeakerRouteCommand(spkcmd::kOutputRoute), SpeakerRouteCommand(spkcmd::kPreOutputRoute)});
  };
}

void SpeakersSetSpeakerButton(int nSpeaker) {
  if (!TheSpeakersForm) return;
  TheSpeakersForm->SpeakerButton = nSpeaker;
  // The set of that button becomes the active row; without one, no row
  // and no action.
  tSpeakers* set = SpeakersList().FindAssignedSpeakers(nSpeaker);
  if (!set) {
    TheSpeakersForm->SetAction(0);
    TheSpeakersForm->SetActiveRow(0);
    TheSpeakersForm->RepaintGrid();
    return;
  }
  // Rows count from 1, as row 0 means none: the set at list index 2 is row 3.
  TheSpeakersForm->SetActiveRow(SpeakersList().IndexOf(set) + 1);
  TheSpeakersForm->RepaintGrid();
}

// Does nothing while the panel is closed, like the two functions below, so callers need not ask
// first.
void RefreshSpeakerDelays() {
  if (TheSpeakersForm) TheSpeakersForm->RefreshSpeakerDelays();
}

void CloseSpeakersRouting() {
  if (TheSpeakersForm) TheSpeakersForm->CloseRouting();
}

void CloseSpeakersPanel() {
  if (TheSpeakersForm) TheSpeakersForm->ClosePanel();
}
