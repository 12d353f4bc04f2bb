// The EQ screen of a Pivex processor: the expanded EQ panel bound to the
// processor channel of one aux send node, without the filters, the order
// key and undo, which a send's processor does not have. Its copy frame
// copies the EQ from another node or from the node's source channel. The
// aux node panel owns it and frees it when it closes. GUI thread only.
#pragma once

#include <cstdint>

#include "screens/strips/EQExpandedForm.h"

class TButtonListFrame;
class tModule;

class TEQPivexExpandedForm : public TEQExpandedForm {
public:
  explicit TEQPivexExpandedForm(ui::TComponent* Owner, int aScreen);
  ~TEQPivexExpandedForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  // The node EQ screen opens no other EQ screen.
  void DisplayEQForm() override {}
  void PositionDynamicEQForm(int aBand) override;

  TButtonListFrame* CopyFrame = nullptr;
  tKXButton32 *CopyToButton = nullptr, *CopyFromNodeButton = nullptr, *CopyFromChannelButton = nullptr;
  tKXLabel32* Label2 = nullptr;
};
