// The dynamics screen of a Pivex processor: the expanded dynamics screen
// bound to the processor channel of one aux send node, placed for the node
// layout, without link, undo and key source. Its copy frame copies the
// dynamics from another node or from the node's source channel, and while
// it holds the surface rows it drives the surface's selected-channel
// section: compressor and gate switches, threshold and gain rotaries, and
// the gain-reduction and gate LEDs. GUI thread only.
#pragma once

#include <cstdint>

#include "screens/processing/dynamics/DynamicsExpanded.h"

class TButtonListFrame;
class tIndicator32;
class tModule;

// The node whose dynamics "copy to" took (0: none): one for the whole
// program, offered by both Pivex dynamics screens; never stored.
uint32_t& PivexDynamicsCopySource();

// The selected-channel section's controls a Pivex dynamics screen puts on
// the surface (nil leaves that control free).
struct tPivexSection {
  tIndicator32 *CompOn = nullptr, *CompThreshold = nullptr, *CompGain = nullptr;
  tIndicator32 *GateOn = nullptr, *GateThreshold = nullptr;
};
void BindPivexSection(int aWS, const tPivexSection& Section);
// Switches 53 and 54 and rotaries 60, 61 and 67 answer to nothing.
void ReleasePivexSection(int aWS);
// The section's LEDs: bar 1 of the gain reduction from Meter; the gate
// lights from the gate frame (all off without one). Nothing on surface 3,
// the centre surface, which has no section.
void SendPivexGainReduction(int aWS, const tIndicator32* Meter);
void SendPivexGateLights(int aWS, const TExpGateFrame* Gate);

class TDynamicsPivexForm : public TDynamicsForm {
public:
  explicit TDynamicsPivexForm(ui::TComponent* Owner);
  ~TDynamicsPivexForm() override;

  // Inherited, then the key source goes and the "copy from" key follows
  // the copy source.
  void SetChannel(tConsoleList* aChannel) override;
  // The rows from strip 2, then the selected-channel section.
  void AssignModuleControllers(int aWS) override;
  // The rows go back; the section is freed (see the .cpp).
  void UnassignModuleControllers(int aWS) override;
  // Inherited; the node panel open on the surface takes its strips again.
  void DisplayDynamicsForm(int BandID) override;

  // ---- Copy frame handlers.
  void ExpCopyToButtonChange(ui::TObject* Sender);
  void CopyToButtonChange(ui::TObject* Sender);
  void CopyFromNodeButtonChange(ui::TObject* Sender);
  void CopyFromChannelButtonChange(ui::TObject* Sender);
  void SetCopyFromButton();
  // Copies the compressor and gate of the node or channel anID names into
  // this processor.
  void CopyDynamicsFrom(uint32_t anID);
  void CopyDynamicsModule(tModule* FromModule, tModule* ToModule);
  void HideCopyFrame();

  // ---- LED handlers.
  void GateRedIndValueChange(ui::TObject* Sender);
  void CompressorGRMeterValueChange(ui::TObject* Sender);

  TButtonListFrame* CopyFrame = nullptr;
  tKXButton32 *CopyToButton = nullptr, *CopyFromNodeButton = nullptr, *CopyFromChannelButton = nullptr;

private:
  bool SectionBound = false;
};
