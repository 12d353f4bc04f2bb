#include "core/modules/StemOrder.h"

#include "core/model/ChannelTypes.h"

namespace {

// [order][mode][position]. Mode 7 with stem order 2 follows mode 8's order
// without the LFE leg: one leg per position, as every caller expects.
constexpr int8_t kStemOrder[3][kMaxStereoMode + 1][8] = {
    {{}, {0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6},
     {0, 1, 2, 3, 4, 5, 6, 7}},
    {{}, {0}, {0, 1}, {0, 2, 1}, {0, 2, 1, 3}, {0, 2, 1, 3, 4}, {0, 2, 1, 5, 3, 4}, {0, 2, 1, 3, 4, 5, 6},
     {0, 2, 1, 7, 3, 4, 5, 6}},
    {{}, {0}, {0, 1}, {0, 2, 1}, {0, 2, 3, 1}, {0, 2, 3, 4, 1}, {0, 2, 3, 4, 1, 5}, {0, 2, 3, 4, 1, 5, 6},
     {0, 2, 3, 4, 1, 7, 5, 6}},
};

}  // namespace

int StemOrderLeg(int Order, int Mode, int Position) {
  if (Order < 0 || Order > 2 || Mode < smMono || Mode > kMaxStereoMode || Position < 0 || Position >= Mode)
    return Position;
  return kStemOrder[Order][Mode][Position];
}
