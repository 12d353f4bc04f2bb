// The dynamics screen of a Pivex processor whose compressor is the
// three-band one: the multiband screen bound to the processor channel of
// one aux send node, placed for the node layout, without link, undo and key
// sources. Its copy frame copies the dynamics from another node or from the
// node's source channel, and it drives the surface's selected-channel
// section. GUI thread only.
#pragma once

#include "screens/processing/dynamics/DynamicsMultiband.h"

class TButtonListFrame;

class TDynamicsMultibandPivexForm : public TDynamicsMultibandForm {
public:
  explicit TDynamicsMultibandPivexForm(ui::TComponent* Owner);
  ~TDynamicsMultibandPivexForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void AssignModuleControllers(int aWS) override;
  void DisplayDynamicsForm(int BandID) override;

  tRotary32 *CompAllThresholds = nullptr, *CompAllGains = nullptr;
  TButtonListFrame* CopyFrame = nullptr;
  tKXButton32 *CopyToButton = nullptr, *CopyFromNodeButton = nullptr, *CopyFromChannelButton = nullptr;
};
