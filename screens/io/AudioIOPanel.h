// The Audio I-O panel: the console's racks in a port list on the left and
// the selected rack laid out as its hardware, one small strip per socket:
// the local IO in three rows, the generic rack as 8 input and 8 output
// slot columns, the CompactCrate, P-Crate and KzRack panels as their
// cards. Touching a strip selects that socket. Command 2000/0 opens and
// closes it. GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <memory>
#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "screens/io/SocketTypeSwitch.h"
#include "ui/kit/TouchForms.h"

class tKXButton32;
class tKXLabel32;
class tConfirmForm;
class TWarningForm;
class TButtonListFrame;
class tIndicator32;
class tVScroller32;
class TSocketChannelForm;
class TSocketInChannelForm;
class TSocketOutChannelForm;
class TSocketExpandedForm;
namespace ui {
class TPanel;
}

class TAudioIOForm : public TTouchForm, public IClearSelectedSocket {
public:
  static constexpr int kPortRows = 22;
  static constexpr int kPortPage = 21;

  explicit TAudioIOForm(ui::TComponent* Owner);
  ~TAudioIOForm() override;

  // ---- State ----
  int nRack = 0;
  int InitialRack = 0;
  bool Mode96k = false;
  TSocketChannelForm* AssignedSocketForm = nullptr;
  // Generic rack: [slot][channel].
  std::array<std::array<TSocketInChannelForm*, 8>, 8> InputSocketForms{};
  std::array<std::array<TSocketOutChannelForm*, 8>, 8> OutputSocketForms{};
  // Local IO: [column][row] (row 0 top, 1 middle, 2 bottom).
  std::array<std::array<TSocketInChannelForm*, 3>, 12> LocalInputForms{};
  std::array<std::array<TSocketOutChannelForm*, 3>, 12> LocalOutputForms{};
  // CompactCrate: [socket][slot]; both kinds, one row per slot.
  std::array<std::array<TSocketInChannelForm*, 4>, 8> CompactCrateInputForms{};
  std::array<std::array<TSocketOutChannelForm*, 4>, 8> CompactCrateOutputForms{};
  std::array<std::array<TSocketInChannelForm*, 4>, 8> PCrateInputForms{};
  std::array<std::array<TSocketOutChannelForm*, 2>, 8> PCrateOutputForms{};
  std::array<std::array<TSocketInChannelForm*, 4>, 12> KzRackInputForms{};
  std::array<std::array<TSocketOutChannelForm*, 4>, 8> KzRackOutputForms{};
  // One output-type switch per KzRack output card.
  std::array<TSocketTypeSwitchForm*, 4> KzRackSwitchForms{};

  // ---- Controls ----
  std::array<tKXButton32*, kPortRows> PortButtons{};
  tVScroller32* PortScroller = nullptr;
  tKXButton32* AddPortButton = nullptr;
  tKXButton32* RemovePortButton = nullptr;
  tKXLabel32* PortNameLabel = nullptr;
  tIndicator32* SlotBevel = nullptr;
  // The selected socket shown large; it shows while a socket is selected,
  // the "Cards & Sockets" view shows and no drop-down list is open.
  TSocketExpandedForm* SocketExpandedForm = nullptr;
  // Shows the listen socket of both solo busses: the panel's title names
  // the one the console listens on, the expanded socket's listen key
  // follows.
  tKXLabel32* ListenTallyLabel = nullptr;
  void ListenTallyLabelValueChange();
  // "Line Check": the expanded socket's line-check mode, through 2000/30.
  tKXButton32* LineCheckButton = nullptr;
  void LineCheckButtonChange();
  // The selection moves to the next (+1) or previous (-1) socket among the
  // rack panel's strips; at either end it stays.
  void NextSocket(int Direction);
  // The expanded socket shows the selected strip's socket, or nothing.
  void ShowExpandedSocket();

  // ---- The lower area's three views ----
  // Under the rack's properties the panel shows one of three views: the
  // selected socket large with its card's keys ("Cards & Sockets"), the
  // Optocore set-up, or the rack's sharing and card splits. The two last
  // lie over the first, each with its own "CLOSE" that returns to it. The
  // three keys act as one choice; the arrow stands over the active one.
  enum class tLowerView { CardsSockets, SetupOptocore, SplitsSharing };
  tKXButton32* CardsSocketsButton = nullptr;
  tKXButton32* SplitsSharingButton = nullptr;
  ui::TPanel* SetupOptocorePanel = nullptr;
  ui::TPanel* SplitsSharingPanel = nullptr;
  tKXButton32* SetupOptocoreCloseButton = nullptr;
  tKXButton32* SplitsSharingCloseButton = nullptr;
  tIndicator32* BottomPanelArrow = nullptr;
  void CardsSocketsButtonChange();
  void SetupOptocoreButtonChange();
  void SplitsSharingButtonChange();
  // Shows the view: open questions, drop-down lists and name edits end;
  // the panel's values are read again when the Optocore set-up was or
  // becomes visible, as the slots' enable keys follow it.
  void ShowLowerView(tLowerView View);
  tLowerView LowerView() const { return lowerView_; }

  // ---- Operations ----
  void FormCreate() override;
  void BuildLocalIOForms();
  void BuildSocketForms();
  void BuildCompactCrateForms();
  void BuildPCrateForms();
  void BuildKzRackForms();
  void ClearSocketForms();
  void ClearLocalForms();
  void ClearCompactCrateForms();
  void ClearPCrateForms();
  void ClearKzRackForms();
  void SetSocketForms();
  void SetCompactCrateSocketForms();
  void SetPCrateSocketForms();
  void SetKzRackSocketForms();
  void ChangePort(int aRack);
  void SetPortButtons(bool ScrollIntoRange);
  void ChannelTouched(TSocketChannelForm& Strip);
  void HighlightSlot(int nSlot);
  int HighlightedSlot() const { return highlightedSlot_; }
  // The racks listed, in order.
  const std::vector<int>& ListedRacks() const { return listed_; }
  // Every strip now bound to a socket.
  std::vector<TSocketChannelForm*> BoundStrips() const;
  // Which kind of rack panel shows: 0 local, 1 generic, 2 CompactCrate,
  // 3 P-Crate, 4 KzRack.
  int PanelKind() const { return kind_; }
  // The racks or their cards changed: the port list and the strips show
  // them again.
  void RefreshPorts();
  void RefreshCards();
  // The optical capacity check: its text is kept; true when the cards fit
  // and no engine of either loop is locked. Offline, nothing is checked.
  bool CheckRemapOptocoreEnabled();
  std::string OptocoreCheckLimitsMessage;

  // ---- Values: what the panel shows of the selected rack ----
  // Generic rack panel, per slot 1 to 16 (index slot - 1): the configured
  // card, the detected card, the card's enable button.
  std::array<tKXLabel32*, 16> SlotTypeLabels{};
  std::array<tKXLabel32*, 16> HWSlotTypeLabels{};
  std::array<tKXButton32*, 16> SlotEnableButtons{};
  tKXButton32* SetupOptocoreButton = nullptr;
  tKXButton32* LockOptocoreButton = nullptr;
  tKXLabel32* LoopLockedLabel = nullptr;
  // Lock indicators " 1" to "10" of loop 1 and loop 2.
  std::array<std::array<tKXLabel32*, 10>, 2> LockIndicators{};
  tKXLabel32* Loop1SpeedLabel = nullptr;
  tKXLabel32* Loop2SpeedLabel = nullptr;
  tKXLabel32* OptocoreMismatchLabel = nullptr;
  // The inputs' own "remap required", while "Remap Inputs" is wanted.
  tKXLabel32* InputRemapLabel = nullptr;
  tKXLabel32* MismatchLabel = nullptr;
  tKXLabel32* CardsDetectedLabel = nullptr;
  tKXLabel32* CardsEnabledLabel = nullptr;
  tKXLabel32* DeviceTypeLabel = nullptr;
  tKXLabel32* ConnectionLabel = nullptr;
  tKXLabel32* ConnectedLabel = nullptr;
  tKXLabel32* DetectedTypeLabel = nullptr;
  tKXLabel32* MADIModeLabel = nullptr;
  tKXButton32* MADI48kButton = nullptr;
  tKXButton32* SmuxButton = nullptr;
  tKXButton32* HispeedButton = nullptr;
  tKXButton32* SplitCardButton = nullptr;
  tKXButton32* OptocoreDetailsButton = nullptr;
  tKXButton32* ConformAllButton = nullptr;
  // "Conform All Ports": the racks it added or retyped, and its stage.
  std::bitset<64> RacksAdded;
  uint8_t ConformAllStage = 0;
  bool ConformOptocoreActive = false;
  bool ConformRemapAllActive = false;
  bool DontClearConformActive = false;
  std::unique_ptr<sys::TTimer> ConformTimer;
  // The box that asks the operator to wait while the conform runs; it
  // stays until the conform ends.
  TWarningForm* PleaseWaitForm = nullptr;
  void AutoConformAll();
  // "Remap Inputs" (2000/26), "Remap All Optocore" (2000/24) and "Single
  // Console" (the conform of every port, then the remap for this console
  // alone); the last two ask first, and a second press takes the question
  // back with the remap's mark.
  tKXButton32* RemapInputsButton = nullptr;
  tKXButton32* ConformOptocoreButton = nullptr;
  tKXButton32* ConformRemapAllButton = nullptr;
  void RemapInputsButtonChange();
  void ConformOptocoreButtonChange();
  void ConformRemapAllButtonChange();
  // The answer to "Single Console" and "Conform All Ports".
  void ConformRemapAllConfirm(bool Confirmed);
  void AutoConformRack(int aRack);
  // A card-slot rack takes the type its card reports, when the card and
  // the rack differ in being a Nerida card or not.
  void AutoConformKCI(int aRack);
  // An interface box has one rack per MADI port in use: its halves follow
  // whether its second port is in use, and a Vessik or surface I/O rack on
  // the port of a box's half takes the port over.
  void CheckKCIBoxPorts(int aRack);
  // A remote device's rack (Vessik, Nerida cards) takes the sockets its
  // device reports: the session's device record follows the discovered one.
  void ConformRemoteDevice(int aRack);
  void ConformTimerEvent();
  // Cleared by any difference between the configured and the detected
  // cards that GetValues finds.
  bool AllMatch = true;
  void CreateValueControls();
  void GetValues() override;
  void GetPortValues();
  void GetCardValues();
  void SetSlotTypeLabel(tKXLabel32* Label, int Slot);
  void SetSlotEnableButton(tKXButton32* Button, int Slot);
  void SetMADISpeedButtons();
  // The connect state that every shared rack has, -1 with mixed states or
  // no shared rack.
  static int GetGlobalSharedState();
  // Optocore enabled in version 221, a rack above 0 on an Optocore port.
  static bool OptocoreRack221(int Rack);

  // ---- Controls and what a touch on them does ----
  tKXButton32* DeviceTypeButton = nullptr;
  tKXButton32* ConnectionButton = nullptr;
  tKXLabel32* CardTypeLabel = nullptr;
  tKXButton32* CardTypeButton = nullptr;
  tKXLabel32* RackCopyToLabel = nullptr;
  tKXButton32* RackCopyToButton = nullptr;
  tKXButton32* RackSharedButton = nullptr;
  tKXButton32* RackIsolateButton = nullptr;
  tKXButton32* RackReceiveOnlyButton = nullptr;
  tKXButton32* RackFullControlButton = nullptr;
  // Every shared rack: "isolate", "receive only", "full control".
  std::array<tKXButton32*, 3> GlobalConnectStateButtons{};
  // "16 bit", "20 bit", "24 bit"; "-160ns", "-80ns", "none", "+80ns".
  std::array<tKXButton32*, 3> TDIFWordButtons{};
  std::array<tKXButton32*, 4> TDIFSkewButtons{};
  // "HD-SDI Setup": the HD-SDI panel for the selected socket's card.
  tKXButton32* HDSDISetupButton = nullptr;
  void HDSDISetupButtonChange();
  // The one drop-down list, and the button whose list it shows.
  TButtonListFrame* SelectFrame = nullptr;
  tKXButton32* ActiveDropDownButton = nullptr;
  // The one confirmation box, while it is open.
  tConfirmForm* ConfirmForm = nullptr;
  tKXButton32* AutoConformCardButton = nullptr;
  tKXButton32* AutoConformRackButton = nullptr;
  tKXButton32* EnableAllInputsButton = nullptr;
  tKXButton32* EnableAllOutputsButton = nullptr;
  // A card-slot rack's sample-rate converter through 2000/32 (guarded);
  // the key stays hidden on every rack.
  tKXButton32* KCISRCButton = nullptr;
  void KCISRCButtonChange();
  // "AMM Control": the mixer panel of a mixer card rack, through 2030/0.
  tKXButton32* AMMControlButton = nullptr;
  // "KLANG Control" and "AVB Control": those cards' panels, through 2025/0
  // and 2035/0.
  tKXButton32* KlangControlButton = nullptr;
  tKXButton32* AVBControlButton = nullptr;
  void CreateControlButtons();
  // Shows the list for the button: entries (caption, ID), the current ID
  // selected; a pick or the button's release calls Picked with the ID (0
  // for a release).
  void SetSelectList(tKXButton32* Button, const std::vector<std::pair<std::string, int>>& Entries, int Current,
                     std::function<void(int ID)> Picked);
  void CancelActiveDropDown();
  // The list's button released without a pick: the list closes and its
  // pick handler hears 0.
  void DropDownReleased(tKXButton32* Button);
  std::function<void(int ID)> DropDownPicked;
  // Opens the panel's confirmation (closing any other); the answer calls
  // OnAnswer once.
  void CallConfirm(const std::string& Message, std::function<void(bool Confirmed)> OnAnswer) override;
  // A KzRack type switch deselects its card's strips.
  void ClearSelectedSocket(const TSocketChannelForm* Strip) override;
  void CancelConfirm();
  void DeviceTypeButtonChange();
  void DeviceTypeSelected(int Type);
  void CardTypeButtonChange();
  void CardTypeSelectButtonChange(int Type);
  void ConnectionButtonChange();
  void AddPortButtonChange();
  void RemovePortButtonChange();
  void RackCopyToButtonChange();
  void RackSharedButtonChange();
  // 0 isolate, 1 receive only, 2 full control.
  void RackConnectStateButtonChange(int State);
  // Every shared rack to the state; leaving isolation asks first.
  void GlobalConnectStateButtonChange(int State);
  void TDIFWordButtonChange(int Code);
  void TDIFSkewButtonChange(int Code);
  void AutoConformAllButtonChange();
  // "48kHz", "smux", "hispeed": 2000/28 with 0, 2 or 3.
  void MADI96kModeButtonChange(tKXButton32* Button, int Mode);
  // The selected socket's card split, after a warning.
  void SlotSplitButtonChange();
  // "conform card": the selected slot takes the card its hardware reports.
  void AutoConformCardButtonChange();
  // "conform rack": the rack's cards follow its hardware; its output
  // engine IDs are asked from the loop.
  void AutoConformRackButtonChange();
  // "enable all inputs" / "enable all outputs" of a rack on the loops.
  void EnableAllButtonChange(bool Outputs);
  // A card's place on the loops: 2000/21 for the slot (0 to 15).
  void SlotEnableButtonChange(int SlotIndex);
  // One slot's card through 2000/1: one-way cards move to their side of the
  // slot pair, two-way cards fill the pair, an Aviom card's second slot is
  // cleared with it.
  void ChangeCardType(int Socket, int Type);
  // The cards of a card-slot rack's slots for the card family (1 when no
  // socket is selected), each through ChangeCardType.
  void ChangeKCIType(int Rack, int Slot, int KCIType);
  // One socket's type through 2000/33.
  void ChangeSocketType(int Socket, int Type);
  // "listen to copied audio": the console's listen-to-copy switch through
  // 2000/12; it shows the switch, whoever set it.
  tKXButton32* ListenToCopiedButton = nullptr;
  void ListenToCopiedButtonChange();
  // A networked box's ID (1 to 255): typed in, kept in the rack and sent to
  // the box; a receive-only box keeps the one it reports.
  tKXLabel32* NetworkIDCaption = nullptr;
  tKXLabel32* NetworkIDLabel = nullptr;
  void NetworkIDLabelChange();
  // ---- Renaming ----
  // The rack's port name (2000/4) and the selected socket's group name
  // (2000/5), typed on the keypad. A blank group name is refused with a
  // warning and the old name shows again.
  tKXButton32* PortNameButton = nullptr;
  tKXLabel32* GroupNameLabel = nullptr;
  tKXButton32* GroupNameButton = nullptr;
  TWarningForm* BlankGroupNameWarning = nullptr;
  void PortNameButtonChange();
  void PortNameLabelChange();
  void GroupNameButtonChange();
  void GroupNameLabelChange();
  // Tab in the group name's editor: the name typed is taken and the next
  // slot's group (the one before with Shift) is typed on. Escape ends the
  // edit taking nothing.
  void GroupNameLabelEditorKeyPress(char& Key);
  // The selected socket's group in its socket-group list; -1 for none.
  int SelectedSocketGroup() const;
  // Ends a port or group name edit without taking what was typed.
  void CancelNameEditing();
  // Port and socket-group renaming only while the lock allows IO changes;
  // a name being edited when the lock closes is dropped.
  void CheckSecurity();
  // ---- Splits and gain tracking of the selected rack ----
  // The MADI stage racks' main (index 0) and aux (1) split outputs: their
  // gain tracking through 2000/14 and 15, its reset (asked first) through
  // 2000/16 and 17.
  std::array<tKXLabel32*, 2> MadiSplitLabels{};
  std::array<tKXButton32*, 2> MadiGainTrackButtons{};
  std::array<tKXButton32*, 2> MadiGainTrackResetButtons{};
  void MadiGainTrackButtonChange(int Tag);
  void MadiGainTrackResetButtonChange(int Tag);
  // The selected card's split: gain tracking through 2000/19 and its
  // reset, asked first.
  tKXButton32* SlotGainTrackButton = nullptr;
  tKXButton32* SlotGainTrackResetButton = nullptr;
  void SlotGainTrackButtonChange();
  void SlotGainTrackResetButtonChange();
  // "split all cards" and the all-cards gain tracking and reset of a stage
  // rack's input slots 1 to 7.
  tKXButton32* AllSlotsSplitButton = nullptr;
  tKXButton32* AllSlotsGainTrackButton = nullptr;
  tKXButton32* AllSlotsGainTrackResetButton = nullptr;
  void AllSlotsSplitButtonChange();
  void AllSlotsGainTrackButtonChange();
  void AllSlotsGainTrackResetButtonChange();
  // Input slot s (1 to 7) of the selected rack can split: it and its
  // output slot hold cards, its card is neither HD-SDI nor Dante (which
  // never split), and the rack is a stage rack on its own port or no
  // console feeds the output slot.
  bool SlotSplittable(int Slot) const;
  // Every splittable slot through 2000/18 (local) with the value.
  void AllSlotsSplit(bool Split);
  // Every split slot's gain tracking through 2000/19 (local).
  void AllSlotsGainTrack(bool On);
  // Every tracking split's gain offsets cleared.
  void AllSlotsGainTrackReset();
  // The MADI split keys show the rack's gain tracking; the all-cards keys
  // show pressed when every splittable slot is split (tracks).
  void CheckAllSlotsSplitButtons();
  void CreateSplitControls();
  // The two overlays and the keys that switch the views, then every key
  // moved into the view that holds it.
  void CreateLowerViews();
  void LayOutLowerViews();
  // The latching key whose question is open; released when the question
  // closes or another takes its place.
  tKXButton32* ConfirmButton = nullptr;
  // "Conform All Ports" stays down through its question and, once
  // accepted, through the whole conform; a question taken back lets it up.
  bool ConformAllAsking = false;
  // ---- The rack-wide resets of the selected rack, each asked first ----
  tKXButton32* DefaultRackButton = nullptr;
  tKXButton32* ClearAllCopiesButton = nullptr;
  tKXButton32* UnrouteAllOutputsButton = nullptr;
  // Every socket option (input phantom, SRC, gain, pads, AES42
  // pre-attenuation; output pad and sample rate) back to its default.
  void DefaultRack();
  // The rack's outputs stop being copy destinations, and racks copying
  // into this one stop.
  void ClearAllCopies();
  // Every route to the rack's outputs goes.
  void UnrouteAllOutputs();
  // One of the three keys pressed: the operator lock, then the question
  // (none for "clear all copies" or "unroute all outputs" when there is
  // nothing to clear), then the reset; the key goes back up.
  void RackResetButtonChange(tKXButton32* Button);
  // The arrow keys move the selection among the visible rack panel's strips.
  void FormKeyDown(int Key);
  // The same socket of the next slot (-1 the one before), whichever way
  // the visible rack panel lays the slots out; at either end it stays.
  void NextSlot(int Direction);
  void KeyDown(int Key, ui::TShiftState Shift) override;
  // The slot (1 to 16) of the selected socket; 0 when none.
  int SelectedSlot() const;
  // The card row of the selected socket shows its card, TDIF settings and
  // the rack's copy target and connect state.
  void RefreshCardValues();

private:
  template <class T>
  T* NewStrip(int Left, int Top);
  void Bind(TSocketChannelForm* Strip, int Socket);
  void Detach(TSocketChannelForm* Strip);
  std::vector<TSocketChannelForm*> strips_;
  std::vector<int> listed_;
  int highlightedSlot_ = -1;
  int kind_ = 0;
  tLowerView lowerView_ = tLowerView::CardsSockets;
  // The overlays and keys follow lowerView_.
  void ApplyLowerView();
  bool genericBuilt_ = false, compactBuilt_ = false, pcrateBuilt_ = false, kzBuilt_ = false;
};

// The detected hardware of a rack differs from what is configured.
bool RackHardwareMismatch(int Rack);
// The name of the device that a rack's hardware reports when it is not
// the configured one; empty otherwise.
std::string DetectedDeviceName(int Rack);
// The caption of a card's split button: "split card 2 > 9".
std::string SplitCardCaption(int Slot);

// What the panel's drop-down lists offer, in their order.
// Card types for a socket of the rack type (input or output side, its
// index in its group).
std::vector<int> CardTypeChoices(int RackType, bool Input, int SocketIndex, bool Mode96k);
// Rack types that rack r may become.
std::vector<int> DeviceTypeChoices(int Rack, bool Mode96k);
// Engine ports rack r may move to (bit 16: the 96 kHz pair form, bit 17:
// the dual-port form), and an entry's caption.
std::vector<int32_t> ConnectionChoices(int Rack, bool Mode96k);
std::string ConnectionChoiceName(int32_t ID);
// Rack types a new port may have (a free engine port for each).
std::vector<int> AddPortChoices(bool Mode96k);
// Racks the rack's inputs may be copied to.
std::vector<int> CopyToChoices(int Rack);
// The caption of a card type entry in the rack type's list.
std::string CardTypeChoiceName(int RackType, int Code);

// The panel while it is open; null otherwise.
extern TAudioIOForm* AudioIOForm;
// 2000/0: -1 toggles, 0 closes, 1 opens (once), 2 closes it when it is on
// top and brings it to the front otherwise.
void ShowAudioIOPanel(int Value);
// Registers 2000/0 "Audio I/O" (once per registry) and connects what the
// engine links ask of the panel; the program does this once at its start.
void RegisterAudioIOPanelCommand();
