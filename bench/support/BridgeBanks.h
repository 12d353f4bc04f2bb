// Every bank row of both surfaces' meter-bridge layers filled with twelve
// channels, for the benches that light both bridges: the channels are
// given out in turn from the list, from the top again when it runs out.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/ChannelBanks.h"
#include "core/model/ConsoleLayout.h"
#include "screens/strips/meters/BridgeUnit.h"

namespace benchsupport {

inline void FillBridgeBanks(const std::vector<uint16_t>& ids) {
  if (!ChannelBanks) ChannelBanks = new tChannelBanks;
  size_t next = 0;
  for (int surface = 1; surface <= 2; ++surface)
    for (int layer = 0; layer < kBridgeLayers; ++layer)
      for (int row = 1; row <= kBridgeBankRows; ++row) {
        tChannelBankRec* bank = ChannelBanks->CreateBank(nullptr);
        for (int i = 0; i < ChannelBanks->Count(); ++i)
          if (ChannelBanks->Bank(i) == bank)
            ConsoleLayout.Section(surface).BankSlots[size_t(layer)][size_t(row - 1)] = int16_t(i);
        for (int s = 0; s < kBridgeBankStrips; ++s) bank->ChannelIDs[size_t(s)] = ids[next++ % ids.size()];
      }
}

}  // namespace benchsupport
