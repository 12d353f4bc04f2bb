// The console's model of the engine's one monitor matrix (64 inputs, 16
// outputs), shared by the control-room monitoring and solo: it hands out
// inputs to the legs of the sources being listened to, routes each input
// to its source signal, and sends node gains, output gains and output
// delays as engine messages. Node gains come from the legs, output levels
// from the caller. Created and owned by the control room module. GUI
// thread only.
#pragma once

#include <array>
#include <vector>
#include <cstdint>

#include "core/lib/KXList.h"

class tAudioSource;
class tFeedMatrix;
class tModule;

class tMonitorMatrix {
public:
  static constexpr int kInputs = 64, kOutputs = 16;

  explicit tMonitorMatrix(tModule* anOwner);
  ~tMonitorMatrix();
  tMonitorMatrix(const tMonitorMatrix&) = delete;
  tMonitorMatrix& operator=(const tMonitorMatrix&) = delete;

  // 64 minus the legs of every connected source.
  int UnusedInputs() const;
  // Connecting takes an input for every leg and routes it (nothing at all
  // when the source does not fit); the caller sends the nodes. Disconnecting
  // unroutes, clears the nodes and frees the inputs.
  void ConnectSource(tAudioSource* AudioSource, bool Connect);
  // Every connected source disconnected, first to last.
  void ClearMatrix();
  // The nodes of input nInput to the outputs from nOutputStart on for a
  // destination of OutputStereoMode; with ForceMono only the destination's
  // front pair, from the leg's mono node. Nothing for input 0.
  void SendMatrixNodes(int nInput, int nOutputStart, int OutputStereoMode, bool ForceMono);
  // All 16 nodes of an input off. Nothing for input 0.
  void ClearMatrixNodes(int nInput);
  void SendOutputGains(int nOutput, int OutputCount, float Gain);
  void SendOutputDelays(int nOutput, int OutputCount, float DelayTime);

  // The connected sources in order of connection; not owned.
  int SourceCount() const { return int(AudioSources.size()); }
  tAudioSource* Source(int anIndex) const { return AudioSources[size_t(anIndex)]; }
  // The leg on input 1..64, or null for a free input.
  tFeedMatrix* InputFeed(int nInput) const;

  tModule* OwningModule = nullptr;

private:
  void SendInputRoute(int nInput, int32_t Route);
  void ReleaseSocket(int32_t Route);
  std::vector<tAudioSource*> AudioSources;
  std::array<tFeedMatrix*, kInputs + 1> InputFeeds{};
};
