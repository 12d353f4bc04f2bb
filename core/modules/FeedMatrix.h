// How a source of 1 to 8 signals feeds a destination of any width: one
// tFeedMatrix per source signal ("leg"), each with 24 node gains, one per
// signal of every destination width, and tAudioSource, the legs of one
// source. Node gains are linear (1 = 0 dB, 0 = off). Nothing here tells the
// engine: the owner of a source sends its nodes (the monitor matrix, the
// solo mix, the group mixes). GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/lib/KXList.h"

class tChannel;

using tMatrixNodes = std::array<float, 24>;

class tFeedMatrix {
public:
  tFeedMatrix(uint8_t aDefaultMode, uint8_t aDefaultSignal);

  // The node of destination width DestMode (1..8) and signal DestSignal.
  static uint8_t NodeIndex(int DestMode, int DestSignal);
  float GetNodeGain(int DestMode, int DestSignal) const { return Nodes[NodeIndex(DestMode, DestSignal)]; }
  void SetNodeGain(int DestMode, int DestSignal, float aGain) { Nodes[NodeIndex(DestMode, DestSignal)] = aGain; }
  // The default of one node from the normal or the solo table.
  float DefaultNodeGain(int DestMode, int DestSignal, bool ForSolo) const;
  // Off: 0. On: the normal table's default, or, where that is 0, the
  // overall level of this source width on that destination width.
  void SwitchNode(int DestMode, int DestSignal, bool isOn);
  // The leg's whole row of the normal or solo table.
  void SetDefaults(bool ForSolo);
  // The overall level of a source of width SourceMode on a destination of
  // width DestMode (1..8 each): what a node whose default is off takes when
  // it is switched on, and what a trim of such a node is relative to.
  static float WidthDefaultGain(int SourceMode, int DestMode);

  int32_t SignalID = 0;  // the route that feeds the leg; 0 none
  uint8_t DefaultMode = 1;
  uint8_t DefaultSignal = 0;
  uint8_t SocketSwitches = 0;
  tMatrixNodes Nodes{};
  // The monitor-matrix input (1..64) the leg occupies; 0 none. Run time
  // only: the monitor matrix sets and clears it.
  uint8_t AssignedInput = 0;

private:
  int RowIndex() const { return NodeIndex(DefaultMode, DefaultSignal); }
};

class tAudioSource : public tKXObjectList<tFeedMatrix> {
public:
  explicit tAudioSource(uint8_t aStereoMode);

  // The whole stored form: the legs (each behind object ID 230), then
  // StereoMode, Name and AssignedButton. Load replaces the legs and the
  // three fields; a wrong leg ID raises the stream's input-output error.
  void Load(tKXStream& stream) override;
  void Store(tKXStream& stream) override;
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;

  // The leg at anIndex, or null outside the legs.
  tFeedMatrix* GetFeedMatrix(int anIndex) const;
  // The node gains of the legs both sources have; routes and defaults stay.
  void CopyNodesFrom(const tAudioSource* aSource);
  // Each leg's route from a channel's signals: buss legs count up in bits
  // 8-15, other channels go on to the console's next socket route.
  void SetSourceRoutes(const tChannel* SourceChannel);

  std::string Name;  // at most 15 characters
  uint8_t StereoMode = 1;
  // The monitoring source button (1..12) the source answers to; 0 none.
  uint8_t AssignedButton = 0;
};
