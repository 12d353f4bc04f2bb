#include "core/model/ConsoleResources.h"

#include "core/model/ChannelTypes.h"
std::array<tDelayClass, kDelayClasses> DelayClasses = {
    tDelayClass{kDefaultInputChannelDelays, 0, {}},
    tDelayClass{kOutputChannelDelays, 0, {}},
    tDelayClass{0, 0, {}},
};
tMixMinusNodes MixMinusNodes;

int DelayClassOfGroup(uint8_t ChannelGroup) {
  if (IsInputGroup(ChannelGroup)) return kDelayClassInput;
  if (ChannelGroup == cgMatrixInputs) return kDelayClassMatrixSend;
  return kDelayClassOutput;
}

const char* DelayClassText(int Class) {
  switch (Class) {
    case kDelayClassInput: return " input channel";
    case kDelayClassMatrixSend: return " matrix send";
    default: return " output channel";
  }
}

int FindFreeMixMinusRun(int Count) {
  const tMixMinusNodes& n = MixMinusNodes;
  if (Count < 1 || n.Capacity - n.InUse < Count) return -1;
  int node = 0;
  while (node < kMixMinusNodes - 1) {
    if (n.Used.test(size_t(node))) {
      ++node;
      continue;
    }
    int k = 1;
    while (k < Count && node + k < kMixMinusNodes && !n.Used.test(size_t(node + k))) ++k;
    if (k == Count) return node;
    // The run broke at a used node: the search goes on from there.
    node += k;
  }
  return -1;
}

void ResetConsoleResources() {
  // An open warning box stays remembered until it closes.
  for (auto& c : DelayClasses) c.InUse = 0;
  MixMinusNodes = tMixMinusNodes();
  for (int i = kMixMinusCapacity; i < kMixMinusNodes; ++i) MixMinusNodes.Used.set(size_t(i));
}
