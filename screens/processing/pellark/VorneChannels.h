// The pool of the engine's Pellark processing channels (Vorne channels):
// 256 of them, of which the configured count may be used. A channel takes
// a run of consecutive Vorne channels, one per signal, that starts at a
// multiple of its length; when no run is free the operator is told on the
// workstation that asked. One pool for the program, GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

class tChannel;
class TWarningForm;

// Vorne channel n is engine channel 256 + n.
constexpr int kFirstVorneEngineChannel = 256;

class tVorneChannelAllocator {
public:
  static constexpr int kChannels = 256;
  static constexpr int kWorkstations = 5;

  tVorneChannelAllocator();
  ~tVorneChannelAllocator();
  // The configured count takes effect: channels at or above it stay used.
  void UpdateChannelsAvailable();
  // The first channel of a free run of Count channels, or -1; changes
  // nothing.
  int ObtainChannels(int Count) const;
  void AssignChannels(int nChannel, int Count);
  void UnAssignChannels(int nChannel, int Count);
  // "not available" for a channel on a workstation (0 to 4), unless that
  // workstation's warning is still open.
  void VorneWarning(const tChannel* aChannel, int Workstation);

  int32_t ChannelsAvailable = 0;
  std::bitset<kChannels> ChannelUsage;
  std::array<TWarningForm*, kWorkstations> VorneWarningForm{};
};

tVorneChannelAllocator& VorneChannelAllocator();

// Fills the model's Pellark hooks (module classes, stored runs taken on
// load, a channel's run given back when its routes are cleared) and the
// main form's call that opens the configured channels.
void InstallVorneProcessing();
