// The dynamics screen of a Pivex processor: the expanded dynamics screen
// bound to the processor channel of one aux send node, placed for the node
// layout, without link and undo. Its copy frame copies the dynamics from
// another node or from the node's source channel, and it drives the
// surface's selected-channel section. GUI thread only.
#pragma once

#include "screens/processing/dynamics/DynamicsExpanded.h"

class TButtonListFrame;

class TDynamicsPivexForm : public TDynamicsForm {
public:
  explicit TDynamicsPivexForm(ui::TComponent* Owner);
  ~TDynamicsPivexForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void AssignModuleControllers(int aWS) override;
  void DisplayDynamicsForm(int BandID) override;

  TButtonListFrame* CopyFrame = nullptr;
  tKXButton32 *CopyToButton = nullptr, *CopyFromNodeButton = nullptr, *CopyFromChannelButton = nullptr;
};
