// The dynamics graph window: opened by the expanded dynamics screen's
// "graph" key directly above the screen, it embeds the graphics panel of
// the channel's compressor mode (compressor or de-esser) on top and that of
// its gate mode (gate or ducker, or side-chain compressor) below, and
// follows mode changes through two hidden tallies of the mode controllers.
// Command 2950/0 "View Dynamics graph" records per screen whether the
// window is wanted, so that the screen reopens it for another channel, and
// passes the choice to the network peers. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "ui/kit/TouchForms.h"

class tCommandList;
class tConsoleList;
class tKXBevel32;
class tKXButton32;
class tModule;
class TChannelForm;
class TDynamicsGraphicsForm;

constexpr uint16_t kDynamicsGraphCommand = 2950;

class TDynamicsGraphForm : public TTouchForm {
public:
  static constexpr int kWidth = 765;
  // Placed above the screen, right-aligned with it and overlapping it by
  // three pixels, in the screen's parent.
  TDynamicsGraphForm(ui::TComponent* aOwner, tKXButton32* aCallingButton, TChannelForm* aDynamicsForm);
  ~TDynamicsGraphForm() override;

  // Follows the channel's mode controllers; nil lets go and closes the
  // panels.
  void SetChannel(tConsoleList* aChannel);
  // The top and bottom panel for the present modes, made anew when the
  // kind changes, and bound to the screen's channel.
  void SetCompressorMode();
  void SetGateMode();
  void CheckSize();
  // The calling key goes off, the channel goes, and the window closes.
  void Close();

  tKXButton32 *CompModeTallyButton = nullptr, *GateModeTallyButton = nullptr;
  tKXBevel32 *FrameBevel = nullptr, *SeparatorBevel = nullptr;
  TChannelForm* DynamicsForm = nullptr;
  tKXButton32* CallingButton = nullptr;
  tModule *CompressorModule = nullptr, *GateModule = nullptr;
  TDynamicsGraphicsForm *CompressorGraphForm = nullptr, *GateGraphForm = nullptr;

private:
  void ClosePanel(TDynamicsGraphicsForm*& Panel);
  void Follow(tKXButton32* Tally, tModule* Module, uint8_t Band, uint8_t Parameter, bool Add);
};

// Per screen (0 to 7): whether the graph window is wanted there.
extern std::array<bool, 8> ViewDynamicsGraphFlags;
// The command's handler: sets the screen's flag (Index 0 to 7) to
// Value != 0 and, with ToNetwork, passes the command to the peers; opens
// and closes no window.
void ViewDynamicsGraph(tCommandList* Sender, uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork);
// Puts 2950/0 "View Dynamics graph" into the command registry.
void RegisterDynamicsGraphCommands();
