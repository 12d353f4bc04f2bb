// The solo module of each of the two solo busses: the list of active solos
// and the rules of single solo, auto solo and solo in place, whether the
// fader modules solo before or after their faders, and the solo buss's own
// delay and listen-matrix inputs in the engine.
//
// GUI thread only, inside controller processing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/Module.h"

class tAudioSource;
class tChannel;
class tController;
class tFaderModule;

class tSoloModule : public tModule {
public:
  tSoloModule(tConsoleList* aParent, const tControlID& anID);
  ~tSoloModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  void ProcessOutput(tController* Control) override;

  // The buss number (0 or 1): the channel byte of the ID.
  int BussNumber() const { return ID.Channel; }
  // A channel's solo controller changed (on or off).
  void ActivateSolo(tController* aSoloControl);
  // Every active solo off, last first (driven changes).
  void ClearSolos();
  void SetSoloAFL();
  void SetInPlaceMutes();
  void SendDelay();
  void ConnectListenMatrix();
  // The same control on the solo channel while OmniSolo follows the buss
  // of Control; null otherwise.
  tController* OmniSoloFollower(const tController* Control) const;
  // The channel ID named by "omni solo buss" (0 none).
  uint16_t OmniSoloBussID() const;
  // The solo channel takes over the chosen buss's processing (on), or goes
  // back to its defaults (off).
  void ActivateOmniSolo(bool IsActive);
  // The auto-solo channels whose solo-safe holds this buss come on with the
  // buss's first solo.
  void ActivateSoloSafe();
  // The solo buss's width follows "solo mode": its routes are taken off and
  // put back, its modules resent, its meters given new addresses.
  void SwitchMonoStereo();
  void ChangeMeters(tModule* aModule);
  // Fader modules of the width solo with this buss's coefficients again and
  // the sources of that width take the solo mix matrix's nodes.
  void UpdateSoloNodes(uint8_t aStereoMode);

  // ---- What the monitor matrix hears ----
  // The solo buss as a source, and the no-solo source from the channel
  // "no solo source" names.
  void BuildSoloSource();
  void BuildNoSoloSource();
  // anAudioSource becomes the source connected to the monitor matrix.
  void SetMatrixInputs(tAudioSource* anAudioSource);
  void SetMatrixNodes();
  // The listened socket, else the solo buss while a solo is on, else the
  // no-solo source.
  void ResendInputs();
  // Listening to an input socket (null: none).
  void SetListenSocket(tChannel* aSocket);
  // Whether the monitor matrix serves the solo busses now; a change is
  // passed to the control room.
  void CallSwitchMatrixUsage();

  // ---- The auto-solo list (the solo panel's list of channels) ----
  bool AutoSoloListed(uint16_t ChannelID) const;
  void AddAutoSoloChannel(uint16_t ChannelID);
  void RemoveAutoSoloChannel(uint16_t ChannelID);

  tController* SoloTrimControl = nullptr;
  tController* SoloClearControl = nullptr;
  tController* SoloAFLControl = nullptr;
  tController* SoloInPlaceControl = nullptr;
  tController* SoloSingleControl = nullptr;
  tController* SoloModeControl = nullptr;
  tController* AutoSoloEnabledControl = nullptr;
  tController* DelayControl = nullptr;
  tController* DelaySwitchControl = nullptr;
  tController* DualSoloLCDControl = nullptr;
  tController* NoSoloSourceControl = nullptr;
  tController* OmniSoloRouteControl = nullptr;
  tController* OmniSoloOnControl = nullptr;
  tController* ListenSocketControl = nullptr;
  tController* ToHeadphonesControl = nullptr;
  tController* ToSpeakersOffControl = nullptr;
  tController* LastOutputSoloControl = nullptr;
  std::vector<tController*> ActiveSolos;
  // 0 the no-solo source, 1 the solo source.
  std::unique_ptr<tAudioSource> AudioSources[2];
  tAudioSource* CurrentSource = nullptr;
  std::unique_ptr<tAudioSource> ListenSource;
  tChannel* ListenSocket = nullptr;
  // The auto-solo list: channel IDs in order.
  std::vector<uint16_t> AutoSoloList;
  int32_t InputsSoloed = 0;
  int32_t MaxSignals = 2;

private:
  void SwitchOff(tController* Solo);
  void DisconnectIfCurrent(const tAudioSource* Source);
  tChannel* Self() const;
};

// The monitor matrix serves the solo busses (the console-wide state the
// pair of solo modules keeps).
bool SoloUsesMonitorMatrix();

// Solo in place is on (either buss).
bool SoloInPlaceActive();
// Solo in place cuts this channel: inputs are soloed in place, this one is
// not soloed and not solo-safe.
bool SoloInPlaceCuts(const tFaderModule* Fader);
