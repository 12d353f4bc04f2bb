/*
 * Carries out the copy-audio commands: it writes the routes that link input sockets to output
 * sockets and keeps the presets that store such patterns. Commands reach CopyAudioSignal and
 * PresetCommand through the handlers InstallCopyAudio registers, so that has to run first. A link
 * can be recorded on two sides, as the input's copy-to route for its primary copy and as the
 * output's copied-to-by route, and CopyAudioSignal chooses which to write. A change made on this
 * console is handed to the peers by PassOn.
 */
#include "screens/io/CopyAudio.h"

#include <algorithm>
#include <string>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "console/MainFormHooks.h"
#include "screens/io/CopyAudioPanel.h"
#include "screens/io/model/IOStore.h"

namespace {

using modsupport::RouteChannelID;
using modsupport::RouteOf;

// The socket's ID goes in the upper half of the route: socket 0x0203 becomes 0x02030000. Socket 0
// gives 0, which means no route.
int32_t CopyRoute(int32_t Socket) { return int32_t(uint32_t(uint16_t(Socket)) << 16); }

int32_t RouteIn(const tController* Control) { return Control ? RouteOf(Control->OutputValue) : 0; }

void Write(tController* Control, int32_t Route) {
  if (Control) Control->DirectInput(CurrentAutomationTime(), modsupport::RouteValue(Route));
}

// IDs outside 1 to 0xFFFF give null before the cast, which would otherwise wrap: 0x10005 would
// find socket 5. CopyAudioSignal takes a null input as the end of the copy.
tInputSocketModule* InputSocket(int32_t Socket) {
  return Socket > 0 && Socket <= 0xFFFF && TheConsole ? InputSocketOf(TheConsole->FindChannelID(uint16_t(Socket)))
                                                      : nullptr;
}

tOutputSocketModule* OutputSocket(int32_t Socket) {
  return Socket > 0 && Socket <= 0xFFFF && TheConsole ? OutputSocketOf(TheConsole->FindChannelID(uint16_t(Socket)))
                                                      : nullptr;
}

// Each output group's sockets, in console order.
template <typename Proc>
void ForEachOutputSocket(Proc&& Do) {
  for (int g = cgRackOutputs; g <= cgLastOutputSockets && TheConsole; ++g) {
    const tGroup* group = tConsole::FindGroup(uint8_t(g));
    for (int32_t i = 0; group && i < group->Count(); ++i)
      if (tChannel* socket = group->Channel(i)) Do(socket);
  }
}

// A command received from a peer has Local false and stops here, so consoles don't keep sending it
// to each other.
void PassOn(uint16_t ID, uint16_t SubID, int32_t Index, int32_t Value, bool Local) {
  if (Local && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(ID, SubID, Index, Value);
}

void RecallPreset(const tCopyAudioPreset& Preset) {
  // Local is false for the single copies because the recall command itself is passed on. The copy
  // goes before the listen source: if outputs A and B carry the same input and B is flagged, A may
  // take the primary copy first, and B's second call then makes B primary and leaves A a secondary
  // copy.
  for (const tCopyAudioPresetRec& r : Preset.SocketData) {
    CopyAudioSignal(kCopyAudioSignalSub, r.OutputSocketID, r.InputSocketID, false);
    if (r.ListenSource) CopyAudioSignal(kSetListenSourceSub, r.OutputSocketID, r.InputSocketID, false);
  }
}

// What every preset command does last.
void PresetCommandDone(uint16_t SubID, int32_t Index, int32_t Value, bool Local) {
  if (CopyAudioPresetsForm) CopyAudioPresetsForm->FillGrid();
  SetSessionChanged(true);
  PassOn(kCopyAudioPresetCommand, SubID, Index, Value, Local);
}

void PresetCommand(uint16_t SubID, int32_t Index, const tCommandValue& Value, bool Local) {
  tCopyAudioPresetsList& list = IOStore.CopyAudioPresets;
  // Null when no preset has this index; recall, update, rename and delete then leave the list as
  // it is.
  tCopyAudioPreset* preset = list.Preset(Index);
  switch (SubID) {
    case kRecallCopyAudioPresetSub:
      if (preset) {
        RecallPreset(*preset);
        list.LastRecalledIndex = Index;
      }
      break;
    case kNewCopyAudioPresetSub:
      list.CreatePreset();
      list.LastRecalledIndex = list.Count() - 1;
      break;
    case kUpdateCopyAudioPresetSub:
      if (preset) {
        preset->Update();
        list.LastRecalledIndex = Index;
      }
      break;
    case kRenameCopyAudioPresetSub:
      if (preset) preset->Name = Value.Text.substr(0, tCopyAudioPreset::kNameLength);
      if (CopyAudioPresetsForm) CopyAudioPresetsForm->FillGrid();
      SetSessionChanged(true);
      // The name travels as text, so this case can't end in PresetCommandDone, which sends a
      // number. The peers get the whole text, not the shortened name.
      if (Local && NetworkLayerHooks.SendCommandString)
        NetworkLayerHooks.SendCommandString(kCopyAudioPresetCommand, SubID, Index, Value.Text);
      return;
    case kDeleteCopyAudioPresetSub:
      if (preset) {
        list.Items.erase(list.Items.begin() + Index);
        // Keeps the mark on the same preset after the erase: with 4 marked, deleting 2 makes it 3,
        // deleting 4 makes it -1 for none, and deleting 6 changes nothing.
        if (list.LastRecalledIndex == Index)
          list.LastRecalledIndex = -1;
        else if (list.LastRecalledIndex > Index)
          --list.LastRecalledIndex;
      }
      break;
    default: return;
  }
  PresetCommandDone(SubID, Index, Value.Int, Local);
}

// Every output's copy ends; the peers each clear their own.
void ClearAllCopiedAudio() {
  ForEachOutputSocket([](tChannel* socket) { CopyAudioSignal(kCopyAudioSignalSub, socket->ChannelID(), 0, false); });
  SetSessionChanged(true);
}

}  // namespace

void CopyAudioSignal(uint16_t SubID, int32_t Output, int32_t Input, bool Local) {
  tOutputSocketModule* out = OutputSocket(Output);
  if (!out) return;
  // When the output takes no copy both routes become 0, so the writes below clear a link instead
  // of making one.
  const bool takesCopy = out->Active && RouteIn(out->SourceRouteControl) == 0;
  const int32_t toOutput = takesCopy ? CopyRoute(Output) : 0;
  const int32_t fromInput = takesCopy ? CopyRoute(Input) : 0;
  // Another input whose primary copy this output was lets go of it.
  if (takesCopy && out->CopiedToBy != 0 && out->CopiedToBy != Input)
    if (tInputSocketModule* other = InputSocket(out->CopiedToBy);
        other && RouteChannelID(RouteIn(other->CopyToRouteControl)) == Output)
      Write(other->CopyToRouteControl, 0);
  tInputSocketModule* in = InputSocket(Input);
  // Input 0 and an unknown input both end the copy. The block above has by then released the
  // primary copy of the input that held this output.
  if (!in) {
    Write(out->CopiedToByControl, 0);
  } else if (SubID == kSetListenSourceSub && toOutput != 0) {
    // The old listen source keeps a secondary copy.
    const int32_t previous = RouteIn(in->CopyToRouteControl);
    // The previous route is read before this write, or the old output could no longer be found.
    Write(in->CopyToRouteControl, toOutput);
    if (previous > 0)
      if (tOutputSocketModule* old = OutputSocket(RouteChannelID(previous)))
        Write(old->CopiedToByControl, fromInput);
  } else if (RouteIn(in->CopyToRouteControl) == 0) {
    // An input without a primary copy makes this output its primary one.
    Write(in->CopyToRouteControl, toOutput);
  } else {
    // The primary place is taken, so the link is recorded on the output alone and the input's
    // route stays.
    Write(out->CopiedToByControl, fromInput);
  }
  PassOn(kCopyAudioCommand, SubID, Output, Input, Local);
}

void PasteOutputCopies(int Action, int From, int To) {
  constexpr int kMove = 3, kCopyAsListenSource = 5;
  const tGroup* from = TheConsole && From >= 0 && From <= 255 ? tConsole::FindGroup(uint8_t(From)) : nullptr;
  const tGroup* to = TheConsole && To >= 0 && To <= 255 ? tConsole::FindGroup(uint8_t(To)) : nullptr;
  if (!from || !to) return;
  // Counts of 56 and 8 pair the first 8 sockets. A source socket without a copy gives input 0,
  // which ends its partner's copy.
  for (int32_t i = 0; i < std::min(from->Count(), to->Count()); ++i) {
    const int32_t a = from->Channel(i)->ChannelID(), b = to->Channel(i)->ChannelID();
    const tOutputSocketModule* out = OutputSocketOf(from->Channel(i));
    const int32_t input = out ? RouteChannelID(RouteIn(out->CopiedToByControl)) : 0;
    // The old output lets go first: if it held the primary copy, the input's route is free again
    // and the new output becomes primary. The reverse order would make the new one secondary.
    if (Action == kMove && input != 0) CopyAudioSignal(kCopyAudioSignalSub, a, 0, true);
    CopyAudioSignal(kCopyAudioSignalSub, b, input, true);
    if (Action == kCopyAsListenSource && input != 0) CopyAudioSignal(kSetListenSourceSub, b, input, true);
  }
}

void InstallCopyAudio() {
  EnsureCommandList();
  using V = const tCommandValue&;
  CommandList->CreateItem(kCopyAudioCommand, 0, "Copy Audio panel", mgViewing,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            CopyAudioPanelCommand(Value.Int);
                            if (Local && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(kCopyAudioCommand, 0, Index, Value.Int, false);
                          },
                          0, 1);
  CommandList->CreateItem(kCopyAudioCommand, kCopyAudioSignalSub, "Copy Audio signal", 0,
                          [](tCommandList*, uint16_t Sub, int32_t Index, V Value, bool Local) {
                            CopyAudioSignal(Sub, Index, Value.Int, Local);
                          },
                          0, 0);
  CommandList->CreateItem(kCopyAudioCommand, kSetListenSourceSub, "Set Listen Source", 0,
                          [](tCommandList*, uint16_t Sub, int32_t Index, V Value, bool Local) {
                            CopyAudioSignal(Sub, Index, Value.Int, Local);
                          },
                          0, 0);
  const auto preset = [](tCommandList*, uint16_t Sub, int32_t Index, V Value, bool Local) {
    PresetCommand(Sub, Index, Value, Local);
  };
  CommandList->CreateItem(kCopyAudioPresetCommand, kRecallCopyAudioPresetSub, "Recall Copy Audio Preset",
                          mgCopyAudioPresets, preset, 0, 999);
  CommandList->CreateItem(kCopyAudioPresetCommand, kNewCopyAudioPresetSub, "New Copy Audio Preset",
                          mgCopyAudioPresets, preset, 0, 0);
  CommandList->CreateItem(kCopyAudioPresetCommand, kUpdateCopyAudioPresetSub, "Update Copy Audio Preset",
                          mgCopyAudioPresets, preset, 0, 999);
  if (tCommandRec* rename = CommandList->CreateStringItem(kCopyAudioPresetCommand, kRenameCopyAudioPresetSub,
                                                          "Rename Copy Audio Preset", mgCopyAudioPresets, preset))
    rename->MaxValue = 999;
  CommandList->CreateItem(kCopyAudioPresetCommand, kClearAllCopiedAudioSub, "Clear All Copied Audio", 0,
                          [](tCommandList*, uint16_t, int32_t, V, bool) { ClearAllCopiedAudio(); }, 0, 0);
  CommandList->CreateItem(kCopyAudioPresetCommand, kDeleteCopyAudioPresetSub, "Delete Copy Audio Preset", 0, preset,
                          0, 999);
  // The console model reaches the preset store through these hooks and so needs nothing from the
  // screens.
  ModelScreenHooks.ClearCopyAudioPresets = [] { IOStore.CopyAudioPresets.Clear(); };
  ModelScreenHooks.AddCopyAudioSockets = [](int Group) { IOStore.CopyAudioPresets.AddSockets(Group); };
  ModelScreenHooks.RemoveCopyAudioSockets = [](int Group) { IOStore.CopyAudioPresets.RemoveSockets(Group); };
}
