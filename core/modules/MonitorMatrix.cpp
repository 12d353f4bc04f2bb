/*
 * Assigns the legs of audio sources to inputs of the engine's monitor matrix and sends the routes,
 * node gains, output gains and output delays. ConnectSource records an assignment twice, in
 * InputFeeds by input number and in the leg's AssignedInput, and the two must stay in step.
 * SendMatrixNodes reads its gains through InputFeeds, so a source has to be connected before its
 * nodes are sent. Inputs count from 1 here and from 0 in the engine headers.
 */
#include "core/modules/MonitorMatrix.h"

#include <algorithm>
#include <cstring>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/modules/SocketModules.h"
#include "core/engine/AudioEngine.h"
#include "core/modules/FeedMatrix.h"

namespace {

// The engine's monitor matrix and monitor outputs.
constexpr uint8_t kMatrixModule = 8, kInputRoute = 0, kNodeGain = 36, kNodeOff = 37;
constexpr uint8_t kOutputModule = 16, kOutputGain = 33, kDelayModule = 19, kOutputDelay = 8, kOutputSection = 3;
// A solo buss's signal is its pre-trim output.
constexpr uint8_t kSoloSignalParameter = 203;

// The front pair of each destination width 1..8, where a mono fold goes.
constexpr int kFrontPair[9][2] = {{0, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 4}, {0, 4}};

// Copies the bits without converting the number: 1.0f becomes 0x3F800000.
uint32_t Word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

tChannel* RouteChannel(int32_t Route) {
  return TheConsole ? TheConsole->FindChannelID(uint16_t(uint32_t(Route) >> 16)) : nullptr;
}

}  // namespace

tMonitorMatrix::tMonitorMatrix(tModule* anOwner) : OwningModule(anOwner) { AudioSources.reserve(kInputs); }

tMonitorMatrix::~tMonitorMatrix() = default;

tFeedMatrix* tMonitorMatrix::InputFeed(int nInput) const {
  return nInput >= 1 && nInput <= kInputs ? InputFeeds[size_t(nInput)] : nullptr;
}

// Counts by the StereoMode of the connected sources, not by empty InputFeeds entries: sources of 2
// and 6 leave kInputs - 8.
int tMonitorMatrix::UnusedInputs() const {
  int used = 0;
  for (const tAudioSource* s : AudioSources) used += s->StereoMode;
  return kInputs - used;
}

// With Route 0 or an unknown channel the source header stays as constructed, which is how
// ConnectSource clears an input.
void tMonitorMatrix::SendInputRoute(int nInput, int32_t Route) {
  tEngineHeader target;
  Engine_SetHeaderBytes(kInputRoute, kMatrixModule, 0, nInput - 1, 0, target);
  tEngineHeader source;
  if (tChannel* ch = Route != 0 ? RouteChannel(Route) : nullptr) {
    ch->ResultSignalID(source);
    if (ch->ChannelGroup() == cgSolo) source.Parameter = kSoloSignalParameter;
    if (IsInputSocketGroup(ChannelTypeOf(uint16_t(uint32_t(Route) >> 16))))
      if (tInputSocketModule* socket = InputSocketOf(ch)) socket->SetSocketUse(OwningModule, true, false);
    // The further legs of a buss follow its first signal.
    if (!source.IsZero()) source.Channel = uint16_t(source.Channel + ((uint32_t(Route) >> 8) & 0xFF));
  }
  uint8_t data[8];
  const uint64_t full = source.IDfull();
  for (int i = 0; i < 8; ++i) data[i] = uint8_t(full >> (8 * i));
  Engine_SendHeaderData(target, data);
}

// Undoes the socket use set by SendInputRoute. It needs the leg's own route, because the clearing
// route 0 names no socket.
void tMonitorMatrix::ReleaseSocket(int32_t Route) {
  if (!IsInputSocketGroup(ChannelTypeOf(uint16_t(uint32_t(Route) >> 16)))) return;
  if (tChannel* ch = RouteChannel(Route))
    if (tInputSocketModule* socket = InputSocketOf(ch)) socket->SetSocketUse(OwningModule, false, false);
}

void tMonitorMatrix::ConnectSource(tAudioSource* AudioSource, bool Connect) {
  if (!AudioSource) return;
  if (Connect) {
    // A source that does not fit is left out whole and without a report: StereoMode 6 with 3
    // inputs free changes nothing.
    if (UnusedInputs() < AudioSource->StereoMode) return;
    for (int l = 0; l < AudioSource->Count(); ++l) {
      tFeedMatrix* leg = AudioSource->Item(l);
      // A leg that already has a number keeps it; otherwise it takes the lowest free input.
      if (leg->AssignedInput == 0)
        for (int n = 1; n <= kInputs; ++n)
          if (!InputFeeds[size_t(n)]) {
            leg->AssignedInput = uint8_t(n);
            break;
          }
      if (leg->AssignedInput != 0) {
        // Filled before the next leg searches, or that leg would find the same input free.
        InputFeeds[leg->AssignedInput] = leg;
        SendInputRoute(leg->AssignedInput, leg->SignalID);
      }
    }
    AudioSources.push_back(AudioSource);
    return;
  }
  for (int l = 0; l < AudioSource->Count(); ++l) {
    tFeedMatrix* leg = AudioSource->Item(l);
    const int n = leg->AssignedInput;
    if (n == 0) continue;
    SendInputRoute(n, 0);
    ReleaseSocket(leg->SignalID);
    InputFeeds[size_t(n)] = nullptr;
    ClearMatrixNodes(n);
    // Back to 0, so that a later connect searches for a free input again.
    leg->AssignedInput = 0;
  }
  AudioSources.erase(std::remove(AudioSources.begin(), AudioSources.end(), AudioSource), AudioSources.end());
}

void tMonitorMatrix::ClearMatrix() {
  while (!AudioSources.empty()) ConnectSource(AudioSources.front(), false);
}

// An input without a leg gets gain 0 and its nodes switched off. With ForceMono only the front
// pair carries the mono gain: at width 6 outputs 0 and 2, the other four 0.
void tMonitorMatrix::SendMatrixNodes(int nInput, int nOutputStart, int OutputStereoMode, bool ForceMono) {
  if (nInput < 1 || nInput > kInputs) return;
  const int width = std::clamp(OutputStereoMode, 1, 8);
  const tFeedMatrix* leg = InputFeeds[size_t(nInput)];
  for (int s = 0; s < width; ++s) {
    float g = 0;
    if (leg) {
      if (!ForceMono)
        g = leg->GetNodeGain(width, s);
      else if (s == kFrontPair[width][0] || s == kFrontPair[width][1])
        g = leg->GetNodeGain(1, 0);
    }
    tEngineHeader h;
    Engine_SetHeaderBytes(kNodeOff, kMatrixModule, nOutputStart + s, nInput - 1, 0, h);
    Engine_SendIDValue(h, g == 0 ? 1u : 0u);
    h.Parameter = kNodeGain;
    Engine_SendIDValueIfSet(h, Word(g));
  }
}

// Covers all kOutputs, since the caller does not say which destinations the input fed.
void tMonitorMatrix::ClearMatrixNodes(int nInput) {
  if (nInput < 1 || nInput > kInputs) return;
  for (int out = 0; out < kOutputs; ++out) {
    tEngineHeader h;
    Engine_SetHeaderBytes(kNodeOff, kMatrixModule, out, nInput - 1, 0, h);
    Engine_SendIDValue(h, 1u);
    h.Parameter = kNodeGain;
    Engine_SendIDValueIfSet(h, Word(0));
  }
}

// nOutput is already zero-based, unlike nInput: 4 with a count of 2 addresses outputs 4 and 5.
void tMonitorMatrix::SendOutputGains(int nOutput, int OutputCount, float Gain) {
  for (int i = 0; i < OutputCount; ++i) {
    tEngineHeader h;
    Engine_SetHeaderBytes(kOutputGain, kOutputModule, 0, nOutput + i, kOutputSection, h);
    Engine_SendIDValueIfSet(h, Word(Gain));
  }
}

void tMonitorMatrix::SendOutputDelays(int nOutput, int OutputCount, float DelayTime) {
  for (int i = 0; i < OutputCount; ++i) {
    tEngineHeader h;
    Engine_SetHeaderBytes(kOutputDelay, kDelayModule, 0, nOutput + i, kOutputSection, h);
    Engine_SendIDValueIfSet(h, Word(DelayTime));
  }
}
