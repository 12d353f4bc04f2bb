// The FennikRack allocator: which of the engine's 128 rack channels each
// rack channel runs on. The engine channel follows from the rack's type and
// index alone (each type owns a block of 16, the rack index picks one of
// them), so two racks never compete for one; the allocator records who uses
// which and hands the number back. There is one allocator for the whole
// run; the console model reaches it through its screen hooks, installed
// where the processing screens start. GUI thread only, no locks.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

class tChannel;

class tFennikRackAllocator {
public:
  static constexpr int kEngineChannels = 128;
  // Rack channels per type block; a rack index at or above it has no
  // engine channel of any type.
  static constexpr int kChannelsPerType = 16;

  // The lowest engine channel whose user has that channel ID; -1 when none.
  int32_t FindUsingChannel(uint16_t ChannelID) const;
  // The engine channel the rack would run on with that type: type x 16 +
  // rack index, or -1 without a channel or for a rack index of 16 or more.
  // Takes nothing; callers also ask it whether a type is possible for a
  // rack (below 0: not available). Stereo does not change the answer.
  int32_t ObtainEngineChannels(const tChannel* aChannel, bool Stereo, int32_t FennikRackType) const;
  // Marks engine channel 0..127 used by the rack and stores it in the
  // rack's nAudioChannel; other numbers are ignored. While another rack is
  // recorded on it (a stand-in with a real rack's ID), that one stays the
  // user.
  void AssignEngineChannel(tChannel* aChannel, int32_t nEngineChannel);
  // Gives back the rack's engine channel (nothing while it holds none) and
  // leaves it with -1. The even rack of a stereo pair gives back its
  // partner's engine channel as well, and the partner is left with -1. A
  // rack that is not the recorded user gives nothing back.
  void UnAssignEngineChannels(tChannel* aChannel);

  bool InUse(int32_t EngineChannel) const;
  tChannel* UsingChannel(int32_t EngineChannel) const;

private:
  void Release(int32_t EngineChannel);

  std::bitset<kEngineChannels> EngineChannelUsage;
  std::array<tChannel*, kEngineChannels> UsingChannels{};  // views, never owned
};

// The one allocator of the run.
tFennikRackAllocator& FennikRackAllocator();

// Points the console model's rack engine-channel hooks at the allocator
// (program start, with the other processing screens).
void InstallFennikRackAllocator();
