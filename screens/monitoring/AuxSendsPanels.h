// The aux sends expanded panel: one channel's send to every console aux as
// a grid of nodes, 12 to a row, two rows of it on surface rows 1 and 2. A
// strip opens it from one of its sends (the strips' maker is set where the
// program starts); it scrolls so that the touched aux is on a surface row.
// GUI thread only.
#pragma once

#include <vector>

#include "screens/strips/ChannelForm.h"

class tRotary32;
class tHSlider32;
class tKXButton32;
class tKXLabel32;

// Grid arithmetic, kept apart so that the sizes can be checked alone.
struct tAuxSendsGrid {
  static constexpr int kNodesPerRow = 12, kNodeWidth = 85, kNodeHeight = 58;
  int Rows = 2;       // grid rows shown
  int MaxTopRow = 0;  // largest first aux row
  // Rows needed for AuxCount auxes; expanded shows 2 to 5 of them, else 2.
  static tAuxSendsGrid Size(int AuxCount, bool Expanded);
  // Offset of node SendIndex from node 0: the column separators after the
  // 4th and 8th columns take one pixel each.
  static gfx::TPoint NodeOrigin(int SendIndex);
};

class TAuxSendsForm : public TChannelForm {
public:
  static constexpr int kTop = 385, kWidth = 1024, kGridTop = 40;
  TAuxSendsForm(ui::TComponent* Owner, int aScreen);

  // One shown node: its controls, all with the node's screen index as
  // help context.
  struct tNode {
    tRotary32* Gain = nullptr;
    tKXButton32* On = nullptr;
    tKXLabel32* Readout = nullptr;
    tKXLabel32* Unit = nullptr;
    tKXLabel32* Label = nullptr;
    tHSlider32* Pan = nullptr;
    tKXButton32* PrePost = nullptr;
    tKXButton32* Pivex = nullptr;
  };
  std::vector<tNode> Nodes;

  int Rows = 2, TopRow = 0, MaxTopRow = 0, AssignedScreenRow = 0, AuxCount = 0;
  tKXLabel32* TitleLabel = nullptr;
  tKXButton32* CloseButton = nullptr;
  // The expand state is one for the whole program, not stored.
  static bool Expanded;

  void SetChannel(tConsoleList* aChannel) override;
  // Raising a send from off (-150 dB) while it is switched off switches it
  // on.
  void ControllerChange(ui::TObject* Sender) override;
  // "LESS"/"MORE": the panel closes once the key's handling is over and
  // opens again from its strip, at the same auxes, with the other size.
  void ExpandButtonChange();
  tKXButton32* ExpandButton = nullptr;
  // Node ScreenAux shows console aux ConsoleAux (1-based); none beyond the
  // console's auxes.
  void SetAuxMessageHeaders(int ScreenAux, int ConsoleAux);
  // The surface moves to the next shown rows, or the grid scrolls.
  void ScrollRow(int Dir);
  // Scrolls so that aux nAux (1-based) is on one of the surface rows.
  void OpenAtAux(int nAux);
  // The panel takes surface rows 1 and 2 of the strips for its nodes.
  void AssignChannelStrip(int aWS, int aStrip) override;
  void AssignModuleControllers(int aWS) override;
  void UnassignModuleControllers(int aWS);
  // The console aux node Index shows (0: none).
  int NodeAux(int Index) const;
  ~TAuxSendsForm() override;

private:
  void BuildNodes();
  bool ValidScreenOfPanel() const;
  void Rebind();
};

// The strips make the aux sends panel through the maker set here.
void InstallAuxSendsPanels();
