// The aux sends expanded panel: one channel's send to every console aux as
// a grid of nodes, 12 to a row, two rows of it on surface rows 1 and 2. A
// strip opens it from one of its sends (the strips' maker is set where the
// program starts); it scrolls so that the touched aux is on a surface row.
// A node is one send: its level, on, pre/post and pan, the aux's name, the
// Pivex processing mark and KLANG key, and hidden tallies that follow its
// pan link, safes and solos. The keys across the top make the whole
// channel safe, choose what a touched node does (solo it, make it safe,
// give it to KLANG, or add, bypass or remove its Pivex processing) and open
// the presets and copy panels. GUI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "screens/strips/ChannelForm.h"

class tAuxSendModule;
class tCommandList;
struct tCommandValue;
class tConfirmForm;
class tRotary32;
class tHSlider32;
class tKXBevel32;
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
    // Hidden tallies: pan link, node solo, node safe, the aux's own safe
    // (absolute, on the aux channel) and KLANG solo; the KLANG key shows
    // only while the send is given to KLANG.
    tKXButton32* LinkPan = nullptr;
    tKXButton32* NodeSolo = nullptr;
    tKXButton32* NodeSafe = nullptr;
    tKXButton32* MixSafe = nullptr;
    tKXButton32* Klang = nullptr;
    tKXButton32* KlangSolo = nullptr;
  };
  std::vector<tNode> Nodes;

  int Rows = 2, TopRow = 0, MaxTopRow = 0, AssignedScreenRow = 0, AuxCount = 0;
  // The highlighted node (screen index), -1 none.
  int LastSelectedSendIndex = -1;
  // What a touched node does: -1 nothing of processing, else the help
  // context of the processing key held down (0 remove, 1 bypass, 2 add).
  int ProcessingEditMode = -1;
  // The highlight frame's colour, without and with the node's own panel.
  gfx::TColor NodeHighlightColour[2] = {0xC080C0, 0xC080C0};
  // The open processing question, else nil; the box's close clears it.
  tConfirmForm* ConfirmForm = nullptr;

  tKXLabel32* TitleLabel = nullptr;
  tKXButton32* CloseButton = nullptr;
  // The keys across the top, and the channel's own safe as a hidden tally.
  tKXButton32* SafeExpButton = nullptr;
  tKXButton32* NodeSafeButton = nullptr;
  tKXButton32* PresetsButton = nullptr;
  tKXButton32* ExpCopyToButton = nullptr;
  tKXButton32* AuxSendSoloButton = nullptr;
  tKXButton32* KlangSelectButton = nullptr;
  tKXLabel32* PivexProcessingLabel = nullptr;
  tKXButton32* AddProcessingButton = nullptr;
  tKXButton32* BypassProcessingButton = nullptr;
  tKXButton32* RemoveProcessingButton = nullptr;
  tKXButton32* AuxSafeTallyButton = nullptr;
  tKXBevel32* PivexHighlightBevel = nullptr;
  // The expand state is one for the whole program, not stored.
  static bool Expanded;

  // Binding to another channel ends the node solos and bypasses made on
  // the old one, closes a copy panel opened from here, lets go of the
  // surface rows and keeps the screen's KLANG panel on the highlighted
  // node's send while it has one.
  void SetChannel(tConsoleList* aChannel) override;
  // The processing keys and the name label follow the channel's kind:
  // groups and busses take no Pivex processing.
  virtual void ConfigurePanel(tConsoleList* aChannel);
  // Raising a send from off (-150 dB) while it is switched off switches it
  // on.
  void ControllerChange(ui::TObject* Sender) override;
  // "LESS"/"MORE": the panel closes once the key's handling is over and
  // opens again from its strip, at the same auxes, with the other size.
  void ExpandButtonChange();
  tKXButton32* ExpandButton = nullptr;
  // Node ScreenAux shows console aux ConsoleAux (1-based); none beyond the
  // console's auxes.
  virtual void SetAuxMessageHeaders(int ScreenAux, int ConsoleAux);
  // The grid's rows, first-row limit and the panel's height for its count
  // of nodes.
  virtual void SetRowsAndHeight();
  // Builds the shown nodes: node 0 takes its headers, each further node is
  // made like the one before it for its own aux (DupComps).
  virtual void CreateSends();
  virtual void DupComps(int SendIndex);
  // The surface moves to the next shown rows, or the grid scrolls.
  void ScrollRow(int Dir);
  // Scrolls so that aux nAux (1-based) is on one of the surface rows.
  void OpenAtAux(int nAux);
  // The panel takes surface rows 1 and 2 of the strips for its nodes.
  void AssignChannelStrip(int aWS, int aStrip) override;
  void AssignModuleControllers(int aWS) override;
  // Strip aStrip of surface row aRow: the node's level and on, or with 2nd
  // function its pan (level for a mono aux) and pre/post; the ring shows
  // what the rotary drives.
  void AssignControllers(int aWS, int aStrip, int aRow);
  // Restore: the strips shown on the surface take their rows back;
  // otherwise the rows are only let go.
  void UnassignModuleControllers(int aWS, bool Restore = true);
  void ReassignControllers(int aRow, int aStrip1, int aStrip2);
  void SwitchShiftIndicators(bool ShiftPressed) override;
  // The row key: the auxes of the row, what the rotary and switch do (the
  // aux's name when the key's name part is bound); never on the master or
  // centre surface.
  void DisplayRowLCD(uint32_t ControlID, int aWS, int nRow) override;
  // The key's three texts for the row whose first node has ControlID;
  // false where the key gets none. Empty texts for no aux.
  bool RowLCDTexts(uint32_t ControlID, int aWS, std::array<std::string, 3>& Texts) const;
  // The node's on key goes with its level rotary.
  tIndicator32* GetAssociatedButton(uint32_t Header) override;
  // The nodes' pre/post keys.
  std::vector<tIndicator32*> SendRowSwitches() override;
  // The on key toggles its send (the KLANG on of a KLANG node); its face
  // shows on plus twice the node solo.
  void AuxOnButtonChange(ui::TObject* Sender);
  virtual void AuxOnButtonValueChange(ui::TObject* Sender);
  // Safes: a node's name turns red while the aux, the node or the whole
  // channel is safe.
  virtual void AuxSafeTallyButtonValueChange(ui::TObject* Sender);

  // ---- Node operations.
  // Frames node SendIndex (none when outside the nodes); WithNP: the
  // node's own panel is open.
  virtual void HighlightNode(int SendIndex, bool WithNP);
  // End the node solos and the Pivex bypasses of the bound channel.
  void CancelPivexSolo();
  void CancelPivexBypass();
  // Asks before processing is added, or tells that none is free.
  void ConfirmAddProcessor(int SendIndex);
  virtual void ConfirmChangeProcessing(int SendIndex);
  // The answer: Yes on an input gives the add or remove command.
  virtual void ChangeProcessingConfirmed(tConfirmForm* Sender, bool Confirmed);
  virtual void SwitchKlangAssignment(int SendIndex, bool isAssigned);
  // The screen's KLANG panel shows the send of a node given to KLANG, or
  // closes.
  virtual void HandleKlangTouched(tController* KlangModeControl);
  // A node's level rotary touched and let go: what it does follows the
  // mode keys.
  virtual void AuxSendGainTouch(ui::TObject* Sender);
  void AuxSendGainRelease(ui::TObject* Sender);
  void AuxSendSoloButtonChange();
  void KlangSelectButtonChange();
  void NodeSafeButtonChange();
  void ProcessingButtonChange(ui::TObject* Sender);
  // The send of a node (nil outside the nodes or unbound).
  tAuxSendModule* NodeSend(int SendIndex) const;
  // The console aux node Index shows (0: none).
  int NodeAux(int Index) const;
  ~TAuxSendsForm() override;

  void WndProc(sys::TMessage& msg) override;

protected:
  // For a derived view that sizes and builds its nodes itself, after its
  // own fields are set: it calls SetRowsAndHeight, BuildTopKeys and
  // CreateSends from its constructor.
  struct tDeferBuild {};
  TAuxSendsForm(ui::TComponent* Owner, int aScreen, tDeferBuild);
  void BuildTopKeys();
  void ReleaseProcessingButtons();
  bool NodeValid(int SendIndex) const { return SendIndex >= 0 && size_t(SendIndex) < Nodes.size(); }
  // A KLANG key or KLANG solo tally of node SendIndex changed.
  void KlangValueChange(int SendIndex, tIndicator32* Control);

  // The controls of node SendIndex, without their headers.
  void BuildNode(int SendIndex);
  // The add or remove question for Source's send to Aux, under node
  // SendIndex, with the processing keys held off until it is answered;
  // UserData comes back with the answer.
  void AskChangeProcessing(int SendIndex, const tChannel& Source, const tChannel& Aux, intptr_t UserData);

private:
  void ToggleBypass(int SendIndex);
  bool ValidScreenOfPanel() const;
  void Rebind();
};

// Commands 450/1 "Add Pivex Processor" and 450/9 "Remove Pivex Processor":
// index the zero-based aux, value the channel ID. The channel's send to
// that aux takes or gives back its processor; ToNetwork passes the change
// to the mirrored consoles.
void AddPivexProcessorCommand(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value,
                              bool ToNetwork);
void RemovePivexProcessorCommand(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value,
                                 bool ToNetwork);

// The strips make the aux sends panel through the maker set here, and the
// Pivex processor commands are registered.
void InstallAuxSendsPanels();
