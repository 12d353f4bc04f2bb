#include "automation/AutomationTracks.h"

#include "core/model/ConsoleRoutines.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"

// Fader levels and on switches of the inputs.
std::array<uint32_t, 24> AutoRecPlayScope = {0x1001};
std::array<uint32_t, 24> AutoSafeScope = {0x1001};

namespace {

// The scope bit of the cell: bit 0 for the on switch of fader and
// control-group fader modules, else the module type's bit; none for
// module types above 31 or channel types outside 1 to 24.
bool ScopeBit(const tControlID& Key, size_t& Word, uint32_t& Bit) {
  if (Key.ChannelType < 1 || Key.ChannelType > 24) return false;
  Word = size_t(Key.ChannelType - 1);
  if ((Key.Module == mtFader || Key.Module == mtControlGroup) && Key.Parameter == ci::fader::Mute)
    Bit = 1;
  else if (Key.Module <= 31)
    Bit = 1u << Key.Module;
  else
    return false;
  return true;
}

void SetScopeBit(std::array<uint32_t, 24>& Scope, const tControlID& Key, bool On) {
  size_t w;
  uint32_t b;
  if (!ScopeBit(Key, w, b)) return;
  Scope[w] = On ? Scope[w] | b : Scope[w] & ~b;
}

bool ScopeHas(const std::array<uint32_t, 24>& Scope, const tControlID& Key) {
  size_t w;
  uint32_t b;
  return ScopeBit(Key, w, b) && (Scope[w] & b) != 0;
}

}  // namespace

void ControlModeChanged(tRTControl*, uint8_t, uint8_t) {}
void SetRecPlayScope(const tControlID& Key, bool On) { SetScopeBit(AutoRecPlayScope, Key, On); }
void SetSafeScope(const tControlID& Key, bool On) { SetScopeBit(AutoSafeScope, Key, On); }
bool InRecPlayScope(const tControlID& Key) { return ScopeHas(AutoRecPlayScope, Key); }
bool InSafeScope(const tControlID& Key) { return ScopeHas(AutoSafeScope, Key); }
void RebuildAutomationTracks() {}
