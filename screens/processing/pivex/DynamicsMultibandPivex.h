// The dynamics screen of a Pivex processor whose compressor is the
// three-band one: the multiband screen bound to the processor channel of
// one aux send node, placed for the node layout, without link, undo and key
// source. Its copy frame copies the dynamics from another node or from the
// node's source channel, and while it holds the surface rows it drives the
// surface's selected-channel section, whose threshold and gain rotaries
// move all three bands at once. GUI thread only.
#pragma once

#include <cstdint>

#include "screens/processing/dynamics/DynamicsMultiband.h"

class TButtonListFrame;
class tModule;

class TDynamicsMultibandPivexForm : public TDynamicsMultibandForm {
public:
  explicit TDynamicsMultibandPivexForm(ui::TComponent* Owner);
  ~TDynamicsMultibandPivexForm() override;

  // Inherited, then the key source goes and the "copy from" key follows
  // the copy source.
  void SetChannel(tConsoleList* aChannel) override;
  // The row pair from strip 2, then the selected-channel section.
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
  void CopyDynamicsFrom(uint32_t anID);
  void CopyDynamicsModule(tModule* FromModule, tModule* ToModule);
  void HideCopyFrame();

  // ---- LED handlers.
  void GateRedIndValueChange(ui::TObject* Sender);
  void CompressorGRMeterValueChange(ui::TObject* Sender);

  // All three bands' threshold and gain: not shown, moved from the
  // surface's section only.
  tRotary32 *CompAllThresholds = nullptr, *CompAllGains = nullptr;
  TButtonListFrame* CopyFrame = nullptr;
  tKXButton32 *CopyToButton = nullptr, *CopyFromNodeButton = nullptr, *CopyFromChannelButton = nullptr;

private:
  bool SectionBound = false;
};
