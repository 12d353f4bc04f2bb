/*
 * Carries out the commands on the monitor sources: adding, renaming, deleting, assigning to a
 * button, routing legs and setting node gains. Each handler checks its packed index and value,
 * changes the model, refreshes the Sources panel if it is concerned, and forwards the command when
 * ToNetwork is set. A source the control room is listening to is disconnected and connected again
 * around a change, so that the change is heard. The panel is a single form held in SourcesForm,
 * null while closed.
 */
#include "screens/monitoring/Sources.h"

#include <cmath>
#include <cstring>
#include <string>

#include "console/commands/CommandManager.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorSources.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/Monitoring.h"
#include "screens/monitoring/SourcesForm.h"
#include "ui/kit/TouchForms.h"

namespace {

TSourcesForm* SourcesForm = nullptr;

constexpr size_t kSourceNameMax = 15;
constexpr int kMaxSourceButton = 12;

// Bit b of SourcesSelected stands for button b, so button 3 tests the mask 8. Button 0 means
// unassigned and never counts as listened to. A true result also proves that ControlRoomModule
// exists, which the callers rely on.
bool SourceListenedTo(const tAudioSource* Source) {
  const int b = Source ? Source->AssignedButton : 0;
  return ControlRoomModule && b >= 1 && b <= kMaxSourceButton && (ControlRoomModule->SourcesSelected & (1u << b)) != 0;
}

// A source being listened to is taken off the monitor matrix and put back,
// which sends its routes and nodes afresh.
void Reconnect(const tAudioSource* Source) {
  if (!SourceListenedTo(Source)) return;
  ControlRoomModule->ConnectSource(Source->AssignedButton, false);
  ControlRoomModule->ConnectSource(Source->AssignedButton, true);
}

void SourcesListChanged() {
  if (SourcesForm) SourcesForm->ListChanged();
  DisplaySourceReadouts();
}

void ShowSourcesPanel(int32_t Value) {
  const tPanelRequest request = PanelRequest(Value, SourcesForm);
  if (request == tPanelRequest::Front) {
    SourcesForm->BringToFront();
    return;
  }
  if (request == tPanelRequest::Close) {
    if (!SourcesForm) return;
    TSourcesForm* closing = SourcesForm;
    // The pointer is cleared before the form closes, so code that runs during the closing already
    // sees the panel as gone.
    SourcesForm = nullptr;
    closing->ClosePanel();
    return;
  }
  // What remains is a request to open. An existing form is kept and only brought to the front.
  if (!SourcesForm) {
    auto* f = new TSourcesForm(ScreenForms[0]);
    if (ScreenForms[0]) f->SetParent(ScreenForms[0]);
    f->SetVarPointer(&SourcesForm);
    SourcesForm = f;
    f->Show();
    f->FillGrid();
  }
  SourcesForm->BringToFront();
}

void PanelCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool) {
  ShowSourcesPanel(v.Int);
  RefreshMenuRequired = true;
}

void NewSource(tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  // Checked before the narrowing to a byte, which would otherwise turn 257 into a valid 1.
  if (v.Int < 1 || v.Int > 8) return;
  SourcesList().Add(new tAudioSource(uint8_t(v.Int)));
  SourcesListChanged();
  if (ToNetwork) NetSendCommand(srccmd::kGroup, srccmd::kNew, Index, v.Int);
}

void RenameSource(tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  tAudioSource* s = SourcesList().AudioSource(Index);
  if (!s) return;
  // Cut to 15 bytes. The peers are sent the stored name and not the text received, so all hold the
  // same one.
  s->Name = v.Text.substr(0, kSourceNameMax);
  SourcesListChanged();
  if (ToNetwork) NetSendCommandString(srccmd::kGroup, srccmd::kRename, Index, s->Name);
}

void AssignSource(int32_t Index, int32_t Button, bool ToNetwork) {
  tAudioSource* s = SourcesList().AudioSource(Index);
  if (!s || Button < 0 || Button > kMaxSourceButton) return;
  const int old = s->AssignedButton;
  // The old button's control is switched off while the source still carries that number, so
  // whatever the switching sets off can still match button and source. Numbers outside 1 to 12
  // have no control to switch.
  if (old >= 1 && old <= kMaxSourceButton && ControlRoomModule) {
    tController* c = ControlRoomModule->SourceControls[size_t(old)];
    if (c && c->OutputValue != 0) c->SetFromSurfaceNow(false, 0);
  }
  s->AssignedButton = uint8_t(Button);
  SourcesListChanged();
  if (ToNetwork) NetSendCommand(srccmd::kGroup, srccmd::kAssign, Index, Button);
}

void AssignCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  AssignSource(Index, v.Int, ToNetwork);
}

// The order matters: the source leaves its button, then the panel lets go of it, and only then is
// it freed. The list refresh comes last, so the freed source is no longer in what the panel and
// readouts show.
void DeleteSource(tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  tAudioSource* s = SourcesList().AudioSource(Index);
  if (!s) return;
  if (s->AssignedButton != 0) AssignSource(Index, 0, false);
  if (SourcesForm && SourcesForm->CurrentSource == s) SourcesForm->ChangeSource(nullptr);
  SourcesList().FreeItem(s);
  SourcesListChanged();
  // The unassigning above stays here; the deletion itself is the peers' too.
  if (ToNetwork) NetSendCommand(srccmd::kGroup, srccmd::kDelete, Index, v.Int);
}

// Splits an index into the source in the upper 16 bits and the leg in the lower 16: 0x00020001 is
// leg 1 of source 2. The unsigned shift keeps a high bit from spreading. Null means that either
// the source or the leg does not exist, and a non-null leg guarantees a source.
tFeedMatrix* LegOf(int32_t Index, tAudioSource** Source) {
  *Source = SourcesList().AudioSource(int(uint32_t(Index) >> 16));
  return *Source ? (*Source)->GetFeedMatrix(Index & 0xFFFF) : nullptr;
}

void InputRoute(tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  tAudioSource* s = nullptr;
  tFeedMatrix* leg = LegOf(Index, &s);
  if (!leg) return;
  // Asked once and kept, so that the disconnect and the connect below always come as a pair.
  const bool listened = SourceListenedTo(s);
  // The source is taken off while the leg still holds its old signal, and put back with the new
  // one. Reconnect would not do here, as it does both steps after the change.
  if (listened) ControlRoomModule->ConnectSource(s->AssignedButton, false);
  // Values below 1 all store 0, no route. The peers get the raw value and reduce it in the same
  // way.
  leg->SignalID = v.Int < 1 ? 0 : v.Int;
  if (listened) ControlRoomModule->ConnectSource(s->AssignedButton, true);
  if (SourcesForm && SourcesForm->CurrentSource == s) SourcesForm->ShowRouteReadout(Index & 0xFFFF);
  if (ToNetwork) NetSendCommand(srccmd::kGroup, srccmd::kInputRoute, Index, v.Int);
}

// Signals count from 0, so width 2 has the signals 0 and 1 and refuses 2.
bool ValidNode(int Width, int Signal) { return Width >= 1 && Width <= 8 && Signal >= 0 && Signal < Width; }

// After a node change: what listens hears it, and a panel showing the leg
// from elsewhere redraws.
void NodesChanged(const tAudioSource* Source, const tFeedMatrix* Leg, bool Always) {
  Reconnect(Source);
  // Most handlers pass the opposite of ToNetwork here: a command that is to be forwarded does not
  // redraw the panel, one that is not does. DefaultNodes passes true, as it sets gains the panel
  // has not seen.
  if (SourcesForm && SourcesForm->CurrentMatrix == Leg && Always) SourcesForm->RedrawFeedButtons();
}

void SwitchNode(tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  tAudioSource* s = nullptr;
  tFeedMatrix* leg = LegOf(Index, &s);
  // The value packs the width in the top byte, the signal in the next and the switch in the lower
  // 16 bits: 0x06020001 turns on signal 2 of width 6.
  const int width = int(uint32_t(v.Int) >> 24), signal = int((uint32_t(v.Int) >> 16) & 0xFF);
  if (!leg || !ValidNode(width, signal)) return;
  leg->SwitchNode(width, signal, (v.Int & 0xFFFF) != 0);
  NodesChanged(s, leg, !ToNetwork);
  if (ToNetwork) NetSendCommand(srccmd::kGroup, srccmd::kSwitchNode, Index, v.Int);
}

void DefaultNodes(tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  tAudioSource* s = nullptr;
  tFeedMatrix* leg = LegOf(Index, &s);
  if (!leg) return;
  // A value with something in its upper half names one node, 0x02010000 being signal 1 of width 2.
  // Anything up to 0xFFFF resets the whole leg. The two cannot be confused, because a valid width
  // is at least 1 and so always lies above 0xFFFF.
  if (uint32_t(v.Int) > 0xFFFF) {
    const int width = int(uint32_t(v.Int) >> 24), signal = int((uint32_t(v.Int) >> 16) & 0xFF);
    if (!ValidNode(width, signal)) return;
    leg->SetNodeGain(width, signal, leg->DefaultNodeGain(width, signal, false));
  } else {
    leg->SetDefaults(false);
  }
  NodesChanged(s, leg, true);
  if (ToNetwork) NetSendCommand(srccmd::kGroup, srccmd::kDefaultNodes, Index, v.Int);
}

// The value is taken up by the gain, so the address is packed differently from SwitchNode: the leg
// comes from the subcommand, and the width and signal share the lower half of the index.
// Subcommand kAdjustLeg0 + 3 with index 0x00010602 means source 1, leg 3, width 6, signal 2.
void AdjustNode(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  tAudioSource* s = SourcesList().AudioSource(int(uint32_t(Index) >> 16));
  tFeedMatrix* leg = s ? s->GetFeedMatrix(Sub - srccmd::kAdjustLeg0) : nullptr;
  const int width = (Index >> 8) & 0xFF, signal = Index & 0xFF;
  if (!leg || !ValidNode(width, signal)) return;
  float gain;
  // The integer carries the bits of a float, not a number to convert: 0x3F800000 is a gain of 1.0.
  // Copying the bytes reads it without breaking the aliasing rules.
  std::memcpy(&gain, &v.Int, sizeof gain);
  // A gain no engine takes (not a number, below off) is no level.
  if (!(gain >= 0) || !std::isfinite(gain)) return;
  leg->SetNodeGain(width, signal, gain);
  NodesChanged(s, leg, !ToNetwork);
  if (ToNetwork) NetSendCommand(srccmd::kGroup, Sub, Index, v.Int);
}

void RegisterSourcesCommands() {
  EnsureCommandList();
  using namespace srccmd;
  CommandList->CreateItem(kGroup, kPanel, "Sources panel", 203, PanelCommand, 0, 1);
  CommandList->CreateItem(kGroup, kNew, "New Source", 0, NewSource, 1, 6);
  CommandList->CreateItem(kGroup, kRename, "Rename Source", 0, RenameSource, -1, -1);
  CommandList->CreateItem(kGroup, kAssign, "Assign Source", 0, AssignCommand, 0, 12);
  CommandList->CreateItem(kGroup, kInputRoute, "Source Input Route", 0, InputRoute, 0, 0);
  CommandList->CreateItem(kGroup, kDelete, "Delete Source", 0, DeleteSource, 0, 0);
  CommandList->CreateItem(kGroup, kSwitchNode, "Switch Source Node", 0, SwitchNode, 0, 1);
  CommandList->CreateItem(kGroup, kDefaultNodes, "Default Source Nodes", 0, DefaultNodes, 0, 0);
  // One subcommand for each of the legs 0 to 7, in an unbroken run, because AdjustNode gets the
  // leg by subtracting kAdjustLeg0.
  for (int n = 0; n < 8; ++n)
    CommandList->CreateItem(kGroup, uint16_t(kAdjustLeg0 + n), "Adjust Source Node " + std::to_string(n), 0, AdjustNode,
                            0, 0);
}

}  // namespace

TSourcesForm* SourcesPanel() { return SourcesForm; }

void InstallSourcesPanel() {
  RegisterSourcesCommands();
  // A leg fed from a channel that goes away is routed to nothing through
  // the panel's own route command, so the control room reconnects what it
  // hears.
  ModelScreenHooks.ClearSourceRoutes = [](uint16_t ChannelID) {
    // Each cleared leg comes back with its packed index and new route, ready for InputRoute. The
    // last argument is false, so InputRoute does not forward the change. The check on the list
    // covers a call made while the command is not registered.
    return SourcesList().ClearRoutes(ChannelID, [](int32_t anIndex, int32_t aRoute) {
      if (CommandList && CommandList->Find(srccmd::kGroup, srccmd::kInputRoute))
        CommandList->Execute(srccmd::kGroup, srccmd::kInputRoute, anIndex, aRoute, false);
    });
  };
}

void SourcesSetSourceButton(int nSource) {
  if (SourcesForm) SourcesForm->SetSourceButton(nSource);
}

// Redraws only if the panel is showing this very source, compared by pointer.
void SourcesRedisplayNodes(const tAudioSource* Source) {
  if (SourcesForm && Source && SourcesForm->CurrentSource == Source) SourcesForm->RedrawFeedButtons();
}

void CloseSourcesRouting() {
  if (SourcesForm) SourcesForm->CloseRouting();
}

// Takes the same path as the panel command, so SourcesForm is cleared before the form closes.
void CloseSourcesPanel() { ShowSourcesPanel(0); }
