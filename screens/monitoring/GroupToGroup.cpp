/*
 * Carries out the commands that change how a source's signals feed groups of other widths, and
 * supplies the console model with its operations on feed matrices. A command handler unpacks its
 * integers, finds the source by channel ID, changes the nodes, has the engine and the open panels
 * follow, and last passes the command to the network if asked. Solo addresses take a side path
 * through two callbacks, which stay empty until they are set. Those callbacks, the list of open
 * views and the single undo copy are the state that the functions share.
 */
#include "screens/monitoring/GroupToGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/lib/KXStream.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/FeedMatrix.h"
#include "network/ConsoleNetwork.h"

void InstallGroupToGroupSources() {
  ModelScreenHooks.CreateAudioSource = [](uint8_t StereoMode) { return new tAudioSource(StereoMode); };
  ModelScreenHooks.LoadAudioSource = [](tKXStream& Stream) {
    // The unique_ptr frees the source if Load throws; release then hands it to the model, which
    // gives it back through FreeAudioSource.
    auto source = std::make_unique<tAudioSource>(0);
    source->Load(Stream);
    return source.release();
  };
  ModelScreenHooks.StoreAudioSource = [](tAudioSource* Source, tKXStream& Stream) { Source->Store(Stream); };
  ModelScreenHooks.FreeAudioSource = [](tAudioSource* Source) { delete Source; };
  ModelScreenHooks.BussToBussNodeGain = [](tAudioSource* Matrix, int SourceIndex, int DestMode, int DestLeg,
                                           float& Gain) {
    // A matrix read from a file may hold fewer legs than its group has
    // signals: those legs keep the default feed gain.
    const tFeedMatrix* leg = Matrix ? Matrix->GetFeedMatrix(SourceIndex) : nullptr;
    // Returning false leaves Gain untouched, so the caller's own value stands. A destination of
    // width 2 accepts legs 0 and 1.
    if (!leg || DestMode < 1 || DestMode > 8 || DestLeg < 0 || DestLeg >= DestMode) return false;
    Gain = leg->GetNodeGain(DestMode, DestLeg);
    return true;
  };
}

// ---- Commands of group 1630 ----

namespace {

std::function<tAudioSource*(int)> SoloSourceOf;
std::function<void(tAudioSource*, const tFeedMatrix*)> SoloUpdate;
// Plain pointers that are not owned here, so a view must be removed before it is freed.
std::vector<IGroupToGroupView*> Views;

// The copy that "Store CopyUndo Group Nodes" keeps: one source per group,
// its AssignedButton holding the group's number. Run time only, never
// stored.
class tCopyUndoList : public tKXObjectList<tAudioSource> {
public:
  explicit tCopyUndoList(int32_t aCapacity) : tKXObjectList<tAudioSource>(aCapacity, "CopyUndoGroupToGroupMixes") {}
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};
// One level only: a store replaces it and a recall uses it up.
std::unique_ptr<tCopyUndoList> CopyUndo;

bool IsSoloID(uint16_t ChannelID) { return ChannelTypeOf(ChannelID) == cgSolo; }

void RedrawViews(const tAudioSource* Source, const tFeedMatrix* Leg) {
  // A redraw may open or close nothing, but iterate over a copy all the same.
  const std::vector<IGroupToGroupView*> views = Views;
  for (IGroupToGroupView* v : views)
    if (v->ShownSource() == Source && (!Leg || v->ShownLeg() == Leg)) v->Redraw();
}

// After a change of Source (Leg, or any): the engine and the panels follow.
void NodesChanged(tChannel* Channel, tAudioSource* Source, const tFeedMatrix* Leg) {
  if (Channel && IsSoloID(Channel->ID())) {
    // The solo update redraws the solo mix panel itself.
    if (SoloUpdate)
      SoloUpdate(Source, Leg);
    else
      RedrawViews(Source, Leg);
  } else {
    // Without a channel this does nothing, as GroupNodesChanged returns at once.
    GroupNodesChanged(Channel, Leg);
  }
}

// A command value is an integer, so a gain travels as its bit pattern: 1.0 arrives as 0x3F800000.
// Copying the bytes reads it back without converting the number.
float FloatOfBits(int32_t Bits) {
  float g;
  std::memcpy(&g, &Bits, sizeof g);
  return g;
}

bool ValidNode(int DestMode, int DestSignal) { return DestMode >= 1 && DestMode <= 8 && DestSignal >= 0 && DestSignal < DestMode; }

// Serves both the switch and the default command, which share one packing. The index holds the
// channel ID above the leg; the value holds width, signal and an on flag. For example 0x06050001
// means width 6, signal 5, on. The shifts are unsigned so that a top byte of 128 or more does not
// turn negative and is simply refused by ValidNode.
void SwitchOrDefault(uint16_t Sub, int32_t Index, int32_t Value, bool ToNetwork) {
  tChannel* ch = nullptr;
  tAudioSource* source = FindGroupSource(uint16_t(uint32_t(Index) >> 16), &ch);
  tFeedMatrix* leg = source ? source->GetFeedMatrix(Index & 0xFFFF) : nullptr;
  if (!leg) return;
  const bool forSolo = ch && IsSoloID(ch->ID());
  const int mode = int(uint32_t(Value) >> 24), signal = int((uint32_t(Value) >> 16) & 0xFF);
  if (Sub == g2gcmd::kSwitch) {
    // A node outside its width is no node of the leg.
    if (!ValidNode(mode, signal)) return;
    leg->SwitchNode(mode, signal, (Value & 0xFFFF) != 0);
  } else if ((uint32_t(Value) >> 16) == 0) {
    // An upper half of 0 can stand for the whole leg because no node has width 0.
    leg->SetDefaults(forSolo);
  } else {
    if (!ValidNode(mode, signal)) return;
    leg->SetNodeGain(mode, signal, leg->DefaultNodeGain(mode, signal, forSolo));
  }
  // Reached only after a real address, so a refused command is neither redrawn nor sent on.
  NodesChanged(ch, source, leg);
  if (ToNetwork) NetSendCommand(g2gcmd::kGroup, Sub, Index, Value);
}

void AdjustGroupNode(uint16_t Sub, int32_t Index, int32_t Value, bool ToNetwork) {
  tChannel* ch = nullptr;
  tAudioSource* source = FindGroupSource(uint16_t(uint32_t(Index) >> 16), &ch);
  // The leg is in the sub-ID: 13 gives leg 0 and 20 gives leg 7.
  tFeedMatrix* leg = source ? source->GetFeedMatrix(Sub - g2gcmd::kAdjustLeg0) : nullptr;
  // The low half of the index is packed like a feed button's Tag: 0x0201 is width 2, signal 1.
  const int mode = (Index >> 8) & 0xFF, signal = Index & 0xFF;
  if (!leg || !ValidNode(mode, signal)) return;
  const float gain = FloatOfBits(Value);
  // A gain the engine cannot take (not a number, below off) is no level.
  if (!(gain >= 0) || !std::isfinite(gain)) return;
  leg->SetNodeGain(mode, signal, gain);
  NodesChanged(ch, source, leg);
  if (ToNetwork) NetSendCommand(g2gcmd::kGroup, Sub, Index, Value);
}

void CopyGroupNodes(int32_t Index, int32_t Value, bool ToNetwork) {
  tChannel* to = nullptr;
  tAudioSource* from = FindGroupSource(uint16_t(Value & 0xFFFF));
  tAudioSource* into = FindGroupSource(uint16_t(Index & 0xFFFF), &to);
  // Both sources must have the same number of legs; otherwise nothing is changed and nothing is
  // sent.
  if (!from || !into || from->Count() != into->Count()) return;
  into->CopyNodesFrom(from);
  NodesChanged(to, into, nullptr);
  if (ToNetwork) NetSendCommand(g2gcmd::kGroup, g2gcmd::kCopy, Index, Value);
}

void StoreCopyUndoGroupNodes(int32_t Index, int32_t Value, bool ToNetwork) {
  // The old copy goes first, so a store with a count of 0, or one that finds no group, leaves no
  // undo at all.
  CopyUndo.reset();
  tChannel* first = TheConsole ? TheConsole->FindChannelID(uint16_t(Index)) : nullptr;
  tGroup* group = first ? tConsole::FindGroup(ChannelTypeOf(first->ID())) : nullptr;
  if (group && Value > 0) {
    // Never more room than the group has channels, whatever count came in.
    CopyUndo = std::make_unique<tCopyUndoList>(std::min<int32_t>(Value, group->Count()));
    const int from = group->FindChannelIndex(first->ID());
    // Stops at the end of the group: a count of 6 from index 5 in a group of 8 copies 5, 6 and 7.
    // A first channel that is not found gives -1 and ends the loop at once.
    for (int i = from; i >= 0 && i < group->Count() && i < from + Value; ++i) {
      tChannel* ch = group->Channel(i);
      if (!ch->BussToBussMatrix) continue;
      auto copy = std::make_unique<tAudioSource>(uint8_t(ch->BussToBussMatrix->Count()));
      copy->StereoMode = ch->BussToBussMatrix->StereoMode;
      // Only the low byte of the ID is kept; the recall joins it to the group output type to find
      // the channel again.
      copy->AssignedButton = uint8_t(ch->ID() & 0xFF);
      copy->CopyNodesFrom(ch->BussToBussMatrix);
      CopyUndo->Add(copy.release());
    }
  }
  if (ToNetwork) NetSendCommand(g2gcmd::kGroup, g2gcmd::kStoreUndo, Index, Value);
}

void RecallCopyUndoGroupNodes(int32_t Index, int32_t Value, bool ToNetwork) {
  // With no copy held, the recall is not passed to the network either.
  if (!CopyUndo) return;
  // Taken first: a restored group's resend must not find the list again.
  const std::unique_ptr<tCopyUndoList> copies = std::move(CopyUndo);
  for (int i = 0; i < copies->Count(); ++i) {
    const tAudioSource* copy = copies->Item(i);
    tChannel* ch = TheConsole ? TheConsole->FindChannelID(ChannelIDOf(cgGroupOutputs, copy->AssignedButton)) : nullptr;
    // A group that has gone since the store is skipped and the others are still restored.
    if (!ch || !ch->BussToBussMatrix) continue;
    ch->BussToBussMatrix->CopyNodesFrom(copy);
    // The restored gains reach the engine and the panels, so that both
    // agree with the model again.
    GroupNodesChanged(ch, nullptr);
  }
  if (ToNetwork) NetSendCommand(g2gcmd::kGroup, g2gcmd::kRecallUndo, Index, Value);
}

}  // namespace

tAudioSource* FindGroupSource(uint16_t ChannelID, tChannel** Channel) {
  if (Channel) *Channel = nullptr;
  if (!TheConsole) return nullptr;
  if (IsSoloID(ChannelID)) {
    // For a solo ID the low byte is a width, so 6 asks for the 5.1 source.
    tAudioSource* s = SoloSourceOf ? SoloSourceOf(ChannelID & 0xFF) : nullptr;
    // Whatever the width, the first solo buss stands for the source. Its type is what later steers
    // NodesChanged to the solo update and selects the solo defaults.
    if (s && Channel) *Channel = TheConsole->FindChannelID(ChannelIDOf(cgSolo, 0));
    return s;
  }
  tChannel* ch = TheConsole->FindChannelID(ChannelID);
  if (!ch || !ch->BussToBussMatrix) return nullptr;
  if (Channel) *Channel = ch;
  return ch->BussToBussMatrix;
}

void ResendGroupNodes(tChannel* Channel) {
  if (!Channel) return;
  for (int32_t m = 0; m < Channel->Count(); ++m) {
    tModule* module = Channel->Module(m);
    if (!module || module->ID.Module != mtGroupSend) continue;
    for (int32_t c = 0; c < module->Count(); ++c) {
      tController* control = module->Controller(c);
      // Other controllers of the module are left alone; passing on the route is enough to send its
      // nodes.
      if (control && control->ID.Parameter == ci::groupsend::Group) module->ProcessOutput(control);
    }
  }
}

// Leg narrows only the redraw; the resend covers all the channel's group sends whichever leg
// changed.
void GroupNodesChanged(tChannel* Channel, const tFeedMatrix* Leg) {
  if (!Channel) return;
  ResendGroupNodes(Channel);
  RedrawViews(Channel->BussToBussMatrix, Leg);
}

void SetSoloMixAddressing(std::function<tAudioSource*(int Width)> Source,
                          std::function<void(tAudioSource* Source, const tFeedMatrix* Leg)> Changed) {
  SoloSourceOf = std::move(Source);
  SoloUpdate = std::move(Changed);
}

void AddGroupToGroupView(IGroupToGroupView* View) {
  // A view that is already listed is not added twice, which would redraw it twice for each change.
  if (View && std::find(Views.begin(), Views.end(), View) == Views.end()) Views.push_back(View);
}

// Removing a view that is not listed does nothing, so a panel may withdraw both when it closes and
// when it is destroyed.
void RemoveGroupToGroupView(IGroupToGroupView* View) { std::erase(Views, View); }

int GroupNodesUndoCount() { return CopyUndo ? CopyUndo->Count() : 0; }

void RegisterGroupToGroupCommands() {
  // Must come first, since add works on CommandList.
  EnsureCommandList();
  using namespace g2gcmd;
  // The wrapper hands the sub-ID back to the handler, which lets SwitchOrDefault tell its two
  // commands apart and AdjustGroupNode find its leg.
  const auto add = [](uint16_t Sub, const std::string& Text, int32_t Max, auto Handler) {
    CommandList->CreateItem(kGroup, Sub, Text, 0,
                            [Handler](tCommandList*, uint16_t anID, int32_t Index, const tCommandValue& v,
                                      bool ToNetwork) { Handler(anID, Index, v.Int, ToNetwork); },
                            0, Max);
  };
  add(kStoreUndo, "Store CopyUndo Group Nodes", 0,
      [](uint16_t, int32_t i, int32_t v, bool n) { StoreCopyUndoGroupNodes(i, v, n); });
  add(kRecallUndo, "Recall CopyUndo Group Nodes", 0,
      [](uint16_t, int32_t i, int32_t v, bool n) { RecallCopyUndoGroupNodes(i, v, n); });
  add(kCopy, "Copy Group Nodes", 0, [](uint16_t, int32_t i, int32_t v, bool n) { CopyGroupNodes(i, v, n); });
  add(kSwitch, "Switch Group Node", 1, SwitchOrDefault);
  add(kDefault, "Default Group Nodes", 0, SwitchOrDefault);
  // Takes up sub-IDs 13 to 20, one for each possible leg, so no other command of the group may use
  // them.
  for (int n = 0; n < 8; ++n)
    add(uint16_t(kAdjustLeg0 + n), "Adjust Group Node " + std::to_string(n), 0, AdjustGroupNode);
}
