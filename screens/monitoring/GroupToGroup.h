// Group-to-group mixes: every group output owns a feed matrix of its own
// width (its BussToBussMatrix) that says how much of each of its signals
// reaches each signal of a group of another width it is routed to. The
// console model creates, loads, stores and frees it with the channel and
// reads its nodes when the group sends go to the engine; this unit gives
// the model those operations and holds the console commands of group 1630
// that change the nodes (switch, default, adjust, copy, and a one-level
// undo of copies). The same commands reach the solo mix matrix when they
// name the solo channel type.
//
// A command changes the model, resends the changed group's sends to the
// engine (or tells the solo mix), redraws the group-to-group panels that
// show the source and, when it started here, goes to mirrored consoles.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

class tAudioSource;
class tChannel;
class tFeedMatrix;

// Connects the console model's group-to-group entries (once, at the
// program's start, before a console is built or read): a group output gets
// a matrix of its width at its defaults when it is made, reads and writes
// it behind its block in the session, frees it with itself, and its group
// sends take their leg gains from it.
void InstallGroupToGroupSources();

namespace g2gcmd {
constexpr uint16_t kGroup = 1630;
enum : uint16_t {
  kStoreUndo = 8,
  kRecallUndo = 9,
  kCopy = 10,
  kSwitch = 11,
  kDefault = 12,
  // 13 + n adjusts a node of leg n (0..7).
  kAdjustLeg0 = 13,
};
// The index of a node command: the source's channel ID and a leg.
constexpr int32_t LegIndex(uint16_t ChannelID, int Leg) { return int32_t(uint32_t(ChannelID) << 16 | uint32_t(Leg)); }
// The value of a switch: a node and on or off; of a default: a node
// (On false), or 0 for the whole leg.
constexpr int32_t NodeValue(int DestMode, int DestSignal, bool On = false) {
  return int32_t(uint32_t(DestMode) << 24 | uint32_t(DestSignal) << 16 | (On ? 1u : 0u));
}
// The index of an adjust: the channel ID and the node; the leg is in the
// sub-ID.
constexpr int32_t AdjustIndex(uint16_t ChannelID, int DestMode, int DestSignal) {
  return int32_t(uint32_t(ChannelID) << 16 | uint32_t(DestMode) << 8 | uint32_t(DestSignal));
}
}  // namespace g2gcmd

// Registers the commands of group 1630; every one has macro group 0, so
// macros do not record them.
void RegisterGroupToGroupCommands();

// The source a command's channel ID names, and the channel that stands for
// it: a solo ID (type 11) gives the solo mix source of the width in its low
// byte and the first solo buss; any other ID the channel and its
// group-to-group source (null for a channel that is not a group). Both
// null when nothing answers.
tAudioSource* FindGroupSource(uint16_t ChannelID, tChannel** Channel = nullptr);

// The channel's group sends go to the engine again: every route to a group
// is passed to its module's output, which sends the nodes of that route.
void ResendGroupNodes(tChannel* Channel);
// The nodes of a group's source changed (Leg, or any leg when null): its
// sends are resent and the group-to-group panels that show it redraw.
void GroupNodesChanged(tChannel* Channel, const tFeedMatrix* Leg);

// The solo mix matrix's side of solo addresses, set by the solo mix unit
// where the program starts: the source of a soloed width (null when it has
// none) and its update after a change of Source (Leg, or any when null).
// Unset, a solo address names no source.
void SetSoloMixAddressing(std::function<tAudioSource*(int Width)> Source,
                          std::function<void(tAudioSource* Source, const tFeedMatrix* Leg)> NodesChanged);

// The group-to-group panels that show a source redraw after a change:
// each open panel registers itself (GUI thread; a panel withdraws before
// it is freed).
class IGroupToGroupView {
public:
  virtual ~IGroupToGroupView() = default;
  virtual const tAudioSource* ShownSource() const = 0;
  virtual const tFeedMatrix* ShownLeg() const = 0;
  // The shown leg is drawn again from the model.
  virtual void Redraw() = 0;
};
void AddGroupToGroupView(IGroupToGroupView* View);
void RemoveGroupToGroupView(IGroupToGroupView* View);
// The undo copy: how many groups it holds (0 when there is none).
int GroupNodesUndoCount();
