// The EQ screen of a Pivex processor: the expanded EQ panel bound to the
// processor channel of one aux send node, without the filters, the order
// key and undo, which a send's processor does not have. Its copy frame
// copies the EQ from another node or from the node's source channel. The
// aux node panel makes it; closing it frees it. GUI thread only.
#pragma once

#include <cstdint>

#include "screens/strips/EQExpandedForm.h"

class TButtonListFrame;
class tModule;

// The node whose EQ "copy to" took (0: none): one for the whole program,
// offered by every Pivex EQ screen; never stored.
uint32_t& PivexEQCopySource();

class TEQPivexExpandedForm : public TEQExpandedForm {
public:
  explicit TEQPivexExpandedForm(ui::TComponent* Owner, int aScreen);
  ~TEQPivexExpandedForm() override;

  // Inherited, then the "copy from" key follows the copy source.
  void SetChannel(tConsoleList* aChannel) override;
  // The node EQ screen opens no other EQ screen.
  void DisplayEQForm() override {}
  // A band panel stands beside the screen, on the side with room, and
  // takes the surface strips next to it.
  void PositionDynamicEQForm(int aBand) override;
  // Closes the screen and frees it once the key that closed it is handled;
  // an open graph window goes with it.
  void FormClose();

  // ---- Copy frame handlers.
  void EQCopyToButtonChange(ui::TObject* Sender);
  void CopyToButtonChange(ui::TObject* Sender);
  void CopyFromNodeButtonChange(ui::TObject* Sender);
  void CopyFromChannelButtonChange(ui::TObject* Sender);
  void SetCopyFromButton();
  // Copies the EQ of the node or channel anID names into this processor.
  void CopyEQFrom(uint32_t anID);
  void CopyEQModule(tModule* FromModule, tModule* ToModule);
  void HideCopyFrame();

  TButtonListFrame* CopyFrame = nullptr;
  tKXButton32 *CopyToButton = nullptr, *CopyFromNodeButton = nullptr, *CopyFromChannelButton = nullptr;
  tKXLabel32 *Label1 = nullptr, *Label2 = nullptr;

private:
  bool Closed = false;
};
