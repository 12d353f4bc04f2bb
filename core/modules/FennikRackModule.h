// The FennikRack module: a six-band dynamic EQ on an engine channel of its
// own. It sends the rack's controls, pairs two neighbouring racks into a
// stereo pair, remembers which bands were bypassed before "all bypass",
// solos one band at a time and carries a side-chain source. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "core/model/FennikRackTypes.h"
#include "core/modules/InputModules.h"

// The rack's controls.
namespace fr {
constexpr uint8_t SourceRoute = 0, AllBypass = 2, BandIn = 3, FilterType = 4, SideChainRoute = 22,
                  ExternalSideChain = 23, BandSolo = 24, ListenDest = 25, StereoLink = 63, RightMeter = 68,
                  Type = 128, ListenSource = 219, Gang = 220, Safe = 240, Name = 255;
}  // namespace fr

class tFennikRackModule : public tGenericInputModule {
public:
  static constexpr int kBands = 6;

  using tGenericInputModule::tGenericInputModule;
  // Gives the rack's engine channel back (and, for the even rack of a pair,
  // its partner's).
  ~tFennikRackModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;

  void SwitchMono();
  void SwitchStereo();
  // A mono source on a linked pair, or a stereo one on an unlinked rack,
  // switches the link (only while RoutingSwitchesStereo).
  void CheckStereoSource();
  void SwitchAllBypass(bool Bypassed);
  void CheckAllBypass();
  void ClearBypassMemory() { BypassedBands = 0; }
  // The rack's legs into solo buss nSolo's legs: the solo mix while a band
  // is soloed, 0 otherwise.
  void SetSoloCoefficients(int nSolo);
  void ProcessBandSolo(tController* SoloControl);
  void SendBandSolo(tController* SoloControl);
  void CancelBandSolo();
  void DeactivateSolos();
  void ProcessListenDest();
  void ProcessSafe(tController* SafeControl);
  // Joins or leaves a gang: a recall or a peer brings the gang number, a
  // press here joins the gang being built (a new one when none is) or
  // leaves. A pair's two racks join one gang.
  void ProcessGang(tController* GangControl);
  // The key source: a routed input socket must take this rack as a user;
  // false (and the key unrouted) when it does not or the channel is gone.
  bool ConnectSideChain(int32_t aRoute);
  void DisconnectSideChain(int32_t aRoute);
  void SendSideChainRoute(int32_t aRoute);
  void SwitchAllInternalSideChain();
  // The other rack of a pair takes this rack's settings.
  void CopyControllers(tChannel* ToChannel);

  tController* TypeControl = nullptr;
  tController* StereoLinkControl = nullptr;
  tController* GangControl = nullptr;
  tController* SafeControl = nullptr;
  tController* BypassAllControl = nullptr;
  tController* ListenSourceControl = nullptr;
  tController* ListenDestControl = nullptr;
  tController* SideChainRouteControl = nullptr;
  tController* RightOutputMeter = nullptr;
  std::array<tController*, 8> ExternalSideChainControl{};
  std::array<tController*, 8> BypassBandControl{};
  std::array<tController*, 8> SoloBandControl{};
  int32_t SoloedBand = -1;
  uint8_t BypassedBands = 0;
  bool DestructiveListen = false;
  bool Solo1Listen = false;
  bool Solo2Listen = false;
  bool RoutingSwitchesStereo = true;

private:
  tFennikRackModule* Partner() const;
  // Bands switched by "all bypass" do not count as single band changes.
  bool SwitchingBypass = false;
};
